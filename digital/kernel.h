// The digital event kernel of one simulation run: node and output states,
// node resolution by drive strength, evaluation of the devices that read a
// changed node, delayed output changes queued on the run's breakpoint list,
// zero-delay settling, and the undo of every change since the last accepted
// analog time point. Every table belongs to the kernel object, so two
// circuits simulate side by side.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "digital/levels.h"
#include "digital/timing.h"

class BreakpointList;

namespace digital {

class Kernel;

// Component types of the digital primitives (the component type table's rows).
enum PrimitiveType : int {
    kTypeDigitalInput = 54,  // N
    kTypeDigitalOutput = 55,  // O
    kTypeAdc = 56,
    kTypeDac = 57,
    kTypeBuf = 58,
    kTypeInv = 59,
    kTypeAnd = 60,
    kTypeNand = 61,
    kTypeOr = 62,
    kTypeNor = 63,
    kTypeXor = 64,
    kTypeNxor = 65,
    kTypeAo = 74,
    kTypeOa = 75,
    kTypeAoi = 76,
    kTypeOai = 77,
    kTypeBuf3 = 78,
    kTypeInv3 = 79,
    kTypeAnd3 = 80,
    kTypeNand3 = 81,
    kTypeOr3 = 82,
    kTypeNor3 = 83,
    kTypeXor3 = 84,
    kTypeNxor3 = 85,
    kTypeJkff = 94,
    kTypeDff = 95,
    kTypeSrff = 96,
    kTypeDltch = 97,
    kTypePullup = 98,
    kTypePulldn = 99,
    kTypeDlyline = 100,
    kTypeLogicExpression = 120,
    kTypePinDelayPrimitive = 121,
};

// Timing model types (the model type table's rows); -1 for none.
enum ModelType : int {
    kModelNone = -1,
    kModelDoutput = 18,
    kModelDinput = 19,
    kModelUadc = 20,
    kModelUdac = 21,
    kModelUgate = 22,
    kModelUtgate = 23,
    kModelUeff = 24,
    kModelUgff = 25,
    kModelUdly = 26,
    kModelUpld = 27,
};

// Result codes of the kernel.
constexpr int kDigitalNoMemory = 15002;
constexpr int kDigitalNotSettled = 14190;  // settling passes ran out

// How one family of primitives evaluates and schedules an output. Families
// are stateless; what a device remembers lives in its Device record.
class PrimitiveFamily {
public:
    virtual ~PrimitiveFamily() = default;
    virtual const char* Name() const = 0;
    virtual int ModelType() const = 0;
    // The new state of output `index` (0 first). `status` comes in as 1; -1
    // means nothing to schedule. `low` and `high` come in as the device's
    // current strengths and leave as those the state carries.
    virtual State Evaluate(Kernel& kernel, int device, int index, int changedNode, uint32_t now, int& status,
                           uint8_t& low, uint8_t& high) const = 0;
    // Queues the change of one output; the device error cell takes failures.
    virtual void Schedule(Kernel& kernel, int device, int outputNode, State state, int status, uint32_t now,
                          uint8_t low, uint8_t high) const = 0;
    // The output state before the first evaluation.
    virtual State InitialState(const Kernel& kernel, int device) const;
};

// The family of a component type, or null when none is registered.
const PrimitiveFamily* FindPrimitiveFamily(int componentType);

// What an analog/digital interface hears of the digital side: a change of a
// node flagged as feeding the analog side (D/A interfaces and converters).
class AnalogInterfacePort {
public:
    virtual ~AnalogInterfacePort() = default;
    virtual int DigitalNodeChanged(Kernel& kernel, int node) = 0;
};

// Timing checks of storage primitives (set-up, hold, widths); measured from
// a recorded tick to now. Installed per kernel; none by default.
class TimingCheckPort {
public:
    virtual ~TimingCheckPort() = default;
    // True when the check found a violation (it reports it itself).
    virtual bool Check(Kernel& kernel, int device, int parameter, uint32_t since, uint32_t now,
                       const char* pin) = 0;
    // For the clause checks of CONSTRAINT devices: whether a further warning
    // may be written, the writing of one warning block (counted), and the
    // run's tick length.
    virtual bool WarningAllowed(const Kernel&) const { return false; }
    virtual void WriteWarning(const std::string&) {}
    virtual double TickSeconds() const { return 1e-9; }
};

// The run-time record of a primitive that keeps more than the kernel does
// (CONSTRAINT devices). It is copied with its device, so that every run has
// its own, and reset whenever the run's states are initialised.
class PrimitiveRecord {
public:
    virtual ~PrimitiveRecord() = default;
    virtual std::unique_ptr<PrimitiveRecord> Clone() const = 0;
    virtual void Reset() = 0;
    // An analog time point was accepted: what the record measures from moves on.
    virtual void Accept() {}
    // The times of the record in ticks of a run.
    virtual void SetUpTiming(double /*tick*/, const DigitalOptions& /*options*/) {}
};

class PrimitiveRecordHolder {
public:
    PrimitiveRecordHolder() = default;
    explicit PrimitiveRecordHolder(std::unique_ptr<PrimitiveRecord> record) : record_(std::move(record)) {}
    PrimitiveRecordHolder(const PrimitiveRecordHolder& other) : record_(other.record_ ? other.record_->Clone() : nullptr) {}
    PrimitiveRecordHolder& operator=(const PrimitiveRecordHolder& other) {
        if (this != &other) record_ = other.record_ ? other.record_->Clone() : nullptr;
        return *this;
    }
    PrimitiveRecordHolder(PrimitiveRecordHolder&&) = default;
    PrimitiveRecordHolder& operator=(PrimitiveRecordHolder&&) = default;
    PrimitiveRecord* get() const { return record_.get(); }

private:
    std::unique_ptr<PrimitiveRecord> record_;
};

// The times a flip-flop or latch records for its checks.
struct FlipFlopTimes {
    uint32_t presetActive = 0, presetRelease = 0, clearActive = 0, clearRelease = 0;
    uint32_t clockFall = 0, clockRise = 0, dataChange = 0, secondDataChange = 0;
    bool outputChanged = false;
};

struct Device {
    int componentType = 0;
    int modelType = kModelNone;
    const PrimitiveFamily* family = nullptr;
    std::string name;
    std::vector<int> inputs;   // node numbers in pin order (0 unconnected)
    std::vector<uint8_t> invertedInputs;  // programmable arrays: 1 where an input is read inverted
    std::vector<int> outputs;  // output 1 (index 0) first
    int groupSize = 0, groupCount = 0;  // AND-OR gates
    int delaySelection = 2;             // 1 min, 2 typ, 3 max, 4 worst case
    std::vector<double> timingSeconds;  // the timing model's values (negative: not given)
    std::vector<int32_t> timing;        // the same in ticks
    double drvh = 50, drvl = 50, inld = 0, outld = 0;  // I/O model
    // A gate that drives a D/A interface the compile made: its I/O level
    // (0: none) and the I/O model's switching times of that level, which the
    // interface's own switching takes out of the gate's delays.
    int interfaceLevel = 0;
    double switchLowHigh = 0, switchHighLow = 0;
    uint8_t defLow = 0, defHigh = 0, curLow = 0, curHigh = 0;
    int slotBase = 0;  // the slot of output index 0
    FlipFlopTimes times;
    int cachedQb = 0, cachedStatus = 1;  // flip-flops: QB and status of the last output-1 evaluation
    bool convertRequested = false;       // A/D converters: a rising convert input since the last conversion
    PrimitiveRecordHolder record;        // CONSTRAINT devices: their clauses and what the checks track
};

// A node change applied since the last accepted time point.
struct ChangeRecord {
    int node = 0, device = 0;
    State newState = 0, oldState = 0, oldProjected = 0;
    uint32_t tick = 0;
};

class Kernel {
public:
    explicit Kernel(int nodeCount, DigitalOptions options = {});

    // Building: devices are numbered from 1 in the order they are added.
    int AddDevice(Device device);
    // Lays out output slots, driver and fan-out lists; every node becomes X
    // at strength 63. Call once after the last AddDevice.
    void Finish();

    int NodeCount() const { return static_cast<int>(nodes_.size()) - 1; }
    int DeviceCount() const { return static_cast<int>(devices_.size()) - 1; }
    Device& device(int d) { return devices_[d]; }
    const Device& device(int d) const { return devices_[d]; }
    const DigitalOptions& options() const { return options_; }
    DigitalOptions& options() { return options_; }

    State Current(int node) const { return nodes_[node].current; }
    State Projected(int node) const { return nodes_[node].projected; }
    State Previous(int node) const { return nodes_[node].previous; }
    int CurrentLevel(int node) const { return node > 0 ? LevelOf(nodes_[node].current) : kUnknown; }
    int PreviousLevel(int node) const { return node > 0 ? LevelOf(nodes_[node].previous) : kUnknown; }
    void SetAnalogInterface(int node, bool on) { nodes_[node].analog = on; }
    // The devices that read a node, in the order they were added.
    const std::vector<int>& Fanout(int node) const { return nodes_[node].fanout; }

    // The run's event list, time and phase.
    void AttachEvents(BreakpointList* events) { events_ = events; }
    BreakpointList* Events() const { return events_; }
    void SetDcMode(bool dc) { dcMode_ = dc; }
    bool DcMode() const { return dcMode_; }
    void SetPhase(int phase) { phase_ = phase; }  // 1 operating point, 2 time loop
    void SetStartTick(uint32_t tick) { startTick_ = tick; }
    uint32_t Now() const { return now_; }
    bool SchedulingEnabled() const { return schedulingEnabled_; }
    bool TimePointAccepted() const { return accepted_; }
    void SetTimePointAccepted(bool accepted) { accepted_ = accepted; }
    // Every device record's Accept, at an accepted analog time point.
    void AcceptRecords();
    void SetAnalogPort(AnalogInterfacePort* port) { analog_ = port; }
    void SetTimingChecks(TimingCheckPort* checks) { checks_ = checks; }
    TimingCheckPort* TimingChecks() const { return checks_; }

    // Drive strengths from the devices' I/O resistances and the options.
    void ComputeDriveStrengths();
    // Timing tables in ticks and the load delays, for a run with this tick.
    void SetUpTiming(double tickSeconds);

    void InitializeDigitalStates(bool set);
    // Flip-flop and latch outputs from DIGINITSTATE (Q '0', '1' or X, QB
    // its complement) and their recorded times cleared.
    void InitializeFlipFlops(bool set);
    // A node held at one state ($D_HI, $D_LO, $D_X): current, previous and
    // projected, set again by every InitializeDigitalStates.
    void SetConstantNode(int node, State state);
    void ApplyTimeZeroEvents();
    int SettleDigital();
    int ProcessDigitalEvents(uint32_t tick);
    int EvaluateFanout(uint32_t tick);
    int EvaluateAllDigital();
    void RollBackDigital();
    void ClearDigitalLogs();
    bool HasLogs() const { return !changes_.empty() || !trace_.empty(); }
    const std::vector<ChangeRecord>& Changes() const { return changes_; }
    // Sets a node's current and projected state from the analog side and
    // lists it as changed.
    int ForceNode(int node, State state);
    void ClearChangedNodes();
    void CopyChangedToPrevious();
    uint64_t EventsApplied() const { return applied_; }

    // For families.
    int ScheduleDigitalEvent(uint32_t target, uint8_t low, uint8_t high, int node, int device, State state);
    State CheckTransitionConflict(State state, int node) const;
    State OutputDrivenState(int device, int node) const;
    void ClearPendingOutputEvents(int node, int device);
    void SetDeviceError(int code) { if (!error_) error_ = code; }
    int EvaluatingOutput() const { return evalOutput_; }

private:
    struct Node {
        State current = kStrongUnknown, projected = kStrongUnknown, previous = kStrongUnknown;
        bool analog = false;
        std::vector<std::pair<int, int>> drivers;  // device, output index
        std::vector<int> fanout;                    // devices
    };
    struct Slot {
        State driven = kStrongUnknown, projected = kStrongUnknown;
        uint32_t pending = 0;
        uint32_t extraFall = 0, extraRise = 0;
    };
    struct TraceRecord {
        uint32_t tick = 0;
        int node = 0, device = 0, kind = 0;
        State state = 0, projected = 0, previous = 0;
        uint8_t low = 0, high = 0;
    };

    Slot* SlotOf(int device, int node);
    int EvaluateDevice(int changedNode, int device, uint32_t tick);
    int ApplyDriverChange(int node, uint8_t low, uint8_t high, int device, State& state, uint32_t tick);
    int DriverStrength(State driven, int device) const;
    int NodeChangedForAnalog(int node);
    void AddChangedNodeOnce(int node);
    void RecordDigitalChange(int node, int device, uint32_t tick, State state);
    void InertialCancel(int node, int device, State& state, bool several);
    void CancelPendingEvents(int node, int device);
    void CancelPendingPulse(int node, int device);
    uint32_t FirstPendingTick(int node, int device) const;

    DigitalOptions options_;
    std::vector<Node> nodes_;
    std::vector<Device> devices_;
    std::vector<Slot> slots_;
    std::vector<int> changed_;
    int position_ = 0;
    std::vector<std::pair<int, State>> constants_;
    std::vector<ChangeRecord> changes_;
    std::vector<TraceRecord> trace_;
    BreakpointList* events_ = nullptr;
    AnalogInterfacePort* analog_ = nullptr;
    TimingCheckPort* checks_ = nullptr;
    uint32_t now_ = 0, startTick_ = 0;
    int phase_ = 1;
    bool dcMode_ = true;
    bool schedulingEnabled_ = true;
    bool settled_ = true;
    bool accepted_ = false;
    int evalOutput_ = 0;
    int error_ = 0;
    uint64_t applied_ = 0;
};

}  // namespace digital
