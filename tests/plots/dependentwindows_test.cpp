// The windows that depend on the runs of an analysis share one port: each
// call goes to the owner of its kind, and every owner's windows take the runs
// after each case and at the end of the run.
#include <gtest/gtest.h>

#include <vector>

#include "core/result.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "tests/plots/runfixture.h"

namespace {

class dwt_Owner final : public DependentPlotWindowPort {
public:
    explicit dwt_Owner(std::vector<DependentWindowKind> kinds) : kinds_(std::move(kinds)) {}
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind kind, CG2DDoc&, int) override {
        return {{static_cast<int>(kind), "mine"}};
    }
    int AddWindow(DependentWindowKind, CG2DDoc&, int) override { return ++adds; }
    int ShowWindow(DependentWindowKind, CG2DDoc&, int k) override { return 100 + k; }
    bool Offers(DependentWindowKind kind) const override {
        for (DependentWindowKind k : kinds_)
            if (k == kind) return true;
        return false;
    }
    void RunFinished(CG2DDoc&) override { ++finished; }
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override {
        updates.push_back({document.Runs.Count, visibleOnly});
        return visibleOnly && failAtRun == document.Runs.Count ? int{kResultShown} : 0;
    }
    struct Update {
        int runs;
        bool visibleOnly;
        bool operator==(const Update&) const = default;
    };
    std::vector<Update> updates;
    int adds = 0, finished = 0, failAtRun = -1;

private:
    std::vector<DependentWindowKind> kinds_;
};

class DependentWindows : public twtest::AnalysisRunTest {
protected:
    DependentWindows() : AnalysisRunTest("tw_dependent_windows") {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallDependentWindowKind(DependentWindowKind::Histogram, &histograms_);
        InstallDependentWindowKind(DependentWindowKind::Performance, &plots_);
        InstallDependentWindowKind(DependentWindowKind::FFT, &plots_);
    }
    void TearDown() override {
        for (DependentWindowKind k : {DependentWindowKind::Histogram, DependentWindowKind::Performance,
                                      DependentWindowKind::FFT})
            InstallDependentWindowKind(k, nullptr);
        InstallDependentPlotWindows(nullptr);
        AnalysisRunTest::TearDown();
    }
    dwt_Owner histograms_{{DependentWindowKind::Histogram}};
    dwt_Owner plots_{{DependentWindowKind::Performance, DependentWindowKind::FFT}};
};

const char* const kThreeTemperatures = "temps\nV1 A 0 1\nR1 A 0 1K\n.TRAN 1U 10U\n.TEMP 27 50 85\n.END\n";

TEST_F(DependentWindows, EachKindReachesItsOwnerAndEveryOwnerTakesTheRuns) {
    CCTDoc* doc = Load("temps.ckt", kThreeTemperatures);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 3);

    DependentPlotWindowPort& port = DependentPlotWindows();
    EXPECT_TRUE(HasDependentPlotWindows());
    EXPECT_TRUE(port.Offers(DependentWindowKind::Histogram));
    EXPECT_TRUE(port.Offers(DependentWindowKind::FFT));
    EXPECT_FALSE(port.Offers(DependentWindowKind::ThreeD));
    EXPECT_EQ(port.AddWindow(DependentWindowKind::ThreeD, *plot, 0), kResultNotBuilt);
    EXPECT_EQ(port.AddWindow(DependentWindowKind::Performance, *plot, 0), 1);
    EXPECT_EQ(port.AddWindow(DependentWindowKind::FFT, *plot, 0), 2);
    EXPECT_EQ(histograms_.adds, 0);
    EXPECT_EQ(port.ShowWindow(DependentWindowKind::Histogram, *plot, 4), 104);
    EXPECT_EQ(port.WindowsOf(DependentWindowKind::FFT, *plot, 0).at(0).Index,
              static_cast<int>(DependentWindowKind::FFT));

    // Each owner once per case (the visible windows) and once at the end
    // (all of them), however many kinds it owns.
    const std::vector<dwt_Owner::Update> expected = {{1, true}, {2, true}, {3, true}, {3, false}};
    EXPECT_EQ(plots_.updates, expected);
    EXPECT_EQ(histograms_.updates, expected);
    EXPECT_EQ(plots_.finished, 1);
    EXPECT_EQ(histograms_.finished, 1);
}

TEST_F(DependentWindows, AWindowThatFailsEndsTheAnalysis) {
    CCTDoc* doc = Load("temps.ckt", kThreeTemperatures);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    plots_.updates.clear();
    histograms_.updates.clear();
    plots_.failAtRun = 2;
    EXPECT_EQ(RunOpenAnalysis(doc), kResultShown);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->Runs.Count, 2);
    // The failure was shown by the window: the run adds no message of its own
    // and the windows are not refreshed at the end.
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(plots_.updates.size(), 2u);
    EXPECT_EQ(plots_.finished, 0);
}

}  // namespace
