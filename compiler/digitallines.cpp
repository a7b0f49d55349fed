/*
 * Turns the digital lines of a SPICE deck into schematic parts, then gives the circuit separate
 * analog and digital node numbers. A primitive line is read left to right with one cursor: its
 * keyword picks a component type, its parameters give a Primitive shape, and the shape decides how
 * many node words follow and which pin each one feeds. Models, options and texts become attributes
 * of the parts. N and O lines take a shorter path of their own. NumberAnalogDigitalNodes rewrites
 * the parts' pin nodes, so it has to run after these are assigned.
 */
#include "compiler/digitallines.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/nodealias.h"
#include "compiler/spicedevices.h"
#include "compiler/setup.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/nodes.h"

namespace {

constexpr int kMsgMissingNodes = 10908;
constexpr int kMsgUnknownComponent = 10910;
constexpr int kMsgMixedNode = 10912;
constexpr int kMsgIllegalGateCount = 10913;
constexpr int kMsgIllegalPinCount = 10914;
constexpr int kMsgIllegalNumber = 10922;
constexpr int kMsgZeroDigitalNode = 10923;
constexpr int kMsgExpecting = 11900;
constexpr int kMsgExpectingToFollow = 11901;
constexpr int kMsgExpectingFound = 11902;
constexpr int kMsgExtraText = 11903;

// Row flags of the digital primitives.
constexpr uint32_t kOneParameter = 0x2000, kTwoParameters = 0x4000, kThreeParameters = 0x8000;
// Marks types whose last parameter is a count of gates; dl_Describe takes that parameter as the
// count, and 1 for a type without the flag.
constexpr uint32_t kLastIsGateCount = 0x100;
// Marks types that repeat a plain gate. The row's classCode names that gate, and the parts are
// made with the gate's type, not the array's.
constexpr uint32_t kArrayOfBase = 0x10000000;

// How a primitive's node words are laid out.
enum Layout {
    kSinglePart,  // the words go to the part's pins in order
    kGateArray,   // inputs gate by gate, then the enable, then one output per gate
    kFlipFlops,   // three shared words, then pin by pin across the elements
    kPulls,       // one word per element
};

// The shape of one line's parts, filled by dl_Describe and read by the definition, word-count and
// pin-mapping helpers. For a gate array, type holds the base gate, so code that needs the line's
// own type must keep the one found from the keyword. The meaning of data1 and data2 changes with
// the type; both are copied into the definition.
struct Primitive {
    int type = -1;     // the component type of each part
    int parts = 1;     // parts the line makes
    int partPins = 0;  // pins of each part
    int inputs = 0;    // logic inputs of each gate
    bool enable = false;
    Layout layout = kSinglePart;
    int data1 = 0, data2 = 0;
};

// Moves the cursor past the item it returns. To look ahead, callers save the cursor or read
// through a copy; an empty item is taken as the end of the line.
std::string dl_Next(const char*& cursor) { return NextDeviceLineItem(cursor); }

// Hands back the result of the message, so a caller can report and leave in one return statement.
int dl_Fail(SpiceStatementContext& context, const char* statement, int id, const char* argument = "") {
    return ReportSpiceStatementMessage(context, statement, id, argument);
}

// "Expecting '=' to follow" the keyword: the message names both.
int dl_FailNoEquals(SpiceStatementContext& context, const char* statement, const std::string& keyword) {
    // This message needs two arguments, the sign and the keyword, and ReportSpiceStatementMessage
    // takes one. The location and the statement's rows are therefore prepared here for
    // ReportCompilerMessage.
    RecordSpiceSourceLocation(context);
    const std::string rows = SpiceStatementRows(context, statement);
    return ReportCompilerMessage(nullptr, context.scope, rows.c_str(), kMsgExpectingToFollow, "=", keyword.c_str());
}

// The parenthesised integers of a type: "(2,4)" gives 2 and 4.
int dl_ReadParameters(SpiceStatementContext& context, const char* statement, const char*& cursor, int count,
                      std::vector<int>& out) {
    const char* before = cursor;
    // The whole parenthesised group is expected as a single item, commas included; it is split
    // into numbers below.
    const std::string group = dl_Next(cursor);
    if (group.empty() || group[0] != '(') {
        cursor = before;
        return dl_Fail(context, statement, kMsgExpecting, "(");
    }
    // A lone "(" also fails here, because its last character is not ")". The subtraction of 2 on
    // the next line therefore works on at least two characters and cannot wrap.
    if (group.back() != ')') return dl_Fail(context, statement, kMsgExpecting, ")");
    std::string inner = group.substr(1, group.size() - 2);
    size_t at = 0;
    for (int k = 0; k < count; ++k) {
        const size_t comma = inner.find(',', at);
        // For "(2,4)" with a count of 2, the first pass finds the comma at 1, takes "2" and moves
        // to position 2; the second finds no comma and takes the rest, "4".
        std::string word = inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        while (!word.empty() && word.front() == ' ') word.erase(word.begin());
        while (!word.empty() && word.back() == ' ') word.pop_back();
        if (word.empty()) return dl_Fail(context, statement, kMsgExpecting, "value");
        // Only digits pass, so a sign or a decimal point is refused and the numbers given to
        // callers are zero or more. Zero itself passes here; dl_Describe refuses it where a count
        // must be at least 1.
        for (char c : word)
            if (!std::isdigit(static_cast<unsigned char>(c))) return dl_Fail(context, statement, kMsgIllegalNumber, word.c_str());
        // Six digits give at most 999999, which fits an int, so std::stoi cannot throw for range.
        if (word.size() > 6) return dl_Fail(context, statement, kMsgIllegalNumber, word.c_str());
        out.push_back(std::stoi(word));
        // The number of values must match exactly: a missing comma before the last value and a
        // further comma after it are both errors.
        if (k + 1 < count) {
            if (comma == std::string::npos) return dl_Fail(context, statement, kMsgExpecting, ",");
            at = comma + 1;
        } else if (comma != std::string::npos) {
            return dl_Fail(context, statement, kMsgExpecting, ")");
        }
    }
    return 0;
}

// The primitive types this reader makes parts of; the others (memories,
// transmission gates) are not simulated yet.
bool dl_Supported(int type) {
    // The first test is a range of type codes, so a type whose code falls between kTypeAdc and
    // kTypeLastPla is accepted here and needs a shape from dl_Describe.
    return (type >= kTypeAdc && type <= kTypeLastPla) || type == kTypeStim || type == kTypeFstim ||
           type == kTypeConstraint || type == kTypeLogicExp || type == kTypePinDelay;
}

// The primitives whose text follows their models and options.
bool dl_HasText(int type) { return type == kTypeConstraint || type == kTypeLogicExp || type == kTypePinDelay; }

// The shape of a line's parts from its type and parameters; 0 or a message id.
int dl_Describe(int type, const std::vector<int>& p, Primitive& out) {
    const ComponentType* row = GetComponentType(type);
    const uint32_t flags = row->digitalFlags;
    // The count comes last in the parameters, so "(2,4)" on an array gives 4 gates. Types without
    // the flag make one part.
    const int gates = (flags & kLastIsGateCount) && !p.empty() ? p.back() : 1;
    out.type = type;
    if (flags & kArrayOfBase) {
        out.type = row->classCode;  // the plain gate the array repeats
        const ComponentType* base = GetComponentType(out.type);
        out.parts = gates;
        out.layout = kGateArray;
        // Model type 23 is what marks a gate with an enable pin, here for the base gate and below
        // for a single gate.
        out.enable = base->modelType == 23;
        const uint32_t baseFlags = base->digitalFlags;
        // The base gate's flags fix one or two inputs. Otherwise the inputs come from the first
        // parameter, which needs two parameters, since a lone one is already the gate count; with
        // just one, inputs becomes 0 and is refused below.
        out.inputs = (baseFlags & kDigOneInput) ? 1 : (baseFlags & kDigTwoInputs) ? 2 : (p.size() > 1 ? p[0] : 0);
        // Each part carries its own enable pin and output: a gate with 2 inputs has 3 pins, or 4
        // with an enable. The line still names the enable once, and dl_WordOfPin gives that word
        // to each part.
        out.partPins = out.inputs + (out.enable ? 1 : 0) + 1;
        out.data1 = (baseFlags & kDigDataInputs) ? out.inputs : 0;
        if (gates < 1) return kMsgIllegalGateCount;
        if (out.inputs < 1) return kMsgIllegalPinCount;
        return 0;
    }
    switch (type) {
    case 74: case 75: case 76: case 77:  // AO, OA, AOI, OAI: inputs per group, groups
        // Both factors must be at least 1. With "(3,2)" there are 2 groups of 3 inputs, so the
        // part has 6 inputs and 7 pins, the last being the output.
        if (p.size() < 2 || p[0] < 1 || p[1] < 1) return kMsgIllegalPinCount;
        out.inputs = p[0] * p[1];
        out.partPins = out.inputs + 1;
        out.data1 = p[0];
        out.data2 = p[1];
        return 0;
    case 94: case 95: case 96: case 97:  // flip-flops and latches: count
        out.parts = gates;
        out.partPins = row->pinCount;
        // The pin count comes from the type's row and includes the three pins whose words are
        // shared by all elements of the line.
        out.layout = kFlipFlops;
        return gates < 1 ? kMsgIllegalGateCount : 0;
    case 98: case 99:  // pull-ups and pull-downs: count
        out.parts = gates;
        out.partPins = 1;
        out.layout = kPulls;
        return gates < 1 ? kMsgIllegalGateCount : 0;
    case kTypeStim:  // outputs, format digits
        // Two parameters are required although only the first shapes the part.
        // ReadDigitalPrimitiveLine later takes parameters[1] as the format digits and relies on
        // this check.
        if (p.size() < 2 || p[0] < 1) return kMsgIllegalPinCount;
        out.partPins = out.data1 = p[0];
        return 0;
    case kTypeConstraint:  // pins, all inputs
        if (p.empty() || p[0] < 1) return kMsgIllegalPinCount;
        out.partPins = out.data1 = p[0];
        return 0;
    case kTypeLogicExp:  // inputs, outputs
        if (p.size() < 2 || p[0] < 0 || p[1] < 1) return kMsgIllegalPinCount;
        out.data1 = p[0];
        out.partPins = p[0] + p[1];
        return 0;
    case kTypePinDelay:  // paths, enables, references
        if (p.size() < 3 || p[0] < 1) return kMsgIllegalPinCount;
        out.data1 = p[0];
        out.data2 = p[1];
        // Each path has an input and an output pin, hence the factor 2. For "(2,1,3)" the part has
        // 2 * 2 + 1 + 3 = 8 pins.
        out.partPins = 2 * p[0] + p[1] + p[2];
        return 0;
    case kTypeFstim:  // outputs
        if (p.empty() || p[0] < 1) return kMsgIllegalPinCount;
        out.partPins = out.data1 = p[0];
        return 0;
    case kTypeAdc: case kTypeDac:
        // The width must lie between 1 and 30. A width of 8 gives an ADC 14 pins and a DAC 11.
        if (p.empty() || p[0] < 1 || p[0] > 30) return kMsgIllegalPinCount;
        out.data1 = p[0];
        out.partPins = p[0] + (type == kTypeAdc ? 6 : 3);
        return 0;
    default: break;
    }
    if (type >= kTypeFirstPla && type <= kTypeLastPla) {  // inputs, outputs
        if (p.size() < 2 || p[0] < 1 || p[1] < 1) return kMsgIllegalPinCount;
        out.data1 = p[0];
        out.data2 = p[1];
        out.partPins = p[0] + p[1];
        return 0;
    }
    // A type with a fixed pin count needs no parameters for its shape; the ones that reach the
    // code below take their size from the line.
    if (row->pinCount > 0) {
        out.partPins = row->pinCount;
        return 0;
    }
    // AND, NAND, OR, NOR and their three-state forms: inputs.
    if (p.empty() || p[0] < 1) return kMsgIllegalPinCount;
    // For a single gate the input count is also stored as data1, so it takes part in the search
    // for a definition to share.
    out.inputs = out.data1 = p[0];
    out.enable = row->modelType == 23;
    out.partPins = p[0] + (out.enable ? 1 : 0) + 1;
    return 0;
}

// A definition of the type for parts of this many pins and parameters,
// shared by the lines that need the same.
// LOGICEXP, PINDLY and CONSTRAINT lines pass their node words as
// `pinWords`: their texts name the pins so, so each such line has a
// definition of its own whose pins carry the words and their kinds.
ComponentDef* dl_Definition(CCTDoc* document, const Primitive& shape, const std::vector<std::string>* pinWords = nullptr) {
    // The reader state owns the definitions, and its list is what lets later lines find and share
    // them. A null result, whether from a missing state or row or from pins that cannot be set up,
    // is turned into kResultNoMemory by the caller.
    SpiceReaderState* reader = GetSpiceReader(document);
    const ComponentType* row = GetComponentType(shape.type);
    if (!reader || !row) return nullptr;
    // Sharing needs the same type, pin count, data1 and data2. The data values matter because pin
    // counts alone are ambiguous: arrays with 2 inputs and 3 outputs, or 3 inputs and 2 outputs,
    // both have 5 pins. Lines with pin words skip the match, since their words differ from line to
    // line.
    for (const std::unique_ptr<ComponentDef>& d : reader->definitions)
        if (!pinWords && d->type == shape.type && d->pinCount == shape.partPins && d->data1 == shape.data1 &&
            d->data2 == shape.data2)
            return d.get();
    auto definition = std::make_unique<ComponentDef>();
    definition->type = shape.type;
    definition->mask |= kDefPurgeMark;
    definition->data1 = static_cast<int16_t>(shape.data1);
    definition->data2 = static_cast<int16_t>(shape.data2);
    // The counter moves on with each new definition, which keeps the generated names apart: a
    // prefix of "U" and a counter of 5 give "U5$".
    const std::string name = std::string(row->prefix) + std::to_string(reader->definitionCounter++) + "$";
    definition->SetName(name.c_str());
    if (definition->ResizePins(shape.partPins)) return nullptr;
    // Without pin words the loop does not run, and the pins stay as ResizePins left them.
    for (int pin = 0; pinWords && pin < shape.partPins && static_cast<size_t>(pin) < pinWords->size(); ++pin) {
        const int p = shape.data1, e = shape.data2;
        char kind = 'i';
        if (shape.type == kTypeLogicExp) kind = pin < p ? 'i' : 'o';
        // The pins run inputs, enables, references, outputs. With 2 paths, 1 enable and 3
        // references (8 pins), pins 0 and 1 are 'i', pin 2 is 'e', pins 3 to 5 are 'r', and pins 6
        // and 7 are 'o'.
        if (shape.type == kTypePinDelay) kind = pin < p ? 'i' : pin < p + e ? 'e' : pin < shape.partPins - p ? 'r' : 'o';
        if (definition->SetPin(pin, kind, (*pinWords)[static_cast<size_t>(pin)].c_str(), nullptr)) return nullptr;
    }
    reader->definitions.push_back(std::move(definition));
    // The list holds unique_ptrs, so this pointer stays good when the list grows and the parts can
    // keep using it.
    return reader->definitions.back().get();
}

// Node words of the line: how many the shape takes.
int dl_NodeWordCount(const Primitive& s) {
    // These counts must agree with dl_WordOfPin, whose results index the words read. Four gates of
    // 2 inputs take 4 * 3 = 12 words, or 13 with the shared enable.
    switch (s.layout) {
    case kGateArray: return s.parts * (s.inputs + 1) + (s.enable ? 1 : 0);
    case kFlipFlops: return 3 + s.parts * (s.partPins - 3);
    case kPulls: return s.parts;
    default: return s.partPins;
    }
}

// The word each pin of part `k` takes.
int dl_WordOfPin(const Primitive& s, int k, int pin) {
    // For 4 gates of 2 inputs with an enable, words 0 to 7 are inputs, word 8 is the enable and
    // words 9 to 12 are outputs. Part 1 thus takes words 2, 3, 8 and 10.
    switch (s.layout) {
    case kGateArray:
        if (pin < s.inputs) return k * s.inputs + pin;
        if (s.enable && pin == s.inputs) return s.parts * s.inputs;
        return s.parts * s.inputs + (s.enable ? 1 : 0) + k;
    case kFlipFlops:
        if (pin < 3) return pin;
        // The words are grouped by pin, not by element. With 2 elements, pin 4 of element 1 takes
        // word 3 + 1 * 2 + 1 = 6.
        return 3 + (pin - 3) * s.parts + k;
    case kPulls: return k;
    default: return pin;
    }
}

// Reads "KEYWORD=value" options in passes; the cursor stops at the first
// word that starts none. 0 or 15055.
int dl_ReadOptions(SpiceStatementContext& context, const char* statement, const char*& cursor,
                   const std::vector<SchematicObject*>& parts, bool takesDelay) {
    for (;;) {
        // The word that ends the options belongs to whoever reads next, so the cursor goes back to
        // it before returning.
        const char* before = cursor;
        const std::string word = dl_Next(cursor);
        int attribute = 0;
        if (word == "IO_LEVEL") attribute = kAttrIoLevel;
        else if (word == "MNTYMXDLY" && takesDelay) attribute = kAttrMntymxdly;
        if (!attribute) {
            cursor = before;
            return 0;
        }
        if (dl_Next(cursor) != "=") return dl_FailNoEquals(context, statement, word);
        const std::string value = dl_Next(cursor);
        if (value.empty()) return dl_Fail(context, statement, kMsgExpecting, "value");
        // An option applies to the whole line, so each part made from it gets the same value.
        for (SchematicObject* part : parts)
            if (!SetDeckAttribute(context.document, part, attribute, value.c_str(), true)) return kResultNoMemory;
    }
}

// Judges an item by its first character alone. An empty item fails, which is how a line that ends
// too early is noticed.
bool dl_IsNodeWord(const std::string& word) { return !word.empty() && (IsSpiceWordChar(word[0]) || word[0] == '['); }

// The file name after FILE=: a path is not a word of the line, so it is
// taken as written, up to a blank (or between double quotes), and found
// beside the deck first.
int dl_ReadFileValue(SpiceStatementContext& context, const char* statement, const char*& cursor, SchematicObject* part) {
    std::string value;
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    // Quotes let a path contain blanks: FILE="my file.dat" gives my file.dat. If the closing quote
    // is missing, the name runs to the end of the statement.
    const bool quoted = *cursor == '"';
    if (quoted) ++cursor;
    while (*cursor && (quoted ? *cursor != '"' : (*cursor != ' ' && *cursor != '\t'))) value.push_back(*cursor++);
    if (quoted && *cursor == '"') ++cursor;
    if (value.empty()) return dl_Fail(context, statement, kMsgExpecting, "file name");
    value = ResolveSpiceFileName(context, value);
    if (!SetDeckAttribute(context.document, part, kAttrFile, value.c_str(), true)) return kResultNoMemory;
    return 0;
}

// A programmable array's FILE=name and DATA=radix$digits$, among its
// IO_LEVEL and MNTYMXDLY options.
int dl_ReadPlaProgram(SpiceStatementContext& context, const char* statement, const char*& cursor,
                      const std::vector<SchematicObject*>& parts) {
    for (;;) {
        // Options are read again on each pass, so IO_LEVEL and MNTYMXDLY may stand before, between
        // or after FILE and DATA.
        if (int rc = dl_ReadOptions(context, statement, cursor, parts, true)) return rc;
        const char* before = cursor;
        const std::string word = dl_Next(cursor);
        if (word != "FILE" && word != "DATA") {
            cursor = before;
            return 0;
        }
        if (dl_Next(cursor) != "=") return dl_FailNoEquals(context, statement, word);
        if (word == "FILE") {
            // A programmable array makes one part per line, so its file and data go to parts[0].
            if (int rc = dl_ReadFileValue(context, statement, cursor, parts[0])) return rc;
            continue;
        }
        // The digits run from the radix letter to the second '$' (or the end
        // of the statement), blanks and all.
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        std::string value;
        int signs = 0;
        // Both '$' signs are kept in the value: B$01 10$ is stored complete, with the radix letter
        // and the blank. Reading by character matters here, because dl_Next would split the digits
        // at blanks.
        while (*cursor && signs < 2) {
            if (*cursor == '$') ++signs;
            value.push_back(*cursor++);
        }
        // One '$' is enough, since the end of the statement may stand in for the second; without
        // any, there is no sign of where the digits start.
        if (signs < 1) return dl_Fail(context, statement, kMsgExpecting, "$");
        if (!SetDeckAttribute(context.document, parts[0], kAttrData, value.c_str(), true)) return kResultNoMemory;
    }
}

// An FSTIM line ends in FILE=name and optionally SIGNAMES= followed by the
// signal of each pin in pin order.
int dl_ReadStimulusFile(SpiceStatementContext& context, const char* statement, const char*& cursor,
                        SchematicObject* part) {
    for (;;) {
        const std::string word = dl_Next(cursor);
        if (word.empty()) break;
        if (word != "FILE" && word != "SIGNAMES") return dl_Fail(context, statement, kMsgExtraText, word.c_str());
        if (dl_Next(cursor) != "=") return dl_FailNoEquals(context, statement, word);
        std::string value;
        if (word == "FILE") {
            if (int rc = dl_ReadFileValue(context, statement, cursor, part)) return rc;
            continue;
        }
        // The cursor moves past a name only once it is accepted. With SIGNAMES=A B FILE=x the
        // value becomes "A B" and the cursor stays before FILE for the outer loop, so FILE cannot
        // be used as a signal name here.
        for (const char* peek = cursor;; peek = cursor) {
            const std::string name = dl_Next(peek);
            if (!dl_IsNodeWord(name) || name == "FILE") break;
            cursor = peek;
            value += (value.empty() ? "" : " ") + name;
        }
        if (!SetDeckAttribute(context.document, part, kAttrSignames, value.c_str(), true)) return kResultNoMemory;
    }
    // FILE and SIGNAMES may come in either order, so a missing file name can be told only after
    // the whole line is read.
    if (!GetAttributeText(part, kAttrFile)) return dl_Fail(context, statement, kMsgExpecting, "FILE");
    return 0;
}

// A STIM line ends in its format (the second parameter), optional
// TIMESTEP=value and SEED=value, and the program, kept as written for the stimulus compiler.
int dl_ReadStimulusProgram(SpiceStatementContext& context, const char* statement, const char*& cursor,
                           SchematicObject* part, int formatDigits) {
    const std::string format = std::to_string(formatDigits);
    if (!SetDeckAttribute(context.document, part, kAttrFormat, format.c_str(), true)) return kResultNoMemory;
    for (;;) {
        const char* before = cursor;
        const std::string word = dl_Next(cursor);
        // The first word that is neither keyword starts the program, so both options must stand
        // before it.
        const int attribute = word == "TIMESTEP" ? kAttrTimestep : word == "SEED" ? kAttrStimulusSeed : 0;
        if (!attribute) {
            cursor = before;
            break;
        }
        if (dl_Next(cursor) != "=") return dl_FailNoEquals(context, statement, word);
        const std::string value = dl_Next(cursor);
        if (value.empty()) return dl_Fail(context, statement, kMsgExpecting, "value");
        if (!SetDeckAttribute(context.document, part, attribute, value.c_str(), true)) return kResultNoMemory;
    }
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    if (!SetDeckAttribute(context.document, part, kAttrCommand, cursor, true)) return kResultNoMemory;
    // The program takes all that is left, so the cursor is moved to the end of the statement.
    cursor += std::char_traits<char>::length(cursor);
    return 0;
}

}  // namespace

// The order of the steps is fixed by the line: type, parameters, power and ground, node words,
// models, options, then the text or program of the types that have one. Each helper leaves the
// cursor at the first item it does not take. A non-zero result ends the reading at once, and parts
// already created are not removed here.
int ReadDigitalPrimitiveLine(SpiceStatementContext& context, char* statement) {
    const char* cursor = statement;
    const std::string name = dl_Next(cursor);
    const std::string keyword = dl_Next(cursor);
    int type = -1;
    // Only rows whose prefix is exactly "U" and whose name is not empty are compared, and the
    // first match ends the search.
    for (int t = 0; t < kComponentTypeCount && type < 0; ++t) {
        const ComponentType* row = GetComponentType(t);
        if (row && row->prefix[0] == 'U' && row->prefix[1] == 0 && row->name[0] && keyword == row->name) type = t;
    }
    if (type < 0) return dl_Fail(context, statement, kMsgUnknownComponent, keyword.c_str());
    if (!dl_Supported(type)) return dl_Fail(context, statement, kResultNotBuilt, name.c_str());
    const ComponentType* row = GetComponentType(type);
    // The flags say how many numbers the parentheses hold. With no flag set, no group is read and
    // the next item is already the power node.
    const int count = (row->digitalFlags & kThreeParameters)  ? 3
                      : (row->digitalFlags & kTwoParameters)  ? 2
                      : (row->digitalFlags & kOneParameter)   ? 1
                                                              : 0;
    std::vector<int> parameters;
    if (count > 0) {
        if (int rc = dl_ReadParameters(context, statement, cursor, count, parameters)) return rc;
    }
    Primitive shape;
    // dl_Describe has no context to report with, so it returns a message id, which is shown here.
    if (int id = dl_Describe(type, parameters, shape)) return dl_Fail(context, statement, id);
    const std::string power = dl_Next(cursor);
    const std::string ground = dl_Next(cursor);
    if (!dl_IsNodeWord(power) || !dl_IsNodeWord(ground)) return dl_Fail(context, statement, kMsgMissingNodes);
    // All node words are read before the first part is created, so a line with too few of them
    // makes no parts.
    std::vector<std::string> words;
    const int wordCount = dl_NodeWordCount(shape);
    for (int k = 0; k < wordCount; ++k) {
        const std::string word = dl_Next(cursor);
        if (!dl_IsNodeWord(word)) return dl_Fail(context, statement, kMsgMissingNodes);
        words.push_back(word);
    }
    ComponentDef* definition = dl_Definition(context.document, shape, dl_HasText(type) ? &words : nullptr);
    if (!definition) return kResultNoMemory;
    const bool analogPins = type == kTypeAdc || type == kTypeDac;
    std::vector<SchematicObject*> parts;
    for (int k = 0; k < shape.parts; ++k) {
        // The first part keeps the line's name and the others get a number: a line U1 with 3 gates
        // makes U1, U1__1 and U1__2.
        const std::string partName = k == 0 ? name : name + "__" + std::to_string(k);
        SchematicObject* part = nullptr;
        if (int rc = CreateSpicePartOfDefinition(context, partName, definition, &part)) return rc;
        // Power and ground are kept as attributes on each part instead of being assigned to pins,
        // so they do not count in partPins.
        if (!SetDeckAttribute(context.document, part, kAttrPowerNode, power.c_str(), true) ||
            !SetDeckAttribute(context.document, part, kAttrGroundNode, ground.c_str(), true))
            return kResultNoMemory;
        for (int pin = 0; pin < shape.partPins; ++pin) {
            const std::string& word = words[static_cast<size_t>(dl_WordOfPin(shape, k, pin))];
            const bool digitalPin = !analogPins || pin >= 3;  // converters: three analog pins first
            // Node 0 is refused on digital pins but may be used on the first three pins of a
            // converter.
            if (digitalPin && word == "0") return dl_Fail(context, statement, kMsgZeroDigitalNode);
            if (int rc = AssignPinNode(context, part, word, pin)) return rc;
        }
        parts.push_back(part);
    }
    // A text begins with a section keyword, which is no model.
    auto section = [&](const std::string& word, const char* after) {
        return dl_HasText(type) && (word.find(':') != std::string::npos || std::string_view(after).substr(0, 1) == ":");
    };
    if (row->modelType != -1) {
        // The timing model comes first and the I/O model second, so a single name is taken as the
        // timing model. The loop stops at the first word that is no model.
        for (int attribute : {kAttrTimingModel, kAttrIoModel}) {
            const char* before = cursor;
            const std::string word = dl_Next(cursor);
            const char* peek = cursor;
            // A word followed by "=" is an option such as IO_LEVEL, so the cursor is put back for
            // dl_ReadOptions. The peek uses a copy, so an accepted model does not swallow the item
            // after it.
            if (!dl_IsNodeWord(word) || section(word, cursor) || dl_Next(peek) == "=") {
                cursor = before;
                break;
            }
            for (SchematicObject* part : parts)
                if (!SetDeckAttribute(context.document, part, attribute, word.c_str(), true)) return kResultNoMemory;
        }
    } else {
        // A type whose row has model type -1 takes no timing model, so its one optional name is
        // the I/O model.
        const char* before = cursor;
        const std::string word = dl_Next(cursor);
        const char* peek = cursor;
        if (dl_IsNodeWord(word) && !section(word, cursor) && dl_Next(peek) != "=") {
            for (SchematicObject* part : parts)
                if (!SetDeckAttribute(context.document, part, kAttrIoModel, word.c_str(), true)) return kResultNoMemory;
        } else {
            cursor = before;
        }
    }
    // Pull-ups and pull-downs take no MNTYMXDLY; on their lines the word is left unread and ends
    // up reported as extra text.
    if (int rc = dl_ReadOptions(context, statement, cursor, parts, type != 98 && type != 99)) return rc;
    if (type >= kTypeFirstPla && type <= kTypeLastPla) {
        if (int rc = dl_ReadPlaProgram(context, statement, cursor, parts)) return rc;
    }
    if (dl_HasText(type)) {
        // The text, kept as written for the digital build, without one
        // enclosing pair of parentheses.
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        std::string text = cursor;
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        if (type != kTypeConstraint && text.size() >= 2 && text.front() == '(' && text.back() == ')')
            text = text.substr(1, text.size() - 2);
        const int attribute = type == kTypeLogicExp ? kAttrLogic : type == kTypePinDelay ? kAttrPinDelay : kAttrConstraint;
        if (!SetDeckAttribute(context.document, parts[0], attribute, text.c_str(), true)) return kResultNoMemory;
        return 0;
    }
    // parameters[1] exists here because dl_Describe refuses a kTypeStim line with fewer than two
    // parameters.
    if (type == kTypeStim) return dl_ReadStimulusProgram(context, statement, cursor, parts[0], parameters[1]);
    if (type == kTypeFstim) return dl_ReadStimulusFile(context, statement, cursor, parts[0]);
    const std::string extra = dl_Next(cursor);
    if (!extra.empty()) return dl_Fail(context, statement, kMsgExtraText, extra.c_str());
    return 0;
}

namespace {

// N and O lines: analog node words, the model, DGTLNET=net and the I/O model.
int dl_ReadInterfaceLine(SpiceStatementContext& context, char* statement, int type, int analogNodes) {
    const char* cursor = statement;
    const std::string name = dl_Next(cursor);
    std::vector<std::string> nodes;
    // The nodes, model and net are checked before the part is created, so a line that fails one of
    // these checks leaves no part behind.
    for (int k = 0; k < analogNodes; ++k) {
        const std::string word = dl_Next(cursor);
        if (!dl_IsNodeWord(word)) return dl_Fail(context, statement, kMsgMissingNodes);
        nodes.push_back(word);
    }
    const std::string model = dl_Next(cursor);
    if (!dl_IsNodeWord(model)) return dl_Fail(context, statement, kMsgExpecting, "model");
    const std::string keyword = dl_Next(cursor);
    if (keyword != "DGTLNET") {
        RecordSpiceSourceLocation(context);
        const std::string rows = SpiceStatementRows(context, statement);
        return ReportCompilerMessage(nullptr, context.scope, rows.c_str(), kMsgExpectingFound, "DGTLNET",
                                     keyword.empty() ? "nothing" : keyword.c_str());
    }
    if (dl_Next(cursor) != "=") return dl_FailNoEquals(context, statement, "DGTLNET");
    const std::string net = dl_Next(cursor);
    if (!dl_IsNodeWord(net)) return dl_Fail(context, statement, kMsgMissingNodes);
    if (net == "0") return dl_Fail(context, statement, kMsgZeroDigitalNode);
    SchematicObject* part = nullptr;
    if (int rc = CreateSpicePart(context, name, type, &part)) return rc;
    for (int k = 0; k < analogNodes; ++k)
        if (int rc = AssignPinNode(context, part, nodes[static_cast<size_t>(k)], k)) return rc;
    // The digital net takes the pin after the analog ones: pin 3 on an N line, pin 2 on an O line.
    if (int rc = AssignPinNode(context, part, net, analogNodes)) return rc;
    if (!SetDeckAttribute(context.document, part, kAttrModel, model.c_str(), true)) return kResultNoMemory;
    const std::string io = dl_Next(cursor);
    if (!io.empty() && !SetDeckAttribute(context.document, part, kAttrIoModel, io.c_str(), true))
        return kResultNoMemory;
    std::string extra = dl_Next(cursor);
    // An input device may name the state its digital net starts in.
    if (type == kTypeN && extra == "IS") {
        if (dl_Next(cursor) != "=") return dl_FailNoEquals(context, statement, "IS");
        const std::string state = dl_Next(cursor);
        if (!state.empty() && !SetDeckAttribute(context.document, part, kAttrInitialState, state.c_str(), true))
            return kResultNoMemory;
        extra = dl_Next(cursor);
    }
    if (!extra.empty()) return dl_Fail(context, statement, kMsgExtraText, extra.c_str());
    return 0;
}

}  // namespace

int ReadDigitalInputLine(SpiceStatementContext& context, char* statement) {
    return dl_ReadInterfaceLine(context, statement, kTypeN, 3);
}

int ReadDigitalOutputLine(SpiceStatementContext& context, char* statement) {
    return dl_ReadInterfaceLine(context, statement, kTypeO, 2);
}

int NumberAnalogDigitalNodes(CCTDoc* document) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) return kResultNoMemory;
    // Aliases are resolved before the classes are gathered, because the class is decided for each
    // node number found on the pins.
    if (int rc = ResolveNodeAliases(document)) return rc;
    std::vector<SchematicObject*> parts;
    bool digital = false;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        // Only parts with a definition and pin nodes that are not skipped count. Macro and
        // subcircuit parts are left out below, so their pins neither decide a node's class nor get
        // renumbered here.
        if (part->objectKind != kObjectComponent || !part->definition || !part->pinNodes || IsPartSkipped(part))
            continue;
        const ComponentType* row = GetComponentType(part->definition->type);
        if (!row || part->definition->type == kTypeMacro || part->definition->type == kTypeSubckt) continue;
        parts.push_back(part);
        digital |= row->digital == 1;
    }
    // A circuit without digital parts keeps the node numbers it has, and the counts below are not
    // set here.
    if (!digital) return 0;
    // The class of each old node: the first pin that uses it decides. A node
    // that joins pins of both classes needs an interface between them; none
    // is generated yet, and taking one class would cut the other pins off.
    std::unordered_map<int32_t, bool> isDigital;
    for (SchematicObject* part : parts)
        for (int pin = 0; pin < part->pinCount; ++pin) {
            const int32_t node = part->pinNodes[pin];
            // Zero and negative numbers stay outside both numberings; the loops below pass over
            // them in the same way.
            if (node <= 0) continue;
            const bool digitalPin = IsDigitalPin(part, pin) == 1;
            // emplace leaves an existing entry alone, so the class from the first pin stays and
            // later pins are compared with it.
            const auto [at, added] = isDigital.emplace(node, digitalPin);
            if (!added && at->second != digitalPin) {
                std::string name = std::to_string(node);
                for (const NodeNameEntry& entry : document->build.nodeNames)
                    if (entry.node == node) {
                        name = entry.name;
                        break;
                    }
                ReportCompilerMessage(part, PartScope(part), nullptr, kMsgMixedNode, name.c_str());
                // The return comes before any renumbering, so after this error the pins still hold
                // the numbers they had.
                return kResultShown;
            }
        }
    // Numbers in node order, so that renumbering keeps the analog order.
    std::vector<int32_t> old;
    old.reserve(isDigital.size());
    for (const auto& entry : isDigital) old.push_back(entry.first);
    std::sort(old.begin(), old.end());
    std::unordered_map<int32_t, int32_t> renumbered;
    int32_t analog = 0, digitalCount = 0;
    // Each class counts from 1 on its own. If nodes 1 and 3 are analog and 2 and 4 digital, 1 and
    // 3 become analog 1 and 2, while 2 and 4 become digital 1 and 2. A number alone no longer
    // identifies a node; its class is needed too.
    for (int32_t node : old) renumbered[node] = isDigital[node] ? ++digitalCount : ++analog;
    for (SchematicObject* part : parts)
        for (int pin = 0; pin < part->pinCount; ++pin) {
            // The reference writes the new number into the part itself. Both maps are keyed by old
            // numbers, so a pin must be translated just once.
            int32_t& node = part->pinNodes[pin];
            if (node <= 0) continue;
            node = (IsDigitalPin(part, pin) == 1) == isDigital[node] ? renumbered[node] : 0;
        }
    for (NodeNameEntry& entry : document->build.nodeNames) {
        if (entry.node <= 0) continue;
        const auto found = renumbered.find(entry.node);
        if (found == renumbered.end()) {
            entry.node = -1;  // a name no pin uses
            continue;
        }
        // The class is looked up by the old number, so this must come before entry.node is
        // replaced. The kind then tells digital node 1 from analog node 1.
        if (isDigital[entry.node]) entry.kind = 1;
        entry.node = found->second;
    }
    compiled->analogNodeCount = analog;
    compiled->digitalNodeCount = digitalCount;
    compiled->hasDigitalParts = true;
    // One slot more than there are digital nodes lets their numbers, which start at 1, index the
    // table directly.
    compiled->digitalStates.assign(static_cast<size_t>(digitalCount) + 1, 508);  // X at strength 63
    compiled->shownDigitalStates.assign(static_cast<size_t>(digitalCount) + 1, 508);
    compiled->shownDigitalStates[0] = -1;
    compiled->totalNodeCount = analog + digitalCount;
    // The highest node covers analog numbers alone; the digital ones are found in digitalNodeCount
    // and, added to the analog ones, in totalNodeCount.
    document->build.highestNode = analog;
    return 0;
}
