/*
 * Evaluates the operators that remember something between points, such as running integrals,
 * delays, averages and phase, along with array elements, performance functions and RNDI values. A
 * stateful operator finds its arguments from a[0] on, and behind them its state cells or history
 * indexes. In general an evaluation computes from committed state and writes tentative state, so
 * the solver can repeat a point; a later call with phaseUpdate commits it, or clears it if
 * phaseReset is set too. DELAY stores its points in phaseInitial instead, and MINR and MAXR are
 * committed by UpdateRunningExtremes.
 */
#include "expr/runtime_ops.h"

#include <cmath>
#include <cstring>

#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/result.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/stateful.h"
#include "expr/symbols.h"

namespace {

// A DELAY history grows by this many points at a time.
constexpr int kRoDelayGrowth = 250;
// At most this many RNDI breakpoints per token, so that a tiny interval over a
// long run cannot loop for ever.
constexpr long kRoMaxIntervalBreakpoints = 10000000;

inline ComplexNumber* ro_Cell(const ValueStackEntry& entry) { return static_cast<ComplexNumber*>(entry.ref); }

// True when every entry from first to first + n - 1 is a state cell.
inline bool ro_HasCells(const ValueStackEntry* first, int n) {
    for (int i = 0; i < n; ++i)
        if (!first[i].ref) return false;
    return true;
}

// The phase evaluations of breakpoint set-up and history storing concern DELAY
// only: the other stateful operators pass their value through untouched.
inline bool ro_IsDelayPhase(const CompiledExpression* e) { return e->phaseRunStart || e->phaseInitial; }

// Converts without a range check, so the callers pass the entry through HistoryOfEntry first.
inline int ro_HistoryIndex(const ValueStackEntry& entry) { return static_cast<int>(entry.value.re); }

// The interval of an RNDI token: the constant argument before it; 0 when none.
double ro_RndiInterval(const ExprToken* token) {
    // Only a constant token directly in front counts. An interval that ends in some other token
    // gives 0, which the callers treat as having no interval.
    const ExprToken* argument = token->Prev();
    if (argument && argument->code == kTokConstant) return argument->operand.value;
    return 0.0;
}

}  // namespace

// Between (1, 10) and (3, 20), x = 2 gives 10 + 10 * 1 / 2 = 15. An x outside the two points
// extrapolates along the same line, and two points at one x give their mean instead of a division
// by zero.
double InterpolateLinearValue(double x, double x0, double y0, double x1, double y1) {
    if (x1 == x0) return (y0 + y1) * 0.5;
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// The index travels on the value stack as a double. Writing the test as !(index >= 0.0) also
// rejects a NaN, which must not reach the conversion to int.
HistoryBuffer* HistoryOfEntry(CompiledExpression* expr, const ValueStackEntry& entry) {
    double index = entry.value.re;
    if (!expr->histories || !(index >= 0.0) || index >= expr->historyCount) return nullptr;
    return &expr->histories[static_cast<int>(index)];
}

// ---- SUM and DEL --------------------------------------------------------------------

int EvaluateRunningIntegral(CompiledExpression* e, ValueStackEntry* a) {
    // Trapezoid rule from the last accepted point. Cells a[3] to a[8] are pairs of tentative and
    // committed values for x, y and the sum.
    if (!ro_HasCells(a + 3, 6)) return kEvalUnknownToken;
    if (ro_IsDelayPhase(e)) return 0;
    ComplexNumber* tentativeX = ro_Cell(a[3]);
    ComplexNumber* committedX = ro_Cell(a[4]);
    ComplexNumber* tentativeY = ro_Cell(a[5]);
    ComplexNumber* committedY = ro_Cell(a[6]);
    ComplexNumber* tentativeSum = ro_Cell(a[7]);
    ComplexNumber* committedSum = ro_Cell(a[8]);
    const ComplexNumber y = a[0].value;
    const double x = a[1].value.re;
    const double start = a[2].value.re;
    if (e->phaseUpdate) {
        // Up to the start, each accepted point becomes the new left edge with a sum of zero.
        // Beyond it the tentative cells are copied, so the accepted point must have been evaluated
        // before this update.
        if (e->phaseReset || x <= start) {
            *tentativeX = *committedX = {x, 0.0};
            *tentativeY = *committedY = y;
            *tentativeSum = *committedSum = {0.0, 0.0};
        } else {
            *committedX = *tentativeX;
            *committedY = *tentativeY;
            *committedSum = *tentativeSum;
        }
        return 0;
    }
    a[0].isDigital = 0;
    if (x <= start) {
        a[0].value = {0.0, 0.0};
        return 0;
    }
    // The integral begins at the start: a last accepted point before it
    // contributes no area below the start.
    const double dx = x - (committedX->re < start ? start : committedX->re);
    // A committed point (1, 2) with sum 1 and a new point (3, 4) give 1 + 2 * (4 + 2) * 0.5 = 7.
    // Repeating the evaluation gives 7 again, because the committed cells are not touched here.
    ComplexNumber sum = {committedSum->re + dx * (y.re + committedY->re) * 0.5,
                         committedSum->im + dx * (y.im + committedY->im) * 0.5};
    *tentativeY = y;
    *tentativeSum = sum;
    *tentativeX = {x, 0.0};
    a[0].value = sum;
    return 0;
}

// Returns the argument minus its value at the last accepted point: 5 accepted and 8 now gives 3.
// The argument itself is saved as tentative before the subtraction overwrites a[0].
int EvaluateDifference(CompiledExpression* e, ValueStackEntry* a) {
    if (!ro_HasCells(a + 1, 2)) return kEvalUnknownToken;
    if (ro_IsDelayPhase(e)) return 0;
    ComplexNumber* tentative = ro_Cell(a[1]);
    ComplexNumber* committed = ro_Cell(a[2]);
    if (e->phaseUpdate) {
        if (e->phaseReset) {
            *committed = {1.0, 0.0};
        } else {
            *committed = *tentative;
        }
        return 0;
    }
    *tentative = a[0].value;
    a[0].value.Subtract(*committed);
    a[0].isDigital = 0;
    return 0;
}

// ---- LAST ------------------------------------------------------------------------------
//
// The history holds the n values of the last n accepted points, oldest first,
// then the tentative value of the current point and a mark that it is pending.
// Only an accepted point moves the history on; evaluations at points the
// solver rejects or iterates over replace the tentative value only.

int EvaluateLast(CompiledExpression* e, ValueStackEntry* a) {
    // The count is cut to a whole number, so 2.9 acts as 2. A NaN fails the test below and returns
    // y, like a count of zero or less.
    const double nd = std::trunc(a[1].value.re);
    if (!(nd > 0.0)) return 0;  // LAST(y, 0) is y
    if (ro_IsDelayPhase(e)) return 0;
    HistoryBuffer* h = HistoryOfEntry(e, a[2]);
    // The upper limit keeps the conversion to int and the sum n + 2 within range.
    if (!h || nd > 1e8) return kEvalUnknownToken;
    const int n = static_cast<int>(nd);
    const int needed = n + 2;
    const int index = ro_HistoryIndex(a[2]);
    if (h->capacity < needed || !h->entries) {
        if (GrowHistory(e, index, needed) != 0) return kResultNoMemory;
        // Looked up again by index, since the entries to use are those present after the growth.
        h = &e->histories[index];
    }
    ComplexNumber* entries = h->entries;
    if (e->phaseUpdate) {
        if (e->phaseReset) {
            // Clears the pending mark together with the values, so after a reset LAST returns 0
            // until n points have been accepted.
            std::memset(static_cast<void*>(entries), 0, sizeof(ComplexNumber) * needed);
        } else if (entries[n + 1].re != 0.0) {
            // With n = 2, entries 5, 7, 9 and mark 1 become 7, 9, 9 and mark 0. The oldest value
            // drops out and the tentative 9 joins the accepted ones. Clearing the mark makes a
            // second update without a new evaluation harmless to the history.
            std::memmove(static_cast<void*>(entries), entries + 1, sizeof(ComplexNumber) * n);
            entries[n + 1] = {0.0, 0.0};
        }
        return 0;
    }
    entries[n] = a[0].value;
    entries[n + 1] = {1.0, 0.0};
    // Entry 0 is the oldest of the n accepted values, hence the value n points back: with 5 and 7
    // accepted and 9 current, LAST(y, 2) is 5.
    a[0].value = entries[0];
    a[0].isDigital = 0;
    return 0;
}

// ---- DELAY -----------------------------------------------------------------------------
//
// Time history: entry 0 holds the number of stored points (real part) and the
// search position (imaginary part); entries 1..count the stored times. Value
// history: entry 0 the most recent value of the argument, entries 1..count the
// values at the stored times.

namespace {

// Both histories grow to the same capacity, because a stored time and its value share one index.
int ro_GrowDelayHistories(CompiledExpression* e, int timeIndex, int valueIndex, int capacity) {
    if (GrowHistory(e, timeIndex, capacity) != 0) return kResultNoMemory;
    if (GrowHistory(e, valueIndex, capacity) != 0) return kResultNoMemory;
    return 0;
}

}  // namespace

int EvaluateDelay(CompiledExpression* e, ValueStackEntry* a) {
    if (!HistoryOfEntry(e, a[2]) || !HistoryOfEntry(e, a[3])) return kEvalUnknownToken;
    const int timeIndex = ro_HistoryIndex(a[2]);
    const int valueIndex = ro_HistoryIndex(a[3]);
    // Times and values in one buffer would overwrite each other.
    if (timeIndex == valueIndex) return kEvalUnknownToken;
    double d = a[1].value.re;
    if (!(d >= 0.0)) d = 0.0;  // a signal cannot be read from the future
    const double now = CurrentRunState().vars.time;

    // Run start only announces the delay to the breakpoint list; it neither reads nor changes the
    // histories.
    if (e->phaseRunStart) {
        Breakpoints().AddDelayBreakpoints(d);
        return 0;
    }
    // An ordinary update does nothing here, since the accepted point is stored by the phaseInitial
    // call below. A reset frees both histories, and the next evaluation allocates them again.
    if (e->phaseUpdate) {
        if (e->phaseReset) {
            FreeHistory(e, timeIndex);
            FreeHistory(e, valueIndex);
        }
        return 0;
    }
    HistoryBuffer* times = &e->histories[timeIndex];
    HistoryBuffer* values = &e->histories[valueIndex];
    if (e->phaseInitial) {
        if (!times->entries || !values->entries) return 0;  // nothing evaluated since the reset
        int count = static_cast<int>(times->entries[0].re);
        // count + 1 is the index about to be written, so it must be below both capacities. At
        // capacity 250 with 249 points stored, index 250 does not fit and both grow to 500.
        if (count + 1 >= times->capacity || count + 1 >= values->capacity) {
            int capacity = (times->capacity > values->capacity ? times->capacity : values->capacity) + kRoDelayGrowth;
            if (ro_GrowDelayHistories(e, timeIndex, valueIndex, capacity) != 0) return kResultNoMemory;
            times = &e->histories[timeIndex];
            values = &e->histories[valueIndex];
        }
        times->entries[count + 1] = {now, 0.0};
        // Takes the argument as the latest evaluation left it in entry 0, so that evaluation must
        // have been made at the point being stored. The count is raised last, after the time and
        // value are in place.
        values->entries[count + 1] = values->entries[0];
        times->entries[0].re = count + 1;
        return 0;
    }

    if (!times->entries || !values->entries || times->capacity < 1 || values->capacity < 1) {
        if (ro_GrowDelayHistories(e, timeIndex, valueIndex, kRoDelayGrowth) != 0) return kResultNoMemory;
        times = &e->histories[timeIndex];
        values = &e->histories[valueIndex];
    }
    const ComplexNumber y = a[0].value;
    const double t = now - d;
    const ComplexNumber* tv = times->entries;
    const ComplexNumber* vv = values->entries;
    const int count = static_cast<int>(tv[0].re);
    // With no stored points yet, the argument itself is the result.
    ComplexNumber result = y;
    int position = static_cast<int>(tv[0].im);
    if (count >= 1) {
        // The position may be 0 from a new history or point past the stored entries, so it is
        // brought into 1..count before it indexes anything.
        if (position < 1) position = 1;
        if (position > count) position = count;
        // The search position is where the last evaluation found its time; an
        // evaluation at an earlier time (after the solver rejected a step)
        // searches back from there rather than giving up.
        while (position > 1 && t < tv[position].re) --position;
        bool found = false;
        int i = position;
        // Looks for the stored interval that holds t. With times 0, 1 and 2 and t = 1.5, i = 1
        // fails because 1.5 is above 1, and i = 2 interpolates between the points at 1 and 2.
        // Resuming from the kept position spares a scan of the whole history at each step.
        for (; i < count; ++i) {
            if (t < tv[i].re) break;
            if (t <= tv[i + 1].re) {
                result = {InterpolateLinearValue(t, tv[i].re, vv[i].re, tv[i + 1].re, vv[i + 1].re), 0.0};
                position = i;
                found = true;
                break;
            }
        }
        if (!found) {
            // A delay shorter than the current step lands after the last stored point, so the
            // current value serves as the right end. With 10 stored at time 4, y = 20 at time 6
            // and d = 1, t is 5 and the result is 15.
            if (i >= count && count >= 2 && t >= tv[count].re) {
                result = {InterpolateLinearValue(t, tv[count].re, vv[count].re, now, y.re), 0.0};
                position = count;
            } else {
                // Reached when t lies before the first stored time or only one point is stored;
                // the first value is then held.
                result = vv[1];
            }
        }
    }
    // Entry 0 lies outside the stored curve, so saving y here does not alter what an evaluation at
    // the same point will find.
    values->entries[0] = y;
    times->entries[0].im = position < 1 ? 1 : position;
    a[0].value = result;
    a[0].isDigital = 0;
    return 0;
}

// ---- PH and GD -------------------------------------------------------------------------

ComplexNumber UnwrapPhase(const ComplexNumber& z, double previous, int unwrapSetting) {
    // Works in degrees. With a previous phase of 170 and a raw phase of -170, diff is 340 and
    // turns is 1, which gives 190: a step of 20 instead of a jump of 340.
    double phase = z.PhaseDegrees();
    double diff = previous - phase;
    if (unwrapSetting && std::fabs(diff) > 180.0) {
        // The multiple of 360 that brings the phase nearest the previous one; of
        // two equally near, the smaller shift.
        double turns = std::ceil(std::fabs(diff) / 360.0 - 0.5);
        if (turns < 1.0) turns = 1.0;
        // Bounds the correction at 160 turns, or 57600 degrees, however far apart the two phases
        // are.
        if (turns > 160.0) turns = 160.0;
        phase += diff > 0.0 ? 360.0 * turns : -360.0 * turns;
    }
    return {phase, 0.0};
}

int EvaluatePhase(CompiledExpression* e, ValueStackEntry* a) {
    if (!ro_HasCells(a + 1, 2)) return kEvalUnknownToken;
    if (ro_IsDelayPhase(e)) return 0;
    ComplexNumber* current = ro_Cell(a[1]);
    ComplexNumber* previous = ro_Cell(a[2]);
    // Committing copies the unwrapped phase, so the next point is unwrapped against a continuous
    // curve rather than against a raw angle.
    if (e->phaseUpdate) {
        if (e->phaseReset) {
            *previous = {1.0, 0.0};
        } else {
            *previous = *current;
        }
        return 0;
    }
    ComplexNumber v = UnwrapPhase(a[0].value, previous->re, PhaseUnwrapSetting);
    *current = v;
    a[0].value = v;
    a[0].isDigital = 0;
    return 0;
}

int EvaluateGroupDelay(CompiledExpression* e, ValueStackEntry* a) {
    if (!ro_HasCells(a + 1, 5)) return kEvalUnknownToken;
    if (ro_IsDelayPhase(e)) return 0;
    ComplexNumber* phase = ro_Cell(a[1]);
    ComplexNumber* previousPhase = ro_Cell(a[2]);
    ComplexNumber* delay = ro_Cell(a[3]);
    ComplexNumber* previousDelay = ro_Cell(a[4]);
    ComplexNumber* olderDelay = ro_Cell(a[5]);
    // The older delay must take the previous one before that is overwritten; in the other order
    // both would hold the newest delay and the slope used for smoothing would be zero.
    if (e->phaseUpdate) {
        if (e->phaseReset) {
            *previousPhase = {1.0, 0.0};
            *previousDelay = {1.0, 0.0};
            *olderDelay = {1.0, 0.0};
        } else {
            *previousPhase = *phase;
            *olderDelay = *previousDelay;
            *previousDelay = *delay;
        }
        return 0;
    }
    a[0].isDigital = 0;
    const double f = CurrentRunState().vars.frequency;
    const double fPrevious = CurrentRunState().solver.PreviousFrequencies[0];
    const double df = f - fPrevious;
    // No frequency step means no slope to take. This returns before the tentative cells are
    // written, so they keep the values of an earlier evaluation.
    if (df == 0.0) {
        a[0].value = {1e-50, 0.0};
        return 0;
    }
    const double p = UnwrapPhase(a[0].value, previousPhase->re, PhaseUnwrapSetting).re;
    // Group delay is minus the phase change in radians over the change in angular frequency. A
    // phase that falls by 3.6 degrees over 10 Hz gives 3.6 / 360 / 10 = 0.001 seconds.
    double gd = -(p - previousPhase->re) * (3.141592653589793 / 180.0) / df / 6.283185307179586;
    const double c4 = previousDelay->re;
    // A delay over five times the previous one counts as a spike and is replaced by a straight
    // line through the two delays before it. With delays 1 and 2, equal frequency steps and a raw
    // value of 20, the result is 2 + 1 = 3. The phase is still stored as measured.
    if (PhaseUnwrapSetting > 2 && gd != 0.0 && c4 != 0.0 && std::fabs(gd) > 5.0 * std::fabs(c4)) {
        double dfPrevious = fPrevious - CurrentRunState().solver.PreviousFrequencies[1];
        if (dfPrevious != 0.0) gd = c4 + (c4 - olderDelay->re) * df / dfPrevious;
    }
    *delay = {gd, 0.0};
    *phase = {p, 0.0};
    a[0].value = {gd, 0.0};
    return 0;
}

// ---- AVG, RMS, MINR and MAXR ----------------------------------------------------------

int EvaluateRunningAverage(CompiledExpression* e, ValueStackEntry* a, bool rms) {
    if (!ro_HasCells(a + 2, 3)) return kEvalUnknownToken;
    if (ro_IsDelayPhase(e)) return 0;
    ComplexNumber* lastX = ro_Cell(a[2]);
    ComplexNumber* tentative = ro_Cell(a[3]);
    ComplexNumber* committed = ro_Cell(a[4]);
    const RunAxis axis = SelectRunVariable();
    const double x = axis.x;
    const double start = a[1].value.re;
    const bool upward = axis.start < axis.end;
    // The comparison is strict, so span is never zero in the divisions below. In a downward sweep
    // span, before and step are all negative, and the weights still come out positive.
    const bool past = upward ? x > start : x < start;
    if (e->phaseUpdate) {
        *lastX = {x, 0.0};
        // Until the axis has passed the start, the committed average stays zero.
        if (!e->phaseReset && past) {
            *committed = *tentative;
        } else {
            *committed = {0.0, 0.0};
        }
        return 0;
    }
    ComplexNumber v = {0.0, 0.0};
    if (past) {
        // The committed part runs from the start to the last accepted point; a
        // last point still before the start contributes nothing, so the
        // current value covers the whole span from the start.
        const bool lastPast = upward ? lastX->re > start : lastX->re < start;
        const double span = x - start;
        const double before = lastPast ? lastX->re - start : 0.0;
        const double step = span - before;
        const ComplexNumber y = a[0].value;
        if (rms) {
            // Averages the squares and takes the root at the end: one unit at 1 followed by one
            // unit at 7 gives sqrt((1 + 49) / 2) = 5. Real and imaginary parts are treated
            // separately.
            double re = (before * committed->re * committed->re + step * y.re * y.re) / span;
            double im = (before * committed->im * committed->im + step * y.im * y.im) / span;
            v = {std::sqrt(re > 0.0 ? re : 0.0), std::sqrt(im > 0.0 ? im : 0.0)};
        } else {
            // The current value counts for the whole step since the last accepted point. An
            // average of 3 over 2 units, then y = 8 over 3 units, gives (2 * 3 + 3 * 8) / 5 = 6.
            v = {(before * committed->re + step * y.re) / span, (before * committed->im + step * y.im) / span};
        }
    }
    *tentative = v;
    a[0].value = v;
    a[0].isDigital = 0;
    return 0;
}

int EvaluateRunningExtreme(CompiledExpression* e, ValueStackEntry* a, bool maximum) {
    if (!ro_HasCells(a + 1, 2)) return kEvalUnknownToken;
    if (ro_IsDelayPhase(e)) return 0;
    ComplexNumber* latest = ro_Cell(a[1]);
    ComplexNumber* extreme = ro_Cell(a[2]);
    if (e->phaseUpdate) {
        // The starting values lie far beyond ordinary signals, so the first value evaluated
        // replaces them. An update without reset leaves the extreme to UpdateRunningExtremes.
        if (e->phaseReset) latest->re = extreme->re = maximum ? -1e200 : 1e200;
        return 0;
    }
    const double v = a[0].value.SignedMagnitude();
    const bool beyond = maximum ? v > extreme->re : v < extreme->re;
    // Only the latest cell takes a new extreme here, so a rejected point cannot leave its mark on
    // the committed one. While the hold word is set, the committed extreme is returned unchanged.
    const double r = (beyond && !e->evaluatorWords[kWordHoldExtremes]) ? v : extreme->re;
    *latest = {r, 0.0};
    a[0].value = {r, 0.0};
    a[0].isDigital = 0;
    return 0;
}

// Commits MINR and MAXR for an accepted point. It relies on the token order latest cell, extreme
// cell, operator, and skips an operator whose two predecessors are not state cells. Running it
// twice changes nothing more.
void UpdateRunningExtremes(CompiledExpression* expr) {
    if (!expr) return;
    for (ExprToken* t = expr->FirstToken(); t; t = t->Next()) {
        if (t->code != kTokMinR && t->code != kTokMaxR) continue;
        ExprToken* extremeToken = t->Prev();
        ExprToken* latestToken = extremeToken ? extremeToken->Prev() : nullptr;
        if (!latestToken || extremeToken->code != kTokStateCell || latestToken->code != kTokStateCell) continue;
        double* extreme = &extremeToken->operand.cell[0];
        double latest = latestToken->operand.cell[0];
        if (t->code == kTokMinR ? latest < *extreme : latest > *extreme) *extreme = latest;
    }
}

// ---- arrays and performance functions --------------------------------------------------

int EvaluateArrayElement(int element, int array, ComplexNumber* result) {
    // Both indexes count from zero. A missing array, element list or element expression is
    // reported like an index out of bounds, with a result of zero.
    const UserArrayView* arrays = CurrentRunState().solver.userArrays;
    if (!arrays || array < 0 || array >= CurrentRunState().solver.userArrayCount || element < 0 ||
        element >= arrays[array].elementCount || !arrays[array].elements || !arrays[array].elements[element]) {
        *result = {0.0, 0.0};
        return kMsgArrayBounds;
    }
    return EvaluateExpression(arrays[array].elements[element], result, nullptr);
}

int EvaluatePerformanceOperator(CompiledExpression* e, ValueStackEntry* topEntry, int available, int functionCode,
                                int* consumed) {
    const int m = Performance().ArgumentCount(functionCode);
    if (m < 1 || m > available || m > 16) return kEvalUnknownToken;
    // topEntry is the last argument, so the first lies m - 1 entries below it. For m = 4, args[0]
    // is the curve reference, args[1] the body index, and args[2] and args[3] become numbers[0]
    // and numbers[1].
    ValueStackEntry* args = topEntry - (m - 1);
    // A function of the curve alone (Phase_Margin) has no condition body.
    CompiledExpression* body = nullptr;
    if (m >= 2) {
        const double index = args[1].value.re;
        if (!e->bodies || !(index >= 0.0) || index >= e->bodyCount) return kEvalUnknownToken;
        body = e->bodies[static_cast<int>(index)];
    }
    double numbers[16];
    for (int i = 2; i < m; ++i) numbers[i - 2] = args[i].value.re;
    double value = 0.0;
    const double reference = args[0].value.re;
    // Checked before the cast, since a NaN or a value outside the int range has no defined
    // conversion.
    if (!(reference >= 0.0 && reference < 2147483647.0)) return kEvalUnknownToken;
    int code = Performance().Evaluate(functionCode, static_cast<int>(reference), body, numbers, m >= 2 ? m - 2 : 0,
                                      &value);
    if (code) return code;
    // The result takes the place of the first argument, and clearing ref stops it from passing as
    // a state cell. consumed is set only on success.
    args[0].value = {value, 0.0};
    args[0].isDigital = 0;
    args[0].ref = nullptr;
    *consumed = m;
    return 0;
}

double Factorial(double n) {
    if (!(n >= 0.0)) return 1.0;
    // Fractions are dropped, so 4.7 gives 4! = 24. Above 170 the result stays at 170!, the largest
    // factorial a double can hold.
    int k = n > 170.0 ? 170 : static_cast<int>(n);
    double product = 1.0;
    for (int i = 2; i <= k; ++i) product *= i;
    return product;
}

// ---- RNDI ------------------------------------------------------------------------------

int AllocateIntervalRandomList(int count) {
    // Releases an earlier list first, so its array is not lost. The capacity is set only after the
    // allocation succeeded, which keeps CollectIntervalRandomTokens from writing through a null
    // array.
    FreeIntervalRandomList();
    if (count <= 0) return 0;
    IntervalRandomList& list = CurrentRunState().intervalRandoms;
    list.tokens = static_cast<ExprToken**>(MemAllocZero(sizeof(ExprToken*) * static_cast<size_t>(count)));
    if (!list.tokens) return kResultNoMemory;
    list.capacity = count;
    return 0;
}

int CollectIntervalRandomTokens(CompiledExpression* expr) {
    if (!expr || !(expr->flags2 & kExtraRandomPerRun)) return 0;
    for (ExprToken* t = expr->FirstToken(); t; t = t->Next()) {
        if (t->code != kTokRndi) continue;
        IntervalRandomList& list = CurrentRunState().intervalRandoms;
        // The list borrows the token pointers, so the expressions must outlive it. A token beyond
        // the capacity is left out, and RefreshIntervalRandomValues will not redraw it.
        if (list.count < list.capacity) list.tokens[list.count++] = t;
        const double interval = ro_RndiInterval(t);
        if (CurrentRunState().solver.AnalysisKind != kAnalysisTransient || !(interval > 0.0) ||
            !Breakpoints().Collecting() || !(CurrentRunState().solver.DigitalTick > 0.0))
            continue;
        for (long k = 0; k < kRoMaxIntervalBreakpoints; ++k) {
            // Each time is computed from k rather than by adding up intervals, so rounding errors
            // do not accumulate. With tmin 0, interval 2 and tick 0.5, k = 3 gives time 6 and tick
            // 12.
            double time = CurrentRunState().vars.tmin + static_cast<double>(k) * interval;
            if (time > CurrentRunState().vars.tmax) break;
            double ticks = time / CurrentRunState().solver.DigitalTick;
            // Keeps the cast below within the range of int64_t and stops on a NaN as well.
            if (!(ticks >= -9e18 && ticks <= 9e18)) break;
            if (!Breakpoints().Add(static_cast<int64_t>(ticks), 0)) break;
        }
    }
    return 0;
}

void RefreshIntervalRandomValues(double now) {
    const IntervalRandomList& list = CurrentRunState().intervalRandoms;
    for (int i = 0; i < list.count; ++i) {
        ExprToken* t = list.tokens[i];
        const double interval = ro_RndiInterval(t);
        if (!(interval > 0.0)) continue;
        const double phase = std::fmod(now, interval);
        // A time within 1e-14 of a multiple counts on either side, because fmod returns nearly the
        // full interval just below one. With interval 2, time 6 draws a new value and time 5 keeps
        // the old one. A second call at the same time draws again.
        if (phase < 1e-14 || phase > interval - 1e-14) t->operand.value = NextRandom();
    }
}

void FreeIntervalRandomList() {
    IntervalRandomList& list = CurrentRunState().intervalRandoms;
    MemFree(list.tokens);
    // Back to a null pointer and zero counts, so a later refresh finds no tokens to visit.
    list = IntervalRandomList();
}
