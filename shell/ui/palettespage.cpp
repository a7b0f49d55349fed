// The "Component Palettes" page (see palettespage.h).
#include "shell/ui/palettespage.h"

#include "shell/ui/mainframe.h"

namespace shell {

namespace {

// The palette's components: those its window lists, or, before the windows
// exist (a run without main bars), those the libraries give it.
bool pp_HasComponents(int palette) {
    // PaletteContents takes an index from 0, while CollectPaletteComponents below counts from 1.
    if (CMainFrame* main = GetMainFrame(); main && main->HasComponentPalettes())
        return !main->PaletteContents(palette).empty();
    return !CollectPaletteComponents(PaletteComponents(), palette + 1).empty();
}

// Without a main frame the palette counts as not shown.
bool pp_Shown(int palette) {
    CMainFrame* main = GetMainFrame();
    return main && main->IsComponentPaletteVisible(palette);
}

platform::DialogDesc pp_Description() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Component Palettes";
    d.cx = 262;
    d.cy = 160;
    for (int n = 0; n < kComponentPalettes; ++n) {
        // Lays the palettes out three to a row. Index 5 falls in column 2 of row 1, giving x = 7 +
        // 2 * 84 = 175 and y = 4 + 51 = 55.
        const int x = 7 + (n % 3) * 84;
        const int y = 4 + (n / 3) * 51;
        d.controls.push_back(ControlDesc{ControlKind::GroupBox, -1, "Palette " + std::to_string(n + 1), x, y, 80, 47, 0});
        d.controls.push_back(ControlDesc{ControlKind::Static, -1, "Name", x + 6, y + 15, 22, 8, 0});
        d.controls.push_back(ControlDesc{ControlKind::Edit, kPalettesNameFirst + n, "", x + 30, y + 13, 44, 12, 0});
        d.controls.push_back(ControlDesc{ControlKind::CheckBox, kPalettesShowFirst + n, "Show", x + 6, y + 31, 40, 10, 0});
    }
    return d;
}

}  // namespace

CComponentPalettesPage::CComponentPalettesPage() : CPropertyPage2(10188u, 0) { SetDescription(pp_Description()); }

bool CComponentPalettesPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    for (int n = 0; n < kComponentPalettes; ++n) {
        // Names and shown flags are saved before the user can change them, because OnCancel
        // applies exactly these values.
        savedName_[n] = ComponentPaletteName(n);
        savedShown_[n] = pp_Shown(n);
        SetText(kPalettesNameFirst + n, savedName_[n]);
        AddSheetEdit(kPalettesNameFirst + n);  // Esc in a name cancels the sheet
        SetCheck(kPalettesShowFirst + n, savedShown_[n] ? 1 : 0);
        EnableControl(kPalettesShowFirst + n, pp_HasComponents(n));
    }
    // Lets OnOK and OnCancel act. Without this guard, a cancel on a page that was never
    // initialised would apply empty names and hide all the palettes.
    opened_ = true;
    return focus;
}

// Reports edits to the sheet, then still passes the notification on to the base class.
void CComponentPalettesPage::OnControl(int id, platform::Notify what) {
    const bool name = id >= kPalettesNameFirst && id < kPalettesNameFirst + kComponentPalettes;
    const bool show = id >= kPalettesShowFirst && id < kPalettesShowFirst + kComponentPalettes;
    if ((name && what == platform::Notify::TextChanged) || (show && what == platform::Notify::Clicked))
        OnControlChanged();
    CPropertyPage2::OnControl(id, what);
}

// The name is stored first because SetComponentPaletteChoice reads it back for the bar's title.
// Without a main frame the name alone is kept.
void CComponentPalettesPage::Apply(int palette, const std::string& name, bool shown) {
    ComponentPaletteName(palette) = name;
    if (CMainFrame* main = GetMainFrame()) main->SetComponentPaletteChoice(palette, shown);
}

void CComponentPalettesPage::OnOK() {
    if (opened_) {
        for (int n = 0; n < kComponentPalettes; ++n) {
            std::string name = GetText(kPalettesNameFirst + n);
            // An emptied name keeps the palette's old one.
            if (name.empty()) name = ComponentPaletteName(n);
            // Puts the name in force into the edit, so an emptied one shows the old name again if
            // the page stays open.
            SetText(kPalettesNameFirst + n, name);
            Apply(n, name, GetCheck(kPalettesShowFirst + n) != 0);
        }
    }
    CPropertyPage2::OnOK();
}

void CComponentPalettesPage::OnCancel() {
    // Applies to all palettes whether or not they were changed, so no record of single changes is
    // needed.
    if (opened_)
        for (int n = 0; n < kComponentPalettes; ++n) Apply(n, savedName_[n], savedShown_[n]);
    CPropertyPage2::OnCancel();
}

}  // namespace shell
