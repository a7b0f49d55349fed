/*
 * Reads the device lines of a SPICE deck and makes a schematic part from each. A line reader takes
 * the name and node words off the line, has the part created, gives its pins node numbers through
 * AssignNode and stores the rest of the line as model and value attributes. They share the
 * document's SpiceReaderState, which holds the definitions, the node counter and the rows that tie
 * parts to statements, so the reader must exist first, and for nodes the compile session and the
 * compiled circuit too. Whether a transistor is an N or a P type is left open, and
 * ResolvePartPolarities settles it once the .MODEL statements are known.
 */
#include "compiler/spicedevices.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/devicekind.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "compiler/transistors.h"
#include "core/chars.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr int kSdMsgMissingNodes = 10908;
constexpr int kSdMsgExpecting = 11900;
// Attribute ids that ReadCouplingLine fills for a K line.
constexpr int kSdAttrInductors = 21;
constexpr int kSdAttrCoupling = 22;
// Component types of the generic device letters without a name of their own.
constexpr int kSdTypeFIofI = 51;
constexpr int kSdTypeVSwitch = 115;

bool sd_IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

const char* sd_SkipBlanks(const char* p) {
    while (sd_IsBlank(*p)) ++p;
    return p;
}

// The next item of a device line: a braced or parenthesised group whole, a
// bracketed node name, a run of word characters, or one other mark. Empty at
// the end of the statement.
std::string sd_NextItem(const char*& cursor) {
    // Moves the cursor past the item it returns, which is why callers that only want to look keep
    // a copy and put it back. "Q1 [out] {x+1}" gives "Q1", "[out]" and "{x+1}".
    const char* p = sd_SkipBlanks(cursor);
    const char* start = p;
    if (*p == '{' || *p == '(') {
        p = SkipBracketGroup(p, *p, *p == '{' ? '}' : ')');
    } else if (*p == '[') {
        while (*p && !sd_IsBlank(*p) && *p != ']') ++p;
        // A blank also ends a bracketed name, so "[a b]" comes out as "[a", which AssignNode
        // refuses for its missing "]".
        if (*p == ']') ++p;
    } else if (IsSpiceWordChar(*p)) {
        while (IsSpiceWordChar(*p)) ++p;
    } else if (*p) {
        // Any other mark is an item of one character, so "=" comes back alone.
        ++p;
    }
    cursor = p;
    return std::string(start, p);
}

// A group in parentheses does not count, nor does a mark such as "=".
bool sd_IsWordOrGroup(const std::string& item) { return !item.empty() && (IsSpiceWordChar(item[0]) || item[0] == '{'); }

std::string sd_Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // plain char may hold for letters beyond ASCII.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A message about a part shows the statement the part comes from.
int sd_PartMessage(SpiceStatementContext& context, SchematicObject* part, int id, const char* argument) {
    SpiceReaderState* reader = GetSpiceReader(context.document);
    const char* statement = reader ? reader->statement.c_str() : "";
    return ReportSpiceStatementMessage(context, statement, id, argument, part);
}

// Tells whether a name has a character that the node index has no place for. AssignNode then
// compares the names one by one.
bool sd_NameOutsideIndexAlphabet(const std::string& name) {
    for (char c : name)
        if (NameAlphabetIndex(c) < 0) return true;
    return false;
}

// Up to `count` node words at the cursor; a mark that cannot be a node ends
// them early (the cursor stays before it).
std::vector<std::string> sd_ReadNodeWords(const char*& cursor, int count) {
    std::vector<std::string> words;
    // The clamp limits the memory set aside, not the words read; a negative count reads none.
    words.reserve(static_cast<size_t>(std::clamp(count, 0, 64)));  // one allocation a device line
    for (int pin = 0; pin < count; ++pin) {
        const char* before = cursor;
        std::string word = sd_NextItem(cursor);
        if (word.empty() || (!IsSpiceWordChar(word[0]) && word[0] != '[')) {
            cursor = before;
            break;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// The part of a device line with its name and node words already read; a
// missing node is reported after the part is made, naming it.
int sd_MakePartWithNodes(SpiceStatementContext& context, const std::string& name, const std::vector<std::string>& nodes,
                         int componentType, int nodeCount, SchematicObject** out) {
    // Pins without a word are given an empty one, which AssignPinNode turns into the message: for
    // "R1 1" with two nodes, pin 0 gets its number and pin 1 reports R1. *out is set only when all
    // the pins were assigned.
    SchematicObject* part = nullptr;
    int rc = CreateSpicePart(context, name, componentType, &part);
    if (rc) return rc;
    for (int pin = 0; pin < nodeCount; ++pin) {
        rc = AssignPinNode(context, part, pin < static_cast<int>(nodes.size()) ? nodes[static_cast<size_t>(pin)] : "",
                           pin);
        if (rc) return rc;
    }
    *out = part;
    return 0;
}

// The name, the part and its nodes of a device line; `cursor` ends after the
// last node word.
int sd_ReadPartAndNodes(SpiceStatementContext& context, const char* statement, int componentType, int nodeCount,
                        const char*& cursor, SchematicObject** out) {
    // A node count of 0 reads the name alone, as the coupling line needs.
    cursor = statement;
    const std::string name = sd_NextItem(cursor);
    const std::vector<std::string> nodes = sd_ReadNodeWords(cursor, nodeCount);
    return sd_MakePartWithNodes(context, name, nodes, componentType, nodeCount, out);
}

bool sd_AllDigits(const std::string& word) {
    // No item at all is not a number; without this test the end of a line would pass as one.
    if (word.empty()) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

// The component type and node count of a generic device letter; false for
// letters that are not generic devices.
bool sd_GenericDeviceType(char letter, int* type, int* nodeCount) {
    // The registered kinds are asked first, and the table below serves the letters they do not
    // cover. The letter must be a capital. A kind with spiceNodes 0 is passed over even when its
    // letter fits.
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        if (facts.letter != letter || facts.spiceNodes == 0) continue;
        *type = facts.componentTypes[0];
        *nodeCount = facts.spiceNodes;
        return true;
    }
    struct Row {
        char letter;
        int type;
        int nodes;
    };
    static constexpr Row kRows[] = {
        {'F', kSdTypeFIofI, 2},   {'H', kTypeHVofI, 2},  {'I', kTypeISpice, 2},
        {'S', kSdTypeVSwitch, 4}, {'V', kTypeVSpice, 2},
    };
    for (const Row& row : kRows)
        if (row.letter == letter) {
            *type = row.type;
            *nodeCount = row.nodes;
            return true;
        }
    return false;
}

// A SPICE line cannot tell an N from a P device: these types wait for their
// model after the read. The kind whose first type is an N type served by
// models of either polarity.
const DeviceKind* sd_PolarityKind(int type) {
    // The second model type is the one of the opposite polarity. A type that is not first in its
    // kind's list gives null, so a part that is already the P type of the kind is left as it is.
    const DeviceKind* kind = FindDeviceKindOfType(type);
    return kind && kind->Facts().modelTypes[1] != 0 && kind->Facts().componentTypes[0] == type ? kind : nullptr;
}

bool sd_PolarityFromModel(int type) { return type == kTypeNpn4 || sd_PolarityKind(type); }

}  // namespace

std::string NextDeviceLineItem(const char*& cursor) { return sd_NextItem(cursor); }

// ---- definitions and parts ---------------------------------------------------------------------------

ComponentDef* GetComponentDefForType(CCTDoc* document, int componentType) {
    // All parts of one component type share one definition, made at the first request. The reader
    // owns it through a unique_ptr, so the pointer stays good while the list grows. Null means no
    // reader, an unknown type or no memory.
    SpiceReaderState* reader = GetSpiceReader(document);
    const ComponentType* row = GetComponentType(componentType);
    if (!reader || !row) return nullptr;
    for (const std::unique_ptr<ComponentDef>& definition : reader->definitions)
        if (definition->type == componentType) return definition.get();
    auto definition = std::make_unique<ComponentDef>();
    definition->type = componentType;
    definition->mask |= kDefPurgeMark;
    // The counter runs on across all types, so no two definitions get the same number: prefix "R"
    // with the counter at 3 gives "R3$".
    const std::string name = std::string(row->prefix) + std::to_string(reader->definitionCounter++) + "$";
    definition->SetName(name.c_str());
    if (row->pinCount > 0 && definition->ResizePins(row->pinCount)) return nullptr;
    reader->definitions.push_back(std::move(definition));
    return reader->definitions.back().get();
}

int CreateSpicePart(SpiceStatementContext& context, const std::string& name, int componentType, SchematicObject** out) {
    *out = nullptr;
    ComponentDef* definition = GetComponentDefForType(context.document, componentType);
    if (!definition) return kResultNoMemory;
    return CreateSpicePartOfDefinition(context, name, definition, out);
}

// Makes the part itself: its place, its pins, its name and the row that leads back to the
// statement. All pins stand at node 0 until AssignPinNode is called for them. *out stays null
// unless every step worked.
int CreateSpicePartOfDefinition(SpiceStatementContext& context, const std::string& name, ComponentDef* definition,
                                SchematicObject** out) {
    *out = nullptr;
    CCTDoc* document = context.document;
    SpiceReaderState* reader = GetSpiceReader(document);
    if (!reader) return kResultNoMemory;
    const int componentType = definition->type;
    SchematicObject* part = document->NewSchematicObject();
    if (!part) return kResultNoMemory;
    part->objectKind = kObjectComponent;
    part->definition = definition;
    part->page = NetlistPartPage(document, context.page);
    part->level = context.scope;
    part->dialect = context.dialect;
    const int pins = definition->pinCount > 0 ? definition->pinCount : 0;
    // One slot more than there are pins, so that a part without pins still gets a block and null
    // can only mean that memory ran out.
    part->pinNodes = static_cast<int32_t*>(MemAllocZero(sizeof(int32_t) * static_cast<size_t>(pins + 1)));
    if (!part->pinNodes) return kResultNoMemory;
    part->pinCount = pins;
    if (!SetDeckAttribute(document, part, kAttrPart, name.c_str(), true)) return kResultNoMemory;
    // With a source open, the row also keeps the file and where the statement was read from;
    // without one it has only the name, the text and the line.
    if (SpiceSource* source = reader->Current())
        reader->partRows.Add(part, context.fileName, reader->statement.c_str(), context.line, source->file,
                             reader->StatementReadFrom(source->file));
    else
        reader->partRows.Add(part, context.fileName, reader->statement.c_str(), context.line);
    // Notes that the deck has at least one part whose N or P type still depends on its model.
    if (sd_PolarityFromModel(componentType)) reader->partPolarityPending = true;
    *out = part;
    return 0;
}

// ---- nodes -------------------------------------------------------------------------------------------

int AssignNode(SpiceStatementContext& context, const std::string& word, int* node) {
    // Gives the number of a node word, making a new node at first sight. nodeNames holds the
    // entries and session->nodes maps a name to its index there, so the two must grow together. An
    // index is not a node number: the number is read from the entry.
    CCTDoc* document = context.document;
    CompileSession* session = GetCompileSession(document);
    SpiceReaderState* reader = GetSpiceReader(document);
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!session || !reader || !compiled) return kResultNoMemory;
    // Every device line asks for its nodes here, so the name is looked at in
    // place and copied once, into its capitals.
    std::string_view name = word;
    if (!name.empty() && name[0] == '[') {
        // Brackets are dropped, so "[A]" and "A" are the same node.
        if (name.back() != ']') return sd_PartMessage(context, nullptr, kSdMsgExpecting, "]");
        name = name.substr(1, name.size() - 2);
    }
    std::vector<NodeNameEntry>& names = document->build.nodeNames;
    // Ground is entered first, at index 0 with number 0, before any other name can take that
    // place.
    if (names.empty()) {
        names.push_back({"0", 0, -1, 1});
        if (int rc = session->nodes.Insert("0", 0)) return rc;
    }
    // Ground is not qualified by scope, so a "0" inside a subcircuit is the same node as outside.
    if (name == "0") {
        compiled->groundSeen = true;
        *node = 0;
        return 0;
    }
    // Only a name that starts with "$" can be global or unconnected: the
    // capitals that tell are made for those alone.
    bool global = false, unconnected = false;
    std::string upper;
    if (!name.empty() && name[0] == '$') {
        upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A global name is kept in capitals and without its scope, so "$g_clk" in one subcircuit
        // and "$G_CLK" in another meet at one node.
        global = upper.compare(0, 3, "$G_") == 0 || upper == "$D_HI" || upper == "$D_LO" || upper == "$D_X";
        unconnected = upper == "$D_NC";
    }
    std::string qualified;
    if (global) {
        qualified = std::move(upper);
    } else {
        QualifyNameInto(&session->defines, name, context.scope, qualified);
    }
    // "$D_NC" is never looked up: each use goes on to a new number, so two unconnected pins are
    // not joined by their common name.
    if (!unconnected) {
        int index = session->nodes.Find(qualified.c_str());
        // The index cannot be relied on for a name with characters outside its alphabet, so a miss
        // there is checked against the list itself.
        if (index < 0 && sd_NameOutsideIndexAlphabet(qualified))
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i].name == qualified) index = static_cast<int>(i);
        if (index >= 0 && static_cast<size_t>(index) < names.size()) {
            *node = names[static_cast<size_t>(index)].node;
            return 0;
        }
    }
    // Counted up before use, so a new node is always above the largest one so far and never 0.
    const int number = ++reader->largestNode;
    names.push_back({std::move(qualified), number, global ? 1 : context.scope, 0});
    // qualified has been moved from by now, so the name is taken from the entry just stored, whose
    // index is the size less one.
    if (int rc = session->nodes.Insert(names.back().name.c_str(), static_cast<int>(names.size() - 1))) return rc;
    // Both marks are only ever raised, so a value set higher by something else is kept.
    if (number > compiled->analogNodeCount) compiled->analogNodeCount = number;
    if (number > document->build.highestNode) document->build.highestNode = number;
    *node = number;
    return 0;
}

// An empty word means the line ended before its last node.
int AssignPinNode(SpiceStatementContext& context, SchematicObject* part, const std::string& word, int pin) {
    if (word.empty()) {
        const char* name = GetAttributeText(part, kAttrPart);
        return sd_PartMessage(context, part, kSdMsgMissingNodes, name);
    }
    int node = 0;
    const int rc = AssignNode(context, word, &node);
    if (rc) return rc;
    // A pin beyond the part's own is not stored, though its node has been made.
    if (pin >= 0 && pin < part->pinCount) part->pinNodes[pin] = node;
    return 0;
}

// ---- value texts ------------------------------------------------------------------------------------

void SetDeviceValueText(CCTDoc* document, SchematicObject* part, const char* rest, int componentType) {
    // Stores the rest of a line in the part's first attribute, rewriting what is spelled
    // differently here: "2^3+LOG(X)" becomes "2**3+LN(X)". In a SPICE3 deck LOG stays, and only
    // "^" is changed.
    const ComponentType* row = GetComponentType(componentType);
    const int attribute = row && row->attributeIds[0] ? row->attributeIds[0] : kAttrValue;
    const char* p = sd_SkipBlanks(rest ? rest : "");
    std::string value;
    const bool spice3 = part->dialect == kSpiceDialect3;
    for (const char* c = p; *c; ++c) {
        if (*c == '^') {
            value += "**";
            continue;
        }
        if (!spice3 && CompareNoCaseN(c, "LOG", 3) == 0) {
            // LOG is changed only as a whole function name: "ALOG(" fails on the letter before it
            // and "LOG10(" on the missing bracket. At the start of the text there is no character
            // before, hence the 0.
            const char before = c == p ? 0 : c[-1];
            const char* after = sd_SkipBlanks(c + 3);
            if (*after == '(' && !std::isalnum(static_cast<unsigned char>(before)) && before != '_') {
                value += "LN";
                // Two letters are skipped here and the third by the loop's own step.
                c += 2;
                continue;
            }
        }
        value += *c;
    }
    SetDeckAttribute(document, part, attribute, value.c_str(), true);
}

// ---- letter handlers ---------------------------------------------------------------------------------

int ReadValueDeviceLine(SpiceStatementContext& context, char* statement) {
    // Any letter but R and C is taken as an inductor, so only R, C and L lines may come here.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*sd_SkipBlanks(statement))));
    const int type = letter == 'R' ? kTypeResistor : letter == 'C' ? kTypeCapacitor : kTypeInductor;
    const char* cursor = nullptr;
    SchematicObject* part = nullptr;
    int rc = sd_ReadPartAndNodes(context, statement, type, 2, cursor, &part);
    if (rc) return rc;
    const char* rest = sd_SkipBlanks(cursor);
    // "R1 1 2 R=1K", "C1 1 0 C=1N": the value named by the device's own
    // letter (or its long name) is the value.
    for (const char* keyword : {letter == 'R' ? "RESISTANCE" : letter == 'C' ? "CAPACITANCE" : "INDUCTANCE",
                                letter == 'R' ? "R" : letter == 'C' ? "C" : "L"}) {
        const size_t n = std::strlen(keyword);
        if (CompareNoCaseN(rest, keyword, n) != 0) continue;
        const char* after = sd_SkipBlanks(rest + n);
        // The "=" decides. In "R1 1 2 RMOD 1K" the word begins with R too, but no "=" follows that
        // letter, so it is left for the model test below.
        if (*after != '=') continue;
        rest = sd_SkipBlanks(after + 1);
        break;
    }
    // SPICE3 writes the value before an optional model; the set-up sorts them out.
    if (part->dialect == kSpiceDialect3 || part->dialect == kSpiceDialectAmbiguous) {
        // The text goes in as written, without the changes of SetDeviceValueText and with the
        // blanks at its end removed.
        std::string value = rest;
        while (!value.empty() && sd_IsBlank(value.back())) value.pop_back();
        SetDeckAttribute(context.document, part, kAttrValue, value.c_str(), true);
        return 0;
    }
    const char* p = rest;
    const std::string first = sd_NextItem(p);
    const char* afterFirst = p;
    // Two words in a row, neither followed by "=", are a model and a value: "CMOD 1N" gives model
    // CMOD and value 1N. In "1K TC=1" the second word has an "=", so the whole text is the value.
    if (sd_IsWordOrGroup(first) && *sd_SkipBlanks(afterFirst) != '=') {
        const char* q = afterFirst;
        const std::string second = sd_NextItem(q);
        if (sd_IsWordOrGroup(second) && *sd_SkipBlanks(q) != '=') {
            SetDeckAttribute(context.document, part, kAttrModel, first.c_str(), true);
            SetDeviceValueText(context.document, part, afterFirst, type);
            return 0;
        }
    }
    SetDeviceValueText(context.document, part, rest, type);
    return 0;
}

// Everything after the two nodes is kept as one text; the source specification in it is not looked
// at until set-up.
int ReadSourceLine(SpiceStatementContext& context, char* statement) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*sd_SkipBlanks(statement))));
    const int type = letter == 'V' ? kTypeVSpice : kTypeISpice;
    const char* cursor = nullptr;
    SchematicObject* part = nullptr;
    const int rc = sd_ReadPartAndNodes(context, statement, type, 2, cursor, &part);
    if (rc) return rc;
    SetDeviceValueText(context.document, part, cursor, type);
    return 0;
}

int ReadCouplingLine(SpiceStatementContext& context, char* statement) {
    const char* cursor = nullptr;
    SchematicObject* part = nullptr;
    const int rc = sd_ReadPartAndNodes(context, statement, kTypeK, 0, cursor, &part);
    if (rc) return rc;
    std::string inductors;
    for (;;) {
        const char* before = cursor;
        const std::string word = sd_NextItem(cursor);
        // Words with a capital L are gathered as inductors, and the first other item ends them and
        // is put back as the coupling. "K1 L1 L2 1 KMOD" gives "L1 L2", coupling "1" and model
        // KMOD.
        if (word.empty() || word[0] != 'L' || !IsSpiceWordChar(word[0])) {
            cursor = before;
            break;
        }
        inductors += word;
        inductors += ' ';
    }
    while (!inductors.empty() && inductors.back() == ' ') inductors.pop_back();
    SetAttribute(context.document, part, kSdAttrInductors, inductors.c_str());
    const std::string coupling = sd_NextItem(cursor);
    SetAttribute(context.document, part, kSdAttrCoupling, coupling.c_str());
    const std::string model = sd_NextItem(cursor);
    if (!model.empty()) SetAttribute(context.document, part, kAttrModel, model.c_str());
    return 0;
}

int ReadGenericDeviceLine(SpiceStatementContext& context, char* statement) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*sd_SkipBlanks(statement))));
    int type = 0;
    int nodeCount = 0;
    if (!sd_GenericDeviceType(letter, &type, &nodeCount)) return ReadUnsupportedDeviceLine(context, statement);
    const char* cursor = statement;
    const std::string name = sd_NextItem(cursor);
    // The nodes are read before the part is made, because a fourth node changes the component type
    // and with it the number of pins.
    std::vector<std::string> nodes = sd_ReadNodeWords(cursor, nodeCount);
    if (type == kTypeNpn && nodes.size() == 3) {
        // A bracketed node, or a number with the model still to come, is the substrate.
        const char* before = cursor;
        const std::string item = sd_NextItem(cursor);
        const bool bracketed = item.size() > 2 && item.front() == '[' && item.back() == ']';
        // In "Q1 1 2 3 4 QMOD" the 4 is a number with text after it, so it is the substrate. In
        // "Q1 1 2 3 4" nothing follows, so the 4 is put back and read as the model name. The size
        // test in the line above rules out an empty "[]".
        if (bracketed || (sd_AllDigits(item) && *sd_SkipBlanks(cursor))) {
            type = kTypeNpn4;
            nodeCount = 4;
            nodes.push_back(item);
        } else {
            cursor = before;
        }
    }
    SchematicObject* part = nullptr;
    int rc = sd_MakePartWithNodes(context, name, nodes, type, nodeCount, &part);
    if (rc) return rc;
    const ComponentType* row = GetComponentType(type);
    // A type without a model (-1), or one marked kDigPassiveValue, keeps the whole rest of the
    // line as its value.
    if (row && row->modelType != -1 && !(row->digitalFlags & kDigPassiveValue)) {
        const char* before = cursor;
        const std::string model = sd_NextItem(cursor);
        if (sd_IsWordOrGroup(model))
            SetDeckAttribute(context.document, part, kAttrModel, model.c_str(), true);
        else
            cursor = before;
    }
    SetDeviceValueText(context.document, part, cursor, type);
    return 0;
}

namespace {

// The model types that can serve a part read as an N-type device.
std::vector<int> sd_FittingModelTypes(int componentType) {
    // Unused slots of the kind's list hold 0 and are left out. The order of the list is also the
    // order of the search.
    if (const DeviceKind* kind = sd_PolarityKind(componentType)) {
        std::vector<int> types;
        for (int type : kind->Facts().modelTypes)
            if (type != 0) types.push_back(type);
        return types;
    }
    switch (componentType) {
    // The four-node NPN is listed by hand; its models are those of the three-node transistors.
    case kTypeNpn4: return {kModelNpn, kModelPnp, kModelLpnp};
    default: return {};
    }
}

// The type the part becomes for its model statement's type.
int sd_TypeForModel(int partType, int modelType) {
    const ModelTypeInfo* info = GetModelTypeInfo(modelType);
    const int representative = info ? info->ComponentTypeIndex : 0;
    // The model's own component type has no fourth node, so it serves only to tell the polarity:
    // NPN keeps the part, any other type makes it a PNP with four nodes.
    if (partType == kTypeNpn4) return representative == kTypeNpn ? kTypeNpn4 : kTypePnp4;
    return representative > 0 ? representative : partType;
}

// The part's statement among the circuit's .MODEL statements visible from
// its scope, of a fitting type; -1 when none.
int sd_MatchingStatement(CircuitModels* models, int partType, int scope, const char* name) {
    // The types are tried in turn and the first hit wins, so with one name used for both
    // polarities the N model is taken.
    for (int type : sd_FittingModelTypes(partType)) {
        const int row = models->ModelStatements.FindInScope(type, scope, name);
        if (row >= 0) return row;
    }
    return -1;
}

}  // namespace

// Gives each part read as an N type the type of its model, by pointing it at another definition.
// It has to run after the .MODEL statements are read. Parts in scopes below fromScope are left
// alone, as are parts without a model name.
int ResolvePartPolarities(CCTDoc* document, int fromScope) {
    CircuitModels* models = GetCircuitModels(document);
    if (!models) return kResultNoMemory;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        // Dead entries stay linked in the list, so they are passed over before the item is treated
        // as a part.
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        // Parts of subcircuit bodies too, each looked up from its own scope: a
        // PMOS or PNP inside a .SUBCKT is P-type as much as one outside.
        const int scope = part->level;
        if (!part->IsComponent() || !part->definition || scope < fromScope) continue;
        const int type = part->definition->type;
        if (!sd_PolarityFromModel(type) || !HasModelType(type)) continue;
        const std::string name = sd_Upper(GetAttributeText(part, kAttrModel));
        if (name.empty()) continue;
        int row = sd_MatchingStatement(models, type, scope, name.c_str());
        if (row < 0) {
            // A library model of the P type comes into the circuit's statements;
            // anything else leaves the part N-type for its set-up to find.
            const DeviceKind* kind = sd_PolarityKind(type);
            // Only the P type is looked for in the libraries, since finding an N model would
            // change nothing. The four-node NPN has no kind of its own here and uses kModelPnp.
            const int pType = kind ? kind->Facts().modelTypes[1] : kModelPnp;
            bool reported = false;
            if (FindModelByName(models, pType, scope, name.c_str(), &reported) < 0) {
                if (reported) return kResultShown;
                continue;
            }
            // The library model is now among the circuit's statements, so the same search is made
            // again to get its row.
            row = sd_MatchingStatement(models, type, scope, name.c_str());
            if (row < 0) continue;
        }
        const ModelStatement* statement = models->ModelStatements.At(row);
        if (!statement) continue;
        const int newType = sd_TypeForModel(type, statement->Type);
        // An N model: the part is right as it stands.
        if (newType == type) continue;
        ComponentDef* definition = GetComponentDefForType(document, newType);
        if (!definition) return kResultNoMemory;
        // Only the definition changes. The node numbers stay in their slots, so both types must
        // have their pins in the same order.
        part->definition = definition;
    }
    return 0;
}

// No part is made for such a line; the message names the device, and its result goes back to the
// caller.
int ReadUnsupportedDeviceLine(SpiceStatementContext& context, char* statement) {
    const char* cursor = statement;
    const std::string name = sd_NextItem(cursor);
    return ReportSpiceStatementMessage(context, statement, kResultNotBuilt, name.c_str());
}
