// The set-ups of the parts that show the simulation on the schematic: the
// seven-segment display, digital LED, traffic light, analog bar, meter, relay
// and the animated SPST, SPDT and DPST switches. Each builds ordinary device
// records for its electrical behaviour (zero-volt sensors measure currents,
// resistors tie sensing nodes to ground) and keeps links to them in a small
// record of its own list that the animation reads. Each sets up the part it
// is given in its context's circuit: 0, or 15055 after a message.
#pragma once

#include <vector>

#include "compiler/devicekind.h"
#include "compiler/display_records.h"

class CCTDoc;
struct SchematicObject;
namespace compiler {
class SetupContext;
}

// The kinds of these parts, one per device list, in registration order.
const std::vector<const DeviceKind*>& DisplayPartDeviceKinds();

int SetupSevenSegment(compiler::SetupContext& context, SchematicObject* part);
int SetupDigitalLed(compiler::SetupContext& context, SchematicObject* part);
int SetupTrafficLight(compiler::SetupContext& context, SchematicObject* part);
int SetupAnalogBar(compiler::SetupContext& context, SchematicObject* part);
int SetupMeter(compiler::SetupContext& context, SchematicObject* part);
int SetupRelay(compiler::SetupContext& context, SchematicObject* part);
// The LED's COLOR attribute "name,VF,IF" gives the diode its forward voltage and current.
int SetupAnalogLed(compiler::SetupContext& context, SchematicObject* part);
// The armature, and the speed output V(pin 3) = RPSPV x the armature voltage.
int SetupMotor(compiler::SetupContext& context, SchematicObject* part);
int SetupSpstSwitch(compiler::SetupContext& context, SchematicObject* part);
int SetupSpdtSwitch(compiler::SetupContext& context, SchematicObject* part);
int SetupDpstSwitch(compiler::SetupContext& context, SchematicObject* part);
// The meter's display settings (SCALE and AUTOSCALE) into its record; the
// attribute dialog checks them the same way. 0 or 15055 after a message.
int SetupMeterDisplay(CCTDoc* document, SchematicObject* part, BarMeterRecord* record);
