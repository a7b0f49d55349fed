/*
 * Stamps the small-signal models of diodes, transistors, controlled sources, op-amps and ideal
 * lines into the complex AC equations, and turns the solved values into currents and powers in the
 * device records. Each loader pairs LoadAc, which needs the bias-point values already in the
 * records, with AcResults, which needs the solution for the same frequency. Both passes of a
 * transistor take their numbers from one value function, so the reported currents belong to the
 * circuit that was solved. The loaders hold no data: circuit, options and frequency come in
 * through AcStamps.
 */
#include "devices/acloads.h"

#include <cmath>

#include "compiler/compiled.h"
#include "compiler/depsources.h"
#include "core/result.h"
#include "engine/acload.h"
#include "engine/state.h"
#include "expr/devicelist.h"
#include "models/bjt_model.h"
#include "models/diode_model.h"
#include "models/jfet_model.h"

namespace {

// Model slots read here (the set-up at temperature leaves conductances in
// the resistance slots where it converts them).
constexpr int kAlDiodeRs = models::kDiI_rs;
constexpr int kAlBjtExcessPhase = models::kBjI_ptf;  // PTF in radians times TF
constexpr int kAlLateralPnp = 38;      // model type of a lateral PNP
// These slots are multiplied by the area in al_FetValues, so they must already hold conductances.
// The diode slot above is still a resistance, and al_DiodeSeries divides by it.
constexpr int kAlJfetGd = models::kJfI_rd, kAlJfetGs = models::kJfI_rs;
constexpr int kAlGaasGg = 10, kAlGaasGd = 11, kAlGaasGs = 12;
// Subtracting kAlPolyG from a record's sourceKind gives the controlled-source kind: 50 becomes 0
// and 52 becomes 2.
constexpr int32_t kAlPolyG = 50, kAlPolyE = 52;

// Has to pass before al_DiodeSeries, al_BipolarValues or al_FetValues is called, because those
// read the model's Values without a test of their own. The loaders return 101 when it fails.
bool al_HasModel(const ModelRecord* model) { return model != nullptr && model->Values != nullptr; }

void al_ResetPower(DeviceRecord& d) { ResetAcPower(d); }

// ---- diodes --------------------------------------------------------------------------------------

double al_DiodeSeries(const DiodeRecord& d) {
    // A result of 0 means there is no series branch, and the callers then skip it. That covers a
    // zero resistance, which could not be divided by, and an internal anode that is the anode
    // itself. With rs 2 and area 3 the conductance is 1.5, since a larger area lowers the
    // resistance.
    const double rs = d.model->Values[kAlDiodeRs];
    if (rs == 0 || d.internalAnode == d.anode) return 0.0;
    return d.area / rs;
}

// Models the diode as a conductance and a capacitance in parallel between the internal anode and
// the cathode, with an optional series conductance out to the anode pin.
class al_Diodes final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<DiodeRecord>(ac.State().Circuit, kListDiodes, [&](DiodeRecord& d) {
            if (!al_HasModel(d.model)) return 101;
            const int32_t a = d.internalAnode, k = d.cathode;
            // The capacitance becomes a susceptance by multiplying with the angular frequency, so
            // the junction admittance is gd + j xc. It goes in with plus signs on the diagonal and
            // minus signs off it.
            const double gd = d.gd, xc = d.cd * ac.Omega();
            ac.Real(k, k, gd);
            ac.Imag(k, k, xc);
            ac.Real(a, a, gd);
            ac.Imag(a, a, xc);
            ac.Real(k, a, -gd);
            ac.Imag(k, a, -xc);
            ac.Real(a, k, -gd);
            ac.Imag(a, k, -xc);
            // The series stamps depend only on the model: fixed while the matrix lives.
            if (const double gspr = al_DiodeSeries(d); gspr != 0.0) {
                ac.Real(a, a, gspr);
                ac.Real(d.anode, d.anode, gspr);
                ac.Real(a, d.anode, -gspr);
                ac.Real(d.anode, a, -gspr);
            }
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<DiodeRecord>(ac.State().Circuit, kListDiodes, [&](DiodeRecord& d) {
            if (!al_HasModel(d.model)) return 101;
            al_ResetPower(d);
            // The current returned for the series branch is dropped: the same current flows on
            // through the junction, and adding it to the pin current would count it twice.
            if (const double gspr = al_DiodeSeries(d); gspr != 0.0)
                ac.ConductanceResult(d, d.anode, d.internalAnode, gspr);
            const ComplexNumber conducted = ac.ConductanceResult(d, d.internalAnode, d.cathode, d.gd);
            const ComplexNumber displaced = ac.SusceptanceResult(d, d.internalAnode, d.cathode, d.cd * ac.Omega());
            // The pin current is the conducted part plus the capacitive part, both taken from the
            // internal anode towards the cathode.
            d.acPinCurrent = ComplexNumber{conducted.re + displaced.re, conducted.im + displaced.im};
            return 0;
        });
    }
};

// ---- bipolar transistors ---------------------------------------------------------------------------

// The small-signal values of one transistor at the present frequency.
struct al_Bipolar {
    // Matrix indices: the four outer nodes, then the inner collector, base and emitter behind
    // their series conductances, then the inner end of the substrate junction.
    int32_t c, b, e, s, cp, bp, ep, n;
    double gcpr, gepr, gpi, gmu, gm, go, gx, gsub;
    // Susceptances at the present frequency, except xgm, which is the imaginary part of the
    // transconductance and stays 0 without excess phase.
    double xcpi, xcmu, xcbx, xccs, xcmcb, xgm;
};

// Rebuilt from the record on every call, because the susceptances and the excess phase depend on
// omega. The record is not changed, so the turned gm never feeds into the next frequency.
al_Bipolar al_BipolarValues(const BipolarRecord& q, double omega) {
    al_Bipolar v{};
    v.c = q.collector;
    v.b = q.base;
    v.e = q.emitter;
    v.s = q.substrate;
    v.cp = q.collectorPrime;
    v.bp = q.basePrime;
    v.ep = q.emitterPrime;
    // A lateral PNP has its substrate junction at the base.
    v.n = q.modelKind == kAlLateralPnp ? q.basePrime : q.collectorPrime;
    v.gcpr = q.areaGc;
    v.gepr = q.areaGe;
    v.gpi = q.gpi;
    v.gmu = q.gmu;
    v.gm = q.gm;
    v.go = q.go;
    v.gx = q.gx;
    v.gsub = q.gsub;
    v.xcpi = q.capbe * omega;
    v.xcmu = q.capbc * omega;
    v.xcbx = q.capbx * omega;
    v.xccs = q.capcs * omega;
    v.xcmcb = q.geqcb * omega;
    const double td = q.model->Values[kAlBjtExcessPhase];
    // With a zero delay the turn would be by angle 0 and change nothing, so the sine and cosine
    // are skipped and xgm keeps its initial 0.
    if (td != 0.0) {
        const double arg = td * omega;
        // The sum gm + go is turned by -arg, and go is then taken off the real part again because
        // it is stamped separately. With gm 0.04, go 0 and arg at a quarter turn, gm becomes 0 and
        // xgm becomes -0.04. The imaginary part has to be set first, although g already holds the
        // sum, only in the sense that both lines must use this saved g and not the overwritten gm.
        const double g = v.gm + v.go;
        v.xgm = -g * std::sin(arg);
        v.gm = g * std::cos(arg) - v.go;
    }
    return v;
}

// Loads a transistor as outer pins joined by series conductances to an inner model, and reports
// its currents per outer pin.
class al_Bipolars final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<BipolarRecord>(ac.State().Circuit, kListBipolars, [&](BipolarRecord& q) {
            if (!al_HasModel(q.model)) return 101;
            const al_Bipolar v = al_BipolarValues(q, ac.Omega());
            const int32_t C = v.c, B = v.b, E = v.e, S = v.s, Cp = v.cp, Bp = v.bp, Ep = v.ep, N = v.n;
            // The transistor's 38 stamps, always all of them: one group.
            ac.Group(38, [&](auto& s) {
                // Over the whole group the entries of each row and of each column add up to zero,
                // because every element only carries current from one node to another. A changed
                // stamp needs its counterparts changed too, and an added or removed one changes
                // the count given to Group. For example, gmu appears as plus at (Cp, Cp) and (Bp,
                // Bp) and as minus at (Cp, Bp) and (Bp, Cp).
                s.Real(N, S, -v.gsub);
                s.Real(S, N, -v.gsub);
                s.Real(S, S, v.gsub);
                s.Real(N, N, v.gsub);
                s.Real(C, C, v.gcpr);
                s.Real(B, B, v.gx);
                s.Imag(B, B, v.xcbx);
                s.Real(E, E, v.gepr);
                s.Real(Cp, Cp, v.gmu + v.go + v.gcpr);
                // N equals Cp or Bp, so the substrate stamps land on entries that other stamps
                // also use; they rely on adding to an entry and not replacing it.
                s.Imag(N, N, v.xccs);
                s.Imag(Cp, Cp, v.xcbx + v.xcmu);
                s.Real(Bp, Bp, v.gx + v.gmu + v.gpi);
                s.Imag(Bp, Bp, v.xcmcb + v.xcmu + v.xcpi);
                s.Real(Ep, Ep, v.go + v.gm + v.gpi + v.gepr);
                s.Imag(Ep, Ep, v.xcpi + v.xgm);
                s.Real(C, Cp, -v.gcpr);
                s.Real(B, Bp, -v.gx);
                s.Real(E, Ep, -v.gepr);
                s.Real(Cp, C, -v.gcpr);
                // The transconductance makes the matrix unsymmetric: gm stands in the Bp column of
                // the Cp and Ep rows, with no matching entry in the Bp row.
                s.Real(Cp, Bp, v.gm - v.gmu);
                s.Imag(Cp, Bp, v.xgm - v.xcmu);
                s.Real(Cp, Ep, -v.gm - v.go);
                s.Imag(Cp, Ep, -v.xgm);
                s.Real(Bp, B, -v.gx);
                s.Real(Bp, Cp, -v.gmu);
                s.Imag(Bp, Cp, -v.xcmu - v.xcmcb);
                s.Real(Bp, Ep, -v.gpi);
                s.Imag(Bp, Ep, -v.xcpi);
                s.Real(Ep, E, -v.gepr);
                s.Real(Ep, Cp, -v.go);
                // This is the part of the base-to-emitter transcapacitance driven by the inner
                // collector. Its opposite is the -xcmcb at (Bp, Cp), so the current leaving one
                // node enters the other.
                s.Imag(Ep, Cp, v.xcmcb);
                s.Real(Ep, Bp, -v.gpi - v.gm);
                s.Imag(Ep, Bp, -v.xcpi - v.xgm - v.xcmcb);
                s.Imag(S, S, v.xccs);
                s.Imag(N, S, -v.xccs);
                s.Imag(S, N, -v.xccs);
                s.Imag(B, Cp, -v.xcbx);
                s.Imag(Cp, B, -v.xcbx);
            });
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<BipolarRecord>(ac.State().Circuit, kListBipolars, [&](BipolarRecord& q) {
            if (!al_HasModel(q.model)) return 101;
            const al_Bipolar v = al_BipolarValues(q, ac.Omega());
            al_ResetPower(q);
            // These number the entries of pins and are not matrix indices; the nodes themselves
            // are in v.
            enum : size_t { B, E, C, S };
            // The substrate junction's inner end: at the base of a lateral PNP.
            const size_t N = q.modelKind == kAlLateralPnp ? B : C;
            AcPinCurrents<4> pins;
            // The series branches are evaluated without being charged to a pin. Their current is
            // already the sum of the branches at the inner node behind them, so charging them as
            // well would double it.
            ac.ConductanceResult(q, v.c, v.cp, v.gcpr);
            ac.ConductanceResult(q, v.e, v.ep, v.gepr);
            // The base resistance as stamped (modulated at the bias point), so
            // that the currents are those of the solved circuit.
            ac.ConductanceResult(q, v.b, v.bp, v.gx);
            // Each branch current is charged to the pair of outer pins whose inner nodes it joins,
            // which gives the pin totals without a separate sum at every node.
            pins.Branch(B, E, ac.ConductanceResult(q, v.bp, v.ep, v.gpi));
            pins.Branch(B, C, ac.ConductanceResult(q, v.bp, v.cp, v.gmu));
            pins.Branch(C, E, ac.ConductanceResult(q, v.cp, v.ep, v.go));
            pins.Branch(N, S, ac.ConductanceResult(q, v.n, v.s, v.gsub));
            // The transconductance turned by the excess phase, and the
            // excess-phase transcapacitance from B' to E' driven by V(B') - V(C').
            pins.Branch(C, E, ac.TransconductanceResult(q, v.bp, v.ep, v.cp, v.ep, ComplexNumber{v.gm, v.xgm}));
            pins.Branch(B, E, ac.TransconductanceResult(q, v.bp, v.cp, v.bp, v.ep, ComplexNumber{0.0, v.xcmcb}));
            pins.Branch(B, E, ac.SusceptanceResult(q, v.bp, v.ep, v.xcpi));
            pins.Branch(B, C, ac.SusceptanceResult(q, v.bp, v.cp, v.xcmu));
            // This capacitance starts at the outer base and bypasses the base resistance, so it is
            // measured from v.b, while its current still belongs to the base and collector pins.
            pins.Branch(B, C, ac.SusceptanceResult(q, v.b, v.cp, v.xcbx));
            pins.Branch(N, S, ac.SusceptanceResult(q, v.n, v.s, v.xccs));
            q.acPinBase = pins.pin[B];
            q.acPinEmitter = pins.pin[E];
            q.acPinCollector = pins.pin[C];
            q.acPinSubstrate = pins.pin[S];
            return 0;
        });
    }
};

// ---- JFETs and GaAsFETs ---------------------------------------------------------------------------

struct al_Fet {
    // Outer and inner index of the gate, the drain and the source. Where outer and inner are
    // equal, the series element between them has no effect.
    int32_t g, gp, d, dp, s, sp;
    // Despite its name, rg is stamped as a conductance, like gdpr and gspr. The x values are
    // susceptances at the present frequency.
    double rg, gdpr, gspr, gm, gds, ggs, ggd, xgs, xgd, xds;
};

// A JFET has no separate inner gate here, so the gate index is given twice with a gate conductance
// of 0, and xds is 0 as well. This lets it share al_StampFet and al_FetResults with the GaAsFET.
// The initialiser is positional and must follow the field order of al_Fet.
al_Fet al_FetValues(const JfetRecord& r, double omega) {
    const double* mv = r.model->Values;
    return al_Fet{r.gate,
                  r.gate,
                  r.drain,
                  r.drainPrime,
                  r.source,
                  r.sourcePrime,
                  0.0,
                  mv[kAlJfetGd] * r.area,
                  mv[kAlJfetGs] * r.area,
                  r.gm,
                  r.gds,
                  r.ggs,
                  r.ggd,
                  r.capgs * omega,
                  r.capgd * omega,
                  0.0};
}

// Drain and source conductances grow with the area, whereas the gate conductance is taken from the
// model unscaled. Unlike the JFET, this one has its own inner gate and a drain-to-source
// capacitance.
al_Fet al_FetValues(const GaasfetRecord& r, double omega) {
    const double* mv = r.model->Values;
    // The gate conductance as the GaAsFET's DC load uses it, so that both
    // solve the same circuit.
    return al_Fet{r.gate,
                  r.gatePrime,
                  r.drain,
                  r.drainPrime,
                  r.source,
                  r.sourcePrime,
                  mv[kAlGaasGg],
                  mv[kAlGaasGd] * r.area,
                  mv[kAlGaasGs] * r.area,
                  r.gm,
                  r.gds,
                  r.ggs,
                  r.ggd,
                  r.capgs * omega,
                  r.capgd * omega,
                  r.capds * omega};
}

// Stamps either kind of FET. Rows and columns each add up to zero, as for the bipolar transistor,
// so a change to one entry needs its partners changed.
void al_StampFet(AcStamps& ac, const al_Fet& v) {
    const int32_t G = v.g, Gp = v.gp, D = v.d, Dp = v.dp, S = v.s, Sp = v.sp;
    // When Gp equals G, as for a JFET, the four rg stamps fall on one diagonal entry and cancel:
    // two plus and two minus.
    ac.Real(G, G, v.rg);
    ac.Real(G, Gp, -v.rg);
    ac.Real(Gp, G, -v.rg);
    ac.Real(D, D, v.gdpr);
    ac.Real(Gp, Gp, v.ggs + v.ggd + v.rg);
    ac.Imag(Gp, Gp, v.xgs + v.xgd);
    ac.Real(S, S, v.gspr);
    ac.Real(Dp, Dp, v.gds + v.ggd + v.gdpr);
    ac.Imag(Dp, Dp, v.xgd + v.xds);
    ac.Real(Sp, Sp, v.gm + v.gds + v.ggs + v.gspr);
    ac.Imag(Sp, Sp, v.xgs + v.xds);
    ac.Real(D, Dp, -v.gdpr);
    ac.Real(Gp, Dp, -v.ggd);
    ac.Imag(Gp, Dp, -v.xgd);
    ac.Real(Gp, Sp, -v.ggs);
    ac.Imag(Gp, Sp, -v.xgs);
    ac.Real(S, Sp, -v.gspr);
    ac.Real(Dp, D, -v.gdpr);
    // The channel current gm x (V(Gp) - V(Sp)) leaves the inner drain and enters the inner source.
    // Hence +gm here, -gm in the Sp column, and the opposite signs in the Sp row.
    ac.Real(Dp, Gp, v.gm - v.ggd);
    ac.Imag(Dp, Gp, -v.xgd);
    ac.Real(Dp, Sp, -v.gds - v.gm);
    ac.Real(Sp, Gp, -v.ggs - v.gm);
    ac.Imag(Sp, Gp, -v.xgs);
    ac.Real(Sp, S, -v.gspr);
    ac.Real(Sp, Dp, -v.gds);
    ac.Imag(Sp, Dp, -v.xds);
    ac.Imag(Dp, Sp, -v.xds);
}

// Works for both record types because they share the acPin fields, while the differences between
// them are already settled in al_Fet.
template <class Record>
void al_FetResults(AcStamps& ac, Record& r, const al_Fet& v) {
    al_ResetPower(r);
    enum : size_t { G, D, S };
    AcPinCurrents<3> pins;
    // The three series branches are not charged to pins; the branches at the inner nodes below
    // already add up to the same currents.
    ac.ConductanceResult(r, v.g, v.gp, v.rg);
    ac.ConductanceResult(r, v.d, v.dp, v.gdpr);
    ac.ConductanceResult(r, v.s, v.sp, v.gspr);
    pins.Branch(G, S, ac.ConductanceResult(r, v.gp, v.sp, v.ggs));
    pins.Branch(G, D, ac.ConductanceResult(r, v.gp, v.dp, v.ggd));
    pins.Branch(D, S, ac.ConductanceResult(r, v.dp, v.sp, v.gds));
    // The control pair is inner gate to inner source and the output runs from inner drain to inner
    // source, matching the gm stamps. The imaginary part is 0, since no excess phase is modelled
    // for a FET.
    pins.Branch(D, S, ac.TransconductanceResult(r, v.gp, v.sp, v.dp, v.sp, ComplexNumber{v.gm, 0.0}));
    pins.Branch(G, S, ac.SusceptanceResult(r, v.gp, v.sp, v.xgs));
    pins.Branch(G, D, ac.SusceptanceResult(r, v.gp, v.dp, v.xgd));
    pins.Branch(D, S, ac.SusceptanceResult(r, v.dp, v.sp, v.xds));
    r.acPinGate = pins.pin[G];
    r.acPinDrain = pins.pin[D];
    r.acPinSource = pins.pin[S];
}

// One loader for both FET kinds: the record type picks the al_FetValues overload, and kList names
// the circuit list to walk, which must hold records of that type.
template <class Record, int kList>
class al_Fets final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<Record>(ac.State().Circuit, kList, [&](Record& r) {
            if (!al_HasModel(r.model)) return 101;
            al_StampFet(ac, al_FetValues(r, ac.Omega()));
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<Record>(ac.State().Circuit, kList, [&](Record& r) {
            if (!al_HasModel(r.model)) return 101;
            al_FetResults(ac, r, al_FetValues(r, ac.Omega()));
            return 0;
        });
    }
};

// ---- dependent sources --------------------------------------------------------------------------------

// The result of a controlled source of kind 0..3 with a real gain: its
// output current into PG.
void al_ControlledResult(AcStamps& ac, DeviceRecord& d, int kind, double gain, int32_t cPlus, int32_t cMinus, int32_t s,
                         int32_t o, int32_t oPlus, int32_t oMinus) {
    // Starts at zero and is set to the current through the output. For a voltage output that is an
    // unknown of the equations, read with V from its branch index.
    ComplexNumber i{0.0, 0.0};
    switch (kind) {
    case kVoltageControlledCurrent:
        ac.TransconductanceResult(d, cPlus, cMinus, oPlus, oMinus, ComplexNumber{gain, 0.0});
        return;
    case kCurrentControlledCurrent:
        // Here s is the controlling branch, so its current times the gain is the output current.
        i = ac.V(s);
        i.Scale(gain);
        break;
    case kVoltageControlledVoltage: i = ac.V(s); break;
    // A current-controlled voltage source has its controlling branch in s, so the output current
    // is read from o instead.
    case kCurrentControlledVoltage: i = ac.V(o); break;
    default: return;
    }
    const ComplexNumber v = ac.Diff(oPlus, oMinus);
    // The complex product v x i, without a conjugate, and negated because it is filed as generated
    // power. With v = 1 + 2j and i = 3 + 4j the product is -5 + 10j, so 5 - 10j is added.
    ac.AddPower(d, kPowerGenerated, ComplexNumber{-(v.re * i.re - v.im * i.im), -(v.re * i.im + v.im * i.re)});
}

class al_LinearDependent final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return LinearDependentDeviceKind().ForEach(ac.State().Circuit, [&](LinearDependentRecord& s) {
            // Component types from 26 up map to kinds from 0 up. The record's branch and the index
            // after it are both handed over, so a source that needs two branch unknowns has them
            // side by side; al_ControlledResult is given the same two in the same order.
            ac.ControlledSource(s.componentType - 26, true, true, s.branch, s.branch + 1, s.controlPlus, s.controlMinus,
                                s.outPlus, s.outMinus, ComplexNumber{s.gain, 0.0});
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return LinearDependentDeviceKind().ForEach(ac.State().Circuit, [&](LinearDependentRecord& s) {
            al_ResetPower(s);
            al_ControlledResult(ac, s, s.componentType - 26, s.gain, s.controlPlus, s.controlMinus, s.branch,
                                s.branch + 1, s.outPlus, s.outMinus);
            return 0;
        });
    }
};

// A polynomial source is linearised at the bias point: each input adds its
// stored partial derivative as the gain of a controlled source.
void al_PolyInput(const PolySourceRecord& s, const PolyInput& input, int32_t& plus, int32_t& minus) {
    // A voltage input is controlled by a pair of nodes. A current input is controlled by one
    // branch unknown, which is returned in plus.
    if (s.sourceKind == kAlPolyG || s.sourceKind == kAlPolyE) {
        plus = input.positive;
        minus = input.negative;
    } else {
        // The branch index is read through the pointer at each call, and an input without a branch
        // gives 0, the index this code also uses for ground.
        plus = input.branch ? *input.branch : 0;
        minus = 0;
    }
}

class al_PolySources final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return PolySourceDeviceKind().ForEach(ac.State().Circuit, [&](PolySourceRecord& s) {
            const int kind = s.sourceKind - kAlPolyG;
            // The output branch's incidence once, whatever the number of
            // inputs (a constant polynomial still drives its branch).
            if (kind == kVoltageControlledVoltage || kind == kCurrentControlledVoltage)
                ac.Branch(s.branch, s.outPlus, s.outMinus);
            // Inputs are numbered from 1, so entry 0 is not visited. The second test keeps the
            // index inside the vector: with a count of 2, three entries are needed for both
            // inputs, and with two entries only input 1 is used.
            for (int i = 1; i <= s.inputCount && static_cast<size_t>(i) < s.inputs.size(); ++i) {
                const PolyInput& input = s.inputs[static_cast<size_t>(i)];
                int32_t plus = 0, minus = 0;
                al_PolyInput(s, input, plus, minus);
                // Both flags are false, unlike for a linear source, because the output branch was
                // stamped once above and must not be repeated for every input. The input's plus
                // also serves as the controlling branch for current-controlled kinds.
                ac.ControlledSource(kind, false, false, plus, s.branch, plus, minus, s.outPlus, s.outMinus,
                                    ComplexNumber{input.gain, 0.0});
            }
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return PolySourceDeviceKind().ForEach(ac.State().Circuit, [&](PolySourceRecord& s) {
            const int kind = s.sourceKind - kAlPolyG;
            al_ResetPower(s);
            if (kind == kVoltageControlledVoltage || kind == kCurrentControlledVoltage) {
                // A voltage output has one branch current however many inputs drive it, so its
                // power is taken once and not per input. Passing the current-controlled kind for
                // both makes the current come from s.branch; the gain and control arguments are
                // not used on that path.
                al_ControlledResult(ac, s, kCurrentControlledVoltage, 0.0, 0, 0, 0, s.branch, s.outPlus, s.outMinus);
                return 0;
            }
            for (int i = 1; i <= s.inputCount && static_cast<size_t>(i) < s.inputs.size(); ++i) {
                const PolyInput& input = s.inputs[static_cast<size_t>(i)];
                int32_t plus = 0, minus = 0;
                al_PolyInput(s, input, plus, minus);
                // For current outputs every input contributes its own current, and the powers of
                // these contributions add up in the record, which is why the reset stands before
                // the loop.
                al_ControlledResult(ac, s, kind, input.gain, plus, minus, plus, s.branch, s.outPlus, s.outMinus);
            }
            return 0;
        });
    }
};

// ---- OPAMP stages -------------------------------------------------------------------------------------

struct al_Stage {
    // One transconductance stage: input pair a and b, and the node it drives against ground.
    int32_t a, b, out;
};

// Calls each once per stage, so a level 2 record is passed three times and a record of another
// level not at all. A nonzero code from a stage skips the remaining stages of that record.
template <class Each>
int al_EachStage(SimulatorState& state, Each each) {
    return ForEachRecord<OpampRecord>(state.Circuit, kListOpamps, [&](OpampRecord& r) {
        if (r.level == 1) return each(r, al_Stage{r.plus, r.minus, r.output});
        if (r.level == 2) {
            // The first stage takes the difference of the inputs; the next two each take the
            // previous output against ground, index 0, and the last drives the output node.
            const al_Stage stages[3] = {{r.plus, r.minus, r.stage1}, {r.stage1, 0, r.stage2}, {r.stage2, 0, r.output}};
            for (const al_Stage& stage : stages)
                if (int rc = each(r, stage)) return rc;
        }
        return 0;
    });
}

class al_Opamps final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return al_EachStage(ac.State(), [&](OpampRecord& r, const al_Stage& stage) {
            // The gain is negative because the stage pushes current into its output node when a is
            // above b, whereas a positive entry stands for current leaving the node.
            ac.Transadmittance(stage.out, 0, stage.a, stage.b, ComplexNumber{-r.transconductance, 0.0});
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        // Done in a pass of its own because the stage callback runs three times for a level 2
        // record; a reset inside it would wipe out the results of the earlier stages.
        ForEachRecord<OpampRecord>(ac.State().Circuit, kListOpamps, [&](OpampRecord& r) {
            al_ResetPower(r);
            return 0;
        });
        return al_EachStage(ac.State(), [&](OpampRecord& r, const al_Stage& stage) {
            // The output pair is given from ground to the output with a positive gain, which is
            // the same current as the negated gain from output to ground in LoadAc.
            ac.TransconductanceResult(r, stage.a, stage.b, 0, stage.out, ComplexNumber{r.transconductance, 0.0});
            return 0;
        });
    }
};

// ---- ideal transmission lines -------------------------------------------------------------------------

class al_IdealLines final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        const double rmin = ac.State().Options.rmin;
        return ForEachRecord<IdealLineRecord>(ac.State().Circuit, kListIdealLines, [&](IdealLineRecord& l) {
            // The lower bound rmin keeps a zero or very small impedance from giving an unbounded
            // conductance. An impedance of 50 above that bound gives 0.02.
            const double g = 1.0 / std::fmax(l.impedance, rmin);
            // The factor e = er + j ei is a pure phase lag of omega times the delay, with
            // magnitude 1, so the line is lossless. A delay of 1 ns at 250 MHz is a quarter turn:
            // er is 0 and ei is -1.
            const double er = std::cos(-ac.Omega() * l.delay), ei = std::sin(-ac.Omega() * l.delay);
            const int32_t a1 = l.portAPlus, b1 = l.portAMinus, i1 = l.internalA, k1 = l.branchA;
            const int32_t a2 = l.portBPlus, b2 = l.portBMinus, i2 = l.internalB, k2 = l.branchB;
            // The characteristic impedance of each port sits between its plus node and its
            // internal node, so V(A) - V(I) is the impedance times the port current.
            ac.Real(a1, a1, g);
            ac.Real(i1, i1, g);
            ac.Real(a1, i1, -g);
            ac.Real(i1, a1, -g);
            ac.Conductance(a2, i2, g);
            // Each port's source carries the wave that left the other port a
            // delay ago: e x (V(A) - V(B) + Z0 I) of the far end.
            auto row = [&](int32_t k, int32_t i, int32_t b, int32_t farA, int32_t farB, int32_t farI) {
                ac.Real(k, farA, -er);
                ac.Imag(k, farA, -ei);
                ac.Real(k, farB, er);
                ac.Imag(k, farB, ei);
                ac.Branch(k, i, b);
                // The far plus node is stamped a second time on purpose. Together the entries give
                // -e x (2 V(A) - V(B) - V(I)), which is V(A) - V(B) plus the drop V(A) - V(I)
                // across the impedance.
                ac.Real(k, farA, -er);
                ac.Imag(k, farA, -ei);
                ac.Real(k, farI, er);
                ac.Imag(k, farI, ei);
            };
            // Each port's row refers to the other port's nodes, so the two calls are mirror images
            // and must be changed together.
            row(k1, i1, b1, a2, b2, i2);
            row(k2, i2, b2, a1, b1, i1);
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<IdealLineRecord>(ac.State().Circuit, kListIdealLines, [&](IdealLineRecord& l) {
            al_ResetPower(l);
            // Complex product of the port voltage and its branch current, without a conjugate, as
            // in al_ControlledResult.
            const auto port = [&](int32_t p, int32_t n, int32_t k) {
                const ComplexNumber v = ac.Diff(p, n), i = ac.V(k);
                return ComplexNumber{v.re * i.re - v.im * i.im, v.re * i.im + v.im * i.re};
            };
            ComplexNumber s = port(l.portAPlus, l.portAMinus, l.branchA);
            s.Add(port(l.portBPlus, l.portBMinus, l.branchB));
            // The powers of both ports are added first and filed together as stored power, since
            // an ideal line has no loss of its own.
            ac.AddPower(l, kPowerStored, s);
            return 0;
        });
    }
};

}  // namespace

// This and the functions after it hand out one shared loader per kind, built at the first call and
// alive until the program ends. Callers get a reference and must not delete it.
AcKindLoads& DiodeAcLoads() {
    static al_Diodes loads;
    return loads;
}
AcKindLoads& BipolarAcLoads() {
    static al_Bipolars loads;
    return loads;
}
AcKindLoads& JfetAcLoads() {
    static al_Fets<JfetRecord, kListJfets> loads;
    return loads;
}
AcKindLoads& GaasfetAcLoads() {
    static al_Fets<GaasfetRecord, kListGaasfets> loads;
    return loads;
}
AcKindLoads& LinearDependentAcLoads() {
    static al_LinearDependent loads;
    return loads;
}
AcKindLoads& PolySourceAcLoads() {
    static al_PolySources loads;
    return loads;
}
AcKindLoads& OpampAcLoads() {
    static al_Opamps loads;
    return loads;
}
AcKindLoads& IdealLineAcLoads() {
    static al_IdealLines loads;
    return loads;
}
