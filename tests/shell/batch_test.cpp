// Batch runs: lines cleaned and parsed into jobs, jobs run through the
// installed analyses, and the log's lines and totals.
#include "shell/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/result.h"
#include "core/textinput.h"
#include "shell/document.h"
#include "tests/support/tempdir.h"
#include "tests/support/write_faults.h"
#include "tests/support/test_reporter.h"

namespace {

// Follows batch text through its stages: raw lines are cleaned and parsed into a BatchLine, whole
// batch files are run against a fake jobs port, and the log is read back as text. The fake opens
// any name and reports the same figures for each analysis, so log lines can be compared letter by
// letter. A run goes through Start, Run and End in that order, and the totals reach the log with
// End. Start-up values such as batchMode are shared by the whole process and are set before a run
// and put back afterwards.
TEST(BatchLines, CleaningAndSwitches) {
    struct Case {
        const char* raw;
        bool job;
        const char* name;
        bool t, a, d;
        int runMode;
        const char* rest;
    };
    // A semicolon starts a comment, tabs separate like blanks, and switches may be in either case.
    // A run mode of 8 stands unless /R gives 1 or /S gives 2. An unknown switch such as /X lands
    // in rest and the line is still a job. A bare circuit name is none, but an .ibs file is one
    // without any switch. The leading slash of /home/ann/amp.cir must not be taken for a switch.
    const Case cases[] = {
        {"rc.ckt /t /A ; both analyses", true, "rc.ckt", true, true, false, 8, ""},
        {"\trc.ckt\t/d /s\t", true, "rc.ckt", false, false, true, 2, ""},
        {"rc.ckt\t/T\t/A", true, "rc.ckt", true, true, false, 8, ""},
        {"\"my amp.cir\" /R /T /TOSPICE", true, "my amp.cir", true, false, false, 1, ""},
        {"* a comment /T", false, "", false, false, false, 8, ""},
        {":label /T", false, "", false, false, false, 8, ""},
        {"rc.ckt", false, "rc.ckt", false, false, false, 8, ""},
        {"rc.ckt /T /X", true, "rc.ckt", true, false, false, 8, "/X"},
        {"buffer.ibs", true, "buffer.ibs", false, false, false, 8, ""},
        {"/home/ann/amp.cir /T", true, "/home/ann/amp.cir", true, false, false, 8, ""},
    };
    for (const Case& c : cases) {
        BatchLine line;
        EXPECT_EQ(ParseBatchSwitches(CleanBatchLine(c.raw), false, &line), c.job) << c.raw;
        // The name is checked for lines that are no job as well: "rc.ckt" alone gives false but
        // keeps its name, which the log needs to say what was wrong.
        EXPECT_EQ(line.name, c.name) << c.raw;
        EXPECT_EQ(line.transient, c.t) << c.raw;
        EXPECT_EQ(line.ac, c.a) << c.raw;
        EXPECT_EQ(line.dc, c.d) << c.raw;
        EXPECT_EQ(line.runMode, c.runMode) << c.raw;
        EXPECT_EQ(line.rest, c.rest) << c.raw;
    }
    BatchLine line;
    EXPECT_TRUE(ParseBatchSwitches("RC.CKT", true, &line)) << "/SAVE makes any named file a job";
    for (const char* none : {"", "LABEL DONE", "goto done"})
        EXPECT_FALSE(ParseBatchSwitches(none, true, &line)) << "no file named: '" << none << "'";
    // The whole name: two circuits whose names differ late are told apart.
    struct LogNameCase {
        const char* path;
        const char* cell;
    };
    // The cell is 19 columns wide and drops the folder. A name of 18 characters still fits with
    // one blank after it; from 19 on, the name gets a line of its own and 19 blanks follow on the
    // next, so the columns after it stay aligned.
    const LogNameCase names[] = {
        {"rc.ckt", "rc.ckt             "},
        {"/tmp/rc_ladder_50.ckt", "rc_ladder_50.ckt   "},
        {"/tmp/rc_ladder_500.ckt", "rc_ladder_500.ckt  "},
        {"bsim4_ring_51.ckt", "bsim4_ring_51.ckt  "},
        {"exactly_18_ccc.ckt", "exactly_18_ccc.ckt "},
        {"/tmp/ABCDEFGHIJKLMNO.CKT", "ABCDEFGHIJKLMNO.CKT\n                   "},
        {"a_rather_long_circuit_name.ckt", "a_rather_long_circuit_name.ckt\n                   "},
    };
    for (const LogNameCase& c : names) EXPECT_EQ(BatchLogName(c.path), c.cell) << c.path;
}

// Opens a plain document for every job and reports fixed counters.
class FakeJobs : public BatchJobsPort {
public:
    // Does not look for the file, so batches can name circuits that do not exist. The new document
    // passes to the caller and has to come back through CloseJob, which deletes it.
    CDoc* OpenJob(const char* path, int) override {
        opened.push_back(path);
        return new CDoc();
    }
    void CloseJob(CDoc* document) override { delete document; }
    // The hook is called before any figures are filled in, so it sees the log as it stands while
    // this job is unfinished. The batch mode is noted at the moment of the run, which is how a
    // test can see a switch such as /S take effect.
    int RunAnalysis(CDoc*, int analysis, BatchRunFigures* figures) override {
        if (whileRunning) whileRunning();
        runs.push_back(analysis);
        modes.push_back(Startup().batchMode);
        figures->analogNodes = 3;
        figures->iterations = 120;
        figures->rejected = 2;
        figures->solutions = 60;
        figures->runSeconds = 0.25;
        return 0;
    }
    void PrintCircuit(CDoc*) override {}
    void PrintAnalysis(CDoc*) override {}
    void CloseAnalysis(CDoc*) override {}
    int SaveDocument(CDoc*) override {
        ++saves;
        return saveResult;
    }
    int TranslateIbis(const char*) override { return 0; }
    // The first escapeAfter polls give false and all later ones true: with 5, the sixth poll is
    // the first to report Esc.
    bool EscapePressed() override { return ++polls > escapeAfter; }

    int saves = 0;
    int saveResult = 0;

    std::function<void()> whileRunning;
    int polls = 0;
    // Large enough that Esc is not reported unless a test lowers it.
    int escapeAfter = 1 << 30;
    std::vector<std::string> opened;
    std::vector<int> runs, modes;
};

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = InstallBatchJobs(&jobs_); }
    // jobs_ is destroyed after this, so the port installed before must be back in place first. A
    // saveAfterBatch left on would turn bare circuit names in later tests into jobs.
    void TearDown() override {
        InstallBatchJobs(previous_);
        Startup().batchMode = 0;
        Startup().saveAfterBatch = false;
    }
    std::string Run(const std::string& batchText) {
        const std::string path = dir_.Path() + "/jobs.bat";
        // Written in binary so that the line ends under test stay as given. The temporary stream
        // closes at the end of the statement, so the file is complete before Start reads it.
        std::ofstream(path, std::ios::binary) << batchText;
        Startup().batchMode = 8;
        BatchRun run;
        EXPECT_EQ(run.Start(path.c_str(), nullptr), 0);
        EXPECT_EQ(run.Run(), 0);
        // The log is read after End, because the totals are missing until then.
        run.End();
        std::ifstream in(run.LogPath(), std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        return log.str();
    }

    twtest::TempDir dir_{"batch"};
    FakeJobs jobs_;
    BatchJobsPort* previous_ = nullptr;
    std::vector<int> shown_;
    // Declared after shown_, so the reporter is gone before the list it writes to.
    ScopedTestReporter reporter_{[this](const MessageRequest& request) {
        shown_.push_back(request.code());
        return 0;
    }};
};

TEST_F(BatchRunTest, JobsRunInOrderAndTheLogCountsThem) {
    // Each line takes another path: other.ckt has no switch and is logged but not opened, bad.ckt
    // is opened but its /X stops it before any run, and the goto passes over skipped.ckt. Goto and
    // Label are given in mixed case on purpose to match all the same.
    const std::string log =
        Run("rc.ckt /T /A ; both\n"
            "* nothing here\n"
            "other.ckt\n"
            "bad.ckt /T /X\n"
            "goto END\n"
            "skipped.ckt /T\n"
            "Label END\n"
            "longbasename123.ckt /D /S\n");
    EXPECT_EQ(jobs_.opened, (std::vector<std::string>{"rc.ckt", "bad.ckt", "longbasename123.ckt"}));
    EXPECT_EQ(jobs_.runs, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(jobs_.modes, (std::vector<int>{8, 8, 2}));  // /S holds for its line's runs only
    // Messages of a batch go into its log, never into a box.
    EXPECT_TRUE(shown_.empty());
    EXPECT_NE(log.find("Error in command line '/X'."), std::string::npos) << log;
    EXPECT_NE(log.find("Circuit               Analog       Total   Rejected      Total        Run\n"),
              std::string::npos);
    // The fake's figures in the log's columns: 3 nodes, 120 iterations, 2 rejected, 60 solutions
    // and 0.25 seconds shown with three decimals.
    EXPECT_NE(log.find("rc.ckt             /T      3         120          2         60      0.250\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("rc.ckt             /A"), std::string::npos);
    // This name has exactly 19 characters, one more than fits beside the switch, so its figures
    // start on the next line.
    EXPECT_NE(log.find("\nlongbasename123.ckt\n                   /D      3         120"), std::string::npos) << log;
    EXPECT_NE(log.find("other.ckt          Did not specify what to run.\n"), std::string::npos);
    EXPECT_EQ(log.find("skipped"), std::string::npos);
    EXPECT_EQ(log.find("goto"), std::string::npos);
    EXPECT_NE(log.find("Total run time     1 sec\n"), std::string::npos) << log;
    // bad.ckt counts as a circuit because it was opened, but adds no simulation; the three
    // simulations are /T and /A of rc.ckt and /D of the last line.
    EXPECT_NE(log.find("Total Circuits 3\nTotal Simulations 3\n"), std::string::npos) << log;
}

// The log is replaced whole after each job (never a part of it), keeps its
// mode, and a log that cannot be written is said, naming it, with the old one
// kept and nothing left beside it.
TEST_F(BatchRunTest, TheLogIsReplacedWholeAfterEachJob) {
    const std::string batch = dir_.Path() + "/jobs.bat", logPath = dir_.Path() + "/jobs.DOC";
    std::ofstream(batch, std::ios::binary) << "rc.ckt /T\n";
    auto read = [&] {
        std::ifstream in(logPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::ofstream(logPath, std::ios::binary) << "old log\n";
    ASSERT_EQ(chmod(logPath.c_str(), 0640), 0);
    Startup().batchMode = 8;
    // The order matters: the first pass writes a good log, and the second has to leave that very
    // log untouched.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full disk" : "written");
        const std::string before = read();
        std::optional<twtest::FailingWrites> faults;
        // Makes writes to the log fail until the end of this pass, so Start, Run and End all meet
        // the full disk. The old log is read before this.
        if (full) faults.emplace("/jobs.DOC", kResultNoSpace);
        BatchRun run;
        ASSERT_EQ(run.Start(batch.c_str(), nullptr), 0);
        // Run gives 0 even when the log cannot be written, as the job itself went well; the write
        // error comes out of End.
        EXPECT_EQ(run.Run(), 0);
        if (full) {
            EXPECT_EQ(read(), before) << "the old log stays when the new one cannot be written";
        } else {
            EXPECT_NE(read().find("rc.ckt             /T"), std::string::npos) << read();
            EXPECT_EQ(read().find("Total Simulations"), std::string::npos) << read();
        }
        // With its log gone, a batch tells the standard error stream.
        testing::internal::CaptureStderr();
        EXPECT_EQ(run.End(), full ? kResultWriteError : 0);
        const std::string said = testing::internal::GetCapturedStderr();
        if (full) {
            EXPECT_EQ(read(), before);
            EXPECT_NE(said.find("Error in writing file " + logPath + "."), std::string::npos) << said;
        } else {
            EXPECT_NE(read().find("Total Simulations 1\n"), std::string::npos) << read();
        }
        struct stat info {};
        ASSERT_EQ(stat(logPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        FileFinder finder;
        // First gives an empty string when nothing matches, so this says that no temporary file
        // was left, after the failed write as well as the good one.
        EXPECT_STREQ(finder.First((dir_.Path() + "/*~tw*").c_str()), "");
    }
}

TEST_F(BatchRunTest, ARelativeNameFoundOnlyBesideTheBatchFileMeansThatFile) {
    std::ofstream(dir_.Path() + "/beside.ckt") << "deck\n";
    // The first name exists beside the batch file and is opened with its full path; the second is
    // found nowhere and is handed on unchanged.
    Run("beside.ckt /T\nnowhere.ckt /T\n");
    ASSERT_EQ(jobs_.opened.size(), 2u);
    EXPECT_EQ(jobs_.opened[0], dir_.Path() + "/beside.ckt");
    EXPECT_EQ(jobs_.opened[1], "nowhere.ckt");  // left to the search paths and the opener's own error
}

// /SAVE that did not save fails the job: the log says so and the batch's
// status counts it, so that a script never takes the old file for the new.
TEST_F(BatchRunTest, ASaveThatFailsFailsItsJob) {
    Startup().saveAfterBatch = true;
    // The same batch with a save that works and one that fails, so that each check below is seen
    // both ways.
    for (const int result : {0, int{kResultNotBuilt}}) {
        SCOPED_TRACE(result);
        jobs_.saves = 0;
        jobs_.saveResult = result;
        const std::string path = dir_.Path() + "/save.bat";
        std::ofstream(path, std::ios::binary) << "rc.ckt /T\n";
        Startup().batchMode = 8;
        BatchRun run;
        ASSERT_EQ(run.Start(path.c_str(), nullptr), 0);
        run.Run();
        run.End();
        std::ifstream in(run.LogPath(), std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_EQ(jobs_.saves, 1);
        EXPECT_EQ(run.Failures(), result ? 1 : 0);
        EXPECT_EQ(log.str().find("rc.ckt             Not saved.") != std::string::npos, result != 0) << log.str();
        // The analysis had already run when the save failed, so it is counted in either case.
        EXPECT_EQ(log.str().find("Total Simulations 1") != std::string::npos, true) << log.str();
    }
}

TEST_F(BatchRunTest, AMissingLabelEndsTheBatch) {
    // The job after the GOTO must not run: a missing label does not let the batch fall through to
    // the next line. The totals are still written.
    const std::string log = Run("GOTO NOWHERE\nrc.ckt /T\n");
    EXPECT_TRUE(jobs_.runs.empty());
    EXPECT_NE(log.find("Can't Find LABEL NOWHERE"), std::string::npos) << log;
    EXPECT_NE(log.find("Total Circuits 0\n"), std::string::npos);
}

TEST_F(BatchRunTest, EscEndsALoopOfGotos) {
    jobs_.escapeAfter = 5;
    // Each round runs a job, so the check for loops without jobs does not step in and Esc alone
    // ends the batch.
    const std::string log = Run("LABEL A\nrc.ckt /T\nGOTO A\n");
    EXPECT_GT(jobs_.polls, 5);
    EXPECT_FALSE(jobs_.runs.empty());
    EXPECT_EQ(log.find("without running a job"), std::string::npos) << log;
}

// A GOTO that comes back to a LABEL with no job run since its last jump there
// would go round for ever: the batch ends with a failure naming the GOTO's
// label and line.
TEST_F(BatchRunTest, AGotoLoopThatRunsNoJobEndsTheBatch) {
    struct Case {
        const char* batch;
        const char* said;
    } cases[] = {
        {"LABEL A\nGOTO A\n", "GOTO A on line 2 loops back to its LABEL without running a job."},
        {"* comment\nLABEL A\nother.ckt\n\nGOTO A\n", "GOTO A on line 5 loops"},
        {"LABEL A\nGOTO B\nLABEL B\nGOTO A\n", "GOTO B on line 2 loops"},
        {"rc.ckt /T\nLABEL A\nGOTO A\n", "GOTO A on line 3 loops"},
    };
    // Without the bound, Esc after many polls ends the test's batch instead.
    jobs_.escapeAfter = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        jobs_.polls = 0;
        jobs_.runs.clear();
        const std::string path = dir_.Path() + "/loop.bat";
        std::ofstream(path, std::ios::binary) << c.batch;
        Startup().batchMode = 8;
        BatchRun run;
        ASSERT_EQ(run.Start(path.c_str(), nullptr), 0);
        run.Run();
        EXPECT_EQ(run.Failures(), 1);
        // Far below the 1000 polls Esc would need, so the batch must have ended by itself.
        EXPECT_LT(jobs_.polls, 10);
        run.End();
        std::ifstream in(run.LogPath(), std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
        EXPECT_EQ(log.str().find("Total Simulations " + std::to_string(jobs_.runs.size()) + "\n") !=
                      std::string::npos,
                  true)
            << log.str();
    }
}

// While a job runs, the log on disk holds the lines of the jobs that ended
// before it: a batch stopped or killed keeps them.
TEST_F(BatchRunTest, TheLogOnDiskHoldsEveryJobThatEnded) {
    const std::string logPath = dir_.Path() + "/jobs.DOC";
    std::vector<std::string> seen;
    // Reads the log from inside each analysis. The locals are captured by reference, which holds
    // because the hook is called during the Run below.
    jobs_.whileRunning = [&] {
        std::ifstream in(logPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        seen.push_back(text.str());
    };
    Run("first.ckt /T\nsecond.ckt /A\nthird.ckt /D\n");
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(seen[i].find("Circuit               Analog"), std::string::npos) << seen[i];
        // Snapshot i is taken while job i runs, so it holds the lines of the jobs before it: none
        // at 0, first.ckt at 1, and second.ckt too at 2. The third job shows in no snapshot.
        EXPECT_EQ(seen[i].find("first.ckt          /T") != std::string::npos, i >= 1) << seen[i];
        EXPECT_EQ(seen[i].find("second.ckt         /A") != std::string::npos, i >= 2) << seen[i];
        EXPECT_EQ(seen[i].find("third.ckt"), std::string::npos) << seen[i];
        EXPECT_EQ(seen[i].find("Total Circuits"), std::string::npos) << seen[i];
    }
    FileFinder finder;
    EXPECT_STREQ(finder.First((dir_.Path() + "/*~tw*").c_str()), "");
}


// A batch file is text with any line ends; one that is not text, or not a
// file, starts no job and says why.
TEST_F(BatchRunTest, BatchFilesReadEveryLineEndAndNonTextsStartNothing) {
    // One text with a lone CR, a CR LF pair and a last line without any end; each must still give
    // its own job.
    Run("rc.ckt /T\rother.ckt /A\r\nlast.ckt /D");
    EXPECT_EQ(jobs_.opened, (std::vector<std::string>{"rc.ckt", "other.ckt", "last.ckt"}));
    EXPECT_EQ(jobs_.runs, (std::vector<int>{0, 1, 2}));

    jobs_.opened.clear();
    const std::string binary = dir_.Path() + "/binary.bat";
    // The length is given because the text holds a zero byte, where a plain C string would stop:
    // ten characters up to the line end, then two more bytes.
    std::ofstream(binary, std::ios::binary) << std::string("rc.ckt /T\n\0\x01", 12);
    const std::string folder = dir_.Path() + "/folder.bat";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::pair<std::string, int> cases[] = {{binary, kResultNotText}, {folder, kResultIsFolder}};
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        BatchRun run;
        EXPECT_EQ(run.Start(path.c_str(), nullptr), expected);
        // Run and End are called even though Start failed: they must open nothing, not even the
        // valid first line of the binary file.
        run.Run();
        run.End();
        EXPECT_TRUE(jobs_.opened.empty());
    }
}

}  // namespace
