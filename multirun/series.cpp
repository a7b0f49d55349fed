#include "multirun/series.h"

#include <strings.h>

#include "analysis/sweep.h"
#include "compiler/defines.h"
#include "compiler/options.h"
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
                                           const analysis::SteppingRunSettings& stepping, int& code) override {
        return MakeCaseSeries(circuit, kind, monteCarlo, stepping, code);
    }
};

se_Maker se_maker;

// The session that read the case settings of the document's running kind
// when its run began; null when none did.
const analysis::AnalysisSession* se_SessionOfRun(const PlotRunState& state) {
    const auto* plot = dynamic_cast<const CG2DDoc*>(state.analysisDocument);
    const analysis::AnalysisSession* session = plot ? plot->Analysis() : nullptr;
    return session && session->monteCarloKind == state.runningKind ? session : nullptr;
}

// The plot pages' view of the runs: the document's, with the stepping plan
// or the Monte Carlo runs of its running kind.
class se_RunState final : public PlotRunStatePort {
public:
    int ReadRunState(PlotRunState& state) override {
        ReadDocumentRunState(state);
        if (!state.settings) return 0;
        // The settings as the run read them, else the kind's own.
        const analysis::AnalysisSession* session = se_SessionOfRun(state);
        analysis::SteppingRunSettings read;
        if (!session) read = analysis::ReadSteppingRunSettings(*state.settings);
        const SteppingPlan& plan = session ? session->stepping.plan : read.plan;
        if (plan.Active()) {
            state.stepping = true;
            state.runsPerTemperature = plan.RunCount();
            int stride = 1;
            for (size_t i = plan.Panels().size(); i-- > 0;) {
                const StepPanel& p = plan.Panels()[i];
                StepPanelState& panel = state.panels[p.index];
                panel.valueCount = static_cast<int>(p.values.size());
                panel.stride = plan.Simultaneous() ? 1 : stride;
                if (!p.values.empty()) {
                    panel.from = p.values.front();
                    panel.to = p.values.back();
                }
                if (p.flags & kStepList) panel.listItems = p.listItems;
                if (!plan.Simultaneous()) stride *= panel.valueCount;
            }
        } else if (const analysis::MonteCarloRunSettings mc =
                       session ? session->monteCarlo : analysis::PeekMonteCarloRunSettings(*state.settings);
                   mc.Active()) {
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

// A symbol's value in a finished run, for a text measured on that run: the
// value its stepping panel had.
class se_DefineRunValues final : public DefineRunValues {
public:
    // No run-time value is answered here, and none is missing: of the runs
    // that give a define a value while they run, a stepped symbol's case and
    // a Monte Carlo case put theirs into the define table itself (its run
    // values, which the compile reads in place of the statement's text) before
    // the circuit is compiled again for the case; a sensitivity run perturbs
    // only parts' values and model parameters and a DC sweep refuses symbols,
    // as both change values between points without compiling again, where a
    // symbol's value would never reach the circuit. An answer here would be a
    // second source of the same values that could disagree with the table.
    bool RunTimeValue(const char*, int, char*, size_t) override { return false; }
    bool SteppedValue(const char* name, int runIndex, double* value) override {
        const PlotRunState state = CurrentPlotRunState();
        for (int p = 0; p < kSourcePanelCount; ++p) {
            const StepPanelState& panel = state.panels[p];
            if (!state.PanelStepping(p) || !(panel.flags & kStepSymbolic) ||
                strcasecmp(panel.name.c_str(), name ? name : "") != 0)
                continue;
            const RunRecord* record = state.Run(runIndex);
            if (!record) return false;
            *value = record->StepValue[p];
            return true;
        }
        return false;
    }
};

se_DefineRunValues se_defineRunValues;

}  // namespace

std::unique_ptr<CaseSeries> MakeCaseSeries(CCTDoc* circuit, int kind, int& code) {
    AnalysisSettings* all = circuit ? CircuitAnalysisSettings(circuit) : nullptr;
    if (!all || kind < 0 || kind >= kAnalysisKindCount) {
        code = 0;
        return nullptr;
    }
    const AnalysisKindSettings& settings = all->kinds[kind];
    return MakeCaseSeries(circuit, kind, analysis::PeekMonteCarloRunSettings(settings),
                          analysis::ReadSteppingRunSettings(settings), code);
}

std::unique_ptr<CaseSeries> MakeCaseSeries(CCTDoc* circuit, int kind, const analysis::MonteCarloRunSettings& mc,
                                           const analysis::SteppingRunSettings& stepping, int& code) {
    code = 0;
    AnalysisSettings* all = circuit ? CircuitAnalysisSettings(circuit) : nullptr;
    if (!all || kind < 0 || kind >= kAnalysisKindCount) return nullptr;
    AnalysisKindSettings& settings = all->kinds[kind];
    if (stepping.failure.code) {
        ReportStepFailure(stepping.failure);
        code = kResultShown;
        return nullptr;
    }
    const SteppingPlan& plan = stepping.plan;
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
        auto cases = std::make_unique<SteppedCases>(plan);
        StepFailure failure;
        if (cases->Bind(circuit, failure)) {
            ReportStepFailure(failure);
            code = kResultShown;
            return nullptr;
        }
        return cases;
    }
    if (!monteCarlo) return nullptr;
    // Fewer runs than asked for are made: the user is told, once, as the
    // text is rewritten to the count made.
    if (mc.clamped && mc.runs == analysis::kMaxMonteCarloRuns)
        Reporter().Report(MessageRequest(kMsgMcRunsCut)
                              .Args(settings.mcRuns ? settings.mcRuns : "", analysis::kMaxMonteCarloRuns));
    analysis::KeepMonteCarloRunText(settings, mc);
    if (mc.runs <= 1) return nullptr;
    auto cases = std::make_unique<MonteCarloCases>(mc);
    // The circuit's own .OPTIONS SD counts over the user's setting.
    const CircuitOptions* options = GetCircuitOptions(circuit);
    if ((code = cases->Bind(circuit, options ? options->settings.sd : GlobalSettings.sd))) return nullptr;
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
    InstallDefineRunValues(&se_defineRunValues);
}
