// The run-set arithmetic and the source operations of the derived windows,
// over run states laid out by hand.
#include <gtest/gtest.h>

#include "document/cfanalysis.h"
#include "plots/curve.h"
#include "plots/g2ddoc.h"
#include "plots/runsets.h"

namespace {

using namespace plots;

// A run state of `runs` runs: panels with the given case counts (0: off),
// every run's record holding its temperature and panel values in the order
// the runs are made (temperatures outermost, panel 0 outermost).
struct RunsFixture {
    AnalysisKindSettings settings;
    RunLog log;
    PlotRunState state;

    // The state holds the addresses of the two members beside it, so a fixture has to be used
    // where it was built: a copy's state would still point at the first one's log and settings.
    RunsFixture() {
        state.settings = &settings;
        state.runningKind = 0;
        state.runs = &log;
    }
    // Counts go to panels 0, 1, 2 and so on. Panels past the end of the list keep what an earlier
    // call gave them, and stepping is switched on even if every count is 0. A call without the
    // second argument also puts simultaneous back to false, so a test that sets that flag by hand
    // does so after this call.
    void Panels(std::initializer_list<int> counts, bool simultaneous = false) {
        int i = 0;
        for (int count : counts) {
            state.panels[i].enabled = count > 0;
            state.panels[i].valueCount = count;
            // Each call overwrites the name, so a test that expects a name such as R1 in a text
            // sets it after calling Panels.
            state.panels[i].name = "P" + std::to_string(i);
            ++i;
        }
        state.stepping = true;
        state.simultaneous = simultaneous;
    }
    // Fills `made` runs: temperature case t = run / RunsPerTemperature at
    // 27 + 10 t, panel i at (its case index + 1) x 1000.
    void Make(int made) {
        // Starts from blank records on each call, so a test can go from 24 runs to 22 and find no
        // leftovers. The panels, temperature and Monte Carlo settings must be in place first,
        // because the strides used below are worked out from them.
        log.Records.assign(static_cast<size_t>(made), RunRecord{});
        const int p = RunsPerTemperature(state);
        for (int r = 0; r < made; ++r) {
            RunRecord& record = log.Records[static_cast<size_t>(r)];
            record.Temperature = 27 + 10 * (r / p);
            for (int i = 0; i < kSourcePanelCount; ++i) {
                if (!state.panels[i].enabled) continue;
                // Dividing by the stride counts the steps this panel has made, and the remainder
                // wraps them at its case count. With panels of 3 and 4 cases, run 21 gives 21 / 4
                // % 3 = 2 for panel 0 (value 3000) and 21 / 1 % 4 = 1 for panel 1 (value 2000).
                // The maximum with 1 keeps the remainder from dividing by zero if an enabled panel
                // has no cases.
                const int c = (r / RunStride(state, i)) % std::max(state.panels[i].valueCount, 1);
                record.StepValue[i] = (c + 1) * 1000.0;
                record.StepIndex[i] = c;
            }
        }
        // The count is a field of its own beside the record list, so it has to be brought in line
        // with the list's size by hand.
        log.Count = made;
    }
};

TEST(RunSets, StridesOfNestedAndSimultaneousPanels) {
    struct Case {
        bool simultaneous;
        int stride0, stride1, stride2, perTemperature, loops;
    };
    // Nested, a panel's stride is the product of the case counts inside it: 4 x 5 = 20 for panel
    // 0, 5 for panel 2, 1 for panel 3, and 3 x 4 x 5 = 60 runs per temperature. Stepped together,
    // the panels form a single loop in which each run moves them all, so every stride is 1 and a
    // temperature takes 3 runs.
    for (const Case c : {Case{false, 20, 5, 1, 60, 3}, Case{true, 1, 1, 1, 3, 1}}) {
        RunsFixture f;
        // Panel 1 is off: the three panels that step are 0, 2 and 3.
        f.Panels({3, 0, 4, 5}, c.simultaneous);
        SCOPED_TRACE(c.simultaneous);
        EXPECT_EQ(RunStride(f.state, 0), c.stride0);
        EXPECT_EQ(RunStride(f.state, 2), c.stride1);
        EXPECT_EQ(RunStride(f.state, 3), c.stride2);
        // Index -1 stands one level outside panel 0, so its stride is the whole number of runs of
        // one temperature.
        EXPECT_EQ(RunStride(f.state, -1), c.perTemperature);
        EXPECT_EQ(RunsPerTemperature(f.state), c.perTemperature);
        EXPECT_EQ(SteppingLoopCount(f.state), c.loops);
        EXPECT_EQ(RunStride(f.state, 20), 1);
    }
}

TEST(RunSets, TemperatureCasesCountTheCasesBegun) {
    RunsFixture f;
    f.state.temperatureList = true;
    f.state.monteCarlo = true;
    f.state.monteCarloCases = 3;
    // A case counts as soon as its first run exists: 7 runs at 3 per temperature are two full
    // cases and one begun, hence 3. The first entry spells out std::pair because the type of the
    // list is deduced from it alone.
    for (const auto& [made, cases] : {std::pair{7, 3}, {6, 2}, {1, 1}, {0, 0}}) {
        f.Make(made);
        int per = 0;
        EXPECT_EQ(TemperatureCaseCount(f.state, &per), cases) << made;
        // The runs per temperature come from the settings and not from the log, so they are 3 even
        // when no run has been made.
        EXPECT_EQ(per, 3);
    }
}

TEST(RunSets, RunRangeAlongEachVariable) {
    // Two temperatures by panels of 3 and 4 cases nested: 24 runs.
    RunsFixture f;
    f.state.temperatureList = true;
    f.Panels({3, 4});
    f.Make(24);
    PlotSource source;
    // These are the cases held for the variables that are not being followed. The variable asked
    // for ignores its own held case: along panel 0 the range covers all three of its cases
    // although case 2 is held here.
    source.TemperatureCase = 1;
    source.StepCase[0] = 2;
    source.StepCase[1] = 1;
    struct Case {
        int variable, made, result, first, last, stride;
    };
    // With 12 runs per temperature and strides 4 and 1, the first run is the sum of the held cases
    // times their strides. Along the temperature that is 2 x 4 + 1 = 9, then 9 + 12 = 21. With
    // only 22 runs made, run 23 does not exist, so the range ends at 21 and the result is 1. For
    // the panel that is off the result is still 0, but last lies below first, so a loop over the
    // range makes no pass.
    for (const Case c : {
             Case{kVarTemperature, 24, 0, 9, 21, 12},   // runs 9 and 21: panel 0 case 2, panel 1 case 1
             Case{kVarStepBase, 24, 0, 13, 21, 4},      // temperature 1, panel 1 case 1: 13, 17, 21
             Case{kVarStepBase + 1, 24, 0, 20, 23, 1},  // temperature 1, panel 0 case 2: 20..23
             Case{kVarStepBase + 1, 22, 1, 20, 21, 1},  // the last case unfinished: clipped
             Case{kVarStepBase + 5, 24, 0, 21, 0, 1},   // a panel that is off
         }) {
        f.Make(c.made);
        SCOPED_TRACE(c.variable);
        int first = -1, last = -1, stride = -1;
        EXPECT_EQ(source.GetRunRange(f.state, first, last, stride, c.variable), c.result);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(stride, c.stride);
        // Along panel 0 its value climbs case by case; along the others
        // it stays at its held case 2.
        if (c.result == 0 && c.variable < kVarStepBase + 5) {
            for (int r = first; r <= last; r += stride) {
                // The division is between integers, so runs 13, 17 and 21 give 0, 1 and 2 steps of
                // 1000 above the first value.
                const double expected = c.variable == kVarStepBase ? 1000.0 + (r - first) / 4 * 1000.0 : 3000.0;
                EXPECT_EQ(f.log.Records[static_cast<size_t>(r)].StepValue[0], expected) << r;
            }
        }
    }
}

TEST(RunSets, MonteCarloRunRangeAndBranches) {
    RunsFixture f;
    f.state.temperatureList = true;
    f.state.monteCarlo = true;
    f.state.monteCarloCases = 5;
    // Five cases at each of three temperatures: case 2 is found in runs 2, 7 and 12, and
    // temperature case 1 takes up runs 5 to 9.
    f.Make(15);
    PlotSource source;
    source.XVariable = kVarTemperature;
    source.MonteCarloCase = 2;
    int first = 0, last = 0, stride = 0;
    EXPECT_EQ(source.GetRunRange(f.state, first, last, stride, kVarTemperature), 0);
    EXPECT_EQ(std::tuple(first, last, stride), std::tuple(2, 12, 5));
    source.TemperatureCase = 1;
    EXPECT_EQ(source.GetRunRange(f.state, first, last, stride, kVarCase), 0);
    EXPECT_EQ(std::tuple(first, last, stride), std::tuple(5, 9, 1));

    // The odd starting value shows that the code is left untouched when no variable is set to
    // AllCases; the count is then 1, for the single branch.
    int code = 77;
    EXPECT_EQ(source.GetBranchVariable(f.state, code), 1);
    EXPECT_EQ(code, 77);
    source.MonteCarloCase = AllCases;
    EXPECT_EQ(source.GetBranchVariable(f.state, code), 5);
    EXPECT_EQ(code, kVarCase);
}

// Unlike the temperature count, which includes a case just begun, branches of a panel count whole
// cases only. Each case of panel 0 takes 4 runs, so 7 runs give 7 / 4 = 1 branch and 12 runs give
// 3.
TEST(RunSets, BranchesOfAPanelCountFinishedCases) {
    RunsFixture f;
    f.Panels({3, 4});
    f.Make(7);  // panel 0 has one whole case and one begun
    PlotSource source;
    source.XVariable = kVarStepBase + 1;
    source.StepCase[0] = AllCases;
    int code = -1;
    EXPECT_EQ(source.GetBranchVariable(f.state, code), 1);
    EXPECT_EQ(code, kVarStepBase);
    f.Make(12);
    EXPECT_EQ(source.GetBranchVariable(f.state, code), 3);
}

TEST(RunSets, ValueRanges) {
    RunsFixture f;
    f.Panels({3});
    f.Make(3);
    // List stepping: the values used need not be sorted.
    f.log.Records[0].StepValue[0] = 5;
    f.log.Records[1].StepValue[0] = 1;
    f.log.Records[2].StepValue[0] = 9;
    double low = -1, high = -1;
    // With no analysis running, the range is the smallest and largest value found in the records,
    // here 1 and 9 out of 5, 1, 9.
    RunVariableRange(f.state, kVarStepBase, low, high, nullptr);
    EXPECT_EQ(std::pair(low, high), std::pair(1.0, 9.0));
    // While running, the records cannot yet tell the range, so the panel's own limits are used.
    // They come back in the order given, 10 then 2, so a caller must not take low to be the
    // smaller one.
    f.state.running = true;
    f.state.panels[0].from = 10;
    f.state.panels[0].to = 2;
    RunVariableRange(f.state, kVarStepBase, low, high, nullptr);
    EXPECT_EQ(std::pair(low, high), std::pair(10.0, 2.0));
    // Panels stepped together are expected to give 1 to 3, in step with the panel's three cases,
    // and no longer its limits of 10 and 2.
    f.state.simultaneous = true;
    RunVariableRange(f.state, kVarStepBase, low, high, nullptr);
    EXPECT_EQ(std::pair(low, high), std::pair(1.0, 3.0));

    PlotCurve curve;
    curve.DataMin[kAxisX] = 0;
    curve.DataMax[kAxisX] = 5e-3;
    RunVariableRange(f.state, kVarSourceX, low, high, &curve);
    EXPECT_EQ(std::pair(low, high), std::pair(0.0, 5e-3));
    // Without a curve there is no source range to report, and both outputs keep the values the
    // caller put in them.
    low = high = 42;
    RunVariableRange(f.state, kVarSourceX, low, high, nullptr);
    EXPECT_EQ(std::pair(low, high), std::pair(42.0, 42.0));
}

TEST(RunSets, DefaultVariablesAndAvailability) {
    RunsFixture f;
    EXPECT_EQ(DefaultXVariable(f.state), kVarNone);
    // Panel 0 is off, so the first stepping panel is 1 and the second is 2. Once they step
    // together there is no second independent variable, and the second default falls back to the
    // first one. A temperature list takes precedence over any panel.
    f.Panels({0, 2, 3});
    EXPECT_EQ(DefaultXVariable(f.state), kVarStepBase + 1);
    EXPECT_EQ(DefaultSecondVariable(f.state), kVarStepBase + 2);
    f.state.simultaneous = true;
    EXPECT_EQ(DefaultSecondVariable(f.state), kVarStepBase + 1);
    f.state.temperatureList = true;
    EXPECT_EQ(DefaultXVariable(f.state), kVarTemperature);
    EXPECT_FALSE(IsVariableUnavailable(f.state, kVarTemperature));
    EXPECT_FALSE(IsVariableUnavailable(f.state, kVarSourceX));
    // No Monte Carlo run is set up and panel 0 is off, so neither can serve as a variable. Panel 2
    // stays available even though the panels step together.
    EXPECT_TRUE(IsVariableUnavailable(f.state, kVarCase));
    EXPECT_TRUE(IsVariableUnavailable(f.state, kVarStepBase));
    EXPECT_FALSE(IsVariableUnavailable(f.state, kVarStepBase + 2));
    EXPECT_EQ(MultiRunCurveCount(f.state), 0);  // no analysis document
}

TEST(RunSets, SourceCurveFoundByTheFirstArgumentOfACall) {
    std::vector<PlotCurve> curves(3);
    curves[0].ExprText[kAxisY] = "V(2)";
    curves[1].ExprText[kAxisY] = "v(out)";
    curves[2].ExprText[kAxisY] = "db(v(2))";
    struct Case {
        int kind;
        const char* text;
        int found;
    };
    // A performance expression is searched for calls, and the whole first argument must equal a
    // curve's Y text. Letter case does not matter, but blanks do. DB(v(2)) therefore finds curve 2
    // and not the V(2) of curve 0, and with two calls the first match wins. An FFT expression is
    // compared as a whole, so V(OUT)+1 finds nothing.
    for (const Case c : {
             Case{kSourcePerformance, "Rise_Time(V(OUT),1,1,.1,.9)", 1},
             Case{kSourcePerformance, "Rise_Time(v(out),1,1,.1,.9)", 1},
             Case{kSourcePerformance, "Peak_X(DB(v(2)),1,1)", 2},
             Case{kSourcePerformance, "Peak_X(  v ( out ),1,1)", -1},
             Case{kSourcePerformance, "Peak_X(DB(v(3)),1,1)", -1},  // V(3) is not a first argument after DB(
             Case{kSourcePerformance, "2*High_Y(V(2)[1],1)", -1},
             Case{kSourcePerformance, "High_Y(V(2),1)-Low_Y(v(out),1)", 0},
             Case{kSourcePerformance, "", -1},
             Case{kSourceFFT, "DB(V(2))", 2},
             Case{kSourceFFT, "v(out)", 1},
             Case{kSourceFFT, "V(OUT)+1", -1},
         }) {
        PlotSource source;
        source.SourceKind = c.kind;
        source.Expression = c.text;
        EXPECT_EQ(source.FindSourceCurve(curves), c.found) << c.text;
    }
    // Without the DB curve the DB call's argument names nothing and the scan
    // goes on after it, where no call follows.
    curves.pop_back();
    PlotSource source;
    source.SourceKind = kSourcePerformance;
    source.Expression = "Peak_X(DB(v(2)),1,1)";
    EXPECT_EQ(source.FindSourceCurve(curves), -1);
}

TEST(RunSets, AxisTexts) {
    RunsFixture f;
    f.Panels({2});
    f.state.panels[0].name = "R1";
    PlotSource source;
    source.SourceKind = kSourceFFT;
    source.Expression = "V(IN)";
    struct Case {
        int kind;
        const char* y;
    };
    for (const Case c : {Case{kFFTPlotMagnitude, "Harm(V(IN))"}, Case{kFFTPlotDecibels, "DB(Harm(V(IN)))"},
                         Case{kFFTPlotPhase, "PH(FFT(V(IN)))"}, Case{kFFTPlotReal, "RE(FFTS(V(IN)))"},
                         Case{kFFTPlotImaginary, "IM(FFTS(V(IN)))"}, Case{1661, ""}}) {
        source.FFTPlotKind = c.kind;
        // The old text proves that an unknown plot kind clears the Y text and does not leave the
        // previous one standing.
        std::string x, y = "old";
        source.GetAxisTexts(f.state, &x, &y);
        EXPECT_EQ(x, "F");
        EXPECT_EQ(y, c.y);
    }
    source.SourceKind = kSourcePerformance;
    source.Expression = "Peak_Y(V(OUT),1,1)";
    for (const auto& [code, x] : {std::pair{kVarTemperature, "Temperature"}, {kVarCase, "Case"},
                                  {kVarStepBase, "R1"}, {kVarNone, ""}}) {
        source.XVariable = code;
        std::string xText = "old", yText;
        source.GetAxisTexts(f.state, &xText, &yText);
        EXPECT_EQ(xText, x);
        EXPECT_EQ(yText, "Peak_Y(V(OUT),1,1)");
    }
    // In a distortion run this variable takes a fixed text and not a panel's name. A null pointer
    // for the Y text is allowed when only X is wanted.
    f.state.runningKind = kDistortionAnalysisKind;
    source.XVariable = kVarStepBase + 20;
    std::string xText;
    source.GetAxisTexts(f.state, &xText, nullptr);
    EXPECT_EQ(xText, "Input Source Amplitude");
}

TEST(RunSets, ResetOfAnFFTSourceTakesACurveOverTime) {
    CG2DDoc document;
    RunsFixture f;
    f.state.analysisDocument = &document;
    PlotSource source;
    source.SourceKind = kSourceFFT;
    source.Expression = "old";
    source.FFTPlotKind = kFFTPlotPhase;
    // An FFT source ignores the default text it is handed. The document has no curves yet, so the
    // expression ends up empty, while the plot kind returns to magnitude and the source kind is
    // kept.
    source.Reset(f.state, "Rise_Time(V(1),1,1,.1,.9)");
    EXPECT_EQ(source.Expression, "");
    EXPECT_EQ(source.FFTPlotKind, kFFTPlotMagnitude);
    EXPECT_EQ(source.SourceKind, kSourceFFT);

    document.Curves.resize(3);
    document.Curves[0].ExprText[kAxisX] = "F";
    document.Curves[0].ExprText[kAxisY] = "V(1)";
    // The X text marks a curve over time in either letter case. The current curve is preferred if
    // it is one, which is why curve 2 is chosen below although curve 1 comes before it.
    document.Curves[1].ExprText[kAxisX] = "t";
    document.Curves[1].ExprText[kAxisY] = "V(IN)";
    document.Curves[2].ExprText[kAxisX] = "T";
    document.Curves[2].ExprText[kAxisY] = "V(OUT)";
    document.CurrentCurve = 0;  // not over time: the first curve over time
    source.Reset(f.state, "");
    EXPECT_EQ(source.Expression, "V(IN)");
    document.CurrentCurve = 2;
    source.Reset(f.state, "");
    EXPECT_EQ(source.Expression, "V(OUT)");

    // A performance source takes the default text and variables.
    f.Panels({3});
    PlotSource performance;
    performance.SourceKind = kSourcePerformance;
    // A reset also drops the choice of all cases and holds case 0 again.
    performance.StepCase[0] = AllCases;
    performance.Reset(f.state, "Rise_Time(V(OUT),1,1,.1,.9)");
    EXPECT_EQ(performance.Expression, "Rise_Time(V(OUT),1,1,.1,.9)");
    EXPECT_EQ(performance.XVariable, kVarStepBase);
    EXPECT_EQ(performance.StepCase[0], 0);
}

TEST(RunSets, CaseCaptions) {
    RunsFixture f;
    f.state.temperatureList = true;
    f.Panels({3});
    f.state.panels[0].name = "R1";
    f.Make(9);  // temperatures 27, 37, 47 by R1 1000, 2000, 3000
    PlotSource source;
    source.SourceKind = kSourcePerformance;
    source.XVariable = kVarStepBase;
    source.TemperatureCase = AllCases;
    // With the flag true the caption spans all branches, 27..47; with it false it names the value
    // of the one branch asked for. The X variable R1 is left out in both. The value_or text turns
    // a missing caption into a readable failure.
    EXPECT_EQ(FormatCaseCaption(f.state, source, true, 0).value_or("null"), " Temperature = 27..47");
    EXPECT_EQ(FormatCaseCaption(f.state, source, false, 1).value_or("null"), " Temperature = 37");
    source.XVariable = kVarTemperature;
    source.StepCase[0] = 1;
    EXPECT_EQ(FormatCaseCaption(f.state, source, true, 0).value_or("null"), " R1 = 2000");
    // Only the X variable varies: nothing to tell.
    f.state.stepping = false;
    f.state.panels[0].enabled = false;
    EXPECT_EQ(FormatCaseCaption(f.state, source, true, 0), std::nullopt);
    // A 3D window omits its second variable too.
    f.Panels({3});
    f.state.panels[0].name = "R1";
    source.SourceKind = kSource3D;
    source.ZVariable = kVarStepBase;
    EXPECT_EQ(FormatCaseCaption(f.state, source, true, 0), std::nullopt);

    // No caption leaves the title as it is. Otherwise only " :" is put between the two, since a
    // caption brings its own leading blank.
    std::string title = "Rise_Time(V(OUT),1,1,.1,.9)";
    AppendCaseCaption(title, std::nullopt);
    AppendCaseCaption(title, std::string(" R1 = 1k"));
    EXPECT_EQ(title, "Rise_Time(V(OUT),1,1,.1,.9) : R1 = 1k");
}

TEST(RunSets, SetRunVariableCopiesTheHeldValues) {
    RunsFixture f;
    f.state.temperatureList = true;
    f.Panels({3, 2});
    f.Make(12);
    PlotSource source;
    source.TemperatureCase = 1;
    source.StepCase[0] = AllCases;
    source.StepCase[1] = 1;
    RunRecord record;
    // The source is changed as well as the record: its held case for the variable goes from
    // AllCases to 2, so a caller that still needs AllCases must put it back. The values are those
    // of run 1 x 6 + 2 x 2 + 1 = 11.
    SetRunVariable(f.state, source, 2, kVarStepBase, record);
    EXPECT_EQ(source.StepCase[0], 2);
    EXPECT_EQ(record.Temperature, 37);
    EXPECT_EQ(record.StepValue[0], 3000);
    EXPECT_EQ(record.StepIndex[0], 2);
    EXPECT_EQ(record.StepValue[1], 2000);
}

}  // namespace
