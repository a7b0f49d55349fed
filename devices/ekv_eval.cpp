// The static EKV 2.6 evaluation: pinch-off voltage with the charge-sharing
// and reverse short-channel corrections, forward and reverse normalized
// currents, velocity saturation and channel-length modulation, mobility
// reduction, drain and substrate current, and the intrinsic terminal charges.
// The equations are written once over values that carry their derivatives,
// so the conductances and capacitances are exact and always agree with the
// currents and charges they belong to.
#include <algorithm>
#include <cmath>

#include "compiler/ekv.h"
#include "devices/dual.h"
#include "devices/ekv.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

namespace {

// A value with its derivatives by the gate, source and drain voltages
// against the bulk.
using ek_Num = Dual<3>;
constexpr int kByGate = 0, kBySource = 1, kByDrain = 2;

// One evaluation at gate, source and drain voltages against the bulk.
struct ek_Point {
    ek_Num id, isub;
    ek_Num qg, qb, qd, qs;  // terminal charges (C)
    double If = 0, ir = 0, irprime = 0, n = 1, vp = 0, vth = 0, vdsat = 0, vgprime = 0, vgeff = 0, beta = 0;
    double vgstar = 0;
    double tau = 0;
};

ek_Num ek_Max(const ek_Num& a, double floor) { return a.v > floor ? a : ek_Num(floor); }

ek_Num ek_Exp(const ek_Num& a) {
    const double e = ClampedExp(a.v);
    return a.Chain(e, e);
}

struct ek_Interpolated {
    ek_Num i, root;
};

ek_Interpolated ek_Interpolate(const ek_Num& v, bool simple) {
    const EkvInterpolation f = simple ? EkvInterpolationSimple(v.v) : EkvInterpolationCharge(v.v);
    // d sqrt(i)/dv = (di/dv) / (2 sqrt(i)).
    return {v.Chain(f.i, f.slope), v.Chain(f.root, f.root > 0 ? 0.5 * f.slope / f.root : 0.0)};
}

ek_Point ek_Static(const MosfetRecord& r, const ek_Num& vg, const ek_Num& vs, const ek_Num& vd) {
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
    const ek_Num vgPrime = vg - e.vtoT - rsce + phi + gamma * std::sqrt(phi);
    p.vgprime = vgPrime.v;
    p.vgeff = vgPrime.v - phi - gamma * std::sqrt(phi);
    const auto pinchOff = [&](const ek_Num& g) {
        if (vgPrime <= 0) return ek_Num(-phi);
        return vgPrime - phi - g * (sqrt(vgPrime + 0.25 * g * g) - 0.5 * g);
    };
    const ek_Num vp0 = pinchOff(ek_Num(gamma));
    const auto smooth = [&](const ek_Num& v) {
        const ek_Num a = v + phi;
        return 0.5 * (a + sqrt(a * a + 16.0 * vt * vt));
    };
    const ek_Num vsPrime = smooth(vs), vdPrime = smooth(vd);
    // Charge sharing of short and narrow channels.
    const ek_Num gamma0 =
        gamma - e.shortFactor * (sqrt(vsPrime) + sqrt(vdPrime)) + e.narrowFactor * sqrt(ek_Max(vp0 + phi, 0.0));
    const ek_Num gammaPrime = 0.5 * (gamma0 + sqrt(gamma0 * gamma0 + 0.1 * vt));
    const ek_Num vp = pinchOff(gammaPrime);
    p.vp = vp.v;
    const ek_Num n = 1.0 + gamma / (2.0 * sqrt(ek_Max(vp + phi + 4.0 * vt, 1e-12)));
    p.n = n.v;
    p.vth = e.vtoT + rsce + gammaPrime.v * std::sqrt(phi) - gamma * std::sqrt(phi);
    const ek_Interpolated fwd = ek_Interpolate((vp - vs) / vt, simple);
    p.If = fwd.i.v;
    // Velocity saturation and channel-length modulation.
    const double vc = e.ucritT * leff;
    const double lambda = m[kEkvLambda];
    const ek_Num& sqrtIf = fwd.root;
    const ek_Num vdss = vc * (sqrt(0.25 + vt / vc * sqrtIf) - 0.5);
    const ek_Num logIf = log(ek_Max(fwd.i, 1e-300));
    const ek_Num vdssPrime =
        vc * (sqrt(0.25 + vt / vc * (sqrtIf - 0.75 * logIf)) - 0.5) + vt * (std::log(vc / (2.0 * vt)) - 0.6);
    p.vdsat = 2.0 * vdss.v;
    const ek_Num dv = 4.0 * vt * sqrt(ek_Max(lambda * (sqrtIf - vdss / vt) + 1.0 / 64.0, 0.0));
    const ek_Num vds = 0.5 * (vd - vs);
    const ek_Num vip = sqrt(vdss * vdss + dv * dv) - sqrt((vds - vdss) * (vds - vdss) + dv * dv);
    const double lc = std::sqrt(kEkvEpsSi / cox * m[kEkvXj]);
    const double ucrit = e.ucritT;
    const ek_Num deltaL = lambda * lc * log(1.0 + ek_Max(vds - vip, 0.0) / (lc * ucrit));
    const ek_Num lPrime = leff - deltaL + (vds + vip) / ucrit;
    const double lmin = leff / 10.0;
    const ek_Num leq = 0.5 * (lPrime + sqrt(lPrime * lPrime + lmin * lmin));
    const ek_Num vr = (vp - vds - vs - sqrt(vdssPrime * vdssPrime + dv * dv) +
                       sqrt((vds - vdssPrime) * (vds - vdssPrime) + dv * dv)) /
                      vt;
    const ek_Num irPrime = ek_Interpolate(vr, simple).i;
    p.irprime = irPrime.v;
    const ek_Interpolated rev = ek_Interpolate((vp - vd) / vt, simple);
    p.ir = rev.i.v;
    // Normalized charges of the drain, the source and the bulk.
    const ek_Num nq = 1.0 + gamma / (2.0 * sqrt(ek_Max(vp + phi + 1e-6, 1e-12)));
    const ek_Num xf = sqrt(0.25 + fwd.i), xr = sqrt(0.25 + rev.i);
    const ek_Num xsum2 = (xf + xr) * (xf + xr);
    const ek_Num xf2 = xf * xf, xr2 = xr * xr;
    const ek_Num qd =
        -nq * (4.0 / 15.0 * (3.0 * xr2 * xr + 6.0 * xr2 * xf + 4.0 * xr * xf2 + 2.0 * xf2 * xf) / xsum2 - 0.5);
    const ek_Num qs =
        -nq * (4.0 / 15.0 * (3.0 * xf2 * xf + 6.0 * xf2 * xr + 4.0 * xf * xr2 + 2.0 * xr2 * xr) / xsum2 - 0.5);
    const ek_Num qi = qs + qd;
    const ek_Num qb =
        vgPrime > 0 ? -gamma * sqrt(ek_Max(vp + phi + 1e-6, 0.0)) / vt - (nq - 1.0) / nq * qi : -vgPrime / vt;
    // Mobility reduction by the vertical field, which the effective gate
    // voltage vgstar sets: the depletion charge and a share eta of the
    // inversion charge over COX (the field is COX vgstar / epsilon_si), or
    // with THETA and no E0 the pinch-off voltage.
    const ek_Num beta0 = e.kpT * weff / leq;
    ek_Num beta;
    if (m[kEkvE0] != 0) {
        const double eta = m[kEkvSlotType] < 0 ? 1.0 / 3.0 : 0.5;
        const double qb0 = gamma * std::sqrt(phi);
        const double k = cox / (m[kEkvE0] * kEkvEpsSi);
        const ek_Num vgStar = vt * fabs(qb + eta * qi);
        p.vgstar = vgStar.v;
        beta = beta0 * (1.0 + k * qb0) / (1.0 + k * vgStar);
    } else {
        const ek_Num vgStar = ek_Max(vp, 0.0);
        p.vgstar = vgStar.v;
        beta = beta0 / (1.0 + m[kEkvTheta] * vgStar);
    }
    p.beta = beta.v;
    const ek_Num ispec = 2.0 * n * beta * vt * vt;
    p.id = ispec * (fwd.i - irPrime);
    // Impact ionization.
    if (m[kEkvIba] != 0 && e.ibbT != 0) {
        const ek_Num vib = vd - vs - m[kEkvIbn] * 2.0 * vdss;
        if (vib > 0) p.isub = m[kEkvIba] / e.ibbT * vib * ek_Exp(-e.ibbT * lc / vib) * p.id;
    }
    // Terminal charges; the gate holds the balance.
    const double scale = cox * weff * leff * vt;
    p.qd = scale * qd;
    p.qs = scale * qs;
    p.qb = scale * qb;
    p.qg = -(p.qd + p.qs + p.qb);
    // The channel's transit time in the quasi-static limit.
    if (beta.v > 0) {
        const double f = xf.v, rr = xr.v;
        const double tau0 = cox * weff * leff / (2.0 * vt * beta.v);
        p.tau = tau0 * 4.0 / 15.0 * (f * f + 3.0 * f * rr + rr * rr) / ((f + rr) * (f + rr) * (f + rr));
    }
    return p;
}

// The derivatives by the gate, source, drain and bulk voltages.
std::array<double, 4> ek_Slopes(const ek_Num& x) {
    return {x[kByGate], x[kBySource], x[kByDrain], -(x[kByGate] + x[kBySource] + x[kByDrain])};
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
    const ek_Num vg = ek_Num::Variable(vgs - vbs, kByGate);
    const ek_Num vs = ek_Num::Variable(-vbs, kBySource);
    const ek_Num vd = ek_Num::Variable(vds - vbs, kByDrain);
    const ek_Point p = ek_Static(r, vg, vs, vd);
    out.id = p.id.v;
    out.isub = p.isub.v;
    out.If = p.If;
    out.ir = p.ir;
    out.irprime = p.irprime;
    out.nSlope = p.n;
    out.vp = p.vp;
    out.vth = p.vth;
    out.vdsat = p.vdsat;
    out.vgprime = p.vgprime;
    out.vgeff = p.vgeff;
    out.vgstar = p.vgstar;
    out.beta = p.beta;
    out.tau = p.tau;
    out.gm = p.id[kByGate];
    out.gds = p.id[kByDrain];
    out.gms = -p.id[kBySource];
    out.gmbs = out.gms - out.gm - out.gds;
    out.isubSlopes = ek_Slopes(p.isub);
    if (capacitances && r.model->Values[kEkvEkvdyn] != 0) {
        const ek_Num* charges[4] = {&p.qg, &p.qs, &p.qd, &p.qb};
        for (int k = 0; k < 4; ++k) {
            out.charges[static_cast<size_t>(k)] = charges[k]->v;
            out.chargeSlopes[static_cast<size_t>(k)] = ek_Slopes(*charges[k]);
        }
        // The gate's capacitances to each terminal, as the small-signal
        // load's two-terminal form takes them.
        const std::array<double, 4>& gate = out.chargeSlopes[kEkvGate];
        out.cgs = std::max(-gate[kEkvSource], 0.0);
        out.cgd = std::max(-gate[kEkvDrain], 0.0);
        out.cgb = std::max(-gate[kEkvBulk], 0.0);
    }
    return out;
}
