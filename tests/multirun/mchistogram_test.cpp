// The Monte Carlo histogram: its range, bins and vertical axis, and the
// summary file of the window's Statistics command read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multirun/ui/mchistogram.h"

namespace {

// Feeds small hand-made samples to the binning code, with range ends given as texts or left
// automatic, and compares bars, counts and the texts written back into the range. The range is
// both input and output, so tests that check those texts hold it in a variable. The default format
// "3" prints three decimals, so the expected strings read like "11.000".
FormatSpec Format(const char* text = "3") {
    FormatSpec f;
    ParseFormatSpec(&f, text);
    return f;
}

// Evenly spaced values with both ends included; count must be at least 2, since the step divides
// by count - 1.
std::vector<double> Spread(int count, double low, double high) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(low + (high - low) * i / (count - 1));
    return v;
}

// Turning autoRange off makes the texts count; the numeric low and high keep their defaults unless
// a test sets them.
HistogramRange Typed(const char* spacing, const char* low, const char* high) {
    HistogramRange r;
    r.autoRange = false;
    r.spacingText = spacing;
    r.lowText = low;
    r.highText = high;
    return r;
}

struct BinCase {
    const char* name;
    std::vector<double> values;
    HistogramRange range;
    int bars;
    double spacing;
    // One entry longer than bars: the last is the extra slot above the top bar.
    std::vector<int> counts;
    // Leaves the extra slot out: in the first case five values are counted, but only the 1 + 1 + 2
    // in the bars give 4 of 7.
    double percentDisplayed;
};

TEST(McHistogram, TypedRangesAndTheirBins) {
    const BinCase cases[] = {
        // Values from 9 to 9.03 fall into the extra slot, above 9.03 into none.
        {"spacing kept though n x spacing falls short", {0.5, 3.2, 6, 8.99, 9.02, 9.5, 10}, Typed("3", "0", "10"), 3, 3,
         {1, 1, 2, 1}, 4 * 100.0 / 7},
        {"spacing 0 gives 11 bins", {0, 11}, Typed("0", "0", "11"), 11, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 50},
        {"negative spacing gives 11 bins", {5}, Typed("-2", "0", "11"), 11, 1, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
         100},
        {"reversed ends are swapped", {0.5, 2}, Typed("1", "4", "0"), 4, 1, {1, 0, 1, 0, 0}, 100},
        {"equal ends: high is low + 1", {2}, Typed("0.5", "2", "2"), 2, 0.5, {1, 0, 0}, 100},
    };
    for (const BinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the table is const and the call may rewrite the range's texts.
        HistogramRange range = c.range;
        const HistogramBins bins = ComputeHistogramBins(c.values, range, Format());
        EXPECT_EQ(bins.bars, c.bars);
        EXPECT_DOUBLE_EQ(bins.spacing, c.spacing);
        EXPECT_EQ(bins.counts, c.counts);
        EXPECT_NEAR(bins.percentDisplayed, c.percentDisplayed, 1e-9);
    }
    // More than 1000 bins: 1000, and the spacing text rewritten.
    HistogramRange fine = Typed("1u", "0", "1");
    // A spacing of 1u over 0 to 1 would need a million bins; the cap makes it 1/1000.
    const HistogramBins bins = ComputeHistogramBins({0.5}, fine, Format());
    EXPECT_EQ(bins.bars, 1000);
    EXPECT_DOUBLE_EQ(bins.spacing, 0.001);
    EXPECT_EQ(fine.spacingText, FormatHistogramValue(Format(), 0.001));
}

TEST(McHistogram, AutomaticRangeAxisAndPercentages) {
    HistogramRange range;
    const std::vector<double> values = Spread(101, 0.2, 9.7);
    const HistogramBins bins = ComputeHistogramBins(values, range, Format());
    // Eleven nice divisions over the values, texts written from them.
    EXPECT_EQ(bins.bars, 11);
    EXPECT_DOUBLE_EQ(bins.low, 0);
    EXPECT_DOUBLE_EQ(bins.spacing, 1);
    EXPECT_EQ(range.lowText, "0.000");
    EXPECT_EQ(range.highText, "11.000");
    EXPECT_EQ(range.spacingText, "1.000");
    int total = 0;
    for (int c : bins.counts) total += c;
    EXPECT_EQ(total, 101);
    EXPECT_DOUBLE_EQ(bins.percentDisplayed, 100);

    // One value: the axis top is 110 percent in divisions of 22.
    HistogramRange one;
    const HistogramBins single = ComputeHistogramBins({4}, one, Format());
    EXPECT_DOUBLE_EQ(single.axisTop, 1.1);
    EXPECT_EQ(single.divisionPercent, 22);
    EXPECT_EQ(HistogramPercentText(1, 1), "100");
    EXPECT_EQ(HistogramPercentText(1, 3), "33.3");

    // A typed end equal to the one drawn (letter case aside) keeps its exact value.
    HistogramRange typed = Typed("0", "", "");
    typed.low = 1.0 / 3;
    // The text holds only 0.333, so the exact comparison below fails if the low end is parsed from
    // it instead of taken from the number.
    typed.lowText = FormatHistogramValue(Format(), typed.low);
    typed.high = 10;
    typed.highText = "10";
    const HistogramBins exact = ComputeHistogramBins({1, 2}, typed, Format());
    EXPECT_EQ(exact.low, 1.0 / 3);
}

TEST(McHistogram, SummaryFileReadsBack) {
    const std::vector<double> values = {1, 2, 3};
    const std::string text = FormatMonteCarloSummaryFile("title\n", "V(OUT)", values, Format());
    EXPECT_EQ(text.rfind("title\n", 0), 0u);
    // The deviation divides by n, not n - 1: sqrt(2/3) = 0.816497, where the sample formula would
    // give 1.
    EXPECT_NE(text.find(" V(OUT)\n Low=1.000 Mean=2.000 High=3.000 Standard Deviation=816.497m\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n 3    3.000\n"), std::string::npos) << text;
    std::string label;
    std::vector<double> read;
    ASSERT_TRUE(ParseMonteCarloSummaryFile(text, label, read));
    EXPECT_EQ(label, "V(OUT)");
    // Exact equality holds because whole numbers lose nothing when written with three decimals.
    EXPECT_EQ(read, values);
    EXPECT_FALSE(ParseMonteCarloSummaryFile("no summary\n", label, read));
}

}  // namespace
