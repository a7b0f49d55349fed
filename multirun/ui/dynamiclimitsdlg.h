// The limits of the Dynamic modes (Limits... F9 while a mode is on): the
// temperature list, the slider step and the Place Text switch of either
// mode, and for Dynamic AC the frequency list and how a complex value is
// shown (first value: magnitude, dB, real part or none; second value: phase
// in degrees or radians, imaginary part or none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    kIdDynStart = 1438,  // "Next" while stepping
    kIdDynStop = 1439,
    kIdDynPrevious = 1598,
};
constexpr int kDynamicDcLimitsTemplate = 270;
constexpr int kDynamicAcLimitsTemplate = 275;

// The second value display (0 degrees, 1 radians, 2 imaginary part, 3 none)
// that goes with the first (0 magnitude, 1 dB, 2 real part, 3 none): a
// magnitude with an imaginary part shows the phase in degrees, a real part
// with a phase shows the imaginary part, and two Nones show the phase.
int MatchSecondDisplay(int first, int second);

// The numbers of a comma list ("1k, 2k"); empty when an item is no number.
std::vector<double> ParseDynamicList(const char* text);

// Dynamic AC's walk through its frequency and temperature lists one point at
// a time: the frequency runs fastest, both wrap around.
class DynamicAcStepper {
public:
    // False (and idle) when either list is empty.
    bool Start(std::vector<double> frequencies, std::vector<double> temperatures);
    void Stop();
    bool Active() const { return !frequencies_.empty(); }
    // More than one point: Next and Previous lead somewhere else.
    bool Several() const { return frequencies_.size() * temperatures_.size() > 1; }
    void Next();
    void Previous();
    double Frequency() const { return frequencies_[f_]; }
    double Temperature() const { return temperatures_[t_]; }

private:
    std::vector<double> frequencies_, temperatures_;
    size_t f_ = 0, t_ = 0;
};

// The buttons that switch what the circuit shows (Grid Text, Attribute
// Text, Node Numbers, Node Voltages / States, Current, Power, Condition in
// Dynamic DC only, Pin Connections): the circuit view's own commands.
std::vector<int> DynamicViewButtons(bool ac);

class CDynamicLimitDlg final : public CDialog2 {
public:
    // `settings` are those of the mode (kind 4 Dynamic AC, 5 Dynamic DC);
    // `circuit` the circuit whose values the dialog steps and switches.
    CDynamicLimitDlg(AnalysisKindSettings& settings, bool ac, CCTDoc* circuit = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify notification) override;

    const DynamicAcStepper& Stepper() const { return stepper_; }

private:
    void ShowDisplays();
    void SaveFields();
    void StartNext();
    void Previous();
    void StopStepping();
    void EnableListEdits(bool editable);
    // Writes the point into the list fields and solves it.
    void SolveCurrentPoint();
    void UpdateViewButtons();
    void ViewOption(int id);

    AnalysisKindSettings& settings_;
    bool ac_;
    CCTDoc* circuit_;
    int first_ = 0, second_ = 0;
    DynamicAcStepper stepper_;
    std::string savedFrequencies_, savedTemperatures_;
    bool showingPoint_ = false;
    bool stored_ = false;  // a Start stored the fields before the dialog ended
    struct {
        std::string temperature, frequency;
        int32_t placeText = 0, first = 0, second = 0;
    } initial_;
};

// Opens the limits dialog of the mode for the circuit: 1 after OK (the texts
// and choices stored), 2 after Cancel (nothing changed).
int EditDynamicLimits(CCTDoc* circuit, int mode);
