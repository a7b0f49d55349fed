// Designing filters: the designer re-designs on every keystroke, up to six
// times (one quiet design per response and the real one), so a full design
// of a large filter must take a small part of a keystroke.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/paths.h"
#include "core/report_port.h"
#include "document/cirdoc.h"
#include "filter/ui/attachedcircuit.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "library/shapelib.h"
#include "library/shapestartup.h"
#include "platform/app.h"
#include "shell/ui/colortable.h"
#include "filter/bode.h"
#include "filter/designer.h"
#include "filter/stagelist.h"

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

namespace {

// What the Design page does on a keystroke of an order-10 active band pass:
// the quiet order of each response, the real design, and the texts of every
// cell of the Poles and Zeros list.
void BM_RecomputeOfAnOrder10BandPass(benchmark::State& state) {
    filter::FilterDesign design;
    design.spec.type = filter::kBandPass;
    design.spec.mode[filter::kBandPass] = 2;
    design.spec.bpOrder2 = 10;
    for (auto _ : state) {
        design.quiet = 1;
        for (int response = 0; response < filter::kResponseCount; ++response) {
            if (response == filter::kBessel) continue;
            design.spec.response = response;
            benchmark::DoNotOptimize(filter::DesignFilter(design, 0));
        }
        design.quiet = 0;
        design.spec.response = filter::kButterworth;
        design.setArrays = 1;
        if (filter::DesignFilter(design, 0)) state.SkipWithError("design failed");
        const int rows = design.StageCount(nullptr, nullptr);
        for (int r = 0; r < rows; ++r)
            for (filter::StageRole role : {filter::StageRole::F0, filter::StageRole::Q0, filter::StageRole::FN})
                benchmark::DoNotOptimize(filter::StageCellText(design, role, r));
    }
}
BENCHMARK(BM_RecomputeOfAnOrder10BandPass)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The Bode window's replot of an order-10 band pass on every keystroke: the
// transfer function compiled and evaluated at the default 500 points.
void BM_BodeOfAnOrder10BandPass(benchmark::State& state) {
    filter::FilterDesign design;
    design.spec.type = filter::kBandPass;
    design.spec.mode[filter::kBandPass] = 2;
    design.spec.bpOrder2 = 10;
    if (filter::DesignFilter(design, 0)) state.SkipWithError("design failed");
    filter::BodeData data;
    for (auto _ : state) {
        if (!filter::ComputeBode(design, design.dataPoints, &data)) state.SkipWithError("no transfer function");
        benchmark::DoNotOptimize(data.gain.data());
    }
}
BENCHMARK(BM_BodeOfAnOrder10BandPass)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The attached circuit's windows, hidden.
class fb_HiddenWindows final : public filter::AttachedCircuitWindows {
public:
    CCirDoc* NewCircuitWindow() override { return new CCirDoc(); }
};

void fb_LoadShippedParts() {
    static std::unique_ptr<platform::Application> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto made = std::make_unique<platform::Application>();
        CreateProgramPalette();
        InitColorTable();
        InstallShapeLibraries();
        ShapeLibraries().LoadShapeLibrary(ShapeLibraries().AddShapeLibrary(TW_SOURCE_DIR "/data/library/Standard.shp"),
                                          false);
        InstallComponentLibraries();
        AddLibrary(TW_SOURCE_DIR "/data/library/Demo.cmp");
        LoadAllLibraries();
        SetPathSetting(kPathLibrary, TW_SOURCE_DIR "/data/library");
        return made;
    }();
}

// With Show on, every keystroke also refills the attached circuit in place:
// emptied, then the order-10 band pass built into it from the templates.
void BM_InPlaceUpdateOfAnOrder10BandPass(benchmark::State& state) {
    fb_LoadShippedParts();
    static fb_HiddenWindows windows;
    filter::InstallAttachedCircuitWindows(&windows);
    filter::FilterDesign design;
    design.spec.type = filter::kBandPass;
    design.spec.mode[filter::kBandPass] = 2;
    design.spec.bpOrder2 = 10;
    if (filter::DesignFilter(design, 0)) state.SkipWithError("design failed");
    filter::AttachedCircuit attached;
    for (auto _ : state) {
        if (const int rc = attached.Update(design); rc || !attached.Circuit()) {
            state.SkipWithError(("build failed: " + std::to_string(rc)).c_str());
            break;
        }
    }
    attached.Close();
    filter::InstallAttachedCircuitWindows(nullptr);
}
BENCHMARK(BM_InPlaceUpdateOfAnOrder10BandPass)->Unit(benchmark::kMicrosecond);

}  // namespace
