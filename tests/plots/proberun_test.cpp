// A run in probe mode plots the curves the probe asks for in place of the
// curve rows of the limits.
#include <gtest/gtest.h>

#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/savefile.h"
#include "plots/probeport.h"
#include "core/preferences.h"
#include "tests/plots/runfixture.h"
#include "tests/support/plot_defaults.h"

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

// A probe curve shows its figures in the formats the user set as defaults
// for analysis plots, with their scale factor and units, as a new curve row
// would.
TEST_F(ProbeRun, ProbeCurvesTakeTheDefaultFormatsOfAnalysisPlots) {
    CCTDoc* doc = Load("div.ckt", "div\nV1 IN 0 DC 10\nR1 IN OUT 1K\nR2 OUT 0 1K\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    const twtest::ScopedPlotDefaults defaults(Prefs().analysisPlot);
    const PlotDefaults& p = Prefs().analysisPlot;
    plot->ProbeMode = 3;
    curves.texts = {{"T", "V(OUT)", 1, 2}};
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    ASSERT_EQ(plot->Curves.size(), 1u);
    const PlotCurve& c = plot->Curves[0];
    EXPECT_STREQ(c.ScaleFormat[kAxisX].text, p.scaleFormatX.text);
    EXPECT_STREQ(c.ScaleFormat[kAxisY].text, p.scaleFormatY.text);
    EXPECT_STREQ(c.ValueFormat[kAxisX].text, p.valueFormatX.text);
    EXPECT_STREQ(c.ValueFormat[kAxisY].text, p.valueFormatY.text);
    EXPECT_EQ(c.ScaleFactorText[kAxisY], "m");
    EXPECT_EQ(c.UnitsText[kAxisY], "Ohm");
    EXPECT_EQ(c.ScaleFactorText[kAxisX], "k");
    EXPECT_EQ(c.SlopeMethod, 2);
    plot->ProbeMode = 0;
}

// The probe shows values from the save file only while it holds the circuit
// as it is: after an edit, or once the circuit file is newer, the probe's
// Retrieve is refused without a word; a plain Retrieve still replays it.
TEST_F(ProbeRun, TheProbesRetrieveRefusesASaveFileOlderThanTheCircuit) {
    CCTDoc* doc = Load("stale.ckt", "stale\nV1 IN 0 DC 10\nR1 IN OUT 1K\nR2 OUT 0 1K\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    curves.texts = {{"T", "V(OUT)", 1, 2}};
    SetSingleCurveRow(doc, 0, "T", "V(OUT)");
    const std::string save = SimulationSaveFileName(doc->PathName(), 'T');
    struct Case {
        const char* what;
        bool edited;        // an edit after the Save run
        bool circuitNewer;  // the circuit file written after the save file
        int probeMode;
        bool refused;
    } cases[] = {
        {"unchanged", false, false, 1, false},
        {"edited", true, false, 1, true},
        {"circuit file newer", false, true, 1, true},
        {"edited, outside the probe", true, false, 0, false},
    };
    for (const Case& c : cases) {
        std::remove(doc->PathName());
        Limits(doc, 0).runOption = kRunSave;
        plot->ProbeMode = 0;
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << c.what << " " << FirstShown();
        ASSERT_EQ(access(save.c_str(), R_OK), 0) << c.what;
        if (c.edited) doc->SetDirty(1);
        if (c.circuitNewer) {
            FILE* f = std::fopen(doc->PathName(), "w");
            ASSERT_TRUE(f);
            std::fputs("stale\n.END\n", f);
            std::fclose(f);
            const utimbuf later{std::time(nullptr) + 100, std::time(nullptr) + 100};
            ASSERT_EQ(utime(doc->PathName(), &later), 0);
        }
        Limits(doc, 0).runOption = kRunRetrieve;
        plot->ProbeMode = c.probeMode;
        shown_.clear();
        const int result = RunOpenAnalysis(doc);
        if (c.refused) {
            EXPECT_EQ(result, kResultShown) << c.what;
            EXPECT_EQ(FirstShown(), 0) << c.what;
        } else {
            ASSERT_EQ(result, 0) << c.what << " " << FirstShown();
            EXPECT_GT(plot->AcceptedPointCount, 1) << c.what;
            // The probe keeps its values apart from the plotted curves.
            if (c.probeMode == 0) {
                ASSERT_FALSE(plot->Curves.empty()) << c.what;
                const PlotCurve& out = plot->Curves[0];
                ASSERT_GT(out.RunLast.at(0), 0) << c.what;
                EXPECT_NEAR(plot->GetValue(out.DataColumn[kSlotY], out.RunLast.at(0)), 5, 1e-9) << c.what;
            }
        }
        doc->SetDirty(0);
    }
    std::remove(doc->PathName());
    plot->ProbeMode = 0;
    Limits(doc, 0).runOption = kRunNormal;
}

}  // namespace
