// A run in probe mode plots the curves the probe asks for in place of the
// curve rows of the limits.
#include <gtest/gtest.h>

#include <vector>

#include "plots/probeport.h"
#include "tests/plots/runfixture.h"

namespace {

class pr_Curves final : public ProbeCurvePort {
public:
    std::vector<ProbePlotText> texts;
    std::vector<ProbePlotText> ProbeCurveTexts(CG2DDoc&) override { return texts; }
    void LoadCurveSettings(CG2DDoc&, int, PlotCurve&) override {}
    void StoreCurvePlot(CG2DDoc&, int, const PlotCurve&) override {}
    void StoreCurveScales(CG2DDoc&, int, const PlotCurve&) override {}
    void StoreCurveStyle(CG2DDoc&, int, const CurveStyle&) override {}
    int Replot(CG2DDoc&) override { return 0; }
};

class ProbeRun : public twtest::AnalysisRunTest {
protected:
    ProbeRun() : AnalysisRunTest("tw_plots_probe") {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        previous_ = InstallProbeCurves(&curves);
    }
    void TearDown() override {
        InstallProbeCurves(previous_);
        AnalysisRunTest::TearDown();
    }
    pr_Curves curves;
    ProbeCurvePort* previous_ = nullptr;
};

TEST_F(ProbeRun, TheProbesCurvesArePlottedAndABadTextStopsTheRun) {
    CCTDoc* doc = Load("div.ckt", "div\nV1 IN 0 DC 10\nR1 IN OUT 1K\nR2 OUT 0 1K\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    plot->ProbeMode = 3;
    curves.texts = {{"T", "V(OUT)", 1, 2}, {"T", "V(IN)", 2, 3}};
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    ASSERT_EQ(plot->Curves.size(), 2u);
    EXPECT_EQ(plot->Curves[0].ExprText[kAxisY], "V(OUT)");
    EXPECT_EQ(plot->Curves[1].CurveId, 3);
    EXPECT_EQ(plot->Curves[1].PlotNumber, 2);
    const PlotCurve& out = plot->Curves[0];
    const int last = out.RunLast.at(0);
    ASSERT_GT(last, 0);
    EXPECT_NEAR(plot->GetValue(out.DataColumn[kSlotY], last), 5, 1e-9);

    curves.texts = {{"T", "V(NOSUCH", 1, 2}};
    EXPECT_NE(RunOpenAnalysis(doc), 0);
    EXPECT_TRUE(plot->Curves.empty());
    plot->ProbeMode = 0;
}

}  // namespace
