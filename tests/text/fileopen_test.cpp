// The shell's file commands driven through the real main window: File > New
// by kind, File > Open of several files each opening by its kind (the text
// kind through the opener the start-up installs), the recent files, the
// start-up window that a first opened file replaces, and undo and redo of a
// circuit edit through the shared Edit commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/support.h"
#include "core/paths.h"
#include "expr/runstate.h"
#include "core/port.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "document/pages.h"
#include "document/parts.h"
#include "platform/app.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "shell/ui/app.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/fontpage.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/messages.h"
#include "shell/ui/newdoc.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/editwnd.h"
#include "text/findfilesdlg.h"
#include "text/textdoc.h"

namespace {

// Drives the shell's commands against a real main frame with a script in place of the user. A test
// routes a command or accelerator, a scoped answerer acts on the dialogs that open meanwhile, and
// the outcome is read from the document list, the undo history or an editor's text. Documents,
// recent files and run state are process-wide, so the fixture sets them up before a test and
// clears them after it. Answerers and reporters must be in scope before the command is routed,
// because the dialogs and messages come up inside that call.
class FileCommandsTest : public ::testing::Test {
protected:
    // The frame is published as main frame and main window only once it has loaded. If LoadFrame
    // fails, the assertion leaves SetUp early and the test body is skipped, but TearDown still
    // runs, so TearDown has to cope with a half-built fixture.
    void SetUp() override {
        RegisterShellMessages();
        LoadAcceleratorTables();
        InitRecentLists();
        SetPathSetting(kPathData, dir_.Path().c_str());
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        app_->SetMainWindow(frame_.get());
        frame_->Show(platform::show::Normal);
    }
    // Documents are closed first, while the frame that shows them still exists, and the pump
    // delivers events still queued for their windows before the frame is destroyed. The run state
    // is reset because a test may leave an analysis marked as active, which would turn Undo off in
    // the next one.
    void TearDown() override {
        CloseAllDocuments();
        app_->PumpEvents();
        SetInitialCircuitDocument(nullptr);
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        SetPathSetting(kPathData, nullptr);
        FreeRecentLists();
        RunState() = RunStateValues{};
    }
    // A saved, empty circuit file at the path.
    void WriteCircuit(const std::string& path) {
        int result = 0;
        CDoc* doc = NewDocumentOfKind(kDocCircuit, &result);
        // A failed ASSERT returns from this helper only: the test is marked as failed, but its
        // body carries on without the file.
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(dynamic_cast<CCirDoc*>(doc)->SaveToFile(path.c_str()), 0);
        // Closed again so that the document used for writing is not counted among the windows the
        // test opens later.
        doc->OnCloseDocument();
    }
    // Lists the documents that have a main view, in document-list order, as the kind number, a
    // space and the path, so one comparison checks kind, path and order together. Documents
    // without a view are left out.
    std::vector<std::string> OpenPaths() const {
        std::vector<std::string> paths;
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (d->MainView()) paths.push_back(std::to_string(d->Kind()) + " " + d->PathName());
        return paths;
    }
    // Asks the frame for a command's state as a menu would, without running the command. The menu
    // text is handed back only when the caller passes a string for it.
    bool Enabled(int id, std::string* text = nullptr) {
        platform::CommandState state(id, true);
        frame_->RouteUpdateCommand(state);
        if (text) *text = state.Text();
        return state.Enabled();
    }

    platform::Application* app_ = nullptr;
    // Owned here, but released in TearDown rather than by the destructor, so that it goes after
    // the documents and before the global pointers are used again.
    std::unique_ptr<CMainFrame> frame_;
    twtest::TempDir dir_{"fo_test"};
};

TEST_F(FileCommandsTest, FileNewMakesACircuitOrATextWindowAndRemembersTheChoice) {
    SetRememberedNewDocumentChoice(kNewDocSchematic);  // as at program start
    // Collects the choice already checked when each dialog opens, which is the remembered one,
    // before the script picks anything.
    std::vector<int> offered;
    // The script's next pick, captured by reference, so assigning it between two commands changes
    // what the following dialog is told. Zero means cancel.
    int choose = kNewDocSchematic;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<CNewDocumentDlg*>(&request);
        if (!dialog) return platform::dlgid::Cancel;
        offered.push_back(dialog->GetCheckedRadio(kNewDocSchematic, kNewDocLibrary));
        // Cancels after the checked choice has been recorded, so even the cancelled dialog shows
        // what was remembered.
        if (choose == 0) return platform::dlgid::Cancel;
        // A click on the picture beside a choice checks it.
        dialog->OnControl(kNewDocPictureFirst + (choose - kNewDocSchematic), platform::Notify::Clicked);
        return platform::dlgid::Ok;
    });
    // Ctrl+N, the menu entry, and the command itself.
    EXPECT_TRUE(TranslateAppAccelerators('N', platform::ModCtrl));
    choose = kNewDocText;
    // The popup is prepared before the entry is chosen, the same order as when a user opens the
    // menu and then picks from it.
    frame_->MainMenu().PopupAt(0)->PrepareToShow();
    EXPECT_TRUE(frame_->MainMenu().Choose(kCmdFileNew));
    choose = 0;
    EXPECT_TRUE(frame_->RouteCommand(kCmdFileNew));
    // The first dialog shows the seeded schematic, the second the schematic accepted in the first,
    // and the third the text accepted in the second.
    EXPECT_EQ(offered, (std::vector<int>{kNewDocSchematic, kNewDocSchematic, kNewDocText}));

    std::vector<int> kinds;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d->MainView()) kinds.push_back(d->Kind());
    // Three commands but two windows: the cancelled dialog made no document.
    EXPECT_EQ(kinds, (std::vector<int>{kDocCircuit, kDocText}));
    CTxtDoc* text = nullptr;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (!text) text = dynamic_cast<CTxtDoc*>(d);
    ASSERT_NE(text, nullptr);
    // A new text window has a .ckt path before it is ever saved.
    EXPECT_NE(std::string(text->PathName()).find(".ckt"), std::string::npos);
    EXPECT_NE(text->Editor(), nullptr);
}

TEST_F(FileCommandsTest, FileOpenOpensEachFileByItsKind) {
    const std::string circuit = dir_.Path() + "/amp.cir";
    WriteCircuit(circuit);
    const std::string deck = dir_.Write("rc.ckt", "RC\r\nR1 1 0 1k\r\n");
    const std::string notes = dir_.Write("notes.txt", "hello\r\n");
    // Has a library's extension but not its contents, so it gets as far as the library opener and
    // fails there.
    const std::string models = dir_.Write("parts.lbr", "binary");
    std::vector<int> shown;
    std::string shownText;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        shownText = ScopedTestReporter::TextArg(r);
        return platform::dlgid::Ok;
    });
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::FileDialog*>(&request);
        if (!dialog) return platform::dlgid::Cancel;
        EXPECT_EQ(dialog->GetMode(), platform::FileDialog::Mode::OpenMultiple);
        // The order matters: the window list below follows it, and the last file that opens
        // successfully ends up at the head of the recent list.
        dialog->SetPaths({circuit, deck, notes, models});
        return platform::dlgid::Ok;
    });
    EXPECT_TRUE(TranslateAppAccelerators('O', platform::ModCtrl));
    // The circuit has kind 1 and both text files kind 2, so a .ckt deck opens as text just as a
    // .txt file does. The failed library adds no entry.
    EXPECT_EQ(OpenPaths(), (std::vector<std::string>{"1 " + circuit, "2 " + deck, "2 " + notes}));
    auto* text = dynamic_cast<CTxtDoc*>(FindDocumentByPath(notes.c_str()));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->Editor(), nullptr);
    // The "library" is no model library: its load error is shown and no
    // library window stays open.
    EXPECT_EQ(shown.size(), 1u);
    // The one message must be about the load itself. This code would mean that no opener was found
    // for the kind.
    EXPECT_NE(shown, std::vector<int>{kMsgKindNotAvailable});
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) EXPECT_NE(d->Kind(), kDocLibrary);
    // Opened files head the recent list.
    EXPECT_STREQ(RecentFiles().Text(0), notes.c_str());
}

TEST_F(FileCommandsTest, RecentFilesReopenAndAMissingOneIsReported) {
    const std::string circuit = dir_.Path() + "/amp.cir";
    WriteCircuit(circuit);
    const std::string notes = dir_.Write("notes.txt", "hello\r\n");
    RecentFiles().Add(circuit.c_str());
    // Added last, so it stands at index 0 and the circuit at index 1.
    RecentFiles().Add(notes.c_str());
    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return platform::dlgid::Ok;
    });
    // Index 1 is the circuit. Opening it moves it to the head, which pushes the notes down to
    // index 1 for the next command.
    EXPECT_TRUE(frame_->RouteCommand(kCmdRecentFileFirst + 1));
    EXPECT_TRUE(frame_->RouteCommand(kCmdRecentFileFirst + 1));  // the circuit now heads the list: the text
    // The notes head the list now and are already open, so this third command must not add a third
    // window.
    EXPECT_TRUE(frame_->RouteCommand(kCmdRecentFileFirst));
    EXPECT_EQ(OpenPaths().size(), 2u);
    EXPECT_TRUE(shown.empty());

    // An open file is not opened a second time, so the windows have to go before a missing file
    // can be noticed.
    CloseAllDocuments();
    std::filesystem::remove(notes);
    // The position is looked up because the commands above reordered the list. It holds two files,
    // so a text that is not at 0 is at 1.
    const int entry = std::string(RecentFiles().Text(0)) == notes ? 0 : 1;
    EXPECT_TRUE(frame_->RouteCommand(kCmdRecentFileFirst + entry));
    EXPECT_EQ(shown, std::vector<int>{kResultFileNotFound});
    EXPECT_TRUE(OpenPaths().empty());
}

TEST_F(FileCommandsTest, TheStartUpWindowGivesWayWhileUntouched) {
    const std::string circuit = dir_.Path() + "/amp.cir";
    WriteCircuit(circuit);
    // Untouched, the start-up window is replaced: one window is left and the initial document is
    // forgotten. Touched, both windows stay and the initial document is still known.
    for (const bool touched : {false, true}) {
        CloseAllDocuments();
        CDoc* initial = OpenNewCircuitWindow();
        ASSERT_NE(initial, nullptr);
        SetInitialCircuitDocument(initial);
        // Adding one grid text is enough to count as touched, even though no undo step is pushed
        // for it.
        if (touched) dynamic_cast<CCTDoc*>(initial)->NewGridText();
        // Starts at a value other than success, so the 0 checked below must have been written by
        // the call.
        int result = -1;
        ASSERT_NE(OpenFileOfKind(circuit.c_str(), kDocCircuit, &result), nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(OpenPaths().size(), touched ? 2u : 1u) << touched;
        EXPECT_EQ(GetInitialCircuitDocument() != nullptr, touched);
    }
}

TEST_F(FileCommandsTest, CircuitEditUndoesAndRedoesThroughTheEditCommands) {
    int result = 0;
    auto* circuit = dynamic_cast<CCirDoc*>(NewDocumentOfKind(kDocCircuit, &result));
    ASSERT_NE(circuit, nullptr);
    // The Edit commands act on the active document, and the activation takes effect only once its
    // events have been pumped.
    circuit->MainView()->ActivateFrame();
    app_->PumpEvents();
    ASSERT_EQ(GetActiveDocument(), circuit);
    std::string text;
    EXPECT_FALSE(Enabled(viewcmd::EditUndo, &text));
    EXPECT_EQ(text, "Can't Undo\tCtrl+Z");

    // Two edits in a row keep two steps: Undo takes back the second, then the first.
    circuit->PushUndoWithSelection("Add");
    // The step is pushed before the change it names, so "Add" holds the circuit with no grid text
    // and "Add Flag" the circuit with one.
    circuit->NewGridText();
    circuit->PushUndoWithSelection("Add Flag");
    GridTextObject* second = circuit->NewGridText();
    // Set after the second push, so the text belongs to the "Add Flag" step and needs none of its
    // own. Redo has to bring it back along with the object.
    ASSERT_EQ(SetString(&second->text, "VOUT") != nullptr, true);
    EXPECT_TRUE(Enabled(viewcmd::EditUndo, &text));
    EXPECT_EQ(text, "&Undo Add Flag\tCtrl+Z");
    EXPECT_FALSE(Enabled(viewcmd::EditRedo, &text));

    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditUndo));
    // Two grid texts become one, since the step restored is the one taken before the second was
    // added. The undone label moves over to Redo, and Undo now names the first step.
    EXPECT_EQ(circuit->gridTexts.count, 1);
    EXPECT_TRUE(Enabled(viewcmd::EditUndo, &text));
    EXPECT_EQ(text, "&Undo Add\tCtrl+Z");
    EXPECT_TRUE(Enabled(viewcmd::EditRedo, &text));
    EXPECT_EQ(text, "&Redo Add Flag\tCtrl+Y");
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditUndo));
    EXPECT_EQ(circuit->gridTexts.count, 0);
    EXPECT_FALSE(Enabled(viewcmd::EditUndo));
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditUndo));  // nothing left: nothing happens
    EXPECT_EQ(circuit->gridTexts.count, 0);

    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditRedo));
    EXPECT_EQ(circuit->gridTexts.count, 1);
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditRedo));
    ASSERT_EQ(circuit->gridTexts.count, 2);
    // Read through the list and not through the earlier pointer, because the undo took that record
    // out of the circuit.
    EXPECT_STREQ(static_cast<GridTextObject*>(circuit->gridTexts.last)->text, "VOUT");

    // During an analysis the circuit keeps its history.
    RunState().activeAnalysis = 0;
    // Zero counts as a running analysis. Undo is off although two steps exist, and the routed
    // command below is accepted but leaves both grid texts in place.
    EXPECT_FALSE(Enabled(viewcmd::EditUndo));
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditUndo));
    EXPECT_EQ(circuit->gridTexts.count, 2);
}

// A whole-document step that rewrites a text page (renaming parts, say)
// replaces the page's text from outside its editor: the typing the editor
// remembered no longer fits that text, so the editor has nothing of its own
// left to undo, and the document's step gives the page back whole.
TEST_F(FileCommandsTest, ATextPageRewrittenByADocumentStepForgetsItsTyping) {
    int result = 0;
    auto* circuit = dynamic_cast<CCirDoc*>(NewDocumentOfKind(kDocCircuit, &result));
    ASSERT_NE(circuit, nullptr);
    const int page = circuit->GetActiveTextPage();
    ASSERT_GE(page, 0);
    CTxtEditWnd* editor = circuit->Page(page)->editor;
    ASSERT_NE(editor, nullptr);
    // Copies the page's text into a std::string and frees the original, which the caller owns. A
    // page with no text gives "(none)", so it cannot be mistaken for an empty one.
    auto pageText = [&] {
        char* text = CopyTextPageText(circuit, page);
        std::string copy = text ? text : "(none)";
        FreeString(&text);
        return copy;
    };
    StoreTextPageText(circuit, page, ".PARAM P=R1\r\n");
    // Typed through the editor's buffer, so it lands in the editor's own history and not in the
    // circuit's.
    editor->Buffer().TypeChar('*');
    const std::string typed = pageText();
    // The star went in at the front: 12 characters of text and the carriage return make the 13
    // compared.
    ASSERT_EQ(typed.substr(0, 13), "*.PARAM P=R1\r");
    ASSERT_TRUE(TextEditor().CanUndo(editor, false));

    // Pushed while the page still holds the typed star, so this is the text that undoing the step
    // must give back.
    circuit->PushUndoWithSelection("Rename Components");
    StoreTextPageText(circuit, page, ".PARAM P=R10\r\n");
    const std::string renamed = pageText();
    // The flag selects the direction: false asks about undo, true about redo. Both must be empty,
    // as either one would apply old positions to the new text.
    EXPECT_FALSE(TextEditor().CanUndo(editor, false));
    EXPECT_FALSE(TextEditor().CanUndo(editor, true));
    TextEditor().RunEditCommand(editor, viewcmd::EditUndo);
    EXPECT_EQ(pageText(), renamed) << "the typing's undo took a character out of the renamed text";

    // 1 undoes and 0 redoes a document step. This call bypasses the editor's history, which has
    // nothing left.
    UndoRedo(circuit, 1);
    EXPECT_EQ(pageText(), typed);
    // The editor is fetched from the page again, so the check does not depend on the earlier
    // pointer still being the page's editor after the step.
    EXPECT_FALSE(TextEditor().CanUndo(circuit->Page(page)->editor, false));
    UndoRedo(circuit, 0);
    EXPECT_EQ(pageText(), renamed);
}

TEST_F(FileCommandsTest, ObjectChangeUndoSwapsTheRecordBack) {
    int result = 0;
    auto* circuit = dynamic_cast<CCirDoc*>(NewDocumentOfKind(kDocCircuit, &result));
    ASSERT_NE(circuit, nullptr);
    GridTextObject* label = circuit->NewGridText();
    ASSERT_NE(SetString(&label->text, "IN"), nullptr);
    label->x = 10;
    // Opened before the record is altered, so the step holds "IN" and 10. Undo exchanges these
    // with "OUT" and 50, which is what leaves redo something to put back.
    circuit->BeginObjectChange(label, "Text change");
    ASSERT_NE(SetString(&label->text, "OUT"), nullptr);
    label->x = 50;
    UndoRedo(circuit, 1);
    EXPECT_STREQ(label->text, "IN");
    EXPECT_EQ(label->x, 10);
    // The contents are swapped inside the same record, so pointers to it stay valid across undo
    // and redo.
    EXPECT_EQ(circuit->gridTexts.first, label);  // still the live record in its list
    UndoRedo(circuit, 0);
    EXPECT_STREQ(label->text, "OUT");
    EXPECT_EQ(label->x, 50);
}

TEST_F(FileCommandsTest, SaveAsKeepsACircuitExtension) {
    int result = 0;
    auto* circuit = dynamic_cast<CCirDoc*>(NewDocumentOfKind(kDocCircuit, &result));
    ASSERT_NE(circuit, nullptr);
    // The first name has an extension that a circuit may not take, so it is refused with a warning
    // and the dialog opens again. The second has none and is completed with .CIR.
    std::vector<std::string> answers = {dir_.Path() + "/amp.txt", dir_.Path() + "/amp"};
    size_t asked = 0;
    std::vector<std::string> warnings;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        warnings.push_back(ScopedTestReporter::TextArg(r));
        return platform::dlgid::Ok;
    });
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::FileDialog*>(&request);
        // Cancels once the answers are used up, so a SaveAs that kept refusing names would end
        // instead of asking forever.
        if (!dialog || asked >= answers.size()) return platform::dlgid::Cancel;
        dialog->SetPaths({answers[asked++]});
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(circuit->SaveAs(), 0);
    // One warning for two names: adding the missing extension is silent.
    EXPECT_EQ(warnings, std::vector<std::string>{"'CIR' or 'MAC'"});
    EXPECT_EQ(std::string(circuit->PathName()), dir_.Path() + "/amp.CIR");
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() + "/amp.CIR"));
}

TEST_F(FileCommandsTest, PageStepsUndoWithTheirObjectsAndTexts) {
    int result = 0;
    auto* circuit = dynamic_cast<CCirDoc*>(NewDocumentOfKind(kDocCircuit, &result));
    ASSERT_NE(circuit, nullptr);
    // The page count doubles as the index of the page inserted at the end, so it is also used for
    // the label's page and for the lookup by name.
    const int pages = circuit->PageCount();
    const int textPage = circuit->GetTextPageIndex();
    ASSERT_NE(circuit->Page(textPage)->editor, nullptr);
    TextEditor().SetText(circuit->Page(textPage)->editor, ".PARAM R=1k");
    // No step is pushed by the test, yet the undo below takes the page away again, so the
    // insertion records its own.
    ASSERT_GE(circuit->InsertPage(pages, kPageSchematic, "Second", 1), 0);
    GridTextObject* label = circuit->NewGridText();
    // Put on the new page after the insertion's step was taken, so undo must remove the label
    // together with the page and redo must return both.
    label->page = pages;
    ASSERT_EQ(circuit->PageCount(), pages + 1);

    UndoRedo(circuit, 1);
    EXPECT_EQ(circuit->PageCount(), pages);
    EXPECT_EQ(circuit->gridTexts.count, 0);
    EXPECT_EQ(circuit->FindPageByName("Second"), -1);
    // The text page keeps its words and an editor through the swap.
    ASSERT_NE(circuit->Page(textPage)->editor, nullptr);
    // Compares the 11 characters of ".PARAM R=1k" and ignores whatever follows them. The text was
    // set before the insertion, so it must read the same on both sides of the step.
    EXPECT_EQ(std::string(TextEditor().GetTextBuffer(circuit->Page(textPage)->editor), 11), ".PARAM R=1k");

    UndoRedo(circuit, 0);
    EXPECT_EQ(circuit->PageCount(), pages + 1);
    EXPECT_EQ(circuit->FindPageByName("Second"), pages);
    EXPECT_EQ(circuit->gridTexts.count, 1);
    ASSERT_NE(circuit->Page(textPage)->editor, nullptr);
    EXPECT_EQ(std::string(TextEditor().GetTextBuffer(circuit->Page(textPage)->editor), 11), ".PARAM R=1k");
}

// After a run the circuit's info page gets the analysis title, its run time
// and the run's log; no run time, nothing appended.
TEST_F(FileCommandsTest, TheRunLogIsAppendedToTheCircuitsInfoPage) {
    // Stands in for the run's output and does nothing except report a run time the test can change
    // between two calls.
    class OneRun final : public RunOutput {
    public:
        bool RunMessagesSilenced() override { return false; }
        void WriteNumericOutput(const char*) override {}
        void ShowRunStatus(const char*) override {}
        double RunTime() override { return seconds; }
        void MarkVariablePartValues() override {}
        double seconds = 0.25;
    } run;
    // Declared after the run object and so destroyed before it, which keeps the installed port
    // from outliving its target.
    ScopedPort<RunOutput> output(InstallRunOutput, &run);
    int result = 0;
    auto* circuit = dynamic_cast<CCirDoc*>(NewDocumentOfKind(kDocCircuit, &result));
    ASSERT_NE(circuit, nullptr);
    PageRecord* info = circuit->Page(circuit->GetFirstInfoPage());
    ASSERT_TRUE(info && info->editor);
    TextEditor().SetText(info->editor, "Models used");
    SetAnalysisKind(0);
    // The log is process-wide, so lines from earlier work are dropped before the one expected line
    // is written.
    ClearRunLog();
    WriteRunMessage(kRunMessageLog, "Transient analysis completed.");
    AppendRunLogToInfoPage(circuit);
    // Put back by the test itself, since TearDown does not reset the analysis kind.
    SetAnalysisKind(-1);
    const std::string page = TextEditor().GetTextBuffer(info->editor);
    EXPECT_EQ(page.find("Models used"), 0u) << page;
    // Title and run time share a line, and the log line follows, indented by four spaces. The
    // leading line break keeps the block off the text that was already on the page.
    EXPECT_NE(page.find("\r\nTransient Analysis 0.25\r\n    Transient analysis completed.\r\n"), std::string::npos)
        << page;
    run.seconds = 0;
    AppendRunLogToInfoPage(circuit);
    EXPECT_EQ(std::string(TextEditor().GetTextBuffer(info->editor)), page);
}

TEST_F(FileCommandsTest, TypingInATextWindowUndoesThroughTheEditCommands) {
    const std::string notes = dir_.Write("notes.txt", "abc\r\n");
    int result = 0;
    auto* text = dynamic_cast<CTxtDoc*>(OpenFileOfKind(notes.c_str(), kDocText, &result));
    ASSERT_NE(text, nullptr);
    text->MainView()->ActivateFrame();
    app_->PumpEvents();
    ASSERT_EQ(GetActiveDocument(), text);
    std::string label;
    EXPECT_FALSE(Enabled(viewcmd::EditUndo, &label));
    EXPECT_EQ(label, "Can't Undo\tCtrl+Z");
    // Nothing is selected yet, so there is nothing to cut.
    EXPECT_FALSE(Enabled(viewcmd::EditCut));

    // The caret of a freshly opened file is at the start, so "abc" becomes "xabc". Going through
    // the buffer records the typing as an undo step.
    text->Editor()->Buffer().TypeChar('x');
    EXPECT_TRUE(Enabled(viewcmd::EditUndo, &label));
    EXPECT_EQ(label, "&Undo Typing\tCtrl+Z");
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditUndo));
    EXPECT_EQ(std::string(text->Editor()->Buffer().Text()), "abc\r\n");
    EXPECT_TRUE(Enabled(viewcmd::EditRedo));
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditRedo));
    EXPECT_EQ(std::string(text->Editor()->Buffer().Text()), "xabc\r\n");

    // Select All and Clear through the menu commands.
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditSelectAll));
    // Clear has something to work on because Select All has just made a selection.
    EXPECT_TRUE(Enabled(viewcmd::EditClear));
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditClear));
    EXPECT_EQ(std::string(text->Editor()->Buffer().Text()), "");
}

}  // namespace

namespace {

// Edit > Find, F3 and Replace reach a text window's editor through the main
// frame; Find in Files is a main-window command.
TEST_F(FileCommandsTest, SearchCommandsReachTheTextWindowsEditor) {
    int result = 0;
    auto* text = dynamic_cast<CCTDoc*>(NewDocumentOfKind(kDocText, &result));
    ASSERT_NE(text, nullptr);
    text->MainView()->ActivateFrame();
    app_->PumpEvents();
    ASSERT_EQ(GetActiveDocument(), text);
    frame_->SetNextCommandTarget(&TextCommands());  // as the program's chain ends
    std::vector<int> dialogs;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        // The help id tells the dialogs apart. Cancelling each one keeps any search from running.
        if (auto* dialog = dynamic_cast<CDialog2*>(&request)) dialogs.push_back(static_cast<int>(dialog->HelpId()));
        return platform::dlgid::Cancel;
    });
    for (int id : {viewcmd::EditFind, viewcmd::EditReplace, kCmdEditFindInFiles}) {
        EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_TRUE(frame_->RouteCommand(id)) << id;
    }
    // The ids come in the order of the loop above: Find, Replace, Find in Files.
    EXPECT_EQ(dialogs, (std::vector<int>{17214, 17218, 1800}));
}

}  // namespace

namespace {

constexpr int kCmdChangeColor = 17450;
constexpr int kCmdChangeFont = 17452;

// Edit > Change > Color and Font in a SPICE text window: each changes the
// text's look as one undo step, and a text that keeps its display settings
// saves them with it.
TEST_F(FileCommandsTest, ColorAndFontChangeATextWindowsTextAndStayWithIt) {
    // The closing ;$ lines are display settings kept inside the deck, which is why the document is
    // expected to go on keeping them. The file is opened as text in spite of its .cir extension,
    // because the caller names the kind.
    const std::string path = dir_.Write("deck.cir", "RC\r\nR1 1 0 1K\r\n.END\r\n;$text=#0\r\n;$size=12\r\n");
    int result = 0;
    auto* text = dynamic_cast<CTxtDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
    ASSERT_NE(text, nullptr) << result;
    text->MainView()->ActivateFrame();
    app_->PumpEvents();
    ASSERT_EQ(GetActiveDocument(), text);
    ASSERT_EQ(text->keepDisplaySettings, 1);
    // Copies of the starting look, compared with the document again after each undo.
    const FontSpec before = text->textPageFont;
    const platform::Color inkBefore = text->Editor()->TextColor();
    EXPECT_TRUE(Enabled(kCmdChangeColor));
    EXPECT_TRUE(Enabled(kCmdChangeFont));

    // Picks a colour that differs from the current one, 9 if the text already uses 12 and
    // otherwise 12, so the change cannot pass unnoticed.
    const uint8_t chosen = before.color == 12 ? 9 : 12;
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            // Casting to a reference throws if another kind of dialog opens, so a wrong dialog
            // fails the test.
            auto& grid = dynamic_cast<shell::CColorDlg&>(request);
            EXPECT_FALSE(grid.HasControl(shell::kColorGridFirstId + 64)) << "a text has a colour: no No Color";
            grid.UserClick(shell::kColorGridFirstId + chosen);
            return 1;
        });
        EXPECT_TRUE(frame_->RouteCommand(kCmdChangeColor));
    }
    // The document's setting and the colour the editor draws with are checked separately, since a
    // change could reach one without the other.
    EXPECT_EQ(text->textPageFont.color, chosen);
    EXPECT_NE(text->Editor()->TextColor(), inkBefore) << "the text is drawn in the new colour";
    ASSERT_NE(text->currentUndo, nullptr);
    EXPECT_STREQ(text->currentUndo->label, "Color Change");
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditUndo));
    EXPECT_EQ(text->textPageFont.color, before.color);
    EXPECT_EQ(text->Editor()->TextColor(), inkBefore);
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditRedo));
    EXPECT_EQ(text->textPageFont.color, chosen);

    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            shell::CFontPage& page = *dynamic_cast<shell::CFontProp&>(request).FontPage();
            // The text's own face may not be installed here, and then no
            // style is offered until a face is chosen: choose one that has Bold.
            const int face = page.FindItem(shell::fontpage::kFace, "DejaVu Sans Mono");
            page.UserSelect(shell::fontpage::kFace, face >= 0 ? face : 0);
            page.UserSelect(shell::fontpage::kStyle, page.FindItem(shell::fontpage::kStyle, "Bold"));
            return 1;
        });
        EXPECT_TRUE(frame_->RouteCommand(kCmdChangeFont));
    }
    // The 0x04 bit of the style marks bold. The undo check further down compares this bit alone.
    EXPECT_NE(text->textPageFont.style & 0x04, 0) << "bold";
    EXPECT_EQ(text->textPageFont.color, chosen) << "the font sheet keeps the colour";
    EXPECT_STREQ(text->currentUndo->label, "Font Change");
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditUndo));
    EXPECT_EQ(text->textPageFont.style & 0x04, before.style & 0x04);
    // Leaves both changes in force, so the file saved next must hold the new colour and the bold
    // style.
    EXPECT_TRUE(frame_->RouteCommand(viewcmd::EditRedo));

    ASSERT_EQ(text->SaveToFile(path.c_str()), 0);
    // Loaded into a second document, so the values checked can only come from the saved file.
    std::unique_ptr<CTxtDoc> again;
    ASSERT_EQ(LoadTextDocument(path.c_str(), &again), 0);
    EXPECT_EQ(again->textPageFont.color, chosen);
    EXPECT_NE(again->textPageFont.style & 0x04, 0);
}

// On a circuit's text page the same commands change the circuit's text
// font while the page's editor has the keyboard.
TEST_F(FileCommandsTest, ColorChangesACircuitsTextPageWhileItsEditorHasTheKeyboard) {
    int result = 0;
    auto* doc = dynamic_cast<CCirDoc*>(NewDocumentOfKind(kDocCircuit, &result));
    ASSERT_NE(doc, nullptr);
    doc->MainView()->ActivateFrame();
    app_->PumpEvents();
    const int page = doc->GetTextPageIndex();
    ASSERT_GE(page, 0);
    CTxtEditWnd* editor = doc->Page(page)->editor;
    ASSERT_NE(editor, nullptr);
    // The text page has to be in front before its editor can take the keyboard, and the focus
    // change must be pumped before the command's state is asked for.
    static_cast<CCTView*>(doc->MainView())->ShowPage(page);
    editor->SetFocus();
    app_->PumpEvents();
    ASSERT_TRUE(Enabled(kCmdChangeColor));
    const uint8_t chosen = doc->textPageFont.color == 12 ? 9 : 12;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        dynamic_cast<shell::CColorDlg&>(request).UserClick(shell::kColorGridFirstId + chosen);
        return 1;
    });
    EXPECT_TRUE(frame_->RouteCommand(kCmdChangeColor));
    // The colour goes to the circuit's text font, and the step lands in the circuit's own history.
    EXPECT_EQ(doc->textPageFont.color, chosen);
    EXPECT_STREQ(doc->currentUndo->label, "Color Change");
}

}  // namespace
