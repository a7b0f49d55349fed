// The tool-bar customisation pages (see toolbarpage.h).
#include "shell/ui/toolbarpage.h"

#include <algorithm>
#include <cstring>

#include "core/chars.h"
#include "core/report_port.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "shell/ui/buttonitems.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/statusbar.h"

namespace {

// The group and button lists with the buttons under them, which both pages
// draw alike; the main page adds its Show Tool Bar box below Show Button.
platform::DialogDesc tp_ListsDescription(const char* caption, int cy, bool showToolBar) {
    using platform::ControlKind;
    namespace style = platform::style;
    platform::DialogDesc d;
    d.caption = caption;
    d.cx = 262;
    d.cy = cy;
    d.controls = {
        {ControlKind::GroupBox, -1, "Tool Bar", 7, 4, 82, 114, 0},
        {ControlKind::ListBox, kTbGroupList, "", 13, 16, 70, 96, 0},
        {ControlKind::GroupBox, -1, "Buttons", 95, 4, 160, 114, 0},
        {ControlKind::ListBox, kTbButtonList, "", 101, 16, 148, 96, style::CheckList | style::OwnerDraw},
        {ControlKind::CheckBox, kTbShowButton, "Show Button", 7, 124, 80, 10, 0},
    };
    // Added at this point so that the box directly follows Show Button in the control list, ahead
    // of the three bulk buttons.
    if (showToolBar) d.controls.push_back({ControlKind::CheckBox, kTbShowToolBar, "Show Tool Bar", 7, 138, 80, 10, 0});
    d.controls.insert(d.controls.end(), {
                                            {ControlKind::Button, kTbAllOn, "All On", 95, 122, 48, 14, 0},
                                            {ControlKind::Button, kTbDefault, "&Default", 149, 122, 48, 14, 0},
                                            {ControlKind::Button, kTbAllOff, "All Off", 203, 122, 48, 14, 0},
                                        });
    return d;
}

platform::DialogDesc tp_Description() {
    using platform::ControlKind;
    namespace style = platform::style;
    platform::DialogDesc d = tp_ListsDescription("Tool Bar", 156, false);
    d.controls.insert(d.controls.end(), {
                                            {ControlKind::RadioButton, kTbTop, "Top", 7, 140, 40, 10, style::Group},
                                            {ControlKind::RadioButton, kTbLeft, "Left", 52, 140, 40, 10, 0},
                                        });
    return d;
}

platform::DialogDesc tp_MainDescription() {
    using platform::ControlKind;
    platform::DialogDesc d = tp_ListsDescription("Main Tool Bar", 206, true);
    d.controls.insert(d.controls.end(), {
                                            {ControlKind::GroupBox, -1, "Palette Button", 7, 152, 248, 50, 0},
                                            {ControlKind::OwnerButton, kTbPicture, "", 13, 162, 40, 36, 0},
                                            {ControlKind::Static, -1, "Name", 60, 166, 24, 8, 0},
                                            {ControlKind::Edit, kTbSlotName, "", 86, 164, 110, 12, 0},
                                            {ControlKind::Button, kTbBrowse, "Browse...", 202, 163, 48, 14, 0},
                                        });
    return d;
}

}  // namespace

// Edits the bar of one document. Only its address is kept, so the document must outlive the page.
CLocalToolBarPage::CLocalToolBarPage(CDoc& doc) : CPropertyPage2(10187u, 0), kind_(doc.Kind()), doc_(&doc) {
    SetDescription(tp_Description());
}

// Edits the default bar of a document kind instead, from the list that matches the width of the
// primary screen.
CLocalToolBarPage::CLocalToolBarPage(int kind) : CPropertyPage2(10187u, 0), kind_(kind) {
    SetDescription(tp_Description());
}

CLocalToolBarPage::CLocalToolBarPage(unsigned templateId, platform::DialogDesc description, int kind)
    : CPropertyPage2(templateId, 0), kind_(kind) {
    SetDescription(std::move(description));
}

// Gives the stored list itself, not a copy: OnOK writes the flags through this reference and
// Revert assigns the saved list to it. The main page has its own version.
std::vector<ButtonEntry>& CLocalToolBarPage::LiveButtons() {
    if (doc_) return doc_->localToolBar.buttons;
    return DefaultToolBars().List(kind_, ScreenWidthMask(platform::PrimaryScreenWidth())).entries;
}

int32_t& CLocalToolBarPage::LiveTop() {
    if (doc_) return doc_->localToolBar.top;
    return DefaultToolBars().List(kind_, ScreenWidthMask(platform::PrimaryScreenWidth())).top;
}

// Takes the label from the part of the prompt after its first line break: "Opens a file\nOpen"
// gives "Open". A prompt without a break is used whole. When nothing is left, the name in the
// command's row serves, provided the entry has a row.
std::string CLocalToolBarPage::ItemText(const ButtonEntry& e) const {
    std::string text = PromptTextForId(e.command);
    const size_t br = text.find('\n');
    if (br != std::string::npos) text = text.substr(br + 1);
    if (text.empty() && e.row >= 0) text = CommandButtonRowAt(e.row).name;
    return text;
}

// Takes two copies of the live list: saved_ for Revert, and working for the controls to edit. The
// live list stays untouched until OnOK. opened_ records that the copies exist, since OnOK and
// Revert may also run on a page that was never initialised.
bool CLocalToolBarPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    SetItemHeight(kTbButtonList, shell::kButtonItemHeight);
    saved_ = working = LiveButtons();
    savedTop_ = LiveTop();
    opened_ = true;
    groups.clear();
    for (int g = 0; g < kButtonGroups; ++g)
        for (const ButtonEntry& e : working)
            if (e.command != 0 && e.group == g) {
                groups.push_back(g);
                Add(kTbGroupList, kButtonGroupNames[g]);
                break;
            }
    int& remembered = Dialogs().toolBarGroup;
    // The remembered line is shared between pages, and another page may have had more groups, so
    // one past the end falls back to the first.
    if (remembered >= static_cast<int>(groups.size())) remembered = 0;
    SetSel(kTbGroupList, groups.empty() ? -1 : remembered);
    FillButtons();
    CheckRadio(kTbTop, kTbLeft, savedTop_ ? kTbTop : kTbLeft);
    return focus;
}

// Lists the entries of the selected group. Entries of other groups and those without a command are
// skipped, so each item carries its index in working as item data. If entries 2, 5 and 6 belong to
// the group, item 1 holds 5. Code that goes from an item to its entry must use that data, not the
// item number.
void CLocalToolBarPage::FillButtons() {
    Reset(kTbButtonList);
    const int line = GetSel(kTbGroupList);
    if (line >= 0 && line < static_cast<int>(groups.size()))
        for (size_t i = 0; i < working.size(); ++i) {
            const ButtonEntry& e = working[i];
            if (e.command == 0 || e.group != groups[static_cast<size_t>(line)]) continue;
            const int item = Add(kTbButtonList, ItemText(e));
            SetItemData(kTbButtonList, item, static_cast<intptr_t>(i));
            SetItemChecked(kTbButtonList, item, e.shown != 0);
        }
    if (Count(kTbButtonList) > 0) SetSel(kTbButtonList, 0);
    // The Show Button box and the OnEntrySelected hook are brought into line here directly, also
    // for an empty list, where entry is -1 and the box is cleared.
    const int entry = SelectedEntry();
    SetCheck(kTbShowButton, entry >= 0 && working[static_cast<size_t>(entry)].shown ? 1 : 0);
    OnEntrySelected(entry);
}

// Copies the shown flags to the check marks without refilling the list, so the selected button
// stays selected after All On, Default or All Off.
void CLocalToolBarPage::RefreshChecks() {
    for (int item = 0; item < Count(kTbButtonList); ++item) {
        const auto entry = static_cast<size_t>(GetItemData(kTbButtonList, item));
        if (entry < working.size()) SetItemChecked(kTbButtonList, item, working[entry].shown != 0);
    }
    const int entry = SelectedEntry();
    SetCheck(kTbShowButton, entry >= 0 && working[static_cast<size_t>(entry)].shown ? 1 : 0);
}

// Turns the selected item into an index into working. The result is -1 when nothing is selected or
// the item data lies outside the list, so it must be tested before it is used as an index.
int CLocalToolBarPage::SelectedEntry() const {
    const int item = GetSel(kTbButtonList);
    if (item < 0) return -1;
    const auto entry = static_cast<size_t>(GetItemData(kTbButtonList, item));
    return entry < working.size() ? static_cast<int>(entry) : -1;
}

// Selects a button from code. The group's line is set and the list refilled before the search,
// because only the items of the current group are in the list. A group without a line leaves the
// selection as it was.
void CLocalToolBarPage::SelectEntry(int group, int entry) {
    const auto line = std::find(groups.begin(), groups.end(), group);
    if (line == groups.end()) return;
    SetSel(kTbGroupList, static_cast<int>(line - groups.begin()));
    FillButtons();
    for (int item = 0; item < Count(kTbButtonList); ++item)
        if (GetItemData(kTbButtonList, item) == entry) {
            SetSel(kTbButtonList, item);
            SetCheck(kTbShowButton, working[static_cast<size_t>(entry)].shown ? 1 : 0);
            OnEntrySelected(entry);
            return;
        }
}

void CLocalToolBarPage::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (id == kTbGroupList && what == Notify::SelChanged) {
        FillButtons();
        return;
    }
    if (id == kTbButtonList && (what == Notify::SelChanged || what == Notify::CheckChanged)) {
        const int item = GetSel(kTbButtonList);
        const int entry = SelectedEntry();
        if (entry < 0) return;
        ButtonEntry& e = working[static_cast<size_t>(entry)];
        // Only a changed check mark writes the flag and marks the page as changed; a plain move of
        // the selection just updates the controls that follow it.
        if (what == Notify::CheckChanged) {
            e.shown = IsItemChecked(kTbButtonList, item) ? 1 : 0;
            OnControlChanged();
        }
        SetCheck(kTbShowButton, e.shown ? 1 : 0);
        ShowPromptForWindow(0);
        OnEntrySelected(entry);
        return;
    }
    if (what == Notify::Clicked) {
        switch (id) {
        case kTbShowButton:
            if (const int entry = SelectedEntry(); entry >= 0) {
                working[static_cast<size_t>(entry)].shown = GetCheck(kTbShowButton) ? 1 : 0;
                // The same flag shows in two places, the box and the item's check mark, so a click
                // on one must set the other.
                SetItemChecked(kTbButtonList, GetSel(kTbButtonList), working[static_cast<size_t>(entry)].shown != 0);
                OnControlChanged();
            }
            return;
        case kTbAllOn:
        case kTbAllOff:
        case kTbDefault:
            // All Off clears each flag directly. All On and Default share ResetDefaultVisibility
            // and differ only in its third argument, 0 or 1; both pass the mask for the current
            // screen width.
            if (id == kTbAllOff)
                for (ButtonEntry& e : working) e.shown = 0;
            else
                ResetDefaultVisibility(kind_, working, id == kTbDefault ? 1 : 0,
                                       ScreenWidthMask(platform::PrimaryScreenWidth()));
            // The hook comes before RefreshChecks because the main page's version may hide buttons
            // again, and the check marks must show the final flags.
            OnBulkChange(id);
            RefreshChecks();
            OnControlChanged();
            return;
        // The position is not copied anywhere yet; OnOK reads it from the radio buttons.
        case kTbTop:
        case kTbLeft: OnControlChanged(); return;
        default: break;
        }
    }
    CPropertyPage2::OnControl(id, what);
}

void CLocalToolBarPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id != kTbButtonList || item.item < 0 || item.item >= Count(kTbButtonList)) {
        CPropertyPage2::OnDrawItem(item);
        return;
    }
    const auto entry = static_cast<size_t>(GetItemData(kTbButtonList, item.item));
    // An item whose data does not lead to an entry is left undrawn.
    if (entry >= working.size()) return;
    const ButtonEntry& e = working[entry];
    shell::DrawButtonListItem(item, e, ItemPicture(e), GetItemText(kTbButtonList, item.item));
}

void CLocalToolBarPage::OnPrompt(int id) {
    platform::PromptStrip* strip = LinkedPromptStrip();
    if (id == kTbGroupList) {
        if (strip && strip->IsAttached()) strip->SetText("Groups");
        return;
    }
    if (id == kTbButtonList) {
        // The selected button's command says what it does; without one, or
        // when its command has no text, the list says what it is for.
        if (!strip || !strip->IsAttached()) return;
        const int entry = SelectedEntry();
        if (entry >= 0) strip->ShowPromptById(working[static_cast<size_t>(entry)].command);
        if (entry < 0 || strip->Text().empty()) strip->ShowPromptById(kTbButtonList);
        return;
    }
    CPropertyPage2::OnPrompt(id);
}

// Makes the visible bar again from the document's buttons. A page for default bars has no
// document, and a document without a main view or frame has no bar to rebuild, so both do nothing.
void CLocalToolBarPage::Rebuild() {
    if (!doc_) return;
    if (CMDIView* view = doc_->MainView(); view && view->frame) doc_->localToolBar.RebuildButtons(view->frame);
}

void CLocalToolBarPage::OnOK() {
    if (opened_) {
        Dialogs().toolBarGroup = std::max(GetSel(kTbGroupList), 0);
        // Only the shown flags change; the list itself stays the document's.
        std::vector<ButtonEntry>& live = LiveButtons();
        bool changed = false;
        // Bounded by both lengths, because the live list belongs to the document or the defaults
        // and need not still have the length it had when copied.
        for (size_t i = 0; i < live.size() && i < working.size(); ++i) {
            // Flags are compared as shown or hidden, so two different non-zero values do not count
            // as a change. The comparison must precede the assignment below it, which makes the
            // two equal.
            changed = changed || (live[i].shown != 0) != (working[i].shown != 0);
            live[i].shown = working[i].shown;
        }
        // Only a checked Left gives 0; any other answer gives 1.
        const int top = GetCheckedRadio(kTbTop, kTbLeft) == kTbLeft ? 0 : 1;
        changed = changed || (LiveTop() != 0) != (top != 0);
        LiveTop() = top;
        // Comes after the flags and the position are stored, so that the rebuilt bar can take them
        // up. The document is told only if one of them differed.
        Rebuild();
        if (changed && doc_) doc_->LocalToolBarChanged();
    }
    CPropertyPage2::OnOK();
}

void CLocalToolBarPage::Revert() {
    // Until the page has been initialised saved_ holds no copy, and assigning it would overwrite
    // the live buttons with nothing.
    if (!opened_) return;
    // Puts back the entries whole, not just their shown flags, so the list also regains its
    // earlier length and order.
    LiveButtons() = saved_;
    LiveTop() = savedTop_;
    Rebuild();
}

void CLocalToolBarPage::OnReset() {
    Revert();
    CPropertyPage2::OnReset();
}

// ---- the main page ---------------------------------------------------------------------------

namespace shell {

namespace {

// The grid the picture field shows: the whole 23 x 22 button.
constexpr int kFieldColumns = platform::kLocalToolButton.cx;
constexpr int kFieldRows = platform::kLocalToolButton.cy;

int tp_ScreenMask() { return ScreenWidthMask(platform::PrimaryScreenWidth()); }

// Looks for a part by name, ignoring case and passing over null names. The callback returns false
// on a match to end the walk, which also keeps a later name from overwriting found.
bool tp_ComponentExists(const std::string& name) {
    bool found = false;
    PaletteComponents().ForEachComponentName([&](const char* component) {
        found = component && CompareNoCase(component, name.c_str()) == 0;
        return !found;
    });
    return found;
}

}  // namespace

// The main bar is no document kind; -1 stands in for it here and in the call to
// ResetDefaultVisibility in OnBulkChange.
CMainToolBarPage::CMainToolBarPage() : CLocalToolBarPage(10189u, tp_MainDescription(), -1) {}

std::vector<ButtonEntry>& CMainToolBarPage::LiveButtons() { return MainButtons().entries; }

bool CMainToolBarPage::OnInitDialog() {
    CMainFrame* main = GetMainFrame();
    // What shows now is what the bars' flags say.
    if (main) main->SaveMainBarShownFlags();
    // As with the buttons, one copy is edited and the other kept for Revert. Without a main frame
    // to ask, each bar counts as shown.
    for (int bar = 0; bar < kMainBars; ++bar) savedBarShown_[bar] = barShown[bar] = main ? main->mainBarShown[bar] : 1;
    for (int s = 0; s < kPaletteSlots; ++s) savedSlots_[s] = slots[s] = MainButtons().slots[s];
    RefreshStrip();
    // Must follow the slots, the bar flags and the pictures: the base class fills the button list,
    // which needs the slot names for its items and the bar flags for the Show Tool Bar box.
    const bool focus = CLocalToolBarPage::OnInitDialog();
    SetLimitText(kTbSlotName, 100);
    AddSheetEdit(kTbSlotName);  // Esc in the name cancels the sheet
    return focus;
}

// Gives the palette slot behind the selected button. No selection and an ordinary command both end
// in a negative value, so callers need a single test.
int CMainToolBarPage::SelectedSlot() const {
    const int entry = SelectedEntry();
    if (entry < 0) return -1;
    return MainButtonStore::SlotOfCommand(working[static_cast<size_t>(entry)].command);
}

// Cuts the picture of each slot from one strip built out of the edited slots. It must run after a
// change to their cells and before the redraw, since both the list and the picture field draw from
// pictures_.
void CMainToolBarPage::RefreshStrip() {
    const std::vector<bool> strip = BuildPaletteStrip(slots);
    for (int s = 0; s < kPaletteSlots; ++s) pictures_[s] = PaletteSlotImage(strip, s);
}

// Returns a pointer into the page's own pictures_, which the caller must not free, or null for an
// ordinary button.
const platform::Image* CMainToolBarPage::ItemPicture(const ButtonEntry& entry) {
    const int slot = MainButtonStore::SlotOfCommand(entry.command);
    return slot >= 0 ? &pictures_[slot] : nullptr;
}

std::string CMainToolBarPage::ItemText(const ButtonEntry& entry) const {
    const int slot = MainButtonStore::SlotOfCommand(entry.command);
    if (slot < 0) return CLocalToolBarPage::ItemText(entry);
    const std::string& name = slots[slot].name;
    // Slots count from 0 but the label from 1, so an unnamed slot 0 reads "Palette button 1".
    return name.empty() ? "Palette button " + std::to_string(slot + 1) : name;
}

// Brings the palette controls and the Show Tool Bar box in line with a new selection. The name
// edit, Browse and the picture work only for a palette button; for others, or for entry -1, they
// are emptied and disabled.
void CMainToolBarPage::OnEntrySelected(int entry) {
    const int slot = entry >= 0 ? MainButtonStore::SlotOfCommand(working[static_cast<size_t>(entry)].command) : -1;
    SetText(kTbSlotName, slot >= 0 ? slots[slot].name : std::string());
    EnableControl(kTbSlotName, slot >= 0);
    EnableControl(kTbBrowse, slot >= 0);
    EnableControl(kTbPicture, slot >= 0);
    const int group = entry >= 0 ? working[static_cast<size_t>(entry)].group : -1;
    // Group numbers below kMainBars double as bar numbers, so the box shows the flag of the bar
    // that holds the selected button. Other groups have no bar and leave it cleared.
    SetCheck(kTbShowToolBar, group >= 0 && group < kMainBars && barShown[group] ? 1 : 0);
    // Forgets the last painted cell, so that a cell at the same place in the next button is not
    // taken for one already painted.
    lastColumn_ = lastRow_ = -1;
    Redraw(kTbPicture);
}

// Moves the text of the edit into the selected slot. It is called on loss of focus, on list
// clicks, after Browse and before the names are checked, often with nothing new, so an equal name
// returns without marking the page as changed.
void CMainToolBarPage::TakeSlotName() {
    const int slot = SelectedSlot();
    if (slot < 0) return;
    const std::string name = GetText(kTbSlotName);
    if (name == slots[slot].name) return;
    slots[slot].name = name;
    const int item = GetSel(kTbButtonList);
    if (item >= 0) SetItemText(kTbButtonList, item, ItemText(working[static_cast<size_t>(SelectedEntry())]));
    OnControlChanged();
}

// Runs after the base class has set the shown flags, and adjusts them for palette buttons. All Off
// needs no adjustment: it skips both blocks and leaves the flags of the bars alone.
void CMainToolBarPage::OnBulkChange(int id) {
    const int mask = tp_ScreenMask();
    if (id == kTbDefault) {
        // The default parts and pictures first, then the default buttons with
        // the palette buttons' rule.
        MainButtonStore defaults;
        defaults.ResetPaletteButtons();
        // Only the edited copies take the defaults; the program's own slots wait for
        // ApplyToProgram.
        for (int s = 0; s < kPaletteSlots; ++s) slots[s] = defaults.slots[s];
        RefreshStrip();
        ::ResetDefaultVisibility(-1, working, 1, mask);
    }
    if (id == kTbAllOn || id == kTbDefault) {
        // A palette button without a part stays hidden.
        for (ButtonEntry& e : working)
            if (const int slot = MainButtonStore::SlotOfCommand(e.command); slot >= 0 && slots[slot].name.empty())
                e.shown = 0;
        // Showing the buttons would have no effect on a hidden bar, so All On and Default turn on
        // the bars as well.
        for (int& shown : barShown) shown = 1;
    }
    // The selection has not moved, but its slot name and bar flag may have, so the dependent
    // controls are loaded again.
    OnEntrySelected(SelectedEntry());
    // The items show the new names.
    for (int item = 0; item < Count(kTbButtonList); ++item) {
        const auto entry = static_cast<size_t>(GetItemData(kTbButtonList, item));
        if (entry < working.size()) SetItemText(kTbButtonList, item, ItemText(working[entry]));
    }
}

void CMainToolBarPage::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (id == kTbShowToolBar && what == Notify::Clicked) {
        const int entry = SelectedEntry();
        const int group = entry >= 0 ? working[static_cast<size_t>(entry)].group : -1;
        // The box acts on the bar of the selected button, so without a selection, or for a group
        // that is no bar, the click changes nothing.
        if (group >= 0 && group < kMainBars) {
            barShown[group] = GetCheck(kTbShowToolBar) ? 1 : 0;
            OnControlChanged();
        }
        return;
    }
    if (id == kTbSlotName && what == Notify::FocusOut) {
        TakeSlotName();
        return;
    }
    if (id == kTbBrowse && what == Notify::Clicked) {
        const int slot = SelectedSlot();
        if (slot < 0) return;
        const std::string chosen = PaletteComponents().BrowseComponent(ParentSheet(), GetText(kTbSlotName));
        // An empty answer means no part was chosen, and the old name stays. A chosen one goes
        // through the edit and TakeSlotName, just like a typed name.
        if (!chosen.empty()) {
            SetText(kTbSlotName, chosen);
            TakeSlotName();
        }
        return;
    }
    if (id == kTbPicture && what == Notify::Clicked) return;  // the cells are painted by the mouse
    // Leaving the name edit by a list click takes its text first.
    if ((id == kTbButtonList || id == kTbGroupList) && what == Notify::SelChanged) TakeSlotName();
    CLocalToolBarPage::OnControl(id, what);
}

// The paintable cells lie three columns and three rows inside the button, so column 3, row 3 is
// cell 0, 0. A position on the border gives false and leaves x and y unset.
bool CMainToolBarPage::FieldCellToPixel(int column, int row, int* x, int* y) {
    if (column < 3 || column > 3 + kPaletteSlotColumns - 1 || row < 3 || row > 3 + kPaletteSlotRows - 1) return false;
    *x = column - 3;
    *y = row - 3;
    return true;
}

// Paints one cell of the selected slot and returns true only if a bit changed. The press inverts
// the cell and keeps the outcome in paintSet_; cells reached by dragging then take that state
// instead of being inverted. Pressing on a set cell therefore clears it and the drag goes on
// clearing.
bool CMainToolBarPage::PaintCell(int column, int row, bool first) {
    const int slot = SelectedSlot();
    int x = 0, y = 0;
    if (slot < 0 || !FieldCellToPixel(column, row, &x, &y)) return false;
    // Moves within one cell would repeat the same work, so they end here. A press always counts,
    // even on the cell painted last.
    if (!first && column == lastColumn_ && row == lastRow_) return false;
    lastColumn_ = column;
    lastRow_ = row;
    uint32_t& bits = slots[slot].rows[y];
    // Each row is a bit mask with the leftmost cell in the lowest bit. Column 5, row 4 gives x = 2
    // and y = 1, so bit is 4 in rows[1].
    const uint32_t bit = 1u << x;
    if (first) {
        bits ^= bit;
        paintSet_ = (bits & bit) != 0;
    } else {
        const uint32_t before = bits;
        bits = paintSet_ ? (bits | bit) : (bits & ~bit);
        if (bits == before) return false;
    }
    // The pictures come first, because both redraws below take their image from them.
    RefreshStrip();
    Redraw(kTbPicture);
    Redraw(kTbButtonList);
    OnControlChanged();
    return true;
}

void CMainToolBarPage::OnOwnerMouse(int id, platform::Point p, bool pressed) {
    if (id != kTbPicture) return;
    const platform::Rect field = GetItemRect(kTbPicture);
    // Two pixels are left out on each side, matching the area OnDrawItem fills. A field too small
    // to have an inside is refused before the divisions below.
    const int width = field.Width() - 4, height = field.Height() - 4;
    if (width <= 0 || height <= 0) return;
    // Scales the pixel to the button's grid. With 23 columns over an inside width of 92, p.x = 22
    // gives 20 * 23 / 92 = column 5.
    const int column = (p.x - 2) * kFieldColumns / width;
    const int row = (p.y - 2) * kFieldRows / height;
    // The test on p itself is needed because integer division rounds towards zero: with that width
    // p.x = 1 gives -23 / 92 = 0, which would pass for the first column.
    if (p.x < 2 || p.y < 2 || column >= kFieldColumns || row >= kFieldRows) return;
    PaintCell(column, row, pressed);
}

void CMainToolBarPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id != kTbPicture) {
        CLocalToolBarPage::OnDrawItem(item);
        return;
    }
    platform::DrawSurface* dc = item.surface;
    if (!dc) return;
    dc->FillRect(item.rect, platform::MakeColor(255, 255, 255));
    const int slot = SelectedSlot();
    if (slot < 0) return;
    // The button stretched over the field less two pixels each side, cell by cell.
    const platform::Rect inside{item.rect.left + 2, item.rect.top + 2, item.rect.right - 2, item.rect.bottom - 2};
    // The slot's picture covers only part of the button, so the rest stays grey as a border, as do
    // pixels for which GetPixel returns false.
    platform::Image button(kFieldColumns, kFieldRows, platform::MakeColor(192, 192, 192));
    const platform::Image& picture = pictures_[slot];
    for (int y = 0; y < kPaletteSlotRows; ++y)
        for (int x = 0; x < kPaletteSlotColumns; ++x) {
            platform::Color c = 0;
            if (picture.GetPixel(x, y, &c)) button.SetPixel(x + 3, y + 3, c);
        }
    dc->DrawImage(inside, button);
}

void CMainToolBarPage::OnPrompt(int id) {
    platform::PromptStrip* strip = LinkedPromptStrip();
    if (id == kTbButtonList && strip && strip->IsAttached()) {
        // A palette button's prompt is the caption of its part.
        const int slot = SelectedSlot();
        if (slot >= 0 && !slots[slot].name.empty()) {
            int position = 0, found = -1;
            PaletteComponents().ForEachComponentName([&](const char* name) {
                if (name && CompareNoCase(name, slots[slot].name.c_str()) == 0) found = position;
                // Counts null names too, so that found stays the position in the full walk, which
                // is what ComponentCaption is given.
                ++position;
                return found < 0;
            });
            if (found >= 0) {
                const std::string caption = PaletteComponents().ComponentCaption(found);
                if (!caption.empty()) {
                    strip->SetText(caption);
                    return;
                }
            }
        }
    }
    // Ordinary buttons arrive here, and so do palette buttons with no name, an unknown part or an
    // empty caption.
    CLocalToolBarPage::OnPrompt(id);
}

// Checks the shown palette buttons and stops at the first whose name is empty or unknown, leaving
// this page in front with that button selected. A name still in the edit is taken first, so the
// check sees what the user sees. Without a palette group in the list there is nothing to check.
bool CMainToolBarPage::CheckSlotNames() {
    TakeSlotName();
    if (std::find(groups.begin(), groups.end(), kPaletteButtonGroup) == groups.end()) return true;
    const MainButtonStore& store = MainButtons();
    for (int s = 0; s < kPaletteSlots; ++s) {
        // slotMap leads from a slot to its entry in the main button list. The same index fits
        // working, which began as a copy of that list; slots without an entry are passed over.
        const int index = store.slotMap[s];
        if (index < 0 || static_cast<size_t>(index) >= working.size()) continue;
        // A hidden button places nothing, whatever it names: the default
        // buttons name parts a library may not hold, and such a button must
        // not keep the sheet from closing.
        const bool hidden = working[static_cast<size_t>(index)].shown == 0;
        const std::string& name = slots[s].name;
        if (hidden || (!name.empty() && tp_ComponentExists(name))) continue;
        if (CPropertySheet2* sheet = ParentSheet()) {
            const int page = sheet->PageIndex(this);
            // The page is brought to the front before the report, so the message appears over the
            // button it concerns.
            if (page >= 0) sheet->SetActivePage(page);
        }
        Reporter().Report(FormattedMessage("Component name not found.").Parent(ParentSheet()));
        SelectEntry(kPaletteButtonGroup, index);
        return false;
    }
    return true;
}

// Puts slots and bar flags into the running program; OnOK passes the edited copies, Revert the
// saved ones. The slots must be stored before they are bound to their parts, and the bar flags set
// before the frame refreshes its strip and applies visibility. Without a main frame only the store
// changes.
void CMainToolBarPage::ApplyToProgram(const int (&shown)[kMainBars], const PaletteSlot (&from)[kPaletteSlots]) {
    MainButtonStore& store = MainButtons();
    for (int s = 0; s < kPaletteSlots; ++s) store.slots[s] = from[s];
    store.BindPaletteButtons(PaletteComponents());
    if (CMainFrame* main = GetMainFrame()) {
        for (int bar = 0; bar < kMainBars; ++bar) main->mainBarShown[bar] = shown[bar];
        main->RefreshPaletteStrip();
        main->ApplyMainButtonVisibility(true);
    }
}

void CMainToolBarPage::OnOK() {
    // Checked before anything is written, so a bad name leaves the live buttons as they were and
    // the sheet open for correction.
    if (opened_ && !CheckSlotNames()) {
        if (CPropertySheet2* sheet = ParentSheet()) sheet->SetStayOpenResult(-1);
        return;
    }
    // Writes the shown flags into the live entries, which must be done before ApplyToProgram
    // applies the visibility of the buttons.
    CLocalToolBarPage::OnOK();
    if (opened_) ApplyToProgram(barShown, slots);
}

void CMainToolBarPage::OnCancel() {
    Revert();
    CLocalToolBarPage::OnCancel();
}

void CMainToolBarPage::Revert() {
    if (!opened_) return;
    // The entries go back first, for the same reason as in OnOK: the visibility applied next has
    // to rest on the restored flags.
    CLocalToolBarPage::Revert();
    ApplyToProgram(savedBarShown_, savedSlots_);
}

}  // namespace shell
