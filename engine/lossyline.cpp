/*
 * Models two-port transmission lines with losses by carrying past port voltages and currents into
 * the present circuit equations. Setup sorts a line into RLC, RC, RG or LC and derives its
 * constants, models before instances. Reserve then lists the matrix cells, and Load stamps values
 * in that same order. At the first load of a time point, Load also works out the convolution
 * coefficients and two source terms from the history that AcceptLossyLines extends after a point
 * is accepted. LimitLossyLineStep shortens the step from the same record, which holds all the
 * state these functions share.
 */
#include "engine/lossyline.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/lines.h"
#include "core/fpstatus.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "engine/breakpoints.h"
#include "engine/kindfacets.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "engine/transient.h"
#include "expr/devicelist.h"
#include "expr/runvars.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr int kReserveUnavailable = 101;
// The model's R, L, G, C and LEN slots.
constexpr int kLlSlotR = 4, kLlSlotL = 5, kLlSlotG = 6, kLlSlotC = 7, kLlSlotLen = 8;
// Floor for the growth increment of the histories, so a smaller increment in the run does not make
// them reallocate at nearly every point.
constexpr int32_t kLlFirstCapacity = 10;

// The placeholders are filled by position: the arithmetic message takes the fault text, the line's
// name and the time, in the order the load passes them.
const MessageRow kLlMessageRows[] = {
    {kMsgLossyUnsupported, "%ERLCG, RL, GL, and GC lossy transmission lines are not supported."},
    {kMsgLossyNoDelayedPoint,
     "%EInternal lossy transmission line error-cannot find delayed time point. Contact Quennard Software."},
    {kMsgLossyLengthMissing, "%ELossy transmission line length missing."},
    {kMsgLossyHistoryLimit,
     "%EThe lossy transmission lines would keep more than 20,000 time points, the limit of one run; the run "
     "stopped at T=%g."},
    {kMsgLossyTooFewValues, "%EIn lossy transmission lines, at least two of R,L,G,C must be specified and nonzero."},
    {kMsgLossyArithmetic, "%EFloating point '%s' in the lossy transmission line %s at T=%g."},
};

// The clamp keeps the result between about 1e-152 and 1e152, so it neither overflows nor becomes
// 0, and a product of two results still fits a double.
double ll_Exp(double a) { return std::exp(std::clamp(a, -350.0, 350.0)); }

// Index 0, a negative index and one past the end read as 0, so a terminal tied to row 0 needs no
// special case in the callers.
double ll_At(const std::vector<double>& v, int32_t k) {
    return k > 0 && static_cast<size_t>(k) < v.size() ? v[static_cast<size_t>(k)] : 0.0;
}
double ll_Port1(const SimulatorState& s, const LossyLineRecord& l) {
    return ll_At(s.Solution, l.pos1) - ll_At(s.Solution, l.neg1);
}
double ll_Port2(const SimulatorState& s, const LossyLineRecord& l) {
    return ll_At(s.Solution, l.pos2) - ll_At(s.Solution, l.neg2);
}

// The line's value of a parameter, else its model's; unset is 0.
double ll_Resolve(const LossyLineRecord& line, int32_t given, double own, int slot) {
    // Both tests are needed: the flag says the line set the parameter, and an unset marker still
    // falls through to the model. A given 0 counts as a value and hides the model's.
    if (given && !IsUnsetValue(own)) return own;
    const ModelRecord* model = line.model;
    if (!model || !model->Values) return 0.0;
    const double value = model->Values[slot];
    return IsUnsetValue(value) ? 0.0 : value;
}

// The fault the arithmetic checks of a load count (inexact results do not),
// as the expressions' floating-point message names it; null for none.
const char* ll_FaultText(unsigned faults) {
    // The first match wins, so the order is a priority: faults 0x0C hold both division by zero and
    // overflow and are named as division by zero.
    if (faults & 0x04) return GetMessageText(15102);  // division by zero
    if (faults & 0x08) return GetMessageText(15103);  // overflow
    if (faults & 0x10) return GetMessageText(15104);  // underflow
    if (faults & 0x01) return GetMessageText(15100);  // invalid operation
    if (faults & 0x02) return GetMessageText(15101);  // denormal
    return nullptr;
}

// The result tells the caller that the message has already been reported, while other failures
// here return a message id or result code instead.
int ll_Report(const LossyLineRecord& line, int id) {
    MessageRequest request = Message(id);
    if (line.part) request.Component(line.part);
    Reporter().Report(request);
    return kResultShown;
}

// The RG line's exact two-port values.
void ll_RgValues(LossyLineValues& v, bool withG) {
    // The cap at 700 keeps exp finite, and the 1e31 limit then bounds the matrix values; beyond x
    // of about 71.4 the growing exponential is held there. With r = 2, g = 0.5 and len = 1, x is
    // 1, coshLength 1.543, rSinhLength 2.350 and gSinhLength 0.588.
    const double x = std::min(v.len * std::sqrt(v.r * v.g), 700.0);
    const double ePlus = std::min(std::exp(x), 1e31);
    const double eMinus = std::min(std::exp(-x), 1e31);
    v.coshLength = (ePlus + eMinus) / 2.0;
    // For a vanishing g the quotient r / g blows up while sinh goes to 0; their product tends to r
    // * len, which is used directly. The next line does the same with r and g exchanged.
    v.rSinhLength = v.g <= 1e-10 ? v.r * v.len : std::sqrt(v.r / v.g) * (ePlus - eMinus) / 2.0;
    if (withG) v.gSinhLength = v.r <= 1e-10 ? v.g * v.len : std::sqrt(v.g / v.r) * (ePlus - eMinus) / 2.0;
}

// The area test alone takes a step for straight when the point before it
// lies close to its predecessor (the step's area is then tiny against the
// whole): dropping that point would turn the step into a ramp. The middle
// point must also lie on the chord of the outer two.
bool ll_OnChord(double x1, double y1, double x2, double y2, double x3, double y3, double relTol, double absTol) {
    // With no time between the outer points the chord has no slope and the division below would
    // fail, so only three equal values count as straight.
    if (x3 == x1) return y1 == y2 && y2 == y3;
    // Values 0, 0, 5 at times 0, 10, 10.001 put the chord at about 4.9995 at time 10, far from the
    // stored 0, so the corner before the step is kept.
    const double chord = y1 + (y3 - y1) * (x2 - x1) / (x3 - x1);
    return std::fabs(y2 - chord) <= relTol * std::max({std::fabs(y1), std::fabs(y2), std::fabs(y3)}) + absTol;
}

// Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
void ll_Free(std::vector<double>& v) { std::vector<double>().swap(v); }

// Drops the histories and coefficients but leaves the constants in values, so a line can begin
// another run without being set up again.
void ll_FreeRunData(LossyLineRecord& line) {
    for (std::vector<double>* v : {&line.times, &line.voltage1History, &line.current1History, &line.voltage2History,
                                   &line.current2History, &line.selfCoeffs, &line.transferCoeffs, &line.crossCoeffs})
        ll_Free(*v);
}

// The largest step of an RLC line: where the transfer response is straight
// enough from its start to the point tested.
double ll_SafeStep(const LossyLineValues& v) {
    // Tests the transfer response at T, at big and halfway between. Each failed test moves big to
    // the old midpoint, which halves the distance to T: the candidate steps are 9T, 4.5T, 2.25T
    // and so on.
    const double T = v.td;
    double big = 10.0 * T;
    double mid = (T + big) / 2.0;
    const double yT = RlcTransferResponse(T, T, v.alpha, v.beta);
    for (int test = 1; test <= 51; ++test) {
        if (IsStraightLine(big, RlcTransferResponse(big, T, v.alpha, v.beta), mid,
                           RlcTransferResponse(mid, T, v.alpha, v.beta), T, yT, v.compactRelTol, v.compactAbsTol))
            break;
        // The last test ends the search whether or not it passed, so the result stays above zero
        // steps of T by at least 9T / 2^50.
        if (test == 51) break;
        big = mid;
        mid = (T + big) / 2.0;
    }
    return big - T;
}

// An RG line has no memory, so the same equations hold in DC and in the time domain, and it takes
// this path in both.
bool ll_UsesDcStamps(const SimulatorState& state, const LossyLineRecord& line) {
    return state.AnalysisPhase == kPhaseDc || line.values.lossyCase == kLossyRg;
}

// The order of the cells in each list is a contract with ll_Stamp, which writes its values by
// position through the cursor. Changing one list without the other puts values into the wrong
// cells.
int ll_Reserve(EntryList& e, const SimulatorState& state, const LossyLineRecord& l) {
    const int32_t p1 = l.pos1, n1 = l.neg1, p2 = l.pos2, n2 = l.neg2, b1 = l.branch1, b2 = l.branch2;
    struct Pos {
        int32_t row, col;
    };
    auto all = [&](std::initializer_list<Pos> list) {
        for (const Pos& p : list)
            if (int rc = ReserveEntry(e, p.row, p.col)) return rc;
        return 0;
    };
    const int32_t kind = l.values.lossyCase;
    if (kind == kLossyRg)
        return all({{b1, p1},
                    {b1, n1},
                    {b1, p2},
                    {b1, n2},
                    {b1, b2},
                    {b2, b2},
                    {b2, p2},
                    {b2, n2},
                    {b2, b1},
                    {p1, b1},
                    {n1, b1},
                    {p2, b2},
                    {n2, b2}});
    if (kind != kLossyRlc && kind != kLossyRc && kind != kLossyLc) return kMsgLossyUnsupported;
    // The choice depends on the analysis phase at the time of reserving, so the entries must be
    // reserved again before a load in the other phase stamps.
    if (ll_UsesDcStamps(state, l))
        return all({{p1, b1}, {n1, b1}, {p2, b2}, {n2, b2}, {b1, b1}, {b1, b2}, {b2, p1}, {b2, p2}, {b2, b1}});
    // Without a delay each port reacts at once to the far one, so both branch rows also need the
    // far port's voltage and branch current cells.
    if (kind == kLossyRc)
        return all({{b1, b1},
                    {p1, b1},
                    {n1, b1},
                    {b2, b2},
                    {p2, b2},
                    {n2, b2},
                    {b1, p1},
                    {b1, n1},
                    {b2, p2},
                    {b2, n2},
                    {b1, b2},
                    {b2, b1},
                    {b1, p2},
                    {b1, n2},
                    {b2, p1},
                    {b2, n1}});
    if (kind == kLossyRlc) {
        // These four cells come again in the list below, so an RLC line holds two entries for
        // each: one for the convolution's first coefficient and one for the plain admittance.
        if (int rc = all({{b1, p1}, {b1, n1}, {b2, p2}, {b2, n2}})) return rc;
    }
    return all({{b1, p1}, {b1, n1}, {b1, b1}, {p1, b1}, {n1, b1}, {b2, p2}, {b2, n2}, {b2, b2}, {p2, b2}, {n2, b2}});
}

void ll_Stamp(SimulatorState& state, const LossyLineRecord& l) {
    EntryCursor& c = state.Cursor;
    const LossyLineValues& v = l.values;
    auto put = [&](std::initializer_list<double> values) {
        for (double x : values) c.Stamp(x);
    };
    if (v.lossyCase == kLossyRg) {
        const double g1 = 1.0 + state.Options.gmin;
        // Branch row 1 reads V1 - cosh * V2 + rSinh * I2 = 0 and branch row 2 reads I1 + cosh * I2
        // - gSinh * V2 = 0, apart from the gmin factor.
        put({1.0, -1.0, -v.coshLength, v.coshLength, g1 * v.rSinhLength, v.coshLength, -g1 * v.gSinhLength,
             g1 * v.gSinhLength, 1.0, 1.0, -1.0, 1.0, -1.0});
        return;
    }
    if (ll_UsesDcStamps(state, l)) {
        // One branch row forces I1 + I2 = 0, the other sets the voltage between the positive
        // terminals to r * len * I1. With r = 0.5 and len = 2 the entry is -1; for an LC line it
        // is 0, a direct connection. Before the matrix is built 0.001 stands in its place.
        const double series = state.MatrixBuilt ? -v.r * v.len : 0.001;
        put({1.0, -1.0, 1.0, -1.0, 1.0, 1.0, 1.0, -1.0, series});
        return;
    }
    const double y0 = v.admittance;
    if (v.lossyCase == kLossyRc) {
        const double s = v.selfFirstCoeff, r = v.transferFirstCoeff, x = v.crossFirstCoeff;
        // The far port's first coefficients go into the matrix as well, because its present
        // voltage and current are unknowns of the same solution.
        put({-1.0, 1.0, -1.0, -1.0, 1.0, -1.0, s, -s, s, -s, -r, -r, -x, x, -x, x});
        return;
    }
    if (v.lossyCase == kLossyRlc) {
        const double s = y0 * v.selfFirstCoeff;
        // Adds to the y0 entries below: with y0 = 0.02 and a first coefficient of 0.1 the two
        // parts are 0.002 and 0.02, together 0.022.
        put({s, -s, s, -s});
    }
    put({y0, -y0, -1.0, 1.0, -1.0, y0, -y0, -1.0, 1.0, -1.0});
}

// The model part of a load of the time loop: the coefficients and the
// weights at the delayed time, once per time point.
int ll_PrepareTimePoint(SimulatorState& state, LossyLineRecord& l) {
    LossyLineValues& v = l.values;
    const double time = state.Time;
    switch (v.lossyCase) {
    case kLossyRlc:
    case kLossyLc: {
        // Until one delay has passed nothing launched during the run has reached the far end;
        // ll_Delayed then returns the start values and no weights are needed.
        v.late = time > v.td;
        if (v.lossyCase == kLossyRlc && !l.times.empty()) {
            if (int rc = ComputeRlcCoefficients(l, time)) return rc;
        }
        if (!v.late) return kOk;
        const int32_t n = static_cast<int32_t>(l.times.size()) - 1;
        const double delayed = time - v.td;
        int32_t d = -1;
        // Searches backwards for the newest accepted point strictly before the delayed time. With
        // points at 0, 1, 2, 3, a delay of 1.5 and time 4, the delayed time is 2.5 and d becomes
        // 2.
        for (int32_t i = n; i >= 0; --i) {
            if (l.times[static_cast<size_t>(i)] < delayed) {
                d = i;
                break;
            }
        }
        // The weights need a point after d. If the delayed time lies past the last point, d steps
        // back by one and the last points are extrapolated; with a single point d becomes -1 and
        // the load fails.
        if (d == n) d = n - 1;
        if (d < 0) return kMsgLossyNoDelayedPoint;
        v.delayedIndex = d;
        auto t = [&](int32_t i) { return l.times[static_cast<size_t>(i)]; };
        if (d > 0) {
            QuadraticWeights(delayed, t(d - 1), t(d), t(d + 1), v.quadWeight);
        } else {
            // At d = 0 there is no earlier neighbour for a parabola, so a straight line through
            // the first two points is used.
            LinearWeights(delayed, t(0), t(1), v.linWeight);
        }
        return kOk;
    }
    case kLossyRc: return l.times.empty() ? int{kOk} : ComputeRcCoefficients(l, time);
    case kLossyRg: return kOk;
    default: return kMsgLossyUnsupported;
    }
}

// All four histories share the index and weights set by ll_PrepareTimePoint, which therefore has
// to run first at a new time point.
double ll_Delayed(const LossyLineRecord& l, const std::vector<double>& h, double start) {
    const LossyLineValues& v = l.values;
    if (!v.late) return start;
    const int32_t d = v.delayedIndex;
    auto at = [&](int32_t i) { return static_cast<size_t>(i) < h.size() ? h[static_cast<size_t>(i)] : 0.0; };
    if (d > 0) {
        // A parabola through unevenly spaced points next to a step (a long
        // straight stretch kept as its two ends, then a corner) swings far
        // beyond the values it passes through: the value is held within them.
        const double a = at(d - 1), b = at(d), c = at(d + 1);
        // Values 0, 5, 5 at times 0, 1, 11 would give about 16.4 at time 6; the clamp returns 5.
        const double value = v.quadWeight[0] * a + v.quadWeight[1] * b + v.quadWeight[2] * c;
        return std::clamp(value, std::min({a, b, c}), std::max({a, b, c}));
    }
    return v.linWeight[0] * at(0) + v.linWeight[1] * at(1);
}

// Σ_(i = top .. 1) coeffs[i] (h[i] - start), entries of 0 skipped.
double ll_Sum(const std::vector<double>& coeffs, const std::vector<double>& h, double start, int32_t top,
              int32_t low = 1) {
    double sum = 0.0;
    // The coefficient vectors can be longer than the histories, since dropping a point shortens
    // only the latter, so the upper end is limited by both sizes.
    const int32_t last = std::min({top, static_cast<int32_t>(coeffs.size()) - 1, static_cast<int32_t>(h.size()) - 1});
    for (int32_t i = last; i >= std::max(low, 1); --i) {
        const double c = coeffs[static_cast<size_t>(i)];
        if (c != 0.0) sum += c * (h[static_cast<size_t>(i)] - start);
    }
    return sum;
}

// Turns the known past into the right-hand side of the two branch rows. Sums run over deviations
// from the start value, and the constant start value is added through the integral of the
// response, so the time before the run counts without being stored.
void ll_Sources(LossyLineRecord& l) {
    const LossyLineValues& v = l.values;
    const double y0 = v.admittance;
    const double v1d = ll_Delayed(l, l.voltage1History, l.startVoltage1);
    const double i1d = ll_Delayed(l, l.current1History, l.startCurrent1);
    const double v2d = ll_Delayed(l, l.voltage2History, l.startVoltage2);
    const double i2d = ll_Delayed(l, l.current2History, l.startCurrent2);
    const int32_t n = static_cast<int32_t>(l.times.size()) - 1;
    switch (v.lossyCase) {
    case kLossyLc:
        // A lossless line only passes on the wave that left the other port one delay ago, so each
        // source is built from the far end's values.
        l.source1 = v.attenuation * (y0 * v2d + i2d);
        l.source2 = v.attenuation * (y0 * v1d + i1d);
        return;
    case kLossyRlc: {
        auto port = [&](const std::vector<double>& vSelf, double svSelf, const std::vector<double>& iFar, double siFar,
                        double iFarD, const std::vector<double>& vFar, double svFar, double vFarD) {
            // The matrix multiplies the first coefficient by the full present voltage, not by its
            // deviation from the start; subtracting svSelf * selfFirstCoeff makes up for that.
            double s = -y0 * (ll_Sum(l.selfCoeffs, vSelf, svSelf, n, v.liveFrom) + svSelf * v.selfIntegral -
                              svSelf * v.selfFirstCoeff);
            double transfer = 0.0, cross = 0.0;
            if (v.late) {
                // The first far-end coefficient belongs to the interpolated delayed value, which
                // is already known and so goes into the source instead of the matrix.
                transfer = v.transferFirstCoeff * (iFarD - siFar) +
                           ll_Sum(l.transferCoeffs, iFar, siFar, v.delayIndex, v.liveFrom);
                cross =
                    v.crossFirstCoeff * (vFarD - svFar) + ll_Sum(l.crossCoeffs, vFar, svFar, v.delayIndex, v.liveFrom);
            }
            s += transfer + siFar * v.transferIntegral;
            s += y0 * (cross + svFar * v.crossIntegral);
            // The direct wave: what left the far port one delay ago, damped by the line.
            s += v.attenuation * (y0 * vFarD + iFarD);
            return s;
        };
        l.source1 = port(l.voltage1History, l.startVoltage1, l.current2History, l.startCurrent2, i2d, l.voltage2History,
                         l.startVoltage2, v2d);
        l.source2 = port(l.voltage2History, l.startVoltage2, l.current1History, l.startCurrent1, i1d, l.voltage1History,
                         l.startVoltage1, v1d);
        return;
    }
    case kLossyRc: {
        auto port = [&](const std::vector<double>& vSelf, double svSelf, const std::vector<double>& iFar, double siFar,
                        const std::vector<double>& vFar, double svFar) {
            // Here the first coefficients of all three responses are in the matrix, so the start
            // value's share is taken out for each of them.
            return -(ll_Sum(l.selfCoeffs, vSelf, svSelf, n) + svSelf * v.selfIntegral - svSelf * v.selfFirstCoeff) +
                   ll_Sum(l.transferCoeffs, iFar, siFar, n) + siFar * v.transferIntegral -
                   siFar * v.transferFirstCoeff + ll_Sum(l.crossCoeffs, vFar, svFar, n) + svFar * v.crossIntegral -
                   svFar * v.crossFirstCoeff;
        };
        l.source1 = port(l.voltage1History, l.startVoltage1, l.current2History, l.startCurrent2, l.voltage2History,
                         l.startVoltage2);
        l.source2 = port(l.voltage2History, l.startVoltage2, l.current1History, l.startCurrent1, l.voltage1History,
                         l.startVoltage1);
        return;
    }
    default: l.source1 = l.source2 = 0.0; return;
    }
}

// Grows a sequence to hold entry n, by the history's growth increment.
int ll_Grow(std::vector<double>& v, int32_t n, int32_t increment) {
    const size_t need = static_cast<size_t>(n) + 1;
    if (v.size() >= need) return kOk;
    try {
        // Reserving extra room spreads the copying: with an increment of 10, entry 0 reserves 11
        // places and the next reallocation comes at entry 11 at the earliest.
        if (v.capacity() < need) v.reserve(need + static_cast<size_t>(std::max(increment, 1)));
        v.resize(need, 0.0);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    return kOk;
}

}  // namespace

// The row count comes from the table itself, so a new message needs no second change here.
void RegisterLossyLineMessages() {
    RegisterMessages(kLlMessageRows, static_cast<int>(sizeof kLlMessageRows / sizeof kLlMessageRows[0]));
}

int SetupLossyLineModels(CompiledCircuit& circuit, const GlobalSettingValues& options) {
    return ForEachRecord<LossyLineRecord>(&circuit, kListLossyLines, [&](LossyLineRecord& l) {
        LossyLineValues& v = l.values;
        // Clears what an earlier set-up derived, so constants a line's new case does not compute
        // cannot carry over from its old one.
        v = LossyLineValues{};
        v.compactRelTol = options.reltol;
        v.compactAbsTol = options.abstol;
        v.r = ll_Resolve(l, l.rGiven, l.r, kLlSlotR);
        v.l = ll_Resolve(l, l.lGiven, l.l, kLlSlotL);
        v.g = ll_Resolve(l, l.gGiven, l.g, kLlSlotG);
        v.c = ll_Resolve(l, l.cGiven, l.c, kLlSlotC);
        v.len = ll_Resolve(l, l.lenGiven, l.len, kLlSlotLen);
        if (v.len == 0.0) return ll_Report(l, kMsgLossyLengthMissing);
        const bool r = v.r != 0.0, L = v.l != 0.0, g = v.g != 0.0, c = v.c != 0.0;
        // The four flags add up as 0 or 1; a line with nothing but R gives 1 and is refused.
        if (r + L + g + c < 2) return ll_Report(l, kMsgLossyTooFewValues);
        // The order matters: once G together with L or C is ruled out, each later test can ignore
        // G, and the final else is left with R and L alone.
        if (g && (L || c)) {
            v.lossyCase = kLossyRejected;
        } else if (r && L && c) {
            v.lossyCase = kLossyRlc;
        } else if (r && c) {
            v.lossyCase = kLossyRc;
        } else if (r && g) {
            v.lossyCase = kLossyRg;
        } else if (L && c) {
            v.lossyCase = kLossyLc;
        } else {
            v.lossyCase = kLossyRl;
        }
        if (v.lossyCase == kLossyRejected || v.lossyCase == kLossyRl) return ll_Report(l, kMsgLossyUnsupported);
        return 0;
    });
}

// Needs the case and parameters from SetupLossyLineModels, since it switches on the one and
// divides by the others.
int SetupLossyLineInstances(CompiledCircuit& circuit) {
    return ForEachRecord<LossyLineRecord>(&circuit, kListLossyLines, [&](LossyLineRecord& l) {
        LossyLineValues& v = l.values;
        switch (v.lossyCase) {
        case kLossyRlc:
        case kLossyLc:
            // With l = 2.5e-7, c = 1e-10 and len = 1 the impedance is 50, the admittance 0.02 and
            // the delay 5e-9.
            v.impedance = std::sqrt(v.l / v.c);
            v.admittance = 1.0 / v.impedance;
            v.td = std::sqrt(v.l * v.c) * v.len;
            if (v.lossyCase == kLossyLc) {
                v.attenuation = 1.0;
                break;
            }
            v.alpha = v.beta = v.r / (2.0 * v.l);
            // With r = 10 in the same example alpha is 2e7, so the wave arrives damped by
            // exp(-0.1), about 0.905.
            v.attenuation = ll_Exp(-v.td * v.alpha);
            if (v.alpha > 0.0) {
                // The integrals and the direct wave balance: transfer plus attenuation is 1 and
                // cross plus attenuation is 0, while the self integral cancels the admittance. A
                // constant state then reduces to I1 + I2 = 0, in agreement with the DC equations.
                v.selfIntegral = -1.0;
                v.transferIntegral = 1.0 - v.attenuation;
                v.crossIntegral = -v.attenuation;
            } else {
                v.selfIntegral = v.transferIntegral = v.crossIntegral = 0.0;
            }
            // Has to follow the delay, alpha and beta, which the search reads.
            v.safeStepLimit = ll_SafeStep(v);
            break;
        case kLossyRc:
            v.selfIntegral = 0.0;
            v.transferIntegral = 1.0;
            v.crossIntegral = 0.0;
            v.cOverR = v.c / v.r;
            v.rcLenSquared = v.r * v.c * v.len * v.len;
            break;
        case kLossyRg:
            // GSinhLength as well: a run whose first load is not a DC one
            // would otherwise stamp the value of an earlier run, or 0.
            ll_RgValues(v, true);
            break;
        default: return ll_Report(l, kMsgLossyUnsupported);
        }
        ll_FreeRunData(l);
        return 0;
    });
}

// Walks the lines in the same list order as Load, because the cursor meets the entries in the
// order they were reserved.
int LossyLineLoads::Reserve(SimulatorState& state) {
    if (!state.Circuit || !state.Entries() || !state.Matrix()) return kReserveUnavailable;
    EntryList& entries = *state.Entries();
    return ForEachRecord<LossyLineRecord>(state.Circuit, kListLossyLines,
                                          [&](LossyLineRecord& l) { return ll_Reserve(entries, state, l); });
}

int LossyLineLoads::Load(SimulatorState& state) {
    const bool stamping = state.Installed != nullptr && state.Cursor.Active();
    const bool built = state.MatrixBuilt == 1;
    bool outputs = false;
    // The load pass checks the arithmetic of all its loads at its end, and a
    // fault found there names nothing; a fault of a line's own convolution is
    // named here with the line and the time. What the loads before raised
    // stays for that check.
    const unsigned before = FloatingPointFaults();
    ClearFloatingPointFlags();
    // Turns a fault into a pending message and clears the flags. The name is released only after
    // the message call has used it, and a line without one appears as T.
    auto faulted = [&](const LossyLineRecord& l) {
        const char* fault = ll_FaultText(FloatingPointFaults());
        if (!fault) return false;
        char buffer[256] = "";
        char* name = l.part ? CopyPartName(l.part, buffer, sizeof buffer) : buffer;
        SetPendingMessage(kMsgLossyArithmetic, fault, name && name[0] ? name : "T", state.Time);
        if (name) FreeUnlessBuffer(name, buffer);
        ClearFloatingPointFlags();
        return true;
    };
    const int rc = ForEachRecord<LossyLineRecord>(state.Circuit, kListLossyLines, [&](LossyLineRecord& l) {
        LossyLineValues& v = l.values;
        if (v.lossyCase != kLossyRlc && v.lossyCase != kLossyRc && v.lossyCase != kLossyRg && v.lossyCase != kLossyLc)
            return kMsgLossyUnsupported;
        if (built) {
            if (state.AnalysisPhase == kPhaseDc) {
                if (v.lossyCase == kLossyRg) ll_RgValues(v, true);
            } else if (state.TransientStartLoad) {
                // Runs at the first load of a time point; later iterations at that time reuse the
                // coefficients, since accepted history does not change between them.
                if (int r = ll_PrepareTimePoint(state, l)) return r;
            }
        }
        if (ll_UsesDcStamps(state, l)) {
            if (stamping) ll_Stamp(state, l);
            // No convolution applies here, and zeroing keeps sources of an earlier time point from
            // reaching the step control.
            l.source1 = l.source2 = 0.0;
        } else {
            // Takes the operating point as the line's state before the run. This must come before
            // ll_Sources, which measures the histories against it. With user-given initial
            // conditions the stored start values are left alone.
            if (state.IterationMode == kModeInitTransient && !state.UseInitialConditions) {
                l.startVoltage1 = ll_Port1(state, l);
                l.startCurrent1 = ll_At(state.Solution, l.branch1);
                l.startVoltage2 = ll_Port2(state, l);
                l.startCurrent2 = ll_At(state.Solution, l.branch2);
            }
            if (stamping) ll_Stamp(state, l);
            // Sources are computed once per time point but added to the right-hand side below on
            // every such load.
            if (built && state.TransientStartLoad) ll_Sources(l);
            if (l.branch1 > 0 && static_cast<size_t>(l.branch1) < state.Rhs.size())
                state.Rhs[static_cast<size_t>(l.branch1)] += l.source1;
            if (l.branch2 > 0 && static_cast<size_t>(l.branch2) < state.Rhs.size())
                state.Rhs[static_cast<size_t>(l.branch2)] += l.source2;
        }
        if (l.quantityRefs || l.powerRefs) outputs = true;
        return faulted(l) ? int{kResultPending2} : 0;
    });
    // Puts back the flags found on entry, also when a line failed, so the check at the end of the
    // pass still sees them.
    RaiseFloatingPointFaults(before);
    if (rc) return rc;
    if (outputs) {
        ForEachRecord<LossyLineRecord>(state.Circuit, kListLossyLines, [&](LossyLineRecord& l) {
            if (!l.quantityRefs && !l.powerRefs) return 0;
            const double i1 = ll_At(state.Solution, l.branch1), i2 = ll_At(state.Solution, l.branch2);
            // Power flowing into both ports together; a line that passes everything on gives 0,
            // and a positive sum is what it takes up.
            l.linePower = ll_Port1(state, l) * i1 + ll_Port2(state, l) * i2;
            PowerOf(l)[kPowerStored] = l.linePower;
            state.Power.PowerStored += l.linePower;
            l.lineCurrent1 = i1;
            l.lineCurrent2 = i2;
            return 0;
        });
    }
    return kOk;
}

// The facets keep the address of the loads object, which works because both are function statics
// and outlive the call.
const DeviceKindFacets& LossyLineKindFacets() {
    static const DeviceKindFacetSet facets(LossyLineDeviceKind(), &LossyLineRowLoads());
    return facets;
}

DeviceKindLoads& LossyLineRowLoads() {
    static LossyLineLoads loads;
    return loads;
}

int AcceptLossyLines(SimulatorState& state, TransientRun& run) {
    const int32_t n = run.TimePointIndex;
    if (n < 0 || static_cast<size_t>(n) >= run.TimePointHistory.size()) return kOk;
    if (n >= kMaxLossyLinePoints) return kMsgLossyHistoryLimit;
    const double tn = run.TimePointHistory[static_cast<size_t>(n)];
    const GlobalSettingValues& o = state.Options;
    // Shared by all lines: one curved waveform on a single line keeps the point for every line,
    // because their time lists must stay equal to the run's.
    bool straight = true;
    const int rc = ForEachRecord<LossyLineRecord>(state.Circuit, kListLossyLines, [&](LossyLineRecord& l) {
        LossyLineValues& v = l.values;
        // Point 0 starts a new run, so data left from the previous one goes first.
        if (n == 0) ll_FreeRunData(l);
        std::vector<double>* histories[4] = {&l.voltage1History, &l.current1History, &l.voltage2History,
                                             &l.current2History};
        const int32_t increment = std::max(run.TimePointIncrement, kLlFirstCapacity);
        for (std::vector<double>* seq : {&l.times, &l.selfCoeffs, &l.transferCoeffs, &l.crossCoeffs, histories[0],
                                         histories[1], histories[2], histories[3]}) {
            if (ll_Grow(*seq, n, increment)) {
                if (seq == histories[0]) Reporter().Report(FormattedMessage("Ltraccct...Adding a breakpoint."));
                return int{kResultNoMemory};
            }
        }
        // The sequences hold exactly the accepted points.
        for (std::vector<double>* seq : {&l.times, histories[0], histories[1], histories[2], histories[3]})
            seq->resize(static_cast<size_t>(n) + 1);
        const size_t k = static_cast<size_t>(n);
        l.times[k] = tn;
        l.voltage1History[k] = ll_Port1(state, l);
        l.current1History[k] = ll_At(state.Solution, l.branch1);
        l.voltage2History[k] = ll_Port2(state, l);
        l.current2History[k] = ll_At(state.Solution, l.branch2);
        if (n < 2) return 0;
        const auto& t = l.times;
        if (o.trytocompact) {
            for (std::vector<double>* h : histories) {
                // Skips further straightness tests only; storing the point and looking for
                // breakpoints go on for the remaining lines.
                if (!straight) break;
                straight = IsStraightLine(t[k - 2], (*h)[k - 2], t[k - 1], (*h)[k - 1], t[k], (*h)[k], v.compactRelTol,
                                          v.compactAbsTol) &&
                           ll_OnChord(t[k - 2], (*h)[k - 2], t[k - 1], (*h)[k - 1], t[k], (*h)[k], v.compactRelTol,
                                      v.compactAbsTol);
            }
        }
        // A slope change of the wave leaving a port arrives at the other end one delay later.
        auto due = [&](const std::vector<double>& current, const std::vector<double>& voltage) {
            // The wave leaving the port at the last three points, newest first, already damped as
            // it will arrive.
            double w[3];
            for (int j = 0; j < 3; ++j)
                w[j] = v.attenuation *
                       (v.impedance * current[k - static_cast<size_t>(j)] + voltage[k - static_cast<size_t>(j)]);
            const double d1 = (w[0] - w[1]) / (t[k] - t[k - 1]);
            const double d2 = (w[1] - w[2]) / (t[k - 1] - t[k - 2]);
            // Points too close together can make a slope infinite or undefined, and such a corner
            // sets no breakpoint.
            if (!std::isfinite(d1) || !std::isfinite(d2)) return false;
            const double spread = std::max({w[0], w[1], w[2]}) - std::min({w[0], w[1], w[2]});
            // Both tests must hold: the slope has to change by more than its tolerance, and the
            // wave has to move by 50 times the usual tolerance, so that small noise with sharp
            // corners adds no breakpoints.
            return std::fabs(d1 - d2) >= v.slopeAbsTol + v.slopeRelTol * std::max(std::fabs(d1), std::fabs(d2)) &&
                   spread >= std::fabs((o.abstol + o.reltol * (w[0] + w[1] + w[2]) / 3.0) * 50.0);
        };
        if (v.td > 0.0 && (due(l.current1History, l.voltage1History) || due(l.current2History, l.voltage2History))) {
            // An arrival the run has already passed (a step longer than the
            // delay) is no breakpoint: the time loop would step back to it.
            const double ticks = (t[k - 1] + v.td) / state.Tick;
            const uint32_t at = ClampToUnsigned(ticks);
            if (ticks >= 0.0 && ticks <= kTickLimit && at > TicksUp(t[k], state.Tick)) {
                if (int r = run.Breakpoints.Add(at, 0, 0, kBreakAnalog)) return r;
            }
        }
        return 0;
    });
    // Leaving here on an error means no line has dropped a point yet, so the time lists still
    // agree.
    if (rc) return rc;
    if (o.trytocompact && straight && n >= 2) {
        // The middle point goes: every line's entry n - 1 takes entry n.
        ForEachRecord<LossyLineRecord>(state.Circuit, kListLossyLines, [&](LossyLineRecord& l) {
            // Times 0, 1, 2 become 0, 2. The first point of the straight stretch stays, so the
            // next test again spans it from its start.
            for (std::vector<double>* h :
                 {&l.times, &l.voltage1History, &l.current1History, &l.voltage2History, &l.current2History}) {
                (*h)[static_cast<size_t>(n) - 1] = (*h)[static_cast<size_t>(n)];
                h->resize(static_cast<size_t>(n));
            }
            return 0;
        });
        // The run's own list and index must shrink along with the lines, or the next accepted
        // point would be stored one place too far.
        run.TimePointHistory[static_cast<size_t>(n) - 1] = tn;
        run.TimePointHistory.resize(static_cast<size_t>(n));
        --run.TimePointIndex;
    }
    return kOk;
}

// Each line can only reduce the step, so the result fits the strictest of them.
int LimitLossyLineStep(SimulatorState& state, double& step) {
    const GlobalSettingValues& o = state.Options;
    return ForEachRecord<LossyLineRecord>(state.Circuit, kListLossyLines, [&](LossyLineRecord& l) {
        const LossyLineValues& v = l.values;
        switch (v.lossyCase) {
        case kLossyRlc:
        case kLossyLc:
        case kLossyRc:
            // With a step no longer than the delay, the delayed time is not later than the last
            // accepted point, so the delayed values are interpolated.
            if (v.lossyCase != kLossyRc) step = std::min(step, v.td);
            if (v.lossyCase == kLossyRlc) step = std::min(step, v.safeStepLimit);
            if (v.lossyCase != kLossyLc) {
                // The allowed error grows with the sources: trtol 7, reltol 0.001 and sources
                // adding up to 0.02 allow about 1.4e-4.
                const double tolerance =
                    o.trtol * (o.reltol * (std::fabs(l.source1) + std::fabs(l.source2)) + o.abstol);
                // Halves once per line over its tolerance, so two such lines turn 8 ns into 2 ns.
                if (LossyLineLte(l, state.Time) >= tolerance) step *= 0.5;
            }
            return 0;
        case kLossyRg: return 0;
        default: return kMsgLossyUnsupported;
        }
    });
}

// Frees the memory a finished run holds; the derived constants remain in the records.
void ReleaseLossyLineHistory(CompiledCircuit& circuit) {
    ForEachRecord<LossyLineRecord>(&circuit, kListLossyLines, [](LossyLineRecord& l) {
        ll_FreeRunData(l);
        return 0;
    });
}
