// Every model and subcircuit the program ships in its model libraries, named
// from a small circuit that finds it through the master library and solved
// at its operating point: each class of device sits in the circuit that shows
// whether it behaves as its kind should (a diode's forward drop, a Zener's
// breakdown, a transistor's bias point, a switch's on and off states, an
// amplifier's closed-loop gain and its output swing, a logic family's levels).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/transfer.h"
#include "tests/devices/deck_fixture.h"
#include "tests/devices/transient_recorder.h"
#include "tests/support/shipped_models.h"

namespace {

// The circuit a case is solved in; the comment says what it checks.
enum class Fixture {
    kForward,      // 5 V through 1K into the diode: its drop lies in [lo, hi]
    kZener,        // 30 V through 2.2K, reversed: the node sits at [lo, hi]
    kBlocking,     // 10 V through 1MEG, reversed: it blocks (the node above 9.9 V)
    kNpnBias,      // divider bias 47K/10K from 12 V, RE 1K, RC 3.3K: VBE in [lo, hi], collector 6-11 V
    kPnpBias,      // the same from -12 V
    kNjfBias,      // self-biased with RS 1K, RD 1K from 15 V: 0 > VGS > VTO (lo), in saturation
    kPjfBias,      // the same from -15 V
    kNmosSwitch,   // gate at hi: on (drain below 1 V of 12 V through 1K); gate at lo: off
    kPmosSwitch,   // the same with the source at 12 V and gate levels below it
    kNmosProcess,  // L=1U W=10U from 3.3 V through 10K: gate at 3.3 V on, at 0 off
    kPmosProcess,
    kResistor,   // a 1K part of the model against 1K: the middle at [lo, hi] of 10 V
    kCapacitor,  // in a DC circuit the part is open: the node follows its 1K to 5 V
    kInductor,   // in a DC circuit the part is a short: the node sits at 0
    kOpamp,      // non-inverting gain 2 from 1 V; a second one open loop hits its swing
};

struct Case {
    const char* name;
    Fixture fixture;
    double lo, hi;
    double supply = 15;  // the opamp's positive supply (the negative is -supply, or 0 for single-supply ones)
    bool singleSupply = false;
    bool subcircuit = false;  // called with X (a Darlington pair)
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Transistor(const Case& c) { return c.subcircuit ? "X1" : "Q1"; }

std::string Deck(const Case& c) {
    const std::string m = c.name;
    char buffer[128];
    switch (c.fixture) {
    case Fixture::kForward: return "V1 A 0 5\nR1 A K 1K\nD1 K 0 " + m + "\n";
    case Fixture::kZener: return "V1 A 0 30\nR1 A K 2.2K\nD1 0 K " + m + "\n";
    case Fixture::kBlocking: return "V1 A 0 10\nR1 A K 1MEG\nD1 0 K " + m + "\n";
    case Fixture::kNpnBias:
        return "VCC S 0 12\nR1 S B 47K\nR2 B 0 10K\nRC S C 3.3K\nRE E 0 1K\n" + Transistor(c) + " C B E " + m + "\n";
    case Fixture::kPnpBias:
        return "VCC S 0 -12\nR1 S B 47K\nR2 B 0 10K\nRC S C 3.3K\nRE E 0 1K\n" + Transistor(c) + " C B E " + m + "\n";
    case Fixture::kNjfBias: return "VDD S 0 15\nRD S D 1K\nRS E 0 1K\nJ1 D 0 E " + m + "\n";
    case Fixture::kPjfBias: return "VDD S 0 -15\nRD S D 1K\nRS E 0 1K\nJ1 D 0 E " + m + "\n";
    case Fixture::kNmosSwitch:
        std::snprintf(buffer, sizeof buffer, "VON GON 0 %g\nVOFF GOFF 0 %g\n", c.hi, c.lo);
        return std::string(buffer) + "VDD S 0 12\nR1 S D1 1K\nR2 S D2 1K\nM1 D1 GON 0 0 " + m + "\nM2 D2 GOFF 0 0 " +
               m + "\n";
    case Fixture::kPmosSwitch:
        std::snprintf(buffer, sizeof buffer, "VON GON 0 %g\nVOFF GOFF 0 %g\n", 12 - c.hi, 12 - c.lo);
        return std::string(buffer) + "VDD S 0 12\nR1 D1 0 1K\nR2 D2 0 1K\nM1 D1 GON S S " + m + "\nM2 D2 GOFF S S " +
               m + "\n";
    case Fixture::kNmosProcess:
        return "VDD S 0 3.3\nR1 S D1 10K\nR2 S D2 10K\nM1 D1 S 0 0 " + m + " L=1U W=10U\nM2 D2 0 0 0 " + m +
               " L=1U W=10U\n";
    case Fixture::kPmosProcess:
        return "VDD S 0 3.3\nR1 D1 0 10K\nR2 D2 0 10K\nM1 D1 0 S S " + m + " L=1U W=10U\nM2 D2 S S S " + m +
               " L=1U W=10U\n";
    case Fixture::kResistor: return "V1 A 0 10\nR1 A M " + m + " 1K\nR2 M 0 1K\n";
    case Fixture::kCapacitor: return "V1 A 0 5\nR1 A M 1K\nC1 M 0 " + m + " 1U\n";
    case Fixture::kInductor: return "V1 A 0 5\nR1 A M 1K\nL1 M 0 " + m + " 1M\n";
    case Fixture::kOpamp:
        std::snprintf(buffer, sizeof buffer, "VCC VP 0 %g\nVEE VN 0 %g\n", c.supply, c.singleSupply ? 0.0 : -c.supply);
        return std::string(buffer) + "VIN IN 0 1\nX1 IN FB VP VN OUT " + m + "\nRF OUT FB 10K\nRG FB 0 10K\n" +
               "X2 IN 0 VP VN SAT " + m + "\nRL SAT 0 10K\n";
    }
    return {};
}

const Case kCases[] = {
    // GENERIC.LIB
    {"DSIGNAL", Fixture::kForward, 0.6, 0.8},
    {"DRECT1A", Fixture::kForward, 0.5, 0.75},
    {"DRECT3A", Fixture::kForward, 0.45, 0.75},
    {"DSCHOTTKY1A", Fixture::kForward, 0.1, 0.35},
    {"DSCHOTTKYSIG", Fixture::kForward, 0.2, 0.45},
    {"DZ5V1", Fixture::kZener, 4.8, 5.4},
    {"DZ12V", Fixture::kZener, 11.5, 12.5},
    {"QNPN_SS", Fixture::kNpnBias, 0.55, 0.75},
    {"QPNP_SS", Fixture::kPnpBias, 0.55, 0.75},
    {"QNPN_PWR", Fixture::kNpnBias, 0.4, 0.65},
    {"QPNP_PWR", Fixture::kPnpBias, 0.4, 0.65},
    {"JN_GP", Fixture::kNjfBias, -2.5, 0},
    {"JP_GP", Fixture::kPjfBias, -2.2, 0},
    {"MN_L1", Fixture::kNmosProcess, 0, 0},
    {"MP_L1", Fixture::kPmosProcess, 0, 0},
    {"MN_L2", Fixture::kNmosProcess, 0, 0},
    {"MP_L2", Fixture::kPmosProcess, 0, 0},
    {"MN_L3", Fixture::kNmosProcess, 0, 0},
    {"MP_L3", Fixture::kPmosProcess, 0, 0},
    {"MN_PWR", Fixture::kNmosSwitch, 0, 10},
    {"MP_PWR", Fixture::kPmosSwitch, 0, 10},
    // PASSIVE.LIB
    {"RMF", Fixture::kResistor, 4.99, 5.01},
    {"RCF", Fixture::kResistor, 4.99, 5.01},
    {"RWW", Fixture::kResistor, 4.99, 5.01},
    {"CC0G", Fixture::kCapacitor, 0, 0},
    {"CX7R", Fixture::kCapacitor, 0, 0},
    {"LFERRITE", Fixture::kInductor, 0, 0},
    // DIODE.LIB
    {"DFAST1A", Fixture::kForward, 0.5, 0.8},
    {"DUFAST3A", Fixture::kForward, 0.5, 0.8},
    {"DRECTHV", Fixture::kForward, 0.5, 0.85},
    {"DSCHOTTKY3A", Fixture::kForward, 0.05, 0.3},
    {"DZ3V3", Fixture::kZener, 3.0, 3.6},
    {"DZ4V7", Fixture::kZener, 4.4, 5.0},
    {"DZ6V8", Fixture::kZener, 6.5, 7.1},
    {"DZ9V1", Fixture::kZener, 8.7, 9.5},
    {"DZ15V", Fixture::kZener, 14.4, 15.6},
    {"DZ24V", Fixture::kZener, 23.0, 25.0},
    {"DLED_RED", Fixture::kForward, 1.6, 2.0},
    {"DLED_YELLOW", Fixture::kForward, 1.7, 2.1},
    {"DLED_GREEN", Fixture::kForward, 1.8, 2.2},
    {"DLED_BLUE", Fixture::kForward, 2.6, 3.2},
    {"DLED_WHITE", Fixture::kForward, 2.6, 3.2},
    {"DLED_IR", Fixture::kForward, 1.0, 1.3},
    {"DVARACTOR", Fixture::kBlocking, 0, 0},
    // BJT.LIB
    {"QNPN_GP", Fixture::kNpnBias, 0.55, 0.75},
    {"QPNP_GP", Fixture::kPnpBias, 0.55, 0.75},
    {"QNPN_HV", Fixture::kNpnBias, 0.55, 0.75},
    {"QPNP_HV", Fixture::kPnpBias, 0.55, 0.75},
    {"QNPN_SW", Fixture::kNpnBias, 0.55, 0.75},
    {"QNPN_RF", Fixture::kNpnBias, 0.6, 0.85},
    {"QNPN_MED", Fixture::kNpnBias, 0.5, 0.7},
    {"QPNP_MED", Fixture::kPnpBias, 0.5, 0.7},
    {"QDARL_NPN", Fixture::kNpnBias, 0.8, 1.4, 0, false, true},
    {"QDARL_PNP", Fixture::kPnpBias, 0.8, 1.4, 0, false, true},
    // JFET.LIB
    {"JN_LN", Fixture::kNjfBias, -0.8, 0},
    {"JN_SW", Fixture::kNjfBias, -5, 0},
    {"JN_RF", Fixture::kNjfBias, -2, 0},
    {"JN_CS", Fixture::kNjfBias, -1.5, 0},
    {"JP_SW", Fixture::kPjfBias, -4, 0},
    {"JP_LN", Fixture::kPjfBias, -1, 0},
    // MOSFET.LIB
    {"MN_SIG", Fixture::kNmosSwitch, 0, 10},
    {"MP_SIG", Fixture::kPmosSwitch, 0, 10},
    {"MN_LOGIC", Fixture::kNmosSwitch, 0, 4.5},
    {"MP_LOGIC", Fixture::kPmosSwitch, 0, 4.5},
    {"MN_HV", Fixture::kNmosSwitch, 0, 10},
    {"MN_DEP", Fixture::kNmosSwitch, -5, 0},
    {"MN_3V3", Fixture::kNmosProcess, 0, 0},
    {"MP_3V3", Fixture::kPmosProcess, 0, 0},
    // OPAMP.LIB
    {"OPAMP_GP", Fixture::kOpamp, 12.5, 14},
    {"OPAMP_JFET", Fixture::kOpamp, 12.5, 14},
    {"OPAMP_FAST", Fixture::kOpamp, 12.5, 14},
    {"OPAMP_LP", Fixture::kOpamp, 12.5, 14},
    {"OPAMP_RRIO", Fixture::kOpamp, 4.85, 5.0, 5, true},
};

class ShippedModelTest : public DeckOperatingPointFixture, public ::testing::WithParamInterface<Case> {
protected:
    void Check(const Case& c) {
        const std::string deck = std::string("shipped ") + c.name + "\n" + Deck(c) + ".END\n";
        // The operating point as an analysis solves it, stepping GMIN or the
        // sources when Newton's iteration alone does not converge.
        ASSERT_NE(CompileDeck(deck), nullptr) << deck << LastMessageText();
        ASSERT_EQ(SolveQuietOperatingPoint(state_, host_), 0) << deck << LastMessageText();
        switch (c.fixture) {
        case Fixture::kForward: InRange("the forward drop", V("K"), c.lo, c.hi); break;
        case Fixture::kZener: InRange("the Zener voltage", V("K"), c.lo, c.hi); break;
        case Fixture::kBlocking: InRange("the reversed node", V("K"), 9.9, 10); break;
        case Fixture::kNpnBias:
            InRange("VBE", V("B") - V("E"), c.lo, c.hi);
            InRange("the collector", V("C"), 6, 11);
            break;
        case Fixture::kPnpBias:
            InRange("VEB", V("E") - V("B"), c.lo, c.hi);
            InRange("the collector", -V("C"), 6, 11);
            break;
        case Fixture::kNjfBias:
            InRange("VGS", -V("E"), c.lo, 0);
            InRange("VDS", V("D") - V("E"), 1, 15);
            break;
        case Fixture::kPjfBias:
            InRange("VSG", V("E"), c.lo, 0);
            InRange("VSD", V("E") - V("D"), 1, 15);
            break;
        case Fixture::kNmosSwitch:
            InRange("the drain of the switch on", V("D1"), 0, 1);
            InRange("the drain of the switch off", V("D2"), 11.9, 12);
            break;
        case Fixture::kPmosSwitch:
            InRange("the drain of the switch on", V("D1"), 11, 12);
            InRange("the drain of the switch off", V("D2"), 0, 0.1);
            break;
        case Fixture::kNmosProcess:
            InRange("the drain of the transistor on", V("D1"), 0, 0.5);
            InRange("the drain of the transistor off", V("D2"), 3.25, 3.3);
            break;
        case Fixture::kPmosProcess:
            InRange("the drain of the transistor on", V("D1"), 2.5, 3.3);
            InRange("the drain of the transistor off", V("D2"), 0, 0.05);
            break;
        case Fixture::kResistor: InRange("the divider's middle", V("M"), c.lo, c.hi); break;
        case Fixture::kCapacitor: InRange("the node above the open capacitor", V("M"), 4.99, 5); break;
        case Fixture::kInductor: InRange("the node above the shorted inductor", V("M"), -1e-6, 1e-6); break;
        case Fixture::kOpamp:
            InRange("the output at gain 2", V("OUT"), 1.95, 2.05);
            InRange("the saturated output", V("SAT"), c.lo, c.hi);
            break;
        }
    }
    void InRange(const char* what, double value, double lo, double hi) {
        EXPECT_GE(value, lo) << what;
        EXPECT_LE(value, hi) << what;
    }
    NodeRecorder host_;
};

TEST_P(ShippedModelTest, GivesTheOperatingPointOfItsKind) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EachModel, ShippedModelTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A model or subcircuit added to a shipped library gets a case above. The I/O
// models of DIGIO.LIB have theirs in the mixed circuits' tests
// (ShippedLogicFamiliesReadAndDriveTheirLevels), which reach the interface
// subcircuits and models through them; the OPA models, which the schematic's
// opamp part takes, theirs in OpampMacromodelTest.ShippedModelsFollow; the
// timing models of DIGITAL.LIB theirs in
// MixedCircuitTest.ShippedTimingModelsGiveTheirTypicalDelays.
TEST(ShippedModels, EveryModelHasACase) {
    std::set<std::string> cased;
    for (const Case& c : kCases) cased.insert(c.name);
    for (const twtest::ShippedLibraryItem& item : twtest::ShippedLibraryItems()) {
        if (item.type == "OPA" || item.file == "DIGIO.LIB" || item.file == "DIGITAL.LIB") continue;
        EXPECT_TRUE(cased.count(item.name)) << item.file << ": " << item.name << " has no case";
    }
}

}  // namespace
