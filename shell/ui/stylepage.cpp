/*
 * Edits the program's list of named text styles in place, through a colour-and-font page whose
 * rows point at the fonts inside that list. Adding or erasing a style can move those fonts, so the
 * edits are stored first, the list is changed next, and Rebuild then makes the rows again. The
 * list as first seen is kept in a copy, which Cancel assigns back once the rows are gone.
 */
#include "shell/ui/stylepage.h"

namespace shell {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
namespace sp = stylepage;
namespace cf = colorfont;

CPrefStylePage::CPrefStylePage() : CColorFontPage(sp::kTemplate, 0, 1) {
    platform::DialogDesc desc = Description("Style", "Styles", false, true);
    std::erase_if(desc.controls, [](const ControlDesc& c) { return c.id == cf::kSetDefault; });
    desc.controls.push_back(ControlDesc{ControlKind::Static, -1, "Name", 230, 7, 80, 8, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Edit, sp::kName, "", 230, 17, 80, 12, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, sp::kAdd, "&Add", 230, 36, 80, 14, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, sp::kDelete, "&Delete", 230, 54, 80, 14, 0});
    SetDescription(std::move(desc));
}

void CPrefStylePage::AddRows() {
    for (TextStyle& style : TextStyles()) AddRow(style.name, 0, kRowHasColor | kRowHasFont, &style.font, nullptr);
}

bool CPrefStylePage::OnInitDialog() {
    if (!savedTaken_) {
        // Copied once per page object, so a second initialisation cannot replace the original
        // styles with edited ones.
        saved_ = TextStyles();
        savedTaken_ = true;
    }
    CColorFontPage::OnInitDialog();
    EnableControl(sp::kName, SelectedRow() >= 0);
    EnableControl(sp::kDelete, !Rows().empty());
    ShowName();
    return true;
}

void CPrefStylePage::ShowName() {
    const int row = SelectedRow();
    const std::vector<TextStyle>& styles = TextStyles();
    SetText(sp::kName, row >= 0 && row < static_cast<int>(styles.size()) ? styles[row].name : std::string());
}

void CPrefStylePage::TakeName() {
    const int row = SelectedRow();
    std::vector<TextStyle>& styles = TextStyles();
    if (row < 0 || row >= static_cast<int>(styles.size())) return;
    const std::string text = GetText(sp::kName);
    // An equal name ends here, so leaving the edit without typing does not mark the page as
    // changed.
    if (text == styles[row].name) return;
    styles[row].name = text;
    // The name is held by the style, the row and the list line. All three are set, which spares a
    // full Rebuild.
    Rows()[row].name = text;
    SetItemText(cf::kRows, row, text);
    SetSel(cf::kRows, row);
    OnControlChanged();
}

void CPrefStylePage::StoreRows() {
    StoreSelectedRow();
    WriteTargets(false);
}

void CPrefStylePage::Rebuild(int index) {
    // The font controls must let go of the rows before they are made again.
    LoadFontSpec(nullptr, 0);
    ClearRows();
    AddRows();
    for (ColorFontItem& row : Rows()) {
        row.initialFont = row.font;
        row.initialColor = row.color;
    }
    Grid().FillList();
    const bool any = !Rows().empty();
    if (index < 0) index = 0;
    // Keeps the selection in range. Deleting row 0 of three passes -1, which becomes 0; deleting
    // the only row passes -1, then 0, and ends at -1 with `any` false.
    if (index >= static_cast<int>(Rows().size())) index = static_cast<int>(Rows().size()) - 1;
    SetSel(cf::kRows, any ? index : -1);
    EnableControl(sp::kName, any);
    EnableControl(sp::kDelete, any);
    LoadRow(SelectedRow());
    ShowName();
    Redraw(cf::kRows);
}

void CPrefStylePage::OnControl(int id, Notify what) {
    switch (id) {
    case sp::kName:
        if (what == Notify::TextChanged || what == Notify::FocusOut) TakeName();
        return;
    case sp::kAdd:
        if (what != Notify::Clicked) return;
        // push_back may reallocate the list and leave the row targets dangling, so pending edits
        // are written through them beforehand.
        StoreRows();
        {
            TextStyle style;
            style.name = "New Style";
            style.font.SetDefault();
            TextStyles().push_back(std::move(style));
        }
        Rebuild(static_cast<int>(TextStyles().size()) - 1);
        OnControlChanged();
        return;
    case sp::kDelete: {
        const int row = SelectedRow();
        if (what != Notify::Clicked || row < 0) return;
        StoreRows();
        TextStyles().erase(TextStyles().begin() + row);
        // Selects the style above the erased one, or the new first one when row 0 went.
        Rebuild(row - 1);
        OnControlChanged();
        return;
    }
    default: break;
    }
    CColorFontPage::OnControl(id, what);
    if (id == cf::kRows && what == Notify::SelChanged) ShowName();
}

void CPrefStylePage::CopyFromDefaults() {
    // No StoreRows here: the defaults replace the list, so pending edits are dropped.
    LoadFontSpec(nullptr, 0);
    SetDefaultTextStyles();
    Rebuild(0);
    OnControlChanged();
}

void CPrefStylePage::OnOK() { CColorFontPage::OnOK(); }

void CPrefStylePage::OnCancel() {
    // The rows point into the list about to be replaced: let them go first.
    LoadFontSpec(nullptr, 0);
    ClearRows();
    TextStyles() = saved_;
    CPropertyPage2::OnCancel();
}

}  // namespace shell
