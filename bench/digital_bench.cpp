// The digital event kernel alone: a ring of 10,000 gates (9,999 inverters and
// a buffer, so that the ring oscillates) kicked once and run until every gate
// has switched 1,000 times. Reports events per second.
#include <benchmark/benchmark.h>

#include "digital/kernel.h"
#include "engine/breakpoints.h"

namespace {

void BM_InverterRing(benchmark::State& state) {
    const int gates = static_cast<int>(state.range(0));
    const int laps = static_cast<int>(state.range(1));
    double events = 0;
    for (auto _ : state) {
        BreakpointList list;
        digital::Kernel kernel(gates);
        kernel.AttachEvents(&list);
        for (int g = 1; g <= gates; ++g) {
            digital::Device d;
            d.componentType = g == gates ? digital::kTypeBuf : digital::kTypeInv;
            d.inputs = {g};
            d.outputs = {g % gates + 1};
            d.timingSeconds = {-1, 20e-9, -1, -1, 20e-9, -1};  // 20 ticks of 1 ns
            kernel.AddDevice(d);
        }
        kernel.Finish();
        kernel.SetUpTiming(1e-9);
        kernel.InitializeDigitalStates(true);
        kernel.SetDcMode(false);
        kernel.SetPhase(2);
        kernel.ForceNode(1, digital::kStrongLow);
        kernel.EvaluateFanout(0);
        kernel.CopyChangedToPrevious();
        const uint64_t target = static_cast<uint64_t>(gates) * static_cast<uint64_t>(laps);
        while (kernel.EventsApplied() < target && list.Head()) {
            if (kernel.ProcessDigitalEvents(list.Head()->time)) {
                state.SkipWithError("the ring failed");
                break;
            }
            kernel.ClearDigitalLogs();
        }
        events = static_cast<double>(kernel.EventsApplied());
    }
    state.counters["events"] = events;
    state.counters["events_per_second"] =
        benchmark::Counter(events * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InverterRing)->Args({10000, 1000})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
