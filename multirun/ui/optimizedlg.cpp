#include "multirun/ui/optimizedlg.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "analysis/session.h"
#include "document/cfanalysis.h"
#include "core/memory.h"
#include "multirun/optapply.h"
#include "multirun/stepping.h"
#include "platform/app.h"
#include "platform/keys.h"
#include "plots/g2ddoc.h"
#include "multirun/ui/optparamdlg.h"
#include "multirun/ui/optsettingsdlg.h"
#include "plots/ui/anview.h"
#include "shell/ui/numfmtdlg.h"
#include "core/report_port.h"

namespace {

platform::Point od_position{-1, -1};

std::string ob_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

constexpr int kRows = kOptimizerRowsShown;
const char* const kKindNames[] = {"Minimizes", "Maximizes", "Equates", "None"};

platform::DialogDesc od_Description() {
    using platform::ControlDesc;
    using platform::ControlKind;
    using platform::style::Group;
    using platform::style::ReadOnly;
    platform::DialogDesc desc;
    desc.caption = "Optimize";
    auto& c = desc.controls;
    c.push_back({ControlKind::GroupBox, -1, "Parameters", 7, 4, 438, 84, 0});
    const char* paramHeads[] = {"Parameter", "Low", "High", "Step", "Current", "Optimized"};
    const int px[] = {13, 97, 147, 197, 241, 301}, pw[] = {62, 46, 46, 40, 56, 56};
    const char* critHeads[] = {"That", "Function", "To", "Current", "Optimized", "Error"};
    const int cx[] = {13, 73, 201, 241, 301, 361}, cw[] = {56, 124, 36, 56, 56, 44};
    for (int k = 0; k < 6; ++k) c.push_back({ControlKind::Static, -1, paramHeads[k], px[k], 14, pw[k], 8, 0});
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < 6; ++k)
            c.push_back({ControlKind::Edit, OptParamId(r, k), "", px[k], 24 + r * 15, pw[k], 12, k >= 4 ? ReadOnly : 0u});
    for (int r = 0; r < kRows; ++r) {
        c.push_back({ControlKind::Button, OptParamId(r, 6), "Get", 77, 24 + r * 15, 18, 12, 0});
        c.push_back({ControlKind::Button, kIdOptParamPlus + r, "+", 362, 24 + r * 15, 12, 12, 0});
        c.push_back({ControlKind::Button, kIdOptParamMinus + r, "-", 376, 24 + r * 15, 12, 12, 0});
    }
    c.push_back({ControlKind::ScrollBar, kIdOptParamScroll, "", 434, 24, 9, 57, platform::style::Vertical});
    c.push_back({ControlKind::GroupBox, -1, "Criteria", 7, 92, 438, 84, 0});
    for (int k = 0; k < 6; ++k) c.push_back({ControlKind::Static, -1, critHeads[k], cx[k], 102, cw[k], 8, 0});
    for (int r = 0; r < kRows; ++r) {
        c.push_back({ControlKind::ComboBox, OptCriterionId(r, 0), "", cx[0], 112 + r * 15, cw[0], 60, 0});
        for (int k = 1; k < 6; ++k)
            c.push_back(
                {ControlKind::Edit, OptCriterionId(r, k), "", cx[k], 112 + r * 15, cw[k], 12, k >= 3 ? ReadOnly : 0u});
        c.push_back({ControlKind::Button, kIdOptCriterionPlus + r, "+", 407, 112 + r * 15, 12, 12, 0});
        c.push_back({ControlKind::Button, kIdOptCriterionMinus + r, "-", 420, 112 + r * 15, 12, 12, 0});
    }
    c.push_back({ControlKind::ScrollBar, kIdOptCriterionScroll, "", 434, 112, 9, 57, platform::style::Vertical});
    c.push_back({ControlKind::GroupBox, -1, "Method", 7, 180, 178, 26, 0});
    c.push_back({ControlKind::RadioButton, kIdOptStandard, "Standard Powell", 13, 191, 80, 10, Group});
    c.push_back({ControlKind::RadioButton, kIdOptStepping, "Stepping Powell", 97, 191, 84, 10, 0});
    c.push_back({ControlKind::CheckBox, kIdOptUpdatePlot, "Update Plot", 193, 191, 64, 10, Group});
    c.push_back({ControlKind::Static, -1, "RMS Error", 261, 192, 44, 8, 0});
    c.push_back({ControlKind::Edit, kIdOptRmsError, "", 309, 190, 100, 12, ReadOnly});
    c.push_back({ControlKind::DefaultButton, kIdOptOptimize, "&Optimize", 7, 214, 60, 14, 0});
    c.push_back({ControlKind::Button, kIdOptStop, "&Stop", 71, 214, 60, 14, platform::style::Disabled});
    c.push_back({ControlKind::Button, kIdOptApply, "&Apply", 135, 214, 60, 14, platform::style::Disabled});
    c.push_back({ControlKind::Button, platform::dlgid::Cancel, "&Close", 199, 214, 60, 14, 0});
    c.push_back({ControlKind::Button, kIdOptFormat, "&Format...", 263, 214, 70, 14, 0});
    c.push_back({ControlKind::Button, kIdOptSettings, "S&ettings...", 339, 214, 70, 14, 0});
    desc.cx = 452;
    desc.cy = 234;
    return desc;
}

}  // namespace

COptimizeDlg::COptimizeDlg(CG2DDoc& document, analysis::AnalysisSession& session)
    : CDialog2(kOptimizeTemplate, &od_position, nullptr), document_(document), session_(session) {
    SetDescription(od_Description());
    if (AnalysisSettings* settings = EnsureAnalysisSettings(session.document)) {
        if (IsAnalysisKind(session.kind)) problem_ = &settings->optimizer[session.kind];
        format_ = &settings->optimizerFormat;
    }
}

bool COptimizeDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    for (int r = 0; r < kRows; ++r)
        for (const char* name : kKindNames) Add(OptCriterionId(r, 0), name);
    ShowProblem();
    return true;
}

void COptimizeDlg::ShowProblem() {
    if (!problem_) return;
    for (int r = 0; r < kRows; ++r) {
        const OptimizerParam& p = Param(r);
        SetText(OptParamId(r, 0), p.ParamText);
        SetText(OptParamId(r, 1), p.LowText);
        SetText(OptParamId(r, 2), p.HighText);
        SetText(OptParamId(r, 3), p.StepText);
        const OptimizerCriterion& c = Criterion(r);
        SetSel(OptCriterionId(r, 0), c.Kind >= 0 && c.Kind <= 3 ? c.Kind : kCriterionNone);
        SetText(OptCriterionId(r, 1), c.FunctionText);
        SetText(OptCriterionId(r, 2), c.ToText);
    }
    ShowScrollBars();
    CheckRadio(kIdOptStandard, kIdOptStepping,
               problem_->Method == kOptimizeSteppingPowell ? kIdOptStepping : kIdOptStandard);
    SetCheck(kIdOptUpdatePlot, problem_->UpdatePlot ? 1 : 0);
    UpdateOptimizeButton();
}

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
    problem_->Method = GetCheckedRadio(kIdOptStandard, kIdOptStepping) == kIdOptStepping ? kOptimizeSteppingPowell
                                                                                          : kOptimizeStandardPowell;
    problem_->UpdatePlot = GetCheck(kIdOptUpdatePlot) ? 1 : 0;
}

void COptimizeDlg::UpdateOptimizeButton() {
    // Nothing to optimize while every criterion is None.
    bool any = false;
    for (int r = 0; r < kRows; ++r) {
        const int kind = GetSel(OptCriterionId(r, 0));
        if (kind >= 0 && kind != kCriterionNone) any = true;
    }
    if (problem_)
        for (size_t j = 0; j < problem_->Criteria.size(); ++j) {
            const bool shown = static_cast<int>(j) >= criterionTop_ && static_cast<int>(j) < criterionTop_ + kRows;
            if (!shown && problem_->Criteria[j].Kind != kCriterionNone) any = true;
        }
    EnableControl(kIdOptOptimize, any && !run_);
}

std::string COptimizeDlg::Format(double value) const {
    char text[64];
    FormatSpec spec;
    if (format_) spec = *format_;
    FormatValueWithSpec(&spec, text, sizeof text, value, 0, 0);
    return text;
}

void COptimizeDlg::OnControl(int id, platform::Notify notification) {
    const bool clicked = notification == platform::Notify::Clicked;
    switch (clicked ? id : 0) {
    case kIdOptOptimize: Optimize(); return;
    case kIdOptStop:
        if (run_) {
            run_->RequestStop();
            // A simulation under way stops at its next point.
            document_.Run.StopRequest = 1;
        }
        return;
    case kIdOptApply: Apply(); return;
    case kIdOptFormat: EditFormat(); return;
    case kIdOptSettings: EditSettings(); return;
    default: break;
    }
    if (notification == platform::Notify::FocusOut && !run_ && id >= kIdOptParamFirst &&
        id < kIdOptParamFirst + 10 * kRows && (id - kIdOptParamFirst) % 10 == 0) {
        SuggestBounds((id - kIdOptParamFirst) / 10);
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
        if (notification == platform::Notify::SelChanged && !settingBars_) ScrollTo(id == kIdOptParamScroll, GetPos(id));
        return;
    }
    if (clicked && id >= kIdOptParamFirst && id < kIdOptParamFirst + 10 * kRows && (id - kIdOptParamFirst) % 10 == 6) {
        GetParam((id - kIdOptParamFirst) / 10);
        return;
    }
    if (id >= kIdOptCriterionFirst && id < kIdOptCriterionFirst + 10 * kRows && (id - kIdOptCriterionFirst) % 10 == 0) {
        UpdateOptimizeButton();
        return;
    }
    // Edited texts are no longer what the optimized values belong to.
    // (A change of letter case names the same thing.)
    if (notification == platform::Notify::TextChanged && !run_ && problem_ && id >= kIdOptParamFirst &&
        id < kIdOptParamFirst + 10 * kRows && (id - kIdOptParamFirst) % 10 < 4) {
        const OptimizerParam& p = Param((id - kIdOptParamFirst) / 10);
        const std::string* texts[] = {&p.ParamText, &p.LowText, &p.HighText, &p.StepText};
        if (strcasecmp(GetText(id).c_str(), texts[(id - kIdOptParamFirst) % 10]->c_str()) != 0)
            EnableControl(kIdOptApply, false);
    }
    CDialog2::OnControl(id, notification);
}

void COptimizeDlg::Optimize() {
    if (run_ || !problem_) return;
    ReadProblem();
    applied_ = false;
    escape_ = false;
    focusAfterRun_ = 0;
    SetText(kIdOptRmsError, "");
    for (int r = 0; r < kRows; ++r)
        for (int k = 3; k < 6; ++k) SetText(OptCriterionId(r, k), "");
    for (int r = 0; r < kRows; ++r)
        for (int k = 4; k < 6; ++k) SetText(OptParamId(r, k), "");
    multirun::OptimizerRun run(session_, document_, *this);
    run_ = &run;
    run.Start();
    run_ = nullptr;
    ran_ = true;
    // The run filled empty bounds and steps and may have made criteria equate.
    ShowProblem();
    ShowParamOptimizedValues();
    ShowCriterionOptimizedValues();
    ShowErrors();
    if (run.EquatesMode()) SetText(kIdOptRmsError, Format(run.RmsError()));
    EnableControls(true);
    EnableControl(kIdOptApply, run.ApplyEnabled());
    if (CMDIView* view = document_.MainView()) view->Invalidate();
    if (focusAfterRun_) FocusControl(focusAfterRun_);
}

void COptimizeDlg::Apply() {
    if (run_ || !problem_ || !format_) return;
    if (multirun::ApplyOptimizedValues(session_.document, *problem_, *format_) != 0) return;
    applied_ = true;
    EnableControl(kIdOptApply, false);
    // The open analysis runs the written values from its next run on. When
    // the circuit no longer builds, the values stay written, the reason is
    // shown and the analysis ends.
    if (const int rc = analysis::RegenerateCircuit(session_)) {
        Reporter().Report(MessageRequest(rc));
        if (platform::Application* app = platform::Application::Instance()) app->PostCommand(nullptr, kCmdExitAnalysis);
        CDialog2::OnCancel();
    }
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

void COptimizeDlg::SuggestBounds(int row) {
    // Bounds around the present value, only where none is typed yet.
    const bool lowEmpty = ob_Trim(GetText(OptParamId(row, 1))).empty();
    const bool highEmpty = ob_Trim(GetText(OptParamId(row, 2))).empty();
    if (!lowEmpty && !highEmpty) return;
    const std::string text = ob_Trim(GetText(OptParamId(row, 0)));
    if (text.empty()) return;
    StepVariable record;
    multirun::ParseOptimizerParamText(text, record);
    double value = 0;
    const bool known = record.texts[0] && PresentStepValue(session_.document, record.flags, record.texts[0],
                                                           record.texts[1] ? record.texts[1] : "", value);
    for (char*& field : record.texts) FreeString(&field);
    const double factor = multirun::CurrentOptimizerSettings().rangeFactor;
    if (!known || !(factor > 0)) return;
    char bound[40];
    if (lowEmpty) {
        std::snprintf(bound, sizeof bound, "%g", value / factor);
        UserSetText(OptParamId(row, 1), bound);
    }
    if (highEmpty) {
        std::snprintf(bound, sizeof bound, "%g", value * factor);
        UserSetText(OptParamId(row, 2), bound);
    }
}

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
    current = top;
    ShowProblem();
    if (ran_) ShowValues();
}

bool COptimizeDlg::MoveRow(int id, int delta) {
    if (!problem_) return false;
    const bool params = id >= kIdOptParamFirst && id < kIdOptParamFirst + 10 * kRows && (id - kIdOptParamFirst) % 10 < 4;
    const bool criteria = id >= kIdOptCriterionFirst && id < kIdOptCriterionFirst + 10 * kRows &&
                          ((id - kIdOptCriterionFirst) % 10 == 1 || (id - kIdOptCriterionFirst) % 10 == 2);
    if (!params && !criteria) return false;
    const int first = params ? kIdOptParamFirst : kIdOptCriterionFirst;
    const int column = (id - first) % 10;
    const int count = static_cast<int>(params ? problem_->Params.size() : problem_->Criteria.size());
    int top = params ? paramTop_ : criterionTop_;
    // Past either end the walk wraps round to the other.
    const int target = ((top + (id - first) / 10 + delta) % count + count) % count;
    if (target < top) top = target;
    if (target >= top + kRows) top = target - (kRows - 1);
    ScrollTo(params, top);
    top = params ? paramTop_ : criterionTop_;
    const int to = first + (target - top) * 10 + column;
    FocusControl(to);
    SelectText(to, 0, -1);
    return true;
}

void COptimizeDlg::InsertParamRow(int shown) {
    if (run_ || !problem_ || problem_->Params.size() >= static_cast<size_t>(kMaxOptimizerParams)) return;
    ReadProblem();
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
    added = problem_->Criteria[static_cast<size_t>(row)];
    added.ToText.clear();
    if (shown == kRows - 1) ++criterionTop_;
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
    ShowProblem();
    ShowValues();
}

void COptimizeDlg::EditFormat() {
    if (run_ || !format_) return;
    std::string spec = format_->text;
    CNumberFormatDlg dialog(spec, this);
    if (dialog.DoModal() != platform::dlgid::Ok || !dialog.changed) return;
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

void COptimizeDlg::OnCancel() {
    // The run owns the dialog until it ends.
    if (run_) return;
    ReadProblem();
    CDialog2::OnCancel();
}

bool COptimizeDlg::OnDialogKey(int key, unsigned modifiers) {
    if (run_ && key == platform::key::Escape) {
        escape_ = true;
        return true;
    }
    if (!run_ && modifiers == 0 && (key == platform::key::Up || key == platform::key::Down) &&
        MoveRow(FocusedId(), key == platform::key::Up ? -1 : 1))
        return true;
    return CDialog2::OnDialogKey(key, modifiers);
}

// ---- the run's displays ----------------------------------------------------------------------

void COptimizeDlg::ShowParamCurrentValues() {
    for (int r = 0; r < kRows; ++r) {
        const OptimizerParam& p = Param(r);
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
    for (int r = 0; r < kRows; ++r) {
        const OptimizerCriterion& c = Criterion(r);
        SetText(OptCriterionId(r, 5), c.Kind == kCriterionEquates ? Format(c.Error) : "");
    }
}

void COptimizeDlg::RefreshCriterionRows() {
    for (int r = 0; r < kRows; ++r) SetSel(OptCriterionId(r, 0), Criterion(r).Kind);
}

void COptimizeDlg::EnableControls(bool enable) {
    for (int id : ControlIds()) {
        // The lists scroll while a run goes on.
        if (id == kIdOptStop || id == kIdOptParamScroll || id == kIdOptCriterionScroll) continue;
        EnableControl(id, enable);
    }
    EnableControl(kIdOptStop, !enable);
    if (enable) {
        EnableControl(kIdOptApply, false);
        UpdateOptimizeButton();
    }
}

void COptimizeDlg::ShowParamRow(int row, int field) {
    if (!problem_ || row < 0 || static_cast<size_t>(row) >= problem_->Params.size() || field < 0 || field >= 4) return;
    if (row < paramTop_ || row >= paramTop_ + kRows) ScrollTo(true, row);
    focusAfterRun_ = OptParamId(row - paramTop_, field);
}

void COptimizeDlg::ShowCriterionRow(int row, int field) {
    if (!problem_ || row < 0 || static_cast<size_t>(row) >= problem_->Criteria.size() || field < 0 || field >= 2)
        return;
    if (row < criterionTop_ || row >= criterionTop_ + kRows) ScrollTo(false, row);
    focusAfterRun_ = OptCriterionId(row - criterionTop_, field + 1);
}

void COptimizeDlg::ShowStoredResult(bool) {
    if (CMDIView* view = document_.MainView()) view->Invalidate();
}

bool COptimizeDlg::PollRunKeys() {
    platform::Application* app = platform::Application::Instance();
    if (app && app->PollEscape()) escape_ = true;
    return escape_;
}
