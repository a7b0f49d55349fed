// The table source's device record.
#pragma once

#include <cstdint>
#include <vector>

#include "expr/devicelist.h"

// The table sources NTIofV .. NTVofI (39 to 42): a piecewise-linear function of
// one controlling voltage or current. The table's first and last given pairs
// are repeated at its ends.
struct TableSourceRecord : DeviceRecord {
    int32_t inPlus, inMinus, outPlus, outMinus;
    int32_t componentType;
    int32_t branch;  // as the linear dependent sources of the same control kind
    std::vector<double> inputs, outputs;
    int32_t segment, acceptedSegment;
    double lastOutput, lastInput, acceptedInput, slope;
    double pinCurrent;
};
