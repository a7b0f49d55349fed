#include "compiler/quantities.h"

#include <strings.h>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/arrays.h"
#include "compiler/compiled.h"
#include "compiler/devexpr.h"
#include "compiler/function_source_record.h"
#include "compiler/scanner.h"
#include "compiler/support.h"
#include "compiler/table_source_record.h"
#include "compiler/topology.h"
#include "core/analysiskind.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "expr/devicelist.h"
#include "expr/quantity.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"

namespace {

enum QuantityMessage : int {
    kMsgNoLabel = 10412,
    kMsgNoDevice = 10413,
    kMsgSeveralDevices = 10414,
    kMsgIllegalUse = 10416,
};

// Component types of the current-output behavioural sources.
enum QuantitySourceType : int {
    kQtTypeFunctionCurrent = 35,  // G ... VALUE
    kQtTypeTableCurrent = 39,     // G ... TABLE
};
constexpr int kQtTypeAnalogState = 129;

// Device-list classes of FindDeviceBetweenNodes (the quantities' device masks).
enum : uint32_t {
    kQtClassResistor = 0x1,
    kQtClassCapacitor = 0x2,
    kQtClassInductor = 0x4,
    kQtClassPulse = 0x100,
    kQtClassSine = 0x400,
    kQtClassSpice = 0x800,
    kQtClassUser = 0x1000,
};

int qt_TypeOf(const SchematicObject* part) { return part && part->definition ? part->definition->type : -1; }


// The two terminal nodes of a two-terminal device record of a component type
// (null when the type has none). A new two-terminal kind is a case here.
bool qt_Terminals(int type, DeviceRecord* record, int32_t** a, int32_t** b) {
    switch (type) {
    case kTypeResistor: {
        auto* r = static_cast<ResistorRecord*>(record);
        *a = &r->node1, *b = &r->node2;
        return true;
    }
    case kTypeCapacitor: {
        auto* r = static_cast<CapacitorRecord*>(record);
        *a = &r->node1, *b = &r->node2;
        return true;
    }
    case kTypeInductor: {
        auto* r = static_cast<InductorRecord*>(record);
        *a = &r->node1, *b = &r->node2;
        return true;
    }
    case kTypeBattery:
    case kTypeVSpice:
    case kTypeISpice:
    case kTypeIsource:
    case kQtTypeAnalogState: {
        auto* r = static_cast<SourceRecord*>(record);
        *a = &r->node1, *b = &r->node2;
        return true;
    }
    case kTypePulseSource: {
        auto* r = static_cast<PulseSourceRecord*>(record);
        *a = &r->node1, *b = &r->node2;
        return true;
    }
    case kTypeSineSource: {
        auto* r = static_cast<SineSourceRecord*>(record);
        *a = &r->node1, *b = &r->node2;
        return true;
    }
    case kTypeUserSource: {
        auto* r = static_cast<UserSourceRecord*>(record);
        *a = &r->node1, *b = &r->node2;
        return true;
    }
    case kTypeDiode: {
        // Across the whole part, series resistance included.
        auto* r = static_cast<DiodeRecord*>(record);
        *a = &r->anode, *b = &r->cathode;
        return true;
    }
    default: return false;
    }
}

// A terminal of a multi-terminal device: its node and, where the loads keep
// them, the current into it at the bias point and its small-signal current
// of the last AC solution.
struct qt_Pin {
    int32_t* node = nullptr;
    double* current = nullptr;
    ComplexNumber* acCurrent = nullptr;
};

// The three terminals of a junction or GaAs FET.
template <class Fet>
bool qt_FetTerminal(Fet* r, char letter, qt_Pin* pin) {
    switch (letter) {
    case 'D': *pin = {&r->drain, &r->pinDrain, &r->acPinDrain}; return true;
    case 'G': *pin = {&r->gate, &r->pinGate, &r->acPinGate}; return true;
    case 'S': *pin = {&r->source, &r->pinSource, &r->acPinSource}; return true;
    default: return false;
    }
}

// A terminal of a multi-terminal device named by its letter (C B E S of a
// bipolar transistor; D G S, and B of a MOSFET); false when the device has no
// such terminal.
bool qt_Terminal(int type, DeviceRecord* record, char letter, qt_Pin* pin) {
    *pin = {};
    switch (type) {
    case kTypeNpn:
    case kTypePnp:
    case 36:  // NPN4
    case 38: {  // PNP4
        auto* r = static_cast<BipolarRecord*>(record);
        switch (letter) {
        case 'C': *pin = {&r->collector, &r->pinCollector, &r->acPinCollector}; return true;
        case 'B': *pin = {&r->base, &r->pinBase, &r->acPinBase}; return true;
        case 'E': *pin = {&r->emitter, &r->pinEmitter, &r->acPinEmitter}; return true;
        case 'S': *pin = {&r->substrate, &r->pinSubstrate, &r->acPinSubstrate}; return r->substrate != 0;
        default: return false;
        }
    }
    case 24:  // PJFET
    case 25:  // NJFET
        return qt_FetTerminal(static_cast<JfetRecord*>(record), letter, pin);
    case kTypeGaAsFet: return qt_FetTerminal(static_cast<GaasfetRecord*>(record), letter, pin);
    case kTypePmos:
    case kTypeNmos: {
        auto* r = static_cast<MosfetRecord*>(record);
        switch (letter) {
        case 'D': *pin = {&r->drain, &r->id, &r->acId}; return true;
        case 'G': *pin = {&r->gate, &r->ig, &r->acIg}; return true;
        case 'S': *pin = {&r->source, &r->is, &r->acIs}; return true;
        case 'B': *pin = {&r->bulk, &r->ib, &r->acIb}; return true;
        default: return false;
        }
    }
    default: return false;
    }
}

// How the current of a device is read.
struct qt_CurrentOperand {
    int unknown = -1;                       // a branch unknown, or
    double* field = nullptr;                // a real device field, or
    ComplexNumber* complexField = nullptr;  // its AC counterpart
};

// A pin current measured by a current meter during the set-up compiles, else
// the device's own current field: the AC set with complexCurrents, and in an
// AC run too, where the real field still holds the bias point's current.
bool qt_PinCurrent(CCTDoc* document, ExprCompiler* ctx, int32_t* pinNode, double* field, ComplexNumber* acField,
                   qt_CurrentOperand* out) {
    if (ctx->setupPass) {
        const int branch = InsertCurrentMeter(document, ctx, pinNode, 1);
        if (branch < 0) return false;
        if (ctx->setupPass == 1 || branch > 0) {
            out->unknown = branch;
            return true;
        }
        // The trial compile made no meter for this pin: the device reports
        // its current itself.
    }
    if (ctx->complexCurrents || (acField && CurrentRunState().solver.AnalysisKind == kAnalysisAc))
        out->complexField = acField;
    else
        out->field = field;
    return true;
}

// The current of a device by component type; false when the type has none.
bool qt_DeviceCurrent(CCTDoc* document, ExprCompiler* ctx, int type, DeviceRecord* record, qt_CurrentOperand* out) {
    switch (type) {
    case kTypeBattery:
    case kTypeVSpice:
    case kQtTypeAnalogState: out->unknown = static_cast<SourceRecord*>(record)->branch; return true;
    case kTypePulseSource: out->unknown = static_cast<PulseSourceRecord*>(record)->branch; return true;
    case kTypeSineSource: out->unknown = static_cast<SineSourceRecord*>(record)->branch; return true;
    case kTypeUserSource: out->unknown = static_cast<UserSourceRecord*>(record)->branch; return true;
    case kTypeInductor: out->unknown = static_cast<InductorRecord*>(record)->branch; return true;
    case kTypeGIofV + 2:  // E and H drive a branch of their own, as an independent voltage source does
    case kTypeHVofI: out->unknown = static_cast<PolySourceRecord*>(record)->branch; return true;
    case kTypeCapacitor: {
        auto* r = static_cast<CapacitorRecord*>(record);
        return qt_PinCurrent(document, ctx, &r->node1, &r->current, &r->acCurrent, out);
    }
    case kTypeISpice:
    case kTypeIsource: {
        auto* r = static_cast<SourceRecord*>(record);
        return qt_PinCurrent(document, ctx, &r->node1, &r->current, &r->acCurrent, out);
    }
    // Current-output function (G VALUE) and table (G TABLE) sources: the
    // output current, from the + pin through the source to the - pin.
    case kQtTypeFunctionCurrent: {
        auto* r = static_cast<FunctionSourceRecord*>(record);
        return qt_PinCurrent(document, ctx, &r->outPlus, &r->pinCurrent, nullptr, out);
    }
    case kQtTypeTableCurrent: {
        auto* r = static_cast<TableSourceRecord*>(record);
        return qt_PinCurrent(document, ctx, &r->outPlus, &r->pinCurrent, nullptr, out);
    }
    case kTypeDiode: {
        // The anode current the load keeps (the AC result pass's in an AC
        // run); a device's AC expression measures it with a meter of the
        // set-up compile instead.
        auto* r = static_cast<DiodeRecord*>(record);
        if (ctx->complexCurrents && !ctx->setupPass) return false;
        return qt_PinCurrent(document, ctx, &r->anode, &r->pinCurrent, &r->acPinCurrent, out);
    }
    default: return false;
    }
}

int qt_Illegal(ExprCompiler* ctx, const DeviceQuantityCall& call, const char* argument) {
    return ReportCompileError(ctx, kMsgIllegalUse, call.row->name, argument ? argument : "");
}

int qt_AppendCurrent(ExprCompiler* ctx, const qt_CurrentOperand& operand, const char* text) {
    if (operand.complexField) return AppendComplexFieldOperand(ctx, operand.complexField, text);
    if (operand.field) return AppendFieldOperand(ctx, operand.field, text);
    return AppendUnknownOperand(ctx, operand.unknown, text);
}

// I(R1) of a resistor is (V(a)-V(b))/R; every other current is one operand,
// negated when the device lies the other way between the call's nodes.
int qt_BindCurrent(CCTDoc* document, ExprCompiler* ctx, const DeviceQuantityCall& call, int type, DeviceRecord* record,
                   bool reversed, const std::string& text) {
    if (type == kTypeResistor) {
        auto* r = static_cast<ResistorRecord*>(record);
        int a = r->node1, b = r->node2;
        if (reversed) std::swap(a, b);
        const std::string va = "V(" + AnalogNodeName(document, a) + ")";
        const std::string vb = "V(" + AnalogNodeName(document, b) + ")";
        RemoveQuantityCall(ctx, call);
        int rc = AppendQuantityOpen(ctx);
        if (!rc) rc = AppendQuantityOpen(ctx);
        if (!rc) rc = AppendUnknownOperand(ctx, a, va.c_str());
        if (!rc) rc = AppendQuantityMinus(ctx);
        if (!rc) rc = AppendUnknownOperand(ctx, b, vb.c_str());
        if (!rc) rc = AppendQuantityClose(ctx);
        if (!rc) rc = AppendQuantityDivide(ctx);
        if (!rc) rc = AppendFieldOperand(ctx, &r->working, text.c_str());
        if (!rc) rc = AppendQuantityClose(ctx);
        return rc;
    }
    qt_CurrentOperand operand;
    if (!qt_DeviceCurrent(document, ctx, type, record, &operand)) return qt_Illegal(ctx, call, text.c_str());
    RemoveQuantityCall(ctx, call);
    int rc = 0;
    if (reversed) {
        rc = AppendQuantityOpen(ctx);
        if (!rc) rc = AppendQuantityUnaryMinus(ctx);
    }
    if (!rc) rc = qt_AppendCurrent(ctx, operand, text.c_str());
    if (!rc && reversed) rc = AppendQuantityClose(ctx);
    return rc;
}

// C, L and R of the passive kinds: a pointer to the device's value.
double* qt_ValueField(int code, int type, DeviceRecord* record) {
    if (code == kTokCapacitance && type == kTypeCapacitor) return &static_cast<CapacitorRecord*>(record)->working;
    if (code == kTokInductance && type == kTypeInductor) return &static_cast<InductorRecord*>(record)->working;
    if (code == kTokResistance && type == kTypeResistor) return &static_cast<ResistorRecord*>(record)->working;
    return nullptr;
}

bool qt_IsCoreQuantity(int code) {
    return code == kTokCoreB || code == kTokCoreH || code == kTokBsi || code == kTokHsi ||
           (code >= kTokCoreM && code <= kTokCoreHil);
}

// The value expressions of the kinds whose values may keep state or draw
// random numbers, by list; `which` 1 is a sample-and-hold's sample formula.
DeviceExpression* qt_RecordExpression(int list, DeviceRecord* record, int which) {
    switch (list) {
    case kListResistors: return which ? nullptr : &static_cast<ResistorRecord*>(record)->value;
    case kListCapacitors: return which ? nullptr : &static_cast<CapacitorRecord*>(record)->value;
    case kListInductors: return which ? nullptr : &static_cast<InductorRecord*>(record)->value;
    case kListFunctionSources: return which ? nullptr : &static_cast<FunctionSourceRecord*>(record)->value;
    case kListLaplaceSources: return which ? nullptr : &static_cast<LaplaceSourceRecord*>(record)->transfer;
    case kListSampleHolds: {
        auto* hold = static_cast<SampleHoldRecord*>(record);
        return which ? &hold->sample : &hold->input;
    }
    case kListTimers: return which ? nullptr : &static_cast<TimerRecord*>(record)->input;
    default: return nullptr;
    }
}

// What expressions read of the compiled device records.
class qt_DeviceRecords final : public ExprDeviceRecords {
public:
    CompiledExpression* RecordExpression(int list, DeviceRecord* record, int which) override {
        DeviceExpression* expression = record ? qt_RecordExpression(list, record, which) : nullptr;
        return expression && expression->TokenCount() > 0 ? expression->compiled.get() : nullptr;
    }
    const InductorCoreState* InductorCore(const void* deviceRecord) override {
        // Runs evaluate outside the compile's device-list scope: the run
        // circuit's own lists hold its couplings.
        const MagneticCoreState* core = FindInductorCore(FindCompiledCircuit(RunContextCircuit()),
                                                         static_cast<const InductorRecord*>(deviceRecord));
        if (!core) return nullptr;
        // Present values, and the accepted ones (the "last" values) of the
        // previous time point; HI is the field inside the core, H the field
        // the windings apply.
        state_ = {core->appliedField,         core->magnetization,        core->acceptedAnhysteretic,
                  core->anhysteretic,         core->acceptedMagnetization, core->acceptedAppliedField,
                  core->slope,                core->field,                core->acceptedField};
        return &state_;
    }

private:
    InductorCoreState state_{};
};

// The installed circuit of expressions that name none: the run context's,
// asked afresh each time.
class qt_RunContextExpressions final : public ExprCircuit {
public:
    int FindNodeNumber(const char* name, int scope, int kind) override {
        return compiler::CircuitExpressions(RunContextCircuit()).FindNodeNumber(name, scope, kind);
    }
    int NodeCount(int kind) override { return compiler::CircuitExpressions(RunContextCircuit()).NodeCount(kind); }
    int16_t* DigitalNodeState(int node) override {
        return compiler::CircuitExpressions(RunContextCircuit()).DigitalNodeState(node);
    }
    int FindUserArray(const char* name, int scope) override {
        return compiler::CircuitExpressions(RunContextCircuit()).FindUserArray(name, scope);
    }
    int FindModelParameter(const char* part, const char* param, int scope, double** value, bool* reciprocal) override {
        return compiler::CircuitExpressions(RunContextCircuit())
            .FindModelParameter(part, param, scope, value, reciprocal);
    }
    bool PartMatchesMask(const char* part, int scope, uint32_t deviceMask) override {
        return compiler::CircuitExpressions(RunContextCircuit()).PartMatchesMask(part, scope, deviceMask);
    }
    int BindDeviceQuantity(ExprCompiler* ctx, const DeviceQuantityCall* call) override {
        return compiler::CircuitExpressions(RunContextCircuit()).BindDeviceQuantity(ctx, call);
    }
};

}  // namespace

namespace compiler {

int CircuitExpressions::FindUserArray(const char* name, int scope) {
    return FindUserArrayIndex(document_, name, scope);
}

int CircuitExpressions::FindNodeNumber(const char* name, int scope, int kind) {
    if (!document_ || !name || (kind != kExprAnalogNode && kind != kExprDigitalNode)) return -1;
    if (kind == kExprDigitalNode) return ::FindDigitalNodeNumber(document_, name, scope);
    int node = ::FindNodeNumber(document_, name, scope, kind);
    if (node >= 0) return node;
    CompiledCircuit* compiled = FindCompiledCircuit(document_);
    if (!compiled) return -1;
    for (const auto& [number, text] : compiled->internalNodeNames)
        if (strcasecmp(text.c_str(), name) == 0) return number;
    // Numbered nodes are named by their numbers.
    char* end = nullptr;
    const long number = std::strtol(name, &end, 10);
    if (end != name && !*end && number >= 0 && number <= compiled->analogNodeCount) return static_cast<int>(number);
    return -1;
}

int CircuitExpressions::NodeCount(int kind) {
    CompiledCircuit* compiled = FindCompiledCircuit(document_);
    if (!compiled) return 0;
    return kind == kExprAnalogNode    ? compiled->analogNodeCount
           : kind == kExprDigitalNode ? compiled->digitalNodeCount
                                      : 0;
}

int16_t* CircuitExpressions::DigitalNodeState(int node) {
    CompiledCircuit* compiled = FindCompiledCircuit(document_);
    if (!compiled || node <= 0 || static_cast<size_t>(node) >= compiled->digitalStates.size()) return nullptr;
    return &compiled->digitalStates[static_cast<size_t>(node)];
}

bool CircuitExpressions::PartMatchesMask(const char* part, int scope, uint32_t deviceMask) {
    const ComponentType* row = GetComponentType(qt_TypeOf(FindPart(document_, part, scope)));
    return row && (row->deviceBits & deviceMask) != 0;
}

}  // namespace compiler

SchematicObject* FindQuantityPart(CCTDoc* document, ExprCompiler* ctx, const char* partName, uint32_t deviceMask,
                                  int* type, const char* quantity, bool report, int* result) {
    *result = 0;
    SchematicObject* part = FindPart(document, partName, ctx->scope);
    const ComponentType* row = GetComponentType(qt_TypeOf(part));
    if (part && row && (deviceMask == 0xffffffffu || (row->deviceBits & deviceMask))) {
        *type = qt_TypeOf(part);
        return part;
    }
    if (report)
        *result = part ? ReportCompileError(ctx, kMsgIllegalUse, quantity, partName)
                       : ReportCompileError(ctx, kMsgNoLabel, partName, quantity);
    return nullptr;
}

DeviceRecord* FindDeviceBetweenNodes(CCTDoc* document, ExprCompiler* ctx, int a, const char* textA, int b,
                                     const char* textB, uint32_t deviceMask, int* type, bool* reversed, int* result) {
    *result = 0;
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    DeviceRecord* found = nullptr;
    int matches = 0;
    struct Row {
        uint32_t bit;
        int list;
        int type;  // -1: the part's own
    };
    const Row rows[] = {
        {kQtClassResistor, kListResistors, kTypeResistor}, {kQtClassCapacitor, kListCapacitors, kTypeCapacitor},
        {kQtClassInductor, kListInductors, kTypeInductor}, {kQtClassPulse, kListPulseSources, kTypePulseSource},
        {kQtClassSine, kListSineSources, kTypeSineSource}, {kQtClassSpice, kListSpiceSources, -1},
        {kQtClassUser, kListUserSources, kTypeUserSource},
    };
    for (const Row& row : rows) {
        if (!compiled || !(deviceMask & row.bit)) continue;
        for (PoolItem* item = compiled->devices[row.list].pool.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto* record = static_cast<DeviceRecord*>(item);
            // Current meters are the compiler's, not the user's devices.
            if (row.list == kListSpiceSources && static_cast<SourceRecord*>(record)->meteredSlot) continue;
            const int kind = row.type >= 0 ? row.type : qt_TypeOf(record->part);
            int32_t *n1 = nullptr, *n2 = nullptr;
            if (!qt_Terminals(kind, record, &n1, &n2)) continue;
            if (!((*n1 == a && *n2 == b) || (*n1 == b && *n2 == a))) continue;
            if (++matches == 1) {
                found = record;
                *type = kind;
                *reversed = *n1 == b && *n1 != *n2;
            }
        }
    }
    if (matches == 1) return found;
    *result = ReportCompileError(ctx, matches ? kMsgSeveralDevices : kMsgNoDevice, textA, textB);
    return nullptr;
}

int compiler::CircuitExpressions::BindDeviceQuantity(ExprCompiler* ctx, const DeviceQuantityCall* callPointer) {
    CCTDoc* const document = document_;
    const DeviceQuantityCall& call = *callPointer;
    const int code = call.row->code;
    const char* name = call.row->name;
    const uint32_t mask = call.row->deviceMask;
    const bool electrical =
        code == kTokVoltage || code == kTokCurrent || (code >= kTokCharge && code <= kTokResistance);
    const bool core = qt_IsCoreQuantity(code);
    CompiledCircuit* compiled = FindCompiledCircuit(document);

    int type = -1;
    DeviceRecord* record = nullptr;
    bool reversed = false;
    std::string text;
    int result = 0;
    if (call.partName) {
        if (code == kTokVoltage || code == kTokCurrent || (code >= kTokCharge && code <= kTokResistance) ||
            code == kTokEnergy) {
            SchematicObject* part = FindQuantityPart(document, ctx, call.partName, mask, &type, name, true, &result);
            if (!part) return result;
            PartLink* link = compiled ? compiled->FindLink(part) : nullptr;
            record = link ? link->record : nullptr;
        } else {
            SchematicObject* part = FindPart(document, call.partName, ctx->scope);
            if (!part) return ReportCompileError(ctx, kMsgNoLabel, call.partName, name);
            type = qt_TypeOf(part);
            PartLink* link = compiled ? compiled->FindLink(part) : nullptr;
            record = link ? link->record : nullptr;
        }
        // A part the compile has not set up has nothing to bind to.
        if (!record) return ReportCompileError(ctx, kMsgNoLabel, call.partName, name);
        text = std::string(name) + "(" + call.partName + ")";
    } else {
        if (code == kTokVoltage) return 0;  // the node lexemes already read V(a) or V(a)-V(b)
        const bool twoNodes = call.argCount >= 2 && call.nodes[1] >= 0;
        if (!(electrical || core) || !twoNodes) return qt_Illegal(ctx, call, call.nodeTexts[0]);
        record = FindDeviceBetweenNodes(document, ctx, call.nodes[0], call.nodeTexts[0], call.nodes[1],
                                        call.nodeTexts[1], mask, &type, &reversed, &result);
        if (!record) return result;
        text = std::string(name) + "(" + call.nodeTexts[0] + "," + call.nodeTexts[1] + ")";
    }

    switch (code) {
    case kTokVoltage: {
        const ComponentType* row = GetComponentType(type);
        int32_t *a = nullptr, *b = nullptr;
        // VCE(Q1), VDS(M1): between two terminals of a part with more than two.
        qt_Pin first, second;
        if (call.partName && std::strlen(name) == 3 && qt_Terminal(type, record, name[1], &first) &&
            qt_Terminal(type, record, name[2], &second)) {
            a = first.node, b = second.node;
            return SetVoltageDifferenceLexemes(ctx, call, *a, AnalogNodeName(document, *a).c_str(), *b,
                                               AnalogNodeName(document, *b).c_str());
        }
        if (!row || (row->deviceBits & 0xc000) != 0x8000 || !qt_Terminals(type, record, &a, &b))
            return qt_Illegal(ctx, call, call.partName);
        return SetVoltageDifferenceLexemes(ctx, call, *a, AnalogNodeName(document, *a).c_str(), *b,
                                           AnalogNodeName(document, *b).c_str());
    }
    case kTokCurrent: {
        MarkQuantityReferenced(record, type, static_cast<uint8_t>(ctx->referenceFlags));
        // IC(Q1), ID(J1): the current into one terminal, as the load keeps it
        // (the AC result pass's in an AC run).
        qt_Pin pin;
        if (call.partName && std::strlen(name) == 2 && qt_Terminal(type, record, name[1], &pin)) {
            qt_CurrentOperand operand;
            if (!pin.current || (ctx->complexCurrents && !ctx->setupPass) ||
                !qt_PinCurrent(document, ctx, pin.node, pin.current, pin.acCurrent, &operand))
                return qt_Illegal(ctx, call, call.partName);
            RemoveQuantityCall(ctx, call);
            return qt_AppendCurrent(ctx, operand, text.c_str());
        }
        return qt_BindCurrent(document, ctx, call, type, record, reversed, text);
    }
    case kTokCapacitance:
    case kTokInductance:
    case kTokResistance: {
        double* field = qt_ValueField(code, type, record);
        if (!field) return qt_Illegal(ctx, call, call.partName ? call.partName : call.nodeTexts[0]);
        RemoveQuantityCall(ctx, call);
        return AppendFieldOperand(ctx, field, text.c_str());
    }
    case kTokPower:
    case kTokEnergy: {
        // The second letter of PD, PS, PG (ED, ES, EG) picks the power.
        const char which = name[0] && name[1] ? name[1] : 'D';
        const int index = which == 'S' ? kPowerStored : which == 'G' ? kPowerGenerated : kPowerDissipated;
        MarkPowerReferenced(record, type, static_cast<uint8_t>(ctx->referenceFlags));
        RemoveQuantityCall(ctx, call);
        std::string power = text;
        power[0] = 'P';
        if (CurrentRunState().solver.AnalysisKind == kAnalysisAc) {
            ComplexNumber* field = &AcPowerOf(*record)[index];
            if (code == kTokPower) return AppendComplexFieldOperand(ctx, field, power.c_str());
            return AppendRunningIntegral(ctx, field, power.c_str());
        }
        double* field = &PowerOf(*record)[index];
        if (code == kTokPower) return AppendFieldOperand(ctx, field, power.c_str());
        return AppendRunningIntegral(ctx, field, power.c_str());
    }
    default:
        // The core quantities read the core the inductor is wound on when
        // they are evaluated: an inductor without a core model has none.
        if (core) {
            if (type != kTypeInductor || !FindInductorCore(compiled, static_cast<InductorRecord*>(record)))
                return qt_Illegal(ctx, call, call.partName ? call.partName : call.nodeTexts[0]);
            return SetDeviceOperandLexemes(ctx, call, record, text.c_str());
        }
        // Charges and fluxes (the charge states' layout) are read from what
        // the device models keep; they are not built yet.
        return ReportCompileError(ctx, kResultNotBuilt);
    }
}

const MagneticCoreState* FindInductorCore(CompiledCircuit* compiled, const InductorRecord* inductor) {
    if (!inductor) return nullptr;
    DeviceListSet& lists = compiled ? compiled->devices : DeviceLists();
    for (PoolItem* item = lists[kListInductorCouplings].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        const auto* coupling = static_cast<const InductorCouplingRecord*>(item);
        if (!coupling->model) continue;
        for (const InductorRecord* winding : coupling->inductors)
            if (winding == inductor) return &coupling->core;
    }
    return nullptr;
}

ExprDeviceRecords& CompiledDeviceRecords() {
    static qt_DeviceRecords records;
    return records;
}

ExprCircuit& CompiledCircuitExpressions() {
    static qt_RunContextExpressions circuit;
    return circuit;
}
