// Operating points of SPICE texts with bipolar, JFET and GaAsFET lines and
// arbitrary model values: a compile that succeeds is set up at 27 degrees,
// iterated a little, and then loaded once in every iteration mode and phase.
// Every load must stamp exactly the entries its reserve made.
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/result.h"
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
                SetupInstancesAtTemperature(setup, 27.0) == 0 &&
                AttachCircuit(state, compiled, *GetCircuitOptions(document.get())) == 0 &&
                fuzz::IterateOperatingPoint(state)) {
                fuzz::LoadInEveryMode(state);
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
