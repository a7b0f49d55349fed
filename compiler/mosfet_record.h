// The MOSFET's device record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

struct Bsim3Block;
struct EkvBlock;
struct Bsim4Block;

// Levels 1-3 and the BSIM1-3 kinds share this record layout, each kind in a list of its own.

// An instance value and whether the instance text gave it (the scanner's %t slot).
struct GivenValue {
    double value;
    int32_t given;
};

// The per-instance work area of levels 1-3, filled by the set-up at temperature.
enum MosDerivedIndex : int {
    kMosCgsHalf = 0,  // Meyer half capacitances: present, then at the previous time point
    kMosCgsHalfPrevious,
    kMosCgdHalf,
    kMosCgdHalfPrevious,
    kMosCgbHalf,
    kMosCgbHalfPrevious,
    kMosF2d,  // forward-bias extension of the drain junction charge
    kMosF3d,
    kMosF4d,
    kMosF2s,  // ... and of the source junction
    kMosF3s,
    kMosF4s,
    kMosDepletionThreshold,  // FC * PB at temperature
    kMosBuiltIn,             // tVbi
    kMosSurfacePotential,    // tPhi
    kMosOxideCap,            // Cox * Weff * Leff
    kMosBeta,                // KP(T) * Weff / Leff
    kMosSurfaceRoot,         // sqrt(tPhi), 0.001 where tPhi is not above 0
    kMosDerivedCount
};

struct MosfetRecord : DeviceRecord {
    ModelRecord* model;
    int32_t gate, drain, source, bulk;  // external nodes
    // Inside the series resistances; the external node when there is none.
    int32_t gatePrime, drainPrime, sourcePrime, bulkPrime;
    int32_t extraNode;  // BSIM3 with NQSMOD 1; else 0
    // Which of the 32 stamps of its load land off ground (bit i: stamp i),
    // as their reservation found them; the load stamps only those.
    uint32_t stampMask;
    int32_t level;
    int32_t condition;  // 1 SAT, 3 OFF, 4 HOT, 6 LIN, 7 WEAK; kept by the load
    // The fields every load reads and writes come first, from the header
    // on, in one run of cache lines, and those of the compile and the set-up
    // after them: a walk over the devices of a ring or a chain takes each
    // record's lines from the second-level cache, and these sat among lines
    // the load never reads.
    // Set up at temperature; read and kept by the load (n-channel sense).
    double drainConductance, sourceConductance, gateConductance, bulkConductance;
    double weff, leff;
    double tVto;
    double vt, nvt;
    double sourceVcrit, drainVcrit;
    double sourceSatCur, drainSatCur;
    double cbdZero, cbsZero, cbdSidewall, cbsSidewall;
    double overlapCapGs, overlapCapGd, overlapCapGb;
    double mode;  // +1 normal, -1 drain and source interchanged
    double vdsat, von;
    double vbs, vgs, vds, vbd;
    double vgsPrevious, vbsPrevious, vdsPrevious;  // at the last accepted time point
    double vgsOlder, vbsOlder, vdsOlder;           // at the one before
    // The voltages the last load formed the gate charges at: the present
    // ones even where a bypass kept vbs..vbd at the last evaluation.
    double vbsCharged, vgsCharged, vdsCharged;
    double cd, cbs, cbd;
    // The three work areas below are the level 1-3 load's own: their members
    // are in ClassicMosfetRecord, the record of those levels' list.
    // The level 3 factors that depend only on the model, the geometry and the
    // set-up at temperature, found there rather than at every evaluation
    // (each 0 where the model leaves its term out).
    struct Level3Terms {
        double eta = 0;     // ETA / leff^3
        double narrow = 0;  // DELTA over the width of one device
        double depletionOverXj = 0, ldOverXj = 0, xjOverLeff = 0;
        double weakSlope = 0;        // 1 + q NFS / Cox
        double saturationField = 0;  // leff VMAX / UO
    };
    // The load's last two source-junction diodes, each with the bit patterns
    // of what it was made from (voltage, saturation current, thermal voltage,
    // GMIN): a source tied to the bulk sits at one voltage load after load,
    // and the prediction of a new time point puts it a rounding away, at one
    // of a few voltages that repeat from point to point.
    struct JunctionMemo {
        struct Entry {
            bool valid = false;
            uint64_t key[4] = {};
            double current = 0, conductance = 0;
        } entries[2];
        uint8_t older = 0;  // the entry a new diode replaces
    };
    // What the load's last bypass added to the right-hand side (gate, bulk,
    // drain and source inside the resistances) and to the matrix, at the
    // time point and integration coefficient it was made at: a device
    // bypassed again within one Newton iteration adds the same values, as
    // nothing they are made from has moved. Only a bypass of
    // the time loop's usual iteration leaves it valid.
    struct BypassRepeat {
        bool valid = false;
        uint8_t stampPlan = 0;  // the load's order of the stamps below (its own code for it)
        double time = 0, coefficient = 0;
        double rhs[4] = {};
        double stamps[32] = {};  // the matrix values, by stamp position
    };
    double ig, id, is, ib;  // terminal currents
    double gm, gds, gmbs, gbd, gbs;
    double capgs, capgd, capgb, capbd, capbs;
    int32_t reversalHold;
    double powerDissipated, powerStored;
    double historyTime;  // the accepted time the histories were last shifted at
    int32_t historyValid;

    // Read by the compile and the set-up rather than the load.
    GivenValue L, W;  // working geometry (the set-up at temperature restores it from the nominal copies)
    int32_t ordinal;
    double AD, AS, PD, PS, NRD, NRS, NRG;
    double M;
    GivenValue nominalL, nominalW;  // as the instance text gave them
    double nominalAD, nominalAS, nominalPD, nominalPS;
    int32_t off;
    int32_t icGiven;
    double icVds, icVgs, icVbs;  // IC=vds,vgs,vbs
    double NRB;
    double workingFactor;
    std::shared_ptr<Bsim3Block> bsim3;  // LEVEL 8 only
    std::shared_ptr<EkvBlock> ekv;      // LEVEL 44 only
    std::shared_ptr<Bsim4Block> bsim4;  // LEVEL 14 only
    // The terminal currents, small-signal, of the last AC solution (the AC
    // result pass's, read only there).
    ComplexNumber acIg, acId, acIs, acIb;
};

// The record of the level 1-3 list: the shared layout and the work areas that
// only those levels' load and set-up use. The other kinds' records leave them
// out: a BSIM3 chain of a thousand stages would carry half a kilobyte of
// unused memos per transistor.
struct ClassicMosfetRecord : MosfetRecord {
    // (In the record rather than on a heap block of their own behind a
    // pointer, which every load followed.)
    std::array<double, kMosDerivedCount> derived{};  // MosDerivedIndex
    Level3Terms level3;
    JunctionMemo sourceJunction;
    BypassRepeat bypassRepeat;
};

// A record of the level 1-3 list as what it is (every record there was made
// as one).
inline ClassicMosfetRecord& ClassicRecord(MosfetRecord& record) { return static_cast<ClassicMosfetRecord&>(record); }
inline const ClassicMosfetRecord& ClassicRecord(const MosfetRecord& record) {
    return static_cast<const ClassicMosfetRecord&>(record);
}
