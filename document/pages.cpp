// Pages of circuit and text documents: the page table, adding, deleting,
// moving and renaming pages and the page lookups.
#include "document/pages.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/docmessages.h"
#include "document/nodes.h"
#include "shell/report.h"
#include "shell/runstate.h"

namespace {

// Null object used until a real text editor is installed. Create returns nullptr and every other
// call does nothing, so text and info pages then exist without an editor; the code below tests the
// editor pointer, and SwapPageTable keeps such a page's text in its record.
class pg_NoTextEditor final : public TextEditorPort {
public:
    CTxtEditWnd* Create() override { return nullptr; }
    void Destroy(CTxtEditWnd*) override {}
    bool CreateWindow(CTxtEditWnd*, CMDIView*, int) override { return false; }
    bool HasWindow(CTxtEditWnd*) override { return false; }
    long GetTextLength(CTxtEditWnd*) override { return 0; }
    const char* GetTextBuffer(CTxtEditWnd*) override { return nullptr; }
    char* DuplicateText(CTxtEditWnd*) override { return nullptr; }
    void SetText(CTxtEditWnd*, const char*) override {}
    void GetSel(CTxtEditWnd*, int32_t*, int32_t*) override {}
    void SetSel(CTxtEditWnd*, int32_t, int32_t) override {}
    void SetFont(CTxtEditWnd*, const FontSpec&, bool) override {}
    void SetReadOnly(CTxtEditWnd*, bool) override {}
    void Repaint(CTxtEditWnd*) override {}
    void Focus(CTxtEditWnd*) override {}
    bool HasFocus(CTxtEditWnd*) override { return false; }
    void HideScrollBars(CTxtEditWnd*) override {}
    void Place(CTxtEditWnd*, const platform::Rect&, bool) override {}
    void SelectSpiceStatement(CTxtEditWnd*, long) override {}
    const char* InfoText() override { return ""; }
    bool RunEditCommand(CTxtEditWnd*, int) override { return false; }
    bool CanUndo(CTxtEditWnd*, bool) override { return false; }
    bool HasSelection(CTxtEditWnd*) override { return false; }
};

PortSlot<TextEditorPort, pg_NoTextEditor> pg_textEditor{"TextEditorPort", PortFill::kAtStartup};

}  // namespace

TextEditorPort& TextEditor() { return pg_textEditor.Get(); }
TextEditorPort* InstallTextEditor(TextEditorPort* port) { return pg_textEditor.Install(port); }

namespace {

CTxtEditWnd* pg_NewEditor() { return TextEditor().Create(); }

// Takes the pointer by reference so the owner's copy is cleared together with the editor; calling
// it again on the same field does nothing.
void pg_DestroyEditor(CTxtEditWnd*& editor) {
    if (editor) TextEditor().Destroy(editor);
    editor = nullptr;
}

// Overwrites the record without freeing anything, so it may only be used on fresh memory or on a
// slot whose pointers have already moved to another slot. The name is left null and the callers
// fill it in.
void pg_InitRecord(PageRecord* p) {
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    for (double& s : p->scale) s = 1.0;
    p->print = 1;
}

// A name cut to the page-name limit without splitting a UTF-8 character.
std::string pg_CutName(const char* name) {
    std::string s = name ? name : "";
    if (s.size() <= static_cast<size_t>(kPageNameMax)) return s;
    // s[n] is the first byte that would be dropped. If it is a UTF-8 continuation byte (10xxxxxx),
    // the cut falls inside a character, so n steps back to that character's lead byte and the
    // whole character goes. A two-byte character straddling the limit therefore gives a name one
    // byte shorter than the limit.
    size_t n = kPageNameMax;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// An activeAnalysis of -1 means that none is running; InsertPage refuses to add a page otherwise.
bool pg_AnalysisActive() { return RunState().activeAnalysis != -1; }

// Remaps every page index of the document's objects and grid texts.
template <class F>
void pg_RemapObjectPages(CCTDoc* doc, F map) {
    // Dead pool items are skipped, so only live objects follow the renumbering. Callers pass the
    // same map to pg_RemapPanes, because objects and panes must agree on the page numbers.
    for (PoolItem* i = doc->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->type != kPoolItemDead) o->page = map(o->page);
    }
    for (PoolItem* i = doc->gridTexts.first; i; i = i->next) {
        auto* g = static_cast<GridTextObject*>(i);
        if (g->type != kPoolItemDead) g->page = map(g->page);
    }
}

// Pane entries are mapped without a check, so a map must leave -1 (no page) unchanged, as the
// three maps in this code do. The active page indexes are mapped only when they are set.
template <class F>
void pg_RemapPanes(CCTDoc* doc, F map) {
    for (int32_t& p : doc->paneCurrentPage) p = map(p);
    if (doc->activeSchematicPage >= 0) doc->activeSchematicPage = map(doc->activeSchematicPage);
    if (doc->activeTextPage >= 0) doc->activeTextPage = map(doc->activeTextPage);
}

void pg_LayoutPaneBars(CCTDoc* doc) {
    CCTView* view = doc->MainCTView();
    if (view) SchematicView().LayoutPaneBars(view);
}

bool pg_PaneVisible(CCTView* view, int pane) { return SchematicView().IsPaneVisible(view, pane); }

}  // namespace

// ---- records ---------------------------------------------------------------------------------

void FreePageRecord(PageRecord* page) {
    // The text editor is destroyed along with the strings. The record ends zeroed, so no pointer
    // to freed memory stays in the slot, but its name is then null and not an empty string.
    if (!page) return;
    FreeString(&page->name);
    FreeString(&page->copiedText);
    FreeString(&page->storedText);
    pg_DestroyEditor(page->editor);
    std::memset(static_cast<void*>(page), 0, sizeof *page);
}

// Makes a copy that shares no strings or editor with the source. The plain assignment brings over
// the simple fields, and the pointers are cleared at once so that a failure cannot leave the
// target owning the source's memory. Returns false when a string cannot be copied.
bool CopyPageRecord(PageRecord* target, const PageRecord& source) {
    *target = source;
    target->editor = nullptr;
    target->name = nullptr;
    target->copiedText = nullptr;
    target->storedText = nullptr;
    target->copiedSelStart = target->copiedSelEnd = 0;
    if (!SetString(&target->name, source.name ? source.name : "")) return false;
    if (source.kind == kPageSchematic) return true;
    // A live editor holds the current text, so it is preferred to anything in the record; without
    // one, copiedText goes before storedText. Whichever source is used, the copy carries its text
    // in copiedText, which is where SwapPageTable looks for it.
    if (source.editor) {
        target->copiedText = TextEditor().DuplicateText(source.editor);
        TextEditor().GetSel(source.editor, &target->copiedSelStart, &target->copiedSelEnd);
    } else {
        const char* text = source.copiedText ? source.copiedText : source.storedText;
        target->copiedText = DuplicateString(text ? text : "");
        target->copiedSelStart = source.copiedSelStart;
        target->copiedSelEnd = source.copiedSelEnd;
    }
    // The name is released here, so a failed copy owns nothing.
    if (!target->copiedText) {
        FreeString(&target->name);
        return false;
    }
    return true;
}

// ---- the page table ---------------------------------------------------------------------------

int CCTDoc::SetPageCount(int count) {
    // Resizes the table by allocating a new block. Returns 0 or kResultNoMemory; when growing, a
    // failure leaves the old table as it was. Any PageRecord pointer or reference taken before a
    // successful resize is invalid afterwards.
    if (count < 0) return 0;
    if (count == pageCount) return 0;
    // Pages past the new count are freed first, since only the kept records are carried over.
    for (int i = count; i < pageCount; ++i) FreePageRecord(&pages[i]);
    if (count == 0) {
        MemFree(pages);
        pages = nullptr;
        pageCount = 0;
        return 0;
    }
    auto* table = static_cast<PageRecord*>(MemAlloc(sizeof(PageRecord) * static_cast<size_t>(count)));
    if (!table) return kResultNoMemory;
    const int keep = std::min(count, pageCount);
    // The bitwise copy hands the strings and editors to the new block, so the old block is
    // released below without freeing its records.
    if (keep > 0) std::memcpy(static_cast<void*>(table), pages, sizeof(PageRecord) * static_cast<size_t>(keep));
    for (int i = keep; i < count; ++i) {
        pg_InitRecord(&table[i]);
        // New pages start with an empty name and not a null one.
        table[i].name = SharedEmptyString();
    }
    MemFree(pages);
    pages = table;
    pageCount = count;
    return 0;
}

void CCTDoc::FreePages() {
    for (int i = 0; i < pageCount; ++i) FreePageRecord(&pages[i]);
    MemFree(pages);
    pages = nullptr;
    pageCount = 0;
}

const char* CCTDoc::GetPageName(int index) const {
    const PageRecord* p = Page(index);
    return p && p->name ? p->name : "";
}

// Ignores case, so "main" finds "Main"; FindTextPageByName below compares exactly. Returns the
// first match, or -1.
int CCTDoc::FindPageByName(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].name && strcasecmp(pages[i].name, name) == 0) return i;
    return -1;
}

int CCTDoc::GetFirstTextPage() const {
    // A text document always answers with page 0, without looking at the page table;
    // FindTextPageByName does the same whatever the name.
    if (kind == kDocText) return 0;
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].kind == kPageText) return i;
    return -1;
}

int CCTDoc::FindTextPageByName(const char* name) const {
    if (kind == kDocText) return 0;
    if (!name) return -1;
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].kind == kPageText && pages[i].name && std::strcmp(pages[i].name, name) == 0) return i;
    return -1;
}

int CCTDoc::GetFirstInfoPage() const {
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].kind == kPageInfo) return i;
    return -1;
}

// Prefers the text page named exactly "Subckt" and falls back to the first text page. In a circuit
// the result is -1 only when there is no text page at all.
int CCTDoc::GetSubcktPageIndex() const {
    const int i = FindTextPageByName("Subckt");
    return i >= 0 ? i : GetFirstTextPage();
}

int CCTDoc::GetTextPageIndex() const {
    const int i = FindTextPageByName("Text");
    return i >= 0 ? i : GetFirstTextPage();
}

int CCTDoc::GetModelsPageIndex() const {
    int i = FindTextPageByName("Models");
    // Three steps: "Models", then "Text", then the first text page.
    if (i < 0) i = FindTextPageByName("Text");
    return i >= 0 ? i : GetFirstTextPage();
}

int CCTDoc::GetPanePageIndex(int pane) const { return pane >= 0 && pane < kMaxPanes ? paneCurrentPage[pane] : -1; }

// For a circuit this is the editor of the first visible pane showing a text or info page. Without
// a view no pane can be ruled out as hidden, so all panes in use are considered. The result may be
// null even when such a page is found, if it has no editor.
CTxtEditWnd* CCTDoc::GetVisibleTextEditor() const {
    if (kind == kDocText) {
        const PageRecord* p = Page(paneCurrentPage[0]);
        return p ? p->editor : nullptr;
    }
    CCTView* view = MainCTView();
    for (int pane = 0; pane < paneCount && pane < kMaxPanes; ++pane) {
        if (view && !pg_PaneVisible(view, pane)) continue;
        const PageRecord* p = Page(paneCurrentPage[pane]);
        if (p && p->kind != kPageSchematic) return p->editor;
    }
    return nullptr;
}

// Schematic and other pages are remembered separately, so activating a text or info page leaves
// the last active schematic page known. An index without a page changes nothing.
void CCTDoc::SetActivePage(int index) {
    const int k = PageKind(index);
    if (k < 0) return;
    if (k == kPageSchematic)
        activeSchematicPage = index;
    else
        activeTextPage = index;
}

bool CCTDoc::CreatePageEditor(int index) {
    PageRecord* p = Page(index);
    if (!p || p->kind == kPageSchematic) return false;
    // The editor object is created even when there is no view, but its window needs one. In that
    // case the call returns false and the page keeps its windowless editor for a later call.
    if (!p->editor) p->editor = pg_NewEditor();
    CCTView* view = MainCTView();
    if (!p->editor || !view) return false;
    TextEditorPort& ed = TextEditor();
    if (!ed.CreateWindow(p->editor, view, kPageEditorIdBase + index)) return false;
    ed.SetFont(p->editor, textPageFont, false);
    if (p->kind == kPageInfo) ed.SetText(p->editor, ed.InfoText());
    return true;
}

// ---- adding, deleting, moving, renaming ------------------------------------------------------

int CCTDoc::AppendPage(int pageKind, const char* name) {
    // Adds a page at the end without an undo step and without changing what the panes show.
    // Returns the new index, or -1 when the page limit is reached or memory runs out.
    const int index = pageCount;
    if (pageCount >= kMaxPageCount || SetPageCount(pageCount + 1)) return -1;
    PageRecord& p = pages[index];
    p.kind = pageKind;
    const std::string cut = pg_CutName(name);
    SetString(&p.name, cut.c_str());
    if (pageKind != kPageSchematic) {
        p.print = 0;
        p.editor = pg_NewEditor();
        if (mainView) CreatePageEditor(index);
    }
    FitTabStripSizes();
    return index;
}

// Inserts a page into a circuit and renumbers everything at or behind it. An index outside the
// table is clamped, so a large one appends. Returns the index actually used, or -1 for other
// documents, during an analysis or when out of memory.
int CCTDoc::InsertPage(int index, int pageKind, const char* name, int withUndo) {
    if (kind != kDocCircuit || pg_AnalysisActive()) return -1;
    index = std::clamp(index, 0, pageCount);
    CCTView* view = MainCTView();
    int pane = -1;
    if (withUndo) {
        // The undo step is taken before the table, the objects or the panes change.
        PushUndoWithSelection("Add Page");
        if (view) {
            pane = view->GetActivePane();
            if (pane >= 0 && pane < kMaxPanes) activePane = pane;
        }
    }
    const int oldCount = pageCount;
    if (SetPageCount(oldCount + 1)) {
        ReportMessage(Message(kResultNoMemory));
        return -1;
    }
    // After this move the slot at index still holds the same pointers as index + 1. The later
    // pg_InitRecord wipes them without freeing, because the moved record now owns them.
    if (index < oldCount)
        std::memmove(static_cast<void*>(&pages[index + 1]), &pages[index],
                     sizeof(PageRecord) * static_cast<size_t>(oldCount - index));
    // With index 2, page 1 stays 1, page 2 becomes 3, and -1 stays -1.
    const auto shift = [index](int32_t p) { return p >= index ? p + 1 : p; };
    pg_RemapObjectPages(this, shift);
    pg_RemapPanes(this, shift);
    // Must follow the remapping: set earlier, the pane's index would be shifted to index + 1 and
    // the pane would show the old page.
    if (pane >= 0 && pane < kMaxPanes) paneCurrentPage[pane] = index;

    PageRecord& rec = pages[index];
    pg_InitRecord(&rec);
    rec.kind = pageKind;
    rec.print = pageKind == kPageSchematic ? 1 : 0;
    SetActivePage(index);
    if (pageKind != kPageSchematic) {
        rec.editor = pg_NewEditor();
        if (view) CreatePageEditor(index);
    }
    if (name) {
        const std::string cut = pg_CutName(name);
        SetString(&rec.name, cut.c_str());
    } else if (pageKind == kPageInfo) {
        SetString(&rec.name, "Info");
    } else {
        const char* stem = pageKind == kPageSchematic ? "Page" : "Text";
        char buffer[64];
        // Starts at the new page count and goes up to the first free name: the fourth page tries
        // "Page 4", then "Page 5" if that is taken.
        for (int n = pageCount;; ++n) {
            FormatBounded(buffer, sizeof buffer, "%s %d", stem, n);
            if (!PageNameExists(buffer)) break;
        }
        SetString(&rec.name, buffer);
    }
    if (!rec.name) rec.name = SharedEmptyString();

    if (FitTabStripSizes()) pg_LayoutPaneBars(this);
    OnObjectsChanged();
    if (view) {
        view->ScrollTabIntoView(index);
        pg_LayoutPaneBars(this);
        view->Redraw(1064);
        view->RepaintView();
    }
    return index;
}

// Returns 1 when the page was removed, 0 when the index is bad, it is the last remaining page or
// the user declines. Callers must follow a removal with AfterPagesRemoved, which corrects the
// panes and renumbers the nodes.
int CCTDoc::DeletePage(int index) {
    if (index < 0 || index >= pageCount) return 0;
    if (pageCount <= 1) {
        // A document without pages has nothing for its panes to show.
        ReportMessage(Message(kMsgKeepOnePage));
        return 0;
    }
    // The user is asked only if a live object or grid text lies on the page; the text of a text
    // page does not count.
    bool occupied = false;
    for (PoolItem* i = objects.first; i && !occupied; i = i->next)
        if (i->type != kPoolItemDead && static_cast<SchematicObject*>(i)->page == index) occupied = true;
    for (PoolItem* i = gridTexts.first; i && !occupied; i = i->next)
        if (i->type != kPoolItemDead && static_cast<GridTextObject*>(i)->page == index) occupied = true;
    if (occupied) {
        const int answer = ReportMessage(
            Message(kMsgPageNotEmpty).Style(mbstyle::YesNo | mbstyle::IconExclamation).Args(GetPageName(index)));
        if (answer != platform::dlgid::Yes) return 0;
        for (PoolItem* i = objects.first; i;) {
            // The successor is fetched first, because the item may not be usable after Delete.
            PoolItem* next = i->next;
            if (i->type != kPoolItemDead && static_cast<SchematicObject*>(i)->page == index) objects.Delete(i);
            i = next;
        }
        for (PoolItem* i = gridTexts.first; i;) {
            PoolItem* next = i->next;
            if (i->type != kPoolItemDead && static_cast<GridTextObject*>(i)->page == index) gridTexts.Delete(i);
            i = next;
        }
    }
    // Deleting page 1 of four turns 2 into 1 and 3 into 2. The objects of the deleted page are
    // gone by now, so none of them can end up on the page that takes over its index.
    const auto down = [index](int32_t p) { return p > index ? p - 1 : p; };
    pg_RemapObjectPages(this, down);
    FreePageRecord(&pages[index]);
    if (index + 1 < pageCount)
        std::memmove(static_cast<void*>(&pages[index]), &pages[index + 1],
                     sizeof(PageRecord) * static_cast<size_t>(pageCount - index - 1));
    // The last slot still duplicates the pointers moved down one place. Clearing it leaves each
    // string and editor with one owner; the block itself keeps its size.
    std::memset(static_cast<void*>(&pages[pageCount - 1]), 0, sizeof(PageRecord));
    --pageCount;
    pg_RemapPanes(this, down);
    // Index down leaves an entry equal to the deleted index alone, so it lies past the end when
    // the last page was removed.
    if (activeSchematicPage >= pageCount) activeSchematicPage = -1;
    if (activeTextPage >= pageCount) activeTextPage = -1;
    return 1;
}

void CCTDoc::AfterPagesRemoved() {
    OnObjectsChanged();
    if (auto* circuit = dynamic_cast<CCirDoc*>(this)) RenumberNodesIfChanged(circuit, 0);
    // Deleting page 3 of four leaves a pane on 3 while only 0 to 2 exist; it moves to 2 here. This
    // comes before the focus step, which looks up the active pane's page.
    for (int32_t& p : paneCurrentPage)
        if (p > pageCount - 1) p = pageCount - 1;
    pg_LayoutPaneBars(this);
    if (CCTView* view = MainCTView()) {
        const int pane = view->GetActivePane();
        const PageRecord* p = Page(GetPanePageIndex(pane));
        if (p && p->kind != kPageSchematic && p->editor) TextEditor().Focus(p->editor);
        view->RepaintView();
    }
}

// target is an insertion position counted before the page is taken out, so pageCount means the
// end. Moving page 1 to position 3 puts it at index 2, as the gap it leaves closes up.
void CCTDoc::MovePage(int source, int target) {
    if (target == source || source < 0 || source >= pageCount) return;
    target = std::clamp(target, 0, pageCount);
    PushUndoWithSelection("Move Page");
    // A bitwise copy is enough: the record is only held aside while its neighbours move over its
    // slot, then put back, so ownership of its strings and editor does not change.
    const PageRecord saved = pages[source];
    int to;
    if (source < target) {
        to = target - 1;
        if (to > source)
            std::memmove(static_cast<void*>(&pages[source]), &pages[source + 1],
                         sizeof(PageRecord) * static_cast<size_t>(to - source));
    } else {
        to = target;
        std::memmove(static_cast<void*>(&pages[to + 1]), &pages[to],
                     sizeof(PageRecord) * static_cast<size_t>(source - to));
    }
    pages[to] = saved;
    // Follows the record moves exactly. For source 1 and to 2, 1 becomes 2 and 2 becomes 1; for
    // source 3 and to 1, 3 becomes 1, 1 becomes 2 and 2 becomes 3.
    const auto map = [source, to](int32_t p) {
        if (p == source) return to;
        if (source < to && p > source && p <= to) return p - 1;
        if (source > to && p >= to && p < source) return p + 1;
        return p;
    };
    pg_RemapObjectPages(this, map);
    pg_RemapPanes(this, map);
    if (CCTView* view = MainCTView()) view->InvalidateTabStrips();
    OnObjectsChanged();
}

// Returns kMsgPageNameTaken, after reporting it, when another page has the name; otherwise 0, also
// when the index or name is missing and nothing was done.
int CCTDoc::SetPageName(int index, const char* name) {
    PageRecord* p = Page(index);
    if (!p || !name) return 0;
    // The stored name is the cut one, so the cut name is the one that must be unique.
    const std::string cut = pg_CutName(name);
    const char* old = p->name ? p->name : "";
    // A change of case only, such as "main" to "Main", needs no search, because the page already
    // holds that name.
    if (strcasecmp(cut.c_str(), old) != 0) {
        const int other = FindPageByName(cut.c_str());
        if (other >= 0 && other != index) {
            ReportMessage(Message(kMsgPageNameTaken));
            return kMsgPageNameTaken;
        }
    }
    MarkDirty();
    SetString(&p->name, cut.c_str());
    if (CCTView* view = MainCTView()) view->InvalidateTabStrips();
    return 0;
}

// Takes a text or info page out of every pane showing it and puts the first schematic page there,
// or -1 if there is none. Schematic pages and bad indexes are ignored.
void CCTDoc::ResetPanesForPage(int index) {
    if (PageKind(index) == kPageSchematic || PageKind(index) < 0) return;
    int firstSchematic = -1;
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].kind == kPageSchematic) {
            firstSchematic = i;
            break;
        }
    CCTView* view = MainCTView();
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        if (paneCurrentPage[pane] != index) continue;
        paneCurrentPage[pane] = firstSchematic;
        if (view) view->InvalidateTabStrip(pane);
    }
}

// Zero without a view; InsertPage lays out the pane bars again when the result is not zero.
int CCTDoc::FitTabStripSizes() {
    CCTView* view = MainCTView();
    return view ? view->FitTabStripSizes() : 0;
}

// Exchanges the live table with the caller's, which then owns the former pages. Their text must
// already be in their records, since the editors are reused or destroyed here without being read.
void CCTDoc::SwapPageTable(PageRecord** table, int32_t* count) {
    if (!table || !count) return;
    PageRecord* other = pages;
    const int otherCount = pageCount;
    pages = *table;
    pageCount = *count;
    *table = other;
    *count = otherCount;
    // The editors stay with the live table: each live text or info page takes
    // an editor of the other table (or a new one) and gets the copied text.
    TextEditorPort& ed = TextEditor();
    // Not reset between pages, so the search resumes after the last editor taken, and each old
    // editor is handed out at most once.
    int from = 0;
    for (int i = 0; i < pageCount; ++i) {
        PageRecord& p = pages[i];
        if (p.kind == kPageSchematic) continue;
        CTxtEditWnd* editor = nullptr;
        for (; from < otherCount && !editor; ++from) {
            if (other[from].kind != kPageSchematic && other[from].editor) {
                editor = other[from].editor;
                // Cleared so that the clean-up loop at the end does not destroy an editor now used
                // by a live page.
                other[from].editor = nullptr;
            }
        }
        if (!editor) {
            editor = pg_NewEditor();
            if (editor && mainView) {
                ed.CreateWindow(editor, mainView, kPageEditorIdBase + i);
                ed.HideScrollBars(editor);
            }
        }
        p.editor = editor;
        if (editor) {
            ed.SetText(editor, p.copiedText ? p.copiedText : "");
            // The selection is set after the text, since its positions refer to that text.
            ed.SetSel(editor, p.copiedSelStart, p.copiedSelEnd);
        } else if (p.copiedText && !p.storedText) {
            // Without an editor the page keeps its text in the record.
            p.storedText = p.copiedText;
            p.copiedText = nullptr;
        }
    }
    // Old editors left over, as when the former table had more text pages, are destroyed, so the
    // table handed back holds none.
    for (int j = 0; j < otherCount; ++j) pg_DestroyEditor(other[j].editor);
}
