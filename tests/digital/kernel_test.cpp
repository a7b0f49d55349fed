// The event kernel on small networks: node resolution, settling, delayed
// events, inertial cancellation, rollback of a rejected step, flip-flops
// and three-state gates, and two kernels running side by side.
#include <gtest/gtest.h>

#include <vector>

#include "digital/kernel.h"
#include "engine/breakpoints.h"

using namespace digital;

namespace {

// Gate delays are given in seconds, so at this tick 100e-9 becomes 100 ticks and the event times
// in the tests read as nanoseconds.
constexpr double kTick = 1e-9;  // whole nanoseconds, well above the list's merge distance

// Builds a one-output gate whose two delays are typical values. A test that needs other limits,
// strengths or a delay selection changes the returned device before adding it.
Device Gate(int type, std::vector<int> inputs, int output, double tplh = 100e-9, double tphl = 80e-9) {
    Device d;
    d.componentType = type;
    d.inputs = std::move(inputs);
    d.outputs = {output};
    // Two triples of minimum, typical and maximum, the low-to-high delay first and the high-to-low
    // delay second. -1 means not given, which is different from a delay of 0.
    d.timingSeconds = {-1, tplh, -1, -1, tphl, -1};
    return d;
}

// A network in a run: the kernel, its event list and the analog side's
// stand-in that forces input nodes.
struct Network {
    explicit Network(int nodes) : kernel(nodes) { kernel.AttachEvents(&events); }

    // Devices have to be added before this call, because it finishes the network and converts its
    // timing. It leaves the kernel in DC mode, where Force only sets a node and Settle does the
    // propagation.
    void Start() {
        kernel.Finish();
        kernel.SetUpTiming(kTick);
        kernel.InitializeDigitalStates(true);
        kernel.SetDcMode(true);
        kernel.SetPhase(1);
    }
    int Settle() { return kernel.SettleDigital(); }
    // Call this after Settle. From here on Force evaluates the fanout itself, and outputs change
    // through queued events.
    void EnterTimeLoop() {
        kernel.SetDcMode(false);
        kernel.SetPhase(2);
    }
    void Force(int node, int level, uint32_t tick = 0) {
        // Forgets earlier changes first, so that the fanout evaluated below is that of this node
        // alone.
        kernel.ClearChangedNodes();
        kernel.ForceNode(node, MakeState(level, kMaxStrength));
        if (!kernel.DcMode()) {
            // An ASSERT in a helper leaves the helper, not the test, so the caller still runs on
            // after a failure here.
            ASSERT_EQ(0, kernel.EvaluateFanout(tick));
            // Makes the new level the previous one, so the next Force is seen as an edge from this
            // level.
            kernel.CopyChangedToPrevious();
        }
    }
    // Processes every event up to `end`, accepting each tick.
    void RunTo(uint32_t end) {
        // The head is read again on each turn because processing an event can queue further ones,
        // and those due by `end` are handled in the same call.
        while (events.Head() && events.Head()->time <= end) {
            ASSERT_EQ(0, kernel.ProcessDigitalEvents(events.Head()->time));
            // Clearing the logs accepts the tick. A test that wants to roll back must therefore
            // call ProcessDigitalEvents itself.
            kernel.ClearDigitalLogs();
        }
    }
    char At(int node) const { return GetDigitalStateChar(kernel.Current(node)); }

    // Declared before the kernel, so it is constructed first and destroyed last; the kernel is
    // handed its address.
    BreakpointList events;
    Kernel kernel;
};

}  // namespace

// Two buffers drive node 3, one high and one low. A lead of 2 in strength (40 against 38) still
// gives X, while a lead of 4 (40 against 36) decides the level. In each case the node takes the
// larger strength, and with both at 0 it floats.
TEST(DigitalKernel, NodeResolutionByDriveStrength) {
    const struct {
        int highStrength, lowStrength;
        char level;
        int strength;
    } cases[] = {
        {40, 38, 'X', 40}, {40, 36, '1', 40}, {36, 40, '0', 40}, {0, 0, 'Z', 0},
    };
    for (const auto& c : cases) {
        Network run(3);
        run.kernel.AddDevice(Gate(digital::kTypeBuf, {1}, 3));
        run.kernel.AddDevice(Gate(digital::kTypeBuf, {2}, 3));
        run.Start();
        // Devices are numbered from 1 in the order they were added. The strengths are written
        // directly, after Start and before the settle that uses them.
        run.kernel.device(1).defHigh = static_cast<uint8_t>(c.highStrength);
        run.kernel.device(2).defLow = static_cast<uint8_t>(c.lowStrength);
        run.Force(1, kHigh);
        run.Force(2, kLow);
        ASSERT_EQ(0, run.Settle()) << c.highStrength << " against " << c.lowStrength;
        EXPECT_EQ(c.level, run.At(3)) << c.highStrength << " against " << c.lowStrength;
        EXPECT_EQ(c.strength, StrengthOf(run.kernel.Current(3)));
    }
}

TEST(DigitalKernel, SettlingAndDelayedPropagation) {
    Network run(3);
    run.kernel.AddDevice(Gate(digital::kTypeInv, {1}, 2));
    run.kernel.AddDevice(Gate(digital::kTypeInv, {2}, 3));
    run.Start();
    run.Force(1, kLow);
    ASSERT_EQ(0, run.Settle());
    EXPECT_EQ('1', run.At(2));
    EXPECT_EQ('0', run.At(3));
    EXPECT_EQ(34, StrengthOf(run.kernel.Current(2)));  // the default 50 ohm drive

    run.EnterTimeLoop();
    run.Force(1, kHigh, 1000);
    ASSERT_NE(nullptr, run.events.Head());
    EXPECT_EQ(1080u, run.events.Head()->time);  // TPHL
    // Node 2 falls at 1080, and only then is the rise of node 3 queued, for 1080 + 100 = 1180.
    // Node 3 therefore still reads 0 here.
    run.RunTo(1080);
    EXPECT_EQ('0', run.At(2));
    EXPECT_EQ('0', run.At(3));
    run.RunTo(5000);
    EXPECT_EQ('1', run.At(3));  // TPLH later
    EXPECT_TRUE(run.events.Empty());
}

TEST(DigitalKernel, ShortInputPulsesAreCancelledWhenInertial) {
    for (bool inertial : {true, false}) {
        Network run(2);
        run.kernel.options().inertialCancellation = inertial;
        run.kernel.AddDevice(Gate(digital::kTypeBuf, {1}, 2));
        run.Start();
        run.Force(1, kLow);
        ASSERT_EQ(0, run.Settle());
        run.EnterTimeLoop();
        run.Force(1, kHigh, 1000);   // output due to rise at 1100
        run.Force(1, kLow, 1050);    // back before it did
        // With cancellation the return to low removes the pending rise and queues nothing, as the
        // output is already low. Without it both edges stay in the list.
        EXPECT_EQ(inertial ? 0u : 2u, run.events.Count()) << inertial;
        run.RunTo(5000);
        // Without cancellation the trailing edge, timed from the unchanged
        // output, overtakes the leading one.
        EXPECT_EQ(inertial ? '0' : '1', run.At(2));
    }
}

TEST(DigitalKernel, RollBackRestoresStatesAndEvents) {
    Network run(3);
    run.kernel.AddDevice(Gate(digital::kTypeInv, {1}, 2));
    run.kernel.AddDevice(Gate(digital::kTypeInv, {2}, 3));
    run.Start();
    run.Force(1, kLow);
    ASSERT_EQ(0, run.Settle());
    run.EnterTimeLoop();
    run.Force(1, kHigh, 1000);
    // Without this the rollback below would also reach back to the queuing of the event at 1080,
    // which has to survive it.
    run.kernel.ClearDigitalLogs();  // the point that queued it is accepted

    // Called directly and not through RunTo, which would clear the logs the rollback needs.
    ASSERT_EQ(0, run.kernel.ProcessDigitalEvents(1080));
    EXPECT_EQ('0', run.At(2));
    ASSERT_EQ(1u, run.events.Count());
    // The event at 1080 is used up, and the second inverter has queued its rise 100 ticks later.
    EXPECT_EQ(1180u, run.events.Head()->time);
    ASSERT_EQ(1u, run.kernel.Changes().size());

    run.kernel.RollBackDigital();  // the analog step was rejected
    run.kernel.ClearDigitalLogs();
    // Both halves must come back together: the level of node 2, and a list holding the event at
    // 1080 without the follow-up at 1180.
    EXPECT_EQ('1', run.At(2));
    ASSERT_EQ(1u, run.events.Count());
    EXPECT_EQ(1080u, run.events.Head()->time);

    ASSERT_EQ(0, run.kernel.ProcessDigitalEvents(1080));  // repeated, the same result
    EXPECT_EQ('0', run.At(2));
    ASSERT_EQ(1u, run.events.Count());
    EXPECT_EQ(1180u, run.events.Head()->time);
}

TEST(DigitalKernel, ZeroDelayLoopThatNeverSettlesFails) {
    Network run(1);
    // The inverter drives its own input, so each evaluation contradicts the level it started from.
    // Settle has to report this instead of looping on.
    run.kernel.AddDevice(Gate(digital::kTypeInv, {1}, 1, 0, 0));
    run.kernel.options().itl1 = 20;
    run.Start();
    run.Force(1, kLow);
    EXPECT_EQ(kDigitalNotSettled, run.Settle());
}

TEST(DigitalKernel, PullUpHoldsAnUndrivenNode) {
    Network run(2);
    Device pull;
    pull.componentType = digital::kTypePullup;
    pull.outputs = {1};
    // A resistance of 1000 ohm, which becomes strength 13 as in the drive strength table of the
    // level tests.
    pull.drvh = 1000;
    run.kernel.AddDevice(pull);
    run.kernel.AddDevice(Gate(digital::kTypeBuf, {1}, 2));
    run.Start();
    // The pull-up already holds the node after Start, before any settling.
    EXPECT_EQ('1', run.At(1));
    EXPECT_EQ(13, StrengthOf(run.kernel.Current(1)));
    ASSERT_EQ(0, run.Settle());
    EXPECT_EQ('1', run.At(2));
}

TEST(DigitalKernel, ThreeStateBufferFloatsUnlessEnabled) {
    // Input 2 is the enable. A rising level does not yet count as enabled, so the output floats
    // until the enable is a steady high.
    for (int enable : {kRise, kHigh}) {
        Network run(3);
        Device buf3 = Gate(digital::kTypeBuf3, {1, 2}, 3);
        run.kernel.AddDevice(buf3);
        run.Start();
        run.Force(1, kHigh);
        run.Force(2, enable);
        ASSERT_EQ(0, run.Settle());
        EXPECT_EQ(enable == kHigh ? '1' : 'Z', run.At(3));
    }
}

TEST(DigitalKernel, DFlipFlopClocksDataAndObeysItsAsynchronousInputs) {
    // Nodes: 1 Preb, 2 Clrb, 3 clock, 4 D, 5 Q, 6 QB.
    Network run(6);
    Device ff;
    ff.componentType = digital::kTypeDff;
    ff.inputs = {1, 2, 3, 4};
    ff.outputs = {5, 6};
    // The slots form triples again, so 10 and 13 are the typical values of the triples starting at
    // 9 and 12. The rest stay not given.
    ff.timingSeconds.assign(30, -1.0);
    ff.timingSeconds[10] = 50e-9;  // TPCLKQLHTY
    ff.timingSeconds[13] = 40e-9;  // TPCLKQHLTY
    run.kernel.AddDevice(ff);
    run.Start();
    // Preset and clear act when low, so this starts with both asserted.
    run.Force(1, kLow);
    run.Force(2, kLow);
    run.Force(3, kLow);
    run.Force(4, kHigh);
    ASSERT_EQ(0, run.Settle());
    EXPECT_EQ('1', run.At(5));  // both asserted: both outputs high
    EXPECT_EQ('1', run.At(6));

    run.Force(1, kHigh);
    ASSERT_EQ(0, run.Settle());
    EXPECT_EQ('0', run.At(5));  // clear alone
    EXPECT_EQ('1', run.At(6));
    // With both released the flip-flop keeps the cleared state, Q = 0, which the clock edge below
    // then changes.
    run.Force(2, kHigh);
    ASSERT_EQ(0, run.Settle());

    run.EnterTimeLoop();
    run.Force(3, kHigh, 1000);
    run.RunTo(1040);
    EXPECT_EQ('0', run.At(6));  // QB falls with TPCLKQHL, before Q rises
    EXPECT_EQ('0', run.At(5));
    run.RunTo(2000);
    EXPECT_EQ('1', run.At(5));
    EXPECT_EQ('0', run.At(6));
    run.Force(4, kLow, 3000);  // data alone changes nothing while the clock is high
    // An empty list proves that the new data level did not even queue an output change.
    EXPECT_TRUE(run.events.Empty());
}

TEST(DigitalKernel, TwoCircuitsRunSideBySide) {
    Network a(2), b(2);
    a.kernel.AddDevice(Gate(digital::kTypeInv, {1}, 2, 100e-9, 100e-9));
    b.kernel.AddDevice(Gate(digital::kTypeInv, {1}, 2, 300e-9, 300e-9));
    // The steps of the two runs are interleaved, so state shared between the kernels would show up
    // in the results.
    for (Network* run : {&a, &b}) {
        run->Start();
        run->Force(1, kLow);
        ASSERT_EQ(0, run->Settle());
        run->EnterTimeLoop();
        run->Force(1, kHigh, 1000);
    }
    // The first output falls at 1000 + 100 = 1100, the second at 1000 + 300 = 1300, so at 1200
    // they must differ.
    a.RunTo(1200);
    b.RunTo(1200);
    EXPECT_EQ('0', a.At(2));
    EXPECT_EQ('1', b.At(2));
    b.RunTo(1300);
    EXPECT_EQ('0', b.At(2));
}

TEST(DigitalKernel, JkFlipFlopOnTheFallingEdge) {
    // Nodes: 1 Preb, 2 Clrb, 3 clock, 4 J, 5 K, 6 Q, 7 QB.
    const struct {
        // q0 is Q before the edge and q the level after it. An unknown input matters only if it
        // can change the result: from Q = 0 with J high, K is irrelevant and Q becomes 1, but with
        // J unknown and K low Q may hold or set, giving X.
        int j, k, q0;
        char q;
    } cases[] = {
        {kHigh, kHigh, 0, '1'}, {kHigh, kHigh, 1, '0'},     {kHigh, kUnknown, 0, '1'},
        {kUnknown, kLow, 0, 'X'}, {kLow, kHigh, 1, '0'}, {kLow, kLow, 1, '1'},
    };
    for (const auto& c : cases) {
        Network run(7);
        run.kernel.options().initState = c.q0;
        Device ff;
        ff.componentType = digital::kTypeJkff;
        ff.inputs = {1, 2, 3, 4, 5};
        ff.outputs = {6, 7};
        ff.timingSeconds.assign(30, -1.0);
        ff.timingSeconds[10] = 50e-9;  // TPCLKQLHTY
        ff.timingSeconds[13] = 40e-9;  // TPCLKQHLTY
        run.kernel.AddDevice(ff);
        run.Start();
        run.kernel.InitializeFlipFlops(true);
        // High leaves preset and clear inactive and parks the clock, so that forcing it low later
        // is the active edge.
        for (int node : {1, 2, 3}) run.Force(node, kHigh);
        run.Force(4, c.j);
        run.Force(5, c.k);
        ASSERT_EQ(0, run.Settle());
        // J and K alone must not have moved Q from its initial state.
        ASSERT_EQ(c.q0 ? '1' : '0', run.At(6));
        run.EnterTimeLoop();
        run.Force(3, kLow, 1000);
        run.RunTo(2000);
        EXPECT_EQ(c.q, run.At(6)) << c.j << c.k << c.q0;
        // An unknown Q has no opposite level to compare with.
        if (c.q != 'X') {
            EXPECT_NE(run.At(6), run.At(7));
        }
    }
}

TEST(DigitalKernel, WorstCaseTimingQueuesAnAmbiguityInterval) {
    Network run(2);
    Device inv = Gate(digital::kTypeInv, {1}, 2);
    // This selection uses both ends of the delay range: one event takes the output to F at 1000 +
    // 32, the other to 0 at 1000 + 128.
    inv.delaySelection = 4;
    run.kernel.AddDevice(inv);
    run.Start();
    run.Force(1, kLow);
    ASSERT_EQ(0, run.Settle());
    run.EnterTimeLoop();
    run.Force(1, kHigh, 1000);
    // TPHL typical 80 ns: minimum 32, maximum 128.
    ASSERT_EQ(2u, run.events.Count());
    run.RunTo(1032);
    EXPECT_EQ('F', run.At(2));
    // The last tick of the interval, still ambiguous.
    run.RunTo(1127);
    EXPECT_EQ('F', run.At(2));
    run.RunTo(1128);
    EXPECT_EQ('0', run.At(2));
}
