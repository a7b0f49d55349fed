// Device kinds: one descriptor per kind of device, given by the kind's own
// files and registered once at start-up. It names what every layer needs to
// know of the kind (its SPICE letter and component types, its device list and
// record type, its row of the load order, its charge-state blocks and noise
// sources) and sets up its parts; the tables of the compiler and the engine
// that used to repeat these facts derive them from the registrations.
// ForEachRecord is the one typed walk over a list's records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "expr/devicelist.h"

struct SchematicObject;
namespace compiler {
class SetupContext;
}

// The rows of the load order. Reserve and load of one row must match entry
// for entry; rows whose lists are empty do nothing.
enum DeviceLoadRow : int {
    kRowDiodes = 1,
    kRowLossyLines = 2,
    kRowLinearDependentSources = 3,  // E, F, G, H
    kRowPolySources = 4,
    kRowLaplaceSources = 5,
    kRowLaplaceTableSources = 6,
    kRowFunctionSources = 7,
    kRowTimers = 8,
    kRowSampleHolds = 9,
    kRowTableSources = 10,
    kRowBipolars = 11,
    kRowOpamps = 12,
    kRowMosfets = 13,  // LEVEL 1-3
    kRowMosfets45 = 14,
    kRowMosfets8 = 15,
    kRowBsim4 = 16,
    kRowEkv = 17,
    kRowJfets = 18,
    kRowGaasfets = 19,
    kRowIdealLines = 20,
    kRowIndependentSources = 21,
    kRowDigitalOutputs = 22,
    kRowResistors = 23,
    kRowSSwitches = 24,
    kRowWSwitches = 25,
    kRowSwitches = 26,
    kRowInductors = 27,
    kRowCapacitors = 28,
    kRowAnalogToDigital = 29,
    kRowAdcs = 30,
    kRowDacs = 31,
    kRowInitialConditions = 32,
};
constexpr int kDeviceLoadRowCount = 32;

// What a kind is, as plain facts. Zero means "none" throughout.
struct DeviceKindFacts {
    const char* name = "";                // the kind's name in tables and messages
    char letter = 0;                      // the first letter of its SPICE instance lines
    std::array<int, 8> componentTypes{};  // the component types its set-up takes (0 ends)
    // A generic SPICE device line (letter, nodes, model, values): its node
    // count; the line makes a part of the first component type.
    int spiceNodes = 0;
    // The model types that serve a part read from a SPICE line, N type first,
    // then P (0 ends): a line cannot tell N from P, the model decides.
    std::array<int, 4> modelTypes{};
    int list = -1;         // its device list (DeviceListIndex, or kListOfItsOwn)
    int loadRow = 0;       // its row of the load order (DeviceLoadRow)
    int chargeBlocks = 0;  // charge-state blocks each record keeps
    int noiseSources = 0;  // the most noise sources one record adds at one frequency
    // Of its charge blocks, the last ones of each record, which keep other
    // history than charges (previous voltages, excess phase): they do not
    // bound the time step.
    int historyBlocks = 0;
    // Its place in the order of the small-signal load (kinds on one row share
    // it; 0: the AC load leaves the kind out). The order decides how the
    // complex matrix is built, so a new kind takes a new place and the places
    // of the others stay.
    int acOrder = 0;
    // Its device sections' places in save files, first place 1 (0: none). A
    // file's layout follows these places, so they never change.
    std::array<int, 2> saveSections{};
    bool saveAllOnly = false;  // its sections appear only in Save All files
    // Its device classes (kDev..., expr/symbols.h): the expression menus list
    // its records under the quantities of these classes, under its first
    // class in the menus' order, kinds of one class in registration order.
    uint32_t quantityClasses = 0;
    // For a kind whose records are MOSFET records (MosfetRecord and records
    // built on it): the title of its operating-point table in the numeric
    // output (two kinds with one title share the table, in registration
    // order; null: no table), and the model levels whose parameter tables
    // stand apart, in order (none: one table of all its records' models).
    const char* deviceTable = nullptr;
    std::array<int, 2> modelTableLevels{};
    // For a kind with a list of its own: the kind its records are created
    // with (PoolItem::type, DeviceListCreationKind).
    int32_t recordKind = 0;
};
// The list of a kind that takes a list of its own when it registers: its
// facts give the index it was given from then on.
constexpr int kListOfItsOwn = -2;

// The fields of a record a save file keeps, visited in file order; each is
// read or written in place. A block is the device block: its current, and in
// AC files its complex current (null: none).
class DeviceFieldVisitor {
public:
    virtual ~DeviceFieldVisitor() = default;
    virtual void Field(double& value) = 0;
    virtual void Block(double& current, ComplexNumber* acCurrent) = 0;
    // The voltage of a node in the solution the file is written from (0 for
    // ground, or when there is none).
    virtual double Node(int32_t node) const = 0;
};

// The node pairs a record joins at DC, for the check that every node has a
// DC path to ground. Nodes out of the circuit's range are ignored.
class DcEdgeSink {
public:
    virtual ~DcEdgeSink() = default;
    virtual void Edge(int32_t a, int32_t b) = 0;
    // The same, leaving out a node joined to itself.
    void Joined(int32_t a, int32_t b) {
        if (a != b) Edge(a, b);
    }
};

class DeviceKind {
public:
    explicit DeviceKind(const DeviceKindFacts& facts) : facts_(facts) {}
    virtual ~DeviceKind() = default;
    DeviceKind(const DeviceKind&) = delete;
    DeviceKind& operator=(const DeviceKind&) = delete;

    const DeviceKindFacts& Facts() const { return facts_; }
    bool TakesType(int componentType) const;

    // Gives the kind's device list its record layout: false when the list
    // refuses it (see SetDeviceListRecordType).
    virtual bool RegisterRecordType() const = 0;
    // Sets up the part, of one of the kind's component types, in the
    // context's circuit: 0, or the result of the message the set-up showed.
    virtual int SetupPart(compiler::SetupContext& context, SchematicObject& part) const = 0;
    // Visits the record's save-file fields (`all`: a Save All file, with the
    // fields only it keeps); the power terms follow from the file itself.
    virtual void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const = 0;
    // Gives the node pairs the record joins at DC; by default none (a
    // capacitor, a current source).
    virtual void VisitDcEdges(DeviceRecord&, DcEdgeSink&) const {}
    // What the kind adds to its family's registries (the MOSFET set-up's
    // model levels) when it is registered; by default nothing.
    virtual void Registered() const {}

private:
    friend void RegisterDeviceKind(const DeviceKind& kind);
    // Its list is numbered when it registers, if it takes one of its own.
    mutable DeviceKindFacts facts_;
};

// The walk over a list's live records, in list order. The visitor takes the
// record (by reference, or by pointer; and, when it asks for it, the
// record's position among the live ones); one returning int stops the walk at the first non-zero result, which
// the walk returns.
template <class Record, class Visit>
int ForEachRecord(DeviceList& list, Visit&& visit) {
    static_assert(std::is_base_of_v<DeviceRecord, Record>, "a device record begins with the common header");
    int32_t position = 0;
    for (PoolItem* item = list.pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        Record& record = *static_cast<Record*>(item);
        if constexpr (std::is_invocable_v<Visit, Record*, int32_t> && !std::is_invocable_v<Visit, Record&, int32_t>) {
            if constexpr (std::is_void_v<std::invoke_result_t<Visit, Record*, int32_t>>) {
                visit(&record, position++);
            } else {
                if (int rc = visit(&record, position++)) return rc;
            }
        } else if constexpr (std::is_invocable_v<Visit, Record*> && !std::is_invocable_v<Visit, Record&>) {
            if constexpr (std::is_void_v<std::invoke_result_t<Visit, Record*>>) {
                visit(&record);
            } else {
                if (int rc = visit(&record)) return rc;
            }
        } else if constexpr (std::is_invocable_v<Visit, Record&, int32_t>) {
            if constexpr (std::is_void_v<std::invoke_result_t<Visit, Record&, int32_t>>) {
                visit(record, position++);
            } else {
                if (int rc = visit(record, position++)) return rc;
            }
        } else if constexpr (std::is_void_v<std::invoke_result_t<Visit, Record&>>) {
            visit(record);
        } else {
            if (int rc = visit(record)) return rc;
        }
    }
    return 0;
}

// A kind whose records are Records: it registers their layout and walks them.
template <class Record>
class DeviceKindOf : public DeviceKind {
public:
    using DeviceKind::DeviceKind;
    using RecordType = Record;

    bool RegisterRecordType() const override { return RegisterDeviceRecordType<Record>(Facts().list); }
    template <class Visit>
    int ForEach(DeviceListSet& set, Visit&& visit) const {
        return ForEachRecord<Record>(set[Facts().list], std::forward<Visit>(visit));
    }
    // The same over a compiled circuit's lists; nothing without a circuit.
    template <class Circuit, class Visit>
    int ForEach(Circuit* circuit, Visit&& visit) const {
        return circuit ? ForEach(circuit->devices, std::forward<Visit>(visit)) : 0;
    }
    int32_t Count(const DeviceListSet& set) const { return set.lists[Facts().list].pool.count; }
};

// Registers a kind (start-up; again is harmless) and its record layout, and
// lets it fill its family's registries (DeviceKind::Registered) once. A
// kind must outlive every use of the registry: the kinds are statics of
// their own files.
void RegisterDeviceKind(const DeviceKind& kind);
// The registered kind whose set-up takes the component type, else null.
const DeviceKind* FindDeviceKindOfType(int componentType);
// The registered kind that owns the device list, else null.
const DeviceKind* FindDeviceKindOfList(int list);
// Every registered kind, in registration order.
const std::vector<const DeviceKind*>& RegisteredDeviceKinds();

// What the registered kinds add up to in one circuit's lists: whether the
// row has records of a registered kind, the charge-state blocks and the
// most noise sources at one frequency of their records.
bool RowHasRegisteredDevices(const DeviceListSet& set, int row);
size_t RegisteredChargeBlocks(const DeviceListSet& set);
// The kinds' charge blocks follow one another in registration order: the
// blocks of the kinds registered before this one (the capacitors' and
// inductors' blocks come first of all and are not counted here).
int32_t FirstChargeBlock(const DeviceListSet& set, const DeviceKind& kind);
size_t RegisteredNoiseCapacity(const DeviceListSet& set);
