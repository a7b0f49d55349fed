/*
 * Turns resistors, capacitors, inductors, couplings and transformers of the schematic into device
 * records, and describes each of these kinds to the rest of the compiler. A kind's SetupPart calls
 * the matching Setup function. The three simple passives add a record, settle which word of the
 * value text is the model, look the model up and then parse the value into fields that point into
 * the record or its options. That order matters, because settling the words can rewrite the
 * attributes the later steps read. A transformer becomes two inductors, a coupling record and a
 * resistor.
 */
#include "compiler/passives.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <new>
#include <string>

#include "compiler/compiled.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/dialect.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/symbols.h"
#include "models/modeltypes.h"

namespace {

constexpr int kPsAttrCoupling = 22;
constexpr int kPsMsgMissingCoupling = 10806;
constexpr int kPsMsgUnknownIdentifier = 10847;
constexpr int kPsMsgExpectingToFollow = 11901;

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. Unlike isspace,
// the test does not depend on the locale.
bool ps_IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
const char* ps_SkipBlanks(const char* text) {
    while (ps_IsBlank(*text)) ++text;
    return text;
}

// One SPICE word of a value text: a braced group taken whole, else the
// characters up to white space or "=".
std::string ps_ReadWord(const char*& cursor) {
    // Moves the caller's cursor past the word. At "=" or at the end of the text the word is empty
    // and the cursor stays, so a caller that loops must check for that.
    const char* start = cursor;
    if (*cursor == '{') {
        cursor = SkipBracketGroup(cursor, '{', '}');
    } else {
        while (*cursor && !ps_IsBlank(*cursor) && *cursor != '=') ++cursor;
    }
    return std::string(start, cursor);
}

// Returns the reporter's result so that callers can report and leave in one statement. The part's
// location is recorded before the message is made.
int ps_Fail(SchematicObject* part, int id, const char* a = "", const char* b = "") {
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, id, a, b);
}

// Evaluates a number field; shows the evaluator's code with the part.
int ps_Evaluate(SchematicObject* part, const std::string& text, double* out) {
    // The evaluator's status doubles as the message number. *out is written only on success.
    int status = 0;
    double value = EvaluateFieldValue(text.c_str(), &status);
    if (status) return ps_Fail(part, status, text.c_str());
    *out = value;
    return 0;
}

void ps_SetText(CCTDoc* document, SchematicObject* part, int id, const std::string& text) {
    SetDeckAttribute(document, part, id, text.c_str(), false);
}

// A part with an empty model attribute is no error: it gets a null model and 0. Only a name that
// cannot be resolved gives kResultShown.
int ps_ModelFor(compiler::SetupContext& context, SchematicObject* part, ModelRecord** model) {
    *model = nullptr;
    if (!*GetAttributeText(part, kAttrModel)) return 0;
    *model = FindPartModelRecord(&context.document, part);
    return *model ? 0 : kResultShown;
}

}  // namespace

// Returns the model's row, or -1 both for a part without a model and after a failure. The two
// differ only in *status, which is not cleared here, so the caller must start it at 0. The part's
// model and value attributes, and its dialect, may be changed on the way.
int ResolveSpiceValueAndModel(CCTDoc* document, SchematicObject* part, int* status) {
    // Trying a value word as a model name sets the model attribute; a part
    // that had none and turns out to need none does not keep an empty one
    // (a million-part deck would pay a record for each).
    const bool hadModel = FindAttribute(part, kAttrModel) != nullptr;
    auto dropEmptyModel = [&] {
        if (!hadModel && !*GetAttributeText(part, kAttrModel)) DeleteAttribute(part, kAttrModel);
    };
    // The lookup reads the attribute and not a string, so each trial writes the word to the part
    // first. Whatever the trials leave behind is overwritten once the words have been assigned.
    auto find = [&](const std::string& word) {
        ps_SetText(document, part, kAttrModel, word);
        return FindPartAttributeModel(document, part, kAttrModel, status);
    };
    const bool spice3 = part->dialect == kSpiceDialect3;
    // In these two dialects the value text may hold a number and a model name in either order. For
    // other dialects the attributes are taken as they stand.
    if (spice3 || part->dialect == kSpiceDialectAmbiguous) {
        const std::string value = GetAttributeText(part, kAttrValue);
        const char* cursor = ps_SkipBlanks(value.c_str());
        std::string word1 = ps_ReadWord(cursor), word2;
        const char* rest;
        cursor = ps_SkipBlanks(cursor);
        // A word followed by "=" is a keyword and not a value, so it goes back into rest. "IC=5"
        // leaves both words empty and rest as the whole text.
        if (*cursor == '=') {
            word1.clear();
            rest = value.c_str();
        } else {
            const char* afterWord1 = cursor;
            word2 = ps_ReadWord(cursor);
            cursor = ps_SkipBlanks(cursor);
            // The same for the second word: in "10K TC=0.01", word1 is "10K", word2 is emptied and
            // rest is "TC=0.01".
            if (*cursor == '=') {
                word2.clear();
                rest = afterWord1;
            } else {
                rest = cursor;
            }
        }
        rest = ps_SkipBlanks(rest);
        int m1 = -1, m2 = -1;
        // With two words, SPICE 3 order puts the model second, so only that word is tried.
        // Otherwise the first word is tried, and the second only if the first is no model.
        if (spice3 && !word1.empty() && !word2.empty()) {
            m2 = find(word2);
        } else {
            if (!word1.empty()) m1 = find(word1);
            if (!word2.empty() && m1 < 0) m2 = find(word2);
        }
        std::string model, newValue;
        // The model came first: "RMOD 10K" gives model RMOD and value 10K. A model with no number
        // after it gets the value 0.
        if (m1 >= 0) {
            model = word1;
            newValue = (word2.empty() ? "0" : word2) + " " + rest;
        } else if (m2 >= 0) {
            // A model found in second place, as in "10K RMOD", shows the SPICE 3 order, so an
            // ambiguous part is fixed to that dialect.
            part->dialect = kSpiceDialect3;
            model = word2;
            newValue = word1 + " " + rest;
        } else if (word2.empty()) {
            // No model was found and there is at most one word, so that word is the value. A text
            // of keywords alone, such as "IC=5", becomes "0 IC=5", which keeps a number in front
            // for ParsePassiveValue.
            if (part->dialect == kSpiceDialectAmbiguous && word1.empty()) part->dialect = kSpiceDialect3;
            newValue = (word1.empty() ? "0" : word1) + " " + rest;
        } else if (part->dialect != kSpiceDialect3 && document->dialect != kSpiceDialect3) {
            // Two words and neither is a known model: the dialect decides which is taken as the
            // name. If neither the part nor the document is SPICE 3 it is the first word, else the
            // second. The name is kept so that the lookup below can report it.
            model = word1;
            newValue = word2 + " " + rest;
        } else {
            model = word2;
            newValue = word1 + " " + rest;
        }
        ps_SetText(document, part, kAttrModel, model);
        ps_SetText(document, part, kAttrValue, newValue);
    }
    if (part->dialect == kSpiceDialect3 && !*GetAttributeText(part, kAttrValue))
        ps_SetText(document, part, kAttrValue, "0");

    const std::string model = GetAttributeText(part, kAttrModel);
    if (model.empty()) {
        dropEmptyModel();
        return -1;
    }
    // A status of its own keeps this lookup apart from the trials above; any failure here reaches
    // the caller as kResultShown.
    int lookup = 0;
    int row = FindPartAttributeModel(document, part, kAttrModel, &lookup);
    if (lookup) {
        *status = kResultShown;
        return -1;
    }
    if (row >= 0) return row;
    const std::string value = GetAttributeText(part, kAttrValue);
    const char* cursor = ps_SkipBlanks(value.c_str());
    ps_ReadWord(cursor);
    const bool valueTakesName =
        value.find_first_not_of(" \t\r\n") == std::string::npos || *ps_SkipBlanks(cursor) == '=';
    if ((part->dialect == kSpiceDialect3 || part->dialect == kSpiceDialectAmbiguous) && valueTakesName) {
        ps_SetText(document, part, kAttrValue, model + " " + value);
        ps_SetText(document, part, kAttrModel, "");
        dropEmptyModel();
        return -1;
    }
    // Reports the missing model, naming it.
    if (!FindPartModelRecord(document, part)) *status = kResultShown;
    return -1;
}

// Reads a value, then at most one keyword clause. For a resistor with "10K TC=0.01,0.0002" the
// value is 10K, tc1 is 0.01 and tc2 is 0.0002. Returns 0 or the code of the first failure.
int ParsePassiveValue(compiler::SetupContext& context, SchematicObject* part, int kind, DeviceRecord* record,
                      const PassiveValueFields& fields, ModelRecord* model) {
    const ComponentType* type = GetComponentType(kind);
    int error = 0;
    // The text comes from the first attribute the component type lists, or from the VALUE
    // attribute when the type is unknown.
    const std::string text =
        SubstitutedAttribute(&context.document, part, type ? type->attributeIds[0] : kAttrValue, true, &error);
    if (error) return error;
    int rc = RegisterPartName(context, record, kind, model, part);
    if (rc) return rc;

    const char* cursor = ps_SkipBlanks(text.c_str());
    // The scanner finds where the value ends, so that the keyword clause is not taken into it. A
    // negative length counts as an empty value when the text is copied.
    const int length = ScanValueField(&context.defines, cursor, PartScope(part), nullptr, true, false);
    // The field as the scanner's own copy of it would read.
    const std::string valueText(cursor, strnlen(cursor, static_cast<size_t>(std::max(length, 0))));
    // The value is handed on as text, whereas the TC and IC numbers below are evaluated at once.
    AddTextItem(valueText.c_str(), fields.value);
    rc = AddAcFrequencyExpression(&context.document, part, fields.frequency);
    if (rc) return rc;

    cursor = ps_SkipBlanks(cursor + length);
    const char* wordStart = cursor;
    while (*cursor && !ps_IsBlank(*cursor) && *cursor != '=') ++cursor;
    const std::string word(wordStart, cursor);
    // Cleared before the return for a text without a clause, so that a part with no IC is marked
    // as not given. The TC flags are not cleared here; SetupResistor starts them at 0.
    if (fields.icGiven) *fields.icGiven = 0;
    if (word.empty()) return 0;
    cursor = ps_SkipBlanks(cursor);

    // A resistor accepts TC alone, in any case; any other word is reported as unknown.
    if (kind == kTypeResistor) {
        if (strcasecmp(word.c_str(), "TC") != 0) return ps_Fail(part, kPsMsgUnknownIdentifier, word.c_str());
        if (*cursor != '=') return ps_Fail(part, kPsMsgExpectingToFollow, "=", "TC");
        cursor = ps_SkipBlanks(cursor + 1);
        const int tcLength = ScanValueField(&context.defines, cursor, PartScope(part), nullptr, true, false);
        rc = ps_Evaluate(part, std::string(cursor, tcLength), fields.tc1);
        if (rc) return rc;
        *fields.tc1Given = 1;
        cursor = ps_SkipBlanks(cursor + tcLength);
        // The second coefficient is optional: "TC=0.01" ends here and leaves tc2 and its flag as
        // the caller set them.
        if (!*cursor) return 0;
        if (*cursor != ',') return ps_Fail(part, kPsMsgUnknownIdentifier, cursor);
        // All text after the comma is evaluated as one number, so nothing may follow the second
        // coefficient.
        rc = ps_Evaluate(part, ps_SkipBlanks(cursor + 1), fields.tc2);
        if (rc) return rc;
        *fields.tc2Given = 1;
        return 0;
    }
    // Both kinds supply ic and icGiven, so the pointers are not tested again. The flag is raised
    // before the number is evaluated, and the rest of the text has to be that one number.
    if ((kind == kTypeInductor || kind == kTypeCapacitor) && strcasecmp(word.c_str(), "IC") == 0) {
        if (*cursor != '=') return ps_Fail(part, kPsMsgExpectingToFollow, "=", "IC");
        *fields.icGiven = 1;
        return ps_Evaluate(part, ps_SkipBlanks(cursor + 1), fields.ic);
    }
    return ps_Fail(part, kPsMsgUnknownIdentifier, word.c_str());
}

namespace {

// Steps shared by resistors, capacitors and inductors once the record exists.
template <class Record>
int ps_FinishPassive(compiler::SetupContext& context, int kind, Record* record, SchematicObject* part,
                     PassiveValueFields fields) {
    int status = 0;
    // Runs first because it can rewrite the model attribute ps_ModelFor reads and the value text
    // ParsePassiveValue reads. Its returned row is ignored, since -1 is also the answer for a part
    // without a model; status alone tells of failure.
    ResolveSpiceValueAndModel(&context.document, part, &status);
    if (status) return status;
    ModelRecord* model = nullptr;
    int rc = ps_ModelFor(context, part, &model);
    if (rc) return rc;
    record->model = model;
    fields.value = &record->value;
    // Record types with a frequency member use it. For the others the pointer set by the caller
    // stays, which is why SetupResistor fills it in beforehand.
    if constexpr (requires { record->frequency; }) fields.frequency = &record->frequency;
    fields.principal = &record->working;
    return ParsePassiveValue(context, part, kind, record, fields, model);
}

}  // namespace

int SetupResistor(compiler::SetupContext& context, SchematicObject* part) {
    int status = 0;
    ResistorRecord* record = AddResistorDevice(context, PartPin(part, 0), PartPin(part, 1), 0.5, 1, &status);
    if (!record) return status;
    // Read into a set of options of its own, which the record keeps only
    // when the part gives one (the flags in single bytes).
    ResistorOptions options;
    // The parser writes its flags through int pointers while the record keeps them in bytes, so
    // they are collected here and narrowed afterwards.
    int tc1Given = 0, tc2Given = 0;
    PassiveValueFields fields;
    fields.frequency = &options.frequency;
    fields.tc1 = &options.tc1;
    fields.tc1Given = &tc1Given;
    fields.tc2 = &options.tc2;
    fields.tc2Given = &tc2Given;
    const int rc = ps_FinishPassive(context, kTypeResistor, record, part, fields);
    record->tc1Given = static_cast<uint8_t>(tc1Given != 0);
    record->tc2Given = static_cast<uint8_t>(tc2Given != 0);
    // Done only after parsing, because fields points into options and the move empties them. A
    // resistor with neither a frequency text nor a coefficient keeps no options, which saves
    // memory in large circuits.
    if (options.frequency.HasText() || !IsUnsetValue(options.tc1) || !IsUnsetValue(options.tc2)) {
        // The nothrow form gives null when memory runs out, so the shortage can be reported as a
        // message and not as an exception.
        record->options.reset(new (std::nothrow) ResistorOptions(std::move(options)));
        if (!record->options) {
            ReportCompileOutOfMemory(&context.document);
            return kResultShown;
        }
    }
    return rc;
}

int SetupCapacitor(compiler::SetupContext& context, SchematicObject* part) {
    int status = 0;
    CapacitorRecord* record = AddCapacitorDevice(context, PartPin(part, 0), PartPin(part, 1), 1.0, &status);
    if (!record) return status;
    PassiveValueFields fields;
    // The initial condition goes straight into the record, since capacitors and inductors have no
    // separate options.
    fields.ic = &record->ic;
    fields.icGiven = &record->icGiven;
    return ps_FinishPassive(context, kTypeCapacitor, record, part, fields);
}

int SetupInductor(compiler::SetupContext& context, SchematicObject* part) {
    int status = 0;
    InductorRecord* record = AddInductorDevice(context, 0.0, PartPin(part, 0), PartPin(part, 1), &status);
    if (!record) return status;
    record->part = part;
    PassiveValueFields fields;
    fields.ic = &record->ic;
    fields.icGiven = &record->icGiven;
    return ps_FinishPassive(context, kTypeInductor, record, part, fields);
}

int SetupCoupling(compiler::SetupContext& context, SchematicObject* part) {
    int status = 0;
    // A coupling has no pins to pass on; its record is made directly in the pool of its list.
    auto* record = context.devices[kListInductorCouplings].pool.AddNewConstructed<InductorCouplingRecord>(
        DeviceListCreationKind[kListInductorCouplings]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    int error = 0;
    const std::string coupling = SubstitutedAttribute(&context.document, part, kPsAttrCoupling, true, &error);
    if (error) return error;
    // Checked after substitution, so a define that yields nothing is reported like a missing text.
    if (coupling.empty()) return ps_Fail(part, kPsMsgMissingCoupling);
    AddTextItem(coupling.c_str(), &record->coupling);
    ModelRecord* model = nullptr;
    // A coupling without a model is accepted and keeps a null model.
    status = ps_ModelFor(context, part, &model);
    if (status) return status;
    record->model = model;
    return RegisterPartName(context, record, kTypeK, model, part);
}

namespace {

// Splits at the first comma outside parentheses: the field before it (trimmed)
// and, in *rest, the text after it ("" when there is no comma).
std::string ps_SplitField(const std::string& text, std::string* rest) {
    // The returned field keeps its white space; SetupTransformer passes it through ps_Trim. For
    // "max(1,2),3" the first comma lies at depth 1 and is passed over, giving "max(1,2)" and a
    // rest of "3". Testing for depth <= 0 lets a stray closing parenthesis leave later commas
    // usable.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] == ',' && depth <= 0) {
            *rest = text.substr(i + 1);
            return text.substr(0, i);
        }
    }
    rest->clear();
    return text;
}

std::string ps_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A blank text has no first character to keep; without this return substr would get npos and
    // throw.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// The value holds primary inductance, secondary inductance and coupling: "1m,4m,0.99" gives 1m, 4m
// and 0.99. All three are checked before a device is added, so a bad text adds nothing to the
// circuit.
int SetupTransformer(compiler::SetupContext& context, SchematicObject* part) {
    int error = 0;
    const std::string value = SubstitutedAttribute(&context.document, part, kAttrValue, true, &error);
    if (error) return error;
    const std::string rows = "Value:\t" + value + "\n";
    // Reports with the whole value text, given both as a row of its own and as the message's
    // argument, and returns the result for the caller to pass on.
    auto fail = [&](int id) {
        RecordPartLocation(part);
        return ReportCircuitMessage(&context.document, part, PartScope(part), rows.c_str(), id, value.c_str());
    };
    std::string rest;
    const std::string first = ps_Trim(ps_SplitField(value, &rest));
    std::string afterSecond;
    const std::string second = ps_Trim(ps_SplitField(rest, &afterSecond));
    const std::string coupling = ps_Trim(afterSecond);
    double l1 = 0, l2 = 0;
    if (first.empty()) return fail(kResultMissingParam);
    int status = 0;
    l1 = EvaluateFieldValue(first.c_str(), &status);
    if (status) return fail(status);
    if (second.empty()) return fail(kResultMissingParam);
    l2 = EvaluateFieldValue(second.c_str(), &status);
    if (status) return fail(status);
    // The coupling only has to be present here; it goes into the record as text and is not
    // evaluated in this function.
    if (coupling.empty()) return fail(kResultMissingParam);

    // The primary winding lies on pins 2 and 3, the secondary on pins 0 and 1.
    InductorRecord* primary = AddInductorDevice(context, l1, PartPin(part, 2), PartPin(part, 3), &status);
    if (!primary) return status;
    InductorRecord* secondary = AddInductorDevice(context, l2, PartPin(part, 0), PartPin(part, 1), &status);
    if (!secondary) return status;
    auto* record = context.devices[kListTransformerCouplings].pool.AddNewConstructed<TransformerCouplingRecord>(
        DeviceListCreationKind[kListTransformerCouplings]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    // The coupling is held as the record's single expression, so the count must agree with the
    // array's size of 1. The numeric coupling starts at 0.
    record->expressions = std::make_unique<DeviceExpression[]>(1);
    AddTextItem(coupling.c_str(), &record->expressions[0]);
    record->expressionCount = 1;
    record->primary = primary;
    record->secondary = secondary;
    record->coupling = 0.0;
    // The record and both inductors now point at each other, so none of them may be moved or freed
    // alone while the circuit is in use.
    primary->coupling = secondary->coupling = record;
    // Joins the two sides through a very large resistance. Inductive coupling makes no DC path, so
    // without this a secondary with no other tie to ground would float and leave the DC equations
    // singular.
    if (!AddResistorDevice(context, PartPin(part, 2), PartPin(part, 0), context.compiled.maxResistance, 0, &status))
        return status;
    return RegisterPartName(context, record, kTypeTransformer, nullptr, part);
}

namespace {

class ps_ResistorKind final : public DeviceKindOf<ResistorRecord> {
public:
    ps_ResistorKind()
        : DeviceKindOf({.name = "Resistor",
                        .letter = 'R',
                        .componentTypes = {kTypeResistor},
                        .list = kListResistors,
                        .loadRow = kRowResistors,
                        .noiseSources = 1,
                        .acOrder = 3,
                        .saveSections = {11},
                        .quantityClasses = kDevResistor | kDevTwoTerminal}) {}
    // A resistor conducts at DC and so links its two nodes. The inductor kind reports the same
    // link, while the capacitor kind adds no edge of its own.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<ResistorRecord&>(record);
        edges.Edge(r.node1, r.node2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupResistor(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        // Its current follows from the solution; read back it has no field.
        const auto& r = static_cast<const ResistorRecord&>(record);
        // Ohm's law from the node values: 5 and 1 across a working value of 2000 give 0.002. A
        // working value of 0 gives 0 in place of a division by zero.
        double current = r.working != 0.0 ? (fields.Node(r.node1) - fields.Node(r.node2)) / r.working : 0.0;
        fields.Field(current);
    }
};

}  // namespace

// The kind is built on the first call and is the same object on later ones, so the reference can
// be kept. The other accessors below work the same way.
const DeviceKindOf<ResistorRecord>& ResistorDeviceKind() {
    static const ps_ResistorKind kind;
    return kind;
}

namespace {

// Capacitors and inductors number their charge blocks at creation (their
// index), ahead of every registered kind's: they declare none here.
class ps_CapacitorKind final : public DeviceKindOf<CapacitorRecord> {
public:
    ps_CapacitorKind()
        : DeviceKindOf({.name = "Capacitor",
                        .letter = 'C',
                        .componentTypes = {kTypeCapacitor},
                        .list = kListCapacitors,
                        .loadRow = kRowCapacitors,
                        .acOrder = 1,
                        .saveSections = {9},
                        .saveAllOnly = true,
                        .quantityClasses = kDevCapacitor | kDevTwoTerminal}) {}
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupCapacitor(context, &part);
    }
    // Unlike a resistor's, this current depends on how the voltage changes over time and cannot be
    // worked out from one solution, so it is saved with its AC part.
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        auto& c = static_cast<CapacitorRecord&>(record);
        fields.Block(c.current, &c.acCurrent);
    }
};

class ps_InductorKind final : public DeviceKindOf<InductorRecord> {
public:
    ps_InductorKind()
        : DeviceKindOf({.name = "Inductor",
                        .letter = 'L',
                        .componentTypes = {kTypeInductor},
                        .list = kListInductors,
                        .loadRow = kRowInductors,
                        .acOrder = 2,
                        .saveSections = {10},
                        .saveAllOnly = true,
                        .quantityClasses = kDevInductor | kDevTwoTerminal}) {}
    // An inductor is a short circuit at DC, so its nodes are joined there.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<InductorRecord&>(record);
        edges.Edge(r.node1, r.node2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupInductor(context, &part);
    }
    // Its current is a branch unknown: the solution in the file holds it.
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

}  // namespace

const DeviceKindOf<CapacitorRecord>& CapacitorDeviceKind() {
    static const ps_CapacitorKind kind;
    return kind;
}

const DeviceKindOf<InductorRecord>& InductorDeviceKind() {
    static const ps_InductorKind kind;
    return kind;
}

namespace {

// The couplings keep nothing of their own in a save file.
class ps_CouplingKind final : public DeviceKindOf<InductorCouplingRecord> {
public:
    // Shares the load row and AC order of the inductors it acts on. It has no part letter and
    // names no quantity classes.
    ps_CouplingKind()
        : DeviceKindOf({.name = "Coupling",
                        .componentTypes = {kTypeK},
                        .list = kListInductorCouplings,
                        .loadRow = kRowInductors,
                        .acOrder = 2}) {}
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupCoupling(context, &part);
    }
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

class ps_TransformerKind final : public DeviceKindOf<TransformerCouplingRecord> {
public:
    // Describes the coupling record alone. The two inductors and the resistor SetupTransformer
    // adds are created through the same calls as ordinary ones and are not covered by this kind.
    ps_TransformerKind()
        : DeviceKindOf({.name = "Transformer",
                        .componentTypes = {kTypeTransformer},
                        .list = kListTransformerCouplings,
                        .loadRow = kRowInductors,
                        .acOrder = 2}) {}
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupTransformer(context, &part);
    }
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

}  // namespace

const DeviceKindOf<InductorCouplingRecord>& CouplingDeviceKind() {
    static const ps_CouplingKind kind;
    return kind;
}

const DeviceKindOf<TransformerCouplingRecord>& TransformerDeviceKind() {
    static const ps_TransformerKind kind;
    return kind;
}
