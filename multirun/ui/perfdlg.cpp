/*
 * Runs the performance function chooser in two modes on one sheet: Get returns a function as text,
 * and Go To, selected by passing a cursor view, measures at once and moves the plot cursors. The
 * sheet owns a Performance page, which edits a shared PerformanceChoice, and a Cases page, whose
 * selections are turned into a run number. A Go To button press reads the edits into the choice,
 * measures on the chosen run, places the cursors and advances N. PerformanceFunctionChooser copies
 * the program's current specification in before a sheet opens and copies the result back
 * afterwards.
 */
#include "multirun/ui/perfdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "analysis/start.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/numbers.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "multirun/ui/gotovalue.h"
#include "multirun/ui/perfdiagram.h"
#include "multirun/perfexpr.h"
#include "multirun/perfplot.h"
#include "plots/ui/apview.h"
#include "plots/g2ddoc.h"
#include "plots/ui/plotcursorview.h"
#include "plots/ui/plotpage.h"

namespace {

platform::Point pd_position{-1, -1};

platform::DialogDesc pd_PerformanceDesc(bool goTo) {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Performance";
    d.cx = 392;
    // Go To is taller, to make room for the result line added at the end.
    d.cy = goTo ? 196 : 167;
    d.controls = {
        {ControlKind::Static, kPerfFunctionLabel, "Function", 7, 7, 60, 8, 0},
        {ControlKind::ListBox, kPerfFunctionList, "", 7, 17, 80, 110, 0},
        {ControlKind::Static, kPerfExpressionLabel, "Expression", 95, 7, 60, 8, 0},
        {ControlKind::ComboBox, kPerfExpressionCombo, "", 95, 17, 158, 90, 0},
        {ControlKind::Static, kPerfConditionLabel, "Boolean", 95, 36, 50, 8, 0},
        {ControlKind::Edit, kPerfConditionEdit, "", 150, 34, 103, 13, 0},
        {ControlKind::Static, kPerfParamLabelFirst, "N", 95, 54, 50, 8, 0},
        {ControlKind::Edit, kPerfParamEditFirst, "", 150, 52, 70, 13, 0},
        {ControlKind::Static, kPerfParamLabelFirst + 1, "", 95, 72, 50, 8, 0},
        {ControlKind::Edit, kPerfParamEditFirst + 1, "", 150, 70, 70, 13, 0},
        {ControlKind::Static, kPerfParamLabelFirst + 2, "", 95, 90, 50, 8, 0},
        {ControlKind::Edit, kPerfParamEditFirst + 2, "", 150, 88, 70, 13, 0},
        {ControlKind::Button, kPerfDefaultButton, "Default Parameters", 95, 108, 90, 14, 0},
        {ControlKind::OwnerButton, kPerfDiagram, "", 262, 7, 123, 118, platform::style::NoTabStop},
        {ControlKind::Static, kPerfDescriptionText, "", 7, 130, 378, 10, 0},
        {ControlKind::Static, kPerfPromptText, "", 7, 142, 378, 18, 0},
    };
    // Go To's result line, below the description.
    if (goTo) d.controls.push_back({ControlKind::Static, kPerfResultText, "", 7, 164, 378, 12, 0});
    return d;
}

// The Cases page: its lists stand in two columns.
platform::DialogDesc pd_CasesDesc(const std::vector<PerformanceCaseRow>& cases) {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Cases";
    d.cx = 392;
    d.cy = 60;
    if (cases.empty())
        d.controls.push_back({ControlKind::Static, kPerfCasesNote, "The plot has a single branch.", 7, 7, 300, 8, 0});
    for (size_t k = 0; k < cases.size(); ++k) {
        // Rows alternate between the columns, two to a line: row 3 lands at x = 200 and y = 7 + 16
        // * 1 = 23.
        const int x = k % 2 ? 200 : 7, y = 7 + 16 * static_cast<int>(k / 2);
        // Label ids run parallel to the combo ids, offset by panel number; the temperature row has
        // an id of its own.
        const int label = cases[k].temperature ? kPerfCaseLabelTemperature
                                               : kPerfCaseLabelFirst + (cases[k].combo - kPerfCaseFirst);
        d.controls.push_back({ControlKind::Static, label, cases[k].label, x, y + 2, 80, 8, platform::style::NoPrefix});
        d.controls.push_back({ControlKind::ComboBox, cases[k].combo, "", x + 84, y, 100, 90, 0});
    }
    return d;
}

std::string pd_Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.8g", v);
    TrimExponent(text);
    return text;
}

// The function of list position `row`: the list leaves Phase_Margin out
// outside AC, so positions and indexes agree.
int pd_FunctionCount(bool ac) { return ac ? kPerformanceFunctionCount : kPerfPhaseMargin; }

}  // namespace

int PerformanceCaseRow::IndexOfRun(int run) const {
    // Runs are laid out as one block per temperature, and within a block a panel's value changes
    // after each stride runs. With 6 runs per temperature, stride 2 and count 3, run 9 is 3 within
    // its block, 3 / 2 = 1, so value index 1; its temperature index is 9 / 6 = 1. The max calls
    // keep zero fields from dividing by zero.
    if (run < 0) return -1;
    if (temperature) return run / std::max(1, runsPerTemperature);
    return (run % std::max(1, runsPerTemperature)) / std::max(1, stride) % std::max(1, count);
}

PerformanceCasesLayout PerformanceCases(const PlotRunState& state) {
    PerformanceCasesLayout layout;
    bool high = false;
    // Panels from index 5 up have no place in the short layout, so an enabled one calls for the
    // long layout unless the panels step simultaneously.
    for (int panel = 5; panel < plotpage::PanelControlCount; ++panel) high = high || state.panels[panel].enabled;
    if (high && !(state.stepping && state.simultaneous)) layout.dialog = kPerfCasesLong;
    const int panels = layout.dialog == kPerfCasesShort ? 5 : plotpage::PanelControlCount;
    std::vector<PerformanceCaseRow>& rows = layout.rows;
    const int perTemperature = std::max(1, state.runsPerTemperature);
    // The long layout has no temperature row. RunOfCases takes the lowest matching run, so such a
    // choice lands in the first temperature block.
    if (state.temperatureList && layout.dialog == kPerfCasesShort) {
        PerformanceCaseRow row;
        row.combo = kPerfCaseTemperature;
        row.label = "Temperature";
        row.temperature = true;
        row.variable = kVarTemperature;
        row.runsPerTemperature = perTemperature;
        // Looks at the first run of each temperature block: 12 runs with 6 per temperature read
        // runs 0 and 6.
        for (int run = 0; run < state.RunCount(); run += perTemperature) {
            char text[40];
            std::snprintf(text, sizeof text, "%g", state.Run(run)->Temperature);
            row.values.push_back(text);
        }
        row.count = static_cast<int>(row.values.size());
        // A single temperature offers no choice and gets no row. The count is taken before the row
        // is moved away.
        if (row.count > 1) rows.push_back(std::move(row));
    }
    if (state.monteCarlo && state.monteCarloCases > 1) {
        PerformanceCaseRow row;
        row.combo = kPerfCaseFirst;
        row.label = "Case";
        row.variable = kVarCase;
        row.runsPerTemperature = perTemperature;
        row.count = state.monteCarloCases;
        // Monte Carlo cases are shown counting from 1, while the row's index counts from 0.
        for (int c = 0; c < row.count; ++c) row.values.push_back(std::to_string(c + 1));
        rows.push_back(std::move(row));
    }
    // Monte Carlo runs exclude step rows, so the Case row can use the first combo id without a
    // clash.
    for (int panel = 0; panel < panels && !state.monteCarlo; ++panel) {
        if (!state.PanelStepping(panel)) continue;
        const StepPanelState& p = state.panels[panel];
        PerformanceCaseRow row;
        row.combo = kPerfCaseFirst + panel;
        row.label = FormatStepName(state, panel);
        row.variable = kVarStepBase + panel;
        row.runsPerTemperature = perTemperature;
        row.stride = std::max(1, p.stride);
        row.count = std::max(1, p.valueCount);
        for (int k = 0; k < row.count; ++k) {
            // k * stride is the first run at which this panel reaches value k, the reverse of
            // IndexOfRun. A value without text is shown by its position, counted from 1.
            std::string text = FormatStepValue(state, panel, k * row.stride);
            row.values.push_back(text.empty() ? std::to_string(k + 1) : text);
        }
        rows.push_back(std::move(row));
    }
    return layout;
}

std::vector<PerformanceCaseRow> PerformanceCaseRows(const PlotRunState& state) { return PerformanceCases(state).rows; }

int RunOfCases(const std::vector<PerformanceCaseRow>& rows, const std::vector<int>& chosen, int runs) {
    // A linear search for the lowest run that agrees with each choice; a missing or negative
    // choice matches anything. With 6 runs, rows of stride 1 count 2 and stride 2 count 3, and
    // choices 1 and 2, the result is run 5. The result is -1 when nothing matches.
    for (int run = 0; run < runs; ++run) {
        bool match = true;
        for (size_t k = 0; k < rows.size() && match; ++k)
            match = k >= chosen.size() || chosen[k] < 0 || rows[k].IndexOfRun(run) == chosen[k];
        if (match) return run;
    }
    return -1;
}

int CaseRowOfVariable(const std::vector<PerformanceCaseRow>& rows, int32_t variable) {
    for (size_t k = 0; k < rows.size(); ++k)
        if (variable != kVarNone && rows[k].variable == variable) return static_cast<int>(k);
    return -1;
}

PerformanceChoice::PerformanceChoice() {
    // Arguments are kept per function, so switching back to a function brings its earlier values
    // with it.
    for (int f = 0; f < kPerformanceFunctionCount; ++f)
        for (int k = 0; k < 3; ++k) args[f][k] = PerformanceFunctionTable[f].DefaultArgs[k];
}

bool PerformanceChoice::Take(const std::string& text) {
    PerformanceSpec read;
    // Parsing goes into a local, so text that cannot be read leaves the choice unchanged.
    if (!ParsePerformanceText(text, read, nullptr)) return false;
    spec = read;
    // Copies just the parameters this function takes; its unused slots keep their values.
    for (int k = 0; k < PerformanceParamCount(read.Function); ++k) args[read.Function][k] = read.Args[k];
    return true;
}

// ---- the Cases page ----------------------------------------------------------------

CPerformanceCasesPage::CPerformanceCasesPage(PerformanceCasesLayout layout, int run)
    : CPropertyPage2(17192u, 0), layout_(std::move(layout)) {
    // Reads layout_, not the parameter, whose contents have been moved out by now.
    SetDescription(pd_CasesDesc(layout_.rows));
    // chosen_ runs parallel to the rows. An unknown run gives index -1, which the clamp turns into
    // the first value; a row without values keeps -1 and so restricts nothing in RunOfCases.
    for (const PerformanceCaseRow& row : layout_.rows)
        chosen_.push_back(row.values.empty() ? -1
                                             : std::clamp(row.IndexOfRun(run), 0, static_cast<int>(row.values.size()) - 1));
}

void CPerformanceCasesPage::Choose(int row, int index) {
    // An unknown row or one without values is ignored, which also keeps the clamp's upper limit
    // from falling below 0.
    if (row < 0 || static_cast<size_t>(row) >= layout_.rows.size() || layout_.rows[row].values.empty()) return;
    chosen_[row] = std::clamp(index, 0, static_cast<int>(layout_.rows[row].values.size()) - 1);
}

bool CPerformanceCasesPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    for (size_t k = 0; k < layout_.rows.size(); ++k) {
        for (const std::string& value : layout_.rows[k].values) Add(layout_.rows[k].combo, value);
        SetSel(layout_.rows[k].combo, chosen_[k]);
        // When only_ names a row, the other combos are disabled but their choices still count
        // towards the run.
        if (only_ >= 0 && static_cast<size_t>(only_) != k) EnableControl(layout_.rows[k].combo, false);
    }
    return focus;
}

void CPerformanceCasesPage::OnControl(int id, platform::Notify what) {
    for (size_t k = 0; k < layout_.rows.size(); ++k)
        if (layout_.rows[k].combo == id && what == platform::Notify::SelChanged) {
            // The selection is copied out of the control, so the sheet can ask for the run whether
            // or not this page has been opened.
            chosen_[k] = GetSel(id);
            return;
        }
    CPropertyPage2::OnControl(id, what);
}

// ---- the Performance page ----------------------------------------------------------

CPerformancePage::CPerformancePage(PerformanceChoice& choice, CG2DDoc* analysis, CAPView* cursorView)
    : CPropertyPage2(17190u, 0), view_(cursorView), choice_(choice), analysis_(analysis),
      ac_(analysis && analysis->AnalysisKind == kAnalysisAc) {
    SetDescription(pd_PerformanceDesc(view_ != nullptr));
    // Go To measures what the window plots; Get offers every curve.
    const int count = !analysis_ ? 0 : view_ ? std::min(analysis_->PlottedCount, analysis_->CurveCount()) : analysis_->CurveCount();
    // List positions double as curve indexes from here on, so the order must stay that of the
    // document.
    for (int c = 0; c < count; ++c) curves_.push_back(analysis_->Curves[static_cast<size_t>(c)].ExprText[1]);
    // Phase_Margin outside AC reopens as Rise_Time.
    if (choice_.spec.Function < 0 || choice_.spec.Function >= pd_FunctionCount(ac_)) choice_.spec.Function = kPerfRiseTime;
    shown_ = choice_.spec.Function;
}

bool CPerformancePage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    platform::FontDesc bold = platform::DefaultFont();
    bold.weight = 700;
    SetControlFont(kPerfDescriptionText, bold);
    for (int f = 0; f < pd_FunctionCount(ac_); ++f) Add(kPerfFunctionList, PerformanceFunctionTable[f].Name);
    SetSel(kPerfFunctionList, shown_);
    for (const std::string& c : curves_) Add(kPerfExpressionCombo, c);
    // The expression text is tried first, then the stored curve index, then the first curve; an
    // empty list selects nothing.
    int selected = FindItem(kPerfExpressionCombo, choice_.spec.Expression);
    if (selected < 0 && choice_.spec.CurveIndex >= 0 && choice_.spec.CurveIndex < Count(kPerfExpressionCombo))
        selected = choice_.spec.CurveIndex;
    SetSel(kPerfExpressionCombo, selected >= 0 ? selected : (Count(kPerfExpressionCombo) > 0 ? 0 : -1));
    SetLimitText(kPerfConditionEdit, kPerformanceConditionSize - 2);
    SetText(kPerfConditionEdit, choice_.spec.Condition[0] ? choice_.spec.Condition : "1");
    ShowFunction();
    return focus;
}

void CPerformancePage::ShowFunction() {
    const int f = shown_;
    const PerformanceFunctionInfo& row = PerformanceFunctionTable[f];
    const int params = PerformanceParamCount(f);
    for (int k = 0; k < 3; ++k) {
        const bool used = k < params;
        SetText(kPerfParamLabelFirst + k, used ? row.ParamLabels[k] : "");
        std::string text = used ? pd_Number(choice_.args[f][k]) : "";
        // DigitalLevelParam gives -1 when no parameter is a state letter, and k does not match
        // that.
        if (k == DigitalLevelParam()) {
            // A state index at some strength shows as its letter.
            const double v = choice_.args[f][k];
            // GoTo stores a state as its index plus 8, so the remainder recovers it: 11 gives 11 %
            // 8 = 3. Remainder 7, and values outside 0 to 63, stay as numbers.
            const int state = v >= 0 && v < 64 ? static_cast<int>(v) % 8 : -1;
            if (state >= 0 && state < 7) text = std::string(1, kDigitalStateLetters[state]);
        }
        SetText(kPerfParamEditFirst + k, text);
        ShowControl(kPerfParamLabelFirst + k, used);
        ShowControl(kPerfParamEditFirst + k, used);
        EnableControl(kPerfParamEditFirst + k, used);
    }
    ShowControl(kPerfConditionLabel, row.ArgCount >= 2);
    ShowControl(kPerfConditionEdit, row.ArgCount >= 2);
    // Phase_Margin has no parameters that the Default button could fill.
    EnableControl(kPerfDefaultButton, f != kPerfPhaseMargin);
    SetText(kPerfPromptText, PerformanceFunctionDescription(f));
    SetText(kPerfDescriptionText, PerformanceDiagramCaption(f));
    Redraw(kPerfDiagram);
    // An old result would otherwise stand under the newly shown function.
    if (view_) SetText(kPerfResultText, "");
    // Button states depend on the shown function, so the sheet is told after each change.
    if (auto* sheet = dynamic_cast<CPerformanceSheet*>(ParentSheet())) sheet->AdjustCursorButtons();
}

// The shown parameters into the function's own; false (shown) when one is no number.
bool CPerformancePage::ReadParams(int function) {
    // Values are stored one by one, so those before a bad one are already kept when this returns
    // false.
    for (int k = 0; k < PerformanceParamCount(function); ++k) {
        // A digital curve's level is a state letter, read by Go To itself.
        if (function == shown_ && k == DigitalLevelParam()) continue;
        const std::string text = GetText(kPerfParamEditFirst + k);
        int bad = 0;
        // Only the first 160 characters are evaluated, though the message quotes the text in full.
        const double v = EvaluateNumericText(text.substr(0, 160).c_str(), &bad, 0);
        if (bad || !std::isfinite(v)) {
            Reporter().Report(MessageRequest()
                                  .Format("%E'%s' is not a number for %s.")
                                  .Args(text.c_str(), PerformanceFunctionTable[function].ParamLabels[k]));
            FocusControl(kPerfParamEditFirst + k);
            return false;
        }
        choice_.args[function][k] = v;
    }
    return true;
}

void CPerformancePage::OnControl(int id, platform::Notify what) {
    if (id == kPerfFunctionList && what == platform::Notify::SelChanged) {
        const int f = GetSel(kPerfFunctionList);
        if (f < 0 || f == shown_) return;
        // The edits still hold the old function's values, so they must be read before shown_
        // changes and ShowFunction overwrites them. A bad number is reported but does not block
        // the switch.
        ReadParams(shown_);
        shown_ = f;
        ShowFunction();
        return;
    }
    if (id == kPerfDefaultButton && what == platform::Notify::Clicked) {
        // Levels inside the measured curve's range, from the values the
        // analysis window holds.
        SetText(kPerfParamEditFirst, "1");
        SetText(kPerfConditionEdit, "1");
        CG2DDoc* analysis = analysis_;
        const int curve = GetSel(kPerfExpressionCombo);
        if (!analysis || curve < 0 || curve >= analysis->CurveCount()) return;
        const PlotCurve& c = analysis->Curves[static_cast<size_t>(curve)];
        // Checks that the list entry and the document's curve are still the same expression before
        // its range is used.
        if (c.ExprText[1] != GetItemText(kPerfExpressionCombo, curve)) return;
        const double minX = c.DataMin[0], maxX = c.DataMax[0], minY = c.DataMin[1], maxY = c.DataMax[1];
        // Written as negated comparisons so that a NaN limit is refused along with an inverted
        // range.
        if (!(maxY >= minY) || !(maxX >= minX)) return;
        const double dy = maxY - minY, dx = maxX - minX;
        // Two-level functions get 20 and 80 percent of the range, single-level ones the middle.
        // For Y from 0 to 5 that is 1 and 4, or 2.5. These go into the edits; ReadParams stores
        // them later.
        switch (shown_) {
        case kPerfRiseTime:
        case kPerfFallTime:
        case kPerfXDelta:
        case kPerfXRange:
            SetText(kPerfParamEditFirst + 1, pd_Number(minY + 0.2 * dy));
            SetText(kPerfParamEditFirst + 2, pd_Number(minY + 0.8 * dy));
            break;
        case kPerfWidth:
        case kPerfXLevel: SetText(kPerfParamEditFirst + 1, pd_Number(minY + dy / 2)); break;
        case kPerfYLevel:
        case kPerfSlope: SetText(kPerfParamEditFirst + 1, pd_Number(minX + dx / 2)); break;
        case kPerfYDelta:
        case kPerfYRange:
            SetText(kPerfParamEditFirst + 1, pd_Number(minX + 0.2 * dx));
            SetText(kPerfParamEditFirst + 2, pd_Number(minX + 0.8 * dx));
            break;
        default: break;
        }
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

bool CPerformancePage::ReadChoice() {
    // Before the page is initialised there are no edits to read, and the choice it was given still
    // stands.
    if (!IsInitialised()) return true;
    if (!ReadParams(shown_)) return false;
    PerformanceSpec& spec = choice_.spec;
    spec.Function = shown_;
    const int curve = GetSel(kPerfExpressionCombo);
    // Without a selected curve just the function changes; the expression, condition and arguments
    // in the specification stay as they were.
    if (curve >= 0) {
        spec.CurveIndex = curve;
        spec.Expression = GetItemText(kPerfExpressionCombo, curve);
        spec.SetCondition(GetText(kPerfConditionEdit).substr(0, kPerformanceConditionSize - 3));
        for (int k = 0; k < 3; ++k) spec.Args[k] = choice_.args[shown_][k];
    }
    return true;
}

void CPerformancePage::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id != kPerfDiagram || !item.surface) {
        CPropertyPage2::OnDrawItem(item);
        return;
    }
    // The diagram is drawn with a transparent background, so the old picture has to be cleared
    // first.
    item.surface->FillRect(item.rect, platform::BrushDesc::Solid(platform::MakeColor(255, 255, 255)));
    DrawPerformanceDiagram(*item.surface, item.rect, shown_);
}

int CPerformancePage::DigitalLevelParam() const {
    if (!view_ || !analysis_ || shown_ != kPerfXLevel) return -1;
    // ShowFunction and the constructor's choice may be in play before the combo can answer, so the
    // stored curve index stands in until initialisation.
    const int curve = IsInitialised() ? GetSel(kPerfExpressionCombo) : choice_.spec.CurveIndex;
    if (curve < 0 || curve >= analysis_->CurveCount()) return -1;
    return analysis_->Curves[static_cast<size_t>(curve)].IsDigital ? 1 : -1;
}

void CPerformancePage::GoTo(int cursor, int chosenRun) {
    if (!IsInitialised() || !ReadChoice() || !analysis_ || !view_) return;
    // X_Level on a digital curve searches for a state letter, at strength 1;
    // anything else finds nothing without searching.
    bool illegal = false;
    if (const int level = DigitalLevelParam(); level >= 0) {
        const std::string text = GetText(kPerfParamEditFirst + level);
        // The text must be exactly one character; DigitalStateIndex then decides whether it names
        // a state.
        const int state = text.size() == 1 ? DigitalStateIndex(text[0]) : -1;
        illegal = state < 0;
        if (illegal)
            Reporter().Report(MessageRequest().Format("%EIllegal state."));
        else
            choice_.args[shown_][level] = choice_.spec.Args[level] = state + 8;
    }
    // A working copy; changes to N below are written to the copy, to choice_.spec and to the
    // function's own arguments so that the three stay in step.
    PerformanceSpec spec = choice_.spec;
    const int curve = spec.CurveIndex;
    if (GetSel(kPerfExpressionCombo) < 0 || curve < 0 || curve >= analysis_->CurveCount()) return;
    const PlotCurve& c = analysis_->Curves[static_cast<size_t>(curve)];
    const int last = std::max(0, static_cast<int>(c.RunFirst.size()) - 1);
    // Without a chosen run the cursor's own run is measured. The clamp keeps either within the
    // runs this curve has.
    const int run = std::clamp(chosenRun >= 0 ? chosenRun : c.CursorRun[cursor], 0, last);
    const bool counted = PerformanceParamCount(spec.Function) > 0;
    // Makes the measured curve the current one, which LeftCursorRunOf and the next Go To start
    // from.
    analysis_->CurrentCurve = curve;
    PerformanceMeasurement found;
    int rc = illegal ? kPerformanceNotFound : MeasurePerformance(*analysis_, spec, run, found);
    if (rc == kPerformanceNotFound && counted) {
        // Past the last occurrence: back to the first, found again at once.
        const bool again = spec.Args[0] > 1 && !illegal;
        // An illegal state also comes through here and resets N to 1, but is not searched again.
        spec.Args[0] = choice_.args[shown_][0] = 1;
        choice_.spec.Args[0] = 1;
        SetText(kPerfParamEditFirst, "1");
        if (again) rc = MeasurePerformance(*analysis_, spec, run, found);
    }
    // Leaves without writing a result line or moving a cursor.
    if (rc == kResultShown) return;
    const std::string name = PerformanceFunctionTable[spec.Function].Name;
    if (rc != 0) {
        SetText(kPerfResultText, name + "=No Value");
        Reporter().Beep();
        return;
    }
    if (counted) {
        // Prepares the next press. With two peaks, successive presses find N = 1 and N = 2; the
        // third fails at 3, finds the first again and leaves 2 in the edit.
        choice_.args[shown_][0] = spec.Args[0] + 1;
        choice_.spec.Args[0] = spec.Args[0] + 1;
        SetText(kPerfParamEditFirst, pd_Number(spec.Args[0] + 1));
    }
    ViewCursorPlacer placer(*view_);
    if (placer.Place(curve, cursor, found.Point1, found.X1) != 0) Reporter().Beep();
    // The second point goes to the other cursor, and is skipped when both points coincide.
    if (found.Point2 != found.Point1 && placer.Place(curve, 1 - cursor, found.Point2, found.X2) != 0)
        Reporter().Beep();
    char value[64];
    std::snprintf(value, sizeof value, "%g", found.Value);
    // A digital curve's level is the state the plot shows there.
    const bool state = c.IsDigital && spec.Function == kPerfYLevel;
    SetText(kPerfResultText, name + "=" + (state ? c.FormatAxisValue(kAxisY, found.Value) : std::string(value)));
}

// ---- the sheet ---------------------------------------------------------------------

int LeftCursorRunOf(const CG2DDoc* analysis) {
    // The early return also protects the clamp below, which needs at least one curve.
    if (!analysis || analysis->CurveCount() == 0) return 0;
    const int curve = std::clamp(analysis->CurrentCurve, 0, analysis->CurveCount() - 1);
    return analysis->Curves[static_cast<size_t>(curve)].CursorRun[0];
}

PerformanceCasesLayout GoToCasesOf(CG2DDoc* analysis, CAPView* view) {
    if (!view || !analysis) return {};
    const PlotRunState state = CurrentPlotRunState();
    // The run state is global, so it counts only when it belongs to this document. Otherwise, or
    // with a single run, the empty layout makes the Cases page show its note.
    if (state.analysisDocument != analysis || state.RunCount() <= 1) return {};
    return PerformanceCases(state);
}

CPerformanceSheet::CPerformanceSheet(PerformanceChoice& choice, CG2DDoc* analysis, platform::Window* parent,
                                     CAPView* cursorView)
    : CPropertySheet2(cursorView ? "Go To Performance" : "Get Performance Function", &pd_position, parent, nullptr),
      view_(cursorView), analysis_(analysis), choice_(choice), performance_(choice, analysis, cursorView),
      cases_(GoToCasesOf(analysis, cursorView), LeftCursorRunOf(analysis)) {
    ShowHelpButton(false);
    ShowApplyButton(false);
    // An empty condition measures every point.
    if (!choice.spec.Condition[0]) choice.spec.SetCondition("1");
    // The pages are members of the sheet, so the addresses handed over here stay valid as long as
    // it does.
    AddPage(&performance_);
    if (view_) {
        AddPage(&cases_);
        // The replaced buttons carry their own ids, which OnButton handles.
        ReplaceButton(platform::dlgid::Ok, kPerfRightButton, "Right");
        ReplaceButton(platform::dlgid::Cancel, kPerfCloseButton, "Close");
        AddButton(kPerfLeftButton, "Left", kPerfRightButton);
    }
}

bool CPerformanceSheet::OnInitDialog() {
    const bool result = CPropertySheet2::OnInitDialog();
    AdjustCursorButtons();
    return result;
}

void CPerformanceSheet::AdjustCursorButtons() {
    if (!view_) return;
    const PerformanceFunctionInfo& row = PerformanceFunctionTable[performance_.ShownFunction()];
    // A function of two points moves both cursors from one button.
    EnableButton(kPerfRightButton, row.CursorCount == 1);
    SetButtonText(kPerfLeftButton, row.CursorCount == 2 ? "Go To" : "Left");
}

int CPerformanceSheet::ChosenBranch() const {
    // A result of -1, from here or from RunOfCases, makes GoTo measure the run the cursor is on.
    if (CaseRows().empty() || !analysis_) return -1;
    return RunOfCases(CaseRows(), cases_.Chosen(), analysis_->Runs.Count);
}

void CPerformanceSheet::OnButton(int id) {
    if (id == kPerfLeftButton || id == kPerfRightButton) {
        performance_.GoTo(id == kPerfLeftButton ? 0 : 1, ChosenBranch());
        return;
    }
    if (id == kPerfCloseButton) OnCancel();
}

void CPerformanceSheet::OnOK() {
    // Go To has no OK: Enter presses Right.
    if (view_) return;
    // A parameter that is no number keeps the sheet open, with the focus on the offending edit.
    if (!performance_.ReadChoice()) return;
    chosen = FormatPerformanceText(choice_.spec);
    CPropertySheet2::OnOK();
}

void CPerformanceSheet::OnCancel() {
    // Close keeps what Go To was measuring for the next opening.
    if (view_) performance_.ReadChoice();
    CPropertySheet2::OnCancel();
}

bool CPerformanceSheet::OnSheetKey(int key, unsigned modifiers) {
    // Escape closes Go To from any field, as Close does.
    if (view_ && key == platform::key::Escape && modifiers == platform::ModNone) {
        OnCancel();
        return true;
    }
    return CPropertySheet2::OnSheetKey(key, modifiers);
}

int GetPerformanceFunction(PerformanceChoice& choice, CG2DDoc* analysis, platform::Window* parent, std::string& chosen) {
    CPerformanceSheet sheet(choice, analysis, parent);
    // Any ending but OK gives kResultShown and leaves the caller's text alone.
    if (sheet.DoModal() != platform::dlgid::Ok) return kResultShown;
    chosen = sheet.chosen;
    return 0;
}

namespace {

// The chooser opens on the current function, with its arguments as the
// function's own.
void pd_TakeCurrent(PerformanceChoice& choice) {
    const PerformanceSpec& current = CurrentPerformanceSpec();
    choice.spec = current;
    // The remaining argument slots keep what the choice already held for this function.
    for (int k = 0; k < PerformanceParamCount(current.Function); ++k) choice.args[current.Function][k] = current.Args[k];
}

}  // namespace

bool PerformanceFunctionChooser::GoToValue(CAPView& view, int command) {
    CAPDoc* plot = view.PlotDocument();
    if (!plot || plot->CurveCount() == 0) return false;
    CGoToValueSheet sheet(view, *plot, command);
    sheet.DoModal();
    // True says that the sheet was shown, whatever the user did in it.
    return true;
}

bool PerformanceFunctionChooser::GoToPerformance(CAPView& view) {
    auto* analysis = dynamic_cast<CG2DDoc*>(view.PlotDocument());
    if (!analysis || analysis->CurveCount() == 0) return false;
    pd_TakeCurrent(choice_);
    // When the window's current curve differs from the stored one, its expression replaces the
    // stored text. The page looks up the text before the index, so it opens on the current curve.
    if (choice_.spec.CurveIndex != analysis->CurrentCurve && analysis->CurrentCurve >= 0 &&
        analysis->CurrentCurve < analysis->CurveCount())
        choice_.spec.Expression = analysis->Curves[static_cast<size_t>(analysis->CurrentCurve)].ExprText[1];
    CPerformanceSheet sheet(choice_, analysis, &view, &view);
    sheet.DoModal();
    // What Go To measured last is what a new performance window measures.
    CurrentPerformanceSpec() = choice_.spec;
    return true;
}

int PerformanceFunctionChooser::GetPerformanceFunction(CPropertyPage2& page, std::string& chosen) {
    CG2DDoc* analysis = nullptr;
    // Without an open analysis the pointer stays null and the sheet opens with an empty expression
    // list.
    if (analysis::AnalysisSession* open = analysis::ShownSession(); open && open->document) analysis = AnalysisDocumentOf(open->document);
    pd_TakeCurrent(choice_);
    // The leading :: is needed, because the member's own name hides the free function.
    const int result = ::GetPerformanceFunction(choice_, analysis, page.ParentSheet(), chosen);
    // A cancelled choice does not reach the program's current specification.
    if (result == 0) CurrentPerformanceSpec() = choice_.spec;
    return result;
}
