/*
 * Builds and runs the modal dialog that edits one mode's AnalysisKindSettings, with a layout
 * chosen by the AC flag. EditDynamicLimits finds the settings and starts the dialog,
 * dl_Description lays out the controls, and OnInitDialog fills them from the settings. The two
 * display choices live in first_ and second_ while the dialog is open, and ShowDisplays has to run
 * after a change to either so that the radio buttons agree with them. The settings are written in
 * OnOK, which is why Cancel has nothing to undo.
 */
#include "multirun/dynamiclimitsdlg.h"

#include "core/memory.h"
#include "document/cfanalysis.h"
#include "multirun/dynamic.h"

namespace {

platform::Point dl_acPosition{-1, -1};
platform::Point dl_dcPosition{-1, -1};

// Limit text slots of the modes' settings.
constexpr int kAcTemperature = 0, kAcFrequency = 1, kAcSlider = 2;
// Slot 1 is the frequency list in AC but the slider step in DC, so the slot must be picked by mode
// before limits is indexed.
constexpr int kDcTemperature = 0, kDcSlider = 1;

// y runs down the dialog and ends up setting its height. In DC the rows take it from 7 to 59, for
// a height of 80; the frequency row and the radio groups take AC to 145 and a height of 166.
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
        // A button's id is the first id of its group plus the display number, so the label order
        // must match the numbers MatchSecondDisplay works with. The Group style on button 0 starts
        // a new radio group.
        for (int i = 0; i < 4; ++i)
            desc.controls.push_back({ControlKind::RadioButton, kIdDynFirstMagnitude + i, first[i], 14, y + 11 + 12 * i,
                                     100, 10, i == 0 ? Group : 0u});
        for (int i = 0; i < 4; ++i)
            desc.controls.push_back({ControlKind::RadioButton, kIdDynSecondDegrees + i, second[i], 135,
                                     y + 11 + 12 * i, 100, 10, i == 0 ? Group : 0u});
        y += 68;
    }
    desc.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 50, y, 50, 14, 0});
    desc.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "Cancel", 150, y, 50, 14, 0});
    desc.cy = y + 21;
    return desc;
}

}  // namespace

// Pairs outside the three rules pass through, so a real part with None (2, 3) stays 3. Running a
// result through again changes nothing, so ShowDisplays can call this after a click in either
// group.
int MatchSecondDisplay(int first, int second) {
    if (first <= 1 && second == 2) return 0;
    if (first == 2 && second <= 1) return 2;
    if (first == 3 && second == 3) return 0;
    return second;
}

CDynamicLimitDlg::CDynamicLimitDlg(AnalysisKindSettings& settings, bool ac)
    : CDialog2(ac ? kDynamicAcLimitsTemplate : kDynamicDcLimitsTemplate, ac ? &dl_acPosition : &dl_dcPosition,
               nullptr),
      settings_(settings),
      ac_(ac) {
    SetDescription(dl_Description(ac));
}

bool CDynamicLimitDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    const auto text = [&](int slot, const char* fallback) {
        const char* value = settings_.limits[slot];
        return value && *value ? value : fallback;
    };
    SetText(kIdDynTemperature, text(ac_ ? kAcTemperature : kDcTemperature, "27"));
    SetText(kIdDynSliderStep, text(ac_ ? kAcSlider : kDcSlider, "10"));
    SetCheck(kIdDynPlaceText, settings_.placeText ? 1 : 0);
    if (ac_) {
        SetText(kIdDynFrequency, text(kAcFrequency, "1E6"));
        // A stored number outside 0 to 3 falls back to 0, because ShowDisplays adds it to a
        // control id.
        first_ = settings_.firstDisplay >= 0 && settings_.firstDisplay < 4 ? settings_.firstDisplay : 0;
        second_ = settings_.secondDisplay >= 0 && settings_.secondDisplay < 4 ? settings_.secondDisplay : 0;
        ShowDisplays();
    }
    return true;
}

void CDynamicLimitDlg::ShowDisplays() {
    // The pair is corrected before the buttons are set; otherwise a button that is disabled
    // further down could stay selected.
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
    if (ac_ && notification == platform::Notify::Clicked) {
        if (id >= kIdDynFirstMagnitude && id <= kIdDynFirstNone) {
            first_ = id - kIdDynFirstMagnitude;
            ShowDisplays();
            return;
        }
        if (id >= kIdDynSecondDegrees && id <= kIdDynSecondNone) {
            second_ = id - kIdDynSecondDegrees;
            ShowDisplays();
            return;
        }
    }
    CDialog2::OnControl(id, notification);
}

void CDynamicLimitDlg::OnOK() {
    SetString(&settings_.limits[ac_ ? kAcTemperature : kDcTemperature], GetText(kIdDynTemperature).c_str());
    SetString(&settings_.limits[ac_ ? kAcSlider : kDcSlider], GetText(kIdDynSliderStep).c_str());
    settings_.placeText = GetCheck(kIdDynPlaceText) ? 1 : 0;
    if (ac_) {
        SetString(&settings_.limits[kAcFrequency], GetText(kIdDynFrequency).c_str());
        settings_.firstDisplay = first_;
        settings_.secondDisplay = second_;
    }
    CDialog2::OnOK();
}

// A null circuit, missing settings or a mode other than these two returns 2, the same as Cancel.
// The mode is tested before it indexes kinds.
int EditDynamicLimits(CCTDoc* circuit, int mode) {
    AnalysisSettings* settings = circuit ? EnsureAnalysisSettings(circuit) : nullptr;
    if (!settings || (mode != kDynamicModeAc && mode != kDynamicModeDc)) return 2;
    CDynamicLimitDlg dialog(settings->kinds[mode], mode == kDynamicModeAc);
    return dialog.DoModal() == platform::dlgid::Ok ? 1 : 2;
}
