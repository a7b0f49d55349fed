/*
 * Packs a noise table into a flat list of doubles and rebuilds it from one. FlattenNoiseTable and
 * Take must agree on the order: amplitude, pair count, pairs, source count, sources. After a
 * successful Take, Publish points the run's state at the rebuilt arrays, and Withdraw clears those
 * pointers again.
 */
#include "analysis/noisereplay.h"

#include <cmath>

namespace {

// A node number carried as a double: whole, and within the 32-bit range.
bool nr_Node(double value, int32_t& node) {
    // Written as a negated range test so that NaN fails too; the range is checked before the cast,
    // which is undefined for values outside it.
    if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != std::trunc(value)) return false;
    node = static_cast<int32_t>(value);
    return true;
}

}  // namespace

void FlattenNoiseTable(const NoiseSourceTable& table, std::vector<double>& out) {
    const int32_t pairs = table.inputPairs ? table.inputPairCount : 0;
    const int32_t sources = table.sources ? table.count : 0;
    out.clear();
    // Each pair is two complex numbers, thus four doubles, and each source three: one pair and two
    // sources take 3 + 4 + 6 = 13.
    out.reserve(3 + 4 * static_cast<size_t>(std::max(pairs, 0)) + 3 * static_cast<size_t>(std::max(sources, 0)));
    out.push_back(table.inputAmplitude);
    out.push_back(pairs);
    for (int32_t i = 0; i < 2 * pairs; ++i) {
        out.push_back(table.inputPairs[i].re);
        out.push_back(table.inputPairs[i].im);
    }
    out.push_back(sources);
    for (int32_t i = 0; i < sources; ++i) {
        out.push_back(table.sources[i].weight);
        out.push_back(table.sources[i].nodePlus);
        out.push_back(table.sources[i].nodeMinus);
    }
}

bool ReplayedNoiseTable::Take(const double* values, size_t count) {
    taken_ = false;
    size_t at = 0;
    const auto next = [&](double& value) {
        if (at >= count) return false;
        value = values[at++];
        return true;
    };
    double amplitude = 0.0, pairCount = 0.0, sourceCount = 0.0;
    // A count larger than the whole block cannot be right, and refusing it here keeps a damaged
    // block from causing a huge allocation.
    if (!next(amplitude) || !next(pairCount) || !(pairCount >= 0.0) || pairCount > static_cast<double>(count))
        return false;
    pairs_.assign(2 * static_cast<size_t>(pairCount), ComplexNumber{0.0, 0.0});
    for (ComplexNumber& pair : pairs_)
        if (!next(pair.re) || !next(pair.im)) return false;
    if (!next(sourceCount) || !(sourceCount >= 0.0) || sourceCount > static_cast<double>(count)) return false;
    sources_.assign(static_cast<size_t>(sourceCount), NoiseSourceEntry{0.0, 0, 0});
    for (NoiseSourceEntry& source : sources_) {
        double plus = 0.0, minus = 0.0;
        if (!next(source.weight) || !next(plus) || !next(minus)) return false;
        if (!nr_Node(plus, source.nodePlus) || !nr_Node(minus, source.nodeMinus)) return false;
    }
    amplitude_ = amplitude;
    // Leftover values also mean failure, so the block must be used up exactly.
    taken_ = at == count;
    return taken_;
}

void ReplayedNoiseTable::Publish(RunReadState& state, const std::vector<ComplexNumber>& solution) {
    if (!taken_) return;
    // Each Take can be published once; a second call does nothing.
    taken_ = false;
    NoiseSourceTable& table = state.solver.NoiseSources;
    // The state gets pointers, not copies: this object's arrays and the caller's solution must
    // stay alive and unresized while the table is published.
    table.sources = sources_.data();
    table.count = static_cast<int32_t>(sources_.size());
    table.solution = solution.data();
    table.nodeCount = static_cast<int32_t>(solution.size());
    table.inputPairs = pairs_.data();
    table.inputPairCount = static_cast<int32_t>(pairs_.size() / 2);
    table.inputAmplitude = amplitude_;
}

void ReplayedNoiseTable::Withdraw(RunReadState& state) const {
    // Comparing addresses leaves a table alone when both its arrays belong to someone else.
    if (state.solver.NoiseSources.sources == sources_.data() || state.solver.NoiseSources.inputPairs == pairs_.data())
        state.solver.NoiseSources = NoiseSourceTable{};
}
