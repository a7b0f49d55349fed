// Diode models at temperature. Diode instances keep no temperature values of
// their own: everything lives in the model, shared by all its diodes.
#include <algorithm>
#include <cmath>

#include "devices/diode.h"
#include "devices/families.h"
#include "devices/kindside.h"
#include "models/modelstmt.h"

namespace {

// Brings diode models to their working temperature, in place in each model's value array.
// Preparation clamps the given values first, then derives the capacitance coefficients and fits
// the breakdown voltage. The temperature step scales what preparation left behind, so it has to
// come second. dio_Steps puts both passes, each over the diode models of the set-up, behind the
// interface that DiodeKindSide hands out.
enum DiodeParam : int {
    kDLevel = models::kDiI_level,
    kDIs = models::kDiI_is,
    kDN = models::kDiI_n,
    kDIsr = models::kDiI_isr,
    kDNr = models::kDiI_nr,
    kDIkf = models::kDiI_ikf,
    kDBv = models::kDiI_bv,
    kDIbv = models::kDiI_ibv,
    kDRs = models::kDiI_rs,
    kDCjo = models::kDiI_cjo,
    kDVj = models::kDiI_vj,
    kDM = models::kDiI_m,
    kDFc = models::kDiI_fc,
    kDEg = models::kDiI_eg,
    kDXti = models::kDiI_xti,
    kDTikf = models::kDiI_tikf,
    kDTbv1 = models::kDiI_tbv1,
    kDTbv2 = models::kDiI_tbv2,
    kDTrs1 = models::kDiI_trs1,
    kDTrs2 = models::kDiI_trs2,
    kDAf = models::kDiI_af,
    kDTMeasured = models::kDiI_tMeasured,
    // derived slots
    kDTdev = kDiodeSlotTdev,
    kDVt = kDiodeSlotVt,
    kDCapV = kDiodeSlotCapCoefficients,
    kDCapS = kDiodeSlotCapCoefficients + 1,
    kDCapQ = kDiodeSlotCapCoefficients + 2,
    kDVcrit = kDiodeSlotVcrit,
};

}  // namespace

void ClampDiodeModel(double* values) {
    values[kDM] = ClampGrading(values[kDM]);
    values[kDAf] = std::max(values[kDAf], 0.1);
    values[kDFc] = std::min(values[kDFc], 0.95);
}

void PrepareDiodeModel(const TemperatureSetup& setup, double* values) {
    DepletionCapCoefficients(values, values[kDFc], values[kDVj], values[kDM], kDFc, kDCapV, kDCapS, kDCapQ);
    // The capacitance coefficients above serve every level; the breakdown fit is for LEVEL 1 with
    // a nonzero BV.
    if (values[kDLevel] != 1.0 || values[kDBv] == 0) return;

    // Fits the breakdown voltage so that the breakdown branch passes IBV at BV.
    const GlobalSettingValues& options = setup.Options();
    // The default is written into the model itself, so later readers of the slot see the same
    // temperature.
    if (IsUnsetValue(values[kDTMeasured])) values[kDTMeasured] = options.tnom;
    const double vt = ThermalVoltageAt(values[kDTMeasured] + kKelvinOffset);
    const double is = values[kDIs];
    const double bv = values[kDBv];
    const double ibv = values[kDIbv];
    const double gmin = options.gmin;
    // A zero or negative IS has no logarithm: the fit keeps the stated BV.
    if (is <= 0) return;
    // BV stays as stated when IS * BV / vt already exceeds IBV, or when gmin alone carries IBV and
    // leaves the exponential nothing.
    if (is * bv / vt > ibv || ibv - gmin * bv <= 0) return;
    const double tol = options.reltol * ibv + options.abstol;
    const double a = bv - ibv * values[kDRs];
    // Solves IS * exp((a - x) / vt) + gmin * x = IBV for x, starting with gmin's current at BV.
    // With a = 99.99, IBV = 1e-3, IS = 1e-14 and vt = 0.02585 the logarithm is about 25.3, so x
    // starts near 99.34.
    double x = a - vt * std::log((ibv - gmin * bv) / is);
    for (int i = 0; i < 26; ++i) {
        const double c = ibv - gmin * x;
        if (c <= 0) break;
        x = a - vt * std::log(c / is);
        // The clamp keeps the exponential finite: exp(350) is about 1e152, while a double
        // overflows past about exp(709).
        const double e = std::clamp((bv - x) / vt, -350.0, 350.0);
        if (std::fabs(is * std::exp(e) + gmin * x - ibv) <= tol) break;
    }
    values[kDBv] = x;
}

void SetupDiodeModelAtTemperature(const TemperatureSetup& setup, ModelRecord* model) {
    double* values = model->Values;
    const double tdev = ResolveModelTemperature(setup, model, kDTMeasured);
    values[kDTdev] = tdev;
    // Taken before the update below, which rewrites the VJ slot.
    const double vjBefore = values[kDVj];
    const JunctionTemperature t =
        UpdateJunctionForTemperature(values, kDVj, kDCjo, values[kDM], tdev, values[kDTMeasured]);
    values[kDVt] = t.vt;
    values[kDIs] *= SaturationCurrentFactor(t.ratio, values[kDN], t.vt, values[kDEg], values[kDXti]);
    if (vjBefore > 0) {
        // Rescales the prepared coefficients by the change of VJ instead of deriving them again.
        // From 0.8 to 0.76 r is 0.95: kDFc and kDCapQ shrink by 5%, kDCapS grows by about 5.3%.
        const double r = values[kDVj] / vjBefore;
        values[kDFc] *= r;
        values[kDCapS] /= r;
        values[kDCapQ] *= r;
    }
    // Needs IS already scaled to the device temperature.
    values[kDVcrit] = CriticalVoltage(values[kDN] * t.vt, values[kDIs]);
    // Scales the fitted BV: TBV1 = 1e-3 and a rise of 50 degrees give a factor of 1.05 when TBV2
    // is 0.
    values[kDBv] *= 1.0 + values[kDTbv1] * t.delta + values[kDTbv2] * t.deltaSq;
    values[kDIkf] *= 1.0 + values[kDTikf] * t.delta;
    values[kDIsr] *= SaturationCurrentFactor(t.ratio, values[kDNr], t.vt, values[kDEg], values[kDXti]);
    values[kDRs] *= 1.0 + values[kDTrs1] * t.delta + values[kDTrs2] * t.deltaSq;
    const double rmin = setup.Options().rmin;
    // An RS of exactly zero stays zero; other values at or below rmin, negative ones included, are
    // raised to it.
    if (values[kDRs] != 0 && values[kDRs] <= rmin) values[kDRs] = rmin;
}

void ClampDiodeModels(TemperatureSetup& setup) {
    ForEachModelOfType(setup, kModelDiode, [](ModelRecord* m) { ClampDiodeModel(m->Values); });
}

void PrepareDiodeModels(TemperatureSetup& setup) {
    ForEachModelOfType(setup, kModelDiode, [&](ModelRecord* m) { PrepareDiodeModel(setup, m->Values); });
}

void SetupDiodeModelsAtTemperature(TemperatureSetup& setup) {
    ForEachModelOfType(setup, kModelDiode, [&](ModelRecord* m) { SetupDiodeModelAtTemperature(setup, m); });
}

namespace {

class dio_Steps final : public DeviceKindSteps {
public:
    int PrepareModels(TemperatureSetup& setup) const override {
        ClampDiodeModels(setup);
        PrepareDiodeModels(setup);
        return 0;
    }
    int SetupAtTemperature(TemperatureSetup& setup) const override {
        SetupDiodeModelsAtTemperature(setup);
        return 0;
    }
};

}  // namespace

DeviceKindSide DiodeKindSide() {
    // Static because the returned struct carries its address beyond this call.
    static const dio_Steps steps;
    return {DiodeKindFacets(), &steps};
}
