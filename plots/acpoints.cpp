// The AC points of the 2D analysis document: a host that evaluates every
// solved frequency into the curves, stores and lists it, and the curves'
// answer to whether the run is a noise run.
#include <cstring>
#include <string>

#include "analysis/limits.h"
#include "analysis/session.h"
#include "core/report_port.h"
#include "core/result.h"
#include "engine/acload.h"
#include "expr/compiled.h"
#include "expr/symbols.h"
#include "plots/casecurves.h"
#include "plots/runconsumer.h"

namespace {

constexpr int kAcKind = 1;
constexpr int kAcRangeField = 0;
constexpr int kMsgNoiseWithOthers = 13575;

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
        if (run.Fmax > run.Fmin) document_.ShowRunProgress((run.Frequency - run.Fmin) / (run.Fmax - run.Fmin));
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

// The host and the cases of a run.
class ad_AcPoints final : public analysis::AcPoints {
public:
    ad_AcPoints(CG2DDoc& document, const AnalysisRun& run) : host_(document, run.circuit), cases_(document) {
        host_.Watch(run);
    }
    AcHost& Host() override { return host_; }
    RunCaseEvents& Cases() override { return cases_; }

private:
    ad_AcHost host_;
    DocumentRunCases cases_;
};

}  // namespace

std::unique_ptr<analysis::AcPoints> MakeAcPoints(CG2DDoc& document, const AnalysisRun& run) {
    return std::make_unique<ad_AcPoints>(document, run);
}

int CurvesAskForNoise(const CG2DDoc& document, bool& noise) { return ad_CurvesRequestNoise(document, noise); }
