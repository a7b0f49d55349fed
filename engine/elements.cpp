#include "engine/elements.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define EL_WIDE 1
#endif

#include "compiler/compiled.h"
#include "compiler/passives.h"
#include "compiler/sources.h"
#include "compiler/stmtstate.h"
#include "compiler/switches.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/result.h"
#include "engine/integrate.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr int kElOutOfMemory = 15002;
constexpr int kElBadArgument = 101;
constexpr int kElCouplingOutOfRange = 10836;  // "%EK value must be >= -1.0 and <= 1.0."

// Calls visit(record, position) for every live record of a list, position
// counting from 0.
template <class Record, class Visit>
int ElWalk(SimulatorState& state, int list, Visit visit) {
    int32_t position = 0;
    for (PoolItem* item = state.Circuit->devices[list].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        if (int rc = visit(static_cast<Record*>(item), position++)) return rc;
    }
    return 0;
}

// Takes the list's live records into `held` (nothing held when out of memory:
// the loads then follow the links).
void ElHold(SimulatorState& state, int list, HeldRecords& held) {
    held = HeldRecords{};
    const ObjectPool& pool = state.Circuit->devices[list].pool;
    try {
        held.records.reserve(static_cast<size_t>(std::max(pool.count, 0)));
        for (PoolItem* item = pool.first; item; item = item->next)
            if (item->type != kPoolItemDead) held.records.push_back(item);
    } catch (const std::bad_alloc&) {
        held = HeldRecords{};
        return;
    }
    held.circuit = state.Circuit;
    held.first = pool.first;
    held.count = pool.count;
}

// Whether the held records are still the list's: the loads then walk them
// without following links.
bool ElHeldCurrent(const SimulatorState& state, int list, const HeldRecords& held) {
    const ObjectPool& pool = state.Circuit->devices[list].pool;
    return held.circuit == state.Circuit && held.first == pool.first && held.count == pool.count;
}

// How many records on a load starts reading.
constexpr size_t kElAhead = 24;
// Below this many records a list and the elements it stamps stay in the
// cache from one load to the next, and reading ahead only adds work.
constexpr size_t kElReadAheadFrom = 1024;

// The index below which the walk of `n` held records reads ahead.
size_t ElReadAheadEnd(size_t n) { return n >= kElReadAheadFrom ? n - kElAhead : 0; }

// As ElWalk, from the held records while the list is still the one they were
// taken from. `ahead(record)` is asked for a record a few places before its
// visit, to start reading the fields the visit needs.
template <class Record, class Ahead, class Visit>
int ElWalkHeld(SimulatorState& state, int list, const HeldRecords& held, Ahead ahead, Visit visit) {
    if (!ElHeldCurrent(state, list, held)) return ElWalk<Record>(state, list, visit);
    const size_t n = held.records.size();
    for (size_t i = 0; i < n && i < kElAhead; ++i) ahead(static_cast<const Record*>(held.records[i]));
    int32_t position = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i + kElAhead < n) ahead(static_cast<const Record*>(held.records[i + kElAhead]));
        PoolItem* item = held.records[i];
        // A record ended since the reserve is passed over as the links would.
        if (item->type == kPoolItemDead) continue;
        if (int rc = visit(static_cast<Record*>(item), position++)) return rc;
    }
    return 0;
}

int32_t ElCount(SimulatorState& state, int list) {
    int32_t count = 0;
    for (PoolItem* item = state.Circuit->devices[list].pool.first; item; item = item->next)
        if (item->type != kPoolItemDead) ++count;
    return count;
}

bool ElSized(std::vector<double>& previous, std::vector<double>& effective, int32_t count) {
    try {
        previous.assign(static_cast<size_t>(count), 0.0);
        effective.assign(static_cast<size_t>(count), 0.0);
        return true;
    } catch (const std::bad_alloc&) {
        previous.clear();
        effective.clear();
        return false;
    }
}

// `values` as `count` zeros; false when out of memory.
bool ElSized(std::vector<double>& values, size_t count) {
    try {
        values.assign(count, 0.0);
        return true;
    } catch (const std::bad_alloc&) {
        values.clear();
        return false;
    }
}

// The value of a solution entry; an equation the vector does not hold (a
// record numbered for another circuit) reads as 0 rather than out of bounds.
double ElSolution(const SimulatorState& state, int32_t equation) {
    if (equation <= 0 || static_cast<size_t>(equation) >= state.Solution.size()) return 0.0;
    return state.Solution[static_cast<size_t>(equation)];
}

void ElAddRhs(SimulatorState& state, int32_t equation, double value) {
    if (equation <= 0 || static_cast<size_t>(equation) >= state.Rhs.size()) return;
    state.Rhs[static_cast<size_t>(equation)] += value;
}

// An equation-numbered vector as a tight loop reads it: entry 0 (ground) and
// equations the vector does not hold read as 0 and take nothing, as in
// ElSolution and ElAddRhs.
struct ElVectorView {
    ElVectorView(double* v, size_t size) : values(v), equations(size > 0 ? size - 1 : 0) {}
    double* values;
    size_t equations;  // entries past entry 0
    // One unsigned comparison: equations 0 and below wrap beyond any count.
    bool Holds(int32_t equation) const {
        return static_cast<size_t>(static_cast<int64_t>(equation) - 1) < equations;
    }
    double At(int32_t equation) const { return Holds(equation) ? values[equation] : 0.0; }
    void Add(int32_t equation, double value) const {
        if (Holds(equation)) values[equation] += value;
    }
};

// Read for every element of every load: put in place rather than called.
[[gnu::always_inline]] inline double ElVoltage(const SimulatorState& state, int32_t a, int32_t b) {
    return RaiseTinyVoltage(ElSolution(state, a) - ElSolution(state, b));
}

bool ElHasTokens(const DeviceExpression& expression) { return expression.TokenCount() > 0; }

// Evaluates a value expression; 0 or its error.
int ElEvaluate(DeviceExpression& expression, double& value) {
    ComplexNumber result{0.0, 0.0};
    if (int rc = EvaluateExpression(&expression.Compiled(), &result)) return rc;
    value = result.re;
    return 0;
}

bool ElAcRun() { return CurrentRunState().solver.AnalysisKind == kAnalysisAc; }

bool ElWantsOutput(const DeviceRecord* record) { return record->quantityRefs != 0 || record->powerRefs != 0; }

// The value test of elements whose value comes from an expression.
void ElTestValue(SimulatorState& state, const DeviceRecord* record, double value, double& previous, int32_t kind) {
    if (!(std::fabs(value - previous) <=
          state.Options.reltol * MaxDouble(std::fabs(value), std::fabs(previous)) + 1e-20)) {
        ++state.NonConvergedCount;
        RecordFailure(state.Failures, record, kind, value, state.Time);
    }
    previous = value;
}

bool ElModelHasValues(const ModelRecord* model) { return model != nullptr && model->Values != nullptr; }

int ElReserveReady(SimulatorState& state) {
    if (state.Circuit == nullptr || state.Entries() == nullptr || state.Matrix() == nullptr) return kElBadArgument;
    return 0;
}

// The stamps of a load go through the installed matrix's cursor; without an
// installed matrix (a load that only computes values) they are skipped.
bool ElStamping(const SimulatorState& state) { return state.Installed != nullptr && state.Cursor.Active(); }

}  // namespace

// ---- resistors -----------------------------------------------------------------------------------

int ReserveResistors(SimulatorState& state, ElementLoadMemory& memory) {
    if (int rc = ElReserveReady(state)) return rc;
    std::vector<double>().swap(memory.resistorPrevious);
    memory.resistorSums = ResistorSums{};
    if (!ElSized(memory.resistorEffective, static_cast<size_t>(ElCount(state, kListResistors)))) return kElOutOfMemory;
    EntryList& entries = *state.Entries();
    ElHold(state, kListResistors, memory.resistors);
    return ElWalk<ResistorRecord>(state, kListResistors, [&](ResistorRecord* r, int32_t) {
        return ReserveConductance(entries, r->node1, r->node2);
    });
}

namespace {

// Starts reading the four elements a device kElAhead places on will stamp,
// when the list reaches that far.
[[gnu::always_inline]] inline void ElReadElementsAhead(const SimulatorState& state) {
    state.Cursor.ReadAhead(4 * kElAhead, 4);
}

// What one resistor load needs besides the record.
struct ElResistorLoad {
    SimulatorState& state;
    ElementLoadMemory& memory;
    double rmin;
    bool acRun;
    bool stamping;
};

// One resistor, whatever its value comes from.
int ElLoadResistor(const ElResistorLoad& load, ResistorRecord* r, int32_t position) {
    SimulatorState& state = load.state;
    ElementLoadMemory& memory = load.memory;
    const double rmin = load.rmin;
    // A resistor added after the reserve has no place in the matrix.
    if (static_cast<size_t>(position) >= memory.resistorEffective.size()) return kElBadArgument;
    const bool hasExpression = ElHasTokens(r->value);
    if (load.acRun && r->Frequency() && ElHasTokens(*r->Frequency())) {
        double value = r->working;
        if (int rc = ElEvaluate(*r->Frequency(), value)) return rc;
        r->working = ClampToRmin(value, rmin);
    } else if (hasExpression) {
        double value = r->working;
        if (int rc = ElEvaluate(r->value, value)) return rc;
        r->working = ClampToRmin(value, rmin);
    } else {
        r->working = ClampToRmin(r->working, rmin);
    }
    double resistance = r->temperatureFactor * r->working;
    if (ElModelHasValues(r->model)) resistance = ClampToRmin(resistance * r->model->Values[0], rmin);
    // A temperature factor of 0 would put an infinite conductance into the matrix.
    resistance = ClampToRmin(resistance, rmin);
    memory.resistorEffective[static_cast<size_t>(position)] = resistance;
    const double g = 1.0 / resistance;
    if (load.stamping) StampConductance(state.Cursor, g);
    if (hasExpression) {
        if (memory.resistorPrevious.size() != memory.resistorEffective.size() &&
            !ElSized(memory.resistorPrevious, memory.resistorEffective.size()))
            return kElOutOfMemory;
        ElTestValue(state, r, resistance, memory.resistorPrevious[static_cast<size_t>(position)], kFailureResistor);
    }
    if (ElWantsOutput(r)) {
        const double v = ElVoltage(state, r->node1, r->node2);
        const double power = v * v * g;
        PowerOf(*r)[kPowerDissipated] = power;
        state.Power.PowerDissipated += power;
    }
    return 0;
}

// A resistor with a plain value: no expression, model or output. Most are;
// their load is the same arithmetic as ElLoadResistor's without its tests.
bool ElPlainResistor(const ResistorRecord* r, bool acRun) {
    return !ElHasTokens(r->value) && !(acRun && r->Frequency() && ElHasTokens(*r->Frequency())) &&
           !ElModelHasValues(r->model) && !ElWantsOutput(r);
}

// Whether the sums may stand for this load's resistor stamps: the same
// reservation, reached at the same item, with every held resistor alive,
// without output and of the value and temperature factor it had when they
// were taken. (Expressions and models are not added to a record while it is
// held.) The loads before the resistors must have cleared their elements.
bool ElResistorSumsHold(const SimulatorState& state, const ElementLoadMemory& memory, const ElResistorLoad& load) {
    const ResistorSums& sums = memory.resistorSums;
    if (!sums.valid || load.acRun || !state.MatrixBuilt || state.Digital) return false;
    if (load.stamping ? state.Cursor.Position() != sums.first : !state.OmitStamps) return false;
    const EntryList* list = state.Entries();
    if (list == nullptr || list->items.data() != sums.items || list->items.size() != sums.itemCount ||
        std::bit_cast<uint64_t>(load.rmin) != sums.rmin)
        return false;
    const HeldRecords& held = memory.resistors;
    const size_t n = held.records.size();
    if (sums.resistance.size() != n) return false;
    PoolItem* const* records = held.records.data();
    const uint64_t* resistance = sums.resistance.data();
    // The plain load's arithmetic: a working value it would not clamp, and
    // the resistance it would stamp, the one the sums were taken with.
    for (size_t i = 0; i < n; ++i) {
        const auto* r = static_cast<const ResistorRecord*>(records[i]);
        if (r->type == kPoolItemDead || ElWantsOutput(r)) return false;
        const double working = r->working;
        if (std::bit_cast<uint64_t>(ClampToRmin(working, load.rmin)) != std::bit_cast<uint64_t>(working) ||
            std::bit_cast<uint64_t>(ClampToRmin(r->temperatureFactor * working, load.rmin)) != resistance[i])
            return false;
    }
    return true;
}

// The steps between the sums' elements (see ResistorSums::elementSteps).
void ElPutStep(std::vector<uint8_t>& out, uintptr_t step) {
    while (step >= 0x80) {
        out.push_back(static_cast<uint8_t>(step | 0x80));
        step >>= 7;
    }
    out.push_back(static_cast<uint8_t>(step));
}
[[gnu::always_inline]] inline uintptr_t ElReadStep(const uint8_t*& at) {
    uintptr_t step = *at++;
    if (step < 0x80) return step;
    step &= 0x7f;
    for (int shift = 7;; shift += 7) {
        const uintptr_t b = *at++;
        step |= (b & 0x7f) << shift;
        if (b < 0x80) return step;
    }
}

constexpr int kElSumsAfterLoads = 8;

// After a load that stamped every held resistor by the plain path from item
// `first` on: takes the sums when no earlier item lies on their elements.
void ElTakeResistorSums(const SimulatorState& state, ElementLoadMemory& memory, double rmin, size_t first) {
    ResistorSums& sums = memory.resistorSums;
    // Sums that no longer held (a value changed) are taken again only after
    // as many loads as the first ones: a sweep of a resistor's value changes
    // it every few loads.
    const bool outdated = sums.valid;
    sums.valid = false;
    const EntryList* list = state.Entries();
    const SparseMatrix* matrix = state.Matrix();
    if (list == nullptr || matrix == nullptr || state.Digital || !state.MatrixBuilt) return;
    if (sums.refusedItems == list->items.data() && sums.refusedCount == list->items.size() &&
        sums.refusedFirst == first)
        return;
    if (sums.items == list->items.data() && sums.itemCount == list->items.size() && sums.first == first) {
        sums.plainLoads = outdated ? 1 : sums.plainLoads + 1;
    } else {
        sums.items = list->items.data();
        sums.itemCount = list->items.size();
        sums.first = first;
        sums.plainLoads = 1;
    }
    if (sums.plainLoads < kElSumsAfterLoads) return;
    const HeldRecords& held = memory.resistors;
    const size_t n = held.records.size();
    const size_t stamps = 4 * n;
    if (first + stamps > list->items.size() || memory.resistorEffective.size() < n) return;
    // Taking the sums is a large circuit's highest moment of the time loop,
    // and it begins where the pages freed since the ordering are still held:
    // they go back first, and the sorting's own after it, or either would
    // stay with the run to its end.
    constexpr size_t kLargeSums = 100000;
    constexpr size_t kFreedWorthReturning = size_t{16} << 20;
    if (n >= kLargeSums) ReturnFreeHeapPages(kFreedWorthReturning);
    if (stamps > UINT32_MAX) return;
    try {
        // The resistors' stamps off the trash cans, by element (an element's
        // own in stamp order), as places in the list: half the room of the
        // pointers, which were the largest block of a large run's time loop.
        MatrixElement* const* items = list->items.data() + first;
        const auto before = [items](uint32_t a, uint32_t b) {
            return items[a] != items[b] ? std::less<>()(items[a], items[b]) : a < b;
        };
        std::vector<uint32_t> order;
        order.reserve(stamps);
        for (size_t i = 0; i < stamps; ++i)
            if (!matrix->IsTrash(items[i])) order.push_back(static_cast<uint32_t>(i));
        std::sort(order.begin(), order.end(), before);
        const auto holds = [&](const MatrixElement* e) {
            const auto at = std::lower_bound(order.begin(), order.end(), e, [items](uint32_t a, const MatrixElement* x) {
                return std::less<>()(items[a], x);
            });
            return at != order.end() && items[*at] == e;
        };
        for (size_t i = 0; i < first; ++i) {
            if (holds(list->items[i])) {
                sums.refusedItems = list->items.data();
                sums.refusedCount = list->items.size();
                sums.refusedFirst = first;
                return;
            }
        }
        size_t elements = 0;
        for (size_t j = 0; j < order.size(); ++j)
            if (j == 0 || items[order[j]] != items[order[j - 1]]) ++elements;
        // The same additions as the stamps, in the same order, from zero.
        std::vector<double> values(elements, 0.0);
        std::vector<uint8_t> steps;
        steps.reserve(elements + 16);
        uintptr_t address = 0;
        size_t at = 0;
        for (size_t j = 0; j < order.size(); ++j) {
            const uint32_t i = order[j];
            if (j == 0 || items[i] != items[order[j - 1]]) {
                if (j > 0) ++at;
                const auto next = reinterpret_cast<uintptr_t>(items[i]);
                ElPutStep(steps, next - address);
                address = next;
            }
            const double g = 1.0 / memory.resistorEffective[i / 4];
            values[at] += i % 4 < 2 ? -g : g;  // (n1, n2), (n2, n1), (n1, n1), (n2, n2)
        }
        std::vector<uint32_t>().swap(order);
        steps.shrink_to_fit();
        std::vector<uint64_t> resistance(n);
        for (size_t i = 0; i < n; ++i) resistance[i] = std::bit_cast<uint64_t>(memory.resistorEffective[i]);
        sums.elementSteps = std::move(steps);
        sums.sums = std::move(values);
        sums.resistance = std::move(resistance);
    } catch (const std::bad_alloc&) {
        return;
    }
    sums.items = list->items.data();
    sums.itemCount = list->items.size();
    sums.first = first;
    sums.rmin = std::bit_cast<uint64_t>(rmin);
    sums.valid = true;
    if (n >= kLargeSums) ReturnFreeHeapPages(kFreedWorthReturning);
}

}  // namespace

int LoadResistors(SimulatorState& state, ElementLoadMemory& memory) {
    if (state.Circuit == nullptr) return 0;
    const ElResistorLoad load{state, memory, state.Options.rmin, ElAcRun(), ElStamping(state)};
    const HeldRecords& held = memory.resistors;
    if (!ElHeldCurrent(state, kListResistors, held))
        return ElWalk<ResistorRecord>(state, kListResistors, [&](ResistorRecord* r, int32_t position) {
            return ElLoadResistor(load, r, position);
        });
    if (ElResistorSumsHold(state, memory, load)) {
        if (!load.stamping) return 0;
        const ResistorSums& sums = memory.resistorSums;
        const uint8_t* steps = sums.elementSteps.data();
        const double* values = sums.sums.data();
        uintptr_t address = 0;
        for (size_t k = 0, m = sums.sums.size(); k < m; ++k) {
            address += ElReadStep(steps);
            reinterpret_cast<MatrixElement*>(address)->Real = values[k];
        }
        state.Cursor.Skip(4 * held.records.size());
        return 0;
    }
    // From the held records: the plain ones in place, each reading ahead the
    // record kElAhead places on and the elements it will stamp.
    const size_t first = state.Cursor.Position();
    bool allPlain = load.stamping && !load.acRun;
    const double rmin = load.rmin;
    const size_t n = held.records.size();
    PoolItem* const* records = held.records.data();
    double* effective = memory.resistorEffective.data();
    const size_t places = memory.resistorEffective.size();
    const auto ahead = [](const ResistorRecord* r) {
        __builtin_prefetch(r);
        __builtin_prefetch(&r->value);
        __builtin_prefetch(&r->working);
    };
    const size_t readAheadEnd = ElReadAheadEnd(n);
    if (readAheadEnd > 0)
        for (size_t i = 0; i < kElAhead; ++i) ahead(static_cast<const ResistorRecord*>(records[i]));
    int32_t position = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i < readAheadEnd) {
            ahead(static_cast<const ResistorRecord*>(records[i + kElAhead]));
            if (load.stamping) ElReadElementsAhead(state);
        }
        PoolItem* item = records[i];
        // A record ended since the reserve is passed over as the links would.
        if (item->type == kPoolItemDead) continue;
        auto* r = static_cast<ResistorRecord*>(item);
        if (static_cast<size_t>(position) < places && ElPlainResistor(r, load.acRun)) {
            const double working = ClampToRmin(r->working, rmin);
            r->working = working;
            const double resistance = ClampToRmin(r->temperatureFactor * working, rmin);
            effective[position] = resistance;
            if (load.stamping) StampConductance(state.Cursor, 1.0 / resistance);
        } else {
            allPlain = false;
            if (int rc = ElLoadResistor(load, r, position)) return rc;
        }
        ++position;
    }
    if (allPlain && static_cast<size_t>(position) == n && state.Cursor.Position() == first + 4 * n)
        ElTakeResistorSums(state, memory, rmin, first);
    return 0;
}

// ---- switches -------------------------------------------------------------------------------------

namespace {

// Model slots shared by VSWITCH and ISWITCH: RON, ROFF, ON, OFF, T, H.
enum : int { kSwRon = 0, kSwRoff = 1, kSwOn = 2, kSwOff = 3, kSwThreshold = 4, kSwHysteresis = 5 };

// The smooth switch law of S and W: on below/above the on threshold, off
// beyond the off threshold, and between them either the resistance of the
// previous load (a hysteresis switch) or a smooth interpolation in log R.
void ElLoadSmoothSwitch(SimulatorState& state, const DeviceRecord* record, const ModelRecord* model,
                        SmoothSwitchState& sw, int32_t n1, int32_t n2, double control, bool stamping) {
    const double* v = model->Values;
    const bool hysteresis = !IsUnsetValue(v[kSwThreshold]);
    double on = v[kSwOn], off = v[kSwOff];
    if (hysteresis) {
        const double h = IsUnsetValue(v[kSwHysteresis]) ? 0.0 : v[kSwHysteresis];
        on = v[kSwThreshold] + h;
        off = v[kSwThreshold] - h;
    }
    double r;
    if ((on < off && control <= on) || (on > off && control >= on)) {
        sw.state = 2;
        r = v[kSwRon];
    } else if ((on < off && control >= off) || (on > off && control <= off)) {
        sw.state = 3;
        r = v[kSwRoff];
    } else {
        sw.state = 8;
        if (hysteresis) {
            r = sw.resistance;
        } else {
            const double x = control - sw.controlMidpoint;
            const double d = on - off;
            const double m = x * sw.logResistanceRatio;
            const double exponent =
                std::clamp(3.0 * m / (2.0 * d) + sw.logMidResistance - 2.0 * x * x * m / (d * d * d), -350.0, 350.0);
            r = std::exp(exponent);
        }
    }
    if (!(r >= state.Options.rmin)) r = state.Options.rmin;
    const double previous = sw.resistance;
    if (std::fabs(previous - r) >
        state.Options.vntol + state.Options.reltol * MaxDouble(std::fabs(r), std::fabs(previous))) {
        state.NonConvergedCount += 2;
        RecordFailure(state.Failures, record, kFailureSwitch, r, state.Time);
        sw.previousState = sw.state;
    }
    if (sw.state != sw.previousState) {
        ++state.NonConvergedCount;
        RecordFailure(state.Failures, record, kFailureSwitch, r, state.Time);
        sw.previousState = sw.state;
    }
    const double g = 1.0 / r;
    if (stamping) StampConductance(state.Cursor, g);
    sw.resistance = r;
    if (ElWantsOutput(record)) {
        const double vs = ElVoltage(state, n1, n2);
        sw.current = g * vs;
        sw.power = vs * sw.current;
    }
}

}  // namespace

int ReserveVoltageSwitches(SimulatorState& state) {
    if (int rc = ElReserveReady(state)) return rc;
    EntryList& entries = *state.Entries();
    return VoltageSwitchDeviceKind().ForEach(state.Circuit, [&](VoltageSwitchRecord* r, int32_t) {
        return ReserveConductance(entries, r->nodes[0], r->nodes[1]);
    });
}

int LoadVoltageSwitches(SimulatorState& state) {
    if (state.Circuit == nullptr) return 0;
    const bool stamping = ElStamping(state);
    return VoltageSwitchDeviceKind().ForEach(state.Circuit, [&](VoltageSwitchRecord* r, int32_t) {
        if (!ElModelHasValues(r->model)) return kElBadArgument;
        const double control = ElSolution(state, r->nodes[2]) - ElSolution(state, r->nodes[3]);
        ElLoadSmoothSwitch(state, r, r->model, r->sw, r->nodes[0], r->nodes[1], control, stamping);
        return 0;
    });
}

int ReserveCurrentSwitches(SimulatorState& state) {
    if (int rc = ElReserveReady(state)) return rc;
    EntryList& entries = *state.Entries();
    return CurrentSwitchDeviceKind().ForEach(state.Circuit, [&](CurrentSwitchRecord* r, int32_t) {
        return ReserveConductance(entries, r->node1, r->node2);
    });
}

int LoadCurrentSwitches(SimulatorState& state) {
    if (state.Circuit == nullptr) return 0;
    const bool stamping = ElStamping(state);
    return CurrentSwitchDeviceKind().ForEach(state.Circuit, [&](CurrentSwitchRecord* r, int32_t) {
        if (!ElModelHasValues(r->model) || !r->controllingBranch) return kElBadArgument;
        const double control = ElSolution(state, *r->controllingBranch);
        ElLoadSmoothSwitch(state, r, r->model, r->sw, r->node1, r->node2, control, stamping);
        return 0;
    });
}

int ReserveSwitches(SimulatorState& state) {
    if (int rc = ElReserveReady(state)) return rc;
    EntryList& entries = *state.Entries();
    return SwitchDeviceKind().ForEach(
        state.Circuit, [&](SwitchRecord* r, int32_t) { return ReserveConductance(entries, r->nodes[0], r->nodes[1]); });
}

int LoadSwitches(SimulatorState& state) {
    if (state.Circuit == nullptr) return 0;
    const bool stamping = ElStamping(state);
    return SwitchDeviceKind().ForEach(state.Circuit, [&](SwitchRecord* r, int32_t) {
        double x = 0.0;
        switch (r->switchKind) {
        case kSwitchTime: x = state.Time; break;
        case kSwitchVoltage: x = ElSolution(state, r->nodes[3]) - ElSolution(state, r->nodes[2]); break;
        case kSwitchCurrent:
            x = r->controllingInductor ? ElSolution(state, r->controllingInductor->branch) : 0.0;
            break;
        default: return kElBadArgument;
        }
        const double low = r->level1, high = r->level2;
        const bool on = (low < high && low <= x && x < high) || (high < low && (x < high || x >= low));
        r->state = on ? 2 : 3;
        const double g = on ? r->onConductance : r->offConductance;
        if (r->state != r->previousState) {
            RecordFailure(state.Failures, r, kFailureSwitch, x, state.Time);
            ++state.NonConvergedCount;
            r->previousState = r->state;
        }
        r->resistance = 1.0 / g;
        if (stamping) StampConductance(state.Cursor, g);
        if (ElWantsOutput(r)) {
            const double v = ElVoltage(state, r->nodes[0], r->nodes[1]);
            r->current = g * v;
            r->power = v * r->current;
        }
        return 0;
    });
}

// ---- capacitors -----------------------------------------------------------------------------------

int ReserveCapacitors(SimulatorState& state, ElementLoadMemory& memory) {
    if (int rc = ElReserveReady(state)) return rc;
    if (!ElSized(memory.capacitorPrevious, memory.capacitorEffective, ElCount(state, kListCapacitors)))
        return kElOutOfMemory;
    EntryList& entries = *state.Entries();
    memory.capacitorFacts.valid = false;
    ElHold(state, kListCapacitors, memory.capacitors);
    return ElWalk<CapacitorRecord>(state, kListCapacitors, [&](CapacitorRecord* c, int32_t) {
        return ReserveConductance(entries, c->node1, c->node2);
    });
}

namespace {

// What one capacitor load needs besides the record.
struct ElCapacitorLoad {
    SimulatorState& state;
    ElementLoadMemory& memory;
    StateVectors states;
    const IntegrationFormula& formula;
    int32_t mode;
    bool acRun;
    bool stamping;
};

// One capacitor in any mode, whatever its value comes from.
int ElLoadCapacitor(const ElCapacitorLoad& load, CapacitorRecord* c, int32_t block) {
    SimulatorState& state = load.state;
    ElementLoadMemory& memory = load.memory;
    const StateVectors& states = load.states;
    const IntegrationFormula& formula = load.formula;
    const int32_t mode = load.mode;
    const bool acRun = load.acRun;
    const bool stamping = load.stamping;
    // Each capacitor needs its charge block; one beyond the vectors (or
    // added after the reserve) cannot load.
    if (static_cast<size_t>(block) >= memory.capacitorPrevious.size() || block >= states.StateCount ||
        states.StateValues == nullptr || states.StateDerivatives == nullptr)
        return kElBadArgument;
    DeviceExpression* expression = nullptr;
    if (acRun && ElHasTokens(c->frequency)) {
        expression = &c->frequency;
    } else if (ElHasTokens(c->value)) {
        expression = &c->value;
    }
    if (expression != nullptr) {
        double value = c->working;
        if (int rc = ElEvaluate(*expression, value)) return rc;
        c->working = ClampTiny(value);
    }
    const bool hasModel = ElModelHasValues(c->model);
    const double c0 = c->temperatureFactor * c->working * (hasModel ? c->model->Values[0] : 1.0);
    const double vc1 = hasModel ? c->model->Values[1] : 0.0;
    const double vc2 = hasModel ? c->model->Values[2] : 0.0;
    const bool constant = c->constantCapacitance != 0;

    const double v = state.UseSolutionVoltages ? ElVoltage(state, c->node1, c->node2) : c->ic;
    const double capacitance = constant ? c0 : c0 * (1.0 + vc1 * v + vc2 * v * v);
    memory.capacitorEffective[static_cast<size_t>(block)] = capacitance;

    double* q = states.Values(block);
    double* d = states.Derivatives(block);
    const bool initTransient = mode == kModeInitTransient;
    auto chargeAt = [&](double voltage) {
        return c0 * voltage * (1.0 + vc1 * voltage / 2.0 + vc2 * voltage * voltage / 3.0);
    };
    if (mode == kModeInitPredictor) {
        q[0] = q[1];
    } else if (!constant) {
        q[0] = initTransient && state.UseInitialConditions ? chargeAt(c->ic) : chargeAt(v);
        if (initTransient) q[1] = q[0];
    } else if (initTransient) {
        if (state.UseInitialConditions) q[0] = c->ic * capacitance;
        q[1] = q[0];
    } else {
        q[0] = v * capacitance;
    }

    // The companion model exists only while charges are integrated; at a
    // DC point the capacitor is open (the coefficients of the last step
    // would otherwise feed a stale current back).
    double geq = 0.0;
    double ceq = 0.0;
    if (state.ChargeTermsActive) {
        IntegrateState(formula, states, capacitance, geq, ceq, block);
        if (!constant) ceq = d[0] - geq * v;
        if (std::fabs(ceq) > 1e50) ceq = ceq < 0.0 ? -1e50 : 1e50;
    }
    if (initTransient) d[1] = d[0];
    ElAddRhs(state, c->node1, -ceq);
    ElAddRhs(state, c->node2, ceq);
    if (expression != nullptr)
        ElTestValue(state, c, capacitance, memory.capacitorPrevious[static_cast<size_t>(block)], kFailureCapacitor);
    if (stamping) StampConductance(state.Cursor, geq);
    if (ElWantsOutput(c)) {
        const double power = v * d[0];
        PowerOf(*c)[kPowerStored] = power;
        state.Power.PowerStored += power;
        c->current = d[0];
    }
    return 0;
}

// A capacitor of constant value without expression or output: most are,
// and while charges are integrated their load is a few operations.
bool ElPlainCapacitor(const CapacitorRecord* c, bool acRun) {
    return c->constantCapacitance != 0 && !ElHasTokens(c->value) && !(acRun && ElHasTokens(c->frequency)) &&
           !ElWantsOutput(c);
}

// The formulas the plain capacitors' loop is made for; any other goes
// through IntegrateDerivative.
enum ElFormula : int {
    kElFormulaAny = 0,
    kElFormulaTrapezoidal1 = 1,
    kElFormulaTrapezoidal2 = 2,
    kElFormulaGear1 = 3,
    kElFormulaGear2 = 4,
};

ElFormula ElFormulaOf(const IntegrationFormula& f) {
    const bool first = f.IntegrationOrder == 1, second = f.IntegrationOrder == 2;
    if (f.IntegrationMethod == kIntegrationTrapezoidal)
        return first ? kElFormulaTrapezoidal1 : second ? kElFormulaTrapezoidal2 : kElFormulaAny;
    if (f.IntegrationMethod == kIntegrationGear)
        return first ? kElFormulaGear1 : second ? kElFormulaGear2 : kElFormulaAny;
    return kElFormulaAny;
}

// The coefficients of the formula as the loops read them: once per load.
struct ElCoefficients {
    explicit ElCoefficients(const IntegrationFormula& f)
        : ag0(f.IntegrationCoefficients[0]), ag1(f.IntegrationCoefficients[1]), ag2(f.IntegrationCoefficients[2]) {}
    double ag0, ag1, ag2;
};

// The present derivative of a block whose present charge `q0` is already in
// place, the same operations as IntegrateDerivative's, from the coefficients
// read once; the derivative is stored and returned.
template <int Formula>
[[gnu::always_inline]] inline double ElDerivativeOf(const ElCoefficients& ag, const IntegrationFormula& f,
                                                    const StateVectors& states, double q0, const double* q, double* d,
                                                    int32_t block) {
    double d0;
    if constexpr (Formula == kElFormulaTrapezoidal1) {
        d0 = ag.ag0 * q0 + ag.ag1 * q[1];
    } else if constexpr (Formula == kElFormulaTrapezoidal2) {
        d0 = ag.ag0 * (q0 - q[1]) - ag.ag1 * d[1];
    } else if constexpr (Formula == kElFormulaGear1 || Formula == kElFormulaGear2) {
        // Summed from 0 as the general formula does (the sign of a zero stays).
        double sum = 0.0;
        sum += ag.ag0 * q0;
        sum += ag.ag1 * q[1];
        if constexpr (Formula == kElFormulaGear2) sum += ag.ag2 * q[2];
        d0 = sum;
    } else {
        IntegrateDerivative(f, states, block);
        return d[0];
    }
    d[0] = d0;
    return d0;
}

// A companion current beyond 1e50 either way is held there (a NaN stays):
// picked by two comparisons, where the test of its size and then its sign
// cost three times the instructions.
[[gnu::always_inline]] inline double ElLimitCurrent(double ceq) {
    const double above = ceq < -1e50 ? -1e50 : ceq;
    return above > 1e50 ? 1e50 : above;
}

// The held capacitors while charges are integrated at an ordinary or a
// predicted point: the plain ones in place (the arithmetic of
// ElLoadCapacitor for them), the others through it.
// With `forming` (a predicted point's load) it also takes the point's facts
// of every capacitor, as long as each is plain; the caller marks them valid.
template <int Formula>
int ElLoadHeldCapacitors(const ElCapacitorLoad& load, CapacitorFacts::Fact* forming, bool& allPlain) {
    SimulatorState& state = load.state;
    const HeldRecords& held = load.memory.capacitors;
    const StateVectors& states = load.states;
    const IntegrationFormula& f = load.formula;
    const bool predictor = load.mode == kModeInitPredictor;
    const double ag0 = f.Ag0;
    const ElCoefficients ag(f);
    const size_t n = held.records.size();
    PoolItem* const* records = held.records.data();
    double* effective = load.memory.capacitorEffective.data();
    // The loop writes neither vector's size or place: read once.
    const ElVectorView solution{state.Solution.data(), state.Solution.size()};
    const ElVectorView rhs{state.Rhs.data(), state.Rhs.size()};
    const auto ahead = [](const CapacitorRecord* c) {
        __builtin_prefetch(c);
        __builtin_prefetch(&c->value);
        __builtin_prefetch(&c->working);
        __builtin_prefetch(&c->temperatureFactor);
    };
    const size_t readAheadEnd = ElReadAheadEnd(n);
    if (readAheadEnd > 0)
        for (size_t i = 0; i < kElAhead; ++i) ahead(static_cast<const CapacitorRecord*>(records[i]));
    // The cursor is walked in a register: through the state it would be
    // read and written back around every stamp. The other capacitors' load
    // takes it from the state and hands it back.
    EntryCursor cursor = state.Cursor;
    int32_t block = 0;
    const auto visit = [&](PoolItem* item) __attribute__((always_inline)) -> int {
        // A record ended since the reserve is passed over as the links would.
        if (item->type == kPoolItemDead) {
            allPlain = false;
            return 0;
        }
        auto* c = static_cast<CapacitorRecord*>(item);
        if (ElPlainCapacitor(c, load.acRun)) {
            double c0 = c->temperatureFactor * c->working;
            if (ElModelHasValues(c->model)) c0 *= c->model->Values[0];
            // Most capacitors go to ground: ground reads 0 and takes nothing,
            // and three of the four stamps land in the trash can, which no
            // one reads, so they are stepped over.
            const bool grounded = c->node2 == 0;
            effective[block] = c0;
            double* q = states.Values(block);
            double* d = states.Derivatives(block);
            // A predicted point keeps the charge: its voltage is not read.
            const double q0 =
                predictor ? q[1]
                          : RaiseTinyVoltage(solution.At(c->node1) - (grounded ? 0.0 : solution.At(c->node2))) * c0;
            q[0] = q0;
            const double d0 = ElDerivativeOf<Formula>(ag, f, states, q0, q, d, block);
            const double geq = ag0 * c0;
            if (forming != nullptr) forming[block] = {c->node1, grounded ? 0 : c->node2, c0, geq};
            const double ceq = ElLimitCurrent(d0 - ag0 * q0);
            rhs.Add(c->node1, -ceq);
            if (!grounded) rhs.Add(c->node2, ceq);
            if (load.stamping) {
                if (grounded) {
                    // (n1, 0), (0, n1), (n1, n1), (0, 0).
                    cursor.Skip(2);
                    cursor.Stamp(geq);
                    cursor.Skip();
                } else {
                    StampConductance(cursor, geq);
                }
            }
        } else {
            allPlain = false;
            state.Cursor = cursor;
            if (int rc = ElLoadCapacitor(load, c, block)) return rc;
            cursor = state.Cursor;
        }
        ++block;
        return 0;
    };
    // Reading ahead is tested for once per list, not once per record.
    size_t i = 0;
    for (; i < readAheadEnd; ++i) {
        ahead(static_cast<const CapacitorRecord*>(records[i + kElAhead]));
        if (load.stamping) cursor.ReadAhead(4 * kElAhead, 4);
        if (int rc = visit(records[i])) return rc;
    }
    for (; i < n; ++i)
        if (int rc = visit(records[i])) return rc;
    state.Cursor = cursor;
    return 0;
}

// Nothing asks for a capacitor's outputs: a record's reference bits are
// never set without its list's.
bool ElCapacitorOutputsUnasked(const SimulatorState& state) {
    const DeviceList& list = state.Circuit->devices[kListCapacitors];
    return list.quantityRefs == 0 && list.powerRefs == 0;
}

// Whether the facts stand for this load: a later iteration of the point they
// were taken at, with the cursor where the capacitors' stamps begin.
bool ElCapacitorFactsHold(const ElCapacitorLoad& load, const CapacitorFacts& facts, size_t held) {
    const SimulatorState& state = load.state;
    if (!facts.valid || load.mode != kModeFloat || load.acRun || facts.facts.size() != held ||
        std::bit_cast<uint64_t>(state.Time) != facts.time || std::bit_cast<uint64_t>(load.formula.Ag0) != facts.ag0 ||
        load.states.StateValues != facts.stateValues || load.states.StateDerivatives != facts.stateDerivatives ||
        !ElCapacitorOutputsUnasked(state))
        return false;
    if (!load.stamping) return true;
    const EntryList* list = state.Entries();
    return list != nullptr && list->items.data() == facts.items && list->items.size() == facts.itemCount &&
           state.Cursor.Position() == facts.first;
}

#ifdef EL_WIDE
// The loop of ElLoadCapacitorFacts for capacitors to ground whose nodes are
// all in range, four at a time: the charge, derivative and companion
// current of four capacitors in 256-bit registers, lane by lane the same
// operations, then each capacitor's right-hand side and stamp in turn as
// the one-by-one loop adds them. Returns how many capacitors it loaded (a
// multiple of four); the rest are left to that loop. `kPredicted`: the load
// of a predicted point, whose charges are the last point's (the solution is
// not read).
template <int Formula, bool kStamping, bool kPredicted = false>
__attribute__((target("avx2"))) int32_t ElLoadGroundedFactsWide(const CapacitorFacts::Fact* facts, int32_t n,
                                                                const double* solution, double* rhs,
                                                                const StateVectors& states, const ElCoefficients& ag,
                                                                double ag0, EntryCursor& cursor) {
    static_assert(kStateSlotsPerBlock == 4);
    // Walked in a register: the stores could be to it, as far as the compiler knows.
    EntryCursor at = cursor;
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d tiny = _mm256_set1_pd(1e-50);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d low = _mm256_set1_pd(-1e50), high = _mm256_set1_pd(1e50);
    const __m256d a0 = _mm256_set1_pd(ag.ag0), a1 = _mm256_set1_pd(ag.ag1), a2 = _mm256_set1_pd(ag.ag2);
    const __m256d g0 = _mm256_set1_pd(ag0);
    double* const values = states.StateValues;
    double* const derivatives = states.StateDerivatives;
    // Slots 0 and 1 (or 2 and 3) of four consecutive blocks from `row`: the
    // second of them, lane by lane.
    const auto second = [](const double* row) __attribute__((always_inline, target("avx2"))) {
        const __m256d r02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row)), _mm_loadu_pd(row + 8), 1);
        const __m256d r13 =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row + 4)), _mm_loadu_pd(row + 12), 1);
        return std::pair{_mm256_unpacklo_pd(r02, r13), _mm256_unpackhi_pd(r02, r13)};
    };
    const auto store = [](double* row, __m256d x) __attribute__((always_inline, target("avx2"))) {
        const __m128d lower = _mm256_castpd256_pd128(x), upper = _mm256_extractf128_pd(x, 1);
        _mm_storel_pd(row, lower);
        _mm_storeh_pd(row + 4, lower);
        _mm_storel_pd(row + 8, upper);
        _mm_storeh_pd(row + 12, upper);
    };
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const CapacitorFacts::Fact* f = facts + k;
        const int32_t n0 = f[0].node1, n1 = f[1].node1, n2 = f[2].node1, n3 = f[3].node1;
        double* const q = values + static_cast<ptrdiff_t>(k) * kStateSlotsPerBlock;
        double* const d = derivatives + static_cast<ptrdiff_t>(k) * kStateSlotsPerBlock;
        const __m256d q1 = second(q).second;
        __m256d q0 = q1;
        if constexpr (!kPredicted) {
            const __m256d v = _mm256_set_pd(solution[n3], solution[n2], solution[n1], solution[n0]);
            const __m256d c = _mm256_set_pd(f[3].capacitance, f[2].capacitance, f[1].capacitance, f[0].capacitance);
            // RaiseTinyVoltage: a magnitude below 1e-50 but not 0 becomes 1e-50 with the sign.
            const __m256d magnitude = _mm256_andnot_pd(sign, v);
            const __m256d raise = _mm256_and_pd(_mm256_cmp_pd(magnitude, tiny, _CMP_LT_OQ),
                                                _mm256_cmp_pd(magnitude, zero, _CMP_NEQ_OQ));
            const __m256d raised = _mm256_or_pd(_mm256_and_pd(sign, v), tiny);
            q0 = _mm256_mul_pd(_mm256_blendv_pd(v, raised, raise), c);
        }
        __m256d d0;
        if constexpr (Formula == kElFormulaTrapezoidal1) {
            d0 = _mm256_add_pd(_mm256_mul_pd(a0, q0), _mm256_mul_pd(a1, q1));
        } else if constexpr (Formula == kElFormulaTrapezoidal2) {
            const __m256d d1 = second(d).second;
            d0 = _mm256_sub_pd(_mm256_mul_pd(a0, _mm256_sub_pd(q0, q1)), _mm256_mul_pd(a1, d1));
        } else {
            // Summed from 0 as the general formula does (the sign of a zero stays).
            __m256d sum = _mm256_add_pd(zero, _mm256_mul_pd(a0, q0));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(a1, q1));
            if constexpr (Formula == kElFormulaGear2) sum = _mm256_add_pd(sum, _mm256_mul_pd(a2, second(q + 2).first));
            d0 = sum;
        }
        store(q, q0);
        store(d, d0);
        // ElLimitCurrent lane by lane.
        const __m256d ceq =
            _mm256_min_pd(high, _mm256_max_pd(low, _mm256_sub_pd(d0, _mm256_mul_pd(g0, q0))));
        alignas(32) double currents[4];
        _mm256_store_pd(currents, ceq);
        const int32_t nodes[4] = {n0, n1, n2, n3};
        for (int lane = 0; lane < 4; ++lane) {
            rhs[nodes[lane]] += -currents[lane];
            if constexpr (kStamping) {
                at.Skip(2);
                at.Stamp(f[lane].conductance);
                at.Skip();
            }
        }
    }
    cursor = at;
    return k;
}
#endif

#ifdef EL_WIDE
// A predicted point's load of held capacitors that are all plain, all to
// ground and of nodes in range, in two passes: the facts from the records,
// then the arithmetic of the one-pass loop from the facts, four at a time as
// the later loads do it. False, before it loads anything, when a record is
// not such a capacitor: the one-pass loop then loads them all (and takes the
// facts again).
template <int Formula>
bool ElLoadPredictedGrounded(const ElCapacitorLoad& load, CapacitorFacts::Fact* forming) {
    SimulatorState& state = load.state;
    const HeldRecords& held = load.memory.capacitors;
    const size_t n = held.records.size();
    if (n >= kElReadAheadFrom) return false;
    const ElVectorView rhs{state.Rhs.data(), state.Rhs.size()};
    double* effective = load.memory.capacitorEffective.data();
    const double ag0 = load.formula.Ag0;
    for (size_t i = 0; i < n; ++i) {
        const PoolItem* item = held.records[i];
        if (item->type == kPoolItemDead) return false;
        const auto* c = static_cast<const CapacitorRecord*>(item);
        if (!ElPlainCapacitor(c, load.acRun) || c->node2 != 0 || !rhs.Holds(c->node1)) return false;
        double c0 = c->temperatureFactor * c->working;
        if (ElModelHasValues(c->model)) c0 *= c->model->Values[0];
        effective[i] = c0;
        forming[i] = {c->node1, 0, c0, ag0 * c0};
    }
    const StateVectors& states = load.states;
    const IntegrationFormula& f = load.formula;
    const ElCoefficients ag(f);
    EntryCursor cursor = state.Cursor;
    const auto count = static_cast<int32_t>(n);
    int32_t block = load.stamping ? ElLoadGroundedFactsWide<Formula, true, true>(forming, count, nullptr, rhs.values,
                                                                                  states, ag, ag0, cursor)
                                  : ElLoadGroundedFactsWide<Formula, false, true>(forming, count, nullptr,
                                                                                   rhs.values, states, ag, ag0, cursor);
    for (; block < count; ++block) {
        const CapacitorFacts::Fact& fact = forming[block];
        double* q = states.Values(block);
        double* d = states.Derivatives(block);
        const double q0 = q[1];
        q[0] = q0;
        const double d0 = ElDerivativeOf<Formula>(ag, f, states, q0, q, d, block);
        const double ceq = ElLimitCurrent(d0 - ag0 * q0);
        rhs.values[fact.node1] += -ceq;
        if (load.stamping) {
            cursor.Skip(2);
            cursor.Stamp(fact.conductance);
            cursor.Skip();
        }
    }
    state.Cursor = cursor;
    return true;
}
#endif

// The iterations of a point after its predicted one: the arithmetic of the
// plain capacitors' loop, from the point's facts.
//
// Nodes the facts found all in range (see CapacitorFacts::highestNode) are
// read and added to without a range test each, and a load that stamps
// reads ahead in a loop of its own: the tests were a fifth of the loop.
// Where every capacitor goes to ground the loop has no second node to ask
// about. The coefficients are read once: the stores to the state vectors
// could be to them, as far as the compiler knows.
template <int Formula>
void ElLoadCapacitorFacts(const ElCapacitorLoad& load, const CapacitorFacts& facts) {
    SimulatorState& state = load.state;
    const StateVectors& states = load.states;
    const IntegrationFormula& f = load.formula;
    const double ag0 = f.Ag0;
    const ElCoefficients ag(f);
    const ElVectorView solution{state.Solution.data(), state.Solution.size()};
    const ElVectorView rhs{state.Rhs.data(), state.Rhs.size()};
    const CapacitorFacts::Fact* const facts0 = facts.facts.data();
    const auto n = static_cast<int32_t>(facts.facts.size());
    const auto readAheadEnd = static_cast<int32_t>(ElReadAheadEnd(static_cast<size_t>(n)));
    const bool within = facts.highestNode > 0 && solution.Holds(facts.highestNode) && rhs.Holds(facts.highestNode);
#ifdef EL_WIDE
    const bool wide = __builtin_cpu_supports("avx2");
#endif
    const auto run = [&]<bool kWithin, bool kStamping, bool kGrounded>() {
        EntryCursor cursor = state.Cursor;
        const auto visit = [&](int32_t block) __attribute__((always_inline)) {
            const CapacitorFacts::Fact* fact = facts0 + block;
            const bool grounded = kGrounded || fact->node2 == 0;
            double* q = states.Values(block);
            double* d = states.Derivatives(block);
            const auto at = [&](int32_t node) { return kWithin ? solution.values[node] : solution.At(node); };
            // (x - 0 is x: a grounded capacitor reads its first node alone.)
            const double v = grounded ? at(fact->node1) : at(fact->node1) - at(fact->node2);
            const double q0 = RaiseTinyVoltage(v) * fact->capacitance;
            q[0] = q0;
            const double d0 = ElDerivativeOf<Formula>(ag, f, states, q0, q, d, block);
            const double ceq = ElLimitCurrent(d0 - ag0 * q0);
            if constexpr (kWithin) {
                rhs.values[fact->node1] += -ceq;
                if (!grounded) rhs.values[fact->node2] += ceq;
            } else {
                rhs.Add(fact->node1, -ceq);
                if (!grounded) rhs.Add(fact->node2, ceq);
            }
            if constexpr (kStamping) {
                if (grounded) {
                    cursor.Skip(2);
                    cursor.Stamp(fact->conductance);
                    cursor.Skip();
                } else {
                    StampConductance(cursor, fact->conductance);
                }
            }
        };
        int32_t block = 0;
        if constexpr (kStamping) {
            for (; block < readAheadEnd; ++block) {
                cursor.ReadAhead(4 * kElAhead, 4);
                visit(block);
            }
        }
#ifdef EL_WIDE
        if constexpr (kWithin && kGrounded && Formula != kElFormulaAny) {
            if (block == 0 && wide)
                block = ElLoadGroundedFactsWide<Formula, kStamping>(facts0, n, solution.values, rhs.values, states, ag,
                                                                    ag0, cursor);
        }
#endif
        for (; block < n; ++block) visit(block);
        state.Cursor = cursor;
    };
    const auto grounding = [&]<bool kWithin, bool kStamping>() {
        if (facts.allGrounded) {
            run.template operator()<kWithin, kStamping, true>();
        } else {
            run.template operator()<kWithin, kStamping, false>();
        }
    };
    if (within) {
        if (load.stamping) {
            grounding.template operator()<true, true>();
        } else {
            grounding.template operator()<true, false>();
        }
    } else if (load.stamping) {
        grounding.template operator()<false, true>();
    } else {
        grounding.template operator()<false, false>();
    }
}

// The plain capacitors' loop for a formula the loops are made for.
template <int Formula>
int ElLoadPlainCapacitors(const ElCapacitorLoad& load, CapacitorFacts& facts, size_t held) {
    if (ElCapacitorFactsHold(load, facts, held)) {
        ElLoadCapacitorFacts<Formula>(load, facts);
        return 0;
    }
    facts.valid = false;
    const SimulatorState& state = load.state;
    CapacitorFacts::Fact* forming = nullptr;
    const EntryList* list = state.Entries();
    if (load.mode == kModeInitPredictor && !load.acRun && held > 0 && ElCapacitorOutputsUnasked(state) &&
        (!load.stamping || list != nullptr)) {
        try {
            facts.facts.resize(held);
            forming = facts.facts.data();
        } catch (const std::bad_alloc&) {
            std::vector<CapacitorFacts::Fact>().swap(facts.facts);
        }
    }
    const size_t first = state.Cursor.Position();
    bool allPlain = true;
    bool predicted = false;
#ifdef EL_WIDE
    if constexpr (Formula != kElFormulaAny)
        predicted =
            forming != nullptr && __builtin_cpu_supports("avx2") && ElLoadPredictedGrounded<Formula>(load, forming);
#endif
    if (!predicted) {
        if (int rc = ElLoadHeldCapacitors<Formula>(load, forming, allPlain)) return rc;
    }
    if (forming == nullptr || !allPlain) return 0;
    facts.time = std::bit_cast<uint64_t>(state.Time);
    facts.ag0 = std::bit_cast<uint64_t>(load.formula.Ag0);
    facts.stateValues = load.states.StateValues;
    facts.stateDerivatives = load.states.StateDerivatives;
    facts.items = load.stamping ? list->items.data() : nullptr;
    facts.itemCount = load.stamping ? list->items.size() : 0;
    facts.first = first;
    int32_t highest = 0;
    for (const CapacitorFacts::Fact& fact : facts.facts) {
        if (fact.node1 < 1 || fact.node2 < 0) {
            highest = -1;
            break;
        }
        highest = std::max({highest, fact.node1, fact.node2});
    }
    facts.highestNode = highest;
    facts.allGrounded = std::all_of(facts.facts.begin(), facts.facts.end(),
                                    [](const CapacitorFacts::Fact& fact) { return fact.node2 == 0; });
    facts.valid = true;
    return 0;
}

}  // namespace

int LoadCapacitors(SimulatorState& state, ElementLoadMemory& memory) {
    if (state.Circuit == nullptr) return 0;
    const ElCapacitorLoad load{state,     memory,           state.States(), state.Formula, state.IterationMode,
                               ElAcRun(), ElStamping(state)};
    // The plain capacitors' loop: while charges are integrated from solution
    // voltages, at ordinary and predicted points, with a block for every held record.
    const size_t held = memory.capacitors.records.size();
    if (ElHeldCurrent(state, kListCapacitors, memory.capacitors) && state.ChargeTermsActive &&
        state.UseSolutionVoltages && (load.mode == kModeFloat || load.mode == kModeInitPredictor) &&
        held <= memory.capacitorPrevious.size() && held <= memory.capacitorEffective.size() &&
        held <= static_cast<size_t>(std::max(load.states.StateCount, 0)) && load.states.StateValues != nullptr &&
        load.states.StateDerivatives != nullptr) {
        CapacitorFacts& facts = memory.capacitorFacts;
        switch (ElFormulaOf(state.Formula)) {
        case kElFormulaTrapezoidal1: return ElLoadPlainCapacitors<kElFormulaTrapezoidal1>(load, facts, held);
        case kElFormulaTrapezoidal2: return ElLoadPlainCapacitors<kElFormulaTrapezoidal2>(load, facts, held);
        case kElFormulaGear1: return ElLoadPlainCapacitors<kElFormulaGear1>(load, facts, held);
        case kElFormulaGear2: return ElLoadPlainCapacitors<kElFormulaGear2>(load, facts, held);
        default: return ElLoadPlainCapacitors<kElFormulaAny>(load, facts, held);
        }
    }
    memory.capacitorFacts.valid = false;
    const auto ahead = [&state](const CapacitorRecord* c) {
        ElReadElementsAhead(state);
        __builtin_prefetch(c);
        __builtin_prefetch(&c->working);
    };
    return ElWalkHeld<CapacitorRecord>(
        state, kListCapacitors, memory.capacitors, ahead,
        [&](CapacitorRecord* c, int32_t block) { return ElLoadCapacitor(load, c, block); });
}

// ---- inductors and their couplings ----------------------------------------------------------

// The capacitors' blocks come first, one per capacitor the compiler set up;
// the count is kept rather than walked, as every load asks for it.
int32_t InductorStateBlock(const SimulatorState& state, int32_t inductorPosition) {
    return (state.Circuit != nullptr ? state.Circuit->capacitorCount : 0) + inductorPosition;
}

namespace {

// Until the device models install theirs a cored coupling cannot be solved;
// the loads ask Installed() first.
class el_NoWindingCores final : public WindingCores {
public:
    int SolveCores(SimulatorState&) override { return kResultNotBuilt; }
    void Winding(const InductorCouplingRecord&, const InductorRecord&, double, double& inductance,
                 double& flux) override {
        inductance = flux = 0.0;
    }
};
PortSlot<WindingCores, el_NoWindingCores> gWindingCores{"WindingCores", PortFill::kAtStartup};

// The windings of the cored couplings, with their coupling and its coefficient.
struct ElWinding {
    const InductorCouplingRecord* coupling = nullptr;
    double coefficient = 0.0;
    double inductance = 0.0;
};

double ElInductance(const InductorRecord* l) {
    const double model = ElModelHasValues(l->model) ? l->model->Values[0] : 1.0;
    return l->temperatureFactor * l->working * model;
}

// A coupling coefficient from its expression (when it has one) or its value;
// 0, the expression's error, or 10836 outside [-1, 1].
int ElCoefficient(DeviceExpression* expression, double value, double& coefficient) {
    coefficient = value;
    if (expression != nullptr && ElHasTokens(*expression)) {
        if (int rc = ElEvaluate(*expression, coefficient)) return rc;
    }
    if (!(coefficient >= -1.0 && coefficient <= 1.0)) return kElCouplingOutOfRange;
    return 0;
}

// Calls pair(first, second, coefficient) for every coupled pair of inductors:
// each transformer's windings, then every pair of the inductors a K statement
// couples, in list order. Stops at the first non-zero result.
template <class Pair>
int ElForEachCoupledPair(SimulatorState& state, bool evaluate, Pair pair) {
    if (int rc = TransformerDeviceKind().ForEach(state.Circuit, [&](TransformerCouplingRecord* k, int32_t) {
            double coefficient = 0.0;
            if (evaluate) {
                DeviceExpression* expression = k->expressionCount > 0 && k->expressions ? &k->expressions[0] : nullptr;
                if (int r = ElCoefficient(expression, k->coupling, coefficient)) return r;
            }
            return pair(k->primary, k->secondary, coefficient);
        }))
        return rc;
    return CouplingDeviceKind().ForEach(state.Circuit, [&](InductorCouplingRecord* k, int32_t) {
        double coefficient = 0.0;
        if (evaluate) {
            if (int r = ElCoefficient(&k->coupling, 0.0, coefficient)) return r;
        }
        for (size_t i = 0; i < k->inductors.size(); ++i) {
            for (size_t j = i + 1; j < k->inductors.size(); ++j) {
                if (int r = pair(k->inductors[i], k->inductors[j], coefficient)) return r;
            }
        }
        return 0;
    });
}

int32_t ElBranch(const InductorRecord* l) { return l != nullptr ? l->branch : 0; }

}  // namespace

void InstallWindingCores(WindingCores* cores) { gWindingCores.Install(cores); }

int ReserveInductors(SimulatorState& state) {
    if (int rc = ElReserveReady(state)) return rc;
    EntryList& entries = *state.Entries();
    if (int rc = ElWalk<InductorRecord>(state, kListInductors, [&](InductorRecord* l, int32_t) {
            if (int r = ReserveBranch(entries, l->branch, l->node1, l->node2)) return r;
            return ReserveEntry(entries, l->branch, l->branch);
        }))
        return rc;
    // A K coupling whose inductors were never resolved would couple nothing
    // and give a plausible but wrong answer: refuse it.
    if (int rc = CouplingDeviceKind().ForEach(state.Circuit, [](InductorCouplingRecord* k, int32_t) {
            // A core turns the inductors into windings whose values are turns:
            // without the core model they would load as plain inductors.
            if (k->model != nullptr) return k->inductors.empty() || !gWindingCores.Installed() ? kResultNotBuilt : 0;
            return k->inductors.size() < 2 ? kResultNotBuilt : 0;
        }))
        return rc;
    return ElForEachCoupledPair(state, false, [&](InductorRecord* a, InductorRecord* b, double) {
        if (int r = ReserveEntry(entries, ElBranch(a), ElBranch(b))) return r;
        return ReserveEntry(entries, ElBranch(b), ElBranch(a));
    });
}

int LoadInductors(SimulatorState& state) {
    if (state.Circuit == nullptr) return 0;
    // Without inductors or couplings there is nothing to load, and no maps to build.
    if (state.Circuit->devices[kListInductors].pool.first == nullptr &&
        state.Circuit->devices[kListTransformerCouplings].pool.first == nullptr &&
        state.Circuit->devices[kListInductorCouplings].pool.first == nullptr)
        return 0;
    const bool stamping = ElStamping(state);
    const StateVectors states = state.States();
    const IntegrationFormula& formula = state.Formula;
    const int32_t mode = state.IterationMode;
    const int32_t firstBlock = InductorStateBlock(state, 0);
    const bool haveStates = states.StateValues != nullptr && states.StateDerivatives != nullptr;

    // Flux block of every inductor, for the couplings.
    std::unordered_map<const InductorRecord*, int32_t> blocks;
    const bool coupled = state.Circuit->devices[kListTransformerCouplings].pool.first != nullptr ||
                         state.Circuit->devices[kListInductorCouplings].pool.first != nullptr;

    // Windings on cores: their cores are solved from the present currents
    // first; each winding's flux is then the core's, not L i.
    std::unordered_map<const InductorRecord*, ElWinding> windings;
    if (int rc = CouplingDeviceKind().ForEach(state.Circuit, [&](InductorCouplingRecord* k, int32_t) {
            if (k->model == nullptr) return 0;
            ElWinding winding;
            winding.coupling = k;
            if (int r = ElCoefficient(&k->coupling, 0.0, winding.coefficient)) return r;
            for (const InductorRecord* l : k->inductors) windings.emplace(l, winding);
            return 0;
        }))
        return rc;
    if (!windings.empty()) {
        if (!gWindingCores.Installed()) return kResultNotBuilt;
        if (int rc = gWindingCores.Get().SolveCores(state)) return rc;
    }
    const auto inductance = [&](const InductorRecord* l) {
        auto w = windings.find(l);
        return w == windings.end() ? ElInductance(l) : w->second.inductance;
    };

    // The fluxes first: each inductor's own, then what the couplings add, so
    // that the derivative is taken of the whole flux.
    if (int rc = ElWalk<InductorRecord>(state, kListInductors, [&](InductorRecord* l, int32_t position) {
            const int32_t block = firstBlock + position;
            if (!haveStates || block >= states.StateCount) return kElBadArgument;
            if (coupled) blocks[l] = block;
            double* flux = states.Values(block);
            auto w = windings.find(l);
            if (w != windings.end()) {
                double windingFlux = 0.0;
                gWindingCores.Get().Winding(*w->second.coupling, *l, w->second.coefficient, w->second.inductance,
                                            windingFlux);
                flux[0] = mode == kModeInitPredictor ? flux[1] : windingFlux;
            } else if (mode == kModeInitPredictor) {
                flux[0] = flux[1];
            } else {
                const double current = state.InitialConditionLoad && l->icGiven ? l->ic : ElSolution(state, l->branch);
                flux[0] = ElInductance(l) * current;
            }
            return 0;
        }))
        return rc;
    // The mutual inductance of each pair, in pair order, for the stamps below.
    std::vector<double> mutuals;
    if (coupled) {
        if (int rc = ElForEachCoupledPair(state, true, [&](InductorRecord* a, InductorRecord* b, double k) {
                double mutual = 0.0;
                if (a != nullptr && b != nullptr) {
                    mutual = k * std::sqrt(std::fabs(inductance(a) * inductance(b)));
                    auto ia = blocks.find(a);
                    auto ib = blocks.find(b);
                    if (ia == blocks.end() || ib == blocks.end()) return kElBadArgument;
                    // A winding's flux already holds every winding's share.
                    const bool wound = windings.count(a) != 0 || windings.count(b) != 0;
                    if (mode != kModeInitPredictor && !wound) {
                        states.Values(ia->second)[0] += mutual * ElSolution(state, b->branch);
                        states.Values(ib->second)[0] += mutual * ElSolution(state, a->branch);
                    }
                }
                mutuals.push_back(mutual);
                return 0;
            }))
            return rc;
    }

    // The branch equation V(n1) - V(n2) - dflux/dt = 0 with the companion
    // model dflux/dt = geq i + ceq; at a DC point the inductor is a short.
    if (int rc = ElWalk<InductorRecord>(state, kListInductors, [&](InductorRecord* l, int32_t position) {
            const int32_t block = firstBlock + position;
            double* flux = states.Values(block);
            double* derivative = states.Derivatives(block);
            if (mode == kModeInitTransient) flux[1] = flux[0];
            double geq = 0.0;
            double ceq = 0.0;
            if (state.ChargeTermsActive) {
                // The flux includes the couplings' share, whose currents are
                // stamped as -Ag0 M below: ceq = dflux/dt - Ag0 flux covers both.
                IntegrateState(formula, states, inductance(l), geq, ceq, block);
                // A winding's flux is not L i: the companion is taken about
                // the present current, dflux/dt - geq i.
                if (windings.count(l) != 0) ceq += formula.Ag0 * flux[0] - geq * ElSolution(state, l->branch);
                if (std::fabs(ceq) > 1e50) ceq = ceq < 0.0 ? -1e50 : 1e50;
            }
            if (mode == kModeInitTransient) derivative[1] = derivative[0];
            ElAddRhs(state, l->branch, ceq);
            if (stamping) {
                state.Cursor.Stamp(1.0);   // (k, n1)
                state.Cursor.Stamp(-1.0);  // (k, n2)
                state.Cursor.Stamp(1.0);   // (n1, k)
                state.Cursor.Stamp(-1.0);  // (n2, k)
                state.Cursor.Stamp(-geq);  // (k, k)
            }
            if (ElWantsOutput(l)) {
                const double power = ElVoltage(state, l->node1, l->node2) * ElSolution(state, l->branch);
                PowerOf(*l)[kPowerStored] = power;
                state.Power.PowerStored += power;
            }
            return 0;
        }))
        return rc;

    if (!coupled) return 0;
    // Windings: the mutual stamps below act on the change of the other
    // current, so its present value moves to the right-hand side.
    if (!windings.empty() && state.ChargeTermsActive) {
        size_t pair = 0;
        if (int rc = ElForEachCoupledPair(state, false, [&](InductorRecord* a, InductorRecord* b, double) {
                const double g = pair < mutuals.size() ? formula.Ag0 * mutuals[pair] : 0.0;
                ++pair;
                if (a == nullptr || b == nullptr || (windings.count(a) == 0 && windings.count(b) == 0)) return 0;
                ElAddRhs(state, a->branch, -g * ElSolution(state, b->branch));
                ElAddRhs(state, b->branch, -g * ElSolution(state, a->branch));
                return 0;
            }))
            return rc;
    }
    if (!stamping) return 0;
    // -Ag0 M on (k1, k2) and (k2, k1) of every pair, in reservation order.
    size_t index = 0;
    return ElForEachCoupledPair(state, false, [&](InductorRecord*, InductorRecord*, double) {
        const double g = state.ChargeTermsActive && index < mutuals.size() ? formula.Ag0 * mutuals[index] : 0.0;
        ++index;
        state.Cursor.Stamp(-g);
        state.Cursor.Stamp(-g);
        return 0;
    });
}

// ---- independent sources ----------------------------------------------------------------------

int ReserveIndependentSources(SimulatorState& state) {
    if (int rc = ElReserveReady(state)) return rc;
    EntryList& entries = *state.Entries();
    if (int rc = SineSourceDeviceKind().ForEach(state.Circuit, [&](SineSourceRecord* s, int32_t) {
            return ReserveBranch(entries, s->branch, s->internalNode, s->node2);
        }))
        return rc;
    if (int rc = PulseSourceDeviceKind().ForEach(state.Circuit, [&](PulseSourceRecord* s, int32_t) {
            return ReserveBranch(entries, s->branch, s->node1, s->node2);
        }))
        return rc;
    if (int rc = SpiceSourceDeviceKind().ForEach(state.Circuit, [&](SourceRecord* s, int32_t) {
            if (s->sourceKind != kSourceVoltage) return 0;
            return ReserveBranch(entries, s->branch, s->node1, s->node2);
        }))
        return rc;
    return UserSourceDeviceKind().ForEach(state.Circuit, [&](UserSourceRecord* s, int32_t) {
        return ReserveBranch(entries, s->branch, s->node1, s->node2);
    });
}

void LoadIndependentSources(SimulatorState& state) {
    if (state.Circuit == nullptr) return;
    const bool stamping = ElStamping(state);
    // Sine and pulse sources drive the value the source update last wrote.
    auto modelSource = [&](DeviceRecord* record, int32_t branch, double working, double& current) {
        const double value = working * state.SourceScale;
        if (stamping) {
            StampVoltageSource(state.Cursor, state.Rhs.data(), branch, value);
        } else {
            ElAddRhs(state, branch, value);
        }
        if (record->powerRefs || record->quantityRefs) {
            const double i = ElSolution(state, branch);
            current = i;
            if (record->powerRefs) {
                const double power = -working * i;
                PowerOf(*record)[kPowerGenerated] = power;
                state.Power.PowerGenerated += power;
            }
        }
    };
    SineSourceDeviceKind().ForEach(state.Circuit, [&](SineSourceRecord* s, int32_t) {
        modelSource(s, s->branch, s->working, s->current);
        return 0;
    });
    PulseSourceDeviceKind().ForEach(state.Circuit, [&](PulseSourceRecord* s, int32_t) {
        modelSource(s, s->branch, s->working, s->current);
        return 0;
    });
    SpiceSourceDeviceKind().ForEach(state.Circuit, [&](SourceRecord* s, int32_t) {
        // A source without a waveform drives its DC value; a waveform's present
        // value is what the time-source evaluation last wrote.
        const double value = (s->functionKind == kFunctionNone ? s->dcValue : s->working) * state.SourceScale;
        double current;
        if (s->sourceKind == kSourceVoltage) {
            if (stamping) {
                StampVoltageSource(state.Cursor, state.Rhs.data(), s->branch, value);
            } else {
                ElAddRhs(state, s->branch, value);
            }
            current = ElSolution(state, s->branch);
        } else {
            // The current flows from the first node through the source to the second.
            ElAddRhs(state, s->node1, -value);
            ElAddRhs(state, s->node2, value);
            current = value;
        }
        if (ElWantsOutput(s)) {
            const double power = -ElVoltage(state, s->node1, s->node2) * current;
            PowerOf(*s)[kPowerGenerated] = power;
            state.Power.PowerGenerated += power;
            s->current = current;
        }
        return 0;
    });
    // A file-driven source drives the value its waveform gave at this point.
    UserSourceDeviceKind().ForEach(state.Circuit, [&](UserSourceRecord* s, int32_t) {
        const double value = s->working * state.SourceScale;
        if (stamping) {
            StampVoltageSource(state.Cursor, state.Rhs.data(), s->branch, value);
        } else {
            ElAddRhs(state, s->branch, value);
        }
        if (ElWantsOutput(s)) {
            s->current = ElSolution(state, s->branch);
            const double power = -ElVoltage(state, s->node1, s->node2) * s->current;
            PowerOf(*s)[kPowerGenerated] = power;
            state.Power.PowerGenerated += power;
        }
        return 0;
    });
}

// ---- .IC and .NODESET ------------------------------------------------------------------------

int ReserveInitialConditions(SimulatorState& state) {
    if (int rc = ElReserveReady(state)) return rc;
    if (state.InitialConditionTable == nullptr) return 0;
    EntryList& entries = *state.Entries();
    for (const InitialConditionEntry& entry : *state.InitialConditionTable) {
        if (entry.kind != 'V') continue;
        if (int rc = ReserveConductance(entries, entry.node1, entry.node2)) return rc;
    }
    return 0;
}

void LoadInitialConditions(SimulatorState& state) {
    if (state.InitialConditionTable == nullptr) return;
    const int32_t mode = state.IterationMode;
    const bool active =
        state.AnalysisPhase == kPhaseDc && ((state.HasInitialConditions && !state.UseInitialConditions) ||
                                            (state.HasNodeset && (mode == kModeInitJunction || mode == kModeInitFix) &&
                                             (state.LoadAnalysis == kLoadDcSweep || state.TotalIterations == 0)));
    const bool stamping = ElStamping(state);
    for (const InitialConditionEntry& entry : *state.InitialConditionTable) {
        if (entry.kind == 'V') {
            // While active the node is tied to its value through 1 micro-ohm.
            double g = 1e-20;
            if (active) {
                ElAddRhs(state, entry.node1, entry.value * 1e6);
                ElAddRhs(state, entry.node2, -entry.value * 1e6);
                g = 1e6;
            }
            if (stamping) StampConductance(state.Cursor, g);
        } else if (entry.kind == 'I' && active) {
            ElAddRhs(state, entry.node1, -entry.value);
            ElAddRhs(state, entry.node2, entry.value);
        }
    }
}

// ---- convergence tests ---------------------------------------------------------------------------

bool ElementValuesTested(SimulatorState& state) {
    if (state.Circuit == nullptr) return false;
    const auto tested = [](auto* record, int32_t) { return ElHasTokens(record->value) ? 1 : 0; };
    return ElWalk<ResistorRecord>(state, kListResistors, tested) != 0 ||
           ElWalk<CapacitorRecord>(state, kListCapacitors, tested) != 0;
}

// ---- nominal values ---------------------------------------------------------------------------

void RestoreRlcValues(SimulatorState& state) {
    if (state.Circuit == nullptr) return;
    ElWalk<CapacitorRecord>(state, kListCapacitors, [](CapacitorRecord* c, int32_t) {
        c->working = c->nominal;
        return 0;
    });
    ElWalk<InductorRecord>(state, kListInductors, [](InductorRecord* l, int32_t) {
        l->working = l->nominal;
        return 0;
    });
    ElWalk<ResistorRecord>(state, kListResistors, [](ResistorRecord* r, int32_t) {
        r->working = r->nominal;
        return 0;
    });
}
