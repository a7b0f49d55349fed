// Parameter limits where a run and the library check meet them: the numeric
// output's warning lines and the report of every library model.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analysis/librarycheck.h"
#include "analysis/logs.h"
#include "analysis/numout.h"
#include "analysis/start.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "models/binlib.h"
#include "models/modelstmt.h"
#include "models/paramlimits.h"
#include "shell/document.h"
#include "tests/support/tempdir.h"

namespace {

// Formats a value with the formatter under FormatParamValue instead of a literal, so expected
// lines with numbers such as 1e-18 do not depend on how that formatter spells an exponent.
std::string Formatted(double value) {
    char text[50];
    return FormatParamValue(text, sizeof text, &value);
}

// Points the program, home and library directories at one temporary directory, so the limits file
// and the libraries a test writes there are the ones found. These paths, the limit tables and the
// run state are global. TearDown therefore has to put them back, or the next test would look in a
// directory that is gone.
class ParamLimitsRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        savedLibrary_ = GetPathSetting(kPathLibrary);
        savedProgram_ = ProgramDirectory();
        SetProgramDirectory(dir_.c_str());
        SetHomeDirectory(dir_.c_str());
        SetPathSetting(kPathLibrary, dir_.c_str());
        // The limit tables are set up first, then the file's entries are read into them. TearDown
        // frees them again.
        ASSERT_EQ(models::InitModelLimits(), 0);
        // Each entry is a minimum and a maximum. "BF=,500" leaves the minimum empty, so only
        // values above 500 are reported. "IS=1e-18,none" has no maximum, so only values below
        // 1e-18 are.
        dir_.Write("user.san", "[NPN]\nBF=,500\n\n[DIODE]\nIS=1e-18,none\n");
        models::ReadLimitsFile(models::kUserLimitsFile);
    }
    void TearDown() override {
        models::FreeModelLimits();
        // A failed ASSERT in the numeric output test can leave the kind at 0, so it is reset here
        // as well.
        CurrentRunState().solver.AnalysisKind = -1;
        SetPathSetting(kPathLibrary, savedLibrary_.c_str());
        SetHomeDirectory(nullptr);
        SetProgramDirectory(savedProgram_.c_str());
        ClearRunContext();
    }
    // The library check's report, its line ends as a file on disk has them removed.
    std::string CheckReport() {
        // The checks in this helper are EXPECT because a fatal assertion can only stand in a
        // function returning void. The report has to be closed before it is read, or the text
        // could be incomplete.
        const std::string path = dir_.File("Sanity.doc");
        EXPECT_EQ(analysis::RunLibraryCheck(path.c_str()), 0);
        EXPECT_EQ(AnalysisLogs().CloseParameterCheckReport(), 0);
        std::string text = twtest::ReadWholeFile(path);
        std::erase(text, '\r');
        return text;
    }

    twtest::TempDir dir_{"tw_limits_run"};
    std::string savedLibrary_;
    std::string savedProgram_;
};

// The deck itself holds no model. The three statements are parsed straight into the document's
// models, and the warnings are then written from there, so no analysis has to run.
TEST_F(ParamLimitsRun, NumericOutputNamesValueLimitAndModel) {
    auto document = MakeSpiceTextDocument(dir_.File("amp.ckt").c_str(), "deck\nR1 1 0 1k\n.END\n");
    CircuitModels* models = GetCircuitModels(document.get());
    ASSERT_NE(models, nullptr);
    const StatementSource source{kSourceTextLine, 1, 0, 0};
    // The models are parsed and resolved with kind 0 set, as in a transient run, and the kind goes
    // back to -1 before the output is written.
    CurrentRunState().solver.AnalysisKind = 0;
    for (const char* text : {".MODEL QX NPN (BF=1000)", ".MODEL QOK NPN (BF=500)", ".MODEL DX D (IS=1e-19)"}) {
        ASSERT_EQ(ParseModelStatement(models, text, source, 0, ""), 0) << text;
        // The statement just parsed is the last in the list, so Count - 1 resolves exactly that
        // one.
        ASSERT_NE(ResolveAko(models, -1, models->ModelStatements.Count - 1, false, false), nullptr) << text;
    }
    CurrentRunState().solver.AnalysisKind = -1;

    AnalysisKindSettings settings;
    NumericOutput out;
    out.SetPath(dir_.File("amp.TNO"));
    out.settings = &settings;
    ASSERT_EQ(out.Begin(true), 0);
    EXPECT_TRUE(WriteCompileWarnings(out, document.get()));
    out.Close();
    std::string text = twtest::ReadWholeFile(dir_.File("amp.TNO"));
    std::erase(text, '\r');
    EXPECT_NE(text.find("Warning parameter BF=1000 is too big(max=500) in model QX.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning parameter IS=1e-19 is too small(min=" + Formatted(1e-18) + ") in model DX.\n"),
              std::string::npos)
        << text;
    // BF=500 equals the maximum and gives no warning, so the limit itself is still allowed.
    EXPECT_EQ(text.find("QOK"), std::string::npos) << text;
    ClearCompileArrays(document.get(), 0x3ff);
}

// The report is compared as a whole, so the order of files, the order of models within a file and
// the absence of extra lines all count.
TEST_F(ParamLimitsRun, LibraryCheckReportsEveryLibraryFileOnce) {
    // The master library holds no models, only references to one text and one binary library. Its
    // own heading is therefore expected with nothing below it.
    dir_.Write("NOM.LIB", "* master\n.LIB \"MINE.LIB\"\n.LIB \"MINE.LBR\"\n");
    // QFINE lies within its limits and must not appear. QINNER exceeds the maximum with 2000 but
    // is defined inside a subcircuit, and the expected report has no line for it.
    dir_.Write("MINE.LIB",
               "* models of mine\n"
               ".MODEL QHIGH NPN (BF=1000)\n"
               ".MODEL QFINE NPN (BF=100)\n"
               ".SUBCKT AMP 1 2\n"
               ".MODEL QINNER NPN (BF=2000)\n"
               "Q1 1 2 0 QINNER\n"
               ".ENDS\n"
               ".MODEL DLOW D (IS=1e-20 N=1)\n");
    {
        // The block ends the library object's life before the check, which then has only the saved
        // file to read. The model left without a name is there to provoke the missing name line.
        ModelLibrary library;
        LibraryModel* unnamed = library.AddNewModel(kModelNpn);
        ASSERT_NE(unnamed, nullptr);
        LibraryModel* named = library.AddNewModel(kModelNpn);
        ASSERT_NE(named, nullptr);
        std::snprintf(named->Name, sizeof named->Name, "QBIN");
        named->Values[FindModelParamIndex(kModelNpn, "BF")] = 750;
        ASSERT_EQ(SaveModelLibrary(library, dir_.File("MINE.LBR").c_str()), 0);
    }
    const std::string report = CheckReport();
    const std::string expected = "File:" + dir_.File("NOM.LIB") + "\n" + "File:" + dir_.File("MINE.LIB") + "\n" +
                                 "\tParameter BF=" + Formatted(1000) + " is too big(max=500) in model QHIGH.\n" +
                                 "\tParameter IS=" + Formatted(1e-20) + " is too small(min=" + Formatted(1e-18) +
                                 ") in model DLOW.\n"
                                 "File:" +
                                 dir_.File("MINE.LBR") + "\n" +
                                 "\tMissing model name for NPN\n"
                                 "\tParameter BF=750 is too big(max=500) in model QBIN.\n";
    EXPECT_EQ(report, expected);
    // Nothing of the check stays behind: a second run reads the same.
    EXPECT_EQ(CheckReport(), expected);
    // The run context must not go on pointing at a circuit the check worked with.
    EXPECT_EQ(CurrentRunContext().circuitDocument, nullptr);
}

// Calls the check for one file directly, with a report the test opened itself. GONE.LIB is never
// written, so the open fails. The failure shows up as a line under the file's heading, and the
// report can still be closed normally.
TEST_F(ParamLimitsRun, UnreadableLibraryFileIsNamedInTheReport) {
    TextFile report;
    const std::string path = dir_.File("one.doc");
    ASSERT_EQ(report.CreateText(path.c_str()), 0);
    auto document = MakeSpiceTextDocument(dir_.File("check.ckt").c_str(), "check\n.END\n");
    const std::string missing = dir_.File("GONE.LIB");
    analysis::CheckModelLibraries(document.get(), missing.c_str(), report);
    ASSERT_EQ(report.Close(), 0);
    std::string text = twtest::ReadWholeFile(path);
    std::erase(text, '\r');
    EXPECT_EQ(text, "File:" + missing + "\n\tError opening file " + missing + "\n");
}

}  // namespace
