/*
 * Turns a typed formula into a number or a derivative, with circuit defines replaced first.
 * EvaluateCalculatorText lets a cl_Defines choose one define table and scope, runs the text
 * through SubstituteFormulaDefines and hands the copy to the evaluator or the differentiator. The
 * cl_Defines has to outlive that last step, because its destructor clears a circuit loaded for the
 * calculation and switches the current circuit back. The recent list sits in one static object
 * that the settings section also serializes.
 */
#include "compiler/calculator.h"

#include <cstring>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/result.h"
#include "core/settings.h"
#include "document/ctdoc.h"
#include "expr/derivative.h"
#include "expr/formulatext.h"
#include "shell/document.h"

namespace compiler {

namespace {

// Keeps the text of a substitution or, when it failed, the text as typed.
int cl_SubstitutePiece(DefineTable* table, int scope, const std::string& piece, std::string& out) {
    char* copy = nullptr;
    const int rc = SubstituteDefines(table, &copy, scope, piece.c_str(), 1, kMarkersToParentheses);
    // A failed piece goes in as typed, and the code returned lets the caller drop the whole
    // result.
    out += copy && !rc ? copy : piece;
    FreeString(&copy);
    return rc;
}

// The define table a calculation reads, and what to undo afterwards.
class cl_Defines {
public:
    explicit cl_Defines(const CalculatorSources& sources) {
        CCTDoc* current = CurrentCircuitDocument();
        DefineTable* currentTable = current ? GetDefineTable(current) : nullptr;
        // An open analysis wins even when its table is empty; without one, a table with count 0
        // falls through to the active circuit.
        if (current && currentTable && (sources.analysisOpen || currentTable->count > 0)) {
            table_ = currentTable;
            scope_ = 1;
        } else if (sources.activeCircuit) {
            CCTDoc* circuit = sources.activeCircuit;
            // A circuit compiled for something else keeps what it has.
            if (!FindCompiledCircuit(circuit)) {
                LoadCircuitDefinitionsForFormulas(circuit, 1);
                // Set only on this path, so the destructor never clears a circuit that was already
                // compiled.
                loaded_ = circuit;
                previous_ = current;
            }
            table_ = GetDefineTable(circuit);
            scope_ = 1;
        } else {
            own_.Init(nullptr);
            // On failure table_ stays null, so Failed() has to be checked before the table is
            // used.
            if (InitRootScopes(&own_, "", 0) != 0 || ReadGlobalIncludeFile(&own_) != 0) {
                failed_ = true;
                return;
            }
            table_ = &own_;
            scope_ = 0;
        }
    }
    ~cl_Defines() {
        if (!loaded_) return;
        ClearCompileArrays(loaded_, kClearAllCompileArrays);
        // The load made the circuit current; what was current before is again
        // (an open analysis is never the one replaced: it is case one).
        if (previous_)
            previous_->MakeCurrent();
        else
            ClearRunContext();
    }
    // A copy would clear the loaded circuit twice, and its table_ could point into the other
    // object's own_.
    cl_Defines(const cl_Defines&) = delete;
    cl_Defines& operator=(const cl_Defines&) = delete;

    bool Failed() const { return failed_; }
    DefineTable* Table() const { return table_; }
    int Scope() const { return scope_; }

private:
    DefineTable own_;
    DefineTable* table_ = nullptr;
    int scope_ = 1;
    bool failed_ = false;
    CCTDoc* loaded_ = nullptr;
    CCTDoc* previous_ = nullptr;
};

}  // namespace

CalculatorMemory::CalculatorMemory() { recent.Init(kCalculatorRecentCount, "EXPRESSION_", "DERIVATIVE_", true); }

CalculatorMemory& Calculator() {
    static CalculatorMemory memory;
    return memory;
}

void RegisterCalculatorSettings() {
    RegisterSettingsSection("Last Used Calculator Expressions",
                            [](SectionFile& file) { return Calculator().recent.Serialize(file, false); });
}

int SubstituteFormulaDefines(DefineTable* table, int scope, const char* text, std::string& out) {
    out.clear();
    if (!text) return kOk;
    int result = kOk;
    std::string piece;
    for (const char* s = text; *s;) {
        if (*s != '"') {
            piece.push_back(*s++);
            continue;
        }
        const char* close = std::strchr(s + 1, '"');
        // A quote without a partner makes the rest of the text a literal. For a*"X"+b the pieces
        // substituted are a* and +b, while "X" is copied with its quotes.
        const char* end = close ? close + 1 : s + std::strlen(s);
        if (!piece.empty()) {
            const int rc = cl_SubstitutePiece(table, scope, piece, out);
            // The first failure code is kept, though later pieces are still processed.
            if (rc && !result) result = rc;
            piece.clear();
        }
        out.append(s, end);
        s = end;
    }
    if (!piece.empty()) {
        const int rc = cl_SubstitutePiece(table, scope, piece, out);
        if (rc && !result) result = rc;
    }
    // All or nothing: one failed piece discards the substitutions that worked.
    if (result) out = text;
    return result;
}

int EvaluateCalculatorText(void* owner, char* out, size_t size, const char* text, std::string* variable,
                           const CalculatorSources& sources) {
    if (!out || size == 0) return kResultShown;
    out[0] = 0;
    cl_Defines defines(sources);
    if (defines.Failed()) return kResultShown;
    std::string copy;
    // The return code is not needed here: after a failure copy holds the typed text, and the
    // calculation goes on with that.
    if (defines.Table())
        SubstituteFormulaDefines(defines.Table(), defines.Scope(), text ? text : "", copy);
    else
        copy = text ? text : "";
    // Read after defines is built, since loading the active circuit makes it current and its
    // dialect then applies; the preference serves only when no circuit is current.
    CCTDoc* current = CurrentCircuitDocument();
    const int dialect = current ? current->dialect : Prefs().spiceType;
    if (variable) {
        std::string result;
        const int rc = DifferentiateExpression(copy.c_str(), variable, &result, dialect);
        CopyTextBounded(out, result.c_str(), size);
        return rc;
    }
    return expr::EvaluateFormulaText(owner, Prefs().calculatorFormat, out, size, copy.c_str(), 0, dialect);
}

}  // namespace compiler
