// Monte Carlo draws of a compiled circuit's toleranced models over many runs:
// the spread each distribution gives a tolerance (the tolerance band spans
// `sd` deviations of a Gaussian draw, the whole width of a uniform one), and
// which parts move together: parts of one model share its LOT draw, models
// with one LOT tracking number share a draw, DEV draws are each part's own
// (also where equal private model copies hold one array of values, as do a
// stepped parameter of one part's own model and the temperature it gives).
// Every test draws with a fixed seed; the bounds are a few sampling errors
// wide, so that a correct draw passes for any seed while a wrong deviation,
// distribution or sharing fails.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "analysis/runprep.h"
#include "analysis/stepplan.h"
#include "compiler/bsim3.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/spicereader.h"
#include "devices/temperature.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "multirun/montecarlo.h"
#include "multirun/stepping.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

constexpr int kRuns = 4000;
// A standard normal cut off at three deviations keeps this much of its deviation.
const double kCutNormal = std::sqrt(1.0 - 6.0 * std::exp(-4.5) / std::sqrt(2.0 * std::numbers::pi) / std::erf(3.0 / std::sqrt(2.0)));

struct Stats {
    double mean = 0, deviation = 0, low = 0, high = 0;
};
Stats Describe(const std::vector<double>& x) {
    Stats s{0, 0, x.front(), x.front()};
    for (double v : x) {
        s.mean += v;
        s.low = std::min(s.low, v);
        s.high = std::max(s.high, v);
    }
    s.mean /= static_cast<double>(x.size());
    for (double v : x) s.deviation += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(s.deviation / static_cast<double>(x.size()));
    return s;
}
double Correlation(const std::vector<double>& x, const std::vector<double>& y) {
    const Stats a = Describe(x), b = Describe(y);
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) sum += (x[i] - a.mean) * (y[i] - b.mean);
    return sum / static_cast<double>(x.size()) / (a.deviation * b.deviation);
}
// The share of the values within `half` of `centre`.
double ShareWithin(const std::vector<double>& x, double centre, double half) {
    int n = 0;
    for (double v : x) n += std::fabs(v - centre) < half;
    return static_cast<double>(n) / static_cast<double>(x.size());
}

class MonteCarloDraws : public ::testing::Test {
protected:
    void SetUp() override { library_.emplace(dir_); }
    void TearDown() override {
        if (document_) {
            ReleaseCompiledCircuit(document_.get());
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
            document_.reset();
        }
        library_.reset();
    }

    // Compiles the deck, draws kRuns runs with `distribution` as the default
    // and applies each in turn: every part's model parameter R, run by run.
    std::map<std::string, std::vector<double>> Draw(const std::string& deck, int distribution, double sd,
                                                    int runs = kRuns, int32_t seed = 12345,
                                                    bool zeroToleranceFirst = false) {
        document_ = MakeSpiceTextDocument(dir_.File("mc.ckt").c_str(), deck.c_str());
        EXPECT_EQ(RunCircuitCompiler(document_.get(), 1), 0) << LastMessageText();
        CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
        if (!compiled) return {};
        analysis::MonteCarloRunSettings settings;
        settings.runs = runs;
        settings.distribution = distribution;
        settings.seed = seed;
        settings.zeroToleranceFirst = zeroToleranceFirst;
        MonteCarloCases cases(settings);
        EXPECT_EQ(cases.Bind(document_.get(), sd), 0);
        std::map<std::string, std::vector<double>> values;
        for (int run = 0; run < runs; ++run) {
            EXPECT_EQ(cases.Apply(document_.get(), run), 0);
            for (const auto& entry : compiled->partLinks) {
                const PartLink& link = entry.second;
                if (!link.model) continue;
                values[std::string(link.qualifiedName.view())].push_back(link.model->Values[ParameterR(*link.model)]);
            }
        }
        cases.Restore(document_.get());
        return values;
    }
    static int ParameterR(const ModelRecord& model) {
        for (int p = 0; p < ModelParamCount(model.ModelType); ++p)
            if (std::string(GetModelParamInfo(model.ModelType, p)->Name) == "R") return p;
        ADD_FAILURE() << "no parameter R";
        return 0;
    }

    twtest::TempDir dir_{"tw_mc_draws"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

// One part per model: the spread of each distribution.
const char* const kSpreadDeck =
    "spread\nV1 1 0 1\nRG 1 2 1K RGAUSS\nRU 2 0 1K RUNI\nRD 2 3 1K RDEV\nRW 3 0 1K RLOTU\n"
    ".MODEL RGAUSS RES(R=1 LOT=10%)\n.MODEL RUNI RES(R=1 LOT/UNIFORM=10%)\n"
    ".MODEL RDEV RES(R=1 DEV=4%)\n.MODEL RLOTU RES(R=1 LOT/GAUSS=10%)\n.END\n";

TEST_F(MonteCarloDraws, GaussianTolerancesSpanTheirDeviationsAndUniformOnesTheirWidth) {
    for (const double sd : {3.0, 2.58}) {
        auto v = Draw(kSpreadDeck, kDistGauss, sd);
        ASSERT_EQ(v.size(), 4u);
        // Gaussian, cut off at three deviations: LOT 10 % spans sd deviations.
        for (const auto& [part, tolerance] : {std::pair<const char*, double>{"RG", 0.1}, {"RD", 0.04}, {"RW", 0.1}}) {
            const Stats s = Describe(v[part]);
            const double sigma = tolerance / sd;
            EXPECT_NEAR(s.mean, 1.0, 4.0 * sigma / std::sqrt(kRuns)) << part << " sd " << sd;
            EXPECT_NEAR(s.deviation, kCutNormal * sigma, 0.05 * sigma) << part << " sd " << sd;
            EXPECT_GE(s.low, 1.0 - 3.0 * sigma - 1e-12) << part;
            EXPECT_LE(s.high, 1.0 + 3.0 * sigma + 1e-12) << part;
            // The bell: about 68 % within one deviation (a uniform draw of
            // the same deviation has 58 %), about 95 % within two.
            EXPECT_NEAR(ShareWithin(v[part], 1.0, sigma), 0.683, 0.03) << part;
            EXPECT_NEAR(ShareWithin(v[part], 1.0, 2.0 * sigma), 0.955, 0.015) << part;
        }
        // Uniform over the whole band whatever sd says: deviation width/sqrt(3).
        const Stats u = Describe(v["RU"]);
        EXPECT_NEAR(u.mean, 1.0, 4.0 * 0.1 / std::sqrt(3.0 * kRuns));
        EXPECT_NEAR(u.deviation, 0.1 / std::sqrt(3.0), 0.04 * 0.1 / std::sqrt(3.0));
        EXPECT_GE(u.low, 0.9 - 1e-12);
        EXPECT_LE(u.high, 1.1 + 1e-12);
        EXPECT_LT(u.low, 0.902);
        EXPECT_GT(u.high, 1.098);
        EXPECT_NEAR(ShareWithin(v["RU"], 1.0, 0.05), 0.5, 0.03);
    }
}

TEST_F(MonteCarloDraws, UniformDefaultDrawsUnmarkedTolerancesUniformly) {
    auto v = Draw(kSpreadDeck, kDistUniform, 3.0);
    ASSERT_EQ(v.size(), 4u);
    for (const auto& [part, tolerance] : {std::pair<const char*, double>{"RG", 0.1}, {"RD", 0.04}, {"RU", 0.1}}) {
        const Stats s = Describe(v[part]);
        EXPECT_NEAR(s.deviation, tolerance / std::sqrt(3.0), 0.04 * tolerance / std::sqrt(3.0)) << part;
        EXPECT_NEAR(ShareWithin(v[part], 1.0, tolerance / 2.0), 0.5, 0.03) << part;
        EXPECT_GE(s.low, 1.0 - tolerance - 1e-12) << part;
        EXPECT_LE(s.high, 1.0 + tolerance + 1e-12) << part;
    }
    // LOT/GAUSS keeps its own distribution.
    EXPECT_NEAR(Describe(v["RW"]).deviation, kCutNormal * 0.1 / 3.0, 0.05 * 0.1 / 3.0);
}

// Parts and models that share draws, and those that must not.
const char* const kSharingDeck =
    "sharing\nV1 1 0 1\n"
    "RA1 1 2 1K RSHARED\nRA2 2 0 1K RSHARED\n"  // one model, LOT and DEV
    "RT1 2 3 1K RTRACK1\nRT2 3 0 1K RTRACK2\n"  // two models, one LOT tracking number
    "RC1 3 4 1K RDEV\nRC2 4 0 1K RDEV\n"        // one model, DEV only
    "RL1 4 5 1K RLOT1\nRL2 5 0 1K RLOT2\n"      // two models, each its own LOT (RLOT2's tracked as 2)
    "RK1 5 6 1K RDEVT1\nRK2 6 0 1K RDEVT2\n"    // two models, one DEV tracking number
    ".MODEL RSHARED RES(R=1 LOT=10% DEV=2%)\n"
    ".MODEL RTRACK1 RES(R=1 LOT/1=10%)\n.MODEL RTRACK2 RES(R=1 LOT/1=5%)\n"
    ".MODEL RDEV RES(R=1 DEV=10%)\n"
    ".MODEL RLOT1 RES(R=1 LOT=10%)\n.MODEL RLOT2 RES(R=1 LOT/2=10%)\n"
    ".MODEL RDEVT1 RES(R=1 DEV/2=10%)\n.MODEL RDEVT2 RES(R=1 DEV/2=10%)\n"
    ".END\n";

TEST_F(MonteCarloDraws, SharedLotDrawsCorrelateAndDevDrawsDoNot) {
    for (const int distribution : {int(kDistGauss), int(kDistUniform)}) {
        auto v = Draw(kSharingDeck, distribution, 3.0);
        ASSERT_EQ(v.size(), 10u);
        // Independent draws: |r| below four sampling errors, 4/sqrt(runs).
        const double independent = 4.0 / std::sqrt(kRuns);
        // Parts of one model: the LOT deviation shared, the DEV one their own,
        // r = LOT^2 / (LOT^2 + DEV^2) = 0.01 / 0.0104.
        EXPECT_NEAR(Correlation(v["RA1"], v["RA2"]), 0.01 / 0.0104, 0.02) << distribution;
        const double both = distribution == kDistGauss ? kCutNormal * std::sqrt(0.0104) / 3.0 : std::sqrt(0.0104 / 3.0);
        EXPECT_NEAR(Describe(v["RA1"]).deviation, both, 0.05 * both);
        // One tracking number: the same draw scaled by each model's own LOT.
        EXPECT_NEAR(Correlation(v["RT1"], v["RT2"]), 1.0, 1e-9) << distribution;
        for (int run = 0; run < kRuns; run += 97)
            EXPECT_NEAR(v["RT2"][size_t(run)] - 1.0, (v["RT1"][size_t(run)] - 1.0) / 2.0, 1e-12) << run;
        // DEV alone: each part its own draw.
        EXPECT_NEAR(Correlation(v["RC1"], v["RC2"]), 0.0, independent) << distribution;
        EXPECT_GT(Describe(v["RC1"]).deviation, 0.0);
        // LOT of two models without a tracking number: independent.
        EXPECT_NEAR(Correlation(v["RL1"], v["RL2"]), 0.0, independent) << distribution;
        // One DEV tracking number ties the models' DEV draws, and not to the
        // LOT draw of the same number.
        EXPECT_NEAR(Correlation(v["RK1"], v["RK2"]), 1.0, 1e-9) << distribution;
        EXPECT_NEAR(Correlation(v["RK1"], v["RL2"]), 0.0, independent) << distribution;
        // Nothing shared across unrelated models.
        EXPECT_NEAR(Correlation(v["RA1"], v["RL1"]), 0.0, independent) << distribution;
        EXPECT_NEAR(Correlation(v["RT1"], v["RC1"]), 0.0, independent) << distribution;
    }
}

// Each run seeds the generator afresh from the magnitude of the state the run
// before left, read as a signed number; the fifth run of seed 7 is the first
// whose seed that changes (the state past 2^31). Each run draws the ten LOT
// and ten DEV tracking numbers first, then its own number of the tolerance.
TEST_F(MonteCarloDraws, RunsReseedFromTheMagnitudeOfTheLastState) {
    const char* const deck = "seq\nV1 1 0 1\nR1 1 0 1K RU\n.MODEL RU RES(R=1 LOT/UNIFORM=10%)\n.END\n";
    const std::vector<double> expected = {0.9157475508896146, 1.0654286324655904, 1.061931211279641,
                                          1.0917783135471664, 0.9580339976195562, 1.0582750938444168,
                                          1.0904354991302225, 0.9239997558519242};
    auto v = Draw(deck, kDistGauss, 2.58, 8, 7);
    ASSERT_EQ(v["R1"].size(), expected.size());
    for (size_t run = 0; run < expected.size(); ++run) EXPECT_NEAR(v["R1"][run], expected[run], 1e-12) << run;
    // A nominal first run draws nothing: the runs after it draw as above.
    v = Draw(deck, kDistGauss, 2.58, 4, 7, true);
    ASSERT_EQ(v["R1"].size(), 4u);
    EXPECT_EQ(v["R1"][0], 1.0);
    for (size_t run = 1; run < 4; ++run) EXPECT_NEAR(v["R1"][run], expected[run - 1], 1e-12) << run;
}

// Each part of a BSIM3 model has a private copy of it, and equal copies hold
// one array of values between them. What a run writes for one part alone (its
// Monte Carlo DEV draw, a stepped parameter of its own model, a temperature of
// its own) must stay that part's: written into an array the copies share, the
// other parts would take it as well.
class ModelCopies : public ::testing::Test {
protected:
    void SetUp() override { library_.emplace(dir_); }
    void TearDown() override {
        Release();
        library_.reset();
    }
    void Release() {
        if (!document_) return;
        ReleaseCompiledCircuit(document_.get());
        ReleaseSpiceReader(document_.get());
        ReleaseDefineTable(document_.get());
        document_.reset();
    }
    // Three equal parts of one model; M1 has the statement's record, M2 and M3
    // private copies of it.
    void Compile(const std::string& model) {
        const std::string deck = "copies\nVD D 0 1\nM1 D D 0 0 NB L=1U W=2U\nM2 D D 0 0 NB L=1U W=2U\n"
                                 "M3 D D 0 0 NB L=1U W=2U\n" +
                                 model + "\n.END\n";
        Release();
        document_ = MakeSpiceTextDocument(dir_.File("copies.ckt").c_str(), deck.c_str());
        ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0) << LastMessageText();
        compiled_ = FindCompiledCircuit(document_.get());
        ASSERT_NE(compiled_, nullptr);
        ASSERT_NE(Model("M1"), nullptr);
        ASSERT_NE(Model("M2"), nullptr);
        ASSERT_NE(Model("M3"), nullptr);
        // The copies begin on one array.
        ASSERT_TRUE(ModelValuesShared(Model("M2")));
        ASSERT_EQ(Model("M2")->Values, Model("M3")->Values);
    }
    ModelRecord* Model(const std::string& part) {
        for (const auto& entry : compiled_->partLinks)
            if (std::string(entry.second.qualifiedName.view()) == part) return entry.second.model;
        return nullptr;
    }
    double Value(const std::string& part, const char* parameter) {
        ModelRecord* model = Model(part);
        return model->Values[FindModelParamIndex(model->ModelType, parameter)];
    }
    void SetUpAt(double temperature) {
        ASSERT_EQ(RestoreModelParameters(document_.get()), 0);
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        ASSERT_EQ(SetupModelsAtTemperature(setup, temperature), 0);
        ASSERT_EQ(SetupInstancesAtTemperature(setup, temperature), 0);
    }

    twtest::TempDir dir_{"tw_model_copies"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    CompiledCircuit* compiled_ = nullptr;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

// DEV deviates per part: every run each copy holds a draw of its own, and the
// end of the runs gives every part the statement's value again.
TEST_F(ModelCopies, EachCopyKeepsItsOwnMonteCarloDraw) {
    Compile(".MODEL NB NMOS (LEVEL=8 VERSION=3.3 VTH0=0.5 DEV=10%)");
    if (HasFatalFailure()) return;
    analysis::MonteCarloRunSettings settings;
    settings.runs = 20;
    settings.distribution = kDistUniform;
    settings.seed = 4711;
    MonteCarloCases cases(settings);
    ASSERT_EQ(cases.Bind(document_.get(), 3.0), 0);
    for (int run = 0; run < settings.runs; ++run) {
        ASSERT_EQ(cases.Apply(document_.get(), run), 0);
        const double m1 = Value("M1", "VTH0"), m2 = Value("M2", "VTH0"), m3 = Value("M3", "VTH0");
        EXPECT_NE(m2, m3) << run;
        EXPECT_NE(m1, m2) << run;
        for (double v : {m1, m2, m3}) EXPECT_NEAR(v, 0.5, 0.11) << run;
    }
    cases.Restore(document_.get());
    for (const char* part : {"M1", "M2", "M3"}) EXPECT_EQ(Value(part, "VTH0"), 0.5) << part;
}

// A stepped parameter of one part's own model (the part's name and the
// parameter in a Component panel) reaches that part alone, the threshold and
// the device temperature as the set-up finds them.
TEST_F(ModelCopies, AParameterSteppedOnOnePartsModelStaysThatPartsAlone) {
    struct Case {
        const char* parameter;
        double value;
    };
    for (const Case& c : {Case{"VTH0", 0.61}, Case{"T_ABS", 80.0}}) {
        SCOPED_TRACE(c.parameter);
        Compile(".MODEL NB NMOS (LEVEL=8 VERSION=3.3 VTH0=0.5)");
        if (HasFatalFailure()) return;
        StepPanel panel;
        panel.flags = kStepOn | kStepComponent | kStepLinear;
        panel.name = "M2";
        panel.parameter = c.parameter;
        panel.values = {c.value};
        SteppingPlan plan;
        StepFailure failure;
        ASSERT_EQ(plan.Build({panel}, false, failure), 0);
        SteppedCases cases(plan);
        ASSERT_EQ(cases.Bind(document_.get(), failure), 0) << failure.code;
        SetUpAt(27.0);
        ASSERT_EQ(cases.Apply(document_.get(), 0), 0);
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        ASSERT_EQ(SetupModelsAtTemperature(setup, 27.0), 0);
        ASSERT_EQ(SetupInstancesAtTemperature(setup, 27.0), 0);
        EXPECT_EQ(Value("M2", c.parameter), c.value);
        EXPECT_NE(Value("M3", c.parameter), c.value);
        EXPECT_NE(Value("M1", c.parameter), c.value);
        const double expected = c.parameter == std::string("T_ABS") ? 80.0 : 27.0;
        EXPECT_EQ(Model("M2")->Values[kBsim3SlotDeviceTemperature], expected);
        EXPECT_EQ(Model("M3")->Values[kBsim3SlotDeviceTemperature], 27.0);
        EXPECT_EQ(Model("M1")->Values[kBsim3SlotDeviceTemperature], 27.0);
        // The copy the step did not reach still holds its array.
        EXPECT_NE(Model("M2")->Values, Model("M3")->Values);
        cases.Restore(document_.get());
    }
}

}  // namespace
