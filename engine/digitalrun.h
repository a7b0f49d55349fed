// The digital simulator's part in a run: what the engine asks of it at the
// loads, the operating point, the digital events of the time loop and the
// accepted and rejected points. Each run (SimulatorState) has its own, made
// when a circuit with digital parts is attached; the digital simulator
// installs the maker at start-up.
#pragma once

#include <cstddef>
#include <memory>

struct SimulatorState;
struct TransientRun;

class DigitalRun {
public:
    virtual ~DigitalRun() = default;
    // A transient case starts (its tick and breakpoint list set): timing in
    // ticks, initial states. 0 or an error.
    virtual int RunStarting(SimulatorState& state, TransientRun& run) = 0;
    // Queues the run's scheduled digital changes (stimuli) while the run's
    // breakpoint list is filled, at every start of the run.
    virtual int AddBreakpoints(SimulatorState&, TransientRun&) { return 0; }
    // Before every load: the analog inputs of the A/D interfaces and the drive
    // resistances of the D/A interfaces. 0 or an error.
    virtual int Load(SimulatorState& state) = 0;
    // After a load of the operating point: settles the logic without delays.
    virtual int Settle(SimulatorState& state) = 0;
    // The events due at state.CurrentTick; `changed` tells whether an analog
    // input changed with them. 0 or an error.
    virtual int ProcessEvents(SimulatorState& state, bool& changed) = 0;
    // The node changes since the last accepted point, for the plots: their
    // count, and the time of change i after publishing the states it made.
    virtual size_t ChangePointCount() const = 0;
    virtual double ShowChangePoint(size_t i) = 0;
    // A point was accepted (the states of its time published, the A/D and D/A
    // interfaces updated, the logs cleared) or rejected (every digital change
    // since the last accepted point undone).
    virtual int PointAccepted(SimulatorState& state, TransientRun& run) = 0;
    virtual void PointRejected(SimulatorState& state) = 0;
    // A DIGITAL SWITCH flipped during the run: the part named `partName`
    // drives 1 (`high`) or 0 from the next digital tick on. 0 or an error;
    // nothing for a name that is no switch of the run.
    virtual int DriveSwitch(SimulatorState&, TransientRun&, const char* partName, bool high) {
        (void)partName;
        (void)high;
        return 0;
    }
    // The digital warnings (timing-check violations) written since the
    // transient case started.
    virtual int WarningCount() const { return 0; }
};

// Makes the digital part of a run whose circuit has digital tables.
class DigitalSimulator {
public:
    virtual ~DigitalSimulator() = default;
    virtual std::shared_ptr<DigitalRun> StartRun(SimulatorState& state) = 0;
};
// Returns the one installed before (null: none; a run of a circuit with
// digital parts then fails with 15090 at its first digital work).
DigitalSimulator* InstallDigitalSimulator(DigitalSimulator* simulator);
// The installed simulator's run for the state's circuit, or null.
std::shared_ptr<DigitalRun> StartDigitalRun(SimulatorState& state);
