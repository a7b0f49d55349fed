// The performance window over a stepped RC transient: Add opens it on the
// current curve, it measures every run, the circuit keeps it when it closes
// and the next run opens it again; Delete removes it for good.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "document/cfanalysis.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "multirun/ui/perfwindow.h"
#include "platform/command.h"
#include "platform/image.h"
#include "plots/curvefunctions.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "shell/drawcontext.h"
#include "tests/plots/runfixture.h"

namespace {

const char* const kSteppedRc =
    "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 10U 10M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n";

class PerformanceWindow : public twtest::AnalysisRunTest {
protected:
    PerformanceWindow() : AnalysisRunTest("tw_perf_window", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        InstallPerformanceWindows();
        InstallPerformanceExpressions(&performance_);
    }
    void TearDown() override {
        InstallPlotBinding(nullptr);
        InstallPerformance(nullptr);
        InstallCurveFunctions(nullptr);
        InstallDependentWindowKind(DependentWindowKind::Performance, nullptr);
        InstallDependentPlotWindows(nullptr);
        InstallCaseSeriesMaker(nullptr);
        InstallPlotRunStates(nullptr);
        AnalysisRunTest::TearDown();
    }
    static bool Enabled(int id) {
        platform::CommandState state(id);
        PerformanceWindowCommands().OnUpdateCommand(state);
        return state.Enabled();
    }
    static size_t Records(CCTDoc* doc) {
        size_t n = 0;
        for (const auto& w : CircuitAnalysisSettings(doc)->kinds[0].windows) n += w && w->type == kWindowPerformance;
        return n;
    }
    PerformanceExpressions performance_;
};

TEST_F(PerformanceWindow, MeasuresEveryRunAndComesBackAfterTheNextRun) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 3);
    EXPECT_TRUE(Enabled(kCmdAddPerformance));
    EXPECT_FALSE(Enabled(kCmdDeletePerformance));

    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->rows.size(), 1u);
    // The current performance function applied to the curve, along R1.
    EXPECT_EQ(window->rows[0].Source.Expression.rfind("Rise_Time(V(OUT)", 0), 0u) << window->rows[0].Source.Expression;
    EXPECT_EQ(window->rows[0].Source.XVariable, kVarStepBase);
    EXPECT_EQ(Records(doc), 1u);
    EXPECT_TRUE(Enabled(kCmdDeletePerformance));
    EXPECT_TRUE(Enabled(kCmdShowPerformanceFirst));
    EXPECT_FALSE(Enabled(kCmdShowPerformanceFirst + 1));

    window->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    ASSERT_EQ(window->PrepareData(), 0);
    ASSERT_EQ(window->data.size(), 1u);
    ASSERT_EQ(window->data[0].Branches.size(), 1u);
    const auto& points = window->data[0].Branches[0];
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].X, 1000.0 * (i + 1));
        EXPECT_NEAR(points[i].Y, 1e-3 * (i + 1) * std::log(2.0), 1e-3 * (i + 1) * std::log(2.0) * 0.005);
    }
    EXPECT_EQ(std::string(window->PathName()).rfind("Performance: X_Level(V(OUT),1,1,0.5)", 0), 0u)
        << window->PathName();

    // Drawn: the three points in the curve's colour.
    {
        platform::Image sheet(400, 300, platform::MakeColor(255, 255, 255));
        auto surface = platform::CreateImageSurface(sheet);
        CDrawContext dc(surface.get());
        const PerformancePicture shown = DrawPerformancePlot(dc, {0, 0, 400, 300}, *window);
        EXPECT_EQ(shown.points, 3);
        EXPECT_LE(shown.low[0], 1000);
        EXPECT_GE(shown.high[0], 3000);
        EXPECT_LE(shown.low[1], 0.69e-3);
        EXPECT_GE(shown.high[1], 2.08e-3);
    }

    // Closed, the window stays with the circuit; the next run opens it again
    // with its row.
    window->OnCloseDocument();
    Pump();
    EXPECT_TRUE(PerformanceWindowsOf(*plot).empty());
    EXPECT_EQ(Records(doc), 1u);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    plot = AnalysisDocumentOf(doc);
    std::vector<CPMDoc*> open = PerformanceWindowsOf(*plot);
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open[0]->rows.size(), 1u);
    EXPECT_EQ(open[0]->rows[0].Source.Expression, "X_Level(V(OUT),1,1,0.5)");
    ASSERT_EQ(open[0]->data.size(), 1u);
    EXPECT_EQ(open[0]->data[0].Branches.at(0).size(), 3u);

    // Delete removes the windows and their records.
    ASSERT_TRUE(PerformanceWindowCommands().OnCommand(kCmdDeletePerformance));
    Pump();
    EXPECT_TRUE(PerformanceWindowsOf(*plot).empty());
    EXPECT_EQ(Records(doc), 0u);
    EXPECT_TRUE(shown_.empty());
}

// Sees, after the performance windows took each case, how many runs the
// open window measures (its FFT kind comes after the performance kind).
class pwt_Watcher final : public DependentPlotWindowPort {
public:
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind, CG2DDoc&, int) override { return {}; }
    int AddWindow(DependentWindowKind, CG2DDoc&, int) override { return 0; }
    int ShowWindow(DependentWindowKind, CG2DDoc&, int) override { return 0; }
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override {
        if (!visibleOnly) return 0;
        const std::vector<CPMDoc*> open = PerformanceWindowsOf(document);
        int measured = -1;
        if (!open.empty() && !open[0]->data.empty() && !open[0]->data[0].Branches.empty()) {
            measured = 0;
            for (const auto& p : open[0]->data[0].Branches[0]) measured += p.X != multirun::kFillerX;
        }
        seen.push_back(measured);
        return 0;
    }
    std::vector<int> seen;
};

TEST_F(PerformanceWindow, AVisibleWindowGrowsAfterEveryCase) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*AnalysisDocumentOf(doc), 0, &window), 0);
    ASSERT_NE(window, nullptr);
    window->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    ASSERT_EQ(window->PrepareData(), 0);
    Pump();
    pwt_Watcher watcher;
    DependentPlotWindowPort* before = InstallDependentWindowKind(DependentWindowKind::FFT, &watcher);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    InstallDependentWindowKind(DependentWindowKind::FFT, before);
    EXPECT_EQ(watcher.seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(PerformanceWindow, AddNeedsSeveralRuns) {
    CCTDoc* doc = Load("single.ckt",
                       "single\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
                       ".TRAN 10U 1M 0 10U\n.PRINT TRAN V(OUT)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    EXPECT_FALSE(Enabled(kCmdAddPerformance));
    EXPECT_FALSE(Enabled(kCmdDeletePerformance));
}

}  // namespace
