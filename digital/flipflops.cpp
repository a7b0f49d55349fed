// Edge-triggered flip-flops (JKFF, DFF) and gated latches (SRFF, DLTCH):
// their next states, the times their checks measure from, and the delay
// family each change takes.
#include "digital/families.h"

namespace digital {

namespace {

// Timing-table positions (minimum of each triple).
enum EdgeTiming : int { kTppcqlh = 0, kTppcqhl = 3, kTwpcl = 6, kTpclkqlh = 9, kTpclkqhl = 12, kTwclkl = 15,
                  kTwclkh = 18, kTsudclk = 21, kTsupcclkh = 24, kThdclk = 27 };
// Positions 0 to 5 are shared with the edge-triggered table: Schedule takes kTppcqlh and kTppcqhl
// for a latch's preset and clear too, so both tables must begin alike.
enum GatedTiming : int { kTpgqlh = 9, kTpgqhl = 12, kTpdqlh = 15, kTpdqhl = 18, kTwgh = 21, kTsudg = 24,
                   kTsupcgh = 27, kThdg = 30 };

// The input order of all four types. kData is D, J or S and kSecondData is K or R; the DFF and
// DLTCH code leaves kSecondData unread. Preset and clear act when low.
enum Pin { kPreb = 0, kClrb = 1, kClock = 2, kData = 3, kSecondData = 4 };

bool ff_Asserted(int level) { return level == kLow || level == kFall; }

// One evaluation's view of a device: it ties pin positions to nodes, and keeps the node whose
// change caused the evaluation and the present tick.
struct FlipFlopView {
    Kernel& kernel;
    Device& dev;
    int changed;
    uint32_t now;

    // A pin the device lacks gives node 0 instead of an index past the list.
    int Node(int pin) const { return pin < static_cast<int>(dev.inputs.size()) ? dev.inputs[pin] : 0; }
    int Level(int pin) const { return kernel.CurrentLevel(Node(pin)); }
    int Prev(int pin) const { return kernel.PreviousLevel(Node(pin)); }
    // Node 0 is ruled out first, so an unconnected pin is not mistaken for the one that changed.
    bool Is(int pin) const { return changed > 0 && changed == Node(pin); }
    int QNode() const { return dev.outputs.empty() ? 0 : dev.outputs[0]; }
    int QbNode() const { return dev.outputs.size() < 2 ? 0 : dev.outputs[1]; }
    // False during the trial passes of ProcessDigitalEvents, which may evaluate a device several
    // times at one tick. Checks and recorded times thus wait for the final pass.
    bool Timing() const { return kernel.SchedulingEnabled(); }
    // The device number is the distance from device 0, so `dev` has to be the kernel's own element
    // and not a copy. Without scheduling or a checker the answer is false.
    bool Check(int parameter, uint32_t since, const char* pin) const {
        if (!Timing() || !kernel.TimingChecks()) return false;
        return kernel.TimingChecks()->Check(kernel, static_cast<int>(&dev - &kernel.device(0)), parameter, since, now,
                                            pin);
    }
    void Record(uint32_t& at) const {
        if (Timing()) at = now;
    }
};

// The asynchronous inputs of every flip-flop; true when they decided.
bool ff_Asynchronous(const FlipFlopView& v, int& q, int& qb, int& status) {
    // Preset is looked at before clear and wins. With both asserted, Q and Qb are both high; with
    // preset alone, Qb is low. Status 2 (preset) and 3 (clear) later select the preset and clear
    // delays in Schedule.
    if (ff_Asserted(v.Level(kPreb))) {
        if (v.Is(kPreb)) v.Record(v.dev.times.presetActive);
        status = 2;
        q = kHigh;
        qb = ff_Asserted(v.Level(kClrb)) ? kHigh : kLow;
        return true;
    }
    // Preset is not asserted here, so a change of it is taken as its release: the pulse width is
    // measured from the time it became active, and the release time is kept for the setup checks
    // at the next clock edge.
    if (v.Is(kPreb)) {
        v.Check(kTwpcl, v.dev.times.presetActive, "Preb input");
        v.Record(v.dev.times.presetRelease);
    }
    if (ff_Asserted(v.Level(kClrb))) {
        if (v.Is(kClrb)) v.Record(v.dev.times.clearActive);
        status = 3;
        q = kLow;
        qb = kHigh;
        return true;
    }
    if (v.Is(kClrb)) {
        v.Check(kTwpcl, v.dev.times.clearActive, "Clrb input");
        v.Record(v.dev.times.clearRelease);
    }
    return false;
}

// True when preset and clear were both firmly low before this tick and neither is asserted now.
// Which one let go last is then undecided, so the callers make both outputs unknown.
bool ff_ReleasedTogether(const FlipFlopView& v) {
    return !ff_Asserted(v.Level(kPreb)) && !ff_Asserted(v.Level(kClrb)) && v.Prev(kPreb) == kLow &&
           v.Prev(kClrb) == kLow;
}

void ff_EvaluateD(const FlipFlopView& v, int& q, int& qb, int& status) {
    const int clock = v.Level(kClock);
    // A clock rising from low at the same tick is exempt: that edge loads D and so settles the
    // outputs in spite of the double release.
    if (!((clock == kRise || clock == kHigh) && v.Prev(kClock) == kLow) && ff_ReleasedTogether(v)) {
        q = qb = kUnknown;
        status = 2;
        return;
    }
    // An asserted preset or clear ends the evaluation here, so neither clock nor data can alter
    // the outputs or leave a recorded time.
    if (ff_Asynchronous(v, q, qb, status)) return;
    if (v.Is(kClock)) {
        if ((clock == kRise || clock == kHigh) && v.Prev(kClock) != kHigh) {
            v.Record(v.dev.times.clockRise);
            if (v.Level(kPreb) == kHigh && v.Level(kClrb) == kHigh) {
                // D is taken as it was before this tick, so data that changes together with the
                // clock is not yet seen. A D that was itself in transition gives unknown outputs.
                q = v.Prev(kData);
                if (q == kRise || q == kFall) {
                    q = qb = kUnknown;
                } else {
                    // While the clock is still rising, the moment of the edge is uncertain, so a Q
                    // that changes is given as a transition: old Q low and D high give kRise. Once
                    // the clock is high, Q takes the plain level.
                    if (q != v.kernel.PreviousLevel(v.QNode()) && clock == kRise) {
                        if (q == kLow) q = kFall;
                        else if (q == kHigh) q = kRise;
                    }
                    qb = InvertLevel(q);
                }
            }
            v.Check(kTwclkl, v.dev.times.clockFall, "clock");
            v.Check(kTsudclk, v.dev.times.dataChange, "D input");
            v.Check(kTsupcclkh, v.dev.times.presetRelease, "Preb input");
            v.Check(kTsupcclkh, v.dev.times.clearRelease, "Clrb input");
            status = 4;
        } else {
            // Any other clock change ends the high phase: its width is checked from the last rise
            // and the fall is recorded for the next low-width check.
            v.Check(kTwclkh, v.dev.times.clockRise, "clock");
            v.Record(v.dev.times.clockFall);
        }
    }
    if (v.Is(kData)) {
        // D changing while the clock is still rising may or may not be caught, so a Q that
        // disagrees with the new D turns into a transition towards it. With Q low and D going
        // high, Q becomes kRise.
        if (clock == kRise) {
            const int d = FinalLevel(v.Level(kData));
            if (d == kHigh && FinalLevel(q) == kLow) {
                q = kRise;
                status = 4;
            } else if (d == kLow && FinalLevel(q) == kHigh) {
                q = kFall;
                status = 4;
            }
            qb = InvertLevel(q);
        }
        // Hold is checked before the new change time is recorded; the recorded time serves the
        // setup check at the next rising clock.
        v.Check(kThdclk, v.dev.times.clockRise, "D input");
        v.Record(v.dev.times.dataChange);
    }
}

// Maps a J or K level to an index of FlipFlopNextState. An undefined input counts as 0, while a
// transition or floating level counts as 2, unknown.
int ff_InputClass(int level) { return level == kLow ? 0 : level == kHigh ? 1 : level == kUndefined ? 0 : 2; }
// A Q still in transition counts as the value it is leaving: kRise as 0 and kFall as 1.
int ff_StateClass(int level) {
    if (level == kLow || level == kRise) return 0;
    if (level == kFall || level == kHigh) return 1;
    return level == kUndefined ? 0 : 2;
}

void ff_EvaluateJk(const FlipFlopView& v, int& q, int& qb, int& status) {
    if (ff_ReleasedTogether(v)) {
        q = qb = kUnknown;
        status = 2;
        return;
    }
    if (ff_Asynchronous(v, q, qb, status)) return;
    const int clock = v.Level(kClock);
    // This branch also runs when another pin changes while the clock is still falling, because the
    // previous clock level is then not low either.
    if ((clock == kLow || clock == kFall) && v.Prev(kClock) != kLow) {
        v.Record(v.dev.times.clockFall);
        if (v.Level(kPreb) == kHigh && v.Level(kClrb) == kHigh) {
            // If the clock has just changed, J and K are read as they were before this tick. If
            // another pin changed during the fall, the present values are read, as the edge may
            // still catch them.
            const bool current = clock == kFall && !v.Is(kClock);
            const int j = current ? v.Level(kData) : v.Prev(kData);
            const int k = current ? v.Level(kSecondData) : v.Prev(kSecondData);
            const int previousQ = v.kernel.PreviousLevel(v.QNode());
            const int next = FlipFlopNextState(ff_InputClass(j), ff_InputClass(k), ff_StateClass(previousQ));
            q = next == 0 ? kLow : next == 1 ? kHigh : kUnknown;
            // As in the D flip-flop, a clock still in transition turns a changed Q into a
            // transition, here for the falling edge.
            if (q != previousQ && clock == kFall) {
                if (q == kLow) q = kFall;
                else if (q == kHigh) q = kRise;
            }
            qb = InvertLevel(q);
        }
        if (v.Is(kClock)) {
            v.Check(kTwclkh, v.dev.times.clockRise, "clock");
            v.Check(kTsudclk, v.dev.times.dataChange, "J input");
            v.Check(kTsudclk, v.dev.times.secondDataChange, "K input");
            v.Check(kTsupcclkh, v.dev.times.presetRelease, "Preb input");
            v.Check(kTsupcclkh, v.dev.times.clearRelease, "Clrb input");
        }
        status = 4;
        return;
    }
    if (v.Is(kClock)) {
        v.Check(kTwclkl, v.dev.times.clockFall, "clock");
        v.Record(v.dev.times.clockRise);
    }
    if (v.Is(kData)) {
        v.Check(kThdclk, v.dev.times.clockFall, "J input");
        v.Record(v.dev.times.dataChange);
    }
    if (v.Is(kSecondData)) {
        v.Check(kThdclk, v.dev.times.clockFall, "K input");
        v.Record(v.dev.times.secondDataChange);
    }
}

// A three-input NAND over five levels (Z and ? count as '1').
int LevelNand3(int a, int b, int c) {
    int r = kHigh;
    bool rise = false, fall = false;
    // A low input decides the result at once, so the scan goes on even after an unknown input:
    // unknown, high, low gives high.
    for (int in : {a, b, c}) {
        if (in == kLow) return kHigh;
        if (in == kUnknown) {
            r = kUnknown;
            continue;
        }
        if (r == kUnknown) continue;
        const int level = (in == kHighZ || in == kUndefined) ? kHigh : in;
        if (level < r) r = level;
        rise |= level == kRise;
        fall |= level == kFall;
        // One input rising while another falls could produce a short pulse or none, so the result
        // is unknown.
        if (rise && fall) r = kUnknown;
    }
    return InvertLevel(r);
}

// Solves the cross-coupled NAND pair from the given q and qb. For a set from q low, qb high, the
// first pass makes both high, the second brings qb low and the third confirms it.
void ResolveGatedLatch(int s, int gate, int preb, int clrb, int r, int& q, int& qb) {
    // Clear blocks the set side and preset blocks the reset side, so an active asynchronous input
    // overrides S and R even with the gate open.
    const int sn = LevelNand3(clrb, s, gate), rn = LevelNand3(preb, r, gate);
    int q1 = q, qb1 = qb, q2 = q, qb2 = qb;
    for (int pass = 0; pass < 3; ++pass) {
        q2 = q1;
        qb2 = qb1;
        q1 = LevelNand3(preb, sn, qb2);
        qb1 = LevelNand3(clrb, rn, q2);
    }
    // If the last two passes still differ, the loop is oscillating. With both inputs released and
    // both outputs high, the passes give low, high, low, so q and qb end unknown.
    q = FinalLevel(q1) != FinalLevel(q2) ? kUnknown : q1;
    qb = FinalLevel(qb1) != FinalLevel(qb2) ? kUnknown : qb1;
}

void ff_EvaluateLatch(const FlipFlopView& v, int& q, int& qb, int& status) {
    const bool dLatch = v.dev.componentType == kTypeDltch;
    const int s = v.Level(kData);
    const int r = dLatch ? InvertLevel(s) : v.Level(kSecondData);
    const int gate = v.Level(kClock);
    const bool hold = !dLatch && s == kLow && r == kLow;
    const int preb = v.Level(kPreb), clrb = v.Level(kClrb);
    const int prevQ = v.kernel.PreviousLevel(v.QNode()), prevQb = v.kernel.PreviousLevel(v.QbNode());
    const bool timeLoop = !v.kernel.DcMode();
    // If the gate has just changed and is still rising, or is high with Q previously rising,
    // status 7 replaces the one chosen before and Schedule uses the data delays.
    auto finish = [&] {
        if (v.Is(kClock) && (gate == kRise || (gate == kHigh && prevQ == kRise))) status = 7;
    };
    // With S and R low, preset and clear released and complementary outputs, the latch simply
    // holds. Status -1 then keeps EvaluateDevice from scheduling, unless finish sets 7.
    if (timeLoop && preb == kHigh && clrb == kHigh && hold && prevQ != prevQb) {
        status = -1;
        finish();
        return;
    }
    // The loop starts from the levels before this tick, so repeated passes at one tick start from
    // the same stored value.
    q = prevQ;
    qb = prevQb;
    ResolveGatedLatch(s, gate, preb, clrb, r, q, qb);
    // The DC solution needs just the levels; no edge times or delay choices are kept.
    if (!timeLoop) {
        status = 1;
        return;
    }
    if (v.Is(kPreb)) status = 2;
    else if (v.Is(kClrb)) status = 3;
    if (ff_Asserted(preb)) {
        if (v.Is(kPreb)) v.Record(v.dev.times.presetActive);
        finish();
        return;
    }
    if (v.Is(kPreb)) v.Record(v.dev.times.presetRelease);
    if (ff_Asserted(clrb)) {
        if (v.Is(kClrb)) v.Record(v.dev.times.clearActive);
        finish();
        return;
    }
    if (v.Is(kClrb)) v.Record(v.dev.times.clearRelease);
    if (gate == kHigh || gate == kRise) {
        if (v.Is(kClock) && (preb == kHigh || preb == kRise) && (clrb == kHigh || clrb == kRise))
            v.Record(v.dev.times.clockRise);
        // Status 4 picks the gate delays. A change of the latch's own Q gives 8, another input 7;
        // Schedule treats both as data delays.
        if (v.Is(kClock)) status = 4;
        else if (v.changed == v.QNode() && v.changed > 0) status = 8;
        else status = 7;
    } else if (v.Is(kClock)) {
        if (gate == kLow || gate == kFall) {
            status = 5;
            v.Check(kTsupcgh, v.dev.times.presetRelease, "Preb input");
            v.Check(kTsupcgh, v.dev.times.clearRelease, "Clrb input");
            v.Check(kTwgh, v.dev.times.clockRise, "gate");
            v.Check(kTsudg, v.dev.times.dataChange, dLatch ? "D input" : "S input");
        }
        v.Record(v.dev.times.clockFall);
    }
    // Data that changes after the gate has closed is checked for hold against the closing time. If
    // that check answers true, status 7 has the change scheduled with the data delays.
    if (v.Is(kData) || (!dLatch && v.Is(kSecondData))) {
        if ((gate == kLow || gate == kFall) &&
            v.Check(kThdg, v.dev.times.clockFall, dLatch ? "D input" : v.Is(kData) ? "S input" : "R input"))
            status = 7;
        if (v.Is(kData) && dLatch) status = 7;
        v.dev.times.outputChanged = q != prevQ;
        v.Record(v.dev.times.dataChange);
    }
    finish();
}

class FlipFlopFamily : public PrimitiveFamily {
public:
    FlipFlopFamily(const char* name, int modelType) : name_(name), modelType_(modelType) {}
    const char* Name() const override { return name_; }
    int ModelType() const override { return modelType_; }

    State Evaluate(Kernel& kernel, int d, int index, int changed, uint32_t now, int& status, uint8_t& low,
                   uint8_t& high) const override {
        Device& dev = kernel.device(d);
        low = dev.curLow;
        high = dev.curHigh;
        int level;
        // Qb is not computed again: the evaluation of output 0 stores it with its status. Output 0
        // must therefore come first, as it does in the loop of EvaluateDevice.
        if (index != 0) {
            level = dev.cachedQb;
            status = dev.cachedStatus == -1 ? -1 : dev.cachedStatus;
        } else {
            status = -1;
            FlipFlopView view{kernel, dev, changed, now};
            int q = kernel.CurrentLevel(view.QNode()), qb = kernel.CurrentLevel(view.QbNode());
            if (dev.componentType == kTypeSrff || dev.componentType == kTypeDltch) {
                ff_EvaluateLatch(view, q, qb, status);
            } else if (kernel.DcMode()) {
                status = 1;
                if (!ff_Asynchronous(view, q, qb, status)) status = 1;
            } else if (dev.componentType == kTypeDff) {
                ff_EvaluateD(view, q, qb, status);
            } else {
                ff_EvaluateJk(view, q, qb, status);
            }
            dev.cachedQb = qb;
            dev.cachedStatus = status;
            level = q;
        }
        return MakeState(level, FinalLevel(level) == kLow ? low : high);
    }

    void Schedule(Kernel& kernel, int d, int o, State state, int status, uint32_t now, uint8_t low,
                  uint8_t high) const override {
        const Device& dev = kernel.device(d);
        int rise, fall;
        if (modelType_ == kModelUeff) {
            rise = status == 4 ? kTpclkqlh : kTppcqlh;
            fall = status == 4 ? kTpclkqhl : kTppcqhl;
        } else {
            // Statuses other than 2, 3 and 4 fall to the data delays.
            const bool asynchronous = status == 2 || status == 3;
            rise = status == 4 ? int{kTpgqlh} : asynchronous ? int{kTppcqlh} : int{kTpdqlh};
            fall = status == 4 ? int{kTpgqhl} : asynchronous ? int{kTppcqhl} : int{kTpdqhl};
        }
        // A position past the table or a delay that is not positive counts as zero ticks.
        auto ticks = [&](int position, int k) -> uint32_t {
            const size_t at = static_cast<size_t>(position + k);
            return at < dev.timing.size() && dev.timing[at] > 0 ? static_cast<uint32_t>(dev.timing[at]) : 0u;
        };
        auto delayFor = [&](int c, int level, int k) {
            // A change to unknown has no direction of its own, so the present level chooses: from
            // high it takes the falling delay, from low the rising one.
            const bool falling = level == kLow || level == kFall ||
                                 (level == kUnknown && !(c == kLow || c == kRise || c == kFall));
            return ticks(falling ? fall : rise, k);
        };
        const int c = kernel.CurrentLevel(o);
        if (dev.delaySelection >= 1 && dev.delaySelection <= 3) {
            kernel.SetDeviceError(kernel.ScheduleDigitalEvent(now + delayFor(c, LevelOf(state), dev.delaySelection - 1),
                                                              low, high, o, d, state));
        } else if (dev.delaySelection == 4) {
            // The level of the intermediate event is ignored; both events of the pair use the
            // delay family of the final state.
            ScheduleWorstCase(kernel, d, o, state, now, low, high,
                              [&](int cur, int, int k) { return delayFor(cur, LevelOf(state), k); });
        }
    }

private:
    const char* name_;
    int modelType_;
};

}  // namespace

// Tries each combination an unknown (2) could stand for and answers 2 if the results differ. J=1,
// K=2, Q=0 gives 1 for both values of K, so 1; with Q=1 the results are 1 and 0, so 2.
int FlipFlopNextState(int j, int k, int q) {
    auto f = [](int a, int b, int c) { return a == 0 ? (b == 1 ? 0 : c) : (b == 0 ? 1 : (c == 0 ? 1 : 0)); };
    int result = -1;
    for (int a = 0; a < 2; ++a) {
        if (j != 2 && a != j) continue;
        for (int b = 0; b < 2; ++b) {
            if (k != 2 && b != k) continue;
            for (int c = 0; c < 2; ++c) {
                if (q != 2 && c != q) continue;
                const int value = f(a, b, c);
                if (result == -1) result = value;
                else if (result != value) return 2;
            }
        }
    }
    return result;
}

const PrimitiveFamily& EdgeFlipFlopFamily() {
    static const FlipFlopFamily family("edge-triggered flip-flop", kModelUeff);
    return family;
}
const PrimitiveFamily& GatedLatchFamily() {
    static const FlipFlopFamily family("gated latch", kModelUgff);
    return family;
}

}  // namespace digital
