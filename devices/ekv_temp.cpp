// EKV MOSFETs at their device temperature: the run's preparation of model and
// instance, then the temperature laws of the threshold, the transconductance,
// the surface and junction potentials, the critical field and the substrate
// current, the junction geometry by area calculation method with its
// capacitances and saturation currents, and the four lead conductances.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "compiler/compiled.h"
#include "compiler/ekv.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/messages.h"
#include "core/result.h"
#include "devices/ekv.h"
#include "devices/kindside.h"
#include "devices/mosfets.h"
#include "models/modelstmt.h"

namespace {

// Numbers and texts are paired by kEkvMessageRows, so a new number needs its row there too.
// et_ReportSize supplies the model name that fills %s.
enum EkvMessage : int {
    kEkvMsgWidth = 14561,   // "%E%s: effective channel width less than zero"
    kEkvMsgLength = 14562,  // "%E%s: effective channel length less than zero"
};

// clang-format off
const MessageRow kEkvMessageRows[] = {
    {kEkvMsgWidth, "%E%s: effective channel width less than zero"},
    {kEkvMsgLength, "%E%s: effective channel length less than zero"},
};
// clang-format on

double et_EnergyGap(double kelvin) { return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0); }

// A model without a Given array counts as having nothing given, so callers fall through to their
// defaults.
bool et_Given(const ModelRecord* model, int index) { return model->Given && model->Given[index] != 0; }

struct et_Junction {
    double area = 0, perimeter = 0;
};

// The effective area and perimeter of a junction by ACM.
et_Junction et_Geometry(const MosfetRecord& r, const double* v, double a, double p, bool aGiven, bool pGiven) {
    const EkvBlock& e = *r.ekv;
    // Total effective width of the np parallel devices. With np 2, both multipliers and the scale
    // 1, W 10u and DW 0.5u it is 2 * (10u + 0.5u) = 21u.
    const double we = e.np * (v[kEkvWmlt] * e.scale * r.W.value + v[kEkvScalm] * v[kEkvDw]);
    const double h = v[kEkvScalm] * v[kEkvWmlt] * v[kEkvHdif];
    const double givenPerimeter = e.np * e.scale * v[kEkvWmlt] * p;
    const double givenArea = e.np * a * e.scale * e.scale * v[kEkvWmlt] * v[kEkvWmlt];
    const double acm = v[kEkvAcm];
    et_Junction j;
    if (acm == 1) {
        j.perimeter = we;
        j.area = aGiven ? a : v[kEkvWmlt] * we;
    } else if (acm == 2) {
        // The default is a rectangle we wide and 2h long: for we 10u and h 1u the perimeter is 20u
        // + 4u = 24u and the area 20u * 1u = 20 square microns. Perimeter and area are overridden
        // independently.
        j.perimeter = pGiven ? givenPerimeter : 2.0 * we + 4.0 * h;
        j.area = aGiven ? givenArea : 2.0 * we * h;
    } else if (acm == 3) {
        // Sharing halves the default area, from 2 * h * we to h * we, and drops the width from the
        // default perimeter. A given area or perimeter wins over either form.
        const bool shared = e.geo == 1 || e.geo == 3;
        j.perimeter = pGiven ? givenPerimeter : shared ? 2.0 * h : 4.0 * h + we;
        j.area = aGiven ? givenArea : shared ? h * we : 2.0 * h * we;
    } else {
        j.perimeter = givenPerimeter;
        j.area = givenArea;
    }
    return j;
}

// A junction's zero-bias sidewall and bottom capacitances; keeps its area and perimeter.
std::pair<double, double> et_Capacitances(MosfetRecord& r, const ModelRecord* model, bool drain) {
    EkvBlock& e = *r.ekv;
    const double* v = model->Values;
    // Whether an area was given is judged by the nominal values, because et_SetupInstance may
    // already have put a default into AD or AS. Such a default must not pass for a given area.
    const et_Junction j = drain ? et_Geometry(r, v, r.AD, r.PD, r.nominalAD != 0, r.nominalPD != 0)
                                : et_Geometry(r, v, r.AS, r.PS, r.nominalAS != 0, r.nominalPS != 0);
    (drain ? e.drainArea : e.sourceArea) = j.area;
    (drain ? e.drainPerimeter : e.sourcePerimeter) = j.perimeter;
    const double we = e.np * (v[kEkvWmlt] * e.scale * r.W.value + v[kEkvScalm] * v[kEkvDw]);
    const double csw = e.cjswT / v[kEkvScalm];
    // The part of the sidewall along the channel width uses cg, which falls back to the ordinary
    // sidewall value when CJGATE is not given.
    const double cg = et_Given(model, kEkvCjgate) ? v[kEkvCjgate] / v[kEkvScalm] : csw;
    const double acm = v[kEkvAcm];
    double sidewall;
    // For ACM 2 the perimeter includes the gate edge: with we 10u and perimeter 24u, 14u count at
    // csw and 10u at cg. A perimeter shorter than we is taken wholly at cg, which keeps the csw
    // share from going negative. ACM 3 instead adds the gate edge on top of the perimeter.
    if (acm == 1) sidewall = csw * we;
    else if (acm == 2) sidewall = we > j.perimeter ? cg * j.perimeter : csw * (j.perimeter - we) + cg * we;
    else if (acm == 3) sidewall = cg * we + csw * j.perimeter;
    else sidewall = csw * j.perimeter;
    double bottom = 0;
    // Giving either CBD or CBS switches both junctions to these absolute values and ignores CJ.
    // With none of the three given the bottom capacitance stays 0.
    if (et_Given(model, kEkvCbd) || et_Given(model, kEkvCbs)) bottom = drain ? e.cbdT : e.cbsT;
    else if (et_Given(model, kEkvCj)) bottom = j.area * e.scale * e.scale * e.cjT;
    return {sidewall, bottom};
}

// Needs et_Capacitances to have run for the same side, since ACM 2 and 3 read the area and
// perimeter it stored. A result that is not positive, as when JS and JSW are both 0, is replaced
// by np times the model's IS at temperature.
double et_SaturationCurrent(const MosfetRecord& r, const double* v, bool drain) {
    const EkvBlock& e = *r.ekv;
    const double js = e.jsT / (v[kEkvScalm] * v[kEkvScalm]);
    const double jsw = e.jswT / v[kEkvScalm];
    const double we = e.np * (v[kEkvWmlt] * e.scale * r.W.value + v[kEkvScalm] * v[kEkvDw]);
    const double a = drain ? r.AD : r.AS, p = drain ? r.PD : r.PS;
    const bool pGiven = (drain ? r.nominalPD : r.nominalPS) != 0;
    const double acm = v[kEkvAcm];
    double current;
    if (acm == 1) {
        current = js * v[kEkvWmlt] * we + jsw * we;
    } else if (acm == 2 || acm == 3) {
        const double area = drain ? e.drainArea : e.sourceArea;
        const double perimeter = drain ? e.drainPerimeter : e.sourcePerimeter;
        current = area * js + (pGiven ? jsw * e.np * e.scale * v[kEkvWmlt] * p : jsw * perimeter);
    } else {
        current = e.np * a * e.scale * e.scale * v[kEkvWmlt] * v[kEkvWmlt] * js + e.np * e.scale * v[kEkvWmlt] * p * jsw;
    }
    return current > 0 ? current : e.np * e.isT;
}

// The forward-bias extension of one junction's depletion charge.
std::array<double, 3> et_ForwardCoefficients(double cb, double csw, const double* v, double pbT, double dc) {
    // The extension is f4 + f2 * V + f3 * V * V / 2, and f4 is chosen so that it equals the
    // depletion charge term at V = dc. With cb 1, csw 0, FC and MJ 0.5 and pbT 0.8, sarg is 1.414,
    // f2 0.707 and f3 1.768. FC must be below 1 or arg would be zero; et_SetupInstance limits it
    // first.
    const double fc = v[kEkvFc], mj = v[kEkvMj], mjsw = v[kEkvMjsw];
    const double arg = 1.0 - fc;
    const double sarg = std::pow(arg, -mj), sargsw = std::pow(arg, -mjsw);
    const double f2 = (cb * (1.0 - fc * (1.0 + mj)) * sarg + csw * (1.0 - fc * (1.0 + mjsw)) * sargsw) / arg;
    const double f3 = (cb * mj * sarg + csw * mjsw * sargsw) / (arg * pbT);
    const double f4 = pbT * (GradedDepletionCharge(cb, arg, sarg, mj) + GradedDepletionCharge(csw, arg, sargsw, mjsw)) -
                      0.5 * f3 * dc * dc - dc * f2;
    return {f2, f3, f4};
}

// Reports a channel without width or length, naming the model: 15055.
int et_ReportSize(MosfetRecord& r, bool width) {
    // A record without a part reports in scope 1, and one without a named model passes an empty
    // string.
    SchematicObject* part = r.part;
    const char* name = r.model && r.model->QualifiedName ? r.model->QualifiedName : "";
    return ReportCompilerMessage(part, part ? PartScope(part) : 1, nullptr, width ? kEkvMsgWidth : kEkvMsgLength, name);
}

int et_SetupInstance(TemperatureSetup& setup, MosfetRecord& r, double temperature) {
    EkvBlock& e = *r.ekv;
    ModelRecord* model = r.model;
    double* v = model->Values;
    const double kq = kEkvBoltzmannOverQ;
    // 1-2. Device temperature and model limits.
    EkvDeviceTemperature(r, v, model->Given, temperature);
    // These limits are written into the model's own values, so they hold for every instance
    // sharing the model, and repeating them changes nothing. PB is also a divisor below.
    for (int index : {kEkvPhi, kEkvPb, kEkvPbsw})
        if (v[index] < 0.1) v[index] = 0.1;
    if (v[kEkvFc] >= 1.0) v[kEkvFc] = 0.99;
    // Grading coefficients of 1 would divide by zero in the depletion charge.
    for (int index : {kEkvMj, kEkvMjsw})
        if (std::fabs(v[index] - 1.0) < 1e-3) v[index] = 0.999;
    e.depletionThreshold = v[kEkvFc] * v[kEkvPb];
    // 3. Nominal temperature and default areas.
    const double tnk = v[kEkvTMeasured] + 273.15;
    const double vtn = tnk * kq;
    const GlobalSettingValues& options = setup.Options();
    // Divided by the scale squared because et_Geometry multiplies it back in: with a scale of
    // 1e-6, a default of 1e-12 is stored as 1.
    if (r.nominalAD == 0) r.AD = options.defad / (e.scale * e.scale);
    if (r.nominalAS == 0) r.AS = options.defas / (e.scale * e.scale);
    // 4. A channel without width or length divides by zero in every load.
    if (!(r.weff > 0)) return et_ReportSize(r, true);
    // Written as a negated comparison so that zero and NaN are refused along with negative
    // lengths.
    if (!(r.leff > 0)) return et_ReportSize(r, false);
    // 5-11. Temperature laws.
    const double tk = e.kelvin;
    const double vt = tk * kq;
    // For 27 C nominal and 127 C device temperature, ratio is 400.15 / 300.15 = 1.333, dt is 100
    // and x is 0.333.
    const double ratio = tk / tnk;
    const double dt = tk - tnk;
    const double x = dt / tnk;
    const double type = v[kEkvSlotType];
    // The type gives the drift its sign: with type 1, VTO 0.5, TCV 1e-3, dt 100 and no mismatch
    // the result is 0.4; with type -1 and VTO -0.5 it is -0.4.
    e.vtoT = v[kEkvVto] + v[kEkvAvto] * e.mismatch - type * v[kEkvTcv] * dt;
    e.kpT = v[kEkvKp] * (1.0 + v[kEkvAkp] * e.mismatch) * std::pow(ratio, v[kEkvBex]);
    e.ucritT = v[kEkvUcrit] * std::pow(ratio, v[kEkvUcex]);
    // Zero at the nominal temperature, where the logarithm vanishes and the two gaps cancel, so
    // phiT and pbT then equal PHI and PB. The same shift serves both potentials.
    const double deltaE = et_EnergyGap(tk) - 3.0 * vt * std::log(ratio) - ratio * et_EnergyGap(tnk);
    e.phiT = ratio * v[kEkvPhi] + deltaE;
    if (e.phiT < 0.1) e.phiT = 0.1;  // keeps the square roots of the load real
    e.ibbT = v[kEkvIbb] * (1.0 + v[kEkvIbbt] * dt);
    const double f = std::pow(ratio, v[kEkvXti]) * ClampedExp(et_EnergyGap(tnk) / vtn - et_EnergyGap(tk) / vt);
    e.isT = f * v[kEkvIs];
    e.jsT = f * v[kEkvJs];
    e.jswT = f * v[kEkvJsw];
    e.pbT = ratio * v[kEkvPb] + deltaE;
    if (e.pbT < 0.1) e.pbT = 0.1;
    // Relative growth of the junction capacitances before the grading factor, zero at nominal
    // temperature. With dt 100 and pbT at 0.9 of PB, g is 1.04 - 0.9 = 0.14, and MJ 0.5 raises the
    // bottom capacitance by 7 percent.
    const double g = 1.0 + 4e-4 * dt - e.pbT / v[kEkvPb];
    e.cbdT = (1.0 + v[kEkvMj] * g) * v[kEkvCbd];
    e.cbsT = (1.0 + v[kEkvMj] * g) * v[kEkvCbs];
    e.cjT = (1.0 + v[kEkvMj] * g) * v[kEkvCj];
    e.cjswT = (1.0 + v[kEkvMjsw] * g) * v[kEkvCjsw];
    // TR1 and TR2 multiply the relative change x, not the difference in kelvin.
    const double fr = 1.0 + x * (v[kEkvTr1] + x * v[kEkvTr2]);
    e.rgT = fr * v[kEkvRg];
    e.rbT = fr * v[kEkvRb];
    e.rgshT = fr * v[kEkvRgsh];
    e.rbshT = fr * v[kEkvRbsh];
    r.vt = vt;
    r.nvt = vt * v[kEkvN];
    r.tVto = e.vtoT;
    // 12. Critical voltages.
    if (e.jsT != 0 && r.AD != 0 && r.AS != 0) {
        // The guard covers both areas because each is a divisor; if one is zero, both sides use
        // the IS form. There, vt 0.02585 and isT 1e-14 give about 0.73 V, and 0.6 stands in when
        // isT is not positive.
        r.drainVcrit = vt * std::log(vt / (e.jsT * r.AD * std::sqrt(2.0)));
        r.sourceVcrit = vt * std::log(vt / (e.jsT * r.AS * std::sqrt(2.0)));
    } else {
        r.drainVcrit = r.sourceVcrit = e.isT > 0 ? vt * std::log(vt / (e.isT * std::sqrt(2.0))) : 0.6;
    }
    // 13-14. Junction capacitances and their forward-bias coefficients.
    const auto [dSide, dBottom] = et_Capacitances(r, model, true);
    const auto [sSide, sBottom] = et_Capacitances(r, model, false);
    r.cbdSidewall = dSide;
    r.cbdZero = dBottom;
    r.cbsSidewall = sSide;
    r.cbsZero = sBottom;
    e.fd = et_ForwardCoefficients(dBottom, dSide, v, e.pbT, e.depletionThreshold);
    e.fs = et_ForwardCoefficients(sBottom, sSide, v, e.pbT, e.depletionThreshold);
    // 15-16. Lead conductances.
    const auto lead = [&](int resistance, double rT, int sheet, double sheetT, double squares) {
        if (et_Given(model, resistance)) return rT != 0 ? ClampConductance(setup, 1.0 / rT) : 0.0;
        if (et_Given(model, sheet)) return squares * sheetT != 0 ? ClampConductance(setup, 1.0 / (squares * sheetT)) : 0.0;
        return 0.0;
    };
    r.gateConductance = lead(kEkvRg, e.rgT, kEkvRgsh, e.rgshT, r.NRG);
    r.bulkConductance = lead(kEkvRb, e.rbT, kEkvRbsh, e.rbshT, r.NRB);
    const double rd = EkvSeriesResistance(r, v, model->Given, true);
    const double rs = EkvSeriesResistance(r, v, model->Given, false);
    r.drainConductance = rd != 0 ? ClampConductance(setup, 1.0 / rd) : 0.0;
    r.sourceConductance = rs != 0 ? ClampConductance(setup, 1.0 / rs) : 0.0;
    // A lead the compiler joined to its terminal has no resistance to load.
    if (r.drainPrime == r.drain) r.drainConductance = 0;
    if (r.sourcePrime == r.source) r.sourceConductance = 0;
    if (r.gatePrime == r.gate) r.gateConductance = 0;
    if (r.bulkPrime == r.bulk) r.bulkConductance = 0;
    // 17. Saturation currents.
    r.sourceSatCur = et_SaturationCurrent(r, v, false);
    r.drainSatCur = et_SaturationCurrent(r, v, true);
    r.overlapCapGs = v[kEkvCgso] * r.weff;
    r.overlapCapGd = v[kEkvCgdo] * r.weff;
    r.overlapCapGb = v[kEkvCgbo] * r.leff;
    return 0;
}

}  // namespace

// Each record goes through PrepareEkvInstance and then et_SetupInstance at the same temperature;
// records without an EKV block, model values or an EKV model type are skipped with 0. The prepared
// set lives for one call, so the next run prepares each model again.
int SetupEkvAtTemperature(TemperatureSetup& setup) {
    const double temperature = setup.runTemperature;
    std::set<const ModelRecord*> prepared;
    return EkvDeviceKind().ForEach(setup.compiled, [&](MosfetRecord& r) {
        if (!r.ekv || !r.model || !r.model->Values || !IsEkvModelType(r.model->ModelType)) return 0;
        // The model's values change once per model and set-up.
        const bool first = prepared.insert(r.model).second;
        // A temperature relative to an AKO parent's absolute one is the shared rule's.
        double t = temperature;
        // The local relative temperature applies only when the model gives neither an absolute nor
        // a global relative one; otherwise the run temperature is passed on.
        if (et_Given(r.model, kEkvTRelLocal) && !et_Given(r.model, kEkvTAbs) && !et_Given(r.model, kEkvTRelGlobal))
            t = ResolveModelTemperature(setup, r.model, kEkvTMeasured);
        PrepareEkvInstance(r, r.model->Values, r.model->Given, first, EkvPrepareMode::kRun, t, setup.Options());
        return et_SetupInstance(setup, r, t);
    });
}

namespace {

class et_Steps final : public DeviceKindSteps {
public:
    // The leading :: is needed because this member hides the free function of the same name.
    void RegisterMessages() const override {
        ::RegisterMessages(kEkvMessageRows, static_cast<int>(sizeof(kEkvMessageRows) / sizeof(kEkvMessageRows[0])));
    }
    int SetupAtTemperature(TemperatureSetup& setup) const override { return SetupEkvAtTemperature(setup); }
};

}  // namespace

DeviceKindSide EkvKindSide() {
    // Static, so the pointer handed out stays valid after the return; the object holds no state
    // and can be shared by all callers.
    static const et_Steps steps;
    return {EkvKindFacets(), &steps};
}
