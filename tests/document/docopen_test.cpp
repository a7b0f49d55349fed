// The files a command line names open as their documents through the real
// start-up (off-screen); only a command line that names none opens the empty
// circuit window.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "document/iodoc.h"
#include "platform/dialog.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"

namespace {

// The end of start-up's requests: counts the empty circuit windows asked for.
class docopen_Requests final : public StartupRequestsPort {
public:
    // Counts the request and passes it on, so a real window still opens. The :: is needed, because
    // the plain name would call this method again without end.
    CDoc* OpenNewCircuitWindow() override {
        ++newWindows;
        return ::OpenNewCircuitWindow();
    }
    // Notes which analysis was asked for and returns the result chosen by the test, without
    // running anything.
    int StartAnalysis(CDoc*, int kind) override {
        analysesAsked.push_back(kind);
        return analysisResult;
    }
    void ShowTipOfTheDay() override {}
    int newWindows = 0;
    std::vector<int> analysesAsked;
    int analysisResult = 0;
};

// Runs the application's start-up inside the test process. That changes settings, ports and
// documents shared with other tests, so what SetUp saves or installs is put back or removed in
// TearDown.
class docopen_Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        // Start-up resets the preferences to their defaults; the tests after
        // these find them as they were.
        savedObjectDefaults_ = Prefs().objectDefaults;
        std::copy(std::begin(ItemStyleTable), std::end(ItemStyleTable), savedStyles_);
        // Untitled names count from 1 in a fresh process, whatever ran before.
        ResetUntitledCounters();
        InstallCircuitDocument();
        InstallDocumentFileOpener();
        // The port keeps a pointer to a member of this fixture, so TearDown must remove it before
        // the fixture is destroyed.
        InstallStartupRequests(&requests_);
        app_->instanceName.clear();
    }
    void TearDown() override {
        // The frame is missing if start-up did not get as far as making one. The ports are removed
        // last, after the frame, the application and the documents are gone.
        if (CMainFrame* frame = GetMainFrame()) frame->CloseFrame(false);
        app_->ExitInstance();
        app_.reset();
        CloseAllDocuments();
        InstallStartupRequests(nullptr);
        InstallDocumentOpener(nullptr);
        ResetStartupState();
        // home_ deletes its folder after TearDown, so its path must not stay set.
        SetHomeDirectory(nullptr);
        Prefs().objectDefaults = savedObjectDefaults_;
        std::copy(std::begin(savedStyles_), std::end(savedStyles_), ItemStyleTable);
        ResetUntitledCounters();
    }
    // Writes a circuit with just a [Main] section and returns its full path. Binary mode keeps the
    // \r\n line ends exactly as given.
    std::string WriteCircuit(const char* name) const {
        const std::string path = home_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary)
            << "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\nProgram=Tarnwick\r\nScreen=800,800\r\n";
        return path;
    }
    // Lists documents that have a main view, in the order of the document list; a document without
    // a view is skipped.
    std::vector<std::string> OpenDocuments() const {
        std::vector<std::string> paths;
        for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument())
            if (doc->MainView()) paths.push_back(doc->pathName);
        return paths;
    }

    twtest::TempDir home_{"tw_docopen"};
    ObjectDefaults savedObjectDefaults_;
    FontSpec savedStyles_[kItemStyleCount];
    docopen_Requests requests_;
    // Declared last, so even without the reset in TearDown it would be destroyed before requests_
    // and home_.
    std::unique_ptr<CSimulatorApp> app_ = std::make_unique<CSimulatorApp>();
};

TEST_F(docopen_Startup, ANamedCircuitIsTheDocumentThatOpens) {
    const std::string path = WriteCircuit("amp.cir");
    ASSERT_TRUE(app_->InitInstance(path.c_str()));
    EXPECT_EQ(OpenDocuments(), std::vector<std::string>{path});
    EXPECT_EQ(requests_.newWindows, 0);
}

TEST_F(docopen_Startup, ANameRelativeToTheCurrentFolderOpensFromThere) {
    const std::string path = WriteCircuit("filter.cir");
    // The current folder belongs to the whole process. It is put back before ASSERT_TRUE, which
    // may leave the test at once, and before the temporary folder is deleted.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(home_.Path());
    const bool started = app_->InitInstance("filter.cir");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(started);
    EXPECT_EQ(OpenDocuments(), std::vector<std::string>{path});
}

TEST_F(docopen_Startup, WithoutANamedFileTheEmptyCircuitOpens) {
    ASSERT_TRUE(app_->InitInstance(""));
    EXPECT_EQ(requests_.newWindows, 1);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    // The number 1 relies on the counter reset in SetUp. The search leaves the folder part of the
    // path open.
    EXPECT_NE(OpenDocuments()[0].find("circuit1.cir"), std::string::npos);
}

TEST_F(docopen_Startup, AnAnalysisThatCannotStartSaysWhy) {
    const std::string path = WriteCircuit("amp.cir");
    // The analysis is refused, and the test follows that result code to the text of the message
    // box.
    requests_.analysisResult = kResultNotBuilt;
    InstallMessageReporter();
    std::vector<std::string> shown;
    // Answers the message box with OK, so that start-up doesn't wait for a user, and keeps its
    // text for the checks.
    platform::ScopedModalAnswerer answerer([&shown](platform::ModalRequest& request) -> int {
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) shown.push_back(box->GetText(kMsgBoxText));
        return platform::dlgid::Ok;
    });
    // The switch /A after the path asks for analysis kind 1. Start-up still succeeds when that
    // analysis can't run.
    ASSERT_TRUE(app_->InitInstance((path + " /A").c_str()));
    EXPECT_EQ(requests_.analysesAsked, std::vector<int>{1});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("This feature is not available yet."), std::string::npos) << shown[0];
}

// The extension counts in either case and must belong to the last part of the path: in
// "/w.cir/readme" it is the folder that has it, so the kind is -1. Empty and null paths give -1
// too.
TEST(docopen_Kinds, CircuitsAreKnownByTheirExtension) {
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"/w/amp.cir", kDocCircuit},
        {"/w/AMP.CIR", kDocCircuit},
        {"macro.mac", kDocCircuit},
        {"/w/notes.txt", -1},
        {"/w.cir/readme", -1},
        {"noextension", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentKindOfPath(c.path), c.kind) << (c.path ? c.path : "(null)");
}

}  // namespace
