/*
 * Expands subcircuit calls into parts. ReadSubcktCallLine makes a part of an X line;
 * ProcessSubcircuits later clears the instance scopes and walks the part list with sc_ExpandCalls,
 * which gives each call to FindSubcircuit. That opens a new scope, tries the places where the
 * definition may stand and reads the body with xs_SearchPlace. Parts read from the body join the
 * list being walked, so nested calls are expanded later in the same walk. The passes share the
 * define table's scopes, the node name table and the reader's source stack and caches, while
 * parameters travel as temporary attributes of the calling part.
 */
#include "compiler/subckt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "compiler/adinterfaces.h"
#include "compiler/defines.h"
#include "compiler/digitallines.h"
#include "compiler/macros.h"
#include "compiler/nodealias.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/spicedevices.h"
#include "compiler/spicereader.h"
#include "compiler/spicetables.h"
#include "compiler/subcktindex.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "expr/compiled.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "shell/document.h"

namespace {

constexpr int kXsMsgCantFind = 10903;
constexpr int kXsMsgPinNoMatch = 10904;
constexpr int kXsMsgTooMany = 10909;
constexpr int kXsMsgMissingEnds = 10918;
constexpr int kXsMsgTooFew = 10919;
constexpr int kXsMsgDuplicate = 10929;
constexpr int kXsMsgNotParam = 10930;
constexpr int kXsMsgEndsOutside = 10931;
constexpr int kXsMsgGroundPin = 10953;
constexpr int kXsMsgRecursive = 10878;
constexpr int kXsMsgTooDeep = 10946;
constexpr int kXsMsgTooManyInstances = 10947;
// Bounds of the expansion, refused before the work grows past them: every
// level is searched for and every instance holds its own scope.
constexpr int kXsMaxDepth = 100;
constexpr int kXsMaxInstances = 50000;
constexpr int kXsMsgExpecting = 11900;
constexpr int kXsMsgExpectingAfter = 11901;
// The attribute types under which a call part holds the text of its PARAMS: and TEXT: lists.
constexpr int kXsAttrParams = 29;
constexpr int kXsAttrText = 31;
// Past ".SUBCKT ": reading on from there puts the blocks nested in that
// definition at depth 1.
constexpr long kXsSubcktKeywordLength = 8;

// clang-format off
const MessageRow kXsMessageRows[] = {
    {10903, "%ECan't find subckt %s."},
    {10904, "%ENode %s from subckt %s does not match any defined pin name for this part."},
    {10909, "%EToo many nodes passed to subckt '%s'."},
    {10918, "%EMissing .ENDS for .SUBCKT %s."},
    {10919, "%EToo few nodes passed to subckt '%s'."},
    {10929, "%EDuplicate definition for %s %s."},
    {10930, "%ENot a SUBCKT param %s."},
    {10953, "%ECan't ground pin %s."},
    {10878, "%ERecursive macro found '%s'."},
    {kXsMsgTooDeep, "%ESubcircuit %s is nested more than 100 levels deep, the limit of one circuit."},
    {kXsMsgTooManyInstances,
     "%EThe circuit expands into more than 50,000 subcircuit instances, the limit of one circuit."},
    {17903, "Processing subcircuits."},
};
// clang-format on

bool xs_IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string xs_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// For text that is all blank, a runs up to b and the result is empty.
std::string xs_Trim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && xs_IsBlank(text[a])) ++a;
    while (b > a && xs_IsBlank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

// The words of a statement, a section keyword and its colon joined
// ("PARAMS" ":" becomes "PARAMS:"); "," words are dropped.
std::vector<std::string> xs_Words(const char* statement) {
    std::vector<std::string> raw;
    SplitStatementWords(statement, &raw);
    std::vector<std::string> words;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == ",") continue;
        // The words X1, 1, AMP, PARAMS, :, R, =, 5 become X1, 1, AMP, PARAMS:, R, =, 5. The
        // comparison is exact, so the text has to be upper case before it comes here.
        if (i + 1 < raw.size() && raw[i + 1] == ":" &&
            (raw[i] == "PARAMS" || raw[i] == "TEXT" || raw[i] == "OPTIONAL")) {
            words.push_back(raw[i] + ":");
            ++i;
            continue;
        }
        words.push_back(raw[i]);
    }
    return words;
}

bool xs_IsSection(const std::string& word) { return word == "PARAMS:" || word == "TEXT:" || word == "OPTIONAL:"; }

PartAttribute* xs_SetTemporary(CCTDoc* document, SchematicObject* part, const std::string& name,
                               const std::string& value) {
    // A null result means that the attribute could not be made, which the callers treat as lack of
    // memory.
    PartAttribute* attribute = SetAttribute(document, part, name.c_str(), value.c_str());
    if (attribute) attribute->flags |= kAttrTemporary;
    return attribute;
}

const char* xs_PartName(const SchematicObject* part) {
    const char* name = part ? GetAttributeText(part, kAttrPart) : nullptr;
    return name ? name : "";
}

// The name of the node a number stands for, for messages.
std::string xs_NodeName(CCTDoc* document, int node) {
    // A node with several names is shown under the one entered first, a node without a name under
    // its number.
    for (const NodeNameEntry& entry : document->build.nodeNames)
        if (entry.node == node) return entry.name;
    return std::to_string(node);
}

int xs_Report(SchematicObject* part, int scope, const char* rows, int id, const char* a = "", const char* b = "") {
    // The part's location is recorded before the message goes out, so each report made through
    // here points at the calling part. The rows argument holds extra lines for the message, or
    // null.
    RecordPartLocation(part);
    return ReportCompilerMessage(part, scope, rows, id, a, b);
}

// One open source of the search and what it is: a document's text page or a
// disk file.
struct xs_Place {
    CCTDoc* document = nullptr;  // the document whose page is read, else null
    int page = 0;
    std::string path;
    long start = 0;  // where reading begins
    int line = 0;    // the line counter there; -1: counted from the text's start
    // A definition kept from an earlier read: its text alone, read instead.
    const SpiceReaderState::KeptDefinition* kept = nullptr;
};

// What the search found and the state of one call's expansion.
struct xs_Call {
    CCTDoc* document = nullptr;
    SchematicObject* part = nullptr;
    int scope = 0;    // the new scope
    int calling = 1;  // the scope of the calling part
    std::string name;
    // Attribute names such as "$XP GAIN" that the definition's header has taken up. A value of the
    // call that is not in here at the end of xs_MatchHeader is reported as no parameter of the
    // subcircuit.
    std::set<std::string> usedCallParameters;
    // Set at the matching .SUBCKT, as closed is at its .ENDS. Found without closed, once the text
    // has run out, means that the .ENDS is missing.
    bool found = false;
    bool closed = false;
    // The definition's text when it was read whole from one source.
    std::string text;
    int dialect = 0;
};

}  // namespace

void RegisterSubcircuitMessages() {
    RegisterMessages(kXsMessageRows, static_cast<int>(sizeof(kXsMessageRows) / sizeof(kXsMessageRows[0])));
}

// Makes a name in a scope stand for a node that already has a number. nodeNames holds the entries
// and session->nodes maps each qualified name to its index there, so the two have to change
// together.
int BindScopeNodeName(CCTDoc* document, int scope, const std::string& name, int node) {
    CompileSession* session = GetCompileSession(document);
    if (!session) return kResultNoMemory;
    char* text = QualifyName(&session->defines, name.c_str(), scope);
    if (!text) return kResultNoMemory;
    // Copied so that the allocated string can be freed at once, ahead of the several returns
    // below.
    const std::string qualified = text;
    FreeString(&text);
    std::vector<NodeNameEntry>& names = document->build.nodeNames;
    // Index 0 belongs to ground, here as in sc_NameDrawingNodes, so the first name bound to an
    // empty table gets index 1.
    if (names.empty()) {
        names.push_back({"0", 0, -1, 1});
        if (int rc = session->nodes.Insert("0", 0)) return rc;
    }
    const int index = session->nodes.Find(qualified.c_str());
    if (index >= 0 && static_cast<size_t>(index) < names.size()) {
        // A name already known in this scope is pointed at the new node instead of being entered
        // twice.
        names[static_cast<size_t>(index)].node = node;
        return 0;
    }
    names.push_back({qualified, node, scope, 0});
    return session->nodes.Insert(qualified.c_str(), static_cast<int>(names.size() - 1));
}

bool IsSubcktLine(const char* text) {
    // The keyword must start the text and be followed by a blank: a bare ".SUBCKT" does not count,
    // nor does a line with blanks before it.
    return text && CompareNoCaseN(text, ".SUBCKT", 7) == 0 && xs_IsBlank(text[7]) && text[7] != 0;
}

bool IsEndsLine(const char* text) {
    // Unlike .SUBCKT, this keyword may end the line or have a ';' directly behind it.
    return text && text[0] == '.' && CompareNoCaseN(text, ".ENDS", 5) == 0 &&
           (text[5] == 0 || xs_IsBlank(text[5]) || text[5] == ';');
}

// Writes a brace group with parentheses and puts the instance's bound values in place of parameter
// names: with "$.P R" holding 5, {2*R+1} becomes (2*5+1). A word that does not begin with a brace,
// a scope below 2 or a missing instance part returns the word unchanged.
std::string ReadBracedValue(const std::string& word, const SchematicObject* instancePart, int scope) {
    if (word.empty() || word[0] != '{' || scope < 2 || !instancePart) return word;
    std::string out;
    for (size_t i = 0; i < word.size();) {
        const char c = word[i];
        if (c == '{') {
            out += '(';
            ++i;
        } else if (c == '}') {
            out += ')';
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            // A '$' may stand inside a name but cannot begin one.
            while (j < word.size() &&
                   (std::isalnum(static_cast<unsigned char>(word[j])) || word[j] == '_' || word[j] == '$'))
                ++j;
            const std::string name = xs_Upper(word.substr(i, j - i));
            const char* bound = GetAttributeText(instancePart, ("$.P " + name).c_str());
            // A name without a bound value, or with an empty one, stays as it was written; only
            // the lookup is in upper case.
            out += bound && *bound ? std::string(bound) : word.substr(i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---- the call line ----------------------------------------------------------------------------

namespace {

// A component definition of the subcircuit type with `pins` pins, shared by
// every call of that pin count.
ComponentDef* xs_CallDefinition(CCTDoc* document, int pins) {
    SpiceReaderState* reader = GetSpiceReader(document);
    if (!reader) return nullptr;
    // One definition per pin count is enough, because the name of the subcircuit is kept on the
    // part. The parts hold a bare pointer to it, so the reader's list must live as long as they
    // do; the list may grow, since the definitions themselves do not move.
    for (const std::unique_ptr<ComponentDef>& definition : reader->definitions)
        if (definition->type == kTypeSubckt && definition->pinCount == pins) return definition.get();
    auto definition = std::make_unique<ComponentDef>();
    definition->type = kTypeSubckt;
    definition->mask |= kDefPurgeMark;
    // With the counter at 3 the name is "X3$" and the counter goes on to 4, which keeps the
    // generated names apart.
    const std::string name = "X" + std::to_string(reader->definitionCounter++) + "$";
    definition->SetName(name.c_str());
    if (pins > 0 && definition->ResizePins(pins)) return nullptr;
    reader->definitions.push_back(std::move(definition));
    return reader->definitions.back().get();
}

}  // namespace

int ReadSubcktCallLine(SpiceStatementContext& context, char* statement) {
    CCTDoc* document = context.document;
    const std::vector<std::string> words = xs_Words(statement);
    std::vector<std::string> counted;
    std::string params, texts;
    std::string* section = nullptr;
    // Word 0 is the call's own name. In "X1 A B AMP PARAMS: R=5" the words A, B and AMP are
    // counted, so AMP is the subcircuit and 3 - 1 = 2 pins remain. From the first section word on,
    // words are collected as text for that section, and a repeated section adds to the same text.
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "PARAMS:") {
            section = &params;
            continue;
        }
        if (words[i] == "TEXT:") {
            section = &texts;
            continue;
        }
        if (section) {
            *section += words[i];
            *section += ' ';
        } else {
            counted.push_back(words[i]);
        }
    }
    // With nothing counted there is no subcircuit name, and the pin count below would be -1.
    if (counted.empty()) return ReportSpiceStatementMessage(context, statement, kXsMsgExpecting, "subckt name");
    const int pins = static_cast<int>(counted.size()) - 1;
    ComponentDef* definition = xs_CallDefinition(document, pins);
    SchematicObject* part = document->NewSchematicObject();
    if (!definition || !part) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    part->objectKind = kObjectComponent;
    part->definition = definition;
    part->page = NetlistPartPage(document, context.page);
    part->level = context.scope;
    part->dialect = context.dialect;
    // The one extra element keeps the request above zero bytes for a call without nodes. The block
    // is zeroed, so a pin reads as node 0 until it is assigned.
    part->pinNodes = static_cast<int32_t*>(MemAllocZero(sizeof(int32_t) * static_cast<size_t>(pins + 1)));
    if (!part->pinNodes) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    // Set only once the array exists, so the part does not claim pins it has no storage for.
    part->pinCount = pins;
    const std::string name = words.empty() ? std::string() : words[0];
    // FindSubcircuit works from these attributes later: kAttrName is the subcircuit wanted,
    // kAttrPart the name of the call, kAttrFile the file the line came from. The parameter lists
    // are stored only when there is something in them.
    if (!SetAttribute(document, part, kAttrPart, name.c_str()) ||
        !SetAttribute(document, part, kAttrName, counted.back().c_str()) ||
        !SetAttribute(document, part, kAttrFile, context.fileName.c_str()) ||
        (!params.empty() && !SetAttribute(document, part, kXsAttrParams, xs_Trim(params).c_str())) ||
        (!texts.empty() && !SetAttribute(document, part, kXsAttrText, xs_Trim(texts).c_str()))) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    // Pins follow the order of the words, which xs_MatchHeader later pairs with the nodes of the
    // .SUBCKT line.
    for (int pin = 0; pin < pins; ++pin) {
        const int rc = AssignPinNode(context, part, counted[static_cast<size_t>(pin)], pin);
        if (rc) return rc;
    }
    return 0;
}

// ---- parameters -------------------------------------------------------------------------------

namespace {

// One name=value entry at words[i] (i is advanced past it): side 'X' a value
// the call gives, side '.' a definition entry bound for the call.
int xs_DefineParameter(xs_Call& call, char side, char kind, const std::vector<std::string>& words, size_t& i,
                       const StatementSource& source) {
    CCTDoc* document = call.document;
    SchematicObject* part = call.part;
    DefineTable* table = GetDefineTable(document);
    if (!table) return kResultNoMemory;
    const std::string name = xs_Upper(words[i]);
    // A message about a value of the call names the calling scope, one about a definition's entry
    // the new scope.
    const int reportScope = side == 'X' ? PartScope(part) : call.scope;
    if (i + 1 >= words.size() || words[i + 1] != "=") {
        // Moving i to the end leaves nothing of a malformed list to be read.
        i = words.size();
        return xs_Report(part, reportScope, nullptr, kXsMsgExpectingAfter, "=", name.c_str());
    }
    // A section word cannot be a value: in "R = TEXT:" the value of R is reported as missing.
    if (i + 2 >= words.size() || xs_IsSection(words[i + 2])) {
        i = words.size();
        return xs_Report(part, reportScope, nullptr, kXsMsgExpectingAfter, "<value>", name.c_str());
    }
    // A group is read in the scope whose text holds it: the call's own scope
    // for the call's values, the new scope for the definition's defaults.
    const int readScope = side == 'X' ? PartScope(part) : call.calling;
    // The instance part of that scope carries the "$.P" values that a brace group may name.
    CircuitScope* reading = GetScope(table, readScope);
    std::string value = ReadBracedValue(words[i + 2], reading ? reading->instancePart : nullptr, readScope);
    // Name, equals sign and value are used up together, before any of the returns below. The
    // callers' loops have no step of their own and depend on this.
    i += 3;

    if (side == 'X') {
        // Names in the value are replaced while the calling scope is still in force, so they keep
        // the meaning they have for the caller even when the subcircuit uses the same name. For a
        // PCB netlist the value stays as written.
        if (!table->pcbNetlist) {
            char* substituted = nullptr;
            const int rc =
                SubstituteDefines(table, &substituted, PartScope(part), value.c_str(), 0, kMarkersToParentheses);
            if (rc) {
                FreeString(&substituted);
                return rc;
            }
            value = substituted ? substituted : "";
            FreeString(&substituted);
            // A group that stays whole is one value: it is passed parenthesised.
            if (value.size() >= 2 && value.front() == '{' &&
                SkipBracketGroup(value.c_str(), '{', '}') == value.c_str() + value.size()) {
                // {A+B} is passed as (A+B). A value such as {A}*{B} fails the test above, because
                // its first group ends before the text does.
                value.front() = '(';
                value.back() = ')';
            }
            if (kind == 'P' && !value.empty()) {
                // NormalizeSigns works on a character array, so the value is copied with a
                // terminator and read back. Values of TEXT: are left alone.
                std::vector<char> text(value.begin(), value.end());
                text.push_back(0);
                NormalizeSigns(text.data());
                value = text.data();
            }
        }
        // GAIN given under PARAMS: is kept as "$XP GAIN", under TEXT: as "$XT GAIN". The prefix
        // keeps the two kinds apart and marks them as coming from the call.
        const std::string attribute = std::string("$X") + kind + " " + name;
        if (FindAttribute(part, attribute.c_str()))
            return xs_Report(part, reportScope, nullptr, kXsMsgDuplicate,
                             kind == 'P' ? "PARAMS:" : "TEXT:", name.c_str());
        if (!xs_SetTemporary(document, part, attribute, value)) return kResultNoMemory;
        return 0;
    }

    // The value in force for the body goes under "$.P GAIN", the name that ReadBracedValue looks
    // up.
    const std::string own = std::string("$.") + kind + " " + name;
    if (FindAttribute(part, own.c_str()))
        return xs_Report(part, reportScope, nullptr, kXsMsgDuplicate, kind == 'P' ? "PARAMS:" : "TEXT:", name.c_str());
    const std::string given = std::string("$X") + kind + " " + name;
    // The call's value replaces the default: for a definition with GAIN=10 and a call with GAIN=5,
    // "$.P GAIN" becomes 5, and without the call's entry it stays 10. Noting the name here keeps
    // it out of the unknown-parameter check.
    if (const PartAttribute* supplied = FindAttribute(part, given.c_str())) {
        value = supplied->Value();
        call.usedCallParameters.insert(given);
    }
    if (!xs_SetTemporary(document, part, own, value) || !xs_SetTemporary(document, part, "$Param " + name, ""))
        return kResultNoMemory;
    // The value is also entered as a define, with the header line and its new scope as the source.
    return AddDefine(table, name.c_str(), nullptr, value.c_str(), source, 23, nullptr);
}

// The call's PARAMS: and TEXT: attributes as side X entries.
int xs_ReadCallParameters(xs_Call& call) {
    DefineTable* table = GetDefineTable(call.document);
    if (!table) return kResultNoMemory;
    // The values come from a part and not from a text line, so the part's address takes the place
    // of the line number.
    const StatementSource source{kSourceObject, PartScope(call.part), reinterpret_cast<intptr_t>(call.part), 0};
    for (const auto& [attribute, kind] : {std::pair{kXsAttrParams, 'P'}, std::pair{kXsAttrText, 'T'}}) {
        const char* text = GetAttributeText(call.part, attribute);
        if (!text || !*text) continue;
        // Upper case is needed here, because xs_Words joins only upper-case section words and the
        // definition's names are compared in upper case.
        const std::vector<std::string> words = xs_Words(xs_Upper(text).c_str());
        // There is no step in the loop head: xs_DefineParameter moves i past the entry it reads.
        for (size_t i = 0; i < words.size();) {
            const int rc = xs_DefineParameter(call, 'X', kind, words, i, source);
            if (rc) return rc;
        }
    }
    return 0;
}

// Binds the header of the definition (its words) to the call.
int xs_MatchHeader(xs_Call& call, const std::vector<std::string>& words, const std::string& file,
                   const StatementSource& source) {
    CCTDoc* document = call.document;
    SchematicObject* part = call.part;
    DefineTable* table = GetDefineTable(document);
    CircuitScope* scope = GetScope(table, call.scope);
    if (!scope) return kResultNoMemory;
    const std::string rows = "Macro File:\t" + file + "\n";
    std::vector<std::pair<std::string, std::string>> optionals;
    int nextPin = 0;
    int rc = 0;
    // Words 0 and 1 are .SUBCKT and the name, so the nodes begin at 2.
    size_t i = 2;
    for (; i < words.size() && !xs_IsSection(words[i]); ++i) {
        const std::string& pinName = words[i];
        // Nodes beyond the call's pins are just counted, as there is nothing to bind them to; the
        // count decides about the message further down.
        if (nextPin >= part->pinCount) {
            ++nextPin;
            continue;
        }
        const int node = part->pinNodes[nextPin];
        // Inside the body "0" is ground, so it cannot also stand for the node that the caller
        // connects.
        if (pinName == "0")
            return xs_Report(part, call.scope, rows.c_str(), kXsMsgGroundPin, xs_NodeName(document, node).c_str());
        // Keeps, in header order, which pin of the call each bound node belongs to; optional nodes
        // are added further down.
        scope->pinMap.push_back(nextPin);
        rc = BindScopeNodeName(document, call.scope, pinName, node);
        if (!rc && !xs_SetTemporary(document, part, "$Param " + xs_Upper(pinName), "")) rc = kResultNoMemory;
        if (rc) return rc;
        ++nextPin;
    }
    const int plainPins = nextPin;
    char kind = 0;
    while (i < words.size()) {
        if (xs_IsSection(words[i])) {
            // The first letter is enough to tell PARAMS:, TEXT: and OPTIONAL: apart.
            kind = words[i][0] == 'P' ? 'P' : words[i][0] == 'T' ? 'T' : 'O';
            ++i;
            continue;
        }
        if (kind == 'O') {
            const std::string name = xs_Upper(words[i]);
            if (i + 1 >= words.size() || words[i + 1] != "=")
                return xs_Report(part, call.scope, nullptr, kXsMsgExpectingAfter, "=", name.c_str());
            if (i + 2 >= words.size() || xs_IsSection(words[i + 2]))
                return xs_Report(part, call.scope, nullptr, kXsMsgExpectingAfter, "<value>", name.c_str());
            // Optional nodes are set aside, because they may take only the pins that the plain
            // nodes leave over, and the checks on the plain nodes come first.
            optionals.emplace_back(name, words[i + 2]);
            if (!xs_SetTemporary(document, part, "$Param " + name, "")) return kResultNoMemory;
            i += 3;
            continue;
        }
        if (!kind) {
            ++i;
            continue;
        }
        rc = xs_DefineParameter(call, '.', kind, words, i, source);
        if (rc) return rc;
    }
    // Three header nodes against a call with two pins leave plainPins at 3, more than 2, so the
    // call passed too few. Spare pins are no error yet, since optional nodes may still take them.
    if (plainPins > part->pinCount || (plainPins == part->pinCount && nextPin > plainPins))
        return xs_Report(part, call.scope, rows.c_str(), kXsMsgTooFew, call.name.c_str());
    if (plainPins < part->pinCount && nextPin > part->pinCount)
        return xs_Report(part, call.scope, rows.c_str(), kXsMsgTooFew, call.name.c_str());
    // With three pins, two plain nodes and two optional ones, the first optional node takes pin 2
    // and the second falls back to its default.
    int pin = plainPins;
    for (const auto& [name, fallback] : optionals) {
        if (pin < part->pinCount) {
            scope->pinMap.push_back(pin);
            rc = BindScopeNodeName(document, call.scope, name, part->pinNodes[pin]);
            ++pin;
        } else {
            // The default names a node of the new scope, made when new.
            SpiceStatementContext context;
            // Document and scope are set by hand, since no statement is being read at this point;
            // the scope is what places the default in the new instance.
            context.document = document;
            context.scope = call.scope;
            int node = 0;
            rc = AssignNode(context, fallback, &node);
            if (!rc) rc = BindScopeNodeName(document, call.scope, name, node);
            if (!rc && !xs_SetTemporary(document, part, "$.O " + name, fallback)) rc = kResultNoMemory;
        }
        if (rc) return rc;
    }
    // Pins still unused after the optional nodes mean that the call passed more nodes than the
    // header can take.
    if (pin < part->pinCount) return xs_Report(part, call.scope, rows.c_str(), kXsMsgTooMany, call.name.c_str());

    ExpandCompactAttributes(part);
    for (PartAttribute* a = part->attributes.first ? static_cast<PartAttribute*>(part->attributes.first) : nullptr; a;
         a = a->Next()) {
        if (a->type < 0) continue;
        const char* name = a->Name();
        if (std::strncmp(name, "$XP ", 4) != 0 && std::strncmp(name, "$XT ", 4) != 0) continue;
        if (call.usedCallParameters.count(name)) continue;
        // Both prefixes are four characters long, so name + 4 turns "$XP GAIN" into GAIN for the
        // message.
        return xs_Report(part, call.scope, nullptr, kXsMsgNotParam, name + 4);
    }
    return 0;
}

// ---- reading the definition ---------------------------------------------------------------------

int xs_OpenPlace(SpiceReaderState& reader, TextFile& file, const xs_Place& place) {
    if (place.kept) {
        const std::string& text = place.kept->text;
        // The file gets a copy of its own, because the kept text has to stay with the reader for
        // later calls.
        char* block = static_cast<char*>(MemAlloc(text.size() + 1));
        if (!block) return kResultNoMemory;
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = 0;
        file.AttachMemory(block, static_cast<long>(text.size()), true);
        file.readPosition = 0;
        // The counter starts at the line where the definition stood in its source, so messages
        // name lines of that source and not of the short kept text.
        file.lineCounter = place.line;
        file.pageIndex = place.page;
        file.spiceDialect = place.kept->dialect;
        return 0;
    }
    if (const PageText* known = place.document ? reader.subcktIndexes.FindPage(place.document, place.page) : nullptr) {
        // Page -1 opens the document without asking for its text again
        // (measuring it is a pass over the whole text).
        file.OpenDocument(place.document, -1, 0, 0);
        // From here the file is given what opening the page would have found. The buffer is still
        // the page's and not a copy.
        file.pageIndex = place.page;
        file.buffer = const_cast<char*>(known->text);
        file.bufferLength = known->length;
        file.pageEditor = known->editor;
        file.pageLineCount = known->lineCount;
    } else if (place.document) {
        file.OpenDocument(place.document, place.page, 0, 0);
        // A buffer the file owns would go away with the file, so only text lent by the page is
        // remembered for later searches.
        if (file.buffer && !file.bufferOwned) {
            try {
                reader.subcktIndexes.KeepPage(
                    place.document, place.page,
                    PageText{file.buffer, file.bufferLength, file.pageLineCount, file.pageEditor});
            } catch (const std::bad_alloc&) {
                // The next search opens the page again.
            }
        }
    } else {
        const int rc = file.OpenSource(place.path.c_str(), 0, 0, 0);
        if (rc) return rc;
        // The source may be open without its text in memory, which the search needs as one block.
        if (!file.buffer) {
            const int loaded = LoadSpiceSource(file);
            if (loaded) return loaded;
        }
    }
    // xs_SearchPlace turns this into -1, so that the next place is tried.
    if (!file.buffer) return kResultFileNotFound;
    // A start outside the text falls back to the beginning.
    file.readPosition = place.start < 0 || place.start > file.bufferLength ? 0 : place.start;
    file.lineCounter = place.line;
    if (place.line < 0)
        file.lineCounter = static_cast<int>(std::count(file.buffer, file.buffer + file.readPosition, '\n'));
    return 0;
}

// True while the search's sources have text left; an exhausted include file
// is closed and the file that included it is read on.
bool xs_HasMore(SpiceReaderState& reader) {
    while (reader.top >= 0) {
        SpiceSource* source = reader.Current();
        if (source->file.buffer && source->file.readPosition < source->file.bufferLength) return true;
        // The bottom source is not closed here; xs_SearchPlace closes it after its loop.
        if (reader.top == 0) return false;
        source->file.Close();
        source->name.clear();
        --reader.top;
    }
    return false;
}

bool xs_BeginsWith(const std::string& text, const char* word) {
    const size_t n = std::strlen(word);
    // The keyword must end where it is compared: ".ENDS;X" passes and ".ENDSX" does not. Case
    // counts, since the statements arrive in upper case.
    return text.compare(0, n, word) == 0 && (text.size() == n || xs_IsBlank(text[n]) || text[n] == ';');
}

// A statement of a body kept as a statement of the circuit in the body's scope.
int xs_KeepStatement(CCTDoc* document, const SpiceStatementContext& context, const std::string& statement) {
    // Makes the same kind of record as the include handling of .OPTIONS does, but reports a
    // failure itself and returns kResultShown.
    GridTextObject* record = document->NewGridText();
    if (!record || !SetString(&record->text, statement.c_str())) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    record->UpdateNodeNameFlag();
    record->x = -1;
    record->y = -1;
    record->page = context.page;
    record->line = context.line;
    record->scope = context.scope;
    record->flags |= kGridTextNotSaved;
    return 0;
}

// The index of a source's text, built by one reading from its start with the
// search's own tests; null when memory ran out (the search reads on unaided).
SubcktTextIndex* xs_TextIndex(SpiceReaderState& reader, const TextFile& source) {
    const char* pageText = source.document && !source.bufferOwned ? source.buffer : nullptr;
    if (SubcktTextIndex* known = reader.subcktIndexes.Find(source.buffer, source.bufferLength, pageText)) return known;
    try {
        auto index = std::make_unique<SubcktTextIndex>(source.buffer, source.bufferLength);
        TextFile file;
        // A second file over the same characters leaves the read position of the search alone. The
        // false says that the buffer is not handed over, and it is detached again below before
        // this file goes out of scope.
        file.AttachMemory(source.buffer, source.bufferLength, false);
        std::string statement;
        int depth = 0;
        while (file.readPosition < file.bufferLength) {
            const long position = file.readPosition;
            const long lines = file.lineCounter;
            // A read that returns a code ends the indexing; the entries made so far are kept.
            if (ReadSpiceLine(file, statement, kSpiceLineUpper)) break;
            if (xs_BeginsWith(statement, ".SUBCKT")) {
                const std::vector<std::string> words = xs_Words(statement.c_str());
                // An entry holds the depth before its statement takes effect. A block nested in
                // another gives header 0, header 1, .ENDS 2, .ENDS 1, and the .ENDS entries below
                // follow the same rule.
                index->Add({position, lines, depth++, SubcktTextIndex::kHeader}, words.size() > 1 ? words[1] : "");
            } else if (xs_BeginsWith(statement, ".ENDS")) {
                index->Add({position, lines, depth--, SubcktTextIndex::kEnds}, "");
            } else if (statement == ".END") {
                index->Add({position, lines, depth, SubcktTextIndex::kEnd}, "");
            } else if (MatchDotKeyword(statement.c_str(), kDotInclude) || MatchDotKeyword(statement.c_str(), kDotInc)) {
                index->Add({position, lines, depth, SubcktTextIndex::kInclude}, "");
            }
        }
        file.AttachMemory(nullptr, 0, false);
        // The reader's collection takes the index over, so the pointer returned is good only until
        // that collection is cleared.
        return reader.subcktIndexes.Keep(std::move(index), pageText);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Before a definition is found, the statements between two that matter to the
// search (see SubcktTextIndex::NextStop) change nothing but the line count and
// the block depth: moves the source to the next that matters, or to its end,
// and sets both as reading the statements would have.
void xs_SkipToNextStop(SpiceReaderState& reader, TextFile& source, const std::string& name, int* depth) {
    SubcktTextIndex* index = xs_TextIndex(reader, source);
    // Without an index nothing is skipped: the caller reads statement by statement and gets the
    // same result, only slower.
    if (!index) return;
    const long from = source.readPosition;
    // The index counts depth from the start of the text, the search from where it began. Inside an
    // enclosing block the index may say 1 where the search has 0; the base is then 1, and a stop
    // at index depth 2 is depth 1 for the search.
    const int base = index->DepthAt(from) - *depth;
    const SubcktTextIndex::Entry* stop = index->NextStop(from, base, name);
    const long to = stop ? stop->position : source.bufferLength;
    // The next statement already matters, so position, line and depth stay as they are.
    if (to <= from) return;
    // The counter moves by a difference, which keeps whatever line the search started from.
    source.lineCounter += static_cast<int>(index->LinesAt(to) - index->LinesAt(from));
    *depth = (stop ? stop->depth : index->DepthAt(to)) - base;
    source.readPosition = to;
}

// Reads one source for the definition of call.name: 0 with call.found and
// call.closed telling what was met, or a code after a message.
int xs_SearchPlace(xs_Call& call, const xs_Place& place, bool nestedRead) {
    CCTDoc* document = call.document;
    SpiceReaderState* reader = GetSpiceReader(document);
    DefineTable* table = GetDefineTable(document);
    if (!reader || !table) return kResultNoMemory;
    // One source stack serves all searches. That works because calls inside a body are not
    // expanded from this loop but later, by sc_ExpandCalls.
    reader->CloseAll();
    reader->top = 0;
    SpiceSource& first = reader->sources[0];
    int rc = xs_OpenPlace(*reader, first.file, place);
    if (rc) {
        reader->CloseAll();
        // -1 tells FindSubcircuit that this place cannot be read and the next may be tried. Lack
        // of memory must not be passed over like that.
        return rc == kResultNoMemory ? rc : -1;
    }
    first.name = place.path;
    SpiceStatementContext context;
    context.document = document;
    context.scope = call.scope;
    context.fileName = place.path;
    // The reader points at a local context while this search runs. The loop below is left by break
    // and never by return, so that the old pointer is put back before the local one is gone.
    SpiceStatementContext* savedContext = reader->context;
    reader->context = &context;

    int depth = 0;
    // The level of the source stack on which the header was found: the text can be cut out in one
    // piece only if the .ENDS is met on the same level.
    int foundTop = -1;
    long foundStart = 0;
    std::string statement;
    // Where each open source's last statement ended: a statement of a reading
    // from the text's start begins there, so the index of the text applies.
    std::array<std::pair<const char*, long>, kMaxSpiceSources> statementEnds{};
    rc = 0;
    while (!rc && !call.closed && xs_HasMore(*reader)) {
        // Fetched anew in each round, because an include statement or the end of a file changes
        // which source is on top.
        SpiceSource* source = reader->Current();
        if (source->file.spiceDialect == kSpiceDialectNone) DetectSpiceDialect(source->file);
        const auto level = static_cast<size_t>(reader->top);
        // A kept definition begins with the block searched for.
        if (!call.found && source->file.buffer && !(level == 0 && place.kept) &&
            (source->file.readPosition == 0 ||
             statementEnds[level] == std::pair<const char*, long>(source->file.buffer, source->file.readPosition)))
            xs_SkipToNextStop(*reader, source->file, call.name, &depth);
        // Taken after the skip, so it is the start of the statement now read. For the header it
        // becomes the scope's startPosition and the beginning of the kept text.
        const long before = source->file.readPosition;
        rc = ReadSpiceLine(source->file, statement, kSpiceLineUpper);
        // The end of one source is no failure: xs_HasMore goes back to the including file or ends
        // the loop.
        if (rc == kResultEndOfSpiceText) {
            rc = 0;
            continue;
        }
        if (rc) break;
        statementEnds[level] = {source->file.buffer, source->file.readPosition};
        context.line = source->file.statementLine;
        context.page = source->file.pageIndex;
        // A disk file counts as included even at the bottom of the stack, since the document has
        // no page that holds it.
        context.fromInclude = reader->top > 0 || !place.document;
        context.fileName = source->name;
        context.dialect = source->file.spiceDialect;
        if (xs_BeginsWith(statement, ".SUBCKT")) {
            ++depth;
            const std::vector<std::string> words = xs_Words(statement.c_str());
            const std::string name = words.size() > 1 ? words[1] : std::string();
            // Depth 1 leaves out a block of the same name that lies inside another definition. A
            // nested read starts behind the enclosing header, so that definition's local blocks
            // are at depth 1 for it.
            if (!call.found && depth == 1 && CompareNoCase(name.c_str(), call.name.c_str()) == 0) {
                call.found = true;
                foundTop = reader->top;
                foundStart = before;
                // The place is kept in the scope so that later calls can start reading right at
                // the definition.
                CircuitScope* scope = GetScope(table, call.scope);
                scope->startPosition = before;
                scope->line = source->file.statementLine;
                scope->page = source->file.pageIndex;
                // A definition found in an included file has a path but no document page.
                scope->document = reader->top == 0 ? place.document : nullptr;
                scope->path = source->name;
                const StatementSource header{kSourceTextLine, call.scope, context.line, context.page};
                // The header is bound before the first statement of the body is read, because the
                // body's lines need the node names and parameter values it sets up.
                rc = xs_MatchHeader(call, words, source->name, header);
            } else if (call.found && depth == 2) {
                // A block directly inside the definition is only noted by name. FindSubcircuit
                // looks at these names first for a call made from this body.
                GetScope(table, call.scope)->localSubcircuits.push_back(name);
            }
            continue;
        }
        if (xs_BeginsWith(statement, ".ENDS")) {
            // The depth is lowered before the tests, so 0 means that the searched block itself has
            // just ended, and a negative depth an .ENDS without a header in the text read.
            if (--depth < 0) {
                // Reading on inside an enclosing definition ends with its .ENDS.
                if (nestedRead) break;
                rc = ReportSpiceStatementMessage(context, statement.c_str(), kXsMsgEndsOutside, nullptr);
                break;
            }
            if (call.found && depth == 0) {
                call.closed = true;
                // The position of the last character read for the .ENDS statement.
                GetScope(table, call.scope)->endPosition = source->file.readPosition - 1;
                if (reader->top == foundTop && source->file.buffer && !place.kept) {
                    // Runs from the header to the end of the .ENDS: with a start of 120 and a read
                    // position of 300, 180 characters are kept.
                    call.text.assign(source->file.buffer + foundStart,
                                     static_cast<size_t>(source->file.readPosition - foundStart));
                    call.dialect = source->file.spiceDialect;
                }
            }
            continue;
        }
        if (statement == ".END") {
            // In the bottom source .END stops the search; in an included file it ends that file
            // alone.
            if (reader->top == 0) break;
            source->file.Close();
            source->name.clear();
            --reader->top;
            continue;
        }
        if (statement.empty()) continue;
        const bool include =
            MatchDotKeyword(statement.c_str(), kDotInclude) || MatchDotKeyword(statement.c_str(), kDotInc);
        // This has to come before the dispatch: .OPTIONS has mask 3, without kDotInAnyScope, so
        // DispatchDotCommand would pass over it in an instance scope.
        if (call.found && depth == 1 && MatchDotKeyword(statement.c_str(), kDotOptions)) {
            // Options of a body apply with the instance, in the options pass
            // over the expanded scopes.
            rc = xs_KeepStatement(document, context, statement);
            continue;
        }
        // Before the definition is found, only an include outside all blocks acts, since the
        // definition may be in that file. Once it is found, statements at depth 1 are its body;
        // deeper ones belong to local definitions and wait until those are called.
        if ((!call.found && depth == 0 && include) || (call.found && depth == 1)) {
            reader->TakeStatement(statement, source->file);
            rc = DispatchSpiceLine(context, statement.data());
        }
    }
    reader->CloseAll();
    reader->context = savedContext;
    if (!rc && call.found && !call.closed) {
        CircuitScope* scope = GetScope(table, call.scope);
        SourceLocation* recorded = CompileErrorLocation(document);
        // A location recorded earlier is left alone; only an empty one is pointed at the
        // definition's line.
        if (recorded && recorded->kind == kLocationNone) {
            SourceLocation& location = *recorded;
            location.kind = kLocationText;
            // The definition's line, as for every statement the reader names:
            // a byte offset of the text read is off in an editor that holds
            // the file with other line ends.
            location.line = scope->line;
            location.position = 0;
            location.page = scope->page;
            location.lineSwitch = 0;
            location.document = scope->document;
            CopyTextBounded(location.path, scope->path.c_str(), sizeof location.path);
        }
        rc = ReportCompilerMessage(call.part, call.scope, nullptr, kXsMsgMissingEnds, call.name.c_str());
    }
    return rc;
}

// The place a scope's statements come from, null document for a disk file;
// false when the scope has no text to search.
bool xs_ScopePlace(CCTDoc* document, DefineTable* table, int scopeIndex, xs_Place* place) {
    CircuitScope* scope = GetScope(table, scopeIndex);
    if (!scope) return false;
    // Scopes 0 and 1 have no definition of their own and read from the document's text.
    if (scopeIndex <= 1) {
        if (document->Kind() == kDocText) {
            place->document = document;
            place->page = document->PageKind(0) == kPageText ? 0 : document->GetFirstTextPage();
            if (place->page < 0) place->page = 0;
        } else {
            const int page = document->GetFirstTextPage();
            // A drawing without text has nothing to search, so the caller goes on to the part's
            // file and the libraries.
            if (page < 0 || document->GetPageTextLength(page) <= 0) return false;
            place->document = document;
            place->page = page;
        }
        place->path = document->PathName() ? document->PathName() : "";
        return true;
    }
    // A call inside a body looks through the source that its body came from. The start stays 0, so
    // all of that source is searched.
    place->document = scope->document;
    place->page = scope->page;
    place->path = scope->path;
    return scope->document || !scope->path.empty();
}

// An enclosing instance of the same subcircuit makes the call recursive.
int xs_CheckRecursion(xs_Call& call) {
    DefineTable* table = GetDefineTable(call.document);
    // Follows the parents up from the caller. If A calls B and B calls A again, the walk meets B
    // first and then A, whose name equals the one called. Without this the expansion would add
    // parts until a limit stopped it.
    int scope = call.calling;
    for (int guard = 0; scope >= 2 && guard <= table->highestScope; ++guard) {
        // Reached when 100 enclosing instances have been passed and another one is still to be
        // looked at.
        if (guard >= kXsMaxDepth) return xs_Report(call.part, call.scope, nullptr, kXsMsgTooDeep, call.name.c_str());
        CircuitScope* record = GetScope(table, scope);
        if (!record) break;
        if (record->kind == kScopeKindText && CompareNoCase(record->name.c_str(), call.name.c_str()) == 0)
            return xs_Report(call.part, call.scope, nullptr, kXsMsgRecursive, call.name.c_str());
        scope = record->parent;
    }
    return 0;
}

std::string xs_ResolveFile(const std::string& name, const std::string& beside) {
    SpiceStatementContext context;
    context.fileName = beside;
    return ResolveSpiceFileName(context, name);
}

}  // namespace

// Gives one call its scope and reads the definition into it. The call's values are read first and
// once, because several places may be tried after that; the scope is named and checked for
// recursion before any text is opened. On success the scope knows where its definition stands,
// which later calls of the same name make use of.
int FindSubcircuit(CCTDoc* document, SchematicObject* part) {
    DefineTable* table = GetDefineTable(document);
    CircuitModels* models = GetCircuitModels(document);
    if (!table || !models) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    xs_Call call;
    call.document = document;
    call.part = part;
    call.calling = PartScope(part);
    call.scope = table->highestScope + 1;
    // Instances start at scope 2, so the last one allowed is scope 50001: 50001 - 1 is 50,000, and
    // scope 50002 is refused.
    if (call.scope - 1 > kXsMaxInstances) return xs_Report(part, call.calling, nullptr, kXsMsgTooManyInstances);
    if (EnsureScopes(table, call.scope)) return kResultShown;
    // Starts from an empty record, so nothing of an earlier use of this scope number is carried
    // over.
    table->scopes[static_cast<size_t>(call.scope)] = CircuitScope{};

    int rc = xs_ReadCallParameters(call);
    if (rc) return rc == kResultNoMemory ? (ReportCompileOutOfMemory(), kResultShown) : rc;

    const char* nameText = GetAttributeText(part, kAttrName);
    call.name = xs_Trim(nameText ? nameText : "");
    const char* fileText = GetAttributeText(part, kAttrFile);
    const std::string fileAttribute = xs_Trim(fileText ? fileText : "");
    if (call.name.empty()) {
        // A call without a name takes that of its file: "lib/amp.cir" gives "amp.cir", then "amp",
        // and AMP after the line below.
        const size_t slash = fileAttribute.rfind('/');
        std::string base = fileAttribute.substr(slash == std::string::npos ? 0 : slash + 1);
        call.name = base.substr(0, base.find('.'));
    }
    // Statements are read in upper case, so the names of local blocks and the keys of the caches
    // are upper case too.
    call.name = xs_Upper(call.name);

    CircuitScope* scope = &table->scopes[static_cast<size_t>(call.scope)];
    scope->kind = kScopeKindText;
    scope->instancePart = part;
    scope->name = call.name;
    if (NameInstanceScope(table, call.scope, call.calling, xs_PartName(part))) return kResultShown;
    rc = xs_CheckRecursion(call);
    if (rc) return rc;

    // Where to look, in order: a definition read before, the calling text, the
    // part's FILE, the model libraries.
    std::vector<std::pair<xs_Place, bool>> places;
    CircuitScope* calling = GetScope(table, call.calling);
    // A definition local to the caller's own comes first and hides others of the same name: once
    // it is in the list, the later steps find places filled and add nothing.
    if (calling && call.calling >= 2 && calling->startPosition >= 0) {
        for (const std::string& local : calling->localSubcircuits) {
            if (local != call.name) continue;
            xs_Place place;
            place.document = calling->document;
            place.page = calling->page;
            place.path = calling->path;
            place.start = calling->startPosition + kXsSubcktKeywordLength;
            place.line = calling->line;
            places.emplace_back(place, true);
            // One level below the caller. Only definitions of level 0 are kept by name at the end,
            // so a local one is not handed to a call from elsewhere.
            table->scopes[static_cast<size_t>(call.scope)].nestingLevel = calling->nestingLevel + 1;
            break;
        }
    }
    SpiceReaderState* reader = GetSpiceReader(document);
    if (!reader) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    try {
        // The new scope is listed before the search; the loop over earlier scopes leaves it out by
        // its number.
        reader->scopesByName[call.name].push_back(call.scope);
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    int keptFrom = 0;
    if (places.empty()) {
        const auto kept = reader->keptDefinitions.find(call.name);
        const CircuitScope* earlier =
            kept == reader->keptDefinitions.end() ? nullptr : GetScope(table, kept->second.scope);
        if (earlier) {
            xs_Place place;
            place.path = earlier->path;
            place.page = earlier->page;
            place.line = earlier->line;
            place.kept = &kept->second;
            places.emplace_back(place, false);
            // The search will record positions within the kept text, so this scope is remembered
            // to put the real ones back afterwards.
            keptFrom = kept->second.scope;
        }
    }
    if (places.empty()) {
        const int level = calling ? calling->nestingLevel : 0;
        const auto named = reader->scopesByName.find(call.name);
        // Reached for a definition whose text was not kept, for instance because its header and
        // .ENDS came from different sources. An earlier scope of the name still tells where to
        // start reading.
        for (const int s : named == reader->scopesByName.end() ? std::vector<int>() : named->second) {
            if (s < 2 || s >= call.scope) continue;
            const CircuitScope* earlier = GetScope(table, s);
            // A definition nested deeper than the caller is not visible to it, and one with a
            // negative start or end was not read through.
            if (!earlier || earlier->nestingLevel > level || earlier->name != call.name || earlier->startPosition < 0 ||
                earlier->endPosition < 0)
                continue;
            xs_Place place;
            place.document = earlier->document;
            place.page = earlier->page;
            place.path = earlier->path;
            place.start = earlier->startPosition;
            place.line = earlier->line;
            places.emplace_back(place, false);
            table->scopes[static_cast<size_t>(call.scope)].nestingLevel = earlier->nestingLevel;
            break;
        }
    }
    if (places.empty()) {
        xs_Place own;
        if (xs_ScopePlace(document, table, call.calling, &own)) places.emplace_back(own, false);
        // The file is compared with the caller's own text as written and again once resolved, so
        // that the same text is not searched twice under two spellings.
        if (!fileAttribute.empty() &&
            (own.path.empty() || CompareNoCase(fileAttribute.c_str(), own.path.c_str()) != 0)) {
            xs_Place file;
            file.path = xs_ResolveFile(
                fileAttribute,
                own.path.empty() ? std::string(document->PathName() ? document->PathName() : "") : own.path);
            if (CompareNoCase(file.path.c_str(), own.path.c_str()) != 0) places.emplace_back(file, false);
        }
    }

    for (const auto& [place, nested] : places) {
        rc = xs_SearchPlace(call, place, nested);
        // A place that could not be opened is passed over; a find or a reported failure ends the
        // loop.
        if (rc == -1) {
            rc = 0;
            continue;
        }
        if (rc == kResultNoMemory) {
            ReportCompileOutOfMemory();
            return kResultShown;
        }
        if (rc || call.found) break;
    }
    if (!rc && !call.found) {
        // The libraries of the circuit know where their subcircuits stand.
        char path[kPathSize] = {};
        LibrarySearch search;
        search.name = call.name.c_str();
        search.mode = kFindSubcircuit;
        search.buffer = path;
        search.bufferSize = sizeof path;
        const long position = FindInLibraries(models, search);
        if (search.reported || search.error) return kResultShown;
        // A library is read only when the search gave both a position and a path.
        if (position >= 0 && path[0]) {
            xs_Place library;
            library.path = path;
            library.start = position;
            // A library index knows where a block begins, not on which line:
            // the messages about its statements name their lines in the file.
            library.line = -1;
            rc = xs_SearchPlace(call, library, false);
            // A library that cannot be opened counts as not found, so the message about the
            // missing subcircuit below is what the user sees.
            if (rc == -1) rc = 0;
            if (rc == kResultNoMemory) {
                ReportCompileOutOfMemory();
                return kResultShown;
            }
        }
    }
    if (rc) return rc;
    if (!call.found) {
        GetScope(table, call.scope)->path = fileAttribute;
        return xs_Report(part, call.calling, nullptr, kXsMsgCantFind, call.name.c_str());
    }
    CircuitScope* made = GetScope(table, call.scope);
    if (keptFrom) {
        // The block was read alone: its place is where the first read found it.
        const CircuitScope* earlier = GetScope(table, keptFrom);
        made->startPosition = earlier->startPosition;
        made->endPosition = earlier->endPosition;
        made->document = earlier->document;
        made->page = earlier->page;
        made->path = earlier->path;
        made->nestingLevel = earlier->nestingLevel;
    } else if (made->nestingLevel == 0 && !call.text.empty() && !reader->keptDefinitions.count(call.name)) {
        try {
            // The dialect goes with the text, because the kept block is read without the rest of
            // its source.
            reader->keptDefinitions[call.name] = {std::move(call.text), call.scope, call.dialect};
        } catch (const std::bad_alloc&) {
            // Without the kept text the next call searches again.
        }
    }
    return 0;
}

namespace {

// A drawing's nodes enter the name table before anything expands: each under
// its number, then under every text that names it, so that V(OUT) finds the
// node the text OUT touches and subcircuit calls number their inner nodes
// after the drawing's own.
int sc_NameDrawingNodes(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    SpiceReaderState* reader = GetSpiceReader(document);
    if (!session || !reader) return kResultNoMemory;
    std::vector<NodeNameEntry>& names = document->build.nodeNames;
    names.clear();
    session->nodes.Clear();
    std::set<std::string> taken;
    auto add = [&](std::string name, int node, int16_t level, int16_t kind) {
        // The first use of a name wins and a repetition is no error: if node 2 exists, a text "2"
        // touching node 5 changes nothing.
        if (!taken.insert(name).second) return 0;
        names.push_back({name, node, level, kind});
        return session->nodes.Insert(name.c_str(), static_cast<int>(names.size() - 1));
    };
    // Ground goes in first and the numbers follow in order, so node n gets index n; with a highest
    // node of 3 the first text name gets index 4.
    int rc = add("0", 0, -1, 1);
    const int highest = document->build.highestNode;
    for (int node = 1; node <= highest && !rc; ++node) rc = add(std::to_string(node), node, 1, 0);
    for (PoolItem* item = document->gridTexts.first; item && !rc; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        const GridTextObject* text = static_cast<const GridTextObject*>(item);
        // Only texts that name a node, have some text and stand on a page are entered.
        if (!(text->flags & kGridTextNamesNode) || !text->text || text->node < 0 || text->page < 0) continue;
        std::string name = text->text;
        for (char& c : name) c = UpperChar(c);
        rc = add(name, text->node, 1, 0);
    }
    if (highest > reader->largestNode) reader->largestNode = highest;
    return rc;
}

// Expands the calls from `from` to the end of the part list, the calls their
// bodies add included; *last is the last part walked. Macro parts expand in
// the same walk: the parts a macro adds come after it, so nested macros and
// the subcircuits that macros call are reached too. With `only` given, that
// part alone expands.
int sc_ExpandCalls(CCTDoc* document, DefineTable* table, PoolItem* from, PoolItem** last,
                   const SchematicObject* only) {
    // The next item is read after the body has been expanded, so parts appended meanwhile are
    // reached by this same loop.
    for (PoolItem* item = from; item; item = item->next) {
        *last = item;
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        if (!part->IsComponent() || !part->definition || (only && part != only)) continue;
        const int type = part->definition->type;
        if ((type != kTypeSubckt && type != kTypeMacro) || part->compilerWords[0] != 0) continue;
        if (type == kTypeMacro) {
            // Macros are expanded in drawings only; in a text document such a part is passed over.
            if (document->Kind() != kDocCircuit) continue;
            const int rc = ExpandMacroInstance(document, part);
            if (rc) return rc == kResultShown ? rc : ReportCompilerMessage(part, PartScope(part), nullptr, rc);
            continue;
        }
        const int rc = FindSubcircuit(document, part);
        if (rc)
            return rc == kResultShown || rc == kResultPending
                       ? rc
                       : ReportCompilerMessage(part, PartScope(part), nullptr, rc);
        // The highest scope is taken to be the one just made for this call. Its defines are
        // prepared before the walk goes on, because the calls inside the body come later in the
        // list and take their values from it.
        RecordScopeSourceFile(document, table->highestScope);
        const int prepared = PrepareScopeDefines(table, table->highestScope);
        if (prepared) return prepared;
    }
    return 0;
}

}  // namespace

int ProcessSubcircuits(CCTDoc* document, bool expand, const SchematicObject* only, bool full) {
    DefineTable* table = GetDefineTable(document);
    if (!table) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (document->Kind() == kDocCircuit) {
        // Must come before the expansion: the names would otherwise be cleared after the bodies
        // had added theirs.
        if (sc_NameDrawingNodes(document)) {
            ReportCompileOutOfMemory();
            return kResultShown;
        }
    }
    // The instance scopes of an earlier compile went with its parts.
    for (size_t s = 2; s < table->scopes.size(); ++s) table->scopes[s] = CircuitScope{};
    // Scopes 0 and 1, the global include file and the main circuit, stay. The first instance gets
    // number 2 again.
    if (table->highestScope > 1) table->highestScope = 1;
    SpiceReaderState* reader = GetSpiceReader(document);
    if (reader) {
        // The kept definitions and the lists by name refer to scopes by number, and those scopes
        // have just been emptied.
        reader->keptDefinitions.clear();
        reader->subcktIndexes.Clear();
        reader->scopesByName.clear();
    }
    ResetSourceFiles(document);
    if (CompileSession* session = GetCompileSession(document)) session->nodeAliases.clear();
    if (expand) {
        PoolItem* last = nullptr;
        // Without expand, the function gets no further than clearing the old instances and naming
        // the nodes. The last part walked is remembered for the second walk.
        if (int rc = sc_ExpandCalls(document, table, document->objects.first, &last, only)) return rc;
        // With every call expanded, a full compile splits the nodes that
        // join analog and digital pins, on the nodes as joined; the
        // interface calls it adds expand after.
        if (full) {
            // A PCB netlist writes the drawing's nets as drawn: nothing is joined or renumbered.
            if (!document->build.pcbNetlistCompile && ResolveNodeAliases(document)) {
                ReportCompileOutOfMemory();
                return kResultShown;
            }
            if (int rc = ScanAtoDInterfaces(document)) return rc;
            // Goes on behind the last part of the first walk, so only the parts added since are
            // looked at; if there was none, it starts at the head of the list.
            if (int rc = sc_ExpandCalls(document, table, last ? last->next : document->objects.first, &last, only))
                return rc;
        }
    }
    // The indexes hold a copy of every text searched.
    if (reader) reader->subcktIndexes.Clear();
    // The bodies were read only now: their Q, M and J parts learn their
    // polarity from their models as the circuit's own parts did.
    if (table->highestScope >= 2)
        if (int rc = ResolvePartPolarities(document, 2)) return rc;
    if (!full || document->build.pcbNetlistCompile) {
        // Nodes stay as drawn: the aliases would only outlive the parts they name.
        if (CompileSession* session = GetCompileSession(document)) session->nodeAliases.clear();
        return 0;
    }
    // Comes last, when both walks are done and no more parts are added that could bring new nodes.
    const int rc = NumberAnalogDigitalNodes(document);
    if (rc == kResultNoMemory) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return rc;
}
