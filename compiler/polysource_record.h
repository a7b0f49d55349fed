// The polynomial dependent source's device record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expr/devicelist.h"

// One controlling quantity of a polynomial source: a node pair (voltage
// control) or a voltage source whose branch current controls (current
// control; `negative` is then 0).
struct PolyInput {
    double value = 0.0;    // the value the present load used
    double initial = 0.0;  // used while junctions are initialised
    int32_t positive = 0;  // node, or 0 while a controlling source is named
    int32_t negative = 0;
    double gain = 0.0;                // partial derivative of the present load
    std::string sourceName;           // current control: the controlling source's name
    const int32_t* branch = nullptr;  // current control: the controlling source's branch field
};

// A polynomial E, F, G or H source (the SPICE letters, plain gain or POLY(n)).
struct PolySourceRecord : DeviceRecord {
    int32_t outPlus, outMinus;
    double lastOutput;
    int32_t sourceKind;  // 50 G, 51 F, 52 E, 53 H
    int32_t branch;      // output branch (E and H)
    // Coefficients p0, p1 ... from slot 1 on (slot 0 stays 0).
    std::vector<double> coefficients;
    int32_t coefficientCount;
    // Inputs from slot 1 on.
    std::vector<PolyInput> inputs;
    int32_t inputCount;
    int32_t scope;
    double pinCurrent;
};
