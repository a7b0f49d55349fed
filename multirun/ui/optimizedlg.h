// Transient/AC/DC > Optimize... (Ctrl+F11): the optimizer's problem of the
// open analysis kind, the parameter rows and the criteria (lists longer than
// the four rows shown scroll), four constraints, the method and the
// update-plot switch; Optimize runs it over the open analysis, Stop ends the
// run after the present simulation, Apply writes the optimized values into
// the circuit as one undo step. The Current, Optimized and Error values are
// drawn in colour 12; the strip along the bottom tells what the control under
// the pointer does, disabled ones included.
#pragma once

#include <string>

#include "multirun/optimizer.h"
#include "shell/dialogs.h"

class CG2DDoc;
class CG2DView;
namespace analysis {
class AnalysisSession;
}

constexpr unsigned kOptimizeTemplate = 18900;
// The four ids of a column are its rows, top to bottom.
enum OptimizeControl : int {
    kIdOptParamGet = 18901,
    kIdOptParamText = 18905,
    kIdOptLow = 18909,
    kIdOptHigh = 18913,
    kIdOptStep = 18917,
    kIdOptParamCurrent = 18921,
    kIdOptThat = 18925,
    kIdOptFunction = 18929,
    kIdOptCriterionCurrent = 18933,
    kIdOptStandard = kOptimizeStandardPowell,  // 18937
    kIdOptStepping = kOptimizeSteppingPowell,  // 18938
    kIdOptOptimize = 18939,
    kIdOptParamOptimized = 18940,
    kIdOptCriterionOptimized = 18944,
    kIdOptFunctionGet = 18948,
    kIdOptConstraint = 18952,
    kIdOptCriterionMinus = 18956,
    kIdOptCriterionPlus = 18960,
    kIdOptTo = 18964,
    kIdOptCriterionScroll = 18968,
    kIdOptStop = 18969,
    kIdOptError = 18970,
    kIdOptRmsError = 18974,
    kIdOptApply = 18975,
    kIdOptFormat = 18976,
    kIdOptParamPlus = 18977,
    kIdOptParamMinus = 18981,
    kIdOptParamScroll = 18985,
    kIdOptSettings = 18986,
    kIdOptUpdatePlot = 1430,
    kIdOptClose = 8,
};
// Shown parameter row r, column c: Parameter, Low, High, Step, Current,
// Optimized, and 6 its Get button.
inline constexpr int kOptParamColumns[] = {kIdOptParamText,    kIdOptLow,            kIdOptHigh,    kIdOptStep,
                                           kIdOptParamCurrent, kIdOptParamOptimized, kIdOptParamGet};
// Shown criterion row r, column c: That, Function, To, Current, Optimized,
// Error, and 6 its Get button.
inline constexpr int kOptCriterionColumns[] = {kIdOptThat,  kIdOptFunction,           kIdOptTo,         kIdOptCriterionCurrent,
                                               kIdOptCriterionOptimized, kIdOptError, kIdOptFunctionGet};
constexpr int OptParamId(int row, int column) { return kOptParamColumns[column] + row; }
constexpr int OptCriterionId(int row, int column) { return kOptCriterionColumns[column] + row; }
// The shown row and column of a parameter or criterion control; false for other ids.
bool OptParamCell(int id, int* row, int* column);
bool OptCriterionCell(int id, int* row, int* column);
// The prompt of a control of the dialog (that of the first id of its
// column); "" for a control without one.
std::string OptimizePrompt(int id);

// The captions of the dialog in the Dynamic modes.
inline constexpr const char* kDynamicDcOptimizeCaption = "Dynamic DC Optimize ";
inline constexpr const char* kDynamicAcOptimizeCaption = "Dynamic AC Optimize";

// Whether the view draws the targets of the last Equates run.
bool OptimizerTargetsShown(CG2DDoc& document);

class COptimizeDlg : public CDialog2, private multirun::OptimizerDisplay {
public:
    // `problemKind` -1: the problem of the session's kind. Dynamic DC or AC:
    // the mode's problem, measured at the operating point of the session's
    // circuit or at its AC solution at the mode's frequency.
    COptimizeDlg(CG2DDoc& document, analysis::AnalysisSession& session, int problemKind = -1);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify notification) override;
    void OnCancel() override;
    bool OnDialogKey(int key, unsigned modifiers) override;
    void OnPrompt(int id) override;
    bool Running() const { return run_ != nullptr; }
    // The values were written into the circuit.
    bool Applied() const { return applied_; }

private:
    void ShowProblem();
    void ReadProblem();
    // Function, To and Step edits enabled for what the rows and the method
    // use; Optimize while any criterion is not None. Returns that last state.
    bool UpdateRowControls();
    std::string Format(double value) const;
    void Optimize();
    void Apply();
    void GetParam(int row);
    void GetFunction(int row);
    // A That combo's new kind: Equates all or nothing over the list.
    void KindChanged(int row);
    void ClearCriterionValues(OptimizerCriterion& criterion, int shown);
    // Fills an empty Low or High of the row with the present value of what
    // it names divided or multiplied by the initial range factor.
    void SuggestBounds(int row);
    void EditFormat();
    void EditSettings();
    void ShowValues();
    // Close: the method, constraints and update switch stored, the circuit changed.
    void SaveDialogState();
    // The plot's target markers of the last Equates run.
    void SetTargetMarkers(bool on);
    // The problem's row shown in the dialog's row `shown` (0..3).
    OptimizerParam& Param(int shown);
    OptimizerCriterion& Criterion(int shown);
    void ShowScrollBars();
    // Makes `top` the first row shown (limited to the list), the edits stored first.
    void ScrollTo(bool params, int top);
    // Up or Down in a row's edit: the same column one row on, scrolled into
    // view; false when `id` is no such edit.
    bool MoveRow(int id, int delta);
    void InsertParamRow(int shown);
    void RemoveParamRow(int shown);
    void InsertCriterionRow(int shown);
    void RemoveCriterionRow(int shown);

    // The run's displays.
    void ShowParamCurrentValues() override;
    void ShowParamOptimizedValues() override;
    void ShowCriterionCurrentValues() override;
    void ShowCriterionOptimizedValues() override;
    void ShowErrors() override;
    void RefreshCriterionRows() override;
    void EnableControls(bool enable) override;
    void ShowParamRow(int row, int field) override;
    void ShowCriterionRow(int row, int field) override;
    void ShowStoredResult(bool equatesMode) override;
    bool PollRunKeys() override;

    CG2DDoc& document_;
    analysis::AnalysisSession& session_;
    OptimizerProblem* problem_ = nullptr;
    FormatSpec* format_ = nullptr;
    multirun::OptimizerRun* run_ = nullptr;
    int kind_ = 0;
    bool dynamic_ = false;
    bool escape_ = false;
    bool applied_ = false;
    bool ran_ = false;
    double rmsError_ = 0;
    int paramTop_ = 0, criterionTop_ = 0;  // first row shown of each list
    bool settingBars_ = false;
    bool showing_ = false;  // texts are being put into the edits, not typed
    int focusAfterRun_ = 0;
};
