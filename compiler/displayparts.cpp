/*
 * Turns display and animated parts into a record for the animation and, where needed, ordinary
 * devices that the record links to. DisplayPartDeviceKinds offers the kinds; their SetupPart goes
 * to dp_SetupPart, which picks the set-up function by component type. A set-up function adds its
 * record, evaluates attributes, creates internal nodes and devices, and finishes by tying the
 * record to its part, usually through RegisterPartName. A status runs through these steps, and a
 * nonzero value ends the set-up while the devices and records already added stay in their lists.
 */
#include "compiler/displayparts.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/behavsetup.h"
#include "compiler/compiled.h"
#include "compiler/diodes.h"
#include "compiler/options.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// Attributes these parts read.
enum DisplayAttribute : int {
    // These ids are passed to the attribute readers to pick a value of the part, so they have to
    // match the component definitions. Some serve several parts: RON and ROFF belong to the
    // switches and the relay, LOW and HIGH to the bar and the meter.
    kDpState = 61,
    kDpTurnOnVoltages = 62,
    kDpHigh = 64,
    kDpLow = 65,
    kDpLin = 66,
    kDpIon = 67,
    kDpIoff = 68,
    kDpRon = 69,
    kDpRoff = 70,
    kDpSpeedFactor = 71,
    kDpAmpsOrVolts = 72,
    kDpColor = 76,
    kDpScale = 74,
    kDpAutoscale = 75,
    kDpMotorResistance = 78,
    kDpMotorInductance = 79,
    kDpInputResistance = 89,
    kDpRin = 91,
    kDpBidirectional = 92,
};

// Name kinds the parts register under (their component types).
enum DisplayKind : int {
    kDpKindDigitalLed = 125,
    kDpKindSpst = 137,
    kDpKindSpdt = 138,
    kDpKindDpst = 139,
    kDpKindTrafficLight = 140,
    kDpKindAnalogLed = 141,
    kDpKindMotor = 145,
    kDpKindMeter = 142,
    kDpKindBar = 143,
    kDpKindRelay = 144,
};

template <class T>
T* dp_AddRecord(compiler::SetupContext& context, int list, SchematicObject* part) {
    // The list index selects both the pool and the creation kind, so T has to be the record type
    // that list holds. On failure the message is already out, and callers just return
    // kResultShown.
    T* record = context.devices[list].pool.AddNewConstructed<T>(DeviceListCreationKind[list]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        return nullptr;
    }
    record->part = part;
    return record;
}

// The resistance of an added path to ground, and of an open meter.
double dp_NodeToGround(const compiler::SetupContext& context) { return context.options.settings.rNodeGnd; }
double dp_MaxResistance(const compiler::SetupContext& context) { return context.compiled.maxResistance; }

bool dp_AttributeIs(CCTDoc* document, SchematicObject* part, int id, const char* text) {
    int error = 0;
    const std::string value = SubstitutedAttribute(document, part, id, false, &error);
    // The comparison ignores case. A failed read counts as no match, so the caller takes its other
    // branch; for STATE that means the open position of a SPST or DPST switch.
    return !error && strcasecmp(value.c_str(), text) == 0;
}

// A zero-volt sensor from the pin into a new node (returned in *node), and
// the sensing node's resistor to ground.
SourceRecord* dp_Sensor(compiler::SetupContext& context, int pin, int node, int* status) {
    // With zero volts across it the source leaves the circuit unchanged, and its branch current is
    // the current entering at the pin. Only the source is added here: the caller connects the new
    // node onward.
    return AddSourceDevice(context, pin, node, kSourceVoltage, 0.0, status);
}

// The switch resistance of SPST and DPST switches: RON when STATE reads
// CLOSED. The record keeps both for a flip during a run.
double dp_SwitchResistance(compiler::SetupContext& context, SchematicObject* part, AnimatedSwitchRecord* record,
                           int* status) {
    // Both values are evaluated whatever STATE says, and errors land in the caller's status, which
    // has to be tested before the returned resistance is used.
    record->ron = EvaluatePartAttribute(&context.document, part, kDpRon, status);
    record->roff = EvaluatePartAttribute(&context.document, part, kDpRoff, status);
    return dp_AttributeIs(&context.document, part, kDpState, "CLOSED") ? record->ron : record->roff;
}

// "name,VF,IF": the second and third comma fields (empty when absent).
void dp_ParseLedColor(const std::string& text, std::string* vf, std::string* forwardCurrent) {
    // Clearing first means the early returns below leave empty fields and not the text of an
    // earlier call.
    vf->clear();
    forwardCurrent->clear();
    const size_t first = text.find(',');
    if (first == std::string::npos) return;
    const size_t second = text.find(',', first + 1);
    *vf = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // For "red,2,0.015" the commas are at 3 and 5, so VF is "2" and IF is "0.015". For "red,2" VF
    // is "2" and IF stays empty. Text after a third comma is ignored.
    if (second == std::string::npos) return;
    const size_t third = text.find(',', second + 1);
    *forwardCurrent = text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
}

}  // namespace

int SetupSevenSegment(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<SevenSegmentRecord>(context, kListSevenSegments, part);
    if (!record) return kResultShown;
    // Not a name expressions can read: linked to its part only.
    PartLink& link = context.compiled.partLinks[part];
    // This fills in by hand the part link that lets the animation get from the part to its record,
    // since RegisterPartName is not called here.
    link.record = record;
    link.listIndex = kListSevenSegments;
    link.deviceKind = part->definition ? part->definition->type : 0;
    // The display adds no devices: it only notes which nodes its seven pins are on.
    for (int i = 0; i < 7; ++i) record->nodes[i] = PartPin(part, i);
    return 0;
}

int SetupDigitalLed(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<DigitalLedRecord>(context, kListDigitalLeds, part);
    if (!record) return kResultShown;
    // The LED puts no load on its node; the record just tells the animation which node to look at.
    record->node = PartPin(part, 0);
    return RegisterPartName(context, record, kDpKindDigitalLed, nullptr, part);
}

int SetupTrafficLight(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<TrafficLightRecord>(context, kListTrafficLights, part);
    if (!record) return kResultShown;
    for (int i = 0; i < 3; ++i) record->nodes[i] = PartPin(part, i);
    int status = 0;
    // The threshold is kept for the animation and does not enter the circuit. It is evaluated
    // before the loop, so a bad value stops the part before any lamp is built.
    record->turnOnVoltage = EvaluatePartAttribute(&context.document, part, kDpTurnOnVoltages, &status);
    if (status) return status;
    for (int i = 0; i < 3; ++i) {
        // Each lamp is a series path from its pin through the sensor to this node, then through
        // the resistor to ground. The sensor current is therefore the pin voltage divided by the
        // node-to-ground resistance: 5 V over 1e9 ohms gives 5 nA.
        const int node = NewInternalNode(context);
        record->sensors[i] = dp_Sensor(context, record->nodes[i], node, &status);
        record->lamps[i] = AddResistorDevice(context, node, 0, dp_NodeToGround(context), 0, &status);
        if (status) return status;
    }
    return RegisterPartName(context, record, kDpKindTrafficLight, nullptr, part);
}

int SetupAnalogBar(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<BarMeterRecord>(context, kListBars, part);
    if (!record) return kResultShown;
    int status = 0;
    record->low = EvaluatePartAttribute(&context.document, part, kDpLow, &status);
    record->high = EvaluatePartAttribute(&context.document, part, kDpHigh, &status);
    if (status) return status;
    record->node1 = PartPin(part, 0);
    record->node2 = PartPin(part, 1);
    // The bar puts no load between its pins. The sensor ends in a new node that this set-up
    // connects to nothing else, and the second pin is only recorded.
    record->sensor = dp_Sensor(context, record->node1, NewInternalNode(context), &status);
    if (status) return status;
    return RegisterPartName(context, record, kDpKindBar, nullptr, part);
}

// Checks the SCALE text and, when a record is given, stores the display settings in it. A null
// record makes this a pure check. An error equal to kResultShown has been reported already and is
// passed on; other codes get their message here.
int SetupMeterDisplay(CCTDoc* document, SchematicObject* part, BarMeterRecord* record) {
    int error = 0;
    const std::string scale = SubstitutedAttribute(document, part, kDpScale, false, &error);
    if (error) return error == kResultShown ? error : ReportCompilerMessage(part, PartScope(part), nullptr, error);
    // SCALE is a scale suffix: "1" followed by it must be a number.
    const std::string probe = "1" + scale;
    // The value is thrown away; only the error matters. A SCALE of "k" is tried as "1k", and an
    // empty SCALE as plain "1".
    EvaluateNumericText(probe.c_str(), &error, 0);
    if (error) {
        RecordPartLocation(part);
        return error == kResultShown ? error
                                     : ReportCompilerMessage(part, PartScope(part), nullptr, error, probe.c_str(), "");
    }
    if (record) {
        record->scale = scale;
        record->autoscale = dp_AttributeIs(document, part, kDpAutoscale, "On") ? 1 : 0;
    }
    return 0;
}

int SetupMeter(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<BarMeterRecord>(context, kListMeters, part);
    if (!record) return kResultShown;
    // The display settings come first, so a bad SCALE ends the set-up before the meter has added a
    // device.
    if (int rc = SetupMeterDisplay(&context.document, part, record)) return rc;
    int status = 0;
    record->low = EvaluatePartAttribute(&context.document, part, kDpLow, &status);
    // An ammeter is a short, a voltmeter an open, unless the part says otherwise.
    double resistance =
        dp_AttributeIs(&context.document, part, kDpAmpsOrVolts, "AMPS") ? 0.001 : dp_MaxResistance(context);
    int error = 0;
    // The attribute is read as text first because an empty one means the default above stays. Only
    // a filled-in input resistance is evaluated and replaces it, for ammeters and voltmeters
    // alike.
    if (!SubstitutedAttribute(&context.document, part, kDpInputResistance, true, &error).empty() && !error)
        resistance = EvaluatePartAttribute(&context.document, part, kDpInputResistance, &status);
    if (status) return status;
    const int sense = NewInternalNode(context);
    record->node1 = PartPin(part, 0);
    record->node2 = PartPin(part, 1);
    // The sensor and the resistor form one series path between the pins, so the sensor carries the
    // whole meter current. An ammeter at its default 0.001 ohms drops 2 mV at 2 A.
    record->sensor = dp_Sensor(context, record->node1, sense, &status);
    AddResistorDevice(context, sense, record->node2, resistance, 0, &status);
    // HIGH shares the status of the sensor and resistor calls, and the single test below covers
    // them together.
    record->high = EvaluatePartAttribute(&context.document, part, kDpHigh, &status);
    if (status) return status;
    return RegisterPartName(context, record, kDpKindMeter, nullptr, part);
}

int SetupRelay(compiler::SetupContext& context, SchematicObject* part) {
    CCTDoc* document = &context.document;
    auto* record = dp_AddRecord<RelayRecord>(context, kListRelays, part);
    if (!record) return kResultShown;
    int status = 0;
    record->lin = EvaluatePartAttribute(&context.document, part, kDpLin, &status);
    record->ion = EvaluatePartAttribute(&context.document, part, kDpIon, &status);
    record->ioff = EvaluatePartAttribute(&context.document, part, kDpIoff, &status);
    record->ron = EvaluatePartAttribute(&context.document, part, kDpRon, &status);
    record->roff = EvaluatePartAttribute(&context.document, part, kDpRoff, &status);
    record->rin = EvaluatePartAttribute(&context.document, part, kDpRin, &status);
    // The values go into the coil, the contact and the model text below, so the set-up stops here
    // before any of them is built from a failed evaluation.
    if (status) return status;
    record->bidirectional = dp_AttributeIs(document, part, kDpBidirectional, "YES") ? 1 : 0;
    // The coil is on the third and fourth pins and the contact on the first two; PartPin counts
    // from 0.
    record->coil1 = PartPin(part, 2);
    record->coil2 = PartPin(part, 3);
    record->contact1 = PartPin(part, 0);
    record->contact2 = PartPin(part, 1);

    const int c1 = NewInternalNode(context);
    const int c2 = NewInternalNode(context);
    // The coil path runs in series from coil1 through the sensor, the inductance and RIN to coil2.
    // The current thus rises with the time constant LIN / RIN: 10 mH and 100 ohms give 0.1 ms.
    record->coilSensor = dp_Sensor(context, record->coil1, c1, &status);
    record->coil = AddInductorDevice(context, record->lin, c1, c2, &status);
    AddResistorDevice(context, c2, record->coil2, record->rin, 0, &status);
    if (status) return status;

    // The contact is a current-controlled switch placed straight into that device list. No switch
    // set-up runs for it, so its part, nodes, controlling source and model are filled in below.
    auto* contact = context.devices[kListWSwitches].pool.AddNewConstructed<CurrentSwitchRecord>(
        DeviceListCreationKind[kListWSwitches]);
    if (!contact) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    contact->part = part;
    record->contact = contact;
    const int c3 = NewInternalNode(context);
    // This sensor sits in series with the contact, which is why the switch starts at c3 and not at
    // the pin.
    record->contactSensor = dp_Sensor(context, record->contact1, c3, &status);
    if (status) return status;
    contact->node1 = c3;
    contact->node2 = record->contact2;
    // The coil current operates the contact: the switch takes its control from the coil's sensor,
    // which must therefore exist before this point.
    contact->controllingSource = record->coilSensor;
    // This points into the sensor's own record, so that record must stay at its address for as
    // long as the switch is in use.
    contact->controllingBranch = &record->coilSensor->branch;

    // The contact's switching law is a model of its own, made from the
    // relay's values; each relay of the circuit gets its own name.
    char name[64];
    // This relay is already in the pool, so the first one gets a name ending in 1 and the next one
    // ending in 2.
    std::snprintf(name, sizeof name, "$$$_$$$_WW_$_$_$%d", context.devices[kListRelays].pool.count);
    char statement[256];
    // The statement takes the relay's evaluated numbers and not its attribute text, so defines and
    // expressions are already resolved. ION and IOFF are coil currents, because the coil sensor
    // controls the switch.
    std::snprintf(statement, sizeof statement, ".model %s ISWITCH(RON=%g ROFF=%g ION=%g IOFF=%g)", name, record->ron,
                  record->roff, record->ion, record->ioff);
    CircuitModels* models = GetCircuitModels(document);
    const StatementSource source{kSourceOtherObject, PartScope(part), reinterpret_cast<intptr_t>(part), -1};
    if (int rc = ParseModelStatement(models, statement, source, 0, "")) return rc;
    bool reported = false;
    // The search uses the same scope the statement was parsed under; with another scope the
    // generated name would not lead to this model.
    const int row = FindModelByName(models, kModelISwitch, PartScope(part), name, &reported);
    contact->model = row >= 0 ? FindModel(models, row) : nullptr;
    if (!contact->model) return kResultShown;
    return RegisterPartName(context, record, kDpKindRelay, nullptr, part);
}

int SetupSpstSwitch(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<AnimatedSwitchRecord>(context, kListSpstSwitches, part);
    if (!record) return kResultShown;
    record->nodes[0] = PartPin(part, 0);
    record->nodes[1] = PartPin(part, 1);
    int status = 0;
    // This also fills the record's RON and ROFF, so a flip can change the contact resistor without
    // reading the attributes again.
    const double resistance = dp_SwitchResistance(context, part, record, &status);
    if (status) return status;
    const int r = NewInternalNode(context);
    // The path runs from the first pin through the sensor to r, then through the contact resistor
    // to the second pin. The record keeps the resistor because its value is what a flip changes.
    record->contacts[0] = AddResistorDevice(context, r, record->nodes[1], resistance, 0, &status);
    record->sensors[0] = dp_Sensor(context, record->nodes[0], r, &status);
    // This gives the internal node a path to ground of its own. The sensor current is the contact
    // current plus the small current through this resistor.
    AddResistorDevice(context, r, 0, dp_NodeToGround(context), 0, &status);
    if (status) return status;
    return RegisterPartName(context, record, kDpKindSpst, nullptr, part);
}

int SetupSpdtSwitch(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<AnimatedSwitchRecord>(context, kListSpdtSwitches, part);
    if (!record) return kResultShown;
    for (int i = 0; i < 3; ++i) record->nodes[i] = PartPin(part, i);
    int status = 0;
    // UP joins the first pin to the third; any other STATE joins the second pin to the third.
    // There is no position with both contacts open.
    const bool up = dp_AttributeIs(&context.document, part, kDpState, "UP");
    const double ron = EvaluatePartAttribute(&context.document, part, kDpRon, &status);
    const double roff = EvaluatePartAttribute(&context.document, part, kDpRoff, &status);
    if (status) return status;
    record->ron = ron;
    record->roff = roff;
    const int a = NewInternalNode(context);
    const int b = NewInternalNode(context);
    const int c = NewInternalNode(context);
    // The two contacts meet at c and take opposite values. With RON 1 and ROFF 1e9, UP makes a to
    // c 1 ohm and b to c 1e9 ohms; otherwise the two are swapped.
    record->contacts[0] = AddResistorDevice(context, a, c, up ? ron : roff, 0, &status);
    record->sensors[0] = dp_Sensor(context, record->nodes[0], a, &status);
    record->contacts[1] = AddResistorDevice(context, b, c, up ? roff : ron, 0, &status);
    record->sensors[1] = dp_Sensor(context, record->nodes[1], b, &status);
    // The common pin has its own sensor. All three sensors run from their pin into the switch, so
    // their currents have the same sense, and what they do not cancel flows through the resistors
    // to ground.
    record->sensors[2] = dp_Sensor(context, record->nodes[2], c, &status);
    for (int node : {a, b, c}) AddResistorDevice(context, node, 0, dp_NodeToGround(context), 0, &status);
    if (status) return status;
    return RegisterPartName(context, record, kDpKindSpdt, nullptr, part);
}

int SetupDpstSwitch(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<AnimatedSwitchRecord>(context, kListDpstSwitches, part);
    if (!record) return kResultShown;
    for (int i = 0; i < 4; ++i) record->nodes[i] = PartPin(part, i);
    int status = 0;
    // One STATE and one resistance serve both poles, so the two contacts open and close together.
    const double resistance = dp_SwitchResistance(context, part, record, &status);
    if (status) return status;
    const int n1 = NewInternalNode(context);
    const int n2 = NewInternalNode(context);
    // The poles are separate paths, from the first pin to the second and from the third to the
    // fourth. Each is built like a SPST switch, with the sensor on the pole's first pin.
    record->contacts[0] = AddResistorDevice(context, n1, record->nodes[1], resistance, 0, &status);
    record->sensors[0] = dp_Sensor(context, record->nodes[0], n1, &status);
    record->contacts[1] = AddResistorDevice(context, n2, record->nodes[3], resistance, 0, &status);
    record->sensors[1] = dp_Sensor(context, record->nodes[2], n2, &status);
    for (int node : {n1, n2}) AddResistorDevice(context, node, 0, dp_NodeToGround(context), 0, &status);
    if (status) return status;
    return RegisterPartName(context, record, kDpKindDpst, nullptr, part);
}

int SetupAnalogLed(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<AnalogLedRecord>(context, kListAnalogLeds, part);
    if (!record) return kResultShown;
    record->node1 = PartPin(part, 0);
    record->node2 = PartPin(part, 1);
    const int anode = NewInternalNode(context);
    int status = 0;
    // These resistors hang on the outer pins, ahead of the sensor, so their current is not counted
    // as LED current.
    record->toGround[0] = AddResistorDevice(context, record->node1, 0, dp_NodeToGround(context), 0, &status);
    record->toGround[1] = AddResistorDevice(context, record->node2, 0, dp_NodeToGround(context), 0, &status);
    if (status) return status;

    // The colour and its numbers use an error code of their own, because these calls leave the
    // message to the caller, unlike the device calls that share status.
    int error = 0;
    const std::string color = SubstitutedAttribute(&context.document, part, kDpColor, false, &error);
    if (error) return error == kResultShown ? error : ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, error);
    std::string vfText, ifText;
    dp_ParseLedColor(color, &vfText, &ifText);
    double values[2] = {};
    const std::string* texts[2] = {&vfText, &ifText};
    for (int i = 0; i < 2; ++i) {
        // The loop takes VF first and IF second. The offending text goes into the message, so the
        // user sees which field was wrong.
        values[i] = EvaluateNumericText(texts[i]->c_str(), &error, 0);
        if (error) {
            RecordPartLocation(part);
            return error == kResultShown
                       ? error
                       : ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, error, texts[i]->c_str(), "");
        }
    }
    const double vf = values[0], forwardCurrent = values[1];

    // A diode of its own default model, not a name expressions can read.
    record->diode = SetupDiode(context, part, anode, record->node2, "", kModelDiode, nullptr, &status);
    if (status) return status;
    if (record->diode && record->diode->model) {
        // The lighting threshold is slightly above the forward voltage: a VF of 2 gives 2.002.
        record->lightingVoltage = 1.001 * vf;
        record->forwardCurrent = forwardCurrent;
        ModelRecord* model = record->diode->model;
        // IS so that IF flows at VF (VF / 0.025864 volts per thermal voltage).
        SetModelParameter(model, "IS", forwardCurrent / std::exp(vf * 38.66377977111042));
        SetModelParameter(model, "RS", 0.001);
        SetModelParameter(model, "RL", 1e12);
        SetModelParameter(model, "CJO", 1e-9);
        SetModelParameter(model, "TT", 1e-6);
    }
    // The sensor closes the path from the first pin to the diode's anode node, so its current is
    // the current through the diode.
    record->sensor = dp_Sensor(context, record->node1, anode, &status);
    if (status) return status;
    return RegisterPartName(context, record, kDpKindAnalogLed, nullptr, part);
}

int SetupMotor(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = dp_AddRecord<DcMotorRecord>(context, kListDcMotors, part);
    if (!record) return kResultShown;
    int status = 0;
    record->speedFactor = EvaluatePartAttribute(&context.document, part, kDpSpeedFactor, &status);
    const double resistance = EvaluatePartAttribute(&context.document, part, kDpMotorResistance, &status);
    const double inductance = EvaluatePartAttribute(&context.document, part, kDpMotorInductance, &status);
    if (status) return status;
    for (int i = 0; i < 3; ++i) record->nodes[i] = PartPin(part, i);
    const int m1 = NewInternalNode(context);
    const int m2 = NewInternalNode(context);
    // The armature is one series path from the first pin through the sensor, the resistance and
    // the inductance to the second pin. The sensor therefore reads the armature current.
    record->sensor = dp_Sensor(context, record->nodes[0], m1, &status);
    record->armatureResistor = AddResistorDevice(context, m1, m2, resistance, 0, &status);
    record->armatureInductor = AddInductorDevice(context, inductance, m2, record->nodes[1], &status);
    // The speed pin gets a very large resistor to ground, so it has a load even when nothing else
    // is wired to it.
    AddResistorDevice(context, record->nodes[2], 0, dp_MaxResistance(context), 0, &status);
    if (status) return status;
    char text[96];
    // The speed is a voltage on the third pin, proportional to the voltage across the armature
    // pins. Nodes 3 and 5 with a factor of 10 give "V(3,5)*10", so 12 V on the motor puts 120 V on
    // the pin.
    std::snprintf(text, sizeof text, "V(%d,%d)*%g", record->nodes[0], record->nodes[1], record->speedFactor);
    record->speed = NewFunctionSource(context, part, 37, record->nodes[2], 0, text, &status);
    // A missing source must not pass for success, so a status of 0 becomes kResultShown here. The
    // test also has to come before the record is used on the next line.
    if (!record->speed) return status ? status : kResultShown;
    record->speed->part = part;
    return RegisterPartName(context, record, kDpKindMotor, nullptr, part);
}

namespace {

// These component types carry the same numbers as the DisplayKind values above, so a change in one
// set has to be made in the other.
constexpr int kDpTypeSpdtSwitch = 138;
constexpr int kDpTypeDpstSwitch = 139;
constexpr int kDpTypeTrafficLight = 140;
constexpr int kDpTypeAnalogLed = 141;
constexpr int kDpTypeMeter = 142;
constexpr int kDpTypeAnalogBar = 143;
constexpr int kDpTypeRelay = 144;
constexpr int kDpTypeMotor = 145;

// The part must have a definition, since its type is read without a test. A new display part needs
// a case here as well as a kind in DisplayPartDeviceKinds; a type without a case returns 0 and
// adds nothing.
int dp_SetupPart(compiler::SetupContext& context, SchematicObject* part) {
    switch (part->definition->type) {
    case kTypeSevenSegment: return SetupSevenSegment(context, part);
    case kTypeDigitalLed: return SetupDigitalLed(context, part);
    case kDpTypeTrafficLight: return SetupTrafficLight(context, part);
    case kDpTypeAnalogLed: return SetupAnalogLed(context, part);
    case kDpTypeMeter: return SetupMeter(context, part);
    case kDpTypeAnalogBar: return SetupAnalogBar(context, part);
    case kDpTypeRelay: return SetupRelay(context, part);
    case kDpTypeMotor: return SetupMotor(context, part);
    case kTypeSpstSwitch: return SetupSpstSwitch(context, part);
    case kDpTypeSpdtSwitch: return SetupSpdtSwitch(context, part);
    case kDpTypeDpstSwitch: return SetupDpstSwitch(context, part);
    default: return 0;
    }
}

// A display part loads nothing of its own (the records it links do) and
// keeps nothing in save files: it has no load row and no save fields.
template <class Record>
class dp_DisplayKind final : public DeviceKindOf<Record> {
public:
    // Record has to be the type that the set-up function for componentType adds to this list,
    // because the base class handles the list's entries as that type.
    dp_DisplayKind(const char* name, int componentType, int list)
        : DeviceKindOf<Record>({.name = name, .componentTypes = {componentType}, .list = list}) {}
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        // The Record type plays no part in choosing the set-up; the part's own component type
        // decides.
        return dp_SetupPart(context, &part);
    }
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

}  // namespace

// The kinds are built on the first call and live until the program ends, so the pointers in the
// vector stay valid for callers that keep them. Meter and bar share a record type, as do the three
// switches, but every kind has its own list.
const std::vector<const DeviceKind*>& DisplayPartDeviceKinds() {
    static const dp_DisplayKind<SevenSegmentRecord> sevenSegment("Seven-segment display", kTypeSevenSegment,
                                                                 kListSevenSegments);
    static const dp_DisplayKind<DigitalLedRecord> digitalLed("Digital LED", kTypeDigitalLed, kListDigitalLeds);
    static const dp_DisplayKind<TrafficLightRecord> trafficLight("Traffic light", kDpTypeTrafficLight,
                                                                 kListTrafficLights);
    static const dp_DisplayKind<BarMeterRecord> meter("Meter", kDpTypeMeter, kListMeters);
    static const dp_DisplayKind<BarMeterRecord> bar("Analog bar", kDpTypeAnalogBar, kListBars);
    static const dp_DisplayKind<RelayRecord> relay("Relay", kDpTypeRelay, kListRelays);
    static const dp_DisplayKind<AnalogLedRecord> analogLed("Analog LED", kDpTypeAnalogLed, kListAnalogLeds);
    static const dp_DisplayKind<DcMotorRecord> motor("DC motor", kDpTypeMotor, kListDcMotors);
    static const dp_DisplayKind<AnimatedSwitchRecord> spst("SPST switch", kTypeSpstSwitch, kListSpstSwitches);
    static const dp_DisplayKind<AnimatedSwitchRecord> spdt("SPDT switch", kDpTypeSpdtSwitch, kListSpdtSwitches);
    static const dp_DisplayKind<AnimatedSwitchRecord> dpst("DPST switch", kDpTypeDpstSwitch, kListDpstSwitches);
    static const std::vector<const DeviceKind*> kinds = {
        &sevenSegment, &digitalLed, &trafficLight, &meter, &bar, &relay, &analogLed, &motor, &spst, &spdt, &dpst};
    return kinds;
}
