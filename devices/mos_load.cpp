// The matrix reservation and the load of MOSFET levels 1-3: terminal voltages
// by iteration mode, the bypass of devices whose voltages did not move,
// voltage limiting, the bulk diodes, the channel, the junction and Meyer gate
// charges, the convergence test, the companion model stamps and the terminal
// currents and powers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "compiler/compiled.h"
#include "compiler/mosfets.h"
#include "devices/mos_level3.h"
#include "devices/mosfets.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define ML_WIDE 1
#endif

namespace {

constexpr int kMosBlocks = 7;  // charge blocks of every MOSFET list item
constexpr int kBlockQgs = 0;
constexpr int kBlockQgd = 1;
constexpr int kBlockQgb = 2;
constexpr int kBlockQbd = 3;
constexpr int kBlockQbs = 4;

// Failure reasons a MOSFET records.
constexpr int32_t kMosFailureLimited = 1;
constexpr int32_t kMosFailureDrain = 2;
constexpr int32_t kMosFailureBulk = 3;

bool ml_Serves(const MosfetRecord* r) {
    return r->level <= 3 && r->model && r->model->Values;
}

template <class Fn>
[[gnu::always_inline]] inline int ml_Walk(SimulatorState& state, Fn&& fn) {
    if (!state.Circuit) return 0;
    for (PoolItem* item = state.Circuit->devices.lists[kListMosfets].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* r = static_cast<MosfetRecord*>(item);
        if (r->level > 3) continue;
        if (int rc = fn(r)) return rc;
    }
    return 0;
}

// The solution and the right-hand side of one load, their extents read once
// rather than at every terminal of every device. Ground and equations
// outside a vector (a record numbered for another circuit) read as 0 and
// take no current.
class ml_Vectors {
public:
    explicit ml_Vectors(SimulatorState& state)
        : solution_(state.Solution.data()),
          solutionLast_(Last(state.Solution.size())),
          rhs_(state.Rhs.data()),
          rhsLast_(Last(state.Rhs.size())),
          solutionLast32_(static_cast<int32_t>(std::min<size_t>(solutionLast_, INT32_MAX))),
          groundZero_(!state.Solution.empty() && std::bit_cast<uint64_t>(state.Solution[0]) == 0),
          rhsHeld_(!state.Rhs.empty()) {}
    double At(int32_t node) const { return Within(node, solutionLast_) ? solution_[node] : 0.0; }
    void Add(int32_t node, double value) const {
        if (Within(node, rhsLast_)) rhs_[node] += value;
    }
    const double* Solution() const { return solution_; }
    // The last equation At reads, at most the largest int32_t (no node exceeds it).
    int32_t SolutionLast() const { return solutionLast32_; }
    // A walk that keeps the right-hand side's ground element and puts it
    // back when it ends (RestoreGround) lets a device whose inner nodes are
    // at most DirectLast, none negative (ml_InnerNodesWithin), read the
    // solution and add to the right-hand side without testing each node:
    // ground reads as the +0 the solution holds there (none is let through
    // where it holds anything else), and what ground takes is thrown away.
    void KeepGround() {
        if (!groundZero_ || !rhsHeld_) return;
        ground_ = rhs_[0];
        directLast_ = static_cast<int32_t>(std::min<size_t>({solutionLast_, rhsLast_, INT32_MAX}));
    }
    void RestoreGround() const {
        if (directLast_ >= 0) rhs_[0] = ground_;
    }
    int32_t DirectLast() const { return directLast_; }
    void AddDirect(int32_t node, double value) const { rhs_[node] += value; }

private:
    // Equations 1 to `last` in one unsigned comparison: ground and every
    // negative number wrap round past any size.
    static size_t Last(size_t size) { return size > 0 ? size - 1 : 0; }
    static bool Within(int32_t node, size_t last) {
        return static_cast<size_t>(static_cast<int64_t>(node) - 1) < last;
    }
    const double* solution_;
    size_t solutionLast_;
    double* rhs_;
    size_t rhsLast_;
    int32_t solutionLast32_;  // SolutionLast, found once per load rather than per device
    bool groundZero_;
    bool rhsHeld_;
    int32_t directLast_ = -1;  // none until KeepGround
    double ground_ = 0;        // the right-hand side's ground element, as KeepGround found it
};

// (The record derives from DeviceRecord, which makes offsetof conditionally
// supported; the compilers this builds with support it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr bool ml_Consecutive(size_t first, std::initializer_list<size_t> rest, size_t size) {
    for (size_t at : rest)
        if (at != (first += size)) return false;
    return true;
}
// The inner gate, drain, source and bulk nodes, read as one vector.
static_assert(ml_Consecutive(offsetof(MosfetRecord, gatePrime),
                             {offsetof(MosfetRecord, drainPrime), offsetof(MosfetRecord, sourcePrime),
                              offsetof(MosfetRecord, bulkPrime)},
                             sizeof(int32_t)));
// The stored vbs, vgs, vds and vbd, read as one vector.
static_assert(ml_Consecutive(offsetof(MosfetRecord, vbs),
                             {offsetof(MosfetRecord, vgs), offsetof(MosfetRecord, vds), offsetof(MosfetRecord, vbd)},
                             sizeof(double)));
// The two histories and the charged voltages, read and written as vectors by
// a prediction.
static_assert(ml_Consecutive(offsetof(MosfetRecord, vgsPrevious),
                             {offsetof(MosfetRecord, vbsPrevious), offsetof(MosfetRecord, vdsPrevious),
                              offsetof(MosfetRecord, vgsOlder), offsetof(MosfetRecord, vbsOlder),
                              offsetof(MosfetRecord, vdsOlder), offsetof(MosfetRecord, vbsCharged),
                              offsetof(MosfetRecord, vgsCharged), offsetof(MosfetRecord, vdsCharged),
                              offsetof(MosfetRecord, cd)},
                             sizeof(double)));
#pragma GCC diagnostic pop

#ifdef ML_WIDE
// The level 3 channel in the 256-bit lanes EvaluateMosChannel takes on such
// processors, the same operations, inlined into the wide walk: the calls
// there and their set-up of the vector registers cost about a fifth of a
// level 3 evaluation.
// (`p`: the polarity the body holds, which it would otherwise find again.)
__attribute__((target("avx2"))) inline MosChannel ml_Level3Wide(const MosfetRecord& r, double p, double vbs,
                                                                double vgs, double vds) {
    return mos_channel::Level3<mos_channel::McDual4>(mos_channel::ChannelInputsOf(r, p), vbs, vgs, vds);
}
// The call the wide body makes. The body is built without the 256-bit
// target (only the walk that takes it in has it), so clang refuses the
// always_inline attribute on ml_Level3Wide itself and, as an ordinary
// candidate, left it out of line. Here the call is forced (flatten) and
// goes into the wide walk with the body; the body is never built on its own.
[[gnu::always_inline, gnu::flatten]] inline MosChannel ml_Level3InWideWalk(const MosfetRecord& r, double p,
                                                                          double vbs, double vgs, double vds) {
    return ml_Level3Wide(r, p, vbs, vgs, vds);
}
#endif

// What every device of one load walk shares: the iteration mode, the phase,
// the tolerances and the integration coefficients, read from the state once
// per walk. Held in a local the devices' stores cannot reach, they stay in
// registers instead of being read again after every store to a record.
struct ml_Pass {
    explicit ml_Pass(const SimulatorState& state)
        : formula(&state.Formula),
          mode(state.IterationMode),
          timeLoop(state.AnalysisPhase == kPhaseTransient),
          dcMode(state.AnalysisPhase == kPhaseDc),
          transientRun(state.LoadAnalysis == kLoadTransient),
          chargesNeeded(timeLoop || transientRun || mode == kModeInitSmallSignal),
          useInitialConditions(state.UseInitialConditions),
          companions(mode != kModeInitTransient && timeLoop),
          trapezoidal2(state.Formula.IntegrationMethod == kIntegrationTrapezoidal &&
                       state.Formula.IntegrationOrder == 2),
          stamping(state.Installed && state.Cursor.Active()),
          bypassTol(state.RelTolMilli),
          vntol(state.Options.vntol),
          abstol(state.Options.abstol),
          reltol(state.Options.reltol),
          gmin(state.Options.gmin),
          stepRatio(state.StepRatio),
          previousTime(state.PreviousTime),
          ag0(state.Formula.IntegrationCoefficients[0]),
          ag1(state.Formula.IntegrationCoefficients[1]),
          a0(state.Formula.Ag0) {}

    // IntegrateState's derivative and conductance: the usual formula's
    // arithmetic inline (`usual`: known to be that formula), any other
    // through the general one.
    double Integrate(const StateVectors& states, double capacitance, int32_t block, bool usual) const {
        if (!usual && !trapezoidal2) {
            double geq = 0, ceq = 0;
            IntegrateState(*formula, states, capacitance, geq, ceq, block);
            return geq;
        }
        const double* q = states.Values(block);
        double* d = states.Derivatives(block);
        d[0] = ag0 * (q[0] - q[1]) - ag1 * d[1];
        return a0 * capacitance;
    }

    const IntegrationFormula* formula;
    int mode;
    bool timeLoop, dcMode, transientRun, chargesNeeded, useInitialConditions;
    bool companions;    // the gate charges are integrated
    bool trapezoidal2;  // by the usual formula
    // The loads stamp the matrix: so at the walk's start, so for its every
    // device (the stamps step the cursor on, never off), where each device
    // read the state's flag and cursor for it.
    bool stamping;
    double bypassTol, vntol, abstol, reltol, gmin, stepRatio, previousTime;
    double ag0, ag1, a0;
};

// A gate capacitance from its Meyer halves: the present half twice
// (`twice`), else the present and the previous point's halves, plus the overlap.
inline double ml_GateCapacitance(bool twice, const double* dv, int half, int previous, double overlap) {
    return overlap + (twice ? 2.0 * dv[half] : dv[half] + dv[previous]);
}

// MosTerminalResults and MosBulkCharges, inlined into the load's walks with
// the other helpers the body calls: clang's flatten left those calls out of
// line, so the walks built for 256-bit vectors called bodies built for the
// baseline processor and passed their values through memory.
[[gnu::always_inline]] inline void ml_TerminalResults(SimulatorState& state, MosfetRecord& r,
                                                      const StateVectors& states, int32_t base, double polarity,
                                                      double rds, double current, const MosBias& v, bool evaluated);
[[gnu::always_inline]] inline void ml_BulkCharges(MosfetRecord& r, double vbs, double vbd, double& qbs,
                                                  double& qbd);

// ShiftMosVoltageHistory in the given iteration mode and at the given previous time point.
bool ml_ShiftVoltageHistory(int mode, double previousTime, MosfetRecord& r, bool charged);

// The three gate charges (blocks from `q`) in the time loop: each is its
// charge at the last accepted point plus its capacitance times the change of
// its voltage since then.
[[gnu::always_inline]] inline void ml_TimeLoopGateCharges(const MosfetRecord& r, double* q, double vgs, double vgd,
                                                          double vgb, double capgs, double capgd, double capgb) {
    double* qgs = q + kBlockQgs * kStateSlotsPerBlock;
    double* qgd = q + kBlockQgd * kStateSlotsPerBlock;
    double* qgb = q + kBlockQgb * kStateSlotsPerBlock;
    qgs[0] = (vgs - r.vgsPrevious) * capgs + qgs[1];
    qgd[0] = (vgd - (r.vgsPrevious - r.vdsPrevious)) * capgd + qgd[1];
    qgb[0] = (vgb - (r.vgsPrevious - r.vbsPrevious)) * capgb + qgb[1];
}

// ml_TimeLoopGateCharges and then the gate charges' currents of the usual
// formula, the same operations in the same order, the charges and the coefficients held from one to the
// other: through memory the compiler read each stored charge back, and the
// coefficients again after every store, as a state value might have been
// either.
[[gnu::always_inline]] inline void ml_TimeLoopGateChargesAndCurrents(const ml_Pass& pass, const MosfetRecord& r,
                                                                     const StateVectors& states, int32_t base,
                                                                     double vgs, double vgd, double vgb, double capgs,
                                                                     double capgd, double capgb) {
    const double ag0 = pass.ag0, ag1 = pass.ag1;
    double* const q = states.Values(base);
    double* const d = states.Derivatives(base);
    constexpr int gs = kBlockQgs * kStateSlotsPerBlock, gd = kBlockQgd * kStateSlotsPerBlock,
                  gb = kBlockQgb * kStateSlotsPerBlock;
    const double previousGs = q[gs + 1], previousGd = q[gd + 1], previousGb = q[gb + 1];
    const double currentGs = d[gs + 1], currentGd = d[gd + 1], currentGb = d[gb + 1];
    const double qgs = (vgs - r.vgsPrevious) * capgs + previousGs;
    const double qgd = (vgd - (r.vgsPrevious - r.vdsPrevious)) * capgd + previousGd;
    const double qgb = (vgb - (r.vgsPrevious - r.vbsPrevious)) * capgb + previousGb;
    q[gs] = qgs;
    q[gd] = qgd;
    q[gb] = qgb;
    d[gs] = ag0 * (qgs - previousGs) - ag1 * currentGs;
    d[gd] = ag0 * (qgd - previousGd) - ag1 * currentGd;
    d[gb] = ag0 * (qgb - previousGb) - ag1 * currentGb;
}

// `usual`: a walk of the time loop by the usual formula (not its first load).
// `rhs`, where given, receives the four values added (gate, bulk, drain, source).
// `gate` holds the voltages the gate charges were formed at (vgs, vgd, vgb):
// a bypassed device's present ones, else those of `bias`. (Values rather than
// a choice of two biases by pointer: both were built on the stack for it and
// each voltage read back through the chosen one.)
// `direct`: the device's inner nodes are within the vectors' DirectLast.
struct MlGateVoltages {
    double vgs, vgd, vgb;
};
[[gnu::always_inline]] inline MosGateCompanion ml_GateCompanionAndRhs(
    const ml_Pass& pass, const ml_Vectors& vectors, MosfetRecord& r, const StateVectors& states, int32_t base,
    double polarity, double current, double capgs, double capgd, double capgb, const MosBias& bias, bool usual,
    bool direct, const MlGateVoltages& gate, double* rhs = nullptr);

// The larger of two magnitudes in a tolerance whose tested difference holds
// the first: where that one is not a number the difference is not either and
// every test fails, whatever this gives, so the second test MosLarger makes
// is not needed. A second that is not a number gives the first, as there.
double ml_Larger(double first, double second) { return second > first ? second : first; }

typedef double MlPair __attribute__((vector_size(16)));
typedef int64_t MlPairMask __attribute__((vector_size(16)));

// The bypass's voltage tests of vbs, vgs, vds and vbd, the change within the
// bypass tolerance of the larger magnitude plus VNTOL, two at a time: each
// lane makes the IEEE operations the tests make one by one, so the answer is
// theirs.
[[gnu::always_inline]] inline bool ml_VoltagesStill(MlPair now1, MlPair stored1, MlPair now2, MlPair stored2,
                                                    double tol, double vntol) {
    const MlPairMask magnitude = {INT64_MAX, INT64_MAX};
    const auto fabs2 = [&](MlPair x) { return reinterpret_cast<MlPair>(reinterpret_cast<MlPairMask>(x) & magnitude); };
    const auto still = [&](MlPair now, MlPair stored) {
        const MlPair a = fabs2(now), b = fabs2(stored);
        const MlPair larger = b > a ? b : a;  // as ml_Larger(a, b), lane by lane
        return fabs2(now - stored) < tol * larger + vntol;
    };
    const MlPairMask both = still(now1, stored1) & still(now2, stored2);
    return (both[0] & both[1]) != 0;
}

// Whether the record's four inner nodes are 0 to `last`, in one test of the
// four side by side (never where `last` is negative: every node is then
// either negative or above it, which the test needs no test of its own for).
[[gnu::always_inline]] inline bool ml_InnerNodesWithin(const MosfetRecord& r, int32_t last) {
#if defined(__SSE2__)
    const __m128i nodes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r.gatePrime));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(nodes, _mm_set1_epi32(last)),
                                         _mm_cmplt_epi32(nodes, _mm_setzero_si128()));
    return _mm_movemask_epi8(outside) == 0;
#else
    const auto within = [&](int32_t node) { return node >= 0 && node <= last; };
    return within(r.gatePrime) && within(r.drainPrime) && within(r.sourcePrime) && within(r.bulkPrime);
#endif
}

// Adds a load's four right-hand side values at the inner gate, bulk, drain
// and source, in that order (nodes that coincide sum in it); `direct`: as
// ml_InnerNodesWithin found them for the vectors' DirectLast.
[[gnu::always_inline]] inline void ml_AddRhs(const ml_Vectors& vectors, const MosfetRecord& r, const double (&rhs)[4],
                                             bool direct) {
    if (direct) {
        vectors.AddDirect(r.gatePrime, rhs[0]);
        vectors.AddDirect(r.bulkPrime, rhs[1]);
        vectors.AddDirect(r.drainPrime, rhs[2]);
        vectors.AddDirect(r.sourcePrime, rhs[3]);
        return;
    }
    vectors.Add(r.gatePrime, rhs[0]);
    vectors.Add(r.bulkPrime, rhs[1]);
    vectors.Add(r.drainPrime, rhs[2]);
    vectors.Add(r.sourcePrime, rhs[3]);
}

// Whether a further failure in this load would change nothing that is read:
// of the count only whether it is 0 is ever asked, and a log that holds all
// it keeps drops the record. A prediction fails the tests of most devices,
// and past the log's last record they were made for nothing.
[[gnu::always_inline]] inline bool ml_FailuresSettled(const SimulatorState& state) {
    const int32_t logged = state.Failures.count;
    return state.NonConvergedCount > 0 && (logged < 0 || logged >= kMaxFailureRecords);
}

double ml_Solution(const SimulatorState& state, int32_t node) {
    return node > 0 && static_cast<size_t>(node) < state.Solution.size() ? state.Solution[static_cast<size_t>(node)]
                                                                         : 0.0;
}

// The block of the first MOSFET charge: after the capacitors, inductors and
// the kinds registered before the MOSFETs.
int32_t ml_FirstBlock(const SimulatorState& state) {
    const auto count = [&](int list) { return state.Circuit->devices.lists[list].pool.count; };
    return count(kListCapacitors) + count(kListInductors) +
           FirstChargeBlock(state.Circuit->devices, MosfetDeviceKind());
}

// The rounding of a device's terminal voltages: a few units of the last
// place of the largest of them, as the solve leaves them.
double ml_VoltageRounding(const ml_Vectors& vectors, const MosfetRecord& r, double vbs, double vgs, double vds) {
    const double largest =
        std::fabs(vectors.At(r.sourcePrime)) + std::max({std::fabs(vbs), std::fabs(vgs), std::fabs(vds)});
    return 8.0 * std::numeric_limits<double>::epsilon() * largest;
}

// MosBulkDiode of the record's source junction: from its memo when the inputs
// repeat bit for bit, which spares the exponential of a forward bias.
[[gnu::always_inline]] inline void ml_SourceDiode(MosfetRecord& r, double v, double gmin) {
    const uint64_t key[4] = {std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(r.sourceSatCur),
                             std::bit_cast<uint64_t>(r.vt), std::bit_cast<uint64_t>(gmin)};
    MosfetRecord::JunctionMemo& memo = ClassicRecord(r).sourceJunction;
    const auto holds = [&](const MosfetRecord::JunctionMemo::Entry& e) {
        return e.valid && e.key[0] == key[0] && e.key[1] == key[1] && e.key[2] == key[2] && e.key[3] == key[3];
    };
    // The entry used last stays: the iterations' voltage outlives the
    // predictions' changing ones.
    MosfetRecord::JunctionMemo::Entry* e = memo.entries;
    if (!holds(e[0])) {
        if (holds(e[1])) {
            ++e;
        } else {
            e += memo.older;
            MosBulkDiode(v, r.sourceSatCur, r.vt, gmin, e->current, e->conductance);
            std::copy(key, key + 4, e->key);
            e->valid = true;
        }
    }
    memo.older = e == memo.entries;
    r.cbs = e->current;
    r.gbs = e->conductance;
}

// A magnitude above 1e10 or below 1e-10 is brought to that bound, sign kept.
double ml_ClampVoltage(double v) {
    const double a = std::fabs(v);
    if (a >= 1e-10 && a <= 1e10) return v;  // nearly always: one test
    if (a > 1e10) return v < 0 ? -1e10 : 1e10;
    if (a < 1e-10) return v < 0 ? -1e-10 : 1e-10;
    return v;
}

#ifdef ML_WIDE
// ml_ClampVoltage lane by lane, to the same bits: the magnitude brought
// within the bounds (one that is not a number passes both unchanged, as the
// second operand of each, and raises the same invalid operation as the
// comparisons there) and the sign put back where it was set, but not on a
// zero, which ml_ClampVoltage makes +1e-10 whatever its sign. Seven
// operations, where choosing between the bounds and the voltage took nine.
__attribute__((target("avx2"), always_inline)) inline __m256d ml_ClampLanes(__m256d v) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d a = _mm256_andnot_pd(sign, v);
    const __m256d within = _mm256_min_pd(_mm256_set1_pd(1e10), _mm256_max_pd(_mm256_set1_pd(1e-10), a));
    const __m256d nonzero = _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_NEQ_UQ);
    return _mm256_or_pd(within, _mm256_and_pd(_mm256_and_pd(v, sign), nonzero));
}
// The bypass's voltage tests, a voltage to a lane: each change within the
// bypass tolerance of the larger magnitude (ml_Larger lane by lane) plus VNTOL.
__attribute__((target("avx2"), always_inline)) inline bool ml_StillWide(__m256d now, __m256d stored, __m256d change,
                                                                       double tol, double vntol) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d a = _mm256_andnot_pd(sign, now), b = _mm256_andnot_pd(sign, stored);
    const __m256d larger = _mm256_blendv_pd(a, b, _mm256_cmp_pd(b, a, _CMP_GT_OS));
    const __m256d bound = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(tol), larger), _mm256_set1_pd(vntol));
    return _mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, change), bound, _CMP_LT_OS)) == 0xF;
}
// The start of the usual iteration's load: the voltages (the four inner
// nodes, ground and nodes outside the solution reading 0), a drain-source
// reversal held back one iteration, their clamp, the predicted drain and
// bulk currents and the bypass test. The record keeps vbs, vgs, vds and vbd
// side by side, so the voltages go through the clamp and the bypass's
// voltage tests in one vector each, in place of the shuffles that took them
// in and out of their scalars; every lane makes the operations the scalar
// body makes, so the values are the same to the bit.
struct MlFront {
    double vbs, vgs, vds, cdhat, cbhat;
    bool bypassed;
};
// The inner gate, drain, source and bulk voltages of a device whose nodes
// are not all within both vectors (one numbered for another circuit): four
// loads, each from its node or from a zero. Out of the walk: its choices of
// address were merged with the straight reads, which then formed each
// address apart from its load.
[[gnu::cold, gnu::noinline]] __attribute__((target("avx2"))) __m256d ml_ReadNodesChecked(const double* solution,
                                                                                       int32_t last,
                                                                                       const MosfetRecord& r) {
    static constexpr double kGround = 0.0;
    // Nodes 1 to `last` in one unsigned comparison (ground and negative
    // numbers wrap round past it), where two tests took two selections.
    const auto read = [&](int32_t node) {
        return *(static_cast<uint32_t>(node) - 1u < static_cast<uint32_t>(last) ? solution + node : &kGround);
    };
    return _mm256_setr_pd(read(r.gatePrime), read(r.drainPrime), read(r.sourcePrime), read(r.bulkPrime));
}
// `direct`: as ml_InnerNodesWithin found the inner nodes for DirectLast. A
// reversal held back counts one more device that has not converged in
// `nonConverged`, there: a flag of it handed out of the front and tested
// after it cost every device its test and, in the walk, registers.
__attribute__((target("avx2"))) inline MlFront ml_FrontWide(const ml_Vectors& vectors, const ml_Pass& pass,
                                                             MosfetRecord& r, double p, bool direct,
                                                             int32_t& nonConverged) {
    // Four loads rather than a masked gather: processors of the AMD Zen
    // families take that as a long microcoded sequence that holds the body
    // back, where four loads issue side by side. A device whose nodes both
    // vectors hold reads them straight.
    const double* solution = vectors.Solution();
    const __m256d at = direct ? _mm256_setr_pd(solution[r.gatePrime], solution[r.drainPrime], solution[r.sourcePrime],
                                               solution[r.bulkPrime])
                              : ml_ReadNodesChecked(solution, vectors.SolutionLast(), r);
    // Each lane p * (node - source): (vgs, vds, 0, vbs), turned to the record's order.
    const __m256d bias = _mm256_mul_pd(_mm256_set1_pd(p), _mm256_sub_pd(at, _mm256_permute4x64_pd(at, 0xAA)));
    const __m256d stored = _mm256_loadu_pd(&r.vbs);  // vbs, vgs, vds, vbd (see ml_Consecutive)
    __m256d v = _mm256_permute4x64_pd(bias, _MM_SHUFFLE(2, 1, 0, 3));
    // A drain-source reversal waits one iteration.
    MlFront f;
    if (bias[1] * r.vds < 0 && r.reversalHold < 1) {
        v = _mm256_blend_pd(v, stored, 0b0111);
        ++r.reversalHold;
        ++nonConverged;
    } else {
        r.reversalHold = 0;
    }
    // (The fourth lane, vbd's place, is formed below: 1 stands there meanwhile.)
    v = ml_ClampLanes(_mm256_blend_pd(v, _mm256_set1_pd(1.0), 0b1000));
    f.vbs = v[0];
    f.vgs = v[1];
    f.vds = v[2];
    const double vbd = f.vbs - f.vds;
    const __m256d now = _mm256_blend_pd(v, _mm256_set1_pd(vbd), 0b1000);
    const __m256d del = _mm256_sub_pd(now, stored);
    const double delvbs = del[0], delvgs = del[1], delvds = del[2], delvbd = del[3];
    const double delvgd = (f.vgs - f.vds) - (r.vgs - r.vds);
    f.cdhat = r.mode >= 0 ? r.cd - r.gbd * delvbd + r.gmbs * delvbs + r.gm * delvgs + r.gds * delvds
                          : r.cd - (r.gbd - r.gmbs) * delvbd - r.gm * delvgd + r.gds * delvds;
    f.cbhat = r.cbs + r.cbd + r.gbd * delvbd + r.gbs * delvbs;
    const double cbStored = r.cbs + r.cbd;
    const double tol = pass.bypassTol;
    f.bypassed = std::fabs(f.cbhat - cbStored) <
                     tol * (ml_Larger(std::fabs(f.cbhat), std::fabs(cbStored)) + pass.abstol) &&
                 ml_StillWide(now, stored, del, tol, pass.vntol) &&
                 std::fabs(f.cdhat - r.cd) < tol * ml_Larger(std::fabs(f.cdhat), std::fabs(r.cd)) + pass.abstol;
    return f;
}

// The start of a prediction's load: the history shift (once per accepted
// point, as ml_ShiftVoltageHistory makes it from the charged voltages), the
// kept voltages set to the last point's, the voltages extrapolated from the
// two histories, their clamp and the predicted drain and bulk currents. The
// record keeps each history as vgs, vbs, vds and the charged voltages and
// the present ones as vbs, vgs, vds: here they are loaded, turned and
// stored as vectors, where the scalar body moved them one by one and the
// loads of the shifted values waited on its narrow stores. Each lane makes
// the scalar body's operations (no fused multiply-add), so the values are
// the same to the bit; the fourth lane computes on 0 and raises nothing.
// The predicted currents serve only the convergence tests: `tested` false
// (ml_FailuresSettled) leaves them 0.
struct MlPredicted {
    double vbs, vgs, vds, cdhat, cbhat;
};
// A history as the record keeps it (vgs, vbs, vds, then the next field) as
// vbs, vgs, vds, with 0 in the fourth lane.
__attribute__((target("avx2"), always_inline)) inline __m256d ml_HistoryInOrder(__m256d v) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, _MM_SHUFFLE(3, 2, 0, 1)), _mm256_setzero_pd(), 0b1000);
}
__attribute__((target("avx2"))) inline MlPredicted ml_PredictWide(const ml_Pass& pass, MosfetRecord& r, bool tested) {
    // Lanes 0-3 of each load, by its field order (see ml_Consecutive).
    const __m256d previousAsKept = _mm256_loadu_pd(&r.vgsPrevious);  // vgs', vbs', vds', vgs''
    const __m256d olderAsKept = _mm256_loadu_pd(&r.vgsOlder);        // vgs'', vbs'', vds'', vbsCharged
    __m256d previous = ml_HistoryInOrder(previousAsKept);
    __m256d older;
    const bool shift = !(r.historyValid && r.historyTime == pass.previousTime);
    if (shift) {
        const __m256d charged = _mm256_loadu_pd(&r.vbsCharged);  // vbs, vgs, vds, cd
        older = previous;
        previous = _mm256_blend_pd(charged, _mm256_setzero_pd(), 0b1000);
        // The new previous history (the charged voltages) and, behind it,
        // the old one as the older: vgs, vbs, vds, vgs then vbs, vds.
        _mm256_storeu_pd(&r.vgsPrevious,
                         _mm256_blend_pd(_mm256_permute4x64_pd(charged, _MM_SHUFFLE(3, 2, 0, 1)),
                                         _mm256_permute4x64_pd(previousAsKept, _MM_SHUFFLE(0, 0, 0, 0)), 0b1000));
        _mm_storeu_pd(&r.vbsOlder,
                      _mm256_castpd256_pd128(_mm256_permute4x64_pd(previousAsKept, _MM_SHUFFLE(3, 3, 2, 1))));
        r.historyTime = pass.previousTime;
        r.historyValid = 1;
        double* d = ClassicRecord(r).derived.data();
        d[kMosCgsHalfPrevious] = d[kMosCgsHalf];
        d[kMosCgdHalfPrevious] = d[kMosCgdHalf];
        d[kMosCgbHalfPrevious] = d[kMosCgbHalf];
    } else {
        older = ml_HistoryInOrder(olderAsKept);
    }
    // The kept voltages: the last point's, vbd from them.
    const double vbdKept = previous[0] - previous[2];
    const __m256d stored = _mm256_blend_pd(previous, _mm256_set1_pd(vbdKept), 0b1000);
    _mm256_storeu_pd(&r.vbs, stored);
    const double ratio = pass.stepRatio;
    const __m256d predicted = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(1.0 + ratio), previous),
                                            _mm256_mul_pd(_mm256_set1_pd(ratio), older));
    // (The fourth lane, vbd's place, is formed below: 1 stands there meanwhile.)
    const __m256d v = ml_ClampLanes(_mm256_blend_pd(predicted, _mm256_set1_pd(1.0), 0b1000));
    MlPredicted out;
    out.vbs = v[0];
    out.vgs = v[1];
    out.vds = v[2];
    out.cdhat = out.cbhat = 0;
    if (!tested) return out;
    const double vbd = out.vbs - out.vds;
    const __m256d del = _mm256_sub_pd(_mm256_blend_pd(v, _mm256_set1_pd(vbd), 0b1000), stored);
    const double delvbs = del[0], delvgs = del[1], delvds = del[2], delvbd = del[3];
    const double delvgd = (out.vgs - out.vds) - (previous[1] - previous[2]);
    out.cdhat = r.mode >= 0 ? r.cd - r.gbd * delvbd + r.gmbs * delvbs + r.gm * delvgs + r.gds * delvds
                            : r.cd - (r.gbd - r.gmbs) * delvbd - r.gm * delvgd + r.gds * delvds;
    out.cbhat = r.cbs + r.cbd + r.gbd * delvbd + r.gbs * delvbs;
    return out;
}
#endif

// The positions of the level 1-3 table that only carry a series or shunt
// conductance: the drain-source shunt, then the drain, gate, source and bulk
// resistances.
constexpr uint32_t kMlShunt = MosStampPositions({0, 1, 2, 3});
constexpr uint32_t kMlDrainR = MosStampPositions({4, 16, 24});
constexpr uint32_t kMlGateR = MosStampPositions({6, 7, 8});
constexpr uint32_t kMlSourceR = MosStampPositions({9, 20, 28});
constexpr uint32_t kMlBulkR = MosStampPositions({11, 12, 13});

// The conductances of one load and the value each of the 32 positions adds,
// formed only where a position is stamped.
struct MlStampValues {
    double gx, gdr, gsr, ggr, gbr, gm, gds, gmbs, gbd, gbs, gcgs, gcgd, gcgb, xnrm, xrev, xd;

    template <size_t I>
    double At() const {
        if constexpr (I == 0 || I == 1) return -gx;
        else if constexpr (I == 2 || I == 3) return gx;
        else if constexpr (I == 4) return gdr;
        else if constexpr (I == 5) return gcgd + gcgs + gcgb + ggr;
        else if constexpr (I == 6 || I == 7) return -ggr;
        else if constexpr (I == 8) return ggr;
        else if constexpr (I == 9) return gsr;
        else if constexpr (I == 10) return gbd + gbs + gcgb + gbr;
        else if constexpr (I == 11 || I == 12) return -gbr;
        else if constexpr (I == 13) return gbr;
        else if constexpr (I == 14) return gdr + gds + gbd + xrev * (gm + gmbs) + gcgd;
        else if constexpr (I == 15) return gsr + gds + gbs + xnrm * (gm + gmbs) + gcgs;
        else if constexpr (I == 16 || I == 24) return -gdr;
        else if constexpr (I == 17 || I == 25) return -gcgb;
        else if constexpr (I == 18) return -gcgd;
        else if constexpr (I == 19) return -gcgs;
        else if constexpr (I == 20 || I == 28) return -gsr;
        else if constexpr (I == 21) return -gbd;
        else if constexpr (I == 22) return -gbs;
        else if constexpr (I == 23) return -gds - xnrm * (gm + gmbs);
        else if constexpr (I == 26) return xd * gm - gcgd;
        else if constexpr (I == 27) return -xd * gm - gcgs;
        else if constexpr (I == 29) return xd * gmbs - gbd;
        else if constexpr (I == 30) return -gbs - xd * gmbs;
        else return -gds - xrev * (gm + gmbs);
    }
};

static_assert(std::size(MosfetRecord::BypassRepeat{}.stamps) == kMosStampCount);

// The values a bypass stamped, kept for its repeats (`Keeping`: formed from
// `values` and written to `kept` as they are stamped) or read back from there.
template <bool Keeping>
struct MlKeptStamps {
    const MlStampValues* values;
    double* kept;

    template <size_t I>
    double At() const {
        if constexpr (Keeping) return kept[I] = values->At<I>();
        else return kept[I];
    }
};

template <class Values, size_t... I>
[[gnu::always_inline]] inline void ml_StampAll(EntryCursor& c, uint32_t mask, const Values& v,
                                               std::index_sequence<I...>) {
    const double stamps[kMosStampCount] = {v.template At<I>()...};
    StampMosfet(c, mask, stamps);
}

// The shunt and the drain, source, gate and bulk series conductances.
struct MlSeries {
    double gx, gdr, gsr, ggr, gbr;
};

// Most devices have no resistances at all, or only drain and source ones:
// their resistor positions add zeros, which the cursor steps over.
template <class Values>
[[gnu::always_inline]] inline void ml_Stamp(EntryCursor& c, uint32_t mask, const MlSeries& g, const Values& v) {
    // A value's bits without the sign: 0 for either zero.
    const auto magnitude = [](double x) { return std::bit_cast<uint64_t>(x) << 1; };
    if ((magnitude(g.gx) | magnitude(g.ggr) | magnitude(g.gbr)) == 0) {
        const bool drain = magnitude(g.gdr) == 0, source = magnitude(g.gsr) == 0;
        if (drain & source && StampMosfetUsual<kMlShunt | kMlDrainR | kMlGateR | kMlSourceR | kMlBulkR>(c, mask, v))
            return;
        if (!drain & !source && StampMosfetUsual<kMlShunt | kMlGateR | kMlBulkR>(c, mask, v)) return;
    }
    ml_StampAll(c, mask, v, std::make_index_sequence<kMosStampCount>());
}
[[gnu::always_inline]] inline void ml_Stamp(EntryCursor& c, uint32_t mask, const MlStampValues& v) {
    ml_Stamp(c, mask, MlSeries{v.gx, v.gdr, v.gsr, v.ggr, v.gbr}, v);
}

// ml_Stamp's choice of stamp order as a code a kept bypass holds, so that its
// repeats take that order at once rather than testing the five conductances
// and the mask again: 0 stamps the mask in full; 1-3 are the usual masks
// (nothing grounded, source and bulk grounded, bulk and outer source
// grounded) with no series conductance, 4-6 the same with drain and source
// ones only.
constexpr uint32_t kMlMaskNone = MosStampMask(0);
constexpr uint32_t kMlMaskSourceBulk = MosStampMask(1u << kTS | 1u << kTSp | 1u << kTB | 1u << kTBp);
constexpr uint32_t kMlMaskBulkOuterSource = MosStampMask(1u << kTS | 1u << kTB | 1u << kTBp);
constexpr uint32_t kMlZeroNoSeries = kMlShunt | kMlDrainR | kMlGateR | kMlSourceR | kMlBulkR;
constexpr uint32_t kMlZeroDrainSource = kMlShunt | kMlGateR | kMlBulkR;
// The stamps in the order `plan` (ml_StampPlanned's) names; the same additions
// in the same order as ml_Stamp makes for the conductances it was found from.
template <class Values>
[[gnu::always_inline]] inline void ml_StampByPlan(EntryCursor& c, uint8_t plan, uint32_t mask, const Values& v) {
    const auto seq = std::make_index_sequence<kMosStampCount>();
    switch (plan) {
    case 1: StampMosfetSkippingOnce<kMlMaskNone, kMlMaskNone & kMlZeroNoSeries>(c, v, seq); return;
    case 2: StampMosfetSkippingOnce<kMlMaskSourceBulk, kMlMaskSourceBulk & kMlZeroNoSeries>(c, v, seq); return;
    case 3:
        StampMosfetSkippingOnce<kMlMaskBulkOuterSource, kMlMaskBulkOuterSource & kMlZeroNoSeries>(c, v, seq);
        return;
    case 4: StampMosfetSkippingOnce<kMlMaskNone, kMlMaskNone & kMlZeroDrainSource>(c, v, seq); return;
    case 5: StampMosfetSkippingOnce<kMlMaskSourceBulk, kMlMaskSourceBulk & kMlZeroDrainSource>(c, v, seq); return;
    case 6:
        StampMosfetSkippingOnce<kMlMaskBulkOuterSource, kMlMaskBulkOuterSource & kMlZeroDrainSource>(c, v, seq);
        return;
    default: ml_StampAll(c, mask, v, seq);
    }
}

// The stamps of a load that keeps them, in ml_Stamp's order for the
// conductances and the mask, and the code of that order: found by one
// dispatch, where finding the code first and then taking its order took two.
template <class Values>
[[gnu::always_inline]] inline uint8_t ml_StampPlanned(EntryCursor& c, uint32_t mask, const MlSeries& g,
                                                      const Values& v) {
    const auto seq = std::make_index_sequence<kMosStampCount>();
    const auto magnitude = [](double x) { return std::bit_cast<uint64_t>(x) << 1; };
    if ((magnitude(g.gx) | magnitude(g.ggr) | magnitude(g.gbr)) == 0) {
        const bool drain = magnitude(g.gdr) == 0, source = magnitude(g.gsr) == 0;
        if (drain && source) {
            switch (mask) {
            case kMlMaskNone: ml_StampByPlan(c, 1, mask, v); return 1;
            case kMlMaskSourceBulk: ml_StampByPlan(c, 2, mask, v); return 2;
            case kMlMaskBulkOuterSource: ml_StampByPlan(c, 3, mask, v); return 3;
            default: break;
            }
        } else if (!drain && !source) {
            switch (mask) {
            case kMlMaskNone: ml_StampByPlan(c, 4, mask, v); return 4;
            case kMlMaskSourceBulk: ml_StampByPlan(c, 5, mask, v); return 5;
            case kMlMaskBulkOuterSource: ml_StampByPlan(c, 6, mask, v); return 6;
            default: break;
            }
        }
    }
    ml_StampAll(c, mask, v, seq);
    return 0;
}

class MosfetLoads : public DeviceKindLoads {
public:
    // `wide`: the usual walks take the body built for 256-bit vectors where
    // the processor has them.
    explicit MosfetLoads(bool wide) : wide_(wide) {}

    void TakeInitialConditions(SimulatorState& state) override {
        ml_Walk(state, [&](MosfetRecord* r) {
            TakeMosfetInitialConditions(state, *r);
            return 0;
        });
    }

    int Reserve(SimulatorState& state) override {
        EntryList* entries = state.Entries();
        if (!entries || !state.Matrix()) return 0;
        return ml_Walk(state, [&](MosfetRecord* r) {
            return ReserveMosfetEntries(*entries, *r);
        });
    }

    int Load(SimulatorState& state) override {
        // A circuit without MOSFETs does not pay for placing their blocks.
        if (!state.Circuit || state.Circuit->devices.lists[kListMosfets].pool.count <= 0) return 0;
        int32_t block = ml_FirstBlock(state);
        const StateVectors states = state.States();
        const ml_Vectors vectors(state);
        const ml_Pass pass(state);
        // The iterations and the predictions of the time loop by the usual
        // formula are nearly every load: each has a body of its own, its
        // mode's branches settled when it is compiled.
        const bool usualWalk = (pass.mode == kModeFloat || pass.mode == kModeInitPredictor) && pass.timeLoop &&
                               pass.transientRun && pass.trapezoidal2;
        const int usualMode = usualWalk ? pass.mode : 0;
#ifdef ML_WIDE
        const bool wide = wide_ && usualWalk && __builtin_cpu_supports("avx2");
#endif
        // When the blocks of every record in the list fit, no record needs
        // its own test.
        const bool allFit = states.StateValues &&
                            block + int64_t{kMosBlocks} * state.Circuit->devices.lists[kListMosfets].pool.count <=
                                states.StateCount;
        const Walker walker{state, vectors, pass, states, block, allFit};
#ifdef ML_WIDE
        if (wide) return usualMode == kModeFloat ? WalkWide<kModeFloat>(walker) : WalkWide<kModeInitPredictor>(walker);
#endif
        switch (usualMode) {
        case kModeFloat: return Walk<kModeFloat>(walker);
        case kModeInitPredictor: return Walk<kModeInitPredictor>(walker);
        default: return Walk<0>(walker);
        }
    }

private:
    [[maybe_unused]] bool wide_;

    // What one load's walk hands every device.
    struct Walker {
        SimulatorState& state;
        const ml_Vectors& vectors;
        const ml_Pass& pass;
        const StateVectors& states;
        int32_t block;  // the first record's
        bool allFit;
    };

    // The walk and the body of every device in one function: a call per
    // device saved and restored the registers of the whole body.
    template <int Usual, bool Wide = false>
    __attribute__((flatten, always_inline)) static int Walk(const Walker& w) {
        int32_t block = w.block;
        // Copies of the walk's own, which the body reads from this frame:
        // through the walker's references each read took the reference from
        // the stack first, as the records' stores might have moved it.
        ml_Vectors walkVectors = w.vectors;
        walkVectors.KeepGround();
        const ml_Vectors& vectors = walkVectors;
        const ml_Pass pass = w.pass;
        const StateVectors states = w.states;
        const bool allFit = w.allFit;
        SimulatorState& state = w.state;
        const int rc = ml_Walk(state, [&](MosfetRecord* r) __attribute__((always_inline)) {
            const int32_t first = block;
            block += kMosBlocks;
            if (!ml_Serves(r)) return 0;
            if (!allFit && (first + kMosBlocks > states.StateCount || !states.StateValues)) return 101;
            LoadOne<Usual, Wide>(state, vectors, pass, *r, states, first);
            return 0;
        });
        vectors.RestoreGround();
        return rc;
    }

#ifdef ML_WIDE
    // The usual walks built for processors with 256-bit vectors: the same
    // operations (no fused multiply-add), in fewer instructions.
    template <int Usual>
    __attribute__((target("avx2"), flatten)) static int WalkWide(const Walker& w) {
        return Walk<Usual, true>(w);
    }
#endif

    // (The walk's mode and previous time, which the pass holds in registers
    // where the state would be read again after every store to a record.)
    [[gnu::always_inline]] static void ShiftHistories(int mode, const ml_Pass& pass, MosfetRecord& r) {
        // The Meyer halves of the last accepted point become the previous ones with the voltages.
        if (!ml_ShiftVoltageHistory(mode, pass.previousTime, r, true)) return;
        double* d = ClassicRecord(r).derived.data();
        d[kMosCgsHalfPrevious] = d[kMosCgsHalf];
        d[kMosCgdHalfPrevious] = d[kMosCgdHalf];
        d[kMosCgbHalfPrevious] = d[kMosCgbHalf];
    }

    // One body: the helpers below take and return many values, which calls
    // would pass through memory. `Usual` is the mode of a usual walk (see
    // Load), or 0 for any walk; `Wide`: built for 256-bit vectors.
    template <int Usual, bool Wide>
    [[gnu::always_inline]] static void LoadOne(SimulatorState& state, const ml_Vectors& vectors, const ml_Pass& pass,
                                               MosfetRecord& r, const StateVectors& states, int32_t base) {
        const ml_Pass& options = pass;
        const double* m = r.model->Values;
        double* dv = ClassicRecord(r).derived.data();
        const double p = MosPolarity(r.model);
        // Tested once for the device's reads and right-hand side additions,
        // in the usual iteration only: the other walks gained nothing by it.
        const bool direct = Usual == kModeFloat && ml_InnerNodesWithin(r, vectors.DirectLast());
        constexpr bool usual = Usual != 0;
        const int mode = usual ? Usual : pass.mode;
        const bool timeLoop = usual || pass.timeLoop;
        const bool dcMode = !usual && pass.dcMode;
        const bool transientRun = usual || pass.transientRun;
        const bool chargesNeeded = usual || pass.chargesNeeded;
        const double bypassTol = pass.bypassTol;

        // (A wide prediction shifts them in ml_PredictWide.)
        constexpr bool widePrediction = Wide && Usual == kModeInitPredictor;
        if (!widePrediction && (mode == kModeInitTransient || mode == kModeInitPredictor))
            ShiftHistories(mode, pass, r);

        double vbs = 0, vgs = 0, vds = 0, vbd = 0, vgd = 0, vgb = 0;
        bool evaluate = true;  // steps 2 to 5 apply
        switch (mode) {
        case kModeFloat:
            if constexpr (Wide) break;  // ml_FrontWide reads them
            vbs = p * (vectors.At(r.bulkPrime) - vectors.At(r.sourcePrime));
            vgs = p * (vectors.At(r.gatePrime) - vectors.At(r.sourcePrime));
            vds = p * (vectors.At(r.drainPrime) - vectors.At(r.sourcePrime));
            break;
        case kModeInitJunction:
            evaluate = false;
            if (!r.off) {
                vbs = p * r.icVbs;
                vgs = p * r.icVgs;
                vds = p * r.icVds;
                if (vbs == 0 && vgs == 0 && vds == 0 &&
                    (timeLoop || state.LoadAnalysis == kLoadOperatingPoint || state.LoadAnalysis == kLoadDcSweep ||
                     !pass.useInitialConditions)) {
                    vbs = -1;
                    vgs = p * r.tVto;
                    vds = 0;
                }
            }
            break;
        case kModeInitFix:
            if (r.off) {
                evaluate = false;
            } else {
                vbs = p * (vectors.At(r.bulkPrime) - vectors.At(r.sourcePrime));
                vgs = p * (vectors.At(r.gatePrime) - vectors.At(r.sourcePrime));
                vds = p * (vectors.At(r.drainPrime) - vectors.At(r.sourcePrime));
            }
            break;
        case kModeInitSmallSignal:
            vbs = r.vbs;
            vgs = r.vgs;
            vds = r.vds;
            break;
        case kModeInitTransient:
        case kModeInitPredictor: {
            if constexpr (widePrediction) break;  // ml_PredictWide forms them
            r.vbs = r.vbsPrevious;
            r.vgs = r.vgsPrevious;
            r.vds = r.vdsPrevious;
            r.vbd = r.vbsPrevious - r.vdsPrevious;
            const double ratio = pass.stepRatio;
            vbs = (1.0 + ratio) * r.vbsPrevious - ratio * r.vbsOlder;
            vgs = (1.0 + ratio) * r.vgsPrevious - ratio * r.vgsOlder;
            vds = (1.0 + ratio) * r.vdsPrevious - ratio * r.vdsOlder;
            break;
        }
        default: evaluate = false; break;
        }

        int32_t limited = 0;
        // A prediction asks once, before its predicted currents, which only
        // the tests read: nothing before the tests makes it false again. (The
        // iterations, whose devices mostly pass, gained nothing by asking.)
        const bool predictionSettled = widePrediction && ml_FailuresSettled(state);
        bool bypassed = false;
        double cdhat = r.cd, cbhat = r.cbs + r.cbd;
        double current = 0;  // the channel current
        if (evaluate) {
            double vgdo;
#ifdef ML_WIDE
            if constexpr (Wide && Usual == kModeFloat) {
                // (vbd, vgd and vgdo are formed for the limits below.)
                const MlFront front = ml_FrontWide(vectors, pass, r, p, direct, state.NonConvergedCount);
                vbs = front.vbs;
                vgs = front.vgs;
                vds = front.vds;
                cdhat = front.cdhat;
                cbhat = front.cbhat;
                bypassed = front.bypassed;
            } else if constexpr (widePrediction) {
                const MlPredicted predicted = ml_PredictWide(pass, r, !predictionSettled);
                vbs = predicted.vbs;
                vgs = predicted.vgs;
                vds = predicted.vds;
                vbd = vbs - vds;
                vgd = vgs - vds;
                vgdo = r.vgs - r.vds;
                cdhat = predicted.cdhat;
                cbhat = predicted.cbhat;
            } else
#endif
            {
            // A drain-source reversal in the time loop waits one iteration.
            // The iteration that held it did not solve the circuit with this
            // device at the present voltages: the point must not end there,
            // or the device keeps the charges and the voltages of the last
            // point (its gate currents then jump at the next point and the
            // trapezoidal rule carries the jump on, alternating).
            if ((mode == kModeFloat || mode == kModeInitFix) && !dcMode) {
                if (vds * r.vds < 0 && r.reversalHold < 1) {
                    vbs = r.vbs;
                    vgs = r.vgs;
                    vds = r.vds;
                    ++r.reversalHold;
                    ++state.NonConvergedCount;
                } else {
                    r.reversalHold = 0;
                }
            }
            {
                vbs = ml_ClampVoltage(vbs);
                vgs = ml_ClampVoltage(vgs);
                vds = ml_ClampVoltage(vds);
            }

            vbd = vbs - vds;
            vgd = vgs - vds;
            vgdo = r.vgs - r.vds;
            const double delvbs = vbs - r.vbs;
            const double delvbd = vbd - r.vbd;
            const double delvgs = vgs - r.vgs;
            const double delvds = vds - r.vds;
            const double delvgd = vgd - vgdo;
            cdhat = r.mode >= 0 ? r.cd - r.gbd * delvbd + r.gmbs * delvbs + r.gm * delvgs + r.gds * delvds
                                : r.cd - (r.gbd - r.gmbs) * delvbd - r.gm * delvgd + r.gds * delvds;
            cbhat = r.cbs + r.cbd + r.gbd * delvbd + r.gbs * delvbs;

            if (mode != kModeInitSmallSignal && mode != kModeInitTransient && mode != kModeInitPredictor) {
                const double cbStored = r.cbs + r.cbd;
                bypassed =
                    std::fabs(cbhat - cbStored) <
                        bypassTol * (ml_Larger(std::fabs(cbhat), std::fabs(cbStored)) + options.abstol) &&
                    ml_VoltagesStill(MlPair{vbs, vgs}, MlPair{r.vbs, r.vgs}, MlPair{vds, vbd},
                                     MlPair{r.vds, r.vbd}, bypassTol, options.vntol) &&
                    std::fabs(cdhat - r.cd) < bypassTol * ml_Larger(std::fabs(cdhat), std::fabs(r.cd)) + options.abstol;
            }
            }
            if (!bypassed) {
#ifdef ML_WIDE
                // Only the limits read these: formed with the front, a
                // bypassed device carried them through its whole load.
                if constexpr (Wide && Usual == kModeFloat) {
                    vbd = vbs - vds;
                    vgd = vgs - vds;
                    vgdo = r.vgs - r.vds;
                }
#endif
                const double von = p * r.von;
                if (r.vds >= 0) {
                    vgs = LimitFetVoltage(vgs, r.vgs, von);
                    vds = LimitDrainSourceVoltage(vgs - vgd, r.vds);
                } else {
                    vgd = LimitFetVoltage(vgd, vgdo, von);
                    vds = -LimitDrainSourceVoltage(-(vgs - vgd), -r.vds);
                    vgs = vgd + vds;
                }
                if (vds >= 0) {
                    vbs = LimitJunctionVoltage(vbs, r.vbs, r.vt, r.sourceVcrit, limited);
                } else {
                    vbd = LimitJunctionVoltage(vbd, r.vbd, r.vt, r.drainVcrit, limited);
                    vbs = vbd + vds;
                }
            }
        }

        // A device bypassed again at the same point of the usual iteration
        // adds what it added the last time.
        MosfetRecord::BypassRepeat& repeat = ClassicRecord(r).bypassRepeat;
        if constexpr (Usual == kModeFloat) {
            if (bypassed && repeat.valid && repeat.time == state.Time && repeat.coefficient == pass.ag0) {
                // The gate charges follow the voltages all the same: the point
                // keeps what its last load formed, and the next point's
                // history starts there. Their companions, linear in the
                // voltages at fixed capacitances, add what they added.
                ml_TimeLoopGateChargesAndCurrents(pass, r, states, base, vgs, vgs - vds, vgs - vbs, r.capgs, r.capgd,
                                                  r.capgb);
                r.vbsCharged = vbs;
                r.vgsCharged = vgs;
                r.vdsCharged = vds;
                ml_AddRhs(vectors, r, repeat.rhs, direct);
                if (pass.stamping)
                    ml_StampByPlan(state.Cursor, repeat.stampPlan, r.stampMask,
                                   MlKeptStamps<false>{nullptr, repeat.stamps});
                ml_TerminalResults(state, r, states, base, p, m[kMpRds], 0.0, {}, false);
                return;
            }
        }
        const bool keep = Usual == kModeFloat && bypassed;
        repeat.valid = false;

        double capgs, capgd, capgb;
        // The voltages of the present solution: a bypassed device keeps its
        // channel's linearization from the kept ones, but its gate charges
        // are those of these, as an evaluated device's would be. Formed from
        // the kept voltages they would leave the point's charge and current,
        // the next point's history, off by the capacitance times the
        // difference, and the trapezoidal rule would carry that current
        // error divided by the step on from point to point.
        const MosBias present{vbs, vbs - vds, vgs, vds, vgs - vds, vgs - vbs};
        bool presentGate = false;
        if (bypassed) {
            vbs = r.vbs;
            vbd = r.vbd;
            vgs = r.vgs;
            vds = r.vds;
            vgd = vgs - vds;
            vgb = vgs - vbs;
            current = r.mode * (r.cd + r.cbd);
            capgs = r.capgs;
            capgd = r.capgd;
            capgb = r.capgb;
            if (timeLoop || transientRun) {
                // The gate capacitances an evaluation at the kept voltages
                // forms (ml_GateCapacitance): a bypassed load whose charge
                // took the halves by another rule would move the charge by
                // the difference times the gate's swing since the last
                // point, though its voltages did not move, and the iteration
                // and the truncation estimate would see that jump.
                capgs = ml_GateCapacitance(transientRun, dv, kMosCgsHalf, kMosCgsHalfPrevious, r.overlapCapGs);
                capgd = ml_GateCapacitance(transientRun, dv, kMosCgdHalf, kMosCgdHalfPrevious, r.overlapCapGd);
                capgb = ml_GateCapacitance(transientRun, dv, kMosCgbHalf, kMosCgbHalfPrevious, r.overlapCapGb);
                r.capgs = capgs;
                r.capgd = capgd;
                r.capgb = capgb;
            }
            // The charges kept from the prediction are extrapolated ones, not
            // those of the present voltages: a device bypassed from its
            // predicted point on would carry the extrapolation from point to
            // point, its gate held at the capacitance it had when that began,
            // and a finer step, which predicts better, would do so longer.
            if (timeLoop) {
                ml_TimeLoopGateCharges(r, states.Values(base), present.vgs, present.vgd, present.vgb, capgs, capgd,
                                       capgb);
                presentGate = true;
            }
        } else {
            // Only an evaluated device touches its charges here.
            double* const q = states.Values(base);
            double* const iq = states.Derivatives(base);
            double* qgs = q + kBlockQgs * kStateSlotsPerBlock;
            double* qgd = q + kBlockQgd * kStateSlotsPerBlock;
            double* qgb = q + kBlockQgb * kStateSlotsPerBlock;
            double* qbd = q + kBlockQbd * kStateSlotsPerBlock;
            double* qbs = q + kBlockQbs * kStateSlotsPerBlock;
            const double* iqbd = iq + kBlockQbd * kStateSlotsPerBlock;
            const double* iqbs = iq + kBlockQbs * kStateSlotsPerBlock;
            vbd = vbs - vds;
            vgd = vgs - vds;
            vgb = vgs - vbs;

            // Only a source tied to its bulk repeats its voltage: any other
            // would pay for the memo's tests and never find it.
            if (r.sourcePrime == r.bulkPrime)
                ml_SourceDiode(r, vbs, options.gmin);
            else
                MosBulkDiode(vbs, r.sourceSatCur, r.vt, options.gmin, r.cbs, r.gbs);
            MosBulkDiode(vbd, r.drainSatCur, r.vt, options.gmin, r.cbd, r.gbd);
            // The junction charges need only the voltages and the diodes: made
            // before the channel, which does not read them, their chain of a
            // division, a square root and two divisions runs beside it, where
            // after it the charges' integration and all that follows waited.
            if (chargesNeeded) ml_BulkCharges(r, vbs, vbd, qbs[0], qbd[0]);

            r.mode = vds < 0 ? -1.0 : 1.0;
            const bool normal = r.mode > 0;
            const bool level1 = r.level != 2 && r.level != 3;
            // One evaluation for either mode, its arguments chosen: a call in
            // each arm built the channel's body into the walk twice.
            const double channelVbs = normal ? vbs : vbd;
            const double channelVgs = normal ? vgs : vgd;
            const double channelVds = normal ? vds : -vds;
            MosChannel channel;
            if (level1) {
                channel = MosLevel1Channel(m, dv, p, channelVbs, channelVgs, channelVds);
            } else {
#ifdef ML_WIDE
                if constexpr (Wide) {
                    channel = r.level == 3 ? ml_Level3InWideWalk(r, p, channelVbs, channelVgs, channelVds)
                                           : EvaluateMosChannel(r, channelVbs, channelVgs, channelVds);
                } else
#endif
                {
                    channel = EvaluateMosChannel(r, channelVbs, channelVgs, channelVds);
                }
            }
            current = channel.current;
            r.gm = channel.gm;
            r.gds = channel.gds;
            r.gmbs = channel.gmbs;
            r.condition = channel.condition;
            r.von = p * channel.von;
            r.vdsat = p * channel.vdsat;
            r.cd = r.mode * current - r.cbd;

            if (chargesNeeded) {
                if (timeLoop || (mode == kModeInitTransient && !pass.useInitialConditions)) {
                    if (mode == kModeInitTransient) {
                        qbd[1] = qbd[2] = qbd[3] = qbd[0];
                        qbs[1] = qbs[2] = qbs[3] = qbs[0];
                    }
                    r.gbd += pass.Integrate(states, r.capbd, base + kBlockQbd, usual);
                    r.cbd += iqbd[0];
                    r.cd -= iqbd[0];
                    r.gbs += pass.Integrate(states, r.capbs, base + kBlockQbs, usual);
                    r.cbs += iqbs[0];
                }
            }

            if (!(r.off && (mode == kModeInitFix || mode == kModeInitSmallSignal)) && !predictionSettled) {
                const double cbNow = r.cbs + r.cbd;
                // No test asks for a current closer than its conductances
                // times the rounding of the voltages they multiply: at a
                // step far shorter than usual the junction capacitances are
                // conductances of kS, and with ABSTOL 1e-15 the rounding of
                // a node beside the 3.3 V supply alone failed the tests at
                // every iteration, until the step was too small.
                // That slack is +0 or more (or not a number, which passes
                // every test), and adding it never lowers a bound: a current
                // within its bound without the slack is within it with the
                // slack. Nearly every iterated device passes both so, and
                // only a test that does not pays for the rounding (its
                // slacks are the same values, so the answer is the same).
                // The bulk test follows only a drain test passed, as ever.
                if (limited) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &r, kMosFailureLimited, 0.0, state.Time);
                } else {
                    double rounding = 0;
                    bool rounded = false;
                    const double drainError = std::fabs(cdhat - r.cd);
                    const double drainBound =
                        options.reltol * ml_Larger(std::fabs(cdhat), std::fabs(r.cd)) + options.abstol;
                    bool drainFails = false;
                    if (drainError >= drainBound) {
                        rounding = ml_VoltageRounding(vectors, r, vbs, vgs, vds);
                        rounded = true;
                        drainFails = drainError >= drainBound + rounding * (std::fabs(r.gds) + std::fabs(r.gm) +
                                                                            std::fabs(r.gmbs) + std::fabs(r.gbd));
                    }
                    if (drainFails) {
                        ++state.NonConvergedCount;
                        RecordFailure(state.Failures, &r, kMosFailureDrain, cdhat, state.Time);
                    } else {
                        const double bulkError = std::fabs(cbhat - cbNow);
                        const double bulkBound =
                            options.reltol * ml_Larger(std::fabs(cbhat), std::fabs(cbNow)) + options.abstol;
                        if (bulkError > bulkBound) {
                            if (!rounded) rounding = ml_VoltageRounding(vectors, r, vbs, vgs, vds);
                            if (bulkError > bulkBound + rounding * (std::fabs(r.gbd) + std::fabs(r.gbs))) {
                                ++state.NonConvergedCount;
                                RecordFailure(state.Failures, &r, kMosFailureBulk, cbhat, state.Time);
                            }
                        }
                    }
                }
            }

            r.vbs = vbs;
            r.vbd = vbd;
            r.vgs = vgs;
            r.vds = vds;

            capgs = r.capgs;
            capgd = r.capgd;
            capgb = r.capgb;
            if (chargesNeeded) {
                const double oxideCap = dv[kMosOxideCap];
                const double tPhi = dv[kMosSurfacePotential];
                // The channel's own: the record's hold them times the
                // polarity, +1 or -1, and that times itself is 1, exactly.
                const double von = channel.von;
                const double vdsat = channel.vdsat;
                if (oxideCap <= 0) {
                    dv[kMosCgsHalf] = dv[kMosCgdHalf] = dv[kMosCgbHalf] = 0;
                } else if (normal) {
                    const MeyerHalves h = MeyerCapacitances(vgs, vgd, von, vdsat, tPhi, oxideCap);
                    dv[kMosCgsHalf] = h.gs;
                    dv[kMosCgdHalf] = h.gd;
                    dv[kMosCgbHalf] = h.gb;
                } else {
                    const MeyerHalves h = MeyerCapacitances(vgd, vgs, von, vdsat, tPhi, oxideCap);
                    dv[kMosCgsHalf] = h.gd;
                    dv[kMosCgdHalf] = h.gs;
                    dv[kMosCgbHalf] = h.gb;
                }
                const bool twice = transientRun || mode == kModeInitSmallSignal;
                const auto gate = [&](int half, int previous, double overlap) {
                    return ml_GateCapacitance(twice, dv, half, previous, overlap);
                };
                capgs = gate(kMosCgsHalf, kMosCgsHalfPrevious, r.overlapCapGs);
                capgd = gate(kMosCgdHalf, kMosCgdHalfPrevious, r.overlapCapGd);
                capgb = gate(kMosCgbHalf, kMosCgbHalfPrevious, r.overlapCapGb);
                r.capgs = capgs;
                r.capgd = capgd;
                r.capgb = capgb;
                if (mode == kModeInitTransient || mode == kModeInitPredictor) {
                    const double ratio = pass.stepRatio;
                    qgs[0] = (1.0 + ratio) * qgs[1] - ratio * qgs[2];
                    qgd[0] = (1.0 + ratio) * qgd[1] - ratio * qgd[2];
                    qgb[0] = (1.0 + ratio) * qgb[1] - ratio * qgb[2];
                } else if (timeLoop) {
                    ml_TimeLoopGateCharges(r, q, vgs, vgd, vgb, capgs, capgd, capgb);
                } else {
                    qgs[0] = vgs * capgs;
                    qgd[0] = vgd * capgd;
                    qgb[0] = vgb * capgb;
                }
            }
        }

        const MosGateCompanion gate =
            ml_GateCompanionAndRhs(pass, vectors, r, states, base, p, current, capgs, capgd, capgb,
                                   {vbs, vbd, vgs, vds, vgd, vgb}, usual, direct,
                                   presentGate ? MlGateVoltages{present.vgs, present.vgd, present.vgb}
                                               : MlGateVoltages{vgs, vgd, vgb},
                                   keep ? repeat.rhs : nullptr);
        const double gcgs = gate.gcgs, gcgd = gate.gcgd, gcgb = gate.gcgb;
        const bool normal = r.mode >= 0;
        const double xnrm = normal ? 1.0 : 0.0;
        const double xrev = normal ? 0.0 : 1.0;

        // A repeat stamps what this load stamped: only a stamping load is kept.
        const bool stamping = pass.stamping;
        if (stamping) {
            const double xd = xnrm - xrev;
            const MlStampValues values{m[kMpRds], r.drainConductance, r.sourceConductance, r.gateConductance,
                                       r.bulkConductance, r.gm, r.gds, r.gmbs, r.gbd, r.gbs, gcgs, gcgd, gcgb,
                                       xnrm, xrev, xd};
            if (keep) {
                repeat.stampPlan =
                    ml_StampPlanned(state.Cursor, r.stampMask,
                                    MlSeries{values.gx, values.gdr, values.gsr, values.ggr, values.gbr},
                                    MlKeptStamps<true>{&values, repeat.stamps});
            } else
                ml_Stamp(state.Cursor, r.stampMask, values);
        }
        if (keep && stamping) {
            repeat.time = state.Time;
            repeat.coefficient = pass.ag0;
            repeat.valid = true;
        }

        r.vbsCharged = presentGate ? present.vbs : vbs;
        r.vgsCharged = presentGate ? present.vgs : vgs;
        r.vdsCharged = presentGate ? present.vds : vds;

        // Terminal currents and powers.
        ml_TerminalResults(state, r, states, base, p, m[kMpRds], current, {vbs, vbd, vgs, vds, vgd, vgb}, !bypassed);
    }
};

MosfetLoads gMosfetLoads(true);
MosfetLoads gMosfetLoadsPlain(false);

[[gnu::always_inline]] inline MosGateCompanion ml_GateCompanionAndRhs(
    const ml_Pass& pass, const ml_Vectors& vectors, MosfetRecord& r, const StateVectors& states, int32_t base,
    double polarity, double current, double capgs, double capgd, double capgb, const MosBias& v, bool usual,
    bool direct, const MlGateVoltages& g, double* rhs) {
    const double p = polarity;
    // Gate companion models, only while the time loop integrates.
    MosGateCompanion gate;
    double ceqgs = 0, ceqgd = 0, ceqgb = 0;
    if (usual || (pass.companions && pass.trapezoidal2)) {
        // The usual formula, its coefficients read once for the walk; the
        // same arithmetic as the general path below. (A zero capacitance's
        // cleared current is overwritten here all the same.)
        const double ag0 = pass.ag0, ag1 = pass.ag1, a0 = pass.a0;
        const double* q = states.Values(base);
        double* d = states.Derivatives(base);
        const auto companion = [&](int b, double cap, double voltage, double& gc, double& ceq) {
            double* db = d + b * kStateSlotsPerBlock;
            const double* qb = q + b * kStateSlotsPerBlock;
            db[0] = ag0 * (qb[0] - qb[1]) - ag1 * db[1];
            gc = a0 * cap;
            ceq = db[0] - gc * voltage;
        };
        companion(0, capgs, g.vgs, gate.gcgs, ceqgs);
        companion(1, capgd, g.vgd, gate.gcgd, ceqgd);
        companion(2, capgb, g.vgb, gate.gcgb, ceqgb);
    } else if (pass.companions) {
        const auto companion = [&](int b, double cap, double voltage, double& gc, double& ceq) {
            if (cap == 0) states.Derivatives(base + b)[0] = 0;
            double unused = 0;
            IntegrateState(*pass.formula, states, cap, gc, unused, base + b);
            ceq = states.Derivatives(base + b)[0] - gc * voltage;
        };
        companion(0, capgs, g.vgs, gate.gcgs, ceqgs);
        companion(1, capgd, g.vgd, gate.gcgd, ceqgd);
        companion(2, capgb, g.vgb, gate.gcgb, ceqgb);
    }
    if (!usual && pass.mode == kModeInitTransient)
        for (int b = 0; b < 3; ++b) {
            double* d = states.Derivatives(base + b);
            d[1] = d[2] = d[3] = d[0];
        }
    // Right-hand side.
    const bool normal = r.mode >= 0;
    const double ceqbs = p * (r.cbs - r.gbs * v.vbs);
    const double ceqbd = p * (r.cbd - r.gbd * v.vbd);
    const double cdreq = normal ? p * (current - r.gds * v.vds - r.gm * v.vgs - r.gmbs * v.vbs)
                                : -p * (current + r.gds * v.vds - r.gm * v.vgd - r.gmbs * v.vbd);
    const double added[4] = {-p * (ceqgs + ceqgb + ceqgd), -(ceqbs + ceqbd - p * ceqgb), ceqbd - cdreq + p * ceqgd,
                             cdreq + ceqbs + p * ceqgs};
    ml_AddRhs(vectors, r, added, direct);
    if (rhs) std::copy(added, added + 4, rhs);
    return gate;
}

}  // namespace

MosGateCompanion MosGateCompanionAndRhs(SimulatorState& state, MosfetRecord& r, const StateVectors& states,
                                        int32_t base, double polarity, double current, double capgs, double capgd,
                                        double capgb, const MosBias& v) {
    return ml_GateCompanionAndRhs(ml_Pass(state), ml_Vectors(state), r, states, base, polarity, current, capgs, capgd,
                                  capgb, v, false, false, {v.vgs, v.vgd, v.vgb});
}

void MosTerminalResults(SimulatorState& state, MosfetRecord& r, const StateVectors& states, int32_t base,
                        double polarity, double rds, double current, const MosBias& v, bool evaluated) {
    ml_TerminalResults(state, r, states, base, polarity, rds, current, v, evaluated);
}

namespace {

inline void ml_TerminalResults(SimulatorState& state, MosfetRecord& r, const StateVectors& states, int32_t base,
                               double polarity, double rds, double current, const MosBias& v, bool evaluated) {
    const double p = polarity;
    if (evaluated) {
        // The blocks by their place from the first one: through their
        // numbers each pointer was formed on its own, in a vector built
        // and taken apart for them.
        const double* const iq = states.Derivatives(base);
        const double* iqgs = iq + kBlockQgs * kStateSlotsPerBlock;
        const double* iqgd = iq + kBlockQgd * kStateSlotsPerBlock;
        const double* iqgb = iq + kBlockQgb * kStateSlotsPerBlock;
        const double* iqbd = iq + kBlockQbd * kStateSlotsPerBlock;
        const double* iqbs = iq + kBlockQbs * kStateSlotsPerBlock;
        r.ig = p * (iqgs[0] + iqgd[0] + iqgb[0]);
        r.id = p * (r.cd - iqgd[0] + rds * v.vds);
        r.ib = p * (r.cbd + r.cbs - iqgb[0]);
        r.is = -r.ig - r.id - r.ib;
        double pd = rds * v.vds * v.vds + std::fabs(v.vds * current) + std::fabs((r.cbd - iqbd[0]) * v.vbd) +
                    std::fabs((r.cbs - iqbs[0]) * v.vbs);
        // Each series resistance's power, i * i / g, where its conductance
        // is not 0; the others' terms are +0. Most devices have none at
        // all: their four terms are +0, and pd (a sum of magnitudes, +0 at
        // least, or not a number) is the same after adding +0. The terms go
        // two at a time, each lane the division the term makes one by one;
        // a lane without conductance divides 0 * 0 by 1, which raises nothing
        // and gives the +0 it stands for.
        const MlPair drainSource = {r.drainConductance, r.sourceConductance};
        const MlPair gateBulk = {r.gateConductance, r.bulkConductance};
        const MlPairMask withDrainSource = drainSource != 0.0, withGateBulk = gateBulk != 0.0;
        const MlPairMask any = withDrainSource | withGateBulk;
        if ((any[0] | any[1]) != 0) {
            const MlPair one = {1.0, 1.0};
            const auto terms = [&](MlPair current, MlPair conductance, MlPairMask with) {
                const MlPair i = reinterpret_cast<MlPair>(reinterpret_cast<MlPairMask>(current) & with);
                return i * i / (with ? conductance : one);
            };
            const MlPair first = terms(MlPair{r.id, r.is}, drainSource, withDrainSource);
            const MlPair second = terms(MlPair{r.ig, r.ib}, gateBulk, withGateBulk);
            pd += first[0] + first[1] + second[0] + second[1];
        }
        r.powerDissipated = pd;
        r.powerStored =
            v.vgb * iqgb[0] + v.vbs * iqbs[0] + v.vgs * iqgs[0] + v.vbd * iqbd[0] + v.vgd * iqgd[0];
        if (pd > r.powerRating && r.powerRating > 0) r.condition = 4;
    }
    // (Read once: after the stores to the set, which might have been the
    // record's own fields for all the compiler knew, they were read again.)
    const double dissipated = r.powerDissipated, stored = r.powerStored;
    // The set is made at the first load: the later ones skip the call.
    double* const power = r.power ? r.power : PowerOf(r);
    power[kPowerDissipated] = dissipated;
    power[kPowerStored] = stored;
    state.Power.PowerDissipated += std::fabs(dissipated);
    state.Power.PowerStored += stored;
}

}  // namespace

bool ShiftMosVoltageHistory(const SimulatorState& state, MosfetRecord& r) {
    return ml_ShiftVoltageHistory(state.IterationMode, state.PreviousTime, r, false);
}

namespace {

bool ml_ShiftVoltageHistory(int mode, double previousTime, MosfetRecord& r, bool charged) {
    // Once per accepted point.
    if (mode == kModeInitPredictor && r.historyValid && r.historyTime == previousTime) return false;
    // The point's voltages: where its charges stand, when the load keeps them.
    const double vbs = charged ? r.vbsCharged : r.vbs;
    const double vgs = charged ? r.vgsCharged : r.vgs;
    const double vds = charged ? r.vdsCharged : r.vds;
    // The first time point has only the operating point behind it: its
    // prediction must not reach back to values of an earlier run.
    const bool first = mode == kModeInitTransient;
    r.vbsOlder = first ? vbs : r.vbsPrevious;
    r.vgsOlder = first ? vgs : r.vgsPrevious;
    r.vdsOlder = first ? vds : r.vdsPrevious;
    r.vbsPrevious = vbs;
    r.vgsPrevious = vgs;
    r.vdsPrevious = vds;
    r.historyTime = previousTime;
    r.historyValid = 1;
    return true;
}

}  // namespace

// The ideal bulk diode: current and conductance.
void MosBulkDiode(double v, double satCur, double vt, double gmin, double& current, double& conductance) {
    if (v <= 0) {
        conductance = satCur / vt + gmin;
        current = conductance * v;
    } else {
        // As std::fmin (a NaN ratio gives 300), without the library call,
        // then ClampedExp's lower bound: its clamp written out here, as its
        // call out of line cost every forward-biased junction.
        const double x = v / vt;
        const double e = std::exp(x < 300.0 ? (x > -350.0 ? x : -350.0) : 300.0);
        current = satCur * (e - 1.0) + gmin * v;
        conductance = satCur * e / vt + gmin;
    }
    // ClampTiny's bound in one comparison, a zero's magnitude being below it
    // as well: its two tests were made without a branch, every junction of
    // every load paying for the rare clamp.
    if (std::fabs(current) < 1e-100) [[unlikely]]
        current = current < 0.0 ? -1e-100 : 1e-100;
}

double GradedDepletionCharge(double cap, double arg, double sarg, double grading) {
    if (cap == 0) return 0;
    if (grading == 1.0) return -cap * std::log(std::fmax(arg, 1e-50));
    return cap * (1.0 - arg * sarg) / (1.0 - grading);
}

// The depletion (and transit-time) charge of one bulk junction and its capacitance.
void MosBulkCharge(double v, double zero, double sidewall, const double* f, double threshold, double pb, double mj,
                   double mjsw, double tt, double current, double conductance, double& charge, double& capacitance) {
    if (zero == 0 && sidewall == 0) {
        charge = 0;
        capacitance = 0;
        return;
    }
    if (v < threshold) {
        const double arg = 1.0 - v / pb;
        // Two gradings other than 0.5 take their powers from one logarithm.
        double logArg = 0;
        bool haveLog = false;
        const auto factor = [&](double grading) {
            if (grading == 0.5) return 1.0 / std::sqrt(std::fabs(arg));
            if (!haveLog) {
                logArg = std::log(arg);
                haveLog = true;
            }
            return std::exp(-grading * logArg);
        };
        const double sarg = factor(mj);
        // Without a sidewall its factor only multiplies zero: 1 spares a
        // logarithm and an exponential per junction and load.
        const double sargsw = mj == mjsw ? sarg : sidewall == 0 ? 1.0 : factor(mjsw);
        charge = pb * (GradedDepletionCharge(zero, arg, sarg, mj) + GradedDepletionCharge(sidewall, arg, sargsw, mjsw)) +
                 tt * current;
        capacitance = zero * sarg + sidewall * sargsw + tt * conductance;
    } else {
        charge = f[2] + v * (f[0] + 0.5 * f[1] * v) + tt * current;
        capacitance = f[0] + f[1] * v + tt * conductance;
    }
}

void MosBulkCharges(MosfetRecord& r, double vbs, double vbd, double& qbs, double& qbd) {
    ml_BulkCharges(r, vbs, vbd, qbs, qbd);
}

namespace {

inline void ml_BulkCharges(MosfetRecord& r, double vbs, double vbd, double& qbs, double& qbd) {
    const double* m = r.model->Values;
    const double* dv = ClassicRecord(r).derived.data();
    const double threshold = dv[kMosDepletionThreshold], pb = m[kMpPb], mj = m[kMpMj], mjsw = m[kMpMjsw];
    const double tt = m[kMpTt];
#if defined(__SSE2__)
    // The usual pair: both below the threshold, the bottom graded 0.5, each
    // with some capacitance and a sidewall graded as the bottom or none. Every
    // lane makes MosBulkCharge's operations; those for a part without
    // capacitance, which it leaves out, give a zero that is not taken and
    // raise no fault that the other part does not raise as well.
    // The voltages are compared one by one and in this order, as a test that
    // is not a number raises its fault only where the junctions one by one
    // would; the capacitances' tests, which raise none, lane by lane.
    const MlPair zero = {r.cbsZero, r.cbdZero}, sidewall = {r.cbsSidewall, r.cbdSidewall};
    const MlPairMask noSidewall = sidewall == 0.0;
    const MlPairMask fit = ((zero != 0.0) | ~noSidewall) & (mj == mjsw ? MlPairMask{-1, -1} : noSidewall);
    const bool usual = mj == 0.5 && mjsw != 1.0 && vbs < threshold && vbd < threshold && (fit[0] & fit[1]) != 0;
    if (usual) {
        const MlPairMask magnitude = {INT64_MAX, INT64_MAX};
        const MlPair arg = 1.0 - MlPair{vbs, vbd} / pb;
        const MlPair sarg = 1.0 / _mm_sqrt_pd(reinterpret_cast<MlPair>(reinterpret_cast<MlPairMask>(arg) & magnitude));
        const MlPair bottom = zero * (1.0 - arg * sarg) / (1.0 - mj);
        const MlPair none = {0.0, 0.0};
        MlPair sidePart = none, sideCapacitance = sidewall;
        if (mj == mjsw) {
            // A sidewall graded as the bottom takes its factor. Graded
            // otherwise, the pair has none at all (the fit above): its part
            // is the zero put in its place, its capacitance the sidewall
            // times a factor of 1, the sidewall itself, and its division,
            // whose result was never taken, is not made.
            const MlPair side = sidewall * (1.0 - arg * sarg) / (1.0 - mjsw);
            sidePart = sidewall == 0.0 ? none : side;
            sideCapacitance = sidewall * sarg;
        }
        const MlPair charge = pb * ((zero == 0.0 ? none : bottom) + sidePart) + tt * MlPair{r.cbs, r.cbd};
        const MlPair capacitance = zero * sarg + sideCapacitance + tt * MlPair{r.gbs, r.gbd};
        qbs = charge[0];
        qbd = charge[1];
        r.capbs = capacitance[0];
        r.capbd = capacitance[1];
        return;
    }
#endif
    MosBulkCharge(vbs, r.cbsZero, r.cbsSidewall, dv + kMosF2s, threshold, pb, mj, mjsw, tt, r.cbs, r.gbs, qbs, r.capbs);
    MosBulkCharge(vbd, r.cbdZero, r.cbdSidewall, dv + kMosF2d, threshold, pb, mj, mjsw, tt, r.cbd, r.gbd, qbd, r.capbd);
}

}  // namespace

DeviceKindLoads* MosfetKindLoads() { return &gMosfetLoads; }
DeviceKindLoads* MosfetKindLoadsPlain() { return &gMosfetLoadsPlain; }

void TakeMosfetInitialConditions(const SimulatorState& state, MosfetRecord& r) {
    if (r.icGiven) return;
    const double source = ml_Solution(state, r.source);
    r.icVds = ml_Solution(state, r.drain) - source;
    r.icVgs = ml_Solution(state, r.gate) - source;
    r.icVbs = ml_Solution(state, r.bulk) - source;
}

const DeviceKindFacets& MosfetKindFacets() {
    static const DeviceKindFacetSet facets(MosfetDeviceKind(), MosfetKindLoads(), &MosfetAcLoads(),
                                           &MosfetNoiseSources());
    return facets;
}

int ReserveMosfetEntries(EntryList& entries, MosfetRecord& r, const MosStampTable& table) {
    const int32_t d = r.drain, g = r.gate, s = r.source, b = r.bulk;
    const int32_t dp = r.drainPrime, gp = r.gatePrime, sp = r.sourcePrime, bp = r.bulkPrime;
    const int32_t node[8] = {d, g, s, b, dp, gp, sp, bp};
    // A stamp in row or column 0 would only feed the ground element, which
    // no solve reads: neither reserved nor stamped.
    r.stampMask = 0;
    for (uint32_t i = 0; i < kMosStampCount; ++i) {
        const int32_t row = node[table[i][0]], col = node[table[i][1]];
        if (row == 0 || col == 0) continue;
        if (int rc = ReserveEntry(entries, row, col)) return rc;
        r.stampMask |= uint32_t{1} << i;
    }
    return 0;
}
