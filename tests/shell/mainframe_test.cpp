// Tests of the main frame: its menu bar, the status-bar panes and texts, the
// clock timer, and the close sequence (quit question, deferred close while a
// simulation runs, tarn.dat written when the window goes).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/recentlist.h"
#include "platform/dialog.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/messages.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"

namespace {

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShellMessages();
        InstallMessageReporter();
        ResetAllPreferences();
        // Values only start-up sets: the status bar's defaults.
        Prefs().statusBarTrack = 1;
        Prefs().statusBarShowTime = 0;
        // The preferences are set before the frame is made, so it starts from known values and not
        // from those of an earlier test.
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        // The global pointer does not own the frame; frame_ does.
        SetMainFrame(frame_.get());
    }
    void TearDown() override {
        // The frame is destroyed first and the global pointer cleared next, so no later test finds
        // a pointer to a dead frame.
        frame_.reset();
        SetMainFrame(nullptr);
        // A fresh value clears all run flags at once, also after a test that stopped at a failed
        // assertion.
        RunState() = RunStateValues{};
        ResetAllPreferences();
        // The preference reset leaves the status bar alone; give later tests its start-up values.
        Prefs().statusBarTrack = 1;
        Prefs().statusBarShowTime = 0;
        Startup().batchMode = 0;
        Startup().fatalCode = 0;
    }
    std::vector<int> PaneIds() const {
        std::vector<int> ids;
        for (int i = 0; i < frame_->StatusPaneCount(); ++i) ids.push_back(frame_->StatusPaneId(i));
        return ids;
    }

    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MainFrameTest, MenuBarHasTheNineTopLevelMenus) {
    const std::vector<std::string> expected = {"&File",     "&Edit",   "&Component", "&Windows", "&Options",
                                               "&Analysis", "&Design", "&Model",     "&Help"};
    EXPECT_EQ(frame_->MenuBarTitles(), expected);
    EXPECT_EQ(frame_->Title(), "Tarnwick 8.0.1.0");
    EXPECT_TRUE(frame_->MainMenu().HasItem(kCmdExit));
}

TEST_F(MainFrameTest, PanesFollowTheTrackClockAndProgressSettings) {
    // The pane order is fixed and the settings only add panes: the progress pane comes between run
    // state and message, track and clock after the message.
    struct Case {
        int track;
        int clock;
        bool progress;
        std::vector<int> panes;
    };
    const std::vector<Case> cases = {
        {0, 0, false, {kPaneRunState, kPaneMessage}},
        {1, 0, false, {kPaneRunState, kPaneMessage, kPaneTrack}},
        {0, 1, false, {kPaneRunState, kPaneMessage, kPaneClock}},
        {1, 1, false, {kPaneRunState, kPaneMessage, kPaneTrack, kPaneClock}},
        {1, 1, true, {kPaneRunState, kPaneProgress, kPaneMessage, kPaneTrack, kPaneClock}},
    };
    for (const Case& c : cases) {
        Prefs().statusBarTrack = c.track;
        Prefs().statusBarShowTime = c.clock;
        // The bar is made again for each case so that it picks up the changed preferences;
        // progress begins only once the new bar exists.
        ASSERT_TRUE(frame_->CreateMainStatusBar(true));
        if (c.progress) frame_->BeginProgress(100);
        EXPECT_EQ(PaneIds(), c.panes) << "track " << c.track << " clock " << c.clock;
        // Called for every case, so ending a progress that never began must do no harm.
        frame_->EndProgress();
    }
    // The clock pane shows the time at once.
    const std::string clock = frame_->PaneText(kPaneClock);
    EXPECT_TRUE(clock.find(" AM ") != std::string::npos || clock.find(" PM ") != std::string::npos) << clock;
}

TEST_F(MainFrameTest, ClockTimerRunsOnceAndStops) {
    ASSERT_TRUE(frame_->CreateMainStatusBar(true));
    EXPECT_FALSE(frame_->HasTimer(kClockTimerId));
    Prefs().statusBarShowTime = 1;
    frame_->UpdateClockTimer();
    // The second call must leave the timer running: the method brings the timer into line with the
    // preference and does not toggle it.
    frame_->UpdateClockTimer();
    EXPECT_TRUE(frame_->HasTimer(kClockTimerId));
    EXPECT_TRUE(frame_->IsClockRunning());
    Prefs().statusBarShowTime = 0;
    frame_->UpdateClockTimer();
    EXPECT_FALSE(frame_->HasTimer(kClockTimerId));
    EXPECT_FALSE(frame_->IsClockRunning());
}

TEST_F(MainFrameTest, PromptsByIdRepaintOnlyWhenTheIdChanges) {
    ASSERT_TRUE(frame_->CreateMainStatusBar(true));
    // The return value is the id shown before, or -1 when there was none. The first call therefore
    // gives -1 and the repeated one 17680, without a repaint.
    EXPECT_EQ(frame_->SetStatusTextById(17680), -1);
    EXPECT_EQ(frame_->PaneText(kPaneMessage), "The Status Bar");
    const int repaints = frame_->StatusRepaintCount();
    EXPECT_EQ(frame_->SetStatusTextById(17680), 17680);
    EXPECT_EQ(frame_->StatusRepaintCount(), repaints);

    // A text set directly forgets the id: the same id shows again.
    frame_->SetStatusText("Copy & Paste\nsecond line");
    // The pane shows only the first line of a text.
    EXPECT_EQ(frame_->PaneText(kPaneMessage), "Copy & Paste");
    // Room for four characters and the terminator, so "Copy & Paste" must be cut to "Copy" without
    // running past the end.
    char buffer[5];
    frame_->GetStatusText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Copy");
    EXPECT_EQ(frame_->SetStatusTextById(17680), -1);
    // Two repaints are due since the count was taken, one for the direct text and one for the
    // prompt shown again. More than repaints + 1 proves that the second one happened.
    EXPECT_GT(frame_->StatusRepaintCount(), repaints + 1);

    // A hidden bar takes no texts and reads as empty.
    frame_->ToggleStatusBar();
    EXPECT_EQ(Prefs().statusBarVisible, 0);
    frame_->SetStatusText("hidden");
    // The buffer still holds "Copy" from before, so an empty result shows that the call writes a
    // terminator even while the bar is hidden.
    frame_->GetStatusText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

TEST_F(MainFrameTest, StatusBarCommandTogglesAndIsChecked) {
    ASSERT_TRUE(frame_->CreateMainStatusBar(true));
    platform::CommandState state(kCmdStatusBar, true);
    ASSERT_TRUE(frame_->RouteUpdateCommand(state));
    EXPECT_TRUE(state.Checked());
    // The bar starts visible, so the command hides it, and the check mark read afterwards must
    // follow.
    EXPECT_TRUE(frame_->RouteCommand(kCmdStatusBar));
    EXPECT_FALSE(frame_->IsStatusBarVisible());
    platform::CommandState after(kCmdStatusBar, true);
    frame_->RouteUpdateCommand(after);
    EXPECT_FALSE(after.Checked());
}

TEST_F(MainFrameTest, RunStateTextFollowsTheDynamicMode) {
    ASSERT_TRUE(frame_->CreateMainStatusBar(true));
    frame_->UpdateRunStateText();
    EXPECT_EQ(frame_->PaneText(kPaneRunState), "");
    // The analysis number matters only while dynamic mode is on; before this the pane text is
    // empty.
    RunState().dynamicMode = true;
    RunState().dynamicAnalysis = 5;
    frame_->UpdateRunStateText();
    EXPECT_EQ(frame_->PaneText(kPaneRunState), "DC Operating point");
    RunState().dynamicAnalysis = 4;
    frame_->UpdateRunStateText();
    EXPECT_EQ(frame_->PaneText(kPaneRunState), "Dynamic AC");
    // Panes only widen while texts change.
    const int width = frame_->PaneWidth(kPaneRunState);
    frame_->SetRunStateText("");
    EXPECT_EQ(frame_->PaneWidth(kPaneRunState), width);
}

// The quit question: which answer closes, and when it is not asked.
TEST_F(MainFrameTest, QuitQuestionDecidesTheClose) {
    ASSERT_TRUE(frame_->CreateMainStatusBar(true));
    int asked = 0;
    int answer = platform::dlgid::No;
    std::string text;
    // Answers every modal request while it is in scope, so CloseFrame returns without a user. All
    // requests are counted, but the text is kept only from a message box.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        ++asked;
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) text = box->Record().text;
        return answer;
    });
    EXPECT_FALSE(frame_->CloseFrame());
    EXPECT_EQ(asked, 1);
    // rfind with position 0 can match only at the start, so this checks the beginning of the text
    // and leaves the rest free.
    EXPECT_EQ(text.rfind("Quit Tarnwick?", 0), 0u) << text;
    EXPECT_TRUE(frame_->Exists());

    // Batch runs and a switched-off warning close without asking.
    Startup().batchMode = 8;
    EXPECT_TRUE(frame_->CloseFrame());
    // The count stays at 1 from the first close, so the batch close asked nothing, although the
    // answerer would have said No.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(frame_->Exists());
    // Closing the window also clears the global pointer, while the frame object itself lives on in
    // frame_ and can still be asked whether its window exists.
    EXPECT_EQ(GetMainFrame(), nullptr);
}

// Records the save questions of a close of all windows; the first answer is
// Yes to All, which the frame must hand on to the next document.
class mf_ChangedDoc : public CDoc {
public:
    // Every such document starts out modified, so that the close has two changed documents to
    // report.
    explicit mf_ChangedDoc(std::vector<std::pair<int, int>>& questions) : questions_(questions) {
        fileBacked = 1;
        SetModifiedFlag(true);
    }
    // The answer is passed in and out: it is recorded as received, and a 0, meaning no answer yet,
    // becomes 32 for the next document. Returning 0 lets the close go on.
    int QueryClose(int* answer, int changedCount) override {
        questions_.push_back({*answer, changedCount});
        if (*answer == 0) *answer = 32;
        return 0;
    }

private:
    // A reference, because the documents are gone after the close while the list must still be
    // readable by the test.
    std::vector<std::pair<int, int>>& questions_;
};

TEST_F(MainFrameTest, ClosingAllWindowsAsksUnderOneSaveMode) {
    platform::Application::Instance()->SetMainWindow(frame_.get());
    std::vector<std::pair<int, int>> closeQuestions;
    DocumentTemplate changed;
    changed.kind = kDocCircuit;
    changed.createDocument = [&closeQuestions] { return std::unique_ptr<CDoc>(new mf_ChangedDoc(closeQuestions)); };
    changed.createFrame = [] { return std::make_unique<CMDIFrame>(); };
    changed.createView = [] { return std::make_unique<CMDIView>(); };
    RegisterDocumentTemplate(changed);
    ASSERT_NE(CreateDocumentOfKind(kDocCircuit, "/tmp/a.cir"), nullptr);
    ASSERT_NE(CreateDocumentOfKind(kDocCircuit, "/tmp/b.cir"), nullptr);
    Startup().batchMode = 8;  // no quit question
    EXPECT_TRUE(frame_->CloseFrame());
    // Both questions report two changed documents. The first receives 0, the second the 32 that
    // the first one set, which shows that the frame carries one answer through the whole close.
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {32, 2}};
    EXPECT_EQ(closeQuestions, expected);
    // The template's lambda refers to the local closeQuestions, so the templates must be cleared
    // before this test returns.
    ClearDocumentTemplates();
    platform::Application::Instance()->SetMainWindow(nullptr);
    platform::Application::Instance()->PumpEvents();
}

TEST_F(MainFrameTest, YesClosesAndWritesTheSettings) {
    twtest::TempDir folder("tw_mainframe");
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("tarn.dat");
    SetString(&Startup().settingsPath, path.c_str());
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Yes; });
    EXPECT_TRUE(frame_->CloseFrame());
    // Readable after the close because only the window has gone; the frame object is still held by
    // the fixture.
    EXPECT_EQ(frame_->settingsSaveResult, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The close also stores the window's placement. 44 is the length that the placement test below
    // gives a record for PlaceAtStart to accept.
    EXPECT_EQ(Prefs().mainWindowPlacement.length, 44);
    // TearDown does not free this path, so it is released here; a later close would otherwise save
    // into a folder that no longer exists.
    FreeString(&Startup().settingsPath);
}

TEST_F(MainFrameTest, StoredPlacementIsUsedWhenItIsOnTheDesktop) {
    const platform::Rect work = GetWorkArea();
    ASSERT_FALSE(work.IsEmpty());
    WindowPlacement& stored = Prefs().mainWindowPlacement;
    // A zeroed record counts as no stored placement: PlaceAtStart returns false and fills the work
    // area.
    stored = WindowPlacement{};
    EXPECT_FALSE(frame_->PlaceAtStart());
    EXPECT_EQ(frame_->WindowRect(), work);

    stored.length = 44;
    stored.showCmd = platform::show::Normal;
    stored.left = work.left + 10;
    stored.top = work.top + 20;
    stored.right = work.left + 410;
    stored.bottom = work.top + 320;
    EXPECT_TRUE(frame_->PlaceAtStart());
    EXPECT_EQ(frame_->WindowRect(), (platform::Rect{stored.left, stored.top, stored.right, stored.bottom}));

    // Far off every screen: the work area instead.
    stored.left = work.right + 5000;
    // The right edge moves along to keep the width at 400, so the record is well formed and is
    // refused for its position alone.
    stored.right = stored.left + 400;
    EXPECT_FALSE(frame_->PlaceAtStart());
    EXPECT_EQ(frame_->WindowRect(), work);
}

TEST_F(MainFrameTest, CloseWaitsForARunningSimulation) {
    RunState().running = true;
    // A paused run cannot act on the stop request, so the refused close must also lift the pause.
    RunState().paused = true;
    EXPECT_FALSE(frame_->CloseFrame(false));
    EXPECT_TRUE(frame_->Exists());
    EXPECT_TRUE(RunState().stopRequest);
    EXPECT_FALSE(RunState().paused);
    // The menu lock refuses the close outright.
    RunState() = RunStateValues{};
    // The lock is the pointer, not the value behind it: it refuses the close although lock is 0.
    // It points to a local variable, so it must be set back to null before the test ends.
    int lock = 0;
    RunState().menuLock = &lock;
    EXPECT_FALSE(frame_->CloseFrame(false));
    RunState().menuLock = nullptr;
    EXPECT_TRUE(frame_->CloseFrame(false));
}

// ---- opening files: recent-file commands and dropped files ----------------------------

class mf_test_Opener final : public DocumentOpenerPort {
public:
    // The kind comes from the ending alone: 1 for .cir, 2 for .txt, -1 for anything else.
    // Requiring more than four characters keeps size() - 4 from wrapping on short paths.
    int ResolveDocumentExtension(char* path, size_t, int, int) override {
        const std::string p = path;
        if (p.size() > 4 && p.compare(p.size() - 4, 4, ".cir") == 0) return 1;
        if (p.size() > 4 && p.compare(p.size() - 4, 4, ".txt") == 0) return 2;
        return -1;
    }
    int OpenFileOfKind(const char* path, int kind) override {
        // Recorded as the kind, a space and the path, so one comparison checks both what was
        // opened and how.
        opened.push_back(std::to_string(kind) + " " + path);
        return 0;
    }

    std::vector<std::string> opened;
};

// Makes the drop handler callable from the test.
class mf_test_DropFrame : public CMainFrame {
public:
    using CMainFrame::OnDropFiles;
};

TEST(MainFrameFiles, RecentEntriesAndDropsOpenByKind) {
    mf_test_Opener opener;
    // The opener is a local object behind a global pointer, so it is uninstalled again on the last
    // line.
    InstallDocumentOpener(&opener);
    InitRecentLists();
    RecentFiles().Add("/home/ann/b.txt");
    // The newest file comes first, so a.cir becomes entry 18600 and b.txt, added before it, entry
    // 18601.
    RecentFiles().Add("/home/ann/a.cir");
    mf_test_DropFrame frame;
    ASSERT_TRUE(frame.LoadFrame());

    opener.opened.clear();
    EXPECT_TRUE(frame.RouteCommand(18601));
    EXPECT_TRUE(frame.RouteCommand(18610));  // an empty entry does nothing
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"2 /home/ann/b.txt"}));

    // During an analysis the commands are grey and dropped circuits stay shut.
    RunState().activeAnalysis = 1;
    platform::CommandState state(18600, true);
    frame.RouteUpdateCommand(state);
    EXPECT_FALSE(state.Enabled());
    opener.opened.clear();
    // One file of each sort: the circuit is refused because of the analysis, the text file opens,
    // and the unknown ending is skipped without stopping the others.
    frame.OnDropFiles({"/x/amp.cir", "/x/notes.txt", "/x/picture.xyz"}, platform::Point{});
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"2 /x/notes.txt"}));
    // -1 means no analysis. This is a plain test without the fixture's TearDown, so the global
    // value has to be put back by hand.
    RunState().activeAnalysis = -1;
    opener.opened.clear();
    frame.OnDropFiles({"/x/amp.cir"}, platform::Point{});
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"1 /x/amp.cir"}));

    FreeRecentLists();
    InstallDocumentOpener(nullptr);
}

}  // namespace

namespace {
// The built analysis dialogs and Global Settings have their menu entries.
TEST_F(MainFrameTest, TransferFunctionSensitivityAndGlobalSettingsAreInTheMenus) {
    platform::Menu& bar = frame_->MainMenu();
    // Popups are counted from 0 in menu bar order, so 4 is Options and 5 is Analysis. The expected
    // text includes the shortcut after the tab.
    const struct {
        int popup;
        int id;
        const char* text;
    } entries[] = {{5, kCmdTransferFunctionDialog, "Transfer &Function...\tAlt+7"},
                   {5, kCmdSensitivityDialog, "&Sensitivity...\tAlt+6"},
                   {4, kCmdDefaultPropertiesDialog, "&Default Properties For New Circuits...\tAlt+F10"},
                   {4, kCmdGlobalSettingsDialog, "&Global Settings...\tCtrl+Shift+G"},
                   {4, kCmdShowAllPathsDialog, "Show All &Paths"}};
    for (const auto& e : entries) {
        // An assertion rather than an expectation, because the next line uses the pointer.
        ASSERT_NE(bar.PopupAt(e.popup), nullptr);
        EXPECT_EQ(bar.PopupAt(e.popup)->ItemText(e.id), e.text);
    }
}
}  // namespace
