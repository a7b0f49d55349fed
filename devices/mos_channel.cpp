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
#include "devices/mos_level3.h"
#include "devices/mosfets.h"
#include "models/modelstmt.h"

namespace {

constexpr double kMcSiliconPermittivity = 11.7 * 8.854214871e-12;
constexpr double kMcPi = 3.14159265358979323846;

using mos_channel::BodyRoot;
using mos_channel::ChannelInputs;
using mos_channel::ChannelInputsOf;
using mos_channel::K;
using mos_channel::Level3;
using mos_channel::mc_UnitWidth;
#ifdef MC_LANES
using mos_channel::McDual4;
#endif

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

// d BodyRoot(v) / dv, given r = BodyRoot(v).
Dual BodyRootSlope(const Dual& v, const Dual& r, double phi) {
    if (v.v <= 0) return K(-0.5) / r;
    const double sqphi = std::sqrt(std::max(phi, 1e-6));
    return K(-1.0 / (2.0 * phi * sqphi)) * r * r;
}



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

#ifdef MC_LANES
__attribute__((target("avx2"))) MosChannel Level3Lanes(const ChannelInputs& in, double vbs, double vgs, double vds) {
    return Level3<McDual4>(in, vbs, vgs, vds);
}
#endif

MosChannel Level3Scalar(const ChannelInputs& in, double vbs, double vgs, double vds) {
    return Level3<Dual3>(in, vbs, vgs, vds);
}

}  // namespace

MosChannel EvaluateMosChannel(const MosfetRecord& record, double vbs, double vgs, double vds) {
    const ChannelInputs in = ChannelInputsOf(record);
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
    return Level3Scalar(ChannelInputsOf(record), vbs, vgs, vds);
}

void SetMosLevel3Terms(MosfetRecord& record) {
    const double* m = record.model->Values;
    const double leff = record.leff;
    MosfetRecord::Level3Terms& t = ClassicRecord(record).level3;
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
