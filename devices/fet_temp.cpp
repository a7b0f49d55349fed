// JFET (NJF, PJF) and GaAsFET models at temperature. Both families keep every
// temperature value in the model; their instances read them from there.
#include <algorithm>
#include <cmath>

#include "devices/families.h"
#include "devices/fet_load.h"
#include "devices/kindside.h"
#include "models/modelstmt.h"

namespace {

// The set-up works in place: the load later reads IS, BETA, VTO, PB and the capacitances from
// these same slots, by then moved to the device temperature. RD and RS change meaning on the way,
// from resistance to conductance.
enum JfetParam : int {
    kJVto = models::kJfI_vto,
    kJBeta = models::kJfI_beta,
    kJIs = models::kJfI_is,
    kJRd = models::kJfI_rd,
    kJRs = models::kJfI_rs,
    kJCgd = models::kJfI_cgd,
    kJCgs = models::kJfI_cgs,
    kJM = models::kJfI_m,
    kJPb = models::kJfI_pb,
    kJFc = models::kJfI_fc,
    kJVtotc = models::kJfI_vtotc,
    kJBetatce = models::kJfI_betatce,
    kJXti = models::kJfI_xti,
    kJAf = models::kJfI_af,
    kJTMeasured = models::kJfI_tMeasured,
    kJTdev = kJfetSlotTdev,
    kJVt = kJfetSlotVt,
    kJCapV = kJfetSlotCapCoefficients,
    kJCapS = kJfetSlotCapCoefficients + 1,
    kJCapQ = kJfetSlotCapCoefficients + 2,
    kJVcrit = kJfetSlotVcrit,
};

// Same numbering as GaasfetSlot in devices/fet_load.cpp, so the two lists must change together.
// kGCapV, kGCapS and kGCapQ have to stay adjacent, because the load passes them on as one array.
enum GaasfetParam : int {
    kGVto = 1,
    kGBeta = 3,
    kGRg = 10,
    kGRd = 11,
    kGRs = 12,
    kGIs = 13,
    kGN = 14,
    kGM = 15,
    kGVbi = 16,
    kGCgd = 17,
    kGCgs = 18,
    kGFc = 20,
    kGEg = 23,
    kGXti = 24,
    kGVtotc = 25,
    kGBetatce = 26,
    kGTrg1 = 27,
    kGTrd1 = 28,
    kGTrs1 = 29,
    kGAf = 31,
    kGTMeasured = 32,
    kGTdev = 36,
    kGVt = 37,
    kGCapV = 38,
    kGCapS = 39,
    kGCapQ = 40,
    kGVcrit = 41,
};

// The capacitance update of both gate junctions against one nominal potential:
// the potential ends at its temperature value, each capacitance is scaled once.
JunctionTemperature UpdateGateJunctions(double* values, int pb, int cgd, int cgs, double grading, double tdev,
                                        double tnom) {
    const double nominal = values[pb];
    UpdateJunctionForTemperature(values, pb, cgd, grading, tdev, tnom);
    // The first call has already moved the potential. Without this reset the second would take the
    // moved value for the nominal one and shift it again.
    values[pb] = nominal;
    return UpdateJunctionForTemperature(values, pb, cgs, grading, tdev, tnom);
}

void RescaleGate(double* values, double before, double after, int slotA, int slotS, int slotQ) {
    if (before <= 0) return;
    const double r = after / before;
    values[slotA] *= r;
    values[slotS] /= r;
    values[slotQ] *= r;
}

void ScaleBetaAndThreshold(double* values, int beta, int betatce, int vto, int vtotc, double delta) {
    if (values[betatce] != 0) values[beta] *= std::pow(1.01, values[betatce] * delta);
    if (values[vtotc] != 0) values[vto] += values[vtotc] * delta;
}

constexpr int kJfetTypes[] = {kModelNjf, kModelPjf};

}  // namespace

// ---- JFET ------------------------------------------------------------------------------------

void ClampJfetModel(const TemperatureSetup& setup, double* values) {
    if (IsUnsetValue(values[kJTMeasured])) values[kJTMeasured] = setup.Options().tnom;
    // The gate charge of the load divides by 1 - M, as it does for diodes and
    // bipolar junctions.
    values[kJM] = ClampGrading(values[kJM]);
    values[kJAf] = std::max(values[kJAf], 0.1);
    // The depletion law contains 1 - V / PB, which would reach zero at V = FC * PB if FC were 1;
    // the cap keeps it at 0.05 or more.
    values[kJFc] = std::min(values[kJFc], 0.95);
}

void PrepareJfetModel(const TemperatureSetup& setup, double* values) {
    // Resistance and conductance share one slot, so a second conversion would invert the value
    // back: 2 ohm becomes 0.5 S, and 0.5 would become 2 again.
    if (!setup.modelValuesConverted) {
        const double rmin = setup.Options().rmin;
        values[kJRd] = ResistanceToConductance(values[kJRd], rmin);
        values[kJRs] = ResistanceToConductance(values[kJRs], rmin);
    }
    DepletionCapCoefficients(values, values[kJFc], values[kJPb], 0.5, kJFc, kJCapV, kJCapS, kJCapQ);
}

// The order matters: PB is saved before the junction update overwrites it, and IS is moved before
// the critical voltage is derived from it. The scaling is in place, so each call must start from
// nominal values; a second run on its own result would apply the BETA and IS factors twice.
void SetupJfetModelAtTemperature(const TemperatureSetup& setup, ModelRecord* model) {
    double* values = model->Values;
    const double tdev = ResolveModelTemperature(setup, model, kJTMeasured);
    values[kJTdev] = tdev;
    const double pbBefore = values[kJPb];
    const JunctionTemperature t =
        UpdateGateJunctions(values, kJPb, kJCgd, kJCgs, values[kJM], tdev, values[kJTMeasured]);
    ScaleBetaAndThreshold(values, kJBeta, kJBetatce, kJVto, kJVtotc, t.delta);
    values[kJVt] = t.vt;
    // The fixed 1.0 and 1.11 stand where the GaAsFET set-up passes the model's own N and EG.
    values[kJIs] *= SaturationCurrentFactor(t.ratio, 1.0, t.vt, 1.11, values[kJXti]);
    RescaleGate(values, pbBefore, values[kJPb], kJFc, kJCapS, kJCapQ);
    values[kJVcrit] = CriticalVoltage(t.vt, values[kJIs]);
    values[kJRd] = ClampConductance(setup, values[kJRd]);
    values[kJRs] = ClampConductance(setup, values[kJRs]);
}

void ClampJfetModels(TemperatureSetup& setup) {
    for (int type : kJfetTypes)
        ForEachModelOfType(setup, type, [&](ModelRecord* m) { ClampJfetModel(setup, m->Values); });
}

void PrepareJfetModels(TemperatureSetup& setup) {
    for (int type : kJfetTypes)
        ForEachModelOfType(setup, type, [&](ModelRecord* m) { PrepareJfetModel(setup, m->Values); });
}

void SetupJfetModelsAtTemperature(TemperatureSetup& setup) {
    for (int type : kJfetTypes)
        ForEachModelOfType(setup, type, [&](ModelRecord* m) { SetupJfetModelAtTemperature(setup, m); });
}

// ---- GaAsFET -----------------------------------------------------------------------------------

void ClampGaasfetModel(double* values) {
    values[kGM] = ClampGrading(values[kGM]);
    values[kGAf] = std::max(values[kGAf], 0.1);
    values[kGFc] = std::min(values[kGFc], 0.95);
}

void PrepareGaasfetModel(const TemperatureSetup& setup, double* values) {
    if (!setup.modelValuesConverted) {
        const double rmin = setup.Options().rmin;
        for (int index : {kGRd, kGRs, kGRg}) values[index] = ResistanceToConductance(values[index], rmin);
    }
    DepletionCapCoefficients(values, values[kGFc], values[kGVbi], 0.5, kGFc, kGCapV, kGCapS, kGCapQ);
}

// Follows the JFET's scheme, with N and EG taken from the model and a temperature coefficient for
// each of the three series resistances. VBI is saved first, because RescaleGate needs it both
// before and after the update.
void SetupGaasfetModelAtTemperature(const TemperatureSetup& setup, ModelRecord* model) {
    double* values = model->Values;
    const double tdev = ResolveModelTemperature(setup, model, kGTMeasured);
    values[kGTdev] = tdev;
    const double vbiBefore = values[kGVbi];
    const JunctionTemperature t =
        UpdateGateJunctions(values, kGVbi, kGCgd, kGCgs, values[kGM], tdev, values[kGTMeasured]);
    values[kGVt] = t.vt;
    values[kGIs] *= SaturationCurrentFactor(t.ratio, values[kGN], t.vt, values[kGEg], values[kGXti]);
    RescaleGate(values, vbiBefore, values[kGVbi], kGFc, kGCapS, kGCapQ);
    values[kGVcrit] = CriticalVoltage(t.vt, values[kGIs]);
    ScaleBetaAndThreshold(values, kGBeta, kGBetatce, kGVto, kGVtotc, t.delta);
    // A temperature factor at or below zero would make the conductance infinite
    // or negative; such a series resistance is left at its nominal value.
    const auto scale = [&](int slot, int tc) {
        // The slot holds a conductance, so a resistance that grows by the factor divides it: a
        // coefficient of 0.002 and delta = 50 give 1.1, and 0.5 S becomes about 0.4545. The clamp
        // below runs whether or not the factor was applied.
        const double factor = 1.0 + values[tc] * t.delta;
        if (factor > 0) values[slot] /= factor;
        values[slot] = ClampConductance(setup, values[slot]);
    };
    scale(kGRd, kGTrd1);
    scale(kGRs, kGTrs1);
    scale(kGRg, kGTrg1);
}

void ClampGaasfetModels(TemperatureSetup& setup) {
    ForEachModelOfType(setup, kModelGasfet, [](ModelRecord* m) { ClampGaasfetModel(m->Values); });
}

void PrepareGaasfetModels(TemperatureSetup& setup) {
    ForEachModelOfType(setup, kModelGasfet, [&](ModelRecord* m) { PrepareGaasfetModel(setup, m->Values); });
}

void SetupGaasfetModelsAtTemperature(TemperatureSetup& setup) {
    ForEachModelOfType(setup, kModelGasfet, [&](ModelRecord* m) { SetupGaasfetModelAtTemperature(setup, m); });
}

namespace {

// Clamping goes first because the preparation computes the capacitance coefficients from the
// limited FC. SetupAtTemperature in turn needs the preparation done, since it rescales those
// coefficients and clamps conductances, not resistances.
class ft_JfetSteps final : public DeviceKindSteps {
public:
    int PrepareModels(TemperatureSetup& setup) const override {
        ClampJfetModels(setup);
        PrepareJfetModels(setup);
        return 0;
    }
    int SetupAtTemperature(TemperatureSetup& setup) const override {
        SetupJfetModelsAtTemperature(setup);
        return 0;
    }
};

// Keeps the same order as the JFET steps and for the same reason: limited parameters first, then
// conductances and coefficients, then the move to temperature.
class ft_GaasfetSteps final : public DeviceKindSteps {
public:
    int PrepareModels(TemperatureSetup& setup) const override {
        ClampGaasfetModels(setup);
        PrepareGaasfetModels(setup);
        return 0;
    }
    int SetupAtTemperature(TemperatureSetup& setup) const override {
        SetupGaasfetModelsAtTemperature(setup);
        return 0;
    }
};

}  // namespace

// The returned side holds a pointer to steps, which stays valid because the static object lives
// until the program ends.
DeviceKindSide JfetKindSide() {
    static const ft_JfetSteps steps;
    return {JfetKindFacets(), &steps};
}

DeviceKindSide GaasfetKindSide() {
    static const ft_GaasfetSteps steps;
    return {GaasfetKindFacets(), &steps};
}
