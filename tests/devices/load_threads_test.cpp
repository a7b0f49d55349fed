// Device loads shared among threads give the numbers of one thread to the
// bit: a transient of a generated inverter chain, large enough for its loads
// to take the threads, made on one thread and on several, with every
// solution of every accepted point, the iterations and the points compared;
// and a run whose threads the system refuses goes on with fewer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/loadthreads.h"
#include "engine/state.h"
#include "engine/transient.h"
#include "tests/devices/deck_fixture.h"

namespace {

// A chain of inverters whose n-channel devices use `nModels` by turns.
std::string Chain(int stages, const std::string& models, const std::vector<std::string>& nModels,
                  const std::string& pModel, const std::string& sizes, double vdd, const std::string& tran) {
    std::string deck = "inverter chain\nVDD VDD 0 DC " + std::to_string(vdd) + "\nVIN 1 0 PULSE 0 " +
                       std::to_string(vdd) + " 0.05N 0.05N 0.05N 0.4N 1N\n" + models;
    for (int k = 1; k <= stages; ++k) {
        const std::string in = std::to_string(k), out = std::to_string(k + 1);
        deck += "MP" + in + " " + out + " " + in + " VDD VDD " + pModel + " " + sizes + "\n";
        deck += "MN" + in + " " + out + " " + in + " 0 0 " + nModels[static_cast<size_t>(k) % nModels.size()] + " " +
                sizes + "\n";
    }
    return deck + tran + "\n.END\n";
}

// Every solution of every accepted point.
class SolutionRecorder : public QuietIterationHost<TransientHost> {
public:
    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        times.push_back(state.Time);
        solutions.push_back(state.Solution);
        return 0;
    }
    void ReportRunError(int messageId, double) override { errors.push_back(messageId); }
    bool Confirm(int, double) override { return true; }
    std::vector<double> times;
    std::vector<std::vector<double>> solutions;
    std::vector<int> errors;
};

// What a run left, compared bit for bit.
struct RunOutcome {
    int code = -1;
    int32_t iterations = 0, accepted = 0, rejected = 0;
    std::vector<double> times;
    std::vector<std::vector<double>> solutions;
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

class LoadThreadsTest : public CompiledDeckFixture {
protected:
    LoadThreadsTest() : CompiledDeckFixture(0) {}
    SimulatorState* DeckState() override { return state_.get(); }

    // The deck's transient on a state of its own: `budget` threads, or the
    // given threads when there are some.
    RunOutcome Run(const std::string& deck, double tmax, int budget, std::unique_ptr<LoadThreads> threads = {}) {
        ReleaseDeck();
        RunOutcome outcome;
        state_ = std::make_unique<SimulatorState>();
        if (!CompileDeck(deck)) return outcome;
        state_->LoadThreadBudget = budget;
        state_->LoadWorkers = std::move(threads);
        TransientLimits limits;
        limits.tmax = tmax;
        limits.maxTimeStep = tmax / 100;
        TransientRun run;
        SolutionRecorder host;
        outcome.code = RunTransient(*state_, run, limits, host);
        EXPECT_TRUE(host.errors.empty());
        EXPECT_FALSE(state_->LoadWorkers) << "the run's threads outlived it";
        outcome.iterations = state_->TotalIterations;
        outcome.accepted = run.AcceptedPoints;
        outcome.rejected = run.RejectedPoints;
        outcome.times = host.times;
        outcome.solutions = host.solutions;
        return outcome;
    }

    static void ExpectSame(const RunOutcome& serial, const RunOutcome& shared) {
        EXPECT_EQ(shared.code, serial.code);
        EXPECT_EQ(shared.iterations, serial.iterations);
        EXPECT_EQ(shared.accepted, serial.accepted);
        EXPECT_EQ(shared.rejected, serial.rejected);
        EXPECT_TRUE(SameBits(shared.times, serial.times));
        ASSERT_EQ(shared.solutions.size(), serial.solutions.size());
        size_t differing = 0;
        for (size_t i = 0; i < serial.solutions.size(); ++i)
            differing += !SameBits(shared.solutions[i], serial.solutions[i]);
        EXPECT_EQ(differing, 0u) << "of " << serial.solutions.size() << " points";
    }

    std::unique_ptr<SimulatorState> state_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

// BSIM3 with and without the charge node of NQSMOD 1 (its own stamps and
// right-hand side), 40 devices.
const std::string kBsim3Chain =
    Chain(20,
          ".MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)\n"
          ".MODEL NQ NMOS (LEVEL=8 VERSION=3.3 TOX=4E-9 CAPMOD=3 XPART=0.5 NQSMOD=1)\n"
          ".MODEL PB PMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)\n",
          {"NB", "NB", "NQ"}, "PB", "W=0.5U L=0.18U AD=0.25P AS=0.25P", 1.8, ".TRAN 0.01N 1N");

// The same with drain and source resistances (sheet resistance and squares)
// on the n-channel devices: their stamps take the general form.
const std::string kBsim3ResistiveChain =
    Chain(20,
          ".MODEL NR NMOS (LEVEL=8 VERSION=3.3 TOX=4E-9 RSH=20)\n"
          ".MODEL PB PMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)\n",
          {"NR"}, "PB", "W=0.5U L=0.18U AD=0.25P AS=0.25P NRD=1 NRS=1", 1.8, ".TRAN 0.01N 1N");

struct ChainCase {
    const char* name;
    const std::string* deck;
    double tmax;
};

TEST_F(LoadThreadsTest, SharedLoadsGiveTheSerialRunToTheBit) {
    const ChainCase cases[] = {
        {"bsim3", &kBsim3Chain, 1e-9},
        {"bsim3 resistive", &kBsim3ResistiveChain, 1e-9},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome serial = Run(*c.deck, c.tmax, 1);
        ASSERT_EQ(serial.code, 0) << LastMessageText();
        ASSERT_GT(serial.accepted, 20);
        for (int threads : {2, 4, 8}) {
            SCOPED_TRACE(threads);
            ExpectSame(serial, Run(*c.deck, c.tmax, threads));
        }
    }
}

// The system gives one worker of three (or none): the loads share among
// the threads there are, with the same numbers.
TEST_F(LoadThreadsTest, ThreadsTheSystemRefusesLeaveTheRunGoing) {
    const RunOutcome serial = Run(kBsim3Chain, 1e-9, 1);
    ASSERT_EQ(serial.code, 0);
    for (int given : {1, 0}) {
        SCOPED_TRACE(given);
        auto threads = std::make_unique<LoadThreads>(4, given);
        EXPECT_EQ(threads->Threads(), given + 1);
        ExpectSame(serial, Run(kBsim3Chain, 1e-9, 0, std::move(threads)));
    }
}

}  // namespace
