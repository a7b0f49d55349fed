#include "plots/casecurves.h"

#include <optional>
#include <utility>
#include <vector>

#include "compiler/compiled.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"
#include "expr/symbols.h"
#include "plots/g2ddoc.h"
#include "shell/document.h"

namespace {

// A worker's compiled curves: X and Y of each curve, in the plot's order.
class cc_Values final : public CaseCurveValues {
public:
    explicit cc_Values(bool stopOnDivide) : stopOnDivide_(stopOnDivide) {}
    bool Append(std::vector<double>& out) override {
        for (const std::unique_ptr<CompiledExpression>& expr : expressions_) {
            ComplexNumber result{0, 0};
            if (expr) {
                if (EvaluateExpression(expr.get(), &result, nullptr)) return false;
                // The run stops at the point: it finds that out itself.
                if (stopOnDivide_ && expr->evaluatorWords[kWordZeroDivide]) return false;
            }
            out.push_back(result.re);
            out.push_back(result.im);
        }
        return true;
    }
    std::vector<std::unique_ptr<CompiledExpression>> expressions_;

private:
    bool stopOnDivide_;
};

class cc_Compiler final : public CaseCurveCompiler {
public:
    size_t Stride() const override { return 2 * texts_.size(); }
    std::unique_ptr<CaseCurveValues> Compile(CCTDoc* circuit) const override {
        CompiledCircuit* compiled = circuit ? FindCompiledCircuit(circuit) : nullptr;
        if (!compiled) return nullptr;
        // The compile finds the circuit's names through the thread's run context.
        RunContext& context = CurrentRunContext();
        CDoc* const previous = std::exchange(context.circuitDocument, circuit);
        DeviceListScope lists(compiled->devices);
        auto values = std::make_unique<cc_Values>(stopOnDivide_);
        bool compiledAll = true;
        for (const std::string& text : texts_) {
            if (text.empty()) {
                values->expressions_.push_back(nullptr);
                continue;
            }
            auto expr = std::make_unique<CompiledExpression>();
            if (CompileCurveText(text, *expr, kind_, dialect_, true, nullptr)) {
                compiledAll = false;
                break;
            }
            values->expressions_.push_back(expr->TokenCount() > 0 ? std::move(expr) : nullptr);
        }
        context.circuitDocument = previous;
        if (!compiledAll) return nullptr;
        return values;
    }

    std::vector<std::string> texts_;  // X and Y of each curve
    int kind_ = 0;
    int32_t dialect_ = 0;
    bool stopOnDivide_ = false;
};

}  // namespace

std::shared_ptr<const CaseCurveCompiler> MakeCaseCurveCompiler(CG2DDoc& document) {
    const CCTDoc* circuit = document.Circuit();
    if (!circuit || document.ProbeMode) return nullptr;
    auto made = std::make_shared<cc_Compiler>();
    made->kind_ = document.RunningKind;
    made->dialect_ = circuit->dialect;
    made->stopOnDivide_ = document.StopOnDivideByZero != 0;
    for (const PlotCurve& c : document.Curves) {
        // What the run's own points feed stays with the run.
        if (c.EvalState || c.IsFftCurve()) return nullptr;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            if (c.Imports[axis]) return nullptr;
            const CompiledExpression* expr = c.Expr[axis].get();
            if (expr && ((expr->flags & kUnitStateful) ||
                         (expr->flags2 & (kExtraAnalogDelay | kExtraRunningExtreme | kExtraRandomPerRun))))
                return nullptr;
            made->texts_.push_back(expr ? c.CompiledText[axis] : std::string());
        }
    }
    return made;
}
