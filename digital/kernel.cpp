/*
 * Keeps the nodes and devices of the digital part and carries changes from the event queue to
 * nodes and on to the devices that read them. Finish links devices to nodes and creates the output
 * slots, so it must run before SetUpTiming. SettleDigital repeats DC passes until nothing changes;
 * ProcessDigitalEvents then handles one tick, applying due events, evaluating their readers and
 * queuing new events through each family's Schedule. Changes made on the way are logged, and
 * RollBackDigital undoes them until ClearDigitalLogs empties the logs.
 */
#include "digital/kernel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/breakpoints.h"

namespace digital {

State PrimitiveFamily::InitialState(const Kernel&, int) const { return kStrongUnknown; }

// Nodes and devices are numbered from 1. Entry 0 exists in both lists so that the number 0,
// meaning unconnected, is still a valid index.
Kernel::Kernel(int nodeCount, DigitalOptions options) : options_(options) {
    nodes_.resize(static_cast<size_t>(std::max(nodeCount, 0)) + 1);
    devices_.resize(1);
}

// Returns the new device's number. A family or model type already set by the caller is kept.
// References to earlier devices must not be held across this call, since growing the list may move
// them.
int Kernel::AddDevice(Device device) {
    if (!device.family) device.family = FindPrimitiveFamily(device.componentType);
    if (device.family && device.modelType == kModelNone) device.modelType = device.family->ModelType();
    devices_.push_back(std::move(device));
    return DeviceCount();
}

// Call it once, after the last AddDevice: drivers are appended and would be listed twice by a
// second call. Slots lie in device order, so a device with two outputs followed by one with a
// single output get slot bases 0 and 2.
void Kernel::Finish() {
    size_t slots = 0;
    for (int d = 1; d <= DeviceCount(); ++d) {
        Device& dev = devices_[d];
        dev.slotBase = static_cast<int>(slots);
        slots += dev.outputs.size();
        for (size_t i = 0; i < dev.outputs.size(); ++i) {
            const int o = dev.outputs[i];
            if (o > 0 && o <= NodeCount()) nodes_[o].drivers.emplace_back(d, static_cast<int>(i));
        }
        for (int n : dev.inputs) {
            if (n <= 0 || n > NodeCount()) continue;
            auto& fanout = nodes_[n].fanout;
            // A device that reads the node on several pins is entered once, so one change of the
            // node evaluates it once.
            if (std::find(fanout.begin(), fanout.end(), d) == fanout.end()) fanout.push_back(d);
        }
    }
    slots_.assign(slots, Slot{});
    for (Node& node : nodes_) node.current = node.projected = node.previous = kStrongUnknown;
    ComputeDriveStrengths();
}

// The def strengths stay as the model gives them, while the cur strengths follow each change
// applied later, down to 0 for a disabled three-state gate.
void Kernel::ComputeDriveStrengths() {
    for (int d = 1; d <= DeviceCount(); ++d) {
        Device& dev = devices_[d];
        dev.defLow = dev.curLow = static_cast<uint8_t>(DriveStrength(dev.drvl, options_.drvf, options_.drvz));
        dev.defHigh = dev.curHigh = static_cast<uint8_t>(DriveStrength(dev.drvh, options_.drvf, options_.drvz));
    }
}

namespace {

// A gate driving a generated D/A interface: the interface's switching time
// is part of the change the gate's delay stands for. Level 1 takes it off
// the whole TPLH and TPHL triples, the other levels off their minimums.
void SubtractSwitchingTimes(Device& dev, double tick) {
    // The six entries needed are the low-to-high triple at 0 to 2 and the high-to-low triple at 3
    // to 5.
    if (dev.interfaceLevel < 1 || dev.interfaceLevel > 4 || tick <= 0 || dev.timing.size() < 6) return;
    if (dev.modelType != kModelUgate && dev.modelType != kModelUtgate) return;
    const auto ticks = [tick](double seconds) {
        return static_cast<int32_t>(std::clamp(std::trunc(seconds / tick), 0.0, 2e9));
    };
    const int32_t lowHigh = ticks(dev.switchLowHigh), highLow = ticks(dev.switchHighLow);
    // With a rising triple of 5, 8, 12 ticks and a switching time of 3, level 1 gives 2, 5, 9 and
    // levels 2 to 4 give 2, 8, 12. A result below zero becomes 0.
    const size_t last = dev.interfaceLevel == 1 ? 2 : 0;
    for (size_t k = 0; k <= last; ++k) {
        dev.timing[k] = std::max(dev.timing[k] - lowHigh, 0);
        dev.timing[3 + k] = std::max(dev.timing[3 + k] - highLow, 0);
    }
}

}  // namespace

// May be called again with another tick: the tables are rebuilt from the seconds, so a switching
// time is not subtracted twice.
void Kernel::SetUpTiming(double tick) {
    for (int d = 1; d <= DeviceCount(); ++d) {
        Device& dev = devices_[d];
        const size_t n = dev.timingSeconds.size();
        dev.timing.assign(n + 3, 0);  // room for a converter's request flag
        // An incomplete triple at the end is not converted and stays zero.
        for (size_t k = 0; k + 2 < n; k += 3) ConvertDelayTriple(&dev.timingSeconds[k], tick, options_, &dev.timing[k]);
        SubtractSwitchingTimes(dev, tick);
        if (PrimitiveRecord* record = dev.record.get()) record->SetUpTiming(tick, options_);
    }
    // Load delays: an output charges its own load and every reader's input
    // load through its drive resistance.
    const double k = tick > 0 ? std::log(2.0) / tick : 0.0;
    // These loads go into the slots and not the timing table, and ScheduleDigitalEvent adds them
    // to delayed events. It takes a second loop over the devices but needs no timing from the
    // first.
    for (int d = 1; d <= DeviceCount(); ++d) {
        const Device& dev = devices_[d];
        double fL = k * dev.drvl, fH = k * dev.drvh;
        if (fL >= 1000) fL = 100;
        if (fH >= 1000) fH = 100;
        for (size_t i = 0; i < dev.outputs.size(); ++i) {
            const int o = dev.outputs[i];
            double c = dev.outld;
            if (o > 0)
                for (int reader : nodes_[o].fanout) c += devices_[reader].inld;
            Slot& slot = slots_[dev.slotBase + i];
            slot.extraFall = static_cast<uint32_t>(std::clamp(std::trunc(c * fL), 0.0, 2e9));
            slot.extraRise = static_cast<uint32_t>(std::clamp(std::trunc(c * fH), 0.0, 2e9));
        }
    }
}

// Gives nullptr if the device does not drive the node, which callers have to test. The pointer
// lasts until Finish builds the slots anew.
Kernel::Slot* Kernel::SlotOf(int device, int node) {
    const Device& dev = devices_[device];
    for (size_t i = 0; i < dev.outputs.size(); ++i)
        if (dev.outputs[i] == node) return &slots_[dev.slotBase + i];
    return nullptr;
}

State Kernel::OutputDrivenState(int device, int node) const {
    const Device& dev = devices_[device];
    for (size_t i = 0; i < dev.outputs.size(); ++i)
        if (dev.outputs[i] == node) return slots_[dev.slotBase + i].driven;
    return kStrongUnknown;
}

// Compares a transition with the level the node is already heading for. A rise towards a node
// projected high, falling or unknown does not fit and becomes unknown; a rise from projected low
// passes unchanged.
State Kernel::CheckTransitionConflict(State state, int node) const {
    const int p = LevelOf(nodes_[node].projected);
    const int v = LevelOf(state);
    if (v == kRise && (p == kFall || p == kHigh || p == kUnknown)) return kUnknown;
    if (v == kFall && (p == kRise || p == kUnknown || p == kLow)) return kUnknown;
    return state & kStateMask;
}

// The strength comes from what the device drives now, not from the strength bits in the stored
// state, except for pin-delay devices.
int Kernel::DriverStrength(State driven, int device) const {
    const Device& dev = devices_[device];
    // A pin-delay device enables each output on its own: its state carries its strength.
    if (dev.componentType == kTypePinDelayPrimitive) return StrengthOf(driven);
    return FinalLevel(LevelOf(driven)) == kLow ? dev.curLow : dev.curHigh;
}

// Sets one driver's new state and works out the node from all its drivers. `state` is also a
// result: it comes back as the resolved state of the node, which callers then store as projected.
int Kernel::ApplyDriverChange(int node, uint8_t low, uint8_t high, int device, State& state, uint32_t tick) {
    if (node <= 0) return 0;
    Device& dev = devices_[device];
    // These must be set before the drivers are compared, because DriverStrength reads them.
    dev.curLow = low;
    dev.curHigh = high;
    // The slot of a pull keeps its initial state, so the pull goes on taking part in the
    // comparison with the level it began with.
    if (dev.componentType != kTypePullup && dev.componentType != kTypePulldn) {
        for (size_t i = 0; i < dev.outputs.size(); ++i)
            if (dev.outputs[i] == node) slots_[dev.slotBase + i].driven = state;
    }
    Node& n = nodes_[node];
    int level = LevelOf(state), strength = 0;
    if (n.drivers.size() <= 1) {
        strength = DriverStrength(state, device);
    } else {
        int s1 = 0, s2 = 0;
        State v1 = state, v2 = state;
        // Finds the strongest and second strongest driver. The changing device is represented by
        // its new state, the others by what their slots say they drive.
        for (const auto& [driver, index] : n.drivers) {
            const State driven = driver == device ? state : slots_[devices_[driver].slotBase + index].driven;
            const int s = DriverStrength(driven, driver);
            if (s > s1) {
                s2 = s1;
                v2 = v1;
                s1 = s;
                v1 = driven;
            } else if (s > s2) {
                s2 = s;
                v2 = driven;
            }
        }
        // Drivers that disagree give unknown unless the strongest leads by more than `ovrdrv`.
        // With ovrdrv 3 and strengths 20 and 18 the node is unknown; with 20 and 10 the stronger
        // driver's level holds.
        level = (s2 >= s1 - options_.ovrdrv && LevelOf(v1) != LevelOf(v2)) ? kUnknown : LevelOf(v1);
        // A bus whose every driver floats has no winner; taking the level of
        // whichever driver spoke last would make it flip on every pass and
        // never settle.
        if (s1 == 0) level = kHighZ;
        strength = s1;
    }
    const State result = MakeState(level, strength);
    state = result;
    if (result == n.current) return 0;
    // Clearing this flag makes the settling loops run another pass; an unchanged node has already
    // returned above.
    settled_ = false;
    ++applied_;
    // The change has to be recorded before `current` is overwritten below, since
    // RecordDigitalChange saves the old value for a rollback.
    if (!dcMode_) {
        AddChangedNodeOnce(node);
        RecordDigitalChange(node, device, tick, result);
    }
    n.current = result;
    return 0;
}

// Searches from the walk's present position. A node still waiting is not repeated, but one the
// walk has already passed is appended again so that its readers see the newer level.
void Kernel::AddChangedNodeOnce(int node) {
    for (size_t i = static_cast<size_t>(std::max(position_, 0)); i < changed_.size(); ++i)
        if (changed_[i] == node) return;
    changed_.push_back(node);
}

// Looks back for the latest record of the same node, device and tick, and skips an exact repeat. A
// different state gets its own record, so the backward walk of the rollback ends at the oldest
// value.
void Kernel::RecordDigitalChange(int node, int device, uint32_t tick, State state) {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        if (it->node == node && it->device == device && it->tick == tick) {
            if (it->newState == state) return;
            break;
        }
    }
    changes_.push_back(ChangeRecord{node, device, state, nodes_[node].current, nodes_[node].projected, tick});
}

// Tells the analog side of a change, and answers 0 when the node is not marked analog or no analog
// side is attached.
int Kernel::NodeChangedForAnalog(int node) {
    if (!nodes_[node].analog || !analog_) return 0;
    return analog_->DigitalNodeChanged(*this, node);
}

int Kernel::EvaluateDevice(int changedNode, int d, uint32_t t) {
    Device& dev = devices_[d];
    if (!dev.family) return 0;
    // Outputs go in index order, which the flip-flops depend on: output 0 computes what output 1
    // reads from the cache.
    for (size_t i = 0; i < dev.outputs.size(); ++i) {
        const int o = dev.outputs[i];
        const bool several = o > 0 && nodes_[o].drivers.size() > 1;
        evalOutput_ = static_cast<int>(i);
        int status = 1;
        // Schedule returns nothing, so errors inside it arrive through this member. It is cleared
        // for each output and read after both family calls.
        error_ = 0;
        uint8_t low = dev.curLow, high = dev.curHigh;
        State next = dev.family->Evaluate(*this, d, static_cast<int>(i), changedNode, t, status, low, high);
        if (error_) return error_;
        // In DC mode there are no delays: the result is applied to the node at once, and
        // ApplyDriverChange turns `next` into the resolved state that becomes the projection
        // below.
        if (dcMode_ && o > 0) {
            if (int r = ApplyDriverChange(o, low, high, d, next, 0)) return r;
            if (int r = NodeChangedForAnalog(o)) return r;
        }
        if (status == -1 || o <= 0) continue;
        if (dcMode_) {
            nodes_[o].projected = next;
            continue;
        }
        next = CheckTransitionConflict(next, o);
        Slot& slot = slots_[dev.slotBase + i];
        // On a node with several drivers the projection may come from another device, so this
        // output's own projection has to match as well before the result counts as unchanged.
        const bool changed = several ? !(slot.projected == next && nodes_[o].projected == next)
                                     : next != nodes_[o].projected;
        // An event of this output is still pending if `t` lies before slot.pending. Delay lines
        // are left out, so pulses shorter than their delay still pass through.
        if (schedulingEnabled_ && options_.inertialCancellation && dev.modelType != kModelUdly &&
            (changed || (dev.delaySelection == 4 && LevelOf(next) == kUnknown)) && t < slot.pending)
            InertialCancel(o, d, next, several);
        // With scheduling off an unchanged result goes on to Schedule too: a zero-delay change can
        // still reach its node in a trial pass, while nothing is queued.
        if (schedulingEnabled_ && !changed) continue;
        dev.family->Schedule(*this, d, o, next, status, t, low, high);
        if (error_) return error_;
    }
    return 0;
}

// Deals with a new result that arrives before the output's last one has taken effect. `next` may
// be changed for the Schedule call that follows.
void Kernel::InertialCancel(int o, int d, State& next, bool several) {
    Slot& slot = *SlotOf(d, o);
    Node& node = nodes_[o];
    if (LevelOf(next) == kUnknown) {
        // The first pending change of the output becomes unknown instead.
        for (auto& e : events_->All()) {
            if (e.kind == kBreakDigital && e.node == o && e.pin == d) {
                // The level sits in the low three bits and the strength in the six above; the mask
                // keeps the strength and the level is replaced.
                e.newState = (e.newState & 0x1F8) + kUnknown;
                node.projected = slot.driven = slot.projected = static_cast<State>(e.newState);
                break;
            }
        }
        return;
    }
    // With several drivers the node shows the resolved state, so the output's own driven and
    // projected states are compared instead.
    const State a = several ? slot.driven : node.current;
    const State w = several ? slot.projected : node.projected;
    const int b = LevelOf(a), v = LevelOf(next);
    const bool slow = devices_[d].delaySelection != 4 && ((v == kFall && b != kHigh) || (v == kRise && b == kLow));
    if (b == kUnknown || (FinalLevel(LevelOf(w)) != FinalLevel(v) && StrengthOf(next) != 0) || slow ||
        (StrengthOf(next) == 0 && StrengthOf(a) == 0)) {
        // The projection goes back to the current state first, because CheckTransitionConflict
        // judges `next` against it. For a low node with high pending and a new low, the pending
        // event goes and the matching low is then not queued, so the short pulse vanishes.
        node.projected = node.current;
        next = CheckTransitionConflict(next, o);
        if (several) slot.projected = a;
        if (v == b)
            CancelPendingPulse(o, d);
        else
            CancelPendingEvents(o, d);
    }
}

void Kernel::CancelPendingEvents(int o, int d) {
    auto& all = events_->All();
    for (auto it = all.begin(); it != all.end();) {
        if (it->kind == kBreakDigital && it->node == o && it->pin == d)
            it = events_->Erase(it);
        else
            ++it;
    }
    nodes_[o].projected = nodes_[o].current;
    // The start tick means nothing is pending, since the test `t < slot.pending` then fails.
    if (Slot* slot = SlotOf(d, o)) slot->pending = startTick_;
}

// Removes the pending change that begins a pulse, and what follows it up to an event that returns
// to the node's current state. With the node low, high at 12 and low at 15, the high is erased and
// the low at 15 stays as the projection.
void Kernel::CancelPendingPulse(int o, int d) {
    auto& all = events_->All();
    bool first = true;
    const BreakpointEvent* kept = nullptr;
    for (auto it = all.begin(); it != all.end();) {
        if (it->kind != kBreakDigital || it->node != o || it->pin != d) {
            ++it;
            continue;
        }
        // The first matching event is erased even if it equals the current state; just the later
        // ones can be kept.
        if (!first && it->newState == nodes_[o].current) {
            kept = &*it;
            break;
        }
        first = false;
        it = events_->Erase(it);
    }
    Slot* slot = SlotOf(d, o);
    if (kept) {
        nodes_[o].projected = static_cast<State>(kept->newState);
        if (slot) {
            slot->projected = static_cast<State>(kept->newState);
            slot->pending = kept->time;
        }
    } else {
        nodes_[o].projected = nodes_[o].current;
        if (slot) slot->pending = startTick_;
    }
}

// The events stay queued but lose their node. ProcessDigitalEvents skips node 0 and removes the
// records when their tick comes.
void Kernel::ClearPendingOutputEvents(int o, int d) {
    if (Slot* slot = SlotOf(d, o)) slot->pending = startTick_;
    nodes_[o].projected = nodes_[o].current;
    if (!events_) return;
    for (auto& e : events_->All())
        if (e.kind == kBreakDigital && e.node == o && e.pin == d) e.node = 0;
}

// Applies a change at once if it is due now in phase 2, and otherwise queues it. Returns 0 also
// when it drops the change, so 0 does not prove that an event was queued.
int Kernel::ScheduleDigitalEvent(uint32_t target, uint8_t low, uint8_t high, int o, int d, State state) {
    if (o <= 0) return 0;
    Slot* slot = SlotOf(d, o);
    // Load delay is added to real delays alone, so a zero delay stays zero. The sum is made in 64
    // bits and capped, as a 32-bit sum could wrap round to an early tick.
    if (target > now_ && slot) {
        const uint64_t delayed = uint64_t{target} + (FinalLevel(LevelOf(state)) == kLow ? slot->extraFall : slot->extraRise);
        target = static_cast<uint32_t>(std::min<uint64_t>(delayed, 0xFFFFFFFFu));
    }
    Node& node = nodes_[o];
    // The old states are copied before anything below changes them. Kind 0 marks a queued event, 1
    // an event taken from the queue and 2 a change applied at once.
    TraceRecord record{target, o, d, 0, node.current, node.projected, node.previous, devices_[d].curLow,
                       devices_[d].curHigh};
    if (target <= now_ && phase_ == 2) {
        if (int r = ApplyDriverChange(o, low, high, d, state, target)) return r;
        if (schedulingEnabled_) {
            record.kind = 2;
            try {
                trace_.push_back(record);
            } catch (const std::bad_alloc&) {
                return kDigitalNoMemory;
            }
            node.projected = state;
            if (slot) slot->projected = state;
        }
        return 0;
    }
    // A state equal to the projection adds nothing new and is not queued.
    if (schedulingEnabled_ && state != node.projected && events_) {
        if (target < events_->StartTick || target > kTickLimit) return 0;  // beyond the run: lost
        // Logging comes before queuing, so running out of memory here cannot leave an event that a
        // rollback does not know of.
        try {
            trace_.push_back(record);
        } catch (const std::bad_alloc&) {
            return kDigitalNoMemory;
        }
        if (int r = events_->Add(target, low, high, kBreakDigital, o, d, state)) return r;
        node.projected = state;
        if (slot) {
            slot->projected = state;
            slot->pending = target;
        }
    }
    return 0;
}

int Kernel::EvaluateFanout(uint32_t t) {
    // The position is a member because AddChangedNodeOnce needs it, and the size is read again
    // each time because evaluations may append nodes. Entries of 0 have been blanked and are
    // skipped.
    for (position_ = 0; position_ < static_cast<int>(changed_.size()); ++position_) {
        const int n = changed_[position_];
        if (n <= 0) continue;
        if (int r = NodeChangedForAnalog(n)) return r;
        // Evaluations may grow the fan-out walk's list, never the fan-out.
        const std::vector<int>& fanout = nodes_[n].fanout;
        for (size_t k = 0; k < fanout.size(); ++k)
            if (int r = EvaluateDevice(n, fanout[k], t)) return r;
    }
    return 0;
}

// Position -1 makes AddChangedNodeOnce search its list from the start. Devices are reached through
// the nodes they read, so one with three input nodes is evaluated three times a pass.
int Kernel::EvaluateAllDigital() {
    position_ = -1;
    for (int n = 1; n <= NodeCount(); ++n) {
        if (int r = NodeChangedForAnalog(n)) return r;
        for (int d : nodes_[n].fanout)
            if (int r = EvaluateDevice(n, d, 0)) return r;
    }
    return 0;
}

int Kernel::SettleDigital() {
    now_ = 0;
    int passes = 0;
    do {
        settled_ = true;
        if (int r = EvaluateAllDigital()) return r;
        // The limit is tested before the settled flag, so the circuit has to settle in fewer than
        // itl1 passes.
        if (++passes >= options_.itl1) return kDigitalNotSettled;
    } while (!settled_);
    // Equal previous, projected and current states make the run start with no edge and no change
    // under way.
    for (int n = 1; n <= NodeCount(); ++n) nodes_[n].previous = nodes_[n].projected = nodes_[n].current;
    return 0;
}

// Works in two stages. Trial passes let zero-delay changes spread until the nodes settle, without
// queuing; one final pass then queues the delayed events and does the timing checks with settled
// levels.
int Kernel::ProcessDigitalEvents(uint32_t t) {
    now_ = t;
    changed_.clear();
    position_ = 0;
    auto& all = events_->All();
    // Applies the due events but leaves them queued for the second stage. Stopping at the first
    // other time relies on a queue in time order with nothing earlier left in it.
    for (auto& e : all) {
        if (e.time != t) break;
        if (e.kind != kBreakDigital || e.node <= 0) continue;
        State s = static_cast<State>(e.newState);
        if (int r = ApplyDriverChange(e.node, e.levelA, e.levelB, e.pin, s, t)) return r;
    }
    // Entries before k0 come from queued events and are kept for the final pass; later ones come
    // from zero-delay changes.
    const size_t k0 = changed_.size();
    schedulingEnabled_ = false;
    int passes = 0;
    do {
        settled_ = true;
        // A zero-delay loop that keeps switching ends here. Scheduling is turned on again on each
        // way out, or later ticks would queue nothing.
        if (++passes > options_.itl1) {
            schedulingEnabled_ = true;
            return kDigitalNotSettled;
        }
        if (int r = EvaluateFanout(t)) {
            schedulingEnabled_ = true;
            return r;
        }
    } while (!settled_);
    schedulingEnabled_ = true;
    // Trial passes leave `projected` alone, so a node that went from low to high and back to low
    // now matches it. It has not changed in the end, and its readers are spared the final pass.
    for (size_t i = k0; i < changed_.size(); ++i)
        if (changed_[i] > 0 && nodes_[changed_[i]].projected == nodes_[changed_[i]].current) changed_[i] = 0;
    // Records near a digital event share its tick and kind, so every record
    // due now is the digital part's.
    while (!all.empty() && all.front().time == t && all.front().kind == kBreakDigital) {
        // A copy is needed because RemoveFirst takes the record away below.
        const BreakpointEvent e = all.front();
        if (e.node > 0) {
            State s = static_cast<State>(e.newState);
            // The event is applied a second time, as the trial passes may have changed the node
            // since.
            if (int r = ApplyDriverChange(e.node, e.levelA, e.levelB, e.pin, s, t)) return r;
            try {
                trace_.push_back(TraceRecord{t, e.node, e.pin, 1, static_cast<State>(e.newState),
                                             nodes_[e.node].projected, nodes_[e.node].previous, e.levelA, e.levelB});
            } catch (const std::bad_alloc&) {
                return kDigitalNoMemory;
            }
        }
        events_->RemoveFirst();
    }
    const int r = EvaluateFanout(t);
    // Has to follow the evaluation, because the flip-flops find their edges by comparing current
    // with previous levels.
    CopyChangedToPrevious();
    return r;
}

void Kernel::CopyChangedToPrevious() {
    for (int n : changed_)
        if (n > 0) nodes_[n].previous = nodes_[n].current;
}

void Kernel::ClearChangedNodes() {
    changed_.clear();
    position_ = 0;
}

// Sets the node directly, without regard to its drivers, and lists it so that its readers are
// evaluated by the next EvaluateFanout.
int Kernel::ForceNode(int node, State state) {
    if (node <= 0 || node > NodeCount()) return 0;
    nodes_[node].current = nodes_[node].projected = state;
    AddChangedNodeOnce(node);
    return 0;
}

uint32_t Kernel::FirstPendingTick(int node, int device) const {
    for (const auto& e : events_->All())
        if (e.kind == kBreakDigital && e.node == node && e.pin == device) return e.time;
    return 0;
}

// Goes through both logs from newest to oldest, so a node changed several times ends with its
// earliest saved state.
void Kernel::RollBackDigital() {
    for (auto it = trace_.rbegin(); it != trace_.rend(); ++it) {
        Node& node = nodes_[it->node];
        switch (it->kind) {
        case 0: {
            node.current = it->state;
            node.projected = it->projected;
            node.previous = it->previous;
            auto& all = events_->All();
            for (auto e = all.begin(); e != all.end(); ++e) {
                // Undoes a queued event by erasing the one record with its tick and node, after
                // restoring the node's states.
                if (e->kind == kBreakDigital && e->time == it->tick && e->node == it->node) {
                    events_->Erase(e);
                    break;
                }
            }
            break;
        }
        case 1:
            // Undoes a removal by putting the event back with its strengths and state.
            events_->Add(it->tick, it->low, it->high, kBreakDigital, it->node, it->device, it->state);
            node.projected = it->projected;
            node.previous = it->previous;
            break;
        default:
            node.current = it->state;
            node.projected = it->projected;
            break;
        }
        // Comes after the queue has been put right, since the pending tick is looked up there.
        // With no event left it is 0, which counts as nothing pending.
        if (Slot* slot = SlotOf(it->device, it->node)) slot->pending = FirstPendingTick(it->node, it->device);
    }
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        nodes_[it->node].current = it->oldState;
        nodes_[it->node].projected = it->oldProjected;
        if (Slot* slot = SlotOf(it->device, it->node)) slot->pending = FirstPendingTick(it->node, it->device);
    }
}

// Passes acceptance on to the devices that keep a record of their own.
void Kernel::AcceptRecords() {
    for (int d = 1; d <= DeviceCount(); ++d)
        if (PrimitiveRecord* record = devices_[d].record.get()) record->Accept();
}

// After this the earlier changes are final, as RollBackDigital has nothing left to undo them with.
void Kernel::ClearDigitalLogs() {
    changes_.clear();
    trace_.clear();
}

// With `set` false just the constants are restored and the change list emptied. With `set` true it
// overwrites the flip-flop outputs too, so InitializeFlipFlops must run afterwards if its states
// are to last.
void Kernel::InitializeDigitalStates(bool set) {
    if (set) {
        for (int d = 1; d <= DeviceCount(); ++d) {
            const Device& dev = devices_[d];
            if (PrimitiveRecord* record = dev.record.get()) record->Reset();
            const State s = dev.family ? dev.family->InitialState(*this, d) : kStrongUnknown;
            for (size_t i = 0; i < dev.outputs.size(); ++i) {
                Slot& slot = slots_[dev.slotBase + i];
                slot.driven = slot.projected = s;
                slot.pending = startTick_;
                const int o = dev.outputs[i];
                if (o > 0) nodes_[o].current = nodes_[o].previous = nodes_[o].projected = s;
            }
        }
    }
    // Constants come after the devices so that they win on a node that a device also drives.
    for (const auto& [node, state] : constants_) nodes_[node].current = nodes_[node].previous = nodes_[node].projected = state;
    ClearChangedNodes();
}

// The pair is stored as well as applied, so InitializeDigitalStates can put the constant back at a
// new start.
void Kernel::SetConstantNode(int node, State state) {
    if (node <= 0 || node > NodeCount()) return;
    constants_.emplace_back(node, state);
    nodes_[node].current = nodes_[node].previous = nodes_[node].projected = state;
}

void Kernel::InitializeFlipFlops(bool set) {
    for (int d = 1; d <= DeviceCount(); ++d) {
        Device& dev = devices_[d];
        if (dev.modelType != kModelUeff && dev.modelType != kModelUgff) continue;
        // The recorded edge times start afresh, but outputChanged is carried over.
        const bool outputChanged = dev.times.outputChanged;
        dev.times = FlipFlopTimes{};
        dev.times.outputChanged = outputChanged;
        dev.cachedQb = kLow;
        dev.cachedStatus = 1;
        if (!set || dev.outputs.size() < 2) continue;
        // initState 0 gives Q low and Qb high, 1 the reverse; other values start at unknown.
        const int v = options_.initState == 0 ? kLow : options_.initState == 1 ? kHigh : kUnknown;
        const State q = MakeState(v, v == kLow ? dev.curLow : dev.curHigh);
        const int vb = InvertLevel(v);
        const State qb = MakeState(vb, vb == kLow ? dev.curLow : dev.curHigh);
        for (size_t i = 0; i < 2; ++i) {
            const int o = dev.outputs[i];
            const State s = i == 0 ? q : qb;
            Slot& slot = slots_[dev.slotBase + i];
            slot.driven = slot.projected = s;
            if (o > 0) nodes_[o].current = nodes_[o].previous = nodes_[o].projected = s;
        }
    }
}

// Copies the changes due at time zero into the nodes and slots before the run begins. The events
// themselves stay in the queue.
void Kernel::ApplyTimeZeroEvents() {
    if (!events_) return;
    for (const auto& e : events_->All()) {
        if (e.time > 0) break;
        if (e.kind != kBreakDigital || e.node <= 0) continue;
        // Setting the six strength bits gives the state full strength, whatever the event carried.
        const State s = static_cast<State>(e.newState | 0x1F8);
        nodes_[e.node].current = nodes_[e.node].previous = nodes_[e.node].projected = s;
        if (Slot* slot = SlotOf(e.pin, e.node)) slot->driven = slot->projected = s;
    }
}

}  // namespace digital
