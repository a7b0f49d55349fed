// BSIM3 model cards and operating points: a SPICE text (seeded with LEVEL=49
// decks) that compiles is set up at 27 degrees and iterated a little; every
// LEVEL 8 device is then evaluated at bias points around and far from its
// operating point, with and without charges, and the circuit is loaded once
// in every iteration mode and phase. Every load must stamp exactly the
// entries its reserve made.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/bsim3.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/mosfet_record.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/result.h"
#include "devices/bsim3.h"
#include "devices/loads.h"
#include "devices/temperature.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/integrate.h"
#include "engine/newton.h"
#include "engine/setup.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "fuzz/deck_run.h"
#include "fuzz/fuzz_support.h"
#include "shell/document.h"

namespace {

void fz_Evaluate(CompiledCircuit& compiled) {
    for (PoolItem* item = compiled.devices[Bsim3DeviceKind().Facts().list].pool.first; item; item = item->next) {
        const auto& r = *static_cast<const MosfetRecord*>(item);
        for (double vgs : {-50.0, -1.0, 0.0, 0.4, 1.0, 3.3, 50.0})
            for (double vds : {-20.0, -0.5, 0.0, 1e-9, 0.7, 5.0})
                for (double vbs : {-30.0, -1.0, 0.0, 0.6})
                    for (bool charges : {false, true}) (void)EvaluateBsim3(r, vgs, vds, vbs, charges);
        (void)EvaluateBsim3(r, r.vgs, r.vds, r.vbs, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartTextCompiles("* master\n");
    static const bool installed = (InstallDeviceLoads(), true);
    (void)installed;
    if (size > 4096) return 0;
    const std::string text = fuzz::AsText(data, size);
    const std::string path = fuzz::ScratchDir() + "/deck.ckt";
    std::unique_ptr<CCTDoc> document = MakeSpiceTextDocument(path.c_str(), text.c_str());
    if (!document) return 0;
    SetAnalysisKind(2);
    {
        SimulatorState state;
        if (RunCircuitCompiler(document.get(), 1) == 0) {
            CompiledCircuit* compiled = FindCompiledCircuit(document.get());
            TemperatureSetup setup = MakeTemperatureSetup(document.get());
            if (compiled && SetupModelsAtTemperature(setup, 27.0) == 0 &&
                SetupInstancesAtTemperature(setup, 27.0) == 0) {
                fz_Evaluate(*compiled);
                if (AttachCircuit(state, compiled, *GetCircuitOptions(document.get())) == 0 &&
                    fuzz::IterateOperatingPoint(state)) {
                    fuzz::LoadInEveryMode(state);
                }
            }
        }
        ReleaseCompiledCircuit(state, document.get());
    }
    ResetFloatingPointState();
    ClearCompileArrays(document.get(), kClearAllCompileArrays);
    ReleaseSpiceReader(document.get());
    ReleaseDefineTable(document.get());
    CurrentRunContext().circuitDocument = nullptr;
    document.reset();
    SetAnalysisKind(-1);
    ClearDotPaths();
    ClearPendingMessage();
    return 0;
}
