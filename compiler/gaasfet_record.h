// The GaAsFET's device record.
#pragma once

#include <cstdint>

#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct GaasfetRecord : DeviceRecord {
    ModelRecord* model;
    int32_t gate, drain, source;
    int32_t gatePrime, drainPrime, sourcePrime;
    double polarity;  // always +1
    int32_t ordinal;
    double area;
    int32_t off;
    int32_t icGiven;
    double icVds, icVgs;
    int32_t condition;
    double vgs, vgd;
    double cg, cd, cgd;
    double ggs, ggd, gm, gds;
    double capgs, capgd, capds;
    double pinGate, pinDrain, pinSource;
    // The same three, small-signal, of the last AC solution.
    ComplexNumber acPinGate, acPinDrain, acPinSource;
};
