/*
 * Loads formula-driven and table-driven sources, Laplace sources, sample-and-holds, timers and
 * windings on magnetic cores into the circuit's equations. A source's Reserve claims matrix
 * entries and its Load stamps them through a cursor in the same order, so the two must change
 * together. Load evaluates the device at the present solution, puts gains in the matrix and
 * remainders on the right-hand side, and counts values that still move as not converged. Slopes
 * and derivatives left in the records by the last load become the AC gains. Run events reset, save
 * and restore the state kept between time points.
 */
#include "devices/behavioural.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "compiler/behavsetup.h"
#include "compiler/compiled.h"
#include "core/result.h"
#include "devices/magcore.h"
#include "devices/waveforms.h"
#include "engine/acload.h"
#include "engine/breakpoints.h"
#include "engine/elements.h"
#include "engine/kindfacets.h"
#include "engine/noise.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "expr/runvars.h"

namespace {

// Returned by the Reserve methods when the circuit, the entry list or the matrix is absent, before
// any record is visited.
constexpr int kBhReserveUnavailable = 101;
constexpr int32_t kBhFailureLaplace = 28;
constexpr int32_t kBhFailureTable = 29;
constexpr int32_t kBhFailureLaplaceTable = 30;
constexpr int32_t kBhFailureFunction = 31;
constexpr int32_t kBhFailureSampleHold = 32;
// Function sources of this type drive a voltage through a branch row of their own; those of other
// types are loaded as currents into their output nodes.
constexpr int32_t kBhTypeNfv = 37;
constexpr double kBhPi = 3.141592653589793;
// Radians per degree: 180 times this is kBhPi.
constexpr double kBhDegree = 0.017453292519943295;
// The breakpoints of one sampled source stop here: sampling goes on by the
// load's window without them.
constexpr int64_t kBhMaxSampleBreakpoints = 1000000;

bool bh_Reservable(const SimulatorState& state) { return state.Circuit && state.Entries() && state.Matrix(); }
// Gates the matrix stamps alone. Without an installed matrix or an active cursor a load still
// evaluates its devices, checks convergence and fills the right-hand side.
bool bh_Stamping(const SimulatorState& state) { return state.Installed != nullptr && state.Cursor.Active(); }
// Every phase other than the transient one counts as a DC solution here.
bool bh_DcSolution(const SimulatorState& state) { return state.AnalysisPhase != kPhaseTransient; }

// Equation 0, negative numbers and numbers past the end read as 0, so callers can pass a terminal
// tied to node 0 without a test of their own.
double bh_At(const std::vector<double>& vector, int32_t equation) {
    return equation > 0 && static_cast<size_t>(equation) < vector.size() ? vector[static_cast<size_t>(equation)] : 0.0;
}
// Accumulates, because several devices may feed the same node row. Equation 0 has no row to fill
// and is dropped.
void bh_AddRhs(SimulatorState& state, int32_t equation, double value) {
    if (equation > 0 && static_cast<size_t>(equation) < state.Rhs.size())
        state.Rhs[static_cast<size_t>(equation)] += value;
}
// Overwrites instead of adding: it serves branch rows, which hold the equation of a single source.
void bh_SetRhs(SimulatorState& state, int32_t equation, double value) {
    if (equation > 0 && static_cast<size_t>(equation) < state.Rhs.size())
        state.Rhs[static_cast<size_t>(equation)] = value;
}

// Device formulas read the circuit's own copy of the solution (their operands
// were bound to it when they were compiled) and the time of the run.
void bh_PublishToFormulas(SimulatorState& state) { PublishFormulaInputs(state); }

// Keeps the real part of the result and drops the imaginary one. The value is written even when
// the evaluation reports an error, so callers must test the code before they use it.
int bh_Evaluate(DeviceExpression& expression, double* value) {
    ComplexNumber result{0.0, 0.0};
    const int rc = EvaluateExpression(&expression.Compiled(), &result);
    *value = result.re;
    return rc;
}

// Control kind 0..3 of a Laplace or table source type.
int bh_ControlKind(int32_t componentType, int32_t first) { return (componentType - first) % 4; }
bool bh_CurrentControlled(int kind) { return kind == kCurrentControlledCurrent || kind == kCurrentControlledVoltage; }

// For the current-controlled kinds `branch` is the equation of the controlling current, and the
// two control nodes are not read.
double bh_ControlInput(const SimulatorState& state, int kind, int32_t plus, int32_t minus, int32_t branch) {
    return bh_CurrentControlled(kind) ? bh_At(state.Solution, branch)
                                      : bh_At(state.Solution, plus) - bh_At(state.Solution, minus);
}

// The offset of a controlled output: into its branch row or the output nodes.
void bh_LoadOutputOffset(SimulatorState& state, int kind, int32_t outPlus, int32_t outMinus, int32_t branch,
                         double offset) {
    // A current-controlled voltage source uses two branch equations, the controlling current at
    // `branch` and its own output at `branch + 1`. A current output is taken from the plus node
    // and given to the minus node: an offset of 2 mA subtracts 0.002 from the plus row and adds
    // 0.002 to the minus row.
    switch (kind) {
    case kVoltageControlledVoltage: bh_SetRhs(state, branch, offset); break;
    case kCurrentControlledVoltage: bh_SetRhs(state, branch + 1, offset); break;
    default:
        bh_AddRhs(state, outPlus, -offset);
        bh_AddRhs(state, outMinus, offset);
        break;
    }
}

// The output current of a controlled source for its displays.
double bh_OutputCurrent(const SimulatorState& state, int kind, int32_t branch, double lastOutput) {
    // Current outputs have no branch equation to read, so the value comes from the caller's
    // record. Callers must have stored the new output there first, which SourceNotConverged does
    // as it compares.
    switch (kind) {
    case kVoltageControlledVoltage: return bh_At(state.Solution, branch);
    case kCurrentControlledVoltage: return bh_At(state.Solution, branch + 1);
    default: return lastOutput;
    }
}

void bh_Power(SimulatorState& state, DeviceRecord& record, double current, int32_t plus, int32_t minus,
              double* pinCurrent) {
    // Records whose quantities nobody refers to are skipped, so their pin current and power keep
    // old values and do not enter the circuit's total.
    if (!record.quantityRefs && !record.powerRefs) return;
    *pinCurrent = current;
    // Positive power is delivered to the circuit. A current of 1 A flowing through the source from
    // plus to minus with 5 V across it gives -5 W, that is, 5 W absorbed.
    const double power = -current * (bh_At(state.Solution, plus) - bh_At(state.Solution, minus));
    PowerOf(record)[kPowerGenerated] = power;
    state.Power.PowerGenerated += power;
}

}  // namespace

// Compares a value with the one from the previous load and then stores it as the new reference,
// whatever the outcome, so call it exactly once per value and load. With reltol 0.001 and vntol
// 1e-6, a voltage going from 1.0 to 1.002 has a tolerance of 0.001003 and a change of 0.002, so it
// counts as not converged.
bool SourceNotConverged(const GlobalSettingValues& options, int32_t& nonConverged, int kind, double& previous,
                        double now) {
    // `kind` may be a control kind or a component type: the control-source loads pass the first,
    // the function sources the second.
    const double base = (kind == 0 || kind == 1 || kind == 35) ? options.abstol : options.vntol;
    const double tolerance = base + options.reltol * std::max(std::fabs(now), std::fabs(previous));
    const bool failed = std::fabs(now - previous) > tolerance;
    if (failed) ++nonConverged;
    previous = now;
    return failed;
}

// ---- function sources --------------------------------------------------------------------------------

int FunctionSourceLoads::Reserve(SimulatorState& state) {
    if (!bh_Reservable(state)) return kBhReserveUnavailable;
    EntryList& entries = *state.Entries();
    return ForEachRecord<FunctionSourceRecord>(state.Circuit, kListFunctionSources, [&](FunctionSourceRecord& s) {
        const bool voltage = s.componentType == kBhTypeNfv;
        if (voltage)
            if (int rc = ReserveBranch(entries, s.branch, s.outPlus, s.outMinus)) return rc;
        // The cursor's Stamp takes no position, so the order of entries here fixes the order of
        // stamps in Load: four branch entries for a voltage output, then for each dependency one,
        // four or two entries, depending on the output and on whether the unknown is a node or a
        // branch.
        for (const FunctionDependency& d : s.dependencies) {
            int rc = 0;
            if (voltage)
                rc = ReserveEntry(entries, s.branch, d.slot);
            else if (d.slot <= state.NodeCount)
                rc = ReserveTransconductance(entries, d.slot, 0, s.outPlus, s.outMinus);
            else {
                // Slots above NodeCount are branch currents. Such an unknown has no second control
                // node, so two entries, one in each output row, are enough.
                rc = ReserveEntry(entries, s.outPlus, d.slot);
                if (!rc) rc = ReserveEntry(entries, s.outMinus, d.slot);
            }
            if (rc) return rc;
        }
        return 0;
    });
}

namespace {

// Puts a perturbed solution entry back however the derivative ends.
class bh_RestoreEntry {
public:
    bh_RestoreEntry(double& entry, double value) : entry_(entry), value_(value) {}
    // Writes back the value given to the constructor, which is not necessarily what the entry held
    // before: the caller may have moved a tiny entry first.
    ~bh_RestoreEntry() { entry_ = value_; }
    bh_RestoreEntry(const bh_RestoreEntry&) = delete;
    bh_RestoreEntry& operator=(const bh_RestoreEntry&) = delete;

private:
    double& entry_;
    double value_;
};

// Holds a reference to one evaluator word of the expression, sets it on request, and clears it to
// 0 when the scope ends, including on an early error return. The expression must outlive the
// object.
class bh_HoldFlag {
public:
    explicit bh_HoldFlag(CompiledExpression& expression) : word_(expression.evaluatorWords[kWordHoldExtremes]) {}
    ~bh_HoldFlag() { word_ = 0; }
    void Set() { word_ = 1; }
    bh_HoldFlag(const bh_HoldFlag&) = delete;
    bh_HoldFlag& operator=(const bh_HoldFlag&) = delete;

private:
    int32_t& word_;
};

// The partial derivative of the formula by one solution entry, by perturbing
// it in steps of 1e-6 to 1e-2 (relative, or absolute near zero).
int bh_NumericDerivative(SimulatorState& state, FunctionSourceRecord& s, FunctionDependency& d, double v0) {
    // Perturbs the circuit's own copy of the solution, since that is what the formula's operands
    // read; state.Solution, which the load uses for its offsets, stays untouched.
    std::vector<double>& solution = state.Circuit->solution;
    // A slot outside the solution is not an error: the dependency keeps the derivative it already
    // had.
    if (d.slot <= 0 || static_cast<size_t>(d.slot) >= solution.size()) return 0;
    double& entry = solution[static_cast<size_t>(d.slot)];
    double x = entry;
    // A step relative to an entry at or near 0 would vanish, so such an entry is moved by an
    // absolute step.
    const bool small = x == 0.0 || std::fabs(x) < 1e-12;
    // Nonzero entries below 1.1e-20 in magnitude are moved to 1e-20 with their sign kept, and this
    // moved value is what stays in the circuit's copy afterwards.
    if (x != 0.0 && std::fabs(x) < 1.1e-20) x = std::copysign(1e-20, x);
    const double a = std::fabs(v0);
    {
        bh_RestoreEntry restore(entry, x);
        bh_HoldFlag hold(s.value.Compiled());
        double h = 1e-7;
        for (int n = 1; n <= 5; ++n) {
            // Scaled before first use, so the five steps run from 1e-6 to 1e-2. For an entry of 2
            // the first perturbation is 2e-6 and the last 0.02.
            h *= 10.0;
            const double delta = small ? h : h * x;
            entry = x + delta;
            // The first evaluation runs with the word clear; it is set for each retry and cleared
            // when the scope ends.
            if (n > 1) hold.Set();
            double v1 = 0.0;
            if (int rc = bh_Evaluate(s.value, &v1)) return rc;
            const double change = v1 - v0;
            if (delta != 0.0) d.rawDerivative = change / delta;
            // A formula that did not react gets a tiny slope in place of 0, and the loop goes on
            // to a larger step.
            if (change == 0.0) d.rawDerivative = 1e-20;
            double u = std::max(std::fabs(v1), a);
            if (!(u > 1e-50)) u = 1e-50;
            // Stops at the first step that changes the formula by at least 1e-14 of its size: for
            // a value of 5 that is a change of 5e-14. Smaller changes would drown in rounding, so
            // a larger step is tried. The floor of 1e-50 on `u` prevents a division by 0 when both
            // values are 0.
            if (std::fabs(change / u) >= 1e-14) break;
        }
    }
    // Slopes are kept between 1e-20 and 1e30 in magnitude. The lower limit yields a positive value
    // whatever the sign was; the upper one keeps the sign.
    if (std::fabs(d.rawDerivative) < 1e-20) d.rawDerivative = 1e-20;
    if (std::fabs(d.rawDerivative) > 1e30) d.rawDerivative = std::copysign(1e30, d.rawDerivative);
    d.derivative = d.rawDerivative;
    return 0;
}

}  // namespace

// Replaces each formula by its tangent at the present solution: the derivatives go to the matrix
// and the value less the sum of derivative times unknown to the right-hand side. For a formula x*x
// at x = 3 the value is 9, the derivative 6 and the offset 9 - 3*6 = -9, so the next solution
// obeys y = 6x - 9.
int FunctionSourceLoads::Load(SimulatorState& state) {
    if (!state.Circuit) return 0;
    // Must come before the first evaluation, or the formulas would read an older solution and
    // time.
    bh_PublishToFormulas(state);
    const bool stamping = bh_Stamping(state);
    return ForEachRecord<FunctionSourceRecord>(state.Circuit, kListFunctionSources, [&](FunctionSourceRecord& s) {
        const bool voltage = s.componentType == kBhTypeNfv;
        double v0 = 0.0;
        if (int rc = bh_Evaluate(s.value, &v0)) return rc;
        s.presentValue = v0;
        if (voltage && stamping) {
            // The four entries ReserveBranch claimed, stamped ahead of the dependencies as they
            // were reserved.
            state.Cursor.Stamp(1.0);
            state.Cursor.Stamp(-1.0);
            state.Cursor.Stamp(1.0);
            state.Cursor.Stamp(-1.0);
        }
        double offset = v0;
        // Builds what the tangent says the value should have become since the previous solution,
        // for the test against the real value below. If the last value was 9 at x = 3 and x is now
        // 3.1 with derivative 6.2, the prediction is 9.62 against a true 9.61.
        double predicted = s.lastValue;
        const bool stateful = (s.value.Flags() & kExprFlagRunningIntegral) != 0;
        for (FunctionDependency& d : s.dependencies) {
            // A dependency with neither numeric derivatives nor a derivative formula keeps the
            // derivative it holds.
            if (s.numericDerivatives) {
                if (int rc = bh_NumericDerivative(state, s, d, v0)) return rc;
            } else if (d.derivativeFormula && d.derivativeFormula->TokenCount()) {
                ComplexNumber slope{0.0, 0.0};
                if (int rc = EvaluateExpression(d.derivativeFormula.get(), &slope)) return rc;
                d.rawDerivative = slope.re;
                d.derivative = slope.re;
            }
            const double derivative = d.derivative;
            const double x = bh_At(state.Solution, d.slot);
            offset -= x * derivative;
            predicted += (x - bh_At(state.PreviousSolution, d.slot)) * derivative;
            // The slope must settle as well as the value. The call also stores the new slope in
            // lastDerivative for the next load.
            if (SourceNotConverged(state.Options, state.NonConvergedCount, s.componentType, d.lastDerivative,
                                   derivative))
                RecordFailure(state.Failures, &s, kBhFailureFunction, 0.0, state.Time);
            // Placed after the offset and the convergence test, which are needed even when no
            // matrix is being filled.
            if (!stamping) continue;
            if (voltage) {
                // The branch row reads V(plus) - V(minus) - sum(derivative * x) = offset, hence
                // the minus sign.
                state.Cursor.Stamp(-derivative);
            } else if (d.slot <= state.NodeCount) {
                // Four stamps to match the transconductance entries reserved for a node. The two
                // for reference node 0 are stamped as well, because leaving them out would shift
                // every later stamp of the cursor.
                state.Cursor.Stamp(derivative);
                state.Cursor.Stamp(-derivative);
                state.Cursor.Stamp(-derivative);
                state.Cursor.Stamp(derivative);
            } else {
                state.Cursor.Stamp(derivative);
                state.Cursor.Stamp(-derivative);
            }
        }
        // Evaluates once more with the solution entries put back, so that a formula with a running
        // integral was last evaluated at the actual solution and not at a perturbed one. The value
        // itself is already known.
        if (stateful && !s.dependencies.empty()) {
            double discarded = 0.0;
            if (int rc = bh_Evaluate(s.value, &discarded)) return rc;
        }
        // The call overwrites its local `predicted`, not the record, so lastValue has to be set
        // separately below.
        if (SourceNotConverged(state.Options, state.NonConvergedCount, s.componentType, predicted, v0))
            RecordFailure(state.Failures, &s, kBhFailureFunction, 0.0, state.Time);
        s.lastValue = v0;
        if (voltage)
            bh_SetRhs(state, s.branch, offset);
        else {
            bh_AddRhs(state, s.outPlus, -offset);
            bh_AddRhs(state, s.outMinus, offset);
        }
        // A voltage output's current is its solved branch current; a current output's is the
        // formula value itself.
        bh_Power(state, s, voltage ? bh_At(state.Solution, s.branch) : s.presentValue, s.outPlus, s.outMinus,
                 &s.pinCurrent);
        return 0;
    });
}

// ---- table sources -----------------------------------------------------------------------------------

int TableSourceSegment(const TableSourceRecord& record, double input) {
    // Finds the first row, from row 1 on, whose input is not below `input`, and returns it as the
    // upper end of the segment. With inputs 0, 1, 2 an input of 0.5 or 1 gives 1 and 1.5 gives 2;
    // -3 gives 1 and 5 gives 2, so the end segments extend beyond the table. The caller must
    // ensure at least two rows.
    const int rows = static_cast<int>(record.inputs.size());
    for (int i = 1; i < rows; ++i)
        if (!(record.inputs[static_cast<size_t>(i)] < input)) return i;
    return rows - 1;
}

int TableSourceLoads::Reserve(SimulatorState& state) {
    if (!bh_Reservable(state)) return kBhReserveUnavailable;
    EntryList& entries = *state.Entries();
    return ForEachRecord<TableSourceRecord>(state.Circuit, kListTableSources, [&](TableSourceRecord& s) {
        // Entries depend on the control kind. Load passes the same kind to StampControlledSource,
        // which keeps both in step.
        return ReserveControlledSource(entries, bh_ControlKind(s.componentType, 39), s.branch, s.inPlus, s.inMinus,
                                       s.outPlus, s.outMinus);
    });
}

int TableSourceLoads::Load(SimulatorState& state) {
    const bool stamping = bh_Stamping(state);
    return ForEachRecord<TableSourceRecord>(state.Circuit, kListTableSources, [&](TableSourceRecord& s) {
        const int kind = bh_ControlKind(s.componentType, 39);
        // Both ends of a segment are read below, so fewer than two rows or columns of unequal
        // length stop the load before any index is formed.
        if (s.inputs.size() < 2 || s.outputs.size() != s.inputs.size()) return kResultNotBuilt;
        const double b = bh_ControlInput(state, kind, s.inPlus, s.inMinus, s.branch);
        s.lastInput = b;
        const int i = TableSourceSegment(s, b);
        s.segment = i;
        const double x0 = s.inputs[static_cast<size_t>(i) - 1], x1 = s.inputs[static_cast<size_t>(i)];
        const double y0 = s.outputs[static_cast<size_t>(i) - 1], y1 = s.outputs[static_cast<size_t>(i)];
        // Two rows with the same input have no finite slope; it is taken as 0 and then raised to
        // gmin by the next step.
        double m = x1 != x0 ? (y1 - y0) / (x1 - x0) : 0.0;
        const double gmin = state.Options.gmin;
        // Flat segments get a slope of gmin, with the sign kept, so the control entry in the
        // matrix is not 0.
        if (std::fabs(m) < gmin) m = m < 0.0 ? -gmin : gmin;
        s.slope = m;
        const double v = m * (b - x0) + y0;
        // Passes the part of the line that does not depend on the input. For rows (1, 5) and (3,
        // 9) and an input of 2 the slope is 2, the output 7 and the offset 7 - 2*2 = 3.
        bh_LoadOutputOffset(state, kind, s.outPlus, s.outMinus, s.branch, v - m * b);
        // Also stores the output in lastOutput, which the power calculation below reads, so the
        // order matters.
        if (SourceNotConverged(state.Options, state.NonConvergedCount, kind, s.lastOutput, v))
            RecordFailure(state.Failures, &s, kBhFailureTable, 0.0, state.Time);
        if (stamping) StampControlledSource(state.Cursor, kind, m);
        bh_Power(state, s, bh_OutputCurrent(state, kind, s.branch, s.lastOutput), s.outPlus, s.outMinus, &s.pinCurrent);
        return 0;
    });
}

// ---- Laplace sources -------------------------------------------------------------------------------

int32_t LaplacePointCount(double reltol, double timeRange, double maxTimeStep) {
    // The least number of points grows with the accuracy asked for: reltol 0.001 gives 2^(3+6) =
    // 512. Adding 0.01 before the floor keeps a result such as 511.9999 from dropping to 511.
    const double least = std::floor(std::pow(2.0, std::log10(1.0 / reltol) + 6.0) + 0.01);
    double steps = maxTimeStep > 0.0 ? std::floor(timeRange / maxTimeStep) : 0.0;
    steps = std::min(steps, 262144.0);
    const double wanted = steps > least ? steps : least;
    // Doubling from 128 yields a power of two, as TransformFFT requires, up to 262144. With reltol
    // 0.001, a range of 1 s and a step of 1 ms, 1000 steps are wanted and 1024 points returned. A
    // maximum step of 0 leaves the choice to reltol alone.
    int32_t points = 128;
    while (points < wanted && points < 262144) points *= 2;
    return points;
}

// Transforms in place, and refuses an empty vector or a length that is not a power of two, leaving
// the data unchanged. The forward direction uses the negative exponent and no scaling; the inverse
// divides by the length, so one after the other returns the input.
bool TransformFFT(std::vector<std::complex<double>>& data, bool inverse) {
    const size_t n = data.size();
    if (n == 0 || (n & (n - 1)) != 0) return false;
    // Reorders the data by reversed index bits, which the merging below relies on. `j` counts in
    // reversed binary: for length 8, index 1 (001) trades places with 4 (100). The test i < j
    // makes each pair swap once; without it the second visit would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    // Merges neighbouring half-length transforms into longer ones, for 8 points in lengths 2, 4
    // and 8. Each pair u, v gives u + v and u - v, with v first turned by w.
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * kBhPi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = data[start + k];
                const std::complex<double> v = data[start + k + length / 2] * w;
                data[start + k] = u + v;
                data[start + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (std::complex<double>& value : data) value /= static_cast<double>(n);
    return true;
}

// The table is stored flat, three values to a row with the frequency first. The segment rule is
// that of TableSourceSegment: the result is the upper row, and frequencies outside the table fall
// in an end segment.
int LaplaceTableSegment(const LaplaceSourceRecord& record, double frequency) {
    const int rows = record.rowCount;
    for (int j = 1; j < rows; ++j)
        if (!(record.table[static_cast<size_t>(3 * j)] < frequency)) return j;
    return rows - 1;
}

// Interpolates one column along the logarithm of the frequency. A column going from 0 at 1 kHz to
// -20 at 10 kHz gives -10 at about 3162 Hz. Outside the table the end segment's line is continued.
double InterpolateLaplaceTable(const LaplaceSourceRecord& record, double frequency, int segment, int column) {
    const size_t lo = static_cast<size_t>(3 * (segment - 1)), hi = static_cast<size_t>(3 * segment);
    const double low = record.table[lo + static_cast<size_t>(column)];
    double high = record.table[hi + static_cast<size_t>(column)];
    // A jump of more than 180 between rows is read as a wrap of the phase: after 170, a value of
    // -170 becomes 190, a step of 20 instead of 340. Without this the interpolated phase would
    // sweep the wrong way round.
    if (column == 2 && std::fabs(high - low) > 180.0) {
        // The shift by whole turns that brings the phase nearest its neighbour.
        double best = 0.0, bestGap = std::fabs(high - low);
        for (int m = 1; m <= 160; ++m) {
            for (double shift : {360.0 * m, -360.0 * m}) {
                const double gap = std::fabs(high + shift - low);
                if (gap < bestGap) {
                    bestGap = gap;
                    best = shift;
                }
            }
        }
        high += best;
    }
    double flo = record.table[lo], fhi = record.table[hi];
    // Logarithms need positive arguments, so a row at frequency 0 is treated as 1e-20.
    if (!(flo > 1e-20)) flo = 1e-20;
    if (!(fhi > 1e-20)) fhi = 1e-20;
    double span = std::log10(fhi / flo);
    // Two rows at the same frequency have a span of 0, and the floor keeps the division below
    // finite.
    if (!(span > 1e-20)) span = 1e-20;
    const double f = frequency > 1e-300 ? frequency : 1e-300;
    return high + ((high - low) / span) * (std::log10(f) - std::log10(fhi));
}

// Turns a table row pair into a complex gain. A table with fewer than two rows, or with less data
// than its row count needs, gives 0, and the segment is clamped so that both its rows exist.
std::complex<double> LaplaceTableValue(const LaplaceSourceRecord& record, double frequency, int segment) {
    if (record.rowCount < 2 || record.table.size() < static_cast<size_t>(3 * record.rowCount)) return {0.0, 0.0};
    segment = std::clamp(segment, 1, record.rowCount - 1);
    const double c1 = InterpolateLaplaceTable(record, frequency, segment, 1);
    const double c2 = InterpolateLaplaceTable(record, frequency, segment, 2);
    if (record.magnitudeFormat == kLaplaceRealImag) return {c1, c2};
    double magnitude = c1;
    // The factor is ln(10)/20, so 20 dB gives exp(2.3026) = 10. Limiting the exponent to 700
    // either way keeps the result finite and above 0 in a double.
    if (record.magnitudeFormat == kLaplaceDb) magnitude = std::exp(std::clamp(c1 * 0.1151292546497023, -700.0, 700.0));
    const double angle = record.phaseFormat == kLaplaceRad ? c2 : c2 * kBhDegree;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

int LaplaceTransferValue(LaplaceSourceRecord& record, bool table, double frequency, double sigma,
                         std::complex<double>* value) {
    // The table route depends on the frequency alone: `sigma` is ignored and the result code is 0.
    if (table) {
        *value = LaplaceTableValue(record, frequency, LaplaceTableSegment(record, frequency));
        return 0;
    }
    // The frequency and sigma are lent to the evaluation through the run state and put back
    // afterwards. The code is returned only after the restore, so a failed evaluation does not
    // leave the run at a foreign frequency.
    const double savedFrequency = CurrentRunState().vars.frequency;
    const double savedSigma = CurrentRunState().solver.LaplaceSigma;
    CurrentRunState().vars.frequency = frequency;
    CurrentRunState().solver.LaplaceSigma = sigma;
    ComplexNumber result{0.0, 0.0};
    const int rc = EvaluateExpression(&record.transfer.Compiled(), &result);
    CurrentRunState().vars.frequency = savedFrequency;
    CurrentRunState().solver.LaplaceSigma = savedSigma;
    *value = {result.re, result.im};
    return rc;
}

int LaplaceSourceLoads::Reserve(SimulatorState& state) {
    if (!bh_Reservable(state)) return kBhReserveUnavailable;
    EntryList& entries = *state.Entries();
    const int list = table_ ? kListLaplaceTableSources : kListLaplaceSources;
    return ForEachRecord<LaplaceSourceRecord>(state.Circuit, list, [&](LaplaceSourceRecord& s) {
        return ReserveControlledSource(entries, bh_ControlKind(s.componentType, 31), s.branch, s.inPlus, s.inMinus,
                                       s.outPlus, s.outMinus);
    });
}

namespace {

// The output the source drives at a start from initial conditions: the
// voltage across a voltage output; a current output has no branch of its own
// to read and starts from 0.
double bh_LaplaceStartOutput(const SimulatorState& state, const LaplaceSourceRecord& s, int kind) {
    if (kind == kVoltageControlledVoltage || kind == kCurrentControlledVoltage)
        return bh_At(state.Solution, s.outPlus) - bh_At(state.Solution, s.outMinus);
    return 0.0;
}

// The impulse response and an empty history of one source for the run.
int bh_PrepareConvolution(LaplaceSourceRecord& s, bool table, int32_t points, double tmax) {
    try {
        // The sampler uses the same sigma that is passed to LaplaceImpulseResponse below; the two
        // must stay equal. A table lookup has no use for sigma, so it goes with 0.
        auto sampler = [&](double f, std::complex<double>* h) {
            return LaplaceTransferValue(s, table, f, table ? 0.0 : 6.5 / tmax, h);
        };
        // A failure leaves the impulse response empty, which is how Load recognises a source that
        // still has to be prepared.
        if (int rc = LaplaceImpulseResponse(points, tmax, table ? 0.0 : 6.5 / tmax, sampler, &s.impulse)) {
            s.impulse.clear();
            return rc;
        }
        // Two slots more than the points, since Load rounds the time to the nearest slot and can
        // land one past the last whole step.
        s.history.assign(static_cast<size_t>(points) + 2, 0.0);
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into a result code, with both vectors emptied so that no
        // half-built state is used later.
        s.impulse.clear();
        s.history.clear();
        return kResultNoMemory;
    }
    s.historyPrimed = 0;
    return 0;
}

}  // namespace

// In DC a source acts as a fixed gain, the real part of its transfer function near frequency 0. In
// the transient it adds to the operating-point output the convolution of the impulse response with
// the input's departures from that point. RunStarting must have emptied the vectors first, so that
// the response fits this run's length and step.
int LaplaceSourceLoads::Load(SimulatorState& state) {
    if (!state.Circuit) return 0;
    bh_PublishToFormulas(state);
    const bool stamping = bh_Stamping(state);
    const bool dc = bh_DcSolution(state);
    const bool transient = state.LoadAnalysis == kLoadTransient;
    const double dt = state.ConvolutionStep;
    // The points span twice the run, so the run uses the first half of the slots. A Tmax of 1 ms
    // with a step of 1.953125 us gives 1024 points, of which 512 cover the run. A value of 0 means
    // no convolution.
    const int32_t points =
        transient && dt > 0.0 && state.Tmax > 0.0 ? static_cast<int32_t>(std::lround(2.0 * state.Tmax / dt)) : 0;
    const int list = table_ ? kListLaplaceTableSources : kListLaplaceSources;
    return ForEachRecord<LaplaceSourceRecord>(state.Circuit, list, [&](LaplaceSourceRecord& s) {
        const int kind = bh_ControlKind(s.componentType, 31);
        // Happens at the first stamping load of the transient; after that the filled impulse
        // response suppresses it.
        if (transient && stamping && points >= 2 && s.impulse.empty())
            if (int rc = bh_PrepareConvolution(s, table_, points, state.Tmax)) return rc;
        double u = bh_ControlInput(state, kind, s.inPlus, s.inMinus, s.branch);
        if (u == 0.0) u = 1e-9;
        // In the transient the matrix gets this negligible gain and the whole output goes to the
        // right-hand side. The present input acts on it only through repeated loads, which is why
        // the input's own movement is tested for convergence below.
        double y = 0.0, gain = 1e-20;
        if (dc) {
            std::complex<double> h0;
            const double frequency = table_ ? 1e-20 : 1e-9;
            if (int rc = LaplaceTransferValue(s, table_, frequency, 0.0, &h0)) return rc;
            if (table_) h0 = LaplaceTableValue(s, 1e-20, 1);
            gain = h0.real();
            // Kept scaled by the step, like the history slots it is later subtracted from;
            // baseOutput is not scaled. `y` stays 0 in DC, as the stamped gain delivers the
            // output.
            s.baseInput = (dt > 0.0 ? dt : 0.0) * u;
            s.baseOutput = gain * u;
        } else {
            // A start from initial conditions replaces the base output by what stands across the
            // output at the run's first time.
            if (state.UseInitialConditions && state.Time == s.runStart)
                s.baseOutput = bh_LaplaceStartOutput(state, s, kind);
            // Time in units of the step. At 3.7 steps `k` is 3, the nearest slot `kr` is 4 and
            // `frac` is 0.7.
            const double position = dt > 0.0 ? state.Time / dt : 0.0;
            const int64_t k = static_cast<int64_t>(std::floor(position));
            const int64_t kr = static_cast<int64_t>(std::floor(position + 0.5));
            const double frac = position - static_cast<double>(k);
            const int64_t m = points / 2;
            y = s.baseOutput;
            // The bound at half the points keeps every history index below within its points + 2
            // slots.
            if (transient && !s.impulse.empty() && k >= 0 && k <= m) {
                std::vector<double>& x = s.history;
                const std::vector<double>& h = s.impulse;
                if (!s.historyPrimed) {
                    // Before the run's start the input stood at its operating
                    // point: those slots carry it, so they add nothing.
                    const int64_t first = static_cast<int64_t>(std::floor(s.runStart / dt + 0.5));
                    for (int64_t j = 0; j < first && j < static_cast<int64_t>(x.size()); ++j)
                        x[static_cast<size_t>(j)] = s.baseInput;
                    s.historyPrimed = 1;
                }
                // Each load overwrites the nearest slot, so repeated iterations at one time
                // replace the input and do not add to it. Storing dt * u makes the sum below
                // approximate an integral.
                if (kr >= 0 && kr < static_cast<int64_t>(x.size())) x[static_cast<size_t>(kr)] = dt * u;
                double sum = 0.0;
                for (int64_t j = 0; j <= k; ++j) {
                    const size_t n = static_cast<size_t>(k - j);
                    // The time lies between two samples of the impulse response, so its value is
                    // interpolated. With k = 3, frac = 0.7 and j = 1 the weight is 0.7 * h[3] +
                    // 0.3 * h[2]. Subtracting the base input leaves a source at rest with no
                    // contribution. The work per load grows with the time already simulated.
                    sum += (frac * h[n + 1] + (1.0 - frac) * h[n]) * (x[static_cast<size_t>(j)] - s.baseInput);
                }
                // Adds the part of a step that has passed since slot `k`, using the present input.
                y += sum + frac * h[0] * (dt * u - s.baseInput);
            }
        }
        // Both tests run before they are combined, because each also stores its value for the next
        // load; joining them with || directly would skip the second whenever the first failed.
        const bool outputMoved = SourceNotConverged(state.Options, state.NonConvergedCount, kind, s.lastOutput, y);
        const bool inputMoved = SourceNotConverged(state.Options, state.NonConvergedCount, kind, s.lastInput, u);
        if (outputMoved || inputMoved)
            RecordFailure(state.Failures, &s, table_ ? kBhFailureLaplaceTable : kBhFailureLaplace, 0.0, state.Time);
        bh_LoadOutputOffset(state, kind, s.outPlus, s.outMinus, s.branch, y);
        if (stamping) StampControlledSource(state.Cursor, kind, gain);
        bh_Power(state, s, bh_OutputCurrent(state, kind, s.branch, s.lastOutput), s.outPlus, s.outMinus, &s.pinCurrent);
        return 0;
    });
}

// ---- sample-and-hold -----------------------------------------------------------------------------------

int SampleHoldLoads::Reserve(SimulatorState& state) {
    if (!bh_Reservable(state)) return kBhReserveUnavailable;
    EntryList& entries = *state.Entries();
    return ForEachRecord<SampleHoldRecord>(state.Circuit, kListSampleHolds, [&](SampleHoldRecord& s) {
        return ReserveBranch(entries, s.branch, s.outPlus, s.outMinus);
    });
}

// Drives the held value as a voltage source. The input is sampled either while a sample formula is
// nonzero or, without such a formula, near multiples of a period; otherwise the value stays as it
// was.
int SampleHoldLoads::Load(SimulatorState& state) {
    if (!state.Circuit) return 0;
    bh_PublishToFormulas(state);
    const bool stamping = bh_Stamping(state);
    const bool dc = bh_DcSolution(state);
    const double tolerance = state.Options.reltol * 0.001;
    return ForEachRecord<SampleHoldRecord>(state.Circuit, kListSampleHolds, [&](SampleHoldRecord& s) {
        if (s.sample.TokenCount() > 0) {
            double trigger = 0.0;
            if (int rc = bh_Evaluate(s.sample, &trigger)) return rc;
            // While the trigger is nonzero every load follows the input; at 0 the input formula is
            // not evaluated.
            if (trigger != 0.0)
                if (int rc = bh_Evaluate(s.input, &s.heldValue)) return rc;
        } else {
            // A period the set-up could not check (none given with a sample
            // formula that is empty) samples every thousandth of the run.
            const double period = s.period > 0.0 ? s.period : (state.Tmax > 0.0 ? state.Tmax * 0.001 : 0.0);
            // The DC solution and the loads before the first accepted point take a sample, so the
            // output starts from the input and not from 0.
            bool samples = dc || s.acceptedPoints == 0 || !(period > 0.0);
            if (!samples) {
                // The window is a small part of the run: with reltol 0.001 and a Tmax of 1 ms it
                // is 1 ns on either side of a sampling time.
                const double window = state.Tmax * tolerance;
                // Adding 0.001 lets a time just short of a multiple count as that multiple.
                // Testing the next multiple as well covers times further below it that are still
                // within the window.
                const double n = std::floor(state.Time / period + 0.001);
                samples =
                    std::fabs(state.Time - n * period) < window || std::fabs(state.Time - (n + 1.0) * period) < window;
            }
            if (samples) {
                if (int rc = bh_Evaluate(s.input, &s.heldValue)) return rc;
                const double v = bh_At(state.Solution, s.outPlus) - bh_At(state.Solution, s.outMinus);
                // A fresh sample changes the source, so the first iteration is refused outright,
                // and later ones until the solved output agrees with the held value.
                if (state.IterationCount <= 1 ||
                    std::fabs(s.heldValue - v) > tolerance * std::max(std::fabs(s.heldValue), std::fabs(v))) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &s, kBhFailureSampleHold, 0.0, state.Time);
                }
            }
        }
        if (stamping && static_cast<size_t>(s.branch) < state.Rhs.size())
            StampVoltageSource(state.Cursor, state.Rhs.data(), s.branch, state.SourceScale * s.heldValue);
        bh_Power(state, s, bh_At(state.Solution, s.branch), s.outPlus, s.outMinus, &s.pinCurrent);
        return 0;
    });
}

// ---- timers ----------------------------------------------------------------------------------------------

namespace {

// Sets the DC and the working value together so that both agree. An absent output is skipped,
// which lets a timer leave outputs unconnected.
void bh_SetOutput(SourceRecord* source, double value) {
    if (!source) return;
    source->dcValue = value;
    source->working = value;
}
double bh_Output(const SourceRecord* source) { return source ? source->dcValue : 0.0; }

}  // namespace

// Timers claim no matrix entries: their results are written straight into the values of other
// source records.
int TimerLoads::Reserve(SimulatorState&) { return 0; }

// Refreshes the elapsed time at every load; counting and starting are left to UpdateTimers, which
// runs once per accepted point.
int TimerLoads::Load(SimulatorState& state) {
    if (!state.Circuit) return 0;
    bh_PublishToFormulas(state);
    return ForEachRecord<TimerRecord>(state.Circuit, kListTimers, [&](TimerRecord& t) {
        double x = 0.0;
        if (t.input.TokenCount() > 0)
            if (int rc = bh_Evaluate(t.input, &x)) return rc;
        // Output 2 holds the starting time. Started at 2 ms with a scale of 1000, the timer shows
        // 3 at 5 ms.
        bh_SetOutput(t.outputs[0], (state.Time - bh_Output(t.outputs[2])) * t.elapsedScale);
        return 0;
    });
}

// Puts the timers at the start of a run: started at `startTime`, count at its initial value and
// ready for the first pulse.
void ResetTimers(SimulatorState& state, double startTime) {
    ForEachRecord<TimerRecord>(state.Circuit, kListTimers, [&](TimerRecord& t) {
        bh_SetOutput(t.outputs[2], startTime);
        t.count = t.initial;
        bh_SetOutput(t.outputs[1], t.initial);
        bh_SetOutput(t.outputs[0], 0.0);
        t.armed = 0;
        return 0;
    });
}

// Called when a time point is accepted, so iterations and rejected points cannot count a pulse
// twice.
void UpdateTimers(SimulatorState& state) {
    if (state.Circuit) bh_PublishToFormulas(state);
    ForEachRecord<TimerRecord>(state.Circuit, kListTimers, [&](TimerRecord& t) {
        double x = 0.0;
        // If the input cannot be evaluated, this timer is left unchanged and the others go on.
        if (t.input.TokenCount() > 0 && bh_Evaluate(t.input, &x)) return 0;
        // `armed` is 1 once a pulse has been counted, and falls back to 0 when the input reaches
        // 1e-6 or less. An input wavering between the two levels therefore counts once.
        if (!t.armed && x >= 0.99999) {
            t.armed = 1;
            bh_SetOutput(t.outputs[2], state.Time);
            t.count += t.increment;
            // A count of 9 with increment 2 and maximum 10 stops at 10. Negative increments run
            // into the minimum in the same way.
            if (t.count > t.maximum) t.count = t.maximum;
            if (t.count < t.minimum) t.count = t.minimum;
            bh_SetOutput(t.outputs[1], t.count);
        }
        if (x <= 1e-6) t.armed = 0;
        // Tested after the count, so a reset wins over a pulse at the same point.
        if (bh_At(state.Solution, t.nodes[3]) >= 0.9999999) {
            t.count = t.initial;
            bh_SetOutput(t.outputs[1], t.initial);
            bh_SetOutput(t.outputs[0], 0.0);
        }
        return 0;
    });
}

// ---- windings on magnetic cores -------------------------------------------------------------------------

namespace {

constexpr int32_t kBhFailureCoreLimit = 19;
constexpr int32_t kBhFailureCoreMoving = 20;

// While initial conditions are loaded, a winding with a given current uses it, since the solution
// does not hold that current yet.
double bh_WindingCurrent(const SimulatorState& state, const InductorRecord& l) {
    return state.InitialConditionLoad && l.icGiven ? l.ic : bh_At(state.Solution, l.branch);
}

}  // namespace

// Adds up the field of all windings on a core and solves the core's magnetization for it. Winding
// then reads the solved core, so this has to run first in a load.
int CoreWindingLoads::SolveCores(SimulatorState& state) {
    // Starts as no limit; the cores below can only lower it.
    state.CoreStepFactor = 1e30;
    return ForEachRecord<InductorCouplingRecord>(state.Circuit, kListInductorCouplings, [&](InductorCouplingRecord& k) {
        // Couplings without a core model have no magnetization to solve.
        if (!k.model) return 0;
        const CoreParameters parameters = CoreParametersOf(k.model);
        double applied = 0.0;
        for (const InductorRecord* l : k.inductors)
            applied += WindingField(parameters, l->working, bh_WindingCurrent(state, *l));
        k.core.appliedField = applied;
        CoreSolveOptions options;
        options.reltol = state.Options.reltol;
        options.abstol = state.Options.abstol;
        // The first transient iteration and the kModeInitFix mode have no earlier iterate worth
        // comparing with, so a moved magnetization is not looked for there.
        options.compareIterations =
            (state.IterationCount > 0 || bh_DcSolution(state)) && state.IterationMode != kModeInitFix;
        const CoreSolveResult result = SolveMagnetization(k.core, parameters, options);
        if (!result.converged) {
            ++state.NonConvergedCount;
            RecordFailure(state.Failures, &k, kBhFailureCoreLimit, 0.0, state.Time);
        } else if (result.magnetizationMoved) {
            ++state.NonConvergedCount;
            RecordFailure(state.Failures, &k, kBhFailureCoreMoving, k.core.magnetization, state.Time);
        } else if (state.NonConvergedCount == 0) {
            // A step proposal is taken only while nothing in this load has failed to converge, as
            // a core solved at an unsettled current says little about the step.
            state.CoreStepFactor = std::min(state.CoreStepFactor, result.stepFactor);
        }
        return 0;
    });
}

// Derives inductance and flux from the core as SolveCores left it; nothing is solved here.
void CoreWindingLoads::Winding(const InductorCouplingRecord& coupling, const InductorRecord& winding,
                               double coefficient, double& inductance, double& flux) {
    const CoreParameters parameters = CoreParametersOf(coupling.model);
    inductance = WindingInductance(coupling.core, parameters, winding.working);
    flux = WindingFlux(coupling.core, parameters, winding.working, coefficient);
}

// The run events below pass mode 0 at a start from zero states, 1 when a point is accepted and 2
// when it is rejected.
void UpdateCoreStates(SimulatorState& state, int mode) {
    ForEachRecord<InductorCouplingRecord>(state.Circuit, kListInductorCouplings, [&](InductorCouplingRecord& k) {
        if (k.model) UpdateCoreState(k.core, mode);
        return 0;
    });
}

// ---- run events ----------------------------------------------------------------------------------------

int BehaviouralRunEvents::RunStarting(SimulatorState& state, const TransientRun& run) {
    // Unless the run starts from zero states, the Laplace baselines and the core states carry over
    // from the solution before it.
    const bool keepBaselines = run.StateVariablesMode != kStatesZero;
    for (int list : {kListLaplaceSources, kListLaplaceTableSources}) {
        ForEachRecord<LaplaceSourceRecord>(state.Circuit, list, [&](LaplaceSourceRecord& s) {
            // Swapping with an empty vector releases the memory, which clear() would keep. The
            // empty response also makes the next transient load build one for the new run.
            std::vector<double>().swap(s.impulse);
            std::vector<double>().swap(s.history);
            s.runStart = run.Tmin;
            s.historyPrimed = 0;
            if (!keepBaselines) s.baseInput = s.baseOutput = 0.0;
            return 0;
        });
    }
    ForEachRecord<SampleHoldRecord>(state.Circuit, kListSampleHolds, [&](SampleHoldRecord& s) {
        s.heldValue = s.savedHeldValue = 0.0;
        // A count of 0 makes the sample-and-hold sample until its first point is accepted.
        s.acceptedPoints = 0;
        return 0;
    });
    ResetTimers(state, run.Tmin);
    if (!keepBaselines) UpdateCoreStates(state, 0);
    return 0;
}

// Asks the run for time points at each periodic sampling instant, since a step that jumps over the
// narrow sampling window would miss the sample.
int BehaviouralRunEvents::AddBreakpoints(SimulatorState& state, TransientRun& run) {
    const double tick = state.Tick;
    if (!(tick > 0.0)) return 0;
    // Every sampling time gets two breakpoints, one slightly early. With reltol 0.001 and a period
    // of 1 us the first lies 10 ns before the second.
    const double w = 10.0 * state.Options.reltol;
    // The end is stretched by reltol so that rounding does not lose a sample that falls on Tmax
    // itself.
    const double end = (1.0 + state.Options.reltol) * run.Tmax;
    return ForEachRecord<SampleHoldRecord>(state.Circuit, kListSampleHolds, [&](SampleHoldRecord& s) {
        // Sampling by formula has no period to derive times from.
        if (s.sample.TokenCount() > 0) return 0;
        const double p = s.period > 0.0 ? s.period : run.Tmax * 0.001;
        if (!(p > 0.0)) return 0;
        // Times are multiples of the period, not a running sum: the loop ends
        // after a known count however small the period.
        for (int64_t n = 1; n <= kBhMaxSampleBreakpoints; ++n) {
            const double t = run.Tmin + static_cast<double>(n) * p;
            // The negated comparison also ends the loop if the time is not a number. The tick
            // limit stops it before a time becomes too large to be given in ticks.
            if (!(t <= end) || std::ceil(t / tick) > static_cast<double>(kEndTick) + 10.0) break;
            if (int rc = run.Breakpoints.Add(TicksUp(t - w * p, tick), 0, 0, kBreakAnalog)) return rc;
            if (int rc = run.Breakpoints.Add(TicksUp(t, tick), 0, 0, kBreakAnalog)) return rc;
        }
        return 0;
    });
}

// Makes the state of the accepted point the one a later rejection returns to.
void BehaviouralRunEvents::PointAccepted(SimulatorState& state, const TransientRun& run) {
    UpdateTimers(state);
    UpdateCoreStates(state, 1);
    if (state.Circuit) CommitFileSourcePositions(*state.Circuit);
    ForEachRecord<SampleHoldRecord>(state.Circuit, kListSampleHolds, [&](SampleHoldRecord& s) {
        // PointRejected copies this back, so a sample taken during a rejected step is forgotten.
        s.savedHeldValue = s.heldValue;
        s.acceptedPoints = run.AcceptedPoints;
        return 0;
    });
    ForEachRecord<TableSourceRecord>(state.Circuit, kListTableSources, [&](TableSourceRecord& s) {
        s.acceptedSegment = s.segment;
        s.acceptedInput = s.lastInput;
        return 0;
    });
}

// Returns cores and held values to the last accepted point. Timer counts need no such step,
// because they change only on acceptance.
void BehaviouralRunEvents::PointRejected(SimulatorState& state) {
    UpdateCoreStates(state, 2);
    ForEachRecord<SampleHoldRecord>(state.Circuit, kListSampleHolds, [&](SampleHoldRecord& s) {
        s.heldValue = s.savedHeldValue;
        return 0;
    });
}

// ---- small-signal AC loads -------------------------------------------------------------------------

namespace {

// The generated power of a controlled output: S = -V x I with I the output current.
void bh_ControlledAcPower(AcStamps& ac, DeviceRecord& d, int kind, ComplexNumber gain, int32_t cPlus, int32_t cMinus,
                          int32_t branch, int32_t oPlus, int32_t oMinus) {
    // Cleared first, so the early returns below do not leave a power from an earlier frequency.
    ResetAcPower(d);
    ComplexNumber i{0.0, 0.0};
    switch (kind) {
    case kVoltageControlledCurrent: ac.TransconductanceResult(d, cPlus, cMinus, oPlus, oMinus, gain); return;
    case kCurrentControlledCurrent: {
        const ComplexNumber x = ac.V(branch);
        i = ComplexNumber{x.re * gain.re - x.im * gain.im, x.re * gain.im + x.im * gain.re};
        break;
    }
    case kVoltageControlledVoltage: i = ac.V(branch); break;
    case kCurrentControlledVoltage: i = ac.V(branch + 1); break;
    default: return;
    }
    const ComplexNumber v = ac.Diff(oPlus, oMinus);
    // A plain complex product without a conjugate: 2+1j volts and 3 amperes give -6-3j.
    ac.AddPower(d, kPowerGenerated, ComplexNumber{-(v.re * i.re - v.im * i.im), -(v.re * i.im + v.im * i.re)});
}

// Laplace sources: H at the analysis frequency as a complex gain.
class bh_LaplaceAc final : public AcKindLoads {
public:
    explicit bh_LaplaceAc(bool table) : table_(table) {}
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<LaplaceSourceRecord>(ac.State().Circuit, List(), [&](LaplaceSourceRecord& s) {
            std::complex<double> h;
            if (int rc = LaplaceTransferValue(s, table_, ac.frequency, 0.0, &h)) return rc;
            ac.ControlledSource(bh_ControlKind(s.componentType, 31), true, true, s.branch, s.branch + 1, s.inPlus,
                                s.inMinus, s.outPlus, s.outMinus, ComplexNumber{h.real(), h.imag()});
            return 0;
        });
    }
    // Evaluates the transfer function again at the same frequency, since LoadAc does not keep it
    // in the record; both passes therefore use the same gain.
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<LaplaceSourceRecord>(ac.State().Circuit, List(), [&](LaplaceSourceRecord& s) {
            std::complex<double> h;
            if (int rc = LaplaceTransferValue(s, table_, ac.frequency, 0.0, &h)) return rc;
            bh_ControlledAcPower(ac, s, bh_ControlKind(s.componentType, 31), ComplexNumber{h.real(), h.imag()},
                                 s.inPlus, s.inMinus, s.branch, s.outPlus, s.outMinus);
            return 0;
        });
    }

private:
    int List() const { return table_ ? kListLaplaceTableSources : kListLaplaceSources; }
    bool table_;
};

// Table sources: the slope of the bias point's segment.
class bh_TableAc final : public AcKindLoads {
public:
    // Relies on the slope from the last DC load, so the bias point must have been loaded before.
    // The gain is real at every frequency.
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<TableSourceRecord>(ac.State().Circuit, kListTableSources, [&](TableSourceRecord& s) {
            ac.ControlledSource(bh_ControlKind(s.componentType, 39), true, true, s.branch, s.branch + 1, s.inPlus,
                                s.inMinus, s.outPlus, s.outMinus, ComplexNumber{s.slope, 0.0});
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<TableSourceRecord>(ac.State().Circuit, kListTableSources, [&](TableSourceRecord& s) {
            bh_ControlledAcPower(ac, s, bh_ControlKind(s.componentType, 39), ComplexNumber{s.slope, 0.0}, s.inPlus,
                                 s.inMinus, s.branch, s.outPlus, s.outMinus);
            return 0;
        });
    }
};

// Function sources: the partial derivatives of the bias point's last load,
// or, with a FREQ formula, the formula linearised at the present AC solution
// (which makes the point iterate until the solution stops moving).
bool bh_HasAcFormula(const FunctionSourceRecord& s) { return s.acValue.TokenCount() > 0; }

// The complex gain of one unknown of a FREQ formula whose value is f: only
// the real part is perturbed, and the quotient taken as the complex slope.
int bh_AcGain(FunctionSourceRecord& s, ComplexNumber& unknown, ComplexNumber f, ComplexNumber& gain,
              ComplexNumber& constant) {
    // Shifts a vanishingly small real part to 1e-50 in the AC solution itself, and the shifted
    // value remains there.
    if (unknown.re != 0.0 && std::fabs(unknown.re) < 1e-50) unknown.re = std::copysign(1e-50, unknown.re);
    const ComplexNumber x = unknown;
    const double delta = x.re != 0.0 ? 1e-6 * x.re : 1e-6;
    ComplexNumber f1{0.0, 0.0};
    {
        struct Restore {
            ComplexNumber& entry;
            ComplexNumber value;
            ~Restore() { entry = value; }
        } restore{unknown, x};
        // Changes the AC solution in place for one evaluation. The local guard puts it back on the
        // error return too.
        unknown.re = x.re + delta;
        if (int rc = EvaluateExpression(&s.acValue.Compiled(), &f1)) return rc;
    }
    gain = ComplexNumber{(f1.re - f.re) / delta, (f1.im - f.im) / delta};
    // Takes gain times unknown out of the constant, so after all unknowns it holds the tangent's
    // value at 0. For a formula x*x at x = 3 the gain is about 6 and the constant 9 - 18 = -9.
    constant.re -= gain.re * x.re - gain.im * x.im;
    constant.im -= gain.re * x.im + gain.im * x.re;
    return 0;
}

class bh_FunctionAc final : public AcKindLoads {
public:
    // Mirrors the DC load: gains in the branch row for a voltage output, in the two output rows
    // for a current. A constant goes to the right-hand side only with a FREQ formula, because the
    // bias derivatives describe a purely proportional response.
    int LoadAc(AcStamps& ac) override {
        SimulatorState& state = ac.State();
        const int32_t nodes = state.NodeCount;
        return ForEachRecord<FunctionSourceRecord>(state.Circuit, kListFunctionSources, [&](FunctionSourceRecord& s) {
            const bool voltage = s.componentType == kBhTypeNfv;
            if (voltage) ac.Branch(s.branch, s.outPlus, s.outMinus);
            if (!bh_HasAcFormula(s)) {
                for (const FunctionDependency& d : s.dependencies) {
                    if (voltage) {
                        ac.Real(s.branch, d.slot, -d.derivative);
                    } else if (d.slot <= nodes) {
                        ac.Transconductance(s.outPlus, s.outMinus, d.slot, 0, d.derivative);
                    } else {
                        ac.Real(s.outPlus, d.slot, d.derivative);
                        ac.Real(s.outMinus, d.slot, -d.derivative);
                    }
                }
                return 0;
            }
            ac.iterationRequested = true;
            ComplexNumber f{0.0, 0.0};
            if (int rc = EvaluateExpression(&s.acValue.Compiled(), &f)) return rc;
            // Kept for AcResults, which reports it as the output current.
            s.acOutput = f;
            ComplexNumber constant = f;
            for (int32_t h : s.acDependencies) {
                ComplexNumber g{0.0, 0.0};
                // An unknown outside the AC solution keeps a gain of 0, and its zero stamps still
                // follow.
                if (h >= 0 && static_cast<size_t>(h) < state.AcSolution.size())
                    if (int rc = bh_AcGain(s, state.AcSolution[h], f, g, constant)) return rc;
                if (voltage) {
                    ac.Real(s.branch, h, -g.re);
                    ac.Imag(s.branch, h, -g.im);
                } else if (h <= nodes) {
                    ac.Transadmittance(s.outPlus, s.outMinus, h, 0, g);
                } else {
                    ac.Real(s.outPlus, h, g.re);
                    ac.Real(s.outMinus, h, -g.re);
                    ac.Imag(s.outPlus, h, g.im);
                    ac.Imag(s.outMinus, h, -g.im);
                }
            }
            if (voltage) {
                ac.AddRhs(s.branch, constant);
            } else {
                // Signs as in the DC load: the current leaves the plus node and enters the minus
                // node.
                ac.AddRhs(s.outPlus, ComplexNumber{-constant.re, -constant.im});
                ac.AddRhs(s.outMinus, constant);
            }
            return 0;
        });
    }
    // Finds the output current in one of three ways: the solved branch for a voltage output, the
    // formula's last value with a FREQ formula, or else the sum of derivative times solved
    // unknown.
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<
            FunctionSourceRecord>(ac.State().Circuit, kListFunctionSources, [&](FunctionSourceRecord& s) {
            ResetAcPower(s);
            ComplexNumber i{0.0, 0.0};
            if (s.componentType == kBhTypeNfv) {
                i = ac.V(s.branch);
            } else if (bh_HasAcFormula(s)) {
                i = s.acOutput;
            } else {
                for (const FunctionDependency& d : s.dependencies) {
                    const ComplexNumber x = ac.V(d.slot);
                    i.re += d.derivative * x.re;
                    i.im += d.derivative * x.im;
                }
            }
            const ComplexNumber v = ac.Diff(s.outPlus, s.outMinus);
            ac.AddPower(s, kPowerGenerated, ComplexNumber{-(v.re * i.re - v.im * i.im), -(v.re * i.im + v.im * i.re)});
            return 0;
        });
    }
};

// The noise current an NFI's noise formula gives at the run's frequency,
// between its output terminals; a value of exactly 0 adds nothing.
class bh_FunctionNoise final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        return ForEachRecord<FunctionSourceRecord>(sink.State().Circuit, kListFunctionSources,
                                                   [&](FunctionSourceRecord& s) {
                                                       if (s.noise.TokenCount() == 0) return 0;
                                                       double amplitude = 0.0;
                                                       // Only the real part of the noise formula is used.
                                                       if (int rc = bh_Evaluate(s.noise, &amplitude)) return rc;
                                                       if (amplitude != 0.0) sink.Add(amplitude, s.outPlus, s.outMinus);
                                                       return 0;
                                                   });
    }
};

}  // namespace

// ---- installation ------------------------------------------------------------------------------------

void InstallBehaviouralLoads() {
    // Registration hands out pointers to these objects, so they must outlive this function; as
    // statics they last until the program ends and are built once.
    static FunctionSourceLoads functions;
    static TableSourceLoads tables;
    static LaplaceSourceLoads laplace(false);
    static LaplaceSourceLoads laplaceTables(true);
    static SampleHoldLoads sampleHolds;
    static TimerLoads timers;
    static CoreWindingLoads cores;
    static BehaviouralRunEvents events;
    static bh_FunctionAc functionsAc;
    static bh_TableAc tablesAc;
    static bh_LaplaceAc laplaceAc(false);
    static bh_LaplaceAc laplaceTablesAc(true);
    static bh_FunctionNoise functionsNoise;
    // Their noise follows every other kind's: the function sources register last.
    static const DeviceKindFacetSet kinds[] = {
        {TableSourceDeviceKind(), &tables, &tablesAc},
        {LaplaceSourceDeviceKind(), &laplace, &laplaceAc},
        {LaplaceTableDeviceKind(), &laplaceTables, &laplaceTablesAc},
        {SampleHoldDeviceKind(), &sampleHolds},
        {TimerDeviceKind(), &timers},
        {FunctionSourceDeviceKind(), &functions, &functionsAc, &functionsNoise},
    };
    // The timers and sample-and-holds come without AC or noise loads; their remaining fields are
    // empty.
    for (const DeviceKindFacetSet& kind : kinds) RegisterDeviceKindFacets(kind);
    // Cores are not a device kind of their own in the table above; they are installed separately
    // as a service for the windings.
    InstallWindingCores(&cores);
    InstallTransientDeviceEvents(&events);
}
