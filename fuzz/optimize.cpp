// The optimizer's stored forms: the input is read as a circuit file with its
// Optimize sections served (any index, any value), saved again, and then as
// the Optimizer Settings section of tarn.dat. Every input ends in a result,
// never a hang, a fault or a problem of unbounded rows.
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"
#include "core/sectionfile.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "fuzz/circuit_roundtrip.h"
#include "fuzz/fuzz_support.h"
#include "multirun/optimizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzz::EnsureApplication();
        InstallCircuitDocument();
        SetCircuitSectionRoutine(kSecOptimize, multirun::SerializeOptimizeSection);
        return true;
    }();
    (void)started;
    const std::string path = fuzz::WriteScratchFile("optimize.cir", data, size);
    {
        auto document = std::make_unique<CCirDoc>();
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent | kLoadFullPath;
        const int code = ReadCircuitFile(document.get(), file, path.c_str(), true);
        file.Close();
        if (AnalysisSettings* settings = CircuitAnalysisSettings(document.get()))
            for (const OptimizerProblem& problem : settings->optimizer)
                if (problem.Params.size() > kMaxOptimizerParams || problem.Criteria.size() > kMaxOptimizerCriteria)
                    __builtin_trap();
        if (code == 0)
            SaveCircuitFile(document.get(), (fuzz::ScratchDir() + "/saved.cir").c_str(), kCirVersion801);
    }
    SectionFile settings;
    if (settings.OpenText(path.c_str()) == 0) {
        char* key = nullptr;
        char* value = nullptr;
        settings.ReadKeyLine(key, value);
        multirun::SerializeOptimizerSettings(settings);
        settings.Close();
    }
    multirun::ResetOptimizerSettings();
    ClearPendingMessage();
    return 0;
}
