// The small-signal AC load and the noise sources of BSIM4 (LEVEL 14)
// MOSFETs, from the conductances, capacitances and operating point their
// load kept at the bias point.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "compiler/compiled.h"
#include "core/numbers.h"
#include "core/result.h"
#include "devices/bsim4.h"
#include "devices/mosfets.h"
#include "engine/acload.h"
#include "engine/noise.h"
#include "engine/state.h"
#include "models/modelstmt.h"

namespace {

bool b4a_Serves(const MosfetRecord& r) {
    return r.level == 14 && r.bsim4 && r.bsim4->work && r.model && r.model->Values &&
           IsBsim4ModelType(r.model->ModelType);
}

// The entries of an instance as its load settled them (settled here when no
// load has since its set-up): at every frequency the same.
const Bsim4StampMap& b4a_MapOf(MosfetRecord& r) {
    Bsim4StampMap& map = r.bsim4->work->stampMap;
    if (!map.built) Bsim4BuildStampMap(r, map);
    return map;
}

// The small-signal matrix of an instance at one frequency, entry by entry in
// the order its load reserved them.
struct b4a_Matrix {
    int count = 0;
    std::array<double, 82> g{}, c{};  // conductance and susceptance
};

b4a_Matrix b4a_MatrixAt(const MosfetRecord& r, const Bsim4StampMap& map, double omega) {
    const Bsim4Work& w = *r.bsim4->work;
    b4a_Matrix m;
    m.count = map.count;
    // The channel's own admittance g + jwC follows the bias with the
    // lag 1 / (1 + jw taunet).
    const double wt = omega * w.taunet, lag = 1.0 / (1.0 + wt * wt);
    for (size_t at = 0; at < static_cast<size_t>(m.count); ++at) {
        double g = w.acConductance[at];
        double c = w.acCapacitance[at] * omega;
        if (w.taunet > 0) {
            const double gi = w.acIntrinsicConductance[at], ci = w.acIntrinsicCapacitance[at] * omega;
            g += (gi + wt * ci) * lag - gi;
            c += (ci - wt * gi) * lag - ci;
        }
        m.g[at] = g;
        m.c[at] = c;
    }
    return m;
}

// The terminal (gate, drain, source, bulk) whose current a role's row
// carries: an inner node's row balances its terminal's; the charge node's
// row is no current.
constexpr int kB4aNoTerminal = -1;
constexpr int kB4aTerminalOf[kBsim4Roles] = {0, 1, 2, 3, 0, 1, 2, 3, kB4aNoTerminal, 0, 3, 3};

class b4a_AcLoads final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<MosfetRecord>(ac.State().Circuit, Bsim4DeviceKind().Facts().list, [&](MosfetRecord& r) {
            if (!b4a_Serves(r)) return 0;
            const Bsim4StampMap& map = b4a_MapOf(r);
            const b4a_Matrix m = b4a_MatrixAt(r, map, ac.Omega());
            for (size_t i = 0; i < static_cast<size_t>(m.count); ++i) {
                const int32_t row = map.nodes[map.roles[i].row], col = map.nodes[map.roles[i].col];
                if (m.g[i] != 0) ac.Real(row, col, m.g[i]);
                if (m.c[i] != 0) ac.Imag(row, col, m.c[i]);
            }
            return 0;
        });
    }

    int AcResults(AcStamps& ac) override {
        return ForEachRecord<MosfetRecord>(ac.State().Circuit, Bsim4DeviceKind().Facts().list, [&](MosfetRecord& r) {
            if (!b4a_Serves(r)) return 0;
            const Bsim4Work& w = *r.bsim4->work;
            const Bsim4SizeBlock& size = *w.size;
            ResetAcPower(r);
            const bool biased = size.rdsMod == 1;
            ac.ConductanceResult(r, r.drain, r.drainPrime, biased ? w.gdtot : size.drainConductance);
            ac.ConductanceResult(r, r.source, r.sourcePrime, biased ? w.gstot : size.sourceConductance);
            const int32_t from = w.mode >= 0 ? r.sourcePrime : r.drainPrime;
            const int32_t to = w.mode >= 0 ? r.drainPrime : r.sourcePrime;
            ac.ConductanceResult(r, r.drainPrime, r.sourcePrime, w.gds);
            ac.TransconductanceResult(r, r.gatePrime, from, to, from, ComplexNumber{w.gm, 0.0});
            ac.TransconductanceResult(r, r.bulkPrime, from, to, from, ComplexNumber{w.gmbs, 0.0});
            if (r.quantityRefs) TerminalCurrents(ac, r);
            return 0;
        });
    }

private:
    // The terminal currents from the rows of the whole matrix as stamped
    // (only for a device whose currents something reads). Two terminals
    // tied at one node with no series resistance between share the
    // elements of their rows, whose values the first role's entries hold:
    // that terminal then carries the currents of both.
    static void TerminalCurrents(const AcStamps& ac, MosfetRecord& r) {
        const Bsim4StampMap& map = b4a_MapOf(r);
        const b4a_Matrix m = b4a_MatrixAt(r, map, ac.Omega());
        ComplexNumber pins[4]{};
        for (size_t i = 0; i < static_cast<size_t>(m.count); ++i) {
            const int terminal = kB4aTerminalOf[map.roles[i].row];
            if (terminal == kB4aNoTerminal) continue;
            const ComplexNumber v = ac.V(map.nodes[map.roles[i].col]);
            pins[terminal].Add(ComplexNumber{m.g[i] * v.re - m.c[i] * v.im, m.g[i] * v.im + m.c[i] * v.re});
        }
        r.acIg = pins[0];
        r.acId = pins[1];
        r.acIs = pins[2];
        r.acIb = pins[3];
    }
};

// The holistic thermal noise's share factors: the drain's (TNOIA, base 0.577)
// and the gate's (TNOIB, base 0.37), both growing with velocity saturation.
double b4a_HolisticShare(const MosfetRecord& r, const char* coefficient, double base) {
    const Bsim4Work& w = *r.bsim4->work;
    const Bsim4SizeBlock& size = *w.size;
    const double t5 = (w.vgsteff / w.esatL) * (w.vgsteff / w.esatL);
    return base * (1.0 + t5 * r.model->Values[Bsim4Index(coefficient)] * size.leff);
}

}  // namespace

double Bsim4StrongInversionNoise(const MosfetRecord& r, double frequency, double kelvin) {
    const Bsim4Work& w = *r.bsim4->work;
    const Bsim4SizeBlock& size = *w.size;
    const double* mv = r.model->Values;
    const double em = mv[Bsim4Index("EM")];
    const double esat = 2.0 * size.vsattemp / w.ueff;
    const double vds = std::fabs(r.bsim4->now.vds);
    double delClm = 0.0;
    if (em > 0.0) {
        const double t0 = ((vds - w.vdseff) / size.litl + em) / esat;
        delClm = size.litl * std::log(std::fmax(t0, 1e-38));
    }
    const double effFreq = std::pow(frequency, mv[Bsim4Index("EF")]);
    const double cd = std::fabs(w.cd);
    const double leffsq = size.leff * size.leff;
    const double abovVgst2Vtm = w.abulk / (w.vgsteff + 2.0 * size.vtm);
    const double t1 = kNoiseCharge * kNoiseCharge * kNoiseBoltzmann * cd * kelvin * w.ueff;
    const double t2 = 1e10 * effFreq * w.abulk * size.coxe * leffsq;
    const double n0 = size.coxe * w.vgsteff / kNoiseCharge;
    const double nl = size.coxe * w.vgsteff * (1.0 - abovVgst2Vtm * w.vdseff) / kNoiseCharge;
    const double noia = mv[Bsim4Index("NOIA")], noib = mv[Bsim4Index("NOIB")], noic = mv[Bsim4Index("NOIC")];
    const double nstar = Bsim4NoiseNstar(w);
    const double t3 = noia * std::log(std::fmax((n0 + nstar) / (nl + nstar), 1e-38));
    const double t4 = noib * (n0 - nl);
    const double t5 = noic * 0.5 * (n0 * n0 - nl * nl);
    const double t6 = kNoiseBoltzmann * kelvin * cd * cd;
    const double t7 = 1e10 * effFreq * leffsq * size.weff * size.nf;
    const double t8 = noia + noib * nl + noic * nl * nl;
    const double t9 = (nl + nstar) * (nl + nstar);
    return t1 / t2 * (t3 + t4 + t5) + t6 / t7 * delClm * t8 / t9;
}

Bsim4NoiseDensities Bsim4ChannelNoise(const MosfetRecord& r, double frequency, double kelvin) {
    const Bsim4Work& w = *r.bsim4->work;
    const Bsim4SizeBlock& size = *w.size;
    const double* mv = r.model->Values;
    Bsim4NoiseDensities n;
    if (mv[Bsim4Index("TNOIMOD")] == 0) {
        const double rds = mv[Bsim4Index("RDSMOD")] == 0 ? w.rds : 0.0;
        const double t0 = w.ueff * std::fabs(Bsim4InversionCharge(w));
        n.thermal = 4.0 * kNoiseBoltzmann * kelvin * mv[Bsim4Index("NTNOI")] * t0 / (size.leff * size.leff + t0 * rds);
    } else {
        const double beta = b4a_HolisticShare(r, "TNOIA", 0.577), theta = b4a_HolisticShare(r, "TNOIB", 0.37);
        const double g0 = w.gm + w.gmbs + w.gds;
        const double g1 = beta * (w.gm + w.gmbs) + w.gds;
        n.thermal =
            w.idovvds > 0 ? 4.0 * kNoiseBoltzmann * kelvin * (g1 * g1 - theta * theta * g0 * g0) / w.idovvds : 0.0;
    }
    const double ef = std::pow(frequency, mv[Bsim4Index("EF")]);
    if (mv[Bsim4Index("FNOIMOD")] == 0) {
        n.flicker = mv[Bsim4Index("KF")] * std::pow(std::fmax(std::fabs(w.cd), 1e-38), mv[Bsim4Index("AF")]) /
                    (ef * size.coxe * size.leff * size.leff);
    } else {
        const double ssi = Bsim4StrongInversionNoise(r, frequency, kelvin);
        const double nstar = Bsim4NoiseNstar(w);
        const double swi = mv[Bsim4Index("NOIA")] * kNoiseBoltzmann * kelvin * w.cd * w.cd /
                           (size.weff * size.nf * size.leff * ef * 1e10 * nstar * nstar);
        n.flicker = ssi + swi > 0 ? ssi * swi / (ssi + swi) : 0.0;
    }
    return n;
}

namespace {

class b4a_Noise final : public NoiseKindSources {
    // The series resistances' thermal noise and one channel source by the
    // laws of the model's NLEV.
    static void AddNoiseLevelSources(NoiseSink& sink, const MosfetRecord& r, double kelvin) {
        const Bsim4Block& k = *r.bsim4;
        const Bsim4Work& w = *k.work;
        const Bsim4SizeBlock& size = *w.size;
        const double* mv = r.model->Values;
        sink.Thermal(kelvin, size.drainConductance, r.drainPrime, r.drain);
        sink.Thermal(kelvin, k.gateConductance, r.gatePrime, r.gate);
        sink.Thermal(kelvin, size.sourceConductance, r.sourcePrime, r.source);
        sink.Thermal(kelvin, k.grbpb, r.bulkPrime, r.bulk);
        const double nlev = mv[Bsim4Index("NLEV")];
        MosfetNoisePoint p;
        p.nlev = nlev >= 0 && nlev < 4 ? ClampToInt(nlev) : 2;
        p.nlevThreeThermal = true;
        p.kelvin = kelvin;
        p.cox = 3.453133e-11 / size.toxe;
        p.kf = mv[Bsim4Index("KF")];
        p.af = mv[Bsim4Index("AF")];
        p.gdsnoi = mv[Bsim4Index("GDSNOI")];
        p.gm = w.gm;
        p.id = w.cd;
        p.leff = size.leff;
        p.weff = size.weff * size.nf;
        const Bsim4Voltages& v = k.now;
        p.vgs = w.mode >= 0 ? v.vgs : v.vgs - v.vds;
        p.vth = w.von;
        p.vds = v.vds;
        p.vdsat = w.vdsat;
        // The channel's gain factor at the bias point (the load keeps no other).
        p.beta = w.ueff * size.coxe * size.weff * size.nf / size.leff;
        const MosfetChannelNoise n = MosfetNoiseLevelLaws(p, sink.Frequency());
        sink.Add(std::sqrt(std::fmax(n.thermal + n.flicker, 0.0)), r.drainPrime, r.sourcePrime);
    }

public:
    int AddNoiseSources(NoiseSink& sink) override {
        Bsim4DeviceKind().ForEach(sink.State().Circuit, [&](MosfetRecord& r) {
            if (!b4a_Serves(r)) return;
            const Bsim4Block& k = *r.bsim4;
            const Bsim4Work& w = *k.work;
            const Bsim4SizeBlock& size = *w.size;
            const double kelvin = size.vtm / 8.617087e-5;
            // A model that gives NLEV chooses the SPICE-style laws.
            if (Bsim4Given(*r.model, Bsim4Index("NLEV"))) {
                AddNoiseLevelSources(sink, r, kelvin);
                return;
            }
            // With RDSMOD the series resistances include the channel's ends.
            const bool biased = size.rdsMod != 0;
            double gd = biased ? w.gdtot : size.drainConductance, gs = biased ? w.gstot : size.sourceConductance;
            // The holistic model puts the gate-referred share of the channel
            // noise on the end that acts as the source.
            if (r.model->Values[Bsim4Index("TNOIMOD")] == 1 && w.idovvds > 0) {
                const double theta = b4a_HolisticShare(r, "TNOIB", 0.37);
                double& g = k.now.vds >= 0 ? gs : gd;
                g *= 1.0 + theta * theta * g / w.idovvds;
            }
            sink.Thermal(kelvin, gd, r.drainPrime, r.drain);
            sink.Thermal(kelvin, gs, r.sourcePrime, r.source);
            if (k.rgateMod == 1 || k.rgateMod == 2) sink.Thermal(kelvin, k.gateConductance, r.gatePrime, r.gate);
            if (k.rgateMod == 3) sink.Thermal(kelvin, k.gateConductance, k.gNodeMid, r.gate);
            if (k.rbodyMod) {
                sink.Thermal(kelvin, k.grbps, r.bulkPrime, k.sbNode);
                sink.Thermal(kelvin, k.grbpd, r.bulkPrime, k.dbNode);
                sink.Thermal(kelvin, k.grbpb, r.bulkPrime, r.bulk);
                sink.Thermal(kelvin, k.grbsb, r.bulk, k.sbNode);
                sink.Thermal(kelvin, k.grbdb, r.bulk, k.dbNode);
            }
            const Bsim4NoiseDensities n = Bsim4ChannelNoise(r, sink.Frequency(), kelvin);
            sink.Add(std::sqrt(std::fmax(n.thermal, 0.0)), r.drainPrime, r.sourcePrime);
            sink.Add(std::sqrt(std::fmax(n.flicker, 0.0)), r.drainPrime, r.sourcePrime);
            // Shot noise of the gate's tunnelling currents, by terminal as
            // connected (the channel's share by the mode's ends as computed).
            if (size.igcMod || size.igbMod) {
                const auto shot = [&](double current, int32_t node) {
                    sink.Add(std::sqrt(kNoiseShotFactor * std::fabs(current)), r.gatePrime, node);
                };
                shot(w.igs + w.igcs, r.sourcePrime);
                shot(w.igd + w.igcd, r.drainPrime);
                shot(w.igb, r.bulkPrime);
            }
        });
        return kOk;
    }
};

}  // namespace

AcKindLoads& Bsim4AcLoads() {
    static b4a_AcLoads loads;
    return loads;
}

NoiseKindSources& Bsim4NoiseSources() {
    static b4a_Noise sources;
    return sources;
}
