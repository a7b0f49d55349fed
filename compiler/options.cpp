/*
 * Reads .OPTIONS statements into the CircuitOptions of a document's compile session, and writes
 * changed options back into the document. OptionsTable drives both directions: a row gives an
 * option's keyword, its field, its type and its range, and the row's index also selects entries in
 * setByStatement, kOptionDialects and the typed texts. ApplyOptionsStatements must run with
 * firstPass set before it runs without, because the first pass resets the options and the second
 * adds what subcircuit bodies say. Statements from grid texts, text pages and the include file all
 * end in op_Parse, with defines put in first. WriteRelaxedOptions and WriteOptionsLine edit
 * statements in place, and OptionsLine composes a whole statement for a chosen dialect.
 */
#include "compiler/options.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/session.h"
#include "compiler/sourceplaces.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "document/parts.h"
#include "expr/runvars.h"
#include "models/modelstmt.h"

namespace {

// The largest int, which a double holds exactly, so range tests against it lose nothing.
constexpr double kIntMax = 2147483647.0;

}  // namespace

// The type must fit the field: RowValue and StoreRow reach it through its offset and treat a
// kOptionDouble field as a double and the others as int32_t. A row added or moved here needs the
// same change in kOptionDialects.
const OptionRow OptionsTable[kOptionCount] = {
    {"ABSTOL", offsetof(GlobalSettingValues, abstol), kOptionDouble, 1e-18, 1},
    {"CHGTOL", offsetof(GlobalSettingValues, chgtol), kOptionDouble, 1e-30, 1},
    {"DEFAD", offsetof(GlobalSettingValues, defad), kOptionDouble, 0, 1e30},
    {"DEFAS", offsetof(GlobalSettingValues, defas), kOptionDouble, 0, 1e30},
    {"DEFL", offsetof(GlobalSettingValues, defl), kOptionDouble, 1e-15, 1e30},
    {"DEFW", offsetof(GlobalSettingValues, defw), kOptionDouble, 1e-15, 1e30},
    {"DIGDRVF", offsetof(GlobalSettingValues, digdrvf), kOptionDouble, 1, 1e30},
    {"DIGDRVZ", offsetof(GlobalSettingValues, digdrvz), kOptionDouble, 1, 1e30},
    {"DIGERRDEFAULT", offsetof(GlobalSettingValues, digerrdefault), kOptionInteger, 1, kIntMax},
    {"DIGERRLIMIT", offsetof(GlobalSettingValues, digerrlimit), kOptionInteger, 0, kIntMax},
    {"DIGFREQ", offsetof(GlobalSettingValues, digfreq), kOptionDouble, 1, 1e30},
    {"DIGINITSTATE", offsetof(GlobalSettingValues, diginitstate), kOptionInteger, 0, kIntMax},
    {"DIGIOLVL", offsetof(GlobalSettingValues, digiolvl), kOptionInteger, 1, 5},
    {"DIGMNTYMX", offsetof(GlobalSettingValues, digmntymx), kOptionInteger, 0, 5},
    {"DIGMNTYSCALE", offsetof(GlobalSettingValues, digmntyscale), kOptionDouble, 0, 1},
    {"DIGOVRDRV", offsetof(GlobalSettingValues, digovrdrv), kOptionDouble, 1, 1e30},
    {"DIGTYMXSCALE", offsetof(GlobalSettingValues, digtymxscale), kOptionDouble, 1, 1e30},
    {"GMIN", offsetof(GlobalSettingValues, gmin), kOptionDouble, 1e-20, 1e30},
    {"ITL1", offsetof(GlobalSettingValues, itl1), kOptionInteger, 1, kIntMax},
    {"ITL2", offsetof(GlobalSettingValues, itl2), kOptionInteger, 1, kIntMax},
    {"ITL4", offsetof(GlobalSettingValues, itl4), kOptionInteger, 1, kIntMax},
    {"NOOUTMSG", offsetof(GlobalSettingValues, nooutmsg), kOptionFlag, 0, 1},
    {"PIVREL", offsetof(GlobalSettingValues, pivrel), kOptionDouble, 1e-50, 1},
    {"PIVTOL", offsetof(GlobalSettingValues, pivtol), kOptionDouble, 1e-50, 1},
    {"RELTOL", offsetof(GlobalSettingValues, reltol), kOptionDouble, 1e-50, 1},
    {"SD", offsetof(GlobalSettingValues, sd), kOptionDouble, 1, 10},
    {"SEED", offsetof(GlobalSettingValues, seed), kOptionInteger, -1, kIntMax},
    {"TNOM", offsetof(GlobalSettingValues, tnom), kOptionDouble, 0, 50},
    {"TRTOL", offsetof(GlobalSettingValues, trtol), kOptionDouble, 1, 100},
    {"TRYTOCOMPACT", offsetof(GlobalSettingValues, trytocompact), kOptionFlag, 0, 1},
    {"VNTOL", offsetof(GlobalSettingValues, vntol), kOptionDouble, 1e-30, 1e30},
    {"WIDTH", offsetof(GlobalSettingValues, width), kOptionInteger, 10, 1000},
    {"PRIVATEDIGITAL", offsetof(GlobalSettingValues, privatedigital), kOptionFlag, 0, 1},
    {"PRIVATEANALOG", offsetof(GlobalSettingValues, privateanalog), kOptionFlag, 0, 1},
    {"PERFORM_M", offsetof(GlobalSettingValues, performM), kOptionInteger, 0, 2},
    {"RMIN", offsetof(GlobalSettingValues, rmin), kOptionDouble, 1e-30, 1e30},
    {"R_NODE_GND", offsetof(GlobalSettingValues, rNodeGnd), kOptionDouble, 1e-30, 1e30},
    {"NUMERIC_DERIVATIVE", offsetof(GlobalSettingValues, numericDerivative), kOptionFlag, 0, 1},
    {"LTHRESH", offsetof(GlobalSettingValues, lthresh), kOptionDouble, -1e30, 1e30},
    {"LONE", offsetof(GlobalSettingValues, lone), kOptionDouble, -1e30, 1e30},
    {"LZERO", offsetof(GlobalSettingValues, lzero), kOptionDouble, -1e30, 1e30},
};

// Compares the whole name without regard to case, so reltol finds RELTOL but REL finds nothing. A
// null or unknown name gives -1, which must not be used as an index.
int FindOptionRow(const char* keyword) {
    if (!keyword) return -1;
    for (int i = 0; i < kOptionCount; ++i)
        if (CompareNoCase(OptionsTable[i].keyword, keyword) == 0) return i;
    return -1;
}

// The whole object is renewed first, which also clears what lies outside settings, such as
// setByStatement and maxTimeStep. Copying the settings before that would lose them again.
void CircuitOptions::Reset(const GlobalSettingValues& defaults) {
    *this = CircuitOptions();
    settings = defaults;
}

// The row is not checked, so the caller must pass 0 to kOptionCount - 1. Integers and flags come
// back as doubles without loss.
double CircuitOptions::RowValue(int row) const {
    const OptionRow& r = OptionsTable[row];
    const char* base = reinterpret_cast<const char*>(&settings) + r.offset;
    if (r.type == kOptionDouble) return *reinterpret_cast<const double*>(base);
    return *reinterpret_cast<const int32_t*>(base);
}

// The result points into the session and is null when the document has none.
CircuitOptions* GetCircuitOptions(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    return session ? &session->options : nullptr;
}

namespace {

constexpr double kAbsoluteZeroCelsius = -273.15;

// Names accepted without a note and without effect. A value written after one of them is skipped
// as well.
const char* const op_ignoredNames[] = {"ACCT", "LIST", "OPTS", "ITL5", "CPTIME", "LIMPTS"};

enum OptionTarget : int {
    kTargetNone = 0,
    kTargetRow,
    kTargetMaxTimeStep,
    kTargetNumDigits,
    kTargetMethod,
    kTargetTemperature,
};

// ParseInteger of the shell: an engineering number rounded to the nearest int,
// saturating at the int range.
int op_RoundToInt(double value) {
    // The ends are tested before rounding, since a value beyond them would not fit the int. Halves
    // go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN passes both tests, so it must be kept
    // out beforehand, as op_Parse does with isfinite.
    if (value >= kIntMax) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(std::lround(value));
}

// An integer option takes its value to the nearest integer, so half a unit
// beyond either end is still within.
bool op_OutOfRange(const OptionRow& row, double value) {
    // For DIGIOLVL, 1 to 5, the value 0.5 is accepted and becomes 1, while 5.5 is refused because
    // it would round to 6. At a negative minimum the half rounds outward: -1.5 for SEED becomes
    // -2, and StoreRow brings it back to -1.
    if (row.type == kOptionInteger) return value < row.minimum - 0.5 || value >= row.maximum + 0.5;
    return value < row.minimum || value > row.maximum;
}

std::string op_RangeText(const OptionRow& row) {
    char text[64];
    // %g keeps six digits, so the upper end of ITL1 reads 2.14748e+09 in the message.
    std::snprintf(text, sizeof text, "%g to %g", row.minimum, row.maximum);
    return text;
}

// Holds the place by reference, so the string must outlive the parse. The temporary that
// ParseOptionsStatement passes lasts until op_Parse returns.
struct OptionsParse {
    GridTextObject* statement;
    const std::string& place;  // message rows naming the statement's file and line, or empty
    // Points the user at the statement first and then reports. Its kResultShown lets the parser
    // report and leave in one return statement.
    int Fail(int id, const char* a, const char* b = nullptr, const char* rows = nullptr) {
        ShowErrorSource(kOriginStatement, statement);
        ReportCompilerMessage(nullptr, 1, rows, id, a ? a : "", b ? b : "");
        return kResultShown;
    }
};

}  // namespace

// Forces the value into the row's range without a message. Statement values were checked by
// op_Parse already, so the limits matter mainly for values from elsewhere, such as
// WriteRelaxedOptions: a RELTOL of 0 would be stored as 1e-50.
void CircuitOptions::StoreRow(int row, double value) {
    const OptionRow& r = OptionsTable[row];
    char* base = reinterpret_cast<char*>(&settings) + r.offset;
    if (r.type == kOptionDouble) {
        if (value < r.minimum) value = r.minimum;
        if (value > r.maximum) value = r.maximum;
        *reinterpret_cast<double*>(base) = value;
        return;
    }
    // Rounded before it is limited, so the limits apply to the number that is stored: for
    // PERFORM_M, 1.6 becomes 2 and 2.7 becomes 3 and then 2.
    int n = op_RoundToInt(value);
    const int lo = static_cast<int>(r.minimum), hi = static_cast<int>(r.maximum);
    if (n < lo) n = lo;
    if (n > hi) n = hi;
    *reinterpret_cast<int32_t*>(base) = n;
}

namespace {

// The file and line of a statement read from a text, as message rows; empty
// for one placed on a schematic (which the user is shown instead).
std::string op_PlaceRows(const char* file, int line) {
    return std::string("File:\t") + (file ? file : "") + "\nLine:\t" + std::to_string(line + 1) + "\n";
}

std::string op_StatementPlace(CCTDoc* document, GridTextObject* statement) {
    compiler::StatementPlace place;
    if (!compiler::StatementRecordPlace(document, statement, &place) || place.kind != kLocationText) return {};
    return op_PlaceRows(place.path.c_str(), place.line);
}

int op_Parse(CCTDoc* document, const char* text, int fullMode, GridTextObject* statement, const std::string& place);

}  // namespace

// Expects the text after the .OPTIONS keyword, with defines already put in. With fullMode 0 only
// MAXTIMESTEP is taken.
int ParseOptionsStatement(CCTDoc* document, const char* text, int fullMode, GridTextObject* statement) {
    return op_Parse(document, text, fullMode, statement, op_StatementPlace(document, statement));
}

namespace {

// Takes one name, with its value if it has one, on each round of the loop. Values are stored as
// they are read, so an error leaves the earlier ones in place: RELTOL=1e-4 ITL1=0 stores RELTOL
// and then fails on ITL1. Returns 0, or kResultShown after a message.
int op_Parse(CCTDoc* document, const char* text, int fullMode, GridTextObject* statement, const std::string& place) {
    OptionsParse parse{statement, place};
    // Without a session the values go into scratch, so the statement is still checked but its
    // values are dropped on return.
    CircuitOptions scratch;
    CircuitOptions* found = GetCircuitOptions(document);
    CircuitOptions& options = found ? *found : scratch;
    std::string upper;
    // Upper case throughout, so that the plain comparisons with TRAP, METHOD and the like accept
    // any spelling. Messages therefore show names and values in capitals.
    for (const char* c = text ? text : ""; *c; ++c) upper.push_back(UpperChar(*c));
    const char* p = upper.c_str();
    // NUMDGT and TEMP count only in a text document; elsewhere they fall through to the unknown
    // names.
    const bool textDocument = document && document->Kind() == kDocText;
    for (;;) {
        while (HasCharClass(*p, CC_SPACE)) ++p;
        if (!*p) break;
        const char* nameStart = p;
        while (*p && !HasCharClass(*p, CC_SPACE) && *p != '=') ++p;
        const std::string name(nameStart, p);
        int target = kTargetNone;
        int row = -1;
        // In restricted mode the table is not searched at all, so row stays -1 and a name such as
        // RELTOL is handled as unknown.
        if (fullMode && (row = FindOptionRow(name.c_str())) >= 0) {
            target = kTargetRow;
            options.setByStatement[row] = 1;
        } else if (name == "MAXTIMESTEP") {
            target = kTargetMaxTimeStep;
        } else if (fullMode && textDocument && name == "NUMDGT") {
            target = kTargetNumDigits;
        } else if (fullMode && name == "METHOD") {
            target = kTargetMethod;
            options.methodSetByOptions = 1;
        } else if (fullMode && textDocument && name == "TEMP") {
            target = kTargetTemperature;
        }
        if (target == kTargetNone) {
            bool ignored = false;
            for (const char* known : op_ignoredNames) ignored |= name == known;
            // No note is made for an ignored name, nor for the empty name that a stray "=" gives.
            CircuitModels* models = ignored || name.empty() ? nullptr : GetCircuitModels(document);
            // After a successful call, the note just added is taken to be the last entry, and its
            // place is filled in there.
            if (models && AddCompileNote(models, name.c_str(), -1, kNoteUnknownOption)) return kResultShown;
            // Kept with its place: a run nobody watches names the line.
            if (models && !place.empty())
                models->Notes.Entries[models->Notes.Count - 1].Place = DuplicateString(place.c_str());
            // A following "=" and value go with the name.
            const char* q = p;
            while (HasCharClass(*q, CC_SPACE)) ++q;
            // This also keeps the loop moving: at a stray "=" the name is empty and p has not
            // advanced, so without this skip the same character would be met again without end.
            if (*q == '=') {
                ++q;
                while (HasCharClass(*q, CC_SPACE)) ++q;
                while (*q && !HasCharClass(*q, CC_SPACE)) ++q;
                p = q;
            }
            continue;
        }
        const bool flag = target == kTargetRow && OptionsTable[row].type == kOptionFlag;
        const char* q = p;
        while (HasCharClass(*q, CC_SPACE)) ++q;
        // A flag standing alone is turned on. p stays just behind its name, so in NOOUTMSG
        // RELTOL=1e-3 the next round starts with RELTOL.
        if (flag && *q != '=') {
            options.StoreRow(row, 1);
            continue;
        }
        if (*q != '=') return parse.Fail(kMsgOptionsExpecting, "=", name.c_str());
        ++q;
        while (HasCharClass(*q, CC_SPACE)) ++q;
        if (!*q) return parse.Fail(kMsgOptionsMissingValue, name.c_str());
        const char* valueStart = q;
        // Blanks inside braces belong to the value, so {A + {B}} is taken whole; depth finds the
        // brace that closes the first one. If none does, the value runs to the end of the text.
        if (*q == '{') {
            for (int depth = 0; *q; ++q) {
                if (*q == '{')
                    ++depth;
                else if (*q == '}' && --depth == 0) {
                    ++q;
                    break;
                }
            }
        }
        while (*q && !HasCharClass(*q, CC_SPACE)) ++q;
        const std::string value(valueStart, q);
        p = q;
        if (target == kTargetMethod) {
            if (value == "GEAR")
                options.method = 0;
            else if (value == "TRAP")
                options.method = 1;
            else
                return parse.Fail(kMsgOptionsMethod, name.c_str());
            continue;
        }
        const std::string rows = "Value:\t" + value + "\n";
        // The value has at least one character, because the end of the text was refused above and
        // blanks were skipped. Reading its first and last characters therefore needs no further
        // test.
        const char first = value[0];
        int error = 0;
        double number = 0;
        // Both braces are required: {1}K ends in K and is refused as a bad value. Since the two
        // tests need two characters, size() - 2 cannot go below 0.
        if (first == '{' && value.back() == '}') {
            // A braced expression (a define already put in): its value.
            number = EvaluateNumericText(value.substr(1, value.size() - 2).c_str(), &error, 0);
        } else if (HasCharClass(first, CC_DIGIT) || first == '+' || first == '-' || first == '.') {
            number = ParseNumber(value.c_str(), &error);
        } else {
            // A bare word is no value here; a name has to stand in braces to be evaluated.
            error = 1;
        }
        if (error || !std::isfinite(number))
            return parse.Fail(kMsgOptionsBadValue, name.c_str(), nullptr, rows.c_str());
        // A value beyond what the option allows is refused: taking the nearest
        // allowed one instead would run a circuit the user did not write.
        if (target == kTargetRow && !flag && op_OutOfRange(OptionsTable[row], number)) {
            const std::string range = op_RangeText(OptionsTable[row]);
            return parse.Fail(kMsgOptionsOutOfRange, name.c_str(), range.c_str(), rows.c_str());
        }
        switch (target) {
        case kTargetRow:
            // A flag written NAME=value is on for any value but 0.
            options.StoreRow(row, flag ? (number != 0 ? 1 : 0) : number);
            break;
        case kTargetMaxTimeStep:
            // The smallest positive step wins whatever the order: after 1e-6, a later 1e-3 changes
            // nothing. Zero in the option means that no limit has been set yet, and a zero or
            // negative value in a statement is passed over.
            if (number > 0 && (options.maxTimeStep == 0 || number < options.maxTimeStep)) options.maxTimeStep = number;
            break;
        case kTargetNumDigits: options.numDigits = op_RoundToInt(number); break;
        case kTargetTemperature:
            // Exactly -273.15 is accepted.
            if (number < kAbsoluteZeroCelsius)
                return parse.Fail(kMsgOptionsOutOfRange, name.c_str(), "-273.15 or more", rows.c_str());
            options.temperature = number;
            options.temperatureSet = 1;
            break;
        default: break;
        }
    }
    return 0;
}

}  // namespace

namespace {

// A statement text of a scope: skips leading blanks and answers the text after
// the keyword, or null when the line is no .OPTIONS / .OPT statement.
const char* op_OptionsText(const char* line) {
    // The answer points into the given line and is not a copy, so it lasts only as long as the
    // line does.
    if (!line) return nullptr;
    while (*line == ' ' || *line == '\t') ++line;
    const int length = MatchDotKeyword(line, kDotOptions);
    return length ? line + length : nullptr;
}

// Substitutes the scope's defines into the statement's text and parses it.
int op_ApplyStatement(CCTDoc* document, DefineTable* table, int scope, const char* text, int fullMode,
                      GridTextObject* statement, const std::string* place = nullptr) {
    // Owned here and freed below whether or not the parse succeeds; op_Parse works on its own
    // upper-case copy. Success with no text is treated as running out of memory.
    char* substituted = nullptr;
    int rc = SubstituteDefines(table, &substituted, scope, text, 0, kMarkersToParentheses);
    if (!rc && !substituted) {
        ReportCompileOutOfMemory();
        rc = kResultShown;
    }
    if (!rc)
        rc = op_Parse(document, substituted, fullMode, statement,
                      place ? *place : op_StatementPlace(document, statement));
    FreeString(&substituted);
    return rc;
}

// Applies every statement line of a text (lines end at LF; a CR before it is
// dropped); `file` is the text's file, for messages.
int op_ApplyLines(CCTDoc* document, DefineTable* table, int scope, const std::string& text, int fullMode,
                  const char* file) {
    size_t start = 0;
    // Starts at -1 and is raised for every line, including the skipped ones, so the first line is
    // 0, as op_PlaceRows expects.
    int lineNumber = -1;
    // Statements of subcircuit bodies belong to their instances' scopes.
    int depth = 0;
    std::string line;  // one buffer for every line: a long deck has many
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line.assign(text, start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // When the last line has no line feed, end is the text's size, so start passes it and the
        // loop ends.
        start = end + 1;
        ++lineNumber;
        const size_t lead = line.find_first_not_of(" \t");
        // For a blank line this points at the terminating zero, so neither comparison below
        // matches.
        const char* statement = line.c_str() + (lead == std::string::npos ? line.size() : lead);
        // .SUBCKT counts only with a blank after it, while .ENDS may also stand alone. The
        // character behind the word is read only once the word has matched, so the index stays
        // inside the line. An .ENDS without an open body is passed over and cannot make depth
        // negative.
        if (CompareNoCaseN(statement, ".SUBCKT", 7) == 0 && HasCharClass(statement[7], CC_SPACE)) ++depth;
        if (CompareNoCaseN(statement, ".ENDS", 5) == 0 && (!statement[5] || HasCharClass(statement[5], CC_SPACE)) &&
            depth > 0)
            --depth;
        if (depth > 0) continue;
        if (const char* options = op_OptionsText(line.c_str())) {
            const std::string place = op_PlaceRows(file, lineNumber);
            const int rc = op_ApplyStatement(document, table, scope, options, fullMode, nullptr, &place);
            if (rc) return rc;
        }
    }
    return 0;
}

// The statements a document holds: its placed grid texts, then the lines of
// its text pages.
int op_ApplyDocument(CCTDoc* document, CCTDoc* source, DefineTable* table, int scope, int fullMode) {
    // The options are stored for document, while the statements are read from source. The two are
    // the same in the first pass; in the second, source is a subcircuit's own document.
    for (PoolItem* item = source->gridTexts.first; item; item = item->next) {
        GridTextObject* statement = static_cast<GridTextObject*>(item);
        // A statement read in a subcircuit body applies with its instance.
        if (statement->scope >= 2 && statement->scope != scope) continue;
        const char* options = op_OptionsText(statement->text);
        if (!options) continue;
        const int rc = op_ApplyStatement(document, table, scope, options, fullMode, statement);
        if (rc) return rc;
    }
    for (int page = 0; page < source->PageCount(); ++page) {
        if (source->PageKind(page) != kPageText) continue;
        char* text = CopyTextPageText(source, page);
        // Copied and freed at once, so the error return below has nothing left to release. A page
        // without text counts as empty.
        const std::string lines = text ? text : "";
        FreeString(&text);
        const int rc = op_ApplyLines(document, table, scope, lines, fullMode, source->PathName());
        if (rc) return rc;
    }
    return 0;
}

// The global include file's statements (scope 0); a missing file has none.
int op_ApplyGlobalInclude(CCTDoc* document, DefineTable* table, int fullMode) {
    const CircuitScope* record = GetScope(table, 0);
    char fallback[1024];
    const char* path =
        record && !record->path.empty() ? record->path.c_str() : GetGlobalIncludePath(fallback, sizeof fallback);
    if (!path || !*path) return 0;
    std::string text;
    const int code = ReadTextInput(path, &text);
    if (code == kResultNoSuchFile) return 0;
    if (code) {
        // Something is there that is no text: said once, naming the file.
        Reporter().Report(Message(code).Args(path));
        return kResultShown;
    }
    return op_ApplyLines(document, table, 0, text, fullMode, path);
}

}  // namespace

// The first pass reads the include file and the document itself; the second reads the bodies of
// scopes 2 and up. Both stop at the first statement that fails and return its code.
int ApplyOptionsStatements(CCTDoc* document, int firstPass) {
    if (!document) return 0;
    CompileSession* session = GetCompileSession(document);
    if (!session) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    DefineTable* table = &session->defines;
    // Must not be repeated after the second pass, because the reset would also clear a MAXTIMESTEP
    // taken from a subcircuit body.
    if (firstPass) {
        // Each compile starts from the user's defaults: a statement removed
        // since the last compile leaves nothing behind.
        session->options.Reset(GlobalSettings);
        // The include file goes first, so the document's own statement wins: RELTOL=1e-4 there and
        // RELTOL=1e-3 in the circuit leave 1e-3. MAXTIMESTEP is the exception, where the smaller
        // value stays.
        int rc = op_ApplyGlobalInclude(document, table, 1);
        if (!rc) rc = op_ApplyDocument(document, document, table, 1, 1);
        return rc;
    }
    // Subcircuit and macro bodies: only MAXTIMESTEP counts there, every other
    // name becomes an unknown-option note.
    for (int scope = 2; scope <= table->highestScope; ++scope) {
        const CircuitScope* record = GetScope(table, scope);
        if (record && record->kind == kScopeKindText) {
            // A SPICE body's statements were kept as the circuit's statements of its scope.
            for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
                GridTextObject* statement = static_cast<GridTextObject*>(item);
                if (item->type < 0 || statement->scope != scope) continue;
                const char* options = op_OptionsText(statement->text);
                if (!options) continue;
                const int rc = op_ApplyStatement(document, table, scope, options, 0, statement);
                if (rc) return rc;
            }
            continue;
        }
        // A scope may have no document of its own, or may name the circuit itself, whose
        // statements the first pass has read already.
        if (!record || !record->document || record->document == document) continue;
        const int rc = op_ApplyDocument(document, record->document, table, scope, 0);
        if (rc) return rc;
    }
    return 0;
}

// Returns a new string for the caller to free with FreeString, or null when the statement is no
// .OPTIONS line or does not give the keyword a value with "=". Only the first such place is
// changed; the rest of the statement is copied as it was.
char* ReplaceOptionValue(const char* statement, const char* keyword, const char* valueText) {
    if (!statement || !keyword || !*keyword) return nullptr;
    const char* start = statement;
    while (*start == ' ' || *start == '\t') ++start;
    if (!MatchDotKeyword(start, kDotOptions)) return nullptr;
    const size_t n = std::strlen(keyword);
    for (const char* p = start; *p; ++p) {
        // The keyword must start a word, and the test after the comparison makes it end there too:
        // ITL1 matches neither XITL1 nor ITL10.
        if (p != statement && !HasCharClass(p[-1], CC_SPACE)) continue;
        if (CompareNoCaseN(p, keyword, n) != 0) continue;
        const char* q = p + n;
        if (*q != '=' && !HasCharClass(*q, CC_SPACE)) continue;
        while (HasCharClass(*q, CC_SPACE)) ++q;
        // A keyword without "=", such as a flag standing alone, is not changed here; the search
        // goes on behind it.
        if (*q != '=') continue;
        ++q;
        while (HasCharClass(*q, CC_SPACE) && *q != '\r' && *q != '\n') ++q;
        // The old value ends at the next blank: putting 40 for ITL4 into .OPTIONS ITL4=10
        // RELTOL=.01 gives .OPTIONS ITL4=40 RELTOL=.01. If the line ends right after the "=", the
        // new value is simply inserted.
        const char* valueEnd = q;
        while (*valueEnd && !HasCharClass(*valueEnd, CC_SPACE)) ++valueEnd;
        char* result = nullptr;
        FormatString(&result, "%.*s%s%s", static_cast<int>(q - statement), statement, valueText, valueEnd);
        return result;
    }
    return nullptr;
}

namespace {

struct OptionsWriteContext {
    const char* keyword;
    const char* value;
    // Counts the rewritten statements. WriteOptionsLine uses it to see whether a page changed and,
    // at the end, whether a new line is needed.
    int changed;
};

char* op_EditLine(const char* line, OptionsWriteContext* context) {
    char* replaced = ReplaceOptionValue(line, context->keyword, context->value);
    if (replaced) ++context->changed;
    return replaced;
}

// The page text with every statement line naming the keyword rewritten; lines
// keep their ends.
std::string op_EditLines(const char* text, OptionsWriteContext* context) {
    std::string out;
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        const char* next = end ? end + 1 : p + std::strlen(p);
        // Points at the CR of a CR LF pair, at a lone LF, or at the end of a last line without
        // either. Testing end > p first keeps an empty line from looking at the character before
        // it.
        const char* lineEnd = end && end > p && end[-1] == '\r' ? end - 1 : (end ? end : next);
        const std::string line(p, lineEnd);
        char* replaced = op_EditLine(line.c_str(), context);
        if (replaced) {
            out += replaced;
            FreeString(&replaced);
        } else {
            out += line;
        }
        out.append(lineEnd, static_cast<size_t>(next - lineEnd));  // the line end as it was
        p = next;
    }
    return out;
}

// Where the text's first top-level .END line begins (a .END inside a
// subcircuit body is none: that is the body's .ENDS); npos without one.
size_t op_EndLineStart(const std::string& text) {
    int depth = 0;
    for (size_t start = 0; start < text.size();) {
        size_t next = text.find('\n', start);
        next = next == std::string::npos ? text.size() : next + 1;
        size_t first = start;
        while (first < next && (text[first] == ' ' || text[first] == '\t')) ++first;
        // Trailing blanks are cut, along with the line's own CR and LF. The casts to unsigned char
        // are needed because isspace and toupper are undefined for negative values.
        size_t last = next;
        while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
        std::string word;
        for (size_t i = first; i < last && !std::isspace(static_cast<unsigned char>(text[i])); ++i)
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (word == ".SUBCKT") ++depth;
        if (word == ".ENDS" && depth > 0) --depth;
        // The length test requires .END to stand alone on its line, blanks around it aside. The
        // answer is the start of the line, before its leading blanks, so text can be inserted
        // there as a line of its own.
        if (word == ".END" && last - first == 4 && depth == 0) return start;
        start = next;
    }
    return std::string::npos;
}

}  // namespace

// Writes the value that the session holds, so the new value must be stored first. Statements that
// already give the keyword a value are rewritten; only when there are none is a new line added. A
// bad row or a missing session changes nothing.
void WriteOptionsLine(CCTDoc* document, int row) {
    CircuitOptions* options = GetCircuitOptions(document);
    if (!options || row < 0 || row >= kOptionCount) return;
    const OptionRow& r = OptionsTable[row];
    char value[40];
    if (r.type == kOptionDouble)
        FormatBounded(value, sizeof value, "%g", options->RowValue(row));
    else
        FormatBounded(value, sizeof value, "%d", static_cast<int>(options->RowValue(row)));
    OptionsWriteContext context{r.keyword, value, 0};
    if (document->Kind() == kDocCircuit) {
        for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
            GridTextObject* statement = static_cast<GridTextObject*>(item);
            if (statement->page < 0 || !statement->text) continue;
            char* replaced = op_EditLine(statement->text, &context);
            if (!replaced) continue;
            // The old text is freed before the new one takes its place; from then on the statement
            // owns the replacement.
            FreeString(&statement->text);
            statement->text = replaced;
        }
    }
    for (int page = 0; page < document->PageCount(); ++page) {
        if (document->PageKind(page) != kPageText) continue;
        char* text = CopyTextPageText(document, page);
        if (!text) continue;
        // The count before the edit shows whether this page had a match, so pages without one are
        // not stored again.
        const int before = context.changed;
        const std::string rebuilt = op_EditLines(text, &context);
        FreeString(&text);
        if (context.changed != before) StoreTextPageText(document, page, rebuilt.c_str());
    }
    if (context.changed) return;
    int page = document->GetTextPageIndex();
    // A document without a text page gets one. If that fails too, the page stays negative and
    // nothing is written.
    if (page < 0) page = document->AppendPage(kPageText, "Text");
    if (page < 0) return;
    char* text = CopyTextPageText(document, page);
    std::string appended = text ? text : "";
    FreeString(&text);
    // The new line ends as the text's lines do.
    const size_t firstEnd = appended.find('\n');
    // The first line decides. A text without any line feed, such as a new page, gets CR LF.
    const char* lineEnd =
        firstEnd != std::string::npos && (firstEnd == 0 || appended[firstEnd - 1] != '\r') ? "\n" : "\r\n";
    // The last line is closed before the .END is looked for, so the new line cannot run on from
    // it. With ITL4 at 40, a page of V1 1 0 5 followed by .END gets .OPTIONS ITL4=40 between the
    // two.
    if (!appended.empty() && appended.back() != '\n') appended += lineEnd;
    const std::string line = std::string(".OPTIONS ") + r.keyword + "=" + value + lineEnd;
    // A SPICE text is read up to its .END: a line after it would never be read.
    const size_t end = op_EndLineStart(appended);
    appended.insert(end == std::string::npos ? appended.size() : end, line);
    StoreTextPageText(document, page, appended.c_str());
}

// Returns true only when statements were written: not while attribute dialogs are open, not
// without a session, and not when nothing was relaxed. Level 1 covers ITL1, level 2 adds PIVREL
// and GMIN, and ITL4 depends on optionsRelaxed alone.
bool WriteRelaxedOptions(CCTDoc* document, const GlobalSettingValues& relaxed, int optionsRelaxed, int relaxLevel) {
    if (!document || OpenAttributeDialogs() > 0) return false;
    std::vector<int> rows;
    if (optionsRelaxed) rows.push_back(FindOptionRow("ITL4"));
    if (relaxLevel == 1 || relaxLevel == 2) rows.push_back(FindOptionRow("ITL1"));
    if (relaxLevel == 2) {
        rows.push_back(FindOptionRow("PIVREL"));
        rows.push_back(FindOptionRow("GMIN"));
    }
    CircuitOptions* options = GetCircuitOptions(document);
    if (rows.empty() || !options) return false;
    // The values the run relaxed to are the circuit's from now on: they are
    // what WriteOptionsLine writes.
    CircuitOptions ran;
    // Wrapped in a CircuitOptions only so that RowValue can read the relaxed settings by row.
    ran.settings = relaxed;
    for (int row : rows) options->StoreRow(row, ran.RowValue(row));
    // The undo step is taken before any text changes, so that it holds the old statements.
    document->PushUndoWithSelection(".OPTIONS change");
    // The rewritten lines are part of that one step.
    ++document->undoSuspended;
    for (int row : rows) WriteOptionsLine(document, row);
    // The counter is raised and lowered rather than set, so a suspension that was already in force
    // stays so.
    --document->undoSuspended;
    document->MarkDirty();
    return true;
}

namespace {

// The dialects that know each row, in table order: 0x01 PSpice, 0x02 SPICE 2G,
// 0x40 SPICE3.
constexpr uint8_t kAllThree = 0x43, kNotTwoG = 0x41, kThreeOnly = 0x40, kPSpiceOnly = 0x01, kNone = 0;
// Parallel to OptionsTable. With an entry left out, the later ones would shift to the wrong
// options and the last row would get 0. A row of 0 is written for no dialect, not even for the
// catch-all mask of op_DialectBit.
constexpr uint8_t kOptionDialects[kOptionCount] = {
    kAllThree, kAllThree, kAllThree, kAllThree, kAllThree, kAllThree,                       // ABSTOL..DEFW
    // The digital options are PSpice's: SPICE3 has no digital simulation.
    kPSpiceOnly, kPSpiceOnly, kPSpiceOnly, kPSpiceOnly, kPSpiceOnly, kPSpiceOnly, kPSpiceOnly, kPSpiceOnly,  // DIGDRVF..DIGMNTYMX
    kPSpiceOnly, kPSpiceOnly, kPSpiceOnly,                                                   // ..DIGTYMXSCALE
    kAllThree, kAllThree, kAllThree, kAllThree,                                             // GMIN, ITL1, 2, 4
    kPSpiceOnly,                                                                            // NOOUTMSG
    kAllThree, kAllThree, kAllThree,                                                        // PIVREL..RELTOL
    kNone,     kNone,                                                                       // SD, SEED
    kAllThree, kAllThree,                                                                   // TNOM, TRTOL
    kThreeOnly,                                                                             // TRYTOCOMPACT
    kAllThree, kAllThree,                                                                   // VNTOL, WIDTH
    kNone,     kNone,     kNone,     kNone,     kNone,     kNone,                           // PRIVATE.. NUMERIC_DERIVATIVE
    kThreeOnly, kThreeOnly, kThreeOnly,                                                     // LTHRESH, LONE, LZERO
};

uint8_t op_DialectBit(int dialect) {
    switch (dialect) {
    case kSpiceDialectPSpice: return 0x01;
    case kSpiceDialect2G: return 0x02;
    case kSpiceDialect3: return 0x40;
    // For another dialect every bit is set, so each row that at least one dialect knows is
    // written.
    default: return 0xff;
    }
}

}  // namespace

// Composes one statement with the options that the dialect knows. Null options stand for the
// user's defaults. typedTexts, if given, must have an entry for each table row, empty where
// nothing was typed.
std::string OptionsLine(int dialect, bool wrap, const char* continuation, const CircuitOptions* options,
                        const std::string* typedTexts) {
    CircuitOptions global;
    if (!options) {
        global.Reset(GlobalSettings);
        options = &global;
    }
    const size_t width = static_cast<size_t>(options->settings.width > 0 ? options->settings.width : 80);
    std::string out = ".OPTIONS ACCT LIST OPTS";
    size_t lineStart = 0;
    const uint8_t bit = op_DialectBit(dialect);
    auto append = [&](const std::string& item) {
        // The item goes to a new line when it would pass the width: at width 80, a line of 74
        // characters and an item of 9 make 83. An item longer than the width is still written
        // whole.
        if (wrap && out.size() - lineStart + item.size() > width) {
            out += "\n";
            if (continuation) out += continuation;
            // Set back to the start of the continuation text, so that its characters count towards
            // the new line's width.
            lineStart = out.size() - (continuation ? std::strlen(continuation) : 0);
        }
        out += item;
    };
    char text[64];
    for (int row = 0; row < kOptionCount; ++row) {
        if (!(kOptionDialects[row] & bit)) continue;
        const OptionRow& r = OptionsTable[row];
        const double value = options->RowValue(row);
        const std::string keyword = r.keyword;
        if ((keyword == "DEFAD" || keyword == "DEFAS") && value == 0) continue;
        if (r.type == kOptionDouble) {
            int error = 0;
            const std::string* typed = typedTexts && !typedTexts[row].empty() ? &typedTexts[row] : nullptr;
            const double read = typed ? ParseNumber(typed->c_str(), &error) : 0;
            // What the user typed is kept while it still reads as the stored value, so 1m stays 1m
            // instead of becoming 0.001. A changed value, unreadable text or text with a blank in
            // it falls back to %g; a blank would split the item in two.
            if (typed && !error && read == value && typed->find_first_of(" \t") == std::string::npos)
                FormatBounded(text, sizeof text, " %s=%s", r.keyword, typed->c_str());
            else
                FormatBounded(text, sizeof text, " %s=%g", r.keyword, value);
        } else if (r.type == kOptionFlag) {
            // A flag is written by name alone and means on, so one that is off is left out.
            if (value == 0) continue;
            FormatBounded(text, sizeof text, " %s", r.keyword);
        } else {
            FormatBounded(text, sizeof text, " %s=%d", r.keyword, static_cast<int>(value));
        }
        append(text);
    }
    // METHOD is added for the other dialects only; op_Parse reads the same two names back as 0 and
    // 1.
    if (dialect != kSpiceDialectPSpice && dialect != kSpiceDialect2G)
        append(options->method == 0 ? " METHOD=GEAR" : " METHOD=TRAP");
    return out;
}
