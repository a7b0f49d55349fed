#include "analysis/kindruns.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include "analysis/kinddescriptor.h"
#include "analysis/limits.h"
#include "analysis/session.h"
#include "analysis/start.h"
#include "analysis/sweep.h"
#include "compiler/compiled.h"
#include "compiler/sources.h"
#include "compiler/stmtstate.h"
#include "compiler/topology.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/pages.h"
#include "document/watchdata.h"
#include "engine/distortion.h"
#include "engine/savefile.h"
#include "engine/state.h"
#include "engine/transfer.h"
#include "shell/document.h"

namespace analysis {

namespace {

constexpr int kTransientKind = kAnalysisTransient, kAcKind = kAnalysisAc, kDcKind = kAnalysisDc;
// Stopped by the user: the end steps treat it as success.
constexpr int kRunStopped = 15056;
// The State Variables option of a transient whose run is repeated.
constexpr int32_t kStateVariablesRetrace = 3;
constexpr int kTransientRetraceField = 4;

// ---- cases made on workers ----------------------------------------------------------------

// The page a text circuit's statements are on: its only text page that
// holds any, when every other page is an info page; -1 otherwise.
int kr_TextPage(CCTDoc& circuit) {
    int text = -1;
    for (int i = 0; i < circuit.PageCount(); ++i) {
        if (circuit.PageKind(i) == kPageInfo || (circuit.PageKind(i) == kPageText && circuit.GetPageTextLength(i) == 0))
            continue;
        if (circuit.PageKind(i) != kPageText || text >= 0) return -1;
        text = i;
    }
    return text;
}

// The cases of a run made on several workers, when the result is sure to
// equal that of one: a SPICE text or a schematic the workers compile copies
// of, analog only, no waveform files, no save file to write or read, no state
// carried from run to run, no breakpoints, and curves that read what the
// workers record. False: the run makes its cases itself. `request` takes the
// circuit, its text page and what the workers collect.
bool kr_CaseWorkersFit(AnalysisSession& session, RunConsumer& consumer, const CaseSeries* series, int kind,
                       TransientCaseRequest& request) {
    CCTDoc* circuit = session.document;
    if (!circuit || SeriesRuns(series) < 2 || !consumer.AllowsCaseWorkers(kind) || session.engine.Digital) return false;
    // One text page (besides the info pages the runs' logs go to) is the whole
    // circuit; a schematic's workers compile copies of it.
    const int textPage = circuit->kind == kDocText ? kr_TextPage(*circuit) : -1;
    if (textPage < 0 && circuit->kind != kDocCircuit) return false;
    const AnalysisSettings* settings = CircuitAnalysisSettings(circuit);
    if (settings && kind < kWatchKindCount && !settings->breakpoints[kind].Empty()) return false;
    const CompiledCircuit* compiled = FindCompiledCircuit(circuit);
    if (!compiled || UserSourceDeviceKind().Count(compiled->devices) > 0) return false;
    request.circuit = circuit;
    request.textPage = textPage;
    request.kind = kind;
    request.series = series;
    request.engine = &session.engine;
    // A schematic shows the operating point's currents and powers, which its
    // own devices never computed for a case made elsewhere.
    const NumericOutput& output = session.numericOutput;
    request.deviceSections =
        circuit->kind == kDocCircuit || (consumer.ShowsRunOutput() && output.Switch(kIncludeOperatingPoint));
    // The numeric output's device pass is collected there too, and made by whoever is free.
    request.operatingPointTable = output.Switch(kIncludeOperatingPoint);
    request.modelTables = output.Switch(kIncludeModelParameters);
    request.deviceVariables =
        consumer.ShowsRunOutput() && output.IsOpen() && (request.operatingPointTable || request.modelTables);
    request.workers = CurrentRunContext().caseWorkers;
    return true;
}

// `captions` gets the run captions the workers make (see CaseCaptionMaker).
std::unique_ptr<TransientCaseFeed> kr_StartTransientWorkers(AnalysisSession& session, RunConsumer& consumer,
                                                            const AnalysisRun& run, const TransientLimits& limits,
                                                            const std::vector<double>& temperatures, int kind,
                                                            std::shared_ptr<const CaseCaptionMaker>& captions) {
    TransientCaseRequest request;
    if (!kr_CaseWorkersFit(session, consumer, run.series, kind, request)) return nullptr;
    if (limits.stateVariables != kStatesZero || !limits.stateVariablesFile.empty()) return nullptr;
    request.limits = limits;
    request.temperatures = temperatures;
    request.curves = consumer.CaseCurves();
    request.captions = captions = consumer.CaseCaptions(run.rebuilds);
    return CaseWorkers().Start(request);
}

std::unique_ptr<TransientCaseFeed> kr_StartAcWorkers(AnalysisSession& session, RunConsumer& consumer,
                                                     const CaseSeries* series, const AcLimits& limits) {
    TransientCaseRequest request;
    if (!kr_CaseWorkersFit(session, consumer, series, kAcKind, request)) return nullptr;
    // A bias point read from a file is left to the run.
    if (limits.stateVariables != kStatesZero) return nullptr;
    request.curves = consumer.CaseCurves();
    // An Auto step (a single frequency steps so too) follows the plotted
    // curve: a worker drives it only with the curves evaluated there. Curves
    // that keep state or read files are the run's, and so are those cases.
    if (AcStepFollowsCurve(limits) && !request.curves) return nullptr;
    request.ac = limits;
    request.temperatures = limits.temperatures.empty() ? std::vector<double>{27.0} : limits.temperatures;
    return CaseWorkers().Start(request);
}

std::unique_ptr<TransientCaseFeed> kr_StartDcWorkers(AnalysisSession& session, RunConsumer& consumer,
                                                     const CaseSeries* series, const DcSweepRun& sweep,
                                                     const std::vector<double>& temperatures) {
    TransientCaseRequest request;
    if (!kr_CaseWorkersFit(session, consumer, series, kDcKind, request)) return nullptr;
    request.curves = consumer.CaseCurves();
    // The Auto step follows the first curve: a worker drives it only with the
    // curves evaluated there (not those that keep state or read files).
    if (sweep.Variables[0].Method == kDcMethodAuto && !request.curves) return nullptr;
    request.dcSweep = sweep;
    request.temperatures = temperatures;
    return CaseWorkers().Start(request);
}

// The output's helpers for the time a feed's workers live.
class kr_OutputHelpersScope {
public:
    kr_OutputHelpersScope(NumericOutput& output, OutputHelpers& helpers) : output_(output) {
        output_.SetHelpers(&helpers);
    }
    ~kr_OutputHelpersScope() { output_.SetHelpers(nullptr); }
    kr_OutputHelpersScope(const kr_OutputHelpersScope&) = delete;
    kr_OutputHelpersScope& operator=(const kr_OutputHelpersScope&) = delete;

private:
    NumericOutput& output_;
};

// The case series of the run, made from the kind's settings as the session
// read them; it lives in the session until the run ends.
class kr_SeriesOfRun {
public:
    kr_SeriesOfRun(AnalysisSession& session, int kind, int& code) : session_(session) {
        session.ReadCaseSettings(kind);
        session.series =
            CaseSeriesMaker().MakeSeries(session.document, kind, session.monteCarlo, session.stepping, code);
    }
    ~kr_SeriesOfRun() { session_.series.reset(); }
    kr_SeriesOfRun(const kr_SeriesOfRun&) = delete;
    kr_SeriesOfRun& operator=(const kr_SeriesOfRun&) = delete;
    CaseSeries* get() const { return session_.series.get(); }

private:
    AnalysisSession& session_;
};

// The probe state in which the probe asks a run for values.
constexpr int kProbeAsks = 1;

// The run's save file as its Run Options ask: "Save" writes the accepted
// points into it, "Retrieve" replays them in place of solving (the engine
// finds the file on its state until the scope ends).
class kr_SaveFileScope {
public:
    explicit kr_SaveFileScope(SimulatorState& state) : state_(state) {}
    ~kr_SaveFileScope() { state_.SavedPoints = nullptr; }
    kr_SaveFileScope(const kr_SaveFileScope&) = delete;
    kr_SaveFileScope& operator=(const kr_SaveFileScope&) = delete;
    // 0, or the code of a file that could not be opened (reported).
    int Open(RunConsumer& consumer, CCTDoc* circuit, char letter, int32_t saveInterval, int32_t checkValue) {
        return Open(consumer, consumer.RunOption(), circuit, letter, saveInterval, checkValue);
    }
    int Open(RunConsumer& consumer, int option, CCTDoc* circuit, char letter, int32_t saveInterval,
             int32_t checkValue) {
        if (option != kRunSave && option != kRunRetrieve) return 0;
        const int kind = letter == 'A' ? kAcKind : letter == 'D' ? kDcKind : kTransientKind;
        SaveFileRequest request;
        request.path = SimulationSaveFileName(circuit->PathName(), letter);
        request.analysisLetter = letter;
        request.runOption = option;
        request.saveInterval = saveInterval;
        request.checkValue = checkValue;
        request.probe = consumer.ProbeState() == kProbeAsks;
        request.circuitPath = circuit->PathName();
        request.circuitEdited = circuit->saveFilesStale[kind] != 0;
        const int code = consumer.OpenSaveFile(state_, request);
        if (!code) state_.SavedPoints = consumer.OpenedSaveFile();
        // The file now holds the circuit as it is.
        if (!code && option == kRunSave) circuit->saveFilesStale[kind] = 0;
        return code;
    }

private:
    SimulatorState& state_;
};

// ---- transient ----------------------------------------------------------------------------

// The transient limits of the circuit, and its temperature list.
int kr_ReadTransientLimits(CCTDoc* circuit, const AnalysisKindSettings& settings, TransientLimits& limits,
                           SweepList& temperatures) {
    LimitValues range;
    if (int rc = GetLimitValues(circuit, 0, 0, &range)) return rc;
    limits.tmax = range.to;
    limits.tmin = range.count >= 2 ? range.from : 0.0;
    LimitValues step;
    if (int rc = GetLimitValues(circuit, 0, 1, &step)) return rc;
    limits.maxTimeStep = step.to;
    limits.points = GetLimitCount(circuit, 0, 2);
    limits.optionFlags = settings.optionWord;
    limits.stateVariables = settings.stateVariable;
    // The list reported its own failure, naming the field.
    return temperatures.Build(circuit, 0, TemperatureFieldIndex(0), settings.temperatureType) ? kResultShown : 0;
}

// A distortion run's circuit compiled again between cases (a stepped symbol,
// a drawn value) forces its input source to the fundamental again before the
// consumer hears of it.
class kr_DistortionCases final : public RunCaseEvents {
public:
    kr_DistortionCases(RunCaseEvents& cases, CCTDoc* circuit, const AnalysisKindSettings& settings)
        : cases_(cases), circuit_(circuit), settings_(settings) {}
    int BeginCase(const RunCase& runCase) override { return cases_.BeginCase(runCase); }
    int CaseReady(const RunCase& runCase) override { return cases_.CaseReady(runCase); }
    int EndCase(int code) override { return cases_.EndCase(code); }
    bool StopAfterCase() override { return cases_.StopAfterCase(); }
    int CircuitRebuilt() override {
        if (CompiledCircuit* compiled = circuit_ ? FindCompiledCircuit(circuit_) : nullptr)
            ForceDistortionInput(*compiled, DistortionInputOf(settings_));
        return cases_.CircuitRebuilt();
    }

private:
    RunCaseEvents& cases_;
    CCTDoc* circuit_;
    const AnalysisKindSettings& settings_;
};

// One transient analysis: every temperature of its list, each a run. A
// distortion run takes its time range from its plan and its temperatures from
// its own field, and computes its harmonics before the run ends.
int kr_RunTransient(AnalysisSession& session, RunConsumer& consumer, const DistortionRunPlan* distortion) {
    SimulatorState& state = session.engine;
    const int kind = distortion ? kDistortionKind : kTransientKind;
    CCTDoc* circuit = session.document;
    state.Policy = PreferredSolverPolicy();
    AnalysisKindSettings* settings = session.KindSettings(kind);
    int code = consumer.SetUpRun();
    TransientLimits& limits = session.limits.transient;
    limits = TransientLimits();
    session.relaxed = RelaxedOptionsNote();
    SweepList temperatures;
    if (!code && settings && distortion) {
        limits = DistortionTransientLimits(*distortion);
        limits.optionFlags = settings->optionWord;
        limits.stateVariables = settings->stateVariable;
        const int failed = temperatures.Build(circuit, kind, TemperatureFieldIndex(kind), settings->temperatureType);
        code = failed ? kResultShown : 0;
    } else if (!code && settings) {
        code = kr_ReadTransientLimits(circuit, *settings, limits, temperatures);
    }
    // Run Options "Save" writes every accepted point (thinned by Save every N)
    // into the circuit's save file; "Retrieve" replays them.
    kr_SaveFileScope saveFile(state);
    if (!code && !distortion && settings) code = saveFile.Open(consumer, circuit, 'T', settings->reduceSave, 0);
    if (!code && temperatures.values().empty()) code = kResultShown;
    session.limits.temperatures = temperatures.values();
    std::unique_ptr<kr_SeriesOfRun> series;
    if (!code) series = std::make_unique<kr_SeriesOfRun>(session, kind, code);
    if (!code) {
        SetTransientRunVariables(limits);
        // Node operands of the curves read the engine's solution.
        PublishRunState(state, false);
        code = consumer.PrepareRuns(temperatures.values(),
                                    temperatures.values().size() * static_cast<size_t>(SeriesRuns(series->get())));
    }
    if (!code && !consumer.FailureShown()) code = consumer.RebuildPlot();
    // Its threads, stopped by the replay, end while the run's end is written,
    // and are joined after it.
    std::unique_ptr<TransientCaseFeed> feed;
    if (!code) {
        consumer.BeginRun();
        AnalysisRun run(circuit, state);
        std::unique_ptr<TransientPoints> points = consumer.TransientPointsOf(run);
        std::unique_ptr<kr_DistortionCases> distortionCases;
        if (distortion && settings)
            distortionCases = std::make_unique<kr_DistortionCases>(points->Cases(), circuit, *settings);
        RunCaseEvents& cases = distortionCases ? *distortionCases : points->Cases();
        run.series = series->get();
        // A distortion run's workers force their copies' input source as this circuit's is.
        std::shared_ptr<const CaseCaptionMaker> captions;
        feed = kr_StartTransientWorkers(session, consumer, run, limits, temperatures.values(), kind, captions);
        if (feed) {
            points->TakeCaptionsFrom(captions.get());
            // The workers also format the run's tables while the run takes their next cases.
            kr_OutputHelpersScope helpers(session.numericOutput, *feed);
            code = ReplayTransientRun(run, limits, temperatures.values(), points->Host(), cases, *feed,
                                      consumer.RecordedCaseCheck(false), points->Taker());
        } else
            code = DriveTransientRun(run, limits, temperatures.values(), points->Host(), cases);
        consumer.AddPointCounts(run.acceptedPoints, run.rejectedPoints);
        session.relaxed = run.relaxed;
    }
    series.reset();
    if (distortion && (code == 0 || code == kRunStopped) && !consumer.FailureShown())
        consumer.FinishDistortionRun(*distortion);
    // The output of the last run spans the run's own time range.
    return consumer.FinishRun(code);
}

// ---- AC -----------------------------------------------------------------------------------

constexpr int kAcRangeField = 0;
constexpr int kAcPointsField = 1;
constexpr int kAcMaxChangeField = 3;
constexpr int kAcNoiseInputField = 4;
constexpr int kAcNoiseOutputField = 5;
constexpr int kMsgIllegalNodeName = 13561;
constexpr int kMsgNoiseSourceNotFound = 13530;

// The limits of the kind as the engine's sweep takes them: 0, or the code of
// a field that could not be read (reported against that field).
int kr_ReadAcLimits(CCTDoc* circuit, const AnalysisKindSettings& settings, AcLimits& limits, SweepList& temperatures) {
    limits.stepKind = settings.sweepType;
    if (limits.stepKind == kAcStepList) {
        SweepList list;
        if (list.Build(circuit, kAcKind, kAcRangeField, kSweepMethodList)) return kResultShown;
        limits.list = list.values();
    } else {
        LimitValues range;
        if (int rc = GetLimitValues(circuit, kAcKind, kAcRangeField, &range)) return rc;
        limits.high = range.to;
        limits.low = range.from;
        limits.rangeCount = range.count;
    }
    limits.points = settings.PointCount(GetLimitCount(circuit, kAcKind, kAcPointsField));
    LimitValues change;
    if (int rc = GetLimitValues(circuit, kAcKind, kAcMaxChangeField, &change)) return rc;
    limits.maxChangePercent = change.to;
    limits.optionFlags = settings.optionWord;
    limits.stateVariables = settings.stateVariable;
    // The noise mode is decided from the curves once they are prepared.
    limits.noise = false;
    if (temperatures.Build(circuit, kAcKind, TemperatureFieldIndex(kAcKind), settings.temperatureType))
        return kResultShown;
    limits.temperatures = temperatures.values();
    limits.runsPerTemperature = 1;
    GetFilterBandFocus(&limits.focus1, &limits.focus2);
    return 0;
}

// A node of the Noise Output text, or -1 after reporting it.
int32_t kr_NoiseNode(CCTDoc* circuit, const std::string& name, const std::string& field) {
    const CompiledCircuit* compiled = FindCompiledCircuit(circuit);
    std::string trimmed = name;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    const int node = trimmed.empty() ? -1 : FindNodeNumber(circuit, trimmed.c_str(), -1, -1);
    if (node < 0 || !compiled || node > compiled->analogNodeCount) {
        ReportLimitFieldError(kAcKind, kAcNoiseOutputField, kMsgIllegalNodeName, field.c_str());
        return -1;
    }
    return node;
}

// The noise mode of the run: the input source's nodes and the output pair.
int kr_SetUpNoise(RunConsumer& consumer, CCTDoc* circuit, AcLimits& limits) {
    bool noise = false;
    if (int rc = consumer.CurvesAskForNoise(noise)) return rc;
    limits.noise = noise;
    if (!noise) return 0;
    const std::string input = GetLimitText(circuit, kAcKind, kAcNoiseInputField);
    TransferSource source;
    if (!FindTransferSource(circuit, input.c_str(), source)) {
        ReportLimitFieldError(kAcKind, kAcNoiseInputField, kMsgNoiseSourceNotFound, input.c_str());
        return kResultShown;
    }
    limits.noiseInput1 = source.node1;
    limits.noiseInput2 = source.node2 == source.node1 ? 0 : source.node2;
    const std::string output = GetLimitText(circuit, kAcKind, kAcNoiseOutputField);
    const size_t comma = output.find(',');
    const int32_t out1 = kr_NoiseNode(circuit, output.substr(0, comma), output);
    if (out1 < 0) return kResultShown;
    int32_t out2 = 0;
    if (comma != std::string::npos) {
        out2 = kr_NoiseNode(circuit, output.substr(comma + 1), output);
        if (out2 < 0) return kResultShown;
    }
    limits.noiseOutput1 = out1;
    limits.noiseOutput2 = out2 == out1 ? 0 : out2;
    return 0;
}

int kr_RunAcSeries(AnalysisSession& session, RunConsumer& consumer) {
    SimulatorState& state = session.engine;
    state.Policy = PreferredSolverPolicy();
    CCTDoc* circuit = session.document;
    AnalysisKindSettings* settings = session.KindSettings(kAcKind);
    int code = consumer.SetUpRun();
    AcLimits& limits = session.limits.ac;
    limits = AcLimits();
    SweepList temperatures;
    if (!code && settings) code = kr_ReadAcLimits(circuit, *settings, limits, temperatures);
    if (!code && limits.temperatures.empty()) code = kResultShown;
    session.limits.temperatures = limits.temperatures;
    std::unique_ptr<kr_SeriesOfRun> series;
    if (!code) series = std::make_unique<kr_SeriesOfRun>(session, kAcKind, code);
    if (!code)
        code = consumer.PrepareRuns(limits.temperatures,
                                    limits.temperatures.size() * static_cast<size_t>(SeriesRuns(series->get())));
    if (!code && !consumer.FailureShown()) code = kr_SetUpNoise(consumer, circuit, limits);
    // The file records whether the run computed noise: a file of the other
    // kind, or none at all, is said so and then written anew by this run.
    kr_SaveFileScope saveFile(state);
    if (!code && settings) {
        const int32_t noise = limits.noise ? 1 : 0;
        code = saveFile.Open(consumer, circuit, 'A', settings->reduceSave, noise);
        // The probe then simulates without the file.
        if (code == kResultShown && consumer.RunOption() == kRunRetrieve) {
            state.RunStopRequest = 0;
            const int option = consumer.ProbeState() == kProbeAsks ? kRunNormal : kRunSave;
            code = saveFile.Open(consumer, option, circuit, 'A', settings->reduceSave, noise);
            // Its output says so: the points were simulated, not replayed.
            session.numericOutput.appliedRunOption = option;
        }
    }
    if (!code && !consumer.FailureShown()) code = consumer.RebuildPlot();
    if (!code) {
        consumer.BeginRun();
        AnalysisRun run(circuit, state);
        std::unique_ptr<AcPoints> points = consumer.AcPointsOf(run);
        run.series = series->get();
        const std::function<bool()> fits = consumer.RecordedCaseCheck(AcStepFollowsCurve(limits));
        std::unique_ptr<TransientCaseFeed> feed = kr_StartAcWorkers(session, consumer, series->get(), limits);
        if (feed) {
            // The workers also format the run's tables while the run takes their next cases.
            session.numericOutput.SetHelpers(feed.get());
            code = ReplayAcRun(run, session.acRun, limits, points->Host(), points->Cases(), *feed, fits);
            session.numericOutput.SetHelpers(nullptr);
        } else
            code = DriveAcRun(run, session.acRun, limits, points->Host(), points->Cases());
        consumer.AddPointCounts(run.acceptedPoints, 0);
    }
    series.reset();
    code = consumer.FinishRun(consumer.ShownFailureOr(code));
    session.numericOutput.appliedRunOption = -1;
    return code;
}

// Whether a text names ONOISE or INOISE as a word of its own.
bool kr_NamesNoise(const char* text) {
    if (!text) return false;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const char* p = text; *p; ++p) {
        if (p != text && word(p[-1])) continue;
        if ((strncasecmp(p, "ONOISE", 6) == 0 || strncasecmp(p, "INOISE", 6) == 0) && !word(p[6])) return true;
    }
    return false;
}

bool kr_RowReadsNoise(const CurveRow& row) { return kr_NamesNoise(row.xExpression) || kr_NamesNoise(row.yExpression); }

bool kr_RowPlotted(const CurveRow& row) { return row.plotGroup >= '1' && row.plotGroup <= '9'; }

// A row a run computes: plotted, or only listed in the numeric output.
bool kr_RowComputed(const CurveRow& row) { return kr_RowPlotted(row) || (row.options & kOutputFlag) != 0; }

// A SPICE deck run without a window prints what its .PRINT AC and .PRINT
// NOISE lines ask for as SPICE does: the rows of each in a run of its own.
// Only a plot the user watches refuses the mix, as one run cannot show both.
bool kr_NoiseRowsApart(const AnalysisSession& session, const AnalysisKindSettings& settings) {
    const CCTDoc* circuit = session.document;
    if (!session.mode.hidden || !circuit || circuit->Kind() != kDocText || dynamic_cast<const CCirDoc*>(circuit))
        return false;
    bool noise = false, other = false;
    for (const auto& row : settings.curves) {
        if (!kr_RowComputed(*row)) continue;
        (kr_RowReadsNoise(*row) ? noise : other) = true;
    }
    return noise && other;
}

// The AC rows in one series of runs, then the noise rows in another whose
// output follows in the same numeric output file. Each series sees only its
// own rows; a series of rows that are only listed (.PRINT NOISE beside .PLOT
// AC) plots them, as a run needs a plotted curve. The rows are as they were
// afterwards.
int kr_RunNoiseApart(AnalysisSession& session, RunConsumer& consumer, AnalysisKindSettings& settings) {
    struct Kept {
        char plotGroup;
        uint16_t options;
    };
    std::vector<Kept> kept;
    for (const auto& row : settings.curves) kept.push_back({row->plotGroup, row->options});
    const auto showOnly = [&](bool noise) {
        for (size_t r = 0; r < settings.curves.size(); ++r) {
            CurveRow& row = *settings.curves[r];
            const bool shown = kr_RowReadsNoise(row) == noise;
            row.plotGroup = shown ? kept[r].plotGroup : ' ';
            row.options = shown ? kept[r].options : static_cast<uint16_t>(kept[r].options & ~kOutputFlag);
        }
        const auto& rows = settings.curves;
        if (std::none_of(rows.begin(), rows.end(), [](const auto& row) { return kr_RowPlotted(*row); }))
            for (const auto& row : rows)
                if (kr_RowComputed(*row)) row->plotGroup = '1';
    };
    showOnly(false);
    int code = kr_RunAcSeries(session, consumer);
    if (code == 0) {
        showOnly(true);
        consumer.ContinueOutput(true);
        code = kr_RunAcSeries(session, consumer);
        consumer.ContinueOutput(false);
    }
    for (size_t r = 0; r < settings.curves.size(); ++r) {
        settings.curves[r]->plotGroup = kept[r].plotGroup;
        settings.curves[r]->options = kept[r].options;
    }
    return code;
}

// ---- DC sweep -----------------------------------------------------------------------------

// The DC limit fields.
constexpr int kDcRange2Field = 0, kDcName2Field = 1, kDcRange1Field = 2, kDcName1Field = 3, kDcTemperatureField = 5,
              kDcMaxChangeField = 6;
// Passes over variable 2 are counted up to this many when the store is sized.
constexpr int kMaxCountedBranches = 100000;

// "%EA symbolic parameter cannot be swept; sweep the part value or the model parameter it sets."
constexpr int kMsgDcParamSweep = 13588;
constexpr int kMsgDcNoVariable = 13598;

// Reads one sweep variable (0: variable 1, 1: variable 2): its name, method
// and range. 0, or 15055 once the failure was reported against its field.
int kr_ReadDcVariable(CCTDoc* circuit, DcSweepRun& run, int index, int method) {
    const int nameField = index == 0 ? kDcName1Field : kDcName2Field;
    const int rangeField = index == 0 ? kDcRange1Field : kDcRange2Field;
    DcSweepVariable& v = run.Variables[index];
    v = DcSweepVariable();
    v.Method = method;
    const std::string name = GetLimitText(circuit, kDcKind, nameField);
    // An empty name is what the user left, not a format fault of theirs.
    const bool blank = name.find_first_not_of(" \t") == std::string::npos;
    int rc = blank ? kMsgDcNoVariable : ResolveDcSweepVariable(circuit, name.c_str(), run, index);
    // The value of a symbolic parameter is substituted by the compile, which a
    // sweep point does not repeat: refused rather than swept without effect.
    if (!rc && v.Kind == kDcVariableParam) rc = kMsgDcParamSweep;
    if (rc) {
        ReportLimitFieldError(kDcKind, nameField, rc, name.c_str());
        return kResultShown;
    }
    if (method == kDcMethodList) {
        SweepList list;
        if (list.Build(circuit, kDcKind, rangeField, kSweepMethodList)) return kResultShown;
        rc = SetSweepList(v, list.values());
    } else {
        LimitValues range;
        if (GetLimitValues(circuit, kDcKind, rangeField, &range)) return kResultShown;
        rc = SetSweepRange(v, index, range.to, range.from, range.step);
    }
    if (rc) {
        ReportLimitFieldError(kDcKind, rangeField, rc, GetLimitText(circuit, kDcKind, rangeField).c_str());
        return kResultShown;
    }
    return 0;
}

// The number of passes variable 2 makes (1 without it).
int kr_CountBranches(const DcSweepVariable& v2) {
    if (v2.Kind == kDcVariableNone) return 1;
    if (v2.Method == kDcMethodList) return static_cast<int>(v2.ListValues.size());
    DcSweepVariable probe = v2;
    if (CheckSweepRange(probe)) return 1;
    StartSweepVariable(probe);
    int count = 0;
    do {
        AdvanceSweepVariable(probe);
        ClampSweepToEnd(probe);
    } while (++count < kMaxCountedBranches && HasMoreSweepPoints(probe));
    return count;
}

const MessageRow kDcRunMessages[] = {
    {kMsgDcParamSweep, "%EA symbolic parameter cannot be swept; sweep the part value or the model parameter it sets."},
    {kMsgDcNoVariable, "%EThe DC sweep names nothing to sweep: give it a source, a part or a model parameter."},
};

constexpr int kMsgNoiseWithOthers = 13575;
const MessageRow kAcRunMessages[] = {
    {kMsgNoiseWithOthers, "%ECan't plot noise with other expressions."},
    {kMsgIllegalNodeName, "%EIllegal node name."},
};

}  // namespace

void RegisterKindRunMessages() {
    RegisterMessages(kDcRunMessages, static_cast<int>(sizeof kDcRunMessages / sizeof kDcRunMessages[0]));
    RegisterMessages(kAcRunMessages, static_cast<int>(sizeof kAcRunMessages / sizeof kAcRunMessages[0]));
}

bool AcStepFollowsCurve(const AcLimits& limits) {
    AcRun probe;
    return SetUpAcSweep(probe, limits) == 0 && probe.StepKind == kAcStepAuto;
}

int RunTransient(AnalysisSession& session, RunConsumer& consumer) {
    return kr_RunTransient(session, consumer, nullptr);
}

int RunAc(AnalysisSession& session, RunConsumer& consumer) {
    AnalysisKindSettings* settings = session.KindSettings(kAcKind);
    if (settings && kr_NoiseRowsApart(session, *settings)) return kr_RunNoiseApart(session, consumer, *settings);
    return kr_RunAcSeries(session, consumer);
}

// The note of a DC sweep whose circuit has initial conditions: every DC-phase
// iteration ties their nodes (and with them those of .NODESET) to the given
// values, so that these nodes do not follow the sweep as they would in SPICE3.
std::string kr_HeldNodesNote(CCTDoc* circuit, const CompiledCircuit* compiled) {
    if (!compiled || !compiled->initialConditionsPresent || !compiled->initialConditions) return std::string();
    std::string held;
    for (const InitialConditionEntry& entry : *compiled->initialConditions) {
        if (entry.kind != 'V') continue;
        held += " V(" + AnalogNodeName(circuit, entry.node1);
        if (entry.node2 != 0) held += "," + AnalogNodeName(circuit, entry.node2);
        char value[40];
        std::snprintf(value, sizeof value, ")=%g", entry.value);
        held += value;
    }
    return held.empty() ? held : "Held at their initial conditions at every sweep point:" + held;
}

int RunDcSweep(AnalysisSession& session, RunConsumer& consumer) {
    SimulatorState& state = session.engine;
    CCTDoc* circuit = session.document;
    AnalysisKindSettings* settings = session.KindSettings(kDcKind);
    int code = consumer.SetUpRun();
    session.numericOutput.headerNote = code ? std::string() : kr_HeldNodesNote(circuit, session.Compiled());
    DcSweepRun& run = session.limits.dcSweep;
    run = DcSweepRun();
    std::vector<double>& temperatures = session.limits.temperatures;
    temperatures.clear();
    if (!code && settings) {
        code = kr_ReadDcVariable(circuit, run, 0, settings->sweepType);
        if (!code && settings->sweep2Type != kDcMethodAuto)
            code = kr_ReadDcVariable(circuit, run, 1, settings->sweep2Type);
    }
    if (!code && settings) {
        LimitValues change;
        code = GetLimitValues(circuit, kDcKind, kDcMaxChangeField, &change) ? kResultShown : 0;
        run.MaxChangeFraction = change.to * 0.01;
        const bool swept = run.Variables[0].Kind == kDcVariableTemp || run.Variables[1].Kind == kDcVariableTemp;
        SweepList list;
        // A swept temperature makes a single case: the points set it themselves.
        if (swept)
            list.BuildFromText("27", kSweepMethodList);
        else if (!code && list.Build(circuit, kDcKind, kDcTemperatureField, settings->temperatureType))
            code = kResultShown;
        temperatures = list.values();
        if (!code && temperatures.empty()) code = kResultShown;
    }
    kr_SaveFileScope saveFile(state);
    if (!code && settings) code = saveFile.Open(consumer, circuit, 'D', settings->reduceSave, 0);
    std::unique_ptr<kr_SeriesOfRun> series;
    if (!code) series = std::make_unique<kr_SeriesOfRun>(session, kDcKind, code);
    if (!code) {
        const size_t branches = static_cast<size_t>(kr_CountBranches(run.Variables[1]));
        PublishRunState(state, false);
        code = consumer.PrepareRuns(temperatures,
                                    temperatures.size() * branches * static_cast<size_t>(SeriesRuns(series->get())));
    }
    if (!code && !consumer.FailureShown()) code = consumer.RebuildPlot();
    if (!code) {
        consumer.BeginRun();
        AnalysisRun sweep(circuit, state);
        std::unique_ptr<DcPoints> points = consumer.DcPointsOf(sweep);
        sweep.series = series->get();
        const std::function<bool()> fits = consumer.RecordedCaseCheck(run.Variables[0].Method == kDcMethodAuto);
        std::unique_ptr<TransientCaseFeed> feed =
            kr_StartDcWorkers(session, consumer, series->get(), run, temperatures);
        if (feed) {
            // The workers also format the run's tables while the run takes their next cases.
            session.numericOutput.SetHelpers(feed.get());
            code = ReplayDcSweepRun(sweep, run, temperatures, points->Host(), points->Cases(), *feed, fits);
            session.numericOutput.SetHelpers(nullptr);
        } else
            code = DriveDcSweepRun(sweep, run, temperatures, points->Host(), points->Cases());
        consumer.AddPointCounts(sweep.acceptedPoints, 0);
    }
    series.reset();
    session.numericOutput.headerNote.clear();
    return consumer.FinishRun(consumer.ShownFailureOr(code));
}

int RunDistortion(AnalysisSession& session, RunConsumer& consumer) {
    AnalysisKindSettings* settings = session.KindSettings(kDistortionKind);
    CompiledCircuit* compiled = session.Compiled();
    if (!settings || !compiled) {
        Reporter().Report(MessageRequest(kResultNotBuilt));
        return kResultShown;
    }
    consumer.BeginDistortion();
    DistortionRunPlan plan;
    int code = SetUpDistortionRun(*settings, true, plan);
    if (code) {
        if (code != kResultShown) Reporter().Report(MessageRequest(code));
        return kResultShown;
    }
    // A named input that is no sine source would leave the circuit at its own
    // frequencies while the harmonics are taken at the fundamental: the run
    // would plot figures that mean nothing. An empty name runs the circuit's
    // sources as they are.
    const std::string input = DistortionInputOf(*settings).source;
    if (input.find_first_not_of(" \t") != std::string::npos && !IsDistortionInputSource(*compiled, input)) {
        ResetLimitErrors();
        ReportLimitFieldError(kDistortionKind, kDistInputSource, kMsgNoSineSource, input.c_str());
        return kResultShown;
    }
    DistortionAmplitudeStep step;
    int messageId = 0;
    code = SetUpDistortionInput(*settings, *compiled, step, messageId);
    if (code) {
        // The amplitude text is what is wrong: the field is named with it.
        ResetLimitErrors();
        if (messageId)
            ReportLimitFieldError(kDistortionKind, kDistAmplitude, messageId, settings->limits[kDistAmplitude]);
        return kResultShown;
    }
    code = kr_RunTransient(session, consumer, &plan);
    // The captions go where the finished run's ranges put the plots.
    if (code == 0) consumer.PlaceDistortionCaptions();
    return code;
}

int RunTransientRetraced(AnalysisSession& session, RunConsumer& consumer) {
    const AnalysisKindSettings* settings = session.KindSettings(kTransientKind);
    int retrace = 1;
    if (settings && settings->stateVariable == kStateVariablesRetrace && consumer.WatchesRetrace()) {
        consumer.ClearFailureShown();
        LimitValues values;
        retrace = GetLimitValues(session.document, kTransientKind, kTransientRetraceField, &values)
                      ? 0
                      : std::max(0, ClampToInt(values.to));
    }
    int result = 0;
    consumer.SetCompletedRuns(0);
    consumer.ResetPointCounts();
    for (int completed = 0; completed < retrace && !result;) {
        result = RunTransient(session, consumer);
        consumer.SetCompletedRuns(++completed);
    }
    return result;
}

int RunOnce(int (*run)(AnalysisSession&, RunConsumer&), AnalysisSession& session, RunConsumer& consumer) {
    consumer.ResetPointCounts();
    const int result = run(session, consumer);
    consumer.SetCompletedRuns(1);
    return result;
}

int RunSessionKind(AnalysisSession& session, RunConsumer& consumer) {
    const AnalysisKindDescriptor* kind = FindAnalysisKind(session.kind);
    if (!kind || !kind->Engine()) {
        Reporter().Report(MessageRequest(kResultNotBuilt));
        return kResultShown;
    }
    return kind->Engine()->Run(session, consumer);
}

}  // namespace analysis
