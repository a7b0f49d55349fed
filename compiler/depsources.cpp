/*
 * Turns dependent-source device lines into schematic parts and, at setup time, turns those parts
 * into device records. The line readers handle E, G, B, transmission-line and current-controlled
 * switch lines: they create a part, bind its pins and store the rest of the line as attributes.
 * Setup later reads the value attribute back: the polynomial kind parses controls and
 * coefficients, the linear kind up to three comma-separated fields. Polynomial sources controlled
 * by a current first keep just the name of the sensed source, so ResolveControllingSources has to
 * run after the voltage sources have their records and before a branch pointer is used.
 */
#include "compiler/depsources.h"

#include <algorithm>

#include <cctype>
#include <cstring>
#include <string>

#include "compiler/compiled.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/spicedevices.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "expr/devicelist.h"
#include "expr/symbols.h"

namespace {

// Ids 10799, 11900 and 11903 are used below but have no row in kDsMessageRows, so their text has
// to be registered from another table.
enum DepMessage : int {
    kDsMsgBadControlNode = 10791,
    kDsMsgTooManyDimensions = 10792,
    kDsMsgMissingControlNode = 10793,
    kDsMsgBadLabel = 10794,
    kDsMsgTooManyCoefficients = 10795,
    kDsMsgBracesRequired = 10798,
    kDsMsgSourceNotFound = 10799,
    kDsMsgChebyshev = 10902,
    kDsMsgExpecting = 11900,
    kDsMsgExtraText = 11903,
};

// clang-format off
const MessageRow kDsMessageRows[] = {
    {10791, "%EBad controlling node '%s' in source."},
    {10792, "%EToo many dimensions in source."},
    {10793, "%EMissing controlling node in source."},
    {10794, "%EBad label or too few labels in source."},
    {10795, "%EToo many coefficients in source."},
    {10798, "%EExpressions used in poly coefficients require curly brackets '{' '}'."},
    {10902, "%ETarnwick does not support CHEBYSHEV."},
};
// clang-format on

constexpr int kDsTypeIofV = 26;
// Types 26 to 29 become linear records and 50 to 53 polynomial records. ds_ReadDependentLine also
// picks 35 and 37 for VALUE lines, and neither device kind below claims those two.
constexpr int kDsTypeVofI = 29;
constexpr int kDsTypeNfi = 35;
constexpr int kDsTypeNfv = 37;
constexpr int kDsTypeGIofV = 50;
constexpr int kDsTypeFIofI = 51;
constexpr int kDsTypeEVofV = 52;
constexpr int kDsTypeHVofI = 53;
constexpr int kDsMaxDimension = 99;
constexpr int kDsMaxCoefficients = 100;
constexpr int kDsAttrKeyword = 34;
constexpr int kDsAttrRef = 27;

// The range 9 to 13 covers tab, line feed, vertical tab, form feed and carriage return. The
// terminating zero is not blank, which is what stops ds_SkipBlanks at the end of the text.
bool ds_IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
const char* ds_SkipBlanks(const char* p) {
    while (ds_IsBlank(*p)) ++p;
    return p;
}

// ---- device-line items ----------------------------------------------------------------

bool ds_IsNodeWord(const std::string& item) { return !item.empty() && (IsSpiceWordChar(item[0]) || item[0] == '['); }

// Quotes the statement held by the reader, not the text being parsed. A B line that ReadBLine has
// rewritten as a VALUE line is therefore reported in the reader's wording. The part may be null
// when the error comes before one is made.
int ds_LineMessage(SpiceStatementContext& context, SchematicObject* part, int id, const char* argument) {
    SpiceReaderState* reader = GetSpiceReader(context.document);
    const char* statement = reader ? reader->statement.c_str() : "";
    return ReportSpiceStatementMessage(context, statement, id, argument, part);
}

// The name and `count` node words of a line; `cursor` ends after them.
struct ds_LineHead {
    std::string name;
    // Four slots are the upper limit for the count given to ds_ReadHead and ds_MakePart; the
    // transmission line uses all of them.
    std::string nodes[4];
};
void ds_ReadHead(const char* statement, int count, const char*& cursor, ds_LineHead* head) {
    cursor = statement;
    head->name = NextDeviceLineItem(cursor);
    for (int i = 0; i < count; ++i) {
        // A word that cannot be a node is handed back by restoring the cursor. Later rounds then
        // meet the same word and fail the same way, so the remaining nodes stay empty and the word
        // is still there for the caller to read as a keyword or value.
        const char* before = cursor;
        std::string word = NextDeviceLineItem(cursor);
        if (!ds_IsNodeWord(word)) {
            cursor = before;
            word.clear();
        }
        head->nodes[i] = word;
    }
}

// Makes the part and binds the head's first `count` nodes to its pins.
int ds_MakePart(SpiceStatementContext& context, const ds_LineHead& head, int type, int count, SchematicObject** out) {
    // The type is fixed when the part is created, so callers settle the keyword first. The head
    // must have been read with at least as many nodes as are bound here, since node i goes to pin
    // i.
    int rc = CreateSpicePart(context, head.name, type, out);
    if (rc) return rc;
    for (int pin = 0; pin < count; ++pin) {
        rc = AssignPinNode(context, *out, head.nodes[pin], pin);
        if (rc) return rc;
    }
    return 0;
}

// "=" after a keyword; the cursor passes it.
int ds_ExpectEquals(SpiceStatementContext& context, SchematicObject* part, const char*& cursor) {
    // The cursor moves only on success, so after an error it still points where the sign was
    // expected.
    const char* p = ds_SkipBlanks(cursor);
    if (*p != '=') return ds_LineMessage(context, part, kDsMsgExpecting, "=");
    cursor = p + 1;
    return 0;
}

// The node words of an input {V(n1)} or {V(n1,n2)}, when the group has that form.
bool ds_SimpleVoltageInput(const std::string& group, std::string* n1, std::string* n2) {
    // Blanks are dropped first, so "{ V( a , b ) }" is compared as "{V(a,b)}". The shortest
    // accepted form is "{V(a)}", six characters, which explains the size test and keeps the later
    // substr calls in range.
    std::string inner;
    for (char c : group)
        if (!ds_IsBlank(c)) inner += c;
    if (inner.size() < 6 || inner.compare(0, 3, "{V(") != 0 || inner.compare(inner.size() - 2, 2, ")}") != 0)
        return false;
    // Removes three characters in front and two behind: "{V(a,b)}" has 8 characters, so 3 are
    // taken from index 3, giving "a,b". With one node the second defaults to "0". Both outputs are
    // written before the final check, so they mean nothing when the result is false.
    const std::string args = inner.substr(3, inner.size() - 5);
    const size_t comma = args.find(',');
    *n1 = args.substr(0, comma);
    *n2 = comma == std::string::npos ? "0" : args.substr(comma + 1);
    // Every character must be a word character, which sends a larger expression that merely starts
    // with V( and ends with ) to the auxiliary source instead of a pin.
    auto plain = [](const std::string& word) {
        if (word.empty()) return false;
        for (char c : word)
            if (!IsSpiceWordChar(c)) return false;
        return true;
    };
    return plain(*n1) && plain(*n2) && n2->find(',') == std::string::npos;
}

// The TABLE, LAPLACE and FREQ forms: the input expression binds the control
// pins, directly or through an auxiliary VALUE source.
int ds_ReadInputForm(SpiceStatementContext& context, SchematicObject* part, const std::string& name, bool freq,
                     const char*& cursor) {
    // Both "LAPLACE = {V(a,b)} {E}" and the common "LAPLACE {V(a,b)} = {E}"
    // are read: the '=' stands before or after the input.
    const char* p = ds_SkipBlanks(cursor);
    const bool leadingEquals = *p == '=';
    if (leadingEquals) p = ds_SkipBlanks(p + 1);
    // Without a leading '=' the text could have gone on with either '=' or '{', and the message
    // then names '='.
    if (*p != '{') return ds_LineMessage(context, part, kDsMsgExpecting,
                                         leadingEquals ? "{" : "=");
    int rc = 0;
    bool unclosed = false;
    const char* end = SkipBracketGroup(p, '{', '}', &unclosed);
    if (unclosed) return ds_LineMessage(context, part, kDsMsgExpecting, "}");
    const std::string group(p, end);
    cursor = end;
    if (!leadingEquals) {
        rc = ds_ExpectEquals(context, part, cursor);
        if (rc) return rc;
    }
    std::string n1, n2;
    if (ds_SimpleVoltageInput(group, &n1, &n2)) {
        rc = AssignPinNode(context, part, n1, 2);
        if (!rc) rc = AssignPinNode(context, part, n2, 3);
        if (rc) return rc;
    } else {
        // An input that is not a plain node voltage gets its own VALUE source, whose output the
        // part then senses. For E1 with input {V(a)*2}, the part E_$$E1$$ gets the value V(a)*2
        // without its braces and drives the node "E1$ $" against node 0.
        SchematicObject* auxiliary = nullptr;
        rc = CreateSpicePart(context, "E_$$" + name + "$$", kDsTypeNfv, &auxiliary);
        if (rc) return rc;
        SetAttribute(context.document, auxiliary, kAttrValue, group.substr(1, group.size() - 2).c_str());
        int node = 0;
        rc = AssignNode(context, name + "$ $", &node);
        if (rc) return rc;
        // The node number is already known, so both ends are wired directly: output pins 0 and 1
        // of the auxiliary part and control pins 2 and 3 of the main part must carry the same
        // pair.
        auxiliary->pinNodes[0] = node;
        auxiliary->pinNodes[1] = 0;
        part->pinNodes[2] = node;
        part->pinNodes[3] = 0;
    }
    if (freq) {
        // Collects the format words that follow the input, joined by single spaces. The first item
        // that is not in the list is given back, because it starts the table that the caller
        // stores as the value text.
        static const char* const kFormats[] = {"MAG", "DB", "DEG", "RAD", "R_I"};
        std::string keywords;
        for (;;) {
            const char* before = cursor;
            const std::string word = NextDeviceLineItem(cursor);
            bool known = false;
            for (const char* format : kFormats) known = known || word == format;
            if (!known) {
                cursor = before;
                break;
            }
            keywords += word;
            keywords += ' ';
        }
        if (!keywords.empty()) keywords.pop_back();
        SetAttribute(context.document, part, kDsAttrKeyword, keywords.c_str());
    }
    return 0;
}

// An E or G line of the given output letter ('E' voltage, 'G' current).
int ds_ReadDependentLine(SpiceStatementContext& context, const char* statement, bool voltage) {
    const char* cursor = nullptr;
    ds_LineHead head;
    ds_ReadHead(statement, 2, cursor, &head);
    // Remembered because a line without a form keyword has already lost its first value item to
    // the keyword read. For "E1 3 0 1 2 10" that item is "1", and the value text must still be "1
    // 2 10".
    const char* afterNodes = cursor;
    const std::string keyword = NextDeviceLineItem(cursor);
    // Refused before ds_MakePart runs, so no part is left behind and the message carries a null
    // part.
    if (keyword == "CHEBYSHEV") return ds_LineMessage(context, nullptr, kDsMsgChebyshev, nullptr);
    // The polynomial type is the default and each recognised keyword replaces it. POLY is not
    // tested here: it stays in the value text, where ParseDependentSource looks for it.
    int type = voltage ? kDsTypeEVofV : kDsTypeGIofV;
    if (keyword == "VALUE") type = voltage ? kDsTypeNfv : kDsTypeNfi;
    if (keyword == "TABLE") type = voltage ? 41 : 39;
    if (keyword == "LAPLACE") type = voltage ? 33 : 31;
    if (keyword == "FREQ") type = voltage ? 45 : 43;
    SchematicObject* part = nullptr;
    int rc = ds_MakePart(context, head, type, 2, &part);
    if (rc) return rc;
    if (type == kDsTypeEVofV || type == kDsTypeGIofV) {
        SetDeviceValueText(context.document, part, afterNodes, type);
        return 0;
    }
    if (type == kDsTypeNfv || type == kDsTypeNfi) {
        // "VALUE = {E}", and the common "VALUE {E}" without the '='.
        if (*ds_SkipBlanks(cursor) == '{')
            cursor = ds_SkipBlanks(cursor);
        else if ((rc = ds_ExpectEquals(context, part, cursor)))
            return rc;
        // A value that is one braced group is its expression.
        const char* start = ds_SkipBlanks(cursor);
        // Braces are stripped only if one group makes up the whole value. "{a*2}" is stored as
        // "a*2", while "{a}+{b}" has text after its first group and is stored unchanged by the
        // call at the end.
        bool unclosed = false;
        const char* end = *start == '{' ? SkipBracketGroup(start, '{', '}', &unclosed) : start;
        if (end != start && !unclosed && !*ds_SkipBlanks(end)) {
            const std::string inner(start + 1, end - 1);
            SetDeviceValueText(context.document, part, inner.c_str(), type);
            return 0;
        }
    } else {
        // Consumes the input and, for FREQ, the format words, so what is left at the cursor is the
        // table or transfer expression that becomes the value.
        rc = ds_ReadInputForm(context, part, head.name, keyword == "FREQ", cursor);
        if (rc) return rc;
    }
    SetDeviceValueText(context.document, part, cursor, type);
    return 0;
}

}  // namespace

void RegisterDependentSourceMessages() {
    // The row count comes from the array itself, so a new row needs no other change here.
    RegisterMessages(kDsMessageRows, static_cast<int>(sizeof(kDsMessageRows) / sizeof(kDsMessageRows[0])));
    RegisterLineAndSwitchMessages();
}

namespace {

// Connects the four polynomial types to their record list: setup goes through SetupPolySource, and
// the visitors report the DC edge and the saved state.
class ds_PolySourceKind final : public DeviceKindOf<PolySourceRecord> {
public:
    ds_PolySourceKind()
        : DeviceKindOf({.name = "Polynomial source",
                        .componentTypes = {kDsTypeGIofV, kDsTypeFIofI, kDsTypeEVofV, kDsTypeHVofI},
                        .list = kListPolySources,
                        .loadRow = kRowPolySources,
                        .acOrder = 16,
                        .saveSections = {16},
                        .quantityClasses = kDevDependentSource}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<PolySourceRecord&>(record);
        // Just the output pair is reported. The controlling nodes are sensed, so this device
        // offers no DC edge between them.
        edges.Edge(r.outPlus, r.outMinus);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupPolySource(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& s = static_cast<PolySourceRecord&>(record);
        // The last output is saved in both modes; the pin currents are added only when all fields
        // are asked for.
        fields.Field(s.lastOutput);
        if (all) fields.Block(s.pinCurrent, nullptr);
    }
};

class ds_LinearDependentKind final : public DeviceKindOf<LinearDependentRecord> {
public:
    ds_LinearDependentKind()
        : DeviceKindOf({.name = "Linear dependent source",
                        .componentTypes = {kDsTypeIofV, kDsTypeIofV + 1, kDsTypeIofV + 2, kDsTypeVofI},
                        .list = kListDependentSources,
                        .loadRow = kRowLinearDependentSources,
                        .acOrder = 14,
                        .saveSections = {22},
                        .quantityClasses = kDevDependentSource}) {}
    // Voltage outputs and current-sensing inputs conduct.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        // Worked through the four types: 26 gives no edge, 27 the control pair, 28 the output pair
        // and 29 both. The literals rely on the numbering checked at the end of the file.
        auto& r = static_cast<LinearDependentRecord&>(record);
        if (r.componentType == 28 || r.componentType == 29) edges.Edge(r.outPlus, r.outMinus);
        if (r.componentType == 27 || r.componentType == 29) edges.Edge(r.controlPlus, r.controlMinus);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupLinearTransducer(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        fields.Field(static_cast<LinearDependentRecord&>(record).gain);
    }
};

}  // namespace

const DeviceKindOf<PolySourceRecord>& PolySourceDeviceKind() {
    // A local static is built on the first call and lives until the program ends, so callers may
    // keep the reference.
    static const ds_PolySourceKind kind;
    return kind;
}

const DeviceKindOf<LinearDependentRecord>& LinearDependentDeviceKind() {
    static const ds_LinearDependentKind kind;
    return kind;
}

// ---- device lines -----------------------------------------------------------------------------

int ReadDependentSourceLine(SpiceStatementContext& context, char* statement) {
    // The cast to unsigned char is needed because toupper is undefined for negative values. Any
    // first letter other than E is read as a current output, so the caller must pass only E and G
    // lines.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*ds_SkipBlanks(statement))));
    return ds_ReadDependentLine(context, statement, letter == 'E');
}

int ReadBLine(SpiceStatementContext& context, char* statement) {
    const char* cursor = nullptr;
    ds_LineHead head;
    ds_ReadHead(statement, 2, cursor, &head);
    // Read as a trial: in a behavioural line this is the output letter, in a GaAsFET line it is
    // the third node, and that branch then starts again from the beginning of the statement.
    const std::string third = NextDeviceLineItem(cursor);
    const char* afterThird = ds_SkipBlanks(cursor);
    const bool behavioural = (third == "I" || third == "V") && *afterThird == '=';
    // Once set, the dialect is not ambiguous any more, so later B lines seen with it skip this
    // block. It is also written to the current source's file entry, which keeps it beyond this
    // context.
    if (context.dialect == kSpiceDialectAmbiguous) {
        // The first B line decides the dialect of its whole source.
        context.dialect = behavioural ? kSpiceDialect3 : kSpiceDialectPSpice;
        if (SpiceReaderState* reader = GetSpiceReader(context.document))
            if (SpiceSource* source = reader->Current()) source->file.spiceDialect = context.dialect;
    }
    // Both conditions must hold for a behavioural source. A line with "V=" in a source already
    // settled as another dialect is still read as a GaAsFET.
    if (context.dialect != kSpiceDialect3 || !behavioural) {
        // A GaAsFET, read like Z: drain, gate, source, the model, the value text.
        ds_ReadHead(statement, 3, cursor, &head);
        SchematicObject* part = nullptr;
        const int rc = ds_MakePart(context, head, kTypeGaAsFet, 3, &part);
        if (rc) return rc;
        // An item that cannot be a model name is given back, so it becomes the start of the value
        // text.
        const char* before = cursor;
        const std::string model = NextDeviceLineItem(cursor);
        if (!model.empty() && (IsSpiceWordChar(model[0]) || model[0] == '{'))
            SetAttribute(context.document, part, kAttrModel, model.c_str());
        else
            cursor = before;
        SetDeviceValueText(context.document, part, cursor, kTypeGaAsFet);
        return 0;
    }
    // Skips the '=' that afterThird is known to point at here, then trims blanks at both ends
    // before the text is wrapped in braces.
    std::string expression = ds_SkipBlanks(afterThird + 1);
    while (!expression.empty() && ds_IsBlank(expression.back())) expression.pop_back();
    // Lets the E and G reader do the work: "B1 3 0 V=V(1)*2" becomes "B1 3 0 VALUE={V(1)*2}". The
    // name keeps its B, so the kind of output has to be passed separately, taken from the third
    // item.
    std::string rewritten = head.name + " " + head.nodes[0] + " " + head.nodes[1] + " VALUE={" + expression + "}";
    return ds_ReadDependentLine(context, rewritten.c_str(), third == "V");
}

int ReadTransmissionLineLine(SpiceStatementContext& context, char* statement) {
    const char* cursor = nullptr;
    ds_LineHead head;
    ds_ReadHead(statement, 4, cursor, &head);
    SchematicObject* part = nullptr;
    int rc = ds_MakePart(context, head, kTypeTline, 4, &part);
    if (rc) return rc;
    // A second pointer looks ahead, so the cursor stays in front of the word unless it proves to
    // be a model name.
    const char* p = cursor;
    const std::string word = NextDeviceLineItem(p);
    // A word followed by '=' is a parameter, as in "Z0=50", and has to stay in the value text; any
    // other word here is the model.
    if (!word.empty() && IsSpiceWordChar(word[0]) && *ds_SkipBlanks(p) != '=') {
        SetAttribute(context.document, part, kAttrModel, word.c_str());
        cursor = p;
    }
    SetDeviceValueText(context.document, part, cursor, kTypeTline);
    return 0;
}

int ReadCurrentSwitchLine(SpiceStatementContext& context, char* statement) {
    const char* cursor = nullptr;
    ds_LineHead head;
    ds_ReadHead(statement, 2, cursor, &head);
    SchematicObject* part = nullptr;
    int rc = ds_MakePart(context, head, 116, 2, &part);
    if (rc) return rc;
    // The order is fixed: the controlling source's name first, then the model. Each goes into its
    // own attribute.
    const std::string source = NextDeviceLineItem(cursor);
    SetAttribute(context.document, part, kDsAttrRef, source.c_str());
    const std::string model = NextDeviceLineItem(cursor);
    SetAttribute(context.document, part, kAttrModel, model.c_str());
    const char* rest = ds_SkipBlanks(cursor);
    // The part already exists with its attributes set when extra text is reported.
    if (*rest) return ds_LineMessage(context, part, kDsMsgExtraText, rest);
    return 0;
}

// ---- polynomial sources -------------------------------------------------------------------------

namespace {

constexpr const char* kDsSeparators = " ,()";

// The test for zero is essential: strchr also finds the terminating zero of the separator string,
// so without it the skipping loops would run past the end of the text.
bool ds_IsSeparator(char c) { return c && (std::strchr(kDsSeparators, c) || ds_IsBlank(c)); }
void ds_SkipSeparators(const char*& p) {
    while (ds_IsSeparator(*p)) ++p;
}

// One name of a control list: the characters up to a separator.
std::string ds_ReadControlName(const char*& p) {
    // Separators are skipped on both sides, so "(1,2) 5" yields "1", then "2", and leaves the
    // pointer at "5". At the end of the text the result is an empty name, which callers treat as
    // missing.
    ds_SkipSeparators(p);
    const char* start = p;
    while (*p && !ds_IsSeparator(*p)) ++p;
    std::string name(start, p);
    ds_SkipSeparators(p);
    return name;
}

int ds_PartFail(SchematicObject* part, int id, const char* argument) {
    // The location is recorded before the message is reported, and a null argument is passed on as
    // an empty string.
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, id, argument ? argument : "", "");
}

// An unbraced coefficient must be a plain number: signs, digits and '.', an
// optional exponent, then a suffix of letters, digits or '_'.
bool ds_IsPlainNumber(const std::string& text) {
    // Accepts "10k", "-2.5MEG" and "1.5E-3"; refuses "2*3" because of the '*' and "-x" because no
    // digit follows the sign.
    size_t i = 0;
    if (i < text.size() && text[i] == '+') ++i;
    if (i < text.size() && text[i] == '-') ++i;
    const size_t digits = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
    if (i == digits) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        // The exponent is skipped only when a digit follows. In "1E-3" the position moves to the
        // 3, past the sign; in "1E" nothing moves and the E counts as a suffix letter. Without
        // this step the sign would fail the suffix test.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) i = j;
    }
    for (; i < text.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return false;
    return true;
}

}  // namespace

// Reads the value text from left to right: an optional POLY with its dimension, the controls, then
// the coefficients. The record is filled along the way, and the part name is registered only when
// the whole text has been used up.
int ParseDependentSource(compiler::SetupContext& context, SchematicObject* part, const std::string& text) {
    const int kind = part->definition->type;
    auto* record = context.devices[kListPolySources].pool.AddNewConstructed<PolySourceRecord>(
        DeviceListCreationKind[kListPolySources]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    record->part = part;
    record->sourceKind = kind;
    record->scope = PartScope(part);
    record->outPlus = PartPin(part, 0);
    record->outMinus = PartPin(part, 1);
    record->lastOutput = 0.0;
    const char* name = GetAttributeText(part, kAttrPart);

    std::string trimmed = text;
    const size_t first = trimmed.find_first_not_of(" \t\r\n");
    trimmed = first == std::string::npos ? "" : trimmed.substr(first);
    const char* p = trimmed.c_str();
    int dimension = 1;
    // Without POLY the dimension is 1. In "POLY(2) 1 0 2 0 0 5 7" the dimension is 2, so two node
    // pairs follow, (1,0) and (2,0), and the coefficients are 0, 5 and 7.
    if (std::strncmp(p, "POLY", 4) == 0) {
        p += 4;
        ds_SkipSeparators(p);
        const char* digits = p;
        while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') ++p;
        // The number must end at a delimiter, so "POLY(2x)" is refused instead of being read as 2.
        const bool ended = !*p || ds_IsBlank(*p) || *p == ')' || *p == ',';
        const std::string number(digits, p);
        // Digits alone: a long run of them must not overflow the conversion.
        dimension = number.empty() || number.size() > 3 ? 0 : std::atoi(number.c_str());
        if (!ended || dimension < 1 || dimension > kDsMaxDimension)
            return ds_PartFail(part, kDsMsgTooManyDimensions, name);
    }
    ds_SkipSeparators(p);
    record->inputCount = dimension;
    // Inputs are numbered from 1 and element 0 stays unused, hence the extra element.
    // ResolveControllingSources counts the same way.
    record->inputs.resize(static_cast<size_t>(dimension) + 1);

    const bool voltageControl = kind == kDsTypeGIofV || kind == kDsTypeEVofV;
    CCTDoc* document = &context.document;
    for (int i = 1; i <= dimension; ++i) {
        PolyInput& input = record->inputs[static_cast<size_t>(i)];
        if (voltageControl) {
            const std::string plus = ds_ReadControlName(p);
            const std::string minus = ds_ReadControlName(p);
            // The default of -1 marks an unknown node and is also used for an absent name, so a
            // single test below catches both cases.
            input.positive = plus.empty() ? -1 : FindNodeNumber(document, plus.c_str(), record->scope, -1);
            input.negative = minus.empty() ? -1 : FindNodeNumber(document, minus.c_str(), record->scope, -1);
            if (input.positive < 0 || input.negative < 0) {
                // The positive node is reported first when both are bad. An empty name means the
                // list ended too early, which gets the missing-node message instead of one quoting
                // a name.
                const std::string& bad = input.positive < 0 ? plus : minus;
                if (bad.empty()) return ds_PartFail(part, kDsMsgMissingControlNode, name);
                return ds_PartFail(part, kDsMsgBadControlNode, bad.c_str());
            }
        } else {
            const std::string source = ds_ReadControlName(p);
            if (source.empty() || source[0] != 'V') return ds_PartFail(part, kDsMsgBadLabel, name);
            for (char c : source)
                if (!IsSpiceWordChar(c)) return ds_PartFail(part, kDsMsgBadLabel, name);
            // Just the name is kept, because the sensed source may not have its record yet; the
            // branch pointer is filled in by ResolveControllingSources.
            input.sourceName = source;
        }
    }

    std::vector<double> coefficients;
    for (;;) {
        p = ds_SkipBlanks(p);
        if (!*p || std::strncmp(p, "IC", 2) == 0) break;
        if (*p == ')') {
            ++p;
            break;
        }
        if (*p == ',') p = ds_SkipBlanks(p + 1);
        if (!*p) break;
        char* field = nullptr;
        // Returns the number of characters consumed and allocates the field text, which is copied
        // and freed before any later return can leak it.
        const int length = ScanValueField(&context.defines, p, record->scope, &field, false, false);
        if (!field) {
            ReportCompileOutOfMemory(&context.document);
            return kResultShown;
        }
        std::string value = field;
        FreeString(&field);
        const size_t start = value.find_first_not_of(" \t\r\n");
        value = start == std::string::npos ? "" : value.substr(start);
        // A length that is not positive ends the list; otherwise the pointer would not advance and
        // the loop would never finish.
        if (length <= 0 || value.empty()) break;
        p += length;
        if (value[0] != '{' && !ds_IsPlainNumber(value)) return ds_PartFail(part, kDsMsgBracesRequired, name);
        // Tested before the push, so 100 coefficients are accepted and the 101st is reported.
        if (coefficients.size() >= static_cast<size_t>(kDsMaxCoefficients))
            return ds_PartFail(part, kDsMsgTooManyCoefficients, name);
        // The evaluator's error code serves directly as the message id, with the offending text as
        // its argument.
        int error = 0;
        const double number = EvaluateNumericText(value.c_str(), &error, 0);
        if (error) return ds_PartFail(part, error, value.c_str());
        coefficients.push_back(number);
    }
    // A lone coefficient is a gain, not a constant term. "1 2 10" becomes the coefficients 0 and
    // 10, so the output is 10 times V(1,2) instead of a constant 10.
    if (coefficients.size() == 1) coefficients.insert(coefficients.begin(), 0.0);
    record->coefficientCount = static_cast<int32_t>(coefficients.size());
    // Coefficients are also stored from index 1, with a zero slot at each end. For 0 and 10 the
    // array is 0, 0, 10, 0 and the count is 2.
    record->coefficients.assign(coefficients.size() + 2, 0.0);
    for (size_t i = 0; i < coefficients.size(); ++i) record->coefficients[i + 1] = coefficients[i];

    ds_SkipSeparators(p);
    if (*p) return ReportExtraText(part, p);
    return RegisterPartName(context, record, kind, nullptr, part);
}

// Builds a polynomial record from given numbers instead of a value text. Coefficients start at
// zero and no name is registered, so both are left to the caller. The status is written only on
// failure, when the result is null.
PolySourceRecord* AddControlledSourceRecord(compiler::SetupContext& context, SchematicObject* part,
                                            SourceRecord* firstControl, int outPlus, int outMinus, int kind,
                                            int dimension, int lastCoefficient, double startOutput, int* status) {
    constexpr int kControls = 5;
    constexpr int kCoefficientSlots = 7;
    auto* record = context.devices[kListPolySources].pool.AddNewConstructed<PolySourceRecord>(
        DeviceListCreationKind[kListPolySources]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        if (status) *status = kResultShown;
        return nullptr;
    }
    record->part = part;
    // A record without a part has no scope of its own and uses scope 1.
    record->scope = part ? PartScope(part) : 1;
    record->outPlus = outPlus;
    record->outMinus = outMinus;
    record->sourceKind = kind;
    // Clamped to 0 to 5, so a counted input always has its element among the six allocated.
    record->inputCount = dimension < 0 ? 0 : dimension > kControls ? kControls : dimension;
    record->inputs.resize(kControls + 1);
    record->coefficients.assign(kCoefficientSlots, 0.0);
    // The argument is an index counted from 0, so the count is one more: 1 gives 2. It is capped
    // at 6, the highest index in the seven slots, since slot 0 is not counted.
    record->coefficientCount =
        lastCoefficient + 1 > kCoefficientSlots - 1 ? kCoefficientSlots - 1 : lastCoefficient + 1;
    record->lastOutput = startOutput;
    // Binding the branch here means ResolveControllingSources skips this input, which has no
    // source name to look up. The record points into the control source, which must stay alive and
    // in place.
    if (firstControl) record->inputs[1].branch = &firstControl->branch;
    return record;
}

int SetupPolySource(compiler::SetupContext& context, SchematicObject* part) {
    int error = 0;
    const std::string value = SubstitutedAttribute(&context.document, part, kAttrValue, true, &error);
    if (error) return error;
    return ParseDependentSource(context, part, value);
}

int ResolveControllingSources(CCTDoc* document) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) return 0;
    for (PoolItem* item = compiled->devices[kListPolySources].pool.first; item; item = item->next) {
        // Dead entries are still linked in the pool, so they have to be passed over before the
        // cast.
        if (item->type == kPoolItemDead) continue;
        auto* record = static_cast<PolySourceRecord*>(item);
        if (record->sourceKind != kDsTypeFIofI && record->sourceKind != kDsTypeHVofI) continue;
        // Only the inputs in use: a macromodel's record keeps room for more.
        const size_t used = std::min(record->inputs.size(), static_cast<size_t>(record->inputCount) + 1);
        // Stops at the inputs in use: a record with six elements and an input count of 2 is
        // visited at indexes 1 and 2.
        for (size_t i = 1; i < used; ++i) {
            PolyInput& input = record->inputs[i];
            // Inputs bound earlier are kept, whether by AddControlledSourceRecord or by a previous
            // call.
            if (input.branch) continue;
            // The lookup uses the scope of the controlled source. A part that is found but has no
            // link in the compiled circuit counts as not found.
            SchematicObject* source = FindPart(document, input.sourceName.c_str(), record->scope);
            PartLink* link = source ? compiled->FindLink(source) : nullptr;
            // Only a voltage source has a branch current to sense; a current
            // source named here would read nothing.
            SourceRecord* voltage = nullptr;
            // The part type is checked before the cast below, because the link holds a general
            // record and only these two types are taken to have a SourceRecord behind them.
            if (link && link->record && source->definition &&
                (source->definition->type == kTypeVSpice || source->definition->type == kTypeBattery)) {
                auto* candidate = static_cast<SourceRecord*>(link->record);
                if (candidate->sourceKind == kSourceVoltage) voltage = candidate;
            }
            if (!voltage) return ds_PartFail(record->part, kDsMsgSourceNotFound, input.sourceName.c_str());
            input.branch = &voltage->branch;
        }
    }
    return 0;
}

// ---- linear dependent sources -------------------------------------------------------------------

int EvaluateValueFields(const std::string& text, int count, double* values) {
    // Clearing the results first means that absent or blank fields read as 0. The array must hold
    // at least the given count.
    for (int i = 0; i < count; ++i) values[i] = 0.0;
    size_t start = 0;
    int depth = 0;
    int field = 0;
    for (size_t i = 0; i <= text.size() && field < count; ++i) {
        // The loop runs one position past the text and sees a comma there, which closes the last
        // field without a separate step after the loop.
        const char c = i < text.size() ? text[i] : ',';
        if (c == '(' || c == '{') ++depth;
        if (c == ')' || c == '}') --depth;
        // Commas inside brackets do not split: "2,{max(1,3)},4" gives "2", "{max(1,3)}" and "4".
        // At the end of the text the depth is ignored, so a field with an unclosed bracket is
        // still evaluated and can report its own error.
        if (c != ',' || (depth > 0 && i < text.size())) continue;
        std::string item = text.substr(start, i - start);
        const size_t first = item.find_first_not_of(" \t\r\n");
        // A blank field keeps its 0 but still takes up a position: "5,,7" gives 5, 0 and 7.
        if (first != std::string::npos) {
            int status = 0;
            values[field] = EvaluateFieldValue(item.substr(first).c_str(), &status);
            if (status) return status;
        }
        ++field;
        start = i + 1;
    }
    return 0;
}

int SetupLinearTransducer(compiler::SetupContext& context, SchematicObject* part) {
    const int componentType = part->definition->type;
    int error = 0;
    const std::string value = SubstitutedAttribute(&context.document, part, kAttrValue, true, &error);
    if (error) return error;
    double fields[3];
    const int code = EvaluateValueFields(value, 3, fields);
    if (code) {
        // The whole value is shown as a row beside the message, because the code does not tell
        // which of the three fields failed.
        const std::string rows = "Value:\t" + value + "\n";
        RecordPartLocation(part);
        return ReportCircuitMessage(&context.document, part, PartScope(part), rows.c_str(), code, value.c_str(), "");
    }
    const double gain = fields[0], second = fields[1], third = fields[2];
    auto* record = context.devices[kListDependentSources].pool.AddNewConstructed<LinearDependentRecord>(0);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    // A failure here does not stop the setup: the record is filled in completely and the code is
    // returned at the end.
    const int rc = RegisterPartName(context, record, componentType, nullptr, part);
    // Pins 0 and 1 are the output and 2 and 3 the control pair, the same layout that
    // ds_ReadInputForm relies on when it binds control pins.
    record->controlPlus = PartPin(part, 2);
    record->controlMinus = PartPin(part, 3);
    record->outPlus = PartPin(part, 0);
    record->outMinus = PartPin(part, 1);
    record->componentType = componentType;
    record->second = second;
    record->gain = gain;
    // Saturating conversion: values beyond the int range clamp to its ends.
    record->third = third >= 2147483647.0    ? 2147483647
                    : third <= -2147483648.0 ? -2147483647 - 1
                                             : static_cast<int32_t>(third);
    return rc;
}

// ds_LinearDependentKind derives the two middle types by adding 1 and 2 to the first, and
// VisitDcEdges compares with literal numbers, so a renumbering has to be carried through both
// places.
static_assert(kDsTypeVofI - kDsTypeIofV == 3, "linear kinds 26 to 29");
