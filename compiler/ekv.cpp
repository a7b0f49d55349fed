#include "compiler/ekv.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "compiler/mosfets.h"
#include "compiler/options.h"
#include "compiler/scanner.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/component_defs.h"
#include "expr/runvars.h"
#include "expr/symbols.h"
#include "models/ekv_model.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

bool ek_Given(const uint8_t* given, int index) { return given && given[index] != 0; }

// The length unit: SCALM when the statement gives a positive one, else 1.
double ek_Scale(const double* v, const uint8_t* given) {
    return ek_Given(given, kEkvScalm) && v[kEkvScalm] > 0 ? v[kEkvScalm] : 1.0;
}

// A value the statement did not give takes its default.
void ek_Default(double* v, const uint8_t* given, int index, double value) {
    if (!ek_Given(given, index)) v[index] = value;
}

double ek_EnergyGap(double kelvin) { return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0); }

// The surface potential 2 Vt ln(NSUB / ni(T)), NSUB in cm^-3, with the
// intrinsic density 1.45e10 cm^-3 at 300.15 K carried to T by the energy gap.
double ek_PhiFromNsub(double nsub, double kelvin) {
    const double vt = kEkvBoltzmannOverQ * kelvin;
    const double vtRef = kEkvBoltzmannOverQ * 300.15;
    const double ni = 1.45e10 * std::pow(kelvin / 300.15, 1.5) *
                      std::exp(ek_EnergyGap(300.15) / (2.0 * vtRef) - ek_EnergyGap(kelvin) / (2.0 * vt));
    return ni > 0 && nsub > ni ? 2.0 * vt * std::log(nsub / ni) : 0.0;
}

// Lateral diffusion and the length offset follow one another (and the
// junction depth when neither is given). Settled before any instance's
// length is formed, so every instance of a model has the same.
void ek_SettleLateralDiffusion(double* v, const uint8_t* given) {
    const bool ldGiven = ek_Given(given, kEkvLd), dlGiven = ek_Given(given, kEkvDl);
    if (ek_Given(given, kEkvXj) && !ldGiven && !dlGiven) {
        v[kEkvLd] = 0.75 * v[kEkvXj];
        v[kEkvDl] = -2.0 * v[kEkvLd];
    } else if (dlGiven && !ldGiven) {
        v[kEkvLd] = -v[kEkvDl] / 2.0;
    } else if (ldGiven && !dlGiven) {
        v[kEkvDl] = -2.0 * v[kEkvLd];
    }
}

// The model values of the preparation: the steps that change only the model.
void ek_PrepareModel(MosfetRecord& r, double* v, const uint8_t* given, EkvPrepareMode mode, double temperature,
                     const GlobalSettingValues& options) {
    EkvBlock& e = *r.ekv;
    const double s = ek_Scale(v, given);
    const bool pmos = v[kEkvSlotType] < 0;
    // 1. Nominal temperatures.
    if (!ek_Given(given, kEkvTnom)) v[kEkvTnom] = options.tnom;
    if (mode == EkvPrepareMode::kRun && ek_Given(given, kEkvTnom))
        v[kEkvTMeasured] = v[kEkvTnom];
    else if (!ek_Given(given, kEkvTMeasured))
        v[kEkvTMeasured] = ek_Given(given, kEkvTnom) ? v[kEkvTnom] : options.tnom;
    // 3. The table's defaults.
    const struct {
        int index;
        double value;
    } defaults[] = {{kEkvTheta, 0},  {kEkvDw, 0},       {kEkvDl, 0},      {kEkvLambda, 0.5}, {kEkvWeta, 0.25},
                    {kEkvLeta, 0.1}, {kEkvIba, 0},      {kEkvBex, -1.5},  {kEkvUcex, 0.8},   {kEkvIbbt, 9e-4},
                    {kEkvKf, 0},     {kEkvCbd, 0},      {kEkvCbs, 0},     {kEkvCj, 0},       {kEkvCjsw, 0},
                    {kEkvIbb, 3e8},  {kEkvIbn, 1.0},    {kEkvQ0, 0},      {kEkvLk, 2.9e-7},  {kEkvSatlim, std::exp(4.0)},
                    {kEkvAf, 1.0},   {kEkvN, 1.0},      {kEkvIs, 1e-14},  {kEkvJs, 1e-4},    {kEkvMj, 0.5},
                    {kEkvFc, 0.5},   {kEkvMjsw, 0.33},  {kEkvPb, 0.8},    {kEkvXti, 3.0},    {kEkvNlevel, 1.0},
                    {kEkvWmlt, 1.0}, {kEkvScalm, 1.0},  {kEkvEkvint, 0},  {kEkvNlev, 0},     {kEkvCjgate, 0},
                    {kEkvEkvdyn, 1.0}, {kEkvAvto, 0},   {kEkvAgamma, 0},  {kEkvAkp, 0},      {kEkvHdif, 0},
                    {kEkvLdif, 0},   {kEkvLd, 0},       {kEkvAcm, 0},     {kEkvUpdate, 0},   {kEkvTt, 0},
                    {kEkvCgso, 0},   {kEkvCgdo, 0},     {kEkvCgbo, 0},    {kEkvRd, 0},       {kEkvRs, 0},
                    {kEkvRsh, 0},    {kEkvRsc, 0},      {kEkvRdc, 0},     {kEkvRg, 0},       {kEkvRgsh, 0},
                    {kEkvRb, 0},     {kEkvRbsh, 0},     {kEkvTr1, 0},     {kEkvTr2, 0}};
    for (const auto& d : defaults) ek_Default(v, given, d.index, d.value);
    ek_Default(v, given, kEkvJsw, v[kEkvJs]);
    ek_Default(v, given, kEkvPbsw, v[kEkvPb]);
    // 4. Selectors.
    v[kEkvXqc] = !ek_Given(given, kEkvXqc) ? 0.0 : v[kEkvXqc] < 0.5 ? 0.4 : 1.0;
    if (v[kEkvEkvint] != 1.0) v[kEkvEkvint] = 0.0;
    // 5. The oxide capacitance per area.
    if (ek_Given(given, kEkvCox) && v[kEkvCox] > 0) {
    } else if (ek_Given(given, kEkvCox) || !ek_Given(given, kEkvTox)) {
        v[kEkvCox] = 0.0007 * s * s;
    } else if (v[kEkvTox] > 0) {
        v[kEkvCox] = s * 3.45314379969e-11 / v[kEkvTox];
    } else {
        // A TOX of 0 or less would divide by zero everywhere: the default oxide.
        v[kEkvCox] = 0.0007 * s * s;
    }
    // 6. Body factor.
    if (!ek_Given(given, kEkvGamma)) {
        v[kEkvGamma] = ek_Given(given, kEkvCox) && ek_Given(given, kEkvNsub) && v[kEkvNsub] >= 0
                           ? std::sqrt(v[kEkvNsub] * 1e6 * 3.319559208348504e-29) / v[kEkvCox]
                           : 1.0;
    }
    if (v[kEkvGamma] < 0) v[kEkvGamma] = 0;
    // 8. Junction depth in the length unit.
    if (!ek_Given(given, kEkvXj)) v[kEkvXj] = 1e-7;
    else if (v[kEkvXj] < 1e-9) v[kEkvXj] = 1e-9;
    v[kEkvXj] /= s;
    // 9. Transconductance parameter.
    if (ek_Given(given, kEkvKp)) {
        if (v[kEkvKp] <= 0) v[kEkvKp] = 5e-5;
    } else {
        v[kEkvKp] = ek_Given(given, kEkvUo) && v[kEkvUo] > 0 ? v[kEkvUo] * 1e-4 * v[kEkvCox] : 5e-5;
    }
    // 10. Critical field.
    if (ek_Given(given, kEkvUcrit)) {
        if (v[kEkvUcrit] <= 0) v[kEkvUcrit] = 1e8;
        v[kEkvUcrit] *= s;
    } else {
        v[kEkvUcrit] = ek_Given(given, kEkvVmax) && v[kEkvVmax] > 0 ? v[kEkvVmax] * v[kEkvCox] / v[kEkvKp] : s * 2e6;
    }
    // 11-12. Surface potential at the device temperature, kept above 0.2 V smoothly.
    EkvDeviceTemperature(r, v, given, temperature);
    const double vt = kEkvBoltzmannOverQ * e.kelvin;
    if (!ek_Given(given, kEkvPhi) && ek_Given(given, kEkvNsub) && v[kEkvNsub] > 0)
        v[kEkvPhi] = ek_PhiFromNsub(v[kEkvNsub], e.kelvin);
    if (v[kEkvPhi] <= 0) v[kEkvPhi] = 0.7;
    const double over = v[kEkvPhi] - 0.2;
    v[kEkvPhi] = 0.5 * (over + std::sqrt(over * over + vt * vt)) + 0.2;
    // 13. Threshold.
    if (!ek_Given(given, kEkvVto)) {
        if (ek_Given(given, kEkvVfb)) {
            const double base = v[kEkvPhi] + v[kEkvGamma] * std::sqrt(v[kEkvPhi]);
            v[kEkvVto] = pmos ? base - v[kEkvVfb] : base + v[kEkvVfb];
        } else {
            v[kEkvVto] = pmos ? -0.5 : 0.5;
        }
    }
    // 14. Mobility reduction through E0 unless THETA is given instead.
    if (ek_Given(given, kEkvE0)) {
        if (v[kEkvE0] <= 0) v[kEkvE0] = s * 1e12;
    } else {
        v[kEkvE0] = ek_Given(given, kEkvTheta) ? 0.0 : s * 1e12;
    }
    // 15. Limits.
    if (v[kEkvTheta] < 0) v[kEkvTheta] = 0;
    if (v[kEkvWeta] < 0) v[kEkvWeta] = 0.25;
    if (v[kEkvLeta] < 0) v[kEkvLeta] = 0.1;
    if (v[kEkvIba] < 0) v[kEkvIba] = 0;
    if (v[kEkvIbb] < 0) v[kEkvIbb] = s * 3e8;
    if (v[kEkvQ0] < 0) v[kEkvQ0] = 0;
    if (v[kEkvLk] <= 0) v[kEkvLk] = 2.9e-7 / s;
    if (v[kEkvSatlim] < 0) v[kEkvSatlim] = 54.59815;
    // 17. Temperature coefficients; the threshold's moves the other way in a p-channel device.
    if (!ek_Given(given, kEkvTcv)) v[kEkvTcv] = 0.001;
    if (pmos) v[kEkvTcv] = -v[kEkvTcv];
    ek_SettleLateralDiffusion(v, given);
}

// The instance's effective size and the factors that depend on it.
void ek_PrepareInstance(MosfetRecord& r, const double* v, const uint8_t* given, const GlobalSettingValues& options) {
    EkvBlock& e = *r.ekv;
    const double s = ek_Scale(v, given);
    if (!r.nominalL.given) r.L.value = ek_Given(given, kEkvL) ? v[kEkvL] : options.defl;
    if (!r.nominalW.given) r.W.value = ek_Given(given, kEkvW) ? v[kEkvW] : options.defw;
    if (e.scale <= 0) e.scale = 1.0;
    e.geo = e.geo < 0 ? 0 : e.geo > 3 ? 3 : e.geo;
    r.weff = (e.scale * v[kEkvWmlt] * r.W.value + s * v[kEkvDw]) * e.np;
    r.leff = (e.scale * r.L.value + s * v[kEkvDl]) * e.ns;
    const double area = r.weff * r.leff;
    e.mismatch = area > 0 ? 1.0 / std::sqrt(area) : 0.0;
    e.gamma = v[kEkvGamma] + v[kEkvAgamma] * e.mismatch;
    const double ratio = v[kEkvCox] > 0 ? kEkvEpsSi / v[kEkvCox] : 0.0;
    e.narrowFactor = r.weff != 0 ? 3.0 * v[kEkvWeta] * ratio * e.np / r.weff : 0.0;
    e.shortFactor = r.leff != 0 ? v[kEkvLeta] * ratio * e.ns / r.leff : 0.0;
}

// What the set-up finds amiss in an instance's or its model's values, shown
// once for the instance with the part and the model named: a value that has
// no device refuses the part; one the set-up replaces is a warning, so that
// the run made is not silently another than the one written.
struct ek_Findings {
    std::string fatal, warnings;
    void Add(bool isFatal, const char* format, double value) {
        char line[160];
        std::snprintf(line, sizeof line, format, value);
        (isFatal ? fatal : warnings) += line;
    }
    int Show(const MosfetPart& mos, const ModelRecord* model) const {
        if (fatal.empty() && warnings.empty()) return 0;
        SchematicObject* part = mos.part;
        std::string name = "?";
        if (char* text = part ? GetQualifiedPartName(&mos.context.document, part) : nullptr) {
            name = text;
            FreeString(&text);
        }
        const char* modelName = model && model->QualifiedName ? model->QualifiedName : "";
        Reporter().Report(MessageRequest()
                              .Format(fatal.empty() ? "Warning(s) detected for %s in model %s\n\n%s"
                                                    : "Fatal error(s) detected for %s in model %s\n\n%s")
                              .Args(name, modelName, fatal + warnings)
                              .Component(part)
                              .Class(fatal.empty() ? 'W' : 'E'));
        if (fatal.empty()) return 0;
        if (part) RecordPartLocation(part);
        return kResultShown;
    }
};

// The model's process values that the preparation would replace or ignore.
void ek_CheckModel(const ModelRecord& model, ek_Findings& f) {
    const double* v = model.Values;
    const uint8_t* given = model.Given;
    if (ek_Given(given, kEkvTox) && !(v[kEkvTox] > 0))
        f.Add(true, "Fatal: TOX = %g is not positive.\n", v[kEkvTox]);
    if (ek_Given(given, kEkvUo) && !ek_Given(given, kEkvKp) && !(v[kEkvUo] > 0))
        f.Add(false, "Warning: UO = %g is not positive; KP = 5e-05 is used.\n", v[kEkvUo]);
    if (ek_Given(given, kEkvNsub) && v[kEkvNsub] < 0)
        f.Add(false, "Warning: NSUB = %g is negative; GAMMA and PHI are not derived from it.\n", v[kEkvNsub]);
}

// Shares of a series-resistance side.
struct ek_Side {
    double r, rc, nr;
    bool nrGiven;
};

}  // namespace

bool IsEkvModelType(int modelType) { return modelType == kModelEkvN || modelType == kModelEkvP; }

double EkvDeviceTemperature(MosfetRecord& record, double* values, const uint8_t* given, double temperature) {
    double device = temperature;
    if (ek_Given(given, kEkvTAbs))
        device = values[kEkvTAbs];
    else if (ek_Given(given, kEkvTRelGlobal))
        device = temperature + values[kEkvTRelGlobal];
    values[kEkvSlotDeviceTemperature] = device;
    if (record.ekv && !record.ekv->tempGiven) record.ekv->kelvin = device + 273.15;
    return device;
}

double EkvSeriesResistance(MosfetRecord& record, double* v, const uint8_t* given, bool drain) {
    EkvBlock& e = *record.ekv;
    ek_SettleLateralDiffusion(v, given);
    // 2. At the instance temperature.
    const double nominal = v[kEkvTnom] + 273.15;
    const double x = nominal != 0 ? e.kelvin / nominal - 1.0 : 0.0;
    const double f = 1.0 + x * (v[kEkvTr1] + x * v[kEkvTr2]);
    e.rsT = f * v[kEkvRs];
    e.rdT = f * v[kEkvRd];
    e.rshT = f * v[kEkvRsh];
    e.rscT = f * v[kEkvRsc];
    e.rdcT = f * v[kEkvRdc];
    // 3. By the area calculation method.
    const ek_Side side = drain ? ek_Side{e.rdT, e.rdcT, record.NRD, e.nrdGiven}
                               : ek_Side{e.rsT, e.rscT, record.NRS, e.nrsGiven};
    const double s = v[kEkvScalm];
    const double wPrime = (e.scale * record.W.value * v[kEkvWmlt] + s * v[kEkvDw]) * e.np;
    const double acm = v[kEkvAcm];
    const double np = e.np != 0 ? e.np : 1.0;
    const auto acm1 = [&] {
        const double lateral = wPrime != 0 ? side.r * s * (v[kEkvLd] + v[kEkvLdif]) / wPrime : 0.0;
        return lateral + (side.nr * e.rshT + side.rc) / np;
    };
    if (acm == 1) {
        if (v[kEkvUpdate] == 0) return acm1();
        return v[kEkvLdif] != 0 ? 0.0 : (side.nr * e.rshT + side.r + side.rc) / np;
    }
    if (acm == 2 || acm == 3) {
        if (side.nrGiven) return acm1();
        if (wPrime == 0) return 0.0;
        return (s * v[kEkvHdif] * v[kEkvWmlt] * e.rshT + side.r * s * (v[kEkvLd] + v[kEkvLdif])) / wPrime +
               side.rc / np;
    }
    const double sheet = side.nr * e.rshT;
    return ((sheet > 0 ? sheet : 0.0) + side.r + side.rc) / np;
}

void PrepareEkvInstance(MosfetRecord& record, double* values, const uint8_t* given, bool prepareModel,
                        EkvPrepareMode mode, double temperature, const GlobalSettingValues& options) {
    // 2. The type sign from the model's row.
    values[kEkvSlotType] = record.model && record.model->ModelType == kModelEkvP ? -1.0 : 1.0;
    if (prepareModel) ek_PrepareModel(record, values, given, mode, temperature, options);
    else EkvDeviceTemperature(record, values, given, temperature);
    ek_PrepareInstance(record, values, given, options);
}

namespace {

// Whether a terminal's lead resistance separates it from its inner node.
bool ek_HasLead(const double* v, int resistance, int sheet, double squares) {
    return v[resistance] != 0 || (v[sheet] != 0 && squares != 0);
}

// The instance keys of an EKV MOSFET: those of every MOSFET and the parallel
// and series multipliers (M and N their other names), the scale, the
// junction geometry code and the device's own temperature.
constexpr char kEkvInstanceTemplate[] =
    "<[M=%t][NP=%t][N=%t][NS=%t][L=%t][W=%t][AD=%g][AS=%g][PD=%g][PS=%g][NRD=%t][NRS=%t][NRB=%g][NRG=%g]"
    "[SCALE=%t][GEO=%t][TEMP=%t][OFF%d][IC=%g[,%g[,%g]]]>";

int ek_ScanInstance(const MosfetPart& mos, MosfetRecord* record, const char* text) {
    SchematicObject* part = mos.part;
    try {
        record->ekv = std::make_shared<EkvBlock>();
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory(&mos.context.document);
        return kResultShown;
    }
    EkvBlock& e = *record->ekv;
    GivenValue m{1.0, 0}, np{1.0, 0}, n{1.0, 0}, ns{1.0, 0}, nrd{1.0, 0}, nrs{1.0, 0};
    GivenValue scale{1.0, 0}, geo{0.0, 0}, temp{27.0, 0};
    record->icGiven = text && std::string(text).find("IC") != std::string::npos ? 1 : 0;
    record->L.given = 0;
    record->W.given = 0;
    const int rc = ScanStatement(&mos.context.defines, part, kEkvInstanceTemplate, text ? text : "", &m, &np, &n, &ns, &record->L,
                                 &record->W, &record->AD, &record->AS, &record->PD, &record->PS, &nrd, &nrs,
                                 &record->NRB, &record->NRG, &scale, &geo, &temp, &record->off, &record->icVds,
                                 &record->icVgs, &record->icVbs);
    if (rc) {
        if (part) RecordPartLocation(part);
        return rc;
    }
    e.np = np.given ? np.value : m.value;
    e.ns = ns.given ? ns.value : n.value;
    ek_Findings findings;
    if (record->model) ek_CheckModel(*record->model, findings);
    if (!(e.np > 0)) findings.Add(true, "Fatal: NP = %g is not positive.\n", e.np);
    if (!(e.ns > 0)) findings.Add(true, "Fatal: NS = %g is not positive.\n", e.ns);
    if (scale.given && !(scale.value > 0))
        findings.Add(false, "Warning: SCALE = %g is not positive; 1 is used.\n", scale.value);
    if (geo.given && !(geo.value > -0.5 && geo.value < 3.5))
        findings.Add(false, "Warning: GEO = %g is not one of 0 to 3; the nearest is used.\n", geo.value);
    if (int shown = findings.Show(mos, record->model)) return shown;
    if (!(e.np > 0)) e.np = 1.0;
    if (!(e.ns > 0)) e.ns = 1.0;
    record->M = 1.0;  // the multiplier acts through NP
    record->NRD = nrd.value;
    record->NRS = nrs.value;
    e.nrdGiven = nrd.given != 0;
    e.nrsGiven = nrs.given != 0;
    e.scale = scale.given && scale.value > 0 ? scale.value : 1.0;
    // Rounded half away from zero, then one of the four geometry codes.
    const double code = std::round(geo.value);
    e.geo = std::isnan(code) || code < 0 ? 0 : code > 3 ? 3 : static_cast<int32_t>(code);
    e.tempGiven = temp.given != 0;
    if (e.tempGiven) e.kelvin = temp.value + 273.15;
    record->nominalL = record->L;
    record->nominalW = record->W;
    record->nominalAD = record->AD;
    record->nominalAS = record->AS;
    record->nominalPD = record->PD;
    record->nominalPS = record->PS;
    return 0;
}

int ek_LevelStep(const MosfetPart& mos, MosfetRecord* record) {
    ModelRecord* model = record->model;
    record->level = 44;
    if (!record->ekv) return kResultShown;
    // The nodes are decided on a scratch copy: the model's own values are
    // prepared by every run's set-up, from the statement's values.
    std::vector<double> scratch;
    const int count = kEkvValueCount;
    try {
        scratch.assign(model->Values, model->Values + count);
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory(&mos.context.document);
        return kResultShown;
    }
    const GlobalSettingValues& settings = mos.context.options.settings;
    PrepareEkvInstance(*record, scratch.data(), model->Given, true, EkvPrepareMode::kCompile, 27.0, settings);
    const SchematicObject* part = mos.part;
    compiler::SetupContext& context = mos.context;
    const double* v = scratch.data();
    record->drainPrime = EkvSeriesResistance(*record, scratch.data(), model->Given, true) != 0
                             ? NewInternalNode(context)
                             : PartPin(part, 0);
    record->gatePrime = ek_HasLead(v, kEkvRg, kEkvRgsh, record->NRG) ? NewInternalNode(context) : PartPin(part, 1);
    record->bulkPrime = ek_HasLead(v, kEkvRb, kEkvRbsh, record->NRB) ? NewInternalNode(context) : PartPin(part, 3);
    record->sourcePrime = EkvSeriesResistance(*record, scratch.data(), model->Given, false) != 0
                              ? NewInternalNode(context)
                              : PartPin(part, 2);
    return 0;
}

class ek_Kind final : public DeviceKindOf<MosfetRecord>, public MosfetLevel {
public:
    ek_Kind()
        : DeviceKindOf({.name = "EKV MOSFET",
                        // Made by the MOSFET set-up when the model is LEVEL 44;
                        // the SPICE reader's M lines are the MOSFET kind's.
                        .letter = 'M',
                        .list = kListEkvMosfets,
                        .loadRow = kRowEkv,
                        // Gate, bulk and drain charges and the two junctions'.
                        .chargeBlocks = 5,
                        .noiseSources = 14,
                        .acOrder = 13,
                        .saveSections = {3},
                        .quantityClasses = kDevMosfet,
                        .deviceTable = "EKV MOSFET Devices"}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        VisitMosfetDcEdges(static_cast<MosfetRecord&>(record), edges);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupMosfet(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        VisitMosfetSaveFields(static_cast<MosfetRecord&>(record), all, fields);
    }
    void Registered() const override {
        RegisterMosfetLevel(models::kEkvLevel, *this);
    }
    int SetupLevelPart(const MosfetPart& mos, ModelRecord* model, const std::string& valueText) const override {
        return SetupMosfetRecord(*this, mos, model, valueText, ek_LevelStep, ek_ScanInstance);
    }
};

}  // namespace

const DeviceKindOf<MosfetRecord>& EkvDeviceKind() {
    static const ek_Kind kind;
    return kind;
}
