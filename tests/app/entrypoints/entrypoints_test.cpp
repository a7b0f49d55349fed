// Entry points the window program reaches through its own runs and commands,
// in the program as it is composed: what a run's end writes into the circuit,
// and what Options > Status Bar tells an open Analysis Limits dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "analysis/start.h"
#include "analysis/ui/limitsdlg.h"
#include "app/compose.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/ui/docopen.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool rr_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// Every text page of the circuit, one after the other, without carriage returns.
std::string rr_Text(CCTDoc* doc) {
    std::string out;
    for (int page = 0; page < doc->PageCount(); ++page) {
        if (doc->PageKind(page) != kPageText) continue;
        char* text = CopyTextPageText(doc, page);
        out += text ? text : "";
        out += "\n----\n";
        FreeString(&text);
    }
    std::erase(out, '\r');
    return out;
}

// The program started once for the tests of this file, in a scratch home.
class EntryPoints : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
        home_ = new twtest::TempDir("tw_entrypoints");
        SetHomeDirectory(home_->c_str());
        app_ = new CSimulatorApp;
        app_->instanceName.clear();
        started_ = app_->InitInstance("");
        SetPathSetting(kPathData, home_->c_str());
    }
    static void TearDownTestSuite() {
        if (started_) app_->ExitInstance();
        delete app_;
        app_ = nullptr;
        SetHomeDirectory(nullptr);
        delete home_;
        home_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started_ && home_->Valid()); }
    void TearDown() override { CloseAllDocuments(); }

    static inline twtest::TempDir* home_ = nullptr;
    static inline CSimulatorApp* app_ = nullptr;
    static inline bool started_ = false;
    platform::ScopedModalAnswerer answerer_{[](platform::ModalRequest&) { return platform::dlgid::Ok; }};
};

// A circuit opened in its window whose operating point cannot converge in the
// single iteration its .OPTIONS allow: Convergence Assist relaxes ITL1, PIVREL
// and GMIN and the run completes. The relaxed values go into the circuit's
// text as one undoable ".OPTIONS change" and mark it modified; the next run
// converges with them at once and changes nothing. Both a schematic (its text
// page) and a SPICE text (before its .END, where they are read).
TEST_F(EntryPoints, OptionsRelaxedByConvergenceAssistAreWrittenOnceAsOneUndoStep) {
    twtest::TempDir& home = *home_;
    const std::string schematic = home.File("amp.cir");
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/transistor-amp.cir' '" + schematic + "'").c_str()), 0);
    const std::string spice = home.Write("stubborn.ckt",
                                         "stubborn\nV1 IN 0 SIN(3 2 1K)\nR1 IN OUT 1K\nD1 OUT 0 DMOD\n"
                                         ".MODEL DMOD D\n.OPTIONS ITL1=1\n.TRAN 0.1M 1M\n.END\n");
    struct Case {
        const char* path;
        int kind;
        const char* before;  // the text the written lines stand before ("": at the end)
    };
    for (const Case& c : {Case{schematic.c_str(), kDocCircuit, ""}, Case{spice.c_str(), kDocText, ".END"}}) {
        SCOPED_TRACE(c.path);
        int result = 0;
        auto* doc = dynamic_cast<CCTDoc*>(OpenFileOfKind(c.path, c.kind, &result));
        ASSERT_NE(doc, nullptr) << result;
        if (c.kind == kDocCircuit) {
            // The schematic's own text page gets the one iteration.
            const int page = doc->GetTextPageIndex();
            ASSERT_GE(page, 0);
            char* held = CopyTextPageText(doc, page);
            std::string text = held ? held : "";
            FreeString(&held);
            StoreTextPageText(doc, page, (text + "\r\n.OPTIONS ITL1=1\r\n").c_str());
        }
        doc->SetModifiedFlag(false);
        const std::string original = rr_Text(doc);

        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        ASSERT_EQ(RunOpenAnalysis(doc), 0);
        const std::string relaxed = rr_Text(doc);
        EXPECT_NE(relaxed.find(".OPTIONS ITL1=250\n"), std::string::npos) << relaxed;
        EXPECT_EQ(relaxed.find("ITL1=1\n"), std::string::npos) << relaxed;
        const size_t written = relaxed.find(".OPTIONS PIVREL=1\n.OPTIONS GMIN=1e-09\n");
        ASSERT_NE(written, std::string::npos) << relaxed;
        if (*c.before) EXPECT_EQ(relaxed.find(c.before), written + 38) << relaxed;
        EXPECT_TRUE(doc->IsModified());

        // The next run starts with the relaxed options: nothing more to write.
        doc->SetModifiedFlag(false);
        ASSERT_EQ(RunOpenAnalysis(doc), 0);
        EXPECT_EQ(rr_Text(doc), relaxed);
        EXPECT_FALSE(doc->IsModified());

        // Once the analysis is closed one step takes the lines back.
        ExitAnalysis(doc, true);
        bool enabled = false;
        EXPECT_EQ(UndoMenuText(doc, false, &enabled), "&Undo .OPTIONS change\tCtrl+Z");
        EXPECT_TRUE(enabled);
        UndoRedo(doc, 1);
        EXPECT_EQ(rr_Text(doc), original);
        doc->SetModifiedFlag(false);
        CloseAllDocuments();
    }
}

// Options > Status Bar with the Analysis Limits dialog open: the dialog's own
// prompt bar goes and comes back with the main status bar, and its lines stay
// within the room it has.
TEST_F(EntryPoints, TheLimitsDialogsPromptBarFollowsOptionsStatusBar) {
    const std::string deck =
        home_->Write("divider.ckt", "divider\nV1 A 0 2\nR1 A B 1K\nR2 B 0 1K\n.TRAN 1U 10U\n.END\n");
    int result = 0;
    auto* doc = dynamic_cast<CCTDoc*>(OpenFileOfKind(deck.c_str(), kDocText, &result));
    ASSERT_NE(doc, nullptr) << result;
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    CAnalysisLimitsDlg* limits = ActiveLimitsDialog();
    ASSERT_NE(limits, nullptr);
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    const int saved = Prefs().statusBarVisible;
    const bool shown = frame->IsStatusBarVisible();
    EXPECT_EQ(limits->PromptBar().IsAttached(), shown);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(frame->RouteCommand(kCmdStatusBar));
        EXPECT_EQ(frame->IsStatusBarVisible(), i == 0 ? !shown : shown);
        EXPECT_EQ(limits->PromptBar().IsAttached(), frame->IsStatusBarVisible()) << i;
        EXPECT_LE(limits->ShownLines(), limits->MaxLines());
    }
    Prefs().statusBarVisible = saved;
    ExitAnalysis(doc, true);
}

}  // namespace
