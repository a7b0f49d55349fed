// The user (waveform file) source's device record.
#pragma once

#include <cstdint>
#include <string>

#include "expr/devicelist.h"

struct UserSourceRecord : DeviceRecord {
    int32_t node1, node2;
    std::string fileName;
    std::string expression;
    int32_t repeat;
    int32_t branch;
};
