/*
 * Sorts the runs' values into histogram bins and writes and reads the text summary of the same
 * values. HistogramRange goes both ways through ComputeHistogramBins: its texts are input for a
 * typed range and output for an automatic one, while the exact ends drawn are kept beside them for
 * the next call. Texts are compared and shown in one folded form, so a number rounded for display
 * can be matched to the exact value behind it. The summary reader depends on the writer's layout:
 * the " Low=" line, the heading and the six-column run number.
 */
#include "multirun/ui/mchistogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "compiler/support.h"
#include "multirun/montecarlo.h"
#include "plots/ranges.h"

namespace {

constexpr int kDefaultBars = 11;
// Limits the counts to 1001 slots, however small a bin width is typed.
constexpr int kMostBars = 1000;
// Ends held within this limit keep high - low finite: at most 2e200, far below the largest double.
constexpr double kRangeLimit = 1e200;
// A value this far past a bin boundary (in bin widths) still counts in it.
constexpr double kEdgeAllowance = 0.01;

bool mh_SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A text that cannot be evaluated counts as 0. For the bin width, 0 in turn means the default
// number of bars.
double mh_Value(const std::string& text) {
    int error = 0;
    const double v = EvaluateNumericText(text.c_str(), &error, 0);
    return error ? 0.0 : v;
}

// A typed end of the range; the text of the end drawn last keeps its exact value.
double mh_End(const std::string& text, double drawn, const FormatSpec& format) {
    // With 1/3 drawn and shown as "0.333", the unchanged text gives back 1/3 and not 0.333, so
    // repainting does not shift the range. Case and extra blanks do not count as a change.
    if (mh_SameText(FoldRangeText(text), FormatHistogramValue(format, drawn))) return drawn;
    return mh_Value(text);
}

std::string mh_Centred(const std::string& text) {
    const size_t width = 80;
    // "Summary" has 7 characters and gets (80 - 7) / 2 = 36 blanks. The size test comes first
    // because the unsigned subtraction would wrap for longer text.
    return std::string(text.size() < width ? (width - text.size()) / 2 : 0, ' ') + text + "\n";
}

}  // namespace

std::string FormatHistogramValue(const FormatSpec& format, double value) {
    char text[64];
    FormatValueWithSpec(&format, text, sizeof text, value, 0, 0);
    std::string folded = FoldRangeText(text);
    const size_t first = folded.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : folded.substr(first);
}

HistogramBins ComputeHistogramBins(const std::vector<double>& values, HistogramRange& range,
                                   const FormatSpec& format) {
    HistogramBins bins;
    const MonteCarloSummary stats = SummarizeRuns(values);
    double low = 0, high = 0, spacing = 0;
    if (range.autoRange) {
        if (NiceRange(kDefaultBars, stats.high, stats.low, &high, &low, &spacing) != 0) {
            // When no nice range is found, the plain extremes serve, and spacing 0 makes the code
            // below cut them into eleven equal bars.
            low = stats.low;
            high = stats.high;
            spacing = 0;
        }
    } else {
        spacing = mh_Value(range.spacingText);
        low = mh_End(range.lowText, range.low, format);
        high = mh_End(range.highText, range.high, format);
    }
    // Typed ends may come in either order.
    if (low > high) std::swap(low, high);
    low = std::clamp(low, -kRangeLimit, kRangeLimit);
    high = std::clamp(high, -kRangeLimit, kRangeLimit);
    // Equal ends would leave no width to divide: 5 to 5 becomes 5 to 6.
    if (low == high) high = low + 1;
    range.low = low;
    range.high = high;
    // A typed end keeps its wording; an automatic or empty one gets the text of the end chosen.
    if (range.autoRange || FoldRangeText(range.lowText).empty()) range.lowText = FormatHistogramValue(format, low);
    if (range.autoRange || FoldRangeText(range.highText).empty()) range.highText = FormatHistogramValue(format, high);

    int n = kDefaultBars;
    bool rewrite = true;
    if (spacing > 0) {
        // From 0 to 10, width 3 gives round(3.33) = 3 bars, which end at 9, and the width stays 3.
        // Width 30 gives round(0.33) = 0, so one bar is used and the width is rewritten to 10.
        const double exact = std::round((high - low) / spacing);
        n = exact < 1 ? 1 : exact > kMostBars ? kMostBars : static_cast<int>(exact);
        rewrite = exact < 1 || exact > kMostBars;
    }
    if (rewrite) spacing = (high - low) / n;
    if (rewrite || range.autoRange) range.spacingText = FormatHistogramValue(format, spacing);
    range.spacing = spacing;
    bins.low = low;
    bins.high = high;
    bins.spacing = spacing;
    bins.bars = n;
    bins.counts.assign(static_cast<size_t>(n) + 1, 0);
    for (double v : values) {
        const double k = (v - low) / spacing;
        // With 11 bars, k = 11.005 goes to slot 11 and k = 11.02 is left out. A k from -0.01 up to
        // 1 goes to slot 0.
        if (k < -kEdgeAllowance || k > n + kEdgeAllowance) continue;
        ++bins.counts[k < 1 ? 0 : static_cast<size_t>(std::min(static_cast<double>(n), std::trunc(k)))];
    }
    const double total = static_cast<double>(values.size());
    if (total > 0) {
        const int most = *std::max_element(bins.counts.begin(), bins.counts.end());
        // The tallest share plus 0.09 is rounded to a tenth: 30 of 100 values give round(3.9) = 4,
        // so the axis ends at 40 values with divisions of 8 percent. The 0.0001 below keeps a
        // product just under a whole number from being cut to the one before.
        const double m = std::round((most / total + 0.09) * 10);
        bins.axisTop = m * total / 10;
        bins.divisionPercent = static_cast<int>((bins.axisTop / total * 100 + 0.0001) * 0.2);
        int inside = 0;
        // Slot n has no bar, so its values are missing from the displayed share.
        for (int b = 0; b < n; ++b) inside += bins.counts[static_cast<size_t>(b)];
        bins.percentDisplayed = inside * 100.0 / total;
    }
    return bins;
}

std::string HistogramPercentText(int count, int total) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", total > 0 ? count * 100.0 / total : 0.0);
    std::string out = text;
    // 1 of 4 reads "25" and 1 of 3 reads "33.3".
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    return out;
}

std::string FormatMonteCarloSummaryFile(const std::string& titleLines, const std::string& label,
                                        const std::vector<double>& values, const FormatSpec& format) {
    const MonteCarloSummary s = SummarizeRuns(values);
    std::string out = titleLines;
    out += mh_Centred(std::to_string(values.size()) + " Runs") + "\n\n" + mh_Centred("Summary");
    out += " " + label + "\n";
    out += " Low=" + FormatHistogramValue(format, s.low) + " Mean=" + FormatHistogramValue(format, s.mean) +
           " High=" + FormatHistogramValue(format, s.high) +
           " Standard Deviation=" + FormatHistogramValue(format, s.deviation) + "\n";
    out += "\n\n" + mh_Centred("Individual run statistics");
    for (size_t i = 0; i < values.size(); ++i) {
        std::string number = " " + std::to_string(i + 1);
        // ParseMonteCarloSummaryFile takes the value from the seventh character on, so this
        // padding and its offset must change together.
        number.resize(std::max<size_t>(number.size(), 6), ' ');
        out += number + FormatHistogramValue(format, values[i]) + "\n";
    }
    return out;
}

// Finds the label as the line before " Low=" and the values below the statistics heading. On
// failure, label and values may already have been changed.
bool ParseMonteCarloSummaryFile(const std::string& text, std::string& label, std::vector<double>& values) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Files with CR LF line ends leave the CR on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    size_t at = 0;
    while (at < lines.size() && lines[at].find(" Low=") != 0) ++at;
    // A " Low=" on the very first line has no label line before it.
    if (at == 0 || at >= lines.size()) return false;
    label = lines[at - 1].empty() ? std::string() : lines[at - 1].substr(1);
    while (at < lines.size() && lines[at].find("Individual run statistics") == std::string::npos) ++at;
    if (at >= lines.size()) return false;
    values.clear();
    for (++at; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        // Blank lines and others too short to reach the value column are passed over.
        if (line.size() < 6) continue;
        int error = 0;
        const double v = ParseNumber(line.c_str() + 6, &error);
        if (error) return false;
        values.push_back(v);
    }
    return true;
}

// Leading blanks go too: "  1   2 " becomes "1 2". Tabs are kept.
std::string FoldRangeText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
