// Performance plots measured on stepped transients against their closed
// forms: an RC step (rise time tau ln 9, half level tau ln 2) and an
// underdamped series RLC step (overshoot 1 + exp(-pi zeta / sqrt(1 - zeta^2))
// at pi / wd).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/cfanalysis.h"
#include "multirun/perfexpr.h"
#include "multirun/perfplot.h"
#include "multirun/series.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/runsets.h"
#include "tests/multirun/steppedrunfixture.h"
#include "tests/plots/runfixture.h"

namespace {

using multirun::ComputePerformanceCurve;
using multirun::PerformanceCurveData;
using multirun::PerformancePlotRow;

// Steps R1 in small netlists, measures V(OUT) of each run with an expression, and compares the
// resulting curve with analytic values. RunWithLines gives the plot document of the finished run;
// Row describes what to measure, and ComputePerformanceCurve fills Branches with one point per
// case along X. The run state is read after the run, since it has to describe the stepping just
// done. The remaining tests cover several branches, a variable that is not stepped, an unknown
// curve, a level that is not reached and a run without stepping.
const char* const kRcStep =
    "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 10U 10M 0 10U\n.PRINT TRAN V(OUT)\n.END\n";

// zeta = R / 200, w0 = 1e4 rad/s.
const char* const kRlcStep =
    "rlc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN A 100\nL1 A OUT 10M\nC1 OUT 0 1U\n"
    ".TRAN 1U 2M 0 1U\n.PRINT TRAN V(OUT)\n.END\n";

class PerformancePlot : public twtest::SteppedRunTest {
protected:
    PerformancePlot() : SteppedRunTest("tw_perf_plot") {}
    // The row measuring `text` along stepping panel 0.
    static PerformancePlotRow Row(const char* text) {
        PerformancePlotRow row;
        row.Source.SourceKind = kSourcePerformance;
        row.Source.Expression = text;
        row.Source.XVariable = kVarStepBase;
        return row;
    }
    // x and y run in parallel, one entry per case in the order the values are stepped.
    struct Expected {
        const char* text;
        std::vector<double> x, y;
    };
    // The fatal assertions leave only this helper, so a caller's loop still goes on to its next
    // expression.
    void Check(CG2DDoc& plot, const Expected& e) {
        SCOPED_TRACE(e.text);
        const PlotRunState state = CurrentPlotRunState();
        // Not const: the computation writes back into the row, for instance Error or a replaced
        // XVariable.
        PerformancePlotRow row = Row(e.text);
        PerformanceCurveData data;
        ASSERT_EQ(ComputePerformanceCurve(plot, state, row, data), 0) << FirstShown();
        ASSERT_EQ(data.Branches.size(), 1u);
        const auto& points = data.Branches[0];
        ASSERT_EQ(points.size(), e.x.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].X, e.x[i]);
            // Y may be off by 0.5 %: for a half level of 0.693 ms that is about 3.5 us, finer than
            // the deck's 10 us step.
            EXPECT_NEAR(points[i].Y, e.y[i], std::fabs(e.y[i]) * 0.005) << i;
        }
    }
};

TEST_F(PerformancePlot, RcRiseTimeAndHalfLevelPerResistor) {
    CG2DDoc* plot = RunWithLines("rc.ckt", kRcStep, ".STEP R1 LIST 1K 2K 3K\n");
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 3);
    const double ln9 = std::log(9.0), ln2 = std::log(2.0);
    for (const Expected& e : {
             // tau is R1 * 1 uF, so 1K gives 1 ms. Even at 3K the 0.9 V level comes at 3 ms * ln
             // 10 = 6.9 ms, inside the 10 ms run.
             Expected{"Rise_Time(V(OUT),1,1,0.1,0.9)", {1000, 2000, 3000}, {1e-3 * ln9, 2e-3 * ln9, 3e-3 * ln9}},
             Expected{"X_Level(V(OUT),1,1,0.5)", {1000, 2000, 3000}, {1e-3 * ln2, 2e-3 * ln2, 3e-3 * ln2}},
         })
        Check(*plot, e);
    // Never crossing 2 V: every run finds nothing, two filler points remain.
    PerformancePlotRow row = Row("X_Level(V(OUT),1,1,2)");
    PerformanceCurveData data;
    // Finding nothing still returns 0 and a non-empty branch; the filler is recognised by its X
    // value, not by the return code.
    ASSERT_EQ(ComputePerformanceCurve(*plot, CurrentPlotRunState(), row, data), 0);
    ASSERT_EQ(data.Branches.size(), 1u);
    ASSERT_EQ(data.Branches[0].size(), 2u);
    for (const auto& p : data.Branches[0]) {
        EXPECT_EQ(p.X, multirun::kFillerX);
        EXPECT_EQ(p.Y, 0);
    }
}

TEST_F(PerformancePlot, RlcOvershootPerResistor) {
    CG2DDoc* plot = RunWithLines("rlc.ckt", kRlcStep, ".STEP R1 LIST 50 100 150\n");
    ASSERT_NE(plot, nullptr);
    // The first peak at pi / wd, the first valley at 2 pi / wd.
    std::vector<double> peakY, peakX, valleyY, valleyX;
    for (double r : {50.0, 100.0, 150.0}) {
        // root is wd / w0. For R = 100, zeta is 0.5 and root 0.866: the peak is 1.163 at 363 us
        // and the valley 0.973 at 726 us. At R = 150 the valley comes latest, at 950 us, still
        // within the 2 ms run.
        const double zeta = r / 200, root = std::sqrt(1 - zeta * zeta);
        peakY.push_back(1 + std::exp(-M_PI * zeta / root));
        peakX.push_back(M_PI / (1e4 * root));
        valleyY.push_back(1 - std::exp(-2 * M_PI * zeta / root));
        valleyX.push_back(2 * M_PI / (1e4 * root));
    }
    for (const Expected& e : {
             Expected{"Peak_Y(V(OUT),1,1)", {50, 100, 150}, peakY},
             Expected{"Peak_X(V(OUT),1,1)", {50, 100, 150}, peakX},
             Expected{"Valley_Y(V(OUT),1,1)", {50, 100, 150}, valleyY},
             Expected{"Valley_X(V(OUT),1,1)", {50, 100, 150}, valleyX},
         })
        Check(*plot, e);
    // The 10-90 % rise at R = 100 (zeta 0.5) as an independent simulator
    // measured it: 163.76 us.
    PerformancePlotRow row = Row("Rise_Time(V(OUT),1,1,0.1,0.9)");
    PerformanceCurveData data;
    ASSERT_EQ(ComputePerformanceCurve(*plot, CurrentPlotRunState(), row, data), 0);
    ASSERT_EQ(data.Branches.at(0).size(), 3u);
    // Index 1 is the 100 ohm case, the second value of the .STEP list.
    EXPECT_NEAR(data.Branches[0][1].Y, 163.76e-6, 163.76e-6 * 0.005);
}

TEST_F(PerformancePlot, BranchesAndUnavailableVariables) {
    // Three temperatures by three resistor cases.
    CG2DDoc* plot = RunWithLines("rc3.ckt", kRcStep, ".TEMP 27 50 85\n.STEP R1 LIST 1K 2K 3K\n");
    ASSERT_NE(plot, nullptr);
    const PlotRunState state = CurrentPlotRunState();
    ASSERT_TRUE(state.temperatureList);
    // Each temperature is combined with each resistor value: 3 * 3 = 9 runs.
    ASSERT_EQ(plot->Runs.Count, 9);
    PerformancePlotRow row = Row("X_Level(V(OUT),1,1,0.5)");
    // With R1 along X, asking for all temperatures gives one branch per temperature, each holding
    // three resistor points.
    row.Source.TemperatureCase = AllCases;
    PerformanceCurveData data;
    ASSERT_EQ(ComputePerformanceCurve(*plot, state, row, data), 0);
    EXPECT_EQ(data.BranchVariable, kVarTemperature);
    ASSERT_EQ(data.Branches.size(), 3u);
    for (const auto& branch : data.Branches) {
        ASSERT_EQ(branch.size(), 3u);
        // Point 2 is R1 = 3K, about 2.08 ms in each branch, as the netlist gives R1 and C1 no
        // temperature dependence.
        EXPECT_NEAR(branch[2].Y, 3e-3 * std::log(2.0), 3e-3 * std::log(2.0) * 0.005);
    }
    EXPECT_EQ(row.Source.TemperatureCase, AllCases);
    // The caption names the first and last temperature of the list. It must be checked before
    // XVariable is changed below, since that puts temperature along X.
    EXPECT_EQ(plots::FormatCaseCaption(state, row.Source, true, 0).value_or(""), " Temperature = 27..85");

    // A disabled panel along X moves to the first enabled one.
    row.Source.XVariable = kVarStepBase + 4;
    ASSERT_EQ(ComputePerformanceCurve(*plot, state, row, data), 0);
    // The deck steps one panel, so panel 4 is off; the replacement is written into the caller's
    // row, and temperature comes ahead of the R1 panel.
    EXPECT_EQ(row.Source.XVariable, kVarTemperature);

    // A text naming no plotted curve fails once, with its message.
    PerformancePlotRow bad = Row("Peak_Y(V(NOWHERE),1,1)");
    EXPECT_EQ(ComputePerformanceCurve(*plot, state, bad, data), 15055);
    EXPECT_EQ(shown_.size(), 1u);
    // The code is also left in the row, so it can be read after the call.
    EXPECT_EQ(bad.Error, 15055);
}

TEST_F(PerformancePlot, ASingleRunGivesNoData) {
    CCTDoc* doc = Load("single.ckt", kRcStep);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    PerformancePlotRow row = Row("X_Level(V(OUT),1,1,0.5)");
    PerformanceCurveData data;
    // A run without stepping also returns 0 but leaves Branches empty, unlike the level that is
    // not reached, which yields filler points.
    EXPECT_EQ(ComputePerformanceCurve(*plot, CurrentPlotRunState(), row, data), 0);
    EXPECT_TRUE(data.Branches.empty());
}

}  // namespace
