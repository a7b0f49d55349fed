/*
 * Keeps the operand samples of a spectrum expression in chunks and works out its operators
 * afterwards in stages. While the run is on, the evaluator writes operand values through the
 * installed store object into the cells of sample lastSample, and AdvanceSample closes that sample
 * together with its abscissa. ResampleOperands then moves every operand onto one grid, and
 * EvaluateFFTStages repeatedly evaluates a shrinking token list to find and apply the next
 * operator. The storing field separates the two uses: 0 means cells belong to the sample being
 * run, 1 means they belong to sampleIndex.
 */
#include "expr/fftstore.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/analysiskind.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/compiler_internal.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "expr/runvars.h"
#include "expr/services.h"
#include "expr/symbols.h"

// ---- the store ----------------------------------------------------------------------

int FFTOperandStore::Grow() {
    // The quotient is the chunk that holds lastSample, so one more chunk than that is needed:
    // sample 63 needs 1 chunk, sample 64 needs 2.
    const int needed = std::max(lastSample, 0) / kFftChunkSamples + 1;
    for (auto& chunks : operands) {
        if (static_cast<int>(chunks.size()) < needed) chunks.resize(static_cast<size_t>(needed));
        for (auto& chunk : chunks) {
            if (chunk) continue;
            chunk.reset(new (std::nothrow) ComplexNumber[kFftChunkSamples]());
            if (!chunk) return kResultNoMemory;
        }
    }
    chunkCount = std::max(chunkCount, needed);
    return 0;
}

// Sample 130 lies in chunk 2 at offset 2. Growing the vectors moves only the owning pointers, not
// the chunk arrays, so cells handed out earlier stay valid until their chunk is dropped.
ComplexNumber* FFTOperandStore::Cell(int operand, int sample) {
    if (operand < 0 || sample < 0) return nullptr;
    if (static_cast<size_t>(operand) >= operands.size()) operands.resize(static_cast<size_t>(operand) + 1);
    auto& chunks = operands[static_cast<size_t>(operand)];
    const size_t chunk = static_cast<size_t>(sample / kFftChunkSamples);
    if (chunks.size() <= chunk) chunks.resize(chunk + 1);
    if (!chunks[chunk]) {
        chunks[chunk].reset(new (std::nothrow) ComplexNumber[kFftChunkSamples]());
        if (!chunks[chunk]) return nullptr;
        chunkCount = std::max(chunkCount, static_cast<int32_t>(chunk + 1));
    }
    return &chunks[chunk][static_cast<size_t>(sample % kFftChunkSamples)];
}

// The stage fields are left alone because Prepare zeroes them before they are filled again.
void FFTOperandStore::Reset() {
    for (auto& chunks : operands) chunks.clear();
    lastSample = 0;
    chunkCount = 0;
    storing = 0;
    sampleIndex = 0;
    abscissas.clear();
}

// ---- the evaluator's store mode ----------------------------------------------------------

namespace {

// Holds no state of its own: each call names the store it works on, so a single object can serve
// many curves.
class fs_OperandStores final : public ExprSpectrumStore {
public:
    bool Active() const override { return true; }
    int Prepare(FFTOperandStore* store, bool* resolvePass) override {
        *resolvePass = store->storing != 0;
        // Clearing operatorCode here is what lets a pass that meets no operator report 0, which
        // EvaluateFFTStages takes as its end signal.
        store->stagePosition = store->operatorCode = store->tokensConsumed = 0;
        return store->storing ? 0 : store->Grow();
    }
    ComplexNumber* Slot(FFTOperandStore* store, int slot) override {
        return store->Cell(slot, store->storing ? store->sampleIndex : store->lastSample);
    }
    void CountToken(FFTOperandStore* store) override { ++store->tokensConsumed; }
    void EndResolve(FFTOperandStore* store, int operatorCode) override { store->operatorCode = operatorCode; }
    void StagePosition(FFTOperandStore* store, int position) override { store->stagePosition = position; }
    void AdvanceSample(FFTOperandStore* store) override {
        // The sample's abscissa is what the run stands at: its frequency in
        // AC, its time otherwise.
        store->abscissas.push_back(CurrentRunState().solver.AnalysisKind == kAnalysisAc ? CurrentRunState().vars.frequency : CurrentRunState().vars.time);
        // Goes up together with the push above, so abscissas[s] belongs to sample s and the next
        // evaluation writes to fresh cells.
        ++store->lastSample;
    }
    bool IsPointStored() override { return true; }
};

fs_OperandStores fs_stores;

// Linear interpolation of the samples (xs, ys) at x, continuing the walk from
// `index`; the ends are held.
ComplexNumber fs_Interpolate(const std::vector<double>& xs, const std::vector<ComplexNumber>& ys, double x,
                             size_t& index) {
    // The index only moves forward, so callers must ask for ascending x and start at 0 for each
    // new curve. With xs 0, 1, 2 and x = 1.25 the walk stops at index 2, giving x0 = 1, x1 = 2 and
    // f = 0.25. Where an abscissa is repeated, an exact hit takes the first of the equal samples
    // and a later x starts from the last of them.
    const size_t count = std::min(xs.size(), ys.size());
    if (count == 0) return {0.0, 0.0};
    while (index < count && xs[index] < x) ++index;
    if (index == 0) return ys[0];
    if (index >= count) return ys[count - 1];
    const double x0 = xs[index - 1], x1 = xs[index];
    const double f = x1 != x0 ? (x - x0) / (x1 - x0) : 1.0;
    return {ys[index - 1].re + f * (ys[index].re - ys[index - 1].re),
            ys[index - 1].im + f * (ys[index].im - ys[index - 1].im)};
}

// Relies on the three codes being consecutive. They are kept apart from FFTOperator because they
// need the axis and the decibel setting, which it does not receive.
bool fs_IsNormalisation(int code) { return code >= kFftNorm && code <= kFftNormMax; }

// The token code whose argument count a stage code has.
int fs_SymbolCode(int code) {
    switch (code) {
    case kFftReal: return kTokRe;
    case kFftImag: return kTokIm;
    case kFftMagnitude: return kTokMag;
    case kFftPhase: return kTokPh;
    case kFftRms: return kTokRms;
    default: return code;
    }
}

// NORM, NORMMIN, NORMMAX of the pair: divided by the reference point, or
// shifted by it when the expression works in decibels.
void fs_Normalise(int n, int code, bool decibels, const std::vector<double>& axis, double* re, double* im,
                  const double* xRe) {
    // Stays 1 + 0j if no point passes the comparison below, for example when every magnitude is
    // NaN.
    ComplexNumber ref{1.0, 0.0};
    if (code == kFftNorm) {
        std::vector<ComplexNumber> values(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = {re[i], im[i]};
        size_t index = 0;
        // The reference abscissa is the second operand's value at the first sample; its other
        // samples are not looked at.
        ref = fs_Interpolate(axis, values, xRe[0], index);
    } else {
        double best = code == kFftNormMax ? -1e200 : 1e200;
        for (int i = 0; i < n; ++i) {
            const ComplexNumber z{re[i], im[i]};
            const double m = z.SignedMagnitude();
            // The strict comparison keeps the first of several equal extremes. The whole complex
            // value is remembered rather than its magnitude. In decibels, values 20, 3, 14 under
            // NORMMAX become 0, -17, -6.
            if (code == kFftNormMax ? m > best : m < best) {
                best = m;
                ref = z;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        ComplexNumber z{re[i], im[i]};
        if (decibels) {
            z.re -= ref.re;
            z.im -= ref.im;
        } else {
            z.Divide(ref);
        }
        re[i] = z.re;
        im[i] = z.im;
    }
}

}  // namespace

void InstallFFTOperandStores() { InstallSpectrumStore(&fs_stores); }

int ResampleOperands(FFTOperandStore& store, const std::vector<double>& grid) {
    const int samples = std::min(store.lastSample, static_cast<int32_t>(store.abscissas.size()));
    // The old samples are copied out first because the results go back into the same cells, where
    // an early grid point could overwrite a sample still needed for a later one.
    std::vector<ComplexNumber> values(static_cast<size_t>(samples));
    for (size_t op = 0; op < store.operands.size(); ++op) {
        for (int s = 0; s < samples; ++s) {
            const ComplexNumber* cell = store.Cell(static_cast<int>(op), s);
            if (!cell) return kResultNoMemory;
            values[static_cast<size_t>(s)] = *cell;
        }
        // Restarts for each operand and is then carried along the grid, so one operand costs a
        // single pass over its samples.
        size_t index = 0;
        for (size_t k = 0; k < grid.size(); ++k) {
            ComplexNumber* cell = store.Cell(static_cast<int>(op), static_cast<int>(k));
            if (!cell) return kResultNoMemory;
            *cell = fs_Interpolate(store.abscissas, values, grid[k], index);
        }
    }
    // Updated only after the last operand, since each of them is interpolated from the old
    // abscissas.
    store.lastSample = static_cast<int32_t>(grid.size());
    store.abscissas = grid;
    return 0;
}

int EvaluateFFTStages(const CompiledExpression& expression, FFTOperandStore& store, int n, const FFTSteps& steps,
                      const std::vector<double>& axis, std::vector<double>& re, std::vector<double>& im) {
    if (n <= 0) return kResultNoMemory;
    re.assign(static_cast<size_t>(n), 0.0);
    im.assign(static_cast<size_t>(n), 0.0);
    bool decibels = false;
    // Every operand token reads its stored samples.
    auto stage = std::make_unique<CompiledExpression>();
    stage->flags = expression.flags | kExprFlagSpectrum;
    stage->flags2 = expression.flags2;
    stage->dialect = expression.dialect;
    int slot = 0;
    for (const ExprToken* t = expression.FirstToken(); t; t = t->Next()) {
        // Looked up in the full expression, because later stages replace consumed tokens by plain
        // references. One such token anywhere switches every normalisation of the expression to
        // subtraction.
        if (t->code == kTokDb) decibels = true;
        ExprToken* copy = AppendToken(stage.get());
        if (!copy) return kResultNoMemory;
        copy->CopyFrom(*t);
        if (t->pushes && t->code != kTokStateCell) {
            copy->code = kTokStoredOperand;
            copy->operand.index = slot;
        }
        // Counts state cells too, although they keep their code, so slot numbers follow the order
        // of all pushing tokens.
        if (t->pushes) ++slot;
    }
    std::vector<std::vector<double>> pairs(4, std::vector<double>(static_cast<size_t>(n)));
    while (stage->TokenCount() > 1) {
        int code = 0, position = 0, consumed = 0;
        // Each sample runs the same token list up to its first operator. The code, position and
        // token count are therefore taken from the last sample, while re and im collect the
        // values.
        for (int k = 0; k < n; ++k) {
            store.storing = 1;
            store.sampleIndex = k;
            ComplexNumber value{0.0, 0.0};
            const int rc = EvaluateExpression(stage.get(), &value, &store);
            // Cleared before the error check, so a failed evaluation does not leave the store in
            // resolve mode.
            store.storing = 0;
            if (rc) return rc;
            code = store.operatorCode;
            position = store.stagePosition;
            consumed = store.tokensConsumed;
            re[static_cast<size_t>(k)] = value.re;
            im[static_cast<size_t>(k)] = value.im;
        }
        if (code == 0) return 0;  // no operator left: the values are the result
        const ExprToken* op = stage->FirstToken();
        // The count includes the operator itself, so a count of 3 means two steps from the first
        // token.
        for (int i = 1; op && i < consumed; ++i) op = op->Next();
        if (!op) return kEvalUnknownToken;
        // The compiler gives optional operands their defaults, so an operator
        // always takes its full argument count from the stack.
        const int argc = std::max(1, GetSymbolMaxArgs(fs_SymbolCode(code)));
        // The operands occupy consecutive cells ending at position: with position 2 and two
        // arguments they are cells 1 and 2, and the result goes into cell 1.
        const int first = std::max(0, position - argc + 1);
        // The operator's operands: the first into (re, im), the others into the pairs.
        for (int a = 0; a < 3; ++a) {
            // Operand 0 goes to re and im, operand 1 to pairs 0 and 1, operand 2 to pairs 2 and 3.
            // Unused pairs are zeroed at every stage because an operator may have overwritten them
            // in the one before.
            double* pr = a == 0 ? re.data() : pairs[static_cast<size_t>(2 * a - 2)].data();
            double* pi = a == 0 ? im.data() : pairs[static_cast<size_t>(2 * a - 1)].data();
            for (int k = 0; k < n; ++k) {
                const ComplexNumber* cell = a < argc ? store.Cell(first + a, k) : nullptr;
                if (a < argc && !cell) return kResultNoMemory;
                pr[k] = cell ? cell->re : 0.0;
                pi[k] = cell ? cell->im : 0.0;
            }
        }
        if (fs_IsNormalisation(code)) {
            fs_Normalise(n, code, decibels, axis, re.data(), im.data(), pairs[0].data());
        } else if (int rc = FFTOperator(n, code, steps, re.data(), im.data(), pairs[0].data(), pairs[1].data(),
                                        pairs[2].data(), pairs[3].data())) {
            return rc;
        }
        for (int k = 0; k < n; ++k) {
            ComplexNumber* cell = store.Cell(first, k);
            if (!cell) return kResultNoMemory;
            *cell = {re[static_cast<size_t>(k)], im[static_cast<size_t>(k)]};
        }
        // The operator and its operands become references to the stack entries
        // below it and to its result.
        auto next = std::make_unique<CompiledExpression>();
        next->flags = stage->flags;
        next->flags2 = stage->flags2;
        next->dialect = stage->dialect;
        // One reference for each untouched stack entry below the operands, then one for the result
        // at first. With first = 1 the new list starts with references to cells 0 and 1.
        for (int s = 0; s <= first; ++s) {
            ExprToken* ref = AppendToken(next.get());
            if (!ref) return kResultNoMemory;
            ref->code = kTokStoredOperand;
            ref->pushes = 1;
            ref->argCount = 1;
            ref->operand.index = s;
        }
        // Operands not yet reached keep the slots they were given at the start, which lie above
        // the cells reused for results.
        const ExprToken* rest = op->Next();
        for (; rest; rest = rest->Next()) {
            ExprToken* copy = AppendToken(next.get());
            if (!copy) return kResultNoMemory;
            copy->CopyFrom(*rest);
        }
        // Only now may the old list go, since op and rest point into it.
        stage = std::move(next);
    }
    // A single reference left: the values of its slot.
    const ExprToken* last = stage->FirstToken();
    // Also covers an expression that was a single operand from the start, for which the loop above
    // never ran.
    if (last && last->code == kTokStoredOperand) {
        for (int k = 0; k < n; ++k) {
            const ComplexNumber* cell = store.Cell(last->operand.index, k);
            if (!cell) return kResultNoMemory;
            re[static_cast<size_t>(k)] = cell->re;
            im[static_cast<size_t>(k)] = cell->im;
        }
    }
    return 0;
}
