// The limits of the Dynamic modes (Limits... F9 while a mode is on): the
// temperature list, the slider step and the Place Text switch of either
// mode, and for Dynamic AC the frequency list and how a complex value is
// shown (first value: magnitude, dB, real part or none; second value: phase
// in degrees or radians, imaginary part or none).
#pragma once

#include "shell/dialogs.h"

struct AnalysisKindSettings;
class CCTDoc;

enum DynamicLimitControl : int {
    kIdDynTemperature = 116,
    kIdDynFrequency = 117,
    kIdDynSliderStep = 1441,
    kIdDynPlaceText = 1587,
    kIdDynFirstMagnitude = 1447,  // .. 1450 None
    kIdDynFirstNone = 1450,
    kIdDynSecondDegrees = 1451,  // .. 1454 None
    kIdDynSecondNone = 1454,
};
constexpr int kDynamicDcLimitsTemplate = 270;
constexpr int kDynamicAcLimitsTemplate = 275;

// The second value display (0 degrees, 1 radians, 2 imaginary part, 3 none)
// that goes with the first (0 magnitude, 1 dB, 2 real part, 3 none): a
// magnitude with an imaginary part shows the phase in degrees, a real part
// with a phase shows the imaginary part, and two Nones show the phase.
int MatchSecondDisplay(int first, int second);

class CDynamicLimitDlg final : public CDialog2 {
public:
    // `settings` are those of the mode (kind 4 Dynamic AC, 5 Dynamic DC).
    CDynamicLimitDlg(AnalysisKindSettings& settings, bool ac);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify notification) override;

private:
    void ShowDisplays();
    AnalysisKindSettings& settings_;
    bool ac_;
    int first_ = 0, second_ = 0;
};

// Opens the limits dialog of the mode for the circuit: 1 after OK (the texts
// and choices stored), 2 after Cancel (nothing changed).
int EditDynamicLimits(CCTDoc* circuit, int mode);
