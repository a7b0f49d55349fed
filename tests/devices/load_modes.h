// The device tests' check that a kind's loads keep to their reservation: the
// entries one kind reserves, and loads of the whole circuit in each phase's
// matrix and every iteration mode, each stamping the whole entry list.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/integrate.h"
#include "engine/newton.h"
#include "engine/setup.h"
#include "engine/state.h"

// The entries `loads` alone reserves in the state's present matrix.
inline size_t ReservedEntries(SimulatorState& state, DeviceKindLoads& loads) {
    EntryList& entries = *state.Entries();
    const std::vector<MatrixElement*> all = entries.items;
    entries.Clear();
    EXPECT_EQ(loads.Reserve(state), 0);
    const size_t count = entries.Size();
    entries.items = all;
    return count;
}

// Builds the matrix of `phase` for loads that follow steps of `step` seconds.
inline void BuildPhaseForLoads(SimulatorState& state, int phase, double step) {
    state.AnalysisPhase = phase;
    MatrixPair& pair = phase == kPhaseDc ? state.DcPair : state.TransientPair;
    ASSERT_EQ(BuildAnalysisMatrix(state, nullptr, true, pair), 0);
    state.MatrixBuilt = 1;
    state.Formula.TimeStep = step;
    state.Formula.PreviousSteps[0] = state.Formula.PreviousSteps[1] = step;
    ASSERT_TRUE(ComputeIntegrationCoefficients(state.Formula));
}

// Builds each phase's matrix and loads it in every iteration mode after a
// 1 ns step; `check` runs after each load.
template <class Check>
void LoadEveryPhaseAndMode(SimulatorState& state, Check&& check) {
    for (int phase : {kPhaseDc, kPhaseTransient}) {
        BuildPhaseForLoads(state, phase, 1e-9);
        if (::testing::Test::HasFatalFailure()) return;
        for (int mode : {kModeInitJunction, kModeInitFix, kModeFloat, kModeInitSmallSignal, kModeInitTransient,
                         kModeInitPredictor}) {
            SCOPED_TRACE(::testing::Message() << "phase " << phase << " mode " << mode);
            state.IterationMode = mode;
            ASSERT_EQ(LoadAllDevices(state, nullptr), 0);
            EXPECT_EQ(state.Cursor.Position(), state.Entries()->Size());
            check();
        }
    }
}
