// The settings file tarn.dat: the input is the file LoadSettings reads (sections
// whose owners are not built are skipped, as at a start-up without them; the
// default tool-bar sections are served), then the settings are written back;
// every setting is reset afterwards.
#include <cstdint>
#include <string>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "shell/localtoolbar.h"
#include "shell/mainbuttons.h"
#include "shell/textstyles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("tarn.dat", data, size);
    ResetSettingsSections();
    RegisterDefaultToolBarSettings();
    ResetDefaultToolBars();
    // The main bars' sections, with the lists start-up builds before reading.
    shell::RegisterMainToolBarSettings();
    shell::MainButtons().Build();
    shell::MainButtons().ResetPaletteButtons();
    shell::ResetComponentPaletteNames();
    shell::RegisterTextStyleSettings();
    shell::SetDefaultTextStyles();
    ResetStartupState();
    SetProgramDirectory(fuzz::ScratchDir().c_str());
    InitRecentLists();
    SetString(&Startup().settingsPath, path.c_str());

    LoadSettings();
    SetString(&Startup().settingsPath, (fuzz::ScratchDir() + "/tarn_out.dat").c_str());
    SaveSettingsFile();

    ResetSettingsSections();
    shell::MainButtons().Clear();
    ResetStartupState();
    FreeRecentLists();
    ClearPathGroups();
    for (int kind = kPathData; kind <= kPathPicture; ++kind) SetPathSetting(kind, "");
    return 0;
}
