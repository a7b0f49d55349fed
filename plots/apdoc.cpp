/*
 * Takes the points of a run from results to stored curves. EvaluateCurvePoint or TakeCurvePoint
 * starts a point and turns each curve's X and Y results into plottable values; NoteCurvePoint then
 * decides per curve whether the point is kept, and StoreCurvePoint writes it to the data store.
 * StoreTransientPoints does the same for a batch of plain transient points, after
 * StoresTransientPoints has agreed to it. PlotLatestPoint adds the end points that were held back.
 * The shared state is in Point, the place in the run, and in Run, whose flags stop the run after
 * an error. The rest prepares the plots for display, finds the curve under a point and undoes
 * scale changes.
 */
#include "plots/apdoc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "analysis/start.h"
#include "analysis/numout.h"
#include "compiler/warnings.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "plots/plotobjectkinds.h"
#include "plots/plotwindowport.h"

namespace {

// Limits values on either side of zero, so an infinite result becomes a finite 1e50.
constexpr double kValueLimit = 1e50;
// Stands in for values of zero or less on a logarithmic axis; its log10 is a finite -50.
constexpr double kLogFloor = 1e-50;
// Digital state codes outside 0..511 are drawn as this code.
constexpr int32_t kBadStateCode = 57;
constexpr uint32_t kBusFormatFlags = 0x13800000;

// A device coordinate of an axis value: linear, or log10 on a logarithmic
// axis (0 maps to the offset), limited to the 32-bit range and rounded half
// away from zero.
int32_t ap_ToDeviceInt(const PlotCurve& c, int axis, double v) {
    double d;
    if (c.AxisLinear[axis])
        d = v * c.DeviceScale[axis] + c.DeviceOffset[axis];
    else if (v == 0)
        d = c.DeviceOffset[axis];
    else
        d = std::log10(std::max(v, kLogFloor)) * c.DeviceScale[axis] + c.DeviceOffset[axis];
    // The comparisons are negated so that a NaN is caught as well: it fails the test and gives the
    // maximum. The cast below is undefined for a NaN or a value out of range.
    if (!(d < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    if (!(d > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    // lround's rounding without its library call (every point of every curve
    // comes here): the cast truncates, and the fraction it leaves is exact in
    // this range.
    const auto whole = static_cast<int64_t>(d);
    // For -2.5 the cast gives -2 and leaves -0.5, so the result is -3; 2.4 leaves 0.4 and stays 2.
    const double fraction = d - static_cast<double>(whole);
    return static_cast<int32_t>(whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0));
}

// The state code a digital curve stores as its device Y.
int32_t ap_StateCode(const PlotCurve& c, uint32_t state) {
    // With one of these format flags the whole state number is kept, without the 0 to 511 limit
    // below.
    if (c.ExprFlags(kAxisY) & kBusFormatFlags) return static_cast<int32_t>(state);
    const double v = c.Value[kAxisY];
    if (v < 0 || v > 511) return kBadStateCode;
    return static_cast<int32_t>(v);
}

// Fractions are cut off, so 3.9 is state 3. The upper limit is needed because casting a larger
// double to 32 bits is undefined.
uint32_t ap_State(double v) { return v <= 0 ? 0u : static_cast<uint32_t>(std::min(v, 4294967295.0)); }

}  // namespace

void SetCurvePointResult(const AnalysisPoint& point, PlotCurve& c, int axis, const CompiledExpression* expr,
                         ComplexNumber result) {
    // FFT curves collect their data against the analysis variable.
    if (axis == kAxisX && expr && expr->TokenCount() == 1) {
        if ((IsTimeDomainAnalysis(point.Kind)) && c.SingleVar[kAxisX] == 'F') result.re = point.Time;
        if (point.Kind == kAnalysisAc && c.SingleVar[kAxisX] == 'T') result.re = point.Frequency;
    }
    // The complex result is kept as it came, before the magnitude and the limits; the AC columns
    // are filled from it.
    c.RawValue[axis] = result;
    double value = result.re;
    // 3+4i becomes 5, while a purely real -3 keeps its sign.
    if (!c.IsDigital && result.im != 0) value = std::hypot(result.re, result.im);
    // The Y of a digital curve is a state number, so neither the limit nor the logarithmic floor
    // may alter it.
    if (!(axis == kAxisY && c.IsDigital)) {
        value = std::clamp(value, -kValueLimit, kValueLimit);
        if (!c.AxisLinear[axis] && value <= 0) value = kLogFloor;
    }
    c.RealValue[axis] = value;
    // On a rectangular plot each axis fills its own coordinate. On the other types the Y result
    // supplies both, real part as X and imaginary part as Y, and the X result reaches only
    // RawValue and RealValue.
    if (c.PlotType == kPlotRectangular) {
        c.Value[axis] = value;
    } else if (axis == kAxisY) {
        c.Value[kAxisX] = result.re;
        c.Value[kAxisY] = result.im;
    }
}

// The quantity the analysis steps through, which also goes into the shared column of the store. A
// kind without one gives 0.
double AnalysisPoint::Variable() const {
    switch (Kind) {
    case 0:
    case 3: return Time;
    case 1: return Frequency;
    case 2: return SweepValue;
    default: return 0;
    }
}

CAPDoc::CAPDoc(int kind, std::string dataFileName) : CANDoc(kind), Store(std::move(dataFileName)) {
    flags |= kDocFlagPlotObjects;
}

// The base destructor clears the curves but knows nothing of the store, so its pages and data file
// are released here.
CAPDoc::~CAPDoc() { CAPDoc::ClearCurves(); }

PlotObject* CAPDoc::AddPlotLabel(const std::string& text, double x, double y, int curve) {
    PlotObject* label = NewGraphicObject();
    if (label && !SetString(&label->text, text.c_str())) {
        // NewGraphicObject put the label at the back, so this removes just that one and leaves the
        // list as it was.
        Objects.pop_back();
        label = nullptr;
    }
    if (!label) {
        Reporter().Report(MessageRequest(kResultNoMemory));
        return nullptr;
    }
    label->type = kObjText;
    if (const CCTDoc* circuit = Circuit()) label->font = circuit->defaultObject.font;
    label->style.width = 1;
    label->style.color = kColorNone;
    if (const PlotWindowSettings* settings = PlotSettingsOf(this)) label->style.fillColor = settings->dataLabelBackground;
    label->corners[0] = x;
    label->corners[1] = y;
    label->plot = label->plot2 = curve;
    // The identifier is kept beside the index so that RebindObjects can find the curve after a
    // later run. With curve -1 both are -1 and the label belongs to the window.
    label->alias1 = label->alias2 = curve >= 0 && curve < CurveCount() ? Curves[static_cast<size_t>(curve)].CurveId : -1;
    return label;
}

void CAPDoc::ClearCurves() {
    Store.FreePages(Runs);
    Store.DeleteDataFile();
    FreeCurves();
}

// The index is not checked; it has to be a valid curve.
std::string CAPDoc::RowExpressionText(int curve, int axis) const {
    return Curves[static_cast<size_t>(curve)].ExprText[axis];
}

int CAPDoc::PrepareDataStore() {
    StoreLayout layout;
    // At least one run is planned for, even before there is any record.
    layout.RunsExpected = std::max<int32_t>(1, Runs.Records.empty() ? 1 : static_cast<int32_t>(Runs.Records.size()));
    layout.AcColumns = Point.Kind == kAnalysisAc;
    layout.ShareTimeColumn = IsAnalysisDocument() && (IsTimeDomainAnalysis(Point.Kind));
    return Store.Prepare(Curves, Runs, layout);
}

void CAPDoc::StartRun(const RunRecord& record) { Store.StartRun(Curves, Runs, record); }

int CAPDoc::ReportAnalysisError(int row, int column, int code, const std::string& text) {
    // Only the first error of a run is shown. kResultShown means the user has already seen a
    // message, so only the flags below are set.
    if (!Run.MessageShown && code != kResultShown) {
        Run.MessageShown = 1;
        MessageRequest request(code);
        if (!text.empty()) request.Text(text.c_str());
        Reporter().Report(request);
        // The Analysis Limits dialog shows the offending row and column.
        if (row >= 0) AnalysisDialogs().FocusCurveCell(row, column);
    }
    Run.StopFlag = 1;
    Run.RunFailed = 1;
    return code;
}

int CAPDoc::BeginCurvePoint() {
    // Counted before anything is evaluated, so that the later steps see this point's own number.
    // StoreTransientPoints does not come through here and advances the number itself.
    ++Point.RunPointIndex;
    // The circuit's .WARNING conditions are tested at every computed point.
    if (CCTDoc* circuit = Circuit()) {
        if (int rc = EvaluateWarnings(circuit)) {
            Run.StopFlag = 1;
            return rc;
        }
    }
    return 0;
}

int CAPDoc::EvaluateCurvePoint() {
    if (int rc = BeginCurvePoint()) return rc;
    // X is done for all curves before Y. A row without an expression keeps the result 0 and is
    // still passed on.
    for (int axis = kAxisX; axis <= kAxisY; ++axis) {
        for (int i = 0; i < CurveCount(); ++i) {
            PlotCurve& c = Curves[static_cast<size_t>(i)];
            CompiledExpression* expr = c.Expr[axis].get();
            ComplexNumber result{0, 0};
            // Imported data is brought to the present time, frequency or sweep value before the
            // expression is evaluated.
            if (c.Imports[axis]) c.Imports[axis]->Evaluate(Point.Variable());
            if (expr && expr->TokenCount() > 0) {
                const int rc = EvaluateExpression(expr, &result, c.EvalState.get());
                if (rc) {
                    const std::string text = RowExpressionText(i, axis);
                    if (!Run.MessageShown) {
                        Run.MessageShown = 1;
                        Reporter().Report(MessageRequest(rc).Text(text.c_str()));
                    }
                    Run.StopFlag = 1;
                    // The message is out by now, so the code returned keeps ReportAnalysisError
                    // from showing a second one.
                    return kResultShown;
                }
                if (StopOnDivideByZero && expr->evaluatorWords[kWordZeroDivide]) {
                    Run.StopFlag = 1;
                    return kResultShown;
                }
            }
            SetCurvePointResult(Point, c, axis, expr, result);
        }
    }
    return 0;
}

int CAPDoc::TakeCurvePoint(const double* values) {
    if (int rc = BeginCurvePoint()) return rc;
    for (int axis = kAxisX; axis <= kAxisY; ++axis) {
        for (int i = 0; i < CurveCount(); ++i) {
            PlotCurve& c = Curves[static_cast<size_t>(i)];
            // Each curve has four doubles: X real, X imaginary, Y real, Y imaginary. The Y of
            // curve 2 starts at 4*2 + 2 = 10, and the array has to hold 4 * CurveCount() values.
            const double* v = values + 4 * static_cast<size_t>(i) + 2 * static_cast<size_t>(axis);
            SetCurvePointResult(Point, c, axis, c.Expr[axis].get(), ComplexNumber{v[0], v[1]});
        }
    }
    return 0;
}

void CAPDoc::TrackMinMax(int curve) {
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    if (Point.RunPointIndex < c.TrackFrom) return;
    for (int a = kAxisX; a <= kAxisY; ++a) {
        // Both tests are strict, so among equal extremes the earliest point stays noted. They are
        // separate because one point can be the maximum and the minimum at once.
        if (c.Value[a] > c.DataMax[a]) {
            c.DataMax[a] = c.Value[a];
            if (a == kAxisX) c.XMaxPoint = c.PointIndex;
        }
        if (c.Value[a] < c.DataMin[a]) {
            c.DataMin[a] = c.Value[a];
            if (a == kAxisX) c.XMinPoint = c.PointIndex;
        }
        const int o = 1 - a;
        // When one axis is fitted and the other is fixed, only points inside the fixed range
        // count. With Y fitted and X fixed to 1..2, a point at X = 1.5 widens the window range and
        // one at X = 3 does not.
        if (c.AutoRange[a] == kRangeFitRun && c.AutoRange[o] != kRangeFitRun) {
            // A range may be entered high to low, so its ends are put in order first.
            const double lo = std::min(c.RangeLow[o], c.RangeHigh[o]);
            const double hi = std::max(c.RangeLow[o], c.RangeHigh[o]);
            if (c.Value[o] >= lo && c.Value[o] <= hi) {
                c.WindowMax = std::max(c.WindowMax, c.Value[a]);
                c.WindowMin = std::min(c.WindowMin, c.Value[a]);
            }
        }
    }
}

void CAPDoc::NoteCurvePoint(int curve, bool placeOnDevice) {
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    // The request covers one point and is cleared as it is used. PrepareNewPoint repeats the test
    // for callers that go to it directly.
    if (c.SkipNextPoint) {
        c.SkipNextPoint = 0;
        return;
    }
    if (PrepareNewPoint(curve, placeOnDevice)) StoreCurvePoint(curve, false);
}

bool CAPDoc::PrepareNewPoint(int curve, bool placeOnDevice) {
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    if (c.SkipNextPoint) {
        c.SkipNextPoint = 0;
        return false;
    }
    if (c.IsDigital) {
        // A run starting with the states 0, 0, 1, 1 passes on two points, the first 0 and the
        // first 1. StartOfRun lets the first one through even when it equals the last state of the
        // run before.
        const uint32_t s = ap_State(c.Value[kAxisY]);
        // Only changes of a digital state are stored.
        if (!c.StartOfRun && s == c.LastState) return false;
        c.DevicePoint.x = ap_ToDeviceInt(c, kAxisX, c.Value[kAxisX]);
        c.DevicePoint.y = ap_StateCode(c, s);
        c.LastState = s;
        c.StartOfRun = 0;
        return true;
    }
    // A replayed digital event has nothing new for an analog curve unless the analog values were
    // brought to that time too.
    if (Point.DigitalReplayPoint && !Point.AnalogValuesCurrent) return false;
    if (placeOnDevice)
        c.DevicePoint = {ap_ToDeviceInt(c, kAxisX, c.Value[kAxisX]), ap_ToDeviceInt(c, kAxisY, c.Value[kAxisY])};
    return true;
}

bool CAPDoc::StoresTransientPoints(size_t count, bool initialConditions) const {
    if (count == 0 || !IsTimeDomainAnalysis(Point.Kind) || initialConditions || Point.DigitalReplayPoint ||
        !IsAnalysisDocument() || DisplayEveryN() > 1 || Curves.empty())
        return false;
    // The batch path tests none of this point by point, so all curves have to be analog, have no
    // skip pending and stand at the same index.
    const int first = Curves.front().PointIndex;
    for (const PlotCurve& c : Curves)
        if (c.IsDigital || c.SkipNextPoint || c.PointIndex != first) return false;
    // The points would go right after the present one: at index 9 with 3 points, slots 10 to 12
    // have to be in memory.
    return Store.InMemory(first + 1, first + static_cast<int>(count));
}

// Point is left at the last point, with RunPointIndex raised by `count`. To store the same points
// for another curve, the caller has to set it back first. The two strides differ: timeStride is in
// bytes, valueStride in doubles.
void CAPDoc::StoreTransientPoints(int curve, const double* times, size_t timeStride, const double* values,
                                  size_t valueStride, size_t count) {
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    const CompiledExpression* x = c.Expr[kAxisX].get();
    const CompiledExpression* y = c.Expr[kAxisY].get();
    // X, Y and (unless X is it) the time, as StoreCurvePoint writes them.
    const int columns[3] = {c.DataColumn[kSlotX], c.DataColumn[kSlotY], kSharedColumn};
    // The time needs a column of its own unless X already is the shared column. An FFT curve
    // writes it in any case.
    const int written = c.DataColumn[kSlotX] != kSharedColumn || c.IsFftCurve() ? 3 : 2;
    const int32_t firstRunPoint = Point.RunPointIndex;
    const auto* time = reinterpret_cast<const char*>(times);
    // The points go to the store some at a time; the extremes are tracked
    // point by point, at the index each point is stored at.
    constexpr size_t kChunk = 64;
    double rows[kChunk * 3];
    for (size_t done = 0; done < count;) {
        const size_t chunk = std::min(kChunk, count - done);
        const int32_t stored = c.PointIndex;
        for (size_t k = 0; k < chunk; ++k, time += timeStride, values += valueStride) {
            Point.Time = *reinterpret_cast<const double*>(time);
            // Numbered as BeginCurvePoint would: starting from 10, the first point of the second
            // chunk gets 10 + 64 + 0 + 1 = 75.
            Point.RunPointIndex = firstRunPoint + static_cast<int32_t>(done + k) + 1;
            SetCurvePointResult(Point, c, kAxisX, x, ComplexNumber{values[0], values[1]});
            SetCurvePointResult(Point, c, kAxisY, y, ComplexNumber{values[2], values[3]});
            // Rows are packed without gaps, two or three doubles each, as AppendPoints is told by
            // `written`.
            double* row = rows + k * static_cast<size_t>(written);
            row[0] = c.Value[kAxisX];
            row[1] = c.Value[kAxisY];
            if (written == 3) row[2] = Point.Time;
            c.PointIndex = stored + static_cast<int32_t>(k) + 1;
            c.PointSkipped = 0;
            c.PrevX = c.Value[kAxisX];
            c.HasNewPoint = 1;
            TrackMinMax(curve);
        }
        // The index was moved ahead only so that TrackMinMax could note where each extreme will
        // lie. The store has to find it as it was before the chunk.
        c.PointIndex = stored;
        Store.AppendPoints(c, Runs, columns, written, rows, static_cast<int>(chunk));
        done += chunk;
    }
    // Only the last point is given a device position.
    c.DevicePoint = {ap_ToDeviceInt(c, kAxisX, c.Value[kAxisX]), ap_ToDeviceInt(c, kAxisY, c.Value[kAxisY])};
}

void CAPDoc::StoreCurvePoint(int curve, bool force) {
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    // Several digital events at one time keep only the last state.
    if (c.IsDigital && c.Value[kAxisX] == c.PrevX && c.PointIndex > -1) {
        // Stepping back one makes the write below replace the point at the same X; the run's last
        // index has to follow.
        --c.PointIndex;
        if (Runs.Count > 0) c.RunLast[static_cast<size_t>(Runs.Count - 1)] = c.PointIndex;
    }
    const bool analysis = IsAnalysisDocument();
    if (Point.RunPointIndex > 0 && analysis && !c.IsDigital && !force) {
        const int every = DisplayEveryN();
        // With every fifth point displayed, point 10 is stored and point 11 only marked as
        // skipped. The mark tells PlotLatestPoint to store it after all if the run ends there.
        if (every > 1 && Point.AnalysisPointCount % every != 0) {
            c.PointSkipped = 1;
            return;
        }
    }
    c.PointSkipped = 0;
    const bool transient = IsTimeDomainAnalysis(Point.Kind);
    const bool uicStart = transient && analysis && Point.UicRun;
    // A run without an operating point reserves its first slot for the values
    // at its start time.
    if (uicStart && PointsInRun(c, Runs) == -1) Store.NextPointIndex(c, Runs);
    // X, Y and (unless X is it) the shared analysis variable, written at once;
    // an AC point's complex parts and real values go between them.
    int columns[9] = {c.DataColumn[kSlotX], c.DataColumn[kSlotY]};
    // Nine is the fullest case, an AC point: X and Y, four complex parts, two real values and the
    // shared column.
    double values[9] = {c.Value[kAxisX], c.Value[kAxisY]};
    int count = 2;
    const auto add = [&](int column, double value) {
        columns[count] = column;
        values[count++] = value;
    };
    const bool shared = (c.DataColumn[kSlotX] != kSharedColumn && !c.IsDigital) || c.IsFftCurve();
    if (Point.Kind != kAnalysisAc || !analysis) {
        if (shared) add(kSharedColumn, Point.Variable());
        if (!Store.AppendPoint(c, Runs, columns, values, count)) return;
        c.PrevX = c.Value[kAxisX];
        c.HasNewPoint = 1;
        // An analog curve waits for two points after the reserved slot, because its start value is
        // found from both. A digital curve needs just one.
        if (uicStart && PointsInRun(c, Runs) == (c.IsDigital ? 1 : 2)) FillRunStart(curve);
        return;
    }
    // The slot has to be there before anything is written, since SetValues addresses it by
    // c.PointIndex.
    if (!Store.NextPointIndex(c, Runs)) return;
    c.PrevX = c.Value[kAxisX];
    add(c.DataColumn[kSlotXRealPart], c.RawValue[kAxisX].re);
    add(c.DataColumn[kSlotXImagPart], c.RawValue[kAxisX].im);
    add(c.DataColumn[kSlotYRealPart], c.RawValue[kAxisY].re);
    add(c.DataColumn[kSlotYImagPart], c.RawValue[kAxisY].im);
    add(c.DataColumn[kSlotXRealValue], c.RealValue[kAxisX]);
    add(c.DataColumn[kSlotYRealValue], c.RealValue[kAxisY]);
    c.HasNewPoint = 1;
    if (shared) add(kSharedColumn, Point.Variable());
    Store.SetValues(c.PointIndex, columns, values, count);
    if (uicStart && PointsInRun(c, Runs) == (c.IsDigital ? 1 : 2)) FillRunStart(curve);
}

// Extends the line through the two points after the reserved slot back to Tmin. With 10 at time 1
// and 14 at time 2, a Tmin of 0 gives 6. Both points have to be stored already.
double CAPDoc::InterpolateAtStart(int curve, int axis, int point) {
    const PlotCurve& c = Curves[static_cast<size_t>(curve)];
    const int column = c.DataColumn[axis == kAxisX ? kSlotX : kSlotY];
    const double x1 = Store.GetValue(kSharedColumn, point + 1), x2 = Store.GetValue(kSharedColumn, point + 2);
    const double y1 = Store.GetValue(column, point + 1), y2 = Store.GetValue(column, point + 2);
    return InterpolateLinear(y2, y1, Point.Tmin, x2, x1);
}

void CAPDoc::FillRunStart(int curve) {
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    if (Runs.Count <= 0) return;
    const int f = c.RunFirst[static_cast<size_t>(Runs.Count - 1)];
    const int yColumn = c.DataColumn[kSlotY];
    // A digital state cannot lie between two others, so the first stored one is carried back to
    // the start.
    const double y = c.IsDigital ? Store.GetValue(yColumn, f + 1) : InterpolateAtStart(curve, kAxisY, f);
    Store.SetValue(yColumn, f, y);
    double x = Point.Tmin;
    // An X that is the shared column starts at Tmin itself; any other X quantity is worked out
    // like Y.
    if (!c.IsDigital && c.DataColumn[kSlotX] != kSharedColumn) x = InterpolateAtStart(curve, kAxisX, f);
    // The reserved slot did not pass through TrackMinMax, so a new X minimum is noted here.
    if (x < c.DataMin[kAxisX]) {
        c.DataMin[kAxisX] = x;
        c.XMinPoint = f;
    }
    Store.SetValue(c.DataColumn[kSlotX], f, x);
    Store.SetValue(kSharedColumn, f, Point.Tmin);
}

void CAPDoc::PlotLatestPoint() {
    if (Runs.Count <= 0) return;
    for (int i = 0; i < CurveCount(); ++i) {
        PlotCurve& c = Curves[static_cast<size_t>(i)];
        // Digital points are stored only on a change, so the last state gets a closing point at
        // the present X. An analog curve needs one only if its latest point was skipped. Both are
        // forced past the display interval.
        if (c.IsDigital) {
            c.DevicePoint = {ap_ToDeviceInt(c, kAxisX, c.Value[kAxisX]), ap_StateCode(c, ap_State(c.Value[kAxisY]))};
            StoreCurvePoint(i, true);
        } else if (c.PointSkipped) {
            c.DevicePoint = {ap_ToDeviceInt(c, kAxisX, c.Value[kAxisX]), ap_ToDeviceInt(c, kAxisY, c.Value[kAxisY])};
            StoreCurvePoint(i, true);
        }
    }
}

int CAPDoc::RebuildPlot() {
    if (NoDrawing) return 0;
    // The curves of the run are prepared for display whether or not a window
    // shows them now: a print draws them later.
    const PlotWindowSettings* settings = PlotSettingsOf(this);
    // StopFlag is handed over by address and read again at the end, where a set flag turns into
    // the result 1.
    PrepareCurveLayout(Curves, settings && settings->sameYScales, &Run.StopFlag);
    // Curves that cannot share a graph end the run before it draws a point.
    const bool checked =
        Kind() != kDocFilter && Kind() != kDocCurvePlot && (!PlotView || PlotView->kind == kDocAnalysisPlot);
    if (checked)
        if (const int code = CheckPlotGroups(*this)) return code;
    return Run.StopFlag ? 1 : 0;
}

bool CAPDoc::PointInPlot(int curve, int x, int y, int margin) const {
    if (curve < 0 || curve >= CurveCount()) return false;
    const PlotCurve& c = Curves[static_cast<size_t>(curve)];
    const double left = c.PlotRect.left - margin, top = c.PlotRect.top - margin;
    const double right = c.PlotRect.right + margin, bottom = c.PlotRect.bottom + margin;
    // The right and bottom edges do not belong to the plot, so plots that touch do not share a
    // point.
    if (c.PlotType == kPlotRectangular) return x >= left && x < right && y >= top && y < bottom;
    const double rx = (right - left) / 2, ry = (bottom - top) / 2;
    // An empty area has no inside, and the division below needs radii above zero.
    if (rx <= 0 || ry <= 0) return false;
    const double dx = (x - (left + rx)) / rx, dy = (y - (top + ry)) / ry;
    // The area is the ellipse inside the rectangle. In a 200 by 100 plot, (190, 95) gives 0.81 +
    // 0.81 = 1.62 and lies outside although the rectangle holds it.
    return dx * dx + dy * dy <= 1;
}

int CAPDoc::CurveAtPoint(int x, int y) {
    const int count = CurveCount();
    int digital = -1;
    int nearest = 30000;
    for (int i = 0; i < count; ++i) {
        const PlotCurve& c = Curves[static_cast<size_t>(i)];
        if (!c.IsDigital || !(c.UseFlags & kCurveDrawn)) continue;
        if (!(x >= c.PlotRect.left && x < c.PlotRect.right && y >= c.PlotRect.top && y < c.PlotRect.bottom)) continue;
        if (y >= c.DigitalHighY && y <= c.DigitalLowY) {
            digital = i;
            break;
        }
        // Between two bands the nearer one is taken: with bands 10..20 and 40..50, y = 27 is 7
        // from the first and 13 from the second.
        const int distance = std::min(std::abs(y - c.DigitalHighY), std::abs(y - c.DigitalLowY));
        if (distance < nearest) {
            nearest = distance;
            digital = i;
        }
    }
    if (digital >= 0) {
        const int group = Curves[static_cast<size_t>(digital)].PlotNumber;
        // An analog curve drawn in the same plot group is preferred to the digital one.
        for (int i = 0; i < count; ++i) {
            const PlotCurve& c = Curves[static_cast<size_t>(i)];
            if (!c.IsDigital && (c.UseFlags & kCurveDrawn) && c.PlotNumber == group) return i;
        }
        return digital;
    }
    for (int i = 0; i < count; ++i) {
        const PlotCurve& c = Curves[static_cast<size_t>(i)];
        if (!(c.UseFlags & kCurveDrawn) || !PointInPlot(i, x, y, 0)) continue;
        // The current curve keeps its place when the point lies in its group, rather than giving
        // way to the group's first curve.
        if (CurrentCurve >= 0 && CurrentCurve < count &&
            Curves[static_cast<size_t>(CurrentCurve)].PlotNumber == c.PlotNumber)
            return CurrentCurve;
        return i;
    }
    return -1;
}

void CAPDoc::FreeRunTables() {
    for (PlotCurve& c : Curves) c.FreeRunTables();
}

bool CAPDoc::RunUndoStep(UndoEntry& entry) {
    // The edits of the objects drawn over the plot are the plot window's.
    if (entry.kind == kUndoAddTag || entry.kind == kUndoPlotTextChange || entry.kind == kUndoObjectState)
        return PlotWindows().RunObjectUndoStep(*this, entry);
    if (entry.kind != kUndoScale) return CANDoc::RunUndoStep(entry);
    // Only the entry whose ranges are held; curves added since have none.
    if (&entry != ScaleUndoEntry) return false;
    // Curves may have been added or removed since, so only positions present on both sides are
    // handled.
    const size_t count = std::min(ScaleUndoRanges.size(), static_cast<size_t>(CurveCount()));
    for (size_t i = 0; i < count; ++i) {
        PlotCurve& c = Curves[i];
        std::array<double, 4>& held = ScaleUndoRanges[i];
        // Swapping leaves the present ranges in the held copy, so the same entry serves Undo and
        // Redo in turn.
        std::swap(held[0], c.RangeLow[kAxisX]);
        std::swap(held[1], c.RangeLow[kAxisY]);
        std::swap(held[2], c.RangeHigh[kAxisX]);
        std::swap(held[3], c.RangeHigh[kAxisY]);
        for (int a = kAxisX; a <= kAxisY; ++a) {
            // Span and scale are derived from the range ends and have to be renewed along with
            // them.
            c.RangeSpan[a] = c.RangeHigh[a] - c.RangeLow[a];
            c.ApplyScaleFactor(a);
        }
        c.FreeRunTables();
    }
    // The plot view repaints at its next paint.
    if (mainView) mainView->Redraw(0);
    return true;
}
