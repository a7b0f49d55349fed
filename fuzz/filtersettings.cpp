// The designers' settings files: any text reads into a record without
// touching memory outside it, keeps the texts and lists within their bounds,
// and what is read writes out and reads back to the same texts and circuits.
#include <cstdint>
#include <string>

#include "filter/designer.h"
#include "filter/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string text = fuzz::AsText(data, size);
    for (int active : {1, 0}) {
        filter::FilterDesign design;
        design.active = active;
        design.SetDefaults();
        filter::ReadFilterSettingsText(design, text);
        const filter::FilterSpec& s = design.spec;
        if (s.opampModel.size() > filter::kOpampModelChars || design.macroName.size() > filter::kMacroNameChars)
            __builtin_trap();
        if (design.dataPoints < 200 || design.dataPoints > 10000) __builtin_trap();
        if (!(s.lpSteepness2 >= filter::kMinSteepness) || !(s.bpSteepness2 >= filter::kMinSteepness)) __builtin_trap();
        if (s.type < 0 || s.type >= filter::kTypeCount || s.response < 0 || s.response >= filter::kResponseCount)
            __builtin_trap();
        const std::string written = filter::FilterSettingsText(design);
        filter::FilterDesign again;
        again.active = active;
        again.SetDefaults();
        filter::ReadFilterSettingsText(again, written);
        if (!(again.spec.type == s.type && again.spec.response == s.response && again.macroName == design.macroName &&
              again.spec.opampModel == s.opampModel && again.resistorValues.path == design.resistorValues.path))
            __builtin_trap();
        for (int t = 0; t < filter::kTypeCount; ++t)
            for (int r = 0; r < filter::kResponseCount; ++r)
                for (int i = 0; i < 33; ++i)
                    if (again.spec.stageCircuit[t][r][i] != s.stageCircuit[t][r][i] && !(t == 4 && r >= 3))
                        __builtin_trap();
    }
    return 0;
}
