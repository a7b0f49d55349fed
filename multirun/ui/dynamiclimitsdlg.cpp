/*
 * Builds and runs the limits dialog of the two dynamic modes, one class serving both with the AC
 * form adding frequencies, display choices and stepping. Fields are loaded from the mode's
 * settings when the dialog opens and written back by Start or OK, while Place Text and the view
 * buttons act on the circuit at once. Start pairs the typed frequencies and temperatures in a
 * stepper; each step puts its point in the settings and then has the circuit solved again. While
 * stepping, the list fields show the current point, so the typed lists are kept aside and must be
 * put back before the fields are stored. Cancel works from a snapshot taken at opening.
 */
#include "multirun/ui/dynamiclimitsdlg.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "core/memory.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "multirun/ui/dynamic.h"
#include "platform/command.h"
#include "schematic/runvalues.h"
#include "shell/document.h"

namespace {

// One position per mode, handed to the dialog base by address, so the two forms don't share one.
// They must outlive each dialog, hence file scope.
platform::Point dl_acPosition{-1, -1};
platform::Point dl_dcPosition{-1, -1};

// Limit text slots of the modes' settings.
constexpr int kAcTemperature = 0, kAcFrequency = 1, kAcSlider = 2;
// The same slot differs by mode: slot 1 is the frequency list in AC but the slider step in DC, so
// each access must choose its index by mode.
constexpr int kDcTemperature = 0, kDcSlider = 1;

// Lays the form out from top to bottom with y as the running row; each block adds its own height,
// so a block left out in DC closes up. For DC, y goes 7, 25, 43, 59, 105, which puts OK at 105 and
// gives a height of 126; for AC, OK lands at 211 and the height is 232.
platform::DialogDesc dl_Description(bool ac) {
    using platform::ControlDesc;
    using platform::ControlKind;
    using platform::style::Group;
    platform::DialogDesc desc;
    desc.caption = ac ? "Dynamic AC Limits" : "Dynamic DC Limits";
    desc.cx = 250;
    int y = 7;
    if (ac) {
        desc.controls.push_back({ControlKind::Static, -1, "Frequency List", 7, y + 2, 125, 8, 0});
        desc.controls.push_back({ControlKind::Edit, kIdDynFrequency, "", 135, y, 108, 12, 0});
        y += 18;
    }
    desc.controls.push_back({ControlKind::Static, -1, "Temperature List", 7, y + 2, 125, 8, 0});
    desc.controls.push_back({ControlKind::Edit, kIdDynTemperature, "", 135, y, 108, 12, 0});
    y += 18;
    desc.controls.push_back({ControlKind::Static, -1, "Slider Percentage Step Size", 7, y + 2, 125, 8, 0});
    desc.controls.push_back({ControlKind::Edit, kIdDynSliderStep, "", 135, y, 60, 12, 0});
    y += 18;
    desc.controls.push_back({ControlKind::CheckBox, kIdDynPlaceText, "Place Text", 7, y, 90, 10, 0});
    y += 16;
    if (ac) {
        static const char* const first[] = {"Magnitude", "Magnitude in dB", "Real Part", "None"};
        static const char* const second[] = {"Phase in Degrees", "Phase in Radians", " Imaginary Part", "None"};
        desc.controls.push_back({ControlKind::GroupBox, -1, "First Value", 7, y, 115, 62, 0});
        desc.controls.push_back({ControlKind::GroupBox, -1, "Second Value", 128, y, 115, 62, 0});
        // The ids must run consecutively in caption order, because the handlers turn an id back
        // into a choice by subtracting the first one. Group is set on the first button alone, so
        // each set of four is exclusive within itself.
        for (int i = 0; i < 4; ++i)
            desc.controls.push_back({ControlKind::RadioButton, kIdDynFirstMagnitude + i, first[i], 14, y + 11 + 12 * i,
                                     100, 10, i == 0 ? Group : 0u});
        for (int i = 0; i < 4; ++i)
            desc.controls.push_back({ControlKind::RadioButton, kIdDynSecondDegrees + i, second[i], 135,
                                     y + 11 + 12 * i, 100, 10, i == 0 ? Group : 0u});
        y += 68;
    }
    static const char* const kViewCaptions[] = {"Grid Text", "Attribute Text", "Node Numbers", "Voltages",
                                                "Current",   "Power",          "Condition",    "Pins"};
    // Captions (i) and ids (k) advance separately. AC has no Condition id, so caption 6 is passed
    // over without using up an id: Pins then takes k = 6, first in the third row, where in DC it
    // has k = 7 and stands second.
    const std::vector<int> buttons = DynamicViewButtons(ac);
    for (size_t i = 0, k = 0; i < std::size(kViewCaptions) && k < buttons.size(); ++i) {
        if (!ac || i != 6) {
            const int x = 7 + static_cast<int>(k % 3) * 80;
            desc.controls.push_back({ControlKind::CheckBox, buttons[k], kViewCaptions[i], x,
                                     y + static_cast<int>(k / 3) * 14, 76, 12, 0});
            ++k;
        }
    }
    // Both modes fill three rows of 14 (seven or eight buttons, three to a row), which leaves a
    // gap of 4.
    y += 46;
    if (ac) {
        desc.controls.push_back({ControlKind::Button, kIdDynStart, "Start", 7, y, 50, 14, 0});
        desc.controls.push_back({ControlKind::Button, kIdDynPrevious, "Previous", 62, y, 50, 14, 0});
        desc.controls.push_back({ControlKind::Button, kIdDynStop, "Stop", 117, y, 50, 14, 0});
        y += 20;
    }
    desc.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 50, y, 50, 14, 0});
    desc.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "Cancel", 150, y, 50, 14, 0});
    desc.cy = y + 21;
    return desc;
}

}  // namespace

// Keeps the pair of display choices to a legal one: magnitude or dB goes with a phase or None, the
// real part with the imaginary part or None, and None with anything but None. A second choice that
// doesn't fit is replaced. For example, Real Part chosen while degrees is set (2, 0) gives 2, and
// going back to Magnitude (0, 2) gives 0.
int MatchSecondDisplay(int first, int second) {
    if (first <= 1 && second == 2) return 0;
    if (first == 2 && second <= 1) return 2;
    if (first == 3 && second == 3) return 0;
    return second;
}

// All or nothing: one blank or unreadable item empties the whole result, so callers see either the
// complete list or none. "27, 50" gives 27 and 50; "27," gives nothing, since the loop's <= still
// visits the empty item after the last comma. Null counts as empty text.
std::vector<double> ParseDynamicList(const char* text) {
    std::vector<double> values;
    std::string rest = text ? text : "";
    size_t from = 0;
    while (from <= rest.size()) {
        size_t comma = rest.find(',', from);
        if (comma == std::string::npos) comma = rest.size();
        std::string item = rest.substr(from, comma - from);
        const size_t a = item.find_first_not_of(" \t");
        if (a == std::string::npos) return {};
        item = item.substr(a, item.find_last_not_of(" \t") - a + 1);
        int error = 0;
        const double value = ParseNumber(item.c_str(), &error);
        if (error) return {};
        values.push_back(value);
        from = comma + 1;
    }
    return values;
}

// The old lists and position are dropped first, so a refused start leaves the stepper stopped and
// an accepted one begins at the first pair.
bool DynamicAcStepper::Start(std::vector<double> frequencies, std::vector<double> temperatures) {
    Stop();
    if (frequencies.empty() || temperatures.empty()) return false;
    frequencies_ = std::move(frequencies);
    temperatures_ = std::move(temperatures);
    return true;
}

void DynamicAcStepper::Stop() {
    frequencies_.clear();
    temperatures_.clear();
    f_ = t_ = 0;
}

// Frequency is the fast index and temperature the slow one, and the end wraps to the start. With
// two of each, the (frequency, temperature) indices go (0,0), (1,0), (0,1), (1,1), (0,0).
void DynamicAcStepper::Next() {
    if (!Active()) return;
    if (++f_ < frequencies_.size()) return;
    f_ = 0;
    t_ = (t_ + 1) % temperatures_.size();
}

// Exact reverse of Next, wrapping too: from (0,0) with two of each it goes to (1,1). The f_ > 0
// test comes before the decrement because the indices are compared with unsigned sizes and must
// not drop below zero.
void DynamicAcStepper::Previous() {
    if (!Active()) return;
    if (f_ > 0) {
        --f_;
        return;
    }
    f_ = frequencies_.size() - 1;
    t_ = t_ > 0 ? t_ - 1 : temperatures_.size() - 1;
}

// The order must match the captions in dl_Description, which pairs them by position. The click
// handler and the state update also walk this list, so an id added here is handled by both.
std::vector<int> DynamicViewButtons(bool ac) {
    std::vector<int> ids = {17402, 17400, kCmdNodeNumbers, kCmdNodeVoltages, kCmdShowCurrent, kCmdShowPower};
    if (!ac) ids.push_back(kCmdShowCondition);
    ids.push_back(17405);
    return ids;
}

CDynamicLimitDlg::CDynamicLimitDlg(AnalysisKindSettings& settings, bool ac, CCTDoc* circuit)
    : CDialog2(ac ? kDynamicAcLimitsTemplate : kDynamicDcLimitsTemplate, ac ? &dl_acPosition : &dl_dcPosition,
               nullptr),
      settings_(settings),
      ac_(ac),
      circuit_(circuit) {
    SetDescription(dl_Description(ac));
}

bool CDynamicLimitDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    const auto text = [&](int slot, const char* fallback) {
        const char* value = settings_.limits[slot];
        return value && *value ? value : fallback;
    };
    const char* temperature = settings_.limits[ac_ ? kAcTemperature : kDcTemperature];
    const char* frequency = ac_ ? settings_.limits[kAcFrequency] : nullptr;
    // The snapshot takes the stored text, not the fallbacks shown below, so Cancel doesn't turn an
    // empty list into "27" or "1E6".
    initial_ = {temperature ? temperature : "", frequency ? frequency : "", settings_.placeText,
                settings_.firstDisplay, settings_.secondDisplay};
    // Filling the fields can raise TextChanged, which would otherwise be taken for typing and
    // clear the stepped point.
    showingPoint_ = true;
    SetText(kIdDynTemperature, text(ac_ ? kAcTemperature : kDcTemperature, "27"));
    SetText(kIdDynSliderStep, text(ac_ ? kAcSlider : kDcSlider, "10"));
    SetCheck(kIdDynPlaceText, settings_.placeText ? 1 : 0);
    if (ac_) {
        SetText(kIdDynFrequency, text(kAcFrequency, "1E6"));
        // An index outside 0..3 falls back to 0, because it is added to the first radio id and
        // would otherwise address some other control.
        first_ = settings_.firstDisplay >= 0 && settings_.firstDisplay < 4 ? settings_.firstDisplay : 0;
        second_ = settings_.secondDisplay >= 0 && settings_.secondDisplay < 4 ? settings_.secondDisplay : 0;
        ShowDisplays();
        EnableControl(kIdDynStop, false);
        EnableControl(kIdDynPrevious, false);
    }
    showingPoint_ = false;
    UpdateViewButtons();
    return true;
}

void CDynamicLimitDlg::ShowDisplays() {
    // Corrected before the buttons are checked and enabled, so the checked second choice is one of
    // those left enabled.
    second_ = MatchSecondDisplay(first_, second_);
    CheckRadio(kIdDynFirstMagnitude, kIdDynFirstNone, kIdDynFirstMagnitude + first_);
    CheckRadio(kIdDynSecondDegrees, kIdDynSecondNone, kIdDynSecondDegrees + second_);
    // Only the pairs the rules allow can be chosen.
    EnableControl(kIdDynSecondDegrees, first_ != 2);
    EnableControl(kIdDynSecondDegrees + 1, first_ != 2);
    EnableControl(kIdDynSecondDegrees + 2, first_ > 1);
    EnableControl(kIdDynSecondNone, first_ != 3);
}

void CDynamicLimitDlg::OnControl(int id, platform::Notify notification) {
    // A list edited by hand: the modes solve its first values again.
    if (ac_ && notification == platform::Notify::TextChanged && (id == kIdDynTemperature || id == kIdDynFrequency)) {
        // Zeroing both makes the mode go back to its lists. Text set by the dialog itself must not
        // do that: StopStepping rewrites both fields and still has to leave the stepped point in
        // place.
        if (!showingPoint_) settings_.steppedFrequency = settings_.steppedTemperature = 0;
        return;
    }
    if (notification != platform::Notify::Clicked) {
        CDialog2::OnControl(id, notification);
        return;
    }
    if (ac_ && id >= kIdDynFirstMagnitude && id <= kIdDynFirstNone) {
        first_ = id - kIdDynFirstMagnitude;
        ShowDisplays();
        return;
    }
    if (ac_ && id >= kIdDynSecondDegrees && id <= kIdDynSecondNone) {
        second_ = id - kIdDynSecondDegrees;
        ShowDisplays();
        return;
    }
    if (id == kIdDynPlaceText) {
        // The block shows up or goes away at once.
        settings_.placeText = GetCheck(kIdDynPlaceText) ? 1 : 0;
        // Place Text has already changed the settings, so Cancel must restore them. Only this
        // switch is stored here, since during stepping the list fields hold a single point instead
        // of the lists.
        stored_ = true;
        if (auto* circuit = dynamic_cast<CCirDoc*>(circuit_)) {
            if (settings_.placeText)
                DynamicAnalysis().ShowDynamicTextBlock(*circuit);
            else
                RemoveDynamicTextBlock(*circuit);
        }
        return;
    }
    if (ac_ && id == kIdDynStart) return StartNext();
    if (ac_ && id == kIdDynPrevious) return Previous();
    if (ac_ && id == kIdDynStop) return StopStepping();
    for (int button : DynamicViewButtons(ac_))
        if (id == button) return ViewOption(id);
    CDialog2::OnControl(id, notification);
}

// Reads the list fields as they stand, so it must run while they show the typed lists: before
// stepping begins or after StopStepping.
void CDynamicLimitDlg::SaveFields() {
    stored_ = true;
    SetString(&settings_.limits[ac_ ? kAcTemperature : kDcTemperature], GetText(kIdDynTemperature).c_str());
    SetString(&settings_.limits[ac_ ? kAcSlider : kDcSlider], GetText(kIdDynSliderStep).c_str());
    settings_.placeText = GetCheck(kIdDynPlaceText) ? 1 : 0;
    if (ac_) {
        SetString(&settings_.limits[kAcFrequency], GetText(kIdDynFrequency).c_str());
        settings_.firstDisplay = first_;
        settings_.secondDisplay = second_;
    }
}

void CDynamicLimitDlg::EnableListEdits(bool editable) {
    EnableControl(kIdDynStop, !editable);
    EnableControl(kIdDynTemperature, editable);
    EnableControl(kIdDynFrequency, editable);
    EnableControl(kIdDynSliderStep, editable);
}

// One button serves as Start and Next, told apart by whether the stepper is active. The lists are
// stored and copied before the first point overwrites the fields. When there is a single pair the
// caption stays "Start", and another press solves that pair again.
void CDynamicLimitDlg::StartNext() {
    if (!stepper_.Active()) {
        SaveFields();
        savedFrequencies_ = GetText(kIdDynFrequency);
        savedTemperatures_ = GetText(kIdDynTemperature);
        // Either list without a number: there is no point to solve.
        if (!stepper_.Start(ParseDynamicList(savedFrequencies_.c_str()),
                            ParseDynamicList(savedTemperatures_.c_str()))) {
            Reporter().Beep();
            return;
        }
        if (stepper_.Several()) {
            SetText(kIdDynStart, "Next");
            EnableControl(kIdDynPrevious, true);
        }
        EnableListEdits(false);
    } else {
        stepper_.Next();
    }
    SolveCurrentPoint();
}

void CDynamicLimitDlg::Previous() {
    if (!stepper_.Active()) return;
    stepper_.Previous();
    SolveCurrentPoint();
}

// The fields get a rounded %g text (1234567 shows as 1.23457e+06), while the settings get the full
// value. The settings must be written before Rerun, because Dynamic AC takes its point from them.
void CDynamicLimitDlg::SolveCurrentPoint() {
    char number[32];
    showingPoint_ = true;
    std::snprintf(number, sizeof number, "%g", stepper_.Frequency());
    SetText(kIdDynFrequency, number);
    std::snprintf(number, sizeof number, "%g", stepper_.Temperature());
    SetText(kIdDynTemperature, number);
    showingPoint_ = false;
    settings_.steppedFrequency = stepper_.Frequency();
    settings_.steppedTemperature = stepper_.Temperature();
    if (circuit_) DynamicAnalysis().Rerun(circuit_);
}

// Does nothing unless stepping, so OK and Cancel can call it in both modes.
void CDynamicLimitDlg::StopStepping() {
    if (!stepper_.Active()) return;
    stepper_.Stop();
    SetText(kIdDynStart, "Start");
    EnableControl(kIdDynPrevious, false);
    EnableListEdits(true);
    // The fields show the lists as typed again; the stepped point stays.
    showingPoint_ = true;
    SetText(kIdDynFrequency, savedFrequencies_);
    SetText(kIdDynTemperature, savedTemperatures_);
    showingPoint_ = false;
}

// The view owns these options, so the click is passed on as its command and the check boxes are
// then read back from it. The solve comes after the command so that it runs with the option
// already switched.
void CDynamicLimitDlg::ViewOption(int id) {
    CMDIView* view = circuit_ ? circuit_->MainView() : nullptr;
    if (view) view->OnCommand(id);
    // Currents and power terms come from a solution that computed them.
    if (circuit_ && (id == kCmdShowCurrent || id == kCmdShowPower || id == kCmdShowCondition || id == kCmdNodeVoltages))
        DynamicAnalysis().Rerun(circuit_);
    UpdateViewButtons();
}

void CDynamicLimitDlg::UpdateViewButtons() {
    CMDIView* view = circuit_ ? circuit_->MainView() : nullptr;
    for (int id : DynamicViewButtons(ac_)) {
        platform::CommandState state(id);
        // Without a view, or when the view doesn't know the command, the button is disabled and
        // unchecked.
        const bool known = view && view->OnUpdateCommand(state);
        EnableControl(id, known && state.Enabled());
        SetCheck(id, known && state.Checked() ? 1 : 0);
    }
}

void CDynamicLimitDlg::OnOK() {
    // Must come before SaveFields, or the single point on show would be stored in place of the
    // typed lists.
    StopStepping();
    SaveFields();
    CDialog2::OnOK();
}

// A Start stored the fields; Cancel puts back what the dialog found (the
// stepped point stays, as after OK).
void CDynamicLimitDlg::OnCancel() {
    StopStepping();
    // Nothing was stored, so the lists and display choices in the settings are still those the
    // dialog found.
    if (!stored_) {
        CDialog2::OnCancel();
        return;
    }
    SetString(&settings_.limits[ac_ ? kAcTemperature : kDcTemperature], initial_.temperature.c_str());
    if (ac_) SetString(&settings_.limits[kAcFrequency], initial_.frequency.c_str());
    settings_.placeText = initial_.placeText;
    settings_.firstDisplay = initial_.first;
    settings_.secondDisplay = initial_.second;
    // Takes away a block that was placed while the dialog was open, when the restored setting has
    // Place Text off.
    if (auto* circuit = dynamic_cast<CCirDoc*>(circuit_); circuit && !settings_.placeText)
        RemoveDynamicTextBlock(*circuit);
    CDialog2::OnCancel();
}

// Returns 1 for OK and 2 for everything else, including no circuit or a mode other than the two.
// The mode is checked before it is used as the index into the settings.
int EditDynamicLimits(CCTDoc* circuit, int mode) {
    AnalysisSettings* settings = circuit ? EnsureAnalysisSettings(circuit) : nullptr;
    if (!settings || (mode != kDynamicModeAc && mode != kDynamicModeDc)) return 2;
    CDynamicLimitDlg dialog(settings->kinds[mode], mode == kDynamicModeAc, circuit);
    return dialog.DoModal() == platform::dlgid::Ok ? 1 : 2;
}
