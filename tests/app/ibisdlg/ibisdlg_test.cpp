// The IBIS to SPICE dialog driven as a user would, from the File menu's
// command: what it lists for the test file, what it shows for files it cannot
// load, the library it writes and opens, and the paths it keeps.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "ibis/filecheck.h"
#include "ibis/settings.h"
#include "ibis/ui/ibistospicedlg.h"
#include "platform/dialog.h"
#include "platform/image.h"
#include "shell/document.h"
#include "shell/report.h"
#include "shell/ui/help.h"
#include "shell/ui/app.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

using namespace ibisdlg;
using ibis::CIbisToSpiceDlg;

[[maybe_unused]] const bool idt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

class IbisDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
    }
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        SetPathSetting(kPathData, home_.c_str());
        // The test circuits go to the first library folder; the model library comes after it.
        const std::string libraries = std::string(home_.c_str()) + ";" + TW_SOURCE_DIR + "/data/library";
        SetPathSetting(kPathLibrary, libraries.c_str());
        saved_ = ibis::Settings();
        std::filesystem::copy_file(std::string(TW_SOURCE_DIR) + "/tests/data/ibis/clean.ibs", home_.File("clean.ibs"));
    }
    void TearDown() override {
        ibis::Settings() = saved_;
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }
    // Runs the menu command with `user` acting in the dialog; message boxes
    // are answered and their texts kept.
    void Run(const std::function<void(CIbisToSpiceDlg&)>& user) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            if (auto* d = dynamic_cast<CIbisToSpiceDlg*>(&request)) {
                user(*d);
                d->UserClick(ibisdlg::Close);
                return d->HasEnded() ? d->Result() : platform::dlgid::Cancel;
            }
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages_.push_back(box->GetText(kMsgBoxText));
            return platform::dlgid::Ok;
        });
        EXPECT_TRUE(ibis::IbisCommands().OnCommand(kCmdIbisToSpice));
    }
    static std::vector<std::string> Items(CIbisToSpiceDlg& d, int id) {
        std::vector<std::string> items;
        for (int i = 0; i < d.Count(id); ++i) items.push_back(d.GetItemText(id, i));
        return items;
    }

    twtest::TempDir home_{"tw_ibisdlg"};
    CSimulatorApp app_;
    ibis::TranslatorSettings saved_;
    std::vector<std::string> messages_;
};

TEST_F(IbisDialog, WithoutAnInputFileEverythingButThePathsIsEmptyAndDisabled) {
    ibis::Settings().inputFile.clear();
    bool ran = false;
    Run([&](CIbisToSpiceDlg& d) {
        ran = true;
        EXPECT_FALSE(d.Loaded());
        EXPECT_EQ(d.Count(Components), 0);
        EXPECT_EQ(d.Count(Entries), 0);
        EXPECT_EQ(d.Count(Rows), 0);
        for (int id : {CreateGolden, CreateStandard, Components, Entries, Rows, ViewPin})
            EXPECT_FALSE(d.IsControlEnabled(id)) << id;
        for (int id : {InputEdit, InputBrowse, OutputEdit, OutputBrowse, ibisdlg::Close})
            EXPECT_TRUE(d.IsControlEnabled(id)) << id;
        // The initial captions have no doubled blank nor the misspelt fixture.
        EXPECT_EQ(d.GetText(RisingHigh), "Rising Waveform for VFIX = 2");
        EXPECT_EQ(d.GetText(FallingHigh), "Falling Waveform for VFIX = 2");
    });
    EXPECT_TRUE(ran);
}

TEST_F(IbisDialog, TheTestFileFillsTheListsAndTheLibraryOpensInATextWindow) {
    const std::string input = home_.File("clean.ibs");
    const std::string output = home_.File("clean.lib");
    ibis::Settings().inputFile.clear();
    Run([&](CIbisToSpiceDlg& d) {
        d.UserSetText(InputEdit, input);
        d.NotifyParent(InputEdit, platform::Notify::FocusOut);
        ASSERT_TRUE(d.Loaded()) << d.GetText(Log);
        EXPECT_EQ(d.GetText(Log).rfind("IBISCHK3 V3.2.8", 0), 0u) << d.GetText(Log);
        EXPECT_EQ(Items(d, Components), (std::vector<std::string>{"TESTCHIP", "TESTCHIP2"}));
        EXPECT_EQ(d.GetText(ViewPin), "Pin (4)");
        EXPECT_EQ(d.GetText(ViewSignal), "Signal (4)");
        EXPECT_EQ(d.GetText(ViewModel), "Model (4)");
        EXPECT_EQ(d.GetText(OutputEdit), output);
        // The driver pin is selected; its selector gives one row per entry.
        EXPECT_EQ(d.GetSelectedItems(Entries), std::vector<int>{0});
        ASSERT_EQ(d.Count(Rows), 2);
        EXPECT_EQ(d.GetCellText(Rows, 0, 2), "drv33");
        EXPECT_EQ(d.GetCellText(Rows, 1, 2), "drv33b");
        EXPECT_EQ(d.GetCellText(Rows, 0, 3), "3-state");
        ASSERT_NE(d.DisplayedModel(), nullptr);
        EXPECT_EQ(d.DisplayedModel()->name, "drv33");
        // A driver shows its waveforms, the V-I boxes off.
        EXPECT_TRUE(d.GetCheck(RisingLow));
        EXPECT_FALSE(d.GetCheck(Pullup));
        EXPECT_EQ(d.GetText(RisingLow).rfind("Rising Waveform for VFIX = ", 0), 0u);
        // A V-I box clears the waveform boxes.
        d.UserClick(Pullup);
        EXPECT_TRUE(d.GetCheck(Pullup));
        EXPECT_FALSE(d.GetCheck(RisingLow));

        // By model: distinct model names in pin order, the group label follows.
        d.UserClick(ViewModel);
        EXPECT_EQ(Items(d, Entries), (std::vector<std::string>{"DRVSEL", "in33", "POWER", "GND"}));
        EXPECT_EQ(d.GetText(ListLabel), "Model");
        d.UserClick(SelectAll);
        EXPECT_EQ(d.Count(Rows), 5);

        d.UserClick(CreateStandard);
        EXPECT_TRUE(std::filesystem::exists(output));
        ASSERT_TRUE(messages_.empty()) << messages_.front();

        // A file that cannot be read is reported and loses nothing shown.
        const std::string missing = home_.File("gone.ibs");
        d.UserSetText(InputEdit, missing);
        d.NotifyParent(InputEdit, platform::Notify::FocusOut);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_.front().find("unable to open file " + missing), std::string::npos) << messages_.front();
        EXPECT_TRUE(d.Loaded());
        EXPECT_EQ(d.Count(Rows), 5);
        EXPECT_EQ(d.GetText(OutputEdit), output);
        d.UserSetText(InputEdit, input);
        d.NotifyParent(InputEdit, platform::Notify::FocusOut);
        messages_.clear();
    });
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    bool shown = false;
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) shown = shown || output == doc->PathName();
    EXPECT_TRUE(shown);
    const std::string library = twtest::ReadWholeFile(output);
    EXPECT_NE(library.find(".SUBCKT DRV33_1_TYPVCC"), std::string::npos) << library.substr(0, 2000);
    // Both paths are kept for the next opening.
    EXPECT_EQ(ibis::Settings().inputFile, input);
    EXPECT_EQ(ibis::Settings().outputFile, output);
    Run([&](CIbisToSpiceDlg& d) {
        EXPECT_EQ(d.GetText(InputEdit), input);
        EXPECT_TRUE(d.Loaded());
    });
}

// Files that cannot be loaded leave the lists empty; only an unreadable one
// brings a message, the others explain themselves in the log.
TEST_F(IbisDialog, FilesThatCannotBeLoadedLeaveTheListsEmpty) {
    const std::string v1 = home_.File("v11.ibs");
    std::filesystem::copy_file(std::string(TW_SOURCE_DIR) + "/tests/data/ibis/v11.ibs", v1);
    const std::string noVersion = home_.Write("nover.ibs", "|comment\n[File Name] nover.ibs\n");
    const struct {
        std::string path;
        const char* logHas;
        bool message;
    } cases[] = {
        {home_.File("missing.ibs"), "", true},
        {noVersion, "ERROR (line    2) - IBIS Version Cannot Be Determined.", false},
        {v1, "IBISCHK3 V3.2.8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        messages_.clear();
        ibis::Settings().inputFile = c.path;
        Run([&](CIbisToSpiceDlg& d) {
            EXPECT_FALSE(d.Loaded());
            EXPECT_EQ(d.Count(Components), 0);
            EXPECT_EQ(d.Count(Rows), 0);
            EXPECT_FALSE(d.IsControlEnabled(CreateStandard));
            EXPECT_NE(d.GetText(Log).find(c.logHas), std::string::npos) << d.GetText(Log);
        });
        ASSERT_EQ(messages_.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(messages_.front().find("unable to open file " + c.path), std::string::npos) << messages_.front();
        }
    }
}

// The translator's files in the data and library folder (here both home).
std::vector<std::string> idt_TemporaryFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("$IBIS", 0) == 0) names.push_back(name);
    }
    return names;
}

// A readable file that is not IBIS, loaded after a good one, takes away
// everything that came from the good one: lists, output file and Create;
// its log says why. A translation and the dialog's end leave no temporary
// file behind.
TEST_F(IbisDialog, AFailedLoadClearsThePreviousFileAndNothingIsLeftBehind) {
    const std::string input = home_.File("clean.ibs");
    ibis::Settings().inputFile = input;
    const std::string notIbis = home_.Write("notes.txt", "just some notes\nand more\n");
    const std::string empty = home_.Write("empty.ibs", "");
    for (const std::string& bad : {notIbis, empty}) {
        SCOPED_TRACE(bad);
        messages_.clear();
        Run([&](CIbisToSpiceDlg& d) {
            ASSERT_TRUE(d.Loaded());
            d.UserClick(SelectAll);
            d.UserClick(CreateStandard);
            EXPECT_TRUE(idt_TemporaryFiles(home_.c_str()).size() <= 1u)  // the check log only
                << idt_TemporaryFiles(home_.c_str()).front();
            d.UserSetText(InputEdit, bad);
            d.NotifyParent(InputEdit, platform::Notify::FocusOut);
            EXPECT_FALSE(d.Loaded());
            EXPECT_EQ(d.Count(Components), 0);
            EXPECT_EQ(d.Count(Rows), 0);
            EXPECT_EQ(d.GetText(OutputEdit), "");
            EXPECT_FALSE(d.IsControlEnabled(CreateStandard));
            EXPECT_FALSE(d.IsControlEnabled(CreateGolden));
            EXPECT_NE(d.GetText(Log).find("IBIS Version Cannot Be Determined."), std::string::npos) << d.GetText(Log);
            d.UserSetText(InputEdit, input);
            d.NotifyParent(InputEdit, platform::Notify::FocusOut);
        });
        EXPECT_TRUE(messages_.empty()) << messages_.front();
        EXPECT_EQ(idt_TemporaryFiles(home_.c_str()), std::vector<std::string>());
    }
}

// Start-up removes the files of processes that are gone, not those of a
// running process nor fresh ones (a folder shared with another machine).
TEST_F(IbisDialog, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string gone = std::to_string(child);
    const std::string alive = std::to_string(getppid());
    const std::vector<std::string> names = {"$IBIS$." + gone + ".TMP", "$IBIS2$." + gone + ".TNO",
                                            "$IBIS2$." + gone + "_TMP.INX", "$IBIS$." + alive + ".TMP",
                                            "$IBIS$.notanid.TMP"};
    for (const std::string& name : names) home_.Write(name, "x");
    ibis::RemoveIbisTemporaryFiles(true);  // all of them are fresh
    EXPECT_EQ(names.size(), idt_TemporaryFiles(home_.c_str()).size());
    ibis::RemoveIbisTemporaryFiles(true, 0);
    std::vector<std::string> left = idt_TemporaryFiles(home_.c_str());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"$IBIS$." + alive + ".TMP", "$IBIS$.notanid.TMP"}));
}

// The preview writes its axis numbers below the plotted area and left of it,
// where no grid line runs: pixels of the label colour there are the labels.
TEST_F(IbisDialog, ThePreviewLabelsItsAxes) {
    ibis::Settings().inputFile = home_.File("clean.ibs");
    int below = 0, left = 0, curves = 0;
    Run([&](CIbisToSpiceDlg& d) {
        ASSERT_TRUE(d.Loaded()) << d.GetText(Log);
        const platform::Rect box{0, 0, 440, 240};
        platform::Image image(box.right, box.bottom, platform::MakeColor(255, 255, 255));
        auto surface = platform::CreateImageSurface(image);
        ASSERT_NE(surface, nullptr);
        platform::DrawItemInfo item;
        item.id = Preview;
        item.rect = box;
        item.surface = surface.get();
        d.OnDrawItem(item);
        surface.reset();
        // Text is smoothed: a pixel near the label colour counts.
        const platform::Color label = ibis::PreviewLabelColor();
        const platform::Color back = image.PixelAt(box.right / 2, box.bottom - 3);
        auto near = [](platform::Color a, platform::Color b) {
            return std::abs(platform::RedOf(a) - platform::RedOf(b)) + std::abs(platform::GreenOf(a) - platform::GreenOf(b)) +
                       std::abs(platform::BlueOf(a) - platform::BlueOf(b)) <
                   120;
        };
        ASSERT_FALSE(near(label, back));
        for (int y = 1; y < box.bottom - 1; ++y)
            for (int x = 1; x < box.right - 1; ++x) {
                const platform::Color c = image.PixelAt(x, y);
                if (near(c, platform::MakeColor(220, 0, 0))) ++curves;
                if (!near(c, label)) continue;
                // Below the area (16 pixels above the bottom) and left of it
                // (34 pixels from the left edge).
                if (y > box.bottom - 15) ++below;
                if (x < 33) ++left;
            }
    });
    EXPECT_GT(curves, 20);
    EXPECT_GT(below, 20);
    EXPECT_GT(left, 20);
}


// While a translation runs (its test circuits simulate), Close and the
// window's close command are ignored; the library is written all the same.
TEST_F(IbisDialog, CloseIsIgnoredWhileATranslationRuns) {
    struct Runner final : ibis::TestCircuitRunner {
        int RunTransient(const std::string& path, ibis::RunCurves& curves, std::string& message) override {
            ++calls;
            if (dialog) {
                dialog->UserClick(ibisdlg::Close);
                dialog->OnCancel();
                endedDuring = endedDuring || dialog->HasEnded();
            }
            return real ? real->RunTransient(path, curves, message) : 1;
        }
        ibis::TestCircuitRunner* real = nullptr;
        CIbisToSpiceDlg* dialog = nullptr;
        int calls = 0;
        bool endedDuring = false;
    } runner;
    runner.real = ibis::InstallTestCircuitRunner(&runner);
    const std::string output = home_.File("clean.lib");
    ibis::Settings().inputFile = home_.File("clean.ibs");
    bool endedAfter = true;
    Run([&](CIbisToSpiceDlg& d) {
        runner.dialog = &d;
        d.UserClick(CreateStandard);
        runner.dialog = nullptr;
        endedAfter = d.HasEnded();
    });
    ibis::InstallTestCircuitRunner(runner.real);
    EXPECT_GT(runner.calls, 0);
    EXPECT_FALSE(runner.endedDuring);
    EXPECT_FALSE(endedAfter);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}


// A library that cannot be created (a folder stands in its place) is
// reported with its path and the system's reason, and nothing opens.
TEST_F(IbisDialog, ALibraryThatCannotBeCreatedIsReportedAndNothingOpens) {
    const std::string blocked = home_.File("blocked.lib");
    std::filesystem::create_directory(blocked);
    ibis::Settings().inputFile = home_.File("clean.ibs");
    Run([&](CIbisToSpiceDlg& d) {
        ASSERT_TRUE(d.Loaded()) << d.GetText(Log);
        d.UserSetText(OutputEdit, blocked);
        d.UserClick(CreateStandard);
        // The dialog stays usable.
        EXPECT_TRUE(d.IsControlEnabled(CreateStandard));
    });
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_.front().find("Error in writing file " + blocked + ": "), std::string::npos) << messages_.front();
    EXPECT_TRUE(std::filesystem::is_empty(blocked));
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) EXPECT_NE(blocked, doc->PathName());
}


// Started with a file (as batch runs start it), the dialog translates every
// pin in the preset mode and ends by itself: OK when the library was written,
// Cancel when the file could not be loaded; nobody has to press a button.
TEST_F(IbisDialog, StartedWithAFileItTranslatesAndEndsByItself) {
    const std::string clean = home_.File("clean.ibs");
    const std::string library = home_.File("clean.lib");
    const struct {
        const char* what;
        std::string input;
        bool golden;
        int result;
        const char* marker;  // in the library written, null for none
    } cases[] = {
        {"golden", clean, true, platform::dlgid::Ok, "_LOWVFIX"},
        {"standard", clean, false, platform::dlgid::Ok, ".SUBCKT DRV33_1_TYPVCC"},
        {"missing file", home_.File("absent.ibs"), true, platform::dlgid::Cancel, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(library);
        messages_.clear();
        // Set when the dialog waited for someone to act.
        bool waited = false;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            if (auto* d = dynamic_cast<CIbisToSpiceDlg*>(&request)) {
                waited = waited || !d->HasEnded();
                return d->HasEnded() ? d->Result() : platform::dlgid::Cancel;
            }
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages_.push_back(box->GetText(kMsgBoxText));
            return platform::dlgid::Ok;
        });
        CIbisToSpiceDlg dialog(nullptr, c.input.c_str(), c.golden);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_FALSE(waited);
        if (!c.marker) {
            EXPECT_FALSE(std::filesystem::exists(library));
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_NE(messages_.front().find("unable to open file " + c.input), std::string::npos) << messages_.front();
            continue;
        }
        EXPECT_TRUE(messages_.empty()) << messages_.front();
        const std::string text = twtest::ReadWholeFile(library);
        EXPECT_NE(text.find(c.marker), std::string::npos) << text.substr(0, 2000);
        // Every pin of the component: the input model's too (golden mode
        // writes drivers only).
        if (!c.golden) {
            EXPECT_NE(text.find("IN33_2_TYPVCC"), std::string::npos);
        }
    }
}

// "&Help..." opens the help file at the dialog's topic.
TEST_F(IbisDialog, HelpOpensTheDialogsTopic) {
    struct Viewer final : HelpViewerPort {
        int ShowKeyword(platform::Window*, const std::string&, const std::string& keyword) override {
            keywords.push_back(keyword);
            return 0;
        }
        std::vector<std::string> keywords;
    } viewer;
    SetHelpFilePath();
    const std::string file = HelpFilePath();
    const bool existed = std::filesystem::exists(file);
    if (!existed) std::ofstream(file).close();
    HelpViewerPort* previous = InstallHelpViewer(&viewer);
    ibis::Settings().inputFile.clear();
    Run([&](CIbisToSpiceDlg& d) { d.UserClick(platform::dlgid::Help); });
    InstallHelpViewer(previous);
    if (!existed) std::filesystem::remove(file);
    EXPECT_EQ(viewer.keywords, std::vector<std::string>{"IBIS to SPICE"});
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace
