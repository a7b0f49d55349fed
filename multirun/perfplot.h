// The data of a performance plot: one point per analysis run of a stepped,
// multi-temperature or Monte Carlo analysis, X the run's value of the chosen
// run variable and Y a performance function measured on that run, one branch
// per case of the variable whose cases are all shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plots/plotsource.h"

class CG2DDoc;
struct PlotRunState;

namespace multirun {

// One curve row of a performance window.
struct PerformancePlotRow {
    PlotSource Source;
    int32_t PlotNumber = 1;
    // 1 keeps the curve without points; any other non-zero value shows it again.
    int32_t Hidden = 0;
    // What went wrong with the row at its last preparation; 0 none.
    int32_t Error = 0;
    int32_t PlotId = 0;
};

struct PerformancePoint {
    double X = 0;
    double Y = 0;
};

// The points of one row: a branch per case of the branch variable (one
// branch when there is none).
struct PerformanceCurveData {
    std::vector<std::vector<PerformancePoint>> Branches;
    int BranchVariable = kVarNone;
    // The source curve in the analysis document, -1 when none.
    int SourceCurve = -1;
};

// A branch with fewer than two points is filled up with this point, so that
// a function that finds nothing still leaves a curve to show.
constexpr double kFillerX = 1e-5;

// The X of the point that run `run` gives along `variable`: a panel's value,
// the Monte Carlo case number or the temperature; `previous` for any other
// variable.
double RunPointX(const PlotRunState& state, int variable, int run, double previous);

// Measures the row's performance text on the runs of the analysis document of
// `state`: 0, or the code of a failure already reported (a source curve that
// is not plotted, a text that does not compile); the row's Error keeps it.
// Without several runs (no temperature list, stepping or Monte Carlo) the
// data stays empty and the result is 0. A row whose X variable is not
// available moves to the default X variable. The cases of the branch variable
// go back to all cases afterwards.
int ComputePerformanceCurve(CG2DDoc& analysis, const PlotRunState& state, PerformancePlotRow& row,
                            PerformanceCurveData& out);

}  // namespace multirun
