// The primitive families' shared scheduling, for the families and the
// registration (one line per family in families.cpp).
#pragma once

#include <cstdint>
#include <functional>

#include "digital/kernel.h"

namespace digital {

// The ticks of a gate change (three-state gates count a new strength 0 as Z).
uint32_t GateDelay(const Device& dev, State old, int newLevel, uint8_t low, uint8_t high, int k);
// Gate scheduling by delay selection; selection 4 queues the worst-case pair.
void ScheduleGateOutput(Kernel& kernel, int d, int o, State state, uint32_t now, uint8_t low, uint8_t high);
// The worst-case pair of events: a first event at the minimum delay and a
// final one at the maximum. `delay`(current level, level, k) gives the ticks.
using WorstCaseDelay = std::function<uint32_t(int, int, int)>;
void ScheduleWorstCase(Kernel& kernel, int d, int o, State state, uint32_t now, uint8_t low, uint8_t high,
                       const WorstCaseDelay& delay);

const PrimitiveFamily& GateFamilyOf();
const PrimitiveFamily& ThreeStateGateFamily();
const PrimitiveFamily& DelayLineFamily();
const PrimitiveFamily& PullFamily();
const PrimitiveFamily& EdgeFlipFlopFamily();
const PrimitiveFamily& GatedLatchFamily();
// A/D converters: the convert input's rising edge requests a conversion,
// which the run makes at its next accepted point and schedules itself.
const PrimitiveFamily& ConverterFamily();

// The flip-flop next-state table: T[a][b][c] for a, b, c in 0, 1, 2 (2 is
// unknown), the J-K next state for J, K and the present Q.
int FlipFlopNextState(int j, int k, int q);

}  // namespace digital
