// The report list with in-place editing, driven as the user drives it:
// presses on cells open the editor, the next press, a scroll, the focus
// leaving or the owner's commit store what was typed, and presses on
// boundaries, below the rows or on read-only cells start nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/dialog.h"
#include "shell/ui/reportlist.h"

namespace {

using platform::ControlKind;
using platform::DialogDesc;
using platform::Point;

constexpr int kList = 70;
constexpr int kOther = 71;

DialogDesc rl_Desc() {
    DialogDesc d;
    d.caption = "Report List";
    d.cx = 260;
    d.cy = 160;
    d.controls = {
        {ControlKind::ListView, kList, "", 5, 5, 240, 90, 0},
        {ControlKind::Edit, kOther, "", 5, 110, 60, 12, 0},
        {ControlKind::DefaultButton, 1, "OK", 150, 140, 50, 14, 0},
    };
    return d;
}

class rl_List : public CReportListCtrl {
public:
    std::vector<Point> actions;
    void OnCellAction(Point at) override { actions.push_back(at); }
};

struct rl_Fixture : public ::testing::Test {
    platform::Dialog dlg{rl_Desc()};
    rl_List list;

    void SetUp() override {
        ASSERT_TRUE(dlg.CreateModeless());
        ASSERT_TRUE(list.Create(dlg, kList));
        ASSERT_TRUE(list.AddColumn("Name", 60, CReportListCtrl::kReadOnly));
        ASSERT_TRUE(list.AddColumn("Do", 50, CReportListCtrl::kAction));
        ASSERT_TRUE(list.AddColumn("Value", 80, CReportListCtrl::kEditable));
        ASSERT_TRUE(list.AddColumn("Note", 80, 7));  // any other kind edits too
        for (int r = 0; r < 30; ++r) {
            list.SetCell(0, r, "row" + std::to_string(r));
            list.SetCellValue(2, r, r * 0.5);
            list.SetCell(3, r, "n");
        }
        platform::Application::Instance()->PumpEvents();
    }
    void TearDown() override { dlg.DestroyDialog(); }

    void Edit(int row, int column, const std::string& text) {
        list.UserPressCell(row, column);
        ASSERT_TRUE(list.EditorVisible());
        list.UserTypeInEditor(text);
    }
};

TEST_F(rl_Fixture, CellsFillByRowThenColumn) {
    EXPECT_EQ(list.RowCount(), 30);
    EXPECT_EQ(list.GetCellText(2, 3), "1.5");
    EXPECT_EQ(list.GetCellText(0, 29), "row29");
    list.SetCell(0, 1, "inserted");
    EXPECT_EQ(list.GetCellText(0, 1), "inserted");
    EXPECT_EQ(list.GetCellText(0, 2), "row1");
    list.UpdateCell(2, 1, std::string(150, 'x'));
    EXPECT_EQ(list.GetCellText(2, 1), std::string(100, 'x'));
    EXPECT_FALSE(list.AddColumn("5", 10, 0) && list.AddColumn("6", 10, 0) && list.AddColumn("7", 10, 0) &&
                 list.AddColumn("8", 10, 0) && list.AddColumn("9", 10, 0));
}

TEST_F(rl_Fixture, ColumnsAreFoundStrictlyInsideTheirEdges) {
    int left = -1;
    const struct {
        int x;
        int column;
        int left;
    } cases[] = {{0, -1, -1}, {1, 0, 0}, {59, 0, 0}, {60, -1, -1}, {61, 1, 60}, {110, -1, -1},
                 {111, 2, 110}, {269, 3, 190}, {270, -1, -1}, {500, -1, -1}};
    for (const auto& c : cases) {
        left = -1;
        EXPECT_EQ(list.ColumnFromX(c.x, &left), c.column) << c.x;
        if (c.column >= 0) {
            EXPECT_EQ(left, c.left) << c.x;
        }
    }
}

TEST_F(rl_Fixture, TheEditorOpensOverTheCellWithItsTextSelected) {
    list.UserPressCell(2, 2);
    ASSERT_TRUE(list.EditorVisible());
    EXPECT_EQ(list.EditorText(), "1");
    EXPECT_EQ(list.EditRow(), 2);
    EXPECT_EQ(list.EditColumn(), 2);
    int top = 0;
    ASSERT_TRUE(list.RowTop(2, &top, nullptr));
    const platform::Rect r = list.EditorRect();
    EXPECT_EQ(r.left, 110 + 4);
    EXPECT_EQ(r.right, 190);
    EXPECT_EQ(r.top, top - 1);
    EXPECT_EQ(r.bottom, top + list.LineHeight() - 1);
}

TEST_F(rl_Fixture, EveryWayOfLeavingAnEditStoresTheText) {
    // Pressing another cell commits before the next editor opens.
    Edit(1, 2, "first");
    list.UserPressCell(4, 3);
    EXPECT_EQ(list.GetCellText(2, 1), "first");
    EXPECT_TRUE(list.EditorVisible());
    EXPECT_EQ(list.EditorText(), "n");
    // A right press commits and opens nothing.
    list.UserTypeInEditor("second");
    list.UserPressCell(5, 2, true);
    EXPECT_EQ(list.GetCellText(3, 4), "second");
    EXPECT_FALSE(list.EditorVisible());
    // Scrolling commits.
    Edit(0, 2, "third");
    list.UserScrollBy(3);
    EXPECT_EQ(list.GetCellText(2, 0), "third");
    EXPECT_FALSE(list.EditorVisible());
    // The focus going to another control commits.
    list.UserScrollBy(-3);
    Edit(2, 2, "fourth");
    list.UserFocusElsewhere(kOther);
    EXPECT_EQ(list.GetCellText(2, 2), "fourth");
    EXPECT_FALSE(list.EditorVisible());
    // The owner's OK commits what no press did.
    Edit(3, 2, "fifth");
    EXPECT_TRUE(list.CommitEdit());
    EXPECT_EQ(list.GetCellText(2, 3), "fifth");
    EXPECT_FALSE(list.CommitEdit());
}

TEST_F(rl_Fixture, PressesOnNoEditableCellStartNothing) {
    int top = 0, height = 0;
    ASSERT_TRUE(list.RowTop(1, &top, &height));
    // Boundary between the action and the value column, on a row.
    list.UserPress(Point{110, top + height / 2});
    EXPECT_FALSE(list.EditorVisible());
    list.UserPressCell(1, 0);  // read-only
    EXPECT_FALSE(list.EditorVisible());
    // Below the last row: commits a pending edit and opens none.
    list.DeleteAllRows();
    list.SetCell(0, 0, "only");
    list.SetCell(2, 0, "7");
    Edit(0, 2, "8");
    list.UserPress(Point{150, top + 5 * height});
    EXPECT_EQ(list.GetCellText(2, 0), "8");
    EXPECT_FALSE(list.EditorVisible());
    // An action cell calls the action at the cell's corner.
    list.UserPressCell(0, 1);
    ASSERT_EQ(list.actions.size(), 1u);
    EXPECT_EQ(list.actions[0].x, 60);
    EXPECT_FALSE(list.EditorVisible());
    // Rows are never selected by presses.
    EXPECT_EQ(dlg.GetSel(kList), -1);
}

TEST_F(rl_Fixture, AnUnchangedTextStoresNothing) {
    list.UserPressCell(2, 2);
    list.UpdateCell(2, 2, "changed meanwhile");
    list.UserScrollBy(2);
    EXPECT_FALSE(list.EditorVisible());
    EXPECT_EQ(list.GetCellText(2, 2), "changed meanwhile");
}

}  // namespace
