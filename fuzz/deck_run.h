// The deck part every analysis harness shares: the input compiled as a SPICE
// text for one analysis kind, models and instances set up at 27 degrees, a
// simulator attached, and afterwards everything a compile leaves behind
// released, so that the next input starts from nothing.
#pragma once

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
#include "devices/temperature.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/integrate.h"
#include "engine/newton.h"
#include "engine/setup.h"
#include "engine/state.h"
#include "expr/runstate.h"
#include "fuzz/deck_release.h"
#include "fuzz/fuzz_support.h"
#include "shell/document.h"

namespace fuzz {

// Calls run(document, compiled, state) when the text compiles and the
// simulator attaches; a compile that succeeds without a compiled circuit traps.
template <class Run>
void RunCompiledDeck(const std::string& text, int kind, Run&& run) {
    // Read from a file through the program's own gate, so NUL bytes and other
    // non-texts are refused as they are for a user's deck.
    const std::string path = WriteScratchFile("deck.ckt", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::unique_ptr<CCTDoc> document;
    if (LoadSpiceTextDocument(path.c_str(), &document) != 0 || !document) return;
    SetAnalysisKind(kind);
    if (RunCircuitCompiler(document.get(), 1) == 0) {
        CompiledCircuit* compiled = FindCompiledCircuit(document.get());
        if (!compiled) __builtin_trap();
        TemperatureSetup setup = MakeTemperatureSetup(document.get());
        const bool prepared =
            SetupModelsAtTemperature(setup, 27.0) == 0 && SetupInstancesAtTemperature(setup, 27.0) == 0;
        SimulatorState state;
        if (prepared && AttachCircuit(state, compiled, *GetCircuitOptions(document.get())) == 0)
            run(document.get(), compiled, state);
        ReleaseCompiledCircuit(state, document.get());
    }
    ReleaseDeck(document);
}

// Builds the attached circuit's DC matrix and iterates its operating point a
// little, converged or not: false when no matrix builds.
inline bool IterateOperatingPoint(SimulatorState& state) {
    if (BuildAnalysisMatrix(state, nullptr, true, state.DcPair) != 0 || !state.Entries()) return false;
    state.MatrixBuilt = 1;
    state.AnalysisPhase = kPhaseDc;
    state.LoadAnalysis = kLoadOperatingPoint;
    state.OperatingPointActive = 1;
    state.IterationMode = kModeInitJunction;
    NewtonIterate(state, nullptr, 20, state.Options.gmin);
    return true;
}

// Loads the attached circuit once in every analysis, phase and iteration mode
// after a 1 ns step; every load must stamp exactly the entries its reserve
// made (a trap otherwise). `check` runs after each load.
template <class Check>
void LoadInEveryMode(SimulatorState& state, Check&& check) {
    state.Formula.TimeStep = 1e-9;
    state.Formula.PreviousSteps[0] = 1e-9;
    state.Formula.PreviousSteps[1] = 2e-9;
    ComputeIntegrationCoefficients(state.Formula);
    for (int analysis : {kLoadOperatingPoint, kLoadTransient})
        for (int phase : {kPhaseDc, kPhaseTransient})
            for (int mode : {kModeInitJunction, kModeInitFix, kModeFloat, kModeInitSmallSignal, kModeInitTransient,
                             kModeInitPredictor}) {
                state.IterationMode = mode;
                state.AnalysisPhase = phase;
                state.LoadAnalysis = analysis;
                state.UseInitialConditions = mode == kModeInitTransient;
                if (LoadAllDevices(state, nullptr) != 0) return;
                if (state.Cursor.Position() != state.Entries()->Size()) __builtin_trap();
                check();
            }
}
inline void LoadInEveryMode(SimulatorState& state) {
    LoadInEveryMode(state, [] {});
}

}  // namespace fuzz
