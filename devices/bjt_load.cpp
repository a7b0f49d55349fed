/*
 * Adds each bipolar transistor's linearised Gummel-Poon model to the circuit equations, one pass
 * over the transistor list per call. For each transistor the code picks junction voltages by
 * iteration mode, then either reuses the stored results (bypass) or limits the voltages and
 * evaluates currents, charges and conductances, and finally writes right-hand side and matrix
 * entries. The record carries the last voltages, currents and conductances between calls, as the
 * reference for limiting, bypass and convergence. Reserve must come first: Load stamps through a
 * cursor in exactly the order in which Reserve asked for the entries.
 */
#include "devices/bjt_load.h"

#include <cmath>

#include "compiler/compiled.h"
#include "compiler/transistors.h"
#include "devices/acloads.h"
#include "devices/noise.h"
#include "devices/transistor_common.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "models/modeltypes.h"

namespace {

using namespace transistor;

// Model slots after the set-up at temperature.
enum BjtSlot : int {
    kIs = models::kBjI_is,
    kBf = models::kBjI_bf,
    // Held as a reciprocal, like kInverseVar and kInverseVtf, so zero switches the effect off
    // without a special case: q1 = 1 / (1 - 0 * vbc - 0 * vbe) = 1.
    kInverseVaf = models::kBjI_vaf,
    kBr = models::kBjI_br,
    kInverseVar = models::kBjI_var,
    kNk = models::kBjI_nk,
    kRb = models::kBjI_rb,
    kRbm = models::kBjI_rbm,
    kCje = models::kBjI_cje,
    kVje = models::kBjI_vje,
    kMje = models::kBjI_mje,
    kCjc = models::kBjI_cjc,
    kVjc = models::kBjI_vjc,
    kMjc = models::kBjI_mjc,
    kXcjc = models::kBjI_xcjc,
    kCjs = models::kBjI_cjs,
    kVjs = models::kBjI_vjs,
    kMjs = models::kBjI_mjs,
    kFcVje = models::kBjI_fc,
    kTf = models::kBjI_tf,
    kXtf = models::kBjI_xtf,
    kInverseVtf = models::kBjI_vtf,
    kItf = models::kBjI_itf,
    kExcessPhase = models::kBjI_ptf,
    kTr = models::kBjI_tr,
    // Passed on by address: JunctionCharge receives a pointer to this slot, and likewise to
    // kBcExtension, instead of a single value.
    kBeExtension = kBipolarSlotBeCoefficients,
    kFcVjc = kBipolarSlotFcVjc,
    kBcExtension = kBipolarSlotBcCoefficients,
    kCriticalForward = kBipolarSlotVcritForward,
    kCriticalReverse = kBipolarSlotVcritReverse,
};

// Offsets from a transistor's first block: 0 base-emitter charge, 1 inner base-collector charge, 2
// substrate charge, 3 outer base-collector charge, 4 the excess-phase history, which is kept in
// the derivative vector.
constexpr int32_t kBlocksPerBipolar = 5;

// The member x is the far side of the substrate junction: the internal base for a lateral device,
// the internal collector otherwise. Reserve and Load both take it from NodesOf, which keeps their
// matrix positions in agreement.
struct Nodes {
    int32_t b, c, e, s, bp, cp, ep, x;
};

Nodes NodesOf(const BipolarRecord* q, bool lateral) {
    return Nodes{q->base,      q->collector,      q->emitter,      q->substrate,
                 q->basePrime, q->collectorPrime, q->emitterPrime, lateral ? q->basePrime : q->collectorPrime};
}

bool IsLateral(const BipolarRecord* q) { return q->modelKind == kModelLpnp; }

// The four junction voltages of a solution vector.
struct Junctions {
    // Multiplied by the polarity, so the same equations serve both polarities. vbx runs from the
    // external base to the internal collector, outside the base resistance.
    double vbe, vbc, vbx, vcs;
};
// A lateral device's vcs is taken without the polarity factor; the substrate companion current in
// Load leaves the factor out in the same case, and the two must stay matched.
Junctions JunctionsOf(const std::vector<double>& v, const Nodes& n, double p, bool lateral) {
    Junctions j;
    j.vbe = p * (At(v, n.bp) - At(v, n.ep));
    j.vbc = p * (At(v, n.bp) - At(v, n.cp));
    j.vbx = p * (At(v, n.b) - At(v, n.cp));
    j.vcs = lateral ? At(v, n.s) - At(v, n.bp) : p * (At(v, n.s) - At(v, n.cp));
    return j;
}

// An ideal diode and its leakage companion; below the cutoff both are
// linearised through the origin.
void JunctionCurrents(double v, double cutoff, double csat, double nvt, double leak, double nleak, double gmin,
                      double& c, double& g, double& cn, double& gn) {
    if (v > cutoff) {
        const double e = JunctionExp(v / nvt);
        c = csat * (e - 1.0) + gmin * v;
        g = csat * e / nvt + gmin;
        if (leak == 0) {
            cn = 0.0;
            gn = 0.0;
        } else {
            const double en = JunctionExp(v / nleak);
            cn = leak * (en - 1.0);
            gn = leak * en / nleak;
        }
    } else {
        // A chord through the origin: g * v returns -csat + gmin * v. With csat = 1e-14 and v =
        // -5, g is 2e-15 + gmin. The division needs a nonzero v, so the cutoff passed in must be
        // negative.
        g = -csat / v + gmin;
        c = g * v;
        gn = -leak / v;
        cn = gn * v;
    }
}

// Built once per pass and shared by the whole list; it holds only run-wide values, and everything
// belonging to one transistor lives in its record and its state blocks.
class BipolarLoad {
public:
    explicit BipolarLoad(SimulatorState& state)
        : state_(state), states_(state.States()), gmin_(state.Options.gmin), stamping_(Stamping(state)) {}

    void Load(BipolarRecord* q, int32_t block);

private:
    SimulatorState& state_;
    const StateVectors states_;
    const double gmin_;
    const bool stamping_;
};

// `block` is the first of the transistor's five state blocks, and the caller has already checked
// that they and the model values exist. Bypass skips evaluation, the convergence test and the
// saving of results, but the right-hand side is still written, and so is the matrix when stamping
// is on.
void BipolarLoad::Load(BipolarRecord* q, int32_t block) {
    const double* mv = q->model->Values;
    const bool lateral = IsLateral(q);
    const Nodes n = NodesOf(q, lateral);
    const double p = q->polarity;
    const int32_t mode = state_.IterationMode;
    const bool dcPhase = state_.AnalysisPhase == kPhaseDc;
    const bool transientRun = state_.LoadAnalysis == kLoadTransient;
    const bool useIc = state_.UseInitialConditions != 0;
    const GlobalSettingValues& options = state_.Options;

    Junctions j{};
    switch (mode) {
    case kModeInitJunction:
        // The given voltages carry the terminal sign, hence the polarity factor. With p = 1, icVbe
        // = 0.7 and icVce = 5, vbc becomes 0.7 - 5 = -4.3.
        if (dcPhase && transientRun && useIc) {
            j.vbe = p * q->icVbe;
            j.vbc = j.vbe - p * q->icVce;
            j.vbx = j.vbc;
            j.vcs = 0.0;
        } else {
            // Starting at the critical voltage puts the junction where it conducts noticeably; the
            // other three voltages stay zero, and an off transistor starts with all four at zero.
            j.vbe = q->off ? 0.0 : mv[kCriticalForward];
        }
        break;
    case kModeInitFix:
        // An off transistor keeps zero voltages throughout this mode and is also left out of the
        // convergence test below.
        if (!q->off) j = JunctionsOf(state_.Solution, n, p, lateral);
        break;
    case kModeInitSmallSignal:
        // Linearises at the voltages saved by the last evaluation; vbx has no field in the record
        // and is therefore read from the solution.
        j = Junctions{q->vbe, q->vbc, JunctionsOf(state_.Solution, n, p, lateral).vbx, q->vcs};
        break;
    case kModeInitTransient: {
        double vbx = JunctionsOf(state_.LastSolution, n, p, lateral).vbx;
        if (state_.AnalysisPhase == kPhaseTransient && useIc) vbx = p * (q->icVbe - q->icVce);
        j = Junctions{q->vbe, q->vbc, vbx, q->vcs};
        break;
    }
    case kModeInitPredictor: {
        const Junctions last = JunctionsOf(state_.LastSolution, n, p, lateral);
        const Junctions older = JunctionsOf(state_.OlderSolution, n, p, lateral);
        // The stored voltages are set to the last solution, so that limiting and bypass measure
        // the distance from there and not from the final iterate of another attempt.
        q->vbe = last.vbe;
        q->vbc = last.vbc;
        q->vcs = last.vcs;
        const double r = state_.StepRatio;
        // Linear extrapolation by the step ratio: last 0.70, older 0.68 and r = 0.5 give 1.5 *
        // 0.70 - 0.5 * 0.68 = 0.71.
        j.vbe = (1.0 + r) * last.vbe - r * older.vbe;
        j.vbc = (1.0 + r) * last.vbc - r * older.vbc;
        j.vcs = (1.0 + r) * last.vcs - r * older.vcs;
        j.vbx = JunctionsOf(state_.Solution, n, p, lateral).vbx;
        break;
    }
    default: j = JunctionsOf(state_.Solution, n, p, lateral); break;
    }
    double vbe = j.vbe, vbc = j.vbc, vbx = j.vbx, vcs = j.vcs;

    const double gE = q->areaGe;
    const double gC = q->areaGc;
    // Only in these modes do the record's values serve as a reference for limiting and bypass; the
    // other modes set the voltages outright.
    const bool evaluated = mode == kModeFloat || mode == kModeInitPredictor || (mode == kModeInitFix && !q->off);

    // Predictions from the stored state: the bypass and convergence references.
    const double dvbe = vbe - q->vbe;
    const double dvbc = vbc - q->vbc;
    const double dvcs = vcs - q->vcs;
    const double cshat = q->isub + q->gsub * dvcs;
    // First-order estimate of the collector current at the new voltages. gm + go is the slope with
    // vbe and -(go + gmu) the slope with vbc, following the way gm and go are defined further
    // down.
    const double cchat = q->ic + (q->gm + q->go) * dvbe - (q->go + q->gmu) * dvbc;
    const double cbhat = q->ib + q->gpi * dvbe + q->gmu * dvbc;

    bool bypassed = false;
    // Starts at 1 so that a mode which skips limiting counts as not converged and forces another
    // iteration.
    int32_t limited = 1;
    double cc = 0.0, cb = 0.0, isub = 0.0, gsub = 0.0;
    double gpi = 0.0, gmu = 0.0, gm = 0.0, go = 0.0, gx = 0.0, geqcb = 0.0, gcs = 0.0, geqbx = 0.0;
    double it = 0.0, ibc = 0.0, ibe = 0.0;
    bool toStamps = false;

    // All three voltages and all three predicted currents must agree with the stored ones, since a
    // steep junction can change its current a lot within the voltage tolerance.
    if (evaluated && state_.BypassAllowed && VoltageConverged(options, vbe, q->vbe) &&
        VoltageConverged(options, vbc, q->vbc) && VoltageConverged(options, vcs, q->vcs) &&
        CurrentConverged(options, cshat, q->isub) && CurrentConverged(options, cchat, q->ic) &&
        CurrentConverged(options, cbhat, q->ib)) {
        bypassed = true;
        vbe = q->vbe;
        vbc = q->vbc;
        vcs = q->vcs;
        cc = q->ic;
        cb = q->ib;
        isub = q->isub;
        gsub = q->gsub;
        gpi = q->gpi;
        gmu = q->gmu;
        gm = q->gm;
        go = q->go;
        gx = q->gx;
        geqcb = q->geqcb;
        // The record holds the sum of capacitive and diode conductance; the diode part is taken
        // out here because it is added back before stamping.
        gcs = q->gcsTotal - q->gsub;
        geqbx = q->geqbx;
    }

    if (!bypassed) {
        if (evaluated) {
            int32_t l1 = 0, l2 = 0, l3 = 0;
            vbe = LimitJunctionVoltage(vbe, q->vbe, q->nfVt, mv[kCriticalForward], l1);
            vbc = LimitJunctionVoltage(vbc, q->vbc, q->nrVt, mv[kCriticalReverse], l2);
            // Without a substrate diode there is no exponential to guard, so the voltage passes
            // unlimited.
            if (q->areaIss != 0) vcs = LimitJunctionVoltage(vcs, q->vcs, q->nsVt, q->substrateCriticalVoltage, l3);
            limited = l1 || l2 || l3;
        }

        // Gummel-Poon DC currents.
        double cbe, gbe, cben, gben, cbc, gbc, cbcn, gbcn;
        JunctionCurrents(vbe, q->forwardCutoff, q->areaIs, q->nfVt, q->areaIse, q->neVt, gmin_, cbe, gbe, cben, gben);
        JunctionCurrents(vbc, q->reverseCutoff, q->areaIs, q->nrVt, q->areaIsc, q->ncVt, gmin_, cbc, gbc, cbcn, gbcn);
        const double inverseVaf = mv[kInverseVaf];
        const double inverseVar = mv[kInverseVar];
        const double oik = q->areaInverseIkf;
        const double oikr = q->areaInverseIkr;
        const double q1 = 1.0 / (1.0 - inverseVaf * vbc - inverseVar * vbe);
        double qb, dqbdve, dqbdvc;
        // With no high-current roll-off on either side, qb equals q1 and its slopes reduce to q1
        // squared times the inverse Early voltages.
        if (oik == 0 && oikr == 0) {
            qb = q1;
            dqbdve = q1 * qb * inverseVar;
            dqbdvc = q1 * qb * inverseVaf;
        } else {
            const double q2 = oik * cbe + oikr * cbc;
            // Clamped so that the root never sees a negative argument. If it reaches zero, power
            // keeps its value 1, which also protects the divisions by power below. For q2 = 2 and
            // nk = 0.5, arg is 9, power 3 and qb = 2 * q1.
            const double arg = MaxDouble(0.0, 1.0 + 4.0 * q2);
            const double nk = mv[kNk];
            double power = 1.0;
            if (arg != 0) power = nk == 0.5 ? std::sqrt(arg) : std::pow(arg, nk);
            qb = q1 * (1.0 + power) / 2.0;
            dqbdve = q1 * (qb * inverseVar + oik * gbe / power);
            dqbdvc = q1 * (qb * inverseVaf + oikr * gbc / power);
        }

        // Excess phase: a second-order delay of the forward transport current.
        double cex = cbe;
        double gex = gbe;
        const double td = mv[kExcessPhase];
        // In DC there is no delay: cc stays 0 here and cex keeps the whole forward current.
        // Otherwise the current is split into a part from history, in cc, and a part that follows
        // the present voltages, in cex and gex.
        if (!dcPhase && td != 0) {
            double* history = states_.Derivatives(block + 4);
            const double delta = state_.Formula.TimeStep;
            double deltaOld = state_.Formula.PreviousSteps[1];
            // Falls back to the present step when no earlier step length is recorded, as the value
            // is used as a divisor.
            if (!(deltaOld > 0)) deltaOld = delta;
            const double r = delta / td;
            const double arg2 = 3.0 * r;
            const double arg1 = arg2 * r;
            const double denominator = 1.0 + arg1 + arg2;
            const double arg3 = arg1 / denominator;
            // Fills both earlier values with the present current, so the delay starts from a
            // steady state.
            if (mode == kModeInitTransient) {
                history[1] = cbe / qb;
                history[2] = history[1];
            }
            // With delta = deltaOld = td the denominator is 1 + 3 + 3 = 7. For a steady current x,
            // history gives (5x - x) / 7 = 4x/7 and the present part 3x/7, which together restore
            // x.
            cc = (history[1] * (1.0 + delta / deltaOld + arg2) - history[2] * delta / deltaOld) / denominator;
            cex = cbe * arg3;
            gex = gbe * arg3;
            history[0] = cc + cex / qb;
        }

        const double br = mv[kBr];
        const double bf = mv[kBf];
        cc = cc + (cex - cbc) / qb - cbc / br - cbcn;
        cb = cbe / bf + cben + cbc / br + cbcn;
        // These three parts are kept for the dissipated power only; `it` uses the undelayed
        // forward current.
        it = (cbe - cbc) / qb;
        ibc = cbc / br + cbcn;
        ibe = cbe / bf + cben;

        // Base resistance, modulated by qb or by the base current (IRB).
        const double area = q->area;
        // Taking the smaller of the two resistances keeps rbpi from going negative. With RB = 100,
        // RBM = 20, area 1 and qb = 2 the resistance is 20 + 80 / 2 = 60.
        const double rbpr = MinDouble(mv[kRbm], mv[kRb]) / area;
        const double rbpi = mv[kRb] / area - rbpr;
        gx = rbpr + rbpi / qb;
        if (q->areaIrb != 0) {
            // The floor keeps z and its tangent above zero, both of which end up in denominators.
            const double a = MaxDouble(cb / q->areaIrb, 1e-9);
            const double z = (std::sqrt(1.0 + 14.59025 * a) - 1.0) * 0.4112349385203767 / std::sqrt(a);
            const double tz = std::tan(z);
            gx = rbpr + 3.0 * rbpi * (tz - z) / (z * tz * tz);
        }
        // Up to here gx is a resistance; a zero one is left at zero instead of being inverted.
        if (gx != 0) gx = 1.0 / gx;

        gpi = gbe / bf + gben;
        gmu = gbc / br + gbcn;
        // go is the transport current's slope with vbc, sign reversed. gm is its slope with vbe
        // less go, so gm + go gives back the full vbe slope wherever the two are added.
        go = (gbc + (cex - cbc) * dqbdvc / qb) / qb;
        gm = (gex - (cex - cbc) * dqbdve / qb) / qb - go;

        // The substrate diode.
        const double iss = q->areaIss;
        if (iss != 0) {
            if (vcs > q->substrateCutoff) {
                const double e = JunctionExp(vcs / q->nsVt);
                isub = iss * (e - 1.0) + gmin_ * vcs;
                gsub = iss * e / q->nsVt + gmin_;
            } else {
                gsub = gmin_ - iss / vcs;
                isub = vcs * gsub;
            }
        }

        // A plain DC iteration skips the charges, which leaves geqcb, gcs and geqbx at zero.
        const bool charges = !dcPhase || state_.InitialConditionPoint || mode == kModeInitSmallSignal;
        if (charges) {
            // Transit-time modulation of the base-emitter diffusion charge.
            double cbeCharge = cbe;
            double gbeCharge = gbe;
            const double tf = mv[kTf];
            // Only a forward-biased junction gets the modulation and the division by qb; otherwise
            // the charge follows cbe and gbe unchanged and geqcb stays zero.
            if (tf != 0 && vbe > 0) {
                double argtf = 0.0, arg2 = 0.0, arg3 = 0.0;
                const double xtf = mv[kXtf];
                const double ovtf = mv[kInverseVtf];
                if (xtf != 0) {
                    argtf = xtf;
                    if (ovtf != 0) argtf *= JunctionExp(vbc * ovtf);
                    arg2 = argtf;
                    const double itf = mv[kItf];
                    if (itf != 0) {
                        // t is the current's share of itself plus the scaled ITF, and arg2 is what
                        // the slope with cbe needs. With cbe equal to itf * area, t = 0.5; for xtf
                        // = 4 and ovtf = 0, argtf is 1 and arg2 is 1 * (3 - 1) = 2.
                        const double t = cbe / (cbe + itf * q->area);
                        argtf *= t * t;
                        arg2 = argtf * (3.0 - t - t);
                    }
                    arg3 = cbe * argtf * ovtf;
                }
                cbeCharge = cbe * (1.0 + argtf) / qb;
                gbeCharge = (gbe * (1.0 + arg2) - cbeCharge * dqbdve) / qb;
                // Change of the base-emitter diffusion charge with vbc, a transcapacitance: it
                // acts between base and emitter but is driven by the collector junction.
                geqcb = tf * (arg3 - cbeCharge * dqbdvc) / qb;
            }
            const double area = q->area;
            double capbe = 0.0, capbc = 0.0, capbx = 0.0, capcs = 0.0;
            JunctionCharge(mv[kFcVje], &mv[kBeExtension], states_.Values(block), vbe, mv[kVje], mv[kMje], tf, cbeCharge,
                           mv[kCje] * area, gbeCharge, capbe, false);
            // XCJC divides the zero-bias base-collector capacitance: this share sits at the
            // internal base, and the rest goes to block 3 at the external base, without diffusion
            // charge. A capacitance of 2 pF with XCJC = 0.6 splits into 1.2 and 0.8 pF.
            JunctionCharge(mv[kFcVjc], &mv[kBcExtension], states_.Values(block + 1), vbc, mv[kVjc], mv[kMjc], mv[kTr],
                           cbc, mv[kCjc] * area * mv[kXcjc], gbc, capbc, false);
            JunctionCharge(mv[kFcVjc], &mv[kBcExtension], states_.Values(block + 3), vbx, mv[kVjc], mv[kMjc], 0.0, 0.0,
                           mv[kCjc] * area * (1.0 - mv[kXcjc]), 0.0, capbx, false);
            // The collector-substrate depletion charge.
            const double czcs = mv[kCjs] * area;
            const double vjs = mv[kVjs];
            const double mjs = mv[kMjs];
            double qcs = 0.0;
            // The power law would break down as vcs approaches vjs, so from zero upwards the
            // capacitance grows linearly instead. Both branches give charge 0 and capacitance czcs
            // at vcs = 0, which keeps the join smooth. The reverse branch needs mjs different from
            // 1.
            if (vcs < 0) {
                const double arg = 1.0 - vcs / vjs;
                const double sarg = mjs == 0 ? 1.0 : (mjs == 0.5 ? 1.0 / std::sqrt(arg) : std::pow(arg, -mjs));
                qcs = czcs * vjs * (1.0 - arg * sarg) / (1.0 - mjs);
                capcs = czcs * sarg;
            } else {
                qcs = vcs * czcs * (1.0 + mjs * vcs / (2.0 * vjs));
                capcs = czcs * (1.0 + mjs * vcs / vjs);
            }
            states_.Values(block + 2)[0] = qcs;

            // When a transient starts from given initial conditions, the charges are computed but
            // nothing is integrated and the record's capacitances stay untouched.
            const bool icStart = dcPhase && transientRun && useIc && mode != kModeInitSmallSignal;
            if (!icStart) {
                q->capbe = capbe;
                q->capbc = capbc;
                q->capcs = capcs;
                q->capbx = capbx;
                // The excess-phase transcapacitance belongs with the
                // capacitances: the small-signal load keeps it for AC.
                q->geqcb = geqcb;
                // Leaves before integration and before the record is saved, so the operating
                // point's values and the capacitances just stored remain for the AC load.
                if (mode == kModeInitSmallSignal && state_.LoadAnalysis == kLoadOperatingPoint) {
                    toStamps = true;
                } else {
                    // The first time point has no predecessor; copying each charge to the previous
                    // slot makes the first charge difference zero.
                    if (mode == kModeInitTransient)
                        for (int k = 0; k < 4; ++k) states_.Values(block + k)[1] = states_.Values(block + k)[0];
                    const IntegrationFormula& f = state_.Formula;
                    double geq = 0.0;
                    IntegrateConductance(f, states_, geq, block, capbe);
                    gpi += geq;
                    cb += states_.Derivatives(block)[0];
                    IntegrateConductance(f, states_, geq, block + 1, capbc);
                    // The inner base-collector charge current enters at the base and leaves the
                    // collector, hence the opposite signs in cb and cc.
                    gmu += geq;
                    cb += states_.Derivatives(block + 1)[0];
                    cc -= states_.Derivatives(block + 1)[0];
                    // Turns the transcapacitance into a conductance. This has to follow the store
                    // into the record above, which needs the unscaled value for the small-signal
                    // case.
                    geqcb *= f.Ag0;
                    if (!dcPhase || mode == kModeInitSmallSignal) {
                        IntegrateConductance(f, states_, gcs, block + 2, capcs);
                        isub += states_.Derivatives(block + 2)[0];
                        IntegrateConductance(f, states_, geqbx, block + 3, capbx);
                    }
                    // Done after integration, when the derivatives exist, so that the second time
                    // point finds a previous charge current.
                    if (mode == kModeInitTransient)
                        for (int k = 0; k < 4; ++k)
                            states_.Derivatives(block + k)[1] = states_.Derivatives(block + k)[0];
                }
            }
        }

        if (!toStamps) {
            if (!(q->off && mode == kModeInitFix)) {
                int32_t& failures = state_.NonConvergedCount;
                // A limited junction was evaluated at a voltage other than the solver's, so its
                // currents prove nothing and the iteration counts as failed at once.
                if (limited) {
                    ++failures;
                    RecordFailure(state_.Failures, q, kFailureBjtJunction, 0.0, state_.Time);
                } else {
                    if (CurrentDiverged(options, failures, cc, cchat))
                        RecordFailure(state_.Failures, q, kFailureBjtCollector, cchat, state_.Time);
                    // The count is shared by the circuit: once it is nonzero another iteration is
                    // certain, and the base and substrate tests are skipped.
                    if (failures == 0 && CurrentDiverged(options, failures, cb, cbhat))
                        RecordFailure(state_.Failures, q, kFailureBjtBase, cbhat, state_.Time);
                    if (failures == 0 && CurrentDiverged(options, failures, isub, cshat))
                        RecordFailure(state_.Failures, q, kFailureBjtSubstrate, cshat, state_.Time);
                }
            }
            // These values become the reference for the next iteration's limiting, prediction and
            // bypass, including when this iteration did not converge.
            q->vbe = vbe;
            q->vbc = vbc;
            q->vcs = vcs;
            q->isub = isub;
            q->gsub = gsub;
            q->ic = cc;
            q->ib = cb;
            q->gpi = gpi;
            q->gmu = gmu;
            q->gm = gm;
            q->go = go;
            q->gx = gx;
            q->geqcb = geqcb;
            q->gcsTotal = gcs + gsub;
            q->geqbx = geqbx;
        }
    }

    const double gcsTotal = gcs + gsub;
    // Matches the condition under which block 3 was integrated; in other cases its derivative is
    // not used.
    const bool chargesKept = !dcPhase || mode == kModeInitSmallSignal;
    const double ccbx = chargesKept ? states_.Derivatives(block + 3)[0] : 0.0;

    // Right-hand side: the companion currents of the linearised transistor.
    const double ceqc = p * (cc - (gm + go) * vbe + (go + gmu) * vbc);
    const double ceqb = p * (cb - gpi * vbe - (gmu + geqcb) * vbc);
    const double ceqbx = p * (ccbx - geqbx * vbx);
    const double ceqsub = (lateral ? 1.0 : p) * (isub - gcsTotal * vcs);
    AddRhs(state_, n.b, -ceqbx);
    AddRhs(state_, n.cp, -ceqc + ceqbx);
    AddRhs(state_, n.bp, -ceqb);
    // The emitter takes the opposite of the collector and base terms, so the transistor's
    // contributions to the right-hand side add up to zero.
    AddRhs(state_, n.ep, ceqc + ceqb);
    AddRhs(state_, n.s, -ceqsub);
    AddRhs(state_, n.x, ceqsub);

    if (stamping_) {
        // Each Stamp fills the next reserved entry, so the sequence and the two resistance
        // conditions must mirror Reserve line by line; one stamp too many or too few shifts the
        // values of everything loaded afterwards.
        EntryCursor& k = state_.Cursor;
        k.Stamp(gx + geqbx);
        if (gE != 0) {
            k.Stamp(gE);
            k.Stamp(-gE);
            k.Stamp(-gE);
        }
        if (gC != 0) {
            k.Stamp(-gC);
            k.Stamp(-gC);
            k.Stamp(gC);
        }
        // The substrate conductance belongs on the diagonal of node x, which is the internal
        // collector here or, for a lateral device, the internal base in the next stamp.
        k.Stamp(go + gmu + geqbx + gC + (lateral ? 0.0 : gcsTotal));
        k.Stamp(gx + gpi + gmu + geqcb + (lateral ? gcsTotal : 0.0));
        k.Stamp(gpi + gm + go + gE);
        k.Stamp(-gx);
        // Row collector, column base: raising the internal base moves vbe and vbc together, so the
        // slopes (gm + go) and -(go + gmu) add up to gm - gmu.
        k.Stamp(gm - gmu);
        k.Stamp(-(gm + go));
        k.Stamp(-gx);
        k.Stamp(-(gmu + geqcb));
        k.Stamp(-gpi);
        k.Stamp(geqcb - go);
        k.Stamp(-(gm + gpi + geqcb));
        k.Stamp(gcsTotal);
        k.Stamp(-gcsTotal);
        k.Stamp(-gcsTotal);
        k.Stamp(-geqbx);
        k.Stamp(-geqbx);
    }

    // A bypassed transistor keeps the pin currents of its last evaluation.
    if (q->quantityRefs && !bypassed) {
        if (lateral) {
            q->pinCollector = p * (cc - ccbx);
            q->pinBase = p * (cb + ccbx + isub);
            q->pinSubstrate = isub;
        } else {
            q->pinCollector = p * (cc - isub - ccbx);
            q->pinBase = p * (cb + ccbx);
            q->pinSubstrate = p * isub;
        }
        // Obtained from the other three, so the four pin currents sum to zero.
        q->pinEmitter = -(q->pinCollector + q->pinBase + q->pinSubstrate);
    }

    if (q->powerRefs) {
        if (!bypassed) {
            // The transport current flows across the collector-emitter voltage vbe - vbc, and the
            // two junction currents across their own junctions; the resistances add current
            // squared over conductance, each skipped when its conductance is zero.
            double pd = (vbe - vbc) * it + vbc * ibc + vbe * ibe;
            if (gC != 0) pd += q->pinCollector * q->pinCollector / gC;
            if (gE != 0) pd += q->pinEmitter * q->pinEmitter / gE;
            if (gx != 0) pd += q->pinBase * q->pinBase / gx;
            double ps = 0.0;
            if (chargesKept)
                ps = vbc * states_.Derivatives(block + 1)[0] + vcs * states_.Derivatives(block + 2)[0] +
                     vbe * states_.Derivatives(block)[0];
            PowerOf(*q)[kPowerDissipated] = pd;
            PowerOf(*q)[kPowerStored] = ps;
        }
        // Added on bypass as well, from the stored figures, because the circuit totals need every
        // transistor's share in each pass.
        state_.Power.PowerDissipated += PowerOf(*q)[kPowerDissipated];
        state_.Power.PowerStored += PowerOf(*q)[kPowerStored];
        const double pd = PowerOf(*q)[kPowerDissipated];
        // Exceeding the rating takes precedence. Below it, vbe = 0.7 with vbc = 0.6 gives a
        // difference of 0.1 and code 1, while vbc = -4.3 gives 5 and code 6; a vbe of 0.5 or less
        // gives code 3.
        if (pd > q->powerRating)
            q->condition = 4;
        else if (q->vbe > 0.5)
            q->condition = std::fabs(q->vbe - q->vbc) < 0.3 ? 1 : 6;
        else
            q->condition = 3;
    }
}

}  // namespace

// Fills the starting voltages from the present solution for transistors whose own were not given.
// They are terminal voltages without the polarity factor, which Load applies when it uses them.
void BipolarLoads::TakeInitialConditions(SimulatorState& state) {
    if (!state.Circuit) return;
    ForEachRecord<BipolarRecord>(state, kListBipolars, [&](BipolarRecord* q) {
        if (q->icGiven) return 0;
        const double emitter = At(state.Solution, q->emitter);
        q->icVbe = At(state.Solution, q->base) - emitter;
        q->icVce = At(state.Solution, q->collector) - emitter;
        return 0;
    });
}

// Defines the entry order that Load follows. Returns 101 when the entry list or matrix is absent,
// and 0 for no circuit.
int BipolarLoads::Reserve(SimulatorState& state) {
    if (!state.Circuit) return 0;
    if (!state.Entries() || !state.Matrix()) return 101;
    EntryList& entries = *state.Entries();
    return ForEachRecord<BipolarRecord>(state, kListBipolars, [&](BipolarRecord* q) {
        const Nodes n = NodesOf(q, IsLateral(q));
        int rc = 0;
        // The first error sticks: later calls do nothing and the error is returned for this
        // transistor.
        auto reserve = [&](int32_t row, int32_t col) {
            if (!rc) rc = ReserveEntry(entries, row, col);
        };
        reserve(n.b, n.b);
        // Load tests the same field before its emitter stamps, and does likewise with areaGc for
        // the collector; changing either between Reserve and Load would misalign the cursor.
        if (q->areaGe != 0) {
            reserve(n.e, n.e);
            reserve(n.e, n.ep);
            reserve(n.ep, n.e);
        }
        if (q->areaGc != 0) {
            reserve(n.c, n.cp);
            reserve(n.cp, n.c);
            reserve(n.c, n.c);
        }
        reserve(n.cp, n.cp);
        reserve(n.bp, n.bp);
        reserve(n.ep, n.ep);
        reserve(n.b, n.bp);
        reserve(n.cp, n.bp);
        reserve(n.cp, n.ep);
        reserve(n.bp, n.b);
        reserve(n.bp, n.cp);
        reserve(n.bp, n.ep);
        reserve(n.ep, n.cp);
        reserve(n.ep, n.bp);
        reserve(n.s, n.s);
        reserve(n.x, n.s);
        reserve(n.s, n.x);
        reserve(n.b, n.cp);
        reserve(n.cp, n.b);
        return rc;
    });
}

int BipolarLoads::Load(SimulatorState& state) {
    // A circuit without transistors does not pay for placing their blocks.
    if (!state.Circuit || state.Circuit->devices.lists[kListBipolars].pool.count <= 0) return 0;
    const StateVectors states = state.States();
    // Blocks are handed out by position: the list is walked in order and each transistor moves the
    // index on by five, so its charges are found again only while the list order stays the same.
    int32_t block = FirstBlock(state, BipolarDeviceKind());
    BipolarLoad load(state);
    return ForEachRecord<BipolarRecord>(state, kListBipolars, [&](BipolarRecord* q) {
        // A transistor without model values or charge blocks (one added after
        // the state was attached) cannot load.
        if (!q->model || !q->model->Values || !BlocksAvailable(states, block, kBlocksPerBipolar)) return 101;
        load.Load(q, block);
        block += kBlocksPerBipolar;
        return 0;
    });
}

// One shared object, created on first use; it can serve any simulator state because the working
// data is passed in with each call.
BipolarLoads& TheBipolarLoads() {
    static BipolarLoads loads;
    return loads;
}

// Ties the load to the AC and noise parts of the same device kind; the set is built on the first
// call and the same one is returned afterwards.
const DeviceKindFacets& BipolarKindFacets() {
    static const DeviceKindFacetSet facets(BipolarDeviceKind(), &TheBipolarLoads(), &BipolarAcLoads(),
                                           &BipolarNoiseSources());
    return facets;
}
