// 3D plots: building a 100 x 100 grid from 21 stepped runs of 10,000 points
// each, and one repaint of a 40 x 40 surface into a memory image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "multirun/g3ddoc.h"
#include "multirun/ui/g3ddraw.h"
#include "platform/app.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "shell/drawcontext.h"
#include "shell/ui/colortable.h"
#include "tests/multirun/g3dsurface.h"

namespace {

// Times two stages of a 3D plot over the same synthetic data: a family of exponential rises whose
// time constant grows with the run index, 1 ms for run 0 and 3 ms for run 20. One benchmark
// repeats only the grid preparation, the other prepares a smaller grid once and repeats only the
// painting.
double Rc(int run, double t) { return 1 - std::exp(-t / (1e-3 * (1 + 0.1 * run))); }

std::vector<double> StepValues() {
    std::vector<double> zs;
    // Gives 1000, 1100 up to 3000, which is 1000 * (1 + 0.1 * i): the same factor that scales the
    // time constant in Rc, so the two stay proportional.
    for (int i = 0; i < 21; ++i) zs.push_back(1000 + 100 * i);
    return zs;
}

void BM_Prepare100x100From21Runs(benchmark::State& state) {
    twtest::SteppedRuns runs(StepValues(), Rc, 10000, 5e-3);
    CG3DDoc g;
    twtest::SteppedRuns::Aim(g, 100, 100);
    for (auto _ : state) benchmark::DoNotOptimize(g.PrepareFrom(runs.doc, runs.state));
}
BENCHMARK(BM_Prepare100x100From21Runs)->Unit(benchmark::kMillisecond);

void BM_Repaint40x40(benchmark::State& state) {
    static std::unique_ptr<platform::Application> app = [] {
        // Must be set before the application is constructed, since Qt picks its platform plugin
        // then; offscreen needs no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<platform::Application>();
    }();
    if (!GetProgramPalette()) CreateProgramPalette();
    InitColorTable();
    twtest::SteppedRuns runs(StepValues(), Rc, 2000, 5e-3);
    CG3DDoc g;
    twtest::SteppedRuns::Aim(g, 40, 40);
    g.Rotation[0] = g.Rotation[1] = 30;
    g.PrepareFrom(runs.doc, runs.state);
    platform::Image image(800, 600);
    std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(image);
    for (auto _ : state) {
        // Context and plotter are made anew for each repaint, so their construction counts in the
        // measured time.
        CDrawContext dc(surface.get());
        multirun::G3DPlotter(g, dc, platform::Rect{0, 0, 800, 600}).DrawPlot();
    }
}
BENCHMARK(BM_Repaint40x40)->Unit(benchmark::kMillisecond);

}  // namespace
