// What a document shows on the desktop while a long step runs: the wait
// cursor, the run-state pane and the status text go through the desktop's
// ports, and every one of them is put back when the step ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/desktop.h"
#include "core/port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/iodoc.h"
#include "document/nodes.h"
#include "platform/dialog.h"
#include "shell/runstate.h"

namespace {

// Records what the desktop was asked, in order, and how deep the wait cursor is.
class bt_Desktop final : public BusyPort, public StatusBarPort {
public:
    void BeginWaitCursor() override {
        ++cursorDepth;
        calls.push_back("cursor on");
    }
    void EndWaitCursor() override {
        --cursorDepth;
        calls.push_back("cursor off");
    }
    int SetRunStateText(const char* text) override {
        calls.push_back(std::string("state ") + text);
        return kShownId;
    }
    int SetRunStateTextById(int id) override {
        calls.push_back("state #" + std::to_string(id));
        return -1;
    }
    void SetStatusText(const char* text) override { calls.push_back(std::string("status ") + text); }
    bool IsShown() override { return true; }
    void SetPaneText(int, const char*) override {}
    std::string StatusText() override { return "Ready"; }

    static constexpr int kShownId = 4242;  // what the run-state pane showed before
    std::vector<std::string> calls;
    int cursorDepth = 0;
};

class BusyStateTest : public ::testing::Test {
protected:
    void TearDown() override { RunState() = RunStateValues{}; }

    bt_Desktop desktop;
    ScopedPort<BusyPort> busy_{InstallBusy, &desktop};
    ScopedPort<StatusBarPort> status_{InstallStatusBar, &desktop};
};

TEST_F(BusyStateTest, NumberingShowsTheWaitStateAndPutsTheStatusBarBack) {
    // A running simulation keeps its own cursor; the texts are shown either way.
    struct Case {
        bool running;
        std::vector<std::string> expected;
    };
    const std::string restored = "state #" + std::to_string(bt_Desktop::kShownId);
    const Case cases[] = {
        {false,
         {"cursor on", "state Wait", "status Processing nodes.", "status Ready", restored, "cursor off"}},
        {true, {"state Wait", "status Processing nodes.", "status Ready", restored}},
    };
    for (const Case& c : cases) {
        desktop.calls.clear();
        RunState().running = c.running;
        CCirDoc document;
        document.flags |= kDocFlagInternalUse;
        EXPECT_EQ(NumberNodes(&document), kOk);
        EXPECT_EQ(desktop.calls, c.expected) << "running " << c.running;
        EXPECT_EQ(desktop.cursorDepth, 0);
    }
}

// A document whose file is not written, while the test looks at the cursor.
class bt_FileDoc final : public CIODoc {
public:
    bt_FileDoc(bt_Desktop& desktop, int result) : CIODoc(kDocText), desktop_(desktop), result_(result) {}
    int SaveToFile(const char*) override {
        depthWhileWriting = desktop_.cursorDepth;
        return result_;
    }
    int depthWhileWriting = -1;

private:
    bt_Desktop& desktop_;
    int result_;
};

TEST_F(BusyStateTest, SavingHoldsTheWaitCursorOnlyWhileTheFileIsWritten) {
    // A write that fails takes the cursor back too (before its message).
    int messages = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) -> int {
        ++messages;
        EXPECT_EQ(desktop.cursorDepth, 0);
        return platform::dlgid::Ok;
    });
    bt_FileDoc document(desktop, kResultWriteError);
    EXPECT_EQ(document.SaveToPath("/tmp/tw_busy_never_written.txt"), kResultShown);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(document.depthWhileWriting, 1);
    EXPECT_EQ(desktop.cursorDepth, 0);
}

}  // namespace
