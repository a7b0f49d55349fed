// Performance functions: the text form and its reading back, and each
// function measured on small curves whose answers are worked out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "multirun/ui/perfdiagram.h"
#include "multirun/perfunc.h"
#include "platform/image.h"

namespace {

// Feeds the performance functions small curves whose answers can be worked out by hand, then
// checks the text form of a function call and the sample picture drawn for each function. Curve
// gives point i the X value i, so indexes and X values agree unless a constant replaces x
// afterwards. A PerformanceContext takes a branch and an optional condition; Evaluate returns a
// code and leaves its result in Value, X1, X2, Point1 and Point2. A code of 0 means a value was
// found, while kResultShown is the expected code when there is none.
PerformanceBranch Curve(std::vector<double> y, std::string states = {}) {
    PerformanceBranch b;
    for (size_t i = 0; i < y.size(); ++i) b.x.push_back(static_cast<double>(i));
    b.y = std::move(y);
    b.states = std::move(states);
    return b;
}

// A trapezoid: up from x=1 to x=4, flat to x=6, down to x=9.
const PerformanceBranch kPulse = Curve({0, 0, 1, 2, 3, 3, 3, 2, 1, 0, 0});
// Three peaks (x=3, 7, 11) and two valleys (x=5, 9).
const PerformanceBranch kWave = Curve({0, 0, 1, 2, 1, 0, 1, 3, 1, 0, 1, 2, 1, 0, 0});
// A rise, a fall back to 0, then a rise past the upper level.
const PerformanceBranch kDip = Curve({0, 2, 0, 3});
// x is replaced by 5, 6, 7, so a point's X differs from its index: the level 1 found on the flat
// first segment must come back as 5, not 0.
const PerformanceBranch kFlatStart = [] {
    PerformanceBranch b = Curve({1, 1, 2});
    b.x = {5, 6, 7};
    return b;
}();
// With a single point there is no segment to interpolate on, so only a level equal to its Y of 5
// can be found, at X 3.
const PerformanceBranch kOnePoint = [] {
    PerformanceBranch b = Curve({5});
    b.x = {3};
    return b;
}();
// A digital line: low, rising, high, low, falling, low.
const PerformanceBranch kDigital = Curve({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "00RR1100FF00");

// Admits the points whose X lies in the closed interval from..to. It keeps a reference to the
// branch, so the branch must outlive it and should be the one being measured, since points are
// named by index.
class Holds final : public PerformanceCondition {
public:
    Holds(const PerformanceBranch& b, double from, double to) : b_(b), from_(from), to_(to) {}
    // The answer travels through v as 1 or 0; the return value is a separate code, 0 here for both
    // answers. p must be a valid index of the branch.
    int Evaluate(int p, double& v) override {
        const double x = b_.x[static_cast<size_t>(p)];
        v = x >= from_ && x <= to_ ? 1 : 0;
        return 0;
    }

private:
    const PerformanceBranch& b_;
    double from_, to_;
};

// One table covers analog and digital curves. On kPulse, level 1.5 is crossed halfway between x=2
// and 3 and again between 7 and 8, so the width is 7.5 - 2.5 = 5. On kDip the rise starts at 0.5,
// the first hump of 2 stays below 2.5, and High is met at 2 + 2.5/3. The average of kWave lies
// between 0 and 1, where its rising segments starting at x=1, 5 and 9 are alike, hence the period
// 4.
TEST(PerformanceFunctions, MeasuresKnownCurves) {
    struct Case {
        const char* what;
        const PerformanceBranch* curve;
        int function;
        // For functions that look for an occurrence, the first number is N, counted from 1; the
        // others are the Y levels or X positions, and on a digital X level the state index. Unused
        // places hold 0.
        double args[3];
        int code;
        // Has a meaning only when code is 0; the zeros in the kResultShown rows are not compared.
        double value;
    } const cases[] = {
        {"rise time between levels 1 and 2", &kPulse, kPerfRiseTime, {1, 1, 2}, 0, 1},
        {"fall time from level 2 down to 1", &kPulse, kPerfFallTime, {1, 1, 2}, 0, 1},
        {"a rise measured to the next crossing of High, across a fall", &kDip, kPerfRiseTime, {1, 1, 2.5}, 0,
         2.8333333333333335 - 0.5},
        {"no second rising crossing", &kPulse, kPerfRiseTime, {2, 1, 2}, kResultShown, 0},
        {"highest Y", &kPulse, kPerfHighY, {0, 0, 0}, 0, 3},
        {"X of the first of equal highest points", &kPulse, kPerfHighX, {0, 0, 0}, 0, 4},
        {"lowest Y", &kPulse, kPerfLowY, {0, 0, 0}, 0, 0},
        {"X of the first lowest point", &kPulse, kPerfLowX, {0, 0, 0}, 0, 0},
        {"first crossing of Y 1.5", &kPulse, kPerfXLevel, {1, 1.5, 0}, 0, 2.5},
        {"second crossing of Y 1.5", &kPulse, kPerfXLevel, {2, 1.5, 0}, 0, 7.5},
        {"no third crossing", &kPulse, kPerfXLevel, {3, 1.5, 0}, kResultShown, 0},
        {"Y at X 2.5", &kPulse, kPerfYLevel, {1, 2.5, 0}, 0, 1.5},
        {"width at level 1.5", &kPulse, kPerfWidth, {1, 1.5, 0}, 0, 5},
        {"X delta between Y 1 and Y 2", &kPulse, kPerfXDelta, {1, 1, 2}, 0, 1},
        {"Y delta between X 2 and X 5", &kPulse, kPerfYDelta, {1, 2, 5}, 0, 2},
        {"X range of the part between Y 1 and 2", &kPulse, kPerfXRange, {1, 1, 2}, 0, 1},
        {"Y range between X 2 and 5", &kPulse, kPerfYRange, {1, 2, 5}, 0, 2},
        {"X range whose levels the curve never reaches", &kPulse, kPerfXRange, {1, 10, 20}, kResultShown, 0},
        {"slope at X 2.5", &kPulse, kPerfSlope, {1, 2.5, 0}, 0, 1},
        {"slope at the branch's last point", &kPulse, kPerfSlope, {1, 10, 0}, kResultShown, 0},
        {"a plateau is no peak: the highest value stands in", &kPulse, kPerfPeakY, {1, 0, 0}, 0, 3},
        {"no second peak on the plateau", &kPulse, kPerfPeakY, {2, 0, 0}, kResultShown, 0},
        {"first peak", &kWave, kPerfPeakY, {1, 0, 0}, 0, 2},
        {"X of the second peak", &kWave, kPerfPeakX, {2, 0, 0}, 0, 7},
        {"third peak, two points before the end", &kWave, kPerfPeakY, {3, 0, 0}, 0, 2},
        {"no fourth peak", &kWave, kPerfPeakY, {4, 0, 0}, kResultShown, 0},
        {"X of the second valley", &kWave, kPerfValleyX, {2, 0, 0}, 0, 9},
        {"first valley", &kWave, kPerfValleyY, {1, 0, 0}, 0, 0},
        {"first peak to valley", &kWave, kPerfPeakValley, {1, 0, 0}, 0, 2},
        {"second peak to valley", &kWave, kPerfPeakValley, {2, 0, 0}, 0, 3},
        {"period through the average", &kWave, kPerfPeriod, {1, 0, 0}, 0, 4},
        {"frequency", &kWave, kPerfFrequency, {1, 0, 0}, 0, 0.25},
        {"a flat segment at the level gives its first X", &kFlatStart, kPerfXLevel, {1, 1, 0}, 0, 5},
        {"a one-point branch at its own level", &kOnePoint, kPerfXLevel, {1, 5, 0}, 0, 3},
        {"a one-point branch at another level", &kOnePoint, kPerfXLevel, {1, 4, 0}, kResultShown, 0},
        {"negative N finds nothing", &kPulse, kPerfXLevel, {-1, 1.5, 0}, kResultShown, 0},
        {"digital rise: the time spent in R", &kDigital, kPerfRiseTime, {1, 0, 0}, 0, 2},
        {"digital fall: the time spent in F", &kDigital, kPerfFallTime, {1, 0, 0}, 0, 2},
        {"digital width: state 1 until state 0", &kDigital, kPerfWidth, {1, 0, 0}, 0, 2},
        {"digital X level of state 1 (index 3)", &kDigital, kPerfXLevel, {1, 3, 0}, 0, 4},
        {"Y delta on a digital curve", &kDigital, kPerfYDelta, {1, 1, 2}, kResultShown, 0},
        {"Y range on a digital curve", &kDigital, kPerfYRange, {1, 1, 2}, kResultShown, 0},
    };
    for (const Case& c : cases) {
        // A new context for each row keeps the result of one function from passing for that of the
        // next.
        PerformanceContext context(*c.curve, nullptr);
        EXPECT_EQ(context.Evaluate(c.function, c.args), c.code) << c.what;
        if (c.code == 0) {
            EXPECT_NEAR(context.Value, c.value, 1e-12) << c.what;
        }
    }
}

// Checks what Evaluate leaves behind besides Value, how a condition changes which point wins, the
// phase margin with its second curve, and the interpolation helpers.
TEST(PerformanceFunctions, ResultPointsAndConditions) {
    // A rise time names both crossings.
    PerformanceContext rise(kPulse, nullptr);
    // Both levels fall exactly on samples of kPulse (Y 1 at index 2, Y 2 at index 3), so points
    // and X values are the same numbers.
    const double riseArgs[3] = {1, 1, 2};
    ASSERT_EQ(rise.Evaluate(kPerfRiseTime, riseArgs), 0);
    EXPECT_EQ(rise.Point1, 2);
    EXPECT_EQ(rise.Point2, 3);
    EXPECT_DOUBLE_EQ(rise.X1, 2);
    EXPECT_DOUBLE_EQ(rise.X2, 3);

    // A condition keeps points out: the first peak after X 6 is the tallest.
    Holds late(kWave, 6, 100);
    PerformanceContext peak(kWave, &late);
    // Asks for the first occurrence; the later calls in this test reuse it.
    const double first[3] = {1, 0, 0};
    ASSERT_EQ(peak.Evaluate(kPerfPeakY, first), 0);
    EXPECT_DOUBLE_EQ(peak.Value, 3);
    Holds early(kWave, 0, 5);
    PerformanceContext high(kWave, &early);
    // Limited to X 0..5, the highest point left is the 2 at x=3; the 3 at x=7 is kept out.
    ASSERT_EQ(high.Evaluate(kPerfHighY, first), 0);
    EXPECT_DOUBLE_EQ(high.Value, 2);

    // Phase margin: how far the phase where the gain crosses 0 dB stays above
    // -180, whichever turn the phase was unwrapped to.
    PerformanceBranch gain = Curve({20, 10, 0, -10});
    // The margin is the phase plus 180, brought into the range above -180 up to and including 180
    // by whole turns. For example 225 + 180 = 405, less 360 gives 45, and -495 + 180 = -315, plus
    // 360 gives 45 as well.
    const struct {
        double phaseAtCrossing, margin;
    } margins[] = {{-135, 45}, {225, 45}, {-495, 45}, {-225, -45}, {135, -45}, {-90, 90}, {0, 180}, {-180, 0}};
    for (const auto& m : margins) {
        // The gain is exactly 0 at x=2, so the third phase sample is read without interpolation
        // and the neighbouring samples don't affect the margin.
        PerformanceBranch phase = Curve({-90, -120, m.phaseAtCrossing, -170});
        PerformanceContext pm(gain, nullptr);
        pm.SetGainPhase(&gain, &phase);
        ASSERT_EQ(pm.Evaluate(kPerfPhaseMargin, first), 0);
        EXPECT_DOUBLE_EQ(pm.Value, m.margin) << m.phaseAtCrossing;
        EXPECT_DOUBLE_EQ(pm.X1, 2);
    }
    // The same gain curve without SetGainPhase has no phase to read, so no margin results.
    PerformanceContext none(gain, nullptr);
    EXPECT_EQ(none.Evaluate(kPerfPhaseMargin, first), kResultShown);

    // Log axes interpolate in decades.
    EXPECT_NEAR(InterpolateXAtLevel(0, 10, 1000, -1, 1, true, false), 100, 1e-9);
    // On linear axes level 4 is halfway from 0 to 8, giving X halfway from 0 to 2. The logarithmic
    // call above takes the halfway point between 10 and 1000 in decades, 100 instead of 505.
    EXPECT_DOUBLE_EQ(InterpolateXAtLevel(4, 0, 2, 0, 8, false, false), 1);
    EXPECT_DOUBLE_EQ(InterpolateYAtLevel(1, 0, 2, 0, 8, false, false), 4);
}

// The default record supplies the pieces seen in the first expectation: "?" for the expression,
// condition 1 and arguments 1, 1, 2.
TEST(PerformanceFunctions, TextFormAndNames) {
    PerformanceSpec spec;
    EXPECT_EQ(FormatPerformanceText(spec), "Rise_Time(?,1,1,1,2)");
    // Each record carries three arguments, but the text holds just those its function uses: none
    // for High_Y, N alone for Peak_X, and not even the condition for Phase_Margin. An empty
    // condition is written as 1.
    struct Case {
        int function;
        const char* expression;
        const char* condition;
        double args[3];
        const char* text;
    } const cases[] = {
        {kPerfHighY, "V(OUT)", "1", {1, 1, 2}, "High_Y(V(OUT),1)"},
        {kPerfPeakX, "V(OUT)", "1", {1, 1, 2}, "Peak_X(V(OUT),1,1)"},
        {kPerfPhaseMargin, "DB(V(OUT))", "1", {1, 1, 2}, "Phase_Margin(DB(V(OUT)))"},
        {kPerfLowX, "V(1)", "", {1, 1, 2}, "Low_X(V(1),1)"},
        {kPerfXDelta, "V(2)", "T>1u", {2, 0.1, 12345.678901}, "X_Delta(V(2),T>1u,2,0.1,12345.679)"},
    };
    for (const Case& c : cases) {
        PerformanceSpec s;
        s.Function = c.function;
        s.Expression = c.expression;
        s.SetCondition(c.condition);
        for (int k = 0; k < 3; ++k) s.Args[k] = c.args[k];
        const std::string text = FormatPerformanceText(s);
        EXPECT_EQ(text, c.text);
        // The text reads back to the same function, expression and arguments.
        PerformanceSpec back;
        std::string error;
        ASSERT_TRUE(ParsePerformanceText(text, back, &error)) << text << ": " << error;
        // Texts are compared rather than numbers because writing rounds: 12345.678901 becomes
        // 12345.679, and that shorter value is what is read back.
        EXPECT_EQ(FormatPerformanceText(back), text);
    }

    // Case doesn't matter and "valley" stands for Valley_Y, but the beginning of a name is not
    // enough in general: "Rise" is not taken for Rise_Time.
    EXPECT_EQ(FindPerformanceFunction("valley"), kPerfValleyY);
    EXPECT_EQ(FindPerformanceFunction("PEAK_X"), kPerfPeakX);
    EXPECT_EQ(FindPerformanceFunction("Rise"), -1);

    // Left-out arguments take the function's defaults.
    PerformanceSpec read;
    // Blanks around the name and the expression are dropped, the expression keeps its case, and
    // the error pointer may be null. The filled-in text reads as condition 1, N 1 and level 2.
    ASSERT_TRUE(ParsePerformanceText(" width( v(out) ) ", read, nullptr));
    EXPECT_EQ(FormatPerformanceText(read), "Width(v(out),1,1,2)");

    // In turn: an unknown name, one argument too many, a missing closing parenthesis, an argument
    // that is no number, no function at all, an empty expression, and control characters in the
    // condition.
    for (const char* bad : {"Foo(v(1))", "Rise_Time(v(1),1,1,2,3,4)", "Rise_Time(v(1)", "Rise_Time(v(1),1,x?,2)",
                            "v(1)", "High_Y(,1)", "High_Y(v(1),a\tb\nc)"}) {
        std::string error;
        PerformanceSpec untouched;
        // A marker to show that a failed parse leaves the caller's record as it was.
        untouched.Expression = "kept";
        EXPECT_FALSE(ParsePerformanceText(bad, untouched, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(untouched.Expression, "kept") << bad;
    }
    // A condition longer than the record is cut, not written past it.
    PerformanceSpec longer;
    longer.SetCondition(std::string(80, 'A'));
    EXPECT_EQ(std::string(longer.Condition).size(), static_cast<size_t>(kPerformanceConditionSize - 1));
}


// The chooser's picture of each function: which samples of the pulse it
// draws and which labels it writes (a record with an empty label draws its
// lines only; Period and Frequency draw the pulse twice).
TEST(PerformanceDiagram, ViewsAndLabelsOfTheFunctions) {
    const struct {
        int function;
        // Sample numbers are inclusive. One pulse is samples 0 to 50; drawn twice it makes 102
        // samples, so the last is 101.
        int first, last;
        // Compared as a whole list, so the order of drawing and repeated labels count: "Phase" is
        // expected twice for the phase margin.
        std::vector<std::string> labels;
    } cases[] = {
        {kPerfRiseTime, 0, 24, {"Low", "High", "DX"}},
        {kPerfFallTime, 17, 50, {"High", "Low", "DX"}},
        {kPerfPeakY, 0, 50, {"N=1", "N=2", "N=3"}},
        {kPerfPeriod, 0, 101, {"Period", "N"}},
        {kPerfFrequency, 0, 101, {"Period", "F=1/Period", "N"}},
        {kPerfXDelta, 0, 16, {"X Delta", "Y High", "Y Low"}},
        {kPerfSlope, 0, 24, {"Y1", "Y2", "X1", "X2", "X Value", "Slope=(Y2-Y1)/(X2-X1)"}},
        {kPerfPhaseMargin, 0, 50, {"OdB", "Phase", "Gain", "Phase", "Phase Margin = Phase - 180"}},
    };
    for (const auto& c : cases) {
        platform::Image image(240, 200);
        // The background is sampled before anything is drawn; afterwards this pixel may be
        // covered.
        const platform::Color white = image.PixelAt(120, 100);
        PerformanceDiagramPicture picture;
        {
            // The surface lives only in this block, so it is destroyed before the image's pixels
            // are counted.
            std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(image);
            picture = DrawPerformanceDiagram(*surface, {0, 0, 240, 200}, c.function);
        }
        EXPECT_EQ(picture.firstSample, c.first) << c.function;
        EXPECT_EQ(picture.lastSample, c.last) << c.function;
        EXPECT_EQ(picture.labels, c.labels) << c.function;
        int marked = 0;
        // The outermost pixels are skipped, so a frame along the image's edge can't satisfy the
        // count by itself.
        for (int y = 1; y < 199; ++y)
            for (int x = 1; x < 239; ++x) marked += image.PixelAt(x, y) != white;
        EXPECT_GT(marked, 200) << c.function;
    }
    EXPECT_STREQ(PerformanceDiagramCaption(kPerfRiseTime), "Finds DX from Y=LOW to Y=HIGH");
    EXPECT_STREQ(PerformanceDiagramCaption(kPerfXRange), "Finds MAX X - MIN X from Y=YLOW to Y=YHIGH");
    EXPECT_STREQ(PerformanceDiagramCaption(kPerfPhaseMargin), "Finds PH(Y) WHERE DB(Y)=0");
}

}  // namespace
