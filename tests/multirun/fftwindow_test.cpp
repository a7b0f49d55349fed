// The FFT window over a transient: Add opens it on the current curve over
// time, one spectrum per run at the kind's FFT settings; the circuit keeps
// it; Delete removes it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/start.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/startup_registry.h"
#include "document/cfanalysis.h"
#include "multirun/series.h"
#include "multirun/ui/fftwindow.h"
#include "multirun/interactive.h"
#include "multirun/ui/windowports.h"
#include "plots/curveimports.h"
#include "plots/probeport.h"
#include "plots/plotrunstate.h"
#include "platform/command.h"
#include "platform/image.h"
#include "platform/dialog.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/runwatch.h"
#include "plots/ui/apview.h"
#include "plots/ui/zoom.h"
#include "shell/drawcontext.h"
#include "shell/localtoolbar.h"
#include "shell/ui/smalldlgs.h"
#include "tests/plots/runfixture.h"
#include "tests/support/plot_defaults.h"

namespace {

const char* const kTones =
    "tones\nV1 IN A SIN(0.1 1 1K)\nV2 A B SIN(0 0.5 3K)\nV3 B 0 SIN(0 0.25 5K 0 0 90)\nR1 IN 0 1K\n"
    ".TRAN 1U 5M 0 1U\n.STEP R1 LIST 1K 2K\n.END\n";

class FFTWindow : public twtest::AnalysisRunTest {
protected:
    FFTWindow() : AnalysisRunTest("tw_fft_window", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        InstallFFTWindows();
    }
    void TearDown() override {
        InstallDependentWindowKind(DependentWindowKind::FFT, nullptr);
        InstallDependentPlotWindows(nullptr);
        InstallCaseSeriesMaker(nullptr);
        InstallPlotRunStates(nullptr);
        AnalysisRunTest::TearDown();
    }
    static bool Enabled(int id) {
        platform::CommandState state(id);
        FFTWindowCommands().OnUpdateCommand(state);
        return state.Enabled();
    }
    static size_t Records(CCTDoc* doc) {
        size_t n = 0;
        for (const auto& w : CircuitAnalysisSettings(doc)->kinds[0].windows) n += w && w->type == kWindowFFT;
        return n;
    }
};

TEST_F(FFTWindow, OneSpectrumPerRunKeptByTheCircuit) {
    CCTDoc* doc = Load("tones.ckt", kTones);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}});
    AnalysisKindSettings& limits = Limits(doc, 0);
    SetString(&limits.fft.points, "1024");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(Enabled(kCmdAddFFT));
    EXPECT_FALSE(Enabled(kCmdDeleteFFT));

    CFFTDoc* window = nullptr;
    ASSERT_EQ(AddFFTWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::string(window->PathName()), "FFT: Harm(V(IN))");
    ASSERT_EQ(window->spectra.size(), 1u);
    // Whatever the resistor, V(IN) is the sources' sum: both runs agree.
    ASSERT_EQ(window->spectra[0].size(), 2u);
    for (const auto& spectrum : window->spectra[0]) {
        ASSERT_EQ(spectrum.size(), 512u);
        for (const auto& [bin, value] : {std::pair{0, 0.1}, {5, 1.0}, {15, 0.5}, {25, 0.25}}) {
            EXPECT_DOUBLE_EQ(spectrum[static_cast<size_t>(bin)].X, bin * 200.0);
            EXPECT_NEAR(spectrum[static_cast<size_t>(bin)].Y, value, 1e-3) << bin;
        }
    }
    EXPECT_EQ(Records(doc), 1u);
    EXPECT_TRUE(Enabled(kCmdDeleteFFT));
    // The window's plot: one curve of bars, a run of 512 bins per analysis
    // run, each run keeping the stepped value it was made with.
    ASSERT_EQ(window->CurveCount(), 1);
    const PlotCurve& bars = window->Curves[0];
    EXPECT_EQ(bars.Style.curveStyle, 1);
    EXPECT_EQ(bars.ExprText[kAxisY], "Harm(V(IN))");
    ASSERT_EQ(window->Runs.Count, 2);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(bars.RunLast[static_cast<size_t>(run)] - bars.RunFirst[static_cast<size_t>(run)] + 1, 512);
        EXPECT_EQ(window->Runs.Records[static_cast<size_t>(run)].StepValue[0],
                  plot->Runs.Records[static_cast<size_t>(run)].StepValue[0]);
    }
    EXPECT_NEAR(window->GetValue(bars.DataColumn[kSlotY], bars.RunFirst[1] + 15), 0.5, 1e-3);
    EXPECT_EQ(window->GetValue(bars.DataColumn[kSlotX], bars.RunFirst[1] + 15), 3000.0);

    {
        platform::Image sheet(400, 300, platform::MakeColor(255, 255, 255));
        auto surface = platform::CreateImageSurface(sheet);
        CDrawContext dc(surface.get());
        const PerformancePicture shown = DrawFFTPlot(dc, {0, 0, 400, 300}, *window);
        // The sticks up to a little past 5 kHz, for each run.
        EXPECT_GE(shown.high[0], 5000);
        EXPECT_LE(shown.high[0], 10000);
        EXPECT_GT(shown.points, 2 * 25);
    }

    // Auto Scale (F6) after a zoom comes back to the bins worth showing, not
    // to all 512 of them.
    {
        auto* view = dynamic_cast<CAPView*>(window->MainView());
        ASSERT_NE(view, nullptr);
        const double low = window->Curves[0].RangeLow[kAxisX], high = window->Curves[0].RangeHigh[kAxisX];
        ASSERT_LE(high, 10000);
        // The fixed frequency range carries the step of its grid, the
        // window's X divisions over it.
        const PlotWindowSettings* settings = window->WindowSettings();
        const int divisions = settings && settings->gridsX > 0 ? settings->gridsX : 5;
        const double grid = window->Curves[0].GridStep[kAxisX];
        EXPECT_DOUBLE_EQ(grid, (high - low) / divisions);
        ASSERT_TRUE(view->OnCommand(kCmdZoomIn));
        ASSERT_LT(window->Curves[0].RangeHigh[kAxisX] - window->Curves[0].RangeLow[kAxisX], (high - low) * 0.9);
        ASSERT_TRUE(view->OnCommand(kCmdAutoScale));
        EXPECT_EQ(window->Curves[0].RangeLow[kAxisX], low);
        EXPECT_EQ(window->Curves[0].RangeHigh[kAxisX], high);
        EXPECT_EQ(window->Curves[0].GridStep[kAxisX], grid);
        EXPECT_GE(window->Curves[0].RangeHigh[kAxisY], 1.0);
    }

    // Shown, the window takes each run as its case ends and transforms it
    // once: two runs, two transforms, the end of the run adding none.
    Pump();
    ASSERT_TRUE(window->MainView() && window->MainView()->IsVisible());
    const int64_t transformed = window->Transforms;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    ASSERT_EQ(FFTWindowsOf(*plot).size(), 1u);
    EXPECT_EQ(window->Transforms - transformed, 2);
    ASSERT_EQ(window->spectra.at(0).size(), 2u);
    EXPECT_NEAR(window->spectra[0][1][5].Y, 1.0, 1e-3);

    // Closed, kept; the next run opens it again.
    window->OnCloseDocument();
    Pump();
    EXPECT_TRUE(FFTWindowsOf(*plot).empty());
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CFFTDoc*> back = FFTWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0]->rows.size(), 1u);
    EXPECT_EQ(back[0]->rows[0].Source.Expression, "V(IN)");
    EXPECT_EQ(back[0]->spectra.at(0).size(), 2u);

    // The user chooses every window in the list.
    platform::ScopedModalAnswerer everyWindow([](platform::ModalRequest& request) {
        dynamic_cast<CListSelectDlg&>(request).OnCommand(kCmdListSelectAll);
        return platform::dlgid::Ok;
    });
    ASSERT_TRUE(FFTWindowCommands().OnCommand(kCmdDeleteFFT));
    Pump();
    EXPECT_EQ(Records(doc), 0u);
    EXPECT_TRUE(FFTWindowsOf(*AnalysisDocumentOf(doc)).empty());
    EXPECT_TRUE(shown_.empty());
}

// Exit Analysis takes the FFT window with the analysis window, as it takes
// the histograms: left open, it would stand under the schematic's menus over
// a plot that is gone. The circuit keeps it, and the next run opens it again.
// A new window takes the scale options and its curve the formats the user set
// as defaults for FFT plots.
TEST_F(FFTWindow, ANewWindowTakesTheDefaultScalesOfFFTPlots) {
    CCTDoc* doc = Load("tones.ckt", kTones);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    const twtest::ScopedPlotDefaults defaults(Prefs().fftPlot);
    const PlotDefaults& p = Prefs().fftPlot;
    CFFTDoc* window = nullptr;
    ASSERT_EQ(AddFFTWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->CurveCount(), 1);
    const PlotCurve& c = window->Curves[0];
    EXPECT_STREQ(c.ScaleFormat[kAxisX].text, p.scaleFormatX.text);
    EXPECT_STREQ(c.ScaleFormat[kAxisY].text, p.scaleFormatY.text);
    EXPECT_STREQ(c.ValueFormat[kAxisX].text, p.valueFormatX.text);
    EXPECT_EQ(c.ScaleFactorText[kAxisX], "k");
    EXPECT_EQ(c.UnitsText[kAxisY], "Ohm");
    const PlotWindowSettings* w = window->WindowSettings();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->sameYScales, 0);
    EXPECT_EQ(w->staticGrids, 1);
    EXPECT_EQ(w->gridsX, 7);
    EXPECT_EQ(w->gridsY, 9);
}

TEST_F(FFTWindow, ExitAnalysisClosesItAndTheNextRunBringsItBack) {
    StartupRegistry steps;
    InstallInteractiveAnalysis(steps);
    InstallMultirunWindowPorts();
    CCTDoc* doc = Load("exit.ckt", kTones);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(AddFFTWindow(*plot, 0), 0) << FirstShown();
    ASSERT_EQ(FFTWindowsOf(*plot).size(), 1u);
    ExitAnalysis(doc, true);
    Pump();
    EXPECT_TRUE(FFTWindowsOf(*plot).empty());
    EXPECT_EQ(Records(doc), 1u);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CFFTDoc*> back = FFTWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->rows.at(0).Source.Expression, "V(IN)");
    ExitAnalysis(doc, true);
    InstallProbeCurves(nullptr);
    InstallRunWatch(nullptr);
    InstallWatchDisplay(nullptr);
    InstallCurveImports(nullptr);
}

// The window's tool-bar choices are kept with its record: untouched, the
// record keeps none (the file stays as it was); changed, the choices reach
// the record and the window opened again from it shows the same bar.
TEST_F(FFTWindow, ToolBarChoicesKeptWithTheRecord) {
    CCTDoc* doc = Load("tones.ckt", kTones);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    CFFTDoc* window = nullptr;
    ASSERT_EQ(AddFFTWindow(*plot, 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    AnalysisWindow* record = window->Record();
    ASSERT_NE(record, nullptr);
    window->SetModifiedFlag();
    EXPECT_EQ(record->toolLines, "");

    CToolBar2& bar = window->localToolBar;
    ASSERT_GE(bar.buttons.size(), 2u);
    size_t hide = 0;
    while (hide < bar.buttons.size() && (bar.buttons[hide].command == 0 || bar.buttons[hide].row < 0)) ++hide;
    ASSERT_LT(hide, bar.buttons.size());
    const int32_t hidden = bar.buttons[hide].command;
    const int32_t top = bar.top ? 0 : 1;
    bar.top = top;
    bar.buttons[hide].shown = 0;
    window->SetModifiedFlag();
    EXPECT_EQ(record->toolLines.rfind(top ? "Pos=Top\n" : "Pos=Left\n", 0), 0u) << record->toolLines;
    EXPECT_NE(record->toolLines.find(std::string(CommandButtonRowAt(bar.buttons[hide].row).name) + "=No"),
              std::string::npos);

    window->OnCloseDocument();
    Pump();
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CFFTDoc*> back = FFTWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->localToolBar.top, top);
    for (const ButtonEntry& e : back[0]->localToolBar.buttons) {
        if (e.command == hidden) {
            EXPECT_EQ(e.shown, 0);
        }
    }
}

}  // namespace
