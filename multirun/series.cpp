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
    std::unique_ptr<CaseSeries> MakeSeries(CCTDoc* circuit, int kind, int& code) override {
        return MakeCaseSeries(circuit, kind, code);
    }
};

se_Maker se_maker;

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
        } else if ((settings.mcOptions & kMonteCarloOn) && MonteCarloRunCount(settings.mcRuns) > 1) {
            state.monteCarlo = true;
            state.monteCarloCases = state.runsPerTemperature = MonteCarloRunCount(settings.mcRuns);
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
        if (monteCarlo && ReadMonteCarloSettings(settings).runs > 1) {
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
    const MonteCarloSettings mc = ReadMonteCarloSettings(settings);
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
