// Monte Carlo through a real run: 1,000 cases of a small transient (20 periods
// of a sine into an RC filter whose resistors and capacitor carry tolerances)
// run as a batch job's transient analysis, whose plot document stores every
// curve point and whose numeric output lists every case, with the cases on 1
// and on 4 workers. The target is 4 workers under a third of the time of 1;
// the output's fingerprint is the same on both (TW_MC_RUNS=n runs n cases).
// The second pair leaves the curve tables out of the numeric output (the
// workers format them; the run writes them in case order). Run it under
// taskset -c 0-3 on otherwise idle processors: four workers, four processors.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "analysis/numout.h"
#include "bench/bench_support.h"
#include "analysis/start.h"
#include "core/preferences.h"
#include "app/compose.h"
#include "core/memory.h"
#include "core/paths.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "platform/app.h"
#include "shell/ui/app.h"
#include "shell/batch.h"
#include "shell/document.h"

namespace {

double mb_ProcessSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

const char* const kDeck =
    "rc filter\nV1 IN 0 SIN(0 1 10K)\nR1 IN OUT 1K RM\nC1 OUT 0 100N CM\nR2 OUT 0 10K RM\n"
    ".MODEL RM RES(R=1 DEV=5%)\n.MODEL CM CAP(C=1 LOT=10%)\n.TRAN 10U 2M\n.PRINT TRAN V(OUT)\n.END\n";

void BM_MonteCarloBatchJob(benchmark::State& state) {
    const std::string& folder = benchsupport::StartBatchApplication();
    const std::string path = folder + "/mc.ckt";
    std::ofstream(path, std::ios::binary) << kDeck;
    const char* runs = getenv("TW_MC_RUNS") ? getenv("TW_MC_RUNS") : "1000";
    CurrentRunContext().caseWorkers = static_cast<int>(state.range(0));
    uint64_t fingerprint = 0;
    size_t bytes = 0;
    double processSeconds = 0;
    for (auto _ : state) {
        CDoc* job = BatchJobs().OpenJob(path.c_str(), kDocText);
        if (!job) {
            state.SkipWithError("the deck did not open");
            break;
        }
        AnalysisKindSettings& kind = EnsureAnalysisSettings(dynamic_cast<CCTDoc*>(job))->kinds[0];
        kind.mcOptions = kMonteCarloOn | 1;
        SetString(&kind.mcRuns, runs);
        SetString(&kind.mcSeed, "11");
        if (state.range(1) == 0) {
            std::copy(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), kind.numOutWrite);
            kind.numOutWrite[kIncludeWaveformValues] = 0;
        }
        BatchRunFigures figures;
        const double cpuBefore = mb_ProcessSeconds();
        const int rc = BatchJobs().RunAnalysis(job, 0, &figures);
        processSeconds = mb_ProcessSeconds() - cpuBefore;
        const std::string output = analysis::ShownSession() ? analysis::ShownSession()->numericOutput.Path() : std::string();
        BatchJobs().CloseAnalysis(job);
        BatchJobs().CloseJob(job);
        if (rc) {
            state.SkipWithError("the run failed");
            break;
        }
        state.PauseTiming();
        const std::string numeric = benchsupport::ReadWholeFile(output);
        bytes = numeric.size();
        fingerprint = benchsupport::Fingerprint(numeric);
        state.ResumeTiming();
    }
    CurrentRunContext().caseWorkers = 0;
    state.counters["cases"] = std::atoi(runs);
    // The run's processor time over all threads: on processors shared with
    // other work the wall time says little, and the run's time on four free
    // processors is at least this over four and the CPU (main thread) column.
    state.counters["run_cpu_ms"] = processSeconds * 1000.0;
    state.counters["numeric_output_bytes"] = static_cast<double>(bytes);
    // A counter is a double: the fingerprint is folded to 48 bits, which it holds exactly.
    state.counters["fingerprint"] = static_cast<double>(fingerprint & 0xffffffffffffull);
}
BENCHMARK(BM_MonteCarloBatchJob)->Args({1, 1})->Args({4, 1})->Args({1, 0})->Args({4, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
