// Tests of the command line: switches of both forms, tokens, fatal errors and
// the order of the start-up sequence where it matters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

struct CmdLineCalls {
    std::vector<std::string> opened;
    std::vector<int> reportedCodes;
    std::vector<std::string> reportedTexts;
    int windowClosed = 0;
    int componentResult = 0;
    int shapeResult = 0;
    std::string footer;
    std::vector<std::string> ranSteps;
};

// The document layer and the main window as start-up sees them.
class CmdLineDesktop final : public DocumentOpenerPort, public MainWindowPort {
public:
    explicit CmdLineDesktop(CmdLineCalls& calls) : calls_(calls) {}
    int ResolveDocumentExtension(char*, size_t, int, int) override { return -1; }
    // Copies the path, so the log stays valid after the caller's buffer is gone; the kind is
    // ignored and 0 lets start-up go on.
    int OpenFileOfKind(const char* path, int) override {
        calls_.opened.push_back(path);
        return 0;
    }
    void CloseMainWindow() override { ++calls_.windowClosed; }

private:
    CmdLineCalls& calls_;
};

class CmdLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        // A copy, taken before Clear below empties the process-wide registry; TearDown assigns it
        // back so later tests find the steps registered earlier.
        savedSteps_ = StartupSteps();
        Restart();
        InitRecentLists();

        reporter_.emplace([this](const MessageRequest& request) {
            calls_.reportedCodes.push_back(request.code());
            calls_.reportedTexts.push_back(ScopedTestReporter::TextArg(request));
            return static_cast<int>(kResultShown);
        });
        InstallDocumentOpener(&desktop_);
        InstallMainWindow(&desktop_);
        StartupRegistry& steps = StartupSteps();
        steps.Clear();
        // The steps read calls_ when they run, not when they are added, so a test can still choose
        // a failure code after SetUp. The two library steps differ in their failure policy: this
        // one is reported and start-up goes on, the next one ends it.
        steps.Add(
            StartupPhase::kLibraries, "shape libraries", [this] { return calls_.shapeResult; },
            StartupFailure::kReport);
        steps.Add(
            StartupPhase::kLibraries, "component libraries", [this] { return calls_.componentResult; },
            StartupFailure::kFatal);
        steps.Add(StartupPhase::kDefaults, "print header and footer", [this] {
            calls_.footer = kDefaultPrintFooter;
            return 0;
        });
    }
    void TearDown() override {
        ResetStartupState();
        SetHomeDirectory(nullptr);
        FreeRecentLists();
        ClearPathGroups();
        // Relies on the path kinds being consecutive numbers from kPathData to kPathPicture.
        for (int kind = kPathData; kind <= kPathPicture; ++kind) SetPathSetting(kind, "");
        reporter_.reset();
        StartupSteps() = savedSteps_;
        // The installed pointers refer to a member of this fixture, so they are cleared before it
        // is destroyed.
        InstallDocumentOpener(nullptr);
        InstallMainWindow(nullptr);
    }

    // A fresh process state whose home (where tarn.dat lives) is the test folder.
    void Restart() {
        // Leaves calls_ alone: a test that runs several lines clears its own record as well.
        ResetStartupState();
        SetHomeDirectory(dir_.c_str());
    }

    twtest::TempDir dir_{"tw_cmdline"};
    // Declared before desktop_, which binds a reference to it. Tests empty it by assignment, which
    // keeps that reference and the lambdas' view of it valid.
    CmdLineCalls calls_;
    CmdLineDesktop desktop_{calls_};
    std::optional<ScopedTestReporter> reporter_;
    StartupRegistry savedSteps_;
};

// /P asks for both printouts, /PC for the circuit and /PA for the analysis. /S gives mode 2 and /R
// mode 1; without either the mode is 8, so "/SAVE /P" stays at 8 because /SAVE is not read as /S.
TEST_F(CmdLineTest, BatchFormSetsModeFlagsAndFileAndOpensNothing) {
    struct Case {
        const char* line;
        int mode;
        bool save, printCircuit, printAnalysis;
    };
    const Case cases[] = {
        {"@batch.txt /SAVE /P", 8, true, true, true}, {"@batch.txt /save /pc", 8, true, true, false},
        {"@batch.txt /PA /S", 2, false, false, true}, {"@batch.txt /R", 1, false, false, false},
        {"  @batch.txt  ", 8, false, false, false},
    };
    for (const Case& c : cases) {
        Restart();
        calls_.opened.clear();
        ASSERT_EQ(ProcessCommandLine(c.line), kStartupContinue) << c.line;
        const StartupState& state = Startup();
        EXPECT_EQ(state.batchMode, c.mode) << c.line;
        EXPECT_EQ(state.saveAfterBatch, c.save) << c.line;
        EXPECT_EQ(state.printCircuit, c.printCircuit) << c.line;
        EXPECT_EQ(state.printAnalysis, c.printAnalysis) << c.line;
        EXPECT_EQ(state.requestedAnalysis, -1) << c.line;
        // Must be an ASSERT: building a std::string from a null pointer below would be undefined.
        ASSERT_NE(state.batchFile, nullptr) << c.line;
        // A bare batch file name is the current directory's, where it was typed.
        char here[kPathSize];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        EXPECT_EQ(std::string(state.batchFile), std::string(here) + "/batch.txt") << c.line;
        EXPECT_TRUE(calls_.opened.empty()) << c.line;
        EXPECT_EQ(std::string(state.settingsPath), dir_.File("tarn.dat"));
    }
    // An absolute name is kept as given, with no current directory put before it.
    Restart();
    ASSERT_EQ(ProcessCommandLine("@/srv/jobs/night.txt"), kStartupContinue);
    EXPECT_STREQ(Startup().batchFile, "/srv/jobs/night.txt");
}

// A relative batch name is found where the user stands, not beside the
// program; a name with folders is taken from there as well.
TEST_F(CmdLineTest, ARelativeBatchNameIsTheCurrentDirectorys) {
    // The current directory belongs to the whole process and is restored at the end. The checks in
    // the loop are EXPECTs so that a mismatch there still reaches that restore.
    char saved[kPathSize];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    dir_.Write("jobs.bat", "amp.ckt /T\n");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // The path is rewritten in place, so each spelling gets a fresh buffer; "./" and outer blanks
    // vanish and all three give the same full path.
    for (const char* name : {"jobs.bat", "./jobs.bat", " jobs.bat "}) {
        char path[kPathSize];
        CopyTextBounded(path, name, sizeof path);
        EXPECT_EQ(MakeBatchFilePath(path), 0) << name;
        EXPECT_EQ(std::string(path), dir_.File("jobs.bat")) << name;
    }
    char empty[kPathSize] = "";
    EXPECT_EQ(MakeBatchFilePath(empty), kResultNoSuchFile);
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(CmdLineTest, InteractiveFormOpensFilesAndRequestsTheAnalysis) {
    struct Case {
        const char* line;
        // -1 means no analysis asked for, 0 is /T, 1 is /A and 2 is /D.
        int analysis;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"amp.cir /A", 1, {"amp.cir"}},
        {"/t amp.cir", 0, {"amp.cir"}},
        {"\"my amp.cir\" /D", 2, {"my amp.cir"}},
        {"/D /A /T a.cir", 2, {"a.cir"}},  // the last of /T, /A, /D wins
        {"/home/ann/Amp.CIR \"/home/ann/two words.txt\" b.cir",
         -1,
         {"/home/ann/Amp.CIR", "/home/ann/two words.txt", "b.cir"}},
        {"", -1, {}},
        // Names at the top of the file system are files, not unknown switches.
        {"/tmp /T", 0, {"/tmp"}},
        {"/dev /proc", -1, {"/dev", "/proc"}},
    };
    for (const Case& c : cases) {
        Restart();
        calls_.opened.clear();
        ASSERT_EQ(ProcessCommandLine(c.line), kStartupContinue) << c.line;
        EXPECT_EQ(Startup().batchMode, 0) << c.line;
        EXPECT_EQ(Startup().batchFile, nullptr) << c.line;
        EXPECT_EQ(Startup().requestedAnalysis, c.analysis) << c.line;
        EXPECT_EQ(calls_.opened, c.opened) << c.line;
    }
}

// The message carries the part of the line that was not understood: "amp.cir /x" reports "/x".
// Nothing is opened even though amp.cir comes first, so the whole line is checked before any file
// is touched.
TEST_F(CmdLineTest, UnknownOrMisplacedSwitchEndsWithMessage10150AndStatus1) {
    struct Case {
        const char* line;
        const char* rest;
    };
    const Case cases[] = {
        {"/X", "/X"},
        {"amp.cir /x", "/x"},
        {"@batch.txt /T", "/T"},  // no analysis switches in the batch form
        {"@batch.txt /SAVE /Q", "/Q"},
        {"amp.cir /SAVE", "/SAVE"},  // no batch switches in the interactive form
        {"@", "@"},                  // no batch file name
    };
    for (const Case& c : cases) {
        Restart();
        calls_ = CmdLineCalls{};
        EXPECT_EQ(ProcessCommandLine(c.line), kExitFailure) << c.line;
        EXPECT_EQ(calls_.reportedCodes, std::vector<int>{10150}) << c.line;
        ASSERT_EQ(calls_.reportedTexts.size(), 1u);
        EXPECT_EQ(calls_.reportedTexts[0], c.rest) << c.line;
        EXPECT_EQ(calls_.windowClosed, 1) << c.line;
        EXPECT_TRUE(Startup().noSave) << c.line;
        EXPECT_TRUE(calls_.opened.empty()) << c.line;
    }
}

TEST_F(CmdLineTest, ComponentLibraryFailureIsFatalShapeLibraryFailureIsNot) {
    calls_.shapeResult = 15022;
    EXPECT_EQ(ProcessCommandLine("a.cir"), kStartupContinue);
    EXPECT_EQ(calls_.reportedCodes, std::vector<int>{15022});
    EXPECT_EQ(calls_.opened, std::vector<std::string>{"a.cir"});
    EXPECT_FALSE(Startup().noSave);

    Restart();
    // Comes before the next assignment because it also sets both step results back to 0; in the
    // other order the component failure would be wiped out.
    calls_ = CmdLineCalls{};
    calls_.componentResult = 15009;
    EXPECT_EQ(ProcessCommandLine("a.cir"), kExitFailure);
    EXPECT_EQ(calls_.reportedCodes, std::vector<int>{15009});
    EXPECT_TRUE(calls_.opened.empty());
    EXPECT_TRUE(Startup().noSave);
    EXPECT_EQ(Startup().fatalCode, 15009);
    EXPECT_EQ(SaveSettingsFile(), 0);  // nothing is written after a fatal start
}

// A match returns the switch's zero-based position and cuts it out of the line, trimming outer
// blanks: "a.cir /save " gives 6 and leaves "a.cir". No match gives -1 and an unchanged line.
TEST_F(CmdLineTest, FindCommandLineSwitchMatchesWholeSwitchWordsOnly) {
    struct Case {
        const char* line;
        const char* sw;
        int position;
        const char* after;
    };
    const Case cases[] = {
        {"/PC", "/P", -1, "/PC"},
        {"/PC /P", "/P", 4, "/PC"},
        {"a.cir /save ", "/SAVE", 6, "a.cir"},
        {"/home/p/x.cir", "/P", -1, "/home/p/x.cir"},  // a path, not a switch
        {"\"/P\"", "/P", -1, "\"/P\""},                // quoted: a name
        {" /S ", "/S", 1, ""},
    };
    for (const Case& c : cases) {
        // A writable copy, since the search edits the line.
        char line[100];
        strcpy(line, c.line);
        EXPECT_EQ(FindCommandLineSwitch(line, c.sw), c.position) << c.line;
        EXPECT_STREQ(line, c.after) << c.line;
    }
    // Either letter case matches and only the first hit is removed, so the second switch remains.
    char line[] = "/a /A";
    EXPECT_EQ(FindSwitchLetter(line, 'A'), 0);
    EXPECT_STREQ(line, "/A");
}

TEST_F(CmdLineTest, TakeCommandLineTokenStepsOverSwitchesAndKeepsQuotedBlanks) {
    char line[] = " /A \"my file.cir\"  b.cir /T ";
    char token[64];
    TakeCommandLineToken(line, token, sizeof token);
    EXPECT_STREQ(token, "my file.cir");
    TakeCommandLineToken(line, token, sizeof token);
    EXPECT_STREQ(token, "b.cir");
    // With only switches left the token comes back empty, which marks the end of the names.
    TakeCommandLineToken(line, token, sizeof token);
    EXPECT_STREQ(token, "");
    // Blanks around removed names stay: one after /A, two between the names and one before /T make
    // four. Only the outer ends are trimmed.
    EXPECT_STREQ(line, "/A    /T");

    // A missing closing quote lets the name run to the end of the line.
    char open[] = "x.cir \"unterminated name";
    TakeCommandLineToken(open, token, sizeof token);
    TakeCommandLineToken(open, token, sizeof token);
    EXPECT_STREQ(token, "unterminated name");
    EXPECT_STREQ(open, "");

    char longLine[] = "abcdefghijklmnop";
    // The size counts the terminator, so 5 leaves room for four characters.
    TakeCommandLineToken(longLine, token, 5);
    EXPECT_STREQ(token, "abcd");  // cut to the buffer, never past it
}

TEST_F(CmdLineTest, JoinedArgumentsKeepBlanksInsideQuotes) {
    // The program name is skipped, the empty argument is dropped, and quotes are added only around
    // the argument holding a blank.
    const char* argv[] = {"tarnwick", "my amp.cir", "/A", "", "@jobs.txt"};
    char* line = JoinCommandLine(5, argv);
    EXPECT_STREQ(line, "\"my amp.cir\" /A @jobs.txt");
    // The joined line is allocated for the caller, who releases it with MemFree.
    MemFree(line);
}

TEST_F(CmdLineTest, ProgramDefaultsGiveThePrintFooterWithALiteralBackslashN) {
    ResetProgramDefaults(false);
    // The footer is filled by the fixture's kDefaults step, so this also shows that
    // ResetProgramDefaults runs that phase. The text holds a backslash followed by the letter n,
    // not a line break.
    EXPECT_EQ(calls_.footer, "$<$user\\n$company");
    EXPECT_TRUE(Startup().statusBarAtStart);
}

}  // namespace

namespace {

// Each phase's steps run at their place in the sequence: tables and numbers
// before the command line is read, libraries after tarn.dat, the files after
// the components and before the last phase.
TEST_F(CmdLineTest, StartUpRunsEachPhaseAtItsPlaceInTheSequence) {
    std::vector<std::string>& ran = calls_.ranSteps;
    // Builds a step that logs its name with what is already true when it runs: " +settings" once
    // the settings path is set, " +files" once a file has been opened.
    auto record = [this](const char* name) {
        return [this, name] {
            calls_.ranSteps.push_back(std::string(name) + (Startup().settingsPath ? " +settings" : "") +
                                      (calls_.opened.empty() ? "" : " +files"));
            return 0;
        };
    };
    StartupRegistry& steps = StartupSteps();
    // Drops the fixture's own steps, so the log holds these recorders alone.
    steps.Clear();
    // Registered in subsystem order, not in phase order.
    steps.Add(StartupPhase::kAfterFiles, "after files", record("after files"));
    steps.Add(StartupPhase::kComponents, "components", record("components"));
    steps.Add(StartupPhase::kLibraries, "libraries", record("libraries"));
    steps.Add(StartupPhase::kModels, "models", record("models"));
    steps.Add(StartupPhase::kWindows, "windows", record("windows"));
    steps.Add(StartupPhase::kNumbers, "numbers", record("numbers"));
    steps.Add(StartupPhase::kTables, "tables", record("tables"));
    steps.Add(StartupPhase::kDefaults, "defaults", record("defaults"));
    // This phase and kShutdown are registered but missing from the expected list:
    // ProcessCommandLine runs neither.
    steps.Add(StartupPhase::kApplication, "application", record("application"));
    steps.Add(StartupPhase::kShutdown, "shutdown", record("shutdown"));

    // The line names a file so that " +files" can appear; only the last phase sees it.
    EXPECT_EQ(ProcessCommandLine("a.cir"), kStartupContinue);
    // Reading tarn.dat sets the program defaults first, and again when the file
    // cannot be read (here it is missing).
    EXPECT_EQ(ran, (std::vector<std::string>{"tables", "numbers", "windows", "models", "defaults +settings",
                                             "defaults +settings", "libraries +settings", "components +settings",
                                             "after files +settings +files"}));
}

}  // namespace
