#include "multirun/perfexpr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "expr/compiled.h"
#include "expr/compiler_internal.h"
#include "expr/evaluate.h"
#include "expr/runvars.h"
#include "expr/services.h"
#include "expr/symbols.h"
#include "core/result.h"
#include "plots/curve.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"

PerformanceBranch RunBranchOf(CG2DDoc& analysis, const PlotCurve& c, int run) {
    PerformanceBranch b;
    b.logX = c.AxisLinear[0] == 0;
    b.logY = c.AxisLinear[1] == 0;
    if (run < 0 || static_cast<size_t>(run) >= c.RunFirst.size()) return b;
    for (int p = c.RunFirst[static_cast<size_t>(run)]; p <= c.RunLast[static_cast<size_t>(run)]; ++p) {
        b.x.push_back(analysis.GetValue(c.DataColumn[kSlotX], p));
        b.y.push_back(analysis.GetValue(c.DataColumn[kSlotY], p));
    }
    return b;
}

namespace {

// The printed tokens of an expression; empty when they do not fit, so that
// two long texts alike only in their beginnings never name the same curve.
std::string pe_Printed(const CompiledExpression* e) {
    std::vector<char> buffer(4096);
    FormatExpressionTokens(e, buffer.data(), buffer.size());
    const std::string printed = buffer.data();
    return printed.size() + 1 >= buffer.size() ? std::string() : printed;
}

// A condition that reads no curve holds everywhere or nowhere.
class pe_ConstantCondition final : public PerformanceCondition {
public:
    explicit pe_ConstantCondition(double value) : value_(value) {}
    int Evaluate(int, double& value) override {
        value = value_;
        return 0;
    }

private:
    double value_;
};

}  // namespace

void PerformanceExpressions::Begin(CG2DDoc& document) {
    if (depth_ < 4) outer_[depth_] = document_;
    ++depth_;
    document_ = &document;
}

void PerformanceExpressions::End() {
    if (depth_ <= 0) return;
    --depth_;
    if (depth_ < 4) document_ = outer_[depth_];
}

// The first argument becomes the number of the plotted curve it prints as;
// the condition may read no run variable, since it is measured after the run.
int PerformanceExpressions::BindCurveReference(CompiledExpression* body, int code, char* textOut, size_t size) {
    if (code != kTokCurveReference) return CheckRunVariablesOfTokens(body, textOut, size);
    if (!document_ || !body) return 10435;
    const std::string printed = pe_Printed(body);
    for (int c = 0; c < document_->CurveCount(); ++c) {
        const PlotCurve& curve = document_->Curves[static_cast<size_t>(c)];
        if (printed.empty() || !curve.Expr[1] || pe_Printed(curve.Expr[1].get()) != printed) continue;
        FreeExpression(body);
        ExprToken* t = AppendToken(body);
        if (!t) return kResultNoMemory;
        t->code = kTokCurveReference;
        t->pushes = 1;
        t->argCount = 1;
        t->operand.index = c;
        return 0;
    }
    return 10435;
}

int PerformanceExpressions::CheckRunVariables(CompiledExpression* expr, char* textOut, size_t size) {
    return CheckRunVariablesOfTokens(expr, textOut, size);
}

// Phase_Margin needs its companion curve, which a call gives no way to name:
// it stays with the histogram windows.
int PerformanceExpressions::ArgumentCount(int functionCode) {
    const int index = functionCode - kTokRiseTime;
    if (index < 0 || index >= kPerformanceFunctionCount || index == kPerfPhaseMargin) return -1;
    return PerformanceArgCount(index);
}

int PerformanceExpressions::Evaluate(int functionCode, int curveReference, CompiledExpression* body,
                                     const double* args, int argCount, double* result) {
    const int index = functionCode - kTokRiseTime;
    if (!document_ || index < 0 || index >= kPerformanceFunctionCount || curveReference >= document_->CurveCount())
        return kEvalUnknownToken;
    ComplexNumber condition{1, 0};
    if (body && body->TokenCount() > 0) {
        if (int rc = EvaluateExpression(body, &condition, nullptr)) return rc;
    }
    double numbers[3] = {1, 0, 0};
    for (int i = 0; i < argCount && i < 3; ++i) numbers[i] = args[i];
    const PlotCurve& curve = document_->Curves[static_cast<size_t>(curveReference)];
    // The run just finished is the curve's last.
    const PerformanceBranch branch = RunBranchOf(*document_, curve, static_cast<int>(curve.RunFirst.size()) - 1);
    pe_ConstantCondition holds(condition.re);
    PerformanceContext context(branch, &holds, std::max(1, static_cast<int>(GlobalSettings.performM)));
    const int rc = branch.Count() > 0 ? context.Evaluate(index, numbers) : 1;
    // A run in which the function finds nothing measures 0, as a histogram
    // of the runs counts it.
    *result = rc == 0 && std::isfinite(context.Value) ? context.Value : 0.0;
    return 0;
}

void InstallPerformanceExpressions(PerformanceExpressions* port) {
    InstallPlotBinding(port);
    InstallPerformance(port);
    InstallCurveFunctions(port);
}
