// The BSIM4 instance at its size and temperature: the effective geometry, the
// binned parameters, the temperature laws of mobility, saturation velocity,
// series resistance and junctions, and the derived threshold quantities, after
// the published BSIM4 model.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "compiler/compiled.h"
#include "compiler/mosfet_record.h"
#include "compiler/scanner.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "devices/bsim4.h"
#include "document/ctdoc.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr double kBoltzmannOverQ = 8.617087e-5;
constexpr double kEpsSi = 1.03594e-10;
constexpr double kEps0 = 8.85418e-12;
constexpr double kCharge = 1.60219e-19;
constexpr double kExpThreshold = 34.0;
constexpr double kMinExp = 1.713908431e-15;
constexpr double kMaxExp = 5.834617425e14;
constexpr double kKelvin = 273.15;
constexpr double kBoltzmann = 1.3806226e-23;
constexpr double kElectronCharge = 1.6021918e-19;

#define TW_BSIM4_NAME(name) #name,
const char* const kB4BinnedNames[] = {TW_BSIM4_BINNED(TW_BSIM4_NAME)};
#undef TW_BSIM4_NAME

std::string b4t_Upper(const char* name) {
    std::string s = name;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The indices of each binned parameter with its L, W and P companions.
struct b4t_BinIndex {
    int base, l, w, p;
};
const b4t_BinIndex* b4t_Bins() {
    static const auto bins = [] {
        std::array<b4t_BinIndex, kB4BinnedCount> found{};
        for (int k = 0; k < kB4BinnedCount; ++k) {
            const std::string name = b4t_Upper(kB4BinnedNames[k]);
            found[static_cast<size_t>(k)] = {Bsim4Index(name.c_str()), Bsim4Index(("L" + name).c_str()),
                                             Bsim4Index(("W" + name).c_str()), Bsim4Index(("P" + name).c_str())};
        }
        return found;
    }();
    return bins.data();
}

// The 1 / (e^x - 1)^2-like roll-off of the published model at x.
double b4t_Roll(double x) {
    if (x < kExpThreshold) {
        const double t1 = std::exp(x);
        const double t2 = t1 - 1.0;
        return t1 / (t2 * t2 + 2.0 * t1 * kMinExp);
    }
    return 1.0 / (kMaxExp - 2.0);
}

// A set-up warning, attached to the part when there is one.
void b4t_Warn(const SchematicObject* part, const std::string& text) {
    Reporter().Report(MessageRequest().Format("%s").Args(text).Component(part).Class('W'));
}

// A set-up warning with one number in it.
void b4t_WarnValue(const SchematicObject* part, const char* format, double value) {
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    b4t_Warn(part, text);
}

// The model's own floors and resets: they change the model's values, which
// then hold. Instances may run on private copies of their model statement:
// `report` is set for the first instance of a statement only, so that each
// is reported once.
void b4t_ModelFloors(ModelRecord& model, const SchematicObject* part, bool report) {
    double* v = model.Values;
    const auto at = [&](const char* name) -> double& { return v[Bsim4Index(name)]; };
    static const char* const kPotentials[][2] = {{"PBS", "pbs"},     {"PBSWS", "pbsws"}, {"PBSWGS", "pbswgs"},
                                                 {"PBD", "pbd"},     {"PBSWD", "pbswd"}, {"PBSWGD", "pbswgd"}};
    for (const auto& [name, label] : kPotentials) {
        if (at(name) >= 0.1) continue;
        at(name) = 0.1;
        std::string capital = label;
        capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
        if (report) b4t_Warn(part, std::string("Given ") + label + " is less than 0.1. " + capital + " is set to 0.1.\n");
    }
    const auto reset = [&](const char* name, bool reset, double value, const char* format) {
        if (!reset) return;
        at(name) = value;
        if (report) b4t_WarnValue(part, format, value);
    };
    const double dioMod = at("DIOMOD");
    reset("IJTHDFWD", at("IJTHDFWD") <= 0, 0.1, "Ijthdfwd reset to %g.\n");
    reset("IJTHSFWD", at("IJTHSFWD") <= 0, 0.1, "Ijthsfwd reset to %g.\n");
    reset("IJTHDREV", at("IJTHDREV") <= 0, 0.1, "Ijthdrev reset to %g.\n");
    reset("IJTHSREV", at("IJTHSREV") <= 0, 0.1, "Ijthsrev reset to %g.\n");
    reset("XJBVD", (at("XJBVD") <= 0 && dioMod == 2) || (at("XJBVD") < 0 && dioMod == 0), 1.0,
          "Xjbvd reset to %g.\n");
    reset("BVD", at("BVD") <= 0, 10.0, "BVD reset to %g.\n");
    reset("XJBVS", (at("XJBVS") <= 0 && dioMod == 2) || (at("XJBVS") < 0 && dioMod == 0), 1.0,
          "Xjbvs reset to %g.\n");
    reset("BVS", at("BVS") <= 0, 10.0, "BVS reset to %g.\n");
}

// The junction capacitances and potentials at temperature that the
// temperature coefficients drive out of range, reported for every instance
// (their values are clamped where the junctions are computed).
void b4t_TemperatureClamps(const ModelRecord& model, double delta, const SchematicObject* part) {
    const double* v = model.Values;
    const auto at = [&](const char* name) { return v[Bsim4Index(name)]; };
    static const char* const kCapacitances[][3] = {{"CJS", "TCJ", "cjs"},        {"CJD", "TCJ", "cjd"},
                                                   {"CJSWS", "TCJSW", "cjsws"},  {"CJSWD", "TCJSW", "cjswd"},
                                                   {"CJSWGS", "TCJSWG", "cjswgs"}, {"CJSWGD", "TCJSWG", "cjswgd"}};
    const auto capital = [](std::string s) {
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        return s;
    };
    for (const auto& [name, coefficient, label] : kCapacitances)
        if (at(coefficient) * delta < -1.0 && at(name) > 0)
            b4t_Warn(part, std::string("Temperature effect has caused ") + label + " to be negative. " +
                               capital(label) + " is clamped to zero.\n");
    static const char* const kPotentials[][3] = {{"PBS", "TPB", "pbs"},       {"PBD", "TPB", "pbd"},
                                                 {"PBSWS", "TPBSW", "pbsws"},  {"PBSWD", "TPBSW", "pbswd"},
                                                 {"PBSWGS", "TPBSWG", "pbswgs"}, {"PBSWGD", "TPBSWG", "pbswgd"}};
    for (const auto& [name, coefficient, label] : kPotentials)
        if (at(name) - at(coefficient) * delta < 0.01)
            b4t_Warn(part, std::string("Temperature effect has caused ") + label + " to be less than 0.01. " +
                               capital(label) + " is clamped to 0.01.\n");
}

// The instance's fatal message, with its part's and its model's names.
int b4t_Fatal(const MosfetRecord& r, const char* format) {
    std::string name = "?";
    if (r.part) {
        char* text = GetQualifiedPartName(CurrentCircuitDocument(), r.part);
        if (text) name = text;
        FreeString(&text);
    }
    Reporter().Report(MessageRequest()
                          .Format(format)
                          .Args(name, r.model->QualifiedName ? r.model->QualifiedName : "")
                          .Component(r.part)
                          .Class('E'));
    return kResultShown;
}

struct b4t_Model {
    const ModelRecord& model;
    const double* v;
    double At(const char* name) const { return v[Bsim4Index(name)]; }
    bool Given(const char* name) const { return Bsim4Given(model, Bsim4Index(name)); }
};

// One junction at temperature.
Bsim4Junction b4t_Junction(const b4t_Model& m, bool source, double area, double perimeter, double gateWidth, double vtm,
                           double tnom, double temp, double eg0, double vtm0, double eg) {
    const auto at = [&](const char* s, const char* d) { return m.At(source ? s : d); };
    Bsim4Junction j;
    const double nj = at("NJS", "NJD");
    const double xti = at("XTIS", "XTID");
    const double factor = temp != tnom ? std::exp((eg0 / vtm0 - eg / vtm + xti * std::log(temp / tnom)) / nj) : 1.0;
    const double js = at("JSS", "JSD") * factor, jsw = at("JSWS", "JSWD") * factor;
    const double jswg = at("JSWGS", "JSWGD") * factor;
    j.satCurrent = area <= 0 && perimeter <= 0 ? 1e-14 : area * js + perimeter * jsw + gateWidth * jswg;
    j.nvt = nj * vtm;
    j.vcrit = vtm * std::log(vtm / (std::sqrt(2.0) * 1e-14));
    const double ijth = at("IJTHSFWD", "IJTHDFWD");
    if (j.satCurrent > 0 && ijth > 0) {
        j.vjmFwd = j.nvt * std::log(ijth / j.satCurrent + 1.0);
        j.ivjmFwd = j.satCurrent * std::exp(j.vjmFwd / j.nvt);
    } else {
        j.vjmFwd = 1e30;
    }
    const double delta = temp - tnom;
    const auto capacitance = [&](double zero, double tc) {
        const double t = tc * delta;
        return t >= -1.0 ? zero * (1.0 + t) : 0.0;
    };
    j.bottom = capacitance(at("CJS", "CJD"), m.At("TCJ")) * area;
    j.sidewall = capacitance(at("CJSWS", "CJSWD"), m.At("TCJSW")) * perimeter;
    j.gateEdge = capacitance(at("CJSWGS", "CJSWGD"), m.At("TCJSWG")) * gateWidth;
    const auto potential = [&](double pb, double tp) { return std::fmax(pb - tp * delta, 0.01); };
    j.pb = potential(at("PBS", "PBD"), m.At("TPB"));
    j.pbsw = potential(at("PBSWS", "PBSWD"), m.At("TPBSW"));
    j.pbswg = potential(at("PBSWGS", "PBSWGD"), m.At("TPBSWG"));
    j.mj = at("MJS", "MJD");
    j.mjsw = at("MJSWS", "MJSWD");
    j.mjswg = at("MJSWGS", "MJSWGD");
    return j;
}

int b4t_Setup(MosfetRecord& r, Bsim4SizeBlock& w, double runTemperature, double tnomOption, bool firstOfModel) {
    b4t_ModelFloors(*r.model, r.part, firstOfModel);
    const b4t_Model m{*r.model, r.model->Values};
    const Bsim4Block& b = *r.bsim4;
    w.type = m.v[kBsim4SlotType] < 0 ? -1.0 : 1.0;
    w.mobMod = static_cast<int>(m.At("MOBMOD"));
    w.capMod = static_cast<int>(m.At("CAPMOD"));
    w.dioMod = static_cast<int>(m.At("DIOMOD"));
    w.rdsMod = static_cast<int>(m.At("RDSMOD"));
    w.pditsl = m.At("PDITSL");
    w.xpart = m.At("XPART");
    w.nf = b.nf.value >= 1 ? b.nf.value : 1.0;

    // Temperatures.
    const double tnomC = m.Given("T_MEASURED") || m.Given("TNOM") ? m.At("T_MEASURED") : tnomOption;
    const double tnom = tnomC + kKelvin;
    const double temp = runTemperature + kKelvin;
    const double vtm0 = kBoltzmannOverQ * tnom;
    const double eg0 = 1.16 - 7.02e-4 * tnom * tnom / (tnom + 1108.0);
    const double ni = 1.45e10 * (tnom / 300.15) * std::sqrt(tnom / 300.15) * std::exp(21.5565981 - eg0 / (2.0 * vtm0));
    w.vtm0 = vtm0;
    w.vtm = kBoltzmannOverQ * temp;
    // The body junctions' steps are limited on the thermal voltage scaled by
    // the subthreshold swing factor, against a fixed 1e-14 A junction. A
    // factor that is not positive would leave no scale at all (a zero
    // divisor, the logarithm of a negative number): the thermal voltage
    // stands in for it.
    {
        const double nfactor = m.At("NFACTOR");
        w.limitVoltage = (kBoltzmann / kElectronCharge) * temp * (nfactor > 0 ? nfactor : 1.0);
        w.limitVcrit = w.limitVoltage * std::log(w.limitVoltage / (std::sqrt(2.0) * 1e-14));
    }
    const double eg = 1.16 - 7.02e-4 * temp * temp / (temp + 1108.0);
    const double tRatio = temp / tnom;
    w.tempRatio = tRatio - 1.0;

    // Oxide: the physical thickness is the electrical one less DTOX unless
    // both are given.
    const double epsrox = m.At("EPSROX");
    w.toxe = m.At("TOXE");
    w.toxp = m.At("TOXP");
    if (m.Given("TOXE") && m.Given("TOXP") && m.Given("DTOX")) {
        if (w.toxp + m.At("DTOX") != w.toxe)
            b4t_Warn(r.part, "Warning: toxe, toxp and dtox all given and toxe != toxp + dtox; dtox ignored.\n");
    } else if (!m.Given("TOXP")) {
        w.toxp = w.toxe - m.At("DTOX");
    } else if (!m.Given("TOXE")) {
        w.toxe = w.toxp + m.At("DTOX");
    }
    w.toxm = m.At("TOXM");
    w.coxe = epsrox * kEps0 / w.toxe;
    w.coxp = epsrox * kEps0 / w.toxp;
    w.factor1 = std::sqrt(kEpsSi / (epsrox * kEps0) * w.toxe);
    b4t_TemperatureClamps(*r.model, temp - tnom, r.part);

    // Effective geometry.
    const double lnew = r.L.value + m.At("XL");
    const double wnew = r.W.value / w.nf + m.At("XW");
    const double t0 = std::pow(lnew, m.At("LLN")), t1 = std::pow(wnew, m.At("LWN"));
    const double dl = m.At("LINT") + m.At("LL") / t0 + m.At("LW") / t1 + m.At("LWL") / (t0 * t1);
    const double dlc = m.At("DLC") + m.At("LLC") / t0 + m.At("LWC") / t1 + m.At("LWLC") / (t0 * t1);
    const double t2 = std::pow(lnew, m.At("WLN")), t3 = std::pow(wnew, m.At("WWN"));
    const double wTerms = m.At("WL") / t2 + m.At("WW") / t3 + m.At("WWL") / (t2 * t3);
    const double wcTerms = m.At("WLC") / t2 + m.At("WWC") / t3 + m.At("WWLC") / (t2 * t3);
    const double dw = m.At("WINT") + wTerms;
    const double dwc = m.At("DWC") + wcTerms;
    const double dwj = m.At("DWJ") + wcTerms;
    w.leff = lnew - 2.0 * dl;
    w.weff = wnew - 2.0 * dw;
    w.leffCV = lnew - 2.0 * dlc;
    w.weffCV = wnew - 2.0 * dwc;
    w.weffCJ = wnew - 2.0 * dwj;
    if (w.leff <= 0) return b4t_Fatal(r, "BSIM4: mosfet %s, model %s: Effective channel length <= 0");
    if (w.weff <= 0) return b4t_Fatal(r, "BSIM4: mosfet %s, model %s: Effective channel width <= 0");
    if (w.leffCV <= 0) return b4t_Fatal(r, "BSIM4: mosfet %s, model %s: Effective channel length for C-V <= 0");
    if (w.weffCV <= 0) return b4t_Fatal(r, "BSIM4: mosfet %s, model %s: Effective channel width for C-V <= 0");
    if (w.weffCJ <= 0)
        return b4t_Fatal(r, "BSIM4: mosfet %s, model %s: Effective channel width for S/D junctions <= 0");

    // Binning.
    const bool micron = m.At("BINUNIT") == 1.0;
    const double invL = (micron ? 1e-6 : 1.0) / w.leff, invW = (micron ? 1e-6 : 1.0) / w.weff;
    const double invLW = (micron ? 1e-12 : 1.0) / (w.leff * w.weff);
    const b4t_BinIndex* bins = b4t_Bins();
    for (int k = 0; k < kB4BinnedCount; ++k) {
        const b4t_BinIndex& x = bins[k];
        const auto value = [&](int index) { return index >= 0 ? m.v[index] : 0.0; };
        w.p[static_cast<size_t>(k)] = value(x.base) + value(x.l) * invL + value(x.w) * invW + value(x.p) * invLW;
    }
    auto& p = w.p;

    // Overlap capacitances of the whole device.
    const double xj = p[kB4Xj];
    const auto overlap = [&](const char* name, double lengthCap) {
        if (m.Given(name)) return m.At(name);
        if (m.Given("DLC") && m.At("DLC") > 0) return std::fmax(m.At("DLC") * w.coxe - lengthCap, 0.0);
        return 0.6 * xj * w.coxe;
    };
    w.cgdo = (overlap("CGDO", p[kB4Cgdl]) + p[kB4Cf]) * w.weffCV * w.nf;
    w.cgso = (overlap("CGSO", p[kB4Cgsl]) + p[kB4Cf]) * w.weffCV * w.nf;
    const double cgbo = m.Given("CGBO") ? m.At("CGBO") : 2.0 * m.At("DWC") * w.coxe;
    w.cgbo = cgbo * w.leffCV * w.nf;
    w.abulkCVfactor = 1.0 + std::pow(p[kB4Clc] / w.leffCV, p[kB4Cle]);

    // Temperature laws of mobility, velocity and resistance.
    if (p[kB4U0] > 1.0) p[kB4U0] /= 1.0e4;
    const double dT = tRatio - 1.0;
    p[kB4Ua] += p[kB4Ua1] * dT;
    p[kB4Ub] += p[kB4Ub1] * dT;
    p[kB4Uc] += p[kB4Uc1] * dT;
    w.u0temp = p[kB4U0] * std::pow(tRatio, p[kB4Ute]);
    w.vsattemp = p[kB4Vsat] - p[kB4At] * dT;
    if (p[kB4Eu] < 0) {
        p[kB4Eu] = 0;
        b4t_Warn(r.part, "Warning: eu has been negative; reset to 0.0.\n");
    }
    // The end resistances at temperature; a negative one counts as 0 below.
    if (p[kB4Rdw] + p[kB4Prt] * dT < 0) b4t_Warn(r.part, "Warning: Rdw at current temperature is negative; set to 0.\n");
    if (m.At("RDWMIN") + p[kB4Prt] * dT < 0)
        b4t_Warn(r.part, "Warning: Rdwmin at current temperature is negative; set to 0.\n");
    if (p[kB4Rsw] + p[kB4Prt] * dT < 0) b4t_Warn(r.part, "Warning: Rsw at current temperature is negative; set to 0.\n");
    if (m.At("RSWMIN") + p[kB4Prt] * dT < 0)
        b4t_Warn(r.part, "Warning: Rswmin at current temperature is negative; set to 0.\n");
    // The channel's own resistance is one finger's (its current is scaled by
    // NF afterwards); the ends' resistances (RDSMOD 1) are the whole device's.
    const double powWeffWr = std::pow(w.weffCJ * 1e6, p[kB4Wr]) * w.nf;
    w.rds0 = std::fmax((p[kB4Rdsw] + p[kB4Prt] * dT) * w.nf / powWeffWr, 0.0);
    w.rdswmin = std::fmax((m.At("RDSWMIN") + p[kB4Prt] * dT) * w.nf / powWeffWr, 0.0);

    // Doping, surface potential and body effect.
    if (!m.Given("NDEP") && m.Given("GAMMA1")) {
        const double g = p[kB4Gamma1] * w.coxe;
        p[kB4Ndep] = 3.01248e22 * g * g;
    }
    const double ndep = p[kB4Ndep];
    w.phi = vtm0 * std::log(ndep / ni) + p[kB4Phin] + 0.4;
    w.sqrtPhi = std::sqrt(w.phi);
    w.phis3 = w.sqrtPhi * w.phi;
    w.xdep0 = std::sqrt(2.0 * kEpsSi / (kCharge * ndep * 1e6)) * w.sqrtPhi;
    w.litl = std::sqrt(3.0 * xj * w.toxe);
    w.vbi = vtm0 * std::log(p[kB4Nsd] * ndep / (ni * ni));
    w.cdep0 = std::sqrt(kCharge * kEpsSi * ndep * 1e6 / 2.0 / w.phi);
    w.ldeb = std::sqrt(kEpsSi * vtm0 / (kCharge * ndep * 1e6)) / 3.0;
    w.acde = p[kB4Acde] * std::pow(ndep / 2.0e16, -0.25);
    if (m.Given("K1") || m.Given("K2")) {
        // The missing one of the pair becomes the model's own value, so the
        // warning is the first instance's only.
        const auto pair = [&](const char* name, int slot, double value, const char* warning) {
            if (m.Given(name)) return;
            p[static_cast<size_t>(slot)] = value;
            r.model->Values[Bsim4Index(name)] = value;
            if (r.model->Given) r.model->Given[Bsim4Index(name)] = 1;
            if (firstOfModel) b4t_Warn(r.part, warning);
        };
        pair("K1", kB4K1, 0.53, "Warning: k1 should be specified with k2.\n");
        pair("K2", kB4K2, -0.0186, "Warning: k2 should be specified with k1.\n");
        for (const char* name : {"NSUB", "XT", "VBX", "GAMMA1", "GAMMA2"}) {
            if (!m.Given(name)) continue;
            std::string lower = name;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            b4t_Warn(r.part, "Warning: " + lower + " is ignored because k1 or k2 is given.\n");
        }
    } else {
        if (!m.Given("VBX")) p[kB4Vbx] = w.phi - 7.7348e-4 * ndep * p[kB4Xt] * p[kB4Xt];
        if (p[kB4Vbx] > 0) p[kB4Vbx] = -p[kB4Vbx];
        if (p[kB4Vbm] > 0) p[kB4Vbm] = -p[kB4Vbm];
        if (!m.Given("GAMMA1")) p[kB4Gamma1] = 5.753e-12 * std::sqrt(ndep) / w.coxe;
        if (!m.Given("GAMMA2")) p[kB4Gamma2] = 5.753e-12 * std::sqrt(p[kB4Nsub]) / w.coxe;
        const double g = p[kB4Gamma1] - p[kB4Gamma2];
        const double a = std::sqrt(w.phi - p[kB4Vbx]) - w.sqrtPhi;
        const double c = std::sqrt(w.phi * (w.phi - p[kB4Vbm])) - w.phi;
        p[kB4K2] = g * a / (2.0 * c + p[kB4Vbm]);
        p[kB4K1] = p[kB4Gamma2] - 2.0 * p[kB4K2] * std::sqrt(w.phi - p[kB4Vbm]);
    }
    w.k1ox = p[kB4K1] * w.toxe / w.toxm;
    w.k2ox = p[kB4K2] * w.toxe / w.toxm;
    if (p[kB4K2] < 0) {
        const double t = 0.5 * p[kB4K1] / p[kB4K2];
        w.vbsc = std::fmin(std::fmax(0.9 * (w.phi - t * t), -30.0), -3.0);
    } else {
        w.vbsc = -30.0;
    }
    if (w.vbsc > p[kB4Vbm]) w.vbsc = p[kB4Vbm];

    // Flat band and threshold.
    if (!m.Given("VFB")) {
        if (m.Given("VTH0"))
            p[kB4Vfb] = w.type * p[kB4Vth0] - w.phi - p[kB4K1] * w.sqrtPhi;
        else
            p[kB4Vfb] = -1.0;
    }
    if (!m.Given("VTH0")) p[kB4Vth0] = w.type * (p[kB4Vfb] + w.phi + p[kB4K1] * w.sqrtPhi);
    w.mstar = 0.5 + std::atan(p[kB4Minv]) / 3.141592653589793;
    w.voffcbn = p[kB4Voff] + m.At("VOFFL") / w.leff;

    const double lt0 = w.factor1 * std::sqrt(w.xdep0);
    w.theta0vb0 = b4t_Roll(p[kB4Dsub] * w.leff / lt0);
    w.thetaRout = p[kB4Pdiblc1] * b4t_Roll(p[kB4Drout] * w.leff / lt0) + p[kB4Pdiblc2];

    // The zero-bias flat band of the C-V model.
    {
        const double v0 = w.vbi - w.phi;
        const auto tail = [](double x) {
            const double e = x > -kExpThreshold ? std::exp(x) : kMinExp;
            return e * (1.0 + 2.0 * e);
        };
        const double narrow = p[kB4Dvt0w] * tail(-p[kB4Dvt1w] * w.weff * w.leff / lt0) * v0;
        const double shortCh = p[kB4Dvt0] * tail(-0.5 * p[kB4Dvt1] * w.leff / lt0) * v0;
        const double t4 = w.toxe * w.phi / (w.weff + p[kB4W0]);
        const double t5 =
            w.k1ox * (std::sqrt(1.0 + p[kB4Lpe0] / w.leff) - 1.0) * w.sqrtPhi + (p[kB4Kt1] + p[kB4Kt1l] / w.leff) * dT;
        const double vth = w.type * p[kB4Vth0] - narrow - shortCh + p[kB4K3] * t4 + t5;
        w.vfbzb = vth - w.phi - p[kB4K1] * w.sqrtPhi;
    }
    {
        const double t = w.type * p[kB4Vth0] - p[kB4Vfb] - w.phi;
        w.vtfbphi1 = std::fmax(w.type > 0 ? 2.0 * t : 2.5 * t, 0.0);
        w.vtfbphi2 = std::fmax(4.0 * t, 0.0);
    }

    // Gate tunnelling. A non-positive TOXREF or POXEDGE is fatal in the
    // parameter check that follows; until then it only leaves no current.
    w.igcMod = static_cast<int>(m.At("IGCMOD"));
    w.igbMod = static_cast<int>(m.At("IGBMOD"));
    w.pigcdGiven = m.Given("PIGCD");
    {
        const double toxref = m.At("TOXREF"), ntox = p[kB4Ntox], toxeEdge = w.toxe * p[kB4Poxedge];
        const auto ratio = [&](double tox) {
            return toxref > 0 && tox > 0 ? std::exp(ntox * std::log(toxref / tox)) / (tox * tox) : 0.0;
        };
        // The published constants, for electrons and for holes.
        const double a = w.type > 0 ? 4.97232e-7 : 3.42537e-7, b = w.type > 0 ? 7.45669e11 : 1.16645e12;
        w.toxRatio = ratio(w.toxe);
        w.aechvb = a * w.weff * w.leff * w.toxRatio;
        w.bechvb = -b * w.toxe;
        w.aechvbEdge = a * w.weff * m.At("DLCIG") * ratio(toxeEdge);
        w.bechvbEdge = -b * toxeEdge;
        w.vfbsd = p[kB4Ngate] > 0 && p[kB4Nsd] > 0 ? vtm0 * std::log(p[kB4Ngate] / p[kB4Nsd]) : 0.0;
    }

    // Junctions: the perimeters and areas the instance leaves out come from
    // its layout.
    const double dmcgt = m.At("DMCGT");
    const double dmcg = m.At("DMCG") - dmcgt, dmci = m.At("DMCI"), dmdg = m.At("DMDG") - dmcgt;
    Bsim4DiffusionGeometry& geometry = w.geometry;
    if (!Bsim4JunctionGeometry(w.nf, b.geoMod, b.min.value, w.weffCJ, dmcg, dmci, dmdg, geometry))
        b4t_Warn(nullptr, "Warning: Specified GEO = " + std::to_string(b.geoMod) + " not matched");
    const double psGeo = geometry.ps, pdGeo = geometry.pd, asGeo = geometry.as, adGeo = geometry.ad;
    const bool perimeterHasGate = m.At("PERMOD") != 0;
    const auto perimeter = [&](const GivenValue& given, double fromLayout) {
        if (!given.given) return fromLayout;
        return perimeterHasGate ? given.value - w.weffCJ * w.nf : given.value;
    };
    w.pseff = perimeter(b.ps, psGeo);
    w.pdeff = perimeter(b.pd, pdGeo);
    w.aseff = b.as.given ? b.as.value : asGeo;
    w.adeff = b.ad.given ? b.ad.value : adGeo;
    const double gateWidth = w.weffCJ * w.nf;
    w.source = b4t_Junction(m, true, w.aseff, w.pseff, gateWidth, w.vtm, tnom, temp, eg0, vtm0, eg);
    w.drain = b4t_Junction(m, false, w.adeff, w.pdeff, gateWidth, w.vtm, tnom, temp, eg0, vtm0, eg);
    // The reverse limits of the breakdown diodes (DIOMOD 2) lie above their
    // saturation currents.
    for (const bool source : {true, false}) {
        const Bsim4Junction& j = source ? w.source : w.drain;
        if (j.satCurrent <= 0) continue;
        if (w.dioMod < 0 || w.dioMod > 2) {
            b4t_Warn(r.part, "Specified dioMod = " + std::to_string(w.dioMod) + " not matched\n");
        } else if (w.dioMod == 2 && m.At(source ? "IJTHSREV" : "IJTHDREV") < j.satCurrent) {
            b4t_Warn(r.part, source ? "Warning: ijthsrev too small and set to 10 times IsbSat.\n"
                                    : "Warning: ijthdrev too small and set to 10 times IdbSat.\n");
        }
    }

    // The gate electrode (its sheet resistance over the fingers and contacts)
    // and the substrate network.
    {
        Bsim4Block& k = *r.bsim4;
        const double ngcon = m.At("NGCON") >= 2 ? 2.0 : 1.0;
        const double length = r.L.value - m.At("XGL");
        const double rgeltd = m.At("RSHG") * (m.At("XGW") + w.weffCJ / 3.0 / ngcon) / (ngcon * w.nf * length);
        k.gateConductance = rgeltd > 1e-3 ? 1.0 / rgeltd : 1e3;
        if (!(rgeltd > 0) && b.rgateMod != 0) b4t_Warn(r.part, "Warning: The gate conductance reset to 1.0e3 mho.\n");
        const auto body = [](double resistance) { return resistance > 1e-3 ? 1.0 / resistance : 1e3; };
        const double gbmin = m.At("GBMIN");
        k.grbpd = body(b.rbpd.value);
        k.grbps = body(b.rbps.value);
        k.grbpb = body(b.rbpb.value);
        k.grbdb = body(b.rbdb.value) + gbmin;
        k.grbsb = body(b.rbsb.value) + gbmin;
    }

    // The bias-dependent resistances of the channel's ends (RDSMOD 1) at
    // zero drive and their floors.
    w.rs0 = std::fmax((p[kB4Rsw] + p[kB4Prt] * dT) / powWeffWr, 0.0);
    w.rd0 = std::fmax((p[kB4Rdw] + p[kB4Prt] * dT) / powWeffWr, 0.0);
    w.rswmin = std::fmax((m.At("RSWMIN") + p[kB4Prt] * dT) / powWeffWr, 0.0);
    w.rdwmin = std::fmax((m.At("RDWMIN") + p[kB4Prt] * dT) / powWeffWr, 0.0);

    // Series resistances of the diffusions (sheet resistance times squares),
    // on each side that has an inner node: a side whose resistance comes to
    // nothing is tied by 1000 S (RDSMOD 1 puts its resistance in series).
    // Without NRS (NRD) a non-zero RGEOMOD takes the resistance from the layout.
    const double rsh = m.At("RSH");
    const auto conductance = [&](const GivenValue& squares, bool inner, bool source) {
        if (!inner) return 0.0;
        double resistance = 0;
        if (squares.given) {
            resistance = rsh * squares.value;
        } else if (b.rgeoMod > 0) {
            std::string warnings;
            resistance = Bsim4RdseffGeo(w.nf, b.geoMod, b.rgeoMod, b.min.value, w.weffCJ, rsh, dmcg, dmci, dmdg,
                                        source, warnings);
            if (!warnings.empty()) b4t_Warn(r.part, warnings);
        }
        return resistance > 0 ? 1.0 / resistance : 1e3;
    };
    w.sourceConductance = conductance(b.nrs, r.sourcePrime != r.source, true);
    w.drainConductance = conductance(b.nrd, r.drainPrime != r.drain, false);
    return 0;
}

// One set-up's size blocks, found by their bytes: an instance whose set-up
// comes to the bytes of a block already made takes that block (equal bytes,
// the same numbers for every load). Blocks start zeroed, padding included,
// so equal values make equal bytes.
static_assert(std::is_trivially_copyable_v<Bsim4SizeBlock>);
class b4t_SizeBlocks {
public:
    std::shared_ptr<const Bsim4SizeBlock> Share(std::shared_ptr<Bsim4SizeBlock> made) {
        const std::string_view bytes(reinterpret_cast<const char*>(made.get()), sizeof(Bsim4SizeBlock));
        auto& alike = blocks_[std::hash<std::string_view>{}(bytes)];
        for (const auto& block : alike)
            if (std::memcmp(block.get(), made.get(), sizeof(Bsim4SizeBlock)) == 0) return block;
        alike.push_back(made);
        return made;
    }

private:
    std::unordered_map<size_t, std::vector<std::shared_ptr<const Bsim4SizeBlock>>> blocks_;
};

}  // namespace

Bsim4Work* Bsim4WorkOf(MosfetRecord& record) { return record.bsim4 ? record.bsim4->work.get() : nullptr; }

int SetupBsim4AtTemperature(TemperatureSetup& setup) {
    if (!setup.compiled) return 0;
    const double tnom = setup.Options().tnom;
    // The model statements whose first instance has been set up in this pass.
    std::vector<const ModelRecord*> statements;
    b4t_SizeBlocks blocks;
    return ForEachRecord<MosfetRecord>(
        setup.compiled->devices.lists[Bsim4DeviceKind().Facts().list], [&](MosfetRecord* r) {
            if (!r->bsim4 || !r->model || !r->model->Values) return 0;
            SetupBsim4Instance(*r, Bsim4SetupMode::Run, tnom);
            std::shared_ptr<Bsim4SizeBlock> block;
            try {
                if (!r->bsim4->work) {
                    r->bsim4->work = std::make_shared<Bsim4Work>();
                    r->bsim4->work->size = std::make_shared<Bsim4SizeBlock>();
                }
                block = std::make_shared<Bsim4SizeBlock>();
            } catch (const std::bad_alloc&) {
                return 0;
            }
            const double temperature = ResolveModelTemperature(setup, r->model, Bsim4Index("T_MEASURED"));
            Bsim4Work& w = *r->bsim4->work;
            // A repeated set-up keeps what the load stored (an AC run reads it).
            const ModelRecord* statement = r->model;
            while (statement->Template) statement = statement->Template;
            const bool first = std::find(statements.begin(), statements.end(), statement) == statements.end();
            if (first) statements.push_back(statement);
            if (int rc = Bsim4CheckOxide(*r)) return rc;
            // A GEOMOD that names no layout keeps the layout as it was.
            block->geometry = w.size->geometry;
            w.size = block;
            if (int rc = b4t_Setup(*r, *block, temperature, tnom, first)) return rc;
            w.kept.valid = false;      // what the load kept was stamped at another temperature
            w.stampMap.built = false;  // the selectors may have changed
            if (int rc = Bsim4CheckModel(*r, *block, &setup.compiled->toldModelWarnings)) return rc;
            w.bulkTerms.valid = false;  // formed from the parameters as they were
            w.size = blocks.Share(std::move(block));
            const Bsim4SizeBlock& size = *w.size;
            r->sourceVcrit = size.source.vcrit;
            r->drainVcrit = size.drain.vcrit;
            r->vt = size.vtm;
            r->drainConductance = size.drainConductance;
            r->sourceConductance = size.sourceConductance;
            return 0;
        });
}
