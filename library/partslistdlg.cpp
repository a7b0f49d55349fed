/*
 * Two dialogs built from control descriptions in code. The Parts List dialog copies the shared
 * settings into its controls, and on OK copies them back before it has the listing written. The
 * cost and power dialog gathers its controls into one change, applies it at each press of Set and
 * stays open until closed. Its result tells the caller whether any definition was written.
 */
#include "library/partslistdlg.h"

#include <cstring>

#include "core/chars.h"
#include "core/paths.h"
#include "library/component_library.h"
#include "platform/ui/commondlg.h"

namespace pld = partslistdlg;

namespace {

// The dialog base receives the addresses of these positions, so they have to outlive each dialog
// object; being static, they also carry over from one opening to the next.
platform::Point pld_listPosition{-1, -1};
platform::Point pld_setPosition{-1, -1};

// The Group style sits on the first radio button of each set and separates delimiter, qualifier
// and Show choices. Radio rows are 12 units apart: the Delimiter box ends at 38 + 66 = 104 and its
// last button at 96, so a fifth button at 98 to 108 would need a taller box, and the Show box
// below already starts at 108.
platform::DialogDesc pld_ListDescription() {
    using platform::ControlDesc;
    using platform::ControlKind;
    const uint32_t group = platform::style::Group;
    platform::DialogDesc desc;
    desc.caption = "Parts List";
    desc.cx = 280, desc.cy = 170;
    desc.controls = {
        ControlDesc{ControlKind::Static, -1, "File Name", 7, 7, 60, 10, 0},
        ControlDesc{ControlKind::Edit, pld::kFileName, "", 7, 19, 200, 12, 0},
        ControlDesc{ControlKind::Button, pld::kBrowse, "Browse", 212, 18, 60, 14, 0},
        ControlDesc{ControlKind::GroupBox, -1, "Delimiter", 7, 38, 80, 66, 0},
        ControlDesc{ControlKind::RadioButton, pld::kTabs, "Tabs", 13, 50, 70, 10, group},
        ControlDesc{ControlKind::RadioButton, pld::kSemicolon, "Semicolon", 13, 62, 70, 10, 0},
        ControlDesc{ControlKind::RadioButton, pld::kCommas, "Commas", 13, 74, 70, 10, 0},
        ControlDesc{ControlKind::RadioButton, pld::kSpaces, "Spaces", 13, 86, 70, 10, 0},
        ControlDesc{ControlKind::GroupBox, -1, "Text Qualifier", 93, 38, 90, 54, 0},
        ControlDesc{ControlKind::RadioButton, pld::kDoubleQuotes, "Double Quotes", 99, 50, 80, 10, group},
        ControlDesc{ControlKind::RadioButton, pld::kSingleQuotes, "Single Quotes", 99, 62, 80, 10, 0},
        ControlDesc{ControlKind::RadioButton, pld::kNoQualifier, "None", 99, 74, 80, 10, 0},
        ControlDesc{ControlKind::GroupBox, -1, "Columns", 189, 38, 83, 78, 0},
        ControlDesc{ControlKind::CheckBox, pld::kMemo, "Memo", 195, 50, 70, 10, 0},
        ControlDesc{ControlKind::CheckBox, pld::kDefinition, "Definition", 195, 62, 70, 10, 0},
        ControlDesc{ControlKind::CheckBox, pld::kShape, "Shape", 195, 74, 70, 10, 0},
        ControlDesc{ControlKind::CheckBox, pld::kCost, "Cost", 195, 86, 70, 10, 0},
        ControlDesc{ControlKind::CheckBox, pld::kPower, "Power", 195, 98, 70, 10, 0},
        ControlDesc{ControlKind::GroupBox, -1, "Show", 7, 108, 176, 40, 0},
        ControlDesc{ControlKind::RadioButton, pld::kAllParts, "All Parts", 13, 120, 100, 10, group},
        ControlDesc{ControlKind::RadioButton, pld::kSelectedGroup, "Selected Group Only", 13, 132, 100, 10, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 160, 152, 52, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 220, 152, 52, 14, 0},
    };
    return desc;
}

platform::DialogDesc pld_SetDescription() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Set Cost and Power";
    desc.cx = 220, desc.cy = 110;
    // Set starts disabled because no type is selected and no value is ticked yet; UpdateSetButton
    // enables it later.
    desc.controls = {
        ControlDesc{ControlKind::Static, -1, "Definition", 7, 9, 50, 10, 0},
        ControlDesc{ControlKind::ComboBox, pld::kTypeCombo, "", 60, 7, 100, 120, 0},
        ControlDesc{ControlKind::CheckBox, pld::kCostCheck, "Cost", 7, 28, 50, 10, 0},
        ControlDesc{ControlKind::Edit, pld::kCostText, "", 60, 26, 100, 12, 0},
        ControlDesc{ControlKind::CheckBox, pld::kPowerCheck, "Power", 7, 46, 50, 10, 0},
        ControlDesc{ControlKind::Edit, pld::kPowerText, "", 60, 44, 100, 12, 0},
        ControlDesc{ControlKind::CheckBox, pld::kOnlyZero, "Set Only Zero Values", 7, 64, 120, 10, 0},
        ControlDesc{ControlKind::DefaultButton, pld::kSet, "Set", 166, 7, 47, 14, platform::style::Disabled},
        ControlDesc{ControlKind::Button, pld::kClose, "Close", 166, 25, 47, 14, 0},
    };
    return desc;
}

}  // namespace

// ---- Parts List ------------------------------------------------------------------------------

CPartsListDlg::CPartsListDlg(ComponentLibrary& library, const ComponentGroup* group, platform::Window* parent)
    : CDialog2(pld::kPartsListDialogId, &pld_listPosition, parent), library_(library), group_(group) {
    SetDescription(pld_ListDescription());
    char name[kPathSize];
    // The proposed file name is the library's path with its extension replaced by TXT, so the
    // listing lands beside the library. The work is done in a bounded local buffer because the
    // path helpers edit the text in place.
    CopyTextBounded(name, library.path.c_str(), sizeof name);
    if (char* dot = FindExtension(name)) *dot = '\0';
    ChangeExtension(name, "TXT", sizeof name);
    fileName_ = name;
}

bool CPartsListDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    const PartsListOptions& o = PartsListSettings();
    SetText(pld::kFileName, fileName_);
    // The radio ids must run in the order of the enumerations, since the enumeration value is
    // added to the first id: kSpaces is 3, so kTabs + 3 has to be the Spaces button. OnOK
    // subtracts the same base to get back.
    CheckRadio(pld::kTabs, pld::kSpaces, pld::kTabs + o.delimiter);
    CheckRadio(pld::kDoubleQuotes, pld::kNoQualifier, pld::kDoubleQuotes + o.qualifier);
    CheckRadio(pld::kAllParts, pld::kSelectedGroup, o.selectedGroupOnly ? pld::kSelectedGroup : pld::kAllParts);
    SetCheck(pld::kMemo, o.memo);
    SetCheck(pld::kDefinition, o.definition);
    SetCheck(pld::kShape, o.shape);
    SetCheck(pld::kCost, o.cost);
    SetCheck(pld::kPower, o.power);
    return true;
}

void CPartsListDlg::OnControl(int id, platform::Notify what) {
    // Other controls need no handling here, because their state is read once in OnOK.
    if (id != pld::kBrowse || what != platform::Notify::Clicked) return;
    platform::FileDialog dialog(platform::FileDialog::Mode::Save);
    dialog.SetFilter("All Files (*.*)|*.*|");
    char folder[kPathSize] = "";
    // The folder comes from the name now in the field, not from the library, so browsing starts
    // where the user last pointed.
    GetDirectory(folder, GetText(pld::kFileName).c_str());
    dialog.SetInitialPath(folder);
    // Only an accepted, non-empty choice replaces the field; after a cancel the typed name stays.
    if (dialog.DoModal(this) == 1 && !dialog.Path().empty()) SetText(pld::kFileName, dialog.Path());
}

// The choices go into the shared settings before the write is tried, so they are kept even when
// the write fails and the dialog stays open.
void CPartsListDlg::OnOK() {
    PartsListOptions& o = PartsListSettings();
    // OnInitDialog checked one button in each set, so the difference is a valid enumeration value:
    // with Commas checked it is 2, which is PartsListOptions::kCommas.
    o.delimiter = static_cast<PartsListOptions::Delimiter>(GetCheckedRadio(pld::kTabs, pld::kSpaces) - pld::kTabs);
    o.qualifier = static_cast<PartsListOptions::Qualifier>(GetCheckedRadio(pld::kDoubleQuotes, pld::kNoQualifier) -
                                                           pld::kDoubleQuotes);
    o.selectedGroupOnly = GetCheckedRadio(pld::kAllParts, pld::kSelectedGroup) == pld::kSelectedGroup;
    o.memo = GetCheck(pld::kMemo) != 0;
    o.definition = GetCheck(pld::kDefinition) != 0;
    o.shape = GetCheck(pld::kShape) != 0;
    o.cost = GetCheck(pld::kCost) != 0;
    o.power = GetCheck(pld::kPower) != 0;
    std::string text = GetText(pld::kFileName);
    // Trimming works on the buffer of the local string, so that string must stay alive until the
    // result has been copied into fileName_.
    fileName_ = TrimWhitespace(text.data());
    // Any nonzero result keeps the dialog open with the focus on the file name, including a
    // nonzero code from opening the window after the file itself was written.
    if (WritePartsList(library_, group_, o, fileName_.c_str()) != 0) {
        FocusControl(pld::kFileName);
        return;
    }
    EndDialogSavingRect(1);
}

// ---- Set Cost and Power ------------------------------------------------------------------------

CCompSetDlg::CCompSetDlg(platform::Window* parent) : CDialog2(pld::kCostPowerDialogId, &pld_setPosition, parent) {
    SetDescription(pld_SetDescription());
}

bool CCompSetDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    for (int type = 0; type < kComponentTypeCount; ++type) {
        if (!IsListedComponentType(type)) continue;
        const int index = Add(pld::kTypeCombo, ComponentTypeTable[type].name);
        // The type number is stored with the item because unlisted types are skipped, so positions
        // and types differ: if type 0 is not listed, type 1 can sit at position 0.
        SetItemData(pld::kTypeCombo, index, type);
    }
    // Matches the default of CostPowerChange, so existing nonzero values are kept unless the user
    // clears the box.
    SetCheck(pld::kOnlyZero, 1);
    UpdateSetButton();
    return true;
}

// Set needs a selected type and at least one ticked value. It has to be called after each change
// to those three controls, and once at the start.
void CCompSetDlg::UpdateSetButton() {
    EnableControl(pld::kSet, GetSel(pld::kTypeCombo) >= 0 && (GetCheck(pld::kCostCheck) || GetCheck(pld::kPowerCheck)));
}

void CCompSetDlg::Set() {
    CostPowerChange change;
    change.setCost = GetCheck(pld::kCostCheck) != 0;
    change.setPower = GetCheck(pld::kPowerCheck) != 0;
    const int selected = GetSel(pld::kTypeCombo);
    // Repeats the conditions of the button, so a call without a selection or a ticked value
    // changes nothing.
    if ((!change.setCost && !change.setPower) || selected < 0) return;
    change.type = static_cast<int>(GetItemData(pld::kTypeCombo, selected));
    change.onlyZero = GetCheck(pld::kOnlyZero) != 0;
    int error = 0;
    // Both fields are evaluated whether ticked or not; SetCostAndPower ignores a value whose flag
    // is off.
    change.cost = NumericFields().EvaluateNumericText(GetText(pld::kCostText).c_str(), &error, true);
    change.power = NumericFields().EvaluateNumericText(GetText(pld::kPowerText).c_str(), &error, true);
    // The flag is only ever raised here. With only zero values set, a first press turning cost 0
    // into 2.5 raises it; a second press with 3 finds no zero cost and returns false, yet the
    // earlier change still counts.
    if (SetCostAndPower(change)) changed_ = true;
}

void CCompSetDlg::OnControl(int id, platform::Notify what) {
    switch (id) {
    case pld::kCostCheck:
    case pld::kPowerCheck:
    case pld::kTypeCombo: UpdateSetButton(); return;
    case pld::kSet:
        if (what == platform::Notify::Clicked) Set();
        return;
    case pld::kClose:
        // Ends with 1 when any press of Set wrote a definition, else with 2. Closing undoes
        // nothing, as each press has already changed the libraries in memory.
        if (what == platform::Notify::Clicked) EndDialogSavingRect(changed_ ? 1 : 2);
        return;
    default: return;
    }
}
