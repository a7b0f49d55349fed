// Special argument forms: the functions whose arguments are not compiled as
// plain arguments followed by their operator (index variables, bodies, default
// arguments, rewrites into other functions, the digital CASE).

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/compiler_internal.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"

namespace {

// AddBody and AddHistory signal failure with a negative index that carries no result code, so the
// code is rebuilt from quiet by the same choice ReportCompileError makes.
int sf_Reported(const ExprCompiler* ctx) { return ctx->quiet ? kResultPending : kResultShown; }

// Gives the name of the function at the current level for messages, or an empty text when there is
// no row or the row has no name, so the result can be passed on without a null check.
const char* sf_Name(const ExprParser* p) {
    const ExprSymbol* row = SymbolRow(p->frames[p->level].row);
    return row && row->name[0] ? row->name : "";
}

// Appends a default argument: the call's ')' becomes a comma, the constant and
// a new ')' follow.
int sf_AppendDefault(ExprCompiler* ctx, double value, const char* text) {
    // RES(x) with default 0 goes from RES ( x ) to RES ( x , 0 ). Because the call ends in ')'
    // again afterwards, defaults can be appended one after another.
    ReplaceLastLexemeByComma(ctx);
    LastLexeme(ctx)->argCount = 1;
    int r = AddConstantLexeme(ctx, value, text);
    if (r) return r;
    // A newly added lexeme starts with an argCount of 0, so it has to be set after the append,
    // once for each new entry.
    LastLexeme(ctx)->argCount = 1;
    if ((r = AddCloseParen(ctx))) return r;
    LastLexeme(ctx)->argCount = 1;
    return 0;
}

// True when the lexeme before the call's ')' is a plain constant and the one
// before it `before` (a comma, or the call's '(').
bool sf_LastArgumentIsConstant(ExprCompiler* ctx, int before, double* value) {
    // lexemeCount is the index of the last lexeme, not a number of entries. For RNDI ( 5 ) it is
    // 3: the constant sits at 2 and the '(' at 1. An argument such as 2+3 fails the test, because
    // the lexeme before the 3 is '+' and folding has not run yet.
    int n = ctx->lexemeCount;
    if (n < 2) return false;
    const ExprLexeme& constant = ctx->lexemes[n - 1];
    const ExprLexeme& separator = ctx->lexemes[n - 2];
    if (constant.code != kOperandConstant || separator.code != before) return false;
    *value = constant.value.value;
    return true;
}

// Puts one operand in place of a whole argument that was compiled separately. Its value.index is
// the position in the target's bodies, and its text is the argument's source.
int sf_AppendLexemeBody(ExprCompiler* ctx, int body, const char* text) {
    int r = AddLexeme(ctx, kTokBody, kLexOperand, text ? text : "");
    if (!r) LastLexeme(ctx)->value.index = body;
    return r;
}

// Compiles the first argument of a performance function as a separate expression and lets the plot
// binding reduce it to one curve reference, which is then added as an ordinary operand. The
// argument is used up here, so p->pos is moved to its terminator and the parser is told that no
// operand is expected.
int sf_PerformanceOpening(ExprParser* p) {
    ExprCompiler* ctx = p->ctx;
    char* copy = nullptr;
    CompiledExpression curve;
    char* cursor = p->text + p->pos;
    // The curve is read as the curve's own expression is: D(node) of a
    // digital curve needs the caller's symbols.
    int r = CompileArgumentText(p->text, &cursor, &curve, ctx->symbolMask, ctx->indexNameOwner, &copy, kMaskPlotCurve,
                                true, ctx);
    p->pos = static_cast<int>(cursor - p->text);
    const char* argument = copy ? copy : "";
    if (!r) {
        char name[100] = "";
        int bound = PlotBinding().BindCurveReference(&curve, kTokCurveReference, name, sizeof name);
        // This points into the local curve, so the operand has to be copied into the lexeme before
        // the function returns.
        ExprToken* only = curve.FirstToken();
        if (bound) {
            // Binding can succeed and still leave more than a single reference; an argument that
            // does not end as exactly one curve token is refused with 10435.
            r = ReportCompileError(ctx, bound, argument, p->Source());
        } else if (!only || only->Next() || only->code != kTokCurveReference) {
            r = ReportCompileError(ctx, 10435, argument, p->Source());
        } else if (p->Frame().functionCode == kTokPhaseMargin) {
            int check = PlotBinding().CheckPhaseMarginCurve(&curve);
            if (check == 10438) {
                r = ReportCompileError(ctx, 10438, argument, p->Source());
            } else if (check) {
                // A check that has already reported hands back kResultShown or kResultPending,
                // which passes through unchanged so that the user does not get a second message.
                r = check == kResultShown || check == kResultPending ? check : ReportCompileErrorNoText(ctx, check);
            }
        }
        if (!r) {
            r = AddLexeme(ctx, kTokCurveReference, kLexOperand, argument);
            if (!r) LastLexeme(ctx)->value = only->operand;
            p->Frame().argFlags = kArgExpression;
            p->operandExpected = false;
        }
    }
    FreeString(&copy);
    return r;
}

}  // namespace

// Looks ahead in the source text to tell whether the argument being parsed is the last one of the
// innermost CASE; outside a CASE the answer is false. With the scan starting at max(a,b)) inside
// CASE(c,v,max(a,b)) and the CASE at level 1, the inner comma is seen at level 2 and skipped, and
// the second ')' is met at level 1, giving true. Reaching the end of the text also counts as last.
bool IsLastCaseArgument(ExprParser* p) {
    int caseLevel = -1;
    for (int l = p->level; l > 0; --l) {
        if (p->frames[l].functionCode == kTokCase) {
            caseLevel = p->frames[l].parenLevel;
            break;
        }
    }
    if (caseLevel < 0) return false;
    int count = p->depth;
    for (int pos = p->pos; pos < p->length; ++pos) {
        char c = p->text[pos];
        if (c == '(') {
            ++count;
        } else if (c == ')') {
            // The comparison comes before the decrement, because a ')' belongs to the level it
            // closes.
            if (count == caseLevel) return true;
            --count;
        } else if (c == ',' && count == caseLevel) {
            return false;
        }
    }
    return true;
}

// Either sets argFlags to say what the first argument may be, or compiles that argument here,
// moves p->pos past it and clears operandExpected. Functions without a special form fall through
// and return 0.
int ApplyOpeningRules(ExprParser* p) {
    ExprCompiler* ctx = p->ctx;
    ArgumentFrame& frame = p->Frame();
    const ExprSymbol* row = SymbolRow(frame.row);
    if (!row) return 0;
    int r = 0;
    switch (frame.functionCode) {
    case kTokSeries:
    case kTokProd: frame.argFlags = kArgIndexVariable; return 0;
    case kTokDer: {
        // The derivative needs the differentiation service.
        if (!Derivatives().CanDifferentiate()) return ReportCompileError(ctx, 10432, row->name, p->Source());
        // The body is stored apart from the lexemes because ApplyCommaRules has to differentiate
        // it as a complete expression once the variable is known.
        int body = AddBody(ctx);
        if (body < 0) return sf_Reported(ctx);
        char* copy = nullptr;
        r = CompileBodyArgument(p, &p->pos, body, 0, false, &copy);
        if (!r) r = sf_AppendLexemeBody(ctx, body, copy);
        FreeString(&copy);
        p->operandExpected = false;
        return r;
    }
    case kTokDifa: frame.argFlags = kArgExpression; return 0;
    case kTokDifd: frame.argFlags = 0x840; return 0;
    case kTokChanged:
    case kTokChangedLH:
    case kTokChangedHL: frame.argFlags = kArgDigital1; return 0;
    case kTokCase:
        // Every condition and value pair becomes a call of its own, so the first IFTHEN( is opened
        // here, before the first condition is read.
        if ((r = AddLexeme(ctx, kTokIfThen, kLexFunction, "IFTHEN"))) return r;
        if ((r = AddOpenParen(ctx))) return r;
        frame.argFlags = 0x269;
        return 0;
    default: break;
    }
    if (row->unitFlags & kUnitPerformance) return sf_PerformanceOpening(p);
    return 0;
}

// Runs when the comma is already the last lexeme. argIndex is 1 at the first comma, so the value
// tested here is the zero-based position of the argument about to be read.
int ApplyCommaRules(ExprParser* p) {
    ExprCompiler* ctx = p->ctx;
    ArgumentFrame& frame = p->Frame();
    const ExprSymbol* row = SymbolRow(frame.row);
    if (!row) return 0;
    const int index = frame.argIndex;
    int r = 0;
    switch (frame.functionCode) {
    case kTokSeries:
    case kTokProd:
        frame.argFlags = kArgExpression;
        // The fourth argument is the repeated body. It is compiled separately with the series
        // symbol mask, and a single body operand stands for it in the lexemes.
        if (index == 3) {
            int body = AddBody(ctx);
            if (body < 0) return sf_Reported(ctx);
            char* copy = nullptr;
            r = CompileBodyArgument(p, &p->pos, body, kSymbolMaskSeriesBody, false, &copy);
            if (!r) r = sf_AppendLexemeBody(ctx, body, copy);
            FreeString(&copy);
            p->operandExpected = false;
        }
        return r;
    case kTokDer: {
        if (index != 1) return 0;
        CompiledExpression variable;
        char* copy = nullptr;
        char* cursor = p->text + p->pos;
        r = CompileArgumentText(p->text, &cursor, &variable, 0, ctx->indexNameOwner, &copy, 0, false, ctx);
        p->pos = static_cast<int>(cursor - p->text);
        // The nested compile works in the lexeme array of its own depth, so these lexemes have not
        // moved and n is still the index of the comma.
        int n = ctx->lexemeCount;
        // The lexemes are: DER ( body ,
        ExprLexeme* bodyLexeme = n >= 1 ? &ctx->lexemes[n - 1] : nullptr;
        if (!r && (!bodyLexeme || bodyLexeme->code != kTokBody)) r = ReportCompileErrorNoText(ctx, 10437);
        if (!r) {
            CompiledExpression* body = ctx->target->bodies[bodyLexeme->value.index];
            r = Derivatives().Differentiate(ctx, body, &variable);
            if (r == 10437) r = ReportCompileErrorNoText(ctx, 10437);
        }
        if (!r) {
            // The variable is merged into the body and its comma is removed below, which leaves
            // the function with one argument.
            if (frame.funcLexeme >= 0) ctx->lexemes[frame.funcLexeme].argCount = 1;
            char text[400];
            // The new text is built in a local buffer first because it reads the lexeme text it is
            // about to replace. Longer texts are cut to fit.
            std::snprintf(text, sizeof text, "DER(%s,%s)", bodyLexeme->text.text() ? bodyLexeme->text.text() : "",
                          copy ? copy : "");
            bodyLexeme->text.Set(text);
            RemoveLexemeAt(ctx, n);
            p->operandExpected = false;
        }
        FreeString(&copy);
        return r;
    }
    case kTokDifa:
    case kTokDifd:
        if (index == 3) frame.argFlags = kArgNumberOnly;
        return 0;
    case kTokChanged:
    case kTokChangedLH:
    case kTokChangedHL: frame.argFlags = 0x804; return 0;
    case kTokCase:
        // An odd index means a value follows its condition; an even one means the next argument is
        // another condition or the default.
        if (index % 2 == 1) {
            frame.argFlags = kArgDigital80;
            return 0;
        }
        frame.argFlags = 0x269;
        // The pair ends before the comma; the next pair opens after it.
        LastLexeme(ctx)->code = kTokCloseParen;
        LastLexeme(ctx)->cls = kLexParen;
        LastLexeme(ctx)->text.Set(")");
        if ((r = AddLexeme(ctx, kTokComma, kLexComma, ","))) return r;
        if ((r = AddLexeme(ctx, kTokIfThen, kLexFunction, "IFTHEN"))) return r;
        return AddOpenParen(ctx);
    case kTokSdt:
    case kTokSdFunction:
        // SDT(y,s) has no argument for the variable of integration, so it is inserted before s is
        // read: the lexemes become SDT(y,T,s).
        if (index == 1) {
            if ((r = AddIndependentVariableLexeme(ctx, frame.functionCode == kTokSdt))) return r;
            LastLexeme(ctx)->argCount = 1;
            if ((r = AddLexeme(ctx, kTokComma, kLexComma, ","))) return r;
            LastLexeme(ctx)->argCount = 1;
            frame.argFlags = kArgStartValue;
        }
        return 0;
    case kTokRms:
    case kTokAvg:
        if (index == 1) frame.argFlags = kArgStartValue;
        return 0;
    case kTokSum:
        if (index == 2) frame.argFlags = kArgStartValue;
        return 0;
    default: break;
    }
    // The argument after the curve is compiled as a body in the same way, but by the plot compiler
    // and with the caller's analysis mask.
    if ((row->unitFlags & kUnitPerformance) && index == 1) {
        int body = AddBody(ctx);
        if (body < 0) return sf_Reported(ctx);
        char* copy = nullptr;
        r = CompilePlotArgument(p, &p->pos, body, kTokPerformanceArg, 0, ctx->analysisMask, true, &copy);
        if (!r) r = sf_AppendLexemeBody(ctx, body, copy);
        FreeString(&copy);
        p->operandExpected = false;
    }
    return r;
}

// Runs when the call's ')' is already the last lexeme, with count as the number of arguments
// written in the source. Missing arguments and hidden operands are added by turning that ')' into
// a comma and closing the call again.
int ApplyClosingRules(ExprParser* p, int count) {
    ExprCompiler* ctx = p->ctx;
    ArgumentFrame& frame = p->Frame();
    const ExprSymbol* row = SymbolRow(frame.row);
    if (!row) return 0;
    int r = 0;
    const int code = frame.functionCode;
    switch (code) {
    case kTokSeries:
    case kTokProd: {
        // The names may belong to an enclosing expression rather than this target. Inner SERIES
        // and PROD calls drop theirs at their own ')', so the newest name is the one to remove.
        CompiledExpression* owner = ctx->indexNameOwner ? ctx->indexNameOwner : ctx->target;
        RemoveIndexName(ctx, owner->indexNameCount - 1);
        return 0;
    }
    case kTokDifa:
    case kTokDifd: return count == 2 ? sf_AppendDefault(ctx, 0.0, "0.0") : 0;
    case kTokCase: {
        // CASE(c1, v1, ..., default): an even count has no default.
        if (count % 2 == 0) return ReportCompileError(ctx, 10419, sf_Name(p));
        // This ')' closes the last IFTHEN, which then becomes the default: CASE(c1,v1,d) ends as
        // CASE(IFTHEN(c1,v1),DEFAULT(d)).
        if ((r = AddCloseParen(ctx))) return r;
        for (int i = ctx->lexemeCount; i >= 0; --i) {
            if (ctx->lexemes[i].code == kTokIfThen) {
                ctx->lexemes[i].code = kTokDefault;
                ctx->lexemes[i].text.Set("DEFAULT");
                break;
            }
        }
        p->caseOpen = false;
        return 0;
    }
    case kTokSdt:
    case kTokSdFunction:
    case kTokSum:
    case kTokRms:
    case kTokAvg: {
        int effective = count;
        int maxArgs = row->maxArgs;
        if (code == kTokSdt || code == kTokSdFunction) {
            // These become SUM(y, x, start): the variable of integration was
            // inserted at the first comma, or is inserted now.
            if (count == 1) {
                // With a single argument there was no comma at which to insert the variable, so it
                // is added now: SDT(y) becomes SDT(y,T).
                ReplaceLastLexemeByComma(ctx);
                LastLexeme(ctx)->argCount = 1;
                if ((r = AddIndependentVariableLexeme(ctx, code == kTokSdt))) return r;
                LastLexeme(ctx)->argCount = 1;
                if ((r = AddCloseParen(ctx))) return r;
                LastLexeme(ctx)->argCount = 1;
            }
            // The inserted variable counts as an argument, and the limit is taken from SUM, whose
            // shape the call now has.
            effective = count + 1;
            const ExprSymbol* sum = SymbolForCode(kTokSum);
            maxArgs = sum ? sum->maxArgs : 3;
        }
        // A default is added when exactly one argument is missing. With a limit of 3, SDT(y) has
        // an effective count of 2 and gets a start value, while SDT(y,s) has 3 and is complete.
        if (effective != maxArgs - 1) return 0;
        bool startValue = true;
        if (code == kTokSum) {
            int n = ctx->lexemeCount;
            const ExprLexeme* variable = n >= 2 ? &ctx->lexemes[n - 1] : nullptr;
            // The run's start value suits SUM only if it integrates over the run's own independent
            // variable. In a transient run SUM(y,T) gets the start value, but SUM(y,x) over
            // another quantity starts at 0.0.
            startValue = variable && variable->code == kOperandRunValue &&
                         variable->value.index == IndependentRunField(false) &&
                         ctx->lexemes[n - 2].code == kTokComma;
        }
        ReplaceLastLexemeByComma(ctx);
        LastLexeme(ctx)->argCount = 1;
        r = startValue ? AddStartValueLexeme(ctx) : AddConstantLexeme(ctx, 0.0, "0.0");
        if (r) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddCloseParen(ctx))) return r;
        LastLexeme(ctx)->argCount = 1;
        return 0;
    }
    case kTokDdt:
    case kTokDd: {
        // (DDT(y)/DEL(x)): the opening '(' was appended before the function.
        struct Piece {
            int code;
            int cls;
            const char* text;
        };
        const Piece pieces[] = {{kTokDivide, 11, "/"}, {kTokDel, kLexFunction, "DEL"}, {kTokOpenParen, kLexParen, "("}};
        for (const Piece& piece : pieces) {
            if ((r = AddLexeme(ctx, piece.code, piece.cls, piece.text))) return r;
            LastLexeme(ctx)->argCount = 1;
        }
        if ((r = AddIndependentVariableLexeme(ctx, code == kTokDdt))) return r;
        LastLexeme(ctx)->argCount = 1;
        // The first ')' closes DEL and the second closes the parenthesis opened before the
        // function, so the quotient stays one unit inside a larger expression.
        for (int i = 0; i < 2; ++i) {
            if ((r = AddCloseParen(ctx))) return r;
            LastLexeme(ctx)->argCount = 1;
        }
        return 0;
    }
    case kTokFs:
    case kTokRes:
        if (count >= 3) return 0;
        // FS(y) gets both limits, 0 and then 1G; FS(y,f) gets the upper one alone.
        if (count == 1 && (r = sf_AppendDefault(ctx, 0.0, "0"))) return r;
        return code == kTokRes ? sf_AppendDefault(ctx, 1.0, "1") : sf_AppendDefault(ctx, 1e9, "1G");
    case kTokThd:
    case kTokIhd: return count == 1 ? sf_AppendDefault(ctx, -1.0, "-1.0") : 0;
    case kTokJn:
    case kTokYn: return count == 2 ? sf_AppendDefault(ctx, -10.0, "-10") : 0;
    case kTokTable:
    case kTokBase: {
        if (code == kTokTable && count % 2 == 0) return ReportCompileErrorNoText(ctx, 10430);
        char text[16];
        // The operator receives its argument count as a final constant: TABLE(x,0,1,5,9) becomes
        // TABLE(x,0,1,5,9,5). The added constant is not included in the count.
        std::snprintf(text, sizeof text, "%d", count);
        return sf_AppendDefault(ctx, count, text);
    }
    case kTokLast: {
        double n = 0.0;
        if (!sf_LastArgumentIsConstant(ctx, kTokComma, &n) || n < 0.0) return 10439;
        // The history is sized from n at once, so n is bounded before anything is
        // allocated (a million points back is far beyond any run's needs).
        constexpr int kLastHistoryLimit = 1000000;
        if (n > kLastHistoryLimit) {
            char limit[16];
            std::snprintf(limit, sizeof limit, "%d", kLastHistoryLimit);
            return ReportCompileErrorWithText(ctx, 10447, limit);
        }
        ReplaceLastLexemeByComma(ctx);
        int history = AddHistory(ctx);
        if (history < 0) return sf_Reported(ctx);
        // LAST(y,5) becomes LAST(y,5,HIST), where the operand holds the index of the history that
        // stores earlier values.
        if ((r = AddLexeme(ctx, kTokCurveReference, kLexOperand, "HIST"))) return r;
        LastLexeme(ctx)->value.index = history;
        if ((r = AddCloseParen(ctx))) return r;
        int entries = ClampToInt(n);
        if (entries > 0 && GrowHistory(ctx->target, history, entries))
            return ReportCompileErrorNoText(ctx, kResultNoMemory);
        return 0;
    }
    case kTokDelay: {
        // Both histories are appended whatever the delay argument is, so that
        // the operator always finds them after its two arguments (a delay that
        // is computed works from the same stored points as a constant one).
        ReplaceLastLexemeByComma(ctx);
        for (int i = 0; i < 2; ++i) {
            int history = AddHistory(ctx);
            if (history < 0) return sf_Reported(ctx);
            // The call's former ')' already serves as the comma before the first history, so just
            // the second one needs its own. The result is DELAY(y,d,HIST,HIST).
            if (i == 1 && (r = AddLexeme(ctx, kTokComma, kLexComma, ","))) return r;
            if ((r = AddLexeme(ctx, kTokCurveReference, kLexOperand, "HIST"))) return r;
            LastLexeme(ctx)->value.index = history;
        }
        return AddCloseParen(ctx);
    }
    case kTokRndi: {
        double interval = 0.0;
        // Requiring the '(' directly before the constant makes it the sole argument. The negated
        // comparison refuses zero, negative values and NaN alike.
        if (!sf_LastArgumentIsConstant(ctx, kTokOpenParen, &interval) || !(interval > 0.0))
            return ReportCompileErrorNoText(ctx, 10445);
        return 0;
    }
    default: return 0;
    }
}
