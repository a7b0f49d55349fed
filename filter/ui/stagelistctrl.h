// The designer's stage lists (the Poles and Zeros list of the Design page and
// the stage list of the active Implementation page): one row per stage; a
// committed edit goes straight into the design, a gain edit re-balances
// another stage, and a right press on a pole or zero offers to swap it with
// another stage's.
#pragma once

#include <vector>

#include "filter/stagelist.h"
#include "shell/ui/reportlist.h"

namespace filter {

// What a stage list needs of the page that shows it.
class StageListOwner {
public:
    virtual ~StageListOwner() = default;
    virtual FilterDesign& StageDesign() = 0;
    // The design changed through the list: design again and refresh.
    virtual void StagesChanged() = 0;
    // A stage's Circuit cell was pressed; `screen` is the cell's top-left corner.
    virtual void ShowCircuitMenu(int row, platform::Point screen) { (void)row, (void)screen; }
};

class CStageListCtrl : public CReportListCtrl {
public:
    void SetOwner(StageListOwner* owner) { owner_ = owner; }
    StageColumns roles;

    // Writes the F0, Q0 and FN cells of a row just inserted.
    void FillStageRow(int row);
    void UpdateCellValue(int column, int row, double value);

    bool IsCellEditable(int column, int row) const override;
    bool CommitEdit() override;
    void OnCellAction(platform::Point at) override;
    bool OnListRightPress(platform::Point client) override;

    // The swap menu of a cell (empty: no menu opens there).
    std::vector<SwapItem> SwapMenuFor(int column, int row) const;
    // A command of the swap menu (200 + the other stage's row).
    void OnSwapCommand(int command);
    int SwapColumn() const { return swapColumn_; }
    int SwapRow() const { return swapRow_; }

private:
    StageListOwner* owner_ = nullptr;
    int swapColumn_ = -1;
    int swapRow_ = -1;
};

}  // namespace filter
