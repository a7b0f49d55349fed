// Help > General Demo and IBIS Demo through the program's own commands: each
// plays to its end on scratch copies of the shipped examples and leaves the
// data folder and the user's settings as they were; Esc typed by the user
// ends a demo at once, P and Enter pause it and go on.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "document/cirdoc.h"
#include "document/iodoc.h"
#include "document/ui/docopen.h"
#include "ibis/settings.h"
#include "library/compeditdlg.h"
#include "library/component_library.h"
#include "platform/app.h"
#include "platform/keys.h"
#include "shell/demoscript.h"
#include "shell/dialogs.h"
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

// The open document of the demo's scratch folder named `name` (any when empty).
CDoc* dt_ScratchDocument(const std::string& name = "") {
    const std::string& scratch = shell::DemoPlayer::Instance().ScratchFolder();
    if (scratch.empty()) return nullptr;
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument())
        if (doc->PathName() && std::string(doc->PathName()).rfind(scratch + "/", 0) == 0 &&
            (name.empty() || fs::path(doc->PathName()).filename() == name))
            return doc;
    return nullptr;
}

bool dt_ScratchCircuitOpen() { return dt_ScratchDocument() != nullptr; }

// A window standing in for the dialog a demo works in: the buttons that went
// down and up there.
class dt_Probe : public platform::Window {
public:
    std::vector<std::string> seen;
    void OnMouseDown(platform::MouseButton b, platform::Point, unsigned) override { seen.push_back(Name(b) + " down"); }
    void OnMouseUp(platform::MouseButton b, platform::Point, unsigned) override { seen.push_back(Name(b) + " up"); }

private:
    static std::string Name(platform::MouseButton b) { return b == platform::MouseButton::Left ? "left" : "right"; }
};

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
        for (const char* example : {"rc-filter.cir", "line-driver.ibs"})
            fs::copy_file(fs::path(TW_SOURCE_DIR "/data/examples") / example,
                          fs::path(program_.File("data/examples")) / example);
        SetProgramDirectory(program_.c_str());
        // The IBIS check writes its test circuit into the first library
        // folder: a scratch one here, never the shipped library other tests
        // copy while this one runs.
        const std::string libraries = std::string(home_.c_str()) + ";" + TW_SOURCE_DIR + "/data/library";
        SetPathSetting(kPathLibrary, libraries.c_str());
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

TEST_F(GeneralDemo, IbisDemoTranslatesAScratchCopyAndLeavesTheUserAsBefore) {
    // What the user last translated: the demo neither reads nor replaces it.
    ibis::Settings().inputFile = home_.File("mine.ibs");
    ibis::Settings().outputFile = home_.File("mine.lib");
    const ibis::TranslatorSettings kept = ibis::Settings();
    const auto before = dt_Contents(program_.File("data"));
    std::vector<std::string> shown;
    ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdIbisDemo));
    ASSERT_TRUE(player.Playing());
    const std::string scratch = player.ScratchFolder();
    // The translation writes the library beside the scratch copy and shows it.
    ASSERT_TRUE(RunUntil([] { return dt_ScratchDocument("line-driver.lib") != nullptr; }, 60000));
    const std::string library = twtest::ReadWholeFile(scratch + "/line-driver.lib");
    EXPECT_NE(library.find(".SUBCKT LD33OUT_1_TYPVCC"), std::string::npos) << library.substr(0, 2000);
    EXPECT_NE(library.find(".SUBCKT LD33IN_2_TYPVCC"), std::string::npos);
    // (Its test circuit's transient run is left to the desktop case: off
    // screen the program runs no analysis from its window.)
    EXPECT_TRUE(RunUntil([&] { return !player.Playing(); }, 120000));
    EXPECT_FALSE(DemoPlaying());
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_EQ(dt_ScratchDocument(), nullptr);
    EXPECT_EQ(dt_Contents(program_.File("data")), before);
    EXPECT_EQ(ibis::Settings().inputFile, kept.inputFile);
    EXPECT_EQ(ibis::Settings().outputFile, kept.outputFile);
    EXPECT_EQ(shown, std::vector<std::string>{});
}

// A demo that presses a button and drags: the user's clicks meanwhile reach
// no window, and however the demo ends in the middle of the drag the button
// goes up again where it went down.
TEST_F(GeneralDemo, TheUsersPointerIsIgnoredAndADragCutShortReleasesItsButton) {
    struct Case {
        const char* ends;
        const char* script;
        bool userEsc;
        std::vector<std::string> seen;
    };
    const std::vector<std::string> left{"left down", "left up"};
    const std::vector<std::string> right{"right down", "right up"};
    const Case cases[] = {
        {"Esc typed by the user", "entry 17820\npoint 10 10 0\ndown 0\npoint 60 60 0\npause 400\nup 0\nend\n", true,
         left},
        {"a control the script clicks is missing",
         "entry 17820\npoint 10 10 0\ndown 0\npoint 60 60 0\npause 20\nclick 4242\npause 400\nup 0\nend\n", false,
         left},
        {"Esc typed by the user while the right button is held",
         "entry 17820\npoint 10 10 0\nright-down 0\npoint 60 60 0\npause 400\nright-up 0\nend\n", true, right},
        {"a missing control while the right button is held",
         "entry 17820\npoint 10 10 0\nright-down 0\npause 20\nclick 4242\npause 400\nright-up 0\nend\n", false,
         right},
    };
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    platform::Application* app = platform::Application::Instance();
    player.delayPercent = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ends);
        std::string demo;
        std::string error;
        ASSERT_TRUE(shell::demo::AssembleDemo(c.script, &demo, &error)) << error;
        program_.Write("demo.tw8", demo);
        dt_Probe probe;
        ASSERT_TRUE(probe.Create(nullptr, platform::Rect{0, 0, 200, 150}));
        probe.Show();
        Dialogs().currentDialog = &probe;
        EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
        ASSERT_TRUE(player.Playing());
        EXPECT_TRUE(RunUntil([&] { return !probe.seen.empty(); }, 5000));
        app->PostMouse(&probe, platform::MouseEventKind::Down, platform::MouseButton::Right, {5, 5},
                       platform::MouseRight);
        app->PostMouse(&probe, platform::MouseEventKind::Up, platform::MouseButton::Right, {5, 5}, 0);
        if (c.userEsc) app->PostKeyDown(frame_, platform::key::Escape);
        // Well before the script's long pause is over.
        EXPECT_TRUE(RunUntil([&] { return !player.Playing(); }, 15000));
        app->PumpEvents();
        Dialogs().currentDialog = nullptr;
        EXPECT_EQ(probe.seen, c.seen);
        EXPECT_FALSE(app->UserPointerBlocked());
    }
}

// A drag in grid units reaches the schematic where the script puts it: in
// Select mode it leaves the select box at the grid points it names, also when
// the window is zoomed in on the middle of the circuit and the demo first
// pans the view to the page's corner with the right button, as a user would.
TEST_F(GeneralDemo, AGridUnitDragDrawsTheSelectBoxAtItsGridPoints) {
    const struct {
        const char* what;
        const char* script;  // after the circuit is open in Select mode
        platform::Rect box;
        double scale;
    } cases[] = {
        {"in view", "drag 14 8 56 32\n", {14, 8, 56, 32}, 1.0},
        // Three times Zoom In: 32 pixels to a grid unit, centred on the parts.
        {"beyond the pane", "command 17504\ncommand 17504\ncommand 17504\nspeed 16\ndrag 2 2 4 3\n", {2, 2, 4, 3},
         0.25},
    };
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    // The box is looked at during the script's long last pause.
    player.delayPercent = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string demo;
        std::string error;
        ASSERT_TRUE(shell::demo::AssembleDemo(
            std::string("entry 17820\nopen \"rc-filter.cir\"\npause 10\ncommand 17561\npause 10\n") + c.script +
                "pause 400\nend\n",
            &demo, &error))
            << error;
        program_.Write("demo.tw8", demo);
        EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
        ASSERT_TRUE(player.Playing());
        // The demo closes its circuit when it ends: it is looked up afresh.
        auto circuit = [] { return static_cast<CCirDoc*>(dt_ScratchDocument("rc-filter.cir")); };
        ASSERT_TRUE(RunUntil([&] { return circuit() && circuit()->modeCommand == 17561; }, 20000));
        platform::Rect box{-1, -1, -1, -1};
        double scale = 0;
        int originX = -1;
        EXPECT_TRUE(RunUntil(
            [&] {
                if (!circuit()) return false;
                box = circuit()->selectBox;
                const int pane = circuit()->activePane;
                const PageRecord* page = circuit()->Page(circuit()->paneCurrentPage[pane]);
                scale = page ? page->scale[pane] : 0;
                originX = page ? page->scrollX[pane] : -1;
                return box.left == c.box.left && box.top == c.box.top && box.right == c.box.right &&
                       box.bottom == c.box.bottom;
            },
            20000))
            << box.left << "," << box.top << "," << box.right << "," << box.bottom;
        EXPECT_EQ(scale, c.scale);
        // Zoomed in, the view was panned from the parts to the page's corner.
        if (c.scale != 1.0) EXPECT_LE(originX, 16);
        player.Stop();
        EXPECT_FALSE(dt_ScratchCircuitOpen());
    }
}

// A glide in grid units with the Component Editor up goes into the editor's
// drawing, not a circuit's view, and never pans it on its own: the script's
// right-button drag there pans the drawing by the four grid units it moves.
TEST_F(GeneralDemo, AGlideWithTheComponentEditorUpPointsIntoItsDrawing) {
    std::string demo;
    std::string error;
    ASSERT_TRUE(shell::demo::AssembleDemo("entry 17820\ncommand 17306\npause 20\nspeed 0\nglide 0 0 0\n"
                                          "right-down 0\nglide 4 1 0\nright-up 0\npause 400\nend\n",
                                          &demo, &error))
        << error;
    program_.Write("demo.tw8", demo);
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    player.delayPercent = 100;
    auto editor = [] { return dynamic_cast<CComponentEditorDlg*>(Dialogs().currentDialog); };
    // The editor runs modally under the demo: what the test does there it
    // does from the poll that runs inside the editor's own event loop.
    ComponentLibrary* library = nullptr;
    bool wasWritable = false;
    double before = 0;
    double beforeY = 0;
    double x = 0;
    double y = 0;
    bool panned = false;
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
    EXPECT_TRUE(RunUntil(
        [&] {
            CComponentEditorDlg* open = editor();
            if (panned || !open) return panned;
            if (!library) {
                // The editor pans a part it may change: one of the shipped
                // library's, made changeable here only (nothing of it changes).
                ComponentDef* part = FindComponentByName("Resistor");
                if (!part) return true;
                open->SelectInTree(part);
                library = open->Editor().SelectionLibrary();
                if (!library) return true;
                wasWritable = library->writable;
                library->writable = true;
                before = open->Editor().ViewOffsetX();
                beforeY = open->Editor().ViewOffsetY();
                return false;
            }
            x = open->Editor().ViewOffsetX() - before;
            y = open->Editor().ViewOffsetY() - beforeY;
            if (x < 31) return false;
            panned = true;
            library->writable = wasWritable;
            // Esc from the user ends the demo, whose closing steps close the editor.
            platform::Application::Instance()->PostKeyDown(frame_, platform::key::Escape);
            return true;
        },
        20000));
    ASSERT_NE(library, nullptr);
    library->writable = wasWritable;
    EXPECT_TRUE(panned);
    EXPECT_NEAR(x, 32, 1);
    EXPECT_NEAR(y, 8, 1);
    EXPECT_TRUE(RunUntil([&] { return !player.Playing(); }, 15000));
    EXPECT_EQ(editor(), nullptr);
}

// Ctrl+Break typed by the user ends a demo as Esc does: a button the demo
// holds goes up where it went down, the scratch folder goes, and the user's
// own circuit stays open and unchanged.
TEST_F(GeneralDemo, CtrlBreakTypedByTheUserEndsItLikeEsc) {
    const std::string mine = home_.Write("mine.cir", twtest::ReadWholeFile(TW_SOURCE_DIR "/data/examples/rc-filter.cir"));
    int result = 0;
    CDoc* own = OpenFileOfKind(mine.c_str(), kDocCircuit, &result);
    ASSERT_NE(own, nullptr) << result;
    const std::string mineBefore = twtest::ReadWholeFile(mine);
    std::string demo;
    std::string error;
    ASSERT_TRUE(shell::demo::AssembleDemo(
        "entry 17820\npoint 10 10 0\ndown 0\npoint 60 60 0\npause 400\nup 0\ncommand 17561\nend\n", &demo, &error))
        << error;
    program_.Write("demo.tw8", demo);
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    platform::Application* app = platform::Application::Instance();
    player.delayPercent = 100;
    // The desktop reports Ctrl+Break as Break or as Pause, with Ctrl held.
    for (const int key : {platform::key::Break, platform::key::Pause}) {
        SCOPED_TRACE(key);
        dt_Probe probe;
        ASSERT_TRUE(probe.Create(nullptr, platform::Rect{0, 0, 200, 150}));
        probe.Show();
        Dialogs().currentDialog = &probe;
        EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
        ASSERT_TRUE(player.Playing());
        const std::string scratch = player.ScratchFolder();
        EXPECT_TRUE(RunUntil([&] { return !probe.seen.empty(); }, 5000));
        // Break alone is no stop.
        app->PostKeyDown(frame_, platform::key::Break);
        app->PumpEvents();
        EXPECT_TRUE(player.Playing());
        app->PostKeyDown(frame_, key, platform::ModCtrl);
        // Well before the script's long pause is over.
        EXPECT_TRUE(RunUntil([&] { return !player.Playing(); }, 15000));
        app->PumpEvents();
        Dialogs().currentDialog = nullptr;
        EXPECT_EQ(probe.seen, (std::vector<std::string>{"left down", "left up"}));
        EXPECT_FALSE(DemoPlaying());
        EXPECT_FALSE(fs::exists(scratch));
        EXPECT_FALSE(app->UserPointerBlocked());
    }
    EXPECT_TRUE(IsOpenDocument(own));
    EXPECT_EQ(twtest::ReadWholeFile(mine), mineBefore);
}

// The untitled names count from 1 again when a demo begins and when it ends,
// passing over the name of the user's untitled window that stays open (the
// demo's own go into its scratch folder).
TEST_F(GeneralDemo, UntitledNamesStartAgainWhenADemoBeginsAndEnds) {
    const auto name = [](CDoc* doc) { return doc ? fs::path(doc->PathName()).filename().string() : ""; };
    const auto close = [&](CDoc* doc) {
        doc->SetModifiedFlag(false);
        doc->OnCloseDocument();
        EXPECT_TRUE(RunUntil([&] { return !IsOpenDocument(doc); }, 5000));
    };
    CloseAllDocuments();
    ResetUntitledCounters();
    CDoc* mine = OpenNewCircuitWindow();
    ASSERT_EQ(name(mine), "circuit1.cir");
    ASSERT_NE(mine, nullptr);
    close(OpenNewCircuitWindow());
    std::string demo;
    std::string error;
    ASSERT_TRUE(shell::demo::AssembleDemo("entry 17820\npause 3000\nend\n", &demo, &error)) << error;
    program_.Write("demo.tw8", demo);
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    player.delayPercent = 100;
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
    ASSERT_TRUE(player.Playing());
    // The demo's windows go into its scratch folder, where no name is taken.
    CDoc* during = OpenNewCircuitWindow();
    EXPECT_EQ(name(during), "circuit1.cir");
    if (during) close(during);
    // The user ends it with Esc.
    platform::Application::Instance()->PostKeyDown(frame_, platform::key::Escape);
    EXPECT_TRUE(RunUntil([&] { return !player.Playing(); }, 8000));
    CDoc* after = OpenNewCircuitWindow();
    EXPECT_EQ(name(after), "circuit2.cir");
    if (after) close(after);
    EXPECT_TRUE(IsOpenDocument(mine));
}

// The script's menu instruction walks the menus as a user would: the bar's
// Options pop-up opens, the highlight moves down its items into Mode and on
// to Select, which is then chosen: the circuit's mouse mode becomes Select.
TEST_F(GeneralDemo, AMenuInstructionWalksTheMenusVisiblyToItsCommand) {
    std::string demo;
    std::string error;
    ASSERT_TRUE(shell::demo::AssembleDemo(
        "entry 17820\nopen \"rc-filter.cir\"\npause 10\nmenu 17561\npause 400\nend\n", &demo, &error))
        << error;
    program_.Write("demo.tw8", demo);
    platform::Menu* options = frame_->MainMenu().FindPopup("Options");
    ASSERT_NE(options, nullptr);
    std::vector<int> highlighted;
    options->SetHighlightHandler([&](int id) { highlighted.push_back(id); });
    shell::DemoPlayer& player = shell::DemoPlayer::Instance();
    player.delayPercent = 100;
    frame_->Show();
    EXPECT_TRUE(frame_->RouteCommand(shell::kCmdGeneralDemo));
    ASSERT_TRUE(player.Playing());
    auto circuit = [] { return dt_ScratchDocument("rc-filter.cir"); };
    ASSERT_TRUE(RunUntil([&] { return circuit() != nullptr; }, 20000));
    EXPECT_EQ(circuit()->modeCommand, 17562);
    EXPECT_TRUE(RunUntil([&] { return circuit() && circuit()->modeCommand == 17561; }, 20000));
    options->SetHighlightHandler(nullptr);
    // Item by item down Options to its Mode pop-up, then Select in it.
    const auto select = std::find(highlighted.begin(), highlighted.end(), 17561);
    ASSERT_NE(select, highlighted.end()) << highlighted.size();
    EXPECT_GE(select - highlighted.begin(), 3);
    EXPECT_EQ(*(select - 1), 0);
    player.Stop();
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
