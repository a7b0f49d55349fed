/*
 * Checks where messages go once the analysis logs are installed: the numeric output, the batch
 * log, the sensitivity report or the parameter check report. A test opens its destinations, sends
 * a record through RouteMessage or calls a writer directly, then reads the files back from a
 * temporary directory. Destinations and switches are shared by the whole process, so they must be
 * put back before the next test. The last test loads a settings file instead and looks at the
 * global settings it fills.
 */
#include "analysis/logs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/globalsettings.h"
#include "analysis/numout.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/result.h"
#include "core/settings.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "expr/runstate.h"
#include "shell/batchlog.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"
#include "tests/support/write_faults.h"

namespace {

class MessageLogRouting : public ::testing::Test {
protected:
    void SetUp() override { InstallAnalysisLogs(); }
    // Runs even after a failed assertion has ended a test early, so an open log or the transient
    // switch does not leak into the next one.
    void TearDown() override {
        AnalysisLogs().CloseSensitivityLog();
        AnalysisLogs().CloseParameterCheckReport();
        SetRoutedNumericOutput(nullptr);
        Reporting().transientReport = false;
    }
    // A message record as the reporter hands it to its destinations.
    static MessageRecord Record(const char* caption, const char* text) {
        MessageRecord record;
        InitMessageRecord(record);
        // strncpy writes no terminator when the text fills its count, so the last byte is left as
        // InitMessageRecord set it.
        std::strncpy(record.caption, caption, sizeof record.caption - 1);
        std::strncpy(record.text, text, sizeof record.text - 1);
        return record;
    }
    twtest::TempDir dir_{"tw_logs"};
};

TEST_F(MessageLogRouting, ATransientReportLandsInTheNumericOutputInsteadOfABox) {
    AnalysisKindSettings settings;
    NumericOutput out;
    out.SetPath(dir_.File("amp.TNO"));
    out.settings = &settings;
    // Begin and Close leave the file made but closed, so the message below has to be appended to a
    // closed output.
    ASSERT_EQ(out.Begin(true), 0);
    out.Close();
    SetRoutedNumericOutput(&out);
    Reporting().transientReport = true;
    MessageRecord record = Record("Warning:", "Time step too small at 1.5u");
    EXPECT_EQ(RouteMessage(record), 0);
    const std::string text = twtest::ReadWholeFile(dir_.File("amp.TNO"));
    EXPECT_NE(text.find("Warning: Time step too small at 1.5u\r\n"), std::string::npos) << text;

    // With no analysis output the message has nowhere to go.
    SetRoutedNumericOutput(nullptr);
    EXPECT_FALSE(ReportLogs().WriteNumericOutputMessage(nullptr, "Warning:", "lost"));

    // A batch run logs it with the analysis it came from.
    FILE* log = std::fopen(dir_.File("batch.log").c_str(), "wb");
    ASSERT_NE(log, nullptr);
    // The log is only lent here: it is taken back before fclose, and fclose flushes the text
    // before the file is read.
    SetBatchLog(log);
    Startup().batchMode = 1;
    SetAnalysisKind(1);
    // The same call without an output failed above; in batch mode it succeeds because the log
    // takes the message.
    EXPECT_TRUE(ReportLogs().WriteNumericOutputMessage(nullptr, "Warning:", "Gmin stepping"));
    SetAnalysisKind(-1);
    Startup().batchMode = 0;
    SetBatchLog(nullptr);
    std::fclose(log);
    const std::string logged = twtest::ReadWholeFile(dir_.File("batch.log"));
    EXPECT_NE(logged.find("Gmin stepping"), std::string::npos) << logged;
    EXPECT_NE(logged.find("\tAC analysis\r\n"), std::string::npos) << logged;
}

TEST_F(MessageLogRouting, SensitivityAndParameterCheckLogsTakeTheirLines) {
    // The last calculation's report stays whole until this one's is complete.
    dir_.Write("amp.sen", "old report\r\n");
    ASSERT_EQ(AnalysisLogs().OpenSensitivityLog(dir_.File("amp.sen")), 0);
    ASSERT_EQ(AnalysisLogs().OpenParameterCheckReport(dir_.File("check.txt")), 0);
    CDoc circuit;
    // The R1.Value prefix depends on a current circuit: the first record gets it, and the second,
    // sent after the pointer is cleared, does not.
    CurrentRunContext().circuitDocument = &circuit;
    AnalysisLogs().SetSensitivityInput("R1", "Value");
    // The sensitivity log leaves out the File: line and the final line end, while the check report
    // keeps all three lines.
    MessageRecord record = Record("Error", "Singular matrix\nFile: amp.cir\nat node 3\n");
    RouteMessage(record);
    CurrentRunContext().circuitDocument = nullptr;
    MessageRecord plain = Record("Warning", "no circuit");
    RouteMessage(plain);
    EXPECT_EQ(twtest::ReadWholeFile(dir_.File("amp.sen")), "old report\r\n");
    AnalysisLogs().CloseSensitivityLog();
    AnalysisLogs().CloseParameterCheckReport();
    EXPECT_FALSE(ReportLogs().SensitivityLogOpen());
    EXPECT_EQ(twtest::ReadWholeFile(dir_.File("amp.sen")),
              "R1.Value: Error, Singular matrix\r\nat node 3\r\nWarning, no circuit\r\n");
    // The check report takes each line of the text tab-indented.
    EXPECT_EQ(twtest::ReadWholeFile(dir_.File("check.txt")),
              "\tSingular matrix\r\n\tFile: amp.cir\r\n\tat node 3\r\n\tno circuit\r\n");
    // Only later lines are dropped for starting with File:, so the opening one survives although
    // it starts the same way.
    EXPECT_EQ(SensitivityLogText("File: first line stays\nx\nFile: y\n"), "File: first line stays\nx");

    // A report that cannot be written fails its close, naming it; the old one stays.
    const std::string report = twtest::ReadWholeFile(dir_.File("amp.sen"));
    {
        // The fault lasts for this block only. Opening still succeeds under it; the failure shows
        // at the close, as a write error rather than the injected no-space result.
        twtest::FailingWrites full("/amp.sen", kResultNoSpace);
        ASSERT_EQ(AnalysisLogs().OpenSensitivityLog(dir_.File("amp.sen")), 0);
        AnalysisLogs().WriteSensitivityLogLine("Warning", "no circuit");
        EXPECT_EQ(AnalysisLogs().CloseSensitivityLog(), kResultWriteError);
        EXPECT_EQ(std::string(PendingText()), dir_.File("amp.sen"));
    }
    EXPECT_EQ(twtest::ReadWholeFile(dir_.File("amp.sen")), report);
}

TEST(FlatLayoutRecords, TheOldSettingsFileGivesTheOptionsFormatsAndTitleBlock) {
    InstallAnalysisLogs();
    twtest::TempDir dir("tw_flat");
    // Values are found by their position, with a count ahead of each list: 3 precedes three option
    // values and 5 precedes five title fields. A line added or removed shifts everything after it.
    const std::string path = dir.Write("tarn.dat",
                                       "5.30\r\n/d/\r\n"
                                       "3\r\n1.5e-12\r\n1e-6\r\n7\r\n"  // ABSTOL, CHGTOL, DEFAD
                                       "4E\r\n6\r\n250\r\n"             // tag and voltage formats, renumbering
                                       "0\r\n8197\r\n"                  // no fonts, switches
                                       "5\r\nA\r\nB\r\n\r\nD\r\nE\r\n"  // title block
                                       "0\r\n1\r\n0\r\n");
    char* saved = nullptr;
    // Keeps a copy, because the next call replaces the string that settingsPath holds.
    SetString(&saved, Startup().settingsPath ? Startup().settingsPath : "");
    SetString(&Startup().settingsPath, path.c_str());
    const int rc = LoadSettings();
    // The path is put back before the result is asserted, since a failed ASSERT leaves the test at
    // once.
    SetString(&Startup().settingsPath, saved);
    FreeString(&saved);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(GlobalSettingTexts().texts[0], "1.5e-12");
    EXPECT_EQ(GlobalSettingTexts().texts[2], "7");
    EXPECT_STREQ(Prefs().tagFormat.text, "4E");
    EXPECT_EQ(Prefs().nodeVoltageFormat.digits, 6);
    EXPECT_EQ(Prefs().nodeRecalc, 250);
    EXPECT_STREQ(DefaultTitleBlock().fields[1], "B");
    // The blank line counts as field 2, so A, B, blank, D, E puts E at index 4.
    EXPECT_STREQ(DefaultTitleBlock().fields[4], "E");
    // The loaded values sit in process-wide settings and would otherwise carry over into later
    // tests.
    ResetOptionTexts(true);
    ApplyGlobalSettings(true);
    InstallFlatLayoutRecords(nullptr);
}

}  // namespace
