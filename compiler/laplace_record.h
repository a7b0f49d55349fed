// The device record of the Laplace sources, by formula and by frequency table.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/deviceexpression.h"
#include "expr/devicelist.h"

// Magnitude and phase formats of a Laplace table.
enum LaplaceTableFormat : int32_t {
    kLaplaceMag = 0,
    kLaplaceDb = 1,
    kLaplaceDeg = 2,
    kLaplaceRad = 3,
    kLaplaceRealImag = 4
};

// Laplace sources: a formula in S (LFIofV .. LFVofI, 31 to 34, the z-domain
// forms compiled to them) or a frequency table (LTIofV .. LTVofI, 43 to 46).
// The per-run impulse response and input history belong to the transient run
// that made them.
struct LaplaceSourceRecord : DeviceRecord {
    int32_t inPlus, inMinus, outPlus, outMinus;
    int32_t componentType;
    int32_t branch;
    DeviceExpression transfer;  // formula sources
    // Table sources: rows of (frequency, magnitude or real, phase or imaginary),
    // ascending, the first and last given rows repeated at the ends.
    std::vector<double> table;
    int32_t rowCount;
    int32_t magnitudeFormat, phaseFormat;
    double lastOutput, lastInput, baseInput, baseOutput;
    double pinCurrent;
    std::vector<double> impulse;  // N + 2 samples of the impulse response
    std::vector<double> history;  // N + 2 slots: input times dt at sample positions
    double runStart;              // TMIN of the run the two belong to
    int32_t historyPrimed;        // the slots before TMIN hold the operating-point input
};
