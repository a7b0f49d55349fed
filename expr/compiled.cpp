// Compiled expressions, the compile context and the compile driver.

#include "expr/compiled.h"

#include <cstring>
#include <new>

#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "expr/compiler_internal.h"
#include "expr/complex.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"

namespace {

// Compiles nest only by recursion from inside a compile (argument bodies),
// at most this deep; each depth keeps its own lexeme array between compiles.
constexpr int kCompileDepthLimit = 4;
// The lexeme arrays of the nesting depths, kept between compiles. Each thread
// compiles with its own, released when the thread ends.
struct cc_LexemeArrays {
    // Number of compiles now running on this thread, which is also the index of the array the next
    // one takes.
    int depth = 0;
    ExprLexeme* arrays[kCompileDepthLimit] = {nullptr, nullptr, nullptr, nullptr};
    // An array has capacity + 1 entries, so -1 stands for no array and gives zero entries wherever
    // the size is computed.
    int32_t capacities[kCompileDepthLimit] = {-1, -1, -1, -1};
    ~cc_LexemeArrays() { ReleaseLexemeArrays(); }
};
thread_local cc_LexemeArrays cc_lexemes;

// Lexemes hold a SmallString8, so an array's entries are constructed after it
// is allocated and destroyed before it is freed.
ExprLexeme* cc_NewLexemeArray(int entries) {
    // MemAlloc returns raw memory, so the entries are constructed in place below; without that,
    // setting a lexeme text would work on an uninitialized string.
    auto* array = static_cast<ExprLexeme*>(MemAlloc(static_cast<size_t>(entries) * sizeof(ExprLexeme)));
    if (!array) return nullptr;
    for (int i = 0; i < entries; ++i) new (&array[i]) ExprLexeme();
    return array;
}

// The count must be the one the array was built with, capacity + 1, because every entry is
// destroyed before the block is released.
void cc_FreeLexemeArray(ExprLexeme* array, int entries) {
    if (!array) return;
    for (int i = 0; i < entries; ++i) array[i].~ExprLexeme();
    MemFree(array);
}

// The expressions live in MemAlloc blocks, so the destructor is called by hand and the block freed
// after it. Destroying one frees its own bodies and shared expressions in turn, so a whole tree
// goes with its root.
void cc_DestroyExpressionArray(CompiledExpression** array, int count) {
    if (!array) return;
    for (int i = 0; i < count; ++i) {
        if (!array[i]) continue;
        array[i]->~CompiledExpression();
        MemFree(array[i]);
    }
    MemFree(array);
}

// Tokens hold their text in a SmallString8: the pool constructs and destroys them.
void cc_PrepareTokenPool(CompiledExpression* expr) { expr->tokens.Holds<ExprToken>(); }

}  // namespace

// ---- tokens -----------------------------------------------------------------------

void ExprToken::CopyFrom(const ExprToken& source) {
    // Copies what the token means but not its link to the next token, so the copy keeps its own
    // place in its own pool.
    code = source.code;
    pushes = source.pushes;
    operand = source.operand;
    text.Set(source.text.text());
    argCount = source.argCount;
    isDigitalLevel = source.isDigitalLevel;
}

ExprToken* AppendToken(CompiledExpression* expr) {
    cc_PrepareTokenPool(expr);
    return expr->tokens.AddNewConstructed<ExprToken>(0);
}

// ---- compiled expressions -------------------------------------------------------------

CompiledExpression::CompiledExpression() {
    // The pool must be initialized before it is told which type it holds.
    tokens.Init();
    cc_PrepareTokenPool(this);
}

CompiledExpression::~CompiledExpression() { FreeExpression(this); }

// Releases everything the expression owns and leaves it empty but usable, which is why it serves
// both the destructor and the start of a compile. Pointers are nulled and counts zeroed along the
// way, so a second call finds nothing left to free.
void FreeExpression(CompiledExpression* expr) {
    if (!expr) return;
    cc_DestroyExpressionArray(expr->bodies, expr->bodyCount);
    expr->bodies = nullptr;
    expr->bodyCount = 0;
    cc_DestroyExpressionArray(expr->shared, expr->sharedCount);
    expr->shared = nullptr;
    expr->sharedCount = 0;
    if (expr->histories) {
        // Each history owns its block of entries, so these go before the array that points to
        // them.
        for (int i = 0; i < expr->historyCount; ++i) MemFree(expr->histories[i].entries);
        MemFree(expr->histories);
    }
    expr->histories = nullptr;
    expr->historyCount = 0;
    MemFree(expr->resultSlot);
    expr->resultSlot = nullptr;
    expr->tokens.DeleteAll();
    // The emptied pool is told its type again so that the next AppendToken can construct tokens in
    // it.
    cc_PrepareTokenPool(expr);
    expr->outerUnits[0] = expr->outerUnits[1] = 0;
    expr->flags = expr->flags2 = 0;
    expr->domain = 0;
    expr->historyDepth = 0;
    expr->reserved2 = 0;
    expr->phaseReset = expr->phaseUpdate = 0;
    if (expr->indexNames) {
        for (int i = 0; i < expr->indexNameCount; ++i) FreeString(&expr->indexNames[i].name);
        MemFree(expr->indexNames);
    }
    expr->indexNames = nullptr;
    expr->indexNameCount = 0;
    MemFree(expr->indexSlots);
    expr->indexSlots = nullptr;
    expr->indexSlotCount = 0;
    expr->indexSlotsUsed = 0;
}

// Searches the tokens and, recursively, the shared expressions. Bodies are not searched, so a code
// that occurs just inside a DER or SERIES body is not found.
bool ExpressionHasCode(const CompiledExpression& expr, int code) {
    for (const ExprToken* token = expr.FirstToken(); token; token = token->Next())
        if (token->code == code) return true;
    for (int i = 0; i < expr.sharedCount; ++i)
        if (expr.shared && expr.shared[i] && ExpressionHasCode(*expr.shared[i], code)) return true;
    return false;
}

// Makes room for at least capacity entries and never shrinks a history. A bad index or a negative
// capacity returns the same code as a failed allocation.
int GrowHistory(CompiledExpression* expr, int index, int capacity) {
    if (!expr || index < 0 || index >= expr->historyCount || capacity < 0) return kResultNoMemory;
    HistoryBuffer& history = expr->histories[index];
    if (capacity <= history.capacity) return 0;
    void* block = history.entries;
    // The old size tells the resize where the new, zeroed part begins, so stored values are kept
    // and the added entries start at zero.
    size_t oldSize = static_cast<size_t>(history.capacity) * sizeof(ComplexNumber);
    if (!ResizeZeroed(&block, static_cast<size_t>(capacity) * sizeof(ComplexNumber), oldSize)) return kResultNoMemory;
    history.entries = static_cast<ComplexNumber*>(block);
    history.capacity = capacity;
    return 0;
}

// Frees the storage but keeps the slot, so the indexes held by tokens stay valid and GrowHistory
// can fill it again.
void FreeHistory(CompiledExpression* expr, int index) {
    if (!expr || index < 0 || index >= expr->historyCount) return;
    MemFree(expr->histories[index].entries);
    expr->histories[index].entries = nullptr;
    expr->histories[index].capacity = 0;
}

// Joins the token texts with single spaces and stops before the first token that does not fit
// whole. With texts abc and def, a size of 8 gives "abc def", while a size of 7 gives "abc", since
// the terminator needs a place too.
char* FormatExpressionTokens(const CompiledExpression* expr, char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    if (!expr) return buffer;
    size_t used = 0;
    for (ExprToken* t = expr->FirstToken(); t; t = t->Next()) {
        const char* text = t->text.text() ? t->text.text() : "";
        // Counts the separating space, which the first text does not need.
        size_t n = std::strlen(text) + (used ? 1 : 0);
        if (used + n >= size) break;
        if (used) buffer[used++] = ' ';
        std::memcpy(buffer + used, text, std::strlen(text));
        used += std::strlen(text);
        buffer[used] = 0;
    }
    return buffer;
}

// ---- compile context ----------------------------------------------------------------

void ExprCompiler::Init(const char* sourceText, CompiledExpression* targetExpr, int32_t analysis, int32_t symbols) {
    *this = ExprCompiler();
    // The whole context has just been reset, so callers must set owner, quiet and similar fields
    // after Init, not before.
    text = sourceText;
    target = targetExpr;
    analysisMask = analysis;
    symbolMask = symbols;
    // Index names belong to the target by default; CompileArgumentText replaces this so that a
    // nested argument sees the index variables around it.
    indexNameOwner = targetExpr;
    scope = 1;
    if (targetExpr) {
        // The storage mode can change only while the pool is empty; the compile
        // empties it anyway.
        targetExpr->tokens.DeleteAll();
        cc_PrepareTokenPool(targetExpr);
        targetExpr->tokens.chunked = 0;
        targetExpr->tokens.chunkSize = 100;
        if (sourceText && std::strlen(sourceText) > 20) targetExpr->tokens.EnablePooling(1000);
    }
}

// A context without a target, such as one used just for messages, has no owner and reports no
// names.
int32_t ExprCompiler::IndexNameCount() const { return indexNameOwner ? indexNameOwner->indexNameCount : 0; }
ExprIndexName* ExprCompiler::IndexNames() const { return indexNameOwner ? indexNameOwner->indexNames : nullptr; }

// ---- lexeme arrays ------------------------------------------------------------------

void ClearLexeme(ExprLexeme* lexeme) {
    lexeme->code = 0;
    lexeme->cls = 0;
    // Clears the whole value, so no index or pointer of an earlier lexeme shows through when the
    // entry is reused.
    std::memset(&lexeme->value, 0, sizeof lexeme->value);
    lexeme->text.Clear();
    lexeme->argCount = 0;
}

void CopyLexeme(ExprLexeme* to, const ExprLexeme* from) {
    if (to == from) return;
    to->code = from->code;
    to->cls = from->cls;
    to->value = from->value;
    to->text.Set(from->text.text());
    to->argCount = from->argCount;
}

// Makes n the index of the last lexeme, with -1 for an empty list. The first lexeme finds a
// capacity of -1 and gets 20, in an array of 21 entries; n = 101 would give 201. Growing moves the
// array, so lexeme pointers taken earlier become invalid.
int SetLexemeCount(ExprCompiler* ctx, int n) {
    if (n < 0) {
        ctx->lexemeCount = -1;
        return 0;
    }
    if (n >= ctx->lexemeCapacity) {
        int capacity = n <= 100 ? n + 20 : n <= 1000 ? n + 100 : n + 1000;
        ExprLexeme* grown = cc_NewLexemeArray(capacity + 1);
        // On failure the old array, its capacity and the count are left as they were.
        if (!grown) return ReportCompileErrorNoText(ctx, kResultNoMemory);
        int oldEntries = ctx->lexemes ? ctx->lexemeCapacity + 1 : 0;
        for (int i = 0; i < oldEntries; ++i) CopyLexeme(&grown[i], &ctx->lexemes[i]);
        cc_FreeLexemeArray(ctx->lexemes, oldEntries);
        ctx->lexemes = grown;
        ctx->lexemeCapacity = capacity;
    }
    ctx->lexemeCount = n;
    // A kept array still holds lexemes of an earlier compile, so the new last entry is cleared.
    // This also means that a smaller n would wipe the lexeme at n, which is why RemoveLexemeAt
    // lowers lexemeCount directly.
    ClearLexeme(&ctx->lexemes[n]);
    return 0;
}

// Returns null for an empty list. The pointer holds until the next append, which may move the
// array.
ExprLexeme* LastLexeme(ExprCompiler* ctx) { return ctx->lexemeCount >= 0 ? &ctx->lexemes[ctx->lexemeCount] : nullptr; }

// Leaves value and argCount at zero; the callers that need them fill them in through LastLexeme
// after checking the result.
int AddLexeme(ExprCompiler* ctx, int code, int cls, const char* text) {
    int r = SetLexemeCount(ctx, ctx->lexemeCount + 1);
    if (r) return r;
    ExprLexeme* lexeme = LastLexeme(ctx);
    lexeme->code = code;
    lexeme->cls = cls;
    lexeme->text.Set(text);
    return 0;
}

int AddOpenParen(ExprCompiler* ctx) { return AddLexeme(ctx, kTokOpenParen, kLexParen, "("); }
int AddCloseParen(ExprCompiler* ctx) { return AddLexeme(ctx, kTokCloseParen, kLexParen, ")"); }

// The number and its text are independent, so 1e9 can be shown as 1G.
int AddConstantLexeme(ExprCompiler* ctx, double value, const char* text) {
    int r = AddLexeme(ctx, kOperandConstant, kLexOperand, text);
    if (!r) LastLexeme(ctx)->value.value = value;
    return r;
}

// Stores the address and not the number behind it, so the double must stay in place as long as the
// address is in use.
int AddPointerLexeme(ExprCompiler* ctx, double* pointer, const char* text) {
    int r = AddLexeme(ctx, kOperandDouble, kLexOperand, text);
    if (!r) LastLexeme(ctx)->value.doublePtr = pointer;
    return r;
}

int AddRunValueLexeme(ExprCompiler* ctx, int field, const char* text) {
    int r = AddLexeme(ctx, kOperandRunValue, kLexOperand, text);
    if (!r) LastLexeme(ctx)->value.index = field;
    return r;
}

// Picks the run's sweep variable: frequency in AC, the first DC input in DC and time otherwise.
// SDT and DDT force time whatever the analysis is. The answer depends on the analysis current at
// the time of the call.
int IndependentRunField(bool forceTime) {
    const int kind = CurrentRunState().solver.AnalysisKind;
    if (!forceTime && kind == kAnalysisAc) return kRunFieldFrequency;
    if (!forceTime && kind == kAnalysisDc) return kRunFieldDcInput1;
    return kRunFieldTime;
}

int AddIndependentVariableLexeme(ExprCompiler* ctx, bool forceTime) {
    const int field = IndependentRunField(forceTime);
    return AddRunValueLexeme(ctx, field, field == kRunFieldFrequency ? "F"
                                         : field == kRunFieldDcInput1 ? "DCINPUT1"
                                                                      : "T");
}

// Changes the entry in place, so it cannot fail for lack of lexeme space. argCount is left alone,
// and callers that need another value set it themselves.
void ReplaceLastLexemeByComma(ExprCompiler* ctx) {
    ExprLexeme* lexeme = LastLexeme(ctx);
    if (!lexeme) return;
    lexeme->code = kTokComma;
    lexeme->cls = kLexComma;
    std::memset(&lexeme->value, 0, sizeof lexeme->value);
    lexeme->text.Set(",");
}

// Opens an empty entry at index for the caller to fill; an index out of range means append.
int InsertLexemeAt(ExprCompiler* ctx, int index) {
    int last = ctx->lexemeCount;
    if (index < 0 || index > last + 1) index = last + 1;
    int r = SetLexemeCount(ctx, last + 1);
    if (r) return r;
    // Works from the end down so that no entry is overwritten before it has been moved. With last
    // = 4 and index = 2 the moves are 4 to 5, 3 to 4 and 2 to 3.
    for (int i = last; i >= index; --i) CopyLexeme(&ctx->lexemes[i + 1], &ctx->lexemes[i]);
    ClearLexeme(&ctx->lexemes[index]);
    return 0;
}

// Closes the gap by moving later lexemes down one place, so indexes above the removed one shift by
// one. An index out of range is ignored.
void RemoveLexemeAt(ExprCompiler* ctx, int index) {
    int last = ctx->lexemeCount;
    if (index < 0 || index > last) return;
    for (int i = index; i < last; ++i) CopyLexeme(&ctx->lexemes[i], &ctx->lexemes[i + 1]);
    ClearLexeme(&ctx->lexemes[last]);
    ctx->lexemeCount = last - 1;
}

// Frees the calling thread's arrays. It must not run during a compile on that thread: the running
// context uses one of them, and a grown array is recorded here only when the compile ends.
void ReleaseLexemeArrays() {
    for (int d = 0; d < kCompileDepthLimit; ++d) {
        cc_FreeLexemeArray(cc_lexemes.arrays[d], cc_lexemes.capacities[d] + 1);
        cc_lexemes.arrays[d] = nullptr;
        cc_lexemes.capacities[d] = -1;
    }
}

// ---- messages -------------------------------------------------------------------

int ReportCompileError(ExprCompiler* ctx, int id, const char* a1, const char* a2, const char* a3, const char* a4) {
    void* parent = ctx ? ctx->owner : nullptr;
    if (ctx && ctx->openLimitsOnError) {
        if (void* dialog = PlotBinding().OpenLimitsDialog()) parent = dialog;
    }
    // The message is stored before quiet is tested, so a quiet caller that gets kResultPending can
    // still fetch the text or show it later.
    SetPendingMessage(id, a1 ? a1 : "", a2 ? a2 : "", a3 ? a3 : "", a4 ? a4 : "");
    RecordLastMessage(id, PendingText());
    if (ctx && ctx->quiet) return kResultPending;
    MessageRequest request = Message(kResultPending).Source(ctx ? ctx->scope : 1);
    if (parent) request.Parent(static_cast<platform::Window*>(parent));
    if (ctx && ctx->sourcePart) request.Component(static_cast<const SchematicObject*>(ctx->sourcePart));
    Reporter().Report(request);
    // The message has been shown, so the pending copy is dropped and kResultShown tells callers
    // not to report it again.
    ClearPendingMessage();
    return kResultShown;
}

int ReportCompileErrorNoText(ExprCompiler* ctx, int id) { return ReportCompileError(ctx, id); }
int ReportCompileErrorWithText(ExprCompiler* ctx, int id, const char* text) {
    return ReportCompileError(ctx, id, text);
}

// ---- the driver -------------------------------------------------------------------

int CompileExpression(ExprCompiler* ctx) {
    // Tested before the depth is raised, so a refused compile leaves the counter balanced.
    if (cc_lexemes.depth >= kCompileDepthLimit) return ReportCompileError(ctx, 10409, ctx->text);
    // There must be no return between this and the matching decrement, or the thread would lose a
    // nesting depth for good.
    const int depth = cc_lexemes.depth++;
    ctx->lexemes = cc_lexemes.arrays[depth];
    ctx->lexemeCapacity = cc_lexemes.capacities[depth];
    ctx->lexemeCount = -1;

    CompiledExpression* target = ctx->target;
    FreeExpression(target);

    // A step runs only if those before it succeeded, since each works on what the previous one
    // left. Postfix conversion comes before folding, which works on the target's tokens and no
    // longer on the lexemes.
    int result = ParseExpression(ctx);
    if (!result) result = ConvertConditionalOperator(ctx);
    if (!result) PrepareFunctionArguments(ctx);
    if (!result) result = CheckOperandsAndOperators(ctx);
    if (!result) result = ConvertToPostfix(ctx);
    if (!result) result = FoldConstants(target);
    if (!result) result = CountStatefulTokens(ctx);

    --cc_lexemes.depth;
    // The array may have been replaced by a larger one during the compile, so the current pointer
    // and capacity are stored back for the next compile at this depth.
    cc_lexemes.arrays[depth] = ctx->lexemes;
    cc_lexemes.capacities[depth] = ctx->lexemeCapacity;
    if (ctx->lexemes) {
        // Covers the spare entry at index capacity as well, so the kept array holds on to no text
        // between compiles.
        for (int i = 0; i <= ctx->lexemeCapacity; ++i) ctx->lexemes[i].text.Clear();
    }
    ctx->lexemes = nullptr;
    ctx->lexemeCount = -1;
    return result;
}

namespace {

// Gives the bit of the running analysis, for example 4 for kind 2. Without solution storage, or
// for a kind outside 0 to 3, the expression counts as compiled outside a run.
int32_t cc_RunAnalysisMask() {
    int kind = CurrentRunState().solver.AnalysisKind;
    if (CurrentRunState().solver.RealSolution && kind >= 0 && kind <= 3) return 1 << kind;
    return kMaskOutsideRun;
}

// The same bit without asking for solution storage, and 0 for other kinds, so callers can combine
// it with a mask of their own.
int32_t cc_CurrentKindBit() {
    int kind = CurrentRunState().solver.AnalysisKind;
    return kind >= 0 && kind <= 3 ? 1 << kind : 0;
}

}  // namespace

// Compiles one argument out of a longer text and leaves *position on the character that ended it:
// a comma outside parentheses, an unmatched ')' or the end. In V(1,2),T) it stops at the comma
// before T, since the inner one is at depth 1. The text must be writable, because a terminator is
// placed there during the compile and the character restored afterwards.
int CompileArgumentText(char* /*text*/, char** position, CompiledExpression* target, int32_t symbolMask,
                        CompiledExpression* indexNameOwner, char** copyOut, int32_t analysisExtra, bool keepNoState,
                        const ExprCompiler* outer) {
    FreeExpression(target);
    char* start = *position;
    char* stop = start;
    int depth = 0;
    for (; *stop; ++stop) {
        if (*stop == '(') {
            ++depth;
        } else if (*stop == ')') {
            // The depth drops below zero at the ')' of the enclosing call, which is not part of
            // the argument.
            if (--depth < 0) break;
        } else if (*stop == ',' && depth == 0) {
            break;
        }
    }
    char saved = *stop;
    *stop = 0;
    if (copyOut) {
        FreeString(copyOut);
        *copyOut = DuplicateString(start);
    }
    ExprCompiler c;
    c.Init(start, target, cc_RunAnalysisMask() | analysisExtra, symbolMask | kSymbolMaskAnalog);
    if (indexNameOwner) c.indexNameOwner = indexNameOwner;
    // Stands in for the state storage when the caller wants none kept. Values attached to it
    // during the compile are freed below, before it goes out of scope.
    CompiledExpressionState noState = {nullptr, 0};
    if (keepNoState) {
        c.analysisMask |= kMaskNoState;
        c.state = &noState;
    }
    if (outer) {
        // Init has reset these, so they are taken over from the enclosing compile; nested errors
        // then follow the same quiet setting and parent window. The masks are not inherited but
        // come from the parameters.
        c.owner = outer->owner;
        c.circuit = outer->circuit;
        c.scope = outer->scope;
        c.quiet = outer->quiet;
        c.openLimitsOnError = outer->openLimitsOnError;
        c.sourcePart = outer->sourcePart;
        c.referenceFlags = outer->referenceFlags;
        c.complexCurrents = outer->complexCurrents;
        c.setupPass = outer->setupPass;
        c.callerVarCount = outer->callerVarCount;
        c.callerVarNames = outer->callerVarNames;
        c.callerVarMasks = outer->callerVarMasks;
        c.callerVarSlots = outer->callerVarSlots;
    }
    int result = CompileExpression(&c);
    // A failed copy of the text is reported late, and only if the compile itself succeeded, so
    // that it does not hide a compile error.
    if (copyOut && !*copyOut && !result) result = ReportCompileErrorNoText(&c, kResultNoMemory);
    if (noState.tokenValues) MemFree(noState.tokenValues);
    *stop = saved;
    *position = stop;
    return result;
}

// Compiles an argument and then binds its curve references. The text copy is requested even when
// the caller wants none, because the binding messages quote it.
int CompileAndBindArgument(char* text, char** position, CompiledExpression* target, int32_t symbolMask,
                           CompiledExpression* indexNameOwner, char** copyOut, int32_t analysisExtra, bool keepNoState,
                           int binderCode, ExprCompiler* outer) {
    char* start = *position;
    char* argument = nullptr;
    int result = CompileArgumentText(text, position, target, symbolMask, indexNameOwner, &argument, analysisExtra,
                                     keepNoState, outer);
    if (!result) {
        char name[100] = "";
        int bound = PlotBinding().BindCurveReference(target, binderCode, name, sizeof name);
        const char* shown = argument ? argument : start;
        if (bound == 13781)
            result = ReportCompileError(outer, 13781, name, shown);
        else if (bound == 10435)
            result = ReportCompileError(outer, 10435, shown, outer && outer->text ? outer->text : shown);
        else if (bound)
            result = ReportCompileErrorNoText(outer, bound);
    }
    if (copyOut) {
        // Ownership of the copy passes to the caller on failure too, so the caller has to free it
        // in both cases.
        FreeString(copyOut);
        *copyOut = argument;
    } else {
        FreeString(&argument);
    }
    return result;
}

namespace {

// Compiles a complete text with its defines substituted. The work is done on a copy because the
// signs are normalized in place and nested arguments write terminators into the text, while the
// caller's text is const.
int cc_CompileWholeText(CompiledExpression* target, const char* text, void* owner, int run, int32_t analysisMask,
                        bool checkRunVariables) {
    // This context has no target and serves to report a failure that occurs before the copy
    // exists.
    ExprCompiler report;
    report.Init(text, nullptr, analysisMask, 0x840);
    report.owner = owner;
    char* copy = nullptr;
    if (ExpressionDefines().SubstituteRunDefines(text ? text : "", run, &copy) || !copy) {
        FreeString(&copy);
        return ReportCompileErrorNoText(&report, kResultNoMemory);
    }
    NormalizeSigns(copy);
    ExprCompiler ctx;
    ctx.Init(copy, target, analysisMask, 0x840);
    ctx.owner = owner;
    int result = CompileExpression(&ctx);
    // The conditional rewrite leaves its two messages to the caller.
    if (result == 10440 || result == 10441) result = ReportCompileErrorNoText(&ctx, result);
    if (!result && checkRunVariables) {
        char name[100] = "";
        int check = 0;
        check = PlotBinding().CheckRunVariables(target, name, sizeof name);
        if (check == 13781) {
            // Quotes the caller's own text rather than the copy, which has its defines replaced.
            result = ReportCompileError(&ctx, 13781, name, text ? text : "");
        } else if (check) {
            result = ReportCompileErrorNoText(&ctx, check);
        }
    }
    // ctx.text points into the copy, so it is freed after the last message that uses the context.
    FreeString(&copy);
    return result;
}

}  // namespace

// Returns 13781 at the first token that reads a value which changes during a run, with its text in
// textOut, and 0 if there is none or expr is null. It looks at the expression's own tokens and
// does not enter bodies or shared expressions.
int CheckRunVariablesOfTokens(CompiledExpression* expr, char* textOut, size_t size) {
    for (ExprToken* t = expr ? expr->FirstToken() : nullptr; t; t = t->Next()) {
        bool reads = t->code == kOperandComplexNode;
        if (t->code == kOperandRunValue) {
            const int field = t->operand.index;
            reads = field == kRunFieldTime || field == kRunFieldTemp || field == kRunFieldFrequency;
        } else if (t->code == kOperandDouble) {
            const double* p = t->operand.doublePtr;
            const SolverReadState& solver = CurrentRunState().solver;
            // A pointer into the solution array reads a solved value, which changes as the run
            // proceeds; pointers to other doubles pass.
            reads = solver.RealSolution && p >= solver.RealSolution && p < solver.RealSolution + solver.realCount;
        }
        if (reads) {
            if (textOut && size) CopyTextBounded(textOut, t->text.text() ? t->text.text() : "", size);
            return 13781;
        }
    }
    return 0;
}

// For values that must hold for a whole run: an expression that compiles is still refused if the
// binding's check finds a run variable in it.
int CompileExpressionText(CompiledExpression* target, const char* text, void* owner, int run) {
    return cc_CompileWholeText(target, text, owner, run, cc_CurrentKindBit() | kMaskWholeRun, true);
}

// Passes -1 in place of a run number and skips the run variable check.
int CompileExpressionTextOutsideRun(CompiledExpression* target, const char* text, void* owner) {
    return cc_CompileWholeText(target, text, owner, -1, cc_CurrentKindBit() | kMaskOutsideRun, false);
}
