#include "multirun/interactive.h"

#include "core/settings.h"
#include "core/startup_registry.h"
#include "document/circuitfile.h"
#include "multirun/breakpoints.h"
#include "multirun/dynamic.h"
#include "multirun/probe.h"
#include "multirun/watch.h"

void InstallInteractiveAnalysis(StartupRegistry& steps) {
    SetCircuitSectionRoutine(kSecWatch, SerializeWatch);
    SetCircuitSectionRoutine(kSecBreakpoint, SerializeBreakpoints);
    RegisterSettingsSection("Probe", SerializeProbeSettings);
    steps.Add(StartupPhase::kDefaults, "multirun: probe settings", [] {
        ProbeSettingsTable().Reset();
        return 0;
    });
    InstallDynamicRerun(&DynamicAnalysis());
}
