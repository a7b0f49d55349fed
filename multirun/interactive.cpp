/*
 * Connects the breakpoints of a circuit to the running analysis and to whatever display is
 * installed. A series calls CompileBreakpoints first, BreakpointHit and PointShown at its points,
 * and RunFinished at the end; all of them share one static ia_RunWatch. InstallInteractiveAnalysis
 * hooks that object in, together with the file sections and the probe defaults.
 */
#include "multirun/interactive.h"

#include "core/port.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "multirun/breakpoints.h"
#include "multirun/probe.h"
#include "multirun/watch.h"
#include "plots/g2ddoc.h"
#include "plots/runwatch.h"

namespace {

class ia_NoWatchDisplay final : public WatchDisplayPort {
public:
    void Refresh() override {}
    bool Shown() override { return false; }
    void AnalysisOpened(CG2DDoc&) override {}
    void AnalysisClosing(CG2DDoc&) override {}
};

// Must stay above ia_runWatch, whose `points_` initializer already asks this slot for its display.
PortSlot<WatchDisplayPort, ia_NoWatchDisplay> ia_watchDisplay{"WatchDisplayPort", PortFill::kAtStartup};

// The breakpoints of the run in progress (one analysis runs at a time).
class ia_RunWatch final : public RunWatchPort {
public:
    int CompileBreakpoints(CG2DDoc& document) override {
        // The series' points and hits show themselves at every step: they
        // use the display the series found installed as it started.
        points_ = &WatchDisplay();
        // The previous series' expressions and count go before the list is looked up, so a run
        // without a list has no breakpoints and returns 0.
        compiled_.Free();
        hits = 0;
        BreakpointExpressions* list = List(document);
        return list ? compiled_.Compile(document.Circuit(), *list, document.RunningKind) : 0;
    }
    bool BreakpointHit(CG2DDoc&) override {
        const bool hit = compiled_.Count() > 0 && compiled_.IsHit();
        hits += hit ? 1 : 0;
        // The pause shows the values of the point that holds.
        if (hit) points_->Refresh();
        return hit;
    }
    bool HasBreakpoints(CG2DDoc&) override { return compiled_.Count() > 0; }
    int hits = 0;
    void PointShown(CG2DDoc&) override { points_->Refresh(); }
    bool ShowsPoints(CG2DDoc&) override { return points_->Shown(); }
    void RunFinished(CG2DDoc&) override {
        // `hits` is left alone so that BreakpointHitsOfLastRun can still read it after the run.
        compiled_.Free();
        WatchDisplay().Refresh();
    }
    void AnalysisOpened(CG2DDoc& document) override { WatchDisplay().AnalysisOpened(document); }
    void AnalysisClosing(CG2DDoc& document) override {
        // Freed before the display is told, which relies on the breakpoints being gone by then.
        compiled_.Free();
        WatchDisplay().AnalysisClosing(document);
    }

private:
    // Points into the circuit's own settings, without a copy. A missing circuit or a kind outside
    // 0 to kWatchKindCount - 1 gives null, which keeps the array index in range.
    static BreakpointExpressions* List(CG2DDoc& document) {
        const int kind = document.RunningKind;
        AnalysisSettings* settings = document.Circuit() ? EnsureAnalysisSettings(document.Circuit()) : nullptr;
        return settings && kind >= 0 && kind < kWatchKindCount ? &settings->breakpoints[kind] : nullptr;
    }
    CompiledBreakpoints compiled_;
    WatchDisplayPort* points_ = &WatchDisplay();
};

ia_RunWatch ia_runWatch;

}  // namespace

int BreakpointHitsOfLastRun() { return ia_runWatch.hits; }

WatchDisplayPort& WatchDisplay() { return ia_watchDisplay.Get(); }
WatchDisplayPort* InstallWatchDisplay(WatchDisplayPort* port) { return ia_watchDisplay.Install(port); }

void InstallInteractiveAnalysis(StartupRegistry& steps) {
    SetCircuitSectionRoutine(kSecWatch, SerializeWatch);
    SetCircuitSectionRoutine(kSecBreakpoint, SerializeBreakpoints);
    RegisterSettingsSection("Probe", SerializeProbeSettings);
    // The reset is queued for the defaults phase instead of running during installation.
    steps.Add(StartupPhase::kDefaults, "multirun: probe settings", [] {
        ProbeSettingsTable().Reset();
        return 0;
    });
    InstallRunWatch(&ia_runWatch);
}
