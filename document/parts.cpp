/*
 * Works on the texts, selection and order of a circuit's objects: it renames parts and .DEFINE
 * symbols where other texts mention them, makes grid texts unique, counts and sets selections, and
 * positions attribute texts around a part. Renaming rests on ReplaceWholeWord, which swaps whole
 * heap texts. RenameComponentsInOrder first stores each old name in a temporary attribute, and
 * RenameInText then reads old and new names from the parts. pt_EditTextPageStatements and
 * pt_EditAttributeValue hand copies to such edits and store back what changed. Name rules and text
 * measuring go through two ports with simple fallbacks.
 */
#include "document/parts.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/pages.h"

namespace {

// ---- ports ----------------------------------------------------------------------------------

class pt_PlainNameRules final : public NameRulesPort {
public:
    // The rule in force until another is installed: null and empty texts are no names, and every
    // character must be of the name class.
    bool IsValidName(const char* text) override { return text && text[0] && HasOnlyCharClass(text, CC_NAME); }
};

// Gives sizes without a window layer, so layout code can run in a plain tool; they follow from
// font height and text length, not from real glyphs.
class pt_EstimatedMetrics final : public TextMetricsPort {
public:
    void MeasureText(const FontSpec& font, const char* text, int* width, int* height) override {
        EstimateTextSize(font, text, width, height);
    }
};

PortSlot<NameRulesPort, pt_PlainNameRules> pt_nameRules{"NameRulesPort", PortFill::kAtStartup};
PortSlot<TextMetricsPort, pt_EstimatedMetrics> pt_textMetrics{"TextMetricsPort", PortFill::kAtStartup};

}  // namespace

// No window layer (a tool or test run): a plain estimate from the height.
void EstimateTextSize(const FontSpec& font, const char* text, int* width, int* height) {
    // A height of 0 means the default font height, and 12 if that is 0 too. The sign is dropped,
    // since font heights may be negative. Each character counts as half the height, rounded up:
    // height -13 and the text "R12" give 13 high and 3 * 7 = 21 wide.
    int h = font.height ? font.height : DefaultFontHeight();
    h = std::abs(h ? h : 12);
    *height = h;
    *width = static_cast<int>(std::strlen(text)) * ((h + 1) / 2);
}

NameRulesPort& NameRules() { return pt_nameRules.Get(); }
NameRulesPort* InstallNameRules(NameRulesPort* port) { return pt_nameRules.Install(port); }
TextMetricsPort& TextMetrics() { return pt_textMetrics.Get(); }
TextMetricsPort* InstallTextMetrics(TextMetricsPort* port) { return pt_textMetrics.Install(port); }

namespace {

// ---- small text helpers ------------------------------------------------------------------

bool pt_IsValidName(const char* text) { return NameRules().IsValidName(text); }

// Null matches nothing, not even another null, so grid texts without a text never count as equal.
bool pt_SameText(const char* a, const char* b) { return a && b && CompareNoCase(a, b) == 0; }

// The length of a dot keyword at the start of the text (after leading blanks,
// which *start skips), or 0: the keyword must be followed by a separator.
size_t pt_MatchKeyword(const char* text, const char* keyword) {
    size_t n = std::strlen(keyword);
    // After a match the text is known to hold at least n characters, so reading text[n] stays
    // within it. The class test on that character keeps ".ICE" from passing as ".IC".
    if (CompareNoCaseN(text, keyword, n) != 0) return 0;
    char c = text[n];
    return HasCharClass(c, CC_SPACE | CC_DELIM_SPACE) ? n : 0;
}

const char* pt_SkipBlanks(const char* text) {
    while (*text && HasCharClass(*text, CC_SPACE)) ++text;
    return text;
}

// The statements whose texts may name parts: .DEFINE, .IC, .NODESET, .PARAM
// and its synonym .FUNC.
bool pt_IsPartNameStatement(const char* text) {
    // Leading blanks are skipped once here, because pt_MatchKeyword compares from the very first
    // character.
    text = pt_SkipBlanks(text);
    static const char* const kKeywords[] = {".DEFINE", ".IC", ".NODESET", ".PARAM", ".FUNC"};
    for (const char* k : kKeywords)
        if (pt_MatchKeyword(text, k)) return true;
    return false;
}

bool pt_IsDotStatement(const char* text) { return *pt_SkipBlanks(text) == '.'; }

// The offset of the part list of a ".TIE type pin parts..." statement, or -1
// when the text is no such statement.
long pt_TiePartListOffset(const char* text) {
    const char* p = pt_SkipBlanks(text);
    size_t n = pt_MatchKeyword(p, ".TIE");
    if (!n) return -1;
    p += n;
    // Passes over the type and the pin. In ".TIE A B U1 U2" the result is 9, the offset of "U1".
    for (int word = 0; word < 2; ++word) {
        p = pt_SkipBlanks(p);
        while (*p && !HasCharClass(*p, CC_SPACE)) ++p;
    }
    // Measured from the start of the given text, leading blanks included, so callers can cut
    // there. A statement that ends early gives the offset of its terminator, an empty list, and
    // not -1.
    return static_cast<long>(pt_SkipBlanks(p) - text);
}

bool pt_IsWordSeparator(char c) {
    // The check for 0 is needed because strchr also finds the terminator of its list; callers test
    // for the end of the text themselves. The underscore is no separator, so "R1" is not found
    // inside "R1_A".
    return c == '\r' || c == '\n' || c == '\t' || (c != 0 && std::strchr(" ,;=()[]<>{}^~*/+-='!|&.", c) != nullptr);
}

// A heap text of n characters c.
char* pt_Fill(size_t n, char c) {
    // The caller owns the block. ReplaceWholeWord uses 'x' for characters still open to renaming
    // and blanks for those already replaced.
    char* s = static_cast<char*>(MemAlloc(n + 1));
    if (!s) return nullptr;
    std::memset(s, c, n);
    s[n] = 0;
    return s;
}

// head + middle + tail as a new heap text; null when out of memory.
char* pt_Splice(const char* text, size_t at, size_t cut, const char* middle, size_t middleLength) {
    // at + cut must not exceed the length, or the unsigned tail would wrap round. Splicing "R12"
    // over 2 characters at offset 2 of "V(R1)" leaves a tail of 1 and gives "V(R12)". The source
    // text is not changed.
    size_t length = std::strlen(text);
    size_t tail = length - at - cut;
    char* s = static_cast<char*>(MemAlloc(at + middleLength + tail + 1));
    if (!s) return nullptr;
    std::memcpy(s, text, at);
    std::memcpy(s + at, middle, middleLength);
    std::memcpy(s + at + middleLength, text + at + cut, tail);
    s[at + middleLength + tail] = 0;
    return s;
}

// Replaces a heap text with a new block (the shared empty string and null are
// never freed by FreeString).
void pt_Take(char** field, char* block) {
    // The field becomes the owner of the block, so the caller must not free it afterwards.
    FreeString(field);
    *field = block;
}

// ---- texts of the text pages -----------------------------------------------------------------

char* pt_CopyPageText(CCTDoc* document, int page) {
    // Returns a copy the caller frees with FreeString, or null when the page is not a text page or
    // has no text source. A stored text takes precedence over the editor's.
    PageRecord* p = document->Page(page);
    if (!p || p->kind != kPageText) return nullptr;
    if (p->storedText) return DuplicateString(p->storedText);
    if (p->editor) return TextEditor().DuplicateText(p->editor);
    return nullptr;
}

void pt_StorePageText(CCTDoc* document, int page, const char* text) {
    PageRecord* p = document->Page(page);
    if (!p) return;
    // Mirrors the choice in pt_CopyPageText: the editor is written only when there is no stored
    // text, so a later read sees what was written here.
    if (p->editor && !p->storedText) {
        TextEditor().SetText(p->editor, text);
        return;
    }
    // The copy is made before the old text is released, so running out of memory leaves the page
    // as it was.
    char* copy = DuplicateString(text);
    if (copy) pt_Take(&p->storedText, copy);
}

// A text built piece by piece (MemAlloc'd, doubling), so that rebuilding a
// long page stays linear.
struct pt_Builder {
    // Owned by the builder until Free is called, as there is no destructor. length leaves out the
    // terminator while capacity includes it, and data stays null until the first Append.
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    bool Append(const char* text, size_t n) {
        if (length + n + 1 > capacity) {
            // Growing by doubling plus 64 gives capacities of 64, 192, 448 and so on for short
            // pieces; a piece too long for that gets exactly the room it needs.
            size_t wanted = std::max(length + n + 1, capacity * 2 + 64);
            auto* grown = static_cast<char*>(ReallocRetry(data, wanted));
            // data is overwritten only on success, so after a failure Free still has the old block
            // to release.
            if (!grown) return false;
            data = grown;
            capacity = wanted;
        }
        std::memcpy(data + length, text, n);
        length += n;
        data[length] = 0;
        return true;
    }
    void Free() {
        MemFree(data);
        data = nullptr;
        length = capacity = 0;
    }
};

// Calls edit(line) for every line of a statement the test picks on every text
// page ("+" lines continue a statement, "*" comment lines stand between its
// lines) and stores a page back when a line changed. Out of memory leaves the
// page as it was.
template <class Test, class Edit>
void pt_EditTextPageStatements(CCTDoc* document, Test test, Edit edit) {
    // The edit receives the address of a heap copy of the line, without its line end, and may swap
    // the block for a longer one. It returns whether it changed the text.
    for (int page = 0; page < document->PageCount(); ++page) {
        char* text = pt_CopyPageText(document, page);
        if (!text) continue;
        pt_Builder rebuilt;
        bool changed = false, ok = true, picked = false;
        for (const char* line = text; ok && *line;) {
            const char* end = line;
            while (*end && *end != '\r' && *end != '\n') ++end;
            // CR, LF and CR LF each count as one line end. The original characters are copied
            // through, so a page keeps its own style of line ends.
            const char* next = end;
            if (*next == '\r') ++next;
            if (*next == '\n') ++next;
            char* copy = DuplicatePrefix(line, static_cast<int>(end - line));
            if (!copy) {
                ok = false;
                break;
            }
            const char* first = pt_SkipBlanks(copy);
            // picked carries over from line to line: a "+" line, a comment or an empty line leaves
            // it as it is, and any other line starts a new statement and is tested afresh.
            if (*first != '+' && *first != '*' && *first) picked = test(copy);  // "+" continues the statement
            if (picked && *first != '*' && edit(&copy)) changed = true;
            ok = rebuilt.Append(copy, std::strlen(copy)) && rebuilt.Append(end, static_cast<size_t>(next - end));
            FreeString(&copy);
            line = next;
        }
        // The page is replaced in one go after all its lines were handled. A failure halfway drops
        // the rebuilt text, so no page is stored half edited.
        if (ok && changed) pt_StorePageText(document, page, rebuilt.data ? rebuilt.data : "");
        rebuilt.Free();
        FreeString(&text);
    }
}

// ---- attribute values --------------------------------------------------------------------

// Runs edit over a copy of the attribute's value and stores the result when it
// changed; out of memory keeps the old value.
template <class Edit>
void pt_EditAttributeValue(PartAttribute* attribute, Edit edit) {
    // The edit gets its own copy because it may free and replace the block, which must not happen
    // to the attribute's value behind SetValue's back.
    if (!attribute || !attribute->HasValue()) return;
    char* text = DuplicateString(attribute->Value());
    if (!text) return;
    if (edit(&text)) attribute->SetValue(text);
    FreeString(&text);
}

}  // namespace

char* CopyTextPageText(CCTDoc* document, int page) { return document ? pt_CopyPageText(document, page) : nullptr; }

void StoreTextPageText(CCTDoc* document, int page, const char* text) {
    // Null is stored as an empty text, so this can clear a page.
    if (document) pt_StorePageText(document, page, text ? text : "");
}

// ---- grid texts -------------------------------------------------------------------------------

void GridTextObject::UpdateNodeNameFlag() {
    // Depends on the text, the flag bit and the installed name rules, so it has to run again after
    // the text changes, as MakeUniqueGridText does. A grid text marked as a flag is not counted as
    // naming a node, even if its text would be a valid name.
    bool namesNode = text && text[0] && !(flags & kGridTextIsFlag) && pt_IsValidName(text);
    if (namesNode)
        flags |= kGridTextNamesNode;
    else
        flags &= static_cast<uint8_t>(~kGridTextNamesNode);
}

// The text itself is left out by address, so only a second object with the same text, upper and
// lower case being equal, makes this true.
bool HasTwinGridText(const CCTDoc* document, const GridTextObject* text) {
    if (!document || !text || !text->text) return false;
    for (const PoolItem* item = document->gridTexts.first; item; item = item->next) {
        const auto* other = static_cast<const GridTextObject*>(item);
        if (other != text && pt_SameText(other->text, text->text)) return true;
    }
    return false;
}

// Counts only grid texts whose node is not -1, so a mere remark with the same wording does not
// take the name. pt_TextTakenByOther below is stricter and looks at every other grid text.
bool IsNodeNameTaken(const CCTDoc* document, const char* text) {
    if (!document || !text) return false;
    for (const PoolItem* item = document->gridTexts.first; item; item = item->next) {
        const auto* g = static_cast<const GridTextObject*>(item);
        if (g->node != -1 && pt_SameText(g->text, text)) return true;
    }
    return false;
}

// With several equal texts the first in list order is returned.
GridTextObject* FindGridText(const CCTDoc* document, const char* text) {
    if (!document || !text) return nullptr;
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        auto* g = static_cast<GridTextObject*>(item);
        if (pt_SameText(g->text, text)) return g;
    }
    return nullptr;
}

namespace {

// True when a grid text other than `self` has the text.
bool pt_TextTakenByOther(const CCTDoc* document, const GridTextObject* self, const char* text) {
    for (const PoolItem* item = document->gridTexts.first; item; item = item->next) {
        const auto* g = static_cast<const GridTextObject*>(item);
        if (g != self && pt_SameText(g->text, text)) return true;
    }
    return false;
}

UniqueTextEntry* pt_FindUniquePrefix(CCirDoc* document, const char* prefix) {
    // The pointer leads into the session's table, so it is good only until EndUniqueTextSession
    // frees that table.
    for (int i = 0; i < document->uniqueTextCount; ++i)
        if (pt_SameText(document->uniqueTexts[i].prefix, prefix)) return &document->uniqueTexts[i];
    return nullptr;
}

// Numbers stay well inside int so that counting on never overflows.
constexpr long long kPtNumberLimit = 1000000000LL;

}  // namespace

// Opens a table that remembers the last number given out for each prefix while many texts are
// copied. If memory runs out no table is left, and MakeUniqueGridText still works without one.
int BeginUniqueTextSession(CCirDoc* document) {
    if (!document) return kOk;
    EndUniqueTextSession(document);
    // Sized once, from the number of grid texts at the start; at least 1, so the allocation is not
    // empty even in a circuit without any.
    int capacity = std::max(document->gridTexts.count, 1);
    auto* table = static_cast<UniqueTextEntry*>(MemAllocZero(sizeof(UniqueTextEntry) * static_cast<size_t>(capacity)));
    if (!table) return kResultNoMemory;
    document->uniqueTexts = table;
    document->uniqueTextCapacity = capacity;
    document->uniqueTextCount = 0;
    return kOk;
}

// The table owns its prefixes, so each is freed before the table. Clearing the fields afterwards
// lets a second call find nothing left to free.
void EndUniqueTextSession(CCirDoc* document) {
    if (!document) return;
    for (int i = 0; i < document->uniqueTextCount; ++i) FreeString(&document->uniqueTexts[i].prefix);
    MemFree(document->uniqueTexts);
    document->uniqueTexts = nullptr;
    document->uniqueTextCount = 0;
    document->uniqueTextCapacity = 0;
}

void CCirDoc::MakeUniqueGridText(GridTextObject* text) {
    if (!text || !text->text) return;
    // Flags are renumbered in any case; other grid texts only when the user has switched on the
    // increment preference.
    if (!(text->flags & kGridTextIsFlag) && !Prefs().textIncrement) return;
    // "A1" splits into the prefix "A" and the number 1. If A2 is taken, the loop below ends at A3.
    // A text without digits counts as number 0, so "Out" is first tried as "Out1".
    size_t prefixLength = LengthWithoutTrailingDigits(text->text);
    char* prefix = DuplicatePrefix(text->text, static_cast<int>(prefixLength));
    if (!prefix) return;
    long long number = 0;
    // Stops taking digits once the limit is reached, so number can go past the limit by one digit
    // at most and stays far within long long.
    for (const char* d = text->text + prefixLength; *d && number < kPtNumberLimit; ++d)
        number = number * 10 + (*d - '0');
    UniqueTextEntry* entry = uniqueTexts ? pt_FindUniquePrefix(this, prefix) : nullptr;
    // Inside a session counting goes on from the last number used for this prefix, not from the
    // number in the text, which spares trying all the earlier names again.
    if (entry) number = entry->number;
    // Even inside a copy session every candidate is checked against all grid
    // texts: a name that already exists would join two nets.
    char* candidate = nullptr;
    bool ok = true;
    do {
        // At the limit counting starts again at 1. The step comes before the test, so at least one
        // is added even when the present text is already unique.
        if (number >= kPtNumberLimit) number = 0;
        ++number;
        ok = FormatString(&candidate, "%s%lld", prefix, number) != nullptr;
    } while (ok && pt_TextTakenByOther(this, text, candidate));
    if (ok) {
        pt_Take(&text->text, candidate);
        // The grid text owns the block now; clearing the pointer keeps the FreeString at the end
        // from releasing it. The same is done with prefix when the table takes it over.
        candidate = nullptr;
        if (entry) {
            entry->number = static_cast<int32_t>(number);
        } else if (uniqueTexts && uniqueTextCount < uniqueTextCapacity) {
            uniqueTexts[uniqueTextCount].prefix = prefix;
            uniqueTexts[uniqueTextCount].number = static_cast<int32_t>(number);
            ++uniqueTextCount;
            prefix = nullptr;
        }
        text->UpdateNodeNameFlag();
    }
    FreeString(&candidate);
    FreeString(&prefix);
}

// ---- selection --------------------------------------------------------------------------------

int CCirDoc::CountSelected(int kindMask, PoolItem** last) {
    // Adds up the kinds in the mask. *last receives the last selected item in list order, and a
    // selected grid text replaces an object found before it.
    int count = 0;
    PoolItem* found = nullptr;
    if (kindMask & kSelectObjects)
        for (PoolItem* item = objects.first; item; item = item->next)
            if (static_cast<SchematicObject*>(item)->IsSelected()) {
                ++count;
                found = item;
            }
    if (kindMask & kSelectGridTexts)
        for (PoolItem* item = gridTexts.first; item; item = item->next)
            if (static_cast<GridTextObject*>(item)->IsSelected()) {
                ++count;
                found = item;
            }
    // Node labels are numbered from 1, and the selection word must lie within that range to count.
    // A label raises the count but is not reported through *last, which can therefore be null with
    // a count of 1.
    if ((kindMask & kSelectNodeLabel) && selectionWords[kSelectedNodeLabelWord] >= 1 &&
        selectionWords[kSelectedNodeLabelWord] <= nodeLabelCount)
        ++count;
    if (last) *last = found;
    return count;
}

// Returns 1 when an object, grid text or label flag changed, so the caller can tell whether a
// redraw is due.
int CCirDoc::SelectObjects(int kindMask, int on) {
    bool changed = false;
    selectionWords[kSelectedNodeLabelWord] = -1;
    // Labels lose their selection whatever kindMask says, and a call with on set does not select
    // any.
    if (!on && nodeLabels)
        for (int i = 1; i <= nodeLabelCount; ++i)
            if (nodeLabels[i].selection & kNodeLabelSelected) {
                nodeLabels[i].selection &= static_cast<uint8_t>(~kNodeLabelSelected);
                changed = true;
            }
    // Selecting reaches only the page in view; deselecting reaches them all.
    int page = GetActiveSchematicPage();
    uint8_t want = on ? kObjectSelected : 0;
    if (kindMask & kSelectObjects)
        for (PoolItem* item = objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (on && o->page != page) continue;
            if ((o->state & kObjectSelected) != want) {
                // The whole state is assigned, not just the selection bit, so other state bits go
                // when the selection changes.
                o->state = want;
                changed = true;
            }
        }
    if (kindMask & kSelectGridTexts)
        for (PoolItem* item = gridTexts.first; item; item = item->next) {
            auto* g = static_cast<GridTextObject*>(item);
            if (on && g->page != page) continue;
            if ((g->state & kObjectSelected) != want) {
                g->state = want;
                changed = true;
            }
        }
    return changed ? 1 : 0;
}

int CountSelectedOfKind(CDoc* document, int kind, PoolItem** last) {
    // Cleared before any early return, so the caller sees null when the document is no circuit or
    // the kind is not accepted.
    if (last) *last = nullptr;
    auto* circuit = dynamic_cast<CCirDoc*>(document);
    // Takes exactly one of the two kinds; a combined mask gives 0.
    if (!circuit || (kind != kSelectObjects && kind != kSelectGridTexts)) return 0;
    return circuit->CountSelected(kind, last);
}

SchPoint GetSelectionOriginOnPage(const CCTDoc* document, int page) {
    SchPoint origin{kNoSelectionOrigin, kNoSelectionOrigin};
    if (!document) return origin;
    bool any = false;
    auto take = [&](int32_t x, int32_t y) {
        // x and y are minimised separately, so the origin need not be the position of any item:
        // parts at (10, 50) and (40, 20) give (10, 20). The first item sets both values, which
        // keeps kNoSelectionOrigin out of the comparison.
        origin.x = any ? std::min(origin.x, x) : x;
        origin.y = any ? std::min(origin.y, y) : y;
        any = true;
    };
    for (const PoolItem* item = document->objects.first; item; item = item->next) {
        const auto* o = static_cast<const SchematicObject*>(item);
        if (o->page == page && o->IsSelected()) take(o->x1, o->y1);
    }
    for (const PoolItem* item = document->gridTexts.first; item; item = item->next) {
        const auto* g = static_cast<const GridTextObject*>(item);
        if (g->page == page && g->IsSelected()) take(g->x, g->y);
    }
    return origin;
}

void CCTView::GetSelectionOrigin(platform::Point* out) {
    if (!out) return;
    CCTDoc* document = GetCTDoc();
    SchPoint origin{kNoSelectionOrigin, kNoSelectionOrigin};
    // Uses the page shown in the active pane. Without a document both coordinates stay
    // kNoSelectionOrigin, the same answer as for an empty selection.
    if (document) origin = GetSelectionOriginOnPage(document, document->GetPanePageIndex(GetActivePane()));
    out->x = origin.x;
    out->y = origin.y;
}

// ---- object order -----------------------------------------------------------------------------

void SortObjects(CCTDoc* document, bool columnFirst) {
    // Lists of fewer than two objects are already in order.
    if (!document || document->objects.count < 2) return;
    size_t count = static_cast<size_t>(document->objects.count);
    auto** order = static_cast<SchematicObject**>(MemAlloc(sizeof(SchematicObject*) * count));
    if (!order) return;  // the list simply keeps its order
    size_t n = 0;
    for (PoolItem* item = document->objects.first; item && n < count; item = item->next)
        order[n++] = static_cast<SchematicObject*>(item);
    // Keys compare as signed positions, so parts at negative coordinates sort
    // like any others; stable_sort keeps the list order of equal keys.
    std::stable_sort(order, order + n, [columnFirst](const SchematicObject* a, const SchematicObject* b) {
        bool ga = a->objectKind == kObjectGraphic, gb = b->objectKind == kObjectGraphic;
        // Graphics come before all other objects. Two graphics compare as equal in both
        // directions, so they keep their order among themselves.
        if (ga || gb) return ga && !gb;
        // For parts at (10, 50) and (40, 20), columnFirst puts (10, 50) first because of its
        // smaller x; otherwise (40, 20) leads with the smaller y.
        if (columnFirst) return a->x1 != b->x1 ? a->x1 < b->x1 : a->y1 < b->y1;
        return a->y1 != b->y1 ? a->y1 < b->y1 : a->x1 < b->x1;
    });
    // The objects are relinked and not copied, so pointers to them remain good. All are taken out
    // before the first is appended again in sorted order.
    for (size_t i = 0; i < n; ++i) document->objects.Unlink(order[i]);
    for (size_t i = 0; i < n; ++i) document->objects.Append(order[i]);
    MemFree(order);
}

// ---- renaming ---------------------------------------------------------------------------------

int ReplaceWholeWord(char** text, char** mask, const char* oldWord, const char* newWord) {
    // Replaces oldWord where it stands alone, without regard to case, and returns how often. In
    // "R1+R12*R1", changing R1 to R5 gives "R5+R12*R5" and 2. An empty oldWord is refused, and a
    // null newWord deletes the word. *text must be a heap block, as it is swapped for a new one at
    // each hit.
    if (!text || !*text || !oldWord || !*oldWord) return 0;
    if (!newWord) newWord = "";
    if (mask && !*mask) mask = nullptr;
    const size_t oldLength = std::strlen(oldWord), newLength = std::strlen(newWord);
    size_t length = std::strlen(*text);
    if (mask && std::strlen(*mask) != length) {
        // A mask always runs exactly along the text.
        char* fitted = pt_Fill(length, 'x');
        if (!fitted) return 0;
        // A longer mask is cut and a shorter one is filled up with 'x', so the characters it did
        // not cover are open to renaming.
        std::memcpy(fitted, *mask, std::min(length, std::strlen(*mask)));
        pt_Take(mask, fitted);
    }
    int replaced = 0;
    for (size_t i = 0; i + oldLength <= length;) {
        const char* t = *text;
        // Both neighbours must be separators or the ends of the text. A blank in the mask marks a
        // character written by an earlier replacement and blocks the hit.
        bool hit = (i == 0 || pt_IsWordSeparator(t[i - 1])) && CompareNoCaseN(t + i, oldWord, oldLength) == 0 &&
                   (t[i + oldLength] == 0 || pt_IsWordSeparator(t[i + oldLength])) && !(mask && (*mask)[i] == ' ');
        if (!hit) {
            ++i;
            continue;
        }
        char* rebuilt = pt_Splice(t, i, oldLength, newWord, newLength);
        char* newMask = nullptr;
        if (rebuilt && mask) {
            // The new word is entered in the mask as blanks, which protects it from later calls
            // that use the same mask.
            char* blanks = pt_Fill(newLength, ' ');
            if (blanks) newMask = pt_Splice(*mask, i, oldLength, blanks, newLength);
            FreeString(&blanks);
        }
        // Text and mask are exchanged together or not at all, because they must stay equally long.
        if (!rebuilt || (mask && !newMask)) {
            FreeString(&rebuilt);
            FreeString(&newMask);
            break;  // out of memory: keep what was done so far
        }
        pt_Take(text, rebuilt);
        if (mask) pt_Take(mask, newMask);
        ++replaced;
        length = length - oldLength + newLength;
        // Goes on behind the inserted word, so a newWord that contains oldWord is not searched
        // again.
        i += newLength;
    }
    return replaced;
}

bool RenameInText(CCirDoc* document, char** text, const char* oldWord, const char* newWord) {
    if (!text || !*text) return false;
    // With oldWord this is a single replacement. Without it, each numbered part supplies a pair:
    // its old name from the temporary attribute and its new one from PART.
    if (oldWord) return ReplaceWholeWord(text, nullptr, oldWord, newWord) > 0;
    if (!document) return false;
    // One mask for all pairs makes the renames act as if at once. With R1 to R2 and R2 to R1,
    // "R1+R2" first becomes "R2+R2" with the mask "  xxx"; the second pair then finds only the
    // last word and gives "R2+R1".
    char* mask = pt_Fill(std::strlen(*text), 'x');
    if (!mask) return false;
    bool changed = false;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (!IsNumberedComponent(o)) continue;
        const char* temporary = GetAttributeText(o, kAttrTempPart);
        // Skips parts without a temporary name and old names that do not begin with a letter, such
        // as plain numbers, which would also match values in the text.
        if (!HasCharClass(temporary[0], CC_ALPHA)) continue;
        if (ReplaceWholeWord(text, &mask, temporary, GetAttributeText(o, kAttrPart)) > 0) changed = true;
    }
    FreeString(&mask);
    return changed;
}

namespace {

void pt_UpdateViews(CCirDoc* document) { SchematicView().UpdateViews(document); }

// Renames the part names in the list of a ".TIE" statement, which joins pins
// by PART name; the rest of any other text as RenameInText.
bool pt_RenameInStatement(CCirDoc* document, char** text) {
    long listAt = pt_TiePartListOffset(*text);
    // Only the part list of a .TIE statement is edited; a type or pin word that happens to equal a
    // part name must stay.
    if (listAt < 0) return RenameInText(document, text, nullptr, nullptr);
    // The list is worked on as a heap block of its own, because RenameInText may free and replace
    // what it is given.
    char* list = DuplicateString(*text + listAt);
    if (!list) return false;
    bool changed = RenameInText(document, &list, nullptr, nullptr);
    if (changed) {
        char* rebuilt =
            pt_Splice(*text, static_cast<size_t>(listAt), std::strlen(*text + listAt), list, std::strlen(list));
        // If the statement cannot be put together again, the old text stays and the call reports
        // no change.
        if (rebuilt)
            pt_Take(text, rebuilt);
        else
            changed = false;
    }
    FreeString(&list);
    return changed;
}

bool pt_IsRenamedStatement(const char* text) { return pt_IsPartNameStatement(text) || pt_TiePartListOffset(text) >= 0; }

}  // namespace

int& RenameComponentsOrder() {
    // Kept for as long as the program runs and handed out by reference, so callers can both read
    // and set it.
    static int order = 0;
    return order;
}

// The steps depend on their order: old names are saved while new ones are given out, then the
// texts are rewritten from these pairs, and only then are the temporary attributes removed.
// Rewriting a text before all parts are renamed would work from an incomplete set of pairs.
void RenameComponentsInOrder(CCirDoc* document, bool columnFirst) {
    if (!document) return;
    document->PushUndoWithSelection("Rename Components");
    // Cleared so that numbering starts again at 1 for each counter.
    std::fill(std::begin(document->partCounters), std::end(document->partCounters), 0);
    SortObjects(document, columnFirst);

    // The list is sorted by position across all pages, so the outer loop is what numbers page 0
    // completely before page 1.
    for (int page = 0; page < document->PageCount(); ++page)
        for (PoolItem* item = document->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (o->page != page || !IsNumberedComponent(o)) continue;
            // The old name must be saved before PART is overwritten below; it is the only link
            // between the texts and the renamed part.
            PartAttribute* temporary = SetAttribute(document, o, kAttrTempPart, GetAttributeText(o, kAttrPart));
            if (!temporary) continue;  // out of memory: this part keeps its name
            temporary->flags |= kAttrTemporary;
            char name[64];
            document->NextPartName(name, sizeof name, o->definition->type);
            SetAttribute(document, o, kAttrPart, name);
        }

    // Null words select the mode of RenameInText that takes its pairs from the parts.
    auto rename = [document](char** text) { return RenameInText(document, text, nullptr, nullptr); };
    static const int kPtRenamedAttributes[] = {kAttrValue, kAttrFreq, 24 /* LAPLACE */, 21 /* INDUCTORS */};
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (!IsNumberedComponent(o)) continue;
        for (int id : kPtRenamedAttributes) pt_EditAttributeValue(FindAttribute(o, id), rename);
    }
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        auto* g = static_cast<GridTextObject*>(item);
        // Other grid texts are left alone, even if they contain a part name: only the statements
        // whose texts may name parts are rewritten.
        if (!g->text || (g->flags & kGridTextIsFlag) || !pt_IsRenamedStatement(g->text)) continue;
        pt_RenameInStatement(document, &g->text);
    }
    AnalysisDocuments().ForEachAnalysisText(
        document, [document](char** text) { RenameInText(document, text, nullptr, nullptr); });
    pt_EditTextPageStatements(document, pt_IsRenamedStatement,
                              [document](char** line) { return pt_RenameInStatement(document, line); });

    // By now every text has been rewritten, so the saved old names are no longer needed.
    for (PoolItem* item = document->objects.first; item; item = item->next)
        RemoveTemporaryAttributes(static_cast<SchematicObject*>(item));
    document->MarkDirty();
    // Renamed parts can change what a .TIE statement joins.
    document->needsNumbering = 1;
    pt_UpdateViews(document);
}

namespace {

constexpr size_t kPtDefineSymbolMax = 500;

// The symbol of a ".DEFINE symbol value" text, or "" when the text is none.
std::string pt_DefineSymbol(const char* text) {
    // ".DEFINE VCC 5" gives "VCC". The symbol ends at the first blank or delimiter, or after 500
    // characters.
    const char* p = pt_SkipBlanks(text);
    size_t n = pt_MatchKeyword(p, ".DEFINE");
    if (!n) return {};
    p = pt_SkipBlanks(p + n);
    const char* start = p;
    while (*p && !HasCharClass(*p, CC_SPACE | CC_DELIM) && static_cast<size_t>(p - start) < kPtDefineSymbolMax) ++p;
    return std::string(start, p);
}

}  // namespace

// Renames .DEFINE symbols that are also node names, so the node keeps its name and the symbol
// gives way. All symbols are collected before the first change, because the renaming alters the
// very statements they are read from. Returns the number of symbols renamed.
int RenameCollidingDefines(CCirDoc* document) {
    if (!document) return 0;
    std::vector<std::string> symbols;
    auto note = [&symbols](const char* text) {
        std::string symbol = pt_DefineSymbol(text);
        if (symbol.empty()) return;
        // Symbols that differ only in case count as one, and the spelling found first is kept.
        for (const std::string& s : symbols)
            if (CompareNoCase(s.c_str(), symbol.c_str()) == 0) return;
        symbols.push_back(std::move(symbol));
    };
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        auto* g = static_cast<GridTextObject*>(item);
        if (g->text && !(g->flags & kGridTextIsFlag)) note(g->text);
    }
    // Used as a plain scan: the edit always answers false, so no page is written back.
    pt_EditTextPageStatements(
        document, [](const char* line) { return !pt_DefineSymbol(line).empty(); },
        [&note](char** line) {
            note(*line);
            return false;
        });

    int renamed = 0;
    for (const std::string& symbol : symbols) {
        if (!IsNodeNameTaken(document, symbol.c_str())) continue;
        // Underscores are added until the name is free among the node names: VCC becomes _VCC, or
        // __VCC if a node _VCC exists.
        std::string newName = "_" + symbol;
        while (IsNodeNameTaken(document, newName.c_str())) newName = "_" + newName;
        const char* from = symbol.c_str();
        const char* to = newName.c_str();
        auto replace = [from, to](char** text) { return ReplaceWholeWord(text, nullptr, from, to) > 0; };
        for (PoolItem* item = document->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (!o->IsComponent()) continue;
            ExpandCompactAttributes(o);
            for (PoolItem* a = o->attributes.first; a; a = a->next) {
                auto* attribute = static_cast<PartAttribute*>(a);
                // PART is left out because it holds the part's own name and not a use of the
                // symbol.
                if (attribute->nameId != kAttrPart) pt_EditAttributeValue(attribute, replace);
            }
        }
        for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
            auto* g = static_cast<GridTextObject*>(item);
            // Limited to dot statements: a plain grid text with the same wording may be the node
            // name itself, and renaming it would bring the collision back.
            if (g->text && !(g->flags & kGridTextIsFlag) && pt_IsDotStatement(g->text)) replace(&g->text);
        }
        pt_EditTextPageStatements(document, pt_IsDotStatement, replace);
        ++renamed;
    }
    if (renamed) document->MarkDirty();
    pt_UpdateViews(document);
    return renamed;
}

// ---- attribute texts around a part ---------------------------------------------------------

namespace {

void pt_MeasureText(const FontSpec& font, const char* text, int* width, int* height) {
    TextMetrics().MeasureText(font, text, width, height);
}

// The size of an attribute's text as the part shows it; false when it shows
// nothing.
bool pt_AttributeTextSize(PartAttribute* a, int* width, int* height) {
    bool mustFree = false;
    // An attribute without any flags is measured as if its value were shown, so hidden values get
    // a position too. mustFree tells whether the text was allocated for this call and has to be
    // released here.
    const char* text = AttributeText(a, a->flags ? a->flags : kAttrShowValue, &mustFree, false);
    const bool shown = text && text[0];
    // Width and height are written only when there is a text, so callers start them at 0.
    if (shown) pt_MeasureText(a->font, text, width, height);
    if (mustFree) MemFree(const_cast<char*>(text));
    return shown;
}

constexpr int kPtAnimatedMeter = 142;

}  // namespace

// Stacks the attribute texts one below the other, starting at the definition's label offset. With
// labelOffsets[0] at (20, -5) and texts 10 high, orientation 0 puts them at y -5 and 5. Earlier
// offsets are overwritten, including any the user chose.
void SchematicObject::LayoutAttributeTexts() {
    if (!definition) return;
    // The first label offset serves the even orientations, the second the odd ones.
    const int32_t hx = definition->labelOffsets[0].x, vx = definition->labelOffsets[1].x;
    int32_t runH = definition->labelOffsets[0].y, runV = definition->labelOffsets[1].y;
    const int o = orientation & 7;
    ExpandCompactAttributes(this);
    for (PoolItem* item = attributes.first; item; item = item->next) {
        auto* a = static_cast<PartAttribute*>(item);
        int w = 0, h = 0;
        if (!pt_AttributeTextSize(a, &w, &h)) {
            // An attribute without text is reset and takes up no line, so it leaves no gap in the
            // stack.
            a->offsetX = a->offsetY = 0;
            continue;
        }
        switch (o) {
        case 0:
            a->offsetX = hx;
            a->offsetY = runH;
            break;
        case 1:
            a->offsetX = vx;
            a->offsetY = runV;
            break;
        case 2:
            // Turning the box about the part's origin makes its far edge the near one, hence the
            // extra -w and -h. With the figures above, orientation 2 gives x = -20 - w and y -5,
            // then -15, so the stack grows the other way.
            a->offsetX = -hx - w;
            a->offsetY = -runH - h;
            break;
        case 3:
            a->offsetX = -vx - w;
            a->offsetY = -runV - h;
            break;
        case 4:
            a->offsetX = hx;
            a->offsetY = -runH - h;
            break;
        case 5:
            a->offsetX = vx;
            a->offsetY = -runV - h;
            break;
        case 6:
            a->offsetX = -hx - w;
            a->offsetY = runH;
            break;
        // Orientation 7, the one value left after the mask above.
        default:
            a->offsetX = -vx - w;
            a->offsetY = runV;
            break;
        }
        // Both running positions advance, although a given orientation reads only one of them.
        runH += h;
        runV += h;
    }
    int32_t rect[4];
    // A meter's LOW and HIGH belong inside its shape, so their places in the stack are overwritten
    // here. For a shape rectangle of 0, 0, 100, 60 they go to (8, 44) and (84, 44) before being
    // turned with the part.
    if (definition->type == kPtAnimatedMeter && ShapeLibraryServices().ShapeRect(this, rect)) {
        if (PartAttribute* low = FindAttribute(this, kAttrLow)) {
            SchPoint p = TransformByOrientation(o, rect[0] + 8, rect[3] - 16);
            low->offsetX = p.x;
            low->offsetY = p.y;
        }
        if (PartAttribute* high = FindAttribute(this, kAttrHigh)) {
            SchPoint p = TransformByOrientation(o, rect[2] - 16, rect[3] - 16);
            high->offsetX = p.x;
            high->offsetY = p.y;
        }
    }
}

// Flips across one axis per call and keeps each text's distance from the part. An offsetX of 20
// with a width of 30 becomes -50, and a second call gives 20 again. Attributes without text are
// skipped.
void SchematicObject::MirrorAttributeTexts(bool acrossX) {
    ExpandCompactAttributes(this);
    for (PoolItem* item = attributes.first; item; item = item->next) {
        auto* a = static_cast<PartAttribute*>(item);
        int w = 0, h = 0;
        if (!pt_AttributeTextSize(a, &w, &h)) continue;
        // The text's box turns over about the part's origin, as the shape
        // does, and keeps where the user put it.
        if (acrossX)
            a->offsetY = -a->offsetY - h;
        else
            a->offsetX = -a->offsetX - w;
    }
}
