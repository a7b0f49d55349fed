// A transient analysis run through the 2D analysis document: its accepted
// points land in the curves of the limits rows, its numeric output gets the
// curve table, its fitted ranges follow the data, and the analysis closes
// cleanly so that another circuit's analysis opens after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/ui/limitsdlg.h"
#include "analysis/runoutput.h"
#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/desktop.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/spicedoc.h"
#include "engine/breakpoints.h"
#include "engine/savefile.h"
#include "engine/state.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "plots/g2ddoc.h"
#include "plots/layout.h"
#include "plots/plotwindowport.h"
#include "plots/ui/plotwindows.h"
#include "tests/plots/runfixture.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// A 1 V step into R1 C1 (1 ms): v(out) = 1 - exp(-t / 1ms) after the step.
const char* const kRcDeck =
    "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 0.1M 5M\n.PRINT TRAN V(OUT)\n.END\n";

class AnalysisRun : public twtest::AnalysisRunTest {
protected:
    AnalysisRun() : AnalysisRunTest("tw_plots_run") {}
    static std::string Read(const std::string& path) { return twtest::ReadWholeFile(path); }
};

TEST_F(AnalysisRun, ATransientStoresItsPointsWritesItsTableAndClosesForTheNextCircuit) {
    CCTDoc* rc = Load("rc.ckt", kRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(rc), 0) << (shown_.empty() ? 0 : shown_[0]);
    EXPECT_TRUE(shown_.empty());

    CG2DDoc* plot = AnalysisDocumentOf(rc);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(CurrentRunContext().analysisDocument, plot);
    ASSERT_GE(plot->CurveCount(), 1);
    const PlotCurve& out = plot->Curves[0];
    EXPECT_EQ(out.ExprText[kAxisY], "V(OUT)");
    EXPECT_EQ(out.UseFlags, kCurveDrawn | kCurveListed);
    ASSERT_EQ(plot->Runs.Count, 1);
    const int first = out.RunFirst[0], last = out.RunLast[0];
    ASSERT_GT(last - first, 20);
    int checked = 0;
    for (int i = first; i <= last; ++i) {
        const double t = plot->GetValue(out.DataColumn[kSlotX], i);
        const double v = plot->GetValue(out.DataColumn[kSlotY], i);
        EXPECT_NEAR(v, 1 - std::exp(-t / 1e-3), 5e-3) << "t=" << t;
        checked += t > 0.5e-3;
    }
    EXPECT_GT(checked, 10);
    EXPECT_NEAR(plot->GetValue(out.DataColumn[kSlotX], last), 5e-3, 1e-12);

    // The "Auto" Y range was fitted to the data once and written back into its
    // row; X spans the run.
    EXPECT_NEAR(out.DataMax[kAxisY], 1 - std::exp(-5.0), 5e-3);
    EXPECT_LE(out.RangeLow[kAxisY], out.DataMin[kAxisY]);
    EXPECT_GE(out.RangeHigh[kAxisY], out.DataMax[kAxisY]);
    EXPECT_LE(out.RangeHigh[kAxisY] - out.RangeLow[kAxisY], 1.5);
    EXPECT_STRNE(CircuitAnalysisSettings(rc)->kinds[0].curves[0]->yRange, "Auto");
    EXPECT_NEAR(out.RangeLow[kAxisX], 0, 1e-12);
    EXPECT_NEAR(out.RangeHigh[kAxisX], 5e-3, 1e-12);

    // The numeric output carries the table of the printed curve: a heading and
    // one row per point of the limits.
    const std::string output = Read(dir_.File("rc.TNO"));
    const size_t heading = output.find("V(OUT)");
    ASSERT_NE(heading, std::string::npos) << output;
    std::istringstream rows(output.substr(heading));
    std::string line;
    std::vector<std::pair<double, double>> table;
    while (std::getline(rows, line)) {
        double t = 0, v = 0;
        char suffixT = 0;
        if (std::sscanf(line.c_str(), " %lf%c %lf", &t, &suffixT, &v) == 3) table.push_back({t, v});
    }
    EXPECT_GE(table.size(), 40u) << output;

    CloseAnalysis(rc);
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    EXPECT_EQ(plot->CurveCount(), 0);

    // Another circuit's analysis opens and runs after it.
    CCTDoc* divider = Load("divider.ckt", "divider\nV1 A 0 2\nR1 A B 1K\nR2 B 0 1K\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(divider, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(divider), 0);
    CG2DDoc* second = AnalysisDocumentOf(divider);
    ASSERT_NE(second, plot);
    ASSERT_GE(second->CurveCount(), 1);
    const PlotCurve& b = second->Curves[0];
    ASSERT_TRUE(b.HasPoint());
    EXPECT_NEAR(second->GetValue(b.DataColumn[kSlotY], b.PointIndex),
                second->Curves[0].ExprText[kAxisY] == "v(A)" ? 2 : 1, 1e-9);
    CloseAnalysis(divider);
    EXPECT_TRUE(shown_.empty());
}

// A transient of a DC circuit (no .PRINT, so the default curves are its node
// voltages, all flat) runs again: the range fitted to each flat curve and
// written into its row is one the next run accepts, also where round-off
// leaves a node behind a capacitor a few units in the last place apart.
TEST_F(AnalysisRun, AFlatCurveRunsAgainInItsFittedRange) {
    struct Case {
        const char* name;
        const char* deck;
    };
    const Case cases[] = {
        {"divider", "divider\nR2 B 0 1K\nV1 A 0 2\nR1 A B 1K\n.TRAN 1U 10U\n.END\n"},
        {"charged", "charged\nV1 A 0 5\nR1 A B 1K\nC1 B 0 1U\nR2 B 0 1MEG\n.TRAN 1U 10U\n.END\n"},
        {"small", "small\nR2 B 0 3K\nV1 A 0 1U\nR1 A B 1K\n.TRAN 1U 10U\n.END\n"},
        {"negative", "negative\nV1 A 0 -3\nR1 A B 1K\nC1 B 0 1N\n.TRAN 1U 10U\n.END\n"},
        {"zero", "zero\nV1 A 0 0\nR1 A B 1K\nR2 B 0 1K\n.TRAN 1U 10U\n.END\n"},
        {"ladder", "ladder\nR2 C 0 4.7K\nV1 A 0 0.7\nR1 A B 3.3K\nC1 B 0 10N\nL1 B C 1M\nC2 C 0 1N\n.TRAN 1U 10U\n.END\n"},
        {"ladder2", "ladder2\nR3 C 0 6.8K\nV1 A 0 1.1\nR1 A B 1.3K\nC1 B 0 10N\nR2 B C 2.2K\nC2 C 0 3.3N\n.TRAN 1U 100U\n.END\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCTDoc* doc = Load((std::string(c.name) + ".ckt").c_str(), c.deck);
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            EXPECT_EQ(RunOpenAnalysis(doc), 0);
            EXPECT_TRUE(shown_.empty()) << FirstShown();
            CG2DDoc* plot = AnalysisDocumentOf(doc);
            ASSERT_NE(plot, nullptr);
            ASSERT_GE(plot->CurveCount(), 1);
            for (const PlotCurve& curve : plot->Curves) {
                SCOPED_TRACE(curve.ExprText[kAxisY]);
                ASSERT_TRUE(curve.HasPoint());
                EXPECT_LT(curve.RangeLow[kAxisY], curve.RangeHigh[kAxisY]);
                EXPECT_LE(curve.RangeLow[kAxisY], curve.DataMin[kAxisY]);
                EXPECT_GE(curve.RangeHigh[kAxisY], curve.DataMax[kAxisY]);
            }
            EXPECT_STRNE(Limits(doc, 0).curves[0]->yRange, "Auto");
            shown_.clear();
        }
        CloseAnalysis(doc);
    }
}

// A tool that runs an analysis of its own while the user's is shown (the
// characteristic curves) leaves the user's as it was: the same session, what
// its run shows of the run, its points and its numeric output; and it runs
// again to the same result.
TEST_F(AnalysisRun, AHiddenToolsRunLeavesTheShownAnalysisAsItWas) {
    CCTDoc* doc = Load("user.ckt",
                       "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
                       ".TRAN 0.1M 5M\n.PLOT TRAN V(OUT)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    analysis::AnalysisSession* shown = analysis::ShownSession();
    ASSERT_NE(shown, nullptr);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    ASSERT_GT(plot->CurveCount(), 0);
    auto lastValue = [&] {
        const PlotCurve& c = plot->Curves[0];
        return plot->GetValue(c.DataColumn[kSlotY], c.RunLast[0]);
    };
    const double value = lastValue();
    const RunVariables vars = CurrentRunState().vars;
    const int kind = CurrentRunState().solver.AnalysisKind;
    const int matrix = shown->engine.MatrixSize;
    const std::string outputPath = shown->numericOutput.Path();
    const std::string output = twtest::ReadWholeFile(outputPath);
    ASSERT_FALSE(output.empty());

    CCTDoc* tool = Load("tool.ckt", "curve\nV2 A 0 2\nR2 A 0 1\n.DC V2 0 2 0.5\n.PLOT DC I(R2)\n.END\n");
    AnalysisStartMode hidden;
    hidden.hidden = true;
    ASSERT_EQ(RunAnalysis(tool, 2, hidden), 0) << LastMessageText();
    ASSERT_EQ(RunOpenAnalysis(tool), 0) << LastMessageText();
    ExitAnalysis(tool, true);

    ASSERT_EQ(analysis::ShownSession(), shown);
    EXPECT_EQ(shown->document, doc);
    EXPECT_EQ(CurrentRunState().solver.AnalysisKind, kind);
    EXPECT_EQ(CurrentRunState().vars.tmax, vars.tmax);
    EXPECT_EQ(CurrentRunState().vars.dcmax, vars.dcmax);
    EXPECT_EQ(CurrentRunState().vars.analysis, vars.analysis);
    EXPECT_EQ(CurrentRunContext().circuitDocument, doc);
    EXPECT_EQ(shown->engine.MatrixSize, matrix);
    EXPECT_EQ(lastValue(), value);
    EXPECT_EQ(shown->numericOutput.Path(), outputPath);
    EXPECT_EQ(twtest::ReadWholeFile(outputPath), output);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << LastMessageText();
    EXPECT_EQ(lastValue(), value);
    CloseAnalysis(doc);
}

// The engine's run messages reach the status line while a run goes on; with
// no analysis open a message belongs to no run and is not logged.
// A hidden run (a command line's, a batch's) has no dialog in which a limit
// could be changed: what the run sets itself (a plot's fitted scale, here a
// limit set while it runs) stays out of the text, which keeps every byte and
// is not marked modified (closing would otherwise ask to save a deck nobody
// edited).
TEST_F(AnalysisRun, AHiddenRunLeavesItsTextAsItWas) {
    const char* const deck =
        "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
        ".TRAN 0.1M 5M\n.PLOT TRAN V(OUT)\n.END\n";
    CCTDoc* doc = Load("hidden.ckt", deck);
    AnalysisStartMode hidden;
    hidden.hidden = true;
    ASSERT_EQ(RunAnalysis(doc, 0, hidden), 0) << LastMessageText();
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    ASSERT_NE(SetString(&EnsureAnalysisSettings(doc)->kinds[0].limits[0], "7M"), nullptr);
    CloseAnalysis(doc);
    char* text = CopyTextPageText(doc, 0);
    EXPECT_STREQ(text, deck);
    FreeString(&text);
    EXPECT_FALSE(doc->IsModified());
}

// The status line's texts, in the order a run shows them.
class ar_RecordingStatus final : public StatusBarPort {
public:
    void SetStatusText(const char* text) override { texts.emplace_back(text); }
    bool IsShown() override { return true; }
    void SetPaneText(int, const char*) override {}
    std::vector<std::string> texts;
};

TEST_F(AnalysisRun, RunMessagesReachTheStatusLineAndOnlyAnOpenAnalysisLogsThem) {
    ar_RecordingStatus status;
    ScopedPort<StatusBarPort> statusBar(InstallStatusBar, &status);
    ScopedPort<RunOutput> output(InstallRunOutput, &AnalysisRunOutput());

    const std::string logBefore = RunMessageLog();
    WriteRunMessage(kRunMessageLog, "no run");
    EXPECT_EQ(RunMessageLog(), logBefore);

    CCTDoc* rc = Load("rc.ckt", kRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    bool completed = false;
    for (const std::string& text : status.texts) completed = completed || text == "Transient analysis completed.\n";
    EXPECT_TRUE(completed);
    CloseAnalysis(rc);
}

// Each kind's run puts its phase on the status line as it starts, so the
// line never keeps the text of the analysis before ("Transient analysis
// completed." through an AC run); a hidden run leaves the line alone.
TEST_F(AnalysisRun, EachKindShowsItsRunningPhaseOnTheStatusLine) {
    ar_RecordingStatus status;
    ScopedPort<StatusBarPort> statusBar(InstallStatusBar, &status);
    ScopedPort<RunOutput> output(InstallRunOutput, &AnalysisRunOutput());
    const struct {
        int kind;
        const char* phase;
    } kinds[] = {{0, "Running Transient Analysis."}, {1, "Running AC Analysis."}};
    CCTDoc* rc = Load("rc.ckt", kRcDeck);
    for (const auto& k : kinds) {
        status.texts.clear();
        ASSERT_EQ(RunAnalysis(rc, k.kind), 0);
        ASSERT_EQ(RunOpenAnalysis(rc), 0);
        EXPECT_NE(std::find(status.texts.begin(), status.texts.end(), k.phase), status.texts.end()) << k.phase;
        CloseAnalysis(rc);
    }
    status.texts.clear();
    AnalysisStartMode hidden;
    hidden.hidden = true;
    ASSERT_EQ(RunAnalysis(rc, 1, hidden), 0);
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    EXPECT_EQ(std::find(status.texts.begin(), status.texts.end(), "Running AC Analysis."), status.texts.end());
    ExitAnalysis(rc, true);
}

// Once a run ended, the status line no longer says that one is starting or
// running: a completed transient says so, and the line of a run stopped with
// Esc, or of an AC run or DC sweep (whose engines write no closing line), is
// cleared.
TEST_F(AnalysisRun, TheStatusLineKeepsNoRunningPhaseAfterTheRun) {
    ar_RecordingStatus status;
    // Esc pressed while the run's tenth point is served.
    class EscapeAfter final : public PlotWindowPort {
    public:
        explicit EscapeAfter(PlotWindowPort& windows) : windows_(windows) {}
        int OpenAnalysisWindow(CG2DDoc& d, int kind) override { return windows_.OpenAnalysisWindow(d, kind); }
        void CloseAnalysisWindow(CG2DDoc& d) override { windows_.CloseAnalysisWindow(d); }
        void ServiceRun(CAPDoc& d) override {
            if (++served == 10) d.Run.AbortRequested = 1;
        }
        void ShowAnimationStep(CG2DDoc& d, int mode, bool force, bool values) override {
            windows_.ShowAnimationStep(d, mode, force, values);
        }
        void PauseAtBreakpoint(CG2DDoc& d) override { windows_.PauseAtBreakpoint(d); }
        int CheckExcessiveDataPoints(CG2DDoc& d) override { return windows_.CheckExcessiveDataPoints(d); }
        void RefreshThumbnail() override { windows_.RefreshThumbnail(); }
        void CloseAfterRun(CG2DDoc& d) override { windows_.CloseAfterRun(d); }
        bool RunObjectUndoStep(CAPDoc& d, UndoEntry& e) override { return windows_.RunObjectUndoStep(d, e); }
        int served = 0;

    private:
        PlotWindowPort& windows_;
    };
    ScopedPort<StatusBarPort> statusBar(InstallStatusBar, &status);
    ScopedPort<RunOutput> output(InstallRunOutput, &AnalysisRunOutput());
    CCTDoc* rc = Load("rc.ckt",
                      "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2) AC 1\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
                      ".TRAN 0.1M 5M\n.AC LIN 51 10 1K\n.DC V1 0 5 0.1\n.PRINT TRAN V(OUT)\n.END\n");
    const struct {
        int kind;
        bool escape;
        const char* last;
    } cases[] = {{0, false, "Transient analysis completed.\n"}, {0, true, ""}, {1, false, ""}, {2, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.escape ? ", stopped with Esc" : ""));
        EscapeAfter escape(PlotWindows());
        std::optional<ScopedPort<PlotWindowPort>> windows;
        if (c.escape) windows.emplace(InstallPlotWindowPort, &escape);
        status.texts.clear();
        ASSERT_EQ(RunAnalysis(rc, c.kind), 0);
        ASSERT_EQ(RunOpenAnalysis(rc), c.escape ? kRunStopped : 0);
        windows.reset();
        CloseAnalysis(rc);
        if (c.escape) {
            ASSERT_GE(escape.served, 10);
        }
        ASSERT_FALSE(status.texts.empty());
        EXPECT_EQ(status.texts.back(), c.last);
    }
}

constexpr int kProgressPane = 59147;

// With the "Analysis Progress Bar" preference on, a transient shows in the
// progress pane how much of it is done, rising to 100 %; with it off the
// pane stays empty.
TEST_F(AnalysisRun, EachKindShowsItsProgressWhenThePreferenceAsks) {
    class RecordingPanes final : public StatusBarPort {
    public:
        void SetStatusText(const char*) override {}
        bool IsShown() override { return true; }
        void SetPaneText(int pane, const char* text) override {
            if (pane == kProgressPane) percents.emplace_back(text);
        }
        std::vector<std::string> percents;
    } panes;
    ScopedPort<StatusBarPort> statusBar(InstallStatusBar, &panes);
    const int32_t before = Prefs().analysisProgressBar;
    // The transient over time, the AC run over frequency, the DC sweep over
    // its first variable's range.
    CCTDoc* rc = Load("rc.ckt",
                      "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2) AC 1\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
                      ".TRAN 0.1M 5M\n.AC LIN 51 10 1K\n.DC V1 0 5 0.1\n.PRINT TRAN V(OUT)\n.END\n");
    for (const int kind : {0, 1, 2}) {
        for (const int32_t on : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", preference " << on);
            Prefs().analysisProgressBar = on;
            panes.percents.clear();
            ASSERT_EQ(RunAnalysis(rc, kind), 0);
            ASSERT_EQ(RunOpenAnalysis(rc), 0);
            CloseAnalysis(rc);
            if (!on) {
                EXPECT_TRUE(panes.percents.empty());
                continue;
            }
            ASSERT_GE(panes.percents.size(), 3u);
            int last = 0;
            for (const std::string& text : panes.percents) {
                ASSERT_EQ(text.back(), '%') << text;
                const int percent = std::atoi(text.c_str());
                EXPECT_GT(percent, last) << text;
                last = percent;
            }
            // A swept frequency or value, summed step by step, may fall short
            // of its end by a rounding, and the share is truncated; a
            // transient's last point is its end.
            EXPECT_GE(last, kind == 0 ? 100 : 99);
        }
    }
    Prefs().analysisProgressBar = before;
}

// What a run writes into the numeric output for the user to read (here a
// BSIM3 card's warning that K2 should come with K1, written at each run's
// set-up) is pointed out once at the end of the run, as a timed warning that
// closes itself; a run that wrote none says nothing, and neither does a batch,
// with nobody there to read it.
TEST_F(AnalysisRun, TheRunEndPointsToTheWarningsOfTheNumericOutput) {
    ScopedPort<RunOutput> output(InstallRunOutput, &AnalysisRunOutput());
    const struct {
        const char* parameters;
        int batchMode;
        bool warned;  // the numeric output holds the model's warning
        int notices;
    } cases[] = {{"K1=0.5", 0, true, 1}, {"K1=0.5 K2=-0.02", 0, false, 0}, {"K1=0.5", 8, true, 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parameters << " batch " << c.batchMode);
        const std::string name = "bsim" + std::to_string(++n);
        const std::string deck = std::string("Warned\nVD D 0 1\nVG G 0 1.5\nM1 D G 0 0 N1 L=1U W=10U\n") +
                                 ".MODEL N1 NMOS (LEVEL=8 " + c.parameters +
                                 ")\n.TRAN 1N 10N\n.PRINT TRAN V(D)\n.END\n";
        CCTDoc* doc = Load((name + ".ckt").c_str(), deck.c_str());
        std::vector<bool> timed;
        ScopedTestReporter notices([&](const MessageRequest& r) {
            if (r.code() == kMsgCheckNumericOutput) timed.push_back(r.timed());
            return 0;
        });
        const int savedMode = Startup().batchMode;
        Startup().batchMode = c.batchMode;
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        const int ran = RunOpenAnalysis(doc);
        Startup().batchMode = savedMode;
        ASSERT_EQ(ran, 0);
        EXPECT_EQ(timed, std::vector<bool>(static_cast<size_t>(c.notices), true));
        const std::string text = Read(dir_.File(name + ".TNO"));
        EXPECT_EQ(text.find("Warning k2 should be specified with k1 in model 'N1'.") != std::string::npos, c.warned)
            << text;
        CloseAnalysis(doc);
    }
}

// A .PRINT row brings no scale factor of its own: the table reads it as the
// plot default "None", so every number keeps the letter of its column's scale,
// a scale that fits the printed data although the plot's range is still
// provisional when the table is written; the heading names the expression's
// unit. The diode's power is worked out because a curve asks for it.
TEST_F(AnalysisRun, TheNumericOutputPrintsMilliwattsAndMillisecondsWithTheirDigits) {
    CCTDoc* doc = Load("pd.ckt",
                       "power\nV1 IN 0 2\nR1 IN A 1K\nD1 A 0 DM\n.MODEL DM D\n"
                       ".TRAN 0.1M 1.4M\n.PRINT TRAN PD(D1)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    AnalysisKindSettings& limits = Limits(doc, 0);
    SetString(&limits.limits[2], "15");
    ASSERT_FALSE(limits.curves.empty());
    EXPECT_EQ(limits.curves[0]->formats.scaleFactorY, nullptr);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);

    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->CurveCount(), 1);
    const PlotCurve& pd = plot->Curves[0];
    const double power = plot->GetValue(pd.DataColumn[kSlotY], pd.PointIndex);
    ASSERT_NEAR(power, 0.9e-3, 0.2e-3);
    const std::string output = Read(dir_.File("pd.TNO"));
    const size_t heading = output.find("PD(D1)");
    ASSERT_NE(heading, std::string::npos) << output;
    std::istringstream rows(output.substr(heading));
    std::string line;
    std::getline(rows, line);
    std::getline(rows, line);
    EXPECT_NE(line.find("(Secs)"), std::string::npos) << line;
    EXPECT_NE(line.find("(W)"), std::string::npos) << line;
    std::vector<std::string> times;
    while (std::getline(rows, line)) {
        char t[32] = {}, p[32] = {};
        if (std::sscanf(line.c_str(), " %31s %31s", t, p) != 2) break;
        int error = 0;
        EXPECT_NEAR(ParseNumber(p, &error), power, power * 1e-3) << line;
        EXPECT_EQ(error, 0) << line;
        times.push_back(t);
    }
    ASSERT_EQ(times.size(), 15u) << output;
    for (size_t i = 0; i < times.size(); ++i) {
        int error = 0;
        EXPECT_NEAR(ParseNumber(times[i].c_str(), &error), 1e-4 * double(i), 1e-9) << times[i];
        EXPECT_EQ(error, 0) << times[i];
    }
    EXPECT_EQ(times[5], "0.500m");
    EXPECT_EQ(times[14], "1.400m");
}

// AC and DC plots open with the grids transient starts with; a kind whose
// options the user changed keeps them.
TEST_F(AnalysisRun, EveryKindOpensWithItsGrids) {
    CCTDoc* doc = Load("div.ckt", "div\nV1 IN 0 DC 1 AC 1\nR1 IN OUT 1K\nR2 OUT 0 1K\n.END\n");
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_EQ(RunAnalysis(doc, kind), 0) << kind;
        const int32_t options = AnalysisDocumentOf(doc)->ViewOptions[kind];
        EXPECT_EQ(options & (kViewHorizontalGrids | kViewVerticalGrids), kViewHorizontalGrids | kViewVerticalGrids)
            << kind;
        CloseAnalysis(doc);
    }
    AnalysisDocumentOf(doc)->ViewOptions[1] = kViewRuler;
    ASSERT_EQ(RunAnalysis(doc, 1), 0);
    EXPECT_EQ(AnalysisDocumentOf(doc)->ViewOptions[1], kViewRuler);
    CloseAnalysis(doc);
}

// One curve row as the Analysis Limits grid holds it.
struct RowLine {
    char group;
    uint16_t options;
    const char* x;
    const char* y;
    const char* yRange;
    const char* gridY;
};

void SetRows(AnalysisKindSettings& limits, std::initializer_list<RowLine> rows) {
    limits.curves.clear();
    int id = 1;
    for (const RowLine& given : rows) {
        auto row = std::make_unique<CurveRow>();
        row->plotGroup = given.group;
        row->options = given.options;
        row->aliasId = id++;
        SetString(&row->xExpression, given.x);
        SetString(&row->yExpression, given.y);
        SetString(&row->xRange, "Auto");
        SetString(&row->yRange, given.yRange);
        if (given.gridY) SetString(&row->gridY, given.gridY);
        limits.curves.push_back(std::move(row));
    }
}

constexpr uint16_t kLinear = kOutputLinearX | kOutputLinearY;

TEST_F(AnalysisRun, CurvesAreBuiltFromTheRowsPlottedFirstAndBadRowsStopTheRun) {
    CCTDoc* doc = Load("rows.ckt", "rows\nV1 A 0 2\nR1 A 0 1K\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    AnalysisKindSettings& limits = CircuitAnalysisSettings(doc)->kinds[0];
    struct Case {
        const char* what;
        std::initializer_list<RowLine> rows;
        int32_t optionWord;
        int message;                 // shown, 0 none
        std::vector<int> rowOrder;   // rows of the curves in array order
        std::vector<int32_t> flags;  // their UseFlags
        double gridY;                // of the first curve
    } cases[] = {
        {"no plot number",
         {{'0', kLinear, "T", "v(A)", "Auto", nullptr}, {' ', kLinear, "T", "v(A)", "Auto", nullptr}},
         0,
         kMsgNoCurveToPlot,
         {},
         {},
         0},
        {"listed rows follow the plotted ones",
         {{'1', kLinear | kOutputFlag, "T", "v(A)", "Auto", nullptr},
          {0, kLinear | kOutputFlag, "T", "v(A)*2", "Auto", nullptr},
          {'2', kLinear, "T", "v(A)*3", "Auto", nullptr}},
         0,
         0,
         {0, 2, 1},
         {kCurveDrawn | kCurveListed, kCurveDrawn, kCurveListed},
         0},
        {"a log axis from 0", {{'1', kOutputLinearX, "T", "v(A)", "10,0", nullptr}}, 0, kMsgIllegalRange, {}, {}, 0},
        {"a log axis from 0 with Auto Scale Ranges",
         {{'1', kOutputLinearX, "T", "v(A)", "10,0", nullptr}},
         kViewAutoScaleRanges,
         0,
         {0},
         {kCurveDrawn},
         0},
        {"a grid below 1% of the range", {{'1', kLinear, "T", "v(A)", "10,0", "0.001"}}, 0, 0, {0}, {kCurveDrawn}, 2},
        {"an unknown node", {{'1', kLinear, "T", "v(NOSUCH)", "Auto", nullptr}}, 0, -1, {}, {}, 0},
        {"log and linear Y in one graph",
         {{'1', kLinear, "T", "v(A)", "Auto", nullptr}, {'1', kOutputLinearX, "T", "v(A)", "Auto", nullptr}},
         0,
         kMsgLogLinearMix,
         {},
         {},
         0},
    };
    for (const Case& c : cases) {
        SetRows(limits, c.rows);
        limits.optionWord = c.optionWord;
        shown_.clear();
        EXPECT_EQ(RunOpenAnalysis(doc), c.message ? kResultShown : 0) << c.what;
        if (c.message == kMsgIllegalRange) {
            // The limits show the Y range of the offending row.
            ASSERT_NE(ActiveLimitsDialog(), nullptr);
            EXPECT_EQ(ActiveLimitsDialog()->FocusedRow(), 0);
            EXPECT_EQ(ActiveLimitsDialog()->FocusedColumn(), 4);
        }
        if (c.message > 0) {
            EXPECT_EQ(shown_, std::vector<int>{c.message}) << c.what;
        } else if (c.message < 0) {
            EXPECT_EQ(shown_.size(), 1u) << c.what;
        }
        if (c.message) {
            // The run ended before its first point and took its curves along.
            EXPECT_EQ(plot->CurveCount(), 0) << c.what;
            EXPECT_EQ(plot->Runs.Count, 0) << c.what;
            continue;
        }
        ASSERT_EQ(plot->CurveCount(), static_cast<int>(c.rowOrder.size())) << c.what;
        for (size_t i = 0; i < c.rowOrder.size(); ++i) {
            EXPECT_EQ(plot->Curves[i].RowIndex, c.rowOrder[i]) << c.what;
            EXPECT_EQ(plot->Curves[i].UseFlags, c.flags[i]) << c.what;
            EXPECT_TRUE(plot->Curves[i].HasPoint()) << c.what;
        }
        if (c.gridY) {
            EXPECT_DOUBLE_EQ(plot->Curves[0].GridStep[kAxisY], c.gridY) << c.what;
        }
    }
    // The '0' plot character became a blank.
    SetRows(limits, {{'0', kLinear, "T", "v(A)", "Auto", nullptr}});
    RunOpenAnalysis(doc);
    EXPECT_EQ(limits.curves[0]->plotGroup, ' ');
}

TEST_F(AnalysisRun, ACurveOfTimeOverAVoltageKeepsTheTimesInItsOwnColumn) {
    CCTDoc* doc = Load("ramp.ckt", "ramp\nV1 A 0 PWL(0 0 10U 5)\nR1 A 0 1K\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetRows(CircuitAnalysisSettings(doc)->kinds[0], {{'1', kLinear, "v(A)", "T", "Auto", nullptr}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    const CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->CurveCount(), 1);
    const PlotCurve& c = plot->Curves[0];
    EXPECT_NE(c.DataColumn[kSlotY], kSharedColumn);
    ASSERT_GT(c.PointIndex, 5);
    CG2DDoc* doc2 = AnalysisDocumentOf(doc);
    for (int i = 0; i <= c.PointIndex; ++i) {
        const double t = doc2->GetValue(kSharedColumn, i);
        EXPECT_DOUBLE_EQ(doc2->GetValue(c.DataColumn[kSlotY], i), t);
        EXPECT_NEAR(doc2->GetValue(c.DataColumn[kSlotX], i), 5 * t / 10e-6, 1e-6);
    }
}

// An RNDI curve draws a new value every 370 ns: each multiple of the interval
// is a time point the run accepts (to the run's tick, 10 fs, below it), and
// the value changes exactly there.
TEST_F(AnalysisRun, IntervalRandomValuesChangeOnAcceptedTimePoints) {
    ScopedPort<ExprBreakpoints> breakpoints(InstallBreakpoints, &ExpressionBreakpoints());
    CCTDoc* doc = Load("rndi.ckt", "rndi\nV1 A 0 1\nR1 A 0 1K\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "RNDI(370N)"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->CurveCount(), 1);
    const PlotCurve& c = plot->Curves[0];
    const double interval = 370e-9;
    const double tick = 10e-6 * 1e-9;
    auto onGrid = [&](double t) { return std::fabs(t - std::round(t / interval) * interval) <= 1.5 * tick; };
    std::vector<double> times;
    int changes = 0;
    for (int i = 0; i <= c.PointIndex; ++i) {
        times.push_back(plot->GetValue(c.DataColumn[kSlotX], i));
        if (i > 0 && plot->GetValue(c.DataColumn[kSlotY], i) != plot->GetValue(c.DataColumn[kSlotY], i - 1)) {
            ++changes;
            EXPECT_TRUE(onGrid(times.back())) << "changed at " << times.back();
        }
    }
    EXPECT_GE(changes, 20);
    for (int k = 1; k * interval <= 10e-6; ++k) {
        bool accepted = false;
        for (double t : times) accepted = accepted || std::fabs(t - k * interval) <= 1.5 * tick;
        EXPECT_TRUE(accepted) << "no point at " << k * interval;
    }
}

// MAXR and MINR of a plotted curve hold the extreme of the points accepted so
// far: over a sine they climb to its crest and trough and stay there.
TEST_F(AnalysisRun, RunningExtremesHoldTheirPeaks) {
    CCTDoc* doc = Load("peak.ckt", "peak\nV1 A 0 SIN(0 1 1MEG)\nR1 A 0 1K\n.TRAN 0.02U 2U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "MAXR(V(A))"}, {"T", "MINR(V(A))"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->CurveCount(), 2);
    for (int k = 0; k < 2; ++k) {
        const PlotCurve& c = plot->Curves[static_cast<size_t>(k)];
        ASSERT_GT(c.PointIndex, 50);
        const double sign = k == 0 ? 1 : -1;
        for (int i = 1; i <= c.PointIndex; ++i)
            EXPECT_GE(sign * plot->GetValue(c.DataColumn[kSlotY], i),
                      sign * plot->GetValue(c.DataColumn[kSlotY], i - 1))
                << k << " at " << i;
        EXPECT_NEAR(plot->GetValue(c.DataColumn[kSlotY], c.PointIndex), sign, 0.01) << k;
    }
}

TEST_F(AnalysisRun, RetraceRunsRepeatTheTransientAsOftenAsTheLimitSays) {
    CCTDoc* doc = Load("retrace.ckt", "retrace\nV1 A 0 1\nR1 A 0 1K\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    AnalysisKindSettings& limits = CircuitAnalysisSettings(doc)->kinds[0];
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    for (const auto& [stateVariables, runs, expected] : std::vector<std::tuple<int, const char*, int>>{
             {kStateVariablesRetrace, "3", 3}, {kStateVariablesRetrace, "0", 0}, {0, "3", 1}}) {
        limits.stateVariable = stateVariables;
        SetString(&limits.limits[4], runs);
        EXPECT_EQ(RunOpenAnalysis(doc), 0);
        EXPECT_EQ(plot->CompletedRuns, expected) << runs;
    }
}

TEST_F(AnalysisRun, CaptionsExpandDefinesTemperaturesAndPanels) {
    CCTDoc* doc = Load("cap.ckt", "caption\n.DEFINE R1 1k\nV1 A 0 1\nR1 A 0 {R1}\n.TRAN 1U 10U\n.TEMP 27 85\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->Runs.Count, 2);
    plot->CurrentRun = 1;
    struct Case {
        const char* text;
        bool multiLine;
        int kind;
        const char* expected;
    } cases[] = {
        {"$r1$ ohm", false, 0, "1K ohm"},  // the define as the reader keeps it
        {"$Temperature", true, 0, "Temperature=27...85"},
        {"$Temperature", false, 0, "Temperature=85"},
        {"$TempLow/$TempHigh/$TempCurrent", false, 0, "27/85/85"},
        {"[$Stepping]$StepLow2", false, 0, "[]NA"},
        {"$StepLow21", false, 0, "$StepLow21"},
        {"$StepLow21", false, 3, "NA"},
        {"$name $case", false, 0, "cap "},
    };
    for (const Case& c : cases) {
        plot->RunningKind = c.kind;
        const std::optional<std::string> caption = plot->BuildCaption(c.text, c.multiLine, false);
        ASSERT_TRUE(caption.has_value());
        EXPECT_EQ(*caption, c.expected) << c.text;
    }
    plot->RunningKind = 0;
    EXPECT_EQ(plot->FormatTitle(0).value_or(""), "cap.ckt Temperature=85 ");
    plot->Temperatures = {27};
    EXPECT_EQ(plot->FormatRunCaption(0, false, false).value_or("?"), "");
}

TEST_F(AnalysisRun, StoredValuesStayInsideTheLimitsOfTheirAxes) {
    CCTDoc* doc = Load("limits.ckt", "limits\nV1 A 0 1\nR1 A 0 1K\n.TRAN 1U 10U\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetRows(CircuitAnalysisSettings(doc)->kinds[0], {{'1', kLinear, "T", "1E60", "Auto", nullptr},
                                                     {'1', kLinear, "T", "-1E60", "Auto", nullptr},
                                                     // Log Y axes share no graph with linear ones.
                                                     {'2', kOutputLinearX, "T", "0", "Auto", nullptr},
                                                     {'2', kOutputLinearX, "T", "-2", "Auto", nullptr}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->CurveCount(), 4);
    const double expected[] = {1e50, -1e50, 1e-50, 1e-50};
    for (int i = 0; i < 4; ++i) {
        const PlotCurve& c = plot->Curves[static_cast<size_t>(i)];
        ASSERT_TRUE(c.HasPoint());
        EXPECT_EQ(plot->GetValue(c.DataColumn[kSlotY], c.PointIndex), expected[i]) << c.ExprText[kAxisY];
    }
}

TEST_F(AnalysisRun, ARunFromInitialConditionsStartsWithTheValuesAtItsStartTime) {
    CCTDoc* doc = Load("uic.ckt",
                       "uic\nV1 IN 0 1\nR1 IN OUT 1K\nC1 OUT 0 1U IC=0.5\n.TRAN 0.1M 5M 0 0.05M UIC\n"
                       ".PRINT TRAN V(OUT)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_GE(plot->CurveCount(), 1);
    const PlotCurve& c = plot->Curves[0];
    const int first = c.RunFirst[0];
    ASSERT_GT(c.RunLast[0], first + 2);
    // The first point holds the values at TMIN: the capacitor at its initial
    // 0.5 V, not a value drawn through the run's next points (those gave
    // 0.5000001, a little more with every longer step); the later points
    // follow 1 - 0.5 exp(-t / 1ms).
    EXPECT_EQ(plot->GetValue(c.DataColumn[kSlotX], first), 0);
    EXPECT_NEAR(plot->GetValue(c.DataColumn[kSlotY], first), 0.5, 1e-8);
    for (int i = first + 1; i <= c.RunLast[0]; ++i) {
        const double t = plot->GetValue(c.DataColumn[kSlotX], i);
        EXPECT_GT(t, 0);
        EXPECT_NEAR(plot->GetValue(c.DataColumn[kSlotY], i), 1 - 0.5 * std::exp(-t / 1e-3), 5e-3) << t;
    }
}

TEST_F(AnalysisRun, RunOptionsSaveWritesTheAcceptedPointsToTheSaveFile) {
    CCTDoc* doc = Load("save.ckt", kRcDeck);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    CircuitAnalysisSettings(doc)->kinds[0].runOption = kRunSave;
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    EXPECT_FALSE(plot->SaveFile.InUse());
    const PlotCurve& c = plot->Curves[0];

    // Read back, the file holds the times the curve stored, in order.
    SimulationSaveFile save;
    SaveFileRequest request;
    request.path = SimulationSaveFileName(doc->PathName(), 'T');
    request.runOption = kRunRetrieve;
    SimulatorState& state = analysis::ShownSession()->engine;
    ASSERT_EQ(save.Open(state, request), 0);
    std::vector<double> solution(state.Solution.size());
    std::vector<double> times;
    int32_t counter = 0;
    double time = 0, step = 0;
    state.RunStopRequest = 0;
    while (save.ReadPoint(state, counter, time, step, solution) == 0 && !state.RunStopRequest) times.push_back(time);
    state.RunStopRequest = 0;
    save.Close();
    std::vector<double> stored;
    for (int i = c.RunFirst[0]; i <= c.RunLast[0]; ++i) stored.push_back(plot->GetValue(c.DataColumn[kSlotX], i));
    EXPECT_EQ(times, stored);
    CloseAnalysis(doc);
}

// Curve values put straight into the point callback, as a driver's evaluation leaves them.
class PointStoring : public AnalysisRun {
protected:
    CG2DDoc& Prepare(int curves, int displayEvery) {
        CCTDoc* doc = Load("points.ckt", "points\nV1 A 0 1\nR1 A 0 1K\n.END\n");
        plot_ = AnalysisDocumentOf(doc);
        plot_->RunningKind = 0;
        EnsureAnalysisSettings(doc)->kinds[0].reduceDisplay = displayEvery;
        plot_->Curves.resize(static_cast<size_t>(curves));
        plot_->PlottedCount = curves;
        plot_->Point.Kind = 0;
        EXPECT_GT(plot_->PrepareDataStore(), 0);
        EXPECT_EQ(plot_->BeginStore(), 0);
        plot_->StartRun(RunRecord());
        plot_->Point.RunPointIndex = -1;
        return *plot_;
    }
    void Accept(double time, std::initializer_list<double> ys) {
        ++plot_->Point.RunPointIndex;
        ++plot_->Point.AnalysisPointCount;
        plot_->Point.Time = time;
        size_t i = 0;
        for (double y : ys) {
            plot_->Curves[i].Value[kAxisX] = time;
            plot_->Curves[i++].Value[kAxisY] = y;
        }
        plot_->NoteAcceptedPoint();
    }
    std::vector<double> Stored(int curve, int slot) {
        const PlotCurve& c = plot_->Curves[static_cast<size_t>(curve)];
        std::vector<double> values;
        for (int i = c.RunFirst[0]; i <= c.RunLast[0]; ++i) values.push_back(plot_->GetValue(c.DataColumn[slot], i));
        return values;
    }
    CG2DDoc* plot_ = nullptr;
};

TEST_F(PointStoring, ReductionKeepsTheFirstAndLastPointsAndDigitalCurvesOnlyChanges) {
    CG2DDoc& plot = Prepare(2, 3);
    plot.Curves[1].IsDigital = 1;
    // The digital curve: 0, 0, 1 twice at one time (the later state wins), 1, 0 ...
    const double states[] = {0, 0, 1, 2, 2, 0, 0};
    const double times[] = {0, 1, 2, 2, 3, 4, 5};
    for (int i = 0; i < 7; ++i) Accept(times[i], {10.0 * i, states[i]});
    plot.PlotLatestPoint();
    // Analog, every third accepted point: the first point, counts 3 and 6, then the flushed last one.
    EXPECT_EQ(Stored(0, kSlotY), (std::vector<double>{0, 20, 50, 60}));
    EXPECT_EQ(Stored(1, kSlotX), (std::vector<double>{0, 2, 4, 5}));
    EXPECT_EQ(Stored(1, kSlotY), (std::vector<double>{0, 2, 0, 0}));
    // The extremes count every point, stored or not.
    EXPECT_EQ(plot.Curves[0].DataMax[kAxisY], 60);
    EXPECT_EQ(plot.Curves[0].DataMin[kAxisX], 0);
}

}  // namespace

namespace {

// A run fills in what the grid shows (ranges, variables, the operating point
// switch); closing the Analysis Limits dialog afterwards without an edit must
// leave the circuit unchanged, for every kind.
TEST_F(AnalysisRun, ClosingTheLimitsAfterARunWithoutAnEditLeavesTheCircuitUnchanged) {
    const char* const deck =
        "div\nV1 IN 0 DC 1 AC 1 SIN 0 1 1K\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 2M\n.AC DEC 5 10 10K\n"
        ".DC V1 0 5 1\n.END\n";
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        CCTDoc* doc = Load(("div" + std::to_string(kind) + ".ckt").c_str(), deck);
        ASSERT_EQ(RunAnalysis(doc, kind), 0) << FirstShown();
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        doc->SetModifiedFlag(false);
        CAnalysisLimitsDlg* limits = ActiveLimitsDialog();
        ASSERT_NE(limits, nullptr);
        // The grid shows the range the run fitted to the first curve.
        const CurveRow& row = *Limits(doc, kind).curves[0];
        EXPECT_NE(RangeCellText(row.yRange, row.gridY, row.boldY), "Auto");
        EXPECT_EQ(limits->GetText(LimitsCellId(0, 4)), RangeCellText(row.yRange, row.gridY, row.boldY));
        limits->OnCancel();
        EXPECT_FALSE(doc->IsModified());
        Release(doc);
    }
}

}  // namespace

namespace {

// The operating point's section of a numeric output: from its voltages up to
// the curve table (the title block, which names the file, left out).
std::string OperatingPointSection(const std::string& output) {
    const size_t from = output.find("DC Operating Point");
    if (from == std::string::npos) return "(no operating point in) " + output;
    return output.substr(from);
}

// A transient run in a document, then its AC or DC analysis in the same
// document: the bias point of the later run prints its device tables (the
// charges' terms and pin currents of a diode, a bipolar and a level-1 MOS
// transistor) as a run of that analysis alone does, and so does its re-run in
// its window. The source is high at the transient's end, so whatever the
// later run carried over from it shows.
TEST_F(AnalysisRun, AnAnalysisAfterATransientPrintsTheDeviceTablesItPrintsAlone) {
    const char* const deck =
        "after\nV1 1 0 PULSE 2 5 1U 0.1U 0.1U 50U 100U AC 1\nR1 1 2 1K\nR2 2 0 10K\n"
        "D1 2 0 DM\nC1 2 0 1N\nQ1 3 2 0 QN\nR3 1 3 2K\nM1 4 2 0 0 NM W=10U L=1U\nR4 1 4 10K\n"
        ".MODEL DM D (CJO=10P TT=10N)\n.MODEL QN NPN (CJE=5P CJC=5P TF=1N)\n"
        ".MODEL NM NMOS (LEVEL=1 CGSO=1N CGDO=1N CBD=5P CBS=5P)\n"
        ".TRAN 0.1U 3U 0 0.1U\n.AC DEC 2 1K 1MEG\n.DC V1 0 3 1\n"
        ".PRINT TRAN V(2)\n.PRINT AC VM(2)\n.PRINT DC V(2)\n.END\n";
    const auto withTables = [](CCTDoc* doc, int kind) {
        AnalysisKindSettings& limits = Limits(doc, kind);
        limits.present = 1;
        for (int which : {kIncludeNumericOutput, kIncludeModelParameters, kIncludeWaveformValues,
                          kIncludeOperatingPoint})
            limits.numOutWrite[which] = 1;
    };
    for (const auto& [kind, extension] : {std::pair{1, ".ANO"}, std::pair{2, ".DNO"}}) {
        SCOPED_TRACE(extension);
        CCTDoc* alone = Load("alone.ckt", deck);
        ASSERT_EQ(RunAnalysis(alone, kind), 0);
        withTables(alone, kind);
        ASSERT_EQ(RunOpenAnalysis(alone), 0) << FirstShown();
        CloseAnalysis(alone);
        const std::string want = OperatingPointSection(Read(dir_.File(std::string("alone") + extension)));
        ASSERT_NE(want.find("Pin Currents"), std::string::npos) << want;

        CCTDoc* after = Load("after.ckt", deck);
        ASSERT_EQ(RunAnalysis(after, 0), 0);
        ASSERT_EQ(RunOpenAnalysis(after), 0) << FirstShown();
        CloseAnalysis(after);
        ASSERT_EQ(RunAnalysis(after, kind), 0);
        withTables(after, kind);
        ASSERT_EQ(RunOpenAnalysis(after), 0) << FirstShown();
        EXPECT_EQ(OperatingPointSection(Read(dir_.File(std::string("after") + extension))), want);
        // Run again in its window, on the engine of the run before.
        ASSERT_EQ(RunOpenAnalysis(after), 0) << FirstShown();
        EXPECT_EQ(OperatingPointSection(Read(dir_.File(std::string("after") + extension))), want);
        CloseAnalysis(after);
        EXPECT_TRUE(shown_.empty());
    }
}

}  // namespace
