/*
 * Decides whether a run's curves can be evaluated apart from the run and, if so, compiles them
 * against a circuit passed in. MakeCaseCurveCompiler copies the curve texts, the first curve's
 * conversion fields and a StepCurveView out of the document; Compile turns those copies into an
 * evaluator tied to one compiled circuit. At each point the evaluator's Append has to come first,
 * because the step-control calls reuse the first curve's results it leaves behind. Those calls
 * convert the results with SetCurvePointResult, and the frequency step then maps them to device
 * units through StepCurveView::Place.
 */
#include "plots/casecurves.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "compiler/compiled.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"
#include "expr/symbols.h"
#include "plots/g2ddoc.h"
#include "shell/document.h"

namespace {

// Device units of a plot that has no layout (a headless run): the axis
// ranges are mapped onto this many units.
constexpr double kHeadlessPlotUnits = 1000.0;

// What of the first curve turns its results into plotted values.
struct cc_FirstCurve {
    int32_t singleVar[2] = {};
    int32_t axisLinear[2] = {1, 1};
    int32_t plotType = kPlotRectangular;
    int32_t isDigital = 0;
};

// A worker's compiled curves: X and Y of each curve, in the plot's order.
class cc_Values final : public CaseCurveValues {
public:
    cc_Values(bool stopOnDivide, int kind, const cc_FirstCurve& first, const StepCurveView& view)
        : stopOnDivide_(stopOnDivide), view_(view) {
        point_.Kind = kind;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            first_.SingleVar[axis] = first.singleVar[axis];
            first_.AxisLinear[axis] = first.axisLinear[axis];
        }
        first_.PlotType = first.plotType;
        first_.IsDigital = first.isDigital;
    }
    // Appends a real and an imaginary part per expression, so one curve gives X re, X im, Y re, Y
    // im. On false, the values of the expressions before the failing one are still in `out`.
    bool Append(std::vector<double>& out) override {
        const size_t from = out.size();
        for (const std::unique_ptr<CompiledExpression>& expr : expressions_) {
            // A null expression still contributes this 0, 0 pair, which keeps every later curve at
            // its fixed offset in the row.
            ComplexNumber result{0, 0};
            if (expr) {
                if (EvaluateExpression(expr.get(), &result, nullptr)) return false;
                // The run stops at the point: it finds that out itself.
                if (stopOnDivide_ && expr->evaluatorWords[kWordZeroDivide]) return false;
            }
            out.push_back(result.re);
            out.push_back(result.im);
        }
        // Four values, at every point of every case: copied in place, not by
        // a call to the C library's copy, which cost more than the curves' values.
        if (out.size() >= from + 4) {
            // The pointer is taken after the last push_back, since growth of the vector may move
            // its data.
            const double* first = out.data() + from;
            last_[0] = first[0];
            last_[1] = first[1];
            last_[2] = first[2];
            last_[3] = first[3];
        }
        return true;
    }
    // Uses the results of the last Append, so that call must have been made at this same
    // frequency. Returns false, with the outputs untouched, when the plot has no plotted first
    // curve to follow.
    bool StepControlPoint(double frequency, double& x, double& y, double& height, bool& outside) override {
        if (!view_.plotted || expressions_.size() < 2) return false;
        point_.Frequency = frequency;
        FirstCurveValues();
        view_.Place(first_.Value[kAxisX], first_.Value[kAxisY], x, y, height, outside);
        return true;
    }
    double FirstCurveY(double sweepValue) override {
        if (!view_.curves || expressions_.size() < 2) return 0.0;
        point_.SweepValue = sweepValue;
        FirstCurveValues();
        return first_.Value[kAxisY];
    }
    double FirstCurveSpan() const override { return view_.curves ? view_.YSpan() : 0.0; }

    std::vector<std::unique_ptr<CompiledExpression>> expressions_;

private:
    // The first curve's plotted values from its results, as the run's plot
    // takes them (X before Y).
    void FirstCurveValues() {
        // Results lie in pairs: axis 0 reads last_[0] and last_[1], axis 1 reads last_[2] and
        // last_[3].
        for (int axis = kAxisX; axis <= kAxisY; ++axis)
            SetCurvePointResult(point_, first_, axis, expressions_[static_cast<size_t>(axis)].get(),
                                ComplexNumber{last_[2 * axis], last_[2 * axis + 1]});
    }

    bool stopOnDivide_;
    StepCurveView view_;
    AnalysisPoint point_;
    PlotCurve first_;
    double last_[4] = {};  // the first curve's X and Y results at the point appended last
};

// Keeps copies of texts and settings and no pointer to the document. Compile changes no member, so
// one compiler can serve several circuits.
class cc_Compiler final : public CaseCurveCompiler {
public:
    // Doubles that one Append adds: two texts per curve, two parts per text. Three curves give 6
    // texts and a stride of 12.
    size_t Stride() const override { return 2 * texts_.size(); }
    std::unique_ptr<CaseCurveValues> Compile(CCTDoc* circuit) const override {
        CompiledCircuit* compiled = circuit ? FindCompiledCircuit(circuit) : nullptr;
        if (!compiled) return nullptr;
        // The compile finds the circuit's names through the thread's run context.
        RunContext& context = CurrentRunContext();
        // The exchange is undone after the loop, before either return. A failed compile therefore
        // leaves the loop with break; returning from inside it would leave the thread's context on
        // this circuit.
        CDoc* const previous = std::exchange(context.circuitDocument, circuit);
        DeviceListScope lists(compiled->devices);
        auto values = std::make_unique<cc_Values>(stopOnDivide_, kind_, first_, view_);
        bool compiledAll = true;
        for (const std::string& text : texts_) {
            if (text.empty()) {
                // The empty slot keeps X and Y of each curve at positions 2k and 2k+1.
                values->expressions_.push_back(nullptr);
                continue;
            }
            auto expr = std::make_unique<CompiledExpression>();
            // Compiles quietly and without file values: curves that import any were turned down
            // before this compiler was handed out.
            if (CompileCurveText(text, *expr, kind_, dialect_, true, nullptr)) {
                compiledAll = false;
                break;
            }
            // A text that compiles to no tokens is treated like an empty one and evaluates to
            // zero.
            values->expressions_.push_back(expr->TokenCount() > 0 ? std::move(expr) : nullptr);
        }
        context.circuitDocument = previous;
        if (!compiledAll) return nullptr;
        return values;
    }

    std::vector<std::string> texts_;  // X and Y of each curve
    int kind_ = 0;
    int32_t dialect_ = 0;
    bool stopOnDivide_ = false;
    cc_FirstCurve first_;
    StepCurveView view_;
};

}  // namespace

StepCurveView StepCurveView::Of(const CG2DDoc& document) {
    StepCurveView view;
    // Without curves the view keeps its defaults, and both flags stay false.
    if (document.Curves.empty()) return view;
    const PlotCurve& c = document.Curves[0];
    view.curves = true;
    view.plotted = document.PlottedCount > 0;
    for (int axis = kAxisX; axis <= kAxisY; ++axis) {
        view.axisLinear[axis] = c.AxisLinear[axis];
        view.deviceScale[axis] = c.DeviceScale[axis];
        view.deviceOffset[axis] = c.DeviceOffset[axis];
        view.rangeLow[axis] = c.RangeLow[axis];
        view.rangeHigh[axis] = c.RangeHigh[axis];
    }
    view.top = c.PlotRect.top;
    view.bottom = c.PlotRect.bottom;
    return view;
}

void StepCurveView::Place(double xValue, double yValue, double& x, double& y, double& height, bool& outside) const {
    // A plot rectangle without height means no layout has been made, so the device scale and
    // offset cannot be used.
    const bool laidOut = bottom > top;
    // Logarithmic axes work in decades. Zero and negative values are replaced by 1e-50, which
    // lands at -50 instead of giving an infinity or NaN.
    auto axisValue = [&](int axis, double v) { return axisLinear[axis] ? v : std::log10(v > 0 ? v : 1e-50); };
    auto device = [&](int axis, double v) {
        const double u = axisValue(axis, v);
        if (laidOut) return u * deviceScale[axis] + deviceOffset[axis];
        const double low = axisValue(axis, rangeLow[axis]);
        const double span = axisValue(axis, rangeHigh[axis]) - low;
        // Example on a log axis from 1 to 1000: the value 10 gives u = 1, low = 0, span = 3, hence
        // 333.3 units. An empty range divides by 1 instead of 0.
        return (u - low) / (span != 0.0 ? span : 1.0) * kHeadlessPlotUnits;
    };
    x = device(kAxisX, xValue);
    y = device(kAxisY, yValue);
    if (laidOut) {
        height = bottom - top;
        // Device y grows downwards, so top is the smaller bound; a point exactly on an edge counts
        // as inside.
        outside = y < top || y > bottom;
    } else {
        height = kHeadlessPlotUnits;
        outside = y < 0.0 || y > kHeadlessPlotUnits;
    }
}

// Null means the run has to evaluate its curves itself. One unsuitable curve is enough to turn
// down the whole plot.
std::shared_ptr<const CaseCurveCompiler> MakeCaseCurveCompiler(CG2DDoc& document) {
    const CCTDoc* circuit = document.Circuit();
    if (!circuit || document.ProbeMode) return nullptr;
    auto made = std::make_shared<cc_Compiler>();
    made->kind_ = document.RunningKind;
    made->dialect_ = circuit->dialect;
    made->stopOnDivide_ = document.StopOnDivideByZero != 0;
    made->view_ = StepCurveView::Of(document);
    if (!document.Curves.empty()) {
        const PlotCurve& first = document.Curves[0];
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            made->first_.singleVar[axis] = first.SingleVar[axis];
            made->first_.axisLinear[axis] = first.AxisLinear[axis];
        }
        made->first_.plotType = first.PlotType;
        made->first_.isDigital = first.IsDigital;
    }
    for (const PlotCurve& c : document.Curves) {
        // What the run's own points feed stays with the run.
        if (c.EvalState || c.IsFftCurve()) return nullptr;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            if (c.Imports[axis]) return nullptr;
            const CompiledExpression* expr = c.Expr[axis].get();
            if (expr && ((expr->flags & kUnitStateful) ||
                         (expr->flags2 & (kExtraAnalogDelay | kExtraRunningExtreme | kExtraRandomPerRun))))
                return nullptr;
            // An axis without an expression adds an empty text, so the list always holds two
            // entries per curve.
            made->texts_.push_back(expr ? c.CompiledText[axis] : std::string());
        }
    }
    return made;
}
