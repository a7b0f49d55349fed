// The noise table an AC noise point's ONOISE and INOISE read, carried from
// the thread that solved the point to the run that replays it: the weights
// and nodes of every noise source and the input's transfer pairs. The noise
// solution itself is the point's complex solution, recorded with it.
#pragma once

#include <cstddef>
#include <vector>

#include "expr/complex.h"
#include "expr/runstate.h"

// The table in a flat block of doubles.
void FlattenNoiseTable(const NoiseSourceTable& table, std::vector<double>& out);

// A recorded table, published for the expressions of the point it belongs to.
class ReplayedNoiseTable {
public:
    // False when the block is not one FlattenNoiseTable made.
    bool Take(const double* values, size_t count);
    // Publishes the table taken last, over `solution` (the point's replayed
    // complex solution); nothing when none was taken since.
    void Publish(RunReadState& state, const std::vector<ComplexNumber>& solution);
    // The run's state forgets a table published from here.
    void Withdraw(RunReadState& state) const;

private:
    std::vector<NoiseSourceEntry> sources_;
    std::vector<ComplexNumber> pairs_;
    double amplitude_ = 0.0;
    bool taken_ = false;
};
