// Two circuits compiled and simulated at once on two threads, each in a run of
// its own, give exactly the numbers they give one after the other: nothing a
// compile builds, a run's expressions read or its engine writes is shared
// between runs, and a compile's current circuit, messages and status texts stay
// with the thread it runs on.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/rundriver.h"
#include "analysis/runprep.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/desktop.h"
#include "core/report_port.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/setup.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// An RC filter driven by a sine, and a half-wave rectifier whose load is a
// behavioural source reading a node voltage and the time: both read the run's
// T and solution on every iteration.
const char* const kRcFilter =
    "rc filter\n"
    "V1 IN 0 SIN(0 1 10K)\n"
    "R1 IN OUT 1K\n"
    "C1 OUT 0 100N\n"
    "B1 AUX 0 V=V(OUT)*(1+1E3*TIME)\n"
    "R2 AUX 0 1K\n"
    ".END\n";
const char* const kRectifier =
    "rectifier\n"
    "V1 IN 0 SIN(0 5 1K)\n"
    "D1 IN OUT DMOD\n"
    "C1 OUT 0 1U\n"
    "B1 OUT 0 I=V(OUT)/2K+1E-6*SIN(6283*TIME)\n"
    ".MODEL DMOD D (IS=1E-14)\n"
    ".END\n";

// Every accepted point: its time, T as the run's expressions read it, and the
// whole solution.
class PointRecorder final : public QuietIterationHost<TransientHost>, public RunCaseEvents {
public:
    int BeginCase(const RunCase&) override { return 0; }
    int CaseReady(const RunCase&) override { return 0; }
    int EndCase(int code) override { return code; }
    bool StopAfterCase() override { return false; }

    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        values.push_back(state.Time);
        values.push_back(CurrentRunState().vars.time);
        values.insert(values.end(), state.Solution.begin(), state.Solution.end());
        return 0;
    }
    void ReportRunError(int, double) override {}
    bool Confirm(int, double) override { return true; }

    std::vector<double> values;
};

// The texts a status bar was given, the clearing ones left out.
class StatusRecorder final : public StatusBarPort {
public:
    void SetStatusText(const char* text) override {
        if (text && *text) texts.push_back(text);
    }
    bool IsShown() override { return true; }
    void SetPaneText(int, const char*) override {}

    std::vector<std::string> texts;
};

// The run messages a run output was given.
class RunMessageRecorder final : public RunOutput {
public:
    bool RunMessagesSilenced() override { return false; }
    void WriteNumericOutput(const char* text) override { texts.push_back(text); }
    void ShowRunStatus(const char* text) override { texts.push_back(text); }
    double RunTime() override { return 0; }
    void MarkVariablePartValues() override {}

    std::vector<std::string> texts;
};

struct Outcome {
    int code = -1;
    std::string message;  // the last message of a run that failed
    std::vector<double> values;
    std::vector<std::string> statusTexts;  // what the compile showed on its thread's status bar
};

// The deck compiled, attached and run as a transient in a run of its own on
// the calling thread, everything it made released afterwards.
Outcome SimulateInOwnRun(const std::string& path, const char* deck, double tmax) {
    RunReadState runState;
    RunStateScope scope(runState);
    RunContext context;
    RunContextScope current(context);
    StatusRecorder status;
    ThreadStatusBarScope statusScope(status);
    RunMessageRecorder runMessages;
    RunOutputScope runMessageScope(runMessages);
    Outcome outcome;
    std::unique_ptr<CCTDoc> document = MakeSpiceTextDocument(path.c_str(), deck);
    SetAnalysisKind(0);
    TransientLimits limits;
    limits.tmax = tmax;
    limits.points = 50;
    SetTransientRunVariables(limits);
    {
        SimulatorState engine;
        outcome.code = RunCircuitCompiler(document.get(), 1);
        CompiledCircuit* compiled = outcome.code ? nullptr : FindCompiledCircuit(document.get());
        if (compiled) outcome.code = SetupCircuitAtTemperature(document.get(), 27.0);
        if (compiled && !outcome.code) outcome.code = AttachCircuit(engine, compiled, *GetCircuitOptions(document.get()));
        if (compiled && !outcome.code) outcome.code = BuildAnalysisMatrix(engine, nullptr, true, engine.DcPair);
        if (compiled && !outcome.code) {
            engine.MatrixBuilt = 1;
            AnalysisRun run(document.get(), engine);
            PointRecorder recorder;
            outcome.code = DriveTransientRun(run, limits, {27.0}, recorder, recorder);
            outcome.values = std::move(recorder.values);
        }
        if (outcome.code) outcome.message = std::string(compiled ? "run: " : "compile: ") + LastMessageText();
        ReleaseCompiledCircuit(engine, document.get());
    }
    ReleaseSpiceReader(document.get());
    ReleaseDefineTable(document.get());
    outcome.statusTexts = std::move(status.texts);
    return outcome;
}

class ParallelRuns : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        previousStatusBar_ = InstallStatusBar(&programStatus_);
        previousRunOutput_ = InstallRunOutput(&programRunMessages_);
    }
    void TearDown() override {
        InstallStatusBar(previousStatusBar_);
        InstallRunOutput(previousRunOutput_);
        library_.reset();
    }

    twtest::TempDir dir_{"tw_parallel_runs"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    StatusRecorder programStatus_;
    StatusBarPort* previousStatusBar_ = nullptr;
    RunMessageRecorder programRunMessages_;
    RunOutput* previousRunOutput_ = nullptr;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

TEST_F(ParallelRuns, TwoCircuitsOnTwoThreadsGiveTheNumbersOfSequentialRuns) {
    const std::string filterPath = dir_.File("filter.ckt");
    const std::string rectifierPath = dir_.File("rectifier.ckt");
    // Earlier tests in this process may have left the program's run in any
    // state; what matters is that these runs do not touch it.
    const double programTime = CurrentRunState().vars.time;
    const auto* programSolution = CurrentRunState().solver.RealSolution;
    const auto* programCircuit = CurrentRunContext().circuitDocument;
    // At once first: the process's first compiles also make the tables built
    // on first use and the model library indexes at the same time.
    Outcome filterAtOnce, rectifierAtOnce;
    std::thread filterThread([&] { filterAtOnce = SimulateInOwnRun(filterPath, kRcFilter, 200e-6); });
    std::thread rectifierThread([&] { rectifierAtOnce = SimulateInOwnRun(rectifierPath, kRectifier, 3e-3); });
    filterThread.join();
    rectifierThread.join();

    const Outcome filterAlone = SimulateInOwnRun(filterPath, kRcFilter, 200e-6);
    const Outcome rectifierAlone = SimulateInOwnRun(rectifierPath, kRectifier, 3e-3);
    ASSERT_EQ(filterAlone.code, 0) << filterAlone.message;
    ASSERT_EQ(rectifierAlone.code, 0) << rectifierAlone.message;
    ASSERT_GT(filterAlone.values.size(), 100u);
    ASSERT_GT(rectifierAlone.values.size(), 100u);

    // Number for number, not merely close: the runs share nothing.
    EXPECT_EQ(filterAtOnce.code, 0) << filterAtOnce.message;
    EXPECT_EQ(rectifierAtOnce.code, 0) << rectifierAtOnce.message;
    EXPECT_EQ(filterAtOnce.values, filterAlone.values);
    EXPECT_EQ(rectifierAtOnce.values, rectifierAlone.values);
    // Each compile showed its phases on its own thread's status bar.
    EXPECT_FALSE(filterAtOnce.statusTexts.empty());
    EXPECT_FALSE(rectifierAtOnce.statusTexts.empty());
    // The program's own run, current circuit, status bar and open analysis
    // output saw none of it.
    EXPECT_EQ(CurrentRunState().vars.time, programTime);
    EXPECT_EQ(CurrentRunState().solver.RealSolution, programSolution);
    EXPECT_EQ(CurrentRunContext().circuitDocument, programCircuit);
    EXPECT_TRUE(programStatus_.texts.empty()) << programStatus_.texts.front();
    EXPECT_TRUE(programRunMessages_.texts.empty()) << programRunMessages_.texts.front();
}

}  // namespace
