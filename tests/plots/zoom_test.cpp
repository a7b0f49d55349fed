// The range commands of the plot view: zoom, scroll, zoom box, drag, same X
// scales, restored limits, normalizing and the choice of the current curve.
#include "plots/ui/zoom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "expr/compiled.h"
#include "tests/plots/stored_plot.h"

namespace {

using twtest::Ramp;
using twtest::StoredPlot;

// The span is stored signed as high - low, so a reversed axis from 100 to 0 gets a span of -100.
// The low end, high end and span describe one range and have to change together, which is why the
// tests set them through this helper.
void SetRange(PlotCurve& c, int axis, double low, double high, bool linear = true) {
    c.RangeLow[axis] = low;
    c.RangeHigh[axis] = high;
    c.RangeSpan[axis] = high - low;
    c.AxisLinear[axis] = linear ? 1 : 0;
}

// A compile error is reported with the expression text but does not stop the test, because EXPECT
// carries on. The caller receives the expression either way and moves it into a curve's Expr.
std::unique_ptr<CompiledExpression> Compiled(const char* text) {
    auto expr = std::make_unique<CompiledExpression>();
    EXPECT_EQ(CompileExpressionTextOutsideRun(expr.get(), text, nullptr), 0) << text;
    return expr;
}

// A zoom keeps the middle of the range and halves or doubles its width. For 0 to 100 the middle is
// 50 and the new half width is 25, giving 25 to 75, and zooming out from there gives 0 to 100
// again.
TEST(PlotZoom, InAndOutOnTheEnabledAxesOfTheGroup) {
    StoredPlot plot(3);
    plot.curve(1).IsDigital = 1;
    plot.curve(2).PlotNumber = 2;  // another group
    for (int i = 0; i < 3; ++i) {
        SetRange(plot.curve(i), kAxisX, 0, 100);
        SetRange(plot.curve(i), kAxisY, -10, 10);
    }
    ScaleSwitches switches;
    // The result lists the indices of the changed curves. The digital curve 1 is among them
    // because its X range moved, even though its Y range did not.
    EXPECT_EQ(ZoomPlotGroup(plot.doc, 0, true, switches), (std::vector<int>{0, 1}));
    EXPECT_EQ(plot.curve(0).RangeLow[kAxisX], 25);
    EXPECT_EQ(plot.curve(0).RangeHigh[kAxisX], 75);
    EXPECT_EQ(plot.curve(0).RangeLow[kAxisY], -5);
    EXPECT_EQ(plot.curve(1).RangeHigh[kAxisX], 75);
    EXPECT_EQ(plot.curve(1).RangeLow[kAxisY], -10);  // a digital Y stays
    EXPECT_EQ(plot.curve(2).RangeHigh[kAxisX], 100);
    ZoomPlotGroup(plot.doc, 0, false, switches);
    EXPECT_EQ(plot.curve(0).RangeLow[kAxisX], 0);
    EXPECT_EQ(plot.curve(0).RangeHigh[kAxisX], 100);
    // Only the enabled axis changes.
    switches.Axis[kAxisX] = false;
    // Both axes are back at their starting ranges here, so Y goes from -10..10 to -5..5 while X
    // has to stay at 0..100.
    ZoomPlotGroup(plot.doc, 0, true, switches);
    EXPECT_EQ(plot.curve(0).RangeHigh[kAxisX], 100);
    EXPECT_EQ(plot.curve(0).RangeHigh[kAxisY], 5);
}

// A refused range must leave both ends as they were, not just the offending one. The cases cover
// the sign rule of log axes, the largest magnitude and the smallest one.
TEST(PlotZoom, RefusedRangesLeaveTheCurve) {
    struct Case {
        double low, high;
        bool linear;
        bool zoomIn;
    } cases[] = {
        {1, 10, false, false},        // zooming out would cross zero on a log axis
        {-4e49, 6e49, true, false},   // an end beyond 1e50
        {-2e-50, 2e-50, true, true},  // ends of magnitude 1e-50
    };
    for (const Case& c : cases) {
        StoredPlot plot;
        SetRange(plot.curve(), kAxisX, c.low, c.high, c.linear);
        // Y has a harmless range of 0 to 1 that could be zoomed by itself, so finding it unchanged
        // below shows that X is handled first and that its refusal skips Y.
        SetRange(plot.curve(), kAxisY, 0, 1);
        EXPECT_TRUE(ZoomPlotGroup(plot.doc, 0, c.zoomIn, ScaleSwitches{}).empty()) << c.low;
        EXPECT_EQ(plot.curve().RangeLow[kAxisX], c.low);
        EXPECT_EQ(plot.curve().RangeHigh[kAxisX], c.high);
        EXPECT_EQ(plot.curve().RangeHigh[kAxisY], 1) << "the refused X ends the curve's changes";
    }
    // Zero is a valid end on a linear axis but not on a log one, where it has no logarithm.
    EXPECT_TRUE(AxisRangeAllowed(0, 5, true));
    EXPECT_FALSE(AxisRangeAllowed(0, 5, false));
}

// A linear axis moves by a tenth of its span, so 0 to 100 moves by 10. A log axis multiplies or
// divides both ends by 10, so 1 to 1000 becomes 10 to 10000 and keeps its three decades. Right and
// up raise the values, left and down lower them.
TEST(PlotZoom, ScrollingByATenthOrADecade) {
    struct Case {
        int command;
        bool linear;
        double low, high, newLow, newHigh;
    } cases[] = {
        {kCmdScrollRight, false, 1, 1000, 10, 10000}, {kCmdScrollLeft, false, 1, 1000, 0.1, 100},
        {kCmdScrollLeft, true, 0, 100, -10, 90},      {kCmdScrollRight, true, 0, 100, 10, 110},
        {kCmdScrollUp, true, 0, 100, 10, 110},        {kCmdScrollDown, false, 10, 1000, 1, 100},
    };
    for (const Case& c : cases) {
        StoredPlot plot;
        // Left and right act on X, up and down on Y, so the axis to prepare and to check follows
        // from the command.
        const int axis = c.command == kCmdScrollLeft || c.command == kCmdScrollRight ? kAxisX : kAxisY;
        SetRange(plot.curve(), axis, c.low, c.high, c.linear);
        EXPECT_EQ(ScrollPlotGroup(plot.doc, 0, c.command, ScaleSwitches{}).size(), 1u);
        // The tolerance is relative to the new high end, which is positive in each case, because
        // scaling by a decade need not be exact in binary.
        EXPECT_NEAR(plot.curve().RangeLow[axis], c.newLow, 1e-9 * c.newHigh) << c.command;
        EXPECT_NEAR(plot.curve().RangeHigh[axis], c.newHigh, 1e-9 * c.newHigh) << c.command;
    }
    // A disabled axis does not move.
    StoredPlot plot;
    SetRange(plot.curve(), kAxisX, 0, 100);
    ScaleSwitches off;
    off.Axis[kAxisX] = false;
    EXPECT_TRUE(ScrollPlotGroup(plot.doc, 0, kCmdScrollRight, off).empty());
    EXPECT_EQ(plot.curve().RangeLow[kAxisX], 0);
}

TEST(PlotZoom, BoxAndDragKeepDirectionAndPositiveLogEnds) {
    StoredPlot plot;
    SetRange(plot.curve(), kAxisX, 100, 0);  // a reversed X axis stays reversed
    SetRange(plot.curve(), kAxisY, 1, 1000, false);
    CornerValues box;
    box.First[kAxisX] = 20;
    box.Second[kAxisX] = 60;
    box.First[kAxisY] = 100;
    box.Second[kAxisY] = 10;
    // The corners may come in either order. X takes 20 and 60 but stays reversed, so its low end
    // becomes 60, while the ascending Y axis sorts 100 and 10 into 10 to 100.
    EXPECT_EQ(ZoomGroupToValues(plot.doc, 0, {box}, ScaleSwitches{}).size(), 1u);
    EXPECT_EQ(plot.curve().RangeLow[kAxisX], 60);
    EXPECT_EQ(plot.curve().RangeHigh[kAxisX], 20);
    EXPECT_EQ(plot.curve().RangeLow[kAxisY], 10);
    EXPECT_EQ(plot.curve().RangeHigh[kAxisY], 100);
    // A box without height changes nothing on an analog curve.
    box.Second[kAxisY] = 100;
    EXPECT_TRUE(ZoomGroupToValues(plot.doc, 0, {box}, ScaleSwitches{}).empty());

    CornerValues drag;
    drag.First[kAxisX] = 30;
    drag.Second[kAxisX] = 40;
    drag.First[kAxisY] = 20;
    drag.Second[kAxisY] = 40;
    // The value under the pointer follows the drag. Linear X shifts by 30 - 40 = -10, so 60 and 20
    // become 50 and 10. Log Y is scaled by 20 / 40, so 10 and 100 become 5 and 50 and both ends
    // stay positive.
    PanGroupByValues(plot.doc, 0, {drag}, ScaleSwitches{});
    EXPECT_EQ(plot.curve().RangeLow[kAxisX], 50);
    EXPECT_EQ(plot.curve().RangeHigh[kAxisX], 10);
    EXPECT_EQ(plot.curve().RangeLow[kAxisY], 5);
    EXPECT_EQ(plot.curve().RangeHigh[kAxisY], 50);
    drag.First[kAxisY] = 0;  // no factor can be taken: the log axis stays
    PanGroupByValues(plot.doc, 0, {drag}, ScaleSwitches{});
    EXPECT_EQ(plot.curve().RangeLow[kAxisY], 5);
}

TEST(PlotZoom, SameXScalesAndRestoredLimits) {
    StoredPlot plot(3);
    plot.curve(1).PlotNumber = 2;
    plot.curve(2).PlotNumber = 3;
    // The first two expressions differ only in spacing and count as the same X, while the third is
    // a different expression. Each curve sits in its own group, so the zoom below reaches curve 0
    // alone.
    plot.curve(0).Expr[kAxisX] = Compiled("2+3");
    plot.curve(1).Expr[kAxisX] = Compiled("2 + 3");
    plot.curve(2).Expr[kAxisX] = Compiled("2*3");
    for (int i = 0; i < 3; ++i) {
        SetRange(plot.curve(i), kAxisX, 0, 100);
        // These are the limits RestoreLimitScales brings back. Without them the restored high end
        // could not be 100 again.
        plot.curve(i).PrevRangeHigh[kAxisX] = 100;
    }
    ZoomPlotGroup(plot.doc, 0, true, ScaleSwitches{});
    // Curve 0 is the source and is not listed. Curve 1 takes over its 25 to 75, and curve 2 keeps
    // 0 to 100.
    EXPECT_EQ(AlignXScales(plot.doc, 0), std::vector<int>{1});
    EXPECT_EQ(plot.curve(1).RangeLow[kAxisX], 25);
    EXPECT_EQ(plot.curve(2).RangeLow[kAxisX], 0);

    EXPECT_TRUE(RestoreLimitScales(plot.doc));
    EXPECT_EQ(plot.curve(0).RangeLow[kAxisX], 0);
    EXPECT_EQ(plot.curve(1).RangeHigh[kAxisX], 100);
    // The ranges already equal the stored limits, so a second call has nothing to change and says
    // so.
    EXPECT_FALSE(RestoreLimitScales(plot.doc));
}

TEST(PlotNormalize, AtMaximumDividesAndTheSameCommandRestores) {
    StoredPlot plot;
    plot.AddRun(Ramp(5, 10), {1, 4, 2, -2, 3});
    DocumentCursorPlacer placer(plot.doc);
    plot.doc.MoveCursor(0, 0, 2);
    const std::vector<double> xs = Ramp(5, 10);
    auto values = [&] {
        std::vector<double> v;
        for (int i = 0; i < 5; ++i) v.push_back(plot.Y(i));
        return v;
    };
    ASSERT_TRUE(NormalizeByCommand(plot.doc, placer, kCmdNormalizeAtMaximum));
    // The divisor is the maximum, 4. Exact comparison works because dividing these small integers
    // by a power of two leaves no rounding error.
    EXPECT_EQ(values(), (std::vector<double>{0.25, 1, 0.5, -0.5, 0.75}));
    EXPECT_EQ(plot.curve().DataMax[kAxisY], 1);
    EXPECT_EQ(plot.curve().CursorY[0], 0.5);  // the readout shows the new value
    // Normalizing at the cursor first restores, then divides by the cursor's Y.
    ASSERT_TRUE(NormalizeByCommand(plot.doc, placer, kCmdNormalizeAtCursor));
    EXPECT_EQ(values(), (std::vector<double>{0.5, 2, 1, -1, 1.5}));
    // Dividing the normalized column by its own cursor value 0.5 would have given the same numbers
    // as above. Only this restore tells the two apart: it must return to 1, 4, 2 and not to 0.25,
    // 1, 0.5.
    ASSERT_TRUE(NormalizeByCommand(plot.doc, placer, kCmdNormalizeAtCursor));
    EXPECT_EQ(values(), (std::vector<double>{1, 4, 2, -2, 3}));
    // A factor of 0 marks a curve that is not normalized.
    EXPECT_EQ(plot.curve().NormalizeFactor, 0);
    // The shared column of the analysis variable is never written.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plot.doc.GetValue(kSharedColumn, i), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plot.doc.GetValue(plot.curve().DataColumn[kSlotX], i), xs[i]);
}

TEST(PlotNormalize, DecibelsSubtractAndDigitalOrZeroChangeNothing) {
    StoredPlot plot;
    plot.AddRun(Ramp(3), {-3, 6, 0});
    // The DB function in the expression selects subtraction. The samples stay those given to
    // AddRun: their maximum is 6, so -3 becomes -9 and 0 becomes -6.
    plot.curve().Expr[kAxisY] = Compiled("DB(2)");
    DocumentCursorPlacer placer(plot.doc);
    ASSERT_TRUE(NormalizeByCommand(plot.doc, placer, kCmdNormalizeAtMaximum));
    EXPECT_EQ(plot.Y(0), -9);
    EXPECT_EQ(plot.Y(2), -6);
    NormalizeByCommand(plot.doc, placer, kCmdNormalizeAtMaximum);

    StoredPlot zero;
    zero.AddRun(Ramp(3), {0, 0, 0});
    DocumentCursorPlacer zeroPlacer(zero.doc);
    // A maximum of 0 cannot serve as a divisor, so the command reports failure and leaves the
    // curve marked as not normalized.
    EXPECT_FALSE(NormalizeByCommand(zero.doc, zeroPlacer, kCmdNormalizeAtMaximum));
    EXPECT_EQ(zero.curve().NormalizeFactor, 0);
    StoredPlot digital;
    digital.AddRun(Ramp(3), {3, 3, 0});
    digital.curve().IsDigital = 1;
    DocumentCursorPlacer digitalPlacer(digital.doc);
    EXPECT_FALSE(NormalizeByCommand(digital.doc, digitalPlacer, kCmdNormalizeAtMaximum));
    EXPECT_EQ(digital.Y(0), 3);
}

TEST(PlotCurrentCurve, TabAndShiftTabWrap) {
    StoredPlot plot(3);
    plot.doc.CurrentCurve = 2;
    // The function only computes an index and does not move CurrentCurve, so the next call starts
    // from 2 again. With three curves, forward from 2 wraps to 0 and back from 0 wraps to 2.
    EXPECT_EQ(NeighbourCurve(plot.doc, true), 0);
    EXPECT_EQ(NeighbourCurve(plot.doc, false), 1);
    plot.doc.CurrentCurve = 0;
    EXPECT_EQ(NeighbourCurve(plot.doc, false), 2);
    StoredPlot none(0);
    // Without curves there is no neighbour, and -1 says so.
    EXPECT_EQ(NeighbourCurve(none.doc, true), -1);
}

}  // namespace
