// The BSIM1 and BSIM2 drain current, threshold, saturation voltage and
// intrinsic charges at one bias, with their derivatives. Each equation is
// written once on values that carry their derivatives by vgs, vds and vbs, so
// the conductances and capacitances are those of the current and charges.
#include <algorithm>
#include <cmath>

#include "compiler/bsim12.h"
#include "devices/bsim12.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

B12Value exp(const B12Value& a) {
    const double e = ClampedExp(a.v);
    return B12Chain(a, e, e);
}

namespace {

using V = B12Value;

V be_Max(const V& a, double floor) { return a.v < floor ? V(floor) : a; }

// The capacitances of one charge: by vgs, vds and (the source column) minus
// the sum of all three; the evaluators' charges depend on differences only.
void be_Charges(const V& qg, const V& qb, const V& qd, Bsim12Charges& c) {
    c.qg = qg.v;
    c.qb = qb.v;
    c.qd = qd.v;
    c.cggb = qg.dg;
    c.cgdb = qg.dd;
    c.cgsb = -(qg.dg + qg.dd + qg.db);
    c.cbgb = qb.dg;
    c.cbdb = qb.dd;
    c.cbsb = -(qb.dg + qb.dd + qb.db);
    c.cdgb = qd.dg;
    c.cddb = qd.dd;
    c.cdsb = -(qd.dg + qd.dd + qd.db);
}

// The published BSIM charge model: accumulation, depletion, and the
// inversion charges of the linear and saturated channel with the 40/60 or
// 0/100 partition of the channel charge; the region code it gives.
int be_ChargeModel(const V& VGS, const V& VDS, const V& VBS, const V& vthBody, const V& a, double vfb, double phi,
                   double k1, double coxWL, bool fortySixty, int region, Bsim12Charges& out) {
    const double vds = VDS.v;
    const V vgb = VGS - VBS;
    const V vgstCharge = VGS - vthBody;
    V qg, qb, qd;
    if (vgb.v < vfb) {
        qg = coxWL * (vgb - vfb);
        qb = -qg;
        region = 10;
    } else if (vgstCharge.v <= 0) {
        qg = coxWL * k1 * k1 * 0.5 * (-1.0 + sqrt(1.0 + 4.0 * (vgb - vfb) / (k1 * k1)));
        qb = -qg;
        region = 9;
    } else {
        const V vdsatCharge = vgstCharge / a;
        if (vds < vdsatCharge.v) {
            const V arg = vgstCharge - 0.5 * a * VDS;
            const V vds2 = VDS * VDS;
            qg = coxWL * (VGS - vfb - phi - 0.5 * VDS + a * vds2 / (12.0 * arg));
            qb = -coxWL * (vthBody - vfb - phi + (1.0 - a) * 0.5 * VDS - (1.0 - a) * a * vds2 / (12.0 * arg));
            if (fortySixty) {
                const V t = vgstCharge * vgstCharge / 6.0 - a * VDS * vgstCharge / 8.0 + a * a * vds2 / 40.0;
                qd = -coxWL * (0.5 * vgstCharge - 0.5 * a * VDS + a * VDS * t / (arg * arg));
            } else {
                qd = -coxWL * (0.5 * vgstCharge - 0.75 * a * VDS + 0.125 * a * a * vds2 / arg);
            }
        } else {
            qg = coxWL * (VGS - vfb - phi - vdsatCharge / 3.0);
            qb = -coxWL * (vthBody - vfb - phi + (1.0 - a) * vdsatCharge / 3.0);
            qd = fortySixty ? -coxWL * vgstCharge * (4.0 / 15.0) : V(0);
        }
    }
    be_Charges(qg, qb, qd, out);
    return region;
}

}  // namespace

double Bsim12ThermalVoltage(const Bsim12Record& r) {
    const double n = r.model->Values[kB12N];
    return n > 0 ? r.nvt / n : r.nvt;
}

Bsim12Result Bsim1Evaluate(double vds, double vbs, double vgs, const Bsim12Record& r, bool charges) {
    Bsim12Result out;
    const double* p = r.size.data();
    const double* m = r.model->Values;
    const V VGS(vgs, 1, 0, 0), VDS(vds, 0, 1, 0), VBS(vbs, 0, 0, 1);
    const double vt = Bsim12ThermalVoltage(r);
    const double vdd = m[kB1Vdd];
    const double phi = p[kB1Phi];

    const V vpb = vbs < 0 ? phi - VBS : V(phi);
    const V sqrtVpb = sqrt(vpb);
    V eta = p[kB1Eta] + p[kB1X2e] * VBS + p[kB1X3e] * (VDS - vdd);
    if (eta.v < 0) eta = V(0);
    if (eta.v > 1) eta = V(1);
    const V vthBody = p[kB1Vfb] + phi + p[kB1K1] * sqrtVpb - p[kB1K2] * vpb;
    const V vth = vthBody - eta * VDS;
    const V g = 1.0 - 1.0 / (1.744 + 0.8364 * vpb);
    V a = 1.0 + 0.5 * g * p[kB1K1] / sqrtVpb;
    if (a.v < 1) a = V(1);

    V ugs = p[kB1U0] + p[kB1X2u0] * VBS;
    if (ugs.v < 0) ugs = V(0);
    V uds = p[kB1U1] + p[kB1X2u1] * VBS + p[kB1X3u1] * (VDS - vdd);
    if (uds.v < 0) uds = V(0);
    uds = uds / (r.leff * 1e6);

    // The gain factor moves from its value at vds = 0 to its value at VDD
    // along a parabola that meets the slope X3MS there.
    const V betaZero = p[kB1Muz] + p[kB1X2mz] * VBS;
    const V betaVdd = p[kB1Mus] + p[kB1X2ms] * VBS;
    const double x3ms = p[kB1X3ms];
    V beta0;
    if (vdd <= 0) {
        beta0 = betaZero;
    } else if (vds <= vdd) {
        const V rise = betaVdd - betaZero;
        const V c1 = 2.0 * rise / vdd - x3ms;
        const V c2 = (x3ms * vdd - rise) / (vdd * vdd);
        beta0 = betaZero + c1 * VDS + c2 * VDS * VDS;
    } else {
        beta0 = betaVdd + x3ms * (VDS - vdd);
    }

    const V vgst = VGS - vth;
    V current(0);
    V vdsat(0);
    if (vgst.v <= 0) {
        out.region = 3;
    } else {
        const V vc = uds * vgst / a;
        const V k = 0.5 * (1.0 + vc + sqrt(1.0 + 2.0 * vc));
        vdsat = vgst / (a * sqrt(k));
        const V mobility = 1.0 + ugs * vgst;
        if (vds < vdsat.v) {
            current = beta0 / mobility * (vgst * VDS - 0.5 * a * VDS * VDS) / (1.0 + uds * VDS);
            out.region = 6;
        } else {
            current = beta0 * vgst * vgst / (2.0 * a * k * mobility);
            out.region = 1;
        }
    }
    if (p[kB1N0] < 200) {
        const V n = be_Max(p[kB1N0] + p[kB1Nb] * VBS + p[kB1Nd] * VDS, 0.5);
        const V limit = 4.5 * vt * vt * beta0;
        const V rise = 6.04965 * vt * vt * beta0 * exp(vgst / (n * vt)) * (1.0 - exp(-VDS / vt));
        current += limit * rise / (limit + rise);
    }
    out.current = std::max(current.v, 0.0);
    out.gm = std::max(current.dg, 0.0);
    out.gds = std::max(current.dd, 0.0);
    out.gmb = std::max(current.db, 0.0);
    out.von = vth.v;
    out.vdsat = vdsat.v;
    if (!charges) return out;

    out.region = be_ChargeModel(VGS, VDS, VBS, vthBody, a, p[kB1Vfb], phi, p[kB1K1], r.cox * r.weff * r.leff * 1e4,
                                m[kB1Xpart] < 1, out.region, out.charges);
    return out;
}

Bsim12Result Bsim2Evaluate(double vds, double vbs, double vgs, const Bsim12Record& r, bool charges) {
    Bsim12Result out;
    const double* p = r.size.data();
    const double* m = r.model->Values;
    vbs = std::max(vbs, m[kB2Vbb2]);
    vgs = std::min(vgs, m[kB2Vgg2]);
    vds = std::min(vds, m[kB2Vdd2]);
    const V VGS(vgs, 1, 0, 0), VDS(vds, 0, 1, 0), VBS(vbs, 0, 0, 1);
    const double vt = m[kB2Vt];
    const double vdd = m[kB2Vdd];
    const double phi = p[kB2Phi];

    // Beyond flat band in forward bias the root of PHI - vbs goes over into
    // PHI^1.5 / (PHI + vbs/2), which keeps its slope and never vanishes.
    const V sqrtVpb = vbs <= 0 ? sqrt(phi - VBS) : p[kB2Phi15] / (phi + 0.5 * VBS);
    const V vpb = sqrtVpb * sqrtVpb;
    const V eta = p[kB2Eta0] + p[kB2Etab] * VBS;
    const V vthBody = p[kB2Vfb] + phi + p[kB2K1] * sqrtVpb - p[kB2K2] * vpb;
    const V vth = vthBody - eta * VDS;
    const V g = 1.0 - 1.0 / (1.744 + 0.8364 * vpb);
    V a = 1.0 + 0.5 * g * p[kB2K1] / sqrtVpb;
    if (a.v < 1) a = V(1);
    const V vgst = VGS - vth;

    const V ua = p[kB2Ua0] + p[kB2Uab] * VBS;
    const V ub = p[kB2Ub0] + p[kB2Ubb] * VBS;
    V u1 = p[kB2U10] + p[kB2U1b] * VBS;
    if (u1.v < 0) u1 = V(0);
    const V beta0 = p[kB2Mu0] + p[kB2Mu0b] * VBS;
    const V mu2 = p[kB2Mu20] + p[kB2Mu2b] * VBS + p[kB2Mu2g] * VGS;
    const V mu3 = p[kB2Mu30] + p[kB2Mu3b] * VBS + p[kB2Mu3g] * VGS;
    const V mu4 = p[kB2Mu40] + p[kB2Mu4b] * VBS + p[kB2Mu4g] * VGS;
    // What the saturation mobility adds at VDD beyond the linear and
    // quadratic drain terms.
    const V betaRise = p[kB2Mus0] - p[kB2Mu0] - vdd * (p[kB2Mu30] + p[kB2Mu3g] * VGS) +
                       vdd * vdd * (p[kB2Mu40] + p[kB2Mu4g] * VGS) + p[kB2BetaVddB] * VBS;
    const V ai = p[kB2Ai0] + p[kB2Aib] * VBS;
    const V bi = p[kB2Bi0] + p[kB2Bib] * VBS;

    // The strong-inversion current at a gate overdrive.
    V vdsatOut(0);
    const auto strong = [&](const V& overdrive, V& vdsat) {
        if (!(overdrive.v > 0)) {
            vdsat = V(0);
            return V(0);
        }
        // The vertical field lowers the mobility, and with it the carriers'
        // velocity saturation.
        const V mobility = 1.0 + ua * overdrive + ub * overdrive * overdrive;
        const V u1e = u1 / mobility;
        const V vc = u1e * overdrive / a;
        const V k = 0.5 * (1.0 + vc + sqrt(1.0 + 2.0 * vc));
        vdsat = overdrive / (a * sqrt(k));
        const V beta = beta0 + mu3 * VDS - mu4 * VDS * VDS + betaRise * tanh(mu2 * VDS / vdsat);
        V id;
        if (vds < vdsat.v) {
            // Below saturation the velocity-saturation factor eases off
            // towards vds = 0 by U1D.
            const V below = 1.0 - VDS / vdsat;
            const V u1Linear = u1e * (1.0 - p[kB2U1d] * below * below);
            id = beta / mobility * (overdrive * VDS - 0.5 * a * VDS * VDS) / (1.0 + u1Linear * VDS);
        } else {
            id = beta * overdrive * overdrive / (2.0 * a * k * mobility);
            if (ai.v != 0 && bi.v != 0 && vds > vdsat.v) id = id * (1.0 + ai * exp(-bi / (VDS - vdsat)));
        }
        return id;
    };
    // The subthreshold current at a gate overdrive.
    const V n = be_Max(p[kB2N0] + p[kB2Nb] / sqrtVpb + p[kB2Nd] * VDS, 0.5);
    const V vof = p[kB2Vof0] + p[kB2Vofb] * VBS + p[kB2Vofd] * VDS;
    const auto weak = [&](const V& overdrive) {
        return beta0 * vt * vt * exp(overdrive / (n * vt) + vof) * (1.0 - exp(-VDS / vt));
    };
    const double high = p[kB2Vghigh], low = p[kB2Vglow];
    V current;
    if (vgst.v >= high || high <= low) {
        current = strong(vgst, vdsatOut);
    } else if (vgst.v <= low) {
        current = weak(vgst);
        vdsatOut = V(0);
    } else {
        // Between VGLOW and VGHIGH the strong-inversion law runs on an
        // effective overdrive: a cubic in the overdrive that is VGHIGH with
        // slope 1 at VGHIGH, and at VGLOW the overdrive at which the strong
        // law carries the subthreshold current, with the slope that
        // continues the subthreshold current's.
        V unused;
        const V atLow = weak(V(low));
        // The slope by the overdrive alone, at fixed terminal voltages.
        const auto slopeAt = [&](double x) {
            const double d = 1e-6 * x;
            return (strong(V(x + d), unused).v - strong(V(x - d), unused).v) / (2.0 * d);
        };
        // The overdrive of that current: Newton from the square law.
        double x = std::sqrt(std::max(2.0 * a.v * atLow.v / std::max(beta0.v, 1e-300), 1e-24));
        for (int i = 0; i < 50; ++i) {
            const double f = strong(V(x), unused).v - atLow.v;
            const double slope = slopeAt(x);
            if (!(slope > 0)) break;
            const double next = std::max(x - f / slope, 0.5 * x);
            const bool done = std::fabs(next - x) <= 1e-12 * x;
            x = next;
            if (done) break;
        }
        const double slopeLow = slopeAt(x);
        if (!(slopeLow > 0) || !std::isfinite(x)) {
            // A strong law that does not rise with the overdrive there has no
            // joining cubic: each side keeps its own law.
            current = vgst.v > 0 ? strong(vgst, vdsatOut) : weak(vgst);
            if (vgst.v <= 0) vdsatOut = V(0);
        } else {
            // One Newton step in the derivative-carrying values gives the
            // overdrive's dependence on the biases.
            const V vLow = x + (atLow - strong(V(x), unused)) / slopeLow;
            // The slope of the strong law there, with its own dependence on the
            // biases (a central difference of the derivative-carrying values).
            const double step = 1e-4 * x;
            const V above = strong(V(x + step), unused), below = strong(V(x - step), unused);
            const double curvature = (above.v - 2.0 * strong(V(x), unused).v + below.v) / (step * step);
            const V slopeLowBiased = (above - below) / (2.0 * step) + curvature * (vLow - x);
            const V dLow = atLow / (n * vt) / slopeLowBiased;
            const double h = high - low;
            const V t = (vgst - low) / h;
            const V t2 = t * t, t3 = t2 * t;
            const V effective = (2.0 * t3 - 3.0 * t2 + 1.0) * vLow + (t3 - 2.0 * t2 + t) * h * dLow +
                                (-2.0 * t3 + 3.0 * t2) * high + (t3 - t2) * h;
            current = strong(effective, vdsatOut);
        }
    }
    out.region = vds < vdsatOut.v ? 6 : 1;
    out.von = vth.v;
    out.vdsat = vdsatOut.v;
    out.current = current.v;
    out.gm = current.dg;
    out.gds = std::max(current.dd, 1e-20);
    out.gmb = current.db;
    const double xpart = m[kB2Xpart];
    if (xpart < 2 && (charges || xpart < -4))
        be_ChargeModel(VGS, VDS, VBS, vthBody, a, p[kB2Vfb], phi, p[kB2K1], p[kB2CoxWL], xpart < 1, out.region,
                       out.charges);
    if (xpart >= -24 && xpart <= -2) {
        const Bsim12Charges& c = out.charges;
        const double cgs = c.cgsb, cgd = c.cgdb, cgg = c.cggb, cbs = c.cbsb, cbd = c.cbdb, cbg = c.cbgb;
        const double cds = c.cdsb, cdd = c.cddb, cdg = c.cdgb;
        double diagnostic = 0;
        switch (static_cast<int>(xpart)) {
        case -24: diagnostic = -(cgs + cbs + cds); break;
        case -23: diagnostic = -(cgd + cbd + cdd); break;
        case -22: diagnostic = -(cgg + cbg + cdg); break;
        case -21: diagnostic = -(cdg + cdd + cds); break;
        case -20: diagnostic = cds; break;
        case -19: diagnostic = cdd; break;
        case -18: diagnostic = cdg; break;
        case -17: diagnostic = -(cbg + cbd + cbs); break;
        case -16: diagnostic = cbs; break;
        case -15: diagnostic = cbd; break;
        case -14: diagnostic = cbg; break;
        case -13: diagnostic = -(cgg + cgd + cgs); break;
        case -12: diagnostic = cgs; break;
        case -11: diagnostic = cgd; break;
        case -10: diagnostic = cgg; break;
        case -9: diagnostic = -(c.qg + c.qb + c.qd); break;
        case -8: diagnostic = c.qd; break;
        case -7: diagnostic = c.qb; break;
        case -6: diagnostic = c.qg; break;
        case -5: out.current = out.gmb; return out;
        case -4: out.current = 1.0 / out.gds; return out;
        case -3: out.current = out.gds; return out;
        default: out.current = out.gm; return out;
        }
        out.current = diagnostic * 1e12;
        return out;
    }
    out.current = std::max(out.current, 1e-50);
    return out;
}
