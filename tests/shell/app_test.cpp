// Tests of the application: a whole start-up off-screen (main frame, menu bar,
// status bar, a picture of the window, tarn.dat on close), the single
// instance, failed starts, the accelerator filter and the timed auto-save.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "shell/ui/app.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "tests/support/tempdir.h"

namespace {

// Drives the application object from outside: a command line goes into InitInstance, and the tests
// look at the main frame, the exit code and the files left in a scratch home folder. Later parts
// skip that start-up and build a frame of their own, to feed keys to the accelerator filter or to
// move a fake clock under the auto-save. The main frame pointer, run state, preferences and modal
// depth belong to the whole process, so the fixtures put them back. The process id in the instance
// name keeps test processes running side by side from finding each other's instance.
std::string app_test_InstanceName() { return "tw8demo-test-" + std::to_string(getpid()); }

// A start-up in a fresh home folder; every test leaves the process as it found it.
class AppStartTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp skips the test body but not TearDown, so no test runs against the
    // real home folder when the scratch folder could not be made.
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
    }
    // The application goes first, while the home folder still points at the scratch folder. home_
    // is a member and outlives this call.
    void TearDown() override {
        app_.reset();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }
    std::string HomeFile(const char* name) const { return home_.Path() + "/" + name; }

    twtest::TempDir home_{"tw_app"};
    // Built together with the fixture, so the constructor runs before SetUp has set the home
    // folder.
    std::unique_ptr<CSimulatorApp> app_ = std::make_unique<CSimulatorApp>();
};

TEST_F(AppStartTest, StartsShowsTheFrameAndClosesSavingSettings) {
    app_->instanceName = app_test_InstanceName();
    ASSERT_TRUE(app_->InitInstance(""));
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame, app_->mainFrame);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_EQ(frame->Title(), "Tarnwick 8.0.1.0");
    EXPECT_EQ(platform::Application::Instance()->MainWindow(), frame);

    const std::vector<std::string> menus = {"&File",     "&Edit",   "&Component", "&Windows", "&Options",
                                            "&Analysis", "&Design", "&Model",     "&Help"};
    EXPECT_EQ(frame->MenuBarTitles(), menus);
    // Defaults: the track pane on, the clock off.
    ASSERT_EQ(frame->StatusPaneCount(), 3);
    EXPECT_EQ(frame->StatusPaneId(0), kPaneRunState);
    EXPECT_EQ(frame->StatusPaneId(1), kPaneMessage);
    EXPECT_EQ(frame->StatusPaneId(2), kPaneTrack);
    EXPECT_TRUE(frame->IsStatusBarVisible());

    const std::string picture = HomeFile("frame.png");
    ASSERT_TRUE(frame->SaveImage(picture));
    std::ifstream png(picture, std::ios::binary);
    char signature[8] = {};
    png.read(signature, sizeof signature);
    // A PNG file starts with the byte 0x89 and then the three letters, hence the offset of 1. If
    // nothing could be read, the array stays zero and the comparison fails.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");

    EXPECT_TRUE(frame->CloseFrame(false));
    EXPECT_EQ(GetMainFrame(), nullptr);
    // Looked for before ExitInstance is called, so the file has to be there once the frame has
    // closed.
    EXPECT_TRUE(std::filesystem::exists(HomeFile("tarn.dat")));
    EXPECT_EQ(app_->ExitInstance(), 0);
}

TEST_F(AppStartTest, SecondStartHandsItsFilesToTheFirstAndEnds) {
    // The name is claimed before the application starts, so InitInstance finds it taken. Both
    // handlers are set before the claim, ready for the first message.
    platform::SingleInstance first(app_test_InstanceName());
    std::vector<std::string> handed;
    first.SetActivateHandler([] {});
    first.SetFilesHandler([&handed](const std::vector<std::string>& files) { handed = files; });
    ASSERT_TRUE(first.Claim());
    app_->instanceName = app_test_InstanceName();
    // Three of the four words are files: /T is a switch, and the quotes keep the name with a blank
    // in one piece.
    EXPECT_FALSE(app_->InitInstance("amp.cir /T \"my dir/b.ckt\" /home/ann/c.cir"));
    EXPECT_TRUE(app_->OtherInstanceFound());
    EXPECT_EQ(app_->HandedOverFiles(), 3);
    EXPECT_EQ(app_->ExitCode(), 0);
    EXPECT_EQ(GetMainFrame(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(HomeFile("tarn.dat")));
    // The first instance lives in this same process, so its handler gets to run when the event
    // loop turns; a plain check here could come too early.
    ASSERT_TRUE(platform::Application::Instance()->RunUntil([&handed] { return !handed.empty(); }, 5000));
    // Relative names are completed with the folder of the second start, since the first instance
    // may well be running in another one.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(handed, (std::vector<std::string>{here + "/amp.cir", here + "/my dir/b.ckt", "/home/ann/c.cir"}));
}

TEST(AppCommandLineTest, NamedFilesAreFullPathsAndBatchLinesNameNone) {
    struct Case {
        const char* line;
        std::vector<std::string> files;
    };
    // Relative names are joined to the given folder and then tidied: "../lib/x.cir" in /work
    // becomes /lib/x.cir, and "./y.ckt" becomes /work/y.ckt. A line whose first word starts with @
    // gives an empty list even if a circuit follows, also with blanks or a quote before the @.
    const Case cases[] = {
        {"", {}},
        {"/T", {}},
        {"amp.cir", {"/work/amp.cir"}},
        {"../lib/x.cir /A ./y.ckt", {"/lib/x.cir", "/work/y.ckt"}},
        {"\"a b/c.cir\"", {"/work/a b/c.cir"}},
        {"@batch.txt amp.cir", {}},
        {"  \"@batch file.txt\"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(NamedFilesOfCommandLine(c.line, "/work"), c.files) << c.line;
    EXPECT_TRUE(IsBatchCommandLine(" @b.txt /S"));
    EXPECT_FALSE(IsBatchCommandLine("b@x.cir"));
}

TEST_F(AppStartTest, BadCommandLineEndsWithStatusOneAndWritesNothing) {
    app_->instanceName.clear();
    // Answers any modal request at once; a message box would otherwise wait for a user who is not
    // there.
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    EXPECT_FALSE(app_->InitInstance("amp.cir /X"));
    EXPECT_EQ(app_->ExitInstance(), kExitFailure);
    EXPECT_EQ(GetMainFrame(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(HomeFile("tarn.dat")));
}

TEST_F(AppStartTest, BatchStartEndsAfterStartUpAndSavesSettings) {
    const std::string batch = HomeFile("batch.txt");
    std::ofstream(batch) << "amp.cir /T\r\n";
    // A batch run beside an interactive one neither hands over nor listens.
    platform::SingleInstance interactive(app_test_InstanceName());
    int asked = 0;
    interactive.SetActivateHandler([&asked] { ++asked; });
    ASSERT_TRUE(interactive.Claim());
    app_->instanceName = app_test_InstanceName();
    // False is no failure here: the batch has run by the time InitInstance returns and no event
    // loop is to follow. The 0 from ExitInstance below tells it apart from a failed start.
    EXPECT_FALSE(app_->InitInstance(("@" + batch).c_str()));
    EXPECT_FALSE(app_->OtherInstanceFound());
    EXPECT_EQ(BatchMode(), 8);
    // Gives an activation message that may be waiting the chance to reach the handler; without
    // this the count of 0 would prove nothing.
    platform::Application::Instance()->PumpEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(app_->ExitInstance(), 0);
    EXPECT_TRUE(std::filesystem::exists(HomeFile("tarn.dat")));
}

// ---- accelerator filter ------------------------------------------------------------

class app_test_RecordingFrame : public CMainFrame {
public:
    // Takes the command without passing it on to CMainFrame, so a routed key is recorded but opens
    // no dialog and changes no state.
    bool OnCommand(int id) override {
        commands.push_back(id);
        return true;
    }
    std::vector<int> commands;
};

class AppAccelerators : public ::testing::Test {
protected:
    void SetUp() override {
        LoadAcceleratorTables();
        ASSERT_TRUE(frame_.LoadFrame());
        SetMainFrame(&frame_);
    }
    // The frame is a member and is destroyed after this, so the process-wide pointer to it has to
    // be cleared first.
    void TearDown() override {
        SetMainFrame(nullptr);
        RunState() = RunStateValues{};
        Dialogs().modalDepth = 0;
    }
    // The command the filter routed for the key, 0 for none.
    int Routed(int keyCode, unsigned modifiers) {
        // Cleared for each key, so that a command left from the key before cannot pass for this
        // one. The filter's return value must agree with whether a command arrived.
        frame_.commands.clear();
        const bool translated = TranslateAppAccelerators(keyCode, modifiers);
        EXPECT_EQ(translated, !frame_.commands.empty());
        return frame_.commands.empty() ? 0 : frame_.commands.back();
    }

    app_test_RecordingFrame frame_;
};

TEST_F(AppAccelerators, TablesSwitchWithTheRunState) {
    using platform::ModAlt;
    using platform::ModCtrl;
    using platform::ModShift;
    namespace key = platform::key;
    struct Case {
        const char* state;
        int activeAnalysis;
        int dynamic;
        int modal;
        int key;
        unsigned modifiers;
        int command;
    };
    // The same key is tried in several states: F4 gives nothing when idle but 17151 with analysis
    // 0 active, while Alt+1 gives 17620 when idle and nothing during the analysis. An
    // activeAnalysis of -1 means idle, and a command of 0 means that the filter let the key pass.
    const std::vector<Case> cases = {
        {"idle: Alt+1 of 507", -1, 0, 0, '1', ModAlt, 17620},
        {"idle: Ctrl+N of 507", -1, 0, 0, 'N', ModCtrl, 11400},
        {"idle: F2 of 500", -1, 0, 0, key::Function(2), 0, 16068},
        {"idle: F4 is the analysis table's", -1, 0, 0, key::Function(4), 0, 0},
        {"analysis: F4 of 506", 0, 0, 0, key::Function(4), 0, 17151},
        {"analysis: Alt+1 does nothing", 0, 0, 0, '1', ModAlt, 0},
        {"dynamic: F5 does nothing", 1, 1, 0, key::Function(5), 0, 0},
        {"dynamic: F2 still works", 1, 1, 0, key::Function(2), 0, 16068},
        {"modal: only 515", -1, 0, 1, key::Function(2), 0, 0},
        {"modal: Ctrl+Shift+W of 515", -1, 0, 1, 'W', ModCtrl | ModShift, 1022},
        {"view tables are not the filter's", -1, 0, 0, 'S', ModCtrl, 0},
    };
    for (const Case& c : cases) {
        // All three values are set for each row, so no row depends on the state the previous one
        // left.
        RunState().activeAnalysis = c.activeAnalysis;
        RunState().dynamicMode = c.dynamic != 0;
        Dialogs().modalDepth = c.modal;
        EXPECT_EQ(Routed(c.key, c.modifiers), c.command) << c.state;
    }
}

TEST_F(AppAccelerators, SeventeenTablesAreLoaded) {
    // Table 501 is listed with size 0: it must exist although it has no entries, which is why the
    // pointer and the size are checked apart.
    const std::vector<std::pair<int, int>> sizes = {{500, 20}, {515, 1}, {504, 10}, {506, 6}, {507, 22},
                                                    {514, 6},  {517, 5}, {518, 4},  {508, 2}, {501, 0}};
    for (const auto& [id, size] : sizes) {
        ASSERT_NE(GetAcceleratorTable(id), nullptr) << id;
        EXPECT_EQ(GetAcceleratorTable(id)->Size(), size) << id;
    }
    int tables = 0;
    // Each comparison adds 0 or 1. Of the twenty ids from 500 to 519, three must therefore give a
    // null pointer.
    for (int id = 500; id <= 519; ++id) tables += GetAcceleratorTable(id) != nullptr;
    EXPECT_EQ(tables, 17);
}

// ---- auto-save ---------------------------------------------------------------------------

TEST(AppAutoSave, IntervalHoldsPastThe32BitMillisecondWrap) {
    // 2^32 ms is about 49.7 days; the clock here is in seconds of 64 bits.
    const long long wrap = 4294967LL;
    struct Case {
        long long now;
        long long last;
        int minutes;
        bool due;
    };
    // The interval is reached at equality: 600 seconds are 10 minutes and due, 599 are not. Across
    // the wrap, (wrap + 300) - (wrap - 300) is 600 and due, while wrap + 200 leaves 500. An
    // interval of 0 minutes is due even when no time has passed.
    const std::vector<Case> cases = {
        {600, 0, 10, true},
        {599, 0, 10, false},
        {wrap + 300, wrap - 300, 10, true},
        {wrap + 200, wrap - 300, 10, false},
        {100LL * 86400, 100LL * 86400 - 59, 1, false},
        {100LL * 86400, 100LL * 86400, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoSaveDue(c.now, c.last, c.minutes), c.due) << c.now << " " << c.last;
}

class app_test_TextDoc : public CDoc {
public:
    app_test_TextDoc() : CDoc(kDocText) {}
};

class app_test_SavingView : public CMDIView {
public:
    app_test_SavingView() : CMDIView(kDocText) {}
    bool OnCommand(int id) override {
        if (id != viewcmd::FileSave) return CMDIView::OnCommand(id);
        ++saves;
        // Clears the flag as a real save would; otherwise the document would still count as
        // changed at the next check.
        if (GetDocument()) GetDocument()->SetModifiedFlag(false);
        return true;
    }
    int saves = 0;
};

class AppAutoSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame_.LoadFrame());
        SetMainFrame(&frame_);
        platform::Application::Instance()->SetMainWindow(&frame_);
        // The template has to be registered before CreateDocumentOfKind can make a document and
        // its view of this kind.
        RegisterDocumentTemplate(MakeDocumentTemplate<app_test_TextDoc, CMDIFrame, app_test_SavingView>(kDocText));
        doc_ = CreateDocumentOfKind(kDocText, "notes.txt");
        ASSERT_NE(doc_, nullptr);
        ASSERT_NE(doc_->MainView(), nullptr);
        doc_->fileBacked = 1;
        // The clock reads the member at each call, so a test moves time by changing clock_. It
        // captures the fixture, so TearDown has to take it out again.
        SetAutoSaveClock([this] { return clock_; });
    }
    void TearDown() override {
        // Documents are closed while their templates and the frame still exist; doc_ must not be
        // used after this.
        CloseAllDocuments();
        ClearDocumentTemplates();
        platform::Application::Instance()->SetMainWindow(nullptr);
        SetMainFrame(nullptr);
        SetAutoSaveClock(nullptr);
        RunState() = RunStateValues{};
        ResetAllPreferences();
    }

    // How often the document's view was asked to save.
    int Saves() const { return static_cast<const app_test_SavingView*>(doc_->MainView())->saves; }

    CMainFrame frame_;
    CDoc* doc_ = nullptr;
    long long clock_ = 0;  // seconds, as the auto-save reads them
};

TEST_F(AppAutoSaveTest, SavesChangedDocumentsWhenTheIntervalHasPassed) {
    Prefs().autoSaveEvery = 1;
    Prefs().autoSaveMinutes = 10;
    clock_ = 5000000;  // past the point where a 32-bit tick count wraps
    doc_->SetModifiedFlag(true);
    frame_.CheckAutoSave();
    EXPECT_EQ(Saves(), 1);
    EXPECT_EQ(frame_.lastAutoSaveSeconds, 5000000);

    doc_->SetModifiedFlag(true);
    // 9 minutes after the last save are 540 of the 600 seconds needed, so nothing happens; the
    // further 60 seconds below reach the limit exactly.
    clock_ += 9 * 60;
    frame_.CheckAutoSave();
    EXPECT_EQ(Saves(), 1);
    clock_ += 60;
    frame_.CheckAutoSave();
    EXPECT_EQ(Saves(), 2);

    // Unchanged documents are left alone; nothing saves during an analysis.
    frame_.CheckAutoSave();
    EXPECT_EQ(Saves(), 2);
    // With 0 minutes a save is due at any time, which leaves the running analysis as the one thing
    // that can hold it back. The document stays changed, so the next check after the analysis
    // saves it.
    Prefs().autoSaveMinutes = 0;
    doc_->SetModifiedFlag(true);
    RunState().activeAnalysis = 0;
    frame_.CheckAutoSave();
    EXPECT_EQ(Saves(), 2);
    RunState().activeAnalysis = -1;
    frame_.CheckAutoSave();
    EXPECT_EQ(Saves(), 3);
}

TEST_F(AppAutoSaveTest, OffMeansNeverSaved) {
    Prefs().autoSaveEvery = 0;
    // An interval of 0 would make a save due at once, so it must be autoSaveEvery that prevents
    // it.
    Prefs().autoSaveMinutes = 0;
    doc_->SetModifiedFlag(true);
    frame_.CheckAutoSave();
    EXPECT_EQ(Saves(), 0);
}

}  // namespace
