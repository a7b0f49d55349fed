#include "expr/formulatext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "core/services.h"
#include "expr/compiled.h"
#include "expr/complex.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"

namespace expr {

namespace {

// Symbol contexts while the circuit has digital nodes: the ordinary one plus
// D, the radix functions and the digital differences.
constexpr int32_t kDigitalSymbolMask = 0x3c840;
// The compiled expression's flag of a digital value, and the device-quantity
// reference mode that has the simulator compute every quantity read.
constexpr uint32_t kFlagDigitalValue = 0x400000;
constexpr int32_t kReferenceComputed = 2;

const char* const kMissingQuote = "Missing '\"'";
const char* const kMissingParenIf = "Missing '(' after if";
const char* const kMissingCommaIf = "Missing ',' for if";
const char* const kMissingCloseIf = "Missing ')' for if";
const char* const kMissingParenStr = "Missing '(' after str";
const char* const kMissingCloseStr = "Missing ')' for str";
const char* const kNestedTooDeeply = "Formula nested too deeply";

// How deep text formulas are nested on this thread right now.
thread_local int ft_depth = 0;

const char* ft_SkipBlanks(const char* s) {
    while (*s && HasCharClass(*s, CC_SPACE)) ++s;
    return s;
}

bool ft_StartsWithNoCase(const char* s, const char* word) {
    for (; *word; ++s, ++word)
        if (!*s || UpperChar(*s) != UpperChar(*word)) return false;
    return true;
}

// A text formula holds a double quote or is a "str(" conversion.
bool ft_IsTextFormula(const char* text) {
    if (std::strchr(text, '"')) return true;
    const char* s = ft_SkipBlanks(text);
    if (!ft_StartsWithNoCase(s, "str")) return false;
    return *ft_SkipBlanks(s + 3) == '(';
}

// The message of a failure code into out; the code of that message.
int ft_MessageInto(char* out, size_t size, int code) {
    char text[1200];
    int id = code;
    FormatPendingMessage(text, sizeof text, &id);
    UnescapePercent(text);
    CopyTextBounded(out, text, size);
    return id ? id : code;
}

int ft_Length(const char* out, size_t size) {
    const void* end = std::memchr(out, 0, size);
    return end ? int(static_cast<const char*>(end) - out) : int(size) - 1;
}

// A number in the format: the digit count is the number of digits after the
// point, as in every other display of a format ("3": 333.333m, 6.283K;
// "16E": 6.2831853071795862E+00); the general style counts significant
// digits. Engineering numbers drop the trailing zeros of their fraction, also
// when they fall back to an exponent (1/0 shows 1E50).
void ft_FormatNumber(const FormatSpec& format, char* out, size_t size, double value) {
    const int digits = format.digits > 0 ? format.digits : 0;
    // Formatted whole first: a short buffer then cuts the text silently.
    char text[96];
    switch (format.style) {
    case 'E': FormatNumber(text, sizeof text, value, digits, 'E', 0); break;
    case 'F': FormatNumber(text, sizeof text, value, digits, 'F', 0); break;
    case 'G': FormatNumber(text, sizeof text, value, digits > 0 ? digits : 1, 'G', kNumStripExponent); break;
    default: {
        FormatNumber(text, sizeof text, value, digits, 0, kNumStripExponent);
        char* exponent = std::strpbrk(text, "Ee");
        if (exponent && std::memchr(text, '.', static_cast<size_t>(exponent - text))) {
            char* end = exponent;
            while (end > text && end[-1] == '0') --end;
            if (end > text && end[-1] == '.') --end;
            std::memmove(end, exponent, std::strlen(exponent) + 1);
        }
        break;
    }
    }
    // Engineering numbers keep a blank where a unit letter would go.
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
    CopyTextBounded(out, text, size);
}

int ft_Numeric(void* owner, const FormatSpec& format, char* out, size_t size, const char* text, int showMessages,
               int dialect) {
    CompiledExpression expression;
    int rc = CompileFormulaExpression(owner, text, &expression, showMessages, dialect);
    if (rc == kResultShown) return kResultShown;
    if (rc) return ft_MessageInto(out, size, rc);
    ComplexNumber value{0.0, 0.0};
    rc = EvaluateExpression(&expression, &value, nullptr);
    if (rc) return ft_MessageInto(out, size, rc);
    if (expression.flags & kFlagDigitalValue) {
        const double whole = std::trunc(value.re);
        uint64_t bits = whole > 0 && whole < 1.8e19 ? static_cast<uint64_t>(whole) : 0;
        // A node's state carries its strength above the level, as plots show it.
        if (!(expression.flags & kRadixMask) && bits >= 8 && bits <= 511) bits &= 7;
        FormatDigitalValue(expression.flags, out, size, bits, GetExpressionBitWidth(&expression));
        return kOk;
    }
    ft_FormatNumber(format, out, size, value.re);
    if (value.im != 0.0) {
        size_t used = std::strlen(out);
        if (value.im > 0 && used + 1 < size) {
            out[used++] = '+';
            out[used] = 0;
        }
        if (used + 1 < size) ft_FormatNumber(format, out + used, size - used, value.im);
        used = std::strlen(out);
        CopyTextBounded(out + used, "*j", size - used);
    }
    return kOk;
}

// The condition of an "if": its real value; a condition that does not
// compile counts as 0, one that fails to evaluate as 1.
double ft_Condition(void* owner, const char* text, int showMessages, int dialect) {
    CompiledExpression expression;
    const int rc = CompileFormulaExpression(owner, text, &expression, showMessages, dialect);
    if (rc) {
        ClearPendingMessage();
        return 0.0;
    }
    ComplexNumber value{0.0, 0.0};
    if (EvaluateExpression(&expression, &value, nullptr)) {
        ClearPendingMessage();
        return 1.0;
    }
    return value.re;
}

class ft_Heap {
public:
    explicit ft_Heap(char* text) : text_(text) {}
    ~ft_Heap() { FreeString(&text_); }
    ft_Heap(const ft_Heap&) = delete;
    ft_Heap& operator=(const ft_Heap&) = delete;
    const char* get() const { return text_; }

private:
    char* text_;
};

int ft_Text(void* owner, const FormatSpec& format, char* out, size_t size, const char* text, int showMessages,
            int dialect) {
    size_t p = 0;
    int result = kOk;
    const char* s = ft_SkipBlanks(text);
    const char* error = nullptr;
    while (*s) {
        s = ft_SkipBlanks(s);
        // Parentheses around pieces are ignored.
        if (*s == '(' || *s == ')') s = ft_SkipBlanks(s + 1);
        if (*s == '"') {
            ++s;
            while (*s && *s != '"' && p + 1 < size) out[p++] = *s++;
            out[p] = 0;
            if (*s == '"') {
                ++s;
            } else if (!*s) {
                error = kMissingQuote;
                break;
            }
            // Otherwise the output is full: the result is cut there.
        } else if (*s == '+') {
            ++s;
        } else if (ft_StartsWithNoCase(s, "if")) {
            s = ft_SkipBlanks(s + 2);
            if (*s != '(') {
                error = kMissingParenIf;
                break;
            }
            ++s;
            ft_Heap condition(TakeUntilTopLevelComma(&s));
            if (!condition.get()) {
                error = kMissingCommaIf;
                break;
            }
            ++s;
            const double chosen = ft_Condition(owner, condition.get(), showMessages, dialect);
            ft_Heap thenPart(TakeUntilTopLevelComma(&s));
            if (*s == ',') ++s;
            ft_Heap elsePart(TakeUntilClosingParen(&s));
            if (!elsePart.get() || !thenPart.get()) {
                error = kMissingCloseIf;
                break;
            }
            ++s;
            result = EvaluateFormulaText(owner, format, out + p, size - p,
                                         chosen != 0.0 ? thenPart.get() : elsePart.get(), showMessages, dialect);
            p += size_t(ft_Length(out + p, size - p));
        } else if (ft_StartsWithNoCase(s, "str")) {
            s = ft_SkipBlanks(s + 3);
            if (*s != '(') {
                error = kMissingParenStr;
                break;
            }
            ++s;
            ft_Heap argument(TakeUntilClosingParen(&s));
            if (!argument.get()) {
                error = kMissingCloseStr;
                break;
            }
            ++s;
            result = EvaluateFormulaText(owner, format, out + p, size - p, argument.get(), showMessages, dialect);
            p += size_t(ft_Length(out + p, size - p));
        } else if (*s) {
            char message[32];
            std::snprintf(message, sizeof message, "Unknown '%c'", *s);
            std::snprintf(out, size, "%s", message);
            return kResultShown;
        }
        if (p + 1 >= size || result != kOk) break;
        s = ft_SkipBlanks(s);
    }
    if (error) {
        std::snprintf(out, size, "%s", error);
        return kResultShown;
    }
    out[p] = 0;
    return result;
}

}  // namespace

int EvaluateFormulaText(void* owner, const FormatSpec& format, char* out, size_t size, const char* text,
                        int showMessages, int dialect) {
    if (!out || size == 0) return kResultShown;
    out[0] = 0;
    if (!text) return kResultShown;
    if (ft_depth >= kMaxFormulaNesting) {
        std::snprintf(out, size, "%s", kNestedTooDeeply);
        return kResultShown;
    }
    ++ft_depth;
    const int rc = ft_IsTextFormula(text) ? ft_Text(owner, format, out, size, text, showMessages, dialect)
                                          : ft_Numeric(owner, format, out, size, text, showMessages, dialect);
    --ft_depth;
    out[size - 1] = 0;
    return rc;
}

int CompileFormulaExpression(void* owner, const char* text, CompiledExpression* target, int showMessages,
                             int dialect) {
    target->dialect = dialect;
    char* copy = DuplicateString(text ? text : "");
    if (!copy) return kResultNoMemory;
    NormalizeSigns(copy);
    const SolverReadState& solver = CurrentRunState().solver;
    const int kind = solver.AnalysisKind;
    const int32_t analysisMask = solver.RealSolution && kind >= 0 && kind <= 3 ? 1 << kind : kMaskOutsideRun;
    const int32_t symbolMask = CompileCircuit().NodeCount(kExprDigitalNode) > 0 ? kDigitalSymbolMask : kSymbolMaskAnalog;
    ExprCompiler ctx;
    ctx.Init(copy, target, analysisMask, symbolMask);
    ctx.owner = owner;
    ctx.referenceFlags = kReferenceComputed;
    ctx.quiet = showMessages == 0 ? 1 : 0;
    int rc = CompileExpression(&ctx);
    // The conditional rewrite leaves its two messages to the caller.
    if (rc == 10440 || rc == 10441) rc = ReportCompileErrorNoText(&ctx, rc);
    ExtractSharedPieces(target, 0);
    FreeString(&copy);
    return rc;
}

char* TakeUntilTopLevelComma(const char** position) {
    const char* start = *position;
    const char* s = start;
    int depth = 0;
    for (; *s; ++s) {
        if (*s == '(') ++depth;
        if (*s == ')') --depth;
        if (*s == ',' && depth == 0) break;
    }
    *position = s;
    if (!*s) return nullptr;
    return DuplicatePrefix(start, int(s - start));
}

char* TakeUntilClosingParen(const char** position) {
    const char* start = *position;
    const char* s = start;
    int depth = 1;
    for (; *s; ++s) {
        if (*s == '(') ++depth;
        if (*s == ')' && --depth == 0) break;
    }
    *position = s;
    if (!*s) return nullptr;
    return DuplicatePrefix(start, int(s - start));
}

int GetExpressionBitWidth(const CompiledExpression* expression) {
    int width = 0;
    if (!expression) return 0;
    for (const ExprToken* t = expression->FirstToken(); t; t = t->Next()) {
        if (t->code != kTokBase) continue;
        const ExprToken* count = t->Prev();
        if (!count || count->code != kOperandConstant) continue;
        const double n = count->operand.value;
        if (n >= 1 && n <= 64 && n == std::floor(n) && int(n) > width) width = int(n);
    }
    return width;
}

}  // namespace expr
