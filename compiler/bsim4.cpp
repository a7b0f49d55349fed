#include "compiler/bsim4.h"

#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/bsim4_record.h"
#include "compiler/mosfets.h"
#include "compiler/options.h"
#include "compiler/scanner.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/runvars.h"
#include "expr/symbols.h"
#include "models/bsim4_model.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr char kB4InstanceTemplate[] =
    "<[M=%g][L=%t][W=%t][NF=%t][MIN=%t][AD=%t][AS=%t][PD=%t][PS=%t][NRD=%t][NRS=%t][NRB=%g][NRG=%g]"
    "[RBDB=%t][RBSB=%t][RBPB=%t][RBPS=%t][RBPD=%t][TRNQSMOD=%t][ACNQSMOD=%t][RBODYMOD=%t][RGATEMOD=%t]"
    "[GEOMOD=%t][RGEOMOD=%t][OFF%d][IC=%g[,%g[,%g]]]>";

// A selector of the model: its valid values run from 0 to `last`, and a value
// outside them (or not an integer) takes the default with the warning.
struct b4_Selector {
    const char* name;
    int last;
    double fallback;
    const char* warning;
};
constexpr b4_Selector kB4Selectors[] = {
    {"MOBMOD", 2, 0, "Warning: mobMod has been set to its default value: 0.\n"},
    {"DIOMOD", 2, 1, "Warning: dioMod has been set to its default value: 1.\n"},
    {"CAPMOD", 2, 2, "Warning: capMod has been set to its default value: 2.\n"},
    {"RDSMOD", 1, 0, "Warning: rdsMod has been set to its default value: 0.\n"},
    {"RBODYMOD", 1, 0, "Warning: rbodyMod has been set to its default value: 0.\n"},
    {"RGATEMOD", 3, 0, "Warning: rgateMod has been set to its default value: 0.\n"},
    {"PERMOD", 1, 1, "Warning: perMod has been set to its default value: 1.\n"},
    {"FNOIMOD", 1, 1, "Warning: fnoiMod has been set to its default value: 1.\n"},
    {"TNOIMOD", 1, 0, "Warning: tnoiMod has been set to its default value: 0.\n"},
    {"TRNQSMOD", 1, 0, "Warning: trnqsMod has been set to its default value: 0.\n"},
    {"ACNQSMOD", 1, 0, "Warning: acnqsMod has been set to its default value: 0.\n"},
    {"IGCMOD", 1, 0, "Warning: igcMod has been set to its default value: 0.\n"},
    {"IGBMOD", 1, 0, "Warning: igbMod has been set to its default value: 0.\n"},
};

// The published model's defaults that depend on nothing else. Those that
// depend on the type, the mobility model or other parameters follow in
// b4_DependentDefaults; a parameter absent from both defaults to 0.
// NOIC is 8.75e9 m, not the 8.75 some parameter tables print: with metre
// units 8.75 leaves the N^2 term of the unified flicker noise some nine
// decades below the NOIA and NOIB terms, and the released model (and the
// simulators that carry it) take 8.75e9 for both channel types.
const std::pair<const char*, double> kB4Defaults[] = {
    {"TOXE", 3.0e-9},    {"EPSROX", 3.9},    {"CDSC", 2.4e-4},   {"NFACTOR", 1.0},   {"XJ", 1.5e-7},
    {"VSAT", 8.0e4},     {"AT", 3.3e4},      {"A0", 1.0},        {"A2", 1.0},        {"KETA", -0.047},
    {"NSUB", 6.0e16},    {"NDEP", 1.7e17},   {"NSD", 1.0e20},    {"VBM", -3.0},      {"XT", 1.55e-7},
    {"KT1", -0.11},      {"KT2", 0.022},     {"K3", 80.0},       {"W0", 2.5e-6},     {"LPE0", 1.74e-7},
    {"DVT0", 2.2},       {"DVT1", 0.53},     {"DVT2", -0.032},   {"DVT1W", 5.3e6},   {"DVT2W", -0.032},
    {"DROUT", 0.56},     {"UA1", 1.0e-9},    {"UB", 1.0e-19},    {"UB1", -1.0e-18},  {"UTE", -1.5},
    {"VOFF", -0.08},     {"DELTA", 0.01},    {"RDSW", 200.0},    {"RSW", 100.0},     {"RDW", 100.0},
    {"PRWG", 1.0},       {"ETA0", 0.08},     {"ETAB", -0.07},    {"PCLM", 1.3},      {"PDIBLC1", 0.39},
    {"PDIBLC2", 0.0086}, {"PSCBE1", 4.24e8}, {"PSCBE2", 1.0e-5}, {"WR", 1.0},        {"BETA0", 30.0},
    {"BGIDL", 2.3e9},    {"CGIDL", 0.5},     {"EGIDL", 0.8},     {"AIGBACC", 0.43},  {"BIGBACC", 0.054},
    {"CIGBACC", 0.075},  {"AIGBINV", 0.35},  {"BIGBINV", 0.03},  {"CIGBINV", 0.006}, {"NIGC", 1.0},
    {"NIGBACC", 1.0},    {"NIGBINV", 3.0},   {"NTOX", 1.0},      {"EIGBINV", 1.1},   {"PIGCD", 1.0},
    {"POXEDGE", 1.0},    {"TOXREF", 3.0e-9}, {"IJTHSFWD", 0.1},  {"IJTHSREV", 0.1},  {"XJBVS", 1.0},
    {"BVS", 10.0},       {"XRCRG1", 12.0},   {"XRCRG2", 1.0},    {"VFB", -1.0},      {"GBMIN", 1.0e-12},
    {"RBDB", 50.0},      {"RBSB", 50.0},     {"RBPB", 50.0},     {"RBPS", 50.0},     {"RBPD", 50.0},
    {"TNOIA", 1.5},      {"TNOIB", 3.5},     {"NTNOI", 1.0},     {"CKAPPAS", 0.6},   {"VFBCV", -1.0},
    {"CLC", 1.0e-7},     {"CLE", 0.6},       {"NOFF", 1.0},      {"ACDE", 1.0},      {"MOIN", 15.0},
    {"RSHG", 0.1},       {"NGCON", 1.0},     {"AF", 1.0},        {"JSS", 1.0e-4},    {"PBS", 1.0},
    {"MJS", 0.5},        {"MJSWS", 0.33},    {"PBSWS", 1.0},     {"CJS", 5.0e-4},    {"CJSWS", 5.0e-10},
    {"NJS", 1.0},        {"XTIS", 3.0},      {"LLN", 1.0},       {"LWN", 1.0},       {"WLN", 1.0},
    {"WWN", 1.0},        {"LMAX", 1.0},      {"WMAX", 1.0},      {"NOIC", 8.75e9},   {"EM", 4.1e7},
    {"EF", 1.0},         {"BINUNIT", 1.0},   {"PARAMCHK", 1.0},  {"NGATE", 0.0},
};

// Doping given per cubic metre (above these) is converted to cm^-3.
const char* const kB4ChannelDoping[] = {"NDEP", "LNDEP", "WNDEP", "PNDEP"};
const char* const kB4HeavyDoping[] = {"NSD", "NGATE", "LNSD", "LNGATE", "WNSD", "WNGATE", "PNSD", "PNGATE"};

struct b4_Context {
    ModelRecord& model;
    double* v;
    std::string warnings;

    double& At(const char* name) { return v[Bsim4Index(name)]; }
    bool Given(const char* name) const { return Bsim4Given(model, Bsim4Index(name)); }
    void MarkGiven(const char* name) {
        if (model.Given) model.Given[Bsim4Index(name)] = 1;
    }
    // Fills a parameter the statement did not give (once: the fill counts as given).
    void Default(const char* name, double value) {
        if (Given(name)) return;
        At(name) = value;
    }
};

void b4_Selectors(b4_Context& c) {
    for (const b4_Selector& s : kB4Selectors) {
        double& value = c.At(s.name);
        if (!c.Given(s.name)) {
            value = s.fallback;
            continue;
        }
        const bool valid = value == std::trunc(value) && value >= 0 && value <= s.last;
        if (!valid) {
            value = s.fallback;
            c.warnings += s.warning;
        }
    }
    if (!c.Given("GEOMOD")) c.At("GEOMOD") = 0;
}

void b4_DependentDefaults(b4_Context& c, double tnom, bool nmos) {
    for (const auto& [name, value] : kB4Defaults) c.Default(name, value);
    const double toxe = c.At("TOXE");
    c.Default("TOXP", toxe);
    c.Default("TOXM", toxe);
    c.Default("DSUB", c.At("DROUT"));
    const double mobmod = c.At("MOBMOD");
    c.Default("UA", mobmod == 2 ? 1.0e-15 : 1.0e-9);
    c.Default("UC", mobmod == 1 ? -0.0465 : -0.0465e-9);
    c.Default("UC1", mobmod == 1 ? -0.056 : -0.056e-9);
    c.Default("VTH0", nmos ? 0.7 : -0.7);
    c.Default("EU", nmos ? 1.67 : 1.0);
    c.Default("U0", nmos ? 0.067 : 0.025);
    c.Default("NOIA", nmos ? 6.25e41 : 6.188e40);
    c.Default("NOIB", nmos ? 3.125e26 : 1.5e25);
    c.Default("AIGC", nmos ? 0.43 : 0.31);
    c.Default("BIGC", nmos ? 0.054 : 0.024);
    c.Default("CIGC", nmos ? 0.075 : 0.03);
    c.Default("AIGSD", nmos ? 0.43 : 0.31);
    c.Default("BIGSD", nmos ? 0.054 : 0.024);
    c.Default("CIGSD", nmos ? 0.075 : 0.03);
    // The drain side copies the source side.
    const std::pair<const char*, const char*> drainFromSource[] = {
        {"IJTHDFWD", "IJTHSFWD"}, {"IJTHDREV", "IJTHSREV"}, {"XJBVD", "XJBVS"}, {"BVD", "BVS"},
        {"JSD", "JSS"},           {"JSWS", nullptr},        {"JSWD", "JSWS"},   {"JSWGS", nullptr},
        {"JSWGD", "JSWGS"},       {"PBD", "PBS"},           {"MJD", "MJS"},     {"MJSWD", "MJSWS"},
        {"PBSWD", "PBSWS"},       {"CJD", "CJS"},           {"CJSWD", "CJSWS"}, {"NJD", "NJS"},
        {"XTID", "XTIS"},         {"CKAPPAD", "CKAPPAS"},   {"DMCI", "DMCG"}};
    for (const auto& [drain, source] : drainFromSource)
        if (source) c.Default(drain, c.At(source));
    // The gate-edge sidewalls copy the field-edge ones.
    c.Default("MJSWGS", c.At("MJSWS"));
    c.Default("MJSWGD", c.At("MJSWD"));
    c.Default("PBSWGS", c.At("PBSWS"));
    c.Default("PBSWGD", c.At("PBSWD"));
    c.Default("CJSWGS", c.At("CJSWS"));
    c.Default("CJSWGD", c.At("CJSWD"));
    c.Default("DWC", c.At("WINT"));
    c.Default("DLC", c.At("LINT"));
    c.Default("DLCIG", c.At("LINT"));
    c.Default("DWJ", c.At("DWC"));
    // The fringing capacitance of the published model, from the oxide.
    constexpr double kEps0 = 8.85418e-12;
    const double epsrox = c.At("EPSROX");
    // A thickness that is not positive has no fringe; the run's parameter
    // check refuses it by name.
    if (toxe > 0) c.Default("CF", 2.0 * epsrox * kEps0 / 3.141592653589793 * std::log(1.0 + 0.4e-6 / toxe));
    if (!c.Given("T_MEASURED")) c.At("T_MEASURED") = tnom;
    if (!c.Given("TNOM")) c.At("TNOM") = tnom;
}

// The model's own part of a set-up: once per model and pass would do, but it
// settles only values the statement did not give, so repeating it changes
// nothing.
void b4_SetupModel(b4_Context& c, Bsim4SetupMode mode, double tnom) {
    const bool nmos = c.model.ModelType != kModelBsim4P;
    if (mode == Bsim4SetupMode::Run) {
        for (const char* name : kB4ChannelDoping)
            if (c.Given(name) && c.At(name) > 1e20) c.At(name) *= 1e-6;
        for (const char* name : kB4HeavyDoping)
            if (c.Given(name) && c.At(name) > 1e23) c.At(name) *= 1e-6;
        if (c.Given("TNOM")) {
            c.At("T_MEASURED") = c.At("TNOM");
            c.MarkGiven("T_MEASURED");
        }
        c.v[kBsim4SlotType] = nmos ? 1.0 : -1.0;
    } else if (c.v[kBsim4SlotType] == 0) {
        c.v[kBsim4SlotType] = 1.0;
    }
    b4_Selectors(c);
    b4_DependentDefaults(c, tnom, nmos);
    // The version the statement leaves out is the one the model follows.
    double& version = c.At("VERSION");
    const char* text = ModelSlotText(&version);
    if (!c.Given("VERSION") && (!text || std::string(text) != "4.2.1")) {
        if (char* copy = DuplicateString("4.2.1")) {
            if (text) MemFree(const_cast<char*>(text));
            SetModelSlotText(&version, copy);
        }
    }
}

// A selector's value as an integer: a value too large for one (1e13 from
// "11T") names no valid choice, as any other outside the valid set does.
int b4_SelectorValue(double value) {
    const double whole = std::trunc(value);
    return whole > -1e6 && whole < 1e6 ? static_cast<int>(whole) : -1;
}

// An instance selector: the instance's value when valid, else the model's
// (with a warning when the instance gave one outside the valid set).
int b4_InstanceSelector(const GivenValue& given, double modelValue, int last, const char* warning,
                        std::string& warnings) {
    const int global = b4_SelectorValue(modelValue);
    if (!given.given) return global;
    const double value = std::trunc(given.value);
    if (value >= 0 && value <= last) return static_cast<int>(value);
    char line[128];
    std::snprintf(line, sizeof line, warning, modelValue);
    warnings += line;
    return global;
}

// Whether a terminal has a series resistance node of its own (drain or source).
// A node for TNOIMOD's noise alone would hang on no conductance when the
// terminal has no resistance: only a resistance makes one.
bool b4_SeparateTerminal(const b4_Context& c, const Bsim4Block& b, const GivenValue& squares, double rdsmod) {
    if (rdsmod != 0) return true;
    const double rsh = c.v[Bsim4Index("RSH")];
    if (rsh <= 0) return false;
    if (squares.given) return squares.value > 0;
    // The geometry-based resistance is positive whenever a sheet resistance
    // meets a non-zero resistance geometry.
    return b.rgeoMod != 0;
}

void b4_Nodes(compiler::SetupContext& context, b4_Context& c, MosfetRecord& r) {
    Bsim4Block& b = *r.bsim4;
    const double rdsmod = c.At("RDSMOD");
    if (r.drainPrime == 0 || r.drainPrime == r.drain)
        r.drainPrime = b4_SeparateTerminal(c, b, b.nrd, rdsmod) ? NewInternalNode(context) : r.drain;
    if (r.sourcePrime == 0 || r.sourcePrime == r.source)
        r.sourcePrime = b4_SeparateTerminal(c, b, b.nrs, rdsmod) ? NewInternalNode(context) : r.source;
    const double rshg = c.At("RSHG"), xrcrg1 = c.At("XRCRG1");
    if (b.rgateMod > 0) {
        r.gatePrime = NewInternalNode(context);
        if (b.rgateMod == 1 && rshg <= 0) c.warnings += "Warning: rshg should be positive for rgateMod = 1.\n";
        if (b.rgateMod == 2) {
            if (rshg <= 0)
                c.warnings += "Warning: rshg <= 0.0 for rgateMod = 2!!!\n";
            else if (xrcrg1 <= 0)
                c.warnings += "Warning: xrcrg1 <= 0.0 for rgateMod = 2!!!\n";
        }
    } else {
        r.gatePrime = r.gate;
    }
    if (b.rgateMod == 3) {
        b.gNodeMid = NewInternalNode(context);
        if (rshg <= 0)
            c.warnings += "Warning: rshg should be positive for rgateMod = 3.\n";
        else if (xrcrg1 <= 0)
            c.warnings += "Warning: xrcrg1 should be positive for rgateMod = 3.\n";
    } else {
        b.gNodeMid = r.gate;
    }
    if (b.rbodyMod) {
        b.dbNode = NewInternalNode(context);
        r.bulkPrime = NewInternalNode(context);
        b.sbNode = NewInternalNode(context);
    } else {
        b.dbNode = b.sbNode = r.bulkPrime = r.bulk;
    }
    r.extraNode = b.trnqsMod ? NewInternalNode(context) : 0;
}

int b4_Scan(const MosfetPart& mos, MosfetRecord* record, const char* text) {
    try {
        record->bsim4 = std::make_shared<Bsim4Block>();
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory(&mos.context.document);
        return kResultShown;
    }
    Bsim4Block& b = *record->bsim4;
    SchematicObject* part = mos.part;
    record->icGiven = text && std::string(text).find("IC") != std::string::npos ? 1 : 0;
    record->L.given = record->W.given = 0;
    const int rc =
        ScanStatement(&mos.context.defines, part, kB4InstanceTemplate, text ? text : "", &record->M, &record->L, &record->W, &b.nf, &b.min,
                      &b.ad, &b.as, &b.pd, &b.ps, &b.nrd, &b.nrs, &record->NRB, &record->NRG, &b.rbdb, &b.rbsb, &b.rbpb,
                      &b.rbps, &b.rbpd, &b.trnqsModGiven, &b.acnqsModGiven, &b.rbodyModGiven, &b.rgateModGiven,
                      &b.geoModGiven, &b.rgeoModGiven, &record->off, &record->icVds, &record->icVgs, &record->icVbs);
    if (rc && part) RecordPartLocation(part);
    // A drawn width or length is a size: one that is not positive is no
    // device, even where the model's offsets would make its effective size so.
    for (const auto& [size, name] : {std::pair{&record->W, "W"}, std::pair{&record->L, "L"}}) {
        if (rc || !size->given || size->value > 0) continue;
        std::string partName = "?";
        if (char* qualified = part ? GetQualifiedPartName(&mos.context.document, part) : nullptr) {
            partName = qualified;
            FreeString(&qualified);
        }
        const char* modelName = record->model && record->model->QualifiedName ? record->model->QualifiedName : "";
        Reporter().Report(MessageRequest()
                              .Format("BSIM4: mosfet %s, model %s: %s = %g is not positive")
                              .Args(partName, modelName, name, size->value)
                              .Component(part)
                              .Class('E'));
        if (part) RecordPartLocation(part);
        return kResultShown;
    }
    record->AD = b.ad.value;
    record->AS = b.as.value;
    record->PD = b.pd.value;
    record->PS = b.ps.value;
    record->NRD = b.nrd.given ? b.nrd.value : 1.0;
    record->NRS = b.nrs.given ? b.nrs.value : 1.0;
    record->nominalL = record->L;
    record->nominalW = record->W;
    record->nominalAD = record->AD;
    record->nominalAS = record->AS;
    record->nominalPD = record->PD;
    record->nominalPS = record->PS;
    return rc;
}

class b4_Kind final : public DeviceKindOf<MosfetRecord>, public MosfetLevel {
public:
    b4_Kind()
        : DeviceKindOf({.name = "BSIM4 MOSFET",
                        // Made by the MOSFET set-up when the model is LEVEL 14
                        // (or 54); the SPICE reader's M lines are the MOSFET kind's.
                        .letter = 'M',
                        .list = kListBsim4Mosfets,
                        .loadRow = kRowBsim4,
                        // Gate, bulk and drain charge bound the step; the NQS
                        // charges, the junction, middle-gate and source
                        // charges follow them.
                        .chargeBlocks = 9,
                        .noiseSources = 14,
                        .historyBlocks = 6,
                        .acOrder = 12,
                        .saveSections = {2},
                        .quantityClasses = kDevMosfet,
                        .deviceTable = "BSIM4 MOSFET Devices"}) {}
    // It conducts from drain to source and through its bulk junctions; the
    // gate is insulated. The resistances of its gate, body and terminals join
    // its nodes, and the charge node hangs on the source.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<MosfetRecord&>(record);
        VisitMosfetDcEdges(r, edges);
        if (!r.bsim4) return;
        const Bsim4Block& b = *r.bsim4;
        if (b.gNodeMid != r.gate) edges.Edge(r.gate, b.gNodeMid);
        if (b.dbNode != r.bulk) edges.Edge(b.dbNode, r.bulk);
        if (b.sbNode != r.bulk) edges.Edge(b.sbNode, r.bulk);
        if (r.extraNode) edges.Edge(r.extraNode, r.sourcePrime);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupMosfet(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& m = static_cast<MosfetRecord&>(record);
        VisitMosfetSaveFields(m, all, fields);
    }
    void Registered() const override {
        RegisterMosfetLevel(models::kBsim4Level, *this);
    }
    int SetupLevelPart(const MosfetPart& mos, ModelRecord* model, const std::string& valueText) const override {
        return SetupMosfetRecord(*this, mos, model, valueText, Bsim4LevelStep, b4_Scan);
    }
};

}  // namespace

bool IsBsim4ModelType(int modelType) { return modelType == kModelBsim4N || modelType == kModelBsim4P; }

int Bsim4Index(const char* name) {
    // Filled on first use from the model table, which never changes after
    // start-up. The set-up of every instance asks for about a thousand names,
    // so they are hashed rather than searched; the table's names are all
    // kept first, so that the keys' views never move.
    struct Table {
        std::vector<std::string> names;
        std::unordered_map<std::string_view, int> indices;
    };
    static const Table table = [] {
        Table t;
        const int count = ModelParamCount(kModelBsim4N);
        t.names.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            char text[64];
            ModelParamName(text, sizeof text, kModelBsim4N, i);
            t.names[static_cast<size_t>(i)] = text;
        }
        for (int i = 0; i < count; ++i) {
            const std::string& text = t.names[static_cast<size_t>(i)];
            if (!text.empty()) t.indices.emplace(text, i);  // the first of a name stands
        }
        return t;
    }();
    const auto it = table.indices.find(std::string_view(name));
    return it == table.indices.end() ? -1 : it->second;
}

bool Bsim4Given(const ModelRecord& model, int index) { return index >= 0 && model.Given && model.Given[index]; }

int SetupBsim4Instance(MosfetRecord& r, Bsim4SetupMode mode, double tnom, std::string* warnings,
                       const MosfetPart* mos) {
    if (!r.model || !r.model->Values || !r.bsim4) return 0;
    b4_Context c{*r.model, r.model->Values, {}};
    b4_SetupModel(c, mode, tnom);
    Bsim4Block& b = *r.bsim4;
    // The instance's defaults: the published 5 um device with one finger.
    if (!r.L.given) r.L.value = 5e-6;
    if (!r.W.given) r.W.value = 5e-6;
    if (!b.nf.given) b.nf.value = 1.0;
    if (!b.min.given) b.min.value = 0.0;
    const std::pair<GivenValue*, const char*> body[] = {
        {&b.rbdb, "RBDB"}, {&b.rbsb, "RBSB"}, {&b.rbpb, "RBPB"}, {&b.rbps, "RBPS"}, {&b.rbpd, "RBPD"}};
    for (const auto& [value, name] : body)
        if (!value->given) value->value = c.At(name);
    b.rbodyMod = b4_InstanceSelector(b.rbodyModGiven, c.At("RBODYMOD"), 1,
                                     "Warning: rbodyMod has been set to its global value %g.\n", c.warnings);
    b.rgateMod = b4_InstanceSelector(b.rgateModGiven, c.At("RGATEMOD"), 3,
                                     "Warning: rgateMod has been set to its global value %g.\n", c.warnings);
    b.trnqsMod = b4_InstanceSelector(b.trnqsModGiven, c.At("TRNQSMOD"), 1,
                                     "Warning: trnqsMod has been set to its global value %g.\n", c.warnings);
    b.acnqsMod = b4_InstanceSelector(b.acnqsModGiven, c.At("ACNQSMOD"), 1,
                                     "Warning: acnqsMod has been set to its global value %g.\n", c.warnings);
    b.geoMod = b4_SelectorValue(b.geoModGiven.given ? b.geoModGiven.value : c.At("GEOMOD"));
    b.rgeoMod = b.rgeoModGiven.given ? b4_SelectorValue(b.rgeoModGiven.value) : 0;
    if (mode == Bsim4SetupMode::Compile && mos) {
        b4_Nodes(mos->context, c, r);
        if (!c.warnings.empty()) {
            const SchematicObject* part = mos->part;
            std::string name = "?";
            if (part) {
                char* text = GetQualifiedPartName(&mos->context.document, part);
                if (text) name = text;
                FreeString(&text);
            }
            const char* modelName = r.model->QualifiedName ? r.model->QualifiedName : "";
            Reporter().Report(MessageRequest()
                                  .Format("Warning(s) detected for %s in model %s\n\n%s")
                                  .Args(name, modelName, c.warnings)
                                  .Component(part)
                                  .Class('W'));
        }
    }
    if (warnings) *warnings += c.warnings;
    return 0;
}

int Bsim4LevelStep(const MosfetPart& mos, MosfetRecord* record) {
    record->level = 14;
    record->gatePrime = record->drainPrime = record->sourcePrime = record->bulkPrime = 0;
    const SchematicObject* part = mos.part;
    record->gate = PartPin(part, 1);
    record->drain = PartPin(part, 0);
    record->source = PartPin(part, 2);
    record->bulk = PartPin(part, 3);
    double* values = record->model->Values;
    if (values[kBsim4SlotType] == 0)
        values[kBsim4SlotType] = record->model->ModelType == kModelBsim4P ||
                                         (record->model->ModelType != kModelBsim4N && mos.componentType != kTypeNmos)
                                     ? -1.0
                                     : 1.0;
    // A compile starts a run, which tells the card's version once (the
    // record may be the last compile's); the circuit compiled again for a
    // stepped case is the run's circuit still, told already.
    ModelRecord* statement = record->model;
    while (statement->Template) statement = statement->Template;
    statement->Values[kBsim4SlotVersionTold] = mos.context.document.build.regenerating ? 1.0 : 0.0;
    return SetupBsim4Instance(*record, Bsim4SetupMode::Compile, mos.context.options.settings.tnom, nullptr, &mos);
}

const DeviceKindOf<MosfetRecord>& Bsim4DeviceKind() {
    static const b4_Kind kind;
    return kind;
}
