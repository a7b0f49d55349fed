/*
 * Rewrites the tail of the compiler's lexeme array so that a device quantity call turns into
 * operands bound to pointers or solution indexes. Every append returns a code, and a non-zero one
 * ends the sequence early; the operand's value is filled in through LastLexeme only after its
 * append succeeded. SetVoltageDifferenceLexemes first removes the whole call, while
 * SetDeviceOperandLexemes keeps the function and its '('. Removal runs to the end of the array, so
 * anything standing after the call goes with it.
 */
#include "expr/quantity.h"

#include <cstdio>

#include "core/analysiskind.h"
#include "expr/compiler_internal.h"
#include "expr/runstate.h"
#include "expr/symbols.h"

namespace {

// What a set-up trial compile binds node operands to: its tokens are thrown
// away, so any slot will do, but never an address outside the solution.
double eq_scratchSlot = 0.0;

int eq_AppendOperand(ExprCompiler* ctx, int code, const char* text) { return AddLexeme(ctx, code, kLexOperand, text); }

}  // namespace

void RemoveQuantityCall(ExprCompiler* ctx, const DeviceQuantityCall& call) {
    // lexemeCount serves as the index of the last lexeme, so the loop below drops lexemes from the
    // back until the one at first is gone too. With the '(' at 5 and its function lexeme at 4,
    // first becomes 4.
    int first = call.firstLexeme;
    // Quantities that do not take two nodes keep their function lexeme in
    // front of the '(' (VBE, IB, PD ...); it goes with the call.
    if (call.row && !(call.row->kindFlags & kArgTwoNodes) && first > 0) {
        const ExprLexeme& before = ctx->lexemes[first - 1];
        // Code and class must both match, because a lexeme in front that belongs to the
        // surrounding expression has to stay.
        if (before.code == call.row->code && before.cls == kLexFunction) --first;
    }
    if (first < 0) return;
    while (ctx->lexemeCount >= first) RemoveLexemeAt(ctx, ctx->lexemeCount);
}

int AppendQuantityOpen(ExprCompiler* ctx) { return AddOpenParen(ctx); }
int AppendQuantityClose(ExprCompiler* ctx) { return AddCloseParen(ctx); }
int AppendQuantityMinus(ExprCompiler* ctx) { return AddLexeme(ctx, kTokMinus, 10, "-"); }
int AppendQuantityDivide(ExprCompiler* ctx) { return AddLexeme(ctx, kTokDivide, 11, "/"); }

int AppendQuantityUnaryMinus(ExprCompiler* ctx) {
    int r = AddLexeme(ctx, kTokUnaryMinus, kLexUnary, "-");
    if (!r) LastLexeme(ctx)->argCount = 1;
    return r;
}

int AppendUnknownOperand(ExprCompiler* ctx, int unknown, const char* text) {
    // In AC the operand keeps the unknown's number rather than an address, so it does not depend
    // on where a solution vector lies.
    if (CurrentRunState().solver.AnalysisKind == kAnalysisAc) {
        int r = eq_AppendOperand(ctx, kOperandComplexNode, text);
        if (!r) LastLexeme(ctx)->value.index = unknown;
        return r;
    }
    int r = eq_AppendOperand(ctx, kOperandDouble, text);
    if (r) return r;
    double* slot = &eq_scratchSlot;
    // The address is fixed in the lexeme, so the number is checked first: with realCount 8,
    // unknown 7 gets its own slot, while 8 or -1 falls back to the scratch slot.
    if (ctx->setupPass != 1 && CurrentRunState().solver.RealSolution && unknown >= 0 && unknown < CurrentRunState().solver.realCount)
        slot = CurrentRunState().solver.RealSolution + unknown;
    LastLexeme(ctx)->value.doublePtr = slot;
    return 0;
}

int AppendFieldOperand(ExprCompiler* ctx, double* field, const char* text) {
    int r = eq_AppendOperand(ctx, kOperandDouble, text);
    if (!r) LastLexeme(ctx)->value.doublePtr = field;
    return r;
}

int AppendComplexFieldOperand(ExprCompiler* ctx, ComplexNumber* field, const char* text) {
    int r = eq_AppendOperand(ctx, kOperandComplex, text);
    if (!r) LastLexeme(ctx)->value.complexPtr = field;
    return r;
}

namespace {

// This pair of overloads lets the template below choose the operand code from the pointer type of
// the power.
int eq_AppendPowerOperand(ExprCompiler* ctx, double* power, const char* text) {
    return AppendFieldOperand(ctx, power, text);
}
int eq_AppendPowerOperand(ExprCompiler* ctx, ComplexNumber* power, const char* text) {
    return AppendComplexFieldOperand(ctx, power, text);
}

template <class Power>
int eq_AppendRunningIntegral(ExprCompiler* ctx, Power* power, const char* text) {
    // Has to wrap each append directly, since LastLexeme means another lexeme as soon as the next
    // one is added.
    auto counted = [ctx](int r) {
        if (!r) LastLexeme(ctx)->argCount = 1;
        return r;
    };
    int r = counted(AddLexeme(ctx, kTokSum, kLexFunction, "SUM"));
    if (!r) r = counted(AddOpenParen(ctx));
    if (!r) r = counted(eq_AppendPowerOperand(ctx, power, text));
    if (!r) r = counted(AddLexeme(ctx, kTokComma, kLexComma, ","));
    if (!r) r = counted(AddIndependentVariableLexeme(ctx, true));
    if (!r) r = counted(AddLexeme(ctx, kTokComma, kLexComma, ","));
    if (!r) r = counted(AddStartValueLexeme(ctx));
    if (!r) r = counted(AddCloseParen(ctx));
    // Raised only once all eight lexemes are in place; a failure part way leaves the target's
    // flags as they were.
    if (!r) ctx->target->flags |= kExprFlagRunningIntegral;
    return r;
}

}  // namespace

int AppendRunningIntegral(ExprCompiler* ctx, ComplexNumber* power, const char* text) {
    return eq_AppendRunningIntegral(ctx, power, text);
}

int AppendRunningIntegral(ExprCompiler* ctx, double* power, const char* text) {
    return eq_AppendRunningIntegral(ctx, power, text);
}

int SetDeviceOperandLexemes(ExprCompiler* ctx, const DeviceQuantityCall& call, void* record, const char* text) {
    const int open = call.firstLexeme;
    // Needs a lexeme in front of the '(' and the '(' still in the array; otherwise nothing is
    // changed and 0 is returned.
    if (open < 1 || open > ctx->lexemeCount) return 0;
    // The function keeps its place in front of the '('; whatever the call
    // named the device by (a part name, two nodes) is one operand now.
    ExprLexeme& function = ctx->lexemes[open - 1];
    if (function.cls == kLexFunction) function.argCount = 1;
    while (ctx->lexemeCount > open) RemoveLexemeAt(ctx, ctx->lexemeCount);
    int r = eq_AppendOperand(ctx, kOperandDevice, text);
    if (!r) LastLexeme(ctx)->value.pointer = record;
    if (!r) r = AddCloseParen(ctx);
    return r;
}

// Nodes 3 and 4 give five lexemes: '(' V(3) '-' V(4) ')'. The parentheses keep the difference one
// unit inside the surrounding expression, as in 2*(V(3)-V(4)).
int SetVoltageDifferenceLexemes(ExprCompiler* ctx, const DeviceQuantityCall& call, int nodeA, const char* nameA,
                                int nodeB, const char* nameB) {
    char text[300];
    RemoveQuantityCall(ctx, call);
    int r = AppendQuantityOpen(ctx);
    // An overlong name is cut to fit the buffer, and a null name gives "V()".
    std::snprintf(text, sizeof text, "V(%s)", nameA ? nameA : "");
    if (!r) r = AppendUnknownOperand(ctx, nodeA, text);
    if (!r && nodeB >= 0) {
        std::snprintf(text, sizeof text, "V(%s)", nameB ? nameB : "");
        r = AppendQuantityMinus(ctx);
        if (!r) r = AppendUnknownOperand(ctx, nodeB, text);
    }
    if (!r) r = AppendQuantityClose(ctx);
    return r;
}
