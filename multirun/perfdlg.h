// Get Performance Function: the chooser of a performance function text. The
// user picks the function, the plotted curve it measures, the condition that
// limits the points and the function's parameters; OK gives the text form.
// Each function keeps its own last parameters while the chooser's state
// lives, so switching back and forth brings them back.
#pragma once

#include <string>
#include <vector>

#include "multirun/perfunc.h"
#include "plots/plotpage.h"
#include "plots/plotrunstate.h"
#include "shell/dialogs.h"

class CAPView;
class CG2DDoc;
struct PlotCurve;

enum PerformanceDialogControl : int {
    kPerfFunctionList = 20544,
    kPerfExpressionCombo = 20545,
    kPerfConditionEdit = 20546,
    kPerfParamEditFirst = 20547,  // 20547 - 20549
    kPerfResultText = 20554,
    kPerfDescriptionText = 16473,  // the illustration's caption
    kPerfDiagram = 16472,          // the illustration
    kPerfPromptText = 16474,       // the function's description
    kPerfParamLabelFirst = 101,  // 101 - 103
    kPerfConditionLabel = 17196,
    kPerfDefaultButton = 1270,
    kPerfLeftButton = 105,   // Go To: the left cursor ("Go To" for a two-point function)
    kPerfRightButton = 106,  // Go To: the right cursor
    // Go To: the branch measured, chosen by its cases: the temperature, the
    // Monte Carlo case or the value of each stepping panel.
    kPerfCaseLabelTemperature = 20500,
    kPerfCaseTemperature = 20501,
    kPerfCaseLabelFirst = 20502,  // 20502 - 20521
    kPerfCaseFirst = 20522,       // 20522 - 20541: panels 0-19 (panel 0: the Monte Carlo case)
    // Go To's two pages: the function, and the cases that choose the branch.
    kPerfPageTabs = 20550,
    kPerfFunctionLabel = 20551,
    kPerfExpressionLabel = 20552,
    kPerfCasesNote = 20553,
};

// One row of Go To's branch choice: a variable that runs over the branches.
struct PerformanceCaseRow {
    int combo = 0;
    std::string label;
    std::vector<std::string> values;
    // Where the variable's value sits in the run order: the run's index
    // within its temperature is divided by `stride`, then taken modulo
    // `count` (the temperature row uses the run itself, stride = runs per temperature).
    bool temperature = false;
    int stride = 1;
    int count = 1;
    int runsPerTemperature = 1;
    int IndexOfRun(int run) const;
};
// Go To's cases: one of two layouts, and in it a row for each variable that
// runs over the branches. The short layout holds the temperature and the
// first five stepping panels; it serves simultaneous stepping (the first
// panels say where a run stands) and any stepping that leaves the panels
// above the fifth off. Otherwise the long layout holds twenty panels and no
// temperature, so the first temperature's branch is measured.
enum : unsigned { kPerfCasesShort = 17192u, kPerfCasesLong = 17191u };
struct PerformanceCasesLayout {
    unsigned dialog = kPerfCasesShort;
    std::vector<PerformanceCaseRow> rows;
};
PerformanceCasesLayout PerformanceCases(const PlotRunState& state);
// The rows of that layout: the temperature when a list of them runs, the
// Monte Carlo case (in the first panel's list), each stepping panel's value.
std::vector<PerformanceCaseRow> PerformanceCaseRows(const PlotRunState& state);
// The first of `runs` runs whose cases are the chosen ones (a value index
// per row); -1 for none.
int RunOfCases(const std::vector<PerformanceCaseRow>& rows, const std::vector<int>& chosen, int runs);

// What the chooser shows and remembers between openings.
struct PerformanceChoice {
    PerformanceChoice();
    PerformanceSpec spec;
    double args[kPerformanceFunctionCount][3];
    // Takes a text form as the current choice (its arguments become the
    // function's own); false when it is no performance function.
    bool Take(const std::string& text);
};

class CGetPerformanceDialog : public CDialog2 {
public:
    // Offers the curves of `analysis` (null: none); Phase_Margin in AC only.
    // With `cursorView` the dialog is Go To Performance: its Left and Right
    // buttons measure the chosen plotted curve on the branch the cursor is
    // on and move the plot's cursors to what the function found; Close
    // keeps the choice.
    CGetPerformanceDialog(PerformanceChoice& choice, CG2DDoc* analysis, platform::Window* parent,
                          CAPView* cursorView = nullptr);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    // The function the illustration shows.
    int ShownFunction() const { return shown_; }
    // Go To: the branch the cases choose, which both Left and Right measure;
    // -1 when there are none or no run has those cases (each button's own
    // cursor's branch is measured then).
    int ChosenBranch() const;
    const std::vector<PerformanceCaseRow>& CaseRows() const { return cases_.rows; }
    unsigned CasesLayout() const { return cases_.dialog; }
    // The text form of the accepted choice.
    std::string chosen;

private:
    void ShowFunction();
    // Go To: the function's page (0) or the cases page (1).
    void ShowPage(int page);
    bool ReadParams(int function);
    bool ReadChoice();
    void GoTo(int cursor);
    // The run Go To measures for `cursor`: the branch of the chosen cases,
    // else the one the cursor is on.
    int BranchOf(int cursor, const PlotCurve& curve) const;
    void ShowCasesOf(int run);
    // The parameter that holds a state letter, not a number (X_Level's level
    // on a digital curve in Go To), or -1.
    int DigitalLevelParam() const;
    CAPView* view_;
    PerformanceChoice& choice_;
    CG2DDoc* analysis_;
    std::vector<std::string> curves_;
    PerformanceCasesLayout cases_;
    int page_ = 0;
    bool ac_;
    int shown_ = 0;
};

// Runs the chooser for the curves of `analysis` (null: none): 0 and the text
// in `chosen`, or non-zero when cancelled.
int GetPerformanceFunction(PerformanceChoice& choice, CG2DDoc* analysis, platform::Window* parent, std::string& chosen);

// The chooser behind the plot pages' Get buttons, for the open analysis; it
// remembers the last choice while it lives (the composition root owns it).
class PerformanceFunctionChooser final : public PerformanceFunctionSelector {
public:
    int GetPerformanceFunction(CPropertyPage2& page, std::string& chosen) override;
    // Go To Performance on the view's plot, with the same remembered choice.
    bool GoToPerformance(CAPView& view) override;

private:
    PerformanceChoice choice_;
};
