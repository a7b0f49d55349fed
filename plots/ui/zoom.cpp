/*
 * Changes which part of the data a plot shows and rescales the Y data of a single curve. The range
 * functions start from a curve index, let PlotGroupCurves find the curves drawn with it, write new
 * X and Y ranges, free the run tables of what they altered and report what changed. Zooming writes
 * through SetCheckedRange, which can refuse a pair, while scrolling, panning, aligning and
 * restoring write through zm_WriteRange. Normalizing instead rewrites the stored values through
 * the document and keeps its factor in the curve, so that a second call can take it back.
 */
#include "plots/ui/zoom.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/cfanalysis.h"
#include "expr/symbols.h"
#include "plots/ui/analysistext.h"
#include "plots/cursors.h"
#include "plots/docranges.h"
#include "plots/g2ddoc.h"
#include "plots/layout.h"
#include "plots/ui/plotdraw.h"
#include "plots/ranges.h"
#include "plots/ui/tagcommands.h"

namespace {

bool zm_Valid(const CANDoc& doc, int curve) { return curve >= 0 && curve < doc.CurveCount(); }

// The index is cast unchecked, so callers pass one that zm_Valid accepted or that comes from a
// loop bounded by the curve count.
PlotCurve& zm_Curve(CANDoc& doc, int curve) { return doc.Curves[static_cast<size_t>(curve)]; }

// Zero passes on a linear axis only. Any other value needs a magnitude strictly between 1e-50 and
// 1e50, so 1e-60 is refused even where 0 is allowed.
bool zm_MagnitudeAllowed(double v, bool linear) {
    const double m = std::fabs(v);
    if (m == 0) return linear;
    return m > 1e-50 && m < 1e50;
}

// Writes a range without the zoom check: scrolling, dragging and aligning only
// keep a log axis's low end positive.
void zm_WriteRange(PlotCurve& c, int axis, double low, double high) {
    c.RangeLow[axis] = low;
    c.RangeHigh[axis] = high;
    // The span keeps its sign: a reversed axis from 10 to 0 gets -10. The zoom and scroll steps
    // are fractions of it and so work in either direction without a special case.
    c.RangeSpan[axis] = high - low;
}

// Compares token by token, by code and by text without regard to case; a null text equals an empty
// one. A missing expression matches nothing, not even another missing one.
bool zm_SameTokens(const CompiledExpression* a, const CompiledExpression* b) {
    if (!a || !b) return false;
    const ExprToken* ta = a->FirstToken();
    const ExprToken* tb = b->FirstToken();
    for (; ta && tb; ta = ta->Next(), tb = tb->Next()) {
        if (ta->code != tb->code) return false;
        const char* sa = ta->text.text();
        const char* sb = tb->text.text();
        if (strcasecmp(sa ? sa : "", sb ? sb : "") != 0) return false;
    }
    // Both lists must end together, or an expression would match a longer one that merely begins
    // with it.
    return ta == nullptr && tb == nullptr;
}

void zm_FreeTables(CANDoc& doc, const std::vector<int>& curves) {
    for (int i : curves) zm_Curve(doc, i).FreeRunTables();
}

// A range pair in the direction the axis had.
void zm_Order(double& low, double& high, bool ascending) {
    // The pair 2, 8 becomes 8, 2 for a descending axis and stays as it is for an ascending one.
    if ((low < high) != ascending) std::swap(low, high);
}

}  // namespace

// The result is in ascending index order and holds the given curve whenever that is valid. Callers
// depend on both: value lists are matched to it by position, and AlignXScales takes its front
// without a test.
std::vector<int> PlotGroupCurves(const CANDoc& doc, int curve) {
    std::vector<int> group;
    if (!zm_Valid(doc, curve)) return group;
    const int number = doc.Curves[static_cast<size_t>(curve)].PlotNumber;
    // Number 0 is not a shared group: such a curve stands alone, even when others have 0 too.
    if (number == 0) return {curve};
    // The search covers the plotted curves but reaches at least the given one: with 3 plotted and
    // curve 5 of 8, indexes 0 to 5 are searched.
    const int limit = std::min(std::max(doc.PlottedCount, curve + 1), doc.CurveCount());
    for (int i = 0; i < limit; ++i)
        if (doc.Curves[static_cast<size_t>(i)].PlotNumber == number) group.push_back(i);
    return group;
}

// The order of the two ends is not tested, so a reversed pair passes.
bool AxisRangeAllowed(double low, double high, bool linear) {
    if (!std::isfinite(low) || !std::isfinite(high)) return false;
    // The magnitude test ignores the sign, so negative ends of a log axis have to be stopped here.
    if (!linear && (low <= 0 || high <= 0)) return false;
    return zm_MagnitudeAllowed(low, linear) && zm_MagnitudeAllowed(high, linear);
}

bool SetCheckedRange(PlotCurve& curve, int axis, double low, double high) {
    if (!AxisRangeAllowed(low, high, curve.AxisLinear[axis] != 0) || !SetAxisRange(curve, axis, low, high))
        return false;
    // The next zoom steps by the new span.
    curve.RangeSpan[axis] = high - low;
    return true;
}

// Zooming in cuts a quarter of the span from each end, zooming out adds half of it, so the two
// cancel: 0 to 8 becomes 2 to 6 with span 4, and then 0 to 8 again.
std::vector<int> ZoomPlotGroup(CANDoc& doc, int curve, bool zoomIn, const ScaleSwitches& switches) {
    std::vector<int> changed;
    for (int i : PlotGroupCurves(doc, curve)) {
        PlotCurve& c = zm_Curve(doc, i);
        bool any = false;
        // X comes before Y, so a refused X leaves Y alone too, while a refused Y keeps the X
        // already written and the curve still counts as changed.
        for (int a = kAxisX; a <= kAxisY; ++a) {
            if (!switches.Axis[a] || (a == kAxisY && c.IsDigital)) continue;
            const double span = c.RangeSpan[a];
            const double low = zoomIn ? c.RangeLow[a] + span / 4 : c.RangeLow[a] - span / 2;
            const double high = zoomIn ? c.RangeHigh[a] - span / 4 : c.RangeHigh[a] + span / 2;
            if (!SetCheckedRange(c, a, low, high)) break;  // a refused pair ends this curve's changes
            c.ApplyScaleFactor(a);
            any = true;
        }
        if (any) changed.push_back(i);
    }
    zm_FreeTables(doc, changed);
    return changed;
}

std::vector<int> ScrollPlotGroup(CANDoc& doc, int curve, int command, const ScaleSwitches& switches) {
    std::vector<int> changed;
    const int axis = command == kCmdScrollLeft || command == kCmdScrollRight ? kAxisX : kAxisY;
    // The four scroll commands are tested as one run of ids from left to down; any other id, or a
    // switched-off axis, changes nothing.
    if (command < kCmdScrollLeft || command > kCmdScrollDown || !switches.Axis[axis]) return changed;
    const double sign = command == kCmdScrollRight || command == kCmdScrollUp ? 1.0 : -1.0;
    for (int i : PlotGroupCurves(doc, curve)) {
        PlotCurve& c = zm_Curve(doc, i);
        if (c.PlotType != kPlotRectangular) continue;
        double low = c.RangeLow[axis], high = c.RangeHigh[axis];
        if (c.AxisLinear[axis]) {
            // A tenth of the span per step: 0 to 50 scrolled right becomes 5 to 55. On a reversed
            // axis the negative span turns the shift around, so the view still moves towards its
            // high end.
            const double shift = sign * c.RangeSpan[axis] / 10;
            low += shift;
            high += shift;
        } else {
            // A log axis moves by a whole decade: 1 to 1000 scrolled right or up becomes 10 to
            // 10000.
            const double divisor = sign > 0 ? 0.1 : 10.0;
            low /= divisor;
            high /= divisor;
            // Repeated division can underflow to zero, which a log axis cannot show; such a curve
            // keeps its range.
            if (!(low > 0)) continue;
        }
        zm_WriteRange(c, axis, low, high);
        changed.push_back(i);
    }
    zm_FreeTables(doc, changed);
    return changed;
}

// Entry k of the corners belongs to the k-th curve of PlotGroupCurves, because each curve may have
// its own scale. Curves without an entry are left alone.
std::vector<int> ZoomGroupToValues(CANDoc& doc, int curve, const std::vector<CornerValues>& corners,
                                   const ScaleSwitches& switches) {
    std::vector<int> changed;
    const std::vector<int> group = PlotGroupCurves(doc, curve);
    for (size_t k = 0; k < group.size() && k < corners.size(); ++k) {
        PlotCurve& c = zm_Curve(doc, group[k]);
        const CornerValues& v = corners[k];
        if (v.First[kAxisX] == v.Second[kAxisX]) continue;
        // A digital curve takes no Y range here, so a box without height is enough for it.
        if (v.First[kAxisY] == v.Second[kAxisY] && !c.IsDigital) continue;
        bool any = false;
        for (int a = kAxisX; a <= kAxisY; ++a) {
            if (!switches.Axis[a] || (a == kAxisY && c.IsDigital)) continue;
            double low = v.First[a], high = v.Second[a];
            // The direction comes from the curve and not from the drag: corners 3 and 7 on an axis
            // from 10 to 0 give 7 to 3.
            zm_Order(low, high, c.RangeLow[a] < c.RangeHigh[a]);
            if (!SetCheckedRange(c, a, low, high)) break;
            c.ApplyScaleFactor(a);
            any = true;
        }
        if (any) changed.push_back(group[k]);
    }
    zm_FreeTables(doc, changed);
    return changed;
}

// Moves each range so that the value First lands where Second was. Linear: from 2 to 5 on 0 to 10
// gives -3 to 7. Log: from 10 to 100 on 1 to 1000 divides by 10 and gives 0.1 to 100. Unlike in
// zooming, an axis that cannot move does not keep the other from moving.
std::vector<int> PanGroupByValues(CANDoc& doc, int curve, const std::vector<CornerValues>& values,
                                  const ScaleSwitches& switches) {
    std::vector<int> changed;
    const std::vector<int> group = PlotGroupCurves(doc, curve);
    for (size_t k = 0; k < group.size() && k < values.size(); ++k) {
        PlotCurve& c = zm_Curve(doc, group[k]);
        bool any = false;
        for (int a = kAxisX; a <= kAxisY; ++a) {
            if (!switches.Axis[a] || (a == kAxisY && c.IsDigital)) continue;
            const double vf = values[k].First[a], vt = values[k].Second[a];
            double low = c.RangeLow[a], high = c.RangeHigh[a];
            if (c.AxisLinear[a]) {
                low -= vt - vf;
                high -= vt - vf;
            } else {
                if (vf == 0) continue;
                const double factor = vt / vf;
                // Written as a negated test so that a NaN ratio is skipped along with zero and
                // negative ones.
                if (!(factor > 0)) continue;
                low /= factor;
                high /= factor;
                // Either end can be the smaller one, since the axis may be reversed.
                if (!(std::min(low, high) > 0)) continue;
            }
            // A pan that changes nothing is not reported, so the curve keeps its run tables.
            if (low == c.RangeLow[a] && high == c.RangeHigh[a]) continue;
            zm_WriteRange(c, a, low, high);
            any = true;
        }
        if (any) changed.push_back(group[k]);
    }
    zm_FreeTables(doc, changed);
    return changed;
}

// Copies the curve's X range to plotted curves of other groups with the same X expression. It
// returns the first curve of each group it altered, once per group, not every altered curve.
std::vector<int> AlignXScales(CANDoc& doc, int curve) {
    std::vector<int> firsts;
    if (!zm_Valid(doc, curve)) return firsts;
    const PlotCurve& source = zm_Curve(doc, curve);
    const int limit = std::min(doc.PlottedCount, doc.CurveCount());
    for (int i = 0; i < limit; ++i) {
        PlotCurve& c = zm_Curve(doc, i);
        if (c.PlotNumber == 0 || c.PlotNumber == source.PlotNumber) continue;
        if (!zm_SameTokens(c.Expr[kAxisX].get(), source.Expr[kAxisX].get())) continue;
        // Curves already aligned are passed over, so an empty result means that nothing was
        // written; the thumbnail's drag repaints the source's view on that basis.
        if (c.RangeLow[kAxisX] == source.RangeLow[kAxisX] && c.RangeHigh[kAxisX] == source.RangeHigh[kAxisX]) continue;
        zm_WriteRange(c, kAxisX, source.RangeLow[kAxisX], source.RangeHigh[kAxisX]);
        c.FreeRunTables();
        const int first = PlotGroupCurves(doc, i).front();
        if (std::find(firsts.begin(), firsts.end(), first) == firsts.end()) firsts.push_back(first);
    }
    return firsts;
}

// Goes over every curve of the document, plotted or not, and puts back the range and both grid
// steps of an axis as soon as one of the four differs.
bool RestoreLimitScales(CANDoc& doc) {
    bool changed = false;
    for (PlotCurve& c : doc.Curves) {
        for (int a = kAxisX; a <= kAxisY; ++a) {
            if (c.RangeLow[a] == c.PrevRangeLow[a] && c.RangeHigh[a] == c.PrevRangeHigh[a] &&
                c.GridStep[a] == c.PrevGridStep[a] && c.MinorStep[a] == c.PrevMinorStep[a])
                continue;
            zm_WriteRange(c, a, c.PrevRangeLow[a], c.PrevRangeHigh[a]);
            c.GridStep[a] = c.PrevGridStep[a];
            c.MinorStep[a] = c.PrevMinorStep[a];
            c.ApplyScaleFactor(a);
            changed = true;
        }
    }
    // One changed axis is enough to free the tables of all curves, not just those of the curve it
    // belongs to.
    if (changed)
        for (PlotCurve& c : doc.Curves) c.FreeRunTables();
    return changed;
}

// ---- scale undo ----------------------------------------------------------------------------

void SaveScaleUndo(CAPDoc& doc) {
    // Has to run before the ranges change, because it records the current ones. The suspended test
    // comes first, so no undo entry is pushed while undo is off.
    if (doc.undoSuspended || !doc.PushUndo(kUndoScale, "Scale") || !doc.currentUndo) return;
    doc.ScaleUndoEntry = doc.currentUndo;
    doc.ScaleUndoRanges.clear();
    const int count = std::min(doc.PlottedCount, doc.CurveCount());
    for (int i = 0; i < count; ++i) {
        const PlotCurve& c = zm_Curve(doc, i);
        // Stored by curve index as low X, low Y, high X, high Y; a reader must keep to this order.
        doc.ScaleUndoRanges.push_back(
            {c.RangeLow[kAxisX], c.RangeLow[kAxisY], c.RangeHigh[kAxisX], c.RangeHigh[kAxisY]});
    }
}

// ---- normalizing ---------------------------------------------------------------------------

bool ExpressionUsesDb(const CompiledExpression* expr) {
    if (!expr) return false;
    for (const ExprToken* t = expr->FirstToken(); t != nullptr; t = t->Next())
        if (t->code == kTokDb) return true;
    return false;
}

// A toggle: a stored factor of 0 means not normalized. With factor 4 the value 8 becomes 2; the
// next call divides by 1/4 and gives 8 again, whatever factor it is passed. Expressions using dB
// subtract instead: with 6, 10 becomes 4, and subtracting -6 restores 10.
bool NormalizeCurve(CANDoc& doc, int command, double factor) {
    if (!zm_Valid(doc, doc.CurrentCurve)) return false;
    PlotCurve& c = zm_Curve(doc, doc.CurrentCurve);
    if (c.IsDigital) return false;
    if (c.NormalizeFactor == 0) {
        // Decided when normalizing and kept in the curve, so that the restoring call reverses the
        // same operation.
        c.NormalizeBySubtract = ExpressionUsesDb(c.Expr[kAxisY].get()) ? 1 : 0;
        c.NormalizeFactor = factor;
        c.NormalizeCommand = command;
    } else {
        factor = c.NormalizeBySubtract ? -c.NormalizeFactor : 1 / c.NormalizeFactor;
        c.NormalizeFactor = 0;
        c.NormalizeCommand = 0;
    }
    if (factor == 0 || !std::isfinite(factor)) return false;
    const int column = c.DataColumn[kSlotY];
    // The shared column holds the analysis variable of every curve: never rewritten.
    if (column == kSharedColumn) return false;
    // The limits start from the no-data marks and are rebuilt from the new values; the old ones
    // would otherwise survive in the max and min below.
    c.DataMax[kAxisY] = kNoDataMax;
    c.DataMin[kAxisY] = kNoDataMin;
    // PointIndex is the index of the last point, hence the inclusive bound; at -1 the loop does
    // not run.
    for (int i = 0; i <= c.PointIndex; ++i) {
        double v = doc.GetValue(column, i);
        v = c.NormalizeBySubtract ? v - factor : v / factor;
        doc.SetValue(column, i, v);
        c.DataMax[kAxisY] = std::max(c.DataMax[kAxisY], v);
        c.DataMin[kAxisY] = std::min(c.DataMin[kAxisY], v);
    }
    return true;
}

// The same command given twice restores the data. A different command restores first and then
// normalizes from the original values, so factors never pile up.
bool NormalizeByCommand(CANDoc& doc, CursorPlacer& placer, int command) {
    if (!zm_Valid(doc, doc.CurrentCurve)) return false;
    PlotCurve& c = zm_Curve(doc, doc.CurrentCurve);
    if (c.IsDigital) return false;
    bool changed = false;
    const int active = doc.ActiveCursor == 1 ? 1 : 0;
    if (c.NormalizeFactor != 0 && c.NormalizeCommand != command) {
        changed = NormalizeCurve(doc, 0, 1.0);  // restores the data; the factor is ignored
        // The cursor's Y is read again from the restored data, so that the
        // cursor's point becomes 1 and not the quotient of two normalizations.
        const int point = CursorPoint(doc, doc.CurrentCurve, active);
        if (changed && command == kCmdNormalizeAtCursor && point >= 0)
            placer.Place(doc.CurrentCurve, active, point, c.CursorX[active]);
    }
    double factor = 0;
    if (c.NormalizeFactor == 0) {
        if (command == kCmdNormalizeAtCursor) {
            factor = c.CursorY[active];
        } else {
            const bool maximum = command == kCmdNormalizeAtMaximum;
            double best = maximum ? -1e200 : 1e200;
            for (int i = 0; i <= c.PointIndex; ++i) {
                const double v = doc.GetValue(c.DataColumn[kSlotY], i);
                best = maximum ? std::max(best, v) : std::min(best, v);
            }
            // Without points, best is still its start value of 1e200, so 0 is used and the test
            // below ends the command.
            factor = c.PointIndex >= 0 ? best : 0;
        }
        if (factor == 0) return changed;
    }
    // The call stands left of the || on purpose: the other way round, an earlier restore would
    // skip the normalization.
    changed = NormalizeCurve(doc, command, factor) || changed;
    if (!changed) return false;
    // The cursors show the new values: the active one first.
    const int curve = doc.CurrentCurve;
    for (int cursor : {active, 1 - active}) {
        const int point = CursorPoint(doc, curve, cursor);
        if (point >= 0) placer.Place(curve, cursor, point, c.CursorX[cursor]);
    }
    if (auto* g2d = dynamic_cast<CG2DDoc*>(&doc)) {
        const int both[2] = {1, 1};
        FitRangesNow(g2d->Curves, FitContextOf(*g2d), g2d->CurrentCurve, both, false);
    }
    c.FreeRunTables();
    return true;
}

// Wraps around at both ends; -1 without curves. Going back adds count - 1 to avoid a negative
// remainder: with 3 curves, the one before 0 is (0 + 2) % 3 = 2.
int NeighbourCurve(const CANDoc& doc, bool next) {
    const int count = doc.PlottedCount > 0 ? std::min(doc.PlottedCount, doc.CurveCount()) : doc.CurveCount();
    if (count <= 0) return -1;
    // A current curve outside the counted ones is taken as the nearest end before stepping.
    const int current = std::clamp(doc.CurrentCurve, 0, count - 1);
    return next ? (current + 1) % count : (current + count - 1) % count;
}

ScaleSwitches ScaleSwitchesOf(CG2DDoc& doc) {
    ScaleSwitches s;
    const int kind = doc.ShownKind();
    // The kind is checked before its settings are asked for; without settings the switches keep
    // the defaults of ScaleSwitches.
    if (const AnalysisKindSettings* settings = kind >= 0 && kind < kPlotKindCount ? doc.KindSettings(kind) : nullptr) {
        s.Axis[kAxisX] = settings->window.enableXScaling != 0;
        s.Axis[kAxisY] = settings->window.enableYScaling != 0;
        s.KeepXScalesSame = settings->window.keepXScales != 0;
    }
    return s;
}
