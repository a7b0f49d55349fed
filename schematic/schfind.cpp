/*
 * Finds text in a circuit's parts, node names and grid texts and shows the hit in the schematic
 * view. FindInCircuit builds a fresh item list for a category, continues from that category's
 * cursor and returns a FindHit, which ShowFindHit then selects and scrolls to. The cursors belong
 * to the caller, so repeated searches step from hit to hit even across dialogs. Text, category and
 * exactness of the last search live in one shared settings object, which lets RunSchematicFind
 * repeat it without the dialog.
 */
#include "schematic/schfind.h"

#include <algorithm>
#include <iterator>

#include "core/chars.h"
#include "core/messages.h"
#include "core/recentlist.h"
#include "core/report_port.h"
#include "core/sectionfile.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/edit.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "library/component_library.h"
#include "platform/controls.h"
#include "platform/keys.h"

namespace sf = schfind;
using platform::ControlKind;

namespace {

platform::Point sf_position{-1, -1};

const MessageRow sf_Messages[] = {
    {sf::MsgNoItemsFound, "%WNo items found."},
};

void sf_RegisterMessages() {
    // The static initialiser runs the registration once, however often it is called; both the
    // dialog's constructor and ShowFindHit call it, since a repeated search may never open the
    // dialog.
    static const bool registered = (RegisterMessages(sf_Messages, static_cast<int>(std::size(sf_Messages))), true);
    (void)registered;
}

// One searchable item: its text and what shows it.
struct sf_Item {
    std::string text;
    SchematicObject* object = nullptr;
    GridTextObject* gridText = nullptr;
    // The node label number, counted from 1. It stays 0 for parts and grid texts, even for a grid
    // text that names a node; ShowFindHit takes that node from the grid text itself.
    int node = 0;
};

// The definition test also protects the component type search, which reads the definition's name
// without checking the pointer again.
bool sf_Searchable(const SchematicObject* o) { return o->IsComponent() && o->definition; }

// Lists the items of one category in the circuit's own order. The find cursors are indexes into
// this list, so the order must stay the same from call to call for a search to continue properly.
// A missing text becomes an empty string rather than dropping the item. kFindAll has no list of
// its own and yields nothing.
std::vector<sf_Item> sf_Items(CCirDoc& doc, int category, bool withNamingTexts) {
    std::vector<sf_Item> items;
    switch (category) {
    case kFindPartName:
        for (PoolItem* i = doc.objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (sf_Searchable(o)) items.push_back({GetAttributeText(o, kAttrPart) ? GetAttributeText(o, kAttrPart) : "", o});
        }
        break;
    case kFindAttributeText:
        // One item per part: a hit on any of its values finds the part.
        for (PoolItem* i = doc.objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (!sf_Searchable(o)) continue;
            std::string all;
            for (PoolItem* a = o->attributes.first; a; a = a->next) {
                all += static_cast<PartAttribute*>(a)->Value();
                // Ends every value, the last one included, because sf_Matches takes a value only
                // when it finds this newline behind it.
                all += '\n';
            }
            items.push_back({all, o});
        }
        break;
    case kFindComponentType:
        for (PoolItem* i = doc.objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (sf_Searchable(o)) items.push_back({o->definition->name.text() ? o->definition->name.text() : "", o});
        }
        break;
    case kFindGridText:
        for (PoolItem* i = doc.gridTexts.first; i; i = i->next) {
            auto* g = static_cast<GridTextObject*>(i);
            items.push_back({g->text ? g->text : "", nullptr, g});
        }
        break;
    case kFindNodeName: {
        // One buffer can serve every label because each item keeps its text in a string of its
        // own.
        char buffer[51];
        for (int n = 1; n <= doc.nodeLabelCount; ++n)
            if (const NodeLabel* label = GetNodeLabel(&doc, n))
                items.push_back({FormatNodeLabel(*label, buffer, sizeof buffer, kLabelShowNumber, &doc), nullptr,
                                 nullptr, n});
        // Grid texts that name a node follow the labels. The All search leaves them out here,
        // since its grid text category already covers them.
        if (withNamingTexts)
            for (PoolItem* i = doc.gridTexts.first; i; i = i->next) {
                auto* g = static_cast<GridTextObject*>(i);
                if ((g->flags & kGridTextNamesNode) && g->text) items.push_back({g->text, nullptr, g, 0});
            }
        break;
    }
    default: break;
    }
    return items;
}

// Returns a reference so that the search can move the position in place. Callers pass a single
// category, not kFindAll, which would land on the grid text cursor.
size_t& sf_Cursor(FindCursors& c, int category) {
    switch (category) {
    case kFindPartName: return c.part;
    case kFindNodeName: return c.node;
    case kFindAttributeText: return c.attribute;
    case kFindComponentType: return c.component;
    default: return c.gridText;
    }
}

bool sf_Matches(const sf_Item& item, const std::string& text, bool exact, int category) {
    if (category != kFindAttributeText) return FindTextMatches(text.c_str(), item.text.c_str(), exact);
    // Each value on its own.
    size_t start = 0;
    // For "R1\n1k\n" the values are taken at 0 and 3; at 6 no newline is left and the loop ends.
    // Testing them separately lets an exact search for "1k" succeed, which it could not against
    // the joined text. A part without attributes has an empty text and never matches.
    while (start <= item.text.size()) {
        const size_t end = item.text.find('\n', start);
        if (end == std::string::npos) break;
        if (FindTextMatches(text.c_str(), item.text.substr(start, end - start).c_str(), exact)) return true;
        start = end + 1;
    }
    return false;
}

FindHit sf_Hit(const sf_Item& item, int category) {
    FindHit hit;
    hit.object = item.object;
    hit.gridText = item.gridText;
    hit.node = item.node;
    hit.category = category;
    return hit;
}

// The order an All search cycles through the categories.
const int sf_Cycle[] = {kFindGridText, kFindComponentType, kFindAttributeText, kFindPartName, kFindNodeName};

}  // namespace

SchematicFindSettings& SchematicFind() {
    static SchematicFindSettings settings;
    return settings;
}

RecentList& RecentSchematicSearches() {
    static RecentList list;
    // Initialises the list at its first use, so neither the dialog nor the serializer depends on a
    // start-up call.
    static const bool ready = (list.Init(10, "SEARCH_", "TYPE_", false), true);
    (void)ready;
    return list;
}

void ResetSchematicFind() {
    SchematicFind() = SchematicFindSettings{};
    // The initialiser in RecentSchematicSearches does not run a second time, so the list is set up
    // again here; the arguments must stay the same as there.
    RecentSchematicSearches().Init(10, "SEARCH_", "TYPE_", false);
}

int SerializeSchematicSearches(SectionFile& file) { return RecentSchematicSearches().Serialize(file, false); }

std::vector<std::string> FindCategoryTexts(CCirDoc& doc, int category) {
    std::vector<std::string> texts;
    for (const sf_Item& item : sf_Items(doc, category, true)) texts.push_back(item.text);
    return texts;
}

FindHit FindInCircuit(CCirDoc& doc, FindCursors& cursors, const std::string& text, int category, bool restart,
                      bool exact) {
    // Clears the positions of all categories, not just the one searched, and does so even when the
    // text is empty.
    if (restart) cursors = FindCursors{};
    if (text.empty()) return {};
    SchematicFindSettings& settings = SchematicFind();
    // Node names contain node numbers, so the numbering has to be current before the item list is
    // built.
    if (category == kFindNodeName) RenumberNodesIfChanged(&doc, 0);
    if (category != kFindAll) {
        // Also decides where a later All search begins.
        settings.searchCategory = category;
        const std::vector<sf_Item> items = sf_Items(doc, category, true);
        size_t& cursor = sf_Cursor(cursors, category);
        // The cursor can stand past the end after a hit on the last item, or because the circuit
        // has since lost items; the search then starts over.
        if (cursor >= items.size()) cursor = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            // Looks at every item once, wrapping at the end: with 5 items and the cursor at 3 the
            // order is 3, 4, 0, 1, 2. A hit at 3 moves the cursor to 4, so the same item is tried
            // last next time and a sole match is found again and again.
            const size_t i = (cursor + k) % items.size();
            if (!sf_Matches(items[i], text, exact, category)) continue;
            cursor = i + 1;
            return sf_Hit(items[i], category);
        }
        return {};
    }
    // All: from the category the last search ended in, each category from its
    // cursor the first time and from its head afterwards; the grid texts
    // ending a second time ends the search.
    RenumberNodesIfChanged(&doc, 0);
    int at = 0;
    while (at < 5 && sf_Cycle[at] != settings.searchCategory) ++at;
    // A last category outside the cycle, such as kFindAll, makes the search begin with the grid
    // texts.
    if (at == 5) at = 0;
    int gridEnds = 0;
    bool first = true;
    // The second end of the grid texts comes before this bound. Starting at the component types,
    // the grid texts end at the 5th and the 10th step; starting at the grid texts, at the 1st and
    // the 6th. Two ends are needed so that the items before the cursor of the starting category
    // also get their turn.
    for (int step = 0; step < 11; ++step, at = (at + 1) % 5, first = false) {
        const int cat = sf_Cycle[at];
        // Set at each step, so that after a hit the next All search resumes in the category where
        // the hit was.
        settings.searchCategory = cat;
        const std::vector<sf_Item> items = sf_Items(doc, cat, false);
        size_t& cursor = sf_Cursor(cursors, cat);
        // Unlike the single-category search, a cursor equal to the size is kept: it marks a
        // finished category, whose loop then does nothing and passes on to the next one.
        if (!first || cursor > items.size()) cursor = 0;
        for (size_t i = cursor; i < items.size(); ++i) {
            if (!sf_Matches(items[i], text, exact, cat)) continue;
            cursor = i + 1;
            return sf_Hit(items[i], cat);
        }
        cursor = items.size();
        if (cat == kFindGridText && ++gridEnds == 2) break;
    }
    return {};
}

std::vector<FindCandidate> FindCandidateEntries(CCirDoc& doc, int category) {
    std::vector<FindCandidate> out;
    // Part names are looked up again among the attribute values, so that a
    // chosen name finds every part that carries it.
    const int searchAs = category == kFindPartName ? kFindAttributeText : category;
    // Skips empty texts and compares without regard to case, so "r1" after "R1" is dropped and the
    // first spelling stays.
    const auto addUnique = [&](const std::string& text) {
        if (text.empty()) return;
        for (const FindCandidate& seen : out)
            if (CompareNoCase(seen.text.c_str(), text.c_str()) == 0) return;
        out.push_back({text, searchAs});
    };
    switch (category) {
    case kFindPartName:
        for (const sf_Item& item : sf_Items(doc, category, false)) addUnique(item.text);
        break;
    case kFindAttributeText:
        // Walks the attributes directly, because sf_Items joins a part's values into one text and
        // each value is to be an entry here.
        for (PoolItem* i = doc.objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (!sf_Searchable(o)) continue;
            for (PoolItem* a = o->attributes.first; a; a = a->next) addUnique(static_cast<PartAttribute*>(a)->Value());
        }
        break;
    case kFindGridText:
        for (const sf_Item& item : sf_Items(doc, category, false)) addUnique(item.text);
        break;
    case kFindComponentType: {
        // Each definition the circuit uses once, in the libraries' order; any
        // used definition no library holds follows in the parts' order.
        std::vector<const ComponentDef*> used;
        // Definitions are compared by pointer, so two different definitions with the same name
        // remain two entries.
        for (PoolItem* i = doc.objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (sf_Searchable(o) && std::find(used.begin(), used.end(), o->definition) == used.end())
                used.push_back(o->definition);
        }
        std::vector<const ComponentDef*> ordered;
        for (int l = 0; l < ComponentLibraryCount(); ++l)
            if (const ComponentLibrary* library = ComponentLibraryAt(l))
                for (PoolItem* d = library->First(); d; d = d->next) {
                    const auto* def = static_cast<const ComponentDef*>(d);
                    if (std::find(used.begin(), used.end(), def) != used.end() &&
                        std::find(ordered.begin(), ordered.end(), def) == ordered.end())
                        ordered.push_back(def);
                }
        for (const ComponentDef* def : used)
            if (std::find(ordered.begin(), ordered.end(), def) == ordered.end()) ordered.push_back(def);
        for (const ComponentDef* def : ordered) out.push_back({def->name.text() ? def->name.text() : "", category});
        break;
    }
    case kFindNodeName:
        // Node names are not made unique: labels with equal texts each keep their line.
        for (const sf_Item& item : sf_Items(doc, category, true)) out.push_back({item.text, category});
        break;
    case kFindAll:
        // Each entry keeps the category it came from.
        for (int c : {kFindComponentType, kFindAttributeText, kFindGridText}) {
            // Duplicates are removed only within each inner call, so one text may appear once as
            // an attribute value and again as a grid text, each leading to its own category.
            const std::vector<FindCandidate> part = FindCandidateEntries(doc, c);
            out.insert(out.end(), part.begin(), part.end());
        }
        for (const sf_Item& item : sf_Items(doc, kFindNodeName, false)) out.push_back({item.text, kFindNodeName});
        break;
    default: break;
    }
    return out;
}

std::vector<std::string> FindCandidates(CCirDoc& doc, int category) {
    std::vector<std::string> texts;
    for (const FindCandidate& entry : FindCandidateEntries(doc, category)) texts.push_back(entry.text);
    return texts;
}

// Makes a hit visible, or shows that there was none. The quiet flag holds back only the message;
// the selection and the redraw take place regardless.
void ShowFindHit(CCirDoc* doc, const FindHit& hit, bool quiet) {
    sf_RegisterMessages();
    if (!doc) return;
    if (!hit.Found()) {
        doc->SelectObjects(11, 0);
        if (CMDIView* view = doc->MainView()) view->Redraw(0x18);
        if (!quiet) Reporter().Report(Message(sf::MsgNoItemsFound));
        return;
    }
    if (hit.object || hit.gridText) {
        SourceLocation location;
        location.kind = hit.object ? kLocationObject : kLocationGridText;
        location.object = hit.object;
        location.gridText = hit.gridText;
        location.document = doc;
        location.Show();
        // A grid text found as a node name selects its node too. The hit's own node number is 0 in
        // this case, so the number comes from the grid text, and only a positive one is used.
        if (hit.gridText && hit.category == kFindNodeName && hit.gridText->node > 0) SelectByNode(doc, hit.gridText->node);
    } else {
        doc->SelectObjects(11, 0);
        SelectByNode(doc, hit.node);
        // The hit carries just the number, so the label is looked up again for its page and
        // position. Without a label or a view the node is still selected, but nothing scrolls.
        const NodeLabel* label = GetNodeLabel(doc, hit.node);
        if (CCTView* view = doc->MainCTView(); view && label) {
            view->ShowPage(label->page);
            SchematicView().ScrollPageToPoint(view, label->page, label->x, label->y, true);
        }
    }
    if (CMDIView* view = doc->MainView()) view->Redraw(0x18);
}

// ---- the dialog -------------------------------------------------------------------------

namespace {

// The radio buttons use the category constants as their ids, so a clicked id is the category
// itself. The constants from kFindPartName to kFindAll must therefore stay one contiguous range.
platform::DialogDesc sf_Description() {
    platform::DialogDesc d;
    d.caption = "Find";
    d.cx = 250;
    d.cy = 160;
    d.controls = {
        {ControlKind::GroupBox, 0, "Search On", 6, 4, 86, 98, 0},
        {ControlKind::RadioButton, kFindPartName, "Part Name", 12, 16, 76, 10, platform::style::Group},
        {ControlKind::RadioButton, kFindNodeName, "Node Name", 12, 30, 76, 10, 0},
        {ControlKind::RadioButton, kFindAttributeText, "Attribute Text", 12, 44, 76, 10, 0},
        {ControlKind::RadioButton, kFindComponentType, "Component Type", 12, 58, 76, 10, 0},
        {ControlKind::RadioButton, kFindGridText, "Grid Text", 12, 72, 76, 10, 0},
        {ControlKind::RadioButton, kFindAll, "All", 12, 86, 76, 10, 0},
        {ControlKind::CheckBox, sf::Exact, "Exact Match", 12, 108, 76, 10, 0},
        {ControlKind::Static, 0, "Previous", 100, 4, 90, 8, 0},
        {ControlKind::ComboBox, sf::Previous, "", 100, 14, 90, 80, platform::style::Editable},
        {ControlKind::Static, 0, "Current", 100, 32, 90, 8, 0},
        {ControlKind::ListBox, sf::Current, "", 100, 42, 90, 110, 0},
        {ControlKind::DefaultButton, sf::Search, "Search", 196, 14, 48, 14, 0},
        {ControlKind::Button, sf::Close, "Close", 196, 32, 48, 14, 0},
        {ControlKind::Button, kCmdDialogHelp, "&Help...", 196, 50, 48, 14, 0},
    };
    return d;
}

}  // namespace

// Keeps the caller's pointers without owning them; both must outlive the dialog, and the cursors
// keep their positions after it closes.
CSchematicFindDlg::CSchematicFindDlg(CCirDoc* doc, FindCursors* cursors, platform::Window* parent)
    : CDialog2(sf::Dialog, &sf_position, parent), doc_(doc), cursors_(cursors) {
    sf_RegisterMessages();
    SetDescription(sf_Description());
}

bool CSchematicFindDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    const SchematicFindSettings& s = SchematicFind();
    SetCheck(sf::Exact, s.exact ? 1 : 0);
    CheckRadio(kFindPartName, kFindAll, s.lastCategory);
    SetText(sf::Previous, s.lastText);
    FillRecent();
    // The most recent text stands selected, and the dialog opens as after
    // choosing it: its category ticked, its list filled, its next hit shown.
    if (Count(sf::Previous) > 0) SetSel(sf::Previous, 0);
    RecentChosen();
    SelectText(sf::Previous, 0, -1);
    FocusControl(sf::Previous);
    // The focus has already been placed on the search text, so the default focus is not wanted.
    return false;
}

void CSchematicFindDlg::RecentChosen() {
    const int line = GetSel(sf::Previous);
    const RecentList& recent = RecentSchematicSearches();
    int category = kFindAll;
    // The line chosen in the combo box is also the index into the recent list, so the two must
    // stay in step. The value stored with each text is the letter of its category, written by the
    // Search button.
    if (line >= 0 && line < recent.Count()) category = FindCategoryFromLetter(char(recent.Value(line)));
    CheckRadio(kFindPartName, kFindAll, category);
    FillCurrent(category);
    // Quiet, because choosing an old text that no longer occurs should not raise a message.
    if (line >= 0) RunSearch(GetItemText(sf::Previous, line), category, true, GetCheck(sf::Exact) != 0);
}

void CSchematicFindDlg::CurrentChosen() {
    const int line = GetSel(sf::Current);
    if (line < 0) return;
    const std::string text = GetItemText(sf::Current, line);
    SetText(sf::Previous, text);
    // Uses the category stored with the entry, not the checked one: under All the entries come
    // from several categories, and part names are searched as attribute values. The match is exact
    // since the text was taken from the circuit. The cursor is not reset, so choosing the entry
    // again goes on to its next occurrence.
    RunSearch(text, int(GetItemData(sf::Current, line)), true, true);
}

bool CSchematicFindDlg::OnDialogKey(int key, unsigned modifiers) {
    // Left and Right in the Current list step to the entry's next occurrence.
    // Without a window that holds the focus (off-screen), the list counts as
    // focused after the user chose in it last.
    const int focused = FocusedId();
    const bool inList = focused ? focused == sf::Current : listChosen_;
    // Both keys search forward. Without a selected entry the key goes to the base class.
    if ((key == platform::key::Left || key == platform::key::Right) && inList && GetSel(sf::Current) >= 0) {
        CurrentChosen();
        return true;
    }
    return CDialog2::OnDialogKey(key, modifiers);
}

int CSchematicFindDlg::CheckedCategory() const {
    const int checked = GetCheckedRadio(kFindPartName, kFindAll);
    return checked ? checked : kFindAll;
}

void CSchematicFindDlg::FillRecent() {
    Reset(sf::Previous);
    const RecentList& recent = RecentSchematicSearches();
    for (int i = 0; i < recent.Count(); ++i)
        if (recent.Text(i) && *recent.Text(i)) Add(sf::Previous, recent.Text(i));
}

void CSchematicFindDlg::FillCurrent(int category) {
    // Choosing the category already listed keeps the list and its selected line instead of
    // rebuilding it.
    if (!doc_ || category == listCategory_) return;
    listCategory_ = category;
    Reset(sf::Current);
    for (const FindCandidate& entry : FindCandidateEntries(*doc_, category))
        SetItemData(sf::Current, Add(sf::Current, entry.text), entry.category);
}

void CSchematicFindDlg::RunSearch(const std::string& text, int category, bool quiet, bool exact) {
    if (!doc_ || !cursors_ || text.empty()) return;
    // Each search replaces the last hit, also when nothing was found, so LastHit can come back
    // empty after an earlier success.
    hit_ = FindInCircuit(*doc_, *cursors_, text, category, false, exact);
    ShowFindHit(doc_, hit_, quiet);
}

void CSchematicFindDlg::OnControl(int id, platform::Notify what) {
    // Every notification updates this, so one from any other control clears it; OnDialogKey falls
    // back on it when no control reports the focus.
    listChosen_ = id == sf::Current;
    if (id >= kFindPartName && id <= kFindAll && what == platform::Notify::Clicked) {
        // A category click only refills the list. The shared settings take over the category when
        // Search is pressed.
        FillCurrent(id);
        return;
    }
    if (id == sf::Previous && what == platform::Notify::SelChanged) {
        RecentChosen();
        return;
    }
    if (id == sf::Current && what == platform::Notify::SelChanged) {
        CurrentChosen();
        return;
    }
    if (id == sf::Search && what == platform::Notify::Clicked) {
        SchematicFindSettings& s = SchematicFind();
        s.lastCategory = CheckedCategory();
        s.exact = GetCheck(sf::Exact) != 0;
        s.lastText = GetText(sf::Previous);
        // The settings are already stored here, so searching for an empty text also clears the
        // last one, and the next RunSchematicFind opens the dialog instead of repeating a search.
        if (s.lastText.empty()) return;
        RecentSchematicSearches().Add(s.lastText.c_str(), FindCategoryLetter(s.lastCategory));
        FillRecent();
        // Rebuilding the recent list resets the combo box, so the searched text is put back into
        // it afterwards.
        SetText(sf::Previous, s.lastText);
        RunSearch(s.lastText, s.lastCategory, false, s.exact);
        return;
    }
    if (id == sf::Close && what == platform::Notify::Clicked) EndDialog(sf::Close);
}

FindHit RunSchematicFind(CCirDoc* doc, FindCursors* cursors, bool showDialog, platform::Window* parent) {
    if (!doc || !cursors) return {};
    const SchematicFindSettings& s = SchematicFind();
    // Without a last text there is nothing to repeat, so the dialog opens even when the caller did
    // not ask for it.
    if (showDialog || s.lastText.empty()) {
        CSchematicFindDlg dialog(doc, cursors, parent);
        dialog.DoModal();
        return dialog.LastHit();
    }
    // Continues from the caller's cursors, so each call moves on to the next hit; unlike the
    // searches started by choosing a list entry, it reports when nothing is found.
    const FindHit hit = FindInCircuit(*doc, *cursors, s.lastText, s.lastCategory, false, s.exact);
    ShowFindHit(doc, hit, false);
    return hit;
}
