#include "multirun/interactive.h"

#include <map>
#include <memory>

#include "core/settings.h"
#include "analysis/start.h"
#include "core/startup_registry.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "multirun/breakpoints.h"
#include "multirun/dynamic.h"
#include "multirun/probe.h"
#include "multirun/probeclick.h"
#include "multirun/probemode.h"
#include "multirun/watch.h"
#include "multirun/watchwindow.h"
#include "document/nodelabels.h"
#include "plots/g2ddoc.h"
#include "plots/probeport.h"
#include "plots/runwatch.h"

namespace {

// The probe sessions of the analysis documents.
class ia_ProbeCurves final : public ProbeCurvePort {
public:
    std::vector<ProbePlotText> ProbeCurveTexts(CG2DDoc& document) override {
        ProbeTextContext context;
        context.kind = document.RunningKind;
        const CCTDoc* circuit = document.Circuit();
        context.nodeName = [circuit](int node, bool digital) -> std::string {
            return GetFirstNodeName(circuit, node, 0, digital ? 1 : 0, 0);
        };
        std::vector<ProbePlotText> texts;
        for (const ProbeSession::PlotCurve& c : Session(document).BuildPlotCurves(context, true))
            texts.push_back({c.xText, c.yText, c.plotGroup, c.curveId});
        return texts;
    }
    ProbeSession& Session(CG2DDoc& document) {
        std::unique_ptr<ProbeSession>& session = sessions_[&document];
        const OpenAnalysis* open = document.Analysis();
        const int running = open ? open->kind : document.RunningKind;
        const int kind = running >= 0 && running < 3 ? running : 0;
        if (!session) session = std::make_unique<ProbeSession>(ProbeSettingsTable(), kind);
        return *session;
    }
    void Forget(CG2DDoc& document) { sessions_.erase(&document); }

private:
    std::map<CG2DDoc*, std::unique_ptr<ProbeSession>> sessions_;
};

ia_ProbeCurves ia_probeCurves;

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
    bool HasBreakpoints(CG2DDoc&) override { return compiled_.Count() > 0; }
    int hits = 0;
    void PointShown(CG2DDoc&) override { RefreshWatchWindow(); }
    bool ShowsPoints(CG2DDoc&) override { return WatchWindowOpen(); }
    void RunFinished(CG2DDoc&) override {
        compiled_.Free();
        RefreshWatchWindow();
    }
    void AnalysisOpened(CG2DDoc& document) override { ReopenWatchWindow(document); }
    void AnalysisClosing(CG2DDoc& document) override {
        compiled_.Free();
        ia_probeCurves.Forget(document);
        RememberWatchWindow(document);
        EndProbeMode(document);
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

ProbeSession& ProbeSessionOf(CG2DDoc& document) { return ia_probeCurves.Session(document); }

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
    InstallProbeCurves(&ia_probeCurves);
    InstallProbeMode();
    InstallWatchWindow();
}
