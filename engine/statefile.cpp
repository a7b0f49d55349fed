/*
 * Saves the resumable part of a simulator state to a binary file and loads it back, so that a
 * later run can continue from where an earlier one ended. Saving turns the state into a byte image
 * in memory and then replaces the file with it; loading checks the head, sizes a buffer, and hands
 * the whole image to the routine that updates the state. One size calculation serves both
 * directions: the writer stores its result, and the reader repeats it with the present circuit's
 * counts and refuses a file that differs. The state must therefore already be bound to its circuit
 * before a load. Writer, reader and size calculation must change together, field by field.
 */
#include "engine/statefile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "compiler/compiled.h"
#include "compiler/passives.h"
#include "core/filestream.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "engine/state.h"
#include "engine/transient.h"

namespace {

// The terminating zero belongs to the tag: four bytes are written and four are compared.
constexpr char kSfTag[] = "TOP";
constexpr size_t kSfHeadBytes = kBinaryHeaderSize + 4;  // header and payload size
constexpr int64_t kSfSpareBytes = 25;
// Four 32-bit integers and two level bytes: 4 * 4 + 2 = 18. A field added to the event record must
// be added here too.
constexpr int64_t kSfEventBytes = 18;
// The writer loops over the whole PreviousSteps array, while the size calculation and the reader
// use this count, so it must equal the array's length.
constexpr int kSfStepCount = 7;

const MessageRow kSfMessageRows[] = {
    {kMsgObsoleteStateFile, "%EObsolete state variables file."},
};

// Little-endian writer over a buffer sized beforehand.
class sf_Writer {
public:
    explicit sf_Writer(std::vector<unsigned char>& out) : out_(out) {}
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // The bit pattern is copied unchanged, so a value comes back exactly, including infinities and
    // NaN; the loader has to test for those where they matter.
    void Double(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    void Byte(unsigned char b) { out_.push_back(b); }
    // A vector shorter than count is padded with zeros, so the bytes written match the computed
    // payload size even when an older solution vector was never filled.
    void Doubles(const std::vector<double>& v, size_t count) {
        for (size_t i = 0; i < count; ++i) Double(i < v.size() ? v[i] : 0.0);
    }

private:
    std::vector<unsigned char>& out_;
};

// Little-endian reader; the caller has checked the size beforehand, the
// bound is kept all the same.
class sf_Reader {
public:
    sf_Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    // Take has already moved the position past the field, hence the - 4 in the index. Bytes 01 02
    // 00 00 give 1 + 2 * 256 = 513. After a failure the result is 0.
    uint32_t U32() {
        uint32_t v = 0;
        if (Take(4))
            for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[at_ - 4 + i]) << (8 * i);
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    double Double() {
        uint64_t bits = 0;
        if (Take(8))
            for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(data_[at_ - 8 + i]) << (8 * i);
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    unsigned char Byte() { return Take(1) ? data_[at_ - 1] : 0; }
    // Values beyond the vector's end are read and dropped, which keeps the position right for the
    // next field.
    void Doubles(std::vector<double>& v, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const double x = Double();
            if (i < v.size()) v[i] = x;
        }
    }
    bool Failed() const { return failed_; }

private:
    // A failure sticks: once a read runs short, all later ones fail as well, so one look at
    // Failed() after the last field covers the whole sequence. at_ never exceeds size_, so the
    // subtraction cannot wrap.
    bool Take(size_t n) {
        if (failed_ || size_ - at_ < n) {
            failed_ = true;
            return false;
        }
        at_ += n;
        return true;
    }
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
    bool failed_ = false;
};

size_t sf_SolutionCount(const SimulatorState& state) { return state.Solution.size(); }
size_t sf_StateSlots(const SimulatorState& state) {
    return static_cast<size_t>(std::max(state.StateCount, 0)) * kStateSlotsPerBlock;
}

// The magnetic cores, in the order of their K parts: six doubles each.
constexpr int64_t kSfCoreDoubles = 6;
// Size, write and load all go through this walk, so they agree on which cores count and in what
// order. Couplings without a model have no core to store and are passed over. The state is const,
// but the cores are reached through its circuit pointer and can be changed by the visitor.
template <class Visit>
void sf_EachCore(const SimulatorState& state, Visit visit) {
    CouplingDeviceKind().ForEach(state.Circuit, [&](InductorCouplingRecord& coupling) {
        if (coupling.model) visit(coupling.core);
    });
}
int64_t sf_CoreCount(const SimulatorState& state) {
    int64_t count = 0;
    sf_EachCore(state, [&](MagneticCoreState&) { ++count; });
    return count;
}

// Must select the same events as the writing loop in BuildStateVariablesImage, because the count
// is stored, and the size computed, before that loop runs. Without a run there are none.
int64_t sf_PendingEvents(const TransientRun* run) {
    if (!run) return 0;
    int64_t count = 0;
    for (const BreakpointEvent& e : run->Breakpoints.All())
        if (e.kind == kBreakDigital) ++count;
    return count;
}

// The version goes into bytes 4 to 7, between the tag and the program name, in the byte order
// sf_CheckHeader reassembles.
void sf_WriteHeader(sf_Writer& w, int32_t version) {
    unsigned char header[kBinaryHeaderSize] = {};
    std::memcpy(header, kSfTag, 3);
    std::memcpy(header + 8, kBinaryProgramName, sizeof kBinaryProgramName);
    for (size_t i = 0; i < 4; ++i) w.Byte(header[i]);
    w.I32(version);
    for (size_t i = 8; i < kBinaryHeaderSize; ++i) w.Byte(header[i]);
}

// The header check of a file image: 0, 5355 or 13659.
int sf_CheckHeader(const unsigned char* image, size_t size) {
    if (size < kBinaryHeaderSize) return kResultNotFormat;
    if (std::memcmp(image, kSfTag, 4) != 0) return kResultNotFormat;
    // One byte longer than the 12 copied, so the string ends even when the file's name field has
    // no zero in it.
    char name[13] = {};
    std::memcpy(name, image + 8, 12);
    if (std::strcmp(name, kBinaryProgramName) != 0) return kResultNotFormat;
    uint32_t version = 0;
    for (int i = 0; i < 4; ++i) version |= static_cast<uint32_t>(image[4 + i]) << (8 * i);
    // Tag and name already matched, so a different version is reported as an obsolete file and not
    // as a foreign format.
    return version == static_cast<uint32_t>(kStateFileVersion) ? 0 : kMsgObsoleteStateFile;
}

// After either direction: every unset entry of the step history holds the
// largest step of it (or the maximum step when all are unset).
void sf_FillStepHistory(SimulatorState& state) {
    double largest = 0.0;
    for (double step : state.Formula.PreviousSteps) largest = std::max(largest, step);
    if (largest == 0.0) largest = state.MaxTimeStep;
    for (double& step : state.Formula.PreviousSteps)
        if (step == 0.0) step = largest;
}

// Shows the message for a code and returns kResultShown, so that callers further up do not show it
// again; a code that already says so passes through.
int sf_Report(int code, const std::string& path) {
    if (code == kResultShown) return code;
    Reporter().Report(Message(code).Args(path).Row("File", path.c_str()));
    return kResultShown;
}

}  // namespace

void RegisterStateFileMessages() {
    RegisterMessages(kSfMessageRows, static_cast<int>(sizeof kSfMessageRows / sizeof kSfMessageRows[0]));
}

std::string StateVariablesFileName(const std::string& circuitPath) {
    const size_t slash = circuitPath.find_last_of("/\\");
    const size_t dot = circuitPath.find_last_of('.');
    // A dot inside a directory name is no extension: "a.b/amp" becomes "a.b/amp.TOP", while
    // "a.b/amp.cir" also becomes "a.b/amp.TOP".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? circuitPath.substr(0, dot) : circuitPath) + ".TOP";
}

// Counts what follows the payload size field. With 5 solution entries, 8 state slots, 1 event and
// no cores: 4 + 120 + 128 + 72 + 4 + 18 + 16 + 0 + 25 = 387. Returns -1 for a count or size that
// cannot be stored.
int64_t StateVariablesPayloadSize(const SimulatorState& state, int64_t events) {
    // The count may come straight from a file, so it is bounded before it is multiplied.
    if (events < 0 || events > (int64_t{1} << 31) / kSfEventBytes) return -1;
    int64_t bytes = 4;                                               // E
    bytes += 3 * static_cast<int64_t>(sf_SolutionCount(state)) * 8;  // the solution vectors
    bytes += 2 * static_cast<int64_t>(sf_StateSlots(state)) * 8;     // charges and derivatives
    bytes += (2 + kSfStepCount) * 8;                                 // step, reserved, history
    bytes += 4 + events * kSfEventBytes;                             // the pending events
    bytes += 2 * 8;                                                  // Tick and TMAX of the writer
    bytes += sf_CoreCount(state) * kSfCoreDoubles * 8;               // the cores' accepted states
    bytes += kSfSpareBytes;
    // The size is stored as a signed 32-bit integer.
    return bytes > INT32_MAX ? -1 : bytes;
}

int BuildStateVariablesImage(const SimulatorState& state, const TransientRun* run, std::vector<unsigned char>& image) {
    const int64_t events = sf_PendingEvents(run);
    const int64_t payload = StateVariablesPayloadSize(state, events);
    if (payload < 0) return kResultNoMemory;
    try {
        image.clear();
        // The full size is reserved here, so the appends below need no further allocation and only
        // this place has to handle running out of memory.
        image.reserve(kSfHeadBytes + static_cast<size_t>(payload));
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    sf_Writer w(image);
    sf_WriteHeader(w, kStateFileVersion);
    w.I32(static_cast<int32_t>(payload));
    // The event count leads the payload because the reader needs it to compute the expected size
    // before reading anything else; it is repeated ahead of the events as a cross-check.
    w.I32(static_cast<int32_t>(events));
    const size_t n = sf_SolutionCount(state);
    w.Doubles(state.Solution, n);
    w.Doubles(state.LastSolution, n);
    w.Doubles(state.OlderSolution, n);
    const size_t slots = sf_StateSlots(state);
    w.Doubles(state.StateValues, slots);
    w.Doubles(state.StateDerivatives, slots);
    w.Double(state.Formula.TimeStep);
    w.Double(0.0);
    for (double step : state.Formula.PreviousSteps) w.Double(step);
    const double tick = state.Tick;
    const double tmax = run ? run->Tmax : state.Tmax;
    w.I32(static_cast<int32_t>(events));
    if (run) {
        for (const BreakpointEvent& e : run->Breakpoints.All()) {
            if (e.kind != kBreakDigital) continue;
            // Stored relative to the end of the writing run, where the next run starts.
            const double relative = tick > 0.0 ? std::ceil((e.time * tick - tmax) / tick) : 0.0;
            // With a tick of 0.25 s, an event at tick 10 and TMAX 2.1 s: (2.5 - 2.1) / 0.25 = 1.6,
            // stored as 2. The clamp keeps the conversion to 32 bits in range. Events before the
            // end come out negative and are skipped on loading.
            w.I32(static_cast<int32_t>(std::clamp(relative, -2147483648.0, 2147483647.0)));
            w.I32(e.node);
            w.I32(e.pin);
            w.I32(e.newState);
            w.Byte(e.levelA);
            w.Byte(e.levelB);
        }
    }
    w.Double(tick);
    w.Double(tmax);
    sf_EachCore(state, [&](const MagneticCoreState& core) {
        for (double v : {core.anhysteretic, core.acceptedAppliedField, core.acceptedField, core.acceptedMagnetization,
                         core.acceptedSlope, core.acceptedChordSlope})
            w.Double(v);
    });
    // The loader never reads these bytes, but the size check counts them, so they must be present.
    for (int64_t i = 0; i < kSfSpareBytes; ++i) w.Byte(0);
    return kOk;
}

// Expects the image from its first header byte. Bytes beyond the payload are ignored.
int ApplyStateVariablesImage(SimulatorState& state, TransientRun* run, const unsigned char* image, size_t size) {
    if (int rc = sf_CheckHeader(image, size)) return rc;
    if (size < kSfHeadBytes + 4) return kMsgObsoleteStateFile;
    sf_Reader r(image + kBinaryHeaderSize, size - kBinaryHeaderSize);
    const int64_t stored = r.I32();
    const int64_t events = r.I32();
    const int64_t payload = StateVariablesPayloadSize(state, events);
    // The stored size must match the one computed from the present circuit's vectors, slots and
    // cores, so a file from a circuit with a different total is refused before any copy is made.
    if (payload < 0 || stored != payload || size - kSfHeadBytes < static_cast<uint64_t>(payload))
        return kMsgObsoleteStateFile;

    // Everything is taken into copies first, so a fault found late leaves the state as it was.
    const size_t n = sf_SolutionCount(state);
    const size_t slots = sf_StateSlots(state);
    std::vector<double> solution(n), last(n), older(n), values(slots), derivatives(slots);
    r.Doubles(solution, n);
    r.Doubles(last, n);
    r.Doubles(older, n);
    r.Doubles(values, slots);
    r.Doubles(derivatives, slots);
    const double timeStep = r.Double();
    (void)r.Double();  // reserved
    double steps[kSfStepCount];
    for (double& step : steps) step = r.Double();
    if (r.I32() != events) return kMsgObsoleteStateFile;
    std::vector<BreakpointEvent> pending;
    std::vector<int32_t> relative;
    pending.reserve(static_cast<size_t>(events));
    relative.reserve(static_cast<size_t>(events));
    for (int64_t i = 0; i < events; ++i) {
        BreakpointEvent e;
        e.kind = kBreakDigital;
        relative.push_back(r.I32());
        e.node = r.I32();
        e.pin = r.I32();
        e.newState = r.I32();
        e.levelA = r.Byte();
        e.levelB = r.Byte();
        pending.push_back(e);
    }
    const double storedTick = r.Double();
    (void)r.Double();  // TMAX of the writer
    std::vector<double> cores(static_cast<size_t>(sf_CoreCount(state) * kSfCoreDoubles));
    r.Doubles(cores, cores.size());
    if (r.Failed()) return kMsgObsoleteStateFile;

    state.Solution = std::move(solution);
    state.LastSolution = std::move(last);
    state.OlderSolution = std::move(older);
    // The previous iterate is not in the file; it starts equal to the loaded solution.
    if (!state.PreviousSolution.empty()) state.PreviousSolution = state.Solution;
    if (slots) {
        // AttachCircuit sizes both vectors from the same StateCount product that gives slots, so
        // the copies fit.
        std::copy(values.begin(), values.end(), state.StateValues.begin());
        std::copy(derivatives.begin(), derivatives.end(), state.StateDerivatives.begin());
    }
    if (std::isfinite(timeStep)) state.Formula.TimeStep = timeStep;
    // A non-finite step becomes 0, which marks it unset, and sf_FillStepHistory then replaces it.
    for (int i = 0; i < kSfStepCount; ++i) state.Formula.PreviousSteps[i] = std::isfinite(steps[i]) ? steps[i] : 0.0;
    sf_FillStepHistory(state);
    // A core continues from the state it was accepted in, present and accepted alike.
    size_t at = 0;
    sf_EachCore(state, [&](MagneticCoreState& core) {
        const double* v = &cores[at];
        at += kSfCoreDoubles;
        core.anhysteretic = core.acceptedAnhysteretic = v[0];
        core.appliedField = core.acceptedAppliedField = v[1];
        core.field = core.acceptedField = v[2];
        core.magnetization = core.acceptedMagnetization = core.lastMagnetization = v[3];
        core.slope = core.acceptedSlope = v[4];
        core.chordSlope = core.acceptedChordSlope = v[5];
    });

    // Both ticks are divisors or factors in the conversion below; without a run there is no
    // breakpoint list to fill.
    if (run && state.Tick > 0.0 && std::isfinite(storedTick) && storedTick > 0.0) {
        BreakpointList& list = run->Breakpoints;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (relative[i] < 0) continue;  // passed before the writing run ended
            const double seconds = relative[i] * storedTick;
            // Relative ticks of the writing run are turned into seconds and then into this run's
            // ticks. Relative 2 at a stored tick of 0.25 s is 0.5 s; with a present tick of 0.125
            // s and StartTick 10 the event lands on tick 14.
            const double ticks = std::floor(seconds / state.Tick) + list.StartTick;
            // Written as a negation so that a NaN is dropped along with ticks past the limit.
            if (!(ticks <= kTickLimit)) continue;
            const BreakpointEvent& e = pending[i];
            if (int rc = list.Add(ClampToUnsigned(ticks), e.levelA, e.levelB, kBreakDigital, e.node, e.pin, e.newState))
                return rc;
        }
    }
    return kOk;
}

// Failures are shown here and come back as kResultShown, except a failed image build and running
// out of memory, whose codes are returned without a message.
int SaveStateVariables(SimulatorState& state, TransientRun* run, bool write, const std::string& path) {
    BinaryFile file;
    if (write) {
        std::vector<unsigned char> image;
        if (int rc = BuildStateVariablesImage(state, run, image)) return rc;
        // The previous state stays readable until the new one is complete.
        if (ReplaceFileContents(path.c_str(), std::string_view(reinterpret_cast<const char*>(image.data()),
                                                               image.size())) != 0)
            return sf_Report(kResultWriteError, path);
        // Done after the image is built, so the file keeps unset steps as zeros; the loader fills
        // them for itself.
        sf_FillStepHistory(state);
        return kOk;
    }

    if (int rc = file.OpenRead(path.c_str())) return sf_Report(rc, path);
    // The head is checked, and the size the present circuit needs compared with
    // the file's own, before a buffer is sized.
    std::vector<unsigned char> image(kSfHeadBytes + 4);
    file.Read(image.data(), image.size());
    const long length = GetStreamLength(file.stream);
    int rc = file.error ? kResultNotFormat : sf_CheckHeader(image.data(), image.size());
    int64_t payload = -1;
    if (!rc) {
        // Eight bytes: the payload size, then the event count.
        sf_Reader r(image.data() + kBinaryHeaderSize, 8);
        const int64_t stored = r.I32();
        payload = StateVariablesPayloadSize(state, r.I32());
        if (payload < 0 || stored != payload || length < 0 ||
            static_cast<int64_t>(length) < static_cast<int64_t>(kSfHeadBytes) + payload)
            rc = kMsgObsoleteStateFile;
    }
    if (!rc) {
        try {
            // Growing the buffer keeps the head already read, so the next read fetches only the
            // rest, and the apply step sees one continuous image.
            image.resize(kSfHeadBytes + static_cast<size_t>(payload));
        } catch (const std::bad_alloc&) {
            file.Close();
            return kResultNoMemory;
        }
        file.Read(image.data() + kSfHeadBytes + 4, image.size() - kSfHeadBytes - 4);
        rc = file.error ? kMsgObsoleteStateFile : ApplyStateVariablesImage(state, run, image.data(), image.size());
    }
    file.Close();
    if (rc == kResultNoMemory) return rc;
    return rc ? sf_Report(rc, path) : kOk;
}
