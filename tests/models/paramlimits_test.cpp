// Model parameter limits: the limits files, the check of parsed models and
// the report line of the library check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/result.h"
#include "core/textfile.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "models/paramlimits.h"
#include "tests/support/tempdir.h"

namespace {

using models::FindParamLimit;
using models::ParamLimit;

// Gives each test a temporary folder that serves as both program and home directory, so
// default.san and user.san are read and written there and the installed files stay out of play.
// The limit table and the run state are global to the process, which is why TearDown frees the one
// and resets the other.
class ParamLimitsTest : public ::testing::Test {
protected:
    // The parameter tables come first because limit blocks are sized by them: each analog type has
    // one entry per parameter. The old program directory is copied before it is replaced, so that
    // TearDown can put it back.
    void SetUp() override {
        InitModelParamTables();
        ASSERT_TRUE(dir.Valid());
        savedProgramDirectory = ProgramDirectory();
        SetProgramDirectory(dir.c_str());
        SetHomeDirectory(dir.c_str());
        ASSERT_EQ(models::InitModelLimits(), 0);
        // -1 stands for no analysis being set up. Tests that need the check of parsed models
        // switch it on for a single statement and return to this value.
        CurrentRunState().solver.AnalysisKind = -1;
    }
    void TearDown() override {
        models::FreeModelLimits();
        SetHomeDirectory(nullptr);
        SetProgramDirectory(savedProgramDirectory.c_str());
        CurrentRunState().solver.AnalysisKind = -1;
    }
    // Returns a reference into the live table, so a later read of a limits file changes what it
    // refers to. When the lookup finds nothing the failure is recorded without ending the test,
    // and the caller gets a shared dummy entry instead of a null dereference.
    static ParamLimit& Limit(int type, const char* name) {
        ParamLimit* limit = FindParamLimit(type, FindModelParamIndex(type, name));
        EXPECT_NE(limit, nullptr) << name;
        static ParamLimit none;
        return limit ? *limit : none;
    }
    // Counts bounds, not parameters: BF=10,500 adds 2, BF=,200 adds 1 and an entry with neither
    // bound adds 0. Tests use the total to notice limits that turned up on parameters they did not
    // name.
    static int CountLimited() {
        int n = 0;
        for (const auto& block : models::ModelLimits().Blocks)
            for (const ParamLimit& limit : block) n += !limit.MinNone + !limit.MaxNone;
        return n;
    }

    twtest::TempDir dir{"tw_limits"};
    std::string savedProgramDirectory;
};

// Types with a digital class keep an empty block, so code that walks the table must go by the size
// of the block and not by the parameter count of the type.
TEST_F(ParamLimitsTest, WithoutFilesEveryAnalogTypeHasABlockOfNone) {
    for (int type = 0; type < kModelTypeCount; ++type) {
        const auto& block = models::ModelLimits().Blocks[type];
        if (ModelTypeTable[type].DigitalClass == 0)
            EXPECT_EQ(block.size(), static_cast<size_t>(ModelParamCount(type))) << type;
        else
            EXPECT_TRUE(block.empty()) << type;
    }
    EXPECT_EQ(CountLimited(), 0);
    char text[32];
    EXPECT_STREQ(models::FormatLimitValue(text, sizeof text, kModelNpn, 0, true), "None");
}

// The special MOS types share the section word of their polarity and are told apart by LEVEL, so
// kModelBsim3N is looked up under "NMOS LEVEL 8" while plain NMOS keeps a section of its own.
TEST_F(ParamLimitsTest, SectionNamesOfTheSpecialTypesAndOfTheRest) {
    struct Case {
        int type;
        const char* name;
    } cases[] = {{kModelNjf, "NJF"},
                 {kModelTline, "TRN"},
                 {kModelPjf, "PJF"},
                 {kModelBsim1N, "NMOS LEVEL 4"},
                 {kModelBsim2P, "PMOS LEVEL 5"},
                 {kModelBsim3N, "NMOS LEVEL 8"},
                 {kModelNpn, "NPN"},
                 {kModelDiode, "DIODE"},
                 {kModelLpnp, "LPNP"}};
    for (const Case& c : cases) {
        char name[80];
        EXPECT_STREQ(models::ModelLimitSectionName(name, c.type, sizeof name), c.name) << c.type;
    }
}

TEST_F(ParamLimitsTest, SectionsKeysAndNoneAreReadWithoutCase) {
    // Section names and keys come in lower case, blanks surround the numbers, and 1u and 5m carry
    // scale suffixes that must give 1e-6 and 5e-3. The line after the semicolon would set KP to
    // 1,2 if it were not skipped.
    dir.Write("user.san",
              "[Main]\nFileType=SAN\nVersion=2.00\nVTO=1,2\n\n[nmos]\nvto=-5,none\n; KP=1,2\nkp = 1u , 5m\n"
              "unknown=1,2\n\n[npn]\nBF=10,500\nBF=20,None\n\n[NO SUCH TYPE]\nBF=1,2\n");
    models::ReadLimitsFile(models::kUserLimitsFile);
    const ParamLimit& vto = Limit(kModelNmos, "VTO");
    EXPECT_EQ(vto.MinNone, 0);
    EXPECT_EQ(vto.Min, -5);
    EXPECT_EQ(vto.MaxNone, 1);
    // A missing bound holds 0 beside its flag. The flag has to be tested first, since 0 is also a
    // legal limit.
    EXPECT_EQ(vto.Max, 0);
    const ParamLimit& kp = Limit(kModelNmos, "KP");
    EXPECT_DOUBLE_EQ(kp.Min, 1e-6);
    EXPECT_DOUBLE_EQ(kp.Max, 5e-3);
    // The later line wins, wholly.
    const ParamLimit& bf = Limit(kModelNpn, "BF");
    // BF=20,None replaces BF=10,500 as a pair: the earlier maximum of 500 does not survive beside
    // the new minimum. With VTO giving one bound, KP two and BF one, the total below is 4.
    EXPECT_EQ(bf.Min, 20);
    EXPECT_EQ(bf.MaxNone, 1);
    // Keys of the main section and of unknown sections set nothing.
    EXPECT_EQ(CountLimited(), 4);
}

// The two files are not merged. Opening user.san clears what default.san had set, so a user file
// with one bound leaves one bound in the whole table. A missing file is treated differently for
// each: without user.san the table stays as it is, without default.san it is emptied.
TEST_F(ParamLimitsTest, UserFileReplacesEveryDefaultWhenItOpens) {
    dir.Write("default.san", "[NPN]\nBF=1,1000\n\n[DIODE]\nIS=1e-20,1\n");
    models::ReadLimitsFile(models::kDefaultLimitsFile);
    EXPECT_EQ(CountLimited(), 4);
    // A missing user file leaves the defaults alone.
    models::ReadLimitsFile(models::kUserLimitsFile);
    EXPECT_EQ(CountLimited(), 4);
    dir.Write("user.san", "[PNP]\nBF=,200\n");
    models::ReadLimitsFile(models::kUserLimitsFile);
    EXPECT_EQ(CountLimited(), 1);
    EXPECT_EQ(Limit(kModelPnp, "BF").MinNone, 1);
    EXPECT_EQ(Limit(kModelPnp, "BF").Max, 200);
    // A default file that is gone clears everything.
    std::remove(dir.File("default.san").c_str());
    models::ReadLimitsFile(models::kDefaultLimitsFile);
    EXPECT_EQ(CountLimited(), 0);
}

TEST_F(ParamLimitsTest, UnreadableLimitTextsMeanNoLimit) {
    // Each half of a pair is judged alone. BF=abc,5e2 loses its minimum but keeps 500 as maximum,
    // IS=1e-16 has no comma and so sets only a minimum, and 1e999 overflows a double, which leaves
    // BR without either bound.
    dir.Write("user.san", "[NPN]\nBF=abc,5e2\nIS=1e-16\nNF=,\nBR=1e999,-1e999\n");
    models::ReadLimitsFile(models::kUserLimitsFile);
    EXPECT_EQ(Limit(kModelNpn, "BF").MinNone, 1);
    EXPECT_EQ(Limit(kModelNpn, "BF").Max, 500);
    EXPECT_EQ(Limit(kModelNpn, "IS").Min, 1e-16);
    EXPECT_EQ(Limit(kModelNpn, "IS").MaxNone, 1);
    EXPECT_EQ(Limit(kModelNpn, "NF").MinNone, 1);
    EXPECT_EQ(Limit(kModelNpn, "NF").MaxNone, 1);
    // A bound that could not be written back is no bound.
    EXPECT_EQ(Limit(kModelNpn, "BR").MinNone, 1);
    EXPECT_EQ(Limit(kModelNpn, "BR").MaxNone, 1);
}

TEST_F(ParamLimitsTest, WrittenFileReadsBackEveryLimit) {
    // Awkward values on many types, then a round trip through user.san.
    std::vector<std::pair<ParamLimit*, ParamLimit>> set;
    int n = 0;
    for (int type = 0; type < kModelTypeCount; ++type) {
        // Takes every seventh parameter, which spreads the sample over all types that have a
        // block. Types without one yield a null limit, and parameters that are not plain numbers
        // are passed over.
        for (int index = 0; index < ModelParamCount(type); index += 7) {
            ParamLimit* limit = FindParamLimit(type, index);
            if (!limit || GetModelParamInfo(type, index)->Kind != kParamNumber) continue;
            ++n;
            // The divisors 3 and 5 mix all four combinations: n=1 has both bounds, n=3 only a
            // maximum, n=5 only a minimum and n=15 neither. The long fractions make a writer that
            // drops digits fail the comparison below.
            limit->MinNone = n % 3 == 0;
            limit->Min = limit->MinNone ? 0 : -1.234567890123456e-13 * n;
            limit->MaxNone = n % 5 == 0;
            limit->Max = limit->MaxNone ? 0 : 9.87654321012345e7 / n;
            // Keeps the address of the entry beside a copy of its value. The addresses are used
            // again after the file is read back, so reading must fill the existing blocks and not
            // reallocate them.
            set.emplace_back(limit, *limit);
        }
    }
    // Guards against an empty pass: if the lookup or the filter rejected nearly everything, the
    // comparison loop below would have little or nothing to check.
    ASSERT_GT(set.size(), 50u);
    ASSERT_EQ(models::WriteLimitsFile(), 0);
    const std::string text = twtest::ReadWholeFile(dir.File("user.san"));
    EXPECT_EQ(text.rfind("[Main]", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("FileType=SAN"), std::string::npos);
    EXPECT_NE(text.find("Version=2.00"), std::string::npos);
    EXPECT_NE(text.find("Program=Tarnwick"), std::string::npos);
    EXPECT_NE(text.find("Purpose=This file specifies the min/max limits for the model parameter sanity check."),
              std::string::npos);
    EXPECT_NE(text.find("[NMOS LEVEL 8]"), std::string::npos);
    // A parameter without limits is still listed, but behind a semicolon, so a user can see the
    // name and the reader skips the line.
    EXPECT_NE(text.find(";BF=None,None"), std::string::npos);
    EXPECT_EQ(text.find("[DINPUT]"), std::string::npos);

    // Overwrites the whole table, sampled entries and others alike, with values that were never
    // written to the file. Anything the read neither clears nor sets then shows in the comparison
    // or in the count.
    for (auto& block : models::ModelLimits().Blocks)
        for (ParamLimit& limit : block) limit = ParamLimit{0, 0, 3, 4};
    models::ReadLimitsFile(models::kUserLimitsFile);
    for (const auto& [limit, want] : set) {
        EXPECT_EQ(limit->MinNone, want.MinNone);
        EXPECT_EQ(limit->MaxNone, want.MaxNone);
        // The tolerance is relative, so it suits both 1e-13 and 1e7. For a bound of none the
        // expected value is 0 and so is the tolerance, which demands exactly 0.
        EXPECT_NEAR(limit->Min, want.Min, std::fabs(want.Min) * 1e-14);
        EXPECT_NEAR(limit->Max, want.Max, std::fabs(want.Max) * 1e-14);
    }
    // Each sampled entry can give two bounds, less one for each none flag, so the entry with n=15
    // adds nothing. A larger count would mean that a bound remained on a parameter outside the
    // sample.
    EXPECT_EQ(
        CountLimited(), static_cast<int>(2 * set.size()) - [&] {
            int none = 0;
            for (const auto& entry : set) none += entry.second.MinNone + entry.second.MaxNone;
            return none;
        }());
}

// The shipped default.san is the table without limits as the program writes
// it (TW_WRITE_SHIPPED_LIMITS=1 writes it there again after a change of the
// parameter tables).
TEST_F(ParamLimitsTest, ShippedDefaultsAreTheTableWithoutLimits) {
    const std::string shipped = TW_SOURCE_DIR "/data/default.san";
    // The variable only has to exist; its value is not looked at. The comparison below still runs
    // after the rewrite.
    if (std::getenv("TW_WRITE_SHIPPED_LIMITS")) {
        ASSERT_EQ(models::WriteLimitsFileAt(shipped.c_str()), 0);
    }
    // The table holds no limits at this point, because SetUp has just built it and no file has
    // been read. Reading a limits file earlier in this test would change the expected text.
    ASSERT_EQ(models::WriteLimitsFileAt(dir.File("fresh.san").c_str()), 0);
    const std::string expected = twtest::ReadWholeFile(dir.File("fresh.san"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(twtest::ReadWholeFile(shipped), expected);
    // Read as the defaults, it sets no limit.
    models::ReadLimitsFileAt(shipped.c_str(), true);
    EXPECT_EQ(CountLimited(), 0);
}

TEST_F(ParamLimitsTest, BreachesAreStrictAndSkipUnsetValues) {
    dir.Write("user.san", "[NPN]\nBF=10,500\nIS=1e-18,none\n");
    models::ReadLimitsFile(models::kUserLimitsFile);
    // The array is indexed by parameter index and needs a slot for every parameter of the type, as
    // the check gets only a pointer and no length.
    std::vector<double> values(static_cast<size_t>(ModelParamCount(kModelNpn)), kUnsetValue);
    const int bf = FindModelParamIndex(kModelNpn, "BF");
    const int is = FindModelParamIndex(kModelNpn, "IS");
    auto breaches = [&] {
        std::vector<std::pair<int, int>> found;
        models::ForEachLimitBreach(kModelNpn, values.data(), [&](int i, int k) { found.emplace_back(i, k); });
        return found;
    };
    EXPECT_TRUE(breaches().empty());  // unset values are never outside
    values[bf] = 500;
    values[is] = 1e-18;
    EXPECT_TRUE(breaches().empty());  // equal to the limits
    values[bf] = 501;
    values[is] = 1e-19;
    const auto found = breaches();
    ASSERT_EQ(found.size(), 2u);
    // IS is reported before BF although BF comes first both in the file and in the assignments
    // above, so the order of breaches does not follow either of them.
    EXPECT_EQ(found[0], std::make_pair(is, static_cast<int>(models::kBelowLimit)));
    EXPECT_EQ(found[1], std::make_pair(bf, static_cast<int>(models::kAboveLimit)));
}

// Adds a circuit whose statements can be parsed and a user file that limits VTH0 only for LEVEL 8
// and VTO only for plain NMOS. A statement checked against the wrong section would therefore leave
// no note.
class ParamLimitsParseTest : public ParamLimitsTest {
protected:
    void SetUp() override {
        ParamLimitsTest::SetUp();
        circuit = CreateCircuitModels(nullptr);
        ASSERT_NE(circuit, nullptr);
        dir.Write("user.san", "[NPN]\nBF=,500\n\n[NMOS LEVEL 8]\nVTH0=0,2\n\n[NMOS]\nVTO=0,2\n");
        models::ReadLimitsFile(models::kUserLimitsFile);
    }
    // Takes things down in the reverse order of SetUp: the circuit goes before the base class
    // frees the limits.
    void TearDown() override {
        DestroyCircuitModels(circuit);
        ParamLimitsTest::TearDown();
    }
    // Parses and resolves the statement with or without an analysis being set up.
    void Resolve(const char* text, bool analysis) {
        StatementSource source{kSourceTextLine, 1, 0, 0};
        ASSERT_EQ(ParseModelStatement(circuit, text, source, 0, ""), 0) << text;
        CurrentRunState().solver.AnalysisKind = analysis ? 0 : -1;
        // The statement just parsed is the last one, hence Count - 1. A failure here does not end
        // the function, so the analysis kind is put back to -1 in either case and cannot leak into
        // the next call.
        EXPECT_NE(ResolveAko(circuit, -1, circuit->ModelStatements.Count - 1, false, false), nullptr) << text;
        CurrentRunState().solver.AnalysisKind = -1;
    }
    CircuitModels* circuit = nullptr;
};

TEST_F(ParamLimitsParseTest, ParsedModelsOutsideTheirLimitsLeaveNotes) {
    Resolve(".MODEL QX NPN (BF=1000)", true);
    ASSERT_EQ(circuit->Notes.Count, 1);
    const CompileNote& note = circuit->Notes.Entries[0];
    EXPECT_STREQ(note.Text, "BF");
    EXPECT_EQ(note.Kind, kNoteAboveLimit);
    EXPECT_EQ(note.Value, 1000);
    EXPECT_EQ(note.ParamIndex, FindModelParamIndex(kModelNpn, "BF"));
    EXPECT_EQ(note.Row, circuit->ModelStatements.Count - 1);

    // None of these three adds a note: 500 equals the limit and is not above it, QLATE is resolved
    // with no analysis being set up, and QDLG is resolved inside a dialog compile scope although
    // its BF=2000 is too high.
    Resolve(".MODEL QEQ NPN (BF=500)", true);
    Resolve(".MODEL QLATE NPN (BF=2000)", false);  // no analysis being set up
    {
        AttributeDialogCompileScope dialog;
        Resolve(".MODEL QDLG NPN (BF=2000)", true);
    }
    EXPECT_EQ(circuit->Notes.Count, 1);

    // NMOS statements are checked against the limits of their LEVEL's type.
    Resolve(".MODEL M8 NMOS (LEVEL=8 VTH0=3)", true);
    Resolve(".MODEL M1 NMOS (LEVEL=1 VTO=-1)", true);
    ASSERT_EQ(circuit->Notes.Count, 3);
    EXPECT_STREQ(circuit->Notes.Entries[1].Text, "VTH0");
    EXPECT_EQ(circuit->Notes.Entries[1].Kind, kNoteAboveLimit);
    EXPECT_STREQ(circuit->Notes.Entries[2].Text, "VTO");
    EXPECT_EQ(circuit->Notes.Entries[2].Kind, kNoteBelowLimit);
    // Row is the index of the statement in ModelStatements, which leads from a note back to its
    // model.
    const ModelStatement* m8 = circuit->ModelStatements.At(circuit->Notes.Entries[1].Row);
    ASSERT_NE(m8, nullptr);
    EXPECT_EQ(models::LimitTypeOfStatement(*m8), kModelBsim3N);
}

TEST_F(ParamLimitsTest, ReportLineNamesValueLimitAndModel) {
    dir.Write("user.san", "[DIODE]\nIS=1e-18,1e-9\n");
    models::ReadLimitsFile(models::kUserLimitsFile);
    const int is = FindModelParamIndex(kModelDiode, "IS");
    TextFile report;
    const std::string path = dir.File("report.txt");
    ASSERT_EQ(report.CreateText(path.c_str()), 0);
    const double high = 2e-9;
    const double low = 1e-20;
    models::WriteLimitReportLine(report, "D1", &high, is, kModelDiode, models::kAboveLimit);
    models::WriteLimitReportLine(report, "D2", &low, is, kModelDiode, models::kBelowLimit);
    ASSERT_EQ(report.Close(), 0);
    std::string text = twtest::ReadWholeFile(path);
    // Carriage returns are dropped so that the comparison holds whichever line ending the text
    // file writes.
    std::erase(text, '\r');
    char high9[50], low18[50], high2[50], low20[50];
    const double max = 1e-9, min = 1e-18;
    // The expected numbers come from the program's own formatter, so the test fixes the wording
    // and the place of value, limit and model but not how a number is spelled.
    FormatParamValue(high9, sizeof high9, &max);
    FormatParamValue(low18, sizeof low18, &min);
    FormatParamValue(high2, sizeof high2, &high);
    FormatParamValue(low20, sizeof low20, &low);
    EXPECT_EQ(text, std::string("\tParameter IS=") + high2 + " is too big(max=" + high9 + ") in model D1.\n" +
                        "\tParameter IS=" + low20 + " is too small(min=" + low18 + ") in model D2.\n");
}

}  // namespace
