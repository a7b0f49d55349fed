#include "shell/services.h"

#include "core/preferences.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "shell/document.h"
#include "shell/localtoolbar.h"
#include "shell/mainbuttons.h"
#include "shell/report.h"
#include "shell/textstyles.h"
#include "shell/tips.h"

namespace {

class sv_ShellSettings final : public ShellSettingsPort {
public:
    void UnpackOperationalOptions(unsigned word) override { ::UnpackOperationalOptions(word); }
    void SetInertialCancellation(bool on) override { ::SetInertialCancellation(on); }
    void ClearSavedPlacement() override { ::ClearSavedPlacement(); }
};

}  // namespace

void InstallShellBaseServices() {
    InstallShellReporter();
    InstallPreferences();
    RegisterDefaultToolBarSettings();
    shell::RegisterMainToolBarSettings();
    shell::RegisterTextStyleSettings();
    shell::RegisterTipSettings();
    InstallUndoMemoryRelief();
    static sv_ShellSettings shellSettings;
    InstallShellSettings(&shellSettings);
}

void RegisterShellBaseStartup(StartupRegistry& registry) {
    // The named text styles are edited on the preferences' Style page: their
    // defaults come with the preferences', before tarn.dat is read (a
    // [Master Style] section with styles replaces them).
    registry.Add(StartupPhase::kDefaults, "shell: preferences", [] {
        ResetAllPreferences();
        shell::SetDefaultTextStyles();
        shell::Tips() = shell::TipSettings{};
        return 0;
    });
    // Before tarn.dat is read: its tool-bar sections change these lists.
    // Once the component libraries are in: the palette buttons find their
    // components (the main bars are an interactive run's).
    registry.Add(StartupPhase::kComponents, "shell: palette buttons", [] {
        if (Startup().batchFile) return 0;
        shell::MainButtons().BindPaletteButtons(shell::PaletteComponents());
        return 0;
    });
    registry.Add(StartupPhase::kDefaults, "shell: default tool bars", [] {
        ResetDefaultToolBars();
        // The main list and the palette buttons, before tarn.dat overwrites them.
        shell::MainButtonStore& main = shell::MainButtons();
        main.Build();
        main.ResetPaletteButtons();
        shell::ResetComponentPaletteNames();
        int width = 0, height = 0;
        Screen().GetScreenSize(&width, &height);
        main.ResetDefaultVisibility(ScreenWidthMask(width), true);
        return 0;
    });
}
