#include "compiler/bsim3.h"

#include <cmath>
#include <new>
#include <utility>

#include "compiler/bsim3_record.h"
#include "compiler/mosfets.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "expr/symbols.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// A node of its own when the resistance (or the sheet resistance times the
// squares) separates the terminal, else the pin's node.
int b3_InternalNode(compiler::SetupContext& context, const double* values, int resistance, double squares,
                    int pinNode) {
    const bool separate = values[resistance] != 0 || values[kBsim3ParamRsh] * squares != 0;
    return separate ? NewInternalNode(context) : pinNode;
}

class b3_Kind final : public DeviceKindOf<MosfetRecord>, public MosfetLevel {
public:
    b3_Kind()
        : DeviceKindOf({.name = "BSIM3 MOSFET",
                        // Made by the MOSFET set-up when the model is LEVEL 8
                        // (or 49); the SPICE reader's M lines are the MOSFET kind's.
                        .letter = 'M',
                        .list = kListOfItsOwn,
                        .loadRow = kRowMosfets8,
                        // Gate, bulk and drain charge, then the NQS charge and
                        // the charge it relaxes to, which do not bound the step.
                        .chargeBlocks = 5,
                        .noiseSources = 5,
                        .historyBlocks = 2,
                        .acOrder = 25,
                        .saveSections = {27},
                        .quantityClasses = kDevMosfet,
                        .deviceTable = "BSIM3 MOSFET Devices",
                        .recordKind = 33}) {}
    // It conducts from drain to source and through its bulk junctions; the
    // gate is insulated. Series resistances join each terminal to its inner node.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<MosfetRecord&>(record);
        VisitMosfetDcEdges(r, edges);
        if (r.extraNode) edges.Edge(r.extraNode, r.sourcePrime);  // the NQS charge node
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupMosfet(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& m = static_cast<MosfetRecord&>(record);
        VisitMosfetSaveFields(m, all, fields);
    }
    void Registered() const override {
        RegisterMosfetLevel(models::kBsim3Level, *this);
    }
    int SetupLevelPart(const MosfetPart& mos, ModelRecord* model, const std::string& valueText) const override {
        return SetupMosfetRecord(*this, mos, model, valueText, Bsim3LevelStep);
    }
};

}  // namespace

int Bsim3LevelStep(const MosfetPart& mos, MosfetRecord* record) {
    ModelRecord* model = record->model;
    double* values = model->Values;
    record->level = 8;
    try {
        record->bsim3 = std::make_shared<Bsim3Block>();
        record->bsim3->size = EmptyBsim3SizeBlock();
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory(&mos.context.document);
        return kResultShown;
    }
    const SchematicObject* part = mos.part;
    compiler::SetupContext& context = mos.context;
    // NRD and NRS of 0 count one square (the BSIM tables' rule).
    const double nrd = record->NRD == 0 ? 1.0 : record->NRD;
    const double nrs = record->NRS == 0 ? 1.0 : record->NRS;
    record->gatePrime = b3_InternalNode(context, values, kBsim3ParamRg, record->NRG, PartPin(part, 1));
    record->drainPrime = b3_InternalNode(context, values, kBsim3ParamRd, nrd, PartPin(part, 0));
    record->sourcePrime = b3_InternalNode(context, values, kBsim3ParamRs, nrs, PartPin(part, 2));
    record->bulkPrime = b3_InternalNode(context, values, kBsim3ParamRb, record->NRB, PartPin(part, 3));
    const int nqs = FindModelParamIndex(model->ModelType, "NQSMOD");
    // An NQSMOD between 1 and 2 counts as 1, as the load reads it.
    record->extraNode = nqs >= 0 && std::trunc(values[nqs]) == 1.0 ? NewInternalNode(context) : 0;
    // Private copies of one statement may hold one array: for the BSIM3 rows
    // the slot follows from the model type alone, the same for every holder.
    values[kBsim3SlotType] =
        model->ModelType == kModelBsim3P || (model->ModelType != kModelBsim3N && mos.componentType != kTypeNmos) ? -1.0
                                                                                                                 : 1.0;
    return 0;
}

std::shared_ptr<const Bsim3SizeBlock> EmptyBsim3SizeBlock() {
    static const Bsim3SizeBlock empty;
    return {std::shared_ptr<const void>(), &empty};
}

const DeviceKindOf<MosfetRecord>& Bsim3DeviceKind() {
    static const b3_Kind kind;
    return kind;
}
