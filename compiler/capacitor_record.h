// The capacitor's device record.
#pragma once

#include <cstdint>

#include "compiler/deviceexpression.h"
#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct CapacitorRecord : DeviceRecord {
    ModelRecord* model;
    int32_t node1, node2;
    double initialValue;
    DeviceExpression value;
    DeviceExpression frequency;
    double working;
    double nominal;
    double ic;  // initial voltage
    int32_t icGiven;
    int32_t index;  // capacitor count at creation
    // The current into the first terminal, filled by the device load while
    // quantityRefs is set (the AC set in AC runs).
    double current;
    ComplexNumber acCurrent;
    // Temperature coefficients (the part's own when given, else the model's)
    // and the factor they give at the run temperature.
    double tc1;
    int32_t tc1Given;
    double tc2;
    int32_t tc2Given;
    double temperatureFactor;
    int32_t constantCapacitance;  // no voltage coefficients
};
