/*
 * Builds the netlist text of one digital part as a string. WriteDigitalPrimitive looks up the
 * part's type row, branches on the type to write name, keyword and size, and leaves the common
 * pieces to helpers that append supplies and pins, then models, then options. The order of those
 * calls is the order of the fields in the statement. CompiledPinNodeNames produces a list of pin
 * names in pin order from the compiled document, the form WriteDigitalPrimitive takes.
 */
#include "text/digitalwriter.h"

#include <cstring>

#include "digital/stimulus.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/nodes.h"

namespace {

constexpr int kAttrFileName = 4, kAttrSignames = 30, kAttrSeed = 87;

// A missing attribute and an empty one come out alike, so callers test only for empty text.
std::string dw_Attribute(const SchematicObject* part, int id) {
    const char* text = GetAttributeText(part, id);
    return text ? text : "";
}

bool dw_TypeHolds(const ComponentType* row, int attribute) {
    for (int id : row->attributeIds)
        if (id == attribute) return true;
    return false;
}

// A list shorter than the part's pin count is filled up with ground, so the statement keeps its
// number of nodes.
std::string dw_Pin(const std::vector<std::string>& pins, size_t k) { return k < pins.size() ? pins[k] : "0"; }

// A power or ground node: its default when not given, "0" when it is ground.
std::string dw_Supply(const CCTDoc* document, const SchematicObject* part, int attribute, const char* fallback) {
    const std::string value = dw_Attribute(part, attribute);
    if (value.empty()) return fallback;
    // A name that the document resolves to node 0 is ground too and is written as "0", not under
    // its own name.
    if (value == "0" || FindNodeNumber(document, value.c_str(), -1, 0) == 0) return "0";
    return value;
}

// Power, ground and every pin, then the line feed.
void dw_PowerAndPins(std::string& out, const CCTDoc* document, const SchematicObject* part,
                     const std::vector<std::string>& pins) {
    out += dw_Supply(document, part, kAttrPowerNode, "$G_DPWR") + " " + dw_Supply(document, part, kAttrGroundNode, "$G_DGND");
    for (int k = 0; k < part->pinCount; ++k) out += " " + dw_Pin(pins, static_cast<size_t>(k));
    out += "\n";
}

// "+ " with the timing model (when the type has one) and the I/O model.
void dw_Models(std::string& out, const SchematicObject* part, const ComponentType* row) {
    out += "+ ";
    // Only a type that lists the timing attribute gets a timing field. When its value is empty a
    // placeholder name is written, because otherwise the I/O model would move into the timing
    // model's place.
    if (dw_TypeHolds(row, kAttrTimingModel)) {
        const std::string timing = dw_Attribute(part, kAttrTimingModel);
        out += (timing.empty() ? "Model" : timing) + " ";
    }
    const std::string io = dw_Attribute(part, kAttrIoModel);
    out += io.empty() ? "IO_STD" : io;
}

// An empty attribute adds nothing, not even its key. Each option brings its own leading space, so
// options can follow one another in any number.
void dw_Option(std::string& out, const SchematicObject* part, int attribute, const char* key) {
    const std::string value = dw_Attribute(part, attribute);
    if (!value.empty()) out += std::string(" ") + key + "=" + value;
}

void dw_Tail(std::string& out, const SchematicObject* part) {
    dw_Option(out, part, kAttrIoLevel, "IO_LEVEL");
    dw_Option(out, part, kAttrMntymxdly, "MNTYMXDLY");
    out += "\n";
}

// The commented block of a part the dialect cannot state.
std::string dw_Unsupported(const SchematicObject* part, const ComponentType* row, const std::vector<std::string>& pins) {
    // Each line begun here starts with an asterisk, so the block reads as comments in the deck.
    std::string out = "***\n* Error: " + std::string(row->name) + " " + dw_Attribute(part, kAttrPart) +
                      " not supported by SPICE\n* Nodes:";
    for (int k = 0; k < part->pinCount; ++k) out += " " + dw_Pin(pins, static_cast<size_t>(k));
    out += "\n* Attributes:\n";
    // A deck part may still keep its attributes compactly, outside the list.
    ExpandCompactAttributes(part);
    // The part name already stands in the heading, so it is left out here, as are attributes
    // without a value.
    for (const PartAttribute* a = static_cast<const PartAttribute*>(part->attributes.first); a; a = a->Next())
        if (!a->IsNamed(kAttrPart) && a->HasValue()) out += std::string("*   ") + a->Name() + ": " + a->Value() + "\n";
    return out;
}

}  // namespace

std::string WriteDigitalPrimitive(const CCTDoc* document, const SchematicObject* part,
                                  const std::vector<std::string>& pins, SpiceDialect dialect) {
    if (!part || !part->definition) return {};
    const int type = part->definition->type;
    const ComponentType* row = GetComponentType(type);
    // An empty result means there is nothing to write: no part, no definition, an unknown type or
    // a type that is not digital.
    if (!row || row->digital != 1) return {};
    // This test stands before the branches on type, so in 2G even the types that return nothing
    // further down get a comment block.
    if (dialect == kSpiceDialect2G) return dw_Unsupported(part, row, pins);
    const ComponentDef* def = part->definition;
    std::string out = dw_Attribute(part, kAttrPart) + " ";
    char size[64];
    if (type == kTypeN || type == kTypeO) {
        // Type N has three nodes before its digital one, type O has two. Pins 1 2 3 D1 on an N
        // part give "1 2 3", the model, then DGTLNET=D1, since index 3 is the digital node.
        const size_t analog = type == kTypeN ? 3 : 2;
        for (size_t k = 0; k < analog; ++k) out += dw_Pin(pins, k) + " ";
        out += dw_Attribute(part, kAttrModel) + " DGTLNET=" + dw_Pin(pins, analog) + " " + dw_Attribute(part, kAttrIoModel);
        if (type == kTypeN) dw_Option(out, part, kAttrInitialState, "IS");
        return out + "\n";
    }
    const uint32_t flags = row->digitalFlags;
    // Types with an empty name in the table have no keyword to write, so they return nothing.
    if (type == kTypeNbtg || type == kTypePbtg || !row->name[0]) return {};
    if (type == kTypeDigitalSwitch) return dw_Unsupported(part, row, pins);
    if (type == kTypeStim) {
        const std::string format = dw_Attribute(part, kAttrFormat);
        // The bracket is closed only after the format has been added: width 8 and format F give
        // "STIM(8,F)".
        std::snprintf(size, sizeof size, "(%d,", digital::StimulusFormatWidth(format));
        out += std::string("STIM") + size + format + ") ";
        dw_PowerAndPins(out, document, part, pins);
        dw_Models(out, part, row);
        dw_Option(out, part, kAttrIoLevel, "IO_LEVEL");
        const std::string step = dw_Attribute(part, kAttrTimestep);
        // A time step of "0" counts as not given.
        if (!step.empty() && step != "0") out += " TIMESTEP=" + step;
        dw_Option(out, part, kAttrSeed, "SEED");  // repeatable random values stay repeatable
        return out + "\n+ " + dw_Attribute(part, kAttrCommand) + "\n";
    }
    if (type == kTypeFstim) {
        std::snprintf(size, sizeof size, "(%d) ", part->pinCount);
        out += std::string(row->name) + size;
        dw_PowerAndPins(out, document, part, pins);
        dw_Models(out, part, row);
        const std::string file = dw_Attribute(part, kAttrFileName);
        // The file field is written even when the attribute is empty, with a placeholder as its
        // name.
        out += " FILE=" + (file.empty() ? std::string("FILE") : file);
        dw_Option(out, part, kAttrIoLevel, "IO_LEVEL");
        dw_Option(out, part, kAttrSignames, "SIGNAMES");
        return out + "\n";
    }
    if (type >= kTypeFirstPla && type <= kTypeLastPla) {
        // The definition's data1 is the input count and the remaining pins are outputs: 12 pins
        // with data1 of 8 give "(8,4)".
        std::snprintf(size, sizeof size, "(%d,%d) ", def->data1, part->pinCount - def->data1);
        out += std::string(row->name) + size;
        dw_PowerAndPins(out, document, part, pins);
        dw_Models(out, part, row);
        out += "\n";
        const std::string file = dw_Attribute(part, kAttrFileName), data = dw_Attribute(part, kAttrData);
        if (!file.empty()) out += "+ FILE=" + file + "\n";
        if (!data.empty()) out += "+ DATA=" + data + "\n";
        // No space is needed after the plus, as each option in the tail starts with one. The tail
        // also ends the line.
        out += "+";
        dw_Tail(out, part);
        return out;
    }
    if (type == kTypeConstraint || type == kTypeLogicExp || type == kTypePinDelay) {
        // A library definition says what each pin is; a read U line's gives the counts.
        const int outputs = def->CountPinsOfKind('o') > 0 ? def->CountPinsOfKind('o')
                            : type == kTypeLogicExp      ? part->pinCount - def->data1
                                                         : def->data1;
        const int enables = def->CountPinsOfKind('o') > 0 ? def->CountPinsOfKind('e') : def->data2;
        int attribute = kAttrConstraint;
        if (type == kTypeConstraint) {
            std::snprintf(size, sizeof size, "(%d) ", def->pinCount);
        } else if (type == kTypeLogicExp) {
            std::snprintf(size, sizeof size, "(%d,%d) ", part->pinCount - outputs, outputs);
            attribute = kAttrLogic;
        } else {
            // Each output is paired with one input, hence twice the outputs. With 11 pins, 4
            // outputs and 1 enable, 11 - 8 - 1 leaves 2, giving "(4,1,2)".
            std::snprintf(size, sizeof size, "(%d,%d,%d) ", outputs, enables, part->pinCount - 2 * outputs - enables);
            attribute = kAttrPinDelay;
        }
        out += std::string(row->name) + size;
        dw_PowerAndPins(out, document, part, pins);
        dw_Models(out, part, row);
        // The tail closes the model line, so the expression text can start a continuation line of
        // its own.
        dw_Tail(out, part);
        return out + "+ " + dw_Attribute(part, attribute) + "\n";
    }
    if (type == kTypePullUp || type == kTypePullDown) {
        std::snprintf(size, sizeof size, "(%d) ", part->pinCount);
        out += std::string(row->name) + size;
        dw_PowerAndPins(out, document, part, pins);
        dw_Models(out, part, row);
        // The tail helper is not used here, because it would also write MNTYMXDLY.
        dw_Option(out, part, kAttrIoLevel, "IO_LEVEL");
        return out + "\n";
    }
    // The size in parentheses.
    size[0] = 0;
    if (flags & kDigArrayGate) {
        // An array gate's classCode leads to the row of its base gate. If that gate has a variable
        // number of inputs, the count comes first: 3 inputs give "(3,1)".
        const ComponentType* base = GetComponentType(row->classCode);
        if (base && (base->digitalFlags & kDigDataInputs))
            std::snprintf(size, sizeof size, "(%d,1)", def->data1);
        else
            std::snprintf(size, sizeof size, "(1)");
    } else if (type >= 74 && type <= 77) {
        // AND-OR gates: inputs per group and groups; one gate.
        std::snprintf(size, sizeof size, "(%d,%d)", def->data1, def->data2);
    } else if (type == kTypeAdc || type == kTypeDac) {
        std::snprintf(size, sizeof size, "(%d)", def->data1);
    } else if (type >= 94 && type <= 97) {
        // These types are tested before the data-input flag, so the flag cannot change their size.
        std::snprintf(size, sizeof size, "(1)");
    } else if (flags & kDigDataInputs) {
        std::snprintf(size, sizeof size, "(%d)", def->data1);
    }
    out += std::string(row->name) + size + " ";
    dw_PowerAndPins(out, document, part, pins);
    dw_Models(out, part, row);
    dw_Tail(out, part);
    return out;
}

// Both pointers must be valid. A pin without a node, or on node 0, is named "0".
std::vector<std::string> CompiledPinNodeNames(const CCTDoc* document, const SchematicObject* part) {
    std::vector<std::string> names;
    for (int k = 0; k < part->pinCount; ++k) {
        const int node = part->pinNodes ? part->pinNodes[k] : 0;
        const int kind = IsDigitalPin(part, k) == 1 ? 1 : 0;
        std::string name = node > 0 ? std::to_string(node) : "0";
        bool exact = false;
        for (const NodeNameEntry& entry : document->build.nodeNames) {
            // The first entry of the pin's own kind wins and the rest are passed over. If there is
            // none, the last entry of the other kind stays, and a node with no entry keeps its
            // number as name.
            if (entry.node != node || node <= 0 || exact) continue;
            name = entry.name;
            exact = entry.kind == kind;
        }
        names.push_back(name);
    }
    return names;
}
