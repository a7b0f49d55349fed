// The built-in element loads on a compiled deck: the matrix and right-hand side
// they stamp equal a hand-written modified-nodal-analysis system at a DC point
// and at a transient step, the DC system solves to the hand-computed bias, and
// .IC / .NODESET values tie their nodes only while they are due.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/spicereader.h"
#include "compiler/stmtstate.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/elements.h"
#include "engine/sparse.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/runstate.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

template <class Record>
Record* First(CompiledCircuit* compiled, int list) {
    for (PoolItem* item = compiled->devices[list].pool.first; item; item = item->next)
        if (item->type != kPoolItemDead) return static_cast<Record*>(item);
    return nullptr;
}

class ElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
        SetAnalysisKind(0);
    }
    void TearDown() override {
        library_.reset();
        if (document_) {
            ReleaseSpiceReader(document_.get());
            ReleaseCompiledCircuit(document_.get());
            ReleaseDefineTable(document_.get());
        }
        CurrentRunContext().circuitDocument = nullptr;
        SetAnalysisKind(-1);
    }

    // Compiles the deck and binds a state with a DC matrix to it; the set-up
    // at temperature is not part of these tests, so the factors are 1.
    void Build(const std::string& text) {
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0) << LastMessageText();
        compiled_ = FindCompiledCircuit(document_.get());
        ASSERT_NE(compiled_, nullptr);
        for (int list : {kListResistors, kListCapacitors, kListInductors}) {
            for (PoolItem* item = compiled_->devices[list].pool.first; item; item = item->next) {
                if (list == kListResistors) static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
                if (list == kListCapacitors) {
                    static_cast<CapacitorRecord*>(item)->temperatureFactor = 1.0;
                    static_cast<CapacitorRecord*>(item)->constantCapacitance = 1;
                }
                if (list == kListInductors) static_cast<InductorRecord*>(item)->temperatureFactor = 1.0;
            }
        }
        state_.Circuit = compiled_;
        state_.NodeCount = compiled_->analogNodeCount;
        const size_t equations = static_cast<size_t>(compiled_->unknownCount) + 1;
        state_.Solution.assign(equations, 0.0);
        state_.Rhs.assign(equations, 0.0);
        state_.StateCount = compiled_->capacitorCount + compiled_->inductorCount;
        state_.StateValues.assign(4 * static_cast<size_t>(state_.StateCount), 0.0);
        state_.StateDerivatives.assign(4 * static_cast<size_t>(state_.StateCount), 0.0);
        ASSERT_EQ(SparseMatrix::Create(state_.DcPair.matrix), 0);
        state_.DcPair.entries.matrix = state_.DcPair.matrix.get();
        state_.Installed = &state_.DcPair;
    }

    // A transient iteration of a first-order trapezoidal step of 1 ns.
    void BeginTrapezoidalStep() {
        state_.AnalysisPhase = kPhaseTransient;
        state_.ChargeTermsActive = 1;
        state_.UseSolutionVoltages = 1;
        state_.IterationMode = kModeFloat;
        state_.Formula.IntegrationMethod = kIntegrationTrapezoidal;
        state_.Formula.IntegrationOrder = 1;
        state_.Formula.TimeStep = 1e-9;
        ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
    }
    void ReserveAll() {
        ASSERT_EQ(ReserveIndependentSources(state_), 0);
        ASSERT_EQ(ReserveResistors(state_, memory_), 0);
        ASSERT_EQ(ReserveInductors(state_), 0);
        ASSERT_EQ(ReserveCapacitors(state_, memory_), 0);
        ASSERT_EQ(ReserveInitialConditions(state_), 0);
    }
    void LoadAll() {
        ResetLoad(state_.Entries(), state_.Cursor, state_.Rhs.data(), state_.Rhs.size(), false);
        LoadIndependentSources(state_);
        ASSERT_EQ(LoadResistors(state_, memory_), 0);
        ASSERT_EQ(LoadInductors(state_), 0);
        ASSERT_EQ(LoadCapacitors(state_, memory_), 0);
        LoadInitialConditions(state_);
        // Every load stamped exactly what it reserved.
        EXPECT_EQ(state_.Cursor.Position(), state_.Entries()->Size());
    }

    // The stamped matrix must equal `expected` (dense, by equation number).
    void ExpectMatrix(const std::vector<std::vector<double>>& expected) {
        const int32_t n = compiled_->unknownCount;
        for (int32_t r = 1; r <= n; ++r) {
            for (int32_t c = 1; c <= n; ++c) {
                EXPECT_NEAR(state_.Matrix()->GetElement(r, c)->Real, expected[r][c],
                            1e-12 * (1 + std::fabs(expected[r][c])))
                    << "(" << r << ", " << c << ")";
            }
        }
    }

    twtest::TempDir dir_;
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    CompiledCircuit* compiled_ = nullptr;
    SimulatorState state_;
    ElementLoadMemory memory_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

const char* const kDeck =
    "LOADS\n"
    "V1 A 0 2\n"
    "R1 A B 1K\n"
    "C1 B 0 1N\n"
    "L1 B C 1U\n"
    "R2 C 0 500\n"
    "I1 0 C 1M\n"
    ".OP\n"
    ".END\n";

struct Unknowns {
    int32_t a, b, c, inductor, source;
};

Unknowns Find(CompiledCircuit* compiled) {
    auto* r1 = First<ResistorRecord>(compiled, kListResistors);
    auto* l1 = First<InductorRecord>(compiled, kListInductors);
    SourceRecord* v1 = nullptr;
    for (PoolItem* item = compiled->devices[kListSpiceSources].pool.first; item; item = item->next) {
        auto* source = static_cast<SourceRecord*>(item);
        if (source->sourceKind == kSourceVoltage) v1 = source;
    }
    return Unknowns{r1->node1, r1->node2, l1->node2, l1->branch, v1 ? v1->branch : 0};
}

TEST_F(ElementsTest, DcStampsMatchTheHandWrittenSystemAndSolve) {
    Build(kDeck);
    ASSERT_EQ(compiled_->unknownCount, 5);
    const Unknowns u = Find(compiled_);
    ASSERT_GT(u.source, 0);
    state_.AnalysisPhase = kPhaseDc;
    state_.ChargeTermsActive = 0;
    state_.UseSolutionVoltages = 1;
    state_.IterationMode = kModeFloat;
    ReserveAll();
    LoadAll();

    std::vector<std::vector<double>> m(6, std::vector<double>(6, 0.0));
    const double g1 = 1e-3, g2 = 2e-3;
    m[u.a][u.a] += g1;
    m[u.a][u.b] -= g1;
    m[u.b][u.a] -= g1;
    m[u.b][u.b] += g1;
    m[u.c][u.c] += g2;
    m[u.inductor][u.b] = 1;  // V(B) - V(C) = 0 at DC
    m[u.inductor][u.c] = -1;
    m[u.b][u.inductor] = 1;
    m[u.c][u.inductor] = -1;
    m[u.source][u.a] = 1;
    m[u.a][u.source] = 1;
    ExpectMatrix(m);
    std::vector<double> rhs(6, 0.0);
    rhs[u.source] = 2.0;
    rhs[u.c] = 1e-3;  // I1 drives its current from ground into C
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(state_.Rhs[i], rhs[i], 1e-15) << i;

    // (2 - v) / 1k + 1m = v / 500 gives v = 1 at both ends of the inductor.
    ASSERT_EQ(state_.Matrix()->FactorReal(), 0);
    std::vector<double> solution(6, 0.0);
    ASSERT_EQ(state_.Matrix()->Solve(state_.Rhs.data(), solution.data()), 0);
    EXPECT_NEAR(solution[u.a], 2.0, 1e-12);
    EXPECT_NEAR(solution[u.b], 1.0, 1e-12);
    EXPECT_NEAR(solution[u.c], 1.0, 1e-12);
    EXPECT_NEAR(solution[u.inductor], 1e-3, 1e-15);  // 1 mA from B to C
}

TEST_F(ElementsTest, TransientStampsCarryTheCompanionModels) {
    Build(kDeck);
    const Unknowns u = Find(compiled_);
    BeginTrapezoidalStep();
    ReserveAll();

    // The capacitor (block 0) at 0.5 V after 0.2 nC; the inductor (block 1)
    // at 2 mA after a flux of 1 nWb.
    state_.Solution[u.b] = 0.5;
    state_.Solution[u.inductor] = 2e-3;
    state_.StateValues[1] = 0.2e-9;
    state_.StateValues[4 + 1] = 1e-9;
    LoadAll();

    std::vector<std::vector<double>> m(6, std::vector<double>(6, 0.0));
    const double g1 = 1e-3, g2 = 2e-3, gc = 1e-9 / 1e-9, gl = 1e-6 / 1e-9;
    m[u.a][u.a] += g1;
    m[u.a][u.b] -= g1;
    m[u.b][u.a] -= g1;
    m[u.b][u.b] += g1 + gc;
    m[u.c][u.c] += g2;
    m[u.inductor][u.b] = 1;
    m[u.inductor][u.c] = -1;
    m[u.b][u.inductor] = 1;
    m[u.c][u.inductor] = -1;
    m[u.inductor][u.inductor] = -gl;
    m[u.source][u.a] = 1;
    m[u.a][u.source] = 1;
    ExpectMatrix(m);
    // Capacitor: current (0.5n - 0.2n) / 1n = 0.3 A, ceq = 0.3 - 0.5 = -0.2.
    // Inductor: dflux/dt = (2n - 1n) / 1n = 1 V, ceq = 1 - 1000 * 2m = -1.
    EXPECT_NEAR(state_.StateDerivatives[0], 0.3, 1e-12);
    EXPECT_NEAR(state_.Rhs[u.b], 0.2, 1e-12);
    EXPECT_NEAR(state_.Rhs[u.inductor], -1.0, 1e-12);
    EXPECT_NEAR(state_.Rhs[u.c], 1e-3, 1e-15);
    EXPECT_NEAR(state_.Rhs[u.source], 2.0, 1e-15);
}

// A ladder long enough that the loads read records and elements well ahead of
// the one they stamp: every section still lands on its own elements, with its
// own value, in list order, twice over.
TEST_F(ElementsTest, LongLadderStampsEverySectionInPlace) {
    constexpr int kSections = 70;
    std::string deck = "LADDER\nV1 N1 0 1\n";
    for (int k = 1; k <= kSections; ++k) {
        deck += "R" + std::to_string(k) + " N" + std::to_string(k) + " N" + std::to_string(k + 1) + " " +
                std::to_string(k) + "\n";
        deck += "C" + std::to_string(k) + " N" + std::to_string(k + 1) + " 0 " + std::to_string(k) + "N\n";
    }
    Build(deck + ".OP\n.END\n");
    BeginTrapezoidalStep();
    ReserveAll();
    for (int pass = 0; pass < 2; ++pass) {
        LoadAll();
        int32_t position = 0;
        for (PoolItem* item = compiled_->devices[kListResistors].pool.first; item; item = item->next, ++position) {
            auto* r = static_cast<ResistorRecord*>(item);
            EXPECT_EQ(memory_.resistorEffective[static_cast<size_t>(position)], r->working) << position;
            EXPECT_NEAR(state_.Matrix()->GetElement(r->node1, r->node2)->Real, -1.0 / r->working, 1e-15) << position;
        }
        position = 0;
        for (PoolItem* item = compiled_->devices[kListCapacitors].pool.first; item; item = item->next, ++position) {
            auto* c = static_cast<CapacitorRecord*>(item);
            EXPECT_EQ(memory_.capacitorEffective[static_cast<size_t>(position)], c->working) << position;
            // The node's diagonal: both resistors beside it and C / h.
            const double left = c->working * 1e9;
            const double right = position + 1 < kSections ? 1.0 / (left + 1.0) : 0.0;
            EXPECT_NEAR(state_.Matrix()->GetElement(c->node1, c->node1)->Real, 1.0 / left + right + left, 1e-9 * left)
                << position;
        }
    }
}

// An RC ladder of `sections` resistors in series from a 1 V source, each node
// with its own capacitor to ground.
std::string RcLadderDeck(int sections) {
    std::string deck = "LADDER\nV1 N1 0 1\n";
    for (int k = 1; k <= sections; ++k) {
        deck += "R" + std::to_string(k) + " N" + std::to_string(k) + " N" + std::to_string(k + 1) + " " +
                std::to_string(100 + 7 * k) + "\n";
        deck += "C" + std::to_string(k) + " N" + std::to_string(k + 1) + " 0 " + std::to_string(k) + "P\n";
    }
    return deck;
}

// Resistors and capacitors without expressions or outputs load by a shorter
// path than the others; a device's output request sends it the general way.
// Both must give the same bits: matrix, right-hand side, charges and
// effective values, under every formula, at ordinary and predicted points,
// companion currents held at their limit included.
TEST_F(ElementsTest, PlainElementsLoadAsTheGeneralLoadDoes) {
    constexpr int kSections = 40;
    std::string deck = RcLadderDeck(kSections);
    // Capacitors between two nodes and from ground to a node load by the
    // full stamp.
    deck += "CF1 N3 N7 2P\nCF2 0 N5 3P\n";
    Build(deck + ".OP\n.END\n");
    state_.AnalysisPhase = kPhaseTransient;
    state_.ChargeTermsActive = 1;
    state_.UseSolutionVoltages = 1;
    ReserveAll();
    for (size_t e = 1; e < state_.Solution.size(); ++e)
        state_.Solution[e] = 0.3 + 0.01 * static_cast<double>(e * e % 17);
    std::vector<double> values(state_.StateValues.size()), derivatives(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = 1e-12 * static_cast<double>(i % 11) - 3e-12;
        derivatives[i] = 1e-3 * static_cast<double>(i % 5) - 2e-3;
    }
    // Past charges that drive two companion currents beyond the limit, one either way.
    values[4 * 2 + 1] = 1e70;
    values[4 * 5 + 1] = -1e70;
    struct Outcome {
        std::vector<double> matrix, rhs, values, derivatives, resistors, capacitors;
    };
    const auto load = [&](bool general) {
        for (int list : {kListResistors, kListCapacitors})
            for (PoolItem* item = compiled_->devices[list].pool.first; item; item = item->next)
                static_cast<DeviceRecord*>(item)->quantityRefs = general ? 1 : 0;
        state_.StateValues = values;
        state_.StateDerivatives = derivatives;
        LoadAll();
        Outcome o{{},
                  state_.Rhs,
                  state_.StateValues,
                  state_.StateDerivatives,
                  memory_.resistorEffective,
                  memory_.capacitorEffective};
        // The trash cans take the stamps on ground's row and column, which
        // no one reads: the plain loads step over them.
        for (const MatrixElement* element : state_.Entries()->items)
            if (!state_.Matrix()->IsTrash(element)) o.matrix.push_back(element->Real);
        return o;
    };
    const struct {
        int32_t method, order;
    } formulas[] = {{kIntegrationTrapezoidal, 1},
                    {kIntegrationTrapezoidal, 2},
                    {kIntegrationGear, 1},
                    {kIntegrationGear, 2},
                    {kIntegrationGear, 3}};
    for (int32_t mode : {kModeFloat, kModeInitPredictor}) {
        for (const auto& formula : formulas) {
            SCOPED_TRACE(testing::Message() << mode << " " << formula.method << " " << formula.order);
            IntegrationFormula& f = state_.Formula;
            f.IntegrationMethod = formula.method;
            f.IntegrationOrder = formula.order;
            f.TimeStep = 1e-9;
            const double steps[] = {1e-9, 1.3e-9, 0.8e-9, 1.1e-9};
            std::copy(std::begin(steps), std::end(steps), f.PreviousSteps);
            ASSERT_TRUE(ComputeIntegrationCoefficients(f));
            state_.IterationMode = mode;
            const Outcome plain = load(false);
            const Outcome general = load(true);
            EXPECT_EQ(plain.matrix, general.matrix);
            EXPECT_EQ(plain.rhs, general.rhs);
            EXPECT_EQ(plain.values, general.values);
            EXPECT_EQ(plain.derivatives, general.derivatives);
            EXPECT_EQ(plain.resistors, general.resistors);
            EXPECT_EQ(plain.capacitors, general.capacitors);
            // The loads did integrate: the charges follow the formula.
            EXPECT_NE(plain.derivatives, derivatives);
        }
    }
}

// The later iterations of a time point load the plain capacitors from what
// the point's predicted load took of them. They must load what the general
// load does, bit for bit, and only while the point lasts: a step changed
// without a predicted load, or outputs asked for, send them back to the
// records. With a capacitor whose first node is ground the facts test every
// node they use; without one, they find every node in range once and use
// them untested; with every capacitor to ground, they never ask for a second
// node and go four at a time where the processor can (seven fours and two
// more here). Two capacitors have charge histories that drive their
// companion currents beyond the limit, one either way.
enum PointFactsDeck { kFloatingToGround, kGroundToFloating, kAllToGround };
class PointFactsTest : public ElementsTest, public ::testing::WithParamInterface<PointFactsDeck> {};

TEST_P(PointFactsTest, LoadAsTheGeneralLoadDoes) {
    const bool groundFirst = GetParam() == kGroundToFloating;
    constexpr int kSections = 30;
    std::string deck = RcLadderDeck(kSections);
    if (GetParam() != kAllToGround)
        deck += groundFirst ? "CF1 N3 N7 2P\nCF2 0 N5 3P\n" : "CF1 N3 N7 2P\nCF2 N5 0 3P\n";
    Build(deck + ".OP\n.END\n");
    state_.AnalysisPhase = kPhaseTransient;
    state_.ChargeTermsActive = 1;
    state_.UseSolutionVoltages = 1;
    state_.Time = 2e-6;
    ReserveAll();
    std::vector<double> values(state_.StateValues.size()), derivatives(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = 1e-12 * static_cast<double>(i % 11) - 3e-12;
        derivatives[i] = 1e-3 * static_cast<double>(i % 5) - 2e-3;
    }
    values[4 * 2 + 1] = 1e70;
    values[4 * 5 + 1] = -1e70;
    DeviceList& capacitors = compiled_->devices[kListCapacitors];
    // Outputs asked for turn every capacitor to the general load.
    const auto ask = [&](bool outputs) {
        capacitors.quantityRefs = outputs ? 1 : 0;
        for (PoolItem* item = capacitors.pool.first; item; item = item->next)
            static_cast<DeviceRecord*>(item)->quantityRefs = outputs ? 1 : 0;
    };
    struct Outcome {
        std::vector<double> matrix, rhs, values, derivatives;
        bool operator==(const Outcome&) const = default;
    };
    // Iteration k of the point: a solution of its own, then the load.
    const auto load = [&](int32_t mode, int k) {
        for (size_t e = 1; e < state_.Solution.size(); ++e)
            state_.Solution[e] = 0.3 + 0.01 * static_cast<double>((e * e + 5 * static_cast<size_t>(k)) % 17);
        state_.IterationMode = mode;
        LoadAll();
        Outcome o{{}, state_.Rhs, state_.StateValues, state_.StateDerivatives};
        for (const MatrixElement* element : state_.Entries()->items)
            if (!state_.Matrix()->IsTrash(element)) o.matrix.push_back(element->Real);
        return o;
    };
    // The predicted load, three iterations, then (with `restep`) a fourth
    // after the step changed without a predicted load.
    IntegrationFormula& f = state_.Formula;
    const auto point = [&](bool general, bool restep) {
        ask(general);
        state_.StateValues = values;
        state_.StateDerivatives = derivatives;
        f.TimeStep = 1e-9;
        EXPECT_TRUE(ComputeIntegrationCoefficients(f));
        std::vector<Outcome> outcomes{load(kModeInitPredictor, 0)};
        EXPECT_EQ(memory_.capacitorFacts.valid, !general);
        if (!general) EXPECT_EQ(memory_.capacitorFacts.highestNode > 0, !groundFirst);
        if (!general) EXPECT_EQ(memory_.capacitorFacts.allGrounded, GetParam() == kAllToGround);
        for (int k = 1; k <= 3; ++k) outcomes.push_back(load(kModeFloat, k));
        if (restep) {
            f.TimeStep = 0.7e-9;
            EXPECT_TRUE(ComputeIntegrationCoefficients(f));
            outcomes.push_back(load(kModeFloat, 4));
        }
        return outcomes;
    };
    const struct {
        int32_t method, order;
    } formulas[] = {{kIntegrationTrapezoidal, 1},
                    {kIntegrationTrapezoidal, 2},
                    {kIntegrationGear, 1},
                    {kIntegrationGear, 2},
                    {kIntegrationGear, 3}};
    for (const auto& formula : formulas) {
        for (bool restep : {false, true}) {
            SCOPED_TRACE(testing::Message() << formula.method << " " << formula.order << " " << restep);
            f.IntegrationMethod = formula.method;
            f.IntegrationOrder = formula.order;
            const double steps[] = {1e-9, 1.3e-9, 0.8e-9, 1.1e-9};
            std::copy(std::begin(steps), std::end(steps), f.PreviousSteps);
            const std::vector<Outcome> plain = point(false, restep);
            const std::vector<Outcome> general = point(true, restep);
            ASSERT_EQ(plain.size(), general.size());
            for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(plain[i] == general[i]) << "load " << i;
            // The iterations did move the charges.
            EXPECT_NE(plain[1].values, plain[2].values);
        }
    }
    // Outputs asked for after the predicted load: the next iteration gives
    // every capacitor its current.
    ask(false);
    load(kModeInitPredictor, 0);
    ASSERT_TRUE(memory_.capacitorFacts.valid);
    ask(true);
    for (PoolItem* item = capacitors.pool.first; item; item = item->next)
        static_cast<CapacitorRecord*>(item)->current = 12345.0;
    load(kModeFloat, 1);
    int32_t block = 0;
    for (PoolItem* item = capacitors.pool.first; item; item = item->next, ++block)
        EXPECT_EQ(static_cast<CapacitorRecord*>(item)->current, state_.StateDerivatives[4 * static_cast<size_t>(block)])
            << block;
    ask(false);
}

INSTANTIATE_TEST_SUITE_P(Decks, PointFactsTest, ::testing::Values(kFloatingToGround, kGroundToFloating, kAllToGround));

TEST_F(ElementsTest, AZeroResistorLoadsAsRminAndSourcesScale) {
    Build("Z\nV1 A 0 4\nR1 A 0 0\n.OP\n.END\n");
    const Unknowns u{First<ResistorRecord>(compiled_, kListResistors)->node1, 0, 0, 0, 0};
    ReserveAll();
    state_.SourceScale = 0.25;
    LoadAll();
    EXPECT_NEAR(state_.Matrix()->GetElement(u.a, u.a)->Real, 1.0 / state_.Options.rmin, 1e-3);
    int32_t branch = compiled_->analogNodeCount + 1;
    EXPECT_EQ(state_.Rhs[branch], 1.0);
}

// A .NODESET value ties its node only in the junction and fix iterations of
// the first operating point; an .IC value in every DC iteration unless the
// run starts from initial conditions.
TEST_F(ElementsTest, InitialConditionsTieTheirNodesOnlyWhileDue) {
    Build("N\nV1 A 0 1\nR1 A B 1K\nR2 B 0 1K\n.OP\n.END\n");
    const int32_t b = First<ResistorRecord>(compiled_, kListResistors)->node2;
    std::vector<InitialConditionEntry> table(1);
    table[0].kind = 'V';
    table[0].value = 0.7;
    table[0].node1 = b;
    state_.InitialConditionTable = &table;
    ReserveAll();

    struct Case {
        int32_t nodeset, ic, useIc, phase, mode, iterations;
        bool active;
    };
    const Case cases[] = {
        {1, 0, 0, kPhaseDc, kModeInitJunction, 0, true},  {1, 0, 0, kPhaseDc, kModeInitFix, 0, true},
        {1, 0, 0, kPhaseDc, kModeFloat, 0, false},        {1, 0, 0, kPhaseDc, kModeInitJunction, 3, false},
        {0, 1, 0, kPhaseDc, kModeFloat, 9, true},         {0, 1, 1, kPhaseDc, kModeFloat, 9, false},
        {0, 1, 0, kPhaseTransient, kModeFloat, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        state_.HasNodeset = c.nodeset;
        state_.HasInitialConditions = c.ic;
        state_.UseInitialConditions = c.useIc;
        state_.AnalysisPhase = c.phase;
        state_.IterationMode = c.mode;
        state_.TotalIterations = c.iterations;
        state_.LoadAnalysis = kLoadOperatingPoint;
        LoadAll();
        const double g = c.active ? 1e6 : 1e-20;
        EXPECT_NEAR(state_.Matrix()->GetElement(b, b)->Real, 2e-3 + g, 1e-9);
        EXPECT_NEAR(state_.Rhs[b], c.active ? 0.7e6 : 0.0, 1e-6);
    }
}

// Coupled inductors: each flux takes M times the other current, and the
// branch rows carry -Ag0 M on each other's currents.
TEST_F(ElementsTest, CoupledInductorsShareTheirFlux) {
    Build("K\nV1 A 0 1\nR0 A C 10\nL1 C 0 1U\nL2 B 0 4U\nR1 B 0 1K\nK1 L1 L2 0.5\n.OP\n.END\n");
    InductorRecord* l1 = nullptr;
    InductorRecord* l2 = nullptr;
    for (PoolItem* item = compiled_->devices[kListInductors].pool.first; item; item = item->next) {
        auto* l = static_cast<InductorRecord*>(item);
        (l1 == nullptr ? l1 : l2) = l;
    }
    ASSERT_NE(l2, nullptr);
    if (l1->node1 == l2->node1) std::swap(l1, l2);
    // The compiler resolves a K statement's inductors; a coupling left
    // without them refuses to reserve rather than couple nothing.
    auto* k = First<InductorCouplingRecord>(compiled_, kListInductorCouplings);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->inductors.size(), 2u);
    EXPECT_TRUE((k->inductors[0] == l1 && k->inductors[1] == l2) || (k->inductors[0] == l2 && k->inductors[1] == l1));
    k->inductors.clear();
    EXPECT_EQ(ReserveInductors(state_), kResultNotBuilt);
    state_.DcPair.entries.Clear();
    k->inductors = {l1, l2};
    state_.AnalysisPhase = kPhaseTransient;
    state_.ChargeTermsActive = 1;
    state_.UseSolutionVoltages = 1;
    state_.IterationMode = kModeFloat;
    state_.Formula.IntegrationMethod = kIntegrationGear;
    state_.Formula.IntegrationOrder = 1;
    state_.Formula.TimeStep = 1e-9;
    state_.Formula.PreviousSteps[0] = 1e-9;
    ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
    ReserveAll();
    state_.Solution[l1->branch] = 1e-3;
    state_.Solution[l2->branch] = 2e-3;
    LoadAll();

    const double mutual = 0.5 * std::sqrt(1e-6 * 4e-6);  // 1 uH
    SparseMatrix* m = state_.Matrix();
    EXPECT_NEAR(m->GetElement(l1->branch, l2->branch)->Real, -1e9 * mutual, 1e-9);
    EXPECT_NEAR(m->GetElement(l2->branch, l1->branch)->Real, -1e9 * mutual, 1e-9);
    EXPECT_NEAR(m->GetElement(l1->branch, l1->branch)->Real, -1e9 * (l1->working == 1e-6 ? 1e-6 : 4e-6), 1e-6);
    // Flux of L1: L1 i1 + M i2; the companion current is its derivative minus
    // Ag0 times the flux, 0 from a zero history.
    const int32_t b1 = InductorStateBlock(state_, compiled_->devices[kListInductors].pool.first == l1 ? 0 : 1);
    EXPECT_NEAR(state_.StateValues[4 * b1], l1->working * 1e-3 + mutual * 2e-3, 1e-18);
    EXPECT_NEAR(state_.Rhs[l1->branch], 0.0, 1e-12);
}

// A capacitor with a voltage coefficient stores the integral of its
// capacitance, and its companion current is taken about the present voltage;
// at a DC point no capacitor drives a current, whatever its history.
TEST_F(ElementsTest, VoltageDependentCapacitorAndDcPoint) {
    Build("C\nV1 A 0 1\nR1 A B 1K\nC1 B 0 1N\n.OP\n.END\n");
    auto* c = First<CapacitorRecord>(compiled_, kListCapacitors);
    std::vector<double> values = {1.0, 0.1, 0.0};
    ModelRecord model{};
    model.Values = values.data();
    c->model = &model;
    c->constantCapacitance = 0;
    const int32_t b = c->node1;
    ReserveAll();

    state_.AnalysisPhase = kPhaseTransient;
    state_.ChargeTermsActive = 1;
    state_.UseSolutionVoltages = 1;
    state_.IterationMode = kModeFloat;
    state_.Formula.IntegrationMethod = kIntegrationGear;
    state_.Formula.IntegrationOrder = 1;
    state_.Formula.TimeStep = 1e-9;
    state_.Formula.PreviousSteps[0] = 1e-9;
    ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
    state_.Solution[b] = 2.0;
    LoadAll();
    const double c0 = c->working;
    const double q = c0 * 2.0 * (1.0 + 0.1 * 2.0 / 2.0);
    const double cap = c0 * (1.0 + 0.1 * 2.0);
    EXPECT_NEAR(state_.StateValues[0], q, 1e-21);
    EXPECT_NEAR(state_.Matrix()->GetElement(b, b)->Real, 1e-3 + 1e9 * cap, 1e-6);
    // ceq = dq/dt - geq v, drawn out of node B.
    EXPECT_NEAR(state_.Rhs[b], -(1e9 * q - 1e9 * cap * 2.0), 1e-9);

    // A DC point with a history that would return a current under the
    // trapezoidal rule: the capacitor stays open.
    state_.AnalysisPhase = kPhaseDc;
    state_.ChargeTermsActive = 0;
    state_.Formula.IntegrationMethod = kIntegrationTrapezoidal;
    state_.Formula.IntegrationOrder = 2;
    ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
    state_.StateDerivatives[1] = 5.0;
    LoadAll();
    EXPECT_EQ(state_.Rhs[b], 0.0);
    EXPECT_NEAR(state_.Matrix()->GetElement(b, b)->Real, 1e-3, 1e-15);
    c->model = nullptr;
}

// Once a load has stamped every resistor by the plain path, later loads put
// the resistors' summed stamps in place. The matrix, right-hand side and
// effective values must be those of the stamping load, bit for bit, while the
// values hold; a changed value, an output request or an earlier item on a
// resistor's element sends the load back to stamping.
class ResistorSumsTest : public ElementsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ResistorSumsTest, LoadAsTheStampsDo) {
    constexpr int kSections = 30;
    std::string deck = "LADDER\nV1 N1 0 1\n";
    for (int k = 1; k <= kSections; ++k) {
        deck += "R" + std::to_string(k) + " N" + std::to_string(k) + " N" + std::to_string(k + 1) + " " +
                std::to_string(100 + 7 * k) + "." + std::to_string(k % 7) + "\n";
        deck += "C" + std::to_string(k) + " N" + std::to_string(k + 1) + " 0 " + std::to_string(k) + "P\n";
    }
    deck += "R99 N5 N5 1K\nR98 N9 0 3.3\n";
    // With an item reserved before the resistors on one of their elements.
    const bool earlierItem = GetParam();
    Build(deck + ".OP\n.END\n");
    BeginTrapezoidalStep();
    for (size_t e = 1; e < state_.Solution.size(); ++e)
        state_.Solution[e] = 0.2 + 0.03 * static_cast<double>(e * e % 13);
    auto* r3 = First<ResistorRecord>(compiled_, kListResistors);
    for (int k = 1; k < 3; ++k) r3 = static_cast<ResistorRecord*>(r3->next);
    if (earlierItem) {
        ASSERT_EQ(ReserveEntry(*state_.Entries(), r3->node1, r3->node1), 0);
    }
    ReserveAll();
    struct Outcome {
        std::vector<double> matrix, rhs, resistors;
    };
    // MatrixBuilt 0 is a load after a reserve: it stamps and takes no sums.
    const auto load = [&](int32_t built) {
        state_.MatrixBuilt = built;
        ResetLoad(state_.Entries(), state_.Cursor, state_.Rhs.data(), state_.Rhs.size(), false);
        if (earlierItem) state_.Cursor.Stamp(0.125);
        LoadIndependentSources(state_);
        EXPECT_EQ(LoadResistors(state_, memory_), 0);
        EXPECT_EQ(LoadInductors(state_), 0);
        EXPECT_EQ(LoadCapacitors(state_, memory_), 0);
        LoadInitialConditions(state_);
        EXPECT_EQ(state_.Cursor.Position(), state_.Entries()->Size());
        Outcome o{{}, state_.Rhs, memory_.resistorEffective};
        for (const MatrixElement* element : state_.Entries()->items)
            if (!state_.Matrix()->IsTrash(element)) o.matrix.push_back(element->Real);
        return o;
    };
    const auto expectSame = [](const Outcome& a, const Outcome& b) {
        ASSERT_EQ(a.matrix.size(), b.matrix.size());
        for (size_t i = 0; i < a.matrix.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(a.matrix[i]), std::bit_cast<uint64_t>(b.matrix[i])) << i;
        EXPECT_EQ(a.rhs, b.rhs);
        EXPECT_EQ(a.resistors, b.resistors);
    };
    // Loads that stamp until the sums are taken (never with the earlier
    // item), then loads from the sums: all the same bits.
    const auto settle = [&](const Outcome& expected) {
        for (int i = 0; i < 12; ++i) expectSame(expected, load(1));
        EXPECT_EQ(memory_.resistorSums.valid, !earlierItem);
        expectSame(expected, load(1));
    };
    const Outcome stamped = load(0);
    EXPECT_FALSE(memory_.resistorSums.valid);
    settle(stamped);
    // A new value: stamped again, then summed again.
    r3->working *= 1.75;
    const Outcome changed = load(1);
    EXPECT_FALSE(memory_.resistorSums.valid);
    settle(changed);
    // An output request: the resistor's power is computed, by stamping.
    r3->powerRefs = 1;
    state_.Power.PowerDissipated = 0.0;
    expectSame(changed, load(1));
    EXPECT_GT(state_.Power.PowerDissipated, 0.0);
    r3->powerRefs = 0;
    expectSame(changed, load(1));
    // A new temperature factor, the working value as it was: stamped again,
    // then summed again.
    r3->temperatureFactor *= 1.25;
    const Outcome warmer = load(1);
    EXPECT_FALSE(memory_.resistorSums.valid);
    EXPECT_NE(warmer.resistors, changed.resistors);
    settle(warmer);
}

INSTANTIATE_TEST_SUITE_P(EarlierItem, ResistorSumsTest, ::testing::Bool());
}  // namespace
