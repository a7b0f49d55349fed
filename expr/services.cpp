/*
 * Gives the expression language something to call for each outside subsystem, whether or not its
 * owner has installed a port. Each interface has a fallback class and a slot; an accessor returns
 * a reference to what the slot holds, and the matching install function passes a new port to the
 * slot and returns what the slot gives back. Callers thus need no null check on a port, but they
 * do have to handle the failure values the fallbacks answer with. The slots are shared by the
 * whole program, so installing a port changes what every later accessor call sees.
 */
#include "expr/services.h"

#include "core/memory.h"
#include "core/port.h"
#include "core/result.h"
#include "expr/compiled.h"

namespace {

// No plotted curves: performance arguments cannot be bound.
class NoPlotBinding final : public ExprPlotBinding {
public:
    // Fails without writing textOut, so a caller may read a variable name from the buffer only for
    // the result that promises one.
    int BindCurveReference(CompiledExpression*, int, char*, size_t) override { return 10435; }
    int CheckRunVariables(CompiledExpression* expr, char* textOut, size_t size) override {
        return CheckRunVariablesOfTokens(expr, textOut, size);
    }
    int CheckPhaseMarginCurve(CompiledExpression*) override { return 0; }
    void* OpenLimitsDialog() override { return nullptr; }
};

class NoDerivatives final : public ExprDerivatives {
public:
    bool CanDifferentiate() const override { return false; }
    int Differentiate(ExprCompiler*, CompiledExpression*, CompiledExpression*) override { return 10432; }
};

// Without a circuit's defines a text compiles as written.
class NoDefines final : public ExprDefineSubstitution {
public:
    // A null text becomes an allocated empty string, so a result of 0 comes with a non-null *out
    // that the caller owns. The scope is ignored because there are no defines to look up.
    int SubstituteDefines(const char* text, int, char** out) override {
        *out = DuplicateString(text ? text : "");
        return *out ? 0 : kResultNoMemory;
    }
    // With no defines there is no stepped value to bring back, so the run number is dropped and
    // the text is copied as above.
    int SubstituteRunDefines(const char* text, int, char** out) override { return SubstituteDefines(text, -1, out); }
};

class NoPerformance final : public ExprPerformance {
public:
    // Any count below 2 means that no such function exists, since a real one has at least a curve
    // reference and a body.
    int ArgumentCount(int) override { return -1; }
    // Leaves *result unwritten, so the caller must test the code before using the value.
    int Evaluate(int, int, CompiledExpression*, const double*, int, double*) override { return 1; }
    bool ArgumentValue(int, int, double*) override { return false; }
};

class NoSpectrumStore final : public ExprSpectrumStore {
public:
    bool Active() const override { return false; }
    // The flag is cleared before the failure is returned, so a caller that looks at it anyway
    // reads a definite value.
    int Prepare(FFTOperandStore*, bool* resolvePass) override {
        if (resolvePass) *resolvePass = false;
        return 1;
    }
    ComplexNumber* Slot(FFTOperandStore*, int) override { return nullptr; }
    void CountToken(FFTOperandStore*) override {}
    void EndResolve(FFTOperandStore*, int) override {}
    void StagePosition(FFTOperandStore*, int) override {}
    void AdvanceSample(FFTOperandStore*) override {}
    bool IsPointStored() override { return true; }
};

class NoBreakpoints final : public ExprBreakpoints {
public:
    bool Collecting() const override { return false; }
    // A refusal here would become an out-of-memory result in sf_AddBreakpointAt. That function
    // asks Collecting() first, so with this fallback it returns 0 and never gets as far as Add.
    bool Add(int64_t, int) override { return false; }
    void AddDelayBreakpoints(double) override {}
    void ResetDelayBreakpointKinds() override {}
};

class NoDeviceRecords final : public ExprDeviceRecords {
public:
    CompiledExpression* RecordExpression(int, DeviceRecord*, int) override { return nullptr; }
    const InductorCoreState* InductorCore(const void*) override { return nullptr; }
};

PortSlot<ExprCircuit, CircuitWithoutDevices> sv_circuit{"ExprCircuit", PortFill::kAtStartup};
PortSlot<ExprPlotBinding, NoPlotBinding> sv_plotBinding{"ExprPlotBinding", PortFill::kAtStartup};
PortSlot<ExprDerivatives, NoDerivatives> sv_derivatives{"ExprDerivatives", PortFill::kAtStartup};
PortSlot<ExprDefineSubstitution, NoDefines> sv_defines{"ExprDefineSubstitution", PortFill::kAtStartup};
PortSlot<ExprPerformance, NoPerformance> sv_performance{"ExprPerformance", PortFill::kAtStartup};
PortSlot<ExprSpectrumStore, NoSpectrumStore> sv_spectrum{"ExprSpectrumStore", PortFill::kAtStartup};
PortSlot<ExprBreakpoints, NoBreakpoints> sv_breakpoints{"ExprBreakpoints", PortFill::kAtStartup};
PortSlot<ExprDeviceRecords, NoDeviceRecords> sv_deviceRecords{"ExprDeviceRecords", PortFill::kAtStartup};

}  // namespace

// Unlike the other members, which simply report that nothing was found, this one still binds the
// quantities that need no device. The call is dereferenced, so it must not be null.
int CircuitWithoutDevices::BindDeviceQuantity(ExprCompiler* ctx, const DeviceQuantityCall* call) {
    return BindQuantityWithoutDevices(ctx, *call);
}

ExprCircuit& CompileCircuit() { return sv_circuit.Get(); }
// The circuit named by the compile wins over the installed one, so a single compile can use
// another circuit without touching the shared slot. A null context is accepted and falls back to
// the slot.
ExprCircuit& CompileCircuit(const ExprCompiler* ctx) {
    return ctx && ctx->circuit ? *ctx->circuit : sv_circuit.Get();
}
ExprCircuit* InstallCompileCircuit(ExprCircuit* port) { return sv_circuit.Install(port); }
ExprPlotBinding& PlotBinding() { return sv_plotBinding.Get(); }
ExprPlotBinding* InstallPlotBinding(ExprPlotBinding* port) { return sv_plotBinding.Install(port); }
ExprDerivatives& Derivatives() { return sv_derivatives.Get(); }
ExprDerivatives* InstallDerivatives(ExprDerivatives* port) { return sv_derivatives.Install(port); }
ExprDefineSubstitution& ExpressionDefines() { return sv_defines.Get(); }
ExprDefineSubstitution* InstallExpressionDefines(ExprDefineSubstitution* port) { return sv_defines.Install(port); }
ExprPerformance& Performance() { return sv_performance.Get(); }
ExprPerformance* InstallPerformance(ExprPerformance* port) { return sv_performance.Install(port); }
ExprSpectrumStore& SpectrumStore() { return sv_spectrum.Get(); }
ExprSpectrumStore* InstallSpectrumStore(ExprSpectrumStore* port) { return sv_spectrum.Install(port); }
ExprBreakpoints& Breakpoints() { return sv_breakpoints.Get(); }
ExprBreakpoints* InstallBreakpoints(ExprBreakpoints* port) { return sv_breakpoints.Install(port); }
ExprDeviceRecords& DeviceRecords() { return sv_deviceRecords.Get(); }
ExprDeviceRecords* InstallDeviceRecords(ExprDeviceRecords* port) { return sv_deviceRecords.Install(port); }
