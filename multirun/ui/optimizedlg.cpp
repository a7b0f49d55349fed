/*
 * Builds and runs the optimizer's dialog: rows of parameters to vary above rows of criteria to
 * meet, each a window onto a longer list that scrolls by paramTop_ or criterionTop_. The circuit's
 * settings hold the problem; ReadProblem copies the controls into it and ShowProblem copies it
 * back, so code that moves rows reads first, changes the list or the top row, then shows. Optimize
 * keeps run_ set while an OptimizerRun works, and the editing handlers refuse to act in that time.
 * The run reports through the display methods at the end, and Apply writes the optimized values
 * into the circuit.
 */
#include "multirun/ui/optimizedlg.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "analysis/session.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "multirun/optapply.h"
#include "multirun/stepping.h"
#include "multirun/ui/dynamic.h"
#include "multirun/ui/optparamdlg.h"
#include "multirun/ui/optsettingsdlg.h"
#include "multirun/ui/perfdlg.h"
#include "platform/app.h"
#include "platform/keys.h"
#include "plots/g2ddoc.h"
#include "plots/schematicport.h"
#include "plots/ui/anview.h"
#include "plots/ui/g2dview.h"
#include "shell/ui/colortable.h"
#include "shell/ui/numfmtdlg.h"

namespace {

// Handed to CDialog2 by address, so it must outlive each dialog; one position serves all openings.
platform::Point od_position{-1, -1};

// Strips blanks and tabs from both ends, so "  2k " gives "2k" (two characters from index 2). A
// text of nothing but blanks and tabs gives an empty string, which callers treat as not typed.
std::string ob_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

constexpr int kRows = kOptimizerRowsShown;
// The place in this array is the stored Kind: ShowProblem selects an entry by Kind and ReadProblem
// stores the selected index. The order must therefore match the kCriterion constants, or saved
// problems change meaning.
const char* const kKindNames[] = {"Minimizes", "Maximizes", "Equates", "None"};

// The value columns, drawn in colour 12 and never typed into.
bool od_IsValueEdit(int id) {
    // The third range starts at one column and ends at another, so it relies on the ids from
    // kIdOptParamOptimized up to the end of kIdOptCriterionOptimized belonging to value columns
    // alone. An editable control numbered in between would be coloured as a value and skipped by
    // EnableControls.
    return (id >= kIdOptParamCurrent && id < kIdOptParamCurrent + kRows) ||
           (id >= kIdOptCriterionCurrent && id < kIdOptCriterionCurrent + kRows) ||
           (id >= kIdOptParamOptimized && id < kIdOptCriterionOptimized + kRows) ||
           (id >= kIdOptError && id <= kIdOptRmsError);
}

// What each column does; a control shows the prompt of its column's first id.
struct od_Prompt {
    // The prompt covers the ids from first up to, but not including, first + count.
    int first, count;
    const char* text;
};
const od_Prompt kPrompts[] = {
    {kIdOptParamMinus, kRows, "Deletes this parameter."},
    {kIdOptParamPlus, kRows, "Adds a new parameter to optimize."},
    {kIdOptParamGet, kRows, "Selects a parameter to optimize"},
    {kIdOptParamText, kRows, "The parameter to be optimized"},
    {kIdOptLow, kRows, "The lowest acceptable value for the optimized parameter"},
    {kIdOptHigh, kRows, "The highest acceptable value for the optimized parameter"},
    {kIdOptStep, kRows, "The step value for use in stepped Powell optimization"},
    {kIdOptParamCurrent, kRows, "The current value of the parameter"},
    {kIdOptParamOptimized, kRows, "The optimized value of the parameter"},
    {kIdOptThat, kRows, "Maximizes, minimizes, or equates the selected performance function."},
    {kIdOptCriterionMinus, kRows, "Deletes this optimizing criterion."},
    {kIdOptCriterionPlus, kRows, "Adds a new optimizing criterion."},
    {kIdOptFunctionGet, kRows, "Selects the performance function that is to be optimized."},
    {kIdOptFunction, kRows, "The performance function to be optimized"},
    {kIdOptTo, kRows, "The value to match the performance function to if the Equates method is selected"},
    {kIdOptCriterionCurrent, kRows, "The current value of the performance function"},
    {kIdOptCriterionOptimized, kRows, "The optimized value of the performance function"},
    {kIdOptError, kRows, "The error of the individual criterion."},
    {kIdOptStandard, 1, "Selects the standard Powell optimizer."},
    {kIdOptStepping, 1, "Steps through a specified range, optimizing at each step and retaining the best result."},
    {kIdOptRmsError, 1, "RMS measure of the total error."},
    {kIdOptConstraint, kOptimizerConstraintCount,
     "Constraint specified as a Boolean expression such as V(VCC)*I(VCC)<=100mW"},
    {kIdOptOptimize, 1, "Starts the optimizer."},
    {kIdOptStop, 1, "Stops the optimizer."},
    {kIdOptApply, 1, "Changes the circuit parameter values to the optimized values."},
    {kIdOptFormat, 1, "Sets the numeric format for values displayed in the optimizer dialog box."},
    {kIdOptSettings, 1, "Specifies success criteria for optimizer."},
};

// In the Dynamic modes the criteria are expressions of the operating point:
// no performance functions to get, and the switch updates the circuit's values.
platform::DialogDesc od_Description(bool dynamic, bool ac) {
    using platform::ControlDesc;
    using platform::ControlKind;
    using platform::style::Group;
    using platform::style::ReadOnly;
    // The layout is computed here instead of being a fixed template, because the caption, the
    // criterion columns and the switch's label depend on the mode. Rows lie 15 units apart: the
    // parameter row with index 2 starts at 24 + 2 * 15 = 54.
    platform::DialogDesc desc;
    desc.caption = !dynamic ? "Optimize" : ac ? kDynamicAcOptimizeCaption : kDynamicDcOptimizeCaption;
    auto& c = desc.controls;
    // Both lists end in their "+", "-" and scroll bar at the same places.
    constexpr int kPlusX = 436, kMinusX = 450, kBarX = 464, kGroupW = 470;
    c.push_back({ControlKind::GroupBox, -1, "Find", 7, 4, kGroupW, 84, 0});
    const char* paramHeads[] = {"Parameter", "Low", "High", "Step", "Current", "Optimized"};
    const int px[] = {13, 99, 153, 207, 257, 317}, pw[] = {62, 50, 50, 46, 56, 56};
    for (int k = 0; k < 6; ++k) c.push_back({ControlKind::Static, -1, paramHeads[k], px[k], 14, pw[k], 8, 0});
    // The column numbers 0 to 6 passed to OptParamId are those OptParamCell gives back: four typed
    // texts, two read-only values from column 4 on, and the Get button as column 6. Handlers test
    // these numbers, so a new column has to be fitted in everywhere.
    for (int r = 0; r < kRows; ++r) {
        for (int k = 0; k < 6; ++k)
            c.push_back({ControlKind::Edit, OptParamId(r, k), "", px[k], 24 + r * 15, pw[k], 12, k >= 4 ? ReadOnly : 0u});
        c.push_back({ControlKind::Button, OptParamId(r, 6), "Get", 77, 24 + r * 15, 20, 12, 0});
        c.push_back({ControlKind::Button, kIdOptParamPlus + r, "+", kPlusX, 24 + r * 15, 12, 12, 0});
        c.push_back({ControlKind::Button, kIdOptParamMinus + r, "-", kMinusX, 24 + r * 15, 12, 12, 0});
    }
    c.push_back({ControlKind::ScrollBar, kIdOptParamScroll, "", kBarX, 24, 9, 57, platform::style::Vertical});
    c.push_back({ControlKind::GroupBox, -1, "That", 7, 92, kGroupW, 84, 0});
    const char* critHeads[] = {dynamic ? "Expression" : "Performance Function Expression", "To", "Current",
                               "Optimized", "Error"};
    const int hx[] = {71, 237, 277, 335, 393}, hw[] = {162, 36, 56, 56, 40};
    for (int k = 0; k < 5; ++k) c.push_back({ControlKind::Static, -1, critHeads[k], hx[k], 102, hw[k], 8, 0});
    // Without Get buttons the expression edit takes their place.
    const int cx[] = {13, dynamic ? 71 : 93, 237, 277, 335, 393}, cw[] = {56, dynamic ? 164 : 142, 38, 56, 56, 40};
    // Column 0 is the list of kinds, 1 the expression, 2 the target, 3 to 5 are read-only results
    // and 6 is Get. In the Dynamic modes no control with the column 6 ids is made, and the edit
    // starts at 71 instead of 93.
    for (int r = 0; r < kRows; ++r) {
        c.push_back({ControlKind::ComboBox, OptCriterionId(r, 0), "", cx[0], 112 + r * 15, cw[0], 60, 0});
        if (!dynamic) c.push_back({ControlKind::Button, OptCriterionId(r, 6), "Get", 71, 112 + r * 15, 20, 12, 0});
        for (int k = 1; k < 6; ++k)
            c.push_back(
                {ControlKind::Edit, OptCriterionId(r, k), "", cx[k], 112 + r * 15, cw[k], 12, k >= 3 ? ReadOnly : 0u});
        c.push_back({ControlKind::Button, kIdOptCriterionPlus + r, "+", kPlusX, 112 + r * 15, 12, 12, 0});
        c.push_back({ControlKind::Button, kIdOptCriterionMinus + r, "-", kMinusX, 112 + r * 15, 12, 12, 0});
    }
    c.push_back({ControlKind::ScrollBar, kIdOptCriterionScroll, "", kBarX, 112, 9, 57, platform::style::Vertical});
    c.push_back({ControlKind::GroupBox, -1, "Method:", 7, 180, 180, 26, 0});
    c.push_back({ControlKind::RadioButton, kIdOptStandard, "Standard Powell", 13, 191, 82, 10, Group});
    c.push_back({ControlKind::RadioButton, kIdOptStepping, "Stepping Powell", 99, 191, 84, 10, 0});
    c.push_back(
        {ControlKind::CheckBox, kIdOptUpdatePlot, dynamic ? "Update Circuit" : "Update Plot", 197, 191, 76, 10, Group});
    c.push_back({ControlKind::GroupBox, -1, "RMS Error", 277, 180, 200, 26, 0});
    c.push_back({ControlKind::Edit, kIdOptRmsError, "", 283, 190, 188, 12, ReadOnly});
    c.push_back({ControlKind::GroupBox, -1, "Constraints", 7, 210, kGroupW, 42, 0});
    for (int k = 0; k < kOptimizerConstraintCount; ++k)
        c.push_back({ControlKind::Edit, kIdOptConstraint + k, "", k % 2 ? 243 : 13, 221 + (k / 2) * 15, 228, 12, 0});
    c.push_back({ControlKind::DefaultButton, kIdOptOptimize, "&Optimize", 7, 260, 64, 14, 0});
    // Stop and Apply start disabled: there is no run to stop and no result to write until Optimize
    // has been used.
    c.push_back({ControlKind::Button, kIdOptStop, "Stop", 77, 260, 64, 14, platform::style::Disabled});
    c.push_back({ControlKind::Button, kIdOptApply, "&Apply", 147, 260, 64, 14, platform::style::Disabled});
    c.push_back({ControlKind::Button, kIdOptClose, "Close", 217, 260, 64, 14, 0});
    c.push_back({ControlKind::Button, kIdOptFormat, "&Format...", 287, 260, 70, 14, 0});
    c.push_back({ControlKind::Button, kIdOptSettings, "&Settings...", 363, 260, 70, 14, 0});
    desc.cx = 484;
    desc.cy = 280;
    return desc;
}

}  // namespace

// Finds the column whose id range holds the control. The row is the one on screen, counted from 0,
// so paramTop_ must be added to get the place in the list; Param does that. When false is
// returned, row and column are left untouched, so callers set them beforehand.
bool OptParamCell(int id, int* row, int* column) {
    for (int k = 0; k < 7; ++k)
        if (id >= kOptParamColumns[k] && id < kOptParamColumns[k] + kRows) {
            *row = id - kOptParamColumns[k];
            *column = k;
            return true;
        }
    return false;
}

// The same search over the criterion columns, with the row again counted from the first one shown;
// Criterion adds criterionTop_.
bool OptCriterionCell(int id, int* row, int* column) {
    for (int k = 0; k < 7; ++k)
        if (id >= kOptCriterionColumns[k] && id < kOptCriterionColumns[k] + kRows) {
            *row = id - kOptCriterionColumns[k];
            *column = k;
            return true;
        }
    return false;
}

// The first range that holds the id decides. An id in none of them gives an empty text, which
// OnPrompt then puts in place of the previous prompt.
std::string OptimizePrompt(int id) {
    for (const od_Prompt& p : kPrompts)
        if (id >= p.first && id < p.first + p.count) return p.text;
    return std::string();
}

// False also when the document has no main view or one that is not a CG2DView.
bool OptimizerTargetsShown(CG2DDoc& document) {
    auto* view = dynamic_cast<CG2DView*>(document.MainView());
    return view && view->TargetMarkers;
}

// A negative problemKind means the session's own kind. Members are initialized in the order of
// their declaration, so kind_ has to stay declared before dynamic_, which is computed from it.
// problem_ and format_ point into the circuit's settings, so edits land there directly. Without
// settings both stay null, and for a kind that is no analysis kind problem_ does; methods test
// them before use.
COptimizeDlg::COptimizeDlg(CG2DDoc& document, analysis::AnalysisSession& session, int problemKind)
    : CDialog2(kOptimizeTemplate, &od_position, nullptr),
      document_(document),
      session_(session),
      kind_(problemKind >= 0 ? problemKind : session.kind),
      dynamic_(kind_ == kAnalysisDynamicDc || kind_ == kAnalysisDynamicAc) {
    SetDescription(od_Description(dynamic_, kind_ == kAnalysisDynamicAc));
    if (AnalysisSettings* settings = EnsureAnalysisSettings(session.document)) {
        if (IsAnalysisKind(kind_)) problem_ = &settings->optimizer[kind_];
        format_ = &settings->optimizerFormat;
    }
}

bool COptimizeDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The lists need their entries before ShowProblem selects one in each row.
    for (int r = 0; r < kRows; ++r)
        for (const char* name : kKindNames) Add(OptCriterionId(r, 0), name);
    if (const ColorTableRow* row = GetColorRow(12))
        for (int id : ControlIds())
            if (od_IsValueEdit(id)) SetColor(id, row->color);
    // The constraints are filled in once here and not in ShowProblem, which runs again at each
    // scroll and row change. They do not scroll, so their edits stay current by themselves.
    if (problem_)
        for (int k = 0; k < kOptimizerConstraintCount; ++k) SetText(kIdOptConstraint + k, problem_->Constraints[k]);
    ShowProblem();
    if (Prefs().statusBarVisible) Prompt().Attach(1, 1);
    // False is returned after the focus has been set here, true when it has not. Optimize is
    // disabled, and gets no focus, while every criterion is None.
    if (IsControlEnabled(kIdOptOptimize)) {
        FocusControl(kIdOptOptimize);
        return false;
    }
    return true;
}

// Fills the typed columns of the rows in view, the method and the switch from the problem. Typed
// text not yet taken by ReadProblem is overwritten, so callers read first unless the problem is
// the newer side, as after a run. Result columns are left to ShowValues.
void COptimizeDlg::ShowProblem() {
    if (!problem_) return;
    for (int r = 0; r < kRows; ++r) {
        const OptimizerParam& p = Param(r);
        SetText(OptParamId(r, 0), p.ParamText);
        SetText(OptParamId(r, 1), p.LowText);
        SetText(OptParamId(r, 2), p.HighText);
        SetText(OptParamId(r, 3), p.StepText);
        const OptimizerCriterion& c = Criterion(r);
        // A stored kind outside 0 to 3 is shown as None instead of selecting an entry that does
        // not exist.
        SetSel(OptCriterionId(r, 0), c.Kind >= 0 && c.Kind <= 3 ? c.Kind : kCriterionNone);
        SetText(OptCriterionId(r, 1), c.FunctionText);
        SetText(OptCriterionId(r, 2), c.ToText);
    }
    ShowScrollBars();
    CheckRadio(kIdOptStandard, kIdOptStepping,
               problem_->Method == kOptimizeSteppingPowell ? kIdOptStepping : kIdOptStandard);
    SetCheck(kIdOptUpdatePlot, problem_->UpdatePlot ? 1 : 0);
    // During a run the edits stay as EnableControls left them; Optimize and the run's end settle
    // them afterwards.
    if (!run_) UpdateRowControls();
}

// Takes the controls into the problem, rows through the present paramTop_ and criterionTop_. It
// must therefore run before either top changes or a row is inserted or removed, or texts land in
// the wrong entries. Rows out of view keep what was stored when they were last shown.
void COptimizeDlg::ReadProblem() {
    if (!problem_) return;
    for (int r = 0; r < kRows; ++r) {
        OptimizerParam& p = Param(r);
        p.ParamText = GetText(OptParamId(r, 0));
        p.LowText = GetText(OptParamId(r, 1));
        p.HighText = GetText(OptParamId(r, 2));
        p.StepText = GetText(OptParamId(r, 3));
        OptimizerCriterion& c = Criterion(r);
        const int kind = GetSel(OptCriterionId(r, 0));
        c.Kind = kind >= 0 && kind <= 3 ? kind : kCriterionNone;
        c.FunctionText = GetText(OptCriterionId(r, 1));
        c.ToText = GetText(OptCriterionId(r, 2));
    }
    for (int k = 0; k < kOptimizerConstraintCount; ++k) problem_->Constraints[k] = ob_Trim(GetText(kIdOptConstraint + k));
    problem_->Method = GetCheckedRadio(kIdOptStandard, kIdOptStepping) == kIdOptStepping ? kOptimizeSteppingPowell
                                                                                          : kOptimizeStandardPowell;
    problem_->UpdatePlot = GetCheck(kIdOptUpdatePlot) ? 1 : 0;
}

// Derives what can be edited from the kinds and the method: an expression needs a kind other than
// None, To needs Equates, and Step needs the stepping method. Optimize needs at least one
// criterion that is not None, and that is also the value returned. While run_ is set, everything
// handled here is disabled.
bool COptimizeDlg::UpdateRowControls() {
    const bool stepping = GetCheckedRadio(kIdOptStandard, kIdOptStepping) == kIdOptStepping;
    bool any = false;
    for (int r = 0; r < kRows; ++r) {
        const int kind = GetSel(OptCriterionId(r, 0));
        const bool none = kind < 0 || kind == kCriterionNone;
        if (!none) any = true;
        EnableControl(OptCriterionId(r, 1), !none && !run_);
        EnableControl(OptCriterionId(r, 2), kind == kCriterionEquates && !run_);
        EnableControl(OptParamId(r, 3), stepping && !run_);
    }
    // Rows scrolled out of view count too.
    if (problem_)
        for (size_t j = 0; j < problem_->Criteria.size(); ++j) {
            // For rows in view the list on screen has already decided above. Their stored kind may
            // be older than the selection, so only the others are taken from the problem.
            const bool shown = static_cast<int>(j) >= criterionTop_ && static_cast<int>(j) < criterionTop_ + kRows;
            if (!shown && problem_->Criteria[j].Kind != kCriterionNone) any = true;
        }
    EnableControl(kIdOptOptimize, any && !run_);
    return any;
}

std::string COptimizeDlg::Format(double value) const {
    char text[64];
    FormatSpec spec;
    // Without circuit settings the default FormatSpec is used.
    if (format_) spec = *format_;
    FormatValueWithSpec(&spec, text, sizeof text, value, 0, 0);
    return text;
}

void COptimizeDlg::OnControl(int id, platform::Notify notification) {
    const bool clicked = notification == platform::Notify::Clicked;
    // Anything but a click is switched on as 0, so the command buttons act on clicks alone and
    // other notifications of the same ids go on to the tests below.
    switch (clicked ? id : 0) {
    case kIdOptOptimize: Optimize(); return;
    case kIdOptStop:
        // Two flags are set because two loops may be busy: the optimizer's own and the simulation
        // it has started. The dialog stays open, and Optimize restores the controls once Start
        // returns.
        if (run_) {
            run_->RequestStop();
            // A simulation under way stops at its next point.
            document_.Run.StopRequest = 1;
        }
        return;
    case kIdOptApply: Apply(); return;
    case kIdOptFormat: EditFormat(); return;
    case kIdOptSettings: EditSettings(); return;
    case kIdOptClose:
        // The run holds references to this dialog and its session, so the dialog cannot close
        // under it.
        if (run_) return;
        SaveDialogState();
        ReadProblem();
        EndDialogSavingRect(kIdOptClose);
        return;
    case kIdOptStandard:
    case kIdOptStepping:
        if (!run_) UpdateRowControls();
        return;
    default: break;
    }
    int row = 0, column = 0;
    const bool param = OptParamCell(id, &row, &column);
    const bool criterion = !param && OptCriterionCell(id, &row, &column);
    // Leaving a parameter name, not each keystroke, offers bounds, so a half-typed name is not
    // looked up.
    if (notification == platform::Notify::FocusOut && !run_ && param && column == 0) {
        SuggestBounds(row);
        return;
    }
    if (clicked && id >= kIdOptParamPlus && id < kIdOptParamPlus + kRows) {
        InsertParamRow(id - kIdOptParamPlus);
        return;
    }
    if (clicked && id >= kIdOptParamMinus && id < kIdOptParamMinus + kRows) {
        RemoveParamRow(id - kIdOptParamMinus);
        return;
    }
    if (clicked && id >= kIdOptCriterionPlus && id < kIdOptCriterionPlus + kRows) {
        InsertCriterionRow(id - kIdOptCriterionPlus);
        return;
    }
    if (clicked && id >= kIdOptCriterionMinus && id < kIdOptCriterionMinus + kRows) {
        RemoveCriterionRow(id - kIdOptCriterionMinus);
        return;
    }
    if (id == kIdOptParamScroll || id == kIdOptCriterionScroll) {
        // settingBars_ is set while ShowScrollBars moves the bars itself; without the test such a
        // notification could start another scroll from inside ShowProblem.
        if (notification == platform::Notify::SelChanged && !settingBars_) ScrollTo(id == kIdOptParamScroll, GetPos(id));
        return;
    }
    if (clicked && param && column == 6) {
        GetParam(row);
        return;
    }
    if (clicked && criterion && column == 6) {
        GetFunction(row);
        return;
    }
    if (criterion && column == 0) {
        if (notification == platform::Notify::SelChanged && !run_) KindChanged(row);
        return;
    }
    if (notification == platform::Notify::TextChanged && !run_ && problem_ && param && column == 0) {
        // Another parameter: the values shown and what Apply would write no
        // longer belong to the row. (A change of letter case names the same one.)
        OptimizerParam& p = Param(row);
        // The new name is stored at once, so the next keystroke is compared with the latest text.
        // Apply is disabled because the optimized value on record was found for the former
        // parameter.
        const std::string text = ob_Trim(GetText(id));
        if (strcasecmp(text.c_str(), ob_Trim(p.ParamText).c_str()) != 0) {
            EnableControl(kIdOptApply, false);
            p.ParamText = text;
            p.CurrentValue = p.OptimizedValue = 0;
            SetText(OptParamId(row, 4), "");
            SetText(OptParamId(row, 5), "");
        }
    }
    if (notification == platform::Notify::TextChanged && !run_ && problem_ && criterion && (column == 1 || column == 2)) {
        OptimizerCriterion& c = Criterion(row);
        const std::string text = ob_Trim(GetText(id));
        // Unlike parameter names, expressions are compared with letter case. A changed target in
        // column 2 keeps the measured values, since they do not depend on it, but still takes the
        // marks off.
        if (column == 1 && text != c.FunctionText) {
            c.FunctionText = text;
            ClearCriterionValues(c, row);
        }
        if (column == 2) c.ToText = text;
        // The marks show targets of a run; an edited criterion is no longer its.
        SetTargetMarkers(false);
    }
    CDialog2::OnControl(id, notification);
}

void COptimizeDlg::KindChanged(int row) {
    if (!problem_) return;
    // The new selection must be in the problem before the kinds are compared below.
    ReadProblem();
    OptimizerCriterion& changed = Criterion(row);
    SetTargetMarkers(false);
    if (changed.Kind == kCriterionNone) ClearCriterionValues(changed, row);
    // A problem equates every criterion or none.
    bool anyEquates = false;
    for (const OptimizerCriterion& c : problem_->Criteria) anyEquates = anyEquates || c.Kind == kCriterionEquates;
    // With two Equates rows, changing one to Minimizes finds the other still equating, so both
    // become Minimizes. Changing Minimizes to Maximizes with no Equates about spreads nothing, and
    // those two may be mixed. None never spreads, and rows set to None stay so.
    const bool spread = changed.Kind == kCriterionEquates ||
                        ((changed.Kind == kCriterionMinimizes || changed.Kind == kCriterionMaximizes) && anyEquates);
    if (spread)
        for (OptimizerCriterion& c : problem_->Criteria)
            if (c.Kind != kCriterionNone) c.Kind = changed.Kind;
    if (spread) RefreshCriterionRows();
    UpdateRowControls();
}

// `shown` is the row on screen whose result texts are emptied, so it has to be the row that
// displays `criterion`.
void COptimizeDlg::ClearCriterionValues(OptimizerCriterion& criterion, int shown) {
    criterion.OptimizedValue = criterion.CurrentValue = criterion.Error = 0;
    criterion.HasFunction = 0;
    for (int k = 3; k < 6; ++k) SetText(OptCriterionId(shown, k), "");
}

void COptimizeDlg::SetTargetMarkers(bool on) {
    auto* view = dynamic_cast<CG2DView*>(document_.MainView());
    // Nothing is redrawn when the marks are already in the wanted state, which matters because
    // each keystroke in a criterion comes here.
    if (!view || (view->TargetMarkers != 0) == on) return;
    view->TargetMarkers = on ? 1 : 0;
    view->Invalidate();
}

// Runs the optimizer from start to end inside this call. The problem is read first because the run
// works on the stored texts, and the old results are blanked so they cannot be taken for new ones.
void COptimizeDlg::Optimize() {
    if (run_ || !problem_) return;
    ReadProblem();
    applied_ = false;
    escape_ = false;
    focusAfterRun_ = 0;
    SetTargetMarkers(false);
    SetText(kIdOptRmsError, "");
    for (int r = 0; r < kRows; ++r)
        for (int k = 3; k < 6; ++k) SetText(OptCriterionId(r, k), "");
    for (int r = 0; r < kRows; ++r)
        for (int k = 4; k < 6; ++k) SetText(OptParamId(r, k), "");
    multirun::OptimizerRun run(session_, document_, *this);
    if (dynamic_) {
        run.UseKind(kind_);
        double frequency = 1e6, temperature = 27;
        // Dynamic DC looks up only a temperature, so the frequency passed on for it stays 1e6.
        if (kind_ == kAnalysisDynamicAc)
            DynamicModes::AcPoint(session_.document, frequency, temperature);
        else
            temperature = DynamicModes::DcTemperature(session_.document);
        run.UseDynamicPoint(frequency, temperature);
    }
    // run_ points to a local object and marks the dialog as busy. It must be cleared before the
    // calls below: ShowProblem skips UpdateRowControls while it is set, and UpdateRowControls
    // would keep Optimize disabled.
    run_ = &run;
    run.Start();
    run_ = nullptr;
    // ShowValues shows nothing until ran_ is set, and the RMS error is copied because the run
    // object ends with this call.
    ran_ = true;
    rmsError_ = run.RmsError();
    // The run filled empty bounds and steps and may have made criteria equate.
    ShowProblem();
    ShowValues();
    // Enabling the controls switches Apply off again, so the run's own verdict on Apply has to
    // come after it.
    EnableControls(true);
    EnableControl(kIdOptApply, run.ApplyEnabled());
    if (CMDIView* view = document_.MainView()) view->Invalidate();
    // The row a failed check names, else Optimize again.
    FocusControl(focusAfterRun_ ? focusAfterRun_ : kIdOptOptimize);
}

void COptimizeDlg::Apply() {
    if (run_ || !problem_ || !format_) return;
    // A non-zero result ends here with the rows and the Apply button as they were.
    if (multirun::ApplyOptimizedValues(session_.document, *problem_, *format_) != 0) return;
    applied_ = true;
    // Rows naming a model now name its copy.
    ShowProblem();
    EnableControl(kIdOptApply, false);
    // The open analysis runs the written values from its next run on. When
    // the circuit no longer builds, the values stay written, the reason is
    // shown and the analysis ends.
    if (const int rc = analysis::RegenerateCircuit(session_)) {
        Reporter().Report(MessageRequest(rc));
        if (platform::Application* app = platform::Application::Instance()) app->PostCommand(nullptr, kCmdExitAnalysis);
        // The base class is called directly, passing over this dialog's OnCancel; the edits were
        // just refilled from the problem, so there is nothing new to read.
        CDialog2::OnCancel();
        return;
    }
    if (CMDIView* view = session_.document ? session_.document->MainView() : nullptr) view->Invalidate();
}

void COptimizeDlg::GetParam(int row) {
    if (run_ || row < 0 || row >= kRows) return;
    std::string text = GetText(OptParamId(row, 0));
    if (!PickOptimizerParam(session_.document, text, this)) return;
    // As if typed: the change handling of the edit runs.
    UserSetText(OptParamId(row, 0), text);
    SuggestBounds(row);
    FocusControl(OptParamId(row, 0));
}

void COptimizeDlg::GetFunction(int row) {
    if (run_ || row < 0 || row >= kRows) return;
    // Static, so the choice made last is offered again for other rows and later dialogs.
    static PerformanceChoice choice;
    std::string chosen;
    if (GetPerformanceFunction(choice, &document_, this, chosen) != 0 || chosen.empty()) return;
    // The choice replaces what is selected in the Function edit.
    const int id = OptCriterionId(row, 1);
    std::string text = GetText(id);
    int start = 0, end = 0;
    GetTextSelection(id, &start, &end);
    // The selection is forced into the text before replace, which throws for a start past the end.
    // With "2*x" and the x selected (2 to 3), the chosen function takes the place of x; with only
    // a caret, start equals end and it is inserted there.
    start = std::clamp(start, 0, static_cast<int>(text.size()));
    end = std::clamp(end, start, static_cast<int>(text.size()));
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), chosen);
    // The expression edit of a None row is disabled, so it is enabled before it takes the focus
    // and the text.
    EnableControl(id, true);
    FocusControl(id);
    UserSetText(id, text);
}

void COptimizeDlg::SuggestBounds(int row) {
    // Bounds around the present value, only where none is typed yet.
    const bool lowEmpty = ob_Trim(GetText(OptParamId(row, 1))).empty();
    const bool highEmpty = ob_Trim(GetText(OptParamId(row, 2))).empty();
    // Decided before the lookup, so a row with both bounds typed costs nothing and is never
    // changed.
    if (!lowEmpty && !highEmpty) return;
    const std::string text = ob_Trim(GetText(OptParamId(row, 0)));
    if (text.empty()) return;
    StepVariable record;
    multirun::ParseOptimizerParamText(text, record);
    double value = 0;
    const bool known = record.texts[0] && PresentStepValue(session_.document, record.flags, record.texts[0],
                                                           record.texts[1] ? record.texts[1] : "", value);
    // The parsed texts belong to this record and are freed before any return below.
    for (char*& field : record.texts) FreeString(&field);
    const double factor = multirun::CurrentOptimizerSettings().rangeFactor;
    // Written as a negated comparison so that a factor that is not a number is refused as well as
    // zero and negative ones.
    if (!known || !(factor > 0)) return;
    char bound[40];
    if (lowEmpty) {
        // A present value of 4700 and a factor of 10 give "470" as the low and "47000" as the high
        // bound. The %g format keeps six significant digits.
        std::snprintf(bound, sizeof bound, "%g", value / factor);
        UserSetText(OptParamId(row, 1), bound);
    }
    if (highEmpty) {
        std::snprintf(bound, sizeof bound, "%g", value * factor);
        UserSetText(OptParamId(row, 2), bound);
    }
}

// The index is not checked: paramTop_ + shown must lie inside the list. Loops over the rows in
// view therefore need at least kRows entries from paramTop_ on, which is why each change of the
// top row is clamped or paired with an insertion.
OptimizerParam& COptimizeDlg::Param(int shown) {
    return problem_->Params[static_cast<size_t>(paramTop_ + shown)];
}

OptimizerCriterion& COptimizeDlg::Criterion(int shown) {
    return problem_->Criteria[static_cast<size_t>(criterionTop_ + shown)];
}

void COptimizeDlg::ShowScrollBars() {
    // A bar only for a list longer than the rows shown.
    const struct {
        int id, count, top;
    } bars[] = {{kIdOptParamScroll, static_cast<int>(problem_->Params.size()), paramTop_},
                {kIdOptCriterionScroll, static_cast<int>(problem_->Criteria.size()), criterionTop_}};
    settingBars_ = true;
    for (const auto& bar : bars) {
        // The largest position is the last top row that still fills the view: ten entries with
        // four rows shown give 0 to 6, and a list that fits gives 0.
        SetRange(bar.id, 0, std::max(0, bar.count - kRows));
        SetPageSize(bar.id, kRows);
        SetPos(bar.id, bar.top);
        ShowControl(bar.id, bar.count > kRows);
    }
    settingBars_ = false;
}

void COptimizeDlg::ScrollTo(bool params, int top) {
    if (!problem_) return;
    const int count = static_cast<int>(params ? problem_->Params.size() : problem_->Criteria.size());
    top = std::clamp(top, 0, std::max(0, count - kRows));
    int& current = params ? paramTop_ : criterionTop_;
    if (top == current) return;
    // While a run owns the problem its rows are the truth; else the edits are.
    if (!run_) ReadProblem();
    // The top changes only after the read above; otherwise the texts on screen would be stored
    // under the entries about to be shown.
    current = top;
    ShowProblem();
    if (ran_) ShowValues();
}

// Moves the focus up or down one entry in the same column, scrolling if needed. False, for a
// control outside the typed columns, lets OnDialogKey pass the key on, so the arrows still work in
// the lists of kinds.
bool COptimizeDlg::MoveRow(int id, int delta) {
    if (!problem_) return false;
    int row = 0, column = 0;
    const bool params = OptParamCell(id, &row, &column) && column < 4;
    const bool criteria = !params && OptCriterionCell(id, &row, &column) && (column == 1 || column == 2);
    if (!params && !criteria) return false;
    const int count = static_cast<int>(params ? problem_->Params.size() : problem_->Criteria.size());
    int top = params ? paramTop_ : criterionTop_;
    // Past either end the walk wraps round to the other.
    const int target = ((top + row + delta) % count + count) % count;
    if (target < top) top = target;
    if (target >= top + kRows) top = target - (kRows - 1);
    ScrollTo(params, top);
    // ScrollTo clamps the wanted top, so the one really in effect is used to find the control.
    top = params ? paramTop_ : criterionTop_;
    const int to = params ? OptParamId(target - top, column) : OptCriterionId(target - top, column);
    FocusControl(to);
    SelectText(to, 0, -1);
    return true;
}

void COptimizeDlg::InsertParamRow(int shown) {
    if (run_ || !problem_ || problem_->Params.size() >= static_cast<size_t>(kMaxOptimizerParams)) return;
    ReadProblem();
    // With paramTop_ 2 and "+" pressed on shown row 1, the new entry is asked for at index 4,
    // directly below that row.
    problem_->InsertParam(paramTop_ + shown + 1);
    // The last row's "+" brings the new row into view.
    if (shown == kRows - 1) ++paramTop_;
    ShowProblem();
    ShowValues();
    FocusControl(OptParamId(std::min(shown + 1, kRows - 1), 0));
}

void COptimizeDlg::RemoveParamRow(int shown) {
    if (run_ || !problem_) return;
    ReadProblem();
    problem_->RemoveParam(paramTop_ + shown);
    // Near the end of the list the view has to move back: six entries, four rows shown and top 2
    // become five entries, for which the last valid top is 1.
    paramTop_ = std::clamp(paramTop_, 0, std::max(0, static_cast<int>(problem_->Params.size()) - kRows));
    EnableControl(kIdOptApply, false);
    ShowProblem();
    ShowValues();
}

void COptimizeDlg::InsertCriterionRow(int shown) {
    if (run_ || !problem_ || problem_->Criteria.size() >= static_cast<size_t>(kMaxOptimizerCriteria)) return;
    ReadProblem();
    const int row = criterionTop_ + shown;
    problem_->InsertCriterion(row + 1);
    // A copy of the row to change into the next target.
    OptimizerCriterion& added = problem_->Criteria[static_cast<size_t>(row + 1)];
    // The copy includes the kind, so a problem that equates all its criteria still does so. Only
    // the target is emptied, and the focus goes to the expression.
    added = problem_->Criteria[static_cast<size_t>(row)];
    added.ToText.clear();
    if (shown == kRows - 1) ++criterionTop_;
    SetTargetMarkers(false);
    ShowProblem();
    ShowValues();
    FocusControl(OptCriterionId(std::min(shown + 1, kRows - 1), 1));
}

void COptimizeDlg::RemoveCriterionRow(int shown) {
    if (run_ || !problem_) return;
    ReadProblem();
    problem_->RemoveCriterion(criterionTop_ + shown);
    criterionTop_ =
        std::clamp(criterionTop_, 0, std::max(0, static_cast<int>(problem_->Criteria.size()) - kRows));
    SetTargetMarkers(false);
    ShowProblem();
    ShowValues();
}

void COptimizeDlg::EditFormat() {
    if (run_ || !format_) return;
    std::string spec = format_->text;
    CNumberFormatDlg dialog(spec, this);
    if (dialog.DoModal() != platform::dlgid::Ok || !dialog.changed) return;
    // The new format goes straight into the circuit's settings, hence the modified flag; the
    // values already shown are then written again in it.
    ParseFormatSpec(format_, spec.c_str());
    session_.document->SetModifiedFlag(true);
    ShowValues();
}

void COptimizeDlg::EditSettings() {
    if (run_) return;
    EditOptimizerSettings(this);
    // Texts typed before (or restored by Cancel) are evaluated either way.
    multirun::EvaluateOptimizerSettings();
}

void COptimizeDlg::ShowValues() {
    // Before the first run there are no values to show again.
    if (!problem_ || !ran_) return;
    ShowParamCurrentValues();
    ShowParamOptimizedValues();
    ShowCriterionCurrentValues();
    ShowCriterionOptimizedValues();
    ShowErrors();
}

// Stores the constraints, method and switch and marks the circuit as modified. The rows are not
// touched here; Close calls ReadProblem for them.
void COptimizeDlg::SaveDialogState() {
    if (!problem_) return;
    for (int k = 0; k < kOptimizerConstraintCount; ++k) problem_->Constraints[k] = ob_Trim(GetText(kIdOptConstraint + k));
    problem_->Method = GetCheckedRadio(kIdOptStandard, kIdOptStepping) == kIdOptStepping ? kOptimizeSteppingPowell
                                                                                          : kOptimizeStandardPowell;
    problem_->UpdatePlot = GetCheck(kIdOptUpdatePlot) ? 1 : 0;
    if (session_.document) session_.document->SetModifiedFlag(true);
}

void COptimizeDlg::OnCancel() {
    // The run owns the dialog until it ends.
    if (run_) return;
    // Cancelling still keeps what was typed: the texts go into the problem before the dialog
    // closes.
    ReadProblem();
    CDialog2::OnCancel();
}

bool COptimizeDlg::OnDialogKey(int key, unsigned modifiers) {
    if (run_ && key == platform::key::Escape) {
        // During a run Escape is only noted and reported as handled, so it does not close the
        // dialog. The run learns of it from PollRunKeys.
        escape_ = true;
        return true;
    }
    if (!run_ && modifiers == 0 && (key == platform::key::Up || key == platform::key::Down) &&
        MoveRow(FocusedId(), key == platform::key::Up ? -1 : 1))
        return true;
    return CDialog2::OnDialogKey(key, modifiers);
}

void COptimizeDlg::OnPrompt(int id) {
    // Disabled controls get no pointer of their own; the panel finds them
    // under the pointer and names them here as well.
    if (!Prompt().IsAttached()) return;
    Prompt().SetText(OptimizePrompt(id));
}

// ---- the run's displays ----------------------------------------------------------------------

void COptimizeDlg::ShowParamCurrentValues() {
    for (int r = 0; r < kRows; ++r) {
        const OptimizerParam& p = Param(r);
        // An inactive row gets an empty text instead of a formatted zero.
        SetText(OptParamId(r, 4), p.Active ? Format(p.CurrentValue) : "");
    }
}

void COptimizeDlg::ShowParamOptimizedValues() {
    for (int r = 0; r < kRows; ++r) {
        const OptimizerParam& p = Param(r);
        SetText(OptParamId(r, 5), p.Active ? Format(p.OptimizedValue) : "");
    }
}

void COptimizeDlg::ShowCriterionCurrentValues() {
    for (int r = 0; r < kRows; ++r) {
        const OptimizerCriterion& c = Criterion(r);
        SetText(OptCriterionId(r, 3), c.Kind != kCriterionNone ? Format(c.CurrentValue) : "");
    }
}

void COptimizeDlg::ShowCriterionOptimizedValues() {
    for (int r = 0; r < kRows; ++r) {
        const OptimizerCriterion& c = Criterion(r);
        SetText(OptCriterionId(r, 4), c.Kind != kCriterionNone ? Format(c.OptimizedValue) : "");
    }
}

void COptimizeDlg::ShowErrors() {
    bool equates = false;
    for (int r = 0; r < kRows; ++r) {
        const OptimizerCriterion& c = Criterion(r);
        SetText(OptCriterionId(r, 5), c.Kind == kCriterionEquates ? Format(c.Error) : "");
    }
    // The whole list is searched, not just the rows in view, so scrolling the equating criteria
    // away does not blank the RMS error. A criterion without an expression does not count.
    if (problem_)
        for (const OptimizerCriterion& c : problem_->Criteria)
            equates = equates || (c.Kind == kCriterionEquates && !c.FunctionText.empty());
    if (run_) rmsError_ = run_->RmsError();
    SetText(kIdOptRmsError, equates && ran_ ? Format(rmsError_) : "");
}

void COptimizeDlg::RefreshCriterionRows() {
    for (int r = 0; r < kRows; ++r) SetSel(OptCriterionId(r, 0), Criterion(r).Kind);
}

// Switches between the editing state and the running state; Stop is always the opposite of the
// rest. When enabling, all controls are switched on first, and then Apply is disabled and
// UpdateRowControls takes back what the kinds and method rule out, so that order has to stay.
void COptimizeDlg::EnableControls(bool enable) {
    for (int id : ControlIds()) {
        // The lists scroll while a run goes on; the values are only shown.
        if (id == kIdOptStop || id == kIdOptParamScroll || id == kIdOptCriterionScroll || od_IsValueEdit(id)) continue;
        EnableControl(id, enable);
    }
    EnableControl(kIdOptStop, !enable);
    if (enable) {
        EnableControl(kIdOptApply, false);
        UpdateRowControls();
    }
}

// `row` is a place in the whole list, not on screen. With six parameters and four rows shown, row
// 5 scrolls to top 2 and names shown row 3. The control is only remembered, since Optimize sets
// the focus after the edits are enabled again.
void COptimizeDlg::ShowParamRow(int row, int field) {
    if (!problem_ || row < 0 || static_cast<size_t>(row) >= problem_->Params.size() || field < 0 || field >= 4) return;
    if (row < paramTop_ || row >= paramTop_ + kRows) ScrollTo(true, row);
    focusAfterRun_ = OptParamId(row - paramTop_, field);
}

void COptimizeDlg::ShowCriterionRow(int row, int field) {
    if (!problem_ || row < 0 || static_cast<size_t>(row) >= problem_->Criteria.size() || field < 0 || field >= 2)
        return;
    if (row < criterionTop_ || row >= criterionTop_ + kRows) ScrollTo(false, row);
    // Field 0 is the expression and 1 the target; the added 1 steps over the list of kinds in
    // column 0.
    focusAfterRun_ = OptCriterionId(row - criterionTop_, field + 1);
}

void COptimizeDlg::ShowStoredResult(bool equatesMode) {
    if (dynamic_) {
        // The schematic shows the solution of the values just stored, and
        // the mode's text block is made again over it.
        const bool ac = kind_ == kAnalysisDynamicAc;
        // Dynamic AC needs the run's solution and shows nothing while that is empty; Dynamic DC
        // passes none.
        if (session_.document && (!ac || (run_ && !run_->AcSolution().empty())))
            DynamicAnalysis().ShowSolution(session_.document, session_.engine, ac ? &run_->AcSolution() : nullptr);
        return;
    }
    // Markers at the targets of the criteria that measure at a known X.
    SetTargetMarkers(equatesMode);
    if (CMDIView* view = document_.MainView()) view->Invalidate();
}

// Once seen, Escape stays in force until the next Optimize clears it, so a key caught by
// OnDialogKey between two polls is not lost.
bool COptimizeDlg::PollRunKeys() {
    platform::Application* app = platform::Application::Instance();
    if (app && app->PollEscape()) escape_ = true;
    return escape_;
}
