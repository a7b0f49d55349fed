// The resistor's device record.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

// What few resistors give: a frequency expression (FREQ, AC runs only) and
// temperature coefficients of their own (TC=).
struct ResistorOptions {
    DeviceExpression frequency;
    double tc1 = kUnsetValue;
    double tc2 = kUnsetValue;
};

struct ResistorRecord : DeviceRecord {
    // First, in the tail of the common header: a large circuit has a record
    // per resistor.
    uint8_t noise;  // 1 for a resistor part, 0 for one the compiler adds
    uint8_t tc1Given;
    uint8_t tc2Given;
    ModelRecord* model;
    int32_t node1, node2;
    DeviceExpression value;
    // Null unless the part gives FREQ or TC: a large circuit has a record per resistor.
    std::unique_ptr<ResistorOptions> options;
    double working;  // the part's principal value
    double nominal;
    double temperatureFactor;  // multiplies the value in the load; set up at each run temperature

    // The frequency expression, or null.
    DeviceExpression* Frequency() const { return options ? &options->frequency : nullptr; }
    double Tc1() const { return options ? options->tc1 : kUnsetValue; }
    double Tc2() const { return options ? options->tc2 : kUnsetValue; }
};
