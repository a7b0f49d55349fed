/*
 * Works out axis ranges and grid steps of plot curves, from the limits of the analysis or the
 * extremes of the data. A fit has a fixed order: ComputeDataRanges sets raw ends, UnifyRanges
 * merges them within each plot group, and ComputeAutoScale rounds them, chooses which curves draw
 * a Y scale and may write the result into the curve rows. FitRangesAfterRun and FitRangesNow drive
 * these steps, the latter for one plot group on request. The steps share each axis's AutoRange
 * mode, which selects what is fitted and becomes fixed once no run is active or the run is paused.
 */
#include "plots/ranges.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/session.h"
#include "analysis/start.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "expr/runstate.h"
#include "expr/runvars.h"
#include "plots/store.h"

namespace {

// Step mantissas, which must stay ascending because NiceRange takes the first that fits. They go
// past 100 since a mantissa near 100 may need a larger step once the low end is rounded down to a
// multiple.
constexpr int rg_NiceSteps[] = {10, 12, 15, 16, 20, 25, 30, 40, 50, 60, 75, 80, 100, 120, 150};
// Stands in for zero or negative ends before a logarithm is taken.
constexpr double rg_LogFloor = 1e-50;
constexpr int rg_PlotGroups = 9;

// t x 10^e and value / 10^e, each rounded once.
double rg_Scale(double t, int e) { return e >= 0 ? t * std::pow(10.0, e) : t / std::pow(10.0, -e); }
double rg_Unscale(double value, int e) { return e >= 0 ? value / std::pow(10.0, e) : value * std::pow(10.0, -e); }

bool rg_IsAutomatic(int32_t mode) { return mode == kRangeFitRun || mode == kRangeFitRequest; }

// The length test at the end keeps a mere prefix from matching: "V(A" has three characters and so
// differs from "V(A)". A text of blanks alone equals only the empty text.
bool rg_SameTextNoCase(const std::string& text, const char* other) {
    // Blanks around the text do not count.
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return *other == 0;
    size_t last = text.find_last_not_of(" \t");
    return text.size() > 0 && strncasecmp(text.c_str() + first, other, last - first + 1) == 0 &&
           std::strlen(other) == last - first + 1;
}

bool rg_IsNone(const PlotCurve& curve, int axis) { return curve.ScaleFactorIsNone(axis); }

// Falls back to 1 for a zero, infinite or NaN factor, because UnifyPlotRanges divides by the
// result.
double rg_Multiplier(const PlotCurve& curve, int axis) {
    double m = curve.ScaleFormat[axis].scale;
    return rg_IsNone(curve, axis) || !(m != 0) || !std::isfinite(m) ? 1.0 : m;
}

// The curve row's X expression the DC sweep compares.
const char* rg_RowXText(const PlotCurve& curve, const AnalysisRanges& analysis) {
    // A probe curve is judged by its own X text. Otherwise null means that there is no such row,
    // while an existing row without a text gives an empty string.
    if (analysis.ProbeMode) return curve.ExprText[kAxisX].c_str();
    if (analysis.Rows == nullptr || curve.RowIndex < 0 ||
        static_cast<size_t>(curve.RowIndex) >= analysis.Rows->curves.size())
        return nullptr;
    const CurveRow* row = analysis.Rows->curves[static_cast<size_t>(curve.RowIndex)].get();
    return row && row->xExpression ? row->xExpression : "";
}

// Null when there are no rows or the index lies outside them; the slot itself may also be empty,
// so callers must test the result.
CurveRow* rg_Row(const PlotCurve& curve, AnalysisKindSettings* rows) {
    if (rows == nullptr || curve.RowIndex < 0 || static_cast<size_t>(curve.RowIndex) >= rows->curves.size())
        return nullptr;
    return rows->curves[static_cast<size_t>(curve.RowIndex)].get();
}

// Whether a curve's extremes are one value. A fitted range goes back into its
// curve row with six significant digits; ends that agree to those digits would
// read back as one number, which the next run refuses as a range. Solver
// round-off leaves a constant node voltage a few units in the last place apart.
bool rg_Flat(double low, double high) {
    // The equality test is needed for two zeros, where the strict comparison would ask whether 0
    // is less than 0. With ends 5 and 5.00001 the difference of 1e-5 is below about 5e-5, so they
    // count as flat.
    return high == low || std::fabs(high - low) < 1e-5 * std::max(std::fabs(low), std::fabs(high));
}

// The change is relative to the larger value, with gmin as the least denominator so that values
// near zero do not divide by almost nothing. From 10 to 10.00002 is 2e-6 and counts as a change.
bool rg_Changed(double previous, double current, double gmin) {
    double denominator = std::max(std::max(previous, current), gmin);
    return std::fabs(previous - current) / denominator > 1e-6;
}

std::string rg_Number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    TrimNumberZeros(text);
    StripExponentPadding(text);
    return text;
}

}  // namespace

int NiceRange(int divisions, double high, double low, double* newHigh, double* newLow, double* step) {
    const bool exchanged = low > high;
    if (exchanged) std::swap(low, high);
    // A single value gets some width first: 5 becomes 5 to 5.5, and 0 becomes 0 to 1.
    if (low == high) high = low == 0 ? 1.0 : low + 0.1 * std::fabs(low);
    // A range without positive values is solved as its mirror image and negated at the end, which
    // anchors the rounding at the end nearer zero. Thus -9.3 to -0.2 is worked out as 0.2 to 9.3.
    const bool mirrored = high <= 0;
    if (mirrored) {
        double mirroredLow = -high;
        high = -low;
        low = mirroredLow;
    }
    // At least two, since d starts at divisions - 1 and that difference is also a divisor below.
    if (divisions < 2) divisions = 2;
    const double span = high - low;
    // Spans that are not finite, or too small to scale, have no nice range.
    if (!std::isfinite(span) || !(span > 0) || !std::isfinite(low)) return -1;
    // The data must fit into d steps, one fewer than the divisions, which leaves room for the
    // shift of the low end.
    int d = divisions - 1;
    double candidate = 0;
    // Each new attempt doubles d and so tries finer candidates. With 2 divisions, -1 to 1 fails at
    // d = 1, because every candidate ends at 0; at d = 2 the candidate 1 covers it.
    for (int attempt = 0; attempt < 3; ++attempt, d *= 2) {
        const double raw = span / (d + 1);
        if (!(raw > 0) || !std::isfinite(raw)) return -1;
        // raw = m x 10^e with m in [10, 100]. Powers of ten multiply or divide
        // (never 0.1 repeated), so that steps such as 1.5 come out exact.
        int e = static_cast<int>(std::floor(std::log10(raw))) - 1;
        // The logarithm may round across a power of ten, so the exponent is corrected afterwards.
        // Each correction scales raw anew instead of m, which keeps rounding errors from adding
        // up.
        double m = rg_Unscale(raw, e);
        while (m < 10) m = rg_Unscale(raw, --e);
        while (m > 100) m = rg_Unscale(raw, ++e);
        for (int t : rg_NiceSteps) {
            // m carries the rounding of its scaling: 12.000000000000002 still takes 12.
            if (t < m * (1 - 1e-12)) continue;
            candidate = rg_Scale(t, e);
            const double base = std::floor(low / candidate) * candidate;
            if (high <= base + d * candidate) {
                // Turns the finer candidate back into the step of one requested division: for 2
                // divisions and d = 2 the ratio is 2, so candidate 1 gives step 2 and the range -1
                // to 3.
                const double ratio = static_cast<double>(d) / (divisions - 1);
                const double returnedStep = candidate * ratio;
                // In the mirrored case the covered far end becomes the low end, and the spare
                // division lies above: -9.3 to -0.2 with 5 divisions gives -10 to 2.5.
                double resultLow = mirrored ? -(base + d * candidate) : base;
                double resultHigh = resultLow + divisions * returnedStep;
                // A descending request gets descending ends back, while the step stays positive.
                if (exchanged) std::swap(resultLow, resultHigh);
                *newLow = resultLow;
                *newHigh = resultHigh;
                *step = returnedStep;
                return 0;
            }
        }
    }
    *step = candidate;
    return -1;
}

// Takes a snapshot of the limits in the run state. The open session supplies the kind only when
// the run state has none, and the rows only when its document has settings and its kind indexes
// their table; the rows follow the session's kind, not the one of the run state.
AnalysisRanges CurrentAnalysisRanges() {
    AnalysisRanges ranges;
    ranges.Kind = CurrentRunState().solver.AnalysisKind;
    ranges.Tmin = CurrentRunState().vars.tmin;
    ranges.Tmax = CurrentRunState().vars.tmax;
    ranges.FLow = CurrentRunState().vars.fmin;
    ranges.FHigh = CurrentRunState().vars.fmax;
    ranges.DcLow = CurrentRunState().vars.dcmin;
    ranges.DcHigh = CurrentRunState().vars.dcmax;
    if (analysis::AnalysisSession* open = analysis::ActiveSession()) {
        if (ranges.Kind < 0) ranges.Kind = open->kind;
        if (open->document && open->document->analysisSettings && open->kind >= 0 && open->kind < kAnalysisKindCount)
            ranges.Rows = &open->document->analysisSettings->kinds[open->kind];
    }
    return ranges;
}

// Returns 1 when the analysis decides the range, which tells ComputeAutoScale not to round it, and
// 0 when the data must decide. A curve that is not rectangular but has points also returns 1, with
// its ends left as they were.
int SetRangeFromAnalysis(PlotCurve& curve, int axis, const AnalysisRanges& analysis) {
    double& low = curve.RangeLow[axis];
    double& high = curve.RangeHigh[axis];
    int result = 0;
    if (curve.PlotType != kPlotRectangular) {
        result = curve.PointIndex >= 0 ? 1 : 0;
    } else if (curve.SingleVar[axis] == 'F' && analysis.Kind == kAnalysisAc) {
        // The list need not be sorted, so its least and greatest entries are searched for instead
        // of taking the first and last.
        if (!analysis.FrequencyList.empty()) {
            auto [least, most] = std::minmax_element(analysis.FrequencyList.begin(), analysis.FrequencyList.end());
            low = *least;
            high = *most;
        } else {
            low = analysis.FLow;
            high = analysis.FHigh;
        }
        result = 1;
    } else if (curve.SingleVar[axis] == 'T' && (IsTimeDomainAnalysis(analysis.Kind))) {
        low = analysis.Tmin;
        high = analysis.Tmax;
        result = 1;
    } else if (analysis.Kind == kAnalysisDc && axis == kAxisX) {
        // Only an X expression that is the swept input itself takes the DC limits. For an input
        // named V1 these are DCINPUT1, I(V1) and V(V1) in any letter case; an open attribute
        // dialog counts as a sweep without that test.
        bool sweep = analysis.AttributeDialogOpen;
        if (!sweep) {
            const char* text = rg_RowXText(curve, analysis);
            if (text != nullptr) {
                std::string x = text;
                sweep = rg_SameTextNoCase(x, "DCINPUT1");
                if (!sweep && !analysis.DcInputName.empty()) {
                    sweep = rg_SameTextNoCase(x, ("I(" + analysis.DcInputName + ")").c_str()) ||
                            rg_SameTextNoCase(x, ("V(" + analysis.DcInputName + ")").c_str());
                }
            }
        }
        if (sweep) {
            low = analysis.DcLow;
            high = analysis.DcHigh;
            result = 1;
        }
    }
    // A logarithmic axis cannot start at 0. This applies even when the result is 0, so the caller
    // may see a changed low end.
    if (!curve.AxisLinear[axis] && low == 0) low = 1e-9;
    // Zero divisions mean that no grid is wanted here, and the test also avoids dividing by them.
    // The step is positive even for a descending range, while the span keeps its sign.
    if (result == 1 && analysis.Divisions[axis] != 0) {
        curve.RangeSpan[axis] = high - low;
        curve.GridStep[axis] = std::fabs(curve.RangeSpan[axis] / analysis.Divisions[axis]);
    }
    return result;
}

// Marks the axis for fitting and gives it a range to show until data arrives: the analysis limits
// if they apply, else -10 to 10 on a linear axis or 1 to 10 on a logarithmic one. With 5 divisions
// the linear step is 4.
int SetDefaultRange(PlotCurve& curve, int axis, int divisions, const AnalysisRanges& analysis) {
    curve.AutoRange[axis] = kRangeFitRun;
    // Set before the call below, which overwrites it only where the analysis knows the limits.
    curve.RangeHigh[axis] = 10.0;
    int result = SetRangeFromAnalysis(curve, axis, analysis);
    if (result) return result;
    if (curve.AxisLinear[axis]) {
        curve.RangeLow[axis] = -10.0;
        curve.RangeSpan[axis] = 20.0;
        if (divisions != 0) curve.GridStep[axis] = 20.0 / divisions;
    } else {
        curve.RangeLow[axis] = 1.0;
        curve.RangeSpan[axis] = 9.0;
        curve.GridStep[axis] = 0;
    }
    return 0;
}

int SetDefaultRange(PlotCurve& curve, int axis, int divisions) {
    AnalysisRanges analysis = CurrentAnalysisRanges();
    // SetRangeFromAnalysis reads the divisions from the record and not from the argument, so they
    // have to be put there too.
    analysis.Divisions[0] = analysis.Divisions[1] = divisions;
    return SetDefaultRange(curve, axis, divisions, analysis);
}

// Hidden curves do not count, so an array of hidden curves alone passes, whereas an empty array
// does not.
bool AllCurvesHaveData(const PlotCurveArray& curves) {
    if (curves.empty()) return false;
    for (const PlotCurve& curve : curves) {
        if (curve.IsShown() && curve.PointIndex < 0) return false;
    }
    return true;
}

// Replaces the ends of automatic axes by the raw extremes of the data, always ascending; rounding
// comes later.
void ComputeDataRanges(PlotCurveArray& curves, const FitContext& context) {
    const bool fftDocument = context.DocumentKind == kDocument2D || context.DocumentKind == kDocumentFft;
    for (PlotCurve& curve : curves) {
        curve.FreeRunTables();
        if (!curve.IsShown()) continue;
        for (int a = kAxisX; a <= kAxisY; ++a) {
            // While a run is under way the X range stays put, except in performance and FFT
            // documents.
            if (a == kAxisX && context.RunActive && !context.RunPaused &&
                context.DocumentKind != kDocumentPerformance && context.DocumentKind != kDocumentFft)
                continue;
            if (a == kAxisY && curve.IsDigital) continue;
            if (!rg_IsAutomatic(curve.AutoRange[a])) continue;
            double low, high;
            if (fftDocument && curve.IsFftCurve() && curve.SingleVar[kAxisX] == 'F') {
                // The harmonics of each run, up to the harmonics asked for.
                low = kNoDataMin;
                high = kNoDataMax;
                bool counted = false;
                const int runs = context.Runs ? context.Runs->Count : 0;
                // Harmonics are limited both by the request and by half the curve's last point
                // index.
                const int limit = std::min(curve.PointIndex / 2, context.FftHarmonics);
                for (int r = 0; context.Store && r < runs && static_cast<size_t>(r) < curve.RunFirst.size() &&
                                static_cast<size_t>(r) < curve.RunLast.size();
                     ++r) {
                    const int first = curve.RunFirst[static_cast<size_t>(r)];
                    for (int p = first; p <= curve.RunLast[static_cast<size_t>(r)]; ++p) {
                        // The offset from the first point of the run is the harmonic number, so 0
                        // is the DC term.
                        const int n = p - first;
                        if (n > limit) break;
                        if (n == 0 && !context.FftIncludeDC) continue;
                        const double v = context.Store->GetValue(curve.DataColumn[a], p);
                        low = std::min(low, v);
                        high = std::max(high, v);
                        counted = true;
                    }
                }
                // Without a counted point the two sentinels would remain as ends; 0.01 to 10 is
                // also valid on a logarithmic axis.
                if (!counted) {
                    low = 0.01;
                    high = 10.0;
                }
                // A linear Y axis of harmonics starts at zero unless some value is negative.
                if (a == kAxisY && curve.AxisLinear[kAxisY] && low > 0) low = 0;
            } else if (curve.AutoRange[a] == kRangeFitRun && curve.AutoRange[1 - a] != kRangeFitRun &&
                       !curve.IsDigital) {
                low = curve.WindowMin;
                high = curve.WindowMax;
            } else {
                low = curve.DataMin[a];
                high = curve.DataMax[a];
            }
            // Widens flat data, which would otherwise leave no span to divide: 5 becomes 2.5 to
            // 10, and -4 gives -2 and -8, exchanged to -8 to -2.
            if (rg_Flat(low, high)) {
                if (low == 0) {
                    low = -1;
                    high = 1;
                } else {
                    // Constant data: an ascending range around it, also below 0.
                    low *= 0.5;
                    high *= 2;
                    if (low > high) std::swap(low, high);
                }
            }
            curve.RangeLow[a] = low;
            curve.RangeHigh[a] = high;
        }
    }
}

// Gives the curves of a plot group one common range. Ends are compared after multiplying by each
// curve's factor and divided by it again when stored: 0 to 5 at factor 1 and 0 to 2 at factor 10
// unite to 0 to 20, stored as 0 to 20 and 0 to 2.
void UnifyPlotRanges(PlotCurveArray& curves, int firstAxis, int lastAxis) {
    for (PlotCurve& curve : curves) {
        ApplyScaleFactor(curve, kAxisX);
        ApplyScaleFactor(curve, kAxisY);
    }
    for (int group = 1; group <= rg_PlotGroups; ++group) {
        for (int a = firstAxis; a <= lastAxis; ++a) {
            bool any = false, exchanged = false;
            double low = 0, high = 0, step = 0;
            for (const PlotCurve& curve : curves) {
                if (!curve.IsShown() || curve.PlotNumber != group || (curve.IsDigital && a != kAxisX)) continue;
                const double m = rg_Multiplier(curve, a);
                double l = curve.RangeLow[a] * m, h = curve.RangeHigh[a] * m;
                if (!any) {
                    any = true;
                    // The first curve that counts decides whether the common range runs downwards;
                    // later ones only widen it.
                    if (l > h) {
                        std::swap(l, h);
                        exchanged = true;
                    }
                    low = l;
                    high = h;
                    step = curve.GridStep[a];
                } else {
                    if (l > h) std::swap(l, h);
                    low = std::min(low, l);
                    high = std::max(high, h);
                    step = std::max(step, curve.GridStep[a]);
                }
            }
            // Without this a group that has no contributing curve would have its ranges
            // overwritten with zeros.
            if (!any) continue;
            double l = low, h = high;
            if (exchanged) std::swap(l, h);
            // Hidden and digital curves of the group receive the result as well, although they may
            // not have contributed to it.
            for (PlotCurve& curve : curves) {
                if (curve.PlotNumber != group) continue;
                const double m = rg_Multiplier(curve, a);
                curve.RangeLow[a] = l / m;
                curve.RangeHigh[a] = h / m;
                curve.GridStep[a] = step;
            }
        }
    }
}

void UnifyRanges(PlotCurveArray& curves, bool sameYScales) {
    // X is always shared within a plot group, Y only on request.
    UnifyPlotRanges(curves, kAxisX, sameYScales ? kAxisY : kAxisX);
}

// Decides which curves draw their own Y scale. With separate scales, curves of one plot at 0 to 5,
// 0 to 5 and 0 to 10 lead to two scales, drawn by the first and the third.
void AssignYScaleOwners(PlotCurveArray& curves, bool sameYScales) {
    bool seen[rg_PlotGroups + 1] = {};
    for (size_t i = 0; i < curves.size(); ++i) {
        PlotCurve& curve = curves[i];
        // Plot numbers outside the table share entry 0, which keeps the index in bounds.
        const int group = curve.PlotNumber >= 0 && curve.PlotNumber <= rg_PlotGroups ? curve.PlotNumber : 0;
        if (!curve.IsShown() || curve.IsDigital) {
            curve.DrawsYScale = 0;
            continue;
        }
        bool draws;
        if (curve.IndexInPlot == 0) {
            draws = true;
        } else if (sameYScales) {
            draws = !seen[group];
        } else {
            bool shares = false;
            for (size_t j = 0; j < i && !shares; ++j) {
                const PlotCurve& earlier = curves[j];
                // The ends are compared exactly, and format text and factor must agree too, since
                // one drawn scale has to be right for both curves.
                shares = earlier.PlotNumber == curve.PlotNumber && earlier.IsShown() && !earlier.IsDigital &&
                         earlier.RangeLow[kAxisY] == curve.RangeLow[kAxisY] &&
                         earlier.RangeHigh[kAxisY] == curve.RangeHigh[kAxisY] &&
                         std::strncmp(earlier.ScaleFormat[kAxisY].text, curve.ScaleFormat[kAxisY].text,
                                      sizeof curve.ScaleFormat[kAxisY].text) == 0 &&
                         rg_Multiplier(earlier, kAxisY) == rg_Multiplier(curve, kAxisY);
            }
            draws = !shares || !seen[group];
        }
        curve.DrawsYScale = draws ? 1 : 0;
        if (draws) seen[group] = true;
    }
}

// Works in two passes: the first rounds automatic ranges and compares them with the last retained
// ones, the second repairs, stores and fixes them. Returns 1 when an end moved noticeably, and 0
// at once when a shown curve has no data.
int ComputeAutoScale(PlotCurveArray& curves, const FitContext& context, bool applyFormats) {
    if (!AllCurvesHaveData(curves)) return 0;
    int changed = 0;
    AnalysisRanges analysis = context.Analysis;
    analysis.Divisions[0] = context.GridDivisions[0];
    analysis.Divisions[1] = context.GridDivisions[1];
    for (PlotCurve& curve : curves) {
        if (!curve.IsShown()) continue;
        for (int a = kAxisX; a <= kAxisY; ++a) {
            if (!rg_IsAutomatic(curve.AutoRange[a])) continue;
            double& low = curve.RangeLow[a];
            double& high = curve.RangeHigh[a];
            if (a == kAxisX && curve.IsFftCurve() && curve.SingleVar[kAxisX] == 'F') {
                // Counts the intervals between harmonics: 10 harmonics give 10 steps from 0 with
                // DC, but 9 from 1 without it.
                const int n = context.FftHarmonics - (context.FftIncludeDC ? 0 : 1);
                if (context.GridDivisions[kAxisX] != 0 && n > 0) curve.GridStep[a] = (high - low) / n;
                continue;
            }
            // The call must stay first in this condition, because it also writes the range and
            // grid step of axes that the later tests exclude from rounding.
            if (SetRangeFromAnalysis(curve, a, analysis) == 0 && !(a == kAxisY && curve.IsDigital) && low != high) {
                curve.FreeRunTables();
                // The step starts at 0 because NiceRange can fail before writing it.
                double niceHigh = 0, niceLow = 0, step = 0;
                if (curve.AxisLinear[a]) {
                    if (NiceRange(context.GridDivisions[a], high, low, &niceHigh, &niceLow, &step) == 0) {
                        low = niceLow;
                        high = niceHigh;
                    }
                    curve.GridStep[a] = step;
                } else {
                    // A logarithmic axis is rounded in its exponents, and the ends are raised back
                    // to powers of ten; its grid step is not changed here.
                    const double logHigh = std::log10(std::max(high, rg_LogFloor));
                    const double logLow = std::log10(std::max(low, rg_LogFloor));
                    if (NiceRange(context.GridDivisions[a], logHigh, logLow, &niceHigh, &niceLow, &step) == 0) {
                        low = std::pow(10.0, niceLow);
                        high = std::pow(10.0, niceHigh);
                    }
                }
            }
            if (rg_Changed(curve.PrevRangeLow[a], low, context.Gmin) ||
                rg_Changed(curve.PrevRangeHigh[a], high, context.Gmin))
                changed = 1;
        }
    }
    // Has to follow the rounding, as it compares the Y ranges of the curves.
    AssignYScaleOwners(curves, context.SameYScales);
    // During a live run the automatic mode stays on so that later calls can fit again.
    const bool fixNow = !context.RunActive || context.RunPaused;
    for (PlotCurve& curve : curves) {
        for (int a = kAxisX; a <= kAxisY; ++a) {
            double& low = curve.RangeLow[a];
            double& high = curve.RangeHigh[a];
            if (curve.AutoRange[a] == kRangeFitRun) {
                if (!curve.AxisLinear[a]) {
                    // Both ends must be positive here: -3 to -2 becomes 1e-9 to 1e-4.
                    if (high <= 0) high = 1e-4;
                    if (low <= 0) low = high * 1e-5;
                    if (low > high) std::swap(low, high);
                }
                if (low == high) {
                    low -= 1;
                    high += 1;
                }
                if (context.DocumentKind == kDocument2D && !context.ProbeMode) {
                    if (CurveRow* row = rg_Row(curve, context.Rows)) {
                        const char* text = a == kAxisX ? row->xRange : row->yRange;
                        // A row that says AutoAlways keeps that word; storing numbers over it
                        // would end the automatic fit in later runs.
                        if (!rg_SameTextNoCase(text ? text : "", "AutoAlways")) {
                            // The open analysis learns that the run, not the user, set these texts.
                            analysis::AnalysisSession* session = analysis::ActiveSession();
                            if (session) session->NoteRangeFitting(*row, a, false);
                            RetainCurveRange(*row, curve, a);
                            if (session) session->NoteRangeFitting(*row, a, true);
                        }
                    }
                }
                // Retained for the change test of the next call. Only a run fit gets here, so a
                // user's fit request alters neither these values nor the row.
                curve.PrevRangeLow[a] = low;
                curve.PrevRangeHigh[a] = high;
                curve.PrevGridStep[a] = curve.GridStep[a];
                curve.PrevMinorStep[a] = curve.MinorStep[a];
            }
            if (applyFormats) ApplyScaleFactor(curve, a);
            if (fixNow) curve.AutoRange[a] = kRangeFixed;
        }
    }
    return changed;
}

// Missing data or a failed run gives 0 even with force; otherwise force reports a change
// regardless of the comparison.
int FitRangesAfterRun(PlotCurveArray& curves, const FitContext& context, bool force) {
    if (!AllCurvesHaveData(curves) || context.RunFailed) return 0;
    ComputeDataRanges(curves, context);
    // Merging comes before rounding so that the curves of a plot are rounded from the same data
    // span.
    UnifyRanges(curves, context.SameYScales);
    int changed = ComputeAutoScale(curves, context, true);
    return changed || force ? 1 : 0;
}

// Fits the chosen axes of the current curve's plot group at once and does nothing for an index
// outside the array.
void FitRangesNow(PlotCurveArray& curves, const FitContext& context, int currentCurve, const int scaleAxis[2],
                  bool applyFormats) {
    if (currentCurve < 0 || static_cast<size_t>(currentCurve) >= curves.size()) return;
    const int group = curves[static_cast<size_t>(currentCurve)].PlotNumber;
    auto inGroup = [&](const PlotCurve& curve) { return curve.IsShown() && curve.PlotNumber == group; };
    for (PlotCurve& curve : curves) {
        if (!inGroup(curve)) continue;
        for (int a = kAxisX; a <= kAxisY; ++a) {
            if (!scaleAxis[a]) continue;
            // The fit produces ascending ends, so the direction is noted now and restored by the
            // last loop: an axis running from 10 down to 0 stays descending.
            curve.SavedAscending[a] = curve.RangeLow[a] < curve.RangeHigh[a] ? 1 : 0;
            curve.AutoRange[a] = kRangeFitRequest;
        }
    }
    ComputeDataRanges(curves, context);
    UnifyRanges(curves, context.SameYScales);
    ComputeAutoScale(curves, context, applyFormats);
    for (PlotCurve& curve : curves) {
        if (!inGroup(curve)) continue;
        for (int a = kAxisX; a <= kAxisY; ++a) {
            if (!scaleAxis[a]) continue;
            const bool ascending = curve.SavedAscending[a] != 0;
            if ((ascending && curve.RangeLow[a] > curve.RangeHigh[a]) ||
                (!ascending && curve.RangeLow[a] < curve.RangeHigh[a]))
                std::swap(curve.RangeLow[a], curve.RangeHigh[a]);
        }
    }
}

// Asks for a rescale at most once past each of the two marks. A jump from 0.2 to 0.6 sets both
// flags but yields one rescale; the flags are never cleared here, so the caller must do that for a
// new run.
bool RescaleDue(int runCount, bool probeMode, double fraction, int* rescaledQuarter, int* rescaledHalf) {
    if (runCount != 1 || probeMode) return false;
    bool due = false;
    if (fraction > 0.25 && !*rescaledQuarter) {
        *rescaledQuarter = 1;
        due = true;
    }
    if (fraction > 0.5 && !*rescaledHalf) {
        *rescaledHalf = 1;
        due = true;
    }
    return due;
}

void ApplyScaleFactor(PlotCurve& curve, int axis) { curve.ApplyScaleFactor(axis); }

// The high end comes first and a low end of 0 is left out: 5 and -5 give "5,-5", 5 and 0 give "5".
std::string FormatRangeText(double high, double low) {
    std::string text = rg_Number("%.6g", high);
    if (low != 0) text += "," + rg_Number("%.6g", low);
    return text;
}

// Writes the range and grid into the row as text, so at most six significant digits survive; a
// grid step of 0 becomes an empty text.
void RetainCurveRange(CurveRow& row, const PlotCurve& curve, int axis) {
    std::string range = FormatRangeText(curve.RangeHigh[axis], curve.RangeLow[axis]);
    std::string grid = curve.GridStep[axis] != 0 ? rg_Number("%g", curve.GridStep[axis]) : std::string();
    SetString(axis == kAxisX ? &row.xRange : &row.yRange, range.c_str());
    SetString(axis == kAxisX ? &row.gridX : &row.gridY, grid.c_str());
}
