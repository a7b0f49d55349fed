/*
 * Builds the device records of formula-driven parts: function sources, Laplace sources in S and Z,
 * tables, sample-and-holds and timers. A setup routine reads the part's attributes with defines
 * substituted, checks them, takes a record from the pool of its device list and finally registers
 * the part's name; formulas go into the record as text. Once those texts are compiled,
 * BuildFunctionSourceDependencies finds the unknowns each function source reads and prepares their
 * derivatives. It recognises unknowns by their address in the solution vector, so that vector must
 * already have its final storage. The device kind classes at the end connect the routines to
 * component types, DC connectivity and save files.
 */
#include "compiler/behavsetup.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <set>

#include "compiler/compiled.h"
#include "compiler/options.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/derivative.h"
#include "expr/devicelist.h"
#include "expr/runstate.h"
#include "shell/document.h"

namespace {

enum BehaviouralMessage : int {
    kBsMsgTableSyntax = 10833,
    kBsMsgTableCharacter = 10857,
    kBsMsgTableBraces = 10868,
    kBsMsgUnknownKeyword = 10844,
    kBsMsgTwoMagnitudes = 10845,
    kBsMsgTwoPhases = 10846,
    kBsMsgMixedRealImag = 10850,
    kBsMsgSampleOrPeriod = 10864,
    kBsMsgMissingClock = 10893,
    kBsMsgMissingInput = 10894,
    kBsMsgExpecting = 11900,
    kBsMsgTooFewRows = 10858,
    kBsMsgBadPeriod = 10857 + 30,  // 10887
};

// clang-format off
const MessageRow kBsMessageRows[] = {
    {10833, "%ESyntax in table source."},
    {10844, "%EUnknown keyword %s."},
    {10845, "%EOnly one of the magnitude keywords MAG, DB, or R_I may be used in a Laplace Table source."},
    {10846, "%EOnly one of the phase keywords DEG or RAD, may be used in a Laplace Table source."},
    {10850, "%ECan't mix R_I with other keywords."},
    {10857, "%E%s '%c' in table source."},
    {10858, "%EA table source needs at least two rows."},
    {10864, "%EEither SAMPLE EXPR or PERIOD must be specified."},
    {10868, "%EExpressions within table sources must be enclosed in braces {}."},
    {10887, "%EPERIOD must be greater than zero."},
    {10893, "%EMissing value for 'CLOCK FREQUENCY'."},
    {10894, "%EMissing value for 'INPUTEXPR'."},
};
// clang-format on

constexpr int kBsTypeIofV = 26;
// NFI drives a current and NFV a voltage between the two output nodes; of the two, only NFV counts
// as a DC path.
constexpr int kBsTypeNfi = 35;
constexpr int kBsTypeNfv = 37;
constexpr int kBsAttrKeyword = 34;
constexpr int kBsAttrInputExpr = 38;
constexpr int kBsAttrSampleExpr = 39;
constexpr int kBsAttrPeriod = 40;
constexpr int kBsAttrTimerInput = 80;
constexpr int kBsAttrNoiseExpression = 58;
constexpr int kBsAttrDerivative = 86;
// The four that follow are reached as this number plus 1 to 4, so 81 to 85 must keep this order.
constexpr int kBsAttrElapsedScale = 81;  // then INCREMENT, INITIAL, MIN, MAX

// Records the part's location before the message is reported, and passes on the result so that a
// caller can return it directly.
int bs_Fail(SchematicObject* part, int id, const char* a1 = "", const char* a2 = "") {
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, id, a1, a2);
}

template <class Record>
Record* bs_NewRecord(compiler::SetupContext& context, int list, int* status) {
    // A negative creation kind is replaced by 0. `*status` is written only on failure, after the
    // out-of-memory report, so a caller must start it at 0 and test the pointer.
    auto* record = context.devices[list].pool.AddNewConstructed<Record>(
        DeviceListCreationKind[list] < 0 ? 0 : DeviceListCreationKind[list]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        *status = kResultShown;
    }
    return record;
}

// A component type without a row gives attribute number 0. `slot` is not checked against the size
// of the row's list.
int bs_PrimaryAttribute(int componentType, int slot) {
    const ComponentType* row = GetComponentType(componentType);
    return row ? row->attributeIds[slot] : 0;
}

// '.' and '$' count as part of a name, so the SDT in "X.SDT" or "SDT$1" is not taken for the
// integral operator.
bool bs_IdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

std::string bs_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

void RegisterBehaviouralSetupMessages() {
    RegisterMessages(kBsMessageRows, static_cast<int>(sizeof kBsMessageRows / sizeof kBsMessageRows[0]));
}

// ---- function sources ---------------------------------------------------------------------

int ExpandIntegralsAndDerivatives(compiler::SetupContext& context, std::string& text, SchematicObject* part) {
    // Each turn replaces one SDT(...) or DDT(...) by the voltage of a new node, builds the helper
    // devices that produce this voltage, and scans again from the start. "2*SDT(X)+1" becomes
    // "2*V(n)+1", with n the name of the new output node. An operator nested in the argument is
    // not handled by this loop but by the call of NewFunctionSource below, which expands the
    // argument in turn.
    for (;;) {
        // The next SDT or DDT standing as a whole identifier.
        size_t at = std::string::npos;
        bool integral = false;
        for (size_t i = 0; i + 3 <= text.size(); ++i) {
            const bool sdt = (text[i] == 'S' || text[i] == 's');
            const bool ddt = (text[i] == 'D' || text[i] == 'd');
            if (!sdt && !ddt) continue;
            if (std::toupper(static_cast<unsigned char>(text[i + 1])) != 'D' ||
                std::toupper(static_cast<unsigned char>(text[i + 2])) != 'T')
                continue;
            // Both neighbours must be free of name characters; otherwise a name such as MYSDT or
            // SDT2 would be cut apart.
            if (i > 0 && bs_IdentifierChar(text[i - 1])) continue;
            if (i + 3 < text.size() && bs_IdentifierChar(text[i + 3])) continue;
            at = i;
            integral = sdt;
            break;
        }
        if (at == std::string::npos) return 0;
        size_t open = at + 3;
        while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) ++open;
        // SDT and DDT are reserved in effect: standing alone without a bracket they are an error,
        // not the name of a variable.
        if (open >= text.size() || text[open] != '(') return bs_Fail(part, kBsMsgExpecting, "(");
        // For "SDT(A*(B+C))" the depth runs 1, 2, 1, 0, and the argument is "A*(B+C)".
        int depth = 0;
        size_t close = std::string::npos;
        for (size_t i = open; i < text.size(); ++i) {
            if (text[i] == '(') ++depth;
            if (text[i] == ')' && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close == std::string::npos) return bs_Fail(part, kBsMsgExpecting, ")");
        const std::string argument = text.substr(open + 1, close - open - 1);

        // The first node carries the argument as a voltage, the second the finished integral or
        // derivative.
        const int input = NewInternalNode(context);
        int rc = NameInternalNode(context, part, "_In", input);
        if (rc) return rc;
        const int output = NewInternalNode(context);
        rc = NameInternalNode(context, part, "_Out", output);
        if (rc) return rc;
        CCTDoc* document = &context.document;
        const std::string inputName = InternalNodeName(document, input);
        const std::string outputName = InternalNodeName(document, output);
        // Only the voltage of the output node remains in the formula, so the caller's source
        // depends on a node voltage and never sees the argument.
        text = text.substr(0, at) + "V(" + outputName + ")" + text.substr(close + 1);

        int status = 0;
        // Drives the input node with the argument. This call may come back here for operators
        // inside the argument, and each level gets its own pair of nodes.
        if (!NewFunctionSource(context, part, kBsTypeNfv, input, 0, argument, &status)) return status;
        if (integral) {
            // The capacitor integrates the input voltage from time 0 on; (T>0)
            // keeps the operating point free of the integral.
            if (!NewFunctionSource(context, part, kBsTypeNfi, 0, output, "V(" + inputName + ")*(T>0)", &status))
                return status;
            // With 1 F the voltage equals the charge: an input of 2 V held for 3 s drives 2 A and
            // raises the node by 6 V.
            if (!AddCapacitorDevice(context, output, 0, 1.0, &status)) return status;
            // Gives the node a DC path to ground, which neither the capacitor nor the current
            // source offers.
            if (!AddResistorDevice(context, 0, output, context.compiled.maxResistance, 0, &status)) return status;
        } else {
            // A unit current into a 1 H inductor: its voltage is the derivative.
            auto* gain = bs_NewRecord<LinearDependentRecord>(context, kListDependentSources, &status);
            if (!gain) return status;
            gain->part = part;
            gain->controlPlus = input;
            gain->controlMinus = 0;
            // The current leaves ground and enters the output node, so a rising input gives a
            // positive voltage: a ramp of 3 V/s puts 3 V across the inductor.
            gain->outPlus = 0;
            gain->outMinus = output;
            gain->componentType = kBsTypeIofV;
            gain->gain = 1.0;
            if (!AddInductorDevice(context, 1.0, 0, output, &status)) return status;
        }
    }
}

// Takes the record first and expands the text second. The expansion may add further function
// sources to the same pool while `record` is still in use, so the pool must not move its records.
// If the expansion fails, the record stays in the list without a value, and null with `*status`
// set must end the setup.
FunctionSourceRecord* NewFunctionSource(compiler::SetupContext& context, SchematicObject* part, int componentType,
                                        int node1, int node2, const std::string& text, int* status) {
    auto* record = bs_NewRecord<FunctionSourceRecord>(context, kListFunctionSources, status);
    if (!record) return nullptr;
    record->part = part;
    record->outPlus = node1;
    record->outMinus = node2;
    record->componentType = componentType;
    std::string expanded = text;
    if (int rc = ExpandIntegralsAndDerivatives(context, expanded, part)) {
        *status = rc;
        return nullptr;
    }
    // A blank formula becomes a source of 0 instead of a text with nothing to compile.
    if (bs_Trim(expanded).empty()) expanded = "0";
    AddTextItem(expanded.c_str(), &record->value);
    return record;
}

// The value text passes through define substitution here and through operator expansion in
// NewFunctionSource. The registered part name belongs to the main record; helper sources made by
// the expansion get none from here.
int SetupFunctionSource(compiler::SetupContext& context, SchematicObject* part) {
    const int componentType = part->definition->type;
    int error = 0;
    const std::string value = SubstitutedAttribute(&context.document, part, kAttrValue, false, &error);
    if (error) return error;
    int status = 0;
    FunctionSourceRecord* record =
        NewFunctionSource(context, part, componentType, PartPin(part, 0), PartPin(part, 1), value, &status);
    if (!record) return status;
    // Only a current output can carry a noise current between its terminals.
    if (CurrentRunState().solver.AnalysisKind == kAnalysisAc && componentType == kBsTypeNfi) {
        // Other analyses do not read this attribute, so an error in its substitution stops the
        // setup in AC alone.
        std::string noise = SubstitutedAttribute(&context.document, part, kBsAttrNoiseExpression, false, &error);
        if (error) return error;
        // Kept as pending text like the other formulas; a blank one leaves the source without
        // noise.
        if (!bs_Trim(noise).empty()) record->noise.pendingText = std::move(noise);
    }
    if (int rc = AddAcFrequencyExpression(&context.document, part, &record->acValue)) return rc;
    return RegisterPartName(context, record, componentType, nullptr, part);
}

// ---- Laplace sources ------------------------------------------------------------------------

std::string SubstituteZDomain(const std::string& text, const std::string& clock) {
    // A Z is the variable only between separators or at an end of the text, so ZIN and Z1 stay as
    // they are. It stands for e^(s/f) with f the clock frequency: with a clock of 10K,
    // "1/(1-Z^-1)" becomes "1/(1-(EXP(S/(10K)))^-1)". The outer brackets keep a following power
    // applied to the whole exponential.
    static const char kSeparators[] = " ,=()[]<>{}^~*/+-='!|&";
    // strchr also finds the terminating zero of the list, hence the extra test of `c`.
    auto separator = [](char c) { return std::strchr(kSeparators, c) != nullptr && c != 0; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool z = text[i] == 'Z' || text[i] == 'z';
        const bool before = i == 0 || separator(text[i - 1]);
        const bool after = i + 1 == text.size() || separator(text[i + 1]);
        if (z && before && after)
            out += "(EXP(S/(" + clock + ")))";
        else
            out += text[i];
    }
    return out;
}

namespace {

// Pins 0 and 1 are the output and pins 2 and 3 the input; Laplace sources, Laplace tables and
// table sources share this order.
void bs_Nodes(SchematicObject* part, int32_t* inPlus, int32_t* inMinus, int32_t* outPlus, int32_t* outMinus) {
    *inPlus = PartPin(part, 2);
    *inMinus = PartPin(part, 3);
    *outPlus = PartPin(part, 0);
    *outMinus = PartPin(part, 1);
}

}  // namespace

int SetupLaplaceSource(compiler::SetupContext& context, SchematicObject* part, int sourceType, bool zDomain) {
    // The Z forms have types 100 above their S forms. A part of type 132 arrives as 32 with
    // `zDomain` set; its attributes are looked up under 132.
    const int partType = zDomain ? sourceType + 100 : sourceType;
    int error = 0;
    std::string text = SubstitutedAttribute(&context.document, part, bs_PrimaryAttribute(partType, 0), false, &error);
    if (error) return error;
    if (zDomain) {
        const std::string clock =
            bs_Trim(SubstitutedAttribute(&context.document, part, bs_PrimaryAttribute(partType, 1), false, &error));
        if (error) return error;
        // An empty clock would put "S/()" into the transfer function, so it is refused before the
        // substitution.
        if (clock.empty()) return bs_Fail(part, kBsMsgMissingClock);
        text = SubstituteZDomain(text, clock);
    }
    int status = 0;
    auto* record = bs_NewRecord<LaplaceSourceRecord>(context, kListLaplaceSources, &status);
    if (!record) return status;
    AddTextItem(text.c_str(), &record->transfer);
    bs_Nodes(part, &record->inPlus, &record->inMinus, &record->outPlus, &record->outMinus);
    // The record takes the type of the S form even for a Z part, because after the substitution
    // both are formulas in S and later code need not tell them apart.
    record->componentType = sourceType;
    return RegisterPartName(context, record, sourceType, nullptr, part);
}

// ---- tables -----------------------------------------------------------------------------------

namespace {

// A row written without parentheses, its fields separated by commas or
// blanks; each field a plain number. False (nothing read) when a field is
// anything else, so that the caller names the character.
bool ReadBareRow(const std::string& text, int columns, size_t& i, std::vector<double>* values) {
    // Works on a copy of the position and a local row, so a failure leaves `i` and `values`
    // untouched and the caller can name the character at the start of the row.
    size_t at = i;
    std::vector<double> row;
    for (int field = 0; field < columns; ++field) {
        // Several separators in a row count as one: "1,,2" reads as 1 and 2. Before the first
        // field a comma is not accepted; the caller has already skipped those.
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n' ||
                                    (field > 0 && text[at] == ',')))
            ++at;
        const size_t start = at;
        // A bracket or brace also ends the field, so "1(2" fails at the second field, which would
        // be empty.
        while (at < text.size() && text[at] != ',' && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' &&
               text[at] != '\n' && text[at] != '(' && text[at] != ')' && text[at] != '{' && text[at] != '}')
            ++at;
        if (at == start) return false;
        const std::string item = text.substr(start, at - start);
        const char c = item[0];
        // Anything that does not start like a number is refused without being evaluated, so a name
        // or a stray word is reported as a bad character.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) return false;
        int status = 0;
        const double value = EvaluateFieldValue(item.c_str(), &status);
        if (status) return false;
        row.push_back(value);
    }
    // The row is added as a whole, never in part, so the number of values stays a multiple of
    // `columns`.
    values->insert(values->end(), row.begin(), row.end());
    i = at;
    return true;
}

}  // namespace

// Rows in brackets and bare rows may be mixed: with two columns "(0,0) (1,{2*5}) 2,20" gives 0, 0,
// 1, 10, 2, 20. The result is 0, one of the message numbers above or the evaluator's status for a
// braced field. `*bad` is set only when a particular character is at fault. After an error
// `values` still holds what was read before it and must not be used.
int ReadTablePairs(const std::string& text, int columns, std::vector<double>* values, char* bad) {
    values->clear();
    size_t i = 0;
    auto skip = [&]() {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' || text[i] == ','))
            ++i;
    };
    for (;;) {
        skip();
        if (i >= text.size()) break;
        if (text[i] != '(') {
            // A bare row "x,y" (or "x y"): `columns` plain numbers.
            if (!ReadBareRow(text, columns, i, values)) {
                *bad = text[i];
                return kBsMsgTableCharacter;
            }
            continue;
        }
        ++i;
        // The row's fields up to its ')': separated by commas or blanks, a
        // braced field is an expression.
        int field = 0;
        for (;;) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
            if (i >= text.size()) return kBsMsgTableSyntax;
            if (text[i] == ')') {
                ++i;
                break;
            }
            std::string item;
            bool braced = false;
            if (text[i] == '{') {
                bool unclosed = false;
                const char* start = text.c_str() + i;
                const char* end = SkipBracketGroup(start, '{', '}', &unclosed);
                if (unclosed) return kBsMsgTableSyntax;
                // `end` is one past the '}', so this takes the text without its braces. Commas and
                // brackets inside them belong to the expression and do not split the row.
                item = std::string(start + 1, end - 1);
                i += static_cast<size_t>(end - start);
                braced = true;
            } else {
                const size_t start = i;
                while (i < text.size() && text[i] != ',' && text[i] != ')' && text[i] != ' ' && text[i] != '\t') {
                    // An unbraced field cannot hold a function call: "(1,SIN(2))" is refused at
                    // the inner bracket and has to be written "(1,{SIN(2)})".
                    if (text[i] == '(' || text[i] == '{') {
                        *bad = text[i];
                        return kBsMsgTableBraces;
                    }
                    ++i;
                }
                item = text.substr(start, i - start);
            }
            // Surplus fields are refused here and missing ones after the ')', so on success each
            // row has exactly `columns` values.
            if (field >= columns) return kBsMsgTableSyntax;
            int status = 0;
            const double value = EvaluateFieldValue(item.c_str(), &status);
            // An unbraced field that cannot be evaluated is taken for an expression lacking its
            // braces; a braced one returns the evaluator's own status.
            if (status) return braced ? status : kBsMsgTableBraces;
            values->push_back(value);
            ++field;
        }
        if (field != columns) return kBsMsgTableSyntax;
    }
    return 0;
}

namespace {

// Reads the rows, sorted by their first column, with the first and last
// given rows repeated at the ends. A table needs two rows.
int bs_ReadTable(SchematicObject* part, const std::string& text, int columns, std::vector<double>* rows) {
    std::vector<double> given;
    char bad = '?';
    const int rc = ReadTablePairs(text, columns, &given, &bad);
    // Only this error has a character to show; the others are reported by number alone.
    if (rc == kBsMsgTableCharacter) {
        const char character[2] = {bad, 0};
        return bs_Fail(part, rc, "Unexpected", character);
    }
    if (rc) return bs_Fail(part, rc);
    const size_t count = given.size() / static_cast<size_t>(columns);
    // Counts the rows as written, before the ends are repeated; otherwise a single row would pass
    // as three.
    if (count < 2) return bs_Fail(part, kBsMsgTooFewRows);
    std::vector<size_t> order(count);
    // Sorts row numbers instead of values, so the columns of a row stay together. The sort is
    // stable: for a vertical step written "(1,0) (1,5)" the two rows keep their order and the step
    // its direction.
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return given[a * static_cast<size_t>(columns)] < given[b * static_cast<size_t>(columns)];
    });
    rows->clear();
    auto append = [&](size_t row) {
        for (int c = 0; c < columns; ++c)
            rows->push_back(given[row * static_cast<size_t>(columns) + static_cast<size_t>(c)]);
    };
    // Rows "(2,20) (1,10)" thus come out as (1,10) (1,10) (2,20) (2,20): two rows more than were
    // given.
    append(order.front());
    for (size_t row : order) append(row);
    append(order.back());
    return 0;
}

}  // namespace

int SetupTableSource(compiler::SetupContext& context, SchematicObject* part) {
    const int componentType = part->definition->type;
    int error = 0;
    const std::string text =
        SubstitutedAttribute(&context.document, part, bs_PrimaryAttribute(componentType, 0), false, &error);
    if (error) return error;
    int status = 0;
    // The record is taken before the table is read, so a faulty table returns with an unfinished
    // record in the list; the error has to end the compile.
    auto* record = bs_NewRecord<TableSourceRecord>(context, kListTableSources, &status);
    if (!record) return status;
    bs_Nodes(part, &record->inPlus, &record->inMinus, &record->outPlus, &record->outMinus);
    record->componentType = componentType;
    std::vector<double> rows;
    if (int rc = bs_ReadTable(part, text, 2, &rows)) return rc;
    // Splits the pairs into two parallel lists, so `inputs` rises or stays level from one entry to
    // the next and `outputs` has the same length.
    for (size_t i = 0; i + 1 < rows.size(); i += 2) {
        record->inputs.push_back(rows[i]);
        record->outputs.push_back(rows[i + 1]);
    }
    // Index 0 is the repeated copy of the lowest row; index 1 is that row itself.
    record->segment = record->acceptedSegment = 1;
    return RegisterPartName(context, record, componentType, nullptr, part);
}

int SetupLaplaceTable(compiler::SetupContext& context, SchematicObject* part) {
    const int componentType = part->definition->type;
    int error = 0;
    const std::string keywords = SubstitutedAttribute(&context.document, part, kBsAttrKeyword, false, &error);
    if (error) return error;
    const std::string text =
        SubstitutedAttribute(&context.document, part, bs_PrimaryAttribute(componentType, 0), false, &error);
    if (error) return error;
    // -1 marks a format that has not been named yet, which serves both to detect a second keyword
    // and to choose the default.
    int magnitude = -1, phase = -1;
    // The position of a word is stored as the format and compared with the kLaplace constants, so
    // this order has to agree with their values.
    static const char* const kKeywords[] = {"MAG", "DB", "DEG", "RAD", "R_I"};
    size_t i = 0;
    while (i < keywords.size()) {
        while (i < keywords.size() && (keywords[i] == ' ' || keywords[i] == ',' || keywords[i] == '\t')) ++i;
        const size_t start = i;
        while (i < keywords.size() && keywords[i] != ' ' && keywords[i] != ',' && keywords[i] != '\t') ++i;
        // An empty word means that only separators were left at the end of the text.
        if (start == i) break;
        std::string word = keywords.substr(start, i - start);
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int index = -1;
        for (int k = 0; k < 5; ++k)
            if (word == kKeywords[k]) index = k;
        if (index < 0) return bs_Fail(part, kBsMsgUnknownKeyword, word.c_str());
        // DEG and RAD choose the phase, and the other three the magnitude. Naming the same keyword
        // twice is refused as well, since the test asks only whether a choice was made.
        if (index == kLaplaceDeg || index == kLaplaceRad) {
            if (phase >= 0) return bs_Fail(part, kBsMsgTwoPhases);
            phase = index;
        } else {
            if (magnitude >= 0) return bs_Fail(part, kBsMsgTwoMagnitudes);
            magnitude = index;
        }
    }
    // Real and imaginary parts leave no phase to give a unit for. R_I together with MAG or DB has
    // already been refused as two magnitudes.
    if (magnitude == kLaplaceRealImag && phase >= 0) return bs_Fail(part, kBsMsgMixedRealImag);
    int status = 0;
    auto* record = bs_NewRecord<LaplaceSourceRecord>(context, kListLaplaceTableSources, &status);
    if (!record) return status;
    // Without keywords the table is read as decibels and degrees; "RAD" alone gives decibels and
    // radians.
    record->magnitudeFormat = magnitude < 0 ? kLaplaceDb : magnitude;
    record->phaseFormat = phase < 0 ? kLaplaceDeg : phase;
    bs_Nodes(part, &record->inPlus, &record->inMinus, &record->outPlus, &record->outMinus);
    record->componentType = componentType;
    if (int rc = bs_ReadTable(part, text, 3, &record->table)) return rc;
    // Includes the two repeated end rows: three given rows make 15 values and a count of 5.
    record->rowCount = static_cast<int32_t>(record->table.size() / 3);
    return RegisterPartName(context, record, componentType, nullptr, part);
}

// ---- sample-and-hold ----------------------------------------------------------------------------

int SetupSampleHold(compiler::SetupContext& context, SchematicObject* part) {
    int error = 0;
    const std::string input = SubstitutedAttribute(&context.document, part, kBsAttrInputExpr, false, &error);
    if (error) return error;
    const std::string sample = bs_Trim(SubstitutedAttribute(&context.document, part, kBsAttrSampleExpr, false, &error));
    if (error) return error;
    const std::string periodText = bs_Trim(SubstitutedAttribute(&context.document, part, kBsAttrPeriod, true, &error));
    if (error) return error;
    // At least one of the two has to say when to sample; both together are accepted.
    if (sample.empty() && periodText.empty()) return bs_Fail(part, kBsMsgSampleOrPeriod);
    double period = 0.0;
    if (!periodText.empty()) {
        int status = 0;
        period = EvaluateFieldValue(periodText.c_str(), &status);
        // The evaluator's status doubles as the message number, with the period text as its
        // argument.
        if (status) return bs_Fail(part, status, periodText.c_str());
        // A sampling period must advance time; without a sample formula the
        // load would divide by it.
        if (sample.empty() && !(period > 0.0)) return bs_Fail(part, kBsMsgBadPeriod);
    }
    int status = 0;
    auto* record = bs_NewRecord<SampleHoldRecord>(context, kListSampleHolds, &status);
    if (!record) return status;
    record->outPlus = PartPin(part, 0);
    record->outMinus = PartPin(part, 1);
    record->period = period;
    // A blank input holds 0, as a blank function source does.
    AddTextItem(bs_Trim(input).empty() ? "0" : input.c_str(), &record->input);
    // When only a period was given, the record's sample formula stays empty.
    if (!sample.empty()) AddTextItem(sample.c_str(), &record->sample);
    return RegisterPartName(context, record, kTypeSampleAndHold, nullptr, part);
}

// ---- timer ----------------------------------------------------------------------------------------------

int SetupTimer(compiler::SetupContext& context, SchematicObject* part) {
    int error = 0;
    const std::string input = bs_Trim(SubstitutedAttribute(&context.document, part, kBsAttrTimerInput, false, &error));
    if (error) return error;
    if (input.empty()) return bs_Fail(part, kBsMsgMissingInput);
    // ELAPSED_SCALE, INCREMENT, INITIAL, MIN, MAX; an empty one takes the
    // value that leaves the count unscaled and unclamped.
    const double defaults[5] = {1.0, 1.0, 0.0, -1e300, 1e300};
    double values[5];
    for (int i = 0; i < 5; ++i) {
        const std::string text =
            bs_Trim(SubstitutedAttribute(&context.document, part, kBsAttrElapsedScale + i, true, &error));
        if (error) return error;
        values[i] = defaults[i];
        if (text.empty()) continue;
        int status = 0;
        // The status is looked at before the value is used, so a text that cannot be evaluated
        // stops the setup and does not fall back to the default.
        values[i] = EvaluateFieldValue(text.c_str(), &status);
        if (status) return bs_Fail(part, status, text.c_str());
    }
    int status = 0;
    auto* record = bs_NewRecord<TimerRecord>(context, kListTimers, &status);
    if (!record) return status;
    for (int pin = 0; pin < 4; ++pin) record->nodes[pin] = PartPin(part, pin);
    // Pins 0 to 2 are outputs: each gets its own 0 V source to ground, and the record keeps a
    // pointer to it, so the source pool must not move its records. Pin 3 gets no source and is
    // only noted in `nodes`.
    for (int i = 0; i < 3; ++i) {
        record->outputs[i] = AddSourceDevice(context, record->nodes[i], 0, kSourceVoltage, 0.0, &status);
        if (!record->outputs[i]) return status;
        // Ties the source to the timer part, as the source has no part of its own on the
        // schematic.
        record->outputs[i]->part = part;
    }
    record->elapsedScale = values[0];
    record->increment = values[1];
    record->initial = values[2];
    record->minimum = values[3];
    record->maximum = values[4];
    // The count starts at the initial value exactly as given; it is not clamped to the minimum and
    // maximum here.
    record->count = record->initial;
    AddTextItem(input.c_str(), &record->input);
    return RegisterPartName(context, record, kTypeTimer, nullptr, part);
}

// ---- dependencies -------------------------------------------------------------------------------

namespace {

// Compiled formulas hold the address of each unknown they read, so a pointer inside the solution
// vector gives the unknown's number: base + 3 is slot 3. Pointers to other data fall outside the
// range and are ignored, and so is slot 0. The set drops repeated reads and returns the slots in
// rising order.
void bs_CollectSlots(const CompiledExpression& expression, const double* base, size_t size, std::set<int32_t>* slots) {
    for (const ExprToken* token = expression.FirstToken(); token; token = token->Next()) {
        if (token->code != kOperandDouble || !token->operand.doublePtr) continue;
        const double* p = token->operand.doublePtr;
        if (p > base && p < base + size) slots->insert(static_cast<int32_t>(p - base));
    }
    // Called bodies and shared subexpressions have token lists of their own; without the
    // recursion, unknowns read only there would be missed.
    for (int i = 0; i < expression.bodyCount; ++i)
        if (expression.bodies[i]) bs_CollectSlots(*expression.bodies[i], base, size, slots);
    for (int i = 0; i < expression.sharedCount; ++i)
        if (expression.shared[i]) bs_CollectSlots(*expression.shared[i], base, size, slots);
}

// The unknowns an AC formula reads from the complex solution.
void bs_CollectUnknowns(const CompiledExpression& expression, std::set<int32_t>* unknowns) {
    // Complex operands carry the number of the unknown instead of an address, so no base is
    // needed; number 0 is left out here too.
    for (const ExprToken* token = expression.FirstToken(); token; token = token->Next())
        if (token->code == kOperandComplexNode && token->operand.index > 0) unknowns->insert(token->operand.index);
    for (int i = 0; i < expression.bodyCount; ++i)
        if (expression.bodies[i]) bs_CollectUnknowns(*expression.bodies[i], unknowns);
    for (int i = 0; i < expression.sharedCount; ++i)
        if (expression.shared[i]) bs_CollectUnknowns(*expression.shared[i], unknowns);
}

}  // namespace

// Returns 1 for derivatives by perturbation and 0 for derivative formulas. The option gives the
// starting value, the part's own ALGEBRAIC or NUMERIC overrides it, and the formula has the last
// word. Any other attribute text leaves the option in force.
int FunctionSourceDerivativeMode(const FunctionSourceRecord& source, int numericOption) {
    int mode = numericOption ? 1 : 0;
    // Helper sources made for SDT and DDT carry the part they were made for, so its attribute
    // governs them too.
    if (source.part && (source.componentType == kBsTypeNfi || source.componentType == kBsTypeNfv)) {
        const std::string text = bs_Trim(GetAttributeText(source.part, kBsAttrDerivative));
        if (CompareNoCase(text.c_str(), "ALGEBRAIC") == 0)
            mode = 0;
        else if (CompareNoCase(text.c_str(), "NUMERIC") == 0)
            mode = 1;
    }
    const CompiledExpression* value = source.value.compiled.get();
    // Stands last on purpose: a formula with a running integral or a function without a derivative
    // is perturbed even where the part says ALGEBRAIC.
    if (value && ((value->flags & kExprFlagRunningIntegral) || FindNonDifferentiable(value))) mode = 1;
    return mode;
}

namespace {

// The partial derivatives of one source's formula: 0, or 15002. A formula the
// differentiator gives up on (or whose derivative cannot be folded) is
// perturbed instead.
int bs_BuildDerivativeFormulas(FunctionSourceRecord* source, double* base, const GlobalSettingValues& settings) {
    if (source->numericDerivatives) return 0;
    // Makes one formula per unknown. The differentiator is told the variable by its address, the
    // same one by which the slot was found, so both steps must use the same `base`.
    for (FunctionDependency& dependency : source->dependencies) {
        dependency.derivativeFormula = std::make_unique<CompiledExpression>();
        const int rc = DifferentiateCompiled(&source->value.Compiled(), dependency.derivativeFormula.get(),
                                             reinterpret_cast<uintptr_t>(base + dependency.slot),
                                             source->value.Compiled().dialect, settings.lthresh);
        // Running out of memory ends the build; any other failure only changes the method for this
        // source.
        if (rc == kResultNoMemory) return rc;
        // One failure switches the whole source. If the second of three unknowns fails, the third
        // is not tried and the first one's finished formula is dropped below.
        if (rc || !dependency.derivativeFormula->TokenCount()) {
            source->numericDerivatives = 1;
            break;
        }
    }
    if (source->numericDerivatives)
        for (FunctionDependency& dependency : source->dependencies) dependency.derivativeFormula.reset();
    return 0;
}

}  // namespace

// Needs the value formulas compiled and the solution vector allocated. It can be repeated, because
// the lists are made afresh each time, and has to be if the vector moves, since the derivative
// formulas are built for its addresses.
int BuildFunctionSourceDependencies(CompiledCircuit* compiled, const CircuitOptions* options) {
    if (!compiled) return 0;
    double* base = compiled->solution.data();
    const size_t size = compiled->solution.size();
    // Without options of the circuit's own, the global settings decide the method and the
    // differentiator's threshold.
    const GlobalSettingValues& settings = options ? options->settings : GlobalSettings;
    try {
        return ForEachRecord<FunctionSourceRecord>(compiled, kListFunctionSources, [&](FunctionSourceRecord* source) {
            std::set<int32_t> slots;
            // With an empty solution vector no slots can be found; the source then has no
            // dependencies, and the derivative step is left out as well.
            if (base) bs_CollectSlots(source->value.Compiled(), base, size, &slots);
            source->dependencies.clear();
            for (int32_t slot : slots) {
                FunctionDependency dependency;
                dependency.slot = slot;
                source->dependencies.push_back(std::move(dependency));
            }
            // Must precede the building of the formulas, which does nothing for a source already
            // marked numeric and may itself set the mark.
            source->numericDerivatives = FunctionSourceDerivativeMode(*source, settings.numericDerivative);
            if (base)
                if (int rc = bs_BuildDerivativeFormulas(source, base, settings)) return rc;
            std::set<int32_t> acSlots;
            // The AC formula is separate from the value formula and has its own list of unknowns,
            // without derivatives.
            bs_CollectUnknowns(source->acValue.Compiled(), &acSlots);
            source->acDependencies.assign(acSlots.begin(), acSlots.end());
            return 0;
        });
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
}

namespace {

// Function sources noise through the NOISE formula of an NFI: one source each.
// The DC edges of a controlled source of `kind` (0 voltage-controlled current,
// 1 current-controlled current, 2 voltage-controlled voltage, 3
// current-controlled voltage): a voltage output and a current-sensing input
// conduct.
void bs_ControlledDcEdges(int kind, int32_t inPlus, int32_t inMinus, int32_t outPlus, int32_t outMinus,
                          DcEdgeSink& edges) {
    // So kind 0 adds no edge, kind 1 the input, kind 2 the output and kind 3 both.
    if (kind >= 2) edges.Edge(outPlus, outMinus);
    if (kind == 1 || kind == 3) edges.Edge(inPlus, inMinus);
}

// Binds SetupFunctionSource and the function source records to the types NFI and NFV, and declares
// one noise source for each.
class bs_FunctionSourceKind final : public DeviceKindOf<FunctionSourceRecord> {
public:
    bs_FunctionSourceKind()
        : DeviceKindOf({.name = "Function source",
                        .componentTypes = {kBsTypeNfi, kBsTypeNfv},
                        .list = kListFunctionSources,
                        .loadRow = kRowFunctionSources,
                        .noiseSources = 1,
                        .acOrder = 22,
                        .saveSections = {23}}) {}
    // A voltage output conducts.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<FunctionSourceRecord&>(record);
        // 37 is NFV; an NFI drives a current and leaves its two nodes unconnected for DC.
        if (r.componentType == 37) edges.Edge(r.outPlus, r.outMinus);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupFunctionSource(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& f = static_cast<FunctionSourceRecord&>(record);
        fields.Field(f.presentValue);
        // The pin currents go into the file only when everything is saved; the present value goes
        // in each time.
        if (all) fields.Block(f.pinCurrent, nullptr);
    }
};

class bs_TableSourceKind final : public DeviceKindOf<TableSourceRecord> {
public:
    bs_TableSourceKind()
        : DeviceKindOf({.name = "Table source",
                        .componentTypes = {39, 40, 41, 42},
                        .list = kListTableSources,
                        .loadRow = kRowTableSources,
                        .acOrder = 23,
                        .saveSections = {24}}) {}
    // Voltage outputs and current-sensing inputs conduct.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<TableSourceRecord&>(record);
        // The types 39 to 42 follow the order of the four kinds, so 42 becomes 3, the
        // current-controlled voltage.
        bs_ControlledDcEdges(r.componentType - 39, r.inPlus, r.inMinus, r.outPlus, r.outMinus, edges);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupTableSource(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& t = static_cast<TableSourceRecord&>(record);
        fields.Field(t.lastOutput);
        if (all) fields.Block(t.pinCurrent, nullptr);
    }
};

// The formula sources in S, their forms in Z (100 above), and the frequency
// tables share one record; save files keep the formula sources only.
class bs_LaplaceKind final : public DeviceKindOf<LaplaceSourceRecord> {
public:
    // One class serves two device lists; the facts passed in decide which types and which list an
    // instance stands for.
    explicit bs_LaplaceKind(const DeviceKindFacts& facts) : DeviceKindOf(facts) {}
    // Voltage outputs and current-sensing inputs conduct.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<LaplaceSourceRecord&>(record);
        // Maps both type ranges to the kinds 0 to 3: 33 gives 2 % 4 = 2 and 45 gives 14 % 4 = 2. Z
        // parts need no case of their own, since their records hold the S type.
        bs_ControlledDcEdges((r.componentType - 31) % 4, r.inPlus, r.inMinus, r.outPlus, r.outMinus, edges);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        // The list tells the two instances apart: tables have rows to read instead of a transfer
        // formula.
        if (Facts().list == kListLaplaceTableSources) return SetupLaplaceTable(context, &part);
        const int componentType = part.definition->type;
        // A type above 100 is a Z form: 133 is set up as 33 with the clock substitution.
        return componentType > 100 ? SetupLaplaceSource(context, &part, componentType - 100, true)
                                   : SetupLaplaceSource(context, &part, componentType, false);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& l = static_cast<LaplaceSourceRecord&>(record);
        fields.Field(l.lastOutput);
        if (all) fields.Block(l.pinCurrent, nullptr);
    }
};

class bs_SampleHoldKind final : public DeviceKindOf<SampleHoldRecord> {
public:
    bs_SampleHoldKind()
        : DeviceKindOf({.name = "Sample and hold",
                        .componentTypes = {kTypeSampleAndHold},
                        .list = kListSampleHolds,
                        .loadRow = kRowSampleHolds,
                        .saveSections = {20},
                        .saveAllOnly = true}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<SampleHoldRecord&>(record);
        // A sample-and-hold has a voltage output in every case, so no type has to be tested.
        edges.Edge(r.outPlus, r.outMinus);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupSampleHold(context, &part);
    }
    // Ignores the flag, because the kind is marked saveAllOnly in its facts.
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        auto& h = static_cast<SampleHoldRecord&>(record);
        fields.Block(h.pinCurrent, nullptr);
        fields.Field(h.heldValue);
    }
};

// The timer's outputs are ordinary sources: save files keep those.
class bs_TimerKind final : public DeviceKindOf<TimerRecord> {
public:
    bs_TimerKind()
        : DeviceKindOf({.name = "Timer", .componentTypes = {kTypeTimer}, .list = kListTimers, .loadRow = kRowTimers}) {}
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupTimer(context, &part);
    }
    // Writes nothing for the timer record itself, its running count included.
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

}  // namespace

// The object is built at the first call and lasts until the program ends, so callers may keep the
// reference; the other accessors below work the same way.
const DeviceKindOf<FunctionSourceRecord>& FunctionSourceDeviceKind() {
    static const bs_FunctionSourceKind kind;
    return kind;
}

const DeviceKindOf<TableSourceRecord>& TableSourceDeviceKind() {
    static const bs_TableSourceKind kind;
    return kind;
}

const DeviceKindOf<LaplaceSourceRecord>& LaplaceSourceDeviceKind() {
    // The Z types 131 to 134 are listed so that such parts are routed here, although their records
    // carry 31 to 34.
    static const bs_LaplaceKind kind({.name = "Laplace source",
                                      .componentTypes = {31, 32, 33, 34, 131, 132, 133, 134},
                                      .list = kListLaplaceSources,
                                      .loadRow = kRowLaplaceSources,
                                      .acOrder = 20,
                                      .saveSections = {25}});
    return kind;
}

const DeviceKindOf<LaplaceSourceRecord>& LaplaceTableDeviceKind() {
    // Has no save section, in contrast to the formula sources above.
    static const bs_LaplaceKind kind({.name = "Laplace table",
                                      .componentTypes = {43, 44, 45, 46},
                                      .list = kListLaplaceTableSources,
                                      .loadRow = kRowLaplaceTableSources,
                                      .acOrder = 21});
    return kind;
}

const DeviceKindOf<SampleHoldRecord>& SampleHoldDeviceKind() {
    static const bs_SampleHoldKind kind;
    return kind;
}

const DeviceKindOf<TimerRecord>& TimerDeviceKind() {
    static const bs_TimerKind kind;
    return kind;
}
