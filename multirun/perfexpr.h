// Performance function calls inside ordinary expressions: Rise_Time(V(OUT),1,1,0.1,0.9)
// in a Monte Carlo report check measures the plotted curve V(OUT) of the run
// just finished.
#pragma once

#include "expr/services.h"
#include "multirun/perfunc.h"
#include "plots/curvefunctions.h"

class CG2DDoc;
struct PlotCurve;

// The points of one run of a curve, as the performance functions read them.
PerformanceBranch RunBranchOf(CG2DDoc& analysis, const PlotCurve& curve, int run);

// The curve binding and the measurements the expression language asks for,
// bound to the document whose expressions are being compiled or evaluated.
class PerformanceExpressions final : public ExprPlotBinding, public ExprPerformance, public CurveFunctionPort {
public:
    void Begin(CG2DDoc& document) override;
    void End() override;
    int BindCurveReference(CompiledExpression* body, int code, char* textOut, size_t size) override;
    int CheckRunVariables(CompiledExpression* expr, char* textOut, size_t size) override;
    int CheckPhaseMarginCurve(CompiledExpression*) override { return 0; }
    void* OpenLimitsDialog() override { return nullptr; }
    int ArgumentCount(int functionCode) override;
    int Evaluate(int functionCode, int curveReference, CompiledExpression* body, const double* args, int argCount,
                 double* result) override;
    bool ArgumentValue(int, int, double*) override { return false; }

private:
    CG2DDoc* document_ = nullptr;
    CG2DDoc* outer_[4] = {nullptr, nullptr, nullptr, nullptr};
    int depth_ = 0;
};

// Installs `port` as the binding, the measurements and the plot windows' scope.
void InstallPerformanceExpressions(PerformanceExpressions* port);
