// The Calculator: a modeless tool window in which the user types an
// expression and calculates it, or differentiates it by a named variable, with
// the defines of the current circuit, in a chosen number format. The last ten
// expressions (with their variables) are offered in the expression's list and
// kept in the settings file between sessions.
#pragma once

#include <string>
#include <vector>

#include "shell/dialogs.h"
#include "shell/ui/numfmtdlg.h"

constexpr unsigned kCalculatorTemplate = 17330;  // also its menu command and help topic
enum CalculatorControl : int {
    kIdCalcExpression = 115,  // editable combo: the expression and the recent ones
    kIdCalcResult = 101,
    kIdCalcVariable = 17331,
    kIdCalcCalculate = 17332,
    kIdCalcDifferentiate = 17333,
    kIdCalcClose = 23,
    kIdCalcHelp = 9,
};

class CCalculatorDlg : public CDialog2 {
public:
    CCalculatorDlg();
    ~CCalculatorDlg() override;

    bool OnInitDialog() override;
    // Esc and the close box close the window like its Close button.
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

    void OnSelectRecent();
    void OnCalculate();
    void OnDifferentiate();
    void OnFormatChoice();
    void OnDigitsChange();
    void OnCloseCalculator();

    // Evaluates the expression (or its derivative) into the result field; a
    // success moves it to the top of the recent list.
    void Calculate(bool differentiate);

    bool RecalcSuppressed() const { return recalcSuppressed_ != 0; }
    int CalcMode() const { return calcMode_; }

private:
    void FillRecent();

    CDigitsSpinEdit digits_;
    // While 1 a change of the digits does not recalculate: from the opening
    // until a calculation succeeds, and after each failure.
    int recalcSuppressed_ = 1;
    int calcMode_ = 0;  // 0 calculate, 1 differentiate: what a format change repeats
    std::vector<int> recentSlots_;  // the recent list's slot of each combo item
};

// Windows > Calculator...: opens the window, or brings the open one to the top.
int OpenCalculator();
// The open window, or null.
CCalculatorDlg* CalculatorInstance();
// Closes the window if open and frees it (at exit).
void CloseCalculator();
