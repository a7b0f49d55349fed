// Text documents in windows: opening a file, and a report shown (and shown
// again) through CloseAndShow.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/textfile.h"
#include "platform/app.h"
#include "platform/frame.h"
#include "platform/ui/print.h"
#include "shell/document.h"
#include "shell/runstate.h"
#include "shell/ui/menus.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/editwnd.h"
#include "text/textdoc.h"

namespace {

class TextWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 800, 600}));
        app_->SetMainWindow(&host_);
        host_.Show(platform::show::Normal);
    }
    void TearDown() override {
        CloseAllDocuments();
        app_->PumpEvents();
        host_.Destroy();
        app_->SetMainWindow(nullptr);
    }
    platform::Application* app_ = nullptr;
    platform::MainFrame host_;
    twtest::TempDir dir_{"txw_test"};
};

TEST_F(TextWindowTest, OpenedFileShowsInItsEditorWindow) {
    const std::string path = dir_.Path() + "/deck.ckt";
    std::ofstream(path, std::ios::binary) << "T\r\nR1 1 0 1k\r\n;$SpiceType=PSPICE\r\n";
    int code = -1;
    CTxtDoc* doc = OpenTextFile(path.c_str(), 0, &code);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(code, 0);
    ASSERT_NE(doc->Editor(), nullptr);
    EXPECT_TRUE(doc->Editor()->Exists());
    EXPECT_EQ(std::string(doc->Editor()->Buffer().Text()), "T\r\nR1 1 0 1k\r\n");
    EXPECT_EQ(doc->dialect, kSpiceDialectPSpice);
    // The text page's editor fills the view from its corner; the Info page's
    // editor does not lie over the first lines.
    CMDIView* shown = doc->MainView();
    ASSERT_NE(shown, nullptr);
    app_->PumpEvents();
    EXPECT_EQ(doc->Editor()->WindowRect(), shown->ClientRect());
    EXPECT_TRUE(doc->Editor()->IsVisible());
    for (int i = 0; i < doc->PageCount(); ++i) {
        const CTxtEditWnd* other = doc->Page(i)->editor;
        if (other && other != doc->Editor()) {
            EXPECT_FALSE(other->IsVisible()) << "page " << i;
        }
    }
    EXPECT_EQ(doc->untitled, 0);
    // Typing marks the document changed; opening the path again finds it.
    doc->Editor()->Buffer().TypeChar('x');
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(OpenTextFile(path.c_str(), 0, &code), doc);

    // Printing without a printer writes the pages beside the file.
    auto* view = dynamic_cast<CTxtView*>(doc->MainView());
    ASSERT_NE(view, nullptr);
    if (platform::ListPrinters().empty()) {
        EXPECT_EQ(view->PrintText(), 1);
        EXPECT_TRUE(std::ifstream(dir_.Path() + "/deck.pdf").good());
    }
    // Revert drops the change without a question.
    CIODoc* reverted = doc->ReloadFromFile();
    ASSERT_NE(reverted, nullptr);
    auto* again = dynamic_cast<CTxtDoc*>(reverted);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->Editor()->Buffer().Text()), "T\r\nR1 1 0 1k\r\n");
    EXPECT_FALSE(again->IsDirty());

    int missing = 0;
    ScopedTestReporter quiet;
    EXPECT_EQ(OpenTextFile((dir_.Path() + "/none.ckt").c_str(), kOpenTextNoReport, &missing), nullptr);
    EXPECT_EQ(missing, 15022);
}

TEST_F(TextWindowTest, ReportShownTwiceReusesItsWindow) {
    const std::string path = dir_.Path() + "/report.out";
    TextFile first;
    ASSERT_EQ(first.CreateText(path.c_str()), 0);
    first.PutText("first run\n");
    auto* doc = dynamic_cast<CTxtDoc*>(CloseAndShow(first, false, true));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(std::string(doc->Editor()->Buffer().Text()), "first run\r\n");
    TextFile second;
    ASSERT_EQ(second.CreateText(path.c_str()), 0);
    second.PutText("second run\n");
    EXPECT_EQ(CloseAndShow(second, true, true), doc);
    EXPECT_EQ(std::string(doc->Editor()->Buffer().Text()), "second run\r\n");
}

// The mouse modes of a SPICE text window follow the shared rules: its bar
// lists Select, Info and Help; while a run holds the circuit only Select
// and Help can be chosen (a text has no dynamic display, Info would report
// on what the run holds); the menu lock takes them all. A mode not built
// yet is left to the program's chain, which greys it.
TEST_F(TextWindowTest, ModeCommandsFollowTheRunAndTheBar) {
    constexpr int kSelect = 17561, kHelp = 17567, kInfo = 17580, kLast = 17588;
    const std::string path = dir_.Path() + "/modes.ckt";
    std::ofstream(path, std::ios::binary) << "T\r\nR1 1 0 1k\r\n";
    int code = -1;
    CTxtDoc* doc = OpenTextFile(path.c_str(), 0, &code);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CTxtView*>(doc->MainView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(doc->localToolBar.HasCommand(kSelect));
    ASSERT_TRUE(doc->localToolBar.HasCommand(kInfo));
    const RunStateValues kept = RunState();
    struct Restore {
        RunStateValues values;
        ~Restore() { RunState() = values; }
    } restore{kept};
    int lock = 0;
    const auto with = [&](auto change) {
        RunStateValues r = kept;
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        RunStateValues run;
        std::vector<int> enabled;
    };
    const Case cases[] = {
        {"idle", kept, {kSelect, kHelp, kInfo}},
        {"menu lock", with([&](RunStateValues& r) { r.menuLock = &lock; }), {}},
        {"analysis open", with([](RunStateValues& r) { r.activeAnalysis = 0; }), {kSelect, kHelp}},
        {"analysis running", with([](RunStateValues& r) { r.activeAnalysis = 0, r.running = true; }), {kSelect, kHelp}},
        {"dynamic display",
         with([](RunStateValues& r) { r.activeAnalysis = 1, r.dynamicAnalysis = 1, r.dynamicMode = true; }),
         {kSelect, kHelp}},
        {"computing without an open analysis", with([](RunStateValues& r) { r.running = true; }), {}},
    };
    const auto plotMode = [](int id) { return id == 17566 || id == 17576 || id == 17577 || (id >= 17581 && id <= 17583); };
    int answered = 0;
    for (const Case& c : cases)
        for (const bool fromMenu : {false, true}) {
            RunState() = c.run;
            for (int id = kSelect; id <= kLast; ++id) {
                platform::CommandState state(id, fromMenu);
                const bool own = view->OnUpdateCommand(state);
                if (IsUnbuiltCommand(id) || plotMode(id)) {
                    EXPECT_FALSE(own) << c.what << ": command " << id << " is not the text window's";
                    continue;
                }
                ++answered;
                ASSERT_TRUE(own) << id;
                const bool expected = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
                EXPECT_EQ(state.Enabled(), expected) << c.what << ", command " << id << (fromMenu ? " (menu)" : "");
            }
        }
    EXPECT_GT(answered, 0);

    // The key of a mode that cannot be chosen now changes nothing.
    doc->modeCommand = 0;
    RunState() = with([&](RunStateValues& r) { r.menuLock = &lock; });
    EXPECT_TRUE(view->OnCommand(kSelect));
    EXPECT_EQ(doc->modeCommand, 0);
    platform::CommandState locked(kSelect, true);
    ASSERT_TRUE(view->OnUpdateCommand(locked));
    EXPECT_FALSE(locked.Checked()) << "no check mark under the lock";
    RunState() = with([](RunStateValues& r) { r.activeAnalysis = 0; });
    EXPECT_TRUE(view->OnCommand(kSelect));
    EXPECT_EQ(doc->modeCommand, kSelect);
    platform::CommandState checked(kSelect, true);
    ASSERT_TRUE(view->OnUpdateCommand(checked));
    EXPECT_TRUE(checked.Checked());

    // The bar's list decides, not what it shows: a hidden Select button keeps
    // its mode, a bar without one has none (a run still leaves Select free).
    RunState() = kept;
    std::vector<ButtonEntry>& buttons = doc->localToolBar.buttons;
    for (ButtonEntry& e : buttons)
        if (e.command == kSelect) e.shown = 0;
    platform::CommandState hidden(kSelect, true);
    ASSERT_TRUE(view->OnUpdateCommand(hidden));
    EXPECT_TRUE(hidden.Enabled());
    std::erase_if(buttons, [](const ButtonEntry& e) { return e.command == kSelect; });
    platform::CommandState gone(kSelect, true);
    ASSERT_TRUE(view->OnUpdateCommand(gone));
    EXPECT_FALSE(gone.Enabled());
    doc->modeCommand = 0;
    EXPECT_TRUE(view->OnCommand(kSelect));
    EXPECT_EQ(doc->modeCommand, 0);
    RunState() = with([](RunStateValues& r) { r.activeAnalysis = 0; });
    platform::CommandState duringRun(kSelect, true);
    ASSERT_TRUE(view->OnUpdateCommand(duringRun));
    EXPECT_TRUE(duringRun.Enabled());
}
}  // namespace
