#include "engine/integrate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define IN_WIDE 1
#endif

#include "expr/runvars.h"

namespace {

constexpr double kGearErrorConstants[kMaxGearOrder] = {0.5,   0.2222222222,  0.1363636364,
                                                       0.096, 0.07299270073, 0.0583090379};
constexpr double kTrapezoidalErrorConstants[2] = {0.5, 0.08333333333};

// A block holds the present value and three past ones; a formula never
// reads further back than that, or it would read the next block's slots.
constexpr int kLastHistorySlot = kStateSlotsPerBlock - 1;

bool ComputeGear(IntegrationFormula& f) {
    const int order = f.IntegrationOrder;
    const double h = f.TimeStep;
    double matrix[kMaxGearOrder + 1][kMaxGearOrder + 1];
    double rhs[kMaxGearOrder + 1] = {};
    rhs[1] = -1.0 / h;
    double sum = 0.0;
    for (int i = 0; i <= order; ++i) {
        if (i > 0) sum += f.PreviousSteps[i - 1];
        const double ratio = sum / h;
        double power = 1.0;
        matrix[0][i] = 1.0;
        for (int j = 1; j <= order; ++j) {
            power *= ratio;
            matrix[j][i] = power;
        }
    }
    // Gaussian elimination without pivoting: the first column is (1, 0, 0, ...)
    // and the points are distinct, so the diagonal stays non-zero; a zero
    // (coinciding points, a zero step) leaves the coefficients as they were.
    for (int k = 0; k <= order; ++k) {
        if (matrix[k][k] == 0.0 || !std::isfinite(matrix[k][k])) return false;
        for (int r = k + 1; r <= order; ++r) {
            const double factor = matrix[r][k] / matrix[k][k];
            if (factor == 0.0) continue;
            for (int c = k; c <= order; ++c) matrix[r][c] -= factor * matrix[k][c];
            rhs[r] -= factor * rhs[k];
        }
    }
    double ag[kMaxGearOrder + 1] = {};
    for (int k = order; k >= 0; --k) {
        double value = rhs[k];
        for (int c = k + 1; c <= order; ++c) value -= matrix[k][c] * ag[c];
        ag[k] = value / matrix[k][k];
    }
    for (double value : ag) {
        if (!std::isfinite(value)) return false;
    }
    std::copy(std::begin(ag), std::end(ag), f.IntegrationCoefficients);
    return true;
}

}  // namespace

bool ComputeIntegrationCoefficients(IntegrationFormula& f) {
    // A step that is not a positive number would put infinities into every
    // companion model.
    if (!(f.TimeStep > 0.0) || !std::isfinite(f.TimeStep)) return false;
    const double h = f.TimeStep;
    if (f.IntegrationMethod == kIntegrationGear) {
        if (f.IntegrationOrder < 1 || f.IntegrationOrder > kMaxGearOrder) return false;
        if (!ComputeGear(f)) return false;
    } else if (f.IntegrationMethod == kIntegrationTrapezoidal) {
        if (f.IntegrationOrder == 1) {
            f.IntegrationCoefficients[0] = 1.0 / h;
            f.IntegrationCoefficients[1] = -1.0 / h;
        } else if (f.IntegrationOrder == 2) {
            f.IntegrationCoefficients[0] = 2.0 / h;
            f.IntegrationCoefficients[1] = 1.0;
        } else {
            return false;
        }
    } else {
        return false;
    }
    f.Ag0 = f.IntegrationCoefficients[0];
    f.Ag1 = f.IntegrationCoefficients[1];
    return true;
}

namespace {

template <typename Op>
void ForEachBlock(const StateVectors& states, Op op) {
    if (states.StateCount <= 0) return;
    for (double* vector : {states.StateValues, states.StateDerivatives}) {
        if (vector == nullptr) continue;
        for (int32_t b = 0; b < states.StateCount; ++b) op(vector + static_cast<ptrdiff_t>(b) * kStateSlotsPerBlock);
    }
}

}  // namespace

#ifdef IN_WIDE
namespace {
// A block's four slots moved along by one in a single register: the present
// value goes to the first past slot and stays where it is.
__attribute__((target("avx2"))) void ShiftStateHistoryWide(const StateVectors& states) {
    static_assert(kStateSlotsPerBlock == 4, "a block is one register of four slots");
    const ptrdiff_t count = states.StateCount;  // (read once: the stores could be to it, as far as the compiler knows)
    if (count <= 0) return;
    for (double* vector : {states.StateValues, states.StateDerivatives}) {
        if (vector == nullptr) continue;
        double* const end = vector + count * kStateSlotsPerBlock;
#pragma GCC unroll 4
        for (double* s = vector; s < end; s += kStateSlotsPerBlock)
            _mm256_storeu_pd(s, _mm256_permute4x64_pd(_mm256_loadu_pd(s), _MM_SHUFFLE(2, 1, 0, 0)));
    }
}
}  // namespace
#endif

void ShiftStateHistory(const StateVectors& states) {
#ifdef IN_WIDE
    if (__builtin_cpu_supports("avx2")) {
        ShiftStateHistoryWide(states);
        return;
    }
#endif
    ForEachBlock(states, [](double* s) {
        s[3] = s[2];
        s[2] = s[1];
        s[1] = s[0];
    });
}

void FillStateHistory(const StateVectors& states) {
    ForEachBlock(states, [](double* s) { s[2] = s[3] = s[1]; });
}

void ClearStateVectors(const StateVectors& states) {
    ForEachBlock(states, [](double* s) { s[0] = s[1] = s[2] = s[3] = 0.0; });
}

namespace {

TruncationPlan MakeTruncationPlan(const IntegrationFormula& f) {
    TruncationPlan plan;
    const int order = f.IntegrationOrder;
    if (f.IntegrationMethod == kIntegrationGear && order >= 1 && order <= kMaxGearOrder) {
        plan.factor = kGearErrorConstants[order - 1];
    } else if (f.IntegrationMethod == kIntegrationTrapezoidal && (order == 1 || order == 2)) {
        plan.factor = kTrapezoidalErrorConstants[order - 1];
    } else {
        return plan;
    }
    // The divided differences read order + 2 values; a block keeps four, so a
    // higher order has no history to judge by.
    if (order + 1 > kLastHistorySlot) return plan;
    if (!(f.TimeStep > 0.0)) return plan;
    double step[kStateSlotsPerBlock] = {};
    for (int i = 0; i <= order; ++i) {
        // A past step of 0 (history not yet filled) gives no estimate.
        if (!(f.PreviousSteps[i] > 0.0)) return plan;
        step[i] = f.PreviousSteps[i];
    }
    double steps[kStateSlotsPerBlock][kStateSlotsPerBlock] = {};  // [stage][i]
    for (int j = order; j >= 0; --j) {
        for (int i = 0; i <= j; ++i) steps[j][i] = step[i];
        if (j > 0) {
            for (int i = 0; i < j; ++i) step[i] = step[i + 1] + f.PreviousSteps[i];
        }
    }
    for (int k = 0; k <= order + 1; ++k) {
        double diff[kStateSlotsPerBlock] = {};
        diff[k] = 1.0;
        for (int j = order; j >= 0; --j)
            for (int i = 0; i <= j; ++i) diff[i] = (diff[i] - diff[i + 1]) / steps[j][i];
        plan.weights[k] = diff[0];
    }
    plan.order = order;
    plan.h = f.TimeStep;
    plan.usable = true;
    return plan;
}

// The past steps a plan reads: PreviousSteps[0..order] while the order has
// history enough (the plan of any other order reads none).
int PlanStepsRead(int32_t order) { return order >= 1 && order + 1 <= kLastHistorySlot ? order + 1 : 0; }

// The allowed step of one block, raised to the power the order's error
// grows with (a time for order 1, its square for order 2): squaring and the
// final square root then work on the smallest of these only.
// Put in place in the walk over the blocks: as a call of its own it costs
// about a fifth more per block.
__attribute__((always_inline)) inline double TruncationMeasure(const TruncationPlan& plan,
                                                               const GlobalSettingValues& options, const double* q,
                                                               const double* d) {
    const int order = plan.order;
    const double currentTol = options.abstol + options.reltol * std::max(std::fabs(d[0]), std::fabs(d[1]));
    const double chargeTol =
        options.reltol * std::max(std::max(std::fabs(q[0]), std::fabs(q[1])), options.chgtol) / plan.h;
    const double tol = std::max(currentTol, chargeTol);
    double diff = 0.0;
    for (int i = 0; i <= order + 1; ++i) diff += plan.weights[i] * q[i];
    const double del = options.trtol * tol / std::max(options.abstol, plan.factor * std::fabs(diff));
    if (order == 1) return del * del;
    if (order == 2) return del;
    const double root = std::exp(std::clamp(std::log(del) / order, -350.0, 350.0));
    return root * root;
}

}  // namespace

const TruncationPlan& TruncationPlanCache::For(const IntegrationFormula& f) {
    const int read = PlanStepsRead(f.IntegrationOrder);
    bool same = known_ && method_ == f.IntegrationMethod && order_ == f.IntegrationOrder &&
                step_ == std::bit_cast<uint64_t>(f.TimeStep);
    for (int i = 0; same && i < read; ++i) same = previous_[i] == std::bit_cast<uint64_t>(f.PreviousSteps[i]);
    if (same) return plan_;
    plan_ = MakeTruncationPlan(f);
    known_ = true;
    method_ = f.IntegrationMethod;
    order_ = f.IntegrationOrder;
    step_ = std::bit_cast<uint64_t>(f.TimeStep);
    for (int i = 0; i < read; ++i) previous_[i] = std::bit_cast<uint64_t>(f.PreviousSteps[i]);
    return plan_;
}

std::span<const int32_t> TruncationPlanCache::BlocksOf(int32_t simpleBlocks, std::span<const ChargeBlockRun> runs,
                                                       int32_t stateCount) {
    const auto same = [](const ChargeBlockRun& a, const ChargeBlockRun& b) {
        return a.first == b.first && a.records == b.records && a.stride == b.stride && a.counted == b.counted;
    };
    if (listed_ && simpleBlocks_ == simpleBlocks && stateCount_ == stateCount &&
        std::equal(runs.begin(), runs.end(), runs_.begin(), runs_.end(), same))
        return blocks_;
    listed_ = true;
    simpleBlocks_ = simpleBlocks;
    stateCount_ = stateCount;
    runs_.assign(runs.begin(), runs.end());
    blocks_.clear();
    const auto add = [&](int64_t block) {
        if (block >= 0 && block < stateCount) blocks_.push_back(static_cast<int32_t>(block));
    };
    for (int32_t b = 0; b < simpleBlocks; ++b) add(b);
    for (const ChargeBlockRun& run : runs) {
        if (run.counted <= 0) continue;
        for (int32_t r = 0; r < run.records; ++r)
            for (int32_t c = 0; c < run.counted; ++c) add(int64_t{run.first} + int64_t{r} * run.stride + c);
    }
    while (!blocks_.empty() && blocks_.size() % 4 != 0) blocks_.push_back(blocks_.back());
    return blocks_;
}

double TruncationError(const IntegrationFormula& f, const GlobalSettingValues& options, const StateVectors& states,
                       int32_t block, double estimate) {
    const TruncationPlan plan = MakeTruncationPlan(f);
    if (!plan.usable) return estimate;
    return std::min(estimate, TruncationMeasure(plan, options, states.Values(block), states.Derivatives(block)));
}

namespace {

// Most blocks allow a far longer step than the shortest, so the estimate
// first judges each block without its two divisions: the charge tolerance
// through the reciprocal of the step, and the allowed step compared against
// the shortest so far by a product. Only a block that may come within a
// relative 1e-9 of the shortest (far beyond the few rounding units the
// shortcut can be off by) is measured exactly, so the estimate is the one
// the exact measure of every block gives.
struct TruncationScreen {
    bool usable = false;
    double inverseStep = 0.0;
};

TruncationScreen MakeTruncationScreen(const TruncationPlan& plan, const GlobalSettingValues& options) {
    TruncationScreen screen;
    // Positive tolerances keep every allowed step a non-negative number
    // (or NaN), so that a smaller step is a smaller measure.
    if (!plan.usable || (plan.order != 1 && plan.order != 2)) return screen;
    if (!(options.trtol > 0.0) || !(options.abstol > 0.0) || !(options.reltol >= 0.0) || !(options.chgtol >= 0.0) ||
        !(plan.factor > 0.0))
        return screen;
    screen.inverseStep = 1.0 / plan.h;
    screen.usable = std::isfinite(screen.inverseStep) && screen.inverseStep > 0.0;
    return screen;
}

// The allowed step (not its power) at or below which a block could lower
// `estimate`, widened by the margin.
double TruncationBound(int order, double estimate) {
    constexpr double kMargin = 1.0 + 1e-9;
    return (order == 1 ? std::sqrt(estimate) : estimate) * kMargin;
}

// The smallest measure of the blocks `block(k)` gives for k in [0, count),
// starting from `estimate`; the screen as above for orders 1 and 2.
template <int Order, class Block>
double TruncationScreened(const TruncationPlan& plan, const TruncationScreen& screen,
                          const GlobalSettingValues& options, const StateVectors& states, int32_t count, Block block,
                          double estimate) {
    // Products below this are too small to decide by.
    constexpr double kTiny = 1e-290;
    constexpr double kLargest = std::numeric_limits<double>::max();
    const double abstol = options.abstol;
    const double reltol = options.reltol;
    const double chgtol = options.chgtol;
    const double trtol = options.trtol;
    const double factor = plan.factor;
    const double scale = reltol * screen.inverseStep;
    double bound = TruncationBound(Order, estimate);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t b = block(k);
        if (b < 0 || b >= states.StateCount) continue;
        const double* q = states.Values(b);
        const double* d = states.Derivatives(b);
        const double currentTol = abstol + reltol * std::max(std::fabs(d[0]), std::fabs(d[1]));
        const double chargeTol = scale * std::max(std::max(std::fabs(q[0]), std::fabs(q[1])), chgtol);
        double diff = 0.0;
        for (int i = 0; i <= Order + 1; ++i) diff += plan.weights[i] * q[i];
        const double allowed = trtol * std::max(currentTol, chargeTol);
        const double divisor = std::max(abstol, factor * std::fabs(diff));
        if (allowed > bound * divisor + kTiny && allowed <= kLargest) continue;
        const double measure = TruncationMeasure(plan, options, q, d);
        if (measure < estimate) {
            estimate = measure;
            bound = TruncationBound(Order, estimate);
        }
    }
    return estimate;
}

#ifdef IN_WIDE
// TruncationMeasure of four blocks at once, lane by lane the same
// operations, the divisions included: a division of four lanes costs one
// instruction, so measuring every block exactly costs less than screening
// them and measuring some one by one. The smallest of measures is the same
// whatever order they are taken in: each lane keeps the smaller of its
// measure and its smallest so far as the scalar walk does (a NaN measure
// never replaces it), and with positive tolerances no measure is a zero of
// either sign.
__attribute__((target("avx2"))) inline __m256d in_Fabs4(__m256d x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
// std::max(a, b), which keeps a unless a < b: the instruction keeps its
// second operand unless the first is greater.
__attribute__((target("avx2"))) inline __m256d in_Max4(__m256d a, __m256d b) { return _mm256_max_pd(b, a); }
// A block's four slots are one 32-byte row: four blocks are read as four rows
// and turned into four vectors of one slot each, which takes a fraction of
// the time of a gather per slot. `q[i]` is slot i of the blocks at `row`.
__attribute__((target("avx2"))) inline void in_Slots4(const double* const row[4], __m256d q[4]) {
    const __m256d r0 = _mm256_loadu_pd(row[0]), r1 = _mm256_loadu_pd(row[1]);
    const __m256d r2 = _mm256_loadu_pd(row[2]), r3 = _mm256_loadu_pd(row[3]);
    const __m256d low01 = _mm256_unpacklo_pd(r0, r1), high01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d low23 = _mm256_unpacklo_pd(r2, r3), high23 = _mm256_unpackhi_pd(r2, r3);
    q[0] = _mm256_permute2f128_pd(low01, low23, 0x20);
    q[1] = _mm256_permute2f128_pd(high01, high23, 0x20);
    q[2] = _mm256_permute2f128_pd(low01, low23, 0x31);
    q[3] = _mm256_permute2f128_pd(high01, high23, 0x31);
}
// Slots 0 and 1 of the blocks at `row`.
__attribute__((target("avx2"))) inline void in_FirstSlots4(const double* const row[4], __m256d& s0, __m256d& s1) {
    const __m256d r02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[0])), _mm_loadu_pd(row[2]), 1);
    const __m256d r13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[1])), _mm_loadu_pd(row[3]), 1);
    s0 = _mm256_unpacklo_pd(r02, r13);
    s1 = _mm256_unpackhi_pd(r02, r13);
}

template <int Order>
__attribute__((target("avx2"))) double TruncationMeasuredWide(const TruncationPlan& plan,
                                                              const GlobalSettingValues& options,
                                                              const StateVectors& states,
                                                              std::span<const int32_t> blocks, double estimate) {
    static_assert(kStateSlotsPerBlock == 4);
    const __m256d abstol = _mm256_set1_pd(options.abstol);
    const __m256d reltol = _mm256_set1_pd(options.reltol);
    const __m256d chgtol = _mm256_set1_pd(options.chgtol);
    const __m256d trtol = _mm256_set1_pd(options.trtol);
    const __m256d factor = _mm256_set1_pd(plan.factor);
    const __m256d h = _mm256_set1_pd(plan.h);
    __m256d weights[Order + 2];
    for (int i = 0; i <= Order + 1; ++i) weights[i] = _mm256_set1_pd(plan.weights[i]);
    __m256d smallest = _mm256_set1_pd(estimate);
    const double* const values = states.StateValues;
    const double* const derivatives = states.StateDerivatives;
    const size_t count = blocks.size() - blocks.size() % 4;
    const int32_t* at = blocks.data();
    for (size_t k = 0; k < count; k += 4, at += 4) {
        const ptrdiff_t slot[4] = {static_cast<ptrdiff_t>(at[0]) * kStateSlotsPerBlock,
                                   static_cast<ptrdiff_t>(at[1]) * kStateSlotsPerBlock,
                                   static_cast<ptrdiff_t>(at[2]) * kStateSlotsPerBlock,
                                   static_cast<ptrdiff_t>(at[3]) * kStateSlotsPerBlock};
        const double* const valueRows[4] = {values + slot[0], values + slot[1], values + slot[2], values + slot[3]};
        const double* const derivativeRows[4] = {derivatives + slot[0], derivatives + slot[1], derivatives + slot[2],
                                                 derivatives + slot[3]};
        __m256d q[4], d0, d1;
        in_Slots4(valueRows, q);
        in_FirstSlots4(derivativeRows, d0, d1);
        const __m256d currentTol = _mm256_add_pd(abstol, _mm256_mul_pd(reltol, in_Max4(in_Fabs4(d0), in_Fabs4(d1))));
        const __m256d chargeTol =
            _mm256_div_pd(_mm256_mul_pd(reltol, in_Max4(in_Max4(in_Fabs4(q[0]), in_Fabs4(q[1])), chgtol)), h);
        const __m256d tol = in_Max4(currentTol, chargeTol);
        __m256d diff = _mm256_setzero_pd();
        for (int i = 0; i <= Order + 1; ++i) diff = _mm256_add_pd(diff, _mm256_mul_pd(weights[i], q[i]));
        const __m256d del =
            _mm256_div_pd(_mm256_mul_pd(trtol, tol), in_Max4(abstol, _mm256_mul_pd(factor, in_Fabs4(diff))));
        const __m256d measure = Order == 1 ? _mm256_mul_pd(del, del) : del;
        // The measure where it is below the smallest so far, else that.
        smallest = _mm256_min_pd(measure, smallest);
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, smallest);
    for (const double lane : lanes) estimate = std::min(estimate, lane);
    for (size_t k = count; k < blocks.size(); ++k)
        estimate = std::min(estimate, TruncationMeasure(plan, options, states.Values(blocks[k]),
                                                        states.Derivatives(blocks[k])));
    return estimate;
}
#endif

}  // namespace

double TruncationTimeStep(const IntegrationFormula& f, const GlobalSettingValues& options, const StateVectors& states,
                          int32_t simpleBlocks, double maxTimeStep, bool mayGrow,
                          std::span<const ChargeBlockRun> runs, TruncationPlanCache* plans, bool wide) {
    double estimate = 1e20;
    std::optional<TruncationPlanCache> own;
    if (plans == nullptr) plans = &own.emplace();
    const TruncationPlan& plan = plans->For(f);
    if (plan.usable && states.StateValues != nullptr && states.StateDerivatives != nullptr) {
        // Only the charges of a record count; its remaining blocks hold
        // other history (excess phase, previous voltages).
        const std::span<const int32_t> blocks = plans->BlocksOf(simpleBlocks, runs, states.StateCount);
        const auto block = [at = blocks.data()](int32_t k) { return at[k]; };
        const auto count = static_cast<int32_t>(blocks.size());
        const TruncationScreen screen = MakeTruncationScreen(plan, options);
#ifdef IN_WIDE
        wide = wide && screen.usable && __builtin_cpu_supports("avx2");
#else
        wide = false;
#endif
        if (wide) {
#ifdef IN_WIDE
            estimate = plan.order == 1 ? TruncationMeasuredWide<1>(plan, options, states, blocks, estimate)
                                       : TruncationMeasuredWide<2>(plan, options, states, blocks, estimate);
#endif
        } else if (screen.usable && plan.order == 1) {
            estimate = TruncationScreened<1>(plan, screen, options, states, count, block, estimate);
        } else if (screen.usable) {
            estimate = TruncationScreened<2>(plan, screen, options, states, count, block, estimate);
        } else {
            for (const int32_t b : blocks)
                estimate =
                    std::min(estimate, TruncationMeasure(plan, options, states.Values(b), states.Derivatives(b)));
        }
    }
    double step = std::sqrt(estimate);
    step = std::min(step, maxTimeStep);
    if (mayGrow) step = std::min(step, 2.0 * f.TimeStep);
    return step;
}

int32_t ClampedStepCount(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLow = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::clamp(std::trunc(value), kLow, kHigh));
}

uint32_t ClampedTicks(double value) {
    if (std::isnan(value) || value <= 0.0) return 0;
    constexpr double kHigh = static_cast<double>(std::numeric_limits<uint32_t>::max());
    return static_cast<uint32_t>(std::min(std::floor(value), kHigh));
}
