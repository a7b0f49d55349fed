// Dynamic DC: one re-solve as an edit asks for it (the circuit compiled afresh,
// set up at its temperature, its operating point solved) of a 225-node resistor
// grid with twenty diodes to ground. The target is 20 ms per edit.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/compose.h"
#include "bench/bench_support.h"
#include "core/paths.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "multirun/ui/dynamic.h"
#include "platform/app.h"
#include "shell/ui/app.h"

namespace {

std::string DiodeGrid() {
    std::string deck = benchsupport::ResistorGrid(390);
    deck.resize(deck.find(".OP"));
    for (int k = 1; k <= 20; ++k) deck += "D" + std::to_string(k) + " " + std::to_string(k * 11) + " 0 DMOD\n";
    return deck + ".MODEL DMOD D (IS=1E-14)\n.TRAN 1N 10N\n.END\n";
}

void BM_DynamicDcRerun(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static std::unique_ptr<CSimulatorApp> app = [] {
        ComposeEngine();
        ComposeWindows();
        static char folder[] = "/tmp/tw_bench_XXXXXX";
        if (mkdtemp(folder)) {
            std::system((std::string("cp -r '" TW_SOURCE_DIR "/data/library' '") + folder + "/'").c_str());
            SetHomeDirectory(folder);
        }
        auto made = std::make_unique<CSimulatorApp>();
        made->instanceName.clear();
        made->InitInstance("");
        SetPathSetting(kPathLibrary, (std::string(folder) + "/library").c_str());
        SetPathSetting(kPathData, folder);
        return made;
    }();
    std::unique_ptr<CCTDoc> document = MakeSpiceTextDocument("", DiodeGrid().c_str());
    DynamicModes& modes = DynamicAnalysis();
    if (modes.Mode() != kDynamicModeDc) modes.Switch(kCmdDynamicDc);
    double total = 0;
    for (auto _ : state) {
        if (const int rc = modes.Rerun(document.get())) {
            state.SkipWithError(("the re-solve failed: " + std::to_string(rc)).c_str());
            break;
        }
        total += modes.LastRerunSeconds();
    }
    state.counters["ms_per_edit"] = total * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DynamicDcRerun)->Unit(benchmark::kMillisecond);

}  // namespace
