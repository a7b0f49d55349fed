// The sample-and-hold's device record.
#pragma once

#include <cstdint>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"

// SAMPLE_AND_HOLD: a voltage source holding the last sample of its input formula.
struct SampleHoldRecord : DeviceRecord {
    int32_t outPlus, outMinus;
    int32_t branch;
    double heldValue, savedHeldValue;
    double period;  // 0: sampled by the sample formula
    DeviceExpression input;
    DeviceExpression sample;  // empty when PERIOD is used
    double pinCurrent;
    int32_t acceptedPoints;  // of the running transient, at the last accepted point
};
