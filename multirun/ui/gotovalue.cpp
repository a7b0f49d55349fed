#include "multirun/ui/gotovalue.h"

#include <algorithm>
#include <cmath>

#include "compiler/support.h"
#include "core/report_port.h"
#include "core/services.h"
#include "multirun/ui/perfwindow.h"
#include "platform/keys.h"
#include "plots/cursors.h"
#include "plots/curve.h"
#include "plots/g2ddoc.h"
#include "plots/ui/apview.h"
#include "plots/ui/plotcursorview.h"
#include "plots/ui/tagcommands.h"
#include "plots/ui/zoom.h"
#include "shell/ui/mainframe.h"

namespace {

platform::Point gv_position{-1, -1};
std::string gv_texts[2];  // Go to X, Go to Y

const char* gv_Caption(int command) {
    return command == kCmdGoToX ? "Go To X" : command == kCmdGoToY ? "Go To Y" : "Go To Branch";
}

platform::DialogDesc gv_ValueDesc() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Value";
    d.cx = 160;
    d.cy = 40;
    d.controls = {
        {ControlKind::Static, kGoToValueLabel, "Value", 7, 14, 30, 8, 0},
        {ControlKind::Edit, kGoToValueEdit, "", 40, 12, 110, 13, 0},
    };
    return d;
}

// The keys of the plot the sheet passes on while it is open: the cursor
// tags, Auto Scale and Restore Limit Scales.
int gv_PlotKey(int key, unsigned modifiers) {
    using namespace platform;
    struct Row {
        int key;
        unsigned modifiers;
        int command;
    };
    static const Row rows[] = {
        {key::Letter('L'), ModCtrl, kCmdTagLeftCursor},
        {key::Letter('R'), ModCtrl, kCmdTagRightCursor},
        {key::Letter('H'), ModCtrl | ModShift, kCmdTagHorizontal},
        {key::Letter('V'), ModCtrl | ModShift, kCmdTagVertical},
        {key::Function(6), ModNone, kCmdAutoScale},
        {key::Home, ModCtrl, kCmdRestoreLimitScales},
    };
    for (const Row& r : rows)
        if (r.key == key && r.modifiers == modifiers) return r.command;
    return 0;
}

// The cases a performance window's branches are made of: the analysis
// runs' layout, whose row of the first curve row's branch variable chooses.
PerformanceCasesLayout gv_DerivedCases(CANDoc& plot, int32_t* variable) {
    *variable = kVarNone;
    auto* window = dynamic_cast<CPMDoc*>(&plot);
    if (!window || window->rows.empty() || !window->Analysis()) return {};
    const PlotRunState state = CurrentPlotRunState();
    if (state.analysisDocument != window->Analysis() || state.RunCount() <= 1) return {};
    int code = kVarNone;
    window->rows[0].Source.GetBranchVariable(state, code);
    *variable = code;
    return PerformanceCases(state);
}

PerformanceCasesLayout gv_CasesOf(CANDoc& plot, CG2DDoc* analysis, CAPView& view) {
    if (analysis) return GoToCasesOf(analysis, &view);
    int32_t variable = kVarNone;
    return gv_DerivedCases(plot, &variable);
}

}  // namespace

std::string& RememberedGoToText(int command) { return gv_texts[command == kCmdGoToY ? 1 : 0]; }

void ForgetGoToSheetPosition() { gv_position = platform::Point{-1, -1}; }

CGoToValuePage::CGoToValuePage(std::string& text) : CPropertyPage2(17182u, 0), text_(text) {
    SetDescription(gv_ValueDesc());
}

bool CGoToValuePage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    SetText(kGoToValueEdit, text_);
    FocusControl(kGoToValueEdit);
    SelectText(kGoToValueEdit, 0, -1);
    // The value field has the focus.
    (void)focus;
    return false;
}

void CGoToValuePage::OnControl(int id, platform::Notify what) {
    if (id == kGoToValueEdit && what == platform::Notify::TextChanged) {
        text_ = GetText(kGoToValueEdit).substr(0, kGoToValueLength);
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

CGoToValueSheet::CGoToValueSheet(CAPView& view, CANDoc& plot, int command)
    : CPropertySheet2(gv_Caption(command), &gv_position, &view, nullptr),
      view_(view), plot_(plot), analysis_(dynamic_cast<CG2DDoc*>(&plot)), command_(command),
      text_(command == kCmdGoToBranch ? std::string() : RememberedGoToText(command)), value_(text_),
      cases_(gv_CasesOf(plot, analysis_, view), LeftCursorRunOf(analysis_)) {
    if (!analysis_) {
        int32_t variable = kVarNone;
        gv_DerivedCases(plot, &variable);
        branchRow_ = CaseRowOfVariable(cases_.Layout().rows, variable);
        // The other lists say which cases the window shows, not a choice.
        cases_.EnableOnly(branchRow_ >= 0 ? branchRow_ : static_cast<int>(cases_.Layout().rows.size()));
        if (branchRow_ >= 0 && plot.CurveCount() > 0) {
            const PlotCurve& c = plot.Curves[static_cast<size_t>(std::clamp(plot.CurrentCurve, 0, plot.CurveCount() - 1))];
            cases_.Choose(branchRow_, c.CursorRun[0]);
        }
    }
    ShowHelpButton(false);
    ShowApplyButton(false);
    if (command_ != kCmdGoToBranch) AddPage(&value_);
    if (command_ == kCmdGoToBranch || !cases_.Layout().rows.empty()) AddPage(&cases_);
    ReplaceButton(platform::dlgid::Ok, kPerfRightButton, "Right");
    ReplaceButton(platform::dlgid::Cancel, kPerfCloseButton, "Close");
    AddButton(kPerfLeftButton, "Left", kPerfRightButton);
}

bool CGoToValueSheet::OnInitDialog() {
    const bool first = gv_position.x == -1 && gv_position.y == -1;
    const bool result = CPropertySheet2::OnInitDialog();
    // The first sheet stands at the main window's right edge, below its
    // caption and menu bar; later ones where the user left the last.
    if (first)
        if (CMainFrame* main = GetMainFrame()) {
            const platform::Rect outer = main->WindowRect();
            const platform::Rect client = main->ClientRect();
            const platform::Rect own = WindowRect();
            const int top = outer.top + std::max(0, outer.Height() - client.Height());
            Move({outer.right - own.Width(), top, outer.right, top + own.Height()});
        }
    return result;
}

int CGoToValueSheet::ChosenBranch() const {
    const std::vector<PerformanceCaseRow>& rows = cases_.Layout().rows;
    // A performance window's branch is the position in its variable's list.
    if (branchRow_ >= 0) return cases_.Chosen()[static_cast<size_t>(branchRow_)];
    if (rows.empty() || !analysis_) return -1;
    return RunOfCases(rows, cases_.Chosen(), analysis_->Runs.Count);
}

bool CGoToValueSheet::GoTo(int cursor) {
    CANDoc& doc = plot_;
    if (doc.CurveCount() == 0 || cursor < 0 || cursor > 1) return false;
    const int curve = std::clamp(doc.CurrentCurve, 0, doc.CurveCount() - 1);
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    // The value searched for, as the field shows it now.
    if (value_.IsInitialised()) text_ = value_.GetText(kGoToValueEdit).substr(0, kGoToValueLength);
    double value = 0;
    if (command_ == kCmdGoToBranch) {
        value = c.CursorX[cursor];
    } else {
        const std::string text = text_.substr(0, kGoToValueLength);
        if (text.find_first_not_of(" \t") == std::string::npos) return false;
        if (command_ == kCmdGoToY && c.IsDigital) {
            // A digital curve's level is one state letter, at strength 1.
            const int state = text.size() == 1 ? DigitalStateIndex(text[0]) : -1;
            if (state < 0) {
                Reporter().Report(MessageRequest().Format("%EIllegal state."));
                return false;
            }
            value = state + 8;
        } else {
            int error = 0;
            value = EvaluateNumericText(text.c_str(), &error, 0);
            if (error || !std::isfinite(value)) {
                Reporter().Report(MessageRequest().Format("%EIllegal state."));
                return false;
            }
        }
    }
    // The branch: the one the cases choose, else the cursor's own.
    const int runs = static_cast<int>(c.RunFirst.size());
    const int chosen = ChosenBranch();
    const int run = std::clamp(chosen >= 0 ? chosen : c.CursorRun[cursor], 0, std::max(0, runs - 1));
    const int mode = command_ == kCmdGoToY ? kSlotY : kSlotX;
    const int slot = mode + (c.PlotType != kPlotRectangular ? 3 : 0);
    // On its own branch the search goes on after the cursor's point, so
    // that pressing again finds the next occurrence; a branch change keeps
    // X and searches the new branch from its start.
    const int start = command_ != kCmdGoToBranch && run == c.CursorRun[cursor] ? c.CursorOffset[cursor] + 1 : 0;
    ViewCursorPlacer placer(view_);
    if (!MoveCursorToValue(doc, placer, curve, value, cursor, slot, start, run)) {
        Reporter().Beep();
        return false;
    }
    return true;
}

void CGoToValueSheet::OnButton(int id) {
    if (id == kPerfLeftButton || id == kPerfRightButton) {
        GoTo(id == kPerfLeftButton ? 0 : 1);
        return;
    }
    if (id == kPerfCloseButton) OnCancel();
}

void CGoToValueSheet::OnOK() {
    // Enter presses Right.
    GoTo(1);
}

void CGoToValueSheet::OnCancel() {
    if (value_.IsInitialised()) text_ = value_.GetText(kGoToValueEdit).substr(0, kGoToValueLength);
    if (command_ != kCmdGoToBranch) RememberedGoToText(command_) = text_.substr(0, kGoToValueLength);
    CPropertySheet2::OnCancel();
}

bool CGoToValueSheet::OnSheetKey(int key, unsigned modifiers) {
    if (key == platform::key::Escape && modifiers == platform::ModNone) {
        OnCancel();
        return true;
    }
    // The plot's tag and scale keys reach the plot first.
    if (const int command = gv_PlotKey(key, modifiers)) {
        view_.OnCommand(command);
        return true;
    }
    return CPropertySheet2::OnSheetKey(key, modifiers);
}
