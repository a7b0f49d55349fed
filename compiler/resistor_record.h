// The resistor's device record.
#pragma once

#include <cstdint>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct ResistorRecord : DeviceRecord {
    ModelRecord* model;
    int32_t node1, node2;
    double initialValue;  // value at creation
    DeviceExpression value;
    DeviceExpression frequency;  // AC runs only (FREQ)
    double working;              // the part's principal value
    double nominal;
    double tc1;
    double tc2;
    double temperatureFactor;  // multiplies the value in the load; set up at each run temperature
    // The flags together, after the doubles: a large circuit has a record per
    // resistor, and padding between them would add up.
    int32_t noise;  // 1 for a resistor part, 0 for one the compiler adds
    int32_t tc1Given;
    int32_t tc2Given;
};
