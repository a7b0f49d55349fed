// The static EKV 2.6 evaluation: pinch-off voltage with the charge-sharing
// and reverse short-channel corrections, forward and reverse normalized
// currents, velocity saturation and channel-length modulation, mobility
// reduction, drain and substrate current, and the intrinsic charges whose
// derivatives give the gate capacitances.
#include <algorithm>
#include <cmath>
#include <utility>

#include "compiler/ekv.h"
#include "devices/ekv.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

namespace {

// One evaluation at gate, source and drain voltages against the bulk.
struct ek_Point {
    double id = 0, isub = 0;
    double If = 0, ir = 0, irprime = 0, n = 1, vp = 0, vth = 0, vdsat = 0, vgprime = 0, vgeff = 0, beta = 0;
    double qgate = 0;  // the gate charge (C)
};

EkvInterpolation ek_Interpolate(double v, bool simple) {
    return simple ? EkvInterpolationSimple(v) : EkvInterpolationCharge(v);
}

ek_Point ek_Static(const MosfetRecord& r, double vg, double vs, double vd) {
    const double* m = r.model->Values;
    const EkvBlock& e = *r.ekv;
    ek_Point p;
    const double vt = kEkvBoltzmannOverQ * e.kelvin;
    const double phi = e.phiT;
    const double gamma = e.gamma;
    const double cox = m[kEkvCox];
    const bool simple = m[kEkvEkvint] != 0;
    const double leff = r.leff, weff = r.weff;
    // Reverse short-channel effect.
    double rsce = 0;
    if (m[kEkvQ0] != 0 && m[kEkvLk] != 0) {
        const double xi = 0.028 * (10.0 * leff / m[kEkvLk] - 1.0);
        const double d = 1.0 + 0.5 * (xi + std::sqrt(xi * xi + 0.001936));
        rsce = 2.0 * m[kEkvQ0] / cox / (d * d);
    }
    const double vgPrime = vg - e.vtoT - rsce + phi + gamma * std::sqrt(phi);
    p.vgprime = vgPrime;
    p.vgeff = vgPrime - phi - gamma * std::sqrt(phi);
    const auto pinchOff = [&](double g) {
        if (vgPrime <= 0) return -phi;
        return vgPrime - phi - g * (std::sqrt(vgPrime + 0.25 * g * g) - 0.5 * g);
    };
    const double vp0 = pinchOff(gamma);
    const auto smooth = [&](double v) { return 0.5 * (v + phi + std::sqrt((v + phi) * (v + phi) + 16.0 * vt * vt)); };
    const double vsPrime = smooth(vs), vdPrime = smooth(vd);
    // Charge sharing of short and narrow channels.
    const double gamma0 = gamma - e.shortFactor * (std::sqrt(vsPrime) + std::sqrt(vdPrime)) +
                          e.narrowFactor * std::sqrt(std::max(vp0 + phi, 0.0));
    const double gammaPrime = 0.5 * (gamma0 + std::sqrt(gamma0 * gamma0 + 0.1 * vt));
    const double vp = pinchOff(gammaPrime);
    p.vp = vp;
    p.n = 1.0 + gamma / (2.0 * std::sqrt(std::max(vp + phi + 4.0 * vt, 1e-12)));
    p.vth = e.vtoT + rsce + gammaPrime * std::sqrt(phi) - gamma * std::sqrt(phi);
    const EkvInterpolation fwd = ek_Interpolate((vp - vs) / vt, simple);
    p.If = fwd.i;
    // Velocity saturation and channel-length modulation.
    const double vc = e.ucritT * leff;
    const double lambda = m[kEkvLambda];
    const double sqrtIf = fwd.root;
    const double vdss = vc * (std::sqrt(0.25 + vt / vc * sqrtIf) - 0.5);
    const double logIf = std::log(std::max(p.If, 1e-300));
    const double vdssPrime =
        vc * (std::sqrt(0.25 + vt / vc * (sqrtIf - 0.75 * logIf)) - 0.5) + vt * (std::log(vc / (2.0 * vt)) - 0.6);
    p.vdsat = 2.0 * vdss;
    const double dv = 4.0 * vt * std::sqrt(std::max(lambda * (sqrtIf - vdss / vt) + 1.0 / 64.0, 0.0));
    const double vds = 0.5 * (vd - vs);
    const double vip = std::sqrt(vdss * vdss + dv * dv) - std::sqrt((vds - vdss) * (vds - vdss) + dv * dv);
    const double lc = std::sqrt(kEkvEpsSi / cox * m[kEkvXj]);
    const double ucrit = e.ucritT;
    const double deltaL = lambda * lc * std::log(1.0 + std::max(vds - vip, 0.0) / (lc * ucrit));
    const double lPrime = leff - deltaL + (vds + vip) / ucrit;
    const double lmin = leff / 10.0;
    const double leq = 0.5 * (lPrime + std::sqrt(lPrime * lPrime + lmin * lmin));
    const double vr = (vp - vds - vs - std::sqrt(vdssPrime * vdssPrime + dv * dv) +
                       std::sqrt((vds - vdssPrime) * (vds - vdssPrime) + dv * dv)) /
                      vt;
    p.irprime = ek_Interpolate(vr, simple).i;
    const EkvInterpolation rev = ek_Interpolate((vp - vd) / vt, simple);
    p.ir = rev.i;
    // Normalized charges of the channel and the bulk.
    const double nq = 1.0 + gamma / (2.0 * std::sqrt(std::max(vp + phi + 1e-6, 1e-12)));
    const double xf = std::sqrt(0.25 + p.If), xr = std::sqrt(0.25 + p.ir);
    const double qi = -nq * (4.0 / 3.0 * (xf * xf + xf * xr + xr * xr) / (xf + xr) - 1.0);
    const double qb = vgPrime > 0 ? -gamma * std::sqrt(std::max(vp + phi + 1e-6, 0.0)) / vt - (nq - 1.0) / nq * qi
                                  : -vgPrime / vt;
    // Mobility reduction.
    const double beta0 = e.kpT * weff / leq;
    double beta;
    if (m[kEkvE0] != 0) {
        const double eta = m[kEkvSlotType] < 0 ? 1.0 / 3.0 : 0.5;
        const double qb0 = gamma * std::sqrt(phi);
        const double k = cox / (m[kEkvE0] * kEkvEpsSi);
        beta = beta0 * (1.0 + k * qb0) / (1.0 + k * vt * std::fabs(qb + eta * qi));
    } else {
        beta = beta0 / (1.0 + m[kEkvTheta] * std::max(vp, 0.0));
    }
    p.beta = beta;
    const double ispec = 2.0 * p.n * beta * vt * vt;
    p.id = ispec * (p.If - p.irprime);
    // Impact ionization.
    if (m[kEkvIba] != 0) {
        const double vib = vd - vs - m[kEkvIbn] * 2.0 * vdss;
        if (vib > 0) p.isub = m[kEkvIba] / e.ibbT * vib * ClampedExp(-e.ibbT * lc / vib) * p.id;
    }
    // Gate charge: minus the channel and bulk charges.
    const double scale = cox * weff * leff * vt;
    p.qgate = -scale * (qi + qb);
    return p;
}

}  // namespace

EkvInterpolation EkvInterpolationSimple(double v) {
    EkvInterpolation f;
    const double h = 0.5 * v;
    if (h > 20.0) {
        f.root = h;
        f.i = h * h;
        f.slope = h;
    } else if (h <= -18.0) {
        const double e = ClampedExp(h);
        f.root = e + 1e-32;
        f.i = f.root * f.root;
        f.slope = f.root * e;
    } else {
        const double e = ClampedExp(h);
        f.root = std::log1p(e);
        f.i = f.root * f.root;
        f.slope = f.root * e / (1.0 + e);
    }
    return f;
}

EkvInterpolation EkvInterpolationCharge(double v) {
    double q;
    if (v <= -23.0) {
        q = ClampedExp(v) + 1e-64;
    } else if (v <= -15.0) {
        q = 1.0 / (ClampedExp(-v) + 2.0);
    } else {
        // Newton on u = ln q of 2 e^u + u = v: convex and increasing, so from
        // a start above the root it converges from above.
        double u = v < 2.0 ? v : std::log(0.5 * v);
        for (int k = 0; k < 60; ++k) {
            const double eu = std::exp(u);
            const double step = (2.0 * eu + u - v) / (2.0 * eu + 1.0);
            u -= step;
            if (std::fabs(step) < 1e-15 * std::max(1.0, std::fabs(u))) break;
        }
        q = std::exp(u);
    }
    EkvInterpolation f;
    f.i = q * (q + 1.0);
    f.root = std::sqrt(f.i);
    // di/dv = (2q + 1) dq/dv with dq/dv = q / (2q + 1).
    f.slope = q;
    return f;
}

EkvEvaluation EkvEvaluate(const MosfetRecord& r, double vds, double vbs, double vgs, bool capacitances) {
    EkvEvaluation out;
    if (!r.ekv || !r.model || !r.model->Values) return out;
    // Against the bulk.
    const double vg = vgs - vbs, vs = -vbs, vd = vds - vbs;
    const ek_Point p = ek_Static(r, vg, vs, vd);
    out.id = p.id;
    out.isub = p.isub;
    out.If = p.If;
    out.ir = p.ir;
    out.irprime = p.irprime;
    out.nSlope = p.n;
    out.vp = p.vp;
    out.vth = p.vth;
    out.vdsat = p.vdsat;
    out.vgprime = p.vgprime;
    out.vgeff = p.vgeff;
    out.beta = p.beta;
    // The derivatives by central differences of the bulk-referenced
    // voltages (a microvolt resolves weak inversion, where the current
    // changes e-fold per thermal voltage). The substrate current is shown,
    // not stamped.
    const double h = 1e-6;
    const auto derivative = [&](double dg, double dsrc, double dd) {
        const ek_Point up = ek_Static(r, vg + dg, vs + dsrc, vd + dd);
        const ek_Point down = ek_Static(r, vg - dg, vs - dsrc, vd - dd);
        return std::pair{(up.id - down.id) / (2.0 * h), (up.qgate - down.qgate) / (2.0 * h)};
    };
    const auto [dIdVg, dQdVg] = derivative(h, 0, 0);
    const auto [dIdVs, dQdVs] = derivative(0, h, 0);
    const auto [dIdVd, dQdVd] = derivative(0, 0, h);
    out.gm = dIdVg;
    out.gds = dIdVd;
    out.gms = -dIdVs;
    out.gmbs = out.gms - out.gm - out.gds;
    if (capacitances) {
        out.cgs = std::max(-dQdVs, 0.0);
        out.cgd = std::max(-dQdVd, 0.0);
        out.cgb = std::max(dQdVg - out.cgs - out.cgd, 0.0);
    }
    return out;
}
