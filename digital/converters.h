// The arithmetic of the analog/digital interfaces and converters: the A/D
// state a voltage selects, the code of an A/D conversion, the value of a D/A
// converter's inputs and its ramped output.
#pragma once

#include <cstdint>
#include <vector>

namespace digital {

// One named state of an A/D interface model: the voltage range it covers.
struct AtoDState {
    char name = '0';
    double vlo = 0.0, vhi = 0.0;
};

// The default states of an A/D interface model without its own.
std::vector<AtoDState> DefaultAtoDStates();

// The state a voltage selects, searched from the accepted state and
// wrapping once, so that overlapping ranges keep the present state
// (hysteresis). Outside every range: `unknownState` when it is >= 0, else
// the state whose midpoint is nearest, with `hazard` set.
int FindAtoDState(const std::vector<AtoDState>& states, int accepted, double volts, int unknownState,
                  bool& hazard);

// The code of a conversion of `bits` bits (1..30), and whether the input
// lay outside the range.
uint32_t AdcCode(double input, double reference, double ground, int bits, bool& overRange);

// The value of a D/A converter's inputs in half steps: levels of the data
// inputs, most significant first; '1' adds 2^(k+1), X adds 2^k.
uint32_t DacHalfSteps(const int* levels, int bits);
// The output of a D/A converter of `bits` bits for a value in half steps,
// ramped from the old value while a switch of `tsw` seconds is under way.
double DacOutput(uint32_t oldHalfSteps, uint32_t newHalfSteps, double reference, int bits, double time,
                 double transitionStart, double tsw, bool timeLoop);

// The fraction of the step at which an A/D input crosses the bound of its
// accepted state, or >= 1 when the step need not be cut.
double AtoDStepFraction(double previous, double present, double bound, double reltol);

}  // namespace digital
