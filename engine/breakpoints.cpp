#include "engine/breakpoints.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "compiler/compiled.h"
#include "core/result.h"
#include "engine/state.h"
#include "expr/services.h"

namespace {

uint32_t bp_Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// A delay's grid over a run whose steps are tiny next to its range stops
// here: the time loop could not take more steps than this anyway.
constexpr int64_t kBpMaxDelayBreakpoints = 1000000;

// The set-up that is filling its list in this thread's environment, innermost
// first.
ExpressionBreakpointScope* bp_Filling() { return core::CurrentEnvironment().breakpoints; }

class bp_ExpressionBreakpoints final : public ExprBreakpoints {
public:
    bool Collecting() const override { return bp_Filling() != nullptr; }
    bool Add(int64_t ticks, int kind) override {
        // Times the list would ignore (before the start, past its last tick)
        // are no refusal.
        ExpressionBreakpointScope* run = bp_Filling();
        if (!run || ticks < 0 || ticks > kTickLimit) return true;
        return run->list.Add(static_cast<uint32_t>(ticks), 0, 0, kind) == kOk;
    }
    // TMIN + d + k s while the grid point TMIN + k s lies in the run (s the
    // smaller of the maximum step and d), and d after every analog breakpoint
    // listed so far.
    void AddDelayBreakpoints(double delay) override {
        ExpressionBreakpointScope* run = bp_Filling();
        if (!run || !(run->tick > 0.0) || !(delay >= 0.0)) return;
        std::vector<uint32_t> analog;
        for (const BreakpointEvent& e : run->list.All())
            if (e.kind == kBreakAnalog) analog.push_back(e.time);
        const double step = delay > 0.0 ? std::min(run->maxStep, delay) : run->maxStep;
        if (step > 0.0) {
            for (int64_t k = 0; k < kBpMaxDelayBreakpoints; ++k) {
                const double grid = run->tmin + static_cast<double>(k) * step;
                if (!(grid <= run->tmax)) break;
                if (run->list.Add(TicksDown(grid + delay, run->tick), 0, 0, kBreakExpression)) return;
            }
        }
        for (uint32_t time : analog)
            if (run->list.Add(TicksDown(time * run->tick + delay, run->tick), 0, 0, kBreakExpression)) return;
    }
    // Once every delay has added its breakpoints they are landed on as any
    // analog breakpoint is.
    void ResetDelayBreakpointKinds() override {
        ExpressionBreakpointScope* run = bp_Filling();
        if (!run) return;
        for (BreakpointEvent& e : run->list.All())
            if (e.kind == kBreakExpression) e.kind = kBreakAnalog;
    }
};

}  // namespace

int BreakpointList::Add(uint32_t tick, uint8_t levelA, uint8_t levelB, int type, int32_t node, int32_t pin,
                        int32_t newState) {
    if (tick < StartTick || tick > kTickLimit) return kOk;
    const bool breakpoint = type == kBreakAnalog || type == kBreakExpression;
    Events::iterator cur = events_.begin();
    if (useHint_ && hint_ != events_.end() && tick > hint_->time) cur = hint_;
    Events::iterator prev = events_.end();  // end(): none yet
    for (; cur != events_.end(); ++cur) {
        // A breakpoint near its neighbour on either side adds nothing.
        if (breakpoint && tick != StartTick && bp_Distance(tick, cur->time) <= kMergeTicks) {
            hint_ = prev;
            return kOk;
        }
        if (tick < cur->time) break;
        if (type == kBreakDigital && tick == cur->time && node == cur->node && pin == cur->pin) {
            cur->newState = newState;
            return kOk;
        }
        prev = cur;
    }
    Events::iterator target = events_.end();
    if (type == kBreakDigital && prev != events_.end()) {
        // An event close to a record shares its time, and that record is then
        // processed by the digital part too.
        if (bp_Distance(tick, prev->time) <= kMergeTicks) {
            prev->kind = kBreakDigital;
            tick = prev->time;
        } else if (cur != events_.end() && bp_Distance(tick, cur->time) <= kMergeTicks) {
            cur->kind = kBreakDigital;
            tick = cur->time;
        }
        if (prev->node == node && prev->pin == pin && bp_Distance(tick, prev->time) <= kMergeTicks) target = prev;
    }
    if (target == events_.end()) {
        try {
            target = events_.insert(cur, BreakpointEvent{});
        } catch (const std::bad_alloc&) {
            return kResultNoMemory;
        }
    }
    target->time = tick;
    target->levelA = levelA;
    target->levelB = levelB;
    if (type == kBreakExpression) {
        target->kind = kBreakExpression;
    } else if (type == kBreakDigital) {
        target->node = node;
        target->pin = pin;
        target->newState = newState;
        target->kind = kBreakDigital;
    }
    hint_ = prev;
    return kOk;
}

void BreakpointList::RemoveFirst() {
    Reached = false;
    if (events_.empty()) return;
    if (hint_ == events_.begin()) hint_ = events_.end();
    events_.pop_front();
}

BreakpointList::Events::iterator BreakpointList::Erase(Events::iterator at) {
    if (at == events_.begin()) Reached = false;
    if (hint_ == at) hint_ = events_.end();
    return events_.erase(at);
}

void BreakpointList::Clear() {
    events_.clear();
    hint_ = events_.end();
    Reached = false;
}

void BreakpointList::BeginFill() {
    hint_ = events_.end();
    useHint_ = true;
}

void BreakpointList::EndFill() {
    hint_ = events_.end();
    useHint_ = false;
}

uint32_t TicksDown(double time, double tick) { return ClampedTicks(time / tick); }

uint32_t TicksUp(double time, double tick) { return ClampedTicks(std::ceil(time / tick)); }

void ClipStepToBreakpoint(SimulatorState& state, BreakpointList& list, double minTimeStep) {
    const BreakpointEvent* head = list.Head();
    if (head == nullptr) return;
    IntegrationFormula& formula = state.Formula;
    if (formula.TimeStep > state.MaxTimeStep) formula.TimeStep = state.MaxTimeStep;
    const double gap = std::fabs(head->time * state.Tick - state.Time);
    // Up to 1 % beyond the step the breakpoint is reached exactly rather than
    // leaving a sliver of a step before it.
    if (formula.TimeStep * 1.01 > gap && gap > minTimeStep) {
        state.CurrentTick = head->time;
        list.SavedStep = formula.TimeStep;
        formula.TimeStep = gap;
        list.Reached = true;
        if (head->kind == kBreakAnalog) formula.PreviousSteps[0] = gap;
    }
}

int AddPulseCorners(BreakpointList& list, double tick, const double values[7], double& start, uint8_t levelA,
                    uint8_t levelB, uint32_t& lastTick) {
    for (int i = 2; i <= 5; ++i) {
        const uint32_t corner = TicksUp(values[i] + start, tick);
        lastTick = corner;
        if (corner > kEndTick) return kOk;
        if (int result = list.Add(corner, levelA, levelB, kBreakAnalog)) return result;
    }
    start += values[6];
    return kOk;
}

int AddListBreakpoints(BreakpointList& list, double tick, const SourceRecord& source) {
    if (source.noBreakpoints) return kOk;
    // The expanded table (repeats unrolled, times scaled) once the run built it.
    for (double time : source.tableTimes) {
        if (int result = list.Add(TicksDown(time, tick), 0, 0, kBreakAnalog)) return result;
    }
    if (!source.tableTimes.empty()) return kOk;
    const double scale = source.timeScale != 0.0 ? source.timeScale : 1.0;
    for (const PwlEntry& entry : source.pwl) {
        if (entry.kind != kPwlPoint) continue;
        if (int result = list.Add(TicksDown(entry.number * scale, tick), 0, 0, kBreakAnalog)) return result;
    }
    return kOk;
}

int AddPeriodicBreakpoints(BreakpointList& list, double tick, double period, double maxTimeStep, double tmin,
                           double tmax) {
    double p = period == 0.0 ? maxTimeStep : std::fmin(maxTimeStep, period);
    if (!(p > 0.0) || !(tick > 0.0)) return kOk;
    // Instants closer than a tick are one tick: a smaller stride would only
    // repeat the same record (or never advance the time at all).
    p = std::fmax(p, tick);
    const double span = (tmax - tmin) / p;
    // Brought within range before it is converted: optimised builds may
    // convert ahead of the test, and an out-of-range conversion raises the
    // invalid-operation flag the run checks.
    const int64_t count = static_cast<int64_t>(span >= 0.0 ? std::fmin(span, 4e9) : -1.0);
    for (int64_t k = 0; k <= count; ++k) {
        const double t = tmin + static_cast<double>(k) * p;
        if (t > tmax) break;
        if (int result = list.Add(TicksDown(t + period, tick), 0, 0, kBreakExpression)) return result;
    }
    std::vector<uint32_t> analog;
    try {
        for (const BreakpointEvent& event : list.All())
            if (event.kind == kBreakAnalog) analog.push_back(event.time);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    for (uint32_t time : analog) {
        if (int result = list.Add(TicksDown(time * tick + period, tick), 0, 0, kBreakExpression)) return result;
    }
    return kOk;
}

ExprBreakpoints& ExpressionBreakpoints() {
    static bp_ExpressionBreakpoints breakpoints;
    return breakpoints;
}

ExpressionBreakpointScope::ExpressionBreakpointScope(BreakpointList& list, double tick, double tmin, double tmax,
                                                     double maxStep)
    : list(list),
      tick(tick),
      tmin(tmin),
      tmax(tmax),
      maxStep(maxStep),
      part_(&core::RunEnvironment::breakpoints, this) {}
