// Dynamic DC and Dynamic AC: interactive modes of the circuit windows. While
// one is on, every open circuit is solved at one point (the DC operating point,
// or the AC solution at one frequency) and shows its values on the schematic;
// each edit of a circuit solves it again once the edit is over.
#pragma once

#include <set>
#include <string>

#include "document/cirdoc.h"
#include "expr/complex.h"
#include "multirun/ui/steppingdlg.h"
#include "platform/command.h"

class CCTDoc;
class SteppingPlan;
struct SimulatorState;

enum DynamicCommandId : int {
    kCmdDynamicAc = 17626,  // Alt+5
    kCmdDynamicDc = 17627,  // Alt+4
    // The mode's menu: Limits (its limits dialog), Stepping, Optimize, Exit Analysis.
    kCmdDynamicLimits = 16071,  // F9
    kCmdDynamicStepping = 18100,
    kCmdDynamicOptimize = 18899,
    kCmdDynamicExit = 17153,
    // Posted after an edit: the circuits the edits left pending are solved.
    kCmdDynamicRerunPending = 6753,
};
constexpr int kDynamicModeAc = 4;
constexpr int kDynamicModeDc = 5;

// The text block a circuit shows while a mode is on ("Dynamic DC", the
// temperature, the run caption and what the schematic displays), lines ended
// by CR LF except the last.
struct DynamicTextInput {
    int mode = kDynamicModeDc;
    double frequency = 0, temperature = 27;
    std::string caption;
    bool voltages = false, currents = false, power = false, condition = false;
    int firstDisplay = 0, secondDisplay = 0;  // 0..3: Mag/dB/Real/None, Degrees/Radians/Imag/None
};
std::string FormatDynamicText(const DynamicTextInput& input);

// The number a node label shows of a complex AC value: that of the first
// display choice (0 magnitude, 1 dB, 2 real part, 3 None), or with None that of
// the second (0 phase in degrees, 1 in radians, 2 imaginary part).
double DynamicAcShownValue(double re, double im, int first, int second);

// The circuit's text block of either mode (the first grid text that bears a
// mode's mark), null when none; removing it keeps its position for the next.
GridTextObject* FindDynamicTextBlock(CCirDoc& circuit);
void RemoveDynamicTextBlock(CCirDoc& circuit);

// The first value of a comma list of temperatures ("27" when it has none).
double FirstDynamicTemperature(const char* text);

class DynamicModes final : public platform::CommandTarget, public DynamicRerunPort, public DynamicSteppingRunner {
public:
    // -1 off, kDynamicModeAc or kDynamicModeDc.
    int Mode() const { return mode_; }
    // Analysis > Dynamic AC / Dynamic DC: the mode on, or off when it is on
    // already (the other mode is left first).
    void Switch(int command);
    // Leaves the mode (Dynamic AC first solves every circuit once more in DC,
    // so the schematics are left showing the operating point).
    void Stop();
    // Solves one circuit in the current mode and shows its values: 0 or the
    // code of the failure (reported). A call made while one runs returns 0 at once.
    int Rerun(CCTDoc* document);
    // Seconds the last Rerun took.
    double LastRerunSeconds() const { return lastSeconds_; }
    // The frequency Dynamic AC solved at last.
    double LastFrequency() const { return lastFrequency_; }
    // Places or updates the text block of the mode on the circuit when its
    // Place Text switch is on (from the last solution).
    void ShowDynamicTextBlock(CCirDoc& circuit);
    // The point Dynamic AC solves a circuit at: the frequency and temperature
    // the limits dialog stepped to last, else the first of the mode's lists
    // (1 MHz, 27 degrees when they are empty).
    static void AcPoint(CCTDoc* document, double& frequency, double& temperature);
    // The point Dynamic DC solves a circuit at: the first of its temperatures.
    static double DcTemperature(CCTDoc* document);
    // A solution found by the optimizer shown on the circuit as the mode
    // shows its own: the node values (`ac`: the AC solution of Dynamic AC,
    // else the engine's real one) and the mode's text block.
    void ShowSolution(CCTDoc* document, SimulatorState& engine, const std::vector<ComplexNumber>* ac);

    // Stepping... (F11) of the mode: the Stepping dialog's Dynamic form on the
    // mode's stepping panels; its Start solves the circuit once per stepped
    // case, showing each solution until Next. The circuit's own values show
    // again when the dialog closes.
    void OpenStepping(CCTDoc* document);
    // Every stepped case of the mode's panels in turn (the dialog's Start): 0,
    // or the code of a failure (reported).
    int RunStepped(CCTDoc* document);
    void RunSteppedSolutions() override { RunStepped(steppingDocument_); }

    void CircuitEdited(CCirDoc& document) override;
    // The user deleting the selected text block switches Place Text off for
    // the mode, so the next solution does not make it again.
    void SelectionClearing(CCirDoc& document) override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;

private:
    void SolveAll();
    // Optimize... of the mode: the optimizer over the circuit's operating
    // point (Dynamic DC) or its AC solution at the mode's frequency.
    void Optimize(CCTDoc* document);
    int SolveDc(CCTDoc* document);
    int SolveAc(CCTDoc* document);
    int mode_ = -1;
    bool busy_ = false;
    double lastSeconds_ = 0;
    double lastFrequency_ = 0;
    double lastTemperature_ = 27;
    std::set<CCirDoc*> pending_;
    // While a stepping runs: its plan and the case the next solution takes.
    const SteppingPlan* stepPlan_ = nullptr;
    int stepRun_ = 0;
    CCTDoc* steppingDocument_ = nullptr;
};
DynamicModes& DynamicAnalysis();
