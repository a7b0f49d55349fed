// The device load loop and the Newton iteration: every device kind reserves
// its matrix entries and loads in one fixed order, and NewtonIterate repeats
// load, factor and solve until the solution converges, driving the devices'
// initialisation modes, the node convergence test, the digital kernel and the
// user's stop key.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/devicekind.h"
#include "engine/state.h"

// The reserve and load of one row of the load order, implemented by the
// subsystem that owns the device kind and installed once at start-up. Both
// work on every device of the row in the state's circuit.
class DeviceKindLoads {
public:
    virtual ~DeviceKindLoads() = default;
    // Reserves every entry the row's devices stamp (only while the matrix
    // structure is built): 0 or 15002.
    virtual int Reserve(SimulatorState& state) = 0;
    // Evaluates the row's devices into the installed matrix and Rhs: 0 or the
    // code of the failure.
    virtual int Load(SimulatorState& state) = 0;
    // Before a run starts from its initial conditions: every device of the
    // row whose initial terminal voltages were not given takes them from the
    // starting solution, so that its first load sees the nodes' values and not
    // a device at rest.
    virtual void TakeInitialConditions(SimulatorState&) {}
    // Whether the load first hands the iterate and the time to the device
    // formulas (PublishFormulaInputs): a row left out for want of devices
    // still does that for the formulas the rows after it evaluate.
    virtual bool PublishesFormulaInputs() const { return false; }
    // Whether the load has work in a circuit without devices of its row; a
    // row whose load has none is left out of such a circuit's loads.
    virtual bool LoadsWithoutDevices() const { return false; }
};
// Copies the present iterate into the circuit's solution and the time into
// the current run, where device formulas read them.
void PublishFormulaInputs(SimulatorState& state);
// Installs the loads of a row (null uninstalls). A row without loads fails
// every reserve and load with 15090 as soon as its circuit has devices of it.
// The rows of the engine's own elements (independent sources, resistors,
// inductors, capacitors, .IC and .NODESET) always load the built-in elements.
void InstallDeviceKindLoads(int row, DeviceKindLoads* loads);
// Whether the row's loads are the engine's own elements (loads installed
// there are never run).
bool IsEngineElementRow(int row);

// What a run lends the iteration: the keyboard and message pump, the status
// line, the device-output request and the digital kernel. Passed per call; a
// null context polls nothing, shows nothing, wants no device outputs and
// fails a circuit that needs the digital kernel with 15090.
class IterationHost {
public:
    virtual ~IterationHost() = default;
    // Reads the keyboard (pumping messages every `every`th call); Esc is left
    // in state.LastRunKey, a stop request in state.StopRequested.
    virtual void PollRunKeys(SimulatorState& state, int every) = 0;
    // A text for the run status line.
    virtual void ShowStatus(const char* text) = 0;
    // True when the last load of the run should compute every device's
    // currents and powers.
    virtual bool WantsFinalDeviceOutputs(const SimulatorState& state) = 0;
    // True while the run's document is in a probe state: the operating
    // point's last load then leaves the devices' outputs to the probe.
    virtual bool InProbeState(const SimulatorState&) { return false; }
    // Settles the digital part at the present point: 0 or an error.
    virtual int SettleDigital(SimulatorState& state) = 0;
    // Processes the digital events due at state.CurrentTick; `changed` tells
    // whether any of them changed an analog input. 0 or an error.
    virtual int ProcessDigitalEvents(SimulatorState& state, bool& changed) = 0;
};

// A host with nothing to lend: it polls no keys, shows nothing, wants no
// device outputs and has no digital part (settling and events succeed with
// nothing changed). For hosts that only care about a run's points; a host
// that must fail a digital circuit overrides the digital pair instead.
template <class Host = IterationHost>
class QuietIterationHost : public Host {
public:
    void PollRunKeys(SimulatorState&, int) override {}
    void ShowStatus(const char*) override {}
    bool WantsFinalDeviceOutputs(const SimulatorState&) override { return false; }
    int SettleDigital(SimulatorState&) override { return 0; }
    int ProcessDigitalEvents(SimulatorState&, bool& changed) override {
        changed = false;
        return 0;
    }
};

// A host that hands the iteration's questions on to another run's host, for
// adapters that change only what happens at a run's points.
template <class Host>
class IterationForwarder : public Host {
public:
    explicit IterationForwarder(IterationHost& to) : to_(to) {}
    void PollRunKeys(SimulatorState& state, int every) override { to_.PollRunKeys(state, every); }
    void ShowStatus(const char* text) override { to_.ShowStatus(text); }
    bool WantsFinalDeviceOutputs(const SimulatorState& state) override { return to_.WantsFinalDeviceOutputs(state); }
    bool InProbeState(const SimulatorState& state) override { return to_.InProbeState(state); }
    int SettleDigital(SimulatorState& state) override { return to_.SettleDigital(state); }
    int ProcessDigitalEvents(SimulatorState& state, bool& changed) override {
        return to_.ProcessDigitalEvents(state, changed);
    }

private:
    IterationHost& to_;
};

// Runs every row's reserve in order (nothing when MatrixSize is 0); the first
// non-zero result is returned.
int ReserveAllDeviceEntries(SimulatorState& state);
// One full evaluation of the circuit into the installed matrix and Rhs.
int LoadAllDevices(SimulatorState& state, IterationHost* context);
// TakeInitialConditions of every installed row.
void TakeAllInitialConditions(SimulatorState& state);
// LoadAllDevices with every device computing its outputs when the run wants
// them at its end (or after a stop request).
int LoadWithDeviceOutputs(SimulatorState& state, IterationHost* context);
// The operating point's last load: every device computes its currents and
// powers (the operating-point tables print them), unless the document is in a
// probe state or the devices are flagged for it already.
int LoadOperatingPointOutputs(SimulatorState& state, IterationHost* context);
// Load, factor and solve until converged: 0; 14190 at the iteration limit in
// the DC phase (in other phases 0 with IterationLimitReached set); 15056 when
// stopped; else the load, factorization or digital error.
int NewtonIterate(SimulatorState& state, IterationHost* context, int iterationLimit, double gmin);
// Factors the installed matrix and solves Rhs into `solution` (nothing without
// a matrix); entry 0 of the solution is 0 afterwards either way.
int FactorAndSolve(SimulatorState& state, std::vector<double>& solution, double gmin);
// After an accepted point: OlderSolution takes the last accepted solution,
// LastSolution and PreviousSolution the present one.
void SwapSolutionVectors(SimulatorState& state);

// Result codes of the iteration.
enum NewtonResult : int {
    kResultNotConverged = 14190,  // "%EFailed to converge in specified number of iterations at time=%g."
    kResultSingular = 15051,      // "%EMatrix is singular."
    kResultStopped = 15056,
};
