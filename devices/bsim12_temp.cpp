// BSIM1 and BSIM2 MOSFETs: the model defaults and conversions of the model
// pass, the series conductances, and each instance at its device temperature
// with its length- and width-dependent parameters.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "compiler/bsim12.h"
#include "compiler/compiled.h"
#include "compiler/support.h"
#include "core/result.h"
#include "devices/bsim12.h"
#include "devices/kindside.h"
#include "devices/mosfets.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr double kB12OxidePermittivity = 3.453e-13;  // F/cm, the published BSIM constant

template <class Fn>
int bt_ForEach(TemperatureSetup& setup, int level, Fn&& fn) {
    if (!setup.compiled) return 0;
    return ForEachRecord<Bsim12Record>(setup.compiled->devices[Bsim12DeviceKind().Facts().list],
                                       [&](Bsim12Record& r) -> int {
                                           if (r.level != level || !r.model || !r.model->Values) return 0;
                                           return fn(r);
                                       });
}

bool bt_Set(double value) { return !IsUnsetValue(value); }
double bt_Value(double value) { return bt_Set(value) ? value : 0.0; }

// Brings a model's junction values to Tk once: IS and JS, PB and PBSW, CBD
// and CBS, and gives the bottom and sidewall capacitances per area and
// perimeter at the device temperature.
struct bt_Junctions {
    double vt = 0, cj = 0, cjsw = 0;
};

bt_Junctions bt_ModelAtTemperature(double* v, double tk, double tnk) {
    const auto factors = [](double kelvin, double& fact, double& vt, double& eg) {
        fact = kelvin / kReferenceTemperature;
        vt = ThermalVoltageAt(kelvin);
        eg = SiliconEnergyGap(kelvin);
        return -2.0 * vt *
               (1.5 * std::log(fact) + kElectronCharge * (1.345444239894147e20 - eg / (2.0 * kBoltzmann * kelvin)));
    };
    double fact1, vtnom, egfet1, fact2, vt, egfet;
    const double pbfact1 = factors(tnk, fact1, vtnom, egfet1);
    const double pbfact = factors(tk, fact2, vt, egfet);
    const double e = std::clamp(egfet1 / vtnom - egfet / vt, -350.0, 350.0);
    v[kB12Is] *= std::exp(e);
    v[kB12Js] *= std::exp(e);
    v[kB12Pb] = std::max(v[kB12Pb], 0.1);
    v[kB12Pbsw] = std::max(v[kB12Pbsw], 0.1);

    bt_Junctions out;
    out.vt = vt;
    const double pb = v[kB12Pb];
    const double pbo = (pb - pbfact1) / fact1;
    const double mj = v[kB12Mj];
    const double capfact = 1.0 / (1.0 + mj * (4e-4 * (tnk - kReferenceTemperature) - (pb - pbo) / pbo));
    v[kB12Cbd] *= capfact;
    v[kB12Cbs] *= capfact;
    out.cj = v[kB12Cj] * capfact;
    v[kB12Pb] = fact2 * pbo + pbfact;
    const double factor = 1.0 + mj * (4e-4 * (tk - kReferenceTemperature) - (v[kB12Pb] - pbo) / pbo);
    v[kB12Cbd] *= factor;
    v[kB12Cbs] *= factor;
    out.cj *= factor;

    const double pbsw = v[kB12Pbsw];
    const double pbosw = (pbsw - pbfact1) / fact1;
    const double mjsw = v[kB12Mjsw];
    out.cjsw = v[kB12Cjsw] / (1.0 + mjsw * (4e-4 * (tnk - kReferenceTemperature) - (pbsw - pbosw) / pbosw));
    v[kB12Pbsw] = fact2 * pbosw + pbfact;
    out.cjsw *= 1.0 + mjsw * (4e-4 * (tk - kReferenceTemperature) - (v[kB12Pbsw] - pbosw) / pbosw);
    return out;
}

// The size-dependent parameters of one instance: P + LP/Leff + WP/Weff (in
// micrometres, the width of one device), in the record's order. `single` is
// the record slot of the parameter without coefficients.
void bt_SizeParameters(Bsim12Record& r, const int* tableIndex, int count, int single) {
    const double* v = r.model->Values;
    const double inverseL = 1e-6 / r.leff;
    const double inverseW = 1e-6 / (r.weff / r.M);
    for (int i = 0; i < count; ++i) {
        const int at = tableIndex[i];
        double value = bt_Value(v[at]);
        if (i != single) value += bt_Value(v[at + 1]) * inverseL + bt_Value(v[at + 2]) * inverseW;
        r.size[static_cast<size_t>(i)] = value;
    }
}

// BSIM1's table defaults TOX, K1 and MUZ to 0, where its equations are not
// defined: no oxide capacitance makes every gain factor 0 and the
// subthreshold current 0/0, a zero MUZ does the same, and a zero K1 divides
// the depletion charge by zero. Values written on the .MODEL line are checked
// when it is read; these checks name a default the card left in place (or a
// drawn or stepped value), with its model, before the loads make a NaN of it.
constexpr int kBtBsim1K1 = 41;
constexpr int kBtBsim1Muz = 56;
constexpr int kMsgValueNotPositive = 14070;  // "%E%s=%g Value must be greater than zero."

int bt_ReportNotPositive(const Bsim12Record& r, int paramIndex, double value) {
    char name[32];
    ModelParamName(name, sizeof name, r.model->ModelType, paramIndex);
    std::string rows;
    if (r.model->QualifiedName) rows = std::string("Model:\t") + r.model->QualifiedName + "\n";
    SchematicObject* part = r.part;
    return ReportCompilerMessage(part, part ? PartScope(part) : 1, rows.empty() ? nullptr : rows.c_str(),
                                 kMsgValueNotPositive, name, value);
}

constexpr int kBtBsim1Table[kB1SizeCount] = {35, 38, 41, 44, 69, 72, 75, 47, 50, 78,
                                             81, 53, 56, 57, 60, 63, 66, 84, 87, 90};
constexpr int kBtBsim2Table[kB2Vghigh + 2] = {35,  38,  41,  44,  47,  50,  53,  54,  57,  60,  63,  66,  69,
                                              72,  75,  78,  81,  84,  87,  90,  93,  96,  99,  102, 105, 108,
                                              111, 114, 117, 120, 123, 126, 129, 132, 135, 138, 141, 144};

class bt_Pass {
public:
    explicit bt_Pass(TemperatureSetup& setup) : setup_(setup) {}

    // Steps both levels share: effective geometry, the device temperature,
    // the junctions, the overlaps, the oxide capacitance and the checks.
    int Common(Bsim12Record& r) {
        ModelRecord* model = r.model;
        double* v = model->Values;
        const int level = r.level;
        r.weff = r.W.value - 2e-6 * r.M * bt_Value(v[kB12Dw]);
        r.leff = r.L.value - 2e-6 * bt_Value(v[kB12Dl]);
        auto found = models_.find(model);
        if (found == models_.end()) {
            if (IsUnsetValue(v[kB12TMeasured])) v[kB12TMeasured] = setup_.Options().tnom;
            const double tdev = ResolveModelTemperature(setup_, model, kB12TMeasured);
            v[Bsim12TemperatureSlot(level)] = tdev;
            const double tk = tdev + kKelvinOffset;
            const double tnk = v[kB12TMeasured] + kKelvinOffset;
            if (level == 5) {
                v[kB2Vdd2] = 2.0 * v[kB2Vdd];
                v[kB2Vgg2] = 2.0 * v[kB2Vgg];
                v[kB2Vbb2] = 2.0 * v[kB2Vbb];
                v[kB2Vt] = 8.625e-5 * tk;
            }
            bt_Junctions j = bt_ModelAtTemperature(v, tk, tnk);
            // The oxide capacitance per area replaces TOX (micrometres).
            v[kB12Tox] = v[kB12Tox] > 0 ? kB12OxidePermittivity / (v[kB12Tox] * 1e-4) : 0.0;
            found = models_.emplace(model, j).first;
        }
        const bt_Junctions& j = found->second;
        const double tk = v[Bsim12TemperatureSlot(level)] + kKelvinOffset;
        r.vt = ThermalVoltageAt(tk);
        r.nvt = v[kB12N] * r.vt;

        const bool areaCurrents = v[kB12Js] != 0 && r.AD != 0 && r.AS != 0;
        const double vt = j.vt;
        const auto critical = [&](double current) { return vt * std::log(vt / (current * M_SQRT2)); };
        r.drainVcrit = critical(areaCurrents ? v[kB12Js] * r.AD : v[kB12Is]);
        r.sourceVcrit = critical(areaCurrents ? v[kB12Js] * r.AS : v[kB12Is]);
        r.cbdZero = v[kB12Cbd] != 0 ? v[kB12Cbd] : j.cj * r.AD;
        r.cbsZero = v[kB12Cbs] != 0 ? v[kB12Cbs] : j.cj * r.AS;
        r.cbdSidewall = j.cjsw * r.PD;
        r.cbsSidewall = j.cjsw * r.PS;
        if (areaCurrents) {
            r.drainSatCur = v[kB12Js] * r.AD;
            r.sourceSatCur = v[kB12Js] * r.AS;
            if (v[kB12Jssw] != 0) {
                r.drainSatCur += v[kB12Jssw] * r.PD;
                r.sourceSatCur += v[kB12Jssw] * r.PS;
            }
        } else {
            r.drainSatCur = r.sourceSatCur = v[kB12Is];
        }
        r.overlapCapGs = r.weff * v[kB12Cgso];
        r.overlapCapGd = r.weff * v[kB12Cgdo];
        r.overlapCapGb = r.leff * v[kB12Cgbo];
        r.cox = v[kB12Tox];
        // A channel without width or length would divide by zero in every
        // load: the set-up stops here, naming the part.
        if (!(r.weff > 0) || !(r.leff > 0)) {
            const bool width = !(r.weff > 0);
            SchematicObject* part = r.part;
            ReportCompilerMessage(part, part ? PartScope(part) : 1, nullptr,
                                  width ? kMosMsgWeffNotPositive : kMosMsgLeffNotPositive, width ? r.weff : r.leff);
            return kResultShown;
        }
        return 0;
    }

    void Remembered(Bsim12Record& r) {
        if (!setup_.operatingPointHeld) r.mode = 1.0;
        r.vbsPrevious = r.vgsPrevious = r.vdsPrevious = 0;
        r.vbsOlder = r.vgsOlder = r.vdsOlder = 0;
        r.historyValid = 0;
        r.region = 0;  // nothing to bypass with until the first evaluation
    }

    double Kelvin(const Bsim12Record& r) const {
        return r.model->Values[Bsim12TemperatureSlot(r.level)] + kKelvinOffset;
    }

private:
    TemperatureSetup& setup_;
    std::unordered_map<const ModelRecord*, bt_Junctions> models_;
};

void bt_ClampConductances(TemperatureSetup& setup, double* v) {
    for (int index : {kB12Rg, kB12Rds, kB12Rd, kB12Rs, kB12Rb}) v[index] = ClampConductance(setup, v[index]);
}

}  // namespace

void PrepareBsim12Models(TemperatureSetup& setup) {
    const GlobalSettingValues& options = setup.Options();
    std::unordered_set<const ModelRecord*> converted;
    for (int level : {4, 5}) {
        bt_ForEach(setup, level, [&](Bsim12Record& r) {
            double* v = r.model->Values;
            if (!bt_Set(v[kB12Is]) || v[kB12Is] <= 0) v[kB12Is] = 1e-15;
            if (!bt_Set(v[kB12Js]) || v[kB12Js] <= 0) v[kB12Js] = 1e-4;
            r.L = r.nominalL;
            r.W = r.nominalW;
            r.AD = r.nominalAD;
            r.AS = r.nominalAS;
            r.PD = r.nominalPD;
            r.PS = r.nominalPS;
            if (!r.W.given) r.W.value = 0;
            if (r.W.value == 0) r.W.value = bt_Value(v[kB12W]) != 0 ? v[kB12W] : options.defw;
            if (!r.L.given) r.L.value = 0;
            if (r.L.value == 0) r.L.value = bt_Value(v[kB12L]) != 0 ? v[kB12L] : options.defl;
            if (r.AD == 0) r.AD = options.defad;
            if (r.AS == 0) r.AS = options.defas;
            if (r.NRD == 0) r.NRD = 1;
            if (r.NRS == 0) r.NRS = 1;
            if (!setup.modelValuesConverted && converted.insert(r.model).second)
                for (int index : {kB12Rds, kB12Rg, kB12Rd, kB12Rs, kB12Rb, kB12Rsh})
                    v[index] = ResistanceToConductance(v[index], options.rmin);
            return 0;
        });
    }
}

void SetupBsim12SeriesConductances(TemperatureSetup& setup) {
    for (int level : {4, 5}) {
        bt_ForEach(setup, level, [&](Bsim12Record& r) {
            const double m = r.M;
            if (m != 1) {
                r.W.value *= m;
                r.AD *= m;
                r.AS *= m;
                r.PD *= m;
                r.PS *= m;
            }
            double* v = r.model->Values;
            bt_ClampConductances(setup, v);
            const auto series = [&](int resistance, double squares) {
                if (v[resistance] > 0) return m * v[resistance];
                return squares > 0 ? m * v[kB12Rsh] / squares : 0.0;
            };
            r.drainConductance = series(kB12Rd, r.NRD);
            r.sourceConductance = series(kB12Rs, r.NRS);
            r.gateConductance = series(kB12Rg, r.NRG);
            r.bulkConductance = series(kB12Rb, r.NRB);
            return 0;
        });
    }
}

int SetupBsim1AtTemperature(TemperatureSetup& setup) {
    bt_Pass pass(setup);
    return bt_ForEach(setup, 4, [&](Bsim12Record& r) {
        // Before the model's first instance puts the oxide capacitance in
        // TOX's place (which the later ones see, positive when TOX was).
        const double tox = r.model->Values[kB12Tox];
        if (!(tox > 0)) return bt_ReportNotPositive(r, kB12Tox, tox);
        if (int rc = pass.Common(r)) return rc;
        double* p = r.size.data();
        bt_SizeParameters(r, kBtBsim1Table, kB1SizeCount, kB1Muz);
        p[kB1Phi] = std::max(p[kB1Phi], 0.1);
        if (p[kB1K1] < 0) p[kB1K1] = 1e-50;
        if (p[kB1K2] < 0) p[kB1K2] = 1e-50;
        // A negative K1 is raised to a tiny one above; only none at all is
        // left without a depletion charge.
        if (p[kB1K1] == 0) return bt_ReportNotPositive(r, kBtBsim1K1, p[kB1K1]);
        if (!(p[kB1Muz] > 0)) return bt_ReportNotPositive(r, kBtBsim1Muz, p[kB1Muz]);
        const double sqrtPhi = GuardedSqrtPhi(setup, r.model, p[kB1Phi], pass.Kelvin(r));
        r.tVto = p[kB1Vfb] + p[kB1Phi] + p[kB1K1] * sqrtPhi - p[kB1K2] * p[kB1Phi];
        r.von = r.tVto * Bsim12Polarity(r.model, 4);
        const double beta = r.weff / r.leff * r.cox;
        for (int i : {kB1Muz, kB1X2mz, kB1Mus, kB1X2ms, kB1X3ms}) p[i] *= beta;
        if (!(p[kB1X3ms] > 0)) p[kB1X3ms] = 0;
        pass.Remembered(r);
        bt_ClampConductances(setup, r.model->Values);
        return 0;
    });
}

int SetupBsim2AtTemperature(TemperatureSetup& setup) {
    bt_Pass pass(setup);
    return bt_ForEach(setup, 5, [&](Bsim12Record& r) {
        if (int rc = pass.Common(r)) return rc;
        pass.Remembered(r);
        double* p = r.size.data();
        const double* v = r.model->Values;
        bt_SizeParameters(r, kBtBsim2Table, kB2Vghigh + 2, kB2Mu0);
        p[kB2Mus0] = std::max(p[kB2Mus0], 1.01 * p[kB2Mu0]);
        const double vbb = v[kB2Vbb];
        const double s = p[kB2Mus0] - p[kB2Mu0] - vbb * p[kB2Mu0b];
        if (-p[kB2Musb] * vbb > s && vbb != 0) p[kB2Musb] = -s / vbb;
        p[kB2N0] = std::max(p[kB2N0], 0.0);
        const double y = r.weff / r.leff * r.cox;
        for (int i : {kB2Mu0, kB2Mu0b, kB2Mus0, kB2Musb, kB2Mu30, kB2Mu3b, kB2Mu3g, kB2Mu40, kB2Mu4b, kB2Mu4g})
            p[i] *= y;
        p[kB2CoxWL] = r.weff * r.leff * r.cox * 1e4;
        p[kB2CoxWLThird] = p[kB2CoxWL] * 0.3333333333333333;
        p[kB2CoxWL2Third] = 2.0 * p[kB2CoxWLThird];
        p[kB2SqrtPhi] = GuardedSqrtPhi(setup, r.model, p[kB2Phi], pass.Kelvin(r));
        p[kB2Phi15] = p[kB2SqrtPhi] * p[kB2Phi];
        const double vdd = v[kB2Vdd];
        p[kB2BetaVddB] = p[kB2Musb] - p[kB2Mu0b] - vdd * (p[kB2Mu3b] - vdd * p[kB2Mu4b]);
        r.tVto = p[kB2Phi] + p[kB2Vfb] + p[kB2K1] * p[kB2SqrtPhi] - p[kB2K2] * p[kB2Phi];
        r.von = r.tVto * Bsim12Polarity(r.model, 5);
        bt_ClampConductances(setup, r.model->Values);
        return 0;
    });
}

namespace {

class b12_Steps final : public DeviceKindSteps {
public:
    int PrepareModels(TemperatureSetup& setup) const override {
        PrepareBsim12Models(setup);
        return 0;
    }
    int SetupAtTemperature(TemperatureSetup& setup) const override {
        SetupBsim12SeriesConductances(setup);
        if (int rc = SetupBsim1AtTemperature(setup)) return rc;
        return SetupBsim2AtTemperature(setup);
    }
};

}  // namespace

DeviceKindSide Bsim12KindSide() {
    static const b12_Steps steps;
    return {Bsim12KindFacets(), &steps};
}
