/*
 * Differentiates an expression symbolically: its postfix token list becomes a tree, the tree is
 * derived rule by rule, and the result is written back as postfix tokens or printed as infix text.
 * Differentiator owns the tree, whose nodes point into the source tokens, so the source must stay
 * alive and unchanged until writing or printing ends. The variable is matched by an identity
 * number taken from its operand, not by name. SymbolicDerivatives and DifferentiateCompiled take
 * the token route and then fold constants; DifferentiateExpression compiles a text itself and
 * prints the derivative unfolded.
 */
#include "expr/derivative.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "core/dialect.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/compiler_internal.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"

namespace {

// Reported when DER's body holds something without a derivative.
constexpr int kMsgNoDerivative = 10448;

// Bounds that keep a pathological text from exhausting the stack or memory:
// the tree walks recurse once per nesting level, and a derivative written out
// repeats shared operands.
constexpr int kDvMaxSourceTokens = 4000;
constexpr size_t kDvMaxNodes = 2000000;
// Limits the token route and is tested against the size of the finished derivative before writing
// starts. The text route is bounded by kDvMaxText instead.
constexpr uint64_t kDvMaxWrittenTokens = 200000;
constexpr size_t kDvMaxText = 65536;

// A body is an index left on the stack for a following DER to consume. An opaque node stands for a
// run of source tokens that is copied verbatim, and its derivative is taken as 0.
enum dv_Kind { kDvConstant, kDvVariable, kDvBody, kDvUnary, kDvBinary, kDvOpaque };

// One node of the expression tree. Nodes are shared where a rule uses an
// operand twice; they are never changed once built.
struct dv_Node {
    int kind = kDvConstant;
    int code = 0;
    // The number of a constant; for a kDvBody node, the index into the owner's bodies.
    double value = 0.0;
    uintptr_t identity = 0;            // variables
    const ExprToken* token = nullptr;  // source token (variables, operators, opaque end)
    const ExprToken* first = nullptr;  // first source token of the subtree; null when not copyable
    dv_Node* child[3] = {nullptr, nullptr, nullptr};
    int childCount = 0;
    bool callForm = false;  // binary written NAME(a,b)
    uint64_t size = 1;      // tokens when written out (saturating)
    // Cached result of Derive. It belongs to the one variable of the owning Differentiator, so a
    // tree cannot be reused for a second variable.
    dv_Node* derivative = nullptr;
};

// The operand kinds that can be differentiated by. Some identify themselves by a pointer and
// others by an index, so a code added here also needs a case in DerivativeVariableIdentity if its
// operand holds no pointer.
bool dv_IsVariableCode(int code) {
    return code == kOperandDouble || code == kOperandRunValue || code == kOperandComplex || code == kOperandDevice ||
           code == kOperandInt || code == kOperandComplexNode;
}

const char* dv_TokenText(const ExprToken* t) { return t && t->text.text() ? t->text.text() : ""; }

bool dv_IsPowerText(const char* text) { return std::strcmp(text, "^") == 0 || std::strncmp(text, "**", 2) == 0; }

// Tests two ranges of token codes, so it depends on the comparison codes staying contiguous and in
// order where they are declared.
bool dv_IsComparison(int code) {
    return (code >= kTokLess && code <= kTokEqual) || (code >= kTokLessPlain && code <= kTokLessEqualPlain);
}

// Codes whose tokens read state or storage of their own expression, and so
// cannot be carried into another one.
bool dv_ReadsOwnStorage(int code) {
    if (code == kTokStateCell || code == kTokPerformanceArg || code == kTokCurveReference || code == kTokLast ||
        code == kTokDelay || code == kTokProd || code == kTokIndexVariable)
        return true;
    const ExprSymbol* row = code >= 0 && code < kTokenCodeCount ? SymbolForCode(code) : nullptr;
    // Functions that keep state cells are caught through their symbol row, so they need no entry
    // in the list above. The range test keeps operand codes outside the table from being looked
    // up.
    return row && row->stateCells > 0;
}

// The two ranges depend on the order of the token codes: a code inserted between their ends is
// refused as well.
bool dv_WithoutDerivative(int code) {
    return code == kTokSeries || code == kTokTable || (code >= kTokRiseTime && code <= kTokPhaseMargin) ||
           (code >= kTokJ0 && code <= kTokYn);
}

// Sizes count shared operands once per use, so they can grow exponentially while the node count
// stays small. The expansion of LIMIT uses its first operand five times; ten nested ones give
// about 5^10, or 9.8 million, copies. Capping each sum at 2^50 means two capped sizes can be added
// without wrapping past the limit check.
uint64_t dv_AddSize(uint64_t a, uint64_t b) {
    const uint64_t sum = a + b;
    return sum > (uint64_t{1} << 50) ? (uint64_t{1} << 50) : sum;
}

// Holds one differentiation from tree to output, for a single variable. The order is BuildTree,
// Derive, then Write or Print; the nodes die with this object. The threshold matters just for IF
// in the kSpiceDialect3 dialect.
class Differentiator {
public:
    Differentiator(uintptr_t variable, int dialect, double threshold)
        : variable_(variable), dialect_(dialect), threshold_(threshold) {}

    // Callers test this before looking at a null tree or derivative: null with error still 0 means
    // the source cannot be differentiated, not that memory ran out.
    int error = 0;                       // 15002
    const ExprToken* refused = nullptr;  // the token the tree could not take

    // Builds the tree of an expression's token list; null when it cannot.
    dv_Node* BuildTree(const CompiledExpression* owner, int depth);
    dv_Node* Derive(dv_Node* n);
    // Writes the subtree as tokens: false when memory runs out.
    bool Write(const dv_Node* n, CompiledExpression* out);
    void Print(const dv_Node* n, std::string* out);

private:
    dv_Node* New() {
        if (nodes_.size() >= kDvMaxNodes) {
            error = kResultNoMemory;
            return nullptr;
        }
        try {
            nodes_.emplace_back();
        } catch (const std::bad_alloc&) {
            error = kResultNoMemory;
            return nullptr;
        }
        return &nodes_.back();
    }
    dv_Node* Const(double v) {
        dv_Node* n = New();
        if (n) n->value = v;
        return n;
    }
    // A null first operand passes through as null, which lets the rules nest constructors without
    // testing each step. A null b, however, reads as a unary operation, so the binary helpers
    // below must reject a failed second operand themselves before calling.
    dv_Node* Op(int code, dv_Node* a, dv_Node* b = nullptr, bool callForm = false) {
        if (!a) return nullptr;
        dv_Node* n = New();
        if (!n) return nullptr;
        n->kind = b ? kDvBinary : kDvUnary;
        n->code = code;
        n->child[0] = a;
        n->child[1] = b;
        n->childCount = b ? 2 : 1;
        n->callForm = callForm;
        n->size = dv_AddSize(1, dv_AddSize(a->size, b ? b->size : 0));
        // In postfix order the run of a subtree begins where its first operand begins, but it can
        // be copied just when both operands come from the source list.
        n->first = a->first && (!b || b->first) ? a->first : nullptr;
        return n;
    }
    static bool IsConst(const dv_Node* n, double v) { return n && n->kind == kDvConstant && n->value == v; }

    // The simplifying constructors of the rules.
    dv_Node* Mul(dv_Node* a, dv_Node* b) {
        if (!a || !b) return nullptr;
        if (IsConst(a, 0.0) || IsConst(b, 0.0)) return Const(0.0);
        if (IsConst(a, 1.0)) return b;
        if (IsConst(b, 1.0)) return a;
        return Op(kTokMultiply, a, b);
    }
    dv_Node* Add(dv_Node* a, dv_Node* b) {
        if (!a || !b) return nullptr;
        if (IsConst(a, 0.0)) return b;
        if (IsConst(b, 0.0)) return a;
        return Op(kTokPlus, a, b);
    }
    dv_Node* Sub(dv_Node* a, dv_Node* b) {
        if (!a || !b) return nullptr;
        if (IsConst(b, 0.0)) return a;
        // 0 - b becomes a plain negation, which saves the constant and one operand.
        if (IsConst(a, 0.0)) return Op(kTokUnaryMinus, b);
        return Op(kTokMinus, a, b);
    }
    // A zero numerator stays zero, so that a quotient rule with a constant
    // denominator does not leave 0/v^2 behind.
    dv_Node* Div(dv_Node* a, dv_Node* b) {
        if (!a || !b) return nullptr;
        if (IsConst(a, 0.0)) return Const(0.0);
        if (IsConst(b, 1.0)) return a;
        return Op(kTokDivide, a, b);
    }
    dv_Node* Neg(dv_Node* a) { return a ? Op(kTokUnaryMinus, a) : nullptr; }
    // Powers are not simplified, so an exponent of 1 stays: the derivative of x^2 comes out as
    // 2*x^1.
    dv_Node* Pow(dv_Node* a, dv_Node* b) { return a && b ? Op(kTokPow, a, b) : nullptr; }
    dv_Node* Pow(dv_Node* a, double e) { return Pow(a, Const(e)); }
    dv_Node* Fn(int code, dv_Node* a) { return a ? Op(code, a) : nullptr; }
    dv_Node* Fn2(int code, dv_Node* a, dv_Node* b) { return a && b ? Op(code, a, b, true) : nullptr; }
    dv_Node* Cmp(int code, dv_Node* a, dv_Node* b) { return a && b ? Op(code, a, b) : nullptr; }

    dv_Node* DeriveUnary(dv_Node* n);
    dv_Node* DeriveBinary(dv_Node* n);
    dv_Node* FromToken(const ExprToken* t, std::vector<dv_Node*>& stack, const CompiledExpression* owner, int depth);
    // Hands out the top operands in source order: with a, b, c on the stack, a count of 2 gives
    // out[0] = b and out[1] = c. When too few are left it fails and leaves the stack alone. The
    // callers' arrays hold three, so count must not exceed 3.
    bool Pop(std::vector<dv_Node*>& stack, int count, dv_Node** out) {
        if (static_cast<int>(stack.size()) < count) return false;
        for (int i = 0; i < count; ++i)
            out[i] = stack[stack.size() - static_cast<size_t>(count) + static_cast<size_t>(i)];
        stack.resize(stack.size() - static_cast<size_t>(count));
        return true;
    }
    bool EmitToken(CompiledExpression* out, int code, const char* text, double value);

    uintptr_t variable_;
    int dialect_;
    double threshold_;
    // A deque, because emplace_back leaves the addresses of existing elements valid; the child and
    // derivative pointers would dangle if a vector regrew.
    std::deque<dv_Node> nodes_;
};

// Turns one postfix token into a node, taking its operands from the stack; the caller pushes the
// result. Null means the token cannot be represented, or that memory ran out when error is set.
dv_Node* Differentiator::FromToken(const ExprToken* t, std::vector<dv_Node*>& stack, const CompiledExpression* owner,
                                   int depth) {
    int code = t->code;
    dv_Node* args[3] = {nullptr, nullptr, nullptr};
    // DER inside the formula: its body already holds the derivative, and
    // stands in its place.
    if (code == kTokDer) {
        // The depth test stops DER bodies nested more than four deep, so a chain of bodies cannot
        // recurse without end.
        if (!Pop(stack, 1, args) || args[0]->kind != kDvBody || depth >= 4) return nullptr;
        const int index = static_cast<int>(args[0]->value);
        // The index comes from a token, so it is checked against the body list. A body with a
        // nonzero sharedCount is refused as well.
        if (index < 0 || index >= owner->bodyCount || !owner->bodies[index] || owner->bodies[index]->sharedCount)
            return nullptr;
        dv_Node* root = BuildTree(owner->bodies[index], depth + 1);
        if (!root) return nullptr;
        // Its tokens are not in this list: the subtree cannot be copied as a run.
        dv_Node* copy = New();
        if (!copy) return nullptr;
        *copy = *root;
        copy->first = nullptr;
        return copy;
    }
    if (dv_IsVariableCode(code)) {
        dv_Node* n = New();
        if (!n) return nullptr;
        n->kind = kDvVariable;
        n->code = code;
        n->identity = DerivativeVariableIdentity(t);
        n->token = n->first = t;
        return n;
    }
    if (code == kOperandConstant || code == kTokBody) {
        dv_Node* n = New();
        if (!n) return nullptr;
        n->kind = code == kTokBody ? kDvBody : kDvConstant;
        n->value = code == kTokBody ? static_cast<double>(t->operand.index) : t->operand.value;
        n->token = n->first = t;
        // The index has a meaning in its own expression alone, so a body must never be part of a
        // run copied elsewhere.
        if (code == kTokBody) n->first = nullptr;
        return n;
    }
    // Treated as an ordinary division so that the quotient rule applies. The node still points at
    // the original token, so Write copies that one back unchanged.
    if (code == kTokGeneratedDivide) code = kTokDivide;
    // The number of operands follows from the token's pushes and the symbol's maximum argument
    // count. The three prefix operators must be tested first, since the operator test after them
    // would give them two operands.
    const int maxArgs = GetSymbolMaxArgs(code);
    int arity = 0;
    bool opaque = false;
    if (code == kTokNot || code == kTokTilde || code == kTokUnaryMinus) {
        arity = 1;
    } else if (code == kTokBase) {
        arity = maxArgs >= 1 ? 1 : 0;
        opaque = true;
    } else if (IsOperatorCode(code) || (t->pushes == 0 && maxArgs == 2)) {
        arity = 2;
    } else if (t->pushes == 0 && maxArgs == 3) {
        arity = 3;
        // Three-operand functions other than IF and LIMIT have no rule here and are carried over
        // as they stand.
        opaque = code != kTokIf && code != kTokLimit;
    } else if (t->pushes == 0 && maxArgs > 3) {
        return nullptr;
    } else if (t->pushes == 0) {
        arity = 1;
    } else {
        opaque = true;  // a value of its own: a leaf
    }
    if (!Pop(stack, arity, args)) return nullptr;
    if (code == kTokIf) {
        // IF(b, z1, z2) as the sum of both branches weighted by the test the
        // evaluator makes, so that the product and sum rules apply.
        dv_Node *yes, *no;
        // The tests are comparisons, whose derivative is 0, so just the branches contribute. For
        // IF(b, x, 5) the tree is (b != 0)*x + (b == 0)*5, and its derivative by x reduces to (b
        // != 0).
        if (dialect_ == kSpiceDialect3) {
            yes = Cmp(kTokGreaterPlain, args[0], Const(threshold_));
            no = Cmp(kTokLessEqualPlain, args[0], Const(threshold_));
        } else {
            yes = Cmp(kTokNotEqual, args[0], Const(0.0));
            no = Cmp(kTokEqual, args[0], Const(0.0));
        }
        dv_Node* n = Add(Mul(yes, args[1]), Mul(no, args[2]));
        // The expansion contains made-up constants and so has no run of its own. The original IF
        // tokens still stand in the source list, so the start is restored here for an enclosing
        // opaque function to copy them.
        if (n && n->kind != kDvConstant)
            n->first = args[0]->first && args[1]->first && args[2]->first ? args[0]->first : nullptr;
        return n;
    }
    if (code == kTokLimit) {
        // Rewrites the clamp as (x>=lo)*(x<=hi)*x + (x<lo)*lo + (x>hi)*hi. With LIMIT(x, 0, 5) the
        // lo term vanishes, and the derivative by x is (x>=0)*(x<=5): slope 1 from 0 to 5
        // inclusive, and 0 outside.
        dv_Node *x = args[0], *lo = args[1], *hi = args[2];
        dv_Node* inside = Mul(Mul(Cmp(kTokGreaterEqualPlain, x, lo), Cmp(kTokLessEqualPlain, x, hi)), x);
        dv_Node* n = Add(Add(inside, Mul(Cmp(kTokLessPlain, x, lo), lo)), Mul(Cmp(kTokGreaterPlain, x, hi), hi));
        if (n && n->kind != kDvConstant) n->first = x->first && lo->first && hi->first ? x->first : nullptr;
        return n;
    }
    dv_Node* n = New();
    if (!n) return nullptr;
    n->code = code;
    n->token = t;
    n->childCount = arity;
    n->size = 1;
    // A leaf is its own run. With operands the run starts at the first operand's start, and one
    // operand that cannot be copied makes the whole subtree uncopyable.
    n->first = t;
    for (int i = 0; i < arity; ++i) {
        n->child[i] = args[i];
        n->size = dv_AddSize(n->size, args[i]->size);
    }
    if (arity) n->first = args[0]->first;
    for (int i = 0; i < arity; ++i)
        if (!args[i]->first) n->first = nullptr;
    if (opaque) {
        n->kind = kDvOpaque;
        // Written back as the run of source tokens it came from.
        if (!n->first) return nullptr;
        return n;
    }
    n->kind = arity == 1 ? kDvUnary : kDvBinary;
    // The power code is shared by the infix signs and a function spelling. The token's text
    // decides which, so that Print gives back the form that was written.
    if (arity == 2) n->callForm = !IsOperatorCode(code) || (code == kTokPow && !dv_IsPowerText(dv_TokenText(t)));
    return n;
}

// Runs the postfix list over a stack of nodes: operands are pushed, and an operator replaces its
// operands by one node. The list is accepted if exactly one node remains that is not a bare body
// index.
dv_Node* Differentiator::BuildTree(const CompiledExpression* owner, int depth) {
    if (!owner || owner->TokenCount() > kDvMaxSourceTokens) return nullptr;
    std::vector<dv_Node*> stack;
    for (const ExprToken* t = owner->FirstToken(); t; t = t->Next()) {
        if (dv_ReadsOwnStorage(t->code) || dv_WithoutDerivative(t->code)) {
            refused = t;
            return nullptr;
        }
        dv_Node* n = FromToken(t, stack, owner, depth);
        if (!n) {
            // A token refused deeper down, inside the body of a DER, is kept, because it names the
            // cause better than the DER around it.
            if (!refused) refused = t;
            return nullptr;
        }
        try {
            stack.push_back(n);
        } catch (const std::bad_alloc&) {
            error = kResultNoMemory;
            return nullptr;
        }
    }
    if (stack.size() != 1 || stack[0]->kind == kDvBody) return nullptr;
    return stack[0];
}

// Applies the chain rule: each case is the function's slope at u, multiplied by du.
dv_Node* Differentiator::DeriveUnary(dv_Node* n) {
    dv_Node* u = n->child[0];
    dv_Node* du = Derive(u);
    if (!du) return nullptr;
    // Leaves before any rule is built when u does not depend on the variable. Neg does not
    // simplify, so without this a constant cosine would leave a negated 0 in the result.
    if (IsConst(du, 0.0)) return du;
    switch (n->code) {
    case kTokRe:
    case kTokIm:
    case kTokMag:
    case kTokPh:
    case kTokGd:
    case kTokDb:
    case kTokSgn:
    case kTokTilde:
    case kTokStp:
    case kTokImpulse:
    case kTokFact:
    case kTokNot: return Const(0.0);
    case kTokLn: return Div(du, u);
    case kTokExp: return Mul(Fn(kTokExp, u), du);
    // The slope of the absolute value as a difference of tests: u = -3 gives 0 - 1 = -1, and u = 0
    // gives 1 - 0 = 1.
    case kTokAbs: return Mul(Sub(Cmp(kTokGreaterEqualPlain, u, Const(0.0)), Cmp(kTokLessPlain, u, Const(0.0))), du);
    // The constant is 1/ln 10, because this is the logarithm to base 10.
    case kTokLog: return Mul(Div(du, u), Const(0.4342944819032518));
    // Half the reciprocal root: at u = 4 with du = 1 this is 0.5/4^0.5 = 0.25.
    case kTokSqrt: return Mul(du, Div(Const(0.5), Pow(u, 0.5)));
    case kTokUnaryMinus: return Neg(du);
    case kTokSin: return Mul(Fn(kTokCos, u), du);
    case kTokCos: return Neg(Mul(Fn(kTokSin, u), du));
    case kTokTan: return Mul(Pow(Fn(kTokSec, u), 2.0), du);
    case kTokCot: return Neg(Mul(Pow(Fn(kTokCsc, u), 2.0), du));
    case kTokSec: return Mul(Mul(Fn(kTokTan, u), Fn(kTokSec, u)), du);
    case kTokCsc: return Mul(Neg(Mul(Fn(kTokCot, u), Fn(kTokCsc, u))), du);
    case kTokAsin: return Mul(du, Div(Const(1.0), Pow(Sub(Const(1.0), Pow(u, 2.0)), 0.5)));
    case kTokAcos: return Mul(du, Div(Const(-1.0), Pow(Sub(Const(1.0), Pow(u, 2.0)), 0.5)));
    case kTokAtan: return Mul(du, Div(Const(1.0), Add(Const(1.0), Pow(u, 2.0))));
    case kTokAcot: return Mul(du, Div(Const(-1.0), Add(Const(1.0), Pow(u, 2.0))));
    case kTokAsec: return Mul(du, Div(Const(1.0), Mul(u, Pow(Sub(Pow(u, 2.0), Const(1.0)), 0.5))));
    case kTokAcsc: return Mul(du, Div(Const(-1.0), Mul(u, Pow(Sub(Pow(u, 2.0), Const(1.0)), 0.5))));
    case kTokSinh: return Mul(Fn(kTokCosh, u), du);
    case kTokCosh: return Mul(Fn(kTokSinh, u), du);
    case kTokTanh: return Mul(Pow(Fn(kTokSech, u), 2.0), du);
    case kTokCoth: return Mul(Const(-1.0), Mul(Pow(Fn(kTokCsch, u), 2.0), du));
    case kTokSech: return Mul(Const(-1.0), Mul(du, Mul(Fn(kTokSech, u), Fn(kTokTanh, u))));
    case kTokCsch: return Mul(Const(-1.0), Mul(du, Mul(Fn(kTokCsch, u), Fn(kTokCoth, u))));
    case kTokAsinh: return Mul(du, Div(Const(1.0), Pow(Add(Pow(u, 2.0), Const(1.0)), 0.5)));
    case kTokAcosh: return Mul(du, Div(Const(1.0), Pow(Sub(Pow(u, 2.0), Const(1.0)), 0.5)));
    case kTokAtanh: return Mul(du, Div(Const(1.0), Sub(Const(1.0), Pow(u, 2.0))));
    case kTokAcoth: return Mul(du, Div(Const(-1.0), Sub(Pow(u, 2.0), Const(1.0))));
    case kTokAsech: return Mul(du, Div(Const(-1.0), Mul(u, Pow(Sub(Const(1.0), Pow(u, 2.0)), 0.5))));
    case kTokAcsch: return Mul(du, Div(Const(-1.0), Mul(u, Pow(Add(Const(1.0), Pow(u, 2.0)), 0.5))));
    default: return du;
    }
}

// Derives both operands and combines them. Which terms survive is decided by the simplifying
// constructors, so the general rules can be written out in full even when one operand is constant.
dv_Node* Differentiator::DeriveBinary(dv_Node* n) {
    dv_Node* u = n->child[0];
    dv_Node* v = n->child[1];
    const int code = n->code;
    // Tests and logic are flat almost everywhere: their operands need no derivative.
    if (dv_IsComparison(code) || code == kTokAnd || code == kTokOr || code == kTokNand || code == kTokNor ||
        code == kTokAmpersand || code == kTokCaret || code == kTokBar || code == kTokDiv || code == kTokNot ||
        code == kTokXor)
        return Const(0.0);
    dv_Node* du = Derive(u);
    if (!du) return nullptr;
    // Returns before v is derived: the divisor counts as constant.
    if (code == kTokMod) return du;
    dv_Node* dv = Derive(v);
    if (!dv) return nullptr;
    switch (code) {
    case kTokPlus: return Add(du, dv);
    case kTokMinus: return Sub(du, dv);
    case kTokMultiply: return Add(Mul(du, v), Mul(u, dv));
    case kTokDivide:
        // A variable over itself is recognised here, because the general rule would leave 1/v -
        // u/v^2, two terms that cancel in value but not in form. This covers bare variables, not
        // equal subexpressions.
        if (u->kind == kDvVariable && v->kind == kDvVariable && u->identity == v->identity) return Const(0.0);
        // With a constant denominator dv is 0, the second term collapses to 0, and x/4 gives just
        // 1/4.
        return Sub(Div(du, v), Div(Mul(u, dv), Pow(v, 2.0)));
    case kTokPow:
    case kTokPwr:
    case kTokPwrs: {
        // A constant exponent is lowered at once, so x^3 becomes 3*x^2 rather than 3*x^(3-1). For
        // such an exponent dv is 0, and the logarithm term drops out.
        dv_Node* lowered = v->kind == kDvConstant ? Const(v->value - 1.0) : Sub(v, Const(1.0));
        if (code == kTokPow) return Add(Mul(Mul(du, v), Pow(u, lowered)), Mul(Mul(Pow(u, v), Fn(kTokLn, u)), dv));
        // PWR is |u|^v and PWRS sgn(u)|u|^v: each one's slope in u is v times
        // the other one at v - 1, and both grow with v by LN|u|.
        const int slope = code == kTokPwr ? kTokPwrs : kTokPwr;
        return Add(Mul(Mul(du, v), Fn2(slope, u, lowered)), Mul(Mul(Fn2(code, u, v), Fn(kTokLn, Fn(kTokAbs, u))), dv));
    }
    // The tests pick the derivative of the operand that is currently the smaller: MIN(x, 3) gives
    // (x<3) by x.
    case kTokMin: return Add(Mul(Cmp(kTokLessPlain, u, v), du), Mul(Cmp(kTokLessPlain, v, u), dv));
    case kTokMax: return Add(Mul(Cmp(kTokGreaterPlain, u, v), du), Mul(Cmp(kTokGreaterPlain, v, u), dv));
    case kTokAtan2:
        // ATAN2(u, v) is the angle of (v, u).
        return Div(Sub(Mul(v, du), Mul(u, dv)), Add(Pow(u, 2.0), Pow(v, 2.0)));
    default: return dv;
    }
}

// Memoised: an operand shared by several terms is derived once, which keeps the work in step with
// the number of nodes rather than with the written size.
dv_Node* Differentiator::Derive(dv_Node* n) {
    if (!n) return nullptr;
    if (n->derivative) return n->derivative;
    dv_Node* d = nullptr;
    switch (n->kind) {
    // An identity of 0 stands for no variable, so two zeros must not count as a match.
    case kDvVariable: d = Const(n->identity == variable_ && variable_ != 0 ? 1.0 : 0.0); break;
    case kDvUnary: d = DeriveUnary(n); break;
    case kDvBinary: d = DeriveBinary(n); break;
    default: d = Const(0.0); break;
    }
    n->derivative = d;
    return d;
}

// Appends a token that has no source to copy from. The operand is cleared first, since just
// constants fill it here.
bool Differentiator::EmitToken(CompiledExpression* out, int code, const char* text, double value) {
    ExprToken* t = AppendToken(out);
    if (!t) return false;
    t->code = static_cast<int16_t>(code);
    t->pushes = static_cast<int16_t>(code >= 0 && code < kTokenCodeCount ? OperandCodeSet[code] : 0);
    std::memset(&t->operand, 0, sizeof t->operand);
    if (code == kOperandConstant) {
        t->pushes = 1;
        t->operand.value = value;
    }
    t->argCount = 0;
    t->isDigitalLevel = 0;
    t->text.Set(text);
    return true;
}

// Writes operands before their operator, the same postfix order BuildTree reads. Shared nodes are
// written out at each use, so the caller must check the size first.
bool Differentiator::Write(const dv_Node* n, CompiledExpression* out) {
    switch (n->kind) {
    case kDvConstant: {
        char text[40];
        // The text holds 16 significant digits; the operand carries the unrounded double.
        std::snprintf(text, sizeof text, "%.16G", n->value);
        return EmitToken(out, kOperandConstant, text, n->value);
    }
    case kDvVariable: {
        ExprToken* t = AppendToken(out);
        if (!t) return false;
        t->CopyFrom(*n->token);
        return true;
    }
    case kDvOpaque:
        // Copies from the first token of the run up to and including the function's own token.
        for (const ExprToken* s = n->first; s; s = s->Next()) {
            ExprToken* t = AppendToken(out);
            if (!t) return false;
            t->CopyFrom(*s);
            if (s == n->token) break;
        }
        return true;
    case kDvBody: return false;
    default: break;
    }
    for (int i = 0; i < n->childCount; ++i)
        if (!Write(n->child[i], out)) return false;
    // Nodes taken from the source keep their original token. Nodes made by the rules have none and
    // get a new one below.
    if (n->token) {
        ExprToken* t = AppendToken(out);
        if (!t) return false;
        t->CopyFrom(*n->token);
        return true;
    }
    const char* name = n->code == kTokPow ? "^" : GetSymbolNameByCode(n->code);
    return EmitToken(out, n->code, name ? name : "", 0.0);
}

// Binding strength for Print, where a higher number binds tighter. A binary node in call form
// ranks above all infix operators, since its arguments stand between their own brackets.
int dv_Precedence(const dv_Node* n) {
    if (n->kind == kDvUnary) return 6;
    if (n->kind != kDvBinary || n->callForm) return 7;
    const int code = n->code;
    if (code == kTokAnd || dv_IsComparison(code)) return 1;
    if (code == kTokPlus || code == kTokMinus) return 2;
    if (code == kTokMultiply || code == kTokDivide || code == kTokGeneratedDivide) return 3;
    return 4;
}

// Prefers the spelling kept in the token and falls back to the name tables when that is empty.
std::string dv_VariableName(const ExprToken* t) {
    if (t && t->text.text() && t->text.text()[0]) return t->text.text();
    const char* name = !t                             ? nullptr
                       : t->code == kOperandRunValue ? FindRunValueName(t->operand.index)
                                                     : FindVariableNameByStorage(t->operand.pointer);
    return name ? name : "BadVar";
}

void Differentiator::Print(const dv_Node* n, std::string* out) {
    // Tested on entry to each node, so a heavily shared tree stops being walked soon after the
    // text passes the limit.
    if (out->size() > kDvMaxText) return;
    switch (n->kind) {
    case kDvConstant: {
        char text[40];
        std::snprintf(text, sizeof text, "%.16g", n->value);
        *out += text;
        return;
    }
    case kDvVariable: *out += dv_VariableName(n->token); return;
    case kDvBody:
    case kDvOpaque:
        if (!n->childCount) {
            *out += dv_TokenText(n->token);
            return;
        }
        break;
    default: break;
    }
    const char* symbol = n->code == kTokGeneratedDivide ? "/" : GetSymbolNameByCode(n->code);
    std::string name = symbol ? symbol : "";
    if (n->code == kTokPow && !n->callForm) name = n->token ? dv_TokenText(n->token) : "^";
    // A unary node is printed like a call, minus included, so its operand needs no precedence
    // check.
    if (n->kind != kDvBinary || n->callForm) {
        *out += name + "(";
        for (int i = 0; i < n->childCount; ++i) {
            if (i) *out += ",";
            Print(n->child[i], out);
        }
        *out += ")";
        return;
    }
    const int own = dv_Precedence(n);
    const dv_Node* left = n->child[0];
    const dv_Node* right = n->child[1];
    const bool leftParen = left->kind == kDvBinary && dv_Precedence(left) < own;
    // Equal precedence gets brackets on the right but not on the left: a-(b-c) keeps them, while
    // (a-b)-c prints as a-b-c. In x*(a+b) the sum has 2 against 3 and is bracketed on either side.
    const bool rightParen = right->kind == kDvBinary && dv_Precedence(right) <= own;
    if (leftParen) *out += "(";
    Print(left, out);
    if (leftParen) *out += ")";
    // Operators spelled with letters need spaces, or they would run into the names beside them.
    const bool word = !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    *out += word ? " " + name + " " : name;
    if (rightParen) *out += "(";
    Print(right, out);
    if (rightParen) *out += ")";
}

// Strips a leading %E and fills in the first %s: with the argument TABLE, message 10448 reads
// "Can't find the derivative of TABLE."
int dv_FormatMessage(int id, const char* argument, std::string* out) {
    const char* format = GetMessageText(id);
    std::string text = format ? format : "";
    if (text.rfind("%E", 0) == 0) text.erase(0, 2);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument ? argument : "");
    *out = text;
    return 0;
}

// Copies the tokens of one expression after those of another (emptied first).
int dv_ReplaceTokens(CompiledExpression* target, const CompiledExpression* tokens) {
    // Nothing is emptied here: the caller clears the target beforehand, or the old tokens would
    // stay in front of the new ones.
    for (const ExprToken* s = tokens->FirstToken(); s; s = s->Next()) {
        ExprToken* t = AppendToken(target);
        if (!t) return kResultNoMemory;
        t->CopyFrom(*s);
    }
    return 0;
}

// Writes the derivative's tokens into `out` without folding them: 0 with no
// tokens when the source cannot be differentiated.
int dv_DeriveTokens(const CompiledExpression* source, CompiledExpression* out, uintptr_t variable, int dialect,
                    double threshold, const ExprToken** refused) {
    if (refused) *refused = nullptr;
    // Checked ahead of building so that the refused token is known, including a body that no DER
    // reads.
    if (const ExprToken* t = FindNonDifferentiable(source)) {
        if (refused) *refused = t;
        return 0;
    }
    Differentiator d(variable, dialect, threshold);
    dv_Node* root = d.BuildTree(source, 0);
    dv_Node* derivative = root ? d.Derive(root) : nullptr;
    // Must come before the null test, because a memory failure gives a null derivative too and
    // would otherwise pass as a refusal.
    if (d.error) return d.error;
    if (!derivative || derivative->size > kDvMaxWrittenTokens) {
        if (refused) *refused = d.refused;
        return 0;
    }
    if (!d.Write(derivative, out)) {
        FreeExpression(out);
        return kResultNoMemory;
    }
    return 0;
}

// The derivative service offered to the compiler, which replaces the body of a DER in place by its
// derivative.
class SymbolicDerivatives final : public ExprDerivatives {
public:
    bool CanDifferentiate() const override { return true; }
    int Differentiate(ExprCompiler* ctx, CompiledExpression* body, CompiledExpression* variable) override {
        uintptr_t identity = 0;
        int significant = 0;
        for (const ExprToken* t = variable ? variable->FirstToken() : nullptr; t; t = t->Next()) {
            // Tokens with a nonzero argCount are passed over. Exactly one other token must remain,
            // and it must be a variable; a constant has identity 0 and fails the test below.
            if (t->argCount != 0) continue;
            ++significant;
            identity = DerivativeVariableIdentity(t);
        }
        if (significant != 1 || identity == 0) return 10437;
        CompiledExpression derivative;
        const ExprToken* refused = nullptr;
        int rc = dv_DeriveTokens(body, &derivative, identity, body->dialect, GlobalSettings.lthresh, &refused);
        if (rc) return rc;
        if (!derivative.TokenCount()) {
            // The refused token still belongs to the body, so its name has to be taken before the
            // body is freed. Functions are shown by their symbol name, variables and constants by
            // their text.
            std::string name = refused ? dv_TokenText(refused) : "";
            if (refused && refused->code >= 0 && refused->code < kTokenCodeCount &&
                GetSymbolNameByCode(refused->code) && !dv_IsVariableCode(refused->code) &&
                refused->code != kOperandConstant)
                name = GetSymbolNameByCode(refused->code);
            if (name.empty()) name = "DER";
            return ReportCompileError(ctx, kMsgNoDerivative, name.c_str());
        }
        // Saved because the body is emptied next; its flags and domain must survive the exchange
        // of tokens.
        const uint32_t flags = body->flags, flags2 = body->flags2, domain = body->domain;
        FreeExpression(body);
        body->flags = flags;
        body->flags2 = flags2;
        body->domain = domain;
        // The derivative is a separate list holding copies, so the body could be freed first.
        // Folding then removes constant operations left by the rules, before shared pieces are
        // extracted.
        if ((rc = dv_ReplaceTokens(body, &derivative))) return rc;
        if ((rc = FoldConstants(body))) return rc;
        return ExtractSharedPieces(body, 0);
    }
};

const MessageRow kDerivativeMessageRows[] = {
    {kMsgNoDerivative, "%ECan't find the derivative of %s."},
};

}  // namespace

// Two tokens mean the same variable when these numbers are equal; 0 means the token is no
// variable. Node 5 gives 11 and run value 3 gives 26, so an odd number is a node and a remainder
// of 2 modulo 8 is a run value.
uintptr_t DerivativeVariableIdentity(const ExprToken* token) {
    if (!token || !dv_IsVariableCode(token->code)) return 0;
    if (token->code == kOperandComplexNode)
        // Node numbers are not addresses: keep them apart from every slot.
        return (static_cast<uintptr_t>(static_cast<uint32_t>(token->operand.index)) << 1) | 1u;
    if (token->code == kOperandRunValue)
        // Nor are run values: even, yet never 8-aligned like a slot.
        return (static_cast<uintptr_t>(static_cast<uint32_t>(token->operand.index)) << 3) | 2u;
    return reinterpret_cast<uintptr_t>(token->operand.pointer);
}

// Returns the first obstacle, or null when none is found. The first pass runs over the whole list,
// so a function without a derivative is reported even if a token reading its own storage stands
// before it.
const ExprToken* FindNonDifferentiable(const CompiledExpression* expr) {
    if (!expr) return nullptr;
    for (const ExprToken* t = expr->FirstToken(); t; t = t->Next())
        if (dv_WithoutDerivative(t->code)) return t;
    for (const ExprToken* t = expr->FirstToken(); t; t = t->Next()) {
        if (dv_ReadsOwnStorage(t->code)) return t;
        // A body is carried into the derivative only by a DER that reads it.
        if (t->code == kTokBody && (!t->Next() || t->Next()->code != kTokDer)) return t->Next() ? t->Next() : t;
    }
    return nullptr;
}

int DifferentiateCompiled(const CompiledExpression* source, CompiledExpression* result, uintptr_t variable, int dialect,
                          double logicThreshold) {
    if (!result) return 0;
    // The result is emptied before the source is read, so the two must be different objects. A
    // return of 0 with no tokens tells the caller that no derivative was found.
    FreeExpression(result);
    if (!source) return 0;
    result->dialect = source->dialect;
    int rc = dv_DeriveTokens(source, result, variable, dialect, logicThreshold, nullptr);
    if (rc || !result->TokenCount()) return rc;
    result->flags = source->flags;
    result->flags2 = source->flags2;
    result->domain = source->domain;
    if ((rc = FoldConstants(result))) return rc;
    return ExtractSharedPieces(result, 0);
}

namespace {

constexpr int kDvFreeNames = 20;

// The free names of a calculator text: up to 20 names that bind to nothing
// become variables with a slot each.
struct dv_FreeNames {
    char* names[kDvFreeNames] = {};
    int32_t masks[kDvFreeNames];
    // The address of a slot is the identity of its variable; the stored values play no part in
    // differentiation.
    double slots[kDvFreeNames] = {};
    dv_FreeNames() {
        // All bits set, so a free name starts without any mask restriction.
        for (int32_t& m : masks) m = -1;
    }
    ~dv_FreeNames() {
        // Releases the names gathered while compiling, so this object has to outlive each use of
        // them.
        for (char*& n : names) FreeString(&n);
    }
    // A copy would free the same names twice, and its slots would have other addresses than the
    // compiled tokens refer to.
    dv_FreeNames(const dv_FreeNames&) = delete;
    dv_FreeNames& operator=(const dv_FreeNames&) = delete;
    // Called after Init and before CompileExpression. The compiler context stores plain pointers
    // into this object.
    void Attach(ExprCompiler& ctx) {
        ctx.callerVarCount = kDvFreeNames;
        ctx.callerVarNames = names;
        ctx.callerVarMasks = masks;
        ctx.callerVarSlots = slots;
    }
};

// One bit for the analysis in progress, so kind 2 gives 4. A negative kind means none is running.
int32_t dv_AnalysisMask() { return CurrentRunState().solver.AnalysisKind >= 0 ? (1 << CurrentRunState().solver.AnalysisKind) : kMaskOutsideRun; }

bool dv_SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

}  // namespace

// Returns the compile code on failure and otherwise 0, also when the result text is a message
// instead of a derivative; callers cannot tell the two apart by the return value. An empty
// variableName is filled with the first variable found.
int DifferentiateExpression(const char* text, std::string* variableName, std::string* result, int dialect) {
    std::string empty;
    std::string& out = result ? *result : empty;
    out.clear();
    std::string name = variableName ? *variableName : "";
    // NormalizeSigns and the compiler get a writable copy of their own, because the caller's text
    // is const. A null text is compiled as an empty one.
    std::vector<char> copy(text ? text : "", (text ? text : "") + (text ? std::strlen(text) : 0));
    copy.push_back('\0');
    NormalizeSigns(copy.data());

    CompiledExpression expr;
    expr.dialect = dialect;
    // Declared before the context that points into it, so it is destroyed after it.
    dv_FreeNames free;
    ExprCompiler ctx;
    ctx.Init(copy.data(), &expr, dv_AnalysisMask(), kSymbolMaskAnalog);
    free.Attach(ctx);
    const int compiled = CompileExpression(&ctx);
    if (compiled) return compiled;

    if (const ExprToken* t = FindNonDifferentiable(&expr)) {
        const char* shown = dv_TokenText(t);
        if (!shown[0] && GetSymbolNameByCode(t->code)) shown = GetSymbolNameByCode(t->code);
        dv_FormatMessage(kMsgNoDerivative, shown, &out);
        return 0;
    }

    if (name.empty()) {
        // Operands keep their source order in postfix, so for a*b the choice falls on a.
        for (const ExprToken* t = expr.FirstToken(); t; t = t->Next()) {
            if (t->argCount != 0 || !dv_IsVariableCode(t->code)) continue;
            name = dv_VariableName(t);
            break;
        }
        if (variableName) *variableName = name;
    }

    uintptr_t identity = 0;
    // Free names of the text are searched first. Their identity must be the slot in this very
    // object, since a fresh compile of the name would bind it to a different slot and the
    // derivative would come out as 0.
    for (int i = 0; i < kDvFreeNames && !name.empty(); ++i) {
        if (free.names[i] && dv_SameName(free.names[i], name.c_str())) {
            identity = reinterpret_cast<uintptr_t>(&free.slots[i]);
            break;
        }
    }
    if (!identity && !name.empty()) {
        std::vector<char> nameCopy(name.begin(), name.end());
        nameCopy.push_back('\0');
        // A name the text does not use is a free name of its own: the
        // derivative by it is 0.
        CompiledExpression alone;
        // These slots lie at other addresses than those of the text, so an unused name matches
        // none of its variables. Just the number outlives this block, and it is compared, never
        // followed.
        dv_FreeNames nameSlots;
        ExprCompiler nameCtx;
        nameCtx.Init(nameCopy.data(), &alone, dv_AnalysisMask(), kSymbolMaskAnalog);
        nameSlots.Attach(nameCtx);
        // The message for a bad name is composed further down, so the trial compile must not
        // report one.
        nameCtx.quiet = 1;
        if (CompileExpression(&nameCtx) == 0) {
            int significant = 0;
            uintptr_t found = 0;
            for (const ExprToken* t = alone.FirstToken(); t; t = t->Next()) {
                if (t->argCount != 0) continue;
                ++significant;
                found = DerivativeVariableIdentity(t);
            }
            // The name must compile to a single token: a sum such as x+1 gives several and is
            // refused.
            if (significant == 1) identity = found;
        } else {
            // The name is refused by the text below, not by the compile's message.
            ClearPendingMessage();
        }
    }
    if (!identity) {
        if (name.empty())
            out = "Can't find a valid differentiation variable.";
        else
            out = "'" + name + "' is not a valid differentiation variable.";
        return 0;
    }

    // Unlike the token route this one does not check the written size; Print's own text limit
    // bounds the output.
    Differentiator d(identity, dialect, GlobalSettings.lthresh);
    dv_Node* root = d.BuildTree(&expr, 0);
    dv_Node* derivative = root ? d.Derive(root) : nullptr;
    if (d.error) return d.error;
    if (!derivative) {
        // Without a refused token, as when the source has too many tokens, the message quotes the
        // whole text.
        const char* shown = d.refused ? dv_TokenText(d.refused) : copy.data();
        dv_FormatMessage(kMsgNoDerivative, shown, &out);
        return 0;
    }
    d.Print(derivative, &out);
    return 0;
}

void InstallSymbolicDerivatives() {
    // Static, because the installed pointer is used long after this call returns.
    static SymbolicDerivatives service;
    InstallDerivatives(&service);
}

void RegisterDerivativeMessages() {
    RegisterMessages(kDerivativeMessageRows,
                     static_cast<int>(sizeof(kDerivativeMessageRows) / sizeof(kDerivativeMessageRows[0])));
}
