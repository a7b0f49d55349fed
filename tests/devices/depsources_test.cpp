// Controlled sources, ideal lines and switches from deck to engine: the E, G,
// B, T and W lines, the polynomial sources' parse with its refusals, their
// operating points against the polynomial in its term order, a divider with
// E, F, G and H that converges like a resistive one, the ideal line's DC ties
// and delayed wave, and switch decks reaching the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/depsources.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/spicedevices.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "compiler/topology.h"
#include "core/dialect.h"
#include "core/report_port.h"
#include "core/result.h"
#include "devices/depsources.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/spicedoc.h"
#include "engine/newton.h"
#include "engine/setup.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Fixture that takes small decks as far as a test needs: into parts with Read, into a compiled
// circuit with Compile, or up to a DC matrix ready for Newton with Build. It holds one document at
// a time, and Read and Compile drop the previous one first, so pointers to parts and records from
// an earlier deck are dead after the next call.
class DepSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
        SetAnalysisKind(2);
        ResetFloatingPointState();
    }
    void TearDown() override {
        // The deck goes before the library and the analysis kind, so it is released under the same
        // settings it was compiled with.
        Close();
        library_.reset();
        SetAnalysisKind(-1);
    }
    void Close() {
        // Makes Close repeatable: Read and Compile call it before the first deck exists, and
        // TearDown calls it whatever the test did.
        if (!document_) return;
        // The circuit, reader and define table are released through the document pointer, so the
        // document itself must go last. compiled_ is borrowed from the circuit and is cleared with
        // it.
        ReleaseCompiledCircuit(state_, document_.get());
        ReleaseSpiceReader(document_.get());
        ReleaseDefineTable(document_.get());
        CurrentRunContext().circuitDocument = nullptr;
        document_.reset();
        compiled_ = nullptr;
    }
    // Reads the deck's lines into parts only.
    int Read(const std::string& text, int dialect = kSpiceDialectPSpice) {
        Close();
        shown_.clear();
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        // The dialect has to be set before the text is read, because it decides what a line means:
        // a B line is a GaAsFET in one dialect and a behavioural source in another.
        document_->dialect = dialect;
        CurrentRunContext().circuitDocument = document_.get();
        EXPECT_EQ(ResetSpiceReader(document_.get()), 0);
        return ReadSpiceText(document_.get());
    }
    // A full compile: 0, or the code with the shown message ids in shown_.
    int Compile(const std::string& text) {
        Close();
        shown_.clear();
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        const int rc = RunCircuitCompiler(document_.get(), 1);
        // Looked up even after a failed compile, so compiled_ may be null here. Callers check the
        // return code before they touch records.
        compiled_ = FindCompiledCircuit(document_.get());
        return rc;
    }
    // Compiles and builds the DC matrix for an operating point.
    int Build(const std::string& text) {
        const int rc = Compile(text);
        EXPECT_EQ(rc, 0) << text << LastMessageText();
        // A compile that returns 0 but leaves no circuit becomes -1, so a caller comparing with 0
        // cannot go on with a null compiled_.
        if (rc || !compiled_) return rc ? rc : -1;
        // This fixture runs no temperature set-up, so the resistors' factor is set by hand. At 1.0
        // a 1K resistor counts as exactly 1000 ohms, which the expected voltages below rely on.
        for (PoolItem* item = compiled_->devices[kListResistors].pool.first; item; item = item->next)
            static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
        EXPECT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
        const int result = BuildAnalysisMatrix(state_, nullptr, true, state_.DcPair);
        // The flags describe the matrix just built: a DC operating point whose first load starts
        // from the junction mode. Tests that change phase later must set the same group again.
        state_.MatrixBuilt = 1;
        state_.AnalysisPhase = kPhaseDc;
        state_.LoadAnalysis = kLoadOperatingPoint;
        state_.OperatingPointActive = 1;
        state_.IterationMode = kModeInitJunction;
        return result;
    }
    // One full load must stamp exactly the entries the reserve made.
    void ExpectLoadMatchesReserve() {
        // Needs a built matrix. The load moves a cursor through the reserved entries, so a device
        // that reserves four entries and stamps three leaves the position short of the size. A
        // failed ASSERT leaves this helper but not the calling test.
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
        EXPECT_EQ(state_.Cursor.Position(), state_.Entries()->Size());
    }
    SchematicObject* Part(const char* name) {
        // Walks the document's objects in order and compares names exactly, including case. A
        // missing name gives null, so tests check the pointer first where the part itself is in
        // question.
        for (PoolItem* item = document_->objects.first; item; item = item->next) {
            auto* part = static_cast<SchematicObject*>(item);
            if (std::strcmp(GetAttributeText(part, kAttrPart), name) == 0) return part;
        }
        return nullptr;
    }
    int Node(const char* name) { return FindNodeNumber(document_.get(), name, -1, -1); }
    // Reads the present solution vector, so the value means something only after a solve, and
    // before the vectors are swapped.
    double V(const char* name) { return state_.Solution[static_cast<size_t>(Node(name))]; }
    template <class Record>
    std::vector<Record*> Records(int list) {
        // Keeps the pool's order, which lets tests pick records by index. The cast is unchecked,
        // so the Record type must be the one stored in that list.
        std::vector<Record*> records;
        for (PoolItem* item = compiled_->devices[list].pool.first; item; item = item->next)
            records.push_back(static_cast<Record*>(item));
        return records;
    }

    twtest::TempDir dir_;
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    CompiledCircuit* compiled_ = nullptr;
    SimulatorState state_;
    std::vector<int> shown_;
    // Answers 0 to each message and stores its id, so a test can compare the whole list and notice
    // an extra message too. The lambda uses shown_, which is declared earlier and therefore
    // outlives the reporter.
    ScopedTestReporter reporter_{[this](const MessageRequest&) {
        shown_.push_back(LastMessageId());
        return 0;
    }};
};

// Checks the reader alone: Read makes parts with attributes and pins, but no compiled circuit, so
// the undefined models TMOD, WMOD and GMOD do no harm here.
TEST_F(DepSourceTest, LinesBecomePartsOfTheirForm) {
    ASSERT_EQ(Read("T\n"
                   "E1 OUT 0 VALUE={V(IN)*2}\nE4 OUT 0 VALUE={V(IN)}+{1}\n"
                   "G1 OUT 0 POLY(2) A 0 B 0 0 1 1\n"
                   "E2 OUT 0 LAPLACE={V(A)-V(B)} {1/(1+S)}\n"
                   "G2 OUT 0 TABLE={V(A,B)} (0,0) (1,1)\n"
                   "E3 OUT 0 FREQ={V(A)} MAG RAD (0,0,0)\n"
                   "E5 OUT 0 LAPLACE {V(A,B)} = {1/(1+S/6283.2)}\n"
                   "G3 OUT 0 TABLE {V(A)} = (0,0) (1,10)\n"
                   "G4 OUT 0 FREQ {V(A,B)} =DB (0,0,0)\n"
                   "T1 A 0 B 0 Z0=50 TD=1N\n"
                   "T2 A 0 B 0 TMOD LEN=1\n"
                   "W1 A 0 VSENSE WMOD\n"
                   "B1 D G S GMOD 2\n"),
              0)
        << LastMessageText();
    // An attribute of 0 stands for the first attribute id of the part's type, resolved in the
    // loop. In the values, E1 loses the braces around its whole expression, while E4 keeps them:
    // its first and last brace are not a pair, and stripping them would leave V(IN)}+{1.
    struct Expect {
        const char* name;
        int type;
        const char* model;
        int attribute;
        const char* value;
    } expected[] = {
        {"E1", 37, "", kAttrValue, "V(IN)*2"},
        {"G1", kTypeGIofV, "", kAttrValue, "POLY(2) A 0 B 0 0 1 1"},
        {"E4", 37, "", kAttrValue, "{V(IN)}+{1}"},
        {"E2", 33, "", 0, "{1/(1+S)}"},
        {"G2", 39, "", 0, "(0,0) (1,1)"},
        {"E3", 45, "", 0, "(0,0,0)"},
        {"E5", 33, "", 0, "{1/(1+S/6283.2)}"},
        {"G3", 39, "", 0, "(0,0) (1,10)"},
        {"G4", 43, "", 0, "(0,0,0)"},
        {"T1", kTypeTline, "", kAttrValue, "Z0=50 TD=1N"},
        {"T2", kTypeTline, "TMOD", kAttrValue, "LEN=1"},
        {"W1", 116, "WMOD", 27, "VSENSE"},
        {"B1", kTypeGaAsFet, "GMOD", kAttrValue, "2"},
    };
    for (const Expect& e : expected) {
        SchematicObject* part = Part(e.name);
        ASSERT_NE(part, nullptr) << e.name;
        EXPECT_EQ(part->definition->type, e.type) << e.name;
        EXPECT_STREQ(GetAttributeText(part, kAttrModel), e.model) << e.name;
        const int attribute = e.attribute ? e.attribute : GetComponentType(e.type)->attributeIds[0];
        EXPECT_STREQ(GetAttributeText(part, attribute), e.value) << e.name;
    }
    // Simple inputs bind the control pins; others go through an auxiliary source.
    EXPECT_EQ(Part("G2")->pinNodes[2], Node("A"));
    EXPECT_EQ(Part("G2")->pinNodes[3], Node("B"));
    // V(A) names a single node, so the negative control pin falls to ground.
    EXPECT_EQ(Part("E3")->pinNodes[3], 0);
    // E2's input is a difference of two voltages, not a plain node pair. A VALUE source named
    // after E2 computes it, and its output node is E2's positive control pin, with the negative
    // one at ground.
    SchematicObject* auxiliary = Part("E_$$E2$$");
    ASSERT_NE(auxiliary, nullptr);
    EXPECT_EQ(auxiliary->definition->type, 37);
    EXPECT_STREQ(GetAttributeText(auxiliary, kAttrValue), "V(A)-V(B)");
    EXPECT_EQ(auxiliary->pinNodes[0], Part("E2")->pinNodes[2]);
    EXPECT_EQ(Part("E2")->pinNodes[3], 0);
    // Attribute 34 holds the format words between the input and the table, here MAG RAD. In G4 the
    // word DB sticks to the equals sign and must still be split off.
    EXPECT_STREQ(GetAttributeText(Part("E3"), 34), "MAG RAD");
    EXPECT_STREQ(GetAttributeText(Part("G4"), 34), "DB");
    // The form with a braced input and an equals sign must bind the same control pins as the form
    // G2 uses.
    EXPECT_EQ(Part("E5")->pinNodes[2], Node("A"));
    EXPECT_EQ(Part("E5")->pinNodes[3], Node("B"));

    // SPICE3 behavioural lines are VALUE sources; the first B line settles an
    // ambiguous text's dialect.
    ASSERT_EQ(Read("T\nB1 OUT 0 V=V(IN)*2\nB2 OUT 0 I = 2*I(V1)\n", kSpiceDialectAmbiguous), 0) << LastMessageText();
    EXPECT_EQ(Part("B1")->definition->type, 37);
    EXPECT_STREQ(GetAttributeText(Part("B1"), kAttrValue), "V(IN)*2");
    EXPECT_EQ(Part("B2")->definition->type, 35);
    EXPECT_STREQ(GetAttributeText(Part("B2"), kAttrValue), "2*I(V1)");

    // Malformed lines, read one per deck. 11900 answers a form whose equals sign or braces are not
    // where the reader needs them, 11903 a surplus field at the end of a line that is otherwise
    // complete.
    struct Bad {
        const char* line;
        int message;
    } bad[] = {
        {"E1 1 0 CHEBYSHEV={V(1)} = LP 1K 2K 1 40", 10902},
        {"E1 1 0 VALUE V(2)", 11900},
        {"E1 1 0 TABLE {V(2)} (0,0) (1,1)", 11900},
        {"E1 1 0 LAPLACE = V(2) {1/S}", 11900},
        {"W1 1 0 VSENSE WMOD EXTRA", 11903},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(Read(std::string("T\n") + b.line + "\n"), kResultShown) << b.line;
        EXPECT_EQ(shown_, std::vector<int>{b.message}) << b.line;
    }
}

// Follows the polynomial sources from deck text to record: how controls and coefficients are
// numbered, how a controlling source is found, and which message each malformed line gives.
TEST_F(DepSourceTest, PolySourcesParseTheirControlsAndCoefficients) {
    ASSERT_EQ(Compile("T\nV1 2 0 1\nV2 3 0 1\nR1 2 3 1\nR2 1 0 1\nE1 1 0 2 3 10\n"), 0) << LastMessageText();
    std::vector<PolySourceRecord*> sources = Records<PolySourceRecord>(kListPolySources);
    ASSERT_EQ(sources.size(), 1u);
    // Controls and coefficients both count from 1, with the constant term in coefficients[1]. A
    // plain gain is stored as a polynomial with a zero constant, so the gain 10 gives two
    // coefficients, 0 and 10, and an output of 0 + 10 * (V(2) - V(3)).
    PolySourceRecord& e1 = *sources[0];
    EXPECT_EQ(e1.sourceKind, 52);
    EXPECT_EQ(e1.inputCount, 1);
    EXPECT_EQ(e1.inputs[1].positive, Node("2"));
    EXPECT_EQ(e1.inputs[1].negative, Node("3"));
    EXPECT_EQ(e1.coefficientCount, 2);
    EXPECT_EQ(e1.coefficients[1], 0.0);
    EXPECT_EQ(e1.coefficients[2], 10.0);
    // Branch currents are numbered after the node voltages in the solution vector, so a branch
    // number must lie above the node count.
    EXPECT_GT(e1.branch, compiled_->analogNodeCount);

    // Names have no length limit, controls read POLY(n) pairs and sources,
    // and braced coefficients see the circuit's defines.
    const std::string longName(60, 'N');
    ASSERT_EQ(Compile("T\n.DEFINE K 3\nV1 " + longName + " 0 1\nVSENSE " + longName + " 2 0\nR1 2 0 1\nR2 1 0 1\n" +
                      "G1 1 0 POLY(2) " + longName + " 0 2 0 0 1 1\nH1 4 0 POLY(1) VSENSE 0 {K*2}\nR4 4 0 1\n"),
              0)
        << LastMessageText();
    sources = Records<PolySourceRecord>(kListPolySources);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0]->inputs[1].positive, Node(longName.c_str()));
    // After the two node pairs, the fields 0 1 1 are the constant and the factors of the first and
    // second control.
    EXPECT_EQ(sources[0]->coefficientCount, 3);
    EXPECT_EQ(sources[1]->inputs[1].sourceName, "VSENSE");
    // The control holds a pointer to the sensed source's branch number, not a copy of it, so the
    // test compares the number behind the pointer with the one in VSENSE's own record.
    ASSERT_NE(sources[1]->inputs[1].branch, nullptr);
    EXPECT_EQ(*sources[1]->inputs[1].branch,
              static_cast<SourceRecord*>(compiled_->FindLink(Part("VSENSE"))->record)->branch);
    // K is 3, so {K*2} is 6. It lands in slot 2 because the 0 before it is the constant term.
    EXPECT_EQ(sources[1]->coefficients[2], 6.0);

    // The deck around each line defines V1, VR and some resistors, so the bad line is what fails.
    // The 20-digit count does not fit 64 bits and must be refused like 0 and 100. POLY(2) needs
    // four control nodes and gets two. R1 exists but is no voltage source (10794), while VMISSING
    // has the right letter but is not in the deck (10799).
    struct Bad {
        const char* line;
        int message;
    } bad[] = {
        {"E1 1 0 POLY(0) 2 0 1", 10792},
        {"E1 1 0 POLY(100) 2 0 1", 10792},
        {"E1 1 0 POLY(99999999999999999999) 2 0 1", 10792},
        {"E1 1 0 NOWHERE 0 1", 10791},
        {"E1 1 0 POLY(2) 2 0", 10793},
        {"H1 1 0 POLY(1) ISENSE 0 5", 10794},
        {"E1 1 0 2 0 K*2", 10798},
        {"E1 1 0 2 0 1 IC=2", 11903},
        {"F1 1 0 R1 1", 10794},
        {"F1 1 0 VMISSING 1", 10799},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(Compile(std::string("T\nV1 2 0 1\nR1 1 0 1\nR2 2 0 1\nVR 2 3 1\nR3 3 0 1\n") + b.line + "\n"),
                  kResultShown)
            << b.line;
        EXPECT_EQ(shown_, std::vector<int>{b.message}) << b.line;
    }
}

// Pins the order in which coefficients are matched to products of the inputs. With two inputs the
// terms run x1, x2, x1^2, x1*x2, x2^2, x1^3, x1^2*x2: the degree rises, and within one degree the
// power moves from the first input to the later ones.
TEST_F(DepSourceTest, NextPolyExponentsFollowsTheTermOrder) {
    struct Case {
        int n;
        std::vector<std::vector<int>> terms;
    } cases[] = {
        {1, {{1}, {2}, {3}}},
        {2, {{1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}}},
        {3,
         {{1, 0, 0},
          {0, 1, 0},
          {0, 0, 1},
          {2, 0, 0},
          {1, 1, 0},
          {1, 0, 1},
          {0, 2, 0},
          {0, 1, 1},
          {0, 0, 2},
          {3, 0, 0}}},
    };
    for (const Case& c : cases) {
        // Slot 0 is spare, as in the records, so n inputs need n + 1 entries. All zeros is the
        // constant term, from which the first call steps to x1.
        std::vector<int> exponents(static_cast<size_t>(c.n) + 1, 0);
        for (const std::vector<int>& term : c.terms) {
            // The vector is both input and output: each call moves on from the exponents the last
            // one left, so it must not be reset between terms.
            NextPolyExponents(c.n, exponents);
            EXPECT_EQ(std::vector<int>(exponents.begin() + 1, exponents.end()), term) << "n=" << c.n;
        }
    }
    PolySourceRecord source{};
    source.inputCount = 1;
    source.inputs.resize(2);
    source.coefficientCount = 2;
    // Slot 1 is the constant 0 and slot 2 the factor 1, which makes the polynomial y = x. Any
    // difference between input and output in the loop then comes from the limits: 1e-40 is raised
    // to 1e-30, -1e40 is cut to -1e30, and an exact zero stays zero.
    source.coefficients = {0.0, 0.0, 1.0, 0.0};
    for (auto [x, y] : {std::pair{1e-40, 1e-30}, {-1e40, -1e30}, {0.0, 0.0}, {2.5, 2.5}}) {
        source.inputs[1].value = x;
        EXPECT_EQ(PolyValue(source, 0), y) << x;
    }
    // The second argument selects the derivative: 0 asks for the value, 1 for the slope by the
    // first input, which is 1 for y = x.
    EXPECT_EQ(PolyValue(source, 1), 1.0);
}

TEST_F(DepSourceTest, PolySourcesMatchTheirPolynomialAtTheOperatingPoint) {
    // x1 = 2, x2 = -3; terms P0, x1, x2, x1^2, x1*x2, x2^2, x1^3.
    const double x1 = 2.0, x2 = -3.0;
    // Seven of a two-input polynomial's terms, in the order the test above pins. With x1 = 2 and
    // x2 = -3 they add up as 0.5 + 2 + 6 + 1 - 0.6 - 0.45 + 0.08 = 8.53.
    const double p[] = {0.5, 1.0, -2.0, 0.25, 0.1, -0.05, 0.01};
    const double y =
        p[0] + p[1] * x1 + p[2] * x2 + p[3] * x1 * x1 + p[4] * x1 * x2 + p[5] * x2 * x2 + p[6] * x1 * x1 * x1;
    const std::string coefficients = " 0.5 1 -2 0.25 0.1 -0.05 0.01\n";
    // G1 names ground as its first output node, so its current flows into node 4 and the voltage
    // there comes out as +y. Its controls are written in parentheses to cover that spelling beside
    // E1's bare nodes.
    ASSERT_EQ(Build("T\nV1 1 0 2\nV2 2 0 -3\nRA 1 0 1K\nRB 2 0 1K\n"
                    "E1 3 0 POLY(2) 1 0 2 0" +
                    coefficients +
                    "R3 3 0 1K\n"
                    "G1 0 4 POLY(2) (1,0) (2,0)" +
                    coefficients +
                    "R4 4 0 1\n"
                    // Current control: the source currents are -2 mA and 3 mA.
                    "H1 5 0 POLY(2) V1 V2 0 1K 2K\nR5 5 0 1K\n"),
              0);
    ExpectLoadMatchesReserve();
    // Set again so that the solve does not depend on the mode in which the trial load left the
    // state.
    state_.IterationMode = kModeInitJunction;
    ASSERT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl1, state_.Options.gmin), 0);
    EXPECT_NEAR(V("3"), y, 1e-9);
    EXPECT_NEAR(V("4"), y, 1e-9);  // y amperes into 1 ohm
    // -2 mA times 1K plus 3 mA times 2K is -2 + 6 = 4 V.
    EXPECT_NEAR(V("5"), 1e3 * -2e-3 + 2e3 * 3e-3, 1e-9);
    // The gains are the partial derivatives at the solution.
    PolySourceRecord& e1 = *Records<PolySourceRecord>(kListPolySources)[0];
    // In numbers: 1 + 1 - 0.3 + 0.12 = 1.82 for the first input, and -2 + 0.2 + 0.3 = -1.5 for the
    // second.
    EXPECT_NEAR(e1.inputs[1].gain, p[1] + 2 * p[3] * x1 + p[4] * x2 + 3 * p[6] * x1 * x1, 1e-9);
    EXPECT_NEAR(e1.inputs[2].gain, p[2] + p[4] * x1 + 2 * p[5] * x2, 1e-9);
}

TEST_F(DepSourceTest, ModelBuiltControlledSourcesReadTheirSourcesBranches) {
    // An opamp-style stage: H senses V2's current through its first control,
    // F sums the currents of V1 and V2 through two.
    ASSERT_EQ(Compile("T\nV1 1 0 2\nR1 1 0 1K\nV2 2 0 -3\nR2 2 0 1K\nR3 3 0 1K\nR3B 3 0 1K\nR4 4 0 1K\nR4B 4 0 1K\n"),
              0)
        << LastMessageText();
    auto sources = Records<SourceRecord>(kListSpiceSources);
    ASSERT_EQ(sources.size(), 2u);
    // The calls below run outside the compiler, so the run context is pointed at this document by
    // hand before a set-up context is taken from it.
    CurrentRunContext().circuitDocument = document_.get();
    PolySourceRecord* h = nullptr;
    PolySourceRecord* f = nullptr;
    {
        std::optional<compiler::SetupContext> setup = compiler::SetupContextOf(document_.get());
        ASSERT_TRUE(setup);
        int status = 0;
        // The source passed in becomes the first control. H drives node 3 against ground, while F
        // has ground as its positive output, so that its current flows into node 4.
        h = AddControlledSourceRecord(*setup, nullptr, sources[1], Node("3"), 0, 53, 1, 1, 1.0, &status);
        f = AddControlledSourceRecord(*setup, nullptr, sources[0], 0, Node("4"), 51, 2, 2, 1.0, &status);
        ASSERT_EQ(status, 0);
    }
    ASSERT_NE(h, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(h->lastOutput, 1.0);
    EXPECT_EQ(h->coefficientCount, 2);
    // The arrays are larger than the counts in use: seven coefficient slots for two coefficients.
    // The caller can fill in factors and controls afterwards without resizing.
    EXPECT_EQ(h->coefficients.size(), 7u);
    EXPECT_EQ(h->inputs.size(), 6u);
    // Slot 2 is the first control's factor, since slot 1 is the constant. For H it is a
    // transresistance of 1000 ohms.
    h->coefficients[2] = 1000.0;
    // The call linked just the first control, so the second is tied by hand to V2's branch number.
    // This has to happen before the matrix is built, when the branches are needed to place
    // entries.
    f->inputs[2].branch = &sources[1]->branch;
    f->coefficients[2] = 1.0;
    f->coefficients[3] = 1.0;
    // Attached after both records were added, so the engine's state is set up for a circuit that
    // already contains them.
    ASSERT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
    for (PoolItem* item = compiled_->devices[kListResistors].pool.first; item; item = item->next)
        static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
    ASSERT_EQ(BuildAnalysisMatrix(state_, nullptr, true, state_.DcPair), 0);
    state_.MatrixBuilt = 1;
    state_.AnalysisPhase = kPhaseDc;
    state_.LoadAnalysis = kLoadOperatingPoint;
    state_.OperatingPointActive = 1;
    ExpectLoadMatchesReserve();
    state_.IterationMode = kModeInitJunction;
    ASSERT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl1, state_.Options.gmin), 0);
    EXPECT_NEAR(V("3"), 1000.0 * 3e-3, 1e-9);           // V2 carries 3 mA
    // F adds -2 mA and 3 mA to 1 mA. R4 and R4B in parallel make 500 ohms, hence 0.5 V.
    EXPECT_NEAR(V("4"), (-2e-3 + 3e-3) * 500.0, 1e-9);  // both currents into 500 ohm
}

// The divider draws 5 mA from V1, and the four controlled sources read either its middle node or
// that current. Their loads hang on nodes of their own, so they do not disturb what is sensed.
TEST_F(DepSourceTest, DividerWithControlledSourcesConvergesAtTheThirdLoad) {
    ASSERT_EQ(Build("Divider\nV1 1 0 10\nR1 1 2 1K\nR2 2 0 1K\n"
                    "E1 3 0 2 0 2\nR3 3 0 1K\n"
                    "G1 0 4 2 0 1M\nR4 4 0 1K\n"
                    "F1 0 5 V1 1\nR5 5 0 1K\n"
                    "H1 6 0 V1 1K\nR6 6 0 1K\n"),
              0);
    ExpectLoadMatchesReserve();
    state_.IterationMode = kModeInitJunction;
    EXPECT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl1, state_.Options.gmin), 0);
    // An exact count, not a limit: the circuit is linear, so a change in the start mode, the
    // convergence test or a source's stamp shows up here even when the voltages stay right.
    EXPECT_EQ(state_.IterationCount, 3);
    EXPECT_NEAR(V("2"), 5.0, 1e-9);
    EXPECT_NEAR(V("3"), 10.0, 1e-9);
    // The M in G1's gain is milli, so 5 V times 1 mS gives the 5 mA.
    EXPECT_NEAR(V("4"), 5.0, 1e-9);   // 5 mA into 1 kOhm
    EXPECT_NEAR(V("5"), -5.0, 1e-9);  // the source current is -5 mA
    EXPECT_NEAR(V("6"), -5.0, 1e-9);
    EXPECT_EQ(state_.Failures.count, 0);
}

TEST_F(DepSourceTest, LinearDependentSourcesSetUpAndLoad) {
    // The four linear kinds are schematic parts: they are made here beside a
    // compiled deck whose nodes they use. F senses the current from 1 to 6,
    // H the same current from 6 to 8.
    ASSERT_EQ(Compile("T\nV1 1 0 2\nR6 1 6 1G\nR7 6 8 1G\nR8A 8 0 1K\nR8B 8 0 1K\n"
                      "R2A 2 0 1K\nR2B 2 0 1K\nR3A 3 0 1K\nR3B 3 0 1K\nR4A 4 0 1K\nR4B 4 0 1K\n"
                      "R5A 5 0 1K\nR5B 5 0 1K\n"),
              0)
        << LastMessageText();
    // Pin order is output pair, then control pair. G and F have ground as positive output, so
    // their current flows into the load node. FL and HL name the two ends of the branch they
    // sense, and these branches bridge the 1G resistors in the deck.
    struct Source {
        const char* name;
        int type;
        const char* nodes[4];  // output +, output -, control +, control -
        const char* value;
    } sources[] = {
        {"GL", 26, {"0", "2", "1", "0"}, "1M"},
        {"FL", 27, {"0", "3", "1", "6"}, "2"},
        {"EL", 28, {"4", "0", "2", "0"}, "3,2,3.7"},
        {"HL", 29, {"5", "0", "6", "8"}, "1K"},
    };
    SpiceStatementContext context;
    context.document = document_.get();
    CurrentRunContext().circuitDocument = document_.get();
    {
        // Keeps the compiled circuit's device lists selected while the new parts are set up. The
        // block ends this scope and the set-up context before the engine attaches the circuit.
        DeviceListScope scope(compiled_->devices);
        std::optional<compiler::SetupContext> setup = compiler::SetupContextOf(document_.get());
        ASSERT_TRUE(setup);
        for (const Source& source : sources) {
            SchematicObject* part = nullptr;
            ASSERT_EQ(CreateSpicePart(context, source.name, source.type, &part), 0);
            // Ground is number 0 by definition and is entered directly, without a lookup by name.
            for (int pin = 0; pin < 4; ++pin)
                part->pinNodes[pin] = std::strcmp(source.nodes[pin], "0") == 0 ? 0 : Node(source.nodes[pin]);
            // The value must be in place before the set-up call, which takes the gain and any
            // further coefficients from it.
            SetAttribute(document_.get(), part, kAttrValue, source.value);
            ASSERT_EQ(SetupLinearTransducer(*setup, part), 0) << source.name << LastMessageText();
        }
    }
    auto records = Records<LinearDependentRecord>(kListDependentSources);
    ASSERT_EQ(records.size(), 4u);
    // Records come in the order the parts were made, so index 2 is EL with the value 3,2,3.7. The
    // third field is kept as a whole number: 3.7 becomes 3, cut off and not rounded.
    EXPECT_EQ(records[2]->gain, 3.0);
    EXPECT_EQ(records[2]->second, 2.0);
    EXPECT_EQ(records[2]->third, 3);
    EXPECT_EQ(records[2]->controlPlus, Node("2"));
    EXPECT_EQ(records[2]->outPlus, Node("4"));

    ASSERT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
    for (PoolItem* item = compiled_->devices[kListResistors].pool.first; item; item = item->next)
        static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
    ASSERT_EQ(BuildAnalysisMatrix(state_, nullptr, true, state_.DcPair), 0);
    state_.MatrixBuilt = 1;
    state_.AnalysisPhase = kPhaseDc;
    state_.LoadAnalysis = kLoadOperatingPoint;
    state_.OperatingPointActive = 1;
    ExpectLoadMatchesReserve();
    state_.IterationMode = kModeInitJunction;
    ASSERT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl1, state_.Options.gmin), 0);
    // 4 mA flow from 1 through both sensing branches into 500 ohm.
    EXPECT_NEAR(state_.Solution[static_cast<size_t>(records[1]->branch)], 4e-3, 1e-12);
    // GL feeds 1 mS * 2 V = 2 mA into 500 ohms, which gives 1 V. EL triples that to 3 V, FL
    // doubles the sensed 4 mA and gives 4 V, and HL turns 4 mA into 4 V.
    EXPECT_NEAR(V("2"), 1e-3 * 2.0 * 500.0, 1e-9);
    EXPECT_NEAR(V("3"), 2.0 * 4e-3 * 500.0, 1e-9);
    EXPECT_NEAR(V("4"), 3.0 * V("2"), 1e-9);
    EXPECT_NEAR(V("5"), 1e3 * 4e-3, 1e-9);
}

// Covers the value text of a switch part: a letter for what controls it, two levels, then on and
// off resistance. The deck supplies nodes and an inductor for the current-controlled case, and the
// switches are added to it by hand.
TEST_F(DepSourceTest, SwitchPartsReadTheirValue) {
    ASSERT_EQ(Compile("T\nV1 1 0 1\nL1 1 2 1U\nR2 2 0 1\nR3 3 0 1\nR4 3 4 1\nR5 4 0 1\n"), 0) << LastMessageText();
    SpiceStatementContext context;
    context.document = document_.get();
    CurrentRunContext().circuitDocument = document_.get();
    DeviceListScope scope(compiled_->devices);
    std::optional<compiler::SetupContext> setup = compiler::SetupContextOf(document_.get());
    ASSERT_TRUE(setup);
    // The record keeps conductances, so 1m and 1e6 ohms become 1000 and 1e-6 siemens. Left-out
    // fields get defaults: 1e30 for the second level, 1000 and 1e-9 siemens for the conductances.
    // V,1,1 is refused because equal levels leave no range to switch across.
    struct Case {
        const char* value;
        const char* control[2];
        int message;
        int kind;
        double level1, level2, on, off;
    } cases[] = {
        {"V,3,0,1m,1e6", {"3", "0"}, 0, 2, 3.0, 0.0, 1000.0, 1e-6},
        {"T,1m", {"3", "0"}, 0, 1, 1e-3, 1e30, 1000.0, 1e-9},
        {"I,1m,2m", {"1", "2"}, 0, 3, 1e-3, 2e-3, 1000.0, 1e-9},
        {"X,1,2", {"3", "0"}, 10835, 0, 0, 0, 0, 0},
        {"V,1,1", {"3", "0"}, 10835, 0, 0, 0, 0, 0},
        {"", {"3", "0"}, 10835, 0, 0, 0, 0, 0},
    };
    // Counts accepted switches, which makes it the index of the newest record. Refused cases skip
    // the increment, so they share one part name.
    int made = 0;
    for (const Case& c : cases) {
        SchematicObject* part = nullptr;
        ASSERT_EQ(CreateSpicePart(context, "SW" + std::to_string(made), kTypeSwitch, &part), 0);
        // On the part, pins 0 and 1 are the control pair and pins 2 and 3 the switched path.
        part->pinNodes[0] = Node(c.control[0]);
        part->pinNodes[1] = std::strcmp(c.control[1], "0") == 0 ? 0 : Node(c.control[1]);
        part->pinNodes[2] = Node("3");
        part->pinNodes[3] = Node("4");
        SetAttribute(document_.get(), part, kAttrValue, c.value);
        shown_.clear();
        const int rc = SetupSwitch(*setup, part);
        if (c.message) {
            EXPECT_EQ(rc, kResultShown) << c.value;
            EXPECT_EQ(shown_, std::vector<int>{c.message}) << c.value;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.value << LastMessageText();
        SwitchRecord& sw = *Records<SwitchRecord>(kListSwitches)[static_cast<size_t>(made++)];
        EXPECT_EQ(sw.switchKind, c.kind) << c.value;
        EXPECT_DOUBLE_EQ(sw.level1, c.level1) << c.value;
        EXPECT_DOUBLE_EQ(sw.level2, c.level2) << c.value;
        EXPECT_DOUBLE_EQ(sw.onConductance, c.on) << c.value;
        EXPECT_DOUBLE_EQ(sw.offConductance, c.off) << c.value;
        // The record orders its nodes differently from the part: its first node is the part's pin
        // 3.
        EXPECT_EQ(sw.nodes[0], Node("4")) << c.value;
        EXPECT_EQ(compiled_->FindLink(part)->record, &sw) << c.value;
    }
    // The current-controlled switch finds the inductor across its control pins.
    ASSERT_EQ(CheckSwitchInductors(document_.get()), 0);
    EXPECT_EQ(Records<SwitchRecord>(kListSwitches)[2]->controllingInductor, Records<InductorRecord>(kListInductors)[0]);
    // Moves one control node away from L1. No inductor then spans the control pair, and the same
    // check must refuse the switch.
    Records<SwitchRecord>(kListSwitches)[2]->nodes[3] = Node("3");
    shown_.clear();
    EXPECT_EQ(CheckSwitchInductors(document_.get()), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10865});
}

TEST_F(DepSourceTest, IdealLineTiesItsPortsAtDcAndDelaysItsWave) {
    // Source resistor, line and load are all 50 ohms. The DC level is thus 1 V halved, and in the
    // transient neither end sends a reflection back.
    ASSERT_EQ(Build("Line\nV1 1 0 1\nR1 1 2 50\nT1 2 0 3 0 Z0=50 TD=1N\nR2 3 0 50\n"), 0);
    ExpectLoadMatchesReserve();
    IdealLineRecord& line = *Records<IdealLineRecord>(kListIdealLines)[0];
    EXPECT_DOUBLE_EQ(line.delay, 1e-9);
    EXPECT_EQ(line.impedance, 50.0);
    state_.IterationMode = kModeInitJunction;
    ASSERT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl1, state_.Options.gmin), 0);
    // A DC line is a wire: equal port voltages, opposite port currents.
    EXPECT_NEAR(V("2"), 0.5, 1e-6);
    EXPECT_NEAR(V("3"), 0.5, 1e-6);
    EXPECT_NEAR(state_.Solution[static_cast<size_t>(line.branchA)], -state_.Solution[static_cast<size_t>(line.branchB)],
                1e-9);

    // A short transient by hand: the source steps from 0 to 1 V at t = 0.
    SourceRecord& source = *Records<SourceRecord>(kListSpiceSources)[0];
    // The transient needs a line at rest, so the operating point is solved once more with the
    // source at 0 V. Otherwise the history would start with the 0.5 V wave of the first solve.
    source.dcValue = 0.0;
    state_.IterationMode = kModeInitJunction;
    ASSERT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl1, state_.Options.gmin), 0);
    state_.Time = 0.0;
    double maxStep = 1.0;
    ASSERT_EQ(StartLineHistories(state_, maxStep), 0);
    // The step limit drops from 1 s to half the 1 ns delay.
    EXPECT_EQ(maxStep, 0.5e-9);
    AdvanceLineHistories(state_);  // the operating point is the first accepted point
    // The swap comes after the history is taken, because the line's record is made from the
    // present solution vector.
    SwapSolutionVectors(state_);
    state_.AnalysisPhase = kPhaseTransient;
    state_.LoadAnalysis = kLoadTransient;
    state_.OperatingPointActive = 0;
    // The transient has a matrix pair of its own, so the phase is set first and the entry check is
    // repeated for the new layout.
    ASSERT_EQ(BuildAnalysisMatrix(state_, nullptr, false, state_.TransientPair), 0);
    state_.MatrixBuilt = 1;
    ExpectLoadMatchesReserve();
    // With a pulse as its function the source delivers its working value, which the loop sets to 1
    // V by hand at each step in place of an evaluated waveform.
    source.functionKind = kFunctionPulse;
    const double h = 0.1e-9;
    state_.Formula.TimeStep = h;
    std::vector<double> far;
    for (int k = 1; k <= 30; ++k) {
        state_.Time = k * h;
        source.working = 1.0;
        // The arriving waves must be set for the new time before the iteration, since they act as
        // fixed sources while this point is solved.
        UpdateIdealLineWaves(state_);
        state_.IterationMode = kModeInitPredictor;
        ASSERT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl4, state_.Options.gmin), 0) << k;
        far.push_back(V("3"));
        EXPECT_NEAR(V("2"), 0.5, 1e-6) << k;  // the near end sees the line's impedance at once
        // Same order as at the start: store the accepted point's waves first, then swap the
        // vectors for the next step.
        AdvanceLineHistories(state_);
        SwapSolutionVectors(state_);
    }
    // The matched far end stays at 0 until the wave arrives after TD, then holds 0.5 V.
    for (int k = 1; k <= 10; ++k) EXPECT_NEAR(far[static_cast<size_t>(k - 1)], 0.0, 1e-6) << k;
    // The first step's wave leaves at 0.1 ns and needs 1 ns, so it arrives at 1.1 ns, which is
    // step 11.
    for (int k = 11; k <= 30; ++k) EXPECT_NEAR(far[static_cast<size_t>(k - 1)], 0.5, 1e-6) << k;
    // One delay spans ten steps, so a little more than ten records are enough to look up arriving
    // waves. Without dropping, the thirty steps would leave about thirty.
    EXPECT_LE(line.history.size(), 14u);  // old records are dropped as time moves on
    ReleaseLineHistories(state_);
    EXPECT_TRUE(line.history.empty());
}

TEST_F(DepSourceTest, LineHistoryInterpolatesAndRefusesOutOfOrderRecords) {
    ASSERT_EQ(Build("Line\nV1 1 0 1\nR1 1 2 50\nT1 2 0 3 0 Z0=50 TD=1N\nR2 3 0 50\n"), 0);
    IdealLineRecord& line = *Records<IdealLineRecord>(kListIdealLines)[0];
    // A record is time, wave from A, wave from B. The two records at 1 ns model a jump: a time
    // before it must use the first of the pair and a time after it the second.
    line.history = {{0.0, 1.0, 2.0}, {1e-9, 3.0, 4.0}, {1e-9, 5.0, 6.0}, {2e-9, 7.0, 8.0}};
    // -1 occurs in no record, so it shows when a lookup left the waves alone.
    line.waveIntoA = line.waveIntoB = -1.0;
    // The time is looked up as given, with no delay taken off: 0.5 ns gives (1 + 3) / 2 = 2 and (2
    // + 4) / 2 = 3, and 1.5 ns gives (5 + 7) / 2 = 6 and (6 + 8) / 2 = 7. The cases build on one
    // another, since the last expects the values its predecessor left.
    struct Case {
        double time, intoB, intoA;
    } cases[] = {
        {0.0, -1.0, -1.0},   // at the first record: kept
        {0.5e-9, 2.0, 3.0},  // halfway between the first two
        {1e-9, 3.0, 4.0},    // the first record at or after t
        {1.5e-9, 6.0, 7.0},  // between the equal-time pair's second and the last
        {3e-9, 6.0, 7.0},    // beyond the last: kept
    };
    for (const Case& c : cases) {
        UpdateIdealLineWaves(*compiled_, c.time);
        EXPECT_DOUBLE_EQ(line.waveIntoB, c.intoB) << c.time;
        EXPECT_DOUBLE_EQ(line.waveIntoA, c.intoA) << c.time;
    }
    line.history = {{0.0, 9.0, 9.0}};
    UpdateIdealLineWaves(*compiled_, 1e-9);  // one record brackets nothing: kept
    EXPECT_DOUBLE_EQ(line.waveIntoB, 6.0);

    // Pushes: the start time may repeat, any other time must be later than the last.
    line.history.clear();
    // With the rest of the solution at zero, the branch currents add nothing and the waves depend
    // on the two port voltages set next.
    for (std::vector<double>* v : {&state_.Solution}) std::fill(v->begin(), v->end(), 0.0);
    state_.Solution[static_cast<size_t>(line.portAPlus)] = 1e-60;
    state_.Solution[static_cast<size_t>(line.portBPlus)] = -1e-60;
    // Four of the six pushes are stored: both at 0, the first at 1 ns and the one at 2 ns. The
    // repeated 1 ns and the earlier 0.5 ns are dropped without an error, so the return value is 0
    // for them as well.
    for (double tau : {0.0, 0.0, 1e-9, 1e-9, 0.5e-9, 2e-9}) EXPECT_EQ(PushLineHistory(state_, line, tau), 0);
    ASSERT_EQ(line.history.size(), 4u);
    EXPECT_EQ(line.history[2].time, 1e-9);
    EXPECT_EQ(line.history[3].time, 2e-9);
    EXPECT_EQ(line.history[0].waveFromA, 1e-50);  // 2 * 1e-60, floored
    EXPECT_EQ(line.history[0].waveFromB, -1e-50);
}

TEST_F(DepSourceTest, LineParametersAreCheckedAtBuild) {
    // The delay is TD itself or NL / F, so 0.25 at 1 GHz is 0.25 ns. A delay that is zero,
    // negative or as small as 1e-16 s is refused with 10892, also when it comes from a negative
    // NL. F=0 would divide by zero and has its own message, as does a missing impedance.
    struct Case {
        const char* line;
        int message;
        double delay;
    } cases[] = {
        {"T1 1 0 2 0 Z0=50 F=1G NL=0.25", 0, 0.25e-9},
        {"T1 1 0 2 0 ZO=50 TD=2N", 0, 2e-9},
        {"T1 1 0 2 0 Z0=50 F=1G", 0, 0.25e-9},  // NL defaults to a quarter wave
        {"T1 1 0 2 0 Z0=50 TD=1E-17", 10892, 0},
        {"T1 1 0 2 0 Z0=50 TD=1E-16", 10892, 0},
        {"T1 1 0 2 0 Z0=50 TD=0", 10892, 0},
        {"T1 1 0 2 0 Z0=50 TD=-1N", 10892, 0},
        {"T1 1 0 2 0 Z0=50 F=1G NL=-0.25", 10892, 0},
        {"T1 1 0 2 0 TD=1N", 10859, 0},
        {"T1 1 0 2 0 Z0=50 F=0 NL=1", 10867, 0},
    };
    for (const Case& c : cases) {
        const int rc = Compile(std::string("T\nV1 1 0 1\nR1 2 0 50\n") + c.line + "\n");
        if (c.message == 0) {
            ASSERT_EQ(rc, 0) << c.line << LastMessageText();
            EXPECT_DOUBLE_EQ(Records<IdealLineRecord>(kListIdealLines)[0]->delay, c.delay) << c.line;
        } else {
            EXPECT_EQ(rc, kResultShown) << c.line;
            EXPECT_EQ(shown_, std::vector<int>{c.message}) << c.line;
        }
    }
    // Two lines on one model keep their own impedance and delay.
    ASSERT_EQ(Compile("T\n.MODEL TL TRN (ZO=75 TD=3N)\nV1 1 0 1\nR1 2 0 50\nR2 3 0 50\n"
                      "T1 1 0 2 0 TL Z0=50 TD=1N\nT2 1 0 3 0 TL\n"),
              0)
        << LastMessageText();
    auto lines = Records<IdealLineRecord>(kListIdealLines);
    ASSERT_EQ(lines.size(), 2u);
    // T1's own Z0 and TD win over the model, and T2, with nothing on its line, takes the model's
    // 75 ohms and 3 ns. T1's values must not leak into the shared model.
    EXPECT_EQ(lines[0]->impedance, 50.0);
    EXPECT_DOUBLE_EQ(lines[0]->delay, 1e-9);
    EXPECT_EQ(lines[1]->impedance, 75.0);
    EXPECT_DOUBLE_EQ(lines[1]->delay, 3e-9);
}

TEST_F(DepSourceTest, SwitchDecksCompileAndSolve) {
    ASSERT_EQ(Build("T\n.MODEL SMOD VSWITCH (RON=1 ROFF=1MEG VON=1 VOFF=0)\n"
                    ".MODEL WMOD ISWITCH (RON=1 ROFF=1MEG ION=0.5M IOFF=0)\n"
                    "V1 1 0 1\nVSENSE 1 2 0\nR1 2 0 1K\n"
                    "S1 3 0 1 0 SMOD\nR3 1 3 1K\n"
                    "W1 4 0 VSENSE WMOD\nR4 1 4 1K\n"),
              0)
        << LastMessageText();
    auto s = Records<VoltageSwitchRecord>(kListSSwitches);
    auto w = Records<CurrentSwitchRecord>(kListWSwitches);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(s[0]->model, nullptr);
    // In the record the switched pair comes first and the control pair follows from index 2.
    EXPECT_EQ(s[0]->nodes[0], Node("3"));
    EXPECT_EQ(s[0]->nodes[2], Node("1"));
    ASSERT_NE(w[0]->controllingBranch, nullptr);
    EXPECT_EQ(*w[0]->controllingBranch,
              static_cast<SourceRecord*>(compiled_->FindLink(Part("VSENSE"))->record)->branch);
    // Both switches are driven on: each closes a 1 ohm path under its 1k resistor.
    ExpectLoadMatchesReserve();
    ASSERT_EQ(NewtonIterate(state_, nullptr, state_.Options.itl1, state_.Options.gmin), 0);
    // The control of S1 is at 1 V, its VON, and VSENSE carries 1 mA, twice the ION of W1. Each
    // output is therefore 1 ohm under 1000, or 1/1001 V.
    EXPECT_NEAR(state_.Solution[static_cast<size_t>(Node("3"))], 1.0 / 1001.0, 1e-9);
    EXPECT_NEAR(state_.Solution[static_cast<size_t>(Node("4"))], 1.0 / 1001.0, 1e-9);
    EXPECT_EQ(s[0]->sw.state, 2);
    EXPECT_EQ(w[0]->sw.state, 2);

    // A message of -1 asks for exactly one message without fixing which. A W line gives 10799 both
    // for a missing source and for a name that is not a voltage source.
    struct Bad {
        const char* deck;
        int message;
    } bad[] = {
        {"W1 4 0 VNONE WMOD\nR4 4 0 1\n", 10799},
        {"W1 4 0 R1 WMOD\nR4 4 0 1\n", 10799},
        {"S1 3 0 1 0 NOMODEL\nR3 3 0 1\n", -1},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(Compile(std::string("T\n.MODEL WMOD ISWITCH (ION=1M)\nV1 1 0 1\nR1 1 0 1\n") + b.deck), kResultShown)
            << b.deck;
        ASSERT_EQ(shown_.size(), 1u) << b.deck;
        if (b.message > 0) {
            EXPECT_EQ(shown_[0], b.message) << b.deck;
        }
    }
}

TEST_F(DepSourceTest, HysteresisSwitchKeepsItsResistanceInsideTheBand) {
    ASSERT_EQ(Build("T\n.MODEL SMOD VSWITCH (RON=1 ROFF=1MEG VT=0.5 VH=0.2)\n"
                    "V1 1 0 0\nS1 2 0 1 0 SMOD\nR2 2 0 1K\n"),
              0)
        << LastMessageText();
    VoltageSwitchRecord* s = Records<VoltageSwitchRecord>(kListSSwitches).at(0);
    const size_t control = static_cast<size_t>(Node("1"));
    // With VT=0.5 and VH=0.2 the switch turns on above 0.7 V and off below 0.3 V. Inside that band
    // the state is 8 and the resistance depends on the past: 0.5 V after on keeps 1 ohm, 0.6 V
    // after off keeps 1 megohm. The steps must run in this order.
    struct Step {
        double vc;
        int state;
        double resistance;
        int failures;  // resistance changed counts 2, a state change alone 1
    } steps[] = {
        {0.0, 3, 1e6, 0},  // below off = VT - VH, as the build's load left it
        {1.0, 2, 1.0, 2},  // from off to on within one iteration
        {0.5, 8, 1.0, 1},  // inside the band: the previous resistance stays
        {0.2, 3, 1e6, 2},
        {0.6, 8, 1e6, 1},
    };
    for (const Step& step : steps) {
        // The control voltage is written straight into the solution and followed by a single load,
        // with no solve, so the test sees the switch's own decision. The counter is cleared so
        // that it holds this load's failures alone.
        state_.Solution[control] = step.vc;
        state_.NonConvergedCount = 0;
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
        EXPECT_EQ(s->sw.state, step.state) << step.vc;
        EXPECT_DOUBLE_EQ(s->sw.resistance, step.resistance) << step.vc;
        EXPECT_EQ(state_.NonConvergedCount, step.failures) << step.vc;
    }
}

}  // namespace
