// The performance window's numeric output: each curve's performance text
// measured again run by run and written as a text table, one block per case
// of the variables not laid along X, with the X variable's value and the
// measured value on every line ("Bad" where the function finds nothing).
#pragma once

#include <string>
#include <vector>

#include "core/numbers.h"
#include "multirun/perfplot.h"

class CG2DDoc;
struct AnalysisKindSettings;
struct PlotRunState;

namespace multirun {

// One curve of the window as the table writes it.
struct PerformanceTableCurve {
    PerformancePlotRow row;
    // The axis texts and units of the window's curve ("" for no unit).
    std::string text[2];
    std::string unit[2];
    FormatSpec valueFormat[2];
};

// The table's whole text: the kind's title lines (from `settings`, with the
// circuit's file name), the window's title centred, then the curves. Rows
// that are hidden, whose text does not compile or whose curve is not plotted
// write nothing. `delimiter` stands before every Y cell.
std::string FormatPerformanceTable(CG2DDoc& analysis, const PlotRunState& state, const AnalysisKindSettings* settings,
                                   const std::string& circuitPath, const std::string& title,
                                   const std::vector<PerformanceTableCurve>& curves, char delimiter);

// "<circuit> <title>.<k>NO" (k the letter of the analysis kind: T, A, D or W)
// with every character that cannot stand in a file name on any common system
// replaced by '_' and the name kept short enough for any file system.
std::string PerformanceTableFileName(const std::string& circuitName, const std::string& title, int kind);

}  // namespace multirun
