// Circuit-or-text documents: the object records, the document's life, the run
// context and the text fonts of the text pages (their view and SourceLocation
// are in document/ui/ctview.cpp).
#include "document/ctdoc.h"
#include "document/undo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "core/memory.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/docmessages.h"
#include "shell/report.h"
#include "shell/runstate.h"

// ---- ports ---------------------------------------------------------------------------------

namespace {

class ct_NoSchematicView final : public SchematicViewPort {
public:
    // The answer is pane 0 when there is no view, or when the view's document is not a CCTDoc,
    // since GetCTDoc then gives null. It reads the document's field directly:
    // CCTView::GetActivePane itself comes through this port, so calling it here would recurse
    // without end.
    int ActivePane(CCTView* view) override {
        const CCTDoc* doc = view ? view->GetCTDoc() : nullptr;
        return doc ? doc->activePane : 0;
    }
    // Without this a text page's editor stays where it was made, over the
    // schematic.
    void LayoutPaneBars(CCTView* view) override {
        if (view) view->LayOutSinglePane();
    }
    bool IsPaneVisible(CCTView*, int pane) override { return pane == 0; }
    void RefreshPane(CCTView*, int) override {}
    void ScrollPageToPoint(CCTView*, int, int, int, bool) override {}
    void RedrawPage(CMDIView*, int) override {}
    void RefreshPaneTabs(CMDIView*) override {}
    void UpdateViews(CCirDoc* document) override {
        if (CMDIView* view = document ? document->MainView() : nullptr) view->RepaintView();
    }
    void DropRunValues(CCirDoc*) override {}
};

class ct_NoSchematicEditor final : public SchematicEditorPort {
public:
    void Rewire(CDoc*, int) override {}
    void HideCrossHair(CMDIView*) override {}
    void ShowCrossHair(CMDIView*) override {}
    bool TrackNewPart(CMDIView*, SchematicObject*) override { return true; }
    int EditAttributes(CMDIView*, SchematicObject*) override { return 1; }
    bool FirstLedColor(const char**, int*) override { return false; }
    void PopUndo(CCirDoc*, bool) override {}
    // False leaves the entry untouched and tells undo that there was no live offset to exchange.
    bool SwapValueOffset(CCirDoc*, CircuitUndoEntry&) override { return false; }
};

class ct_NoAnalysisDocuments final : public AnalysisDocumentPort {
public:
    // A document opens without analysis windows until they exist.
    bool AttachAnalysisDocument(CCTDoc*) override { return true; }
    // The visitor is not called at all, so a caller that collects or rewrites texts through it
    // must cope with finding none.
    void ForEachAnalysisText(CCirDoc*, const std::function<void(char**)>&) override {}
};

class ct_NoDigitalPaths final : public DigitalPathPort {
public:
    void OpenPaths(CCTDoc*, SchematicObject*, SchematicObject*) override {}
};

class ct_NoCompiledState final : public CompiledStatePort {
public:
    void ReleaseDefineTable(CCTDoc*) override {}
    void ReleaseModelStatements(CCTDoc*) override {}
    void ReleaseAddedRecords(CCTDoc*, bool) override {}
};

PortSlot<SchematicViewPort, ct_NoSchematicView> ct_schematicView{"SchematicViewPort", PortFill::kAtStartup};
PortSlot<SchematicEditorPort, ct_NoSchematicEditor> ct_schematicEditor{"SchematicEditorPort", PortFill::kAtStartup};
PortSlot<AnalysisDocumentPort, ct_NoAnalysisDocuments> ct_analysisDocuments{"AnalysisDocumentPort",
                                                                            PortFill::kAtStartup};
class ct_NoFormulaTexts final : public FormulaTextPort {
public:
    // This refusal is what callers have to test. The empty string from EvaluateFormula is no
    // result, just something to return if it is called regardless.
    bool BeginFormulas(CCTDoc*) override { return false; }
    std::string EvaluateFormula(CCTDoc*, const char*) override { return std::string(); }
    void EndFormulas(CCTDoc*) override {}
};

PortSlot<DigitalPathPort, ct_NoDigitalPaths> ct_digitalPaths{"DigitalPathPort", PortFill::kAtStartup};
PortSlot<CompiledStatePort, ct_NoCompiledState> ct_compiledState{"CompiledStatePort", PortFill::kAtStartup};
PortSlot<FormulaTextPort, ct_NoFormulaTexts> ct_formulaTexts{"FormulaTextPort", PortFill::kAtStartup};

}  // namespace

SchematicViewPort& SchematicView() { return ct_schematicView.Get(); }
SchematicViewPort* InstallSchematicView(SchematicViewPort* port) { return ct_schematicView.Install(port); }
SchematicEditorPort& SchematicEditor() { return ct_schematicEditor.Get(); }
SchematicEditorPort* InstallSchematicEditor(SchematicEditorPort* port) { return ct_schematicEditor.Install(port); }
// The count is handed out by reference because the dialogs change it themselves. Whoever raises it
// must lower it again on each way out, or the circuit's text stays barred from rewriting.
int32_t& OpenAttributeDialogs() {
    static int32_t open = 0;
    return open;
}
AnalysisDocumentPort& AnalysisDocuments() { return ct_analysisDocuments.Get(); }
AnalysisDocumentPort* InstallAnalysisDocuments(AnalysisDocumentPort* port) {
    return ct_analysisDocuments.Install(port);
}
DigitalPathPort& DigitalPaths() { return ct_digitalPaths.Get(); }
DigitalPathPort* InstallDigitalPaths(DigitalPathPort* port) { return ct_digitalPaths.Install(port); }
CompiledStatePort& CompiledState() { return ct_compiledState.Get(); }
CompiledStatePort* InstallCompiledState(CompiledStatePort* port) { return ct_compiledState.Install(port); }
FormulaTextPort& FormulaTexts() { return ct_formulaTexts.Get(); }
FormulaTextPort* InstallFormulaTexts(FormulaTextPort* port) { return ct_formulaTexts.Install(port); }

// ---- records -----------------------------------------------------------------------------

void DestroySchematicObject(PoolItem* item) {
    // The cast is unchecked: it holds because the constructor ties this callback to the objects
    // list, whose records are SchematicObjects. What is released here is what the record owns, not
    // the record's own memory, and the definition is left alone because it is shared.
    auto* o = static_cast<SchematicObject*>(item);
    if (!o) return;
    MemFree(o->pinBox);
    o->pinBox = nullptr;
    MemFree(o->pinNodes);
    o->pinNodes = nullptr;
    // The count is the length of pinNodes, so it has to drop to 0 together with the array, or a
    // loop over the pins would read freed memory.
    o->pinCount = 0;
    delete o->ownedObject;
    o->ownedObject = nullptr;
    delete o->viewCache;
    o->viewCache = nullptr;
    FreeString(&o->ownedText);
    // The attributes are a pool nested inside this pool record. Nothing else empties it when the
    // record goes, because records do not get a destructor call.
    o->attributes.DeleteAll();
}

void DestroyGridTextObject(PoolItem* item) {
    auto* g = static_cast<GridTextObject*>(item);
    if (!g) return;
    FreeString(&g->text);
    FreeString(&g->formulaResult);
    FreeString(&g->thirdText);
}

void SchematicObject::RemoveSliderOrigin() {
    constexpr int kSliderOriginId = 45;  // " SLIDER_ORG "
    DeleteAttribute(this, kSliderOriginId);
}

// ---- CCTDoc ----------------------------------------------------------------------------------

namespace {

// Falls back to 16 when the desktop reports no usable scroll-bar width, so that sizes derived from
// it never start at zero. The constructor takes 20 steps for a tab strip: a width of 17 gives 340,
// a missing one 320.
int ct_ScrollStep() {
    const int step = DocumentDesktop().ScrollBarWidth();
    return step > 0 ? step : 16;
}

}  // namespace

CCTDoc::CCTDoc(int kind) : CIODoc(kind) {
    objects.Init();
    // Chunks: a deck read as a document may hold a million parts.
    objects.EnablePooling(256);
    // The destroy callback is bound before any record can be added. The records own heap memory
    // that is given back through this callback alone, so a list without it would leak pins, texts
    // and attributes.
    objects.Holds<SchematicObject, &DestroySchematicObject>();
    gridTexts.Init();
    gridTexts.Holds<GridTextObject, &DestroyGridTextObject>();
    UseCircuitUndoEntries(*this);
    for (ObjectList& l : paneLists) l.Init();
    filterRecent.Resize(20);
    // The defaults and the dialect are copied, so a later change of the preferences does not reach
    // a document that is already open.
    defaultObject = Prefs().objectDefaults;
    dialect = Prefs().spiceType;
    ClearBox();
    flags |= kDocFlagCircuitOrText;
    SetDirty(0);
    for (int32_t& size : paneTabSize) size = 20 * ct_ScrollStep();
    // A text document's pages; circuits put their own four in place.
    AppendPage(kPageText, "Text");
    AppendPage(kPageInfo, "Info");
}

CCTDoc::~CCTDoc() {
    // A document deleted without being closed still takes its analysis document along.
    if (CDoc* analysis = analysisDocument) {
        analysisDocument = nullptr;
        analysis->OnCloseDocument();
    }
    // The compiler's tables and the analysis settings go before FreeObjectLists, while the records
    // and pages they may refer to still exist. A document that never had such tables does not call
    // the port.
    if (defineTable) CompiledState().ReleaseDefineTable(this);
    if (modelStatements) CompiledState().ReleaseModelStatements(this);
    FreeAnalysisSettings(this);
    FreeObjectLists();
}

void CCTDoc::FreeObjectLists() {
    // Bit 0x02: the lists were handed to another document.
    if (!(flags & 0x02)) {
        objects.DeleteAll();
        gridTexts.DeleteAll();
    }
    // The pages are freed whatever the bit says: handing over the lists does not hand over the
    // page table.
    FreePages();
}

void CCTDoc::OnCloseDocument() {
    if (IsClosing()) return;
    // The pointer is cleared before the call, so code that runs during the close cannot reach the
    // analysis document through this one and close it a second time. The destructor later finds
    // null and skips its own copy of this step.
    if (CDoc* analysis = analysisDocument) {
        analysisDocument = nullptr;
        analysis->OnCloseDocument();
    }
    CIODoc::OnCloseDocument();
}

void CCTDoc::SetTitle(const char* title) {
    // The base class handles the title first. The short name is then taken from pathName, not from
    // the title passed in.
    CIODoc::SetTitle(title);
    fileName[0] = 0;  // GetFileName appends
    GetFileName(fileName, pathName);
}

void CCTDoc::MakeCurrent() {
    RunContext& rc = CurrentRunContext();
    // All four fields are set together, so the context never pairs this circuit with another
    // document's view or analysis. A document without an analysis document puts null in both
    // analysis fields, clearing what the previous one left.
    rc.circuitDocument = this;
    rc.circuitView = mainView;
    rc.analysisDocument = analysisDocument;
    rc.analysisView = analysisDocument ? analysisDocument->MainView() : nullptr;
}

CCTDoc* CurrentCircuitDocument() {
    CDoc* document = CurrentRunContext().circuitDocument;
    if (!document) return nullptr;
    // A compile asks some ten times per part, and the cast searches the class
    // tree each time. Its answer depends only on the object's address and
    // class, so the last answer is kept with both (a memo of the type
    // system's, not of any run).
    struct LastCast {
        const CDoc* document = nullptr;
        const std::type_info* type = nullptr;
        CCTDoc* result = nullptr;
    };
    // One memo per thread, so no lock is needed and threads do not overwrite each other's answer.
    thread_local LastCast last;
    // The typeid of the dereferenced pointer is the object's actual class. It is compared as well
    // as the address because a closed document's memory may be reused for one of another class.
    // Should one class have two type_info objects, the memo merely misses and the cast is done
    // again.
    const std::type_info* type = &typeid(*document);
    // A failed cast is remembered too: for a current document of another class, the null result is
    // returned without a new search.
    if (last.document != document || last.type != type) last = {document, type, dynamic_cast<CCTDoc*>(document)};
    return last.result;
}

void CCTDoc::MarkDirty() {
    SetDirty(1);
    contentChanged = 1;
}

long CCTDoc::GetPageTextLength(int page) {
    const PageRecord* p = Page(page);
    if (!p) return 0;
    // Stored text wins over an editor when a page has both. GetPageText below makes the same
    // choice, and the two must stay in step, or a length would be applied to the wrong text.
    if (p->storedText) return static_cast<long>(std::strlen(p->storedText));
    if (p->editor) return TextEditor().GetTextLength(p->editor);  // with or without its window
    return 0;
}

GridTextObject* CCTDoc::NewGridText() {
    auto* g = gridTexts.AddNewConstructed<GridTextObject>(kPoolGridText);
    if (!g) return nullptr;
    // Set explicitly because a zeroed field would read as node 0, which is ground in SPICE, and
    // not as "no node". The page, position and text are left for the caller to fill in.
    g->node = -1;
    g->scope = 1;
    g->fillPattern = 10;
    g->linePattern = 0;
    g->borderColor = kColorNone;
    g->fillColor = kColorNone;
    g->lineWeight = 1;
    return g;
}

SchematicObject* CCTDoc::NewSchematicObject() {
    auto* o = objects.AddNewConstructed<SchematicObject>(kPoolSchematicObject);
    if (!o) return nullptr;
    // The nested attribute pool must be ready before the record is handed out: adding an attribute
    // and DestroySchematicObject both work on it.
    InitAttributeList(&o->attributes);
    o->level = 1;
    o->fillPattern = 10;
    o->linePattern = 0;
    o->flag = 1;
    o->dialect = kSpiceDialectNone;
    return o;
}

void CCTDoc::ApplyTextFont(const FontSpec* font, int redraw) {
    if (font) textPageFont = *font;
    // Without a main view the font is just stored. With one, a null font is still useful: it hands
    // the current font to the editors again.
    if (!mainView) return;
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].kind != kPageSchematic && pages[i].editor)
            TextEditor().SetFont(pages[i].editor, textPageFont, redraw != 0);
}

void CCTDoc::ChangeTextFont(const FontSpec& font, bool withUndo) {
    // Copied before ApplyTextFont overwrites the field. The undo step is pushed when the new font
    // is already in place, so the old one has to be put into the entry afterwards. Going from
    // height 10 to 12, the entry holds 10; undo exchanges the two, and the entry then holds 12 for
    // redo.
    const FontSpec old = textPageFont;
    ApplyTextFont(&font, 1);
    if (withUndo && PushUndo(10, "Font Change")) {
        // Every step of a circuit-or-text document is a CircuitUndoEntry; this
        // one swaps the font it holds with the document's (RunUndoStep).
        if (currentUndo) static_cast<CircuitUndoEntry*>(currentUndo)->textFont = old;
    }
}

// Info pages keep whatever state they have, unlike in ApplyTextFont, which takes each page that is
// not a schematic.
void CCTDoc::SetTextPagesReadOnly(int readOnly) {
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].kind == kPageText && pages[i].editor) TextEditor().SetReadOnly(pages[i].editor, readOnly != 0);
}

CCTView* CCTDoc::MainCTView() const {
    // The static_cast rests on IsCircuitView being true just for CCTView and classes derived from
    // it. A view class that returned true without deriving from CCTView would make this pointer
    // invalid.
    return mainView && mainView->IsCircuitView() ? static_cast<CCTView*>(mainView) : nullptr;
}

void CCTDoc::RedrawMainView(uint32_t flags) {
    if (mainView) mainView->Redraw(flags);
}

// What a circuit view knows of its document needs no window.
CCTDoc* CCTView::GetCTDoc() const { return dynamic_cast<CCTDoc*>(GetDocument()); }

int CCTView::GetActivePane() { return SchematicView().ActivePane(this); }

// ---- text zoom ------------------------------------------------------------------------------

int ZoomTextHeight(int height, bool zoomIn) {
    // The sign is set aside so that growing always means a larger absolute height: -12 becomes 12,
    // then 13, and returns as -13.
    const bool negative = height < 0;
    int h = negative ? -height : height;
    if (zoomIn) {
        // The limits stop a step but do not pull a height into range. 72 stays 72, and 80 also
        // stays 80 here, while Zoom-Out takes it to 79. At the other end 3 goes to 2 and stays
        // there.
        if (h < 72) ++h;
    } else if (h > 2) {
        --h;
    }
    return negative ? -h : h;
}

// ---- what the core asks about open documents ----------------------------------------------

namespace {

class ct_DocumentTextSource : public TextSourceProvider {
public:
    CDoc* FindSourceDocument(const char* path) override {
        // The current circuit's source table is asked before the open windows, so a compile reads
        // the hidden copy it loaded even when the same file is open in a window. A null path skips
        // the table and gets null from FindDocumentByPath.
        if (CCTDoc* current = path ? CurrentCircuitDocument() : nullptr) {
            const std::vector<SourceFileEntry>& files = current->sourceFiles;
            // Entry 0 is never matched. An entry without a document is passed over, so a later
            // entry or an open window may still supply the path.
            for (size_t i = 1; i < files.size(); ++i)
                if (files[i].document && files[i].fileName == path) return files[i].document;
        }
        return FindDocumentByPath(path);
    }
    CDoc* FindDocumentByPath(const char* path) override {
        if (!path) return nullptr;
        // Documents without a main view are skipped, which keeps hidden ones out of the answer.
        // The paths must match exactly: another letter case or a relative spelling of the same
        // file is not found.
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (d->MainView() && std::strcmp(d->PathName(), path) == 0) return d;
        return nullptr;
    }
    int GetTextPageIndex(CDoc* document) override {
        auto* doc = dynamic_cast<CCTDoc*>(document);
        return doc ? doc->GetTextPageIndex() : -1;
    }
    bool GetPageText(CDoc* document, int page, PageText* out) override {
        auto* doc = dynamic_cast<CCTDoc*>(document);
        const PageRecord* p = doc ? doc->Page(page) : nullptr;
        // On failure the output is left as it was, so a caller must test the result before reading
        // it.
        if (!p || !out || p->kind == kPageSchematic) return false;
        *out = PageText();
        if (p->editor && !p->storedText) {
            // The editor's buffer runs on past the text (its line-end sentinel).
            out->text = TextEditor().GetTextBuffer(p->editor);
            out->editor = p->editor;
            out->length = out->text ? TextEditor().GetTextLength(p->editor) : 0;
        } else {
            // The text is not copied: it points at the page's stored text and is valid no longer
            // than that text is.
            out->text = p->storedText ? p->storedText : "";
            out->length = static_cast<long>(std::strlen(out->text));
        }
        if (!out->text) out->text = "";
        // Lines are newlines plus one, so an empty page has 1 line, "a\nb" has 2, and "a\n" also
        // has 2, the last one empty.
        int lines = 1;
        for (long i = 0; i < out->length; ++i)
            if (out->text[i] == '\n') ++lines;
        out->lineCount = lines;
        return true;
    }
    int LineFromChar(CDoc* document, int page, long position) override {
        PageText text;
        if (!GetPageText(document, page, &text)) return 0;
        int line = 0;
        for (long i = 0; i < position && i < text.length; ++i)
            if (text.text[i] == '\n') ++line;
        return line;
    }
    int CheckPathNotOpenElsewhere(void* window, const char* path) override {
        if (!path) return 0;
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) {
            if (!d->MainView() || std::strcmp(d->PathName(), path) != 0) continue;
            // The caller may identify itself by its view or by its frame. Its own document is no
            // conflict, so saving under the present name passes.
            if (static_cast<void*>(d->MainView()) == window || static_cast<void*>(d->MainFrameWindow()) == window)
                continue;
            // The message is shown here, and the search ends at the first conflict, so the user
            // sees one message even if several documents have the path.
            ReportMessage(Message(kMsgFileNameInUse).Args(path));
            return kResultShown;
        }
        return 0;
    }
    void ReloadOpenTextDocument(const char* /*path*/) override {
        // Not yet built: text documents reload their text themselves.
    }
};

}  // namespace

void InstallDocumentTextSource() {
    // The provider is registered by address and so has to outlive this call. It holds no state,
    // and calling the function again registers the same object.
    static ct_DocumentTextSource source;
    SetTextSourceProvider(&source);
}
