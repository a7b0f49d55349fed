#include "multirun/interactive.h"

#include "core/settings.h"
#include "core/startup_registry.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "multirun/breakpoints.h"
#include "multirun/dynamic.h"
#include "multirun/probe.h"
#include "multirun/watch.h"
#include "multirun/watchwindow.h"
#include "plots/g2ddoc.h"
#include "plots/runwatch.h"

namespace {

// The breakpoints of the run in progress (one analysis runs at a time).
class ia_RunWatch final : public RunWatchPort {
public:
    int CompileBreakpoints(CG2DDoc& document) override {
        compiled_.Free();
        hits = 0;
        BreakpointExpressions* list = List(document);
        return list ? compiled_.Compile(document.Circuit(), *list, document.RunningKind) : 0;
    }
    bool BreakpointHit(CG2DDoc&) override {
        const bool hit = compiled_.Count() > 0 && compiled_.IsHit();
        hits += hit ? 1 : 0;
        // The pause shows the values of the point that holds.
        if (hit) RefreshWatchWindow();
        return hit;
    }
    int hits = 0;
    void RunFinished(CG2DDoc&) override {
        compiled_.Free();
        RefreshWatchWindow();
    }
    void AnalysisClosing(CG2DDoc&) override {
        compiled_.Free();
        CloseWatchWindow();
    }

private:
    static BreakpointExpressions* List(CG2DDoc& document) {
        const int kind = document.RunningKind;
        AnalysisSettings* settings = document.Circuit() ? EnsureAnalysisSettings(document.Circuit()) : nullptr;
        return settings && kind >= 0 && kind < kWatchKindCount ? &settings->breakpoints[kind] : nullptr;
    }
    CompiledBreakpoints compiled_;
};

ia_RunWatch ia_runWatch;

}  // namespace

int BreakpointHitsOfLastRun() { return ia_runWatch.hits; }

void InstallInteractiveAnalysis(StartupRegistry& steps) {
    SetCircuitSectionRoutine(kSecWatch, SerializeWatch);
    SetCircuitSectionRoutine(kSecBreakpoint, SerializeBreakpoints);
    RegisterSettingsSection("Probe", SerializeProbeSettings);
    steps.Add(StartupPhase::kDefaults, "multirun: probe settings", [] {
        ProbeSettingsTable().Reset();
        return 0;
    });
    InstallDynamicRerun(&DynamicAnalysis());
    InstallRunWatch(&ia_runWatch);
}
