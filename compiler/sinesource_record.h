// The sine source's device record.
#pragma once

#include <cstdint>

#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct SineSourceRecord : DeviceRecord {
    ModelRecord* model;  // SIN
    int32_t node1, node2;
    int32_t internalNode;  // after the series resistance, or node 1
    int32_t branch;
    double working;  // the value at the present analysis point
    double current;  // through the source, filled while quantityRefs or powerRefs is set
};
