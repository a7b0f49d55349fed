// The performance window over a stepped RC transient: Add opens it on the
// current curve, it measures every run, the circuit keeps it when it closes
// and the next run opens it again; Delete removes it for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "expr/messages.h"
#include "multirun/g3ddoc.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "multirun/perftable.h"
#include "multirun/ui/gotovalue.h"
#include "multirun/ui/perfdlg.h"
#include "multirun/ui/perfnumout.h"
#include "platform/dialog.h"
#include "multirun/ui/perfwindow.h"
#include "compiler/support.h"
#include "platform/command.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "plots/curvefunctions.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/cursors.h"
#include "plots/plotrunstate.h"
#include "plots/ui/analysismenus.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/plotpage.h"
#include "plots/ui/seriesdialogs.h"
#include "plots/ui/zoom.h"
#include "shell/drawcontext.h"
#include "shell/ui/smalldlgs.h"
#include "tests/plots/runfixture.h"
#include "tests/support/plot_defaults.h"
#include "tests/support/tempdir.h"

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
        // The choosers of other tests leave their function behind.
        CurrentPerformanceSpec() = PerformanceSpec{};
    }
    void TearDown() override {
        CurrentPerformanceSpec() = PerformanceSpec{};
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
    // The user chooses every window in the list.
    platform::ScopedModalAnswerer everyWindow([](platform::ModalRequest& request) {
        dynamic_cast<CListSelectDlg&>(request).OnCommand(kCmdListSelectAll);
        return platform::dlgid::Ok;
    });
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
    const int64_t measuredBefore = window->Measurements;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    InstallDependentWindowKind(DependentWindowKind::FFT, before);
    EXPECT_EQ(watcher.seen, (std::vector<int>{1, 2, 3}));
    // Each case measures its own run once; the end of the run measures none
    // again (every run measured anew after each case would take 1+2+3+3).
    EXPECT_EQ(window->Measurements - measuredBefore, 3);
    ASSERT_EQ(window->data.at(0).Branches.at(0).size(), 3u);
    EXPECT_NEAR(window->data[0].Branches[0][2].Y, 3e-3 * std::log(2.0), 3e-3 * std::log(2.0) * 0.005);
    // A text edited later is measured anew on every run.
    window->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.25)";
    ASSERT_EQ(window->PrepareData(), 0);
    EXPECT_EQ(window->Measurements - measuredBefore, 6);
    EXPECT_NEAR(window->data[0].Branches[0][0].Y, 1e-3 * std::log(4.0 / 3.0), 1e-5);
}

// The window is an analysis plot: one curve per row with a branch per case,
// cursors that step through the runs' points, labels that stay on their row
// when rows move, and Numeric Output offered once there is data.
TEST_F(PerformanceWindow, IsAPlotWithCursorsAndLabels) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    Pump();
    auto* view = dynamic_cast<CPMView*>(window->MainView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window->PlotView, view);

    window->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    multirun::PerformancePlotRow second;
    second.Source = window->rows[0].Source;
    second.Source.Expression = "Rise_Time(V(OUT),1,1,0.1,0.9)";
    window->rows.push_back(std::move(second));
    window->styles.push_back(window->styles[0]);
    ASSERT_EQ(window->PrepareData(), 0) << FirstShown();
    ASSERT_EQ(window->CurveCount(), 2);
    EXPECT_EQ(window->PlottedCount, 2);
    const int32_t riseId = window->rows[1].PlotId;
    EXPECT_NE(riseId, window->rows[0].PlotId);
    EXPECT_EQ(window->Curves[1].CurveId, riseId);
    EXPECT_EQ(window->Curves[1].ExprText[kAxisY], "Rise_Time(V(OUT),1,1,0.1,0.9)");
    ASSERT_EQ(window->Curves[1].RunFirst.size(), 1u);
    // The stored points of the rise times: tau ln 9 for R1 = 1k, 2k, 3k.
    for (int i = 0; i < 3; ++i) {
        const PlotCurve& c = window->Curves[1];
        const int p = c.RunFirst[0] + i;
        EXPECT_EQ(window->GetValue(c.DataColumn[kSlotX], p), 1000.0 * (i + 1));
        const double expected = 1e-3 * (i + 1) * std::log(9.0);
        EXPECT_NEAR(window->GetValue(c.DataColumn[kSlotY], p), expected, expected * 0.005) << i;
    }
    // The axes hold every point.
    EXPECT_LE(window->Curves[1].RangeLow[kAxisX], 1000);
    EXPECT_GE(window->Curves[1].RangeHigh[kAxisX], 3000);
    EXPECT_GE(window->Curves[1].RangeHigh[kAxisY], 3e-3 * std::log(9.0));

    // Cursor mode: the right cursor of the current curve steps from point to point.
    window->CurrentCurve = 1;
    view->SetMode(kCmdModeCursor);
    DocumentCursorPlacer placer(*window);
    ASSERT_GE(window->MoveCursor(1, 0, window->Curves[1].RunFirst[0]), 0);
    EXPECT_EQ(window->Curves[1].CursorX[0], 1000.0);
    CursorKey(*window, placer, kCursorStepRight, 0);
    EXPECT_EQ(window->Curves[1].CursorX[0], 2000.0);

    // Zoom in narrows the axes; Auto Scale (F6) fits them to the points again.
    const double wide = window->Curves[1].RangeHigh[kAxisX] - window->Curves[1].RangeLow[kAxisX];
    ASSERT_TRUE(view->OnCommand(kCmdZoomIn));
    EXPECT_LT(window->Curves[1].RangeHigh[kAxisX] - window->Curves[1].RangeLow[kAxisX], wide * 0.9);
    platform::CommandState fit(kCmdAutoScale);
    ASSERT_TRUE(view->OnUpdateCommand(fit));
    EXPECT_TRUE(fit.Enabled());
    ASSERT_TRUE(view->OnCommand(kCmdAutoScale));
    EXPECT_LE(window->Curves[1].RangeLow[kAxisX], 1000);
    EXPECT_GE(window->Curves[1].RangeHigh[kAxisX], 3000);

    // A label on the rise times stays with them when the first row goes.
    PlotObject* label = window->AddPlotLabel("rise", 2000, 4.4e-3, 1);
    ASSERT_NE(label, nullptr);
    window->rows.erase(window->rows.begin());
    window->styles.erase(window->styles.begin());
    ASSERT_EQ(window->PrepareData(), 0);
    ASSERT_EQ(window->CurveCount(), 1);
    EXPECT_EQ(window->Curves[0].CurveId, riseId);
    ASSERT_EQ(window->Objects.size(), 1u);
    EXPECT_EQ(window->Objects.front()->plot, 0);

    // Numeric Output is offered while nothing runs.
    platform::CommandState f5(kCmdNumericOutput);
    ASSERT_TRUE(view->OnUpdateCommand(f5));
    EXPECT_TRUE(f5.Enabled());
}

// A new window measures the function last chosen in the choosers, on the
// curve the user selected.
TEST_F(PerformanceWindow, AddMeasuresTheCurrentFunction) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    const PerformanceSpec saved = CurrentPerformanceSpec();
    PerformanceSpec chosen;
    ASSERT_TRUE(ParsePerformanceText("X_Level(v(in),1,1,0.5)", chosen, nullptr));
    CurrentPerformanceSpec() = chosen;
    // The chosen waveform is plotted: it stays while it names a curve.
    EXPECT_EQ(GetCurrentWaveformText(plot), plot->Curves[0].ExprText[kAxisY]);
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->rows.at(0).Source.Expression, "X_Level(V(OUT),1,1,0.5)");
    ASSERT_EQ(window->data.at(0).Branches.at(0).size(), 3u);
    EXPECT_NEAR(window->data[0].Branches[0][1].Y, 2e-3 * std::log(2.0), 2e-3 * std::log(2.0) * 0.005);
    CurrentPerformanceSpec() = saved;
}

// A new window takes the scale options and its curve the formats the user set
// as defaults for performance plots; the circuit keeps them with the window.
TEST_F(PerformanceWindow, ANewWindowTakesTheDefaultScalesOfPerformancePlots) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    const twtest::ScopedPlotDefaults defaults(Prefs().performancePlot);
    const PlotDefaults& p = Prefs().performancePlot;
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->CurveCount(), 1);
    const PlotCurve& c = window->Curves[0];
    EXPECT_STREQ(c.ScaleFormat[kAxisX].text, p.scaleFormatX.text);
    EXPECT_STREQ(c.ScaleFormat[kAxisY].text, p.scaleFormatY.text);
    EXPECT_STREQ(c.ValueFormat[kAxisY].text, p.valueFormatY.text);
    EXPECT_EQ(c.ScaleFactorText[kAxisY], "m");
    EXPECT_EQ(c.UnitsText[kAxisY], "Ohm");
    const PlotWindowSettings* w = window->WindowSettings();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->sameYScales, 0);
    EXPECT_EQ(w->enableXScaling, 0);
    EXPECT_EQ(w->keepXScales, 1);
    EXPECT_EQ(w->staticGrids, 1);
    EXPECT_EQ(w->gridsX, 7);
    EXPECT_EQ(w->gridsY, 9);
    const AnalysisWindow* record = CircuitAnalysisSettings(doc)->kinds[0].windows.back().get();
    ASSERT_EQ(record->curves.size(), 1u);
    EXPECT_STREQ(record->curves[0]->range.formats.scaleFactorY, "m");
    EXPECT_STREQ(record->curves[0]->range.formats.scaleY.text, p.scaleFormatY.text);
}

// Closed windows and their kept records round trip: a circuit's sections
// written before its windows were served and after are the same text, also
// for the older form that keeps a function's parts apart.
TEST_F(PerformanceWindow, ServedWindowsKeepTheirSectionsByteForByte) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    AnalysisSettings* settings = CircuitAnalysisSettings(doc);
    ASSERT_NE(settings, nullptr);
    {
        auto w = std::make_unique<AnalysisWindow>();
        w->type = kWindowPerformance;
        auto curve = std::make_unique<WindowCurve>();
        SetString(&curve->function.functionName, "X_Level");
        SetString(&curve->function.argument, "V(OUT)");
        curve->function.args[0] = 1;
        curve->function.args[1] = 0.5;
        curve->function.argCount = 2;
        curve->function.xData = kVarStepBase;
        curve->range.plotNumber = 1;
        // Formats the user chose: the window shows them.
        ParseFormatSpec(&curve->range.formats.valueY, "5E");
        curve->range.linearY = 0;
        w->curves.push_back(std::move(curve));
        auto other = std::make_unique<WindowCurve>();
        SetString(&other->function.expression, "Rise_Time(V(OUT),1,1,0.1,0.9)");
        // No temperature list runs: the window plots it along R1, and the
        // file keeps what it said.
        other->function.xData = kVarTemperature;
        other->range.plotNumber = 2;
        w->curves.push_back(std::move(other));
        settings->kinds[0].windows.push_back(std::move(w));
    }
    twtest::TempDir dir("pw_sections");
    ASSERT_TRUE(dir.Valid());
    // The windows' sections as Save writes them.
    auto sections = [&] {
        const std::string path = dir.File("sections.cir");
        {
            CircuitFile out;
            if (out.CreateText(path.c_str()) != 0) return std::string("create failed");
            out.targetVersion = out.version = 0x80001;
            SerializeAnalysisWindowSection(out, settings, kWindowFFT);
            SerializeAnalysisWindowSection(out, settings, kWindowPerformance);
            out.Close();
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = sections();
    ASSERT_NE(before.find("[Performance WaveForm]"), std::string::npos) << before;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CPMDoc*> open = PerformanceWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open[0]->rows.size(), 2u);
    EXPECT_EQ(open[0]->rows[0].Source.Expression, "X_Level(V(OUT),1,1,0.5)");
    ASSERT_EQ(open[0]->data.at(0).Branches.at(0).size(), 3u);
    ASSERT_EQ(open[0]->data.at(1).Branches.at(0).size(), 3u);
    EXPECT_EQ(open[0]->data[1].Branches[0][2].X, 3000.0);
    ASSERT_EQ(open[0]->CurveCount(), 2);
    EXPECT_EQ(std::string(open[0]->Curves[0].ValueFormat[kAxisY].text), "5E");
    EXPECT_EQ(open[0]->Curves[0].AxisLinear[kAxisY], 0);
    EXPECT_EQ(open[0]->Curves[1].AxisLinear[kAxisY], 1);
    EXPECT_EQ(sections(), before);
}

// A record's curve whose axis has Auto Scale off keeps the record's range
// when the window is built; a range it cannot draw, or Auto Scale on, is
// fitted to the measured values. Each curve sits in a group of its own so
// that no other curve's range joins in.
TEST_F(PerformanceWindow, RecordedRangesHoldOnlyWhereAutoScaleIsOff) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    struct Case {
        const char* what;
        int axis;
        int32_t autoScale;
        double low, high;
        bool kept;
    };
    // The half level of 1k, 2k and 3k: 0.69 to 2.08 ms along R1 1k to 3k.
    const Case cases[] = {
        {"Y off keeps its range", kAxisY, 0, 0, 5e-3, true},
        {"X off keeps its range", kAxisX, 0, 500, 4000, true},
        {"Y on is fitted", kAxisY, 1, 0, 5e-3, false},
        {"Y off with equal ends is fitted", kAxisY, 0, 1e-3, 1e-3, false},
    };
    {
        auto w = std::make_unique<AnalysisWindow>();
        w->type = kWindowPerformance;
        int group = 0;
        for (const Case& c : cases) {
            auto curve = std::make_unique<WindowCurve>();
            SetString(&curve->function.expression, "X_Level(V(OUT),1,1,0.5)");
            curve->function.xData = kVarStepBase;
            curve->range.plotNumber = ++group;
            (c.axis == kAxisX ? curve->range.autoScaleX : curve->range.autoScaleY) = c.autoScale;
            (c.axis == kAxisX ? curve->range.rangeMinX : curve->range.rangeMinY) = c.low;
            (c.axis == kAxisX ? curve->range.rangeMaxX : curve->range.rangeMaxY) = c.high;
            w->curves.push_back(std::move(curve));
        }
        CircuitAnalysisSettings(doc)->kinds[0].windows.push_back(std::move(w));
    }
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CPMDoc*> open = PerformanceWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open[0]->CurveCount(), static_cast<int>(std::size(cases)));
    const double dataLow[2] = {1000, 1e-3 * std::log(2.0)}, dataHigh[2] = {3000, 3e-3 * std::log(2.0)};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const PlotCurve& curve = open[0]->Curves[i];
        const double low = std::min(curve.RangeLow[c.axis], curve.RangeHigh[c.axis]);
        const double high = std::max(curve.RangeLow[c.axis], curve.RangeHigh[c.axis]);
        EXPECT_EQ(open[0]->rows[i].Axis[c.axis].AutoScale, c.autoScale);
        if (c.kept) {
            EXPECT_EQ(curve.RangeLow[c.axis], c.low);
            EXPECT_EQ(curve.RangeHigh[c.axis], c.high);
        } else {
            EXPECT_LE(low, dataLow[c.axis] * 1.001);
            EXPECT_GE(high, dataHigh[c.axis] * 0.999);
            EXPECT_LT(high, c.high == c.low ? 1 : c.high);
        }
        // The other axis is fitted all the same.
        const int other = 1 - c.axis;
        EXPECT_LE(std::min(curve.RangeLow[other], curve.RangeHigh[other]), dataLow[other] * 1.001);
        EXPECT_GE(std::max(curve.RangeLow[other], curve.RangeHigh[other]), dataHigh[other] * 0.999);
    }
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


TEST(ShowWindowItems, TitlesShortenedAndAmpersandsKept) {
    const struct {
        std::string title, text;
    } cases[] = {
        {std::string(40, 'a'), "Show " + std::string(40, 'a')},
        {std::string(41, 'b'), "Show " + std::string(35, 'b') + "..."},
        {"Performance: V(A)&V(B)", "Show Performance: V(A)&&V(B)"},
        {"", "Show "},
    };
    for (const auto& c : cases) EXPECT_EQ(ShowWindowItemText(c.title), c.text) << c.title;
}

// The Performance Windows pop-up lists the kind's windows, open or kept,
// each shown by its item.
TEST_F(PerformanceWindow, ThePopupListsTheWindows) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    platform::Menu menu;
    BuildAnalysisKindMenu(menu);
    platform::Menu* popup = menu.FindPopup("Performance Windows");
    ASSERT_NE(popup, nullptr);
    popup->PrepareToShow();
    EXPECT_EQ(popup->ItemCount(), 2);

    CPMDoc* first = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &first), 0);
    ASSERT_NE(first, nullptr);
    first->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    ASSERT_EQ(first->PrepareData(), 0);
    ASSERT_EQ(AddPerformanceWindow(*plot, 0), 0);
    // Each window pages its points into a file of its own.
    const std::vector<CPMDoc*> both = PerformanceWindowsOf(*plot);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0]->Store.DataFileName(), both[1]->Store.DataFileName());
    EXPECT_EQ(both[0]->Store.DataFileName().rfind("graph6p", 0), 0u);
    // Closed, the first stays in the list under its kept text.
    first->OnCloseDocument();
    Pump();
    popup->PrepareToShow();
    ASSERT_EQ(popup->ItemCount(), 5);
    EXPECT_TRUE(popup->ItemAt(2).separator);
    EXPECT_EQ(popup->ItemAt(3).id, kCmdShowPerformanceFirst);
    EXPECT_EQ(popup->ItemAt(4).id, kCmdShowPerformanceFirst + 1);
    EXPECT_EQ(popup->ItemAt(4).text.rfind("Show Performance: Rise_Time(V(OUT)", 0), 0u) << popup->ItemAt(4).text;
    // Showing the closed one opens it again on the runs there are.
    ASSERT_TRUE(PerformanceWindowCommands().OnCommand(kCmdShowPerformanceFirst));
    ASSERT_EQ(PerformanceWindowsOf(*plot).size(), 2u);
    popup->PrepareToShow();
    EXPECT_EQ(popup->ItemCount(), 5);
}

}  // namespace

namespace {

// The lines of a file.
std::vector<std::string> pwt_Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Numeric Output over three temperatures by two resistor cases along
// temperature: a block of three lines per resistor case, the values those the
// window plots, "Bad" where the function finds nothing; a hidden row writes
// nothing. The file is named after the circuit and the window's title.
TEST_F(PerformanceWindow, NumericOutputWritesABlockPerCaseOfTheOtherVariables) {
    std::string deck = kSteppedRc;
    deck.replace(deck.find(".STEP R1 LIST 1K 2K 3K"), 22, ".TEMP 27 50 85\n.STEP R1 LIST 1K 2K");
    CCTDoc* doc = Load("rc.ckt", deck.c_str());
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->Runs.Count, 6);
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    multirun::PerformancePlotRow& row = window->rows[0];
    row.Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    row.Source.XVariable = kVarTemperature;
    row.Source.TemperatureCase = 0;
    row.Source.StepCase[0] = AllCases;
    multirun::PerformancePlotRow never = row;
    never.Source.Expression = "X_Level(V(OUT),1,1,2)";
    multirun::PerformancePlotRow hidden = row;
    hidden.Source.Expression = "Rise_Time(V(OUT),1,1,0.1,0.9)";
    hidden.Hidden = 1;
    window->rows.push_back(never);
    window->rows.push_back(hidden);
    window->styles.resize(3, window->styles[0]);
    ASSERT_EQ(window->PrepareData(), 0) << FirstShown();
    ASSERT_EQ(window->data[0].Branches.size(), 2u);

    const std::string path = PerformanceTablePath(*window);
    // In the data folder, named after the circuit and the title, whose case
    // caption's ':' is no character of a name.
    const std::string folder = std::string(dir_.c_str()) + "/";
    ASSERT_EQ(path.rfind(folder + "rc X_Level(V(OUT),1,1,0.5)", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".TNO");
    EXPECT_EQ(path.find_first_of(":/", folder.size()), std::string::npos) << path;
    struct Shown final : NumericOutputWindowPort {
        int ShowNumericOutput(const std::string& file, const FontSpec&, bool) override {
            paths.push_back(file);
            return 0;
        }
        std::vector<std::string> paths;
    } shownFiles;
    NumericOutputWindowPort* before = InstallNumericOutputWindows(&shownFiles);
    const int written = WritePerformanceTable(*window, path);
    InstallNumericOutputWindows(before);
    ASSERT_EQ(written, 0) << FirstShown();
    EXPECT_EQ(shownFiles.paths, std::vector<std::string>{path});
    const std::vector<std::string> lines = pwt_Lines(path);
    ASSERT_FALSE(lines.empty());
    std::string whole;
    for (const std::string& line : lines) whole += line + "\n";
    SCOPED_TRACE(whole);
    EXPECT_EQ(lines[0].rfind("***", 0), 0u) << lines[0];

    // The blocks: a caption, two header lines and the values.
    struct Block {
        std::string caption;
        std::vector<std::string> values;
    };
    std::vector<std::vector<Block>> curves;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(" X_Level", 0) == 0) {
            curves.emplace_back();
            continue;
        }
        if (curves.empty() || lines[i].rfind("  R1 Value = ", 0) != 0) continue;
        Block block{lines[i], {}};
        ASSERT_LT(i + 2, lines.size());
        EXPECT_NE(lines[i + 1].find("Temperature"), std::string::npos) << lines[i + 1];
        EXPECT_NE(lines[i + 1].find("X_Level(V(OUT),1,1,"), std::string::npos) << lines[i + 1];
        for (i += 3; i < lines.size() && !lines[i].empty(); ++i) block.values.push_back(lines[i]);
        curves.back().push_back(block);
    }
    ASSERT_EQ(curves.size(), 2u) << "the hidden row writes nothing";
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(curves[c].size(), 2u);
        for (size_t b = 0; b < 2; ++b) {
            const Block& block = curves[c][b];
            EXPECT_EQ(block.caption, b == 0 ? "  R1 Value = 1K" : "  R1 Value = 2K");
            ASSERT_EQ(block.values.size(), 3u);
            const double temperatures[] = {27, 50, 85};
            for (size_t k = 0; k < 3; ++k) {
                if (c == 1) {
                    EXPECT_EQ(block.values[k], "Bad");
                    continue;
                }
                std::istringstream cells(block.values[k]);
                std::string x, y;
                cells >> x >> y;
                int error = 0;
                EXPECT_NEAR(EvaluateNumericText(x.c_str(), &error, 0), temperatures[k], 1e-9) << block.values[k];
                // The value the window plots for that run.
                const double plotted = window->data[0].Branches[b][k].Y;
                EXPECT_NEAR(EvaluateNumericText(y.c_str(), &error, 0), plotted, plotted * 0.002) << block.values[k];
                EXPECT_NEAR(plotted, 1e-3 * static_cast<double>(b + 1) * std::log(2.0), 1e-5);
                EXPECT_EQ(error, 0);
            }
        }
    }
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// Go to Branch in a performance window over temperature: its branches are
// the values of R1, the one list of the Cases page the user can change, and
// the cursor keeps its temperature on the branch chosen.
TEST_F(PerformanceWindow, GoToBranchMovesToTheChosenValueOfTheBranchVariable) {
    PerformanceFunctionChooser chooser;
    InstallPerformanceFunctions(&chooser);
    std::string deck = kSteppedRc;
    deck.replace(deck.find(".STEP R1 LIST 1K 2K 3K"), 22, ".TEMP 27 50 85\n.STEP R1 LIST 1K 2K 3K");
    CCTDoc* doc = Load("rc.ckt", deck.c_str());
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->Runs.Count, 9);
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    multirun::PerformancePlotRow& row = window->rows[0];
    row.Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    row.Source.XVariable = kVarTemperature;
    row.Source.TemperatureCase = 0;
    row.Source.StepCase[0] = AllCases;
    ASSERT_EQ(window->PrepareData(), 0) << FirstShown();
    Pump();
    auto* view = dynamic_cast<CPMView*>(window->MainView());
    ASSERT_NE(view, nullptr);
    PlotCurve& c = window->Curves[0];
    ASSERT_EQ(c.RunFirst.size(), 3u);
    window->CurrentCurve = 0;
    view->SetMode(kCmdModeCursor);
    DocumentCursorPlacer placer(*window);
    ASSERT_GE(window->MoveCursor(0, 0, c.RunFirst[0] + 1), 0);
    ASSERT_GE(window->MoveCursor(0, 1, c.RunFirst[0] + 2), 0);
    ASSERT_EQ(c.CursorRun[0], 0);
    ASSERT_EQ(c.CursorX[0], 50.0);
    platform::CommandState state(kCmdGoToBranch);
    ASSERT_TRUE(view->OnUpdateCommand(state));
    EXPECT_TRUE(state.Enabled());

    struct Press {
        int cursor, chosen;
        int32_t run;  // the branch the cursor is on after the press
    };
    const Press presses[] = {{0, 2, 2}, {1, 1, 1}, {0, 0, 0}};
    for (const Press& press : presses) {
        SCOPED_TRACE(press.chosen);
        int opened = 0;
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CGoToValueSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            ++opened;
            EXPECT_EQ(sheet->Title(), "Go To Branch");
            EXPECT_FALSE(sheet->Value());
            const std::vector<PerformanceCaseRow>& rows = sheet->Cases().Layout().rows;
            const int branch = sheet->BranchRow();
            EXPECT_EQ(rows.size(), 2u);
            EXPECT_GE(branch, 0);
            if (branch < 0) return platform::dlgid::Cancel;
            EXPECT_EQ(rows[static_cast<size_t>(branch)].variable, kVarStepBase);
            EXPECT_EQ(rows[static_cast<size_t>(branch)].values,
                      (std::vector<std::string>{"1K", "2K", "3K"}));
            // Only the branch variable's list is a choice; it opens on the left cursor's branch.
            for (size_t k = 0; k < rows.size(); ++k)
                EXPECT_EQ(sheet->Cases().IsControlEnabled(rows[k].combo), static_cast<int>(k) == branch) << k;
            EXPECT_EQ(sheet->Cases().Chosen()[static_cast<size_t>(branch)], c.CursorRun[0]);
            sheet->Cases().UserSelect(rows[static_cast<size_t>(branch)].combo, press.chosen);
            EXPECT_EQ(sheet->ChosenBranch(), press.chosen);
            sheet->PressButton(press.cursor == 0 ? kPerfLeftButton : kPerfRightButton);
            sheet->PressButton(kPerfCloseButton);
            return platform::dlgid::Cancel;
        });
        const double x = c.CursorX[0];
        EXPECT_TRUE(view->OnCommand(kCmdGoToBranch));
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(c.CursorRun[press.cursor], press.run);
        if (press.cursor == 0) {
            EXPECT_EQ(c.CursorX[0], x) << "the temperature stays";
        }
        // The cursor stands on the chosen R1's value at that temperature.
        const int p = c.RunFirst[static_cast<size_t>(press.run)] + c.CursorOffset[press.cursor];
        const double expected = 1e-3 * (press.run + 1) * std::log(2.0);
        EXPECT_NEAR(window->GetValue(c.DataColumn[kSlotY], p), expected, expected * 0.005);
    }
    InstallPerformanceFunctions(nullptr);
}

// A text typed on the window goes into the circuit's record of the window
// and comes back with it.
TEST_F(PerformanceWindow, LabelsStayWithTheCircuit) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window->AddPlotLabel("slow corner", 2000, 4.4e-3, 0), nullptr);
    window->SetModifiedFlag(true);
    AnalysisWindow* record = window->Record();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->objects.size(), 1u);
    EXPECT_STREQ(record->objects.front()->text, "slow corner");

    window->OnCloseDocument();
    Pump();
    ASSERT_TRUE(PerformanceWindowCommands().OnCommand(kCmdShowPerformanceFirst));
    const std::vector<CPMDoc*> back = PerformanceWindowsOf(*plot);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0]->Objects.size(), 1u);
    EXPECT_STREQ(back[0]->Objects.front()->text, "slow corner");
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

TEST(PerformanceTableName, EveryCharacterAFileNameCannotHoldIsReplaced) {
    struct Case {
        const char* circuit;
        std::string title;
        int kind;
        std::string expected;
    };
    const Case cases[] = {
        {"amp", "Peak_Y(V(A)/V(B),1,1) : Temperature = 27", 0, "amp Peak_Y(V(A)_V(B),1,1) _ Temperature = 27.TNO"},
        {"amp", "Peak_Y(\"x\"*2?<a>|b\\c,1,1)", 1, "amp Peak_Y(_x__2__a__b_c,1,1).ANO"},
        {"f", "Y_Level(V(1),1,1,2m)\t.", 2, "f Y_Level(V(1),1,1,2m)_.DNO"},
        {"w", "Harm(V(OUT))...", 3, "w Harm(V(OUT)).WNO"},
        {"c", std::string(300, 'z'), 0, "c " + std::string(238, 'z') + ".TNO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(multirun::PerformanceTableFileName(c.circuit, c.title, c.kind), c.expected);
    }
    // A long name is cut between characters, never inside one.
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
    const std::string name = multirun::PerformanceTableFileName("c", wide, 0);
    EXPECT_LE(name.size(), 244u);
    EXPECT_EQ(name.substr(name.size() - 4), ".TNO");
    EXPECT_NE(static_cast<unsigned char>(name[name.size() - 5]), 0xC3u);
}

}  // namespace

// R1 = {RV} steps 1k, 2k and 3k at two temperatures: the half level comes at
// RV C ln 2, so X_Level(V(OUT),1,1,0.5)/RV is C ln 2 = 0.693 us on every run
// when each run is measured with its own RV. Measured with the 3k the runs
// left RV at, the 1k and 2k runs would give a third and two thirds of that.
TEST_F(PerformanceWindow, ADefineTheRunsStepIsMeasuredWithEachRunsValue) {
    const char* deck =
        "rc define\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT {RV}\nC1 OUT 0 1U\n.DEFINE RV 1K\n"
        ".TRAN 10U 10M 0 10U\n.TEMP 27 50\n.STEP PARAM RV LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n";
    CCTDoc* doc = Load("rcd.ckt", deck);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->Runs.Count, 6);
    const double expected = 1e-6 * std::log(2.0);
    const char* const measure = "X_Level(V(OUT),1,1,0.5)/RV";

    // The performance window along RV, a branch per temperature.
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    window->rows[0].Source.Expression = measure;
    window->rows[0].Source.XVariable = kVarStepBase;
    window->rows[0].Source.StepCase[0] = AllCases;
    window->rows[0].Source.TemperatureCase = AllCases;
    ASSERT_EQ(window->PrepareData(), 0) << FirstShown();
    ASSERT_EQ(window->data.at(0).Branches.size(), 2u);
    for (const auto& branch : window->data[0].Branches) {
        ASSERT_EQ(branch.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(branch[i].X, 1000.0 * static_cast<double>(i + 1));
            EXPECT_NEAR(branch[i].Y, expected, expected * 0.005) << "RV = " << branch[i].X;
        }
    }

    // Its numeric output measures each run again: the same six values.
    const std::string path = PerformanceTablePath(*window);
    struct Shown final : NumericOutputWindowPort {
        int ShowNumericOutput(const std::string&, const FontSpec&, bool) override { return 0; }
    } shownFiles;
    NumericOutputWindowPort* before = InstallNumericOutputWindows(&shownFiles);
    const int written = WritePerformanceTable(*window, path);
    InstallNumericOutputWindows(before);
    ASSERT_EQ(written, 0) << FirstShown();
    int values = 0;
    for (const std::string& line : pwt_Lines(path)) {
        std::istringstream cells(line);
        std::string x, y, more;
        if (!(cells >> x >> y) || (cells >> more) || x.find_first_not_of("0123456789.K") != std::string::npos) continue;
        int error = 0;
        EXPECT_NEAR(EvaluateNumericText(y.c_str(), &error, 0), expected, expected * 0.005) << line;
        ++values;
    }
    EXPECT_EQ(values, 6);

    // A 3D window of the same function over RV and temperature is flat.
    CG3DDoc surface;
    surface.UsesPerformance = 1;
    surface.Source.Expression = measure;
    surface.Source.XVariable = kVarStepBase;
    surface.Source.ZVariable = kVarTemperature;
    surface.PatchesX = surface.PatchesZ = 4;
    ASSERT_EQ(surface.PrepareFrom(*plot, CurrentPlotRunState()), 0) << FirstShown();
    ASSERT_EQ(surface.GridY.size(), 5u);
    for (const std::vector<double>& row : surface.GridY)
        for (double height : row) EXPECT_NEAR(height, expected, expected * 0.005);
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// A measure of finished runs that reads what only a running analysis holds
// (a node voltage, the time) is refused with the name it reads: after the
// run it would give whatever the last point left.
TEST_F(PerformanceWindow, AFunctionReadingRunVariablesIsRefused) {
    RegisterExprMessages();
    std::string deck = kSteppedRc;
    deck.insert(deck.find(".STEP"), ".TEMP 27 50\n");
    CCTDoc* doc = Load("rc.ckt", deck.c_str());
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*AnalysisDocumentOf(doc), 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"X_Level(V(OUT),1,1,0.5)+V(IN)", "V(IN)"},
        {"X_Level(V(OUT),1,1,0.5)*T", "T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        shown_.clear();
        window->rows[0].Source.Expression = c.text;
        EXPECT_NE(window->PrepareData(), 0);
        EXPECT_EQ(shown_.size(), 1u);
        EXPECT_EQ(LastMessageId(), 13781);
        EXPECT_STREQ(LastMessageText(),
                     ("%ECan't use '" + std::string(c.name) + "' variable in '" + c.text + "'.").c_str());
        EXPECT_NE(window->rows[0].Error, 0);
        // No point was measured: the curve holds its two fillers only.
        ASSERT_EQ(window->data.at(0).Branches.at(0).size(), 2u);
        EXPECT_EQ(window->data[0].Branches[0][0].X, multirun::kFillerX);
        // A 3D window of the function refuses it as well.
        shown_.clear();
        CG3DDoc surface;
        surface.UsesPerformance = 1;
        surface.Source.Expression = c.text;
        surface.Source.XVariable = kVarStepBase;
        surface.Source.ZVariable = kVarTemperature;
        EXPECT_NE(surface.PrepareFrom(*AnalysisDocumentOf(doc), CurrentPlotRunState()), 0);
        EXPECT_EQ(shown_.size(), 1u);
        EXPECT_EQ(LastMessageId(), 13781);
    }
}
