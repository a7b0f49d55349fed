// The linear dependent source's device record.
#pragma once

#include <cstdint>

#include "expr/devicelist.h"

// A linear dependent source of a schematic (IofV, IofI, VofV, VofI: component
// types 26 to 29). Its control kind is the type minus 26.
struct LinearDependentRecord : DeviceRecord {
    int32_t controlPlus, controlMinus;
    int32_t outPlus, outMinus;
    int32_t componentType;
    double second;  // the second VALUE number
    double gain;
    int32_t third;   // the third VALUE number, as an integer
    int32_t branch;  // first branch: the sensing branch (IofI, VofI) or the output (VofV)
};
