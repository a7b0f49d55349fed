// The matrix reservation and the load of the BSIM1 and BSIM2 MOSFETs:
// terminal voltages by iteration mode, the bypass of devices whose voltages did
// not move, limiting, the bulk junctions, the evaluation in the normal or the
// inverse mode, the charges and their integration, the convergence test, the
// stamps and the terminal currents and power.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "compiler/bsim12.h"
#include "compiler/compiled.h"
#include "devices/bsim12.h"
#include "devices/mosfets.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

namespace {

// Load steps through the state vectors by this number, so it must match the block offsets below.
// The gate, bulk and drain blocks hold total charges that are integrated; the two junction blocks
// just record charges already contained in the bulk and drain totals.
constexpr int kB12Blocks = 5;
constexpr int kBlockQg = 0;
constexpr int kBlockQb = 1;
constexpr int kBlockQd = 2;
constexpr int kBlockQbd = 3;
constexpr int kBlockQbs = 4;

// These codes tell RecordFailure why a device did not converge: a junction voltage was limited, or
// the evaluated currents missed their prediction.
constexpr int32_t kB12FailureLimited = 1;
constexpr int32_t kB12FailureCurrent = 2;

// Node roles of the capacitance matrix.
constexpr int kG = 0, kD = 1, kS = 2, kB = 3;

template <class Fn>
int bl_Walk(SimulatorState& state, Fn&& fn) {
    if (!state.Circuit) return 0;
    return Bsim12DeviceKind().ForEach(state.Circuit->devices, [&](Bsim12Record* r) -> int { return fn(r); });
}

// Node 0 and numbers outside the vector read as zero volts, so callers need no test for ground.
double bl_Solution(const SimulatorState& state, int32_t node) {
    return node > 0 && static_cast<size_t>(node) < state.Solution.size() ? state.Solution[static_cast<size_t>(node)]
                                                                         : 0.0;
}

// Contributions to ground or to a node outside the vector are dropped.
void bl_AddRhs(SimulatorState& state, int32_t node, double value) {
    if (node > 0 && static_cast<size_t>(node) < state.Rhs.size()) state.Rhs[static_cast<size_t>(node)] += value;
}

// Reverse bias uses a straight line through the origin instead of the exponential. At v = 0 both
// branches give zero current and the conductance satCur / vj + gmin, so Newton sees no jump there.
void bl_Junction(double v, double satCur, double vj, double gmin, double& current, double& conductance) {
    if (v <= 0) {
        conductance = satCur / vj + gmin;
        current = conductance * v;
    } else {
        const double e = ClampedExp(v / vj);
        conductance = satCur * e / vj + gmin;
        current = satCur * (e - 1.0) + gmin * v;
    }
}

// The depletion charge of a junction with bottom and sidewall parts, its
// forward-bias linear extension above FC * PB, plus TT times its current.
void bl_JunctionCharge(double v, double bottom, double sidewall, const double* m, double current, double conductance,
                       double& charge, double& capacitance) {
    charge = 0;
    capacitance = 0;
    const double fc = m[kB12Fc];
    // Bottom and sidewall at one argument (one built-in potential, or both
    // past their thresholds) share its logarithm.
    double logArg = 0, logOf = 0;
    bool haveLog = false;
    const auto power = [&](double arg, double mj) {
        // The bitwise comparison reuses the logarithm just for an identical argument. haveLog
        // keeps the first call from matching the initial zero in logOf.
        if (!haveLog || std::bit_cast<uint64_t>(arg) != std::bit_cast<uint64_t>(logOf)) {
            logArg = std::log(arg);
            logOf = arg;
            haveLog = true;
        }
        return std::exp(-mj * logArg);
    };
    const auto part = [&](double zero, double pb, double mj) {
        if (zero == 0) return;
        const double threshold = fc * pb;
        if (v < threshold) {
            // Below the threshold the argument stays above 1 - FC, so its logarithm exists for FC
            // below 1. With pb = 0.8 V, mj = 0.5, zero = 1 pF and v = -2.4 V, arg is 4 and s is
            // 0.5, giving 0.5 pF and -1.6 pC.
            const double arg = 1.0 - v / pb;
            const double s = power(arg, mj);
            charge += pb * zero * (1.0 - arg * s) / (1.0 - mj);
            capacitance += zero * s;
        } else {
            // Past the threshold the capacitance is continued along its tangent, and the charge is
            // the integral of that line, so both are continuous. With fc = 0.5, pb = 0.8 V, mj =
            // 0.5 and zero = 1 pF the threshold is 0.4 V; at 0.6 V the capacitance is 1.414 +
            // 1.768 * 0.2, about 1.77 pF.
            const double arg = 1.0 - fc;
            const double s = power(arg, mj);
            const double c0 = zero * s;                 // at the threshold
            const double slope = c0 * mj / (pb * arg);  // its rise per volt
            const double q0 = pb * zero * (1.0 - arg * s) / (1.0 - mj);
            const double dv = v - threshold;
            charge += q0 + c0 * dv + 0.5 * slope * dv * dv;
            capacitance += c0 + slope * dv;
        }
    };
    // The charge formula divides by 1 - mj, so the cap keeps a grading coefficient of 1 from
    // dividing by zero.
    part(bottom, m[kB12Pb], std::min(m[kB12Mj], 0.999));
    part(sidewall, m[kB12Pbsw], std::min(m[kB12Mjsw], 0.999));
    const double tt = m[kB12Tt];
    if (tt > 0) {
        // The conductance is the slope of the current, so the added capacitance remains the
        // derivative of the added charge.
        charge += tt * current;
        capacitance += tt * conductance;
    }
}

// A capacitance c between nodes a and b added to the matrix.
void bl_AddCap(double (&c)[4][4], int a, int b, double value) {
    // Equal and opposite entries keep the row and column sums at zero, which conserves charge
    // between the two nodes.
    c[a][a] += value;
    c[b][b] += value;
    c[a][b] -= value;
    c[b][a] -= value;
}

}  // namespace

// The intrinsic capacitances in the present node roles, combined with the
// overlap and junction capacitances, and the device's total charges: the
// published capacitance combination of the BSIM loads.
void BsimMosCap(Bsim12Record& r, const Bsim12Charges& c, bool inverse, double vgs, double vds, double vbs, double qbd,
                double qbs, double& qg, double& qb, double& qd) {
    // Rows and columns gate, drain, source, bulk in the evaluator's roles.
    const double rows[3][3] = {{c.cggb, c.cgdb, c.cgsb}, {c.cdgb, c.cddb, c.cdsb}, {c.cbgb, c.cbdb, c.cbsb}};
    // The evaluator gives rows for gate, drain and bulk only; the source row is derived below.
    const int rowNode[3] = {kG, kD, kB};
    double e[4][4] = {};
    for (int i = 0; i < 3; ++i) {
        const int n = rowNode[i];
        e[n][kG] = rows[i][0];
        e[n][kD] = rows[i][1];
        e[n][kS] = rows[i][2];
        // The charges depend on voltage differences only, so a row must sum to zero and the bulk
        // column follows from the other three.
        e[n][kB] = -(rows[i][0] + rows[i][1] + rows[i][2]);
    }
    // The four terminal charges sum to zero, so the source row is minus the sum of the others.
    for (int j = 0; j < 4; ++j) e[kS][j] = -(e[kG][j] + e[kD][j] + e[kB][j]);
    // In inverse mode the evaluator ran with drain and source exchanged, so its gate-drain entry
    // lands in the real gate-source position.
    const int role[4] = {kG, inverse ? kS : kD, inverse ? kD : kS, kB};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.capacitance[role[i]][role[j]] = e[i][j];
    // Overlap and junction capacitances belong to the real terminals, so they are added after the
    // role mapping. The loop above has just overwritten the whole matrix, so nothing accumulates
    // from one load to the next.
    bl_AddCap(r.capacitance, kG, kS, r.overlapCapGs);
    bl_AddCap(r.capacitance, kG, kD, r.overlapCapGd);
    bl_AddCap(r.capacitance, kG, kB, r.overlapCapGb);
    bl_AddCap(r.capacitance, kB, kD, r.capbd);
    bl_AddCap(r.capacitance, kB, kS, r.capbs);

    const double vgd = vgs - vds, vgb = vgs - vbs;
    // In inverse mode the evaluator's drain charge sits at the real source. The real drain then
    // takes the evaluator's source charge, which is minus the sum of the other three.
    const double qdIntrinsic = inverse ? -(c.qg + c.qb + c.qd) : c.qd;
    // The voltages here are those of the real terminals, not the exchanged ones. Junction charges
    // count as positive on the bulk side and negative on the drain side. The source charge is not
    // returned, being minus the sum of the three totals.
    qg = c.qg + r.overlapCapGs * vgs + r.overlapCapGd * vgd + r.overlapCapGb * vgb;
    qb = c.qb - r.overlapCapGb * vgb + qbd + qbs;
    qd = qdIntrinsic - r.overlapCapGd * vgd - qbd;
}

namespace {

// The class has no fields: what must last between iterations is kept in the device records and in
// the simulator's state vectors.
class Bsim12Loads : public DeviceKindLoads {
public:
    int Reserve(SimulatorState& state) override {
        EntryList* entries = state.Entries();
        if (!entries || !state.Matrix()) return 0;
        return bl_Walk(state, [&](Bsim12Record* r) {
            return ReserveMosfetEntries(*entries, *r);
        });
    }

    int Load(SimulatorState& state) override {
        if (!state.Circuit || !state.MatrixBuilt) return 0;
        const auto count = [&](int list) { return state.Circuit->devices.lists[list].pool.count; };
        // A circuit without MOSFETs does not pay for placing their blocks.
        if (count(Bsim12DeviceKind().Facts().list) <= 0) return 0;
        // MOSFET charge blocks follow those of the capacitors and inductors. A device finds its
        // own history by its position in the walk, so the walk order must stay the same from load
        // to load.
        int32_t block = count(kListCapacitors) + count(kListInductors) +
                        FirstChargeBlock(state.Circuit->devices, Bsim12DeviceKind());
        const StateVectors states = state.States();
        return bl_Walk(state, [&](Bsim12Record* r) {
            const int32_t first = block;
            block += kB12Blocks;
            // The range is checked before LoadOne takes pointers into the state vectors; a device
            // whose five blocks do not fit yields code 101.
            if (first + kB12Blocks > states.StateCount || !states.StateValues) return 101;
            LoadOne(state, *r, states, first);
            return 0;
        });
    }

private:
    static void ShiftHistories(SimulatorState& state, Bsim12Record& r) {
        // A predictor start repeated from the same previous time must not shift again, or the
        // older voltages would be overwritten by the previous ones.
        if (state.IterationMode == kModeInitPredictor && r.historyValid && r.historyTime == state.PreviousTime) return;
        const bool first = state.IterationMode == kModeInitTransient;
        // The older values are taken before the previous ones are replaced. At the start of a
        // transient both become the present voltages, so a first extrapolation yields no change.
        r.vbsOlder = first ? r.vbs : r.vbsPrevious;
        r.vgsOlder = first ? r.vgs : r.vgsPrevious;
        r.vdsOlder = first ? r.vds : r.vdsPrevious;
        r.vbsPrevious = r.vbs;
        r.vgsPrevious = r.vgs;
        r.vdsPrevious = r.vds;
        r.historyTime = state.PreviousTime;
        r.historyValid = 1;
    }

    // Voltages are multiplied by the polarity p on the way in, so one set of equations serves both
    // channel types; right-hand sides and terminal currents are multiplied by p on the way out.
    // The steps pick voltages, bypass or limit and evaluate, integrate charges, then stamp.
    static void LoadOne(SimulatorState& state, Bsim12Record& r, const StateVectors& states, int32_t base) {
        const GlobalSettingValues& options = state.Options;
        const double* m = r.model->Values;
        const double p = Bsim12Polarity(r.model, r.level);
        const int mode = state.IterationMode;
        const bool timeLoop = state.AnalysisPhase == kPhaseTransient;
        const bool smallSignal = mode == kModeInitSmallSignal;
        const bool chargesNeeded = state.ChargeTermsActive || state.InitialConditionPoint || smallSignal;
        const double vj = r.nvt;

        // The shift comes before the switch, whose transient and predictor cases read the shifted
        // values.
        if (mode == kModeInitTransient || mode == kModeInitPredictor) ShiftHistories(state, r);

        double vbs = 0, vgs = 0, vds = 0;
        bool fromSolution = false;
        switch (mode) {
        case kModeInitSmallSignal:
            vbs = r.vbs;
            vgs = r.vgs;
            vds = r.vds;
            break;
        case kModeInitTransient:
            vbs = r.vbsPrevious;
            vgs = r.vgsPrevious;
            vds = r.vdsPrevious;
            break;
        // A device marked off starts at zero volts. Others start from their initial conditions,
        // or, when these are zero and the listed conditions allow it, from vbs = -1 and a gate
        // voltage at the threshold tVto.
        case kModeInitJunction:
            if (!r.off) {
                vbs = p * r.icVbs;
                vgs = p * r.icVgs;
                vds = p * r.icVds;
                if (vbs == 0 && vgs == 0 && vds == 0 &&
                    (state.ChargeTermsActive || state.LoadAnalysis == kLoadOperatingPoint ||
                     state.LoadAnalysis == kLoadDcSweep || !state.UseInitialConditions)) {
                    vbs = -1;
                    vgs = p * r.tVto;
                    vds = 0;
                }
            }
            break;
        // Devices marked off are held at zero volts in this mode, and the convergence test below
        // skips them.
        case kModeInitFix:
            if (!r.off) fromSolution = true;
            break;
        case kModeInitPredictor: {
            // This is a straight-line extrapolation. With a ratio of 0.5, a previous value of 1.2
            // V and an older one of 1.0 V, the prediction is 1.8 - 0.5 = 1.3 V.
            const double ratio = state.StepRatio;
            vbs = (1.0 + ratio) * r.vbsPrevious - ratio * r.vbsOlder;
            vgs = (1.0 + ratio) * r.vgsPrevious - ratio * r.vgsOlder;
            vds = (1.0 + ratio) * r.vdsPrevious - ratio * r.vdsOlder;
            // The stored voltages go back to the previous point, so the differences formed below
            // measure the predicted move from it.
            r.vbs = r.vbsPrevious;
            r.vgs = r.vgsPrevious;
            r.vds = r.vdsPrevious;
            r.vbd = r.vbsPrevious - r.vdsPrevious;
            break;
        }
        default: fromSolution = true; break;
        }
        if (fromSolution) {
            vbs = p * (bl_Solution(state, r.bulkPrime) - bl_Solution(state, r.sourcePrime));
            vgs = p * (bl_Solution(state, r.gatePrime) - bl_Solution(state, r.sourcePrime));
            vds = p * (bl_Solution(state, r.drainPrime) - bl_Solution(state, r.sourcePrime));
        }

        double vbd = vbs - vds, vgd = vgs - vds;
        const double vgdo = r.vgs - r.vds;
        const double delvbs = vbs - r.vbs, delvbd = vbd - r.vbd, delvgs = vgs - r.vgs, delvds = vds - r.vds;
        const double delvgd = vgd - vgdo;
        // The predicted drain and bulk currents from the last conductances.
        const double cdhat = r.mode >= 0 ? r.cd - r.gbd * delvbd + r.gmbs * delvbs + r.gm * delvgs + r.gds * delvds
                                         : r.cd - (r.gbd - r.gmbs) * delvbd - r.gm * delvgd + r.gds * delvds;
        // Like cdhat, this is a first-order estimate at the new voltages. It serves the bypass
        // test before the evaluation and the convergence test after it, so it must be formed
        // before the stored currents and conductances are replaced.
        const double cbhat = r.cbs + r.cbd + r.gbd * delvbd + r.gbs * delvbs;

        bool bypassed = false;
        int32_t limited = 0;
        if (fromSolution) {
            const double tol = state.RelTolMilli;
            const auto still = [&](double now, double stored, double delta) {
                return std::fabs(delta) < tol * std::max(std::fabs(now), std::fabs(stored)) + state.VnTolCopy;
            };
            const double cb = r.cbs + r.cbd;
            // The four voltages and both predicted currents must stay put. Neither evaluator
            // returns region 0, so a record with that value goes through an evaluation first.
            bypassed = still(vbs, r.vbs, delvbs) && still(vbd, r.vbd, delvbd) && still(vgs, r.vgs, delvgs) &&
                       still(vds, r.vds, delvds) &&
                       std::fabs(cdhat - r.cd) < tol * std::max(std::fabs(cdhat), std::fabs(r.cd)) + state.AbsTolCopy &&
                       std::fabs(cbhat - cb) < tol * (std::max(std::fabs(cbhat), std::fabs(cb)) + state.AbsTolCopy) &&
                       r.region != 0;
            if (!bypassed) {
                // The stored threshold carries the polarity, so multiplying by p again brings it
                // back to the evaluator's sign.
                const double von = p * r.von;
                // The old direction of vds selects which gate voltage is limited. In the forward
                // case vgd is held while vgs is limited, and vds follows from their difference;
                // the reverse case mirrors this and then rebuilds vgs.
                if (r.vds >= 0) {
                    vgs = LimitFetVoltage(vgs, r.vgs, von);
                    vds = LimitDrainSourceVoltage(vgs - vgd, r.vds);
                } else {
                    vgd = LimitFetVoltage(vgd, vgdo, von);
                    vds = -LimitDrainSourceVoltage(-(vgs - vgd), -r.vds);
                    vgs = vgd + vds;
                }
                // The limited junction is the one with the larger forward bias: vbd = vbs - vds
                // cannot exceed vbs while vds is not negative. In the other case vbs is rebuilt,
                // because vbd is later derived from it.
                if (vds >= 0) {
                    vbs = LimitJunctionVoltage(vbs, r.vbs, vj, r.sourceVcrit, limited);
                } else {
                    vbd = LimitJunctionVoltage(vbd, r.vbd, vj, r.drainVcrit, limited);
                    vbs = vbd + vds;
                }
            }
        }

        double* qgState = states.Values(base + kBlockQg);
        double* qbState = states.Values(base + kBlockQb);
        double* qdState = states.Values(base + kBlockQd);
        double current;  // the channel current in the present roles
        // A bypassed device returns to its stored voltages, so the right-hand side matches the
        // stored conductances. As cd = mode * current - cbd and mode is 1 or -1, multiplying cd +
        // cbd by mode recovers the channel current.
        if (bypassed) {
            vbs = r.vbs;
            vgs = r.vgs;
            vds = r.vds;
            current = r.mode * (r.cd + r.cbd);
        } else {
            // Limiting may have moved either side, so both differences are formed again before
            // use.
            vbd = vbs - vds;
            vgd = vgs - vds;
            bl_Junction(vbs, r.sourceSatCur, vj, options.gmin, r.cbs, r.gbs);
            bl_Junction(vbd, r.drainSatCur, vj, options.gmin, r.cbd, r.gbd);
            r.mode = vds >= 0 ? 1.0 : -1.0;
            const bool inverse = r.mode < 0;
            const auto evaluate = r.level == 4 ? Bsim1Evaluate : Bsim2Evaluate;
            // The evaluator sees a vds that is not negative. For example, vds = -2, vgs = 1 and
            // vbs = -3 are passed as vds = 2, vgs = 3 and vbs = -1.
            const Bsim12Result e =
                inverse ? evaluate(-vds, vbd, vgd, r, chargesNeeded) : evaluate(vds, vbs, vgs, r, chargesNeeded);
            current = e.current;
            // The conductances stay in the evaluator's roles; the stamps and the small-signal load
            // place them by mode.
            r.gm = e.gm;
            r.gds = e.gds;
            r.gmbs = e.gmb;
            r.region = e.region;
            r.condition = e.region;
            r.von = p * e.von;
            r.vdsat = p * e.vdsat;
            r.cd = r.mode * current - r.cbd;

            if (chargesNeeded) {
                double qbd = 0, qbs = 0;
                // These calls set capbd and capbs, which BsimMosCap adds to the matrix, so they
                // must come first.
                bl_JunctionCharge(vbd, r.cbdZero, r.cbdSidewall, m, r.cbd, r.gbd, qbd, r.capbd);
                bl_JunctionCharge(vbs, r.cbsZero, r.cbsSidewall, m, r.cbs, r.gbs, qbs, r.capbs);
                states.Values(base + kBlockQbd)[0] = qbd;
                states.Values(base + kBlockQbs)[0] = qbs;
                r.intrinsic = e.charges;
                BsimMosCap(r, e.charges, inverse, vgs, vds, vbs, qbd, qbs, r.qg, r.qb, r.qd);
                // Off-diagonal entries carry a minus sign, so negating them gives the capacitance
                // between the two nodes.
                r.capgs = -r.capacitance[kG][kS];
                r.capgd = -r.capacitance[kG][kD];
                r.capgb = -r.capacitance[kG][kB];
            }

            if (!(r.off && mode == kModeInitFix)) {
                const double cb = r.cbs + r.cbd;
                // A limited voltage alone counts as not converged. Otherwise the newly evaluated
                // drain and bulk currents are compared with their predictions from the old point.
                if (limited) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &r, kB12FailureLimited, 0.0, state.Time);
                } else if (std::fabs(cdhat - r.cd) >=
                               options.reltol * std::max(std::fabs(cdhat), std::fabs(r.cd)) + options.abstol ||
                           std::fabs(cbhat - cb) >=
                               options.reltol * std::max(std::fabs(cbhat), std::fabs(cb)) + options.abstol) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &r, kB12FailureCurrent, cdhat, state.Time);
                }
            }
            // The next load measures its voltage changes, bypass and limiting from these values.
            r.vbs = vbs;
            r.vbd = vbd;
            r.vgs = vgs;
            r.vds = vds;
        }
        // The bypass branch replaced vbs, vgs and vds, so the drain-side voltages are derived
        // again for both branches.
        vbd = vbs - vds;
        vgd = vgs - vds;

        // The charges' companion models, only while the time loop integrates.
        double gc[4][4] = {};
        double ceq[4] = {};
        double iq[3] = {};
        if (chargesNeeded && !smallSignal) {
            qgState[0] = r.qg;
            qbState[0] = r.qb;
            qdState[0] = r.qd;
            // At the start of a transient the history slots get the same charge, so the first
            // integration sees no past change.
            if (mode == kModeInitTransient)
                for (double* q : {qgState, qbState, qdState}) q[1] = q[2] = q[3] = q[0];
            if (timeLoop && !state.InitialConditionPoint) {
                double unusedG = 0, unusedC = 0;
                // The state blocks run gate, bulk, drain while iq runs gate, drain, bulk; these
                // two tables keep the orders matched.
                const int blocks[3] = {kBlockQg, kBlockQd, kBlockQb};
                const int nodes[3] = {kG, kD, kB};
                for (int i = 0; i < 3; ++i) {
                    // The capacitance argument is zero and the returned companion values are
                    // dropped, because one charge depends on several voltages. Just the charge
                    // derivative is used, and the full matrix supplies the conductances.
                    IntegrateState(state.Formula, states, 0.0, unusedG, unusedC, base + blocks[i]);
                    iq[i] = states.Derivatives(base + blocks[i])[0];
                }
                const double ag0 = state.Formula.Ag0;
                // Voltages are taken relative to the source. The rows of gc sum to zero, so the
                // choice of reference does not change the products.
                const double v[4] = {vgs, vds, 0.0, vbs};
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) gc[i][j] = ag0 * r.capacitance[i][j];
                for (int i = 0; i < 3; ++i) {
                    double linear = 0;
                    for (int j = 0; j < 4; ++j) linear += gc[nodes[i]][j] * v[j];
                    // This is the part of the charge current left after the linear terms in gc,
                    // which the matrix supplies at the solved voltages.
                    ceq[nodes[i]] = p * (iq[i] - linear);
                }
                // The source takes the balance, so the charge currents at the four nodes sum to
                // zero.
                ceq[kS] = -(ceq[kG] + ceq[kD] + ceq[kB]);
                if (mode == kModeInitTransient)
                    for (int b : {kBlockQg, kBlockQd, kBlockQb}) {
                        double* d = states.Derivatives(base + b);
                        d[1] = d[2] = d[3] = d[0];
                    }
            }
        }

        const bool normal = r.mode >= 0;
        const double xnrm = normal ? 1.0 : 0.0, xrev = normal ? 0.0 : 1.0;
        const double ceqbs = p * (r.cbs - r.gbs * vbs);
        const double ceqbd = p * (r.cbd - r.gbd * vbd);
        // In inverse mode the evaluator's vds is -vds, hence the plus sign at gds, and its gate
        // and bulk voltages are vgd and vbd. The leading minus reverses the current to the real
        // terminals.
        const double cdreq = normal ? p * (current - r.gds * vds - r.gm * vgs - r.gmbs * vbs)
                                    : -p * (current + r.gds * vds - r.gm * vgd - r.gmbs * vbd);
        // The four entries sum to zero, so the device's equivalent sources add no net current to
        // the circuit.
        bl_AddRhs(state, r.gatePrime, -ceq[kG]);
        bl_AddRhs(state, r.bulkPrime, -(ceqbs + ceqbd + ceq[kB]));
        bl_AddRhs(state, r.drainPrime, ceqbd - cdreq - ceq[kD]);
        bl_AddRhs(state, r.sourcePrime, cdreq + ceqbs - ceq[kS]);

        // The value is used as a conductance: it multiplies vds to give a current, and vds squared
        // to give power.
        const double gx = m[kB12Rds];
        r.rds = gx;
        if (state.Installed && state.Cursor.Active()) {
            const double gdr = r.drainConductance, gsr = r.sourceConductance;
            const double ggr = r.gateConductance, gbr = r.bulkConductance;
            const double gm = r.gm, gds = r.gds, gmbs = r.gmbs, gbd = r.gbd, gbs = r.gbs;
            const double xd = xnrm - xrev;
            EntryCursor& c = state.Cursor;
            // The values are matched to matrix entries by position, so their order must agree with
            // StampMosfet. The gc terms are already in the real roles, while gm and gmbs move with
            // xnrm, xrev and xd.
            const double stamps[kMosStampCount] = {
                -gx,
                -gx,
                gx,
                gx,
                gdr,
                ggr + gc[kG][kG],
                -ggr,
                -ggr,
                ggr,
                gsr,
                gbr + gbd + gbs + gc[kB][kB],
                -gbr,
                -gbr,
                gbr,
                gdr + gds + gbd + xrev * (gm + gmbs) + gc[kD][kD],
                gsr + gds + gbs + xnrm * (gm + gmbs) + gc[kS][kS],
                -gdr,
                gc[kG][kB],
                gc[kG][kD],
                gc[kG][kS],
                -gsr,
                -gbd + gc[kB][kD],
                -gbs + gc[kB][kS],
                -gds - xnrm * (gm + gmbs) + gc[kD][kS],
                -gdr,
                gc[kB][kG],
                xd * gm + gc[kD][kG],
                -xd * gm + gc[kS][kG],
                -gsr,
                -gbd + xd * gmbs + gc[kD][kB],
                -gbs - xd * gmbs + gc[kS][kB],
                -gds - xrev * (gm + gmbs) + gc[kS][kD],
            };
            StampMosfet(c, r.stampMask, stamps);
        }

        // A bypassed device keeps the terminal currents and power of its last full evaluation.
        if (!bypassed) {
            const double* dq = iq;  // gate, drain, bulk charge derivatives
            r.ig = p * dq[0];
            r.id = p * (gx * vds + dq[1] + r.cd);
            r.ib = p * (dq[2] + r.cbd + r.cbs);
            // The source current balances the other three, so the terminal currents sum to zero.
            r.is = -(r.ig + r.id + r.ib);
            double pd = std::fabs(vbd * r.cbd) + std::fabs(vbs * r.cbs) + std::fabs(vds * current) + vds * vds * gx;
            // A zero conductance gives zero power instead of a division by zero.
            const auto resistor = [](double i, double g) { return g != 0 ? i * i / g : 0.0; };
            pd += resistor(r.id, r.drainConductance) + resistor(r.is, r.sourceConductance) +
                  resistor(r.ig, r.gateConductance) + resistor(r.ib, r.bulkConductance);
            r.powerDissipated = pd;
        }
        PowerOf(r)[kPowerDissipated] = r.powerDissipated;
        // Bypassed devices are counted here too, with their stored power.
        state.Power.PowerDissipated += std::fabs(r.powerDissipated);
    }
};

Bsim12Loads gBsim12Loads;

}  // namespace

// The pointer refers to the one static instance in this file, so the caller must not delete it.
DeviceKindLoads* Bsim12KindLoads() { return &gBsim12Loads; }
