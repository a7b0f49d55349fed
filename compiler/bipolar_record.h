// The bipolar transistor's device record.
#pragma once

#include <cstdint>

#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

// The primed nodes sit behind the model's series resistances; each is its
// external node when that resistance is zero. The remaining fields are the
// state the loads keep between iterations and time points, and the values the
// set-up at temperature prepares per instance.
struct BipolarRecord : DeviceRecord {
    ModelRecord* model;
    int32_t modelKind;  // the model's type: 2 NPN, 15 PNP, 38 LPNP
    int32_t emitterPrime, collectorPrime, basePrime;
    int32_t substrate;  // 0 for three-pin parts
    int32_t emitter, collector, base;
    double polarity;  // +1 NPN, -1 PNP
    int32_t off;
    double area;
    int32_t icGiven;
    double icVbe, icVce;
    int32_t ordinal;
    int32_t condition;  // SAT, ON, OFF, HOT ... of the last load with power terms
    // Per instance at the run temperature.
    double nfVt, nrVt, forwardCutoff, reverseCutoff;
    double nsVt, substrateCutoff, substrateCriticalVoltage;
    double neVt, ncVt;
    double areaIs, areaIse, areaIsc, areaIss, areaIrb;
    double areaInverseIkf, areaInverseIkr;
    double areaGc, areaGe;  // collector and emitter series conductances
    // Stored state.
    double vbe, vbc, vcs;
    double ib, ic, isub;
    double gpi, gmu, gm, go, gx, geqcb, gcsTotal, geqbx, gsub;
    double capbe, capbc, capcs, capbx;
    double pinBase, pinEmitter, pinCollector, pinSubstrate;
    // The same four, small-signal, of the last AC solution.
    ComplexNumber acPinBase, acPinEmitter, acPinCollector, acPinSubstrate;
};
