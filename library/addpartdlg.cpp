/*
 * Runs the component wizard as one dialog: the controls of its nine pages exist together, and
 * ShowPage shows those of one page and hides the others. What the user enters stays in the
 * controls until LeavePage, called by Next, checks it and moves it into the working definition.
 * The order of the pages matters, because the type chosen on the second page decides which later
 * pages are passed over, what they say and which shapes are offered. On the last page OnOK adds
 * the working definition to the target library and then installs its file. The file name lives
 * outside the dialog and carries over to the next run.
 */
#include "library/addpartdlg.h"

#include <cstdio>

#include "core/chars.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "library/component_library.h"
#include "library/partslist.h"
#include "library/shape.h"
#include "shell/mainbuttons.h"
#include "shell/ui/filetypes.h"

namespace apd = addpartdlg;

namespace {

// The base dialog is given the address of this point, so it lives outside the sheet and is the
// same object in the next run.
platform::Point apd_position{-1, -1};

struct apd_PageControls {
    int page;
    std::vector<int> ids;
};
// An id belongs in one row only: ShowPage calls ShowControl row by row, so with an id in two rows
// the later row would win. The title and the four buttons at the bottom are left out and therefore
// stay visible on the pages.
const apd_PageControls kApdPages[] = {
    {apd::kNamePage, {apd::kName}},
    {apd::kDefinitionPage, {apd::kTypes}},
    {apd::kFilePage, {apd::kFilePrompt, apd::kFileName, apd::kBrowse, apd::kCopy}},
    {apd::kShapePage, {apd::kShapes, apd::kShowAll}},
    {apd::kMemoPage, {apd::kMemo}},
    {apd::kPalettePage, {apd::kPalette}},
    {apd::kDisplayPage,
     {apd::kShowPart, apd::kShowModel, apd::kShowPrimary, apd::kShowPinNames, apd::kShowPinNumbers, apd::kPartText,
      apd::kModelText, apd::kPrimaryText}},
    {apd::kAssignPage, {apd::kAssignText, apd::kAssign}},
    {apd::kFinishPage, {apd::kFinishText}},
};
// Indexed by addpartdlg::Page, so the order must follow that enum.
const char* const kApdTitles[] = {
    "Name", "Definition", "File", "Shape", "Memo", "Palette", "Display", "Assign Component Name", "Finish"};

// Controls of different pages share the same places, many of them at 7, 22. That works because
// ShowPage has one page visible at a time; a new control also needs its row in kApdPages.
platform::DialogDesc apd_Description() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Component Wizard";
    desc.cx = 300, desc.cy = 200;
    desc.controls = {
        ControlDesc{ControlKind::Static, apd::kTitle, "", 7, 7, 286, 10, 0},
        ControlDesc{ControlKind::Edit, apd::kName, "", 7, 22, 200, 12, 0},
        ControlDesc{ControlKind::ListBox, apd::kTypes, "", 7, 22, 200, 140, 0},
        ControlDesc{ControlKind::Static, apd::kFilePrompt, "", 7, 22, 286, 10, 0},
        ControlDesc{ControlKind::Edit, apd::kFileName, "", 7, 36, 220, 12, 0},
        ControlDesc{ControlKind::Button, apd::kBrowse, "Browse", 233, 35, 60, 14, 0},
        ControlDesc{ControlKind::CheckBox, apd::kCopy, "", 7, 56, 286, 10, 0},
        ControlDesc{ControlKind::ListView, apd::kShapes, "", 7, 22, 220, 140, 0},
        ControlDesc{ControlKind::Button, apd::kShowAll, "Show All", 233, 22, 60, 14, 0},
        ControlDesc{ControlKind::Edit, apd::kMemo, "", 7, 22, 286, 12, 0},
        ControlDesc{ControlKind::ListBox, apd::kPalette, "", 7, 22, 120, 120, 0},
        ControlDesc{ControlKind::CheckBox, apd::kShowPart, "Display PART Attribute.", 7, 22, 286, 10, 0},
        ControlDesc{ControlKind::Static, apd::kPartText, "This option sets the display flag for the PART attribute.",
                    17, 33, 276, 10, 0},
        ControlDesc{ControlKind::CheckBox, apd::kShowModel, "", 7, 47, 286, 10, 0},
        ControlDesc{ControlKind::Static, apd::kModelText, "", 17, 58, 276, 20, 0},
        ControlDesc{ControlKind::CheckBox, apd::kShowPrimary, "", 7, 82, 286, 10, 0},
        ControlDesc{ControlKind::Static, apd::kPrimaryText, "", 17, 93, 276, 10, 0},
        ControlDesc{ControlKind::CheckBox, apd::kShowPinNames, "Display Pin Names", 7, 110, 140, 10, 0},
        ControlDesc{ControlKind::CheckBox, apd::kShowPinNumbers, "Display Pin Numbers", 7, 124, 140, 10, 0},
        ControlDesc{ControlKind::Static, apd::kAssignText, "", 7, 22, 286, 50, 0},
        ControlDesc{ControlKind::CheckBox, apd::kAssign, "", 7, 78, 286, 10, 0},
        ControlDesc{ControlKind::Static, apd::kFinishText, "Finish adds the component to the library.", 7, 22, 286, 10,
                    0},
        ControlDesc{ControlKind::Button, apd::kBack, "< Back", 79, 180, 50, 14, 0},
        ControlDesc{ControlKind::DefaultButton, apd::kNext, "Next >", 131, 180, 50, 14, 0},
        ControlDesc{ControlKind::Button, 1, "Finish", 187, 180, 50, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 243, 180, 50, 14, 0},
    };
    return desc;
}

// Formats that use one %s simply ignore b. The result is cut at 511 characters, so a longer text
// needs a larger buffer. Neither argument may be null, which is why callers replace a missing
// attribute name first.
std::string apd_Format(const char* format, const char* a, const char* b = "") {
    char buffer[512];
    snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

}  // namespace

// The string is built on the first call and handed out by reference: LeavePage assigns through it,
// and OnInitDialog and OnOK read the same object.
std::string& AddPartWizardFileName() {
    static std::string name;
    return name;
}

CCompNewSheet::CCompNewSheet(const ImportTarget& target, platform::Window* parent)
    : CDialog2(apd::kSheetId, &apd_position, parent), target_(target) {
    SetDescription(apd_Description());
    // Subckt is the starting type, so it is the row selected when the Definition page is first
    // shown.
    working_.type = kTypeSubckt;
    working_.SetMemo("");
}

bool CCompNewSheet::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(apd::kFileName, AddPartWizardFileName());
    SetCheck(apd::kCopy, 1);
    SetCheck(apd::kShowPart, 1);
    AddColumn(apd::kShapes, "Shape", 200);
    // "None" takes row 0, so the palettes start at row 1 and the row number is itself the value
    // LeavePage stores in the palette bits.
    Add(apd::kPalette, "None");
    // The palettes by the names the user gave them.
    for (int i = 0; i < shell::kComponentPalettes; ++i) Add(apd::kPalette, shell::ComponentPaletteName(i));
    SetSel(apd::kPalette, 0);
    ShowPage(apd::kNamePage);
    return true;
}

// Only shows a page and takes nothing from the one being left; that is LeavePage's work. The page
// must be a valid Page value, since it indexes the titles unchecked.
void CCompNewSheet::ShowPage(int page) {
    page_ = page;
    for (const apd_PageControls& p : kApdPages)
        for (int id : p.ids) ShowControl(id, p.page == page);
    SetText(apd::kTitle, kApdTitles[page]);
    EnableControl(apd::kBack, page != apd::kNamePage);
    EnableControl(apd::kNext, page != apd::kFinishPage);
    EnableControl(1, page == apd::kFinishPage);
    const int type = working_.type;
    switch (page) {
    case apd::kDefinitionPage:
        // Filled on the first visit only, so coming back neither doubles the rows nor loses the
        // selection. Types that are not listed are skipped, which makes row and type number
        // differ; the item data keeps the type.
        if (!typesFilled_) {
            typesFilled_ = true;
            for (int t = 0; t < kComponentTypeCount; ++t) {
                if (!IsListedComponentType(t)) continue;
                const int row = Add(apd::kTypes, ComponentTypeTable[t].name);
                SetItemData(apd::kTypes, row, t);
                if (t == type) SetSel(apd::kTypes, row);
            }
        }
        break;
    case apd::kFilePage: {
        const char* prompt = type == kTypeSubckt  ? "Enter the name of the file containing the subckt."
                             : type == kTypeMacro ? "Enter the name of the macro file"
                             : HasModelType(type) ? "Enter the name of the file containing the model statement."
                                                  : "";
        SetText(apd::kFilePrompt, prompt);
        SetText(apd::kCopy, CopyToLibraryFolderText());
        // Copying means nothing without a file name. OnControl keeps the same rule while the user
        // types.
        EnableControl(apd::kCopy, !GetText(apd::kFileName).empty());
        break;
    }
    // Built again on each visit, because the type or the pins that decide which definitions are
    // alike may have changed since the last one.
    case apd::kShapePage: FillShapes(false); break;
    case apd::kDisplayPage: ApplyDisplayTexts(); break;
    case apd::kAssignPage: {
        // Types without such an attribute get "MODEL", since a null pointer must not reach the %s
        // in the format.
        const char* attribute = ModelNameAttributeName(type) ? ModelNameAttributeName(type) : "MODEL";
        SetText(apd::kAssignText,
                apd_Format("When enabled, this option places the component name into the %s attribute when the "
                           "component is placed in a schematic. This option disables the Attribute dialog box "
                           "because the electrical characteristics for the part have already been defined.",
                           attribute));
        SetText(apd::kAssign, apd_Format("Assign Component Name to %s.", attribute));
        break;
    }
    default: break;
    }
}

// Fits the Display page to the type: options that do not apply are greyed and stay in place.
// Without a primary attribute the check box reads "N/A".
void CCompNewSheet::ApplyDisplayTexts() {
    const int type = working_.type;
    EnableControl(apd::kShowPart, IsRealPartType(type));
    EnableControl(apd::kPartText, IsRealPartType(type));
    const char* model = ModelAttributeName(type) ? ModelAttributeName(type) : "MODEL";
    SetText(apd::kModelText, apd_Format("This option sets the display flag for the %s attribute.  The %s attribute is "
                                        "the name of the model statement that characterizes the electrical behavior "
                                        "of the part.",
                                        model, model));
    SetText(apd::kShowModel, apd_Format("Display %s Attribute.", model));
    EnableControl(apd::kShowModel, HasModelType(type));
    EnableControl(apd::kModelText, HasModelType(type));
    const char* primary = PrimaryAttributeName(type);
    SetText(apd::kPrimaryText,
            apd_Format("This option sets the display flag for the %s attribute.", primary ? primary : ""));
    SetText(apd::kShowPrimary, primary ? apd_Format("Display %s Attribute.", primary) : std::string("N/A"));
    EnableControl(apd::kShowPrimary, PrimaryAttributeExists(type));
    EnableControl(apd::kPrimaryText, PrimaryAttributeExists(type));
}

// Offers the shapes of like definitions, or the full list when asked for or when there are no like
// ones. The rows are added in the order of shapes_, and LeavePage uses the selected row as an
// index into it, so the two must stay in step.
void CCompNewSheet::FillShapes(bool all) {
    int preselected = 0;
    shapes_ = all ? std::vector<ShapeChoice>() : LikeDefinitionShapes(working_, &preselected);
    if (shapes_.empty()) shapes_ = AllShapeChoices();
    Reset(apd::kShapes);
    for (const ShapeChoice& row : shapes_) Add(apd::kShapes, row.shape->name);
    if (!shapes_.empty()) SetSel(apd::kShapes, preselected);
}

// Commits the current page to the working definition. On false the message has been dealt with,
// the focus is back on the faulty field and the caller must stay on the page. Back does not come
// through here.
bool CCompNewSheet::LeavePage() {
    const int type = working_.type;
    switch (page_) {
    case apd::kNamePage: {
        std::string text = GetText(apd::kName);
        const std::string name = TrimWhitespace(text.data());
        if (const int code = CheckNewComponentName(name.c_str()); code != 0) {
            Reporter().Report(Message(code));
            FocusControl(apd::kName);
            return false;
        }
        working_.SetName(name.c_str());
        return true;
    }
    case apd::kDefinitionPage: {
        // Leaving this page drops the shape even if the type stays the same, so the Shape page
        // starts without a working shape. The direct assignment leaves the link null whatever
        // SetShapeLink does with a null argument.
        working_.SetShapeLink(nullptr);
        working_.shapeLink = nullptr;
        const int row = GetSel(apd::kTypes);
        if (row >= 0) working_.type = static_cast<int32_t>(GetItemData(apd::kTypes, row));
        return true;
    }
    case apd::kFilePage: {
        std::string text = GetText(apd::kFileName);
        // Stored before the check, so a name that is refused is still the one offered in the next
        // run.
        AddPartWizardFileName() = TrimWhitespace(text.data());
        std::string path;
        if (const int code = ApplyComponentFile(working_, AddPartWizardFileName().c_str(), &path); code != 0) {
            if (code != kResultShown) Reporter().Report(Message(code).Args(path.c_str()));
            FocusControl(apd::kFileName);
            return false;
        }
        return true;
    }
    case apd::kShapePage: {
        // With no row selected the shape passed on is null, which ApplyShapeChoice takes as the
        // placeholder.
        const int row = GetSel(apd::kShapes);
        ApplyShapeChoice(working_, row >= 0 && row < static_cast<int>(shapes_.size())
                                       ? shapes_[static_cast<size_t>(row)].shape
                                       : nullptr);
        return true;
    }
    case apd::kMemoPage: working_.SetMemo(GetText(apd::kMemo).c_str()); return true;
    case apd::kPalettePage: {
        // Row 3 clears the palette bits and puts 3 in their place. No selection, or a row above 9,
        // leaves the mask alone.
        const int row = GetSel(apd::kPalette);
        if (row >= 0 && row <= 9)
            working_.mask = static_cast<uint16_t>((working_.mask & ~kDefPaletteMask) | static_cast<uint16_t>(row));
        return true;
    }
    case apd::kDisplayPage: {
        // Sets or clears one flag and leaves the other mask bits as they are; the cast undoes the
        // promotion to int.
        auto bit = [&](int id, uint16_t flag) {
            working_.mask = static_cast<uint16_t>(GetCheck(id) ? working_.mask | flag : working_.mask & ~flag);
        };
        bit(apd::kShowPart, kDefShowPartName);
        bit(apd::kShowModel, kDefShowModelName);
        bit(apd::kShowPrimary, kDefShowPrimaryAttribute);
        bit(apd::kShowPinNames, kDefShowPinText);
        bit(apd::kShowPinNumbers, kDefShowPinNumbers);
        return true;
    }
    case apd::kAssignPage:
        working_.mask = static_cast<uint16_t>(GetCheck(apd::kAssign) ? working_.mask | kDefCopyNameToAttribute
                                                                     : working_.mask & ~kDefCopyNameToAttribute);
        return true;
    default: (void)type; return true;
    }
}

void CCompNewSheet::Next() {
    if (page_ == apd::kFinishPage || !LeavePage()) return;
    // Read after LeavePage, because leaving the Definition page is what changes the type. Without
    // a file, Definition (1) goes on to Shape (3) and Display (6) to Finish (8).
    const bool hasFile = TypeHasFile(working_.type);
    int next = page_ + 1;
    if (page_ == apd::kDefinitionPage && !hasFile) next = apd::kShapePage;
    if (page_ == apd::kDisplayPage && !hasFile) next = apd::kFinishPage;
    ShowPage(next);
}

// Mirrors the jumps of Next: for a type without a file, Shape returns to Definition and Finish to
// Display. The page left this way is neither checked nor applied, though its controls keep their
// contents.
void CCompNewSheet::Back() {
    if (page_ == apd::kNamePage) return;
    const bool hasFile = TypeHasFile(working_.type);
    int previous = page_ - 1;
    if (page_ == apd::kShapePage && !hasFile) previous = apd::kDefinitionPage;
    if (page_ == apd::kFinishPage && !hasFile) previous = apd::kDisplayPage;
    ShowPage(previous);
}

void CCompNewSheet::OnControl(int id, platform::Notify what) {
    if (id == apd::kFileName && what == platform::Notify::TextChanged) {
        EnableControl(apd::kCopy, !GetText(apd::kFileName).empty());
        return;
    }
    if (what != platform::Notify::Clicked) return;
    switch (id) {
    case apd::kNext: Next(); return;
    case apd::kBack: Back(); return;
    case apd::kShowAll: FillShapes(true); return;
    case apd::kBrowse: {
        char path[kPathSize];
        CopyTextBounded(path, GetText(apd::kFileName).c_str(), sizeof path);
        // The dialog starts from the name already entered, and the field changes only when the
        // result is 1.
        if (BrowseForModelFile(this, path, sizeof path, working_.type, 0, true) == 1) SetText(apd::kFileName, path);
        return;
    }
    default: return;
    }
}

// Before the last page OK acts as Next, so confirming early cannot add a half-filled definition.
void CCompNewSheet::OnOK() {
    if (page_ != apd::kFinishPage) {
        Next();
        return;
    }
    if (!target_.library) return;
    added_ = AddWizardPart(*target_.library, target_.group, working_);
    if (!added_) {
        // The dialog stays open with the working definition untouched, so Finish can be tried
        // again.
        Reporter().Report(Message(kResultNoMemory));
        return;
    }
    // The type is tested as well as the name, because the remembered name may come from an earlier
    // run while this type never showed the File page. A failed installation is reported, but the
    // component stays added and the dialog closes.
    if (TypeHasFile(working_.type) && !AddPartWizardFileName().empty()) {
        const int code = InstallLibraryFile(AddPartWizardFileName().c_str(), GetCheck(apd::kCopy) != 0, kPathLibrary);
        if (code != 0 && code != kResultShown) Reporter().Report(Message(code).Args("NOM.LIB"));
    }
    EndDialogSavingRect(1);
}

ComponentDef* RunAddPartWizard(const ImportTarget& target, platform::Window* parent) {
    CCompNewSheet sheet(target, parent);
    // The result of DoModal is not needed: added_ stays null unless Finish succeeded.
    sheet.DoModal();
    return sheet.Added();
}
