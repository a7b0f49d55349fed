/*
 * Builds the compiled record of a junction diode and describes the diode to the generic device
 * code. SetupDiodePart reads a part's pins and substituted value text and hands them to
 * SetupDiode, which other part set-ups call with nodes and a model type of their own. SetupDiode
 * adds the record to the diode list, picks the model, scans the instance text and places the
 * internal anode behind the series resistance. The kind object routes part set-up, DC connectivity
 * and saved fields to these records.
 */
#include "compiler/diodes.h"

#include "compiler/defines.h"
#include "compiler/devicekind.h"
#include "compiler/devicetail.h"
#include "compiler/diode_record.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/devicelist.h"
#include "expr/symbols.h"
#include "models/diode_model.h"
#include "models/modelstmt.h"

namespace {

constexpr int kDiMsgAreaNotPositive = 10840;
constexpr int kDiModelRs = models::kDiI_rs;

const MessageRow kDiMessageRows[] = {
    {kDiMsgAreaNotPositive, "%EArea must be positive."},
};

}  // namespace

void RegisterDiodeSetupMessages() {
    RegisterMessages(kDiMessageRows, static_cast<int>(sizeof(kDiMessageRows) / sizeof(kDiMessageRows[0])));
}

DiodeRecord* SetupDiode(compiler::SetupContext& context, SchematicObject* part, int anode, int cathode,
                        const char* valueText, int modelType, ModelRecord* model, int* status) {
    // A diode shorted on itself carries no current: it drops out of the circuit.
    if (anode == cathode) return nullptr;
    DeviceList& list = context.devices[kListDiodes];
    auto* record = list.pool.AddNewConstructed<DiodeRecord>(DeviceListCreationKind[kListDiodes]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        *status = kResultShown;
        return nullptr;
    }
    CCTDoc* document = &context.document;
    // A given model wins; otherwise -1 looks up the part's own model and another type takes that
    // type's default.
    if (!model) model = modelType == -1 ? FindPartModelRecord(document, part) : DefaultModelRecord(document, modelType);
    if (!model) {
        *status = kResultShown;
        return record;
    }
    record->model = model;
    record->icGiven = DeviceTailHasIc(valueText) ? 1 : 0;
    *status = ScanDeviceTail(&context.defines, part, &record->area, &record->ic, nullptr, &record->off, valueText);
    record->cathode = cathode;
    // The record is already in the pool, so the count is its ordinal, starting at 1.
    record->ordinal = list.pool.count;
    // With a modelType other than -1 the diode is a piece of a larger part, which registers the
    // name itself.
    if (modelType == -1 && *status == 0) *status = RegisterPartName(context, record, kTypeDiode, model, part);
    // The area divides RS below, so 0 stops here, and the outer anode stands in for the internal
    // one.
    if (record->area == 0) {
        RecordPartLocation(part);
        *status = ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, kDiMsgAreaNotPositive);
        record->internalAnode = anode;
    } else {
        // A larger area lowers the series resistance: RS 10 with area 2 gives 5 ohms. A model
        // without values counts as RS 0.
        const double rs = model->Values ? model->Values[kDiModelRs] : 0.0;
        record->internalAnode = MakeNamedInternalNode(context, part, rs / record->area, anode, "_Pside");
    }
    record->anode = anode;
    return record;
}

int SetupDiodePart(compiler::SetupContext& context, SchematicObject* part) {
    int error = 0;
    char* text = SubstitutePartValue(&context.document, part, &error);
    if (error) {
        FreeString(&text);
        return error;
    }
    int status = 0;
    // A shorted diode leaves status at 0, so the part succeeds without a record. The text is
    // released only after the scan has read it.
    SetupDiode(context, part, PartPin(part, 0), PartPin(part, 1), text ? text : "", -1, nullptr, &status);
    FreeString(&text);
    return status;
}

namespace {

class dd_DiodeKind final : public DeviceKindOf<DiodeRecord> {
public:
    dd_DiodeKind()
        : DeviceKindOf({.name = "Diode",
                        .letter = 'D',
                        .componentTypes = {kTypeDiode},
                        .spiceNodes = 2,
                        .list = kListDiodes,
                        .loadRow = kRowDiodes,
                        .chargeBlocks = 1,
                        .noiseSources = 3,
                        .acOrder = 7,
                        .saveSections = {8},
                        .quantityClasses = kDevDiode | kDevTwoTerminal}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<DiodeRecord&>(record);
        // Without a series resistance both anodes are one node, and this edge would join the node
        // to itself.
        if (r.internalAnode != r.anode) edges.Edge(r.anode, r.internalAnode);
        edges.Edge(r.internalAnode, r.cathode);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupDiodePart(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& x = static_cast<DiodeRecord&>(record);
        fields.Block(x.pinCurrent, nullptr);
        if (all) {
            fields.Field(x.vd);
            fields.Field(x.id);
        }
    }
};

}  // namespace

const DeviceKindOf<DiodeRecord>& DiodeDeviceKind() {
    static const dd_DiodeKind kind;
    return kind;
}
