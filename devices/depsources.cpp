/*
 * Fills the circuit equations for polynomial sources, linear dependent sources and ideal
 * transmission lines, and keeps the lines' travelling-wave histories. A reserve pass lists matrix
 * positions, and a later load pass writes values through a cursor that is given no positions, so
 * both passes must walk records and entries in the same order. Polynomial sources are linearised
 * anew at every load and report whether they have settled; linear sources only stamp their gain.
 * For lines, a history is started from the first solution, read to set the incoming waves for a
 * time, and extended after a time point is accepted. The run's tmin must be set before a history
 * starts.
 */
#include "devices/depsources.h"

#include <cmath>

#include "compiler/compiled.h"
#include "compiler/depsources.h"
#include "compiler/lines.h"
#include "core/result.h"
#include "devices/acloads.h"
#include "engine/kindfacets.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/devicelist.h"
#include "expr/runvars.h"

namespace {

// These are sourceKind values. G and E are controlled by node voltages, F and H by a branch
// current; G and F put out a current, E and H a voltage with a branch equation of its own.
constexpr int32_t kPolyG = 50;
constexpr int32_t kPolyF = 51;
constexpr int32_t kPolyE = 52;
constexpr int32_t kPolyH = 53;
// The two codes tell a failure of the output to settle from one whose inputs were limited or not
// taken from the present iterate.
constexpr int32_t kFailurePolyOutput = 23;
constexpr int32_t kFailurePolyInput = 24;
constexpr int kReserveUnavailable = 101;

bool ds_Reservable(const SimulatorState& state) { return state.Circuit && state.Entries() && state.Matrix(); }
// Without an active cursor a load still updates inputs, outputs, right-hand sides and power; only
// the matrix writes are skipped.
bool ds_Stamping(const SimulatorState& state) { return state.Installed != nullptr && state.Cursor.Active(); }

// Equation 0 is ground and reads as 0, as does an index beyond the vector, so callers can subtract
// node pairs without testing for ground.
double ds_At(const std::vector<double>& vector, int32_t equation) {
    return equation > 0 && static_cast<size_t>(equation) < vector.size() ? vector[static_cast<size_t>(equation)] : 0.0;
}
// Node rows collect currents from several devices, so contributions add up; ground has no row and
// is dropped.
void ds_AddRhs(SimulatorState& state, int32_t equation, double value) {
    if (equation > 0 && static_cast<size_t>(equation) < state.Rhs.size())
        state.Rhs[static_cast<size_t>(equation)] += value;
}
// Branch rows belong to one device, so the value replaces what was there instead of adding to it.
void ds_SetRhs(SimulatorState& state, int32_t equation, double value) {
    if (equation > 0 && static_cast<size_t>(equation) < state.Rhs.size())
        state.Rhs[static_cast<size_t>(equation)] = value;
}

// Magnitudes held within [1e-30, 1e30], the sign kept; 0 stays 0.
double ds_Clamp(double value) {
    // Zero has to leave first: the lower limit below would otherwise turn an absent derivative
    // into 1e-30.
    if (value == 0.0) return 0.0;
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-30) return std::copysign(1e-30, value);
    if (magnitude > 1e30) return std::copysign(1e30, value);
    return value;
}

bool ds_VoltageControlled(int32_t kind) { return kind == kPolyG || kind == kPolyE; }
bool ds_VoltageOutput(int32_t kind) { return kind == kPolyE || kind == kPolyH; }

// The control pair of an input: nodes, or the controlling branch and ground.
void ds_InputEquations(const PolySourceRecord& source, const PolyInput& input, int32_t* plus, int32_t* minus) {
    if (ds_VoltageControlled(source.sourceKind)) {
        *plus = input.positive;
        *minus = input.negative;
    } else {
        *plus = input.branch ? *input.branch : 0;
        *minus = 0;
    }
}

// The value of one input for the present load mode; `flagged` tells that it
// was not taken from the present iterate (or was limited).
double ds_ControllingValue(const SimulatorState& state, int32_t plus, int32_t minus, double initial, bool* flagged) {
    const double v = ds_At(state.Solution, plus) - ds_At(state.Solution, minus);
    double candidate = v;
    switch (state.IterationMode) {
    case kModeInitJunction:
        // Not flagged: the next load compares its output with the one made
        // from these values, so no iteration ends on them.
        candidate = initial;
        break;
    // The value stays the present iterate, but the flag forces at least one more iteration.
    case kModeInitSmallSignal: *flagged = true; break;
    case kModeInitTransient:
        candidate = ds_At(state.LastSolution, plus) - ds_At(state.LastSolution, minus);
        *flagged = true;
        break;
    case kModeInitPredictor:
        // Straight-line extrapolation from the last two solutions. With a step ratio of 0.5, a
        // last value of 2 and an older one of 1, the prediction is 1.5 * 2 - 0.5 * 1 = 2.5.
        candidate = (1.0 + state.StepRatio) * (ds_At(state.LastSolution, plus) - ds_At(state.LastSolution, minus)) -
                    state.StepRatio * (ds_At(state.OlderSolution, plus) - ds_At(state.OlderSolution, minus));
        break;
    default: break;
    }
    // A predicted value far from the present iterate moves towards it by at
    // most a tenth of its size (at least 0.1).
    if (std::fabs(candidate) > 1.0 && std::fabs(candidate - v) > 0.1) {
        // With v = 5 and a candidate of 8, the step is min(3, max(0.5, 0.1)) = 0.5 and the input
        // becomes 5.5. The floor of 0.1 keeps the input moving when v is near zero.
        const double step = std::fmin(std::fabs(candidate - v), std::fmax(0.1 * std::fabs(v), 0.1));
        candidate = v + std::copysign(step, candidate - v);
        *flagged = true;
    }
    return candidate;
}

}  // namespace

// ---- polynomial evaluation ------------------------------------------------------------------------

void NextPolyExponents(int n, std::vector<int>& e) {
    if (n < 1 || e.size() < static_cast<size_t>(n) + 1) return;
    if (n == 1) {
        ++e[1];
        return;
    }
    // k becomes the last position with a nonzero exponent; 0 means that the constant term was the
    // last one.
    int k = 0;
    for (int i = n; i >= 1 && !k; --i)
        if (e[static_cast<size_t>(i)] != 0) k = i;
    if (k == 0) {
        ++e[1];
        return;
    }
    // One power moves to the next variable and the degree stays the same: for n = 3, (1,1,0)
    // becomes (1,0,1).
    if (k < n) {
        --e[static_cast<size_t>(k)];
        ++e[static_cast<size_t>(k) + 1];
        return;
    }
    // When the last variable holds the whole degree, that degree is finished and the next one
    // starts on the first variable: (0,2) becomes (3,0).
    bool earlierZero = true;
    for (int i = 1; i < n; ++i) earlierZero = earlierZero && e[static_cast<size_t>(i)] == 0;
    if (earlierZero) {
        e[1] = e[static_cast<size_t>(n)] + 1;
        e[static_cast<size_t>(n)] = 0;
        return;
    }
    // Gather the trailing exponents, moving left to the first position whose
    // left neighbour holds one; the sum plus one moves there.
    int sum = 0;
    // For n = 3, (1,0,1) gathers 1 from position 3, passes the empty position 2 and stops there
    // because position 1 holds a power. Position 2 then gets 1 + 1 and position 1 loses one,
    // giving (0,2,0). The loop ends before the left edge because an earlier exponent is known to
    // be nonzero.
    while (true) {
        sum += e[static_cast<size_t>(k)];
        e[static_cast<size_t>(k)] = 0;
        if (e[static_cast<size_t>(k) - 1] >= 1) break;
        --k;
    }
    e[static_cast<size_t>(k)] = sum + 1;
    --e[static_cast<size_t>(k) - 1];
}

// Power 0 gives 1 even for x = 0, so the derivative of a linear term at zero is its coefficient.
// Low powers are multiplied out, and the zero test covers the remaining ones.
double IntegerPower(double x, int k) {
    switch (k) {
    case 0: return 1.0;
    case 1: return x;
    case 2: return x * x;
    case 3: return x * x * x;
    case 4: return x * x * x * x;
    default: return x == 0.0 ? 0.0 : std::pow(x, k);
    }
}

// For j = 0 this is the polynomial's value, for j > 0 its partial derivative by input j, both at
// the stored input values. Inputs and coefficients count from 1, and coefficients[1] is the
// constant. With one input at 2 and coefficients 1, 2, 3 the value is 1 + 4 + 12 = 17 and the
// derivative 2 + 12 = 14. Tables that are too short give 0.
double PolyValue(const PolySourceRecord& source, int j) {
    const int n = source.inputCount;
    if (source.coefficients.size() < 2 || source.inputs.size() < static_cast<size_t>(n) + 1) return 0.0;
    std::vector<int> exponents(static_cast<size_t>(n) + 1, 0);
    double sum = j == 0 ? source.coefficients[1] : 0.0;
    const int count = source.coefficientCount;
    for (int c = 2; c <= count && static_cast<size_t>(c) < source.coefficients.size(); ++c) {
        // The exponents must advance before either skip below, or the later coefficients would be
        // paired with the wrong terms.
        NextPolyExponents(n, exponents);
        const double coefficient = source.coefficients[static_cast<size_t>(c)];
        if (coefficient == 0.0) continue;
        // A term without input j has no derivative by it; leaving here also keeps the power k - 1
        // from becoming negative.
        if (j > 0 && exponents[static_cast<size_t>(j)] == 0) continue;
        double term = coefficient;
        for (int i = 1; i <= n; ++i) {
            const double x = source.inputs[static_cast<size_t>(i)].value;
            const int k = exponents[static_cast<size_t>(i)];
            if (i == j) {
                term *= k * IntegerPower(x, k - 1);
            } else {
                term *= IntegerPower(x, k);
            }
        }
        sum += term;
    }
    return ds_Clamp(sum);
}

// ---- polynomial sources ----------------------------------------------------------------------------

int PolySourceLoads::Reserve(SimulatorState& state) {
    if (!ds_Reservable(state)) return kReserveUnavailable;
    EntryList& entries = *state.Entries();
    return PolySourceDeviceKind().ForEach(state.Circuit, [&](PolySourceRecord& s) {
        const int32_t a = s.outPlus, b = s.outMinus, q = s.branch;
        // The four branch entries come before those of the inputs, the order in which Load stamps
        // them.
        if (ds_VoltageOutput(s.sourceKind))
            if (int rc = ReserveBranch(entries, q, a, b)) return rc;
        for (int i = 1; i <= s.inputCount; ++i) {
            int32_t plus = 0, minus = 0;
            ds_InputEquations(s, s.inputs[static_cast<size_t>(i)], &plus, &minus);
            // G takes four entries per input, F and E two, H one. Load must stamp the same number
            // for each kind, or the values of later devices land in the wrong places.
            int rc = 0;
            switch (s.sourceKind) {
            case kPolyG: rc = ReserveTransconductance(entries, plus, minus, a, b); break;
            case kPolyF:
                rc = ReserveEntry(entries, a, plus);
                if (!rc) rc = ReserveEntry(entries, b, plus);
                break;
            case kPolyE:
                rc = ReserveEntry(entries, q, plus);
                if (!rc) rc = ReserveEntry(entries, q, minus);
                break;
            case kPolyH: rc = ReserveEntry(entries, q, plus); break;
            default: break;
            }
            if (rc) return rc;
        }
        return 0;
    });
}

// Reads the inputs, evaluates the polynomial, judges convergence, then replaces the source by its
// tangent at those inputs. All input values must be in place before the first PolyValue call,
// because cross terms read several of them.
int PolySourceLoads::Load(SimulatorState& state) {
    const bool stamping = ds_Stamping(state);
    const GlobalSettingValues& options = state.Options;
    return PolySourceDeviceKind().ForEach(state.Circuit, [&](PolySourceRecord& s) {
        const int32_t a = s.outPlus, b = s.outMinus, q = s.branch;
        bool flagged = false;
        for (int i = 1; i <= s.inputCount; ++i) {
            PolyInput& input = s.inputs[static_cast<size_t>(i)];
            int32_t plus = 0, minus = 0;
            ds_InputEquations(s, input, &plus, &minus);
            input.value = ds_ControllingValue(state, plus, minus, input.initial, &flagged);
        }
        const double y = PolyValue(s, 0);
        // Extrapolated inputs may not end the iteration, so a predictor load counts as unsettled
        // even when no input was limited. A source adds at most one to the count, however many
        // inputs it has.
        if (flagged || state.IterationMode == kModeInitPredictor) {
            ++state.NonConvergedCount;
            RecordFailure(state.Failures, &s, kFailurePolyInput, 0.0, state.Time);
        } else {
            bool diverged;
            if (ds_VoltageOutput(s.sourceKind)) {
                diverged = !VoltageConverged(options, y, s.lastOutput);
            } else {
                // A current may change by abstol plus reltol times the larger of the two
                // magnitudes; a pair that both lie below vntol counts as settled.
                const bool tiny = std::fabs(y) < options.vntol && std::fabs(s.lastOutput) < options.vntol;
                diverged =
                    !tiny && std::fabs(y - s.lastOutput) >
                                 options.abstol + options.reltol * std::fmax(std::fabs(y), std::fabs(s.lastOutput));
            }
            if (diverged) {
                ++state.NonConvergedCount;
                RecordFailure(state.Failures, &s, kFailurePolyOutput, s.lastOutput, state.Time);
            }
        }
        // Stored after the comparison, which needs the previous load's output, and before the
        // power step, which reads it as the output current.
        s.lastOutput = y;

        if (stamping && ds_VoltageOutput(s.sourceKind)) {
            state.Cursor.Stamp(1.0);
            state.Cursor.Stamp(-1.0);
            state.Cursor.Stamp(1.0);
            state.Cursor.Stamp(-1.0);
        }
        // r ends as the part of the tangent that does not depend on the inputs. For y = x * x at x
        // = 3, y is 9 and the gain 6, so r = 9 - 18 = -9, and 6x - 9 meets the curve at 3.
        double r = y;
        for (int i = 1; i <= s.inputCount; ++i) {
            PolyInput& input = s.inputs[static_cast<size_t>(i)];
            const double g = PolyValue(s, i);
            input.gain = g;
            r -= g * input.value;
            if (!stamping) continue;
            switch (s.sourceKind) {
            case kPolyG:
                state.Cursor.Stamp(g);
                state.Cursor.Stamp(-g);
                state.Cursor.Stamp(-g);
                state.Cursor.Stamp(g);
                break;
            case kPolyF:
                state.Cursor.Stamp(g);
                state.Cursor.Stamp(-g);
                break;
            // The branch row reads output voltage minus gain times input equals r, hence the signs
            // opposite to those of a current output.
            case kPolyE:
                state.Cursor.Stamp(-g);
                state.Cursor.Stamp(g);
                break;
            case kPolyH: state.Cursor.Stamp(-g); break;
            default: break;
            }
        }
        // A voltage output owns its branch row. A current output leaves node a and enters node b,
        // so r moves to the right-hand side as -r and +r.
        if (ds_VoltageOutput(s.sourceKind)) {
            ds_SetRhs(state, q, r);
        } else {
            ds_AddRhs(state, a, -r);
            ds_AddRhs(state, b, r);
        }
        if (s.quantityRefs || s.powerRefs) {
            const double v = ds_At(state.Solution, a) - ds_At(state.Solution, b);
            const double i = ds_VoltageOutput(s.sourceKind) ? ds_At(state.Solution, q) : s.lastOutput;
            s.pinCurrent = i;
            // Current counts as positive from the plus to the minus terminal through the source,
            // so delivering power makes v * i negative and the generated figure positive.
            PowerOf(s)[kPowerGenerated] = -v * i;
            state.Power.PowerGenerated += -v * i;
        }
        return 0;
    });
}

// ---- linear dependent sources -------------------------------------------------------------------

int LinearDependentLoads::Reserve(SimulatorState& state) {
    if (!ds_Reservable(state)) return kReserveUnavailable;
    EntryList& entries = *state.Entries();
    return LinearDependentDeviceKind().ForEach(state.Circuit, [&](LinearDependentRecord& s) {
        // The component type less 26 is the kind number used by both the reserve and the stamp
        // helper; Load has to derive it the same way.
        return ReserveControlledSource(entries, s.componentType - 26, s.branch, s.controlPlus, s.controlMinus,
                                       s.outPlus, s.outMinus);
    });
}

// The equations are linear with a fixed gain, so there is no right-hand side to write and no
// convergence to test.
int LinearDependentLoads::Load(SimulatorState& state) {
    const bool stamping = ds_Stamping(state);
    return LinearDependentDeviceKind().ForEach(state.Circuit, [&](LinearDependentRecord& s) {
        const int kind = s.componentType - 26;
        if (stamping) StampControlledSource(state.Cursor, kind, s.gain);
        if (s.quantityRefs || s.powerRefs) {
            const double v = ds_At(state.Solution, s.outPlus) - ds_At(state.Solution, s.outMinus);
            double i = 0.0;
            switch (kind) {
            case kVoltageControlledCurrent:
                i = s.gain * (ds_At(state.Solution, s.controlPlus) - ds_At(state.Solution, s.controlMinus));
                break;
            case kCurrentControlledCurrent: i = s.gain * ds_At(state.Solution, s.branch); break;
            case kVoltageControlledVoltage: i = ds_At(state.Solution, s.branch); break;
            // The remaining kind uses two branches: the first belongs to the controlling side and
            // the next carries the output current, hence the offset of one.
            default: i = ds_At(state.Solution, s.branch + 1); break;
            }
            PowerOf(s)[kPowerGenerated] = -v * i;
            state.Power.PowerGenerated += -v * i;
        }
        return 0;
    });
}

// ---- ideal transmission lines ---------------------------------------------------------------------

namespace {

// A DC solution runs on the DC matrix, whose line branches tie the ports
// together instead of carrying delayed waves.
bool ds_DcMode(const SimulatorState& state) { return state.Installed == &state.DcPair; }

double ds_FloorTiny(double value) {
    if (value != 0.0 && std::fabs(value) < 1e-50) return std::copysign(1e-50, value);
    return value;
}

// This is the port voltage plus the drop from the plus node to the internal node, which is the
// line current times the impedance. With nodes at 1, 0 and 0.5 the departing wave is 2 - 0 - 0.5 =
// 1.5.
double ds_WaveFromA(const SimulatorState& state, const IdealLineRecord& line) {
    return 2.0 * ds_At(state.Solution, line.portAPlus) - ds_At(state.Solution, line.portAMinus) -
           ds_At(state.Solution, line.internalA);
}
double ds_WaveFromB(const SimulatorState& state, const IdealLineRecord& line) {
    return 2.0 * ds_At(state.Solution, line.portBPlus) - ds_At(state.Solution, line.portBMinus) -
           ds_At(state.Solution, line.internalB);
}

// Writes the four unit entries of a branch; with first = -1 the same pattern fills the four
// entries of a DC tie.
void ds_StampUnits(EntryCursor& cursor, double first) {
    cursor.Stamp(first);
    cursor.Stamp(-first);
    cursor.Stamp(first);
    cursor.Stamp(-first);
}

}  // namespace

// Goes through the lines twice, first for the conductances of all lines and then for their
// branches. Load has the same two passes, and merging them in one place only would break the match
// with the cursor.
int IdealLineLoads::Reserve(SimulatorState& state) {
    if (!ds_Reservable(state)) return kReserveUnavailable;
    EntryList& entries = *state.Entries();
    int rc = ForEachRecord<IdealLineRecord>(state.Circuit, kListIdealLines, [&](IdealLineRecord& l) {
        int r = ReserveConductance(entries, l.portAPlus, l.internalA);
        if (!r) r = ReserveConductance(entries, l.portBPlus, l.internalB);
        if (!r) r = ReserveConductance(entries, l.portAPlus, l.portAMinus);
        if (!r) r = ReserveConductance(entries, l.portBPlus, l.portBMinus);
        return r;
    });
    if (rc) return rc;
    const bool dc = ds_DcMode(state);
    return ForEachRecord<IdealLineRecord>(state.Circuit, kListIdealLines, [&](IdealLineRecord& l) {
        // The plus column is reserved twice because the wave counts that node with weight two.
        // Stamped with -1, 1, -1, 1, the entries subtract the other port's departing wave from the
        // branch row, which is the steady state with no delay.
        auto tie = [&](int32_t branch, int32_t plus, int32_t minus, int32_t internal) {
            int r = ReserveEntry(entries, branch, plus);
            if (!r) r = ReserveEntry(entries, branch, minus);
            if (!r) r = ReserveEntry(entries, branch, plus);
            if (!r) r = ReserveEntry(entries, branch, internal);
            return r;
        };
        // The ties exist only on the DC matrix, so reserving and loading must see the same matrix
        // installed.
        int r = dc ? tie(l.branchA, l.portBPlus, l.portBMinus, l.internalB) : 0;
        if (!r) r = ReserveBranch(entries, l.branchA, l.internalA, l.portAMinus);
        if (!r && dc) r = tie(l.branchB, l.portAPlus, l.portAMinus, l.internalA);
        if (!r) r = ReserveBranch(entries, l.branchB, l.internalB, l.portBMinus);
        return r;
    });
}

int IdealLineLoads::Load(SimulatorState& state) {
    const bool stamping = ds_Stamping(state);
    const double gmin = state.Options.gmin;
    ForEachRecord<IdealLineRecord>(state.Circuit, kListIdealLines, [&](IdealLineRecord& l) {
        // The floor rmin keeps the conductance finite for a line of zero impedance.
        const double g = 1.0 / std::fmax(l.impedance, state.Options.rmin);
        if (stamping) {
            StampConductance(state.Cursor, g);
            StampConductance(state.Cursor, g);
            // gmin across both ports keeps a weak path between the plus and minus nodes; these
            // follow the two impedance conductances, as reserved.
            StampConductance(state.Cursor, gmin);
            StampConductance(state.Cursor, gmin);
        }
        return 0;
    });
    const bool dc = ds_DcMode(state);
    ForEachRecord<IdealLineRecord>(state.Circuit, kListIdealLines, [&](IdealLineRecord& l) {
        // The line starts in the steady state of the solution it is given.
        if (!dc && state.Time == CurrentRunState().vars.tmin) {
            l.waveIntoB = ds_WaveFromA(state, l);
            l.waveIntoA = ds_WaveFromB(state, l);
        }
        if (l.quantityRefs) {
            l.pinCurrentA = ds_At(state.Solution, l.branchA);
            l.pinCurrentB = ds_At(state.Solution, l.branchB);
        }
        if (l.powerRefs) {
            l.powerStored = (ds_At(state.Solution, l.portBPlus) - ds_At(state.Solution, l.portBMinus)) *
                                ds_At(state.Solution, l.branchB) +
                            (ds_At(state.Solution, l.portAPlus) - ds_At(state.Solution, l.portAMinus)) *
                                ds_At(state.Solution, l.branchA);
            PowerOf(l)[kPowerStored] = l.powerStored;
            state.Power.PowerStored += l.powerStored;
        }
        if (!dc) {
            // The branch row holds the internal node's voltage over the port's minus node equal to
            // the arriving wave, scaled along with the sources.
            ds_SetRhs(state, l.branchA, state.SourceScale * l.waveIntoA);
            ds_SetRhs(state, l.branchB, state.SourceScale * l.waveIntoB);
        }
        if (!stamping) return 0;
        if (dc) ds_StampUnits(state.Cursor, -1.0);
        ds_StampUnits(state.Cursor, 1.0);
        if (dc) ds_StampUnits(state.Cursor, -1.0);
        ds_StampUnits(state.Cursor, 1.0);
        return 0;
    });
    return 0;
}

void UpdateIdealLineWaves(SimulatorState& state) {
    if (state.Circuit) UpdateIdealLineWaves(*state.Circuit, state.Time);
}

// Interpolates the arriving waves at t. History times are arrival times, so t is looked up
// directly without subtracting the delay. Entries must be in rising time order for the scan to
// find the pair around t.
void UpdateIdealLineWaves(CompiledCircuit& circuit, double t) {
    ForEachRecord<IdealLineRecord>(circuit.devices[kListIdealLines], [&](IdealLineRecord& l) {
        const std::vector<LineHistoryRecord>& h = l.history;
        size_t at = 0;
        while (at < h.size() && h[at].time < t) ++at;
        if (at == h.size() || at == 0) return;  // nothing brackets t: the waves stay
        const LineHistoryRecord& s = h[at - 1];
        const LineHistoryRecord& r = h[at];
        double span = r.time - s.time;
        if (span != 0.0) {
            span = ds_FloorTiny(span);
            // With entries at 2 and 4 and t = 3, f is 0.5 and each wave is the mean of its two
            // samples. A t equal to the later entry gives f = 1, which is that sample.
            const double f = (t - s.time) / span;
            l.waveIntoB = s.waveFromA + (r.waveFromA - s.waveFromA) * f;
            l.waveIntoA = s.waveFromB + (r.waveFromB - s.waveFromB) * f;
        } else {
            l.waveIntoB = 0.5 * (s.waveFromA + r.waveFromA);
            l.waveIntoA = 0.5 * (s.waveFromB + r.waveFromB);
        }
    });
}

// Records the waves leaving both ports in the present solution under arrival time tau. Apart from
// the start time, tau must exceed the last entry's time, which keeps the history sorted. A time
// that is refused counts as success and changes nothing.
int PushLineHistory(SimulatorState& state, IdealLineRecord& line, double tau) {
    const double tmin = CurrentRunState().vars.tmin;
    const bool accepted = tau == tmin || (tau > tmin && (line.history.empty() || tau > line.history.back().time));
    if (!accepted) return 0;
    LineHistoryRecord record;
    record.time = tau;
    record.waveFromA = ds_FloorTiny(ds_WaveFromA(state, line));
    record.waveFromB = ds_FloorTiny(ds_WaveFromB(state, line));
    try {
        line.history.push_back(record);
    } catch (...) {
        return kResultNoMemory;
    }
    // The slopes of the departing waves carry over to the next push. (Slope
    // breaks would post breakpoints at their far-end arrival; the engine has
    // no breakpoint list to take them yet.)
    const double h = state.Formula.TimeStep > 0.0 ? state.Formula.TimeStep : 1.0;
    // Both slopes are taken before the last waves are overwritten. A wave rising from 1.0 to 1.2
    // over a step of 0.1 gives a slope of 2.
    const double slopeA = (record.waveFromA - line.lastWaveA) / h;
    const double slopeB = (record.waveFromB - line.lastWaveB) / h;
    line.lastWaveA = record.waveFromA;
    line.lastSlopeA = slopeA;
    line.lastWaveB = record.waveFromB;
    line.lastSlopeB = slopeB;
    return 0;
}

int StartLineHistories(SimulatorState& state, double& maxTimeStep) {
    return ForEachRecord<IdealLineRecord>(state.Circuit, kListIdealLines, [&](IdealLineRecord& l) {
        // Half the delay as the longest step keeps the lookup inside the history: a point accepted
        // at t adds an entry at t + delay, and the next time is at most t + delay / 2. A delay of
        // 4 limits the step to 2. The caller's limit is only ever lowered.
        maxTimeStep = std::fmin(maxTimeStep, l.delay / 2.0);
        return PushLineHistory(state, l, CurrentRunState().vars.tmin);
    });
}

// Needs the accepted solution still in place, as the departing waves are read from it. They are
// filed one delay ahead, when they reach the far ports.
int AdvanceLineHistories(SimulatorState& state) {
    const double t = state.Time;
    return ForEachRecord<IdealLineRecord>(state.Circuit, kListIdealLines, [&](IdealLineRecord& l) {
        size_t before = 0;
        while (before < l.history.size() && l.history[before].time < t) ++before;
        // Drops at most one old entry per accepted point and leaves at least two earlier than t.
        // With times 1, 2, 3, 6 and t = 4, the entry at 1 goes and the pair 3 and 6 around t
        // remains.
        if (before >= 3) l.history.erase(l.history.begin());
        return PushLineHistory(state, l, t + l.delay);
    });
}

// Has to run before a new start: an entry at tmin is accepted whatever the history holds, so it
// would otherwise follow later times left from another run. Shrinking asks for the memory back,
// which clearing alone does not.
void ReleaseLineHistories(SimulatorState& state) {
    ForEachRecord<IdealLineRecord>(state.Circuit, kListIdealLines, [&](IdealLineRecord& l) {
        l.history.clear();
        l.history.shrink_to_fit();
        return 0;
    });
}

// ---- row objects ------------------------------------------------------------------------------

DeviceKindLoads& PolySourceRowLoads() {
    // Built on first use and shared by later calls, so the address stays valid for the facets that
    // keep it.
    static PolySourceLoads loads;
    return loads;
}
DeviceKindLoads& LinearDependentRowLoads() {
    static LinearDependentLoads loads;
    return loads;
}
DeviceKindLoads& IdealLineRowLoads() {
    static IdealLineLoads loads;
    return loads;
}

const DeviceKindFacets& IdealLineKindFacets() {
    // The load object is built while the facet set's arguments are evaluated, so it is complete
    // before the set and destroyed after it.
    static const DeviceKindFacetSet facets(IdealLineDeviceKind(), &IdealLineRowLoads(), &IdealLineAcLoads());
    return facets;
}

const DeviceKindFacets& PolySourceKindFacets() {
    static const DeviceKindFacetSet facets(PolySourceDeviceKind(), &PolySourceRowLoads(), &PolySourceAcLoads());
    return facets;
}

const DeviceKindFacets& LinearDependentKindFacets() {
    static const DeviceKindFacetSet facets(LinearDependentDeviceKind(), &LinearDependentRowLoads(),
                                           &LinearDependentAcLoads());
    return facets;
}
