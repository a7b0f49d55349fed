/*
 * Hands six entries of ItemStyleTable to the base page as rows and keeps the chosen row for the
 * next dialog of the same run. AddRows is the one source of the rows, also when CopyFromDefaults
 * rebuilds the list.
 */
#include "shell/ui/mdlcolorpage.h"

#include "core/preferences.h"

namespace shell {

namespace {

// The row selected last, for the whole run.
int mdl_lastRow = 0;

}  // namespace

CMDLColorPage::CMDLColorPage(bool defaults) : defaults_(defaults) {}

void CMDLColorPage::AddRows() {
    struct Row {
        const char* name;
        int help;
        uint32_t flags;
        int item;
    };
    static constexpr Row kRows[] = {
        {"Grid", 0, kRowHasColor, kItemModelPlotFirst + 3},
        {"Graph Background", 0, kRowHasColor, kItemModelPlotFirst + 4},
        {"Window Background", 19156, kRowHasColor, kItemModelPlotFirst + 0},
        {"Curve", 0, kRowHasColor, kItemModelPlotFirst + 1},
        {"Data Points", 0, kRowHasColor, kItemModelPlotFirst + 2},
        {"Scale", 0, kRowHasColor | kRowHasFont, kItemModelPlotFirst + 5},
    };
    for (const Row& r : kRows) AddRow(r.name, r.help, r.flags, &ItemStyleTable[r.item], nullptr);
}

bool CMDLColorPage::OnInitDialog() {
    // Handed over before the base class's OnInitDialog runs, so that the page can open on this
    // row.
    SetStartRow(mdl_lastRow);
    CColorFontPage::OnInitDialog();
    if (defaults_) ShowControl(colorfont::kSetDefault, false);
    return true;
}

void CMDLColorPage::OnOK() {
    CColorFontPage::OnOK();
    // A negative index means no selection; the row remembered earlier then stays.
    if (SelectedRow() >= 0) mdl_lastRow = SelectedRow();
}

void CMDLColorPage::CopyFromDefaults() {
    // Taken before ClearRows; without a selection, row 0 is chosen after the refill.
    const int row = SelectedRow();
    LoadFontSpec(nullptr, 0);
    if (defaults_) ResetModelPlotItemStyles();
    ClearRows();
    AddRows();
    Grid().FillList();
    SetSel(colorfont::kRows, row < 0 ? 0 : row);
    LoadRow(SelectedRow());
    OnControlChanged();
}

}  // namespace shell
