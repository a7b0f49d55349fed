/*
 * Connects a list of filter stages to the design held by its owner page. An edited cell is
 * evaluated, committed to the design and rewritten with the value the commit gives back, after
 * which the owner is told to refresh. A right press remembers the cell, offers the stages it can
 * swap with and passes the choice to OnSwapCommand. Without an owner, edits and swaps are dropped.
 */
#include "filter/ui/stagelistctrl.h"

#include "platform/menu.h"
#include "shell/dialogs.h"

namespace filter {

void CStageListCtrl::FillStageRow(int row) {
    if (!owner_) return;
    const FilterDesign& d = owner_->StageDesign();
    // A list need not show all three roles; a missing one has a negative column and is skipped.
    for (StageRole role : {StageRole::F0, StageRole::Q0, StageRole::FN}) {
        const int column = roles.ColumnOf(role);
        if (column >= 0) UpdateCell(column, row, StageCellText(d, role, row));
    }
}

void CStageListCtrl::UpdateCellValue(int column, int row, double value) {
    UpdateCell(column, row, StageNumberText(value));
}

bool CStageListCtrl::IsCellEditable(int column, int row) const {
    if (ColumnKindOf(column) == kReadOnly || !owner_) return false;
    const StageRole role = roles.RoleOf(column);
    // A column without a role holds no stage quantity, so its column kind alone decides.
    if (role == StageRole::None) return true;
    return StageCellEditable(owner_->StageDesign(), RowCount(), role, row);
}

bool CStageListCtrl::CommitEdit() {
    if (!EditorVisible()) return false;
    const bool changed = EditorChanged();
    const std::string text = EditorText().substr(0, kCellChars);
    HideEditor();
    if (!changed || !owner_) return false;
    int error = 0;
    const double value = NumericFields().EvaluateNumericText(text.c_str(), &error, true);
    const int row = EditRow(), column = EditColumn();
    const StageRole role = roles.RoleOf(column);
    const StageCommit commit = CommitStageValue(owner_->StageDesign(), RowCount(), role, row, value);
    // The cell shows what the commit settled on, which may differ from the typed number. A
    // balanceRow of 0 or more names a second stage the edit changed.
    UpdateCellValue(column, row, role == StageRole::None ? value : commit.shown);
    if (commit.balanceRow >= 0) UpdateCellValue(column, commit.balanceRow, commit.balanceDb);
    owner_->StagesChanged();
    return true;
}

void CStageListCtrl::OnCellAction(platform::Point at) {
    if (owner_) owner_->ShowCircuitMenu(EditRow(), ToScreen(at));
}

std::vector<SwapItem> CStageListCtrl::SwapMenuFor(int column, int row) const {
    if (!owner_ || !IsCellEditable(column, row)) return {};
    return SwapMenuItems(owner_->StageDesign(), RowCount(), roles.RoleOf(column), row);
}

bool CStageListCtrl::OnListRightPress(platform::Point client) {
    const int row = RowAt(client.y);
    // An open edit is committed first, so the swap menu is built from the current design.
    if (EditorVisible()) CommitEdit();
    if (row < 0) return true;
    const int column = ColumnFromX(client.x, nullptr);
    const std::vector<SwapItem> items = SwapMenuFor(column, row);
    if (items.empty()) return true;
    // The menu command carries only the other row, so the pressed cell is kept here for
    // OnSwapCommand.
    swapColumn_ = column;
    swapRow_ = row;
    platform::Menu menu;
    for (const SwapItem& item : items) {
        menu.AddItem(item.command, item.text);
        if (item.newColumn) menu.SetColumnBreak(menu.ItemCount() - 1);
    }
    const int chosen = menu.TrackPopup(ToScreen(client));
    if (chosen) OnSwapCommand(chosen);
    return true;
}

void CStageListCtrl::OnSwapCommand(int command) {
    // The command kSwapCommandFirst + 3 means row 3; one outside the rows swaps nothing and only
    // clears the remembered cell.
    const int other = command - kSwapCommandFirst;
    if (swapColumn_ < 0 || swapRow_ < 0 || !owner_ || other < 0 || other >= RowCount()) {
        swapColumn_ = swapRow_ = -1;
        return;
    }
    const StageRole role = roles.RoleOf(swapColumn_);
    if (SwapStageValues(owner_->StageDesign(), role, swapRow_, other)) {
        FillStageRow(swapRow_);
        FillStageRow(other);
    }
    // A swap keeps the design as it is: no recompute, nothing marked edited.
    swapColumn_ = swapRow_ = -1;
}

}  // namespace filter
