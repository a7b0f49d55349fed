// Numerical integration of device charges and fluxes: the coefficients of the
// variable-step Gear (backward-differentiation) and trapezoidal formulas, the
// integration of one state block, the shifting of the state history at
// accepted points, the local-truncation-error estimate from which the
// transient takes its next step, and the junction depletion charge shared by
// the semiconductor loads.
//
// Every state variable owns a block of four consecutive slots in each of the
// two state vectors: slot 0 the present value, slots 1..3 the values at the
// last three accepted points. Charges (or fluxes) live in the values vector,
// their time derivatives (the currents) in the derivatives vector.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct GlobalSettingValues;

enum IntegrationMethodKind : int32_t { kIntegrationGear = 0, kIntegrationTrapezoidal = 1 };

constexpr int kStateSlotsPerBlock = 4;
constexpr int kMaxGearOrder = 6;

// The formula of the present time step: method, order, step, the steps before
// it and the coefficients. Part of the simulator state of a run.
struct IntegrationFormula {
    int32_t IntegrationMethod = kIntegrationTrapezoidal;
    int32_t IntegrationOrder = 1;
    double TimeStep = 1.0;
    double PreviousSteps[7] = {};  // [0] the present step, [1] the one before, ...
    double IntegrationCoefficients[7] = {};
    double Ag0 = 0.0;
    double Ag1 = 0.0;
};

// The two state vectors of a run (the compiled circuit's), by block.
struct StateVectors {
    double* StateValues = nullptr;
    double* StateDerivatives = nullptr;
    int32_t StateCount = 0;  // blocks in all

    double* Values(int32_t block) const { return StateValues + static_cast<ptrdiff_t>(block) * kStateSlotsPerBlock; }
    double* Derivatives(int32_t block) const {
        return StateDerivatives + static_cast<ptrdiff_t>(block) * kStateSlotsPerBlock;
    }
};

// Sets the coefficients for the present method, order and step. An unknown
// method or order leaves everything unchanged (false). A Gear system that
// cannot be solved (coinciding past points) also leaves them unchanged.
bool ComputeIntegrationCoefficients(IntegrationFormula& formula);

// Writes the block's present derivative from its charge history.
inline void IntegrateDerivative(const IntegrationFormula& f, const StateVectors& states, int32_t block) {
    const double* q = states.Values(block);
    double* d = states.Derivatives(block);
    const double* ag = f.IntegrationCoefficients;
    if (f.IntegrationMethod == kIntegrationGear) {
        if (f.IntegrationOrder < 1 || f.IntegrationOrder > kMaxGearOrder) {
            d[0] = 0.0;
            return;
        }
        // A block keeps three past values; a higher order would read the next block.
        const int last = std::min(static_cast<int>(f.IntegrationOrder), kStateSlotsPerBlock - 1);
        double sum = 0.0;
        for (int i = 0; i <= last; ++i) sum += ag[i] * q[i];
        d[0] = sum;
    } else if (f.IntegrationMethod == kIntegrationTrapezoidal) {
        if (f.IntegrationOrder == 1) {
            d[0] = ag[0] * q[0] + ag[1] * q[1];
        } else if (f.IntegrationOrder == 2) {
            d[0] = ag[0] * (q[0] - q[1]) - ag[1] * d[1];
        }
    }
}

// The derivative, then geq = Ag0 * capacitance and ceq = derivative - Ag0 *
// present charge (the companion current source).
inline void IntegrateState(const IntegrationFormula& f, const StateVectors& states, double capacitance, double& geq,
                           double& ceq, int32_t block) {
    IntegrateDerivative(f, states, block);
    geq = f.Ag0 * capacitance;
    ceq = states.Derivatives(block)[0] - f.Ag0 * states.Values(block)[0];
}

// The derivative, then geq = Ag0 * capacitance only.
inline void IntegrateConductance(const IntegrationFormula& f, const StateVectors& states, double& geq, int32_t block,
                                 double capacitance) {
    IntegrateDerivative(f, states, block);
    geq = f.Ag0 * capacitance;
}

// At an accepted point: in every block of both vectors slot 3 := 2, 2 := 1, 1 := 0.
void ShiftStateHistory(const StateVectors& states);
// After the first accepted point: in every block of both vectors slots 2 and 3 := slot 1.
void FillStateHistory(const StateVectors& states);
// Every slot of both vectors to 0.
void ClearStateVectors(const StateVectors& states);

// The smaller of `estimate` and the square of the step this block allows
// (options ABSTOL, RELTOL, CHGTOL, TRTOL).
double TruncationError(const IntegrationFormula& formula, const GlobalSettingValues& options,
                       const StateVectors& states, int32_t block, double estimate);
// What every block's truncation estimate shares within one step: the error
// constant and the divided-difference weights, which depend only on the
// method, the order and the past steps.
struct TruncationPlan {
    bool usable = false;
    int order = 0;
    double factor = 0.0;
    double h = 0.0;
    // The divided difference is linear in the block's history, so its
    // weights are found once per step and each block costs a dot product
    // instead of a cascade of divisions.
    double weights[kStateSlotsPerBlock] = {};
};

// A kind's charge blocks in the state vectors: `records` records of `stride`
// blocks each from block `first`, of which the first `counted` of every
// record hold charges (the rest keep other history).
struct ChargeBlockRun {
    int32_t first = 0;
    int32_t records = 0;
    int32_t stride = 0;
    int32_t counted = 0;
};

// The plan of the formula asked about last, kept by a time loop from step to
// step: most steps repeat the method, order and step history of the one
// before, and the plan is made again only when one of them changed. A plan
// is a function of their bits alone, so a kept plan is the one made anew.
// So is the list of the blocks measured, which the devices' lists fix for
// the whole loop: worked out from the runs at every step it cost a division
// per block.
class TruncationPlanCache {
public:
    const TruncationPlan& For(const IntegrationFormula& formula);
    // The blocks measured: the first `simpleBlocks`, then the counted blocks
    // of `runs`, run after run, record after record, leaving out any at or
    // past `stateCount`. The last is repeated up to a whole number of fours
    // (a block measured twice allows the same step), so that the blocks can
    // be taken four at a time with none left over.
    std::span<const int32_t> BlocksOf(int32_t simpleBlocks, std::span<const ChargeBlockRun> runs, int32_t stateCount);

private:
    bool listed_ = false;
    int32_t simpleBlocks_ = 0;
    int32_t stateCount_ = 0;
    std::vector<ChargeBlockRun> runs_;
    std::vector<int32_t> blocks_;
    bool known_ = false;
    int32_t method_ = 0;
    int32_t order_ = 0;
    uint64_t step_ = 0;
    uint64_t previous_[kStateSlotsPerBlock - 1] = {};
    TruncationPlan plan_;
};

// The next step from the charges: the first `simpleBlocks` blocks (the
// capacitors and inductors), then the counted blocks of every run in turn.
// sqrt of the smallest allowed square, at most `maxTimeStep` and, when it may
// grow, at most twice the present step. Without any charge the estimate is
// 1e10 before those limits. With `plans` the step's plan and blocks come
// from there. `wide`: blocks are measured four at a time where the processor
// has 256-bit vectors (the same step; false takes them one by one everywhere).
double TruncationTimeStep(const IntegrationFormula& formula, const GlobalSettingValues& options,
                          const StateVectors& states, int32_t simpleBlocks, double maxTimeStep, bool mayGrow,
                          std::span<const ChargeBlockRun> runs = {}, TruncationPlanCache* plans = nullptr,
                          bool wide = true);

// A junction's depletion and diffusion charge and its capacitance. `fcpb` is
// the forward-bias threshold FC * pb; `extension` the model's three
// coefficients of the charge above it. The charge goes to slot 0 of `charge`
// (a block of the values vector) and the capacitance to `capacitance`; with
// `accumulate` both are added to what is there. (Inline: the junction loads
// ask it of every junction every iteration.)
inline void JunctionCharge(double fcpb, const double extension[3], double* charge, double vd, double pb, double mj,
                           double tt, double id, double cz, double gd, double& capacitance, bool accumulate) {
    double q = 0.0;
    double c = 0.0;
    if (tt > 0.0) {
        q = tt * id;
        c = tt * gd;
    }
    if (cz > 0.0) {
        if (vd < fcpb) {
            double arg = 1.0 - vd / pb;
            if (!(arg > 0.0)) arg = 1e-100;
            double sarg;
            if (mj == 0.0) {
                sarg = 1.0;
            } else if (mj == 0.5) {
                sarg = 1.0 / std::sqrt(arg);
            } else {
                sarg = std::pow(arg, -mj);
            }
            // A grading coefficient of exactly 1 makes the integral's divisor 0.
            const double depletion = cz * pb * (1.0 - arg * sarg);
            q += mj == 1.0 ? depletion * 1e50 : depletion / (1.0 - mj);
            c += cz * sarg;
        } else {
            q += cz * extension[2] + vd * (cz * extension[0] + cz * extension[1] * vd / 2.0);
            c += cz * extension[0] + cz * extension[1] * vd;
        }
    }
    if (accumulate) {
        charge[0] += q;
        capacitance += c;
    } else {
        charge[0] = q;
        capacitance = c;
    }
}

// Whole-number conversions of step counts and of times in ticks. The value is
// clamped in double before the conversion: a step count or tick time computed
// from a tiny step or a huge stop time can exceed the integer range, and
// converting such a double (or NaN) is undefined behaviour.
// Truncates toward zero into [INT32_MIN, INT32_MAX]; NaN gives 0.
int32_t ClampedStepCount(double value);
// Rounds down into [0, UINT32_MAX]; NaN and negative values give 0.
uint32_t ClampedTicks(double value);
