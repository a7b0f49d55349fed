// The AC driver of the 2D analysis document: the AC limits read into the
// engine's sweep, and a host that evaluates every solved frequency into the
// curves, stores and lists it. A SPICE deck run without a window whose rows
// mix noise with other quantities runs them as two series, one after the other.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <cctype>
#include <cstring>

#include <strings.h>

#include "analysis/limits.h"
#include "analysis/start.h"
#include "analysis/sweep.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/properties.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "compiler/compiled.h"
#include "core/messages.h"
#include "document/nodelabels.h"
#include "engine/acload.h"
#include "engine/transfer.h"
#include "expr/compiled.h"
#include "expr/symbols.h"
#include "expr/runstate.h"
#include "plots/casecurves.h"
#include "plots/drivers.h"

namespace {

constexpr int kAcKind = 1;
constexpr int kAcRangeField = 0;
constexpr int kAcPointsField = 1;
constexpr int kAcMaxChangeField = 3;

// The limits of the kind as the engine's sweep takes them: 0, or the code of
// a field that could not be read (reported against that field).
int ad_ReadLimits(CCTDoc* circuit, const AnalysisKindSettings& settings, AcLimits& limits, SweepList& temperatures) {
    limits.stepKind = settings.sweepType;
    if (limits.stepKind == kAcStepList) {
        SweepList list;
        if (int rc = list.Build(circuit, kAcKind, kAcRangeField, kSweepMethodList)) return rc;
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
    if (int rc = temperatures.Build(circuit, kAcKind, TemperatureFieldIndex(kAcKind), settings.temperatureType))
        return rc;
    limits.temperatures = temperatures.values();
    limits.runsPerTemperature = 1;
    return 0;
}

constexpr int kAcNoiseInputField = 4;
constexpr int kAcNoiseOutputField = 5;
constexpr int kMsgNoiseWithOthers = 13575;
constexpr int kMsgIllegalNodeName = 13561;
constexpr int kMsgNoiseSourceNotFound = 13530;

const MessageRow kAcDriverMessages[] = {
    {kMsgNoiseWithOthers, "%ECan't plot noise with other expressions."},
    {kMsgIllegalNodeName, "%EIllegal node name."},
};

// Symbol classes that decide a noise run: the class of ONOISE and INOISE, and
// those a noise curve may be plotted against.
constexpr uint32_t kClassNoise = 0x8000;
constexpr uint32_t kClassTime = 0x800;
constexpr uint32_t kClassComplexFrequency = 0x1000;
constexpr uint32_t kClassFrequency = 0x2000;
constexpr uint32_t kClassImported = 0x4000000;

// Functions whose classes never decide it: histories, STP, DIFA/DIFD and
// the complex parts.
bool ad_IgnoredFunction(const char* name) {
    static const char* const names[] = {"DD",   "SD",   "DEL",   "SUM",  "AVG",  "RMS",  "SDT",  "DDT",
                                        "PH",   "PHASE", "P",    "GD",   "MINR", "MAXR", "LAST", "DELAY",
                                        "STP",  "DIFA", "DIFD",  "RE",   "REAL", "IM",   "IMG",  "IMAG",
                                        "MAG",  "M",    "ABS",   "MIN",  "MAX"};
    for (const char* n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// The union of the classes of the symbols an expression uses.
uint32_t ad_ClassMask(const CompiledExpression& expression) {
    uint32_t mask = 0;
    for (ExprToken* token = expression.FirstToken(); token; token = token->Next()) {
        const char* text = token->text.text();
        if (!text || !*text) continue;
        // A bound device quantity keeps its whole source text, as V(OUT).
        const char* paren = std::strchr(text, '(');
        const int row = paren ? FindSymbolRowN(text, static_cast<size_t>(paren - text)) : FindSymbolRow(text);
        if (row < 0 || row >= kExprSymbolCount) continue;
        const ExprSymbol& symbol = ExprSymbolTable[row];
        if (ad_IgnoredFunction(symbol.name)) continue;
        mask |= symbol.unitFlags;
    }
    return mask;
}

bool ad_NeutralClass(uint32_t mask) {
    return mask == kClassTime || mask == kClassComplexFrequency || mask == kClassFrequency || mask == kClassImported;
}

// Whether the prepared curves ask for a noise run: 0 with `noise` set, or
// 15055 once a mix of noise and other expressions has been reported.
int ad_CurvesRequestNoise(const CG2DDoc& document, bool& noise) {
    noise = false;
    bool other = false;
    for (const PlotCurve& curve : document.Curves) {
        for (int axis = 0; axis < 2; ++axis) {
            if (!curve.Expr[axis]) continue;
            const uint32_t mask = ad_ClassMask(*curve.Expr[axis]);
            if (mask & kClassNoise) {
                noise = true;
                const uint32_t rest = mask & ~kClassNoise;
                if (rest && !ad_NeutralClass(rest)) other = true;
            } else if (!ad_NeutralClass(mask)) {
                other = true;
            }
            if (noise && other) {
                Reporter().Report(MessageRequest(kMsgNoiseWithOthers));
                noise = false;
                return kResultShown;
            }
        }
    }
    return 0;
}

// A node of the Noise Output text, or -1 after reporting it.
int32_t ad_NoiseNode(CCTDoc* circuit, const std::string& name, const std::string& field) {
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
int ad_SetUpNoise(CG2DDoc& document, CCTDoc* circuit, AcLimits& limits) {
    bool noise = false;
    if (int rc = ad_CurvesRequestNoise(document, noise)) return rc;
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
    const int32_t out1 = ad_NoiseNode(circuit, output.substr(0, comma), output);
    if (out1 < 0) return kResultShown;
    int32_t out2 = 0;
    if (comma != std::string::npos) {
        out2 = ad_NoiseNode(circuit, output.substr(comma + 1), output);
        if (out2 < 0) return kResultShown;
    }
    limits.noiseOutput1 = out1;
    limits.noiseOutput2 = out2 == out1 ? 0 : out2;
    return 0;
}

class ad_AcHost final : public DocumentRunHost<AcHost> {
public:
    ad_AcHost(CG2DDoc& document, CCTDoc* circuit) : DocumentRunHost(document), circuit_(circuit) {}

    int AcceptAcPoint(SimulatorState& state, AcRun& run) override {
        AnalysisPoint& point = document_.Point;
        point.Frequency = run.Frequency;
        // The first point of a run heads its output with the bias point the
        // sweep linearised the devices at.
        if (!document_.RunHeaderWritten) {
            // What a run's points need of the expression state stays the
            // same through the run: most runs have no stateful expression.
            expressionState_ = document_.HasExpressionStateWork();
            document_.WriteRunHeader(state.AcDoOperatingPoint ? &state.Solution : nullptr,
                                     run_ ? run_->recordedDeviceSections : nullptr);
        }
        if (!evaluated_) evaluation_ = EvaluatePoint();
        evaluated_ = false;
        if (evaluation_) return evaluation_;
        ++point.AnalysisPointCount;
        document_.NoteAcceptedPoint();
        if (expressionState_)
            if (int rc = document_.UpdateExpressionState()) return rc;
        return document_.Run.StopFlag ? kResultShown : 0;
    }

    // The first plotted curve in device units: the plot's own transform once
    // it is laid out, else its axis ranges mapped onto a fixed height.
    bool StepControlPoint(const AcRun& run, double& x, double& y, double& height, bool& outside) override {
        const StepCurveView view = StepCurveView::Of(document_);
        if (!view.plotted) return false;
        document_.Point.Frequency = run.Frequency;
        evaluation_ = EvaluatePoint();
        evaluated_ = true;
        if (evaluation_) return false;
        const PlotCurve& c = document_.Curves[0];
        view.Place(c.Value[kAxisX], c.Value[kAxisY], x, y, height, outside);
        return true;
    }

    // Only curves and displays of device currents and powers read what the
    // result pass leaves; a run of node voltages alone skips it at every point.
    bool WantsDeviceResults(const SimulatorState& state) override { return AcDeviceResultsRead(state); }

    void ReportRunError(int messageId, double value) override {
        if (messageId == kMsgAcLogZeroLimit || messageId == kMsgAcBadRange || messageId == kMsgAcEmptyList) {
            const std::string text = GetLimitText(circuit_, kAcKind, kAcRangeField);
            ReportLimitFieldError(kAcKind, kAcRangeField, messageId, text.c_str());
            document_.Run.MessageShown = 1;
            return;
        }
        // The count of dropped cases is a note; the failures end the run once.
        if (messageId == kMsgAcDroppedCases) {
            Reporter().Report(MessageRequest(messageId).Args(value));
            return;
        }
        if (!document_.Run.MessageShown) Reporter().Report(MessageRequest(messageId).Args(value));
        document_.Run.MessageShown = 1;
    }

    // The run whose cases may come from workers, with the device tables they recorded.
    void Watch(const AnalysisRun& run) { run_ = &run; }

private:
    // The curves at the point in hand, or their values as a worker evaluated them.
    int EvaluatePoint() {
        const double* recorded = run_ ? run_->recordedCurveValues : nullptr;
        return recorded ? document_.TakeCurvePoint(recorded) : document_.EvaluateCurvePoint();
    }

    CCTDoc* circuit_;
    const AnalysisRun* run_ = nullptr;
    bool evaluated_ = false;
    int evaluation_ = 0;
    bool expressionState_ = true;
};

}  // namespace

void RegisterAcDriverMessages() {
    RegisterMessages(kAcDriverMessages, static_cast<int>(sizeof kAcDriverMessages / sizeof kAcDriverMessages[0]));
}

namespace {

int ad_RunAcSeries(CG2DDoc& document, OpenAnalysis& open) {
    SimulatorState& state = open.engine;
    state.Policy = PreferredSolverPolicy();
    CCTDoc* circuit = document.Circuit();
    AnalysisKindSettings* settings = document.KindSettings(kAcKind);
    int code = document.SetUpRun();
    AcLimits limits;
    SweepList temperatures;
    if (!code && settings) code = ad_ReadLimits(circuit, *settings, limits, temperatures);
    if (!code && limits.temperatures.empty()) code = kResultShown;
    std::unique_ptr<CaseSeries> series;
    if (!code) series = CaseSeriesMaker().MakeSeries(circuit, kAcKind, code);
    if (!code) {
        document.Temperatures = limits.temperatures;
        document.Runs.Records.assign(limits.temperatures.size() * static_cast<size_t>(SeriesRuns(series.get())),
                                     RunRecord());
        code = document.PrepareCurves(true, false);
    }
    if (!code && !document.Run.StopFlag) code = ad_SetUpNoise(document, circuit, limits);
    if (!code && !document.Run.StopFlag) code = document.RebuildPlot();
    if (!code) {
        document.BeginRun();
        ad_AcHost host(document, circuit);
        DocumentRunCases cases(document);
        AnalysisRun run(circuit, state);
        run.series = series.get();
        host.Watch(run);
        const StepCurveView began = StepCurveView::Of(document);
        const bool followsCurve = AcStepFollowsCurve(limits);
        std::unique_ptr<TransientCaseFeed> feed = StartAcCaseWorkers(document, open, series.get(), limits);
        if (feed) {
            // The workers also format the run's tables while the run takes their next cases.
            open.numericOutput.SetHelpers(feed.get());
            code = ReplayAcRun(run, open.acRun, limits, host, cases, *feed,
                               [&] { return RecordedCaseFits(document, followsCurve, began); });
            open.numericOutput.SetHelpers(nullptr);
        } else
            code = DriveAcRun(run, open.acRun, limits, host, cases);
        document.AcceptedPointCount += run.acceptedPoints;
    }
    return document.FinishRun(ShownFailureOr(document, code));
}

// Whether a text names ONOISE or INOISE as a word of its own.
bool ad_NamesNoise(const char* text) {
    if (!text) return false;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const char* p = text; *p; ++p) {
        if (p != text && word(p[-1])) continue;
        if ((strncasecmp(p, "ONOISE", 6) == 0 || strncasecmp(p, "INOISE", 6) == 0) && !word(p[6])) return true;
    }
    return false;
}

bool ad_RowReadsNoise(const CurveRow& row) { return ad_NamesNoise(row.xExpression) || ad_NamesNoise(row.yExpression); }

bool ad_RowPlotted(const CurveRow& row) { return row.plotGroup >= '1' && row.plotGroup <= '9'; }

// A row a run computes: plotted, or only listed in the numeric output.
bool ad_RowComputed(const CurveRow& row) { return ad_RowPlotted(row) || (row.options & kOutputFlag) != 0; }

// A SPICE deck run without a window prints what its .PRINT AC and .PRINT
// NOISE lines ask for as SPICE does: the rows of each in a run of its own.
// Only a plot the user watches refuses the mix, as one run cannot show both.
bool ad_NoiseRowsApart(const CG2DDoc& document, const OpenAnalysis& open, const AnalysisKindSettings& settings) {
    const CCTDoc* circuit = document.Circuit();
    if (!open.mode.hidden || !circuit || circuit->Kind() != kDocText || dynamic_cast<const CCirDoc*>(circuit))
        return false;
    bool noise = false, other = false;
    for (const auto& row : settings.curves) {
        if (!ad_RowComputed(*row)) continue;
        (ad_RowReadsNoise(*row) ? noise : other) = true;
    }
    return noise && other;
}

// The AC rows in one series of runs, then the noise rows in another whose
// output follows in the same numeric output file. Each series sees only its
// own rows; a series of rows that are only listed (.PRINT NOISE beside .PLOT
// AC) plots them, as a run needs a plotted curve. The rows are as they were
// afterwards.
int ad_RunNoiseApart(CG2DDoc& document, OpenAnalysis& open, AnalysisKindSettings& settings) {
    struct Kept {
        char plotGroup;
        uint16_t options;
    };
    std::vector<Kept> kept;
    for (const auto& row : settings.curves) kept.push_back({row->plotGroup, row->options});
    const auto showOnly = [&](bool noise) {
        for (size_t r = 0; r < settings.curves.size(); ++r) {
            CurveRow& row = *settings.curves[r];
            const bool shown = ad_RowReadsNoise(row) == noise;
            row.plotGroup = shown ? kept[r].plotGroup : ' ';
            row.options = shown ? kept[r].options : static_cast<uint16_t>(kept[r].options & ~kOutputFlag);
        }
        const auto& rows = settings.curves;
        if (std::none_of(rows.begin(), rows.end(), [](const auto& row) { return ad_RowPlotted(*row); }))
            for (const auto& row : rows)
                if (ad_RowComputed(*row)) row->plotGroup = '1';
    };
    showOnly(false);
    int code = ad_RunAcSeries(document, open);
    if (code == 0) {
        showOnly(true);
        document.ContinueOutput = true;
        code = ad_RunAcSeries(document, open);
        document.ContinueOutput = false;
    }
    for (size_t r = 0; r < settings.curves.size(); ++r) {
        settings.curves[r]->plotGroup = kept[r].plotGroup;
        settings.curves[r]->options = kept[r].options;
    }
    return code;
}

}  // namespace

int RunAcDriver(CG2DDoc& document, OpenAnalysis& open) {
    AnalysisKindSettings* settings = document.KindSettings(kAcKind);
    if (settings && ad_NoiseRowsApart(document, open, *settings)) return ad_RunNoiseApart(document, open, *settings);
    return ad_RunAcSeries(document, open);
}
