// The BSIM4 channel: threshold, effective gate drive, mobility, saturation,
// output resistance, substrate current and the intrinsic charges, after the
// published BSIM4 equations. Written over values that carry their
// derivatives, so the conductances and capacitances are exact.
#include <cmath>
#include <optional>

#include "devices/bsim4.h"
#include "devices/lanes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <emmintrin.h>
#define B4_LANES 1
#else
#define B4_LANES 0
#endif

namespace {

using V = Bsim4Value;

// Every function that takes or returns a channel value is inlined into the
// evaluation, so that no call passes a vector between code built for
// different processors (whose calling conventions for them differ).
#define B4_INLINE inline __attribute__((always_inline))
#define B4_LAMBDA __attribute__((always_inline))

B4_INLINE const Bsim4Value& b4_Out(const Bsim4Value& x) { return x; }

#if B4_LANES
// A Bsim4Value with its three derivatives held in one 256-bit vector, lanes
// 1 to 3 (d/dvgs, d/dvds, d/dvbs; lane 0 stays 0), and its value apart.
// Each operation does the same IEEE operations, in the same order, as the
// Bsim4Value's, so the numbers are those bit for bit. The value is formed by
// its own scalar operation rather than taken from a lane: the next value
// waits for that alone, not for the vector arithmetic of the derivatives,
// which runs alongside (the evaluation is a long chain of dependent steps).
struct b4_Lanes {
    double v;
    Lanes4 x;
    B4_INLINE b4_Lanes() : v(0.0), x(Lanes4{0.0, 0.0, 0.0, 0.0}) {}
    B4_INLINE b4_Lanes(double value) : v(value), x(Lanes4{0.0, 0.0, 0.0, 0.0}) {}  // NOLINT: constants mix freely
    B4_INLINE b4_Lanes(double value, Lanes4 lanes) : v(value), x(lanes) {}
    B4_INLINE explicit b4_Lanes(const Bsim4Value& a) : v(a.v), x(Lanes4{0.0, a.d[0], a.d[1], a.d[2]}) {}
    // f at v, with derivative df.
    B4_INLINE b4_Lanes Chain(double value, double df) const { return b4_Lanes(value, SplatLanes4(df) * x); }
};
B4_INLINE Bsim4Value b4_Out(const b4_Lanes& a) {
    Bsim4Value r(a.v);
    r.d = {a.x[1], a.x[2], a.x[3]};
    return r;
}
B4_INLINE b4_Lanes operator+(const b4_Lanes& a, const b4_Lanes& b) { return b4_Lanes(a.v + b.v, a.x + b.x); }
B4_INLINE b4_Lanes operator-(const b4_Lanes& a, const b4_Lanes& b) { return b4_Lanes(a.v - b.v, a.x - b.x); }
B4_INLINE b4_Lanes operator-(const b4_Lanes& a) { return b4_Lanes(-a.v, -a.x); }
B4_INLINE b4_Lanes operator*(const b4_Lanes& a, const b4_Lanes& b) {
    return b4_Lanes(a.v * b.v, a.x * SplatLanes4(b.v) + SplatLanes4(a.v) * b.x);
}
B4_INLINE b4_Lanes operator/(const b4_Lanes& a, const b4_Lanes& b) {
    const double inv = 1.0 / b.v;
    const double q = a.v * inv;
    return b4_Lanes(q, (a.x - SplatLanes4(q) * b.x) * SplatLanes4(inv));
}
B4_INLINE b4_Lanes operator+(const b4_Lanes& a, double c) { return b4_Lanes(a.v + c, a.x); }
B4_INLINE b4_Lanes operator+(double c, const b4_Lanes& a) { return b4_Lanes(a.v + c, a.x); }
B4_INLINE b4_Lanes operator-(const b4_Lanes& a, double c) { return b4_Lanes(a.v - c, a.x); }
B4_INLINE b4_Lanes operator-(double c, const b4_Lanes& a) { return b4_Lanes(-a.v + c, -a.x); }
B4_INLINE b4_Lanes operator*(const b4_Lanes& a, double c) { return b4_Lanes(a.v * c, a.x * SplatLanes4(c)); }
B4_INLINE b4_Lanes operator*(double c, const b4_Lanes& a) { return b4_Lanes(a.v * c, a.x * SplatLanes4(c)); }
B4_INLINE b4_Lanes operator/(const b4_Lanes& a, double c) {
    const double inv = 1.0 / c;
    return b4_Lanes(a.v * inv, a.x * SplatLanes4(inv));
}
B4_INLINE b4_Lanes operator/(double c, const b4_Lanes& b) {
    const double r = c / b.v;
    return b.Chain(r, -r / b.v);
}
B4_INLINE bool operator<(const b4_Lanes& a, double b) { return a.v < b; }
B4_INLINE bool operator>(const b4_Lanes& a, double b) { return a.v > b; }
B4_INLINE bool operator<=(const b4_Lanes& a, double b) { return a.v <= b; }
B4_INLINE bool operator>=(const b4_Lanes& a, double b) { return a.v >= b; }
B4_INLINE bool operator>(const b4_Lanes& a, const b4_Lanes& b) { return a.v > b.v; }
B4_INLINE bool operator>=(const b4_Lanes& a, const b4_Lanes& b) { return a.v >= b.v; }
// The square root by the processor's own instruction: std::sqrt adds a
// library call on the path of a negative argument (for errno, which nothing
// here reads), and every call makes the evaluation keep its vectors in
// memory around it. The same correctly rounded result.
B4_INLINE double b4_Sqrt(double x) {
    const __m128d in = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_sqrt_sd(in, in));
}
B4_INLINE b4_Lanes sqrt(const b4_Lanes& a) {
    const double r = b4_Sqrt(a.v);
    return a.Chain(r, r > 0 ? 0.5 / r : 0.0);
}
B4_INLINE b4_Lanes exp(const b4_Lanes& a) {
    const double r = std::exp(a.v);
    return a.Chain(r, r);
}
B4_INLINE b4_Lanes log(const b4_Lanes& a) { return a.Chain(std::log(a.v), 1.0 / a.v); }
#endif

constexpr double kExpThreshold = 34.0;
constexpr double kMinExp = 1.713908431e-15;
constexpr double kMaxExp = 5.834617425e14;
constexpr double kEpsSi = 1.03594e-10;  // F/m
constexpr double kCharge = 1.60219e-19;
constexpr double kDelta3 = 0.02;
constexpr double kDelta4 = 0.02;

// The gate voltage after the poly-silicon gate's depletion.
template <class V>
B4_INLINE V b4_PolyDepletion(double phi, double ngate, double coxe, const V& vgs) {
    if (!(ngate > 1e18 && ngate < 1e35) || !(vgs > phi)) [[likely]] return vgs;
    const double t1 = 1e6 * kCharge * kEpsSi * ngate / (coxe * coxe);
    const V t8 = vgs - phi;
    const V t4 = sqrt(1.0 + 2.0 * t8 / t1);
    const V t2 = 2.0 * t8 / (t4 + 1.0);
    const V t3 = 0.5 * t2 * t2 / t1;
    const V t7 = 1.12 - t3 - 0.05;
    const V t6 = sqrt(t7 * t7 + 0.224);
    const V t5 = 1.12 - 0.5 * (t7 + t6);
    return vgs - t5;
}

// The effective drain voltage at a drain voltage of exactly 0: 0, moving
// with the drain voltage alone (the published model keeps only that slope).
template <class V>
B4_INLINE V b4_AtZeroDrain(V vdseff) {
    vdseff.v = 0.0;
    vdseff.d[0] = vdseff.d[2] = 0.0;
    return vdseff;
}
#if B4_LANES
B4_INLINE b4_Lanes b4_AtZeroDrain(b4_Lanes vdseff) {
    vdseff.v = 0.0;
    vdseff.x[1] = vdseff.x[3] = 0.0;
    return vdseff;
}
#endif

// exp(x) / (exp(x) - 1)^2 with the published limits: the short-channel roll-off.
template <class D>
B4_INLINE D b4_Theta(const D& x) {
    if (x < kExpThreshold) {
        const D t1 = exp(x);
        const D t2 = t1 - 1.0;
        return t1 / (t2 * t2 + 2.0 * t1 * kMinExp);
    }
    return D(1.0 / (kMaxExp - 2.0));
}

// 1 + x, kept above zero below -0.5.
template <class D>
B4_INLINE D b4_OnePlus(const D& x) {
    if (x >= -0.5) return 1.0 + x;
    return (1.0 + 3.0 * x) / (3.0 + 8.0 * x);
}

// The depletion charge's share of the gate drive, per unit oxide capacitance:
// k1ox (sqrt(k1ox^2/4 + v) - k1ox/2), continued linearly below v = 0.
template <class V>
B4_INLINE V b4_DepletionDrive(double k1ox, const V& v) {
    if (k1ox == 0.0) return V(0.0);
    const double half = 0.5 * k1ox;
    const V t1 = v < 0.0 ? half + v / k1ox : sqrt(half * half + v);
    return k1ox * (t1 - half);
}

// The inversion layer's gate, bulk and source charges at the C-V gate drive
// vg, with the charge partition XPART (50/50: half the gate charge to the source).
template <class V>
struct b4_Inversion {
    V qgate, qbulk, qsrc;
};
template <class V>
B4_INLINE b4_Inversion<V> b4_ChannelCharges(const V& vg, const V& vds, const V& abulkCV, const V& coxWL,
                                            double xpart) {
    const V vdsatCV = vg / abulkCV;
    const V a = vdsatCV - vds - kDelta4;
    const V b = sqrt(a * a + 4.0 * kDelta4 * vdsatCV);
    V vdseffCV = a >= 0.0 ? vdsatCV - 0.5 * (a + b) : vdsatCV * (1.0 - 2.0 * kDelta4 / (b - a));
    if (vds.v == 0.0) vdseffCV = b4_AtZeroDrain(vdseffCV);
    const V a0 = abulkCV * vdseffCV;
    const V t2 = 12.0 * (vg - 0.5 * a0 + 1e-20);
    b4_Inversion<V> q;
    q.qgate = coxWL * (vg - a0 * (0.5 - a0 / t2));
    q.qbulk = coxWL * (1.0 - abulkCV) * (0.5 * vdseffCV - a0 * vdseffCV / t2);
    if (xpart > 0.5) {
        q.qsrc = -coxWL * (vg / 2.0 + a0 / 4.0 - 0.5 * a0 * a0 / t2);
    } else if (xpart < 0.5) {
        const V t4 = t2 / 12.0;
        q.qsrc = -(0.5 * coxWL / (t4 * t4)) *
                 (vg * (2.0 * a0 * a0 / 3.0 + vg * (vg - 4.0 * a0 / 3.0)) - 2.0 * a0 * a0 * a0 / 15.0);
    } else {
        q.qsrc = -0.5 * q.qgate;
    }
    return q;
}

// exp(x), held at the published limits beyond the threshold.
template <class V>
B4_INLINE V b4_LimitedExp(const V& x) {
    if (x > kExpThreshold) return V(kMaxExp);
    if (x < -kExpThreshold) return V(kMinExp);
    return exp(x);
}

// nvt ln(1 + exp(x / nvt)): x itself far above zero, a floor far below.
template <class V>
B4_INLINE V b4_SoftPlus(const V& x, double nvt) {
    const V ratio = x / nvt;
    if (ratio > kExpThreshold) return x;
    if (ratio < -kExpThreshold) return V(nvt * std::log(1.0 + kMinExp));
    return nvt * log(1.0 + exp(ratio));
}

// A tunnelling current's exponential factor at the oxide voltage v:
// exp(b (a + (a c - bb) v - bb c v^2)), with b the oxide's exponent factor and
// (a, bb, c) the fitting parameters of the path.
template <class V>
B4_INLINE V b4_Tunnelling(double b, double a, double bb, double c, const V& v) {
    return b4_LimitedExp(b * (a + (a * c - bb) * v - bb * c * v * v));
}

// The gate tunnelling currents through the channel (to its source and drain)
// and to the bulk, at the mode's gate drive.
template <class V>
B4_INLINE void b4_GateTunnelling(const Bsim4SizeBlock& w, const V& vgsEff, const V& vbseff, const V& vgsteff,
                                 const V& vdseff, Bsim4Channel& out) {
    const auto& p = w.p;
    const double vtm = w.vtm;
    // The oxide voltages of accumulation and of depletion and inversion.
    const double vfb = w.vfbzb;
    const V v3 = vfb - vgsEff + vbseff - kDelta3;
    const V t0 = vfb <= 0.0 ? sqrt(v3 * v3 - 4.0 * kDelta3 * vfb) : sqrt(v3 * v3 + 4.0 * kDelta3 * vfb);
    const V vfbeff = vfb - 0.5 * (v3 + t0);
    V voxacc = vfb - vfbeff;
    if (voxacc < 0.0) voxacc = V(0.0);
    V voxdepinv(0.0);
    if (w.k1ox != 0.0) {
        const V t3 = vgsEff - vfbeff - vbseff - vgsteff;
        const double half = 0.5 * w.k1ox;
        voxdepinv = t3 < 0.0 ? -t3 : w.k1ox * (sqrt(half * half + t3) - half);
    }
    voxdepinv = voxdepinv + vgsteff;

    if (w.igcMod) {
        const V vaux = b4_SoftPlus(vgsEff - w.type * p[kB4Vth0], vtm * p[kB4Nigc]);
        const V igc = w.aechvb * vgsEff * vaux *
                      b4_Tunnelling(w.bechvb, p[kB4Aigc], p[kB4Bigc], p[kB4Cigc], voxdepinv);
        // Its partition between source and drain; without PIGCD the published
        // default from the gate drive and the oxide.
        V pigcd(p[kB4Pigcd]);
        if (!w.pigcdGiven) {
            const V t12 = vgsteff + 1e-20;
            pigcd = -w.bechvb / (t12 * t12) * (1.0 - 0.5 * vdseff / t12);
        }
        const V t7 = -pigcd * vdseff;
        const V t8 = t7 * t7 + 2e-4;
        const V t9 = b4_LimitedExp(t7);
        out.igcs = b4_Out(igc * (t9 - 1.0 + 1e-4 - t7) / t8);
        out.igcd = b4_Out(igc * (1.0 - t9 + t7 * t9 + 1e-4) / t8);
    }
    if (w.igbMod) {
        const V vgb = vgsEff - vbseff;
        // Accumulation: electrons from the conduction band.
        const double a = 4.97232e-7 * w.weff * w.leff * w.toxRatio, b = -7.45669e11 * w.toxe;
        const V accumulation = a * vgb * b4_SoftPlus(vfb - vgb, vtm * p[kB4Nigbacc]) *
                               b4_Tunnelling(b, p[kB4Aigbacc], p[kB4Bigbacc], p[kB4Cigbacc], voxacc);
        // Depletion and inversion: valence-band electrons.
        const V inversion = 0.7561 * a * vgb * b4_SoftPlus(voxdepinv - p[kB4Eigbinv], vtm * p[kB4Nigbinv]) *
                            b4_Tunnelling(1.31724 * b, p[kB4Aigbinv], p[kB4Bigbinv], p[kB4Cigbinv], voxdepinv);
        out.igb = b4_Out(accumulation + inversion);
    }
}

// The bulk terms at the mode's bulk voltage, with their slopes against it.
Bsim4BulkTerms b4_FormBulkTerms(const Bsim4SizeBlock& w, double bulkVoltage) {
    using B = Dual<1>;
    const auto& p = w.p;
    const double leff = w.leff;
    Bsim4BulkTerms b;
    b.valid = true;
    b.vbs = bulkVoltage;
    const B vbs = B::Variable(bulkVoltage, 0);

    // Effective bulk voltage, surface potential and depletion width.
    B vbseff;
    {
        const B t0 = vbs - w.vbsc - 0.001;
        const B t1 = sqrt(t0 * t0 - 0.004 * w.vbsc);
        if (t0 >= 0.0)
            vbseff = w.vbsc + 0.5 * (t0 + t1);
        else
            vbseff = w.vbsc * (1.0 + (-0.002 / (t1 - t0)));
        if (vbseff < vbs) vbseff = vbs;
    }
    B phis, sqrtPhis;
    if (vbseff > 0.0) {
        phis = w.phi * (w.phi / (w.phi + vbseff));
        sqrtPhis = w.phis3 / (w.phi + 0.5 * vbseff);
    } else {
        phis = w.phi - vbseff;
        sqrtPhis = sqrt(phis);
    }
    const B xdep = w.xdep0 * sqrtPhis / w.sqrtPhi;
    b.vbseff = vbseff;
    b.xdep = xdep.v;

    // Threshold voltage, less the drain's lowering of it.
    const B sqrtXdep = sqrt(xdep);
    const double v0 = w.vbi - w.phi;
    const B lt1 = w.factor1 * sqrtXdep * b4_OnePlus(p[kB4Dvt2] * vbseff);
    const B ltw = w.factor1 * sqrtXdep * b4_OnePlus(p[kB4Dvt2w] * vbseff);
    const B theta0 = b4_Theta(p[kB4Dvt1] * leff / lt1);
    const B deltVth = p[kB4Dvt0] * theta0 * v0;
    const B narrowTheta = b4_Theta(p[kB4Dvt1w] * w.weff * leff / ltw);
    const B deltVthW = p[kB4Dvt0w] * narrowTheta * v0;
    const double lpe = std::sqrt(1.0 + p[kB4Lpe0] / leff);
    const B tempTerm =
        w.k1ox * (lpe - 1.0) * w.sqrtPhi + (p[kB4Kt1] + p[kB4Kt1l] / leff + p[kB4Kt2] * vbseff) * w.tempRatio;
    const double vthNarrowW = w.toxe * w.phi / (w.weff + p[kB4W0]);
    B eta = p[kB4Eta0] + p[kB4Etab] * vbseff;
    if (eta < 1e-4) eta = (2e-4 - eta) / (3.0 - 2e4 * eta);
    b.etaTheta = eta * w.theta0vb0;
    const double lpeVb = std::sqrt(1.0 + p[kB4Lpeb] / leff);
    b.vthBulk = w.type * p[kB4Vth0] + (w.k1ox * sqrtPhis - p[kB4K1] * w.sqrtPhi) * lpeVb - w.k2ox * vbseff - deltVth -
                deltVthW + (p[kB4K3] + p[kB4K3b] * vbseff) * vthNarrowW + tempTerm;
    b.theta0 = theta0;

    // The subthreshold swing's bulk parts.
    const B epsOverXdep = kEpsSi / xdep;
    b.nfactorTerm = p[kB4Nfactor] * epsOverXdep;
    b.cdscBulk = p[kB4Cdsc] + p[kB4Cdscb] * vbseff;

    // The width's and the series resistance's bulk parts.
    const B sqrtPhisDelta = sqrtPhis - w.sqrtPhi;
    b.dwbTerm = p[kB4Dwb] * sqrtPhisDelta;
    b.prwbTerm = p[kB4Prwb] * sqrtPhisDelta;

    // Bulk charge factor: at zero gate drive, its slope with the gate drive,
    // and the body effect's factor on both.
    {
        const B t1 = 0.5 * w.k1ox * lpeVb / sqrtPhis + w.k2ox - p[kB4K3b] * vthNarrowW;
        const B t9 = sqrt(p[kB4Xj] * xdep);
        const B t5 = leff / (leff + 2.0 * t9);
        const B t2 = p[kB4A0] * t5 + p[kB4B0] / (w.weff + p[kB4B1]);
        B abulk0 = 1.0 + t1 * t2;
        b.abulk0Raw = abulk0;
        b.dAbulkDvg = -t1 * (p[kB4Ags] * p[kB4A0] * t5 * t5 * t5);
        if (abulk0 < 0.1) abulk0 = (0.2 - abulk0) / (3.0 - 20.0 * abulk0);
        const B keta = p[kB4Keta] * vbseff;
        b.ketaFactor = keta >= -0.9 ? 1.0 / (1.0 + keta) : (17.0 + 20.0 * keta) / (0.8 + keta);
        b.abulk0 = abulk0 * b.ketaFactor;
    }

    // Mobility's bulk factor.
    b.mobilityBulk = w.mobMod == 1 ? 1.0 + p[kB4Uc] * vbseff : p[kB4Ua] + p[kB4Uc] * vbseff;
    {
        const B t7 = p[kB4Pdiblcb] * vbseff;
        b.diblFactor = t7 >= -0.9 ? 1.0 / (1.0 + t7) : (17.0 + 20.0 * t7) / (0.8 + t7);
    }
    b.vbseffCV = vbseff < 0.0 ? vbseff : w.phi - phis;
    b.abulkCV = b.abulk0 * w.abulkCVfactor;
    b.vthCV = p[kB4Vfbcv] + w.phi + w.k1ox * sqrtPhis;
    return b;
}

// A bulk term against the voltages the mode's bulk voltage moves with.
B4_INLINE V b4_FromBulk(const Dual<1>& term, const V& vbs) {
    V r(term.v);
    for (size_t i = 0; i < r.d.size(); ++i) r.d[i] = term.d[0] * vbs.d[i];
    return r;
}
#if B4_LANES
B4_INLINE b4_Lanes b4_FromBulk(const Dual<1>& term, const b4_Lanes& vbs) {
    return b4_Lanes(term.v, SplatLanes4(term.d[0]) * vbs.x);
}
#endif

}  // namespace

Bsim4GateEdges EvaluateBsim4GateEdges(const Bsim4SizeBlock& w, const V& vgs, const V& vds) {
    Bsim4GateEdges out;
    if (!w.igcMod) return out;
    const auto& p = w.p;
    const auto edge = [&](const V& v) {
        const V t0 = v - w.vfbsd;
        const V veff = sqrt(t0 * t0 + 1e-4);
        return w.aechvbEdge * v * veff * b4_Tunnelling(w.bechvbEdge, p[kB4Aigsd], p[kB4Bigsd], p[kB4Cigsd], veff);
    };
    out.igs = edge(vgs);
    out.igd = edge(vgs - vds);
    return out;
}

Bsim4Leakage EvaluateBsim4Leakage(const Bsim4SizeBlock& w, const V& vgs, const V& vds, const V& vbs) {
    const auto& p = w.p;
    Bsim4Leakage out;
    const double agidl = p[kB4Agidl], bgidl = p[kB4Bgidl], cgidl = p[kB4Cgidl];
    if (agidl <= 0 || bgidl <= 0 || cgidl <= 0) return out;
    // One side: the field from the diffusion voltage vdg (drain or source
    // against the depleted gate) and the body junction's voltage vb.
    const auto leakage = [&](const V& vdg, const V& vb) {
        const V t1 = (vdg - p[kB4Egidl]) / (3.0 * w.toxe);
        if (t1 <= 0.0 || vb > 0.0) return V(0.0);
        const V t2 = bgidl / t1;
        V i = t2 < 100.0 ? agidl * w.weffCJ * t1 * exp(-t2) : V(agidl * w.weffCJ * 3.720075976e-44);
        const V t5 = -vb * vb * vb;
        return i * (t5 / (cgidl + t5)) * w.nf;
    };
    const double phi = p[kB4Vfb] + w.phi;
    const V vgsEff = b4_PolyDepletion(phi, p[kB4Ngate], w.coxe, vgs);
    const V vgdEff = b4_PolyDepletion(phi, p[kB4Ngate], w.coxe, vgs - vds);
    out.gidl = leakage(vds - vgsEff, vbs - vds);
    out.gisl = leakage(-vds - vgdEff, vbs);
    return out;
}

namespace {

// The channel at the mode's voltages, its bulk terms formed: written once
// over the value type V, a Bsim4Value or the same held in vector lanes.
template <class V>
B4_INLINE void b4_Channel(const Bsim4SizeBlock& w, const V& vgs, const V& vds, const V& vbs, bool charges,
                          const Bsim4BulkTerms& bt, Bsim4Channel& out) {
    const auto& p = w.p;
    const double vtm = w.vtm;
    const double leff = w.leff;
    const auto lift = [&](const Dual<1>& term) B4_LAMBDA { return b4_FromBulk(term, vbs); };
    const V vbseff = lift(bt.vbseff);
    const V theta0 = lift(bt.theta0);
    const V diblShift = lift(bt.etaTheta) * vds;
    V vth = lift(bt.vthBulk) - diblShift;

    // Subthreshold swing.
    const V swing = (lift(bt.nfactorTerm) + (lift(bt.cdscBulk) + p[kB4Cdscd] * vds) * theta0 + p[kB4Cit]) / w.coxe;
    const V n = b4_OnePlus(swing);

    // Pocket implant.
    if (p[kB4Dvtp0] > 0) [[unlikely]] {
        const V t0 = -p[kB4Dvtp1] * vds;
        const V t2 = t0 < -kExpThreshold ? V(kMinExp) : exp(t0);
        const V t3 = leff + p[kB4Dvtp0] * (1.0 + t2);
        vth = vth - n * (vtm * log(leff / t3));
    }
    out.vth = vth.v;

    // Gate drive.
    const V vgsEff = b4_PolyDepletion(p[kB4Vfb] + w.phi, p[kB4Ngate], w.coxe, vgs);
    const V vgst = vgsEff - vth;
    V vgsteff;
    {
        const V nvt = n * vtm;
        const V t2 = w.mstar * vgst / nvt;
        V numerator;
        if (t2 > kExpThreshold) [[unlikely]]
            numerator = w.mstar * vgst;
        else if (t2 < -kExpThreshold) [[unlikely]]
            numerator = V(vtm * std::log(1.0 + kMinExp));
        else
            numerator = nvt * log(1.0 + exp(t2));
        const V t3 = (w.voffcbn - (1.0 - w.mstar) * vgst) / nvt;
        V denominator;
        if (t3 < -kExpThreshold) [[unlikely]]
            denominator = w.mstar + (w.coxe * kMinExp / w.cdep0) * n;
        else if (t3 > kExpThreshold) [[unlikely]]
            denominator = w.mstar + (w.coxe * kMaxExp / w.cdep0) * n;
        else
            denominator = w.mstar + n * (w.coxe / w.cdep0) * exp(t3);
        vgsteff = numerator / denominator;
    }
    out.vgsteff = vgsteff.v;

    // Effective width and the internal series resistance.
    V weff = w.weff - 2.0 * (p[kB4Dwg] * vgsteff + lift(bt.dwbTerm));
    if (weff < 2e-8) [[unlikely]] weff = 2e-8 * (4e-8 - weff) / (6e-8 - 2.0 * weff);
    V rds(0.0);
    if (w.rdsMod != 1) {
        const V t2 = 1.0 / (1.0 + p[kB4Prwg] * vgsteff) + lift(bt.prwbTerm);
        const V t3 = t2 + sqrt(t2 * t2 + 0.01);
        rds = w.rdswmin + t3 * (w.rds0 * 0.5);
    }

    // Bulk charge factor.
    V abulk = lift(bt.abulk0Raw) + lift(bt.dAbulkDvg) * vgsteff;
    if (abulk < 0.1) [[unlikely]] abulk = (0.2 - abulk) / (3.0 - 20.0 * abulk);
    abulk = abulk * lift(bt.ketaFactor);
    out.abulk = abulk.v;

    // Mobility.
    V degradation;
    if (w.mobMod == 0) [[likely]] {
        const V t3 = (vgsteff + vth + vth) / w.toxe;
        degradation = t3 * (lift(bt.mobilityBulk) + p[kB4Ub] * t3);
    } else if (w.mobMod == 1) {
        const V t3 = (vgsteff + vth + vth) / w.toxe;
        degradation = t3 * (p[kB4Ua] + p[kB4Ub] * t3) * lift(bt.mobilityBulk);
    } else {
        const V t0 = (vgsteff + w.vtfbphi1) / w.toxe;
        degradation = exp(p[kB4Eu] * log(t0)) * lift(bt.mobilityBulk);
    }
    const V denomi = degradation >= -0.8 ? 1.0 + degradation : (0.6 + degradation) / (7.0 + 10.0 * degradation);
    const V ueff = w.u0temp / denomi;
    out.ueff = ueff.v;

    // Saturation.
    const V esat = 2.0 * w.vsattemp / ueff;
    const V esatL = esat * leff;
    V lambda;
    if (p[kB4A1] == 0.0) [[likely]] {
        lambda = V(p[kB4A2]);
    } else if (p[kB4A1] > 0.0) {
        const double t0 = 1.0 - p[kB4A2];
        const V t1 = t0 - p[kB4A1] * vgsteff - 0.0001;
        lambda = p[kB4A2] + t0 - 0.5 * (t1 + sqrt(t1 * t1 + 0.0004 * t0));
    } else {
        const V t1 = p[kB4A2] + p[kB4A1] * vgsteff - 0.0001;
        lambda = 0.5 * (t1 + sqrt(t1 * t1 + 0.0004 * p[kB4A2]));
    }
    const V vgst2Vtm = vgsteff + 2.0 * vtm;
    const V wvCox = weff * w.vsattemp * w.coxe;
    const V wvCoxRds = wvCox * rds;
    V vdsat;
    if (rds.v == 0.0 && lambda.v == 1.0) {
        vdsat = esatL * vgst2Vtm / (abulk * esatL + vgst2Vtm);
    } else {
        const V t9 = abulk * wvCoxRds;
        const V t7 = vgst2Vtm * t9;
        const V t6 = vgst2Vtm * wvCoxRds;
        const V t0 = 2.0 * abulk * (t9 - 1.0 + 1.0 / lambda);
        const V t1 = vgst2Vtm * (2.0 / lambda - 1.0) + abulk * esatL + 3.0 * t7;
        const V t2 = vgst2Vtm * (esatL + 2.0 * t6);
        const V t3 = sqrt(t1 * t1 - 2.0 * t0 * t2);
        vdsat = (t1 - t3) / t0;
    }
    out.vdsat = vdsat.v;

    // Effective drain voltage.
    V vdseff;
    {
        const double delta = p[kB4Delta];
        const V t1 = vdsat - vds - delta;
        const V t2 = sqrt(t1 * t1 + 4.0 * delta * vdsat);
        if (t1 >= 0.0)
            vdseff = vdsat - 0.5 * (t1 + t2);
        else
            vdseff = vdsat * (1.0 - 2.0 * delta / (t2 - t1));
        if (vds.v == 0.0) vdseff = b4_AtZeroDrain(vdseff);
        if (vdseff > vds) vdseff = vds;
    }
    out.vdseff = vdseff.v;
    const V diffVds = vds - vdseff;

    // The oxide capacitance seen by the charge centroid.
    V coxeff;
    {
        const V t0 = (vgsteff + w.vtfbphi2) / (2e8 * w.toxp);
        const V tcen = 1.9e-9 / (1.0 + exp(0.7 * log(t0)));
        coxeff = kEpsSi * w.coxp / (kEpsSi + w.coxp * tcen);
    }
    const V beta = ueff * coxeff * weff / leff;
    const V abovVgst2Vtm = abulk / vgst2Vtm;
    const V fgche1 = vgsteff * (1.0 - 0.5 * vdseff * abovVgst2Vtm);
    const V fgche2 = 1.0 + vdseff / esatL;
    const V gche = beta * fgche1 / fgche2;
    const V idl = gche / (1.0 + gche * rds);

    // Early voltages.
    V vasat;
    {
        const V tmp4 = 1.0 - 0.5 * abulk * vdsat / vgst2Vtm;
        const V t0 = esatL + vdsat + 2.0 * wvCoxRds * vgsteff * tmp4;
        const V t1 = 2.0 / lambda - 1.0 + wvCoxRds * abulk;
        vasat = t0 / t1;
    }
    V fp(1.0);
    if (p[kB4Fprout] > 0.0) [[unlikely]] fp = 1.0 / (1.0 + p[kB4Fprout] * std::sqrt(leff) / vgst2Vtm);
    V pvagTerm;
    {
        const V t9 = p[kB4Pvag] / esatL * vgsteff;
        pvagTerm = t9 > -0.9 ? 1.0 + t9 : (0.8 + t9) / (17.0 + 20.0 * t9);
    }
    V vaclm, cclm;
    if (p[kB4Pclm] > 0.0 && diffVds > 1e-10) {
        cclm = fp * pvagTerm * (1.0 + rds * idl) * (leff + vdsat / esat) / (p[kB4Pclm] * w.litl);
        vaclm = cclm * diffVds;
    } else {
        vaclm = cclm = V(kMaxExp);
    }
    V vadibl;
    if (w.thetaRout > 0.0) {
        const V t8 = abulk * vdsat;
        vadibl = (vgst2Vtm - vgst2Vtm * t8 / (vgst2Vtm + t8)) / w.thetaRout;
        vadibl = vadibl * lift(bt.diblFactor);
        vadibl = vadibl * pvagTerm;
    } else {
        vadibl = V(kMaxExp);
    }
    const V va = vasat + vaclm;
    // The drain-induced threshold shift's Early voltage: without PDITS on
    // the card (the default) its exponential has no use.
    V vadits;
    if (p[kB4Pdits] > kMinExp) [[unlikely]] {
        const V t0 = p[kB4Pditsd] * vds;
        const V t1 = t0 > kExpThreshold ? V(kMaxExp) : exp(t0);
        vadits = (1.0 + (1.0 + w.pditsl * leff) * t1) / p[kB4Pdits] * fp;
    } else {
        vadits = V(kMaxExp);
    }
    V vascbe;
    if (p[kB4Pscbe2] > 0.0) {
        if (diffVds > p[kB4Pscbe1] * w.litl / kExpThreshold)
            vascbe = leff * exp(p[kB4Pscbe1] * w.litl / diffVds) / p[kB4Pscbe2];
        else
            vascbe = V(kMaxExp * leff / p[kB4Pscbe2]);
    } else {
        vascbe = V(kMaxExp);
    }

    // The current, per unit of effective drain voltage, then whole.
    V idsa = idl * (1.0 + diffVds / vadibl);
    idsa = idsa * (1.0 + log(va / vasat) / cclm);
    idsa = idsa * (1.0 + diffVds / vadits);
    const V ids = idsa * (1.0 + diffVds / vascbe);

    // Substrate current, from the current before the substrate's own Early term.
    const double alpha = p[kB4Alpha0] + p[kB4Alpha1] * leff;
    if (alpha > 0.0 && p[kB4Beta0] > 0.0) [[unlikely]] {
        const double t2 = alpha / leff;
        V t1;
        if (diffVds > p[kB4Beta0] / kExpThreshold)
            t1 = t2 * diffVds * exp(-p[kB4Beta0] / diffVds);
        else
            t1 = t2 * kMinExp * diffVds;
        out.isub = b4_Out(t1 * idsa * vdseff * w.nf);
    }
    out.ids = b4_Out(ids * vdseff * w.nf);
    out.gcrg = b4_Out(p[kB4Xrcrg1] * (p[kB4Xrcrg2] * vtm * beta + ids) * w.nf);
    out.idovvds = ids.v * w.nf;

    out.rds = rds.v;
    out.esatL = esatL.v;
    out.coxeff = coxeff.v;
    if (w.igcMod || w.igbMod) [[unlikely]] b4_GateTunnelling(w, vgsEff, vbseff, vgsteff, vdseff, out);
    if (!charges || w.xpart < 0) return;

    // Intrinsic charges.
    const double coxWL = w.coxe * w.weffCV * w.leffCV * w.nf;
    const V vbseffCV = lift(bt.vbseffCV);
    if (w.capMod == 0) [[unlikely]] {
        // The long-channel piecewise model with the flat-band voltage VFBCV.
        const double vfb = p[kB4Vfbcv];
        const V arg1 = vgsEff - vbseffCV - vfb;
        // The charges' own threshold, from VFBCV: with the drain current's
        // threshold the gate charge jumped where the depletion form hands
        // over to the inversion form, and a transient stalled at the jump.
        const V vgstCV = vgsEff - lift(bt.vthCV);
        V qgate, qbulk, qdrn;
        if (arg1 <= 0.0) {
            qgate = coxWL * arg1;
            qbulk = -qgate;
        } else if (vgstCV <= 0.0) {
            const double t1 = 0.5 * w.k1ox;
            qgate = coxWL * w.k1ox * (sqrt(t1 * t1 + arg1) - t1);
            qbulk = -qgate;
        } else {
            const V abulkCV = lift(bt.abulkCV);
            const V vdsatCV = vgstCV / abulkCV;
            if (vds >= vdsatCV) {
                qgate = coxWL * (vgsEff - vfb - w.phi - vdsatCV / 3.0);
                const V t2 = -(2.0 / 3.0) * coxWL * vgstCV;
                qbulk = -(qgate + t2);
                qdrn = (w.xpart > 0.5 ? 0.0 : w.xpart < 0.5 ? 0.4 : 0.5) * t2;
            } else {
                const V alphaz = vgstCV / vdsatCV;
                const V t1 = 2.0 * vdsatCV - vds;
                const V t2 = vds / (3.0 * t1);
                const V t3 = t2 * vds;
                const V t4 = 0.25 * coxWL * alphaz;
                qgate = coxWL * (vgsEff - vfb - w.phi - 0.5 * (vds - t3));
                if (w.xpart > 0.5) {
                    qdrn = t4 * (2.0 * vds - t1 - 3.0 * t3);
                    qbulk = -(qgate + qdrn + t4 * (t3 - t1 - 2.0 * vds));
                } else if (w.xpart < 0.5) {
                    const V t6 = 8.0 * vdsatCV * vdsatCV - 6.0 * vdsatCV * vds + 1.2 * vds * vds;
                    qdrn = t4 * (vds - t1 - t2 / t1 * t6);
                    qbulk = -(qgate - t4 * 2.0 * (t1 + t3));
                } else {
                    qdrn = -t4 * (t1 + t3);
                    qbulk = -(qgate + qdrn + qdrn);
                }
            }
        }
        out.qg = b4_Out(qgate);
        out.qb = b4_Out(qbulk);
        out.qd = b4_Out(qdrn);
        out.qs = b4_Out(-(qgate + qbulk + qdrn));
        return;
    }

    // capMod 1 and 2: the gate drive of the C-V model with NOFF and VOFFCV.
    const V noff = n * p[kB4Noff];
    V vgsteffCV;
    {
        const V t0 = vtm * noff;
        const V x = (vgst - p[kB4Voffcv]) / t0;
        if (x > kExpThreshold) [[unlikely]]
            vgsteffCV = vgst - p[kB4Voffcv];
        else if (x < -kExpThreshold) [[unlikely]]
            vgsteffCV = t0 * std::log(1.0 + kMinExp);
        else
            vgsteffCV = t0 * log(1.0 + exp(x));
    }
    // The flat-band part: accumulation charge below VFBZB.
    const double vfbzb = w.vfbzb;
    V vfbeff;
    {
        const V v3 = vfbzb - vgsEff + vbseffCV - kDelta3;
        const V t0 = vfbzb <= 0.0 ? sqrt(v3 * v3 - 4.0 * kDelta3 * vfbzb) : sqrt(v3 * v3 + 4.0 * kDelta3 * vfbzb);
        vfbeff = vfbzb - 0.5 * (v3 + t0);
    }
    const V abulkCV = lift(bt.abulkCV);
    V qgate, qbulk, qsrc;
    if (w.capMod == 1) [[unlikely]] {
        const V qac0 = coxWL * (vfbeff - vfbzb);
        const V qsub0 = coxWL * b4_DepletionDrive(w.k1ox, vgsEff - vfbeff - vbseffCV - vgsteffCV);
        const b4_Inversion inv = b4_ChannelCharges(vgsteffCV, vds, abulkCV, V(coxWL), w.xpart);
        qgate = inv.qgate;
        qbulk = inv.qbulk;
        qsrc = inv.qsrc;
        qgate = qgate + qac0 + qsub0 - qbulk;
        qbulk = qbulk - (qac0 + qsub0);
    } else {
        // capMod 2: the charge-thickness model.
        const double cox = w.coxp;
        double tox = 1.0e8 * w.toxp;
        V tcen;
        {
            const V tmp = (vgsEff - vbseffCV - vfbzb) / tox * w.acde;
            if (tmp > -kExpThreshold && tmp < kExpThreshold) [[likely]]
                tcen = w.ldeb * exp(tmp);
            else
                tcen = V(tmp <= -kExpThreshold ? w.ldeb * kMinExp : w.ldeb * kMaxExp);
            const double link = 1.0e-3 * w.toxp;
            const V v3 = w.ldeb - tcen - link;
            const V v4 = sqrt(v3 * v3 + 4.0 * link * w.ldeb);
            tcen = w.ldeb - 0.5 * (v3 + v4);
        }
        V ccen = kEpsSi / tcen;
        V coxeffCV = cox / (cox + ccen) * ccen;
        V coxWLcen = coxWL * coxeffCV / w.coxe;
        const V qac0 = coxWLcen * (vfbeff - vfbzb);
        const V qsub0 = coxWLcen * b4_DepletionDrive(w.k1ox, vgsEff - vfbeff - vbseffCV - vgsteffCV);
        // The gate-bias dependent surface potential shift.
        double denomi, t0d;
        if (w.k1ox <= 0.0) {
            denomi = 0.25 * p[kB4Moin] * vtm;
            t0d = 0.5 * w.sqrtPhi;
        } else {
            denomi = p[kB4Moin] * vtm * w.k1ox * w.k1ox;
            t0d = w.k1ox * w.sqrtPhi;
        }
        const V deltaPhi = vtm * log(1.0 + (2.0 * t0d + vgsteffCV) * vgsteffCV / denomi);
        V vgDP;
        {
            const V a = vgsteffCV - deltaPhi - 0.001;
            vgDP = 0.5 * (a + sqrt(a * a + vgsteffCV * 0.004));
        }
        tox += tox;
        {
            const V t0 = (vgsteffCV + w.vtfbphi2) / tox;
            tcen = 1.9e-9 / (1.0 + exp(0.7 * log(t0)));
        }
        ccen = kEpsSi / tcen;
        coxeffCV = cox / (cox + ccen) * ccen;
        coxWLcen = coxWL * coxeffCV / w.coxe;
        const b4_Inversion inv = b4_ChannelCharges(vgDP, vds, abulkCV, coxWLcen, w.xpart);
        qgate = inv.qgate;
        qbulk = inv.qbulk;
        qsrc = inv.qsrc;
        qgate = qgate + qac0 + qsub0 - qbulk;
        qbulk = qbulk - (qac0 + qsub0);
    }
    out.qg = b4_Out(qgate);
    out.qb = b4_Out(qbulk);
    out.qs = b4_Out(qsrc);
    out.qd = b4_Out(-(qgate + qbulk + qsrc));
    return;
}

#if B4_LANES
// The same on 256-bit vectors, for processors that have them. The result
// is made here, where its zeroing takes a few wide stores in place of a call.
__attribute__((target("avx2"))) Bsim4Channel b4_ChannelInLanes(const Bsim4SizeBlock& w, const V& vgs, const V& vds,
                                                               const V& vbs, bool charges, const Bsim4BulkTerms& bt) {
    Bsim4Channel out;
    b4_Channel(w, b4_Lanes(vgs), b4_Lanes(vds), b4_Lanes(vbs), charges, bt, out);
    return out;
}
#endif

// The bulk terms of an evaluation: those kept, when at its bulk voltage.
const Bsim4BulkTerms& b4_BulkTermsAt(const Bsim4SizeBlock& w, double vbs, Bsim4BulkTerms* kept,
                                     std::optional<Bsim4BulkTerms>& formed) {
    if (!kept) return formed.emplace(b4_FormBulkTerms(w, vbs));
    if (!kept->valid || kept->vbs != vbs) *kept = b4_FormBulkTerms(w, vbs);
    return *kept;
}

}  // namespace

Bsim4Channel EvaluateBsim4Channel(const Bsim4SizeBlock& w, const V& vgs, const V& vds, const V& vbs, bool charges,
                                  Bsim4BulkTerms* bulk) {
    std::optional<Bsim4BulkTerms> formed;
    const Bsim4BulkTerms& bt = b4_BulkTermsAt(w, vbs.v, bulk, formed);
#if B4_LANES
    if (__builtin_cpu_supports("avx2")) return b4_ChannelInLanes(w, vgs, vds, vbs, charges, bt);
#endif
    Bsim4Channel out;
    b4_Channel(w, vgs, vds, vbs, charges, bt, out);
    return out;
}

Bsim4Channel EvaluateBsim4ChannelPortable(const Bsim4SizeBlock& w, const V& vgs, const V& vds, const V& vbs, bool charges,
                                          Bsim4BulkTerms* bulk) {
    Bsim4Channel out;
    std::optional<Bsim4BulkTerms> formed;
    b4_Channel(w, vgs, vds, vbs, charges, b4_BulkTermsAt(w, vbs.v, bulk, formed), out);
    return out;
}

// The noise analysis alone reads these: they are formed from what the last
// evaluation kept, in the steps (and so to the bits) it would have taken.
double Bsim4InversionCharge(const Bsim4Work& work) {
    const Bsim4SizeBlock& w = *work.size;
    const double vgsteff = work.vgsteff, vds = work.vdsMode;
    const double abulkCV = work.bulkTerms.abulk0.v * w.abulkCVfactor;
    const double vdsatCV = vgsteff / abulkCV;
    const double t0 = vdsatCV - vds - kDelta4;
    const double t1 = std::sqrt(t0 * t0 + 4.0 * kDelta4 * vdsatCV);
    double vdseffCV = t0 >= 0 ? vdsatCV - 0.5 * (t0 + t1) : vdsatCV * (1.0 - 2.0 * kDelta4 / (t1 - t0));
    if (vds == 0.0) vdseffCV = 0.0;
    const double a0 = abulkCV * vdseffCV;
    const double t3 = a0 * vdseffCV / (12.0 * (vgsteff - 0.5 * a0 + 1e-20));
    return work.coxeff * w.weffCV * w.nf * w.leffCV * (vgsteff - 0.5 * a0 + abulkCV * t3);
}

double Bsim4NoiseNstar(const Bsim4Work& work) {
    const Bsim4SizeBlock& w = *work.size;
    return w.vtm * 6.241457005723417e18 * (w.coxe + kEpsSi / work.bulkTerms.xdep + w.p[kB4Cit]);
}
