// A solved circuit's state put in a time step under way, as the time loop's
// usual iterations see it, for tests that compare two ways of loading the
// same step bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/integrate.h"
#include "engine/state.h"

// A second-order trapezoidal step of `step` ending at `time`, after one of
// `previous`.
inline void EnterTrapezoidalStep(SimulatorState& state, double time, double step, double previous) {
    state.AnalysisPhase = kPhaseTransient;
    state.OperatingPointActive = 0;
    state.Formula.IntegrationMethod = kIntegrationTrapezoidal;
    state.Formula.IntegrationOrder = 2;
    state.Time = time;
    state.Formula.TimeStep = state.Formula.PreviousSteps[0] = step;
    state.Formula.PreviousSteps[1] = previous;
    ASSERT_TRUE(ComputeIntegrationCoefficients(state.Formula));
}

// A charge history unlike the present charges of `count` blocks from
// `first`, so that every integration term counts.
inline void SkewChargeHistory(const StateVectors& states, int32_t first, int32_t count) {
    for (int32_t block = first; block < first + count; ++block) {
        states.Values(block)[1] = 0.7 * states.Values(block)[0] + 1e-16;
        states.Derivatives(block)[1] = 3e-7;
    }
}

// The matrix's values and the right-hand side after a load, as bits.
inline std::vector<uint64_t> LoadedBits(SimulatorState& state) {
    std::vector<uint64_t> bits;
    for (const MatrixElement* e : state.Entries()->items) bits.push_back(std::bit_cast<uint64_t>(e->Real));
    for (double x : state.Rhs) bits.push_back(std::bit_cast<uint64_t>(x));
    return bits;
}
