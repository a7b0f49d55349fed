// MOSFETs of levels 1 to 3: the model preparation and the per-instance values
// of the set-up at temperature, and the channel equations of the three levels
// that the load evaluates.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "compiler/mosfet_record.h"
#include "devices/temperature.h"
#include "engine/stamps.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

struct ModelRecord;
struct MosfetRecord;
struct SimulatorState;

// A MOSFET of any level without IC= takes its initial vds, vgs and vbs from
// the run's starting solution (its external terminals).
void TakeMosfetInitialConditions(const SimulatorState& state, MosfetRecord& r);

// Parameter and derived-slot indices of the level 1-3 model table.
enum MosParam : int {
    kMpLevel = 0,
    kMpVto = 1,
    kMpKp = 2,
    kMpL = 3,
    kMpW = 4,
    kMpGamma = 5,
    kMpPhi = 6,
    kMpLambda = 7,  // LEVEL 3: 2 eps_si / (q NSUB) after the conversion
    kMpRd = 8,
    kMpRs = 9,
    kMpCbd = 10,
    kMpCbs = 11,
    kMpIs = 12,
    kMpPb = 13,
    kMpCgso = 14,
    kMpCgdo = 15,
    kMpCgbo = 16,
    kMpRsh = 17,
    kMpCj = 18,
    kMpMj = 19,
    kMpCjsw = 20,
    kMpMjsw = 21,
    kMpJs = 22,
    kMpTox = 23,  // the oxide capacitance per area after the conversion
    kMpNsub = 24,
    kMpNss = 25,
    kMpNfs = 26,
    kMpTpg = 27,
    kMpXj = 28,
    kMpLd = 29,
    kMpWd = 30,
    kMpUo = 31,
    kMpUcrit = 32,  // LEVEL 3: THETA
    kMpUexp = 33,   // LEVEL 3: the static feedback factor
    kMpUtra = 34,   // LEVEL 3: KAPPA
    kMpVmax = 35,
    kMpNeff = 36,
    kMpXqc = 37,
    kMpAf = 39,
    kMpFc = 40,     // FC * PB after the conversion
    kMpDelta = 41,  // LEVEL 3: the narrow-width factor
    kMpTheta = 42,
    kMpEta = 43,
    kMpKappa = 44,
    kMpRg = 45,
    kMpRb = 46,
    kMpRds = 47,
    kMpJssw = 48,
    kMpN = 49,
    kMpPbsw = 50,
    kMpTt = 51,
    kMpTMeasured = 54,
    kMpTdev = 58,
    kMpVt = 59,
    kMpPolarity = 60,
    kMpBuiltIn = 61,
    kMpDepletionWidth = 62,
};

// Messages of the MOSFET set-up.
enum MosMessage : int {
    kMosMsgNsubBelowNi = 13661,     // "%ENSUB must be >= NI in MOSFET model."
    kMosMsgToxNotPositive = 13662,  // "%ETOX must be > 0.0 in the MOSFET model."
    kMosMsgLeffNotPositive = 14548,
    kMosMsgWeffNotPositive = 14549,
};
void RegisterMosfetMessages();

// +1 for an n-channel model, -1 for a p-channel one. Inline: every load of
// every MOSFET asks.
inline double MosPolarity(const ModelRecord* model) {
    const double slot = model->Values[kMpPolarity];
    if (std::fabs(slot) == 1.0) return slot;  // +1 or -1 in one test
    return model->ModelType == kModelPmos ? -1.0 : 1.0;
}

// ---- model pass (each over the NMOS models, then the PMOS models) -------------------------
// Process-based defaults: 0, or 15055 when a model of the type had an error
// (each shown; the other models are still processed).
int SetupMosModels(TemperatureSetup& setup, int modelType, double temperature);
void PrepareMosModelCaps(TemperatureSetup& setup, int modelType);
void ConvertMosModelUnits(TemperatureSetup& setup, int modelType);
// Every MOSFET's working geometry from its instance text, the model and the options.
void DefaultMosGeometry(TemperatureSetup& setup);

// ---- instance pass -------------------------------------------------------------------------------
// The multiplier and the four series conductances of every MOSFET.
void SetupMosSeriesConductances(TemperatureSetup& setup);
// The row and column terminal of each stamp: drain, gate, source, bulk, then
// the prime nodes in the same order.
constexpr uint32_t kMosStampCount = 32;
enum MosTerminal : uint8_t { kTD, kTG, kTS, kTB, kTDp, kTGp, kTSp, kTBp };
using MosStampTable = uint8_t[kMosStampCount][2];
// The order of levels 1 to 5.
inline constexpr MosStampTable kMosStampTerminals = {
    {kTDp, kTSp}, {kTSp, kTDp}, {kTDp, kTDp}, {kTSp, kTSp}, {kTD, kTD},   {kTGp, kTGp}, {kTGp, kTG},  {kTG, kTGp},
    {kTG, kTG},   {kTS, kTS},   {kTBp, kTBp}, {kTBp, kTB},  {kTB, kTBp},  {kTB, kTB},   {kTDp, kTDp}, {kTSp, kTSp},
    {kTD, kTDp},  {kTGp, kTBp}, {kTGp, kTDp}, {kTGp, kTSp}, {kTS, kTSp},  {kTBp, kTDp}, {kTBp, kTSp}, {kTDp, kTSp},
    {kTDp, kTD},  {kTBp, kTGp}, {kTDp, kTGp}, {kTSp, kTGp}, {kTSp, kTS},  {kTDp, kTBp}, {kTSp, kTBp}, {kTSp, kTDp},
};
// The order of BSIM3: the last ten differ.
inline constexpr MosStampTable kBsim3StampTerminals = {
    {kTDp, kTSp}, {kTSp, kTDp}, {kTDp, kTDp}, {kTSp, kTSp}, {kTD, kTD},   {kTGp, kTGp}, {kTGp, kTG},  {kTG, kTGp},
    {kTG, kTG},   {kTS, kTS},   {kTBp, kTBp}, {kTBp, kTB},  {kTB, kTBp},  {kTB, kTB},   {kTDp, kTDp}, {kTSp, kTSp},
    {kTD, kTDp},  {kTGp, kTBp}, {kTGp, kTDp}, {kTGp, kTSp}, {kTS, kTSp},  {kTBp, kTGp}, {kTBp, kTDp}, {kTBp, kTSp},
    {kTDp, kTD},  {kTDp, kTGp}, {kTDp, kTBp}, {kTDp, kTSp}, {kTSp, kTGp}, {kTSp, kTS},  {kTSp, kTBp}, {kTSp, kTDp},
};

// The matrix entries of a MOSFET and its prime nodes in the table's order,
// those off ground only (the record's stamp mask says which of the 32): 0, or
// the failure of the first that could not be made.
int ReserveMosfetEntries(EntryList& entries, MosfetRecord& r, const MosStampTable& table = kMosStampTerminals);

// The stamp mask of a device whose terminals in `grounded` (bit per
// MosTerminal) are node 0.
constexpr uint32_t MosStampMask(uint32_t grounded, const MosStampTable& table = kMosStampTerminals) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kMosStampCount; ++i)
        if (!(grounded >> table[i][0] & 1) && !(grounded >> table[i][1] & 1)) mask |= uint32_t{1} << i;
    return mask;
}

template <uint32_t Mask, size_t... I>
inline void StampMosfetFixed(EntryCursor& cursor, const double (&stamps)[kMosStampCount],
                             std::index_sequence<I...>) {
    ((Mask >> I & 1 ? cursor.Stamp(stamps[I]) : void()), ...);
}
// Stamps the values of the mask's positions, in order, at the cursor. The
// usual masks (nothing grounded; source and bulk grounded, with or without
// a source resistance) are unrolled: a walk over the bits costs more than
// the stamps it saves.
template <const MosStampTable& Table = kMosStampTerminals>
inline void StampMosfet(EntryCursor& cursor, uint32_t mask, const double (&stamps)[kMosStampCount]) {
    constexpr uint32_t kNone = MosStampMask(0, Table);
    constexpr uint32_t kSourceBulk = MosStampMask(1u << kTS | 1u << kTSp | 1u << kTB | 1u << kTBp, Table);
    constexpr uint32_t kBulkOuterSource = MosStampMask(1u << kTS | 1u << kTB | 1u << kTBp, Table);
    const auto seq = std::make_index_sequence<kMosStampCount>();
    switch (mask) {
    case kNone: StampMosfetFixed<kNone>(cursor, stamps, seq); return;
    case kSourceBulk: StampMosfetFixed<kSourceBulk>(cursor, stamps, seq); return;
    case kBulkOuterSource: StampMosfetFixed<kBulkOuterSource>(cursor, stamps, seq); return;
    default:
        for (; mask != 0; mask &= mask - 1) cursor.Stamp(stamps[__builtin_ctz(mask)]);
    }
}

// As StampMosfet, but the positions in `Zero` (a part of `Mask` whose values
// are exactly zero) are stepped over: an element only ever holds +0.0 or a
// sum, and adding a zero of either sign leaves that unchanged bit for bit.
// `values.At<I>()` gives position I's value, formed only where it is stamped.
template <uint32_t Mask, uint32_t Zero, class Values, size_t... I>
inline void StampMosfetSkipping(EntryCursor& cursor, const Values& values, std::index_sequence<I...>) {
    ((Mask >> I & 1 ? (Zero >> I & 1 ? cursor.Skip() : cursor.Stamp(values.template At<I>())) : void()), ...);
}

// As StampMosfetSkipping, the cursor read once and stepped once: each
// element is found by its place from there, and the additions are the same,
// in the same order. Stamp by stamp through a cursor that lives in the
// simulator state, the compiler wrote the cursor back after every stamp (an
// element's addition might have changed it, as far as it knew): two
// instructions more per stamp.
template <uint32_t Mask, uint32_t Zero, class Values, size_t... I>
inline void StampMosfetSkippingOnce(EntryCursor& cursor, const Values& values, std::index_sequence<I...>) {
    MatrixElement* const* const at = cursor.Ahead();
    constexpr auto slot = [](size_t i) { return std::popcount(Mask & ((uint32_t{1} << i) - 1)); };
    ((Mask >> I & 1 && !(Zero >> I & 1) ? void(at[slot(I)]->Real += values.template At<I>()) : void()), ...);
    cursor.Skip(static_cast<size_t>(std::popcount(Mask)));
}

// The mask of the given positions of a stamp table.
constexpr uint32_t MosStampPositions(std::initializer_list<int> positions) {
    uint32_t bits = 0;
    for (int i : positions) bits |= uint32_t{1} << i;
    return bits;
}

// StampMosfetSkippingOnce for the usual masks of StampMosfet, `Zero` naming
// the table's positions known to be zero: false for any other mask, which
// the caller stamps in full.
template <uint32_t Zero, const MosStampTable& Table = kMosStampTerminals, class Values>
bool StampMosfetUsual(EntryCursor& cursor, uint32_t mask, const Values& values) {
    constexpr uint32_t kNone = MosStampMask(0, Table);
    constexpr uint32_t kSourceBulk = MosStampMask(1u << kTS | 1u << kTSp | 1u << kTB | 1u << kTBp, Table);
    constexpr uint32_t kBulkOuterSource = MosStampMask(1u << kTS | 1u << kTB | 1u << kTBp, Table);
    const auto seq = std::make_index_sequence<kMosStampCount>();
    switch (mask) {
    case kNone: StampMosfetSkippingOnce<kNone, kNone & Zero>(cursor, values, seq); return true;
    case kSourceBulk: StampMosfetSkippingOnce<kSourceBulk, kSourceBulk & Zero>(cursor, values, seq); return true;
    case kBulkOuterSource:
        StampMosfetSkippingOnce<kBulkOuterSource, kBulkOuterSource & Zero>(cursor, values, seq);
        return true;
    default: return false;
    }
}

// Levels 1-3 at their device temperature: 0, or 15055 after a channel length
// or width that is not positive was reported (no later instance is set up).
int SetupMosAtTemperature(TemperatureSetup& setup);

// ---- channel equations ---------------------------------------------------------------------------

// What one evaluation of the channel gives, in the n-channel sense and the
// normal mode (vds >= 0).
struct MosChannel {
    double current = 0;
    double gm = 0, gds = 0, gmbs = 0;
    double von = 0, vdsat = 0;
    int condition = 3;
};
// The drain current of the record's level at vbs, vgs, vds (vds >= 0) from the
// values the set-up at temperature left in the record and its model.
MosChannel EvaluateMosChannel(const MosfetRecord& record, double vbs, double vgs, double vds);
// Level 3 as EvaluateMosChannel gives it on a processor without 256-bit
// vectors (which it takes where there are some): the same numbers to the bit.
MosChannel EvaluateMosLevel3Scalar(const MosfetRecord& record, double vbs, double vgs, double vds);
// Finds the record's level 3 factors from its model and geometry; the set-up
// at temperature calls it once the effective length and width are known.
void SetMosLevel3Terms(MosfetRecord& record);
// The same for level 1 (or 0) from the model's values and the record's derived
// ones, which needs neither the geometry nor the thermal voltage: the load
// holds the polarity. Inline: the load's call passed the result through memory.
inline MosChannel MosLevel1Channel(const double* m, const double* derived, double polarity, double vbs, double vgs,
                                   double vds) {
    const double phi = derived[kMosSurfacePotential];
    const double beta = derived[kMosBeta];
    const double gamma = m[kMpGamma];
    const double lambda = m[kMpLambda];
    const auto guarded = [](double x) { return x > 0 ? std::sqrt(x) : 0.001; };
    double sarg;
    if (vbs <= 0) {
        sarg = guarded(phi - vbs);
    } else {
        // guarded(phi), found once by the set-up at temperature: a source
        // tied to its bulk sits here, at +1e-10, load after load, and the
        // square root stood first in the chain that every result waits for.
        const double s = derived[kMosSurfaceRoot];
        sarg = std::max(0.0, s - vbs / (2.0 * s));
    }
    MosChannel out;
    out.von = polarity * derived[kMosBuiltIn] + gamma * sarg;
    const double vgst = vgs - out.von;
    out.vdsat = std::max(vgst, 0.0);
    const double arg = sarg > 0 ? gamma / (2.0 * sarg) : 0.0;
    if (vgst <= 0) {
        out.condition = 3;
        return out;
    }
    const double betap = beta * (1.0 + lambda * vds);
    if (vgst <= vds) {
        out.current = 0.5 * betap * vgst * vgst;
        out.gm = betap * vgst;
        out.gds = 0.5 * lambda * beta * vgst * vgst;
        out.condition = 1;
    } else {
        out.current = betap * vds * (vgst - 0.5 * vds);
        out.gm = betap * vds;
        out.gds = betap * (vgst - vds) + lambda * beta * vds * (vgst - 0.5 * vds);
        out.condition = 6;
    }
    out.gmbs = out.gm * arg;
    return out;
}

// A bulk junction as an ideal diode: its current and conductance at v
// (GMIN in parallel; the exponent stops at 300).
void MosBulkDiode(double v, double satCur, double vt, double gmin, double& current, double& conductance);
// The depletion (and transit-time) charge of a bulk junction and its
// capacitance at v, from its zero-bias bottom and sidewall capacitances and
// the forward-bias coefficients f = {f2, f3, f4} used above `threshold`.
void MosBulkCharge(double v, double zero, double sidewall, const double* f, double threshold, double pb, double mj,
                   double mjsw, double tt, double current, double conductance, double& charge, double& capacitance);
// Both bulk junctions of a level 1-3 record, the source one at vbs and the
// drain one at vbd, from the record's currents and conductances: the charges,
// and the capacitances in the record. The usual pair is made two at a time,
// the same numbers to the bit as MosBulkCharge one by one.
void MosBulkCharges(MosfetRecord& record, double vbs, double vbd, double& qbs, double& qbd);
// One graded part of a junction's depletion charge over PB:
// cap * (1 - arg * sarg) / (1 - grading), with sarg = arg^-grading. A part
// without capacitance is 0, and a grading of exactly 1 (a value that missed the
// set-up's clamp) takes the power law's limit -cap * ln(arg) instead of
// dividing zero by zero.
double GradedDepletionCharge(double cap, double arg, double sarg, double grading);

// The terminal voltages of a MOSFET in the n-channel sense.
struct MosBias {
    double vbs, vbd, vgs, vds, vgd, vgb;
};
struct SimulatorState;
struct StateVectors;
// The gate companion conductances of a time step.
struct MosGateCompanion {
    double gcgs = 0, gcgd = 0, gcgb = 0;
};
// Integrates the three gate charges (blocks base to base + 2) into their
// companion models while the time loop runs, and adds the record's
// equivalent currents (channel, junctions, gate) to the right-hand side at
// its inner nodes: the companion conductances, which the stamps add.
MosGateCompanion MosGateCompanionAndRhs(SimulatorState& state, MosfetRecord& record, const StateVectors& states,
                                        int32_t base, double polarity, double current, double capgs, double capgd,
                                        double capgb, const MosBias& bias);
// The terminal currents and powers of a record whose charge blocks from
// `base` are gate-source, gate-drain, gate-bulk, bulk-drain and bulk-source
// (`evaluated`: the load evaluated the device; otherwise the kept values),
// added to the circuit's totals. `rds` is a drain-source conductance.
void MosTerminalResults(SimulatorState& state, MosfetRecord& record, const StateVectors& states, int32_t base,
                        double polarity, double rds, double current, const MosBias& bias, bool evaluated);
// Moves the record's present voltages into its history at an accepted time
// point: false when this point was already moved.
bool ShiftMosVoltageHistory(const SimulatorState& state, MosfetRecord& record);

// The Meyer half capacitances (gate-source, gate-drain, gate-bulk).
struct MeyerHalves {
    double gs, gd, gb;
};
// (Inline: every evaluated load of a device with oxide capacitance asks.)
inline MeyerHalves MeyerCapacitances(double vgs, double vgd, double von, double vdsat, double phi, double cox) {
    const double vgst = vgs - von;
    if (vgst <= -phi) return {0.0, 0.0, cox / 2.0};
    if (vgst <= -phi / 2.0) return {0.0, 0.0, -vgst * cox / (2.0 * phi)};
    if (vgst <= 0) return {vgst * cox / (1.5 * phi) + cox / 3.0, 0.0, -vgst * cox / (2.0 * phi)};
    const double vds = vgs - vgd;
    if (vdsat <= vds) return {cox / 3.0, 0.0, 0.0};
    const double d = 2.0 * vdsat - vds;
    const double ratio = (vdsat - vds) / d;
    const double sat = vdsat / d;
    return {cox * (1.0 - ratio * ratio) / 3.0, cox * (1.0 - sat * sat) / 3.0, 0.0};
}

// The small-signal values of a MOSFET in the level 1 form: its terminals and
// inner nodes, the mode, the susceptances (capacitances times omega), the
// conductances of the channel and the junctions, and the lead conductances.
struct MosAcValues {
    int32_t g, d, s, b, gp, dp, sp, bp;
    double xnrm, xrev;
    double xgs, xgd, xgb, xbd, xbs;
    double gm, gds, gmbs, gbd, gbs;
    double gg, gd, gs, gb;  // series conductances
};
// Those of a record at omega, with its intrinsic gate capacitances (the
// overlap capacitances are added).
MosAcValues MosAcValuesOf(const MosfetRecord& record, double omega, double cgs, double cgd, double cgb);
class AcStamps;
// Stamps them into the complex matrix.
void StampMosAc(AcStamps& ac, const MosAcValues& values);
// The result pass of those stamps: the record's small-signal power terms and
// terminal currents from the solution.
void ResultMosAc(AcStamps& ac, MosfetRecord& record, const MosAcValues& values);

// ---- engine row ------------------------------------------------------------------------------------

class AcKindLoads;
class DeviceKindFacets;
class DeviceKindLoads;
class NoiseKindSources;
// The reserve (32 entries per device) and the load of the MOSFET row.
DeviceKindLoads* MosfetKindLoads();
// The same, kept to the baseline processor's instructions where the load
// would take wider ones: the same numbers to the bit.
DeviceKindLoads* MosfetKindLoadsPlain();
// The small-signal load of levels 1-3 (devices/mos_ac.cpp); a circuit with a
// MOSFET of another level fails the load with 15090 until that level has one.
AcKindLoads& MosfetAcLoads();
// The noise sources of levels 1-3 (devices/mos_noise.cpp).
NoiseKindSources& MosfetNoiseSources();
// The noise equation selector of a level 1-3 MOSFET model: NLEV truncated,
// and 2 when the model leaves it unset or outside 0-3.
int MosfetNoiseLevelOf(const ModelRecord* model);

// The channel noise of a level 1-3 MOSFET at its bias point, as a power
// spectral density in A^2/Hz: the thermal and the flicker part at `frequency`
// (Hz, above 0) for noise level `nlev`.
struct MosfetChannelNoise {
    double thermal = 0.0;
    double flicker = 0.0;
};
MosfetChannelNoise MosfetLevelChannelNoise(const MosfetRecord& record, int nlev, double frequency);
// The SPICE-style laws of a noise level (NLEV 0-3) at a MOSFET's bias point,
// which every MOSFET family may choose: the thermal part from gm (NLEV 3, where
// the family allows, from the gate drive and the gain factor) and the
// flicker part from KF, AF and the current or gm.
struct MosfetNoisePoint {
    int nlev = 2;
    bool nlevThreeThermal = false;  // NLEV 3 changes the thermal law
    double kelvin = 0, cox = 0, kf = 0, af = 1, gdsnoi = 1;
    double gm = 0, id = 0, leff = 0, weff = 0;
    // For NLEV 3, in the n-channel sense of the present mode.
    double vgs = 0, vth = 0, vds = 0, vdsat = 0, beta = 0;
};
MosfetChannelNoise MosfetNoiseLevelLaws(const MosfetNoisePoint& point, double frequency);
const DeviceKindFacets& MosfetKindFacets();
// The kind's facets with its messages, registered at start-up (devices/loads.cpp).
struct DeviceKindSide;
DeviceKindSide MosfetKindSide();

// std::fmax without the library call the convergence tests paid on every
// load: the larger of two numbers, and the other where one is not a number.
inline double MosLarger(double a, double b) { return a >= b || std::isnan(b) ? a : b; }
