// The stage lists' rules on real designs: which cells take typing, what the
// cells show, how a gain edit keeps the passband gain, and the swap menus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filter/designer.h"
#include "filter/stagelist.h"

using namespace filter;

namespace {

// Checks the per-stage list of a finished filter design: which cells accept typing, what they
// display, and how edits and swaps write back. Designed fills a mode 2 spec with one circuit on
// every stage and runs DesignFilter; the tests then pass the result to the stage-list functions
// and inspect the design's arrays. Rows count from 0, and stageF0, stageQ0 and stageFN use the row
// directly, whereas stageGain is indexed by row + 1. Typed values go in through CommitStageValue,
// which also sets stagesEdited; swaps go through SwapStageValues. The macro-name tests at the end
// read the spec alone.
FilterDesign Designed(int type, int response, int order, int circuit, double gainDb = 0) {
    FilterDesign d;
    d.spec.type = type;
    d.spec.response = response;
    d.spec.mode[type] = 2;
    d.spec.lpOrder2 = d.spec.bpOrder2 = order;
    d.spec.lpGain2 = d.spec.bpGain2 = gainDb;
    for (int i = 0; i < kMaxStages; ++i) d.spec.stageCircuit[type][response][i] = circuit;
    EXPECT_EQ(DesignFilter(d, 0), 0);
    return d;
}

int Rows(const FilterDesign& d) { return d.StageCount(nullptr, nullptr); }

TEST(FilterStageList, CellsTakeTypingWhereTheStageHasTheValue) {
    const FilterDesign lp5 = Designed(kLowPass, kButterworth, 5, kMfb);
    // Order 5 makes two second-order stages and a first-order one, which takes the last row. The
    // expectations for row 2 below rest on that placement.
    ASSERT_EQ(Rows(lp5), 3);
    const FilterDesign ell4 = Designed(kLowPass, kElliptic, 4, kSallenKey);
    const FilterDesign ell5 = Designed(kLowPass, kElliptic, 5, kFleischerTow);
    const FilterDesign bpDabp = Designed(kBandPass, kButterworth, 2, kDabp);
    const FilterDesign bpMfb = Designed(kBandPass, kButterworth, 2, kMfb);
    const FilterDesign notchSk = Designed(kNotch, kChebyshev, 2, kSallenKey);
    const struct {
        const char* name;
        // A reference, so the designs above must stay alive as long as the table.
        const FilterDesign& d;
        StageRole role;
        // Its length doubles as the expected row count, so a design that yields another number of
        // stages stops the test before any cell is compared.
        std::vector<bool> editable;  // per row
    } cases[] = {
        {"odd low-pass gains: the first-order stage follows", lp5, StageRole::Gain, {true, true, false}},
        {"odd low-pass Q0: the first-order stage has none", lp5, StageRole::Q0, {true, true, false}},
        {"odd low-pass F0", lp5, StageRole::F0, {true, true, true}},
        {"no zeros, no FN", lp5, StageRole::FN, {false, false, false}},
        {"elliptic Sallen-Key gains are set by the circuit", ell4, StageRole::Gain, {false, false}},
        {"elliptic zeros", ell4, StageRole::FN, {true, true}},
        {"odd elliptic: the real pole has no zero", ell5, StageRole::FN, {true, true, false}},
        {"band-pass DABP gains", bpDabp, StageRole::Gain, {false, false}},
        {"band-pass MFB gains", bpMfb, StageRole::Gain, {true, true}},
        {"notch Sallen-Key gains", notchSk, StageRole::Gain, {false, false}},
        {"the circuit cell", lp5, StageRole::Circuit, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int rows = static_cast<int>(c.editable.size());
        ASSERT_EQ(Rows(c.d), rows);
        for (int r = 0; r < rows; ++r) EXPECT_EQ(StageCellEditable(c.d, rows, c.role, r), c.editable[r]) << r;
        // The row just past the end must be refused, not read.
        EXPECT_FALSE(StageCellEditable(c.d, rows, c.role, rows));
        EXPECT_FALSE(StageCellEditable(c.d, rows, StageRole::None, 0));
    }
}

TEST(FilterStageList, FirstOrderAndZerolessStagesShowADot) {
    const FilterDesign lp5 = Designed(kLowPass, kButterworth, 5, kMfb);
    EXPECT_EQ(StageCellText(lp5, StageRole::Q0, 2), ".");
    EXPECT_EQ(StageCellText(lp5, StageRole::FN, 2), ".");
    EXPECT_EQ(StageCellText(lp5, StageRole::FN, 0), ".");
    EXPECT_EQ(StageCellText(lp5, StageRole::Q0, 0), StageNumberText(lp5.stageQ0[0]));
    // A first-order stage still has a pole frequency, so F0 shows a number where Q0 and FN show a
    // dot.
    EXPECT_EQ(StageCellText(lp5, StageRole::F0, 2), StageNumberText(lp5.stageF0[2]));
    // The widest pole of an order-5 Butterworth filter has Q 1/(2 cos 72 deg).
    EXPECT_NEAR(std::stod(StageCellText(lp5, StageRole::Q0, 0)), 1.6180339887, 1e-9);
    const FilterDesign ell4 = Designed(kLowPass, kElliptic, 4, kSallenKey);
    EXPECT_EQ(StageCellText(ell4, StageRole::FN, 1), StageNumberText(ell4.stageFN[1]));
    EXPECT_NE(StageCellText(ell4, StageRole::FN, 1), ".");
    // The text is short where few digits suffice, yet long enough to read back as the same double:
    // 0.1 gains no trailing noise, while 1/3 needs sixteen digits.
    EXPECT_EQ(StageNumberText(0.1), "0.1");
    EXPECT_EQ(StageNumberText(1.0 / 3), "0.3333333333333333");
}

double Db(double linear) { return 20 * std::log10(linear); }

// Typing one gain moves a second one the opposite way so that the product of all stages stays at
// the passband gain. With 10 dB over two stages, typing -4 on row 1 leaves 14 dB for row 0.
TEST(FilterStageList, GainEditsKeepThePassbandGain) {
    const struct {
        const char* name;
        int order;
        double gainDb;
        int row;
        double typed;
        // The stage that absorbs the change: the next row, wrapping to row 0 after the last row
        // whose gain is free. In the order 5 cases row 2 is fixed, so an edit of row 1 wraps to
        // row 0.
        int balanceRow;
    } cases[] = {
        {"two stages, the last edited", 4, 0, 1, 6, 0},
        {"two stages, the first edited", 4, 0, 0, 3, 1},
        {"with passband gain", 4, 10, 1, -4, 0},
        // The first-order stage's gain is fixed, so the second stage balances.
        {"odd order, first stage", 5, 6, 0, 2, 1},
        {"odd order, second stage", 5, 6, 1, 2, 0},
        // Five stages: an odd count, so the last one's gain is fixed too.
        {"five stages, middle", 10, 0, 2, 5, 3},
        {"four stages, middle", 8, 0, 2, 5, 3},
        {"four stages, last", 8, 0, 3, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign d = Designed(kLowPass, kButterworth, c.order, kMfb, c.gainDb);
        const int rows = Rows(d);
        // The designer page gives a first-order stage unit gain before it lists the stages.
        if (c.order % 2) d.stageGain[rows] = 1;
        // Cleared first, so that the 1 expected below can come from nothing but the commit.
        d.stagesEdited = 0;
        const StageCommit commit = CommitStageValue(d, rows, StageRole::Gain, c.row, c.typed);
        EXPECT_EQ(commit.shown, c.typed);
        EXPECT_EQ(commit.balanceRow, c.balanceRow);
        EXPECT_NEAR(Db(d.stageGain[c.row + 1]), c.typed, 1e-12);
        EXPECT_NEAR(Db(d.stageGain[c.balanceRow + 1]), commit.balanceDb, 1e-12);
        EXPECT_EQ(d.stagesEdited, 1);
        // Linear gains multiply where decibels add. For order 5 at 6 dB with 2 typed on row 0, the
        // rows hold 2, 4 and 0 dB.
        double product = 1;
        for (int i = 0; i < rows; ++i) product *= d.stageGain[i + 1];
        EXPECT_NEAR(Db(product), c.gainDb, 1e-9);
    }
}

// With no second stage to compensate, the typed -20 is dropped: the cell shows the passband gain
// of 6 dB again, and balanceRow is -1 because no other row changed.
TEST(FilterStageList, TheOnlyStageCarriesTheWholeGain) {
    FilterDesign d = Designed(kLowPass, kChebyshev, 2, kSallenKey, 6);
    ASSERT_EQ(Rows(d), 1);
    const StageCommit commit = CommitStageValue(d, 1, StageRole::Gain, 0, -20);
    EXPECT_NEAR(commit.shown, 6, 1e-12);
    EXPECT_EQ(commit.balanceRow, -1);
    EXPECT_NEAR(Db(d.stageGain[1]), 6, 1e-12);
}

TEST(FilterStageList, PoleAndZeroEditsGoToTheirStage) {
    FilterDesign d = Designed(kLowPass, kElliptic, 4, kSallenKey);
    const FilterDesign before = d;
    // All three edits are made before any check, so a Q0 or FN commit that disturbed the F0 stored
    // earlier would show up.
    for (StageRole role : {StageRole::F0, StageRole::Q0, StageRole::FN}) CommitStageValue(d, 2, role, 1, 1234.5);
    EXPECT_EQ(d.stageF0[1], 1234.5);
    EXPECT_EQ(d.stageQ0[1], 1234.5);
    EXPECT_EQ(d.stageFN[1], 1234.5);
    EXPECT_EQ(d.stageF0[0], before.stageF0[0]);
    EXPECT_EQ(d.stagesEdited, 1);
    // Outside the list nothing is stored.
    FilterDesign untouched = before;
    // Row 2 of a two-row list is out of range; the flag starts at 0 to prove that a refused commit
    // does not mark the design as edited.
    untouched.stagesEdited = 0;
    CommitStageValue(untouched, 2, StageRole::F0, 2, 1);
    EXPECT_EQ(untouched.stageF0, before.stageF0);
    EXPECT_EQ(untouched.stagesEdited, 0);
}

// Collects the rows a swap menu offers and checks each item on the way: the command is an offset
// from kSwapCommandFirst by the 0-based row, while the text counts from 1, so row 1 reads "Swap
// with Stage 2".
std::vector<int> MenuRows(const FilterDesign& d, StageRole role, int row) {
    std::vector<int> rows;
    for (const SwapItem& item : SwapMenuItems(d, Rows(d), role, row)) {
        EXPECT_EQ(item.command, kSwapCommandFirst + item.row);
        EXPECT_EQ(item.text, "Swap with Stage " + std::to_string(item.row + 1));
        rows.push_back(item.row);
    }
    return rows;
}

TEST(FilterStageList, SwapMenusListOnlyOtherEditableCells) {
    const FilterDesign lp5 = Designed(kLowPass, kButterworth, 5, kMfb);
    const FilterDesign ell5 = Designed(kLowPass, kElliptic, 5, kFleischerTow);
    EXPECT_EQ(MenuRows(lp5, StageRole::F0, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(MenuRows(lp5, StageRole::Q0, 1), (std::vector<int>{0}));
    EXPECT_EQ(MenuRows(lp5, StageRole::Q0, 2), (std::vector<int>{}));  // a read-only cell opens no menu
    EXPECT_EQ(MenuRows(lp5, StageRole::FN, 0), (std::vector<int>{}));
    // Row 0 accepts a typed gain, yet gains offer no swap, so being editable is not enough to get
    // a menu.
    EXPECT_EQ(MenuRows(lp5, StageRole::Gain, 0), (std::vector<int>{}));
    EXPECT_EQ(MenuRows(ell5, StageRole::FN, 1), (std::vector<int>{0}));

    // Order 32 gives 16 stages, hence 15 items once the clicked row is left out. The second menu
    // column starts at row 10, after the nine items for rows 1 to 9.
    const FilterDesign many = Designed(kLowPass, kButterworth, 32, kMfb);
    const std::vector<SwapItem> items = SwapMenuItems(many, Rows(many), StageRole::F0, 0);
    ASSERT_EQ(items.size(), 15u);
    for (const SwapItem& item : items) EXPECT_EQ(item.newColumn, item.row == 10) << item.row;
}

// Swapping by Q0 carries F0 along, since both describe one pole pair, and leaves the zeros in
// place. The FN swap that follows moves the zeros and must not undo the pole swap.
TEST(FilterStageList, APoleMovesAsOneAndAZeroAlone) {
    FilterDesign d = Designed(kLowPass, kElliptic, 4, kSallenKey);
    const FilterDesign before = d;
    EXPECT_TRUE(SwapStageValues(d, StageRole::Q0, 0, 1));
    EXPECT_EQ(d.stageF0[0], before.stageF0[1]);
    EXPECT_EQ(d.stageQ0[0], before.stageQ0[1]);
    EXPECT_EQ(d.stageFN, before.stageFN);
    EXPECT_TRUE(SwapStageValues(d, StageRole::FN, 0, 1));
    EXPECT_EQ(d.stageFN[1], before.stageFN[0]);
    EXPECT_EQ(d.stageF0[1], before.stageF0[0]);
    // Gains cannot be swapped and row -1 is no stage; both calls return false.
    EXPECT_FALSE(SwapStageValues(d, StageRole::Gain, 0, 1));
    EXPECT_FALSE(SwapStageValues(d, StageRole::F0, 0, -1));
    EXPECT_EQ(d.stagesEdited, before.stagesEdited);
}

}  // namespace

namespace {

TEST(FilterMacroName, LettersNameTypeResponseAndCircuit) {
    FilterDesign d;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    EXPECT_EQ(MacroNameStem(d, "1000", "2000"), "L_B_S_1000_2000");
    // Order 3 gives a band-pass three stages. Changing the middle one's circuit after the design
    // has run turns the circuit letter into X, so the stem is taken from the spec as it stands
    // now.
    FilterDesign mixed = Designed(kBandPass, kChebyshev, 3, kMfb);
    mixed.spec.stageCircuit[kBandPass][kChebyshev][1] = kDabp;
    EXPECT_EQ(MacroNameStem(mixed, "1K", "3"), "B_C_X_1K_3");
    FilterDesign notch = Designed(kNotch, kInverseChebyshev, 2, kTowThomas2);
    EXPECT_EQ(MacroNameStem(notch, "a", "b"), "N_I_2_a_b");
    // Never run through DesignFilter: the stem needs just the active flag and the spec. For a
    // passive filter the third letter comes from ladderForm, here 1 for D, instead of a stage
    // circuit.
    FilterDesign passive;
    passive.active = 0;
    passive.spec.ladderForm = 1;
    passive.spec.type = kHighPass;
    passive.spec.response = kChebyshev;
    EXPECT_EQ(MacroNameStem(passive, "x", "y"), "H_C_D_x_y");
}

}  // namespace
