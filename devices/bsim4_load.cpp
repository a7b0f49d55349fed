// The matrix reservation and the load of BSIM4 (LEVEL 14) MOSFETs: terminal
// voltages by iteration mode, limiting, the junctions, the channel and
// substrate currents, the charges with their integration, the convergence
// test, the companion stamps and the terminal currents and powers.
//
// The load forms every current and charge of the device as a value with its
// derivatives against the voltages of the inner nodes (relative to the inner
// source), adds them into the pairs of nodes the reservation lists, and stamps
// each pair's sum into its first reserved entry (a later entry of the same
// pair receives 0: both point at one element).
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "compiler/compiled.h"
#include "devices/bsim4.h"
#include "devices/kindside.h"
#include "devices/lanes.h"
#include "devices/mosfets.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define B4_LOAD_LANES 1
#else
#define B4_LOAD_LANES 0
#endif

namespace {

// The voltages the device's values depend on, relative to the inner source:
// gate, drain, bulk, middle gate, drain-side and source-side body, and the
// source and drain terminals (behind the bias-dependent resistances).
// The last is the charge node's deficit, not relative to the inner source.
constexpr int kVarG = 0, kVarD = 1, kVarB = 2, kVarGm = 3, kVarDb = 4, kVarSb = 5, kVarS = 6, kVarDe = 7, kVarQ = 8;
constexpr int kVars = kBsim4LoadVariables;
using Voltages = std::array<double, kVars>;

// Most devices have no gate, body or end-resistance networks and no charge
// node: their values move with the gate, drain and bulk voltages alone, and
// their load carries three derivatives instead of all nine (the others are
// zero either way, so both give the same sums).
constexpr int kNarrowVars = 3;
static_assert(kVarG < kNarrowVars && kVarD < kNarrowVars && kVarB < kNarrowVars);
template <int N>
using LoadValue = Dual<N>;

// The independent variable `index`, or a constant where the load does not
// carry it (never reached: such a device has no use for it).
template <class L>
L b4_Var(double value, int index) {
    if (index < static_cast<int>(std::tuple_size_v<decltype(L::d)>)) return L::Variable(value, index);
    return L(value);
}
// The slope of `x` against variable `index` (0 where the load does not carry it).
template <class L>
double b4_Slope(const L& x, int index) {
    return index < static_cast<int>(x.d.size()) ? x.d[static_cast<size_t>(index)] : 0.0;
}

constexpr int kBlocks = 9;
constexpr int kBlockGate = 0, kBlockBulk = 1, kBlockDrain = 2, kBlockDeficit = 3, kBlockChannel = 4;
constexpr int kBlockSourceJunction = 5, kBlockDrainJunction = 6, kBlockGateMid = 7, kBlockSource = 8;

constexpr int kMaxPairs = 82;
// The currents predicted from one evaluation for the next.
constexpr int kPredictions = kBsim4PredictedCount;
using Pair = std::pair<int32_t, int32_t>;

struct b4_Nodes {
    int32_t g, d, s, b, gp, dp, sp, bp, q, gm, db, sb;
};

b4_Nodes b4_NodesOf(const MosfetRecord& r) {
    const Bsim4Block& k = *r.bsim4;
    return {r.gate,        r.drain,     r.source,    r.bulk,     r.gatePrime, r.drainPrime,
            r.sourcePrime, r.bulkPrime, r.extraNode, k.gNodeMid, k.dbNode,    k.sbNode};
}

}  // namespace

void Bsim4RoleNodes(const MosfetRecord& r, int32_t (&nodes)[kBsim4Roles]) {
    const b4_Nodes n = b4_NodesOf(r);
    const int32_t all[kBsim4Roles] = {n.g, n.d, n.s, n.b, n.gp, n.dp, n.sp, n.bp, n.q, n.gm, n.db, n.sb};
    for (size_t i = 0; i < kBsim4Roles; ++i) nodes[i] = all[i];
}

int Bsim4EntryRoles(const MosfetRecord& r, std::array<Bsim4RolePair, 82>& pairs) {
    const Bsim4Block& k = *r.bsim4;
    int count = 0;
    const auto add = [&](std::initializer_list<Bsim4RolePair> list) {
        for (const Bsim4RolePair& p : list) pairs[static_cast<size_t>(count++)] = p;
    };
    constexpr uint8_t g = kBsim4G, d = kBsim4D, s = kBsim4S, b = kBsim4B, gp = kBsim4Gp, dp = kBsim4Dp, sp = kBsim4Sp,
                      bp = kBsim4Bp, q = kBsim4Q, gm = kBsim4Gm, db = kBsim4Db, sb = kBsim4Sb;
    switch (k.rgateMod) {
    case 1: add({{g, g}, {gp, g}, {g, gp}}); break;
    case 2: add({{g, g}, {g, gp}, {g, dp}, {g, sp}, {g, bp}, {gp, g}}); break;
    case 3:
        add({{g, g},
             {g, gm},
             {gm, g},
             {gm, gm},
             {gm, dp},
             {gm, gp},
             {gm, sp},
             {gm, bp},
             {dp, gm},
             {gp, gm},
             {sp, gm},
             {bp, gm}});
        break;
    default: break;
    }
    add({{gp, gp}, {gp, dp}, {gp, sp}, {gp, bp}});
    static const int rdsMod = Bsim4Index("RDSMOD");
    if (r.model->Values[rdsMod] != 0) add({{d, gp}, {d, sp}, {d, bp}, {s, dp}, {s, gp}, {s, bp}});
    add({{dp, dp}, {dp, d}, {dp, gp}, {dp, sp}, {dp, bp}, {d, dp}, {d, d}});
    add({{sp, dp}, {sp, gp}, {sp, sp}, {sp, s}, {sp, bp}, {s, sp}, {s, s}});
    add({{bp, dp}, {bp, gp}, {bp, sp}, {bp, bp}});
    add({{dp, dp}, {dp, gp}, {dp, sp}, {dp, bp}, {bp, dp}, {bp, gp}, {bp, sp}, {bp, bp}});
    add({{sp, dp}, {sp, gp}, {sp, sp}, {sp, bp}, {bp, dp}, {bp, gp}, {bp, sp}, {bp, bp}});
    if (k.rbodyMod)
        add({{dp, db},
             {sp, sb},
             {db, dp},
             {db, db},
             {db, bp},
             {db, b},
             {bp, db},
             {bp, b},
             {bp, sb},
             {bp, bp},
             {sb, sp},
             {sb, bp},
             {sb, b},
             {sb, sb},
             {b, db},
             {b, bp},
             {b, sb},
             {b, b}});
    if (k.trnqsMod == 1) add({{q, q}, {q, gp}, {q, dp}, {q, sp}, {q, bp}, {dp, q}, {sp, q}, {gp, q}});
    return count;
}

int Bsim4EntryPairs(const MosfetRecord& r, std::array<std::pair<int32_t, int32_t>, 82>& pairs) {
    int32_t nodes[kBsim4Roles];
    Bsim4RoleNodes(r, nodes);
    std::array<Bsim4RolePair, 82> roles;
    const int count = Bsim4EntryRoles(r, roles);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) pairs[i] = {nodes[roles[i].row], nodes[roles[i].col]};
    return count;
}

void Bsim4BuildStampMap(const MosfetRecord& r, Bsim4StampMap& map) {
    const Bsim4Block& k = *r.bsim4;
    static const int rdsMod = Bsim4Index("RDSMOD");
    Bsim4RoleNodes(r, map.nodes);
    map.rgateMod = k.rgateMod;
    map.rbodyMod = k.rbodyMod;
    map.trnqsMod = k.trnqsMod;
    map.rdsEntries = r.model->Values[rdsMod] != 0;
    map.count = Bsim4EntryRoles(r, map.roles);
    map.entry.fill(Bsim4StampMap::kNone);
    map.leads.fill(false);
    map.stampedCount = 0;
    for (int i = 0; i < map.count; ++i) {
        const Bsim4RolePair at = map.roles[static_cast<size_t>(i)];
        const Pair nodes{map.nodes[at.row], map.nodes[at.col]};
        bool leads = true;
        for (int j = 0; j < i && leads; ++j) {
            const Bsim4RolePair before = map.roles[static_cast<size_t>(j)];
            leads = Pair{map.nodes[before.row], map.nodes[before.col]} != nodes;
        }
        map.leads[static_cast<size_t>(i)] = leads;
        if (!leads) continue;
        if (nodes.first > 0 && nodes.second > 0) map.stamped[static_cast<size_t>(map.stampedCount++)] = static_cast<int8_t>(i);
        // Every pair of roles whose nodes are this entry's lands on it.
        for (size_t row = 0; row < kBsim4Roles; ++row)
            for (size_t col = 0; col < kBsim4Roles; ++col)
                if (map.nodes[row] == nodes.first && map.nodes[col] == nodes.second &&
                    map.entry[row * kBsim4Roles + col] == Bsim4StampMap::kNone)
                    map.entry[row * kBsim4Roles + col] = static_cast<int8_t>(i);
    }
    map.innerRows = 0;
    for (size_t row = 0; row < kBsim4Roles; ++row) {
        bool full = true;
        for (size_t col : {kBsim4Gp, kBsim4Dp, kBsim4Sp, kBsim4Bp})
            full = full && map.entry[row * kBsim4Roles + col] != Bsim4StampMap::kNone;
        if (full) map.innerRows = static_cast<uint16_t>(map.innerRows | 1u << row);
    }
    map.built = true;
}

namespace {

// The roles' names as the load uses them.
struct b4_RoleNames {
    uint8_t g = kBsim4G, d = kBsim4D, s = kBsim4S, b = kBsim4B, gp = kBsim4Gp, dp = kBsim4Dp, sp = kBsim4Sp,
            bp = kBsim4Bp, q = kBsim4Q, gm = kBsim4Gm, db = kBsim4Db, sb = kBsim4Sb;
};
constexpr b4_RoleNames role{};

// The map of an instance: the reservation settles it, and a load without one
// (no matrix reserved since the set-up) settles it from the instance as it stands.
const Bsim4StampMap& b4_MapOf(const MosfetRecord& r) {
    Bsim4StampMap& map = r.bsim4->work->stampMap;
    if (!map.built) Bsim4BuildStampMap(r, map);
    return map;
}

Voltages b4_Variables(const Bsim4Voltages& v) {
    return {v.vgs, v.vds, v.vbs, v.vgms, v.vdbs, v.vsbs, v.vses, v.vdes, v.qdef};
}

static_assert(std::tuple_size_v<decltype(Bsim4Block::predictions)> == kPredictions);

// The larger of two magnitudes, inline (std::fmax is a library call). Every
// test that scales a tolerance by it compares a difference of the same two
// values, which a NaN makes false either way.
inline double b4_Larger(double a, double b) { return a < b ? b : a; }

// Whether the voltages `v` and the currents the last evaluation predicts at
// them are within the bypass tolerances of that evaluation's. `carried`: the
// variables the device's load carries (the slopes against the others are 0).
bool b4_Unmoved(const SimulatorState& state, const Bsim4Block& k, const Bsim4Work& w, const Bsim4Voltages& v,
                size_t carried) {
    const Bsim4SizeBlock& size = *w.size;
    const double tol = state.RelTolMilli;
    const GlobalSettingValues& options = state.Options;
    const Bsim4Voltages& was = k.now;
    const auto still = [&](double now, double stored) {
        return std::fabs(now - stored) < tol * b4_Larger(std::fabs(now), std::fabs(stored)) + options.vntol;
    };
    if (!still(v.vds, was.vds) || !still(v.vgs, was.vgs) || !still(v.vbs, was.vbs) || !still(v.vbs - v.vds, k.vbd))
        return false;
    if (k.rgateMod >= 2 && !still(v.vges, was.vges)) return false;
    if (k.rgateMod == 3 && !still(v.vgms, was.vgms)) return false;
    if (k.rbodyMod && (!still(v.vdbs, was.vdbs) || !still(v.vdbs - v.vds, k.vdbd) || !still(v.vsbs, was.vsbs)))
        return false;
    if (size.rdsMod && (!still(v.vses, was.vses) || !still(v.vdes, was.vdes))) return false;
    // The drain and bulk totals always; the gate's currents and the end
    // resistances' when the card has them.
    bool judged[kPredictions] = {};
    judged[kBsim4PredictedDrain] = judged[kBsim4PredictedBulk] = true;
    judged[kBsim4PredictedGateSource] = judged[kBsim4PredictedGateDrain] = size.igcMod != 0;
    judged[kBsim4PredictedGateBulk] = size.igbMod != 0;
    judged[kBsim4PredictedSourceEnd] = judged[kBsim4PredictedDrainEnd] = size.rdsMod != 0;
    const Voltages x = b4_Variables(v);
    for (int c = 0; c < kPredictions; ++c) {
        if (!judged[c]) continue;
        const Bsim4Block::Prediction& at = k.predictions[static_cast<size_t>(c)];
        double hat = at.base;
        for (size_t i = 0; i < carried; ++i) hat += at.slope[i] * (x[i] - k.predictedAt[i]);
        if (!(std::fabs(hat - at.base) < tol * b4_Larger(std::fabs(hat), std::fabs(at.base)) + options.abstol))
            return false;
    }
    return true;
}

bool b4_Serves(const MosfetRecord* r) {
    return r->level == 14 && r->bsim4 && r->bsim4->work && r->model && r->model->Values &&
           IsBsim4ModelType(r->model->ModelType);
}

template <class Fn>
int b4_Walk(SimulatorState& state, Fn&& fn) {
    // A circuit without MOSFETs does not pay for placing their blocks.
    if (!state.Circuit || state.Circuit->devices.lists[Bsim4DeviceKind().Facts().list].pool.count <= 0) return 0;
    const auto count = [&](int list) { return state.Circuit->devices.lists[list].pool.count; };
    int32_t block =
        count(kListCapacitors) + count(kListInductors) + FirstChargeBlock(state.Circuit->devices, Bsim4DeviceKind());
    for (PoolItem* item = state.Circuit->devices.lists[Bsim4DeviceKind().Facts().list].pool.first; item;
         item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* r = static_cast<MosfetRecord*>(item);
        const int32_t first = block;
        block += kBlocks;
        if (!b4_Serves(r)) continue;
        if (int rc = fn(r, first)) return rc;
    }
    return 0;
}

double b4_Solution(const SimulatorState& state, int32_t node) {
    return node > 0 && static_cast<size_t>(node) < state.Solution.size() ? state.Solution[static_cast<size_t>(node)]
                                                                         : 0.0;
}

// A junction's charge and capacitance at v from its zero-bias capacitances.
void b4_JunctionCharge(const Bsim4Junction& j, double v, double& charge, double& capacitance) {
    charge = 0;
    // At zero bias (the junction of a source tied to the bulk, most loads)
    // the zero-bias capacitances alone.
    if (v == 0) {
        capacitance = j.bottom + j.sidewall + j.gateEdge;
        return;
    }
    capacitance = 0;
    const double c[3] = {j.bottom, j.sidewall, j.gateEdge};
    const double pb[3] = {j.pb, j.pbsw, j.pbswg};
    const double mj[3] = {j.mj, j.mjsw, j.mjswg};
    if (v < 0) {
        // The sidewalls usually share their built-in potential and grading:
        // the power of a repeated argument is taken once (the same bits).
        // Parts that share only the potential share the argument's logarithm.
        int last = -1;
        double lastS = 0, logArg = 0, logOf = 0;
        bool haveLog = false;
        const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
        const auto power = [&](double arg, double grading) {
            if (grading == 0.5) return 1.0 / std::sqrt(arg);
            if (!haveLog || bits(arg) != bits(logOf)) {
                logArg = std::log(arg);
                logOf = arg;
                haveLog = true;
            }
            return std::exp(-grading * logArg);
        };
        for (int i = 0; i < 3; ++i) {
            if (c[i] <= 0) continue;
            const double arg = 1.0 - v / pb[i];
            const bool repeated = last >= 0 && bits(pb[i]) == bits(pb[last]) && bits(mj[i]) == bits(mj[last]);
            const double s = repeated ? lastS : power(arg, mj[i]);
            last = i;
            lastS = s;
            charge += pb[i] * c[i] * (1.0 - arg * s) / (1.0 - mj[i]);
            capacitance += c[i] * s;
        }
        return;
    }
    double slope = 0;
    for (int i = 0; i < 3; ++i) slope += c[i] * mj[i] / pb[i];
    const double sum = c[0] + c[1] + c[2];
    charge = v * (sum + 0.5 * v * slope);
    capacitance = sum + v * slope;
}

template <class L>
L b4_Lift(const Bsim4Value& x) {
    L r(x.v);
    for (int i = 0; i < 3; ++i) r.d[static_cast<size_t>(i)] = x.d[static_cast<size_t>(i)];
    return r;
}
// A value as its load carries it, kept as a Dual of its derivatives.
template <class L>
const L& b4_AsDual(const L& x) {
    return x;
}

#if B4_LOAD_LANES
// The value of a narrow device with its three derivatives in one 256-bit
// vector, laid out as a Bsim4Value is: (d/dvgs, d/dvds, d/dvbs, value). Each
// operation does lane by lane the same IEEE operations, in the same order, as
// the Dual's, so the numbers are those bit for bit. Everything that takes one
// is inlined into the load built for such vectors.
#define B4_LANE_INLINE inline __attribute__((always_inline))
struct b4_LaneValue {
    union {
        struct {
            std::array<double, 3> d;
            double v;
        };
        Lanes4 x;
    };
    B4_LANE_INLINE b4_LaneValue() : x(Lanes4{0.0, 0.0, 0.0, 0.0}) {}
    B4_LANE_INLINE b4_LaneValue(double value) : x(Lanes4{0.0, 0.0, 0.0, value}) {}  // NOLINT: constants mix freely
    B4_LANE_INLINE explicit b4_LaneValue(Lanes4 lanes) : x(lanes) {}
    B4_LANE_INLINE static b4_LaneValue Variable(double value, int index) {
        b4_LaneValue r(value);
        r.x[index] = 1.0;
        return r;
    }
    B4_LANE_INLINE double operator[](int index) const { return x[index]; }
    // Whether the value and its three slopes are all 0: one comparison of
    // the four lanes.
    B4_LANE_INLINE bool AllZero() const {
        using Mask = long long __attribute__((vector_size(32)));
        const Mask zero = x == Lanes4{0.0, 0.0, 0.0, 0.0};
        return (zero[0] & zero[1] & zero[2] & zero[3]) != 0;
    }
    // `lanes` with the value's lane replaced by `value`.
    B4_LANE_INLINE static Lanes4 WithValue(Lanes4 lanes, double value) {
        lanes[3] = value;
        return lanes;
    }
    B4_LANE_INLINE static Lanes4 Splat(double s) { return Lanes4{s, s, s, s}; }
    // f at v, with derivative df.
    B4_LANE_INLINE b4_LaneValue Chain(double value, double df) const {
        return b4_LaneValue(WithValue(Splat(df) * x, value));
    }
    B4_LANE_INLINE b4_LaneValue& operator+=(const b4_LaneValue& b) {
        x = x + b.x;
        return *this;
    }
    B4_LANE_INLINE b4_LaneValue& operator-=(const b4_LaneValue& b) {
        x = x - b.x;
        return *this;
    }
};
static_assert(sizeof(b4_LaneValue) == sizeof(Bsim4Value));
template <>
B4_LANE_INLINE b4_LaneValue b4_Lift<b4_LaneValue>(const Bsim4Value& x) {
    Lanes4 lanes;
    static_assert(offsetof(Bsim4Value, v) == 3 * sizeof(double));
    __builtin_memcpy(&lanes, &x, sizeof lanes);
    return b4_LaneValue(lanes);
}
B4_LANE_INLINE Bsim4Value b4_AsDual(const b4_LaneValue& x) {
    Bsim4Value r;
    __builtin_memcpy(static_cast<void*>(&r), &x.x, sizeof x.x);
    return r;
}
using b4_LV = b4_LaneValue;
B4_LANE_INLINE b4_LV operator+(const b4_LV& a, const b4_LV& b) { return b4_LV(a.x + b.x); }
B4_LANE_INLINE b4_LV operator-(const b4_LV& a, const b4_LV& b) { return b4_LV(a.x - b.x); }
B4_LANE_INLINE b4_LV operator-(const b4_LV& a) { return b4_LV(-a.x); }
B4_LANE_INLINE b4_LV operator*(const b4_LV& a, const b4_LV& b) {
    const Lanes4 p = a.x * b4_LV::Splat(b.v);
    return b4_LV(b4_LV::WithValue(p + b4_LV::Splat(a.v) * b.x, p[3]));
}
B4_LANE_INLINE b4_LV operator/(const b4_LV& a, const b4_LV& b) {
    const double inv = 1.0 / b.v;
    const double q = a.v * inv;
    return b4_LV(b4_LV::WithValue((a.x - b4_LV::Splat(q) * b.x) * b4_LV::Splat(inv), q));
}
B4_LANE_INLINE b4_LV operator+(const b4_LV& a, double c) { return b4_LV(b4_LV::WithValue(a.x, a.v + c)); }
B4_LANE_INLINE b4_LV operator+(double c, const b4_LV& a) { return b4_LV(b4_LV::WithValue(a.x, a.v + c)); }
B4_LANE_INLINE b4_LV operator-(const b4_LV& a, double c) { return b4_LV(b4_LV::WithValue(a.x, a.v - c)); }
B4_LANE_INLINE b4_LV operator-(double c, const b4_LV& a) { return b4_LV(b4_LV::WithValue(-a.x, -a.v + c)); }
B4_LANE_INLINE b4_LV operator*(const b4_LV& a, double c) { return b4_LV(a.x * b4_LV::Splat(c)); }
B4_LANE_INLINE b4_LV operator*(double c, const b4_LV& a) { return b4_LV(a.x * b4_LV::Splat(c)); }
B4_LANE_INLINE b4_LV operator/(const b4_LV& a, double c) { return b4_LV(a.x * b4_LV::Splat(1.0 / c)); }
B4_LANE_INLINE b4_LV operator/(double c, const b4_LV& b) {
    const double r = c / b.v;
    return b.Chain(r, -r / b.v);
}
B4_LANE_INLINE b4_LV sqrt(const b4_LV& a) {
    const double r = std::sqrt(a.v);
    return a.Chain(r, r > 0 ? 0.5 / r : 0.0);
}
#endif

// A bias-dependent overlap charge (the published capMod 1 and 2 form): the
// part that depends on the bias, apart from the load.
template <class L>
__attribute__((noinline)) L b4_BiasOverlap(const L& v, double co, double cl, double ckappa) {
    const L t0 = v + 0.02;
    const L t1 = sqrt(t0 * t0 + 0.08);
    const L t2 = 0.5 * (t0 - t1);
    const L t4 = sqrt(1.0 - 4.0 * t2 / ckappa);
    return (co + cl) * v - cl * (t2 + 0.5 * ckappa * (t4 - 1.0));
}
// The overlap charge: linear without CGSL/CGDL (the default), which the load
// forms in place.
template <class L>
[[gnu::always_inline]] inline L b4_Overlap(const L& v, double co, double cl, double ckappa, int capMod) {
    if (capMod == 0 || cl == 0) return v * co;
    if constexpr (std::is_same_v<L, std::decay_t<decltype(b4_AsDual(v))>>)
        return b4_BiasOverlap(v, co, cl, ckappa);
    else
        return b4_Lift<L>(b4_BiasOverlap(b4_AsDual(v), co, cl, ckappa));
}

// Accumulates the linearised device into the reserved pairs and the
// right-hand side. Rows and columns are the instance's roles; its map says
// which entry each pair of them falls on.
template <int N>
class b4_Stamper {
public:
    using L = LoadValue<N>;
    // `smallSignal`: the load keeps the capacitances (and the channel's own
    // parts) for the AC load; no other load reads them. The evaluation's own
    // stamps are formed in `kept` itself, for the loads that bypass the next
    // evaluations (copied there afterwards, they cost the load a second pass
    // through memory); `fresh`: they start from zero, else they are the
    // kept ones, stamped again.
    [[gnu::always_inline]] b4_Stamper(SimulatorState& state, const Bsim4StampMap& map, const Voltages& x, double t,
                                      bool smallSignal, Bsim4Work::Kept& kept, bool fresh)
        : map_(map),
          x_(x),
          t_(t),
          smallSignal_(smallSignal),
          fastRows_(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]) ? map.innerRows : 0),
          rhs_(state.Rhs.data()),
          rhsSize_(state.Rhs.size()) {
        layers_[0].values = kept.values.data();
        layers_[0].rhsItems = kept.rhs.data();
        layers_[1].values = integrated_.data();
        layers_[1].rhsItems = integratedRhs_.data();
        // Only the reserved entries are summed, but the small-signal load
        // keeps every one.
        const size_t used = smallSignal_ ? kMaxPairs : static_cast<size_t>(map_.count);
        if (fresh) Clear(layers_[0].values, used);
        Clear(layers_[1].values, used);
        if (smallSignal_) [[unlikely]] {
            capacitances_.fill(0.0);
            for (auto& part : intrinsic_) part.fill(0.0);
        }
    }

    void Add(uint8_t row, uint8_t col, double value) { AddTo(Layer().values, row, col, value); }
    // Stamps from here on are the integrated charges' (which a bypass redoes)
    // rather than the kept evaluation's.
    void Integrating() { layer_ = 1; }
    void Evaluating() { layer_ = 0; }
    // A current f (n-channel sense) entering the device at `row`, or with
    // `scale` the derivatives only (charges: Ag0 times the capacitances),
    // linearised about the present voltages: its slopes, and the right-hand
    // side the slopes and `value` (the branch's value at them) give.
    // `At`: the layer the caller stamps into, where it knows it (the
    // evaluation's 0, the integrated charges' 1), so that the flow finds it
    // without asking; -1 the present one.
    template <int At = -1, class F = L>
    [[gnu::always_inline]] void Flow(uint8_t row, const F& f, double value, double scale = 1.0) {
        assert(At < 0 || At == layer_);
        const double linear = Slopes<At>(row, f, scale);
        PushPair<At>(row, -t_ * (-linear), -t_ * value);
    }
    // Adds the slopes of f (times `scale`) at `row`, the inner source taking
    // their balance; returns their sum times the voltages.
    template <int At, class F>
    [[gnu::always_inline]] double Slopes(uint8_t row, const F& f, double scale) {
        // AddTo's steps, with the row's entries and the layer found once.
        double* const values = LayerAt<At>().values;
        const int8_t* entries = map_.entry.data() + static_cast<size_t>(row) * kBsim4Roles;
        if constexpr (N == kNarrowVars) {
            // A narrow load at finite voltages, in a row whose inner entries
            // are all reserved, adds every slope without asking whether it is
            // 0: a zero slope leaves each sum as it was (a sum that starts at
            // +0 never comes to -0, to which +0 would add something), and
            // no entry is missing. The same sums, bit for bit.
            if (fastRows_ >> row & 1u) [[likely]] {
                const double g0 = scale * f.d[0], g1 = scale * f.d[1], g2 = scale * f.d[2];
                values[static_cast<size_t>(entries[kBsim4Gp])] += g0;
                values[static_cast<size_t>(entries[kBsim4Dp])] += g1;
                values[static_cast<size_t>(entries[kBsim4Bp])] += g2;
                const double sum = ((0.0 + g0) + g1) + g2;
                values[static_cast<size_t>(entries[kBsim4Sp])] += -sum;
                return ((0.0 + g0 * x_[0]) + g1 * x_[1]) + g2 * x_[2];
            }
        }
        double sum = 0, linear = 0;
        for (int k = 0; k < N; ++k) {
            const double g = scale * f.d[static_cast<size_t>(k)];
            if (g == 0) continue;
            const int8_t at = entries[kColumns[k]];
            if (at == Bsim4StampMap::kNone) [[unlikely]]
                ++lost_;
            else
                values[static_cast<size_t>(at)] += g;
            if (k != kVarQ) sum += g;
            linear += g * x_[static_cast<size_t>(k)];
        }
        AddTo(values, row, kBsim4Sp, -sum);
        return linear;
    }
    // A charge at `row`: its capacitances against every inner node, kept for
    // the small-signal load.
    template <class F>
    void Capacitance(uint8_t row, const F& q) {
        if (smallSignal_) [[unlikely]] Spread(capacitances_, row, q);
    }
    // ACNQSMOD: the channel current's conductances and the intrinsic
    // charges' capacitances apart, whose response the AC load delays.
    template <class F>
    void IntrinsicCurrent(uint8_t row, const F& f) {
        if (smallSignal_) [[unlikely]] Spread(intrinsic_[0], row, f);
    }
    template <class F>
    void IntrinsicCapacitance(uint8_t row, const F& q) {
        if (smallSignal_) [[unlikely]] Spread(intrinsic_[1], row, q);
    }
    void KeepIntrinsic(std::array<double, kMaxPairs>& conductances, std::array<double, kMaxPairs>& capacitances) const {
        conductances = intrinsic_[0];
        capacitances = intrinsic_[1];
    }
    // The sums of each pair in its first entry.
    void Keep(std::array<double, kMaxPairs>& conductances, std::array<double, kMaxPairs>& capacitances) const {
        for (size_t i = 0; i < conductances.size(); ++i) conductances[i] = Sum(i);
        capacitances = capacitances_;
    }
    // The evaluation's own stamps (not the integrated charges'), formed in
    // `kept`, to be stamped again by a load that bypasses the next evaluation.
    void Save(Bsim4Work::Kept& kept) const {
        kept.rhsCount = layers_[0].rhsCount;
        kept.lost = lost_;
    }
    // Those of the last evaluation (the stamper made not fresh) as the present ones.
    void Restore(const Bsim4Work::Kept& kept) {
        StampLayer& own = layers_[0];
        own.rhsCount = std::min(kept.rhsCount, static_cast<int>(kept.rhs.size()));
        if constexpr (kDirect)
            for (int i = 0; i < own.rhsCount; ++i) {
                const RhsItem& item = own.rhsItems[static_cast<size_t>(i)];
                AddToRhs(item.node, item.value);
            }
        lost_ = kept.lost;
    }
    // A linear conductance between two nodes.
    void Conductance(uint8_t a, uint8_t b, double g) {
        Add(a, a, g);
        Add(b, b, g);
        Add(a, b, -g);
        Add(b, a, -g);
    }
    void Flush(SimulatorState& state) {
        if constexpr (!kDirect)
            for (const StampLayer& layer : layers_)
                for (int i = 0; i < layer.rhsCount; ++i) {
                    const RhsItem& item = layer.rhsItems[static_cast<size_t>(i)];
                    AddToRhs(item.node, item.value);
                }
        if (state.Installed && state.Cursor.Active()) {
            // A pair's first entry holds its sum; the ground's row and
            // column reach no equation.
            EntryCursor& c = state.Cursor;
            MatrixElement* const* elements = c.Ahead();
            for (int j = 0; j < map_.stampedCount; ++j) {
                const auto i = static_cast<size_t>(map_.stamped[static_cast<size_t>(j)]);
                elements[i]->Real += Sum(i);
            }
            c.Skip(static_cast<size_t>(map_.count));
        }
    }
    int Lost() const { return lost_; }

private:
    // The right-hand side takes the device's currents in a fixed order: the
    // evaluation's, then the integrated charges'. A device without a charge
    // node adds them in that order as it forms them; one with a charge node
    // forms a current of the evaluation after the charges' and adds them all
    // at the end.
    static constexpr bool kDirect = N == kNarrowVars;
    // The column of each load variable.
    static constexpr uint8_t kColumns[kVars] = {kBsim4Gp, kBsim4Dp, kBsim4Bp, kBsim4Gm, kBsim4Db,
                                                kBsim4Sb, kBsim4S,  kBsim4D,  kBsim4Q};
    // Only the first rhsCount items are ever read: the rest stay unset.
    using RhsItem = Bsim4Work::Kept::Current;
    static constexpr int kRhsItems = std::tuple_size_v<decltype(Bsim4Work::Kept::rhs)>;
    struct StampLayer {
        double* values;
        RhsItem* rhsItems;
        int rhsCount = 0;
    };
    StampLayer& Layer() { return layers_[static_cast<size_t>(layer_)]; }
    template <int At>
    StampLayer& LayerAt() {
        if constexpr (At < 0)
            return Layer();
        else
            return layers_[static_cast<size_t>(At)];
    }
    // Whether the stamps go to the evaluation's own layer.
    template <int At>
    bool Evaluation() const {
        if constexpr (At < 0)
            return layer_ == 0;
        else
            return At == 0;
    }
    // Zeroes the first `used` of kMaxPairs values. Most devices reserve at
    // most kShortRun entries: a run of that fixed length is written in place,
    // where a fill of the exact length calls the library.
    static constexpr size_t kShortRun = 40;
    static void Clear(double* values, size_t used) {
        if (used <= kShortRun)
            std::fill_n(values, kShortRun, 0.0);
        else
            std::fill_n(values, kMaxPairs, 0.0);
    }
    // The slopes of f at `row` against every inner node, the inner source
    // taking the balance of those relative to it.
    template <class F>
    void Spread(std::array<double, kMaxPairs>& into, uint8_t row, const F& f) {
        double sum = 0;
        for (int k = 0; k < N; ++k) {
            const double slope = f.d[static_cast<size_t>(k)];
            if (slope == 0) continue;
            AddTo(into.data(), row, kColumns[k], slope);
            if (k != kVarQ) sum += slope;
        }
        AddTo(into.data(), row, kBsim4Sp, -sum);
    }
    double Sum(size_t i) const { return layers_[0].values[i] + layers_[1].values[i]; }
    void AddTo(double* values, uint8_t row, uint8_t col, double value) {
        if (value == 0) return;
        const int8_t at = map_.entry[static_cast<size_t>(row) * kBsim4Roles + col];
        if (at == Bsim4StampMap::kNone) [[unlikely]] {
            ++lost_;
            return;
        }
        values[static_cast<size_t>(at)] += value;
    }
    void Push(uint8_t row, double value) {
        StampLayer& layer = Layer();
        if (layer.rhsCount >= kRhsItems) [[unlikely]] {
            ++lost_;  // a current the list cannot hold is a fault like an unreserved stamp
            return;
        }
        const int32_t node = map_.nodes[row];
        if constexpr (kDirect) {
            // Only the evaluation's own currents are kept (for a bypass).
            if (layer_ == 0) layer.rhsItems[static_cast<size_t>(layer.rhsCount)] = {node, value};
            ++layer.rhsCount;
            AddToRhs(node, value);
        } else {
            layer.rhsItems[static_cast<size_t>(layer.rhsCount++)] = {node, value};
        }
    }
    // Push(row, first), then Push(row, second).
    template <int At>
    void PushPair(uint8_t row, double first, double second) {
        if constexpr (kDirect && At == 1) {
            // The integrated charges' currents of a device without a charge
            // node go to the right-hand side alone: no list keeps them (a
            // bypass integrates the charges again), and their few never fill one.
            const int32_t node = map_.nodes[row];
            if (node > 0 && static_cast<size_t>(node) < rhsSize_) {
                rhs_[static_cast<size_t>(node)] += first;
                rhs_[static_cast<size_t>(node)] += second;
            }
            return;
        }
        StampLayer& layer = LayerAt<At>();
        if (layer.rhsCount + 2 > kRhsItems) [[unlikely]] {
            Push(row, first);
            Push(row, second);
            return;
        }
        const int32_t node = map_.nodes[row];
        const auto count = static_cast<size_t>(layer.rhsCount);
        layer.rhsCount += 2;
        if constexpr (kDirect) {
            if (Evaluation<At>()) {
                layer.rhsItems[count] = {node, first};
                layer.rhsItems[count + 1] = {node, second};
            }
            if (node > 0 && static_cast<size_t>(node) < rhsSize_) {
                rhs_[static_cast<size_t>(node)] += first;
                rhs_[static_cast<size_t>(node)] += second;
            }
        } else {
            layer.rhsItems[count] = {node, first};
            layer.rhsItems[count + 1] = {node, second};
        }
    }
    void AddToRhs(int32_t node, double value) {
        if (node > 0 && static_cast<size_t>(node) < rhsSize_) rhs_[static_cast<size_t>(node)] += value;
    }
    const Bsim4StampMap& map_;
    Voltages x_;
    double t_;
    bool smallSignal_;
    // The rows whose inner entries are all reserved (Bsim4StampMap::innerRows)
    // when the three voltages of a narrow load are finite (a zero slope times
    // any of them is 0); else none.
    uint16_t fastRows_;
    std::array<StampLayer, 2> layers_;
    std::array<double, kMaxPairs> integrated_;
    std::array<RhsItem, kRhsItems> integratedRhs_;
    int layer_ = 0;
    std::array<double, kMaxPairs> capacitances_;
    std::array<std::array<double, kMaxPairs>, 2> intrinsic_;
    int lost_ = 0;
    double* rhs_;
    size_t rhsSize_;
};

// Asks for what the load of the device reads and writes after its model
// equations, and for what the walk reads of the next devices: it hops
// between records far apart, and each device's record, block and work area
// are found one through the other, so that their lines would otherwise come
// one by one, each when first read. The record two places ahead is asked
// for, and the block of the next (its address then in its record); this
// device's block was asked for one place before.
[[gnu::always_inline]] inline void b4_AskAhead(const MosfetRecord& r) {
    const auto ask = [](const void* from, size_t bytes) __attribute__((always_inline)) {
        const char* p = static_cast<const char*>(from);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at, 1);
    };
    if (const PoolItem* next = r.next) {
        // Its head (the links and the type) came with the one before.
        if (const PoolItem* second = next->next) {
            const auto* m = static_cast<const MosfetRecord*>(second);
            __builtin_prefetch(second);
            __builtin_prefetch(&m->level);
            __builtin_prefetch(&m->bsim4);
        }
        const auto* n = static_cast<const MosfetRecord*>(next);
        if (next->type != kPoolItemDead && n->level == 14 && n->bsim4) {
            const Bsim4Block* k = n->bsim4.get();
            __builtin_prefetch(&k->rgateMod);
            __builtin_prefetch(&k->work);
        }
    }
    const Bsim4Block& k = *r.bsim4;
    const Bsim4Work& w = *k.work;
    ask(&k.predictions, sizeof(k.predictions) + sizeof(k.predictedAt));
    // The map, the bulk terms and the kept stamps lie together; the count of
    // kept stamps is not read first (it would hold the asking up until it came).
    ask(&w.stampMap, offsetof(Bsim4Work, kept) + offsetof(Bsim4Work::Kept, charges) - offsetof(Bsim4Work, stampMap));
    ask(w.kept.rhs.data(), 16 * sizeof(Bsim4Work::Kept::Current));
}

// Whether a device's load carries the three derivatives of the gate, drain
// and bulk voltages alone.
bool b4_Narrow(const MosfetRecord& r) {
    const Bsim4Block& k = *r.bsim4;
    return (k.rgateMod == 0 || k.rgateMod == 1) && k.rbodyMod == 0 && k.trnqsMod != 1 && k.work->size->rdsMod == 0;
}

// The charges an evaluation kept for the loads that bypass the next, as its
// load carried them.
template <int N>
std::array<LoadValue<N>, 7>& b4_KeptCharges(Bsim4Work::Kept& kept) {
    if constexpr (N == kNarrowVars)
        return kept.narrowCharges;
    else
        return kept.charges;
}

bool gLoadLanes = true;  // SetBsim4LoadLanes

class Bsim4Loads : public DeviceKindLoads {
public:
    void TakeInitialConditions(SimulatorState& state) override {
        b4_Walk(state, [&](MosfetRecord* r, int32_t) {
            TakeMosfetInitialConditions(state, *r);
            return 0;
        });
    }

    int Reserve(SimulatorState& state) override {
        EntryList* entries = state.Entries();
        if (!entries || !state.Matrix()) return 0;
        return b4_Walk(state, [&](MosfetRecord* r, int32_t) {
            // The map is settled here, with the entries it reserves.
            Bsim4StampMap& map = r->bsim4->work->stampMap;
            Bsim4BuildStampMap(*r, map);
            for (int i = 0; i < map.count; ++i) {
                const Bsim4RolePair at = map.roles[static_cast<size_t>(i)];
                if (int rc = ReserveEntry(*entries, map.nodes[at.row], map.nodes[at.col])) return rc;
            }
            return 0;
        });
    }

    int Load(SimulatorState& state) override {
        if (!state.Circuit) return 0;
        const StateVectors states = state.States();
        return b4_Walk(state, [&](MosfetRecord* r, int32_t first) {
            if (first + kBlocks > states.StateCount || !states.StateValues) return 101;
            b4_AskAhead(*r);
            if (!b4_Narrow(*r))
                LoadWide(state, *r, states, first);
#if B4_LOAD_LANES
            else if (kLanes && gLoadLanes)
                LoadNarrowInLanes(state, *r, states, first);
#endif
            else
                LoadNarrow(state, *r, states, first);
            return 0;
        });
    }

private:
    // Stores an evaluation's charges (or, in a bypassed load, the kept ones)
    // as the present state and, within a time step, integrates them and
    // stamps their companion models at the inner nodes.
    template <int N>
    static void StoreCharges(SimulatorState& state, const StateVectors& states, int32_t base,
                                                    const MosfetRecord& r, const std::array<LoadValue<N>, 7>& q,
                                                    b4_Stamper<N>& s) {
        using L = LoadValue<N>;
        const Bsim4Block& k = *r.bsim4;
        const int mode = state.IterationMode;
        // A block's values and derivatives, found where used (not all nine
        // ahead, most of them unused).
        const auto qv = [&](int blk) { return states.Values(base + blk); };
        const auto iq = [&](int blk) { return states.Derivatives(base + blk); };
        const L &qGate = q[0], &qBulk = q[1], &qDrain = q[2], &qSource = q[3], &qMid = q[4], &qbs = q[5], &qbd = q[6];
        qv(kBlockGate)[0] = qGate.v;
        qv(kBlockBulk)[0] = qBulk.v;
        qv(kBlockDrain)[0] = qDrain.v;
        qv(kBlockSource)[0] = qSource.v;
        qv(kBlockGateMid)[0] = qMid.v;
        qv(kBlockSourceJunction)[0] = qbs.v;
        qv(kBlockDrainJunction)[0] = qbd.v;
        if (mode == kModeInitSmallSignal) return;
        if (state.AnalysisPhase != kPhaseTransient && mode != kModeInitTransient) {
            for (int blk : {kBlockGate, kBlockBulk, kBlockDrain, kBlockDeficit, kBlockChannel, kBlockGateMid,
                            kBlockSourceJunction, kBlockDrainJunction})
                iq(blk)[0] = 0;
            return;
        }
        const double ag0 = state.Formula.Ag0;
        const int integrated[] = {kBlockGate,    kBlockBulk,           kBlockDrain,
                                  kBlockGateMid, kBlockSourceJunction, kBlockDrainJunction};
        constexpr bool narrow = N == kNarrowVars;  // no middle gate, no body network
        const bool gateMid = !narrow && k.rgateMod == 3, rbody = !narrow && k.rbodyMod != 0;
        const bool used[] = {true, true, true, gateMid, rbody, rbody};
        for (int i = 0; i < 6; ++i) {
            if (!used[i]) continue;
            const int blk = integrated[i];
            if (mode == kModeInitTransient) qv(blk)[1] = qv(blk)[0];
            IntegrateDerivative(state.Formula, states, base + blk);
            if (mode == kModeInitTransient) iq(blk)[1] = iq(blk)[2] = iq(blk)[3] = iq(blk)[0];
        }
        const auto charge = [&](int32_t node, const L& charge, double flowing) {
            s.template Flow<1>(node, charge, flowing, ag0);
        };
        charge(role.gp, qGate, iq(kBlockGate)[0]);
        charge(role.bp, qBulk, iq(kBlockBulk)[0]);
        charge(role.dp, qDrain, iq(kBlockDrain)[0]);
        double sourceFlow = -(iq(kBlockGate)[0] + iq(kBlockBulk)[0] + iq(kBlockDrain)[0]);
        L sourceCharge = -(qGate + qBulk + qDrain);
        if (gateMid) {
            charge(role.gm, qMid, iq(kBlockGateMid)[0]);
            sourceFlow -= iq(kBlockGateMid)[0];
            sourceCharge -= qMid;
        }
        if (rbody) {
            charge(role.sb, qbs, iq(kBlockSourceJunction)[0]);
            charge(role.db, qbd, iq(kBlockDrainJunction)[0]);
            sourceFlow -= iq(kBlockSourceJunction)[0] + iq(kBlockDrainJunction)[0];
            sourceCharge -= qbs + qbd;
        }
        charge(role.sp, sourceCharge, sourceFlow);
    }

    // A bypassed load: the present set stands and the last evaluation's
    // stamps are stamped again; in a time step its charges are integrated
    // anew. The terminal currents stay as that evaluation left them.
    template <int N>
    static void Bypass(SimulatorState& state, MosfetRecord& r, const StateVectors& states, int32_t base,
                       bool computeCharges) {
        Bsim4Block& k = *r.bsim4;
        Bsim4Work& w = *k.work;
        const Bsim4SizeBlock& size = *w.size;
        b4_Stamper<N> s(state, b4_MapOf(r), b4_Variables(k.now), size.type, false, w.kept, false);
        s.Restore(w.kept);
        if (computeCharges) {
            s.Integrating();
            StoreCharges<N>(state, states, base, r, b4_KeptCharges<N>(w.kept), s);
        }
        s.Flush(state);
        k.unreservedStamps = s.Lost();
        ++w.bypassedLoads;
        state.Power.PowerDissipated += std::fabs(r.powerDissipated);
        state.Power.PowerStored += r.powerStored;
    }

    static void ShiftHistories(SimulatorState& state, MosfetRecord& r) {
        Bsim4Block& k = *r.bsim4;
        if (state.IterationMode == kModeInitPredictor && r.historyValid && r.historyTime == state.PreviousTime) return;
        k.older = k.previous;
        k.previous = k.now;
        if (state.IterationMode == kModeInitTransient) k.older = k.now;
        r.historyTime = state.PreviousTime;
        r.historyValid = 1;
    }

    static void LoadWide(SimulatorState& state, MosfetRecord& r, const StateVectors& states, int32_t base) {
        LoadOne<kVars>(state, r, states, base);
    }
    static void LoadNarrow(SimulatorState& state, MosfetRecord& r, const StateVectors& states, int32_t base) {
        LoadOne<kNarrowVars>(state, r, states, base);
    }
#if B4_LOAD_LANES
    // The same for processors with 256-bit vectors: a value with its three
    // slopes fills one (the numbers are the same bit for bit).
    static inline const bool kLanes = __builtin_cpu_supports("avx2");
    __attribute__((target("avx2"))) static void LoadNarrowInLanes(SimulatorState& state, MosfetRecord& r,
                                                                  const StateVectors& states, int32_t base) {
        LoadOne<kNarrowVars, b4_LaneValue>(state, r, states, base);
    }
#endif

    // L: the type of the load's values, a Dual of N derivatives or the same
    // held in vector lanes.
    template <int N, class L = LoadValue<N>>
    [[gnu::always_inline]] static inline void LoadOne(SimulatorState& state, MosfetRecord& r,
                                                      const StateVectors& states, int32_t base) {
        const GlobalSettingValues& options = state.Options;
        Bsim4Block& k = *r.bsim4;
        Bsim4Work& w = *k.work;
        const Bsim4SizeBlock& size = *w.size;
        const double t = size.type;
        const int mode = state.IterationMode;
        const bool timeLoop = state.AnalysisPhase == kPhaseTransient;
        const bool computeCharges = timeLoop || state.LoadAnalysis == kLoadTransient || mode == kModeInitSmallSignal;
        const b4_Nodes n = b4_NodesOf(r);

        // A narrow device (b4_Narrow) has no gate network beyond RGATEMOD 1,
        // no body network, no end resistances and no charge node: its load
        // is built without them.
        constexpr bool narrow = N == kNarrowVars;
        const bool rgate2 = !narrow && k.rgateMod == 2, rgate3 = !narrow && k.rgateMod == 3;
        const bool rbody = !narrow && k.rbodyMod != 0, rds = !narrow && size.rdsMod == 1;
        if (mode == kModeInitTransient || mode == kModeInitPredictor) ShiftHistories(state, r);

        // Terminal voltages by iteration mode.
        Bsim4Voltages v;
        bool limit = false, mayBypass = false;
        switch (mode) {
        case kModeInitSmallSignal: [[unlikely]] v = k.now; break;
        case kModeInitTransient: [[unlikely]] v = k.previous; break;
        case kModeInitJunction:
            [[unlikely]] if (!r.off) {
                v.vds = t * r.icVds;
                v.vgs = v.vges = v.vgms = t * r.icVgs;
                v.vbs = v.vdbs = v.vsbs = t * r.icVbs;
                if (v.vds == 0 && v.vgs == 0 && v.vbs == 0 &&
                    (timeLoop || state.LoadAnalysis == kLoadOperatingPoint || state.LoadAnalysis == kLoadDcSweep ||
                     !state.UseInitialConditions)) {
                    v.vds = 0.1;
                    v.vgs = v.vges = v.vgms = t * size.p[kB4Vth0] + 0.1;
                    v.vbs = v.vdbs = v.vsbs = 0;
                }
                v.vdes = v.vds > 0 ? v.vds + 0.01 : v.vds < 0 ? v.vds - 0.01 : 0.0;
                v.vses = v.vds > 0 ? -0.01 : v.vds < 0 ? 0.01 : 0.0;
            }
            break;
        case kModeInitPredictor: [[unlikely]] {
            k.now = k.previous;
            const double ratio = state.StepRatio;
            const auto predict = [&](double Bsim4Voltages::*field) {
                return (1.0 + ratio) * (k.previous.*field) - ratio * (k.older.*field);
            };
            for (double Bsim4Voltages::*field :
                 {&Bsim4Voltages::vds, &Bsim4Voltages::vgs, &Bsim4Voltages::vbs, &Bsim4Voltages::vges,
                  &Bsim4Voltages::vgms, &Bsim4Voltages::vdbs, &Bsim4Voltages::vsbs, &Bsim4Voltages::vses,
                  &Bsim4Voltages::vdes, &Bsim4Voltages::qdef})
                v.*field = predict(field);
            limit = true;
            break;
        }
        default:
            if (mode == kModeInitFix && r.off) break;
            {
                const double vsp = b4_Solution(state, n.sp);
                const auto rel = [&](int32_t node) { return t * (b4_Solution(state, node) - vsp); };
                v.vds = rel(n.dp);
                v.vgs = rel(n.gp);
                v.vbs = rel(n.bp);
                v.vges = rel(n.g);
                v.vgms = rel(n.gm);
                v.vdbs = rel(n.db);
                v.vsbs = rel(n.sb);
                v.vses = rel(n.s);
                v.vdes = rel(n.d);
                v.qdef = t * b4_Solution(state, n.q);
            }
            limit = mayBypass = true;
            break;
        }

        // An evaluation whose voltages and predicted currents hardly moved
        // from the last one's is not redone: the load stamps what that one
        // did. A charge node never bypasses: its deficit relaxes while the
        // terminals hold still, by steps far below VNTOL, and a held bias
        // would freeze it.
        if (mayBypass && (narrow || k.trnqsMod != 1) && w.kept.valid && w.kept.gmin == options.gmin &&
            (w.kept.charged || !computeCharges) && b4_Unmoved(state, k, w, v, N)) {
            Bypass<N>(state, r, states, base, computeCharges);
            return;
        }

        // Limiting.
        int32_t check = 1;
        if (limit) {
            check = 0;
            const Bsim4Voltages& was = k.now;
            const double von = w.von;
            double vgd = v.vgs - v.vds;
            if (was.vds >= 0) {
                v.vgs = LimitFetVoltage(v.vgs, was.vgs, von);
                v.vds = LimitDrainSourceVoltage(v.vgs - vgd, was.vds);
            } else {
                vgd = LimitFetVoltage(vgd, was.vgs - was.vds, von);
                v.vds = -LimitDrainSourceVoltage(-(v.vgs - vgd), -was.vds);
                v.vgs = vgd + v.vds;
            }
            if (k.rgateMod == 0) v.vges = v.vgms = v.vgs;
            if (!narrow && size.rdsMod != 0) {
                if (was.vds >= 0) {
                    v.vdes = LimitDrainSourceVoltage(v.vdes, was.vdes);
                    v.vses = -LimitDrainSourceVoltage(-v.vses, -was.vses);
                } else {
                    v.vdes = -LimitDrainSourceVoltage(-v.vdes, -was.vdes);
                    v.vses = LimitDrainSourceVoltage(v.vses, was.vses);
                }
            }
            const double vt = size.limitVoltage, vcrit = size.limitVcrit;
            if (v.vds >= 0) {
                v.vbs = LimitJunctionVoltage(v.vbs, was.vbs, vt, vcrit, check);
            } else {
                const double vbd = LimitJunctionVoltage(v.vbs - v.vds, was.vbs - was.vds, vt, vcrit, check);
                v.vbs = vbd + v.vds;
            }
            if (!rbody) v.vdbs = v.vsbs = v.vbs;
        }

        // The device's values against the inner voltages.
        const Voltages x = b4_Variables(v);
        const L vgs = b4_Var<L>(v.vgs, kVarG), vds = b4_Var<L>(v.vds, kVarD), vbs = b4_Var<L>(v.vbs, kVarB);
        // The middle gate, or with RGATEMOD 2 the gate terminal itself.
        const L vgms = rgate3 ? b4_Var<L>(v.vgms, kVarGm) : rgate2 ? b4_Var<L>(v.vges, kVarGm) : vgs;
        const L vdbs = rbody ? b4_Var<L>(v.vdbs, kVarDb) : vbs;
        const L vsbs = rbody ? b4_Var<L>(v.vsbs, kVarSb) : vbs;

        // Junctions: bulk to source and bulk to drain.
        const auto junction = [&](const Bsim4Junction& j, const L& vj) {
            double i = 0, g = 0;
            Bsim4JunctionCurrent(j, vj.v, options.gmin, i, g);
            return vj.Chain(i, g);
        };
        const L cbs = junction(size.source, vsbs);
        const L cbd = junction(size.drain, vdbs - vds);

        // The channel, in the mode the drain-source voltage sets.
        const bool normal = v.vds >= 0;
        w.mode = normal ? 1 : -1;
        Bsim4Value m3g, m3d, m3b;
        if (normal) {
            m3g = Bsim4Value::Variable(v.vgs, 0);
            m3d = Bsim4Value::Variable(v.vds, 1);
            m3b = Bsim4Value::Variable(v.vbs, 2);
        } else {
            m3g = Bsim4Value(v.vgs - v.vds);
            m3g.d = {1.0, -1.0, 0.0};
            m3d = Bsim4Value(-v.vds);
            m3d.d = {0.0, -1.0, 0.0};
            m3b = Bsim4Value(v.vbs - v.vds);
            m3b.d = {0.0, -1.0, 1.0};
        }
        const Bsim4Channel ch = EvaluateBsim4Channel(size, m3g, m3d, m3b, computeCharges, &w.bulkTerms);
        const L ids = b4_Lift<L>(ch.ids), isub = b4_Lift<L>(ch.isub);
        // Into the device at the inner drain and source.
        const L idChannel = normal ? ids : -ids;
        // The substrate current leaves at the mode's drain.
        const L isubDrainSide = normal ? isub : L(0.0);
        const L isubSourceSide = normal ? L(0.0) : isub;
        w.von = ch.vth;
        w.vdsat = ch.vdsat;
        w.vgsteff = ch.vgsteff;
        w.vdseff = ch.vdseff;
        w.abulk = ch.abulk;
        w.ueff = ch.ueff;
        w.idovvds = ch.idovvds;
        w.rds = ch.rds;
        w.vdsMode = m3d.v;
        w.coxeff = ch.coxeff;
        w.esatL = ch.esatL;
        w.cd = ch.ids.v;
        // Conductances of the present mode against its own gate, drain and bulk.
        if (normal) {
            w.gm = ch.ids[0], w.gds = ch.ids[1], w.gmbs = ch.ids[2];
        } else {
            w.gm = ch.ids[0], w.gmbs = ch.ids[2], w.gds = -(ch.ids[1] + w.gm + w.gmbs);
        }
        w.csub = ch.isub.v;
        w.cbs = cbs.v, w.gbs = b4_Slope(cbs, kVarSb) + cbs[kVarB];
        w.cbd = cbd.v, w.gbd = b4_Slope(cbd, kVarDb) + cbd[kVarB];
        r.von = w.von;
        r.vdsat = w.vdsat;
        r.gm = w.gm, r.gds = w.gds, r.gmbs = w.gmbs, r.gbd = w.gbd, r.gbs = w.gbs;
        r.cbs = w.cbs, r.cbd = w.cbd;
        r.cd = w.mode * w.cd + (normal ? w.csub : 0.0) - w.cbd;
        r.condition = w.vgsteff > 0 && ch.vth < (normal ? v.vgs : v.vgs - v.vds)
                          ? (w.vdseff < std::fabs(v.vds) * 0.999 ? 1 : 6)
                          : 7;

        // Gate tunnelling into the gate: through the channel to its ends (the
        // present mode's source and drain), through the overlaps and to the bulk.
        L igsTotal(0.0), igdTotal(0.0), igb(0.0);
        w.igcs = w.igcd = w.igs = w.igd = w.igb = 0;
        if (size.igcMod || size.igbMod) [[unlikely]] {
            const Bsim4GateEdges edges =
                EvaluateBsim4GateEdges(size, Bsim4Value::Variable(v.vgs, 0), Bsim4Value::Variable(v.vds, 1));
            const L igcs = b4_Lift<L>(ch.igcs), igcd = b4_Lift<L>(ch.igcd);
            const L igs = b4_Lift<L>(edges.igs), igd = b4_Lift<L>(edges.igd);
            igb = b4_Lift<L>(ch.igb);
            igsTotal = igs + (normal ? igcs : igcd);
            igdTotal = igd + (normal ? igcd : igcs);
            w.igcs = igcs.v, w.igcd = igcd.v, w.igs = igs.v, w.igd = igd.v, w.igb = igb.v;
        }

        // Gate-induced drain and source leakage of the device as connected.
        L gidl(0.0), gisl(0.0);
        // Without the leakage's three parameters on the card both are 0.
        const bool leaking = size.p[kB4Agidl] > 0 && size.p[kB4Bgidl] > 0 && size.p[kB4Cgidl] > 0;
        if (leaking) [[unlikely]] {
            Bsim4Value lg = Bsim4Value::Variable(v.vgs, 0), ld = Bsim4Value::Variable(v.vds, 1);
            Bsim4Value lb = Bsim4Value::Variable(v.vbs, 2);
            const Bsim4Leakage leak = EvaluateBsim4Leakage(size, lg, ld, lb);
            gidl = b4_Lift<L>(leak.gidl), gisl = b4_Lift<L>(leak.gisl);
            w.igidl = gidl.v;
            w.igisl = gisl.v;
        } else {
            w.igidl = w.igisl = 0;
        }
        // RDSMOD 1: the channel's ends add resistances that fall with the
        // gate drive and rise with reverse body bias, in series with the
        // diffusions'. The currents into the device at the outer terminals.
        L intoSource(0.0), intoDrain(0.0);
        if (rds) {
            const auto& p = size.p;
            const auto end = [&](const L& vg, const L& vb, double r0, double rmin, double g) {
                const L t0 = vg - size.vfbsd;
                const L vgEff = 0.5 * (t0 + sqrt(t0 * t0 + 1e-4));
                const L t2 = 1.0 / (1.0 + p[kB4Prwg] * vgEff) - p[kB4Prwb] * vb;
                const L resistance = rmin + (t2 + sqrt(t2 * t2 + 0.01)) * (0.5 * r0);
                return g / (1.0 + g * resistance);
            };
            const L gstot = end(vgs, vbs, size.rs0, size.rswmin, size.sourceConductance);
            const L gdtot = end(vgs - vds, vbs - vds, size.rd0, size.rdwmin, size.drainConductance);
            const L vses = b4_Var<L>(v.vses, kVarS), vdes = b4_Var<L>(v.vdes, kVarDe);
            intoSource = gstot * vses, intoDrain = gdtot * (vdes - vds);
            w.gstot = gstot.v, w.gdtot = gdtot.v;
        } else {
            w.gstot = w.gdtot = 0;
        }

        // Convergence, against the linear predictions of the last evaluation:
        // the drain current as now evaluated; the gate's and the end
        // resistances' currents by how far the prediction moves from the
        // stored current (the step the voltages still take, in amperes); and,
        // when all of those hold, the bulk current as now evaluated. RELTOL
        // itself, not the bypass's finer tolerance.
        L predictedCurrents[kPredictions];
        predictedCurrents[kBsim4PredictedDrain] = idChannel + isubDrainSide + gidl - cbd;
        predictedCurrents[kBsim4PredictedBulk] = cbs + cbd - isub - gidl - gisl;
        predictedCurrents[kBsim4PredictedGateSource] = igsTotal;
        predictedCurrents[kBsim4PredictedGateDrain] = igdTotal;
        predictedCurrents[kBsim4PredictedGateBulk] = igb;
        predictedCurrents[kBsim4PredictedSourceEnd] = intoSource;
        predictedCurrents[kBsim4PredictedDrainEnd] = intoDrain;
        // A narrow device without gate currents predicts those and the end
        // resistances' currents as 0 with all their slopes. Once its last
        // load stored them so, each such prediction stays within its
        // tolerance of its stored 0 whenever the drain's holds and ABSTOL is
        // above 0 (only voltages that fail the drain's prediction, infinite or
        // not a number, could move it): its test is not made, and the zeros
        // are not stored again.
        const bool zeroPredicted = narrow && !size.igcMod && !size.igbMod;
        const bool zeroKept = zeroPredicted && w.zeroPredictionsKept;
        const bool skipZeros = zeroKept && options.abstol > 0;
        if (!(r.off && mode == kModeInitFix)) {
            const auto predicted = [&](int c) {
                const Bsim4Block::Prediction& at = k.predictions[static_cast<size_t>(c)];
                double hat = at.base;
                for (size_t i = 0; i < N; ++i) hat += at.slope[i] * (x[i] - k.predictedAt[i]);
                return hat;
            };
            const auto tolerance = [&](double a, double b) {
                return options.reltol * b4_Larger(std::fabs(a), std::fabs(b)) + options.abstol;
            };
            bool converged = check != 1;
            if (converged) {
                const double hat = predicted(kBsim4PredictedDrain);
                const double now = predictedCurrents[kBsim4PredictedDrain].v;
                converged = std::fabs(hat - now) < tolerance(hat, now);
            }
            for (int c : {kBsim4PredictedSourceEnd, kBsim4PredictedDrainEnd, kBsim4PredictedGateSource,
                          kBsim4PredictedGateDrain, kBsim4PredictedGateBulk}) {
                if (!converged || skipZeros) break;
                const double hat = predicted(c);
                const double stored = k.predictions[static_cast<size_t>(c)].base;
                converged = std::fabs(hat - stored) < tolerance(hat, stored);
            }
            if (converged) {
                const double hat = predicted(kBsim4PredictedBulk);
                const double now = predictedCurrents[kBsim4PredictedBulk].v;
                converged = !(std::fabs(hat - now) > tolerance(hat, now));
            }
            if (!converged) ++state.NonConvergedCount;
        }
        static_assert(kBsim4PredictedDrain < 2 && kBsim4PredictedBulk < 2);
        for (int c = 0; c < (zeroKept ? 2 : kPredictions); ++c) {
            Bsim4Block::Prediction& at = k.predictions[static_cast<size_t>(c)];
            at.base = predictedCurrents[c].v;
            std::copy_n(predictedCurrents[c].d.begin(), N, at.slope.begin());
            std::fill(at.slope.begin() + N, at.slope.end(), 0.0);
        }
        w.zeroPredictionsKept = zeroPredicted;
        k.predictedAt = x;
        k.now = v;
        k.vbd = v.vbs - v.vds;
        k.vdbd = v.vdbs - v.vds;

        b4_Stamper<N> s(state, b4_MapOf(r), x, t, mode == kModeInitSmallSignal, w.kept, true);

        // DC currents into the device at each inner node.
        // One body for every current, called (the load's code is larger than
        // the instruction cache already); the load on vector lanes, whose
        // values take a few instructions each, forms each in place...
        const auto flow = [&](int32_t node, const L& f) __attribute__((noinline)) { s.template Flow<0>(node, f, f.v); };
        // ...but only for one that adds something: a current that is zero
        // with all its slopes (no leakage or substrate current on the card)
        // adds nothing to any sum.
        const auto current = [&](int32_t node, const L& f) __attribute__((always_inline)) {
            if constexpr (std::is_same_v<L, LoadValue<N>>) {
                if (f.v == 0 && std::all_of(f.d.begin(), f.d.end(), [](double g) { return g == 0; })) return;
                flow(node, f);
            } else {
                if (f.AllZero()) return;
                s.template Flow<0>(node, f, f.v);
            }
        };
        current(role.dp, idChannel + isubDrainSide);
        current(role.sp, -idChannel + isubSourceSide);
        current(role.bp, -isub);
        // Gate-induced drain and source leakage, into the bulk (without it
        // on the card all three are 0 with their slopes, and add nothing).
        if (leaking) [[unlikely]] {
            current(role.dp, gidl);
            current(role.sp, gisl);
            current(role.bp, -(gidl + gisl));
        }
        // Gate tunnelling: through the channel to its ends (the present mode's
        // source and drain), through the overlaps and to the bulk.
        if (size.igcMod || size.igbMod) [[unlikely]] {
            current(role.gp, igsTotal + igdTotal + igb);
            current(role.sp, -igsTotal);
            current(role.dp, -igdTotal);
            current(role.bp, -igb);
        }

        // The gate's intrinsic-input resistance: in series with the electrode
        // (RGATEMOD 2) or from the middle gate (RGATEMOD 3).
        if (rgate2 || rgate3) {
            // GMIN keeps the gate node tied when XRCRG1 leaves no conductance.
            L gcrg = b4_Lift<L>(ch.gcrg) + options.gmin;
            if (rgate2) gcrg = k.gateConductance * gcrg / (k.gateConductance + gcrg);
            const L into = gcrg * (vgms - vgs);
            current(rgate2 ? role.g : role.gm, into);
            current(role.gp, -into);
        }
        current(rbody ? role.db : role.bp, cbd);
        current(role.dp, -cbd);
        current(rbody ? role.sb : role.bp, cbs);
        current(role.sp, -cbs);

        // Series and network resistances. With RDSMOD 1 the channel's ends add
        // resistances that fall with the gate drive and rise with reverse body
        // bias, in series with the diffusions'.
        if (rds) {
            current(role.s, intoSource);
            current(role.sp, -intoSource);
            current(role.d, intoDrain);
            current(role.dp, -intoDrain);
        } else {
            s.Conductance(role.d, role.dp, size.drainConductance);
            s.Conductance(role.s, role.sp, size.sourceConductance);
        }
        if (k.rgateMod == 1) [[unlikely]] s.Conductance(role.g, role.gp, k.gateConductance);
        if (rgate3) s.Conductance(role.g, role.gm, k.gateConductance);
        if (rbody) {
            s.Conductance(role.db, role.bp, k.grbpd);
            s.Conductance(role.sb, role.bp, k.grbps);
            s.Conductance(role.bp, role.b, k.grbpb);
            s.Conductance(role.db, role.b, k.grbdb);
            s.Conductance(role.sb, role.b, k.grbsb);
        }
        // The transient NQS model: the charge node carries the channel's charge
        // deficit qdef, which relaxes with the time constant of the gate's
        // intrinsic-input resistance (gtau = 1/tau, scaled by 1e-9 as qdef is).
        const bool nqs = !narrow && k.trnqsMod == 1;
        // The AC NQS model delays the channel's response in the small-signal
        // load (a charge node already does so in every analysis).
        const bool acNqs = k.acnqsMod == 1 && !nqs && mode == kModeInitSmallSignal;
        const double coxWL = size.coxe * size.weffCV * size.leffCV * size.nf;
        const L qdef = b4_Var<L>(v.qdef, kVarQ);
        L gtau(0.0);
        if (nqs) {
            L gcrg = b4_Lift<L>(ch.gcrg);
            if (rgate2) gcrg = k.gateConductance * gcrg / (k.gateConductance + gcrg);
            gtau = gcrg / coxWL * 1e-9;
        }
        // The share of the relaxing charge that goes to the drain: by XPART
        // until the charges say otherwise.
        const double xpartShare = size.xpart < 0.5 ? 0.4 : size.xpart > 0.5 ? 0.0 : 0.5;
        L drainShare(normal ? xpartShare : 1.0 - xpartShare);

        // Charges.
        // A block's values and derivatives, found where used (not all nine
        // ahead, most of them unused).
        const auto qv = [&](int blk) { return states.Values(base + blk); };
        const auto iq = [&](int blk) { return states.Derivatives(base + blk); };
        if (computeCharges) {
            const L qgInt = normal ? b4_Lift<L>(ch.qg) : b4_Lift<L>(ch.qg);
            const L qbInt = b4_Lift<L>(ch.qb);
            const L qdInt = normal ? b4_Lift<L>(ch.qd) : b4_Lift<L>(ch.qs);
            const L qsInt = normal ? b4_Lift<L>(ch.qs) : b4_Lift<L>(ch.qd);
            double qbsCharge = 0, qbdCharge = 0, capbs = 0, capbd = 0;
            b4_JunctionCharge(size.source, vsbs.v, qbsCharge, capbs);
            b4_JunctionCharge(size.drain, vdbs.v - vds.v, qbdCharge, capbd);
            const L qbs = vsbs.Chain(qbsCharge, capbs);
            const L qbd = (vdbs - vds).Chain(qbdCharge, capbd);
            w.capbs = capbs, w.capbd = capbd, w.qbs = qbsCharge, w.qbd = qbdCharge;
            const L& vgOver = rgate3 ? vgms : vgs;
            const double cgdl = size.p[kB4Cgdl] * size.weffCV * size.nf, cgsl = size.p[kB4Cgsl] * size.weffCV * size.nf;
            const L qgdo = b4_Overlap(vgOver - vds, size.cgdo, cgdl, size.p[kB4Ckappad], size.capMod);
            const L qgso = b4_Overlap(vgOver, size.cgso, cgsl, size.p[kB4Ckappas], size.capMod);
            const L qgbo = (vgOver - vbs) * size.cgbo;
            w.qgdo = qgdo.v, w.qgso = qgso.v;
            w.cgdOverlap = qgdo[kVarG] + b4_Slope(qgdo, kVarGm);
            w.cgsOverlap = qgso[kVarG] + b4_Slope(qgso, kVarGm);
            // The capacitances the operating-point table shows.
            r.overlapCapGd = w.cgdOverlap;
            r.overlapCapGs = w.cgsOverlap;
            r.overlapCapGb = size.cgbo;
            r.capbd = capbd;
            r.capbs = capbs;
            const L overlap = qgdo + qgso + qgbo;
            // With the NQS model the channel's charge reaches the terminals
            // through the charge node alone.
            const double intrinsic = nqs ? 0.0 : 1.0;
            const L qGate = intrinsic * qgInt + (rgate3 ? L(0.0) : overlap);
            const L qMid = rgate3 ? overlap : L(0.0);
            const L qBulk = intrinsic * qbInt - qgbo + (rbody ? L(0.0) : qbs + qbd);
            const L qDrain = intrinsic * qdInt - qgdo - qbd;
            const L qSource = intrinsic * qsInt - qgso - qbs;
            const L qcheq = -(qgInt + qbInt), qcdump = 1e-9 * qdef;
            if (nqs) {
                if (std::fabs(qcheq.v) > 1e-5 * coxWL) drainShare = qdInt / qcheq;
                qv(kBlockChannel)[0] = qcheq.v;
                qv(kBlockDeficit)[0] = qcdump.v;
                s.Capacitance(role.q, qcdump - qcheq);
            }
            w.qgate = qgInt.v, w.qbulk = qbInt.v, w.qdrn = qdInt.v, w.qsrc = qsInt.v;
            w.cggb = qgInt[kVarG], w.cgdb = qgInt[kVarD], w.cgsb = -(qgInt[kVarG] + qgInt[kVarD] + qgInt[kVarB]);
            w.cbgb = qbInt[kVarG], w.cbdb = qbInt[kVarD], w.cbsb = -(qbInt[kVarG] + qbInt[kVarD] + qbInt[kVarB]);
            w.cdgb = qdInt[kVarG], w.cddb = qdInt[kVarD], w.cdsb = -(qdInt[kVarG] + qdInt[kVarD] + qdInt[kVarB]);
            r.capgd = w.cgdOverlap - w.cgdb;
            r.capgs = w.cgsOverlap - w.cgsb;
            r.capgb = size.cgbo + w.cggb + w.cgdb + w.cgsb;
            s.Capacitance(role.gp, qGate);
            s.Capacitance(role.bp, qBulk);
            s.Capacitance(role.dp, qDrain);
            L sourceQ = -(qGate + qBulk + qDrain + qMid);
            if (rgate3) s.Capacitance(role.gm, qMid);
            if (rbody) {
                s.Capacitance(role.sb, qbs);
                s.Capacitance(role.db, qbd);
                sourceQ -= qbs + qbd;
            }
            s.Capacitance(role.sp, sourceQ);
            if (acNqs) [[unlikely]] {
                s.IntrinsicCurrent(role.dp, idChannel);
                s.IntrinsicCurrent(role.sp, -idChannel);
                s.IntrinsicCapacitance(role.gp, qgInt);
                s.IntrinsicCapacitance(role.bp, qbInt);
                s.IntrinsicCapacitance(role.dp, qdInt);
                s.IntrinsicCapacitance(role.sp, -(qgInt + qbInt + qdInt));
                L gcrg = b4_Lift<L>(ch.gcrg);
                if (rgate2) gcrg = k.gateConductance * gcrg / (k.gateConductance + gcrg);
                w.taunet = gcrg.v > 0 ? coxWL / gcrg.v : 0.0;
            }
            std::array<LoadValue<N>, 7>& kept = b4_KeptCharges<N>(w.kept);
            // Element by element: a braced list forms a zeroed array first.
            kept[0] = b4_AsDual(qGate), kept[1] = b4_AsDual(qBulk), kept[2] = b4_AsDual(qDrain);
            kept[3] = b4_AsDual(qSource), kept[4] = b4_AsDual(qMid), kept[5] = b4_AsDual(qbs);
            kept[6] = b4_AsDual(qbd);
            s.Integrating();
            StoreCharges<N>(state, states, base, r, kept, s);
            if (nqs && mode != kModeInitSmallSignal && (timeLoop || mode == kModeInitTransient)) {
                const double ag0 = state.Formula.Ag0;
                if (mode == kModeInitTransient) {
                    qv(kBlockChannel)[1] = qv(kBlockChannel)[2] = qv(kBlockChannel)[3] = qv(kBlockChannel)[0];
                    qv(kBlockDeficit)[1] = qv(kBlockDeficit)[0];
                }
                for (int blk : {kBlockDeficit, kBlockChannel}) {
                    IntegrateDerivative(state.Formula, states, base + blk);
                    if (mode == kModeInitTransient) iq(blk)[1] = iq(blk)[2] = iq(blk)[3] = iq(blk)[0];
                }
                s.Flow(role.q, qcdump, iq(kBlockDeficit)[0], ag0);
                s.Flow(role.q, -qcheq, -iq(kBlockChannel)[0], ag0);
            }
            s.Evaluating();
        }
        // The deficit's relaxation current leaves the gate and enters the
        // channel's ends (GMIN keeps the node tied without a gate resistance).
        L relaxing(0.0);
        if (nqs) {
            relaxing = gtau * qdef;
            current(role.q, relaxing + options.gmin * qdef);
            current(role.gp, -relaxing);
            current(role.dp, drainShare * relaxing);
            current(role.sp, (1.0 - drainShare) * relaxing);
        }
        s.Save(w.kept);
        w.kept.valid = true;
        w.kept.gmin = options.gmin;
        w.kept.charged = computeCharges;
        s.Flush(state);
        k.unreservedStamps = s.Lost();
        if (mode == kModeInitSmallSignal) [[unlikely]] {
            s.Keep(w.acConductance, w.acCapacitance);
            s.KeepIntrinsic(w.acIntrinsicConductance, w.acIntrinsicCapacitance);
            if (!acNqs) w.taunet = 0;
        }

        // Terminal currents and power.
        const double dq = computeCharges ? 1.0 : 0.0;
        r.ig = t * (dq * (iq(kBlockGate)[0] + (rgate3 ? iq(kBlockGateMid)[0] : 0.0)) + igsTotal.v +
                    igdTotal.v + igb.v - relaxing.v);
        r.id = t * (dq * iq(kBlockDrain)[0] + idChannel.v + isubDrainSide.v - cbd.v + w.igidl - igdTotal.v +
                    drainShare.v * relaxing.v);
        r.ib = t * (dq * iq(kBlockBulk)[0] + cbd.v + cbs.v - isub.v - w.igidl - w.igisl - igb.v);
        r.is = -r.ig - r.id - r.ib;
        r.vgs = v.vgs, r.vds = v.vds, r.vbs = v.vbs, r.vbd = v.vbs - v.vds;
        double pd = std::fabs(v.vds * (idChannel.v + isubDrainSide.v)) + std::fabs(v.vbs * cbs.v) +
                    std::fabs((v.vbs - v.vds) * cbd.v);
        if ((narrow || size.rdsMod == 0) && size.drainConductance != 0) pd += r.id * r.id / size.drainConductance;
        if ((narrow || size.rdsMod == 0) && size.sourceConductance != 0) pd += r.is * r.is / size.sourceConductance;
        r.powerDissipated = pd;
        r.powerStored = dq * (v.vgs * iq(kBlockGate)[0] + (v.vgs - v.vbs) * iq(kBlockDrain)[0] +
                              (v.vgs - v.vds) * iq(kBlockBulk)[0]);
        if (pd > r.powerRating && r.powerRating > 0) [[unlikely]] r.condition = 4;
        if (mode == kModeInitSmallSignal) return;
        double* const power = PowerOf(r);
        power[kPowerDissipated] = r.powerDissipated;
        power[kPowerStored] = r.powerStored;
        state.Power.PowerDissipated += std::fabs(r.powerDissipated);
        state.Power.PowerStored += r.powerStored;
    }
};

Bsim4Loads gBsim4Loads;

class b4_Steps final : public DeviceKindSteps {
public:
    int SetupAtTemperature(TemperatureSetup& setup) const override { return SetupBsim4AtTemperature(setup); }
};

}  // namespace

void Bsim4JunctionCurrent(const Bsim4Junction& j, double v, double gmin, double& current, double& conductance) {
    if (j.satCurrent <= 0) {
        conductance = gmin;
        current = gmin * v;
        return;
    }
    const double x = v / j.nvt;
    if (x < -34.0) {
        conductance = gmin;
        current = j.satCurrent * (1.713908431e-15 - 1.0) + gmin * v;
    } else if (v <= j.vjmFwd) {
        const double e = std::exp(x);
        conductance = j.satCurrent * e / j.nvt + gmin;
        current = j.satCurrent * (e - 1.0) + gmin * v;
    } else {
        const double slope = j.ivjmFwd / j.nvt;
        conductance = slope + gmin;
        current = j.ivjmFwd - j.satCurrent + slope * (v - j.vjmFwd) + gmin * v;
    }
}

bool SetBsim4LoadLanes(bool allowed) { return std::exchange(gLoadLanes, allowed); }

DeviceKindLoads* Bsim4KindLoads() { return &gBsim4Loads; }

const DeviceKindFacets& Bsim4KindFacets() {
    static const DeviceKindFacetSet facets(Bsim4DeviceKind(), Bsim4KindLoads(), &Bsim4AcLoads(), &Bsim4NoiseSources());
    return facets;
}

DeviceKindSide Bsim4KindSide() {
    static const b4_Steps steps;
    return {Bsim4KindFacets(), &steps};
}
