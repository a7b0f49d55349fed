// Monte Carlo: 1,000 cases of a small transient (20 periods of a sine into an
// RC filter whose resistors and capacitor carry tolerances) on 1, 2 and 4 workers; wall time of all the
// cases, which the workers share (TW_MC_RUNS=n runs n cases instead, to see
// the fixed cost of the compiles).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/memory.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "document/cfanalysis.h"
#include "engine/messages.h"
#include "multirun/parallel.h"
#include "multirun/series.h"

namespace {

void BM_MonteCarloTransientCases(benchmark::State& state) {
    benchsupport::StartCompiler();
    static const bool loads = [] {
        RegisterEngineMessages();
        RegisterDeviceMessages();
        InstallDeviceLoads();
        InstallMultirunSeries();
        return true;
    }();
    (void)loads;
    ParallelCaseRequest request;
    request.path = "/tmp/tw_bench_mc.ckt";
    request.text =
        "rc filter\nV1 IN 0 SIN(0 1 10K)\nR1 IN OUT 1K RM\nC1 OUT 0 100N CM\nR2 OUT 0 10K RM\n"
        ".MODEL RM RES(R=1 DEV=5%)\n.MODEL CM CAP(C=1 LOT=10%)\n.END\n";
    request.limits.tmax = 2e-3;
    request.limits.points = 200;
    request.workers = static_cast<int>(state.range(0));
    request.configure = [](CCTDoc* document) {
        AnalysisKindSettings& kind = CircuitAnalysisSettings(document)->kinds[0];
        kind.mcOptions = kMonteCarloOn | 1;
        SetString(&kind.mcRuns, getenv("TW_MC_RUNS") ? getenv("TW_MC_RUNS") : "1000");
        SetString(&kind.mcSeed, "11");
    };
    long points = 0;
    uint64_t fingerprint = 0;
    // The CPU time of every thread of the process: on a machine shared with
    // other work the wall time alone cannot tell waiting workers from
    // starved ones.
    const auto processSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = processSeconds();
        std::vector<CaseOutcome> outcomes;
        if (RunTransientCasesInParallel(request, outcomes) || outcomes.empty()) {
            state.SkipWithError("the cases did not run");
            return;
        }
        points = 0;
        // Every bit of every case's last solution, in case order: equal
        // fingerprints on 1 and 4 workers mean identical results.
        fingerprint = 1469598103934665603ull;
        for (const CaseOutcome& o : outcomes) {
            points += o.points;
            for (double v : o.finalSolution) {
                uint64_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                fingerprint = (fingerprint ^ bits) * 1099511628211ull;
            }
        }
        cpuSeconds += processSeconds() - cpuStart;
    }
    state.counters["all_threads_cpu_ms"] = 1e3 * cpuSeconds / static_cast<double>(state.iterations());
    // A counter is a double: the fingerprint is folded to 48 bits, which it holds exactly.
    state.counters["fingerprint"] = static_cast<double>(fingerprint & 0xffffffffffffull);
    state.counters["cases"] = static_cast<double>(std::atoi(getenv("TW_MC_RUNS") ? getenv("TW_MC_RUNS") : "1000"));
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_MonteCarloTransientCases)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
