/*
 * Turns a MOSFET part of the circuit into a device record: it finds the part's model, scans the
 * instance text, and settles the nodes and defaults. SetupMosfet drives this for a part of any
 * level; it picks the model row first, by L and W where the model is binned, and then passes the
 * part to the MosfetLevel registered for that model's type. Levels 1 to 3 are served here by
 * mo_MosfetKind, whose path leads through SetupMosfetRecord, ScanMosInstance and MosLevelStep. The
 * table of levels is shared state, filled at start-up and just read while circuits compile, so a
 * level has to be registered before the first part of its type is set up.
 */
#include "compiler/mosfets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "compiler/defines.h"
#include "compiler/devicekind.h"
#include "compiler/mosfet_record.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/symbols.h"
#include "models/lookup.h"
#include "models/modellevels.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "models/mos_model.h"

namespace {

// The conversions need the model name and then L and W as doubles, the order mo_FindModelRow
// passes them in; the list of similar bins travels as a separate argument of the report.
const MessageRow kMoMessageRows[] = {
    {kMsgSimilarModels, "%EMissing model statement '%s' L=%g W=%g. Found Similar Matches."},
};

// The slots are matched by position with the pointers ScanMosInstance passes, so a field added or
// moved here must be added or moved there as well. L and W use %t, which fills a GivenValue
// (number and given flag), while the %g slots fill plain doubles. The nested brackets let the IC
// list stop early: "IC=5,2" gives icVds and icVgs and leaves out icVbs.
constexpr char kMosInstanceTemplate[] =
    "<[M=%g][L=%t][W=%t][AD=%g][AS=%g][PD=%g][PS=%g][NRD=%g][NRS=%g][NRB=%g][NRG=%g][OFF%d][IC=%g[,%g[,%g]]]>";

// Parameter indices of the level 1-3 model table.
constexpr int kMosLevel = 0;
constexpr int kMosRd = 8;
constexpr int kMosRs = 9;
constexpr int kMosRsh = 17;
constexpr int kMosRg = 45;
constexpr int kMosRb = 46;
// An output slot rather than a user's parameter: MosLevelStep writes +1 or -1 here.
constexpr int kMosPolaritySlot = 60;

// Takes over a string the caller owns: copies it, then releases the original, so the pointer must
// not be used afterwards. Null becomes an empty string.
std::string mo_Take(char* text) {
    std::string result = text ? text : "";
    FreeString(&text);
    return result;
}

bool mo_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// The value of "L=" or "W=" in an instance text: the letter at the start or
// after white space, then white space or "=", one value field after "=".
bool FindMosGeometry(DefineTable* table, const std::string& text, char letter, int scope, double* value) {
    // Walks to the first place where the letter stands as a word of its own and is followed by
    // "=". For 'L' in "W=2u L=1u" that is index 5. The comparison is case-sensitive, and the L of
    // "NL=3" is passed over because no blank precedes it.
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != letter || (at > 0 && !mo_IsBlank(text[at - 1]))) continue;
        size_t next = at + 1;
        // Rejects longer words that merely begin with the letter, such as "LEVEL".
        if (next < text.size() && !mo_IsBlank(text[next]) && text[next] != '=') continue;
        while (next < text.size() && mo_IsBlank(text[next])) ++next;
        // A lone letter without "=" is not an assignment, so the search goes on behind it.
        if (next >= text.size() || text[next] != '=') continue;
        ++next;
        char* field = nullptr;
        ScanValueField(table, text.c_str() + next, scope, &field, true, false);
        const std::string copy = mo_Take(field);
        // The first real assignment decides the result: when its value is empty or can't be
        // evaluated, the function gives up instead of looking for a later one.
        if (copy.empty()) return false;
        int error = 0;
        *value = EvaluateNumericText(copy.c_str(), &error, 0);
        // The value has been stored even when the evaluation failed, so a caller may use it only
        // after true.
        return error == 0;
    }
    return false;
}

namespace {

// The statement row of the part's model: a binned variant when the instance
// text gives L and W and one covers them, else the MODEL name itself (a
// missing model is reported). -1 after a report.
int mo_FindModelRow(CCTDoc* document, SchematicObject* part, const std::string& valueText) {
    const ComponentType* row = GetComponentType(part->definition->type);
    const int type = row ? row->modelType : -1;
    int error = 0;
    const std::string name = SubstitutedAttribute(document, part, kAttrModel, false, &error);
    if (error) {
        // These two results pass without another message; any other error is reported here before
        // the search gives up.
        if (error != kResultShown && error != kResultPending)
            ReportCompilerMessage(part, PartScope(part), nullptr, error, "", "");
        return -1;
    }
    CircuitModels* models = GetCircuitModels(document);
    double l = 0, w = 0;
    DefineTable* table = GetDefineTable(document);
    // The sizes are read straight from the text because no device record exists yet: the model has
    // to be known before SetupMosfetRecord can run. Both are needed to choose a bin, so with
    // either one missing the plain name is looked up at the end.
    if (FindMosGeometry(table, valueText, 'L', PartScope(part), &l) &&
        FindMosGeometry(table, valueText, 'W', PartScope(part), &w)) {
        // A stepped run's size picks the bin its device is run with.
        const std::vector<CircuitBuildState::SteppedSize>& sizes = document->build.steppedSizes;
        // The qualified name is built just when there are stepped sizes to compare it with.
        const std::string qualified = sizes.empty() ? std::string() : mo_Take(GetQualifiedPartName(document, part));
        for (const CircuitBuildState::SteppedSize& size : sizes)
            if (CompareNoCase(size.part.c_str(), qualified.c_str()) == 0) {
                // A step may replace one dimension alone; the other keeps the value from the
                // instance text.
                if (size.hasL) l = size.l;
                if (size.hasW) w = size.w;
            }
        std::vector<std::string> similar;
        const int binned = FindPartBinnedModel(models, type, PartScope(part), name.c_str(), l, w, &similar);
        if (binned >= 0) return binned;
        // No bin holds this size, so collect the bins that share the name, both to tell a binned
        // model from a plain one and to list them in the message.
        ListBinnedVariantsInScope(models, type, PartScope(part), name.c_str(), &similar);
        if (!similar.empty()) {
            // Bins of that name exist but none holds this L and W: the name
            // itself may still be a model; otherwise the bins are listed.
            bool reported = false;
            const int row = FindModelByName(models, type, PartScope(part), name.c_str(), &reported);
            // A lookup that has already reported its failure ends here too, so the user doesn't
            // get a second message for the same part.
            if (row >= 0 || reported) return row;
            std::string rows;
            for (const std::string& line : similar) rows += line + "\t\n";
            RecordPartLocation(part);
            ReportCompilerMessage(part, PartScope(part), rows.c_str(), kMsgSimilarModels, name.c_str(), l, w);
            return -1;
        }
    }
    // Reached when L or W is not given, or when no bins of that name exist.
    return FindPartModelByName(models, type, PartScope(part), name.c_str());
}

// A new unnamed node when a resistance separates the terminal, else the pin's node.
int mo_InternalNode(compiler::SetupContext& context, const double* values, int resistance, double squares,
                    int pinNode) {
    // Either a resistance of its own or a sheet resistance times the number of squares separates
    // the terminal: with no drain resistance, a sheet value of 20 and NRD 1 still make a node,
    // while NRD 0 does not. Just the presence of a resistance matters here, not its size.
    const bool separate = values[resistance] != 0 || values[kMosRsh] * squares != 0;
    return separate ? NewInternalNode(context) : pinNode;
}

}  // namespace

// RegisterCompilerMessages calls this at start-up, before mo_FindModelRow can need the row.
void RegisterMosfetSetupMessages() {
    RegisterMessages(kMoMessageRows, static_cast<int>(sizeof(kMoMessageRows) / sizeof(kMoMessageRows[0])));
}

// Fills the record from the instance text and returns the scanner's result, 0 on success. A null
// text is scanned as an empty one, and the part may be null, in which case a failure records no
// location.
int ScanMosInstance(DefineTable* table, SchematicObject* part, MosfetRecord* record, const char* text) {
    // The %g slots of the IC list carry no given flag, so its presence is read from the text
    // itself.
    record->icGiven = text && std::string(text).find("IC") != std::string::npos ? 1 : 0;
    // Cleared first, so that a size the text leaves out stays marked as not given.
    record->L.given = 0;
    record->W.given = 0;
    const int rc =
        ScanStatement(table, part, kMosInstanceTemplate, text ? text : "", &record->M, &record->L, &record->W, &record->AD,
                      &record->AS, &record->PD, &record->PS, &record->NRD, &record->NRS, &record->NRB, &record->NRG,
                      &record->off, &record->icVds, &record->icVgs, &record->icVbs);
    if (rc && part) RecordPartLocation(part);
    // The set-up at temperature changes the working geometry and restores it from these copies, so
    // they must be taken before anything scales the scanned values.
    record->nominalL = record->L;
    record->nominalW = record->W;
    record->nominalAD = record->AD;
    record->nominalAS = record->AS;
    record->nominalPD = record->PD;
    record->nominalPS = record->PS;
    return rc;
}

// The level 1-3 step that SetupMosfetRecord runs after the scan. The record must already have its
// model and its final NRD and NRS, since these decide which inner nodes exist, and it must belong
// to the level 1-3 list, because ClassicRecord casts to that type without a check.
int MosLevelStep(const MosfetPart& mos, MosfetRecord* record) {
    const double* values = record->model->Values;
    const double level = values[kMosLevel];
    // Only a value within range is converted: an optimiser may convert ahead
    // of the test, and an unset level's value raises the invalid-operation
    // flag, which the compile then reports as a floating-point error.
    const double chosen = IsUnsetValue(level) || !(std::fabs(level) < 1e6) ? 1.0 : level;
    // The cast drops a fraction, so 2.7 becomes level 2. An unset level, a NaN or a magnitude of
    // 1e6 or more has already become 1 above; the negated comparison is what catches the NaN.
    record->level = static_cast<int32_t>(std::fmin(std::fmax(chosen, -1e6), 1e6));
    ClassicRecord(*record).derived.fill(0.0);
    const SchematicObject* part = mos.part;
    compiler::SetupContext& context = mos.context;
    // Pins are numbered drain 0, gate 1, source 2, bulk 3. New nodes are created in the order of
    // these four calls, so reordering them changes the numbers the inner nodes get.
    record->gatePrime = mo_InternalNode(context, values, kMosRg, record->NRG, PartPin(part, 1));
    record->drainPrime = mo_InternalNode(context, values, kMosRd, record->NRD, PartPin(part, 0));
    record->sourcePrime = mo_InternalNode(context, values, kMosRs, record->NRS, PartPin(part, 2));
    record->bulkPrime = mo_InternalNode(context, values, kMosRb, record->NRB, PartPin(part, 3));
    // Stored with the model rather than the record, so parts sharing a model share this slot; each
    // of them writes it again.
    record->model->Values[kMosPolaritySlot] = mos.componentType == kTypeNmos ? 1.0 : -1.0;
    return 0;
}

namespace {

// Filled at start-up, before any compile; read-only while circuits compile.
std::vector<std::pair<int, const MosfetLevel*>>& mo_Levels() {
    // A function-local static is constructed on first use, so a level can register during start-up
    // whatever the order in which files are initialised.
    static std::vector<std::pair<int, const MosfetLevel*>> levels;
    return levels;
}

}  // namespace

// Makes a set-up responsible for both the n- and the p-channel model type of a level. Only its
// address is kept, so the object must live as long as circuits are compiled.
void RegisterMosfetLevel(const models::ModelLevel& level, const MosfetLevel& setup) {
    const std::vector<const models::ModelLevel*>& known = models::ModelLevels();
    // The level is matched by address, not by name, so a copy of a registered level doesn't count.
    // A mismatch is a programming error and stops the program at once.
    if (std::find(known.begin(), known.end(), &level) == known.end()) {
        std::fprintf(stderr, "The model level %s is not registered with the model library (models::ModelLevels).\n",
                     level.name);
        std::abort();
    }
    for (int modelType : {level.nType, level.pType}) {
        bool replaced = false;
        for (auto& [type, registered] : mo_Levels())
            if (type == modelType) {
                // Overwrites the entry in place, so a model type has at most one set-up and the
                // latest registration wins.
                registered = &setup;
                replaced = true;
            }
        if (!replaced) mo_Levels().emplace_back(modelType, &setup);
    }
}

// Null means that no set-up is registered for the model type; SetupMosfet turns that into a
// message for the part.
const MosfetLevel* FindMosfetLevel(int modelType) {
    for (const auto& [type, level] : mo_Levels())
        if (type == modelType) return level;
    return nullptr;
}

// The entry for a MOSFET part of any level. It returns 0 or a result code that stops the part's
// set-up.
int SetupMosfet(compiler::SetupContext& context, SchematicObject* part) {
    CCTDoc* document = &context.document;
    int error = 0;
    const std::string valueText = mo_Take(SubstitutePartValue(document, part, &error));
    if (error) return error;
    const int row = mo_FindModelRow(document, part, valueText);
    ModelRecord* model = row < 0 ? nullptr : FindModel(GetCircuitModels(document), row);
    // mo_FindModelRow has reported a missing model by now, so the result says that a message was
    // shown.
    if (!model || !model->Values) return kResultShown;
    // The model's own type makes the choice, not the component type, so one NMOS symbol can serve
    // several levels, depending on the model it names.
    if (const MosfetLevel* level = FindMosfetLevel(model->ModelType))
        return level->SetupLevelPart(MosfetPart{context, part, part->definition->type}, model, valueText);
    // A model type no level registered for: the compile stops naming the
    // part rather than running without it.
    RecordPartLocation(part);
    return ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, kResultNotBuilt);
}

// The common part of the set-up: it creates the record in the kind's list, scans the text, applies
// defaults, runs the level's own step and registers the name. The order matters, because the level
// step relies on the scanned values and their defaults.
int SetupMosfetRecord(const DeviceKind& kind, const MosfetPart& mos, ModelRecord* model, const std::string& valueText,
                      const std::function<int(const MosfetPart& mos, MosfetRecord* record)>& levelStep,
                      const MosInstanceScan& scan) {
    SchematicObject* part = mos.part;
    const int list = kind.Facts().list;
    auto* record = mos.context.devices[list].pool.AddNewConstructed<MosfetRecord>(DeviceListCreationKind[list]);
    if (!record) {
        ReportCompileOutOfMemory(&mos.context.document);
        return kResultShown;
    }
    record->ordinal = mos.context.devices[list].pool.count;
    record->model = model;
    // A negative mark set before the scan tells an omitted value from a given zero: without NRD
    // the mark survives and becomes 1 below, while "NRD=0" stays 0 and keeps the sheet resistance
    // out.
    record->NRD = -1.0;
    record->NRS = -1.0;
    // A kind whose instance text differs brings its own scan; otherwise the level 1-3 template is
    // used.
    if (int rc = scan ? scan(mos, record, valueText.c_str()) : ScanMosInstance(&mos.context.defines, part, record, valueText.c_str()))
        return rc;
    if (record->NRD < 0) record->NRD = 1.0;
    if (record->NRS < 0) record->NRS = 1.0;
    // A multiplier of zero or below is replaced by 1 rather than reported.
    if (record->M <= 0) record->M = 1.0;
    if (int rc = levelStep(mos, record)) return rc;
    // The outer nodes are filled in after the level step, so a level step must take them from
    // PartPin and not from the record.
    record->gate = PartPin(part, 1);
    record->drain = PartPin(part, 0);
    record->source = PartPin(part, 2);
    record->bulk = PartPin(part, 3);
    record->workingFactor = 1.0;
    record->mode = 1.0;
    // Done last, when the record has its model, nodes and starting values.
    return RegisterPartName(mos.context, record, mos.componentType, model, part);
}

namespace {

// Plays two roles: the device kind for all NMOS and PMOS parts, and the set-up for level 1-3
// models. SetupPart sends a part to SetupMosfet, which comes back through SetupLevelPart only when
// the part's model is one of those levels; otherwise another registered level takes it.
class mo_MosfetKind final : public DeviceKindOf<MosfetRecord>, public MosfetLevel {
public:
    mo_MosfetKind()
        : DeviceKindOf({.name = "MOSFET",
                        .letter = 'M',
                        .componentTypes = {kTypeNmos, kTypePmos},
                        .spiceNodes = 4,
                        .modelTypes = {kModelNmos, kModelPmos},
                        .list = kListMosfets,
                        .loadRow = kRowMosfets,
                        .chargeBlocks = 7,
                        .noiseSources = 5,
                        .historyBlocks = 4,
                        .acOrder = 11,
                        .saveSections = {1, 4},
                        .quantityClasses = kDevMosfet,
                        .deviceTable = "MOSFET Devices"}) {}
    // Its records carry the level 1-3 load's own work areas.
    bool RegisterRecordType() const override { return RegisterDeviceRecordType<ClassicMosfetRecord>(Facts().list); }
    // It conducts from drain to source and through its bulk junctions; the
    // gate is insulated. Series resistances join each terminal to its inner node.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<MosfetRecord&>(record);
        VisitMosfetDcEdges(r, edges);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupMosfet(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& m = static_cast<MosfetRecord&>(record);
        VisitMosfetSaveFields(m, all, fields);
    }
    // Levels 1 to 3 share the NMOS and PMOS model types.
    void Registered() const override { RegisterMosfetLevel(models::kMosLevel, *this); }
    int SetupLevelPart(const MosfetPart& mos, ModelRecord* model, const std::string& valueText) const override {
        return SetupMosfetRecord(*this, mos, model, valueText, MosLevelStep);
    }
};

}  // namespace

const DeviceKindOf<MosfetRecord>& MosfetDeviceKind() {
    // One object for the whole program: the table of levels keeps a pointer to it once it is
    // registered.
    static const mo_MosfetKind kind;
    return kind;
}

void VisitMosfetDcEdges(const MosfetRecord& r, DcEdgeSink& edges) {
    // Inner and outer node are the same where no resistance separates them, and such a pair would
    // only join a node to itself, so it is skipped.
    for (const auto& [outer, inner] : {std::pair{r.drain, r.drainPrime},
                                       {r.source, r.sourcePrime},
                                       {r.gate, r.gatePrime},
                                       {r.bulk, r.bulkPrime}})
        if (outer != inner) edges.Edge(outer, inner);
    // Nothing joins the inner gate to the channel or the bulk, so a gate node gets no DC path to
    // the rest of the circuit through the transistor.
    edges.Edge(r.drainPrime, r.sourcePrime);
    edges.Edge(r.bulkPrime, r.drainPrime);
    edges.Edge(r.bulkPrime, r.sourcePrime);
}

void VisitMosfetSaveFields(MosfetRecord& m, bool all, DeviceFieldVisitor& fields) {
    // The drain current is visited whatever `all` says; the voltages and the other currents follow
    // only when it is set. Fields go by reference and in a fixed order, so reordering them changes
    // the sequence a visitor sees.
    fields.Block(m.id, nullptr);
    if (all)
        for (double* v : {&m.vgs, &m.vds, &m.vbs, &m.vbd, &m.ig, &m.is, &m.ib, &m.cd, &m.cbs, &m.cbd})
            fields.Field(*v);
}
