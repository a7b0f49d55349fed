/*
 * Holds the helpers that the steps of a circuit compile share: matching dot keywords, cutting and
 * evaluating value texts, clearing the results of a compile and reporting its errors. Evaluation
 * passes through cs_Evaluate, which returns a code and may leave a message pending, so each caller
 * has to clear or report it. Messages meet in ReportCircuitMessageV, which finds the place to name
 * and either shows the message or leaves it pending. The document's compile session carries the
 * shared state, above all the marks that separate the compile's own records from the user's and
 * the first error place. The last part connects the layers through ports, with do-nothing defaults
 * until real ones are installed.
 */
#include "compiler/support.h"

#include <cstring>
#include <optional>
#include <string>

#include "compiler/calculator.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/initconds.h"
#include "compiler/nodeindex.h"
#include "compiler/partmodels.h"
#include "compiler/quantities.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/spicereader.h"
#include "compiler/warnings.h"
#include "core/chars.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/runenv.h"
#include "document/attributes.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "document/parts.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "expr/formulatext.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"
#include "models/lookup.h"
#include "models/modelstmt.h"

namespace {

struct DotKeywordRow {
    const char* text;
    int length;
};
// A row's place in the table is the keyword index that callers pass, so the rows must stand in the
// order of the kDot constants. The length has to equal that of the text, because it also picks the
// character tested behind the keyword.
const DotKeywordRow cs_dotKeywords[kDotKeywordCount] = {
    {".INCLUDE", 8}, {".INC", 4},   {".PARAMETERS", 11},  {".DEFINE", 7},  {".IC", 3},      {".NODESET", 8},
    {".OPTIONS", 8}, {".OPT", 4},   {".SKIP_L_LOOP", 12}, {".MODEL", 6},   {".LIBRARY", 8}, {".LIB", 4},
    {".MACRO", 6},   {".PARAM", 6}, {".FUNC", 5},         {".LOADOP", 7},  {".TR", 3},      {".HELP", 5},
    {".TF", 3},      {".SENS", 5},  {".ARRAY", 6},        {".WARNING", 8}, {".PATH", 5},
};

// The next spelling to try when a keyword does not match, or -1 to end the search. The link runs
// one way: a caller asking for kDotInclude also accepts .INC, but one asking for kDotInc does not
// accept .INCLUDE.
int cs_Synonym(int index) {
    switch (index) {
    case kDotInclude: return kDotInc;
    case kDotOptions: return kDotOpt;
    case kDotLibrary: return kDotLib;
    case kDotParam: return kDotFunc;
    default: return -1;
    }
}

// The keyword has to stop here, or a short spelling would match the start of a longer one: ".INC"
// agrees with the first four characters of ".INCLUDE", but the "L" behind them rejects it. Codes 9
// to 13 are the tab and the line-end characters.
bool cs_KeywordEnds(char c) { return c == 0 || c == '(' || (c >= 9 && c <= 13) || c == ' '; }

int cs_MatchKeyword(const char* text, int index, bool exact) {
    while (text && index >= 0 && index < kDotKeywordCount) {
        const DotKeywordRow& row = cs_dotKeywords[index];
        const bool same =
            exact ? std::strncmp(text, row.text, row.length) == 0 : CompareNoCaseN(text, row.text, row.length) == 0;
        // The length is that of the spelling found, not of the one asked for, so the caller can
        // step over it: ".INC file" asked for as kDotInclude fails the first row, matches the
        // second and gives 4. No match gives 0.
        if (same && cs_KeywordEnds(text[row.length])) return row.length;
        index = cs_Synonym(index);
    }
    return 0;
}

// White space, and in statement mode also ";" comments and line ends followed
// by a "+" continuation or a "*" comment line.
const char* cs_SkipBlanks(const char* p, bool statementMode) { return SkipSpiceBlanks(p, statementMode); }

bool cs_IsJoinOperator(char c) { return c && std::strchr("&*+-/^|~!<=>", c) != nullptr; }

// Compiles and evaluates a text quietly against the circuit (null: the
// installed one). On failure the result is the code; with a message pending
// it stays pending (15060 or 15061).
int cs_Evaluate(CCTDoc* document, const char* text, int analysisMask, double* value, bool* depends) {
    *value = 0;
    // Cleared at the start and set only after a successful evaluation, so a failed text or a plain
    // number leaves it false.
    if (depends) *depends = false;
    if (!text) return kResultMissingParam;
    while (HasCharClass(*text, CC_SPACE)) ++text;
    if (!*text) return kResultMissingParam;
    int numberError = 0;
    // A plain number is answered here without building an expression. Anything ParseNumber rejects
    // goes on to the expression compiler, which then decides whether the text is an error.
    double number = ParseNumber(text, &numberError);
    if (!numberError) {
        *value = number;
        return 0;
    }
    CompiledExpression expr;
    ExprCompiler ctx;
    ctx.Init(text, &expr, analysisMask ? analysisMask : kMaskOutsideRun, kSymbolMaskAnalog);
    ctx.quiet = 1;
    compiler::CircuitExpressions circuit(document);
    if (document) ctx.circuit = &circuit;
    int rc = CompileExpression(&ctx);
    if (rc) return rc;
    ComplexNumber result{0, 0};
    rc = EvaluateExpression(&expr, &result, nullptr);
    if (rc) return rc;
    *value = result.re;
    if (depends) {
        // The value alone does not tell whether it can change during a run, so the compiled tokens
        // are searched for operands that are read from somewhere else instead of being constants
        // in the text.
        for (ExprToken* t = expr.FirstToken(); t; t = t->Next()) {
            const int code = t->code;
            if (code == kOperandDouble || code == kOperandRunValue || code == kOperandComplex || code == kOperandDevice || code == kOperandInt ||
                code == kOperandComplexNode || code == kOperandStateCell)
                *depends = true;
        }
    }
    return 0;
}

// The message id behind a failure code, the pending message cleared.
int cs_MessageIdOf(int code) {
    if (code == kResultPending || code == kResultPending2) {
        const int id = PendingCode();
        ClearPendingMessage();
        // Falls back to the code itself when no id is pending, so a failure does not turn into 0,
        // which the callers take for success.
        return id ? id : code;
    }
    return code;
}

}  // namespace

CCTDoc* RunContextCircuit() { return CurrentCircuitDocument(); }

// ---- dot keywords ---------------------------------------------------------------------------

const char* DotKeywordText(int index) {
    return index >= 0 && index < kDotKeywordCount ? cs_dotKeywords[index].text : "";
}

int MatchDotKeyword(const char* text, int index) { return cs_MatchKeyword(text, index, false); }
int MatchDotKeywordExact(const char* text, int index) { return cs_MatchKeyword(text, index, true); }

int KeywordIsAssigned(const char* text, const char* word) {
    if (!text || !word || !*word) return 0;
    const size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        // The word counts only at the start of the text or right after a blank, and only with "="
        // behind it, blanks allowed between. For the word "W", "L=1 W = 5" gives 1, while "LW=5"
        // fails in front of the word and "WIDTH=5" behind it. A tab does not count as a blank
        // here.
        if (p != text && p[-1] != ' ') continue;
        if (CompareNoCaseN(p, word, n) != 0) continue;
        const char* q = p + n;
        while (*q == ' ') ++q;
        if (*q == '=') return 1;
    }
    return 0;
}

// ---- statement texts --------------------------------------------------------------------------

int ScanValueField(DefineTable* table, const char* text, int scope, char** out, bool joinOperators, bool normalise) {
    // Whatever *out held is released first, so the caller must have initialised it. With a null
    // text the function then returns 0 and produces no field.
    if (out) FreeString(out);
    if (!text) return 0;
    const char* p = cs_SkipBlanks(text, normalise);
    const char* fieldStart = p;
    // Steps over one leading sign so that the first round can begin at a bracket, as in "-(A+B)".
    // fieldStart stays in front of the sign.
    if (!joinOperators && (*p == '+' || *p == '-')) ++p;
    const char* end = p;
    // Each round takes one operand: a bracket group, a number or a name. Another round follows
    // while a sign or operator still waits for its operand, or while a function name is followed
    // by its arguments. With joinOperators "A + B C" gives the field "A + B", length 5; without it
    // the field ends after "A".
    for (;;) {
        const char* roundStart = p;
        bool pending = false;
        bool call = false;
        if (*p == '(' || *p == '{') {
            const char open = *p, close = open == '(' ? ')' : '}';
            int depth = 0;
            // Only the kind of bracket that opened the group is counted, so "(a{b)" closes at the
            // parenthesis. A group that is not closed runs to the end of the text and becomes the
            // rest of the field.
            for (; *p; ++p) {
                if (*p == open)
                    ++depth;
                else if (*p == close && --depth == 0) {
                    ++p;
                    break;
                }
            }
        } else {
            if (*p == '+' || *p == '-') {
                ++p;
                pending = true;
            }
            const bool numeric = HasCharClass(*p, CC_DIGIT) || *p == '.';
            if (numeric) {
                while (HasCharClass(*p, CC_DIGIT) || *p == '.') ++p;
                // The sign of an exponent belongs to the number; without this step "1E-3" would
                // end after the "E" when operators are not joined.
                if (*p == 'E' || *p == 'e') {
                    ++p;
                    if (*p == '+' || *p == '-') ++p;
                }
                pending = false;
            }
            // The whole name is tested, however long: a long function define
            // still makes a call.
            const char* nameStart = p;
            while (HasCharClass(*p, CC_IDENT) || *p == '.') {
                ++p;
                pending = false;
            }
            if (!numeric && p > nameStart) {
                const std::string name(nameStart, p);
                call = IsFunctionSymbol(name.c_str()) || IsFunctionDefine(table, name.c_str(), name.size(), scope);
            }
        }
        // Set before blanks are skipped, so the blanks behind the last operand are not part of the
        // field, while blanks between joined operands are.
        end = p;
        p = cs_SkipBlanks(p, normalise);
        if (joinOperators && p > fieldStart && cs_IsJoinOperator(*p)) {
            ++p;
            pending = true;
            end = p;
            p = cs_SkipBlanks(p, normalise);
        }
        if (pending && p != roundStart) continue;
        // The argument list becomes the next round's bracket group, also when blanks stand between
        // the name and the "(". A name that is no function ends the field here instead.
        if (call && *p == '(') continue;
        break;
    }
    // Measured from the text as passed in, leading blanks included, so the caller can add the
    // result to its own pointer to reach the end of the field.
    const int length = static_cast<int>(end - text);
    if (out) {
        *out = DuplicatePrefix(text, length);
        if (*out && normalise) NormalizeStatementText(*out, static_cast<size_t>(length), false);
    }
    return length;
}

// Works in place and replaces what it removes by blanks, so the text keeps its length and
// positions in it stay valid. Without keepLines "R1\n+5" becomes "R1", two blanks and "5"; with it
// the line end and the "+" stay, and the texts after ";" stay too.
void NormalizeStatementText(char* text, size_t length, bool keepLines) {
    if (!text) return;
    bool lineStart = true;
    size_t i = 0;
    while (i < length && text[i]) {
        const char c = text[i];
        if (c == '\t' || c == ' ') {
            text[i++] = ' ';
            continue;
        }
        if (c == '\n') {
            lineStart = true;
            if (!keepLines) text[i] = ' ';
            ++i;
            // The indentation is passed here so that a "+" behind it is still seen as a
            // continuation. A "+" also ends the line-start state, so a "*" after it is an operator
            // and not a comment.
            while (i < length && (text[i] == ' ' || text[i] == '\t')) {
                if (!keepLines) text[i] = ' ';
                ++i;
            }
            if (i < length && text[i] == '+') {
                if (!keepLines) text[i] = ' ';
                lineStart = false;
                ++i;
            }
            continue;
        }
        if (c == '*' && lineStart) {
            while (i < length && text[i] && text[i] != '\n') text[i++] = ' ';
            continue;
        }
        lineStart = false;
        // A ";" comment is blanked up to its line end, which stays for the next pass to handle.
        // Text beginning with this marker, in any case, is left standing even when lines are
        // joined.
        if (c == ';' && !keepLines && CompareNoCaseN(text + i, ";$TWE", 5) != 0) {
            while (i < length && text[i] && text[i] != '\n') text[i++] = ' ';
            continue;
        }
        ++i;
    }
}

// Replaces each character by one blank, so a CR LF pair becomes two blanks and the length does not
// change. The shared empty string is handed back as it is.
char* ReplaceLineBreaks(char* text) {
    if (!text || IsSharedEmpty(text)) return text;
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    return text;
}

// ---- numeric fields ---------------------------------------------------------------------------

double EvaluateNumericText(const char* text, int* error, int analysisMask, bool* depends) {
    double value = 0;
    int rc = cs_Evaluate(nullptr, text, analysisMask, &value, depends);
    // Both branches call cs_MessageIdOf, because it also clears the pending message; a caller that
    // passes no error pointer would otherwise leave it behind for the next report. A failure gives
    // the value 0, which only the error code tells from a true zero.
    if (error)
        *error = rc ? cs_MessageIdOf(rc) : 0;
    else if (rc)
        cs_MessageIdOf(rc);
    return rc ? 0 : value;
}

double EvaluateNumericTextExplained(const char* text, int* error, std::string* message) {
    double value = 0;
    const int rc = cs_Evaluate(nullptr, text, 0, &value, nullptr);
    message->clear();
    // The text has to be copied before cs_MessageIdOf below clears the pending message.
    if ((rc == kResultPending || rc == kResultPending2) && PendingText()) *message = PendingText();
    *error = rc ? cs_MessageIdOf(rc) : 0;
    return rc ? 0 : value;
}

double EvaluateFieldValue(const char* text, int* status) {
    bool depends = false;
    double value = EvaluateNumericText(text, status, 0, &depends);
    if (depends) RunMessages().MarkVariablePartValues();
    return value;
}

// An empty or blank text is not valid either, since the evaluation returns kResultMissingParam for
// it.
int IsValidParameterText(const char* text) {
    int error = 0;
    EvaluateNumericText(text, &error, 0);
    return error == 0 ? 1 : 0;
}

int PartScope(const SchematicObject* part) { return part ? part->level : 1; }

// Gives -1 for a schematic page of a circuit document, and the page number unchanged for other
// pages, for other kinds of document and for a null document.
int NetlistPartPage(const CCTDoc* document, int page) {
    if (document && document->Kind() == kDocCircuit && document->PageKind(page) == kPageSchematic) return -1;
    return page;
}

double EvaluatePartAttribute(CCTDoc* document, SchematicObject* part, int attributeId, int* status) {
    // The status is read as well as written: a caller can evaluate several attributes with one
    // status, and after the first failure the later calls do nothing and return 0.
    if (*status) return 0;
    int error = 0;
    DefineTable* table = GetDefineTable(document);
    char* text = SubstituteAttribute(table, part, attributeId, &error, true);
    double value = 0;
    bool depends = false;
    // An error of the substitution takes precedence, so its possibly unfinished text is not
    // evaluated. The text is released on both paths.
    int rc = error ? error : cs_Evaluate(document, text, 0, &value, &depends);
    FreeString(&text);
    if (!rc) {
        if (depends) RunMessages().MarkVariablePartValues();
        return value;
    }
    // kResultShown means the user has already seen a message, so a second one is held back. The
    // caller receives kResultShown in either case and has nothing left to report.
    if (rc != kResultShown) {
        std::string rows = "Attribute:\t";
        rows += GetAttributeName(attributeId);
        rows += "\n";
        ReportCircuitMessage(document, part, PartScope(part), rows.c_str(), rc, "", "");
    }
    *status = kResultShown;
    return 0;
}

// ---- compile arrays ---------------------------------------------------------------------------

const char* SkipBracketGroup(const char* text, char open, char close, bool* unclosed) {
    int depth = 0;
    // The text must begin with the opening bracket: the loop takes one character before it tests
    // the depth. From "(a(b)c)d" the result points at "d"; when the text ends first, it points at
    // the terminator and unclosed is set.
    do {
        if (*text == open) ++depth;
        if (*text == close) --depth;
        ++text;
    } while (*text && depth > 0);
    if (unclosed) *unclosed = depth > 0;
    return text;
}

void ClearCompileArrays(CCTDoc* document, int flags) {
    // The status bar shows a message of its own during the clearing; the text it replaces is kept
    // here and put back at the end.
    const std::string previous = StatusBar().StatusText();
    if (const char* text = GetMessageText(17909)) StatusBar().SetStatusText(text);
    CircuitModels* models = document ? static_cast<CircuitModels*>(document->modelStatements) : nullptr;
    CompileSession* session = FindCompileSession(document);
    DefineTable* table = session ? &session->defines : nullptr;
    if ((flags & kClearModelStatements) && models) {
        models->ModelStatements.Clear();
        models->Notes.Clear();
    }
    if ((flags & kClearDefines) && table) table->Clear();
    if (flags & kClearJoinedText) {
        if (session) {
            session->parts.Clear();
            session->nodes.Clear();
        }
        if (models) ClearLibraryList(models, 0);
    }
    // marksSet says that the session knows where the compile began to add records. Without it
    // nothing separates the compile's records from the user's, so no part or statement is removed.
    if ((flags & (kClearAddedParts | kClearAddedParts2)) && session && session->marksSet) {
        // The compiled circuit and the node aliases point at the parts: they go first.
        ReleaseCompiledCircuit(document);
        session->nodeAliases.clear();
        // A null mark means that the walk starts at the head of the list; otherwise it starts
        // behind the marked part, and everything up to the mark stays.
        PoolItem* part = session->partMark ? session->partMark->next : document->objects.first;
        if (document->Kind() == kDocCircuit) {
            // What the user drew since that compile follows the compile's
            // parts: it stays; the compile's own parts are off the pages or
            // in the scopes of instances.
            while (part) {
                const auto* object = static_cast<const SchematicObject*>(part);
                // In a circuit document the compile's parts are told by having no page or by a
                // level other than 1. Dead items are stepped over, and Delete hands back the item
                // to go on with, since the deleted one can no longer be asked for its successor.
                const bool added = part->type != kPoolItemDead && (object->page < 0 || object->level != 1);
                part = added ? document->objects.Delete(part) : part->next;
            }
        } else if (part) {
            // For other kinds of document no such test is made: everything behind the mark goes.
            document->objects.DeleteFrom(part);
        }
        PoolItem* statement = session->statementMark ? session->statementMark->next : document->gridTexts.first;
        if (document->Kind() == kDocCircuit) {
            // So are the texts placed since: only the compile's own records
            // (read from texts, copied into scopes, never saved) go.
            while (statement) {
                const auto* text = static_cast<const GridTextObject*>(statement);
                const bool added = statement->type != kPoolItemDead &&
                                   (text->page < 0 || text->scope >= 2 || (text->flags & kGridTextNotSaved));
                statement = added ? document->gridTexts.Delete(statement) : statement->next;
            }
        } else if (statement) {
            document->gridTexts.DeleteFrom(statement);
        }
        // The map is keyed by pointers to statements deleted above, and readingStatement may point
        // at one too, so neither may outlive them.
        session->includedLines.clear();
        session->readingStatement = nullptr;
        // Clearing a second time must not run from these marks again, as records added later would
        // then be taken for the old compile's.
        session->marksSet = false;
        CloseMacroDocuments(session);
    }
    if ((flags & kClearHierarchy) && table) table->ClearScopes();
    if (flags & kClearSearchPaths) ClearDotPaths();
    StatusBar().SetStatusText(previous.c_str());
}

void ReportCompileOutOfMemory() { ReportCompileOutOfMemory(RunContextCircuit()); }

void ReportCompileOutOfMemory(CCTDoc* document) {
    // The arrays are released before the report, so that the message has memory to be built in.
    ClearCompileArrays(document, kClearJoinedText | kClearDefines);
    ReportCircuitMessage(document, nullptr, 1, nullptr, kResultNoMemory);
}

// ---- error places -------------------------------------------------------------------------------

SourceLocation* CompileErrorLocation(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    return session ? &session->errorLocation : nullptr;
}

void ClearCompileErrorLocation(CCTDoc* document) {
    if (CompileSession* session = FindCompileSession(document)) session->errorLocation = SourceLocation();
}

void RecordPartLocation(SchematicObject* part) {
    CCTDoc* document = RunContextCircuit();
    SourceLocation* recorded = CompileErrorLocation(document);
    // The first place recorded is kept: later calls return here until ClearCompileErrorLocation
    // resets the kind, so follow-on errors do not move the place away from the first one.
    if (!part || !recorded || recorded->kind != kLocationNone) return;
    SourceLocation& location = *recorded;
    // A part the compiler added (an interface part) is shown by its caller.
    if (part->page < 0) {
        DefineTable* table = GetDefineTable(document);
        CircuitScope* scope = GetScope(table, PartScope(part));
        if (scope && scope->instancePart) part = scope->instancePart;
        // The document changes together with the part, because the path stored below is taken from
        // it and the page number from the part.
        if (scope && scope->document) document = scope->document;
    }
    location.kind = kLocationObject;
    location.object = part;
    location.document = document;
    location.page = part->page;
    if (document)
        CopyTextBounded(location.path, document->PathName() ? document->PathName() : "", sizeof location.path);
}

void RecordStatementLocation(GridTextObject* statement) {
    CCTDoc* document = RunContextCircuit();
    SourceLocation* recorded = CompileErrorLocation(document);
    if (!statement || !recorded || recorded->kind != kLocationNone) return;
    SourceLocation& location = *recorded;
    location.kind = kLocationGridText;
    location.gridText = statement;
    location.document = document;
    location.page = statement->page;
    if (document)
        CopyTextBounded(location.path, document->PathName() ? document->PathName() : "", sizeof location.path);
}

void ShowErrorSource(int originKind, void* origin) {
    // Nothing is recorded while the analysis kind is -1, nor for an origin kind other than the two
    // below.
    if (!origin || CurrentRunState().solver.AnalysisKind == -1) return;
    if (originKind == kOriginPart)
        RecordPartLocation(static_cast<SchematicObject*>(origin));
    else if (originKind == kOriginStatement)
        RecordStatementLocation(static_cast<GridTextObject*>(origin));
}

// ---- what a message learns of the part it names ---------------------------------------------

namespace {

// Placed components answer from the circuit document: their source entry and
// PART attribute, and an error about one marks it as the compile's error
// place. Netlist text lines are not made by anything yet (no reader hands one
// to a message), so their half keeps the reporter's empty answers.
class cs_MessageParts final : public MessageObjects {
public:
    std::optional<int> ComponentSourceIndex(const SchematicObject* component) override {
        if (!component) return std::nullopt;
        return component->level;
    }
    const char* ComponentPartValue(const SchematicObject* component) override {
        const PartAttribute* part = FindAttribute(component, kAttrPart);
        return part ? part->Value() : nullptr;
    }
    std::optional<int> TextLineSourceIndex(const NetlistLine*) override { return std::nullopt; }
    const char* TextLineText(const NetlistLine*) override { return nullptr; }
    const char* TextLineFileName(const NetlistLine*) override { return nullptr; }
    void ShowErrorSource(const SchematicObject* component, const NetlistLine*) override {
        // The location keeps the part to select it later; the document owns it.
        if (component) ::ShowErrorSource(kOriginPart, const_cast<SchematicObject*>(component));
    }
};

}  // namespace

void InstallMessageParts() {
    // Static, because the reporter keeps the pointer after this function has returned.
    static cs_MessageParts parts;
    InstallReportObjects(&parts);
}

// ---- messages ----------------------------------------------------------------------------------

namespace {

// The rows of the instance statement being read when it came from a text:
// its line, and the included file it came from (then the message names no
// source entry, whose file would be the macro's).
std::string cs_StatementRows(CCTDoc* document, int* scope) {
    const CompileSession* session = FindCompileSession(document);
    const GridTextObject* statement = session ? session->readingStatement : nullptr;
    if (!statement) return {};
    const auto included = session->includedLines.find(statement);
    if (included != session->includedLines.end()) {
        *scope = -1;
        return "File:\t" + included->second.path + "\nLine:\t" + std::to_string(included->second.line + 1) + "\n";
    }
    // A statement that stands on a page, or one without the not-saved flag, gets no rows, and the
    // message then names its source by the scope alone.
    if (statement->page >= 0 || !(statement->flags & kGridTextNotSaved)) return {};
    return "Line:\t" + std::to_string(statement->line + 1) + "\n";
}

}  // namespace

bool CompileErrorsQuiet(const CCTDoc* document) {
    const CompileSession* session = FindCompileSession(document);
    return session && session->quietErrors;
}

int ReportCompilerMessageV(SchematicObject* part, int scope, const char* rows, int id, va_list args) {
    // Messages of a step that is not handed its circuit, and of the layers
    // below through the compiler's services: the circuit is the run context's.
    return ReportCircuitMessageV(RunContextCircuit(), part, scope, rows, id, args);
}

int ReportCircuitMessageV(CCTDoc* document, SchematicObject* part, int scope, const char* rows, int id,
                          va_list args) {
    // A part read from SPICE text is pointed at by its file, line and text.
    std::string partRows;
    // Rows given by the caller take precedence. The rows found here live in partRows, which has to
    // last until the report is made, because rows only points into it.
    if (part && (!rows || !*rows)) {
        partRows = SpicePartRows(document, part);
        if (!partRows.empty()) rows = partRows.c_str();
    }
    // A statement of a macro is pointed at by its file and line there; one an
    // .INCLUDE brought in names the included file instead of the macro's.
    if (!part && (!rows || !*rows)) {
        partRows = cs_StatementRows(document, &scope);
        if (!partRows.empty()) rows = partRows.c_str();
    }
    int shownId = id;
    // A run-time error number has no string-table text: the reporter words it
    // from the system's text and the file the pending text names.
    const bool systemError = id > kResultErrnoBase && id < kResultErrnoBase + kRunTimeErrorCount;
    // A search folder that is no folder is named through the pending texts,
    // as the failed lookup left them: that result comes with no arguments of
    // its own. (Other subject messages, the op-amp checks among them, are
    // given theirs.)
    const bool namesSubjects = id == kResultSearchFolderNotFolder;
    if (id == kResultPending || id == kResultPending2) {
        // The message was already worded where the failure arose, so the arguments of this call
        // are ignored and its id is taken over.
        shownId = PendingCode() ? PendingCode() : id;
    } else if (!systemError && !namesSubjects) {
        SetPendingMessageV(id, args);
    }
    // Recorded before the quiet test, so a quiet compile still leaves the last message for a
    // caller to look up.
    RecordLastMessage(shownId, PendingText());
    // A quiet compile shows nothing and leaves the message pending for its caller, which is why
    // the result is kResultPending and not kResultShown.
    if (CompileErrorsQuiet(document)) return namesSubjects ? id : kResultPending;
    // The text was already formed from the arguments above, so the request refers to the pending
    // message instead of formatting it again. It may be cleared only after Report has used it.
    MessageRequest request =
        Message(systemError || namesSubjects ? id : kResultPending).Source(scope).Context(rows ? rows : "");
    if (part) request.Component(part);
    Reporter().Report(request);
    ClearPendingMessage();
    return kResultShown;
}

int ReportCompilerMessage(SchematicObject* part, int scope, const char* rows, int id, ...) {
    va_list args;
    va_start(args, id);
    int rc = ReportCompilerMessageV(part, scope, rows, id, args);
    va_end(args);
    return rc;
}

int ReportCircuitMessage(CCTDoc* document, SchematicObject* part, int scope, const char* rows, int id, ...) {
    va_list args;
    va_start(args, id);
    int rc = ReportCircuitMessageV(document, part, scope, rows, id, args);
    va_end(args);
    return rc;
}

// ---- run messages ------------------------------------------------------------------------------

void WriteRunMessage(int flags, const char* format, ...) {
    // Formatted into a growing text: a long message (a long node or part list)
    // is never cut or written past a buffer.
    char* text = nullptr;
    va_list args;
    va_start(args, format);
    FormatStringV(&text, format, args);
    va_end(args);
    if (!text) return;
    // Silencing holds back the log and the numeric output, but not the status line, which is
    // written below in either case.
    const bool silenced = RunMessages().RunMessagesSilenced();
    if (!silenced) {
        if (flags & kRunMessageLog) {
            std::string& log = CurrentRunState().log;
            log += "    ";
            log += text;
            log += "\r\n";
        }
        if (flags & kRunMessageNumeric) RunMessages().WriteNumericOutput(text);
    }
    if (flags & kRunMessageStatus) RunMessages().ShowRunStatus(text);
    FreeString(&text);
}

// Swapping with an empty string also gives up the log's storage, which clear() need not do. A
// pointer taken from RunMessageLog is invalid afterwards, as it may be after the next message is
// logged.
void ClearRunLog() { std::string().swap(CurrentRunState().log); }
const char* RunMessageLog() { return CurrentRunState().log.c_str(); }

void AppendRunLogToInfoPage(CCTDoc* document) {
    if (!document) return;
    const double runTime = RunMessages().RunTime();
    // A run time of 0 means there is nothing to append; the default output port answers 0, so
    // without an installed one the page stays as it is.
    if (runTime == 0) return;
    const int kind = CurrentRunState().solver.AnalysisKind;
    // The four analysis kinds 0 to 3 take the texts 13984 to 13987, so kind 2 reads 13986. Other
    // kinds get an empty title.
    const char* title = kind >= 0 && kind <= 3 ? GetMessageText(13984 + kind) : nullptr;
    char* text = nullptr;
    FormatString(&text, "\r\n%s %g\r\n", title ? title : "", runTime);
    if (!text) return;
    AppendString(&text, RunMessageLog());
    if (PageRecord* page = document->Page(document->GetFirstInfoPage()))
        if (page->editor && TextEditor().HasWindow(page->editor)) {
            const char* shown = TextEditor().GetTextBuffer(page->editor);
            // SetText replaces the whole page, so the text shown so far is put in front of the new
            // part.
            const std::string all = std::string(shown ? shown : "") + text;
            TextEditor().SetText(page->editor, all.c_str());
        }
    FreeString(&text);
}

char* GetGlobalIncludePath(char* buffer, size_t size) {
    char path[kPathNameSize];
    MakeProgramPath(path, "TARN.INC");
    return CopyTextBounded(buffer, path, size);
}

int ApplyInitialConditionStatements(CCTDoc* document) {
    if (!document || !InitialConditions().Active()) return 0;
    DefineTable* table = GetDefineTable(document);
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        GridTextObject* statement = static_cast<GridTextObject*>(item);
        const char* text = statement->text;
        if (!text) continue;
        while (*text == ' ' || *text == '\t') ++text;
        // Both statements are matched without regard to case, after leading blanks and tabs. Other
        // texts of the document are passed over.
        if (!MatchDotKeyword(text, kDotNodeset) && !MatchDotKeyword(text, kDotIc)) continue;
        char* substituted = nullptr;
        // The defines are put in as scope 1 sees them before the store reads the statement, and
        // the substituted copy is released whether or not the reading succeeds.
        int rc = SubstituteDefines(table, &substituted, 1, text, 0, kMarkersToParentheses);
        if (!rc) rc = InitialConditions().Read(document, substituted, 2, 1);
        FreeString(&substituted);
        if (rc) {
            // A message already shown or left pending is not reported again. The first failing
            // statement ends the walk, so the ones behind it are not read.
            if (rc != kResultShown && rc != kResultPending) {
                ShowErrorSource(kOriginStatement, statement);
                ReportCircuitMessage(document, nullptr, 1, nullptr, rc, "", "");
            }
            return kResultShown;
        }
    }
    return 0;
}

// ---- services ----------------------------------------------------------------------------------

namespace {

// Stands in until an output is installed. It does not silence messages, so WriteRunMessage still
// fills the run log, while the numeric and status texts go nowhere.
class NoRunOutput final : public RunOutput {
public:
    bool RunMessagesSilenced() override { return false; }
    void WriteNumericOutput(const char*) override {}
    void ShowRunStatus(const char*) override {}
    double RunTime() override { return 0; }
    void MarkVariablePartValues() override {}
};

// Being inactive makes ApplyInitialConditionStatements return 0 before it looks at a statement.
class NoInitialConditions final : public InitialConditionStore {
public:
    bool Active() const override { return false; }
    int Read(CCTDoc*, const char*, int, int) override { return 0; }
};

class NoRenameQuestion final : public RenameQuestion {
public:
    bool CanAsk() const override { return false; }
    bool AskRenameParts(const char*) override { return false; }
    void RenameParts(CCTDoc*) override {}
};

PortSlot<RunOutput, NoRunOutput> cs_runOutput{"RunOutput", PortFill::kAtStartup};
PortSlot<InitialConditionStore, NoInitialConditions> cs_initialConditions{"InitialConditionStore",
                                                                          PortFill::kAtStartup};
PortSlot<RenameQuestion, NoRenameQuestion> cs_renameQuestion{"RenameQuestion", PortFill::kAtStartup};

}  // namespace

RunOutput& RunMessages() {
    // An output that belongs to the current environment goes before the installed one, so a run
    // with its own environment writes to its own output.
    RunOutput* own = core::CurrentEnvironment().runOutput;
    return own ? *own : cs_runOutput.Get();
}
RunOutput* InstallRunOutput(RunOutput* port) { return cs_runOutput.Install(port); }

InitialConditionStore& InitialConditions() { return cs_initialConditions.Get(); }
InitialConditionStore* InstallInitialConditions(InitialConditionStore* port) {
    return cs_initialConditions.Install(port);
}
RenameQuestion& RenamePartsQuestion() { return cs_renameQuestion.Get(); }
RenameQuestion* InstallRenameQuestion(RenameQuestion* port) { return cs_renameQuestion.Install(port); }

namespace {

int cs_SubstituteForExpressions(const char* text, int scope, char** out) {
    *out = nullptr;
    DefineTable* table = GetDefineTable(RunContextCircuit());
    if (!table) {
        *out = DuplicateString(text ? text : "");
        return *out ? 0 : kResultNoMemory;
    }
    // A negative scope stands for the drawing, scope 1. Without a define table the text was copied
    // unchanged above; either way *out is a new string for the caller to release.
    int rc = SubstituteDefines(table, out, scope < 0 ? 1 : scope, text, 0, kMarkersToParentheses);
    if (rc == kResultShown && !*out) return kResultNoMemory;
    return rc;
}

double cs_EvaluateAttributeNumber(SchematicObject* component, int id, int* error) {
    int status = 0;
    double value = EvaluatePartAttribute(RunContextCircuit(), component, id, &status);
    if (error) *error = status;
    return value;
}

int cs_IsInvalidName(const char* text, int flags) { return IsInvalidName(text, (flags & 8) ? kCheckAllowDot : 0); }

int cs_ModelSubstitute(CCTDoc* document, const char* text, int scope, char** out) {
    *out = nullptr;
    DefineTable* table = GetDefineTable(document);
    if (!table) {
        *out = DuplicateString(text ? text : "");
        return *out ? 0 : kResultNoMemory;
    }
    int rc = SubstituteDefines(table, out, scope, text, 0, kMarkersToParentheses);
    // A failure without a text is passed on as kResultShown, whatever its code was; a failure with
    // one keeps its code and releases the text, so a caller finds a text only on success.
    if (rc && !*out) return kResultShown;
    if (rc) FreeString(out);
    return rc;
}

char* cs_ModelQualifyName(CCTDoc* document, const char* name, int scope) {
    return QualifyName(GetDefineTable(document), name, scope);
}

int cs_ModelEnclosingScope(CCTDoc* document, int scope) {
    CircuitScope* record = GetScope(GetDefineTable(document), scope);
    // A scope below 2, an unknown one or one without a valid parent belongs to scope 1. A scope 5
    // whose parent is 3 gives 3.
    return record && scope >= 2 && record->parent >= 1 ? record->parent : 1;
}

bool cs_ModelIsFunctionDefine(CCTDoc* document, const char* name, int scope) {
    return name && IsFunctionDefine(GetDefineTable(document), name, std::strlen(name), scope);
}

// The define tables and scopes of the circuits, for the expression compiler
// (the current circuit) and the model layer (the statement's circuit).
class CompilerDefinesForLowerLayers final : public ExprDefineSubstitution, public ModelCircuitScopes {
public:
    int SubstituteDefines(const char* text, int scope, char** out) override {
        return cs_SubstituteForExpressions(text, scope, out);
    }
    int SubstituteRunDefines(const char* text, int run, char** out) override {
        DefineTable* table = GetDefineTable(RunContextCircuit());
        if (!table || run < 0) return cs_SubstituteForExpressions(text, -1, out);
        // Only for this one substitution: every other text reads the values
        // the circuit was compiled with.
        table->RunIndex = run;
        const int rc = cs_SubstituteForExpressions(text, -1, out);
        // Put back on the failure path too, since the code is kept in rc first; a run index left
        // standing would change every later substitution through this table.
        table->RunIndex = -1;
        return rc;
    }
    int SubstituteDefines(CCTDoc* document, const char* text, int scope, char** out) override {
        return cs_ModelSubstitute(document, text, scope, out);
    }
    char* QualifyName(CCTDoc* document, const char* name, int scope) override {
        return cs_ModelQualifyName(document, name, scope);
    }
    int EnclosingScope(CCTDoc* document, int scope) override { return cs_ModelEnclosingScope(document, scope); }
    bool IsFunctionDefine(CCTDoc* document, const char* name, int scope) override {
        return cs_ModelIsFunctionDefine(document, name, scope);
    }
};

CompilerDefinesForLowerLayers cs_definesForLowerLayers;

// Memory ran out while the model layer read statements: the compile arrays go
// so the user can go on (the model layer reports).
class cs_ModelCompileMemory final : public ModelCompileMemory {
public:
    void ReleaseCompileMemory(CCTDoc* document) override {
        ClearCompileArrays(document, kClearJoinedText | kClearDefines);
    }
};

}  // namespace

namespace {
void cs_ReleaseModelStatements(CCTDoc* document) {
    DestroyCircuitModels(static_cast<CircuitModels*>(document->modelStatements));
    // ClearCompileArrays tests this pointer before it clears the models, so it must not go on
    // pointing at the destroyed ones.
    document->modelStatements = nullptr;
}

// What documents ask of the compiler: attribute values, the rule for names,
// and releasing what the compiler hangs on a document.
class cs_DocumentServices final : public AttributeEvaluator,
                                  public NameRulesPort,
                                  public CompiledStatePort,
                                  public FormulaTextPort {
public:
    // Formula texts read the circuit's .define names: from its compiled
    // circuit, or from a load of its definitions alone, released at the end.
    bool BeginFormulas(CCTDoc* document) override {
        loadedFor_ = nullptr;
        if (!document) return false;
        // A circuit that is already compiled is used as it stands, and loadedFor_ stays null. That
        // is how EndFormulas knows to clear only what was loaded here and to leave an existing
        // compile alone.
        if (!FindCompiledCircuit(document)) {
            LoadCircuitDefinitionsForFormulas(document, 0);
            loadedFor_ = document;
        }
        return true;
    }
    std::string EvaluateFormula(CCTDoc* document, const char* expression) override {
        std::string text;
        // When the substitution fails, the expression is evaluated as it was written. A message
        // left by either step is dropped below, so it cannot turn up in a later, unrelated report.
        DefineTable* table = GetDefineTable(document);
        if (!table || compiler::SubstituteFormulaDefines(table, 1, expression, text) != 0)
            text = expression ? expression : "";
        char result[compiler::kCalculatorResultSize];
        const int dialect = document ? document->dialect : Prefs().spiceType;
        expr::EvaluateFormulaText(nullptr, Prefs().formulaFormat, result, sizeof result, text.c_str(), 0, dialect);
        ClearPendingMessage();
        return result;
    }
    void EndFormulas(CCTDoc* document) override {
        if (document && document == loadedFor_) ClearCompileArrays(document, kClearAllCompileArrays);
        loadedFor_ = nullptr;
    }

    double EvaluateAttributeNumber(SchematicObject* component, int id, int* error) override {
        return cs_EvaluateAttributeNumber(component, id, error);
    }
    bool IsValidName(const char* text) override { return cs_IsInvalidName(text, 0) == 0; }
    void ReleaseDefineTable(CCTDoc* document) override { ::ReleaseDefineTable(document); }
    void ReleaseModelStatements(CCTDoc* document) override { cs_ReleaseModelStatements(document); }
    void ReleaseAddedRecords(CCTDoc* document, bool restored) override {
        CompileSession* session = FindCompileSession(document);
        if (!session) return;
        if (restored) {
            // Marks at the lists' start: every record of a compile's kind goes.
            session->marksSet = true;
            session->partMark = nullptr;
            session->statementMark = nullptr;
        }
        // Without marks no compile has added records that could be told from the document's own,
        // so nothing is cleared.
        if (session->marksSet) ClearCompileArrays(document, kClearAddedParts);
    }

private:
    // One document at a time: a second BeginFormulas before EndFormulas overwrites this, and the
    // definitions loaded for the first would not be cleared.
    CCTDoc* loadedFor_ = nullptr;
};
}  // namespace

void InstallCompilerServices() {
    // The ports keep the addresses they are given, so each object installed here has to outlive
    // this call. One object can serve several ports through its base classes: the define services
    // are installed twice, the document services four times.
    InstallLibraryStatementReader(&CompilerLibraryStatementReader());
    InstallExpressionDefines(&cs_definesForLowerLayers);
    InstallCircuitScopes(&cs_definesForLowerLayers);
    static cs_ModelCompileMemory compileMemory;
    InstallCompileMemory(&compileMemory);
    // Made once and kept: documents may still go away while statics are destroyed.
    static cs_DocumentServices* const documentServices = new cs_DocumentServices();
    InstallAttributeEvaluator(documentServices);
    InstallNameRules(documentServices);
    InstallCompiledState(documentServices);
    InstallFormulaTexts(documentServices);
    compiler::RegisterCalculatorSettings();
    RegisterCompilerDeviceRecords();
    InstallCompileCircuit(&CompiledCircuitExpressions());
    InstallInitialConditionStore();
    InstallCompiledNodeNames();
    InstallWarningSection();
    InstallPartModels();
}
