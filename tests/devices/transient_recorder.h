// A transient host for device tests: it records the voltages of some nodes
// at every accepted time point and answers every question of the run.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/state.h"
#include "engine/transient.h"

// Records the voltages of some nodes at every accepted time point.
class NodeRecorder : public QuietIterationHost<TransientHost> {
public:
    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        times.push_back(state.Time);
        std::vector<double> row;
        for (int32_t node : nodes) row.push_back(node > 0 ? state.Solution[static_cast<size_t>(node)] : 0.0);
        values.push_back(row);
        return 0;
    }
    void ReportRunError(int messageId, double) override { errors.push_back(messageId); }
    bool Confirm(int, double) override { return true; }
    std::vector<int32_t> nodes;
    std::vector<double> times;
    std::vector<std::vector<double>> values;  // per point, per node
    std::vector<int> errors;
};
