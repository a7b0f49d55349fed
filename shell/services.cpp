#include "shell/services.h"

#include "core/preferences.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "shell/document.h"
#include "shell/localtoolbar.h"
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
    registry.Add(StartupPhase::kDefaults, "shell: default tool bars", [] {
        ResetDefaultToolBars();
        return 0;
    });
}
