#include "compiler/bsim12.h"

#include <utility>

#include "compiler/mosfets.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "expr/symbols.h"
#include "models/bsim12_model.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// A new unnamed node when a resistance separates the terminal, else the pin's node.
int b12_InternalNode(compiler::SetupContext& context, const double* values, int resistance, double squares,
                     int pinNode) {
    const bool separate = values[resistance] != 0 || values[kB12Rsh] * squares != 0;
    return separate ? NewInternalNode(context) : pinNode;
}

void b12_LevelStep(const MosfetPart& mos, Bsim12Record* record, int level) {
    double* values = record->model->Values;
    const SchematicObject* part = mos.part;
    compiler::SetupContext& context = mos.context;
    record->level = level;
    record->gatePrime = b12_InternalNode(context, values, kB12Rg, record->NRG, PartPin(part, 1));
    record->drainPrime = b12_InternalNode(context, values, kB12Rd, record->NRD, PartPin(part, 0));
    record->sourcePrime = b12_InternalNode(context, values, kB12Rs, record->NRS, PartPin(part, 2));
    record->bulkPrime = b12_InternalNode(context, values, kB12Rb, record->NRB, PartPin(part, 3));
    values[level == 4 ? kB1Polarity : kB2Polarity] = mos.componentType == kTypeNmos ? 1.0 : -1.0;
}

class b12_Kind final : public DeviceKindOf<Bsim12Record>, public MosfetLevel {
public:
    b12_Kind()
        : DeviceKindOf({.name = "BSIM1/BSIM2 MOSFET",
                        // Made by the MOSFET set-up when the model is LEVEL 4 or
                        // 5; the SPICE reader's M lines are the MOSFET kind's.
                        .letter = 'M',
                        .list = kListOfItsOwn,
                        .loadRow = kRowMosfets45,
                        .chargeBlocks = 5,
                        .noiseSources = 5,
                        .acOrder = 24,
                        .saveSections = {26},
                        .quantityClasses = kDevMosfet,
                        .deviceTable = "MOSFET Devices",
                        .modelTableLevels = {4, 5},
                        .recordKind = 33}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<Bsim12Record&>(record);
        VisitMosfetDcEdges(r, edges);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupMosfet(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& m = static_cast<Bsim12Record&>(record);
        VisitMosfetSaveFields(m, all, fields);
    }
    void Registered() const override {
        for (const models::ModelLevel* level : {&models::kBsim1Level, &models::kBsim2Level})
            RegisterMosfetLevel(*level, *this);
    }
    int SetupLevelPart(const MosfetPart& mos, ModelRecord* model, const std::string& valueText) const override {
        return SetupBsim12Mosfet(mos, model, valueText);
    }
};

}  // namespace

const DeviceKindOf<Bsim12Record>& Bsim12DeviceKind() {
    static const b12_Kind kind;
    return kind;
}

bool IsBsim12ModelType(int modelType) {
    return modelType == kModelBsim1N || modelType == kModelBsim1P || modelType == kModelBsim2N ||
           modelType == kModelBsim2P;
}

void Bsim1LevelStep(const MosfetPart& mos, Bsim12Record* record) { b12_LevelStep(mos, record, 4); }
void Bsim2LevelStep(const MosfetPart& mos, Bsim12Record* record) { b12_LevelStep(mos, record, 5); }

double Bsim12Polarity(const ModelRecord* model, int level) {
    const double slot = model->Values[level == 4 ? kB1Polarity : kB2Polarity];
    if (slot == 1.0 || slot == -1.0) return slot;
    return model->ModelType == kModelBsim1P || model->ModelType == kModelBsim2P ? -1.0 : 1.0;
}

int Bsim12TemperatureSlot(int level) { return level == 4 ? kB1Tdev : kB2Tdev; }

int SetupBsim12Mosfet(const MosfetPart& mos, ModelRecord* model, const std::string& valueText) {
    SchematicObject* part = mos.part;
    const int index = Bsim12DeviceKind().Facts().list;
    DeviceList& list = mos.context.devices[index];
    auto* record = list.pool.AddNewConstructed<Bsim12Record>(DeviceListCreationKind[index]);
    if (!record) {
        ReportCompileOutOfMemory(&mos.context.document);
        return kResultShown;
    }
    record->ordinal = list.pool.count;
    record->model = model;
    record->NRD = -1.0;
    record->NRS = -1.0;
    if (int rc = ScanMosInstance(&mos.context.defines, part, record, valueText.c_str())) return rc;
    if (record->NRD < 0) record->NRD = 1.0;
    if (record->NRS < 0) record->NRS = 1.0;
    if (record->M <= 0) record->M = 1.0;
    if (model->ModelType == kModelBsim1N || model->ModelType == kModelBsim1P)
        Bsim1LevelStep(mos, record);
    else
        Bsim2LevelStep(mos, record);
    record->gate = PartPin(part, 1);
    record->drain = PartPin(part, 0);
    record->source = PartPin(part, 2);
    record->bulk = PartPin(part, 3);
    record->workingFactor = 1.0;
    record->mode = 1.0;
    return RegisterPartName(mos.context, record, mos.componentType, model, part);
}
