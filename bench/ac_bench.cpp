// An AC sweep of 200 frequencies (log, 1 kHz to 1 GHz) over an RC ladder of
// 2,000 sections (1k, 1p each): wall time of one run including its bias point,
// and the time per frequency.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/acrun.h"
#include "engine/setup.h"
#include "expr/runstate.h"

namespace {

// Generates the ladder as deck text, compiles it once and times the AC run on that one compiled
// circuit. AcLadder joins node k to node k + 1 through a resistor and hangs a capacitor from node
// k + 1 to ground, so n sections use nodes 1 to n + 1. The host handed to the run counts the
// accepted frequencies, and that count feeds both counters at the end.
std::string AcLadder(int sections) {
    std::string deck = "rc ladder\nV1 1 0 DC 0 AC 1\n";
    for (int k = 1; k <= sections; ++k) {
        const std::string a = std::to_string(k), b = std::to_string(k + 1);
        deck += "R" + a + " " + a + " " + b + " 1K\n";
        deck += "C" + a + " " + b + " 0 1P\n";
    }
    return deck + ".END\n";
}

class CountingAcHost : public QuietIterationHost<AcHost> {
public:
    int PrepareRun(SimulatorState&, AcRun&, double, int32_t) override { return 0; }
    int AcceptAcPoint(SimulatorState&, AcRun&) override {
        ++points;
        return 0;
    }
    bool StepControlPoint(const AcRun&, double&, double&, double&, bool&) override { return false; }
    bool WantsDeviceResults(const SimulatorState&) override { return false; }
    void ReportRunError(int, double) override {}
    long points = 0;
};

void BM_RcLadderAc(benchmark::State& state) {
    benchsupport::StartCompiler();
    SetAnalysisKind(1);
    std::unique_ptr<CCTDoc> document = MakeSpiceTextDocument("", AcLadder(static_cast<int>(state.range(0))).c_str());
    if (CompileCircuit(document.get(), 1)) {
        state.SkipWithError("the deck did not compile");
        return;
    }
    CompiledCircuit* compiled = FindCompiledCircuit(document.get());
    // No temperature set-up is run here, so the factors in the records are written by hand, after
    // the compile and before the first run.
    for (PoolItem* item = compiled->devices[kListResistors].pool.first; item; item = item->next)
        static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
    for (PoolItem* item = compiled->devices[kListCapacitors].pool.first; item; item = item->next) {
        static_cast<CapacitorRecord*>(item)->temperatureFactor = 1.0;
        static_cast<CapacitorRecord*>(item)->constantCapacitance = 1;
    }
    AcLimits limits;
    limits.stepKind = kAcStepLog;
    limits.high = 1e9;
    limits.low = 1e3;
    limits.points = 200;
    double points = 0;
    for (auto _ : state) {
        // State, run and host are new in each iteration, so points ends up as the count of a
        // single run, not a sum.
        SimulatorState sim;
        AttachCircuit(sim, compiled, *GetCircuitOptions(document.get()));
        AcRun run;
        CountingAcHost host;
        if (const int result = RunAc(sim, run, limits, host)) {
            state.SkipWithError(("the run failed with " + std::to_string(result)).c_str());
            break;
        }
        points = static_cast<double>(host.points);
        FreeAnalysisMatrices(sim);
    }
    state.counters["frequencies"] = points;
    // The rate flag multiplies by the iterations and divides by the measured time, and the invert
    // flag turns the result into seconds per frequency: 200 points in runs of 0.1 s are 2000 per
    // second, shown as 0.5 ms.
    state.counters["per_frequency"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ReleaseDefineTable(document.get());
    SetAnalysisKind(-1);
}

BENCHMARK(BM_RcLadderAc)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
