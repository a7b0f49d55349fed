// Gates, three-state gates, AND-OR gates, the delay line and the pull-ups:
// their levels and their scheduling by gate delay.
#include "digital/families.h"

namespace digital {

namespace {

// A position past the table counts as zero, so a device without timing data can still be
// scheduled.
int32_t gt_Timing(const Device& dev, size_t k) { return k < dev.timing.size() ? dev.timing[k] : 0; }

// This range and the shift below it need the three-state types to be contiguous and in the same
// order as the plain ones from kTypeBuf to kTypeNxor.
bool gt_IsThreeState(int type) { return type >= kTypeBuf3 && type <= kTypeNxor3; }

// The plain gate a three-state gate computes.
int gt_PlainType(int type) { return gt_IsThreeState(type) ? type - (kTypeBuf3 - kTypeBuf) : type; }

// Computes the output level from the first `logicInputs` inputs; the caller has already left out a
// three-state gate's enable.
int gt_Level(const Kernel& kernel, const Device& dev, int logicInputs) {
    // Gates rarely have many inputs: their states are read onto the stack.
    State stack[16];
    std::vector<State> heap;
    State* in = stack;
    // More than 16 inputs would overrun the stack array, so they go into the vector.
    if (logicInputs > 16) {
        heap.resize(static_cast<size_t>(logicInputs));
        in = heap.data();
    }
    // An unconnected input reads as unknown with strength 0.
    for (int i = 0; i < logicInputs; ++i) in[i] = dev.inputs[i] > 0 ? kernel.Current(dev.inputs[i]) : MakeState(kUnknown, 0);
    // A position past the inputs reads as unknown, so an XOR with a single input does not read
    // beyond the array.
    auto levelOf = [&](int i) { return i < logicInputs ? LevelOf(in[i]) : kUnknown; };
    // A buffer or inverter does not pass on the level of a floating input: strength 0 gives
    // unknown.
    auto buffered = [&]() {
        if (logicInputs < 1 || levelOf(0) == kUnknown || StrengthOf(in[0]) == 0) return int{kUnknown};
        return levelOf(0);
    };
    switch (gt_PlainType(dev.componentType)) {
    case kTypeBuf: return buffered();
    case kTypeInv: return InvertLevel(buffered());
    case kTypeAnd: return AndLevels(in, logicInputs);
    case kTypeNand: return InvertLevel(AndLevels(in, logicInputs));
    case kTypeOr: return OrLevels(in, logicInputs);
    case kTypeNor: return InvertLevel(OrLevels(in, logicInputs));
    case kTypeXor: return XorLevel(levelOf(0), levelOf(1));
    case kTypeNxor: return InvertLevel(XorLevel(levelOf(0), levelOf(1)));
    case kTypeAo:
    case kTypeAoi: {
        // Consecutive runs of `groupSize` inputs are ANDed and the results ORed, starting from low
        // because it leaves an OR unchanged. Size 2 with 3 groups takes inputs 0-1, 2-3 and 4-5;
        // with just five inputs the incomplete third group is left out.
        int acc = kLow;
        const int m = dev.groupSize;
        for (int g = 0; m > 0 && g < dev.groupCount && (g + 1) * m <= logicInputs; ++g)
            acc = OrLevel(acc, AndLevels(in + g * m, m));
        return dev.componentType == kTypeAoi ? InvertLevel(acc) : acc;
    }
    case kTypeOa:
    case kTypeOai: {
        // The mirror case: each group is ORed and the results ANDed, so the start value is high.
        int acc = kHigh;
        const int m = dev.groupSize;
        for (int g = 0; m > 0 && g < dev.groupCount && (g + 1) * m <= logicInputs; ++g)
            acc = AndLevel(acc, OrLevels(in + g * m, m));
        return dev.componentType == kTypeOai ? InvertLevel(acc) : acc;
    }
    case kTypePullup: return kHigh;
    case kTypePulldn: return kLow;
    default: return kUndefined;
    }
}

State gt_WithStrength(int level, uint8_t low, uint8_t high) {
    return MakeState(level, FinalLevel(level) == kLow ? low : high);
}

class GateFamily : public PrimitiveFamily {
public:
    GateFamily(const char* name, int modelType) : name_(name), modelType_(modelType) {}
    const char* Name() const override { return name_; }
    int ModelType() const override { return modelType_; }

    // Starts from the model's strengths and not the current ones, because a disabled three-state
    // gate has set its current strengths to 0 and could not drive again from them.
    State Evaluate(Kernel& kernel, int d, int, int, uint32_t, int&, uint8_t& low, uint8_t& high) const override {
        const Device& dev = kernel.device(d);
        low = dev.defLow;
        high = dev.defHigh;
        int inputs = static_cast<int>(dev.inputs.size());
        // The last input of a three-state gate is its enable. Unless it is firmly high and driven,
        // both strengths become 0, so an unknown or rising enable also leaves the output floating.
        if (dev.modelType == kModelUtgate && inputs > 0) {
            --inputs;
            const int enable = dev.inputs[inputs];
            if (enable <= 0 || LevelOf(kernel.Current(enable)) != kHigh ||
                StrengthOf(kernel.Current(enable)) == 0)
                low = high = 0;
        }
        // The delay line copies its input level as it is, transitions included, without the logic
        // of gt_Level.
        const int level = dev.modelType == kModelUdly ? (inputs > 0 && dev.inputs[0] > 0 ? kernel.CurrentLevel(dev.inputs[0]) : kUnknown)
                                                      : gt_Level(kernel, dev, inputs);
        return gt_WithStrength(level, low, high);
    }

    void Schedule(Kernel& kernel, int d, int o, State state, int, uint32_t now, uint8_t low,
                  uint8_t high) const override {
        ScheduleGateOutput(kernel, d, o, state, now, low, high);
    }

    // The kernel evaluates a device through the fan-out of its input nodes, so a pull without
    // inputs gets its level here and nowhere else. The other types start at strong unknown.
    State InitialState(const Kernel& kernel, int d) const override {
        const Device& dev = kernel.device(d);
        if (dev.componentType == kTypePullup) return MakeState(kHigh, dev.defHigh);
        if (dev.componentType == kTypePulldn) return MakeState(kLow, dev.defLow);
        return kStrongUnknown;
    }

private:
    const char* name_;
    int modelType_;
};

}  // namespace

// Ticks from the old state to level `v`; `k` is 0, 1 or 2 within the delay triple. Where the
// positions give no delay for the pair, the first table entry is used.
uint32_t GateDelay(const Device& dev, State old, int v, uint8_t low, uint8_t high, int k) {
    int i = LevelOf(old), j = v;
    if (dev.modelType == kModelUtgate) {
        // A three-state output with strength 0 counts as Z, so enabling and disabling find their
        // own delays even if the logic level stays the same.
        if (StrengthOf(old) == 0) i = kHighZ;
        if ((FinalLevel(v) == kLow ? low : high) == 0) j = kHighZ;
    }
    const int p = GateDelayPosition(i, j);
    const int32_t t = p == kNoDelay ? gt_Timing(dev, 0) : gt_Timing(dev, static_cast<size_t>(p + k));
    return t > 0 ? static_cast<uint32_t>(t) : 0u;
}

// For low to high with minimum 2 and maximum 6 at tick 100, it queues kRise at 102 and kHigh at
// 106. The output is thus uncertain between the two times.
void ScheduleWorstCase(Kernel& kernel, int d, int o, State state, uint32_t now, uint8_t low, uint8_t high,
                       const WorstCaseDelay& delay) {
    const int v = LevelOf(state), c = kernel.CurrentLevel(o);
    const int s = StrengthOf(state);
    auto queue = [&](uint32_t delayTicks, int level) {
        kernel.SetDeviceError(kernel.ScheduleDigitalEvent(now + delayTicks, low, high, o, d, MakeState(level, s)));
    };
    // Trial passes run with scheduling off and must leave the pending events alone.
    auto clear = [&] {
        if (kernel.SchedulingEnabled()) kernel.ClearPendingOutputEvents(o, d);
    };
    switch (v) {
    case kLow:
    case kHigh: {
        const int edge = v == kLow ? kFall : kRise;
        // An output still moving the other way, or unknown, has no clean start for a new
        // transition. Its pending events are dropped and just the final level is queued, at the
        // maximum delay.
        if (c == (v == kLow ? kRise : kFall) || c == kUnknown)
            clear();
        else
            queue(delay(c, edge, 0), edge);
        queue(delay(c, v, 2), v);
        break;
    }
    case kRise:
    case kFall:
        // A rise that meets an output still falling, or a fall that meets one still rising,
        // becomes unknown after the minimum delay.
        if (c == (v == kRise ? kFall : kRise) || c == kUnknown) {
            clear();
            queue(delay(c, kUnknown, 0), kUnknown);
        } else {
            queue(delay(c, v, 0), v);
        }
        break;
    default:
        queue(delay(c, v, 0), v);
        if (v == kUnknown) queue(delay(c, kHigh, 2), kUnknown);
        break;
    }
}

void ScheduleGateOutput(Kernel& kernel, int d, int o, State state, uint32_t now, uint8_t low, uint8_t high) {
    const Device& dev = kernel.device(d);
    const int v = LevelOf(state);
    const bool delayLine = dev.modelType == kModelUdly;
    const int selection = dev.delaySelection;
    // Selections 1 to 3 take the matching entry of the triple, 4 the worst-case pair; other values
    // schedule nothing.
    if (selection >= 1 && selection <= 3) {
        const int k = selection - 1;
        const uint32_t delay = delayLine ? static_cast<uint32_t>(std::max(gt_Timing(dev, k), 0))
                                         : GateDelay(dev, kernel.OutputDrivenState(d, o), v, low, high, k);
        kernel.SetDeviceError(kernel.ScheduleDigitalEvent(now + delay, low, high, o, d, state));
    } else if (selection == 4) {
        ScheduleWorstCase(kernel, d, o, state, now, low, high, [&](int c, int level, int k) -> uint32_t {
            if (delayLine) return static_cast<uint32_t>(std::max(gt_Timing(dev, k), 0));
            // The maximum entry belongs to the completed change, so a transition is replaced there
            // by the level it ends at.
            const int target = k == 2 ? (level == kLow ? kLow : kHigh) : level;
            return GateDelay(dev, MakeState(c, kMaxStrength), target, low, high, k);
        });
    }
}

const PrimitiveFamily& GateFamilyOf() {
    static const GateFamily family("gate", kModelUgate);
    return family;
}
const PrimitiveFamily& ThreeStateGateFamily() {
    static const GateFamily family("three-state gate", kModelUtgate);
    return family;
}
const PrimitiveFamily& DelayLineFamily() {
    static const GateFamily family("delay line", kModelUdly);
    return family;
}
// kModelNone means AddDevice gives a pull no model type, so the three-state and delay-line
// branches pass it by.
const PrimitiveFamily& PullFamily() {
    static const GateFamily family("pull-up and pull-down", kModelNone);
    return family;
}

}  // namespace digital
