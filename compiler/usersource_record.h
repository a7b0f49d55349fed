// The user (waveform file) source's device record.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/waveplayer.h"
#include "expr/devicelist.h"

struct UserSourceRecord : DeviceRecord {
    int32_t node1, node2;
    std::string fileName;
    std::string expression;  // the label of the waveform to play
    int32_t repeat;
    int32_t branch;
    // The waveform as the run loaded it, and where it is being played.
    UserWaveformPlayer player;
    double working;  // the value at the present analysis point
    double current;  // through the source, from its plus terminal
};
