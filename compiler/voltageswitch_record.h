// The S switch's device record, and the state both smooth switches keep.
#pragma once

#include <cstdint>

#include "expr/devicelist.h"
#include "models/modelstmt.h"

// What the load of a smooth switch (S or W) keeps: the constants its set-up
// at temperature derives from the model, and the state of the last load.
struct SmoothSwitchState {
    double logMidResistance;    // ln sqrt(RON * ROFF)
    double logResistanceRatio;  // ln(RON / ROFF)
    double controlMidpoint;     // (ON + OFF) / 2
    int32_t state;              // 2 on, 3 off, 8 in transition
    int32_t previousState;
    double resistance;  // of the previous load
    double current, power;
};

// The S switch (VSWITCH model, nodes pins 1 to 4).
struct VoltageSwitchRecord : DeviceRecord {
    ModelRecord* model;
    int32_t nodes[4];  // the switched pair, then the control pair
    SmoothSwitchState sw;
};
