// The MOSFET part set-up: the model (a binned variant chosen by the instance's
// L and W where one covers them), the record in the MOSFET list, the instance
// text and the internal nodes the model's series resistances need.
#pragma once

#include <functional>
#include <string>

#include "compiler/devicekind.h"
#include "compiler/mosfet_record.h"

class DefineTable;
struct ModelRecord;
namespace models {
struct ModelLevel;
}
struct SchematicObject;
namespace compiler {
class SetupContext;
}

// The MOSFET part being set up: its set-up's context, the part and its
// component type (NMOS or PMOS).
struct MosfetPart {
    compiler::SetupContext& context;
    SchematicObject* part;
    int componentType;
};

// A MOSFET model level: the set-up of the parts whose model is of one of its
// model types (LEVEL chooses the type). Each level's kind registers its model
// types when it is registered (DeviceKind::Registered).
class MosfetLevel {
public:
    virtual ~MosfetLevel() = default;
    // Sets up the part with its model and instance text: 0, or 15055 after a
    // message.
    virtual int SetupLevelPart(const MosfetPart& mos, ModelRecord* model, const std::string& valueText) const = 0;
};
// Registers the set-up of the parts of a model level's N and P model types
// (start-up; a later registration of a type replaces the earlier). The model
// library must know the level (models::ModelLevels): one it does not know
// would never be chosen by a card's LEVEL, so the program stops here, naming it.
void RegisterMosfetLevel(const models::ModelLevel& level, const MosfetLevel& setup);
// The level registered for the model type, else null.
const MosfetLevel* FindMosfetLevel(int modelType);
// Reads a MOSFET instance text into the record: 0, or 15055 after a message.
using MosInstanceScan = std::function<int(const MosfetPart& mos, MosfetRecord* record, const char* text)>;
// The record of a level whose records are MOSFET records in the kind's list:
// the instance text (ScanMosInstance unless the level reads keys of its
// own), the level step (level, work area, internal nodes, polarity) and the
// pins. 0, or 15055 after a message.
int SetupMosfetRecord(const DeviceKind& kind, const MosfetPart& mos, ModelRecord* model, const std::string& valueText,
                      const std::function<int(const MosfetPart& mos, MosfetRecord* record)>& levelStep,
                      const MosInstanceScan& scan = nullptr);

// The MOSFET kind (levels 1-3 and the BSIM levels that share its list).
const DeviceKindOf<MosfetRecord>& MosfetDeviceKind();

// Sets up the part, of component type NMOS or PMOS, in the context's circuit:
// 0, or 15055 after a message. The level registered for the model's type makes the
// record; a model of no registered level stops with 15090 naming
// the part.
int SetupMosfet(compiler::SetupContext& context, SchematicObject* part);
// What every MOSFET kind shares with levels 1 to 3: it conducts from drain to
// source and through its bulk junctions, the gate is insulated, and series
// resistances join each terminal to its inner node.
void VisitMosfetDcEdges(const MosfetRecord& r, DcEdgeSink& edges);
// Its save-file fields: the id block, and with `all` the bias and currents.
void VisitMosfetSaveFields(MosfetRecord& m, bool all, DeviceFieldVisitor& fields);
// Reads the instance text "<[M=..][L=..][W=..][AD=..][AS=..][PD=..][PS=..][NRD=..]
// [NRS=..][NRB=..][NRG=..][OFF][IC=vds[,vgs[,vbs]]]>" into the record and keeps
// the nominal copies of the geometry: 0, or 15055 after the scanner's message
// (naming the part, when there is one).
int ScanMosInstance(DefineTable* table, SchematicObject* part, MosfetRecord* record, const char* text);
// The value of "L=" or "W=" (`letter`) in a MOSFET's instance text, defines
// of the scope substituted; false when the text gives none or it is no number.
bool FindMosGeometry(DefineTable* table, const std::string& text, char letter, int scope, double* value);
// Levels 1-3: the level from the model's LEVEL (1 when unset), the work area,
// the internal gate, drain, source and bulk nodes (a new node behind each
// nonzero series resistance, or sheet resistance times squares) and the
// model's polarity slot (+1 for an NMOS part, -1 otherwise). 0, or 15055 when
// the work area cannot be made.
int MosLevelStep(const MosfetPart& mos, MosfetRecord* record);

// A MOSFET whose L and W fall in no bin of its binned models and whose MODEL
// name is no model either.
constexpr int kMsgSimilarModels = 10901;
// The set-up's message texts (start-up; RegisterCompilerMessages calls it).
void RegisterMosfetSetupMessages();
