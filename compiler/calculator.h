// The Calculator's evaluation and what it keeps between openings: the last
// expression, the ten most recent ones with the variable each was
// differentiated by (the settings section "Last Used Calculator
// Expressions"), and the circuit defines a calculation sees.
#pragma once

#include <cstddef>
#include <string>

#include "core/recentlist.h"

class CCTDoc;
class DefineTable;

namespace compiler {

constexpr int kCalculatorRecentCount = 10;
constexpr size_t kCalculatorExpressionSize = 200;
constexpr size_t kCalculatorVariableSize = 100;
constexpr size_t kCalculatorResultSize = 500;

struct CalculatorMemory {
    CalculatorMemory();
    // The expression calculated last (at most 199 characters); shown again
    // when the window reopens.
    std::string expression;
    // Most recent first: the expression and its variable of differentiation
    // (empty for a plain calculation).
    RecentList recent;
};
CalculatorMemory& Calculator();

// Serves the settings section of the recent list (at start-up).
void RegisterCalculatorSettings();

// SubstituteDefines for a formula: the defines of the scope go into the text
// outside double quotes, while quoted literals keep the case they were typed
// in. 0, or the substitution's failure (out then holds the text unchanged).
int SubstituteFormulaDefines(DefineTable* table, int scope, const char* text, std::string& out);

// Where a calculation's defines come from, as the window sees it.
struct CalculatorSources {
    bool analysisOpen = false;           // an analysis is the run context
    CCTDoc* activeCircuit = nullptr;     // the active window's circuit, if any
};

// Evaluates (variable null) or differentiates (variable given, possibly empty:
// the first variable of the text is then chosen and written back) the text
// with the defines of the open analysis's circuit or of the current circuit
// when it has any, else of the active circuit (loaded for this calculation
// only), else of the global include file. The result text or the message goes
// into out (`size` bytes). Returns 0 or the failure's code; 15055 with an
// empty out when the global include file could not be read.
int EvaluateCalculatorText(void* owner, char* out, size_t size, const char* text, std::string* variable,
                           const CalculatorSources& sources);

}  // namespace compiler
