// The expression parser: reads a formula once from left to right into the
// lexeme array, binding every name as it goes (index variables, caller
// variables, user arrays, the symbol table, model parameters).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "core/services.h"
#include "expr/compiled.h"
#include "expr/compiler_internal.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/stateful.h"
#include "expr/symbols.h"

namespace {

// Node operands of the first set-up compile (and of compiles made before the
// solver's vectors exist) read this instead of a solution slot.
double ep_scratchNode = 0.0;

bool ep_IsDigit(char c) { return c >= '0' && c <= '9'; }
bool ep_IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ep_IsAlnum(char c) { return ep_IsDigit(c) || ep_IsLetter(c); }
bool ep_IsNumberChar(char c) { return ep_IsDigit(c) || c == '.'; }
// strchr also finds the terminating zero of its list, so c is tested for nonzero first; without
// that the end of the text would count as a name character. Node names may hold signs, stars and
// slashes, so N-1 is one name wherever a node is expected and a subtraction elsewhere.
bool ep_IsNodeNameChar(char c) { return ep_IsAlnum(c) || (c && std::strchr("$%*+-/_.", c)); }
bool ep_IsIdentChar(char c) { return ep_IsAlnum(c) || c == '_' || c == '.'; }
// The same set as for node names but without the dot.
bool ep_IsDigitalNameChar(char c) { return ep_IsAlnum(c) || (c && std::strchr("$%*+-/_", c)); }
bool ep_IsOperatorChar(char c) { return c && std::strchr("&*+-/^|~", c); }
bool ep_IsCompareChar(char c) { return c && std::strchr("!<=>", c); }
// Only capitals are listed, because ParseExpression has already turned the working text to upper
// case when this is asked.
bool ep_IsLevelLetter(char c) { return c && std::strchr("01FRX", c); }
bool ep_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Compares without regard to ASCII case. The final test demands that both texts end together, so V
// does not match VDB: the loop stops with the zero of the first against the D of the second.
bool ep_NameEquals(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// Copies text[start, end) into a bounded buffer.
void ep_CopyRun(char* out, size_t size, const char* text, int start, int end) {
    size_t n = static_cast<size_t>(end - start);
    // A run that does not fit is cut without an error: in a buffer of 92 bytes a run of 100
    // characters keeps its first 91 and the closing zero.
    if (n >= size) n = size - 1;
    std::memcpy(out, text + start, n);
    out[n] = 0;
}

// The name used in messages for the function whose arguments are being read. At level 0 there is
// no function and the text is empty, never null; a row with an empty name is shown as "[]".
const char* ep_FunctionName(const ExprParser* p) {
    const ArgumentFrame& f = p->frames[p->level];
    if (p->level == 0 || f.row < 0) return "";
    const ExprSymbol* row = SymbolRow(f.row);
    if (!row) return "";
    return row->name[0] ? row->name : "[]";
}

// The result can equal the text length, so callers compare it with the length before they look at
// the character.
int ep_SkipBlanks(const ExprParser* p, int pos) {
    while (pos < p->length && ep_IsBlank(p->text[pos])) ++pos;
    return pos;
}

// The domain kinds as the mixing message lists them, in bit order.
struct DomainName {
    uint32_t bit;
    const char* text;
};
// Each text ends in a blank so that ParseExpression can append the names one after another without
// a separator.
constexpr DomainName kDomainNames[] = {
    {0x20, "'2 State' "}, {0x40, "'5 State' "}, {0x80, "'PinDly' "}, {0x200, "'TRN' "},   {0x800, "'Analog' "},
    {0x4000, "'BIN' "},   {0x8000, "'OCT' "},   {0x10000, "'DEC' "}, {0x20000, "'HEX' "}, {0x40000, "'DIF[A|D]' "},
};

// x &= x - 1 clears the lowest set bit, so the loop runs once per bit: 0x60 becomes 0x40, then 0,
// and the result is 2.
int ep_CountBits(uint32_t x) {
    int n = 0;
    for (; x; x &= x - 1) ++n;
    return n;
}

}  // namespace

// ---- symbol table access ------------------------------------------------------------

const ExprSymbol* SymbolRow(int row) { return row >= 0 && row < kExprSymbolCount ? &ExprSymbolTable[row] : nullptr; }
int SymbolRowCount() { return kExprSymbolCount; }

// Goes from code to row number to row. A code outside the index gives null, and so does an index
// entry that is no valid row, since SymbolRow checks the range again. Callers have to expect null.
const ExprSymbol* SymbolForCode(int code) {
    if (code < 0 || code >= kTokenCodeCount) return nullptr;
    return SymbolRow(SymbolCodeIndex[code]);
}

bool IsOperandCode(int code) { return code >= 0 && code < kTokenCodeCount && OperandCodeSet[code]; }

void BuildSymbolLetterIndex() {
    // The code index is built at start-up; a compile made before (a test, a
    // tool) builds it here, once, whichever thread compiles first.
    static const bool built = [] {
        // Zero in both entries is taken as the sign of an index not yet filled, so
        // BuildSymbolIndexes is not run again when start-up has already done it.
        if (SymbolCodeIndex[0] == 0 && SymbolCodeIndex[kTokVoltage] == 0) BuildSymbolIndexes();
        EnsureSymbolLetterIndex();
        return true;
    }();
    (void)built;
}

// The text as the caller gave it, not the upper-case working copy with its braces replaced, so
// messages quote the user's own spelling. It is never null.
const char* ExprParser::Source() const { return ctx && ctx->text ? ctx->text : ""; }

// ---- text helpers ---------------------------------------------------------------------

void NormalizeSigns(char* text) {
    // Works in place and can only shorten the text. It has to run before the parse, because the
    // parser's main loop takes a single sign in front of an operand and reads a second one as an
    // operator.
    if (!text) return;
    // Leading blanks.
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    // The ranges overlap, hence memmove; the extra byte carries the closing zero along.
    if (lead) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    bool changed = true;
    // Each pass merges one pair of signs, with any blanks between them, and starts again from the
    // left, since the merged sign may form a new pair. Equal signs give plus and different ones
    // minus: "1--+2" becomes "1++2", then "1+2". Every merge removes at least one character, so
    // the loop ends.
    while (changed) {
        changed = false;
        for (char* s = text; *s; ++s) {
            if (*s != '+' && *s != '-') continue;
            char* q = s + 1;
            while (*q == ' ') ++q;
            if (*q != '+' && *q != '-') continue;
            *s = (*s == *q) ? '+' : '-';
            std::memmove(s + 1, q + 1, std::strlen(q + 1) + 1);
            changed = true;
            break;
        }
    }
    // Trailing blanks; runs of blanks become one.
    size_t n = std::strlen(text);
    while (n && text[n - 1] == ' ') text[--n] = 0;
    // The write position never overtakes the read position, so the text can be compacted within
    // its own buffer.
    char* out = text;
    for (char* s = text; *s; ++s) {
        if (*s == ' ' && out > text && out[-1] == ' ') continue;
        *out++ = *s;
    }
    *out = 0;
}

// Tells whether a name belongs to the symbol table. Without includeFunctions only rows that take
// no arguments count, so the name of a function is then not reserved; BindCallerSlot and the
// SERIES/PROD index variable use it that way.
bool IsReservedSymbol(const char* name, bool includeFunctions) {
    static bool built = false;
    static bool charSet[256];
    if (!name) return false;
    if (!built) {
        std::memset(charSet, 0, sizeof charSet);
        for (int r = 0; r < kExprSymbolCount; ++r) {
            // Only the names of rows without arguments feed the set, because it is consulted only
            // when functions are left out of the search.
            if (ExprSymbolTable[r].maxArgs != 0) continue;
            for (const char* c = ExprSymbolTable[r].name; c && *c; ++c) {
                unsigned char u = static_cast<unsigned char>(*c);
                charSet[u] = true;
                // The name comparison ignores case, so the lower-case partner of a capital in the
                // table must pass the filter as well.
                if (u >= 'A' && u <= 'Z') charSet[u + 32] = true;
            }
        }
        built = true;
    }
    // A quick way out: a name with a character that occurs in no argument-less row cannot match
    // any of them, and the walk through the table is spared.
    if (!includeFunctions) {
        for (const char* c = name; *c; ++c)
            if (!charSet[static_cast<unsigned char>(*c)]) return false;
    }
    for (int r = 0; r < kExprSymbolCount; ++r) {
        const ExprSymbol& row = ExprSymbolTable[r];
        if (!includeFunctions && row.maxArgs != 0) continue;
        if (row.name && row.name[0] && ep_NameEquals(row.name, name)) return true;
    }
    return false;
}

// ---- domain, index variables, bodies, histories ----------------------------------------

int NarrowExpressionDomain(ExprCompiler* ctx, uint32_t bits) {
    // The domain is a set of bits that later operands may narrow. Zero means nothing is decided
    // yet, and the first operand sets it. Returns 1 when the new bits share nothing with the old
    // ones.
    uint32_t& domain = ctx->target->domain;
    if (domain == 0) {
        domain = bits;
        return 0;
    }
    if (domain & bits) {
        // The new bits replace the old when the old set has something outside them: 0x60 met by
        // 0x20 becomes 0x20. In the other order, 0x20 met by 0x60, the narrower 0x20 stays.
        if (domain & ~bits) domain = bits;
        return 0;
    }
    // On a conflict both sets are kept together, for instance 0x20 and 0x800 as 0x820, so that the
    // message written at the end of the parse can name both sides.
    domain |= bits;
    return 1;
}

// Reserves one double per SERIES or PROD before any lexeme is made. Lexemes hold pointers into
// this array, so it must not grow during the parse. Words are counted by plain text search, also
// inside longer names, so the count may be too high but not too low. The text must already be in
// upper case, and the slots of an earlier compile are freed first.
int AllocateIndexSlots(ExprCompiler* ctx, const char* text) {
    CompiledExpression* target = ctx->target;
    int count = 0;
    for (const char* s = text; *s; ++s) {
        if (std::strncmp(s, "SERIES", 6) == 0 || std::strncmp(s, "PROD", 4) == 0) ++count;
    }
    MemFree(target->indexSlots);
    target->indexSlots = nullptr;
    target->indexSlotCount = 0;
    target->indexSlotsUsed = 0;
    if (!count) return 0;
    target->indexSlots = static_cast<double*>(MemAllocZero(static_cast<size_t>(count) * sizeof(double)));
    if (!target->indexSlots) return ReportCompileErrorNoText(ctx, kResultNoMemory);
    target->indexSlotCount = count;
    return 0;
}

// Makes an index variable known to the bodies compiled later. When an owner is set the name goes
// into the owner's list, so nested bodies share one list with the expression around them. The name
// is copied; the slot is only pointed at and has to outlive the entry.
int AddIndexName(ExprCompiler* ctx, const char* name, double* slot) {
    CompiledExpression* owner = ctx->indexNameOwner ? ctx->indexNameOwner : ctx->target;
    void* block = owner->indexNames;
    size_t oldSize = static_cast<size_t>(owner->indexNameCount) * sizeof(ExprIndexName);
    if (!ResizeZeroed(&block, oldSize + sizeof(ExprIndexName), oldSize))
        return ReportCompileErrorNoText(ctx, kResultNoMemory);
    owner->indexNames = static_cast<ExprIndexName*>(block);
    ExprIndexName& entry = owner->indexNames[owner->indexNameCount];
    entry.name = DuplicateString(name);
    entry.slot = slot;
    if (!entry.name) return ReportCompileErrorNoText(ctx, kResultNoMemory);
    // The count rises only after the name has been copied, so a failed copy leaves no entry
    // without a name inside the counted range.
    ++owner->indexNameCount;
    return 0;
}

// Takes a name out of scope, from the same owner's list that AddIndexName chose. The entries
// behind it move down and keep their order. Only the name is freed: its double in indexSlots stays
// in use by the lexemes and is not handed out again.
void RemoveIndexName(ExprCompiler* ctx, int index) {
    CompiledExpression* owner = ctx->indexNameOwner ? ctx->indexNameOwner : ctx->target;
    if (index < 0 || index >= owner->indexNameCount) return;
    FreeString(&owner->indexNames[index].name);
    for (int i = index; i + 1 < owner->indexNameCount; ++i) owner->indexNames[i] = owner->indexNames[i + 1];
    --owner->indexNameCount;
}

// Adds an empty sub-expression to the target and returns its index, or -1 when memory runs out,
// with the error already reported. The array holds pointers, so a body keeps its address when the
// array is enlarged by a later call.
int AddBody(ExprCompiler* ctx) {
    CompiledExpression* target = ctx->target;
    void* block = target->bodies;
    size_t oldSize = static_cast<size_t>(target->bodyCount) * sizeof(CompiledExpression*);
    if (!ResizeZeroed(&block, oldSize + sizeof(CompiledExpression*), oldSize)) {
        ReportCompileErrorNoText(ctx, kResultNoMemory);
        return -1;
    }
    // The enlarged array is stored before the body itself is allocated; if that second step fails
    // the target still owns the array, and bodyCount has not changed.
    target->bodies = static_cast<CompiledExpression**>(block);
    void* storage = MemAlloc(sizeof(CompiledExpression));
    if (!storage) {
        ReportCompileErrorNoText(ctx, kResultNoMemory);
        return -1;
    }
    auto* body = new (storage) CompiledExpression();
    body->dialect = target->dialect;
    target->bodies[target->bodyCount] = body;
    return target->bodyCount++;
}

// Appends a history record and returns its index, or -1 after reporting lack of memory. The
// records lie in the array itself, so enlarging it can move them: keep the index, not a pointer,
// while further ones may be added.
int AddHistory(ExprCompiler* ctx) {
    CompiledExpression* target = ctx->target;
    void* block = target->histories;
    size_t oldSize = static_cast<size_t>(target->historyCount) * sizeof(HistoryBuffer);
    if (!ResizeZeroed(&block, oldSize + sizeof(HistoryBuffer), oldSize)) {
        ReportCompileErrorNoText(ctx, kResultNoMemory);
        return -1;
    }
    target->histories = static_cast<HistoryBuffer*>(block);
    return target->historyCount++;
}

// Tells a bound node from a part name. ep_NodeOrPartName leaves a null pointer in the lexeme of a
// part, so such a lexeme fails the test here, and ep_Comma uses this to refuse a part as the first
// of two nodes.
bool IsNodeLexeme(const ExprLexeme* lexeme) {
    if (!lexeme) return false;
    switch (lexeme->code) {
    case kOperandDigitalNode: return true;
    case kOperandDouble: return lexeme->value.doublePtr != nullptr;
    case kOperandComplexNode: return lexeme->value.index >= 0;
    default: return false;
    }
}

int AddStartValueLexeme(ExprCompiler* ctx) {
    // A start field of 0 means the run offers no start value, and the constant 0.0 takes its
    // place.
    const int start = RunStartField();
    if (start) return AddRunValueLexeme(ctx, start, "STARTVAR");
    return AddConstantLexeme(ctx, 0.0, "0.0");
}

// ---- node operands ------------------------------------------------------------------

namespace {

// Fills a lexeme with the access path to a node's value. Which of three forms it gets depends on
// the node kind and the present analysis: a digital state pointer, a node number, or a pointer to
// a double.
void ep_SetNodeOperand(ExprParser* p, ExprLexeme* lexeme, int node, int nodeKind) {
    ExprCompiler* ctx = p->ctx;
    if (nodeKind == kExprDigitalNode) {
        lexeme->code = kOperandDigitalNode;
        lexeme->value.digitalState = nullptr;
        // The first set-up pass leaves the state pointer null and does not ask the circuit for it.
        if (ctx->setupPass != 1) lexeme->value.digitalState = CompileCircuit(ctx).DigitalNodeState(node);
        return;
    }
    // In this analysis the lexeme keeps the node number and no address, so IsNodeLexeme tests the
    // index instead of a pointer.
    if (CurrentRunState().solver.AnalysisKind == kAnalysisAc) {
        lexeme->code = kOperandComplexNode;
        lexeme->value.index = node;
        return;
    }
    // The pointer leads straight into the solution vector, so the evaluation reads whatever the
    // slot holds at that moment. It becomes stale if the vector is moved. A negative node gives
    // null, which IsNodeLexeme does not accept, and a node at or beyond realCount gets the scratch
    // value so that nothing outside the vector is read.
    lexeme->code = kOperandDouble;
    if (node < 0) {
        lexeme->value.doublePtr = nullptr;
    } else if (ctx->setupPass != 1 && CurrentRunState().solver.RealSolution && node < CurrentRunState().solver.realCount) {
        lexeme->value.doublePtr = CurrentRunState().solver.RealSolution + node;
    } else {
        // Before the solver's vectors exist there is no slot to point at.
        lexeme->value.doublePtr = &ep_scratchNode;
    }
}

}  // namespace

// ---- arguments ----------------------------------------------------------------------

int CheckArgumentCount(ExprParser* p, int count, const ExprSymbol* row, char separator) {
    // At a closing parenthesis count is final and is held against both limits. At a comma another
    // argument must still follow, so count + 1 is compared: with a maximum of 2, a comma after the
    // second argument gives 3 and error 10420. Without a row there is nothing to check.
    if (!row) return 0;
    const char* name = row->name[0] ? row->name : "[]";
    if (separator == ')' && count < row->minArgs) return ReportCompileError(p->ctx, 10419, name);
    if (separator == ',' && count + 1 > row->maxArgs) return ReportCompileError(p->ctx, 10420, name);
    if (separator == ')' && count > row->maxArgs) return ReportCompileError(p->ctx, 10420, name);
    return 0;
}

// Reads one argument that must have a constant value. The end is the first comma outside inner
// parentheses, or the parenthesis that closes the call; in "(1+2)*3,5" it is the comma before the
// 5. On return position stands on that delimiter, which is left for the caller to consume.
int ParseConstantArgument(ExprParser* p, int* position, double* value, char* textOut) {
    int start = *position;
    int pos = start;
    int depth = 0;
    for (; pos < p->length; ++pos) {
        char c = p->text[pos];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0) break;
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    // This copy only serves the number test and textOut, which must have room for 92 bytes. A
    // longer argument is cut here, but the compile further down reads the full text.
    char argument[92];
    ep_CopyRun(argument, sizeof argument, p->text, start, pos);
    TrimSpaces(argument);
    if (textOut) CopyTextBounded(textOut, argument, 92);
    *value = 0.0;
    int error = 0;
    // An empty argument is not accepted as zero: it fails the test below and goes on to the
    // compile.
    double number = argument[0] ? ParseNumber(argument, &error) : 0.0;
    if (argument[0] && !error) {
        *value = number;
        *position = pos;
        return 0;
    }
    // Not a plain number: an expression that must fold to a constant.
    char saved = p->text[pos];
    // The working text is ended at the delimiter for the nested compile and repaired right after
    // it. No return may come between the two, or the main loop would find its text cut off. At the
    // very end of the text this only overwrites the closing zero with itself.
    p->text[pos] = 0;
    char* cursor = p->text + start;
    CompiledExpression temp;
    int result = CompileArgumentText(p->text, &cursor, &temp, 0, nullptr, nullptr, kMaskOutsideRun, true, p->ctx);
    p->text[pos] = saved;
    if (!result) {
        // If a single constant token is left its value is taken directly. Anything longer is
        // evaluated, and only the real part of the result is used.
        ExprToken* only = temp.FirstToken();
        if (only && !only->Next() && only->code == kOperandConstant) {
            *value = only->operand.value;
        } else {
            ComplexNumber number = {0.0, 0.0};
            result = EvaluateExpression(&temp, &number);
            *value = number.re;
        }
    }
    *position = pos;
    return result;
}

// Compiles one argument as a separate expression into a body made by AddBody. It starts at
// position and afterwards sets position to where the nested compile stopped, also when that
// failed.
int CompileBodyArgument(ExprParser* p, int* position, int body, int32_t symbolMask, bool keepNoState, char** copyOut) {
    CompiledExpression* target = p->ctx->target;
    // The -1 of a failed AddBody ends here. Its error has been reported already, so the result
    // only says that a message was shown.
    if (body < 0 || body >= target->bodyCount) return kResultShown;
    char* cursor = p->text + *position;
    // The body works with the outermost owner's list of index names, so a SERIES inside another
    // one still finds the outer variable.
    CompiledExpression* owner = p->ctx->indexNameOwner ? p->ctx->indexNameOwner : target;
    int result =
        CompileArgumentText(p->text, &cursor, target->bodies[body], symbolMask, owner, copyOut, 0, keepNoState, p->ctx);
    *position = static_cast<int>(cursor - p->text);
    return result;
}

// Follows the same steps as CompileBodyArgument, but passes on the binder's code and the
// additional analysis bits, so that the argument is compiled and bound in one go.
int CompilePlotArgument(ExprParser* p, int* position, int body, int binderCode, int32_t symbolMask,
                        int32_t analysisExtra, bool keepNoState, char** copyOut) {
    CompiledExpression* target = p->ctx->target;
    if (body < 0 || body >= target->bodyCount) return kResultShown;
    char* cursor = p->text + *position;
    CompiledExpression* owner = p->ctx->indexNameOwner ? p->ctx->indexNameOwner : target;
    int result = CompileAndBindArgument(p->text, &cursor, target->bodies[body], symbolMask, owner, copyOut,
                                        analysisExtra, keepNoState, binderCode, p->ctx);
    *position = static_cast<int>(cursor - p->text);
    return result;
}

// Lets an unknown name become a new caller variable by taking the first unused name entry and its
// slot. A later use of the name is found by the caller-variable search in ep_BindWord and reads
// the same slot. False means that no slot is on offer, the name is reserved, none is free or
// memory ran out; the caller then reports its own error.
bool BindCallerSlot(ExprParser* p, const char* name) {
    ExprCompiler* ctx = p->ctx;
    if (!ctx->callerVarSlots || !ctx->callerVarNames || IsReservedSymbol(name, false)) return false;
    for (int i = 0; i < ctx->callerVarCount; ++i) {
        char*& entry = ctx->callerVarNames[i];
        if (entry && entry[0]) continue;
        if (!SetString(&entry, name)) return false;
        if (AddPointerLexeme(ctx, &ctx->callerVarSlots[i], name)) return false;
        // A domain conflict still counts as bound here. It is passed on through p->result, which
        // stops the main loop and brings up the message there.
        if (p->level == 0 && NarrowExpressionDomain(ctx, kDomainAnalog)) p->result = -1;
        return true;
    }
    return false;
}

// ---- device quantities ------------------------------------------------------------

namespace {

// Without the device layer a quantity of a part cannot be bound: the part is
// reported as not found, a node where a part is needed as illegal.
bool ep_IsQuantityCode(int code) {
    // The tests are ranges, so they depend on the order of the token codes: a code placed between
    // two limits becomes a quantity by that alone.
    return (code >= kTokVoltage && code <= kTokEnergy) || code == kTokBsi || code == kTokHsi ||
           (code >= kTokCoreM && code <= kTokCoreHil);
}

// At the closing parenthesis this collects what the arguments left in the parser (node numbers,
// node texts, part name) and gives it to the circuit for binding. Functions that take neither a
// node nor a part return 0 at once. It reads the current frame, so it has to run before
// ep_CloseParen lowers the level.
int ep_CloseQuantity(ExprParser* p, int count) {
    ArgumentFrame& f = p->Frame();
    const ExprSymbol* row = SymbolRow(f.row);
    if (!row || !ep_IsQuantityCode(row->code) || !(row->kindFlags & (kArgPartName | kArgNodeName))) return 0;
    DeviceQuantityCall call{};
    call.row = row;
    call.firstLexeme = f.openLexeme;
    call.argCount = count;
    call.pinLetters[0] = f.pinLetters[0];
    call.pinLetters[1] = f.pinLetters[1];
    call.nodes[0] = p->nodes[0];
    call.nodes[1] = p->nodes[1];
    call.nodeTexts[0] = p->nodes[0] >= 0 ? p->nodeTexts[0] : nullptr;
    call.nodeTexts[1] = p->nodes[1] >= 0 ? p->nodeTexts[1] : nullptr;
    call.partName = p->partNameSet ? p->partName : nullptr;
    return CompileCircuit(p->ctx).BindDeviceQuantity(p->ctx, &call);
}

// ---- name binding ------------------------------------------------------------------

bool ep_NextIsParen(const ExprParser* p, int pos) {
    // Blanks between a name and its parenthesis are allowed, so "SIN (X)" is a call just like
    // "SIN(X)".
    pos = ep_SkipBlanks(p, pos);
    return pos < p->length && p->text[pos] == '(';
}

// The part-name argument after a '(' (for M and CSC).
void ep_ArgumentName(const ExprParser* p, int pos, char* out, size_t size) {
    // Only looks ahead and does not move the reading position; the name is read again later as an
    // ordinary argument. Without a parenthesis the result is empty.
    pos = ep_SkipBlanks(p, pos);
    out[0] = 0;
    if (pos >= p->length || p->text[pos] != '(') return;
    pos = ep_SkipBlanks(p, pos + 1);
    int start = pos;
    while (pos < p->length && ep_IsNodeNameChar(p->text[pos])) ++pos;
    ep_CopyRun(out, size, p->text, start, pos);
}

// The first entry with the name wins. Pass null for slot to ask only whether the name is taken.
bool ep_IndexNameInScope(ExprCompiler* ctx, const char* word, double** slot) {
    ExprIndexName* names = ctx->IndexNames();
    for (int i = 0; i < ctx->IndexNameCount(); ++i) {
        if (names[i].name && ep_NameEquals(names[i].name, word)) {
            if (slot) *slot = names[i].slot;
            return true;
        }
    }
    return false;
}

// Dots are not accepted, so a word in the form PART.PARAM cannot serve as an index variable.
bool ep_IsPlainName(const char* word) {
    if (!word[0]) return false;
    for (const char* c = word; *c; ++c)
        if (!ep_IsAlnum(*c) && *c != '_') return false;
    return true;
}

// Only operands at level 0 decide the domain; those inside a function's arguments are ignored. The
// return value is always 0, which lets callers end with it, and a conflict travels through
// p->result instead.
int ep_Narrow(ExprParser* p, uint32_t bits) {
    if (p->level == 0 && NarrowExpressionDomain(p->ctx, bits)) p->result = -1;  // conflict: stop reading
    return 0;
}

// Binds an accepted symbol row (or the array-element row of a user array).
int ep_BindRow(ExprParser* p, int rowIndex, const char* word, int userArray) {
    ExprCompiler* ctx = p->ctx;
    CompiledExpression* target = ctx->target;
    const ExprSymbol& row = *SymbolRow(rowIndex);
    ArgumentFrame& frame = p->Frame();
    const uint32_t F = frame.argFlags;

    // Units are gathered per frame. A row with unit bits adds them. One with none sets all of
    // them, unless its extra bit 0x1 is on, in which case the frame stays as it was. At the end
    // ParseExpression takes the outermost frame that holds anything.
    uint32_t units = row.unitFlags & 0x3ffff;
    uint32_t extra = row.extraFlags & 0x30;
    if (units || extra) {
        frame.unitWords[0] |= units;
        frame.unitWords[1] |= extra;
    } else if (!(row.extraFlags & 0x1)) {
        frame.unitWords[0] = 0x3ffff;
        frame.unitWords[1] = 0x30;
    }
    target->flags |= row.unitFlags;
    target->flags2 |= row.extraFlags;
    ep_Narrow(p, row.contextMask);
    // A conflict returns without an error code and before any lexeme is added; ParseExpression
    // writes the message after its loop.
    if (p->result) return 0;

    int r = 0;
    if (row.kindFlags & kArgFunctionLike) {
        // Only one CASE may be open at a time, because a single flag in the parser keeps track of
        // it.
        if (row.code == kTokCase && p->caseOpen) return ReportCompileErrorNoText(ctx, 10423);
        // Checked before the level is raised, since Frame() would otherwise reach past the end of
        // the frame array.
        if (p->level + 1 >= kArgumentFrameCount) return ReportCompileError(ctx, 10409, p->Source());
        bool delayInCase = row.code == kTokDigitalDelay && p->caseOpen;
        ++p->level;
        if (p->level > p->deepest) p->deepest = p->level;
        ArgumentFrame& f = p->Frame();
        f = ArgumentFrame{};
        f.argFlags = row.kindFlags;
        f.functionCode = row.code;
        f.deviceMask = row.deviceMask;
        f.row = rowIndex;
        f.unitFlags = row.unitFlags;
        f.extraFlags = row.extraFlags;
        f.nodeKind = (row.deviceMask & 0x10000) ? 1 : 0;
        // The depth that the function's own opening parenthesis will have. A call met at depth 0
        // gets 1, so a grouping parenthesis within its arguments, at depth 2, is not mistaken for
        // the one that closes the call.
        f.parenLevel = p->depth + 1;
        size_t n = std::strlen(word);
        // The second and third letters of the name are kept for the device binding: VDS gives d
        // and s, a plain V gives two blanks.
        f.pinLetters[0] = n > 1 ? LowerChar(word[1]) : ' ';
        f.pinLetters[1] = n > 2 ? LowerChar(word[2]) : ' ';
        // -1 marks a function whose parenthesis has not been read yet; ep_OpenParen relies on it
        // to apply the opening rules only once.
        f.openLexeme = -1;
        f.funcLexeme = -1;
        // Nodes and part name are kept once for the whole parser, not per frame, so leftovers of
        // an earlier call must be cleared before a new one collects its own.
        if (row.kindFlags & (kArgPartName | kArgNodeName)) {
            p->nodes[0] = p->nodes[1] = -1;
            p->nodeTexts[0][0] = p->nodeTexts[1][0] = 0;
            p->partNameSet = false;
            p->partName[0] = 0;
        }
        if (row.code == kTokDdt || row.code == kTokDd) {
            if ((r = AddOpenParen(ctx))) return r;
        }
        // A row with two nodes gets no function lexeme: its arguments are operands themselves and
        // ep_Comma puts a minus between them, so NAME(3,5) is stored as ( NAME(3) - NAME(5) ).
        if (!(row.kindFlags & kArgTwoNodes) && row.code != kTokCase && !delayInCase) {
            if ((r = AddLexeme(ctx, row.code, row.tokenClass, word))) return r;
            if (row.code == kTokArrayElement) LastLexeme(ctx)->value.index = userArray;
            f.funcLexeme = ctx->lexemeCount;
        }
        if (row.code == kTokCase) p->caseOpen = true;
        return 0;
    }

    // Circuit totals: ask the simulator to accumulate them.
    if (row.kindFlags & kKindCircuitTotal) DeviceLists().energyTotalsRequest |= static_cast<uint32_t>(ctx->referenceFlags);

    // The one word is written out as SUM ( total , independent variable , start value ). A
    // negative analysis kind is refused first, with error 807.
    if (row.code == kTokEnergy && (row.kindFlags & kKindCircuitTotal)) {
        if (CurrentRunState().solver.AnalysisKind < 0) return ReportCompileError(ctx, 807, word);
        // The running integral of the power total.
        if ((r = AddLexeme(ctx, kTokSum, kLexFunction, "SUM"))) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddOpenParen(ctx))) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddRunValueLexeme(ctx, static_cast<int>(row.runField), word))) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddLexeme(ctx, kTokComma, kLexComma, ","))) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddIndependentVariableLexeme(ctx, true))) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddLexeme(ctx, kTokComma, kLexComma, ","))) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddStartValueLexeme(ctx))) return r;
        LastLexeme(ctx)->argCount = 1;
        if ((r = AddCloseParen(ctx))) return r;
        LastLexeme(ctx)->argCount = 1;
        target->flags |= kExprFlagRunningIntegral;
        return 0;
    }

    // The records are consumed strictly in reading order, so the caller has to supply them in the
    // order in which the words stand in the text. The counter advances only once the lexeme
    // exists.
    if (row.code == kTokImport || row.code == kTokCurveX || row.code == kTokCurveY) {
        // One imported-waveform record per such token, in text order.
        if (!ctx->imports || ctx->importCount >= ctx->importCapacity || !ctx->imports[ctx->importCount])
            return ReportCompileError(ctx, 10432, word, p->Source());
        if ((r = AddLexeme(ctx, kOperandComplex, kLexOperand, word))) return r;
        LastLexeme(ctx)->value.complexPtr = ctx->imports[ctx->importCount++];
        return 0;
    }

    if (row.kindFlags & (kKindGlobalDouble | kKindGlobalInt | kKindCircuitTotal)) {
        // A run field takes precedence over a storage address; a row that has neither cannot be
        // read and gives error 10432.
        if (row.runField) return AddRunValueLexeme(ctx, static_cast<int>(row.runField), word);
        if (!row.storage) return ReportCompileError(ctx, 10432, word, p->Source());
        // The address in the row carries no type, so the kind flag alone decides how it will be
        // read and must agree with the variable behind it. Circuit totals without one of the two
        // global flags are read as complex.
        int code = (row.kindFlags & kKindGlobalDouble) ? kOperandDouble
                   : (row.kindFlags & kKindGlobalInt)  ? kOperandInt
                                                       : kOperandComplex;
        if ((r = AddLexeme(ctx, code, kLexOperand, word))) return r;
        LastLexeme(ctx)->value.pointer = row.storage;
        return 0;
    }

    if (row.kindFlags & (kKindOperator | kKindSpecialOperand)) {
        if ((r = AddLexeme(ctx, row.code, row.tokenClass, word))) return r;
        // One random number is drawn while binding and kept in the lexeme, so each occurrence in
        // the text has its own value.
        if (row.extraFlags & (kExtraRandomPerRun | kExtraRandomOnRequest)) LastLexeme(ctx)->value.value = NextRandom();
        // After an operator a sign belongs to the next operand: in "A*-2" the star sets this, and
        // the minus is then taken as a sign and not as a subtraction. The main loop cleared the
        // flag just before the call.
        if (row.kindFlags & kKindOperator) p->operandExpected = true;
        return 0;
    }

    if (row.kindFlags & kKindConstant) {
        if ((r = AddConstantLexeme(ctx, row.value, word))) return r;
        if (!(F & kArgFunctionLike)) return ReportCompileError(ctx, 10418, ep_FunctionName(p));
        return 0;
    }

    // A row with no binding of its own (cannot happen with the table as it is).
    return ReportCompileError(ctx, 10402, word, p->Source());
}

// Binds a word read by the main loop; the word is upper case.
int ep_BindWord(ExprParser* p, const char* word, int wordEnd) {
    // The steps run in order and the first that accepts the word wins. An index variable therefore
    // hides a caller variable of the same name, and either hides a user array or a symbol. A word
    // followed by a parenthesis skips the caller variables, so a function can still be called
    // although a variable bears its name.
    ExprCompiler* ctx = p->ctx;
    CompiledExpression* target = ctx->target;
    ArgumentFrame& frame = p->Frame();
    const uint32_t F = frame.argFlags;
    const bool paren = ep_NextIsParen(p, wordEnd);
    int r = 0;

    // 1. The index variable of a SERIES/PROD.
    if ((frame.functionCode == kTokSeries || frame.functionCode == kTokProd) && F == kArgIndexVariable) {
        // A new index variable must not be a reserved constant or a name already in scope, as the
        // body could not tell them apart. The check on the slots keeps the pointer below inside
        // the array sized by AllocateIndexSlots.
        if (!ep_IsPlainName(word) || IsReservedSymbol(word, false) || ep_IndexNameInScope(ctx, word, nullptr) ||
            target->indexSlotsUsed >= target->indexSlotCount)
            return ReportCompileError(ctx, 10433, word, p->Source());
        // The same address goes into the name list and into this lexeme, so a body that mentions
        // the variable reads the double that belongs to this SERIES or PROD.
        double* slot = &target->indexSlots[target->indexSlotsUsed++];
        if ((r = AddIndexName(ctx, word, slot))) return r;
        if ((r = AddLexeme(ctx, kOperandIndexVar, kLexOperand, word))) return r;
        LastLexeme(ctx)->value.doublePtr = slot;
        return 0;
    }

    // 2. Index variables in scope inside a SERIES/PROD body.
    if (ctx->symbolMask & kSymbolMaskSeriesBody) {
        double* slot = nullptr;
        if (ep_IndexNameInScope(ctx, word, &slot)) {
            if ((r = AddPointerLexeme(ctx, slot, word))) return r;
            return ep_Narrow(p, kDomainAnalog);
        }
    }

    // 3. The caller's variables.
    if (!paren && ctx->callerVarNames) {
        for (int i = 0; i < ctx->callerVarCount; ++i) {
            const char* name = ctx->callerVarNames[i];
            if (!name || !name[0] || !ep_NameEquals(name, word)) continue;
            uint32_t mask = ctx->callerVarMasks ? static_cast<uint32_t>(ctx->callerVarMasks[i]) : kArgExpression;
            // A variable that does not fit this argument is passed over without an error, and the
            // word may still match a later entry or the symbol table.
            if (!(mask & F)) continue;
            if (p->caseOpen && IsLastCaseArgument(p)) {
                char number[16];
                std::snprintf(number, sizeof number, "%d", frame.argIndex + 1);
                return ReportCompileError(ctx, 10422, word, ep_FunctionName(p), number, p->Source());
            }
            // With slots the lexeme points at the double itself and the value counts as analog.
            // Without them it keeps only the variable's index, and the value counts as a digital
            // state.
            if (ctx->callerVarSlots) {
                if ((r = AddPointerLexeme(ctx, &ctx->callerVarSlots[i], word))) return r;
                return ep_Narrow(p, kDomainAnalog);
            }
            int code = (mask == 1 && (F & kArgTwoState)) ? kOperandCallerVar2 : kOperandCallerVar;
            if ((r = AddLexeme(ctx, code, kLexOperand, word))) return r;
            LastLexeme(ctx)->value.index = i;
            return ep_Narrow(p, kDomainTwoState | kDomainFiveState);
        }
    }

    // 4. User arrays of the circuit, 5. the symbol table.
    int rowIndex = -1;
    int candidate = -1;
    uint32_t allowance = 0;
    int userArray = CompileCircuit(ctx).FindUserArray(word, ctx->scope);
    if (userArray >= 0) {
        rowIndex = candidate = kArrayElementRow;
        // An allowance of zero does not end the search yet; it is reported below together with the
        // cases of the symbol table.
        allowance = SymbolRow(kArrayElementRow)->contextMask & F;
    } else {
        int start = SymbolLetterIndex[static_cast<unsigned char>(word[0])];
        // Starts at the first row for the word's initial and runs to the end of the table. Several
        // rows may carry one name, and the tests below choose among them by parenthesis, part kind
        // and analysis. A negative start means that no row has this initial.
        for (int ri = start; ri >= 0 && ri < kExprSymbolCount; ++ri) {
            const ExprSymbol& row = ExprSymbolTable[ri];
            if (row.analysisMask & kAnaNeverFound) continue;
            if (!ep_NameEquals(row.name, word)) continue;
            uint32_t allow = row.contextMask & F;
            if (p->caseOpen && (row.code == kTokDigitalDelay || allow)) {
                // In the last argument of CASE the permission is turned round: a DELAY that would
                // not be allowed elsewhere gets 1, and a row that would be allowed gets 0.
                if (IsLastCaseArgument(p)) allow = allow ? 0 : 1;
            }
            // Remembered even if the row is passed over below, so that a name which exists but
            // cannot be used here gets a precise message and not "unknown".
            candidate = ri;
            allowance = allow;
            bool passOver = false;
            // Rows that need arguments are skipped without a parenthesis, and rows that take none
            // are skipped with one, so a constant and a function can share a name. Operators are
            // exempt, because a parenthesis after them begins an operand.
            if (row.minArgs > 0 && !paren && !(row.kindFlags & kKindOperator)) passOver = true;
            if (row.minArgs == 0 && paren && !(row.kindFlags & kKindOperator)) passOver = true;
            if (!passOver && (ep_NameEquals(word, "M") || ep_NameEquals(word, "CSC")) && paren) {
                // These two names have a device reading and another one. If the argument names a
                // part of the device kind given by the bit, only rows with that bit are kept;
                // otherwise only rows without it.
                uint32_t bit = ep_NameEquals(word, "M") ? 0x4u : 0x10u;
                char part[kParserNameSize];
                ep_ArgumentName(p, wordEnd, part, sizeof part);
                bool present = part[0] && CompileCircuit(ctx).PartMatchesMask(part, ctx->scope, bit);
                if (((row.deviceMask & bit) != 0) != present) passOver = true;
            }
            if ((row.analysisMask & kAnaWholeRun) && !(ctx->analysisMask & kAnaWholeRun)) passOver = true;
            if ((row.analysisMask & kAnaCurveOnly) && !(ctx->analysisMask & kAnaCurveOnly)) passOver = true;
            if (!passOver && allow) {
                rowIndex = ri;
                break;
            }
        }
        if (rowIndex < 0) rowIndex = candidate;
    }

    if (rowIndex >= 0) {
        const ExprSymbol& row = *SymbolRow(rowIndex);
        const int32_t am = ctx->analysisMask;
        bool wholeRunMatch = (row.analysisMask & kAnaWholeRun) && (am & kAnaWholeRun);
        if ((row.analysisMask & kAnaCurveOnly) && !wholeRunMatch && !(am & kAnaCurveOnly))
            return ReportCompileError(ctx, 10425, word);
        // The curve-only bit was settled just above and is taken out here, so the row and the
        // context must have some other analysis in common.
        if ((row.analysisMask & am & ~kAnaCurveOnly) == 0) {
            if (am == kMaskOutsideRun || am == kMaskParameter) {
                // Outside a run a symbol that only a run could supply is free to be used as a name
                // for one of the caller's own variables.
                if (BindCallerSlot(p, word)) return 0;
                return ReportCompileError(ctx, 10432, word, p->Source());
            }
            switch (CurrentRunState().solver.AnalysisKind) {
            case 1: return ReportCompileError(ctx, 10426, word);
            case 2: return ReportCompileError(ctx, 10427, word);
            case 0:
            case 3: return ReportCompileError(ctx, 10428, word);
            default: return ReportCompileError(ctx, 10432, word, p->Source());
            }
        }
        if (row.maxArgs != 0 && !paren && !(row.kindFlags & kKindOperator)) {
            // A function name without parentheses may still become a caller variable, since
            // BindCallerSlot treats only argument-less symbols as reserved.
            if (BindCallerSlot(p, word)) return 0;
            return ReportCompileError(ctx, 10417, word, p->Source());
        }
        if (!allowance) {
            if (p->level == 0) return ReportCompileError(ctx, 10436, word, p->Source());
            char number[16];
            std::snprintf(number, sizeof number, "%d", frame.argIndex + 1);
            return ReportCompileError(ctx, 10422, word, ep_FunctionName(p), number, p->Source());
        }
        return ep_BindRow(p, rowIndex, word, userArray);
    }

    // 6. Not a symbol: a model parameter written PART.PARAM, a free caller slot.
    if ((F & kArgExpression) && (ctx->analysisMask & 0xf) && std::strchr(word, '.')) {
        char part[kParserNameSize];
        CopyTextBounded(part, word, sizeof part);
        // The split is at the first dot: Q1.BF gives the part Q1 and the parameter BF.
        char* dot = std::strchr(part, '.');
        *dot = 0;
        const char* param = dot + 1;
        double* value = nullptr;
        bool reciprocal = false;
        int found = CompileCircuit(ctx).FindModelParameter(part, param, ctx->scope, &value, &reciprocal);
        if (found == 0 && value) {
            // The stored value is the inverse of the one asked for, so a stored 0.25 is read as
            // (1.0/0.25) = 4. The parentheses keep the division together when an operator such as
            // a power or another division stands next to it.
            if (reciprocal) {
                if ((r = AddOpenParen(ctx))) return r;
                LastLexeme(ctx)->argCount = 1;
                if ((r = AddConstantLexeme(ctx, 1.0, "1.0"))) return r;
                LastLexeme(ctx)->argCount = 1;
                if ((r = AddLexeme(ctx, kTokGeneratedDivide, 11, "/"))) return r;
                LastLexeme(ctx)->argCount = 1;
                if ((r = AddPointerLexeme(ctx, value, word))) return r;
                LastLexeme(ctx)->argCount = 1;
                if ((r = AddCloseParen(ctx))) return r;
                LastLexeme(ctx)->argCount = 1;
            } else {
                if ((r = AddPointerLexeme(ctx, value, word))) return r;
            }
            return ep_Narrow(p, kDomainAnalog);
        }
        // Result 2 is reported with the parameter's name alone. Other failures fall through to the
        // free caller slot and then to the message with the whole word.
        if (found == 2) return ReportCompileError(ctx, 10402, param, p->Source());
    }
    char shown[kParserNameSize];
    CopyTextBounded(shown, word, sizeof shown);
    // A quote on its own says little, so the character after it is added to the message.
    if (std::strcmp(word, "'") == 0 && wordEnd < p->length) {
        shown[1] = p->text[wordEnd];
        shown[2] = 0;
    }
    // The last resort is a free caller slot. It is not offered where a node or digital name is
    // expected, so that a misspelled node does not silently turn into a variable.
    if (!(F & (kArgNodeName | kArgDigital1)) && ctx->callerVarSlots && BindCallerSlot(p, word)) return 0;
    return ReportCompileError(ctx, 10402, shown, p->Source());
}

// Reads a number with its exponent, scale suffix and unit letters, and also a factorial mark
// behind it. The position is moved only after the number has proved legal.
int ep_AppendNumber(ExprParser* p) {
    ExprCompiler* ctx = p->ctx;
    ArgumentFrame& frame = p->Frame();
    const uint32_t F = frame.argFlags;
    const char* t = p->text;
    int start = p->pos;
    int pos = start;
    bool illegal = false;
    int dots = 0;
    while (pos < p->length && ep_IsNumberChar(t[pos])) {
        if (t[pos] == '.') ++dots;
        ++pos;
    }
    if (dots > 1) illegal = true;
    bool hasExponent = false;
    bool hasLetters = false;
    int exponent = 0;
    if (pos < p->length && t[pos] == 'E') {
        hasExponent = true;
        ++pos;
        if (pos < p->length && (t[pos] == '+' || t[pos] == '-')) ++pos;
        int digits = 0;
        while (pos < p->length && ep_IsDigit(t[pos])) {
            // The growth stops once 100000 is reached, so a long row of digits cannot overflow the
            // integer; the test against 300 further down rejects such an exponent anyway.
            if (exponent < 100000) exponent = exponent * 10 + (t[pos] - '0');
            ++digits;
            ++pos;
        }
        if (!digits) illegal = true;
    }
    if (!hasExponent && pos < p->length && IsSuffixLetter(t[pos])) {
        hasLetters = true;
        // MEG has to be tested before the single letter, or its M would be taken as a suffix of
        // its own. Digits after the suffix, as in 4K7, still belong to the number, and so do unit
        // letters such as the F in 10PF.
        pos += std::strncmp(t + pos, "MEG", 3) == 0 ? 3 : 1;
        while (pos < p->length && ep_IsDigit(t[pos])) ++pos;
    }
    while (pos < p->length && (ep_IsLetter(t[pos]) || t[pos] == '_')) {
        hasLetters = true;
        ++pos;
    }
    char number[kParserNameSize];
    // In a start-value argument the minus is part of the number and the digits are copied behind
    // it. Otherwise the copy starts at index 0 and overwrites the minus written below.
    int signOffset = (p->pendingSign < 0 && (F & kArgStartValue)) ? 1 : 0;
    number[0] = '-';
    ep_CopyRun(number + signOffset, sizeof number - 1, t, start, pos);
    // The sign of the exponent is not considered, so 1E-300 is refused as well as 1E300.
    if (exponent >= 300) illegal = true;
    // The value is read from the whole text, not from the part the lexeme
    // keeps, so that a number too long for it is out of range like any other.
    double value = 0.0;
    if (!illegal) {
        std::string whole(signOffset ? 1 : 0, '-');
        whole.append(t + start, static_cast<size_t>(pos - start));
        int error = 0;
        value = hasLetters ? ParseNumber(whole.c_str(), &error) : std::strtod(whole.c_str(), nullptr);
        if (error || !NumberInRange(value)) illegal = true;
    }
    if (illegal) return ReportCompileError(ctx, 10404, number + signOffset, p->Source());
    p->pos = pos;

    // A mark followed by an equals sign is the comparison, so "3!=2" compares, while "3!" is a
    // factorial and is stored as a function call around the number.
    bool factorial = pos < p->length && t[pos] == '!' && !(pos + 1 < p->length && t[pos + 1] == '=');
    int r = 0;
    if (factorial) {
        if ((r = AddLexeme(ctx, kTokFact, kLexFunction, "!"))) return r;
        if ((r = AddOpenParen(ctx))) return r;
    }
    if (p->pendingSign < 0 && !signOffset) {
        if ((r = AddLexeme(ctx, kTokUnaryMinus, kLexUnary, "-"))) return r;
    }
    // Cleared once used, so that the sign does not act on the next operand too.
    p->pendingSign = 1;
    if (frame.functionCode == kTokDigitalDelay && p->level > 0) {
        if ((r = AddLexeme(ctx, kOperandDelayConstant, kLexOperand, number))) return r;
        LastLexeme(ctx)->value.value = value;
    } else {
        if ((r = AddConstantLexeme(ctx, value, number))) return r;
    }
    if (factorial) {
        if ((r = AddCloseParen(ctx))) return r;
        p->pos = pos + 1;
    }
    return ep_Narrow(p, kDomainAnalog);
}

// An argument written as a constant text (digital DELAY, second argument of
// the CHANGED family).
int ep_ConstantArgument(ExprParser* p) {
    // The buffer has the 92 bytes that ParseConstantArgument may write. The main loop finds the
    // comma or parenthesis behind the argument still unread.
    double value = 0.0;
    char text[92];
    int pos = p->pos;
    int r = ParseConstantArgument(p, &pos, &value, text);
    if (r) return r;
    p->pos = pos;
    bool delay = p->Frame().functionCode == kTokDigitalDelay;
    if ((r = AddLexeme(p->ctx, delay ? kOperandDelayConstant : kOperandConstant, kLexOperand, text))) return r;
    LastLexeme(p->ctx)->value.value = value;
    p->operandExpected = false;
    return 0;
}

// Whether a lone argument names a part the quantity can be taken of, to be
// read as that part even where a node has the same name. Classic decks name a
// supply and its node alike (VDD VDD 0 5): I(VDD) is the source's current and
// R(RL) the resistance of RL whatever the nodes are called, as a current,
// charge or resistance of a single node means nothing. V(name) stays the
// node's voltage, and two arguments are always nodes.
bool ep_PartNamedLikeNode(ExprParser* p, const char* name, int end) {
    const ArgumentFrame& frame = p->Frame();
    if (!(frame.argFlags & kArgPartName) || frame.argIndex != 0) return false;
    const int next = ep_SkipBlanks(p, end);
    if (next >= p->length || p->text[next] != ')') return false;
    const ExprSymbol* row = SymbolRow(frame.row);
    if (!row || !ep_IsQuantityCode(row->code) || row->code == kTokVoltage) return false;
    return CompileCircuit(p->ctx).PartMatchesMask(name, p->ctx->scope, row->deviceMask);
}

// Step 1 of the main loop: a node or part name argument. Returns 1 when it
// consumed the name.
int ep_NodeOrPartName(ExprParser* p, int* r) {
    ExprCompiler* ctx = p->ctx;
    ArgumentFrame& frame = p->Frame();
    const uint32_t F = frame.argFlags;
    int start = p->pos;
    int pos = start;
    while (pos < p->length && ep_IsNodeNameChar(p->text[pos])) ++pos;
    // Before the function's own parenthesis is read the frame is already active; the '(' is no
    // name character, so 0 is returned and the main loop handles the parenthesis.
    if (pos == start) return 0;
    char name[kParserNameSize];
    ep_CopyRun(name, sizeof name, p->text, start, pos);
    const char* function = ep_FunctionName(p);
    if ((F & (kArgNodeName | kArgDigital1)) && !ep_PartNamedLikeNode(p, name, pos)) {
        int node = CompileCircuit(ctx).FindNodeNumber(name, ctx->scope, frame.nodeKind);
        // A name that is no node is not yet an error: as a first argument it may still be a part.
        if (node >= 0) {
            int count = CompileCircuit(ctx).NodeCount(frame.nodeKind);
            if (node > count) {
                *r = ReportCompileError(ctx, 10408, name, p->Source());
                return 1;
            }
            if ((*r = AddLexeme(ctx, kOperandDouble, kLexOperand, nullptr))) return 1;
            ExprLexeme* lexeme = LastLexeme(ctx);
            ep_SetNodeOperand(p, lexeme, node, frame.nodeKind);
            lexeme->text.Format("%s(%s)", function, name);
            // The first two node arguments are noted for ep_CloseQuantity, which runs only after
            // the whole call has been read.
            if (frame.argIndex == 0 || frame.argIndex == 1) {
                p->nodes[frame.argIndex] = node;
                std::snprintf(p->nodeTexts[frame.argIndex], sizeof p->nodeTexts[0], "%d", node);
            }
            p->pos = pos;
            p->operandExpected = false;
            return 1;
        }
    }
    // The name is accepted here without asking the circuit; whether such a part exists is settled
    // by the binding at the closing parenthesis. Until then the null pointer marks the lexeme as a
    // part.
    if ((F & kArgPartName) && frame.argIndex == 0) {
        if ((*r = AddLexeme(ctx, kOperandDouble, kLexOperand, nullptr))) return 1;
        ExprLexeme* lexeme = LastLexeme(ctx);
        lexeme->value.doublePtr = nullptr;
        lexeme->text.Format("%s(%s)", function, name);
        CopyTextBounded(p->partName, name, sizeof p->partName);
        p->partNameSet = true;
        p->pos = pos;
        p->operandExpected = false;
        return 1;
    }
    return 0;
}

int ep_Comma(ExprParser* p) {
    ExprCompiler* ctx = p->ctx;
    ArgumentFrame& frame = p->Frame();
    const ExprSymbol* row = SymbolRow(frame.row);
    ++frame.argIndex;
    // argIndex has just been raised, so argIndex + 1 is the number of the argument about to begin:
    // with a maximum of 2 the second comma gives 3 and is refused.
    if (row && frame.argIndex + 1 > row->maxArgs) return ReportCompileError(ctx, 10420, ep_FunctionName(p));
    p->operandExpected = true;
    int r = 0;
    // Between two nodes the comma turns into a subtraction, which needs a real node on its left. A
    // part name there is refused with error 10408.
    if (frame.argFlags & kArgTwoNodes) {
        ExprLexeme* last = LastLexeme(ctx);
        if (!IsNodeLexeme(last)) {
            const char* shown = last && last->text.text() ? last->text.text() : "";
            return ReportCompileError(ctx, 10408, shown, p->Source());
        }
        if ((r = AddLexeme(ctx, kTokMinus, 10, "-"))) return r;
        ++p->pos;
        return 0;
    }
    if ((r = AddLexeme(ctx, kTokComma, kLexComma, ","))) return r;
    ++p->pos;
    return ApplyCommaRules(p);
}

int ep_CloseParen(ExprParser* p) {
    ExprCompiler* ctx = p->ctx;
    ArgumentFrame& frame = p->Frame();
    --p->depth;
    int r = AddCloseParen(ctx);
    if (r) return r;
    ++p->pos;
    // depth is already lowered, so depth + 1 is the level of the parenthesis just closed; only the
    // function's own one ends the call. The count check comes first, then the closing rules, then
    // the device binding, and the level drops last because all three work on this frame.
    if (p->level > 0 && (frame.argFlags & kArgFunctionLike) && frame.parenLevel == p->depth + 1) {
        int count = frame.argIndex + 1;
        if ((r = CheckArgumentCount(p, count, SymbolRow(frame.row), ')'))) return r;
        if ((r = ApplyClosingRules(p, count))) return r;
        if ((r = ep_CloseQuantity(p, count))) return r;
        --p->level;
    }
    // A sign after a closing parenthesis is a binary operator, as in "(A)-2".
    p->operandExpected = false;
    return 0;
}

int ep_OpenParen(ExprParser* p) {
    ExprCompiler* ctx = p->ctx;
    ++p->depth;
    int r = AddOpenParen(ctx);
    if (r) return r;
    ++p->pos;
    p->operandExpected = true;
    ArgumentFrame& frame = p->Frame();
    // Only the function's own first parenthesis passes this test, so the opening rules run once
    // per call and not for grouping parentheses inside it.
    if (p->level > 0 && frame.openLexeme < 0 && frame.parenLevel == p->depth) {
        frame.openLexeme = ctx->lexemeCount;
        if ((r = ApplyOpeningRules(p))) return r;
    }
    // The frame is fetched again because ApplyOpeningRules receives the whole parser and the test
    // must see the state it leaves behind.
    ArgumentFrame& now = p->Frame();
    if (p->level > 0 && !(now.argFlags & kArgFunctionLike) && now.parenLevel < p->depth)
        return ReportCompileError(ctx, 10418, ep_FunctionName(p));
    return 0;
}

}  // namespace

// ---- the parser ---------------------------------------------------------------------

int ParseExpression(ExprCompiler* ctx) {
    BuildSymbolLetterIndex();
    CompiledExpression* target = ctx->target;
    const char* source = ctx->text ? ctx->text : "";

    auto* p = static_cast<ExprParser*>(MemAllocZero(sizeof(ExprParser)));
    if (!p) return ReportCompileErrorNoText(ctx, kResultNoMemory);
    p->ctx = ctx;
    size_t length = std::strlen(source);
    // Strictly less, so that the closing zero fits into the local buffer too.
    if (length < kParserLocalText) {
        p->text = p->localText;
    } else {
        p->heapText = static_cast<char*>(MemAlloc(length + 1));
        if (!p->heapText) {
            MemFree(p);
            return ReportCompileErrorNoText(ctx, kResultNoMemory);
        }
        p->text = p->heapText;
    }
    std::memcpy(p->text, source, length + 1);
    for (char* c = p->text; *c; ++c) {
        // Braces are read as parentheses. The replacement is one character for one, so the length
        // stays valid, and the original text remains untouched for messages.
        if (*c == '{')
            *c = '(';
        else if (*c == '}')
            *c = ')';
        else
            *c = UpperChar(*c);
    }
    p->length = static_cast<int>(length);
    p->pos = ep_SkipBlanks(p, 0);
    p->pendingSign = 1;
    p->nodes[0] = p->nodes[1] = -1;

    // Comes after the change to upper case, which its text search needs, and before the first
    // lexeme that could point at a slot.
    int result = AllocateIndexSlots(ctx, p->text);
    bool conflict = false;
    if (!result) {
        // The count starts at -1, so after each append it is the index of the newest lexeme;
        // openLexeme and funcLexeme store it in that sense.
        SetLexemeCount(ctx, -1);
        // The expression as a whole is treated like an argument at level 0: the caller's symbol
        // mask says what it may contain, and row -1 says that no function surrounds it.
        p->frames[0].argFlags = static_cast<uint32_t>(ctx->symbolMask);
        p->frames[0].row = -1;
        p->frames[0].openLexeme = -1;
        p->frames[0].funcLexeme = -1;
        target->outerUnits[0] = target->outerUnits[1] = 0;
        target->flags = target->flags2 = 0;
        target->domain = 0;
        target->historyDepth = 0;
        p->operandExpected = true;

        p->pos = ep_SkipBlanks(p, p->pos);
        if (p->pos >= p->length) {
            result = ReportCompileError(ctx, 10410, source);
        } else if (p->text[p->pos] == '+') {
            p->text[p->pos] = ' ';
        }
    }

    // Ends at an error, at the end of the text, or at a domain conflict, which sets p->result and
    // leaves result at 0. The order of the steps matters, since one character can open several
    // kinds of lexeme.
    while (!result && !p->result) {
        p->pos = ep_SkipBlanks(p, p->pos);
        if (p->pos >= p->length) break;
        ArgumentFrame& frame = p->Frame();
        const uint32_t F = frame.argFlags;
        const char c = p->text[p->pos];

        // 1. A node or part name argument.
        if (F & (kArgNodeName | kArgPartName)) {
            // Tried before signs and numbers, because a node name may begin with a digit or a
            // sign: in this position 3 is a node and not the number three.
            if (ep_NodeOrPartName(p, &result)) continue;
        }
        // 2. A sign in operand position.
        if (p->operandExpected && (F & (kArgStartValue | kArgNumberOnly | kArgExpression))) {
            if (c == '+' || c == '-') {
                // The sign is only noted here. A number may take it into its own text; in front of
                // anything else it becomes a unary minus after the number step.
                if (c == '-') p->pendingSign = -p->pendingSign;
                p->pos = ep_SkipBlanks(p, p->pos + 1);
                // Signs are collapsed before a compile; a second one is an operator.
            }
            p->operandExpected = false;
            if (p->pos >= p->length) {
                if (p->pendingSign < 0) result = AddLexeme(ctx, kTokUnaryMinus, kLexUnary, "-");
                break;
            }
        }
        const char d = p->text[p->pos];
        // 3. A number.
        if ((F & (kArgStartValue | kArgExpression)) && ep_IsNumberChar(d)) {
            result = ep_AppendNumber(p);
            continue;
        }
        if (p->pendingSign < 0) {
            p->pendingSign = 1;
            if ((result = AddLexeme(ctx, kTokUnaryMinus, kLexUnary, "-"))) break;
        }
        p->pendingSign = 1;
        // 4. A digital level literal.
        if ((F & kArgDigitalLevel) && d == '\'' && p->pos + 1 < p->length && ep_IsLevelLetter(p->text[p->pos + 1])) {
            char text[3] = {'\'', p->text[p->pos + 1], 0};
            int code = (F & kArgTwoState) ? kOperandLevel2 : kOperandLevel5;
            if ((result = AddLexeme(ctx, code, kLexOperand, text))) break;
            LastLexeme(ctx)->value.index = DigitalStateIndex(text[1]);
            target->flags |= kExprFlagDigitalLevel;
            ep_Narrow(p, kDomainTwoState | kDomainFiveState);
            // A literal is the quote and one letter, for example '1, with no closing quote.
            p->pos += 2;
            continue;
        }
        // 5. A comma between arguments.
        if (d == ',' && p->level > 0 && (F & kArgFunctionLike)) {
            result = ep_Comma(p);
            // The comma rules may have changed what the new argument accepts, so the flags are
            // read from the frame again and not from F.
            if (!result && (p->Frame().argFlags & kArgConstantText)) result = ep_ConstantArgument(p);
            continue;
        }
        // 6. Parentheses.
        if (d == '(' || d == ')') {
            // Inside a node or part argument no grouping is allowed. The function's own
            // parentheses pass, as the depth is then not greater than its parenLevel.
            if ((F & (kArgNodeName | kArgPartName | kArgTwoNodes)) && p->level > 0 && frame.parenLevel < p->depth) {
                result = ReportCompileError(ctx, 10418, ep_FunctionName(p));
                break;
            }
            if (d == ')') {
                result = ep_CloseParen(p);
            } else {
                result = ep_OpenParen(p);
                if (!result && p->level > 0 && p->Frame().parenLevel == p->depth &&
                    (p->Frame().argFlags & kArgConstantText) && p->pos < p->length && p->text[p->pos] != ')')
                    result = ep_ConstantArgument(p);
            }
            continue;
        }
        // 7. An operator or a name.
        int start = p->pos;
        // At least one character is always taken, so the loop moves on even at one that fits no
        // class; ep_BindWord then reports it as unknown.
        int end = start + 1;
        if (ep_IsOperatorChar(d)) {
            // Two stars form one operator; the other characters of this class are read singly,
            // while comparison characters are taken as a run, such as "<=".
            if (d == '*' && end < p->length && p->text[end] == '*') ++end;
        } else if (ep_IsCompareChar(d)) {
            while (end < p->length && ep_IsCompareChar(p->text[end])) ++end;
        } else if ((F & (kArgNodeName | kArgDigitalLevel | kArgTwoState | kArgDigital1)) && !(F & kArgExpression) &&
                   ep_IsDigitalNameChar(d)) {
            while (end < p->length && ep_IsDigitalNameChar(p->text[end])) ++end;
        } else if (ep_IsLetter(d) || d == '_') {
            while (end < p->length && ep_IsIdentChar(p->text[end])) ++end;
        }
        char word[kParserNameSize];
        ep_CopyRun(word, sizeof word, p->text, start, end);
        p->pos = end;
        // Must be cleared before the binding, because ep_BindRow sets it again when the word is an
        // operator.
        p->operandExpected = false;
        result = ep_BindWord(p, word, end);
    }

    if (p->result == -1) conflict = true;
    // Skipped after an error, so that the domain message does not follow a more precise one.
    if (!result) {
        uint32_t domain = target->domain;
        // Two-state values may appear among five-state ones; a conflict met
        // while reading is reported whatever the pair, so that no text is
        // ever cut short without a message.
        if (!conflict && (domain & kDomainTwoState) && (domain & kDomainFiveState)) domain &= ~kDomainTwoState;
        if (conflict || ep_CountBits(domain) > 1) {
            char list[200] = "";
            for (const DomainName& n : kDomainNames) {
                if (domain & n.bit) std::strncat(list, n.text, sizeof list - std::strlen(list) - 1);
            }
            result = ReportCompileError(ctx, 10429, list);
        }
        target->domain = domain;
    }
    // A lexeme with code 0 closes the array.
    if (!result) result = AddLexeme(ctx, 0, 0, "");
    if (!result) {
        // The outermost level with units wins. Frames keep their contents after a call is closed,
        // so if level 0 has none the function calls below it are asked in turn.
        for (int l = 0; l <= p->deepest && l < kArgumentFrameCount; ++l) {
            if (p->frames[l].unitWords[0] || p->frames[l].unitWords[1]) {
                target->outerUnits[0] = p->frames[l].unitWords[0];
                target->outerUnits[1] = p->frames[l].unitWords[1];
                break;
            }
        }
        // These codes are exchanged only now because the rules applied while reading, such as the
        // additional parenthesis for the derivative in ep_BindRow, depend on the original ones.
        // The closing lexeme is not visited.
        for (int i = 0; i < ctx->lexemeCount; ++i) {
            ExprLexeme& lexeme = ctx->lexemes[i];
            if (lexeme.code == kTokSdt || lexeme.code == kTokSdFunction)
                lexeme.code = kTokSum;
            else if (lexeme.code == kTokDdt || lexeme.code == kTokDd)
                lexeme.code = kTokDel;
        }
    }
    MemFree(p->heapText);
    MemFree(p);
    return result;
}

// Settles a quantity when there is no device layer. A voltage of nodes returns 0, since its node
// lexemes are complete already. Everything else is an error: 10412 for a part, 10413 for two nodes
// other than in a power or energy, and 10416 for the remaining cases.
int BindQuantityWithoutDevices(ExprCompiler* ctx, const DeviceQuantityCall& call) {
    const char* name = call.row->name;
    int code = call.row->code;
    bool partArgument = call.partName != nullptr;
    if (code == kTokVoltage && !partArgument) return 0;
    if (partArgument) return ReportCompileError(ctx, 10412, call.partName, name);
    if (call.argCount >= 2 && call.nodes[1] >= 0 && code != kTokPower && code != kTokEnergy)
        return ReportCompileError(ctx, 10413, call.nodeTexts[0], call.nodeTexts[1]);
    return ReportCompileError(ctx, 10416, name, call.nodeTexts[0] ? call.nodeTexts[0] : "");
}
