/*
 * Hands a run's requests for source values, step limits and tables to the waveform functions,
 * building a SourcePoint afresh from the simulator state on each call that needs one, so the
 * object itself holds nothing between calls.
 */
#include "devices/timesources.h"

#include "compiler/compiled.h"
#include "devices/waveforms.h"
#include "engine/transient.h"

namespace {

class WaveformTimeSources : public TimeSourceServices {
public:
    int EvaluateTimeSources(SimulatorState& state, double startTime) override {
        return state.Circuit ? UpdateSourceValues(*state.Circuit, Point(state, startTime)) : 0;
    }
    double SourceStepLimit(const SimulatorState& state) override {
        // 1e30 is also what SourceMaxStep answers when no waveform limits the step, so a missing
        // circuit adds no bound.
        return state.Circuit ? SourceMaxStep(*state.Circuit) : 1e30;
    }
    int PrepareListSources(SimulatorState& state, double startTime) override {
        if (!state.Circuit) return 0;
        ResetPwlTriggers(*state.Circuit, startTime);
        ResetFileSources(*state.Circuit);
        return BuildAllPwlTables(*state.Circuit, Point(state, startTime));
    }
    void TimePointAccepted(SimulatorState& state) override {
        if (state.Circuit) LatchPwlTriggers(*state.Circuit, state.Time);
    }

private:
    static SourcePoint Point(const SimulatorState& state, double startTime) {
        SourcePoint at;
        at.time = state.LoadAnalysis == kLoadTransient ? state.Time : 0.0;
        at.startTime = startTime;
        // Without a positive Tmax the tables have no real end time, and an advancing REPEAT
        // FOREVER then runs into the point limit.
        at.stopTime = state.Tmax > 0 ? state.Tmax : 1e30;
        // A transient run (its bias point included) follows the waveforms; the
        // bias of AC and operating-point runs and DC sweeps take the DC value.
        at.transient = state.LoadAnalysis == kLoadTransient;
        at.variable = at.transient ? at.time : state.DcSweepRunning ? state.DcSweepValue : 0.0;
        return at;
    }
};

}  // namespace

TimeSourceServices& DeviceTimeSources() {
    static WaveformTimeSources sources;
    return sources;
}
