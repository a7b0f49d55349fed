/*
 * Turns curve values into device coordinates and settles, for curves that share a plot, their plot
 * numbers, ranges, number formats and axis texts. PrepareCurveLayout goes first: it packs the plot
 * numbers, marks digital plots, borrows and unifies ranges, and sets the formats last because they
 * follow from the ranges. SetAxisTransform then derives DeviceScale and DeviceOffset from the
 * ranges; ToDeviceValue, its integer variants and FromDevice read only those, so a changed range
 * moves nothing on screen until the transform is set again. The shared state lives in the
 * PlotCurve entries, and the axis texts read the scale letter and unit that ApplyScaleFactor
 * leaves there.
 */
#include "plots/layout.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/curvetables.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/services.h"
#include "plots/apdoc.h"
#include "plots/ranges.h"

namespace {

constexpr MessageRow kLayoutMessageRows[] = {
    {kMsgLogLinearMix, "%EWaveforms in the same graph must have the same log/linear option."},
    {kMsgPlotTypeMix, "%EWaveforms in same graph must have the same Plot Type."},
    {kMsgDifferentXExpr, "%EDifferent X expressions for the same graph."},
};

constexpr uint32_t pg_BusDisplayFlags = kRadixMask;  // any radix display shows a bus
// Returned by StateOrDevice for a digital value that is NaN, negative or above 511.
constexpr int32_t kBadState = 57;

bool pg_SameNoCase(const std::string& text, const char* other) { return strcasecmp(text.c_str(), other) == 0; }

// Both conditions count: a curve with a plot number that is not drawn takes no part in packing,
// digital marking or the group check.
bool pg_Plotted(const PlotCurve& c) { return (c.UseFlags & kCurveDrawn) != 0 && c.PlotNumber > 0; }

// Halves away from zero, the value already inside the int range.
int32_t pg_Round(double d) { return static_cast<int32_t>(d < 0 ? std::ceil(d - 0.5) : std::floor(d + 0.5)); }

// The limits are applied before the conversion, since converting a double outside the int range is
// undefined.
int32_t pg_Clamp(double d, double low, double high) {
    // NaN lands outside the plot, where clipping drops it.
    if (!(d <= high)) return static_cast<int32_t>(high);
    if (d < low) return static_cast<int32_t>(low);
    return pg_Round(d);
}

// Only the low three bits pick the letter, so 9 gives the same letter as 1. NaN, negative values
// and values above 511 give '?'.
char pg_StateChar(double v) {
    if (!(v >= 0) || v > 511) return '?';
    return kDigitalStateLetters[static_cast<int>(v) & 7];
}

// The reference magnitude of a range for the engineering scale: the span when
// the ends lie more than three decades apart, else the end that sets the
// decade.
double pg_RangeMagnitude(double low, double high) {
    // Zero has no logarithm, so -50 stands in for it and such an end lies far below the other. For
    // 0 to 5 the rounded logarithms are -50 and 1, more than 3 apart, and the span 5 is returned.
    // For 1 to 1000 they are 0 and 3, not more than 3 apart, and the high end 1000 is returned.
    // The result keeps its sign: -10 to 1 gives -10.
    const double dl = low == 0 ? -50 : std::log10(std::fabs(low));
    const double dh = high == 0 ? -50 : std::log10(std::fabs(high));
    if (std::llabs(RoundToNearest(dl) - RoundToNearest(dh)) > 3) return std::fabs(high - low);
    if ((dl > dh && dl != 0) || dh == 0) return low;
    return high;
}

void pg_SetFormatScale(FormatSpec& format, double scale, char letter) {
    format.scale = scale;
    format.scaleLetter = letter;
}

}  // namespace

// Follows the same steps as pg_RangeMagnitude, which ApplyScaleFactor uses, but is callable from
// other files. A rule changed in one must be changed in the other to keep them in step.
double RangeMagnitude(double low, double high) {
    const double dl = low == 0 ? -50 : std::log10(std::fabs(low));
    const double dh = high == 0 ? -50 : std::log10(std::fabs(high));
    if (std::fabs(std::round(dl) - std::round(dh)) > 3) return std::fabs(high - low);
    if ((dl > dh && dl != 0) || dh == 0) return low;
    return high;
}

void RegisterPlotLayoutMessages() {
    RegisterMessages(kLayoutMessageRows, static_cast<int>(sizeof kLayoutMessageRows / sizeof kLayoutMessageRows[0]));
}

// ---------------------------------------------------------------------------
// Screen transform

double PlotCurve::ToDeviceValue(int axis, double value) const {
    // A log axis places the logarithm of the value. Zero gets the bare offset, which is also the
    // place of the value 1.
    if (AxisLinear[axis]) return value * DeviceScale[axis] + DeviceOffset[axis];
    if (value == 0) return DeviceOffset[axis];
    return Log10Floored(value) * DeviceScale[axis] + DeviceOffset[axis];
}

// Limits the result to the device range, while ToDeviceInt lets coordinates run to the ends of the
// int range.
int32_t PlotCurve::ToDevice(int axis, double value) const {
    return pg_Clamp(ToDeviceValue(axis, value), kDeviceLimitLow, kDeviceLimitHigh);
}

int32_t PlotCurve::ToDeviceInt(int axis, double value, uint32_t previousState) const {
    if (axis == kAxisY && IsDigital) {
        // A bus has no single high or low level, so its point lies midway between the two.
        if (ExprFlags(kAxisY) & pg_BusDisplayFlags) return DigitalHighY + (DigitalLowY - DigitalHighY) / 2;
        const char c = pg_StateChar(value);
        const char p = pg_StateChar(static_cast<double>(previousState));
        // X and Z have no level of their own: they stay low after a '0' and are drawn high after
        // anything else. Thus '0' followed by 'X' remains at DigitalLowY, while '1' followed by
        // 'X' remains at DigitalHighY.
        const bool low = c == '0' || c == 'R' || ((c == 'X' || c == 'Z') && p == '0');
        return low ? DigitalLowY : DigitalHighY;
    }
    return pg_Clamp(ToDeviceValue(axis, value), std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
}

// For a digital Y the state itself is returned instead of a coordinate, so the caller must know
// which of the two it holds; everything else goes through ToDeviceInt.
int32_t PlotCurve::StateOrDevice(int axis, double value) const {
    if (axis == kAxisY && IsDigital) {
        if (ExprFlags(kAxisY) & pg_BusDisplayFlags) return static_cast<int32_t>(ClampToUnsigned(value));
        if (!(value >= 0) || value > 511) return kBadState;
        return static_cast<int32_t>(value);
    }
    return ToDeviceInt(axis, value);
}

double PlotCurve::FromDevice(int axis, double device) const {
    // A collapsed plot has no scale: every device point stands for the low end.
    if (DeviceScale[axis] == 0) return RangeLow[axis];
    // Undoes ToDeviceValue; on a log axis the result is still a logarithm and must be raised to a
    // power of ten.
    const double x = (device - DeviceOffset[axis]) / DeviceScale[axis];
    return AxisLinear[axis] ? x : ClampedPow10(x);
}

// Sets the scale in two stages: first one fitted to the range, then the user's factor over it if
// there is a readable one. It must run again after a range changes, or the letters belong to the
// old range.
void PlotCurve::ApplyScaleFactor(int axis) {
    if (PlotType == kPlotRectangular) {
        const double magnitude = pg_RangeMagnitude(RangeLow[axis], RangeHigh[axis]);
        ValueFormat[axis].SetScaleForValue(magnitude);
        ScaleFormat[axis].SetScaleForValue(magnitude);
    } else if (axis == kAxisX) {
        // On polar and Smith plots the X range does not describe the swept variable, so the scale
        // comes from the analysis frequency range; Y values are shown unscaled.
        const AnalysisRanges analysis = CurrentAnalysisRanges();
        const double magnitude = pg_RangeMagnitude(analysis.FLow, analysis.FHigh);
        ValueFormat[axis].SetScaleForValue(magnitude);
        ScaleFormat[axis].SetScaleForValue(magnitude);
    } else {
        pg_SetFormatScale(ValueFormat[axis], 1.0, 0);
        pg_SetFormatScale(ScaleFormat[axis], 1.0, 0);
    }
    const CompiledExpression* expr = Expr[axis].get();
    AxisUnit[axis] = expr ? AxisUnitIndex(expr->outerUnits[0], expr->outerUnits[1]) : -1;
    // "None" and "Auto" keep the engineering scale of the range: "None" shows
    // its letter on every number, "Auto" once in the axis title.
    const std::string& text = ScaleFactor(axis);
    if (pg_SameNoCase(text, "None") || pg_SameNoCase(text, "Auto")) return;
    double factor = 1.0;
    // A text that is no scale suffix, or a factor that is not positive, leaves the scale of the
    // range in force.
    if (ParseScaleSuffix(&factor, text.c_str()) <= 0 || !(factor > 0)) return;
    char letter = text[0];
    // Upper and lower case must stay apart here: 'M' is kept for MEG, which AxisUnitText spells
    // out again, and a plain M in either case becomes 'm'.
    if (strncasecmp(text.c_str(), "MEG", 3) == 0)
        letter = 'M';
    else if (letter == 'M' || letter == 'm')
        letter = 'm';
    // Numbers are multiplied by the scale, hence the reciprocal: a factor of 1000 gives 0.001, and
    // 2500 is shown as 2.5.
    pg_SetFormatScale(ValueFormat[axis], 1.0 / factor, letter);
    pg_SetFormatScale(ScaleFormat[axis], 1.0 / factor, letter);
}

// ---------------------------------------------------------------------------
// Preparing the curves

void PackPlotNumbers(PlotCurveArray& curves) {
    // Curves outside the plots keep these numbers from 10 up; plotted ones get their place within
    // the plot, from 0, in the last loop.
    for (size_t i = 0; i < curves.size(); ++i) curves[i].IndexInPlot = static_cast<int32_t>(i) + 10;
    for (int a = 1; a <= kMaxPlotGroups; ++a) {
        // Closes the gap at number a one step at a time. With plots 2 and 5, a = 1 moves them to 1
        // and 4, then a = 2 takes two passes to bring 4 down to 2. Curves that share a number move
        // together and so stay in one plot.
        for (;;) {
            bool used = false, higher = false;
            for (const PlotCurve& c : curves) {
                if (!pg_Plotted(c)) continue;
                used = used || c.PlotNumber == a;
                higher = higher || c.PlotNumber > a;
            }
            // Nothing above a gap means nothing left to move down.
            if (used || !higher) break;
            for (PlotCurve& c : curves)
                if (pg_Plotted(c) && c.PlotNumber > a) --c.PlotNumber;
        }
    }
    for (int a = 1; a <= kMaxPlotGroups; ++a) {
        int32_t index = 0;
        for (PlotCurve& c : curves)
            if (pg_Plotted(c) && c.PlotNumber == a) c.IndexInPlot = index++;
    }
}

void ComputePlotDigital(PlotCurveArray& curves) {
    for (PlotCurve& c : curves) {
        c.PlotDigital = 0;
        if (c.PlotNumber <= 0) continue;
        bool any = false, all = true;
        for (const PlotCurve& other : curves) {
            if (other.PlotNumber != c.PlotNumber || !pg_Plotted(other)) continue;
            any = any || other.IsDigital;
            all = all && other.IsDigital;
        }
        // 0 means no drawn curve of the plot is digital, 1 that all are, 2 that the plot mixes
        // both.
        c.PlotDigital = !any ? 0 : all ? 1 : 2;
    }
}

void ApplyScaleFactors(PlotCurveArray& curves, const int32_t* stopFlag) {
    for (PlotCurve& c : curves) {
        // A stop leaves the remaining curves with their earlier formats and saved ranges.
        if (stopFlag && *stopFlag) return;
        if (!(c.UseFlags & (kCurveDrawn | kCurveListed))) continue;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            c.ApplyScaleFactor(axis);
            // These copies record the ranges and steps the formats were made for.
            c.PrevRangeLow[axis] = c.RangeLow[axis];
            c.PrevRangeHigh[axis] = c.RangeHigh[axis];
            c.PrevGridStep[axis] = c.GridStep[axis];
            c.PrevMinorStep[axis] = c.MinorStep[axis];
        }
    }
}

void PrepareCurveLayout(PlotCurveArray& curves, bool sameYScales, const int32_t* stopFlag) {
    // Packing comes first, since everything after it groups curves by plot number.
    PackPlotNumbers(curves);
    ComputePlotDigital(curves);
    for (size_t i = 0; i < curves.size(); ++i) {
        PlotCurve& c = curves[i];
        if (c.PlotNumber <= 0) continue;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            // A curve whose range is to be fitted after the run has none yet, so it borrows that
            // of the first curve in its plot with a given range. Its AutoRange is unchanged, so a
            // borrowed range is never passed on to another curve.
            if (c.AutoRange[axis] != kRangeFitRun) continue;
            for (size_t j = 0; j < curves.size(); ++j) {
                const PlotCurve& other = curves[j];
                if (j == i || other.PlotNumber != c.PlotNumber || other.AutoRange[axis] == kRangeFitRun) continue;
                // Digital and analog curves do not share a Y range, though they may share X.
                if (axis == kAxisY && other.IsDigital != c.IsDigital) continue;
                c.RangeLow[axis] = other.RangeLow[axis];
                c.RangeHigh[axis] = other.RangeHigh[axis];
                break;
            }
        }
    }
    // Comes after the borrowing so that digital curves end up with this fixed Y range whatever
    // they took over.
    for (PlotCurve& c : curves) {
        if (!c.IsDigital) continue;
        c.RangeLow[kAxisY] = 0;
        c.RangeHigh[kAxisY] = 20;
    }
    UnifyRanges(curves, sameYScales);
    AssignYScaleOwners(curves, sameYScales);
    ApplyScaleFactors(curves, stopFlag);
}

// ---------------------------------------------------------------------------
// Axis transform and ranges

int DigitalBandCount(const PlotCurveArray& curves, int curve, int lineHeight) {
    const PlotCurve& c = curves[static_cast<size_t>(curve)];
    if (!c.IsDigital) return 10;
    int bands = 10;
    // Ten bands are used unless they would be lower than a text line. A plot 100 high with lines
    // of 16 gets 100 / 16 = 6 bands, but 8 digital curves raise that to 8, so each has its own
    // band.
    if (lineHeight > 0 && c.PlotHeight / 10 < lineHeight) bands = c.PlotHeight / lineHeight;
    int digital = 0;
    for (const PlotCurve& other : curves)
        if (other.IsDigital && other.PlotNumber == c.PlotNumber) ++digital;
    return std::max({bands, digital, 1});
}

// The high end is placed at origin and the low end at origin - extent for X or origin + extent for
// Y, as device Y grows downward. For a linear X range 0 to 10 with extent 500 and origin 550, the
// scale is 50 and the offset 50, so 0 lands at 50 and 10 at 550.
void SetAxisTransform(PlotCurveArray& curves, int curve, int axis, int extent, int origin, int lineHeight) {
    PlotCurve& c = curves[static_cast<size_t>(curve)];
    double lo = c.RangeLow[axis], hi = c.RangeHigh[axis];
    const double e = axis == kAxisX ? -extent : extent;
    double scale, offset;
    if (c.AxisLinear[axis]) {
        if (lo == hi) lo = 0, hi = 1;
        scale = e / (lo - hi);
        offset = origin - hi * scale;
    } else {
        // A log axis needs two different positive ends. A low end at or below zero is put five
        // decades under the high end. These repairs serve the transform and RangeSpan; RangeLow
        // and RangeHigh keep their values.
        if (hi <= 0) hi = 0.0001;
        if (lo <= 0) lo = hi * 0.00001;
        if (lo == hi) hi = hi + 0.1;
        const double ratio = lo / hi;
        scale = e / (ratio == 0 ? -50.0 : std::log10(std::fabs(ratio)));
        offset = origin - scale * (hi == 0 ? -50.0 : std::log10(std::fabs(hi)));
    }
    c.DeviceScale[axis] = scale;
    c.DeviceOffset[axis] = offset;
    c.RangeSpan[axis] = hi - lo;
    if (axis != kAxisY || !c.IsDigital) return;
    const int n = DigitalBandCount(curves, curve, lineHeight);
    // k is the curve's place among the digital curves of its plot, counted from 1, and the first
    // gets the top band. DigitalBandCount is at least the number of these curves, so n - k is
    // never negative.
    int k = 1;
    for (int i = 0; i < curve; ++i) {
        const PlotCurve& other = curves[static_cast<size_t>(i)];
        if (other.IsDigital && other.PlotNumber == c.PlotNumber) ++k;
    }
    const int l = n - k;
    // u is half a band; the trace takes the lower half and the upper half separates it from the
    // band above. With the range 0 to 20 and 10 bands u is 1: the first curve has its levels at 18
    // and 19, the second at 16 and 17.
    const double u = c.RangeSpan[kAxisY] / (2.0 * n);
    c.DigitalLowY = static_cast<int32_t>((lo + 2 * l * u) * scale + offset - 1);
    c.DigitalHighY = static_cast<int32_t>((lo + (2 * l + 1) * u) * scale + offset - 1);
}

int GridDivisionCount(const PlotCurveArray& curves, const PlotLayout& layout, int curve, int axis) {
    const PlotCurve& c = curves[static_cast<size_t>(curve)];
    int n;
    if (!c.AxisLinear[axis]) {
        if (c.RangeLow[axis] == 0) return 1;
        const double ratio = c.RangeHigh[axis] / c.RangeLow[axis];
        // One division per decade, rounded: 1 to 1000 gives 3.
        n = static_cast<int>((ratio == 0 ? -50.0 : std::log10(std::fabs(ratio))) + 0.5);
    } else if (axis == kAxisY) {
        n = layout.GridDivisions[kAxisY];
        const PlotCurve* first = &c;
        for (const PlotCurve& other : curves)
            if (other.PlotNumber == c.PlotNumber) {
                first = &other;
                break;
            }
        // Limits the divisions to one per text line so that the labels fit: a plot 100 high with
        // lines of 16 has at most 6.
        if (layout.LineHeight > 0)
            n = std::min(n, (first->PlotRect.bottom - first->PlotRect.top + 1) / layout.LineHeight);
    } else {
        n = layout.GridDivisions[kAxisX];
    }
    return std::max(n, 1);
}

int32_t StoredPointToDevice(CANDoc& document, int curve, int axis, int point) {
    const PlotCurve& c = document.Curves[size_t(curve)];
    return c.ToDeviceInt(axis, document.GetValue(c.DataColumn[axis == kAxisX ? kSlotX : kSlotY], point));
}

// Both ends are tested before either is stored, so a refused range leaves the curve unchanged. The
// order of the ends is not tested; OrderAxisRange arranges that.
bool SetAxisRange(PlotCurve& curve, int axis, double low, double high) {
    auto usable = [&](double v) {
        const double m = std::fabs(v);
        if (!curve.AxisLinear[axis] && !(v > 0)) return false;
        // NaN fails both tests. Zero is accepted on a linear axis only.
        return (m > 1e-50 && m < 1e50) || (curve.AxisLinear[axis] && v == 0);
    };
    if (!usable(low) || !usable(high)) return false;
    curve.RangeLow[axis] = low;
    curve.RangeHigh[axis] = high;
    return true;
}

void OrderAxisRange(bool ascending, PlotCurve& curve, int axis) {
    double& low = curve.RangeLow[axis];
    double& high = curve.RangeHigh[axis];
    if ((ascending && low > high) || (!ascending && low < high)) std::swap(low, high);
}

// ---------------------------------------------------------------------------
// Texts

std::string AxisUnitText(const PlotCurve& curve, int axis) {
    const std::string& factor = curve.ScaleFactor(axis);
    std::string text;
    if (!pg_SameNoCase(factor, "None") && !(axis == kAxisY && curve.IsDigital)) {
        if (pg_SameNoCase(factor, "Auto")) {
            // Uses the letter ApplyScaleFactor chose, so that must have run first. MEG is written
            // out so that it is not mistaken for m.
            const char letter = curve.ScaleFormat[axis].scaleLetter;
            if (letter == 'M')
                text = "MEG";
            else if (letter != 0 && letter != ' ')
                text = std::string(1, letter);
        } else {
            text = factor;
        }
    }
    const std::string& units = curve.Units(axis);
    if (pg_SameNoCase(units, "Auto"))
        text += UnitName(curve.AxisUnit[axis]);
    else if (!pg_SameNoCase(units, "None"))
        text += units;
    return text;
}

void BuildAxisLabel(PlotCurve& curve, int axis) {
    const std::string unit = AxisUnitText(curve, axis);
    curve.AxisTitle[axis] = unit.empty() ? curve.ExprText[axis] : curve.ExprText[axis] + " (" + unit + ")";
}

std::string FormatComplexValue(const PlotCurve& curve, const ComplexNumber& z, bool polarForm) {
    double first = z.re, second = z.im;
    const bool polar = polarForm && curve.PlotType == kPlotPolar;
    if (polar) {
        first = std::hypot(z.re, z.im);
        // The test for zero gives it the angle 0; atan2 could return 180 degrees for a negative
        // zero.
        second = z.im == 0 && z.re == 0 ? 0 : std::atan2(z.im, z.re) * 180.0 / M_PI;
    } else if (polarForm) {
        // Converts the reflection coefficient z into (1 + z) / (1 - z) times SmithScale. For z =
        // 0.5 the divisor is 0.25 and the real part 0.75 / 0.25 = 3. At z = 1 the divisor would be
        // zero.
        double divisor = (1 - z.re) * (1 - z.re) + z.im * z.im;
        if (divisor == 0) divisor = 1e-20;
        first = (1 - z.re * z.re - z.im * z.im) / divisor * curve.SmithScale;
        second = 2 * z.im / divisor * curve.SmithScale;
    }
    char a[64] = {}, b[64] = {};
    FormatValueWithSpec(&curve.ValueFormat[kAxisY], a, sizeof a, first, 0, 0);
    FormatValueWithSpec(&curve.ValueFormat[kAxisY], b, sizeof b, second, 0, 0);
    std::string text = a;
    if (polar)
        text += " ";
    else if (second >= 0)
        text += "+";
    // A negative second part brings its own minus sign, so only the plus is added above.
    text += b;
    // The degree sign is a single Latin-1 byte, not UTF-8.
    text += polar ? "\xB0" : "j";
    return text;
}

// Compares each drawn curve with the first drawn one of its plot, which is enough to make the
// whole plot agree. The first mismatch is reported against the later curve's row and ends the
// check; a stop request ends it with 0.
int CheckPlotGroups(CAPDoc& document) {
    PlotCurveArray& curves = document.Curves;
    for (size_t i = 0; i < curves.size(); ++i) {
        const PlotCurve& c = curves[i];
        if (!pg_Plotted(c)) continue;
        const PlotCurve* reference = nullptr;
        for (size_t j = 0; j < i && !reference; ++j)
            if (pg_Plotted(curves[j]) && curves[j].PlotNumber == c.PlotNumber) reference = &curves[j];
        if (!reference) continue;
        if (document.Run.StopFlag) return 0;
        int code = 0;
        if (c.PlotType != reference->PlotType)
            code = kMsgPlotTypeMix;
        else if (c.AxisLinear[kAxisX] != reference->AxisLinear[kAxisX] ||
                 c.AxisLinear[kAxisY] != reference->AxisLinear[kAxisY])
            code = kMsgLogLinearMix;
        else if (strcasecmp(c.ExprText[kAxisX].c_str(), reference->ExprText[kAxisX].c_str()) != 0)
            code = kMsgDifferentXExpr;
        if (code) return document.ReportAnalysisError(c.RowIndex, 0, code);
    }
    return 0;
}
