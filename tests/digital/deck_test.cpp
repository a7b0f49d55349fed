// Programmable arrays: JEDEC fuse maps and inline DATA read into fuses, the
// rows each output takes from a map, and a counter whose next state comes
// from a JEDEC-programmed array, clocked by a STIM and cleared by an FSTIM.
// Timing checks: a flip-flop's set-up violation as a Digital Warning block;
// CONSTRAINT texts read into clauses, and their violations reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "compiler/support.h"
#include "core/result.h"
#include "digital/circuit.h"
#include "digital/constraint.h"
#include "digital/paths.h"
#include "digital/levels.h"
#include "digital/pla.h"
#include "document/nodelabels.h"
#include "engine/transient.h"
#include "tests/devices/deck_fixture.h"

namespace {

using digital::PlaError;
using digital::PlaFuseMap;

std::string Fuses(const PlaFuseMap& map) {
    std::string s;
    for (uint8_t f : map.fuses) s.push_back(static_cast<char>('0' + f));
    return s;
}

TEST(PlaFuseMaps, JedecFieldsSetTheFuses) {
    // Fuse strings: 1 connected, 0 open.
    const struct {
        const char* text;
        const char* fuses;
    } cases[] = {
        {"QF8*F0*L0 1111*", "00001111"},                                    // F0 connects what L leaves
        {"QF8*F1*L0 0101*L4 0000*", "10101111"},                            // a 0 digit connects
        {"QF8*K0 F0*", "00001111"},                                         // K: hexadecimal digits
        {"qf4* f1 * l2 0\n0*", "0011"},                                     // case and blanks
        {"\x02 design L22V10 by X*QF4*F1*L0 0*\x03L0 1111*", "1000"},       // STX header, data after ETX
        {"N note*QP24*QF4*F1*C1234*G0*L1 0*V0001 0101*", "0100"},           // other fields are skipped
    };
    for (const auto& c : cases) {
        PlaFuseMap map;
        PlaError error;
        ASSERT_EQ(0, digital::ReadJedecText(c.text, map, error)) << c.text << " " << error.id;
        EXPECT_EQ(c.fuses, Fuses(map)) << c.text;
        EXPECT_TRUE(map.fromFile);
    }
}

TEST(PlaFuseMaps, MalformedJedecFilesNameTheirFaultAndLine) {
    const struct {
        const char* text;
        int id;
        const char* argument;
        int line;
    } cases[] = {
        {"L0 1*QF8*", 13236, "", 1},             // an L field before QF
        {"QF8*L0 1111*", 13241, "4", 1},         // no default, fuses 4-7 never set
        {"QF4*F0*QF4*", 13239, "", 1},
        {"QF4*\nF2*", 13237, "", 2},
        {"QF4*\n\nL0,1*", 13238, "", 3},         // digits must follow a blank
        {"QF4*L* ", 13238, "", 1},
        {"QF4*L-1 0*", 13249, "-1", 1},
        {"QF4*F0*L2 111*", 13240, "", 1},
        {"QF4*F0*N note*", 13242, "", 1},
        {"QF4*F0*L0 12*", 13235, "2", 1},
        {"QF99999999999*", 13240, "", 1},        // not allocated
        {"", 13242, "", 1},
    };
    for (const auto& c : cases) {
        PlaFuseMap map;
        PlaError error;
        EXPECT_EQ(kResultShown, digital::ReadJedecText(c.text, map, error)) << c.text;
        EXPECT_EQ(c.id, error.id) << c.text;
        EXPECT_EQ(c.argument, error.argument) << c.text;
        EXPECT_EQ(c.line, error.line) << c.text;
    }
}

TEST(PlaFuseMaps, InlineDataByRadix) {
    const struct {
        const char* data;
        int fuses;
        const char* expected;  // fuses, or empty when refused
        int id;
    } cases[] = {
        {"X$F0$", 8, "11110000", 0},
        {"(B$01 1$)", 4, "0110", 0},
        {"{ O$7 $", 4, "1110", 0},  // no closing '$': up to the end
        {"B$1111 1111$", 4, "1111", 0},  // longer data stops at the fuse count
        {"", 3, "000", 0},
        {"B", 2, "00", 0},
        {"Q$01$", 2, "", 13234},
        {"B$012$", 4, "", 13235},
        {"O$8$", 4, "", 13235},
        {"X$G$", 4, "", 13235},
    };
    for (const auto& c : cases) {
        PlaFuseMap map;
        PlaError error;
        const int rc = digital::ParseInlinePlaData(c.data, c.fuses, map, error);
        EXPECT_EQ(c.id, error.id) << c.data;
        if (c.id) {
            EXPECT_EQ(kResultShown, rc) << c.data;
        } else {
            EXPECT_EQ(0, rc) << c.data;
            EXPECT_EQ(c.expected, Fuses(map)) << c.data;
            EXPECT_FALSE(map.fromFile);
        }
    }
    PlaError error;
    PlaFuseMap map;
    ASSERT_NE(0, digital::ParseInlinePlaData("B$2$", 1, map, error));
    EXPECT_EQ("2", error.argument);
}

TEST(PlaFuseMaps, RowsTakeTheConnectedInputs) {
    constexpr int kPlandc = 107, kPland = 101;
    EXPECT_EQ(8, digital::CountPlaFuses(kPlandc, 2, 2));
    EXPECT_EQ(4, digital::CountPlaFuses(kPland, 2, 2));
    std::vector<digital::PlaRow> rows;
    PlaError error;
    // PLANDC, two inputs: pairs (0,1) and (2,3). Input 1 by its complement
    // only is read inverted; input 2 by both is read true.
    PlaFuseMap map;
    map.fuses = {0, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(0, digital::PlaRows(kPlandc, map, {11, 12}, 2, {}, rows, error));
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ((std::vector<int>{11, 12}), rows[0].inputs);
    EXPECT_EQ((std::vector<uint8_t>{1, 0}), rows[0].inverted);
    EXPECT_TRUE(rows[1].inputs.empty());
    // A JEDEC map with OFFSET 4 starts its first row at fuse 4.
    map.fuses = {0, 0, 0, 0, 1, 0, 0, 1};
    map.fromFile = true;
    digital::PlaLayout layout;
    layout.offset = 4;
    ASSERT_EQ(0, digital::PlaRows(kPland, map, {5, 6}, 1, layout, rows, error));
    EXPECT_EQ((std::vector<int>{5}), rows[0].inputs);
    // Inline maps ignore the model's layout.
    map.fromFile = false;
    ASSERT_EQ(0, digital::PlaRows(kPland, map, {5, 6}, 1, layout, rows, error));
    EXPECT_TRUE(rows[0].inputs.empty());
    // A row past the map's end.
    map.fromFile = true;
    EXPECT_EQ(kResultShown, digital::PlaRows(kPland, map, {5, 6}, 3, layout, rows, error));
    EXPECT_EQ(13250, error.id);
}

// Every digital node's state at each accepted point.
class StateHost : public QuietIterationHost<TransientHost> {
public:
    int SettleDigital(SimulatorState&) override { return kResultNotBuilt; }
    int ProcessDigitalEvents(SimulatorState&, bool&) override { return kResultNotBuilt; }
    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        points.emplace_back(state.Time, state.Circuit->digitalStates);
        return 0;
    }
    void ReportRunError(int messageId, double) override { errors.push_back(messageId); }
    bool Confirm(int, double) override { return true; }
    std::vector<std::pair<double, std::vector<int16_t>>> points;
    std::vector<int> errors;
};

class DigitalDeckTest : public DeckOperatingPointFixture {
protected:
    void SetUp() override {
        DeckOperatingPointFixture::SetUp();
        SetAnalysisKind(0);
    }
    int Run(const std::string& deck, double tmax, double maxTimeStep = 0.0) {
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        if (int rc = RunCircuitCompiler(document_.get(), 1)) return rc;
        CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
        if (int rc = AttachCircuit(state_, compiled, *GetCircuitOptions(document_.get()))) return rc;
        TransientLimits limits;
        limits.tmax = tmax;
        limits.maxTimeStep = maxTimeStep;
        return RunTransient(state_, run_, limits, host_);
    }
    // The level of a digital node at the last point at or before t.
    char LevelAt(const char* node, double t) const {
        const int n = FindNodeNumber(document_.get(), node, -1, 1);
        EXPECT_GT(n, 0) << node;
        char c = '?';
        for (const auto& [time, states] : host_.points)
            if (time <= t && n > 0) c = digital::GetDigitalStateChar(static_cast<digital::State>(states[static_cast<size_t>(n)]));
        return c;
    }
    void WriteFile(const char* name, const std::string& text) {
        std::ofstream out(dir_.File(name), std::ios::binary);
        out << text;
    }

    TransientRun run_;
    StateHost host_;
};

// A two-bit counter: D0 = Q0 xor 1 and D1 = Q0 xor Q1 from a PLXOR array
// over Q0, Q1 and a constant '1'; the clock rises at 10, 30, 50 ... ns and
// the clear is held until 15 ns.
const char* const kCounterJedec =
    "\x02 two-bit counter, next state*\n"
    "QF6* F1*\n"
    "L0 010\n"
    "   001*\n"
    "C0000*\n\x03";

const char* const kCounterDeck =
    "counter\n"
    "V1 A 0 DC 1\n"
    "R1 A 0 1K\n"
    "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO TIMESTEP=10N\n"
    "+ 0 0 REPEAT FOREVER +10N 1 +10N 0 ENDREPEAT\n"
    "U2 FSTIM(1) $G_DPWR $G_DGND CLRB IO FILE=clear.stm\n"
    "U3 PLXOR(3,2) $G_DPWR $G_DGND Q0 Q1 $D_HI D0 D1 PLD IO FILE=counter.jed\n"
    "U4 DFF(1) $G_DPWR $G_DGND $D_HI CLRB CLK D0 Q0 QB0 FF IO\n"
    "U5 DFF(1) $G_DPWR $G_DGND $D_HI CLRB CLK D1 Q1 QB1 FF IO\n"
    "U6 PLANDC(1,1) $G_DPWR $G_DGND Q0 NQ0 PLD IO DATA=B$01$\n"
    "U7 PLAND(1,1) $G_DPWR $G_DGND Q0 EMPTYAND PLD IO\n"
    "U8 PLNAND(1,1) $G_DPWR $G_DGND Q0 EMPTYNAND PLD IO MNTYMXDLY=3\n"
    ".MODEL PLD UPLD(TPLHTY=2N TPHLTY=2N)\n"
    ".MODEL FF UEFF(TPCLKQLHTY=3N TPCLKQHLTY=3N)\n"
    ".MODEL IO UIO\n"
    ".END\n";

TEST_F(DigitalDeckTest, CounterThroughAJedecProgrammedArray) {
    WriteFile("counter.jed", kCounterJedec);
    WriteFile("clear.stm", "CLRB\n\n0 0\n15N 1\n");
    ASSERT_EQ(0, Run(kCounterDeck, 200e-9)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    // The clear holds the first edge; then one count per edge.
    const struct {
        double t;
        char q0, q1;
    } expected[] = {{25e-9, '0', '0'}, {40e-9, '1', '0'}, {60e-9, '0', '1'},
                    {80e-9, '1', '1'}, {100e-9, '0', '0'}, {120e-9, '1', '0'}};
    for (const auto& e : expected) {
        EXPECT_EQ(e.q0, LevelAt("Q0", e.t)) << e.t;
        EXPECT_EQ(e.q1, LevelAt("Q1", e.t)) << e.t;
    }
    // The next state settles 2 ns after the count.
    EXPECT_EQ('0', LevelAt("D0", 45e-9));
    EXPECT_EQ('1', LevelAt("D1", 45e-9));
    // A complement fuse alone inverts; rows without fuses hold their empty value.
    EXPECT_EQ('0', LevelAt("NQ0", 40e-9));
    EXPECT_EQ('1', LevelAt("NQ0", 60e-9));
    EXPECT_EQ('1', LevelAt("EMPTYAND", 60e-9));
    EXPECT_EQ('0', LevelAt("EMPTYNAND", 60e-9));
}

TEST_F(DigitalDeckTest, MapFaultsNameThePartAndFile) {
    WriteFile("clear.stm", "CLRB\n\n0 0\n15N 1\n");
    const struct {
        const char* jedec;
        int id;
    } cases[] = {
        {"QF6*\nL0 010*", 13241},
        {"QF4*F1*L0 0000*", 13250},  // two rows of three need six fuses
        {nullptr, 15007},            // no such file
        {"", 15007},                 // a folder, not a file
    };
    for (const auto& c : cases) {
        std::string deck = kCounterDeck;
        if (c.jedec && !*c.jedec) {
            std::filesystem::create_directory(dir_.File("folder.jed"));
            deck.replace(deck.find("counter.jed"), 11, "folder.jed");
        } else if (c.jedec) {
            WriteFile("bad.jed", c.jedec);
            deck.replace(deck.find("counter.jed"), 11, "bad.jed");
        } else {
            deck.replace(deck.find("counter.jed"), 11, "none.jed");
        }
        EXPECT_NE(0, Run(deck, 100e-9));
        EXPECT_EQ(c.id, LastMessageId()) << LastMessageText();
        Release();
        SetUp();
    }
    // An inline map's fault.
    std::string deck = kCounterDeck;
    deck.replace(deck.find("DATA=B$01$"), 10, "DATA=H$01$");
    WriteFile("counter.jed", kCounterJedec);
    EXPECT_NE(0, Run(deck, 100e-9));
    EXPECT_EQ(13234, LastMessageId()) << LastMessageText();
    Release();
    SetUp();
    // DATA without its '=' names both, rather than reading past the message's arguments.
    deck = kCounterDeck;
    deck.replace(deck.find("DATA=B$01$"), 10, "DATA B$01$");
    EXPECT_NE(0, Run(deck, 100e-9));
    EXPECT_EQ(11901, LastMessageId());
    EXPECT_NE(std::string::npos, std::string(LastMessageText()).find("Expecting '=' to follow 'DATA'")) << LastMessageText();
}

// What a run writes into its numeric output.
class NumericText : public RunOutput {
public:
    bool RunMessagesSilenced() override { return false; }
    void WriteNumericOutput(const char* text) override { this->text += text; }
    void ShowRunStatus(const char*) override {}
    double RunTime() override { return 0; }
    void MarkVariablePartValues() override {}
    std::string text;
};

TEST_F(DigitalDeckTest, SetupViolationWritesADigitalWarning) {
    // D changes 5 ns before each of the clock's rising edges at 50 and
    // 100 ns; the flip-flop asks for 10 ns.
    const std::string deck =
        "setup\n"
        "V1 A 0 DC 1\n"
        "R1 A 0 1K\n"
        "U1 STIM(2,11) $G_DPWR $G_DGND CLK D IO\n"
        "+ 0 00 45N 01 50N 11 60N 00 95N 01 100N 11 110N 01\n"
        "U2 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK D Q QB FF IO\n"
        ".MODEL FF UEFF(TPCLKQLHTY=3N TPCLKQHLTY=3N TSUDCLKTY=10N)\n"
        ".MODEL IO UIO\n";
    const std::string first =
        "\nDigital Warning\n"
        "D input setup time violation at t=5e-08\n"
        "Device U2\n"
        "D input changed at 4.5e-08\n"
        "Required D input setup time is 1e-08\n"
        "Measured D input setup time is 5e-09\n";
    {
        NumericText output;
        RunOutputScope scope(output);
        ASSERT_EQ(0, Run(deck + ".END\n", 200e-9)) << LastMessageText();
        ASSERT_EQ(0u, output.text.find(first)) << output.text;
        EXPECT_NE(std::string::npos, output.text.find("D input setup time violation at t=1e-07\n", first.size()))
            << output.text;
        EXPECT_EQ('1', LevelAt("Q", 80e-9));  // the check changes nothing
    }
    Release();
    SetUp();
    {  // DIGERRLIMIT=1 writes only the first.
        NumericText output;
        RunOutputScope scope(output);
        ASSERT_EQ(0, Run(deck + ".OPTIONS DIGERRLIMIT=1\n.END\n", 200e-9)) << LastMessageText();
        EXPECT_EQ(first, output.text);
    }
    Release();
    SetUp();
    {  // A check whose limit is 0 is off.
        NumericText output;
        RunOutputScope scope(output);
        std::string off = deck;
        off.replace(off.find(" TSUDCLKTY=10N"), 14, "");
        ASSERT_EQ(0, Run(off + ".END\n", 200e-9)) << LastMessageText();
        EXPECT_EQ("", output.text);
    }
}

TEST(ConstraintText, ClausesAndTheirFaults) {
    const std::vector<std::string> pins = {"CLK", "D", "E"};
    std::vector<digital::ConstraintClause> clauses;
    digital::ConstraintError error;
    ASSERT_EQ(0, digital::ParseConstraintText("WIDTH: NODE=CLK MIN_HI=5N MIN_LO = 3N\nFREQ: NODE=clk MAXFREQ=100MEG "
                                              "ERRORLIMIT=0 SETUP_HOLD: CLOCK HL=CLK DATA(2)=D E SETUPTIME=1N "
                                              "MESSAGE=\"too late\"",
                                              pins, clauses, error));
    ASSERT_EQ(3u, clauses.size());
    EXPECT_EQ(digital::kClauseWidth, clauses[0].kind);
    EXPECT_EQ(0, clauses[0].node);
    EXPECT_DOUBLE_EQ(5e-9, clauses[0].minHi);
    EXPECT_DOUBLE_EQ(3e-9, clauses[0].minLo);
    EXPECT_EQ(-1, clauses[0].errorLimit);  // DIGERRDEFAULT
    EXPECT_DOUBLE_EQ(1e8, clauses[1].maxFreq);
    EXPECT_EQ(0, clauses[1].errorLimit);
    EXPECT_EQ(0, clauses[2].clockEdge);
    EXPECT_EQ((std::vector<int>{1, 2}), clauses[2].data);
    EXPECT_EQ("too late", clauses[2].message);

    const struct {
        const char* text;
        int id;
        const char* argument;
    } faults[] = {
        {"NODE=CLK WIDTH: MIN_HI=1N", 13230, ""},
        {"SETUP_HOLD: DATA(0)=D", 13232, "0"},
        {"SETUP_HOLD: DATA(1)=Q", 13247, "Q"},
        {"SETUP_HOLD: DATA(2)=D", 13225, "values"},
        {"WIDTH: NODE=Q", 13246, "Q"},
        {"WIDTH: SETUPTIME=1N", 13227, "SETUPTIME"},
        {"SETUP_HOLD: CLOCK XX=CLK", 13225, "LH or HL"},
        {"WIDTH: NODE CLK", 13225, "="},
        {"WIDTH: MIN_HI=FAST", 13225, "value"},
        {"GENERAL: MESSAGE=\"open", 13225, "\""},
        {"GENERAL: WHEN={CLK &}", 10403, "CLK &"},
        {"GENERAL: WHEN={CLK == Q}", 10402, "Q"},
        {"WIDTH: WHEN={CLK", 13225, "}"},
        {"BOOLEAN: CLK={D}", 13222, "CLK"},
    };
    for (const auto& f : faults) {
        EXPECT_EQ(kResultShown, digital::ParseConstraintText(f.text, pins, clauses, error)) << f.text;
        EXPECT_EQ(f.id, error.id) << f.text;
        EXPECT_EQ(f.argument, error.argument) << f.text;
    }
}

TEST_F(DigitalDeckTest, ConstraintViolationsWriteDigitalWarnings) {
    // D rises 5 ns before the clock at 50 ns; the clock is low for only
    // 2 ns from 60 ns.
    const std::string deck =
        "constraint\n"
        "V1 A 0 DC 1\n"
        "R1 A 0 1K\n"
        "U1 STIM(2,11) $G_DPWR $G_DGND CLK D IO\n"
        "+ 0 00 45N 01 50N 11 60N 01 62N 11 100N 01\n"
        "U2 CONSTRAINT(2) $G_DPWR $G_DGND CLK D IO\n"
        "+ SETUP_HOLD: CLOCK LH=CLK DATA(1)=D SETUPTIME=10N MESSAGE=\"data too late\"\n"
        "+ WIDTH: NODE=CLK MIN_LO=5N\n"
        ".MODEL IO UIO\n"
        ".END\n";
    NumericText output;
    RunOutputScope scope(output);
    ASSERT_EQ(0, Run(deck, 200e-9)) << LastMessageText();
    EXPECT_EQ(
        "\nDigital Warning\nSetup time violation at t=5e-08\nDevice U2\nMinimum setup time is 1e-08\n"
        "Node D, measured setup time was 5e-09\nDATA TOO LATE\n\n"
        "\nDigital Warning\nWidth low violation at t=6.2e-08\nDevice U2\nMinimum low width is 5e-09\n"
        "Node CLK, measured width was 2e-09\n\n",
        output.text);
}

TEST_F(DigitalDeckTest, WhenConditionsGateTheChecks) {
    // D changes 5 ns before both clock edges; only the second comes while EN,
    // through the BOOLEAN variable, arms the check.
    const std::string deck =
        "when\n"
        "U1 STIM(3,111) $G_DPWR $G_DGND CLK D EN IO\n"
        "+ 0 000 45N 010 50N 110 60N 010 80N 011 95N 001 100N 101\n"
        "U2 CONSTRAINT(3) $G_DPWR $G_DGND CLK D EN IO\n"
        "+ BOOLEAN: ARMED={EN=='1}\n"
        "+ SETUP_HOLD: CLOCK LH=CLK DATA(1)=D SETUPTIME=10N WHEN={ARMED}\n"
        ".MODEL IO UIO\n"
        ".END\n";
    NumericText output;
    RunOutputScope scope(output);
    ASSERT_EQ(0, Run(deck, 150e-9)) << LastMessageText();
    EXPECT_EQ(
        "\nDigital Warning\nSetup time violation at t=1e-07\nDevice U2\nMinimum setup time is 1e-08\n"
        "Node D, measured setup time was 5e-09\n\n",
        output.text);
}

TEST_F(DigitalDeckTest, LogicExpressionsDriveTheirOutputsWithGateDelays) {
    const std::string deck =
        "logic\n"
        "U1 STIM(2,11) $G_DPWR $G_DGND A B IO\n"
        "+ 0 00 20N 10 40N 11 60N 01\n"
        "U2 LOGICEXP(2,2) $G_DPWR $G_DGND A B Y Z GATE IO\n"
        "+ LOGIC: T = {A & ~B} Y = {T} Z = {A ^ B}\n"
        ".MODEL GATE UGATE TPLHTY=3N TPHLTY=5N\n"
        ".MODEL IO UIO\n"
        ".END\n";
    ASSERT_EQ(0, Run(deck, 100e-9)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    const struct {
        double t;
        char y, z;
    } expected[] = {{10e-9, '0', '0'}, {22e-9, '0', '0'}, {24e-9, '1', '1'}, {44e-9, '1', '1'},
                    {46e-9, '0', '0'}, {62e-9, '0', '0'}, {64e-9, '0', '1'}};
    for (const auto& e : expected) {
        EXPECT_EQ(e.y, LevelAt("Y", e.t)) << e.t;
        EXPECT_EQ(e.z, LevelAt("Z", e.t)) << e.t;
    }
}

TEST_F(DigitalDeckTest, LogicExpressionsInsideSubcircuitsUseTheirLocalNames) {
    const std::string deck =
        "subckt logic\n"
        "U1 STIM(1,1) $G_DPWR $G_DGND A IO\n"
        "+ 0 0 20N 1\n"
        "X1 A B NOTX\n"
        "X2 B C NOTX\n"
        ".SUBCKT NOTX IN OUT\n"
        "U1 LOGICEXP(1,1) $G_DPWR $G_DGND IN OUT GATE IO\n"
        "+ LOGIC: OUT = {~IN}\n"
        ".ENDS\n"
        ".MODEL GATE UGATE TPLHTY=3N TPHLTY=5N\n"
        ".MODEL IO UIO\n"
        ".END\n";
    ASSERT_EQ(0, Run(deck, 50e-9)) << LastMessageText();
    EXPECT_EQ('1', LevelAt("B", 10e-9));
    EXPECT_EQ('0', LevelAt("C", 10e-9));
    EXPECT_EQ('0', LevelAt("B", 26e-9));
    EXPECT_EQ('0', LevelAt("C", 27e-9));
    EXPECT_EQ('1', LevelAt("C", 29e-9));
}

TEST_F(DigitalDeckTest, PinDelaysFollowTheirPathsAfterTheChosenDelay) {
    // Y follows A while EN is high, else floats; a rise while R is high
    // takes the slow delay.
    const std::string deck =
        "pindly\n"
        "U1 STIM(3,111) $G_DPWR $G_DGND A EN R IO\n"
        "+ 0 000 10N 100 30N 110 50N 010 60N 110 65N 010 70N 011 90N 111 110N 101\n"
        "U2 PINDLY(1,1,1) $G_DPWR $G_DGND A EN R Y IO\n"
        "+ BOOLEAN: SLOW={R=='1}\n"
        "+ TRISTATE: ENABLE HI=EN Y = {CASE(SLOW & TRN_LH, DELAY(5N,6N,7N), TRN_LH, DELAY(1N,2N,3N), "
        "DELAY(3N,4N,5N))}\n"
        ".MODEL IO UIO\n"
        ".END\n";
    ASSERT_EQ(0, Run(deck, 130e-9)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    const struct {
        double t;
        char y;
    } expected[] = {{5e-9, 'Z'},  {20e-9, 'Z'},   {33e-9, 'Z'}, {35e-9, '1'}, {53e-9, '1'},  {55e-9, '0'},
                    {61e-9, '0'}, {62.5e-9, '1'}, {68e-9, '1'}, {70e-9, '0'}, {95e-9, '0'},  {97e-9, '1'},
                    {120e-9, 'Z'}};
    for (const auto& e : expected) EXPECT_EQ(e.y, LevelAt("Y", e.t)) << e.t;
}

TEST_F(DigitalDeckTest, FrequencyReportsOnceUntilAPeriodIsLongEnoughAndErrorLimitStopsAClause) {
    // Rises at 10, 14, 18, 60, 100 and 104 ns; high pulses of 2 ns.
    const std::string deck =
        "frequency\n"
        "V1 A 0 DC 1\n"
        "R1 A 0 1K\n"
        "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO\n"
        "+ 0 0 10N 1 12N 0 14N 1 16N 0 18N 1 20N 0 60N 1 70N 0 100N 1 102N 0 104N 1\n"
        "U2 CONSTRAINT(1) $G_DPWR $G_DGND CLK IO\n"
        "+ FREQ: NODE=CLK MAXFREQ=100MEG\n"
        "+ WIDTH: NODE=CLK MIN_HI=5N ERRORLIMIT=1\n"
        ".MODEL IO UIO\n"
        ".END\n";
    NumericText output;
    RunOutputScope scope(output);
    ASSERT_EQ(0, Run(deck, 200e-9)) << LastMessageText();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = output.text.find(what); at != std::string::npos; at = output.text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(2u, count("Maximum frequency violation")) << output.text;
    EXPECT_EQ(1u, count("Maximum frequency violation at t=1.4e-08\nDevice U2\nMinimum period is 1e-08\n"
                        "Node CLK, measured period was 4e-09\n"))
        << output.text;
    EXPECT_EQ(1u, count("Maximum frequency violation at t=1.04e-07\n")) << output.text;
    // The limit is passed only once the count exceeds it: two reports.
    EXPECT_EQ(2u, count("Width high violation")) << output.text;
}

TEST_F(DigitalDeckTest, CircuitWithoutAnalogNodesStepsForward) {
    // Every accepted point lies after the one before: the run never goes
    // back to its start.
    const char* deck =
        "digital only\n"
        "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO\n"
        "+ 0 0 REPEAT FOREVER +10N 1 +10N 0 ENDREPEAT\n"
        "U2 INV $G_DPWR $G_DGND CLK Y GATE IO\n"
        ".MODEL GATE UGATE(TPLHTY=2N TPHLTY=2N)\n.MODEL IO UIO\n.END\n";
    ASSERT_EQ(0, Run(deck, 100e-9)) << LastMessageText();
    ASSERT_GT(host_.points.size(), 10u);
    for (size_t i = 1; i < host_.points.size(); ++i)
        ASSERT_LE(host_.points[i - 1].first, host_.points[i].first) << i;
    EXPECT_EQ('1', LevelAt("Y", 5e-9));
    EXPECT_EQ('0', LevelAt("Y", 15e-9));
    EXPECT_EQ('1', LevelAt("Y", 25e-9));
    EXPECT_LT(host_.points.size(), 200u);
}

TEST_F(DigitalDeckTest, PathsRunFromStartDevicesThroughGatesWithTheirDelays) {
    const char* deck =
        "paths\n"
        "V1 A 0 DC 1\n"
        "R1 A 0 1K\n"
        "U1 STIM(1,1) $G_DPWR $G_DGND S IO\n"
        "+ 0 0\n"
        "U2 INV $G_DPWR $G_DGND S X G1 IO\n"
        "U3 AND(2) $G_DPWR $G_DGND X S Y G2 IO\n"
        "U4 BUF $G_DPWR $G_DGND X Z G2 IO\n"
        "U5 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI S Y Q QB FF IO\n"
        "U6 INV $G_DPWR $G_DGND L1 L2 G1 IO\n"
        "U7 INV $G_DPWR $G_DGND L2 L1 G1 IO\n"
        ".MODEL G1 UGATE(TPLHTY=2N TPHLTY=3N)\n"
        ".MODEL G2 UGATE(TPLHTY=5N TPHLTY=7N)\n"
        ".MODEL FF UEFF(TPCLKQLHTY=4N TPCLKQHLTY=6N)\n"
        ".MODEL IO UIO\n"
        ".END\n";
    document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck);
    ASSERT_EQ(0, RunCircuitCompiler(document_.get(), 1)) << LastMessageText();
    const auto kernel = digital::MakeStaticKernel(*FindCompiledCircuit(document_.get()), {}, digital::kPathTick);
    ASSERT_NE(nullptr, kernel);
    std::vector<digital::DigitalPath> paths;
    ASSERT_EQ(0, digital::EnumerateAllPaths(*kernel, paths));
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(digital::PathPartsText(*kernel, path));
    // A node read by two gates branches; the flip-flop's two outputs feed no
    // gate: two paths of the flip-flop alone.
    const std::vector<std::string> expected = {"U1 U2 U3 ", "U1 U2 U4 ", "U1 U3 ", "U5 ", "U5 "};
    ASSERT_EQ(expected, texts);
    EXPECT_EQ("0003", digital::PathNumberText(3));
    // Through the inverter a rising end starts from 0: 2 + 5 ns; a falling
    // one 3 + 7 ns. The flip-flop's own clock-to-output delays.
    const struct {
        size_t path;
        double lh, hl;
    } delays[] = {{0, 7e-9, 10e-9}, {1, 7e-9, 10e-9}, {2, 5e-9, 7e-9}, {3, 4e-9, 6e-9}};
    for (const auto& d : delays) {
        const digital::PathDelays sum = digital::SumPathDelays(*kernel, paths[d.path], digital::kPathTick);
        EXPECT_NEAR(d.lh, sum.lh, 1e-15) << d.path;
        EXPECT_NEAR(d.hl, sum.hl, 1e-15) << d.path;
    }
    // Point to point: the paths through U3, cut there.
    digital::KeepPathsReaching(paths, 3);
    ASSERT_EQ(2u, paths.size());
    EXPECT_EQ("U1 U2 U3 ", digital::PathPartsText(*kernel, paths[0]));
    EXPECT_EQ("U1 U3 ", digital::PathPartsText(*kernel, paths[1]));
    // A ring of inverters ends where it closes.
    paths.clear();
    ASSERT_EQ(0, digital::EnumerateDigitalPaths(*kernel, 6, paths));
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ("U6 U7 U6 ", digital::PathPartsText(*kernel, paths[0]));
}

TEST_F(DigitalDeckTest, GateEventsWithinLongAnalogStepsKeepTheirTimes) {
    // A ring of five 1 ns gates, enabled from 10 ns, under analog steps of
    // 2 ns: every event between two analog points is taken in its window,
    // none runs ahead of the analog time, so the ring keeps its 10 ns period.
    const char* deck =
        "ring\n"
        "V1 A 0 1\n"
        "R1 A 0 1K\n"
        "U0 STIM(1,1) $G_DPWR $G_DGND GO IO\n"
        "+ 0 0 10N 1\n"
        "U1 NAND(2) $G_DPWR $G_DGND GO N5 N1 G IO\n"
        "U2 INV $G_DPWR $G_DGND N1 N2 G IO\n"
        "U3 INV $G_DPWR $G_DGND N2 N3 G IO\n"
        "U4 INV $G_DPWR $G_DGND N3 N4 G IO\n"
        "U5 INV $G_DPWR $G_DGND N4 N5 G IO\n"
        ".MODEL G UGATE(TPLHTY=1N TPHLTY=1N)\n.MODEL IO UIO\n.END\n";
    ASSERT_EQ(0, Run(deck, 60e-9, 2e-9)) << LastMessageText();
    for (size_t i = 1; i < host_.points.size(); ++i)
        ASSERT_LE(host_.points[i - 1].first, host_.points[i].first) << i;
    // N1 falls 1 ns after the enable, then changes every 5 ns.
    const struct {
        double t;
        char n1;
    } expected[] = {{9.5e-9, '1'}, {10.5e-9, '1'}, {11.5e-9, '0'}, {15.5e-9, '0'}, {16.5e-9, '1'},
                    {20.5e-9, '1'}, {21.5e-9, '0'}, {41.5e-9, '0'}, {46.5e-9, '1'}, {56.5e-9, '1'}};
    for (const auto& e : expected) EXPECT_EQ(e.n1, LevelAt("N1", e.t)) << e.t;
}

}  // namespace
