#include "multirun/series.h"

#include "analysis/sweep.h"
#include "compiler/session.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "expr/runvars.h"
#include "multirun/importdata.h"
#include "multirun/mcfailures.h"
#include "multirun/montecarlo.h"
#include "multirun/stepping.h"
#include "multirun/userconvert.h"
#include "multirun/userfile.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"

namespace {

class se_Maker final : public CaseSeriesPort {
public:
    std::unique_ptr<CaseSeries> MakeSeries(CCTDoc* circuit, int kind, const analysis::MonteCarloRunSettings& monteCarlo,
                                           int& code) override {
        return MakeCaseSeries(circuit, kind, monteCarlo, code);
    }
};

se_Maker se_maker;

// The Monte Carlo settings of the document's running kind: those its
// session read when the run began, else the kind's own.
analysis::MonteCarloRunSettings se_MonteCarlo(const PlotRunState& state) {
    const auto* plot = dynamic_cast<const CG2DDoc*>(state.analysisDocument);
    const analysis::AnalysisSession* session = plot ? plot->Analysis() : nullptr;
    if (session && session->monteCarloKind == state.runningKind) return session->monteCarlo;
    return analysis::PeekMonteCarloRunSettings(*state.settings);
}

// The plot pages' view of the runs: the document's, with the stepping plan
// or the Monte Carlo runs of its running kind.
class se_RunState final : public PlotRunStatePort {
public:
    int ReadRunState(PlotRunState& state) override {
        ReadDocumentRunState(state);
        if (!state.settings) return 0;
        const AnalysisKindSettings& settings = *state.settings;
        StepFailure failure;
        SteppingPlan plan;
        if (plan.Build(settings, failure) == 0 && plan.Active()) {
            state.stepping = true;
            state.runsPerTemperature = plan.RunCount();
            int stride = 1;
            for (size_t i = plan.Panels().size(); i-- > 0;) {
                const StepPanel& p = plan.Panels()[i];
                StepPanelState& panel = state.panels[p.index];
                panel.valueCount = static_cast<int>(p.values.size());
                panel.stride = plan.Simultaneous() ? 1 : stride;
                if (p.flags & kStepList) panel.listItems = SplitListItems(settings.steps[p.index].texts[2]);
                if (!plan.Simultaneous()) stride *= panel.valueCount;
            }
        } else if (const analysis::MonteCarloRunSettings mc = se_MonteCarlo(state); mc.Active()) {
            state.monteCarlo = true;
            state.monteCarloCases = state.runsPerTemperature = mc.runs;
        }
        return 0;
    }
};

se_RunState se_runState;

class se_FileSources final : public FileSourcePort {
public:
    int LoadFileSources(CCTDoc* circuit, int kind, const std::string& firstDcVariable) override {
        return LoadUserSources(circuit, MainXName(kind, firstDcVariable));
    }
};

se_FileSources se_fileSources;

}  // namespace

std::unique_ptr<CaseSeries> MakeCaseSeries(CCTDoc* circuit, int kind, int& code) {
    AnalysisSettings* all = circuit ? CircuitAnalysisSettings(circuit) : nullptr;
    if (!all || kind < 0 || kind >= kAnalysisKindCount) {
        code = 0;
        return nullptr;
    }
    return MakeCaseSeries(circuit, kind, analysis::PeekMonteCarloRunSettings(all->kinds[kind]), code);
}

std::unique_ptr<CaseSeries> MakeCaseSeries(CCTDoc* circuit, int kind, const analysis::MonteCarloRunSettings& mc,
                                           int& code) {
    code = 0;
    AnalysisSettings* all = circuit ? CircuitAnalysisSettings(circuit) : nullptr;
    if (!all || kind < 0 || kind >= kAnalysisKindCount) return nullptr;
    AnalysisKindSettings& settings = all->kinds[kind];
    StepFailure failure;
    SteppingPlan plan;
    if (plan.Build(settings, failure)) {
        ReportStepFailure(failure);
        code = kResultShown;
        return nullptr;
    }
    const bool monteCarlo = (settings.mcOptions & kMonteCarloOn) != 0;
    if (plan.Active()) {
        if (monteCarlo) analysis::KeepMonteCarloRunText(settings, mc);
        if (monteCarlo && mc.runs > 1) {
            // Stepping wins: the switch goes off and this run ends, the next one steps.
            Reporter().Report(MessageRequest(kMsgMcWithStepping));
            settings.mcOptions &= ~kMonteCarloOn;
            code = kResultShown;
            return nullptr;
        }
        auto cases = std::make_unique<SteppedCases>(std::move(plan));
        if (cases->Bind(circuit, failure)) {
            ReportStepFailure(failure);
            code = kResultShown;
            return nullptr;
        }
        return cases;
    }
    if (!monteCarlo) return nullptr;
    analysis::KeepMonteCarloRunText(settings, mc);
    if (mc.runs <= 1) return nullptr;
    auto cases = std::make_unique<MonteCarloCases>(mc);
    if ((code = cases->Bind(circuit, GlobalSettings.sd))) return nullptr;
    return cases;
}

void InstallMultirunSeries() {
    RegisterSteppingMessages();
    RegisterMonteCarloMessages();
    RegisterMonteCarloFailureMessages();
    RegisterUserFileMessages();
    RegisterImportMessages();
    RegisterUserConvertMessages();
    InstallCaseSeriesMaker(&se_maker);
    InstallFileSources(&se_fileSources);
    InstallPlotRunStates(&se_runState);
}
