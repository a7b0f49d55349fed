// MOSFET levels 1-3: model preparation, instance geometry and series
// conductances, and the per-instance values at the device temperature.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "compiler/compiled.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/result.h"
#include "devices/families.h"
#include "devices/kindside.h"
#include "devices/mosfets.h"
#include "expr/complex.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// Turns MOSFET model parameters and instance geometry into the values the load reads. The model
// pass fills defaults while parameters are in their entered units (SetupMosModels), limits them
// and derives CJ (PrepareMosModelCaps), then converts them in place (ConvertMosModelUnits). The
// instance pass resets the geometry, applies the multiplier and forms series conductances, and
// finally SetupMosAtTemperature moves each model to its device temperature and fills the records.
// The shared state is the model's value table, whose slots change units and sometimes meaning on
// the way, so the order matters and repeating a conversion corrupts it.
constexpr double kMtOxidePermittivity = 3.45314379969e-11;            // 3.9 * eps0, F/m
constexpr double kMtTwoSiliconPermittivity = 2.0718862798139998e-10;  // F/m
// A million times the F/m value: the factor takes NSUB, still per cm^3 where this constant is
// used, to per m^3.
constexpr double kMtSiliconPermittivityMicro = 1.0359431399069999e-4;
constexpr double kMtSiliconPermittivity = 1.0359431399069999e-10;
constexpr double kMtIntrinsicConcentration = 1.45e16;  // per m^3
constexpr double kMtHalfPiSiliconPermittivity = 1.627255678934287e-10;
constexpr double kMtStaticFeedbackFactor = 8.15e-22;

// clang-format off
const MessageRow kMtMosMessageRows[] = {
    {kMosMsgNsubBelowNi, "%ENSUB must be >= NI in MOSFET model."},
    {kMosMsgToxNotPositive, "%ETOX must be > 0.0 in the MOSFET model."},
    {kMosMsgLeffNotPositive, "%EThe effective channel length is %g. It must be positive."},
    {kMosMsgWeffNotPositive, "%EThe effective channel width is %g. It must be positive."},
};
// clang-format on

bool mt_Set(double value) { return !IsUnsetValue(value); }

int mt_IntegerLevel(double level) {
    return std::fabs(level) < 1e6 ? ClampToInt(level) : 0;  // unset and absurd values: no level
}

template <class Fn>
void mt_ForEachMosfet(TemperatureSetup& setup, Fn&& fn) {
    // The list also holds the BSIM levels, so a callback that reads the level 1-3 table has to
    // test the level itself.
    if (!setup.compiled) return;
    for (PoolItem* item = setup.compiled->devices.lists[kListMosfets].pool.first; item; item = item->next)
        if (item->type != kPoolItemDead) fn(static_cast<MosfetRecord*>(item));
}

bool mt_HasValues(const MosfetRecord* r) { return r->model && r->model->Values; }

// A model error: shown naming the model, the run's time loop told to stop.
int mt_ReportModel(const ModelRecord* model, int code) {
    std::string rows;
    if (model->QualifiedName) rows = std::string("Model:\t") + model->QualifiedName + "\n";
    return ReportCompilerMessage(nullptr, 1, rows.empty() ? nullptr : rows.c_str(), code);
}

// The limit keeps the result finite: exp(350) is about 1e152, so even the product of two such
// values fits a double.
double mt_ClampedExponent(double x) { return std::exp(std::clamp(x, -350.0, 350.0)); }

// The model values of one pass at the device temperature, computed once per model.
struct MosModelAtTemperature {
    double fc = 0.5;  // the forward-bias coefficient itself
    double vt = 0;
    double cj = 0, cjsw = 0;
    double tPhi = 0, tVbi = 0, tVto = 0;
};

// Scales KP, UO, IS, JS, CBD, CBS, PB and PBSW in the model's own table, so a second call on the
// same values would scale them twice; SetupMosAtTemperature keeps the result per model for that
// reason. CJ and CJSW are left alone in the table and their scaled values returned.
MosModelAtTemperature mt_PrepareModel(const TemperatureSetup& setup, ModelRecord* model) {
    double* v = model->Values;
    MosModelAtTemperature out;
    const double pol = MosPolarity(model);
    // The FC slot holds FC * PB since the model pass; the coefficient itself is
    // recovered before PB moves to its temperature value.
    out.fc = v[kMpPb] > 0 ? std::min(v[kMpFc] / v[kMpPb], 0.95) : 0.0;

    if (IsUnsetValue(v[kMpTMeasured])) v[kMpTMeasured] = setup.Options().tnom;
    const double tdev = ResolveModelTemperature(setup, model, kMpTMeasured);
    v[kMpTdev] = tdev;
    const double tk = tdev + kKelvinOffset;
    const double tnk = v[kMpTMeasured] + kKelvinOffset;

    // Gives the offset that relates a junction potential at the given temperature to its value at
    // the reference one. Below, potentials go from the measured temperature to the reference by (x
    // - pbfact1) / fact1 and on to the device temperature by fact2 * x + pbfact; with equal
    // temperatures the two steps cancel.
    const auto pbFactor = [](double kelvin, double& fact, double& vt, double& eg) {
        fact = kelvin / kReferenceTemperature;
        vt = ThermalVoltageAt(kelvin);
        eg = SiliconEnergyGap(kelvin);
        return -2.0 * vt *
               (1.5 * std::log(fact) + kElectronCharge * (1.345444239894147e20 - eg / (2.0 * kBoltzmann * kelvin)));
    };
    double fact1, vtnom, egfet1, fact2, vt, egfet;
    const double pbfact1 = pbFactor(tnk, fact1, vtnom, egfet1);
    const double pbfact = pbFactor(tk, fact2, vt, egfet);
    const double ratio = tk / tnk;
    // The 3/2 power of the ratio: 300 K to 360 K gives 1.2 * 1.095 = 1.315, so a KP of 2e-5 drops
    // to about 1.52e-5.
    const double ratio15 = ratio * std::sqrt(ratio);
    v[kMpKp] /= ratio15;
    v[kMpUo] /= ratio15;

    const double phi = v[kMpPhi];
    const double phio = (phi - pbfact1) / fact1;
    out.tPhi = fact2 * phio + pbfact;
    // The body term at the measured temperature is taken out of VTO, and half the shift of the gap
    // and of PHI added. The next statement puts the body term back with the new PHI, so equal
    // temperatures return VTO itself.
    out.tVbi = v[kMpVto] - pol * v[kMpGamma] * GuardedSqrtPhi(setup, model, phi, tk) +
               0.5 * (egfet1 - egfet + pol * (out.tPhi - phi));
    out.tVto = out.tVbi + pol * v[kMpGamma] * GuardedSqrtPhi(setup, model, out.tPhi, tk);
    v[kMpVt] = vt;
    out.vt = vt;

    const double currentFactor = mt_ClampedExponent(egfet1 / vtnom - egfet / vt);
    v[kMpIs] *= currentFactor;
    v[kMpJs] *= currentFactor;

    const double pb = v[kMpPb];
    const double pbo = (pb - pbfact1) / fact1;
    const double mj = v[kMpMj];
    // Capacitances move in two steps like the potentials: this factor takes them back to the
    // reference temperature with the old PB, and the later one brings them to the device
    // temperature with the new PB. PB must therefore be read before its slot is overwritten. A CBD
    // or CBS of 0 stays 0, which the instance pass takes as not given.
    const double capfact = 1.0 / (1.0 + mj * (4e-4 * (tnk - kReferenceTemperature) - (pb - pbo) / pbo));
    v[kMpCbd] *= capfact;
    v[kMpCbs] *= capfact;
    out.cj = v[kMpCj] * capfact;
    v[kMpPb] = fact2 * pbo + pbfact;
    const double factor = 1.0 + mj * (4e-4 * (tk - kReferenceTemperature) - (v[kMpPb] - pbo) / pbo);
    v[kMpCbd] *= factor;
    v[kMpCbs] *= factor;
    out.cj *= factor;

    const double pbsw = v[kMpPbsw];
    const double pbosw = (pbsw - pbfact1) / fact1;
    const double mjsw = v[kMpMjsw];
    out.cjsw = v[kMpCjsw] / (1.0 + mjsw * (4e-4 * (tnk - kReferenceTemperature) - (pbsw - pbosw) / pbosw));
    v[kMpPbsw] = fact2 * pbosw + pbfact;
    out.cjsw *= 1.0 + mjsw * (4e-4 * (tk - kReferenceTemperature) - (v[kMpPbsw] - pbosw) / pbosw);
    return out;
}

// f2, f3, f4 of one junction: the charge above FC * PB continues the
// depletion charge with matching value and slope.
void mt_JunctionPolynomial(double cz, double czsw, double mj, double mjsw, double pb, double fc, double* f) {
    // FC is at most 0.95 here, so the argument stays at 0.05 or more and the logarithm is finite.
    const double arg = 1.0 - fc;
    const double logArg = std::log(arg);
    const double sarg = mt_ClampedExponent(-mj * logArg);
    const double sargsw = mt_ClampedExponent(-mjsw * logArg);
    const double dc = fc * pb;
    // With f[1] this makes the capacitance f[0] + f[1] * v meet the depletion law at FC * PB. For
    // FC = MJ = 0.5 and no sidewall, f[0] is 0.707 cz and f[1] is 1.414 cz / PB, so at PB / 2 the
    // sum is 1.414 cz, which equals cz * sarg.
    f[0] = (cz * (1.0 - fc * (1.0 + mj)) * sarg + czsw * (1.0 - fc * (1.0 + mjsw)) * sargsw) / arg;
    f[1] = (cz * mj * sarg + czsw * mjsw * sargsw) / (arg * pb);
    // The charge constant: the depletion charge at FC * PB less what the linear and quadratic
    // terms already give there, so the charge has no jump.
    f[2] = pb * (GradedDepletionCharge(cz, arg, sarg, mj) + GradedDepletionCharge(czsw, arg, sargsw, mjsw)) -
           0.5 * f[1] * dc * dc - dc * f[0];
}

}  // namespace

void RegisterMosfetMessages() {
    RegisterMessages(kMtMosMessageRows, static_cast<int>(sizeof(kMtMosMessageRows) / sizeof(kMtMosMessageRows[0])));
}

// ---- model pass --------------------------------------------------------------------------------

int SetupMosModels(TemperatureSetup& setup, int modelType, double temperature) {
    // Converted values have had their process defaults and checks already.
    if (setup.modelValuesConverted) return 0;
    const double tk = temperature + kKelvinOffset;
    const double eg = SiliconEnergyGap(tk);
    int result = 0;
    ForEachModelOfType(setup, modelType, [&](ModelRecord* model) {
        double* v = model->Values;
        const double pol = MosPolarity(model);
        // A local copy per m^3; the slot itself stays per cm^3 until ConvertMosModelUnits.
        const double n = mt_Set(v[kMpNsub]) ? v[kMpNsub] * 1e6 : 0.0;
        // A zero TOX counts as unset. Levels above 1 then get 1e-7, while level 1 skips the
        // process derivation and ends with 0, meaning no oxide capacitance.
        if (v[kMpTox] == 0) v[kMpTox] = kUnsetValue;
        if (!mt_Set(v[kMpLevel]) || v[kMpLevel] == 0) v[kMpLevel] = 1;
        if (!mt_Set(v[kMpTox]) && mt_IntegerLevel(v[kMpLevel]) > 1) v[kMpTox] = 1e-7;
        if (mt_Set(v[kMpTox])) {
            if (v[kMpTox] <= 0) {
                v[kMpTox] = 1;
                mt_ReportModel(model, kMosMsgToxNotPositive);
                result = kResultShown;
            }
            // For TOX = 1e-7 this is 3.45e-4 F/m^2, and with UO = 600 the derived KP is 3.45e-4 *
            // 600 * 1e-4 = 2.07e-5.
            const double cox = kMtOxidePermittivity / v[kMpTox];
            if (!mt_Set(v[kMpKp])) {
                if (!mt_Set(v[kMpUo])) v[kMpUo] = 600;
                v[kMpKp] = cox * v[kMpUo] * 1e-4;
            }
            // The steps inside depend on each other: PHI enters the work function difference, and
            // PHI and GAMMA enter VTO. Values given by the user are kept. An NSUB of 1e15 is 1e21
            // per m^3, so with a thermal voltage of 0.02585 PHI is 2 * 0.02585 * ln(68966) =
            // 0.576.
            if (mt_Set(v[kMpNsub]) && n > kMtIntrinsicConcentration) {
                if (!mt_Set(v[kMpPhi])) {
                    if (!mt_Set(v[kMpTMeasured])) v[kMpTMeasured] = setup.Options().tnom;
                    const double vtm = ThermalVoltageAt(v[kMpTMeasured] + kKelvinOffset);
                    v[kMpPhi] = std::max(2.0 * vtm * std::log(n / kMtIntrinsicConcentration), 0.1);
                }
                if (!mt_Set(v[kMpTpg])) v[kMpTpg] = 1;
                // For an n-channel model TPG 1 cancels the gap terms and leaves 3.25, and TPG -1
                // gives 3.25 + eg; 0 selects the fixed value.
                const double wkf = v[kMpTpg] == 0 ? 3.2 : 3.25 + eg / 2.0 - eg * v[kMpTpg] * pol / 2.0;
                const double wkfs = wkf - (eg / 2.0 + pol * v[kMpPhi] / 2.0 + 3.25);
                if (!mt_Set(v[kMpGamma]))
                    v[kMpGamma] = std::sqrt(kElectronCharge * n * kMtTwoSiliconPermittivity) / cox;
                if (!mt_Set(v[kMpVto])) {
                    if (!mt_Set(v[kMpNss])) v[kMpNss] = 0;
                    // The 1e4 takes NSS, still per cm^2, to the per m^2 of cox.
                    const double vfb = wkfs - v[kMpNss] / cox * kElectronCharge * 1e4;
                    v[kMpVto] = (GuardedSqrtPhi(setup, model, v[kMpPhi], tk) * v[kMpGamma] + v[kMpPhi]) * pol + vfb;
                }
                v[kMpDepletionWidth] = std::sqrt(kMtTwoSiliconPermittivity / (kElectronCharge * n));
            } else if (mt_Set(v[kMpNsub]) && v[kMpNsub] != 0) {
                // With NSUB at 0 the later derivations of CJ and of the level 3 LAMBDA slot, which
                // ask for a positive value, are skipped. An NSUB given as 0 passes without a
                // message.
                v[kMpNsub] = 0;
                mt_ReportModel(model, kMosMsgNsubBelowNi);
                result = kResultShown;
            }
        }
        if (mt_IntegerLevel(v[kMpLevel]) == 3) {
            if (!mt_Set(v[kMpKappa]) || v[kMpKappa] == 0) v[kMpKappa] = 0.2;
            // Level 3 reuses these three slots for other quantities, which ConvertMosModelUnits
            // writes; clearing them drops whatever the user gave.
            v[kMpLambda] = 0;
            v[kMpUcrit] = 0;
            v[kMpUexp] = 0;
        }
        // These plain defaults must come last: set earlier, they would look like given values and
        // stop the process-based ones above.
        for (const auto& [index, value] : {std::pair{kMpGamma, 0.0},
                                           {kMpTox, 0.0},
                                           {kMpKp, 2e-5},
                                           {kMpVto, 0.0},
                                           {kMpPhi, 0.6},
                                           {kMpUo, 600.0},
                                           {kMpNsub, 0.0},
                                           {kMpTpg, 1.0}})
            if (!mt_Set(v[index])) v[index] = value;
    });
    return result;
}

void PrepareMosModelCaps(TemperatureSetup& setup, int modelType) {
    // Values already converted hold FC * PB in the FC slot and NSUB per m^3:
    // clamping or deriving them again would change them.
    if (setup.modelValuesConverted) return;
    ForEachModelOfType(setup, modelType, [&](ModelRecord* model) {
        double* v = model->Values;
        v[kMpAf] = std::max(v[kMpAf], 0.1);
        v[kMpFc] = std::min(v[kMpFc], 0.95);
        // The junction charges divide by 1 - MJ and 1 - MJSW.
        v[kMpMj] = ClampGrading(v[kMpMj]);
        v[kMpMjsw] = ClampGrading(v[kMpMjsw]);
        // CJ is derived when neither CBS nor CJ is given; CBD is not asked. NSUB 1e15 with PB 0.8
        // gives about 1.02e-4 F/m^2.
        if (v[kMpNsub] > 0 && v[kMpCbs] <= 0 && v[kMpCj] <= 0 && v[kMpPb] > 0)
            v[kMpCj] = std::sqrt(kElectronCharge * v[kMpNsub] * kMtSiliconPermittivityMicro / (2.0 * v[kMpPb]));
        if (v[kMpLevel] != 2) v[kMpXqc] = 1;
    });
}

void ConvertMosModelUnits(TemperatureSetup& setup, int modelType) {
    // Converted values (the rebuild after a stepped change) are in the load's
    // units already: every conversion here would apply twice.
    if (setup.modelValuesConverted) return;
    ForEachModelOfType(setup, modelType, [&](ModelRecord* model) {
        double* v = model->Values;
        const double rmin = setup.Options().rmin;
        // From here on the resistance slots hold conductances, RSH included, which is why the
        // series conductances divide by the number of squares.
        for (int index : {kMpRds, kMpRg, kMpRd, kMpRs, kMpRb, kMpRsh})
            v[index] = ResistanceToConductance(v[index], rmin);
        if (v[kMpNeff] == 0) v[kMpNeff] = 1;
        v[kMpNsub] *= 1e6;
        v[kMpNss] *= 1e4;
        v[kMpNfs] *= 1e4;
        const double n = v[kMpNsub];
        if (v[kMpTox] != 0) v[kMpTox] = kMtOxidePermittivity / v[kMpTox];
        const double cox = v[kMpTox];
        v[kMpUo] *= 1e-4;
        const double level = v[kMpLevel];
        // The default has to precede the factor of 100 below: 1e4 becomes 1e6, and with TOX 1e-7
        // the later scaling by permittivity over cox makes it 0.3.
        if (level == 2 && (!mt_Set(v[kMpUcrit]) || v[kMpUcrit] == 0)) v[kMpUcrit] = 1e4;
        if (level != 3) {
            v[kMpUcrit] *= 100;
        } else {
            // KAPPA, THETA and ETA keep their own slots and are copied or scaled into others, but
            // DELTA is rescaled in place.
            v[kMpUtra] = v[kMpKappa];
            v[kMpUcrit] = v[kMpTheta];
            v[kMpDelta] = cox != 0 ? v[kMpDelta] / cox * kMtHalfPiSiliconPermittivity : 0.0;
            v[kMpUexp] = cox != 0 ? v[kMpEta] / cox * kMtStaticFeedbackFactor : 0.0;
            if (n > 0) v[kMpLambda] = kMtTwoSiliconPermittivity / (kElectronCharge * n);
        }
        v[kMpFc] = v[kMpPb] * v[kMpFc];
        // A product of 1 or more is stored as 0.999, which lowers the coefficient recovered later:
        // FC 0.95 with PB 1.2 gives 1.14, and 0.999 / 1.2 returns 0.8325.
        if (v[kMpFc] >= 1) v[kMpFc] = 0.999;
        v[kMpBuiltIn] = v[kMpVto] - GuardedSqrtPhi(setup, model, v[kMpPhi], 0.0) * MosPolarity(model) * v[kMpGamma];
        if (cox != 0 && level != 3) v[kMpUcrit] = v[kMpUcrit] / cox * kMtSiliconPermittivity;
        if (v[kMpIs] <= 0) v[kMpIs] = 1e-14;
    });
}

void DefaultMosGeometry(TemperatureSetup& setup) {
    const GlobalSettingValues& options = setup.Options();
    mt_ForEachMosfet(setup, [&](MosfetRecord* r) {
        // Starting from the nominal values each time keeps the multiplier, applied in place by
        // SetupMosSeriesConductances, from piling up over repeated set-ups.
        r->L = r->nominalL;
        r->W = r->nominalW;
        r->AD = r->nominalAD;
        r->AS = r->nominalAS;
        r->PD = r->nominalPD;
        r->PS = r->nominalPS;
        if (r->level > 3 || !mt_HasValues(r)) return;
        const double* v = r->model->Values;
        if (!r->W.given) r->W.value = 0;
        // The order is instance, model, option. An instance width of 0 counts as not given.
        if (r->W.value == 0) r->W.value = v[kMpW] != 0 ? v[kMpW] : options.defw;
        if (!r->L.given) r->L.value = 0;
        if (r->L.value == 0) r->L.value = v[kMpL] != 0 ? v[kMpL] : options.defl;
        if (r->AD == 0) r->AD = options.defad;
        if (r->AS == 0) r->AS = options.defas;
        // A negative number of squares is replaced by 1, but 0 is kept and means no resistance
        // from RSH.
        if (r->NRD < 0) r->NRD = 1;
        if (r->NRS < 0) r->NRS = 1;
    });
}

// ---- instance pass --------------------------------------------------------------------------------

void SetupMosSeriesConductances(TemperatureSetup& setup) {
    mt_ForEachMosfet(setup, [&](MosfetRecord* r) {
        if (!mt_HasValues(r)) return;
        const double m = r->M;
        // Done before the level test, so BSIM devices are scaled too. It must follow
        // DefaultMosGeometry, and run once for each reset of the geometry.
        if (m != 1) {
            r->W.value *= m;
            r->AD *= m;
            r->AS *= m;
            r->PD *= m;
            r->PS *= m;
        }
        if (r->level > 3) return;  // the BSIM tables keep their conductances elsewhere
        double* v = r->model->Values;
        for (int index : {kMpRg, kMpRds, kMpRd, kMpRs, kMpRb}) v[index] = ClampConductance(setup, v[index]);
        // A conductance given in the model wins over the sheet one. With a sheet conductance of
        // 0.1, 2 squares and M = 3 the result is 3 * 0.1 / 2 = 0.15; 0 means no series element.
        const auto series = [&](int resistance, double squares) {
            if (v[resistance] > 0) return m * v[resistance];
            return squares > 0 ? m * v[kMpRsh] / squares : 0.0;
        };
        r->drainConductance = series(kMpRd, r->NRD);
        r->sourceConductance = series(kMpRs, r->NRS);
        r->gateConductance = series(kMpRg, r->NRG);
        r->bulkConductance = series(kMpRb, r->NRB);
    });
}

int SetupMosAtTemperature(TemperatureSetup& setup) {
    std::unordered_map<const ModelRecord*, MosModelAtTemperature> prepared;
    const bool acRun = CurrentRunState().solver.AnalysisKind == kAnalysisAc;
    int result = 0;
    mt_ForEachMosfet(setup, [&](MosfetRecord* r) {
        // The walk cannot be broken off, so after a reported error the remaining devices return
        // here at once.
        if (result || r->level > 3 || !mt_HasValues(r)) return;
        auto found = prepared.find(r->model);
        // This has to come before the reads below, which expect PB, KP and the currents in the
        // table at the device temperature.
        if (found == prepared.end()) found = prepared.emplace(r->model, mt_PrepareModel(setup, r->model)).first;
        const MosModelAtTemperature& t = found->second;
        const double* v = r->model->Values;
        double* d = ClassicRecord(*r).derived.data();

        // W already includes the multiplier, so the edge loss is multiplied as well: W 10u, WD
        // 0.5u and M 2 give 20u - 2u = 18u, twice the 9u of one device.
        r->weff = r->W.value - 2.0 * r->M * v[kMpWd];
        r->leff = r->L.value - 2.0 * v[kMpLd];
        // A channel without length or width would divide by zero in every
        // load: the set-up stops here, naming the part.
        if (!(r->weff > 0) || !(r->leff > 0)) {
            // The negated comparisons catch NaN too. When both dimensions fail, the width is the
            // one reported.
            const bool width = !(r->weff > 0);
            SchematicObject* part = r->part;
            ReportCompilerMessage(part, part ? PartScope(part) : 1, nullptr,
                                  width ? kMosMsgWeffNotPositive : kMosMsgLeffNotPositive, width ? r->weff : r->leff);
            result = kResultShown;
            return;
        }

        r->tVto = t.tVto;
        r->vt = t.vt;
        r->nvt = v[kMpN] * t.vt;
        d[kMosBuiltIn] = t.tVbi;
        d[kMosSurfacePotential] = t.tPhi;
        // MosLevel1Channel divides by this root for a forward-biased bulk, so the floor of 0.001
        // keeps it from being zero.
        d[kMosSurfaceRoot] = t.tPhi > 0 ? std::sqrt(t.tPhi) : 0.001;
        const double pb = v[kMpPb];
        // Must use the same coefficient and PB as the mt_JunctionPolynomial calls below, or the
        // charge would jump where the junction changes formula.
        d[kMosDepletionThreshold] = t.fc * pb;

        // Both areas are needed: if either is 0, both junctions fall back to IS.
        const bool areaCurrents = v[kMpJs] != 0 && r->AD != 0 && r->AS != 0;
        r->drainVcrit = CriticalVoltage(t.vt, areaCurrents ? v[kMpJs] * r->AD : v[kMpIs]);
        r->sourceVcrit = CriticalVoltage(t.vt, areaCurrents ? v[kMpJs] * r->AS : v[kMpIs]);

        // A total capacitance from the model replaces the one from the area and is not scaled by
        // it; the sidewall part from the perimeter is added in either case.
        r->cbdZero = v[kMpCbd] != 0 ? v[kMpCbd] : t.cj * r->AD;
        r->cbsZero = v[kMpCbs] != 0 ? v[kMpCbs] : t.cj * r->AS;
        r->cbdSidewall = t.cjsw * r->PD;
        r->cbsSidewall = t.cjsw * r->PS;
        mt_JunctionPolynomial(r->cbdZero, r->cbdSidewall, v[kMpMj], v[kMpMjsw], pb, t.fc, d + kMosF2d);
        mt_JunctionPolynomial(r->cbsZero, r->cbsSidewall, v[kMpMj], v[kMpMjsw], pb, t.fc, d + kMosF2s);

        if (areaCurrents) {
            r->drainSatCur = v[kMpJs] * r->AD;
            r->sourceSatCur = v[kMpJs] * r->AS;
            if (v[kMpJssw] != 0) {
                r->drainSatCur += v[kMpJssw] * r->PD;
                r->sourceSatCur += v[kMpJssw] * r->PS;
            }
        } else {
            r->drainSatCur = v[kMpIs];
            r->sourceSatCur = v[kMpIs];
        }

        r->overlapCapGs = r->weff * v[kMpCgso];
        r->overlapCapGd = r->weff * v[kMpCgdo];
        r->overlapCapGb = v[kMpCgbo] * r->leff;
        d[kMosOxideCap] = v[kMpTox] * r->weff * r->leff;
        d[kMosBeta] = r->weff / r->leff * v[kMpKp];
        SetMosLevel3Terms(*r);

        // A held operating point keeps the direction it was solved in; otherwise the device starts
        // in normal mode.
        if (!setup.operatingPointHeld) r->mode = 1.0;
        r->vbsOlder = r->vgsOlder = r->vdsOlder = 0;
        // An AC run leaves the stored half capacitances untouched; other analyses start them from
        // a small nonzero value.
        if (!acRun)
            for (int i = kMosCgsHalf; i <= kMosCgbHalfPrevious; ++i) d[i] = 1e-12;
        r->historyValid = 0;
        r->reversalHold = 0;
    });
    return result;
}

namespace {

// The level 1-3 models and records are set up by the passes themselves: an
// op-amp's input pair writes their models between the MOS steps.
class mos_Steps final : public DeviceKindSteps {
public:
    void RegisterMessages() const override { RegisterMosfetMessages(); }
};

}  // namespace

DeviceKindSide MosfetKindSide() {
    // Static because the returned side keeps a pointer to it after the call ends.
    static const mos_Steps steps;
    return {MosfetKindFacets(), &steps};
}
