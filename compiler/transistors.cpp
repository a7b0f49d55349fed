/*
 * Fills the device records of bipolar transistors, JFETs and GaAsFETs, and describes each family
 * to the compiler through a kind object. A kind's SetupPart leads to the family's set-up function,
 * for bipolars and JFETs by way of tr_TransistorSetup, which first substitutes the part's value
 * text. Each set-up adds a record to its list in the setup context, binds a model, assigns nodes
 * and polarity and scans the instance text. The part's name is registered last, once the scan and
 * the area check have passed. VisitDcEdges and VisitSaveFields then work on the same records and
 * rely on the members set here.
 */
#include "compiler/transistors.h"

#include <string>

#include "compiler/bipolar_record.h"
#include "compiler/defines.h"
#include "compiler/devicekind.h"
#include "compiler/devicetail.h"
#include "compiler/gaasfet_record.h"
#include "compiler/jfet_record.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/symbols.h"
#include "models/modeltypes.h"
#include "shell/document.h"

namespace {

constexpr int kMsgAreaNotPositive = 10840;

// The tail's IC values (the bipolar's VBE, VCE; a FET's VDS, VGS).
int tr_ScanTail(DefineTable* table, SchematicObject* part, const char* text, double* area, int32_t* off,
                double* icFirst, double* icSecond) {
    // ScanDeviceTail takes the IC pair before the OFF flag, unlike this wrapper, and a null text
    // is handed on as an empty one.
    return ScanDeviceTail(table, part, area, icFirst, icSecond, off, text ? text : "");
}

// The null test comes first, so DeviceTailHasIc is called only with a real string; null counts as
// no IC.
int32_t tr_IcMark(const char* text) { return text && DeviceTailHasIc(text) ? 1 : 0; }

// Records the part's location before reporting, and hands back the reporter's result, which
// becomes the set-up's status.
int tr_AreaFailure(SchematicObject* part) {
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, kMsgAreaNotPositive);
}

// The model of a bipolar or JFET part: the part's own (modelType -1, a
// missing one reported) or the default of the type.
ModelRecord* tr_FindModel(compiler::SetupContext& context, SchematicObject* part, int modelType) {
    CCTDoc* document = &context.document;
    if (modelType == -1) return FindPartModelRecord(document, part);
    return DefaultModelRecord(document, modelType);
}

// Adds a record to the pool of one device list, with the creation kind looked up by the same
// index. A failed allocation is reported here, so a caller that gets null only has to pass
// kResultShown on. Record must be the type that belongs to the list, since the index alone picks
// the pool.
template <class Record>
Record* tr_AddRecord(compiler::SetupContext& context, int list) {
    auto* record = context.devices[list].pool.AddNewConstructed<Record>(DeviceListCreationKind[list]);
    if (!record) ReportCompileOutOfMemory(&context.document);
    return record;
}

int32_t tr_ListCount(compiler::SetupContext& context, int list) { return context.devices[list].pool.count; }

}  // namespace

// Kind, nodes and polarity are set before the instance text is scanned, so the early returns for a
// failed scan or a zero area still leave a record with its nodes filled in. A missing model
// returns sooner, when only the part has been set.
BipolarRecord* SetupBipolar(compiler::SetupContext& context, SchematicObject* part, int base, int emitter,
                            int collector, int substrate, const char* valueText, int modelType, int componentType,
                            int* status) {
    auto* record = tr_AddRecord<BipolarRecord>(context, kListBipolars);
    if (!record) {
        *status = kResultShown;
        return nullptr;
    }
    // Set before the first check that can fail after the allocation, so the record of a failed
    // set-up still points to its part.
    record->part = part;
    // A PNP part may name an NPN model; its polarity still comes from the part.
    ModelRecord* model =
        modelType == -1 ? FindBipolarModelRecord(&context.document, part) : tr_FindModel(context, part, modelType);
    if (!model) {
        *status = kResultShown;
        return record;
    }
    record->model = model;
    // With the part's own model the kind comes from the model found and may differ from the part's
    // type. VisitDcEdges uses it to decide where the substrate diode ends.
    record->modelKind = modelType == -1 ? model->ModelType : modelType;
    // The ordinal is the pool's count read after this record was added, so no other record may be
    // added to the list in between.
    record->ordinal = tr_ListCount(context, kListBipolars);
    record->basePrime = MakeNamedInternalNode(context, part, ModelParameter(model, "RB"), base, "_base");
    record->emitterPrime = MakeNamedInternalNode(context, part, ModelParameter(model, "RE"), emitter, "_emitter");
    record->collectorPrime = MakeNamedInternalNode(context, part, ModelParameter(model, "RC"), collector, "_collector");
    record->collector = collector;
    record->base = base;
    record->emitter = emitter;
    const bool fourPins = componentType == kTypeNpn4 || componentType == kTypePnp4;
    // tr_TransistorSetup passes a fourth pin for three-pin types too; it is dropped here and the
    // substrate becomes node 0.
    record->substrate = fourPins ? substrate : 0;
    record->polarity = componentType == kTypeNpn || componentType == kTypeNpn4 ? 1.0 : -1.0;
    record->icGiven = tr_IcMark(valueText);
    *status = tr_ScanTail(&context.defines, part, valueText, &record->area, &record->off, &record->icVbe, &record->icVce);
    if (*status) return record;
    // This return also skips the registration below, so a part with a zero area does not get its
    // name registered.
    if (record->area == 0) {
        *status = tr_AreaFailure(part);
        return record;
    }
    if (modelType == -1) *status = RegisterPartName(context, record, componentType, model, part);
    return record;
}

// Makes the inner nodes after the scan, the other way round from SetupBipolar, so a scan error or
// a zero area is kept in *status instead of returning at once. Each later step that writes *status
// tests it first, so the caller gets the first error.
JfetRecord* SetupJfet(compiler::SetupContext& context, SchematicObject* part, int gate, int drain, int source,
                      int modelType, int componentType, const char* valueText, int* status) {
    auto* record = tr_AddRecord<JfetRecord>(context, kListJfets);
    if (!record) {
        *status = kResultShown;
        return nullptr;
    }
    record->part = part;
    ModelRecord* model = tr_FindModel(context, part, modelType);
    if (!model) {
        *status = kResultShown;
        return record;
    }
    record->model = model;
    record->ordinal = tr_ListCount(context, kListJfets);
    record->icGiven = tr_IcMark(valueText);
    *status = tr_ScanTail(&context.defines, part, valueText, &record->area, &record->off, &record->icVds, &record->icVgs);
    // An area of 0 fails the part but the record is still filled, so that
    // whatever reads it later finds its nodes.
    if (!*status && record->area == 0) *status = tr_AreaFailure(part);
    // With an RD of 0 the inner drain is the drain node itself; with an RD of 10, say, it is a new
    // internal node. RS decides the same for the source.
    record->drainPrime = ModelParameter(model, "RD") != 0 ? NewInternalNode(context) : drain;
    record->sourcePrime = ModelParameter(model, "RS") != 0 ? NewInternalNode(context) : source;
    record->gate = gate;
    record->drain = drain;
    record->source = source;
    // The polarity follows the part's type and not the model's: 1 for kTypeNjfet, -1 for whatever
    // else is passed.
    record->polarity = componentType == kTypeNjfet ? 1.0 : -1.0;
    if (!*status && modelType == -1) *status = RegisterPartName(context, record, componentType, model, part);
    return record;
}

// Reads the pins and the value text from the part itself and works only with the part's own model.
// Each failure returns at once, but the nodes are assigned before the scan, so a part whose text
// fails still has them in its record.
int SetupGaAsFet(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = tr_AddRecord<GaasfetRecord>(context, kListGaasfets);
    if (!record) return kResultShown;
    record->part = part;
    ModelRecord* model = FindPartModelRecord(&context.document, part);
    if (!model) return kResultShown;
    record->model = model;
    record->ordinal = tr_ListCount(context, kListGaasfets);
    // The area is 1 going into the scan, which is given its address; setting it afterwards would
    // overwrite what the scan stored.
    record->area = 1.0;
    const int drain = PartPin(part, 0);
    const int gate = PartPin(part, 1);
    const int source = PartPin(part, 2);
    record->gatePrime = ModelParameter(model, "RG") != 0 ? NewInternalNode(context) : gate;
    record->drainPrime = ModelParameter(model, "RD") != 0 ? NewInternalNode(context) : drain;
    record->sourcePrime = ModelParameter(model, "RS") != 0 ? NewInternalNode(context) : source;
    record->source = source;
    record->gate = gate;
    record->drain = drain;
    // The local string keeps the characters alive for both calls that take its pointer.
    const std::string text = GetAttributeText(part, kAttrValue);
    record->icGiven = tr_IcMark(text.c_str());
    if (int rc = tr_ScanTail(&context.defines, part, text.c_str(), &record->area, &record->off, &record->icVds, &record->icVgs))
        return rc;
    if (record->area == 0) return tr_AreaFailure(part);
    record->polarity = 1.0;
    return RegisterPartName(context, record, kTypeGaAsFet, model, part);
}

namespace {

// Bipolar (pins collector, base, emitter[, substrate]) and JFET (drain, gate,
// source) parts with their own models.
int tr_TransistorSetup(compiler::SetupContext& context, SchematicObject* part, bool bipolar) {
    const int type = part->definition->type;
    int error = 0;
    // The text belongs to this function, which frees it on the error path and, on the normal path,
    // only after the set-up has read it.
    char* text = SubstitutePartValue(&context.document, part, &error);
    if (error) {
        FreeString(&text);
        return error;
    }
    int status = 0;
    // The -1 selects the part's own model. The returned record is ignored because it already sits
    // in its list, and the outcome comes back through status.
    if (bipolar)
        SetupBipolar(context, part, PartPin(part, 1), PartPin(part, 2), PartPin(part, 0), PartPin(part, 3), text, -1,
                     type, &status);
    else
        SetupJfet(context, part, PartPin(part, 1), PartPin(part, 0), PartPin(part, 2), -1, type, text, &status);
    FreeString(&text);
    return status;
}

class tr_BipolarKind final : public DeviceKindOf<BipolarRecord> {
public:
    tr_BipolarKind()
        : DeviceKindOf({.name = "Bipolar",
                        .letter = 'Q',
                        .componentTypes = {kTypeNpn, kTypePnp, kTypeNpn4, kTypePnp4},
                        .spiceNodes = 3,
                        .modelTypes = {kModelNpn, kModelPnp, kModelLpnp},
                        .list = kListBipolars,
                        .loadRow = kRowBipolars,
                        .chargeBlocks = 5,
                        .noiseSources = 5,
                        .historyBlocks = 2,
                        .acOrder = 8,
                        .saveSections = {7},
                        .quantityClasses = kDevBipolar}) {}
    // Junctions conduct (at least GMIN) and so do the series resistances; the
    // substrate diode only when the model gives it a current.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        // The cast is unchecked, so this kind may only be handed records from its own list,
        // kListBipolars.
        auto& r = static_cast<BipolarRecord&>(record);
        edges.Joined(r.base, r.basePrime);
        edges.Joined(r.collector, r.collectorPrime);
        edges.Joined(r.emitter, r.emitterPrime);
        edges.Joined(r.basePrime, r.emitterPrime);
        edges.Joined(r.basePrime, r.collectorPrime);
        // With an ISS of 0 the substrate gets no edge. Otherwise the diode ends at the inner base
        // for kModelLpnp and at the inner collector for the other kinds.
        if (ModelParameter(r.model, "ISS") != 0)
            edges.Joined(r.substrate, r.modelKind == kModelLpnp ? r.basePrime : r.collectorPrime);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return tr_TransistorSetup(context, &part, true);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& q = static_cast<BipolarRecord&>(record);
        // The collector's value is passed in every case, the others only when all is set. The
        // visitor meets them in the order listed, so moving an entry changes the sequence it sees.
        fields.Block(q.pinCollector, nullptr);
        if (all)
            for (double* v :
                 {&q.vbe, &q.vbc, &q.vcs, &q.ib, &q.ic, &q.isub, &q.pinBase, &q.pinEmitter, &q.pinSubstrate})
                fields.Field(*v);
    }
};

class tr_JfetKind final : public DeviceKindOf<JfetRecord> {
public:
    // Designated initializers must follow the declaration order of the fields. Those left out
    // here, such as historyBlocks, take their default values.
    tr_JfetKind()
        : DeviceKindOf({.name = "JFET",
                        .letter = 'J',
                        .componentTypes = {kTypeNjfet, kTypePjfet},
                        .spiceNodes = 3,
                        .modelTypes = {kModelNjf, kModelPjf},
                        .list = kListJfets,
                        .loadRow = kRowJfets,
                        .chargeBlocks = 2,
                        .noiseSources = 3,
                        .acOrder = 9,
                        .saveSections = {6},
                        .quantityClasses = kDevJfet}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<JfetRecord&>(record);
        // When RD or RS is 0, the outer and inner nodes are the same and the edge joins a node to
        // itself. The gate has no inner node, so both junctions start at the gate itself.
        edges.Joined(r.drain, r.drainPrime);
        edges.Joined(r.source, r.sourcePrime);
        edges.Joined(r.gate, r.drainPrime);
        edges.Joined(r.gate, r.sourcePrime);
        edges.Joined(r.drainPrime, r.sourcePrime);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return tr_TransistorSetup(context, &part, false);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& j = static_cast<JfetRecord&>(record);
        // The drain's value goes out in every case; the junction values and the other two pins
        // follow only when all is set.
        fields.Block(j.pinDrain, nullptr);
        if (all)
            for (double* v : {&j.vgs, &j.vgd, &j.cg, &j.cd, &j.pinGate, &j.pinSource}) fields.Field(*v);
    }
};

class tr_GaasfetKind final : public DeviceKindOf<GaasfetRecord> {
public:
    tr_GaasfetKind()
        : DeviceKindOf({.name = "GaAsFET",
                        .letter = 'Z',
                        .componentTypes = {kTypeGaAsFet},
                        .spiceNodes = 3,
                        .list = kListGaasfets,
                        .loadRow = kRowGaasfets,
                        .chargeBlocks = 3,
                        .noiseSources = 3,
                        .acOrder = 10,
                        .saveSections = {5},
                        .quantityClasses = kDevGaasfet}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<GaasfetRecord&>(record);
        // Here the gate has an inner node as well. The three inner nodes are joined pairwise, so
        // each terminal has a DC path to the other two.
        edges.Joined(r.gate, r.gatePrime);
        edges.Joined(r.drain, r.drainPrime);
        edges.Joined(r.source, r.sourcePrime);
        edges.Joined(r.gatePrime, r.drainPrime);
        edges.Joined(r.gatePrime, r.sourcePrime);
        edges.Joined(r.drainPrime, r.sourcePrime);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupGaAsFet(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& g = static_cast<GaasfetRecord&>(record);
        fields.Block(g.pinDrain, nullptr);
        if (all)
            for (double* v : {&g.vgs, &g.vgd, &g.cg, &g.cd, &g.pinGate, &g.pinSource}) fields.Field(*v);
    }
};

}  // namespace

// The kind is built on the first call and shared by later ones, so the reference stays good until
// the program ends. The two functions below work the same way.
const DeviceKindOf<BipolarRecord>& BipolarDeviceKind() {
    static const tr_BipolarKind kind;
    return kind;
}

const DeviceKindOf<JfetRecord>& JfetDeviceKind() {
    static const tr_JfetKind kind;
    return kind;
}

const DeviceKindOf<GaasfetRecord>& GaasfetDeviceKind() {
    static const tr_GaasfetKind kind;
    return kind;
}
