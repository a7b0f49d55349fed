// The level 3 channel on any value type that carries a value with its
// derivatives by vgs, vds and vbs, and the 256-bit type that carries all four
// in one vector. A header, so that the time loop's body built for such
// vectors inlines the channel rather than calling out to it for every device.
#pragma once

#include <algorithm>
#include <cmath>

#include "compiler/mosfet_record.h"
#include "devices/lanes.h"
#include "devices/mosfets.h"
#include "models/modelstmt.h"

namespace mos_channel {

// A constant operand. Its own operators skip the products and sums of zero
// derivatives that a constant made a full Dual would cost.
struct K {
    explicit K(double value) : v(value) {}
    double v;
};

// sqrt(phi - vbs), continued smoothly for a forward-biased bulk. Inlined: a
// call returned its value through memory once per channel evaluation.
template <class D>
[[gnu::always_inline]] inline D BodyRoot(const D& vbs, double phi) {
    if (vbs.v <= 0) return Sqrt(K(phi) - vbs);
    // The root of phi only here: a reverse-biased bulk, nearly every load,
    // does not wait for it.
    const double sqphi = std::sqrt(std::max(phi, 1e-6));
    return K(sqphi) / (K(1.0) + vbs / K(2.0 * phi));
}

// A plain value with the operations of the value part of MosDual<3> and of
// the lanes below: a pass with it gives the values of a pass with
// derivatives, bit for bit, for the cost of the values alone.
struct mc_Value {
    mc_Value(double value) : v(value) {}     // NOLINT: constants mix freely
    mc_Value(K constant) : v(constant.v) {}  // NOLINT: as above
    double v;
    friend mc_Value operator+(mc_Value a, mc_Value b) { return a.v + b.v; }
    friend mc_Value operator-(mc_Value a, mc_Value b) { return a.v - b.v; }
    friend mc_Value operator*(mc_Value a, mc_Value b) { return a.v * b.v; }
    friend mc_Value operator/(mc_Value a, mc_Value b) { return a.v / b.v; }
    friend mc_Value Sqrt(mc_Value a) { return std::sqrt(a.v); }
};

// The level 3 threshold and the body terms it is built from.
template <class D>
struct Level3Threshold {
    D sqphbs, phibs, gammas, qbonco, vth;
};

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
inline double mc_UnitWidth(const MosfetRecord& record) { return record.M > 0 ? record.weff / record.M : record.weff; }

// The threshold of level 3 on values with derivatives or on plain ones.
template <class D>
[[gnu::always_inline]] inline Level3Threshold<D> Level3ThresholdOf(const ChannelInputs& in, const D& vbs, const D& vds,
                                                                   double phi, double eta, bool shortChannel) {
    const MosfetRecord::Level3Terms& terms = in.level3;
    Level3Threshold<D> t{BodyRoot(vbs, phi), 0.0, 0.0, 0.0, 0.0};
    t.phibs = t.sqphbs * t.sqphbs;
    D fshort = 1.0;
    if (shortChannel) {
        const D wponxj = K(terms.depletionOverXj) * t.sqphbs;
        const D wconxj = K(0.0631353) + K(0.8013292) * wponxj + K(-0.01110777) * wponxj * wponxj;
        const D arga = wconxj + K(terms.ldOverXj);
        const D argc = wponxj / (K(1.0) + wponxj);
        const D argb = Sqrt(K(1.0) - argc * argc);
        fshort = K(1.0) - K(terms.xjOverLeff) * (arga * argb - K(terms.ldOverXj));
    }
    t.gammas = K(in.model[kMpGamma]) * fshort;
    t.qbonco = t.gammas * t.sqphbs + K(terms.narrow) * t.phibs;
    t.vth = K(in.polarity * in.derived[kMosBuiltIn]) - K(eta) * vds + t.qbonco;
    return t;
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

    const bool shortChannel = xj > 0 && xd > 0;
    const bool weak = nfs > 0 && cox > 0;
    // Without weak inversion a device below its threshold carries nothing:
    // the threshold's value alone decides that, and about half the devices
    // an evaluation meets are off.
    if (!weak) {
        const mc_Value vth =
            Level3ThresholdOf<mc_Value>(in, mc_Value(vbsIn), mc_Value(vdsIn), phi, eta, shortChannel).vth;
        if (vgsIn <= vth.v) {
            MosChannel off;
            off.von = vth.v;
            off.condition = 3;
            return off;
        }
    }
    const Level3Threshold<Dual3> t = Level3ThresholdOf<Dual3>(in, vbs, vds, phi, eta, shortChannel);
    const Dual3& sqphbs = t.sqphbs;
    const Dual3& phibs = t.phibs;
    const Dual3& qbonco = t.qbonco;
    const Dual3& vth = t.vth;
    const Dual3 fbodys = t.gammas / (K(4.0) * sqphbs);
    const double fnarrw = terms.narrow;
    const Dual3 fbody = fbodys + K(fnarrw);

    Dual3 von = vth;
    Dual3 xn;  // the weak-inversion slope, formed where it is used
    if (weak) {
        xn = K(terms.weakSlope) + qbonco / (K(2.0) * phibs);
        von = vth + K(in.vt) * xn;
    }
    const Dual3 vgsx = Max(vgs, von);

    const Dual3 onfg = K(1.0) + K(theta) * (vgsx - vth);
    const Dual3 fgate = K(1.0) / onfg;
    const double uo = m[kMpUo];
    const bool velocity = vmax > 0 && uo > 0;
    Dual3 vdsc = 0.0;
    if (velocity) vdsc = K(terms.saturationField) * onfg;
    // The saturation voltage's value decides the region; its derivatives
    // count only where it bounds vds. A device in the linear region, most of
    // the evaluated ones, takes the value alone: the same operations as the
    // value part of the full form, so the same bits.
    double vdsatValue = (vgsx.v - vth.v) / (1.0 + fbody.v);
    if (velocity) {
        const double argb = std::sqrt(vdsatValue * vdsatValue + vdsc.v * vdsc.v);
        vdsatValue = vdsatValue + vdsc.v - argb;
    }
    const bool linear = vdsIn <= vdsatValue;  // as Min(vds, vdsat) chooses
    // Formed only beyond the linear region; its value is vdsatValue.
    Dual3 vdsat;
    if (!linear) {
        vdsat = (vgsx - vth) / (K(1.0) + fbody);
        if (velocity) {
            const Dual3 argb = Sqrt(vdsat * vdsat + vdsc * vdsc);
            vdsat = vdsat + vdsc - argb;
        }
    }
    const bool saturated = vdsIn > vdsatValue;
    const Dual3& vdsx = linear ? vds : vdsat;
    const Dual3 cdo = vgsx - vth - K(0.5) * (K(1.0) + fbody) * vdsx;
    Dual3 current = K(in.derived[kMosBeta]) * fgate * cdo * vdsx;
    Dual3 fdrain = 1.0;
    if (velocity) {
        fdrain = K(1.0) / (K(1.0) + vdsx / vdsc);
        current = current * fdrain;
    }
    if (saturated && alpha > 0) {
        Dual3 delxl;
        if (!velocity) {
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
        if (!weak) xn = 1.0;  // NFS without an oxide: a slope of 1
        current = current * Exp((vgs - von) / (K(in.vt) * xn));
        condition = 7;
    }
    MosChannel out = FromDual(current, von, vdsat, condition);
    out.vdsat = vdsatValue;
    return out;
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
    // Built as one vector: a lane set after the others cost as much again.
    MC_INLINE static McDual4 Variable(double value, int index) {
        return McDual4(McLanes{value, index == 0 ? 1.0 : 0.0, index == 1 ? 1.0 : 0.0, index == 2 ? 1.0 : 0.0});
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

#endif

// What a channel evaluation reads of its record, whose model's polarity
// (MosPolarity) a caller that holds it passes.
inline ChannelInputs ChannelInputsOf(const MosfetRecord& record, double polarity) {
    return {record.model->Values,
            ClassicRecord(record).derived.data(),
            ClassicRecord(record).level3,
            polarity,
            record.level == 2 ? mc_UnitWidth(record) : 0.0,
            record.leff,
            record.vt};
}
inline ChannelInputs ChannelInputsOf(const MosfetRecord& record) {
    return ChannelInputsOf(record, MosPolarity(record.model));
}

}  // namespace mos_channel
