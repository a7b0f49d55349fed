/*
 * Puts JFETs and GaAsFETs into the circuit equations. It reserves their matrix entries, then in
 * each Newton pass turns node voltages into diode, channel and charge currents, linearises them
 * and adds them to the matrix and right-hand side. One set of templates serves both families, with
 * JfetKind and GaasfetKind supplying the differences. Reservation must come first and use the same
 * order as loading, because stamps go in at a cursor and name no row or column. Voltages, currents
 * and conductances stay in the device record between passes for limiting, bypass and convergence
 * tests, while charges and their derivatives live in state blocks.
 */
#include "devices/fet_load.h"

#include <cmath>

#include "compiler/compiled.h"
#include "compiler/transistors.h"
#include "devices/acloads.h"
#include "devices/noise.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/stamps.h"
#include "engine/state.h"

namespace {

using namespace transistor;

// JFET model slots after the set-up at temperature.
enum JfetSlot : int {
    kFJVto = models::kJfI_vto,
    kFJBeta = models::kJfI_beta,
    kFJLambda = models::kJfI_lambda,
    kFJIs = models::kJfI_is,
    // RD and RS reach the load as conductances: the set-up in devices/fet_temp.cpp overwrites each
    // resistance in its own slot.
    kFJGd = models::kJfI_rd,
    kFJGs = models::kJfI_rs,
    kFJCgd = models::kJfI_cgd,
    kFJCgs = models::kJfI_cgs,
    kFJM = models::kJfI_m,
    kFJPb = models::kJfI_pb,
    // By load time this slot holds a voltage and no longer the bare factor FC, which is why the
    // set-up scales it by the same ratio as PB.
    kFJFcPb = models::kJfI_fc,
    kFJVt = kJfetSlotVt,
    kFJExtension = kJfetSlotCapCoefficients,
    kFJVcrit = kJfetSlotVcrit,
};

// GaAsFET model slots.
enum GaasfetSlot : int {
    // These plain indexes must agree with GaasfetParam in devices/fet_temp.cpp, which fills slots
    // read here. An index moved in one list alone would make the load read another parameter
    // without any error.
    kFGLevel = 0,
    kFGVto = 1,
    kFGAlpha = 2,
    kFGBeta = 3,
    kFGB = 4,
    kFGLambda = 5,
    kFGGamma = 6,
    kFGDelta = 7,
    kFGQ = 8,
    kFGGg = 10,
    kFGGd = 11,
    kFGGs = 12,
    kFGIs = 13,
    kFGN = 14,
    kFGM = 15,
    kFGVbi = 16,
    kFGCgd = 17,
    kFGCgs = 18,
    kFGCds = 19,
    kFGFcVbi = 20,
    kFGVdelta = 21,
    kFGVmax = 22,
    kFGVt = 37,
    // First of three coefficients in slots 38 to 40, so kFGVcrit follows at 41. GateCharges passes
    // the address of this one as the start of an array.
    kFGExtension = 38,
    kFGVcrit = 41,
};

// Operating region kept in the device record. The channel functions choose it along with the
// current, and Load replaces it with kHot when the dissipated power exceeds the rating.
enum Condition : int32_t { kSat = 1, kOn = 2, kOff = 3, kHot = 4, kLin = 6 };

// The cubic saturation factor of the Statz and TriQuint models, with its
// derivative by vds (vds >= 0).
void CubicFactor(double alpha, double vds, double& tail, double& slope, int32_t& condition) {
    // With alpha = 2 the curved part ends at vds = 1.5. At 0.75, a is 0.5, tail 0.875 and slope
    // 0.5. As vds nears 1.5, a goes to 0, so tail and slope meet the constants of the other branch
    // and the iteration sees no kink. Testing alpha > 0 first keeps a zero alpha out of the
    // division.
    if (alpha > 0 && vds < 3.0 / alpha) {
        const double a = 1.0 - alpha * vds / 3.0;
        tail = 1.0 - a * a * a;
        slope = alpha * a * a;
        condition = kLin;
    } else {
        tail = 1.0;
        slope = 0.0;
        condition = kSat;
    }
}

// What differs between the two kinds.
struct JfetKind {
    using Record = JfetRecord;
    static constexpr int kList = kListJfets;
    // State blocks per device: the gate-source charge, then the gate-drain charge. LoadFets
    // advances by this count, so it must cover each block that GateCharges fills.
    static constexpr int32_t kBlocks = 2;
    static const DeviceKind& Descriptor() { return JfetDeviceKind(); }
    static constexpr int32_t kJunction = kFailureJfetJunction;
    static constexpr int32_t kGate = kFailureJfetGate;
    static constexpr int32_t kDrain = kFailureJfetDrain;
    static constexpr bool kGaas = false;
    static int32_t Gate(const Record* r) { return r->gate; }
    static double Gg(const double*) { return 0.0; }
    static double Gd(const double* mv, const Record* r) { return mv[kFJGd] * r->area; }
    static double Gs(const double* mv, const Record* r) { return mv[kFJGs] * r->area; }
    // Decides whether a series resistance gets matrix entries. ReserveFets and Load both ask, and
    // they must get the same answer for a device, or the cursor would be off by three entries.
    static bool Branch(double g) { return g > 0; }
};

struct GaasfetKind {
    using Record = GaasfetRecord;
    static constexpr int kList = kListGaasfets;
    static constexpr int32_t kBlocks = 3;
    static const DeviceKind& Descriptor() { return GaasfetDeviceKind(); }
    static constexpr int32_t kJunction = kFailureGaasfetJunction;
    static constexpr int32_t kGate = kFailureGaasfetGate;
    static constexpr int32_t kDrain = kFailureGaasfetDrain;
    static constexpr bool kGaas = true;
    // Junctions and channel sit on the internal gate, behind the gate resistance, whereas a JFET
    // uses its gate node directly.
    static int32_t Gate(const Record* r) { return r->gatePrime; }
    static double Gg(const double* mv) { return mv[kFGGg]; }
    static double Gd(const double* mv, const Record* r) { return mv[kFGGd] * r->area; }
    static double Gs(const double* mv, const Record* r) { return mv[kFGGs] * r->area; }
    static bool Branch(double g) { return g != 0; }
};

// Claims the entries of each device in exactly the order in which Load stamps them, so adding,
// dropping or swapping a call here needs the same change there. Returns 0 without a circuit, and
// 101 when the entry list, the matrix or a model's values are absent.
template <class Kind>
int ReserveFets(SimulatorState& state) {
    using Record = typename Kind::Record;
    if (!state.Circuit) return 0;
    if (!state.Entries() || !state.Matrix()) return 101;
    EntryList& entries = *state.Entries();
    return ForEachRecord<Record>(state, Kind::kList, [&](Record* r) {
        if (!r->model || !r->model->Values) return 101;
        const double* mv = r->model->Values;
        int rc = 0;
        auto reserve = [&](int32_t row, int32_t col) {
            // Keeps the first error: once a reservation fails, the later calls do nothing and rc
            // carries that code out.
            if (!rc) rc = ReserveEntry(entries, row, col);
        };
        const int32_t g = Kind::Gate(r), d = r->drainPrime, s = r->sourcePrime;
        if constexpr (Kind::kGaas) {
            if (Kind::Branch(Kind::Gg(mv))) {
                reserve(r->gate, g);
                reserve(g, r->gate);
                reserve(r->gate, r->gate);
            }
        }
        if (Kind::Branch(Kind::Gd(mv, r))) {
            reserve(r->drain, d);
            reserve(d, r->drain);
            reserve(r->drain, r->drain);
        }
        if (Kind::Branch(Kind::Gs(mv, r))) {
            reserve(r->source, s);
            reserve(s, r->source);
            reserve(r->source, r->source);
        }
        reserve(g, d);
        reserve(g, s);
        reserve(d, g);
        reserve(d, s);
        reserve(s, g);
        reserve(s, d);
        reserve(g, g);
        reserve(d, d);
        reserve(s, s);
        return rc;
    });
}

// Loads the devices of one kind during a single pass. The state vectors, gmin and the stamping
// decision are read once at construction, so an object must not be kept for a later pass; LoadFets
// builds a new one at each call.
template <class Kind>
class FetLoad {
public:
    using Record = typename Kind::Record;
    explicit FetLoad(SimulatorState& state)
        : state_(state), states_(state.States()), gmin_(state.Options.gmin), stamping_(Stamping(state)) {}
    void Load(Record* r, int32_t block);

private:
    Channel ChannelCurrent(const double* mv, double area, double vgs, double vds) const {
        if constexpr (!Kind::kGaas) {
            return JfetCurrent(mv, area, vgs, vds);
        } else {
            // LEVEL is stored as a double like the other model values and the cast truncates it. 1
            // picks Curtice, 2 picks Statz, and whatever else picks TriQuint.
            const int level = static_cast<int>(mv[kFGLevel]);
            if (level == 1) return CurticeCurrent(mv, area, vgs, vds);
            if (level == 2) return StatzCurrent(mv, area, vgs, vds);
            return TriquintCurrent(mv, area, vgs, vds);
        }
    }
    // The gate charges into blocks 0 and 1 with the two capacitances, and for
    // GaAsFETs the drain-source charge into block 2.
    void GateCharges(Record* r, const double* mv, int32_t block, double vgs, double vgd, double& capgs, double& capgd,
                     double& capds);

    SimulatorState& state_;
    const StateVectors states_;
    const double gmin_;
    const bool stamping_;
};

// Supplies the present charges in the state blocks and the capacitances that Load integrates.
// JFETs and level 1 GaAsFETs have two separate junction charges, each depending on its own
// voltage. At the other levels a single charge depends on both voltages, so its movement has to be
// divided between the two gate blocks.
template <class Kind>
void FetLoad<Kind>::GateCharges(Record* r, const double* mv, int32_t block, double vgs, double vgd, double& capgs,
                                double& capgd, double& capds) {
    const double area = r->area;
    capds = 0.0;
    if constexpr (!Kind::kGaas) {
        JunctionCharge(mv[kFJFcPb], &mv[kFJExtension], states_.Values(block), vgs, mv[kFJPb], mv[kFJM], 0.0, 0.0,
                       mv[kFJCgs] * area, 0.0, capgs, false);
        JunctionCharge(mv[kFJFcPb], &mv[kFJExtension], states_.Values(block + 1), vgd, mv[kFJPb], mv[kFJM], 0.0, 0.0,
                       mv[kFJCgd] * area, 0.0, capgd, false);
    } else {
        if (static_cast<int>(mv[kFGLevel]) == 1) {
            JunctionCharge(mv[kFGFcVbi], &mv[kFGExtension], states_.Values(block), vgs, mv[kFGVbi], mv[kFGM], 0.0, 0.0,
                           mv[kFGCgs] * area, 0.0, capgs, false);
            JunctionCharge(mv[kFGFcVbi], &mv[kFGExtension], states_.Values(block + 1), vgd, mv[kFGVbi], mv[kFGM], 0.0,
                           0.0, mv[kFGCgd] * area, 0.0, capgd, false);
        } else {
            const double alpha = mv[kFGAlpha];
            // A zero ALPHA gives 0 here instead of a division by zero; StatzGateCharge then
            // switches between vgs and vgd without smoothing.
            const double inverseAlpha = alpha != 0 ? 1.0 / alpha : 0.0;
            auto charge = [&](double a, double b) {
                return StatzGateCharge(a, b, mv[kFGVbi], inverseAlpha, mv[kFGVto], mv[kFGCgs] * area, mv[kFGCgd] * area,
                                       mv[kFGVdelta], mv[kFGVmax]);
            };
            const std::vector<double>& last = state_.LastSolution;
            const double vgsOld = At(last, r->gatePrime) - At(last, r->sourcePrime);
            const double vgdOld = At(last, r->gatePrime) - At(last, r->drainPrime);
            const GateCharge now = charge(vgs, vgd);
            double* qgs = states_.Values(block);
            double* qgd = states_.Values(block + 1);
            // There is no earlier charge at this point, so both blocks start from the same full
            // charge. Later points add increments to it, and the common offset drops out of the
            // charge differences.
            if (state_.IterationMode == kModeInitTransient) {
                qgs[1] = now.charge;
                qgd[1] = now.charge;
            }
            // Two paths lead from the old voltages to the new ones, moving vgs first or vgd first,
            // and each block takes the average of its share on both. With qOld = 1.0, qSd = 1.2,
            // qGd = 1.5 and now = 1.9, the gate-source block moves by 0.5 * (0.7 + 0.5) = 0.6 and
            // the gate-drain block by 0.5 * (0.4 + 0.2) = 0.3. Together that is 0.9, the change of
            // the whole charge, so none is created or lost.
            const double qSd = charge(vgsOld, vgd).charge;
            const double qGd = charge(vgs, vgdOld).charge;
            const double qOld = charge(vgsOld, vgdOld).charge;
            // The charge moved since the last point is shared by the junction
            // whose voltage moved it.
            qgs[0] = qgs[1] + 0.5 * (now.charge - qSd + qGd - qOld);
            qgd[0] = qgd[1] + 0.5 * (now.charge - qGd + qSd - qOld);
            capgs = now.cgs;
            capgd = now.cgd;
        }
        capds = mv[kFGCds] * area;
        const double vds = vgs - vgd;
        // CDS is a constant capacitance, so its charge is a plain product. The third block exists
        // because GaasfetKind asks for three.
        states_.Values(block + 2)[0] = capds * vds;
    }
}

// Evaluates one device and adds it to the equations. The mode picks the junction voltages, then
// either the stored result is reused or limiting, diodes, channel and charges are worked out
// afresh, and the stamps come last. The voltages are multiplied by polarity on the way in, so a
// device of polarity -1 runs through the same equations, and the currents are multiplied again on
// the way out.
template <class Kind>
void FetLoad<Kind>::Load(Record* r, int32_t block) {
    const double* mv = r->model->Values;
    const double p = r->polarity;
    const int32_t gate = Kind::Gate(r), drain = r->drainPrime, source = r->sourcePrime;
    const int32_t mode = state_.IterationMode;
    const bool dcPhase = state_.AnalysisPhase == kPhaseDc;
    const bool transientRun = state_.LoadAnalysis == kLoadTransient;
    const bool useIc = state_.UseInitialConditions != 0;
    const GlobalSettingValues& options = state_.Options;
    const double vto = Kind::kGaas ? mv[kFGVto] : mv[kFJVto];
    const double nvt = Kind::kGaas ? mv[kFGN] * mv[kFGVt] : mv[kFJVt];
    const double vcrit = Kind::kGaas ? mv[kFGVcrit] : mv[kFJVcrit];
    const double csat = (Kind::kGaas ? mv[kFGIs] : mv[kFJIs]) * r->area;
    const double gg = Kind::Gg(mv);
    const double gd = Kind::Gd(mv, r);
    const double gs = Kind::Gs(mv, r);

    auto voltages = [&](const std::vector<double>& v, double& vgs, double& vgd) {
        vgs = p * (At(v, gate) - At(v, source));
        vgd = p * (At(v, gate) - At(v, drain));
    };
    double vgs = 0.0, vgd = 0.0;
    switch (mode) {
    case kModeInitJunction: {
        const bool icPoint = Kind::kGaas ? transientRun && useIc : dcPhase && transientRun && useIc;
        if (icPoint) {
            // With icVgs = -1, icVds = 2 and polarity 1 this gives vgs = -1 and vgd = -3. Without
            // initial conditions an off device starts at 0 for both, and the others at -1, with
            // both gate diodes reverse-biased and vds zero.
            vgs = p * r->icVgs;
            vgd = vgs - p * r->icVds;
        } else if (!r->off) {
            vgs = -1.0;
            vgd = -1.0;
        }
        break;
    }
    case kModeInitFix:
        // An off device is held at zero volts in this mode while the others follow the solution.
        if (!r->off) voltages(state_.Solution, vgs, vgd);
        break;
    case kModeInitSmallSignal:
    case kModeInitTransient:
        vgs = r->vgs;
        vgd = r->vgd;
        break;
    case kModeInitPredictor: {
        double lastGs, lastGd, olderGs, olderGd;
        voltages(state_.LastSolution, lastGs, lastGd);
        voltages(state_.OlderSolution, olderGs, olderGd);
        // Limiting and the predicted currents are measured from the voltages in the record, so
        // these must first be set to the last solution.
        r->vgs = lastGs;
        r->vgd = lastGd;
        const double ratio = state_.StepRatio;
        // Straight-line extrapolation: with ratio = 0.5, a last vgs of -1.0 and an older one of
        // -1.2, the guess is -1.5 + 0.6 = -0.9, half of the previous change further on.
        vgs = (1.0 + ratio) * lastGs - ratio * olderGs;
        vgd = (1.0 + ratio) * lastGd - ratio * olderGd;
        break;
    }
    default: voltages(state_.Solution, vgs, vgd); break;
    }

    const bool evaluated = mode == kModeFloat || mode == kModeInitPredictor || (mode == kModeInitFix && !r->off);
    const double dvgs = vgs - r->vgs;
    const double dvgd = vgd - r->vgd;
    // First-order prediction of the gate and drain currents from the stored conductances. The
    // bypass compares it with the stored currents, the convergence test with the newly computed
    // ones. The change of vds is dvgs - dvgd.
    const double cghat = r->cg + r->ggd * dvgd + r->ggs * dvgs;
    const double cdhat = r->cd + (dvgs - dvgd) * r->gds + r->gm * dvgs - r->ggd * dvgd;

    bool bypassed = false;
    // Starts at 1 so that a JFET pass without limiting still counts as not converged and start
    // voltages are not taken for a solution. An off device in kModeInitFix is exempt from the test
    // below.
    int32_t limited = 1;
    double igs, igd, ggs, ggd, id, gm, gds;
    double igsDc = 0.0, igdDc = 0.0, idChannel = 0.0, idsCharge = 0.0;
    // Reuse needs both voltages and both predicted currents within tolerance. The predictor mode
    // is excluded, so its pass always makes a full evaluation.
    if (evaluated && mode != kModeInitPredictor && VoltageConverged(options, vgs, r->vgs) &&
        VoltageConverged(options, vgd, r->vgd) && CurrentConverged(options, cghat, r->cg) &&
        CurrentConverged(options, cdhat, r->cd)) {
        bypassed = true;
        vgs = r->vgs;
        vgd = r->vgd;
        igd = r->cgd;
        // The record keeps the sums cg = igs + igd and cd = id - igd, and its cgd is the
        // gate-drain current, not a capacitance. With igs = 1, igd = 2 and id = 10 it holds 3, 8
        // and 2, from which this line and the next recover 1 and 10.
        igs = r->cg - r->cgd;
        id = r->cd + r->cgd;
        ggs = r->ggs;
        ggd = r->ggd;
        gm = r->gm;
        gds = r->gds;
    } else {
        if (evaluated || Kind::kGaas) {
            int32_t l1 = 0, l2 = 0;
            // The diode law is exponential, so a large voltage step could throw the iteration far
            // off. Each junction is limited against its last value first, then the result is
            // limited again with regard to the threshold.
            vgs = LimitJunctionVoltage(vgs, r->vgs, nvt, vcrit, l1);
            vgd = LimitJunctionVoltage(vgd, r->vgd, nvt, vcrit, l2);
            limited = l1 || l2;
            vgs = LimitFetVoltage(vgs, r->vgs, vto);
            vgd = LimitFetVoltage(vgd, r->vgd, vto);
        }
        const double vds = vgs - vgd;
        GateDiode(vgs, csat, nvt, gmin_, igs, ggs);
        GateDiode(vgd, csat, nvt, gmin_, igd, ggd);
        // Saved before the charge currents are added to igs and igd, because the dissipated power
        // counts the conducting part alone.
        igsDc = igs;
        igdDc = igd;
        const Channel channel = ChannelCurrent(mv, r->area, vgs, vds);
        id = channel.id;
        idChannel = id;
        gm = channel.gm;
        gds = channel.gds;
        r->condition = channel.condition;

        if (state_.ComputeCharges) {
            double capgs = 0.0, capgd = 0.0, capds = 0.0;
            GateCharges(r, mv, block, vgs, vgd, capgs, capgd, capds);
            // While a transient's starting point is set from initial conditions, the charges are
            // evaluated but no charge current or conductance is added.
            const bool icStart = dcPhase && transientRun && useIc && mode != kModeInitSmallSignal;
            if (!icStart) {
                r->capgs = capgs;
                r->capgd = capgd;
                if constexpr (Kind::kGaas) r->capds = capds;
                // Copies the charges to the previous point before integrating, so the first step
                // sees no jump from stale history. The derivatives get the same copy afterwards,
                // once the integration has produced them.
                if (mode == kModeInitTransient)
                    for (int32_t k = 0; k < Kind::kBlocks; ++k)
                        states_.Values(block + k)[1] = states_.Values(block + k)[0];
                const IntegrationFormula& f = state_.Formula;
                double geq = 0.0;
                // Each call turns a charge block and its capacitance into an equivalent
                // conductance and a current in Derivatives. Both are added to the diode's, so
                // junction and capacitance are stamped as one branch.
                IntegrateConductance(f, states_, geq, block, capgs);
                ggs += geq;
                igs += states_.Derivatives(block)[0];
                IntegrateConductance(f, states_, geq, block + 1, capgd);
                ggd += geq;
                igd += states_.Derivatives(block + 1)[0];
                if constexpr (Kind::kGaas) {
                    IntegrateConductance(f, states_, geq, block + 2, capds);
                    gds += geq;
                    idsCharge = states_.Derivatives(block + 2)[0];
                    // The charge current joins id for the equations, while idChannel keeps the
                    // pure channel part for the power and pin terms.
                    id += idsCharge;
                }
                if (mode == kModeInitTransient)
                    for (int32_t k = 0; k < Kind::kBlocks; ++k)
                        states_.Derivatives(block + k)[1] = states_.Derivatives(block + k)[0];
            }
        }

        const double cg = igs + igd;
        const double cd = id - igd;
        if (!(r->off && mode == kModeInitFix)) {
            // A reference to the count in the simulator state, so the drain test runs only while
            // that count is still zero. A limited device is counted at once, because its currents
            // belong to other voltages than the solution asked for.
            int32_t& failures = state_.NonConvergedCount;
            if (limited) {
                ++failures;
                RecordFailure(state_.Failures, r, Kind::kJunction, 0.0, state_.Time);
            } else {
                if (CurrentDiverged(options, failures, cghat, cg))
                    RecordFailure(state_.Failures, r, Kind::kGate, cghat, state_.Time);
                if (failures == 0 && CurrentDiverged(options, failures, cdhat, cd))
                    RecordFailure(state_.Failures, r, Kind::kDrain, cdhat, state_.Time);
            }
        }
        r->vgs = vgs;
        r->vgd = vgd;
        r->cg = cg;
        r->cd = cd;
        r->cgd = igd;
        r->ggs = ggs;
        r->ggd = ggd;
        r->gm = gm;
        r->gds = gds;
        if (r->quantityRefs) {
            // Pin currents with the polarity restored. For a JFET they sum to zero: (igs + igd) +
            // (id - igd) - (id + igs).
            r->pinGate = p * (igs + igd);
            r->pinDrain = p * (id - igd);
            r->pinSource = Kind::kGaas ? -(idChannel + igs + idsCharge) : -p * (id + igs);
        }
    }

    const double vds = vgs - vgd;
    // Newton's linear model of a branch is conductance times voltage plus a constant, and these
    // are the constants. With polarity 1, igs = 0.001, ggs = 0.04 and vgs = 0.7, ceqgs is 0.001 -
    // 0.028 = -0.027. Polarity would enter a conductance twice and cancel, so the stamps carry
    // none. The three right-hand side terms sum to zero.
    const double ceqgd = p * (igd - ggd * vgd);
    const double ceqgs = p * (igs - ggs * vgs);
    const double cdreq = p * (id - gds * vds - gm * vgs);
    AddRhs(state_, gate, -(ceqgs + ceqgd));
    AddRhs(state_, drain, -(cdreq - ceqgd));
    AddRhs(state_, source, cdreq + ceqgs);

    // A bypassed device stamps as well: skipping it would leave the cursor on its entries and
    // shift the values of the devices after it.
    if (stamping_) {
        EntryCursor& k = state_.Cursor;
        if (Kind::kGaas && Kind::Branch(gg)) {
            k.Stamp(-gg);
            k.Stamp(-gg);
            k.Stamp(gg);
        }
        if (Kind::Branch(gd)) {
            k.Stamp(-gd);
            k.Stamp(-gd);
            k.Stamp(gd);
        }
        if (Kind::Branch(gs)) {
            k.Stamp(-gs);
            k.Stamp(-gs);
            k.Stamp(gs);
        }
        k.Stamp(-ggd);
        k.Stamp(-ggs);
        // The channel current depends on vgs, so gm enters the drain and source rows under the
        // gate and source columns with opposite signs, and the matrix is not symmetric.
        k.Stamp(gm - ggd);
        k.Stamp(-(gds + gm));
        k.Stamp(-(ggs + gm));
        k.Stamp(-gds);
        k.Stamp(ggd + ggs + (Kind::kGaas ? gg : 0.0));
        k.Stamp(ggd + gds + gd);
        k.Stamp(ggs + gds + gm + gs);
    }

    if (r->powerRefs) {
        // A bypassed device keeps the powers of its last full evaluation in the record, and they
        // are still added to the circuit totals below.
        if (!bypassed) {
            double pd = std::fabs(igsDc * vgs) + std::fabs(igdDc * vgd) + std::fabs(idChannel * vds);
            // Loss in a series resistance is I * I / g: 0.1 A through 0.5 S gives 0.02 W. The
            // Branch test keeps g = 0 out of the division.
            if (Kind::Branch(gd)) pd += r->pinDrain * r->pinDrain / gd;
            if (Kind::Branch(gs)) pd += r->pinSource * r->pinSource / gs;
            if (Kind::kGaas && Kind::Branch(gg)) pd += r->pinGate * r->pinGate / gg;
            double ps = 0.0;
            if (state_.ComputeCharges) {
                // Voltage times charge current is the power flowing into the capacitances, so it
                // can be negative while they discharge.
                ps = vgs * states_.Derivatives(block)[0] + vgd * states_.Derivatives(block + 1)[0];
                if (Kind::kGaas) ps += vds * states_.Derivatives(block + 2)[0];
            }
            PowerOf(*r)[kPowerDissipated] = pd;
            PowerOf(*r)[kPowerStored] = ps;
        }
        state_.Power.PowerDissipated += std::fabs(PowerOf(*r)[kPowerDissipated]);
        state_.Power.PowerStored += PowerOf(*r)[kPowerStored];
        if (PowerOf(*r)[kPowerDissipated] > r->powerRating) r->condition = kHot;
    }
}

// Gives each record its own run of consecutive state blocks in list order. The order must stay the
// same from pass to pass, or a device would integrate the charge of another. A record without
// model values or without enough blocks yields 101.
template <class Kind>
int LoadFets(SimulatorState& state) {
    using Record = typename Kind::Record;
    // A circuit without these transistors does not pay for placing their blocks.
    if (!state.Circuit || state.Circuit->devices.lists[Kind::kList].pool.count <= 0) return 0;
    const StateVectors states = state.States();
    int32_t block = FirstBlock(state, Kind::Descriptor());
    FetLoad<Kind> load(state);
    return ForEachRecord<Record>(state, Kind::kList, [&](Record* r) {
        if (!r->model || !r->model->Values || !BlocksAvailable(states, block, Kind::kBlocks)) return 101;
        load.Load(r, block);
        block += Kind::kBlocks;
        return 0;
    });
}

}  // namespace

// ---- channel currents (forward equations; EvaluateChannel mirrors vds < 0) ----------------

Channel JfetCurrent(const double* mv, double area, double vgs, double vds) {
    const double beta = mv[kFJBeta] * area;
    const double lambda = mv[kFJLambda];
    const double vto = mv[kFJVto];
    return EvaluateChannel(vgs, vds, [&](double a, double b) {
        Channel c;
        const double vgst = a - vto;
        if (vgst <= 0) return c;
        const double betap = beta * (1.0 + lambda * b);
        // The two regions meet without a step: with betap = 1 and vgst = 2, both give id = 4 and
        // gm = 4 at b = 2, and gds agrees as well.
        if (vgst <= b) {
            c.id = betap * vgst * vgst;
            c.gm = 2.0 * betap * vgst;
            c.gds = lambda * beta * vgst * vgst;
            c.condition = kSat;
        } else {
            c.id = betap * b * (2.0 * vgst - b);
            c.gm = 2.0 * betap * b;
            c.gds = 2.0 * betap * (vgst - b) + lambda * beta * b * (2.0 * vgst - b);
            c.condition = kLin;
        }
        return c;
    });
}

Channel CurticeCurrent(const double* mv, double area, double vgs, double vds) {
    const double beta = mv[kFGBeta] * area;
    const double lambda = mv[kFGLambda];
    const double alpha = mv[kFGAlpha];
    const double vto = mv[kFGVto];
    return EvaluateChannel(vgs, vds, [&](double a, double b) {
        Channel c;
        const double vgst = a - vto;
        if (vgst <= 0) return c;
        // t is tanh(alpha * b), and its derivative alpha * (1 - t * t) returns in gds. It
        // approaches 1 smoothly, so there is no border between linear and saturated operation and
        // the condition is just kOn.
        const double ep = JunctionExp(alpha * b);
        const double em = JunctionExp(-alpha * b);
        const double t = (ep - em) / (ep + em);
        const double lam = 1.0 + lambda * b;
        c.id = beta * lam * vgst * vgst * t;
        c.gm = 2.0 * beta * lam * vgst * t;
        c.gds = beta * vgst * vgst * (lambda * t + lam * alpha * (1.0 - t * t));
        c.condition = kOn;
        return c;
    });
}

Channel StatzCurrent(const double* mv, double area, double vgs, double vds) {
    const double beta = mv[kFGBeta] * area;
    const double lambda = mv[kFGLambda];
    const double alpha = mv[kFGAlpha];
    const double bcoef = mv[kFGB];
    const double vto = mv[kFGVto];
    return EvaluateChannel(vgs, vds, [&](double a, double b) {
        Channel c;
        const double vgst = a - vto;
        if (vgst <= 0) return c;
        const double den = 1.0 + bcoef * vgst;
        // Quadratic near the threshold, but closer to linear in vgst at high drive. With beta = 1,
        // B = 0.5 and vgst = 2, den is 2, g0 = 4 / 2 = 2 and dg0 = 2 * 3 / 4 = 1.5, by the
        // quotient rule.
        const double g0 = beta * vgst * vgst / den;
        const double dg0 = beta * vgst * (2.0 + bcoef * vgst) / (den * den);
        double tail, slope;
        CubicFactor(alpha, b, tail, slope, c.condition);
        const double lam = 1.0 + lambda * b;
        c.id = g0 * lam * tail;
        c.gm = dg0 * lam * tail;
        c.gds = g0 * (lambda * tail + lam * slope);
        return c;
    });
}

Channel TriquintCurrent(const double* mv, double area, double vgs, double vds) {
    const double beta = mv[kFGBeta] * area;
    const double alpha = mv[kFGAlpha];
    const double gamma = mv[kFGGamma];
    const double delta = mv[kFGDelta];
    const double qexp = mv[kFGQ];
    const double vto = mv[kFGVto];
    return EvaluateChannel(vgs, vds, [&](double a, double b) {
        Channel c;
        // The threshold falls with vds: for VTO = -2, gamma = 0.1 and b = 3 it is -2.3, so a gate
        // at -2.1 conducts with e = 0.2. Since e depends on b, gds gains the dpower * gamma term.
        // The test on e must come before the power and the division by e.
        const double e = a - (vto - gamma * b);
        if (e <= 0) return c;
        double tail, slope;
        CubicFactor(alpha, b, tail, slope, c.condition);
        const double power = std::pow(e, qexp);
        const double dpower = qexp * power / e;
        const double id0 = beta * power * tail;
        const double did0dvgs = beta * dpower * tail;
        const double did0dvds = beta * (dpower * gamma * tail + power * slope);
        // Feedback that lowers the current: id0 = 0.1, delta = 0.2 and b = 5 give d = 1.1 and id =
        // 0.0909. By the quotient rule gm is divided by d squared, and gds loses delta * id0 * id0
        // because b also stands in d itself.
        const double d = 1.0 + delta * b * id0;
        c.id = id0 / d;
        c.gm = did0dvgs / (d * d);
        c.gds = (did0dvds - delta * id0 * id0) / (d * d);
        return c;
    });
}

GateCharge StatzGateCharge(double vgs, double vgd, double vbi, double inverseAlpha, double vto, double cgs, double cgd,
                           double vdelta, double vmax) {
    GateCharge g;
    const double diff = vgs - vgd;
    // veff1 and veff2 are a softened maximum and minimum of vgs and vgd, so the charge passes
    // smoothly through vds = 0 when drain and source swap roles. With vgs = 0 and vgd = -3, an
    // inverseAlpha of 0 gives exactly 0 and -3, while 4 gives root = 5 and the values 1 and -4.
    const double root = std::sqrt(diff * diff + inverseAlpha * inverseAlpha);
    const double veff1 = 0.5 * (vgs + vgd + root);
    const double veff2 = 0.5 * (vgs + vgd - root);
    // Derivatives of the effective voltages; a zero root (vgs = vgd with no
    // 1/ALPHA) splits evenly.
    const double share = root > 0 ? diff / root : 0.0;
    const double dveff1dvgs = 0.5 * (1.0 + share);
    const double dveff1dvgd = 0.5 * (1.0 - share);
    const double dveff2dvgs = dveff1dvgd;
    const double dveff2dvgd = dveff1dvgs;
    const double above = veff1 - vto;
    const double root2 = std::sqrt(above * above + vdelta * vdelta);
    // A softened maximum of veff1 and vto, with vdelta setting the width of the transition. Far
    // below the threshold dvnew goes to 0, which leaves the cgd part of the charge alone.
    const double vnew = 0.5 * (veff1 + vto + root2);
    const double dvnew = root2 > 0 ? 0.5 * (1.0 + above / root2) : (above > 0 ? 1.0 : 0.0);
    // Beyond VMAX the depletion charge grows linearly with the slope it has there.
    const double vbiSafe = vbi > 0 ? vbi : 1e-50;
    const double limit = vnew > vmax ? vmax : vnew;
    // The floor keeps sq above zero, and so 1 / sq finite, when the limited voltage reaches or
    // passes VBI.
    const double depleted = MaxDouble(1.0 - limit / vbiSafe, 1e-50);
    const double sq = std::sqrt(depleted);
    double term = 2.0 * vbiSafe * (1.0 - sq);
    if (vnew > vmax) term += (vnew - vmax) / sq;
    // One expression serves both sides of VMAX, because limit freezes sq there. The capacitances
    // below are the chain-rule derivatives of g.charge, so a change to the charge needs the
    // matching change in them.
    const double dterm = 1.0 / sq;
    g.charge = cgs * term + cgd * veff2;
    g.cgs = cgs * dterm * dvnew * dveff1dvgs + cgd * dveff2dvgs;
    g.cgd = cgs * dterm * dvnew * dveff1dvgd + cgd * dveff2dvgd;
    return g;
}

int JfetLoads::Reserve(SimulatorState& state) { return ReserveFets<JfetKind>(state); }
int JfetLoads::Load(SimulatorState& state) { return LoadFets<JfetKind>(state); }
int GaasfetLoads::Reserve(SimulatorState& state) { return ReserveFets<GaasfetKind>(state); }
int GaasfetLoads::Load(SimulatorState& state) { return LoadFets<GaasfetKind>(state); }

// The facet set below keeps the address of this object, so it must last as long as the set does; a
// function-local static is built on first use and stays until the program ends.
JfetLoads& TheJfetLoads() {
    static JfetLoads loads;
    return loads;
}

GaasfetLoads& TheGaasfetLoads() {
    static GaasfetLoads loads;
    return loads;
}

const DeviceKindFacets& JfetKindFacets() {
    static const DeviceKindFacetSet facets(JfetDeviceKind(), &TheJfetLoads(), &JfetAcLoads(), &JfetNoiseSources());
    return facets;
}

const DeviceKindFacets& GaasfetKindFacets() {
    static const DeviceKindFacetSet facets(GaasfetDeviceKind(), &TheGaasfetLoads(), &GaasfetAcLoads(),
                                           &GaasfetNoiseSources());
    return facets;
}
