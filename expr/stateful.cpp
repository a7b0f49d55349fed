/*
 * Drives what changes in expressions over a run (random draws, operator state and breakpoints) and
 * computes noise, Bessel functions and digital differences. Most of the run functions apply one
 * small action to the X and Y expressions of the plotted curves and then to those of chosen device
 * lists. State advances as a side effect: a phase word is set on an expression, the expression is
 * evaluated, and the word is cleared again. ScanRandomFlags sets the list flags that later redraws
 * rely on, so it has to run before them. All random values advance the one seed kept in the
 * current run state.
 */
#include "expr/stateful.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/analysiskind.h"
#include "core/pool.h"
#include "core/result.h"
#include "core/services.h"
#include "expr/compiled.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "expr/runtime_ops.h"
#include "expr/services.h"
#include "expr/symbols.h"

namespace {

constexpr double kSfPi = 3.141592653589793;
constexpr double kSfEulerGamma = 0.5772;  // four digits, as the Bessel series always used

// The device lists whose expressions the run phases reach, in their order.
constexpr int kSfStatefulLists[] = {kListResistors, kListCapacitors, kListInductors, kListLaplaceSources,
                                    kListFunctionSources};
// The lists of random and breakpoint-bearing expressions, in their order.
constexpr int kSfRandomLists[] = {kListFunctionSources, kListLaplaceSources, kListResistors, kListCapacitors,
                                  kListInductors};

// Calls fn for expression `which` of every live record of a list; stops at the
// first non-zero result and returns it.
template <class Fn>
int sf_ForEachRecordExpression(int list, int which, Fn fn) {
    // Dead records stay linked in the pool, so they have to be passed over here before anything is
    // read from them.
    for (PoolItem* item = DeviceLists()[list].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        CompiledExpression* expr = DeviceRecords().RecordExpression(list, static_cast<DeviceRecord*>(item), which);
        if (!expr) continue;
        int code = fn(expr);
        if (code) return code;
    }
    return 0;
}

// Calls fn for the X and Y expression of every plot curve.
template <class Fn>
int sf_ForEachCurveExpression(AnalysisExpressions* document, Fn fn) {
    if (!document || !document->curves) return 0;
    for (int i = 0; i < document->curveCount; ++i) {
        CompiledExpression* pair[2] = {document->curves[i].x, document->curves[i].y};
        for (CompiledExpression* expr : pair) {
            if (!expr) continue;
            int code = fn(expr);
            if (code) return code;
        }
    }
    return 0;
}

// Adds a transient breakpoint at a time in seconds: 0, or 15002 when the
// breakpoint list refuses it. Nothing to do while no breakpoint list exists.
int sf_AddBreakpointAt(double time) {
    // The tick length divides the time below, so zero must be turned away; the negated comparison
    // turns away NaN as well.
    if (!Breakpoints().Collecting() || !(CurrentRunState().solver.DigitalTick > 0.0)) return 0;
    double ticks = time / CurrentRunState().solver.DigitalTick;
    // Converting a double outside the int64_t range is undefined, so such times are dropped
    // without an error. The negated test drops NaN too.
    if (!(ticks >= -9e18 && ticks <= 9e18)) return 0;
    // The conversion cuts off the fraction: a time of 2.5 ticks is entered at tick 2.
    return Breakpoints().Add(static_cast<int64_t>(ticks), 0) ? 0 : kResultNoMemory;
}

// The value of a constant operand token (codes 4, 5, 7, 11); false for others.
bool sf_ConstantOperand(const ExprToken* t, double* value) {
    if (!t) return false;
    switch (t->code) {
    case kTokConstant: *value = t->operand.value; return true;
    case kTokDoubleOperand:
        if (!t->operand.doublePtr) return false;
        *value = *t->operand.doublePtr;
        return true;
    case kTokRunValue: *value = RunFieldValue(CurrentRunState(), t->operand.index).re; return true;
    case kTokIntOperand:
        if (!t->operand.intPtr) return false;
        *value = *t->operand.intPtr;
        return true;
    // Only a single token is examined. An argument that ends in an operator, such as a sum, is not
    // worked out here and counts as not constant.
    default: return false;
    }
}

// The draw is stored in the token itself, so evaluations repeat the same value until the next
// redraw. The flag test spares a walk through expressions that hold no such token.
void sf_RedrawTokens(CompiledExpression* expr, int code, uint32_t bit) {
    if (!(expr->flags2 & bit)) return;
    for (ExprToken* t = expr->FirstToken(); t; t = t->Next())
        if (t->code == code) t->operand.value = NextRandom();
}

int sf_CountTokens(const CompiledExpression* expr, int code) {
    int n = 0;
    for (ExprToken* t = expr->FirstToken(); t; t = t->Next())
        if (t->code == code) ++n;
    return n;
}

// The factorial ratio k!/(k-1)! of the Bessel series, whose factorials stop at 170!.
inline double sf_FactorialStep(int k) { return (k >= 1 && k <= 170) ? static_cast<double>(k) : 1.0; }

// True when a series term ends the summation: too large, or non-zero and tiny.
inline bool sf_TermEndsSeries(const ComplexNumber& term) {
    // A part that is exactly zero does not end the series, because a real argument leaves the
    // imaginary part at zero in every term.
    double r = std::fabs(term.re), i = std::fabs(term.im);
    return r > 1e300 || i > 1e300 || (r != 0.0 && r < 1e-300) || (i != 0.0 && i < 1e-300);
}

// Sum over k = 0..K of sign^k * weight(k) * w^(2k) * first, first the k = 0
// term; each term follows from the one before through w^2 / (k (n + k)) with
// the factorials of the series (stopping at 170!).
template <class Weight>
ComplexNumber sf_BesselSeries(int n, const ComplexNumber& w, ComplexNumber first, int terms, bool alternate,
                              Weight weight) {
    ComplexNumber w2 = w;
    w2.Multiply(w);
    const double w2Magnitude = w2.Magnitude();
    ComplexNumber sum = {0.0, 0.0};
    ComplexNumber term = first;  // without its weight
    for (int k = 0; k <= terms; ++k) {
        if (k > 0) {
            // For n = 0, w = 1 and first = 1 the divisors are 1, 4 and 9, so the alternating terms
            // run 1, -1, 0.25, -0.0278 and add up to about 0.222, already near J0(2) = 0.224.
            double divisor = sf_FactorialStep(k) * sf_FactorialStep(n + k);
            // Stop before a step that would overflow rather than raise the flag.
            if (term.Magnitude() * (w2Magnitude / divisor) > 1e300) break;
            term.Multiply(w2);
            term.Scale((alternate ? -1.0 : 1.0) / divisor);
        }
        // The weight goes on a copy, since the next term has to follow from the unweighted one.
        ComplexNumber weighted = term;
        weighted.Scale(weight(k));
        // The term that ends the series is left out, and the sum gathered so far is the result.
        if (sf_TermEndsSeries(weighted)) break;
        sum.Add(weighted);
    }
    return sum;
}

}  // namespace

// ---- run variables -------------------------------------------------------------------

RunAxis SelectRunVariable() {
    const RunReadState& run = CurrentRunState();
    const RunVariables& v = run.vars;
    switch (run.solver.AnalysisKind) {
    case 0:
    case 3: return RunAxis{v.tmin, v.tmax, v.time};
    case 1: return RunAxis{v.fmin, v.fmax, v.frequency};
    case 2: return RunAxis{v.dcmin, v.dcmax, v.dcInput1};
    default: return RunAxis{};
    }
}

// Gives a field number rather than a value, so that a compiled expression reads the start of
// whichever run it is evaluated in. The analysis kinds must map to the same axes as in
// SelectRunVariable.
int RunStartField() {
    switch (CurrentRunState().solver.AnalysisKind) {
    case 0:
    case 3: return kRunFieldTmin;
    case 1: return kRunFieldFmin;
    case 2: return kRunFieldDcmin;
    default: return kRunFieldNone;
    }
}

// ---- random values -------------------------------------------------------------------

double NextRandom() {
    uint32_t& seed = CurrentRunState().randomSeed;
    // The step relies on unsigned arithmetic wrapping at 32 bits. Seed 1 becomes 2745024, whose
    // bits 16 to 30 hold 41, so the value returned is 41/32767, about 0.00125.
    seed = seed * 214013u + 2531011u;
    // Fifteen bits are used, so there are only 32768 different results, spaced 1/32767 apart from
    // 0 upward.
    return static_cast<double>((seed >> 16) & 0x7FFFu) * (1.0 / 32767.0);
}

// Zero or a negative seed asks for one from the clock. The previous seed is returned so that the
// caller can put the old sequence back.
uint32_t SeedRandom(int32_t seed) {
    uint32_t& current = CurrentRunState().randomSeed;
    const uint32_t previous = current;
    if (seed > 0) {
        current = static_cast<uint32_t>(seed);
    } else {
        // Going through 64 bits keeps the conversion defined once the millisecond count no longer
        // fits in 32; the low 32 bits are kept.
        current = static_cast<uint32_t>(static_cast<uint64_t>(GetSeconds() * 1000.0));
    }
    return previous;
}

// Stores all 32 bits as given. A saved seed has to be restored here, because SeedRandom would take
// one that is 0 or has its top bit set as a request for the clock.
uint32_t SetRandomSeed(uint32_t seed) {
    uint32_t& current = CurrentRunState().randomSeed;
    const uint32_t previous = current;
    current = seed;
    return previous;
}

// The order of the walk decides which token receives which number, so reordering the lists or
// curves changes the outcome of a run with a fixed seed.
void RedrawRandomValues(AnalysisExpressions* document, int code) {
    // Only RND has a flag of its own; the other codes passed here share the per-run bit, and the
    // token code then tells them apart.
    const uint32_t bit = code == kTokRnd ? kExtraRandomOnRequest : kExtraRandomPerRun;
    sf_ForEachCurveExpression(document, [&](CompiledExpression* expr) {
        sf_RedrawTokens(expr, code, bit);
        return 0;
    });
    for (int list : kSfRandomLists) {
        if (!DeviceLists()[list].hasRandomExpressions) continue;
        sf_ForEachRecordExpression(list, 0, [&](CompiledExpression* expr) {
            sf_RedrawTokens(expr, code, bit);
            return 0;
        });
    }
}

void ScanRandomFlags(AnalysisExpressions* document) {
    for (int list : kSfRandomLists) {
        // The 1 is not an error: it merely stops the walk at the first expression with random
        // values.
        int found = sf_ForEachRecordExpression(list, 0, [](CompiledExpression* expr) {
            return (expr->flags2 & (kExtraRandomPerRun | kExtraRandomOnRequest)) ? 1 : 0;
        });
        // Set before the redraws below, which skip any list whose flag is 0.
        DeviceLists()[list].hasRandomExpressions = found ? 1 : 0;
    }
    // RNDC values are drawn once per run like RNDR ones.
    RedrawRandomValues(document, kTokRndr);
    RedrawRandomValues(document, kTokRndc);
    RedrawRandomValues(document, kTokRnd);
}

// Works in two passes over the same expressions: the first counts the RNDI tokens, the second adds
// them to a list allocated for that count. Both passes must visit the same expressions, or the
// count no longer fits what is collected.
int PrepareIntervalRandoms(AnalysisExpressions* document) {
    int count = 0;
    auto counter = [&](CompiledExpression* expr) {
        if (expr->flags2 & kExtraRandomPerRun) count += sf_CountTokens(expr, kTokRndi);
        return 0;
    };
    sf_ForEachCurveExpression(document, counter);
    for (int list : kSfRandomLists) sf_ForEachRecordExpression(list, 0, counter);
    // Requested even for a count of 0; the early return comes only afterwards.
    int code = AllocateIntervalRandomList(count);
    if (code || count == 0) return code;
    auto collector = [](CompiledExpression* expr) { return CollectIntervalRandomTokens(expr); };
    code = sf_ForEachCurveExpression(document, collector);
    for (int list : kSfRandomLists) {
        if (code) break;
        code = sf_ForEachRecordExpression(list, 0, collector);
    }
    return code;
}

// ---- run phases ----------------------------------------------------------------------

int NotifyExpressionOfRunPhase(CompiledExpression* expr, int phase) {
    if (!expr) return 0;
    int code = 0;
    if (phase == kPhaseInitial || phase == kPhaseRunStart) {
        // These two phases concern analog delays alone, so any other expression is finished here
        // without an evaluation.
        if (!(expr->flags2 & kExtraAnalogDelay)) return 0;
        int32_t& word = phase == kPhaseInitial ? expr->phaseInitial : expr->phaseRunStart;
        word = 1;
        // Run for its side effects, with the phase word set around this call only; if the word
        // stayed set, later ordinary evaluations would be taken for set-up ones.
        code = EvaluateExpression(expr, nullptr, nullptr);
        word = 0;
    } else if (phase == kPhaseReset || phase == kPhaseAccept) {
        // An analog DELAY keeps its stored points in histories that the reset
        // of every run must empty, though its symbol carries no stateful unit bit.
        if (!(expr->flags & kUnitStateful) && !(expr->flags2 & kExtraAnalogDelay)) return 0;
        expr->phaseUpdate = 1;
        // A reset is an update with a second word set, so operators see phaseUpdate in both phases
        // and phaseReset tells them apart.
        expr->phaseReset = phase == kPhaseReset ? 1 : 0;
        code = EvaluateExpression(expr, nullptr, nullptr);
        // Both words are cleared before the code is returned, so a failed evaluation does not
        // leave the expression in a phase.
        expr->phaseUpdate = 0;
        expr->phaseReset = 0;
    }
    return code;
}

int UpdateStatefulExpressions(AnalysisExpressions* document, int phase) {
    int first = 0;
    auto notify = [&](CompiledExpression* expr) {
        int code = NotifyExpressionOfRunPhase(expr, phase);
        // The first failure is remembered, but the walk is told 0 so that it goes on. Stopping
        // would leave the remaining expressions at the state of an earlier point.
        if (code && !first) first = code;
        return 0;
    };
    sf_ForEachCurveExpression(document, notify);
    // Called at every accepted point: the lists are looked up once.
    DeviceListSet& lists = DeviceLists();
    for (int list : kSfStatefulLists)
        if (lists[list].hasStatefulExpressions) sf_ForEachRecordExpression(list, 0, notify);
    if (lists[kListSampleHolds].hasStatefulExpressions) {
        sf_ForEachRecordExpression(kListSampleHolds, 0, notify);
        if (lists[kListSampleHolds].hasStatefulExpressions2) sf_ForEachRecordExpression(kListSampleHolds, 1, notify);
    }
    if (lists[kListTimers].hasStatefulExpressions) sf_ForEachRecordExpression(kListTimers, 0, notify);
    // Comes after the run-start evaluations above, so that kind 4 records present once the delays
    // have been set up go back to 0 as well.
    if (phase == kPhaseRunStart) Breakpoints().ResetDelayBreakpointKinds();
    return first;
}

void UpdateAllRunningExtremes(AnalysisExpressions* document) {
    auto commit = [](CompiledExpression* expr) {
        // The flag keeps the commit away from expressions without MINR or MAXR; the 0 below lets
        // the walk reach the rest.
        if (expr->flags2 & kExtraRunningExtreme) UpdateRunningExtremes(expr);
        return 0;
    };
    sf_ForEachCurveExpression(document, commit);
    if (DeviceLists()[kListFunctionSources].hasStatefulExpressions)
        sf_ForEachRecordExpression(kListFunctionSources, 0, commit);
    if (DeviceLists()[kListSampleHolds].hasStatefulExpressions) {
        sf_ForEachRecordExpression(kListSampleHolds, 0, commit);
        if (DeviceLists()[kListSampleHolds].hasStatefulExpressions2)
            sf_ForEachRecordExpression(kListSampleHolds, 1, commit);
    }
}

// Follows the same lists and list flags as UpdateStatefulExpressions. A list added there has to be
// added here too, or this could answer false while its expressions still wait for an update.
bool HasAcceptedPointWork(AnalysisExpressions* document) {
    // Every expression the running extremes reach, the stateful update reaches too.
    auto works = [](CompiledExpression* expr) {
        // The conditional applies to the whole "or", so either set of flags gives 1, which ends
        // the walk at the first match.
        return (expr->flags & kUnitStateful) || (expr->flags2 & (kExtraAnalogDelay | kExtraRunningExtreme)) ? 1 : 0;
    };
    if (sf_ForEachCurveExpression(document, works)) return true;
    DeviceListSet& lists = DeviceLists();
    for (int list : kSfStatefulLists)
        if (lists[list].hasStatefulExpressions && sf_ForEachRecordExpression(list, 0, works)) return true;
    if (lists[kListSampleHolds].hasStatefulExpressions) {
        if (sf_ForEachRecordExpression(kListSampleHolds, 0, works)) return true;
        if (lists[kListSampleHolds].hasStatefulExpressions2 && sf_ForEachRecordExpression(kListSampleHolds, 1, works))
            return true;
    }
    return lists[kListTimers].hasStatefulExpressions && sf_ForEachRecordExpression(kListTimers, 0, works);
}

// ---- breakpoints -----------------------------------------------------------------------

double ImpulseValue(double a, double t) {
    // The pulse is a trapezoid of height a. For a = 1000 the width is 1e-3 and the rise 1e-7: it
    // reaches 1000 at 1e-7, holds until 1.0001e-3 and is back at 0 at 1.0002e-3, an area of
    // 1.0001. With a = 0 the substitute width only avoids a division by zero, as the value is 0
    // throughout.
    const double width = a == 0.0 ? 1e9 : 1.0 / a;
    const double rise = width * 1e-4;
    if (t < 0.0) return 0.0;
    if (t < rise) return a * t / rise;
    if (t <= rise + width) return a;
    if (t < 2.0 * rise + width) return a * (2.0 * rise + width - t) / rise;
    return 0.0;
}

int AddImpulseBreakpoints(CompiledExpression* expr) {
    if (!expr || !(expr->flags & (kUnitStp | kUnitImpulse))) return 0;
    for (ExprToken* t = expr->FirstToken(); t; t = t->Next()) {
        if (t->code != kTokStp && t->code != kTokImpulse) continue;
        double value;
        // Only a constant argument gives a time that is known before the run; a token with any
        // other argument is passed over without an error.
        if (!sf_ConstantOperand(t->Prev(), &value)) continue;
        int code;
        if (t->code == kTokStp) {
            code = sf_AddBreakpointAt(value);
        } else {
            // Repeats the width and rise of ImpulseValue so that the breakpoints fall on its
            // corners; the two must change together. An argument of 1000 gives 1e-7, 1.0001e-3 and
            // 1.0002e-3.
            const double width = value == 0.0 ? 1e9 : 1.0 / value;
            const double rise = width * 1e-4;
            code = sf_AddBreakpointAt(rise);
            if (!code) code = sf_AddBreakpointAt(width + rise);
            if (!code) code = sf_AddBreakpointAt(width + 2.0 * rise);
        }
        if (code) return code;
    }
    return 0;
}

int SetupExpressionBreakpoints(AnalysisExpressions* document) {
    if (CurrentRunState().solver.AnalysisKind != kAnalysisTransient) return 0;
    auto add = [](CompiledExpression* expr) { return AddImpulseBreakpoints(expr); };
    int code = sf_ForEachCurveExpression(document, add);
    for (int list : kSfRandomLists) {
        if (code) break;
        // Visits every live record whatever the list's random flag says, since
        // AddImpulseBreakpoints filters by the expression's own flags.
        code = sf_ForEachRecordExpression(list, 0, add);
    }
    return code;
}

// ---- noise -------------------------------------------------------------------------------

double EvaluateNoise(int input) {
    const NoiseSourceTable& noise = CurrentRunState().solver.NoiseSources;
    auto nodeValue = [&](int node) -> ComplexNumber {
        // Node 0 is the reference and reads as zero, and so does a node outside the solution or
        // any node while there is no solution.
        if (node <= 0 || !noise.solution || node >= noise.nodeCount) return {0.0, 0.0};
        return noise.solution[node];
    };
    double sum = 0.0;
    for (int i = 0; noise.sources && i < noise.count; ++i) {
        const NoiseSourceEntry& source = noise.sources[i];
        ComplexNumber v = nodeValue(source.nodePlus);
        v.Subtract(nodeValue(source.nodeMinus));
        v.Scale(source.weight);
        // Uncorrelated sources add by power, so squared magnitudes are summed and the root is
        // taken at the end. A weighted difference of 3 + 4i adds 25, which alone would give an
        // output of 5.
        sum += v.re * v.re + v.im * v.im;
    }
    // Keeps the output at 1e-25 or more; the negated comparison also replaces a NaN sum.
    if (!(sum > 0.0)) sum = 1e-50;
    double output = std::sqrt(sum);
    if (!input) return output;
    double gain = 0.0;
    for (int i = 0; noise.inputPairs && i < noise.inputPairCount; ++i) {
        // The pairs lie flat in one array, so it must hold twice inputPairCount entries.
        // Magnitudes are added, so the phases of the products cannot cancel.
        ComplexNumber product = noise.inputPairs[2 * i];
        product.Multiply(noise.inputPairs[2 * i + 1]);
        gain += product.Magnitude();
    }
    gain /= noise.inputAmplitude == 0.0 ? 1.0 : noise.inputAmplitude;
    // A vanishing gain would make the division below infinite; the floor gives a very large finite
    // input noise instead.
    if (gain == 0.0) gain = 1e-30;
    return output / gain;
}

// ---- Bessel series ---------------------------------------------------------------------------

void ComplexBesselJ(int n, const ComplexNumber& z, int terms, ComplexNumber* result) {
    // The limit is the highest k, and the series includes k = 0, so up to 81 terms are added.
    if (terms > 80) terms = 80;
    if (terms < 0) terms = 0;
    if (n > 1000 || n < -1000) {
        *result = {0.0, 0.0};
        return;
    }
    // J_n(z) = z^n * sum (-1)^i z^(2i) / (2^(n+2i) i! (n+i)!)
    const ComplexNumber half = {z.re * 0.5, z.im * 0.5};
    // The series runs in z/2, which supplies the 2^(2i) of the divisor. The remaining 2^-n sits in
    // this first term, and z^n is multiplied in after the summation.
    ComplexNumber first = {std::ldexp(1.0, -n) / Factorial(n), 0.0};
    ComplexNumber sum = sf_BesselSeries(n, half, first, terms, true, [](int) { return 1.0; });
    ComplexNumber zn;
    ComplexPowReal(zn, z, n);
    zn.Multiply(sum);
    *result = zn;
}

void ComplexBesselY(int n, const ComplexNumber& z, int terms, ComplexNumber* result) {
    if (terms > 80) terms = 80;
    if (terms < 0) terms = 0;
    // Negative orders are turned away here, so the loops and factorials below can count on n being
    // 0 or more. The caller gets zero, not an error.
    if (n > 1000 || n < 0) {
        *result = {0.0, 0.0};
        return;
    }
    const ComplexNumber half = {z.re * 0.5, z.im * 0.5};
    // (2/pi) J_n(z) (ln(z/2) + gamma)
    ComplexNumber j;
    ComplexBesselJ(n, z, terms, &j);
    ComplexNumber logHalf = half;
    ComplexLog(logHalf);
    // The constant is real, so only the real part of the logarithm moves.
    logHalf.re += kSfEulerGamma;
    ComplexNumber y = j;
    y.Multiply(logHalf);
    y.Scale(2.0 / kSfPi);
    // - (1/pi) sum_{k<n} ((n-k-1)!/k!) (z/2)^(2k-n)
    for (int k = 0; k < n; ++k) {
        // Runs only for n above 0. For n = 1 the single pass has power -1 and factor 1/pi, so it
        // subtracts 2/(pi z).
        ComplexNumber p;
        ComplexPowReal(p, half, 2.0 * k - n);
        p.Scale(Factorial(n - k - 1) / Factorial(k) / kSfPi);
        y.Subtract(p);
    }
    // - (1/pi) sum_k (-1)^k (H_k + H_(n+k)) (z/2)^(2k+n) / (k! (n+k)!)
    double harmonicN = 0.0;
    for (int m = 1; m <= n; ++m) harmonicN += 1.0 / m;
    ComplexNumber first;
    // Here the power of z/2 is part of the first term, unlike in ComplexBesselJ, so the sum needs
    // no multiplication by it afterwards.
    ComplexPowReal(first, half, n);
    first.Scale(1.0 / Factorial(n));
    double hk = 0.0, hnk = harmonicN;
    // Starting at -1 makes the call for k = 0 leave the sums at 0 and H_n; for n = 2 that first
    // weight is 1.5.
    int lastK = -1;
    // The weight function carries its sums from call to call, so it depends on sf_BesselSeries
    // asking for k in rising order from 0.
    ComplexNumber tail = sf_BesselSeries(n, half, first, terms, true, [&](int k) {
        // the harmonic numbers of k and n + k, kept up to date as k rises
        while (lastK < k) {
            ++lastK;
            if (lastK > 0) {
                hk += 1.0 / lastK;
                hnk += 1.0 / (n + lastK);
            }
        }
        return hk + hnk;
    });
    tail.Scale(1.0 / kSfPi);
    y.Subtract(tail);
    *result = y;
}

// ---- digital differences -----------------------------------------------------------------

namespace {

// Takes the low three bits, so 3 and 11 both give level 3. Negative values, NaN and anything from
// 65536 up give 0, which also keeps the conversion defined.
inline int sf_DifferenceLevel(double value) {
    return (value >= 0.0 && value < 65536.0) ? static_cast<int>(static_cast<uint32_t>(value) & 7u) : 0;
}

}  // namespace

// Packs the kept points to the front of the same arrays, which works because the write index never
// passes the read index. Only the new count is returned: points->count and the last-kept fields
// stay as they were, and *thinned is set but never cleared, so the caller must initialise it.
int ThinDifferencePoints(DifferencePoints* points, bool* thinned) {
    int kept = 0;
    bool hasLast = points->hasLastKept;
    double lastX = points->lastKeptX, lastY = points->lastKeptY;
    for (int i = 0; i < points->count; ++i) {
        const double x = points->x[i], y = points->y[i];
        // Distance is measured from the last kept point, not from the neighbour, so a dense run
        // still keeps points. With resolution 1 and one level throughout, x = 0, 0.6, 1.2 keeps 0
        // and 1.2. A change of level is kept however close it is.
        const bool keep = !hasLast || sf_DifferenceLevel(y) != sf_DifferenceLevel(lastY) ||
                          std::fabs(x - lastX) >= points->resolution;
        if (!keep) {
            *thinned = true;
            continue;
        }
        points->x[kept] = x;
        points->y[kept] = y;
        ++kept;
        hasLast = true;
        lastX = x;
        lastY = y;
    }
    return kept;
}

int WriteDifferenceErrors(const double* x, const double* y, int count, bool digitalStates, const char* circuit,
                          const char* xName, const char* curveText, void (*writeLine)(const char* line, void* context),
                          void* context, int* linesLeft) {
    int written = 0;
    for (int i = 0; i<count&& * linesLeft> 0 && writeLine; ++i) {
        // Digital values count as a difference at level 3, whatever their higher bits; other
        // values must be exactly 1.
        const bool difference = digitalStates ? sf_DifferenceLevel(y[i]) == 3 : y[i] == 1.0;
        if (!difference) continue;
        char line[600];
        std::snprintf(line, sizeof line, "%s At %s = %g, %s generated an error.\r\n", circuit ? circuit : "",
                      xName ? xName : "", x[i], curveText ? curveText : "");
        writeLine(line, context);
        // The allowance belongs to the caller, so several calls can share one limit; the loop ends
        // when it reaches 0.
        --*linesLeft;
        ++written;
    }
    return written;
}
