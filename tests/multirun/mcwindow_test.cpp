// The Monte Carlo window over a small Monte Carlo run: its values are the
// curve's last value in each run, the histogram it paints counts them all,
// and its Statistics command writes the summary file that reads back.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/port.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/circuitfile.h"
#include "document/cirio.h"
#include "multirun/ui/gotovalue.h"
#include "multirun/ui/mcprops.h"
#include "plots/ui/analysistext.h"
#include "plots/ui/plotobjects.h"
#include "shell/ui/fontpage.h"
#include "multirun/ui/mcwindow.h"
#include "multirun/ui/perfdlg.h"
#include "multirun/perfexpr.h"
#include "platform/dialog.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "plots/ui/curvepopup.h"
#include "multirun/series.h"
#include "expr/compiled.h"
#include "expr/complex.h"
#include "expr/evaluate.h"
#include "plots/curvefunctions.h"
#include "plots/plotwindowport.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/plotpage.h"
#include "plots/ui/seriesdialogs.h"
#include "platform/command.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"
#include "shell/ui/smalldlgs.h"
#include "tests/plots/runfixture.h"
#include "tests/shell/testfontcatalog.h"

namespace {

const char* const kDivider =
    "divider\nV1 A 0 1\nR1 A B 1K RA\nR2 B 0 1K RB\n.MODEL RA RES(R=1 LOT=5%)\n.MODEL RB RES(R=1 LOT=5%)\n"
    ".TRAN 1U 2U\n.PRINT TRAN V(B)\n.END\n";

// An RC stage whose resistor spreads: the output's 10-90 % rise time is
// 2.2 RC, 2.2 us at the nominal 1K and 1 nF.
const char* const kRcStage =
    "rc stage\nV1 IN 0 PULSE(0 1 0 1N 1N 50U 100U)\nR1 IN OUT 1K RM\nC1 OUT 0 1N\n"
    ".MODEL RM RES(R=1 LOT=10%)\n.TRAN 0.05U 8U 0 0.02U\n.PRINT TRAN V(OUT)\n.END\n";

class McWindow : public twtest::AnalysisRunTest {
protected:
    McWindow() : AnalysisRunTest("tw_mc_window", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        InstallMonteCarloWindows();
        InstallPerformanceExpressions(&performance_);
    }
    void TearDown() override {
        InstallPlotBinding(nullptr);
        InstallPerformance(nullptr);
        InstallCurveFunctions(nullptr);
        InstallDependentPlotWindows(nullptr);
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
    // The histogram window of the plot's first curve, its sheet taken as it opens.
    static CMCDoc* OpenHistogram(CG2DDoc& plot) {
        CMCDoc* mc = nullptr;
        platform::ScopedModalAnswerer ok([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        EXPECT_EQ(AddHistogramWindow(plot, 0, &mc), 0);
        return mc;
    }
    PerformanceExpressions performance_;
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

    {
        // The new window's Properties sheet opens; OK keeps the window.
        platform::ScopedModalAnswerer ok([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        ASSERT_TRUE(MonteCarloWindowCommands().OnCommand(kCmdAddHistogram));
    }
    const std::vector<CMCDoc*> windows = HistogramWindowsOf(*plot);
    ASSERT_EQ(windows.size(), 1u);
    CMCDoc* mc = windows[0];
    ASSERT_EQ(mc->values.size(), 20u);
    const PlotCurve& c = plot->Curves[0];
    for (int run = 0; run < 20; ++run)
        EXPECT_EQ(mc->values[static_cast<size_t>(run)], plot->GetValue(c.DataColumn[kSlotY], c.RunLast[run]));
    EXPECT_EQ(mc->Label(), "V(B)");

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

    // Printed with other windows, the histogram fills the rectangle the sheet
    // gives it and nothing outside.
    {
        platform::Image sheet(300, 200, platform::MakeColor(255, 255, 255));
        auto surface = platform::CreateImageSurface(sheet);
        CDrawContext dc(surface.get());
        const platform::Rect page{50, 40, 250, 180};
        mc->fixedPageRect = &page;
        EXPECT_TRUE(view->DrawPrintout(dc));
        mc->fixedPageRect = nullptr;
        surface.reset();
        int inside = 0, outside = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                if (sheet.PixelAt(x, y) == platform::MakeColor(255, 255, 255)) continue;
                const bool in = x >= page.left && x < page.right && y >= page.top && y < page.bottom;
                (in ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 500) << "bars, axis and title";
        EXPECT_EQ(outside, 0);
    }

    // Statistics writes divider.TMC, headed by the kind's title texts as its
    // numeric output is (framed, the analysis named a Monte Carlo one); its
    // values read back to the format's digits.
    EXPECT_TRUE(Enabled(kCmdMonteCarloStatistics));
    AnalysisKindSettings& kind = Limits(doc, 0);
    SetString(&kind.numOutHeaders[0], "$name");
    SetString(&kind.numOutHeaders[1], "");
    SetString(&kind.numOutHeaders[2], "$analysis");
    WriteMonteCarloStatistics(*mc);
    const std::string summary = twtest::ReadWholeFile(dir_.File("divider.TMC"));
    const std::string stars(80, '*');
    const std::string named = "*** divider" + std::string(72 - 7 - 30, ' ') + "Monte Carlo Transient Analysis ***";
    EXPECT_EQ(summary.substr(0, 3 * 81), stars + "\n" + named + "\n" + stars + "\n") << summary;
    std::string label;
    std::vector<double> read;
    ASSERT_TRUE(ParseMonteCarloSummaryFile(summary, label, read));
    EXPECT_EQ(label, "V(B)");
    ASSERT_EQ(read.size(), mc->values.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], mc->values[i], 1e-3 * std::fabs(mc->values[i]));

    // The curve's legend popup offers histograms only, and lists this one.
    platform::Menu popup;
    BuildCurvePopup(popup, *plot, 0);
    EXPECT_TRUE(popup.IsItemEnabled(kCmdAddHistogramWindow));
    EXPECT_FALSE(popup.IsItemEnabled(kCmdAdd3DWindow));
    EXPECT_TRUE(popup.HasItem(kCmdHistogramWindowFirst));

    // The user chooses every window in the list.
    platform::ScopedModalAnswerer everyWindow([](platform::ModalRequest& request) {
        dynamic_cast<CListSelectDlg&>(request).OnCommand(kCmdListSelectAll);
        return platform::dlgid::Ok;
    });
    ASSERT_TRUE(MonteCarloWindowCommands().OnCommand(kCmdDeleteHistograms));
    Pump();
    EXPECT_TRUE(HistogramWindowsOf(*plot).empty());
}

// Esc in the middle of a run: that run's curve ends where it was cut off,
// so its value is no measurement. The histogram and the summary file hold
// the runs that ran to their end, and only those.
TEST_F(McWindow, ARunCutOffByEscIsNoMeasurement) {
    // Esc pressed some way into the fourth run (its points come to about 840).
    class EscapeInRun final : public PlotWindowPort {
    public:
        explicit EscapeInRun(PlotWindowPort& windows) : windows_(windows) {}
        int OpenAnalysisWindow(CG2DDoc& d, int kind) override { return windows_.OpenAnalysisWindow(d, kind); }
        void CloseAnalysisWindow(CG2DDoc& d) override { windows_.CloseAnalysisWindow(d); }
        void ServiceRun(CAPDoc& d) override {
            if (d.Runs.Count == 4 && ++served == 300) d.Run.AbortRequested = 1;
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
    CCTDoc* doc = Load("cut.ckt", kRcStage);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    AnalysisKindSettings& limits = Limits(doc, 0);
    limits.mcOptions = kMonteCarloOn | kDistGauss;
    SetString(&limits.mcRuns, "10");
    SetString(&limits.mcSeed, "7");
    {
        EscapeInRun escape(PlotWindows());
        ScopedPort<PlotWindowPort> windows(InstallPlotWindowPort, &escape);
        EXPECT_EQ(RunOpenAnalysis(doc), kRunStopped);
        ASSERT_GE(escape.served, 300) << "the fourth run was not reached";
    }
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->Runs.Count, 4);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    // The three whole runs: each rose to 1 V within its 8 us.
    ASSERT_EQ(mc->values.size(), 3u);
    for (double v : mc->values) EXPECT_GT(v, 0.9);
    WriteMonteCarloStatistics(*mc);
    std::string label;
    std::vector<double> read;
    ASSERT_TRUE(ParseMonteCarloSummaryFile(twtest::ReadWholeFile(dir_.File("cut.TMC")), label, read));
    EXPECT_EQ(read.size(), 3u);
}

// Apply writes the window's record into the circuit (Save keeps it); Cancel
// after Apply puts the record back with the window, and a window just added,
// which Cancel closes again, leaves no record behind for the next run to open.
TEST_F(McWindow, CancelAfterApplyPutsTheCircuitsRecordBack) {
    CCTDoc* doc = Load("apply.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "12");
    ASSERT_TRUE(plot);
    const auto records = [&] {
        std::vector<std::string> kept;
        for (const auto& w : Limits(doc, 0).windows)
            if (w && w->type == kWindowMonteCarlo)
                kept.push_back(std::to_string(w->window.autoTitle) + ":" + (w->window.title ? w->window.title : ""));
        return kept;
    };
    const auto applyThenCancel = [](const char* title) {
        return [title](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CMCGetSheet*>(&r);
            if (!sheet) return platform::dlgid::Failed;
            sheet->plot.UserClick(kMcAutoTitleBox);
            sheet->plot.UserSetText(kMcTitleEdit, title);
            sheet->PressButton(platform::dlgid::Apply);
            sheet->PressButton(platform::dlgid::Cancel);
            return sheet->HasEnded() ? sheet->Result() : platform::dlgid::Cancel;
        };
    };
    {
        platform::ScopedModalAnswerer user(applyThenCancel("Added"));
        ASSERT_EQ(AddHistogramWindow(*plot, 0), 0);
    }
    EXPECT_TRUE(HistogramWindowsOf(*plot).empty());
    EXPECT_EQ(records(), std::vector<std::string>{});

    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    const std::vector<std::string> before = records();
    ASSERT_EQ(before.size(), 1u);
    {
        platform::ScopedModalAnswerer user(applyThenCancel("Yield"));
        EXPECT_EQ(RunMonteCarloProperties(*mc, 2), platform::dlgid::Cancel);
    }
    EXPECT_TRUE(mc->AutoTitle);
    EXPECT_EQ(records(), before);
}

TEST_F(McWindow, PropertiesKeepOrPutBackTheWindow) {
    CCTDoc* doc = Load("divider.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "12");
    ASSERT_TRUE(plot);
    {
        // Cancelling the sheet of a new histogram takes the window away again.
        platform::ScopedModalAnswerer cancel([](platform::ModalRequest&) { return platform::dlgid::Cancel; });
        ASSERT_EQ(AddHistogramWindow(*plot, 0), 0);
        EXPECT_TRUE(HistogramWindowsOf(*plot).empty());
    }
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    mc->range.autoRange = false;
    mc->range.lowText = "0.4";
    mc->range.highText = "0.6";
    mc->range.spacingText = "";
    const FormatSpec format = mc->format;

    // Cancel after a new format and title: the window as it was.
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.plot.UserClick(kMcAutoTitleBox);
            sheet.plot.UserSetText(kMcTitleEdit, "Yield");
            mc->format.digits = 7;
            return platform::dlgid::Cancel;
        });
        sheet.Run();
    }
    EXPECT_TRUE(mc->AutoTitle);
    EXPECT_EQ(mc->format.digits, format.digits);
    EXPECT_EQ(mc->range.lowText, "0.4");
    EXPECT_EQ(mc->range.highText, "0.6");

    // OK with the same values keeps the typed range and fills the empty bin width.
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.plot.UserClick(kMcAutoTitleBox);
            sheet.plot.UserSetText(kMcTitleEdit, "Yield");
            return platform::dlgid::Ok;
        });
        sheet.Run();
    }
    EXPECT_FALSE(mc->AutoTitle);
    EXPECT_EQ(mc->FormatTitle(), "Yield");
    EXPECT_EQ(mc->range.lowText, "0.4");
    EXPECT_EQ(mc->range.highText, "0.6");
    EXPECT_EQ(mc->range.spacingText, FormatHistogramValue(mc->format, 0.2 / 11));
    EXPECT_TRUE(doc->IsModified());

    // The Plot page holds no range: the window's panel does.
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            // Every control of the page reads whole.
            EXPECT_EQ(sheet.plot.LayoutFaults(), std::vector<std::string>{});
            EXPECT_FALSE(sheet.plot.HasControl(kMcLowEdit));
            return platform::dlgid::Ok;
        });
        sheet.Run();
    }
    EXPECT_EQ(mc->range.lowText, "0.4");
}

// The panel around the histogram: a range typed into its fields is taken on
// Enter or on leaving the field and the histogram is drawn over it; a text
// that is no number is reported and changes nothing; Up, Down and Tab move
// between the fields.
TEST_F(McWindow, RangePanelTakesTypedFields) {
    CCTDoc* doc = Load("divider.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "20");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    auto* view = dynamic_cast<CMCView*>(mc->MainView());
    ASSERT_TRUE(view);
    CMCPanel& panel = view->panel;
    view->Invalidate();
    Pump();
    ASSERT_TRUE(panel.IsBuilt());
    EXPECT_EQ(panel.LayoutFaults(), std::vector<std::string>{});
    // The statistics and the values stand in the panel; an automatic range
    // leaves nothing to type.
    EXPECT_EQ(panel.GetText(kMcStatValueFirst + 1), FormatHistogramValue(mc->format, SummarizeRuns(mc->values).mean));
    EXPECT_EQ(panel.GetText(kMcPercentText), "Percent displayed 100.00");
    EXPECT_EQ(panel.Count(kMcValueList), 20);
    EXPECT_EQ(panel.GetText(kMcLowEdit), mc->range.lowText);
    EXPECT_FALSE(panel.IsControlEnabled(kMcLowEdit));
    // The histogram takes the place the panel leaves it.
    const platform::Rect list = panel.GetItemRect(kMcValueList);
    EXPECT_LT(view->Shown.plot.right, list.left);
    EXPECT_LT(view->Shown.plot.bottom, panel.GetItemRect(kMcPercentText).top);

    panel.UserClick(kMcAutoRangeBox);
    EXPECT_FALSE(mc->range.autoRange);
    EXPECT_TRUE(panel.IsControlEnabled(kMcLowEdit));

    std::vector<std::string> reported;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        // The system's message, with the field and the text at fault.
        reported.push_back(std::string(r.args().empty() || !r.args()[0].AsText() ? std::to_string(r.code()) : r.args()[0].AsText()) +
                           " " + (r.context() ? r.context() : ""));
        return 0;
    });
    const struct {
        const char* spacing;
        const char* low;
        const char* high;
        bool taken;
        double drawnLow, drawnHigh;
        int bars;
    } cases[] = {
        {"0.05", "0.4", "0.6", true, 0.4, 0.6, 4},
        // Out of order: drawn the right way round, in eleven bins without a width.
        {"", "0.6", "0.4", true, 0.4, 0.6, 11},
        // No number: reported, the window keeps its range.
        {"", "lowest", "0.4", false, 0.4, 0.6, 11},
        {"0.1", "0.45", "0.55", true, 0.45, 0.55, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spacing) + " " + c.low + " " + c.high);
        reported.clear();
        const std::string lowBefore = mc->range.lowText;
        panel.UserSetText(kMcSpacingEdit, c.spacing);
        panel.UserKey(kMcSpacingEdit, platform::key::Enter);
        panel.UserSetText(kMcHighEdit, c.high);
        panel.UserKey(kMcHighEdit, platform::key::Enter);
        panel.UserSetText(kMcLowEdit, c.low);
        panel.UserKey(kMcLowEdit, platform::key::Enter);
        view->Invalidate();
        Pump();
        if (c.taken) {
            EXPECT_TRUE(reported.empty());
            EXPECT_EQ(mc->range.lowText, c.low);
        } else {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_NE(reported[0].find("Range Low"), std::string::npos) << reported[0];
            EXPECT_NE(reported[0].find("lowest"), std::string::npos) << reported[0];
            EXPECT_EQ(mc->range.lowText, lowBefore);
            EXPECT_EQ(panel.GetText(kMcLowEdit), lowBefore);
        }
        EXPECT_TRUE(view->Shown.barsDrawn);
        EXPECT_NEAR(view->Shown.bins.low, c.drawnLow, 1e-12);
        EXPECT_NEAR(view->Shown.bins.high, c.drawnHigh, 1e-12);
        EXPECT_EQ(view->Shown.bins.bars, c.bars);
        // The drawing writes back what it chose: an empty width is the range's eleventh.
        EXPECT_EQ(panel.GetText(kMcSpacingEdit), mc->range.spacingText);
        EXPECT_FALSE(mc->range.spacingText.empty());
    }
    // The text of the drawn end in another letter case is the same end: no new drawing.
    view->Shown.barsDrawn = false;
    std::string shownLow = FormatHistogramValue(mc->format, 0.45);
    for (char& ch : shownLow) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    panel.UserSetText(kMcLowEdit, shownLow);
    panel.UserKey(kMcLowEdit, platform::key::Enter);
    Pump();
    EXPECT_FALSE(view->Shown.barsDrawn);

    // Up and Down go round the three fields; Tab goes on to the Auto box.
    frame_->Show(platform::show::Normal);
    Pump();
    panel.FocusControl(kMcSpacingEdit);
    panel.UserKey(kMcSpacingEdit, platform::key::Up);
    EXPECT_EQ(panel.FocusedId(), kMcHighEdit);
    panel.UserKey(kMcHighEdit, platform::key::Down);
    EXPECT_EQ(panel.FocusedId(), kMcSpacingEdit);
    panel.UserKey(kMcSpacingEdit, platform::key::Tab);
    EXPECT_EQ(panel.FocusedId(), kMcLowEdit);
    panel.FocusControl(kMcHighEdit);
    panel.UserKey(kMcHighEdit, platform::key::Tab);
    EXPECT_EQ(panel.FocusedId(), kMcAutoRangeBox);
    panel.UserKey(kMcAutoRangeBox, platform::key::Tab, platform::ModShift);
    EXPECT_EQ(panel.FocusedId(), kMcHighEdit);
    // Leaving a field takes it too.
    panel.UserSetText(kMcHighEdit, "0.7");
    panel.FocusControl(kMcLowEdit);
    Pump();
    EXPECT_EQ(mc->range.highText, "0.7");
    EXPECT_NEAR(view->Shown.bins.high, 0.7, 1e-12);

    // Auto on again: the range comes from the values.
    panel.UserClick(kMcAutoRangeBox);
    Pump();
    EXPECT_TRUE(mc->range.autoRange);
    EXPECT_EQ(view->Shown.bins.bars, 11);
    EXPECT_DOUBLE_EQ(view->Shown.bins.percentDisplayed, 100);

    // Too narrow for the list: it stays where it was, out of use.
    const platform::Rect listBefore = panel.GetItemRect(kMcValueList);
    panel.Layout(100, 400);
    EXPECT_FALSE(panel.IsControlEnabled(kMcValueList));
    EXPECT_EQ(panel.GetItemRect(kMcValueList), listBefore);
    const platform::Rect client = view->ClientRect();
    panel.Layout(client.Width(), client.Height());
    EXPECT_TRUE(panel.IsControlEnabled(kMcValueList));
}

TEST_F(McWindow, ColorPageDefaults) {
    int saved[kHistColorCount];
    LoadHistogramDefaultColors(saved);
    const int blue = 12, red = 9;
    // The defaults page restores the program's own colours first.
    int changed[kHistColorCount];
    std::copy(std::begin(saved), std::end(saved), changed);
    changed[kHistBarFrontColor] = red;
    StoreHistogramDefaultColors(changed);
    CMCColorPage defaults(nullptr);
    CPropertySheet2 sheet("Default Properties", nullptr, nullptr, nullptr);
    sheet.AddPage(&defaults);
    platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
        defaults.UserClick(kMcDefaultButton);
        return platform::dlgid::Ok;
    });
    sheet.DoModal();
    int now[kHistColorCount];
    LoadHistogramDefaultColors(now);
    EXPECT_TRUE(std::equal(std::begin(now), std::end(now), std::begin(kDefaultHistogramColors)));

    // A window's page: choosing a colour, then Set Default makes it the default.
    CMCDoc window;
    CMCColorPage page(&window);
    CPropertySheet2 own("Properties", nullptr, nullptr, nullptr);
    own.AddPage(&page);
    platform::ScopedModalAnswerer choose([&](platform::ModalRequest&) {
        page.UserSelect(kMcColorList, kHistFontColor);
        page.UserSelect(kMcColorCombo, red);
        page.UserClick(kMcSetDefaultButton);
        return platform::dlgid::Ok;
    });
    own.DoModal();
    EXPECT_EQ(window.colors[kHistFontColor], red);
    LoadHistogramDefaultColors(now);
    EXPECT_EQ(now[kHistFontColor], red);
    EXPECT_NE(blue, red);
    StoreHistogramDefaultColors(saved);
}

// The window's settings go with the circuit: after the next run the window
// is opened again as the user left it; the Font page's style is among them
// and a cancelled sheet leaves the font as it was.
TEST_F(McWindow, TheCircuitKeepsItsHistogramWindows) {
    CCTDoc* doc = Load("kept.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "12");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    // The range typed in the window's panel.
    {
        auto* view = dynamic_cast<CMCView*>(mc->MainView());
        ASSERT_TRUE(view);
        ASSERT_EQ(view->panel.GetCheck(kMcAutoRangeBox), 1);
        view->panel.UserClick(kMcAutoRangeBox);
        for (const auto& [id, text] : {std::pair{kMcSpacingEdit, "0.05"}, {kMcLowEdit, "0.4"}, {kMcHighEdit, "0.6"}}) {
            view->panel.UserSetText(id, text);
            view->panel.UserKey(id, platform::key::Enter);
        }
    }
    for (const auto& [answer, bold] : {std::pair{platform::dlgid::Cancel, false}, {platform::dlgid::Ok, true}}) {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&, answer = answer](platform::ModalRequest&) {
            sheet.plot.UserClick(kMcAutoTitleBox);
            sheet.plot.UserSetText(kMcTitleEdit, "Divider");
            sheet.UserSelectPage(2);
            EXPECT_EQ(sheet.font.LayoutFaults(), std::vector<std::string>{});
            EXPECT_FALSE(sheet.font.IsControlEnabled(kMcFontSizeList));
            sheet.font.UserClick(kMcFontBoldBox);
            return answer;
        });
        sheet.Run();
        EXPECT_EQ((mc->font.style & kFontBold) != 0, bold);
    }
    mc->colors[kHistBarFrontColor] = 10;
    StoreHistogramWindows(*plot);

    const auto records = [&] {
        int n = 0;
        for (const auto& w : Limits(doc, 0).windows) n += w && w->type == kWindowMonteCarlo;
        return n;
    };
    ASSERT_EQ(records(), 1);
    // Closed with its analysis window, opened again by the next run.
    mc->OnCloseDocument();
    ASSERT_TRUE(HistogramWindowsOf(*plot).empty());
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    plot = AnalysisDocumentOf(doc);
    const std::vector<CMCDoc*> back = HistogramWindowsOf(*plot);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->FormatTitle(), "Divider");
    EXPECT_FALSE(back[0]->range.autoRange);
    EXPECT_EQ(back[0]->range.lowText, "0.4");
    EXPECT_EQ(back[0]->range.spacingText, "0.05");
    EXPECT_EQ(back[0]->colors[kHistBarFrontColor], 10);
    EXPECT_NE(back[0]->font.style & kFontBold, 0);
    EXPECT_EQ(back[0]->values.size(), 12u);
    // Another run refreshes it rather than adding a second one.
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    EXPECT_EQ(HistogramWindowsOf(*AnalysisDocumentOf(doc)).size(), 1u);

    // Delete Histograms forgets them.
    // The user chooses every window in the list.
    platform::ScopedModalAnswerer everyWindow([](platform::ModalRequest& request) {
        dynamic_cast<CListSelectDlg&>(request).OnCommand(kCmdListSelectAll);
        return platform::dlgid::Ok;
    });
    MonteCarloWindowCommands().OnCommand(kCmdDeleteHistograms);
    EXPECT_EQ(records(), 0);
}

// Delete Histograms... lists the histogram windows; the chosen ones close
// and leave the circuit's records, and Cancel keeps them all.
TEST_F(McWindow, DeleteHistogramsTakesTheChosenWindows) {
    CCTDoc* doc = Load("chosen.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "12");
    ASSERT_TRUE(plot);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(OpenHistogram(*plot));
    const std::vector<CMCDoc*> windows = HistogramWindowsOf(*plot);
    ASSERT_EQ(windows.size(), 3u);
    const auto records = [&] {
        int n = 0;
        for (const auto& w : Limits(doc, 0).windows) n += w && w->type == kWindowMonteCarlo;
        return n;
    };
    ASSERT_EQ(records(), 3);
    for (const bool ok : {false, true}) {
        std::string caption;
        std::vector<std::string> listed;
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& request) {
            auto& d = dynamic_cast<CListSelectDlg&>(request);
            caption = d.title;
            for (int i = 0; i < d.Count(kListSelectList); ++i) listed.push_back(d.GetItemText(kListSelectList, i));
            d.SetItemSelected(kListSelectList, 0, true);
            d.SetItemSelected(kListSelectList, 2, true);
            return ok ? platform::dlgid::Ok : platform::dlgid::Cancel;
        });
        ASSERT_TRUE(MonteCarloWindowCommands().OnCommand(kCmdDeleteHistograms));
        Pump();
        EXPECT_EQ(caption, "Delete Monte Carlo Window");
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[1], windows[1]->FormatTitle());
        EXPECT_EQ(HistogramWindowsOf(*plot), ok ? std::vector<CMCDoc*>{windows[1]} : windows) << ok;
        EXPECT_EQ(records(), ok ? 1 : 3);
    }
}

// The histogram of a performance function: typed on the Plot page, chosen
// in Get Performance Function, refused when it names no plotted curve, and
// kept with the circuit.
TEST_F(McWindow, HistogramOfAPerformanceFunction) {
    CCTDoc* doc = Load("rc.ckt", kRcStage);
    CG2DDoc* plot = RunMonteCarlo(doc, "20");
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->Runs.Count, 20);
    const char* const riseTime = "Rise_Time(V(OUT),1,1,0.1,0.9)";
    CMCDoc* mc = nullptr;
    {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CMCGetSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            EXPECT_EQ(sheet->plot.GetText(kMcPerformanceEdit), "V(OUT)");
            sheet->plot.UserSetText(kMcPerformanceEdit, riseTime);
            return platform::dlgid::Ok;
        });
        ASSERT_EQ(AddHistogramWindow(*plot, 0, &mc), 0);
    }
    ASSERT_TRUE(mc);
    EXPECT_EQ(mc->Function(), riseTime);
    EXPECT_EQ(mc->FormatTitle(), riseTime);
    ASSERT_EQ(mc->values.size(), 20u);
    const double nominal = 2.1972 * 1e3 * 1e-9;
    const MonteCarloSummary stats = SummarizeRuns(mc->values);
    for (double v : mc->values) EXPECT_NEAR(v, nominal, 0.4 * nominal);
    EXPECT_NEAR(stats.mean, nominal, 0.1 * nominal);
    EXPECT_GT(stats.deviation, 0.01 * nominal);
    // The range is chosen afresh from the new values.
    EXPECT_TRUE(mc->recompute);
    EXPECT_FALSE(mc->range.lowText.empty());
    EXPECT_LE(mc->range.low, stats.low);
    EXPECT_GE(mc->range.high, stats.high);

    // A waveform that is not plotted is refused and the window keeps its measure.
    const size_t shownBefore = shown_.size();
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.plot.UserSetText(kMcPerformanceEdit, "Peak_Y(V(NOPE),1,1)");
            return platform::dlgid::Ok;
        });
        sheet.Run();
    }
    EXPECT_GT(shown_.size(), shownBefore);
    EXPECT_EQ(mc->Function(), riseTime);

    // Get... chooses X_Level at half the step: 0.69 RC, each run.
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            if (auto* sheet = dynamic_cast<CPerformanceSheet*>(&r)) {
                // Get offers the function alone: no cases, OK and Cancel.
                EXPECT_EQ(sheet->PageCount(), 1);
                EXPECT_TRUE(sheet->HasButton(platform::dlgid::Ok) && !sheet->HasButton(kPerfLeftButton));
                CPerformancePage* chooser = &sheet->Performance();
                EXPECT_EQ(chooser->LayoutFaults(), std::vector<std::string>{});
                EXPECT_EQ(chooser->GetSel(kPerfFunctionList), kPerfRiseTime);
                // Default Parameters: levels at a fifth and four fifths of the
                // curve's span (0 to nearly 1 V).
                chooser->UserClick(kPerfDefaultButton);
                EXPECT_NEAR(std::stod(chooser->GetText(kPerfParamEditFirst + 1)), 0.2, 0.01);
                EXPECT_NEAR(std::stod(chooser->GetText(kPerfParamEditFirst + 2)), 0.8, 0.01);
                // Phase_Margin is for AC analyses only.
                EXPECT_EQ(chooser->Count(kPerfFunctionList), kPerfPhaseMargin);
                chooser->UserSelect(kPerfFunctionList, kPerfXLevel);
                EXPECT_FALSE(chooser->IsControlVisible(kPerfParamEditFirst + 2));
                chooser->UserSetText(kPerfParamEditFirst + 1, "0.5");
                return platform::dlgid::Ok;
            }
            sheet.plot.UserClick(kMcGetButton);
            EXPECT_EQ(sheet.plot.GetText(kMcPerformanceEdit), "X_Level(V(OUT),1,1,0.5)");
            return platform::dlgid::Ok;
        });
        sheet.Run();
    }
    EXPECT_EQ(mc->Function(), "X_Level(V(OUT),1,1,0.5)");
    for (double v : mc->values) EXPECT_NEAR(v, 0.6931e-6, 0.3 * 0.6931e-6);

    // Cancel after typing another function leaves the measure as it was.
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.plot.UserSetText(kMcPerformanceEdit, riseTime);
            return platform::dlgid::Cancel;
        });
        sheet.Run();
    }
    EXPECT_EQ(mc->Function(), "X_Level(V(OUT),1,1,0.5)");

    // Kept with the circuit, measured again after the next run.
    StoreHistogramWindows(*plot);
    const std::vector<double> before = mc->values;
    mc->OnCloseDocument();
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CMCDoc*> back = HistogramWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->Function(), "X_Level(V(OUT),1,1,0.5)");
    // The same seed: the same runs, the same values.
    EXPECT_EQ(back[0]->values, before);

    // Back to the curve's last value.
    {
        CMCGetSheet sheet(*back[0], 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.plot.UserSetText(kMcPerformanceEdit, "v(out)");
            return platform::dlgid::Ok;
        });
        sheet.Run();
    }
    EXPECT_TRUE(back[0]->Function().empty());
    EXPECT_EQ(back[0]->Label(), "V(OUT)");
    ASSERT_EQ(back[0]->values.size(), 20u);
}

// A loop gain of 100 with two equal poles at 1/RC crosses 0 dB where
// (w RC)^2 = 99, its phase there -2 atan(sqrt 99) = -168.52 degrees: a margin
// of 11.48 degrees in each run.
TEST_F(McWindow, PhaseMarginOfATwoPoleLoop) {
    CCTDoc* doc = Load("loop.ckt",
                       "loop\nV1 IN 0 AC 1\nE1 A 0 IN 0 100\nR1 A B 1K RM\nC1 B 0 1U\nE2 C 0 B 0 1\n"
                       "R2 C OUT 1K RM\nC2 OUT 0 1U\n.MODEL RM RES(R=1)\n.AC DEC 200 1 100K\n"
                       ".PRINT AC VDB(OUT)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 1), 0);
    SetCurveRows(doc, 1, {{"F", "DB(V(OUT))"}, {"F", "PH(V(OUT))"}, {"F", "MAG(V(OUT))"}, {"F", "DB(V(B))"}});
    AnalysisKindSettings& limits = Limits(doc, 1);
    limits.mcOptions = kMonteCarloOn | kDistGauss;
    SetString(&limits.mcRuns, "3");
    SetString(&limits.mcSeed, "7");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    const double margin = 2 * std::atan(1 / std::sqrt(99.0)) * 180 / M_PI;
    for (const char* measure : {"Phase_Margin(DB(V(OUT)))", "Phase_Margin(PH(V(OUT)))"}) {
        CMCDoc* mc = nullptr;
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CMCGetSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            sheet->plot.UserSetText(kMcPerformanceEdit, measure);
            return platform::dlgid::Ok;
        });
        ASSERT_EQ(AddHistogramWindow(*plot, 0, &mc), 0) << measure;
        ASSERT_TRUE(mc);
        EXPECT_EQ(mc->Function(), measure);
        ASSERT_EQ(mc->values.size(), 3u);
        for (double v : mc->values) EXPECT_NEAR(v, margin, 0.05) << measure;
        // The same call inside an expression measures the run asked for.
        std::shared_ptr<CompiledExpression> expr;
        ASSERT_EQ(plot->CompileWholeRunText(std::string(measure) + "-10", 1, expr), 0) << measure;
        for (int run = 0; run < 3; ++run) {
            CurveFunctionScope curves(*plot, run);
            ComplexNumber v{0, 0};
            ASSERT_EQ(EvaluateExpression(expr.get(), &v, nullptr), 0);
            EXPECT_NEAR(v.re, margin - 10, 0.05) << measure << " run " << run;
        }
    }
    // Its curve must be a gain or phase over F, and its companion plotted.
    const struct {
        const char* text;
        int message;
        const char* names;
    } refused[] = {{"Phase_Margin(MAG(V(OUT)))", 10438, nullptr}, {"Phase_Margin(DB(V(B)))", 0, "PH(V(B))"}};
    std::string shownText;
    ScopedTestReporter texts([&](const MessageRequest& m) {
        shown_.push_back(m.code());
        char text[512] = "";
        // The leading "%E" is the message's class, not a conversion.
        if (m.format() && std::strlen(m.format()) > 2)
            FormatMessageArgs(text, sizeof text, m.format() + 2, m.args());
        shownText = text;
        return 0;
    });
    for (const auto& r : refused) {
        shown_.clear();
        std::shared_ptr<CompiledExpression> expr;
        EXPECT_NE(plot->CompileWholeRunText(r.text, 1, expr), 0) << r.text;
        EXPECT_FALSE(shown_.empty()) << r.text;
        if (r.message) {
            EXPECT_EQ(LastMessageId(), r.message) << r.text;
        }
        if (r.names) {
            EXPECT_NE(shownText.find(r.names), std::string::npos) << shownText;
        }
    }
}

// A condition may read any plotted curve, the measured one included: a part
// that is a curve's X or Y expression reads that curve at each point. An RC
// stage (RC = 1 us) charges while its input is high, to 4 us, then discharges.
TEST_F(McWindow, ConditionsReadThePlottedCurvesAtEachPoint) {
    CCTDoc* doc = Load("cond.ckt",
                       "cond\nV1 IN 0 PULSE(0 1 0 1N 1N 4U 100U)\nR1 IN OUT 1K\nC1 OUT 0 1N\n"
                       ".TRAN 0.05U 8U 0 0.02U\n.PRINT TRAN V(OUT)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(OUT)"}, {"T", "V(IN)"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    const double top = 1 - std::exp(-4.0);
    const struct {
        const char* text;
        double value, tolerance;
    } cases[] = {
        {"High_Y(V(OUT),T<2U)", 1 - std::exp(-2.0), 0.005},
        {"Low_Y(V(OUT),T>3U&T<4U)", 1 - std::exp(-3.0), 0.005},
        {"Low_Y(V(OUT),V(IN)<0.5&T>1U)", top * std::exp(-4.0), 0.001},
        {"High_X(V(OUT),V(IN)>0.5)*1E6", 4, 0.03},
        // The rising crossing while the input is high does not count.
        {"X_Level(V(OUT),V(IN)<0.5,1,0.5)*1E6", 4 + std::log(top / 0.5), 0.03},
        {"X_Level(V(OUT),V(OUT)>0.4&V(OUT)<0.6,1,0.5)*1E6", std::log(2.0), 0.03},
        {"High_Y(V(OUT),1)-Low_Y(V(OUT),1)", top, 0.005},
    };
    for (const auto& c : cases) {
        std::shared_ptr<CompiledExpression> expr;
        ASSERT_EQ(plot->CompileWholeRunText(c.text, 0, expr), 0) << c.text << ": " << LastMessageText();
        CurveFunctionScope curves(*plot, 0);
        ComplexNumber v{0, 0};
        ASSERT_EQ(EvaluateExpression(expr.get(), &v, nullptr), 0) << c.text;
        EXPECT_NEAR(v.re, c.value, c.tolerance) << c.text;
    }
}

// A digital curve is measured by its states: a clock high from 10 to 30 ns
// and again from 50 to 60 ns is 20 ns wide with a period of 40 ns in every
// run, and its second pulse 10 ns wide.
TEST_F(McWindow, HistogramOfADigitalCurve) {
    CCTDoc* doc = Load("clock.ckt",
                       "clock\nV1 A 0 DC 1\nR1 A 0 1K RM\n.MODEL RM RES(R=1 LOT=5%)\n"
                       "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO\n+ 0 0 10N 1 30N 0 50N 1 60N 0\n.MODEL IO UIO\n"
                       ".TRAN 1N 100N\n.PRINT TRAN V(A)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "D(CLK)"}});
    AnalysisKindSettings& limits = Limits(doc, 0);
    limits.mcOptions = kMonteCarloOn | kDistGauss;
    SetString(&limits.mcRuns, "3");
    SetString(&limits.mcSeed, "7");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->CurveCount(), 1);
    ASSERT_TRUE(plot->Curves[0].IsDigital);
    const std::pair<const char*, double> measures[] = {
        {"Width(D(CLK),1,1,1)", 20e-9}, {"Period(D(CLK),1,1)", 40e-9}, {"Width(D(CLK),T>40N,1,1)", 10e-9}};
    for (const auto& [measure, value] : measures) {
        CMCDoc* mc = nullptr;
        platform::ScopedModalAnswerer user([measure = measure](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CMCGetSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            sheet->plot.UserSetText(kMcPerformanceEdit, measure);
            return platform::dlgid::Ok;
        });
        ASSERT_EQ(AddHistogramWindow(*plot, 0, &mc), 0) << measure;
        ASSERT_TRUE(mc);
        ASSERT_EQ(mc->values.size(), 3u) << measure;
        EXPECT_EQ(mc->Function(), measure);
        for (double v : mc->values) EXPECT_NEAR(v, value, 1e-12) << measure;
    }
}

// A report check calling a performance function measures each run's own
// curve: it reports the runs a histogram of the same function shows failing.
TEST_F(McWindow, ReportWhenCallsAPerformanceFunction) {
    CCTDoc* doc = Load("rw.ckt", kRcStage);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetString(&Limits(doc, 0).mcPerformance, "Rise_Time(V(OUT),1,1,0.1,0.9)>2.2U");
    CG2DDoc* plot = RunMonteCarlo(doc, "20");
    ASSERT_TRUE(plot);
    CMCDoc* mc = nullptr;
    {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CMCGetSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            sheet->plot.UserSetText(kMcPerformanceEdit, "Rise_Time(V(OUT),1,1,0.1,0.9)");
            return platform::dlgid::Ok;
        });
        ASSERT_EQ(AddHistogramWindow(*plot, 0, &mc), 0);
    }
    ASSERT_TRUE(mc);
    ASSERT_EQ(mc->values.size(), 20u);
    std::vector<int> failing;
    for (size_t run = 0; run < mc->values.size(); ++run)
        if (mc->values[run] > 2.2e-6) failing.push_back(static_cast<int>(run) + 1);
    ASSERT_GT(failing.size(), 0u);
    ASSERT_LT(failing.size(), 20u);
    const std::string output = twtest::ReadWholeFile(dir_.File("rw.TNO"));
    std::vector<int> reported;
    const std::string heading = "Rise_Time(V(OUT),1,1,0.1,0.9)>2.2U occurred for the following parameters:";
    for (size_t at = 0; (at = output.find(heading, at)) != std::string::npos; ++at) {
        // A report follows its run's values, which follow the run's "Case=" heading
        // (none for the first run).
        const size_t caseAt = output.rfind("Case=", at);
        reported.push_back(caseAt == std::string::npos ? 1 : std::atoi(output.c_str() + caseAt + 5));
    }
    EXPECT_EQ(reported, failing);

    // A call on a curve that is not plotted, or whose condition reads a run
    // variable that no plotted curve shows, is refused before the runs.
    const struct {
        const char* text;
        int message;
    } refused[] = {{"Peak_Y(V(IN),1,1)>0", 10435}, {"Peak_Y(V(OUT),TEMP>1,1)>0", 13781}};
    for (const auto& r : refused) {
        shown_.clear();
        SetString(&Limits(doc, 0).mcPerformance, r.text);
        EXPECT_NE(RunOpenAnalysis(doc), 0) << r.text;
        EXPECT_FALSE(shown_.empty()) << r.text;
        EXPECT_EQ(LastMessageId(), r.message) << r.text;
    }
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

// A histogram has no cursors to keep on a branch: Keep Cursors on Same Branch
// is greyed there and leaves the switch alone, even with the document's mode
// at Cursor.
TEST_F(McWindow, KeepCursorsOnSameBranchIsNotOfferedInTheHistogram) {
    CCTDoc* doc = Load("divider.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "5");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    auto* view = dynamic_cast<CMCView*>(mc->MainView());
    ASSERT_TRUE(view);
    const int32_t keep = Prefs().keepCursorsOnSameBranch;
    for (const int mode : {static_cast<int>(viewcmd::ModeSelect), static_cast<int>(kCmdModeCursor)}) {
        mc->modeCommand = mode;
        platform::CommandState state(kCmdKeepCursorsOnSameBranch, true);
        EXPECT_TRUE(view->OnUpdateCommand(state)) << mode;
        EXPECT_FALSE(state.Enabled()) << mode;
        EXPECT_TRUE(view->OnCommand(kCmdKeepCursorsOnSameBranch)) << mode;
        EXPECT_EQ(Prefs().keepCursorsOnSameBranch, keep) << mode;
    }
}


// Go to Performance: Left measures the branch the cursor is on and moves the
// cursor to what the function found; N steps on to the next occurrence and,
// past the last one, starts again from the first in the same press. A
// function of two points moves both cursors from its one "Go To" button.
// The curve is a 1 MHz sine with peaks at 0.25, 1.25 and 2.25 us.
TEST_F(McWindow, GoToPerformanceStepsTheCursorsThroughTheOccurrences) {
    PerformanceFunctionChooser chooser;
    InstallPerformanceFunctions(&chooser);
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunTransientInWindow(
        "sine.ckt", "sine\nV1 OUT 0 SIN(0 1 1MEG)\nR1 OUT 0 1K\n.TRAN 0.01U 3U 0 0.01U\n.PRINT TRAN V(OUT)\n.END\n", &plot);
    ASSERT_TRUE(view);
    ASSERT_TRUE(plot);
    platform::CommandState state(kCmdGoToPerformance);
    view->OnUpdateCommand(state);
    EXPECT_TRUE(state.Enabled());
    const double peaks[] = {0.25e-6, 1.25e-6, 2.25e-6, 0.25e-6};
    std::vector<std::string> results, ns;
    std::vector<double> xs;
    {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CPerformanceSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            CPerformancePage* dialog = &sheet->Performance();
            EXPECT_EQ(dialog->LayoutFaults(), std::vector<std::string>{});
            // The cursor buttons stand in OK's and Cancel's places.
            EXPECT_FALSE(sheet->HasButton(platform::dlgid::Ok) || sheet->HasButton(platform::dlgid::Cancel));
            EXPECT_EQ(sheet->ButtonText(kPerfCloseButton), "Close");
            dialog->UserSelect(kPerfFunctionList, kPerfPeakY);
            EXPECT_EQ(sheet->ButtonText(kPerfLeftButton), "Left");
            EXPECT_TRUE(sheet->IsButtonEnabled(kPerfRightButton));
            dialog->UserSetText(kPerfParamEditFirst, "1");
            for (int press = 0; press < 4; ++press) {
                sheet->PressButton(kPerfLeftButton);
                results.push_back(dialog->GetText(kPerfResultText));
                ns.push_back(dialog->GetText(kPerfParamEditFirst));
                xs.push_back(plot->Curves[0].CursorX[0]);
            }
            // Rise_Time finds two points: both cursors go, from one button.
            dialog->UserSelect(kPerfFunctionList, kPerfRiseTime);
            EXPECT_EQ(sheet->ButtonText(kPerfLeftButton), "Go To");
            EXPECT_FALSE(sheet->IsButtonEnabled(kPerfRightButton));
            dialog->UserSetText(kPerfParamEditFirst, "1");
            dialog->UserSetText(kPerfParamEditFirst + 1, "0.1");
            dialog->UserSetText(kPerfParamEditFirst + 2, "0.9");
            sheet->PressButton(kPerfLeftButton);
            results.push_back(dialog->GetText(kPerfResultText));
            xs.push_back(plot->Curves[0].CursorX[0]);
            xs.push_back(plot->Curves[0].CursorX[1]);
            return platform::dlgid::Cancel;
        });
        EXPECT_TRUE(view->OnCommand(kCmdGoToPerformance));
    }
    InstallPerformanceFunctions(nullptr);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(ns, (std::vector<std::string>{"2", "3", "4", "2"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[static_cast<size_t>(i)].rfind("Peak_Y=", 0), 0u) << results[static_cast<size_t>(i)];
        EXPECT_NEAR(std::stod(results[static_cast<size_t>(i)].substr(7)), 1.0, 0.01);
        EXPECT_NEAR(xs[static_cast<size_t>(i)], peaks[i], 0.011e-6) << i;
    }
    // The sine crosses 0.1 and 0.9 at asin(level) / (2 pi 1 MHz).
    const double low = std::asin(0.1) / (2 * M_PI * 1e6), high = std::asin(0.9) / (2 * M_PI * 1e6);
    EXPECT_NEAR(xs[4], low, 2e-9);
    EXPECT_NEAR(xs[5], high, 2e-9);
    ASSERT_EQ(results[4].rfind("Rise_Time=", 0), 0u) << results[4];
    EXPECT_NEAR(std::stod(results[4].substr(10)), high - low, 2e-9);
}

// The branch row picks the run Go To measures: R2 stepped over 1K and 3K
// divides a 1 V sine to 0.5 V and 0.75 V.
TEST_F(McWindow, GoToPerformanceMeasuresTheChosenBranch) {
    PerformanceFunctionChooser chooser;
    InstallPerformanceFunctions(&chooser);
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunTransientInWindow("steps.ckt",
                                          "steps\nV1 IN 0 SIN(0 1 1MEG)\nR1 IN OUT 1K\nR2 OUT 0 1K\n"
                                          ".TRAN 0.01U 2U 0 0.01U\n.TEMP 27 85\n.STEP R2 LIST 1K 3K\n"
                                          ".PRINT TRAN V(OUT)\n.END\n",
                                          &plot);
    ASSERT_TRUE(view);
    ASSERT_EQ(plot->Runs.Count, 4);
    // The left cursor on the last branch: 85 degrees, R2 = 3K.
    plot->CurrentCurve = 0;
    plot->Curves[0].CursorRun[0] = 3;
    plot->Curves[0].CursorRun[1] = 3;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> branches;
    std::vector<std::string> results;
    {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CPerformanceSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            CPerformancePage* dialog = &sheet->Performance();
            CPerformanceCasesPage& cases = sheet->Cases();
            EXPECT_EQ(dialog->LayoutFaults(), std::vector<std::string>{});
            for (const PerformanceCaseRow& row : sheet->CaseRows()) rows.push_back(row.values);
            if (rows.size() != 2) return platform::dlgid::Cancel;
            const int temperature = sheet->CaseRows()[0].combo, r2 = sheet->CaseRows()[1].combo;
            branches.push_back(sheet->ChosenBranch());
            dialog->UserSelect(kPerfFunctionList, kPerfHighY);
            // The cases stand on their own page, built when first shown.
            EXPECT_FALSE(cases.IsInitialised());
            EXPECT_TRUE(sheet->UserSelectPage(1));
            EXPECT_EQ(cases.LayoutFaults(), std::vector<std::string>{});
            for (const PerformanceCaseRow& row : sheet->CaseRows())
                EXPECT_EQ(cases.Count(row.combo), static_cast<int>(row.values.size()));
            EXPECT_TRUE(cases.IsControlVisible(temperature) && cases.IsControlVisible(r2));
            EXPECT_EQ(cases.GetSel(temperature), 1);  // the left cursor's branch
            // Each choice of the rows measures the first branch with those cases.
            for (const auto& [t, value] : {std::pair{0, 1}, {0, 0}, {1, 0}}) {
                cases.UserSelect(temperature, t);
                cases.UserSelect(r2, value);
                branches.push_back(sheet->ChosenBranch());
                sheet->PressButton(kPerfLeftButton);
                results.push_back(dialog->GetText(kPerfResultText));
            }
            // Right measures the chosen branch too, not its cursor's.
            sheet->PressButton(kPerfRightButton);
            results.push_back(dialog->GetText(kPerfResultText));
            return platform::dlgid::Cancel;
        });
        EXPECT_TRUE(view->OnCommand(kCmdGoToPerformance));
    }
    InstallPerformanceFunctions(nullptr);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"27", "85"}));
    EXPECT_EQ(rows[1].size(), 2u);
    EXPECT_EQ(branches, (std::vector<int>{3, 1, 0, 2}));
    ASSERT_EQ(results.size(), 4u);
    const double expected[] = {0.75, 0.5, 0.5, 0.5};
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_NEAR(std::stod(results[i].substr(results[i].find('=') + 1)), expected[i], 0.005) << results[i];
    // Both cursors went to the peak of the branch chosen last.
    EXPECT_EQ(plot->Curves[0].CursorRun[0], 2);
    EXPECT_EQ(plot->Curves[0].CursorRun[1], 2);
}

// Where a variable's value sits in the run order: temperatures outermost,
// then the stepping panels, the first panel slowest.
TEST(PerformanceCases, RunOfTheChosenCases) {
    PerformanceCaseRow temperature, first, second;
    temperature.temperature = true;
    temperature.count = 2;
    first.stride = 3, first.count = 2;
    second.stride = 1, second.count = 3;
    for (PerformanceCaseRow* row : {&temperature, &first, &second}) row->runsPerTemperature = 6;
    const std::vector<PerformanceCaseRow> rows{temperature, first, second};
    const struct {
        std::vector<int> chosen;
        int run;
    } cases[] = {
        {{0, 0, 0}, 0}, {{0, 0, 2}, 2}, {{0, 1, 0}, 3}, {{1, 1, 2}, 11}, {{1, 0, 1}, 7},
        {{2, 0, 0}, -1},  // no such temperature
        {{-1, 1, 1}, 4},  // nothing chosen: any
    };
    for (const auto& c : cases) EXPECT_EQ(RunOfCases(rows, c.chosen, 12), c.run);
    for (int run = 0; run < 12; ++run)
        EXPECT_EQ(RunOfCases(rows, {rows[0].IndexOfRun(run), rows[1].IndexOfRun(run), rows[2].IndexOfRun(run)}, 12), run);
}

// Which layout the cases take and which variables get a list in it: the
// short one (temperature and five panels) unless a panel above the fifth is
// on without simultaneous stepping; Monte Carlo takes the first panel's list.
TEST(PerformanceCases, Layouts) {
    RunLog runs;
    for (double t : {27.0, 27.0, 85.0, 85.0}) {
        RunRecord r;
        r.Temperature = t;
        runs.Records.push_back(r);
    }
    runs.Count = 4;
    const int T = kPerfCaseTemperature, P = kPerfCaseFirst;
    const struct {
        const char* name;
        bool stepping, simultaneous, monteCarlo;
        std::vector<int> panels;
        unsigned dialog;
        std::vector<int> combos;
    } cases[] = {
        {"temperatures only", false, false, false, {}, kPerfCasesShort, {T}},
        {"first five panels", true, false, false, {0, 4}, kPerfCasesShort, {T, P, P + 4}},
        {"sixth panel", true, false, false, {1, 5}, kPerfCasesLong, {P + 1, P + 5}},
        {"last panel", true, false, false, {19}, kPerfCasesLong, {P + 19}},
        {"simultaneous", true, true, false, {0, 7}, kPerfCasesShort, {T, P}},
        {"panel on, stepping off", false, false, false, {6}, kPerfCasesLong, {}},
        {"Monte Carlo", false, false, true, {}, kPerfCasesShort, {T, P}},
    };
    for (const auto& c : cases) {
        PlotRunState state;
        state.runs = &runs;
        state.temperatureList = true;
        state.runsPerTemperature = 2;
        state.stepping = c.stepping;
        state.simultaneous = c.simultaneous;
        state.monteCarlo = c.monteCarlo;
        state.monteCarloCases = c.monteCarlo ? 2 : 0;
        for (int panel : c.panels) {
            state.panels[panel].enabled = true;
            state.panels[panel].valueCount = 2;
            state.panels[panel].name = "R" + std::to_string(panel);
        }
        const PerformanceCasesLayout layout = PerformanceCases(state);
        EXPECT_EQ(layout.dialog, c.dialog) << c.name;
        std::vector<int> combos;
        for (const PerformanceCaseRow& row : layout.rows) combos.push_back(row.combo);
        EXPECT_EQ(combos, c.combos) << c.name;
        if (c.monteCarlo) {
            EXPECT_EQ(layout.rows.back().label, "Case");
        }
    }
}

// The window's Tool Bar page edits the window's own bar: Cancel leaves it as
// it was, OK hides every button (and so the bar) or moves it to the left.
TEST_F(McWindow, ToolBarPageEditsTheWindowsBar) {
    CCTDoc* doc = Load("bar.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "4");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc && mc->MainView() && mc->MainView()->frame);
    CMDIFrame* frame = mc->MainView()->frame;
    ASSERT_TRUE(frame->IsLocalToolBarShown());
    EXPECT_TRUE(frame->LocalToolBarOnTop());
    const std::vector<ButtonEntry> before = mc->localToolBar.buttons;
    const auto edit = [&](int answer, std::vector<int> clicks) {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.UserSelectPage(3);
            EXPECT_EQ(sheet.toolBar.LayoutFaults(), std::vector<std::string>{});
            // Mode, Edit and Options groups: the kind's buttons sorted by group.
            EXPECT_GE(sheet.toolBar.Count(kTbGroupList), 3);
            for (int id : clicks) sheet.toolBar.UserClick(id);
            return answer;
        });
        sheet.Run();
    };
    edit(platform::dlgid::Cancel, {kTbAllOff, kTbLeft});
    EXPECT_EQ(mc->localToolBar.buttons, before);
    EXPECT_TRUE(frame->IsLocalToolBarShown());
    EXPECT_TRUE(frame->LocalToolBarOnTop());

    const int withBar = mc->MainView()->ClientRect().Height();
    edit(platform::dlgid::Ok, {kTbAllOff});
    EXPECT_FALSE(frame->IsLocalToolBarShown());
    EXPECT_GT(mc->MainView()->ClientRect().Height(), withBar);

    edit(platform::dlgid::Ok, {kTbAllOn, kTbLeft});
    EXPECT_TRUE(frame->IsLocalToolBarShown());
    EXPECT_FALSE(frame->LocalToolBarOnTop());
    EXPECT_EQ(mc->localToolBar.top, 0);
    EXPECT_EQ(frame->LocalToolBarRect().Height(), mc->MainView()->ClientRect().Height());
}

// A histogram window's bar goes with the circuit: untouched, its record keeps
// no choices; moved to the left with a button hidden on its Tool Bar page, the
// record and the file's Tools section after the window's rows hold them, the
// window opened again from the record read back shows the same bar, and a
// double-click that moves it back to the top reaches the record too.
TEST_F(McWindow, TheBarChoicesGoWithTheCircuitFile) {
    CCTDoc* doc = Load("bar.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "4");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc && mc->MainView() && mc->MainView()->frame);
    auto& windows = Limits(doc, 0).windows;
    const auto record = [&]() -> AnalysisWindow* {
        for (const auto& w : windows)
            if (w && w->type == kWindowMonteCarlo) return w.get();
        return nullptr;
    };
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->toolLines, "");

    const std::vector<ButtonEntry> before = mc->localToolBar.buttons;
    const int32_t hidden = MoveBarLeftAndHideAButton(*mc);
    ASSERT_NE(hidden, 0);
    ASSERT_TRUE(BarIsLeftWithout(*mc, hidden, before));
    ASSERT_TRUE(record());
    const std::string lines = record()->toolLines;
    EXPECT_EQ(lines.rfind("Pos=Left\n", 0), 0u) << lines;
    // The records are made again from the open windows on every change.
    StoreHistogramWindows(*plot);
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->toolLines, lines);

    const std::string text = SaveAndReadBack(
        "bar.cir",
        [&](AnalysisSettings& into) {
            for (auto& w : windows)
                if (w && w->type == kWindowMonteCarlo) into.kinds[0].windows.push_back(std::move(w));
            std::erase(windows, nullptr);
        },
        [&](AnalysisSettings& back) {
            for (auto& w : back.kinds[0].windows)
                if (w && w->type == kWindowMonteCarlo) windows.push_back(std::move(w));
        });
    ASSERT_TRUE(record()) << text;
    EXPECT_EQ(record()->toolLines, lines) << text;
    EXPECT_NE(text.find("[Tools]\r\nPos=Left\r\n"), std::string::npos) << text;

    mc->OnCloseDocument();
    Pump();
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CMCDoc*> reopened = HistogramWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(reopened.size(), 1u);
    mc = reopened[0];
    EXPECT_TRUE(BarIsLeftWithout(*mc, hidden, before));
    ASSERT_TRUE(mc->MainView() && mc->MainView()->frame);
    CMDIFrame* frame = mc->MainView()->frame;
    EXPECT_FALSE(frame->LocalToolBarOnTop());
    EXPECT_TRUE(frame->LocalToolButtonRect(hidden).IsEmpty());
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->toolLines, lines);

    frame->UserDoubleClickLocalToolBar(platform::Point{1, frame->LocalToolBarRect().bottom - 2});
    EXPECT_EQ(mc->localToolBar.top, 1);
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->toolLines.rfind("Pos=Top\n", 0), 0u) << record()->toolLines;
}

// On a digital curve X_Level's level is a state letter: "1" finds the clock's
// rising edges in turn, "0" the second time it is 0 (its first fall); a text that is not one letter
// shows "Illegal state." and finds nothing, N back at 1, without searching.
// Y_Level shows the state there as its letter.
TEST_F(McWindow, GoToPerformanceOnADigitalCurveTakesAStateLetter) {
    PerformanceFunctionChooser chooser;
    InstallPerformanceFunctions(&chooser);
    CCTDoc* doc = Load("clock.ckt",
                       "clock\nV1 A 0 DC 1\nR1 A 0 1K\n"
                       "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO\n+ 0 0 10N 1 30N 0 50N 1 60N 0\n.MODEL IO UIO\n"
                       ".TRAN 1N 100N\n.PRINT TRAN V(A)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "D(CLK)"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    Pump();
    CG2DView* view = ViewOf(plot);
    ASSERT_TRUE(view);
    ASSERT_TRUE(plot->Curves[0].IsDigital);
    const struct {
        const char* level;
        const char* n;
        const char* result;
        const char* nextN;
        double x;  // where the left cursor is after the press
    } presses[] = {
        {"1", "1", "X_Level=1e-08", "2", 10e-9},  {"1", nullptr, "X_Level=5e-08", "3", 50e-9},
        {"0", "2", "X_Level=3e-08", "3", 30e-9},  {"RR", "3", "X_Level=No Value", "1", 30e-9},
        {"", "1", "X_Level=No Value", "1", 30e-9},
    };
    std::vector<std::string> results, ns, shown;
    std::vector<double> xs;
    std::string yLevel;
    {
        ScopedTestReporter texts([&](const MessageRequest& m) {
            shown.push_back(m.format() ? m.format() : "");
            return 0;
        });
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CPerformanceSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            CPerformancePage* dialog = &sheet->Performance();
            dialog->UserSelect(kPerfFunctionList, kPerfXLevel);
            for (const auto& p : presses) {
                dialog->UserSetText(kPerfParamEditFirst + 1, p.level);
                if (p.n) dialog->UserSetText(kPerfParamEditFirst, p.n);
                sheet->PressButton(kPerfLeftButton);
                results.push_back(dialog->GetText(kPerfResultText));
                ns.push_back(dialog->GetText(kPerfParamEditFirst));
                xs.push_back(plot->Curves[0].CursorX[0]);
            }
            dialog->UserSelect(kPerfFunctionList, kPerfYLevel);
            dialog->UserSetText(kPerfParamEditFirst + 1, "20N");
            sheet->PressButton(kPerfLeftButton);
            yLevel = dialog->GetText(kPerfResultText);
            return platform::dlgid::Cancel;
        });
        EXPECT_TRUE(view->OnCommand(kCmdGoToPerformance));
    }
    InstallPerformanceFunctions(nullptr);
    ASSERT_EQ(results.size(), std::size(presses));
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], presses[i].result) << i;
        EXPECT_EQ(ns[i], presses[i].nextN) << i;
        EXPECT_NEAR(xs[i], presses[i].x, 1e-12) << i;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"%EIllegal state.", "%EIllegal state."}));
    EXPECT_EQ(yLevel, "Y_Level=1");
}


// ---- any measure, refreshed while the run goes on, annotated ----------------------------------


// An RC step whose resistor is drawn uniformly within 10 %: the output
// crosses half the step at ln 2 R1 C1, 0.6931 ms at the nominal 1K and 1 uF.
const char* const kRcSpread =
    "rc spread\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K RT\nC1 OUT 0 1U\n"
    ".MODEL RT RES (R=1 DEV=10%)\n.TRAN 10U 10M 0 10U\n.PRINT TRAN V(OUT)\n.END\n";

// What the histogram owner did after each case, seen through the one
// dispatcher every dependent window joins.
class mwt_CaseSpy final : public DependentPlotWindowPort {
public:
    explicit mwt_CaseSpy(DependentPlotWindowPort* inner) : inner_(inner) {}
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind k, CG2DDoc& d, int c) override {
        return inner_->WindowsOf(k, d, c);
    }
    int AddWindow(DependentWindowKind k, CG2DDoc& d, int c) override { return inner_->AddWindow(k, d, c); }
    int ShowWindow(DependentWindowKind k, CG2DDoc& d, int i) override { return inner_->ShowWindow(k, d, i); }
    bool Offers(DependentWindowKind k) const override { return inner_->Offers(k); }
    void RunFinished(CG2DDoc& d) override { inner_->RunFinished(d); }
    int UpdateWindows(CG2DDoc& d, bool visibleOnly) override {
        const int rc = inner_->UpdateWindows(d, visibleOnly);
        if (visibleOnly) {
            Seen seen;
            for (CMCDoc* mc : HistogramWindowsOf(d)) {
                seen.counts.push_back(mc->values.size());
                seen.titles.push_back(mc->FormatTitle());
            }
            cases.push_back(seen);
        }
        return rc;
    }
    struct Seen {
        std::vector<size_t> counts;
        std::vector<std::string> titles;
    };
    std::vector<Seen> cases;

private:
    DependentPlotWindowPort* inner_;
};


// A yield study's measure is an expression of measurements: each case's
// value is ln 2 R1 C1 in milliseconds for the R1 that case drew, and the
// statistics follow the spread of the drawn resistors.
TEST_F(McWindow, MeasureIsAnyExpressionOfTheRuns) {
    CCTDoc* doc = Load("spread.ckt", kRcSpread);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    AnalysisKindSettings& limits = Limits(doc, 0);
    limits.mcOptions = kMonteCarloOn | kDistUniform;
    SetString(&limits.mcRuns, "100");
    SetString(&limits.mcSeed, "11");
    // A report after every case writes the resistor model it drew.
    SetString(&limits.mcPerformance, "X_Level(V(OUT),1,1,0.5)>0");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->Runs.Count, 100);

    CMCDoc* delay = OpenHistogram(*plot);
    ASSERT_TRUE(delay);
    // Compound measures compile whole; a text naming no plotted curve or no
    // symbol is refused and the window keeps its measure.
    const struct {
        const char* text;
        bool taken;
    } measures[] = {{"Peak_X(V(OUT),1,1)/1m", true},
                    {"100*(Peak_Y(V(OUT),1,1)-1)", true},
                    {"X_Level(V(NOPE),1,1,0.5)*1000", false},
                    {"Nonsense((", false},
                    {"X_Level(V(OUT),1,1,0.5)*1000", true}};
    for (const auto& m : measures) {
        const std::string before = delay->MeasureText();
        EXPECT_EQ(delay->SetMeasure(m.text) == 0, m.taken) << m.text;
        EXPECT_EQ(delay->MeasureText(), m.taken ? std::string(m.text) : before) << m.text;
    }
    EXPECT_EQ(delay->Function(), "X_Level(V(OUT),1,1,0.5)*1000");
    EXPECT_EQ(delay->Curve(), 0);
    ASSERT_EQ(delay->PrepareData(), 0);
    ASSERT_EQ(delay->values.size(), 100u);
    // The drawn R1 of each case, from the reports in the numeric output.
    std::vector<double> drawn;
    const std::string output = twtest::ReadWholeFile(dir_.File("spread.TNO"));
    for (size_t at = 0; (at = output.find(".MODEL RT RES", at)) != std::string::npos; ++at) {
        const size_t r = output.find("R=", at);
        ASSERT_NE(r, std::string::npos);
        drawn.push_back(1000 * std::atof(output.c_str() + r + 2));
    }
    ASSERT_EQ(drawn.size(), 100u) << output.substr(0, 2000);
    // Each case's delay is ln 2 R1 C1 for the R1 it drew, within its 10 %.
    const double ln2 = std::log(2.0);
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_NEAR(delay->values[i], ln2 * drawn[i] * 1e-6 * 1000, 0.002 * delay->values[i]) << "case " << i + 1;
        EXPECT_GE(drawn[i], 900 * 0.9999) << "case " << i + 1;
        EXPECT_LE(drawn[i], 1100 * 1.0001) << "case " << i + 1;
    }
    // The mean's standard error is 0.6 %; the deviation of 100 uniform
    // draws lies within a quarter of ln 2 x 0.1 / sqrt 3.
    const MonteCarloSummary s = SummarizeRuns(delay->values);
    const MonteCarloSummary r = SummarizeRuns(drawn);
    EXPECT_NEAR(s.mean, ln2, 0.02 * ln2);
    EXPECT_NEAR(s.deviation, ln2 * 1e-6 * 1000 * r.deviation, 0.01 * s.deviation);
    EXPECT_NEAR(s.deviation, ln2 * 0.1 / std::sqrt(3.0), 0.25 * ln2 * 0.1 / std::sqrt(3.0));
    // The window's own statistics are those of the values.
    auto* view = dynamic_cast<CMCView*>(delay->MainView());
    ASSERT_TRUE(view);
    view->Invalidate();
    Pump();
    EXPECT_DOUBLE_EQ(view->Shown.stats.mean, s.mean);
    EXPECT_DOUBLE_EQ(view->Shown.stats.deviation, s.deviation);
}

// While the cases run, a visible window shows each finished case and the
// temperature of the case that runs; a hidden one waits for the run's end.
TEST_F(McWindow, VisibleWindowsFollowTheCasesAsTheyFinish) {
    std::string deck = kRcSpread;
    deck.replace(deck.find(".TRAN 10U 10M 0 10U"), 19, ".TRAN 0.1M 2M 0 0.1M\n.TEMP 27 85");
    CCTDoc* doc = Load("watch.ckt", deck.c_str());
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    AnalysisKindSettings& limits = Limits(doc, 0);
    limits.mcOptions = kMonteCarloOn | kDistUniform;
    SetString(&limits.mcRuns, "50");
    SetString(&limits.mcSeed, "3");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    CMCDoc* shown = OpenHistogram(*plot);
    CMCDoc* hidden = OpenHistogram(*plot);
    ASSERT_TRUE(shown && hidden);
    ASSERT_EQ(shown->values.size(), 50u);
    EXPECT_EQ(shown->FormatTitle(), "V(OUT): Temperature=27");
    hidden->MainView()->frame->Show(platform::show::Hide);
    Pump();
    ASSERT_FALSE(hidden->MainView()->IsVisible());
    ASSERT_TRUE(shown->MainView()->IsVisible());
    hidden->values.clear();

    mwt_CaseSpy spy(nullptr);
    DependentPlotWindowPort* owner = InstallDependentWindowKind(DependentWindowKind::Histogram, &spy);
    ASSERT_TRUE(owner);
    spy = mwt_CaseSpy(owner);
    const int rc = RunOpenAnalysis(doc);
    InstallDependentWindowKind(DependentWindowKind::Histogram, owner);
    ASSERT_EQ(rc, 0) << FirstShown();
    ASSERT_EQ(spy.cases.size(), 100u);
    const std::vector<CMCDoc*> after = HistogramWindowsOf(*plot);
    ASSERT_EQ(after.size(), 2u);
    ASSERT_EQ(after[0], shown);
    for (size_t k : {size_t{10}, size_t{50}}) {
        const auto& seen = spy.cases[k - 1];
        EXPECT_EQ(seen.counts[0], k) << "after case " << k;
        EXPECT_EQ(seen.counts[1], 0u) << "after case " << k;
        EXPECT_EQ(seen.titles[0], "V(OUT): Temperature=27") << k;
    }
    // The second temperature runs: the window still measures the first
    // temperature's cases, and its title names the temperature that runs.
    EXPECT_EQ(spy.cases[60].counts[0], 50u);
    EXPECT_EQ(spy.cases[60].titles[0], "V(OUT): Temperature=85");
    // The end of the run refreshes every window.
    EXPECT_EQ(shown->values.size(), 50u);
    EXPECT_EQ(hidden->values.size(), 50u);
    EXPECT_EQ(shown->FormatTitle(), "V(OUT): Temperature=27");
    Pump();
    auto* view = dynamic_cast<CMCView*>(shown->MainView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->panel.Count(kMcValueList), 50);

    // A typed title puts in its $-keywords.
    shown->AutoTitle = 0;
    shown->Title = "$name Case study";
    EXPECT_EQ(shown->FormatTitle(), "watch Case study");
}

// A text typed over the histogram in Text mode is drawn over it and kept
// with the circuit; Font... changes the labels' font.
TEST_F(McWindow, TextsOverTheHistogramAndItsFont) {
    CCTDoc* doc = Load("note.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "12");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    auto* view = dynamic_cast<CMCView*>(mc->MainView());
    ASSERT_TRUE(view);
    view->Invalidate();
    Pump();
    ASSERT_TRUE(mc->HasData());
    const platform::Rect graph = view->GraphArea();
    const platform::Point at{graph.left + graph.Width() / 2, graph.top + graph.Height() / 3};
    const auto picture = [&] {
        platform::Image image(graph.Width(), graph.Height(), platform::MakeColor(255, 255, 255));
        auto surface = platform::CreateImageSurface(image);
        CDrawContext dc(surface.get());
        DrawMonteCarloHistogram(dc, {0, 0, graph.Width(), graph.Height()}, *mc, false);
        surface.reset();
        return image;
    };
    const platform::Image before = picture();
    {
        platform::ScopedModalAnswerer user([](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CAnalysisTextSheet*>(&r);
            if (!sheet) return platform::dlgid::Failed;
            sheet->GetPage(0)->SetText(anatext::TextEdit, "Lot 7");
            sheet->PressButton(platform::dlgid::Ok);
            return sheet->HasEnded() ? sheet->Result() : platform::dlgid::Cancel;
        });
        app_->PostCommand(view, kCmdModeText);
        Pump();
        ASSERT_EQ(mc->modeCommand, kCmdModeText);
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, at, platform::MouseLeft);
        Pump();
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, at, 0);
        Pump();
    }
    ASSERT_EQ(mc->Objects.size(), 1u);
    EXPECT_STREQ(mc->Objects[0]->text, "Lot 7");
    EXPECT_EQ(mc->Objects[0]->plot, -1);
    const platform::Image with = picture();
    int changed = 0;
    for (int y = 0; y < graph.Height(); ++y)
        for (int x = 0; x < graph.Width(); ++x) changed += with.PixelAt(x, y) != before.PixelAt(x, y);
    EXPECT_GT(changed, 20) << "the text drawn over the bars";

    // Kept in the circuit's record of the window (which Save writes), and
    // shown again when the next run opens the window from it.
    const AnalysisKindSettings& kept = Limits(doc, 0);
    AnalysisWindow* record = nullptr;
    for (const auto& w : kept.windows)
        if (w && w->type == kWindowMonteCarlo) record = w.get();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->objects.size(), 1u);
    EXPECT_STREQ(record->objects[0]->text, "Lot 7");
    {
        // Save writes the record with its text, and reading the file brings both back.
        InstallCircuitFile();
        InstallAnalysisSections();
        struct Sections {
            // The analysis sections go again: other tests save circuits without them.
            ~Sections() {
                for (int k : {kSecTransient, kSecAC, kSecDC, kSecDistortion, kSecLimits, kSecStepping,
                              kSecMonteCarloOptions, kSecWaveForm, kSecAnalysis, kSecAObject, kSecFFT, kSecPerformance,
                              kSecGraph3D, kSecMonteCarlo, kSecFFTWaveForm, kSecPerformanceWaveForm})
                    SetCircuitSectionRoutine(k, nullptr);
            }
        } sections;
        auto file = std::make_unique<CCirDoc>();
        AnalysisSettings* settings = EnsureAnalysisSettings(file.get());
        ASSERT_TRUE(settings);
        settings->kinds[0].present = 1;
        auto& windows = Limits(doc, 0).windows;
        for (auto& w : windows)
            if (w && w->type == kWindowMonteCarlo) settings->kinds[0].windows.push_back(std::move(w));
        std::erase(windows, nullptr);
        const std::string path = dir_.File("note.cir");
        ASSERT_EQ(SaveCircuitFile(file.get(), path.c_str(), kCirVersion801), 0);
        auto back = std::make_unique<CCirDoc>();
        CircuitFile reader;
        reader.loadFlags = kLoadHidden | kLoadSilent;
        ASSERT_EQ(ReadCircuitFile(back.get(), reader, path.c_str(), true), 0);
        reader.Close();
        for (auto& w : EnsureAnalysisSettings(back.get())->kinds[0].windows)
            if (w && w->type == kWindowMonteCarlo) windows.push_back(std::move(w));
        ASSERT_EQ(windows.size(), 1u) << twtest::ReadWholeFile(path);
        ASSERT_EQ(windows[0]->objects.size(), 1u) << twtest::ReadWholeFile(path);
        EXPECT_STREQ(windows[0]->objects[0]->text, "Lot 7");
    }
    mc->OnCloseDocument();
    Pump();
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CMCDoc*> reopened = HistogramWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(reopened.size(), 1u);
    mc = reopened[0];
    ASSERT_EQ(mc->Objects.size(), 1u);
    EXPECT_STREQ(mc->Objects[0]->text, "Lot 7");

    // Font... with nothing selected: the labels' font, and a repaint.
    view = dynamic_cast<CMCView*>(mc->MainView());
    ASSERT_TRUE(view);
    view->Invalidate();
    Pump();
    ASSERT_EQ(mc->font.style & kFontBold, 0);
    view->Shown = HistogramPicture{};
    {
        twtest::TestCatalog catalog;
        platform::FontCatalog* previous = shell::InstallFontCatalog(&catalog);
        platform::ScopedModalAnswerer answer([](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<shell::CFontProp*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            shell::CFontPage& page = *sheet->FontPage();
            page.UserSetText(shell::fontpage::kFace, "Courier New");
            page.NotifyParent(shell::fontpage::kFace, platform::Notify::FocusOut);
            page.UserSelect(shell::fontpage::kStyle, page.FindItem(shell::fontpage::kStyle, "Bold"));
            return platform::dlgid::Ok;
        });
        platform::CommandState state(kCmdChangeFont);
        view->OnUpdateCommand(state);
        EXPECT_TRUE(state.Enabled());
        EXPECT_TRUE(view->OnCommand(kCmdChangeFont));
        shell::InstallFontCatalog(previous);
    }
    EXPECT_NE(mc->font.style & kFontBold, 0);
    Pump();
    EXPECT_TRUE(view->Shown.barsDrawn) << "repainted";

    // In Select mode a click on the text selects it; Delete takes it away.
    app_->PostCommand(view, viewcmd::ModeSelect);
    Pump();
    platform::Point inside = at;
    {
        platform::Image scratch(4, 4);
        auto surface = platform::CreateImageSurface(scratch);
        CDrawContext dc(surface.get());
        PlotObjectFrame frame;
        frame.DrawArea = view->GraphArea();
        const platform::Rect box = PlotObjectBounds(dc, mc->Curves, frame, *mc->Objects[0]);
        ASSERT_FALSE(box.IsEmpty());
        inside = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, inside, platform::MouseLeft);
    Pump();
    app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, inside, 0);
    Pump();
    ASSERT_EQ(mc->Objects.size(), 1u);
    EXPECT_NE(mc->Objects[0]->style.spare & kPlotObjectSelected, 0);
    view->KeyDown(platform::key::Delete, 1, 0);
    EXPECT_TRUE(mc->Objects.empty());
}

// A double click on a text over the histogram opens its sheet; OK changes
// the text and the circuit's record of the window, Cancel after Apply leaves
// it as it was, and Edit > Undo and Redo swap the change back and forth.
TEST_F(McWindow, DoubleClickEditsAHistogramTextAndUndoRestoresIt) {
    CCTDoc* doc = Load("edit.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "12");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    auto* view = dynamic_cast<CMCView*>(mc->MainView());
    ASSERT_TRUE(view);
    view->Invalidate();
    Pump();
    ASSERT_TRUE(mc->HasData());
    const platform::Rect graph = view->GraphArea();
    const platform::Point at{graph.left + graph.Width() / 2, graph.top + graph.Height() / 3};
    const auto answer = [](const char* typed, bool applyThenCancel, int* opened) {
        return [typed, applyThenCancel, opened](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CAnalysisTextSheet*>(&r);
            if (!sheet) return platform::dlgid::Failed;
            ++*opened;
            sheet->GetPage(0)->SetText(anatext::TextEdit, typed);
            sheet->PressButton(applyThenCancel ? platform::dlgid::Apply : platform::dlgid::Ok);
            if (applyThenCancel) sheet->PressButton(platform::dlgid::Cancel);
            return sheet->HasEnded() ? sheet->Result() : platform::dlgid::Cancel;
        };
    };
    int opened = 0;
    {
        platform::ScopedModalAnswerer user(answer("Lot 7", false, &opened));
        app_->PostCommand(view, kCmdModeText);
        Pump();
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, at, platform::MouseLeft);
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, at, 0);
        Pump();
    }
    ASSERT_EQ(mc->Objects.size(), 1u);
    PlotObject* text = mc->Objects[0].get();
    app_->PostCommand(view, viewcmd::ModeSelect);
    Pump();
    platform::Point inside = at;
    {
        platform::Image scratch(4, 4);
        auto surface = platform::CreateImageSurface(scratch);
        CDrawContext dc(surface.get());
        PlotObjectFrame frame;
        frame.DrawArea = graph;
        const platform::Rect box = PlotObjectBounds(dc, mc->Curves, frame, *text);
        ASSERT_FALSE(box.IsEmpty());
        inside = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    const auto doubleClick = [&](platform::Point p) {
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, p, platform::MouseLeft);
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, p, 0);
        app_->PostMouse(view, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, p,
                        platform::MouseLeft);
        Pump();
    };
    const auto kept = [&]() -> std::string {
        for (const auto& w : Limits(doc, 0).windows)
            if (w && w->type == kWindowMonteCarlo && w->objects.size() == 1 && w->objects[0]->text)
                return w->objects[0]->text;
        return "(no record)";
    };
    const auto undoText = [&] {
        platform::CommandState state(viewcmd::EditUndo);
        view->OnUpdateCommand(state);
        return state.Enabled() ? state.Text() : std::string();
    };

    // Apply, then Cancel: the text is as it was.
    {
        platform::ScopedModalAnswerer user(answer("Lot 9", true, &opened));
        doubleClick(inside);
    }
    EXPECT_EQ(opened, 2);
    EXPECT_STREQ(text->text, "Lot 7");

    {
        platform::ScopedModalAnswerer user(answer("Lot 8", false, &opened));
        doubleClick(inside);
    }
    EXPECT_EQ(opened, 3);
    ASSERT_EQ(mc->Objects.size(), 1u);
    EXPECT_STREQ(text->text, "Lot 8");
    EXPECT_EQ(text->plot, -1);
    EXPECT_EQ(kept(), "Lot 8");
    EXPECT_EQ(undoText(), "&Undo Text change\tCtrl+Z");

    // Ctrl+Z and Ctrl+Y reach the window's Undo and Redo.
    app_->PostKeyDown(view, platform::key::Letter('Z'), platform::ModCtrl);
    Pump();
    EXPECT_STREQ(text->text, "Lot 7");
    EXPECT_EQ(kept(), "Lot 7");
    app_->PostKeyDown(view, platform::key::Letter('Y'), platform::ModCtrl);
    Pump();
    EXPECT_STREQ(text->text, "Lot 8");
    EXPECT_EQ(kept(), "Lot 8");

    // A double click beside the text opens no text sheet.
    {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            if (dynamic_cast<CAnalysisTextSheet*>(&r)) ++opened;
            return platform::dlgid::Cancel;
        });
        doubleClick({graph.left + 2, graph.bottom - 2});
    }
    EXPECT_EQ(opened, 3);
}

// Two overlapping rectangles over the histogram, A behind B: Bring to Front
// on A paints A in the overlap, Send to Back on B does the same, each is one
// "To Front"/"To Back" step that Ctrl+Z puts back, and the circuit's record
// of the window (which Save writes) keeps the order on screen.
TEST_F(McWindow, BringToFrontAndSendToBackStackTheFiguresOverTheHistogram) {
    CCTDoc* doc = Load("stack.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "12");
    ASSERT_TRUE(plot);
    CMCDoc* mc = OpenHistogram(*plot);
    ASSERT_TRUE(mc);
    auto* view = dynamic_cast<CMCView*>(mc->MainView());
    ASSERT_TRUE(view);
    view->Invalidate();
    Pump();
    ASSERT_TRUE(mc->HasData());
    mc->Objects.clear();
    PlotObject* a = twtest::AddFilledSquare(*mc, 2000, 6000, 12);
    PlotObject* b = twtest::AddFilledSquare(*mc, 4000, 8000, 9);
    ASSERT_TRUE(a && b);
    const int w = 400, h = 300;
    // The colour in the middle of the overlap, drawn with nothing selected
    // (a selected figure takes the select colour).
    const auto overlap = [&] {
        return twtest::DrawnUnselected(*mc, [&] {
            platform::Image image(w, h, platform::MakeColor(255, 255, 255));
            auto surface = platform::CreateImageSurface(image);
            CDrawContext dc(surface.get());
            DrawMonteCarloHistogram(dc, {0, 0, w, h}, *mc, false);
            surface.reset();
            return image.PixelAt(w / 2, h / 2);
        });
    };
    platform::Color red, blue;
    {
        platform::Image scratch(4, 4);
        auto surface = platform::CreateImageSurface(scratch);
        CDrawContext dc(surface.get());
        red = dc.GetColorValue(12);
        blue = dc.GetColorValue(9);
    }
    ASSERT_NE(red, blue);
    ASSERT_EQ(overlap(), blue) << "B, drawn last, covers A";
    const auto enabled = [&](int id) {
        platform::CommandState state(id, true);
        EXPECT_TRUE(view->OnUpdateCommand(state));
        return state.Enabled();
    };
    const auto undoText = [&] {
        platform::CommandState state(viewcmd::EditUndo);
        view->OnUpdateCommand(state);
        return state.Enabled() ? state.Text() : std::string();
    };
    // The record's figures by colour, in the order they are drawn.
    const auto kept = [&] {
        std::vector<int> colors;
        for (const auto& w : Limits(doc, 0).windows)
            if (w && w->type == kWindowMonteCarlo)
                for (const auto& o : w->objects) colors.push_back(o->style.fillColor);
        return colors;
    };
    EXPECT_FALSE(enabled(viewcmd::BringToFront)) << "nothing selected";
    EXPECT_FALSE(enabled(viewcmd::SendToBack));

    a->style.spare |= kPlotObjectSelected;
    EXPECT_TRUE(enabled(viewcmd::BringToFront));
    EXPECT_TRUE(enabled(viewcmd::SendToBack));
    doc->SetModifiedFlag(false);
    app_->PostCommand(view, viewcmd::BringToFront);
    Pump();
    EXPECT_EQ(overlap(), red) << "A now covers B";
    EXPECT_EQ(kept(), (std::vector<int>{9, 12}));
    EXPECT_TRUE(doc->IsModified()) << "the circuit saves the new order";
    EXPECT_EQ(undoText(), "&Undo To Front\tCtrl+Z");
    app_->PostKeyDown(view, platform::key::Letter('Z'), platform::ModCtrl);
    Pump();
    EXPECT_EQ(overlap(), blue);
    EXPECT_EQ(kept(), (std::vector<int>{12, 9}));

    a->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
    b->style.spare |= kPlotObjectSelected;
    app_->PostCommand(view, viewcmd::SendToBack);
    Pump();
    EXPECT_EQ(overlap(), red) << "B went behind A";
    EXPECT_EQ(undoText(), "&Undo To Back\tCtrl+Z");
    app_->PostKeyDown(view, platform::key::Letter('Z'), platform::ModCtrl);
    Pump();
    EXPECT_EQ(overlap(), blue);
    EXPECT_EQ(kept(), (std::vector<int>{12, 9}));
}

// ---- Go to X, Go to Y and Go to Branch --------------------------------------------------------

// R1 stepped over 1K, 2K and 3K charges 1 uF from a 2 ms pulse every 4 ms:
// on the 1K branch V(OUT) rises through 0.5 V at ln 2 RC = 0.6931 ms and
// falls through it at 2 ms + RC ln(0.8647 / 0.5) = 2.5478 ms.
TEST_F(McWindow, GoToValuesMoveTheCursors) {
    PerformanceFunctionChooser chooser;
    InstallPerformanceFunctions(&chooser);
    ForgetGoToSheetPosition();
    RememberedGoToText(kCmdGoToX).clear();
    RememberedGoToText(kCmdGoToY).clear();
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunTransientInWindow("gorc.ckt",
                                          "gorc\nV1 IN 0 PULSE(0 1 0 1N 1N 2M 4M)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
                                          ".TRAN 10U 10M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n",
                                          &plot);
    ASSERT_TRUE(view);
    ASSERT_EQ(plot->Runs.Count, 3);
    PlotCurve& c = plot->Curves[0];
    plot->CurrentCurve = 0;
    for (int k : {0, 1}) {
        c.CursorRun[k] = 0;
        c.CursorOffset[k] = 0;
    }
    for (int id : {kCmdGoToX, kCmdGoToY, kCmdGoToBranch}) {
        platform::CommandState state(id);
        view->OnUpdateCommand(state);
        EXPECT_TRUE(state.Enabled()) << id;
    }
    // The sheet of each command and what its presses did.
    const auto run = [&](int command, const std::function<void(CGoToValueSheet&)>& presses) {
        std::string caption;
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CGoToValueSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            caption = sheet->Title();
            EXPECT_FALSE(sheet->HasButton(platform::dlgid::Ok) || sheet->HasButton(platform::dlgid::Cancel));
            EXPECT_TRUE(sheet->HasButton(kPerfLeftButton) && sheet->HasButton(kPerfRightButton));
            presses(*sheet);
            sheet->PressButton(kPerfCloseButton);
            return platform::dlgid::Cancel;
        });
        EXPECT_TRUE(view->OnCommand(command));
        return caption;
    };
    std::vector<double> xs;
    const double rightBefore = c.CursorX[1];
    EXPECT_EQ(run(kCmdGoToX,
                  [&](CGoToValueSheet& sheet) {
                      ASSERT_TRUE(sheet.Value());
                      EXPECT_EQ(sheet.Value()->GetText(kGoToValueEdit), "");
                      sheet.Value()->UserSetText(kGoToValueEdit, "2m");
                      sheet.PressButton(kPerfLeftButton);
                      xs.push_back(c.CursorX[0]);
                      xs.push_back(c.CursorX[1]);
                      sheet.PressButton(kPerfRightButton);
                      xs.push_back(c.CursorX[1]);
                  }),
              "Go To X");
    EXPECT_EQ(plot->modeCommand, kCmdModeCursor);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_NEAR(xs[0], 2e-3, 1e-9);
    EXPECT_EQ(xs[1], rightBefore) << "Left moves the left cursor only";
    EXPECT_NEAR(xs[2], 2e-3, 1e-9);

    // Go to Y on the 1K branch: the crossings in turn; the text stays for the next opening.
    xs.clear();
    c.CursorOffset[0] = 0;
    c.CursorX[0] = 0;
    run(kCmdGoToY, [&](CGoToValueSheet& sheet) {
        sheet.Value()->UserSetText(kGoToValueEdit, "0.5");
        for (int press = 0; press < 2; ++press) {
            sheet.PressButton(kPerfLeftButton);
            xs.push_back(c.CursorX[0]);
        }
        // The plot's keys still work: Ctrl+L tags the left cursor.
        const size_t before = plot->Objects.size();
        EXPECT_TRUE(sheet.OnSheetKey(platform::key::Letter('L'), platform::ModCtrl));
        EXPECT_EQ(plot->Objects.size(), before + 1);
    });
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 0.6931e-3, 0.002e-3);
    EXPECT_NEAR(xs[1], 2e-3 + 1e-3 * std::log((1 - std::exp(-2.0)) / 0.5), 0.002e-3);
    EXPECT_EQ(c.CursorRun[0], 0);
    EXPECT_EQ(RememberedGoToText(kCmdGoToY), "0.5");
    EXPECT_EQ(RememberedGoToText(kCmdGoToX), "2m");
    run(kCmdGoToY, [&](CGoToValueSheet& sheet) { EXPECT_EQ(sheet.Value()->GetText(kGoToValueEdit), "0.5"); });

    // Go to Branch keeps X and moves to the branch the cases choose.
    const double x = c.CursorX[0];
    EXPECT_EQ(run(kCmdGoToBranch,
                  [&](CGoToValueSheet& sheet) {
                      EXPECT_FALSE(sheet.Value());
                      const std::vector<PerformanceCaseRow>& rows = sheet.Cases().Layout().rows;
                      ASSERT_EQ(rows.size(), 1u);
                      EXPECT_EQ(rows[0].values.size(), 3u);
                      sheet.Cases().UserSelect(rows[0].combo, 2);
                      EXPECT_EQ(sheet.ChosenBranch(), 2);
                      sheet.PressButton(kPerfLeftButton);
                  }),
              "Go To Branch");
    EXPECT_EQ(c.CursorRun[0], 2);
    EXPECT_NEAR(c.CursorX[0], x, 1e-5);
    InstallPerformanceFunctions(nullptr);
}

// On a digital curve Go to Y takes one state letter; "RR" is refused.
TEST_F(McWindow, GoToYOnADigitalCurveTakesAStateLetter) {
    PerformanceFunctionChooser chooser;
    InstallPerformanceFunctions(&chooser);
    CCTDoc* doc = Load("clocky.ckt",
                       "clock\nV1 A 0 DC 1\nR1 A 0 1K\n"
                       "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO\n+ 0 0 10N 1 30N 0 50N 1 60N 0\n.MODEL IO UIO\n"
                       ".TRAN 1N 100N\n.PRINT TRAN V(A)\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "D(CLK)"}});
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    Pump();
    CG2DView* view = ViewOf(plot);
    ASSERT_TRUE(view);
    std::vector<std::string> shown;
    double before = 0, after = 0;
    {
        ScopedTestReporter texts([&](const MessageRequest& m) {
            shown.push_back(m.format() ? m.format() : "");
            return 0;
        });
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CGoToValueSheet*>(&r);
            if (!sheet) return platform::dlgid::Cancel;
            before = plot->Curves[0].CursorX[0];
            sheet->Value()->UserSetText(kGoToValueEdit, "RR");
            EXPECT_FALSE(sheet->GoTo(0));
            after = plot->Curves[0].CursorX[0];
            return platform::dlgid::Cancel;
        });
        EXPECT_TRUE(view->OnCommand(kCmdGoToY));
    }
    InstallPerformanceFunctions(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"%EIllegal state."});
    EXPECT_EQ(before, after);
}

}  // namespace
