// A run of its own (a case worker's): what it writes into its run state, run
// context, run output, device lists and compile switches stays in its
// environment, while another run does the same on another thread and the
// program's thread looks on.
#include <gtest/gtest.h>

#include <barrier>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compiler/ownrun.h"
#include "compiler/support.h"
#include "core/runenv.h"
#include "expr/devicelist.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "shell/document.h"

namespace {

class TextOutput final : public RunOutput {
public:
    bool RunMessagesSilenced() override { return false; }
    void WriteNumericOutput(const char* text) override { texts.push_back(text); }
    void ShowRunStatus(const char*) override {}
    double RunTime() override { return 0; }
    void MarkVariablePartValues() override {}
    std::vector<std::string> texts;
};

struct Seen {
    double time = -1;
    int caseWorkers = -1;
    bool ownState = false;
    bool ownLists = false;
    bool dialog = false;
};

TEST(OwnRun, TwoRunsOnTwoThreadsKeepTheirStateOutputAndSwitches) {
    const double programTime = CurrentRunState().vars.time;
    const int programWorkers = CurrentRunContext().caseWorkers;
    TextOutput outputs[2];
    Seen seen[2];
    // Both runs take each step before either goes on: a part kept anywhere
    // but in its run's environment is overwritten by the other run before it
    // is read back.
    std::barrier step(2);
    auto work = [&](int i) {
        compiler::OwnRun own;
        own.environment.runOutput = &outputs[i];
        core::EnvironmentScope scope(own.environment);
        DeviceListSet lists;
        DeviceListScope listScope(lists);
        std::optional<AttributeDialogCompileScope> dialog;
        if (i == 1) dialog.emplace();
        step.arrive_and_wait();
        CurrentRunState().vars.time = 1.0 + i;
        CurrentRunContext().caseWorkers = 10 + i;
        RunMessages().WriteNumericOutput(i == 0 ? "first" : "second");
        step.arrive_and_wait();
        seen[i].time = CurrentRunState().vars.time;
        seen[i].caseWorkers = CurrentRunContext().caseWorkers;
        seen[i].ownState = &CurrentRunState() == &own.state;
        seen[i].ownLists = &DeviceLists() == &lists;
        seen[i].dialog = AttributeDialogOpen();
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].time, 1.0 + i) << i;
        EXPECT_EQ(seen[i].caseWorkers, 10 + i) << i;
        EXPECT_TRUE(seen[i].ownState) << i;
        EXPECT_TRUE(seen[i].ownLists) << i;
        EXPECT_EQ(seen[i].dialog, i == 1) << i;
    }
    EXPECT_EQ(outputs[0].texts, std::vector<std::string>{"first"});
    EXPECT_EQ(outputs[1].texts, std::vector<std::string>{"second"});
    // The program's run, context and switches are as they were.
    EXPECT_EQ(CurrentRunState().vars.time, programTime);
    EXPECT_EQ(CurrentRunContext().caseWorkers, programWorkers);
    EXPECT_FALSE(AttributeDialogOpen());
}

}  // namespace
