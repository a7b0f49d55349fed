// 3D surfaces: the grid built from stepped runs checked against closed forms
// (an RC step over time and R1, the half-level time ln 2 R C over R1 and C1),
// the bracketing rules on hand-made runs, the projection by formula, the
// drawing as recorded on an off-screen surface, and the circuit file's
// section read and written again.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/sectionfile.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "multirun/g3ddoc.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "multirun/ui/g3ddraw.h"
#include "plots/curvefunctions.h"
#include "plots/runsets.h"
#include "shell/drawcontext.h"
#include "shell/ui/colortable.h"
#include "tests/multirun/g3dsurface.h"
#include "tests/multirun/recordingsurface.h"
#include "tests/multirun/steppedrunfixture.h"
#include "tests/plots/runfixture.h"
#include "tests/support/tempdir.h"

namespace {

using namespace multirun;
using twtest::SteppedRuns;

// The pulse rises in 1 ns and stays high for 1 s, far beyond the 5 ms run, so V(OUT) follows 1 -
// exp(-t / RC) for the whole run. With C1 at 1 uF, tau is R1 * 1e-6: 1 ms at 1K, 3 ms at 3K.
const char* const kRcStep =
    "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 10U 5M 0 10U\n.PRINT TRAN V(OUT)\n.END\n";

class Surface3D : public twtest::SteppedRunTest {
protected:
    Surface3D() : SteppedRunTest("tw_g3d") {}
};

TEST_F(Surface3D, WaveformOverTimeAndResistor) {
    CG2DDoc* plot = RunWithLines("rc.ckt", kRcStep, ".STEP R1 LIST 1K 2K 3K\n");
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 3);
    CG3DDoc g;
    g.WaveformExpression = "V(OUT)";
    // Puts the first stepped part on Z. X is left at its default, which the title at the end of
    // the test shows to be time.
    g.Source.ZVariable = kVarStepBase;
    const PlotRunState state = CurrentPlotRunState();
    ASSERT_EQ(g.PrepareFrom(*plot, state), 0) << FirstShown();
    // 40 patches a side, the default, need 41 grid lines. The steps are 5 ms / 40 = 0.125 ms along
    // X and (3000 - 1000) / 40 = 50 ohms along Z, which gives the second values checked below.
    ASSERT_EQ(g.GridX.size(), 41u);
    ASSERT_EQ(g.GridZ.size(), 41u);
    EXPECT_EQ(g.GridX.front(), 0);
    EXPECT_EQ(g.GridX.back(), 5e-3);
    EXPECT_NEAR(g.GridX[1], 0.125e-3, 1e-15);
    EXPECT_EQ(g.GridZ.front(), 1000);
    EXPECT_EQ(g.GridZ.back(), 3000);
    EXPECT_DOUBLE_EQ(g.GridZ[1], 1050);
    // The surface document has runs of its own, one per grid row, and not the three runs of the
    // analysis it was built from.
    EXPECT_EQ(g.Runs.Count, 41);
    // Rows 0, 20 and 40 lie at 1000, 2000 and 3000 ohms, exactly on the simulated runs. The closed
    // form holds there without the error of mixing two neighbouring runs.
    for (int row : {0, 20, 40}) {
        const double tau = g.GridZ[size_t(row)] * 1e-6;
        for (int c = 0; c <= 40; c += 4)
            EXPECT_NEAR(g.GridY[size_t(row)][size_t(c)], 1 - std::exp(-g.GridX[size_t(c)] / tau), 1e-4)
                << row << " " << c;
    }
    // Halfway between the 1k and 2k runs at 2.5 ms.
    EXPECT_NEAR(g.GridY[10][20], 0.5 * (1 - std::exp(-2.5)) + 0.5 * (1 - std::exp(-1.25)), 1e-4);
    // Points are numbered row by row, 41 to a row, so row 10 and column 20 make point 430. Columns
    // 0, 1 and 2 give X, Y and Z in that order; a column past these reads as 0.
    const int point = 10 * 41 + 20;
    EXPECT_EQ(g.GetValue(0, point), g.GridX[20]);
    EXPECT_EQ(g.GetValue(1, point), g.GridY[10][20]);
    EXPECT_EQ(g.GetValue(2, point), g.GridZ[10]);
    EXPECT_EQ(g.GetValue(3, point), 0);
    EXPECT_EQ(g.DataReady, 1);
    EXPECT_EQ(g.BuildAutoTitle(state, *plot), "V(OUT) vs T vs R1 Value");
}

// An RC step reaches half its level at t = ln 2 * R * C, and that time is the height here. The
// slowest pair, 3K and 3 uF, crosses at about 6.24 ms, which is why this run lasts 10 ms instead
// of 5.
TEST_F(Surface3D, PerformanceOverTwoSteppedParts) {
    CG2DDoc* plot = RunWithLines("rc2.ckt",
                            "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
                            ".TRAN 10U 10M 0 10U\n.PRINT TRAN V(OUT)\n.END\n",
                            ".STEP R1 LIST 1K 2K 3K\n.STEP C1 LIST 1U 2U 3U\n");
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 9);
    CG3DDoc g;
    g.UsesPerformance = 1;
    g.Source.Expression = "X_Level(V(OUT),1,1,0.5)";
    g.Source.XVariable = kVarStepBase;
    g.Source.ZVariable = kVarStepBase + 1;
    // Ten patches over 1K to 3K and 1 uF to 3 uF place grid lines between the simulated values
    // too, at 1.2K or 1.2 uF for example, so most heights come from interpolation.
    g.PatchesX = g.PatchesZ = 10;
    ASSERT_EQ(g.PrepareFrom(*plot, CurrentPlotRunState()), 0) << FirstShown();
    ASSERT_EQ(g.GridY.size(), 11u);
    EXPECT_NEAR(g.GridY[0][0], std::log(2.0) * 1e-3, std::log(2.0) * 1e-3 * 0.005);
    EXPECT_NEAR(g.GridY[10][10], std::log(2.0) * 9e-3, std::log(2.0) * 9e-3 * 0.005);
    for (size_t r = 0; r < 11; ++r)
        for (size_t c = 0; c < 11; ++c) {
            // R * C is linear in each part taken alone, so interpolating along R and then along C
            // loses nothing between runs. At the centre, 2K and 2 uF give ln 2 * 4 ms, about 2.77
            // ms. The 0.5 % margin is left for finding the crossing among stored time points.
            const double expected = std::log(2.0) * g.GridX[c] * g.GridZ[r];
            EXPECT_NEAR(g.GridY[r][c], expected, expected * 0.005) << r << " " << c;
        }

    // A function naming no plotted curve is reported once.
    g.Source.Expression = "X_Level(V(NOWHERE),1,1,0.5)";
    // The same document is prepared again after a success, so its earlier grid must not hide the
    // failure. Nine runs lack the curve, yet one message is shown.
    EXPECT_EQ(g.PrepareFrom(*plot, CurrentPlotRunState()), 15055);
    EXPECT_EQ(shown_.size(), 1u);
}

// ---- bracketing on hand-made runs -------------------------------------------------------------

double Ramp(int run, double x) { return (run + 1) * x; }

TEST(Surface3DRuns, RowsFollowTheirBracketingRuns) {
    // Cases out of order: the rows still run by Z, the top row is the
    // highest run unchanged.
    SteppedRuns runs({3000, 1000, 2000}, Ramp);
    // Ramp gives run 0 the slope 1, run 1 the slope 2 and run 2 the slope 3. Since the slopes do
    // not rise with Z, a row built from the wrong pair of runs shows up in its heights.
    CG3DDoc g;
    // Four patches over 1000 to 3000 put the rows at 1000, 1500, 2000, 2500 and 3000.
    SteppedRuns::Aim(g, 10, 4);
    ASSERT_EQ(g.PrepareFrom(runs.doc, runs.state), 0);
    // Holds run indices sorted by their Z value: 1000 belongs to run 1, 2000 to run 2 and 3000 to
    // run 0.
    EXPECT_EQ(g.RunOrder, (std::vector<int32_t>{1, 2, 0}));
    for (size_t c = 0; c <= 10; ++c) {
        const double x = g.GridX[c];
        EXPECT_DOUBLE_EQ(g.GridY[0][c], Ramp(1, x));
        // Halfway between slopes 2 and 3 the row has slope 2.5.
        EXPECT_DOUBLE_EQ(g.GridY[1][c], 0.5 * Ramp(1, x) + 0.5 * Ramp(2, x));  // z = 1500
        EXPECT_EQ(g.GridY[4][c], Ramp(0, x));
    }
    EXPECT_EQ(g.LimitLow[kG3DY], 0);
    EXPECT_GE(g.LimitHigh[kG3DY], 1);
}

// With a single run there is no second one to bracket a row, and with two of three runs done the
// set is unfinished. In both cases preparing succeeds and gives a grid of full size and real X
// range, with flat heights.
TEST(Surface3DRuns, DegenerateRunSets) {
    struct Case {
        const char* name;
        std::vector<double> zs;
        int done;
    };
    for (const Case& k : {Case{"one run", {1000}, 1}, Case{"incomplete", {1000, 2000, 3000}, 2}}) {
        SCOPED_TRACE(k.name);
        SteppedRuns runs(k.zs, Ramp, 11, 1.0, k.done);
        CG3DDoc g;
        SteppedRuns::Aim(g, 6, 6);
        ASSERT_EQ(g.PrepareFrom(runs.doc, runs.state), 0);
        ASSERT_EQ(g.GridX.size(), 7u);
        EXPECT_EQ(g.GridX.back(), 1.0);
        EXPECT_EQ(g.GridZ.front(), 1000);
        // Ramp is above zero wherever x is, so zeros throughout show that no run's data entered
        // the grid.
        for (const auto& row : g.GridY)
            for (double v : row) EXPECT_EQ(v, 0);
    }
}

TEST(Surface3DRuns, LogHeightsCountZeroAsMinusFifty) {
    SteppedRuns runs({1000, 2000}, [](int run, double) { return run == 0 ? 0.0 : 100.0; });
    // A logarithmic Y axis on the plotted curve makes the surface interpolate heights in decades.
    // A height of 0 has no logarithm and counts as 1e-50.
    runs.doc.Curves[0].AxisLinear[kAxisY] = 0;
    CG3DDoc g;
    SteppedRuns::Aim(g, 2, 2);
    ASSERT_EQ(g.PrepareFrom(runs.doc, runs.state), 0);
    // Halfway in decades between -50 and 2.
    EXPECT_NEAR(std::log10(g.GridY[1][0]), -24, 1e-9);
    // The top row is the upper run taken as it is. An exact 100 shows that it made no round trip
    // through the logarithm.
    EXPECT_EQ(g.GridY[2][0], 100);
}

TEST(Surface3DRuns, RunOrderOfMonteCarloAndPerformance) {
    SteppedRuns runs({1, 2, 3, 4}, Ramp);
    PlotRunState state = runs.state;
    state.stepping = false;
    state.monteCarlo = true;
    const double temperatures[] = {85, 27, 50, 27};
    // Two runs share 27 degrees, so the sorted order also has to settle a tie.
    for (int i = 0; i < 4; ++i) runs.doc.Runs.Records[size_t(i)].Temperature = temperatures[i];
    CG3DDoc g;
    g.Source.ZVariable = kVarTemperature;
    // With the last argument false the runs keep the order they were made in, although their
    // temperatures are not ascending.
    g.BuildRunOrder(state, 0, 3, 1, -1, false);
    EXPECT_EQ(g.RunOrder, (std::vector<int32_t>{0, 1, 2, 3}));
    // With the last argument true the runs are sorted by temperature: 27, 27, 50, 85. The two
    // equal ones keep their run order, 1 before 3.
    g.BuildRunOrder(state, 0, 3, 1, -1, true);
    EXPECT_EQ(g.RunOrder, (std::vector<int32_t>{1, 3, 2, 0}));
}

TEST(Surface3DRuns, CurveChoiceAndTitles) {
    SteppedRuns runs({1000, 2000}, Ramp);
    runs.doc.Curves.emplace_back().ExprText[kAxisY] = "V(IN)";
    runs.doc.Curves.emplace_back().ExprText[kAxisY] = "I(R1)";
    struct Case {
        const char* asked;
        const char* taken;
    };
    // The asked name is first looked up regardless of case, and the prefix match runs when that
    // fails. V(OX) shares "V(O" with V(OUT) but just "V(" with V(IN), so the longer match wins. Q
    // shares no leading character with a curve and falls back to V(OUT).
    for (const Case& k : {Case{"v(in)", "V(IN)"}, Case{"V(OX)", "V(OUT)"}, Case{"I(R2)", "I(R1)"}, Case{"Q", "V(OUT)"}}) {
        CG3DDoc g;
        g.WaveformExpression = k.asked;
        if (g.FindPlottedCurve(runs.doc) < 0) g.MatchCurveByPrefix(runs.doc);
        // A name found by the lookup keeps the spelling it was typed in; a prefix match replaces
        // it by the curve's own text.
        EXPECT_EQ(g.WaveformExpression, strcasecmp(k.asked, k.taken) == 0 ? k.asked : k.taken) << k.asked;
    }
    CG3DDoc g;
    g.WaveformExpression = "V(OUT)";
    g.Source.XVariable = kVarSourceX;
    g.Source.ZVariable = kVarStepBase;
    // A stepped part without a name is titled "Unknown".
    runs.state.panels[0].name.clear();
    // The expected text has 22 characters and the cut is made at 23, so a title that runs on past
    // "Unknown" fails the comparison.
    EXPECT_EQ(g.BuildAutoTitle(runs.state, runs.doc).substr(0, 23), "V(OUT) vs T vs Unknown");
}

// ---- number rules ------------------------------------------------------------------------------

TEST(Surface3DRules, AnglesPatchesWeightsAndTables) {
    struct Angle {
        double dx, dy;
        int degrees;
    };
    // Angles are measured on the screen, where y grows downwards: an edge going up has dy = -1 and
    // reads as 90 degrees. An edge of no length has no direction and gives 0.
    for (const Angle& a : {Angle{1, 0, 0}, Angle{0, -1, 90}, Angle{-1, 0, 180}, Angle{0, 1, 270}, Angle{1, -1, 45},
                           Angle{-1, 1, 225}, Angle{0, 0, 0}})
        EXPECT_EQ(EdgeAngle(a.dx, a.dy), a.degrees) << a.dx << "," << a.dy;

    // Whole turns are taken off or added until the angle lies in 0 to 360, both ends included. A
    // positive multiple such as 720 ends at 360, while -360 ends at 0.
    EXPECT_EQ(NormalizeAngle(355 + 10).value(), 5);
    EXPECT_EQ(NormalizeAngle(-10).value(), 350);
    // At 1e300 a single turn is far below the precision of a double, so taking off 360 at a time
    // would make no progress. Just the bound is checked, as the exact remainder has no meaning
    // here.
    EXPECT_LE(NormalizeAngle(1e300).value(), 360);
    EXPECT_EQ(NormalizeAngle(360).value(), 360);
    EXPECT_EQ(NormalizeAngle(720).value(), 360);
    EXPECT_EQ(NormalizeAngle(-360).value(), 0);
    // An angle that is not finite has no equivalent within a turn, so the caller gets an empty
    // result and must choose a value itself.
    EXPECT_FALSE(NormalizeAngle(NAN).has_value());
    EXPECT_FALSE(NormalizeAngle(INFINITY).has_value());
    // The patch count is held between 2 and 1000. The argument may lie outside the int range, as
    // 2e9 times a small factor would, so the bounds apply before it is used as a size.
    EXPECT_EQ(ClampPatches(0), 2);
    EXPECT_EQ(ClampPatches(-7), 2);
    EXPECT_EQ(ClampPatches(2e9), 1000);
    EXPECT_EQ(ClampPatches(40), 40);

    // Equal bracket ends would divide by zero; the weight is 1 instead. The last argument chooses
    // linear or logarithmic spacing: 10 is halfway from 1 to 100 in decades.
    EXPECT_EQ(BracketWeight(5, 3, 3, true), 1);
    EXPECT_DOUBLE_EQ(BracketWeight(1500, 1000, 2000, true), 0.5);
    EXPECT_DOUBLE_EQ(BracketWeight(10, 1, 100, false), 0.5);
    // Zero is given the floor of -50, and a negative value is taken by its magnitude, so -100
    // gives 2 like 100 does.
    EXPECT_EQ(SafeLog10(0), -50);
    EXPECT_DOUBLE_EQ(SafeLog10(-100), 2);

    const double xs[] = {1, 2, 4}, ys[] = {10, 20, 40};
    const double down[] = {4, 2, 1}, downY[] = {40, 20, 10};
    double y = 0;
    // The 2 after the arrays is the index of the last entry, not the number of entries. The result
    // is the index of the entry where the bracketing interval starts: 3 lies between entries 1 and
    // 2 of the rising table, but between entries 0 and 1 of the falling one. Both give 30.
    EXPECT_EQ(InterpolateTable(&y, 3, false, xs, ys, 2, 0, 0), 1);
    EXPECT_DOUBLE_EQ(y, 30);
    EXPECT_EQ(InterpolateTable(&y, 3, false, down, downY, 2, 0, 0), 0);
    EXPECT_DOUBLE_EQ(y, 30);
    InterpolateTable(&y, 2, false, xs, ys, 2, 0, 1);  // log X: 2 is halfway from 1 to 4
    EXPECT_DOUBLE_EQ(y, 20);
    InterpolateTable(&y, 9, false, xs, ys, 2, 0, 0);  // beyond the table: its last value
    EXPECT_EQ(y, 40);
    EXPECT_EQ(InterpolateTable(&y, 2, true, xs, ys, 2, 0, 0), 1);  // a step takes the next point on equality
    EXPECT_EQ(y, 20);
    // Two entries at the same X leave an interval of no width. The mean of their values, 3, is
    // taken instead of dividing by zero.
    const double same[] = {1, 1}, pair[] = {2, 4};
    InterpolateTable(&y, 1, false, same, pair, 1, 0, 0);
    EXPECT_EQ(y, 3);
}

// ---- projection and drawing --------------------------------------------------------------------

// A document holding a grid of `n` x `n` patches with heights y(x, z) over
// [0, 1] x [0, 1], ready to draw.
void FillSurface(CG3DDoc& g, int n, const std::function<double(double, double)>& y) {
    g.PatchesX = g.PatchesZ = n;
    g.GridX.resize(size_t(n) + 1);
    g.GridZ.resize(size_t(n) + 1);
    g.GridY.assign(size_t(n) + 1, std::vector<double>(size_t(n) + 1));
    double low = 1e300, high = -1e300;
    // The coordinates have to be complete before the heights are filled in, since y is called with
    // values read from both arrays.
    for (int i = 0; i <= n; ++i) g.GridX[size_t(i)] = g.GridZ[size_t(i)] = double(i) / n;
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c) {
            const double v = y(g.GridX[size_t(c)], g.GridZ[size_t(r)]);
            g.GridY[size_t(r)][size_t(c)] = v;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // A flat surface gets a height range of 1 above its level, so scaling has an extent to divide
    // by and the patches count as lowest.
    if (low == high) high = low + 1;
    // One screen position per grid point, sized here because no PrepareFrom call sets the document
    // up.
    g.ScreenPoints.assign(size_t(n) + 1, std::vector<platform::Point>(size_t(n) + 1));
    for (int a = 0; a < 3; ++a) {
        g.LimitLow[a] = g.AxisLow[a] = 0;
        g.LimitHigh[a] = g.AxisHigh[a] = 1;
        g.AxisLinear[a] = 1;
        g.Divisions[a] = 5;
    }
    // Replaces the 0 to 1 range the loop gave to Y, so these two lines must stay after it.
    g.LimitLow[kG3DY] = g.AxisLow[kG3DY] = g.DataMin[kG3DY] = low;
    g.LimitHigh[kG3DY] = g.AxisHigh[kG3DY] = g.DataMax[kG3DY] = high;
    g.Rotation[0] = g.Rotation[1] = 30;
    g.DataReady = 1;
    // With the automatic title off, the fixed text "Surface" stays as it is.
    g.AutoTitle = 0;
    g.Title = "Surface";
}

// No planes, grids or axes: every polygon drawn is a patch.
void PatchesOnly(CG3DDoc& g) { g.AxisBackground = g.Grid = g.Axes = 0; }

// Draws on a surface that records shapes, pens, brushes and texts, so tests can examine what was
// drawn without reading pixels.
class Drawing3D : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette is shared by the process and created once; a later test finds it in place.
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
    }
    // Draws the document on a recording surface of 400 x 300.
    std::unique_ptr<twtest::RecordingSurface> Draw(CG3DDoc& g,
                                                   platform::SurfaceKind kind = platform::SurfaceKind::Image,
                                                   bool monochrome = false) {
        auto s = std::make_unique<twtest::RecordingSurface>(400, 300, kind, monochrome);
        CDrawContext dc(s.get());
        // Drawing also writes to the document: its transform, screen scale and the colouring used
        // are read by tests afterwards. That is why g is taken by reference and is not const.
        G3DPlotter(g, dc, platform::Rect{0, 0, 400, 300}).DrawPlot();
        return s;
    }
};

TEST_F(Drawing3D, PatchColoursByHeight) {
    struct Case {
        int colouring;
        platform::Color lowest;
    };
    for (const Case& k : {Case{kPatchSpectrum, platform::MakeColor(0, 1, 255)},
                          Case{kPatchGray, platform::MakeColor(135, 135, 135)}}) {
        CG3DDoc g;
        // A height of 0.5 throughout makes FillSurface set the range to 0.5 to 1.5, which puts the
        // 16 patches at the bottom of the colour scale.
        FillSurface(g, 4, [](double, double) { return 0.5; });
        g.PatchColor = k.colouring;
        PatchesOnly(g);
        const auto s = Draw(g);
        const std::vector<platform::Color> fills = s->FillColors();
        ASSERT_EQ(fills.size(), 16u);
        for (platform::Color c : fills) EXPECT_EQ(c, k.lowest) << k.colouring;
    }
    // The level scale: 0 at the highest heights, 1021 at the lowest.
    EXPECT_EQ(PatchLevelColor(kPatchSpectrum, 0).value(), platform::MakeColor(255, 0, 0));
    EXPECT_EQ(PatchLevelColor(kPatchSpectrum, 1021).value(), platform::MakeColor(0, 1, 255));
    // Levels beyond the end of a colouring's scale have no colour, and neither has level 0 of the
    // clear colouring.
    EXPECT_FALSE(PatchLevelColor(kPatchSpectrum, 1275).has_value());
    EXPECT_FALSE(PatchLevelColor(kPatchGray, 256).has_value());
    EXPECT_FALSE(PatchLevelColor(kPatchClear, 0).has_value());
}

TEST_F(Drawing3D, HighestPatchIsRed) {
    CG3DDoc g;
    // The last row's first edges stand at the top.
    FillSurface(g, 3, [](double, double z) { return z; });
    PatchesOnly(g);
    const std::vector<platform::Color> fills = Draw(g)->FillColors();
    ASSERT_EQ(fills.size(), 9u);
    std::set<platform::Color> seen(fills.begin(), fills.end());
    // A patch takes its level from the row where it starts. Those heights are 0, 1/3 and 2/3, and
    // 1021 * 1/3 = 340.3 and 1021 * 2/3 = 680.7 are cut to 340 and 680.
    EXPECT_EQ(seen, (std::set<platform::Color>{platform::MakeColor(0, 1, 255), *PatchLevelColor(kPatchSpectrum, 1021 - 340),
                                               *PatchLevelColor(kPatchSpectrum, 1021 - 680)}));
    // Rows at z = 0, 1/3, 2/3: levels 1021, 681, 341 - none at the top. With
    // one more row the top row's patches read as the highest.
    CG3DDoc top;
    // Grid rows at z = 0 and 1/3 have height 0, those at 2/3 and 1 have height 1. The last row of
    // patches therefore starts at the top of the range, at level 0, which is red.
    FillSurface(top, 3, [](double, double z) { return z < 0.5 ? 0.0 : 1.0; });
    PatchesOnly(top);
    const std::vector<platform::Color> topFills = Draw(top)->FillColors();
    EXPECT_NE(std::find(topFills.begin(), topFills.end(), platform::MakeColor(255, 0, 0)), topFills.end());
}

TEST_F(Drawing3D, ClearWithoutIsolinesPaintsNothing) {
    CG3DDoc g;
    FillSurface(g, 4, [](double x, double z) { return x * z; });
    g.PatchColor = kPatchClear;
    g.Isolines = 0;
    g.AxisBackground = g.Grid = g.Axes = 0;
    const auto s = Draw(g);
    EXPECT_TRUE(s->polygons.empty());
    EXPECT_TRUE(s->lines.empty());
    // With outlines each patch is drawn hollow.
    g.Isolines = 1;
    const auto outlined = Draw(g);
    ASSERT_EQ(outlined->polygons.size(), 16u);
    for (const auto& p : outlined->polygons) EXPECT_EQ(p.brush.style, platform::BrushStyle::Null);
}

TEST_F(Drawing3D, MonochromePrinterPrintsGray) {
    for (int colouring : {kPatchSpectrum, kPatchBlue, kPatchRed, kPatchGreen}) {
        CG3DDoc g;
        FillSurface(g, 4, [](double x, double z) { return x + z; });
        g.PatchColor = colouring;
        PatchesOnly(g);
        const auto s = Draw(g, platform::SurfaceKind::Printer, true);
        // The colouring actually drawn is kept apart from the one chosen: on a monochrome printer
        // each of these four falls back to gray.
        ASSERT_EQ(g.DrawnPatchColor, kPatchGray);
        for (platform::Color c : s->FillColors()) {
            EXPECT_EQ(platform::RedOf(c), platform::GreenOf(c));
            EXPECT_EQ(platform::GreenOf(c), platform::BlueOf(c));
        }
    }
}

TEST_F(Drawing3D, ContoursAtFifthsOfTheHeightRange) {
    CG3DDoc g;
    FillSurface(g, 7, [](double x, double z) { return (x + z) / 2; });
    g.Contour = 1;
    const auto s = Draw(g);
    // No planes: the only polygons are the patches.
    EXPECT_EQ(s->polygons.size(), 49u);
    std::set<std::string> labels;
    // Contour labels are padded to six characters, so their length tells them from other texts.
    // The heights run from 0 to 1, which puts the levels 0.2 apart.
    for (const auto& t : s->texts)
        if (t.text.size() == 6 && t.text != "Surface") labels.insert(t.text);
    EXPECT_EQ(labels, (std::set<std::string>{"   0.2", "   0.4", "   0.6", "   0.8", "     1"}));
    EXPECT_FALSE(s->lines.empty());
    // In this view the recorded lines depend on the isoline switch; without it none is left.
    g.Isolines = 0;
    EXPECT_TRUE(Draw(g)->lines.empty());
}

TEST_F(Drawing3D, EdgeOnViewLeavesTheAxisTowardTheViewerUnscaled) {
    CG3DDoc g;
    FillSurface(g, 4, [](double x, double z) { return x * z; });
    g.Rotation[0] = 0;
    g.Rotation[1] = 90;
    // The recording is dropped. The drawing is made for the projection it leaves in the document,
    // which ScaleLayout works from, and it is repeated below once the angles change.
    Draw(g);
    bool scaled[3];
    int companion[3], sign[3];
    EXPECT_EQ(g.ScaleLayout(scaled, companion, sign), 2);
    // Seen from here the X axis points at the viewer and shrinks to a point on the screen, which
    // leaves no length to put a scale on.
    EXPECT_FALSE(scaled[kG3DX]);
    EXPECT_TRUE(scaled[kG3DY]);
    EXPECT_TRUE(scaled[kG3DZ]);
    // The default view scales all three.
    g.Rotation[0] = g.Rotation[1] = 30;
    Draw(g);
    EXPECT_EQ(g.ScaleLayout(scaled, companion, sign), 0);
    EXPECT_TRUE(scaled[0] && scaled[1] && scaled[2]);
}

// Which axis planes lie behind the surface follows from the projection: the
// plane at an axis's low end is behind when that end lies farther from the
// viewer (greater depth) than the high end. Planes in front are drawn after the
// surface, as outlines only: filled, they hid it (seen from the far corner
// after a steep right drag, all three are in front).
TEST_F(Drawing3D, PlanesInFrontOfTheSurfaceLeaveItSeen) {
    struct Case {
        double a, b;
        int inFront;  // planes drawn over the surface
    };
    for (const Case& k : {Case{30, 30, 0}, Case{80, 240, 3}, Case{150, 60, 1}, Case{300, 200, 2}, Case{10, 330, 1},
                          Case{200, 120, 0}}) {
        SCOPED_TRACE(testing::Message() << k.a << ", " << k.b);
        CG3DDoc g;
        FillSurface(g, 4, [](double x, double z) { return x * z; });
        g.Rotation[0] = k.a;
        g.Rotation[1] = k.b;
        const auto s = Draw(g);
        int sides[3];
        g.GetViewSides(sides);
        int front = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double depthTowardHigh = g.Transform[axis][2];
            // An axis seen edge-on would have a depth near zero, and the sign that decides its
            // side would be rounding noise. The angles above are chosen to avoid that.
            ASSERT_GT(std::fabs(depthTowardHigh), 1e-6);
            EXPECT_EQ(sides[axis], depthTowardHigh < 0 ? 1 : 0) << "plane " << axis;
            front += sides[axis] == 0;
        }
        EXPECT_EQ(front, k.inFront);
        // Planes have no outline pen of their own; patches are outlined.
        const auto isPlane = [](const twtest::RecordingSurface::Shape& p) {
            return p.pen.style == platform::PenStyle::Null;
        };
        const auto firstPatch = std::find_if_not(s->polygons.begin(), s->polygons.end(), isPlane);
        ASSERT_NE(firstPatch, s->polygons.end());
        // Planes behind the surface come before the first patch. At 80, 240 none does and three
        // follow the patches; at 30, 30 it is the other way round.
        EXPECT_EQ(std::count_if(s->polygons.begin(), firstPatch, isPlane), 3 - k.inFront);
        int over = 0;
        for (auto p = firstPatch; p != s->polygons.end(); ++p)
            if (isPlane(*p)) {
                ++over;
                EXPECT_EQ(p->brush.style, platform::BrushStyle::Null) << "a plane is painted over the surface";
            }
        EXPECT_EQ(over, k.inFront);
    }
}

TEST_F(Drawing3D, ProjectionByFormulaAndFit) {
    CG3DDoc g;
    FillSurface(g, 4, [](double x, double z) { return x * z; });
    // Without rotation X runs straight across the screen, so the expected positions follow from
    // the size of the area: 360 wide and 230 - 15 = 215 high.
    g.Rotation[0] = g.Rotation[1] = 0;
    g.PlotRect = platform::Rect{20, 15, 380, 230};
    g.PlotWidth = 360;
    // The scale transform is built first and the rotations are applied to it. A screen scale of 1
    // then keeps the fitting step out of the formula.
    g.BuildScaleTransform();
    g.ApplyRotations();
    g.ScreenScale[0] = g.ScreenScale[1] = 1;
    const platform::Point o = g.Project(0, 0, 0);
    for (double x : {0.25, 0.5, 1.0}) {
        // A quarter of the axis is 90 pixels. The margin of 1 allows for rounding to whole pixels.
        const platform::Point p = g.Project(x, 0, 0);
        EXPECT_NEAR(p.x - o.x, 360 * x, 1);
        EXPECT_EQ(g.Project(x, 0.7, 0.3).x, p.x);
        EXPECT_EQ(p.y, o.y);
    }
    // Screen y grows downwards, so a greater height gives a smaller y.
    EXPECT_NEAR(g.Project(0, 1, 0).y - o.y, -215, 1);
    EXPECT_LT(g.Project(0, 0.6, 0).y, g.Project(0, 0.3, 0).y);

    // After drawing, the planes and scales fill the area less its margins.
    g.Rotation[0] = g.Rotation[1] = 30;
    auto s = std::make_unique<twtest::RecordingSurface>(400, 300);
    CDrawContext dc(s.get());
    G3DPlotter plotter(g, dc, platform::Rect{0, 0, 400, 300});
    plotter.DrawPlot();
    const platform::Rect e = plotter.MeasurePlotExtent();
    // The margins above and below are two lines of the plot's font, so that font has to be
    // selected before the line height is measured.
    dc.surface->SetFont(plotter.CreatePlotFont(0));
    const int line = dc.GetLineHeight();
    EXPECT_GE(e.left, 20 - 2);
    EXPECT_LE(e.right, 380 + 2);
    EXPECT_GE(e.top, 2 * line - 2);
    EXPECT_LE(e.bottom, 300 - 2 * line + 2);
    // The bounds above would also hold for a plot shrunk to a dot; this requires the fit to use
    // most of the 360 pixels available.
    EXPECT_GT(e.right - e.left, 300);

    // Degenerate: every height range empty and the area too small; nothing
    // divides by a zero extent.
    CG3DDoc flat;
    FillSurface(flat, 2, [](double, double) { return 0.0; });
    flat.Rotation[0] = 90;
    flat.Rotation[1] = 0;
    flat.Scales = 0;
    // Four pixels are less than the margins alone take up, so no room is left for the plot.
    auto tiny = std::make_unique<twtest::RecordingSurface>(4, 4);
    CDrawContext tinyDc(tiny.get());
    G3DPlotter(flat, tinyDc, platform::Rect{0, 0, 4, 4}).DrawPlot();
    // A division by a zero extent would leave an infinity or a NaN in these values.
    EXPECT_TRUE(std::isfinite(flat.ScreenScale[0]) && std::isfinite(flat.ScreenScale[1]));
    EXPECT_TRUE(std::isfinite(flat.ScreenOffset[0]) && std::isfinite(flat.ScreenOffset[1]));
}

// ---- the circuit file --------------------------------------------------------------------------

std::string WriteSections(AnalysisSettings& settings) {
    twtest::TempDir dir("g3dfile");
    const std::string path = dir.File("a.cir");
    {
        // The inner block ends before the file is opened for reading, so the writer has been
        // closed and its text is complete.
        CircuitFile out;
        if (out.CreateText(path.c_str()) != 0) return "create failed";
        // ReadSection sets the same version, so a section is written and read by the same format
        // rules.
        out.targetVersion = out.version = kFileVersion800;
        SerializeAnalysisWindowSection(out, &settings, kWindow3D);
        out.Close();
    }
    std::string text;
    // Binary mode keeps the line ends as they were written, so two results can be compared byte
    // for byte.
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        fclose(f);
    }
    return text;
}

void ReadSection(const std::string& text, AnalysisSettings& settings) {
    CircuitFile in;
    std::string copy = text;
    in.AttachMemory(copy.data(), long(copy.size()), false);
    in.targetVersion = in.version = kFileVersion800;
    // The section's first line is read before the serializer is called. A failed ASSERT leaves
    // just this helper and not the test, so callers check the number of windows before they use
    // the first one.
    ASSERT_EQ(in.ReadLongLine(), 0);
    ASSERT_EQ(SerializeAnalysisWindowSection(in, &settings, kWindow3D), 0);
}

TEST(Surface3DFile, SectionReadAndWrittenAgainIsTheSame) {
    CG3DDoc g;
    g.Rotation[0] = g.Rotation[1] = 30;
    g.PatchColor = kPatchSpectrum;
    g.WaveformExpression = "V(OUT)";
    g.Source.XVariable = kVarSourceX;
    g.Source.ZVariable = kVarStepBase;
    AnalysisSettings first;
    first.kinds[0].windows.push_back(std::make_unique<AnalysisWindow>());
    g.StoreToWindow(*first.kinds[0].windows[0]);
    const std::string text = WriteSections(first);
    // These checks also rule out a failed write: its short error text would otherwise equal that
    // of a second failure at the end.
    ASSERT_NE(text.find("XRot=30"), std::string::npos) << text;
    ASSERT_NE(text.find("Patches X=40"), std::string::npos);
    ASSERT_NE(text.find("Color=1"), std::string::npos);

    AnalysisSettings read;
    ReadSection(text, read);
    ASSERT_EQ(read.kinds[0].windows.size(), 1u);
    CG3DDoc back;
    back.LoadFromWindow(*read.kinds[0].windows[0]);
    EXPECT_EQ(back.Rotation[0], 30);
    EXPECT_EQ(back.PatchesZ, 40);
    EXPECT_EQ(back.WaveformExpression, "V(OUT)");
    AnalysisSettings again;
    again.kinds[0].windows.push_back(std::make_unique<AnalysisWindow>());
    back.StoreToWindow(*again.kinds[0].windows[0]);
    // Comparing whole texts covers the fields not checked one by one above: a value lost or
    // altered in reading would be written differently.
    EXPECT_EQ(WriteSections(again), text);
}

TEST(Surface3DFile, HostileValuesAreBounded) {
    const std::string text =
        "[Graph 3D]\r\nAnalysis=Transient\r\nPatches X=2000000000\r\nPatches Z=-5\r\nXRot=nan\r\n"
        "YRot=1e400\r\nZRot=-30\r\nColor=99\r\n";
    AnalysisSettings read;
    ReadSection(text, read);
    ASSERT_EQ(read.kinds[0].windows.size(), 1u);
    CG3DDoc g;
    g.LoadFromWindow(*read.kinds[0].windows[0]);
    // A grid holds (X + 1) * (Z + 1) heights, so an unbounded count from the file would ask for an
    // enormous allocation.
    EXPECT_EQ(g.PatchesX, kMaxPatches);
    EXPECT_EQ(g.PatchesZ, kMinPatches);
    // Neither "nan" nor 1e400, which is beyond the range of a double, gives a finite angle, so
    // both rotations are 0. The -30 is finite and is brought into the turn as 330.
    EXPECT_EQ(g.Rotation[0], 0);
    EXPECT_EQ(g.Rotation[1], 0);
    EXPECT_EQ(g.Rotation[2], 330);
    EXPECT_EQ(g.PatchColor, kPatchGreen);
}

}  // namespace
