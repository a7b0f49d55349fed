// Stepped and Monte Carlo runs made by the analysis run driver on a compiled
// circuit: one run per stepped value or draw, each in the numeric output and
// the plot with its caption, the circuit's values back after the runs, and
// draws that repeat with a positive seed and match the statistics they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/rundriver.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/startup_registry.h"
#include "document/cfanalysis.h"
#include "plots/animation.h"
#include "expr/runvars.h"
#include "multirun/importdata.h"
#include "multirun/interactive.h"
#include "multirun/mcfailures.h"
#include "multirun/montecarlo.h"
#include "multirun/series.h"
#include "multirun/stepping.h"
#include "multirun/ui/steppingdlg.h"
#include "platform/dialog.h"
#include "multirun/userfile.h"
#include "models/modeltypes.h"
#include "plots/plotrunstate.h"
#include "plots/runwatch.h"
#include "tests/plots/runfixture.h"

namespace {

class MultiRun : public twtest::AnalysisRunTest {
protected:
    MultiRun() : AnalysisRunTest("tw_multirun_runs") {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
    }
    void TearDown() override {
        InstallCaseSeriesMaker(nullptr);
        AnalysisRunTest::TearDown();
    }
    // The last value of the first curve in every run.
    static std::vector<double> LastValues(CG2DDoc* plot) {
        std::vector<double> values;
        if (!plot || plot->CurveCount() < 1) return values;
        const PlotCurve& c = plot->Curves[0];
        for (int run = 0; run < plot->Runs.Count; ++run)
            values.push_back(plot->GetValue(c.DataColumn[kSlotY], c.RunLast[run]));
        return values;
    }
    // Opens a deck and runs its analysis of `kind` to its end.
    CCTDoc* RunDeck(const char* name, const char* deck, int kind = 0) {
        CCTDoc* doc = Load(name, deck);
        EXPECT_EQ(RunAnalysis(doc, kind), 0);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        return doc;
    }
    // Runs the transient of an opened deck with `runs` Monte Carlo runs.
    CG2DDoc* RunMonteCarlo(CCTDoc* doc, const char* runs, const char* seed) {
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        AnalysisKindSettings& limits = Limits(doc, 0);
        limits.mcOptions = kMonteCarloOn | kDistGauss;
        SetString(&limits.mcRuns, runs);
        SetString(&limits.mcSeed, seed);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        return AnalysisDocumentOf(doc);
    }
};

TEST_F(MultiRun, SteppingAResistorMakesARunPerValueWithItsCaption) {
    CCTDoc* doc = RunDeck("step.ckt",
                          "divider\nV1 A 0 1\nR1 A B 1K\nR2 B 0 1K\n.TRAN 1U 10U\n.STEP R1 LIST 1K 2K 3K 4K 5K\n"
                          ".PRINT TRAN V(B)\n.END\n");
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 5);
    const std::vector<double> values = LastValues(plot);
    ASSERT_EQ(values.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(values[size_t(k)], 1.0 / (k + 2), 1e-6) << k;

    // Every run's caption names its value, in the plot and the numeric output.
    for (int run = 0; run < 5; ++run) {
        plot->CurrentRun = run;
        const std::string caption = plot->FormatRunCaption(1, false, false).value_or("");
        EXPECT_NE(caption.find("Stepping R1=" + std::to_string(run + 1) + "000"), std::string::npos) << caption;
    }
    const std::string output = twtest::ReadWholeFile(dir_.File("step.TNO"));
    size_t at = 0;
    for (int k = 1; k <= 5; ++k) {
        at = output.find("Stepping R1=" + std::to_string(k) + "000", at);
        ASSERT_NE(at, std::string::npos) << k << "\n" << output;
    }
    EXPECT_TRUE(shown_.empty());
}

// The plot pages describe the runs on screen: values typed into the stepping
// panels after a run count from the next run on.
TEST_F(MultiRun, ThePagesDescribeTheSteppingOfTheRunOnScreen) {
    CCTDoc* doc = RunDeck("pages.ckt",
                          "divider\nV1 A 0 1\nR1 A B 1K\nR2 B 0 1K\n.TRAN 1U 10U\n.STEP R1 LIST 1K 2K 3K 4K 5K\n"
                          ".PRINT TRAN V(B)\n.END\n");
    AnalysisKindSettings& limits = Limits(doc, 0);
    int stepped = -1;
    for (int i = 0; i < kStepRecordCount; ++i)
        if (limits.steps[i].flags & kStepOn) stepped = i;
    ASSERT_GE(stepped, 0);
    SetString(&limits.steps[stepped].texts[2], "7K,8K");
    PlotRunState state = CurrentPlotRunState();
    ASSERT_TRUE(state.stepping);
    EXPECT_EQ(state.runsPerTemperature, 5);
    EXPECT_EQ(state.panels[stepped].valueCount, 5);
    EXPECT_EQ(FormatStepValue(state, stepped, 4), "5K");

    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    state = CurrentPlotRunState();
    EXPECT_EQ(state.runsPerTemperature, 2);
    EXPECT_EQ(FormatStepValue(state, stepped, 1), "8K");
    EXPECT_EQ(LastValues(AnalysisDocumentOf(doc)).size(), 2u);
}

TEST_F(MultiRun, NestedModelAndPartSteppingRestoresTheCircuitAfterwards) {
    CCTDoc* doc = RunDeck("nest.ckt",
                          "divider\nV1 A 0 1\nR1 A B 1K RM\nR2 B 0 1K\n.MODEL RM RES(R=1)\n.TRAN 1U 10U\n"
                          ".STEP RES RM(R) LIST 1 3\n.STEP V1 LIST 1 2 4\n.PRINT TRAN V(B)\n.END\n");
    const std::vector<double> values = LastValues(AnalysisDocumentOf(doc));
    // R1's model panel comes first, so V1 turns fastest.
    const double expected[] = {0.5, 1, 2, 0.25, 0.5, 1};
    ASSERT_EQ(values.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(values[i], expected[i], 1e-6) << i;

    // The plot pages see the plan: values per panel, runs between them, each run's values.
    const PlotRunState state = CurrentPlotRunState();
    EXPECT_TRUE(state.stepping);
    EXPECT_EQ(state.runsPerTemperature, 6);
    EXPECT_EQ(state.panels[0].valueCount, 2);
    EXPECT_EQ(state.panels[0].stride, 3);
    EXPECT_EQ(state.panels[1].valueCount, 3);
    EXPECT_EQ(state.panels[1].stride, 1);
    EXPECT_EQ(FormatStepValue(state, 0, 4), "3");
    EXPECT_EQ(FormatStepValue(state, 1, 4), "2");

    // The records taken off, the next run is the plain circuit again.
    for (StepVariable& step : Limits(doc, 0).steps) step.flags &= ~kStepOn;
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    const std::vector<double> plain = LastValues(AnalysisDocumentOf(doc));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(plain[0], 0.5, 1e-6);
}

TEST_F(MultiRun, AcAndDcSweepsStepToo) {
    CCTDoc* ac = RunDeck("ac.ckt",
                         "rc\nV1 IN 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 1U\n.AC LIN 3 100 300\n.STEP C1 LIST 1U 2U\n"
                         ".PRINT AC VM(OUT)\n.END\n",
                         1);
    const std::vector<double> gains = LastValues(AnalysisDocumentOf(ac));
    ASSERT_EQ(gains.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const double wrc = 2 * M_PI * 300 * 1e3 * 1e-6 * double(i + 1);
        EXPECT_NEAR(gains[i], 1 / std::sqrt(1 + wrc * wrc), 1e-4) << i;
    }
    Release(ac);

    CCTDoc* dc = RunDeck("dc.ckt",
                         "divider\nV1 A 0 1\nR1 A B 1K\nR2 B 0 1K\n.DC V1 0 2 1\n.STEP R2 LIST 1K 3K\n"
                         ".PRINT DC V(B)\n.END\n",
                         2);
    const std::vector<double> ends = LastValues(AnalysisDocumentOf(dc));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(ends[0], 1.0, 1e-6);
    EXPECT_NEAR(ends[1], 1.5, 1e-6);
}

TEST_F(MultiRun, ACurveSavedToAWaveformFilePlaysBackItsPoints) {
    CCTDoc* doc = RunDeck("rc.ckt",
                          "rc\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 3M\n"
                          ".STEP R1 LIST 1K 2K\n.PRINT TRAN V(OUT)\n.END\n");
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    const UserWaveform saved = WaveformOfCurve(*plot, 0, 1, "slow");
    ASSERT_GT(saved.points.size(), 20u);
    EXPECT_EQ(saved.format, kUsrSimpleNoX);
    ASSERT_EQ(SaveUserWaveform(dir_.File("rc.cir"), saved), 0);

    UserWaveform read;
    ASSERT_EQ(ReadUserWaveform(dir_.File("rc.USR"), "SLOW", "T", read), 0);
    ASSERT_EQ(read.points.size(), saved.points.size());
    EXPECT_EQ(read.labelY, "V(OUT)");
    UserWaveformPlayer player = PlayerOf(read, 1);
    for (const UserWaveform::Point& p : saved.points) {
        double re = 0, im = 0;
        player.Evaluate(p.t, re, im);
        player.Commit();
        EXPECT_NEAR(re, p.yr, 1e-9 * std::max(1.0, std::fabs(p.yr))) << p.t;
    }
    // The second run's curve is the slower one: R1 = 2K.
    EXPECT_NEAR(saved.points.back().yr, 1 - std::exp(-3e-3 / 2e-3), 5e-3);
}

TEST_F(MultiRun, ImportReadsTheColumnOfTheSteppedRunFromTheNumericOutput) {
    CCTDoc* doc = RunDeck("src.ckt",
                          "src\nV1 A 0 SIN(0 1 1K)\nR1 A B 1K\nR2 B 0 1K\n.TRAN 0.1M 1M\n.STEP R1 LIST 1K 3K\n"
                          ".PRINT TRAN V(B) V(A)\n.END\n");
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->Runs.Count, 2);

    ImportRun run;
    run.steps.push_back({{"R1", "R1.Value"}, "3000"});
    ImportScan scan;
    std::ifstream file(dir_.File("src.TNO"));
    ASSERT_EQ(ScanImportText(file, "V(B)", run, scan), 0);
    ASSERT_EQ(scan.samples.size(), 11u);
    // The rows of the second run: a quarter of the source.
    for (const ImportSample& s : scan.samples) EXPECT_NEAR(s.real, 0.25 * std::sin(2 * M_PI * 1e3 * s.x), 2e-3) << s.x;
    EXPECT_NEAR(scan.samples[2].x, 0.2e-3, 1e-12);
    ImportLookup lookup(scan);
    EXPECT_NEAR(lookup.Value(0.3e-3), scan.samples[3].real, 1e-15);
    // Between two rows the value is interpolated; the variable moving back starts over.
    EXPECT_NEAR(lookup.Value(0.15e-3), (scan.samples[1].real + scan.samples[2].real) / 2, 1e-12);
    EXPECT_NEAR(lookup.Value(0.05e-3), scan.samples[1].real / 2, 1e-12);

    // A value no block was run with, or no such column, is not found.
    run.steps[0].value = "5000";
    std::ifstream again(dir_.File("src.TNO"));
    EXPECT_EQ(ScanImportText(again, "V(B)", run, scan), kMsgImportNoBlock);
    run.steps[0].value = "1000";
    std::ifstream third(dir_.File("src.TNO"));
    EXPECT_EQ(ScanImportText(third, "V(C)", run, scan), kMsgImportCantFind);
    // Without stepping now, a block that names R1 carries values of its own.
    run.steps.clear();
    std::ifstream fourth(dir_.File("src.TNO"));
    EXPECT_EQ(ScanImportText(fourth, "V(B)", run, scan), kMsgImportExtraValues);
}

TEST(ImportScan, UnitsScaleTheirColumnsAndColumnsMayComeInAnyOrder) {
    const std::string table =
        "*** Temperature=27 ***\n\n   V(OUT)      T\n   (MV)     (mS)\n   1   1\n   2   2\n   3   4\n\nend\n";
    std::istringstream in(table);
    ImportScan scan;
    ASSERT_EQ(ScanImportText(in, "V(OUT)", ImportRun(), scan), 0);
    ASSERT_EQ(scan.samples.size(), 3u);
    EXPECT_NEAR(scan.samples[2].x, 4e-3, 1e-15);
    EXPECT_NEAR(scan.samples[2].real, 3e6, 1e-6);
    // A header token that only begins with T is no X column.
    std::istringstream temp("*** Temperature=27 ***\n TEMP1 T V(OUT)\n 1 1 1\n");
    EXPECT_EQ(ScanImportText(temp, "V(OUT)", ImportRun(), scan), kMsgImportCantFind);
}

TEST_F(MultiRun, StepTempRunsAtEachTemperature) {
    CCTDoc* doc = RunDeck("temp.ckt",
                          "temp\nV1 A 0 1\nR1 A B 1K TC=0.01\nR2 B 0 1K\n.TRAN 1U 10U\n.STEP TEMP LIST 27 127\n"
                          ".PRINT TRAN V(B)\n.END\n");
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    const std::vector<double> values = LastValues(plot);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 0.5, 1e-6);
    EXPECT_NEAR(values[1], 1.0 / 3.0, 1e-6);  // R1 doubled at 100 degrees above
    EXPECT_EQ(plot->Runs.Records[1].Temperature, 127);
}

TEST_F(MultiRun, APartsModelParameterSteps) {
    CCTDoc* doc = RunDeck("own.ckt",
                          "own\nV1 A 0 1\nR1 A B 1K RM\nR2 B 0 1K\n.MODEL RM RES(R=1)\n.TRAN 1U 10U\n"
                          ".STEP R1 LIST 1 3 ;$TWE R\n.PRINT TRAN V(B)\n.END\n");
    const std::vector<double> values = LastValues(AnalysisDocumentOf(doc));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 0.5, 1e-6);
    EXPECT_NEAR(values[1], 0.25, 1e-6);
}

TEST_F(MultiRun, SteppingASymbolCompilesTheCircuitForEachValue) {
    struct Case {
        const char* symbol;
        const char* steps;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // The symbol's panel comes first: R2 turns fastest, and its binding
        // follows the circuit compiled again when RV changes.
        {".PARAM RV=1K\n", ".STEP PARAM RV LIST 1K 3K\n.STEP R2 LIST 1K 3K\n", {0.5, 0.75, 0.25, 0.5}},
        {".DEFINE RV 1K\n", ".STEP PARAM RV 1K 3K 1K\n", {0.5, 1.0 / 3, 0.25}},
    };
    for (const Case& c : cases) {
        shown_.clear();
        const std::string deck = std::string("sym\nV1 A 0 1\nR1 B A {RV}\nR2 B 0 1K\n") + c.symbol +
                                 ".TRAN 1U 2U\n" + c.steps + ".PRINT TRAN V(B)\n.END\n";
        CCTDoc* doc = RunDeck("sym.ckt", deck.c_str());
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        const std::vector<double> values = LastValues(plot);
        ASSERT_EQ(values.size(), c.expected.size()) << c.steps;
        for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.expected[i], 1e-6) << c.steps << i;
        plot->CurrentRun = static_cast<int>(values.size()) - 1;
        EXPECT_NE(plot->FormatRunCaption(1, false, false).value_or("").find("RV=3"), std::string::npos);
        EXPECT_TRUE(shown_.empty()) << shown_[0];
        // The circuit is compiled with the statement's value again.
        for (StepVariable& step : Limits(doc, 0).steps) step.flags &= ~kStepOn;
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        const std::vector<double> plain = LastValues(AnalysisDocumentOf(doc));
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_NEAR(plain[0], 0.5, 1e-9);
        Release(doc);
    }
}

// AC and DC sweeps compile the circuit again for each symbol value too, with
// their sources and bias points taken from the circuit compiled last, and end
// with the statement's value in force.
TEST_F(MultiRun, AcAndDcSweepsStepAndDrawSymbols) {
    struct Case {
        int kind;
        const char* analysis;
        const char* print;
    };
    const Case kinds[] = {
        {1, "V1 A 0 AC 1\n.AC LIN 2 1 2\n", ".PRINT AC VM(B)\n"},
        {2, "V1 A 0 1\n.DC V1 0 1 1\n", ".PRINT DC V(B)\n"},
    };
    for (const Case& c : kinds) {
        shown_.clear();
        const std::string deck = std::string("sym\nR1 B A {RV}\nR2 B 0 1K\n.PARAM RV=1K\n") + c.analysis +
                                 ".STEP PARAM RV LIST 1K 3K 1K\n" + c.print + ".END\n";
        CCTDoc* doc = RunDeck("symac.ckt", deck.c_str(), c.kind);
        const std::vector<double> gains = LastValues(AnalysisDocumentOf(doc));
        ASSERT_EQ(gains.size(), 3u) << c.kind;
        const double expected[] = {0.5, 0.25, 0.5};
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(gains[i], expected[i], 1e-6) << c.kind << " run " << i;
        EXPECT_TRUE(shown_.empty()) << shown_[0];
        // Each run's block in the numeric output names its value, in run order.
        const std::string output = twtest::ReadWholeFile(dir_.File(c.kind == 1 ? "symac.ANO" : "symac.DNO"));
        size_t at = 0;
        for (const char* value : {"RV=1", "RV=3", "RV=1"}) {
            at = output.find(std::string("Stepping ") + value, at);
            ASSERT_NE(at, std::string::npos) << c.kind << value << "\n" << output;
            ++at;
        }
        for (StepVariable& step : Limits(doc, c.kind).steps) step.flags &= ~kStepOn;
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        const std::vector<double> plain = LastValues(AnalysisDocumentOf(doc));
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_NEAR(plain[0], 0.5, 1e-9) << c.kind;
        Release(doc);

        // A drawn symbol: each run's gain follows its own draw of RV.
        CCTDoc* mc = Load("msymac.ckt", (std::string("msym\nR1 B A {RV}\nR2 B 0 1K\n.DEFINE {LOT=10%} RV 1K\n") +
                                         c.analysis + c.print + ".END\n")
                                            .c_str());
        ASSERT_EQ(RunAnalysis(mc, c.kind), 0);
        AnalysisKindSettings& limits = Limits(mc, c.kind);
        limits.mcOptions = kMonteCarloOn | kDistUniform;
        SetString(&limits.mcRuns, "8");
        SetString(&limits.mcSeed, "7");
        ASSERT_EQ(RunOpenAnalysis(mc), 0) << FirstShown();
        const MonteCarloSummary s = SummarizeRuns(LastValues(AnalysisDocumentOf(mc)));
        EXPECT_GE(s.low, 1.0 / 2.1 - 1e-4) << c.kind;
        EXPECT_LE(s.high, 1.0 / 1.9 + 1e-4) << c.kind;
        EXPECT_GT(s.high - s.low, 0.005) << c.kind;
        EXPECT_TRUE(shown_.empty()) << shown_[0];
        // Worst Case: every run at one end of the band, both ends among the runs.
        limits.mcOptions = kMonteCarloOn | kDistWorstCase;
        ASSERT_EQ(RunOpenAnalysis(mc), 0) << FirstShown();
        bool ends[2] = {};
        for (double v : LastValues(AnalysisDocumentOf(mc))) {
            const bool high = std::fabs(v - 1.0 / 1.9) < 1e-6, low = std::fabs(v - 1.0 / 2.1) < 1e-6;
            EXPECT_TRUE(high || low) << c.kind << " " << v;
            ends[high ? 1 : 0] = true;
        }
        EXPECT_TRUE(ends[0] && ends[1]) << c.kind;
        Release(mc);
    }
}

TEST_F(MultiRun, MonteCarloDrawsTolerancedSymbols) {
    CCTDoc* doc = Load("msym.ckt",
                       "msym\nV1 A 0 1\nR1 B A {RV}\nR2 B 0 {RW}\n.DEFINE {LOT/UNIFORM=10%} RV 1K\n.DEFINE RW 1K\n"
                       ".TRAN 1U 2U\n.PRINT TRAN V(B)\n.END\n");
    const std::vector<double> first = LastValues(RunMonteCarlo(doc, "12", "5"));
    ASSERT_EQ(first.size(), 12u);
    EXPECT_TRUE(shown_.empty()) << shown_[0];
    // RV within 10 % of 1K, RW (no tolerance) at 1K.
    const MonteCarloSummary s = SummarizeRuns(first);
    EXPECT_GE(s.low, 1.0 / 2.1 - 1e-4);
    EXPECT_LE(s.high, 1.0 / 1.9 + 1e-4);
    EXPECT_GT(s.high - s.low, 0.005);
    EXPECT_EQ(LastValues(RunMonteCarlo(doc, "12", "5")), first);
    Limits(doc, 0).mcOptions = 0;
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    const std::vector<double> plain = LastValues(AnalysisDocumentOf(doc));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(plain[0], 0.5, 1e-9);
}

TEST_F(MultiRun, SteppingFailuresEndTheRunWithTheirMessage) {
    const std::pair<const char*, int> cases[] = {
        {".STEP R1 LIST 1 2 ;$TWE NOSUCH\n", 13275},
        {".STEP RX LIST 1 2\n", 13277},
        {".STEP RES NOSUCH(R) LIST 1 2\n", 13271},
        {".STEP LIN R1 0 1000 1\n", 13279},
    };
    for (const auto& [step, message] : cases) {
        shown_.clear();
        CCTDoc* doc =
            Load("bad.ckt", (std::string("bad\nV1 A 0 1\nR1 A 0 1K\n.TRAN 1U 10U\n") + step + ".END\n").c_str());
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        EXPECT_NE(RunOpenAnalysis(doc), 0) << step;
        ASSERT_FALSE(shown_.empty()) << step;
        EXPECT_EQ(shown_[0], message) << step;
        Release(doc);
    }
}

const char* const kDividerDeck =
    "divider\nV1 A 0 1\nR1 A B 1K RA\nR2 B 0 1K RB\n.MODEL RA RES(R=1 LOT=5%)\n.MODEL RB RES(R=1 LOT=5%)\n"
    ".TRAN 1U 2U\n.PRINT TRAN V(B)\n.END\n";

TEST_F(MultiRun, MonteCarloWithAPositiveSeedRepeatsItsRuns) {
    CCTDoc* doc = Load("mc.ckt", kDividerDeck);
    const std::vector<double> first = LastValues(RunMonteCarlo(doc, "20", "7"));
    ASSERT_EQ(first.size(), 20u);
    const std::vector<double> again = LastValues(RunMonteCarlo(doc, "20", "7"));
    EXPECT_EQ(first, again);
    const std::vector<double> other = LastValues(RunMonteCarlo(doc, "20", "8"));
    EXPECT_NE(first, other);
    // The runs differ from each other and the circuit keeps its nominal values.
    EXPECT_NE(first[0], first[1]);
    Limits(doc, 0).mcOptions = 0;
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    const std::vector<double> plain = LastValues(AnalysisDocumentOf(doc));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(plain[0], 0.5, 1e-9);
}

// A deck's own .OPTIONS SD sets how many standard deviations its tolerances
// span: the same draws stray from the nominal value in inverse proportion.
TEST_F(MultiRun, TheDecksOwnStandardDeviationsScaleItsDraws) {
    const double userSd = GlobalSettings.sd;
    ASSERT_NE(userSd, 2.0);
    std::vector<double> strays[2];
    const char* const options[2] = {"", ".OPTIONS SD=2\n"};
    for (int k = 0; k < 2; ++k) {
        CCTDoc* doc = Load(k ? "sd2.ckt" : "sd.ckt",
                           (std::string("tol\nI1 0 A 1M\nR1 A 0 1K RA\n.MODEL RA RES(R=1 LOT=10%)\n") + options[k] +
                            ".TRAN 1U 2U\n.PRINT TRAN V(A)\n.END\n")
                               .c_str());
        for (const double v : LastValues(RunMonteCarlo(doc, "5", "7"))) strays[k].push_back(v - 1.0);
        Release(doc);
    }
    ASSERT_EQ(strays[0].size(), 5u);
    ASSERT_EQ(strays[1].size(), 5u);
    double largest = 0;
    for (size_t i = 0; i < 5; ++i) {
        largest = std::max(largest, std::fabs(strays[0][i]));
        EXPECT_NEAR(strays[1][i], strays[0][i] * userSd / 2.0, 1e-9) << i;
    }
    EXPECT_GT(largest, 1e-3);
}

TEST_F(MultiRun, DividerYieldMatchesTheAnalyticMeanAndDeviation) {
    CCTDoc* doc = Load("yield.ckt", kDividerDeck);
    const std::vector<double> values = LastValues(RunMonteCarlo(doc, "1000", "12345"));
    ASSERT_EQ(values.size(), 1000u);
    const MonteCarloSummary s = SummarizeRuns(values);
    // 5 % is 2.58 deviations: each resistor varies by 1.94 %, and the output
    // of two equal resistors by a quarter of the root sum of both.
    const double sigma = 0.25 * std::sqrt(2.0) * 0.05 / 2.58;
    EXPECT_NEAR(s.mean, 0.5, 4 * sigma / std::sqrt(1000.0));
    EXPECT_NEAR(s.deviation, sigma, 0.1 * sigma);
    // Three deviations of each resistor bound every run.
    EXPECT_GT(s.low, 0.5 - 2 * 0.25 * 3 * 0.05 / 2.58);
    EXPECT_LT(s.high, 0.5 + 2 * 0.25 * 3 * 0.05 / 2.58);
}

TEST_F(MultiRun, ReportWhenWritesTheDrawnModelsOfEachFailingRun) {
    CCTDoc* doc = Load("rw.ckt", kDividerDeck);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetString(&Limits(doc, 0).mcPerformance, " V(B)>0.5 ");
    const std::vector<double> values = LastValues(RunMonteCarlo(doc, "20", "9"));
    ASSERT_EQ(values.size(), 20u);
    int failing = 0;
    for (double v : values) failing += v > 0.5;
    ASSERT_GT(failing, 0);
    ASSERT_LT(failing, 20);
    const std::string output = twtest::ReadWholeFile(dir_.File("rw.TNO"));
    int reports = 0;
    for (size_t at = 0; (at = output.find("V(B)>0.5 occurred for the following parameters:", at)) != std::string::npos;
         ++at) {
        ++reports;
        // Both resistors' models follow, once each, with the parts using them and their drawn R.
        const size_t next = output.find("Case=", at);
        const std::string report = output.substr(at, next - at);
        EXPECT_NE(report.find("model for: R1 "), std::string::npos) << report;
        EXPECT_NE(report.find(".MODEL RA RES(R="), std::string::npos) << report;
        EXPECT_NE(report.find("model for: R2 "), std::string::npos) << report;
        EXPECT_EQ(report.find(".MODEL RA", report.find(".MODEL RA") + 1), std::string::npos) << report;
    }
    EXPECT_EQ(reports, failing);
    // A condition that does not compile ends the run with the compiler's message.
    shown_.clear();
    SetString(&Limits(doc, 0).mcPerformance, "V(B)>>");
    EXPECT_NE(RunOpenAnalysis(doc), 0);
    EXPECT_FALSE(shown_.empty());

    // Load MC File: each failing run becomes a circuit with the drawn models,
    // the numbers already used skipped; the first case reproduces its run.
    const std::string circuit = dir_.File("rw.ckt");
    const std::vector<MonteCarloFailureCase> cases = MakeMonteCarloFailureCases(
        circuit, kDividerDeck, output, [&](const std::string& path) { return path == dir_.File("rw1.ckt"); });
    ASSERT_EQ(cases.size(), size_t(failing));
    EXPECT_EQ(cases[0].path, dir_.File("rw2.ckt"));
    EXPECT_EQ(cases[1].path, dir_.File("rw3.ckt"));
    const std::string& text = cases[0].text;
    EXPECT_NE(text.find("*.MODEL RA RES(R=1 LOT=5%)"), std::string::npos) << text;
    EXPECT_NE(text.find("R1 A B 1K RA_1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("R2 B 0 1K RB_1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(".MODEL RA_1 RES(R="), std::string::npos) << text;
    size_t firstFailing = 0;
    while (values[firstFailing] <= 0.5) ++firstFailing;
    CCTDoc* replay = RunDeck("case.ckt", text.c_str());
    const std::vector<double> again = LastValues(AnalysisDocumentOf(replay));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NEAR(again[0], values[firstFailing], 1e-5);
    Release(replay);
    EXPECT_TRUE(MakeMonteCarloFailureCases(circuit, kDividerDeck, "no reports\n", nullptr).empty());
    // A Report When text naming the temperature reads as a run caption: its
    // report opens no case, and the next case carries it as its caption.
    const std::vector<MonteCarloFailureCase> hot = MakeMonteCarloFailureCases(
        circuit, kDividerDeck,
        "Temperature>25 occurred for the following parameters:\nmodel for: R1 \n.MODEL RA RES(R=2 LOT=5%)\n"
        "V(B)>0.5 occurred for the following parameters:\nmodel for: R1 \n.MODEL RA RES(R=3 LOT=5%)\n",
        nullptr);
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(hot[0].path, dir_.File("rw1.ckt"));
    EXPECT_NE(hot[0].text.find("* Temperature>25 occurred"), std::string::npos) << hot[0].text;
    EXPECT_NE(hot[0].text.find(".MODEL RA_1 RES(R=3 LOT=5%)"), std::string::npos) << hot[0].text;
    EXPECT_EQ(hot[0].text.find("R=2 "), std::string::npos) << hot[0].text;
}

TEST_F(MultiRun, MonteCarloDrawsSourceValuesAndPutsThemBack) {
    CCTDoc* doc = Load("src.ckt", "src\nV1 A 0 DC 2 LOT/UNIFORM=10%\nR1 A 0 1K\n.TRAN 1U 2U\n.PRINT TRAN V(A)\n.END\n");
    const std::vector<double> values = LastValues(RunMonteCarlo(doc, "30", "4"));
    ASSERT_EQ(values.size(), 30u);
    const MonteCarloSummary s = SummarizeRuns(values);
    EXPECT_GE(s.low, 1.8);
    EXPECT_LE(s.high, 2.2);
    EXPECT_GT(s.high - s.low, 0.1);
    Limits(doc, 0).mcOptions = 0;
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    const std::vector<double> plain = LastValues(AnalysisDocumentOf(doc));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(plain[0], 2, 1e-9);
}

TEST_F(MultiRun, MonteCarloGivesWayToStepping) {
    CCTDoc* doc = Load("both.ckt",
                       "both\nV1 A 0 1\nR1 A B 1K RA\nR2 B 0 1K RB\n.MODEL RA RES(R=1 LOT=5%)\n"
                       ".MODEL RB RES(R=1 LOT=5%)\n.TRAN 1U 2U\n.STEP R2 LIST 1K 3K\n.PRINT TRAN V(B)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    Limits(doc, 0).mcOptions = kMonteCarloOn | kDistGauss;
    SetString(&Limits(doc, 0).mcRuns, "5");
    EXPECT_NE(RunOpenAnalysis(doc), 0);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_[0], kMsgMcWithStepping);
    EXPECT_EQ(Limits(doc, 0).mcOptions & kMonteCarloOn, 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    EXPECT_EQ(LastValues(AnalysisDocumentOf(doc)).size(), 2u);
}

TEST_F(MultiRun, MonteCarloSaysSoWhenItMakesFewerRunsThanAskedFor) {
    struct Case {
        const char* runs;
        bool warned;       // the cut is reported
        const char* kept;  // the Number of Runs text afterwards
    };
    const std::vector<Case> cases = {
        {"1e9", true, "30000"}, {"30001", true, "30000"}, {"1G", true, "30000"},
        {"30000", false, "30000"}, {"12", false, "12"},
    };
    CCTDoc* doc = Load("cut.ckt", "cut\nV1 A 0 1\nR1 A 0 1K RA\n.MODEL RA RES(R=1 LOT=5%)\n.TRAN 1U 2U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    for (const Case& c : cases) {
        AnalysisKindSettings& limits = Limits(doc, 0);
        limits.mcOptions = kMonteCarloOn | kDistGauss;
        SetString(&limits.mcRuns, c.runs);
        shown_.clear();
        int code = 0;
        const std::unique_ptr<CaseSeries> series = MakeCaseSeries(doc, 0, code);
        EXPECT_EQ(code, 0) << c.runs;
        EXPECT_NE(series, nullptr) << c.runs;
        EXPECT_EQ(std::count(shown_.begin(), shown_.end(), kMsgMcRunsCut), c.warned ? 1 : 0) << c.runs;
        EXPECT_STREQ(Limits(doc, 0).mcRuns, c.kept) << c.runs;
    }
}

TEST(SteppingRange, SuggestedAroundThePresentValue) {
    struct Case {
        int32_t flags;
        const char *from, *to, *step;  // typed before
        const char *wantFrom, *wantTo, *wantStep;
    };
    const Case cases[] = {
        {kStepLinear, "", "", "", "500", "2000", "300"},
        {kStepLog, "", "", "", "500", "2000", "2"},
        {kStepList, "", "", "", "500,1000,2000", "", ""},
        {kStepLinear, "100", "", "", "100", "2000", "380"},  // the span from what was typed
        {kStepLinear, "1", "2", "1", "1", "2", "1"},         // all typed: nothing changes
    };
    for (const Case& c : cases) {
        std::string from = c.from, to = c.to, step = c.step;
        SuggestStepTexts(c.flags, 1000, from, to, step);
        EXPECT_EQ(from, c.wantFrom) << c.flags << c.from;
        EXPECT_EQ(to, c.wantTo) << c.flags << c.from;
        EXPECT_EQ(step, c.wantStep) << c.flags << c.from;
    }
}

TEST_F(MultiRun, SteppingDialogListsTheCircuitsNamesAndSuggestsRanges) {
    CCTDoc* doc = Load("dlg.ckt",
                       "dlg\n.define GAIN 4\nV1 A 0 1\nR1 A B 1K\nR2 B 0 {GAIN*1K}\n.MODEL RM RES(R=1)\n"
                       "R3 B 0 2K RM\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    AnalysisKindSettings& settings = Limits(doc, 0);
    SetString(&settings.steps[0].texts[0], "R1");
    settings.steps[0].flags = kStepLinear | kStepComponent;
    CSteppingDlg dialog(settings, doc);
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CSteppingDlg&>(request);
        EXPECT_TRUE(d.IsControlEnabled(kIdStepSymbolic));
        EXPECT_GE(d.FindItem(kIdStepName, "R2"), 0);
        d.UserClick(kIdStepDefault);
        EXPECT_EQ(d.GetText(kIdStepFrom), "500");
        EXPECT_EQ(d.GetText(kIdStepTo), "2000");
        EXPECT_EQ(d.GetText(kIdStepValue), "300");
        d.UserClick(kIdStepLog);
        EXPECT_EQ(d.GetText(kIdStepValue), "2");
        // A model parameter: the list holds the model, its parameters follow it.
        d.UserClick(kIdStepModel);
        EXPECT_GE(d.FindItem(kIdStepName, "RES RM"), 0);
        d.SetText(kIdStepName, "RES RM");
        d.SetText(kIdStepParameter, "R");
        d.UserClick(kIdStepDefault);
        EXPECT_EQ(d.GetText(kIdStepFrom), "0.5");
        // A symbol: its value as the .define gives it.
        d.UserClick(kIdStepSymbolic);
        EXPECT_EQ(d.FindItem(kIdStepName, "GAIN"), 0);
        EXPECT_FALSE(d.IsControlEnabled(kIdStepParameter));
        d.SetText(kIdStepName, "GAIN");
        d.UserClick(kIdStepList);
        d.UserClick(kIdStepDefault);
        EXPECT_EQ(d.GetText(kIdStepFrom), "2,4,8");
        return platform::dlgid::Cancel;
    });
    dialog.DoModal();
}

// A model is offered with the parameters of its own level's table: the
// keyword (NMOS, PMOS) names the level 1-3 table, whose parameters a BSIM3 or
// BSIM4 card does not read, and which lacks theirs. So the lists say before
// an analysis is open (the circuit compiled for the look-up) and in the
// Stepping dialog of the open analysis.
TEST_F(MultiRun, AModelOffersTheParametersOfItsOwnLevel) {
    CCTDoc* doc = Load("levels.ckt",
                       "levels\nVD D 0 1.8\nVG G 0 1.2\nM1 D G 0 0 N1 W=2U L=0.5U\nM2 D G 0 0 NB W=2U L=0.5U\n"
                       "M3 D G 0 0 N4 W=2U L=0.5U\nM4 D G VD VD PB W=2U L=0.5U\n.MODEL N1 NMOS (KP=50U)\n"
                       ".MODEL NB NMOS (LEVEL=8 VERSION=3.3)\n.MODEL N4 NMOS (LEVEL=54)\n"
                       ".MODEL PB PMOS (LEVEL=8 VERSION=3.3)\n.TRAN 1N 10N\n.END\n");
    struct Case {
        const char* name;
        const char* offered;
        const char* notOffered;
    };
    const Case cases[] = {
        {"NMOS N1", "KP", "VTH0"},
        {"NMOS NB", "VTH0", "KP"},
        {"NMOS N4", "VTH0", "LAMBDA"},
        {"PMOS PB", "K1", "GAMMA"},
    };
    auto has = [](const std::vector<std::string>& list, const char* item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    const std::vector<SensitivityName> names = SteppableNames(doc, kStepModel);
    for (const Case& c : cases) {
        const std::vector<std::string> parameters = SteppableParameters(names, kStepModel, c.name);
        EXPECT_TRUE(has(parameters, c.offered)) << c.name;
        EXPECT_FALSE(has(parameters, c.notOffered)) << c.name;
    }
    // A name is looked up as names compare; a symbol offers no parameter.
    EXPECT_TRUE(has(SteppableParameters(names, kStepModel, "nmos nb"), "VTH0"));
    EXPECT_TRUE(SteppableParameters(names, kStepSymbolic, "NMOS NB").empty());

    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    CSteppingDlg dialog(Limits(doc, 0), doc);
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CSteppingDlg&>(request);
        d.UserClick(kIdStepModel);
        for (const Case& c : cases) {
            const int item = d.FindItem(kIdStepName, c.name);
            EXPECT_GE(item, 0) << c.name;
            if (item < 0) continue;
            d.UserSelect(kIdStepName, item);
            EXPECT_GE(d.FindItem(kIdStepParameter, c.offered), 0) << c.name;
            EXPECT_LT(d.FindItem(kIdStepParameter, c.notOffered), 0) << c.name;
        }
        return platform::dlgid::Cancel;
    });
    dialog.DoModal();
}

// A part offers its value when it has one and then the parameters of its own
// model; a transistor, which has no value, is offered for its model's
// parameters. Neither a part nor a model offers the selectors of the
// equations (LEVEL, VERSION), and a part leaves the model statement's
// temperature references to the model. The range suggested for a parameter
// the run's set-up keeps as its reciprocal (VAF, RB) is about the value the
// statement gives, not about the reciprocal.
TEST_F(MultiRun, APartOffersItsModelsParametersWithRangesAboutTheStatementValues) {
    CCTDoc* doc = Load("parts.ckt",
                       "parts\nVC C 0 5\nVB B 0 0.8\nRC C X 1K RM\nQ1 X B 0 QN\nM1 X B 0 0 N1 W=2U L=1U\n"
                       "M2 X B 0 0 NB W=2U L=0.5U\n.MODEL RM RES (R=1)\n.MODEL QN NPN (BF=80 VAF=100 RB=10)\n"
                       ".MODEL N1 NMOS (LEVEL=1 KP=50U)\n.MODEL NB NMOS (LEVEL=8 VERSION=3.3 VTH0=0.5)\n"
                       ".TRAN 1N 10N\n.END\n");
    auto has = [](const std::vector<std::string>& list, const char* item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    const std::vector<SensitivityName> parts = SteppableNames(doc, kStepComponent);
    struct Case {
        const char* name;
        const char* first;
        std::vector<const char*> offered, notOffered;
    } cases[] = {
        {"RC", "Value", {"R", "TC1"}, {"T_MEASURED", "T_ABS"}},
        {"Q1", "", {"BF", "VAF", "RB"}, {"Value", "T_MEASURED"}},
        {"M1", "", {"KP", "VTO"}, {"LEVEL", "Value"}},
        {"M2", "", {"VTH0", "TOX"}, {"LEVEL", "VERSION", "KP"}},
        {"VC", "Value", {}, {"R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> parameters = SteppableParameters(parts, kStepComponent, c.name);
        ASSERT_FALSE(parameters.empty());
        if (*c.first) {
            EXPECT_EQ(parameters.front(), c.first);
        }
        for (const char* p : c.offered) EXPECT_TRUE(has(parameters, p)) << p;
        for (const char* p : c.notOffered) EXPECT_FALSE(has(parameters, p)) << p;
    }
    const std::vector<SensitivityName> models = SteppableNames(doc, kStepModel);
    for (const char* model : {"NMOS N1", "NMOS NB", "NPN QN"}) {
        const std::vector<std::string> parameters = SteppableParameters(models, kStepModel, model);
        ASSERT_FALSE(parameters.empty()) << model;
        EXPECT_FALSE(has(parameters, "LEVEL")) << model;
        EXPECT_FALSE(has(parameters, "VERSION")) << model;
    }

    // The ranges the dialog suggests, with an analysis open (its models set up).
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    struct Range {
        int32_t type;
        const char *name, *parameter, *from, *to;
    } ranges[] = {
        {kStepComponent, "Q1", "VAF", "50", "200"},
        {kStepComponent, "Q1", "RB", "5", "20"},
        {kStepModel, "NPN QN", "VAF", "50", "200"},
        {kStepComponent, "RC", "R", "0.5", "2"},
        {kStepComponent, "RC", "Value", "500", "2000"},
        {kStepComponent, "M1", "KP", "2.5e-05", "0.0001"},
    };
    CSteppingDlg dialog(Limits(doc, 0), doc);
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CSteppingDlg&>(request);
        for (const Range& r : ranges) {
            SCOPED_TRACE(std::string(r.name) + "." + r.parameter);
            d.UserClick(r.type == kStepModel ? kIdStepModel : kIdStepComponent);
            const int name = d.FindItem(kIdStepName, r.name);
            EXPECT_GE(name, 0);
            if (name < 0) continue;
            d.UserSelect(kIdStepName, name);
            const int parameter = d.FindItem(kIdStepParameter, r.parameter);
            EXPECT_GE(parameter, 0);
            if (parameter < 0) continue;
            d.UserSelect(kIdStepParameter, parameter);
            d.UserClick(kIdStepLinear);
            d.UserClick(kIdStepDefault);
            EXPECT_EQ(d.GetText(kIdStepFrom), r.from);
            EXPECT_EQ(d.GetText(kIdStepTo), r.to);
        }
        return platform::dlgid::Cancel;
    });
    dialog.DoModal();
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// A transmission line's card is given in one of two forms; only the
// parameters of its own form are offered. Selectors and texts never are.
TEST(SteppableModelParams, OfferOnlyVariableNumbersOfTheCardsForm) {
    std::vector<double> lossless(9, kUnsetValue), lossy(9, kUnsetValue);
    lossless[0] = 50;
    lossy[4] = 1;
    const int zo = FindModelParamIndex(kModelTline, "ZO"), len = FindModelParamIndex(kModelTline, "LEN");
    ASSERT_GE(zo, 0);
    ASSERT_GE(len, 0);
    EXPECT_TRUE(IsSteppableModelParam(kModelTline, zo, lossless.data()));
    EXPECT_FALSE(IsSteppableModelParam(kModelTline, len, lossless.data()));
    EXPECT_FALSE(IsSteppableModelParam(kModelTline, zo, lossy.data()));
    EXPECT_TRUE(IsSteppableModelParam(kModelTline, len, lossy.data()));
    const int mos = FindModelTypeByName("NMOS");
    ASSERT_GE(mos, 0);
    EXPECT_FALSE(IsSteppableModelParam(mos, FindModelParamIndex(mos, "LEVEL"), nullptr));
    EXPECT_TRUE(IsSteppableModelParam(mos, FindModelParamIndex(mos, "KP"), nullptr));
    // BSIM3 keeps its VERSION as a number, BSIM4 as a text.
    for (int type : {int{kModelBsim3N}, int{kModelBsim4N}}) {
        EXPECT_FALSE(IsSteppableModelParam(type, FindModelParamIndex(type, "VERSION"), nullptr)) << type;
        EXPECT_TRUE(IsSteppableModelParam(type, FindModelParamIndex(type, "VTH0"), nullptr)) << type;
    }
}

// VTH0 of a BSIM3 card chosen and stepped in the Stepping dialog: each run's
// curve is that of a run with the stepped value on the card, and the steps
// differ.
TEST_F(MultiRun, ABsim3ModelParameterChosenInTheSteppingDialogStepsTheRun) {
    const auto deck = [](const char* vth0) {
        return std::string("bsim3 stage\nVS S 0 1.8\nVG G 0 1.2\nRL S D 10K\nM1 D G 0 0 NB W=2U L=0.5U\n"
                           ".MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=") +
               vth0 + ")\n.DC VG 0 1.8 0.1\n.PRINT DC V(D)\n.END\n";
    };
    const auto curve = [](CG2DDoc* plot, int run) {
        std::vector<double> values;
        if (!plot || plot->CurveCount() < 1 || run >= plot->Runs.Count) return values;
        const PlotCurve& c = plot->Curves[0];
        for (int32_t i = c.RunFirst[size_t(run)]; i <= c.RunLast[size_t(run)]; ++i)
            values.push_back(plot->GetValue(c.DataColumn[kSlotY], i));
        return values;
    };
    std::vector<std::vector<double>> onTheCard;
    for (const char* vth0 : {"0.4", "0.6"}) {
        CCTDoc* doc = RunDeck("card.ckt", deck(vth0).c_str(), 2);
        onTheCard.push_back(curve(AnalysisDocumentOf(doc), 0));
        Release(doc);
    }

    CCTDoc* doc = Load("stepped.ckt", deck("0.5").c_str());
    ASSERT_EQ(RunAnalysis(doc, 2), 0);
    CSteppingDlg dialog(Limits(doc, 2), doc);
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CSteppingDlg&>(request);
        d.UserClick(kIdStepModel);
        const int name = d.FindItem(kIdStepName, "NMOS NB");
        EXPECT_GE(name, 0);
        if (name < 0) return platform::dlgid::Cancel;
        d.UserSelect(kIdStepName, name);
        const int parameter = d.FindItem(kIdStepParameter, "VTH0");
        EXPECT_GE(parameter, 0);
        if (parameter < 0) return platform::dlgid::Cancel;
        d.UserSelect(kIdStepParameter, parameter);
        d.UserClick(kIdStepList);
        d.SetText(kIdStepFrom, "0.4,0.6");
        d.UserClick(kIdStepYes);
        return platform::dlgid::Ok;
    });
    dialog.DoModal();
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 2);
    for (int run = 0; run < 2; ++run) {
        const std::vector<double> stepped = curve(plot, run);
        const std::vector<double>& expected = onTheCard[size_t(run)];
        ASSERT_EQ(stepped.size(), expected.size()) << run;
        ASSERT_GT(stepped.size(), 10u) << run;
        for (size_t i = 0; i < stepped.size(); ++i) EXPECT_NEAR(stepped[i], expected[i], 1e-9) << run << " " << i;
    }
    double apart = 0;
    for (size_t i = 0; i < onTheCard[0].size() && i < onTheCard[1].size(); ++i)
        apart = std::max(apart, std::fabs(onTheCard[0][i] - onTheCard[1][i]));
    EXPECT_GT(apart, 0.05);
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// A part offers the fields of its own line between its value and its
// model's parameters: a MOSFET its sizes by the kind of its model (BSIM4 and
// EKV have fields the other levels lack), a SPICE source its DC and AC
// fields and those of its own waveform, named for a current in a current
// source. The present value of a field is the line's.
TEST_F(MultiRun, APartOffersTheFieldsOfItsOwnLine) {
    CCTDoc* doc = Load("fields.ckt",
                       "fields\nVD D 0 1.8\nVG G 0 PULSE(0 1.2 1N 1N 1N 5N 20N)\nI1 0 G SIN(0 2M 1MEG) AC 1\n"
                       "M1 D G 0 0 N1 W=3U L=1U\nM2 D G 0 0 NB W=2U L=0.5U\nM3 D G 0 0 N4 W=4U L=0.25U NF=2\n"
                       "M4 D G 0 0 EK W=5U L=1U\n.MODEL N1 NMOS (KP=50U)\n.MODEL NB NMOS (LEVEL=8 VERSION=3.3)\n"
                       ".MODEL N4 NMOS (LEVEL=54)\n.MODEL EK NMOS (LEVEL=44 COX=3.45M)\n.TRAN 1N 10N\n.END\n");
    auto has = [](const std::vector<std::string>& list, const char* item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    const std::vector<SensitivityName> parts = SteppableNames(doc, kStepComponent);
    struct Case {
        const char* name;
        const char* first;
        std::vector<const char*> offered, notOffered;
    } cases[] = {
        {"M1", "value.m", {"value.l", "value.w", "value.ad", "value.nrg", "KP"}, {"Value", "value.nf", "value.np"}},
        {"M2", "value.m", {"value.w", "value.ps", "VTH0"}, {"value.rbdb", "KP"}},
        {"M3", "value.l", {"value.w", "value.nf", "value.min", "value.rbdb", "value.rbpd"}, {"value.m", "value.np"}},
        {"M4", "value.l", {"value.w", "value.np", "value.ns", "value.scale"}, {"value.m", "value.nf", "value.geo"}},
        {"VG", "Value", {"dc.value", "ac.magval", "ac.phaseval", "pulse.v1", "pulse.v2", "pulse.per"},
         {"sin.va", "noise.seed", "value.w"}},
        {"I1", "Value", {"dc.value", "ac.magval", "sin.io", "sin.ia", "sin.freq"}, {"sin.va", "pulse.i1"}},
        {"VD", "Value", {"dc.value", "ac.magval"}, {"pulse.v1", "sin.vo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> parameters = SteppableParameters(parts, kStepComponent, c.name);
        ASSERT_FALSE(parameters.empty());
        EXPECT_EQ(parameters.front(), c.first);
        for (const char* p : c.offered) EXPECT_TRUE(has(parameters, p)) << p;
        for (const char* p : c.notOffered) EXPECT_FALSE(has(parameters, p)) << p;
    }
    struct Present {
        const char *name, *parameter;
        double value;
    } present[] = {
        {"M1", "value.w", 3e-6}, {"M3", "value.nf", 2}, {"M4", "VALUE.L", 1e-6},
        {"VG", "pulse.v2", 1.2}, {"I1", "sin.ia", 2e-3}, {"I1", "ac.magval", 1},
    };
    for (const Present& p : present) {
        double value = 0;
        ASSERT_TRUE(PresentStepValue(doc, kStepComponent, p.name, p.parameter, value)) << p.name << p.parameter;
        EXPECT_DOUBLE_EQ(value, p.value) << p.name << p.parameter;
    }
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// A stepped field of a part's line makes each run the run of the circuit
// with that value written on the line, and the line's own value is back
// afterwards: a MOSFET's sizes of each kind of model, a source's waveform
// and AC fields.
TEST_F(MultiRun, SteppingAFieldOfAPartsLineRunsAsIfTheLineGaveIt) {
    struct Case {
        const char* deck;  // "{}" stands for the field's value, written as `written` with %s for it
        int kind;
        const char *part, *parameter, *nominal;
        std::vector<const char*> values;
        const char* written = "%s";
        const char* back = nullptr;  // the present value after the runs, when not `nominal`
    };
    const char* mosStage = "stage\nVS S 0 1.8\nVG G 0 1.2\nRL S D 10K\n";
    const std::string level1 = std::string(mosStage) + ".MODEL N1 NMOS (KP=50U VTO=0.5)\n.DC VG 0 1.8 0.1\n";
    const std::string bsim3 = std::string(mosStage) + ".MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4N)\n.DC VG 0 1.8 0.1\n";
    const std::string bsim4 = std::string(mosStage) + ".MODEL N4 NMOS (LEVEL=54)\n.DC VG 0 1.8 0.1\n";
    const std::string ekv = std::string(mosStage) + ".MODEL EK NMOS (LEVEL=44 COX=3.45M)\n.DC VG 0 1.8 0.1\n";
    // Two cards of one binned model, split at W = 2U (NW) or at L = 0.5U (NL).
    const std::string binned =
        std::string(mosStage) +
        ".MODEL NW.1 NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=0.4 LMIN=0.1U LMAX=10U WMIN=0.1U WMAX=2U)\n"
        ".MODEL NW.2 NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=0.9 LMIN=0.1U LMAX=10U WMIN=2U WMAX=100U)\n"
        ".MODEL NL.1 NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=0.4 LMIN=0.1U LMAX=0.5U WMIN=0.1U WMAX=100U)\n"
        ".MODEL NL.2 NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=0.9 LMIN=0.5U LMAX=10U WMIN=0.1U WMAX=100U)\n"
        ".DC VG 0 1.8 0.1\n";
    // A pulse into a transmission line ended in 100 ohms.
    const std::string line = "line\nV1 A 0 PULSE(0 1 0 1N 1N 20N 100N)\nR1 A B 50\nR2 C 0 100\n";
    const char* lineEnd = ".TRAN 0.1N 50N\n.PRINT TRAN V(C)\n.END\n";
    const std::vector<std::string> decks = {
        level1 + "M1 D G 0 0 N1 W={} L=1U\n.PRINT DC V(D)\n.END\n",
        level1 + "M1 D G 0 0 N1 W=2U L=1U M={}\n.PRINT DC V(D)\n.END\n",
        level1 + "M1 D G 0 0 N1 L=1U {}\n.PRINT DC V(D)\n.END\n",
        bsim3 + "M1 D G 0 0 NB W=2U L={}\n.PRINT DC V(D)\n.END\n",
        bsim4 + "M1 D G 0 0 N4 W={} L=0.25U\n.PRINT DC V(D)\n.END\n",
        bsim4 + "M1 D G 0 0 N4 W=2U L=0.25U NF={}\n.PRINT DC V(D)\n.END\n",
        ekv + "M1 D G 0 0 EK W={} L=1U\n.PRINT DC V(D)\n.END\n",
        "pulse\nV1 A 0 PULSE(0 {} 1U 1U 1U 3U 10U)\nR1 A B 1K\nC1 B 0 1N\n.TRAN 0.1U 10U\n.PRINT TRAN V(B)\n.END\n",
        "sine\nI1 0 A SIN(0 {} 1MEG)\nR1 A 0 1K\nC1 A 0 100P\n.TRAN 10N 2U\n.PRINT TRAN V(A)\n.END\n",
        "ac\nV1 A 0 AC {}\nR1 A B 1K\nC1 B 0 1U\n.AC LIN 5 100 500\n.PRINT AC VM(B)\n.END\n",
        "rise\nV1 A 0 PULSE(0 1 0 {})\nR1 A B 1K\nC1 B 0 1N\n.TRAN 0.1U 10U\n.PRINT TRAN V(B)\n.END\n",
        "freq\nI1 0 A SIN(0 1M {})\nR1 A 0 1K\nC1 A 0 100P\n.TRAN 10N 2U\n.PRINT TRAN V(A)\n.END\n",
        binned + "M1 D G 0 0 NW W={} L=1U\n.PRINT DC V(D)\n.END\n",
        binned + "M1 D G 0 0 NL W=2U L={}\n.PRINT DC V(D)\n.END\n",
        line + "T1 B 0 C 0 Z0=50 TD={}\n" + lineEnd,
        line + "T1 B 0 C 0 Z0={} TD=5N\n" + lineEnd,
        line + "T1 B 0 C 0 LEN={} R=0.1 L=250N C=100P\n" + lineEnd,
        "width\nV1 A 0 PULSE(0 1 0 1U 1U {} 5U)\nR1 A B 1K\nC1 B 0 1N\n.TRAN 0.1U 30U\n.PRINT TRAN V(B)\n.END\n",
        "period\nV1 A 0 PULSE(0 1 0 0 0 2U {})\nR1 A B 1K\nC1 B 0 1N\n.TRAN 0.1U 30U\n.PRINT TRAN V(B)\n.END\n",
    };
    const Case cases[] = {
        {decks[0].c_str(), 2, "M1", "value.w", "4U", {"2U", "8U"}},
        {decks[1].c_str(), 2, "M1", "value.m", "1", {"2", "4"}},
        // A size the line leaves to the model is the line's while it is stepped.
        {decks[2].c_str(), 2, "M1", "value.w", "", {"2U", "8U"}, "W=%s", "100U"},
        {decks[3].c_str(), 2, "M1", "value.l", "0.5U", {"0.35U", "1U"}},
        {decks[4].c_str(), 2, "M1", "value.w", "2U", {"1U", "4U"}},
        {decks[5].c_str(), 2, "M1", "value.nf", "1", {"2", "4"}},
        {decks[6].c_str(), 2, "M1", "value.w", "2U", {"1U", "4U"}},
        {decks[7].c_str(), 0, "V1", "pulse.v2", "1", {"2", "5"}},
        {decks[8].c_str(), 0, "I1", "sin.ia", "1M", {"2M", "-3M"}},
        {decks[9].c_str(), 1, "V1", "ac.magval", "1", {"0.5", "3"}},
        // A waveform field the line leaves to the run's default is the
        // line's while it is stepped (a left-out edge reads as the set-up's
        // nanosecond before and after).
        {decks[10].c_str(), 0, "V1", "pulse.tr", "", {"1U", "3U"}, "%s", "1N"},
        {decks[11].c_str(), 0, "I1", "sin.freq", "", {"1MEG", "3MEG"}, "%s", "0"},
        // A size of a binned model runs with the card that holds it, into
        // and out of the line's own card.
        {decks[12].c_str(), 2, "M1", "value.w", "1U", {"4U", "1.5U"}},
        {decks[13].c_str(), 2, "M1", "value.l", "1U", {"0.3U", "2U"}},
        // A transmission line's delay, impedance and length.
        {decks[14].c_str(), 0, "T1", "value.td", "2N", {"5N", "10N"}},
        {decks[15].c_str(), 0, "T1", "value.z0", "50", {"25", "100"}},
        {decks[16].c_str(), 0, "T1", "value.len", "1", {"2", "0.5"}},
        // What a run's set-up derives from the stepped field (a period
        // widened to hold rise, width and fall; the edges of a pulse written
        // as 0, a thousandth of its period) follows each run's value.
        {decks[17].c_str(), 0, "V1", "pulse.pw", "2U", {"8U", "2U"}},
        {decks[18].c_str(), 0, "V1", "pulse.per", "5U", {"4U", "10U"}},
    };
    const auto withValue = [](const char* deck, const std::string& value) {
        std::string text = deck;
        const size_t at = text.find("{}");
        return text.replace(at, 2, value);
    };
    const auto curve = [](CG2DDoc* plot, int run) {
        std::vector<double> values;
        if (!plot || plot->CurveCount() < 1 || run >= plot->Runs.Count) return values;
        const PlotCurve& c = plot->Curves[0];
        for (int32_t i = c.RunFirst[size_t(run)]; i <= c.RunLast[size_t(run)]; ++i)
            values.push_back(plot->GetValue(c.DataColumn[kSlotY], i));
        return values;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + "." + c.parameter);
        std::vector<std::vector<double>> written;
        for (const char* value : c.values) {
            char text[64];
            std::snprintf(text, sizeof text, c.written, value);
            CCTDoc* doc = RunDeck("written.ckt", withValue(c.deck, text).c_str(), c.kind);
            written.push_back(curve(AnalysisDocumentOf(doc), 0));
            Release(doc);
        }
        std::string list;
        for (const char* value : c.values) list += std::string(" ") + value;
        std::string stepped = withValue(c.deck, c.nominal);
        stepped.insert(stepped.rfind(".END"), std::string(".STEP ") + c.part + " LIST" + list + " ;$TWE " +
                                                  c.parameter + "\n");
        CCTDoc* doc = RunDeck("stepped.ckt", stepped.c_str(), c.kind);
        // The stepping run again on the circuit its first runs left behind
        // makes the same runs.
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(again ? "again" : "first");
            if (again) EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
            CG2DDoc* plot = AnalysisDocumentOf(doc);
            ASSERT_NE(plot, nullptr);
            ASSERT_EQ(plot->Runs.Count, static_cast<int>(c.values.size()));
            for (size_t run = 0; run < c.values.size(); ++run) {
                const std::vector<double> values = curve(plot, static_cast<int>(run));
                ASSERT_EQ(values.size(), written[run].size()) << run;
                ASSERT_GT(values.size(), 4u) << run;
                for (size_t i = 0; i < values.size(); ++i)
                    EXPECT_NEAR(values[i], written[run][i], 1e-9 + 1e-9 * std::fabs(written[run][i]))
                        << run << " " << i;
            }
        }
        // The two values make different curves.
        double apart = 0;
        for (size_t i = 0; i < written[0].size() && i < written[1].size(); ++i)
            apart = std::max(apart, std::fabs(written[0][i] - written[1][i]));
        EXPECT_GT(apart, 1e-3);
        // The line's own value is back.
        double value = 0;
        int error = 0;
        ASSERT_TRUE(PresentStepValue(doc, kStepComponent, c.part, c.parameter, value));
        EXPECT_DOUBLE_EQ(value, EvaluateNumericText(c.back ? c.back : c.nominal, &error, 0));
        EXPECT_TRUE(shown_.empty()) << FirstShown();
        Release(doc);
    }
}

// A LOT tolerance on a BSIM3 card's VTH0 draws it for every run: the runs
// differ, each lies between the stage's outputs with VTH0 at the ends of the
// tolerance on the card, and the circuit keeps its nominal value afterwards.
TEST_F(MultiRun, MonteCarloDrawsABsim3ModelsOwnParameter) {
    const auto deck = [](const char* vth0) {
        return std::string("bsim3 stage\nVS S 0 1.8\nVG G 0 1.2\nRL S D 10K\nM1 D G 0 0 NB W=2U L=0.5U\n"
                           ".MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4N VTH0=") +
               vth0 + ")\n.TRAN 10U 100U\n.PRINT TRAN V(D)\n.END\n";
    };
    // A higher threshold lets less current through the load.
    std::vector<double> bounds;
    for (const char* vth0 : {"0.4", "0.5", "0.6"}) {
        CCTDoc* card = RunDeck("card.ckt", deck(vth0).c_str());
        const std::vector<double> values = LastValues(AnalysisDocumentOf(card));
        ASSERT_EQ(values.size(), 1u) << vth0;
        bounds.push_back(values[0]);
        Release(card);
    }
    ASSERT_LT(bounds[0], bounds[2]);
    CCTDoc* doc = Load("mc.ckt", deck("0.5 LOT=20%").c_str());
    const std::vector<double> runs = LastValues(RunMonteCarlo(doc, "6", "7"));
    ASSERT_EQ(runs.size(), 6u);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_GE(runs[i], bounds[0] - 1e-9) << i;
        EXPECT_LE(runs[i], bounds[2] + 1e-9) << i;
        if (i > 0) {
            EXPECT_NE(runs[i], runs[0]) << i;
        }
    }
    Limits(doc, 0).mcOptions = 0;
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    const std::vector<double> plain = LastValues(AnalysisDocumentOf(doc));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NEAR(plain[0], bounds[1], 1e-9);
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// An AC Monte Carlo run whose bias point fails for some draws leaves those
// runs out and says how many; the other runs are swept. When every draw
// fails, the bias point's failure ends the run.
TEST_F(MultiRun, AcMonteCarloLeavesOutDrawsWithoutABiasPoint) {
    Preferences& prefs = Prefs();
    const auto gminStepping = prefs.gminStepping;
    const auto convergenceAssist = prefs.convergenceAssist;
    prefs.gminStepping = 0;
    prefs.convergenceAssist = 0;
    // Drawn to -5000 V the diode is off and its bias point quick; drawn to
    // +5000 V it needs more Newton steps than an ITL1 of 6 allows.
    for (const char* itl1 : {"6", "3"}) {
        SCOPED_TRACE(itl1);
        shown_.clear();
        const std::string deck = std::string("mcbias\nV1 A 0 DC 0 LOT/WCASE=5000 AC 1\nR1 A B 1\nD1 B 0 DM\n"
                                             ".MODEL DM D(IS=1E-14)\n.OPTIONS ITL1=") +
                                 itl1 + "\n.AC LIN 2 1 2\n.PRINT AC VM(B)\n.END\n";
        CCTDoc* doc = Load("mcbias.ckt", deck.c_str());
        ASSERT_EQ(RunAnalysis(doc, 1), 0);
        AnalysisKindSettings& limits = Limits(doc, 1);
        limits.mcOptions = kMonteCarloOn | kDistGauss;
        SetString(&limits.mcRuns, "8");
        SetString(&limits.mcSeed, "3");
        const int rc = RunOpenAnalysis(doc);
        if (itl1[0] == '3') {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(shown_, (std::vector<int>{13580, 14191}));
            Release(doc);
            continue;
        }
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(shown_, (std::vector<int>{13580}));
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        ASSERT_TRUE(plot && plot->CurveCount() >= 1);
        const PlotCurve& c = plot->Curves[0];
        int swept = 0, dropped = 0;
        for (int run = 0; run < plot->Runs.Count; ++run) {
            if (c.RunLast[run] < c.RunFirst[run]) {
                ++dropped;
                continue;
            }
            ++swept;
            EXPECT_NEAR(plot->GetValue(c.DataColumn[kSlotY], c.RunLast[run]), 1.0, 1e-6) << run;
        }
        EXPECT_GT(swept, 0);
        EXPECT_GT(dropped, 0);
        EXPECT_EQ(swept + dropped, 8);
        Release(doc);
    }
    prefs.gminStepping = gminStepping;
    prefs.convergenceAssist = convergenceAssist;
}

// A run's breakpoints need no window: with only the runs' own start-up they
// hold where they say, and an installed Watch window is refreshed at every
// point, at every hit and as the series ends.
TEST_F(MultiRun, BreakpointsHoldWithoutAWatchWindow) {
    StartupRegistry steps;
    InstallInteractiveAnalysis(steps);
    CCTDoc* doc = Load("bp.ckt", "divider\nV1 A 0 1\nR1 A B 1K\nR2 B 0 1K\n.TRAN 1U 10U\n.PRINT TRAN V(B)\n.END\n");
    const auto run = [&](const char* breakpoint) {
        BreakpointExpressions& list = EnsureAnalysisSettings(doc)->breakpoints[0];
        list.texts = {breakpoint};
        list.enabled = {1};
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        ExitAnalysis(doc, true);
        ClearRunContext();
        return BreakpointHitsOfLastRun();
    };
    EXPECT_GT(run("TIME>=5U"), 0);
    EXPECT_EQ(run("TIME>=1"), 0);
    // Waiting for a key or a delay at every point, the run tests none.
    for (const int wait : {int(kAnimateWaitForKey), int(kAnimateWaitForDelay)}) {
        EnsureAnalysisSettings(doc)->kinds[0].animateWait = wait;
        EXPECT_EQ(run("TIME>=5U"), 0) << wait;
    }
    EnsureAnalysisSettings(doc)->kinds[0].animateWait = kAnimateDontWait;

    struct Display final : WatchDisplayPort {
        void Refresh() override { ++refreshed; }
        bool Shown() override { return false; }
        void AnalysisOpened(CG2DDoc&) override {}
        void AnalysisClosing(CG2DDoc&) override { ++closed; }
        int refreshed = 0, closed = 0;
    } display;
    {
        ScopedPort<WatchDisplayPort> installed(InstallWatchDisplay, &display);
        const int hits = run("TIME>=5U");
        EXPECT_GT(hits, 0);
        EXPECT_GT(display.refreshed, 2 * hits);
        EXPECT_EQ(display.closed, 1);
    }
    InstallRunWatch(nullptr);
}

}  // namespace
