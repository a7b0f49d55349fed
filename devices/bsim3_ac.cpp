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

// The capacitance coefficients of the device as connected, overlap and
// junction parts included (multiplied by omega by the caller).
struct ba_Caps {
    double ggb, gdb, gsb, bgb, bdb, bsb, dgb, ddb, dsb, sgb, sdb, ssb;
};

ba_Caps ba_Capacitances(const MosfetRecord& r) {
    const Bsim3Block& b = *r.bsim3;
    const double cgd = b.cgdOverlap, cgs = b.cgsOverlap, cgb = b.cgbo;
    ba_Caps c{};
    c.ggb = b.cggb + cgd + cgs + cgb;
    c.gdb = b.cgdb - cgd;
    c.gsb = b.cgsb - cgs;
    c.bgb = b.cbgb - cgb;
    c.bdb = b.cbdb - r.capbd;
    c.bsb = b.cbsb - r.capbs;
    c.ddb = b.cddb + r.capbd + cgd;
    c.sdb = -(b.cgdb + b.cbdb + b.cddb);
    c.dgb = b.cdgb - cgd;
    c.sgb = -(b.cggb + b.cbgb + b.cdgb + cgs);
    c.dsb = b.cdsb;
    c.ssb = r.capbs + cgs - (b.cgsb + b.cbsb + b.cdsb);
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
    const double cd = std::fabs(r.cd);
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
                    const double swi = mv[x.noia] * 8.62e-5 * kelvin * r.cd * r.cd / (b.weff * b.leff * ef * 4e36);
                    flicker = ssi + swi > 0 ? ssi * swi / (ssi + swi) : 0.0;
                } else {
                    flicker = mv[x.kf] * std::pow(std::fmax(std::fabs(r.cd), 1e-38), mv[x.af]) /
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
        return thermal + coef * std::pow(std::fabs(r.cd), af) / f;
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
