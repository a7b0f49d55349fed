// The histogram of a Monte Carlo window: how one measure of the runs spreads.
// The range and bin width are chosen automatically (eleven nice divisions over
// the values) or taken from the three range texts the user typed; every
// decision is made when the histogram is drawn, so a changed text shows at
// the next paint. The statistics and the summary file (X.TMC, X.AMC, X.DMC)
// written by the window's Statistics command live here too.
#pragma once

#include <string>
#include <vector>

#include "core/numbers.h"

// The range settings of one window, as its panel shows them.
struct HistogramRange {
    bool autoRange = true;
    std::string spacingText, lowText, highText;
    double low = 0, high = 0;  // the range drawn last
    double spacing = 0;        // the bin width drawn last
};

struct HistogramBins {
    double low = 0, high = 0, spacing = 0;
    int bars = 0;  // n; slot n counts the values just above the last bar and has none
    std::vector<int> counts;  // n + 1 slots
    // The vertical axis: its top stands for `axisTop` values, divided into 5
    // divisions of `divisionPercent` percent each.
    double axisTop = 0;
    int divisionPercent = 0;
    double percentDisplayed = 0;  // the share of values inside the n bars
};

// A range text as the window compares and shows it: runs of blanks folded to
// one, none at the end.
std::string FoldRangeText(const std::string& text);
// A value written with the window's number format, runs of blanks folded to one.
std::string FormatHistogramValue(const FormatSpec& format, double value);

// Chooses the range and the bins for the values and counts them; the range
// texts are rewritten where the choice made them (automatic range, an empty
// text, a bin width replaced).
HistogramBins ComputeHistogramBins(const std::vector<double>& values, HistogramRange& range, const FormatSpec& format);

// The share of all values a bar holds, as its label shows it: "%.1f" without a
// trailing ".0".
std::string HistogramPercentText(int count, int total);

// The summary file of the window's Statistics command: the title lines, "%d
// Runs", the label with Low, Mean, High and Standard Deviation, and one line
// per run, values written with the window's format.
std::string FormatMonteCarloSummaryFile(const std::string& titleLines, const std::string& label,
                                        const std::vector<double>& values, const FormatSpec& format);
// Reads back the label and the per-run values of a summary file's text; false
// when it is no summary.
bool ParseMonteCarloSummaryFile(const std::string& text, std::string& label, std::vector<double>& values);
