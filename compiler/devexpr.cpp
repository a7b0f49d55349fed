#include "compiler/devexpr.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/quantities.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "compiler/warnings.h"
#include "core/analysiskind.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/runstate.h"
#include "shell/document.h"

namespace {

// Quantity bits of a compiled expression's first flag word.
constexpr uint32_t kUnitComplexFrequencyFlag = 0x1000;  // S
constexpr uint32_t kUnitFrequencyFlag = 0x2000;         // F
constexpr int kMsgLaplaceNeedsS = 10869;
constexpr int kMsgLaplaceMixed = 10870;

// The compile works on the run context's circuit and its device lists, and
// binds node operands into its solution vector.
class de_CircuitScope {
public:
    de_CircuitScope(CCTDoc* document, CompiledCircuit* compiled)
        : previousDocument_(CurrentRunContext().circuitDocument),
          lists_(compiled->devices),
          previousSolution_(CurrentRunState().solver.RealSolution),
          previousCount_(CurrentRunState().solver.realCount) {
        CurrentRunContext().circuitDocument = document;
        if (!compiled->solution.empty()) {
            CurrentRunState().solver.RealSolution = compiled->solution.data();
            CurrentRunState().solver.realCount = static_cast<int32_t>(compiled->solution.size());
        }
    }
    ~de_CircuitScope() {
        CurrentRunContext().circuitDocument = previousDocument_;
        CurrentRunState().solver.RealSolution = previousSolution_;
        CurrentRunState().solver.realCount = previousCount_;
    }
    de_CircuitScope(const de_CircuitScope&) = delete;
    de_CircuitScope& operator=(const de_CircuitScope&) = delete;

private:
    CDoc* previousDocument_;
    DeviceListScope lists_;
    double* previousSolution_;
    int32_t previousCount_;
};

// A function source's value is a formula of the bias point, whatever the
// analysis: in an AC run its node and current operands still read the real
// solution (its FREQ formula is the one that reads the AC point).
class de_RealOperands {
public:
    de_RealOperands() : saved_(CurrentRunState().solver.AnalysisKind) {
        if (saved_ == 1) CurrentRunState().solver.AnalysisKind = 2;
    }
    ~de_RealOperands() { CurrentRunState().solver.AnalysisKind = saved_; }
    de_RealOperands(const de_RealOperands&) = delete;
    de_RealOperands& operator=(const de_RealOperands&) = delete;

private:
    int32_t saved_;
};

// Digits with at most one point and nothing else, short enough to be far from
// any range limit: the compiler reads such a number with strtod too.
bool de_IsPlainDecimal(const std::string& text) {
    if (text.empty() || text.size() > 15) return false;
    int digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

// A number with a scale letter and unit letters ("1K", "10UF", "4K7",
// "2.2MEG"), scanned as the expression compiler scans a number in upper case:
// the compiler reads such a word whole with ParseNumber.
bool de_IsScaledNumber(const std::string& text) {
    if (text.size() > 31) return false;
    size_t at = 0;
    int digits = 0, points = 0;
    for (; at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.'); ++at)
        text[at] == '.' ? ++points : ++digits;
    // An exponent, a lower-case letter or no letter at all take the compiler's way.
    if (digits == 0 || points > 1 || at == text.size() || text[at] == 'E' || !IsSuffixLetter(text[at]) ||
        text[at] < 'A' || text[at] > 'Z')
        return false;
    at += text.compare(at, 3, "MEG") == 0 ? 3 : 1;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    while (at < text.size() && ((text[at] >= 'A' && text[at] <= 'Z') || text[at] == '_')) ++at;
    return at == text.size();
}

// The value expression of a resistor, capacitor or inductor: a lone constant
// becomes the record's value; in AC runs the frequency text too (it stays an
// expression: its constant replaces the value only at AC).
template <class Record>
void de_CompilePassives(CCTDoc* document, CompiledCircuit* compiled, int list, int* status) {
    const bool ac = CurrentRunState().solver.AnalysisKind == kAnalysisAc;
    ForEachRecord<Record>(compiled, list, [&](Record* r) {
        double constant = 0.0;
        const bool hadText = r->value.HasText();
        int stateful = CompileDeviceExpression(document, &r->value, 0, r->part, status, &constant, 0);
        if (hadText && !*status && r->value.TokenCount() == 0) r->working = r->nominal = constant;
        if constexpr (std::is_same_v<Record, ResistorRecord>) {
            if (ac && r->Frequency())
                stateful |= CompileDeviceExpression(document, r->Frequency(), 1, r->part, status, nullptr, 0);
        } else if (ac) {
            stateful |= CompileDeviceExpression(document, &r->frequency, 1, r->part, status, nullptr, 0);
        }
        if (stateful) compiled->devices[list].hasStatefulExpressions = 1;
    });
}

}  // namespace

int CompileDeviceExpression(CCTDoc* document, DeviceExpression* expression, int complexCurrents, SchematicObject* part,
                            int* status, double* constantOut, int setupPass) {
    if (!expression) return 0;
    int dialect = document ? document->dialect : kSpiceDialectAmbiguous;
    if ((dialect == kSpiceDialectAmbiguous || dialect == kSpiceDialectNone) && part) dialect = part->dialect;
    // A value without text keeps no compiled form (nothing would read its dialect).
    if (expression->compiled) expression->compiled->dialect = dialect;
    if (!expression->HasText()) return 0;
    std::string text = expression->pendingText.Take();
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if ((status && *status) || !compiled) {
        FreeExpression(expression->compiled.get());
        if (!compiled && status) *status = kResultShown;
        return 0;
    }
    // Most values of a large circuit are plain decimal numbers: they become the
    // same constant the expression compiler would give, without compiling.
    if (constantOut && de_IsPlainDecimal(text)) {
        *constantOut = std::strtod(text.c_str(), nullptr);
        expression->compiled.reset();
        return 0;
    }
    if (constantOut && de_IsScaledNumber(text)) {
        int error = 0;
        const double value = ParseNumber(text.c_str(), &error);
        // Out of range or unreadable, the compiler says so.
        if (!error && NumberInRange(value)) {
            *constantOut = value;
            expression->compiled.reset();
            return 0;
        }
    }
    de_CircuitScope scope(document, compiled);
    CompiledExpression& target = expression->Compiled();
    FreeExpression(&target);
    target.dialect = dialect;
    std::vector<char> normalised(text.begin(), text.end());
    normalised.push_back(0);
    NormalizeSigns(normalised.data());

    ExprCompiler ctx;
    // Outside a run (a translation, a test) the texts compile as for a
    // transient run: time-domain values are what a part's value reads.
    const int kind = CurrentRunState().solver.AnalysisKind;
    ctx.Init(normalised.data(), &target, kind >= 0 && kind <= 3 ? 1 << kind : kMaskTransient, kSymbolMaskAnalog);
    ctx.referenceFlags = kRefDeviceExpressions;
    ctx.complexCurrents = complexCurrents;
    ctx.scope = part ? PartScope(part) : 1;
    ctx.sourcePart = part;
    ctx.setupPass = setupPass;
    compiler::CircuitExpressions circuit(document);
    ctx.circuit = &circuit;
    const int rc = CompileExpression(&ctx);
    if (rc) {
        if (rc != kResultShown && rc != kResultPending)
            ReportCompilerMessage(part, ctx.scope, nullptr, rc, text.c_str(), "");
        ShowErrorSource(kOriginPart, part);
        FreeExpression(&target);
        if (status) *status = kResultShown;
        return 0;
    }
    const int stateful = (target.flags & kExprFlagRunningIntegral) ? 1 : 0;
    ExprToken* only = target.FirstToken();
    if (constantOut && only && !only->Next() && only->code == kOperandConstant) {
        *constantOut = only->operand.value;
        expression->compiled.reset();
    }
    return stateful;
}

int ValidateFunctionSourceExpressions(CCTDoc* document) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) return 0;
    // Trial compiles of copies: the current meters the formulas need come to
    // exist before the unknowns are numbered.
    int status = 0;
    const bool ac = CurrentRunState().solver.AnalysisKind == kAnalysisAc;
    ForEachRecord<FunctionSourceRecord>(compiled, kListFunctionSources, [&](FunctionSourceRecord* r) {
        if (status) return;
        DeviceExpression trial;
        trial.pendingText = r->value.pendingText;
        {
            de_RealOperands real;
            CompileDeviceExpression(document, &trial, 0, r->part, &status, nullptr, 1);
        }
        if (ac && !status && r->acValue.HasText()) {
            DeviceExpression acTrial;
            acTrial.pendingText = r->acValue.pendingText;
            CompileDeviceExpression(document, &acTrial, 1, r->part, &status, nullptr, 1);
        }
        if (ac && !status && r->noise.HasText()) {
            DeviceExpression noiseTrial;
            noiseTrial.pendingText = r->noise.pendingText;
            CompileDeviceExpression(document, &noiseTrial, 1, r->part, &status, nullptr, 1);
        }
    });
    return status;
}

int ProcessDeviceExpressions(CCTDoc* document, int status) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    for (int list : {kListResistors, kListCapacitors, kListInductors, kListLaplaceSources, kListFunctionSources,
                     kListSampleHolds}) {
        compiled->devices[list].hasStatefulExpressions = 0;
        if (list == kListSampleHolds) compiled->devices[list].hasStatefulExpressions2 = 0;
    }
    // Function sources, then Laplace formulas (which must read S and nothing
    // else of the circuit), before the passives.
    const bool ac = CurrentRunState().solver.AnalysisKind == kAnalysisAc;
    ForEachRecord<FunctionSourceRecord>(compiled, kListFunctionSources, [&](FunctionSourceRecord* r) {
        int stateful = 0;
        {
            de_RealOperands real;
            stateful = CompileDeviceExpression(document, &r->value, 0, r->part, &status, nullptr, 2);
        }
        if (ac) stateful |= CompileDeviceExpression(document, &r->acValue, 1, r->part, &status, nullptr, 2);
        if (ac) CompileDeviceExpression(document, &r->noise, 1, r->part, &status, nullptr, 2);
        if (stateful) compiled->devices[kListFunctionSources].hasStatefulExpressions = 1;
    });
    ForEachRecord<LaplaceSourceRecord>(compiled, kListLaplaceSources, [&](LaplaceSourceRecord* r) {
        const bool hadText = r->transfer.HasText();
        if (CompileDeviceExpression(document, &r->transfer, 0, r->part, &status, nullptr, 0))
            compiled->devices[kListLaplaceSources].hasStatefulExpressions = 1;
        if (status || !hadText) return;
        const uint32_t quantities = r->transfer.Flags() & 0x7FFFFu & ~kUnitFrequencyFlag;
        int id = 0;
        if (!(quantities & kUnitComplexFrequencyFlag))
            id = kMsgLaplaceNeedsS;
        else if (quantities & ~kUnitComplexFrequencyFlag)
            id = kMsgLaplaceMixed;
        if (id) {
            RecordPartLocation(r->part);
            status = ReportCompilerMessage(r->part, PartScope(r->part), nullptr, id);
        }
    });
    de_CompilePassives<ResistorRecord>(document, compiled, kListResistors, &status);
    de_CompilePassives<CapacitorRecord>(document, compiled, kListCapacitors, &status);
    de_CompilePassives<InductorRecord>(document, compiled, kListInductors, &status);
    status = CompileWarningExpressions(document, status);
    ForEachRecord<InductorCouplingRecord>(compiled, kListInductorCouplings, [&](InductorCouplingRecord* r) {
        CompileDeviceExpression(document, &r->coupling, 0, r->part, &status, nullptr, 0);
    });
    ForEachRecord<SourceRecord>(compiled, kListSpiceSources, [&](SourceRecord* r) {
        if (r->functionKind == kFunctionPwl)
            CompileDeviceExpression(document, &r->trigger, 0, r->part, &status, nullptr, 0);
    });
    ForEachRecord<SampleHoldRecord>(compiled, kListSampleHolds, [&](SampleHoldRecord* r) {
        if (CompileDeviceExpression(document, &r->input, 0, r->part, &status, nullptr, 0))
            compiled->devices[kListSampleHolds].hasStatefulExpressions = 1;
        if (CompileDeviceExpression(document, &r->sample, 0, r->part, &status, nullptr, 0))
            compiled->devices[kListSampleHolds].hasStatefulExpressions2 = 1;
    });
    ForEachRecord<TransformerCouplingRecord>(compiled, kListTransformerCouplings, [&](TransformerCouplingRecord* r) {
        for (int i = 0; r->expressions && i < r->expressionCount; ++i)
            CompileDeviceExpression(document, &r->expressions[i], 0, r->part, &status, nullptr, 0);
    });
    ForEachRecord<TimerRecord>(compiled, kListTimers, [&](TimerRecord* r) {
        if (CompileDeviceExpression(document, &r->input, 0, r->part, &status, nullptr, 0))
            compiled->devices[kListTimers].hasStatefulExpressions = 1;
    });
    return status;
}

int InsertCurrentMeter(CCTDoc* document, ExprCompiler* ctx, int32_t* pinNodeSlot, int polarity) {
    std::optional<compiler::SetupContext> context = compiler::SetupContextOf(document);
    if (!context || !pinNodeSlot) return 0;
    CompiledCircuit* compiled = &context->compiled;
    SourceRecord* meter = nullptr;
    ForEachRecord<SourceRecord>(compiled, kListSpiceSources, [&](SourceRecord* r) {
        if (!meter && r->meteredSlot == pinNodeSlot) meter = r;
    });
    if (ctx->setupPass != 1) return meter ? meter->branch : 0;
    if (meter) return 0;
    const int pinNode = *pinNodeSlot;
    const int node = NewInternalNode(*context);
    int status = 0;
    meter = polarity ? AddSourceDevice(*context, pinNode, node, kSourceVoltage, 0.0, &status)
                     : AddSourceDevice(*context, node, pinNode, kSourceVoltage, 0.0, &status);
    if (!meter) return -1;
    meter->meteredSlot = pinNodeSlot;
    MarkQuantityReferenced(meter, kTypeVSpice, static_cast<uint8_t>(ctx->referenceFlags));
    *pinNodeSlot = node;
    return 0;
}
