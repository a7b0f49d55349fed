// Designing filters: the designer re-designs on every keystroke, up to six
// times (one quiet design per response and the real one), so a full design
// of a large filter must take a small part of a keystroke.
#include <benchmark/benchmark.h>

#include "core/report_port.h"
#include "filter/designer.h"

namespace {

// An order-10 elliptic band pass (a ten-stage filter of twenty-pole order),
// every stage a Fleischer-Tow biquad.
void BM_EllipticBandPassOrder10(benchmark::State& state) {
    filter::FilterDesign design;
    design.spec.type = filter::kBandPass;
    design.spec.response = filter::kElliptic;
    design.spec.mode[filter::kBandPass] = 2;
    design.spec.bpOrder2 = 10;
    for (int i = 0; i < filter::kMaxStages; ++i)
        design.spec.stageCircuit[filter::kBandPass][filter::kElliptic][i] = filter::kFleischerTow;
    for (auto _ : state) {
        const int result = filter::DesignFilter(design, 0);
        if (result) state.SkipWithError("design failed");
        benchmark::DoNotOptimize(design.R);
    }
}
BENCHMARK(BM_EllipticBandPassOrder10)->Unit(benchmark::kMicrosecond);

// The six designs of one keystroke: quiet order estimates of five responses
// and the real design, of the default low-pass specification.
void BM_KeystrokeOfTheDefaultLowPass(benchmark::State& state) {
    filter::FilterDesign design;
    for (auto _ : state) {
        for (int response = 0; response < filter::kResponseCount; ++response) {
            filter::FilterDesign quiet = design;
            quiet.quiet = 1;
            quiet.spec.response = response;
            benchmark::DoNotOptimize(filter::DesignFilter(quiet, 0));
        }
        if (filter::DesignFilter(design, 0)) state.SkipWithError("design failed");
    }
}
BENCHMARK(BM_KeystrokeOfTheDefaultLowPass)->Unit(benchmark::kMicrosecond);

}  // namespace
