/*
 * Carries out edits on a circuit's two pools, schematic objects and grid texts. The central
 * routine resolves its flags to a source and a destination pair of lists (document, clipboard or
 * current undo entry) and then either changes items in place or copies them across. Copies that
 * enter the document are renamed where their names clash, and a mark-and-note scheme around the
 * copy loop lets coupling parts follow their renamed inductors. The text moves between text pages
 * and schematic pages read and write page text through one pair of helpers, and save the undo
 * state once their checks have passed and before they change anything.
 */
#include "document/edit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/pages.h"
#include "document/parts.h"
#include "document/partnames.h"
#include "document/undo.h"
#include "shell/report.h"

namespace {

// Both names are attributes stored on the parts themselves, so a copied part carries them into the
// destination list. They are temporary: UpdateCouplingInductorNames removes them from the
// destination after the copying.
constexpr const char* kOriginalInductorName = " _ORG_IND_ ";
constexpr const char* kUpdateCouplingMark = " _UPDATE_CORE_ ";
constexpr int kInductorsAttribute = 21;

// Dead items can still be linked in a pool, so the walks here test this before they act on an
// item.
bool ed_Live(const PoolItem* item) { return item && item->type != kPoolItemDead; }

bool ed_Chosen(uint8_t state, unsigned flags, unsigned mask) {
    return (flags & xfer::kAll) || (state & mask) != 0;
}

// Gives -1 for null, for a wire and for a component without a definition, so a comparison with a
// part type fails without further checks.
int ed_TypeOf(const SchematicObject* o) { return o && o->IsComponent() && o->definition ? o->definition->type : -1; }

// The two lists a transfer reads or writes.
struct ed_Lists {
    ObjectPool* objects = nullptr;
    ObjectPool* gridTexts = nullptr;
    bool isDocument = false;
};

// The document wins over the clipboard, and with neither flag the current undo entry is meant.
// kSnapshot (0x4A5), for example, has the document source bit 0x20 but neither 0x100 nor 0x200, so
// its destination is the undo entry. Without a current undo entry both pointers stay null, which
// callers must test.
ed_Lists ed_ListsOf(CCirDoc* document, bool toDocument, bool toClipboard) {
    ed_Lists lists;
    if (toDocument) {
        lists.objects = &document->objects;
        lists.gridTexts = &document->gridTexts;
        lists.isDocument = true;
    } else if (toClipboard) {
        lists.objects = &SchematicClipboardLists().objects;
        lists.gridTexts = &SchematicClipboardLists().gridTexts;
    } else if (auto* entry = static_cast<CircuitUndoEntry*>(document->currentUndo)) {
        lists.objects = &entry->objects;
        lists.gridTexts = &entry->gridTexts;
    }
    return lists;
}

SchematicObject* ed_NewObject(CCirDoc* document, const ed_Lists& lists) {
    // The document creates its own objects. For the other lists the attribute list has to be
    // initialized here, before a record is copied into the new object.
    if (lists.isDocument) return document->NewSchematicObject();
    auto* o = lists.objects->AddNewConstructed<SchematicObject>(kPoolSchematicObject);
    if (o) InitAttributeList(&o->attributes);
    return o;
}

GridTextObject* ed_NewText(CCirDoc* document, const ed_Lists& lists) {
    if (lists.isDocument) return document->NewGridText();
    return lists.gridTexts->AddNewConstructed<GridTextObject>(kPoolGridText);
}

void ed_MoveObject(SchematicObject* o, int dx, int dy) {
    o->x1 += dx;
    o->y1 += dy;
    // A component has a single anchor point; anything else has two end points, and both must move
    // or it would be stretched.
    if (!o->IsComponent()) {
        o->x2 += dx;
        o->y2 += dy;
    }
}

// The words of an INDUCTORS text, split at commas and blanks.
std::vector<std::string> ed_Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text ? text : ""; ; ++p) {
        // The terminating zero counts as a separator too, so the last word is stored before the
        // loop ends. Runs of separators give no empty words: "L1, L2" yields "L1" and "L2".
        if (*p == 0 || *p == ',' || *p == ' ' || *p == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == 0) break;
        } else {
            word += *p;
        }
    }
    return words;
}

void ed_DeleteNamedAttribute(SchematicObject* part, const char* name) {
    for (PoolItem* item = part->attributes.first; item;) {
        // The successor is read first because Delete may invalidate the item. The walk goes on
        // after a hit, so every attribute of that name goes.
        PoolItem* next = item->next;
        if (static_cast<PartAttribute*>(item)->IsNamed(name)) part->attributes.Delete(item);
        item = next;
    }
}

void ed_ReportNoMemory(CCirDoc* document) {
    if (CMDIView* view = document->MainView())
        ReportMessage(Message(kResultNoMemory).View(view));
    else
        ReportMessage(Message(kResultNoMemory));
}

}  // namespace

SchematicClipboard::SchematicClipboard() {
    objects.Init();
    objects.Holds<SchematicObject, &DestroySchematicObject>();
    gridTexts.Init();
    gridTexts.Holds<GridTextObject, &DestroyGridTextObject>();
}

SchematicClipboard::~SchematicClipboard() {
    objects.DeleteAll();
    gridTexts.DeleteAll();
}

SchematicClipboard& SchematicClipboardLists() {
    // Built on first use and destroyed at program exit, which empties both lists.
    static SchematicClipboard clipboard;
    return clipboard;
}

int EditPage(const CCirDoc* document) {
    if (!document) return -1;
    const int pane = document->activePane;
    // The pane number is checked before it indexes paneCurrentPage. A pane that shows a text page
    // falls through to the remembered schematic page.
    if (pane >= 0 && pane < kMaxPanes) {
        const int page = document->paneCurrentPage[pane];
        if (document->PageKind(page) == kPageSchematic) return page;
    }
    return document->GetActiveSchematicPage();
}

void SaveUndoState(CCirDoc* document, const char* label) {
    if (document) document->PushUndoWithSelection(label);
}

bool& FormulaTextsSuspended() {
    static bool suspended = false;
    return suspended;
}

int EvaluateFormulaTexts(CCirDoc* document) {
    if (!document || !document->MainView() || FormulaTextsSuspended()) return 0;
    std::vector<GridTextObject*> formulas;
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        if (p->type == kPoolItemDead) continue;
        auto* t = static_cast<GridTextObject*>(p);
        if (t->text && t->text[0] == '=')
            formulas.push_back(t);
        else
            FreeString(&t->formulaResult);
    }
    // The loop above has already dropped the results of texts that are no longer formulas, so that
    // happens even when no formula is left.
    if (formulas.empty()) return 0;
    FormulaTextPort& port = FormulaTexts();
    // When the port refuses to begin, the formulas keep their earlier results and EndFormulas is
    // not called. The answer is still 1, because it tells that formulas exist, not that they were
    // evaluated.
    if (!port.BeginFormulas(document)) return 1;
    for (GridTextObject* t : formulas) {
        // The expression starts after the "=".
        std::string result = port.EvaluateFormula(document, t->text + 1);
        // The result buffer of a formula holds 500 characters.
        if (result.size() > 500) result.resize(500);
        SetString(&t->formulaResult, result.c_str());
    }
    port.EndFormulas(document);
    return 1;
}

bool GetPageText(const CCirDoc* document, int page, std::string* text, int32_t* selStart, int32_t* selEnd) {
    const PageRecord* record = document ? document->Page(page) : nullptr;
    if (!record || record->kind != kPageText) return false;
    *selStart = *selEnd = 0;
    // While the page has an editor, the editor's text counts and storedText is not consulted.
    // SetPageText makes the same choice, so a read followed by a write works on one text.
    if (record->editor) {
        const char* buffer = TextEditor().GetTextBuffer(record->editor);
        *text = buffer ? buffer : "";
        TextEditor().GetSel(record->editor, selStart, selEnd);
    } else {
        *text = record->storedText ? record->storedText : "";
    }
    // The clamping guarantees 0 <= start <= end <= length, so callers can cut the text at these
    // positions without checks of their own.
    const auto length = static_cast<int32_t>(text->size());
    *selStart = std::clamp(*selStart, 0, length);
    *selEnd = std::clamp(*selEnd, *selStart, length);
    return true;
}

void SetPageText(CCirDoc* document, int page, const std::string& text, int32_t selStart, int32_t selEnd) {
    PageRecord* record = document ? document->Page(page) : nullptr;
    if (!record || record->kind != kPageText) return;
    if (record->editor) {
        TextEditor().SetText(record->editor, text.c_str());
        // Only an editor has a selection; for a stored text the two positions are ignored.
        TextEditor().SetSel(record->editor, selStart, selEnd);
    } else {
        SetString(&record->storedText, text.c_str());
    }
    document->MarkDirty();
}

namespace {

// The line break a page's text uses (CR LF unless it holds bare LFs only).
const char* ed_LineBreak(const std::string& text) {
    // The first LF decides for the whole text: "a\nb" gives LF, while "a\r\nb" and a text without
    // any LF give CR LF. The test for position 0 keeps the look at the preceding character inside
    // the string.
    const size_t lf = text.find('\n');
    return lf != std::string::npos && (lf == 0 || text[lf - 1] != '\r') ? "\n" : "\r\n";
}

}  // namespace

bool PasteTextAtEnd(CCirDoc* document, int textPage, bool redraw) {
    std::string text;
    int32_t start = 0, end = 0;
    if (!GetPageText(document, textPage, &text, &start, &end)) return false;
    const int page = EditPage(document);
    std::vector<GridTextObject*> moving;
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (p->type != kPoolItemDead && t->page == page && t->IsSelected() && t->text) moving.push_back(t);
    }
    if (moving.empty()) return false;
    // Reached only when there is something to move, so a refused call leaves no undo step behind.
    SaveUndoState(document, "Move Text");
    const std::string br = ed_LineBreak(text);
    // Without this break the first moved text would run on from an unfinished last line. The start
    // of the selection is taken afterwards, so it covers the moved lines only.
    if (!text.empty() && text.back() != '\n') text += br;
    const auto pastedFrom = static_cast<int32_t>(text.size());
    for (GridTextObject* t : moving) {
        // A line break inside a grid text continues it on a "+" line.
        for (const char* c = t->text; *c; ++c) {
            // CR is dropped and LF alone produces the page's break, so a CR LF inside a grid text
            // does not double it. "A\r\nB" becomes "A", a break and "+B".
            if (*c == '\r') continue;
            if (*c == '\n')
                text += br + "+";
            else
                text += *c;
        }
        text += br;
    }
    SetPageText(document, textPage, text, pastedFrom, static_cast<int32_t>(text.size()));
    // Only the texts leave the page.
    document->SelectObjects(kSelectObjects, 0);
    // Source and destination are both the document here, so this deletes in place. The pointers in
    // `moving` must not be used after it.
    TransferObjects(document, 0, 0, 0, xfer::kDeleteSelected, kObjectSelected);
    document->OnObjectsChanged();
    if (redraw)
        if (CMDIView* view = document->MainView()) view->Redraw(197688);
    return true;
}

bool MoveSelectedTextToSchematic(CCirDoc* document, int textPage, SchPoint at) {
    std::string text;
    int32_t start = 0, end = 0;
    if (!GetPageText(document, textPage, &text, &start, &end) || start == end) return false;
    const int page = EditPage(document);
    if (page < 0) return false;
    SaveUndoState(document, "Move Text");
    // The selected part is copied out before the next statement erases it from `text`. The page's
    // selection then collapses to the point where the text was.
    const std::string moved = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    SetPageText(document, textPage, text.erase(static_cast<size_t>(start), moved.size()), start, start);
    document->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
    // One grid text per line, a "+" line continuing the one before, each
    // line a font height further down.
    const int step = std::max(1, (std::abs(static_cast<int>(document->fonts.gridText.height)) + 7) / 8);
    GridTextObject* last = nullptr;
    int y = at.y;
    size_t from = 0;
    // The comparison includes the end so that a last line without LF is handled. With "a\nb" (size
    // 3) `from` goes 0, 2, 4 and the loop ends; a text ending in LF gives one more, empty line,
    // which is skipped as blank.
    while (from <= moved.size()) {
        size_t to = moved.find('\n', from);
        if (to == std::string::npos) to = moved.size();
        std::string line = moved.substr(from, to - from);
        from = to + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        // The reverse of PasteTextAtEnd: the "+" is removed and the line joined with LF. A "+"
        // line with no grid text before it becomes a text of its own. Neither blank nor joined
        // lines move `y`.
        if (last && line[0] == '+') {
            SetString(&last->text, (std::string(last->text) + "\n" + line.substr(1)).c_str());
            continue;
        }
        GridTextObject* t = document->NewGridText();
        if (!t || !SetString(&t->text, line.c_str())) {
            ReportMessage(Message(kResultNoMemory));
            break;
        }
        t->page = page;
        t->x = at.x;
        t->y = y;
        t->state = kObjectSelected;
        t->UpdateNodeNameFlag();
        // The step is the font height divided by eight and rounded up, at least 1. A height of 12
        // or -12 gives (12 + 7) / 8 = 2.
        y += step;
        last = t;
    }
    document->OnObjectsChanged();
    return true;
}

// Adds to the existing selection on all pages. Items that were already selected are counted as
// well.
int SelectByNode(CCirDoc* document, int node) {
    if (!document) return 0;
    int count = 0;
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!ed_Live(p) || !o->IsWire() || o->wireNode != node) continue;
        o->state |= kObjectSelected;
        ++count;
    }
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (!ed_Live(p) || !(t->flags & kGridTextNamesNode) || t->node != node) continue;
        t->state |= kObjectSelected;
        ++count;
    }
    return count;
}

// Works in place when source and destination are the same lists and kDuplicate is not set, as with
// kMoveSelected (0x220), where both are the document. Otherwise it copies, and kDelete then turns
// the copy into a move. `turn` has an effect only in place, while `dx` and `dy` apply to copies
// too.
int TransferObjects(CCirDoc* document, int dx, int dy, int turn, unsigned flags, unsigned mask) {
    if (!document) return 0;
    const ed_Lists source = ed_ListsOf(document, (flags & xfer::kFromDocument) != 0, (flags & xfer::kFromClipboard) != 0);
    const ed_Lists target = ed_ListsOf(document, (flags & xfer::kToDocument) != 0, (flags & xfer::kToClipboard) != 0);
    if (!source.objects || !target.objects) return 0;
    const bool sameLists = source.objects == target.objects;
    const int page = EditPage(document);
    // Only a document source is limited to the edit page; the clipboard and the undo entry are
    // always taken across all their pages.
    const bool everyPage = !source.isDocument || (flags & xfer::kAllPages);
    auto onPage = [&](int itemPage) { return everyPage || itemPage == page; };
    int count = 0;

    // In place: delete, or move and turn.
    if (sameLists && !(flags & xfer::kDuplicate)) {
        for (PoolItem* item = source.objects->first; item;) {
            PoolItem* next = item->next;
            auto* o = static_cast<SchematicObject*>(item);
            if (ed_Live(item) && onPage(o->page) && ed_Chosen(o->state, flags, mask)) {
                ++count;
                if (flags & xfer::kDelete) {
                    source.objects->Delete(item);
                } else {
                    ed_MoveObject(o, dx, dy);
                    if (turn != 0 && o->IsComponent()) {
                        // Keeps the orientation in 0 to 7 for negative turns as well, where %
                        // alone would give a negative value: orientation 1 turned by -2 gives -1,
                        // then 7. The attribute texts are laid out afterwards because they need
                        // the new orientation.
                        o->orientation = static_cast<int16_t>(((o->orientation + turn) % 8 + 8) % 8);
                        o->LayoutAttributeTexts();
                        if (o->definition) o->definition->defaultOrientation = o->orientation;
                    }
                }
            }
            item = next;
        }
        for (PoolItem* item = source.gridTexts->first; item;) {
            PoolItem* next = item->next;
            auto* t = static_cast<GridTextObject*>(item);
            if (ed_Live(item) && onPage(t->page) && ed_Chosen(t->state, flags, mask)) {
                ++count;
                if (flags & xfer::kDelete) {
                    source.gridTexts->Delete(item);
                } else {
                    t->x += dx;
                    t->y += dy;
                }
            }
            item = next;
        }
        return count;
    }

    // Emptying comes before the copy loops, so this flag must not be combined with kDuplicate on
    // the same lists: it would delete the source.
    if (flags & xfer::kEmptyFirst) {
        target.objects->DeleteAll();
        target.gridTexts->DeleteAll();
    }
    // Names are adjusted only for copies that are new to the document, whether they come from
    // other lists or are duplicates. A transfer back from the undo entry therefore needs kNoRename
    // if the parts are to keep their names.
    const bool rename = target.isDocument && (!source.isDocument || (flags & xfer::kDuplicate)) && !(flags & xfer::kNoRename);
    const bool keepPage = (flags & (xfer::kKeepPage | xfer::kKeepPage2)) || !target.isDocument;
    // Has to run before the copying, so that the copies of the coupling parts carry the mark.
    if (rename) MarkCouplingsOfInductors(*source.objects, flags & xfer::kAll, mask);
    // The walk over a list that grows with its copies stops at its old end.
    PoolItem* const lastObject = source.objects->last;
    PoolItem* const lastText = source.gridTexts->last;
    bool failed = false;
    for (PoolItem* item = source.objects->first; item && !failed;) {
        PoolItem* next = item == lastObject ? nullptr : item->next;
        auto* o = static_cast<SchematicObject*>(item);
        if (ed_Live(item) && onPage(o->page) && ed_Chosen(o->state, flags, mask)) {
            SchematicObject* copy = ed_NewObject(document, target);
            // A copy that could not be filled is taken out of the destination again. `failed` also
            // keeps the grid text loop from starting, while items copied so far remain.
            if (!copy || CopyComponentRecord(copy, o) != 0) {
                if (copy) target.objects->Delete(copy);
                ed_ReportNoMemory(document);
                failed = true;
                break;
            }
            ++count;
            // Done after the copy was taken, so the originals leave the selection without
            // affecting the copies.
            if (sameLists) o->state &= static_cast<uint8_t>(~kObjectSelected);
            ed_MoveObject(copy, dx, dy);
            if (!keepPage) copy->page = page;
            if (rename && copy->IsComponent()) {
                // The source's mark has served its purpose once the copy exists. The inductor's
                // old name must be noted before AssignNextPartName replaces it, or the couplings
                // could not be matched later.
                DropCouplingMark(o);
                RememberInductorName(document, copy);
                // Ties may share a name, so their copies are never renamed. A part whose name is
                // free keeps it, and the numbering is only brought up to date.
                if (ed_TypeOf(copy) != kTypeTie && IsPartNameTaken(document, copy)) {
                    document->AssignNextPartName(copy);
                } else {
                    RecountFromPart(document, copy);
                }
            }
            if (flags & xfer::kDelete) source.objects->Delete(item);
        }
        item = next;
    }
    for (PoolItem* item = source.gridTexts->first; item && !failed;) {
        PoolItem* next = item == lastText ? nullptr : item->next;
        auto* t = static_cast<GridTextObject*>(item);
        if (ed_Live(item) && onPage(t->page) && ed_Chosen(t->state, flags, mask)) {
            GridTextObject* copy = ed_NewText(document, target);
            if (!copy || CopyTextRecord(copy, t) != 0) {
                if (copy) target.gridTexts->Delete(copy);
                ed_ReportNoMemory(document);
                failed = true;
                break;
            }
            ++count;
            if (sameLists) t->state &= static_cast<uint8_t>(~kObjectSelected);
            copy->x += dx;
            copy->y += dy;
            if (!keepPage) copy->page = page;
            // Only flags and texts that name a node are made unique, and only when a twin exists;
            // other texts may repeat freely.
            if (rename && (copy->flags & (kGridTextIsFlag | kGridTextNamesNode)) && HasTwinGridText(document, copy))
                document->MakeUniqueGridText(copy);
            if (flags & xfer::kDelete) source.gridTexts->Delete(item);
        }
        item = next;
    }
    // Waits until all copies exist, because a coupling part can stand before or after its
    // inductors in the list.
    if (rename) UpdateCouplingInductorNames(document, *target.objects);
    return count;
}

// ---- coupled inductors -----------------------------------------------------------------------

bool MarkCouplingsOfInductors(ObjectPool& list, unsigned flags, unsigned mask) {
    // Two passes: first the names of the chosen inductors, then the couplings checked against
    // them. With L1 and L2 chosen, a coupling of "L1 L2" is marked but one of "L1 L3" is not,
    // since L3 stays behind and the coupling keeps its names.
    std::vector<std::string> inductors;
    for (PoolItem* item = list.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (ed_Live(item) && ed_TypeOf(o) == kTypeInductor && ed_Chosen(o->state, flags, mask))
            if (const char* name = GetAttributeText(o, kAttrPart)) inductors.emplace_back(name);
    }
    bool marked = false;
    for (PoolItem* item = list.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (!ed_Live(item) || ed_TypeOf(o) != kTypeK || !ed_Chosen(o->state, flags, mask)) continue;
        const std::vector<std::string> named = ed_Words(GetAttributeText(o, kInductorsAttribute));
        // An empty list would otherwise pass the test that all its words were found.
        if (named.empty()) continue;
        bool all = true;
        for (const std::string& word : named) {
            bool found = false;
            for (const std::string& inductor : inductors) found = found || CompareNoCase(word.c_str(), inductor.c_str()) == 0;
            all = all && found;
        }
        if (!all) continue;
        SetAttribute(nullptr, o, kUpdateCouplingMark, "TRUE");
        marked = true;
    }
    return marked;
}

void RememberInductorName(CDoc* document, SchematicObject* part) {
    if (ed_TypeOf(part) != kTypeInductor) return;
    const char* name = GetAttributeText(part, kAttrPart);
    // Copied into a string of its own because SetAttribute changes the attribute list that `name`
    // points into.
    const std::string kept = name ? name : "";
    SetAttribute(document, part, kOriginalInductorName, kept.c_str());
}

void DropCouplingMark(SchematicObject* part) {
    if (part) ed_DeleteNamedAttribute(part, kUpdateCouplingMark);
}

void UpdateCouplingInductorNames(CDoc* document, ObjectPool& list) {
    std::vector<SchematicObject*> couplings;
    for (PoolItem* item = list.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (ed_Live(item) && ed_TypeOf(o) == kTypeK && FindAttribute(o, kUpdateCouplingMark)) couplings.push_back(o);
    }
    for (PoolItem* item = list.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (!ed_Live(item) || ed_TypeOf(o) != kTypeInductor) continue;
        const PartAttribute* note = FindAttribute(o, kOriginalInductorName);
        // Only inductors copied by the current transfer carry a note; the others in the list are
        // passed over.
        if (!note) continue;
        std::string oldName = note->Value();
        for (char& c : oldName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const char* current = GetAttributeText(o, kAttrPart);
        const std::string newName = current ? current : "";
        for (SchematicObject* k : couplings) {
            if (oldName.empty()) break;
            std::string text = GetAttributeText(k, kInductorsAttribute) ? GetAttributeText(k, kInductorsAttribute) : "";
            // The search runs in an upper-case copy and the replacement in the original.
            // Upper-casing goes character by character, so positions agree and the rest of the
            // text keeps its case.
            std::string upper = text;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            auto isBreak = [](char c) { return c == ' ' || c == ','; };
            for (size_t at = upper.find(oldName); at != std::string::npos; at = upper.find(oldName, at + 1)) {
                const size_t end = at + oldName.size();
                // Accepts whole words only. Looking for "L1" in "L10,L1", the hit at 0 fails
                // because "0" follows; the hit at 4 has a comma before it and the end after it, so
                // a new name L3 gives "L10,L3". Only the first whole-word match is replaced.
                if ((at == 0 || isBreak(upper[at - 1])) && (end == upper.size() || isBreak(upper[end]))) {
                    text.replace(at, oldName.size(), newName);
                    SetAttribute(document, k, kInductorsAttribute, text.c_str());
                    break;
                }
            }
        }
        ed_DeleteNamedAttribute(o, kOriginalInductorName);
    }
    for (SchematicObject* k : couplings) DropCouplingMark(k);
}

bool IsPartNameTaken(const CCirDoc* document, const SchematicObject* part) {
    const char* name = GetAttributeText(part, kAttrPart);
    // A part without a name never counts as a duplicate.
    if (!document || !name || !name[0]) return false;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* o = static_cast<const SchematicObject*>(item);
        // The part is compared by address, so it may already be in the document's list, as fresh
        // copies are. Parts on every page are considered.
        if (o == part || !ed_Live(item) || !o->IsComponent()) continue;
        const char* other = GetAttributeText(o, kAttrPart);
        if (other && CompareNoCase(other, name) == 0) return true;
    }
    return false;
}
