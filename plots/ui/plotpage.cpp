/*
 * Fills the controls of a plot property page from the document and the current runs, and reads the
 * user's choices back. Combo entries carry a variable code, case number or curve row as item data,
 * so the choices are read by that value and not by list position, which shifts with what is being
 * stepped. Cases and axis variables travel in a PlotSource: the Fill functions show it, and
 * StoreAxisChoices and ReadCaseChoices write it. Run information is taken anew from
 * CurrentPlotRunState at each use rather than kept in the page. InitTitle has to come before
 * StoreTitle or RestoreTitle, and the combos must be filled before they are read or enabled.
 */
#include "plots/ui/plotpage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/messages.h"
#include "core/port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "plots/andoc.h"
#include "shell/document.h"

namespace {

// Stands in until a real selector is installed. It leaves the string untouched, so
// OnGetPerformanceFunction sees an empty choice and keeps the expression as it is.
class pp_NoPerformanceFunctions final : public PerformanceFunctionSelector {
public:
    int GetPerformanceFunction(CPropertyPage2&, std::string&) override { return kResultNotBuilt; }
    bool GoToPerformance(CAPView&) override { return false; }
};
PortSlot<PerformanceFunctionSelector, pp_NoPerformanceFunctions> pp_selector{"PerformanceFunctionSelector",
                                                                             PortFill::kAtStartup};

// The byte offset of character `chars` of a UTF-8 text (edits count characters).
size_t pp_ByteOffset(const std::string& text, int chars) {
    // Each step passes one lead byte and then its continuation bytes (10xxxxxx), so the result
    // never falls inside a character. For "aéb" and 2 characters the offset is 3. A count past the
    // end gives the text's size, a negative one gives 0.
    size_t at = 0;
    for (int n = 0; at < text.size() && n < chars; ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

// Counts the bytes that are not UTF-8 continuation bytes: "aéb" has 4 bytes and counts as 3. It is
// the reverse of pp_ByteOffset and gives positions in the edit's units.
int pp_CharCount(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// %g keeps six significant digits, so 27.0 shows as "27" and two values that differ only beyond
// that look alike in a list. Their item data still tells them apart.
std::string pp_Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool pp_IsPanelCombo(int id) {
    return id >= plotpage::PanelComboFirst && id < plotpage::PanelComboFirst + plotpage::PanelControlCount;
}

}  // namespace

PerformanceFunctionSelector& PerformanceFunctions() { return pp_selector.Get(); }

PerformanceFunctionSelector* InstallPerformanceFunctions(PerformanceFunctionSelector* selector) {
    return pp_selector.Install(selector);
}

// The distortion case must be tested before the general step range, which also contains
// kVarStepBase + 20 and would otherwise name it as an ordinary step panel. A code that matches
// nothing leaves the name empty.
void FormatPlotVariableName(const PlotRunState& state, int code, std::string& out) {
    out.clear();
    if (code == kVarTemperature)
        out = "Temperature";
    else if (code == kVarCase)
        out = "Case";
    else if (code == kVarStepBase + 20 && state.runningKind == kDistortionAnalysisKind)
        out = "Input Source Amplitude";
    else if (code >= kVarStepBase && code <= kVarStepBase + 20)
        out = FormatStepName(state, code - kVarStepBase);
}

void FormatPlotVariableName(int code, std::string& out) { FormatPlotVariableName(CurrentPlotRunState(), code, out); }

// Looks at the panels from index 10 up and returns 1 at the first enabled one. Panels stepped
// simultaneously give 0 whatever is enabled, as does a state without an analysis document.
int AnyHighSteppingPanel(const PlotRunState& state) {
    if (!state.analysisDocument) return 0;
    if (state.stepping && state.simultaneous) return 0;
    for (int i = 10; i < kSourcePanelCount; ++i)
        if (state.panels[i].enabled) return 1;
    return 0;
}

int AnyHighSteppingPanel() { return AnyHighSteppingPanel(CurrentPlotRunState()); }

// ---- the page -------------------------------------------------------------------------------

CPlotPage::CPlotPage(unsigned templateId, int captionId, CANDoc* document)
    : CPropertyPage2(templateId, captionId), document_(document) {}

CPlotPage::~CPlotPage() = default;

// An id of 0 means the page has no such combo; the axis functions test for that before touching
// the control.
void CPlotPage::SetVariableCombos(int xCombo, int secondCombo, int zCombo) {
    xCombo_ = xCombo;
    secondCombo_ = secondCombo;
    zCombo_ = zCombo;
}

bool CPlotPage::IsPerformancePage() const { return document_ && document_->Kind() == kDocPerformance; }

// Gives the item data of the selected entry, or kVarNone when nothing is selected, as in an empty
// list.
int32_t CPlotPage::SelectedCode(int comboId) const {
    const int index = GetSel(comboId);
    if (index < 0) return kVarNone;
    return static_cast<int32_t>(GetItemData(comboId, index));
}

// ---- title

std::string CPlotPage::AutomaticTitle() {
    if (!document_) return std::string();
    // A title that cannot be formatted becomes an empty text.
    return document_->FormatTitle(1).value_or(std::string());
}

// The edit is locked while the title is automatic, so typed text cannot compete with the generated
// one.
void CPlotPage::ShowAutomaticTitle() {
    SetText(plotpage::TitleEdit, AutomaticTitle());
    SetReadOnly(plotpage::TitleEdit, true);
}

// Takes two copies of the document's title and flag: Title and AutoTitle follow the page, while
// the Saved pair stays as it was for RestoreTitle.
void CPlotPage::InitTitle() {
    Title = SavedTitle = document_ ? document_->Title : std::string();
    AutoTitle = SavedAutoTitle = document_ ? document_->AutoTitle : 0;
    // From here on StoreTitle and RestoreTitle act; before this they return without touching the
    // document.
    titleAttached_ = true;
    if (AutoTitle) {
        ShowAutomaticTitle();
    } else {
        SetReadOnly(plotpage::TitleEdit, false);
        SetText(plotpage::TitleEdit, Title);
    }
    SetCheck(plotpage::AutoTitleBox, AutoTitle ? 1 : 0);
}

void CPlotPage::StoreTitle() {
    // A page whose title was never shown has nothing to store: its empty
    // edit would wipe the document's title.
    if (!document_ || !titleAttached_) return;
    // The edit is read for an automatic title too, so the document then holds the generated text
    // as its title.
    const std::string text = GetText(plotpage::TitleEdit);
    // The limit counts characters, so it is turned into a byte offset first; cutting at TitleLimit
    // bytes could split a UTF-8 character.
    Title = text.substr(0, pp_ByteOffset(text, plotpage::TitleLimit));
    document_->AutoTitle = AutoTitle;
    document_->Title = Title;
}

// Undoes StoreTitle in the document with the values InitTitle saved. The page's own Title and the
// edit keep what they have.
void CPlotPage::RestoreTitle() {
    if (!document_ || !titleAttached_) return;
    document_->AutoTitle = SavedAutoTitle;
    document_->Title = SavedTitle;
}

// Switching automatic off only unlocks the edit: the generated text stays there as a starting
// point, and the earlier typed title is not brought back.
void CPlotPage::OnAutoTitle() {
    AutoTitle = GetCheck(plotpage::AutoTitleBox) ? 1 : 0;
    if (AutoTitle)
        ShowAutomaticTitle();
    else
        SetReadOnly(plotpage::TitleEdit, false);
    OnControlChanged();
}

// ---- case choices

bool CPlotPage::AttachTemperatureCombo() const { return HasControl(plotpage::TemperatureCombo); }

// A temperature list alone is not enough: without stepping or Monte Carlo the choice appears only
// on pages that set KeepTemperature.
bool CPlotPage::TemperatureChoiceShown(const PlotRunState& state) const {
    return state.temperatureList && (state.stepping || state.monteCarlo || KeepTemperature);
}

// On a performance page entry 0 is "All", so cases start at index 1. With "All" and three cases,
// case 1 selects index 2, while case 7 is out of range and falls back to index 1, the first case.
// On other pages there is no such entry, and AllCases selects the first case.
void CPlotPage::SelectCase(int comboId, int32_t selectedCase) {
    const int count = Count(comboId);
    if (count <= 0) return;
    const int lead = IsPerformancePage() ? 1 : 0;
    int index = selectedCase == AllCases ? 0 : selectedCase + lead;
    if (index < 0 || index >= count) index = std::min(lead, count - 1);
    SetSel(comboId, index);
}

void CPlotPage::FillTemperatureCombo(int32_t selectedCase) {
    const PlotRunState state = CurrentPlotRunState();
    // The list is emptied before the test, so old temperatures do not remain when the choice is
    // not shown.
    Reset(plotpage::TemperatureCombo);
    if (!TemperatureChoiceShown(state)) return;
    if (IsPerformancePage()) SetItemData(plotpage::TemperatureCombo, Add(plotpage::TemperatureCombo, "All"), AllCases);
    // Runs of one temperature lie together, so the first run of each group supplies the value: 6
    // runs with 2 per temperature read runs 0, 2 and 4 as cases 0, 1 and 2. The minimum of 1 keeps
    // the loop advancing when the count is 0.
    const int perTemperature = std::max(1, state.runsPerTemperature);
    int32_t temperatureCase = 0;
    for (int run = 0; run < state.RunCount(); run += perTemperature, ++temperatureCase)
        SetItemData(plotpage::TemperatureCombo, Add(plotpage::TemperatureCombo, pp_Number(state.Run(run)->Temperature)),
                    temperatureCase);
    SelectCase(plotpage::TemperatureCombo, selectedCase);
}

void CPlotPage::FillPanelCombo(int panel, const PlotRunState& state, int32_t selectedCase) {
    const int combo = plotpage::PanelComboFirst + panel;
    SetText(plotpage::PanelLabelFirst + panel, FormatStepName(state, panel));
    Reset(combo);
    if (IsPerformancePage()) SetItemData(combo, Add(combo, "All"), AllCases);
    const StepPanelState& p = state.panels[panel];
    // The stride is the distance in runs between successive values of this panel. With stride 3,
    // two values and 12 runs, runs 0 and 3 are listed; the valueCount bound stops the loop before
    // runs 6 and 9 are added as further cases.
    const int stride = std::max(1, p.stride);
    int32_t value = 0;
    for (int run = 0; run < state.RunCount() && value < p.valueCount; run += stride, ++value)
        SetItemData(combo, Add(combo, FormatStepValue(state, panel, run)), value);
    SelectCase(combo, selectedCase);
}

// Monte Carlo borrows the label and combo of the first panel. Cases are shown from 1 but stored
// from 0, so the entry "3" carries 2.
void CPlotPage::FillMonteCarloCombo(const PlotRunState& state, int32_t selectedCase) {
    SetText(plotpage::PanelLabelFirst, "Case");
    Reset(plotpage::PanelComboFirst);
    if (IsPerformancePage()) SetItemData(plotpage::PanelComboFirst, Add(plotpage::PanelComboFirst, "All"), AllCases);
    for (int32_t c = 0; c < state.monteCarloCases; ++c)
        SetItemData(plotpage::PanelComboFirst, Add(plotpage::PanelComboFirst, std::to_string(c + 1)), c);
    SelectCase(plotpage::PanelComboFirst, selectedCase);
}

void CPlotPage::FillCaseCombos(const PlotSource& source) {
    FillTemperatureCombo(source.TemperatureCase);
    const PlotRunState state = CurrentPlotRunState();
    // PanelCount is held to the number of panel controls, since the ids are computed from the
    // index.
    const int panels = std::clamp(PanelCount, 0, plotpage::PanelControlCount);
    for (int i = 0; i < panels; ++i) {
        // Monte Carlo is tested first because it uses the controls of panel 0, which a stepping
        // panel 0 would otherwise fill.
        if (state.monteCarlo && i == 0)
            FillMonteCarloCombo(state, source.MonteCarloCase);
        else if (state.PanelStepping(i))
            FillPanelCombo(i, state, source.StepCase[i]);
        else
            Reset(plotpage::PanelComboFirst + i);
    }
}

// Gives case 0 when the choice is not shown or nothing is selected, so a selection left from
// earlier runs has no effect.
void CPlotPage::ReadTemperatureChoice(int32_t& selectedCase) {
    const PlotRunState state = CurrentPlotRunState();
    selectedCase = 0;
    if (!TemperatureChoiceShown(state)) return;
    const int index = GetSel(plotpage::TemperatureCombo);
    if (index >= 0) selectedCase = static_cast<int32_t>(GetItemData(plotpage::TemperatureCombo, index));
}

// Writes the shown choices into the source and returns 1 if a field changed. Choices that do not
// apply to the current runs are set to 0, so a case number from an earlier run setup does not
// linger; StepCase entries beyond the page's panels are not touched.
int CPlotPage::ReadCaseChoices(PlotSource& source) {
    const PlotRunState state = CurrentPlotRunState();
    bool changed = false;
    auto take = [&changed](int32_t& field, int32_t value) {
        if (field != value) changed = true;
        field = value;
    };
    auto selected = [this](int combo) {
        const int index = GetSel(combo);
        return index < 0 ? 0 : static_cast<int32_t>(GetItemData(combo, index));
    };
    int32_t temperatureCase = 0;
    ReadTemperatureChoice(temperatureCase);
    take(source.TemperatureCase, temperatureCase);
    take(source.MonteCarloCase, state.monteCarlo ? selected(plotpage::PanelComboFirst) : 0);
    const int panels = std::clamp(PanelCount, 0, plotpage::PanelControlCount);
    for (int i = 0; i < panels; ++i)
        take(source.StepCase[i], state.PanelStepping(i) ? selected(plotpage::PanelComboFirst + i) : 0);
    return changed ? 1 : 0;
}

// ---- axis choices

void CPlotPage::FillVariableList(int comboId, const PlotRunState& state) {
    // The order is fixed: temperature, case, then the step panels by index. SelectCode's fallbacks
    // to the first or last entry depend on it.
    std::string name;
    auto add = [&](int32_t code) {
        FormatPlotVariableName(state, code, name);
        SetItemData(comboId, Add(comboId, name), code);
    };
    if (state.temperatureList) add(kVarTemperature);
    if (state.monteCarlo) add(kVarCase);
    // Index 20 is offered only for distortion analysis, where FormatPlotVariableName calls it the
    // input source amplitude.
    const int last = state.runningKind == kDistortionAnalysisKind ? 20 : 19;
    for (int i = 0; i <= last; ++i)
        if (state.PanelStepping(i)) add(kVarStepBase + i);
}

// Tries the entry with this code, then the previous position, then the last entry if asked for,
// and finally the first. With three entries and no match, a previous index of -1 gives entry 2
// when lastWhenNone is set and 0 otherwise; a previous index of 5 gives 0.
void CPlotPage::SelectCode(int comboId, int32_t code, int previousIndex, bool lastWhenNone) {
    const int count = Count(comboId);
    if (count <= 0) return;
    for (int i = 0; i < count; ++i)
        if (GetItemData(comboId, i) == code) {
            SetSel(comboId, i);
            return;
        }
    int index = previousIndex;
    if (index < 0 && lastWhenNone) index = count - 1;
    SetSel(comboId, index >= 0 && index < count ? index : 0);
}

void CPlotPage::FillAxisChoiceCombos(int32_t xCode, int32_t zCode, bool withZ) {
    const PlotRunState state = CurrentPlotRunState();
    if (xCombo_) {
        // The position has to be read before Reset empties the list, as it is SelectCode's
        // fallback when the code is gone.
        const int previous = GetSel(xCombo_);
        Reset(xCombo_);
        bool variables = true;
        if (withZ && secondCombo_) {
            // The second combo decides what X offers: the stepped variables, or a curve, in which
            // case the list has one entry, that curve's X expression under kVarSourceX. If the
            // curve is not in the document the list stays empty and SelectCode selects nothing.
            const int32_t choice = SelectedCode(secondCombo_);
            if (choice != kVarChoiceVariables) {
                variables = false;
                const int curve = std::max(0, choice - kVarChoiceCurveBase);
                const CANDoc* analysis = state.analysisDocument;
                if (analysis && curve < analysis->CurveCount())
                    SetItemData(xCombo_, Add(xCombo_, analysis->Curves[static_cast<size_t>(curve)].ExprText[kAxisX]),
                                kVarSourceX);
            }
        }
        if (variables) FillVariableList(xCombo_, state);
        SelectCode(xCombo_, xCode, previous, false);
    }
    if (withZ && zCombo_) {
        const int previous = GetSel(zCombo_);
        Reset(zCombo_);
        FillVariableList(zCombo_, state);
        // Z falls back to the last entry where X falls back to the first, so with two or more
        // variables and no earlier choice the axes start out different, as StoreAxisChoices
        // requires.
        SelectCode(zCombo_, zCode, previous, true);
    }
}

// Returns -1 and leaves the source untouched when X and Z are the same variable, 1 when something
// changed and 0 when nothing did. An axis without a combo keeps the variable the source already
// has.
int CPlotPage::StoreAxisChoices(PlotSource& source, bool withZ) {
    const int32_t x = xCombo_ ? SelectedCode(xCombo_) : source.XVariable;
    const int32_t z = withZ && zCombo_ ? SelectedCode(zCombo_) : source.ZVariable;
    // Two empty choices are no variable at all, not the same one.
    if (withZ && x == z && x != kVarNone) return -1;
    // The result compares against this copy instead of using the return value of ReadCaseChoices,
    // which may count a change that is cleared again below. With temperature on X, a stored case
    // of 0 and a combo at case 2, the field goes 0, 2, 0 and the result is unchanged.
    const PlotSource before = source;
    source.XVariable = x;
    if (withZ) source.ZVariable = z;
    ReadCaseChoices(source);
    // A variable on an axis runs through its values, so no single case of it applies and its field
    // is held at 0.
    auto clearAxisCase = [&source](int32_t code) {
        if (code == kVarTemperature)
            source.TemperatureCase = 0;
        else if (code == kVarCase)
            source.MonteCarloCase = 0;
        else if (code >= kVarStepBase && code < kVarStepBase + kSourcePanelCount)
            source.StepCase[code - kVarStepBase] = 0;
    };
    clearAxisCase(x);
    if (withZ) clearAxisCase(z);
    const bool changed =
        before.XVariable != source.XVariable || before.ZVariable != source.ZVariable ||
        before.TemperatureCase != source.TemperatureCase || before.MonteCarloCase != source.MonteCarloCase ||
        !std::equal(std::begin(before.StepCase), std::end(before.StepCase), std::begin(source.StepCase));
    return changed ? 1 : 0;
}

// Shown and enabled are separate: a panel whose variable is on an axis stays visible but greyed.
// With X at kVarStepBase + 1, panel 1 is greyed and a stepping panel 0 can still be chosen.
void CPlotPage::UpdateSteppedControls(bool disable, int32_t xCode, int32_t zCode) {
    const PlotRunState state = CurrentPlotRunState();
    const bool axisTakesCase = xCode == kVarCase || zCode == kVarCase || xCode >= kVarStepBase || zCode >= kVarStepBase;
    const int panels = std::clamp(PanelCount, 0, plotpage::PanelControlCount);
    for (int i = 0; i < panels; ++i) {
        const bool shown = state.PanelStepping(i) || (state.monteCarlo && i == 0);
        bool enable = shown && !disable;
        // Under Monte Carlo only the first combo, which lists the cases, can be enabled, and an
        // axis that takes the case or a step variable disables it too.
        if (enable && state.monteCarlo)
            enable = i == 0 && !axisTakesCase;
        else if (enable)
            enable = xCode != kVarStepBase + i && zCode != kVarStepBase + i;
        for (int id : {plotpage::PanelLabelFirst + i, plotpage::PanelComboFirst + i}) {
            ShowControl(id, shown && !disable);
            EnableControl(id, enable);
        }
    }
}

// Unlike the panels, these controls stay visible without a temperature list and are only greyed;
// just `disable` hides them.
void CPlotPage::UpdateTemperatureControls(bool disable, bool xIsTemperature, bool zIsTemperature) {
    const PlotRunState state = CurrentPlotRunState();
    const bool enable = !disable && state.temperatureList && !xIsTemperature && !zIsTemperature;
    for (int id : {plotpage::TemperatureLabel, plotpage::TemperatureCombo}) {
        ShowControl(id, !disable);
        EnableControl(id, enable);
    }
}

// Works from the current combo selections, not from a stored PlotSource, so it can follow a choice
// before it is stored. A missing combo counts as kVarNone and blocks no control.
void CPlotPage::UpdateChoiceControls(bool disable, bool withZ) {
    const int32_t x = xCombo_ ? SelectedCode(xCombo_) : kVarNone;
    const int32_t z = withZ && zCombo_ ? SelectedCode(zCombo_) : kVarNone;
    UpdateSteppedControls(disable, x, z);
    UpdateTemperatureControls(disable, x == kVarTemperature, z == kVarTemperature);
}

// ---- curve choice

void CPlotPage::FillCurveCombo(int comboId, CANDoc* document, const std::string& text, int defaultIndex, int count,
                               bool fromRows) {
    Reset(comboId);
    if (fromRows) {
        const PlotRunState state = CurrentPlotRunState();
        if (state.settings) {
            int row = 0;
            for (const auto& r : state.settings->curves) {
                // Only rows whose plot group is a digit and whose Y expression is not empty are
                // offered. The cast is needed because isdigit is undefined for negative char
                // values.
                if (r && std::isdigit(static_cast<unsigned char>(r->plotGroup)) && r->yExpression && *r->yExpression)
                    SetItemData(comboId, Add(comboId, r->yExpression), row);
                // Skipped rows are counted too, so the item data is the row's index in the
                // settings: if row 1 is skipped, the second entry carries 2.
                ++row;
            }
        }
    } else if (document) {
        const int curves = std::min(count, document->CurveCount());
        for (int i = 0; i < curves; ++i)
            SetItemData(comboId, Add(comboId, document->Curves[static_cast<size_t>(i)].ExprText[kAxisY]), i);
    }
    const int entries = Count(comboId);
    if (entries <= 0) return;
    // The wanted text wins over the default. The default is a position in the filled list, not a
    // row number, and entry 0 is used when it is out of range.
    int index = text.empty() ? -1 : FindItem(comboId, text, true);
    if (index < 0) index = defaultIndex >= 0 && defaultIndex < entries ? defaultIndex : 0;
    SetSel(comboId, index);
}

// ---- performance function

void CPlotPage::OnGetPerformanceFunction() {
    std::string chosen;
    // A failed or empty choice leaves the expression and its selection as they were.
    if (PerformanceFunctions().GetPerformanceFunction(*this, chosen) != 0 || chosen.empty()) return;
    std::string text = GetText(plotpage::ExpressionEdit);
    int start = 0, end = 0;
    GetTextSelection(plotpage::ExpressionEdit, &start, &end);
    // The ends are put in order, since the length of the replaced part is computed as end minus
    // start.
    if (start > end) std::swap(start, end);
    // The field lost its selection to the button press: as a field reached
    // again shows its text selected, the whole text is what is replaced.
    if (start == end) {
        start = 0;
        end = pp_CharCount(text);
    }
    // Selection positions count characters but std::string works in bytes, so both ends are
    // converted before the replacement.
    const size_t from = pp_ByteOffset(text, start);
    const size_t to = pp_ByteOffset(text, end);
    text.replace(from, to - from, chosen);
    SetText(plotpage::ExpressionEdit, text);
    // The caret goes just after the inserted text, again in characters: replacing "b" in "a+b"
    // with a 7-character function puts it at 2 + 7 = 9.
    const int caret = pp_CharCount(text.substr(0, from)) + pp_CharCount(chosen);
    SelectText(plotpage::ExpressionEdit, caret, caret);
    FocusControl(plotpage::ExpressionEdit);
    OnControlChanged();
    // The text is the user's choice, as if typed: the page hears of it.
    OnExpressionEdited();
}

void CPlotPage::OnSteppedChoice(int comboId) {
    const PlotRunState state = CurrentPlotRunState();
    // Panels stepped simultaneously move together, so the chosen position is copied to the other
    // stepping panels. A shorter list without that position keeps its selection.
    if (state.simultaneous) {
        const int index = GetSel(comboId);
        const int panels = std::clamp(PanelCount, 0, plotpage::PanelControlCount);
        for (int i = 0; i < panels && index >= 0; ++i) {
            const int combo = plotpage::PanelComboFirst + i;
            if (combo != comboId && state.PanelStepping(i) && index < Count(combo)) SetSel(combo, index);
        }
    }
    OnControlChanged();
}

// The flag is set while ShowPerformanceExpression writes the edit, so a text put there by the page
// is not reported as the user's change.
void CPlotPage::OnExpressionEdited() {
    if (!SettingText) OnExpressionChanged();
}

void CPlotPage::ReadPerformanceText(std::string& out) const { out = GetText(plotpage::ExpressionEdit); }

void CPlotPage::ShowPerformanceExpression(const PlotSource& source) {
    // An unchanged text is not written again, which leaves the edit alone while the user works in
    // it.
    if (GetText(plotpage::ExpressionEdit) == source.Expression) return;
    SettingText = 1;
    SetText(plotpage::ExpressionEdit, source.Expression);
    SettingText = 0;
}

// The page's own handling comes first, then the base class gets the notification whether or not it
// was used here. Leaving the expression edit counts as an edit even if its text did not change.
void CPlotPage::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (id == plotpage::AutoTitleBox && what == Notify::Clicked)
        OnAutoTitle();
    else if (id == plotpage::GetButton && what == Notify::Clicked)
        OnGetPerformanceFunction();
    else if (pp_IsPanelCombo(id) && what == Notify::SelChanged)
        OnSteppedChoice(id);
    else if (id == plotpage::ExpressionEdit && (what == Notify::TextChanged || what == Notify::FocusOut))
        OnExpressionEdited();
    CPropertyPage2::OnControl(id, what);
}
