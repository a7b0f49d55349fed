// The timer's device record.
#pragma once

#include <cstdint>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"

struct SourceRecord;

// Timer: counts rising crossings of its input formula through 1 and drives
// three internal DC sources to ground (pins 1 to 3): the elapsed time since the
// last count (scaled), the count, and the time of the last count.
struct TimerRecord : DeviceRecord {
    int32_t nodes[4];  // outputs 1 to 3, the reset pin
    double count;
    int32_t armed;
    double increment, initial, minimum, maximum;
    SourceRecord* outputs[3];  // elapsed, count, last-count time
    double elapsedScale;
    DeviceExpression input;
};
