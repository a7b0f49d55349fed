// The per-instance work area of a BSIM4 (LEVEL 14) MOSFET: what the instance
// line gives beyond the MOSFET record, the selectors the set-up settles, the
// nodes of its gate, body and charge networks, and what the load keeps from
// one evaluation to the next. It belongs to the instance's record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "compiler/mosfet_record.h"

// The voltages of one point, in the n-channel sense, relative to the
// internal source.
struct Bsim4Voltages {
    double vds = 0, vgs = 0, vbs = 0, vges = 0, vgms = 0, vdbs = 0, vsbs = 0, vses = 0, vdes = 0, qdef = 0;
};

struct Bsim4Work;  // the engine's side (devices/bsim4.h)

// The currents one evaluation predicts for the next: the drain's (channel,
// substrate current, drain-side leakage and drain junction, no gate current),
// the bulk's, the gate's to source, drain and bulk, and the currents through
// the source and drain end resistances.
enum Bsim4Predicted : int {
    kBsim4PredictedDrain,
    kBsim4PredictedBulk,
    kBsim4PredictedGateSource,
    kBsim4PredictedGateDrain,
    kBsim4PredictedGateBulk,
    kBsim4PredictedSourceEnd,
    kBsim4PredictedDrainEnd,
    kBsim4PredictedCount
};

struct Bsim4Block {
    // The instance line's values beyond the MOSFET record's.
    GivenValue nf{1.0, 0}, min{0.0, 0};
    GivenValue ad{0, 0}, as{0, 0}, pd{0, 0}, ps{0, 0}, nrd{1.0, 0}, nrs{1.0, 0};
    GivenValue rbdb{0, 0}, rbsb{0, 0}, rbpb{0, 0}, rbps{0, 0}, rbpd{0, 0};
    GivenValue trnqsModGiven{0, 0}, acnqsModGiven{0, 0}, rbodyModGiven{0, 0}, rgateModGiven{0, 0};
    GivenValue geoModGiven{0, 0}, rgeoModGiven{0, 0};

    // The selectors as the set-up settled them (always in their valid sets).
    int32_t trnqsMod = 0, acnqsMod = 0, rbodyMod = 0, rgateMod = 0, geoMod = 0, rgeoMod = 0;

    // Nodes beyond the record's (the record's extraNode is the charge node).
    int32_t gNodeMid = 0, dbNode = 0, sbNode = 0;

    // The voltage history: now, at the last accepted point and the one before.
    Bsim4Voltages now, previous, older;
    double vbd = 0, vdbd = 0;  // of the present set

    // Conductances of the gate electrode and the substrate network, set at temperature.
    double gateConductance = 0, grbpd = 0, grbps = 0, grbpb = 0, grbdb = 0, grbsb = 0;

    // Currents of the last evaluation with their slopes against the inner
    // voltages there: the next iteration's predictions, indexed by
    // Bsim4Predicted. They judge convergence and decide a bypass.
    struct Prediction {
        double base = 0;
        std::array<double, 9> slope{};
    };
    std::array<Prediction, kBsim4PredictedCount> predictions{};
    std::array<double, 9> predictedAt{};  // the inner voltages all of them start from
    // Contributions of the last load that fell on no reserved entry (a fault
    // of the reservation; always 0).
    int32_t unreservedStamps = 0;

    std::shared_ptr<Bsim4Work> work;  // made by the set-up at temperature
};
