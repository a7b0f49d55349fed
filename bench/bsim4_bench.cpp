// BSIM4 (LEVEL=54 cards at their defaults, a 1.2 V process) inverters: a
// 51-stage chain driven by a pulse, transient over 6 ns, and the cost of one
// device evaluation. The transient gives its wall time, points and Newton
// iterations and its time per device load (the whole run divided by
// iterations times devices, an upper bound of a load's cost). The evaluation
// benchmark takes the chain's last time point and loads every device again
// and again with the bypass of unmoved devices defeated: the time of one
// evaluation with its stamps, as a simulator's "load time / evaluations".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "devices/bsim4.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "devices/temperature.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/newton.h"
#include "engine/setup.h"
#include "engine/transient.h"

namespace {

constexpr int kStages = 51;

// Stage k drives node k + 1 from node k; node 1 is the pulse.
std::string b4b_Chain() {
    std::string deck = "chain\nVDD VDD 0 DC 1.2\nVIN 1 0 PULSE(0 1.2 0.2N 0.05N 0.05N 1N 2N)\n";
    deck += ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)\n.MODEL P1 PMOS (LEVEL=54 VERSION=4.8.2)\n";
    for (int k = 1; k <= kStages; ++k) {
        const std::string in = std::to_string(k), out = std::to_string(k + 1);
        deck += "MN" + in + " " + out + " " + in + " 0 0 N1 L=0.2U W=1U\n";
        deck += "MP" + in + " " + out + " " + in + " VDD VDD P1 L=0.2U W=2U\n";
    }
    return deck + ".END\n";
}

class b4b_Host : public QuietIterationHost<TransientHost> {
public:
    int AcceptTimePoint(SimulatorState&, TransientRun&) override { return 0; }
    void ReportRunError(int, double) override {}
    bool Confirm(int, double) override { return true; }
};

// The chain compiled, for the benchmarks of one function.
struct b4b_Circuit {
    b4b_Circuit() {
        benchsupport::StartCompiler();
        static const bool devices = [] {
            RegisterDeviceMessages();
            InstallDeviceLoads();
            return true;
        }();
        (void)devices;
        document = MakeSpiceTextDocument("", b4b_Chain().c_str());
        if (CompileCircuit(document.get(), 1) == 0) compiled = FindCompiledCircuit(document.get());
    }
    ~b4b_Circuit() { ReleaseDefineTable(document.get()); }
    b4b_Circuit(const b4b_Circuit&) = delete;
    b4b_Circuit& operator=(const b4b_Circuit&) = delete;
    std::unique_ptr<CCTDoc> document;
    CompiledCircuit* compiled = nullptr;
};

// Sets the chain up and runs its transient in `sim`: 0, or a failure.
int b4b_Run(b4b_Circuit& circuit, SimulatorState& sim, TransientRun& run) {
    if (!circuit.compiled) return 1;
    TemperatureSetup setup = MakeTemperatureSetup(circuit.document.get());
    if (SetupModelsAtTemperature(setup, 27.0) || SetupInstancesAtTemperature(setup, 27.0)) return 2;
    AttachCircuit(sim, circuit.compiled, *GetCircuitOptions(circuit.document.get()));
    TransientLimits limits;
    limits.tmax = 6e-9;
    b4b_Host host;
    return RunTransient(sim, run, limits, host) ? 3 : 0;
}

void BM_Bsim4ChainTransient(benchmark::State& state) {
    b4b_Circuit circuit;
    double accepted = 0, rejected = 0, iterations = 0, seconds = 0;
    for (auto _ : state) {
        SimulatorState sim;
        TransientRun run;
        const auto start = std::chrono::steady_clock::now();
        if (b4b_Run(circuit, sim, run)) {
            state.SkipWithError("the run failed");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        accepted = run.AcceptedPoints;
        rejected = run.RejectedPoints;
        iterations = sim.TotalIterations;
        FreeAnalysisMatrices(sim);
    }
    state.counters["accepted"] = accepted;
    state.counters["rejected"] = rejected;
    state.counters["iterations"] = iterations;
    if (iterations > 0) state.counters["us_per_device_load"] = seconds * 1e6 / (iterations * 2 * kStages);
}

void BM_Bsim4Evaluation(benchmark::State& state) {
    b4b_Circuit circuit;
    SimulatorState sim;
    TransientRun run;
    if (b4b_Run(circuit, sim, run)) {
        state.SkipWithError("the run failed");
        return;
    }
    // A Newton iteration of a time step, every device evaluated.
    sim.AnalysisPhase = kPhaseTransient;
    sim.IterationMode = kModeFloat;
    auto& list = sim.Circuit->devices.lists[Bsim4DeviceKind().Facts().list];
    long evaluations = 0;
    for (auto _ : state) {
        for (PoolItem* item = list.pool.first; item; item = item->next)
            if (Bsim4Work* w = Bsim4WorkOf(*static_cast<MosfetRecord*>(item))) w->kept.valid = false;
        if (LoadAllDevices(sim, nullptr)) {
            state.SkipWithError("a load failed");
            break;
        }
        evaluations += list.pool.count;
    }
    state.SetItemsProcessed(evaluations);
    FreeAnalysisMatrices(sim);
}

BENCHMARK(BM_Bsim4ChainTransient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bsim4Evaluation)->Unit(benchmark::kMicrosecond);

}  // namespace
