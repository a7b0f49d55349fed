// The plot curve record: value texts, display copies that share nothing they
// must not, and the curve array's helpers.
#include "plots/curve.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One curve is reused for all the checks, so each setting stays in force until it is changed: Y is
// still logarithmic when the digital checks run, and the plot type must go back to rectangular
// before them.
TEST(PlotCurve, AxisValueTexts) {
    PlotCurve curve;
    curve.AxisLinear[kAxisY] = 0;
    EXPECT_EQ(curve.FormatAxisValue(kAxisY, 1e-50), "-INF");  // what replaces zero on a log axis
    EXPECT_NE(curve.FormatAxisValue(kAxisX, 1e-50), "-INF");
    // Polar and Smith readouts are engineering numbers.
    curve.PlotType = kPlotPolar;
    EXPECT_EQ(curve.FormatAxisValue(kAxisX, 1500), "1.500K");
    curve.PlotType = kPlotRectangular;
    // A digital Y shows its state, not a number.
    curve.IsDigital = 1;
    EXPECT_EQ(curve.FormatAxisValue(kAxisY, 3), "1");
    EXPECT_EQ(curve.FormatAxisValue(kAxisY, 0), "0");
    EXPECT_EQ(curve.FormatAxisValue(kAxisY, -2), "0");
    // A node's state as D(node) gives it: the level under its strength.
    EXPECT_EQ(curve.FormatAxisValue(kAxisY, 3 + 63 * 8), "1");
    EXPECT_EQ(curve.FormatAxisValue(kAxisY, 0 + 63 * 8), "0");
    // The value is level + 8 * strength, so 4 + 63 * 8 = 508 leaves 4 in its low three bits, a
    // level that is neither 0 nor 1 and reads X.
    EXPECT_EQ(curve.FormatAxisValue(kAxisY, 4 + 63 * 8), "X");
}

TEST(PlotCurve, DisplayCopySharesNoExpressionRunsOrState) {
    PlotCurve source;
    source.ExprText[kAxisY] = "V(OUT)";
    source.UnitsText[kAxisY] = "V";
    source.SmithScaleText = "2";
    source.SmithScale = 2;
    source.RangeHigh[kAxisY] = 5;
    source.PointIndex = 41;
    source.Selection.Title = "out";
    // The expression sits in a unique_ptr, so only one curve can own it; the copy has to end up
    // with a null pointer while the source keeps its own.
    source.Expr[kAxisY] = std::make_unique<CompiledExpression>();
    source.RunFirst = {0, 20};
    source.RunLast = {19, 41};
    source.RunTables.resize(2);
    source.RunTables[1].Polyline.push_back({1, 2});

    PlotCurve copy;
    // Text put here beforehand shows that an empty field in the source also overwrites the target,
    // so a reused copy keeps no leftovers.
    copy.ExprText[kAxisX] = "stale";
    copy.CopyFrom(source);
    EXPECT_EQ(copy.ExprText[kAxisY], "V(OUT)");
    EXPECT_EQ(copy.ExprText[kAxisX], "");
    EXPECT_EQ(copy.UnitsText[kAxisY], "V");
    EXPECT_EQ(copy.SmithScaleText, "2");
    EXPECT_EQ(copy.RangeHigh[kAxisY], 5);
    EXPECT_EQ(copy.PointIndex, 41);
    EXPECT_EQ(copy.Selection.Title, "out");
    EXPECT_EQ(copy.Expr[kAxisY], nullptr);
    EXPECT_TRUE(copy.RunFirst.empty());
    EXPECT_TRUE(copy.RunTables.empty());
    EXPECT_EQ(copy.EvalState, nullptr);
    // The source keeps what it owns.
    EXPECT_NE(source.Expr[kAxisY], nullptr);
    EXPECT_EQ(source.RunTables[1].Polyline.size(), 1u);

    // Freeing empties each run's table but keeps the table count, so an index by run number stays
    // valid. Destroy comes last because it wipes the fields that the checks above read.
    source.FreeRunTables();
    EXPECT_EQ(source.RunTables.size(), 2u);
    EXPECT_TRUE(source.RunTables[1].Polyline.empty());
    source.Destroy();
    EXPECT_EQ(source.Expr[kAxisY], nullptr);
    EXPECT_EQ(source.PointIndex, -1);
    EXPECT_EQ(source.ExprText[kAxisY], "");
}

// A rejected text is replaced along with the number, so the two agree afterwards: "-1" becomes "1"
// with scale 1, while "50m" is kept and read as 50 * 0.001 = 0.05.
TEST(PlotCurve, SmithScaleFallsBackToOneUnlessPositive) {
    struct Case {
        const char* text;
        const char* keptText;
        double scale;
    } cases[] = {{"2.5", "2.5", 2.5}, {"50m", "50m", 0.05}, {"-1", "1", 1},
                 {"0", "1", 1},       {"", "1", 1},         {"((", "1", 1}};
    for (const Case& c : cases) {
        PlotCurve curve;
        curve.SmithScaleText = c.text;
        curve.ParseSmithScale();
        EXPECT_EQ(curve.SmithScaleText, c.keptText) << c.text;
        EXPECT_DOUBLE_EQ(curve.SmithScale, c.scale) << c.text;
    }
}

TEST(PlotCurve, ExtremesAndTheCurveArray) {
    PlotCurveArray curves(3);
    curves[0].UseFlags = kCurveDrawn | kCurveListed;
    curves[1].UseFlags = kCurveDrawn;
    curves[2].UseFlags = kCurveListed;  // listed only: after the plotted ones
    EXPECT_EQ(CountPlotted(curves), 2);
    EXPECT_FALSE(CurvesHaveData(curves, 2));
    for (PlotCurve& curve : curves) curve.PointIndex = 7;
    EXPECT_TRUE(CurvesHaveData(curves, 2));
    // A count of zero looks at no curve, so the answer is false although all three now hold index
    // 7.
    EXPECT_FALSE(CurvesHaveData(curves, 0));
    // Only the first two entries are reset; the listed-only curve behind them keeps its 7.
    ResetPointIndices(curves, 2);
    EXPECT_EQ(curves[1].PointIndex, -1);
    EXPECT_EQ(curves[2].PointIndex, 7);

    curves[0].DataMax[kAxisY] = 3;
    curves[0].WindowMin = -3;
    curves[0].ResetRanges();
    EXPECT_EQ(curves[0].DataMax[kAxisY], kNoDataMax);
    EXPECT_EQ(curves[0].DataMin[kAxisX], kNoDataMin);
    EXPECT_EQ(curves[0].WindowMin, kNoDataMin);
    EXPECT_TRUE(curves[0].IsShown());
    // Hidden is not a plain nonzero test: 99 still counts as shown, while 1 hides the curve.
    curves[0].Hidden = 99;
    EXPECT_TRUE(curves[0].IsShown());
    curves[0].Hidden = 1;
    EXPECT_FALSE(curves[0].IsShown());
}

}  // namespace
