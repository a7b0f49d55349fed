// The environment a run works in: two runs on two threads, each in its own,
// never see each other's status bar, reporter or .PATH folders, and a thread
// outside any run keeps the program's.
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>

#include "core/desktop.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/runenv.h"

namespace {

class NamedStatus final : public StatusBarPort {
public:
    void SetStatusText(const char* text) override { last = text; }
    bool IsShown() override { return false; }
    void SetPaneText(int, const char*) override {}
    std::string last;
};

class CountingReporter final : public MessageReporter {
public:
    int Report(const MessageRequest&) override { return ++reports; }
    void Beep() override {}
    int reports = 0;
};

// One run's environment and what it names.
struct OneRun {
    NamedStatus status;
    CountingReporter reporter;
    core::RunEnvironment environment;
    OneRun() {
        environment.statusBar = &status;
        environment.reporter = &reporter;
    }
};

TEST(RunEnvironment, RunsOnTwoThreadsKeepTheirOwnParts) {
    OneRun runs[2];
    std::string seenPaths[2];
    bool ownStatus[2] = {}, ownReporter[2] = {};
    // Each step is taken by both runs before either goes on, so that a part
    // kept anywhere but in the run's own environment is overwritten by the
    // other run before it is read back.
    std::barrier step(2);
    auto work = [&](int i) {
        core::EnvironmentScope scope(runs[i].environment);
        step.arrive_and_wait();
        StatusBar().SetStatusText(i == 0 ? "first" : "second");
        for (int n = 0; n <= i; ++n) Reporter().Report(Message(1));
        AddDotPath(kPathLibrary, i == 0 ? "/first/lib" : "/second/lib");
        step.arrive_and_wait();
        ownStatus[i] = &StatusBar() == &runs[i].status;
        ownReporter[i] = &Reporter() == &runs[i].reporter;
        seenPaths[i] = GetSearchPath(kPathLibrary);
        ClearDotPaths();
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ownStatus[i]) << i;
        EXPECT_TRUE(ownReporter[i]) << i;
    }
    EXPECT_EQ(runs[0].status.last, "first");
    EXPECT_EQ(runs[1].status.last, "second");
    EXPECT_EQ(runs[0].reporter.reports, 1);
    EXPECT_EQ(runs[1].reporter.reports, 2);
    EXPECT_EQ(seenPaths[0].rfind("/first/lib", 0), 0u) << seenPaths[0];
    EXPECT_EQ(seenPaths[0].find("/second/"), std::string::npos) << seenPaths[0];
    EXPECT_EQ(seenPaths[1].rfind("/second/lib", 0), 0u) << seenPaths[1];
    EXPECT_EQ(seenPaths[1].find("/first/"), std::string::npos) << seenPaths[1];
    // The program's thread saw none of it.
    EXPECT_NE(&StatusBar(), &runs[0].status);
    EXPECT_NE(&Reporter(), &runs[1].reporter);
    const std::string programPaths = GetSearchPath(kPathLibrary);
    EXPECT_EQ(programPaths.find("/first/lib"), std::string::npos) << programPaths;
    EXPECT_EQ(programPaths.find("/second/lib"), std::string::npos) << programPaths;
}

TEST(RunEnvironment, APartLentForAStepIsGivenBackAndAnEnvironmentEndsWithItsScope) {
    OneRun run;
    CountingReporter stepReporter;
    StatusBarPort* programStatus = &StatusBar();
    MessageReporter* programReporter = &Reporter();
    {
        core::EnvironmentScope scope(run.environment);
        {
            ThreadReporterScope step(stepReporter);
            EXPECT_EQ(&Reporter(), &stepReporter);
            // Lending one part leaves the others as the run has them.
            EXPECT_EQ(&StatusBar(), &run.status);
        }
        EXPECT_EQ(&Reporter(), &run.reporter);
        EXPECT_EQ(run.environment.reporter, &run.reporter);
        AddDotPath(kPathData, "/run/data");
    }
    EXPECT_EQ(&StatusBar(), programStatus);
    EXPECT_EQ(&Reporter(), programReporter);
    // The run's .PATH folders went with it; the program's thread never had them.
    EXPECT_EQ(std::string(GetSearchPath(kPathData)).find("/run/data"), std::string::npos);
}

}  // namespace
