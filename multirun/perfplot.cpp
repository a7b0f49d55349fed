#include "multirun/perfplot.h"

#include <cmath>
#include <memory>

#include "core/report_port.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "multirun/perfexpr.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "plots/runsets.h"
#include "plots/store.h"

namespace multirun {

double RunPointX(const PlotRunState& state, int variable, int run, double previous) {
    const RunRecord* record = state.Run(run);
    if (!record) return previous;
    if (variable >= kVarStepBase && variable < kVarStepBase + kSourcePanelCount)
        return record->StepValue[variable - kVarStepBase];
    if (variable >= kVarCase && variable < kVarStepBase) return record->RunNumber;
    if (variable == kVarTemperature || variable == kVarSourceX) return record->Temperature;
    return previous;
}

int ComputePerformanceCurve(CG2DDoc& analysis, const PlotRunState& state, PerformancePlotRow& row,
                            PerformanceCurveData& out) {
    out = PerformanceCurveData{};
    row.Error = 0;
    if (analysis.CurveCount() == 0 || !(state.temperatureList || state.stepping || state.monteCarlo)) return 0;
    PlotSource& source = row.Source;
    if (plots::IsVariableUnavailable(state, source.XVariable)) {
        source.XVariable = plots::DefaultXVariable(state);
        if (source.XVariable == kVarNone) return 0;
    }
    if (row.Hidden != 1) row.Hidden = 0;

    out.SourceCurve = source.FindSourceCurve(analysis.Curves);
    if (out.SourceCurve < 0) {
        if (!row.Hidden)
            Reporter().Report(
                MessageRequest().Format("%EIllegal plot expression found in '%s'.").Args(source.Expression.c_str()));
        row.Error = kResultShown;
    }
    std::shared_ptr<CompiledExpression> measure;
    if (!row.Error && !row.Hidden) {
        const int kind = state.runningKind >= 0 ? state.runningKind : analysis.ShownKind();
        if (int rc = analysis.CompileWholeRunText(source.Expression, kind, measure)) row.Error = rc;
    }

    int code = kVarNone;
    const int branches = source.GetBranchVariable(state, code);
    out.BranchVariable = code;
    RunRecord held;
    for (int b = 0; b < branches; ++b) {
        std::vector<PerformancePoint> points;
        if (code != kVarNone) plots::SetRunVariable(state, source, b, code, held);
        int first = 0, last = -1, stride = 1;
        source.GetRunRange(state, first, last, stride, source.XVariable);
        double x = 0;
        for (int run = first; measure && !row.Error && stride > 0 && run <= last; run += stride) {
            x = RunPointX(state, source.XVariable, run, x);
            ComplexNumber value{0, 0};
            int rc = 0;
            {
                CurveFunctionScope curves(analysis, run);
                MissingMeasureFails missing;
                rc = EvaluateExpression(measure.get(), &value, nullptr);
            }
            // A run on which the function finds nothing gives no point.
            if (rc == 0 && std::isfinite(value.re)) points.push_back({x, value.re});
        }
        while (points.size() < 2) points.push_back({kFillerX, 0});
        out.Branches.push_back(std::move(points));
    }
    if (code == kVarTemperature)
        source.TemperatureCase = AllCases;
    else if (code == kVarCase)
        source.MonteCarloCase = AllCases;
    else if (code >= kVarStepBase && code < kVarStepBase + kSourcePanelCount)
        source.StepCase[code - kVarStepBase] = AllCases;
    return row.Error;
}

}  // namespace multirun
