#include "analysis/rundriver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// What a consumer saw of a run, in order: the case events and, per accepted
// point, the node voltage and the TEMP it was computed at, and whether T read
// the point's time.
class RecordingConsumer final : public QuietIterationHost<TransientHost>, public RunCaseEvents {
public:
    int BeginCase(const RunCase& c) override {
        ++cases;
        casePoints = 0;
        log.push_back("begin " + std::to_string(c.index) + " " + std::to_string(static_cast<int>(c.temperature)));
        return 0;
    }
    int CaseReady(const RunCase& c) override {
        log.push_back("ready " + std::to_string(c.index));
        return 0;
    }
    int EndCase(int code) override {
        log.push_back("end " + std::to_string(code));
        return code;
    }
    bool StopAfterCase() override { return stopAfterFirst; }

    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        ++casePoints;
        // Heard where only the next poll would tell the engine: at the case's
        // last point, which ends the case as a normal run.
        if (cases == escapeInCase && state.Time >= escapeAtTime) state.LastRunKey = 27;
        voltages.push_back(state.Solution[1]);
        temperatures.push_back(CurrentRunState().vars.temp);
        timesAgree = timesAgree && CurrentRunState().vars.time == state.Time;
        return 0;
    }
    // Esc as the plot window hands it to the engine.
    void PollRunKeys(SimulatorState& state, int) override {
        if (!escape) return;
        state.LastRunKey = 27;
        state.StopRequested = 1;
    }
    void ReportRunError(int, double) override {}
    bool Confirm(int, double) override { return false; }

    bool escape = false;
    int cases = 0, casePoints = 0;
    int escapeInCase = 0;  // Esc heard in this case (from 1) at escapeAtTime; 0 none
    double escapeAtTime = 0;
    bool stopAfterFirst = false;
    bool timesAgree = true;
    std::vector<std::string> log;
    std::vector<double> voltages, temperatures;
};

class RunDriver : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        savedData_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
    }
    void TearDown() override {
        if (document_) {
            ExitAnalysis(document_.get(), true);
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
        SetPathSetting(kPathData, savedData_.c_str());
        ClearRunContext();
        SetAnalysisKind(-1);
        library_.reset();
    }
    // The deck compiled and attached to the engine, as a run without a window starts it.
    analysis::AnalysisSession* Start(const char* text) {
        document_ = MakeSpiceTextDocument(dir_.File("cases.ckt").c_str(), text);
        AnalysisStartMode hidden;
        hidden.hidden = true;
        if (RunAnalysis(document_.get(), 0, hidden)) return nullptr;
        return analysis::ShownSession();
    }

    twtest::TempDir dir_{"tw_run_driver"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::string savedData_;
    std::unique_ptr<CCTDoc> document_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

// 1 mA through a resistor of 1K at 27 degrees with TC=0.01: 1 V at 27, 2 V at
// 127. Each case is set up at its own temperature before its points, which
// read their own time, the events come in order, and a consumer that asks to
// stop gets no further case.
TEST_F(RunDriver, EachTemperatureCaseIsSetUpAtItsTemperatureBeforeItsPoints) {
    analysis::AnalysisSession* open = Start("cases\nI1 0 1 1M\nR1 1 0 1K TC=0.01\n.END\n");
    ASSERT_NE(open, nullptr);
    TransientLimits limits;
    limits.tmax = 1e-6;
    limits.points = 5;
    for (const bool stop : {false, true}) {
        RecordingConsumer consumer;
        consumer.stopAfterFirst = stop;
        AnalysisRun run(open->document, open->engine);
        ASSERT_EQ(DriveTransientRun(run, limits, {27.0, 127.0}, consumer, consumer), 0);
        std::vector<std::string> expected = {"begin 0 27", "ready 0", "end 0"};
        if (!stop) expected.insert(expected.end(), {"begin 1 127", "ready 1", "end 0"});
        EXPECT_EQ(consumer.log, expected);
        ASSERT_FALSE(consumer.voltages.empty());
        EXPECT_GT(run.acceptedPoints, 0);
        for (size_t i = 0; i < consumer.voltages.size(); ++i) {
            const bool hot = consumer.temperatures[i] > 100.0;
            EXPECT_NEAR(consumer.voltages[i], hot ? 2.0 : 1.0, 1e-6) << i;
        }
        EXPECT_EQ(consumer.temperatures.back(), stop ? 27.0 : 127.0);
        EXPECT_TRUE(consumer.timesAgree);
    }
}

// Esc ends its own run only: the next run on the same engine (Run again in
// the same window) runs every case to its end, as one that never saw Esc.
TEST_F(RunDriver, EscapeInOneRunDoesNotStopTheNextRun) {
    analysis::AnalysisSession* open = Start("cases\nV1 1 0 SIN(0 1 1MEG)\nR1 1 0 1K\n.END\n");
    ASSERT_NE(open, nullptr);
    TransientLimits limits;
    limits.tmax = 4e-6;
    limits.points = 50;
    const auto drive = [&](bool escape, std::vector<std::string>& log) {
        RecordingConsumer consumer;
        consumer.escape = escape;
        AnalysisRun run(open->document, open->engine);
        DriveTransientRun(run, limits, {27.0, 127.0}, consumer, consumer);
        log = consumer.log;
        return run.acceptedPoints;
    };
    std::vector<std::string> clean, escaped, again;
    const int full = drive(false, clean);
    ASSERT_GT(full, 20);
    EXPECT_LT(drive(true, escaped), full);
    EXPECT_EQ(drive(false, again), full);
    EXPECT_EQ(again, clean);
}

// Esc the engine heard in a case ends the series with it, though the case
// ended as a normal run and the consumer (which clears its key when a case
// ends) does not ask to stop.
TEST_F(RunDriver, EscapeInACaseEndsTheCasesAfterIt) {
    analysis::AnalysisSession* open = Start("cases\nV1 1 0 SIN(0 1 1MEG)\nR1 1 0 1K\n.END\n");
    ASSERT_NE(open, nullptr);
    TransientLimits limits;
    limits.tmax = 4e-6;
    limits.points = 50;
    RecordingConsumer consumer;
    consumer.escapeInCase = 1;
    consumer.escapeAtTime = limits.tmax;
    AnalysisRun run(open->document, open->engine);
    EXPECT_EQ(DriveTransientRun(run, limits, {27.0, 127.0, 227.0}, consumer, consumer), 0);
    EXPECT_EQ(consumer.log, (std::vector<std::string>{"begin 0 27", "ready 0", "end 0"}));
}

// The user hears how many digital warnings went into the numeric output:
// "message" for one, "messages" for more, nothing for none.
TEST(DigitalWarningCount, NamesTheCountInTheRightNumber) {
    std::vector<std::pair<int, std::string>> shown;
    ScopedTestReporter reporter{[&](const MessageRequest& r) {
        const auto& args = r.args();
        shown.emplace_back(r.code(), args.size() == 2 && args[1].AsText() ? args[1].AsText() : "?");
        return 0;
    }};
    ReportDigitalWarningCount(0);
    EXPECT_TRUE(shown.empty());
    ReportDigitalWarningCount(1);
    ReportDigitalWarningCount(3);
    const std::vector<std::pair<int, std::string>> expected = {{kMsgDigitalWarningCount, ""},
                                                               {kMsgDigitalWarningCount, "s"}};
    EXPECT_EQ(expected, shown);
}

}  // namespace

// A recorded case keeps only the run values that changed; the replay must get
// every event's values bit for bit (a sign of zero, a NaN's payload), and
// refuse changes that point outside the record.
TEST(RecordedRunValues, EachEventReplaysItsValuesBitForBit) {
    std::vector<RunVariables> vars(4);
    std::vector<CircuitTotals> totals(4);
    vars[0].time = 0.0;
    vars[1].time = -0.0;  // equal as a number, not as bits
    vars[2].time = vars[1].time;
    vars[2].dt = std::numeric_limits<double>::quiet_NaN();
    vars[3] = vars[2];
    vars[3].temp = 85;
    totals[3].stored = {1e-9, -2e-9};
    RecordedRunValues recorder;
    std::vector<double> recorded;
    std::vector<std::pair<uint32_t, size_t>> events;
    for (size_t i = 0; i < vars.size(); ++i) {
        const size_t at = recorded.size();
        events.emplace_back(recorder.Record(vars[i], totals[i], recorded), at);
    }
    EXPECT_EQ(std::popcount(events[0].first), static_cast<int>(RecordedRunValues::kCount));  // all at first
    EXPECT_EQ(std::popcount(events[1].first), 1);
    EXPECT_EQ(std::popcount(events[2].first), 1);
    EXPECT_EQ(std::popcount(events[3].first), 3);
    EXPECT_EQ(recorded.size(), RecordedRunValues::kCount + 5);

    RecordedRunValues replay;
    for (size_t i = 0; i < events.size(); ++i) {
        ASSERT_TRUE(replay.Take(events[i].first, events[i].second, recorded)) << i;
        RunVariables v;
        CircuitTotals t;
        replay.Place(v, t);
        EXPECT_EQ(std::memcmp(&v, &vars[i], sizeof v), 0) << i;
        EXPECT_EQ(std::memcmp(static_cast<const void*>(&t), static_cast<const void*>(&totals[i]), sizeof t), 0)
            << i;
    }
    // A fresh case records everything again.
    recorder.Reset();
    std::vector<double> again;
    EXPECT_EQ(std::popcount(recorder.Record(vars[3], totals[3], again)), static_cast<int>(RecordedRunValues::kCount));

    for (const auto& [changed, at] : std::vector<std::pair<uint32_t, size_t>>{
             {events[3].first, recorded.size() - 2},  // runs past the end
             {events[1].first, recorded.size() + 1},
             {uint32_t{1} << RecordedRunValues::kCount, 0},  // no such value
         })
        EXPECT_FALSE(replay.Take(changed, at, recorded)) << changed << " at " << at;
}
