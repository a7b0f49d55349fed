// The Calculator window: opened once by its command with a check mark,
// calculating and differentiating, the format buttons and digits, the recent
// expressions with their variables, repeatable random values, and Esc.
#include "analysis/ui/calculatordlg.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/ui/commands.h"
#include "compiler/calculator.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "expr/derivative.h"
#include "expr/messages.h"
#include "expr/runvars.h"
#include "platform/command.h"
#include "shell/document.h"
#include "tests/support/test_reporter.h"

namespace {

// The expression, the recent list, the number format and the random seed are global and outlive
// the window. SetUp gives them known values, and TearDown restores the saved format and seed and
// empties the rest, so no test sees what another one typed.
class CalculatorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterExprMessages();
        InstallSymbolicDerivatives();
        savedFormat_ = Prefs().calculatorFormat.text;
        // "16e" means sixteen digits in scientific form. The tests rely on this as the starting
        // format.
        ParseFormatSpec(&Prefs().calculatorFormat, "16e");
        savedSeed_ = GlobalSettings.seed;
        compiler::Calculator().expression.clear();
        compiler::Calculator().recent.Init(compiler::kCalculatorRecentCount, "EXPRESSION_", "DERIVATIVE_", true);
    }
    void TearDown() override {
        // The window is closed before the settings it works with are put back.
        CloseCalculator();
        ClearRunContext();
        GlobalSettings.seed = savedSeed_;
        ParseFormatSpec(&Prefs().calculatorFormat, savedFormat_.c_str());
        compiler::Calculator().expression.clear();
        compiler::Calculator().recent.Init(compiler::kCalculatorRecentCount, "EXPRESSION_", "DERIVATIVE_", true);
    }
    // Opens the window through its menu command, not by constructing it. The reference must not be
    // used once the window is closed: a test that closes it has to call Open again.
    CCalculatorDlg& Open() {
        EXPECT_TRUE(AnalysisCommands().OnCommand(kCmdWindowsCalculator));
        CCalculatorDlg* dialog = CalculatorInstance();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // Types the expression and clicks a button.
    static std::string Press(CCalculatorDlg& dialog, const char* expression, int button) {
        // A null expression leaves the typed text alone, which is how the format buttons are
        // clicked. An empty string really empties the field.
        if (expression) dialog.UserSetText(kIdCalcExpression, expression);
        dialog.UserClick(button);
        return dialog.GetText(kIdCalcResult);
    }
    // Asks the command target as a menu would. The command must be claimed and enabled even though
    // no circuit is open.
    static bool Checked() {
        platform::CommandState state(kCmdWindowsCalculator);
        EXPECT_TRUE(AnalysisCommands().OnUpdateCommand(state));
        EXPECT_TRUE(state.Enabled());
        return state.Checked();
    }

    std::string savedFormat_;
    int32_t savedSeed_ = 0;
    // Answers messages with 0, so a test never waits for a user.
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

TEST_F(CalculatorWindow, OpensOnceWithACheckMarkAndEscCloses) {
    EXPECT_FALSE(Checked());
    CCalculatorDlg& dialog = Open();
    EXPECT_TRUE(Checked());
    EXPECT_EQ(dialog.Description().caption, "Calculator");
    // The command again brings the same window forward.
    EXPECT_TRUE(AnalysisCommands().OnCommand(kCmdWindowsCalculator));
    // The address is compared, so a second window with the same content would fail here.
    EXPECT_EQ(CalculatorInstance(), &dialog);
    dialog.PressButton(platform::dlgid::Cancel);  // what Esc and the close box press
    EXPECT_EQ(CalculatorInstance(), nullptr);
    EXPECT_FALSE(Checked());
    // Its Close button closes it too.
    CCalculatorDlg& again = Open();
    again.PressButton(kIdCalcClose);
    EXPECT_EQ(CalculatorInstance(), nullptr);
}

TEST_F(CalculatorWindow, CalculatesInTheCalculatorFormat) {
    CCalculatorDlg& dialog = Open();
    EXPECT_EQ(dialog.GetCheckedRadio(kFormatScientific, kFormatDefault), kFormatScientific);
    EXPECT_EQ(dialog.GetInt(kFormatDigitsEdit), 16);
    // Scientific form with 16 digits puts sixteen figures after the point and adds the exponent,
    // even when that is zero.
    const std::string twoPi = Press(dialog, "2*PI", kIdCalcCalculate);
    EXPECT_EQ(twoPi, "6.2831853071795862E+00");
    EXPECT_EQ(compiler::Calculator().expression, "2*PI");
    ASSERT_NE(compiler::Calculator().recent.Text(0), nullptr);
    EXPECT_STREQ(compiler::Calculator().recent.Text(0), "2*PI");
    // A format button recalculates and keeps its choice.
    EXPECT_EQ(Press(dialog, nullptr, kFormatEngineering), "6.2831853071795862");
    EXPECT_STREQ(Prefs().calculatorFormat.text, "16");
    // So does a digit count after a success.
    dialog.UserSetText(kFormatDigitsEdit, "4");
    EXPECT_EQ(dialog.GetText(kIdCalcResult), "6.2832");
    // An empty expression does nothing, not even clear the result.
    EXPECT_EQ(Press(dialog, "", kIdCalcCalculate), "6.2832");
}

// After a failure, changed digits must not start another calculation, since that would repeat the
// error at each keystroke. A click on a format button is a deliberate request and lifts the block.
TEST_F(CalculatorWindow, AfterAFailureOnlyAFormatButtonRecalculates) {
    CCalculatorDlg& dialog = Open();
    // The closing parenthesis is missing, so the result field shows an error text in place of a
    // number.
    const std::string failure = Press(dialog, "2*(3", kIdCalcCalculate);
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(dialog.RecalcSuppressed());
    // A failure is not remembered.
    EXPECT_EQ(compiler::Calculator().recent.Text(0), nullptr);
    dialog.UserSetText(kIdCalcExpression, "2*PI");
    dialog.UserSetText(kFormatDigitsEdit, "5");
    // The expression is valid by now, yet the old failure text stays, because only the digit count
    // was changed.
    EXPECT_EQ(dialog.GetText(kIdCalcResult), failure);
    // The 5 typed while recalculation was blocked still counts: the result has five digits after
    // the point.
    EXPECT_EQ(Press(dialog, nullptr, kFormatEngineering), "6.28319");
    EXPECT_FALSE(dialog.RecalcSuppressed());
}

TEST_F(CalculatorWindow, DifferentiatesAndFormatButtonsRepeatTheDerivative) {
    CCalculatorDlg& dialog = Open();
    // The blanks around the name are removed, and the field shows the trimmed name afterwards.
    dialog.UserSetText(kIdCalcVariable, "  X ");
    const std::string derivative = Press(dialog, "X^3", kIdCalcDifferentiate);
    std::string expected, name = "X";
    // The expected text comes from the same differentiation routine the library offers, so the
    // test checks the window and not the form in which a derivative is written.
    DifferentiateExpression("X^3", &name, &expected, Prefs().spiceType);
    EXPECT_EQ(derivative, expected);
    EXPECT_EQ(dialog.GetText(kIdCalcVariable), "X");
    // Mode 1 is the derivative and mode 0 the plain value. The format buttons repeat whichever was
    // done last, and the formula reads the same in any number format.
    EXPECT_EQ(dialog.CalcMode(), 1);
    EXPECT_EQ(Press(dialog, nullptr, kFormatDecimal), expected);
    EXPECT_EQ(dialog.CalcMode(), 1);
    // Calculate switches back: X alone is no value.
    Press(dialog, "X^3", kIdCalcCalculate);
    EXPECT_EQ(dialog.CalcMode(), 0);
    EXPECT_NE(dialog.GetText(kIdCalcResult), expected);
}

// Three clicks leave two entries. X^2 is stored with its variable, then pi*2 is stored without
// one, and PI*2 replaces it because case is ignored in the comparison. The newest entry stands at
// index 0.
TEST_F(CalculatorWindow, RecentEntriesBringTheirVariables) {
    CCalculatorDlg& dialog = Open();
    dialog.UserSetText(kIdCalcVariable, "X");
    Press(dialog, "X^2", kIdCalcDifferentiate);
    Press(dialog, "pi*2", kIdCalcCalculate);
    Press(dialog, "PI*2", kIdCalcCalculate);
    // The same expression in other capitalisation leaves one entry, as typed last.
    const RecentList& recent = compiler::Calculator().recent;
    EXPECT_STREQ(recent.Text(0), "PI*2");
    EXPECT_STREQ(recent.Text(1), "X^2");
    // An unused place may be null or an empty text, and both count as empty.
    EXPECT_TRUE(!recent.Text(2) || !*recent.Text(2));
    ASSERT_EQ(dialog.Count(kIdCalcExpression), 2);
    dialog.UserSelect(kIdCalcExpression, 1);
    EXPECT_EQ(dialog.GetText(kIdCalcVariable), "X");
    // Choosing an entry without a variable has to clear the field, or the X of the entry chosen
    // before would remain.
    dialog.UserSelect(kIdCalcExpression, 0);
    EXPECT_EQ(dialog.GetText(kIdCalcVariable), "");
    // Reopened, the window shows the last expression and the list again.
    dialog.PressButton(platform::dlgid::Cancel);
    CCalculatorDlg& again = Open();
    EXPECT_EQ(again.GetText(kIdCalcExpression), "PI*2");
    EXPECT_EQ(again.Count(kIdCalcExpression), 2);
}

TEST_F(CalculatorWindow, APositiveSeedRepeatsRandomValues) {
    CCalculatorDlg& dialog = Open();
    // The seed is set while the window is open, so it has to be read at each calculation and not
    // just once on opening.
    GlobalSettings.seed = 5;
    const std::string first = Press(dialog, "RND", kIdCalcCalculate);
    const std::string second = Press(dialog, "RND", kIdCalcCalculate);
    EXPECT_EQ(first, second);
    int error = 0;
    const double value = ParseNumber(first.c_str(), &error);
    // Without this check an error text shown twice would also pass as a repeated value.
    EXPECT_EQ(error, 0) << first;
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0);
    GlobalSettings.seed = 6;
    EXPECT_NE(Press(dialog, "RND", kIdCalcCalculate), first);
}

}  // namespace
