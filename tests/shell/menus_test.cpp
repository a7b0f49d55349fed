// The main menu's run-time lists (recent files, document windows), the
// states of the frame's commands under the run state, the list-selection
// dialog and the combo-box helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/preferences.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/menus.h"
#include "shell/messages.h"
#include "shell/ui/numfmtdlg.h"
#include "shell/report.h"
#include "shell/ui/smalldlgs.h"
#include "tests/support/test_reporter.h"

namespace {

// Drives the main frame's menus and the shell's dialogs without a user. Menu tests call
// PrepareToShow on a popup and read its items back, state tests route a CommandState through the
// frame, and dialog tests answer DoModal from a ScopedModalAnswerer callback. The run state, run
// context, recent lists and document templates are shared by the whole process, so a test's
// changes are undone in TearDown or at its end. This helper flattens a menu to one string per
// item, "-" or text#id, so order, caption and id are compared together.
std::vector<std::string> mu_test_Texts(platform::Menu& menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < menu.ItemCount(); ++i) {
        const platform::Menu::ItemInfo item = menu.ItemAt(i);
        texts.push_back(item.separator ? "-" : item.text + "#" + std::to_string(item.id));
    }
    return texts;
}

class MenusTest : public ::testing::Test {
protected:
    // If loading the frame fails, the fatal assertion skips the test body and the frame is never
    // published through SetMainFrame. TearDown still runs. frame_ keeps ownership; SetMainFrame
    // gets a raw pointer.
    void SetUp() override {
        RegisterShellMessages();
        InstallMessageReporter();
        InitRecentLists();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
    }
    void TearDown() override {
        // Documents are closed while the frame and their templates still exist.
        CloseAllDocuments();
        ClearDocumentTemplates();
        frame_.reset();
        SetMainFrame(nullptr);
        // Back to the defaults, so an analysis or lock set by one test does not grey commands in
        // the next.
        RunState() = RunStateValues{};
        FreeRecentLists();
    }
    bool Enabled(int id) {
        platform::CommandState state(id, true);
        frame_->RouteUpdateCommand(state);
        return state.Enabled();
    }
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(MenusTest, FileMenuEndsWithTheNonEmptyRecentFilesAndExit) {
    platform::Menu& file = *frame_->MainMenu().PopupAt(0);
    // Counts the items above Exit; the recent entries are expected from this index on.
    const int fixed = file.ItemCount() - 1;  // Exit alone at start
    file.PrepareToShow();
    EXPECT_EQ(file.ItemAt(file.ItemCount() - 1).id, kCmdExit);
    EXPECT_EQ(file.ItemCount(), fixed + 1);

    // Entry 0 empty: the second entry is numbered 1 and keeps its own id.
    const char* prefix = RecentFiles().KeyPrefix();
    // Keys count from 1 and entries from 0: key 1 empties entry 0 and key 2 fills entry 1, whose
    // command id is 18601.
    RecentFiles().ReadKey((std::string(prefix) + "1").c_str(), "");
    RecentFiles().ReadKey((std::string(prefix) + "2").c_str(), "/d/b.cir");
    file.PrepareToShow();
    file.PrepareToShow();  // rebuilt, not appended twice
    std::vector<std::string> tail = mu_test_Texts(file);
    tail.erase(tail.begin(), tail.begin() + fixed);
    EXPECT_EQ(tail, (std::vector<std::string>{"&1 /d/b.cir#18601", "-", "E&xit\tAlt+F4#12513"}));

    // With the last path gone, its separator must go too, which brings the count back to the fixed
    // items plus Exit.
    RecentFiles().ReadKey((std::string(prefix) + "2").c_str(), "");
    file.PrepareToShow();
    EXPECT_EQ(file.ItemCount(), fixed + 1);
}

TEST_F(MenusTest, WindowsMenuListsNineWindowsThenMoreWindows) {
    RegisterDocumentTemplate(MakeDocumentTemplate<CDoc, CMDIFrame, CMDIView>(kDocText));
    platform::Application::Instance()->SetMainWindow(frame_.get());
    frame_->Show(platform::show::Normal);
    std::vector<CDoc*> docs;
    // Ten documents are one more than the nine numbered entries, which forces the extra item for
    // the remaining windows.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "/w/doc" + std::to_string(i) + ".txt";
        CDoc* doc = CreateDocumentOfKind(kDocText, name.c_str());
        ASSERT_NE(doc, nullptr);
        doc->MainView()->ShowFrame(platform::show::Normal);
        docs.push_back(doc);
    }
    platform::Menu& windows = *frame_->MainMenu().PopupAt(3);
    const int fixed = windows.ItemCount();
    windows.PrepareToShow();
    windows.PrepareToShow();
    // Eleven added items: one separator, nine windows and the item for more windows. A second
    // PrepareToShow must not add another set.
    ASSERT_EQ(windows.ItemCount(), fixed + 11);
    EXPECT_TRUE(windows.ItemAt(fixed).separator);
    EXPECT_EQ(windows.ItemAt(fixed + 1).text.substr(0, 3), "&1 ");
    EXPECT_EQ(windows.ItemAt(fixed + 9).id, kCmdWindowLast);
    EXPECT_EQ(windows.ItemAt(fixed + 10).id, kCmdMoreWindows);

    // An entry activates the window it names and is checked while active.
    CDoc* named = DocumentOfWindowEntry(windows, kCmdWindowFirst + 4);
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(frame_->RouteCommand(kCmdWindowFirst + 4));
    platform::Application::Instance()->PumpEvents();
    EXPECT_EQ(GetActiveDocument(), named);
    platform::CommandState state(kCmdWindowFirst + 4, true);
    frame_->RouteUpdateCommand(state);
    EXPECT_TRUE(state.Checked());

    // With one window left the list is a separator and one entry.
    for (size_t i = 1; i < docs.size(); ++i) docs[i]->OnCloseDocument();
    windows.PrepareToShow();
    EXPECT_EQ(windows.ItemCount(), fixed + 2);
    // The application was given a raw pointer to the frame, which TearDown destroys.
    platform::Application::Instance()->SetMainWindow(nullptr);
}

TEST_F(MenusTest, OverlapPutsTheAnalysisWindowOverItsCircuit) {
    RegisterDocumentTemplate(MakeDocumentTemplate<CDoc, CMDIFrame, CMDIView>(kDocText));
    platform::Application::Instance()->SetMainWindow(frame_.get());
    frame_->Show(platform::show::Normal);
    CDoc* circuit = CreateDocumentOfKind(kDocText, "/w/amp.ckt");
    CDoc* analysis = CreateDocumentOfKind(kDocText, "/w/amp.ckt Transient");
    ASSERT_TRUE(circuit && analysis);
    circuit->MainView()->ShowFrameMaximized();
    analysis->MainView()->ShowFrame(platform::show::Normal);
    // Two open windows are not enough: the command stays off until an analysis is active and the
    // run context names both windows.
    EXPECT_FALSE(Enabled(kCmdWindowsOverlap));
    RunState().activeAnalysis = 0;
    RunContext& context = CurrentRunContext();
    context.circuitDocument = circuit;
    context.circuitView = circuit->MainView();
    context.analysisDocument = analysis;
    context.analysisView = analysis->MainView();
    ASSERT_TRUE(Enabled(kCmdWindowsOverlap));
    EXPECT_TRUE(frame_->RouteCommand(kCmdWindowsOverlap));
    platform::Application::Instance()->PumpEvents();
    const platform::Rect client = frame_->MdiClientRect();
    const int w = client.Width(), h = client.Height();
    EXPECT_EQ(circuit->MainFrameWindow()->WindowRect().Width(), w);
    // The front window takes half the client area each way, rounded down: a client 801 wide gives
    // 400. The circuit behind it keeps the full width.
    const platform::Rect front = analysis->MainFrameWindow()->WindowRect();
    EXPECT_EQ(front.Width(), w / 2);
    EXPECT_EQ(front.Height(), h / 2);
    // The context holds raw pointers to both documents and their views. TearDown closes the
    // documents but does not clear the context, so it is emptied here.
    ClearRunContext();
    platform::Application::Instance()->SetMainWindow(nullptr);
}

TEST_F(MenusTest, CommandStatesFollowTheRunState) {
    // Only the address matters: a non-null menuLock is the lock. The variable must outlive every
    // routed update, and the run state is reset before it goes out of scope.
    const int lock = 0;
    const struct {
        const char* state;
        // A plain function pointer accepts only lambdas without captures, so the lock's address is
        // passed as a parameter.
        void (*set)(RunStateValues&, const int*);
        // Each flag but the last covers two commands: fileNew also gives the expected state of
        // Open, and paths that of Cleanup.
        bool fileNew, paths, exitOn;
    } cases[] = {
        {"idle", [](RunStateValues&, const int*) {}, true, true, true},
        {"running", [](RunStateValues& r, const int*) { r.activeAnalysis = 0, r.running = true; }, true, false, true},
        {"paused", [](RunStateValues& r, const int*) { r.activeAnalysis = 1, r.paused = true; }, true, false, true},
        {"menu lock", [](RunStateValues& r, const int* l) { r.menuLock = const_cast<int*>(l); }, false, false, false},
    };
    for (const auto& c : cases) {
        // Every case starts from the defaults; otherwise running from the second row would still
        // be set in the paused one.
        RunState() = RunStateValues{};
        c.set(RunState(), &lock);
        // Without the analysis window (InAnalysisMode false) New stays on
        // during a run; only the lock takes it away.
        EXPECT_EQ(Enabled(kCmdFileNew), c.fileNew) << c.state;
        EXPECT_EQ(Enabled(kCmdFileOpen), c.fileNew) << c.state;
        EXPECT_EQ(Enabled(kCmdFilePaths), c.paths) << c.state;
        EXPECT_EQ(Enabled(kCmdFileCleanup), c.paths) << c.state;
        EXPECT_EQ(Enabled(kCmdExit), c.exitOn) << c.state;
        // This is the id of recent entry 0, as entry 1 has 18601. It is stricter than Open: a run
        // or a pause disables it, while Open stays on.
        EXPECT_EQ(Enabled(18600), c.state == std::string("idle")) << c.state;
    }
    RunState() = RunStateValues{};
    // No document window: the view commands are grey and Undo says so.
    EXPECT_FALSE(Enabled(viewcmd::FileSave));
    EXPECT_FALSE(Enabled(viewcmd::FileClose));
    platform::CommandState undo(viewcmd::EditUndo, true);
    frame_->RouteUpdateCommand(undo);
    EXPECT_FALSE(undo.Enabled());
    EXPECT_EQ(undo.Text(), "Can't Undo\tCtrl+Z");
}

// ---- the list-selection dialog -------------------------------------------------------------

TEST(ListSelectDlg, SortedListReportsCallerPositionsOrListPositions) {
    // The caller's order is gamma 0, alpha 1, beta 2; the sorted list shows alpha 0, beta 1, gamma
    // 2. Choosing alpha and gamma therefore reports 1, 0 as caller positions or 0, 2 as list rows.
    // Results come in list order either way.
    for (const bool callerPositions : {true, false}) {
        CListSelectDlg dialog;
        dialog.title = "Delete 3D Window";
        dialog.items = {"gamma", "alpha", "beta"};
        dialog.flags = kListSelectSorted | (callerPositions ? kListSelectReportPositions : 0u);
        dialog.initialSelection = -1;
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
            // A cast to a reference throws if another kind of dialog asks, so a wrong request
            // cannot pass unnoticed.
            auto& d = dynamic_cast<CListSelectDlg&>(request);
            EXPECT_EQ(d.GetItemText(kListSelectList, 0), "alpha");
            d.SetItemSelected(kListSelectList, 0, true);  // alpha
            d.SetItemSelected(kListSelectList, 2, true);  // gamma
            return platform::dlgid::Ok;
        });
        ASSERT_EQ(dialog.DoModal(), platform::dlgid::Ok);
        ASSERT_EQ(dialog.selectionCount, 2);
        const std::vector<int> got(dialog.selection, dialog.selection + 2);
        EXPECT_EQ(got, callerPositions ? std::vector<int>({1, 0}) : std::vector<int>({0, 2}));
    }
}

TEST(ListSelectDlg, SelectionWithoutMemoryReportsAndCancels) {
    std::vector<int> codes;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        codes.push_back(r.code());
        return platform::dlgid::Ok;
    });
    CListSelectDlg dialog;
    dialog.items = {"a", "b"};
    dialog.selectAll = true;
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) {
        // The selection array is the next allocation.
        SetAllocFailureAfter(0);
        return platform::dlgid::Ok;
    });
    const int result = dialog.DoModal();
    // Injection is switched off before the checks, since they and later tests may allocate.
    SetAllocFailureAfter(-1);
    // The answer was Ok, but without an array to hold the selection the caller must see a cancel,
    // a zero count and a null pointer.
    EXPECT_EQ(result, platform::dlgid::Cancel);
    EXPECT_EQ(dialog.selectionCount, 0);
    EXPECT_EQ(dialog.selection, nullptr);
    EXPECT_EQ(codes, std::vector<int>{kResultNoMemory});
}

TEST(ComboHelpers, NumbersSelectionAndFilling) {
    platform::Dialog panel(platform::DialogDesc{
        "combo", 100, 60, "", 0, {platform::ControlDesc{platform::ControlKind::ComboBox, 50, "", 5, 5, 80, 60, 0}}});
    ASSERT_TRUE(panel.CreateModeless());
    ComboFillNumbers(panel, 50, 3, 9);  // beyond the items: the first one
    EXPECT_EQ(ComboGetSelNumber(panel, 50), 1);
    // Selects by number, not by index: 3 is the item reading "3", at index 2.
    ComboSetSelNumber(panel, 50, 3);
    EXPECT_EQ(panel.GetItemText(50, panel.GetSel(50)), "3");
    // Clears the selection; both getters then return -1.
    ComboSetSelNumber(panel, 50, -1);
    EXPECT_EQ(ComboGetSelNumber(panel, 50), -1);
    EXPECT_EQ(ComboGetSelData(panel, 50), -1);

    // Filling replaces the earlier numbers, so the count is 3 and not 6. The item data here equals
    // the position, 1 for "Log".
    FillComboBox(panel, 50, {"Linear", "Log", "List"}, 1);
    EXPECT_EQ(panel.Count(50), 3);
    EXPECT_EQ(ComboGetSelData(panel, 50), 1);
    EXPECT_EQ(ComboSelectString(panel, 50, "List"), 2);
    // Matching is case-sensitive, and a failed search leaves the selection alone: "List" is still
    // chosen below.
    EXPECT_EQ(ComboSelectString(panel, 50, "list"), -1);
    std::string text;
    EXPECT_EQ(ListBoxGetSelText(panel, 50, &text), 2);
    EXPECT_EQ(text, "List");
    panel.DestroyDialog();
}

TEST(ListSelectDlg, ChosenAnalysisWindowsCloseLastChosenFirst) {
    // Records its title on closing and then deletes itself, so instances must come from new. The
    // name is stored first because no member may be touched after the delete.
    struct Window : CDoc {
        Window(const char* title, std::vector<std::string>* closed) : closed_(closed) { SetTitle(title); }
        void OnCloseDocument() override {
            closed_->push_back(PathName());
            delete this;
        }
        std::vector<std::string>* closed_;
    };
    std::vector<std::string> closed;
    ObjectList windows;
    windows.Init();
    for (const char* title : {"3D 1", "3D 2", "3D 3"}) windows.AddWindow(new Window(title, &closed));
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CListSelectDlg&>(request);
        EXPECT_EQ(d.GetItemText(kListSelectList, 1), "3D 2");
        d.SetItemSelected(kListSelectList, 0, true);
        d.SetItemSelected(kListSelectList, 2, true);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(ChooseWindowsToDelete(windows, "Delete 3D Window", nullptr), 2);
    // Rows 0 and 2 were chosen. Closing from the back keeps the remaining row numbers valid:
    // removing row 0 first would move "3D 3" to row 1.
    EXPECT_EQ(closed, (std::vector<std::string>{"3D 3", "3D 1"}));
    ASSERT_EQ(windows.count, 1);
    windows.DeleteAllWindows();
}

TEST(NumberFormatDlg, StylesDigitsAndTheSample) {
    // A spec is a digit count with an optional style letter. Decimal with 4 digits gives "4F",
    // scientific keeps the old count and turns "4F" into "4E", and engineering is stored as bare
    // digits, so 40 typed becomes "16".
    const struct {
        const char* opened;
        int radio;           // the user's choice, 0 none
        const char* digits;  // typed, null none
        const char* stored;
        bool changed;
    } cases[] = {
        {"5E", 0, nullptr, "5E", false},
        {"3", kFormatDecimal, "4", "4F", true},
        {"2G", kFormatEngineering, "40", "16", true},  // digits clamp at 16
        {"4F", kFormatScientific, nullptr, "4E", true},
    };
    for (const auto& c : cases) {
        // The dialog writes its result back into this string, so each case works on its own copy.
        std::string spec = c.opened;
        std::string sample;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& d = dynamic_cast<CNumberFormatDlg&>(request);
            if (c.radio) d.UserClick(c.radio);
            if (c.digits) d.UserSetText(kFormatDigitsEdit, c.digits);
            // Read after the simulated input and before the answer, while the dialog is still
            // open. Only its presence is checked, not its text.
            sample = d.GetText(kFormatSample);
            return platform::dlgid::Ok;
        });
        CNumberFormatDlg dialog(spec);
        EXPECT_EQ(dialog.DoModal(), platform::dlgid::Ok) << c.opened;
        EXPECT_EQ(spec, c.stored) << c.opened;
        EXPECT_EQ(dialog.changed, c.changed) << c.opened;
        EXPECT_FALSE(sample.empty()) << c.opened;
    }
}

}  // namespace
