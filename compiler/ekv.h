// The EKV 2.6 MOSFET (LEVEL 44) on the compiler's side: its kind, the record
// block every instance carries, and the preparation of model and instance
// that both the compiler (which decides the internal nodes) and the set-up at
// temperature run.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/devicekind.h"
#include "compiler/mosfet_record.h"

struct GlobalSettingValues;

// Parameter indices of the EKV model rows (table order) and the two derived slots.
enum EkvParam : int {
    kEkvLevel, kEkvTnom, kEkvVto, kEkvKp, kEkvGamma, kEkvPhi, kEkvCox, kEkvXj, kEkvTheta, kEkvUcrit,
    kEkvDw, kEkvDl, kEkvLambda, kEkvWeta, kEkvLeta, kEkvIba, kEkvIbb, kEkvIbn, kEkvTcv, kEkvBex,
    kEkvUcex, kEkvIbbt, kEkvSatlim, kEkvKf, kEkvAf, kEkvIs, kEkvJs, kEkvJsw, kEkvN, kEkvCbd,
    kEkvCbs, kEkvCj, kEkvCjsw, kEkvMj, kEkvMjsw, kEkvFc, kEkvPb, kEkvPbsw, kEkvTt, kEkvCgso,
    kEkvCgdo, kEkvCgbo, kEkvRd, kEkvRs, kEkvRsh, kEkvRsc, kEkvRdc, kEkvXti, kEkvTr1, kEkvTr2,
    kEkvNlevel, kEkvEkvint, kEkvQ0, kEkvLk, kEkvE0, kEkvTMeasured, kEkvTAbs, kEkvTRelGlobal, kEkvTRelLocal, kEkvScalm,
    kEkvXqc, kEkvTox, kEkvNsub, kEkvUo, kEkvVfb, kEkvAvto, kEkvAgamma, kEkvAkp, kEkvEkvdyn, kEkvVmax,
    kEkvHdif, kEkvLdif, kEkvRg, kEkvRgsh, kEkvRb, kEkvRbsh, kEkvNlev, kEkvGdsnoi, kEkvLd, kEkvAcm,
    kEkvUpdate, kEkvWmlt, kEkvCjgate, kEkvL, kEkvW,
    kEkvSlotType,               // +1 NMOS row, -1 PMOS row
    kEkvSlotDeviceTemperature,  // degrees Celsius
    kEkvValueCount
};
static_assert(kEkvSlotType == 85);

// Silicon permittivity (F/m) and k/q (V/K) of the EKV laws.
constexpr double kEkvEpsSi = 1.03594314e-10;
constexpr double kEkvBoltzmannOverQ = 8.617086918058125e-5;

// What an EKV instance keeps beside the MOSFET record's common fields: its
// own instance values, the values of the preparation and the set-up at
// temperature, and the operating point the load leaves for the AC load and
// the noise. Belongs to the instance; instances of one model share nothing.
struct EkvBlock {
    // Instance values (NP from M; NS, SCALE and GEO at their defaults unless set).
    double np = 1, ns = 1, scale = 1;
    int32_t geo = 0;
    bool nrdGiven = false, nrsGiven = false, tempGiven = false;
    double kelvin = 300.15;  // the instance temperature
    // Preparation.
    double mismatch = 0;  // 1/sqrt(Weff Leff)
    double gamma = 0;     // the model's GAMMA plus the AGAMMA mismatch term
    double narrowFactor = 0, shortFactor = 0;
    double rsT = 0, rdT = 0, rshT = 0, rscT = 0, rdcT = 0;
    // At temperature.
    double kpT = 0, vtoT = 0, phiT = 0, ucritT = 0, ibbT = 0;
    double isT = 0, jsT = 0, jswT = 0, pbT = 0, cbdT = 0, cbsT = 0, cjT = 0, cjswT = 0;
    double rgT = 0, rbT = 0, rgshT = 0, rbshT = 0;
    double depletionThreshold = 0;  // FC * PB
    std::array<double, 3> fd{}, fs{};  // forward-bias coefficients f2, f3, f4 of drain and source
    double drainArea = 0, drainPerimeter = 0, sourceArea = 0, sourcePerimeter = 0;
    // Operating point (n-channel sense, the mode of the last evaluation).
    double If = 0, ir = 0, irprime = 0, isub = 0, nSlope = 1, tau = 0, vp = 0, vth = 0, vdsat = 0;
    double vgeff = 0, vgprime = 0, vgstar = 0, gms = 0, beta = 0, id = 0;
    double cgsHalf = 0, cgdHalf = 0, cgbHalf = 0;  // intrinsic capacitances / 2
    double qbd = 0, qbs = 0;
    // In the inner nodes' order gate, drain, source, bulk (n-channel sense):
    // the substrate current's derivatives by the node voltages, and the
    // gate's charges against source, drain and bulk (minus those terminals'
    // charges, overlaps included) with their derivatives.
    std::array<double, 4> isubSlopes{};
    std::array<double, 3> gateCharges{};
    std::array<std::array<double, 4>, 3> gateChargeSlopes{};
};

// The mode of the preparation: the compiler's (which decides the internal
// nodes) or the run's at every set-up.
enum class EkvPrepareMode { kCompile, kRun };

// Whether a model type is one of the two EKV rows.
bool IsEkvModelType(int modelType);

// Prepares the instance (and, with `prepareModel`, the model values in
// place): the defaults of what the statement leaves out, the intrinsic values
// derived from the process values, the effective size and the mismatch and
// charge-sharing factors, the device temperature and the series resistances
// at it. `temperature` in degrees Celsius. In compile mode the model values
// are read from a scratch copy and only the instance changes.
void PrepareEkvInstance(MosfetRecord& record, double* values, const uint8_t* given, bool prepareModel,
                        EkvPrepareMode mode, double temperature, const GlobalSettingValues& options);
// The device temperature (deg C) of the model at the run temperature; writes
// the model's slot and, unless the instance has its own, its kelvin.
double EkvDeviceTemperature(MosfetRecord& record, double* values, const uint8_t* given, double temperature);
// The drain (or source) series resistance at the instance temperature, ohms.
double EkvSeriesResistance(MosfetRecord& record, double* values, const uint8_t* given, bool drain);

// The kind of the LEVEL 44 records: MOSFET records with an EKV block, in a
// list, a load row and a small-signal place of their own.
const DeviceKindOf<MosfetRecord>& EkvDeviceKind();
