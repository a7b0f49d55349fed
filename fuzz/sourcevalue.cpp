// The source waveform texts of the Attribute dialog and the schematic's
// settings sections. An input whose first byte is even is a VALUE text: what
// its fields compose must parse back into the same fields. Otherwise the rest
// is tarn.dat as LoadSettings reads it: the [AttSettings] presets and the
// [Analog LED Types] table are read, written back and read again, and must
// come out the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "schematic/ledcolors.h"
#include "schematic/waveform.h"

namespace {

std::vector<SourcePreset> sv_Presets() {
    std::vector<SourcePreset> all;
    for (SourceBlock b : {kBlockVoltage, kBlockCurrent})
        for (int k = 0; k < kWaveKindCount; ++k)
            for (int s = 0; s < kPresetSlots; ++s) all.push_back(SourcePresetAt(b, k, s));
    return all;
}

std::string sv_Leds() {
    std::string all;
    for (const LedColorEntry& e : LedColorTable()) all += e.Format() + "," + std::to_string(e.colour) + '\x02';
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
        SourceValueFields fields;
        ParseSourceValue(value, &fields);
        SourceValueFields again;
        ParseSourceValue(ComposeSourceValue(fields), &again);
        if (!(again == fields)) abort();
        return 0;
    }
    const std::string path = fuzz::WriteScratchFile("tarn.dat", data + 1, size - 1);
    ResetSettingsSections();
    ResetStartupState();
    SetProgramDirectory(fuzz::ScratchDir().c_str());
    InitRecentLists();
    ResetAllSourcePresets();
    ResetLedColorTable();
    RegisterSourcePresetSettings();
    RegisterLedColorSettings();
    SetString(&Startup().settingsPath, path.c_str());
    LoadSettings();
    if (LedColorTable().empty()) abort();
    const std::vector<SourcePreset> presets = sv_Presets();
    const std::string leds = sv_Leds();
    const std::string out = fuzz::ScratchDir() + "/tarn_out.dat";
    SetString(&Startup().settingsPath, out.c_str());
    SaveSettingsFile();
    ResetAllSourcePresets();
    ResetLedColorTable();
    LoadSettings();
    if (sv_Leds() != leds) abort();
    // Every preset text that was read comes back (empty ones are not
    // written and come back as the defaults).
    const std::vector<SourcePreset> reread = sv_Presets();
    for (size_t i = 0; i < presets.size(); ++i) {
        if (!presets[i].name.empty() && reread[i].name != presets[i].name) abort();
        if (!presets[i].setting.empty() && reread[i].setting != presets[i].setting) abort();
    }

    ResetSettingsSections();
    ResetStartupState();
    FreeRecentLists();
    return 0;
}
