// The Monte Carlo window over a small Monte Carlo run: its values are the
// curve's last value in each run, the histogram it paints counts them all,
// and its Statistics command writes the summary file that reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "core/preferences.h"
#include "multirun/mcprops.h"
#include "multirun/mcwindow.h"
#include "multirun/perfdlg.h"
#include "multirun/perfexpr.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "plots/curvepopup.h"
#include "multirun/series.h"
#include "platform/command.h"
#include "shell/fonts.h"
#include "tests/plots/runfixture.h"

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

    // The curve's legend popup offers histograms only, and lists this one.
    platform::Menu popup;
    BuildCurvePopup(popup, *plot, 0);
    EXPECT_TRUE(popup.IsItemEnabled(kCmdAddHistogramWindow));
    EXPECT_FALSE(popup.IsItemEnabled(kCmdAdd3DWindow));
    EXPECT_TRUE(popup.HasItem(kCmdHistogramWindowFirst));

    ASSERT_TRUE(MonteCarloWindowCommands().OnCommand(kCmdDeleteHistograms));
    Pump();
    EXPECT_TRUE(HistogramWindowsOf(*plot).empty());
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
    CMCDoc* mc = nullptr;
    {
        platform::ScopedModalAnswerer ok([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        ASSERT_EQ(AddHistogramWindow(*plot, 0, &mc), 0);
    }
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
    EXPECT_TRUE(mc->autoTitle);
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
    EXPECT_FALSE(mc->autoTitle);
    EXPECT_EQ(mc->FormatTitle(), "Yield");
    EXPECT_EQ(mc->range.lowText, "0.4");
    EXPECT_EQ(mc->range.highText, "0.6");
    EXPECT_EQ(mc->range.spacingText, FormatHistogramValue(mc->format, 0.2 / 11));
    EXPECT_TRUE(doc->IsModified());

    // A range typed on the page is the one the histogram is drawn over.
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            // Every control of the page reads whole.
            EXPECT_EQ(sheet.plot.LayoutFaults(), std::vector<std::string>{});
            sheet.plot.UserSetText(kMcSpacingEdit, "0.05");
            sheet.plot.UserSetText(kMcLowEdit, "0.4");
            sheet.plot.UserSetText(kMcHighEdit, "0.6");
            return platform::dlgid::Ok;
        });
        sheet.Run();
    }
    EXPECT_FALSE(mc->range.autoRange);
    EXPECT_EQ(mc->range.spacingText, "0.05");
    HistogramRange range = mc->range;
    const HistogramBins bins = ComputeHistogramBins(mc->values, range, mc->format);
    EXPECT_EQ(bins.bars, 4);
    EXPECT_DOUBLE_EQ(bins.low, 0.4);
    EXPECT_DOUBLE_EQ(bins.percentDisplayed, 100);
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
    CMCDoc* mc = nullptr;
    {
        platform::ScopedModalAnswerer ok([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        ASSERT_EQ(AddHistogramWindow(*plot, 0, &mc), 0);
    }
    ASSERT_TRUE(mc);
    for (const auto& [answer, bold] : {std::pair{platform::dlgid::Cancel, false}, {platform::dlgid::Ok, true}}) {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&, answer = answer](platform::ModalRequest&) {
            sheet.plot.UserClick(kMcAutoTitleBox);
            sheet.plot.UserSetText(kMcTitleEdit, "Divider");
            sheet.plot.UserClick(kMcAutoRangeBox);
            sheet.plot.UserSetText(kMcSpacingEdit, "0.05");
            sheet.plot.UserSetText(kMcLowEdit, "0.4");
            sheet.plot.UserSetText(kMcHighEdit, "0.6");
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
    MonteCarloWindowCommands().OnCommand(kCmdDeleteHistograms);
    EXPECT_EQ(records(), 0);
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
    EXPECT_EQ(mc->function, riseTime);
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
    EXPECT_EQ(mc->function, riseTime);

    // Get... chooses X_Level at half the step: 0.69 RC, each run.
    {
        CMCGetSheet sheet(*mc, 2, nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& r) {
            if (auto* chooser = dynamic_cast<CGetPerformanceDialog*>(&r)) {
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
    EXPECT_EQ(mc->function, "X_Level(V(OUT),1,1,0.5)");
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
    EXPECT_EQ(mc->function, "X_Level(V(OUT),1,1,0.5)");

    // Kept with the circuit, measured again after the next run.
    StoreHistogramWindows(*plot);
    const std::vector<double> before = mc->values;
    mc->OnCloseDocument();
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    const std::vector<CMCDoc*> back = HistogramWindowsOf(*AnalysisDocumentOf(doc));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->function, "X_Level(V(OUT),1,1,0.5)");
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
    EXPECT_TRUE(back[0]->function.empty());
    EXPECT_EQ(back[0]->label, "V(OUT)");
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
    SetCurveRows(doc, 1, {{"F", "DB(V(OUT))"}, {"F", "PH(V(OUT))"}});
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
        EXPECT_EQ(mc->function, measure);
        ASSERT_EQ(mc->values.size(), 3u);
        for (double v : mc->values) EXPECT_NEAR(v, margin, 0.05) << measure;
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
    // variable, is refused before the runs.
    const struct {
        const char* text;
        int message;
    } refused[] = {{"Peak_Y(V(IN),1,1)>0", 10435}, {"Peak_Y(V(OUT),T>1U,1)>0", 13781}};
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

// The window's Tool Bar page edits the window's own bar: Cancel leaves it as
// it was, OK hides every button (and so the bar) or moves it to the left.
TEST_F(McWindow, ToolBarPageEditsTheWindowsBar) {
    CCTDoc* doc = Load("bar.ckt", kDivider);
    CG2DDoc* plot = RunMonteCarlo(doc, "4");
    ASSERT_TRUE(plot);
    CMCDoc* mc = nullptr;
    {
        platform::ScopedModalAnswerer ok([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        ASSERT_EQ(AddHistogramWindow(*plot, 0, &mc), 0);
    }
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

}  // namespace
