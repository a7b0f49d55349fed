/*
 * Moves the two cursors of a plot window along its curves and from branch to branch. A key or a
 * newly chosen function goes through MoveCursorByMode, which works out a target point or X value
 * and hands it to a CursorPlacer; DocumentCursorPlacer passes it on to CANDoc::MoveCursor, which
 * also carries the other curves along. Each curve keeps its own cursor state: the branch, the
 * offset inside that branch and the X and Y shown. The search functions only look, reporting -1
 * when nothing fits, so a failed search leaves the cursors where they were. Key moves need the
 * document in cursor mode and a valid current curve.
 */
#include "plots/cursors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/numout.h"
#include "core/preferences.h"
#include "core/services.h"

namespace {

// The document's store as the interpolation reads it.
class cu_Source final : public CurvePointSource {
public:
    explicit cu_Source(CANDoc& doc) : doc_(doc) {}
    double Value(int column, int index) override { return doc_.GetValue(column, index); }
    std::string DigitalText(const NumericCurve&, double) override { return {}; }

private:
    CANDoc& doc_;
};

bool cu_Complex(const PlotCurve& c) { return c.PlotType == kPlotPolar || c.PlotType == kPlotSmith; }

bool cu_ValidCurve(const CANDoc& doc, int curve) { return curve >= 0 && curve < doc.CurveCount(); }

// Branches the curve records bounds for.
int cu_RunCount(const CANDoc& doc, const PlotCurve& c) {
    // Taking the smallest of the three counts keeps every run below the result a valid index for
    // cu_First and cu_Last, which do no checking themselves.
    const size_t n = std::min({static_cast<size_t>(std::max(doc.Runs.Count, 0)), c.RunFirst.size(), c.RunLast.size()});
    return static_cast<int>(n);
}

int cu_First(const PlotCurve& c, int run) { return c.RunFirst[static_cast<size_t>(run)]; }
int cu_Last(const PlotCurve& c, int run) { return c.RunLast[static_cast<size_t>(run)]; }

// Adding count before the second remainder turns a step below zero into the last branch: run -1 of
// 3 gives 2, and run 3 gives 0. With no branches the result is -1.
int cu_WrapRun(int run, int count) {
    if (count <= 0) return -1;
    return ((run % count) + count) % count;
}

// Log flags of InterpolateAtX: 1 the search column, 2 the value column.
int cu_LogFlags(bool searchLog, bool valueLog) { return (searchLog ? 1 : 0) | (valueLog ? 2 : 0); }

// Zero, negative and NaN values all become state 0, which also avoids converting a negative double
// to an unsigned integer. The mask keeps the index within 0 to 7, so a stored 10 reads as state 2.
char cu_StateLetter(double value) {
    const uint64_t state = value > 0 ? static_cast<uint64_t>(value) : 0;
    return kDigitalStateLetters[state & 7];
}

// Holds references to the document and the curve, so it must not outlive them. The columns are
// picked once by the caller, which lets the searches treat complex and ordinary curves alike.
struct cu_Search {
    CANDoc& doc;
    const PlotCurve& curve;
    int xColumn, yColumn;

    double X(int i) { return doc.GetValue(xColumn, i); }
    double Y(int i) { return doc.GetValue(yColumn, i); }

    // Next Simulation Data Point: a step along the branch (wrapping at its
    // ends), or the nearer point at the same X on a neighbouring branch.
    int NextDataPoint(int p, int run, int step, int branchStep) {
        const int count = cu_RunCount(doc, curve);
        if (branchStep != 0) {
            // The target wraps, so moving on from the last branch arrives at the first one.
            const int target = cu_WrapRun(run + branchStep, count);
            if (target < 0) return -1;
            const int first = cu_First(curve, target), last = cu_Last(curve, target);
            if (last < first) return -1;
            const double v = X(p);
            // Looks for the first segment whose ends enclose the old X, whether X rises or falls
            // along the branch, and takes the nearer end; a tie goes to the earlier point.
            for (int i = first; i < last; ++i) {
                const double a = X(i), b = X(i + 1);
                if ((a <= v && v <= b) || (b <= v && v <= a)) return std::fabs(b - v) < std::fabs(a - v) ? i + 1 : i;
            }
            return v < X(first) ? first : last;
        }
        const int first = cu_First(curve, run), last = cu_Last(curve, run);
        // Points before TrackFrom are passed over when stepping. With first 100, last 199 and
        // TrackFrom 5, a step right from 199 lands on 105 and a step left from 105 lands on 199.
        // The clamp to last covers a branch shorter than TrackFrom.
        const int low = std::min(first + std::max(curve.TrackFrom, 0), last);
        int r = p + step;
        if (r > last) r = low;
        if (r < low) r = last;
        return r;
    }

    // The first point with the largest (high) or smallest Y of [first, last].
    int Extreme(int first, int last, bool high) {
        if (last < first) return -1;
        int best = first;
        double value = Y(first);
        for (int i = first + 1; i <= last; ++i) {
            const double y = Y(i);
            // The strict comparison keeps the earliest point when several share the extreme value.
            if (high ? y > value : y < value) {
                value = y;
                best = i;
            }
        }
        return best;
    }

    // Peak, Valley and Inflection: the next turn of the trend in the
    // direction, wrapping once round the branch back to p.
    int Turn(int p, int run, int step, int function) {
        // Needs a step of 1 or -1: with zero the scan would stay on p and the loop would not end.
        // FindCursorPoint replaces a zero step before calling.
        const int first = cu_First(curve, run), last = cu_Last(curve, run);
        const bool peakLike = function == kCursorPeak || function == kCursorInflection;
        // Inflection follows the size of the slope, which takes two points, so its first sample is
        // only a placeholder. Comparing from the third sample keeps that placeholder out of the
        // trend; plain Y values can be compared from the second.
        const int compareFrom = function == kCursorInflection ? 3 : 2;
        int i = p, prev = -1, count = 0, trend = 0;  // trend: 1 rising, -1 falling
        double prevF = 0;
        bool wrapped = false;
        for (;;) {
            double f = 0;
            if (function == kCursorInflection) {
                if (prev >= 0) {
                    const double dx = X(prev) - X(i);
                    f = dx == 0 ? 0 : std::fabs((Y(prev) - Y(i)) / dx);
                }
            } else {
                f = Y(i);
            }
            ++count;
            if (count >= compareFrom) {
                // A turn shows only one sample late, so the answer is the previous point. Equal
                // values leave the trend alone: for Y values 1, 3, 3, 2 the peak reported is the
                // second 3, the last point of the plateau in scan direction. For slopes 1, 3, 2
                // the result is the far end of the segment with slope 3.
                if (f < prevF) {
                    if (trend == 1 && peakLike) return prev;
                    trend = -1;
                } else if (f > prevF) {
                    if (trend == -1 && function == kCursorValley) return prev;
                    trend = 1;
                }
            }
            prevF = f;
            prev = i;
            // After the wrap, arriving at p again means the whole branch has been tried.
            if (wrapped && i == p) break;
            i += step;
            if (i > last || i < first) {
                if (wrapped) break;  // a start the wrapped scan cannot meet again
                // A branch end counts as a turn when the trend was still heading towards it, so a
                // curve rising up to its last point has its peak there.
                const int end = i - step;
                if (trend == -1 && function == kCursorValley) return end;
                if (trend == 1 && peakLike) return end;
                wrapped = true;
                // The scan goes on one point in from the opposite end. Clearing prev, count and
                // trend below keeps values from the two ends of the branch from being compared as
                // if they were neighbours. A branch of one point leaves the loop here.
                i = step > 0 ? first + 1 : last - 1;
                if (i > last || i < first) break;
                prev = -1;
                count = 0;
                trend = 0;
            }
        }
        // No turn was found: Inflection stays at the start point, while Peak and Valley fall back
        // to the branch's highest or lowest point.
        if (function == kCursorInflection) return p;
        return Extreme(first, last, function == kCursorPeak);
    }
};

}  // namespace

// The axis number doubles as the slot number for ordinary curves and as an offset from
// kSlotXRealValue for polar and Smith curves, so the order of the slots must match that of the
// axes.
int CursorColumn(const PlotCurve& curve, int axis) {
    return curve.DataColumn[cu_Complex(curve) ? kSlotXRealValue + axis : axis];
}

// Reverses what SetCursorRun stores: run start 100 and offset 5 give point 105. Gives -1 when the
// stored run is no longer among the curve's branches.
int CursorPoint(const CANDoc& doc, int curve, int cursor) {
    if (!cu_ValidCurve(doc, curve) || cursor < 0 || cursor > 1) return -1;
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    const int run = c.CursorRun[cursor];
    if (run < 0 || run >= cu_RunCount(doc, c)) return -1;
    return cu_First(c, run) + c.CursorOffset[cursor];
}

// Stores the point as a branch and an offset from its start. A point in no branch of the curve
// leaves the old position untouched.
int SetCursorRun(CANDoc& doc, int curve, int cursor, int point) {
    if (!cu_ValidCurve(doc, curve) || cursor < 0 || cursor > 1) return -1;
    PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    const int run = FindRunOfPoint(point, c, doc.Runs);
    if (run < 0) return -1;
    c.CursorRun[cursor] = run;
    c.CursorOffset[cursor] = point - cu_First(c, run);
    return run;
}

void FollowNewestPoint(CANDoc& doc, int curve, int runPointIndex) {
    if (doc.modeCommand != kPlotModeCursor || !cu_ValidCurve(doc, curve)) return;
    PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    if (!c.HasPoint()) return;
    // The first tracked point of a run sets cursor 0 through the full move, which also takes other
    // curves along. Cursor 1 then follows each new point in this curve's record alone, using the
    // values already at hand instead of searching for them.
    if (runPointIndex == c.TrackFrom) doc.MoveCursor(curve, 0, c.PointIndex);
    if (SetCursorRun(doc, curve, 1, c.PointIndex) < 0) return;
    doc.ActiveCursor = 1;
    c.CursorX[1] = c.Value[kAxisX];
    c.CursorY[1] = c.Value[kAxisY];
}

int FindCursorPoint(CANDoc& doc, int start, int direction, int curve, int function) {
    if (doc.modeCommand != kPlotModeCursor || !cu_ValidCurve(doc, curve)) return -1;
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    int run = FindRunOfPoint(start, c, doc.Runs);
    if (run < 0) return -1;
    // A direction sets either step or branchStep, not both; kCursorStepNone leaves both at zero.
    int step = direction == kCursorStepLeft ? -1 : direction == kCursorStepRight ? 1 : 0;
    const int branchStep = direction == kCursorBranchNext ? 1 : direction == kCursorBranchPrevious ? -1 : 0;
    cu_Search search{doc, c, CursorColumn(c, kAxisX), CursorColumn(c, kAxisY)};
    int p = start;
    switch (function) {
    case kCursorNextDataPoint: return search.NextDataPoint(p, run, step, branchStep);
    case kCursorPeak:
    case kCursorValley:
    case kCursorInflection:
        // A branch move first jumps to the neighbouring branch and then scans to the right.
        // Starting one point before the landing point lets that point itself qualify: landing on
        // 50 starts at 49, so a rise to 50 and a fall to 51 reports 50 as the peak.
        if (step == 0) {
            if (branchStep == 0) return -1;
            p = search.NextDataPoint(p, run, 0, branchStep);
            if (p < 0) return -1;
            run = FindRunOfPoint(p, c, doc.Runs);
            p = std::max(p - 1, cu_First(c, run));
            step = 1;
        }
        return search.Turn(p, run, step, function);
    case kCursorHigh:
    case kCursorLow:
        // Left and right search the present branch again; only the two branch directions change
        // which branch is searched.
        if (branchStep != 0) {
            p = search.NextDataPoint(p, run, 0, branchStep);
            if (p < 0) return -1;
            run = FindRunOfPoint(p, c, doc.Runs);
        }
        return search.Extreme(cu_First(c, run), cu_Last(c, run), function == kCursorHigh);
    case kCursorGlobalHigh:
    // These bounds are point indices of the whole store, not of one branch, so the search can run
    // across several branches.
    case kCursorGlobalLow: return search.Extreme(std::max(c.TrackFrom, 0), c.PointIndex, function == kCursorGlobalHigh);
    default: return -1;
    }
}

// Finds the segment of one branch in which the slot's column passes the level. Returns the
// segment's first point and puts the X of the crossing in out, which is left unchanged on failure.
int FindLevel(CANDoc& doc, int curve, double level, int slot, int startOffset, int run, double* out) {
    if (!cu_ValidCurve(doc, curve) || slot < 0 || slot >= kCurveColumnSlots) return -1;
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    if (run < 0 || run >= cu_RunCount(doc, c)) return -1;
    const int first = cu_First(c, run), last = cu_Last(c, run);
    if (last < first) return -1;
    const int column = c.DataColumn[slot];
    const bool digital = c.IsDigital && slot == kSlotY;
    const char levelLetter = cu_StateLetter(level);
    // An analog match is a segment from j to j + 1 that encloses the level in either direction,
    // ends included. A digital match compares the state letter at j alone, as there is nothing to
    // interpolate between states.
    auto matches = [&](int j) {
        if (digital) return cu_StateLetter(doc.GetValue(column, j)) == levelLetter;
        const double a = doc.GetValue(column, j), b = doc.GetValue(column, j + 1);
        return (a <= level && level <= b) || (a > level && level >= b);
    };
    const int start = first + std::clamp(startOffset, 0, last - first);
    int found = -1;
    // Searches from the start offset to the end, then from the branch's first point up to the
    // start. Both loops stop before last because a match reads j + 1, so a branch with a single
    // point has no match.
    for (int j = start; j < last && found < 0; ++j)
        if (matches(j)) found = j;
    for (int j = first; j < start && found < 0; ++j)
        if (matches(j)) found = j;
    if (found < 0) return -1;
    const int xSlot = cu_Complex(c) && slot >= kSlotXRealValue ? kSlotXRealValue : kSlotX;
    const int xColumn = c.DataColumn[xSlot];
    // When the level is itself an X value the crossing needs no interpolation, and returning it
    // unchanged avoids rounding.
    if (slot == xSlot) {
        *out = level;
    } else if (digital) {
        *out = doc.GetValue(xColumn, found);
    } else {
        // The usual roles are swapped: Y is the column searched and X the value wanted, so the log
        // flags are swapped as well. Passing found and found + 1 as bounds ties the result to the
        // segment just matched.
        cu_Source source(doc);
        InterpolateAtX(source, out, level, false, column, xColumn, found + 1, found,
                       cu_LogFlags(!c.AxisLinear[kAxisY], !c.AxisLinear[kAxisX]));
    }
    return found;
}

// The start point chooses the branch and is where the search begins. If it lies in no branch, the
// stored Y at that point is used as it is.
int InterpolateCurveAtX(CANDoc& doc, int curve, double x, int start, double* y) {
    if (!cu_ValidCurve(doc, curve)) return -1;
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    int run = FindRunOfPoint(start, c, doc.Runs);
    const int yColumn = CursorColumn(c, kAxisY);
    if (run < 0) {
        *y = doc.GetValue(yColumn, start);
        return start;
    }
    cu_Source source(doc);
    return InterpolateAtX(source, y, x, c.IsDigital != 0, CursorColumn(c, kAxisX), yColumn, cu_Last(c, run), start,
                          cu_LogFlags(!c.AxisLinear[kAxisX], !c.AxisLinear[kAxisY]));
}

double NextInterpolatedX(const PlotCurve& curve, double x, int direction, bool minorLogGrids) {
    const double low = std::min(curve.RangeLow[kAxisX], curve.RangeHigh[kAxisX]);
    const double high = std::max(curve.RangeLow[kAxisX], curve.RangeHigh[kAxisX]);
    const int step = direction == kCursorStepLeft ? -1 : direction == kCursorStepRight ? 1 : 0;
    if (curve.AxisLinear[kAxisX]) {
        if (!(high > low)) return x;
        // The grid is a hundredth of a power of ten near the range's width. A range of 0 to 5 has
        // a logarithm of about 0.7, rounded up to 1, so the grid is 0.1; a step right from 1.23
        // rounds to 12 steps, adds one and gives 1.3. Without a left or right direction, x just
        // snaps to the nearest grid value.
        const double l = std::log10(high - low);
        const double e = l > 0 ? std::ceil(l) : std::floor(l);
        const double grid = std::pow(10.0, e) * 0.01;
        // Whole steps are counted as integers so that repeated moves do not drift.
        const double k = std::round(x / grid) + step;
        return k * grid;
    }
    if (!(low > 0) || !(high > 0)) return x;
    // The small margin keeps a grid line that belongs exactly at the upper limit from being lost
    // to rounding in the power or the product.
    const double top = high * 1.000001;
    std::optional<double> lastBelow, firstNotBelow, firstAbove;
    // Starts at the decade at or below the lower limit, so a range from 20 begins with the line at
    // 10. The bound on e ends the loop even if the upper limit is infinite.
    for (int e = static_cast<int>(std::floor(std::log10(low))); e < 400; ++e) {
        const double decade = std::pow(10.0, e);
        if (decade > top) break;
        for (int m = 1; m <= 9; ++m) {
            const double v = m * decade;
            if (v > top) break;
            const double next = (m + 1) * decade;
            // Without minor grids only the decade lines count, plus the last line within the
            // range: up to 500 that gives 100 and then 500, because 600 is past the top.
            const bool counted = m == 1 || next > top || minorLogGrids;
            if (!counted) continue;
            if (v < x) lastBelow = v;
            if (v >= x && !firstNotBelow) firstNotBelow = v;
            if (v > x && !firstAbove) firstAbove = v;
        }
    }
    std::optional<double> chosen;
    if (step > 0) {
        chosen = firstAbove;
    } else if (step < 0) {
        // With no line to the left, the first line at or above x is taken. With none to the right,
        // chosen stays empty and x is returned unchanged.
        chosen = lastBelow ? lastBelow : firstNotBelow;
    } else {
        chosen = firstNotBelow;
    }
    return chosen ? *chosen : x;
}

// ---- moving --------------------------------------------------------------------------------

int CANDoc::MoveCursor(int curve, int cursor, int point, std::optional<double> xValue) {
    if (!cu_ValidCurve(*this, curve) || cursor < 0 || cursor > 1) return -1;
    PlotCurve& r = Curves[static_cast<size_t>(curve)];
    const int run = FindRunOfPoint(point, r, Runs);
    if (run < 0) return -1;
    // A given X lets the cursor stand between two data points, while the point tells which branch
    // and segment it belongs to.
    const double x = xValue ? *xValue : GetValue(CursorColumn(r, kAxisX), point);
    SetCursorRun(*this, curve, cursor, point);
    CurrentRun = run;
    const bool align = Prefs().alignCursors != 0;
    const bool rComplex = cu_Complex(r);
    cu_Source source(*this);
    int result = point;
    // Reaches at least up to the curve asked for, even if it lies past the plotted ones, but not
    // beyond the curves that exist.
    const int limit = std::min(std::max(PlottedCount, curve + 1), CurveCount());
    for (int i = 0; i < limit; ++i) {
        PlotCurve& c = Curves[static_cast<size_t>(i)];
        if (i != curve) {
            // Curves in no plot are left out, and without the alignCursors preference only those
            // in the same plot follow. The curve asked for is exempt from both tests.
            if (c.PlotNumber == 0) continue;
            if (!align && c.PlotNumber != r.PlotNumber) continue;
        }
        const bool iComplex = cu_Complex(c);
        // Each curve gets its own copy, so converting or limiting X for one curve does not shift
        // the next.
        double xi = x;
        if (i != curve && rComplex != iComplex) {
            // A curve of the other kind stands where r's X column has the value X.
            InterpolateAtX(source, &xi, x, false, CursorColumn(r, kAxisX), CursorColumn(c, kAxisX), cu_Last(r, run),
                           point, cu_LogFlags(!r.AxisLinear[kAxisX], !c.AxisLinear[kAxisX]));
            if (iComplex) c.CursorAux[cursor] = x;
        }
        const int yColumn = CursorColumn(c, kAxisY);
        double y = 0;
        int q = 0;
        // With at most one point stored there is nothing to interpolate, so the values at index 0
        // are taken directly.
        if (c.PointIndex <= 0) {
            y = GetValue(yColumn, 0);
            if (iComplex) c.CursorAux[cursor] = GetValue(kSharedColumn, 0);
        } else {
            // An analog curve that was asked for is searched from the point itself. For the other
            // curves and digital ones the search begins at the branch start, as the exact index
            // need not suit them.
            const int start = i == curve && !r.IsDigital ? point : RunStartOfPoint(r, Runs, point);
            q = InterpolateCurveAtX(*this, i, xi, start, &y);
            if (iComplex && rComplex) {
                const int cRun = FindRunOfPoint(start, c, Runs);
                if (cRun >= 0)
                    InterpolateAtX(source, &c.CursorAux[cursor], xi, false, CursorColumn(c, kAxisX), kSharedColumn,
                                   cu_Last(c, cRun), start, cu_LogFlags(!c.AxisLinear[kAxisX], false));
            }
            bool clamped = false;
            // Extremes are known once a point was tracked.
            if (!c.IsDigital && c.DataMax[kAxisX] >= c.DataMin[kAxisX]) {
                // A cursor asked to go past the curve's data stops at its outermost point: with a
                // largest X of 10, a request for 12 shows 10 and the Y stored there. The index
                // test refuses an extreme recorded beyond the newest point.
                if (xi > c.DataMax[kAxisX] && c.XMaxPoint <= c.PointIndex) {
                    xi = c.DataMax[kAxisX];
                    q = c.XMaxPoint;
                    clamped = true;
                } else if (xi < c.DataMin[kAxisX] && c.XMinPoint <= c.PointIndex) {
                    xi = c.DataMin[kAxisX];
                    q = c.XMinPoint;
                    clamped = true;
                }
            }
            // Here Y must come from the stored point: a digital state cannot be a blend of two
            // values, and a limited X no longer matches the Y interpolated above.
            if (clamped || c.IsDigital) y = GetValue(yColumn, q);
        }
        c.CursorX[cursor] = xi;
        c.CursorY[cursor] = y;
        SetCursorRun(*this, i, cursor, q);
        result = q;
    }
    return result;
}

int DocumentCursorPlacer::Place(int curve, int cursor, int point, std::optional<double> x) {
    return doc_.MoveCursor(curve, cursor, point, x);
}

bool MoveCursorToValue(CANDoc& doc, CursorPlacer& placer, int curve, double value, int cursor, int slot,
                       int startOffset, int run) {
    double x = 0;
    // Both the segment's first point and the exact crossing are passed on, so the cursor shows the
    // interpolated X rather than that of the nearest data point.
    const int j = FindLevel(doc, curve, value, slot, startOffset, run, &x);
    if (j < 0) return false;
    return placer.Place(curve, cursor, j, x) >= 0;
}

namespace {

// Top and Bottom: the branch with the highest or lowest Y at the cursor's X.
bool cu_MoveToExtremeBranch(CANDoc& doc, CursorPlacer& placer, int curve, int cursor, bool top) {
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    const int xSlot = cu_Complex(c) ? kSlotXRealValue : kSlotX;
    const double x = c.CursorX[cursor];
    int best = -1, bestPoint = -1;
    double bestY = 0;
    for (int run = 0; run < cu_RunCount(doc, c); ++run) {
        double crossing = 0, y = 0;
        // Searching the X column for the cursor's X finds where this branch passes it; branches
        // that do not reach that X take no part.
        const int j = FindLevel(doc, curve, x, xSlot, 0, run, &crossing);
        if (j < 0) continue;
        InterpolateCurveAtX(doc, curve, x, j, &y);
        // On equal Y values the lower-numbered branch wins.
        if (best < 0 || (top ? y > bestY : y < bestY)) {
            best = run;
            bestY = y;
            bestPoint = j;
        }
    }
    if (best < 0) return false;
    // The second search starts up to five points before the one found, without going ahead of the
    // branch start: for a branch starting at 200, point 230 gives offset 25 and point 203 gives 0.
    const int offset = std::max(bestPoint - 5 - cu_First(c, best), 0);
    return MoveCursorToValue(doc, placer, curve, x, cursor, xSlot, offset, best);
}

}  // namespace

bool MoveCursorByMode(CANDoc& doc, CursorPlacer& placer, int cursor, int direction, int function) {
    if (doc.modeCommand != kPlotModeCursor || cursor < 0 || cursor > 1) return false;
    const int curve = doc.CurrentCurve;
    if (!cu_ValidCurve(doc, curve)) return false;
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    if (function == kCursorTop || function == kCursorBottom)
        return cu_MoveToExtremeBranch(doc, placer, curve, cursor, function == kCursorTop);
    if (function == kCursorNextInterpolated) {
        int run = c.CursorRun[cursor];
        const int count = cu_RunCount(doc, c);
        // Checked before wrapping, because cu_WrapRun would turn a run of -1, meaning no position,
        // into a real branch.
        if (run < 0 || run >= count) return false;
        if (direction == kCursorBranchNext) run = cu_WrapRun(run + 1, count);
        if (direction == kCursorBranchPrevious) run = cu_WrapRun(run - 1, count);
        const int kind = doc.AnalysisKind;
        // The kind is tested first because it indexes ViewOptions.
        const bool minor = kind >= 0 && kind < kAnalysisKindCount && (doc.ViewOptions[kind] & kViewMinorLogGrids);
        // A branch direction counts as no step here, so X only snaps to the grid while the run
        // changes. The old offset is then where the search on the new branch begins, limited by
        // FindLevel if that branch is shorter.
        const double x = NextInterpolatedX(c, c.CursorX[cursor], direction, minor);
        return MoveCursorToValue(doc, placer, curve, x, cursor, cu_Complex(c) ? kSlotXRealValue : kSlotX,
                                 c.CursorOffset[cursor], run);
    }
    const int p = CursorPoint(doc, curve, cursor);
    if (p < 0) return false;
    const int q = FindCursorPoint(doc, p, direction, curve, function);
    if (q < 0) return false;
    return placer.Place(curve, cursor, q, std::nullopt) >= 0;
}

void CursorKey(CANDoc& doc, CursorPlacer& placer, int direction, int cursor) {
    if (doc.modeCommand != kPlotModeCursor || cursor < 0 || cursor > 1) return;
    const int function = doc.CursorFunction;
    // Remembered so that ChooseCursorFunction can repeat the last direction; a key without a
    // direction does not erase it.
    if (direction != kCursorStepNone) doc.CursorStep = direction;
    const bool branchMove =
        direction == kCursorStepNone || direction == kCursorBranchNext || direction == kCursorBranchPrevious;
    // The other cursor is taken to the neighbouring branch first, by plain data point so that it
    // stays near its own X. Top and Bottom are left out because they choose the branch by value,
    // not by direction.
    if (Prefs().keepCursorsOnSameBranch && branchMove && function != kCursorTop && function != kCursorBottom)
        MoveCursorByMode(doc, placer, 1 - cursor, direction, kCursorNextDataPoint);
    MoveCursorByMode(doc, placer, cursor, direction, function);
    // Set last, so the cursor whose key was pressed ends up active even when it could not move.
    doc.ActiveCursor = cursor;
}

// Splits a command into direction and cursor: the plain range moves cursor 0, the shifted range
// cursor 1. Both ranges must be contiguous and in the same order, as the shifted one is mapped by
// subtracting a constant. On false the outputs are untouched.
bool CursorKeyCommand(int command, int* direction, int* cursor) {
    if (command >= kCursorStepLeft && command <= kCursorBranchPrevious) {
        *direction = command;
        *cursor = 0;
        return true;
    }
    if (command >= kCursorShiftLeft && command <= kCursorShiftBranchPrevious) {
        *direction = command - (kCursorShiftLeft - kCursorStepLeft);
        *cursor = 1;
        return true;
    }
    return false;
}

void ChooseCursorFunction(CANDoc& doc, CursorPlacer& placer, int function) {
    // The mode must be set before the move, which MoveCursorByMode refuses outside cursor mode.
    doc.modeCommand = kPlotModeCursor;
    doc.CursorFunction = function;
    const bool noDirection = function == kCursorTop || function == kCursorBottom;
    MoveCursorByMode(doc, placer, doc.ActiveCursor, noDirection ? kCursorStepNone : doc.CursorStep, function);
}

void RestoreCursorPositions(CANDoc& doc, CursorPlacer& placer) {
    for (int i = 0; i < std::min(doc.PlottedCount, doc.CurveCount()); ++i) {
        const PlotCurve& c = doc.Curves[static_cast<size_t>(i)];
        // One curve for each plot is enough, since placing it through MoveCursor brings along the
        // others of that plot.
        if (c.IndexInPlot != 0 || c.PlotNumber == 0) continue;
        const int count = cu_RunCount(doc, c);
        if (count == 0) continue;
        // FFT curves get their cursors at the ends of the X range on the last branch; others get
        // the first tracked point and the last point of the first branch. An end of the range that
        // the data does not reach leaves that cursor where it was.
        if (c.IsFftCurve()) {
            const int xSlot = cu_Complex(c) ? kSlotXRealValue : kSlotX;
            MoveCursorToValue(doc, placer, i, c.RangeLow[kAxisX], 0, xSlot, 0, count - 1);
            MoveCursorToValue(doc, placer, i, c.RangeHigh[kAxisX], 1, xSlot, 0, count - 1);
            continue;
        }
        const int first = cu_First(c, 0), last = cu_Last(c, 0);
        if (last < first) continue;
        placer.Place(i, 0, std::min(first + std::max(c.TrackFrom, 0), last), std::nullopt);
        placer.Place(i, 1, last, std::nullopt);
    }
}

// Places curve 0 at the current curve's points and relies on MoveCursor to spread them; plots
// other than that of curve 0 follow only with the alignCursors preference on. The active cursor is
// put back afterwards.
void AlignAllCursors(CANDoc& doc, CursorPlacer& placer) {
    if (!cu_ValidCurve(doc, 0)) return;
    const int active = doc.ActiveCursor;
    for (int cursor = 0; cursor < 2; ++cursor) {
        const int point = CursorPoint(doc, doc.CurrentCurve, cursor);
        if (point >= 0) placer.Place(0, cursor, point, std::nullopt);
    }
    doc.ActiveCursor = active;
}

// Gives cursor 1 of each plotted curve the branch of cursor 0 while keeping its own offset. In a
// branch from 100 to 159, an offset of 80 ends at 159.
void MoveRightCursorsToLeftBranch(CANDoc& doc, CursorPlacer& placer) {
    if (doc.modeCommand != kPlotModeCursor) return;
    const int active = doc.ActiveCursor;
    for (int i = 0; i < std::min(doc.PlottedCount, doc.CurveCount()); ++i) {
        const PlotCurve& c = doc.Curves[static_cast<size_t>(i)];
        if (c.PlotNumber == 0 || !c.HasPoint()) continue;
        const int run = c.CursorRun[0];
        if (run < 0 || run >= cu_RunCount(doc, c)) continue;
        const int first = cu_First(c, run), last = cu_Last(c, run);
        if (last < first) continue;
        // Branches of a stepped run need not be equally long: an offset past
        // the branch's end would land on the next branch.
        const int point = std::min(first + std::max(c.CursorOffset[1], 0), last);
        placer.Place(i, 1, point, std::nullopt);
    }
    doc.ActiveCursor = active;
}
