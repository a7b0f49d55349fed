/*
 * Finds the nodes where analog and digital pins meet and puts an interface subcircuit call between
 * the two sides. ScanAtoDInterfaces runs one InterfaceScan, which indexes the pins by node,
 * collects the subcircuit names already called, then walks the node names and splits each mixed
 * node once. A split moves digital pins to a new node; the first of them supplies the ground,
 * power and I/O model from which the call and its power supply are made. The index is built before
 * the first split, so the calls made on the way are not scanned themselves.
 */
#include "compiler/adinterfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "compiler/options.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/setup.h"
#include "compiler/setupservices.h"
#include "compiler/spicedevices.h"
#include "compiler/spicereader.h"
#include "compiler/statements.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr int kMsgConstantOnAnalog = 10912;
constexpr int kMsgMissingPower = 10915;
constexpr int kMsgMissingGround = 10920;
constexpr int kMsgNameTooLong = 10928;
constexpr int kMsgDigitalPinOfInterface = 10932;
constexpr int kMsgAnalogPinOfInterface = 10933;
// The suffix of a split node, "$DTOA" or "$ATOD", adds five characters, so the new name has at
// most 200.
constexpr size_t kMaxMixedNodeName = 195;

// AND-OR and OR-AND gates: data1 inputs in each of data2 groups.
constexpr int kTypeFirstAndOr = 74, kTypeLastAndOr = 77;

// Marks the calls a scan places: they are no parts of the drawing.
constexpr const char* kAiGeneratedMark = " INTERFACE ";

constexpr int kToDigital = 1;  // analog drives the digital pins
constexpr int kToAnalog = 2;   // a digital output drives the node

// clang-format off
const MessageRow kAiMessageRows[] = {
    {kMsgMissingPower, "%EMissing PWR node in part."},
    {kMsgMissingGround, "%EMissing GND node in part."},
    {kMsgNameTooLong, "%ELabel name too long '%s'."},
    {kMsgDigitalPinOfInterface, "%E%s device has an analog node where a digital node was expected.\nNode: %s"},
    {kMsgAnalogPinOfInterface, "%E%s device has a digital node where an analog node was expected.\nNode: %s"},
};
// clang-format on

struct PinRef {
    // Points at an object of the document, which owns it.
    SchematicObject* part;
    int pin;
};

// What the scan knows of every old node number.
struct NodeIndex {
    // The pins on each node in the order of the parts, all in one block:
    // node n's are refs[first[n]] up to refs[first[n + 1]] (a list for each
    // node cost a circuit of many nodes an allocation or three apiece).
    std::vector<size_t> first;
    std::vector<PinRef> refs;
    // The values are bits: 3 means that both sorts of pin meet on the node, and only such nodes
    // are split.
    std::vector<uint8_t> kind;       // 1 analog pin, 2 digital pin
    std::vector<uint8_t> direction;  // kToDigital or kToAnalog
    // The node must lie in 0 to highest. `first` has one entry more than there are nodes, so the
    // end of the last node's list can be read too.
    std::span<const PinRef> Pins(size_t node) const {
        return {refs.data() + first[node], refs.data() + first[node + 1]};
    }
};

// The parts a scan works on: included components that are not subcircuit or
// macro calls (the calls stand for their bodies, already expanded).
bool ai_Counts(const SchematicObject* part) {
    // The definition is tested for null before its type is read, so the order of the terms
    // matters.
    return part->IsComponent() && part->definition && part->pinNodes && !IsPartSkipped(part) &&
           part->definition->type != kTypeMacro && part->definition->type != kTypeSubckt;
}

// Whether a digital pin drives its node. The type table's input counts do not
// fit every primitive: converters, AND-OR gates, pull-ups and stimuli are
// told here.
bool ai_IsOutputPin(const SchematicObject* part, int pin) {
    const ComponentDef* def = part->definition;
    switch (def->type) {
    case kTypePullUp:
    case kTypePullDown:
    case kTypeStim:
    case kTypeFstim: return true;
    case kTypeAdc: return pin >= 4;  // analog input, reference, ground, convert; then the outputs
    // The outputs of a converter to analog are analog pins, so none of its digital pins drives.
    case kTypeDac: return false;
    default:
        // With data1 = 2 and data2 = 3 the inputs are pins 0 to 5, and pin 6 is the first output.
        if (def->type >= kTypeFirstAndOr && def->type <= kTypeLastAndOr) return pin >= def->data1 * def->data2;
        return pin >= def->GetInputPinCount();
    }
}

// Fills the index in two passes over the same pins: count, then place. For nodes 0 to 2 with 2, 0
// and 3 pins, `first` holds 0, 2, 0, 3 after counting and 0, 2, 2, 5 after the running sum, so
// node 1 is empty and node 2 owns places 2 to 4. Both passes must visit the same pins, or
// references would land in a neighbour's range.
int ai_BuildIndex(CCTDoc* document, int highest, NodeIndex& index) {
    try {
        const size_t n = static_cast<size_t>(highest) + 1;
        index.first.assign(n + 1, 0);
        index.kind.assign(n, 0);
        // A node counts as driven from the analog side until one digital output is found on it;
        // nothing turns it back.
        index.direction.assign(n, kToDigital);
        // Each part's pins in range, to `visit(at, part, pin)`.
        const auto forEachPin = [&](auto&& visit) {
            for (PoolItem* item = document->objects.first; item; item = item->next) {
                if (item->type == kPoolItemDead) continue;
                auto* part = static_cast<SchematicObject*>(item);
                if (!ai_Counts(part)) continue;
                for (int pin = 0; pin < part->pinCount; ++pin) {
                    const int node = part->pinNodes[pin];
                    // Numbers outside this range have no place in the arrays.
                    if (node < 0 || node > highest) continue;
                    visit(static_cast<size_t>(node), part, pin);
                }
            }
        };
        // Counted first, then placed.
        forEachPin([&](size_t at, SchematicObject* part, int pin) {
            // Counted one place up, so that the sum below yields the start of each node's list.
            ++index.first[at + 1];
            // Any answer other than 1 counts as analog.
            if (IsDigitalPin(part, pin) == 1) {
                index.kind[at] |= 2;
                if (ai_IsOutputPin(part, pin)) index.direction[at] = kToAnalog;
            } else {
                index.kind[at] |= 1;
            }
        });
        for (size_t at = 1; at <= n; ++at) index.first[at] += index.first[at - 1];
        index.refs.resize(index.first[n]);
        // A working copy of the starts, moved on as pins are placed; `first` itself must stay as
        // it is for Pins.
        std::vector<size_t> next(index.first.begin(), index.first.end() - 1);
        forEachPin([&](size_t at, SchematicObject* part, int pin) { index.refs[next[at]++] = {part, pin}; });
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    return 0;
}

// The comparison is exact, so the names have to arrive in capitals.
bool ai_IsConstantNode(const std::string& name) {
    return name == "$D_HI" || name == "$D_LO" || name == "$D_X" || name == "$D_NC";
}

// Prefers the qualified name and falls back on the part's own attribute, then on an empty string.
// The qualified name is copied before its buffer is freed.
std::string ai_PartName(CCTDoc* document, const SchematicObject* part) {
    char* qualified = GetQualifiedPartName(document, part);
    std::string name = qualified ? qualified : "";
    FreeString(&qualified);
    if (name.empty()) {
        const char* own = GetAttributeText(part, kAttrPart);
        name = own ? own : "";
    }
    return name;
}

// An attribute of blanks only comes back empty, just like a missing one, so callers look at
// `error` first and then at empty(). For "  AB " the first kept place is 2 and the last 3, which
// gives a length of 2.
std::string ai_Trimmed(CCTDoc* document, SchematicObject* part, int attribute, int* error) {
    std::string text = SubstitutedAttribute(document, part, attribute, false, error);
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

// The part's I/O model (type UIO), the default record when it names none.
ModelRecord* ai_IoModel(CCTDoc* document, SchematicObject* part) {
    // Null means that the name could not be worked out or that no such model is in reach of the
    // part's scope; a blank name is no failure.
    int error = 0;
    const std::string name = ai_Trimmed(document, part, kAttrIoModel, &error);
    if (error) return nullptr;
    if (name.empty()) return DefaultModelRecord(document, kModelUIo);
    CircuitModels* models = GetCircuitModels(document);
    const int row = models ? FindPartModelByName(models, kModelUIo, PartScope(part), name.c_str()) : -1;
    return row < 0 ? nullptr : FindModel(models, row);
}

// The .SUBCKT line of a library subcircuit with its continuation lines, in
// capitals; empty when no library of the circuit holds it.
std::string ai_SubcircuitHeader(CCTDoc* document, const std::string& name) {
    CircuitModels* models = GetCircuitModels(document);
    if (!models || name.empty()) return std::string();
    char path[kPathSize] = {};
    const long position = FindLibrarySubcircuit(models, name.c_str(), path, sizeof path);
    if (position < 0 || !path[0]) return std::string();
    InputFileStream in(path);
    if (in.code != 0 || !in.seekg(position)) return std::string();
    std::string header, line;
    while (std::getline(in, line)) {
        // getline removes only the line feed, so the carriage return of a DOS file is cut here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first line is taken whatever it holds; after it, an empty line or one without a
        // leading '+' ends the header.
        if (!header.empty() && (line.empty() || line[0] != '+')) break;
        // The '+' goes and a blank follows each line: ".SUBCKT A 1" and "+PARAMS: X=1" become
        // ".SUBCKT A 1 PARAMS: X=1 ". The blank keeps the words of two lines apart and lets
        // IsWholeWordIn accept a word at the very end.
        header += (header.empty() ? line : line.substr(1)) + " ";
    }
    for (char& c : header) c = UpperChar(c);
    return header;
}

// Empty when the model type has no such parameter or its slot holds no text.
std::string ai_ModelText(const ModelRecord* model, const char* parameter) {
    const int index = FindModelParamIndex(model->ModelType, parameter);
    const char* text = index < 0 ? nullptr : ModelSlotText(&model->Values[index]);
    return text ? text : "";
}

// One compile's scan: the power supplies it made, by name.
class InterfaceScan {
public:
    explicit InterfaceScan(CCTDoc* document) : document_(document) {}

    // Returns 0, or the code of the first failure, at which the walk stops; nodes split before it
    // stay split.
    int Run() {
        std::vector<NodeNameEntry>& names = document_->build.nodeNames;
        int highest = 0;
        for (const NodeNameEntry& entry : names) highest = std::max(highest, entry.node);
        // Without a node above 0 there is nothing to split.
        if (names.empty() || highest <= 0) return 0;
        if (int rc = ai_BuildIndex(document_, highest, index_)) return rc;
        for (PoolItem* item = document_->objects.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto* part = static_cast<SchematicObject*>(item);
            if (!part->IsComponent() || !part->definition || part->definition->type != kTypeSubckt) continue;
            // Every subcircuit already called is noted, not just supplies, so that MakeSupply does
            // not add a second call of one the circuit has. Capitals make the comparison ignore
            // case.
            if (const char* name = GetAttributeText(part, kAttrName)) supplies_.insert(Upper(name));
        }
        std::set<int> done;
        const size_t count = names.size();  // the digital nodes made here come after
        for (size_t e = 0; e < count; ++e) {
            // A copy, not a reference: SplitNode adds node names, and the growing vector may move
            // its entries.
            const NodeNameEntry entry = names[e];
            if (entry.node < 0 || entry.node > highest) continue;
            const size_t at = static_cast<size_t>(entry.node);
            const uint8_t kind = index_.kind[at];
            // A constant logic level on an analog pin is an error even if no digital pin is on the
            // node, so this is tested before the node is known to be mixed.
            if (ai_IsConstantNode(entry.name) && (kind & 1)) {
                const std::span<const PinRef> pins = index_.Pins(at);
                SchematicObject* source = pins.empty() ? nullptr : pins.front().part;
                ReportCompilerMessage(source, source ? PartScope(source) : 1, nullptr, kMsgConstantOnAnalog,
                                      entry.name.c_str());
                return kResultShown;
            }
            // A node with several names has several entries; `done` works by number, so it is
            // split once, under the first of them.
            if (kind != 3 || !done.insert(entry.node).second) continue;
            if (int rc = SplitNode(entry, index_.direction[at], Description(entry.node))) return rc;
        }
        return 0;
    }

private:
    static std::string Upper(std::string text) {
        for (char& c : text) c = UpperChar(c);
        return text;
    }

    // The node's names ("'A' (aka 'X1.IN','X2.IN')"), then the digital parts on it.
    std::string Description(int node) const {
        std::vector<std::string> aliases;
        // Names keep the order of the table, and a repeated one is listed once.
        for (const NodeNameEntry& entry : document_->build.nodeNames)
            if (entry.node == node && std::find(aliases.begin(), aliases.end(), entry.name) == aliases.end())
                aliases.push_back(entry.name);
        std::string text;
        for (size_t i = 0; i < aliases.size(); ++i) {
            text += i == 1 ? " (aka " : i > 1 ? "," : "";
            text += "'" + aliases[i] + "'";
        }
        if (aliases.size() > 1) text += ")";
        text += "\n";
        bool first = true;
        // Goes by pins, so a part with two digital pins on the node is named twice.
        for (const PinRef& ref : index_.Pins(static_cast<size_t>(node))) {
            if (IsDigitalPin(ref.part, ref.pin) != 1) continue;
            text += (first ? "'" : ",'") + ai_PartName(document_, ref.part) + "'";
            first = false;
        }
        return text;
    }

    int SplitNode(const NodeNameEntry& entry, int direction, const std::string& description) {
        if (entry.name.size() > kMaxMixedNodeName) {
            // Only mixed nodes get here, so there is at least one pin to take the part from.
            SchematicObject* source = index_.Pins(static_cast<size_t>(entry.node)).front().part;
            ReportCompilerMessage(source, PartScope(source), nullptr, kMsgNameTooLong, entry.name.c_str());
            return kResultShown;
        }
        std::string base = entry.name;
        // Below the top level only the last piece of the name is kept, since the scope is handed
        // to AssignNode separately: "X1.IN" driven by a digital output becomes "IN$DTOA".
        if (entry.level > 1) {
            const size_t dot = base.rfind('.');
            if (dot != std::string::npos) base = base.substr(dot + 1);
        }
        const std::string digitalName = base + (direction == kToAnalog ? "$DTOA" : "$ATOD");
        int digitalNode = -1;
        // The first digital pin creates the new node and the interface, and later ones are only
        // moved over. Analog pins keep the old node, so the interface is the link between the
        // sides.
        for (const PinRef& ref : index_.Pins(static_cast<size_t>(entry.node))) {
            SchematicObject* part = ref.part;
            const bool digital = IsDigitalPin(part, ref.pin) == 1;
            const int type = part->definition->type;
            // Parts of these two types may not sit on a mixed node. Which message is shown depends
            // on whether the pin at hand is the digital or the analog one.
            if (type == kTypeN || type == kTypeO) {
                const ComponentType* row = GetComponentType(type);
                ReportCompilerMessage(part, PartScope(part), nullptr,
                                      digital ? kMsgDigitalPinOfInterface : kMsgAnalogPinOfInterface,
                                      row ? row->name : "", entry.name.c_str());
                return kResultShown;
            }
            if (!digital) continue;
            // A board's parts are the drawing's own: the pins inside its
            // subcircuits and macros stay where they are.
            if (document_->build.pcbNetlistCompile && PartScope(part) != 1) continue;
            // Set on every digital part moved off a node that a digital output drives, its inputs
            // included.
            if (direction == kToAnalog && !SetAttribute(document_, part, kAttrIsDtoA, "TRUE")) return kResultNoMemory;
            // Still -1 until a digital pin is accepted, so a node whose digital pins were all
            // passed over gets neither a new node nor an interface.
            if (digitalNode < 0) {
                SpiceStatementContext context = Context(entry.level > 1 ? entry.level : 1);
                if (int rc = AssignNode(context, digitalName, &digitalNode)) return rc;
                part->pinNodes[ref.pin] = digitalNode;
                if (int rc = MakeInterface(part, entry.node, digitalNode, direction,
                                           description + "\n'" + digitalName + "'"))
                    return rc;
                continue;
            }
            part->pinNodes[ref.pin] = digitalNode;
        }
        return 0;
    }

    SpiceStatementContext Context(int scope) const {
        SpiceStatementContext context;
        context.document = document_;
        context.scope = scope;
        context.page = -1;
        context.fileName = document_->PathName() ? document_->PathName() : "";
        return context;
    }

    // A new subcircuit call of `pins` pins in the part's scope, named after its
    // own new definition ("X12$").
    int NewCall(SchematicObject* cause, int pins, SchematicObject** out) {
        SpiceReaderState* reader = GetSpiceReader(document_);
        if (!reader) return kResultNoMemory;
        try {
            auto definition = std::make_unique<ComponentDef>();
            definition->type = kTypeSubckt;
            definition->mask |= kDefPurgeMark;
            // The counter of the reader goes up with each definition, which keeps the generated
            // names apart.
            const std::string name = "X" + std::to_string(reader->definitionCounter++) + "$";
            definition->SetName(name.c_str());
            if (definition->ResizePins(pins)) return kResultNoMemory;
            // The reader's list owns the definition from here on. The list holds pointers, so the
            // address taken below stays good when the list grows.
            reader->definitions.push_back(std::move(definition));
        } catch (const std::bad_alloc&) {
            return kResultNoMemory;
        }
        ComponentDef* definition = reader->definitions.back().get();
        SpiceStatementContext context = Context(cause ? PartScope(cause) : 1);
        // Without a cause the call goes to scope 1, the top level.
        if (int rc = CreateSpicePartOfDefinition(context, definition->Name(), definition, out)) return rc;
        (*out)->dialect = cause ? cause->dialect : (*out)->dialect;
        const char* path = document_->PathName();
        if (!SetAttribute(document_, *out, kAttrFile, path ? path : "") ||
            !SetAttribute(document_, *out, kAiGeneratedMark, "TRUE"))
            return kResultNoMemory;
        return 0;
    }

    // Ground and power are checked before anything is created, so a part without them leaves no
    // half-made call behind.
    int MakeInterface(SchematicObject* part, int analogNode, int digitalNode, int direction,
                      const std::string& description) {
        int error = 0;
        const std::string ground = ai_Trimmed(document_, part, kAttrGroundNode, &error);
        if (error) return kResultShown;
        if (ground.empty()) return ReportCompilerMessage(part, PartScope(part), nullptr, kMsgMissingGround);
        const std::string power = ai_Trimmed(document_, part, kAttrPowerNode, &error);
        if (error) return kResultShown;
        if (power.empty()) return ReportCompilerMessage(part, PartScope(part), nullptr, kMsgMissingPower);
        SpiceStatementContext scope = Context(PartScope(part));
        int powerNode = 0, groundNode = 0;
        // Node names are put in capitals, so parts that spell a power node in different case share
        // it.
        if (int rc = AssignNode(scope, Upper(power), &powerNode)) return rc;
        if (int rc = AssignNode(scope, Upper(ground), &groundNode)) return rc;

        SchematicObject* call = nullptr;
        if (int rc = NewCall(part, 4, &call)) return rc;
        // Pin 0 is the driving side and pin 1 the driven one, in both directions; power and ground
        // follow.
        call->pinNodes[0] = direction == kToAnalog ? digitalNode : analogNode;
        call->pinNodes[1] = direction == kToAnalog ? analogNode : digitalNode;
        call->pinNodes[2] = powerNode;
        call->pinNodes[3] = groundNode;
        if (!SetAttribute(document_, call, "JUCTION", description.c_str())) return kResultNoMemory;
        if (document_->build.pcbNetlistCompile) {
            if (int rc = NameNode(PartScope(part), Upper(power), powerNode)) return rc;
            if (int rc = NameNode(PartScope(part), Upper(ground), groundNode)) return rc;
        }

        const ModelRecord* io = ai_IoModel(document_, part);
        if (!io) return kResultShown;
        // A digital output at I/O level 2 gives "DTOA2", the model parameter that holds the name
        // of the subcircuit to call.
        const std::string which = std::string(direction == kToAnalog ? "DTOA" : "ATOD") +
                                  std::to_string(GetIoLevel(document_, part));
        const std::string subcircuit = ai_ModelText(io, which.c_str());
        const double load = ModelParameter(io, direction == kToAnalog ? "OUTLD" : "INLD");
        char params[160];
        std::snprintf(params, sizeof params, "CAPACITANCE=%g DRVH=%g DRVL=%g", load, ModelParameter(io, "DRVH"),
                      ModelParameter(io, "DRVL"));
        if (document_->build.pcbNetlistCompile) {
            // The netlist's call passes only what the subcircuit declares:
            // its expansion refuses any other parameter.
            const std::string header = ai_SubcircuitHeader(document_, Upper(subcircuit));
            // Only the text from "PARAMS:" on is searched, so a pin with the name of a parameter
            // is not mistaken for one. A header without that section declares nothing, and the
            // call gets an empty list.
            const size_t section = header.find("PARAMS:");
            const std::string declared = section == std::string::npos ? std::string() : header.substr(section);
            std::string text;
            char one[64];
            if (IsWholeWordIn("CAPACITANCE", declared.c_str())) {
                std::snprintf(one, sizeof one, "CAPACITANCE=%g", load);
                text += one;
            }
            for (const char* name : {"DRVH", "DRVL"}) {
                if (!IsWholeWordIn(name, declared.c_str())) continue;
                std::snprintf(one, sizeof one, " %s=%g", name, ModelParameter(io, name));
                text += one;
            }
            // DRVH and DRVL are added with a blank in front; if CAPACITANCE was left out, that
            // blank leads the text and is cut: " DRVH=50" becomes "DRVH=50".
            const size_t first = text.find_first_not_of(' ');
            std::snprintf(params, sizeof params, "%s", first == std::string::npos ? "" : text.c_str() + first);
        }
        if (!SetAttribute(document_, call, kAttrName, subcircuit.c_str()) ||
            !SetAttribute(document_, call, kAttrParams, params))
            return kResultNoMemory;
        // The supply comes last, once the call itself is complete.
        return MakeSupply(part, ai_ModelText(io, "DIGPOWER"));
    }

    // A statement record naming a node of a scope, as a node-name text of the drawing would.
    int NameNode(int scope, const std::string& name, int node) {
        GridTextObject* record = document_->NewGridText();
        if (!record || !SetString(&record->text, name.c_str())) return kResultNoMemory;
        record->UpdateNodeNameFlag();
        // With -1 for place and page the record sits nowhere on the drawing, and the flag below
        // keeps it from being saved.
        record->x = -1;
        record->y = -1;
        record->page = -1;
        record->node = node;
        record->scope = scope;
        record->flags |= kGridTextNotSaved;
        return 0;
    }

    // One call of each power supply subcircuit, its one pin on ground.
    int MakeSupply(SchematicObject* cause, const std::string& name) {
        // insert() tells whether the name is new, so a supply is made the first time it is asked
        // for and not again, whatever its case. A model that names none needs none.
        if (name.empty() || !supplies_.insert(Upper(name)).second) return 0;
        SchematicObject* call = nullptr;
        // With no cause the supply is placed at the top level, even if the part that asked for it
        // lies inside a subcircuit; only the dialect is taken from that part.
        if (int rc = NewCall(nullptr, 1, &call)) return rc;
        call->dialect = cause->dialect;
        SpiceStatementContext top = Context(1);
        if (int rc = AssignPinNode(top, call, "0", 0)) return rc;
        return SetAttribute(document_, call, kAttrName, name.c_str()) ? 0 : kResultNoMemory;
    }

    CCTDoc* document_;
    NodeIndex index_;
    std::set<std::string> supplies_;
};

}  // namespace

void RegisterInterfaceMessages() {
    RegisterMessages(kAiMessageRows, static_cast<int>(sizeof kAiMessageRows / sizeof kAiMessageRows[0]));
}

// The part's own level wins if it is 1 to 4. Anything else, such as 0, 7 or text that is no
// number, falls back on the DIGIOLVL option, held to the same range; with no compile session the
// level is 1.
int GetIoLevel(CCTDoc* document, SchematicObject* part) {
    int error = 0;
    const std::string text = SubstitutedAttribute(document, part, kAttrIoLevel, true, &error);
    const int own = error || text.empty() ? 0 : std::atoi(text.c_str());
    if (own >= 1 && own <= 4) return own;
    const CompileSession* session = FindCompileSession(document);
    const int option = session ? static_cast<int>(session->options.RowValue(FindOptionRow("DIGIOLVL"))) : 1;
    return std::clamp(option, 1, 4);
}

// Recognises the calls by the attribute that NewCall sets; a null part or an empty mark gives
// false.
bool IsGeneratedInterfacePart(const SchematicObject* part) {
    const char* mark = part ? GetAttributeText(part, kAiGeneratedMark) : nullptr;
    return mark && *mark;
}

bool IsWholeWordIn(const char* word, const char* text) {
    if (!word || !*word || !text) return false;
    const char* at = std::strstr(text, word);
    if (!at) return false;
    const char before = at == text ? ' ' : at[-1];
    const char after = at[std::strlen(word)];
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // The word may follow a blank, a colon or the start of the text, and needs a blank, '=' or ';'
    // after it. So DRVH is found in "PARAMS:DRVH=50" but not in "DRVHX=50".
    return (blank(before) || before == ':') && (blank(after) || after == '=' || after == ';');
}

// Shortage of memory comes up through the scan as a plain code and is reported here, once; the
// caller then sees kResultShown, as for errors that were reported on the spot.
int ScanAtoDInterfaces(CCTDoc* document) {
    const int rc = InterfaceScan(document).Run();
    if (rc == kResultNoMemory) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return rc;
}
