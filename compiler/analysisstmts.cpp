/*
 * Turns the analysis statements of a SPICE deck into limit texts, flags and tables that the run
 * later reads. The readers check the values that can already be evaluated, then fill the settings
 * of one analysis kind (0 for .TRAN, 1 for .AC and .NOISE, 2 for .DC) or the StatementState shared
 * through the compile session. BeginAnalysisStatements erases earlier results, so it has to come
 * before the readers. FinishAnalysisStatements comes after them, because a .TRAN step may name a
 * parameter defined further down the deck. The functions at the end answer questions about the
 * stored state without reading any text.
 */
#include "compiler/analysisstmts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/initconds.h"
#include "compiler/outputstmts.h"
#include "compiler/session.h"
#include "compiler/spicereader.h"
#include "compiler/statements.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "core/stringarray.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "expr/runstate.h"
#include "models/modeltypes.h"

namespace {

// A new id also needs a row in the table below, since RegisterAnalysisStatementMessages hands over
// only what that table holds.
enum : int {
    kMsgSecondTr = 10940,
    kMsgMissingValues = 10941,
    kMsgTimeOrder = 10942,
    kMsgStepPositive = 10943,
    kMsgTimeNegative = 10944,
    kMsgTranStepPositive = 10955,
    kMsgDcStepZero = 10956,
    kMsgAcPointsPositive = 10957,
    kMsgBelowAbsoluteZero = 10958,
    kMsgAcSweepUnknown = 10959,
};

// Only the .AC sweep row holds a %s, so its caller must pass the word to show; the remaining rows
// need no argument.
const MessageRow kAnalysisStatementRows[] = {
    {kMsgSecondTr, "%ECan't have more than one .TR statement."},
    {kMsgMissingValues, "%EMissing values."},
    {kMsgTimeOrder, "%ETime values must be in increasing order."},
    {kMsgStepPositive, "%EMaximum time step values must be > 0."},
    {kMsgTimeNegative, "%ETime values must be >= 0."},
    {kMsgTranStepPositive, "%EThe time steps of .TRAN must be numbers > 0."},
    {kMsgDcStepZero, "%EThe step of a .DC sweep must be a number other than 0 (for DEC and OCT a number of points > 0)."},
    {kMsgAcPointsPositive, "%EThe number of points of .AC must be a number > 0."},
    {kMsgBelowAbsoluteZero, "%ETemperatures must be numbers of at least -273.15 degrees (absolute zero)."},
    {kMsgAcSweepUnknown,
     "%E.AC has no sweep %s: give DEC, OCT or LIN and the points, or the number of points alone."},
};

// The format must hold exactly one conversion for a double. The callers use %g and %.16g, whose
// results are far shorter than the buffer; %f of a huge value would be cut off.
std::string as_Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Plain ASCII ranges keep the answer independent of the locale, and a char with a negative value
// is simply no letter.
bool as_IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A number word: a plain engineering number, else an expression of the circuit.
double as_Value(const char* text, int* error) {
    int e = 0;
    // A failed evaluation gives 0, so a caller that must tell it from a real 0 has to look at
    // *error. The pointer may be null.
    double value = EvaluateNumericText(text, &e, 0);
    if (error) *error = e;
    return e ? 0 : value;
}

void as_Set(char** field, const std::string& text) { SetString(field, text.c_str()); }

// as_Value, with the .define and .PARAM values read so far put in first, as
// the limit fields will when the run starts.
double as_ValueWithDefines(CCTDoc* document, const char* text, int* error) {
    // The define table is consulted only when the plain evaluation fails. Without a document or a
    // table the first failure stands in *error, which is read here and so must not be null.
    const double value = as_Value(text, error);
    DefineTable* table = *error && document ? GetDefineTable(document) : nullptr;
    if (!table) return value;
    char* substituted = nullptr;
    const int rc = SubstituteDefines(table, &substituted, 1, text, 0, kMarkersToParentheses);
    double result = 0;
    // If the substitution fails this line is skipped and *error keeps the code of the first
    // attempt, so the 0 returned still counts as a failure.
    if (!rc && substituted) result = as_Value(substituted, error);
    FreeString(&substituted);
    return result;
}

// Splits the statement into words; a failure is the split's code.
// A braced expression ({GAIN}, {HALF * 2}) stays one word, as the limit
// fields substitute it when they are read; the splitter cuts it apart.
int as_Split(StringArray& words, const char* statement) {
    if (int rc = words.SplitLine(statement, kSplitNames)) return rc;
    std::vector<std::string> joined;
    for (int i = 0; words.Token(i)[0] != 0; ++i) {
        std::string word = words.Token(i);
        // Words are appended until one brings the closing brace or the statement ends. "{HALF",
        // "*" and "2}" become "{HALF*2}", without the blanks that stood between them.
        if (word[0] == '{' && word.find('}') == std::string::npos) {
            while (words.Token(i + 1)[0] != 0 && word.find('}') == std::string::npos) word += words.Token(++i);
        }
        joined.push_back(std::move(word));
    }
    // Equal counts mean that nothing was joined, and the array can stay as the splitter left it.
    if (joined.size() == static_cast<size_t>(words.TokenCount())) return 0;
    for (size_t i = 0; i < joined.size(); ++i)
        if (!words.SetEntry(static_cast<int>(i), joined[i].c_str(), static_cast<int>(joined[i].size() + 1)))
            return kResultNoMemory;
    // The readers take an empty word for the end of the statement. Joining leaves fewer words than
    // before, so without this entry the leftovers of the split would be read as further values.
    // The length of 1 counts the terminating zero.
    if (!words.SetEntry(static_cast<int>(joined.size()), "", 1)) return kResultNoMemory;
    return 0;
}

// The comparison is exact, case included, so a keyword is recognised only if the split delivers it
// in capitals.
bool as_Is(const StringArray& words, int i, const char* word) { return std::strcmp(words.Token(i), word) == 0; }

// The result of the report becomes the result of the reader, which stops at this point.
int as_MissingValues(CCTDoc* document, const char* statement, int scope) {
    (void)document;
    const std::string rows = std::string("Text:\t") + statement + "\n";
    return ReportCompilerMessage(nullptr, scope, rows.c_str(), kMsgMissingValues);
}

// A value the analysis cannot take is refused with the statement, never
// replaced by one it can.
int as_Refuse(const char* statement, int scope, int id) {
    const std::string rows = std::string("Text:\t") + statement + "\n";
    return ReportCompilerMessage(nullptr, scope, rows.c_str(), id);
}

// A word that evaluates (an expression of the circuit may not yet) to a
// value failing `good`.
template <typename Test>
bool as_Bad(const char* word, Test good) {
    int error = 0;
    const double value = as_Value(word, &error);
    // A word that does not evaluate is not called bad: with a test for positive values "0" is
    // refused here, while "{RATE}" passes until its value is known.
    return !error && !good(value);
}

// One sweep variable of .DC from word `*index`: its name, range text and
// method; *index moves to the word after it.
struct DcVariable {
    std::string name;
    std::string range;
    // Stays linear unless DEC, OCT or LIST is found.
    int method = kSweepLinear;
    std::string step;  // the step word (points for DEC/OCT)
    // Both stay empty for a LIST, whose values go into the range text alone.
    std::string start, stop;
};

// Takes an optional sweep word, the name, and then either LIST with its values or start, stop and
// step. It returns false when a required word is missing. The structure should be fresh, because
// without a sweep word the method is left as it was.
bool as_ParseDcVariable(const StringArray& words, int* index, DcVariable* out) {
    int i = *index;
    bool decade = false, octave = false;
    if (as_Is(words, i, "DEC") || as_Is(words, i, "OCT")) {
        decade = as_Is(words, i, "DEC");
        octave = !decade;
        out->method = kSweepLog;
        ++i;
    } else if (as_Is(words, i, "LIN")) {
        out->method = kSweepLinear;
        ++i;
    }
    const char* first = words.Token(i);
    if (first[0] == 0) return false;
    if (std::strcmp(first, "PARAM") == 0) {
        out->name = std::string(first) + " " + words.Token(i + 1);
        i += 2;
    } else if (FindModelTypeByName(first) >= 0 && words.Token(i + 1)[0] != 0 && !as_Is(words, i + 1, "(")) {
        // A model is named by its type, its own name and a parameter in parentheses. If NPN is a
        // known type, the words NPN, QX, (, BF, ) give "NPN QX(BF)". A type directly followed by
        // "(" is taken as a plain name instead.
        out->name = std::string(first) + " " + words.Token(i + 1);
        i += 2;
        if (as_Is(words, i, "(")) {
            out->name += std::string("(") + words.Token(i + 1) + ")";
            // The closing parenthesis is skipped if it is there; otherwise the word in its place
            // is read next.
            i += as_Is(words, i + 2, ")") ? 3 : 2;
        }
    } else {
        out->name = first;
        ++i;
    }
    if (as_Is(words, i, "LIST")) {
        ++i;
        out->method = kSweepList;
        // The list ends at the first word beginning with a letter, which lets a second variable
        // follow. "V1 LIST 1 2 3 V2 0 5 1" gives "1,2,3" and leaves the index on V2. An empty list
        // counts as missing values.
        out->range = JoinValueWords(words, &i);
        *index = i;
        return !out->range.empty();
    }
    out->start = words.Token(i);
    out->stop = words.Token(i + 1);
    out->step = words.Token(i + 2);
    if (out->start.empty() || out->stop.empty()) return false;
    // The range text has the stop first, then the start, then the step: 0 to 5 by 0.5 becomes
    // "5,0,0.5".
    out->range = out->stop + "," + out->start;
    if (decade || octave) {
        int error = 0;
        const double points = as_Value(out->step.c_str(), &error);
        // A logarithmic range needs the factor between neighbouring points, not their number. DEC
        // with 10 points gives 10^(1/10), about 1.2589; OCT with 3 gives 2^(1/3), about 1.2599.
        if (!error && points > 0) out->range += "," + as_Format("%.16g", std::pow(decade ? 10.0 : 2.0, 1.0 / points));
    } else if (!out->step.empty()) {
        out->range += "," + out->step;
    }
    *index = i + (out->step.empty() ? 2 : 3);
    return true;
}

// The count a deck's rows keep when the Limits' minimum of five would
// interpolate extra rows between the points asked for (or repeat the one
// point of a one-point sweep five times).
// (Only a value brought within 0 to 5 is converted: an optimiser may convert
// ahead of any test, and a count too large for an int raises the
// invalid-operation flag, which the run then reports as a floating-point error.)
int as_DeckPointCount(double points) {
    // Counts of 1 to 4 are returned as they are. 5, 41 or 0.4 give 0, which asks for no special
    // row count. NaN also gives 0, because fmax then returns its other argument.
    const int count = static_cast<int>(std::fmin(std::fmax(points, 0.0), 5.0));
    return count >= 1 && count < 5 ? count : 0;
}

// A sweep's step (points for DEC and OCT) that could never reach the end.
bool as_BadDcStep(const DcVariable& variable) {
    // A list has no step, and a sweep without a step word has nothing to check.
    if (variable.method == kSweepList || variable.step.empty()) return false;
    if (variable.method == kSweepLog)
        return as_Bad(variable.step.c_str(), [](double v) { return std::isfinite(v) && v > 0; });
    // A linear step may be negative, as in a sweep from 5 down to 0 by -1; only 0, infinity and
    // NaN are refused. A number of points, by contrast, must be above 0.
    return as_Bad(variable.step.c_str(), [](double v) { return std::isfinite(v) && v != 0; });
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------------------

StatementState* GetStatementState(CCTDoc* document) {
    // The pointer leads into the session itself, so callers must not free it or keep it longer
    // than the session lives.
    CompileSession* session = GetCompileSession(document);
    return session ? &session->statements : nullptr;
}

// Gives null for a kind out of range as well as for missing settings, so callers have to test the
// result before writing limits.
AnalysisKindSettings* AnalysisKindOf(CCTDoc* document, int kind) {
    if (kind < 0 || kind >= kAnalysisKindCount) return nullptr;
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    return settings ? &settings->kinds[kind] : nullptr;
}

// The kind comes from the run state and not from the document, so a .STEP line is stored under
// whatever kind is current while the deck is read.
int CurrentAnalysisKind() { return CurrentRunState().solver.AnalysisKind; }

// Stops at the end of the statement or at a word beginning with a letter, and leaves *index on
// that word. Commas in the source are dropped and new ones put in, so "1 , 2 3" and "1 2 3" both
// give "1,2,3". A braced expression begins with "{" and is therefore kept.
std::string JoinValueWords(const StringArray& words, int* index) {
    std::string joined;
    int i = *index;
    for (;; ++i) {
        const char* word = words.Token(i);
        if (word[0] == 0 || as_IsLetter(word[0])) break;
        if (std::strcmp(word, ",") == 0) continue;
        if (!joined.empty()) joined += ",";
        joined += word;
    }
    *index = i;
    return joined;
}

// Registers the output and initial condition messages too, so one call covers all three groups.
void RegisterAnalysisStatementMessages() {
    RegisterMessages(kAnalysisStatementRows,
                     static_cast<int>(sizeof(kAnalysisStatementRows) / sizeof(kAnalysisStatementRows[0])));
    RegisterOutputStatementMessages();
    RegisterInitialConditionMessages();
}

// ---- read start and end ---------------------------------------------------------------------

void BeginAnalysisStatements(CCTDoc* document) {
    // Without this reset, steps, curves and limits of an earlier read would mix with the new ones.
    // The .TF outputs are left alone because they form a recent list, and the .TR table has its
    // own reset in ClearTimeStepTable.
    StatementState* state = GetStatementState(document);
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    if (!state || !settings) return;
    state->tranSeen = false;
    state->useInitialConditions = false;
    state->tranStatementPending.clear();
    state->tranStepPending.clear();
    for (std::string& slot : state->sensitivityOutputs) slot.clear();
    state->plotCounter = 0;
    for (int& count : state->statementCurveCount) count = 0;
    const int kind = CurrentAnalysisKind();
    // Steps and watches are cleared for the current kind only, the same one ReadStepStatement
    // writes to, whereas the loop further down clears the limits of several kinds.
    if (kind >= 0 && kind < kAnalysisKindCount) {
        AnalysisKindSettings& current = settings->kinds[kind];
        for (StepVariable& step : current.steps) {
            for (char*& text : step.texts) FreeString(&text);
            // Leaving out kStepOn marks the slot as free; ReadStepStatement looks for exactly
            // that.
            step.flags = kStepLinear | kStepComponent;
        }
        current.watch.clear();
    }
    for (int k = 0; k < kPlotKindCount; ++k) {
        AnalysisKindSettings& limits = settings->kinds[k];
        limits.curves.clear();
        for (char*& text : limits.limits) FreeString(&text);
        limits.deckPrintStart.clear();
    }
    // The operating point is on by default for transient and AC; UIC on a .TRAN line takes it off
    // again for the transient kind.
    settings->kinds[0].optionWord |= kRunOperatingPoint;
    settings->kinds[1].optionWord |= kRunOperatingPoint;
    // ReadDcStatement sets this only when it finds a second variable, so a one-variable .DC relies
    // on the reset here.
    settings->kinds[2].sweep2Type = kSweepNone;
}

int FinishAnalysisStatements(CCTDoc* document, bool opSeen) {
    StatementState* state = GetStatementState(document);
    AnalysisKindSettings* transient = AnalysisKindOf(document, 0);
    if (!state || !transient) return 0;
    // An operating point request stands alone only if the deck has no .TRAN; with one, the
    // transient run goes ahead.
    if (opSeen && !state->tranSeen) transient->optionWord |= kRunOperatingPointOnly;
    if (state->tranStepPending.empty()) return 0;
    // A moved-from string has no guaranteed content, so both members are cleared explicitly below.
    // Otherwise the test above could find a pending step again on a later call.
    const std::string statement = std::move(state->tranStatementPending);
    const std::string step = std::move(state->tranStepPending);
    state->tranStatementPending.clear();
    state->tranStepPending.clear();
    // Still unknown: the run names what it could not read.
    int error = 0;
    // The value is only checked, not stored, because the points limit already holds the
    // expression. With a step of {TS} and TS defined as 0 further down the deck, the statement is
    // refused here.
    const double value = as_ValueWithDefines(document, step.c_str(), &error);
    if (!error && !(std::isfinite(value) && value > 0))
        return as_Refuse(statement.c_str(), state->tranScopePending, kMsgTranStepPositive);
    return 0;
}

// ---- .TRAN ----------------------------------------------------------------------------------

int ReadTranStatement(SpiceStatementContext& context, char* statement) {
    StringArray words;
    if (int rc = as_Split(words, statement)) return rc;
    StatementState* state = GetStatementState(context.document);
    AnalysisKindSettings* limits = AnalysisKindOf(context.document, 0);
    if (!state || !limits) return kResultNoMemory;
    // Set before the checks, so that even a refused .TRAN keeps FinishAnalysisStatements from
    // choosing the operating point alone.
    state->tranSeen = true;
    if (words.Token(1)[0] == 0 || words.Token(2)[0] == 0)
        return as_MissingValues(context.document, statement, context.scope);
    auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    // A maximum step of 0 is no maximum, as in the Analysis Limits.
    auto maxStepGood = [](double v) { return std::isfinite(v) && v >= 0; };
    // The fourth value is a maximum step only when a start time stands before it. UIC in either
    // place ends the values, so ".TRAN 1n 1u UIC" has neither.
    const bool hasMaxStep = words.Token(3)[0] != 0 && !as_Is(words, 3, "UIC") && words.Token(4)[0] != 0 &&
                            !as_Is(words, 4, "UIC");
    if (as_Bad(words.Token(1), positive) || (hasMaxStep && as_Bad(words.Token(4), maxStepGood)))
        return as_Refuse(statement, context.scope, kMsgTranStepPositive);
    int stepError = 0, stopError = 0;
    const double step = as_ValueWithDefines(context.document, words.Token(1), &stepError);
    const double stop = as_ValueWithDefines(context.document, words.Token(2), &stopError);
    // The step sets the number of points. A step that is no number (NAN, a
    // misspelt word) must not leave the default count in its place; one that
    // names a parameter not read yet is worked out with the range at the run.
    if (!stepError && !positive(step)) return as_Refuse(statement, context.scope, kMsgTranStepPositive);
    // A brace marks an expression that may use a parameter defined later; a step without one that
    // fails to evaluate is refused at once.
    if (stepError && !std::strchr(words.Token(1), '{'))
        return as_Refuse(statement, context.scope, kMsgTranStepPositive);
    // ".TRAN 10n 1u" gives 1u/10n + 1 = 101 points. If step or stop is not known yet, the same
    // formula is stored as text, such as "(1u)/({TS})+1", for the run to evaluate.
    if (!stepError && !stopError)
        as_Set(&limits->limits[kTranPoints], as_Format("%g", stop / step + 1));
    else
        as_Set(&limits->limits[kTranPoints], std::string("(") + words.Token(2) + ")/(" + words.Token(1) + ")+1");
    if (stepError) {
        state->tranStatementPending = statement;
        state->tranStepPending = words.Token(1);
        state->tranScopePending = context.scope;
    } else {
        // A later .TRAN with a readable step cancels the check still pending from an earlier one.
        state->tranStepPending.clear();
    }
    std::string range = words.Token(2);
    int next = 3;
    limits->deckPrintStart.clear();
    // The start time only says where printing begins: the run starts at 0, as
    // the circuit's state at the start comes from all that went before it.
    // A start below 0 or not below the stop stays in the range, where the run
    // refuses it as a time range it cannot take.
    if (words.Token(3)[0] != 0 && !as_Is(words, 3, "UIC")) {
        int startError = 0;
        const double start = as_ValueWithDefines(context.document, words.Token(3), &startError);
        // With ".TRAN 1n 100n 20n" the range stays "100n" and printing starts at "20n". A start of
        // 200n gives the range "100n,200n" instead, and a start of 0 is stored in neither place.
        if (!startError && (start < 0 || (!stopError && start >= stop)))
            range += std::string(",") + words.Token(3);
        else if (startError || start != 0)
            limits->deckPrintStart = words.Token(3);
        ++next;
        if (words.Token(4)[0] != 0 && !as_Is(words, 4, "UIC")) {
            as_Set(&limits->limits[kTranMaxStep], words.Token(4));
            ++next;
        }
    }
    as_Set(&limits->limits[kTranRange], range);
    // The index is 3 without a start time, 4 with one and 5 with a maximum step as well, so UIC is
    // found after however many values were given.
    if (as_Is(words, next, "UIC")) {
        state->useInitialConditions = true;
        // Takes back the operating point that BeginAnalysisStatements switched on.
        limits->optionWord &= ~(kRunOperatingPoint | kRunOperatingPointOnly);
    }
    return 0;
}

// ---- .AC ------------------------------------------------------------------------------------

int ReadAcStatement(SpiceStatementContext& context, char* statement) {
    StringArray words;
    if (int rc = as_Split(words, statement)) return rc;
    AnalysisKindSettings* limits = AnalysisKindOf(context.document, 1);
    if (!limits) return kResultNoMemory;
    // Cleared first, so that a small count from an earlier .AC does not outlive a statement that
    // sets none.
    limits->deckPointCount = 0;
    int first = 2;
    bool decade = false, octave = false;
    if (as_Is(words, 1, "DEC") || as_Is(words, 1, "OCT")) {
        decade = as_Is(words, 1, "DEC");
        octave = !decade;
        limits->sweepType = kSweepLog;
    } else if (as_Is(words, 1, "LIN")) {
        limits->sweepType = kSweepLinear;
    } else {
        // Without a sweep word the first value is the count. The sweep is logarithmic, but the
        // number is the total and not points per decade: ".AC 50 10 10K" asks for 50 points.
        limits->sweepType = kSweepLog;
        first = 1;
    }
    const char* pointsWord = words.Token(first);
    const char* startWord = words.Token(first + 1);
    const char* stopWord = words.Token(first + 2);
    if (pointsWord[0] == 0 || startWord[0] == 0) return as_MissingValues(context.document, statement, context.scope);
    // A count that is no number and no braced expression the run works out
    // would leave the sweep of the limits as it was: in the place of the sweep
    // word it names a sweep .AC does not have (LIST, POI).
    if (as_IsLetter(pointsWord[0])) {
        int error = 0;
        as_ValueWithDefines(context.document, pointsWord, &error);
        if (error && first == 1) return ReportSpiceStatementMessage(context, statement, kMsgAcSweepUnknown, pointsWord);
        if (error) return as_Refuse(statement, context.scope, kMsgAcPointsPositive);
    }
    // Two words after the count: start and stop; one: the stop alone.
    std::string stopText = stopWord[0] != 0 ? stopWord : startWord;
    std::string startText = stopWord[0] != 0 ? startWord : "";
    if (as_Bad(pointsWord, [](double v) { return std::isfinite(v) && v > 0; }))
        return as_Refuse(statement, context.scope, kMsgAcPointsPositive);
    int error = 0;
    const double points = as_Value(pointsWord, &error);
    if (!error) {
        if (decade || octave) {
            int e1 = 0, e2 = 0;
            const double fstart = startText.empty() ? 0 : as_Value(startText.c_str(), &e1);
            const double fstop = as_Value(stopText.c_str(), &e2);
            // The logarithm needs a positive ratio. A start that was left out reads as 0 and also
            // ends here, leaving the points limit untouched.
            if (!e1 && !e2 && fstart != 0 && fstop / fstart > 0) {
                const double ratio = fstop / fstart;
                // DEC with 10 points from 10 to 10K spans three decades: 10 * 3 + 1 = 31. OCT with
                // 2 points from 100 to 800 spans three octaves: 2 * 3 + 1 = 7.
                const double count = points * (decade ? std::log10(ratio) : std::log2(ratio)) + 1;
                as_Set(&limits->limits[kAcPoints], as_Format("%g", count));
                // One frequency is one row; rows between logarithmic points
                // stand on the points themselves, so more keep the limit's.
                if (fstart == fstop) limits->deckPointCount = 1;
            }
        } else {
            // LIN counts the points themselves: 101 points from 1K to 101K are 1K apart.
            as_Set(&limits->limits[kAcPoints], as_Format("%g", points));
            limits->deckPointCount = as_DeckPointCount(points);
        }
    }
    // Stop before start, the same order as in the .DC ranges.
    std::string range = stopText;
    if (!startText.empty()) range += "," + startText;
    as_Set(&limits->limits[kAcRange], range);
    return 0;
}

// ---- .NOISE ---------------------------------------------------------------------------------

int ReadNoiseStatement(SpiceStatementContext& context, char* statement) {
    StringArray words;
    if (int rc = as_Split(words, statement)) return rc;
    AnalysisKindSettings* limits = AnalysisKindOf(context.document, 1);
    if (!limits) return kResultNoMemory;
    // Only an output written as V(...) is taken up; with another form the noise limits stay as
    // they are.
    if (!as_Is(words, 1, "V") || !as_Is(words, 2, "(")) return 0;
    std::string output;
    int i = 3;
    for (; words.Token(i)[0] != 0 && !as_Is(words, i, ")"); ++i) {
        // Brackets are dropped while commas stay, so V([A],[B]) becomes the output text "A,B".
        if (as_Is(words, i, "[") || as_Is(words, i, "]")) continue;
        output += words.Token(i);
    }
    as_Set(&limits->limits[kAcNoiseOutput], output);
    if (words.Token(i)[0] == 0) return 0;
    ++i;
    // An input written like I(V1) is stored as the name inside the parentheses; a plain V1 is
    // taken directly.
    if (as_Is(words, i + 1, "(")) i += 2;
    as_Set(&limits->limits[kAcNoiseInput], words.Token(i));
    return 0;
}

// A bound of the deck: braced defines ({GAIN}) take the values the
// .PARAM lines read so far gave them.
double as_DeckValue(SpiceStatementContext& context, const std::string& text, int* error) {
    if (text.find('{') == std::string::npos) return as_Value(text.c_str(), error);
    DefineTable* table = GetDefineTable(context.document);
    char* substituted = nullptr;
    int rc = table ? SubstituteDefines(table, &substituted, context.scope, text.c_str(), 0, kMarkersToParentheses)
                   : kResultNotBuilt;
    // The one variable carries the code of either failure, substitution or evaluation, and the
    // value counts only if it ends as 0.
    const double value = rc ? 0 : as_Value(substituted, &rc);
    FreeString(&substituted);
    if (error) *error = rc;
    return rc ? 0 : value;
}

// ---- .DC ------------------------------------------------------------------------------------

int ReadDcStatement(SpiceStatementContext& context, char* statement) {
    StringArray words;
    if (int rc = as_Split(words, statement)) return rc;
    AnalysisKindSettings* limits = AnalysisKindOf(context.document, 2);
    if (!limits) return kResultNoMemory;
    // One index runs through the whole statement; after the first variable it stands on the word
    // where a second would begin.
    int index = 1;
    DcVariable first;
    if (!as_ParseDcVariable(words, &index, &first)) return as_MissingValues(context.document, statement, context.scope);
    if (as_BadDcStep(first)) return as_Refuse(statement, context.scope, kMsgDcStepZero);
    as_Set(&limits->limits[kDcName1], first.name);
    as_Set(&limits->limits[kDcRange1], first.range);
    limits->sweepType = first.method;
    limits->deckPointCount = 0;
    if (first.method != kSweepList && !first.step.empty()) {
        int error = 0;
        const double step = as_DeckValue(context, first.step, &error);
        // Once an error is recorded, the later calls get null in its place. A successful read of
        // the next bound would otherwise overwrite the code with 0.
        const double start = as_DeckValue(context, first.start, error ? nullptr : &error);
        const double stop = as_DeckValue(context, first.stop, error ? nullptr : &error);
        // Both ends are swept points, so the printed rows fall on the values asked
        // for: -2 to 2 by 0.1 is 41 rows. The small allowance keeps 0.1 steps that
        // are not exact in binary from losing the last point.
        if (!error && step != 0) {
            // Rounding down drops a last partial interval: a linear sweep from 0 to 1 by 0.3 has 3
            // full intervals and so 4 points.
            const double intervals = std::floor((stop - start) / step + 1e-9);
            // A step leading away from the stop, such as 0 to 5 by -1, gives a negative number
            // here, and the points limit is left as it was.
            if (intervals >= 0) as_Set(&limits->limits[kDcPoints], as_Format("%g", intervals + 1));
            // 0 to 2 by 1 makes 3 rows, few enough to be fixed here, whereas 41 rows leave the
            // count at 0.
            limits->deckPointCount = intervals >= 0 ? as_DeckPointCount(intervals + 1) : 0;
        }
    }
    if (words.Token(index)[0] == 0) return 0;
    DcVariable second;
    if (!as_ParseDcVariable(words, &index, &second))
        return as_MissingValues(context.document, statement, context.scope);
    if (as_BadDcStep(second)) return as_Refuse(statement, context.scope, kMsgDcStepZero);
    as_Set(&limits->limits[kDcName2], second.name);
    as_Set(&limits->limits[kDcRange2], second.range);
    limits->sweep2Type = second.method;
    return 0;
}

// ---- .TF and .SENS --------------------------------------------------------------------------

static std::string as_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // substr throws when it starts at npos, so a text of nothing but blanks has to be caught
    // first.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The text after the statement's keyword.
static std::string as_AfterKeyword(const char* statement) {
    // Blanks before the keyword are passed over first, so an indented ".TF V(OUT) VIN" still
    // yields "V(OUT) VIN".
    const char* p = statement;
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    return as_Trim(p);
}

int ReadTfStatement(SpiceStatementContext& context, char* statement) {
    StatementState* state = GetStatementState(context.document);
    if (!state) return kResultNoMemory;
    const std::string text = as_AfterKeyword(statement);
    if (text.empty()) return 0;
    std::string output = text;
    // The last blank separates output from input: "V(OUT, REF) VIN" gives the output "V(OUT, REF)"
    // and the input VIN. The text is already trimmed, so the input cannot come out empty. A single
    // word is an output alone and keeps the earlier input.
    const size_t blank = text.find_last_of(" \t");
    if (blank != std::string::npos) {
        state->transferInput = text.substr(blank + 1, kTransferInputMax);
        output = as_Trim(text.substr(0, blank));
    }
    // A recent list: an equal entry moves to the top.
    std::vector<std::string>& outputs = state->transferOutputs;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (CompareNoCase(outputs[i].c_str(), output.c_str()) == 0) {
            // The equal entry goes before the new one is put on top, so repeating a .TF reorders
            // the list instead of lengthening it.
            outputs.erase(outputs.begin() + static_cast<long>(i));
            break;
        }
    outputs.insert(outputs.begin(), output);
    // The insertion may have made the list one longer, and the entry at the end, the least
    // recently used, is the one to go.
    if (outputs.size() > 20) outputs.resize(20);
    return 0;
}

int ReadSensStatement(SpiceStatementContext& context, char* statement) {
    StatementState* state = GetStatementState(context.document);
    if (!state) return kResultNoMemory;
    AddSensitivityOutputs(as_AfterKeyword(statement), state->sensitivityOutputs, kSensitivitySlots);
    return 0;
}

// Fills the first empty slot for each word and never overwrites a filled one. Several .SENS lines
// therefore add up until BeginAnalysisStatements empties the slots, and words beyond the last slot
// are not stored.
void AddSensitivityOutputs(const std::string& text, std::string* slots, int slotCount) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        // find_first_of gives npos after the last word; the minimum turns that into the end of the
        // text, which also ends the loop.
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        for (int i = 0; i < slotCount; ++i)
            if (slots[i].empty()) {
                slots[i] = text.substr(start, end - start);
                break;
            }
        pos = end;
    }
}

// ---- .TEMP ----------------------------------------------------------------------------------

int ReadTempStatement(SpiceStatementContext& context, char* statement) {
    StringArray words;
    if (int rc = as_Split(words, statement)) return rc;
    // All values are checked before any limit is written, so a refused list changes nothing.
    // -273.15 itself is accepted, and an expression that does not evaluate yet passes.
    for (int i = 1; words.Token(i)[0] != 0; ++i)
        if (!as_Is(words, i, ",") && as_Bad(words.Token(i), [](double v) { return std::isfinite(v) && v >= -273.15; }))
            return as_Refuse(statement, context.scope, kMsgBelowAbsoluteZero);
    int index = 1;
    const std::string list = JoinValueWords(words, &index);
    static const int kTemperatureSlot[3] = {kTranTemperature, kAcTemperature, kDcTemperature};
    for (int kind = 0; kind < 3; ++kind) {
        // The statement names no analysis, so the same list goes to transient, AC and DC alike.
        AnalysisKindSettings* limits = AnalysisKindOf(context.document, kind);
        if (!limits) return kResultNoMemory;
        limits->temperatureType = 1;
        as_Set(&limits->limits[kTemperatureSlot[kind]], list);
    }
    return 0;
}

// ---- .STEP ----------------------------------------------------------------------------------

int ReadStepStatement(SpiceStatementContext& context, char* statement) {
    std::string parameter = "Value";
    // The text behind the tag names the component parameter to step, with "Value" used when there
    // is no tag. The statement is cut at the tag in the caller's own buffer, which keeps the
    // splitter from reading that text as words.
    if (char* tag = std::strstr(statement, ";$TWE")) {
        parameter = as_Trim(tag + 5);
        *tag = 0;
    }
    StringArray words;
    if (int rc = as_Split(words, statement)) return rc;
    AnalysisKindSettings* limits = AnalysisKindOf(context.document, CurrentAnalysisKind());
    if (!limits) return 0;
    StepVariable* step = nullptr;
    // Each .STEP takes the first slot not switched on, so several lines fill the slots in deck
    // order. When none is free the statement has no effect.
    for (StepVariable& candidate : limits->steps)
        if (!(candidate.flags & kStepOn)) {
            step = &candidate;
            break;
        }
    if (!step) return 0;
    // The texts are laid out as name, parameter, start (or the whole list), stop, and step or
    // factor.
    for (char*& text : step->texts) FreeString(&text);
    // Assigned and not added: the cleared slot still carries the linear and component flags, which
    // would otherwise remain beside a logarithmic or model step.
    step->flags = kStepOn;
    int i = 1;
    bool decade = false, octave = false;
    if (as_Is(words, i, "LIN")) {
        step->flags |= kStepLinear;
        ++i;
    } else if (as_Is(words, i, "DEC") || as_Is(words, i, "OCT")) {
        decade = as_Is(words, i, "DEC");
        octave = !decade;
        step->flags |= kStepLog;
        ++i;
    } else {
        step->flags |= kStepLinear;
    }
    const char* name = words.Token(i);
    if (std::strcmp(name, "PARAM") == 0) {
        step->flags |= kStepSymbolic;
        as_Set(&step->texts[0], words.Token(i + 1));
        i += 2;
    } else if (std::strcmp(name, "TEMP") == 0) {
        // A temperature step stores no name and sets none of the symbolic, model or component
        // flags.
        ++i;
    } else if (name[0] != 0 && FindModelTypeByName(name) >= 0 && words.Token(i + 1)[0] != 0) {
        step->flags |= kStepModel;
        // Unlike in .DC, the parameter gets a text of its own: NPN, QX, (, BF, ) are stored as
        // "NPN QX" and "BF".
        as_Set(&step->texts[0], std::string(name) + " " + words.Token(i + 1));
        i += 2;
        if (as_Is(words, i, "(")) {
            as_Set(&step->texts[1], words.Token(i + 1));
            i += as_Is(words, i + 2, ")") ? 3 : 2;
        }
    } else {
        step->flags |= kStepComponent;
        as_Set(&step->texts[0], name);
        as_Set(&step->texts[1], parameter);
        ++i;
    }
    if (as_Is(words, i, "LIST")) {
        // LIST replaces the sweep flag chosen above, even after DEC or OCT, so exactly one sweep
        // flag remains.
        step->flags = (step->flags & ~(kStepLog | kStepLinear)) | kStepList;
        std::string list;
        // JoinValueWords would stop at a word beginning with a letter. Here nothing can follow the
        // list, so such words are kept as values too.
        for (int k = i + 1; words.Token(k)[0] != 0; ++k) {
            if (as_Is(words, k, ",")) continue;
            if (!list.empty()) list += ",";
            list += words.Token(k);
        }
        as_Set(&step->texts[2], list);
        return 0;
    }
    as_Set(&step->texts[2], words.Token(i));
    as_Set(&step->texts[3], words.Token(i + 1));
    std::string increment = words.Token(i + 2);
    if ((decade || octave) && !increment.empty()) {
        int error = 0;
        const double points = as_Value(increment.c_str(), &error);
        // Points per decade or octave become the factor between steps: DEC with 2 gives 10^(1/2),
        // about 3.162, and OCT with 1 gives 2.
        if (!error && points > 0) increment = as_Format("%.16g", std::pow(decade ? 10.0 : 2.0, 1.0 / points));
    }
    as_Set(&step->texts[4], increment);
    return 0;
}

// ---- .TR ------------------------------------------------------------------------------------

int ReadTrStatement(CCTDoc* document, const char* statement, int scope) {
    StatementState* state = GetStatementState(document);
    if (!state) {
        // The message is given here, and the result tells the caller that it has been shown.
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    const std::string rows = std::string("Text:\t") + (statement ? statement : "") + "\n";
    // An evaluation's message names the value and the text it stands in
    // ("Illegal constant '%s' in '%s'."): every message gets both, so that
    // none reads an argument it was not given.
    auto fail = [&](int id, const char* argument = "") {
        return ReportCompilerMessage(nullptr, scope, rows.c_str(), id, argument, statement ? statement : "");
    };
    if (state->trSeen) return fail(kMsgSecondTr);
    StringArray words;
    if (int rc = as_Split(words, statement)) return rc;
    std::vector<std::string> values;
    for (int i = 1; words.Token(i)[0] != 0; ++i)
        if (!as_Is(words, i, ",")) values.emplace_back(words.Token(i));
    if (values.empty()) return fail(kMsgMissingValues);
    // Set only once there are values, so an empty .TR does not block a later one, while a .TR that
    // fails in the loop below does.
    state->trSeen = true;
    state->timeSteps.clear();
    // The values come in pairs of maximum step and the time up to which it holds: ".TR 1n 10n 5n
    // 100n" allows 1n until 10n and 5n until 100n. An odd number of values is reported as missing
    // values.
    for (size_t i = 0; i < values.size(); i += 2) {
        if (i + 1 >= values.size()) return fail(kMsgMissingValues);
        int error = 0;
        const double maxStep = as_Value(values[i].c_str(), &error);
        if (error) return fail(error, values[i].c_str());
        const double time = as_Value(values[i + 1].c_str(), &error);
        if (error) return fail(error, values[i + 1].c_str());
        if (time < 0) return fail(kMsgTimeNegative);
        // Equal times pass, but falling ones would break MaxTimeStepAt, which stops at the first
        // pair that reaches the time.
        if (!state->timeSteps.empty() && time < state->timeSteps.back().time) return fail(kMsgTimeOrder);
        // Written as a negation so that NaN, which fails every comparison, is refused as well.
        if (!(maxStep > 0)) return fail(kMsgStepPositive);
        state->timeSteps.push_back({maxStep, time});
    }
    return 0;
}

int ReadTrStatementText(SpiceStatementContext& context, char* statement) {
    return ReadTrStatement(context.document, statement, context.scope);
}

// The flag has to go with the table, or the .TR of the next read would be refused as a second one.
void ClearTimeStepTable(CCTDoc* document) {
    if (StatementState* state = GetStatementState(document)) {
        state->timeSteps.clear();
        state->trSeen = false;
    }
}

double MaxTimeStepAt(CCTDoc* document, double t) {
    CompileSession* session = FindCompileSession(document);
    if (!session) return 0;
    // With the pairs 1n until 10n and 5n until 100n, a time of 4n or exactly 10n gives 1n, 50n
    // gives 5n, and 200n lies beyond the table and gives 0.
    for (const TimeStepPair& pair : session->statements.timeSteps)
        if (pair.time >= t) return pair.maxStep;
    return 0;
}

// True after a .TRAN with UIC. Without a session the answer is false.
bool UseInitialConditionsRequested(CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    return session && session->statements.useInitialConditions;
}
