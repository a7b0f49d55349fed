// The channel current of MOSFET levels 1-3 in the n-channel sense and the
// normal mode, with its conductances, and the Meyer gate capacitances.
//
// Levels 2 and 3 are written once, on values that carry their derivatives
// with respect to vgs, vds and vbs, so the conductances the Newton iteration
// stamps are always the exact derivatives of the current it computes.
#include <algorithm>
#include <cmath>

#include "compiler/devicekind.h"
#include "compiler/mosfet_record.h"
#include "devices/lanes.h"
#include "devices/mosfets.h"
#include "models/modelstmt.h"

namespace {

constexpr double kMcSiliconPermittivity = 11.7 * 8.854214871e-12;
constexpr double kMcPi = 3.14159265358979323846;

// A constant operand. Its own operators skip the products and sums of zero
// derivatives that a constant made a full Dual would cost.
struct K {
    explicit K(double value) : v(value) {}
    double v;
};

// A value with its partial derivatives by vgs, vds, vbs and, where an
// equation needs one, an auxiliary unknown: N of them. The operations are
// friends found through their operands, so a constant K converts on either
// side.
template <int N>
struct MosDual {
    double v = 0;
    double d[N] = {};

    MosDual() = default;
    MosDual(double value) : v(value) {}     // NOLINT: constants mix freely
    MosDual(K constant) : v(constant.v) {}  // NOLINT: as above
    static MosDual Variable(double value, int index) {
        MosDual x(value);
        x.d[index] = 1;
        return x;
    }

    friend MosDual operator+(const MosDual& a, const MosDual& b) {
        MosDual r(a.v + b.v);
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] + b.d[i];
        return r;
    }
    friend MosDual operator-(const MosDual& a, const MosDual& b) {
        MosDual r(a.v - b.v);
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] - b.d[i];
        return r;
    }
    friend MosDual operator*(const MosDual& a, const MosDual& b) {
        MosDual r(a.v * b.v);
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * b.v + a.v * b.d[i];
        return r;
    }
    // The value is the exact quotient; the derivatives share one reciprocal, as
    // four divisions per quotient were a third of a level-3 load.
    friend MosDual operator/(const MosDual& a, const MosDual& b) {
        MosDual r(a.v / b.v);
        const double inverseSquare = 1.0 / (b.v * b.v);
        for (int i = 0; i < N; ++i) r.d[i] = (a.d[i] * b.v - a.v * b.d[i]) * inverseSquare;
        return r;
    }
    // With a constant: the same values as the general forms, less the zeros.
    friend MosDual operator+(const MosDual& a, K c) {
        MosDual r = a;
        r.v = a.v + c.v;
        return r;
    }
    friend MosDual operator+(K c, const MosDual& a) {
        MosDual r = a;
        r.v = c.v + a.v;
        return r;
    }
    friend MosDual operator-(const MosDual& a, K c) {
        MosDual r = a;
        r.v = a.v - c.v;
        return r;
    }
    friend MosDual operator-(K c, const MosDual& a) {
        MosDual r(c.v - a.v);
        for (int i = 0; i < N; ++i) r.d[i] = -a.d[i];
        return r;
    }
    friend MosDual operator*(const MosDual& a, K c) {
        MosDual r(a.v * c.v);
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * c.v;
        return r;
    }
    friend MosDual operator*(K c, const MosDual& a) {
        MosDual r(c.v * a.v);
        for (int i = 0; i < N; ++i) r.d[i] = c.v * a.d[i];
        return r;
    }
    friend MosDual operator/(const MosDual& a, K c) {
        MosDual r(a.v / c.v);
        const double inverseSquare = 1.0 / (c.v * c.v);
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * c.v * inverseSquare;
        return r;
    }
    friend MosDual operator/(K c, const MosDual& b) {
        MosDual r(c.v / b.v);
        const double inverseSquare = 1.0 / (b.v * b.v);
        for (int i = 0; i < N; ++i) r.d[i] = -(c.v * b.d[i]) * inverseSquare;
        return r;
    }
    // f(a) with f'(a) given.
    friend MosDual Chain(const MosDual& a, double value, double slope) {
        MosDual r(value);
        for (int i = 0; i < N; ++i) r.d[i] = slope * a.d[i];
        return r;
    }
    friend MosDual Sqrt(const MosDual& a) {
        const double s = std::sqrt(a.v);
        return Chain(a, s, s > 0 ? 0.5 / s : 0.0);
    }
    // Exponentials are clamped to [-350, 350] like every exponential of the loads.
    friend MosDual Exp(const MosDual& a) {
        const double e = std::exp(std::clamp(a.v, -350.0, 350.0));
        return Chain(a, e, a.v > 350.0 || a.v < -350.0 ? 0.0 : e);
    }
    // a^p for a > 0, through the clamped exponential.
    friend MosDual Pow(const MosDual& a, double p) { return Exp(Chain(a, std::log(a.v), 1.0 / a.v) * K(p)); }
    friend const MosDual& Max(const MosDual& a, const MosDual& b) { return a.v >= b.v ? a : b; }
    friend const MosDual& Min(const MosDual& a, const MosDual& b) { return a.v <= b.v ? a : b; }

    friend MosChannel FromDual(const MosDual& current, const MosDual& von, const MosDual& vdsat, int condition) {
        MosChannel out;
        out.current = current.v;
        out.gm = current.d[0];
        out.gds = current.d[1];
        out.gmbs = current.d[2];
        out.von = von.v;
        out.vdsat = vdsat.v;
        out.condition = condition;
        return out;
    }
};
// Level 2 finds its saturation voltage as a root, whose derivatives come
// through the auxiliary unknown; level 3 needs only the three voltages.
using Dual = MosDual<4>;
using Dual3 = MosDual<3>;

// sqrt(phi - vbs), continued smoothly for a forward-biased bulk. Inlined: a
// call returned its value through memory once per channel evaluation.
template <class D>
[[gnu::always_inline]] inline D BodyRoot(const D& vbs, double phi) {
    const double sqphi = std::sqrt(std::max(phi, 1e-6));
    if (vbs.v <= 0) return Sqrt(K(phi) - vbs);
    return K(sqphi) / (K(1.0) + vbs / K(2.0 * phi));
}

// d BodyRoot(v) / dv, given r = BodyRoot(v).
Dual BodyRootSlope(const Dual& v, const Dual& r, double phi) {
    if (v.v <= 0) return K(-0.5) / r;
    const double sqphi = std::sqrt(std::max(phi, 1e-6));
    return K(-1.0 / (2.0 * phi * sqphi)) * r * r;
}

struct ChannelInputs {
    const double* model;
    const double* derived;
    const MosfetRecord::Level3Terms& level3;
    double polarity;
    double weff1;  // the width of one device (W / M); level 2 only
    double leff;
    double vt;
};

// The width of one device of a record.
double mc_UnitWidth(const MosfetRecord& record) { return record.M > 0 ? record.weff / record.M : record.weff; }

// The linear-region current of level 2 (divided by beta) at a drain voltage.
Dual Level2Linear(const Dual& a, const Dual& b, const Dual& eta, const Dual& gamma, const Dual& v) {
    const Dual root0 = Sqrt(b);
    const Dual rootV = Sqrt(v + b);
    return (a - eta * v / K(2.0)) * v - K(2.0 / 3.0) * gamma * (rootV * (v + b) - root0 * b);
}

MosChannel Level2(const ChannelInputs& in, double vbsIn, double vgsIn, double vdsIn) {
    const double* m = in.model;
    const Dual vgs = Dual::Variable(vgsIn, 0);
    const Dual vds = Dual::Variable(vdsIn, 1);
    const Dual vbs = Dual::Variable(vbsIn, 2);
    const double phi = std::max(in.derived[kMosSurfacePotential], 1e-6);
    const double cox = m[kMpTox];
    const double xj = m[kMpXj];
    const double xd = m[kMpDepletionWidth];

    const Dual sarg = BodyRoot(vbs, phi);
    const Dual barg = BodyRoot(vbs - vds, phi);
    Dual gamma = m[kMpGamma];
    // How the short-channel body factor moves with vbs: the depletion charge
    // under the gate, and with it the weak-inversion slope, depends on it.
    Dual gammaByVbs = 0.0;
    if (xj > 0 && xd > 0) {
        const Dual rootS = Sqrt(K(1.0) + K(2.0 * xd / xj) * sarg);
        const Dual rootD = Sqrt(K(1.0) + K(2.0 * xd / xj) * barg);
        const double shortFactor = xj / (2.0 * in.leff);
        gammaByVbs = K(-m[kMpGamma] * shortFactor * xd / xj) *
                     (BodyRootSlope(vbs, sarg, phi) / rootS + BodyRootSlope(vbs - vds, barg, phi) / rootD);
        gamma = gamma * (K(1.0) - K(shortFactor) * (rootS + rootD - K(2.0)));
        if (gamma.v < 0) {
            gamma = K(0.0);
            gammaByVbs = K(0.0);
        }
    }
    const double narrow = cox > 0 ? m[kMpDelta] * kMcPi * kMcSiliconPermittivity / (4.0 * cox * in.weff1) : 0.0;
    const Dual phibs = sarg * sarg;
    const Dual vbin = K(in.polarity * in.derived[kMosBuiltIn]) + K(narrow) * phibs;
    const Dual eta = K(1.0 + narrow);
    const Dual vth = vbin + gamma * sarg;

    Dual von = vth;
    Dual xn = 1.0;
    const double nfs = m[kMpNfs];
    if (nfs > 0 && cox > 0) {
        xn = K(1.0 + kElectronCharge * nfs / cox + narrow) + gamma / (K(2.0) * sarg) - gammaByVbs * sarg;
        von = vth + K(in.vt) * xn;
    } else if (vgsIn <= von.v) {
        return FromDual(K(0.0), von, K(0.0), 3);
    }
    const Dual vgsx = Max(vgs, von);

    // Field-dependent mobility.
    Dual ufact = 1.0;
    const double ucrit = m[kMpUcrit];
    const double uexp = m[kMpUexp];
    // The field is measured from the turn-on voltage, which weak inversion
    // (NFS) lifts above the threshold.
    const Dual drive = vgsx - von - K(m[kMpUtra]) * vds;
    if (uexp != 0 && drive.v > 0 && ucrit < drive.v) ufact = Pow(K(ucrit) / drive, uexp);
    const Dual beta = K(in.derived[kMosBeta]) * ufact;

    // Saturation voltage: where the channel pinches off, or earlier where the
    // carriers reach VMAX.
    const Dual a = vgsx - vbin;
    const Dual b = phibs;
    const Dual disc = gamma * gamma + K(4.0) * eta * (a + eta * b);
    const Dual u = (Sqrt(disc) - gamma) / (K(2.0) * eta);
    Dual vdsat = Max(u * u - b, K(0.0));
    const double vmax = m[kMpVmax];
    const double uo = m[kMpUo];
    if (vmax > 0 && uo > 0 && vdsat.v > 0) {
        // G(V) = F(V) - xv F'(V) rises from -xv a at 0 to F(vdsat) > 0: one root.
        const Dual xv = K(vmax * in.leff / uo) / ufact;
        const auto g = [&](const Dual& v) {
            const Dual slope = a - eta * v - gamma * Sqrt(v + b);
            return Level2Linear(a, b, eta, gamma, v) - xv * slope;
        };
        double lo = 0, hi = vdsat.v;
        for (int i = 0; i < 200 && hi - lo > 1e-12 * (1.0 + hi); ++i) {
            const double mid = 0.5 * (lo + hi);
            (g(K(mid)).v < 0 ? lo : hi) = mid;
        }
        const double root = 0.5 * (lo + hi);
        const Dual gr = g(Dual::Variable(root, 3));
        Dual sat(root);
        for (int i = 0; i < 3; ++i) sat.d[i] = gr.d[3] != 0 ? -gr.d[i] / gr.d[3] : 0.0;
        vdsat = sat;
    }

    const bool saturated = vdsIn > vdsat.v;
    const Dual vdsx = saturated ? vdsat : vds;
    Dual current = beta * Level2Linear(a, b, eta, gamma, vdsx);

    // Channel length modulation over the whole range (so the current stays
    // continuous at vdsat): the given LAMBDA, else the pinched-off length from
    // the depletion width.
    const double lambda = m[kMpLambda];
    if (lambda != 0) {
        const Dual shortening = K(lambda) * vds;
        if (shortening.v < 0.5)
            current = current / (K(1.0) - shortening);
        else
            current = current * K(4.0) * shortening;  // past half the channel: continuous, bounded growth
    } else if (xd > 0) {
        Dual delxl;
        if (vmax > 0 && uo > 0) {
            // Velocity-limited carriers leave a pinched-off region that grows
            // from zero at vdsat (Baum-Beneking), scaled by the channel charge
            // coefficient NEFF, with the mobility the field leaves them.
            const double neff = m[kMpNeff] > 0 ? m[kMpNeff] : 1.0;
            const double xdv = xd / std::sqrt(neff);
            const Dual xlv = K(vmax * xdv / (2.0 * uo)) / ufact;
            const Dual beyond = saturated ? vds - vdsat : K(0.0);
            delxl = K(xdv) * (Sqrt(beyond + xlv * xlv) - xlv);
        } else {
            // Taken below vdsat too: the form is smooth through vdsat and
            // shortens the channel less the deeper the device is in the
            // linear region.
            const Dual x = (vds - vdsat) / K(4.0);
            delxl = K(xd) * Sqrt(x + Sqrt(K(1.0) + x * x));
        }
        if (delxl.v > 0.5 * in.leff) delxl = K(in.leff) - K(in.leff * in.leff / 4.0) / delxl;
        current = current / (K(1.0) - delxl / K(in.leff));
    }

    int condition = saturated ? 1 : 6;
    if (nfs > 0 && vgsIn < von.v) current = current * Exp((vgs - von) / (K(in.vt) * xn));
    return FromDual(current, von, vdsat, condition);
}

// Level 3 on any value type with MosDual<3>'s operations, lane for lane.
// Inlined into each caller, so that the lanes are built for its processor.
template <class Dual3>
[[gnu::always_inline]] inline MosChannel Level3(const ChannelInputs& in, double vbsIn, double vgsIn, double vdsIn) {
    const double* m = in.model;
    const Dual3 vgs = Dual3::Variable(vgsIn, 0);
    const Dual3 vds = Dual3::Variable(vdsIn, 1);
    const Dual3 vbs = Dual3::Variable(vbsIn, 2);
    const double phi = std::max(in.derived[kMosSurfacePotential], 1e-6);
    const double cox = m[kMpTox];
    const double xj = m[kMpXj];
    const double xd = m[kMpDepletionWidth];
    const double leff = in.leff;
    const double theta = m[kMpUcrit];
    const MosfetRecord::Level3Terms& terms = in.level3;
    const double eta = terms.eta;
    const double kappa = m[kMpUtra];
    const double alpha = m[kMpLambda];
    const double vmax = m[kMpVmax];
    const double nfs = m[kMpNfs];

    const Dual3 sqphbs = BodyRoot(vbs, phi);
    const Dual3 phibs = sqphbs * sqphbs;
    Dual3 fshort = 1.0;
    if (xj > 0 && xd > 0) {
        const Dual3 wponxj = K(terms.depletionOverXj) * sqphbs;
        const Dual3 wconxj = K(0.0631353) + K(0.8013292) * wponxj + K(-0.01110777) * wponxj * wponxj;
        const Dual3 arga = wconxj + K(terms.ldOverXj);
        const Dual3 argc = wponxj / (K(1.0) + wponxj);
        const Dual3 argb = Sqrt(K(1.0) - argc * argc);
        fshort = K(1.0) - K(terms.xjOverLeff) * (arga * argb - K(terms.ldOverXj));
    }
    const Dual3 gammas = K(m[kMpGamma]) * fshort;
    const Dual3 fbodys = gammas / (K(4.0) * sqphbs);
    const double fnarrw = terms.narrow;
    const Dual3 fbody = fbodys + K(fnarrw);
    const Dual3 qbonco = gammas * sqphbs + K(fnarrw) * phibs;
    const Dual3 vth = K(in.polarity * in.derived[kMosBuiltIn]) - K(eta) * vds + qbonco;

    Dual3 von = vth;
    Dual3 xn = 1.0;
    if (nfs > 0 && cox > 0) {
        xn = K(terms.weakSlope) + qbonco / (K(2.0) * phibs);
        von = vth + K(in.vt) * xn;
    } else if (vgsIn <= von.v) {
        return FromDual(K(0.0), von, K(0.0), 3);
    }
    const Dual3 vgsx = Max(vgs, von);

    const Dual3 onfg = K(1.0) + K(theta) * (vgsx - vth);
    const Dual3 fgate = K(1.0) / onfg;
    Dual3 vdsat = (vgsx - vth) / (K(1.0) + fbody);
    Dual3 vdsc = 0.0;
    const double uo = m[kMpUo];
    if (vmax > 0 && uo > 0) {
        vdsc = K(terms.saturationField) * onfg;
        const Dual3 argb = Sqrt(vdsat * vdsat + vdsc * vdsc);
        vdsat = vdsat + vdsc - argb;
    }
    const bool saturated = vdsIn > vdsat.v;
    const Dual3 vdsx = Min(vds, vdsat);
    const Dual3 cdo = vgsx - vth - K(0.5) * (K(1.0) + fbody) * vdsx;
    Dual3 current = K(in.derived[kMosBeta]) * fgate * cdo * vdsx;
    Dual3 fdrain = 1.0;
    if (vmax > 0 && uo > 0) {
        fdrain = K(1.0) / (K(1.0) + vdsx / vdsc);
        current = current * fdrain;
    }
    if (saturated && alpha > 0) {
        Dual3 delxl;
        if (!(vmax > 0 && uo > 0)) {
            delxl = Sqrt(K(kappa * alpha) * (vds - vdsat));
        } else {
            const Dual3 idsat = current;
            Dual3 gdsat = idsat * (K(1.0) - fdrain) / vdsc;
            if (gdsat.v < 1e-12) gdsat = K(1e-12);
            // The lateral field at the pinch-off point enters scaled by KAPPA,
            // as in SPICE3: KAPPA then sets both the field that holds the
            // pinched-off region back and how fast vds - vdsat widens it.
            const Dual3 emax = K(kappa) * idsat / (K(leff) * gdsat);
            const Dual3 arga = K(0.5 * alpha) * emax;
            const Dual3 argb = Sqrt(arga * arga + K(kappa * alpha) * (vds - vdsat));
            delxl = argb - arga;
        }
        if (delxl.v > 0.5 * leff) delxl = K(leff) - K(leff * leff / 4.0) / delxl;
        current = current / (K(1.0) - delxl / K(leff));
    }
    int condition = saturated ? 1 : 6;
    if (nfs > 0 && vgsIn < von.v) {
        current = current * Exp((vgs - von) / (K(in.vt) * xn));
        condition = 7;
    }
    return FromDual(current, von, vdsat, condition);
}


#if defined(__x86_64__) && defined(__GNUC__)
#define MC_LANES 1
// MosDual<3> in one 256-bit vector (value, d/dvgs, d/dvds, d/dvbs): every
// lane does the IEEE operation MosDual<3> does on that component, so the
// results are its own bit for bit. Every operation is inlined, so no vector
// passes between code built for different processors.
#define MC_INLINE inline __attribute__((always_inline))
using McLanes = Lanes4;
MC_INLINE McLanes mc_Splat(double s) { return SplatLanes4(s); }
MC_INLINE McLanes mc_WithValue(McLanes lanes, double value) { return WithLane0(lanes, value); }
struct McDual4 {
    union {
        struct {
            double v, dg, dd, db;
        };
        McLanes x;
    };
    MC_INLINE McDual4() : x(McLanes{0.0, 0.0, 0.0, 0.0}) {}
    MC_INLINE McDual4(double value) : x(McLanes{value, 0.0, 0.0, 0.0}) {}  // NOLINT: constants mix freely
    MC_INLINE McDual4(K constant) : x(McLanes{constant.v, 0.0, 0.0, 0.0}) {}  // NOLINT: as above
    MC_INLINE explicit McDual4(McLanes lanes) : x(lanes) {}
    MC_INLINE McDual4(const McDual4& other) : x(other.x) {}
    MC_INLINE McDual4& operator=(const McDual4& other) {
        x = other.x;
        return *this;
    }
    MC_INLINE static McDual4 Variable(double value, int index) {
        McDual4 r(value);
        r.x[index + 1] = 1.0;
        return r;
    }

    friend MC_INLINE McDual4 operator+(const McDual4& a, const McDual4& b) { return McDual4(a.x + b.x); }
    friend MC_INLINE McDual4 operator-(const McDual4& a, const McDual4& b) { return McDual4(a.x - b.x); }
    friend MC_INLINE McDual4 operator*(const McDual4& a, const McDual4& b) {
        const McLanes p = a.x * mc_Splat(b.v);
        return McDual4(mc_WithValue(p + mc_Splat(a.v) * b.x, p[0]));
    }
    friend MC_INLINE McDual4 operator/(const McDual4& a, const McDual4& b) {
        const double inverseSquare = 1.0 / (b.v * b.v);
        return McDual4(mc_WithValue((a.x * mc_Splat(b.v) - mc_Splat(a.v) * b.x) * mc_Splat(inverseSquare), a.v / b.v));
    }
    friend MC_INLINE McDual4 operator+(const McDual4& a, K c) { return McDual4(mc_WithValue(a.x, a.v + c.v)); }
    friend MC_INLINE McDual4 operator+(K c, const McDual4& a) { return McDual4(mc_WithValue(a.x, c.v + a.v)); }
    friend MC_INLINE McDual4 operator-(const McDual4& a, K c) { return McDual4(mc_WithValue(a.x, a.v - c.v)); }
    friend MC_INLINE McDual4 operator-(K c, const McDual4& a) { return McDual4(mc_WithValue(-a.x, c.v - a.v)); }
    friend MC_INLINE McDual4 operator*(K c, const McDual4& a) { return McDual4(mc_Splat(c.v) * a.x); }
    friend MC_INLINE McDual4 operator/(const McDual4& a, K c) {
        const double inverseSquare = 1.0 / (c.v * c.v);
        return McDual4(mc_WithValue(a.x * mc_Splat(c.v) * mc_Splat(inverseSquare), a.v / c.v));
    }
    friend MC_INLINE McDual4 operator/(K c, const McDual4& b) {
        const double inverseSquare = 1.0 / (b.v * b.v);
        return McDual4(mc_WithValue(-(mc_Splat(c.v) * b.x) * mc_Splat(inverseSquare), c.v / b.v));
    }
    friend MC_INLINE McDual4 Chain(const McDual4& a, double value, double slope) {
        return McDual4(mc_WithValue(mc_Splat(slope) * a.x, value));
    }
    friend MC_INLINE McDual4 Sqrt(const McDual4& a) {
        const double s = std::sqrt(a.v);
        return Chain(a, s, s > 0 ? 0.5 / s : 0.0);
    }
    friend MC_INLINE McDual4 Exp(const McDual4& a) {
        const double e = std::exp(std::clamp(a.v, -350.0, 350.0));
        return Chain(a, e, a.v > 350.0 || a.v < -350.0 ? 0.0 : e);
    }
    friend MC_INLINE const McDual4& Max(const McDual4& a, const McDual4& b) { return a.v >= b.v ? a : b; }
    friend MC_INLINE const McDual4& Min(const McDual4& a, const McDual4& b) { return a.v <= b.v ? a : b; }
    friend MC_INLINE MosChannel FromDual(const McDual4& current, const McDual4& von, const McDual4& vdsat,
                                         int condition) {
        MosChannel out;
        out.current = current.v;
        out.gm = current.dg;
        out.gds = current.dd;
        out.gmbs = current.db;
        out.von = von.v;
        out.vdsat = vdsat.v;
        out.condition = condition;
        return out;
    }
};

__attribute__((target("avx2"))) MosChannel Level3Lanes(const ChannelInputs& in, double vbs, double vgs, double vds) {
    return Level3<McDual4>(in, vbs, vgs, vds);
}
#endif

MosChannel Level3Scalar(const ChannelInputs& in, double vbs, double vgs, double vds) {
    return Level3<Dual3>(in, vbs, vgs, vds);
}

}  // namespace

namespace {

ChannelInputs mc_Inputs(const MosfetRecord& record) {
    return {record.model->Values,
            record.derived.data(),
            record.level3,
            MosPolarity(record.model),
            record.level == 2 ? mc_UnitWidth(record) : 0.0,
            record.leff,
            record.vt};
}

}  // namespace

MosChannel EvaluateMosChannel(const MosfetRecord& record, double vbs, double vgs, double vds) {
    const ChannelInputs in = mc_Inputs(record);
    switch (record.level) {
    case 2: return Level2(in, vbs, vgs, vds);
    case 3:
#ifdef MC_LANES
        if (__builtin_cpu_supports("avx2")) return Level3Lanes(in, vbs, vgs, vds);
#endif
        return Level3Scalar(in, vbs, vgs, vds);
    default: return MosLevel1Channel(in.model, in.derived, in.polarity, vbs, vgs, vds);
    }
}

MosChannel EvaluateMosLevel3Scalar(const MosfetRecord& record, double vbs, double vgs, double vds) {
    return Level3Scalar(mc_Inputs(record), vbs, vgs, vds);
}

void SetMosLevel3Terms(MosfetRecord& record) {
    const double* m = record.model->Values;
    const double leff = record.leff;
    MosfetRecord::Level3Terms& t = record.level3;
    t = {};
    const double cox = m[kMpTox], xj = m[kMpXj], xd = m[kMpDepletionWidth], uo = m[kMpUo], vmax = m[kMpVmax];
    t.eta = m[kMpUexp] / (leff * leff * leff);
    t.narrow = m[kMpDelta] / mc_UnitWidth(record);
    if (xj > 0 && xd > 0) {
        t.depletionOverXj = xd / xj;
        t.ldOverXj = m[kMpLd] / xj;
        t.xjOverLeff = xj / leff;
    }
    if (m[kMpNfs] > 0 && cox > 0) t.weakSlope = 1.0 + kElectronCharge * m[kMpNfs] / cox;
    if (vmax > 0 && uo > 0) t.saturationField = leff * vmax / uo;
}
