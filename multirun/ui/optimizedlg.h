// Transient/AC/DC > Optimize... (Ctrl+F11): the optimizer's problem of the
// open analysis kind, four parameter rows and four criterion rows, the method
// and the update-plot switch; Optimize runs it over the open analysis, Stop
// ends the run after the present simulation, Apply writes the optimized
// values into the circuit as one undo step.
#pragma once

#include "multirun/optimizer.h"
#include "shell/dialogs.h"

class CG2DDoc;
namespace analysis {
class AnalysisSession;
}

constexpr unsigned kOptimizeTemplate = 18900;
enum OptimizeControl : int {
    kIdOptOptimize = 18901,
    kIdOptStop = 18902,
    kIdOptApply = 18903,
    kIdOptUpdatePlot = 18904,
    kIdOptRmsError = 18905,
    kIdOptStandard = kOptimizeStandardPowell,  // 18937
    kIdOptStepping = kOptimizeSteppingPowell,  // 18938
    kIdOptFormat = 18976,
    kIdOptSettings = 18986,
    // "+" and "-" of the shown rows, and the lists' scroll bars.
    kIdOptCriterionMinus = 18956,
    kIdOptCriterionPlus = 18960,
    kIdOptParamPlus = 18977,
    kIdOptParamMinus = 18981,
    kIdOptParamScroll = 18990,
    kIdOptCriterionScroll = 18991,
    // Shown parameter row r, column c (Parameter, Low, High, Step, Current, Optimized,
    // and 6 its Get button).
    kIdOptParamFirst = 19000,
    // Shown criterion row r, column c (That, Function, To, Current, Optimized, Error).
    kIdOptCriterionFirst = 19100,
};
constexpr int OptParamId(int row, int column) { return kIdOptParamFirst + row * 10 + column; }
constexpr int OptCriterionId(int row, int column) { return kIdOptCriterionFirst + row * 10 + column; }

class COptimizeDlg : public CDialog2, private multirun::OptimizerDisplay {
public:
    COptimizeDlg(CG2DDoc& document, analysis::AnalysisSession& session);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify notification) override;
    void OnCancel() override;
    bool OnDialogKey(int key, unsigned modifiers) override;
    bool Running() const { return run_ != nullptr; }
    // The values were written into the circuit.
    bool Applied() const { return applied_; }

private:
    void ShowProblem();
    void ReadProblem();
    void UpdateOptimizeButton();
    std::string Format(double value) const;
    void Optimize();
    void Apply();
    void GetParam(int row);
    // Fills an empty Low or High of the row with the present value of what
    // it names divided or multiplied by the initial range factor.
    void SuggestBounds(int row);
    void EditFormat();
    void EditSettings();
    void ShowValues();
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
    bool escape_ = false;
    bool applied_ = false;
    bool ran_ = false;
    int paramTop_ = 0, criterionTop_ = 0;  // first row shown of each list
    bool settingBars_ = false;
    int focusAfterRun_ = 0;
};
