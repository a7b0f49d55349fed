// The Switch part's device record.
#pragma once

#include <cstdint>

#include "expr/devicelist.h"

struct InductorRecord;

// The Switch part's kinds: time, voltage or current controlled.
enum SwitchControlKind : int32_t { kSwitchTime = 1, kSwitchVoltage = 2, kSwitchCurrent = 3 };
struct SwitchRecord : DeviceRecord {
    int32_t nodes[4];  // pins 4, 3 (the switched pair), 1, 2 (the control)
    int32_t switchKind;  // SwitchControlKind
    double level1, level2;
    double onConductance, offConductance;
    InductorRecord* controllingInductor;  // current-controlled switches
    // Written by the load: 2 on, 3 off; the state of the previous load; the
    // resistance of this load; current and power when output is wanted.
    int32_t state, previousState;
    double resistance;
    double current, power;
};
