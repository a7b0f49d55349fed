/*
 * Holds the state behind one plotted curve: it turns axis values into text, settles the FFT style
 * and the Smith scale, copies curves and looks after the device points cached per run. Those
 * cached points are good for one axis-to-device mapping only, so a remembered basis decides when
 * they are dropped. Copying starts from a default curve and brings over display state, while the
 * compiled expressions and cached runs stay with the source. The functions at the end work on a
 * whole curve array, where a PointIndex of -1 means that a curve has no point yet.
 */
#include "plots/curve.h"

#include <strings.h>

#include <utility>

#include "compiler/support.h"
#include "core/services.h"
#include "expr/compiled.h"
#include "expr/symbols.h"

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
void RunCacheEntry::Free() {
    std::vector<DeviceXY>().swap(Polyline);
    std::vector<DeviceXY>().swap(Marks);
    std::vector<DeviceXY>().swap(Tokens);
}

PlotCurve::PlotCurve() = default;
PlotCurve::~PlotCurve() = default;
PlotCurve::PlotCurve(PlotCurve&&) noexcept = default;
PlotCurve& PlotCurve::operator=(PlotCurve&&) noexcept = default;

void PlotCurve::ResetRanges() {
    DataMax[kAxisX] = DataMax[kAxisY] = WindowMax = kNoDataMax;
    DataMin[kAxisX] = DataMin[kAxisY] = WindowMin = kNoDataMin;
}

bool UsesResolutionOrSampleRate(const CompiledExpression& expr) {
    return ExpressionHasCode(expr, kTokRes) || ExpressionHasCode(expr, kTokFs);
}

// Expr is dereferenced only after IsFftCurve() holds, so an FFT curve needs its compiled Y
// expression by now, while other curves get 0 without one.
void PlotCurve::ChooseFftCurveKind() {
    Style.curveStyle = IsFftCurve() && !UsesResolutionOrSampleRate(*Expr[kAxisY]) ? 1 : 0;
}

// Empty text counts as 0 and takes the fallback, as do evaluation errors, zero, negatives and NaN,
// which the negated test catches. The text is rewritten too, so that it agrees with the number:
// "-5" becomes "1" with a scale of 1.0.
void PlotCurve::ParseSmithScale() {
    int error = 0;
    double value = SmithScaleText.empty() ? 0 : EvaluateNumericText(SmithScaleText.c_str(), &error, 0);
    if (error != 0 || !(value > 0)) {
        SmithScaleText = "1";
        value = 1.0;
    }
    SmithScale = value;
}

std::string PlotCurve::FormatAxisValue(int axis, double value) const {
    char buffer[128] = {};
    if (axis == kAxisY && IsDigital) {
        // Negative values and NaN become state 0 before the cast, since converting a negative
        // double such as -3 to an unsigned type is undefined. A fraction is cut off.
        uint64_t state = value > 0 ? static_cast<uint64_t>(value) : 0;
        // A node's state carries its drive strength above the three level
        // bits: the letter is its level's.
        if (!(ExprFlags(kAxisY) & kRadixMask) && state >= 8 && state <= 511) state &= 7;
        // Without a radix flag, state 10 arrives here as 2 and 511 as 7; 512 and above, and every
        // state with a radix flag, arrive whole.
        FormatDigitalValue(ExprFlags(kAxisY), buffer, sizeof buffer, state, DigitalFormat);
        return buffer;
    }
    // The comparison is exact: on a log axis only 1e-50 itself reads as minus infinity, and
    // neighbouring small values are formatted as numbers.
    if (!AxisLinear[axis] && value == 1e-50) return "-INF";
    // "None" puts no prefix into the axis title, so each value carries its own
    // letter; otherwise the title has it and the values go without.
    int style = PlotType == kPlotRectangular ? kFormatFixedScale | kFormatFixedScaleNoLetter : 0;
    if (PlotType == kPlotRectangular && ScaleFactorIsNone(axis)) style = kFormatFixedScale;
    FormatValueWithSpec(&ValueFormat[axis], buffer, sizeof buffer, value, style, 0);
    return buffer;
}

// Returns a reference, so the fallback for empty text is a static string that outlives the call.
const std::string& PlotCurve::ScaleFactor(int axis) const {
    static const std::string none = "None";
    return ScaleFactorText[axis].empty() ? none : ScaleFactorText[axis];
}

const std::string& PlotCurve::Units(int axis) const {
    static const std::string automatic = "Auto";
    return UnitsText[axis].empty() ? automatic : UnitsText[axis];
}

// Ignores case, and an empty scale factor counts as "None" through ScaleFactor().
bool PlotCurve::ScaleFactorIsNone(int axis) const { return strcasecmp(ScaleFactor(axis).c_str(), "None") == 0; }

void PlotCurve::Destroy() { *this = PlotCurve(); }

// Destroy() would wipe the source if a curve were copied onto itself, hence the early return.
// Whatever is not assigned below keeps its default value, so a new member that copies should show
// must be added here.
void PlotCurve::CopyFrom(const PlotCurve& source) {
    if (&source == this) return;
    Destroy();
    Style = source.Style;
    for (int a = 0; a < 2; ++a) {
        ScaleFormat[a] = source.ScaleFormat[a];
        ValueFormat[a] = source.ValueFormat[a];
        ScaleFactorText[a] = source.ScaleFactorText[a];
        UnitsText[a] = source.UnitsText[a];
        Value[a] = source.Value[a];
        RawValue[a] = source.RawValue[a];
        RealValue[a] = source.RealValue[a];
        RangeSpan[a] = source.RangeSpan[a];
        RangeLow[a] = source.RangeLow[a];
        RangeHigh[a] = source.RangeHigh[a];
        GridStep[a] = source.GridStep[a];
        MinorStep[a] = source.MinorStep[a];
        PrevRangeLow[a] = source.PrevRangeLow[a];
        PrevRangeHigh[a] = source.PrevRangeHigh[a];
        PrevGridStep[a] = source.PrevGridStep[a];
        PrevMinorStep[a] = source.PrevMinorStep[a];
        DataMax[a] = source.DataMax[a];
        DataMin[a] = source.DataMin[a];
        ExprText[a] = source.ExprText[a];
        AxisTitle[a] = source.AxisTitle[a];
        AxisTitleWidth[a] = source.AxisTitleWidth[a];
        AxisUnit[a] = source.AxisUnit[a];
        DeviceOffset[a] = source.DeviceOffset[a];
        DeviceScale[a] = source.DeviceScale[a];
        ProbeAutoScale[a] = source.ProbeAutoScale[a];
        AutoRange[a] = source.AutoRange[a];
        // From here to CursorAux the index counts the two cursors, not the axes; the loop serves
        // both because each has two entries.
        CursorX[a] = source.CursorX[a];
        CursorY[a] = source.CursorY[a];
        CursorOffset[a] = source.CursorOffset[a];
        CursorRun[a] = source.CursorRun[a];
        CursorAux[a] = source.CursorAux[a];
        AxisLinear[a] = source.AxisLinear[a];
        SingleVar[a] = source.SingleVar[a];
        SavedAscending[a] = source.SavedAscending[a];
    }
    Hidden = source.Hidden;
    SkipNextPoint = source.SkipNextPoint;
    HasNewPoint = source.HasNewPoint;
    LastState = source.LastState;
    StartOfRun = source.StartOfRun;
    PrevX = source.PrevX;
    SmithScaleText = source.SmithScaleText;
    SmithScale = source.SmithScale;
    WindowMax = source.WindowMax;
    WindowMin = source.WindowMin;
    XMaxPoint = source.XMaxPoint;
    XMinPoint = source.XMinPoint;
    PlotRect = source.PlotRect;
    CellRect = source.CellRect;
    UseFlags = source.UseFlags;
    DevicePoint = source.DevicePoint;
    PrevDevicePoint = source.PrevDevicePoint;
    XReversed = source.XReversed;
    RowIndex = source.RowIndex;
    CurveId = source.CurveId;
    ExtraText = source.ExtraText;
    PlotNumber = source.PlotNumber;
    PlotType = source.PlotType;
    IndexInPlot = source.IndexInPlot;
    DrawsYScale = source.DrawsYScale;
    SlopeMethod = source.SlopeMethod;
    NormalizeFactor = source.NormalizeFactor;
    NormalizeBySubtract = source.NormalizeBySubtract;
    NormalizeCommand = source.NormalizeCommand;
    IsDigital = source.IsDigital;
    PlotDigital = source.PlotDigital;
    for (int i = 0; i < kCurveColumnSlots; ++i) DataColumn[i] = source.DataColumn[i];
    TrackFrom = source.TrackFrom;
    DigitalLowY = source.DigitalLowY;
    DigitalHighY = source.DigitalHighY;
    PointIndex = source.PointIndex;
    DigitalFormat = source.DigitalFormat;
    LastTokenPoint = source.LastTokenPoint;
    PointSkipped = source.PointSkipped;
    Selection = source.Selection;
    ClipRegion = source.ClipRegion;
    PlotWidth = source.PlotWidth;
    PlotHeight = source.PlotHeight;
    ScaleLabelWidth = source.ScaleLabelWidth;
    LegendX = source.LegendX;
    LegendY = source.LegendY;
    XLabelX = source.XLabelX;
    XLabelY = source.XLabelY;
    PolarCenter = source.PolarCenter;
    PolarRadius = source.PolarRadius;
    PolarMax = source.PolarMax;
    // A copy shows the curve; it never evaluates it nor owns its runs.
}

// Empties the point lists but keeps the entries themselves, so the table's size and indexes stay
// as they were.
void PlotCurve::FreeRunTables() {
    for (RunCacheEntry& entry : RunTables) entry.Free();
}

// Call it once scale, offset, linearity and plot rectangle are final and before the cached points
// are used. If DeviceScale goes from 2 to 3, the old points would land in the wrong place, so all
// runs are freed; with an equal basis they are kept. Storing the new basis stops the next call
// from freeing them again.
void PlotCurve::MatchRunTablesToTransform() {
    RunTablesBasis now;
    for (int a = 0; a < 2; ++a) {
        now.Scale[a] = DeviceScale[a];
        now.Offset[a] = DeviceOffset[a];
        now.Linear[a] = AxisLinear[a];
    }
    now.Plot = PlotRect;
    if (now == TablesBasis) return;
    FreeRunTables();
    TablesBasis = now;
}

// Counts the drawn curves at the front and stops at the first one not drawn: drawn, drawn, not
// drawn, drawn gives 2. Drawn curves must therefore come first in the array.
int CountPlotted(const PlotCurveArray& curves) {
    int count = 0;
    while (count < static_cast<int>(curves.size()) && (curves[static_cast<size_t>(count)].UseFlags & kCurveDrawn))
        ++count;
    return count;
}

// Only the first curve is looked at; it answers for the whole array.
bool CurvesHaveData(const PlotCurveArray& curves, int plottedCount) {
    return plottedCount > 0 && !curves.empty() && curves.front().PointIndex >= 0;
}

// A count larger than the array is harmless, as the loop stops at whichever ends first. Afterwards
// CurvesHaveData() answers false for the same count.
void ResetPointIndices(PlotCurveArray& curves, int plottedCount) {
    for (int i = 0; i < plottedCount && i < static_cast<int>(curves.size()); ++i)
        curves[static_cast<size_t>(i)].PointIndex = -1;
}
