// Get Performance Function: the chooser of a performance function text. The
// user picks the function, the plotted curve it measures, the condition that
// limits the points and the function's parameters; OK gives the text form.
// Each function keeps its own last parameters while the chooser's state
// lives, so switching back and forth brings them back.
#pragma once

#include <string>
#include <vector>

#include "multirun/perfunc.h"
#include "plots/ui/plotpage.h"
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
    kPerfRightButton = 106,  // Go To: the right cursor (in OK's place)
    kPerfCloseButton = 23,   // Go To: in Cancel's place
    // Go To: the branch measured, chosen by its cases: the temperature, the
    // Monte Carlo case or the value of each stepping panel.
    kPerfCaseLabelTemperature = 20500,
    kPerfCaseTemperature = 20501,
    kPerfCaseLabelFirst = 20502,  // 20502 - 20521
    kPerfCaseFirst = 20522,       // 20522 - 20541: panels 0-19 (panel 0: the Monte Carlo case)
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
    // The variable the row lists: kVarTemperature, kVarCase or kVarStepBase + panel.
    int32_t variable = kVarNone;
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
// The row that lists `variable`'s values; -1 when the layout has none.
int CaseRowOfVariable(const std::vector<PerformanceCaseRow>& rows, int32_t variable);

// What the chooser shows and remembers between openings.
struct PerformanceChoice {
    PerformanceChoice();
    PerformanceSpec spec;
    double args[kPerformanceFunctionCount][3];
    // Takes a text form as the current choice (its arguments become the
    // function's own); false when it is no performance function.
    bool Take(const std::string& text);
};

// The Cases page of Go To: the branch measured, chosen by its cases. It
// opens on the cases of the branch the selected curve's left cursor is on.
class CPerformanceCasesPage : public CPropertyPage2 {
public:
    CPerformanceCasesPage(PerformanceCasesLayout layout, int run);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    const PerformanceCasesLayout& Layout() const { return layout_; }
    // The value chosen in each row (its position in the row's list).
    const std::vector<int>& Chosen() const { return chosen_; }
    // Only row `row` can be changed (a performance window's branches are
    // the values of one variable); -1: every row.
    void EnableOnly(int row) { only_ = row; }
    // Row `row` shows its value `index` (before the page opens).
    void Choose(int row, int index);

private:
    PerformanceCasesLayout layout_;
    std::vector<int> chosen_;
    int only_ = -1;
};

// The Performance page: the function, the curve it measures, the condition
// that limits the points, the function's parameters and, in Go To, the
// result of the last search.
class CPerformancePage : public CPropertyPage2 {
public:
    // Offers the curves of `analysis` (null: none); Phase_Margin in AC only.
    // With `cursorView` it serves Go To: only the plotted curves, and the
    // digital level as a state letter.
    CPerformancePage(PerformanceChoice& choice, CG2DDoc* analysis, CAPView* cursorView);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    // The function the illustration shows.
    int ShownFunction() const { return shown_; }
    // The page's fields into the choice: false (shown) for a parameter that
    // is no number. Unbuilt, the choice stays as it is.
    bool ReadChoice();
    // Go To: the function on run `run` of the chosen curve (-1: the branch
    // the cursor is on); the cursor goes to the point found (both cursors
    // for a two-point function), and N steps on so that the next press finds
    // the next occurrence.
    void GoTo(int cursor, int run);

private:
    void ShowFunction();
    bool ReadParams(int function);
    // The parameter that holds a state letter, not a number (X_Level's level
    // on a digital curve in Go To), or -1.
    int DigitalLevelParam() const;
    CAPView* view_;
    PerformanceChoice& choice_;
    CG2DDoc* analysis_;
    std::vector<std::string> curves_;
    bool ac_;
    int shown_ = 0;
};

// Go To Performance and Get Performance Function. Get: the Performance page
// with OK and Cancel; OK gives the text form. Go To (with a cursor view):
// OK becomes "Right", Cancel "Close", and "Left" stands beside them; Left
// and Right measure the chosen plotted curve on the branch the Cases page
// chooses (else on their cursor's branch) and move the plot's cursors to
// what the function found. The sheet stays open while the user steps
// through the occurrences; Close and Escape keep the choice.
class CPerformanceSheet : public CPropertySheet2 {
public:
    CPerformanceSheet(PerformanceChoice& choice, CG2DDoc* analysis, platform::Window* parent,
                      CAPView* cursorView = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnButton(int id) override;
    bool OnSheetKey(int key, unsigned modifiers) override;
    CPerformancePage& Performance() { return performance_; }
    // Go To only.
    CPerformanceCasesPage& Cases() { return cases_; }
    // Go To: the branch the cases choose, which both Left and Right measure;
    // -1 when there are none or no run has those cases.
    int ChosenBranch() const;
    const std::vector<PerformanceCaseRow>& CaseRows() const { return cases_.Layout().rows; }
    unsigned CasesLayout() const { return cases_.Layout().dialog; }
    // Go To: Right only for a one-point function; Left reads "Go To" for a
    // two-point one.
    void AdjustCursorButtons();
    // The text form of the accepted choice.
    std::string chosen;

private:
    CAPView* view_;
    CG2DDoc* analysis_;
    PerformanceChoice& choice_;
    CPerformancePage performance_;
    CPerformanceCasesPage cases_;
};

// The Cases page of a cursor sheet on the view's plot: the rows of the
// variables that run over its branches (none with a single run), and the
// branch the selected curve's left cursor is on, where the page opens.
PerformanceCasesLayout GoToCasesOf(CG2DDoc* analysis, CAPView* view);
int LeftCursorRunOf(const CG2DDoc* analysis);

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
    // Go to X, Y or Branch on the view's plot.
    bool GoToValue(CAPView& view, int command) override;

private:
    PerformanceChoice choice_;
};
