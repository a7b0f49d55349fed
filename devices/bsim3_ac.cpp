// The small-signal AC load and the noise sources of BSIM3 (LEVEL 8)
// MOSFETs, from the conductances, capacitances and charges their load kept at
// the bias point.
#include <cmath>

#include "compiler/bsim3.h"
#include "compiler/bsim3_record.h"
#include "compiler/compiled.h"
#include "compiler/mosfets.h"
#include "core/result.h"
#include "devices/acloads.h"
#include "devices/bsim3.h"
#include "devices/bsim3_params.h"
#include "devices/mosfets.h"
#include "devices/noise.h"
#include "engine/acload.h"
#include "engine/state.h"
#include "models/modelstmt.h"

namespace {

bool ba_Serves(const MosfetRecord& r) {
    return r.level == 8 && r.bsim3 && r.model && r.model->Values && IsBsim3ModelType(r.model->ModelType);
}

// The charge node's units: 1e-9 C of deficit per volt.
constexpr double kBaNqsScale = 1e-9;

bool ba_Nqs(const MosfetRecord& r) { return std::trunc(r.bsim3->nqsMod) == 1.0; }

// The deficit's share of the small signal (NQSMOD 1): its relaxation
// conductance, the drain's share and the derivatives of the relaxation
// current, as the load left them at the bias point.
struct ba_NqsTerms {
    double gtau, dxpart, sxpart;
    double gtg, gtd, gts, gtb;  // qdef x gtau against gate, drain, source, bulk
    double dxg, dxd, dxs, dxb;  // qdef x gtau x the drain share's derivatives
};

ba_NqsTerms ba_NqsValues(const MosfetRecord& r) {
    const Bsim3Block& b = *r.bsim3;
    ba_NqsTerms n{};
    if (!ba_Nqs(r)) return n;
    const double t1 = b.qdef * b.gtau;
    n = {b.gtau,           b.dxpart,         1.0 - b.dxpart,   b.gtg,           b.gtd, b.gts, b.gtb,
         t1 * b.ddxpartDg, t1 * b.ddxpartDd, t1 * b.ddxpartDs, t1 * b.ddxpartDb};
    return n;
}

// The capacitance coefficients of the device as connected, overlap and
// junction parts included (multiplied by omega by the caller).
struct ba_Caps {
    double ggb, gdb, gsb, bgb, bdb, bsb, dgb, ddb, dsb, sgb, sdb, ssb;
};

// With NQS the intrinsic capacitances reach the terminals only through the
// charge node: the overlap and junction parts stay.
ba_Caps ba_Capacitances(const MosfetRecord& r) {
    const Bsim3Block& b = *r.bsim3;
    const double cgd = b.cgdOverlap, cgs = b.cgsOverlap, cgb = b.cgbo;
    const double k = ba_Nqs(r) ? 0.0 : 1.0;
    const double cggb = k * b.cggb, cgdb = k * b.cgdb, cgsb = k * b.cgsb;
    const double cbgb = k * b.cbgb, cbdb = k * b.cbdb, cbsb = k * b.cbsb;
    const double cdgb = k * b.cdgb, cddb = k * b.cddb, cdsb = k * b.cdsb;
    ba_Caps c{};
    c.ggb = cggb + cgd + cgs + cgb;
    c.gdb = cgdb - cgd;
    c.gsb = cgsb - cgs;
    c.bgb = cbgb - cgb;
    c.bdb = cbdb - r.capbd;
    c.bsb = cbsb - r.capbs;
    c.ddb = cddb + r.capbd + cgd;
    c.sdb = -(cgdb + cbdb + cddb);
    c.dgb = cdgb - cgd;
    c.sgb = -(cggb + cbgb + cdgb + cgs);
    c.dsb = cdsb;
    c.ssb = r.capbs + cgs - (cgsb + cbsb + cdsb);
    return c;
}

// The channel's conductances by mode, as the DC load stamps them.
struct ba_Conductances {
    double Gm, Gmbs, FwdSum, RevSum;
    double gbbdp, gbbsp, gbdpg, gbdpdp, gbdpb, gbdpsp, gbspg, gbspdp, gbspb, gbspsp;
};

ba_Conductances ba_Channel(const MosfetRecord& r) {
    const Bsim3Block& b = *r.bsim3;
    ba_Conductances g{};
    if (r.mode >= 0) {
        g.Gm = r.gm, g.Gmbs = r.gmbs, g.FwdSum = g.Gm + g.Gmbs;
        g.gbbdp = -b.gbds;
        g.gbbsp = b.gbds + b.gbgs + b.gbbs;
        g.gbdpg = b.gbgs, g.gbdpdp = b.gbds, g.gbdpb = b.gbbs;
        g.gbdpsp = -(g.gbdpg + g.gbdpdp + g.gbdpb);
    } else {
        g.Gm = -r.gm, g.Gmbs = -r.gmbs, g.RevSum = -(g.Gm + g.Gmbs);
        g.gbbsp = -b.gbds;
        g.gbbdp = b.gbds + b.gbgs + b.gbbs;
        g.gbspg = b.gbgs, g.gbspsp = b.gbds, g.gbspb = b.gbbs;
        g.gbspdp = -(g.gbspg + g.gbspsp + g.gbspb);
    }
    return g;
}

class ba_AcLoads final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<MosfetRecord>(ac.State().Circuit, Bsim3DeviceKind().Facts().list, [&](MosfetRecord& r) {
            if (!ba_Serves(r)) return 0;
            const double w = ac.Omega();
            const ba_Caps c = ba_Capacitances(r);
            const ba_Conductances g = ba_Channel(r);
            const Bsim3Block& b = *r.bsim3;
            const int32_t G = r.gatePrime, D = r.drainPrime, S = r.sourcePrime, B = r.bulkPrime;
            ac.Imag(G, G, c.ggb * w);
            ac.Imag(B, B, -(c.bgb + c.bdb + c.bsb) * w);
            ac.Imag(D, D, c.ddb * w);
            ac.Imag(S, S, c.ssb * w);
            ac.Imag(G, B, -(c.ggb + c.gdb + c.gsb) * w);
            ac.Imag(G, D, c.gdb * w);
            ac.Imag(G, S, c.gsb * w);
            ac.Imag(B, G, c.bgb * w);
            ac.Imag(B, D, c.bdb * w);
            ac.Imag(B, S, c.bsb * w);
            ac.Imag(D, G, c.dgb * w);
            ac.Imag(D, B, -(c.dgb + c.ddb + c.dsb) * w);
            ac.Imag(D, S, c.dsb * w);
            ac.Imag(S, G, c.sgb * w);
            ac.Imag(S, B, -(c.sgb + c.sdb + c.ssb) * w);
            ac.Imag(S, D, c.sdb * w);
            ac.Real(B, B, r.gbd + r.gbs - b.gbbs);
            ac.Real(D, D, r.gds + r.gbd + g.RevSum + g.gbdpdp);
            ac.Real(S, S, r.gds + r.gbs + g.FwdSum + g.gbspsp);
            ac.Real(B, G, -b.gbgs);
            ac.Real(B, D, -r.gbd + g.gbbdp);
            ac.Real(B, S, -r.gbs + g.gbbsp);
            ac.Real(D, G, g.Gm + g.gbdpg);
            ac.Real(D, B, -r.gbd + g.Gmbs + g.gbdpb);
            ac.Real(D, S, -r.gds - g.FwdSum + g.gbdpsp);
            ac.Real(S, G, -g.Gm + g.gbspg);
            ac.Real(S, B, -r.gbs - g.Gmbs + g.gbspb);
            ac.Real(S, D, -r.gds - g.RevSum + g.gbspdp);
            ac.Conductance(r.drain, D, r.drainConductance);
            ac.Conductance(r.source, S, r.sourceConductance);
            ac.Conductance(r.gate, G, r.gateConductance);
            ac.Conductance(r.bulk, B, r.bulkConductance);
            if (ba_Nqs(r)) {
                // The charge node: 1e-9 d(qdef)/dt + gtau qdef = d(qcheq)/dt,
                // and the relaxation current out of the gate into drain and source.
                const ba_NqsTerms n = ba_NqsValues(r);
                const int32_t Q = r.extraNode;
                ac.Real(G, G, -n.gtg);
                ac.Real(G, D, -n.gtd);
                ac.Real(G, S, -n.gts);
                ac.Real(G, B, -n.gtb);
                ac.Real(D, G, n.dxpart * n.gtg + n.dxg);
                ac.Real(D, D, n.dxpart * n.gtd + n.dxd);
                ac.Real(D, S, n.dxpart * n.gts + n.dxs);
                ac.Real(D, B, n.dxpart * n.gtb + n.dxb);
                ac.Real(S, G, n.sxpart * n.gtg - n.dxg);
                ac.Real(S, D, n.sxpart * n.gtd - n.dxd);
                ac.Real(S, S, n.sxpart * n.gts - n.dxs);
                ac.Real(S, B, n.sxpart * n.gtb - n.dxb);
                ac.Real(Q, Q, n.gtau);
                ac.Imag(Q, Q, kBaNqsScale * w);
                ac.Real(D, Q, n.dxpart * n.gtau);
                ac.Real(S, Q, n.sxpart * n.gtau);
                ac.Real(G, Q, -n.gtau);
                ac.Real(Q, G, n.gtg);
                ac.Real(Q, D, n.gtd);
                ac.Real(Q, S, n.gts);
                ac.Real(Q, B, n.gtb);
                ac.Imag(Q, G, -b.cqgb * w);
                ac.Imag(Q, D, -b.cqdb * w);
                ac.Imag(Q, S, -b.cqsb * w);
                ac.Imag(Q, B, -b.cqbb * w);
            }
            return 0;
        });
    }

    int AcResults(AcStamps& ac) override {
        return ForEachRecord<MosfetRecord>(ac.State().Circuit, Bsim3DeviceKind().Facts().list, [&](MosfetRecord& r) {
            if (!ba_Serves(r)) return 0;
            const double w = ac.Omega();
            const ba_Caps c = ba_Capacitances(r);
            ResetAcPower(r);
            const int32_t G = r.gatePrime, D = r.drainPrime, S = r.sourcePrime, B = r.bulkPrime;
            ac.ConductanceResult(r, r.drain, D, r.drainConductance);
            ac.ConductanceResult(r, r.source, S, r.sourceConductance);
            ac.ConductanceResult(r, r.gate, G, r.gateConductance);
            ac.ConductanceResult(r, r.bulk, B, r.bulkConductance);
            ac.ConductanceResult(r, D, S, r.gds);
            ac.ConductanceResult(r, B, D, r.gbd);
            ac.ConductanceResult(r, B, S, r.gbs);
            const int32_t from = r.mode >= 0 ? S : D;
            const int32_t to = r.mode >= 0 ? D : S;
            ac.TransconductanceResult(r, G, from, to, from, ComplexNumber{r.gm, 0.0});
            ac.TransconductanceResult(r, B, from, to, from, ComplexNumber{r.gmbs, 0.0});
            // The capacitive branches as two-terminal parts of the
            // capacitance matrix: gate to drain, source and bulk, and the
            // bulk junctions.
            const double cgd = -c.gdb, cgs = -c.gsb;
            const double cgb = c.ggb - cgd - cgs;
            ac.SusceptanceResult(r, G, D, cgd * w);
            ac.SusceptanceResult(r, G, S, cgs * w);
            ac.SusceptanceResult(r, G, B, cgb * w);
            ac.SusceptanceResult(r, B, D, r.capbd * w);
            ac.SusceptanceResult(r, B, S, r.capbs * w);
            if (ba_Nqs(r)) {
                // The relaxation current, out of the gate into drain and source.
                const ba_NqsTerms n = ba_NqsValues(r);
                ac.TransconductanceResult(r, r.extraNode, 0, G, D, ComplexNumber{n.dxpart * n.gtau, 0.0});
                ac.TransconductanceResult(r, r.extraNode, 0, G, S, ComplexNumber{n.sxpart * n.gtau, 0.0});
            }
            return 0;
        });
    }
};

// The published strong-inversion flicker density of BSIM3.
double ba_StrongInversionNoise(const MosfetRecord& r, double vds, double frequency, double kelvin) {
    const Bsim3ModelIndex& x = Bsim3Indices();
    const Bsim3Block& b = *r.bsim3;
    const double* mv = r.model->Values;
    const double charge = 1.6021918e-19;
    const double invCharge = 6.241449993689894e18;
    const double cox = b.cox;
    const double leff = b.leff;
    const double leffsq = leff * leff;
    const double em = mv[x.em];
    const double esat = 2.0 * b.vsattemp / b.ueff;
    double delClm = 0.0;
    if (em > 0.0) {
        const double t0 = ((vds - b.vdseff) / b.litl + em) / esat;
        delClm = b.litl * std::log(std::fmax(t0, 1e-38));
    }
    const double effFreq = std::pow(frequency, mv[x.ef]);
    const double cd = std::fabs(Bsim3ChannelCurrent(r));
    const double t1 = charge * charge * 8.62e-5 * cd * kelvin * b.ueff;
    const double t2 = 1e8 * effFreq * b.abulk * cox * leffsq;
    const double n0 = cox * b.vgsteff * invCharge;
    const double nl = cox * b.vgsteff * (1.0 - b.abovVgst2Vtm * b.vdseff) * invCharge;
    const double noia = mv[x.noia], noib = mv[x.noib], noic = mv[x.noic];
    const double t3 = noia * std::log(std::fmax((n0 + 2e14) / (nl + 2e14), 1e-38));
    const double t4 = noib * (n0 - nl);
    const double t5 = noic * 0.5 * (n0 * n0 - nl * nl);
    const double t6 = 8.62e-5 * kelvin * cd * cd;
    const double t7 = 1e8 * effFreq * leffsq * b.weff;
    const double t8 = noia + noib * nl + noic * nl * nl;
    const double t9 = (nl + 2e14) * (nl + 2e14);
    return t1 / t2 * (t3 + t4 + t5) + t6 / t7 * delClm * t8 / t9;
}

class ba_Noise final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        const Bsim3ModelIndex& x = Bsim3Indices();
        Bsim3DeviceKind().ForEach(sink.State().Circuit, [&](MosfetRecord& r) {
            if (!ba_Serves(r)) return;
            const double* mv = r.model->Values;
            const double kelvin = mv[kBsim3SlotDeviceTemperature] + kNoiseKelvinOffset;
            sink.Thermal(kelvin, r.drainConductance, r.drainPrime, r.drain);
            sink.Thermal(kelvin, r.gateConductance, r.gatePrime, r.gate);
            sink.Thermal(kelvin, r.sourceConductance, r.sourcePrime, r.source);
            sink.Thermal(kelvin, r.bulkConductance, r.bulkPrime, r.bulk);
            const double f = sink.Frequency();
            const double ids = Bsim3ChannelCurrent(r);
            const Bsim3Block& b = *r.bsim3;
            double density = 0.0;
            if (r.model->Given && x.nlev >= 0 && r.model->Given[x.nlev]) {
                density = ba_NoiseLevel(r, static_cast<int>(std::trunc(mv[x.nlev])), f, kelvin);
            } else {
                const int noiMod = static_cast<int>(mv[x.noimod]);
                const double fourKT = 4.0 * kNoiseBoltzmann * kelvin;
                double thermal = 0.0, flicker = 0.0;
                if (noiMod == 2 || noiMod == 4) {
                    const double uq = std::fabs(b.ueff) * std::fabs(b.qinv);
                    const double leff2 = b.leff * b.leff;
                    thermal = fourKT * uq / (leff2 + uq * b.rds);
                } else {
                    thermal = fourKT * (2.0 / 3.0) * std::fabs(r.gm + r.gds + r.gmbs);
                }
                const double ef = std::pow(f, mv[x.ef]);
                if (noiMod == 2 || noiMod == 3) {
                    const double ssi = ba_StrongInversionNoise(r, std::fabs(r.vds), f, kelvin);
                    const double swi = mv[x.noia] * 8.62e-5 * kelvin * ids * ids / (b.weff * b.leff * ef * 4e36);
                    flicker = ssi + swi > 0 ? ssi * swi / (ssi + swi) : 0.0;
                } else {
                    flicker = mv[x.kf] * std::pow(std::fmax(std::fabs(ids), 1e-38), mv[x.af]) /
                              (ef * b.cox * b.leff * b.leff);
                }
                density = thermal + flicker;
            }
            sink.Add(std::sqrt(std::fmax(density, 0.0)), r.drainPrime, r.sourcePrime);
        });
        return kOk;
    }

private:
    // The SPICE-style noise equations chosen by NLEV.
    static double ba_NoiseLevel(const MosfetRecord& r, int nlev, double f, double kelvin) {
        const Bsim3ModelIndex& x = Bsim3Indices();
        const Bsim3Block& b = *r.bsim3;
        const double* mv = r.model->Values;
        const double thermal = 8.0 / 3.0 * kNoiseBoltzmann * kelvin * std::fabs(r.gm);
        const double kf = mv[x.kf], af = mv[x.af];
        const double cox = 3.453133e-11 / mv[x.tox];
        const double length = nlev == 0 ? b.leff * b.leff : b.weff * b.leff;
        const double coef = cox > 0 && length > 0 ? kf / (cox * length) : 0.0;
        if (nlev >= 2) return thermal + coef * r.gm * r.gm / (af != 1.0 ? std::pow(f, af) : f);
        return thermal + coef * std::pow(std::fabs(Bsim3ChannelCurrent(r)), af) / f;
    }
};

}  // namespace

AcKindLoads& Bsim3AcLoads() {
    static ba_AcLoads loads;
    return loads;
}

NoiseKindSources& Bsim3NoiseSources() {
    static ba_Noise sources;
    return sources;
}
