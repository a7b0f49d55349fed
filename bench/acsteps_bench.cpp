// Stepped AC through a real run: 100 cases of a small AC analysis (a diode
// loaded two-stage RC filter, R2 stepped over 100 values, 200 frequency
// points each) run as a batch job's AC analysis, with the cases on 1 and on
// 4 workers. The numeric output's fingerprint is the same on both. Run it
// under taskset -c 0-3 on otherwise idle processors, with repetitions for
// medians (--benchmark_repetitions=5).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "analysis/numout.h"
#include "bench/bench_support.h"
#include "analysis/start.h"
#include "app/compose.h"
#include "core/paths.h"
#include "document/ctdoc.h"
#include "shell/app.h"
#include "shell/batch.h"
#include "shell/document.h"

namespace {

std::string as_Deck() {
    std::string deck =
        "stepped filter\nV1 IN 0 DC 1 AC 1\nR1 IN MID 1K\nC1 MID 0 100N\nR2 MID OUT 2K\nD1 OUT 0 DX\n"
        "R3 OUT 0 5K\nC2 OUT 0 1N\n.MODEL DX D(IS=1E-14)\n.AC DEC 40 10 100MEG\n.PRINT AC VDB(OUT) VP(OUT)\n"
        ".STEP R2 LIST";
    for (int k = 1; k <= 100; ++k) deck += " " + std::to_string(100 * k);
    return deck + "\n.END\n";
}

void BM_SteppedAcBatchJob(benchmark::State& state) {
    const std::string& folder = benchsupport::StartBatchApplication();
    const std::string path = folder + "/steps.ckt";
    std::ofstream(path, std::ios::binary) << as_Deck();
    CurrentRunContext().caseWorkers = static_cast<int>(state.range(0));
    uint64_t fingerprint = 0;
    for (auto _ : state) {
        CDoc* job = BatchJobs().OpenJob(path.c_str(), kDocText);
        if (!job) {
            state.SkipWithError("the deck did not open");
            break;
        }
        BatchRunFigures figures;
        const int rc = BatchJobs().RunAnalysis(job, 1, &figures);
        const std::string output = CurrentAnalysis() ? CurrentAnalysis()->numericOutput.Path() : std::string();
        BatchJobs().CloseAnalysis(job);
        BatchJobs().CloseJob(job);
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
}
BENCHMARK(BM_SteppedAcBatchJob)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
