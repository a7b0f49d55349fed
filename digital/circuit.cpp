/*
 * Builds the digital half of a compiled circuit and runs it in step with the analog transient
 * solver. Builder::Build turns the document's digital parts into a Tables object that the compiled
 * circuit owns; StartRun then makes a Run, which copies the devices into its own Kernel but refers
 * to the tables, so the circuit must keep them while the run lives. Load, Settle and ProcessEvents
 * work on points that may still be thrown away; PointAccepted carries voltages into the kernel and
 * starts D/A ramps, and PointRejected undoes events. RunStarting comes before AddBreakpoints,
 * which queues the stimuli.
 */
#include "digital/circuit.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/adinterfaces.h"
#include "compiler/compiled.h"
#include "compiler/digitallines.h"
#include "compiler/resistor_record.h"
#include "compiler/source_record.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/setup.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/result.h"
#include "digital/constraint.h"
#include "digital/converters.h"
#include "digital/exprprimitives.h"
#include "digital/kernel.h"
#include "digital/pla.h"
#include "digital/stimulus.h"
#include "digital/timingchecks.h"
#include "digital/warnings.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "engine/breakpoints.h"
#include "engine/digitalrun.h"
#include "engine/state.h"
#include "engine/transient.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace digital {

namespace {

constexpr int kModelUio = 31;

// The triples of each timing model type, in its parameter order.
const std::vector<const char*>& dc_Triples(int modelType) {
    // The order of names fixes where each delay lies in a device's timing list, since later code
    // finds delays by position and not by name. Changing it here moves every value behind the
    // change.
    static const std::vector<const char*> none, gate = {"TPLH", "TPHL"},
                                          threeState = {"TPLH", "TPHL", "TPLZ", "TPHZ", "TPZL", "TPZH"},
                                          delay = {"DLY"};
    static const std::vector<const char*> edge = {"TPPCQLH", "TPPCQHL", "TWPCL",   "TPCLKQLH",  "TPCLKQHL",
                                                  "TWCLKL",  "TWCLKH",  "TSUDCLK", "TSUPCCLKH", "THDCLK"};
    static const std::vector<const char*> gated = {"TPPCQLH", "TPPCQHL", "TWPCL", "TPGQLH",  "TPGQHL", "TPDQLH",
                                                   "TPDQHL",  "TWGH",    "TSUDG", "TSUPCGH", "THDG"};
    switch (modelType) {
    case kModelUgate: return gate;
    case kModelUtgate: return threeState;
    case kModelUeff: return edge;
    case kModelUgff: return gated;
    case kModelUdly: return delay;
    default: return none;
    }
}

char dc_StateName(const ModelRecord* model, const std::string& parameter) {
    const int index = FindModelParamIndex(model->ModelType, parameter.c_str());
    // A character of 0 means "no such state". The interface builders read S0NAME, S1NAME and so on
    // until they meet it, so a gap in the numbering ends the list.
    if (index < 0) return 0;
    return ModelSlotChar(&model->Values[index]);
}

// An A/D interface (O part): the analog voltage between two nodes selects a
// state of its model, put on a digital node.
struct AtoDInterface {
    int digitalNode = 0, plus = 0, minus = 0;
    std::vector<AtoDState> states;
    std::vector<int> levels;  // level of each state
    int unknownState = -1;    // SXNAME's state
    int startState = 0;       // the first X state, else the first '0'
    std::string name;
    std::string qualifiedName, inputNode;  // for the hazard warning
};

// A D/A interface (N part): the state of a digital node selects two
// resistances, from the interface node to its low and high reference nodes.
struct DtoAState {
    char name = '0';
    double tsw = 0, rlo = 0, rhi = 0;
};
struct DtoAInterface {
    int digitalNode = 0;
    ResistorRecord* low = nullptr;
    ResistorRecord* high = nullptr;
    std::vector<DtoAState> states;
    int startState = 0;
};

// An A/D converter: its kernel device (convert input; status, over-range and
// the data bits, least significant first, as outputs) and its analog pins.
struct AdcConverter {
    int device = 0;  // kernel device number
    int input = 0, reference = 0, ground = 0;
    int bits = 1;
};

// A D/A converter: a voltage source from its output to its ground, set from
// the code its data inputs (most significant first) form.
struct DacConverter {
    SourceRecord* source = nullptr;
    int reference = 0, ground = 0;
    std::vector<int> inputs;
    double tsw[3] = {1e-8, 1e-8, 1e-8};
    int rawSelection = 0;
};

// The compiled digital circuit, kept unchanged by the runs that read it. Devices,
// rawDelaySelection and parts run in parallel, one entry per kernel device. Kernel device numbers
// count from 1, so devices[i] is device i + 1, and a converter or stimulus records its number as
// devices.size() right after its own push. A new kind of device must push to both devices and
// rawDelaySelection; Build fills parts.
class Tables final : public CompiledDigital {
public:
    int nodeCount = 0;
    int constantNodes[3] = {0, 0, 0};  // $D_LO, $D_HI, $D_X
    bool inertialCancellation = true;  // the preference when the circuit was compiled
    std::vector<Device> devices;
    std::vector<int> rawDelaySelection;  // MNTYMXDLY as given (0: the option's)
    std::vector<SchematicObject*> parts;  // the part each device was built from
    std::vector<AtoDInterface> atod;
    std::vector<DtoAInterface> dtoa;
    std::vector<AdcConverter> adc;
    std::vector<DacConverter> dac;
    struct Stimulus {
        int device = 0;  // kernel device number
        StimulusRecord record;
        // Where the part stands, for a fault its program shows only as it
        // plays: its scope and, for a part read from a deck, the rows that
        // name the deck's file, line and text.
        int scope = 0;
        std::string place;
    };
    std::vector<Stimulus> stimuli;
};

// ---- the builder ---------------------------------------------------------------------------------

ModelRecord* dc_PartModel(CCTDoc* document, SchematicObject* part, int attribute, int modelType, int* status) {
    // A null result has two meanings. With *status set, the attribute's substitution or the search
    // for the name failed; with *status still 0, there is simply no record, and the callers answer
    // kResultNotBuilt. Callers must therefore start status at 0.
    int error = 0;
    std::string text = SubstitutedAttribute(document, part, attribute, false, &error);
    if (error) {
        *status = kResultShown;
        return nullptr;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    CircuitModels* models = GetCircuitModels(document);
    // An attribute that is empty, or holds nothing but blanks, takes the default model of the type
    // instead of being looked up by name.
    if (text.empty()) return DefaultModelRecord(document, modelType);
    const int row = FindPartModelByName(models, modelType, PartScope(part), text.c_str());
    if (row < 0) {
        *status = kResultShown;
        return nullptr;
    }
    return FindModel(models, row);
}

// A pin the part does not have reads as node 0. That is harmless further on: Voltage gives 0 for
// it, and the event code passes over outputs on node 0.
int dc_Pin(const SchematicObject* part, int pin) { return pin < part->pinCount ? part->pinNodes[pin] : 0; }

// The part's MNTYMXDLY as written (0: the option's, resolved per run).
int dc_RawDelaySelection(CCTDoc* document, SchematicObject* part) {
    int error = 0;
    const std::string delay = SubstitutedAttribute(document, part, kAttrMntymxdly, true, &error);
    // The fraction is cut off, so "2.9" selects 2. Text that is not a number comes out of atof as
    // 0 and falls back to the option, like an empty attribute.
    return delay.empty() ? 0 : static_cast<int>(std::trunc(std::atof(delay.c_str())));
}

// The minimum, typical and maximum of each named triple, in order.
void dc_AppendTriples(const ModelRecord* model, const std::vector<const char*>& bases, std::vector<double>& out) {
    // TPLH gives TPLHMN, TPLHTY and TPLHMX, so the name at position n fills entries 3n to 3n + 2.
    // DacSwitchTime and Convert rely on this when they add a selection of 0 to 2 to the start of a
    // triple.
    for (const char* base : bases)
        for (const char* suffix : {"MN", "TY", "MX"})
            out.push_back(ModelParameter(model, (std::string(base) + suffix).c_str()));
}

// A kernel device of the part's type with its name and its I/O model's
// drive and loads.
Device dc_DeviceOf(SchematicObject* part, int type, const ModelRecord* io) {
    Device d;
    d.componentType = type;
    d.family = FindPrimitiveFamily(type);
    d.modelType = d.family ? d.family->ModelType() : kModelNone;
    const char* name = GetAttributeText(part, kAttrPart);
    d.name = name ? name : "";
    d.drvh = ModelParameter(io, "DRVH");
    d.drvl = ModelParameter(io, "DRVL");
    d.inld = ModelParameter(io, "INLD");
    d.outld = ModelParameter(io, "OUTLD");
    return d;
}

// Builds a D/A interface from pins 0 (interface node), 1 (low reference), 2 (high reference) and 3
// (digital node). The two resistors are ordinary circuit devices; the interface keeps pointers to
// them, and Load writes their working values anew in each solution. Without an X or a 0 state
// there is no defined starting point, and the part is refused, so Reset may index states with
// startState unchecked.
int dc_BuildInterfaceIn(compiler::SetupContext& context, SchematicObject* part, Tables& tables) {
    int status = 0;
    ModelRecord* model = dc_PartModel(&context.document, part, kAttrModel, kModelDinput, &status);
    if (!model) return status ? status : kResultNotBuilt;
    DtoAInterface d;
    d.digitalNode = dc_Pin(part, 3);
    for (int k = 0; k < 20; ++k) {
        const std::string s = "S" + std::to_string(k);
        const char name = dc_StateName(model, s + "NAME");
        if (!name) break;
        d.states.push_back({name, ModelParameter(model, (s + "TSW").c_str()), ModelParameter(model, (s + "RLO").c_str()),
                            ModelParameter(model, (s + "RHI").c_str())});
    }
    d.startState = -1;
    // An X state anywhere in the list wins over a 0 state: for the states 0, 1, X the start is
    // index 2. The second search runs only when the first found nothing.
    for (size_t i = 0; i < d.states.size() && d.startState < 0; ++i)
        if (d.states[i].name == 'X') d.startState = static_cast<int>(i);
    for (size_t i = 0; i < d.states.size() && d.startState < 0; ++i)
        if (d.states[i].name == '0') d.startState = static_cast<int>(i);
    if (d.startState < 0) return ReportCompilerMessage(part, PartScope(part), nullptr, 15034);
    const DtoAState& start = d.states[static_cast<size_t>(d.startState)];
    int rc = 0;
    // A model may give a resistance of 0. The floor of 1e-3, the same one Load applies, keeps the
    // conductance finite.
    d.low = AddResistorDevice(context, dc_Pin(part, 0), dc_Pin(part, 1), std::max(start.rlo, 1e-3), 0, &rc);
    if (!d.low) return rc ? rc : kResultNoMemory;
    d.high = AddResistorDevice(context, dc_Pin(part, 0), dc_Pin(part, 2), std::max(start.rhi, 1e-3), 0, &rc);
    if (!d.high) return rc ? rc : kResultNoMemory;
    d.low->temperatureFactor = d.high->temperatureFactor = 1.0;
    tables.dtoa.push_back(std::move(d));
    return 0;
}

// Builds an A/D interface from pins 0 (plus), 1 (minus) and 2 (digital node). Levels runs parallel
// to states, so both are pushed together. A state character with no level is refused here, because
// Load and PointAccepted use the stored level directly.
int dc_BuildInterfaceOut(CCTDoc* document, SchematicObject* part, Tables& tables) {
    int status = 0;
    ModelRecord* model = dc_PartModel(document, part, kAttrModel, kModelDoutput, &status);
    if (!model) return status ? status : kResultNotBuilt;
    AtoDInterface a;
    a.plus = dc_Pin(part, 0);
    a.minus = dc_Pin(part, 1);
    a.digitalNode = dc_Pin(part, 2);
    const char* name = GetAttributeText(part, kAttrPart);
    a.name = name ? name : "";
    char* qualified = GetQualifiedPartName(document, part);
    a.qualifiedName = qualified ? qualified : a.name;
    // The text is copied into the std::string first, as this call gives the returned buffer back.
    FreeString(&qualified);
    const char* node = GetNodeName(document, a.plus, 1, 0, 0);
    a.inputNode = node && *node ? node : std::to_string(a.plus);
    for (int k = 0; k < 20; ++k) {
        const std::string s = "S" + std::to_string(k);
        const char c = dc_StateName(model, s + "NAME");
        if (!c) break;
        const int level = LevelOfStateChar(c);
        if (level < 0) return ReportCompilerMessage(part, PartScope(part), nullptr, 15035);
        a.states.push_back({c, ModelParameter(model, (s + "VLO").c_str()), ModelParameter(model, (s + "VHI").c_str())});
        a.levels.push_back(level);
    }
    const char sx = dc_StateName(model, "SXNAME");
    a.startState = -1;
    for (size_t i = 0; i < a.states.size(); ++i) {
        // Only the first state with the SXNAME character is taken. When the model names none, or
        // names one it does not define, unknownState stays -1.
        if (sx && a.states[i].name == sx && a.unknownState < 0) a.unknownState = static_cast<int>(i);
        if (a.states[i].name == 'X' && a.startState < 0) a.startState = static_cast<int>(i);
    }
    for (size_t i = 0; i < a.states.size() && a.startState < 0; ++i)
        if (a.states[i].name == '0') a.startState = static_cast<int>(i);
    if (a.startState < 0) return ReportCompilerMessage(part, PartScope(part), nullptr, 15033);
    tables.atod.push_back(std::move(a));
    return 0;
}

// Builds a gate, flip-flop, latch, delay or pull device, whose pins are told apart by position
// alone. A pull device has one output. Storage devices end in Q and QB, so with 6 pins, pins 0 to
// 3 are inputs, 4 is Q and 5 is QB. For the rest the last pin is the output.
int dc_BuildPrimitive(CCTDoc* document, SchematicObject* part, Tables& tables) {
    const int type = part->definition->type;
    const ::ComponentType* row = GetComponentType(type);
    if (!FindPrimitiveFamily(type)) return ReportCompilerMessage(part, PartScope(part), nullptr, kResultNotBuilt);
    int status = 0;
    ModelRecord* io = dc_PartModel(document, part, kAttrIoModel, kModelUio, &status);
    if (!io) return status ? status : kResultNotBuilt;
    Device d = dc_DeviceOf(part, type, io);
    if (const char* dtoa = GetAttributeText(part, kAttrIsDtoA); dtoa && (*dtoa == 'T' || *dtoa == 't')) {
        d.interfaceLevel = GetIoLevel(document, part);
        // The I/O level becomes part of the parameter name: at level 2 the switching times are
        // read from TSWLH2 and TSWHL2.
        const std::string level = std::to_string(d.interfaceLevel);
        d.switchLowHigh = ModelParameter(io, ("TSWLH" + level).c_str());
        d.switchHighLow = ModelParameter(io, ("TSWHL" + level).c_str());
    }
    const int pins = part->pinCount;
    const bool storage = d.modelType == kModelUeff || d.modelType == kModelUgff;
    if (type == kTypePullup || type == kTypePulldn) {
        d.outputs = {dc_Pin(part, 0)};
    } else if (storage) {
        for (int p = 0; p < pins - 2; ++p) d.inputs.push_back(dc_Pin(part, p));
        d.outputs = {dc_Pin(part, pins - 2), dc_Pin(part, pins - 1)};  // Q, QB
    } else {
        for (int p = 0; p < pins - 1; ++p) d.inputs.push_back(dc_Pin(part, p));
        d.outputs = {dc_Pin(part, pins - 1)};
    }
    // The range test depends on the numeric order of the type constants: the types from kTypeAo to
    // kTypeOai must stay consecutive, with no ungrouped type between them.
    if (type >= kTypeAo && type <= kTypeOai) {
        d.groupSize = part->definition->data1;
        d.groupCount = part->definition->data2;
    }
    // A model type of -1 marks a part without a timing model, which then keeps an empty delay
    // list. The row itself cannot be null here, since Build passes over parts that have none.
    if (row->modelType != -1) {
        ModelRecord* timing = dc_PartModel(document, part, kAttrTimingModel, row->modelType, &status);
        if (!timing) return status ? status : kResultNotBuilt;
        dc_AppendTriples(timing, dc_Triples(row->modelType), d.timingSeconds);
    }
    tables.devices.push_back(std::move(d));
    tables.rawDelaySelection.push_back(dc_RawDelaySelection(document, part));
    return 0;
}

// Builds the kernel device of an A/D converter and a record of its analog pins. The pins are
// input, reference, ground, convert, status, over-range and then the data bits, most significant
// first, which is why at least bits + 6 are required.
int dc_BuildAdc(CCTDoc* document, SchematicObject* part, Tables& tables) {
    const int bits = part->definition->data1;
    if (bits < 1 || part->pinCount < bits + 6) return ReportCompilerMessage(part, PartScope(part), nullptr, 10914);
    int status = 0;
    ModelRecord* timing = dc_PartModel(document, part, kAttrTimingModel, kModelUadc, &status);
    if (!timing) return status ? status : kResultNotBuilt;
    ModelRecord* io = dc_PartModel(document, part, kAttrIoModel, kModelUio, &status);
    if (!io) return status ? status : kResultNotBuilt;
    Device d = dc_DeviceOf(part, kTypeAdc, io);
    d.inputs = {dc_Pin(part, 3)};
    d.outputs = {dc_Pin(part, 4), dc_Pin(part, 5)};
    // Data pins are stored in reverse: with 3 bits, pins 8, 7 and 6 become outputs 2, 3 and 4.
    // Output 2 + b is then bit b of the code, which Convert relies on.
    for (int k = bits - 1; k >= 0; --k) d.outputs.push_back(dc_Pin(part, 6 + k));  // least significant first
    // Convert reads these triples at offsets 0, 3 and 6, so this order must match the one it uses.
    dc_AppendTriples(timing, {"TPCS", "TPSD", "TPDS"}, d.timingSeconds);
    tables.devices.push_back(std::move(d));
    tables.rawDelaySelection.push_back(dc_RawDelaySelection(document, part));
    tables.adc.push_back({static_cast<int>(tables.devices.size()), dc_Pin(part, 0), dc_Pin(part, 1), dc_Pin(part, 2), bits});
    return 0;
}

// A D/A converter gets no kernel device of its own. It becomes a voltage source between pin 0 and
// its ground, and the run works out the source's value from the data nodes in pins 3 onward.
int dc_BuildDac(compiler::SetupContext& context, SchematicObject* part, Tables& tables) {
    CCTDoc* document = &context.document;
    const int bits = part->definition->data1;
    if (bits < 1 || part->pinCount < bits + 3) return ReportCompilerMessage(part, PartScope(part), nullptr, 10914);
    int status = 0;
    ModelRecord* timing = dc_PartModel(document, part, kAttrTimingModel, kModelUdac, &status);
    if (!timing) return status ? status : kResultNotBuilt;
    DacConverter c;
    c.reference = dc_Pin(part, 1);
    c.ground = dc_Pin(part, 2);
    for (int k = 0; k < bits; ++k) c.inputs.push_back(dc_Pin(part, 3 + k));
    std::vector<double> tsw;
    dc_AppendTriples(timing, {"TSW"}, tsw);
    // One name yields exactly three values, which is all c.tsw can hold; a second name in the list
    // above would write past its end.
    std::copy(tsw.begin(), tsw.end(), c.tsw);
    c.rawSelection = dc_RawDelaySelection(document, part);
    int rc = 0;
    c.source = AddSourceDevice(context, dc_Pin(part, 0), c.ground, kSourceVoltage, 0.0, &rc);
    if (!c.source) return rc ? rc : kResultNoMemory;
    tables.dac.push_back(std::move(c));
    return 0;
}

// A programmable array: one gate device per output over the inputs its row
// of the fuse map connects.
int dc_BuildPla(CCTDoc* document, SchematicObject* part, Tables& tables) {
    // Each output becomes a device of its own, with the inputs of its fuse row, direct and
    // inverted. An array with 8 outputs thus adds 8 devices, all with the same name, type, delays
    // and delay selection.
    const int type = part->definition->type;
    const int inputs = part->definition->data1, outputs = part->pinCount - inputs;
    if (inputs < 1 || outputs < 1) return ReportCompilerMessage(part, PartScope(part), nullptr, 10914);
    int status = 0;
    ModelRecord* timing = dc_PartModel(document, part, kAttrTimingModel, kModelUpld, &status);
    if (!timing) return status ? status : kResultNotBuilt;
    ModelRecord* io = dc_PartModel(document, part, kAttrIoModel, kModelUio, &status);
    if (!io) return status ? status : kResultNotBuilt;
    PlaFuseMap map;
    if (int rc = LoadPlaFuseMap(part, inputs, outputs, map)) return rc;
    PlaLayout layout;
    if (map.fromFile) {
        auto whole = [&](const char* name) {
            const double v = ModelParameter(timing, name);
            // A value that is not finite becomes 0, and the rest is clamped before the cast,
            // because converting a double outside the range of int is undefined.
            return std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9)) : 0;
        };
        layout = {whole("OFFSET"), whole("COMPOFFSET"), whole("INSCALE"), whole("OUTSCALE")};
    }
    std::vector<int> nodes;
    for (int p = 0; p < inputs; ++p) nodes.push_back(dc_Pin(part, p));
    std::vector<PlaRow> rows;
    PlaError error;
    if (PlaRows(type, map, nodes, outputs, layout, rows, error))
        return ReportCompilerMessage(part, PartScope(part), nullptr, error.id);
    const int selection = dc_RawDelaySelection(document, part);
    for (int k = 0; k < outputs; ++k) {
        Device d = dc_DeviceOf(part, type, io);
        // The row is moved out and must not be read again; that holds as long as each output uses
        // its own row once.
        d.inputs = std::move(rows[static_cast<size_t>(k)].inputs);
        d.invertedInputs = std::move(rows[static_cast<size_t>(k)].inverted);
        d.outputs = {dc_Pin(part, inputs + k)};
        dc_AppendTriples(timing, {"TPLH", "TPHL"}, d.timingSeconds);
        tables.devices.push_back(std::move(d));
        tables.rawDelaySelection.push_back(selection);
    }
    return 0;
}

// A STIM part's program with its format, TIMESTEP and SEED. A DIGITAL SWITCH
// drives its STATE and a DIGITAL STATE its VALUE, both from time 0 through
// one pin; a switch whose STATE is anything but "0" drives 1, as its picture
// shows it closed.
// COMMAND and FORMAT are read with the circuit's defines put in: the
// Attribute dialog names the program by a .define of the text page.
int dc_CompileProgram(CCTDoc* document, SchematicObject* part, StimulusRecord& record) {
    int substitution = 0;
    const std::string formatText = SubstitutedAttribute(document, part, kAttrFormat, false, &substitution);
    // COMMAND is substituted only when FORMAT went through, so that the first failure is the one
    // handled below.
    const std::string commandText =
        substitution ? std::string() : SubstitutedAttribute(document, part, kAttrCommand, false, &substitution);
    // These two results are passed on as they are; any other substitution error has yet to be
    // shown, which the next line does.
    if (substitution == kResultShown || substitution == kResultPending) return substitution;
    if (substitution) return ReportCompilerMessage(part, PartScope(part), nullptr, substitution);
    const char* format = formatText.c_str();
    const char* command = commandText.c_str();
    // Declared outside the block because command points into it until the program has been parsed.
    std::string made;
    if (part->definition->type == kTypeDigitalSwitch || part->definition->type == kTypeDigitalState) {
        const char* value = GetAttributeText(part, part->definition->type == kTypeDigitalState ? kAttrValue : kAttrState);
        if (part->definition->type == kTypeDigitalSwitch) value = value && std::strcmp(value, "0") == 0 ? "0" : "1";
        // The program has one line, "time value": a closed switch gives "0 1", which with format
        // "1" sets its single pin at time 0.
        made = std::string("0 ") + (value ? value : "");
        command = made.c_str();
        format = "1";
    }
    const char* step = GetAttributeText(part, kAttrTimestep);
    double timestep = 0;
    if (step && *step) {
        int bad = 0;
        timestep = ParseNumber(step, &bad);
        if (bad) timestep = 0;
    }
    StimulusError error;
    if (ParseStimulusProgram(command ? command : "", format ? format : "", timestep, part->pinCount, record, error))
        return ReportCompilerMessage(part, PartScope(part), nullptr, error.id, error.argument.c_str());
    if (const char* seed = GetAttributeText(part, kAttrStimulusSeed); seed && *seed) {
        int bad = 0;
        const double value = ParseNumber(seed, &bad);
        // A seed that does not parse, is NaN or is too large for 32 bits leaves the stimulus
        // unseeded. The range is tested before the cast, as the conversion would otherwise be
        // undefined.
        record.seeded = !bad && std::fabs(value) < 2147483647.0;
        record.seed = record.seeded ? static_cast<int32_t>(value) : 0;
    }
    return 0;
}

// The name of a digital node ("" when it has none).
std::string dc_DigitalNodeName(const CCTDoc* document, int node) {
    std::string name;
    // The loop does not stop at a match, so when a node has several digital names the last one in
    // the list is used.
    for (const NodeNameEntry& entry : document->build.nodeNames)
        if (entry.kind == kDigitalNodeName && entry.node == node) name = entry.name;
    return name;
}

// An FSTIM part's stimulus file, found along the data path, its pins bound
// to the signals SIGNAMES names (the pin's node name where it names none).
int dc_CompileFile(CCTDoc* document, SchematicObject* part, StimulusRecord& record) {
    const char* file = GetAttributeText(part, kAttrFile);
    char path[kPathSize] = {};
    std::snprintf(path, sizeof path, "%s", file ? file : "");
    std::string text;
    if (int rc = ReadDigitalTextFile(path, text)) return ReportCompilerMessage(part, PartScope(part), nullptr, rc, path);
    std::vector<std::string> signals;
    const char* names = GetAttributeText(part, kAttrSignames);
    std::istringstream words(names ? names : "");
    for (std::string word; words >> word;) signals.push_back(word);
    // The list ends up with exactly one name per pin. With 4 pins and SIGNAMES "A B", pins 2 and 3
    // take their nodes' names; with 5 names given, the resize below drops the fifth.
    for (int p = static_cast<int>(signals.size()); p < part->pinCount; ++p)
        signals.push_back(dc_DigitalNodeName(document, dc_Pin(part, p)));
    signals.resize(static_cast<size_t>(part->pinCount));
    StimulusError error;
    if (ParseStimulusFile(text, path, signals, record, error)) {
        const std::string rows = std::string("File:\t") + path + "\nLine:\t" + std::to_string(error.line) + "\n";
        return ReportCompilerMessage(part, PartScope(part), rows.c_str(), error.id, error.argument.c_str(),
                                     error.second.c_str());
    }
    return 0;
}

// The names a LOGICEXP, PINDLY or CONSTRAINT text gives its pins: the
// definition's, or their nodes' where the definition names none.
std::vector<std::string> dc_PinNames(CCTDoc* document, SchematicObject* part) {
    std::vector<std::string> names;
    for (int p = 0; p < part->pinCount; ++p) {
        char pin[kPinNameSize] = {};
        part->definition->GetPinName(p, pin, sizeof pin);
        const bool named = pin[0] && std::strcmp(pin, "????") != 0;
        names.push_back(named ? pin : dc_DigitalNodeName(document, dc_Pin(part, p)));
    }
    return names;
}

int dc_ReportClauseError(SchematicObject* part, const ConstraintError& error) {
    return ReportCompilerMessage(part, PartScope(part), nullptr, error.id, error.argument.c_str(), error.second.c_str(),
                                 error.third.c_str());
}

// A CONSTRAINT part: a device that reads every pin, drives nothing and
// checks its clauses.
int dc_BuildConstraint(CCTDoc* document, SchematicObject* part, Tables& tables) {
    // Builds a device whose inputs are all pins of the part and whose record holds the parsed
    // clauses. The pin names are put in the variable list before parsing, because the clause text
    // refers to its signals by them.
    int status = 0;
    ModelRecord* io = dc_PartModel(document, part, kAttrIoModel, kModelUio, &status);
    if (!io) return status ? status : kResultNotBuilt;
    auto record = std::make_unique<ConstraintRecord>();
    Device d = dc_DeviceOf(part, part->definition->type, io);
    record->pinNames = dc_PinNames(document, part);
    for (int p = 0; p < part->pinCount; ++p) d.inputs.push_back(dc_Pin(part, p));
    const char* text = GetAttributeText(part, kAttrConstraint);
    VariableList& variables = record->state.variables;
    variables.names = record->pinNames;
    variables.kinds.assign(record->pinNames.size(), kVarInput);
    ClauseSyntax syntax;
    syntax.inputs = part->pinCount;
    ConstraintError error;
    if (ParseClauseText(text ? text : "", syntax, variables, record->clauses, error))
        return dc_ReportClauseError(part, error);
    record->state.Start(part->pinCount);
    // The one output is node 0, which is no digital node, so the device has an output entry but
    // drives nothing.
    d.outputs = {0};
    d.record = PrimitiveRecordHolder(std::move(record));
    tables.devices.push_back(std::move(d));
    tables.rawDelaySelection.push_back(0);
    return 0;
}

// LOGICEXP and PINDLY parts: one device over all pins, its outputs the last
// ones, and the record of its text.
int dc_BuildExpressionPrimitive(CCTDoc* document, SchematicObject* part, Tables& tables) {
    const int type = part->definition->type;
    const ComponentDef* def = part->definition;
    const bool logic = type == kTypeLogicExpression;
    // A library definition says what each pin is; a U line's gives the counts.
    const bool kinds = def->CountPinsOfKind('o') > 0;
    // For a U line the two types count differently: LOGICEXP's data1 is the number of inputs, so
    // the outputs are what remains, while PINDLY's data1 is the number of outputs and data2 that
    // of the enables.
    const int outputs = logic ? (kinds ? def->CountPinsOfKind('o') : part->pinCount - def->data1)
                              : (kinds ? def->CountPinsOfKind('o') : def->data1);
    const int enables = logic ? 0 : (kinds ? def->CountPinsOfKind('e') : def->data2);
    const int inputs = part->pinCount - outputs;
    // A PINDLY part needs one data input for each output besides its enables: 2 outputs and 1
    // enable call for at least 3 inputs. A LOGICEXP part may have no inputs at all.
    if (outputs < 1 || inputs < (logic ? 0 : outputs + enables))
        return ReportCompilerMessage(part, PartScope(part), nullptr, 10914);
    int status = 0;
    ModelRecord* io = dc_PartModel(document, part, kAttrIoModel, kModelUio, &status);
    if (!io) return status ? status : kResultNotBuilt;
    Device d = dc_DeviceOf(part, type, io);
    for (int p = 0; p < part->pinCount; ++p) (p < inputs ? d.inputs : d.outputs).push_back(dc_Pin(part, p));
    const std::vector<std::string> names = dc_PinNames(document, part);
    ConstraintError error;
    if (logic) {
        ModelRecord* timing = dc_PartModel(document, part, kAttrTimingModel, kModelUgate, &status);
        if (!timing) return status ? status : kResultNotBuilt;
        dc_AppendTriples(timing, dc_Triples(kModelUgate), d.timingSeconds);
        auto record = std::make_unique<LogicExpRecord>();
        const char* text = GetAttributeText(part, kAttrLogic);
        if (ParseLogicExpPins(names, inputs, *record, error) || ParseLogicExpText(text ? text : "", *record, error))
            return dc_ReportClauseError(part, error);
        d.record = PrimitiveRecordHolder(std::move(record));
    } else {
        auto record = std::make_unique<PinDelayRecord>();
        const char* text = GetAttributeText(part, kAttrPinDelay);
        // The first enable pin is known only when the definition gives pin kinds. Otherwise -1 is
        // passed on and the parser has to go by the counts.
        int firstEnable = -1;
        for (int p = 0; kinds && p < part->pinCount && firstEnable < 0; ++p)
            if (def->PinKind(p) == 'e') firstEnable = p;
        if (ParsePinDelayText(text ? text : "", names, outputs, enables, *record, error, firstEnable))
            return dc_ReportClauseError(part, error);
        d.record = PrimitiveRecordHolder(std::move(record));
    }
    tables.devices.push_back(std::move(d));
    tables.rawDelaySelection.push_back(dc_RawDelaySelection(document, part));
    return 0;
}

// STIM and FSTIM parts: a device that only drives its pins, and its compiled
// stimulus.
int dc_BuildStimulus(CCTDoc* document, SchematicObject* part, Tables& tables) {
    // Builds a device with every pin as an output, in pin order, so that a stimulus event's pin
    // number can index the outputs directly in PlayStimuli. The text is compiled first; a faulty
    // one returns before anything has been added to the tables.
    int status = 0;
    ModelRecord* io = dc_PartModel(document, part, kAttrIoModel, kModelUio, &status);
    if (!io) return status ? status : kResultNotBuilt;
    const int type = part->definition->type;
    Tables::Stimulus stimulus;
    if (int rc = type == kTypeFstim ? dc_CompileFile(document, part, stimulus.record)
                                    : dc_CompileProgram(document, part, stimulus.record))
        return rc;
    Device d = dc_DeviceOf(part, type, io);
    for (int p = 0; p < part->pinCount; ++p) d.outputs.push_back(dc_Pin(part, p));
    tables.devices.push_back(std::move(d));
    tables.rawDelaySelection.push_back(0);
    stimulus.scope = PartScope(part);
    stimulus.place = SpicePartRows(document, part);
    stimulus.device = static_cast<int>(tables.devices.size());
    tables.stimuli.push_back(std::move(stimulus));
    return 0;
}

// Goes through the document's live components once and sends each digital one to the builder for
// its type. The tables are handed to the circuit only after the last part has been built, so a
// failure leaves compiled->digital as it was.
class Builder final : public DigitalCircuitBuilder {
public:
    int Build(CCTDoc* document, CompiledCircuit* compiled) override {
        std::optional<compiler::SetupContext> context = compiler::SetupContextOf(document);
        if (!context) return kResultNoMemory;
        auto tables = std::make_unique<Tables>();
        tables->nodeCount = compiled->digitalNodeCount;
        tables->inertialCancellation = Prefs().inertialCancellation != 0;
        const char* constants[3] = {"$D_LO", "$D_HI", "$D_X"};
        // A negative result, for a name without a number, is stored as 0, and Run sets only the
        // constant nodes above 0.
        for (int k = 0; k < 3; ++k) tables->constantNodes[k] = std::max(FindNodeNumber(document, constants[k], -1, 1), 0);
        for (PoolItem* item = document->objects.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto* part = static_cast<SchematicObject*>(item);
            if (!part->IsComponent() || !part->definition || IsPartSkipped(part)) continue;
            const ::ComponentType* row = GetComponentType(part->definition->type);
            if (!row || row->digital != 1) continue;
            int rc = 0;
            switch (part->definition->type) {
            case kTypeN: rc = dc_BuildInterfaceIn(*context, part, *tables); break;
            case kTypeO: rc = dc_BuildInterfaceOut(document, part, *tables); break;
            case kTypeAdc: rc = dc_BuildAdc(document, part, *tables); break;
            case kTypeDac: rc = dc_BuildDac(*context, part, *tables); break;
            case kTypeStim:
            case kTypeDigitalSwitch:
            case kTypeDigitalState:
            case kTypeFstim: rc = dc_BuildStimulus(document, part, *tables); break;
            case kTypeConstraint: rc = dc_BuildConstraint(document, part, *tables); break;
            case kTypeLogicExp:
            case kTypePinDelay: rc = dc_BuildExpressionPrimitive(document, part, *tables); break;
            default:
                rc = IsPlaArray(part->definition->type) ? dc_BuildPla(document, part, *tables)
                                                        : dc_BuildPrimitive(document, part, *tables);
                break;
            }
            // The part's builder has dealt with its own message, so any failure but lack of memory
            // is returned as already shown.
            if (rc) return rc == kResultNoMemory ? rc : kResultShown;
            // Fills in the part for every device it has just added: one entry for a gate, several
            // for a programmable array, none for an interface or a D/A converter, whose resize
            // changes nothing.
            tables->parts.resize(tables->devices.size(), part);
        }
        compiled->digital = std::move(tables);
        return 0;
    }
};

// ---- the run -------------------------------------------------------------------------------------

DigitalOptions dc_Options(const GlobalSettingValues& g, bool inertial) {
    DigitalOptions o;
    o.drvf = g.digdrvf;
    o.drvz = g.digdrvz;
    o.mntymx = g.digmntymx;
    o.iolevel = g.digiolvl;
    o.mntyscale = g.digmntyscale;
    o.tymxscale = g.digtymxscale;
    o.ovrdrv = g.digovrdrv;
    // At least one pass is kept, even when the setting is 0 or negative.
    o.itl1 = std::max(g.itl1, 1);
    o.initState = g.diginitstate;
    o.errLimit = g.digerrlimit;
    o.errDefault = g.digerrdefault;
    o.noOutMsg = g.nooutmsg != 0;
    o.inertialCancellation = inertial;
    return o;
}

// One simulation run of the digital side, and the port through which the kernel reports nodes that
// feed analog parts. Each interface keeps an accepted state, which changes with accepted points,
// apart from what trial solutions show. Until the first accepted point D/A parts switch at once;
// afterwards an event only raises dtoaChanged_, and the ramp starts when the point is accepted.
// The kernel is given this object's address, so a Run must not be copied or moved.
class Run final : public DigitalRun, public AnalogInterfacePort {
public:
    Run(const Tables& tables, SimulatorState& state)
        : tables_(tables), kernel_(tables.nodeCount, dc_Options(state.Options, tables.inertialCancellation)) {
        for (size_t i = 0; i < tables.devices.size(); ++i) {
            // The device is copied because the tables are shared and constant, while delays and
            // states belong to the run. Devices go in table order, which makes the kernel's
            // numbers agree with those in the tables.
            Device d = tables.devices[i];
            d.delaySelection = DelaySelection(tables.rawDelaySelection[i], kernel_.options());
            kernel_.AddDevice(std::move(d));
        }
        kernel_.Finish();
        // Nodes read by D/A interfaces and D/A converters are marked, since their changes have to
        // reach DigitalNodeChanged. Node 0 and numbers beyond the node count are left out.
        for (const DtoAInterface& d : tables.dtoa)
            if (d.digitalNode > 0 && d.digitalNode <= tables.nodeCount) kernel_.SetAnalogInterface(d.digitalNode, true);
        for (const DacConverter& c : tables.dac)
            for (int node : c.inputs)
                if (node > 0 && node <= tables.nodeCount) kernel_.SetAnalogInterface(node, true);
        dac_.resize(tables.dac.size());
        kernel_.SetAnalogPort(this);
        kernel_.SetTimingChecks(&checks_);
        const State constant[3] = {kStrongLow, kStrongHigh, kStrongUnknown};
        for (int k = 0; k < 3; ++k)
            if (tables.constantNodes[k] > 0 && tables.constantNodes[k] <= tables.nodeCount)
                kernel_.SetConstantNode(tables.constantNodes[k], constant[k]);
        atod_.resize(tables.atod.size());
        dtoa_.resize(tables.dtoa.size());
        // Comes last because it writes the runtime entries by index and so needs the vectors at
        // their full size.
        Reset(state);
    }

    // Ties the kernel to this run's event queue, start tick and tick length. Reset follows once
    // these are in place, so that the starting states and the events at time zero are worked out
    // with the run's own delays.
    int RunStarting(SimulatorState& state, TransientRun& run) override {
        kernel_.AttachEvents(&run.Breakpoints);
        kernel_.SetStartTick(run.Breakpoints.StartTick);
        kernel_.SetUpTiming(state.Tick);
        checks_.Start(state.Tick);
        Reset(state);
        return 0;
    }

    // Queues every stimulus's output changes for the whole run; those at the
    // start are applied at once, before the operating point.
    int AddBreakpoints(SimulatorState& state, TransientRun& run) override {
        if (tables_.stimuli.empty()) return 0;
        if (int rc = PlayStimuli(state, run)) return rc;
        kernel_.ApplyTimeZeroEvents();
        return 0;
    }

    // Flips a switch while the run is going. The name is compared without regard to case against
    // the stimulus devices, and the first match with a connected output is driven; no match, no
    // name or no tick length changes nothing and returns 0.
    int DriveSwitch(SimulatorState& state, TransientRun& run, const char* partName, bool high) override {
        if (!partName || state.Tick <= 0) return 0;
        for (const Tables::Stimulus& s : tables_.stimuli) {
            const Device& d = kernel_.device(s.device);
            if (strcasecmp(d.name.c_str(), partName) != 0 || d.outputs.empty() || d.outputs[0] <= 0) continue;
            const int level = LevelOfStateChar(high ? '1' : '0');
            const State st = MakeState(level, high ? d.defHigh : d.defLow);
            // The flip lands one maximum step after the present time, so the
            // analog side never has to step back over it.
            const double next = std::max(std::floor((state.Time + state.MaxTimeStep) / state.Tick),
                                         std::floor(state.Time / state.Tick) + 1);
            // The cap of 4e9 keeps the value inside 32 bits before the cast.
            const uint32_t tick = std::max(static_cast<uint32_t>(std::min(next, 4e9)), run.Breakpoints.StartTick);
            return run.Breakpoints.Add(tick, d.defLow, d.defHigh, kBreakDigital, d.outputs[0], s.device, st);
        }
        return 0;
    }

    int PlayStimuli(SimulatorState& state, TransientRun& run) {
        // The events below take their strengths from the devices' defLow and defHigh, so these
        // must be worked out first.
        kernel_.ComputeDriveStrengths();
        StimulusPlayback playback;
        playback.tickSeconds = state.Tick;
        playback.tmin = run.Tmin;
        playback.tmax = run.Tmax;
        playback.startTick = run.Breakpoints.StartTick;
        for (const Tables::Stimulus& s : tables_.stimuli) {
            // Playback works on a copy, so the compiled program in the tables stays as it was for
            // the next run.
            StimulusRecord record = s.record;
            std::vector<StimulusEvent> events;
            StimulusError error;
            const Device& d = kernel_.device(s.device);
            if (int rc = PlayStimulusRecord(record, playback, events, error)) {
                // Lack of memory goes back unchanged. Any other fault is shown here with the place
                // saved at build time, and the caller learns only that it has been shown.
                if (rc == kResultNoMemory) return rc;
                const std::string rows = "Part:\t" + d.name + "\n" + s.place;
                ReportCompilerMessage(nullptr, s.scope, rows.c_str(), error.id, error.argument.c_str());
                return kResultShown;
            }
            for (const StimulusEvent& e : events) {
                const int node = d.outputs[static_cast<size_t>(e.pin)];
                if (node <= 0) continue;
                // Z is written as a high level of strength 0, so the device lets go of the node.
                // Low levels use the device's low strength and the others its high one; a
                // character without a level is sent as unknown.
                const int level = e.level == 'Z' ? kHigh : LevelOfStateChar(e.level);
                const int strength = e.level == 'Z' ? 0 : FinalLevel(level) == kLow ? d.defLow : d.defHigh;
                const State st = MakeState(level < 0 ? kUnknown : level, strength);
                const uint32_t tick = std::max(e.tick, run.Breakpoints.StartTick);
                const uint8_t low = e.level == 'Z' ? 0 : d.defLow, high = e.level == 'Z' ? 0 : d.defHigh;
                if (int rc = run.Breakpoints.Add(tick, low, high, kBreakDigital, node, s.device, st)) return rc;
            }
        }
        return 0;
    }

    // Couples the two sides for one trial solution. In the operating point the A/D interfaces
    // force their nodes from the present voltages at once. In a transient they only ask for a
    // shorter step when a state's range is left, since their nodes change in PointAccepted. D/A
    // resistances and converter outputs are computed from the ramp data in both cases.
    int Load(SimulatorState& state) override {
        const bool dc = state.OperatingPointActive != 0;
        if (!started_) Reset(state);
        for (size_t i = 0; i < tables_.atod.size(); ++i) {
            const AtoDInterface& a = tables_.atod[i];
            if (a.states.empty()) continue;
            if (!dc) {
                CutAtCrossing(state, a, atod_[i]);
                continue;
            }
            bool hazard = false;
            // The search starts from the accepted state. The hazard flag is dropped, because a
            // trial solution may still be discarded; warnings are written at accepted points.
            const int s = FindAtoDState(a.states, atod_[i].accepted, Voltage(state, a.plus) - Voltage(state, a.minus),
                                        a.unknownState, hazard);
            atod_[i].accepted = atod_[i].current = s;
            if (a.digitalNode > 0) kernel_.ForceNode(a.digitalNode, MakeState(a.levels[static_cast<size_t>(s)], kMaxStrength));
        }
        if (dc) kernel_.ClearChangedNodes();
        for (size_t i = 0; i < tables_.dtoa.size(); ++i) {
            const DtoAInterface& d = tables_.dtoa[i];
            DtoARuntime& r = dtoa_[i];
            double a = 0.0;
            // The share of the old resistance falls from 1 to 0 over the switching time. From 1000
            // to 10 in 4 ns, 1 ns after the start a is 0.75 and the resistance is 10 + 0.75 * 990
            // = 752.5.
            if (!dc && r.switchTime > 0) a = std::clamp(1.0 - (state.Time - r.transitionStart) / r.switchTime, 0.0, 1.0);
            d.low->working = std::max(r.lowTarget + a * (r.lowPrevious - r.lowTarget), 1e-3);
            d.high->working = std::max(r.highTarget + a * (r.highPrevious - r.highTarget), 1e-3);
        }
        for (size_t i = 0; i < tables_.dac.size(); ++i) {
            const DacConverter& c = tables_.dac[i];
            DacRuntime& r = dac_[i];
            // Both codes are made equal, so in the operating point the output does not move
            // between two values.
            if (dc) r.oldValue = r.newValue = DacValue(c);
            const double reference = Voltage(state, c.reference) - Voltage(state, c.ground);
            c.source->dcValue = DacOutput(r.oldValue, r.newValue, reference, static_cast<int>(c.inputs.size()), state.Time,
                                          r.transitionStart, DacSwitchTime(c), !dc);
        }
        return 0;
    }

    // Settles the digital side inside the operating point. In DC mode DigitalNodeChanged sets the
    // D/A targets directly, so a changed interface makes the analog solution out of date; counting
    // it as not converged brings another iteration. The flag is cleared first so that it speaks
    // for this call alone.
    int Settle(SimulatorState& state) override {
        kernel_.SetDcMode(true);
        kernel_.SetPhase(1);
        dtoaChanged_ = false;
        const int result = kernel_.SettleDigital();
        if (dtoaChanged_) ++state.NonConvergedCount;  // the drive resistances moved: solve again
        Publish(state);
        return result;
    }

    // Plays the events due at the present tick. Changed tells the caller that a D/A input moved.
    // The ramps themselves wait for PointAccepted, so a point that is rejected has not started
    // them.
    int ProcessEvents(SimulatorState& state, bool& changed) override {
        kernel_.SetDcMode(false);
        kernel_.SetPhase(2);
        dtoaChanged_ = false;
        const int result = kernel_.ProcessDigitalEvents(state.CurrentTick);
        changed = dtoaChanged_;
        return result;
    }

    size_t ChangePointCount() const override { return kernel_.Changes().size(); }

    double ShowChangePoint(size_t i) override {
        // The states just after change i: every later change is still undone.
        const auto& changes = kernel_.Changes();
        // Calls must begin at 0 and go up one by one, each index below ChangePointCount. The first
        // call undoes the whole log, newest first, so that a node with several changes ends at its
        // oldest state: for 0 to 1 and then 1 to X it writes 1, then 0. Each call then applies its
        // own change again and returns its time in seconds.
        if (i == 0 && state_) {
            for (auto it = changes.rbegin(); it != changes.rend(); ++it)
                if (it->node > 0 && static_cast<size_t>(it->node) < state_->digitalStates.size())
                    state_->digitalStates[static_cast<size_t>(it->node)] = static_cast<int16_t>(it->oldState);
        }
        const ChangeRecord& c = changes[i];
        if (state_ && c.node > 0 && static_cast<size_t>(c.node) < state_->digitalStates.size())
            state_->digitalStates[static_cast<size_t>(c.node)] = static_cast<int16_t>(c.newState);
        return c.tick * tick_;
    }

    // Makes the point final and moves it across both interfaces, in an order that matters. A/D
    // states go onto their nodes first and their fanout is evaluated, which may request a
    // conversion; the A/D converters follow; the D/A parts come last and so see the nodes as this
    // point leaves them. The logs are cleared at the start because the events of an accepted point
    // are no longer to be undone.
    int PointAccepted(SimulatorState& state, TransientRun& run) override {
        kernel_.SetDcMode(false);
        kernel_.SetPhase(2);
        kernel_.ClearDigitalLogs();
        const uint32_t now = TicksDown(state.Time, state.Tick);
        // The A/D interfaces put the accepted voltages' states on their nodes.
        kernel_.ClearChangedNodes();
        bool any = false;
        for (size_t i = 0; i < tables_.atod.size(); ++i) {
            const AtoDInterface& a = tables_.atod[i];
            if (a.states.empty()) continue;
            bool hazard = false;
            const double volts = Voltage(state, a.plus) - Voltage(state, a.minus);
            const int s = FindAtoDState(a.states, atod_[i].accepted, volts, a.unknownState, hazard);
            // Written once until the input comes back into a state's range.
            if (hazard && !atod_[i].hazardReported && warnings_.Allowed(kernel_.options()))
                warnings_.Write(AtoDHazardWarning(a.qualifiedName, a.inputNode, volts, state.Time));
            atod_[i].hazardReported = hazard;
            // States are compared by name and not by index, so moving between two voltage ranges
            // that share a name causes no digital change. At the first accepted point every
            // interface is written regardless.
            if (!accepted_ || a.states[static_cast<size_t>(s)].name != a.states[static_cast<size_t>(atod_[i].accepted)].name) {
                kernel_.ForceNode(a.digitalNode, MakeState(a.levels[static_cast<size_t>(s)], kMaxStrength));
                any = true;
            }
            atod_[i].accepted = atod_[i].current = s;
        }
        if (any) {
            // Evaluated once, after all interfaces have been written, so a device fed by two of
            // them sees both new values together.
            if (int r = kernel_.EvaluateFanout(now)) return r;
            kernel_.CopyChangedToPrevious();
        }
        for (const AdcConverter& c : tables_.adc)
            if (int r = Convert(state, c, now)) return r;
        // What they queued belongs to this point: a later rejection keeps it.
        kernel_.ClearDigitalLogs();
        // The D/A interfaces start their switching.
        for (size_t i = 0; i < tables_.dtoa.size(); ++i) {
            const DtoAInterface& d = tables_.dtoa[i];
            DtoARuntime& r = dtoa_[i];
            const int s = DtoAStateOf(d, kernel_.Current(d.digitalNode));
            // The node holds a state the interface's model does not list, so there is no
            // resistance to switch to and the run ends with this message number.
            if (s < 0) return 15032;
            if (s != r.accepted || !accepted_) {
                const DtoAState& target = d.states[static_cast<size_t>(s)];
                // The ramp starts from the resistances in use now, not from the old target, so an
                // input that turns back half-way causes no jump.
                r.lowPrevious = d.low->working;
                r.highPrevious = d.high->working;
                r.transitionStart = state.Time;
                // A missing switching time is replaced by a tiny one, so Load does not divide by
                // 0.
                r.switchTime = target.tsw > 0 ? target.tsw : 1e-11;
                r.lowTarget = target.rlo;
                r.highTarget = target.rhi;
                r.accepted = s;
                if (accepted_) {
                    // The breakpoint makes the solver land on the end of the ramp, where the slope
                    // changes abruptly. Its tick is rounded up so that it does not fall inside the
                    // ramp.
                    if (int rc = run.Breakpoints.Add(TicksUp(state.Time + r.switchTime, state.Tick), 0, 0, kBreakAnalog))
                        return rc;
                }
            }
        }
        // A ramp is followed in steps of a small part of its switching time.
        state.DigitalStepLimit = 1e300;
        if (!(run.AcceptedPoints == 0 && run.StateVariablesMode == kStatesRead)) {
            // The step is a fraction of the switching time that shrinks with RELTOL: 1e-3 gives 6
            // * 3 + 2 = 20 and so a twentieth, or 0.5 ns of a 10 ns ramp, while 1e-6 gives 1/38.
            // When several ramps are running, the shortest step counts.
            const double part = 1.0 / std::max(20.0, 6.0 * std::fabs(std::log10(state.Options.reltol)) + 2.0);
            for (const DtoARuntime& r : dtoa_)
                if (state.Time - r.transitionStart < r.switchTime)
                    state.DigitalStepLimit = std::min(state.DigitalStepLimit, part * r.switchTime);
        }
        for (size_t i = 0; i < tables_.dac.size(); ++i) {
            const DacConverter& c = tables_.dac[i];
            DacRuntime& r = dac_[i];
            const uint32_t v = DacValue(c);
            if (v == r.newValue && accepted_) continue;
            // At the first accepted point both codes are the same, so the converter begins at its
            // value instead of ramping up to it.
            r.oldValue = accepted_ ? r.newValue : v;
            r.newValue = v;
            r.transitionStart = state.Time;
            if (accepted_) {
                if (int rc = run.Breakpoints.Add(TicksUp(state.Time + DacSwitchTime(c), state.Tick), 0, 0, kBreakAnalog))
                    return rc;
            }
        }
        kernel_.AcceptRecords();
        // Set after the loops above, because they test it to tell the first accepted point from
        // later ones.
        accepted_ = true;
        kernel_.SetTimePointAccepted(true);
        Publish(state);
        return 0;
    }

    int WarningCount() const override { return checks_.WarningCount(); }

    void PointRejected(SimulatorState&) override {
        // The undoing comes before the clearing: the logs hold the changes that have to be taken
        // back.
        kernel_.RollBackDigital();
        kernel_.ClearDigitalLogs();
    }

    // Called by the kernel when a marked node changes. One node may feed several converters and
    // interfaces, so both lists are searched to the end. Only the comparison raises dtoaChanged_,
    // so a node that changes strength but keeps its state character asks for no new solution.
    int DigitalNodeChanged(Kernel&, int node) override {
        for (size_t i = 0; i < tables_.dac.size(); ++i) {
            const DacConverter& c = tables_.dac[i];
            if (std::find(c.inputs.begin(), c.inputs.end(), node) == c.inputs.end()) continue;
            const uint32_t v = DacValue(c);
            if (v != dac_[i].newValue) dtoaChanged_ = true;
            if (kernel_.DcMode()) dac_[i].oldValue = dac_[i].newValue = v;
        }
        for (size_t i = 0; i < tables_.dtoa.size(); ++i) {
            const DtoAInterface& d = tables_.dtoa[i];
            if (d.digitalNode != node) continue;
            const int s = DtoAStateOf(d, kernel_.Current(node));
            if (s < 0) return 15032;
            if (s != dtoa_[i].current || kernel_.DcMode()) dtoaChanged_ |= s != dtoa_[i].current;
            dtoa_[i].current = s;
            // In a transient the targets are left alone, as this point may still be rejected;
            // PointAccepted starts the ramp from the accepted state.
            if (!kernel_.DcMode() && accepted_) continue;
            // Before the first accepted point the switch is immediate.
            const DtoAState& target = d.states[static_cast<size_t>(s)];
            DtoARuntime& r = dtoa_[i];
            // A start far in the past makes the ramp's remaining share 0, so Load uses the target
            // resistances straight away.
            r.transitionStart = -1e30;
            r.switchTime = target.tsw > 0 ? target.tsw : 1e-11;
            r.lowTarget = r.lowPrevious = target.rlo;
            r.highTarget = r.highPrevious = target.rhi;
            r.accepted = s;
        }
        return 0;
    }

private:
    struct AtoDRuntime {
        int accepted = 0, current = 0;
        bool hazardReported = false;
    };
    struct DacRuntime {
        uint32_t oldValue = 0, newValue = 0;
        double transitionStart = -1e30;
    };
    // Current is the state last reported for the node, accepted the one whose resistances the ramp
    // heads for. The previous and target values are the two ends of that ramp, and the default
    // start time counts as long finished.
    struct DtoARuntime {
        int current = 0, accepted = 0;
        double transitionStart = -1e30, switchTime = 1e-11;
        double lowTarget = 0, lowPrevious = 0, highTarget = 0, highPrevious = 0;
    };

    // Ground and nodes outside the solution vector read as 0 V.
    static double Voltage(const SimulatorState& state, int node) {
        return node > 0 && static_cast<size_t>(node) < state.Solution.size() ? state.Solution[static_cast<size_t>(node)]
                                                                               : 0.0;
    }

    // A step over which the input left its accepted state's range is cut to
    // end near the crossing, so the change lands within RELTOL of it.
    void CutAtCrossing(SimulatorState& state, const AtoDInterface& a, const AtoDRuntime& r) const {
        // Without an accepted point, or without an earlier solution of the same size, there is
        // nothing to measure the crossing against, and the step is left alone.
        if (!accepted_ || state.LastSolution.size() != state.Solution.size()) return;
        const double vn = Voltage(state, a.plus) - Voltage(state, a.minus);
        bool hazard = false;
        const int s = FindAtoDState(a.states, r.accepted, vn, a.unknownState, hazard);
        const AtoDState& held = a.states[static_cast<size_t>(r.accepted)];
        if (a.states[static_cast<size_t>(s)].name == held.name) return;
        auto last = [&](int node) {
            return node > 0 && static_cast<size_t>(node) < state.LastSolution.size()
                       ? state.LastSolution[static_cast<size_t>(node)]
                       : 0.0;
        };
        const double vp = last(a.plus) - last(a.minus);
        // The bound is the edge of the held range on the side the voltage moved to. With a range
        // of 0 to 2 V and a step from 1 V to 3 V it is 2 V, which on a straight line is crossed
        // half-way through the step.
        const double bound = vn > vp ? held.vhi : held.vlo;
        const double fraction = AtoDStepFraction(vp, vn, bound, state.Options.reltol);
        // The smallest fraction over all interfaces is kept, so the step ends near the earliest
        // crossing.
        state.DigitalStepFraction = std::min(state.DigitalStepFraction, fraction);
    }

    uint32_t DacValue(const DacConverter& c) const {
        // The array is fixed in size, and the limit on bits keeps both the writes below and the
        // code within bounds.
        int levels[32] = {};
        const int bits = std::min(static_cast<int>(c.inputs.size()), 30);
        for (int k = 0; k < bits; ++k) levels[k] = kernel_.CurrentLevel(c.inputs[static_cast<size_t>(k)]);
        return DacHalfSteps(levels, bits);
    }

    double DacSwitchTime(const DacConverter& c) const {
        const int selection = DelaySelection(c.rawSelection, kernel_.options());
        // Selections 1, 2 and 3 pick the minimum, typical and maximum; anything outside is pulled
        // to the nearest of them. The result is never below 1e-12, so the ramp always has a
        // length.
        const double t = c.tsw[std::clamp(selection, 1, 3) - 1];
        return t > 1e-12 ? t : 1e-12;
    }

    // A conversion requested by a rising convert input: the status goes high
    // after TPCS, the data bits (unknown first when TPSD is given) and the
    // over-range flag settle TPSD later, and the status falls TPDS after that.
    int Convert(SimulatorState& state, const AdcConverter& c, uint32_t now) {
        Device& dev = kernel_.device(c.device);
        if (!dev.convertRequested) return 0;
        // The request is used up here, so one rising edge starts one conversion. The code is taken
        // from the voltages of the point just accepted.
        dev.convertRequested = false;
        bool over = false;
        const uint32_t code = AdcCode(Voltage(state, c.input), Voltage(state, c.reference), Voltage(state, c.ground),
                                      c.bits, over);
        const int k = std::clamp(dev.delaySelection, 1, 3) - 1;
        // Position is the start of a triple and k picks within it: TPSD typical is 3 + 1 = 4. A
        // delay that is absent or not positive counts as 0 ticks.
        auto ticks = [&](int position) -> uint32_t {
            const size_t at = static_cast<size_t>(position + k);
            return at < dev.timing.size() && dev.timing[at] > 0 ? static_cast<uint32_t>(dev.timing[at]) : 0u;
        };
        const uint32_t tpcs = ticks(0), tpsd = ticks(3), tpds = ticks(6);
        const uint8_t hi = dev.curHigh, lo = dev.curLow;
        auto queue = [&](uint32_t at, int node, int level, uint8_t strength) {
            return node > 0 ? kernel_.ScheduleDigitalEvent(now + at, lo, hi, node, c.device, MakeState(level, strength)) : 0;
        };
        const int status = dev.outputs[0], overPin = dev.outputs[1];
        // With delays of 10, 50 and 5 ticks and a request at tick 1000, the status rises at 1010,
        // the data turn unknown at 1010 and settle at 1060, and the status falls at 1065. With
        // TPSD 0 the unknown phase is left out and the data settle at 1010.
        if (int r = queue(tpcs, status, kHigh, hi)) return r;
        uint32_t data = tpcs;
        if (tpsd > 0) {
            // Starts at 1 so that the over-range flag turns unknown together with the data bits;
            // output 0 is the status.
            for (size_t b = 1; b < dev.outputs.size(); ++b)
                if (int r = queue(tpcs, dev.outputs[b], kUnknown, hi)) return r;
            data = tpcs + tpsd;
        }
        for (int b = 0; b < c.bits; ++b) {
            const bool one = (code >> b) & 1u;
            if (int r = queue(data, dev.outputs[static_cast<size_t>(2 + b)], one ? kHigh : kLow, one ? hi : lo)) return r;
        }
        if (int r = queue(data, overPin, over ? kHigh : kLow, over ? hi : lo)) return r;
        return queue(data + tpds, status, kLow, lo);
    }

    static int DtoAStateOf(const DtoAInterface& d, State s) {
        // States are matched by their character alone, so the strength of the driving device has
        // no influence on the resistances chosen.
        const char c = GetDigitalStateChar(s);
        for (size_t k = 0; k < d.states.size(); ++k)
            if (d.states[k].name == c) return static_cast<int>(k);
        return -1;
    }

    // Puts the run back before its first point; the constructor and RunStarting both use it. The
    // options are renewed first, so that strengths and states follow the present settings; only
    // the inertial choice is kept, as it was fixed when the circuit was compiled. The logs are
    // cleared after the events at time zero, so a rejected first point does not undo the starting
    // states.
    void Reset(SimulatorState& state) {
        started_ = true;
        accepted_ = false;
        state_ = state.Circuit;
        tick_ = state.Tick;
        kernel_.options() = dc_Options(state.Options, kernel_.options().inertialCancellation);
        kernel_.ComputeDriveStrengths();
        kernel_.InitializeDigitalStates(true);
        kernel_.InitializeFlipFlops(true);
        kernel_.ApplyTimeZeroEvents();
        kernel_.ClearDigitalLogs();
        kernel_.SetTimePointAccepted(false);
        for (size_t i = 0; i < tables_.atod.size(); ++i) atod_[i] = {tables_.atod[i].startState, tables_.atod[i].startState};
        warnings_.Reset();
        state.DigitalStepLimit = 1e300;
        for (DacRuntime& r : dac_) r = DacRuntime{};
        for (size_t i = 0; i < tables_.dtoa.size(); ++i) {
            const DtoAInterface& d = tables_.dtoa[i];
            const DtoAState& s = d.states[static_cast<size_t>(d.startState)];
            // Both ends of each ramp get the start state's resistances, so nothing is switching
            // yet.
            dtoa_[i] = DtoARuntime{d.startState, d.startState, -1e30, s.tsw > 0 ? s.tsw : 1e-11, s.rlo, s.rlo, s.rhi, s.rhi};
        }
    }

    void Publish(SimulatorState& state) {
        CompiledCircuit* c = state.Circuit;
        if (!c) return;
        // Nodes count from 1, so entry 0 is left alone and 12 nodes need 13 entries. The smaller
        // of the two sizes keeps both sides in bounds.
        const size_t n = std::min(c->digitalStates.size(), static_cast<size_t>(kernel_.NodeCount()) + 1);
        for (size_t k = 1; k < n; ++k) c->digitalStates[k] = static_cast<int16_t>(kernel_.Current(static_cast<int>(k)));
    }

    const Tables& tables_;
    Kernel kernel_;
    FlipFlopTimingChecks checks_;
    std::vector<AtoDRuntime> atod_;
    std::vector<DtoARuntime> dtoa_;
    std::vector<DacRuntime> dac_;
    DigitalWarnings warnings_;
    CompiledCircuit* state_ = nullptr;
    double tick_ = 1e-9;
    bool started_ = false;
    // False from Reset until the end of the first PointAccepted. While it is false, D/A changes
    // take effect at once and no breakpoints are set for ramp ends.
    bool accepted_ = false;
    bool dtoaChanged_ = false;
};

class SimulatorService final : public DigitalSimulator {
public:
    std::shared_ptr<DigitalRun> StartRun(SimulatorState& state) override {
        // A circuit without digital parts built has no tables, and a null result tells the caller
        // that there is no digital side to run.
        if (!state.Circuit || !state.Circuit->digital) return nullptr;
        // The cast is unchecked. It holds because Builder::Build stores a Tables object here, so
        // another builder's object must not be put in its place.
        const auto& tables = static_cast<const Tables&>(*state.Circuit->digital);
        return std::make_shared<Run>(tables, state);
    }
};

}  // namespace

// Makes a kernel outside a run, with the same devices in the same order as Run, so device numbers
// mean the same in both and DevicePart fits either. It has no event queue, analog port or timing
// checks attached. The caller owns it, and it does not refer to the tables afterwards except
// through what a copied Device may share.
std::unique_ptr<Kernel> MakeStaticKernel(const CompiledCircuit& compiled, const DigitalOptions& options, double tick) {
    if (!compiled.digital) return nullptr;
    const auto& tables = static_cast<const Tables&>(*compiled.digital);
    auto kernel = std::make_unique<Kernel>(tables.nodeCount, options);
    for (size_t i = 0; i < tables.devices.size(); ++i) {
        Device d = tables.devices[i];
        d.delaySelection = DelaySelection(tables.rawDelaySelection[i], kernel->options());
        kernel->AddDevice(std::move(d));
    }
    kernel->Finish();
    kernel->SetUpTiming(tick);
    return kernel;
}

SchematicObject* DevicePart(const CompiledCircuit& compiled, int device) {
    if (!compiled.digital) return nullptr;
    const auto& tables = static_cast<const Tables&>(*compiled.digital);
    // Device numbers count from 1, so device 1 is parts[0]; 0, negative numbers and those past the
    // last device give null.
    return device >= 1 && static_cast<size_t>(device) <= tables.parts.size()
               ? tables.parts[static_cast<size_t>(device - 1)]
               : nullptr;
}

DigitalCircuitBuilder& CircuitBuilder() {
    static Builder builder;
    return builder;
}

DigitalSimulator& Simulator() {
    static SimulatorService simulator;
    return simulator;
}

}  // namespace digital

namespace {

const MessageRow kDigitalMessageRows[] = {
    {13260, "%d digital warning message%s.\nSee Numeric Output window."},
    {15032, "%EIllegal digital state on DtoA input."},
    {15033, "%ECan't find X or 0 states in AtoD model."},
    {15034, "%ECan't find X or 0 states in DtoA model."},
    {15035, "%EIllegal state character in model statement."},
};

}  // namespace

void InstallDigitalSimulation() {
    RegisterMessages(kDigitalMessageRows, static_cast<int>(sizeof kDigitalMessageRows / sizeof kDigitalMessageRows[0]));
    digital::RegisterStimulusMessages();
    digital::RegisterPlaMessages();
    digital::RegisterConstraintMessages();
    digital::RegisterExpressionPrimitiveMessages();
    // Both objects are function-local statics, so the pointers handed over here stay valid until
    // the program ends.
    InstallDigitalCircuitBuilder(&digital::CircuitBuilder());
    InstallDigitalSimulator(&digital::Simulator());
}
