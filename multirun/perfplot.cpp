/*
 * Builds the curve of one performance row by evaluating its text once per run, and keeps the one
 * performance function last chosen. The row's source is checked and its text compiled first; each
 * case of the branch variable then walks its range of runs, taking a value from the cache or
 * evaluating the text with the curves bound to that run. A failure lands in the row's Error and
 * stops the measuring, but the branches are still created. The functions at the end read and
 * change the shared current function and turn it into the text for a new row.
 */
#include "multirun/perfplot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <strings.h>

#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "multirun/perfexpr.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/runsets.h"
#include "plots/store.h"

namespace multirun {

// A run without a record gives `previous` back, so a caller can carry the last X forward. Passing
// NaN instead makes a missing value detectable, because NaN compares unequal even to itself.
double RunPointX(const PlotRunState& state, int variable, int run, double previous) {
    const RunRecord* record = state.Run(run);
    if (!record) return previous;
    if (variable >= kVarStepBase && variable < kVarStepBase + kSourcePanelCount)
        return record->StepValue[variable - kVarStepBase];
    if (variable >= kVarCase && variable < kVarStepBase) return record->RunNumber;
    if (variable == kVarTemperature || variable == kVarSourceX) return record->Temperature;
    return previous;
}

// A panel counts only when it is both stepping and symbolic; stepping anything else leaves a
// compiled text usable for the next run.
bool RunsStepSymbols(const PlotRunState& state) {
    for (int p = 0; p < kSourcePanelCount; ++p)
        if (state.PanelStepping(p) && (state.panels[p].flags & kStepSymbolic)) return true;
    return false;
}

int ComputePerformanceCurve(CG2DDoc& analysis, const PlotRunState& state, PerformancePlotRow& row,
                            PerformanceCurveData& out, PerformanceRunCache* cache, int64_t* measurements) {
    // Data and error are reset before the early return, so a row prepared earlier does not keep
    // old points or an old failure.
    out = PerformanceCurveData{};
    row.Error = 0;
    if (analysis.CurveCount() == 0 || !(state.temperatureList || state.stepping || state.monteCarlo)) return 0;
    PlotSource& source = row.Source;
    // The replacement is written into the row itself, so the new X variable stays after this call.
    if (plots::IsVariableUnavailable(state, source.XVariable)) {
        source.XVariable = plots::DefaultXVariable(state);
        if (source.XVariable == kVarNone) return 0;
    }
    if (row.Hidden != 1) row.Hidden = 0;

    // A missing source curve does not return here. Error blocks the measuring below, and each
    // branch then holds only filler points. A hidden row records the error without a message.
    out.SourceCurve = source.FindSourceCurve(analysis.Curves);
    if (out.SourceCurve < 0) {
        if (!row.Hidden)
            Reporter().Report(
                MessageRequest().Format("%EIllegal plot expression found in '%s'.").Args(source.Expression.c_str()));
        row.Error = kResultShown;
    }
    std::shared_ptr<CompiledExpression> measure;
    const int kind = state.runningKind >= 0 ? state.runningKind : analysis.ShownKind();
    if (!row.Error && !row.Hidden) {
        if (int rc = analysis.CompileMeasureText(source.Expression, -1, measure)) row.Error = rc;
    }
    const bool compileEachRun = RunsStepSymbols(state);
    // Cached values hold only for the same analysis serial, text and kind; a change in one of them
    // discards the lot before it is read.
    if (cache && (cache->AnalysisSerial != analysis.AnalysisSerial || cache->Expression != source.Expression ||
                  cache->Kind != kind)) {
        *cache = PerformanceRunCache{};
        cache->AnalysisSerial = analysis.AnalysisSerial;
        cache->Expression = source.Expression;
        cache->Kind = kind;
    }
    // Growing keeps the values already measured and marks the new runs 0: with 3 runs held and 4
    // present, only run 3 is still to be measured.
    if (cache && cache->State.size() < static_cast<size_t>(std::max(0, analysis.Runs.Count))) {
        cache->State.resize(static_cast<size_t>(analysis.Runs.Count), 0);
        cache->Values.resize(static_cast<size_t>(analysis.Runs.Count), 0);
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
        // The stride test keeps a zero stride from looping forever, and a null `measure` (hidden
        // or failed row) skips the runs altogether.
        for (int run = first; measure && !row.Error && stride > 0 && run <= last; run += stride) {
            x = RunPointX(state, source.XVariable, run, x);
            const bool cached = cache && static_cast<size_t>(run) < cache->State.size();
            // State 2 is skipped without a point and without another evaluation, so a run on which
            // nothing was found costs nothing on the next refresh.
            if (cached && cache->State[static_cast<size_t>(run)] != 0) {
                if (cache->State[static_cast<size_t>(run)] == 1)
                    points.push_back({x, cache->Values[static_cast<size_t>(run)]});
                continue;
            }
            // A symbol the runs step is measured with the value it had in this run.
            std::shared_ptr<CompiledExpression> ofRun = measure;
            if (compileEachRun) {
                if (int failed = analysis.CompileMeasureText(source.Expression, run, ofRun)) {
                    row.Error = failed;
                    break;
                }
            }
            ComplexNumber value{0, 0};
            int rc = 0;
            {
                // Both scopes must cover the evaluation and end with this block: one ties curve
                // reads to this run, the other turns "nothing found" into a failure code, so that
                // it cannot pass for a measured 0.
                CurveFunctionScope curves(analysis, run);
                MissingMeasureFails missing;
                rc = EvaluateExpression(ofRun.get(), &value, nullptr);
            }
            if (measurements) ++*measurements;
            // A run on which the function finds nothing gives no point.
            const bool found = rc == 0 && std::isfinite(value.re);
            if (found) points.push_back({x, value.re});
            if (cached) {
                cache->State[static_cast<size_t>(run)] = found ? 1 : 2;
                cache->Values[static_cast<size_t>(run)] = value.re;
            }
        }
        while (points.size() < 2) points.push_back({kFillerX, 0});
        out.Branches.push_back(std::move(points));
    }
    // SetRunVariable left the last case in the row's source; without this the next preparation
    // would no longer see the variable as showing all its cases.
    if (code == kVarTemperature)
        source.TemperatureCase = AllCases;
    else if (code == kVarCase)
        source.MonteCarloCase = AllCases;
    else if (code >= kVarStepBase && code < kVarStepBase + kSourcePanelCount)
        source.StepCase[code - kVarStepBase] = AllCases;
    return row.Error;
}

}  // namespace multirun

// One object serves every caller, and the reference is writable, so a change made through it shows
// up in the next default text.
PerformanceSpec& CurrentPerformanceSpec() {
    static PerformanceSpec current;
    return current;
}

// Only the waveform and its index change; the function, condition and arguments chosen before are
// kept.
void SelectActiveCurveWaveform(const CG2DDoc& analysis, int curve) {
    if (curve < 0 || curve >= analysis.CurveCount()) return;
    CurrentPerformanceSpec().Expression = analysis.Curves[static_cast<size_t>(curve)].ExprText[kAxisY];
    CurrentPerformanceSpec().CurveIndex = curve;
}

std::string GetCurrentWaveformText(const CG2DDoc* analysis) {
    if (!analysis || analysis->CurveCount() == 0) return "?";
    const std::string& current = CurrentPerformanceSpec().Expression;
    if (!current.empty())
        for (const PlotCurve& c : analysis->Curves)
            if (strcasecmp(c.ExprText[kAxisY].c_str(), current.c_str()) == 0) return current;
    return analysis->Curves.front().ExprText[kAxisY];
}

// Works on a copy, so falling back to the first curve does not alter the current function.
std::string FormatDefaultPerformanceText(const CG2DDoc* analysis) {
    if (!analysis || analysis->CurveCount() == 0) return "";
    PerformanceSpec spec = CurrentPerformanceSpec();
    spec.Expression = GetCurrentWaveformText(analysis);
    return FormatPerformanceText(spec);
}
