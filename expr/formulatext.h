// Formula texts: a short text whose value is shown as text, such as a
// schematic grid text "=1/(2*PI*R*C)" or the Calculator's expression.
//
// A formula is numeric (an expression, compiled, evaluated and formatted) or a
// text formula: quoted literals joined by "+" or simply written side by side,
// with "if(condition, then, else)" choices and "str(x)" conversions. Errors
// never escape: their message becomes the result text.
#pragma once

#include <cstddef>

struct CompiledExpression;
struct FormatSpec;

namespace expr {

// Text formulas nested deeper than this (str(str(...)), if parts) end with a
// message rather than recursing without bound.
constexpr int kMaxFormulaNesting = 64;

// Evaluates `text` into `out` (`size` bytes, terminator included; nothing is
// ever written past it). Returns 0 (out holds the value), 15055 (a text
// formula's own error, whose message is in out, or a compile error already
// shown when showMessages is 1, out then empty) or the id of the message whose
// text is in out. A null text gives an empty out and 15055. `owner` parents
// any message box; `dialect` is the circuit's SPICE dialect.
int EvaluateFormulaText(void* owner, const FormatSpec& format, char* out, size_t size, const char* text,
                        int showMessages, int dialect);

// Compiles one numeric formula into `target` for evaluation outside a run (or
// in the open analysis when a solution exists); digital functions are accepted
// only while the circuit has digital nodes. With showMessages 0 a compile error
// stays the pending message (15060). Returns the compile result.
int CompileFormulaExpression(void* owner, const char* text, CompiledExpression* target, int showMessages,
                             int dialect);

// The text from *position up to its first comma outside parentheses, as a new
// heap text; *position is left at that comma. Null (and *position at the end)
// when there is none. Quotes are not counted.
char* TakeUntilTopLevelComma(const char** position);
// The text from *position up to the ')' that closes the group already open, as
// a new heap text; *position is left at that ')'. Null when none closes it.
char* TakeUntilClosingParen(const char** position);

// The widest bit count a radix function (BIN, OCT, DEC, HEX) of the expression
// takes: the digits its value is padded to. 0 when it has none.
int GetExpressionBitWidth(const CompiledExpression* expression);

}  // namespace expr
