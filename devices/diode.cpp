/*
 * Loads the junction diodes into the circuit equations. Reserve claims matrix entries for each
 * live diode, and Load walks the same list in the same order, adding conductances through the
 * state's cursor and currents to the right-hand side. A load picks a junction voltage by iteration
 * mode, bypasses or limits it, evaluates current and charge, and then stamps the linearised
 * branch. The voltage, current and conductance kept in the diode's record feed the prediction,
 * bypass and limiting of the next load. Charges live in the state vectors, one block per diode,
 * found by its position in the walk.
 */
#include "devices/diode.h"

#include <cmath>
#include <span>

#include "compiler/compiled.h"
#include "compiler/diodes.h"
#include "devices/acloads.h"
#include "devices/noise.h"
#include "devices/temperature.h"
#include "devices/transistor_common.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

namespace {

// Returned when the circuit, entry list or matrix is absent, when a diode has no model values, or
// when its charge block lies outside the state vectors.
constexpr int kDlBadArgument = 101;
constexpr int32_t kDlFailureJunction = 6;  // "Diode %s failed pn junction test."
constexpr int32_t kDlFailureCurrent = 7;   // "Diode %s failed cdhat=... id=..."

// Model slots after the set-up at temperature.
enum DlParam : int {
    kLevel = models::kDiI_level,
    kIs = models::kDiI_is,
    kN = models::kDiI_n,
    kIsr = models::kDiI_isr,
    kNr = models::kDiI_nr,
    kIkf = models::kDiI_ikf,
    kBv = models::kDiI_bv,
    kIbv = models::kDiI_ibv,
    kNbv = models::kDiI_nbv,
    kIbvl = models::kDiI_ibvl,
    kNbvl = models::kDiI_nbvl,
    kRs = models::kDiI_rs,
    kTt = models::kDiI_tt,
    kCjo = models::kDiI_cjo,
    kVj = models::kDiI_vj,
    kM = models::kDiI_m,
    kFcpb = models::kDiI_fc,  // FC * VJ after the set-up
    kRl = models::kDiI_rl,
    kVt = kDiodeSlotVt,
    kCapCoefficients = kDiodeSlotCapCoefficients,  // three: the charge above FC * VJ
    kVcrit = kDiodeSlotVcrit,
};

// The operating condition written to the record by the power step of the load; it is set only for
// diodes whose power is referenced.
enum DlCondition : int32_t { kConditionOn = 2, kConditionOff = 3, kConditionHot = 4, kConditionZener = 5 };

// Visits the live diodes in list order and stops at the first nonzero return, which it passes on.
// Dead items are skipped without using up a position, so positions run 0, 1, 2 over live diodes
// and serve as offsets into the charge blocks.
template <class Visit>
int DlWalk(SimulatorState& state, Visit visit) {
    int32_t position = 0;
    for (PoolItem* item = state.Circuit->devices[kListDiodes].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        if (int rc = visit(static_cast<DiodeRecord*>(item), position++)) return rc;
    }
    return 0;
}

bool DlUsable(const DiodeRecord* d) { return d->model != nullptr && d->model->Values != nullptr; }

// The series conductance; 0 when the diode has no series resistance (then
// neither reserve nor load has its four entries).
double DlSeriesConductance(const DiodeRecord* d) {
    // Area scales the conductance up: RS = 10 with area 2 gives 0.2. Reserve and Load both decide
    // on the series entries by this result, so a change between zero and nonzero after the
    // reservation would put the cursor out of step.
    const double rs = d->model->Values[kRs];
    if (rs == 0 || d->internalAnode == d->anode) return 0.0;
    return d->area / rs;
}

// The load reads and adds through spans taken once per load: the vectors do
// not change size while it runs, and the spans' pointers stay in registers
// across the library calls of the junction equations.
double DlSolution(std::span<const double> vector, int32_t equation) {
    // Equation numbers of 0 or below, and those beyond the vector, read as 0, so a grounded
    // terminal needs no special case in the callers.
    if (equation <= 0 || static_cast<size_t>(equation) >= vector.size()) return 0.0;
    return vector[static_cast<size_t>(equation)];
}

// Counterpart of DlSolution for writing: a contribution to equation 0 or to one outside the vector
// is dropped.
void DlAddRhs(std::span<double> rhs, int32_t equation, double value) {
    if (equation <= 0 || static_cast<size_t>(equation) >= rhs.size()) return;
    rhs[static_cast<size_t>(equation)] += value;
}

// Held away from zero with its sign; exactly 0 becomes -1e-50.
double DlFloor(double x) {
    if (x == 0.0) return -1e-50;
    if (std::fabs(x) < 1e-50) return x < 0 ? -1e-50 : 1e-50;
    return x;
}

// Limits vd step by step; `limited` stays set only when every call limited.
double DlLimit(double vnew, double vold, double vt, double vcrit, int32_t& limited) {
    // A fresh flag per call shows whether this call changed the voltage; one that did not clears
    // the caller's flag for good.
    int32_t changed = 0;
    const double v = LimitJunctionVoltage(vnew, vold, vt, vcrit, changed);
    if (!changed) limited = 0;
    return v;
}

// Returns the junction voltage to evaluate, limited against the voltage of the last load. In
// breakdown the voltage is mirrored about -BV, so that the same forward limiter works on the steep
// reverse exponential. Level 2 repeats the limiting with the slope and saturation current of each
// further exponential.
double DlLimitJunction(const double* p, double area, double vd, double vdOld, int32_t& limited) {
    const double vt = p[kVt];
    const double nvt = p[kN] * vt;
    const double vcrit = p[kVcrit];
    const double bv = p[kBv];
    const bool level2 = p[kLevel] == 2.0;
    // min(0, 10 nvt - BV) written out: fmin is a library call here, and a NaN
    // threshold still gives 0.
    const double knee = 10.0 * nvt - bv;
    // With nvt = 0.025 and BV = 5 the threshold is 0.25 - 5 = -4.75, so breakdown limiting begins
    // somewhat before -BV. The cap at 0 keeps a very small BV from sending forward voltages down
    // this path. BV = 0 means no breakdown.
    const bool breakdown = bv != 0 && vd < (knee < 0.0 ? knee : 0.0);
    if (!level2) {
        if (breakdown) {
            // For BV = 5, vd = -5.7 becomes w = 0.7, which the limiter treats as a forward
            // voltage; negating and subtracting BV on return gives back -5.7 if nothing was
            // limited.
            const double w = DlLimit(-(vd + bv), -(vdOld + bv), nvt, vcrit, limited);
            return -(w + bv);
        }
        return DlLimit(vd, vdOld, nvt, vcrit, limited);
    }
    if (breakdown) {
        const double w = -(vd + bv);
        const double wOld = -(vdOld + bv);
        const double w1 = DlLimit(w, wOld, nvt, vcrit, limited);
        const double nbvVt = p[kNbv] * vt;
        // The second limiter starts from the first one's result but measures from the same old
        // voltage. The smaller value is kept, which is the one less deep in breakdown.
        const double w2 = DlLimit(w1, wOld, nbvVt, CriticalVoltage(nbvVt, p[kIbv] * area), limited);
        const double m = std::fmin(w1, w2);
        const double nbvlVt = p[kNbvl] * vt;
        const double w3 = DlLimit(m, wOld, nbvlVt, CriticalVoltage(nbvlVt, p[kIbvl] * area), limited);
        return -(std::fmin(w3, m) + bv);
    }
    double v = DlLimit(vd, vdOld, nvt, vcrit, limited);
    // The recombination current has its own emission coefficient and so its own critical voltage;
    // without it this limiting pass is skipped.
    const double isr = p[kIsr] * area;
    if (isr > 0) {
        const double nrVt = p[kNr] * vt;
        v = DlLimit(v, vdOld, nrVt, CriticalVoltage(nrVt, isr), limited);
    }
    return v;
}

// The junction current and conductance at vd (GMIN included).
void DlJunction(const double* p, double area, double gmin, double vd, double& id, double& gd) {
    // Gives the static current and its derivative by voltage together; the two must stay
    // consistent, because the load linearises with gd. Levels other than 2 use one of three
    // voltage regions, while level 2 sums its components over the whole range.
    const double vt = p[kVt];
    const double nvt = p[kN] * vt;
    const double is = p[kIs] * area;
    const double bv = p[kBv];
    if (p[kLevel] != 2.0) {
        if (vd >= -5.0 * nvt) {
            const double e = transistor::JunctionExp(vd / nvt);
            id = is * (e - 1.0) + gmin * vd;
            gd = is * e / nvt + gmin;
        } else if (bv == 0 || vd >= -bv) {
            // Here vd is below -5 nvt, so the division cannot meet zero. The product gives id =
            // gmin * vd - is, the saturated reverse current, and gd is the slope of the chord
            // through the origin, which stays positive.
            gd = gmin - is / vd;
            id = gd * vd;
        } else {
            // At vd = -BV the exponent is 0 and the current is gmin * vd - is, so it joins the
            // saturated region without a jump.
            const double e = transistor::JunctionExp(-(bv + vd) / vt);
            id = gmin * vd - is * e;
            gd = is * e / vt + gmin;
        }
        return;
    }
    const double e = transistor::JunctionExp(vd / nvt);
    const double inrm = is * (e - 1.0);
    const double gnrm = is * e / nvt;
    const double ikf = p[kIkf] * area;
    if (ikf > 0) {
        // High injection bends the current down: with ikf = 1 and inrm = 3, k is 0.5 and id is
        // 1.5. The second term of gd comes from differentiating k, which in this case leaves
        // 0.3125 of gnrm.
        const double k = std::sqrt(ikf / (ikf + std::fabs(inrm)));
        id = inrm * k;
        gd = gnrm * k - 0.5 * gnrm * inrm * k * k * k / ikf;
    } else {
        id = inrm;
        gd = gnrm;
    }
    const double isr = p[kIsr] * area;
    if (isr > 0) {
        const double vj = p[kVj];
        const double mj = p[kM];
        const double nrVt = p[kNr] * vt;
        const double x = 1.0 - vd / vj;
        // The added 0.005 keeps s above zero when vd equals VJ, where x is 0; the power and the
        // division by s below rely on that.
        const double s = x * x + 0.005;
        const double kgen = std::pow(s, mj / 2.0);
        const double er = transistor::JunctionExp(vd / nrVt);
        const double irec = isr * (er - 1.0);
        id += irec * kgen;
        // Product rule: the first term differentiates the exponential, the second the
        // voltage-dependent factor kgen.
        gd += isr * er * kgen / nrVt - irec * mj * kgen * x / (vj * s);
    }
    if (bv != 0) {
        const double nbvVt = p[kNbv] * vt;
        const double ibv = p[kIbv] * area;
        // At vd = -BV the exponential is 1, so this component carries exactly -ibv there. The
        // current is subtracted but its conductance is added, since the reverse current grows as
        // vd falls.
        const double eb = transistor::JunctionExp(-(vd + bv) / nbvVt);
        id -= ibv * eb;
        gd += ibv * eb / nbvVt;
        const double ibvl = p[kIbvl] * area;
        if (ibvl > 0) {
            const double nbvlVt = p[kNbvl] * vt;
            const double ebl = transistor::JunctionExp(-(vd + bv) / nbvlVt);
            id -= ibvl * ebl;
            gd += ibvl * ebl / nbvlVt;
        }
    }
    id += gmin * vd;
    gd += gmin;
}

}  // namespace

DiodeLoads& DiodeKindLoads() {
    static DiodeLoads loads;
    return loads;
}

int DiodeStateBase(const SimulatorState& state) {
    if (!state.Circuit) return 0;
    return transistor::FirstBlock(state, DiodeDeviceKind());
}

void DiodeLoads::TakeInitialConditions(SimulatorState& state) {
    if (!state.Circuit) return;
    DlWalk(state, [&](DiodeRecord* d, int32_t) {
        // Uses the outer anode, so the voltage includes any drop across the series resistance. A
        // value given by the user is kept. Load applies ic as the junction voltage when a
        // transient starts from initial conditions.
        if (!d->icGiven) d->ic = transistor::At(state.Solution, d->anode) - transistor::At(state.Solution, d->cathode);
        return 0;
    });
}

int DiodeLoads::Reserve(SimulatorState& state) {
    if (!state.Circuit || !state.Entries() || !state.Matrix()) return kDlBadArgument;
    EntryList& entries = *state.Entries();
    return DlWalk(state, [&](DiodeRecord* d, int32_t) {
        if (!DlUsable(d)) return kDlBadArgument;
        // The series entries come before the junction entries, and Load must stamp in this same
        // order, because the cursor only steps through the reserved entries.
        if (DlSeriesConductance(d) != 0)
            if (int rc = ReserveConductance(entries, d->anode, d->internalAnode)) return rc;
        return ReserveConductance(entries, d->internalAnode, d->cathode);
    });
}

int DiodeLoads::Load(SimulatorState& state) {
    // A circuit without diodes does not pay for placing their blocks.
    if (!state.Circuit || state.Circuit->devices[kListDiodes].pool.count <= 0) return 0;
    const GlobalSettingValues& options = state.Options;
    const double gmin = options.gmin;
    const int32_t mode = state.IterationMode;
    const bool dcPhase = state.AnalysisPhase == kPhaseDc;
    const bool uicStart = dcPhase && state.LoadAnalysis == kLoadTransient && state.UseInitialConditions;
    const bool charges = state.ComputeCharges != 0;
    // Without an installed matrix or an active cursor the load still evaluates the diodes and
    // fills the right-hand side; only the matrix stamps are left out.
    const bool stamping = state.Installed != nullptr && state.Cursor.Active();
    const StateVectors states = state.States();
    const int32_t base = DiodeStateBase(state);
    const std::span<const double> solution(state.Solution);
    const std::span<const double> previousSolution(state.PreviousSolution);
    const std::span<const double> olderSolution(state.OlderSolution);
    const std::span<double> rhs(state.Rhs);
    return DlWalk(state, [&](DiodeRecord* d, int32_t position) {
        if (!DlUsable(d)) return kDlBadArgument;
        // The block follows from the position among live diodes, so it is checked against the
        // state's size before its pointers are taken.
        const int32_t block = base + position;
        if (block >= states.StateCount || !states.StateValues || !states.StateDerivatives) return kDlBadArgument;
        const double* p = d->model->Values;
        const double area = d->area;
        const double gs = DlSeriesConductance(d);
        double* q = states.Values(block);
        double* qd = states.Derivatives(block);

        // 1. The junction voltage by mode.
        double vd = 0.0;
        // Starts set, and only a limiter call can clear it. Modes that seed the voltage without
        // evaluating it therefore count as not converged when they reach the convergence test.
        int32_t limited = 1;
        bool evaluate = false;  // through prediction, bypass and limiting
        switch (mode) {
        // The first guess is the initial condition, 0 for a diode marked off, or else the critical
        // voltage, which puts the junction in conduction.
        case kModeInitJunction: vd = uicStart ? d->ic : d->off ? 0.0 : p[kVcrit]; break;
        case kModeInitFix:
            if (d->off) {
                vd = 0.0;
            } else {
                vd = DlSolution(solution, d->internalAnode) - DlSolution(solution, d->cathode);
                evaluate = true;
            }
            break;
        case kModeInitSmallSignal:
        case kModeInitTransient: vd = d->vd; break;
        case kModeInitPredictor: {
            // The stored voltage is replaced by that of the previous solution, so the bypass test
            // and limiting below measure from there. The trial voltage is extrapolated: with
            // StepRatio 1, 0.6 now and 0.5 before give 2 * 0.6 - 0.5 = 0.7.
            d->vd = DlSolution(previousSolution, d->internalAnode) - DlSolution(previousSolution, d->cathode);
            const double older = DlSolution(olderSolution, d->internalAnode) - DlSolution(olderSolution, d->cathode);
            vd = (1.0 + state.StepRatio) * d->vd - state.StepRatio * older;
            evaluate = true;
            break;
        }
        default:
            vd = DlSolution(solution, d->internalAnode) - DlSolution(solution, d->cathode);
            evaluate = true;
            break;
        }

        double id = 0.0;
        double gd = 0.0;
        double cdhat = 0.0;
        bool bypassed = false;
        if (evaluate) {
            // 2. Prediction and bypass.
            cdhat = d->id + d->gd * (vd - d->vd);
            if (state.BypassAllowed && VoltageConverged(options, vd, d->vd) &&
                CurrentConverged(options, cdhat, d->id)) {
                // A bypassed diode skips the equations, the charge update and the convergence
                // test, and is stamped again with its stored current and conductance.
                bypassed = true;
                vd = d->vd;
                id = d->id;
                gd = d->gd;
            } else {
                // 3. Limiting.
                vd = DlLimitJunction(p, area, vd, d->vd, limited);
            }
        }

        bool stampIt = true;
        if (!bypassed) {
            // 4. Currents.
            DlJunction(p, area, gmin, vd, id, gd);

            // 5. Charges.
            if (charges) {
                double capacitance = 0.0;
                // This must run before the charge current and leakage are added: id and gd passed
                // here are those of the junction alone, GMIN included.
                JunctionCharge(p[kFcpb], p + kCapCoefficients, q, vd, p[kVj], p[kM], p[kTt], id, p[kCjo] * area, gd,
                               capacitance, false);
                // At a start from initial conditions the charge is computed for the state but not
                // integrated, so no charging current enters the first solution.
                if (!uicStart) {
                    d->cd = capacitance;
                    if (mode == kModeInitSmallSignal) {
                        // A small-signal load only wants the capacitance saved in cd; the
                        // operating point's stored voltage, current and conductance stay as they
                        // were.
                        stampIt = false;
                    } else {
                        // At the first time point there is no older charge, so the present one is
                        // copied into the history before integration. The derivative can be copied
                        // only afterwards, once integration has produced it.
                        if (mode == kModeInitTransient) q[1] = q[0];
                        double geq = 0.0;
                        IntegrateConductance(state.Formula, states, geq, block, capacitance);
                        gd += geq;
                        // From here id is the total of static and charging current, and it is
                        // stored that way; the power step subtracts qd[0] again to separate the
                        // two.
                        id += qd[0];
                        if (mode == kModeInitTransient) qd[1] = qd[0];
                    }
                }
            }

            // 6. Leakage.
            if (p[kLevel] != 2.0 && p[kRl] > 0) {
                id += vd / p[kRl];
                gd += 1.0 / p[kRl];
            }

            if (stampIt) {
                // 7. Convergence.
                if (!(d->off && mode == kModeInitFix)) {
                    if (limited) {
                        ++state.NonConvergedCount;
                        RecordFailure(state.Failures, d, kDlFailureJunction, 0.0, state.Time);
                    } else if (evaluate && CurrentDiverged(options, state.NonConvergedCount, id, cdhat)) {
                        RecordFailure(state.Failures, d, kDlFailureCurrent, cdhat, state.Time);
                    }
                }
                // 8. Floors and storing.
                gd = DlFloor(gd);
                d->vd = vd;
                d->id = id;
                d->idOut = id;
                d->gd = gd;
            }
        }

        // 9. Stamps. A small-signal load stamps nothing but keeps the cursor
        // in step with the reservation, so the kinds after it stamp their own
        // entries.
        if (stampIt) {
            // The branch is stamped as a conductance with a parallel source. With id = 0.001, gd =
            // 0.04 and vd = 0.7, ceq is 0.001 - 0.028 = -0.027, so the internal anode's right-hand
            // side rises by 0.027 and the cathode's falls by as much.
            const double ceq = DlFloor(id - gd * vd);
            DlAddRhs(rhs, d->cathode, ceq);
            DlAddRhs(rhs, d->internalAnode, -ceq);
        }
        if (stamping) {
            if (gs != 0) StampConductance(state.Cursor, stampIt ? gs : 0.0);
            StampConductance(state.Cursor, stampIt ? gd : 0.0);
        }

        // 10. Power terms.
        if (d->powerRefs) {
            // A bypassed diode keeps its earlier power terms, which are still added to the totals
            // below.
            if (!bypassed) {
                double dissipated = d->vd * (d->id - qd[0]);
                if (gs != 0) dissipated += d->id * d->id / gs;
                PowerOf(*d)[kPowerDissipated] = dissipated;
                PowerOf(*d)[kPowerStored] = d->vd * qd[0];
            }
            state.Power.PowerDissipated += PowerOf(*d)[kPowerDissipated];
            state.Power.PowerStored += PowerOf(*d)[kPowerStored];
            const double bv = p[kBv];
            // The rating is tested first, so an overloaded diode shows as hot even when it is also
            // conducting or in breakdown.
            if (PowerOf(*d)[kPowerDissipated] > d->powerRating)
                d->condition = kConditionHot;
            else if (d->vd > 0.5)
                d->condition = kConditionOn;
            else if (bv != 0 && d->vd < -bv)
                d->condition = kConditionZener;
            else
                d->condition = kConditionOff;
        }
        // 11. The anode current for displays.
        if (d->quantityRefs) d->pinCurrent = d->id;
        return 0;
    });
}

const DeviceKindFacets& DiodeKindFacets() {
    // Built on the first call and shared afterwards; it ties the loads above to the kind's
    // small-signal loads and noise sources.
    static const DeviceKindFacetSet facets(DiodeDeviceKind(), &DiodeKindLoads(), &DiodeAcLoads(), &DiodeNoiseSources());
    return facets;
}
