// Translated IBIS buffers run by the program's own simulator. The oracle is
// the IBIS file itself: a 25-ohm linear driver from 3.3 V settles at the
// divider voltage into a resistive load, follows its tables when the pin is
// forced, and reproduces its ramp and its waveforms into their fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/logs.h"
#include "analysis/messages.h"
#include "app/ibisjobs.h"
#include "compiler/messages.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "digital/circuit.h"
#include "document/ctdoc.h"
#include "engine/messages.h"
#include "expr/symbols.h"
#include "ibis/checker.h"
#include "ibis/translator.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "plots/g2ddoc.h"
#include "plots/plotdocuments.h"
#include "shell/document.h"
#include "tests/support/environment.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

using namespace ibis;

namespace {

[[maybe_unused]] const bool ir_registered = twtest::RegisterStartup(
    twtest::WithApplication::No,
    {BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages, RegisterEngineMessages,
     RegisterDeviceMessages, RegisterAnalysisMessages, RegisterPlotMessages, InstallDeviceLoads,
     InstallDocumentTextSource, InstallModelLibraryServices, InstallCompilerServices, InstallDigitalSimulation,
     InstallAnalysisLogs});

using Curve = std::vector<std::pair<double, double>>;

std::string ir_Fixture() { return twtest::ReadWholeFile(std::string(TW_SOURCE_DIR) + "/tests/data/ibis/clean.ibs"); }

std::string ir_Edited(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "fixture text not found: " << from;
    else text.replace(at, from.size(), to);
    return text;
}

double ir_At(const Curve& c, double x) {
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i].first >= x) {
            const auto& a = c[i - 1];
            const auto& b = c[i];
            return b.first == a.first ? b.second : a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first);
        }
    return c.empty() ? NAN : c.back().second;
}

// The first time after `from` at which the curve crosses `level`.
double ir_Crossing(const Curve& c, double level, double from) {
    for (size_t i = 1; i < c.size(); ++i) {
        const auto& a = c[i - 1];
        const auto& b = c[i];
        if (b.first <= from) continue;
        if ((a.second - level) * (b.second - level) <= 0 && a.second != b.second)
            return a.first + (level - a.second) * (b.first - a.first) / (b.second - a.second);
    }
    return NAN;
}

class IbisRun : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        savedData_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
        InstallPlotDocuments();
        InstallIbisTestCircuitRunner();
    }
    void TearDown() override {
        InstallAnalysisDocuments(nullptr);
        SetPathSetting(kPathData, savedData_.c_str());
        ClearRunContext();
        SetAnalysisKind(-1);
        library_.reset();
    }
    // The library of the first component's pins `pins`, coefficients from
    // the program's own runs.
    std::string Translate(const std::string& ibs, bool golden, std::vector<std::string> pins) {
        std::ostringstream log;
        Checker checker(log);
        checker.IBIS_CheckText(ibs, "clean.ibs", kIbsFile);
        IBIS* root = checker.Current();
        if (!root) return "";
        Translator t(*root, InstalledTestCircuitRunner());
        t.Prepare();
        const CMPNT& c = *root->components.front();
        std::vector<const PIN*> selected;
        for (const PIN& p : c.pins)
            if (std::find(pins.begin(), pins.end(), p.name) != pins.end()) selected.push_back(&p);
        TranslateOptions options;
        options.golden = golden;
        options.points = 400;
        options.outputPath = dir_.File("out.lib");
        options.testCircuitPath = dir_.File("$IBIS2$.TMP");
        std::ostringstream out;
        t.Write(out, &c, BuildListRows(*root, selected), options);
        for (const std::string& p : t.Problems()) ADD_FAILURE() << p << "\n" << shown_;
        return out.str();
    }
    // Runs a deck's transient; its .PLOT curves in order.
    std::vector<Curve> Run(const std::string& deck) {
        RunCurves curves;
        std::string message;
        const std::string path = dir_.Write("deck.ckt", deck);
        EXPECT_EQ(InstalledTestCircuitRunner().RunTransient(path, curves, message), 0) << message << shown_;
        return curves.curves;
    }
    // The library's subcircuits, without its drive deck.
    static std::string Subcircuits(const std::string& library) {
        return library.substr(0, library.find("*** TEST CIRCUIT FOR DRIVING THE BUFFER."));
    }

    twtest::TempDir dir_{"tw_ibisrun"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::string savedData_;
    std::string shown_;
    ScopedTestReporter reporter_{[this](const MessageRequest&) {
        shown_ += LastMessageText();
        shown_ += "\n";
        return 0;
    }};
};

// drv33 used by pin 1 directly (the clean file routes it through a selector).
std::string ir_Drv33File() { return ir_Edited(ir_Fixture(), "1      OUT1         DRVSEL", "1      OUT1         drv33"); }

TEST_F(IbisRun, TableSubcircuitsGiveTheTableCurrents) {
    const std::string library = Translate(ir_Drv33File(), false, {"1"});
    // Each table subcircuit's output against its input voltage, swept by a ramp.
    std::string deck = "table sweep\n" + Subcircuits(library) +
                       "VS S 0 PWL (0 -3.3 1u 6.6)\n"
                       "VCCX VCC 0 3.3\n"
                       "XU PU 0 VCC S DRV33_TYPVCC_PULLUP\n"
                       "XD PD 0 S 0 DRV33_TYPVCC_PULLDOWN\n"
                       "RPU PU 0 1G\nRPD PD 0 1G\n"
                       "XG S 0 S 0 DRV33_TYPVCC_GND_CLAMP\n"
                       ".TRAN 10n 1u 0 10n\n"
                       ".PLOT TRAN V(PU) V(PD) I(VS)\n.END\n";
    const std::vector<Curve> curves = Run(deck);
    ASSERT_EQ(curves.size(), 3u) << shown_;
    for (double t : {0.05e-6, 0.3e-6, 0.5e-6, 0.9e-6}) {
        const double v = -3.3 + 9.9 * t / 1e-6;
        // Pull-up: I(3.3 - v) = -(3.3 - v)/25; pull-down: v/25.
        EXPECT_NEAR(ir_At(curves[0], t), -(3.3 - v) / 25, 1e-6 * std::fabs((3.3 - v) / 25) + 1e-12) << t;
        EXPECT_NEAR(ir_At(curves[1], t), v / 25, 1e-6 * std::fabs(v / 25) + 1e-12) << t;
    }
    // The GND clamp draws -0.1 A at -3.3 V, nothing from -0.7 V up; the source
    // delivers it.
    const double v = -3.3 + 9.9 * 0.05;
    const double clamp = -0.1 + 0.1 * (v + 3.3) / 2.6;
    EXPECT_NEAR(ir_At(curves[2], 0.05e-6), -clamp, 1e-6 * std::fabs(clamp));
    EXPECT_NEAR(ir_At(curves[2], 0.5e-6), 0.0, 1e-9);
}

// The library with its own drive deck, `extra` lines added before the deck's
// options and its plot lines replaced by `plot`.
std::string ir_DriveDeck(const std::string& library, const std::string& extra, const std::string& plot) {
    std::istringstream lines(library);
    std::string deck, line;
    while (std::getline(lines, line)) {
        if (line.rfind(".PLOT", 0) == 0 || line.rfind(".PRINT", 0) == 0) continue;
        if (line == ".TEMP 27") deck += extra;
        if (line == ".END") deck += plot;
        deck += line + "\n";
    }
    return deck;
}

// Where the drive deck's input crosses the switching threshold 2.02 V: the
// pulse rises from 0 to 2.2 V in 80 ps after 40 ps, and falls 2 ns later.
constexpr double kRiseTrigger = 4e-11 + 2.02 / 2.2 * 8e-11;
constexpr double kFallTrigger = 4e-11 + 8e-11 + 2e-9 + 0.18 / 2.2 * 8e-11;

// The rising edge into R to ground settles at 3.3 R / (R + 25), the falling
// one at 0.
TEST_F(IbisRun, TheBufferSettlesAtTheDividerVoltage) {
    const std::string library = Translate(ir_Drv33File(), false, {"1"});
    ASSERT_NE(library.find("PULSE (0 2.2 4e-11 8e-11 8e-11 2e-09 4e-09)"), std::string::npos) << library;
    for (double r : {10.0, 50.0, 200.0}) {
        SCOPED_TRACE(r);
        const std::vector<Curve> curves = Run(ir_DriveDeck(library, "RL DRV33_1_TYPVCC 0 " + std::to_string(r) + "\n",
                                                           ".PLOT TRAN V(DRV33_1_TYPVCC)\n"));
        ASSERT_FALSE(curves.empty()) << shown_;
        const double expected = 3.3 * r / (r + 25);
        EXPECT_NEAR(ir_At(curves[0], 2.0e-9), expected, 0.01 * expected);
        EXPECT_NEAR(ir_At(curves[0], 4.0e-9), 0.0, 0.01 * expected);
    }
}

// With the pin forced by a slow ramp, the current into the pin is the active
// table's current plus the clamps' at every table voltage (at the die, behind
// the pin's series resistance): the pull-up table
// (at 3.3 V minus the pin voltage) while the input is high, the pull-down
// table (at the pin voltage) while it is low.
TEST_F(IbisRun, AForcedPinDrawsTheTableAndClampCurrents) {
    const std::string library = Translate(ir_Drv33File(), false, {"1"});
    auto powerClamp = [](double v) { return v < -0.7 ? 0.1 * (-0.7 - v) / 2.6 : 0.0; };  // at 3.3 V - pin
    auto gndClamp = [](double v) { return v < -0.7 ? -0.1 * (-0.7 - v) / 2.6 : 0.0; };   // at the pin
    struct Case {
        const char* state;
        const char* input;
        double (*table)(double pin);
    } cases[] = {
        {"high", "PULSE (0 2.2 4e-11 8e-11 8e-11 1 2)", [](double pin) { return -(3.3 - pin) / 25; }},
        {"low", "0", [](double pin) { return pin / 25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const std::string deck = "forced pin\n" + Subcircuits(library) + "V0 IN0 0 " + c.input +
                                 "\nVV0 EN0 0 2.2\n"
                                 "X0 IN0 EN0 PIN VCC0 0 DRV33_1_TYPVCC\n"
                                 "VC0 VCC0 0 3.3\n"
                                 "VF PIN 0 PWL (0 -3.3) (2e-9 -3.3) (1002e-9 6.6)\n"
                                 ".TRAN 1n 1002n 0 2n\n.PLOT TRAN I(VF)\n.END\n";
        const std::vector<Curve> curves = Run(deck);
        ASSERT_FALSE(curves.empty()) << shown_;
        for (double pin : {-2.2, -1.1, 1.1, 2.2, 4.4, 5.5}) {
            const double t = 2e-9 + (pin + 3.3) / 9.9 * 1000e-9;
            // The die sits behind the pin's 0.1 ohm: I = f(pin - 0.1 I).
            double expected = 0.0;
            for (int i = 0; i < 50; ++i) {
                const double die = pin - 0.1 * expected;
                expected = c.table(die) + powerClamp(3.3 - die) + gndClamp(die);
            }
            EXPECT_NEAR(-ir_At(curves[0], t), expected, 0.01 * std::fabs(expected)) << pin;
        }
    }
}

// Only [Ramp] with dV/dt = 1.32/0.5n and R_load 50: the output into 50 ohms
// crosses 20 % and 80 % of its 2.2 V swing 0.5 ns apart on both edges and
// settles at 99 % of the ramp's swing.
TEST_F(IbisRun, ARampOnlyModelReproducesItsSlope) {
    const std::string ibs = ir_Edited(ir_Edited(ir_Fixture(), "1      OUT1         DRVSEL", "1      OUT1         drv33b"),
                                      "dV/dt_f         1.32/0.5n   1.2/0.6n    1.44/0.4n\n|",
                                      "dV/dt_f         1.32/0.5n   1.2/0.6n    1.44/0.4n\nR_load = 50\n|");
    const std::string library = Translate(ibs, false, {"1"});
    const std::vector<Curve> curves =
        Run(ir_DriveDeck(library, "RL DRV33B_1_TYPVCC 0 50\n", ".PLOT TRAN V(DRV33B_1_TYPVCC)\n"));
    ASSERT_FALSE(curves.empty()) << shown_;
    const Curve& out = curves[0];
    EXPECT_NEAR(ir_At(out, 2.0e-9), 2.178, 0.01 * 2.178);
    const double r20 = ir_Crossing(out, 0.44, 0), r80 = ir_Crossing(out, 1.76, 0);
    EXPECT_NEAR(r80 - r20, 0.5e-9, 0.05 * 0.5e-9) << r20 << " " << r80;
    const double f80 = ir_Crossing(out, 1.76, kFallTrigger - 1e-11), f20 = ir_Crossing(out, 0.44, kFallTrigger);
    EXPECT_NEAR(f20 - f80, 0.5e-9, 0.05 * 0.5e-9) << f80 << " " << f20;
}

// Golden mode with fixtures 50 ohms to 0 V and to 3.3 V: each variant's output
// follows its waveform's table from the moment its input crosses the threshold.
TEST_F(IbisRun, GoldenVariantsFollowTheirWaveforms) {
    std::string ibs = ir_Edited(ir_Drv33File(), "[Falling Waveform]\nR_fixture = 50\nV_fixture = 0\n",
                                "[Rising Waveform]\nR_fixture = 50\nV_fixture = 3.3\n"
                                "0.0ns      1.100     1.000     1.200\n0.5ns      2.200     2.100     2.300\n"
                                "1.0ns      3.300     3.300     3.300\n"
                                "[Falling Waveform]\nR_fixture = 50\nV_fixture = 3.3\n"
                                "0.0ns      3.300     3.300     3.300\n0.5ns      2.200     2.100     2.300\n"
                                "1.0ns      1.100     1.000     1.200\n"
                                "[Falling Waveform]\nR_fixture = 50\nV_fixture = 0\n");
    const std::string library = Translate(ibs, true, {"1"});
    struct Variant {
        const char* node;
        std::vector<std::pair<double, double>> rising, falling;
    } variants[] = {
        {"DRV33_TYPVCC_LOWVFIX", {{0, 0}, {0.5e-9, 1.1}, {1e-9, 2.2}}, {{0, 2.2}, {0.5e-9, 1.1}, {1e-9, 0}}},
        {"DRV33_TYPVCC_HIGHVFIX", {{0, 1.1}, {0.5e-9, 2.2}, {1e-9, 3.3}}, {{0, 3.3}, {0.5e-9, 2.2}, {1e-9, 1.1}}},
    };
    std::string plot = ".PLOT TRAN";
    for (const Variant& v : variants) plot += std::string(" V(") + v.node + ")";
    const std::vector<Curve> curves = Run(ir_DriveDeck(library, "", plot + "\n"));
    ASSERT_EQ(curves.size(), 2u) << shown_;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(variants[i].node);
        for (auto [t, volts] : variants[i].rising)
            EXPECT_NEAR(ir_At(curves[i], kRiseTrigger + t), volts, 0.02 * 2.2) << "rising " << t;
        for (auto [t, volts] : variants[i].falling)
            EXPECT_NEAR(ir_At(curves[i], kFallTrigger + t), volts, 0.02 * 2.2) << "falling " << t;
    }
}

}  // namespace
