/*
 * Answers which runs a plot's curves come from and labels them by stepped value. A snapshot of the
 * run state is read through a replaceable port; the reader defined here fills it from the analysis
 * document of the current run context. The run lookup and the label functions then work on that
 * snapshot alone. Its document, run list and settings are pointers to live data, not copies, so a
 * snapshot must not outlive the document.
 */
#include "plots/plotrunstate.h"

#include <algorithm>
#include <cstdio>

#include "core/port.h"
#include "document/cfanalysis.h"
#include "plots/g2ddoc.h"
#include "shell/document.h"

namespace {

// Without the owner of stepping and Monte Carlo the document tells the
// running kind, its temperatures, its runs and its stepping records.
class rs_DocumentRunState final : public PlotRunStatePort {
public:
    int ReadRunState(PlotRunState& state) override { return ReadDocumentRunState(state); }
};

PortSlot<PlotRunStatePort, rs_DocumentRunState> rs_port{"PlotRunStatePort", PortFill::kAtStartup};

}  // namespace

int PlotRunState::RunCount() const {
    // The smaller of the declared count and the records stored, never below zero: Count 5 with 3
    // records gives 3, Count -1 gives 0. Run relies on this bound when it indexes Records.
    if (!runs) return 0;
    const int stored = static_cast<int>(runs->Records.size());
    return runs->Count < stored ? (runs->Count > 0 ? runs->Count : 0) : stored;
}

const RunRecord* PlotRunState::Run(int run) const {
    if (run < 0 || run >= RunCount()) return nullptr;
    return &runs->Records[static_cast<size_t>(run)];
}

bool PlotRunState::PanelStepping(int panel) const {
    return stepping && panel >= 0 && panel < kSourcePanelCount && panels[panel].enabled;
}

int ReadDocumentRunState(PlotRunState& state) {
    // Clearing first keeps values of an earlier read from surviving the early returns below. Those
    // also return 0, so success does not promise a document or settings.
    state = PlotRunState{};
    auto* document = dynamic_cast<CG2DDoc*>(CurrentRunContext().analysisDocument);
    if (!document) return 0;
    state.analysisDocument = document;
    state.runningKind = document->RunningKind;
    state.runs = &document->Runs;
    // A single temperature is no list, yet it still sets both low and high below.
    state.temperatureList = document->Temperatures.size() > 1;
    state.running = document->Run.Running != 0;
    if (!document->Temperatures.empty()) {
        const auto [low, high] = std::minmax_element(document->Temperatures.begin(), document->Temperatures.end());
        state.temperatureLow = *low;
        state.temperatureHigh = *high;
    }
    const AnalysisKindSettings* settings = document->KindSettings(document->RunningKind);
    state.settings = settings;
    if (!settings) return 0;
    state.simultaneous = settings->simultaneous != 0;
    for (int i = 0; i < kStepRecordCount; ++i) {
        const StepVariable& record = settings->steps[i];
        StepPanelState& panel = state.panels[i];
        panel.enabled = (record.flags & kStepOn) != 0;
        panel.flags = record.flags;
        if (record.texts[0]) panel.name = record.texts[0];
        if (record.texts[1]) panel.parameter = record.texts[1];
    }
    return 0;
}

PlotRunStatePort& PlotRunStates() { return rs_port.Get(); }

PlotRunStatePort* InstallPlotRunStates(PlotRunStatePort* port) { return rs_port.Install(port); }

PlotRunState CurrentPlotRunState() {
    PlotRunState state;
    // A nonzero result discards whatever the port had partly filled in.
    if (PlotRunStates().ReadRunState(state) != 0) return PlotRunState{};
    return state;
}

std::string FormatStepName(const PlotRunState& state, int panel) {
    if (panel < 0 || panel >= kSourcePanelCount) return std::string();
    const StepPanelState& p = state.panels[panel];
    if (p.parameter.empty()) return p.name;
    return p.name + " " + p.parameter;
}

std::string FormatStepValue(const PlotRunState& state, int panel, int run) {
    const RunRecord* record = state.Run(run);
    if (!record || panel < 0 || panel >= kSourcePanelCount) return std::string();
    const StepPanelState& p = state.panels[panel];
    // List and linear bits together are read as linear.
    if ((p.flags & (kStepList | kStepLinear)) == kStepList) {
        // An index outside the list items falls through to the recorded number, printed with %g:
        // 1000000 reads 1e+06.
        const int item = record->StepIndex[panel];
        if (item >= 0 && static_cast<size_t>(item) < p.listItems.size()) return p.listItems[static_cast<size_t>(item)];
    }
    char text[40];
    std::snprintf(text, sizeof text, "%g", record->StepValue[panel]);
    return text;
}
