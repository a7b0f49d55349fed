// The IBIS to SPICE translator's text: whole libraries against expected files,
// and the cases at the edges (ramps, fixtures, sample steps, incomplete and
// missing models). The coefficient runs are answered by a fake that keeps the
// test circuits it was given; the simulator's own runs are tested with the
// program (tests/app).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "ibis/checker.h"
#include "ibis/filecheck.h"
#include "ibis/translator.h"
#include "tests/support/tempdir.h"

using namespace ibis;

namespace {

std::string IbsFixture(const char* name) {
    return twtest::ReadWholeFile(std::string(TW_SOURCE_DIR) + "/tests/data/ibis/" + name);
}

// The clean file with `from` replaced by `to` at its first occurrence after `after`.
std::string Edited(std::string text, const std::string& from, const std::string& to, const std::string& after = "") {
    // `after` is an anchor: the search for `from` begins where it is first found. If either text
    // is absent, `at` ends up as npos, the test is marked as failed and the text comes back
    // unedited.
    const size_t start = after.empty() ? 0 : text.find(after);
    const size_t at = start == std::string::npos ? start : text.find(from, start);
    if (at == std::string::npos) ADD_FAILURE() << "fixture text not found: " << from;
    else text.replace(at, from.size(), to);
    return text;
}

// Answers every run with four constant curves, 0.1, 0.2, 0.3 and 0.4 (or
// `values` when set), and keeps the test circuits.
class FakeRunner final : public TestCircuitRunner {
public:
    // The circuit is read during the call because the translator has a single test circuit path,
    // which a later run may overwrite. Curve a is constant at 0.1 * (a + 1) from 0 to 1 s, so the
    // written numbers show which curve fed which coefficient: VKUR comes out as 0.1 and VKDF as
    // 0.4.
    int RunTransient(const std::string& path, RunCurves& curves, std::string&) override {
        circuits.push_back(twtest::ReadWholeFile(path));
        for (int a = 0; a < 4; ++a) {
            auto& c = curves.curves.emplace_back();
            // When set, `values` must hold at least four curves, since the loop indexes it from 0
            // to 3.
            if (!values.empty()) {
                c = values[static_cast<size_t>(a)];
            } else {
                c.emplace_back(0.0, 0.1 * (a + 1));
                c.emplace_back(1.0, 0.1 * (a + 1));
            }
        }
        return 0;
    }
    std::vector<std::string> circuits;
    std::vector<std::vector<std::pair<double, double>>> values;
};

// The constructor does the whole job, from checking the text to writing the library, and leaves
// the results in the members for the tests to search. The order of members matters: checker is
// built from log, so log has to be declared before it.
struct Translated {
    std::ostringstream log;
    Checker checker{log};
    FakeRunner runner;
    twtest::TempDir dir{"tw_ibis_translate"};
    std::string text;
    std::vector<std::string> problems;

    // Translates the pins of the first component (all of them when `pins` is empty).
    Translated(const std::string& ibs, bool golden, std::vector<std::string> pins = {}, int points = 10,
               std::vector<std::vector<std::pair<double, double>>> values = {}) {
        runner.values = std::move(values);
        checker.IBIS_CheckText(ibs, "clean.ibs", kIbsFile);
        IBIS* root = checker.Current();
        // Returning here leaves `text` empty; the failure message carries the check log, which
        // tells why no component was built.
        if (!root || root->components.empty()) {
            ADD_FAILURE() << "no component\n" << log.str();
            return;
        }
        Translator t(*root, runner);
        t.Prepare();
        const CMPNT& c = *root->components.front();
        // The pointers refer to pins owned by the checker's records, so these must outlive Write.
        // Pins are taken in the component's order, whatever the order of names in `pins`.
        std::vector<const PIN*> selected;
        for (const PIN& p : c.pins)
            if (pins.empty() || std::find(pins.begin(), pins.end(), p.name) != pins.end()) selected.push_back(&p);
        TranslateOptions options;
        options.golden = golden;
        options.points = points;
        // The library goes to the string stream below; this path is given for the text and turns
        // up in the header's "Output file" line.
        options.outputPath = "/out/clean.lib";
        options.testCircuitPath = dir.File("test.tmp");
        std::ostringstream out;
        t.Write(out, &c, BuildListRows(*root, selected), options);
        text = out.str();
        problems = t.Problems();
    }
    bool Has(const std::string& piece) const { return text.find(piece) != std::string::npos; }
    // The search resumes one character after each match, so overlapping matches would be counted
    // separately.
    size_t Count(const std::string& piece) const {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    }
};

// Compares line by line, naming the first line that differs.
void ExpectSameLines(const std::string& actual, const char* expectedName) {
    const std::string expected = IbsFixture(expectedName);
    std::istringstream a(actual), e(expected);
    std::string la, le;
    for (int line = 1;; ++line) {
        // Both streams are read on each turn, and the loop ends without failure when both run out
        // together. Comparing the two flags as well as the strings catches a missing last line
        // even when `la` and `le` happen to be equal.
        const bool moreA = static_cast<bool>(std::getline(a, la)), moreE = static_cast<bool>(std::getline(e, le));
        if (!moreA && !moreE) return;
        if (la != le || moreA != moreE) {
            // substr(9) drops the "expected/" prefix, so "expected/clean-golden.lib" leaves
            // "clean-golden.lib.actual" in the working directory, ready to be compared with the
            // expected file.
            std::ofstream(std::string(expectedName).substr(9) + ".actual") << actual;
            FAIL() << expectedName << " line " << line << "\n expected: " << le << "\n actual:   " << la;
        }
    }
}

// A model with two rising and two falling waveforms into 50 ohms to 0 V and
// to 3.3 V, as a second model of the clean file used by pin 1.
std::string TwoFixtureFile() {
    // Replacing the head of the falling waveform inserts two waveforms into 3.3 V in front of it.
    // The replacement ends with the same three lines it removed, so the original falling rows stay
    // attached to their own header.
    std::string text = IbsFixture("clean.ibs");
    text = Edited(text, "[Falling Waveform]\nR_fixture = 50\nV_fixture = 0\n",
                   "[Rising Waveform]\nR_fixture = 50\nV_fixture = 3.3\n"
                   "0.0ns      1.100     1.000     1.200\n0.5ns      2.200     2.100     2.300\n"
                   "1.0ns      3.300     3.300     3.300\n"
                   "[Falling Waveform]\nR_fixture = 50\nV_fixture = 3.3\n"
                   "0.0ns      3.300     3.300     3.300\n0.5ns      2.200     2.100     2.300\n"
                   "1.0ns      1.100     1.000     1.200\n"
                   "[Falling Waveform]\nR_fixture = 50\nV_fixture = 0\n");
    return text;
}

}  // namespace

// The clean file in both modes, and its variants, against whole expected
// libraries: header, summary, table and coefficient subcircuits, buffers and
// the drive deck.
TEST(IbisTranslator, LibrariesMatchTheirExpectedFiles) {
    struct Case {
        const char* expected;
        std::string ibs;
        bool golden;
    } cases[] = {
        {"expected/clean-standard.lib", IbsFixture("clean.ibs"), false},
        {"expected/clean-golden.lib", IbsFixture("clean.ibs"), true},
        {"expected/two-fixtures-golden.lib", TwoFixtureFile(), true},
    };
    // No pin list is passed, so each library covers all pins of the first component, with the
    // default of 10 points.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Translated t(c.ibs, c.golden);
        ExpectSameLines(t.text, c.expected);
    }
}

TEST(IbisTranslator, HeaderContinuesMultiLineNotesAlignedAndSummaryCountsEveryCorner) {
    Translated t(IbsFixture("clean.ibs"), false);
    // The second note line is padded after its asterisk so that "a ramp" stands under "Linear".
    EXPECT_TRUE(t.Has("* Notes:        Linear 25-ohm driver, clamps that cross zero,\n"
                      "*               a ramp and two waveforms into 50 ohms.\n"))
        << t.text.substr(0, 600);
    EXPECT_TRUE(t.Has("* Output file:  /out/clean.lib\n"));
    // Pin 1 names the selector (two driver entries), pin 2 the input: 3 corners each.
    EXPECT_TRUE(t.Has("* Output Buffer Models:\n*    DRV33_1_TYPVCC\n*    DRV33_1_MINVCC\n*    DRV33_1_MAXVCC\n"
                      "*    DRV33B_1_TYPVCC\n"));
    EXPECT_TRUE(t.Has("* Input Buffer Models:\n*    IN33_2_TYPVCC\n"));
    // Two driver models on pin 1 and one input model on pin 2 make 3 models, times 3 corners is 9.
    EXPECT_TRUE(t.Has("* Total: 9 Pin Models Created\n"));
    // POWER and GND rows: one line per run of equal names.
    EXPECT_EQ(t.Count("*** Did not find a Model for=POWER\n"), 1u);
    EXPECT_EQ(t.Count("*** Did not find a Model for=GND\n"), 1u);
}

TEST(IbisTranslator, BufferSubcircuitsOfDriversInputsAndOpenDrains) {
    Translated t(IbsFixture("clean.ibs"), false);
    // Vinh absent: threshold 2.02 V, pulse high 2.2 V.
    EXPECT_TRUE(t.Has(".SUBCKT DRV33_1_TYPVCC IN EN OUT VCC VEE\n"));
    // While IN and EN are both at 2.02 V or more, the first product is active and VKDR scales the
    // pulldown current. Otherwise the comparison with 0 turns the second product on and VKDF
    // scales it. The conditions are complements, so one coefficient applies at a time.
    EXPECT_TRUE(t.Has("G1 DIE VEE VALUE = {(V(IPD)*V(XVKDR.VKDR)*((V(IN)>=2.02)*(V(EN)>=2.02))+V(IPD)*V(XVKDF.VKDF)*"
                      "(((V(IN)>=2.02)*(V(EN)>=2.02)==0)))}\n"));
    EXPECT_TRUE(t.Has("V0 IN0 0 PULSE (0 2.2 "));
    // The pin elements form a chain from DIE through L_PIN to node 12 and through R_PIN to OUT,
    // with C_PIN from OUT to ground.
    EXPECT_TRUE(t.Has("L_PIN DIE 12 2e-09\nR_PIN OUT 12 0.1\nC_PIN 0 OUT 5e-13\n"));
    EXPECT_TRUE(t.Has("XE4 IPU 0 VCC DIE DRV33_TYPVCC_PULLUP\nXE5 IPD VEE DIE VEE DRV33_TYPVCC_PULLDOWN\n"));
    EXPECT_TRUE(t.Has("XVKUR 10 IN EN DRV33_TYPVCC_VKUR\n"));
    // The input: no drivers, no coefficients, pin elements on IN.
    const size_t in = t.text.find(".SUBCKT IN33_2_TYPVCC IN VCC VEE\n");
    ASSERT_NE(in, std::string::npos);
    // The search is limited to this one subcircuit, from its header to its .ENDS, because the
    // drivers in the same library do contain the G1 and XVK lines that must be absent here.
    const std::string body = t.text.substr(in, t.text.find(".ENDS", in) - in);
    EXPECT_EQ(body.find("G1 "), std::string::npos);
    EXPECT_EQ(body.find("XVK"), std::string::npos);
    EXPECT_NE(body.find("R_PIN IN 12 0.1\nC_PIN 0 IN 5e-13\n"), std::string::npos);
    EXPECT_NE(body.find("XGC DIE VEE DIE VEE IN33_TYPVCC_GND_CLAMP\n"), std::string::npos);

    // An open drain is written as a driver that cannot pull up.
    Translated od(Edited(IbsFixture("clean.ibs"), "Model_type      3-state", "Model_type      Open_drain"), false);
    // The interface keeps its EN pin and the falling coefficient is still called, so the open
    // drain goes through the same path as the 3-state model it was edited from.
    EXPECT_TRUE(od.Has(".SUBCKT DRV33_1_TYPVCC IN EN OUT VCC VEE\n"));
    EXPECT_TRUE(od.Has("XVKDF 15 IN EN DRV33_TYPVCC_VKDF\n"));
}

TEST(IbisTranslator, AModelUsedByTwoPinsGetsABufferPerPinAndItsTablesTwice) {
    // Pin 2 now names drv33 directly, while pin 1 reaches it through the selector.
    const std::string ibs = Edited(IbsFixture("clean.ibs"), "2      IN1          in33", "2      OUT2         drv33");
    Translated t(ibs, false);
    EXPECT_TRUE(t.Has(".SUBCKT DRV33_2_TYPVCC IN EN OUT VCC VEE\n"));
    EXPECT_TRUE(t.Has(".SUBCKT DRV33_1_TYPVCC IN EN OUT VCC VEE\n"));
    // Buffer names carry the pin number but table and coefficient names carry just the model and
    // corner, so the same name is written once for each of the two pins.
    EXPECT_EQ(t.Count(".SUBCKT DRV33_TYPVCC_PULLUP 1 2 3 4\n"), 2u);
    EXPECT_EQ(t.Count(".SUBCKT DRV33_TYPVCC_VKUR 10 IN EN\n"), 2u);
}

TEST(IbisTranslator, IncompleteAndUntranslatableModelsAreReportedInBothPasses) {
    // Each case edits the clean file so that one model cannot be translated. The ramp is removed
    // after the drv33b header, so text before that model is untouched, and pin 2 is then pointed
    // at it. The last case adds a second falling waveform and leaves the single rising one.
    struct Case {
        const char* what;
        std::string ibs;
        const char* comment;
    } cases[] = {
        {"terminator",
         Edited(IbsFixture("clean.ibs"), "Model_type      Input", "Model_type      Terminator"),
         "*** Incomplete Model=in33 type=Terminator pin=2\n"},
        {"driver without waveforms or ramp",
         Edited(Edited(IbsFixture("clean.ibs"), "[Ramp]\ndV/dt_r         1.32/0.5n   1.2/0.6n    1.44/0.4n\n"
                                               "dV/dt_f         1.32/0.5n   1.2/0.6n    1.44/0.4n\n|",
                         "|", "[Model]         drv33b"),
                 "2      IN1          in33", "2      IN1          drv33b"),
         "*** Incomplete Model=drv33b type=3-state pin=2. Missing Ramp\n"},
        {"one rising and two falling waveforms",
         Edited(IbsFixture("clean.ibs"), "[Falling Waveform]\nR_fixture = 50\nV_fixture = 0\n",
                 "[Falling Waveform]\nR_fixture = 50\nV_fixture = 3.3\n0.0ns 3.3 3.3 3.3\n1.0ns 1.1 1.1 1.1\n"
                 "[Falling Waveform]\nR_fixture = 50\nV_fixture = 0\n"),
         "*** Incomplete Model=drv33 type=3-state pin=1. Unequal numbers of rising and falling waveforms\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Translated t(c.ibs, false);
        // Two is one comment from the summary pass and one from the pass that writes the buffers;
        // a count of 1 would mean that one of them skipped the model silently.
        EXPECT_EQ(t.Count(c.comment), 2u) << t.text;
        // No buffer calls coefficient subcircuits that were never written.
        const std::string model = std::string(c.comment).substr(21, std::string(c.comment).find(' ', 21) - 21);
        // The prefix "*** Incomplete Model=" is 21 characters long, so the name runs from index 21
        // to the next blank: "in33" in the first case. Subcircuit names are in upper case, hence
        // the conversion to "IN33".
        std::string upper = model;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The underscore ends the name. Without it, a search for DRV33 would also hit subcircuits
        // of DRV33B, which is a different model.
        EXPECT_FALSE(t.Has(".SUBCKT " + upper + "_")) << t.text;
    }
}

TEST(IbisTranslator, GoldenModeOfAnInputOnlyComponentWarnsAndDrivesNothing) {
    Translated t(IbsFixture("clean.ibs"), true, {"2"});
    // Golden mode counts driver fixtures, and pin 2 is an input, so the total is 0 although the
    // pin has a model. The drive deck is still written as a complete one, with a run of 1e-8 s in
    // steps of a thousandth of that.
    EXPECT_TRUE(t.Has("* Total: 0 Pin Models Created\n*\n* Warning no outputs specified\n*\n"));
    EXPECT_TRUE(t.Has("*** TEST CIRCUIT FOR DRIVING THE BUFFER.\n*\n.TEMP 27\n.TRAN 1e-11 1e-08 0 1e-11\n.END\n"))
        << t.text;
}

TEST(IbisTranslator, RampOnlyModelsGetSynthesisedWaveformsAndPlotModeOne) {
    // drv33b has only [Ramp] (no R_load: 50 ohms).
    Translated t(Edited(IbsFixture("clean.ibs"), "1      OUT1         DRVSEL", "1      OUT1         drv33b"), false);
    // One coefficient run per corner, the typical one first.
    ASSERT_EQ(t.runner.circuits.size(), 3u);
    const std::string& typ = t.runner.circuits[0];
    EXPECT_NE(typ.find("****** RISING CURVE 1 0\n"), std::string::npos) << typ;
    EXPECT_NE(typ.find("R_FIXTURE1 OUTA2 0 50\n"), std::string::npos);
    // A fixture to 0 V has its resistor tied straight to node 0, so no voltage source is written
    // for it.
    EXPECT_EQ(typ.find("V_FIXTURE"), std::string::npos);
    EXPECT_EQ(typ.find("RISING CURVE 2"), std::string::npos);
    // With a single fixture the coefficient is plotted as a quotient of currents. Its denominator
    // is a difference, which can reach zero; the samples taken from such a run must cope with
    // that.
    EXPECT_NE(typ.find(".PLOT TRAN\n+ ((I(VIOR1)+I(XGPCR1.G1)+I(XGCR1.G1)+I(XGPDR1.G1))/(I(XGPDR1.G1)-I(XGPUR1.G1)))\n"),
              std::string::npos);
    // 1.32 V / 0.5 ns over 60 % of the swing: 2.2 V in 0.8333 ns, 100 rows,
    // the last at 99 %.
    EXPECT_NE(typ.find("\n+0,0\n+8.33333e-12,0.022\n"), std::string::npos) << typ;
    // Row 99 of rows 0 to 99: 99 * 8.33333e-12 s = 8.25e-10 s and 99 * 0.022 V = 2.178 V. The
    // falling table shares this last time and ends at zero.
    EXPECT_NE(typ.find("\n+8.25e-10,2.178\n.ENDS PWLR1\n"), std::string::npos);
    EXPECT_NE(typ.find("\n+8.25e-10,0\n.ENDS PWLF1\n"), std::string::npos);
    // E = 0.825 ns: stop 5E rounded to 4e-9.
    EXPECT_NE(typ.find(".TRAN 2e-11 4e-09 0 2e-11\n"), std::string::npos);

    // A ramp whose rising swing is smaller: the rising time is stretched.
    IBIS root;
    auto m = std::make_unique<MDL>();
    m->ramp = std::make_unique<Ramp>();
    m->ramp->rising = std::make_unique<Slope>();
    m->ramp->falling = std::make_unique<Slope>();
    m->ramp->rLoad = 25;
    // rLoadGiven marks rLoad as present in the model; the fixture must then be 25 ohms and not the
    // default 50.
    m->ramp->rLoadGiven = 1;
    // The two edges imply different full swings, 0.6 / 0.6 = 1 V rising and 1.2 / 0.6 = 2 V
    // falling, each in 1 ns for 60 % of it.
    for (int c = 0; c < 3; ++c) {
        m->ramp->rising->c[c] = {0.6, 1e-9, kNumber};
        m->ramp->falling->c[c] = {1.2, 1e-9, kNumber};
    }
    BuildRampWaveforms(*m);
    ASSERT_EQ(m->rising.size(), 1u);
    EXPECT_DOUBLE_EQ(*m->rising[0]->rFixture, 25.0);
    const RNGP& last = m->rising[0]->table.rows[99];
    // The larger swing of 2 V is used for both edges, so the last of 100 rows stands at 1.98 V. At
    // the rising slope of 0.6 V/ns that takes 3.3 ns, where a swing of 1 V would have needed 1.65
    // ns.
    EXPECT_NEAR(last.typ.v, 0.99 * 2.0, 1e-12);
    EXPECT_NEAR(last.x.v, 0.99 * 2 * 1e-9 / 0.6, 1e-20);  // twice the time for the same slope
    EXPECT_NEAR(m->falling[0]->table.rows[99].typ.v, 0.0, 1e-12);
}

TEST(IbisTranslator, SamplesFollowTheRoundedStep) {
    // E = 0 (single-time waveforms) makes the run stop at 1e-8; with Points
    // 10 the step 1.11e-9 becomes 1e-9.
    std::string ibs = Edited(IbsFixture("clean.ibs"), "0.5ns      1.100     1.000     1.200\n1.0ns      2.200     2.000     2.400\n",
                              "");
    // The text searched for begins with the 0.0ns row, so the replacement puts that row back and
    // just the later two disappear.
    ibs = Edited(ibs, "0.0ns      2.200     2.000     2.400\n0.5ns      1.100     1.000     1.200\n1.0ns      0.000     0.000     0.000\n",
                  "0.0ns      2.200     2.000     2.400\n");
    Translated t(ibs, false, {"1"}, 10);
    ASSERT_FALSE(t.runner.circuits.empty());
    // The simulator step is 1e-8 / 200 = 5e-11 and is separate from the sample step that Points
    // sets.
    EXPECT_NE(t.runner.circuits[0].find(".TRAN 5e-11 1e-08 0 5e-11\n"), std::string::npos) << t.runner.circuits[0];
    // Ten points span nine steps: 1e-8 / 9 = 1.11e-9, rounded to 1e-9. The samples sit at
    // multiples of the rounded step, five pairs to a line, so the pair at 5e-09 opens the second
    // line.
    EXPECT_TRUE(t.Has("VKUR 10 0 PWL NOBRKPNTS TRIGGER={((V(IN)>=2.02)*(V(EN)>=2.02))}\n+ (0,0.1) (1e-09,0.1) "
                      "(2e-09,0.1) (3e-09,0.1) (4e-09,0.1)\n+ (5e-09,0.1)"))
        << t.text;
    // The falling coefficient triggers on the complement of the rising condition and takes the
    // fourth curve of the fake, 0.4.
    EXPECT_TRUE(t.Has("VKDF 15 0 PWL NOBRKPNTS TRIGGER={((V(IN)>=2.02)*(V(EN)>=2.02))==0}\n+ (0,0.4)"));
    // The drive deck: maxWaveformTime 0 gives a 1e-8 s period.
    EXPECT_TRUE(t.Has("V0 IN0 0 PULSE (0 2.2 1e-10 2e-10 2e-10 5e-09 1e-08)\n")) << t.text;
}

TEST(IbisTranslator, CoefficientsHoldTheirValueWhereTheSolutionDividesByZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<std::pair<double, double>>> values(4);
    // The four curves begin with a NaN and have an infinity at 4 ns. The start must take the first
    // finite value, 0.5, and 4 ns must keep the 0.5 before it. The last point is a whole second
    // away, so at 5 ns even a linear move towards 0.75 stays far below the printed digits.
    for (auto& c : values) c = {{0.0, nan}, {2e-9, 0.5}, {4e-9, inf}, {1.0, 0.75}};
    Translated t(IbsFixture("clean.ibs"), false, {"1"}, 10, values);
    EXPECT_EQ(t.text.find("nan"), std::string::npos);
    EXPECT_EQ(t.text.find("inf"), std::string::npos);
    EXPECT_TRUE(t.Has("+ (0,0.5) (1e-09,0.5) (2e-09,0.5) (3e-09,0.5) (4e-09,0.5)\n+ (5e-09,0.5)")) << t.text;
}

TEST(IbisTranslator, TableTextsAddTheClampPointAndDropAllZeroTables) {
    // Gives typ, min and max the same value, so the corner asked for does not affect the expected
    // texts; only x and y matter.
    auto table = [](std::vector<std::pair<double, double>> rows) {
        Table t;
        for (auto [x, y] : rows) {
            RNGP r;
            r.x = {x, kNumber};
            r.typ = r.min = r.max = {y, kNumber};
            t.rows.push_back(r);
        }
        return t;
    };
    // Passed by pointer, so that null can mean a table without a rail, as the waveform case does.
    // The added point lies at twice the rail, 2 * 3.3 = 6.6 V, with a current of 1p. It goes to
    // the high-voltage end whichever way the rows run, and is left out when the table already
    // reaches 3.3 V. With replaceZero set, a zero current is written as 1e-15.
    const double rail = 3.3;
    struct Case {
        const char* what;
        Table table;
        const double* rail;
        bool replaceZero;
        const char* text;
    } cases[] = {
        {"ascending below the rail", table({{-1, -0.1}, {0, 0}}), &rail, true, "\n+-1,-0.1\n+0,1e-15\n+6.6,1p ;added"},
        {"descending below the rail", table({{0, 0}, {-1, -0.1}}), &rail, true, "\n+6.6,1p ;added\n+0,1e-15\n+-1,-0.1"},
        {"reaching the rail", table({{-1, -0.1}, {3.3, 0}}), &rail, false, "\n+-1,-0.1\n+3.3,0"},
        {"all zero", table({{-1, 0}, {1, 0}}), &rail, true, ""},
        {"waveform", table({{0, 0}, {1e-9, 1.5}}), nullptr, false, "\n+0,0\n+1e-09,1.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildTableText(c.table, kTyp, c.rail, c.replaceZero), c.text) << c.what;

    Translated t(IbsFixture("clean.ibs"), false, {"2"});
    // This table already runs to 3.3 V, so no added point follows its last row.
    EXPECT_TRUE(t.Has("G1 1 2 TABLE {V(3,4)} = \n+-3.3,-0.1\n+-0.7,1e-15\n+3.3,1e-15\n"));
}

TEST(IbisTranslator, RoundsToOneDigitAndFillsMissingTableValues) {
    // Halves round away from zero, so 1.5e-9 gives 2e-9 and -2.5 gives -3, and 96 carries into the
    // next decade as 100. The tolerance is relative to the result, so zero has to come back
    // exactly.
    const std::pair<double, double> rounding[] = {{0.0, 0.0}, {1.4e-9, 1e-9}, {1.5e-9, 2e-9}, {-2.5, -3.0},
                                                  {96, 100}, {4e-10, 4e-10}};
    for (auto [x, r] : rounding) EXPECT_NEAR(RoundToOneDigit(x), r, std::fabs(r) * 1e-12) << x;

    IBIS root;
    auto m = std::make_unique<MDL>();
    m->pullup = std::make_unique<Table>();
    auto row = [](double x, Value y) {
        RNGP r;
        r.x = {x, kNumber};
        r.typ = r.min = r.max = y;
        return r;
    };
    const Value na{0, kNA};
    // The gap at x = 2 lies between (1, 1) and (4, 4). Interpolating by x gives 1 + 3 * (2 - 1) /
    // (4 - 1) = 2, whereas the mean of the two neighbours would be 2.5. The rows at 0 and 5 have a
    // number on one side only and must stay NA.
    m->pullup->rows = {row(0, na), row(1, {1, kNumber}), row(2, na), row(4, {4, kNumber}), row(5, na)};
    root.models.push_back(std::move(m));
    FillNaTables(root);
    const Table& t = *root.models[0]->pullup;
    EXPECT_EQ(t.rows[0].typ.status, kNA);  // nothing before it
    EXPECT_EQ(t.rows[2].min.status, kNumber);
    EXPECT_DOUBLE_EQ(t.rows[2].max.v, 2.0);
    EXPECT_EQ(t.rows[4].typ.status, kNA);  // nothing after it
    // row() never sets xmin, so the 4.0 here shows that FillNaTables also fills the x values kept
    // per corner.
    EXPECT_DOUBLE_EQ(t.rows[3].xmin.v, 4.0);
}

TEST(IbisTranslator, GoldenModeWritesFixturesAndDebugWaveformsPerVariant) {
    Translated one(IbsFixture("clean.ibs"), true, {"1"});
    // One rising waveform: both debug subcircuits, the high one empty.
    EXPECT_TRUE(one.Has(".SUBCKT PWL_DRV33_TYPVCC_HIGHVFIX IN OUT;for debug\n"
                        "V1 RISE 0 DC  0 AC 1 0 PWL NOBRKPNTS TRIGGER={V(IN)>=2.02} \n"
                        "V2 FALL 0 DC  0 AC 1 0 PWL NOBRKPNTS TRIGGER={V(IN)<2.02} \n"));
    EXPECT_TRUE(one.Has(".SUBCKT DRV33_TYPVCC_LOWVFIX IN EN OUT VCC VEE\n"));
    // The searched text includes the ports: the empty high debug subcircuit has a similar name,
    // but no high fixture buffer may be written for a model whose single fixture is at 0 V.
    EXPECT_FALSE(one.Has(".SUBCKT DRV33_TYPVCC_HIGHVFIX IN EN"));
    EXPECT_TRUE(one.Has("C_COMP OUT VEE 3e-12\n"));
    EXPECT_TRUE(one.Has("R_FIXTURE OUT 0 50\n"));
    // The waveform from the model drives the node ending in S, while the simulated buffer drives
    // the node without it. The plot line puts both next to the input IN0 for comparison.
    EXPECT_TRUE(one.Has("XP0 IN0 DRV33_TYPVCC_LOWVFIXS PWL_DRV33_TYPVCC_LOWVFIX\n"));
    EXPECT_TRUE(one.Has(".PLOT TRAN V([IN0]) V([DRV33_TYPVCC_LOWVFIX]) V([DRV33_TYPVCC_LOWVFIXS])\n"));
    EXPECT_TRUE(one.Has(".PRINT TRAN V([IN2])"));

    Translated two(TwoFixtureFile(), true, {"1"});
    EXPECT_TRUE(two.Has(".SUBCKT DRV33_TYPVCC_HIGHVFIX IN EN OUT VCC VEE\n"));
    // A fixture voltage other than 0 needs its own node: the resistor ends at V_FIX, which a
    // source holds at 3.3 V. The test circuit below does the same for its second curve with
    // numbered names.
    EXPECT_TRUE(two.Has("R_FIXTURE OUT V_FIX 50\nV_FIXTURE V_FIX 0 3.3\n"));
    ASSERT_FALSE(two.runner.circuits.empty());
    const std::string& circuit = two.runner.circuits[0];
    EXPECT_NE(circuit.find("****** RISING CURVE 2 3.3\n"), std::string::npos);
    EXPECT_NE(circuit.find("R_FIXTURE2 OUTA4 V_FIX4 50\nV_FIXTURE2 V_FIX4 0 3.3\n"), std::string::npos) << circuit;
    EXPECT_NE(circuit.find("+ I(XGPUR2.G1)) 0,2.5\n"), std::string::npos);
}

TEST(IbisFileCheckFrontEnd, LogHeaderAndVersionSniffing) {
    twtest::TempDir dir("tw_ibis_front");
    dir.Write("so3.pkg", IbsFixture("so3.pkg"));
    struct Case {
        const char* what;
        std::string text;
        int rc;
        int version;
        const char* logHas;
    } cases[] = {
        {"clean", IbsFixture("clean.ibs"), 0, 3, "File Passed"},
        {"other first keyword", "| comment\n\n[File Name] x.ibs\n[IBIS Ver] 3.2\n", kIbisCheckFailed, 0,
         "ERROR (line    3) - IBIS Version Cannot Be Determined.  Exiting.\n"},
        {"version 1", IbsFixture("v11.ibs"), 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IbisFileCheck check;
        const std::string log = dir.File("log.tmp");
        EXPECT_EQ(RunIbisFileCheck(check, dir.Write("x.ibs", c.text), log, false), c.rc);
        EXPECT_EQ(check.version, c.version);
        const std::string written = twtest::ReadWholeFile(log);
        // rfind from position 0 can match only at the very start, so the header has to come first
        // even in the case that gives up on the version.
        EXPECT_EQ(written.rfind("IBISCHK3 V3.2.8\n", 0), 0u) << written;
        EXPECT_NE(written.find(c.logHas), std::string::npos) << written;
        // A version 1 file builds no records: nothing to list or translate.
        if (c.version == 1) {
            EXPECT_EQ(check.checker.Current(), nullptr);
        }
    }
    IbisFileCheck missing;
    EXPECT_EQ(RunIbisFileCheck(missing, dir.File("none.ibs"), "", false), kIbisCheckFailed);
    // The return code is the same as for a file that was read and failed its check; this flag is
    // what tells the two apart.
    EXPECT_TRUE(missing.unreadable);
}

namespace {
// Keeps every status text shown while it is installed for this thread.
class RecordingStatusBar final : public StatusBarPort {
public:
    // A null text is kept as an empty string, because a std::string must not be built from a null
    // pointer.
    void SetStatusText(const char* text) override { texts.emplace_back(text ? text : ""); }
    bool IsShown() override { return true; }
    void SetPaneText(int, const char*) override {}
    std::vector<std::string> texts;
};
}  // namespace

// The status bar names each model while its corners are written (once per
// corner), and the summary pass that only counts names nothing.
TEST(IbisTranslator, StatusBarNamesTheModelBeingProcessed) {
    RecordingStatusBar bar;
    {
        // The bar stays installed until the scope closes. Translated does its work in its
        // constructor, so the texts have arrived before the checks after the block.
        ThreadStatusBarScope scope(bar);
        Translated t(IbsFixture("clean.ibs"), false);
        ASSERT_FALSE(t.text.empty());
    }
    ASSERT_FALSE(bar.texts.empty());
    std::vector<std::string> drv;
    for (const std::string& s : bar.texts) {
        EXPECT_EQ(s.rfind("Processing Model ", 0), 0u) << s;
        // The comparison is with the whole text, line feed included, so drv33b is not counted as
        // drv33.
        if (s == "Processing Model drv33\n") drv.push_back(s);
    }
    // One text for each of the three corners; if the counting pass also reported, there would be
    // more.
    EXPECT_EQ(drv.size(), 3u);
}
