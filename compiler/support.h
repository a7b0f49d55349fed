// Services every phase of the circuit compiler shares: value fields of
// statements, statement text normalising, dot keywords, numeric fields and part
// attributes, releasing the compile arrays, the place of the first compile
// error, the compiler's message reporter and the run message log.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/runenv.h"

class CCTDoc;
class CDoc;
class DefineTable;
struct GridTextObject;
struct SchematicObject;
struct SourceLocation;

// The circuit the compiler's answers mean when their caller names none: the
// ports that windows and other layers ask (an attribute's value, the defines
// of a plotted text, the names of an expression compiled outside a compile),
// and the messages and error places of a step that is not handed its
// circuit. The run context's circuit document.
CCTDoc* RunContextCircuit();

// ---- dot keywords -----------------------------------------------------------------------

enum DotKeywordIndex : int {
    kDotInclude = 0,
    kDotInc = 1,
    kDotParameters = 2,
    kDotDefine = 3,
    kDotIc = 4,
    kDotNodeset = 5,
    kDotOptions = 6,
    kDotOpt = 7,
    kDotSkipLLoop = 8,
    kDotModel = 9,
    kDotLibrary = 10,
    kDotLib = 11,
    kDotMacro = 12,
    kDotParam = 13,
    kDotFunc = 14,
    kDotLoadop = 15,
    kDotTr = 16,
    kDotHelp = 17,
    kDotTf = 18,
    kDotSens = 19,
    kDotArray = 20,
    kDotWarning = 21,
    kDotPath = 22,
};
constexpr int kDotKeywordCount = 23;
// The parameter value of a subcircuit or macro instance (define kind, after the
// dot keywords).
constexpr int kDefineKindInstanceParam = 23;

// The keyword text of an index ("" outside 0..22).
const char* DotKeywordText(int index);
// The keyword's length when the text starts with it (without case) and the
// next character is white space, the end or "("; otherwise the synonym
// (.INCLUDE/.INC, .OPTIONS/.OPT, .LIBRARY/.LIB, .PARAM/.FUNC) is tried; 0.
int MatchDotKeyword(const char* text, int index);
// The same with case-sensitive comparison.
int MatchDotKeywordExact(const char* text, int index);
// 1 when `word` occurs in the text at its start or after a blank and the first
// non-blank after it is "=".
int KeywordIsAssigned(const char* text, const char* word);

// ---- statement texts --------------------------------------------------------------------

// Measures the value field that starts at `text` after any blanks: a number with
// exponent and suffix, a braced or parenthesised group, a name, a call of a
// function of the expression language or of a function define of the scope
// (in the define table, which may be null), and in joinOperators mode operands joined by
// operators. With `out` given, the field (with its leading blanks) is copied
// into a new heap text there (a previous text is freed); normalise also blanks
// comments in the copy and makes the blank skipping statement-aware. Never
// fails; the length counts from `text`. When the copy cannot be made, *out is
// null.
int ScanValueField(DefineTable* table, const char* text, int scope, char** out, bool joinOperators, bool normalise);
// Blanks tabs, comment lines ("*" at a line start), ";" comments (not the
// ";$TWE" extension tag) and "+" continuation marks, in place, over `length`
// characters (or up to the terminator, whichever comes first). With keepLines,
// line feeds, tabs, continuation marks and ";" comments stay.
void NormalizeStatementText(char* text, size_t length, bool keepLines);
// Every CR and LF becomes a blank, in place; returns the text.
char* ReplaceLineBreaks(char* text);

// ---- numeric fields and attributes ----------------------------------------------------

// Evaluates a text: a plain engineering number, else the text compiled and
// evaluated as an expression of the current circuit in the analysis mask (0:
// parameter texts outside a run). *error receives 0 or the failure's message id
// (not shown; a pending message is cleared). `depends` (may be null) is set when
// the value depends on stepped or run-time quantities.
double EvaluateNumericText(const char* text, int* error, int analysisMask, bool* depends = nullptr);
// EvaluateNumericText that also hands back the failure's message as the user
// is to read it ("%EUnknown identifier 'FOO' in 'FOO'."), for a caller that
// reports it later with its own rows; empty when the value was read.
double EvaluateNumericTextExplained(const char* text, int* error, std::string* message);
// EvaluateNumericText for a statement field; a value that depends on run-time
// quantities marks the run as having variable part values. *status receives 0
// or the failure's id.
double EvaluateFieldValue(const char* text, int* status);
// 1 when the text evaluates.
int IsValidParameterText(const char* text);
// The value of a part attribute of the circuit with its defines substituted
// (in the part's scope), its names those of the circuit. Nothing happens while *status is nonzero. A failure is shown
// naming "Attribute:", the attribute and the part, *status becomes 15055 and
// the result is 0.
double EvaluatePartAttribute(CCTDoc* document, SchematicObject* part, int attributeId, int* status);

// The scope of a placed part (1 the main circuit).
int PartScope(const SchematicObject* part);

// The page a part made from a netlist line stands on. A drawing's pages hold
// only what the user drew: lines read from a file rather than from one of the
// circuit's text pages (a library's subcircuits, whose lines count from page
// 0) make parts on no page (-1), which are never drawn, hit or numbered there
// and go with the compile.
int NetlistPartPage(const CCTDoc* document, int page);

// The end of the bracketed group that begins at `text` (an `open` character):
// just past its matching `close`, or the end of the text when it never closes
// (then *unclosed, when given, is true).
const char* SkipBracketGroup(const char* text, char open, char close, bool* unclosed = nullptr);

// ---- compile arrays -----------------------------------------------------------------------

enum CompileArrayFlags : int {
    kClearJoinedText = 0x01,  // joined statement text, part-name index, initial conditions, libraries
    kClearDefines = 0x02,     // define table and array statements
    kClearHierarchy = 0x04,   // initial-condition text, hierarchy table, subcircuit name tables
    kClearAddedParts = 0x08,  // parts and grid texts added by the compile; node renumbering
    kClearAddedParts2 = 0x10,
    kClearOpenedDocuments = 0x20,  // documents the compile opened
    kClearModelStatements = 0x40,  // .MODEL statements and model diagnostics
    kClearAddedAttributes = 0x80,
    kClearTemporaryDefinitions = 0x100,
    kClearSearchPaths = 0x200,
    kClearAllCompileArrays = 0x3ff,
};
// Shows "Clearing arrays." while it releases what the flags name, then puts the
// previous status text back.
void ClearCompileArrays(CCTDoc* document, int flags);
// ClearCompileArrays on the circuit with flags 3, then shows 15002; the
// caller returns 15055. Without a circuit, the run context's.
void ReportCompileOutOfMemory(CCTDoc* document);
void ReportCompileOutOfMemory();

// ---- where the first error comes from -------------------------------------------------------

// The place of the first error of the circuit's last compile (cleared at each
// compile start), kept by its compile session; null for a null document or
// when the session cannot be made. Two circuits compiled at once keep theirs.
SourceLocation* CompileErrorLocation(CCTDoc* document);
void ClearCompileErrorLocation(CCTDoc* document);
// Kinds of ShowErrorSource's origin.
constexpr int kOriginPart = 1;
constexpr int kOriginStatement = 2;
// Records where a message comes from, when no place is recorded yet and an
// analysis kind is set: a part (kind 1) or a grid text (kind 2), in the
// error place of the run context's circuit.
void ShowErrorSource(int originKind, void* origin);
void RecordPartLocation(SchematicObject* part);
void RecordStatementLocation(GridTextObject* statement);
// Lets messages that name a placed component show its "Part:" row, take its
// source entry and record it as the error's place.
void InstallMessageParts();

// ---- the compiler's messages ---------------------------------------------------------------

// Formats a string-table message with its printf arguments and shows it with
// the part (may be null) or the scope as its source, plus optional labelled
// rows ("Label:\tvalue\n" lines; may be null), through the core's Reporter();
// it becomes the core's LastMessage() either way. While the current circuit's
// compile is quiet (CompileErrorsQuiet) the message stays pending and the
// result is 15060; otherwise it is shown and the result is 15055.
int ReportCompilerMessage(SchematicObject* part, int scope, const char* rows, int id, ...);
int ReportCompilerMessageV(SchematicObject* part, int scope, const char* rows, int id, va_list args);
// The same about the given circuit (null: none), which a step that knows its
// circuit names: its SPICE text rows, the statement being read and whether
// its compile is quiet are that circuit's. ReportCompilerMessage names the
// run context's circuit.
int ReportCircuitMessage(CCTDoc* document, SchematicObject* part, int scope, const char* rows, int id, ...);
int ReportCircuitMessageV(CCTDoc* document, SchematicObject* part, int scope, const char* rows, int id,
                          va_list args);
// Whether the compile of the circuit leaves its messages pending instead of
// showing them (CompileSession::quietErrors); false without a session.
bool CompileErrorsQuiet(const CCTDoc* document);

// ---- run messages -------------------------------------------------------------------------

enum RunMessageFlags : int {
    kRunMessageLog = 1,      // the run message log (four blanks, the text, CR LF)
    kRunMessageStatus = 2,   // the run status line
    kRunMessageNumeric = 4,  // the numeric output file
};
// Formats the message (any length) and sends it where the flags say, unless the
// run is silent (see RunMessages().RunMessagesSilenced).
void WriteRunMessage(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Empties the run message log of the current run; RunMessageLog gives its
// text ("" when empty).
void ClearRunLog();
const char* RunMessageLog();
// Appends "\r\n<analysis title> <run time>\r\n<log>" to the circuit's info page
// when it has one with a text window and the run time is nonzero.
void AppendRunLogToInfoPage(CCTDoc* document);
// "TARN.INC" in the program directory (buffer of size bytes).
char* GetGlobalIncludePath(char* buffer, size_t size);

// Stores the .NODESET and .IC statements of the document's grid texts (defines
// substituted in each statement's scope): 0, or 15055 after the first failure.
int ApplyInitialConditionStatements(CCTDoc* document);

// ---- what the compiler needs of later subsystems ------------------------------------------
// Each port answers through a null object until its owner installs it.

// Analysis control and the analysis window: where run messages go. Null
// object: nothing is silenced, there is no numeric output file or status line,
// no run has happened.
class RunOutput {
public:
    virtual ~RunOutput() = default;
    // Whether run messages are silenced (silent main window, no analysis
    // document, a run switch of the analysis document set, a filter or
    // attribute-plot window).
    virtual bool RunMessagesSilenced() = 0;
    // Writes a text to the numeric output file when numeric output is on for
    // the current analysis kind and the file is open.
    virtual void WriteNumericOutput(const char* text) = 0;
    // The same for a warning, which the end of the run points the user to;
    // an output that does not count warnings writes it as any other text.
    virtual void WriteNumericOutputWarning(const char* text) { WriteNumericOutput(text); }
    // Shows a text in the run status line when it exists.
    virtual void ShowRunStatus(const char* text) = 0;
    // The run time of the last run (0 none).
    virtual double RunTime() = 0;
    // Marks the run as having variable part values.
    virtual void MarkVariablePartValues() = 0;
};
// This thread's run output: its environment's (which RunOutputScope sets),
// else the installed one (the program's open analysis), else the null object.
RunOutput& RunMessages();
// Installs the port (nullptr: the null object); returns the previous one.
RunOutput* InstallRunOutput(RunOutput* port);

// Gives the run messages of this thread's compiles and runs to `output` for the
// scope's lifetime: a worker running a circuit of its own writes nothing into
// the numeric output or status line of the program's open analysis.
class RunOutputScope {
public:
    explicit RunOutputScope(RunOutput& output) : part_(&core::RunEnvironment::runOutput, &output) {}

private:
    core::EnvironmentPartScope<RunOutput*> part_;
};

// Initial conditions: the store of .IC and .NODESET values. Null object: none
// are kept, so the statements are not read.
class InitialConditionStore {
public:
    virtual ~InitialConditionStore() = default;
    // Whether initial conditions are kept at all.
    virtual bool Active() const = 0;
    // Stores one .IC/.NODESET text (mode 2) in the scope: 0 or a code.
    virtual int Read(CCTDoc* document, const char* text, int mode, int scope) = 0;
};
InitialConditionStore& InitialConditions();
InitialConditionStore* InstallInitialConditions(InitialConditionStore* port);

// The question the name check asks about bad part names. Null object: nothing
// is asked, 10900 is shown instead.
class RenameQuestion {
public:
    virtual ~RenameQuestion() = default;
    virtual bool CanAsk() const = 0;
    // Asks 10899 (bad part name, rename parts?) in a Yes/No box; true for Yes.
    virtual bool AskRenameParts(const char* name) = 0;
    // Gives every part of the circuit a new name, page by page, after a Yes.
    virtual void RenameParts(CCTDoc* document) = 0;
};
RenameQuestion& RenamePartsQuestion();
RenameQuestion* InstallRenameQuestion(RenameQuestion* port);

// Installs what the compiler offers lower layers: define substitution for the
// expression compiler and the model layer, attribute evaluation for parts, the
// name test of part names.
void InstallCompilerServices();
