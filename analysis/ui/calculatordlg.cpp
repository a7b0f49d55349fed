/*
 * Runs the modeless calculator window, which evaluates or differentiates a typed expression and
 * shows the result in the chosen number format. Control notices are sent to small handlers, most
 * of which end in Calculate; it stores the expression, applies the format, evaluates and refreshes
 * the recent list. The last expression and the recent ones live in the compiler's calculator
 * state, so they outlast the window. At most one window is open at a time, and a closed one is
 * freed later, by the next opening or by CloseCalculator.
 */
#include "analysis/ui/calculatordlg.h"

#include <memory>

#include "analysis/start.h"
#include "compiler/calculator.h"
#include "core/chars.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "expr/evaluate.h"
#include "expr/runvars.h"
#include "expr/stateful.h"
#include "shell/ui/app.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;

platform::Point cd_position{-1, -1};
// Owns the memory, while cd_open tells whether the window is open. After a close cd_open is null
// but the object stays here, because the close may be running inside one of its own handlers.
std::unique_ptr<CCalculatorDlg> cd_owner;
CCalculatorDlg* cd_open = nullptr;

platform::DialogDesc cd_Description() {
    platform::DialogDesc desc;
    desc.caption = "Calculator";
    desc.cx = 262;
    desc.cy = 118;
    auto add = [&](ControlKind kind, int id, const char* text, int x, int y, int cx, int cy, uint32_t styles = 0) {
        desc.controls.push_back(ControlDesc{kind, id, text, x, y, cx, cy, styles});
    };
    add(ControlKind::ComboBox, kIdCalcExpression, "", 7, 7, 248, 100, platform::style::Editable);
    add(ControlKind::Edit, kIdCalcResult, "", 7, 25, 248, 12, platform::style::ReadOnly);
    add(ControlKind::GroupBox, -1, "Format", 7, 43, 120, 68);
    const struct {
        int id;
        const char* text;
    } radios[] = {{kFormatScientific, "Scientific"},
                  {kFormatEngineering, "Engineering"},
                  {kFormatDecimal, "Decimal"},
                  {kFormatDefault, "Default"}};
    int y = 55;
    for (const auto& r : radios) {
        // Only the first button carries the group style, which makes the four one set of exclusive
        // choices. They stand 13 units apart: 55, 68, 81, 94.
        add(ControlKind::RadioButton, r.id, r.text, 13, y, 60, 10, r.id == kFormatScientific ? platform::style::Group : 0u);
        y += 13;
    }
    add(ControlKind::Static, -1, "Digits", 80, 56, 40, 8);
    add(ControlKind::Edit, kFormatDigitsEdit, "", 80, 67, 26, 12, platform::style::Number);
    add(ControlKind::Spin, kFormatDigitsSpin, "", 106, 67, 10, 12);
    add(ControlKind::Static, -1, "Differentiate With Respect To", 134, 45, 121, 8);
    add(ControlKind::Edit, kIdCalcVariable, "", 134, 56, 121, 12);
    add(ControlKind::Button, kIdCalcDifferentiate, "Differentiate", 134, 75, 58, 14);
    add(ControlKind::DefaultButton, kIdCalcCalculate, "Calculate", 197, 75, 58, 14);
    add(ControlKind::Button, kIdCalcClose, "&Close", 134, 96, 58, 14);
    add(ControlKind::Button, kIdCalcHelp, "&Help...", 197, 96, 58, 14);
    return desc;
}

// Strips spaces only; tabs stay. A text of nothing but spaces becomes empty.
std::string cd_Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

CCalculatorDlg::CCalculatorDlg() : CDialog2(kCalculatorTemplate, &cd_position, nullptr) {
    SetDescription(cd_Description());
}

CCalculatorDlg::~CCalculatorDlg() {
    // The check keeps the destruction of one window from clearing the pointer to another.
    if (cd_open == this) cd_open = nullptr;
}

void CCalculatorDlg::FillRecent() {
    const RecentList& recent = compiler::Calculator().recent;
    Reset(kIdCalcExpression);
    recentSlots_.clear();
    for (int i = 0; i < recent.Count(); ++i) {
        const char* text = recent.Text(i);
        // Empty slots are skipped, so a combo position can differ from its slot. With slots 0 and
        // 2 filled, recentSlots_ is {0, 2} and the second item leads to slot 2.
        if (!text || !*text) continue;
        Add(kIdCalcExpression, text);
        recentSlots_.push_back(i);
    }
    if (!recentSlots_.empty()) SetSel(kIdCalcExpression, 0);
}

bool CCalculatorDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The control prompts, as the status bar would show them.
    if (Prefs().statusBarVisible) Prompt().Attach(1, 1);
    // Set before the fields are filled, so that a digits notice raised meanwhile does not start a
    // calculation.
    recalcSuppressed_ = 1;
    calcMode_ = 0;
    // One less than the buffer size leaves room for the terminating zero.
    SetLimitText(kIdCalcVariable, static_cast<int>(compiler::kCalculatorVariableSize) - 1);
    digits_.Attach(*this, Prefs().calculatorFormat.text);
    FillRecent();
    // The list offers the recent expressions; the field shows the last one
    // calculated, with the variable it was differentiated by.
    const std::string& last = compiler::Calculator().expression;
    std::string variable;
    const RecentList& recent = compiler::Calculator().recent;
    // The last expression may be absent from the recent list, because Calculate stores it before
    // evaluating but lists it only on success. The variable then stays empty.
    if (!last.empty()) {
        SetText(kIdCalcExpression, last);
        for (int i = 0; i < recent.Count(); ++i)
            if (recent.Text(i) && CompareNoCase(recent.Text(i), last.c_str()) == 0) {
                variable = recent.SecondText(i) ? recent.SecondText(i) : "";
                break;
            }
    } else if (!recentSlots_.empty()) {
        const char* second = recent.SecondText(recentSlots_[0]);
        variable = second ? second : "";
    }
    SetText(kIdCalcVariable, variable);
    FocusControl(kIdCalcExpression);
    // False tells the dialog code that the focus has already been set here.
    return false;
}

void CCalculatorDlg::OnSelectRecent() {
    const int index = GetSel(kIdCalcExpression);
    const RecentList& recent = compiler::Calculator().recent;
    const char* second = nullptr;
    // Without a valid selection the variable field is cleared, so that no variable of another
    // expression remains.
    if (index >= 0 && static_cast<size_t>(index) < recentSlots_.size()) second = recent.SecondText(recentSlots_[index]);
    SetText(kIdCalcVariable, second ? second : "");
}

void CCalculatorDlg::OnCalculate() {
    // The mode is remembered so that a later change of format or digits repeats the same kind of
    // calculation.
    calcMode_ = 0;
    Calculate(false);
}

void CCalculatorDlg::OnDifferentiate() {
    calcMode_ = 1;
    Calculate(true);
}

// Unlike a change of the digits, a click on a format button calculates even while recalculation is
// suppressed.
void CCalculatorDlg::OnFormatChoice() { Calculate(calcMode_ != 0); }

void CCalculatorDlg::OnDigitsChange() {
    if (!recalcSuppressed_) Calculate(calcMode_ != 0);
}

void CCalculatorDlg::Calculate(bool differentiate) {
    std::string expression = GetText(kIdCalcExpression);
    if (expression.size() >= compiler::kCalculatorExpressionSize)
        expression.resize(compiler::kCalculatorExpressionSize - 1);
    // Stored before the check for an empty text, so calculating with an empty field also clears
    // the remembered expression. The result field then keeps what it showed.
    compiler::Calculator().expression = expression;
    if (expression.empty()) return;
    ResetFloatingPointState();
    // Writing the clamped digits back must not calculate again.
    recalcSuppressed_ = 1;
    std::string spec = Prefs().calculatorFormat.text;
    // The preferences are parsed again only if the controls differ from the stored format; the
    // evaluation below comes after this and so can use the new format.
    if (digits_.StoreIfChanged(spec)) ParseFormatSpec(&Prefs().calculatorFormat, spec.c_str());
    recalcSuppressed_ = 0;
    std::string variable;
    if (differentiate) {
        variable = GetText(kIdCalcVariable);
        if (variable.size() >= compiler::kCalculatorVariableSize)
            variable.resize(compiler::kCalculatorVariableSize - 1);
        variable = cd_Trimmed(variable);
    }
    // A positive SEED repeats the random values on every calculation.
    const uint32_t previousSeed = SeedRandom(GlobalSettings.seed);
    char result[compiler::kCalculatorResultSize];
    compiler::CalculatorSources sources;
    sources.analysisOpen = RunningAnalysisKind() != -1;
    // The cast gives null when the topmost document is of another type.
    sources.activeCircuit = dynamic_cast<CCTDoc*>(GetTopCircuitDocument());
    // A null variable asks for the plain value, a variable for the derivative by it.
    const int rc = compiler::EvaluateCalculatorText(this, result, sizeof result, expression.c_str(),
                                                    differentiate ? &variable : nullptr, sources);
    if (rc == 0) {
        // A plain calculation is listed with an empty variable, since the variable is read only
        // when differentiating.
        compiler::Calculator().recent.Add(expression.c_str(), 0, variable.c_str());
        FillRecent();
        recalcSuppressed_ = 0;
    } else {
        // After a failure, typing in the digits field does not repeat the error; the next success
        // lifts this.
        recalcSuppressed_ = 1;
    }
    SetRandomSeed(previousSeed);
    // Refilling the recent list resets the combo and selects its first item, so the expression is
    // written back afterwards.
    SetText(kIdCalcExpression, expression);
    SetText(kIdCalcResult, result);
    if (differentiate) SetText(kIdCalcVariable, variable);
    // Typing a digit count is not interrupted.
    if (FocusedId() != kFormatDigitsEdit) FocusControl(kIdCalcExpression);
}

void CCalculatorDlg::OnCloseCalculator() {
    // The position is saved while the window still exists.
    SaveWindowRect();
    CloseModeless();
    if (cd_open == this) cd_open = nullptr;
    SchematicCursor().UpdateActiveCircuitWindow();
}

void CCalculatorDlg::OnCancel() { OnCloseCalculator(); }

void CCalculatorDlg::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (what == Notify::Clicked) {
        switch (id) {
        case kIdCalcCalculate: OnCalculate(); return;
        case kIdCalcDifferentiate: OnDifferentiate(); return;
        case kIdCalcClose: OnCloseCalculator(); return;
        case kIdCalcHelp: OnHelp(); return;
        case kFormatScientific:
        case kFormatEngineering:
        case kFormatDecimal:
        case kFormatDefault: OnFormatChoice(); return;
        default: break;
        }
    }
    // Typing and the spin button both reach the digits through this edit field, so its text notice
    // covers the two.
    if (what == Notify::TextChanged && id == kFormatDigitsEdit) {
        OnDigitsChange();
        return;
    }
    if (what == Notify::SelChanged && id == kIdCalcExpression) {
        OnSelectRecent();
        return;
    }
    CDialog2::OnControl(id, what);
}

int OpenCalculator() {
    if (cd_open) {
        cd_open->Show(platform::show::Show);
        cd_open->SetFocus();
        return 0;
    }
    // A window closed before goes now, outside its own handlers.
    cd_owner.reset();
    auto dialog = std::make_unique<CCalculatorDlg>();
    // If the window can't be created, the local pointer frees it and cd_open stays null, so a
    // later call can try again.
    if (!dialog->CreateModeless()) return kResultNoMemory;
    cd_open = dialog.get();
    cd_owner = std::move(dialog);
    return 0;
}

CCalculatorDlg* CalculatorInstance() { return cd_open; }

void CloseCalculator() {
    // Closing comes first, as it still uses the object that the reset then frees.
    if (cd_open) cd_open->OnCloseCalculator();
    cd_owner.reset();
}
