// The Monte Carlo window over a small Monte Carlo run: its values are the
// curve's last value in each run, the histogram it paints counts them all,
// and its Statistics command writes the summary file that reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "document/cfanalysis.h"
#include "multirun/mcwindow.h"
#include "multirun/series.h"
#include "platform/command.h"
#include "tests/plots/runfixture.h"

namespace {

const char* const kDivider =
    "divider\nV1 A 0 1\nR1 A B 1K RA\nR2 B 0 1K RB\n.MODEL RA RES(R=1 LOT=5%)\n.MODEL RB RES(R=1 LOT=5%)\n"
    ".TRAN 1U 2U\n.PRINT TRAN V(B)\n.END\n";

class McWindow : public twtest::AnalysisRunTest {
protected:
    McWindow() : AnalysisRunTest("tw_mc_window", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        InstallMonteCarloWindows();
    }
    void TearDown() override {
        InstallCaseSeriesMaker(nullptr);
        AnalysisRunTest::TearDown();
    }
    CG2DDoc* RunMonteCarlo(CCTDoc* doc, const char* runs) {
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        AnalysisKindSettings& limits = Limits(doc, 0);
        limits.mcOptions = kMonteCarloOn | kDistGauss;
        SetString(&limits.mcRuns, runs);
        SetString(&limits.mcSeed, "7");
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        return AnalysisDocumentOf(doc);
    }
    static bool Enabled(int id) {
        platform::CommandState state(id);
        MonteCarloWindowCommands().OnUpdateCommand(state);
        return state.Enabled();
    }
};

TEST_F(McWindow, HistogramOfTheRunsAndItsSummaryFile) {
    CCTDoc* doc = Load("divider.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "20");
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->Runs.Count, 20);
    EXPECT_TRUE(Enabled(kCmdAddHistogram));
    EXPECT_FALSE(Enabled(kCmdMonteCarloStatistics));

    ASSERT_TRUE(MonteCarloWindowCommands().OnCommand(kCmdAddHistogram));
    const std::vector<CMCDoc*> windows = HistogramWindowsOf(*plot);
    ASSERT_EQ(windows.size(), 1u);
    CMCDoc* mc = windows[0];
    ASSERT_EQ(mc->values.size(), 20u);
    const PlotCurve& c = plot->Curves[0];
    for (int run = 0; run < 20; ++run)
        EXPECT_EQ(mc->values[static_cast<size_t>(run)], plot->GetValue(c.DataColumn[kSlotY], c.RunLast[run]));
    EXPECT_EQ(mc->label, "V(B)");

    // The painted histogram: every value in a bar, the statistics of the runs.
    auto* view = dynamic_cast<CMCView*>(mc->MainView());
    ASSERT_TRUE(view);
    view->Invalidate();
    Pump();
    EXPECT_TRUE(view->Shown.barsDrawn);
    EXPECT_EQ(view->Shown.bins.bars, 11);
    EXPECT_DOUBLE_EQ(view->Shown.bins.percentDisplayed, 100);
    int counted = 0;
    for (int k : view->Shown.bins.counts) counted += k;
    EXPECT_EQ(counted, 20);
    const MonteCarloSummary expected = SummarizeRuns(mc->values);
    EXPECT_EQ(view->Shown.stats.mean, expected.mean);
    EXPECT_GT(view->Shown.stats.deviation, 0);
    EXPECT_LE(view->Shown.bins.low, expected.low);
    EXPECT_GE(view->Shown.bins.high, expected.high);

    // Statistics writes divider.TMC; its values read back to the format's digits.
    EXPECT_TRUE(Enabled(kCmdMonteCarloStatistics));
    WriteMonteCarloStatistics(*mc);
    std::string label;
    std::vector<double> read;
    ASSERT_TRUE(ParseMonteCarloSummaryFile(twtest::ReadWholeFile(dir_.File("divider.TMC")), label, read));
    EXPECT_EQ(label, "V(B)");
    ASSERT_EQ(read.size(), mc->values.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], mc->values[i], 1e-3 * std::fabs(mc->values[i]));

    ASSERT_TRUE(MonteCarloWindowCommands().OnCommand(kCmdDeleteHistograms));
    Pump();
    EXPECT_TRUE(HistogramWindowsOf(*plot).empty());
}

TEST_F(McWindow, AddHistogramNeedsMonteCarloRuns) {
    CCTDoc* doc = Load("plain.ckt", kDivider);
    EXPECT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    EXPECT_FALSE(Enabled(kCmdAddHistogram));
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    MonteCarloWindowCommands().OnCommand(kCmdAddHistogram);
    EXPECT_TRUE(HistogramWindowsOf(*plot).empty());
}

}  // namespace
