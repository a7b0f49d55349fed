// Mixed analog/digital circuits through the compiler and the transient run:
// an analog source through an A/D interface into an inverter and a D
// flip-flop, back through a D/A interface into an RC load; the digital
// waveforms stored at every change; and the digital lines' errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/report_port.h"
#include "core/result.h"
#include "devices/temperature.h"
#include "digital/levels.h"
#include "document/attributes.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/spicedoc.h"
#include "engine/setup.h"
#include "engine/transient.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "tests/devices/deck_fixture.h"
#include "tests/support/shipped_models.h"

namespace {

class PointHost : public QuietIterationHost<TransientHost> {
public:
    int SettleDigital(SimulatorState&) override { return kResultNotBuilt; }
    int ProcessDigitalEvents(SimulatorState&, bool&) override { return kResultNotBuilt; }
    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        times.push_back(state.Time);
        analog.push_back(state.Solution[static_cast<size_t>(analogNode)]);
        digital.push_back(state.Circuit->digitalStates[static_cast<size_t>(digitalNode)]);
        return 0;
    }
    void ReportRunError(int messageId, double) override { errors.push_back(messageId); }
    bool Confirm(int, double) override { return true; }
    int analogNode = 0, digitalNode = 0;
    std::vector<double> times, analog;
    std::vector<int16_t> digital;
    std::vector<int> errors;
};

// The device tests' deck fixture, run as a transient.
class MixedCircuitTest : public DeckOperatingPointFixture {
protected:
    void SetUp() override {
        DeckOperatingPointFixture::SetUp();
        SetAnalysisKind(0);
    }
    int Compile(const std::string& deck) {
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        return RunCircuitCompiler(document_.get(), 1);
    }
    int Run(const std::string& deck, const char* analogNode, const char* digitalNode, double tmax) {
        if (int rc = Compile(deck)) return rc;
        return Simulate(analogNode, digitalNode, tmax);
    }
    // Runs the compiled document from its start, the points stored afresh.
    int Simulate(const char* analogNode, const char* digitalNode, double tmax) {
        host_.times.clear();
        host_.analog.clear();
        host_.digital.clear();
        host_.errors.clear();
        run_.emplace();
        CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        if (int rc = SetupModelsAtTemperature(setup, 27.0)) return rc;
        if (int rc = SetupInstancesAtTemperature(setup, 27.0)) return rc;
        if (int rc = AttachCircuit(state_, compiled, *GetCircuitOptions(document_.get()))) return rc;
        host_.analogNode = FindNodeNumber(document_.get(), analogNode, -1, 0);
        host_.digitalNode = FindNodeNumber(document_.get(), digitalNode, -1, 1);
        EXPECT_GT(host_.analogNode, 0);
        EXPECT_GT(host_.digitalNode, 0);
        TransientLimits limits;
        limits.tmax = tmax;
        return RunTransient(state_, *run_, limits, host_);
    }
    // Drops the compiled deck so that the next one starts afresh.
    void ReleaseDeck() {
        ReleaseSpiceReader(document_.get());
        ReleaseDefineTable(document_.get());
        document_.reset();
    }
    // The digital level stored last at or before `t`.
    char LevelAt(double t) const {
        char c = '?';
        for (size_t i = 0; i < host_.times.size() && host_.times[i] <= t; ++i)
            c = digital::GetDigitalStateChar(static_cast<digital::State>(host_.digital[i]));
        return c;
    }
    double AnalogAt(double t) const {
        double v = 0;
        for (size_t i = 0; i < host_.times.size() && host_.times[i] <= t; ++i) v = host_.analog[i];
        return v;
    }

    std::optional<TransientRun> run_{std::in_place};
    PointHost host_;
};

// Data: a 0-5 V square wave of 400 ns period; clock: 100 ns period, rising
// at 50, 150, 250 ... ns. The flip-flop takes the inverted data on each
// rising clock edge.
const char* const kMixedDeck =
    "mixed\n"
    "VDATA DATA 0 PULSE(0 5 20N 1N 1N 199N 400N)\n"
    "VCLK CLK 0 PULSE(0 5 50N 1N 1N 49N 100N)\n"
    "VDD VDD 0 DC 5\n"
    "O1 DATA 0 DO DGTLNET=A IO\n"
    "O2 CLK 0 DO DGTLNET=C IO\n"
    "U1 INV $G_DPWR $G_DGND A B GATE IO\n"
    "U2 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI C B Q QB FF IO\n"
    "N1 OUT 0 VDD DI DGTLNET=Q IO\n"
    "R1 OUT 0 1K\n"
    "C1 OUT 0 1P\n"
    ".MODEL DO DOUTPUT(S0NAME=0 S0VLO=-1 S0VHI=1.5 S1NAME=1 S1VLO=1.5 S1VHI=7)\n"
    ".MODEL DI DINPUT(S0NAME=0 S0TSW=2N S0RLO=10 S0RHI=1MEG S1NAME=1 S1TSW=2N S1RLO=1MEG S1RHI=10\n"
    "+ S2NAME=X S2TSW=2N S2RLO=200 S2RHI=200 S3NAME=Z S3TSW=2N S3RLO=1MEG S3RHI=1MEG)\n"
    ".MODEL GATE UGATE(TPLHTY=5N TPHLTY=4N)\n"
    ".MODEL FF UEFF(TPCLKQLHTY=8N TPCLKQHLTY=7N)\n"
    ".MODEL IO UIO(DRVH=96 DRVL=104)\n"
    ".END\n";

TEST_F(MixedCircuitTest, SourceThroughGatesAndFlipFlopDrivesAnRcLoad) {
    ASSERT_EQ(0, Run(kMixedDeck, "OUT", "Q", 1e-6)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    // Q starts '0' (DIGINITSTATE); the edge at 50 ns takes B = not '1' = '0'
    // (data high from 21 ns), the edge at 250 ns B = '1' (data low from 221 ns),
    // the edge at 450 ns '0' again.
    EXPECT_EQ('0', LevelAt(100e-9));
    EXPECT_EQ('0', LevelAt(255e-9));  // clock-to-Q is 8 ns
    EXPECT_EQ('1', LevelAt(262e-9));
    EXPECT_EQ('1', LevelAt(440e-9));
    EXPECT_EQ('0', LevelAt(470e-9));
    // The D/A interface drives the load to the rail through 10 ohm.
    EXPECT_LT(AnalogAt(200e-9), 0.1);
    EXPECT_GT(AnalogAt(400e-9), 4.8);
    EXPECT_LT(AnalogAt(600e-9), 0.1);
    // The change itself is stored at its own tick, before the next analog point.
    size_t first = 0;
    while (first < host_.times.size() && !(host_.times[first] > 250e-9 && LevelAt(host_.times[first]) == '1')) ++first;
    ASSERT_LT(first, host_.times.size());
    // The clock crosses 1.5 V 0.3 ns into its rise: the step that crossed it
    // is cut to end there, so Q follows exactly 8 ns later.
    EXPECT_NEAR(258.3e-9, host_.times[first], 0.01e-9);
    EXPECT_EQ('0', digital::GetDigitalStateChar(static_cast<digital::State>(host_.digital[first - 1])));
}

TEST_F(MixedCircuitTest, DtoARampIsFollowedInSmallSteps) {
    // A '1' switches in 10 ns: with RELTOL 0.001 no step of the ramp is
    // longer than 10 ns / 20.
    std::string deck = kMixedDeck;
    deck.replace(deck.find("S1TSW=2N"), 8, "S1TSW=10N");
    deck.replace(deck.find("C1 OUT 0 1P"), 11, "C1 OUT 0 1F");
    ASSERT_EQ(0, Run(deck, "OUT", "Q", 400e-9)) << LastMessageText();
    size_t first = 0;
    while (first < host_.times.size() && !(host_.times[first] > 250e-9 && LevelAt(host_.times[first]) == '1')) ++first;
    ASSERT_LT(first, host_.times.size());
    const double start = host_.times[first];
    int points = 0;
    for (size_t i = first + 1; i < host_.times.size() && host_.times[i - 1] < start + 10e-9; ++i, ++points)
        EXPECT_LE(host_.times[i] - host_.times[i - 1], 0.5e-9 * (1 + 1e-9)) << host_.times[i];
    EXPECT_GE(points, 20);
    EXPECT_GT(AnalogAt(start + 11e-9), 4.8);  // the ramp has ended
}

TEST_F(MixedCircuitTest, ConverterPairReconstructsItsInput) {
    // 2.5 V against a 5 V reference is code 8 of 16; the DAC gives it back
    // as 8 steps of 5/16 V. Before the first conversion its inputs are X,
    // worth half a step each.
    const char* deck =
        "converters\n"
        "VIN IN 0 DC 2.5\n"
        "VREF REF 0 DC 5\n"
        "VCONV CV 0 PULSE(0 5 100N 1N 1N 100N 400N)\n"
        "O1 CV 0 DO DGTLNET=CONV IO\n"
        "U1 ADC(4) $G_DPWR $G_DGND IN REF 0 CONV STAT OVR B3 B2 B1 B0 ADCM IO\n"
        "U2 DAC(4) $G_DPWR $G_DGND DOUT REF 0 B3 B2 B1 B0 DACM\n"
        "R1 DOUT 0 1K\n"
        ".MODEL DO DOUTPUT(S0NAME=0 S0VLO=-1 S0VHI=1.5 S1NAME=1 S1VLO=1.5 S1VHI=7)\n"
        ".MODEL ADCM UADC(TPCSTY=10N TPSDTY=20N TPDSTY=10N)\n"
        ".MODEL DACM UDAC(TSWTY=5N)\n"
        ".MODEL IO UIO\n"
        ".END\n";
    ASSERT_EQ(0, Run(deck, "DOUT", "STAT", 400e-9)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_NEAR(15 * 5.0 * 0.5 / 16, AnalogAt(90e-9), 1e-6);
    EXPECT_NEAR(2.5, AnalogAt(300e-9), 1e-6);
    EXPECT_NEAR(2.5, host_.analog.back(), 1e-6);
    // The status pulse: high TPCS after the conversion starts, low TPSD + TPDS later.
    EXPECT_EQ('1', LevelAt(125e-9));
    EXPECT_EQ('0', LevelAt(200e-9));
}

TEST_F(MixedCircuitTest, DigitalLineErrorsNameTheirFault) {
    const struct {
        const char* line;
        int message;
    } cases[] = {
        {"U3 FOO $G_DPWR $G_DGND A B\n", 10910},
        {"U4 AND(X) $G_DPWR $G_DGND A B C GATE IO\n", 10922},
        {"U5 NAND(3) $G_DPWR $G_DGND A B\n", 10908},
        {"U6 ANDA(2,0) $G_DPWR $G_DGND A B\n", 10913},
        {"U7 INV $G_DPWR $G_DGND 0 B GATE IO\n", 10923},
        {"N2 OUT 0 VDD DI Q IO\n", 11902},
        {"N3 OUT 0 VDD DI DGTLNET=Q IO IS 1\n", 11901},
        {"N4 OUT 0 VDD DI DGTLNET=Q IO IS=1 MORE\n", 11903},
        {"U8 INV $G_DPWR $G_DGND A B GATE IO EXTRA\n", 11903},
        {"U9 INV $G_DPWR $G_DGND $D_HI B GATE IO\nR2 $D_HI 0 1K\n.MODEL GATE UGATE\n.MODEL IO UIO\n", 10912},
        // An A/D interface device's digital pin on a node with analog parts,
        // and its analog pin on one with digital pins.
        {"O1 A 0 DO DGTLNET=D IO\nU2 BUF $G_DPWR $G_DGND D B GATE IO\nR2 D 0 1K\n"
         ".MODEL GATE UGATE\n.MODEL IO UIO\n.MODEL DO DOUTPUT\n",
         10932},
        {"O1 A 0 DO DGTLNET=D IO\nU2 BUF $G_DPWR $G_DGND A B GATE IO\n.MODEL GATE UGATE\n.MODEL IO UIO\n.MODEL DO DOUTPUT\n",
         10933},
        // A mixed node whose I/O model names an interface subcircuit that exists nowhere.
        {"U2 BUF $G_DPWR $G_DGND A B GATE NOWHERE\n.MODEL NOWHERE UIO(ATOD1=\"NOSUCH\" ATOD2=\"NOSUCH\")\n"
         ".MODEL GATE UGATE\n", 10903},
        {"U10 STIM(1,2) $G_DPWR $G_DGND S IO 0 0\n.MODEL IO UIO\n", 13190},
        {"U11 STIM(2,4) $G_DPWR $G_DGND S T IO 0 0\n.MODEL IO UIO\n", 13181},
        {"U12 STIM(5,14) $G_DPWR $G_DGND S T U W Y IO 0 1G\n.MODEL IO UIO\n", 13192},
        {"U13 STIM(1,1) $G_DPWR $G_DGND S IO 0 0 5C 1\n.MODEL IO UIO\n", 13207},
    };
    for (const auto& c : cases) {
        std::string deck = "errors\nV1 A 0 DC 1\nR1 A 0 1K\n";
        deck += c.line;
        deck += ".END\n";
        EXPECT_NE(0, Compile(deck)) << c.line;
        EXPECT_EQ(c.message, LastMessageId()) << c.line << LastMessageText();
        ReleaseDeck();
    }
    // A keyword without its "=": the message names both.
    EXPECT_NE(0, Compile("errors\nU1 INV $G_DPWR $G_DGND A B GATE IO IO_LEVEL 3\n.END\n"));
    EXPECT_NE(std::string::npos, std::string(LastMessageText()).find("Expecting '=' to follow 'IO_LEVEL'"))
        << LastMessageText();
}

// A gate whose input and output touch analog parts directly: the compile
// splits both nodes and places the I/O model's interface subcircuits (from
// the shipped DIGIO.LIB) with one power supply between them.
const char* const kDirectDeck =
    "direct\n"
    "VIN IN 0 PULSE(0 5 20N 1N 1N 99N 200N)\n"
    "RIN IN 0 1K\n"
    "U1 INV $G_DPWR $G_DGND IN OUT GATE IO_STD\n"
    "U2 BUF $G_DPWR $G_DGND OUT COPY GATE IO_STD\n"
    "RL OUT 0 1K\n"
    "X1 IN DEEP INNER\n"
    ".SUBCKT INNER P Q\n"
    "U1 BUF $G_DPWR $G_DGND P M GATE IO_STD\n"
    "RM M Q 1K\n"
    ".ENDS\n"
    "RQ DEEP 0 1K\n"
    ".MODEL GATE UGATE(TPLHTY=5N TPHLTY=4N)\n"
    ".END\n";

std::vector<SchematicObject*> PartsNamed(CCTDoc* document, int attribute, const char* text) {
    std::vector<SchematicObject*> found;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        const char* value = item->type == kPoolItemDead ? nullptr : GetAttributeText(part, attribute);
        if (value && std::string(value) == text) found.push_back(part);
    }
    return found;
}

TEST_F(MixedCircuitTest, NodesSharedByAnalogAndDigitalPinsGetInterfaces) {
    ASSERT_EQ(0, Run(kDirectDeck, "OUT", "OUT$DTOA", 400e-9)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    CCTDoc* doc = document_.get();
    // The gate's input moved to a digital node of its own; its output, which
    // U2 reads too, to one named for the D/A direction; the node inside the
    // subcircuit keeps its scope.
    for (const char* name : {"IN$ATOD", "OUT$DTOA", "X1.M$DTOA"})
        EXPECT_GT(FindNodeNumber(doc, name, -1, 1), 0) << name;
    EXPECT_EQ(-1, FindNodeNumber(doc, "OUT$ATOD", -1, 1));
    EXPECT_GT(FindNodeNumber(doc, "OUT", -1, 0), 0);
    EXPECT_EQ(1u, PartsNamed(doc, kAttrName, "AtoDDefault").size());
    EXPECT_EQ(2u, PartsNamed(doc, kAttrName, "DtoADefault").size());
    EXPECT_EQ(1u, PartsNamed(doc, kAttrName, "DIGIFPWR").size());  // one supply for all four
    for (const char* gate : {"U1", "U2"}) {
        const std::vector<SchematicObject*> parts = PartsNamed(doc, kAttrPart, gate);
        ASSERT_FALSE(parts.empty()) << gate;
        EXPECT_STREQ("TRUE", GetAttributeText(parts[0], kAttrIsDtoA)) << gate;  // the deck's own comes first
    }
    // IN high (from 21 ns) drives OUT low through the A/D, the inverter and the D/A.
    EXPECT_GT(AnalogAt(15e-9), 4.5);
    EXPECT_LT(AnalogAt(80e-9), 0.2);
    EXPECT_GT(AnalogAt(180e-9), 4.5);
    EXPECT_EQ('0', LevelAt(80e-9));
    EXPECT_EQ('1', LevelAt(180e-9));
}

// The same document compiled again and again: the nodes are numbered as the first time, the interfaces are not doubled and
// the run gives the same waveforms.
TEST_F(MixedCircuitTest, ASecondCompileOfTheSameDeckRunsLikeTheFirst) {
    ASSERT_EQ(0, Run(kDirectDeck, "OUT", "OUT$DTOA", 400e-9)) << LastMessageText();
    CCTDoc* doc = document_.get();
    const int nodes = FindCompiledCircuit(doc)->analogNodeCount;
    const std::vector<double> times = host_.times, analog = host_.analog;
    const std::vector<int16_t> digital = host_.digital;
    ASSERT_FALSE(times.empty());
    auto again = [&](const char* what) {
        ReleaseCompiledCircuit(state_, doc);
        ASSERT_EQ(0, RunCircuitCompiler(doc, 1)) << what << ": " << LastMessageText();
        ASSERT_EQ(0, Simulate("OUT", "OUT$DTOA", 400e-9)) << what << ": " << LastMessageText();
        EXPECT_TRUE(host_.errors.empty()) << what;
        EXPECT_EQ(nodes, FindCompiledCircuit(doc)->analogNodeCount) << what;
        EXPECT_EQ(1u, PartsNamed(doc, kAttrName, "AtoDDefault").size()) << what;
        EXPECT_EQ(2u, PartsNamed(doc, kAttrName, "DtoADefault").size()) << what;
        EXPECT_EQ(1u, PartsNamed(doc, kAttrName, "DIGIFPWR").size()) << what;
        EXPECT_EQ(times, host_.times) << what;
        EXPECT_EQ(analog, host_.analog) << what;
        EXPECT_EQ(digital, host_.digital) << what;
    };
    again("second compile");
    again("third compile");
}

TEST_F(MixedCircuitTest, GatesDrivingAGeneratedDtoATakeItsSwitchingTimesOffTheirDelays) {
    // The inverter falls TPHL after its input crosses into '1' and rises TPLH
    // after it crosses into '0'; at I/O level 1 TSWHL1 and TSWLH1 come off.
    const std::string deck =
        "switching\n"
        "VIN IN 0 PULSE(0 5 20N 1N 1N 99N 200N)\n"
        "RIN IN 0 1K\n"
        "U1 INV $G_DPWR $G_DGND IN OUT GATE IOSW IO_LEVEL=1\n"
        "RL OUT 0 1K\n"
        ".MODEL GATE UGATE(TPLHTY=5N TPHLTY=4N)\n"
        ".MODEL IOSW UIO(TSWHL1=1N TSWLH1=2N TSWHL2=3N TSWLH2=3N)\n"
        ".END\n";
    auto firstTimeOf = [this](char level, double after) {
        for (size_t i = 0; i < host_.times.size(); ++i)
            if (host_.times[i] > after && LevelAt(host_.times[i]) == level) return host_.times[i];
        return -1.0;
    };
    ASSERT_EQ(0, Run(deck, "OUT", "OUT$DTOA", 200e-9)) << LastMessageText();
    const double fall = firstTimeOf('0', 0), rise = firstTimeOf('1', 100e-9);
    ReleaseDeck();
    host_ = PointHost{};
    std::string plain = deck;
    plain.replace(plain.find("TSWHL1=1N TSWLH1=2N"), 19, "TSWHL1=0 TSWLH1=0");
    ASSERT_EQ(0, Run(plain, "OUT", "OUT$DTOA", 200e-9)) << LastMessageText();
    EXPECT_NEAR(1e-9, firstTimeOf('0', 0) - fall, 1e-12);
    EXPECT_NEAR(2e-9, firstTimeOf('1', 100e-9) - rise, 1e-12);
}

// The numeric output's warnings as a run writes them.
class WarningLog final : public RunOutput {
public:
    bool RunMessagesSilenced() override { return false; }
    void WriteNumericOutput(const char*) override {}
    void WriteNumericOutputWarning(const char* text) override { warnings.emplace_back(text); }
    void ShowRunStatus(const char*) override {}
    double RunTime() override { return 0; }
    void MarkVariablePartValues() override {}
    std::vector<std::string> warnings;
};

TEST_F(MixedCircuitTest, AtoDInputOutsideEveryRangeWarnsOncePerExcursion) {
    // 12 V lies in no state's range: the nearest state ('1') is taken, with a
    // warning the first time; back in range at 1 V, the next excursion warns again.
    const std::string deck =
        "hazard\n"
        "VIN IN 0 PULSE(1 12 100N 10N 10N 100N 300N)\n"
        "O1 IN 0 DO DGTLNET=D IO\n"
        "U1 BUF $G_DPWR $G_DGND D Q GATE IO\n"
        ".MODEL DO DOUTPUT(S0NAME=0 S0VLO=-1 S0VHI=0.8 S1NAME=1 S1VLO=0.8 S1VHI=10)\n"
        ".MODEL GATE UGATE(TPLHTY=2N TPHLTY=2N)\n"
        ".MODEL IO UIO\n";
    {
        WarningLog log;
        RunOutputScope scope(log);
        ASSERT_EQ(0, Run(deck + ".END\n", "IN", "Q", 500e-9)) << LastMessageText();
        ASSERT_EQ(2u, log.warnings.size());
        const std::string& text = log.warnings[0];
        EXPECT_EQ(0u, text.find("\nDigital Warning\nInput voltage hazard on ATOD interface device O1.\n"
                                "Analog input node IN is at ")) << text;
        EXPECT_NE(std::string::npos, text.find(" volts at T=1.")) << text;  // on the way up, past 100 ns
        EXPECT_EQ('1', LevelAt(150e-9));
    }
    ReleaseDeck();
    WarningLog limited;
    RunOutputScope scope(limited);
    ASSERT_EQ(0, Run(deck + ".OPTIONS DIGERRLIMIT=1\n.END\n", "IN", "Q", 500e-9)) << LastMessageText();
    EXPECT_EQ(1u, limited.warnings.size());
}

TEST_F(MixedCircuitTest, CircuitWithoutAnalogNodesRunsToItsEnd) {
    const char* deck =
        "digital only\n"
        "U1 PULLUP(1) $G_DPWR $G_DGND A IO\n"
        "U2 INV $G_DPWR $G_DGND A B GATE IO\n"
        ".MODEL GATE UGATE(TPHLTY=2N)\n.MODEL IO UIO\n.END\n";
    ASSERT_EQ(0, Compile(deck)) << LastMessageText();
    CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
    ASSERT_EQ(0, AttachCircuit(state_, compiled, *GetCircuitOptions(document_.get())));
    TransientLimits limits;
    limits.tmax = 1e-6;
    EXPECT_EQ(0, RunTransient(state_, *run_, limits, host_)) << LastMessageText();
    EXPECT_EQ('0', digital::GetDigitalStateChar(
                       static_cast<digital::State>(compiled->digitalStates[static_cast<size_t>(
                           FindNodeNumber(document_.get(), "B", -1, 1))])));
}

TEST_F(MixedCircuitTest, GateArraysBecomeOnePartPerGate) {
    ASSERT_EQ(0, Compile("arrays\nU1 ANDA(2,4) $G_DPWR $G_DGND A1 A2 B1 B2 C1 C2 D1 D2 Y1 Y2 Y3 Y4 GATE IO\n"
                         ".MODEL GATE UGATE\n.MODEL IO UIO\n.END\n"));
    CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
    ASSERT_NE(nullptr, compiled);
    EXPECT_EQ(12, compiled->digitalNodeCount);
    EXPECT_EQ(0, compiled->analogNodeCount);
    for (const char* name : {"Y1", "Y4", "A1", "D2"}) EXPECT_GT(FindNodeNumber(document_.get(), name, -1, 1), 0) << name;
}


TEST_F(MixedCircuitTest, StimulusDrivesAGateAndAnRcLoad) {
    // One bit: 0 at the start, 1 from 10 cycles of 10 ns, 0 again at
    // 300 ns; an inverter turns it into the D/A interface's input.
    const char* deck =
        "stimulus\n"
        "VDD VDD 0 DC 5\n"
        "U1 STIM(1,1) $G_DPWR $G_DGND S IO TIMESTEP=10N\n"
        "+ 0 0 10C 1 300N 0\n"
        "U2 INV $G_DPWR $G_DGND S Q GATE IO\n"
        "N1 OUT 0 VDD DI DGTLNET=Q IO\n"
        "R1 OUT 0 1K\n"
        "C1 OUT 0 1P\n"
        ".MODEL DI DINPUT(S0NAME=0 S0TSW=2N S0RLO=10 S0RHI=1MEG S1NAME=1 S1TSW=2N S1RLO=1MEG S1RHI=10\n"
        "+ S2NAME=X S2TSW=2N S2RLO=200 S2RHI=200 S3NAME=Z S3TSW=2N S3RLO=1MEG S3RHI=1MEG)\n"
        ".MODEL GATE UGATE(TPLHTY=5N TPHLTY=4N)\n"
        ".MODEL IO UIO(DRVH=96 DRVL=104)\n"
        ".END\n";
    ASSERT_EQ(0, Run(deck, "OUT", "Q", 500e-9)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_EQ('1', LevelAt(50e-9));
    EXPECT_EQ('1', LevelAt(103e-9));  // the input rose at 100 ns, the gate falls 4 ns later
    EXPECT_EQ('0', LevelAt(110e-9));
    EXPECT_EQ('0', LevelAt(300e-9));
    EXPECT_EQ('1', LevelAt(310e-9));
    EXPECT_GT(AnalogAt(90e-9), 4.8);
    EXPECT_LT(AnalogAt(250e-9), 0.1);
    EXPECT_GT(AnalogAt(450e-9), 4.8);

    // Times that do not ascend stop the run.
    std::string backwards = deck;
    backwards.replace(backwards.find("300N 0"), 6, "100N 0");
    ReleaseDeck();
    EXPECT_EQ(kResultShown, Run(backwards, "OUT", "Q", 500e-9));
    EXPECT_EQ(13194, LastMessageId());
}

// The I/O models of the shipped DIGIO.LIB, each naming interfaces of its own:
// an input ramped from 0 to 5 V in 1 us is read by the family's thresholds,
// and the inverter's output into 10K stands at the family's levels.
TEST_F(MixedCircuitTest, ShippedLogicFamiliesReadAndDriveTheirLevels) {
    struct Family {
        const char* io;
        double low, high;  // the thresholds: '0' below low, '1' above high
    } families[] = {
        {"IO_DEFAULT", 0.8, 2.0}, {"IO_STD", 0.8, 2.0}, {"IO_TTL", 0.8, 2.0}, {"IO_LS", 0.8, 2.0},
        {"IO_HC", 1.35, 3.15},    {"IO_HCT", 0.8, 2.0}, {"IO_AC", 1.5, 3.5},  {"IO_4000", 1.5, 3.5},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.io);
        const std::string deck = std::string("family\nVIN IN 0 PWL(0 0 1U 5)\nRIN IN 0 1MEG\n") +
                                 "U1 INV $G_DPWR $G_DGND IN Y GATE " + f.io +
                                 "\nRL Y 0 10K\n.MODEL GATE UGATE(TPLHTY=5N TPHLTY=4N)\n.END\n";
        ASSERT_EQ(0, Run(deck, "Y", "IN$ATOD", 1.2e-6)) << LastMessageText();
        EXPECT_TRUE(host_.errors.empty());
        const double perVolt = 1e-6 / 5;  // the ramp's time per volt
        EXPECT_EQ('0', LevelAt((f.low - 0.1) * perVolt));
        EXPECT_NE('0', LevelAt((f.low + 0.1) * perVolt));
        EXPECT_NE('1', LevelAt((f.high - 0.1) * perVolt));
        EXPECT_EQ('1', LevelAt((f.high + 0.1) * perVolt));
        EXPECT_GT(AnalogAt(0.1 * perVolt), f.high);
        EXPECT_LT(AnalogAt(1.1e-6), f.low);
        ReleaseDeck();
    }
}

TEST_F(MixedCircuitTest, StimulusFileDrivesAGate) {
    const std::string file = dir_.File("in.stm");
    {
        std::ofstream out(file);
        out << "; the gate's input\nTIMESCALE=1N\nX S\n\n0 10\n100 01\n+200 10\n";
    }
    std::string deck = "file stimulus\nVDD VDD 0 DC 5\n";
    deck += "U1 FSTIM(1) $G_DPWR $G_DGND IN IO FILE=in.stm SIGNAMES=S\n";  // beside the deck
    deck +=
        "U2 INV $G_DPWR $G_DGND IN Q GATE IO\n"
        "N1 OUT 0 VDD DI DGTLNET=Q IO\n"
        "R1 OUT 0 1K\n"
        ".MODEL DI DINPUT(S0NAME=0 S0TSW=2N S0RLO=10 S0RHI=1MEG S1NAME=1 S1TSW=2N S1RLO=1MEG S1RHI=10)\n"
        ".MODEL GATE UGATE(TPLHTY=5N TPHLTY=4N)\n"
        ".MODEL IO UIO\n"
        ".END\n";
    ASSERT_EQ(0, Run(deck, "OUT", "Q", 500e-9)) << LastMessageText();
    EXPECT_EQ('1', LevelAt(50e-9));
    EXPECT_EQ('0', LevelAt(150e-9));
    EXPECT_EQ('1', LevelAt(350e-9));
    ReleaseDeck();
    // A pin bound to a signal the file lacks names the file.
    const size_t at = deck.find("SIGNAMES=S");
    deck.replace(at, 10, "SIGNAMES=T");
    EXPECT_NE(0, Compile(deck));
    EXPECT_EQ(13255, LastMessageId()) << LastMessageText();
}

// The timing models of the shipped DIGITAL.LIB, which parts placed from the
// Component menu name, found through NOM.LIB: each primitive of its kind,
// driven by one stimulus bit that rises at 100 ns and falls at 300 ns, changes
// its output the model's typical delay later. Every model of the library has
// a case here.
TEST_F(MixedCircuitTest, ShippedTimingModelsGiveTheirTypicalDelays) {
    struct Case {
        const char* model;
        const char* line;  // the primitive, input S, output Q
        double before, after;  // the output is '0' at before and '1' at after
        double fallBefore = 0, fallAfter = 0;  // and '1', '0' there (when given)
    } cases[] = {
        {"GATE_TYP", "U2 BUF $G_DPWR $G_DGND S Q", 108.9e-9, 109.1e-9, 309.9e-9, 310.1e-9},
        {"D0_GATE", "U2 BUF $G_DPWR $G_DGND S Q", 99.9e-9, 100.1e-9, 299.9e-9, 300.1e-9},
        {"TGATE_TYP", "U2 BUF3 $G_DPWR $G_DGND S $D_HI Q", 108.9e-9, 109.1e-9, 309.9e-9, 310.1e-9},
        {"D0_TGATE", "U2 BUF3 $G_DPWR $G_DGND S $D_HI Q", 99.9e-9, 100.1e-9, 299.9e-9, 300.1e-9},
        // D high: the rising clock sets Q.
        {"EFF_TYP", "U2 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI S $D_HI Q QB", 112.9e-9, 113.1e-9},
        {"D0_EFF", "U2 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI S $D_HI Q QB", 99.9e-9, 100.1e-9},
        // D high: the opening gate sets Q.
        {"GFF_TYP", "U2 DLTCH(1) $G_DPWR $G_DGND $D_HI $D_HI S $D_HI Q QB", 113.9e-9, 114.1e-9},
        {"D0_GFF", "U2 DLTCH(1) $G_DPWR $G_DGND $D_HI $D_HI S $D_HI Q QB", 99.9e-9, 100.1e-9},
        {"DLY_TYP", "U2 DLYLINE $G_DPWR $G_DGND S Q", 109.9e-9, 110.1e-9, 309.9e-9, 310.1e-9},
        // One input wired to the one AND term.
        {"PLD_TYP", "U2 PLAND(1,1) $G_DPWR $G_DGND S Q", 114.9e-9, 115.1e-9, 314.9e-9, 315.1e-9},
    };
    std::set<std::string> cased;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        cased.insert(c.model);
        std::string deck = "shipped timing\nVDD VDD 0 DC 5\nU1 STIM(1,1) $G_DPWR $G_DGND S IO_STD TIMESTEP=10N\n"
                           "+ 0 0 10C 1 300N 0\n";
        deck += std::string(c.line) + " " + c.model + " IO_STD";
        if (std::string(c.model) == "PLD_TYP") deck += " DATA=B$1$";
        deck += "\nN1 OUT 0 VDD DI_DEFAULT DGTLNET=Q IO_STD\nR1 OUT 0 1K\n.END\n";
        ASSERT_EQ(0, Run(deck, "OUT", "Q", 400e-9)) << LastMessageText();
        EXPECT_TRUE(host_.errors.empty());
        EXPECT_EQ('0', LevelAt(c.before));
        EXPECT_EQ('1', LevelAt(c.after));
        if (c.fallBefore > 0) {
            EXPECT_EQ('1', LevelAt(c.fallBefore));
            EXPECT_EQ('0', LevelAt(c.fallAfter));
        }
        ReleaseDeck();
    }
    cased.insert("ADC_TYP");  // the converters: below
    cased.insert("DAC_TYP");
    for (const twtest::ShippedLibraryItem& item : twtest::ShippedLibraryItems())
        if (item.file == "DIGITAL.LIB") EXPECT_TRUE(cased.count(item.name)) << item.name << " has no case";
}

// The converters of DIGITAL.LIB: a conversion started a little after 100 ns
// raises the status 20 ns later and drops it when the data is out, 1 us and
// 20 ns after that; the D/A converter gives 2.5 V back.
TEST_F(MixedCircuitTest, ShippedConverterModelsGiveTheirTypicalTimes) {
    const char* converters =
        "shipped converters\n"
        "VIN IN 0 DC 2.5\n"
        "VREF REF 0 DC 5\n"
        "VCONV CV 0 PULSE(0 5 100N 1N 1N 100N 4U)\n"
        "O1 CV 0 DO DGTLNET=CONV IO_STD\n"
        "U1 ADC(4) $G_DPWR $G_DGND IN REF 0 CONV STAT OVR B3 B2 B1 B0 ADC_TYP IO_STD\n"
        "U2 DAC(4) $G_DPWR $G_DGND DOUT REF 0 B3 B2 B1 B0 DAC_TYP\n"
        "R1 DOUT 0 1K\n"
        ".MODEL DO DOUTPUT(S0NAME=0 S0VLO=-1 S0VHI=1.5 S1NAME=1 S1VLO=1.5 S1VHI=7)\n"
        ".END\n";
    ASSERT_EQ(0, Run(converters, "DOUT", "STAT", 2e-6)) << LastMessageText();
    EXPECT_TRUE(host_.errors.empty());
    EXPECT_NE('1', LevelAt(119e-9));
    EXPECT_EQ('1', LevelAt(130e-9));
    EXPECT_EQ('1', LevelAt(1139e-9));
    EXPECT_EQ('0', LevelAt(1150e-9));
    EXPECT_NEAR(2.5, host_.analog.back(), 1e-6);
}


// Decks of different shapes run one after another on one engine, as a
// session runs one circuit after another: each run builds its own matrix. (A
// converter deck after gate decks loaded its stamps into the matrix entries
// the last deck had reserved, past their end.) The converters give their
// output whether a pulse source through an interface or a stimulus alone
// drives them.
TEST_F(MixedCircuitTest, DigitalAndConverterDecksRunOneAfterAnotherOnOneEngine) {
    const std::string gates =
        "gates\nVDD VDD 0 DC 5\nU1 STIM(1,1) $G_DPWR $G_DGND S IO_STD TIMESTEP=10N\n+ 0 0 10C 1 300N 0\n"
        "U2 BUF $G_DPWR $G_DGND S Q GATE_TYP IO_STD\n"
        "N1 OUT 0 VDD DI_DEFAULT DGTLNET=Q IO_STD\nR1 OUT 0 1K\n.END\n";
    const std::string converters =
        "VIN IN 0 DC 2.5\nVREF REF 0 DC 5\n"
        "U1 ADC(4) $G_DPWR $G_DGND IN REF 0 CONV STAT OVR B3 B2 B1 B0 ADC_TYP IO_STD\n"
        "U2 DAC(4) $G_DPWR $G_DGND DOUT REF 0 B3 B2 B1 B0 DAC_TYP\nR1 DOUT 0 1K\n";
    const struct {
        const char* what;
        std::string deck;
        const char* digitalNode;
        double early, late;  // DOUT at 50 ns and at the end (NAN: not a converter deck)
    } cases[] = {
        {"gates", gates, "Q", NAN, NAN},
        {"converters, pulse through an interface",
         "pulse\n" + converters +
             "VCONV CV 0 PULSE(0 5 100N 1N 1N 100N 4U)\nO1 CV 0 DO DGTLNET=CONV IO_STD\n"
             ".MODEL DO DOUTPUT(S0NAME=0 S0VLO=-1 S0VHI=1.5 S1NAME=1 S1VLO=1.5 S1VHI=7)\n.END\n",
         "STAT", NAN, 2.5},
        {"converters, stimulus", "stimulus\n" + converters +
                                     "U3 STIM(1,1) $G_DPWR $G_DGND CONV IO_STD TIMESTEP=1N\n+ 0 0 100C 1 200C 0\n.END\n",
         "STAT", NAN, 2.5},
        // Code 0 until 100 ns, then 8 (1000): half the reference.
        {"D/A converter, stimulus alone",
         "dac\nVREF REF 0 DC 5\nU1 STIM(4,4) $G_DPWR $G_DGND B3 B2 B1 B0 IO_STD TIMESTEP=1N\n"
         "+ 0 0 100C 8\nU2 DAC(4) $G_DPWR $G_DGND DOUT REF 0 B3 B2 B1 B0 DAC_TYP\nR1 DOUT 0 1K\n.END\n",
         "B3", 0.0, 2.5},
        {"gates again", gates, "Q", NAN, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool converter = !std::isnan(c.late);
        ASSERT_EQ(0, Run(c.deck, converter ? "DOUT" : "OUT", c.digitalNode, converter ? 2e-6 : 400e-9))
            << LastMessageText();
        EXPECT_TRUE(host_.errors.empty());
        if (converter) {
            if (!std::isnan(c.early)) EXPECT_NEAR(c.early, AnalogAt(50e-9), 1e-6);
            EXPECT_NEAR(c.late, host_.analog.back(), 1e-6);
        } else {
            EXPECT_EQ('0', LevelAt(108.9e-9));
            EXPECT_EQ('1', LevelAt(109.1e-9));
            EXPECT_GT(AnalogAt(200e-9), 4.0);
        }
        ReleaseDeck();
    }
}

}  // namespace

