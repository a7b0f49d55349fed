// The set-ups of the passive parts: resistors, capacitors, inductors, K
// couplings and transformers. Each sets up the part it is given in its
// context's circuit and leaves the value texts as pending expression texts; the
// device expression pass compiles them once every node exists.
#pragma once

#include "compiler/capacitor_record.h"
#include "compiler/coupling_record.h"
#include "compiler/deviceexpression.h"
#include "compiler/devicekind.h"
#include "compiler/inductor_record.h"
#include "compiler/resistor_record.h"
#include "compiler/transformer_record.h"

struct DeviceExpression;
struct DeviceRecord;
struct ModelRecord;
struct SchematicObject;
class CCTDoc;
namespace compiler {
class SetupContext;
}

// The resistor kind: its set-up is SetupResistor.
const DeviceKindOf<ResistorRecord>& ResistorDeviceKind();

// The capacitor and inductor kinds (SetupCapacitor, SetupInductor).
const DeviceKindOf<CapacitorRecord>& CapacitorDeviceKind();
const DeviceKindOf<InductorRecord>& InductorDeviceKind();
// The K coupling and transformer kinds (SetupCoupling, SetupTransformer); the
// inductors' row loads them.
const DeviceKindOf<InductorCouplingRecord>& CouplingDeviceKind();
const DeviceKindOf<TransformerCouplingRecord>& TransformerDeviceKind();

int SetupResistor(compiler::SetupContext& context, SchematicObject* part);
int SetupCapacitor(compiler::SetupContext& context, SchematicObject* part);
int SetupInductor(compiler::SetupContext& context, SchematicObject* part);
int SetupCoupling(compiler::SetupContext& context, SchematicObject* part);
int SetupTransformer(compiler::SetupContext& context, SchematicObject* part);

// For a part of a SPICE3 or ambiguous text, decides which word of VALUE names a
// model and rewrites MODEL and VALUE (and an ambiguous part's dialect) to
// match. The statement row of the part's model, or -1 for none; a missing model
// that the value cannot take as its text is reported and *status becomes 15055.
int ResolveSpiceValueAndModel(CCTDoc* document, SchematicObject* part, int* status);

// The value fields of a passive part: the first value field of VALUE becomes
// the value expression's pending text, FREQ the frequency expression's in AC
// runs, and "TC=tc1[,tc2]" (resistors, kind 2) or "IC=value" (inductors 3 and
// capacitors 4) are read after it. Registers the part. tc1/tc2 and ic/icGiven
// may be null for the kinds that have none.
struct PassiveValueFields {
    DeviceExpression* value = nullptr;
    DeviceExpression* frequency = nullptr;
    double* principal = nullptr;
    double* tc1 = nullptr;
    int* tc1Given = nullptr;
    double* tc2 = nullptr;
    int* tc2Given = nullptr;
    double* ic = nullptr;
    int* icGiven = nullptr;
};
int ParsePassiveValue(compiler::SetupContext& context, SchematicObject* part, int kind, DeviceRecord* record,
                      const PassiveValueFields& fields, ModelRecord* model);
