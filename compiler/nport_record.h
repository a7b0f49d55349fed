// The device record of an N-port part: its ports' nodes and the frequency-table
// sources that stand for its Y parameters (the sources are records of the
// Laplace table list; this record only links them to the part).
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/laplace_record.h"
#include "expr/devicelist.h"

struct NPortRecord : DeviceRecord {
    int32_t portCount;
    std::vector<int32_t> firstNodes, secondNodes;  // port i: pins 2i + 1 and 2i + 2
    // Element (j, k) at j * n + k: the current into port j driven by the
    // voltage across port k.
    std::vector<LaplaceSourceRecord*> elementSources;
};
