// Stepped AC through a real run: 100 cases of a small AC analysis (a diode
// loaded two-stage RC filter, R2 stepped over 100 values, 200 frequency
// points each) run as a batch job's AC analysis, with the cases on 1 and on
// 4 workers. The numeric output's fingerprint is the same on both. The
// counters give the processor time of the run's own thread and of the whole
// process (the workers' included) per run, in milliseconds. The phase curve
// (VP, unwrapped from point to point) is evaluated by the run; a second deck
// plots magnitudes only, which the workers evaluate. Run it
// under taskset -c 0-3 on otherwise idle processors, with repetitions for
// medians (--benchmark_repetitions=5).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "analysis/numout.h"
#include "analysis/start.h"
#include "app/compose.h"
#include "bench/bench_support.h"
#include "core/paths.h"
#include "document/ctdoc.h"
#include "shell/ui/app.h"
#include "shell/batch.h"
#include "shell/document.h"

namespace {

// Processor time (user and system) of `who` so far, in milliseconds.
double as_CpuMilliseconds(int who) {
    rusage usage{};
    if (getrusage(who, &usage) != 0) return 0.0;
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::string as_Deck(const char* print) {
    std::string deck =
        "stepped filter\nV1 IN 0 DC 1 AC 1\nR1 IN MID 1K\nC1 MID 0 100N\nR2 MID OUT 2K\nD1 OUT 0 DX\n"
        "R3 OUT 0 5K\nC2 OUT 0 1N\n.MODEL DX D(IS=1E-14)\n.AC DEC 40 10 100MEG\n" +
        std::string(print) + "\n.STEP R2 LIST";
    for (int k = 1; k <= 100; ++k) deck += " " + std::to_string(100 * k);
    return deck + "\n.END\n";
}

void as_RunSteppedAc(benchmark::State& state, const char* print) {
    const std::string& folder = benchsupport::StartBatchApplication();
    const std::string path = folder + "/steps.ckt";
    std::ofstream(path, std::ios::binary) << as_Deck(print);
    CurrentRunContext().caseWorkers = static_cast<int>(state.range(0));
    uint64_t fingerprint = 0;
    double runThread = 0.0, process = 0.0;
    for (auto _ : state) {
        const double threadBefore = as_CpuMilliseconds(RUSAGE_THREAD);
        const double processBefore = as_CpuMilliseconds(RUSAGE_SELF);
        CDoc* job = BatchJobs().OpenJob(path.c_str(), kDocText);
        if (!job) {
            state.SkipWithError("the deck did not open");
            break;
        }
        BatchRunFigures figures;
        const int rc = BatchJobs().RunAnalysis(job, 1, &figures);
        const std::string output = analysis::ShownSession() ? analysis::ShownSession()->numericOutput.Path() : std::string();
        BatchJobs().CloseAnalysis(job);
        BatchJobs().CloseJob(job);
        runThread += as_CpuMilliseconds(RUSAGE_THREAD) - threadBefore;
        process += as_CpuMilliseconds(RUSAGE_SELF) - processBefore;
        if (rc) {
            state.SkipWithError("the run failed");
            break;
        }
        state.PauseTiming();
        fingerprint = benchsupport::Fingerprint(benchsupport::ReadWholeFile(output));
        state.ResumeTiming();
    }
    CurrentRunContext().caseWorkers = 0;
    // A counter is a double: the fingerprint is folded to 48 bits, which it holds exactly.
    state.counters["fingerprint"] = static_cast<double>(fingerprint & 0xffffffffffffull);
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["run_thread_cpu_ms"] = runThread / runs;
    state.counters["process_cpu_ms"] = process / runs;
}
void BM_SteppedAcBatchJob(benchmark::State& state) { as_RunSteppedAc(state, ".PRINT AC VDB(OUT) VP(OUT)"); }
BENCHMARK(BM_SteppedAcBatchJob)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SteppedAcMagnitudesBatchJob(benchmark::State& state) { as_RunSteppedAc(state, ".PRINT AC VDB(OUT) VM(MID)"); }
BENCHMARK(BM_SteppedAcMagnitudesBatchJob)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
