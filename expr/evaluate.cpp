/*
 * Evaluates compiled expressions, stored as postfix token lists, on a value stack of complex
 * numbers kept in the current evaluation context. The main entry point evaluates the shared
 * pieces, tries two shortcuts for simple lists, then walks the tokens: operands push an entry,
 * operators fold the top entries into the lowest of them. Array elements and the bodies of SERIES,
 * PROD and DER nest on the same stack, so the context's top must be published before such a call.
 * In spectrum mode the same walk either records operands per sample or works from recorded ones.
 * Errors and floating-point faults meet in one final check.
 */
#include "expr/evaluate.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__x86_64__) && defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/analysiskind.h"
#include "core/fpstatus.h"
#include "core/messages.h"
#include "core/result.h"
#include "core/runenv.h"
#include "expr/compiled.h"
#include "expr/runstate.h"
#include "expr/runtime_ops.h"
#include "expr/services.h"
#include "expr/stateful.h"
#include "expr/symbols.h"

namespace {

constexpr int32_t kEvDialectSpice3 = 19603;
constexpr double kEvTwoPi = 6.283185307179586;
constexpr double kEvFourPi = 12.566370614359172;
// Bits 3 to 8 of a digital state hold its strength and bits 0 to 2 its level. 0x1F8 is 504, so 504
// is level 0 at full strength and 507 is level 3.
constexpr uint32_t kEvFullStrength = 0x1F8;
// The factor from a natural to a decimal logarithm; it scales the angle that becomes the imaginary
// part of a complex LOG.
constexpr double kEvLog10OfE = 0.43429448190325176;
// Nested evaluations (array elements, bodies) each push at least one value, so
// the value stack bounds them; this bounds the C++ recursion on its own too.
constexpr int kEvMaxDepth = kValueStackSize + 16;
// The floating-point error numbers of the unit's status bits.
constexpr int kEvMathInvalid = 129;
constexpr int kEvMathDenormal = 130;
constexpr int kEvMathZeroDivide = 131;
constexpr int kEvMathOverflow = 132;
constexpr int kEvMathUnderflow = 133;

// ---- digital values ----------------------------------------------------------------

// The bits of a digital state held in a value (0 for a value that is none).
inline uint32_t ev_StateBits(double state) {
    // The range test comes before the cast because converting a negative, NaN or oversized double
    // to an unsigned integer is undefined. NaN fails both comparisons and so gives 0.
    return (state >= 0.0 && state < 65536.0) ? static_cast<uint32_t>(state) : 0u;
}

// The level of a digital state; a state without strength counts as X.
inline uint32_t ev_Level(double state) {
    uint32_t s = ev_StateBits(state);
    // 507 has strength bits and gives level 3, but a bare 3 has none and gives 4, the X of the
    // "0RF1XZ?" order.
    if ((s & kEvFullStrength) == 0) return 4;
    return s & 7;
}

// The standard four-valued logic over "0RF1XZ?", used while the digital
// simulator has not installed its own tables. R and F behave as the level they
// move to where the other operand decides nothing.
uint32_t ev_DefaultNot(uint32_t a) {
    // Rising and falling swap just as 0 and 1 do; X, Z and ? give X.
    switch (a) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 1;
    case 3: return 0;
    default: return 4;
    }
}
uint32_t ev_DefaultAnd(uint32_t a, uint32_t b) {
    // A 0 on either side decides the result, even against X or Z, so this test must come first.
    if (a == 0 || b == 0) return 0;
    // With a 1 on one side the other operand passes through, except that Z and ? (5 and 6) turn
    // into X.
    if (a == 3) return (b <= 3) ? b : 4;
    if (b == 3) return (a <= 3) ? a : 4;
    // Two equal edges keep their direction. R with F, or an edge with X, cannot be decided and
    // falls to X.
    if (a == b && (a == 1 || a == 2)) return a;
    return 4;
}
// The mirror image of ev_DefaultAnd: a 1 decides the result at once, and a 0 lets the other
// operand through.
uint32_t ev_DefaultOr(uint32_t a, uint32_t b) {
    if (a == 3 || b == 3) return 3;
    if (a == 0) return (b <= 3) ? b : 4;
    if (b == 0) return (a <= 3) ? a : 4;
    if (a == b && (a == 1 || a == 2)) return a;
    return 4;
}
uint32_t ev_DefaultXor(uint32_t a, uint32_t b) {
    // XOR has no deciding operand, so it is known just for two steady levels; an edge on either
    // side gives X.
    if ((a == 0 || a == 3) && (b == 0 || b == 3)) return (a == b) ? 0 : 3;
    return 4;
}

double ev_DigitalNot(double t) {
    uint32_t a = ev_Level(t);
    // The level is at most 7, so an installed table needs eight entries.
    uint32_t r = CurrentRunState().solver.notTable ? CurrentRunState().solver.notTable[a] : ev_DefaultNot(a);
    // The strength bits are put back so that ev_Level reads this result as its level; without them
    // a following operator would see X.
    return static_cast<double>(r | kEvFullStrength);
}

// op: 0 AND, 1 OR, 2 XOR.
double ev_DigitalBinary(double x, double y, int op) {
    uint32_t a = ev_Level(x);
    uint32_t b = ev_Level(y);
    const uint16_t* table = op == 0 ? CurrentRunState().solver.andTable : op == 1 ? CurrentRunState().solver.orTable : CurrentRunState().solver.xorTable;
    uint32_t r;
    if (table) {
        // Rows are eight levels wide: a = 3 and b = 1 read entry 25. A table therefore needs 64
        // entries.
        r = table[a * 8 + b];
    } else {
        r = op == 0 ? ev_DefaultAnd(a, b) : op == 1 ? ev_DefaultOr(a, b) : ev_DefaultXor(a, b);
    }
    return static_cast<double>(r | kEvFullStrength);
}

// ---- small helpers ----------------------------------------------------------------

inline bool ev_IsSpice3(const CompiledExpression* e) { return e->dialect == kEvDialectSpice3; }

// The isDigital mark is left alone, so an operator whose operand may have been digital must clear
// it as well.
inline void ev_SetReal(ValueStackEntry& entry, double x) {
    entry.value.re = x;
    entry.value.im = 0.0;
}

// The real power of the ** operator: a negative base with a non-integral
// exponent gives 0.
inline double ev_RealPower(double base, double exponent) {
    // IsIntegerValue accepts the 32-bit integer range. So (-2)**3 reaches GuardedPow, while
    // (-2)**0.5, or a negative base with an integral exponent beyond that range, gives 0.
    if (base >= 0.0 || IsIntegerValue(exponent)) return GuardedPow(base, exponent);
    return 0.0;
}

// The node value: the real solution while the Newton iteration runs on it,
// else the complex point value. Nodes outside the vectors read 0.
inline ComplexNumber ev_NodeValue(int32_t node) {
    // The run state is looked up once: curves read nodes at every point.
    const SolverReadState& solver = CurrentRunState().solver;
    // The two sources are not mixed: during the iteration a node missing from the real vector
    // reads 0 and does not fall back to the complex point values.
    if (solver.SolverIterating) {
        if (solver.RealSolution && node >= 0 && node < solver.realCount) return {solver.RealSolution[node], 0.0};
        return {0.0, 0.0};
    }
    if (solver.ComplexPointValues && node >= 0 && node < solver.complexCount) return solver.ComplexPointValues[node];
    return {0.0, 0.0};
}

// The compared value of a comparison in the expression's dialect.
inline double ev_Truth(const CompiledExpression* e, bool condition) {
    if (ev_IsSpice3(e)) return condition ? GlobalSettings.lone : GlobalSettings.lzero;
    return condition ? 1.0 : 0.0;
}

// Evaluates a body of the expression (SERIES, PROD, DER) with the owner's run
// phase, so that stateful functions inside it follow the owner's run.
int ev_EvaluateBody(CompiledExpression* owner, CompiledExpression* body, ComplexNumber* value) {
    // The body's own phases are saved and put back whether or not the evaluation fails. As a body
    // becomes the owner of the bodies nested in it, the phases of the outermost owner travel all
    // the way in.
    int32_t saved[4] = {body->phaseReset, body->phaseUpdate, body->phaseRunStart, body->phaseInitial};
    body->phaseReset = owner->phaseReset;
    body->phaseUpdate = owner->phaseUpdate;
    body->phaseRunStart = owner->phaseRunStart;
    body->phaseInitial = owner->phaseInitial;
    int code = EvaluateExpression(body, value, nullptr);
    body->phaseReset = saved[0];
    body->phaseUpdate = saved[1];
    body->phaseRunStart = saved[2];
    body->phaseInitial = saved[3];
    return code;
}

// Turns the index pushed by a kTokBody token back into the body it names; null when there is no
// such body, which the callers report as kEvalUnknownToken.
CompiledExpression* ev_BodyOfEntry(CompiledExpression* e, const ValueStackEntry& entry) {
    double index = entry.value.re;
    // Written as a negated comparison so that NaN is refused too. The bounds are tested on the
    // double, which keeps the cast below within range.
    if (!(index >= 0.0) || index >= e->bodyCount || !e->bodies) return nullptr;
    return e->bodies[static_cast<int>(index)];
}

// TABLE: `args` points at x; count is the number of arguments (x and the pairs).
double ev_TableLookup(const ValueStackEntry* args, int count) {
    double x = args[0].value.re;
    // Five arguments mean two pairs, with x in args[0] and the pairs at args[1], args[2] and
    // args[3], args[4].
    int pairs = (count - 1) / 2;
    double smallestX = 0.0, smallestY = 0.0, largestX = 0.0, largestY = 0.0;
    for (int i = 0; i < pairs; ++i) {
        double xi = args[1 + 2 * i].value.re;
        double yi = args[2 + 2 * i].value.re;
        // The extremes are tracked by value because the points need not be sorted; the strict
        // comparison keeps the first of several points with the same x.
        if (i == 0 || xi < smallestX) {
            smallestX = xi;
            smallestY = yi;
        }
        if (i == 0 || xi > largestX) {
            largestX = xi;
            largestY = yi;
        }
        if (i > 0) {
            // The previous pair: for i = 1 these are args[1] and args[2].
            double x0 = args[2 * i - 1].value.re;
            double y0 = args[2 * i].value.re;
            if ((x0 <= x && x <= xi) || (xi <= x && x <= x0)) return InterpolateLinearValue(x, x0, y0, xi, yi);
        }
    }
    // Reached when no segment holds x. A NaN x also ends here and gets largestY.
    return x < smallestX ? smallestY : largestY;
}

// BIN and friends: the n digital states from args[0] (most significant) on.
double ev_DigitalBits(const ValueStackEntry* args, int n) {
    double value = 0.0;
    // A level other than 0 counts as 1, X included. Levels 1, 0, 3 run through 1, 2, 5 and give 5.
    for (int i = 0; i < n; ++i) value = value * 2.0 + (ev_Level(args[i].value.re) != 0 ? 1.0 : 0.0);
    return value;
}

// JN and YN: entries n, x, k.
void ev_BesselN(ValueStackEntry* args, bool secondKind) {
    // The order is cut to a whole number and held within 100000 either way before the cast. NaN
    // fails the three tests and leaves order 0.
    double orderValue = std::trunc(args[0].value.re);
    int order = 0;
    if (orderValue > 100000.0) {
        order = 100000;
    } else if (orderValue < -100000.0) {
        order = -100000;
    } else if (orderValue == orderValue) {
        order = static_cast<int>(orderValue);
    }
    // The operands are copied out first because the result is stored over args[0].
    ComplexNumber x = args[1].value;
    double k = args[2].value.re;
    ComplexNumber result;
    // A real x with k exactly -10 takes the library's Bessel routines. A complex x or another k
    // goes to the complex routines, with |k| as the number of terms.
    if (x.im == 0.0 && k == -10.0) {
        double xr = x.re;
        // The second-kind functions have a pole at 0 and no real value below it, so x is raised to
        // a tiny positive number.
        if (secondKind && xr < 1e-15) xr = 1e-15;
        double v;
        if (order < 1) {
            v = secondKind ? ::y0(xr) : ::j0(xr);
        } else if (order == 1) {
            v = secondKind ? ::y1(xr) : ::j1(xr);
        } else {
            v = secondKind ? ::yn(order, xr) : ::jn(order, xr);
        }
        result = {v, 0.0};
    } else {
        // The terms are capped at 80 before the cast. A NaN k fails the comparison and also gets
        // 80.
        int terms = std::fabs(k) <= 80.0 ? static_cast<int>(std::fabs(k)) : 80;
        if (secondKind) {
            ComplexBesselY(order, x, terms, &result);
        } else {
            ComplexBesselJ(order, x, terms, &result);
        }
    }
    args[0].value = result;
    args[0].isDigital = 0;
}

// J0, J1, Y0, Y1.
void ev_Bessel01(ValueStackEntry& t, int order, bool secondKind) {
    if (t.value.im != 0.0) {
        // The argument is copied because the result is written straight into t.value, and input
        // and output must not overlap.
        ComplexNumber z = t.value;
        if (secondKind) {
            ComplexBesselY(order, z, 10, &t.value);
        } else {
            ComplexBesselJ(order, z, 10, &t.value);
        }
        return;
    }
    double x = t.value.re;
    if (secondKind) {
        if (x < 1e-15) x = 1e-15;
        t.value.re = order == 0 ? ::y0(x) : ::y1(x);
    } else {
        t.value.re = order == 0 ? ::j0(x) : ::j1(x);
    }
}

// Replaces z in place. The default branch stands for kTokAcsch, so the caller's case list must
// hold exactly the codes handled here; a new function needs an entry in both places.
void ev_ApplyComplexFunction(int code, ComplexNumber& z) {
    switch (code) {
    case kTokSin: ComplexSin(z); break;
    case kTokCos: ComplexCos(z); break;
    case kTokTan: ComplexTan(z); break;
    case kTokCot: ComplexCot(z); break;
    case kTokSec: ComplexSec(z); break;
    case kTokCsc: ComplexCsc(z); break;
    case kTokAsin: ComplexAsin(z); break;
    case kTokAcos: ComplexAcos(z); break;
    case kTokAtan: ComplexAtan(z); break;
    case kTokAcot: ComplexAcot(z); break;
    case kTokAsec: ComplexAsec(z); break;
    case kTokAcsc: ComplexAcsc(z); break;
    case kTokSinh: ComplexSinh(z); break;
    case kTokCosh: ComplexCosh(z); break;
    case kTokTanh: ComplexTanh(z); break;
    case kTokCoth: ComplexCoth(z); break;
    case kTokSech: ComplexSech(z); break;
    case kTokCsch: ComplexCsch(z); break;
    case kTokAsinh: ComplexAsinh(z); break;
    case kTokAcosh: ComplexAcosh(z); break;
    case kTokAtanh: ComplexAtanh(z); break;
    case kTokAcoth: ComplexAcoth(z); break;
    case kTokAsech: ComplexAsech(z); break;
    default: ComplexAcsch(z); break;
    }
}

// The core quantities of the inductor named by the part-reference token before
// `token`; false when there is none or its state cannot be read.
bool ev_CoreQuantity(const ExprToken* token, ValueStackEntry& entry) {
    // The part reference has already pushed a placeholder entry. The quantity overwrites that
    // entry, so the stack height does not change.
    const ExprToken* part = token->Prev();
    if (!part || part->code != kTokPartReference) return false;
    const InductorCoreState* core = DeviceRecords().InductorCore(part->operand.pointer);
    if (!core) return false;
    double v;
    switch (token->code) {
    // With the fields in A/m, 4π/1000 converts to gauss here and to oersted for H below, while the
    // Bsi case uses the vacuum permeability 4π·1e-7 and gives tesla. An H of 1000 becomes about
    // 12.57.
    case kTokCoreB: v = (core->HI + core->M) * kEvFourPi / 1000.0; break;
    case kTokCoreH: v = core->H * kEvFourPi / 1000.0; break;
    case kTokBsi: v = (core->HI + core->M) * kEvFourPi * 1e-7; break;
    case kTokHsi: v = core->H; break;
    case kTokCoreM: v = core->M; break;
    case kTokCoreManl: v = core->MANL; break;
    case kTokCoreMan: v = core->MAN; break;
    case kTokCoreMl: v = core->ML; break;
    case kTokCoreHl: v = core->HL; break;
    case kTokCoreDmdh: v = core->DMDH; break;
    case kTokCoreHi: v = core->HI; break;
    // The code left over from the caller's list is kTokCoreHil.
    default: v = core->HIL; break;
    }
    ev_SetReal(entry, v);
    return true;
}

// SERIES (product false) and PROD: entries slot, start, end, body.
int ev_SeriesOrProduct(CompiledExpression* e, ValueStackEntry* args, bool product) {
    // The address was put into the entry by the index-variable token; the body's own index tokens
    // read the same double, so storing into the slot is what moves the body on.
    double* slot = static_cast<double*>(args[0].ref);
    CompiledExpression* body = ev_BodyOfEntry(e, args[3]);
    if (!slot || !body) return kEvalUnknownToken;
    // Bounds, slot and body are taken out of the entries before the loop. The body is evaluated
    // from the entry just above args[0], so its values overwrite args[1] to args[3].
    double start = std::trunc(args[1].value.re);
    double end = std::trunc(args[2].value.re);
    if (end > 10000000.0) end = 10000000.0;
    ComplexNumber acc = product ? ComplexNumber{1.0, 0.0} : ComplexNumber{0.0, 0.0};
    int code = 0;
    // A term costs as much as its body has tokens, at least 1: 1000 terms of a 20-token body use
    // up 20000. Nested series draw on the same budget, which is refilled when an outermost
    // evaluation begins.
    const long termCost = std::max<long>(1, body->tokens.count);
    EvaluationContext& ctx = CurrentEvaluationContext();
    for (double a = start; a <= end; a += 1.0) {
        ctx.seriesWorkLeft -= termCost;
        // This also ends a loop whose start is so far below zero that adding 1 no longer changes
        // it.
        if (ctx.seriesWorkLeft < 0) {
            SetPendingMessage(kMsgSeriesTooLong, kSeriesWorkBudget);
            code = kResultPending;
            break;
        }
        *slot = a;
        ComplexNumber v;
        code = ev_EvaluateBody(e, body, &v);
        if (code) break;
        if (product) {
            acc.Multiply(v);
        } else {
            acc.Add(v);
        }
    }
    // After a failure this stores a partial value, which does no harm because the evaluator
    // replaces the result when the code is not 0.
    args[0].value = acc;
    args[0].isDigital = 0;
    // The entry now holds a plain number, so the index variable's address must not stay attached
    // to it.
    args[0].ref = nullptr;
    return code;
}

// The floating-point error number of the first fault the status words show:
// zero divide, overflow, underflow, invalid operation, denormal operand; 0 when
// none (inexact results do not count). Read after every evaluation, so on
// x86-64 both units' words (SSE for double arithmetic, x87 for the library
// routines that use it) are read directly rather than through fetestexcept.
int ev_RaisedMathError() {
#if defined(__x86_64__) && defined(__SSE2__)
    unsigned short x87;
    __asm__ volatile("fnstsw %0" : "=m"(x87));
    // Both words keep their fault flags in the low bits in the same order (invalid, denormal, zero
    // divide, overflow, underflow), so a plain OR merges them. Higher bits of either word are not
    // looked at.
    const unsigned status = _mm_getcsr() | x87;  // the same bit for the same fault
    // The tests run in order of precedence, not of bit position: when several flags are up, a zero
    // divide is reported ahead of the rest.
    if (status & 0x04) return kEvMathZeroDivide;
    if (status & 0x08) return kEvMathOverflow;
    if (status & 0x10) return kEvMathUnderflow;
    if (status & 0x01) return kEvMathInvalid;
    if (status & 0x02) return kEvMathDenormal;
    return 0;
#else
    // The standard set has no denormal flag, so kEvMathDenormal cannot arise on this path.
    const int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID);
    if (raised & FE_DIVBYZERO) return kEvMathZeroDivide;
    if (raised & FE_OVERFLOW) return kEvMathOverflow;
    if (raised & FE_UNDERFLOW) return kEvMathUnderflow;
    if (raised & FE_INVALID) return kEvMathInvalid;
    return 0;
#endif
}

// Clears the fault flags of both units (the denormal flag too, which the
// standard set does not name).
void ev_ClearMathStatus() { ClearFloatingPointFlags(); }

// The math-error text of an error number: the string table's entry 14971 + n.
const char* ev_MathErrorText(int number) {
    // Number 131, for example, reads entry 15102. Numbers outside the range and entries without
    // text share the general wording below.
    if (number >= 129 && number <= 139) {
        const char* text = GetMessageText(14971 + number);
        if (text) return text;
    }
    return "math error";
}

}  // namespace

// ---- public helpers ------------------------------------------------------------------

bool IsIntegerValue(double x) { return x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x); }

// Two real operands are compared with their signs. As soon as one has an imaginary part both
// become magnitudes, so -5 against 3 compares as -5 < 3, but -5 against 3+0.1j compares 5 with
// about 3.002.
void MagnitudesForCompare(const ComplexNumber& a, const ComplexNumber& b, double* outA, double* outB) {
    if (a.im == 0.0 && b.im == 0.0) {
        *outA = a.re;
        *outB = b.re;
    } else {
        *outA = std::sqrt(a.re * a.re + a.im * a.im);
        *outB = std::sqrt(b.re * b.re + b.im * b.im);
    }
}

// Drops a pending error and raised flags together; flags stay up until cleared, so a leftover one
// would be charged to the next evaluation.
void ResetFloatingPointState() {
    EvaluationContext& ctx = CurrentEvaluationContext();
    ev_ClearMathStatus();
    ctx.error = 0;
    ctx.mathErrorNumber = 0;
}

// Turns the context's error, or failing that a raised hardware flag, into a return code. An error
// already set wins, and then the flags are not consulted. A detected math error becomes a pending
// message and kEvalMathPending; other codes pass through unchanged. The stored error is cleared on
// the way out, so it is reported once.
int CheckMathError() {
    EvaluationContext& ctx = CurrentEvaluationContext();
    if (ctx.error == 0) {
        int number = ev_RaisedMathError();
        if (number) {
            // The number is kept apart from the error code because the message text below is
            // chosen by it; kTokMod sets the same pair by hand.
            ctx.mathErrorNumber = number;
            ev_ClearMathStatus();
            ctx.error = kEvalMathDetected;
        }
    }
    int code = ctx.error;
    if (code == kEvalMathDetected) {
        ev_ClearMathStatus();
        SetPendingMessage(kMsgFloatingPoint, ev_MathErrorText(ctx.mathErrorNumber));
        // Cleared a second time so that a flag raised while the message was prepared does not fail
        // the next evaluation.
        ev_ClearMathStatus();
        ctx.mathErrorNumber = 0;
        code = kEvalMathPending;
    }
    ctx.error = 0;
    return code;
}

// ---- the evaluation context ----------------------------------------------------------

namespace {

// Wraps a context so that an environment can own it. The environment also holds a plain pointer to
// the context inside, so the wrapper must live as long as that pointer is used.
struct ev_KeptStack final : core::EnvironmentPart {
    EvaluationContext context;
};

// The value stack of an environment that was given none: made when it is
// first asked for (an environment that never evaluates pays nothing) and
// kept in it. Only one evaluation at a time uses it, and an environment is
// only ever on one thread: a device load evaluates on the run's load
// threads, which each work in an environment of their own.
[[gnu::noinline]] EvaluationContext& ev_NewStack(core::RunEnvironment& environment) {
    EvaluationContext& made = environment.Keep(std::make_unique<ev_KeptStack>()).context;
    // With the pointer set, later calls of CurrentEvaluationContext find the context directly and
    // do not come here again.
    environment.evaluation = &made;
    return made;
}

}  // namespace

// Returns the context installed in the current environment, or makes one on first use. Code that
// runs under an EvaluationScope therefore gets the scope's context here.
EvaluationContext& CurrentEvaluationContext() {
    core::RunEnvironment& environment = core::CurrentEnvironment();
    EvaluationContext* context = environment.evaluation;
    return context ? *context : ev_NewStack(environment);
}

// Makes the given context the current one for the scope's lifetime. The context must outlive the
// scope.
EvaluationScope::EvaluationScope(EvaluationContext& context) : context_(context), runLent_(!context.run) {
    // The run is borrowed before the context is installed; afterwards CurrentEvaluationContext
    // would return this very context, whose run is still null.
    if (runLent_) context.run = CurrentEvaluationContext().run;
    part_.emplace(&core::RunEnvironment::evaluation, &context);
}

EvaluationScope::~EvaluationScope() {
    part_.reset();
    // A borrowed run is handed back as null, so the context does not keep a pointer to a run it
    // was never given. A run it had from the start stays.
    if (runLent_) context_.run = nullptr;
}

// previous_ is read through context_, so the class must declare context_ first: members are
// initialised in declaration order.
RunStateScope::RunStateScope(RunReadState& run) : context_(CurrentEvaluationContext()), previous_(context_.run) {
    context_.run = &run;
}

// Restores the context that was current at construction, even if another has been installed since.
// Nested scopes must end in reverse order.
RunStateScope::~RunStateScope() { context_.run = previous_; }

// ---- the evaluator -------------------------------------------------------------------

namespace {

// Curves' voltages and currents are mostly a few solution values joined by
// + - * /: such a list is worked out here on a small stack of its own, the
// same operations in the same order as the general loop below, and so the
// same value and the same floating-point status. False (nothing changed) for
// any other token, a list that leaves other than one value, or one too deep.
bool ev_RealArithmetic(const ExprToken* t, double* value, bool* zeroDivide) {
    constexpr int kDepth = 8;
    double stack[kDepth];
    int depth = 0;
    bool divided = false;
    for (; t; t = t->Next()) {
        const int code = t->code;
        if (code == kTokDoubleOperand || code == kTokConstant) {
            // The outputs are written at the very end, so giving up at any point leaves nothing to
            // undo and the general loop can start afresh.
            if (!t->pushes || depth == kDepth) return false;
            if (code == kTokConstant) {
                stack[depth++] = t->operand.value;
            } else {
                if (!t->operand.doublePtr) return false;
                stack[depth++] = *t->operand.doublePtr;
            }
            continue;
        }
        // An operator must find two values and must not be marked as pushing; otherwise the list
        // is not plain postfix arithmetic.
        if (t->pushes || depth < 2 ||
            (code != kTokPlus && code != kTokMinus && code != kTokMultiply && code != kTokDivide))
            return false;
        double& a = stack[depth - 2];
        const double b = stack[depth - 1];
        switch (code) {
        case kTokMultiply: a *= b; break;
        case kTokDivide:
            if (b == 0.0) {
                // Multiplying in place of dividing keeps the hardware zero-divide flag down. The
                // event is passed back through zeroDivide instead, so 3/0 yields 3 times
                // kComplexHuge and no error.
                a *= kComplexHuge;
                divided = true;
            } else {
                a /= b;
            }
            break;
        case kTokPlus: a += b; break;
        default: a -= b; break;
        }
        --depth;
    }
    // For a b + c * the depth runs 1, 2, 1, 2, 1. Anything but 1 at the end means missing
    // operators or an empty list.
    if (depth != 1) return false;
    *value = stack[0];
    *zeroDivide = divided;
    return true;
}

}  // namespace


// Evaluates e into *result and returns 0 or an error code; after a failure the result is 1. Both
// result and store may be null. Entries up to ctx.top belong to the callers and this evaluation
// works above them. Top and depth are back at their old values on return, which lets evaluations
// nest freely on one stack.
int EvaluateExpression(CompiledExpression* e, ComplexNumber* result, FFTOperandStore* store) {
    EvaluationContext& ctx = CurrentEvaluationContext();
    // Tested before the depth is raised, so this early return has nothing to restore.
    if (ctx.depth >= kEvMaxDepth) {
        SetPendingMessage(kMsgStackOverflow);
        if (result) *result = {1.0, 0.0};
        return kResultPending;
    }
    ctx.depth += 1;
    if (ctx.depth == 1) {
        // Just the outermost evaluation resets these. A nested one must keep the caller's entries
        // and go on spending the same series budget.
        ctx.top = 0;
        ctx.seriesWorkLeft = kSeriesWorkBudget;
    }
    const int start = ctx.top;

    // Shared pieces first; a failing piece fails the owner.
    int err = 0;
    for (int i = 0; i < e->sharedCount && err == 0; ++i) {
        CompiledExpression* piece = e->shared[i];
        // A piece delivers its value through its result slot, so one without a slot is passed
        // over. Unlike a body, a piece keeps its own run phases.
        if (!piece || !piece->resultSlot) continue;
        err = EvaluateExpression(piece, piece->resultSlot, store);
    }

    // Recording needs a result, a store, an expression flagged for it and an active spectrum
    // store; if one is missing the list is evaluated as an ordinary expression.
    bool storeMode = result && store && ((e->flags & kExprFlagSpectrum) || (e->flags2 & kExtraWholeRunNorm)) &&
                     SpectrumStore().Active();
    ExprToken* first = e->FirstToken();

    // A single operand needs no stack.
    if (err == 0 && !storeMode && result && first && !first->Next()) {
        // Cleared when the operand's pointer is null or the token is of another kind. The general
        // loop then takes the token and reports a null pointer as kEvalUnknownToken.
        bool done = true;
        switch (first->code) {
        case kTokDoubleOperand:
            if (first->operand.doublePtr) {
                *result = {*first->operand.doublePtr, 0.0};
            } else {
                done = false;
            }
            break;
        case kTokRunValue: *result = RunFieldValue(CurrentRunState(), first->operand.index); break;
        case kTokIntOperand:
            if (first->operand.intPtr) {
                *result = {static_cast<double>(*first->operand.intPtr), 0.0};
            } else {
                done = false;
            }
            break;
        case kTokDigitalNode:
            if (first->operand.digitalState) {
                *result = {static_cast<double>(static_cast<uint16_t>(*first->operand.digitalState)), 0.0};
            } else {
                done = false;
            }
            break;
        case kTokComplexOperand:
            if (first->operand.complexPtr) {
                *result = *first->operand.complexPtr;
            } else {
                done = false;
            }
            break;
        case kTokConstant: *result = {first->operand.value, 0.0}; break;
        case kTokNode: *result = ev_NodeValue(first->operand.index); break;
        default: done = false; break;
        }
        if (done) {
            ctx.top = start;
            ctx.depth -= 1;
            return 0;
        }
    }

    // (Its few values would fit where the general loop's stack has room.)
    if (err == 0 && !storeMode && result && first && (first->code == kTokDoubleOperand || first->code == kTokConstant) &&
        start + 9 < kValueStackSize) {
        // The room for nine more entries covers the eight values ev_RealArithmetic can hold, so
        // this path does not accept a list that the general loop would refuse for lack of stack.
        double value = 0.0;
        bool zeroDivide = false;
        if (ev_RealArithmetic(first, &value, &zeroDivide)) {
            e->evaluatorWords[kWordZeroDivide] = zeroDivide ? 1 : 0;
            *result = {value, 0.0};
            ctx.top = start;
            ctx.depth -= 1;
            // Operators have run here, unlike in the single-operand case, so an overflow or
            // another fault must still be able to fail the evaluation.
            int code = CheckMathError();
            if (code) *result = {1.0, 0.0};
            return code;
        }
    }

    e->evaluatorWords[kWordZeroDivide] = 0;
    bool resolvePass = false;
    // Prepare decides between the two passes. In the resolve pass state cells point into the store
    // and a transform token ends the list; in the run pass the operands of the current sample are
    // recorded.
    if (storeMode && err == 0) err = SpectrumStore().Prepare(store, &resolvePass);
    const bool runPass = storeMode && !resolvePass;

    ValueStackEntry* const stack = ctx.stack;
    // The height is kept in a local while the loop runs. It must be copied to ctx.top before a
    // call that may evaluate another expression, or that evaluation would overwrite entries still
    // in use.
    int top = start;
    int pushCount = 0;
    bool endedByFft = false;

    for (ExprToken* t = err ? nullptr : first; t; t = t->Next()) {
        const int code = t->code;
        if (t->pushes) {
            if (top + 1 >= kValueStackSize) {
                SetPendingMessage(kMsgStackOverflow);
                err = kResultPending;
                break;
            }
            ++top;
            stack[top].isDigital = t->isDigitalLevel;
            // Many operand cases set just the real part, so an imaginary part or address left by
            // an earlier use of the entry has to go first.
            stack[top].value.im = 0.0;
            stack[top].ref = nullptr;
        }
        if (storeMode) SpectrumStore().CountToken(store);

        // T is bound to the top as it is now. EV_OPERANDS lowers top afterwards, so the cases that
        // use it must pass &stack[top] and not T. For an operator on an empty stack T is the
        // caller's entry, hence the EV_NEED checks before use.
        ValueStackEntry& T = stack[top];
        // Operators whose operands are missing (a malformed list) fail instead
        // of reading the caller's entries.
#define EV_NEED(n)               \
    if (top - start < (n)) {     \
        err = kEvalUnknownToken; \
        break;                   \
    }
        // An operator of n operands: once they are all there, they stand from
        // the new top up, and its result goes where the lowest of them stood.
#define EV_OPERANDS(n) \
    EV_NEED(n);        \
    top -= (n) - 1
        // Complex mode: the top entry, or the one below it when it belongs to
        // this evaluation, has an imaginary part. Only the operators that have
        // a separate complex path ask.
#define EV_COMPLEX_MODE() (T.value.im != 0.0 || (top - 1 > start && stack[top - 1].value.im != 0.0))

        // A break in a case leaves just this switch; the test of err after it is what ends the
        // token loop. The checking macros rely on this, so they cannot be used inside an inner
        // loop or switch.
        switch (code) {
        // ---- operands ----
        case kTokDigitalLiteral:
            T.value.re = static_cast<double>(static_cast<uint32_t>(t->operand.index) | kEvFullStrength);
            break;
        case kTokDigitalNode:
            if (!t->operand.digitalState) {
                err = kEvalUnknownToken;
                break;
            }
            T.value.re = static_cast<double>(static_cast<uint16_t>(*t->operand.digitalState));
            break;
        case kTokDoubleOperand:
            if (!t->operand.doublePtr) {
                err = kEvalUnknownToken;
                break;
            }
            T.value.re = *t->operand.doublePtr;
            break;
        case kTokRunValue: T.value = RunFieldValue(CurrentRunState(), t->operand.index); break;
        case kTokComplexOperand:
            if (!t->operand.complexPtr) {
                err = kEvalUnknownToken;
                break;
            }
            T.value = *t->operand.complexPtr;
            break;
        case kTokConstant: T.value.re = t->operand.value; break;
        // A placeholder that the following core-quantity token replaces.
        case kTokPartReference: T.value.re = 0.0; break;
        case kTokStateCell:
            // Operators that keep state receive its address through ref: the recorded slot in the
            // resolve pass, otherwise the token's own cell.
            if (resolvePass) {
                T.ref = SpectrumStore().Slot(store, pushCount);
                if (!T.ref) err = kEvalUnknownToken;
            } else {
                T.ref = t->operand.cell;
            }
            T.value.re = 0.0;
            break;
        case kTokIntOperand:
            if (!t->operand.intPtr) {
                err = kEvalUnknownToken;
                break;
            }
            T.value.re = static_cast<double>(*t->operand.intPtr);
            break;
        case kTokS:
            // The Laplace variable s = sigma + j·2πf. Sigma counts in transient analysis alone; at
            // 1 kHz the imaginary part is about 6283.19.
            T.value.re = CurrentRunState().solver.AnalysisKind == kAnalysisTransient
                             ? CurrentRunState().solver.LaplaceSigma
                             : 0.0;
            T.value.im = kEvTwoPi * CurrentRunState().vars.frequency;
            break;
        case kTokInoise: T.value.re = EvaluateNoise(1); break;
        case kTokOnoise: T.value.re = EvaluateNoise(0); break;
        case kTokRnd:
            // No random number is drawn here. The value stored in the token is used, so repeated
            // evaluations agree, and it is replaced by 1 while the solver iterates in a run.
            T.value.re = (CurrentRunState().solver.SolverIterating && CurrentRunState().solver.AnalysisKind != -1) ? 1.0 : t->operand.value;
            break;
        case kTokNode: T.value = ev_NodeValue(t->operand.index); break;
        case kTokJ: T.value = {0.0, 1.0}; break;
        case kTokRndr:
        case kTokRndc: T.value.re = t->operand.value; break;
        case kTokPerformanceArg:
            if (!Performance().ArgumentValue(t->operand.index, e->evaluatorWords[kWordPerformanceArgument],
                                             &T.value.re))
                err = kEvalUnknownToken;
            break;
        case kTokCurveReference:
        // The index travels as a double in the entry; for a body, ev_BodyOfEntry turns it back.
        case kTokBody: T.value.re = static_cast<double>(t->operand.index); break;
        case kTokIndexVariable:
            // Serves two uses: SERIES and PROD need the address to step the variable, while a body
            // reads its present value. A null address gives 0 here and is refused by the series
            // itself.
            T.ref = t->operand.doublePtr;
            T.value.re = t->operand.doublePtr ? *t->operand.doublePtr : 0.0;
            break;

        // ---- core quantities ----
        case kTokCoreB:
        case kTokCoreH:
        case kTokBsi:
        case kTokHsi:
        case kTokCoreM:
        case kTokCoreManl:
        case kTokCoreMan:
        case kTokCoreMl:
        case kTokCoreHl:
        case kTokCoreDmdh:
        case kTokCoreHi:
        case kTokCoreHil:
            EV_NEED(1);
            if (!ev_CoreQuantity(t, T)) err = kEvalUnknownToken;
            break;

        // ---- complex parts ----
        case kTokRe:
            EV_NEED(1);
            T.value.im = 0.0;
            break;
        case kTokIm:
            EV_NEED(1);
            // The argument is passed by value, so the imaginary part is read before ev_SetReal
            // sets it to 0.
            ev_SetReal(T, T.value.im);
            break;
        case kTokMag:
        case kTokAbs:
            EV_NEED(1);
            ev_SetReal(T, T.value.Magnitude());
            break;
        case kTokPh:
            EV_OPERANDS(3);
            // From here on the multi-operand functions receive the lowest of their entries, with
            // the remaining operands above it, and leave their result in that first entry.
            err = EvaluatePhase(e, &stack[top]);
            break;
        case kTokGd:
            EV_OPERANDS(6);
            err = EvaluateGroupDelay(e, &stack[top]);
            break;

        // ---- running functions ----
        case kTokSum:
            EV_OPERANDS(9);
            err = EvaluateRunningIntegral(e, &stack[top]);
            break;
        case kTokDel:
            EV_OPERANDS(3);
            err = EvaluateDifference(e, &stack[top]);
            break;
        case kTokRms:
        case kTokAvg:
            EV_OPERANDS(5);
            err = EvaluateRunningAverage(e, &stack[top], code == kTokRms);
            break;
        case kTokMinR:
        case kTokMaxR:
            EV_OPERANDS(3);
            err = EvaluateRunningExtreme(e, &stack[top], code == kTokMaxR);
            break;
        case kTokLast:
            EV_OPERANDS(3);
            err = EvaluateLast(e, &stack[top]);
            break;
        case kTokDelay: {
            // The operator reads its two histories from the two entries
            // below it only when the compiler gave it history tokens; a
            // call without them cannot be evaluated.
            const ExprToken* hv = t->Prev();
            const ExprToken* ht = hv ? hv->Prev() : nullptr;
            if (!hv || !ht || hv->code != kTokCurveReference || ht->code != kTokCurveReference) {
                err = kEvalUnknownToken;
                break;
            }
            EV_OPERANDS(4);
            err = EvaluateDelay(e, &stack[top]);
            break;
        }

        // ---- spectrum functions ----
        case kTokHarm:
        case kTokFft:
        case kTokFfts:
        case kTokFs:
        case kTokIft:
        case kTokIfts:
        case kTokConj:
        case kTokRes:
        case kTokCmul:
        case kTokCs:
        case kTokCc:
        case kTokAs:
        case kTokAc:
        case kTokCoh:
        case 61:
        case 62:
        case 63:
        case 64:
        case 67:
        case kTokThd:
        case kTokIhd:
        case kTokNorm:
        case kTokNormMin:
        case kTokNormMax:
            // Outside the resolve pass a transform token does nothing, since its operands are
            // still being gathered. In the resolve pass the store is told which transform it is,
            // and the tokens after it are not run.
            if (resolvePass) {
                SpectrumStore().EndResolve(store, code);
                endedByFft = true;
            }
            break;

        // ---- arithmetic ----
        case kTokPow: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            if (EV_COMPLEX_MODE()) {
                // The base is copied because the result goes into the same entry. The exponent's
                // imaginary part is not used.
                ComplexNumber base = B.value;
                ComplexPowReal(B.value, base, T.value.re);
            } else {
                ev_SetReal(B, ev_RealPower(B.value.re, T.value.re));
            }
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokMod: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            if (T.value.re == 0.0) {
                // Set by hand so that the final check reports a zero modulus as an invalid
                // operation, without relying on a hardware flag. Otherwise fmod keeps the sign of
                // the dividend: -7 mod 3 is -1.
                ctx.mathErrorNumber = kEvMathInvalid;
                err = kEvalMathDetected;
            } else {
                ev_SetReal(B, std::fmod(B.value.re, T.value.re));
                B.isDigital = 0;
            }
            --top;
            break;
        }
        case kTokDiv: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            double q;
            if (T.value.re == 0.0) {
                // A zero divisor is recorded, not failed, as for the plain division. Truncation
                // goes toward zero, so -7 by 2 gives -3.
                q = B.value.re * kComplexHuge;
                e->evaluatorWords[kWordZeroDivide] = 1;
            } else {
                q = B.value.re / T.value.re;
            }
            ev_SetReal(B, std::trunc(q));
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokLn:
            EV_NEED(1);
            ComplexLog(T.value);
            break;
        case kTokExp:
            EV_NEED(1);
            if (T.value.im != 0.0) {
                ComplexNumber z = T.value;
                ComplexExp(T.value, z);
            } else {
                T.value.re = ClampedExp(T.value.re);
            }
            break;
        case kTokNot:
            EV_NEED(1);
            T.value.re = T.value.re == 0.0 ? 1.0 : 0.0;
            break;
        case kTokLog:
            EV_NEED(1);
            if (T.value.im != 0.0) {
                double m = T.value.Magnitude();
                // The decimal logarithm of a complex number: the real part comes from the
                // magnitude, the imaginary part is the angle times log10(e), so an angle of 1
                // radian gives about 0.434.
                double angle = SafeAtan2(T.value.im, T.value.re);
                T.value = {LogFloored(m, false), angle * kEvLog10OfE};
            } else {
                T.value.re = LogFloored(std::fabs(T.value.re), false);
            }
            break;
        case kTokDb:
            EV_NEED(1);
            ev_SetReal(T, T.value.MagnitudeDb());
            break;
        case kTokSqrt:
            EV_NEED(1);
            if (EV_COMPLEX_MODE()) {
                ComplexNumber z = T.value;
                ComplexSqrt(T.value, z);
            } else {
                // The real path uses the absolute value, so -4 gives 2 and no invalid-operation
                // flag is raised.
                T.value.re = std::sqrt(std::fabs(T.value.re));
            }
            break;
        case kTokSgn:
            EV_NEED(1);
            T.value.re = Signum(T.value.re);
            break;

        // ---- logic and comparisons ----
        case kTokAnd:
        case kTokOr:
        case kTokNand:
        case kTokNor:
        case kTokXor: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            double a, b;
            // Complex operands count as true through their magnitude, so 0+1j is true although its
            // real part is 0.
            MagnitudesForCompare(B.value, T.value, &a, &b);
            bool x = a != 0.0, y = b != 0.0, r;
            switch (code) {
            case kTokAnd: r = x && y; break;
            case kTokOr: r = x || y; break;
            case kTokNand: r = !(x && y); break;
            case kTokNor: r = !(x || y); break;
            default: r = x != y; break;
            }
            ev_SetReal(B, r ? 1.0 : 0.0);
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokLess:
        case kTokGreater:
        case kTokGreaterEqual:
        case kTokLessEqual:
        case kTokLessPlain:
        case kTokGreaterPlain:
        case kTokGreaterEqualPlain:
        case kTokLessEqualPlain:
        case kTokNotEqual:
        case kTokEqual: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            double a, b;
            MagnitudesForCompare(B.value, T.value, &a, &b);
            bool r;
            switch (code) {
            case kTokLess:
            case kTokLessPlain: r = a < b; break;
            case kTokGreater:
            case kTokGreaterPlain: r = a > b; break;
            case kTokGreaterEqual:
            case kTokGreaterEqualPlain: r = a >= b; break;
            case kTokLessEqual:
            case kTokLessEqualPlain: r = a <= b; break;
            case kTokNotEqual: r = a != b; break;
            default: r = a == b; break;
            }
            // The range test relies on the four codes from kTokLess to kTokLessEqual being
            // consecutive. Those follow the dialect's truth levels; the plain forms, equal and
            // not-equal give 1 or 0.
            double v = (code >= kTokLess && code <= kTokLessEqual) ? ev_Truth(e, r) : (r ? 1.0 : 0.0);
            ev_SetReal(B, v);
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokMultiply:
        case kTokDivide:
        case kTokPlus:
        case kTokMinus: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            if (EV_COMPLEX_MODE()) {
                switch (code) {
                // B is the left operand and is changed in place, which matters for the order in
                // division and subtraction.
                case kTokMultiply: B.value.Multiply(T.value); break;
                case kTokDivide: B.value.Divide(T.value); break;
                case kTokPlus: B.value.Add(T.value); break;
                default: B.value.Subtract(T.value); break;
                }
            } else {
                double a = B.value.re, b = T.value.re;
                switch (code) {
                case kTokMultiply: a *= b; break;
                case kTokDivide:
                    // ev_RealArithmetic treats a zero divisor the same way. The two must change
                    // together, or a list would give different values depending on which path
                    // takes it.
                    if (b == 0.0) {
                        a *= kComplexHuge;
                        e->evaluatorWords[kWordZeroDivide] = 1;
                    } else {
                        a /= b;
                    }
                    break;
                case kTokPlus: a += b; break;
                default: a -= b; break;
                }
                ev_SetReal(B, a);
            }
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokTilde:
            EV_NEED(1);
            // A digital operand goes through the gate table and stays digital. An analog one is
            // tested against the threshold in the Spice3 dialect and against 0 otherwise.
            if (T.isDigital) {
                T.value.re = ev_DigitalNot(T.value.re);
            } else if (ev_IsSpice3(e)) {
                T.value.re = T.value.re <= GlobalSettings.lthresh ? GlobalSettings.lone : GlobalSettings.lzero;
            } else {
                T.value.re = T.value.re == 0.0 ? 1.0 : 0.0;
            }
            break;
        case kTokAmpersand:
        case kTokBar:
        case kTokCaret: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            if (B.isDigital && T.isDigital) {
                int op = code == kTokAmpersand ? 0 : code == kTokBar ? 1 : 2;
                ev_SetReal(B, ev_DigitalBinary(B.value.re, T.value.re, op));
                B.isDigital = 1;
            } else if (code == kTokCaret) {
                if (EV_COMPLEX_MODE()) {
                    ComplexNumber base = B.value;
                    ComplexPowReal(B.value, base, T.value.re);
                } else {
                    ev_SetReal(B, ev_RealPower(B.value.re, T.value.re));
                }
                B.isDigital = 0;
            } else {
                double a, b;
                MagnitudesForCompare(B.value, T.value, &a, &b);
                bool both = code == kTokAmpersand;
                double v;
                if (ev_IsSpice3(e)) {
                    // In this dialect both the test and the resulting levels come from the global
                    // settings, not from 0 and 1.
                    double th = GlobalSettings.lthresh;
                    bool r = both ? (a > th && b > th) : (a > th || b > th);
                    v = r ? GlobalSettings.lone : GlobalSettings.lzero;
                } else {
                    bool r = both ? (a != 0.0 && b != 0.0) : (a != 0.0 || b != 0.0);
                    v = r ? 1.0 : 0.0;
                }
                ev_SetReal(B, v);
                B.isDigital = 0;
            }
            --top;
            break;
        }
        case kTokGeneratedDivide: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            // Here a zero divisor gives 0, and the zero-divide word is not set, unlike for
            // kTokDivide.
            if (T.value.re == 0.0 && T.value.im == 0.0) {
                B.value = {0.0, 0.0};
            } else {
                B.value.Divide(T.value);
            }
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokUnaryMinus:
            EV_NEED(1);
            T.value.re = -T.value.re;
            // The test keeps the imaginary part of a real value at +0 instead of turning it into
            // -0.
            if (T.value.im != 0.0) T.value.im = -T.value.im;
            break;

        // ---- digital functions ----
        case kTokBase: {
            EV_NEED(1);
            double nd = T.value.re;
            // The top entry holds the count and the states lie below it. The negated test also
            // refuses NaN, and the second one stops a count that would reach into the caller's
            // entries.
            if (!(nd >= 1.0) || nd > top - start - 1) {
                err = kEvalUnknownToken;
                break;
            }
            int n = static_cast<int>(nd);
            ValueStackEntry& first = stack[top - n];
            ev_SetReal(first, ev_DigitalBits(&first, n));
            first.isDigital = 0;
            // With n = 3 the states are at top-3 to top-1 and the count is at top. Dropping three
            // leaves the top on the first state, where the result was put.
            top -= n;
            break;
        }
        case kTokDifa: {
            EV_NEED(3);
            ValueStackEntry* a = &stack[top - 2];
            double diff;
            if (a[0].value.im == 0.0 && a[1].value.im == 0.0) {
                diff = std::fabs(a[0].value.re - a[1].value.re);
            } else {
                diff = std::fabs(a[0].value.Magnitude() - a[1].value.Magnitude());
            }
            // 1 when the two values differ by more than the tolerance in the third entry: 2.0 and
            // 2.3 with 0.1 give 1. A difference equal to the tolerance gives 0.
            ev_SetReal(a[0], diff > a[2].value.re ? 1.0 : 0.0);
            a[0].isDigital = 0;
            top -= 2;
            break;
        }
        case kTokDifd: {
            EV_NEED(3);
            ValueStackEntry* a = &stack[top - 2];
            uint32_t sa = ev_StateBits(a[0].value.re);
            uint32_t sb = ev_StateBits(a[1].value.re);
            uint32_t la = sa & 7, lb = sb & 7;
            bool same =
                la == lb || ((sa & kEvFullStrength) == 0 && lb == 5) || ((sb & kEvFullStrength) == 0 && la == 5);
            // 504 is a full-strength 0 for equal states and 507 a full-strength 1 for different
            // ones, so the result can feed further digital operators.
            ev_SetReal(a[0], same ? 504.0 : 507.0);
            a[0].isDigital = 1;
            top -= 2;
            break;
        }

        // ---- run-time sources ----
        case kTokStp:
            EV_NEED(1);
            ev_SetReal(T, (CurrentRunState().solver.AnalysisKind == kAnalysisTransient && CurrentRunState().vars.time >= T.value.re) ? 1.0 : 0.0);
            break;
        case kTokImpulse:
            EV_NEED(1);
            ev_SetReal(T, CurrentRunState().solver.AnalysisKind == kAnalysisTransient ? ImpulseValue(T.value.re, CurrentRunState().vars.time) : 0.0);
            break;
        case kTokRndi:
            EV_NEED(1);
            // The operand is replaced by the value stored in the token, so its own value has no
            // effect here.
            ev_SetReal(T, t->operand.value);
            break;

        // ---- two- and three-argument functions ----
        case kTokAtan2: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            // The lower entry is y and the upper one x, the argument order of atan2.
            ev_SetReal(B, std::atan2(B.value.re, T.value.re));
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokMin:
        case kTokMax: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            if (code == kTokMin) {
                // Real and imaginary parts are chosen separately, so the result may mix its
                // operands: the minimum of 1+4j and 3+2j is 1+2j.
                if (T.value.re < B.value.re) B.value.re = T.value.re;
                if (T.value.im < B.value.im) B.value.im = T.value.im;
            } else {
                if (T.value.re > B.value.re) B.value.re = T.value.re;
                if (T.value.im > B.value.im) B.value.im = T.value.im;
            }
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokIf: {
            EV_NEED(3);
            ValueStackEntry* a = &stack[top - 2];
            bool c = ev_IsSpice3(e) ? a[0].value.re > GlobalSettings.lthresh : a[0].value.re != 0.0;
            // Both branches have been evaluated by now, as the list is postfix. An error in the
            // branch not chosen has already ended the evaluation, and a floating-point flag it
            // raised still reaches the final check.
            a[0].value = c ? a[1].value : a[2].value;
            a[0].isDigital = c ? a[1].isDigital : a[2].isDigital;
            top -= 2;
            break;
        }
        case kTokLimit: {
            EV_NEED(3);
            ValueStackEntry* a = &stack[top - 2];
            // The bounds may come in either order: limiting 7 to 5 and 1 gives 5. Real bounds have
            // imaginary parts of 0, so they also force the imaginary part of the value to 0.
            double lo = std::fmin(a[1].value.re, a[2].value.re), hi = std::fmax(a[1].value.re, a[2].value.re);
            double loI = std::fmin(a[1].value.im, a[2].value.im), hiI = std::fmax(a[1].value.im, a[2].value.im);
            a[0].value.re = a[0].value.re < lo ? lo : (a[0].value.re > hi ? hi : a[0].value.re);
            a[0].value.im = a[0].value.im < loI ? loI : (a[0].value.im > hiI ? hiI : a[0].value.im);
            a[0].isDigital = 0;
            top -= 2;
            break;
        }
        case kTokPwr:
        case kTokPwrs: {
            EV_NEED(2);
            ValueStackEntry& B = stack[top - 1];
            double b = B.value.re, x = T.value.re, v;
            if (code == kTokPwr) {
                // PWR uses the absolute value of the base, while PWRS gives the result the sign of
                // the base: for -2 and 2 they yield 4 and -4.
                v = GuardedPow(std::fabs(b), x);
            } else {
                v = b > 0.0 ? std::pow(b, x) : -GuardedPow(-b, x);
            }
            ev_SetReal(B, v);
            B.isDigital = 0;
            --top;
            break;
        }
        case kTokTable: {
            EV_NEED(1);
            double nd = T.value.re;
            // The count takes in x and whole pairs, so it must be odd and at least 3. The
            // remainder test also refuses fractions: 3.5 leaves 1.5.
            if (!(nd >= 3.0) || nd > top - start - 1 || std::fmod(nd, 2.0) != 1.0) {
                err = kEvalUnknownToken;
                break;
            }
            int n = static_cast<int>(nd);
            ValueStackEntry& x = stack[top - n];
            ev_SetReal(x, ev_TableLookup(&x, n));
            x.isDigital = 0;
            top -= n;
            break;
        }
        case kTokDer: {
            EV_NEED(1);
            CompiledExpression* body = ev_BodyOfEntry(e, T);
            if (!body) {
                err = kEvalUnknownToken;
                break;
            }
            // The body starts above this entry, so T remains valid and can take the value
            // afterwards.
            ctx.top = top;
            ComplexNumber v;
            err = ev_EvaluateBody(e, body, &v);
            T.value = v;
            T.isDigital = 0;
            break;
        }
        case kTokSeries:
        case kTokProd:
            EV_OPERANDS(4);
            // After the operands are taken, the top is the entry with the index variable. The body
            // may use the entries above it, which ev_SeriesOrProduct has read by then.
            ctx.top = top;
            err = ev_SeriesOrProduct(e, &stack[top], code == kTokProd);
            break;
        case kTokFact:
            EV_NEED(1);
            ev_SetReal(T, Factorial(std::trunc(T.value.re)));
            break;
        case kTokJ0:
            EV_NEED(1);
            ev_Bessel01(T, 0, false);
            break;
        case kTokJ1:
            EV_NEED(1);
            ev_Bessel01(T, 1, false);
            break;
        case kTokY0:
            EV_NEED(1);
            ev_Bessel01(T, 0, true);
            break;
        case kTokY1:
            EV_NEED(1);
            ev_Bessel01(T, 1, true);
            break;
        case kTokJn:
        case kTokYn:
            EV_OPERANDS(3);
            ev_BesselN(&stack[top], code == kTokYn);
            break;
        case kTokSin:
        case kTokCos:
        case kTokTan:
        case kTokCot:
        case kTokSec:
        case kTokCsc:
        case kTokAsin:
        case kTokAcos:
        case kTokAtan:
        case kTokAcot:
        case kTokAsec:
        case kTokAcsc:
        case kTokSinh:
        case kTokCosh:
        case kTokTanh:
        case kTokCoth:
        case kTokSech:
        case kTokCsch:
        case kTokAsinh:
        case kTokAcosh:
        case kTokAtanh:
        case kTokAcoth:
        case kTokAsech:
        case kTokAcsch:
            EV_NEED(1);
            ev_ApplyComplexFunction(code, T.value);
            break;

        // ---- services of other parts ----
        case kTokArrayElement: {
            EV_NEED(1);
            // The clamp comes before the cast because converting an out-of-range double to int is
            // undefined. NaN becomes the largest int, as fmin returns its other argument.
            int element = static_cast<int>(std::fmax(std::fmin(std::trunc(T.value.re), 2147483647.0), -2147483648.0));
            ctx.top = top;
            ComplexNumber v;
            int code2 = EvaluateArrayElement(element, t->operand.index, &v);
            T.value = v;
            T.isDigital = 0;
            // A code that has not yet been turned into a message is posted here with the token's
            // text, where that text is still at hand, and then travels on as pending.
            if (code2 != 0 && code2 != kResultShown && code2 != kResultPending && code2 != kResultPending2) {
                SetPendingMessage(code2, t->text.text() ? t->text.text() : "");
                code2 = kResultPending;
            }
            err = code2;
            break;
        }
        case kTokStoredOperand: {
            EV_NEED(1);
            // Recorded operands exist in spectrum mode alone, so elsewhere this token is an error.
            // The slot number comes from the token, not from the push count.
            ComplexNumber* cell = storeMode ? SpectrumStore().Slot(store, t->operand.index) : nullptr;
            if (!cell) {
                err = kEvalUnknownToken;
                break;
            }
            T.value = *cell;
            break;
        }
        default:
            // The performance operators are recognised by range, so their codes must stay
            // consecutive between these two and hold no unrelated token.
            if (code >= kTokRiseTime && code <= kTokPhaseMargin) {
                ctx.top = top;
                int consumed = 0;
                err = EvaluatePerformanceOperator(e, &stack[top], top - start, code, &consumed);
                // The operator tells how many entries it used, its result taking the lowest: with
                // top at 8 and 3 consumed the new top is 6.
                if (err == 0) top -= consumed - 1;
                break;
            }
            err = kEvalUnknownToken;
            break;
        }
#undef EV_NEED
#undef EV_OPERANDS
#undef EV_COMPLEX_MODE
        if (err) break;
        if (runPass && t->pushes) {
            // Slots are numbered from 0 in push order, which is how the resolve pass finds a state
            // cell again. For a state cell the contents behind the address are recorded, since the
            // entry's own value is 0.
            ComplexNumber* cell = SpectrumStore().Slot(store, pushCount);
            if (cell) *cell = (code == kTokStateCell) ? *static_cast<ComplexNumber*>(stack[top].ref) : stack[top].value;
        }
        if (t->pushes) ++pushCount;
        if (endedByFft) break;
    }

    // Flags left by the unfinished work would otherwise be charged to the next evaluation; the
    // error already found is the one to report.
    if (err) ev_ClearMathStatus();

    if (result) {
        if (err) {
            *result = {1.0, 0.0};
        } else if (resolvePass) {
            for (int i = start + 1; i <= top; ++i) {
                // The entries left on the stack go to slots 0 upward. With three values they fill
                // slots 0 to 2, and StagePosition gets 2.
                ComplexNumber* cell = SpectrumStore().Slot(store, i - start - 1);
                if (cell) *cell = stack[i].value;
            }
            *result = top > start ? stack[top].value : ComplexNumber{0.0, 0.0};
            SpectrumStore().StagePosition(store, top - start - 1);
        } else if (runPass) {
            *result = {0.0, 0.0};
            // A transient run may compute points that it does not store. The sample position then
            // stays where it is, and the next point writes over the same slots.
            bool stored =
                CurrentRunState().solver.AnalysisKind != kAnalysisTransient || SpectrumStore().IsPointStored();
            if (stored) SpectrumStore().AdvanceSample(store);
        } else {
            *result = top > start ? stack[top].value : ComplexNumber{0.0, 0.0};
        }
    }

    // Put back on the failing path too, so the caller finds its own entries on top.
    ctx.top = start;
    ctx.depth -= 1;
    // An error found in this walk comes first; failing that, one that a called function left in
    // the context is taken.
    if (err == 0) err = ctx.error;
    ctx.error = err;
    // The hardware flags stay up until cleared, so a nested evaluation can be the one to report an
    // overflow from an earlier operator of its owner. Its return code then fails the owner as
    // well.
    int code = CheckMathError();
    // A floating-point fault found only now fails the evaluation like any other.
    if (code && result) *result = {1.0, 0.0};
    return code;
}
