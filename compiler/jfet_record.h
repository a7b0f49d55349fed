// The JFET's device record.
#pragma once

#include <cstdint>

#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct JfetRecord : DeviceRecord {
    ModelRecord* model;
    int32_t gate, drain, source;
    int32_t drainPrime, sourcePrime;
    double polarity;  // +1 NJF, -1 PJF
    int32_t ordinal;
    int32_t off;
    double area;
    int32_t icGiven;
    double icVds, icVgs;
    int32_t condition;
    double vgs, vgd;
    double cg, cd, cgd;
    double ggs, ggd, gm, gds;
    double capgs, capgd;
    double pinGate, pinDrain, pinSource;
    // The same three, small-signal, of the last AC solution.
    ComplexNumber acPinGate, acPinDrain, acPinSource;
};
