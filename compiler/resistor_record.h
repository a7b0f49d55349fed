// The resistor's device record.
#pragma once

#include <cstdint>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct ResistorRecord : DeviceRecord {
    // First, in the tail of the common header: a large circuit has a record
    // per resistor.
    uint8_t noise;  // 1 for a resistor part, 0 for one the compiler adds
    uint8_t tc1Given;
    uint8_t tc2Given;
    ModelRecord* model;
    int32_t node1, node2;
    DeviceExpression value;
    DeviceExpression frequency;  // AC runs only (FREQ)
    double working;              // the part's principal value
    double nominal;
    double tc1;
    double tc2;
    double temperatureFactor;  // multiplies the value in the load; set up at each run temperature
};
