// The W switch's device record.
#pragma once

#include <cstdint>

#include "compiler/voltageswitch_record.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

// The W switch (ISWITCH model); its controlling voltage source is found after
// the set-up.
struct CurrentSwitchRecord : DeviceRecord {
    ModelRecord* model;
    int32_t node1, node2;
    DeviceRecord* controllingSource;
    const int32_t* controllingBranch;
    SmoothSwitchState sw;
};
