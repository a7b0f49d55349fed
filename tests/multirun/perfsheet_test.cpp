// The Properties sheet of the performance and FFT windows: the rows behind
// the curve copies (Add, Delete, plot groups, the one "All" variable) without
// controls, then the sheet run over a stepped RC transient and a multi-tone
// transient: OK, Apply and Cancel on what the window measures and shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/cfanalysis.h"
#include "multirun/derivedsheet.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "multirun/ui/fftwindow.h"
#include "multirun/ui/perfsheet.h"
#include "multirun/ui/perfwindow.h"
#include "platform/dialog.h"
#include "plots/curvefunctions.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/ui/g2dview.h"
#include "tests/plots/runfixture.h"

namespace {

const char* const kSteppedRc =
    "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 10U 10M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n";

const char* const kTones =
    "tones\nV1 IN A SIN(0.1 1 1K)\nV2 A B SIN(0 0.5 3K)\nV3 B 0 SIN(0 0.25 5K 0 0 90)\nR1 IN 0 1K\n"
    ".TRAN 1U 5M 0 1U\n.STEP R1 LIST 1K 2K\n.END\n";

class DerivedSheet : public twtest::AnalysisRunTest {
protected:
    DerivedSheet() : AnalysisRunTest("tw_perf_sheet", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        InstallPerformanceWindows();
        InstallFFTWindows();
        InstallPerformanceExpressions(&performance_);
        CurrentPerformanceSpec() = PerformanceSpec{};
        g2dprops::StartPage() = 0;
    }
    void TearDown() override {
        CurrentPerformanceSpec() = PerformanceSpec{};
        g2dprops::StartPage() = 0;
        InstallPlotBinding(nullptr);
        InstallPerformance(nullptr);
        InstallCurveFunctions(nullptr);
        InstallDependentWindowKind(DependentWindowKind::Performance, nullptr);
        InstallDependentWindowKind(DependentWindowKind::FFT, nullptr);
        InstallDependentPlotWindows(nullptr);
        InstallCaseSeriesMaker(nullptr);
        InstallPlotRunStates(nullptr);
        AnalysisRunTest::TearDown();
    }
    // A performance window over the stepped RC measuring the half level.
    CPMDoc* HalfLevelWindow() {
        CCTDoc* doc = Load("rc.ckt", kSteppedRc);
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        CPMDoc* window = nullptr;
        EXPECT_EQ(AddPerformanceWindow(*AnalysisDocumentOf(doc), 0, &window), 0) << FirstShown();
        if (!window) return nullptr;
        window->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.5)";
        EXPECT_EQ(window->PrepareData(), 0) << FirstShown();
        Pump();
        return window;
    }
    // Runs `act` in the window's sheet and presses the button it returns.
    int InSheet(CPDDoc& window, const std::function<int(CPMPropSheet&)>& act, int startMode = 1) {
        auto* view = dynamic_cast<CAPView*>(window.MainView());
        if (!view) return -1;
        platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CPMPropSheet*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            const int answer = act(*sheet);
            sheet->PressButton(answer);
            return answer;
        });
        return ShowDerivedPlotProperties(*view, startMode);
    }
    PerformanceExpressions performance_;
};

// ---- the rows, without controls ------------------------------------------------------------------

TEST_F(DerivedSheet, RowsFollowTheCurveCopiesThroughAddAndDelete) {
    CPMDoc* window = HalfLevelWindow();
    ASSERT_NE(window, nullptr);
    plotprops::SheetState state(*window);
    state.TakeCopies();
    multirun::DerivedSheetRows rows(state, *window);
    rows.Open();
    ASSERT_EQ(rows.Working.size(), 1u);
    const int32_t firstId = rows.Working[0].PlotId;
    const int grids[2] = {5, 5};

    // With one curve Delete does nothing.
    EXPECT_FALSE(rows.Delete());
    EXPECT_EQ(state.CurveCount, 1);

    // Add copies the selected row and curve and selects the copy.
    ASSERT_EQ(rows.Add(grids), 1);
    EXPECT_EQ(state.CurveCount, 2);
    EXPECT_EQ(state.SelectedCurve, 1);
    ASSERT_EQ(rows.Working.size(), 2u);
    EXPECT_EQ(rows.Working[1].Source.Expression, "X_Level(V(OUT),1,1,0.5)");
    EXPECT_NE(rows.Working[1].PlotId, firstId);
    EXPECT_EQ(state.WorkingCurves[1].CurveId, rows.Working[1].PlotId);
    EXPECT_EQ(state.WorkingCurves[1].Style.lineColor, state.WorkingCurves[0].Style.lineColor);

    // The first row deleted, its identifier is still the opening's: a new
    // row does not take it before the sheet closes.
    const int32_t secondId = rows.Working[1].PlotId;
    state.SelectedCurve = 0;
    ASSERT_TRUE(rows.Delete());
    ASSERT_EQ(rows.Working.size(), 1u);
    EXPECT_EQ(rows.Working[0].PlotId, secondId);
    EXPECT_EQ(state.WorkingCurves[0].CurveId, secondId);
    ASSERT_EQ(rows.Add(grids), 1);
    EXPECT_NE(rows.Working[1].PlotId, firstId);
    EXPECT_NE(rows.Working[1].PlotId, secondId);
    EXPECT_EQ(static_cast<int>(state.WorkingCurves.size()), state.CurveCount);
}

// A stepping panel above the tenth that steps on its own gives the Plot
// page all twenty case choices; stepped together, ten serve, as for a
// spectrum's page.
TEST_F(DerivedSheet, PlotPageHoldsTwentyCaseChoicesWhenAHighPanelStepsAlone) {
    CPMDoc* window = HalfLevelWindow();
    ASSERT_NE(window, nullptr);
    struct HighPanel final : PlotRunStatePort {
        PlotRunStatePort* real = nullptr;
        bool simultaneous = false;
        int ReadRunState(PlotRunState& state) override {
            const int rc = real->ReadRunState(state);
            state.stepping = true;
            state.simultaneous = simultaneous;
            state.panels[10].enabled = true;
            return rc;
        }
    } high;
    high.real = &PlotRunStates();
    PlotRunStatePort* before = InstallPlotRunStates(&high);
    struct Case {
        bool simultaneous, fft;
        int panels;
    };
    for (const Case c : {Case{false, false, 20}, Case{true, false, 10}, Case{false, true, 10}}) {
        SCOPED_TRACE(std::to_string(c.simultaneous) + std::to_string(c.fft));
        high.simultaneous = c.simultaneous;
        plotprops::SheetState state(*window);
        CPMPlotPage page(state, c.fft);
        EXPECT_EQ(page.PanelCount, c.panels);
        int combos = 0;
        for (const platform::ControlDesc& control : page.Description().controls)
            combos += control.id >= plotpage::PanelComboFirst && control.id < plotpage::PanelComboFirst + 20;
        EXPECT_EQ(combos, c.fft ? 0 : c.panels);
    }
    InstallPlotRunStates(before);
}

TEST_F(DerivedSheet, CaseChoicesAndPlotGroups) {
    CPMDoc* window = HalfLevelWindow();
    ASSERT_NE(window, nullptr);
    plotprops::SheetState state(*window);
    state.TakeCopies();
    multirun::DerivedSheetRows rows(state, *window);
    rows.Open();
    const int grids[2] = {5, 5};
    ASSERT_EQ(rows.Add(grids), 1);

    // A curve over temperature cannot join a group of curves over R1.
    rows.Working[1].Source.XVariable = kVarTemperature;
    state.WorkingCurves[1].PlotNumber = 2;
    state.SelectedCurve = 1;
    EXPECT_FALSE(rows.MoveToGroup(1, false));
    EXPECT_EQ(state.WorkingCurves[1].PlotNumber, 2);
    rows.Working[1].Source.XVariable = rows.Working[0].Source.XVariable;
    EXPECT_TRUE(rows.MoveToGroup(1, false));
    EXPECT_EQ(state.WorkingCurves[1].PlotNumber, 1);

    // Besides X, one variable shows all its cases: "All" chosen for a second
    // one puts the first back to its first case, in every row.
    struct Case {
        const char* what;
        int32_t temperatureBefore, stepBefore[2];
        int changed;
        int32_t temperatureAfter, stepAfter[2];
    };
    const Case cases[] = {
        {"second panel joins", 0, {AllCases, AllCases}, kVarStepBase + 1, 0, {0, AllCases}},
        {"temperature joins", AllCases, {AllCases, 3}, kVarTemperature, AllCases, {0, 3}},
        {"a plain case changes nothing else", AllCases, {2, 0}, kVarStepBase + 1, AllCases, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlotSource& source = rows.Working[1].Source;
        source.TemperatureCase = c.temperatureBefore;
        source.StepCase[0] = c.stepBefore[0];
        source.StepCase[1] = c.stepBefore[1];
        rows.Working[0].Source.StepCase[0] = AllCases;
        rows.Working[0].Source.StepCase[1] = 5;
        rows.ChooseCases(c.changed);
        EXPECT_EQ(source.TemperatureCase, c.temperatureAfter);
        EXPECT_EQ(source.StepCase[0], c.stepAfter[0]);
        EXPECT_EQ(source.StepCase[1], c.stepAfter[1]);
        // The other row takes the pattern of "All", keeping its other cases.
        EXPECT_EQ(rows.Working[0].Source.StepCase[0] == AllCases, c.stepAfter[0] == AllCases);
        EXPECT_EQ(rows.Working[0].Source.StepCase[1], c.stepAfter[1] == AllCases ? AllCases : 5);
    }
}

// The curves of a plot group share one X range, and one Y range with Same Y
// Scales: an Auto Scale flag set on one row goes to the rows that share the
// range, and a curve joining a group leaves the group fitted only when every
// row of it was.
TEST_F(DerivedSheet, AutoScaleFlagsFollowThePlotGroup) {
    CPMDoc* window = HalfLevelWindow();
    ASSERT_NE(window, nullptr);
    plotprops::SheetState state(*window);
    state.TakeCopies();
    multirun::DerivedSheetRows rows(state, *window);
    rows.Open();
    const int grids[2] = {5, 5};
    ASSERT_EQ(rows.Add(grids), 1);
    ASSERT_EQ(rows.Add(grids), 2);
    struct Case {
        const char* what;
        int axis;
        bool sameY;
        int32_t after[3];  // the flag of the axis in rows 0, 1, 2
    };
    // Rows 0 and 1 in group 1, row 2 in group 2; row 0 is switched off.
    const Case cases[] = {
        {"X goes to the group", kAxisX, false, {0, 0, 1}},
        {"Y stays with its row", kAxisY, false, {0, 1, 1}},
        {"Y goes to the group with Same Y Scales", kAxisY, true, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i) {
            state.WorkingCurves[static_cast<size_t>(i)].PlotNumber = i < 2 ? 1 : 2;
            rows.Working[static_cast<size_t>(i)].Axis[kAxisX].AutoScale = 1;
            rows.Working[static_cast<size_t>(i)].Axis[kAxisY].AutoScale = 1;
        }
        state.SelectedCurve = 0;
        rows.SetAutoScale(c.axis, false, c.sameY);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rows.Working[static_cast<size_t>(i)].Axis[c.axis].AutoScale, c.after[i]) << i;
        EXPECT_EQ(rows.Working[0].Axis[1 - c.axis].AutoScale, 1);
    }

    // Row 2 (fitted) joins group 1, whose rows keep their X range: the
    // group keeps its range; Y joins in only with Same Y Scales.
    const struct {
        bool sameY;
        int32_t y[3];
    } joins[] = {{false, {0, 1, 1}}, {true, {0, 0, 0}}};
    for (const auto& j : joins) {
        SCOPED_TRACE(j.sameY);
        for (int i = 0; i < 3; ++i) {
            state.WorkingCurves[static_cast<size_t>(i)].PlotNumber = i < 2 ? 1 : 2;
            rows.Working[static_cast<size_t>(i)].Axis[kAxisX].AutoScale = i == 2 ? 1 : 0;
            rows.Working[static_cast<size_t>(i)].Axis[kAxisY].AutoScale = i == 0 ? 0 : 1;
        }
        state.SelectedCurve = 2;
        ASSERT_TRUE(rows.MoveToGroup(1, j.sameY));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows.Working[static_cast<size_t>(i)].Axis[kAxisX].AutoScale, 0) << i;
            EXPECT_EQ(rows.Working[static_cast<size_t>(i)].Axis[kAxisY].AutoScale, j.y[i]) << i;
        }
    }
}

// ---- the sheet ---------------------------------------------------------------------------------

TEST_F(DerivedSheet, AddThroughTheSheetMeasuresTheNewCurveOnEveryRun) {
    CPMDoc* window = HalfLevelWindow();
    ASSERT_NE(window, nullptr);
    window->rows[0].Source.Expression = "Rise_Time(V(OUT),1,1,0.1,0.9)";
    ASSERT_EQ(window->PrepareData(), 0);
    std::vector<std::string> pages;
    const int result = InSheet(*window, [&](CPMPropSheet& sheet) {
        for (int i = 0; i < sheet.PageCount(); ++i) pages.push_back(sheet.GetPage(i)->Description().caption);
        CPMPlotPage* page = sheet.PerformancePage();
        if (!page) return platform::dlgid::Cancel;
        page->AddCurve();
        page->SetText(plotpage::ExpressionEdit, "X_Level(V(OUT),1,1,0.5)");
        page->OnControl(plotpage::ExpressionEdit, platform::Notify::TextChanged);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(result, platform::dlgid::Ok);
    EXPECT_EQ(pages, (std::vector<std::string>{"Plot", "Scales and Formats", "Colors, Fonts, and Lines", "Tool Bar"}));
    ASSERT_EQ(window->rows.size(), 2u);
    EXPECT_EQ(window->rows[1].Source.Expression, "X_Level(V(OUT),1,1,0.5)");
    ASSERT_EQ(window->CurveCount(), 2);
    ASSERT_EQ(window->data.at(1).Branches.size(), 1u);
    const auto& half = window->data[1].Branches[0];
    ASSERT_EQ(half.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(half[i].Y, 1e-3 * static_cast<double>(i + 1) * std::log(2.0), 1e-3 * 0.005) << i;
    // The rise times stay as they were beside them.
    EXPECT_NEAR(window->data[0].Branches.at(0).at(0).Y, 1e-3 * std::log(9.0), 1e-3 * 0.01);
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

TEST_F(DerivedSheet, CancelPutsBackRowsCurvesAndStylesEvenAfterApply) {
    CPMDoc* window = HalfLevelWindow();
    ASSERT_NE(window, nullptr);
    const multirun::PerformancePlotRow before = window->rows[0];
    const CurveStyle style = window->styles[0];
    // Cancel after Add: the row count of the opening.
    InSheet(*window, [&](CPMPropSheet& sheet) {
        sheet.PerformancePage()->AddCurve();
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(window->rows.size(), 1u);
    EXPECT_EQ(window->CurveCount(), 1);

    // Cancel after Apply: rows, curves, groups and styles of the opening.
    InSheet(*window, [&](CPMPropSheet& sheet) {
        sheet.PerformancePage()->AddCurve();
        sheet.State().WorkingCurves[0].PlotNumber = 2;
        sheet.State().WorkingCurves[0].Hidden = 1;
        sheet.PressButton(platform::dlgid::Apply);
        EXPECT_EQ(window->rows.size(), 2u);
        EXPECT_EQ(window->CurveCount(), 2);
        EXPECT_EQ(window->rows[0].PlotNumber, 2);
        return platform::dlgid::Cancel;
    });
    ASSERT_EQ(window->rows.size(), 1u);
    ASSERT_EQ(window->CurveCount(), 1);
    EXPECT_EQ(window->rows[0].Source.Expression, before.Source.Expression);
    EXPECT_EQ(window->rows[0].PlotNumber, before.PlotNumber);
    EXPECT_EQ(window->rows[0].Hidden, 0);
    EXPECT_EQ(window->Curves[0].Hidden, 0);
    EXPECT_EQ(window->rows[0].PlotId, before.PlotId);
    EXPECT_EQ(window->styles[0].lineColor, style.lineColor);
    EXPECT_EQ(window->Curves[0].Style.lineColor, style.lineColor);
    EXPECT_EQ(window->data.at(0).Branches.at(0).size(), 3u);
}

// The Auto Scale boxes of the Scales and Formats page: off, the range typed
// beside it stays over the next runs and goes into the circuit's record;
// on again, the next run fits the axis to the measured values.
TEST_F(DerivedSheet, AutoScaleBoxKeepsTheTypedRangeOverTheNextRuns) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*AnalysisDocumentOf(doc), 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    window->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    ASSERT_EQ(window->PrepareData(), 0) << FirstShown();
    Pump();
    // Fitted, the Y axis ends well below 5 ms (the largest value is 2.08 ms).
    ASSERT_LT(window->Curves[0].RangeHigh[kAxisY], 4e-3);

    auto edit = [&](bool autoScale, const char* low, const char* high) {
        bool boxes = false, checked = !autoScale;
        const int result = InSheet(*window, [&](CPMPropSheet& sheet) {
            sheet.UserSelectPage(1);
            CG2DFormatPage* page = sheet.FormatPage();
            if (!page) return platform::dlgid::Cancel;
            for (const platform::ControlDesc& c : page->Description().controls)
                if (c.id == g2dprops::AutoScale[kAxisY]) boxes = c.kind == platform::ControlKind::CheckBox;
            checked = page->GetCheck(g2dprops::AutoScale[kAxisY]) != 0;
            page->UserClick(g2dprops::AutoScale[kAxisY]);
            // Each end is taken as the focus leaves its edit.
            for (const auto& [id, text] :
                 {std::pair{g2dprops::RangeLow[kAxisY], low}, {g2dprops::RangeHigh[kAxisY], high}})
                if (text) {
                    page->UserSetText(id, text);
                    page->CommitEdits();
                }
            return platform::dlgid::Ok;
        });
        EXPECT_EQ(result, platform::dlgid::Ok);
        EXPECT_TRUE(boxes);
        // The box showed the row's flag before the click.
        EXPECT_EQ(checked, !autoScale);
    };
    edit(false, "0", "5m");
    ASSERT_EQ(window->rows.size(), 1u);
    EXPECT_EQ(window->rows[0].Axis[kAxisY].AutoScale, 0);
    EXPECT_EQ(window->rows[0].Axis[kAxisX].AutoScale, 1);
    EXPECT_DOUBLE_EQ(window->rows[0].Axis[kAxisY].High, 5e-3);
    AnalysisWindow* record = window->Record();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->curves.size(), 1u);
    EXPECT_EQ(record->curves[0]->range.autoScaleY, 0);
    EXPECT_EQ(record->curves[0]->range.autoScaleX, 1);
    EXPECT_DOUBLE_EQ(record->curves[0]->range.rangeMinY, 0);
    EXPECT_DOUBLE_EQ(record->curves[0]->range.rangeMaxY, 5e-3);

    auto rerun = [&]() -> CPMDoc* {
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        const std::vector<CPMDoc*> open = PerformanceWindowsOf(*AnalysisDocumentOf(doc));
        return open.size() == 1 && open[0]->CurveCount() == 1 ? open[0] : nullptr;
    };
    window = rerun();
    ASSERT_NE(window, nullptr);
    EXPECT_DOUBLE_EQ(window->Curves[0].RangeLow[kAxisY], 0);
    EXPECT_DOUBLE_EQ(window->Curves[0].RangeHigh[kAxisY], 5e-3);
    EXPECT_LE(window->Curves[0].RangeLow[kAxisX], 1000.0);
    EXPECT_GE(window->Curves[0].RangeHigh[kAxisX], 3000.0);

    edit(true, nullptr, nullptr);
    EXPECT_EQ(window->rows[0].Axis[kAxisY].AutoScale, 1);
    window = rerun();
    ASSERT_NE(window, nullptr);
    EXPECT_LT(window->Curves[0].RangeHigh[kAxisY], 4e-3);
    EXPECT_GE(window->Curves[0].RangeHigh[kAxisY], 3e-3 * std::log(2.0) * 0.999);
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// A new window's sheet given another function: OK shows the new curve on
// axes fitted to it (the Auto Scale boxes are on), not on the axes of the
// default function's point; the title names what lies along X.
TEST_F(DerivedSheet, OkOnAnotherFunctionFitsTheAxesThatAutoScale) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CPMDoc* window = nullptr;
    ASSERT_EQ(AddPerformanceWindow(*AnalysisDocumentOf(doc), 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    Pump();
    std::string titleField;
    const int result = InSheet(*window, [&](CPMPropSheet& sheet) {
        CPMPlotPage* page = sheet.PerformancePage();
        if (!page) return platform::dlgid::Cancel;
        page->SetText(plotpage::ExpressionEdit, "X_Level(V(OUT),1,1,0.5)");
        page->OnControl(plotpage::ExpressionEdit, platform::Notify::TextChanged);
        sheet.PressButton(platform::dlgid::Apply);
        titleField = page->GetText(plotpage::TitleEdit);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(result, platform::dlgid::Ok);
    ASSERT_EQ(window->CurveCount(), 1);
    ASSERT_EQ(window->rows[0].Axis[kAxisX].AutoScale, 1);
    ASSERT_EQ(window->rows[0].Axis[kAxisY].AutoScale, 1);
    const PlotCurve& c = window->Curves[0];
    // The resistor steps 1K to 3K; the half level comes at 0.69, 1.39 and 2.08 ms.
    EXPECT_LE(c.RangeLow[kAxisX], 1000.0);
    EXPECT_GE(c.RangeHigh[kAxisX], 3000.0);
    EXPECT_LT(c.RangeHigh[kAxisX], 1e5);
    EXPECT_GE(c.RangeHigh[kAxisY], 3e-3 * std::log(2.0) * 0.999);
    EXPECT_LT(c.RangeHigh[kAxisY], 4e-3);
    EXPECT_LE(c.RangeLow[kAxisY], 1e-3 * std::log(2.0));
    const std::string title = window->FormatTitle();
    EXPECT_EQ(title.rfind("X_Level(V(OUT),1,1,0.5) vs ", 0), 0u) << title;
    EXPECT_EQ(titleField, title) << "the Title field after Apply";
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// Add Performance Window opens the new window's sheet on its first page, on
// the new curve; Cancel there takes the window and its record away again.
TEST_F(DerivedSheet, TheAddCommandKeepsTheWindowOnlyAfterOk) {
    CCTDoc* doc = Load("rc.ckt", kSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    const auto records = [&] {
        size_t n = 0;
        for (const auto& w : CircuitAnalysisSettings(doc)->kinds[0].windows) n += w && w->type == kWindowPerformance;
        return n;
    };
    g2dprops::StartPage() = 2;
    for (const int answer : {platform::dlgid::Cancel, platform::dlgid::Ok}) {
        SCOPED_TRACE(answer);
        int opened = -1, page = -1;
        platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CPMPropSheet*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            opened = sheet->State().CurveCount;
            page = sheet->PageIndex(sheet->ActivePage());
            sheet->PressButton(answer);
            return answer;
        });
        ASSERT_TRUE(PerformanceWindowCommands().OnCommand(kCmdAddPerformance));
        Pump();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(page, 0);
        const size_t open = PerformanceWindowsOf(*plot).size();
        EXPECT_EQ(open, answer == platform::dlgid::Ok ? 1u : 0u);
        EXPECT_EQ(records(), open);
    }
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

TEST_F(DerivedSheet, FftPageChoosesTheKindAndOnlyWaveformsOverTime) {
    CCTDoc* doc = Load("tones.ckt", kTones);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}, {"V(IN)", "V(A)"}});
    SetString(&Limits(doc, 0).fft.points, "1024");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CFFTDoc* window = nullptr;
    ASSERT_EQ(AddFFTWindow(*AnalysisDocumentOf(doc), 0, &window), 0) << FirstShown();
    ASSERT_NE(window, nullptr);
    Pump();
    ASSERT_NEAR(window->spectra.at(0).at(0).at(15).Y, 0.5, 1e-3);

    struct Kind {
        int button;
        double bar;  // the 3 kHz bar
    };
    const Kind kinds[] = {{kFFTPlotDecibels, 20 * std::log10(0.5)}, {kFFTPlotMagnitude, 0.5}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.button);
        std::vector<std::string> waveforms;
        InSheet(*window, [&](CPMPropSheet& sheet) {
            CPMPlotPage* page = sheet.PerformancePage();
            for (int i = 0; i < page->Count(perfsheet::WaveformCombo); ++i)
                waveforms.push_back(page->GetItemText(perfsheet::WaveformCombo, i));
            for (int kind = kFFTPlotMagnitude; kind <= kFFTPlotImaginary; ++kind) page->SetCheck(kind, kind == k.button);
            page->OnControl(k.button, platform::Notify::Clicked);
            return platform::dlgid::Ok;
        });
        EXPECT_EQ(waveforms, (std::vector<std::string>{"V(IN)"}));
        EXPECT_EQ(window->rows.at(0).Source.FFTPlotKind, k.button);
        EXPECT_NEAR(window->spectra.at(0).at(0).at(15).Y, k.bar, 1e-3);
    }
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

// What the Scales and Formats page chose (a value format, units, a log axis)
// goes into the window's record with OK and comes back when the next run
// opens the closed window again; OK with nothing changed, or Cancel after
// Apply, leaves the record as the new window made it (with the default
// formats of its kind). The FFT window's page has the same Auto Scale boxes
// as the performance window's.
TEST_F(DerivedSheet, FormatsChosenOnThePageLiveInTheRecord) {
    struct Case {
        const char* what;
        bool fft;
        int logAxis;
    };
    for (const Case& c : {Case{"performance", false, kAxisX}, Case{"FFT", true, kAxisY}}) {
        SCOPED_TRACE(c.what);
        CCTDoc* doc = Load(c.fft ? "tones.ckt" : "rc.ckt", c.fft ? kTones : kSteppedRc);
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        if (c.fft) {
            SetCurveRows(doc, 0, {{"T", "V(IN)"}});
            SetString(&Limits(doc, 0).fft.points, "1024");
        }
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        CG2DDoc* analysis = AnalysisDocumentOf(doc);
        CPDDoc* window = nullptr;
        if (c.fft) {
            CFFTDoc* made = nullptr;
            ASSERT_EQ(AddFFTWindow(*analysis, 0, &made), 0) << FirstShown();
            window = made;
        } else {
            CPMDoc* made = nullptr;
            ASSERT_EQ(AddPerformanceWindow(*analysis, 0, &made), 0) << FirstShown();
            made->rows[0].Source.Expression = "X_Level(V(OUT),1,1,0.5)";
            ASSERT_EQ(made->PrepareData(), 0) << FirstShown();
            window = made;
        }
        ASSERT_NE(window, nullptr);
        Pump();
        auto range = [&]() -> PlotRangeCurve* {
            AnalysisWindow* record = window ? window->Record() : nullptr;
            return record && record->curves.size() == 1 ? &record->curves[0]->range : nullptr;
        };
        ASSERT_NE(range(), nullptr);
        // A new window's curve holds linear axes and the default formats.
        EXPECT_EQ(range()->linearX, 1);
        EXPECT_EQ(range()->linearY, 1);
        const std::string madeValueY = range()->formats.valueY.text;
        const std::string madeUnitsY = range()->formats.scaleUnitsY ? range()->formats.scaleUnitsY : "";
        auto plain = [&] {
            const PlotRangeCurve* r = range();
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->linearX, 1);
            EXPECT_EQ(r->linearY, 1);
            EXPECT_EQ(std::string(r->formats.valueY.text), madeValueY);
            EXPECT_EQ(std::string(r->formats.scaleUnitsY ? r->formats.scaleUnitsY : ""), madeUnitsY);
        };
        ASSERT_NO_FATAL_FAILURE(plain());

        bool boxes = false;
        std::string gridX;
        EXPECT_EQ(InSheet(*window, [&](CPMPropSheet& sheet) {
            sheet.UserSelectPage(1);
            for (const platform::ControlDesc& d : sheet.FormatPage()->Description().controls)
                if (d.id == g2dprops::AutoScale[kAxisX]) boxes = d.kind == platform::ControlKind::CheckBox;
            gridX = sheet.FormatPage()->GetText(g2dprops::Grid[kAxisX]);
            return platform::dlgid::Ok;
        }), platform::dlgid::Ok);
        EXPECT_TRUE(boxes);
        // The X grid spacing shown is the one drawn, also over the FFT
        // window's fixed frequency range.
        ASSERT_EQ(window->CurveCount(), 1);
        const double drawnGridX = window->Curves[0].GridStep[kAxisX];
        EXPECT_GT(drawnGridX, 0);
        EXPECT_NEAR(std::strtod(gridX.c_str(), nullptr), drawnGridX, drawnGridX * 1e-6) << gridX;
        ASSERT_NO_FATAL_FAILURE(plain());

        auto choose = [&](CPMPropSheet& sheet) {
            sheet.UserSelectPage(1);
            CG2DFormatPage* page = sheet.FormatPage();
            FormatSpec five;
            ParseFormatSpec(&five, "5E");
            page->rules.SetFormat(kAxisY, true, five);
            page->rules.SetUnitsText(kAxisY, "Vx");
            page->rules.SetLog(c.logAxis, true);
        };
        // Cancel after Apply: the record is as the window made it again.
        EXPECT_EQ(InSheet(*window, [&](CPMPropSheet& sheet) {
            choose(sheet);
            sheet.PressButton(platform::dlgid::Apply);
            EXPECT_EQ(range() ? range()->formats.valueY.text : std::string(), "5E");
            return platform::dlgid::Cancel;
        }), platform::dlgid::Cancel);
        ASSERT_NO_FATAL_FAILURE(plain());

        EXPECT_EQ(InSheet(*window, [&](CPMPropSheet& sheet) {
            choose(sheet);
            return platform::dlgid::Ok;
        }), platform::dlgid::Ok);
        PlotRangeCurve* r = range();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::string(r->formats.valueY.text), "5E");
        ASSERT_NE(r->formats.scaleUnitsY, nullptr);
        EXPECT_EQ(std::string(r->formats.scaleUnitsY), "Vx");
        EXPECT_EQ(c.logAxis == kAxisX ? r->linearX : r->linearY, 0);
        EXPECT_EQ(c.logAxis == kAxisX ? r->linearY : r->linearX, 1);

        // Closed, then opened again by the next run from the record alone.
        window->OnCloseDocument();
        window = nullptr;
        Pump();
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        analysis = AnalysisDocumentOf(doc);
        if (c.fft) {
            const std::vector<CFFTDoc*> open = FFTWindowsOf(*analysis);
            ASSERT_EQ(open.size(), 1u);
            window = open[0];
        } else {
            const std::vector<CPMDoc*> open = PerformanceWindowsOf(*analysis);
            ASSERT_EQ(open.size(), 1u);
            window = open[0];
        }
        ASSERT_EQ(window->CurveCount(), 1);
        const PlotCurve& curve = window->Curves[0];
        EXPECT_EQ(std::string(curve.ValueFormat[kAxisY].text), "5E");
        EXPECT_EQ(curve.UnitsText[kAxisY], "Vx");
        EXPECT_EQ(curve.AxisLinear[c.logAxis], 0);
        EXPECT_EQ(curve.AxisLinear[1 - c.logAxis], 1);
        window->OnCloseDocument();
        Pump();
    }
    EXPECT_TRUE(shown_.empty()) << FirstShown();
}

}  // namespace
