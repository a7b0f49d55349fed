// The pulse source's device record.
#pragma once

#include <cstdint>

#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct PulseSourceRecord : DeviceRecord {
    ModelRecord* model;  // PUL
    int32_t node1, node2;
    int32_t branch;
    double working;  // the value at the present analysis point
    double current;  // through the source, filled while quantityRefs or powerRefs is set
};
