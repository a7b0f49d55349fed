// Part set-ups of bipolar transistors (three and four pins), JFETs and
// GaAsFETs: each finds the part's model, makes the device record, reads the
// instance text after the model name (area, OFF, IC=) and makes the internal
// nodes behind the model's nonzero series resistances.
#pragma once

#include "compiler/bipolar_record.h"
#include "compiler/devicekind.h"
#include "compiler/gaasfet_record.h"
#include "compiler/jfet_record.h"

struct SchematicObject;
namespace compiler {
class SetupContext;
}

// The component types of the transistors that have no name of their own.
constexpr int kTypePjfet = 24;
constexpr int kTypeNjfet = 25;
constexpr int kTypeNpn4 = 36;
constexpr int kTypePnp4 = 38;

// The kinds: three- and four-pin NPN and PNP, N and P JFETs, and GaAsFETs.
const DeviceKindOf<BipolarRecord>& BipolarDeviceKind();
const DeviceKindOf<JfetRecord>& JfetDeviceKind();
const DeviceKindOf<GaasfetRecord>& GaasfetDeviceKind();

// On the part (an opamp's set-up makes its input pair so). modelType -1 looks
// the part's MODEL attribute up and registers the part's name; another value uses that type's default model.
// *status receives the instance scan's result, then the registration's, and
// 15055 on a missing model, a failed allocation or an area of exactly 0. The
// record is returned whenever one was made (null otherwise).
BipolarRecord* SetupBipolar(compiler::SetupContext& context, SchematicObject* part, int base, int emitter,
                            int collector, int substrate, const char* valueText, int modelType, int componentType,
                            int* status);
JfetRecord* SetupJfet(compiler::SetupContext& context, SchematicObject* part, int gate, int drain, int source,
                      int modelType, int componentType, const char* valueText, int* status);
// The part's pins are drain, gate, source: 0 or 15055.
int SetupGaAsFet(compiler::SetupContext& context, SchematicObject* part);
