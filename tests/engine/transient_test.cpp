// The transient run on compiled decks: pulse corners land on accepted points,
// an RC step follows its exponential, the operating point falls back to Gmin
// stepping, Operating Point Only stores its two points, a circuit without
// storage steps at the point spacing, and a step that shrinks to nothing ends
// the run. The breakpoint list's merge window and step clipping come first.
#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/breakpoints.h"
#include "engine/setup.h"
#include "engine/sparse.h"
#include "engine/transient.h"
#include "core/port.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/stateful.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// ---- the breakpoint list ------------------------------------------------------------------

std::vector<uint32_t> Times(const BreakpointList& list) {
    std::vector<uint32_t> times;
    for (const BreakpointEvent& e : list.All()) times.push_back(e.time);
    return times;
}

TEST(BreakpointListTest, NeighboursWithinTenTicksMerge) {
    struct Case {
        uint32_t second;
        std::vector<uint32_t> stored;
    };
    const Case cases[] = {
        {1010, {1000}}, {1011, {1000, 1011}}, {990, {1000}}, {989, {989, 1000}}, {1000, {1000}},
    };
    for (const Case& c : cases) {
        BreakpointList list;
        ASSERT_EQ(list.Add(1000, 0, 0, kBreakAnalog), 0);
        ASSERT_EQ(list.Add(c.second, 0, 0, kBreakExpression), 0);
        EXPECT_EQ(Times(list), c.stored) << c.second;
    }
    // The start of the run is kept whatever lies near it; nothing before it
    // or beyond the limit is stored.
    BreakpointList list;
    list.StartTick = 100;
    ASSERT_EQ(list.Add(105, 0, 0, kBreakAnalog), 0);
    ASSERT_EQ(list.Add(100, 0, 0, kBreakAnalog), 0);
    ASSERT_EQ(list.Add(99, 0, 0, kBreakAnalog), 0);
    ASSERT_EQ(list.Add(kTickLimit + 1, 0, 0, kBreakAnalog), 0);
    EXPECT_EQ(Times(list), (std::vector<uint32_t>{100, 105}));
}

TEST(BreakpointListTest, DigitalEventsJoinNearbyRecords) {
    BreakpointList list;
    ASSERT_EQ(list.Add(1000, 0, 0, kBreakAnalog), 0);
    ASSERT_EQ(list.Add(5000, 0, 0, kBreakAnalog), 0);
    // 5 ticks after a breakpoint: a new record at its time, right after it;
    // the breakpoint becomes a digital record with no node of its own.
    ASSERT_EQ(list.Add(1005, 63, 1, kBreakDigital, 7, 2, 3), 0);
    ASSERT_EQ(list.Count(), 3u);
    auto it = list.All().begin();
    EXPECT_EQ(it->time, 1000u);
    EXPECT_EQ(it->kind, kBreakDigital);
    EXPECT_EQ(it->node, 0);
    ++it;
    EXPECT_EQ(it->time, 1000u);
    EXPECT_EQ(it->node, 7);
    EXPECT_EQ(it->levelA, 63);
    // The same node and driver at the same tick only changes the new state.
    ASSERT_EQ(list.Add(1000, 0, 0, kBreakDigital, 7, 2, 9), 0);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(std::next(list.All().begin())->newState, 9);
    // 8 ticks before a later record (and far from the earlier one): moved onto it.
    ASSERT_EQ(list.Add(4992, 0, 0, kBreakDigital, 8, 1, 1), 0);
    EXPECT_EQ(Times(list), (std::vector<uint32_t>{1000, 1000, 5000, 5000}));
    EXPECT_EQ(list.All().back().kind, kBreakDigital);
    list.RemoveFirst();
    EXPECT_EQ(list.Count(), 3u);
}

TEST(BreakpointListTest, StepsStretchOrShrinkOntoTheNextBreakpoint) {
    struct Case {
        double step;     // proposed step, the breakpoint lies 1 ns ahead
        double clipped;  // the step afterwards
        bool reached;
    };
    const Case cases[] = {
        {0.995e-9, 1e-9, true},     // 0.5 % short: stretched onto it
        {3e-9, 1e-9, true},         // beyond it: cut
        {0.98e-9, 0.98e-9, false},  // 2 % short: left for a later step
        {50e-9, 1e-9, true},        // limited to the maximum step first
    };
    for (const Case& c : cases) {
        SimulatorState state;
        state.Tick = 1e-15;
        state.Time = 2e-9;
        state.MaxTimeStep = 10e-9;
        state.Formula.TimeStep = c.step;
        BreakpointList list;
        ASSERT_EQ(list.Add(3000000, 0, 0, kBreakAnalog), 0);
        ClipStepToBreakpoint(state, list, 1e-20);
        EXPECT_NEAR(state.Formula.TimeStep, c.clipped, 1e-18) << c.step;
        EXPECT_EQ(list.Reached, c.reached) << c.step;
        if (c.reached) {
            EXPECT_EQ(state.CurrentTick, 3000000u);
            EXPECT_NEAR(state.Formula.PreviousSteps[0], 1e-9, 1e-18);
        }
    }
}

TEST(BreakpointListTest, TickConversionsOfHugeTimesStayInRange) {
    EXPECT_EQ(TicksUp(1e300, 1e-15), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(TicksDown(-1.0, 1e-15), 0u);
    EXPECT_EQ(TicksDown(std::nan(""), 1e-15), 0u);
    // A pulse whose corners lie far beyond the run ends after its first corner.
    BreakpointList list;
    const double pulse[7] = {0, 1, 1e300, 1e300, 1e300, 1e300, 1e300};
    double start = 0.0;
    uint32_t last = 0;
    ASSERT_EQ(AddPulseCorners(list, 1e-15, pulse, start, 0, 0, last), 0);
    EXPECT_GT(last, kEndTick);
    EXPECT_TRUE(list.Empty());
}

// ---- runs on compiled decks -------------------------------------------------------------------

// The sources' values at the present time: the PULSE waveform of the SPICE
// sources (what the device models' owner computes for every waveform).
class PulseSources : public TimeSourceServices {
public:
    int EvaluateTimeSources(SimulatorState& state, double) override {
        ++evaluations;
        for (PoolItem* item = state.Circuit->devices[kListSpiceSources].pool.first; item; item = item->next) {
            auto* s = static_cast<SourceRecord*>(item);
            if (s->functionKind == kFunctionPulse) s->working = Pulse(s->values, state.Time);
        }
        return 0;
    }
    double SourceStepLimit(const SimulatorState&) override { return stepLimit; }
    int PrepareListSources(SimulatorState&, double) override { return 0; }
    static double Pulse(const double* v, double t) {
        const double td = v[2], tr = v[3], tf = v[4], pw = v[5], per = v[6];
        if (t < td) return v[0];
        const double x = per > 0 ? std::fmod(t - td, per) : t - td;
        if (x < tr) return v[0] + (v[1] - v[0]) * x / tr;
        if (x < tr + pw) return v[1];
        if (x < tr + pw + tf) return v[1] + (v[0] - v[1]) * (x - tr - pw) / tf;
        return v[0];
    }
    int evaluations = 0;
    double stepLimit = 1e300;  // what the fastest waveform allows
};

class RecordingHost : public QuietIterationHost<TransientHost> {
public:
    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        times.push_back(state.Time);
        values.push_back(probeNode > 0 ? state.Solution[static_cast<size_t>(probeNode)] : 0.0);
        return 0;
    }
    void ReportRunError(int messageId, double) override { errors.push_back(messageId); }
    // As the plot does: the points of the failed attempt are dropped.
    void RunRestarting(SimulatorState&, TransientRun&) override {
        ++restarts;
        if (onRestart) onRestart();
        times.clear();
        values.clear();
    }
    bool Confirm(int messageId, double) override {
        questions.push_back(messageId);
        return answer;
    }
    bool answer = true;
    int restarts = 0;
    std::function<void()> onRestart;
    int32_t probeNode = 0;
    std::vector<double> times;
    std::vector<double> values;
    std::vector<int> errors;
    std::vector<int> questions;
};

// A device of the diode row that fails to converge at operating points while
// Gmin stepping is off, and on the `failGminCall`th Newton call of the
// stepping; in the time loop it fails while `failTransient` is set.
class StubbornDevice : public DeviceKindLoads {
public:
    bool LoadsWithoutDevices() const override { return true; }
    int Reserve(SimulatorState&) override { return 0; }
    int Load(SimulatorState& state) override {
        if (state.GminSteppingActive && state.IterationCount == 0) ++gminCalls;
        bool fail = false;
        if (state.AnalysisPhase == kPhaseDc && state.OperatingPointActive &&
            state.IterationMode != kModeInitSmallSignal)
            fail = !state.GminSteppingActive || gminCalls == failGminCall;
        if (state.AnalysisPhase == kPhaseTransient) {
            fail = failTransient;
            // A failure whose message is pending: the run orders the matrix anew.
            if (++transientLoads == pendingAtTransientLoad) return kResultPending2;
        }
        if (fail) ++state.NonConvergedCount;
        return 0;
    }
    int gminCalls = 0;
    int failGminCall = -1;
    bool failTransient = false;
    int transientLoads = 0;
    int pendingAtTransientLoad = -1;
};

class TransientTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
        SetAnalysisKind(0);
        InstallTimeSources(&sources_);
        state_.Policy.convergenceAssist = false;
        state_.Policy.gminStepping = true;
        ClearRunLog();
        run_ = std::make_unique<TransientRun>();
        host_ = RecordingHost();
        stubborn_ = StubbornDevice();
    }
    void TearDown() override {
        InstallTimeSources(nullptr);
        InstallDeviceKindLoads(kRowDiodes, nullptr);
        library_.reset();
        if (document_) {
            ReleaseCompiledCircuit(state_, document_.get());
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
        CurrentRunContext().circuitDocument = nullptr;
        SetAnalysisKind(-1);
    }

    // Compiles the deck and attaches the state (temperature factors 1).
    void Compile(const std::string& text) {
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0) << LastMessageText();
        compiled_ = FindCompiledCircuit(document_.get());
        ASSERT_NE(compiled_, nullptr);
        for (PoolItem* item = compiled_->devices[kListResistors].pool.first; item; item = item->next)
            static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
        for (PoolItem* item = compiled_->devices[kListCapacitors].pool.first; item; item = item->next) {
            static_cast<CapacitorRecord*>(item)->temperatureFactor = 1.0;
            static_cast<CapacitorRecord*>(item)->constantCapacitance = 1;
        }
        ASSERT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
    }

    SourceRecord* FirstSource() { return static_cast<SourceRecord*>(compiled_->devices[kListSpiceSources].pool.first); }

    std::vector<std::string> LogLines(const char* containing) {
        std::vector<std::string> lines;
        const std::string log = RunMessageLog();
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(start, end - start);
            if (line.find(containing) != std::string::npos) lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

    twtest::TempDir dir_;
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    CompiledCircuit* compiled_ = nullptr;
    SimulatorState state_;
    std::unique_ptr<TransientRun> run_;
    PulseSources sources_;
    RecordingHost host_;
    StubbornDevice stubborn_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

TEST_F(TransientTest, EveryPulseCornerIsAnAcceptedPoint) {
    Compile("RC pulse\nV1 1 0 PULSE(0 1 100n 10n 20n 200n 400n)\nR1 1 2 1K\nC1 2 0 10P\n.END\n");
    host_.probeNode = 2;
    TransientLimits limits;  // 0 to 1 us, 51 points
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    ASSERT_FALSE(host_.times.empty());
    EXPECT_DOUBLE_EQ(host_.times.front(), 0.0);
    EXPECT_NEAR(host_.times.back(), 1e-6, 1e-15);
    std::vector<double> corners;
    for (double start = 100e-9; start < 1e-6; start += 400e-9)
        for (double offset : {0.0, 10e-9, 210e-9, 230e-9})
            if (start + offset <= 1e-6) corners.push_back(start + offset);
    ASSERT_EQ(corners.size(), 10u);
    for (double corner : corners) {
        bool hit = false;
        // Corners are rounded up to whole ticks of 1 fs.
        for (double t : host_.times) hit = hit || std::fabs(t - corner) <= 1.5e-15;
        EXPECT_TRUE(hit) << "no point at " << corner;
    }
    for (size_t i = 1; i < host_.times.size(); ++i) ASSERT_GT(host_.times[i], host_.times[i - 1]);
    // Only the end of the run is left in the list.
    ASSERT_EQ(run_->Breakpoints.Count(), 1u);
    EXPECT_EQ(run_->Breakpoints.Head()->time, kEndTick);
    EXPECT_GT(sources_.evaluations, 0);
    EXPECT_NE(std::string(RunMessageLog()).find("Transient analysis completed."), std::string::npos);
}

// A DELAY in the run's expressions: every breakpoint of its grid, TMIN + d +
// k s with s the smaller of d and the maximum step, is a point the run
// accepts, and only its breakpoints are added (a run without one adds none).
TEST_F(TransientTest, DelayBreakpointsLandOnAcceptedPoints) {
    ScopedPort<ExprBreakpoints> breakpoints(InstallBreakpoints, &ExpressionBreakpoints());
    class DelayHost final : public RecordingHost {
    public:
        int AddExpressionBreakpoints(SimulatorState&, TransientRun&) override {
            return delay ? NotifyExpressionOfRunPhase(delay, kPhaseRunStart) : 0;
        }
        CompiledExpression* delay = nullptr;
    };
    CompiledExpression delay;
    ExprCompiler ctx;
    ctx.Init("DELAY(T,37N)", &delay, kMaskTransient, kSymbolMaskAnalog);
    ASSERT_EQ(CompileExpression(&ctx), 0) << LastMessageText();

    Compile("Divider\nV1 1 0 1\nR1 1 2 1K\nR2 2 0 1K\n.END\n");
    TransientLimits limits;  // 0 to 1 us, 51 points: steps of at most 20 ns
    DelayHost plain;
    ASSERT_EQ(RunTransient(state_, *run_, limits, plain), 0);
    DelayHost host;
    host.delay = &delay;
    auto run = std::make_unique<TransientRun>();
    ASSERT_EQ(RunTransient(state_, *run, limits, host), 0);
    auto accepted = [](const std::vector<double>& times, double t) {
        for (double time : times)
            if (std::fabs(time - t) <= 1.5e-15) return true;
        return false;
    };
    for (double t = 37e-9; t <= 1e-6; t += 20e-9) {
        EXPECT_TRUE(accepted(host.times, t)) << "no point at " << t;
        EXPECT_FALSE(accepted(plain.times, t)) << t;
    }
    for (size_t i = 1; i < host.times.size(); ++i) ASSERT_GT(host.times[i], host.times[i - 1]);
}

TEST_F(TransientTest, PulseWithoutTimingTakesTheRunDefaults) {
    Compile("Pulse defaults\nV1 1 0 PULSE(0 1)\nR1 1 0 1K\nV2 2 0 PULSE(0 1 0 30n 40n 50n 10n)\nR2 2 0 1K\n.END\n");
    TransientLimits limits;
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    const SourceRecord* first = FirstSource();
    const SourceRecord* second = static_cast<const SourceRecord*>(first->next);
    for (int k : {2, 3, 4}) EXPECT_NEAR(first->values[k], 20e-9, 1e-20) << k;
    EXPECT_DOUBLE_EQ(first->values[5], 1e-6);
    EXPECT_NEAR(first->values[6], 1.04e-6, 1e-18);  // at least rise, width and fall
    // A period shorter than rise, width and fall is raised to their sum.
    EXPECT_NEAR(second->values[6], 120e-9, 1e-20);
}

TEST_F(TransientTest, RcStepFollowsItsExponential) {
    // No operating point: the capacitor starts empty and charges through 1k
    // (time constant 100 ns, at most 10 steps per time constant).
    Compile("RC step\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 100P\n.END\n");
    host_.probeNode = 2;
    TransientLimits limits;
    limits.optionFlags = 0;
    limits.maxTimeStep = 10e-9;
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    ASSERT_GT(host_.times.size(), 10u);
    double worst = 0.0;
    for (size_t i = 0; i < host_.times.size(); ++i) {
        const double expected = 1.0 - std::exp(-host_.times[i] / 100e-9);
        worst = std::max(worst, std::fabs(host_.values[i] - expected));
    }
    EXPECT_LT(worst, 1e-3);
    EXPECT_NEAR(host_.times.back(), 1e-6, 1e-15);
    EXPECT_NEAR(host_.values.back(), 1.0 - std::exp(-10.0), 1e-3);
}

TEST_F(TransientTest, GminSteppingRetriesWithTenSteps) {
    Compile("Stubborn\nV1 1 0 10\nR1 1 2 1K\nR2 2 0 1K\n.OPTIONS GMIN=1p\n.END\n");
    stubborn_.failGminCall = 2;  // the second solve of the five-step sweep fails
    InstallDeviceKindLoads(kRowDiodes, &stubborn_);
    TransientLimits limits;
    limits.optionFlags = kTransientOperatingPointOnly;
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    EXPECT_EQ(run_->GminSolves, 13);  // 2 of the first sweep, 11 of the second
    std::vector<double> converged;
    for (const std::string& line : LogLines("converged.")) {
        double g = 0, gmin = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), " Phase 0: Gmin=%lg converged. %lg", &g, &gmin), 2) << line;
        EXPECT_DOUBLE_EQ(gmin, 1e-12);
        converged.push_back(g);
    }
    const std::vector<double> expected = {1e-2, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};
    ASSERT_EQ(converged.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(converged[i], expected[i], expected[i] * 1e-5) << i;
    EXPECT_EQ(LogLines("Gmin=0.0001 failed.").size(), 1u);
    EXPECT_EQ(LogLines("Trying 5 steps in Gmin.").size(), 1u);
    EXPECT_EQ(LogLines("Trying 10 steps in Gmin.").size(), 1u);
    EXPECT_EQ(LogLines("Gmin stepping succeeded.").size(), 1u);
    EXPECT_NEAR(state_.Solution[2], 5.0, 1e-6);
}

TEST_F(TransientTest, GminSteppingIsAnnouncedOnlyWhenItRuns) {
    struct Case {
        bool stubborn;
        int gminPreference;
        size_t announced;
        int result;
    };
    const Case cases[] = {{false, 1, 0, 0}, {true, 0, 0, 15055}, {true, 1, 1, 0}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        state_.Policy.gminStepping = c.gminPreference != 0;
        Compile("Divider\nV1 1 0 10\nR1 1 2 1K\nR2 2 0 1K\n.END\n");
        if (c.stubborn) InstallDeviceKindLoads(kRowDiodes, &stubborn_);
        TransientLimits limits;
        limits.optionFlags = kTransientOperatingPointOnly;
        const int result = RunTransient(state_, *run_, limits, host_);
        EXPECT_EQ(LogLines("Trying Gmin stepping.").size(), c.announced) << c.stubborn << c.gminPreference;
        if (c.result == 0) {
            EXPECT_EQ(result, 0);
        } else {
            // Without Gmin stepping the failed point starts the time loop from zero.
            EXPECT_EQ(LogLines("Operating point failed. Trying transient analysis").size(), 1u);
        }
    }
}

TEST_F(TransientTest, ConvergenceAssistRestartsTwiceThenStartsFromZero) {
    state_.Policy.convergenceAssist = true;
    state_.Policy.gminStepping = false;
    Compile("Divider\nV1 1 0 10\nR1 1 2 1K\nR2 2 0 1K\nC1 2 0 1N\n.END\n");
    InstallDeviceKindLoads(kRowDiodes, &stubborn_);
    host_.probeNode = 2;
    const double gmin = state_.Options.gmin;
    ASSERT_EQ(RunTransient(state_, *run_, TransientLimits{}, host_), 0);
    for (const char* line : {"Phase 0: Operating point", "Phase 1: Operating point", "Phase 2: Operating point",
                             "Phase 3: Operating point failed. Trying transient analysis with zero initial"})
        EXPECT_EQ(LogLines(line).size(), 1u) << line;
    EXPECT_EQ(run_->RelaxLevel, 2);
    EXPECT_EQ(state_.Options.itl1, 250);
    EXPECT_EQ(state_.Options.gmin, 1e-9);
    EXPECT_NE(gmin, 1e-9);
    // The time loop then charged the capacitor from zero towards 5 V.
    ASSERT_FALSE(host_.times.empty());
    EXPECT_NEAR(host_.times.back(), 1e-6, 1e-15);
    EXPECT_NEAR(host_.values.back(), 5.0 * (1.0 - std::exp(-1e-6 / 500e-9)), 5e-3);
}

TEST_F(TransientTest, OperatingPointOnlyStoresTwoPointsAtTheStart) {
    Compile("Divider\nV1 1 0 10\nR1 1 2 1K\nR2 2 0 1K\nC1 2 0 1N\n.END\n");
    host_.probeNode = 2;
    TransientLimits limits;
    limits.tmin = 200e-9;
    limits.optionFlags = kTransientOperatingPointOnly;
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    EXPECT_EQ(host_.times, (std::vector<double>{200e-9, 200e-9}));
    EXPECT_NEAR(host_.values[0], 5.0, 1e-9);
    EXPECT_EQ(LogLines("Transient analysis completed.").size(), 1u);
    EXPECT_TRUE(LogLines("Starting transient analysis.").empty());
}

TEST_F(TransientTest, CircuitWithoutStorageStepsAtThePointSpacing) {
    Compile("Divider\nV1 1 0 10\nR1 1 2 1K\nR2 2 0 1K\n.END\n");
    TransientLimits limits;
    limits.maxTimeStep = 100e-9;  // larger than the 20 ns spacing
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    EXPECT_NEAR(state_.MaxTimeStep, 20e-9, 1e-20);
    ASSERT_GT(host_.times.size(), 20u);
    EXPECT_NEAR(host_.times.back(), 1e-6, 1e-15);
    // The steps double from the first small one up to the spacing, never beyond.
    int atSpacing = 0;
    for (size_t i = 1; i < host_.times.size(); ++i) {
        const double step = host_.times[i] - host_.times[i - 1];
        EXPECT_LE(step, 20e-9 * (1 + 1e-9));
        if (std::fabs(step - 20e-9) < 1e-15) ++atSpacing;
    }
    EXPECT_NEAR(host_.times[1], 0.2e-9, 1e-18);
    EXPECT_GE(atSpacing, 47);
}

TEST_F(TransientTest, RetraceRunsContinueWhereThePreviousEnded) {
    // Time constant 1 us: each run of 1 us carries the charge on to the next.
    Compile("RC step\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n");
    host_.probeNode = 2;
    TransientLimits limits;
    limits.maxTimeStep = 10e-9;
    limits.stateVariables = kStatesRetrace;
    limits.optionFlags = 0;
    for (int k = 0; k < 3; ++k) {
        host_.times.clear();
        host_.values.clear();
        ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0) << k;
        ASSERT_FALSE(host_.times.empty());
        EXPECT_GE(host_.times.front(), k * 1e-6) << k;
        EXPECT_LT(host_.times.front(), k * 1e-6 + 1e-8) << k;
        EXPECT_NEAR(host_.times.back(), (k + 1) * 1e-6, 1e-14) << k;
        for (size_t i = 0; i < host_.times.size(); ++i)
            ASSERT_NEAR(host_.values[i], 1.0 - std::exp(-host_.times[i] / 1e-6), 1e-3) << k << " " << i;
    }
    EXPECT_EQ(run_->RunCount, 3);
}

TEST_F(TransientTest, StepTooSmallEndsTheRun) {
    struct Case {
        int assist;
        int restarts;  // "Restarting at T=0" lines
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
        TearDown();
        SetUp();
        state_.Policy.convergenceAssist = c.assist != 0;
        Compile("RC\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n");
        stubborn_.failTransient = true;
        InstallDeviceKindLoads(kRowDiodes, &stubborn_);
        TransientLimits limits;
        EXPECT_EQ(RunTransient(state_, *run_, limits, host_), 15055);
        EXPECT_EQ(host_.errors, (std::vector<int>{13542}));
        EXPECT_EQ(LogLines("Restarting at T=0.").size(), static_cast<size_t>(c.restarts));
        EXPECT_EQ(LogLines("time step too small error").size(), 1u);
        EXPECT_EQ(run_->OptionsRelaxed, c.assist);
        if (c.assist) {
            EXPECT_EQ(state_.Options.itl4, 50);
        }
    }
}

// The steps between accepted points of a pulse into an RC: the first is a
// hundredth of the smaller of the maximum step and the distance to the first
// corner; none is more than twice the one before (a corner up to 1 % beyond
// a step is reached by stretching it); after a corner the step starts again
// at a tenth of the maximum step at most; and every corner is a point.
TEST_F(TransientTest, StepsStartSmallGrowAtMostTwofoldAndRestartAtCorners) {
    Compile("RC pulse\nV1 1 0 PULSE(0 1 100n 5n 5n 200n 400n)\nR1 1 2 1K\nC1 2 0 10P\n.END\n");
    TransientLimits limits;  // 0 to 1 us, 51 points: maximum step 20 ns
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    const std::vector<double>& t = host_.times;
    ASSERT_GT(t.size(), 10u);
    EXPECT_NEAR(t[1] - t[0], 0.01 * 20e-9, 1e-15);
    const double corners[] = {100e-9, 105e-9, 305e-9, 310e-9, 500e-9, 505e-9, 705e-9, 710e-9, 900e-9, 905e-9};
    size_t found = 0;
    for (size_t i = 2; i < t.size(); ++i) {
        const double step = t[i] - t[i - 1], before = t[i - 1] - t[i - 2];
        EXPECT_LE(step, 2.02 * before + 2e-15) << "at " << t[i];
        for (double corner : corners) {
            if (std::fabs(t[i - 1] - corner) <= 1.5e-15) {
                ++found;
                EXPECT_LE(step, 0.1 * 20e-9 + 1e-15) << "after the corner at " << corner;
            }
        }
    }
    EXPECT_EQ(found, std::size(corners));
    EXPECT_GT(run_->RejectedPoints, 0);
}

// Every rejected point is counted once under its cause. A fast pulse into an
// RC is rejected for its truncation error only; a device that never converges
// in the time loop has every point rejected for the iteration limit, each
// cutting the step to an eighth until it falls below the smallest step.
TEST_F(TransientTest, RejectionsAreCountedByTheirCause) {
    {
        Compile("RC pulse\nV1 1 0 PULSE(0 1 100n 1n 1n 200n 400n)\nR1 1 2 1K\nC1 2 0 10P\n.END\n");
        TransientLimits limits;
        ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
        EXPECT_GT(run_->TruncationRejections, 0);
        EXPECT_EQ(run_->IterationRejections, 0);
        EXPECT_EQ(run_->RejectedPoints, run_->TruncationRejections);
    }
    TearDown();
    SetUp();
    Compile("RC\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n");
    stubborn_.failTransient = true;
    InstallDeviceKindLoads(kRowDiodes, &stubborn_);
    TransientLimits limits;  // 0 to 1 us, 51 points: maximum step 20 ns
    EXPECT_EQ(RunTransient(state_, *run_, limits, host_), 15055);
    EXPECT_EQ(run_->TruncationRejections, 0);
    EXPECT_EQ(run_->RejectedPoints, run_->IterationRejections);
    // The first step, 0.01 x 20 ns, cut by 8 until below 1e-18 x 20 ns.
    int cuts = 0;
    for (double step = 0.2e-9; step >= 20e-27; step *= 0.125) ++cuts;
    EXPECT_EQ(run_->IterationRejections, cuts);
}

// A failure that has the matrix ordered anew begins the run again at T=0 (its
// time, breakpoints and states), and the run then goes on to its end; a second
// such failure ends the run with its error.
TEST_F(TransientTest, ARunReorderedAfterAFailureBeginsAgainAndReachesItsEnd) {
    struct Case {
        std::vector<int> failAt;  // the transient loads that fail, the second counted from the restart
        int result;
        int restarts;
    };
    for (const Case& c : {Case{{60}, 0, 1}, Case{{60, 40}, kResultPending2, 1}}) {
        TearDown();
        SetUp();
        Compile("Step\nV1 1 0 PULSE(0 7 100N 1N 1N 2U 4U)\nR1 1 2 1K\nC1 2 0 100P\n.END\n");
        host_.probeNode = 2;
        InstallDeviceKindLoads(kRowDiodes, &stubborn_);
        stubborn_.pendingAtTransientLoad = c.failAt[0];
        TransientLimits limits;
        // The second failure comes in the run after the restart.
        if (c.failAt.size() > 1) {
            host_.onRestart = [&, at = c.failAt[1]] {
                stubborn_.pendingAtTransientLoad = stubborn_.transientLoads + at;
            };
        }
        EXPECT_EQ(RunTransient(state_, *run_, limits, host_), c.result);
        EXPECT_EQ(host_.restarts, c.restarts);
        EXPECT_EQ(LogLines("Reordering AC matrix and restarting at T=0.").size(), 1u);
        if (c.result) continue;
        EXPECT_TRUE(host_.errors.empty());
        ASSERT_GT(host_.times.size(), 20u);
        EXPECT_EQ(host_.times.front(), 0.0);
        EXPECT_NEAR(host_.times.back(), limits.tmax, 1e-15);
        // The pulse corner at 100 ns is a breakpoint of the new attempt too,
        // and the capacitor charges from 0 V again: 7 V (1 - exp(-t / 100 ns)).
        bool corner = false;
        for (size_t i = 0; i < host_.times.size(); ++i) {
            const double t = host_.times[i];
            if (std::fabs(t - 100e-9) < 1e-15) corner = true;
            const double expected = t <= 101e-9 ? -1.0 : 7.0 * (1.0 - std::exp(-(t - 101e-9) / 100e-9));
            if (expected >= 0 && t > 150e-9) {
                EXPECT_NEAR(host_.values[i], expected, 0.05) << t;
            }
        }
        EXPECT_TRUE(corner);
    }
}

// Through the time loop the operating point's matrix waits with its order
// and index alone (no elements, no entries); the restart after a reordering
// takes it back: the same pivots, not ordered again, and the same operating
// point bit for bit.
TEST_F(TransientTest, ARestartTakesTheOperatingPointMatrixBackInItsOrder) {
    Compile("Ladder\nV1 1 0 PULSE(0 7 100N 1N 1N 2U 4U)\nR1 1 2 1K\nC1 2 0 100P\nR2 2 3 2K\nR3 3 0 3K\n"
            "R4 1 3 5K\nC2 3 4 20P\nR5 4 0 1K\n.END\n");
    InstallDeviceKindLoads(kRowDiodes, &stubborn_);
    stubborn_.pendingAtTransientLoad = 60;
    struct StartHost : RecordingHost {
        int AcceptTimePoint(SimulatorState& state, TransientRun& run) override {
            if (state.Time == 0.0) starts.push_back(state.Solution);
            return RecordingHost::AcceptTimePoint(state, run);
        }
        std::vector<std::vector<double>> starts;
    } host;
    std::vector<int32_t> rows, cols;
    bool setAside = false;
    host.onRestart = [&] {
        const MatrixPair& dc = state_.DcPair;
        ASSERT_NE(dc.matrix, nullptr);
        setAside = dc.matrix->IsSetAside() && dc.entries.items.empty() && !dc.asidePlaces.empty();
        rows = dc.matrix->RowInternalToExternal;
        cols = dc.matrix->ColInternalToExternal;
    };
    TransientLimits limits;
    ASSERT_EQ(RunTransient(state_, *run_, limits, host), 0);
    ASSERT_EQ(host.restarts, 1);
    EXPECT_TRUE(setAside);
    ASSERT_EQ(host.starts.size(), 2u);
    ASSERT_EQ(host.starts[0].size(), host.starts[1].size());
    for (size_t i = 0; i < host.starts[0].size(); ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>(host.starts[1][i]), std::bit_cast<uint64_t>(host.starts[0][i])) << i;
    const SparseMatrix& dc = *state_.DcPair.matrix;
    EXPECT_TRUE(dc.IsSetAside());  // set aside again for the second time loop
    EXPECT_EQ(dc.RowInternalToExternal, rows);
    EXPECT_EQ(dc.ColInternalToExternal, cols);
    EXPECT_EQ(dc.NeedsOrdering, 0);
}

TEST_F(TransientTest, IllegalTimeRangeIsReported) {
    Compile("Divider\nV1 1 0 10\nR1 1 0 1K\n.END\n");
    struct Case {
        double tmax, tmin;
    };
    for (const Case& c : {Case{0, 0}, Case{1e-6, 1e-6}, Case{1e-6, -1e-9}, Case{std::nan(""), 0}}) {
        host_.errors.clear();
        TransientLimits limits;
        limits.tmax = c.tmax;
        limits.tmin = c.tmin;
        EXPECT_EQ(RunTransient(state_, *run_, limits, host_), 15055);
        EXPECT_EQ(host_.errors, (std::vector<int>{13545}));
    }
    // A waveform source without an owner of the waveforms cannot run.
    TearDown();
    SetUp();
    InstallTimeSources(nullptr);
    Compile("Pulse\nV1 1 0 PULSE(0 1)\nR1 1 0 1K\n.END\n");
    EXPECT_EQ(RunTransient(state_, *run_, TransientLimits{}, host_), 15090);
}

TEST_F(TransientTest, MaximumStepsThatAreNoNumbersCountAsNotGiven) {
    Compile("RC\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 100P\n.END\n");
    TransientLimits limits;
    limits.maxTimeStep = std::numeric_limits<double>::infinity();
    limits.optionMaxTimeStep = std::nan("");
    ASSERT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    EXPECT_NEAR(state_.MaxTimeStep, 20e-9, 1e-20);
    ASSERT_FALSE(host_.times.empty());
    EXPECT_NEAR(host_.times.back(), 1e-6, 1e-15);
}

TEST_F(TransientTest, RunsOfTooManyStepsOrPeriodsAskFirst) {
    Compile("Pulse\nV1 1 0 PULSE(0 1 0 0 0 0 1E-30)\nR1 1 2 1K\nC1 2 0 1P\n.END\n");
    // 1e30 steps: declined, nothing runs.
    host_.answer = false;
    TransientLimits limits;
    limits.tmax = 1.0;
    limits.maxTimeStep = 1e-30;
    EXPECT_EQ(RunTransient(state_, *run_, limits, host_), 15056);
    EXPECT_EQ(host_.questions, (std::vector<int>{13546}));
    EXPECT_TRUE(host_.times.empty());
    EXPECT_EQ(sources_.evaluations, 0);

    // A pulse of 1e24 periods: asked once; with Yes its corners still end
    // (one period's worth: shorter periods cannot be told apart in ticks).
    host_.questions.clear();
    host_.answer = true;
    state_.Tick = 1e-15;
    run_->Tmax = run_->TimeRange = 1e-6;
    run_->PointSpacing = 20e-9;
    EXPECT_EQ(SetupTransientBreakpoints(state_, *run_, host_), 0);
    EXPECT_EQ(host_.questions, (std::vector<int>{13544}));
    // (breakpoints at the start tick are never merged: the start and four corners)
    EXPECT_EQ(Times(run_->Breakpoints), (std::vector<uint32_t>{0, 0, 0, 0, 0, kEndTick}));
    // Declined: the run stops without a message.
    host_.answer = false;
    EXPECT_EQ(SetupTransientBreakpoints(state_, *run_, host_), 15056);
    EXPECT_TRUE(host_.errors.empty());
}

TEST_F(TransientTest, TheStepQuestionCountsTheSourcesLimitAndTooManyPointsAreRefused) {
    Compile("RC\nV1 1 0 1\nR1 1 2 1K\nC1 2 0 1P\n.END\n");
    // A 1 us run of the default maximum step whose fastest source allows steps
    // of 10 fs (an 11 THz sine) takes 1e8 steps: asked first, declined.
    sources_.stepLimit = 1e-14;
    host_.answer = false;
    TransientLimits limits;
    limits.tmax = 1e-6;
    EXPECT_EQ(RunTransient(state_, *run_, limits, host_), 15056);
    EXPECT_EQ(host_.questions, (std::vector<int>{13546}));
    EXPECT_TRUE(host_.times.empty());

    // More output points than the limit: refused before anything is asked.
    host_.questions.clear();
    sources_.stepLimit = 1e300;
    for (int points : {1000001, std::numeric_limits<int>::max()}) {
        host_.errors.clear();
        limits.points = points;
        EXPECT_EQ(RunTransient(state_, *run_, limits, host_), 15055) << points;
        EXPECT_EQ(host_.errors, (std::vector<int>{13597})) << points;
    }
    EXPECT_TRUE(host_.questions.empty());
    EXPECT_TRUE(host_.times.empty());
    // Within the limit the run goes ahead.
    limits.points = 1000;
    EXPECT_EQ(RunTransient(state_, *run_, limits, host_), 0);
    EXPECT_FALSE(host_.times.empty());
}

TEST(TimePointHistoryTest, SizedFromTheRunRangeAndGrows) {
    TransientRun run;
    run.Tmin = 0.9e-3;
    run.Tmax = 1e-3;
    run.TimeRange = 0.1e-3;
    ASSERT_EQ(StartTimePointHistory(run, 1e-6, 0.5e-6), 0);
    EXPECT_EQ(run.TimePointHistory.capacity(), 101u);
    EXPECT_EQ(run.TimePointIndex, -1);
    for (int i = 0; i < 150; ++i) ASSERT_EQ(NoteTimePoint(run, run.Tmin + i * 0.5e-6), 0);
    EXPECT_EQ(run.TimePointIndex, 149);
    EXPECT_DOUBLE_EQ(run.TimePointHistory[149], run.Tmin + 149 * 0.5e-6);
    // Spacing and step both 0: one second per point, never a division by 0.
    ASSERT_EQ(StartTimePointHistory(run, 0.0, 0.0), 0);
    EXPECT_EQ(run.TimePointSpacing, 1.0);
}

}  // namespace
