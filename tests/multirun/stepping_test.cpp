// Stepping plans: the values of a record from its texts, the checks across
// records and the order of the runs; Monte Carlo draws, the Gaussian table,
// the run summary and the names of failure cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/memory.h"
#include "document/cfanalysis.h"
#include "models/modelstmt.h"
#include "multirun/montecarlo.h"
#include "multirun/stepping.h"

namespace {

// A stepping record owning its texts.
struct Record {
    StepVariable v;
    Record(int32_t flags, const char* name, const char* parameter, const char* from, const char* to = "",
           const char* step = "") {
        v.flags = flags | kStepOn;
        const char* texts[5] = {name, parameter, from, to, step};
        for (int i = 0; i < 5; ++i) SetString(&v.texts[i], texts[i]);
    }
    ~Record() {
        for (char*& text : v.texts) FreeString(&text);
    }
};

constexpr int32_t kLin = kStepComponent | kStepLinear, kLog = kStepComponent | kStepLog,
                  kList = kStepComponent | kStepList;

TEST(SteppingValues, RangesListsAndTheirFailures) {
    struct Case {
        int32_t flags;
        const char *from, *to, *step;
        int code;
        std::vector<double> values;  // checked when code is 0
        size_t count;
    };
    const Case cases[] = {
        {kLin, "0", "1", "0.3", 0, {0, 0.3, 0.6, 0.9, 1}, 5},
        {kLin, "0", "1", "0.5", 0, {0, 0.5, 1}, 3},
        {kLin, "-10", "-1", "1", 0, {}, 10},
        {kLin, "-1", "-10", "1", 0, {}, 10},  // the step turns to -1
        {kLin, "0", "1", "5", 0, {0, 1}, 2},  // a step past the span is the span
        {kLin, "3", "3", "0", 0, {3}, 1},
        {kLog, "1", "10", "2", 0, {1, 2, 4, 8, 10}, 5},
        {kLog, "1", "100", "0.5", 0, {1, 2, 4, 8, 16, 32, 64, 100}, 8},  // the factor becomes 2
        {kLog, "-10", "1", "0.5", 13585, {}, 0},
        {kLog, "1", "-10", "2", 13586, {}, 0},
        {kLog, "1", "10", "1", 13586, {}, 0},
        {kLog, "0", "10", "2", 13587, {}, 0},
        {kLin, "0", "1000", "1", 13279, {}, 0},
        {kLin, "0", "1", "1e-6", 13279, {}, 0},
        {kLin, "0", "1", "0", 13281, {}, 0},
        {kLin, "(", "1", "1", 13282, {}, 0},
        {kLin, "0", "", "1", 13283, {}, 0},
        {kList, "1, 2,, 3", "", "", 0, {1, 2, 3}, 3},
        {kList, "MAX(1,2),3", "", "", 0, {2, 3}, 2},
        {kList, " ", "", "", 13287, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.step);
        Record r(c.flags, "R1", "", c.from, c.to, c.step);
        StepPanel panel;
        StepFailure failure;
        const int code = ReadStepValues(r.v, 4, panel, failure);
        EXPECT_EQ(code, c.code);
        if (code) {
            EXPECT_EQ(failure.panel, 4);
            continue;
        }
        ASSERT_EQ(panel.values.size(), c.count);
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(panel.values[i], c.values[i], 1e-12) << i;
        if (c.count == 10) {
            EXPECT_EQ(panel.values.back(), std::string(c.to) == "-1" ? -1.0 : -10.0);
        }
    }
}

StepPanel Panel(int index, const char* name, const char* parameter, size_t values, int32_t flags = kLin) {
    StepPanel p;
    p.index = index;
    p.flags = flags | kStepOn;
    p.name = name;
    p.parameter = parameter;
    for (size_t i = 0; i < values; ++i) p.values.push_back(static_cast<double>(i));
    return p;
}

TEST(SteppingPlan, NestedPanelsTurnLastFastestAndSimultaneousOnesTogether) {
    SteppingPlan plan;
    StepFailure failure;
    ASSERT_EQ(plan.Build({Panel(0, "A", "", 2), Panel(3, "B", "", 3)}, false, failure), 0);
    ASSERT_EQ(plan.RunCount(), 6);
    const std::vector<std::vector<size_t>> order = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    for (int run = 0; run < 6; ++run) EXPECT_EQ(plan.CaseIndices(run), order[static_cast<size_t>(run)]) << run;
    EXPECT_EQ(plan.Caption(4), "A=1 B=1");

    ASSERT_EQ(plan.Build({Panel(0, "A", "", 3), Panel(1, "B", "", 3)}, true, failure), 0);
    EXPECT_EQ(plan.RunCount(), 3);
    EXPECT_EQ(plan.CaseIndices(2), (std::vector<size_t>{2, 2}));

    // Nested panels of many values each are bounded as a whole.
    EXPECT_EQ(plan.Build({Panel(0, "A", "", 1000), Panel(1, "B", "", 1000)}, false, failure), 13289);
    EXPECT_EQ(failure.panel, 1);
    ASSERT_EQ(plan.Build({Panel(0, "A", "", 1000), Panel(1, "B", "", 1000)}, true, failure), 0);
    EXPECT_EQ(plan.RunCount(), 1000);

    // Nothing enabled: one plain run.
    ASSERT_EQ(plan.Build({}, false, failure), 0);
    EXPECT_FALSE(plan.Active());
    EXPECT_EQ(plan.RunCount(), 1);
}

TEST(SteppingPlan, UnequalSimultaneousCountsAndTwiceSteppedTargetsFail) {
    SteppingPlan plan;
    StepFailure failure;
    EXPECT_EQ(plan.Build({Panel(0, "A", "", 3), Panel(2, "B", "", 4)}, true, failure), 13286);
    EXPECT_EQ(failure.panel, 2);
    EXPECT_EQ(failure.detail, "A steps=3\nB steps=4\n");

    failure = StepFailure();
    EXPECT_EQ(plan.Build({Panel(0, "r1", "value", 2), Panel(5, "R1", "Value", 2)}, false, failure), 13284);
    EXPECT_EQ(failure.panel, 5);
    EXPECT_EQ(failure.argument, "r1.value");
    // "R1" stepping "Value" and "R1" with no parameter are two texts.
    EXPECT_EQ(plan.Build({Panel(0, "R1", "Value", 2), Panel(1, "R1", "", 2)}, false, failure), 0);
    // The same name as a model and as a part is no clash either.
    EXPECT_EQ(plan.Build({Panel(0, "R1", "", 2), Panel(1, "R1", "", 2, kStepModel | kStepLinear)}, false, failure), 0);
}

TEST(MonteCarlo, GaussTableHoldsTheQuantisedNormalDensity) {
    const GaussTable table;
    ASSERT_EQ(table.Count(), 19966);
    EXPECT_NEAR(table.At(1), 7.0, 1e-9);
    EXPECT_NEAR(table.At(2), 7.006, 1e-9);
    EXPECT_NEAR(table.At(table.Count()), 13.0, 1e-9);
    int tens = 0;
    for (int i = 1; i <= table.Count(); ++i) tens += std::fabs(table.At(i) - 10.0) < 1e-9;
    EXPECT_EQ(tens, 48);
}

TEST(MonteCarlo, DrawsOfEachDistribution) {
    const GaussTable table;
    const double sd = 2.58;
    // Gauss: u = 0 is three deviations below, u = 1 three above, never further.
    EXPECT_NEAR(DrawTolerance(100, 5, kDistGauss, 0.0, table, sd), 100 - 3 * 5 / sd, 1e-9);
    EXPECT_NEAR(DrawTolerance(100, 5, kDistGauss, 1.0, table, sd), 100 + 3 * 5 / sd, 1e-9);
    EXPECT_NEAR(DrawTolerance(100, 5, kDistGauss, 0.5, table, sd), 100, 0.02);
    EXPECT_DOUBLE_EQ(DrawTolerance(100, 5, kDistWorstCase, 0.5, table, sd), 105);
    EXPECT_DOUBLE_EQ(DrawTolerance(100, 5, kDistWorstCase, 0.51, table, sd), 95);
    EXPECT_DOUBLE_EQ(DrawTolerance(100, 5, kDistUniform, 0.0, table, sd), 95);
    EXPECT_DOUBLE_EQ(DrawTolerance(100, 5, kDistUniform, 0.75, table, sd), 102.5);

    MonteCarloRandom a(7), b(7);
    for (int i = 0; i < 100; ++i) {
        const double u = a.Next();
        EXPECT_EQ(u, b.Next());
        EXPECT_GE(u, 0.0);
        EXPECT_LE(u, 1.0);
    }
}

TEST(MonteCarlo, SummaryAndCaseNames) {
    const MonteCarloSummary s = SummarizeRuns({1, 2, 3});
    EXPECT_EQ(s.low, 1);
    EXPECT_EQ(s.mean, 2);
    EXPECT_EQ(s.high, 3);
    EXPECT_NEAR(s.deviation, std::sqrt(2.0 / 3.0), 1e-12);  // 0.816..., the population form
    const std::string text = FormatMonteCarloSummary("V(OUT)", {1, 2, 3});
    EXPECT_NE(text.find("3 Runs"), std::string::npos) << text;
    EXPECT_NE(text.find(" Low=1 Mean=2 High=3 Standard Deviation=0.816497\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 2    2\n"), std::string::npos) << text;

    const std::pair<const char*, int> names[][1] = {
        {{"/d/X.CIR", 1}}, {{"/d/ABCDEFGH.CIR", 10}}, {{"/d/ABCDEFGH.CIR", 3}}};
    const char* expected[] = {"/d/X1.CIR", "/d/ABCDEF10.CIR", "/d/ABCDEFG3.CIR"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(MonteCarloCaseFileName(names[i][0].first, names[i][0].second), expected[i]);
}

TEST(MonteCarlo, RunCountTextIsClamped) {
    const std::pair<const char*, int> cases[] = {{"0", 1}, {"50000", 30000}, {"1k", 1000}, {" 25 ", 25}, {"-3", 1}};
    for (const auto& [text, runs] : cases) {
        AnalysisSettings settings;
        AnalysisKindSettings& kind = settings.kinds[0];
        SetString(&kind.mcRuns, text);
        EXPECT_EQ(analysis::ReadMonteCarloRunSettings(kind).runs, runs) << text;
        if (runs == 1 || runs == 30000) {
            EXPECT_STREQ(kind.mcRuns, std::to_string(runs).c_str());
        }
    }
}

}  // namespace
