// Performance function calls inside ordinary expressions: Rise_Time(V(OUT),1,1,0.1,0.9)
// in a Monte Carlo report check measures the plotted curve V(OUT) of the run
// just finished.
#pragma once

#include <string>

#include "expr/services.h"
#include "multirun/perfunc.h"
#include "plots/curvefunctions.h"

class CG2DDoc;
struct PlotCurve;

// The points of one run of a curve, as the performance functions read them;
// a digital curve's points carry the display character of their states.
PerformanceBranch RunBranchOf(CG2DDoc& analysis, const PlotCurve& curve, int run);

// The plotted companion of a gain or phase curve for Phase_Margin: for a Y
// expression DB(x) the curve PH(x) and the reverse (case ignored). -1 when
// the curve is neither (`companionText` empty) or its companion is not
// plotted (`companionText` names what was looked for).
int FindGainPhaseCompanion(const CG2DDoc& analysis, int curve, std::string* companionText);

// The curve binding and the measurements the expression language asks for,
// bound to the document whose expressions are being compiled or evaluated.
// A call's condition may read any plotted curve: each part of it that is a
// curve's X or Y expression reads that curve at the measured point.
class PerformanceExpressions final : public ExprPlotBinding, public ExprPerformance, public CurveFunctionPort {
public:
    void Begin(CG2DDoc& document, int run) override;
    void End() override;
    int BindCurveReference(CompiledExpression* body, int code, char* textOut, size_t size) override;
    int CheckRunVariables(CompiledExpression* expr, char* textOut, size_t size) override;
    int CheckPhaseMarginCurve(CompiledExpression* body) override;
    void* OpenLimitsDialog() override { return nullptr; }
    int ArgumentCount(int functionCode) override;
    int Evaluate(int functionCode, int curveReference, CompiledExpression* body, const double* args, int argCount,
                 double* result) override;
    bool ArgumentValue(int curveReference, int point, double* value) override;

private:
    struct Scope {
        CG2DDoc* document = nullptr;
        int run = -1;
    };
    Scope current_;
    Scope outer_[4];
    int depth_ = 0;
};

// Where a performance function found its answer on a run: the value and its
// one or two points (store point indexes of the measured curve).
struct PerformanceMeasurement {
    double Value = 0;
    int Point1 = 0, Point2 = 0;
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};
// Measures `spec` on run `run` of the analysis curve spec.CurveIndex, its
// condition read over the plotted curves as in a call: 0 and `out`,
// kPerformanceNotFound when the function finds nothing, or 15055 after a
// message (a condition that does not compile, a missing Phase_Margin
// companion).
constexpr int kPerformanceNotFound = 1;
int MeasurePerformance(CG2DDoc& analysis, const PerformanceSpec& spec, int run, PerformanceMeasurement& out);

// While one lives, a performance function that finds nothing fails its
// evaluation (kPerformanceNotFound) instead of measuring 0.
class MissingMeasureFails {
public:
    MissingMeasureFails();
    ~MissingMeasureFails();
    MissingMeasureFails(const MissingMeasureFails&) = delete;
    MissingMeasureFails& operator=(const MissingMeasureFails&) = delete;
};

// Installs `port` as the binding, the measurements and the plot windows' scope.
void InstallPerformanceExpressions(PerformanceExpressions* port);
