// The stage lists through the control, as the user works them: presses on
// cells, typing, pressing elsewhere, and the right-button swap menu.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filter/designer.h"
#include "filter/ui/stagelistctrl.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/menu.h"

namespace {

using filter::FilterDesign;
using platform::ControlKind;

constexpr int kList = 70;

platform::DialogDesc sl_Desc() {
    platform::DialogDesc d;
    d.caption = "Stages";
    d.cx = 330;
    d.cy = 150;
    d.controls = {{ControlKind::ListView, kList, "", 5, 5, 320, 120, 0},
                  {ControlKind::DefaultButton, 1, "OK", 270, 130, 50, 14, 0}};
    return d;
}

class sl_Owner : public filter::StageListOwner {
public:
    FilterDesign design;
    int changes = 0;
    std::vector<int> circuitMenus;
    FilterDesign& StageDesign() override { return design; }
    void StagesChanged() override { ++changes; }
    void ShowCircuitMenu(int row, platform::Point) override { circuitMenus.push_back(row); }
};

// The active Implementation page's columns: Stage, Circuit, Gain, F0, Q0, FN.
struct sl_Fixture : public ::testing::Test {
    platform::Dialog dlg{sl_Desc()};
    sl_Owner owner;
    filter::CStageListCtrl list;

    void Show(int response, int order, double gainDb = 0, int type = filter::kLowPass) {
        FilterDesign& d = owner.design;
        d.spec.type = type;
        d.spec.mode[type] = 2;
        d.spec.response = response;
        d.spec.lpOrder2 = d.spec.delayOrder2 = order;
        d.spec.lpGain2 = d.spec.delayGain2 = gainDb;
        for (int i = 0; i < filter::kMaxStages; ++i)
            d.spec.stageCircuit[type][response][i] = response == filter::kElliptic ? filter::kSallenKey : filter::kMfb;
        ASSERT_EQ(filter::DesignFilter(d, 0), 0);
        ASSERT_TRUE(dlg.CreateModeless());
        ASSERT_TRUE(list.Create(dlg, kList));
        list.SetOwner(&owner);
        list.AddColumn("Stage", 40, CReportListCtrl::kReadOnly);
        list.AddColumn("Circuit", 60, CReportListCtrl::kAction);
        for (const char* title : {"Gain", "F0", "Q0", "FN"}) list.AddColumn(title, 50, CReportListCtrl::kEditable);
        list.roles = {1, 2, 3, 4, 5};
        const int rows = d.StageCount(nullptr, nullptr);
        bool odd = false, lowOrHigh = false;
        d.StageCount(&odd, &lowOrHigh);
        if (odd && lowOrHigh) d.stageGain[rows] = 1;
        for (int r = 0; r < rows; ++r) {
            list.SetCell(0, r, std::to_string(r + 1));
            list.UpdateCell(1, r, filter::StageCircuitName(d.StageCircuitOf(r)));
            list.UpdateCellValue(2, r, 20 * std::log10(d.stageGain[r + 1]));
            list.FillStageRow(r);
        }
        platform::Application::Instance()->PumpEvents();
    }
    void TearDown() override { dlg.DestroyDialog(); }

    void Type(int row, int column, const std::string& text) {
        list.UserPressCell(row, column);
        ASSERT_TRUE(list.EditorVisible()) << row << "," << column;
        list.UserTypeInEditor(text);
    }
    double CellNumber(int column, int row) { return std::stod(list.GetCellText(column, row)); }
};

TEST_F(sl_Fixture, AnOddLowPassLocksItsFirstOrderStage) {
    Show(filter::kButterworth, 5);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.GetCellText(4, 2), ".");
    EXPECT_EQ(list.GetCellText(5, 2), ".");
    for (int column : {2, 4, 5}) {
        list.UserPressCell(2, column);
        EXPECT_FALSE(list.EditorVisible()) << column;
    }
    list.UserPressCell(2, 3);  // its F0 is the user's
    EXPECT_TRUE(list.EditorVisible());
    list.UserPressCell(0, 1);
    EXPECT_EQ(owner.circuitMenus, std::vector<int>{0});
    EXPECT_FALSE(list.EditorVisible());
    EXPECT_EQ(owner.changes, 0);  // nothing typed, nothing stored
}

TEST_F(sl_Fixture, GainEditsRebalanceTheOtherStage) {
    Show(filter::kButterworth, 4);
    ASSERT_EQ(list.RowCount(), 2);
    Type(1, 2, "6");
    list.UserPressCell(0, 3);  // pressing elsewhere commits
    EXPECT_EQ(owner.changes, 1);
    EXPECT_NEAR(CellNumber(2, 1), 6, 1e-12);
    EXPECT_NEAR(CellNumber(2, 0), -6, 1e-12);
    EXPECT_NEAR(20 * std::log10(owner.design.stageGain[1]), -6, 1e-12);
    list.UserTypeInEditor("1.5k");  // F0 of row 0, engineering suffix
    list.UserFocusElsewhere(1);     // the focus leaving commits too
    EXPECT_EQ(owner.design.stageF0[0], 1500);
    Type(0, 2, "2");
    EXPECT_TRUE(list.CommitEdit());  // the sheet's OK
    EXPECT_NEAR(CellNumber(2, 1), -2, 1e-12);
    EXPECT_EQ(owner.changes, 3);
}

TEST_F(sl_Fixture, ScrollingCommitsAndColumnEdgesStartNoEdit) {
    Show(filter::kButterworth, 30);
    ASSERT_EQ(list.RowCount(), 15);
    int top = 0, height = 0;
    ASSERT_TRUE(list.RowTop(1, &top, &height));
    // The edge between the Gain and F0 columns, on an editable row.
    int edge = -1;
    for (int x = 1; x < 300 && edge < 0; ++x)
        if (list.ColumnFromX(x, nullptr) < 0 && list.ColumnFromX(x - 1, nullptr) == 2) edge = x;
    ASSERT_GT(edge, 0);
    list.UserPress(platform::Point{edge, top + height / 2});
    EXPECT_FALSE(list.EditorVisible());
    // A gain typed and scrolled away from is stored, the passband gain kept.
    Type(1, 2, "6");
    list.UserScrollBy(2);
    EXPECT_FALSE(list.EditorVisible());
    EXPECT_EQ(owner.changes, 1);
    EXPECT_NEAR(20 * std::log10(owner.design.stageGain[2]), 6, 1e-12);
    double totalDb = 0;
    for (int r = 0; r < list.RowCount(); ++r) totalDb += CellNumber(2, r);
    EXPECT_NEAR(totalDb, 0, 1e-9);
}

TEST_F(sl_Fixture, TheOnlyStageKeepsThePassbandGain) {
    // A second-order delay has one stage whose gain takes typing.
    Show(filter::kButterworth, 2, 6, filter::kDelay);
    ASSERT_EQ(list.RowCount(), 1);
    Type(0, 2, "-20");
    list.UserPressCell(0, 0);
    EXPECT_NEAR(CellNumber(2, 0), 6, 1e-12);
    EXPECT_EQ(owner.changes, 1);
}

TEST_F(sl_Fixture, SwapMenusOfferOnlyEditableCells) {
    Show(filter::kElliptic, 5);
    ASSERT_EQ(list.RowCount(), 3);
    std::vector<std::vector<std::string>> menus;
    int answer = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* popup = dynamic_cast<platform::PopupMenuRequest*>(&request);
        if (!popup) return 0;
        std::vector<std::string> texts;
        for (int i = 0; i < popup->GetMenu().ItemCount(); ++i) texts.push_back(popup->GetMenu().ItemAt(i).text);
        menus.push_back(texts);
        return answer;
    });
    const FilterDesign before = owner.design;
    list.UserPressCell(0, 5, true);  // FN of stage 1: stage 3 has no zero
    list.UserPressCell(2, 5, true);  // no zero: no menu
    list.UserPressCell(0, 2, true);  // gains: no menu
    answer = 202;
    list.UserPressCell(0, 4, true);  // Q0 of stage 1: stage 3 is first order
    answer = 202;
    list.UserPressCell(0, 3, true);  // F0: both others, choose stage 3
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0], std::vector<std::string>{"Swap with Stage 2"});
    EXPECT_EQ(menus[1], std::vector<std::string>{"Swap with Stage 2"});
    EXPECT_EQ(menus[2], (std::vector<std::string>{"Swap with Stage 2", "Swap with Stage 3"}));
    // Q0's menu had no stage 3: the answer chose nothing there.
    EXPECT_EQ(owner.design.stageF0[0], before.stageF0[2]);
    EXPECT_EQ(owner.design.stageQ0[0], before.stageQ0[2]);
    EXPECT_EQ(list.GetCellText(3, 0), filter::StageNumberText(before.stageF0[2]));
    EXPECT_EQ(list.SwapRow(), -1);
    EXPECT_EQ(owner.changes, 0);  // a swap does not re-design
    EXPECT_EQ(owner.design.stagesEdited, before.stagesEdited);
}

}  // namespace
