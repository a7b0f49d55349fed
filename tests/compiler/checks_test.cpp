// Numbering of unknowns, the topology and DC-path checks, device expressions
// and the binding of device quantities, on small circuits set up by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/dcpath.h"
#include "compiler/devexpr.h"
#include "compiler/deviceexpression.h"
#include "compiler/devicelinks.h"
#include "compiler/numbering.h"
#include "compiler/options.h"
#include "compiler/quantities.h"
#include "compiler/setupservices.h"
#include "compiler/topology.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/result.h"
#include "expr/evaluate.h"
#include "expr/services.h"
#include "models/modeltypes.h"
#include "shell/ui/app.h"
#include "tests/compiler/setup_fixture.h"

namespace {

// Builds small netlists from numbered nodes and checks what the compile does with them after
// set-up. In most tests the part helpers add parts to doc_, Build sets up, numbers and sizes the
// vectors, and Shown runs one check and returns the message ids gathered in shown_. No simulation
// runs: node voltages and branch currents are written straight into compiled_->solution, and
// compiled expressions are then evaluated against them. The analysis kind has to be set before the
// vectors are allocated, because it decides their size.
class CompChecksTest : public SetupFixture {
protected:
    // Tests change these preferences, which outlive the test, so they are saved here and put back
    // in TearDown.
    void SetUp() override {
        SetupFixture::SetUp();
        savedAddPaths_ = Prefs().addDcPathToGround;
        savedWarning_ = Prefs().dcPathWarning;
        SetAnalysisKind(0);
    }
    // The value -1 is the one the DC-path test uses for a run that is not dynamic; one of its rows
    // sets 2, which must not reach the next test.
    void TearDown() override {
        Prefs().addDcPathToGround = savedAddPaths_;
        Prefs().dcPathWarning = savedWarning_;
        RunState().dynamicAnalysis = -1;
        SetupFixture::TearDown();
    }
    // In these helpers a and b become the part's first and second node, and 0 is ground. The order
    // matters wherever a test reads a signed voltage or current.
    SchematicObject* V(const char* name, int a, int b, const char* value = "5") {
        return AddPart(kTypeVSpice, name, value, {a, b});
    }
    SchematicObject* R(const char* name, int a, int b, const char* value = "1k") {
        return AddPart(kTypeResistor, name, value, {a, b});
    }
    SchematicObject* C(const char* name, int a, int b) { return AddPart(kTypeCapacitor, name, "1u", {a, b}); }
    SchematicObject* L(const char* name, int a, int b) { return AddPart(kTypeInductor, name, "1m", {a, b}); }
    SchematicObject* I(const char* name, int a, int b) { return AddPart(kTypeISpice, name, "1m", {a, b}); }

    // Set-up, numbering and the first vector group, as the compile runs them.
    int Build() {
        int rc = Process();
        if (rc) return rc;
        // Numbering comes first because the vectors are sized from the unknown count it sets. If
        // Process fails, neither step runs and its code is returned.
        NumberSimulatorObjects(compiled_);
        return AllocateSolutionVectors(compiled_, kFirstVectorGroup);
    }
    // The id of each message shown by a step.
    template <class F>
    std::vector<int> Shown(F step, int expected) {
        // Clearing first keeps messages from Build or an earlier step out of the result.
        shown_.clear();
        EXPECT_EQ(step(), expected);
        return shown_;
    }
    // The outcome is taken from status, not from a return value. No place for a constant is
    // passed, so even a plain number goes to the expression compiler, which other tests use as
    // their reference. Pass 1 serves trial compiles before numbering, and pass 2 those that bind
    // quantities to a numbered circuit.
    int Compile(DeviceExpression& expression, const char* text, int setupPass = 0, int complexCurrents = 0) {
        expression.pendingText = text;
        int status = 0;
        CompileDeviceExpression(doc_.get(), &expression, complexCurrents, nullptr, &status, nullptr, setupPass);
        return status;
    }
    // Only the real part is returned. The expression must have been compiled without an error
    // first.
    double Evaluate(DeviceExpression& expression) {
        ComplexNumber value{0, 0};
        EXPECT_EQ(EvaluateExpression(&expression.Compiled(), &value), 0);
        return value.re;
    }
    // A quantity's text, the message its set-up compile shows (0 for none) and
    // the value it then reads.
    struct QuantityRow {
        const char* text;
        int message;
        double value;
    };
    // Compiles with pass 2, so the circuit must be numbered and its solution filled in beforehand.
    // A row with a message must show exactly that one message, and its value is not read.
    void ExpectQuantities(std::initializer_list<QuantityRow> rows) {
        for (const QuantityRow& row : rows) {
            DeviceExpression e;
            shown_.clear();
            EXPECT_EQ(Compile(e, row.text, 2), row.message ? kResultShown : 0) << row.text;
            EXPECT_EQ(shown_, row.message ? std::vector<int>{row.message} : std::vector<int>{}) << row.text;
            if (!row.message) {
                EXPECT_NEAR(Evaluate(e), row.value, 1e-12) << row.text;
            }
        }
    }

    int savedAddPaths_ = 0;
    int savedWarning_ = 1;
    std::string Text() const { return LastMessageText(); }
};

TEST_F(CompChecksTest, UnknownsAreNodesThenInductorsThenSourceBranches) {
    // An RC ladder, a V-R-L loop, and a network of current sources and resistors.
    auto rc = [this] {
        V("V1", 1, 0);
        R("R1", 1, 2);
        C("C1", 2, 0);
        R("R2", 2, 3);
        C("C2", 3, 0);
    };
    auto vrl = [this] {
        V("V1", 1, 0);
        R("R1", 1, 2);
        L("L1", 2, 0);
    };
    auto ir = [this] {
        I("I1", 0, 1);
        R("R1", 1, 2);
        R("R2", 2, 0);
    };
    struct Row {
        const char* name;
        std::function<void()> build;
        int nodes, unknowns, states;
    };
    // The ladder has three nodes and one source branch, so 4 unknowns, and two capacitors give 2
    // states. The V-R-L loop has two nodes, an inductor branch and a source branch, again 4, with
    // 1 state. Current sources and resistors add nothing to their two nodes.
    const Row rows[] = {{"rc ladder", rc, 3, 4, 2}, {"v-r-l", vrl, 2, 4, 1}, {"current sources", ir, 2, 2, 0}};
    for (const Row& row : rows) {
        Reset();
        // The previous row ended with kind 1, so the kind is set back before this circuit is
        // built.
        SetAnalysisKind(0);
        row.build();
        ASSERT_EQ(Build(), 0) << row.name;
        EXPECT_EQ(compiled_->analogNodeCount, row.nodes) << row.name;
        EXPECT_EQ(compiled_->unknownCount, row.unknowns) << row.name;
        // Three entries are kept beyond the unknowns, and each state takes four: the ladder has
        // 4+3 = 7 solution entries and 4*2 = 8 state entries. For the AC kind below, its solution
        // grows to 2*4+3 = 11.
        EXPECT_EQ(compiled_->solution.size(), static_cast<size_t>(row.unknowns) + 3) << row.name;
        EXPECT_EQ(compiled_->states[0].size(), static_cast<size_t>(4 * row.states)) << row.name;
        // Numbering again gives the same numbers; an AC run sizes for 2N.
        EXPECT_EQ(NumberSimulatorObjects(compiled_), row.unknowns) << row.name;
        SetAnalysisKind(1);
        ASSERT_EQ(AllocateSolutionVectors(compiled_, kFirstVectorGroup), 0);
        EXPECT_EQ(compiled_->solution.size(), static_cast<size_t>(2 * row.unknowns) + 3) << row.name;
    }
}

TEST_F(CompChecksTest, InductorsComeBeforeSourcesAndCurrentSourcesTakeNone) {
    V("V1", 1, 0);
    L("L1", 1, 2);
    I("I1", 2, 0);
    L("L2", 2, 0);
    ASSERT_EQ(Build(), 0);
    auto inductors = Records<InductorRecord>(kListInductors);
    auto sources = Records<SourceRecord>(kListSpiceSources);
    // Nodes 1 and 2 take the first two numbers, so L1 and L2 get 3 and 4 and V1 gets 5, although
    // V1 was added first. Branch 0 on I1 means that it has no unknown of its own.
    EXPECT_EQ(inductors[0]->branch, 3);
    EXPECT_EQ(inductors[1]->branch, 4);
    EXPECT_EQ(sources[0]->branch, 5);  // V1
    EXPECT_EQ(sources[1]->branch, 0);  // I1
    EXPECT_EQ(compiled_->unknownCount, 5);
}

TEST_F(CompChecksTest, VoltageLoops) {
    struct Row {
        const char* name;
        std::function<void()> build;
        bool skipInductors;
        int message;
        const char* culprit;  // the part shown with the loop
    };
    // The commas inside the lambdas run the helpers from left to right, so parts are added in the
    // order written. In a loop of sources the part shown is the last one added; with an inductor
    // across a source it is the source, though the inductor came later. The chain passes because
    // only a resistor closes it, and the shorted source is a loop by itself with both ends on node
    // 1.
    const Row rows[] = {
        {"two sources in parallel", [this] { V("V1", 1, 0), V("V2", 1, 0, "3"), R("R1", 1, 0); }, false, 10853, "V2"},
        {"inductor across a source", [this] { V("V1", 1, 0), L("L1", 1, 0); }, false, 10853, "V1"},
        {".SKIP_L_LOOP", [this] { V("V1", 1, 0), L("L1", 1, 0); }, true, 0, nullptr},
        {"chain of sources", [this] { V("V1", 1, 0), V("V2", 2, 1), V("V3", 3, 2), R("R1", 3, 0); }, false, 0, nullptr},
        {"loop away from ground", [this] { V("V1", 1, 0), V("V2", 2, 1), V("V3", 2, 1), R("R1", 2, 0); }, false, 10853,
         "V3"},
        {"shorted source", [this] { V("V1", 1, 1), R("R1", 1, 0); }, false, 10853, "V1"},
    };
    for (const Row& row : rows) {
        Reset();
        SetAnalysisKind(0);
        row.build();
        // Set straight on the compiled circuit before Build, so the set-up must leave the flag as
        // it finds it.
        compiled_->skipInductorLoopCheck = row.skipInductors;
        ASSERT_EQ(Build(), 0) << row.name;
        auto shown = Shown([&] { return CheckVoltageLoops(doc_.get(), compiled_->analogNodeCount); },
                           row.message ? kResultShown : 0);
        EXPECT_EQ(shown, row.message ? std::vector<int>{row.message} : std::vector<int>{}) << row.name;
        if (row.culprit) {
            // The kind is asserted first because the object is read from the location right after
            // it.
            ASSERT_EQ(CompileErrorLocation(doc_.get())->kind, kLocationObject) << row.name;
            EXPECT_EQ(Attribute(CompileErrorLocation(doc_.get())->object, kAttrPart), row.culprit) << row.name;
        }
    }
}

TEST_F(CompChecksTest, NodeConnections) {
    struct Row {
        const char* name;
        std::function<void()> build;
        int floatingCheck;
        int message;
    };
    // Only the resistor's loose end depends on floatingCheck. A source with a loose end passes
    // even with the check on, while the O device is refused with it off, under a message of its
    // own.
    const Row rows[] = {
        {"resistor with a dangling end", [this] { V("V1", 1, 0), R("R1", 1, 2); }, 1, 10842},
        {"preference off", [this] { V("V1", 1, 0), R("R1", 1, 2); }, 0, 0},
        {"source with a dangling end", [this] { V("V1", 1, 0), R("R1", 1, 0), V("V2", 1, 2); }, 1, 0},
        {"O device alone, preference off",
         [this] {
             R("R1", 1, 0), AddPart(kTypeO, "O1", "", {1, 2, 0});
         },
         0, 10855},
        {"connected", [this] { V("V1", 1, 0), R("R1", 1, 0); }, 1, 0},
    };
    for (const Row& row : rows) {
        Reset();
        row.build();
        // There is no Build here: this check needs neither set-up nor numbering.
        auto shown =
            Shown([&] { return CheckNodeConnections(doc_.get(), row.floatingCheck); }, row.message ? kResultShown : 0);
        EXPECT_EQ(shown, row.message ? std::vector<int>{row.message} : std::vector<int>{}) << row.name;
        // The message must name the loose node, and the error location must point at the resistor
        // that ends there.
        if (row.message == 10842) {
            EXPECT_NE(Text().find("node 2"), std::string::npos) << Text();
            EXPECT_EQ(Attribute(CompileErrorLocation(doc_.get())->object, kAttrPart), "R1");
        }
    }
}

TEST_F(CompChecksTest, DcPathToGround) {
    struct Row {
        const char* name;
        std::function<void()> build;
        int addPaths;  // 2: the preference off, but a dynamic DC run
        int result;
        int message;
        const char* named;  // the node list of the message
        int resistorsAdded;
    };
    // Node 3 lies between two capacitors, so nothing carries DC to it. Node 2 is reached through
    // R1 and V1, which is why the message names node 3 alone.
    auto capacitorNode = [this] { V("V1", 1, 0), R("R1", 1, 2), C("C1", 2, 3), C("C2", 3, 0); };
    // Nodes 2 to 13 each hang on one capacitor, twelve without a DC path. The message lists only
    // the first nine, 2 to 10, but when paths are added each of the twelve gets its resistor.
    auto twelve = [this] {
        V("V1", 1, 0), R("R0", 1, 0);
        for (int n = 2; n <= 13; ++n) C(("C" + std::to_string(n)).c_str(), n, 0);
    };
    // Resistors, inductors and voltage sources carry DC; capacitors and current sources do not.
    // Without added paths the check fails with kResultShown. With them it returns 0 and still
    // warns, under different message numbers, except in the dynamic run, which adds the resistor
    // without a message.
    const Row rows[] = {
        {"capacitor only", capacitorNode, 0, kResultShown, 10856, "Node 3 has", 0},
        {"capacitor only, tied", capacitorNode, 1, 0, 10861, "Node 3 has", 1},
        {"current source", [this] { I("I1", 0, 1), C("C1", 1, 0); }, 0, kResultShown, 10856, "Node 1 has", 0},
        {"voltage source", [this] { V("V1", 1, 0), C("C1", 1, 0); }, 0, 0, 0, "", 0},
        {"inductor path", [this] { V("V1", 1, 0), C("C1", 1, 2), L("L1", 2, 0); }, 0, 0, 0, "", 0},
        // Ground reached only at the far end of a path numbered away from it,
        // through two resistors side by side.
        {"path from the far end",
         [this] { V("V1", 1, 2), R("R1", 2, 3), R("R2", 3, 4), R("R3", 4, 0), R("R4", 4, 0); }, 0, 0, 0, "", 0},
        {"twelve nodes", twelve, 0, kResultShown, 10863, "Nodes 2, 3, 4, 5, 6, 7, 8, 9, 10 have", 0},
        {"twelve nodes, tied", twelve, 1, 0, 10862, "Nodes 2, 3, 4, 5, 6, 7, 8, 9, 10 have", 12},
        {"dynamic DC mode ties silently", capacitorNode, 2, 0, 0, "", 1},
    };
    for (const Row& row : rows) {
        Reset();
        SetAnalysisKind(0);
        // Value 2 leaves the preference off and marks a dynamic run instead, so the resistor added
        // in that row comes from the run mode alone.
        Prefs().addDcPathToGround = row.addPaths == 1;
        RunState().dynamicAnalysis = row.addPaths == 2 ? 2 : -1;
        Prefs().dcPathWarning = 1;
        // This resistance must come back as the value of the added resistor, checked further down.
        GetCircuitOptions(doc_.get())->settings.rNodeGnd = 5e9;
        row.build();
        ASSERT_EQ(Build(), 0) << row.name;
        // The circuit's own resistors are counted first, since the added ones go into the same
        // list.
        const size_t before = Records<ResistorRecord>(kListResistors).size();
        auto shown = Shown([&] { return BuildNodeAdjacency(doc_.get(), compiled_->analogNodeCount); }, row.result);
        EXPECT_EQ(shown, row.message ? std::vector<int>{row.message} : std::vector<int>{}) << row.name;
        if (row.message) {
            EXPECT_NE(Text().find(row.named), std::string::npos) << Text();
        }
        if (row.result) {
            ASSERT_EQ(CompileErrorLocation(doc_.get())->kind, kLocationObject) << row.name;
            // In "Node 1 has" the character at index 5 is the node number. Only the current source
            // row has a '1' there, and its error points at the current source; the other failing
            // rows point at a capacitor.
            EXPECT_EQ(CompileErrorLocation(doc_.get())->object->definition->type,
                      row.message == 10856 && row.named[5] == '1' ? kTypeISpice : kTypeCapacitor)
                << row.name;
        }
        auto resistors = Records<ResistorRecord>(kListResistors);
        ASSERT_EQ(resistors.size(), before + row.resistorsAdded) << row.name;
        if (row.resistorsAdded) {
            // An added resistor has ground as its first node. The newest one is at the end of the
            // list.
            EXPECT_EQ(resistors.back()->node1, 0);
            EXPECT_DOUBLE_EQ(resistors.back()->working, 5e9);
            // Tied, the circuit passes the check.
            EXPECT_EQ(BuildNodeAdjacency(doc_.get(), compiled_->analogNodeCount), 0) << row.name;
        }
    }
}

TEST_F(CompChecksTest, DeviceExpressionsCompileAfterNumbering) {
    Define(".define X 5");
    V("V1", 1, 0);
    // With X = 5 this comes down to the constant 10, so the record keeps no tokens and the number
    // sits in working. R3 below depends on a voltage and on time, so it has to stay a formula.
    SchematicObject* r1 = R("R1", 1, 2, "{2*X}");
    R("R2", 2, 0, "1k");
    R("R3", 2, 0, "1k+V(1)*TIME");
    R("R4", 2, 0, "MINR(V(1))");
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(ProcessDeviceExpressions(doc_.get(), 0), 0);
    EXPECT_TRUE(shown_.empty()) << Text();
    auto resistors = Records<ResistorRecord>(kListResistors);
    EXPECT_EQ(resistors[0]->value.TokenCount(), 0);
    EXPECT_DOUBLE_EQ(resistors[0]->working, 10.0);
    EXPECT_EQ(compiled_->FindLink(r1)->record, resistors[0]);
    EXPECT_DOUBLE_EQ(resistors[1]->working, 1000.0);
    EXPECT_GT(resistors[2]->value.TokenCount(), 0);
    // The expression reads the solution the numbering sized.
    compiled_->solution[1] = 2.0;
    CurrentRunState().vars.time = 3.0;
    ComplexNumber value{0, 0};
    ASSERT_EQ(EvaluateExpression(&resistors[2]->value.Compiled(), &value), 0);
    EXPECT_DOUBLE_EQ(value.re, 1006.0);
    // The time belongs to the shared run state, so it goes back to zero before the next circuit.
    CurrentRunState().vars.time = 0.0;
    EXPECT_EQ(compiled_->devices[kListResistors].hasStatefulExpressions, 1);

    // A failing text stops the pass; the later ones are dropped.
    Reset();
    SetAnalysisKind(0);
    V("V1", 1, 0);
    // The name is unknown, so R1 fails first. R2 has a correct text but comes later, and must end
    // up neither compiled nor still waiting.
    SchematicObject* bad = R("R1", 1, 0, "1k+NOSUCH");
    R("R2", 1, 0, "2k+V(1)");
    ASSERT_EQ(Build(), 0);
    shown_.clear();
    EXPECT_EQ(ProcessDeviceExpressions(doc_.get(), 0), kResultShown);
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(CompileErrorLocation(doc_.get())->object, bad);
    EXPECT_FALSE(Records<ResistorRecord>(kListResistors)[1]->value.HasText());
    EXPECT_EQ(Records<ResistorRecord>(kListResistors)[1]->value.TokenCount(), 0);
}

// A value's waiting text is kept in place up to six characters and on the
// heap beyond: each length on either side of the boundary survives copies,
// moves, being set from its own text, and Take, which leaves none.
TEST(ValueTextTest, TextsOnBothSidesOfTheInPlaceLimitSurviveCopiesAndMoves) {
    // "2.2MEG" has six characters and is the longest of these kept in place; "1.5MEG1" has seven
    // and is the shortest that goes to the heap.
    for (const std::string text : {"", "1", "2.2MEG", "1.5MEG1", "1k+V(1)*TIME+V(2)*V(3)-SQRT(ABS(V(4)))"}) {
        SCOPED_TRACE(text);
        ValueText value;
        value = text;
        EXPECT_EQ(value.empty(), text.empty());
        EXPECT_EQ(value, text);
        ValueText copy(value);
        ValueText moved(std::move(copy));
        // ValueText promises an empty source after a move, which is more than std::string
        // guarantees.
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(moved, text);
        // The view points into the very text being replaced, so the assignment must not free or
        // overwrite the old characters before it has copied them.
        moved = moved.View();
        EXPECT_EQ(moved, text);
        // For the longer texts, the short text followed by the copy takes the value from the heap
        // to in-place storage and back again.
        value = "x";
        value = moved;
        EXPECT_EQ(value, text);
        EXPECT_EQ(moved.Take(), text);
        EXPECT_TRUE(moved.empty());
        EXPECT_STREQ(moved.c_str(), "");
        moved = std::move(value);
        EXPECT_EQ(moved, text);
    }
}

// Plain decimal values skip the expression compiler: each must give the very
// constant the compiler gives, other texts still compile, and a value compiled
// again later gets tokens (and loses them) as its text says.
TEST_F(CompChecksTest, PlainNumbersGiveTheCompilersConstantAndValuesCompileAgain) {
    V("V1", 1, 0);
    R("R1", 1, 0, "1");
    ASSERT_EQ(Build(), 0);
    // Differs from Compile in passing a place for the constant, which is what lets a plain number
    // skip the expression compiler.
    auto compileValue = [&](DeviceExpression& value, const char* text, double* constant) {
        value.pendingText = text;
        int status = 0;
        CompileDeviceExpression(doc_.get(), &value, 0, nullptr, &status, constant, 0);
        return status;
    };
    for (const char* text :
         {"1", "4.7", ".5", "5.", "007", "0.1", "0.30000000000004", "123456789.1234567", "1E3", "1k", "2.2MEG"}) {
        DeviceExpression fast, full;
        // None of the texts means -1, so a constant that was never written cannot pass the
        // comparison.
        double constant = -1.0;
        EXPECT_EQ(compileValue(fast, text, &constant), 0) << text;
        EXPECT_EQ(fast.TokenCount(), 0) << text;
        ASSERT_EQ(Compile(full, text), 0) << text;
        // An exact comparison on purpose: the short way may not differ from the compiler even in
        // the last bit.
        EXPECT_EQ(constant, Evaluate(full)) << text;
    }
    DeviceExpression value;
    double constant = 0.0;
    ASSERT_EQ(compileValue(value, "4.7", &constant), 0);
    // A plain number leaves no compiled form behind at all, not merely an empty one.
    EXPECT_EQ(value.compiled, nullptr);
    EXPECT_DOUBLE_EQ(constant, 4.7);
    ASSERT_EQ(compileValue(value, "1k+V(1)", &constant), 0);
    ASSERT_GT(value.TokenCount(), 0);
    compiled_->solution[1] = 2.0;
    EXPECT_DOUBLE_EQ(Evaluate(value), 1002.0);
    // The tokens of "1k+V(1)" have to go when the new text is a plain number, or the old formula
    // would still stand beside the constant 3.
    ASSERT_EQ(compileValue(value, "3", &constant), 0);
    EXPECT_EQ(value.TokenCount(), 0);
    EXPECT_DOUBLE_EQ(constant, 3.0);
    shown_.clear();
    // Two decimal points do not make a plain number, and the text must be refused with a single
    // message rather than read as 1.2.
    EXPECT_EQ(compileValue(value, "1.2.3", &constant), kResultShown);
    EXPECT_EQ(shown_.size(), 1u);
}

// A value that is a lone number becomes the record's constant without a
// compile; the constant must be the very double the compiler gives.
TEST_F(CompChecksTest, LoneNumbersSkipTheCompilerWithTheSameConstant) {
    // The circuit has no parts; it is built only to give the expressions a compiled circuit to
    // work with.
    ASSERT_EQ(Build(), 0);
    for (const char* text : {"1K", "10UF", "4K7", "2.2MEG", "1MEG5", ".5P", "5.K", "3R3", "1MIL", "0.1F", "7V",
                             "33N_X", "1.000000000000001K", "1k", "1E3", "1OHM", "1.2.3K", "2K+1"}) {
        DeviceExpression quick, full;
        quick.pendingText = text;
        int status = 0;
        double constant = -1.0;
        CompileDeviceExpression(doc_.get(), &quick, 0, nullptr, &status, &constant, 0);
        const int fullStatus = Compile(full, text);
        // Some texts may be refused. Both ways must then refuse them alike, and the row ends there
        // because no constant is left to compare.
        EXPECT_EQ(status, fullStatus) << text;
        if (status || fullStatus) continue;
        ASSERT_EQ(quick.TokenCount(), 0) << text;
        // Sums and products of constants may stay formulas; a lone constant is one token.
        const ExprToken* only = full.Compiled().FirstToken();
        if (!only || only->Next() || only->code != kOperandConstant) continue;
        // Compares the bytes of the two doubles. EXPECT_DOUBLE_EQ would let a difference of a few
        // units in the last place through.
        EXPECT_EQ(std::memcmp(&constant, &only->operand.value, sizeof constant), 0)
            << text << ": " << constant << " against " << only->operand.value;
    }
}

TEST_F(CompChecksTest, QuantitiesOfPartsAndNodePairs) {
    V("V1", 1, 0);
    R("R1", 1, 2, "1k");
    R("R2", 2, 0, "2k");
    C("C1", 2, 3);
    L("L1", 3, 0);
    R("R3", 4, 0);
    R("R4", 4, 0);
    ASSERT_EQ(Build(), 0);
    ASSERT_EQ(ProcessDeviceExpressions(doc_.get(), 0), 0);
    std::vector<double>& s = compiled_->solution;
    // Node voltages sit at the node numbers, while the currents of L1 and V1 sit at the branch
    // numbers read from their records.
    s[1] = 5.0, s[2] = 2.0, s[3] = 0.5;
    const int l1 = Records<InductorRecord>(kListInductors)[0]->branch;
    const int v1 = Records<SourceRecord>(kListSpiceSources)[0]->branch;
    s[l1] = 0.25, s[v1] = -0.003;
    // Power is read from the records and not worked out from the solution, so it is put there by
    // hand.
    PowerOf(*Records<ResistorRecord>(kListResistors)[0])[kPowerDissipated] = 0.5;
    PowerOf(*Records<SourceRecord>(kListSpiceSources)[0])[kPowerGenerated] = 0.015;
    // With 5 V and 2 V at its ends, R1 reads 3 V and 3/1k = 0.003 A; swapping the nodes turns the
    // sign. I(4,0) is refused because R3 and R4 both lie between those nodes, I(1,4) because no
    // part does, and I(XYZ) because nothing has that name. Message 10416 answers a quantity that
    // the named part or node does not have.
    ExpectQuantities({
        {"V(R1)", 0, 3.0},    {"V(C1)", 0, 1.5},     {"V(2)", 0, 2.0},     {"I(R1)", 0, 0.003},
        {"I(1,2)", 0, 0.003}, {"I(2,1)", 0, -0.003}, {"I(L1)", 0, 0.25},   {"I(V1)", 0, -0.003},
        {"R(R2)", 0, 2000.0}, {"L(L1)", 0, 1e-3},    {"C(3,2)", 0, 1e-6},  {"I(4,0)", 10414, 0},
        {"I(1,4)", 10413, 0}, {"I(XYZ)", 10412, 0},  {"IB(R1)", 10416, 0}, {"I(2)", 10416, 0},
        {"R(C1)", 10416, 0},  {"PD(R1)", 0, 0.5},    {"PG(V1)", 0, 0.015}, {"Q(C1)", kResultNotBuilt, 0},
    });
}

// Classic decks and schematics name a supply after its node label (VDD on
// VDD): a quantity of a lone name is the part's where the quantity is one of
// parts, the node's for a voltage.
TEST_F(CompChecksTest, QuantitiesOfPartsNamedLikeNodes) {
    V("VDD", 1, 0);
    R("RL", 1, 2, "1k");
    R("R2", 2, 0, "2k");
    ASSERT_EQ(Build(), 0);
    // The labels are added by hand after the build; the second field is the node number, so VDD is
    // node 1 and RL is node 2.
    doc_->build.nodeNames.push_back({"VDD", 1, 1, 0});
    doc_->build.nodeNames.push_back({"RL", 2, 1, 0});
    ASSERT_EQ(ProcessDeviceExpressions(doc_.get(), 0), 0);
    std::vector<double>& s = compiled_->solution;
    s[1] = 5.0, s[2] = 2.0;
    s[Records<SourceRecord>(kListSpiceSources)[0]->branch] = -0.003;
    // V(RL) gives 2, the voltage of node RL, and not the 3 V across the resistor of that name.
    // I(RL) and R(RL) still mean the resistor. R(VDD) fails because the part VDD is a source, and
    // the lookup does not fall back on the node.
    ExpectQuantities({
        {"I(VDD)", 0, -0.003}, {"V(VDD)", 0, 5.0},     {"I(RL)", 0, 0.003}, {"R(RL)", 0, 1000.0},
        {"V(RL)", 0, 2.0},     {"V(VDD,RL)", 0, 3.0},  {"R(VDD)", 10416, 0}, {"IB(RL)", 10416, 0},
    });
}

TEST_F(CompChecksTest, EnergyIsTheRunningIntegralOfPower) {
    V("V1", 1, 0);
    R("R1", 1, 0);
    ASSERT_EQ(Build(), 0);
    DeviceExpression e;
    ASSERT_EQ(Compile(e, "ED(R1)", 2), 0);
    // ED is compiled as PD under a running-integral flag, which is why the formatted tokens show
    // PD(R1).
    EXPECT_NE(e.Flags() & kExprFlagRunningIntegral, 0u);
    char text[200];
    EXPECT_NE(std::string(FormatExpressionTokens(&e.Compiled(), text, sizeof text)).find("PD(R1)"), std::string::npos)
        << text;
    ResistorRecord* r1 = Records<ResistorRecord>(kListResistors)[0];
    // Only the power of R1 is marked as read; its other quantities stay unmarked.
    EXPECT_NE(r1->powerRefs & kRefDeviceExpressions, 0);
    EXPECT_EQ(r1->quantityRefs, 0);
}

// A quantity an expression reads marks the device list of the part's kind,
// and only that list.
TEST_F(CompChecksTest, AReadQuantityMarksTheListOfItsKind) {
    // The links must be installed before the compile, which marks the lists through them; they are
    // taken out again at the end of the scope.
    ScopedPort<DeviceListLinks> links(InstallDeviceListLinks, &CompiledDeviceListLinks());
    V("V1", 1, 0);
    R("R1", 1, 2);
    C("C1", 2, 0);
    ASSERT_EQ(Build(), 0);
    DeviceExpression e;
    ASSERT_EQ(Compile(e, "ED(R1)", 2), 0);
    EXPECT_NE(DeviceLists()[kListResistors].powerRefs & kRefDeviceExpressions, 0);
    EXPECT_EQ(DeviceLists()[kListCapacitors].powerRefs, 0);
}

TEST_F(CompChecksTest, CurrentMeterOfACapacitorPin) {
    V("V1", 1, 0);
    R("R1", 1, 2);
    C("C1", 2, 0);
    ASSERT_EQ(Process(), 0);
    // The trial compiles before numbering: one meter, however often it is read.
    DeviceExpression trial;
    // Reading a capacitor's current in the trial pass puts a source in series with its first pin.
    // The pin moves from node 2 to a new node 3, and the source spans 2 and 3. The second trial
    // must find that source and not add another.
    ASSERT_EQ(Compile(trial, "I(C1)*2", 1), 0);
    ASSERT_EQ(Compile(trial, "I(C1)+1", 1), 0);
    EXPECT_EQ(compiled_->analogNodeCount, 3);
    auto sources = Records<SourceRecord>(kListSpiceSources);
    ASSERT_EQ(sources.size(), 2u);
    CapacitorRecord* c1 = Records<CapacitorRecord>(kListCapacitors)[0];
    SourceRecord* meter = sources[1];
    // The meter remembers the address of the pin's node field in the capacitor record, which is
    // how a later read can recognise it.
    EXPECT_EQ(meter->meteredSlot, &c1->node1);
    EXPECT_EQ(meter->node1, 2);
    EXPECT_EQ(meter->node2, 3);
    // At zero volts the meter leaves the voltages of the circuit as they were.
    EXPECT_DOUBLE_EQ(meter->working, 0.0);
    EXPECT_EQ(c1->node1, 3);
    EXPECT_EQ(NumberSimulatorObjects(compiled_), 5);  // 3 nodes, V1 and the meter
    ASSERT_EQ(AllocateSolutionVectors(compiled_, kFirstVectorGroup), 0);
    // The meter is a voltage source but closes no loop, because the capacitor is in series with
    // it.
    EXPECT_EQ(CheckVoltageLoops(doc_.get(), compiled_->analogNodeCount), 0);
    EXPECT_EQ(BuildNodeAdjacency(doc_.get(), compiled_->analogNodeCount), 0);  // the meter node hangs on node 2

    // After numbering the current reads the meter's branch.
    DeviceExpression bound;
    ASSERT_EQ(Compile(bound, "I(C1)*2", 2), 0);
    // The meter's branch current stands for the capacitor's: 0.125*2 = 0.25. Binding in pass 2
    // reuses the meter, so the count of sources stays at two.
    compiled_->solution[meter->branch] = 0.125;
    EXPECT_DOUBLE_EQ(Evaluate(bound), 0.25);
    EXPECT_EQ(Records<SourceRecord>(kListSpiceSources).size(), 2u);
    EXPECT_NE(meter->quantityRefs, 0);
}

}  // namespace

namespace {

TEST_F(CompChecksTest, WarningsAndCoreTurns) {
    // A part named like a node is only a warning.
    V("V1", 1, 0);
    R("OUT", 1, 0);
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(Shown([&] { return CheckPartNodeNames(doc_.get()); }, 0), std::vector<int>{});
    // The part was called OUT all along; only this label on node 1 makes the clash, and the check
    // still returns 0.
    doc_->build.nodeNames.push_back({"OUT", 1, 1, 0});
    EXPECT_EQ(Shown([&] { return CheckPartNodeNames(doc_.get()); }, 0), std::vector<int>{10866});

    // AC runs: every source without AC magnitude is warned about, once one has it not.
    SetAnalysisKind(1);
    Prefs().acSignalWarning = 1;
    EXPECT_EQ(Shown(
                  [&] {
                      WarnZeroAcMagnitudes(doc_.get());
                      return 0;
                  },
                  0),
              std::vector<int>{11891});
    Records<SourceRecord>(kListSpiceSources)[0]->values[kSourceFieldAcMagnitude] = 1.0;
    EXPECT_EQ(Shown(
                  [&] {
                      WarnZeroAcMagnitudes(doc_.get());
                      return 0;
                  },
                  0),
              std::vector<int>{});

    // The windings of a coupling on a core count turns.
    Reset();
    SetAnalysisKind(0);
    L("L1", 1, 0);
    L("L2", 1, 0);
    ASSERT_EQ(Process(), 0);
    // The coupling is put straight into its device list, with a creation kind taken from the table
    // for that list.
    auto* k = DeviceLists()[kListInductorCouplings].pool.AddNewConstructed<InductorCouplingRecord>(
        DeviceListCreationKind[kListInductorCouplings]);
    ASSERT_NE(k, nullptr);
    auto inductors = Records<InductorRecord>(kListInductors);
    k->inductors = {inductors[0], inductors[1]};
    // With a core, the working value of a winding is read as its turns: 20 passes and 0.5 is
    // refused. The same numbers pass while the coupling has no model.
    inductors[0]->working = 20.0;
    inductors[1]->working = 0.5;
    EXPECT_EQ(Shown([&] { return CheckTransformerTurns(doc_.get()); }, 0), std::vector<int>{});  // no core
    k->model = DefaultModelRecord(doc_.get(), kModelCore);
    ASSERT_NE(k->model, nullptr);
    EXPECT_EQ(Shown([&] { return CheckTransformerTurns(doc_.get()); }, kResultShown), std::vector<int>{10848});
    EXPECT_EQ(CompileErrorLocation(doc_.get())->object, inductors[1]->part);
}

}  // namespace

namespace {

// B, H, BSI, HSI and the state quantities of an inductor read the core it is
// wound on, named by the part or by the two nodes it lies between; an
// inductor on no core has none to read.
TEST_F(CompChecksTest, CoreQuantitiesReadTheCoreAnInductorIsWoundOn) {
    // Installed before the compiles below, and removed again at the end of the scope.
    ScopedPort<ExprDeviceRecords> records(InstallDeviceRecords, &CompiledDeviceRecords());
    V("V1", 1, 0);
    R("R1", 1, 2);
    L("L1", 2, 0);
    L("L2", 1, 0);
    ASSERT_EQ(Build(), 0);
    auto* k = DeviceLists()[kListInductorCouplings].pool.AddNewConstructed<InductorCouplingRecord>(
        DeviceListCreationKind[kListInductorCouplings]);
    ASSERT_NE(k, nullptr);
    InductorRecord* l1 = Records<InductorRecord>(kListInductors)[0];
    // Only L1 joins the coupling. L2 stays off the core, which is why B(L2) has to fail although
    // L2 is an inductor.
    k->inductors = {l1};
    k->model = DefaultModelRecord(doc_.get(), kModelCore);
    ASSERT_NE(k->model, nullptr);
    // The five numbers all differ, so a quantity that reads the wrong field gives a wrong value.
    k->core.appliedField = 50.0;
    k->core.field = 40.0;
    k->core.magnetization = 2000.0;
    k->core.acceptedMagnetization = 1900.0;
    k->core.slope = 7.5;
    constexpr double kPi = 3.14159265358979323846;
    struct Row {
        const char* text;
        int message;
        double value;
    };
    // B is the sum of field and magnetization, 40+2000 = 2040, times 4*pi/1000, about 25.6; BSI
    // scales the same sum by 4*pi*1e-7. H and HSI start from the applied field of 50, while HI
    // reads the field of 40. M gives the present magnetization and ML the accepted one. B(2,0)
    // finds L1 by its two nodes.
    const Row rows[] = {
        {"B(L1)", 0, 2040.0 * 4 * kPi / 1000},  {"H(L1)", 0, 50.0 * 4 * kPi / 1000},
        {"BSI(L1)", 0, 2040.0 * 4 * kPi * 1e-7}, {"HSI(L1)", 0, 50.0},
        {"M(L1)", 0, 2000.0},                    {"ML(L1)", 0, 1900.0},
        {"DMDH(L1)", 0, 7.5},                    {"HI(L1)", 0, 40.0},
        {"B(2,0)", 0, 2040.0 * 4 * kPi / 1000},  {"2*B(L1)+1", 0, 2 * 2040.0 * 4 * kPi / 1000 + 1},
        {"B(L2)", 10416, 0},                     {"B(R1)", 10416, 0},
    };
    for (const Row& row : rows) {
        DeviceExpression e;
        shown_.clear();
        EXPECT_EQ(Compile(e, row.text, 2), row.message ? kResultShown : 0) << row.text;
        EXPECT_EQ(shown_, row.message ? std::vector<int>{row.message} : std::vector<int>{}) << row.text;
        if (!row.message) {
            // The tolerance is relative because the values run from about 0.0026 for BSI to 2000
            // for M.
            EXPECT_NEAR(Evaluate(e), row.value, 1e-9 * std::fabs(row.value)) << row.text;
        }
    }
}

}  // namespace
