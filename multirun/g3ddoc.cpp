/*
 * Turns the runs of a multi-run analysis into a surface of heights over an X and Z grid and
 * projects it onto the screen. PrepareData hands the current run state to PrepareFrom, which
 * settles the curve and axis ranges, puts the runs in order along Z, samples the two runs around a
 * grid row and blends them. Project reads Transform, so BuildScaleTransform must run first and
 * ApplyRotations after it. The cursor, contour and patch code share GridX, GridY and GridZ, which
 * FreeGrid empties. LoadFromWindow and StoreToWindow carry the settings to and from the window
 * record.
 */
#include "multirun/g3ddoc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

#include "analysis/numout.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "expr/compiled.h"
#include "expr/complex.h"
#include "expr/evaluate.h"
#include "multirun/perfexpr.h"
#include "multirun/perfplot.h"
#include "plots/apdoc.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "plots/ranges.h"
#include "plots/runsets.h"

namespace multirun {

// Zero maps to -50 instead of minus infinity and the sign is dropped, so -100 gives 2. Finite
// input therefore gives a finite result that the interpolation can go on with.
double SafeLog10(double x) { return x == 0 ? -50.0 : std::log10(std::fabs(x)); }

// The limits are compared as doubles before the cast, because converting a double that does not
// fit into int32_t is undefined. A fraction within the limits is cut off.
int32_t ClampPatches(double count) {
    if (!(count >= kMinPatches)) return kMinPatches;  // NaN too
    if (count >= kMaxPatches) return kMaxPatches;
    return static_cast<int32_t>(count);
}

// Both 0 and 360 are kept as they are: 370 gives 10, -10 gives 350 and 360 stays 360. A NaN or
// infinite angle gives no value, and the callers here then use 0.
std::optional<double> NormalizeAngle(double degrees) {
    if (!std::isfinite(degrees)) return std::nullopt;
    // As a loop adding or taking 360 until the angle lies in 0..360 would,
    // without looping over a huge angle.
    double a = degrees;
    if (a < 0) {
        a = std::fmod(a, 360.0);
        if (a < 0) a += 360.0;
        if (a >= 360.0) a = 0;  // -1e-18 + 360 rounds up to 360
    } else if (a > 360.0) {
        a = std::fmod(a, 360.0);
        // A multiple of 360 such as 720 ends at 360, where repeated subtraction would have
        // stopped.
        if (a == 0) a = 360.0;
    }
    // Adding 0.0 turns the negative zero that fmod gives for -360 into a plain zero.
    return a + 0.0;
}

// The weight of the value at za: 1 at za, falling to 0 at zb. On a linear axis z = 2.5 between 2
// and 4 gives 0.75; on a log axis z = 10 between 1 and 100 gives 0.5. Equal ends give 1, which
// avoids a division by zero.
double BracketWeight(double z, double za, double zb, bool linear) {
    if (za == zb) return 1;
    if (linear) return 1 - (z - za) / (zb - za);
    return 1 - (SafeLog10(z) - SafeLog10(za)) / (SafeLog10(zb) - SafeLog10(za));
}

namespace {

// The mean of the two values when the two X values are equal.
double gd_Linear(double x, double x0, double y0, double x1, double y1) {
    if (x1 == x0) return (y0 + y1) / 2;
    return y0 + (y1 - y0) / (x1 - x0) * (x - x0);
}

}  // namespace

// Looks x up in a table whose last valid index is last, searching forward from start, and returns
// the index it used so that the caller can begin the next search nearby. Bit 1 of flags
// interpolates over log X and bit 2 over log Y. An empty table (last below 0) gives 0.
int InterpolateTable(double* out, double x, bool step, const double* xs, const double* ys, int last, int start,
                     int flags) {
    if (last < 0) {
        *out = 0;
        return 0;
    }
    start = std::clamp(start, 0, last);
    if (start >= last && x >= xs[start]) {
        *out = ys[start];
        return start;
    }
    int i = start;
    bool found = false;
    // Both orders of the two ends are tested, so the table's X values may rise or fall.
    for (; i < last; ++i)
        if ((xs[i] <= x && x <= xs[i + 1]) || (xs[i + 1] <= x && x <= xs[i])) {
            found = true;
            break;
        }
    if (!found) i = last;
    // A stepped curve holds the value of the interval's left entry and takes the next one as soon
    // as x reaches it exactly.
    if (step) {
        if (i < last && x == xs[i + 1]) i = std::min(i + 1, last);
        *out = ys[i];
        return i;
    }
    if (!found) {
        *out = ys[last];
        return i;
    }
    double x0 = xs[i], x1 = xs[i + 1], at = x;
    if (flags & 1) {
        x0 = SafeLog10(x0);
        x1 = SafeLog10(x1);
        at = SafeLog10(at);
    }
    // With log Y the line is drawn between the logarithms and raised back to a value: halfway
    // between 1 and 100 gives 10, where linear Y would give 50.5.
    if (flags & 2)
        *out = ClampedPow10(gd_Linear(at, x0, SafeLog10(ys[i]), x1, SafeLog10(ys[i + 1])));
    else
        *out = gd_Linear(at, x0, ys[i], x1, ys[i + 1]);
    return i;
}

// The direction of an edge in whole degrees, 0 to 359, with the fraction cut off. Screen y grows
// downward, so a negative dy points up and gives 90. An edge without length gives 0.
int EdgeAngle(double dx, double dy) {
    if (dx == 0) {
        if (dy == 0) return 0;
        return dy < 0 ? 90 : 270;
    }
    double e;
    if (dy == 0) {
        e = dx < 0 ? M_PI : 0;
    } else {
        // The arctangent covers half a turn, so a negative dx needs another 180 degrees. For dx =
        // dy = -1, e is -45 degrees, then -225, and the full turn added below makes it 135.
        e = -std::atan(dy / dx);
        if (dx < 0) e += dy < 0 ? -M_PI : M_PI;
    }
    if (e < 0) e += 2 * M_PI;
    const int degrees = static_cast<int>(e * 57.29577951308232);
    return degrees >= 360 ? degrees - 360 : degrees;
}

// True as soon as p lies within one pixel, in both directions, of at least one of the other
// points. ScaleLayout uses it to tell that a face of the axis box is seen edge on.
bool PointsCoincide(platform::Point p, platform::Point q, platform::Point r, platform::Point s) {
    for (const platform::Point& o : {q, r, s})
        if (std::abs(p.x - o.x) <= 1 && std::abs(p.y - o.y) <= 1) return true;
    return false;
}

std::optional<platform::Color> PatchLevelColor(int32_t colouring, int level) {
    if (colouring == kPatchSpectrum) {
        if (level < 0) return std::nullopt;
        // The spectrum is a chain of 255-step segments in which one colour component moves at a
        // time. Level 300 is segment 1, step 45, which gives (210, 255, 0).
        const int segment = level / 255, step = level % 255;
        switch (segment) {
        case 0: return platform::MakeColor(255, step, 0);
        case 1: return platform::MakeColor(255 - step, 255, 0);
        case 2: return platform::MakeColor(0, 255, step);
        case 3: return platform::MakeColor(0, 255 - step, 255);
        case 4: return platform::MakeColor(0, step, 255);
        default: return std::nullopt;
        }
    }
    if (level < 0 || level > 255) return std::nullopt;
    // The single-hue scales run downward: level 0 is the brightest and level 255 is black.
    const int g = 255 - level;
    switch (colouring) {
    case kPatchGray: return platform::MakeColor(g, g, g);
    case kPatchBlue: return platform::MakeColor(0, 0, g);
    case kPatchRed: return platform::MakeColor(g, 0, 0);
    case kPatchGreen: return platform::MakeColor(0, g, 0);
    default: return std::nullopt;
    }
}

}  // namespace multirun

using namespace multirun;

namespace {

// The analysis store as the waveform interpolation reads it.
class gd_Points final : public CurvePointSource {
public:
    // The cast is made once here. store_ stays null for a document that is not a CAPDoc, and the
    // reads then go through the document's own GetValue.
    explicit gd_Points(CANDoc& doc) : doc_(doc), store_(dynamic_cast<CAPDoc*>(&doc)) {}
    double Value(int column, int index) override {
        return store_ ? store_->Store.GetValue(column, index) : doc_.GetValue(column, index);
    }
    void Values(int column, int first, int count, double* out) override {
        if (store_)
            store_->Store.GetValues(column, first, count, out);
        else
            CurvePointSource::Values(column, first, count, out);
    }
    std::string DigitalText(const NumericCurve&, double) override { return {}; }

private:
    CANDoc& doc_;
    CAPDoc* store_;
};

// Packs the curve's axis kinds into the bits InterpolateTable tests: 1 for a logarithmic X, 2 for
// a logarithmic Y.
int gd_LogFlags(const PlotCurve& c) { return (c.AxisLinear[kAxisX] ? 0 : 1) | (c.AxisLinear[kAxisY] ? 0 : 2); }

bool gd_PanelCode(int code) { return code >= kVarStepBase && code < kVarStepBase + kSourcePanelCount; }

// Linear or list stepping lays a panel's values out linearly.
int gd_PanelLinear(const PlotRunState& state, int code) {
    // The code must have passed gd_PanelCode, since it indexes panels without a test here.
    return (state.panels[code - kVarStepBase].flags & (0x02 | 0x40)) ? 1 : 0;
}

std::string gd_VariableName(const PlotRunState& state, int code) {
    if (code == kVarTemperature) return "Temperature";
    if (code == kVarCase) return "Case";
    // Tested before the general panel case, so that this panel of a distortion run gets the fixed
    // name rather than its step name.
    if (code == kVarStepBase + 20 && state.runningKind == kDistortionAnalysisKind) return "Input Source Amplitude";
    if (gd_PanelCode(code)) return FormatStepName(state, code - kVarStepBase);
    return {};
}

// The grid of n values from low to high, ending exactly at high.
void gd_FillAxis(std::vector<double>& values, double low, double high, bool linear) {
    // Linear spacing adds equal steps and logarithmic spacing multiplies by a constant ratio:
    // three values from 1 to 100 use the ratio 10 and give 1, 10, 100. A low end of 0 has no such
    // ratio, so it is laid out linearly.
    const size_t n = values.size();
    if (n == 0) return;
    if (linear || low == 0) {
        for (size_t i = 0; i < n; ++i)
            values[i] = n > 1 ? low + static_cast<double>(i) * (high - low) / static_cast<double>(n - 1) : low;
    } else {
        const double ratio = std::pow(high / low, 1.0 / static_cast<double>(std::max<size_t>(n - 1, 1)));
        values[0] = low;
        for (size_t i = 1; i < n; ++i) values[i] = values[i - 1] * ratio;
    }
    // Repeated multiplication collects rounding errors, so the last value is set outright. A grid
    // of one value ends up holding high.
    values[n - 1] = high;
}

// The value a formatted range is scaled by: its end of larger magnitude when
// both ends lie within four decades of each other, else its width.
double gd_RangeSample(double low, double high) {
    const double a = std::fabs(low), b = std::fabs(high);
    const double big = std::max(a, b), small = std::min(a, b);
    if (small > 0 && big / small <= 1e4) return big;
    // An end at exactly 0 counts as near, so 0 to 5 gives 5. Ends of 1e-6 and 10 are seven decades
    // apart and fall through to the width.
    if (small == 0 && big > 0) return big;
    return std::fabs(high - low);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------

CG3DDoc::CG3DDoc() : CANDoc(kDoc3DPlot) {
    const Preferences& p = Prefs();
    PatchColor = std::clamp<int32_t>(p.patchColor, kPatchClear, kPatchGreen);
    SlopeMethod = p.slope3D;
    for (int a = 0; a < 3; ++a) {
        ScaleFormat[a] = p.scaleFormat3D[a];
        ValueFormat[a] = p.valueFormat3D[a];
    }
    // The 3D entries of the style table are found by offset from kItem3DFirst: 0 background, 1
    // text, 4 grid, 5 to 7 the three planes, 8 isolines. Reordering the table would mix up these
    // colours.
    BackgroundColor = ItemStyleTable[kItem3DFirst].color;
    TextFont = ItemStyleTable[kItem3DFirst + 1];
    GridColor = ItemStyleTable[kItem3DFirst + 4].color;
    for (int a = 0; a < 3; ++a) PlaneColor[a] = ItemStyleTable[kItem3DFirst + 5 + a].color;
    IsolinesColor = ItemStyleTable[kItem3DFirst + 8].color;
    Source.SourceKind = kSource3D;
    // The surface is kept as one curve, which has to exist before SurfaceCurve is used on the next
    // line.
    Curves.emplace_back();
    // No cursor yet: the first preparation puts them at the ends of the first row.
    SurfaceCurve().CursorRun[0] = SurfaceCurve().CursorRun[1] = -1;
}

// The analysis holds a pointer to this listener, so it must be taken off the list before the
// document is gone.
CG3DDoc::~CG3DDoc() {
    if (Analysis) Analysis->RemoveCloseListener(this);
    FreeGrid();
}

// The analysis is borrowed, not owned. The old one loses this listener before the new one gets it,
// and passing null just detaches, leaving AnalysisKind at its last value.
void CG3DDoc::SetSource(CANDoc* analysis) {
    if (Analysis) Analysis->RemoveCloseListener(this);
    Analysis = analysis;
    if (!Analysis) return;
    Analysis->AddCloseListener(this);
    AnalysisKind = Analysis->AnalysisKind;
}

void CG3DDoc::DocumentGoing(CDoc*, bool) {
    // The runs the surface shows go with their analysis.
    Analysis = nullptr;
    // Analysis is already null here, so OnCloseDocument does not call back into the analysis that
    // is sending this notice.
    OnCloseDocument();
}

// The caller owns the result. If the document object cannot be allocated the pointer is null, so
// it must be tested before use.
std::unique_ptr<CG3DDoc> Create3DDocumentForFile(CDoc* owner) {
    std::unique_ptr<CG3DDoc> doc(new (std::nothrow) CG3DDoc());
    if (doc) doc->CircuitDoc = owner;
    return doc;
}

// Detaching comes first so that the analysis cannot notify a closed surface; the base class closes
// the document once the grid is freed.
void CG3DDoc::OnCloseDocument() {
    if (Analysis) Analysis->RemoveCloseListener(this);
    Analysis = nullptr;
    FreeGrid();
    CANDoc::OnCloseDocument();
}

void CG3DDoc::LocalToolBarChanged() {
    auto* analysis = dynamic_cast<CG2DDoc*>(Analysis);
    AnalysisKindSettings* settings = analysis && Record >= 0 ? analysis->KindSettings(AnalysisKind) : nullptr;
    int k = 0;
    if (settings)
        for (const std::unique_ptr<AnalysisWindow>& w : settings->windows) {
            // Record counts 3D windows alone: k moves on just for entries that pass the first two
            // tests. With a 3D window, another kind and a second 3D window in the list, Record 1
            // means the third entry.
            if (!w || w->type != kWindow3D || k++ != Record) continue;
            if (ToolChoices.Give(localToolBar, w->toolLines) && CircuitDoc) CircuitDoc->SetModifiedFlag();
            break;
        }
    CANDoc::LocalToolBarChanged();
}

// clear alone would keep the capacity, so shrink_to_fit asks for the memory back. The compiled
// performance expression goes too, so PrepareFrom has to compile it again after calling this.
void CG3DDoc::FreeGrid() {
    GridX.clear();
    GridX.shrink_to_fit();
    GridY.clear();
    GridY.shrink_to_fit();
    GridZ.clear();
    GridZ.shrink_to_fit();
    RunOrder.clear();
    FreeScreenPoints();
    PerformanceExpr.reset();
}

// The projected corners are a cache. Without them GetPatchCorners projects from the grid, so
// dropping them costs time but no data.
void CG3DDoc::FreeScreenPoints() {
    ScreenPoints.clear();
    ScreenPoints.shrink_to_fit();
}

// ---- the grid ----------------------------------------------------------------------------------

double CG3DDoc::GetValue(int column, int point) {
    // Presents the grid as a flat list of points, row after row, with PatchesX + 1 points in a
    // row. With 40 patches, point 85 is row 2, column 3. Column 0 is X, 1 the height and 2 Z;
    // anything outside the grid reads as 0.
    const int n = PatchesX + 1;
    if (point < 0 || n <= 0) return 0;
    const size_t row = static_cast<size_t>(point / n), col = static_cast<size_t>(point % n);
    switch (column) {
    case 0: return col < GridX.size() ? GridX[col] : 0;
    case 1: return row < GridY.size() && col < GridY[row].size() ? GridY[row][col] : 0;
    case 2: return row < GridZ.size() ? GridZ[row] : 0;
    default: return 0;
    }
}

// A performance surface is matched through its source description, a waveform surface by its Y
// expression without regard to case. The first match wins and -1 means none.
int CG3DDoc::FindPlottedCurve(CANDoc& analysis) const {
    if (UsesPerformance) return Source.FindSourceCurve(analysis.Curves);
    for (int i = 0; i < analysis.CurveCount(); ++i)
        if (strcasecmp(analysis.Curves[static_cast<size_t>(i)].ExprText[kAxisY].c_str(),
                       WaveformExpression.c_str()) == 0)
            return i;
    return -1;
}

// Shortens the wanted expression from its end until some curve begins with what is left. For
// "v(out1)" and the curves "v(in)" and "v(out)", the prefix "v(out" picks the second. If nothing
// matches, curve 0 is taken.
int CG3DDoc::MatchCurveByPrefix(CANDoc& analysis) {
    if (analysis.CurveCount() == 0) return -1;
    int chosen = 0;
    for (size_t n = WaveformExpression.size(); n > 0; --n) {
        int found = -1;
        for (int i = 0; i < analysis.CurveCount() && found < 0; ++i) {
            const std::string& y = analysis.Curves[static_cast<size_t>(i)].ExprText[kAxisY];
            if (y.size() >= n && strncasecmp(y.c_str(), WaveformExpression.c_str(), n) == 0) found = i;
        }
        if (found >= 0) {
            chosen = found;
            break;
        }
    }
    // The wanted text is replaced by the chosen curve's, so that later calls of FindPlottedCurve
    // find the same curve.
    WaveformExpression = analysis.Curves[static_cast<size_t>(chosen)].ExprText[kAxisY];
    return chosen;
}

// Takes the spacing of an axis from where its values come from: a stepped panel's kind of
// stepping, or the plotted curve for the waveform's own X and the height. Other variables are
// linear, and so is an axis whose curve is not found.
void CG3DDoc::SetAxisFlags(const PlotRunState& state, CANDoc& analysis) {
    const int c = FindPlottedCurve(analysis);
    const PlotCurve* curve = c >= 0 ? &analysis.Curves[static_cast<size_t>(c)] : nullptr;
    if (gd_PanelCode(Source.XVariable))
        AxisLinear[kG3DX] = gd_PanelLinear(state, Source.XVariable);
    else if (Source.XVariable == kVarSourceX)
        AxisLinear[kG3DX] = curve ? curve->AxisLinear[kAxisX] : 1;
    else
        AxisLinear[kG3DX] = 1;
    AxisLinear[kG3DY] = curve ? curve->AxisLinear[kAxisY] : 1;
    AxisLinear[kG3DZ] = gd_PanelCode(Source.ZVariable) ? gd_PanelLinear(state, Source.ZVariable) : 1;
    int divisions[2] = {5, 5};
    if (const CAPDoc* plot = dynamic_cast<const CAPDoc*>(&analysis)) {
        divisions[0] = plot->Layout.GridDivisions[0];
        divisions[1] = plot->Layout.GridDivisions[1];
    }
    // At least one division is kept, because PrepareFrom passes the Y count on to NiceRange.
    Divisions[kG3DX] = std::clamp(divisions[0], 1, 100);
    Divisions[kG3DY] = std::clamp(divisions[1], 1, 100);
    Divisions[kG3DZ] = 5;
}

// Returns 1 if some axis still has no width. A variable with a single value gets one by doubling
// the high end, so 27 to 27 becomes 27 to 54; -5 to -5 becomes -5 to -10 and is swapped below. A
// range of 0 to 0 stays empty.
int CG3DDoc::SetLimitRanges(const PlotRunState& state, const PlotCurve& curve) {
    plots::RunVariableRange(state, Source.XVariable, LimitLow[kG3DX], LimitHigh[kG3DX], &curve);
    if (LimitLow[kG3DX] == LimitHigh[kG3DX]) LimitHigh[kG3DX] *= 2;
    plots::RunVariableRange(state, Source.ZVariable, LimitLow[kG3DZ], LimitHigh[kG3DZ], &curve);
    if (LimitLow[kG3DZ] == LimitHigh[kG3DZ]) LimitHigh[kG3DZ] *= 2;
    LimitLow[kG3DY] = curve.DataMin[kAxisY];
    LimitHigh[kG3DY] = curve.DataMax[kAxisY];
    int empty = 0;
    for (int a = 0; a < 3; ++a) {
        if (LimitLow[a] > LimitHigh[a]) std::swap(LimitLow[a], LimitHigh[a]);
        if (LimitLow[a] == LimitHigh[a]) empty = 1;
    }
    return empty;
}

// The limits are the full extent of the data, while the axis ranges are what the grid and the
// projection use. New limits have no effect on the view until they are copied here.
void CG3DDoc::RestoreAxisRanges() {
    for (int a = 0; a < 3; ++a) {
        AxisLow[a] = LimitLow[a];
        AxisHigh[a] = LimitHigh[a];
    }
}

bool CG3DDoc::HasEmptyLimitRange() const {
    for (int a = 0; a < 3; ++a)
        if (LimitLow[a] == LimitHigh[a]) return true;
    return false;
}

namespace {

// The value a run is ordered and bracketed by along Z.
double gd_OrderValue(const PlotRunState& state, const RunRecord& run, int zVariable, int panel) {
    // With stepping on, panel is the Z code less kVarStepBase, so a Z variable that is not a panel
    // falls outside the range and is decided by the tests that follow.
    if (state.stepping && panel >= 0 && panel < kSourcePanelCount) return run.StepValue[panel];
    if (zVariable == kVarCase) return run.RunNumber;
    return run.Temperature;
}

}  // namespace

// Lists the runs first, first + stride and so on up to last, then sorts them by their Z value: 2
// to 10 by 4 gives 2, 6, 10 before sorting. A stride of 0 or less leaves the list empty, which
// PrepareFrom reports.
void CG3DDoc::BuildRunOrder(const PlotRunState& state, int first, int last, int stride, int panel, bool performance) {
    RunOrder.clear();
    if (stride <= 0) return;
    const int n = (last - first) / stride + 1;
    if (n <= 0) return;
    RunOrder.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) RunOrder.push_back(first + i * stride);
    // A Monte Carlo waveform surface keeps the runs in the order they were made.
    if (state.monteCarlo && !performance) return;
    // A stable sort: runs with equal Z keep their run order.
    const RunRecord none{};
    std::stable_sort(RunOrder.begin(), RunOrder.end(), [&](int a, int b) {
        const RunRecord* ra = state.Run(a);
        const RunRecord* rb = state.Run(b);
        return gd_OrderValue(state, ra ? *ra : none, Source.ZVariable, panel) <
               gd_OrderValue(state, rb ? *rb : none, Source.ZVariable, panel);
    });
}

// The Z position used for blending. It differs from gd_OrderValue when panels step together: the
// run's place in the set, counted from 1, then stands in for a step value. A run without a record
// counts as 0.
double CG3DDoc::RunZValue(const PlotRunState& state, int run, int panel, int first) const {
    const RunRecord* record = state.Run(run);
    if (!record) return 0;
    if (Source.ZVariable == kVarTemperature) return record->Temperature;
    if (Source.ZVariable >= kVarStepBase) {
        if (state.simultaneous) return run - first + 1;
        return panel >= 0 && panel < kSourcePanelCount ? record->StepValue[panel] : 0;
    }
    if (Source.ZVariable == kVarCase) return record->RunNumber;
    return 1;
}

// Returns the place in RunOrder of the run at or below z; the run after it closes the bracket. -1
// means that no bracket exists. Intervals include their lower end but not their upper, so a z
// exactly on a run opens that run's bracket.
int CG3DDoc::FindRunBracket(const PlotRunState& state, double z, int first, int last, int stride, int panel,
                            bool /*performance*/) const {
    if (first > last || stride <= 0 || RunOrder.empty()) return -1;
    const RunRecord none{};
    const auto value = [&](int run) {
        const RunRecord* r = state.Run(run);
        return gd_OrderValue(state, r ? *r : none, Source.ZVariable, panel);
    };
    const bool ordinal = state.stepping && state.simultaneous && panel >= 0;
    int i = 0;
    for (int r = first; r <= last; r += stride, ++i) {
        // The last run of the set has no upper neighbour. Its place is returned as it is, and
        // PrepareFrom then uses that run alone without blending.
        if (r >= last - stride + 1) return RunOrderCount() - 1;
        if (i + 1 >= RunOrderCount()) return -1;
        const double a = value(RunOrder[static_cast<size_t>(i)]);
        const double b = value(RunOrder[static_cast<size_t>(i) + 1]);
        if (a <= z && z < b) return i;
        const double k = i + 1;
        // When panels step together, z may be a place counted from 1, as RunZValue gives it: z =
        // 2.5 lies in the bracket that starts at place 1 of RunOrder.
        if (ordinal && k <= z && z < k + 1) return i;
    }
    return -1;
}

// GridY is indexed by Z row and then X column, with one more point than patches each way. Failing
// to get the grid returns false; failing to get the projection cache still succeeds.
bool CG3DDoc::AllocateGrid() {
    const size_t nx = static_cast<size_t>(PatchesX) + 1, nz = static_cast<size_t>(PatchesZ) + 1;
    try {
        GridX.assign(nx, 0.0);
        GridZ.assign(nz, 0.0);
        GridY.assign(nz, std::vector<double>(nx, 0.0));
    } catch (const std::bad_alloc&) {
        FreeGrid();
        return false;
    }
    try {
        ScreenPoints.assign(nz, std::vector<platform::Point>(nx));
    } catch (const std::bad_alloc&) {
        FreeScreenPoints();  // drawing projects each corner itself then
    }
    return true;
}

// Makes the surface look like a curve with many runs, one for each Z row, so that code written for
// curves can read it through GetValue. With 40 X patches, row 2 covers points 82 to 122.
void CG3DDoc::AllocRowTables(const PlotRunState& state) {
    const size_t nx = static_cast<size_t>(PatchesX) + 1, nz = static_cast<size_t>(PatchesZ) + 1;
    PlotCurve& c = SurfaceCurve();
    Runs.Count = 0;
    c.PointIndex = -1;
    c.DataColumn[kSlotX] = 0;
    c.DataColumn[kSlotY] = 1;
    // The slot for the real part of X is put to use for the Z column of GetValue.
    c.DataColumn[kSlotXRealPart] = 2;
    c.RunFirst.assign(nz, 0);
    c.RunLast.assign(nz, 0);
    Runs.Records.assign(nz, RunRecord{});
    for (size_t r = 0; r < nz; ++r) {
        c.RunFirst[r] = static_cast<int32_t>(r * nx);
        c.RunLast[r] = static_cast<int32_t>(r * nx + nx - 1);
        c.PointIndex = c.RunLast[r];
        ++Runs.Count;
        plots::CopyRunVariables(state, Source, Runs.Records[r]);
    }
}

// Must run once the limits are final, since the number scales are picked from them.
void CG3DDoc::SetFormatScales() {
    for (int a = 0; a < 3; ++a) {
        const double sample = gd_RangeSample(LimitLow[a], LimitHigh[a]);
        ValueFormat[a].SetScaleForValue(sample);
        ScaleFormat[a].SetScaleForValue(sample);
    }
}

// Fills heights with one run's values at the grid's X positions and returns 0 or a result code. A
// run outside the tables or without points also returns 0 and leaves heights as they were.
int CG3DDoc::SampleRun(CANDoc& analysis, const PlotRunState& state, const PlotCurve& curve,
                       std::vector<double>& heights, int run) {
    if (UsesPerformance) {
        CG2DDoc* plot = dynamic_cast<CG2DDoc*>(&analysis);
        return plot ? SamplePerformanceRuns(*plot, state, curve, heights, run) : 0;
    }
    if (run < 0 || run >= analysis.Runs.Count || static_cast<size_t>(run) >= curve.RunFirst.size() ||
        static_cast<size_t>(run) >= curve.RunLast.size())
        return 0;
    gd_Points points(analysis);
    const int flags = gd_LogFlags(curve);
    const int first = curve.RunFirst[static_cast<size_t>(run)], last = curve.RunLast[static_cast<size_t>(run)];
    if (last < first) return 0;
    int s = first;
    for (size_t j = 0; j < heights.size(); ++j) {
        const int k = InterpolateAtX(points, &heights[j], GridX[j], curve.IsDigital == 1, curve.DataColumn[kSlotX],
                                     curve.DataColumn[kSlotY], last, s, flags);
        // The next grid X is at or beyond this one, so the search resumes one point before the
        // last hit. On a reversed curve the stored order runs the other way, and the search starts
        // from the beginning.
        s = curve.XReversed ? first : std::max(k - 1, first);
    }
    return 0;
}

int CG3DDoc::SamplePerformanceRuns(CG2DDoc& analysis, const PlotRunState& state, const PlotCurve& curve,
                                   std::vector<double>& heights, int first) {
    // Needs the expression compiled by PrepareFrom. A missing expression or a first run outside
    // the analysis leaves the heights unchanged.
    if (first < 0 || first >= analysis.Runs.Count || !PerformanceExpr) return 0;
    int n = 1, step = 1, panel = -1;
    if (Source.XVariable == kVarTemperature) {
        // The X variable's values lie step runs apart, starting at the run that stands for the Z
        // value. With 3 temperatures, 4 runs per temperature and first = 2, runs 2, 6 and 10 are
        // measured.
        n = plots::TemperatureCaseCount(state);
        step = plots::RunsPerTemperature(state);
    } else if (gd_PanelCode(Source.XVariable)) {
        panel = Source.XVariable - kVarStepBase;
        n = plots::StepPanelCaseCount(state, panel);
        step = plots::RunStride(state, panel);
    } else {
        n = state.monteCarloCases;
        step = 1;
    }
    if (n <= 0 || step <= 0) return 0;
    std::vector<double> xs, ys;
    try {
        xs.reserve(static_cast<size_t>(n));
        ys.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    const bool compileEachRun = RunsStepSymbols(state);
    for (int r = first; r < first + n * step && r < analysis.Runs.Count; r += step) {
        const RunRecord* record = state.Run(r);
        if (!record) break;
        const double x = panel >= 0                             ? record->StepValue[panel]
                         : Source.XVariable == kVarTemperature ? record->Temperature
                                                               : record->RunNumber;
        // A symbol the runs step is measured with the value it had in run r.
        if (compileEachRun) {
            std::shared_ptr<CompiledExpression> ofRun;
            if (int failed = analysis.CompileMeasureText(Source.Expression, r, ofRun)) return failed;
            // An empty compile result keeps the expression compiled before it, so the evaluation
            // below still has one to work with.
            if (ofRun) PerformanceExpr = std::move(ofRun);
        }
        ComplexNumber value{0, 0};
        int rc = 0;
        {
            // The braces end both scope objects right after the evaluation, before the next run is
            // compiled.
            CurveFunctionScope scope(analysis, r);
            MissingMeasureFails missing;
            rc = EvaluateExpression(PerformanceExpr.get(), &value, nullptr);
        }
        // A run on which the function cannot be evaluated stays out of the table.
        if (rc != 0 || !std::isfinite(value.re)) continue;
        xs.push_back(x);
        ys.push_back(value.re);
    }
    const int m = static_cast<int>(xs.size());
    // The table may be shorter than n because failed runs are left out. With no entry at all the
    // heights stay as they were.
    if (m <= 0) return 0;
    const int flags = gd_LogFlags(curve);
    int s = 0;
    for (size_t j = 0; j < heights.size(); ++j) {
        const int k =
            InterpolateTable(&heights[j], GridX[j], curve.IsDigital == 1, xs.data(), ys.data(), m - 1, s, flags);
        // Resumes one entry back, as SampleRun does, and from entry 0 when the curve is reversed.
        s = (curve.XReversed || k - 1 < 0) ? 0 : k - 1;
    }
    return 0;
}

// Does nothing and returns 0 without a view, without an analysis in the run state, or when the run
// state belongs to an analysis other than the attached one. The grid built earlier then stays in
// place.
int CG3DDoc::PrepareData() {
    if (!HasView) return 0;
    const PlotRunState state = CurrentPlotRunState();
    // The run state describes the runs of its own analysis document only.
    CANDoc* analysis = state.analysisDocument;
    if (!analysis || (Analysis && Analysis != analysis)) return 0;
    return PrepareFrom(*analysis, state);
}

int CG3DDoc::PrepareFrom(CANDoc& analysis, const PlotRunState& state) {
    // The patch counts are clamped first because the row, column and buffer sizes below are
    // derived from them.
    PatchesX = ClampPatches(PatchesX);
    PatchesZ = ClampPatches(PatchesZ);
    const int nx = PatchesX + 1, nz = PatchesZ + 1;
    Runs.Count = 0;
    PlottedCount = 0;
    FreeGrid();
    Runs.Records.clear();
    if (Curves.empty()) Curves.emplace_back();
    CurrentCurve = 0;
    // Cleared before the early returns, so that CursorClick ignores a surface whose grid was freed
    // but not rebuilt.
    DataReady = 0;
    if (analysis.CurveCount() == 0) return 0;

    // A waveform surface has the curve's own X along its X axis. Variables the runs do not offer
    // are replaced in Source itself, so the change outlasts this call.
    if (!UsesPerformance) Source.XVariable = kVarSourceX;
    if (plots::IsVariableUnavailable(state, Source.XVariable)) Source.XVariable = plots::DefaultXVariable(state);
    if (plots::IsVariableUnavailable(state, Source.ZVariable)) Source.ZVariable = plots::DefaultSecondVariable(state);
    if (Source.XVariable == kVarNone || Source.ZVariable == kVarNone) return kResultShown;
    PlottedCount = 1;

    int c = FindPlottedCurve(analysis);
    if (c < 0) {
        if (UsesPerformance) {
            Reporter().Report(
                MessageRequest().Format("%EIllegal plot expression found in '%s'.").Args(Source.Expression.c_str()));
            return kResultShown;
        }
        c = MatchCurveByPrefix(analysis);
    }
    if (c < 0) return 0;
    const PlotCurve& source = analysis.Curves[static_cast<size_t>(c)];

    if (!AllocateGrid()) {
        Reporter().Report(MessageRequest().Format("%EInsufficient memory."));
        return kResultShown;
    }
    SetLimitRanges(state, source);
    // The heights are not known yet, so the Y limits are reset here and worked out from the
    // finished grid at the end.
    LimitLow[kG3DY] = kNoDataMin;
    LimitHigh[kG3DY] = kNoDataMax;
    DataReady = 1;
    SetAxisFlags(state, analysis);

    PlotCurve& surface = SurfaceCurve();
    surface.AutoRange[kAxisX] = surface.AutoRange[kAxisY] = kRangeFitRun;
    surface.PlotNumber = 1;
    surface.UseFlags = kCurveDrawn;
    surface.RowIndex = -1;
    for (int a : {kG3DX, kG3DZ}) {
        DataMin[a] = LimitLow[a];
        DataMax[a] = LimitHigh[a];
    }
    // The X and Z grids below are filled from the axis ranges, so the new limits have to be copied
    // first.
    RestoreAxisRanges();
    surface.IsDigital = source.IsDigital;
    AllocRowTables(state);
    ResetPointIndices();
    std::string texts[3];
    GetAxisTexts(state, analysis, &texts[0], &texts[1], &texts[2]);
    surface.ExprText[kAxisX] = texts[0];
    surface.ExprText[kAxisY] = texts[1];
    surface.ExtraText = texts[2];

    gd_FillAxis(GridX, AxisLow[kG3DX], AxisHigh[kG3DX], AxisLinear[kG3DX] != 0);
    gd_FillAxis(GridZ, AxisLow[kG3DZ], AxisHigh[kG3DZ], AxisLinear[kG3DZ] != 0);
    surface.PointIndex = PointCount() - 1;

    // a holds the heights of the bracket's lower run and b those of its upper run; both are reused
    // from row to row.
    std::vector<double> a(static_cast<size_t>(nx), 0.0), b(static_cast<size_t>(nx), 0.0);
    if (UsesPerformance) {
        CG2DDoc* plot = dynamic_cast<CG2DDoc*>(&analysis);
        if (!plot) return 0;
        // FreeGrid dropped the compiled expression above, and SamplePerformanceRuns measures
        // nothing without it.
        if (int rc = plot->CompileMeasureText(Source.Expression, -1, PerformanceExpr)) return rc;
    }
    int first = 0, last = -1, stride = 1;
    if (Source.GetRunRange(state, first, last, stride, Source.ZVariable) == 1) return 0;
    // Lies outside the panel range when Z is not a stepped panel; the helpers that receive it test
    // for that.
    const int panel = Source.ZVariable - kVarStepBase;
    BuildRunOrder(state, first, last, stride, panel, UsesPerformance != 0);
    if (RunOrder.empty()) {
        Reporter().Report(MessageRequest().Format("%EInsufficient memory."));
        return kResultShown;
    }

    // The first row's bracket counts as sampled even when it is not (a Z set
    // of one run): such a surface stays at height 0.
    const int d = FindRunBracket(state, GridZ[0], first, last, stride, panel, UsesPerformance != 0);
    int previous = d;
    bool failed = false;
    if (d >= 0 && last > first && d + 1 < RunOrderCount())
        failed = SampleRun(analysis, state, source, a, RunOrder[static_cast<size_t>(d)]) != 0 ||
                 SampleRun(analysis, state, source, b, RunOrder[static_cast<size_t>(d) + 1]) != 0;
    const bool logY = AxisLinear[kG3DY] == 0;
    for (int r = 0; r < nz && !failed; ++r) {
        const double z = GridZ[static_cast<size_t>(r)];
        std::vector<double>& row = GridY[static_cast<size_t>(r)];
        // Z may lie between the same two runs for many rows, so the bracket is looked up for a row
        // but runs are sampled again just when it changes.
        const int h = FindRunBracket(state, z, first, last, stride, panel, UsesPerformance != 0);
        if (h < 0 || h >= RunOrderCount()) {
            std::fill(row.begin(), row.end(), 0.0);
            continue;
        }
        const bool single = h + 1 >= RunOrderCount();
        if (h != previous) {
            int rc = 0;
            if (previous >= 0 && h == previous + 1) {
                // Moving up by one bracket makes the old upper run the new lower one, so a swap
                // saves sampling it again. At the last run b keeps old heights, which the single
                // case does not read.
                std::swap(a, b);
                if (!single) rc = SampleRun(analysis, state, source, b, RunOrder[static_cast<size_t>(h) + 1]);
            } else {
                rc = SampleRun(analysis, state, source, a, RunOrder[static_cast<size_t>(h)]);
                if (!rc && !single) rc = SampleRun(analysis, state, source, b, RunOrder[static_cast<size_t>(h) + 1]);
            }
            // A failure ends the loop. The rows not reached keep the zeros AllocateGrid gave them,
            // and the ranges are still worked out below.
            if (rc) break;
            previous = h;
        }
        double t = 1;
        if (!single) {
            // Blending uses RunZValue rather than the sorting value, so that panels stepped
            // together are weighted by place, in the same units as GridZ.
            const double za = RunZValue(state, RunOrder[static_cast<size_t>(h)], panel, first);
            const double zb = RunZValue(state, RunOrder[static_cast<size_t>(h) + 1], panel, first);
            t = BracketWeight(z, za, zb, AxisLinear[kG3DZ] != 0);
        }
        // t is the share of the lower run, so t = 1 gives a and t = 0 gives b. On a logarithmic
        // height axis the logarithms are blended: heights 1 and 100 at t = 0.5 give 10.
        for (size_t col = 0; col < row.size(); ++col) {
            if (single)
                row[col] = a[col];
            else if (!logY)
                row[col] = b[col] + (a[col] - b[col]) * t;
            else
                row[col] = ClampedPow10(SafeLog10(b[col]) + (SafeLog10(a[col]) - SafeLog10(b[col])) * t);
        }
    }

    double low = kNoDataMin, high = kNoDataMax;
    for (const std::vector<double>& row : GridY)
        for (double v : row) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // A flat surface gets a height range of 1, since a range without width could not be scaled.
    if (low == high) high = low + 1;
    LimitLow[kG3DY] = low;
    LimitHigh[kG3DY] = high;
    DataMin[kG3DY] = low;
    DataMax[kG3DY] = high;
    double niceHigh = 0, niceLow = 0, step = 0;
    // When NiceRange succeeds, its rounded ends replace the limits, while DataMin and DataMax of
    // the document keep the true extremes.
    if (NiceRange(Divisions[kG3DY], high, low, &niceHigh, &niceLow, &step) == 0) {
        LimitHigh[kG3DY] = niceHigh;
        LimitLow[kG3DY] = niceLow;
    }
    SetFormatScales();
    // The first copy was made before the heights were known; this one brings in the final Y
    // limits.
    RestoreAxisRanges();
    surface.XMaxPoint = surface.PointIndex;
    surface.XMinPoint = 0;
    // The curve's axis numbers index the surface's limits directly, so X and Y must have the same
    // numbers in both sets of constants.
    for (int axis : {kAxisX, kAxisY}) {
        surface.RangeLow[axis] = surface.DataMin[axis] = LimitLow[axis];
        surface.RangeHigh[axis] = surface.DataMax[axis] = LimitHigh[axis];
        surface.AxisLinear[axis] = AxisLinear[axis];
    }
    // Comes last because the cursors read their heights from the finished grid.
    RestoreCursorPositions();
    return 0;
}

// ---- titles ------------------------------------------------------------------------------------

void CG3DDoc::GetAxisTexts(const PlotRunState& state, CANDoc& analysis, std::string* x, std::string* y,
                           std::string* z) {
    // A null pointer skips that text. For the waveform's own X the generic name is replaced by the
    // curve's X expression, and without a matching curve the height text of a waveform surface is
    // empty.
    const int c = FindPlottedCurve(analysis);
    const PlotCurve* curve = c >= 0 ? &analysis.Curves[static_cast<size_t>(c)] : nullptr;
    if (x) {
        *x = gd_VariableName(state, Source.XVariable);
        if (Source.XVariable == kVarSourceX && curve) *x = curve->ExprText[kAxisX];
    }
    if (z) *z = gd_VariableName(state, Source.ZVariable);
    if (y) {
        if (UsesPerformance)
            Source.GetAxisTexts(state, nullptr, y);
        else
            *y = curve ? curve->ExprText[kAxisY] : std::string();
    }
}

// The order is height, X, Z, as in "v(out) vs T vs Temperature", followed by the caption of the
// chosen cases. An empty text reads "Unknown".
std::string CG3DDoc::BuildAutoTitle(const PlotRunState& state, CANDoc& analysis) {
    std::string texts[3];
    GetAxisTexts(state, analysis, &texts[0], &texts[1], &texts[2]);
    for (std::string& t : texts)
        if (t.empty()) t = "Unknown";
    std::string title = texts[1] + " vs " + texts[0] + " vs " + texts[2];
    plots::AppendCaseCaption(title, plots::FormatCaseCaption(state, Source, true, 0));
    return title;
}

// A title typed by the user just has its keywords expanded. The automatic one is built anew on
// each call, from the attached analysis or, without one, from the analysis of the run state.
std::optional<std::string> CG3DDoc::FormatTitle(int /*detail*/) {
    if (!AutoTitle) return ExpandKeywords(Title, false, false);
    const PlotRunState state = CurrentPlotRunState();
    CANDoc* analysis = Analysis ? Analysis : state.analysisDocument;
    if (!analysis) return std::string("Unknown vs Unknown vs Unknown");
    return BuildAutoTitle(state, *analysis);
}

// ---- the window's commands --------------------------------------------------------------------

void CG3DDoc::NormalizeRotation() {
    // An angle that is not finite becomes 0, so the projection does not receive it.
    for (double& a : Rotation) a = NormalizeAngle(a).value_or(0.0);
}

// Returns true when the command changed something that shows. The angles are compared in whole
// degrees after being brought back into range, so a preset that is already in place returns false.
bool CG3DDoc::ApplyViewCommand(int id) {
    int before[3];
    for (int a = 0; a < 3; ++a) before[a] = static_cast<int>(Rotation[a]);
    const int32_t contourBefore = Contour;
    if (id == kCmdG3DContour) {
        Contour = !Contour;
    } else if (id >= kCmdG3DPresetX && id < kCmdG3DPresetX + 3) {
        // The presets set the first two angles and leave Rotation[2] alone. Contour is switched
        // off because ApplyRotations would otherwise override both angles.
        static const double kPresets[3][2] = {{0, 90}, {90, 0}, {0, 0}};
        Contour = 0;
        Rotation[0] = kPresets[id - kCmdG3DPresetX][0];
        Rotation[1] = kPresets[id - kCmdG3DPresetX][1];
    } else if (id >= kCmdG3DTurnFirst && id < kCmdG3DTurnFirst + 3) {
        Rotation[id - kCmdG3DTurnFirst] += 10;
    } else if (id >= kCmdG3DTurnBackFirst && id < kCmdG3DTurnBackFirst + 3) {
        Rotation[id - kCmdG3DTurnBackFirst] -= 10;
    } else if (id == kCmdG3DRestoreLimits) {
        // Returns at once, without the comparison below, because the axis ranges may have changed
        // even if the angles did not.
        RestoreAxisRanges();
        Rotation[0] = Rotation[1] = 30;
        Rotation[2] = 0;
        return true;
    } else if (id == kCmdG3DMinorLog || id == kCmdG3DMinorLog25) {
        // Clamped because the kind indexes ViewOptions.
        const int kind = std::clamp(AnalysisKind, 0, kAnalysisKindCount - 1);
        // The two minor grids exclude each other.
        if (id == kCmdG3DMinorLog) {
            ViewOptions[kind] ^= kViewMinorLogGrids;
            if (ViewOptions[kind] & kViewMinorLogGrids) MinorLog25 = 0;
        } else {
            MinorLog25 = !MinorLog25;
            if (MinorLog25) ViewOptions[kind] &= ~kViewMinorLogGrids;
        }
        return true;
    } else {
        return false;
    }
    NormalizeRotation();
    for (int a = 0; a < 3; ++a)
        if (static_cast<int>(Rotation[a]) != before[a]) return true;
    return Contour != contourBefore;
}

// Starts a drag and, if either patch count is above kDragPatches, rebuilds the surface with fewer
// patches so that it can follow the mouse. End must be called to bring the full grid back.
bool G3DRotationDrag::Begin(CG3DDoc& doc, platform::Point at) {
    // A second start is refused; it would save the reduced counts over the real ones.
    if (active_) return false;
    active_ = true;
    reduced_ = false;
    last_ = at;
    savedX_ = doc.PatchesX;
    savedZ_ = doc.PatchesZ;
    if (doc.PatchesX > kDragPatches || doc.PatchesZ > kDragPatches) {
        reduced_ = true;
        // The old grid goes before the counts change, since the readers of the grid take its size
        // from PatchesX and PatchesZ.
        doc.FreeGrid();
        doc.PatchesX = std::min(doc.PatchesX, kDragPatches);
        doc.PatchesZ = std::min(doc.PatchesZ, kDragPatches);
        doc.PrepareData();
    }
    return true;
}

bool G3DRotationDrag::Move(CG3DDoc& doc, platform::Point to) {
    if (!active_) return false;
    // One pixel turns the surface by one degree. A move from (100, 100) to (110, 95) takes 5 from
    // the first angle and 10 from the second. last_ then moves along, so that the next call adds
    // just the new distance.
    doc.Rotation[0] += to.y - last_.y;
    doc.Rotation[1] += last_.x - to.x;
    last_ = to;
    doc.NormalizeRotation();
    return true;
}

// The grid is rebuilt if Begin reduced it. Without a drag under way this just clears the flags.
void G3DRotationDrag::End(CG3DDoc& doc) {
    if (active_ && reduced_) {
        doc.FreeGrid();
        doc.PatchesX = savedX_;
        doc.PatchesZ = savedZ_;
        doc.PrepareData();
    }
    active_ = false;
    reduced_ = false;
}

// ---- cursors ----------------------------------------------------------------------------------

namespace {

// Even-odd test of a point against a closed polygon.
bool gd_Inside(const platform::Point* poly, int n, platform::Point p) {
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        // The edge counts when its ends lie on different sides of the point's y. This also rules
        // out horizontal edges, so the division by yj - yi is not by zero.
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

}  // namespace

// The height on a row at any x of the cell that starts at column. At a grid value or in the last
// column the stored height is returned; elsewhere it lies on the line to the next column.
double CG3DDoc::RowHeightAt(int column, int row, double x) const {
    const size_t r = static_cast<size_t>(std::clamp(row, 0, PatchesZ));
    const size_t c = static_cast<size_t>(std::clamp(column, 0, PatchesX));
    if (r >= GridY.size() || c >= GridX.size()) return 0;
    if (x == GridX[c] || c + 1 >= GridX.size()) return GridY[r][c];
    return gd_Linear(x, GridX[c], GridY[r][c], GridX[c + 1], GridY[r][c + 1]);
}

// A cursor is stored in the surface curve's own fields: CursorRun holds the Z row, CursorOffset
// the grid column and CursorAux the Z value. Row and column are clamped here, but x is taken as
// given.
void CG3DDoc::PlaceCursor(int cursor, int row, int column, double x) {
    if (cursor < 0 || cursor > 1 || GridX.empty() || GridZ.empty()) return;
    PlotCurve& c = SurfaceCurve();
    row = std::clamp(row, 0, PatchesZ);
    column = std::clamp(column, 0, PatchesX);
    c.CursorX[cursor] = x;
    c.CursorY[cursor] = RowHeightAt(column, row, x);
    c.CursorAux[cursor] = GridZ[static_cast<size_t>(row)];
    c.CursorRun[cursor] = row;
    c.CursorOffset[cursor] = column;
}

bool CG3DDoc::CursorClick(platform::Point p, int cursor) {
    if (!DataReady || GridX.empty() || GridY.empty() || GridZ.empty()) return false;
    // The outline of the axis box as seen: its six outer corners.
    static const int kOutline[6] = {1, 3, 2, 6, 4, 5};
    platform::Point box[6];
    for (int i = 0; i < 6; ++i) box[i] = ProjectCorner(kOutline[i]);
    if (!gd_Inside(box, 6, p)) return false;
    // Patches may overlap on the screen, and the search from the highest row and column downward
    // settles which one a click takes. The first patch that holds the point ends it.
    for (int r = PatchesZ - 1; r >= 0; --r)
        for (int c = PatchesX - 1; c >= 0; --c) {
            platform::Point corners[5];
            GetPatchCorners(c, r, corners);
            if (!gd_Inside(corners, 4, p)) continue;
            // The nearer of the patch's two rows, by its nearest corner.
            const int rows[4] = {r, r, r + 1, r + 1};
            const int cols[4] = {c, c + 1, c, c + 1};
            int best = 0;
            long bestDistance = -1;
            for (int k = 0; k < 4; ++k) {
                const platform::Point q = Project(GridX[size_t(cols[k])], GridY[size_t(rows[k])][size_t(cols[k])],
                                                  GridZ[size_t(rows[k])]);
                const double dx = q.x - p.x, dy = q.y - p.y;
                const long d = static_cast<long>(std::sqrt(dx * dx + dy * dy));
                // Distances are cut to whole pixels and a tie keeps the corner tested first, so
                // the lower row wins when both are equally near.
                if (bestDistance < 0 || d < bestDistance) best = k, bestDistance = d;
            }
            const int row = rows[best];
            const double x0 = Project(GridX[size_t(c)], GridY[size_t(r)][size_t(c)], GridZ[size_t(r)]).x;
            const double x1 = Project(GridX[size_t(c) + 1], GridY[size_t(r)][size_t(c) + 1], GridZ[size_t(r)]).x;
            double x = GridX[size_t(c)];
            // Turns the click's position along the projected edge back into an X value. An edge
            // seen end on has no width on the screen, and the cursor then takes the patch's first
            // column.
            if (x1 != x0) x += (GridX[size_t(c) + 1] - GridX[size_t(c)]) / (x1 - x0) * (p.x - x0);
            x = std::clamp(x, std::min(GridX[size_t(c)], GridX[size_t(c) + 1]),
                           std::max(GridX[size_t(c)], GridX[size_t(c) + 1]));
            PlaceCursor(cursor, row, c, x);
            return true;
        }
    return false;
}

void CG3DDoc::StepCursor(int cursor, int columns, int rows) {
    if (cursor < 0 || cursor > 1 || GridX.empty()) return;
    const PlotCurve& c = SurfaceCurve();
    // A step beyond the grid stops at its edge, and a cursor not placed yet (row -1) comes to row
    // 0 or above.
    const int column = std::clamp(c.CursorOffset[cursor] + columns, 0, PatchesX);
    const int row = std::clamp(c.CursorRun[cursor] + rows, 0, PatchesZ);
    // A step along the row lands on a grid column; across the rows X stays.
    const double x = columns != 0 ? GridX[static_cast<size_t>(column)] : c.CursorX[cursor];
    PlaceCursor(cursor, row, column, x);
}

// Run after a rebuild, when the patch counts and ranges may differ. A cursor that still fits is
// placed again to read its new height; one that does not goes to row 0, cursor 0 at the first
// column and cursor 1 at the last.
void CG3DDoc::RestoreCursorPositions() {
    if (GridX.empty() || GridZ.empty()) return;
    const PlotCurve& c = SurfaceCurve();
    const double low = std::min(GridX.front(), GridX.back()), high = std::max(GridX.front(), GridX.back());
    for (int k = 0; k < 2; ++k) {
        const int row = c.CursorRun[k], column = c.CursorOffset[k];
        const double x = c.CursorX[k];
        // The negated range test also catches an x that is NaN.
        if (row < 0 || row > PatchesZ || column < 0 || column > PatchesX || !(x >= low && x <= high))
            PlaceCursor(k, 0, k == 0 ? 0 : PatchesX, k == 0 ? GridX.front() : GridX.back());
        else
            PlaceCursor(k, row, column, x);
    }
}

// ---- projection --------------------------------------------------------------------------------

void CG3DDoc::MultiplyTransform(const double a[4][4]) {
    // Multiplies from the right, and Project treats a point as a row vector, so a matrix applied
    // later acts later on the point. The product needs its own array because Transform is read
    // until the last element is done.
    double out[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += Transform[i][k] * a[k][j];
            out[i][j] = sum;
        }
    std::memcpy(Transform, out, sizeof out);
}

void CG3DDoc::ApplyScale(double sx, double sy, double sz) {
    const double s[4][4] = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, sz, 0}, {0, 0, 0, 1}};
    MultiplyTransform(s);
}

// Starts Transform afresh and scales the three axis spans to the size of the plot. Calling it
// after ApplyRotations would lose the rotation.
void CG3DDoc::BuildScaleTransform() {
    const auto span = [&](int a, bool reversed) {
        const double lo = reversed ? AxisHigh[a] : AxisLow[a], hi = reversed ? AxisLow[a] : AxisHigh[a];
        if (AxisLinear[a]) return hi - lo;
        // A logarithmic axis is measured in decades, so 1 to 1000 has a span of 3.
        return lo == 0 ? -50.0 : SafeLog10(hi / lo);
    };
    // Spans of zero, or not finite, are replaced by 1 because the scale divides by them.
    const auto safe = [](double v) { return v == 0 || !std::isfinite(v) ? 1.0 : v; };
    const double sx = safe(span(kG3DX, false)), sy = safe(span(kG3DY, false)), sz = safe(std::fabs(span(kG3DZ, true)));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) Transform[i][j] = i == j ? 1 : 0;
    const double w = PlotWidth;
    // Screen y grows downward, so top minus bottom is negative and larger heights are drawn higher
    // up.
    ApplyScale(w / sx, static_cast<double>(PlotRect.top - PlotRect.bottom) / sy, -w / sz);
}

void CG3DDoc::ApplyRotations() {
    // Contour looks straight down on the surface: a quarter turn about X and none about Y, which
    // takes the height out of the screen position. Rotation itself is untouched, so the former
    // view returns when contour is switched off.
    const double rx = Contour ? 1.5707963267948966 : Rotation[0] * 0.017453292519943295;
    const double ry = Contour ? 0 : Rotation[1] * 0.017453292519943295;
    const double rz = Rotation[2] * 0.017453292519943295;
    const double cx = std::cos(rx), sx = std::sin(rx);
    const double x[4][4] = {{1, 0, 0, 0}, {0, cx, sx, 0}, {0, -sx, cx, 0}, {0, 0, 0, 1}};
    // The order X, Y, Z matters, because turns about different axes give another view when
    // swapped.
    MultiplyTransform(x);
    const double cy = std::cos(ry), sy = std::sin(ry);
    const double y[4][4] = {{cy, 0, -sy, 0}, {0, 1, 0, 0}, {sy, 0, cy, 0}, {0, 0, 0, 1}};
    MultiplyTransform(y);
    const double cz = std::cos(rz), sz = std::sin(rz);
    const double z[4][4] = {{cz, sz, 0, 0}, {-sz, cz, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    MultiplyTransform(z);
}

// Logarithms are taken first because BuildScaleTransform measured such axes in decades. The offset
// is added before the screen scale, so it is in units of the transform and not in pixels.
// ClampToInt brings far points into the range of an int.
platform::Point CG3DDoc::Project(double x, double y, double z) const {
    const double u = AxisLinear[kG3DX] ? x : SafeLog10(x);
    const double v = AxisLinear[kG3DY] ? y : SafeLog10(y);
    const double w = AxisLinear[kG3DZ] ? z : SafeLog10(z);
    const auto& m = Transform;
    const double sx = (w * m[2][0] + v * m[1][0] + u * m[0][0] + ScreenOffset[0]) * ScreenScale[0];
    const double sy = (w * m[2][1] + v * m[1][1] + u * m[0][1] + ScreenOffset[1]) * ScreenScale[1];
    return platform::Point{ClampToInt(sx), ClampToInt(sy)};
}

void CG3DDoc::GetViewSides(int sides[3]) const {
    const double a = Rotation[0], b = Rotation[1];
    sides[0] = b < 180 ? 1 : 0;
    sides[1] = (a < 180) == (90 <= b && b < 270) ? 0 : 1;
    const bool fa = a < 90 || a >= 270, fb = b < 90 || b >= 270;
    sides[2] = fa == fb ? 1 : 0;
}

// Goes round the patch, so the first four corners form a polygon for gd_Inside, and the fifth
// repeats the first to close an outline. Column and row must be below the patch counts, since the
// next ones are read too.
void CG3DDoc::GetPatchCorners(int column, int row, platform::Point corners[5]) const {
    const int rows[4] = {row, row, row + 1, row + 1};
    const int cols[4] = {column, column + 1, column + 1, column};
    const bool cached = ScreenPoints.size() == GridZ.size() && !ScreenPoints.empty();
    for (int i = 0; i < 4; ++i) {
        const size_t r = static_cast<size_t>(rows[i]), c = static_cast<size_t>(cols[i]);
        corners[i] = cached ? ScreenPoints[r][c] : Project(GridX[c], GridY[r][c], GridZ[r]);
    }
    corners[4] = corners[0];
}

// Finds where a height level crosses the edge between two grid corners. It returns 1 and sets x
// and z, or returns 0 and leaves them alone. Heights 2 and 6 with level 3 give the point a quarter
// of the way along.
int CG3DDoc::FindContourCrossing(int ca, int ra, int cb, int rb, double level, double& x, double& z) const {
    const double ha = GridY[static_cast<size_t>(ra)][static_cast<size_t>(ca)];
    const double hb = GridY[static_cast<size_t>(rb)][static_cast<size_t>(cb)];
    if (!((ha <= level && level <= hb) || (hb <= level && level <= ha))) return 0;
    const double xa = GridX[static_cast<size_t>(ca)], xb = GridX[static_cast<size_t>(cb)];
    const double za = GridZ[static_cast<size_t>(ra)], zb = GridZ[static_cast<size_t>(rb)];
    // An edge that lies wholly at the level has no single crossing, so its first corner is taken;
    // this also avoids dividing by zero.
    if (ha == hb) {
        x = xa;
        z = za;
    } else {
        const double t = (level - ha) / (hb - ha);
        x = xa + (xb - xa) * t;
        z = za + (zb - za) * t;
    }
    return 1;
}

// Corner 5, for example, is high X, low Y and high Z.
platform::Point CG3DDoc::ProjectCorner(int corner) const {
    return Project((corner & 4) ? AxisHigh[kG3DX] : AxisLow[kG3DX], (corner & 2) ? AxisHigh[kG3DY] : AxisLow[kG3DY],
                   (corner & 1) ? AxisHigh[kG3DZ] : AxisLow[kG3DZ]);
}

// Decides which axes get a scale, and for each axis a companion axis and a sign, from the box
// faces seen edge on. Returns the number of such faces among the three that meet at corner 0.
int CG3DDoc::ScaleLayout(bool scaled[3], int companion[3], int sign[3]) const {
    platform::Point p[8];
    for (int i = 0; i < 8; ++i) p[i] = ProjectCorner(i);
    // Corner bits: 4 high X, 2 high Y, 1 high Z.
    const bool lowZ = PointsCoincide(p[0], p[2], p[6], p[4]);
    const bool lowX = PointsCoincide(p[0], p[3], p[2], p[1]);
    const bool floor = PointsCoincide(p[0], p[1], p[4], p[5]);
    const int n = int(lowZ) + int(lowX) + int(floor);
    // With two faces edge on, the view is straight at the third, and the axis at right angles to
    // it points at the viewer. It has no length on the screen and gets no scale.
    scaled[kG3DX] = !(n == 2 && !lowX);
    scaled[kG3DY] = !(n == 2 && !floor);
    scaled[kG3DZ] = !(n == 2 && !lowZ);
    companion[kG3DX] = kG3DZ, sign[kG3DX] = 1;
    companion[kG3DY] = kG3DX, sign[kG3DY] = -1;
    companion[kG3DZ] = kG3DY, sign[kG3DZ] = 1;
    if (n == 2) {
        // The companion must not be the axis that points at the viewer, so the one axis that had
        // it as companion gets the remaining axis and the opposite sign.
        if (!lowZ) companion[kG3DX] = kG3DY, sign[kG3DX] = -1;
        if (!lowX) companion[kG3DY] = kG3DZ, sign[kG3DY] = 1;
        if (!floor) companion[kG3DZ] = kG3DX, sign[kG3DZ] = -1;
    }
    return n;
}

// ---- the circuit file --------------------------------------------------------------------------

void CG3DDoc::LoadFromWindow(const AnalysisWindow& w) {
    // Null strings in the window record become empty ones. The colouring, patch counts and angles
    // are brought into range here, so the rest of the code can rely on them; axis ranges are not
    // part of the record and come from PrepareFrom.
    Title = w.window.title ? w.window.title : "";
    AutoTitle = w.window.autoTitle;
    TextFont = w.window.font;
    BackgroundColor = w.window.background;
    IsolinesColor = w.wireGridColor;
    GridColor = w.gridColor3D;
    PlaneColor[0] = w.backgroundX;
    PlaneColor[1] = w.backgroundY;
    PlaneColor[2] = w.backgroundZ;
    PatchColor = std::clamp<int32_t>(w.colorMode, kPatchClear, kPatchGreen);
    Isolines = w.isolines != 0;
    AxisBackground = w.axisBackground != 0;
    Grid = w.grid != 0;
    Axes = w.axes != 0;
    Scales = w.scales != 0;
    Contour = w.contour != 0;
    FlashCursor = w.flashCursor != 0;
    MinorLog25 = w.minorLog25 != 0;
    PatchesX = ClampPatches(w.patchesX);
    PatchesZ = ClampPatches(w.patchesZ);
    for (int a = 0; a < 3; ++a) {
        Rotation[a] = NormalizeAngle(w.rotation[a]).value_or(0.0);
        ValueFormat[a] = w.valueFormats[a];
        ScaleFormat[a] = w.scaleFormats[a];
        // The text arrays are copied whole, so the last character is set to zero in case the
        // stored text fills the array.
        ValueFormat[a].text[sizeof ValueFormat[a].text - 1] = '\0';
        ScaleFormat[a].text[sizeof ScaleFormat[a].text - 1] = '\0';
    }
    UsesPerformance = w.zIsPerformance != 0;
    SlopeMethod = w.slopeUnit;
    WaveformExpression = w.expression ? w.expression : "";
    Source.Expression = w.function.expression ? w.function.expression : "";
    Source.XVariable = w.function.xData;
    Source.ZVariable = w.function.zData;
    Source.TemperatureCase = w.cases.temperature;
    Source.MonteCarloCase = w.cases.monteCarlo;
    for (int i = 0; i < 20; ++i) Source.StepCase[i] = w.cases.stepping[i];
}

// The counterpart of LoadFromWindow: a setting added to one has to be added to the other, or it is
// lost between saving and loading. Strings are replaced just where they differ from the stored
// ones.
void CG3DDoc::StoreToWindow(AnalysisWindow& w) const {
    w.type = kWindow3D;
    if (!w.window.title || Title != w.window.title) SetString(&w.window.title, Title.c_str());
    w.window.autoTitle = AutoTitle;
    w.window.font = TextFont;
    w.window.background = BackgroundColor;
    w.wireGridColor = IsolinesColor;
    w.gridColor3D = GridColor;
    w.backgroundX = PlaneColor[0];
    w.backgroundY = PlaneColor[1];
    w.backgroundZ = PlaneColor[2];
    w.colorMode = PatchColor;
    w.isolines = Isolines;
    w.axisBackground = AxisBackground;
    w.grid = Grid;
    w.axes = Axes;
    w.scales = Scales;
    w.contour = Contour;
    w.flashCursor = FlashCursor;
    w.minorLog25 = MinorLog25;
    w.patchesX = PatchesX;
    w.patchesZ = PatchesZ;
    for (int a = 0; a < 3; ++a) {
        w.rotation[a] = Rotation[a];
        w.valueFormats[a] = ValueFormat[a];
        w.scaleFormats[a] = ScaleFormat[a];
    }
    w.zIsPerformance = UsesPerformance;
    w.slopeUnit = SlopeMethod;
    // An empty expression is stored by freeing the string, and LoadFromWindow turns the missing
    // string back into an empty one.
    if (WaveformExpression.empty()) {
        FreeString(&w.expression);
    } else if (!w.expression || WaveformExpression != w.expression) {
        SetString(&w.expression, WaveformExpression.c_str());
    }
    if (Source.Expression.empty()) {
        FreeString(&w.function.expression);
    } else if (!w.function.expression || Source.Expression != w.function.expression) {
        SetString(&w.function.expression, Source.Expression.c_str());
    }
    w.function.xData = Source.XVariable;
    w.function.zData = Source.ZVariable;
    w.cases.temperature = Source.TemperatureCase;
    w.cases.monteCarlo = Source.MonteCarloCase;
    for (int i = 0; i < 20; ++i) w.cases.stepping[i] = Source.StepCase[i];
}
