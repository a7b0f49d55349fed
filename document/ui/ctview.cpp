// The view of circuit and text documents (its page tabs, text zoom and the
// edit commands of text pages) and showing a place in a document.
#include "document/ctdoc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
#include "document/undo.h"
#include "document/ui/docopen.h"
#include "platform/app.h"
#include "platform/ui/clipboard.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/fonts.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "shell/report.h"

// ---- the view -----------------------------------------------------------------------------

namespace {
constexpr int ct_kCmdStatementHelp = 17806;  // Alt+F1
constexpr int ct_kCmdZoomIn = 17504;
constexpr int ct_kCmdZoomOut = 17505;
// Edit > Change > Color and Font: on a text page they change the page's text.
constexpr int ct_kCmdTextColor = 17450;
constexpr int ct_kCmdTextFont = 17452;
}  // namespace

CCTView::CCTView(int kind) : CIOView(kind) {}

CCTView::~CCTView() {
    for (CCirTabs*& t : tabs_) {
        delete t;
        t = nullptr;
    }
}

void CCTView::LayOutSinglePane() {
    CCTDoc* doc = GetCTDoc();
    if (!doc || doc->Kind() != kDocCircuit || !Exists()) return;
    const platform::Rect client = ClientRect();
    const int height = HScrollHeight() > 0 ? HScrollHeight() : 16;
    const int top = std::max(client.top, client.bottom - height);
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        CCirTabs* strip = TabStrip(pane);
        if (!strip || !strip->Exists()) continue;
        if (pane == 0) strip->Move(platform::Rect{client.left, top, client.right, client.bottom});
        strip->Show(pane == 0 ? platform::show::Show : platform::show::Hide);
    }
    const int current = doc->GetPanePageIndex(0);
    for (int i = 0; i < doc->pageCount; ++i) {
        CTxtEditWnd* editor = doc->pages[i].editor;
        if (editor)
            TextEditor().Place(editor, platform::Rect{client.left, client.top, client.right, top}, i == current);
    }
}

void CCTView::OnCreate() {
    CCTDoc* doc = GetCTDoc();
    if (!doc) return;
    doc->mainView = this;
    for (int i = 0; i < doc->pageCount; ++i) {
        if (doc->pages[i].kind == kPageSchematic) continue;
        doc->CreatePageEditor(i);
        if (doc->pages[i].editor) TextEditor().HideScrollBars(doc->pages[i].editor);
    }
    // The schematic view lays the strips out under their panes; until then each
    // starts at its pane's strip size.
    const int height = HScrollHeight() > 0 ? HScrollHeight() : 16;
    for (int pane = 0; pane < doc->paneCount && pane < kMaxPanes; ++pane) {
        auto* strip = new CCirTabs(doc, pane);
        const platform::Rect rect{0, 0, std::max(4 * height, static_cast<int>(doc->paneTabSize[pane])), height};
        if (!strip->Create(this, rect, "", platform::StyleVisible)) {
            delete strip;
            continue;
        }
        tabs_[pane] = strip;
    }
    SchematicView().LayoutPaneBars(this);
}

void CCTView::OnSize(int width, int height) {
    CIOView::OnSize(width, height);
    SchematicView().LayoutPaneBars(this);
}

// Schematic pages are drawn by the schematic view; text pages by their editors.
void CCTView::OnDraw(platform::DrawSurface& /*surface*/) {}

void CCTView::OnDestroy() {
    for (CCirTabs* t : tabs_)
        if (t) t->Destroy();
    CIOView::OnDestroy();
}

void CCTView::InvalidateTabStrip(int pane) {
    if (CCirTabs* t = TabStrip(pane); t && t->Exists()) t->Invalidate();
}

void CCTView::InvalidateTabStrips() {
    for (int pane = 0; pane < kMaxPanes; ++pane) InvalidateTabStrip(pane);
}


int CCTView::GetFocusedTextPage() {
    CCTDoc* doc = GetCTDoc();
    if (!doc) return -1;
    for (int i = 0; i < doc->pageCount; ++i)
        if (doc->pages[i].kind != kPageSchematic && doc->pages[i].editor && TextEditor().HasFocus(doc->pages[i].editor))
            return i;
    return -1;
}

CTxtEditWnd* CCTView::GetFocusedTextEditor() {
    CCTDoc* doc = GetCTDoc();
    const int page = GetFocusedTextPage();
    return doc && page >= 0 ? doc->pages[page].editor : nullptr;
}

char* CCTView::GetSelectedText() {
    CTxtEditWnd* editor = GetFocusedTextEditor();
    if (!editor) return nullptr;
    int32_t start = 0, end = 0;
    TextEditor().GetSel(editor, &start, &end);
    const char* text = TextEditor().GetTextBuffer(editor);
    if (!text || end <= start) return DuplicateString("");
    const long length = static_cast<long>(std::strlen(text));
    start = static_cast<int32_t>(std::min<long>(start, length));
    end = static_cast<int32_t>(std::min<long>(end, length));
    return DuplicatePrefix(text + start, end - start);
}

void CCTView::ZoomText(int command) {
    CCTDoc* doc = GetCTDoc();
    if (!doc) return;
    const int height = ZoomTextHeight(doc->textPageFont.height, command == ct_kCmdZoomIn);
    if (height == doc->textPageFont.height) return;
    FontSpec font = doc->textPageFont;
    font.height = static_cast<int16_t>(height);
    doc->ChangeTextFont(font, true);
    doc->MarkDirty();
}

bool CCTDoc::ChangeTextColor(platform::Window* parent) {
    const int page = GetTextPageIndex();
    CTxtEditWnd* editor = page >= 0 ? pages[page].editor : nullptr;
    if (!editor) return false;
    uint8_t color = textPageFont.color;
    const bool changed = shell::PickColor(parent, color, false) == 1 && color != textPageFont.color;
    if (changed) {
        const FontSpec old = textPageFont;
        if (PushUndo(10, "Color Change"))
            if (currentUndo) static_cast<CircuitUndoEntry*>(currentUndo)->textFont = old;
        textPageFont.color = color;
        ApplyTextFont(nullptr, 1);
        MarkDirty();
    }
    if (TextEditor().HasWindow(editor)) TextEditor().Focus(editor);
    return changed;
}

namespace {

// Edit > Change > Font on a text page: the font sheet on the text font (the
// pages lay their text out in cells, so fixed-pitch faces are offered).
bool ct_ChangeTextFontCommand(CCTView& view, CCTDoc& doc, CTxtEditWnd* editor) {
    FontSpec font = doc.textPageFont;
    const bool changed = ShowFontDialog(&view, font, shell::fontpage::kFixedPitchFaces) == 1 && font.Differs(doc.textPageFont);
    if (changed) {
        doc.ChangeTextFont(font, true);
        doc.MarkDirty();
    }
    if (editor && TextEditor().HasWindow(editor)) TextEditor().Focus(editor);
    return changed;
}

}  // namespace

namespace {

// Find, Repeat Last Find (the menu entry and F3) and Replace.
bool ct_IsSearchCommand(int id) {
    return id == viewcmd::EditFind || id == viewcmd::EditFindAgainKey || id == viewcmd::EditFindAgain ||
           id == viewcmd::EditReplace;
}

bool ct_IsEditCommand(int id) {
    switch (id) {
    case viewcmd::EditCut:
    case viewcmd::EditCopy:
    case viewcmd::EditPaste:
    case viewcmd::EditClear:
    case viewcmd::EditSelectAll:
    case viewcmd::EditUndo:
    case viewcmd::EditRedo: return true;
    default: return false;
    }
}

// Undo and Redo with the keyboard in a page editor that has no typing of its
// own to take back or give again: the document's step runs instead, so that a
// step that rewrote the page from outside (renaming parts, say) can be undone
// where its result shows.
bool ct_DocumentStepFirst(CTxtEditWnd* editor, int id) {
    if (id != viewcmd::EditUndo && id != viewcmd::EditRedo) return false;
    return !TextEditor().CanUndo(editor, id == viewcmd::EditRedo);
}

}  // namespace

CTxtEditWnd* CCTView::TextModeEditor() const {
    const CCTDoc* doc = GetCTDoc();
    if (!doc || (doc->flags & kDocFlagPlotObjects)) return nullptr;
    CTxtEditWnd* editor = doc->GetVisibleTextEditor();
    if (!editor) return nullptr;
    // A text window always edits its text; a circuit only while the text
    // page has the focus.
    if (kind == kDocText || TextEditor().HasFocus(editor)) return editor;
    return nullptr;
}

bool CCTView::OnCommand(int id) {
    if (id == ct_kCmdZoomIn || id == ct_kCmdZoomOut) {
        ZoomText(id);
        return true;
    }
    if (id == ct_kCmdTextColor || id == ct_kCmdTextFont) {
        CCTDoc* doc = GetCTDoc();
        if (CTxtEditWnd* editor = TextModeEditor(); doc && editor) {
            if (id == ct_kCmdTextColor)
                doc->ChangeTextColor(this);
            else
                ct_ChangeTextFontCommand(*this, *doc, editor);
            return true;
        }
    }
    if (ct_IsSearchCommand(id) && !(id == viewcmd::EditFindAgainKey && InAnalysisMode())) {
        if (CTxtEditWnd* editor = TextModeEditor()) {
            if (id == viewcmd::EditReplace && !TextEditAllowed()) return true;
            TextEditor().RunEditCommand(editor, id == viewcmd::EditFindAgainKey ? viewcmd::EditFindAgain : id);
            TextEditor().Focus(editor);
            return true;
        }
    }
    // Alt+F1: the help of the statement at the caret of the text.
    if (id == ct_kCmdStatementHelp) {
        if (CTxtEditWnd* editor = TextModeEditor()) {
            TextEditor().RunEditCommand(editor, id);
            return true;
        }
    }
    if (ct_IsEditCommand(id)) {
        if (CTxtEditWnd* editor = TextModeEditor(); editor && !ct_DocumentStepFirst(editor, id)) {
            const bool changes = id != viewcmd::EditCopy && id != viewcmd::EditSelectAll;
            if (changes && !TextEditAllowed()) return true;
            TextEditor().RunEditCommand(editor, id);
            TextEditor().Focus(editor);
            return true;
        }
    }
    return CIOView::OnCommand(id);
}

bool CCTView::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    if (ct_IsSearchCommand(id) && TextModeEditor()) {
        state.Enable(id != viewcmd::EditReplace || (TextEditAllowed() && !InAnalysisMode()));
        return true;
    }
    if (id == ct_kCmdZoomIn || id == ct_kCmdZoomOut || (id == ct_kCmdStatementHelp && TextModeEditor())) {
        state.Enable(true);
        return true;
    }
    // A text's colour and font are its look, not its content: they change
    // while a run holds the text too.
    if ((id == ct_kCmdTextColor || id == ct_kCmdTextFont) && TextModeEditor()) {
        state.Enable(true);
        return true;
    }
    if (ct_IsEditCommand(id)) {
        if (CTxtEditWnd* editor = TextModeEditor(); editor && !ct_DocumentStepFirst(editor, id)) {
            TextEditorPort& ed = TextEditor();
            switch (id) {
            case viewcmd::EditUndo:
            case viewcmd::EditRedo: {
                const bool redo = id == viewcmd::EditRedo;
                const bool on = ed.CanUndo(editor, redo) && TextEditAllowed();
                state.Enable(on);
                state.SetText(on ? (redo ? "&Redo Typing\tCtrl+Y" : "&Undo Typing\tCtrl+Z")
                                 : (redo ? "Can't Redo\tCtrl+Y" : "Can't Undo\tCtrl+Z"));
                return true;
            }
            case viewcmd::EditPaste: state.Enable(TextEditAllowed() && platform::clipboard::HasText()); return true;
            case viewcmd::EditSelectAll: state.Enable(ed.GetTextLength(editor) > 0); return true;
            case viewcmd::EditCopy: state.Enable(ed.HasSelection(editor)); return true;
            default: state.Enable(ed.HasSelection(editor) && TextEditAllowed()); return true;
            }
        }
    }
    return CIOView::OnUpdateCommand(state);
}

// ---- SourceLocation ------------------------------------------------------------------------

namespace {

// Where a line (from 0) of an editor's text begins; past the last line, the
// text's end.
int32_t ctv_LineStart(CTxtEditWnd* editor, int32_t line) {
    const char* text = TextEditor().GetTextBuffer(editor);
    const long length = TextEditor().GetTextLength(editor);
    if (!text) return 0;
    long at = 0;
    for (int32_t n = 0; n < line && at < length; ++at)
        if (text[at] == '\n') ++n;
    return static_cast<int32_t>(at);
}

}  // namespace

void SourceLocation::Show() {
    platform::WaitCursor wait;
    if (document) {
        bool listed = false;
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (d == document) listed = true;
        if (listed) {
            if (document->MainView()) document->MainView()->ActivateFrame();
        } else if (kind == kLocationText) {
            document = nullptr;  // the file is opened again below
        } else {
            kind = 0;  // the object went with its document
        }
    }
    if (kind && !document && path[0]) {
        // A text position may stand in a file of any name (a SPICE file that
        // a deck includes): what is not a circuit opens as a text.
        if (kind == kLocationText && GetDocumentKindOfFile(path) != kDocCircuit)
            document = OpenFileOfKind(path, kDocText, nullptr);
        else
            document = OpenCircuitDocument(path, uint32_t(openFlags | 0x400), nullptr);
        if (!document) {
            *this = SourceLocation();
            return;
        }
    }
    auto* doc = dynamic_cast<CCTDoc*>(document);
    CCTView* view = doc ? doc->MainCTView() : nullptr;
    if ((kind == kLocationObject || kind == kLocationGridText) && doc && view && doc->Kind() == kDocCircuit) {
        int x = 0, y = 0, objectPage = 0;
        if (kind == kLocationObject && object) {
            x = object->x1, y = object->y1, objectPage = object->page;
        } else if (gridText) {
            x = gridText->x, y = gridText->y, objectPage = gridText->page;
        }
        if (paneSwitch) {
            const int pane = view->GetActivePane();
            view->ShowPageInPane(pane, objectPage);
            view->ScrollTabIntoView(objectPage);
        } else {
            view->ShowPage(objectPage);
        }
        SchematicView().ScrollPageToPoint(view, objectPage, x, y, paneSwitch != 0);
        doc->SelectObjects(11, 0);
        if (kind == kLocationObject && object) object->state ^= kObjectSelected;
        if (kind == kLocationGridText && gridText) gridText->state ^= kObjectSelected;
        view->Invalidate();
        view->Update();
    } else if (kind == kLocationText && doc) {
        const int textPage = doc->Kind() == kDocText ? 0 : page;
        if (view && doc->Kind() == kDocCircuit) view->ShowPage(textPage);
        if (const PageRecord* p = doc->Page(textPage); p && p->editor) {
            TextEditor().Focus(p->editor);
            if (line >= 0) position = ctv_LineStart(p->editor, line);
            if (lineSwitch)
                TextEditor().SetSel(p->editor, position, position);
            else
                TextEditor().SelectSpiceStatement(p->editor, position);
        }
    }
    *this = SourceLocation();
}
