/*
 * Turns a placed OPAMP part into circuit records. SetupOpamp finds the model, makes the op-amp
 * record, reads the pins and branches on LEVEL: levels 1 and 2 add a few resistors and capacitors
 * and leave the gain to the record's transconductance, while level 3 goes on to
 * SetupOpampMacromodel, which builds a transistor circuit. The element values of that circuit come
 * through the OpampValues port, so a real port has to be installed before a level 3 part is set
 * up. Errors travel back as ids: kResultShown means the user has been told already, and SetupOpamp
 * reports the macromodel's other ids itself.
 */
#include "compiler/opampsetup.h"

#include <cmath>
#include <initializer_list>

#include "compiler/compiled.h"
#include "compiler/depsources.h"
#include "compiler/diodes.h"
#include "compiler/options.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "compiler/transistors.h"
#include "core/messages.h"
#include "core/port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/devicelist.h"
#include "expr/runstate.h"
#include "expr/runvars.h"
#include "expr/symbols.h"
#include "models/modeltypes.h"

namespace {

constexpr double kOsPi = 3.141592653589793;
constexpr double kOsTwoPi = 6.283185307179586;
// Radians in one degree, pi / 180: a phase margin of 60 becomes 1.0472.
constexpr double kOsDegree = 0.017453292519943295;
// Component types of the input pair and kinds of the polynomial sources.
constexpr int kOsTypePjfet = 24;
constexpr int kOsG = 50;  // voltage-controlled current
constexpr int kOsF = 51;  // current-controlled current
constexpr int kOsE = 52;  // voltage-controlled voltage
constexpr int kOsH = 53;  // current-controlled voltage

// clang-format off
const MessageRow kOsMessageRows[] = {
    {kMsgOpampBadType, "%EIn the OPAMP '%s', TYPE must be 1 (NPN), 2 (PNP) or 3 (JFET)."},
    {kMsgOpampBadPhaseMargin, "%EIn the OPAMP '%s', PM must be above 0 and below 90 degrees."},
};
// clang-format on

int os_Refuse(SchematicObject* part, int id) {
    // The part's location is recorded before the message is reported. The report's result is
    // handed back, so a caller can refuse and return in one statement; a part without a name
    // attribute is named by an empty text.
    RecordPartLocation(part);
    const char* name = GetAttributeText(part, kAttrPart);
    return ReportCompilerMessage(part, PartScope(part), nullptr, id, name ? name : "");
}

class os_NoValues final : public OpampValuesPort {
public:
    int Compute(const ModelRecord&, double, double, OpampElementValues*) override { return kResultNotBuilt; }
};
// Holds os_NoValues until a port is installed, so OpampValues() has an object to return from the
// start and its callers need no null test.
PortSlot<OpampValuesPort, os_NoValues> os_values{"OpampValuesPort", PortFill::kAtStartup};

// The bipolar value slots after the parameters that the input pair's models
// start from (the critical voltages of the two junctions).
constexpr int kOsBipolarCriticalForward = 65;
constexpr int kOsBipolarCriticalReverse = 66;

// A polynomial source of the macromodel with its coefficients p0, p1, ...
PolySourceRecord* os_Controlled(compiler::SetupContext& context, SchematicObject* part, SourceRecord* firstControl,
                                int plus, int minus, int kind, int dimension,
                                std::initializer_list<double> coefficients, int* status) {
    // The count passed on is one less than the list's length, because p0 is not counted: f1's six
    // coefficients give 5.
    PolySourceRecord* record = AddControlledSourceRecord(context, part, firstControl, plus, minus, kind, dimension,
                                                         static_cast<int>(coefficients.size()) - 1, 1.0, status);
    if (!record) return nullptr;
    // The record's coefficients are counted from 1, so p0 goes to slot 1 and p1 to slot 2, and
    // slot 0 is left alone. The size test in the loop drops coefficients the record has no room
    // for.
    size_t slot = 1;
    for (double c : coefficients)
        if (slot < record->coefficients.size()) record->coefficients[slot++] = c;
    return record;
}

}  // namespace

// Ask for the port at each use: a reference kept across InstallOpampValues would still name the
// earlier port.
OpampValuesPort& OpampValues() { return os_values.Get(); }

OpampValuesPort* InstallOpampValues(OpampValuesPort* port) { return os_values.Install(port); }

int SetupOpampMacromodel(compiler::SetupContext& context, SchematicObject* part, int p1, int p2, int p3, int p4, int p5,
                         OpampRecord* record) {
    // About kT/q at 27 degrees Celsius, the temperature that Compute is given below. It goes into
    // the shared run state and is still there after the return.
    CurrentRunState().vars.vt = 0.0259;
    int n[16] = {};
    // Slots 1 to 15 are used and n[0] is not, so an index here is the node's number within the
    // macromodel.
    for (int i = 1; i <= 15; ++i) n[i] = NewInternalNode(context);
    const double gmin = context.options.settings.gmin;
    OpampElementValues values;
    // Runs before the first element is added, so a refused model leaves no devices behind. The id
    // goes back unreported; SetupOpamp makes the message from it.
    if (int id = OpampValues().Compute(*record->model, 27.0, gmin, &values)) return id;
    const double* v = values.v;
    const int type = static_cast<int>(std::trunc(ModelParameter(record->model, "TYPE")));
    // The NPN pair has its collectors at VCC (p5) and its tail at VEE (p3). The PNP and P-channel
    // JFET pairs are turned over, so the two supplies change places.
    const int collectorSupply = type == 1 ? p5 : p3;
    const int tailSupply = type == 1 ? p3 : p5;
    const int componentType = type == 1 ? kTypeNpn : type == 2 ? kTypePnp : kOsTypePjfet;
    const int modelType = type == 1 ? kModelNpn : type == 2 ? kModelPnp : kModelPjf;

    int status = 0;
    record->tail = AddSourceDevice(context, n[5], tailSupply, kSourceCurrent, v[kOpIee], &status);
    // A source of 0 V changes no voltage and serves to measure current: vs1 carries the current
    // through r2, which f1 reads, and vs2 carries the output stage's current, which the 1000 ohm
    // source below reads.
    SourceRecord* vs1 = AddSourceDevice(context, n[6], 0, kSourceVoltage, 0.0, &status);
    record->vc = AddSourceDevice(context, p5, n[11], kSourceVoltage, v[kOpVc], &status);
    record->ve = AddSourceDevice(context, n[12], p3, kSourceVoltage, v[kOpVe], &status);
    record->vlp = AddSourceDevice(context, n[14], 0, kSourceVoltage, std::fabs(v[kOpVlim1]), &status);
    record->vln = AddSourceDevice(context, 0, n[15], kSourceVoltage, std::fabs(v[kOpVlim2]), &status);
    SourceRecord* vs2 = AddSourceDevice(context, n[8], n[10], kSourceVoltage, 0.0, &status);
    // Has to come before f1 is wired, because that step takes the address of the branch in four of
    // these sources.
    if (status) return status;

    record->f1 = os_Controlled(context, part, vs1, n[8], n[9], kOsF, 5,
                               {0, v[kOpGb1], v[kOpGb2], v[kOpGb3], v[kOpGb3], v[kOpGb2]}, &status);
    if (!record->f1) return kResultShown;
    SourceRecord* others[] = {record->vc, record->ve, record->vlp, record->vln};
    // Inputs count from 1, and input 1 is vs1, given as the first control. vc, ve, vlp and vln
    // take inputs 2 to 5 and so the coefficients GB2, GB3, GB3 and GB2. The address of each branch
    // is stored, so these source records must stay where they are in memory.
    for (int i = 0; i < 4; ++i) record->f1->inputs[i + 2].branch = &others[i]->branch;
    // Holds n[9] halfway between the supplies: with both inputs measured from ground, +15 V and -5
    // V give 0.5 * 15 + 0.5 * -5 = 5 V. The output stage and f1 work against this node.
    PolySourceRecord* e1 = os_Controlled(context, part, nullptr, n[9], 0, kOsE, 2, {0, 0.5, 0.5}, &status);
    if (!e1) return kResultShown;
    e1->inputs[1].positive = p5;
    e1->inputs[2].positive = p3;
    // Turns the current through vs2 into a voltage on n[13], 1 V for each mA. The two unlinked
    // diodes below compare it with vlp and vln, so those source values act as current limits: 25 V
    // stands for 25 mA, apart from the diode drop.
    if (!os_Controlled(context, part, vs2, n[13], 0, kOsH, 1, {0, 1000}, &status)) return kResultShown;
    record->gcm = os_Controlled(context, part, nullptr, 0, n[7], kOsG, 1, {0, v[kOpGcm]}, &status);
    if (!record->gcm) return kResultShown;
    record->gcm->inputs[1].positive = n[5];
    // ga answers to the difference V(n[1]) - V(n[2]) and gcm to the pair's common node n[5]. Their
    // output nodes are given in opposite order, so positive coefficients drive n[7] in opposite
    // directions.
    record->ga = os_Controlled(context, part, nullptr, n[7], 0, kOsG, 1, {0, v[kOpGa]}, &status);
    if (!record->ga) return kResultShown;
    record->ga->inputs[1].positive = n[1];
    record->ga->inputs[1].negative = n[2];

    // Any later element that fails leaves the result failed, but the rest is still made.
    int result = 0;
    // Keeps the first failure: a later error code does not replace it, and a later success does
    // not clear it.
    auto keep = [&result](int rc) {
        if (rc && !result) result = rc;
    };
    auto capacitor = [&](int a, int b, double value) {
        int rc = 0;
        CapacitorRecord* c = AddCapacitorDevice(context, a, b, value, &rc);
        keep(rc);
        return c;
    };
    auto resistor = [&](int a, int b, double value) {
        int rc = 0;
        ResistorRecord* r = AddResistorDevice(context, a, b, value, 0, &rc);
        keep(rc);
        return r;
    };
    record->c1 = capacitor(n[1], n[2], v[kOpC1]);
    record->ce = capacitor(n[5], n[9], v[kOpCe]);
    record->c2 = capacitor(n[7], n[8], v[kOpC2]);
    record->rc1 = resistor(collectorSupply, n[1], v[kOpRc1]);
    record->rc2 = resistor(collectorSupply, n[2], v[kOpRc2]);
    record->re1 = resistor(n[3], n[5], v[kOpRe1]);
    record->re2 = resistor(n[4], n[5], v[kOpRe2]);
    record->re = resistor(n[5], n[9], v[kOpRee]);
    record->rp = resistor(p5, p3, v[kOpRp]);
    record->r2 = resistor(n[7], n[6], v[kOpR2]);
    record->ro2 = resistor(n[8], n[9], v[kOpRo2]);
    record->routac = resistor(n[10], p4, v[kOpRo1]);

    int rc = 0;
    record->d5 = SetupDiode(context, part, p3, p5, "", kModelDiode, nullptr, &rc);
    keep(rc);
    // With both supplies on one node there is nothing for the clamps to clamp to.
    if (record->d5) {
        // All five diodes use d5's model, so a parameter changed there reaches the output clamps
        // and the current limiters too.
        ModelRecord* shared = record->d5->model;
        rc = 0;
        // n[11] lies VC below VCC and n[12] lies VE above VEE, so d3 and d4 bound the output's
        // swing at an offset from the supplies.
        record->d3 = SetupDiode(context, part, p4, n[11], "", kModelDiode, shared, &rc);
        keep(rc);
        rc = 0;
        record->d4 = SetupDiode(context, part, n[12], p4, "", kModelDiode, shared, &rc);
        keep(rc);
        rc = 0;
        SetupDiode(context, part, n[13], n[14], "", kModelDiode, shared, &rc);
        keep(rc);
        rc = 0;
        SetupDiode(context, part, n[15], n[13], "", kModelDiode, shared, &rc);
        keep(rc);
    }

    if (type == 3) {
        rc = 0;
        // The inverting input p2 drives the first transistor and p1 the second. Mind the node
        // order: SetupJfet takes the load node before the tail-side node, while SetupBipolar below
        // takes the tail-side node first.
        record->j1 = SetupJfet(context, part, p2, n[1], n[3], modelType, componentType, "", &rc);
        keep(rc);
        rc = 0;
        record->j2 = SetupJfet(context, part, p1, n[2], n[4], modelType, componentType, "", &rc);
        keep(rc);
        for (JfetRecord* j : {record->j1, record->j2})
            if (j) SetModelParameter(j->model, "BETA", v[kOpBeta1]);
    } else {
        rc = 0;
        record->q1 = SetupBipolar(context, part, p2, n[3], n[1], 0, "", modelType, componentType, &rc);
        keep(rc);
        rc = 0;
        record->q2 = SetupBipolar(context, part, p1, n[4], n[2], 0, "", modelType, componentType, &rc);
        keep(rc);
        // The two halves get different gains, and q2 also gets its own IS. This needs a model for
        // each transistor: in a shared one, q2's BF would overwrite q1's.
        if (record->q1) SetModelParameter(record->q1->model, "BF", v[kOpBeta1]);
        if (record->q2) {
            SetModelParameter(record->q2->model, "BF", v[kOpBeta2]);
            SetModelParameter(record->q2->model, "IS", v[kOpQ2Is]);
        }
        for (BipolarRecord* q : {record->q1, record->q2}) {
            if (!q || !q->model || !q->model->Values) continue;
            q->model->Values[kOsBipolarCriticalForward] = 0.7;
            q->model->Values[kOsBipolarCriticalReverse] = 0.7;
        }
    }
    return result;
}

void RegisterOpampSetupMessages() {
    RegisterMessages(kOsMessageRows, static_cast<int>(sizeof(kOsMessageRows) / sizeof(kOsMessageRows[0])));
}

// The poles are in hertz. With gain 1e5, GBW 1e6, margin 60 and 75 ohms, p1 is 10 Hz, theta is
// about 30 degrees and p2 is about 1.73 MHz, which gives c1 = 212 uF and c2 = 1.2 nF. The margin
// must lie strictly between 0 and 90, which the caller checks.
OpampLevel2Values ComputeOpampLevel2(double gain, double gbw, double phaseMargin, double resistance) {
    OpampLevel2Values values;
    const double p1 = gbw / gain;
    const double theta = kOsPi - std::atan(gbw / p1) - phaseMargin * kOsDegree;
    const double p2 = gbw / std::tan(theta);
    values.c1 = 1.0 / (kOsTwoPi * p1 * resistance);
    values.c2 = 1.0 / (kOsTwoPi * p2 * resistance);
    // Three equal stages share the gain, so each needs its cube root: 46.4 for 1e5, or 0.619 A/V
    // into 75 ohms.
    values.transconductance = std::pow(gain, 0.3333333333333333) / resistance;
    return values;
}

int SetupOpamp(compiler::SetupContext& context, SchematicObject* part) {
    CCTDoc* document = &context.document;
    // A part whose model is missing leaves no record behind.
    ModelRecord* model = FindPartModelRecord(document, part);
    if (!model) return kResultShown;
    auto* record =
        context.devices[kListOpamps].pool.AddNewConstructed<OpampRecord>(DeviceListCreationKind[kListOpamps]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        return kResultNoMemory;
    }
    // The record is in the list from here on; a later error return leaves it there without a
    // registered name.
    record->part = part;
    record->model = model;
    record->plus = PartPin(part, 0);
    record->minus = PartPin(part, 1);
    record->vee = PartPin(part, 2);
    record->output = PartPin(part, 3);
    record->vcc = PartPin(part, 4);
    const int level = static_cast<int>(std::trunc(ModelParameter(model, "LEVEL")));
    const int type = static_cast<int>(std::trunc(ModelParameter(model, "TYPE")));
    const double gain = ModelParameter(model, "A");
    const double resistance = ModelParameter(model, "ROUTAC") + ModelParameter(model, "ROUTDC");
    record->level = level;
    int status = 0;
    if (level == 1) {
        record->rc1 = AddResistorDevice(context, record->output, 0, resistance, 0, &status);
        if (status) return status;
        // The load resistor turns this back into the gain: 1e5 over 75 ohms is 1333 A/V, and 1333
        // * 75 is 1e5 again.
        record->transconductance = gain / resistance;
    } else if (level == 2) {
        const double margin = ModelParameter(model, "PM");
        // Outside (0, 90) the second pole lands at a negative frequency and the
        // stages would be built with a negative capacitance.
        if (!(margin > 0 && margin < 90)) return os_Refuse(part, kMsgOpampBadPhaseMargin);
        const OpampLevel2Values values = ComputeOpampLevel2(gain, ModelParameter(model, "GBW"), margin, resistance);
        record->stage1 = NewInternalNode(context);
        record->stage2 = NewInternalNode(context);
        record->c1 = AddCapacitorDevice(context, 0, record->stage1, values.c1, &status);
        // Each step runs only while status is 0, so the first failure is the one returned. All
        // three stages get the same resistance, as ComputeOpampLevel2 assumed when it split the
        // gain.
        if (!status) record->ce = AddCapacitorDevice(context, 0, record->stage2, values.c2, &status);
        if (!status) record->rc1 = AddResistorDevice(context, record->stage1, 0, resistance, 0, &status);
        if (!status) record->rc2 = AddResistorDevice(context, record->stage2, 0, resistance, 0, &status);
        if (!status) record->re1 = AddResistorDevice(context, record->output, 0, resistance, 0, &status);
        if (status) return status;
        record->transconductance = values.transconductance;
    } else if (level == 3) {
        // The macromodel's input pair has no meaning for any other TYPE.
        if (type < 1 || type > 3) return os_Refuse(part, kMsgOpampBadType);
        const int id = SetupOpampMacromodel(context, part, record->plus, record->minus, record->vee, record->output,
                                            record->vcc, record);
        if (id) {
            // Already shown, so a second message would only repeat it. Any other id is still
            // unreported and gets its message here, with the part's name and the second pending
            // text that Compute may have set.
            if (id == kResultShown) return kResultShown;
            RecordPartLocation(part);
            const char* name = GetAttributeText(part, kAttrPart);
            SetPendingText(name ? name : "");
            return ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, id, name ? name : "", SecondPendingText());
        }
    }
    return RegisterPartName(context, record, kTypeOpamp, model, part);
}

namespace {

// The op-amp keeps nothing in save files beyond the power terms.
class os_OpampKind final : public DeviceKindOf<OpampRecord> {
public:
    os_OpampKind()
        : DeviceKindOf({.name = "Opamp",
                        .componentTypes = {kTypeOpamp},
                        .list = kListOpamps,
                        .loadRow = kRowOpamps,
                        .acOrder = 17,
                        .quantityClasses = kDevOpamp}) {}
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupOpamp(context, &part);
    }
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

}  // namespace

const DeviceKindOf<OpampRecord>& OpampDeviceKind() {
    // Made on the first call and then shared, so the returned reference stays valid until the
    // program ends.
    static const os_OpampKind kind;
    return kind;
}
