// Whole files: the clean test file, the same file with one fault at a time,
// the plausibility checks computed by hand, and finding files on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "ibis/checker.h"
#include "tests/support/tempdir.h"

using namespace ibis;

namespace {

// TW_SOURCE_DIR is a macro the build has to define. The fixture is read from disk at each call and
// returned by value, so a test can edit its copy freely.
std::string Fixture(const char* name) {
    return twtest::ReadWholeFile(std::string(TW_SOURCE_DIR) + "/tests/data/ibis/" + name);
}

// The clean file with `from` replaced by `to` at its first occurrence after `after`.
std::string Variant(const std::string& from, const std::string& to, const std::string& after = "") {
    // Each call starts again from the clean text, so two variants never add up. Only the one
    // occurrence found is changed, which keeps the faults single.
    std::string text = Fixture("clean.ibs");
    // The search starts at `after` itself, so a value repeated in several tables can be changed in
    // the wanted one.
    const size_t start = after.empty() ? 0 : text.find(after);
    const size_t at = text.find(from, start);
    // A marker that is not found leaves start at npos, and the second find then gives npos too.
    // The guard has to come before replace, which throws std::out_of_range for such a position.
    // The returned sentence is checked as if it were a file, so the log comparison fails and shows
    // which text was missing.
    if (start == std::string::npos || at == std::string::npos) return "fixture text not found: " + from;
    return text.replace(at, from.size(), to);
}

// Checks a text as the file clean.ibs in a scratch folder beside the package file.
struct Checked {
    // The order of the members matters: they are built from top to bottom, and the checker takes
    // log in its initialiser, so log must stand above it. Destruction runs the other way, so the
    // checker goes before the stream it writes to.
    twtest::TempDir dir{"tw_ibis"};
    std::ostringstream log;
    Checker checker{log};
    CheckCounts counts;
    explicit Checked(const std::string& text, const char* name = "clean.ibs") {
        // The package file has to be in the folder before the check runs, because the second
        // component's package model is looked up there during the check.
        dir.Write("so3.pkg", Fixture("so3.pkg"));
        // Write returns the path of the file it made, and that path is what gets checked. The
        // whole check therefore runs in the constructor, and a test only looks at the results.
        counts = checker.IBIS_Check(dir.Write(name, text), kIbsFile);
    }
    std::string Log() const { return log.str(); }
    // This dereferences Current(), which is null once IBIS_FreeCurrent has run, so it may be
    // called only before that.
    const IBIS& Root() { return *checker.Current(); }
};

// An exception is used because the fatal ASSERT macros of GoogleTest work only in functions
// returning void, and this one has to return a reference. GoogleTest reports the throw as a
// failure of the running test.
const MDL& ModelNamed(const IBIS& root, const char* name) {
    const MDL* m = root.FindModel(name);
    if (!m) throw std::runtime_error(std::string("no model ") + name);
    return *m;
}

}  // namespace

TEST(IbisFiles, TheCleanFilePassesAndItsRecordsHoldEveryValue) {
    Checked c(Fixture("clean.ibs"));
    // The whole log is compared, so one unexpected message anywhere fails the test. The warning
    // count has no line of its own when it is zero.
    EXPECT_EQ(c.Log(), "Errors  : 0\n\nFile Passed\n");
    const IBIS& root = c.Root();
    // The size checks before an index are ASSERTs, so that a short list ends the test instead of
    // being read past its end.
    ASSERT_EQ(root.components.size(), 2u);
    const CMPNT& chip = *root.components[0];
    EXPECT_EQ(chip.name, "TESTCHIP");
    EXPECT_EQ(chip.manufacturer, "Tarnwick Test Parts");
    EXPECT_DOUBLE_EQ(chip.package->lPkg->max.v, 6e-9);
    ASSERT_EQ(chip.pins.size(), 4u);
    EXPECT_EQ(chip.pins[2].model, "POWER");
    // NA is kept as a status beside the number, so a missing value can be told from a real zero.
    EXPECT_EQ(chip.pins[2].r.status, kNA);
    EXPECT_DOUBLE_EQ(chip.pins[0].c.v, 0.5e-12);
    ASSERT_EQ(chip.mappings.size(), 4u);
    EXPECT_EQ(chip.mappings[0].powerClampRef, "VCCBUS");
    EXPECT_EQ(chip.mappings[2].pulldownRef, "NC");
    EXPECT_EQ(chip.packageModel, "PKG8");
    EXPECT_EQ(root.packageModels.size(), 2u);  // PKG8 here, SO3PKG from the package file beside it

    const MDL& drv = ModelNamed(root, "drv33");
    EXPECT_EQ(drv.type, kThreeState);
    EXPECT_EQ(drv.polarity, 2);
    EXPECT_EQ(drv.enable, 2);
    // The dereferenced values such as vmeas are optional, and the test relies on the clean file
    // giving them.
    EXPECT_DOUBLE_EQ(*drv.vmeas, 1.65);
    EXPECT_DOUBLE_EQ(drv.voltageRange->min.v, 3.0);
    EXPECT_DOUBLE_EQ(drv.voltageRange->max.v, 3.6);
    ASSERT_EQ(drv.pullup->rows.size(), 10u);
    EXPECT_DOUBLE_EQ(drv.pullup->rows.front().x.v, -3.3);
    // The tables are those of 25-ohm resistors: 3.3 V gives 0.132 A here, and 6.6 V gives 0.264 A
    // in the last pulldown row. The quotient is rounded separately from the number read from the
    // text, hence the tolerance.
    EXPECT_NEAR(drv.pullup->rows.front().typ.v, 3.3 / 25, 1e-12);
    EXPECT_NEAR(drv.pulldown->rows.back().max.v, 6.6 / 25, 1e-12);
    EXPECT_DOUBLE_EQ(drv.ramp->rLoad, 50.0);
    // Index 2 is the max column, since the order is typ, min, max. The maximum swing into 50 ohms
    // is 3.6 x 50/75 = 2.4 V, and the 20% to 80% part of it is 0.6 x 2.4 = 1.44 V.
    EXPECT_DOUBLE_EQ(drv.ramp->falling->c[2].dv, 1.44);
    ASSERT_EQ(drv.rising.size(), 1u);
    EXPECT_DOUBLE_EQ(*drv.rising[0]->rFixture, 50.0);
    EXPECT_DOUBLE_EQ(*drv.rising[0]->vFixtureMax, 0.0);
    EXPECT_DOUBLE_EQ(drv.rising[0]->table.rows.back().typ.v, 2.2);
    EXPECT_DOUBLE_EQ(drv.falling[0]->table.rows.back().x.v, 1e-9);
    const MDL& in = ModelNamed(root, "in33");
    EXPECT_DOUBLE_EQ(*in.vinl, 0.8);
    EXPECT_DOUBLE_EQ(*in.vinh, 2.0);
    // An input model has no pulldown table, and the record shows this by an empty member, not by a
    // table without rows.
    EXPECT_FALSE(in.pulldown);

    // root, drv and in all refer into the record that Current() gave, so nothing after this call
    // may use them.
    c.checker.IBIS_FreeCurrent();
    EXPECT_EQ(c.checker.Current(), nullptr);
}

// Values worked out by hand from the tables: the 25-ohm pull-up against 50 ohms
// to 0 V settles at 3.3 x 50/75 = 2.2 V.
TEST(IbisFiles, PlausibilityChecksAgainstHandComputedValues) {
    const std::string rising = "[Rising Waveform]";
    // The warning and the error share this text and differ only in the word in front and the
    // figures after it.
    const std::string dcHead = "Model drv33: The [Rising Waveform] \n      with [R_fixture]=50 Ohms and [V_fixture]=0V\n";
    {
        // The difference is taken relative to the computed voltage: (2.31 - 2.20) / 2.20 = 5%,
        // which is a warning. Only the typical column is edited, so MIN and MAX stay silent.
        Checked c(Variant("1.0ns      2.200", "1.0ns      2.310", rising));
        EXPECT_EQ(c.Log(),
                  "WARNING - " + dcHead +
                      "      has TYP column DC endpoints of  0.00V and  2.31v, but\n"
                      "      an equivalent load applied to the model's I-V tables yields\n"
                      "      different voltages ( 0.00V and  2.20V),\n"
                      "      a difference of  0.00% and  5.00%, respectively.\n"
                      "\nErrors  : 0\nWarnings: 1\n\nFile Passed\n");
    }
    {
        // Here (2.53 - 2.20) / 2.20 = 15%, which is an error and fails the file. The two cases
        // hold the step from warning to error between 5% and 15%.
        Checked c(Variant("1.0ns      2.200", "1.0ns      2.530", rising));
        EXPECT_EQ(c.Log(),
                  "ERROR - " + dcHead +
                      "      has TYP column DC endpoints of  0.00V and  2.53v, but\n"
                      "      an equivalent load applied to the model's I-V tables yields\n"
                      "      different voltages ( 0.00V and  2.20V),\n"
                      "      a difference of  0.00% and 15.00%, respectively.\n"
                      "\nErrors  : 1\n\nFile Failed\n");
    }
    {
        // The columns are typ, min, max. Typ and max reach -12 A and -15 A at -1.5 V and are
        // reported, while min stays at -2 A or less in size and is not. Each curve gets one
        // message, naming the -1.5 V row although the -3.3 V row carries more current.
        Checked c(Variant(" -3.30   -0.10000   -0.10000   -0.10000\n",
                          " -3.30  -30.00000   -2.00000  -40.00000\n -1.50  -12.00000   -1.00000  -15.00000\n"));
        EXPECT_EQ(c.Log(),
                  "WARNING - Model 'drv33': Extreme currents present in TYP GND_Clamp VI Curve (-12A @ -1.5V)\n"
                  "WARNING - Model 'drv33': Extreme currents present in MAX GND_Clamp VI Curve (-15A @ -1.5V)\n"
                  "\nErrors  : 0\nWarnings: 2\n\nFile Passed\n");
    }
    {
        // The last two columns change places, so min becomes 0.3 and max 0.1. The typical value of
        // 0.2 still lies between them.
        Checked c(Variant("R_pkg           0.2       0.1       0.3", "R_pkg           0.2       0.3       0.1"));
        EXPECT_EQ(c.Log(), "WARNING - CMPT 'TESTCHIP': Rpkg Max value < Min value\n"
                           "\nErrors  : 0\nWarnings: 1\n\nFile Passed\n");
    }
    {
        // Vmeas of the model specification, out of reach of the 25-ohm tables into Rref = 50 to 0 V.
        Checked c(Variant("[Voltage Range] 3.3", "[Model Spec]\nVmeas 3.0 1.9 3.0\n[Voltage Range] 3.3"));
        // Into 50 ohms to 0 V the pull-up reaches 2.2 V typ, 2.0 V min and 2.4 V max. The wanted
        // 3.0 V is above the typ and max levels, but the min Vmeas of 1.9 V is below 2.0 V, so MIN
        // draws no warning.
        EXPECT_EQ(c.Log(), "WARNING - Model 'drv33': TYP VI curves cannot drive through Vmeas=3V\n          given load "
                           "Rref=50 Ohms to Vref=0V\n"
                           "WARNING - Model 'drv33': MAX VI curves cannot drive through Vmeas=3V\n          given load "
                           "Rref=50 Ohms to Vref=0V\n"
                           "\nErrors  : 0\nWarnings: 2\n\nFile Passed\n");
    }
    {
        // A time of 2 ms is 2e6 ns, above the limit of 1e6 ns. The two trailing spaces keep the
        // later columns where they were.
        Checked c(Variant("dV/dt_r         1.32/0.5n", "dV/dt_r         1.32/2m  "));
        EXPECT_EQ(c.Log(), "WARNING - Model 'drv33': TYP Rising Ramptime 2.000e+06nsec unusually large ( > "
                           "1.000e+06nsec )\n"
                           "\nErrors  : 0\nWarnings: 1\n\nFile Passed\n");
    }
}

// One fault at a time: exactly the messages for it, and the rest still read.
TEST(IbisFiles, BrokenFilesGiveTheirMessagesAndKeepTheOtherRecords) {
    // Passed as `after`, this makes the one-row case remove rows from the clamp table of in33 and
    // not from an earlier model with the same rows.
    const std::string in33 = "[Model]         in33";
    // One edit may rightly give several messages. Renaming pin 2 to 1 makes a duplicate and also
    // leaves the package model and the pin mapping pointing at a pin 2 that is gone. In the
    // non-monotonic case 1.1 V carries 0.094 A, more than the 0.088 A that 25 ohms give at 2.2 V.
    // In the open-load case (3.30 - 2.20) / 3.30 = 33.33%, and the other two columns have the same
    // ratio.
    const struct {
        const char* what;
        std::string text;
        // The complete expected log, with summary and verdict. Several messages quote line numbers
        // of the fixture, so adding or removing lines in clean.ibs means changing them here.
        std::string log;
    } cases[] = {
        {"missing End", Variant("[End]\n", ""), "ERROR - Required keyword 'End' not found.\n\nErrors  : 1\n\nFile Failed\n"},
        {"indented keyword", Variant("[Date]", " [Date]"),
         "ERROR (line    7) - Keywords Must Begin In Column 1.\n\nErrors  : 1\n\nFile Failed\n"},
        {"tab", Variant("[File Rev]      1.0", "[File Rev]\t1.0"),
         "WARNING (line    6) - IBIS files should not contain tab characters.\n\nErrors  : 0\nWarnings: 1\n\nFile Passed\n"},
        {"81 characters", Variant("| A small", "|" + std::string(70, '-') + " A small"),
         "ERROR (line    2) - Exceeds 80 chararacters.\n\nErrors  : 1\n\nFile Failed\n"},
        {"byte e9", Variant("Hand-written", "Hand-wr\xe9tten"),
         "ERROR (line    8) -\n    Found illegal non-7-bit ASCII character (code e9).  Converting to space.\n"
         "\nErrors  : 1\n\nFile Failed\n"},
        {"one-row table", Variant(" -0.70    0.00000    0.00000    0.00000\n  3.30    0.00000    0.00000    0.00000\n", "", in33),
         "ERROR - Require at least 2 Voltage Points for GND Clamp Beginning at Line 134\n"
         "WARNING - Model in33: GND Clamp : Typical value never becomes zero\n"
         "WARNING - Model in33: GND Clamp : Minimum value never becomes zero\n"
         "WARNING - Model in33: GND Clamp : Maximum value never becomes zero\n"
         "\nErrors  : 1\nWarnings: 3\n\nFile Failed\n"},
        {"non-monotonic pulldown", Variant("  1.10    0.04400", "  1.10    0.09400"),
         "WARNING (line   54) - Pulldown Typical data is non-monotonic\n\nErrors  : 0\nWarnings: 1\n\nFile Passed\n"},
        {"waveform without R_fixture", Variant("R_fixture = 50\n", ""),
         // Without R_fixture the load is open (1e32 ohms): the pull-up reaches its rail.
         "ERROR - R_fixture Not Defined For Rising Waveform Beginning on Line 82\n"
         "ERROR - Model drv33: The [Rising Waveform] \n      with [R_fixture]=1e+32 Ohms and [V_fixture]=0V\n"
         "      has TYP column DC endpoints of  0.00V and  2.20v, but\n"
         "      an equivalent load applied to the model's I-V tables yields\n"
         "      different voltages ( 0.00V and  3.30V),\n      a difference of  0.00% and 33.33%, respectively.\n"
         "ERROR - Model drv33: The [Rising Waveform] \n      with [R_fixture]=1e+32 Ohms and [V_fixture_min]=0V\n"
         "      has MIN column DC endpoints of  0.00V and  2.00v, but\n"
         "      an equivalent load applied to the model's I-V tables yields\n"
         "      different voltages ( 0.00V and  3.00V),\n      a difference of  0.00% and 33.33%, respectively.\n"
         "ERROR - Model drv33: The [Rising Waveform] \n      with [R_fixture]=1e+32 Ohms and [V_fixture_max]=0V\n"
         "      has MAX column DC endpoints of  0.00V and  2.40v, but\n"
         "      an equivalent load applied to the model's I-V tables yields\n"
         "      different voltages ( 0.00V and  3.60V),\n      a difference of  0.00% and 33.33%, respectively.\n"
         "\nErrors  : 4\n\nFile Failed\n"},
        {"duplicate pin", Variant("2      IN1", "1      IN1"),
         "ERROR (line   23) - Duplicate Pin '1'.\n"
         "ERROR - Pin '2' found in Package_Model 'PKG8' Pin_Numbers list not found in Component 'TESTCHIP' Pin list.\n"
         "ERROR - Component 'TESTCHIP': Pin Mapping Pin '2' not previously declared in Pin section.\n"
         "\nErrors  : 3\n\nFile Failed\n"},
        {"undefined model", Variant("in33        0.1", "in34        0.1"),
         "ERROR - Component 'TESTCHIP': Model 'in34' for Pin '2' not defined.\n"
         "WARNING - Model in33 not referenced in any [Pin], [Model Selector], [Driver Schedule] or [Series Pin "
         "Mapping] sections.\n No more warnings will be generated for un-referenced models\n"
         "\nErrors  : 1\nWarnings: 1\n\nFile Failed\n"},
        {"bus without a rail pin", Variant("1              GNDBUS", "1              XBUS  "),
         "ERROR - Component 'TESTCHIP': Pin Mapping pulldown_ref entry 'XBUS' is not connected to at least one pin "
         "whose model_name is POWER or GND.\n\nErrors  : 1\n\nFile Failed\n"},
        {"missing package file model", Variant("[Package Model] SO3PKG", "[Package Model] SO9PKG"),
         "ERROR - Unable to find Package Model 'SO9PKG' for Component 'TESTCHIP2'\n\nErrors  : 1\n\nFile Failed\n"},
    };
    for (const auto& k : cases) {
        // A new folder, log and checker for each case keep counts and records from carrying over.
        Checked c(k.text);
        EXPECT_EQ(c.Log(), k.log) << k.what;
        // A fault must not cost other records: both components and all three models are there even
        // when the file fails.
        EXPECT_EQ(c.Root().components.size(), 2u) << k.what;
        EXPECT_EQ(c.Root().models.size(), 3u) << k.what;
    }
}

TEST(IbisFiles, OpeningFindsFilesWhateverTheCaseOfTheirNames) {
    twtest::TempDir dir("tw_ibis");
    const std::string clean = Fixture("clean.ibs");
    // The clean text names a package model that lives in this file, so without it the checks below
    // could not pass.
    dir.Write("so3.pkg", Fixture("so3.pkg"));
    dir.Write("upper.ibs", clean);
    std::ostringstream log;
    Checker c(log);
    // A name on disk in lower case opens when asked for in another case; the
    // folder part keeps its own case.
    EXPECT_TRUE(c.IBIS_Check(dir.Path() + "/UPPER.IBS", kIbsFile).Passed()) << log.str();
    // Without an extension the kind's is added; a DOS separator splits too.
    log.str("");
    // One checker serves all the checks in this test, so the log and the counts are both cleared
    // before the next one. The later comparisons expect exactly one error each.
    c.ResetCounts();
    EXPECT_TRUE(c.IBIS_Check(dir.Path() + "\\upper", kIbsFile).Passed()) << log.str();
    log.str("");
    c.ResetCounts();
    // No upper.txt was written, yet the complaint is about the extension, so the extension is
    // judged before the file is opened.
    EXPECT_FALSE(c.IBIS_Check(dir.Path() + "/upper.txt", kIbsFile).Passed());
    EXPECT_EQ(log.str(), "ERROR - File Name Requires '.ibs' Extension.\n\nErrors  : 1\n\nFile Failed\n");
    log.str("");
    c.ResetCounts();
    c.IBIS_Check(dir.Path() + "/absent.ibs", kIbsFile);
    EXPECT_EQ(log.str(), "ERROR - Unable To Open File '" + dir.Path() + "/absent.ibs'\n\nErrors  : 1\n\nFile Failed\n");
    log.str("");
    c.ResetCounts();
    c.IBIS_Check(dir.Path(), kIbsFile);  // a folder is no file
    // Only the fixed words are looked for, which leaves open how the folder's name is printed.
    EXPECT_NE(log.str().find("Unable To Open File"), std::string::npos);
}

TEST(IbisFiles, PackageFilesBesideTheCheckedFileAreListedDirectly) {
    twtest::TempDir dir("tw_ibis");
    // Only regular, visible files ending in .pkg in any case are read, in name
    // order; the name keeps its case on disk. A prefix of a longer name matches.
    const std::string pkg = Fixture("so3.pkg");
    // This folder has no so3.pkg, so SO3PKG can only be found by listing the folder and accepting
    // the upper-case extension.
    dir.Write("B.PKG", pkg);
    dir.Write(".hidden.pkg", pkg + "junk after the end\n");
    // Valid package text under another extension: the content alone must not get a file read.
    dir.Write("a.txt", pkg);
    std::string longer = pkg;
    // The 6 is the length of SO3PKG. Were the name not in the text, replace would throw and the
    // test would fail at once.
    longer.replace(longer.find("SO3PKG"), 6, "SO3PKGX");
    dir.Write("c.pkg", longer);
    std::string clean = Fixture("clean.ibs");
    std::ostringstream log;
    Checker c(log);
    EXPECT_TRUE(c.IBIS_Check(dir.Write("clean.ibs", clean), kIbsFile).Passed()) << log.str();
    EXPECT_EQ(c.Current()->packageModels.size(), 3u);  // PKG8, then SO3PKG (B.PKG), then SO3PKGX (c.pkg)
    // B.PKG sorts before c.pkg with or without regard to case, so the longer name comes last.
    EXPECT_EQ(c.Current()->packageModels[2]->name, "SO3PKGX");
}
