// Help > General Demo through the program's own command: it plays to its end
// on a scratch copy of the shipped example and leaves the data folder as it
// was; Esc typed by the user ends it at once, P and Enter pause it and go on.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/session.h"
#include "analysis/start.h"
#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/textinput.h"
#include "document/ui/docopen.h"
#include "platform/app.h"
#include "platform/keys.h"
#include "shell/demoscript.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "shell/ui/demoplayer.h"
#include "shell/ui/mainframe.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool dt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// Every file under a folder with its bytes.
std::map<std::string, std::string> dt_Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = twtest::ReadWholeFile(entry.path().string());
    return files;
}

bool dt_ScratchCircuitOpen() {
    const std::string& scratch = shell::DemoPlayer::Instance().ScratchFolder();
    if (scratch.empty()) return false;
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument())
        if (doc->PathName() && std::string(doc->PathName()).rfind(scratch + "/", 0) == 0) return true;
    return false;
}

class GeneralDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
    }
    void SetUp() override {
        ASSERT_TRUE(home_.Valid() && program_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        frame_ = GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        ComposeCommandChain(frame_);
        // A program folder of its own: the demo file assembled from the
        // shipped script and the example it opens.
        std::string source;
        ASSERT_EQ(ReadTextInput(TW_SOURCE_DIR "/data/demo.txt", &source), 0);
        std::string demo;
        std::string error;
        ASSERT_TRUE(shell::demo::AssembleDemo(source, &demo, &error)) << error;
        program_.Write("demo.tw8", demo);
        fs::create_directories(program_.File("data/examples"));
        fs::copy_file(TW_SOURCE_DIR "/data/examples/rc-filter.cir", program_.File("data/examples/rc-filter.cir"));
        SetProgramDirectory(program_.c_str());
        shell::DemoPlayer::Instance().delayPercent = 2;
    }
    void TearDown() override {
        shell::DemoPlayer::Instance().Stop();
        shell::DemoPlayer::Instance().delayPercent = 100;
        if (analysis::AnalysisSession* open = analysis::ShownSession()) ExitAnalysis(open->document, true);
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        InitProgramDirectory();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }
    bool RunUntil(const std::function<bool()>& done, int ms) {
        return platform::Application::Instance()->RunUntil(done, ms);
    }

    twtest::TempDir home_{"tw_demo_home"};
    twtest::TempDir program_{"tw_demo_program"};
    CSimulatorApp app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(GeneralDemo, PlaysToItsEndOnAScratchCopyAndLeavesTheDataFolderUnchanged) {
    // The user's own circuit, open when the demo starts, stays open and as it was.
    const std::string mine = home_.Write("mine.cir", twtest::ReadWholeFile(TW_SOURCE_DIR "/data/examples/rc-filter.cir"));
    int result = 0;
    CDoc* own = OpenFileOfKind(mine.c_str(), kDocCircuit, &result);
    ASSERT_NE(own, nullptr) << result;
    const std::string mineBefore = twtest::ReadWholeFile(mine);
    const auto before = dt_Contents(program_.File("data"));
    const std::string dataPath = GetPathSetting(kPathData);
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
    ASSERT_TRUE(player.Playing());
    EXPECT_TRUE(DemoPlaying());
    const std::string scratch = player.ScratchFolder();
    ASSERT_FALSE(scratch.empty());
    // The analyses write their output files into the data path's first
    // folder: the scratch folder while the demo plays.
    char first[kPathSize];
    GetFirstSearchDir(first, kPathData);
    EXPECT_EQ(std::string(first), scratch);
    EXPECT_TRUE(RunUntil([] { return dt_ScratchCircuitOpen(); }, 20000));
    EXPECT_TRUE(RunUntil([&] { return !player.Playing(); }, 60000));
    EXPECT_FALSE(DemoPlaying());
    EXPECT_FALSE(fs::exists(scratch));
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument())
        EXPECT_EQ(std::string(doc->PathName() ? doc->PathName() : "").rfind(scratch, 0), std::string::npos);
    EXPECT_EQ(dt_Contents(program_.File("data")), before);
    EXPECT_EQ(GetPathSetting(kPathData), dataPath);
    EXPECT_TRUE(IsOpenDocument(own));
    EXPECT_EQ(twtest::ReadWholeFile(mine), mineBefore);
}

TEST_F(GeneralDemo, EscTypedByTheUserEndsItAndPAndEnterPauseAndGoOn) {
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    platform::Application* app = platform::Application::Instance();
    player.delayPercent = 100;
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
    ASSERT_TRUE(player.Playing());
    app->PostKeyDown(frame_, 'P');
    EXPECT_TRUE(RunUntil([&] { return player.Paused(); }, 5000));
    app->PostKeyDown(frame_, platform::key::Enter);
    EXPECT_TRUE(RunUntil([&] { return !player.Paused(); }, 5000));
    EXPECT_TRUE(RunUntil([] { return dt_ScratchCircuitOpen(); }, 20000));
    const std::string scratch = player.ScratchFolder();
    // At full speed the script runs for many seconds yet; Esc ends it now.
    app->PostKeyDown(frame_, platform::key::Escape);
    EXPECT_TRUE(RunUntil([&] { return !player.Playing(); }, 8000));
    EXPECT_FALSE(DemoPlaying());
    EXPECT_FALSE(dt_ScratchCircuitOpen());
    EXPECT_FALSE(fs::exists(scratch));
}

TEST_F(GeneralDemo, ClosingTheProgramWhileItPlaysEndsItAndRemovesItsScratchFolder) {
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    const std::string dataPath = GetPathSetting(kPathData);
    player.delayPercent = 100;
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
    ASSERT_TRUE(RunUntil([] { return dt_ScratchCircuitOpen(); }, 20000));
    const std::string scratch = player.ScratchFolder();
    EXPECT_TRUE(frame_->CloseFrame(false));
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(DemoPlaying());
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_EQ(GetPathSetting(kPathData), dataPath);
}

TEST_F(GeneralDemo, AMissingDemoFileIsReportedAndNothingPlays) {
    fs::remove(program_.File("demo.tw8"));
    std::vector<int> codes;
    ScopedTestReporter reporter([&](const MessageRequest& request) {
        codes.push_back(request.code());
        return 0;
    });
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
    EXPECT_FALSE(shell::DemoPlayer::Instance().Playing());
    EXPECT_FALSE(DemoPlaying());
    // The file's own error: no such file.
    EXPECT_EQ(codes, std::vector<int>{15950 + ENOENT});
}

}  // namespace
