/*
 * Checks how analysis limit texts are parsed and how empty limits and curve rows are given
 * defaults. The circuit tests share a fixture that creates a document, makes it the current run's
 * circuit and edits its AnalysisSettings directly. They then call the fill functions, whose result
 * is 1 when something was filled and 0 when nothing was left to do. Axis defaults and node name
 * picking are tested without a document.
 */
#include "analysis/limits.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "shell/document.h"
#include "tests/support/plot_defaults.h"
#include "tests/support/test_reporter.h"

namespace {

// The order is to, from, step, and an omitted part reads as 0. The count covers the parts actually
// given, so "10,,1" counts 2 despite its three positions. Commas inside parentheses do not split:
// "max(1,2),1" gives to 2 and from 1.
TEST(LimitValues, ReadToFromAndStepWithTheirCounts) {
    struct Case {
        const char* text;
        double to, from, step;
        int count;
    } cases[] = {
        {"10,0", 10, 0, 0, 2},         {"10,,1", 10, 0, 1, 2},     {"27", 27, 0, 0, 1},
        {"1u,0,1n", 1e-6, 0, 1e-9, 3}, {"max(1,2),1", 2, 1, 0, 2},
    };
    for (const Case& c : cases) {
        LimitValues v;
        ASSERT_EQ(ParseLimitValues(c.text, &v), 0) << c.text;
        EXPECT_DOUBLE_EQ(v.to, c.to) << c.text;
        EXPECT_DOUBLE_EQ(v.from, c.from) << c.text;
        EXPECT_DOUBLE_EQ(v.step, c.step) << c.text;
        EXPECT_EQ(v.count, c.count) << c.text;
    }
    LimitValues v;
    EXPECT_NE(ParseLimitValues("10,nosuchname", &v), 0);
}

class LimitsOfACircuit : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = std::make_unique<CCirDoc>();
        // Limit texts are evaluated against the current run's circuit, so the context must point
        // at this document. TearDown clears the pointer before doc_ is destroyed, leaving nothing
        // dangling for the next test.
        CurrentRunContext().circuitDocument = doc_.get();
        settings_ = EnsureAnalysisSettings(doc_.get());
        ASSERT_NE(settings_, nullptr);
        ResetLimitErrors();
    }
    void TearDown() override {
        CurrentRunContext().circuitDocument = nullptr;
        ResetLimitErrors();
    }
    // Appends to the kind in kind_, so a test for another kind must set that first. Rows are held
    // by unique_ptr, which keeps a returned reference valid while later rows are added.
    CurveRow& AddRow(char group, uint16_t options = 0) {
        settings_->kinds[kind_].curves.push_back(std::make_unique<CurveRow>());
        CurveRow& row = *settings_->kinds[kind_].curves.back();
        row.plotGroup = group;
        row.options = options;
        return row;
    }
    std::unique_ptr<CCirDoc> doc_;
    AnalysisSettings* settings_ = nullptr;
    int kind_ = 0;
};

// Both "2.5" and the unparsable "bad(" come back as 5, while 1e12 saturates at INT_MAX instead of
// overflowing. One message in total is expected across the three calls.
TEST_F(LimitsOfACircuit, CountsFallBackToFiveAndSaturate) {
    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return 0;
    });
    char** points = &settings_->kinds[0].limits[PointsFieldIndex(0)];
    SetString(points, "2.5");
    EXPECT_EQ(GetLimitCount(doc_.get(), 0, PointsFieldIndex(0)), 5);
    SetString(points, "1e12");
    EXPECT_EQ(GetLimitCount(doc_.get(), 0, PointsFieldIndex(0)), INT_MAX);
    SetString(points, "bad(");
    EXPECT_EQ(GetLimitCount(doc_.get(), 0, PointsFieldIndex(0)), 5);
    EXPECT_EQ(shown.size(), 1u);
}

// The preset "5m" survives while its empty neighbours are filled, and a second call returns 0. For
// kind 3 the node name passed in is wrapped into an expression, so "OUT" becomes "V(OUT)".
TEST_F(LimitsOfACircuit, DefaultsFillOnlyEmptyFields) {
    AnalysisKindSettings& tran = settings_->kinds[0];
    SetString(&tran.limits[0], "5m");
    EXPECT_EQ(FillDefaultLimitTexts(tran, 0, ""), 1);
    EXPECT_STREQ(tran.limits[0], "5m");
    EXPECT_STREQ(tran.limits[1], "0");
    EXPECT_STREQ(tran.limits[2], "51");
    EXPECT_STREQ(tran.limits[3], "27");
    EXPECT_EQ(FillDefaultLimitTexts(tran, 0, ""), 0);
    EXPECT_EQ(FillDefaultLimitTexts(settings_->kinds[3], 3, "OUT"), 1);
    EXPECT_STREQ(settings_->kinds[3].limits[3], "V(OUT)");
    EXPECT_EQ(FillDefaultLimitTexts(settings_->kinds[2], 2, ""), 1);
    EXPECT_STREQ(settings_->kinds[2].limits[2], "10,0,.5");
}

// Four plotted rows and two nodes pair up as db and ph of OUT, then db and ph of 2. Alias ids
// count from 1, hence 3 for rows[2]. The row in group 'x' is not treated as plotted and stays
// untouched.
TEST_F(LimitsOfACircuit, AcRowsTakeMagnitudeAndPhaseOfEachNodeInTurn) {
    kind_ = 1;
    for (int i = 0; i < 4; ++i) AddRow('1');
    CurveRow& idle = AddRow('x');
    ASSERT_EQ(FillDefaultCurveRows(settings_->kinds[1], 1, {"OUT", "2"}, {}, false, false), 1);
    const auto& rows = settings_->kinds[1].curves;
    EXPECT_STREQ(rows[0]->yExpression, "db(v(OUT))");
    EXPECT_STREQ(rows[1]->yExpression, "ph(v(OUT))");
    EXPECT_STREQ(rows[2]->yExpression, "db(v(2))");
    EXPECT_STREQ(rows[3]->yExpression, "ph(v(2))");
    EXPECT_STREQ(rows[0]->xExpression, "F");
    EXPECT_STREQ(rows[3]->xRange, "Auto");
    EXPECT_EQ(rows[2]->aliasId, 3);
    EXPECT_EQ(idle.yExpression, nullptr);
    EXPECT_EQ(idle.aliasId, 0);
}

// A row flagged kOutputFlag draws from the second name list and becomes d(CLK), whereas the others
// use v(). The third row already has an expression and keeps it.
TEST_F(LimitsOfACircuit, RowsBeyondTheNodesLoseTheirPlotGroup) {
    AddRow('1');
    AddRow('2', kOutputFlag);
    AddRow('3');
    SetString(&settings_->kinds[0].curves[2]->yExpression, "i(R1)");
    ASSERT_EQ(FillDefaultCurveRows(settings_->kinds[0], 0, {"1"}, {"CLK"}, false, false), 1);
    const auto& rows = settings_->kinds[0].curves;
    EXPECT_STREQ(rows[0]->yExpression, "v(1)");
    EXPECT_STREQ(rows[1]->yExpression, "d(CLK)");
    EXPECT_STREQ(rows[2]->yExpression, "i(R1)");
    AddRow('4');
    AddRow('5');
    // With both lists empty, the two new rows have nothing to plot and their group is cleared to
    // 0. The first row keeps its group because its expression is already set. The reference taken
    // above sees the added rows too.
    ASSERT_EQ(FillDefaultCurveRows(settings_->kinds[0], 0, {}, {}, false, false), 1);
    EXPECT_EQ(rows[3]->plotGroup, 0);
    EXPECT_EQ(rows[4]->plotGroup, 0);
    EXPECT_EQ(rows[0]->plotGroup, '1');
}

// Rows whose formats are empty (an older file's rows have no scale factor or
// unit texts) take the user's analysis plot defaults as the limits are
// filled; a row's own formats stay, and rows kept as they are get none.
TEST_F(LimitsOfACircuit, EmptyFormatsTakeThePlotDefaults) {
    const twtest::ScopedPlotDefaults defaults(Prefs().analysisPlot);
    CurveRow& bare = AddRow('1');
    bare.formats.scaleX.text[0] = 0;
    bare.formats.valueY.text[0] = 0;
    CurveRow& own = AddRow('2');
    ParseFormatSpec(&own.formats.scaleX, "8E");
    ParseFormatSpec(&own.formats.valueY, "2F");
    SetString(&own.formats.scaleFactorX, "u");
    SetString(&own.formats.scaleFactorY, "Auto");
    SetString(&own.formats.scaleUnitsX, "s");
    SetString(&own.formats.scaleUnitsY, "V");
    // Expressions, ranges and alias ids are all supplied, so formats are the one thing left to
    // fill. The result of 1 further down therefore comes from the formats alone.
    for (CurveRow* row : {&bare, &own}) {
        SetString(&row->xExpression, "T");
        SetString(&row->yExpression, "v(1)");
        SetString(&row->xRange, "Auto");
        SetString(&row->yRange, "Auto");
        row->aliasId = row == &bare ? 1 : 2;
    }
    AnalysisKindSettings& tran = settings_->kinds[0];
    // Kept rows are left alone.
    EXPECT_EQ(FillDefaultCurveRows(tran, 0, {"1"}, {}, true, false), 0);
    EXPECT_EQ(bare.formats.scaleX.text[0], 0);
    EXPECT_EQ(bare.formats.scaleFactorX, nullptr);

    ASSERT_EQ(FillDefaultCurveRows(tran, 0, {"1"}, {}, false, false), 1);
    const PlotDefaults& p = Prefs().analysisPlot;
    EXPECT_STREQ(bare.formats.scaleX.text, p.scaleFormatX.text);
    EXPECT_EQ(bare.formats.scaleX.style, 'F');
    EXPECT_STREQ(bare.formats.valueY.text, p.valueFormatY.text);
    EXPECT_STREQ(bare.formats.scaleY.text, "3");  // its own, not empty
    EXPECT_STREQ(bare.formats.scaleFactorX, "k");
    EXPECT_STREQ(bare.formats.scaleFactorY, "m");
    EXPECT_STREQ(bare.formats.scaleUnitsX, "None");
    EXPECT_STREQ(bare.formats.scaleUnitsY, "Ohm");
    // Compares pointers, not texts: the row must own its copy, or changing or freeing one string
    // would affect the other.
    EXPECT_NE(bare.formats.scaleFactorY, p.scaleFactorY);  // duplicated
    EXPECT_STREQ(own.formats.scaleX.text, "8E");
    EXPECT_STREQ(own.formats.valueY.text, "2F");
    EXPECT_STREQ(own.formats.scaleFactorX, "u");
    EXPECT_STREQ(own.formats.scaleFactorY, "Auto");
    EXPECT_STREQ(own.formats.scaleUnitsX, "s");
    EXPECT_STREQ(own.formats.scaleUnitsY, "V");
    // Nothing is left to fill.
    EXPECT_EQ(FillDefaultCurveRows(tran, 0, {"1"}, {}, false, false), 0);
}

// New rows plot on linear axes, but for the frequency of an AC sweep.
TEST(DefaultAxes, LinearButTheFrequencyOfASweep) {
    const struct {
        int kind;
        uint16_t options;
    } cases[] = {
        {kAnalysisTransient, kOutputLinearX | kOutputLinearY},
        {kAnalysisAc, kOutputLinearY},
        {kAnalysisDc, kOutputLinearX | kOutputLinearY},
        {kAnalysisDistortion, kOutputLinearX | kOutputLinearY},
    };
    // The whole option word is compared, so an extra flag fails as well as a missing one.
    for (const auto& c : cases) EXPECT_EQ(DefaultAxisOptions(c.kind), c.options) << "kind " << c.kind;
}

// The empty name and "7X", which begins with a digit, are passed over at first and then offered as
// 2 and 4, their positions counted from 1. An empty string from Next() marks the end, so the loop
// stops there.
TEST(NodeNames, NamedNodesComeFirstThenNumberedOnes) {
    NodeNamePicker picker({"IN", "", "OUT", "7X"}, 1);
    std::vector<std::string> got;
    for (std::string n = picker.Next(); !n.empty(); n = picker.Next()) got.push_back(n);
    EXPECT_EQ(got, (std::vector<std::string>{"IN", "OUT", "2", "4"}));
}

}  // namespace
