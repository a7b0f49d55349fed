// The data of a performance plot: one point per analysis run of a stepped,
// multi-temperature or Monte Carlo analysis, X the run's value of the chosen
// run variable and Y a performance function measured on that run, one branch
// per case of the variable whose cases are all shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "multirun/derivedplot.h"
#include "multirun/perfunc.h"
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
    // X and Y: fitted to the points or kept at the row's range.
    RowAxis Axis[2];
    RowFormats Formats;
};

// The points of one row: a branch per case of the branch variable (one
// branch when there is none).
struct PerformanceCurveData {
    std::vector<std::vector<PerformancePoint>> Branches;
    int BranchVariable = kVarNone;
    // The source curve in the analysis document, -1 when none.
    int SourceCurve = -1;
};

// The values one row measured on the runs of one analysis: a window
// refreshed after every case measures only the run that case made.
struct PerformanceRunCache {
    int64_t AnalysisSerial = -1;
    std::string Expression;
    int Kind = -1;
    // Per run: 0 not measured yet, 1 measured (Values holds it), 2 nothing found.
    std::vector<int8_t> State;
    std::vector<double> Values;
};

// A branch with fewer than two points is filled up with this point, so that
// a function that finds nothing still leaves a curve to show.
constexpr double kFillerX = 1e-5;

// The X of the point that run `run` gives along `variable`: a panel's value,
// the Monte Carlo case number or the temperature; `previous` for any other
// variable.
double RunPointX(const PlotRunState& state, int variable, int run, double previous);

// Whether the runs of `state` step a .define or .param symbol: a text measured
// on each run is then compiled again for each run, with that run's value.
bool RunsStepSymbols(const PlotRunState& state);

// Measures the row's performance text on the runs of the analysis document of
// `state`: 0, or the code of a failure already reported (a source curve that
// is not plotted, a text that does not compile); the row's Error keeps it.
// Without several runs (no temperature list, stepping or Monte Carlo) the
// data stays empty and the result is 0. A row whose X variable is not
// available moves to the default X variable. The cases of the branch variable
// go back to all cases afterwards. With `cache`, runs it holds for the same
// analysis, text and kind are taken from it and the others measured into it;
// `measurements` counts the runs measured.
int ComputePerformanceCurve(CG2DDoc& analysis, const PlotRunState& state, PerformancePlotRow& row,
                            PerformanceCurveData& out, PerformanceRunCache* cache = nullptr,
                            int64_t* measurements = nullptr);

}  // namespace multirun

// The performance function last chosen in Go To Performance or Get
// Performance Function: a new performance window measures it, and the
// choosers open on it. The defaults until one is chosen.
PerformanceSpec& CurrentPerformanceSpec();
// The curve becomes the waveform of the current function (the window
// commands measure the curve the user selected). Nothing for a curve the
// document does not have.
void SelectActiveCurveWaveform(const CG2DDoc& analysis, int curve);
// The current function's waveform when the document plots a curve of that
// Y text (case ignored), else the first curve's Y text; "?" without curves.
std::string GetCurrentWaveformText(const CG2DDoc* analysis);
// The text a new performance row starts with: the current function, its
// condition and arguments on GetCurrentWaveformText. Empty without curves.
std::string FormatDefaultPerformanceText(const CG2DDoc* analysis);
