// Function sources linearised with the symbolic derivatives of their formulas:
// the derivative mode each source gets, and the same operating points and
// transients as with derivatives by perturbation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compiler/behavsetup.h"
#include "compiler/compiled.h"
#include "document/attributes.h"
#include "engine/transient.h"
#include "tests/devices/deck_fixture.h"

namespace {

// Deck inserts this line right after the title, so two decks built from the same arguments differ
// only in how the slopes are obtained.
constexpr const char* kNumeric = ".OPTIONS NUMERIC_DERIVATIVE\n";

// Nonlinear function sources of every dependency kind: a node voltage in an
// exponential, a square, a product of two nodes and a branch current.
constexpr const char* kLoads =
    "V1 IN 0 {SUPPLY}\nR1 IN A 1K\nG1 A 0 VALUE={1m*(EXP(V(A))-1)}\n"
    "R2 IN B 1K\nG2 B 0 VALUE={(V(B)+5)^2*1m}\n"
    "R3 IN C 2K\nE1 D 0 VALUE={V(C)*V(A)+LIMIT(V(B),0,1)}\nR4 D 0 1K\nR5 C 0 2K\n"
    "VS IN F 0\nR6 F 0 500\nG3 0 E VALUE={2*I(VS)*SIN(V(IN)/5)}\nR7 E 0 1K\n";

// The order matters: results are stored by position, so index n must mean the same node in both
// runs being compared.
const char* const kNodes[] = {"A", "B", "C", "D", "E"};

// The loads must contain {SUPPLY}, whose 8 characters are replaced once; without it, find returns
// npos and replace throws. The supply may be a plain value or a waveform such as SIN(1 2 1K).
std::string Deck(const char* supply, bool numeric, const char* extra = "", const char* loads = kLoads) {
    std::string deck = std::string("F\n") + (numeric ? kNumeric : "") + loads + extra + ".END\n";
    const size_t at = deck.find("{SUPPLY}");
    deck.replace(at, 8, supply);
    return deck;
}

using FunctionSourceDerivatives = DeckOperatingPointFixture;

TEST_F(FunctionSourceDerivatives, AlgebraicAndNumericOperatingPointsAgree) {
    std::vector<double> numeric;
    ASSERT_EQ(OperatingPoint(Deck("3", true)), 0) << LastMessageText();
    for (const char* node : kNodes) numeric.push_back(V(node));
    // Proves that the reference run really used perturbation; otherwise the comparison below could
    // pass with both runs in the same mode.
    for (FunctionSourceRecord* s : Records<FunctionSourceRecord>(kListFunctionSources)) {
        EXPECT_EQ(s->numericDerivatives, 1);
        for (const FunctionDependency& d : s->dependencies) EXPECT_EQ(d.derivativeFormula, nullptr);
    }
    Restart();
    ASSERT_EQ(OperatingPoint(Deck("3", false)), 0) << LastMessageText();
    for (size_t i = 0; i < numeric.size(); ++i)
        EXPECT_NEAR(V(kNodes[i]), numeric[i], 1e-6 * (1 + std::fabs(numeric[i]))) << kNodes[i];
    // The stamped slopes are the formulas' own: d((V(B)+5)^2*1m)/dV(B) = 2m*(V(B)+5).
    for (FunctionSourceRecord* s : Records<FunctionSourceRecord>(kListFunctionSources)) {
        EXPECT_EQ(s->numericDerivatives, 0);
        for (const FunctionDependency& d : s->dependencies) ASSERT_NE(d.derivativeFormula, nullptr);
    }
    // Index 1 is G2, relying on records in deck order. Its formula reads V(B) alone, hence one
    // dependency. At 3 V the node balances 3 - V = (V+5)^2, with a root near -2.63, where the
    // slope is about 4.74e-3.
    const FunctionSourceRecord* square = Records<FunctionSourceRecord>(kListFunctionSources)[1];
    ASSERT_EQ(square->dependencies.size(), 1u);
    EXPECT_NEAR(square->dependencies[0].derivative, 2e-3 * (V("B") + 5), 1e-12);
}

TEST_F(FunctionSourceDerivatives, ModeFollowsOptionAttributeAndFormula) {
    ASSERT_EQ(OperatingPoint(Deck("2", false, "G4 0 H VALUE={TABLE(V(A),0,0,5,5)}\nR8 H 0 1K\n")), 0)
        << LastMessageText();
    std::vector<FunctionSourceRecord*> sources = Records<FunctionSourceRecord>(kListFunctionSources);
    ASSERT_EQ(sources.size(), 5u);
    // TABLE has no derivative: that source is perturbed, the others are not.
    EXPECT_EQ(sources[0]->numericDerivatives, 0);
    EXPECT_EQ(sources[4]->numericDerivatives, 1);
    // Between its two points the table returns its input, so G4 drives V(A) amperes into 1K. At a
    // 2 V supply V(A) is near 0.79, which puts H near 790 V.
    EXPECT_NEAR(V("H"), 1000 * V("A"), 1e-9 * V("H"));

    FunctionSourceRecord* s = sources[0];
    ASSERT_NE(s->part, nullptr);
    // Mode 1 means perturbation, 0 symbolic slopes. A recognised attribute beats the option,
    // regardless of case and surrounding blanks; an empty one leaves the choice to the option, and
    // the unknown word gives the same result as empty with option 1.
    struct Case {
        const char* attribute;
        int option;
        int mode;
    } cases[] = {{"", 0, 0}, {"", 1, 1}, {"numeric", 0, 1}, {" Algebraic ", 1, 0}, {"other", 1, 1}};
    for (const Case& c : cases) {
        SetAttribute(document_.get(), s->part, "DERIVATIVE", c.attribute);
        EXPECT_EQ(FunctionSourceDerivativeMode(*s, c.option), c.mode) << c.attribute << " " << c.option;
    }
    // Even with the option at 0 the TABLE source stays perturbed, as its formula offers nothing to
    // differentiate.
    EXPECT_EQ(FunctionSourceDerivativeMode(*sources[4], 0), 1);
}

class FunctionSourceTransient : public DeckOperatingPointFixture {
protected:
    // Fill nodes before the run starts. Entry k of points belongs to entry k of times, with its
    // values in the order of nodes.
    struct Host : QuietIterationHost<TransientHost> {
        int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
            times.push_back(state.Time);
            std::vector<double> values;
            for (int32_t node : nodes) values.push_back(state.Solution[static_cast<size_t>(node)]);
            points.push_back(values);
            return 0;
        }
        void ReportRunError(int, double) override {}
        bool Confirm(int, double) override { return true; }
        std::vector<int32_t> nodes;
        std::vector<double> times;
        std::vector<std::vector<double>> points;
    };
    // The run's curves of kNodes, interpolated at `at`.
    std::vector<std::vector<double>> Run(const std::string& deck, const std::vector<double>& at) {
        SetAnalysisKind(0);
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        EXPECT_EQ(RunCircuitCompiler(document_.get(), 1), 0) << LastMessageText();
        compiled_ = FindCompiledCircuit(document_.get());
        // ASSERT macros cannot be used in a function that returns a value, so a failed compile is
        // recorded by EXPECT and this return avoids using a null circuit.
        if (!compiled_) return {};
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        EXPECT_EQ(SetupModelsAtTemperature(setup, 27.0), 0);
        EXPECT_EQ(SetupInstancesAtTemperature(setup, 27.0), 0);
        EXPECT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
        Host host;
        for (const char* node : kNodes) host.nodes.push_back(FindNodeNumber(document_.get(), node, -1, -1));
        TransientRun run;
        TransientLimits limits;
        // Two periods of the 1 kHz supply, with at least 50 steps in each.
        limits.tmax = 2e-3;
        limits.maxTimeStep = 2e-5;
        EXPECT_EQ(RunTransient(state_, run, limits, host), 0) << LastMessageText() << " at " << state_.Time;
        std::vector<std::vector<double>> curves(host.nodes.size());
        for (double t : at) {
            // Finds the first accepted time not before t, so points i-1 and i bracket it; this
            // needs ascending times.
            const size_t i =
                static_cast<size_t>(std::lower_bound(host.times.begin(), host.times.end(), t) - host.times.begin());
            // An instant without a bracket is dropped, leaving shorter curves that the caller's
            // size check detects.
            if (i == 0 || i >= host.times.size()) continue;
            // With points at 40 and 60 us, t = 50 us gives f = 0.5, the midpoint. The divisor is
            // positive because times[i-1] lies strictly before t.
            const double f = (t - host.times[i - 1]) / (host.times[i] - host.times[i - 1]);
            for (size_t n = 0; n < curves.size(); ++n)
                curves[n].push_back(host.points[i - 1][n] + f * (host.points[i][n] - host.points[i - 1][n]));
        }
        return curves;
    }
};

TEST_F(FunctionSourceTransient, AlgebraicAndNumericRunsAgree) {
    std::vector<double> at;
    // 39 instants from 50 us to 1.95 ms, all inside the 2 ms run.
    for (int i = 1; i < 40; ++i) at.push_back(i * 5e-5);
    // Smooth formulas only: LIMIT's corners make both runs shrink their steps alike.
    std::string loads = kLoads;
    // 15 is the length of the replaced text, which must match kLoads exactly.
    loads.replace(loads.find("LIMIT(V(B),0,1)"), 15, "V(B)*V(B)");
    const auto numeric = Run(Deck("SIN(1 2 1K)", true, "", loads.c_str()), at);
    Restart();
    const auto algebraic = Run(Deck("SIN(1 2 1K)", false, "", loads.c_str()), at);
    ASSERT_EQ(numeric.size(), algebraic.size());
    for (size_t n = 0; n < numeric.size(); ++n) {
        ASSERT_EQ(numeric[n].size(), at.size() - 0) << kNodes[n];
        ASSERT_EQ(algebraic[n].size(), numeric[n].size());
        // Looser than the operating point's 1e-6, since the runs may choose different time steps
        // and the straight-line interpolation adds its own error.
        for (size_t i = 0; i < numeric[n].size(); ++i)
            EXPECT_NEAR(algebraic[n][i], numeric[n][i], 2e-3 * (1 + std::fabs(numeric[n][i])))
                << kNodes[n] << " " << at[i];
    }
}

}  // namespace
