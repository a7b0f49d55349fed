// The compiled circuit: what a full compile of one circuit document builds for
// the analysis engine — its device lists and device records, node and unknown
// counts, solution vectors and charge states, and the link from every set-up
// part to the record made for it. A compile session owns one; it lives from the
// build step of a run until the run releases it, and a failed compile releases
// it at once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/bipolar_record.h"
#include "compiler/capacitor_record.h"
#include "compiler/coupling_record.h"
#include "compiler/currentswitch_record.h"
#include "compiler/deviceexpression.h"
#include "compiler/devicekind.h"
#include "compiler/diode_record.h"
#include "compiler/display_records.h"
#include "compiler/function_source_record.h"
#include "compiler/gaasfet_record.h"
#include "compiler/inductor_record.h"
#include "compiler/jfet_record.h"
#include "compiler/laplace_record.h"
#include "compiler/line_records.h"
#include "compiler/lineardependent_record.h"
#include "compiler/mosfet_record.h"
#include "compiler/opamp_record.h"
#include "compiler/polysource_record.h"
#include "compiler/pulsesource_record.h"
#include "compiler/resistor_record.h"
#include "compiler/sample_hold_record.h"
#include "compiler/sinesource_record.h"
#include "compiler/source_record.h"
#include "compiler/switch_record.h"
#include "compiler/table_source_record.h"
#include "compiler/timer_record.h"
#include "compiler/transformer_record.h"
#include "compiler/usersource_record.h"
#include "compiler/voltageswitch_record.h"
#include "core/compactname.h"
#include "expr/compiled.h"
#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

class CCTDoc;
struct InitialConditionEntry;
struct SchematicObject;

// ---- device records -----------------------------------------------------------------------
// Records are made through their list's pool (RegisterCompilerDeviceRecords
// registers the layouts) and constructed in zeroed storage. `branch` is the
// number of the record's first branch-current unknown, 0 when it has none.
// Each kind's record lives in a header of its own kind (compiler/<kind>_record.h)
// as the kinds move onto their registrations.

// Registers every device kind and the record layouts of the kinds not yet
// registered with their device lists (start-up; again is harmless).
void RegisterCompilerDeviceRecords();

// ---- the link of a part to what its set-up made ---------------------------------------------

// A part's qualified name: up to 14 characters in place (nearly every
// name), a longer one on the heap. A large circuit has a link per part.
using LinkName = core::CompactName;

struct PartLink {
    DeviceRecord* record = nullptr;  // null for parts that keep none
    int32_t listIndex = -1;
    int32_t deviceKind = 0;
    ModelRecord* model = nullptr;
    LinkName qualifiedName;
};

// The links of the set-up parts, by part. A large circuit has one per part, so
// the links sit in blocks of many (their addresses stay put while others are
// added) with an open-addressed index of their positions, rather than a heap
// node each behind a bucket array. Walks follow the order the links were made
// in; erasing one moves the last into its place.
class PartLinkTable {
public:
    using value_type = std::pair<const SchematicObject*, PartLink>;

    template <bool Const>
    class Iterator {
    public:
        using Table = std::conditional_t<Const, const PartLinkTable, PartLinkTable>;
        using Entry = std::conditional_t<Const, const value_type, value_type>;
        Iterator(Table* table, size_t at) : table_(table), at_(at) {}
        Entry& operator*() const { return table_->At(at_); }
        Entry* operator->() const { return &table_->At(at_); }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        Table* table_;
        size_t at_;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    // The part's link, made empty when it has none.
    PartLink& operator[](const SchematicObject* part);
    iterator find(const SchematicObject* part);
    const_iterator find(const SchematicObject* part) const;
    void erase(const SchematicObject* part);
    // Room in the index for `count` links, so that adding them does not rebuild it.
    void reserve(size_t count);
    void clear();
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    // The first blocks grow from kFirstBlock links to kBlock, so that the
    // handful of parts of a small circuit do not build thousands of links.
    static constexpr size_t kFirstBlock = 64;
    static constexpr size_t kBlock = 4096;
    static size_t BlockOf(size_t at) {
        if (at < kFirstBlock) return 0;
        if (at < kBlock) return static_cast<size_t>(std::bit_width(at)) - std::bit_width(kFirstBlock) + 1;
        return at / kBlock + static_cast<size_t>(std::bit_width(kBlock)) - std::bit_width(kFirstBlock);
    }
    static size_t BlockStart(size_t block) {
        if (block == 0) return 0;
        const size_t geometric = static_cast<size_t>(std::bit_width(kBlock) - std::bit_width(kFirstBlock));
        if (block <= geometric) return kFirstBlock << (block - 1);
        return (block - geometric) * kBlock;
    }
    value_type& At(size_t at) { return blocks_[BlockOf(at)][at - BlockStart(BlockOf(at))]; }
    const value_type& At(size_t at) const { return blocks_[BlockOf(at)][at - BlockStart(BlockOf(at))]; }
    // The index slot holding the part, or the empty slot where it would go.
    size_t Slot(const SchematicObject* part) const;
    void Rebuild(size_t slots);

    std::vector<std::unique_ptr<value_type[]>> blocks_;
    size_t size_ = 0;
    std::vector<uint32_t> index_;  // 1 + position of a link; 0 for an empty slot
};

// ---- the digital part ------------------------------------------------------------------------

struct CompiledCircuit;

// The tables the digital simulator builds from a circuit's digital parts;
// owned by the compiled circuit and freed with it. Only their builder knows
// what they hold.
class CompiledDigital {
public:
    virtual ~CompiledDigital() = default;
};

// Builds those tables once the circuit's parts are set up; installed at
// start-up by the digital simulator.
class DigitalCircuitBuilder {
public:
    virtual ~DigitalCircuitBuilder() = default;
    // Fills compiled->digital: 0, 15055 after a message, or 15002.
    virtual int Build(CCTDoc* document, CompiledCircuit* compiled) = 0;
};
// Returns the builder installed before (null: none; a circuit with digital
// parts then fails its compile with 15090).
DigitalCircuitBuilder* InstallDigitalCircuitBuilder(DigitalCircuitBuilder* builder);
// The installed builder's Build, or the failure above.
int BuildDigitalDevices(CCTDoc* document, CompiledCircuit* compiled);

// ---- the compiled circuit --------------------------------------------------------------------

struct CompiledCircuit {
    DeviceListSet devices;

    int32_t analogNodeCount = 0;       // nodes 1..count; internal nodes raise it
    int32_t totalNodeCount = 0;        // analog and digital
    int32_t digitalNodeCount = 0;      // digital nodes 1..count, numbered apart from the analog ones
    bool hasDigitalParts = false;
    // The digital nodes' states as expressions and plots read them (entry 0
    // unused): the digital simulator publishes them at every point it stores.
    std::vector<int16_t> digitalStates;
    // The states the schematic last showed (the animation's copy); entry 0
    // is -1 until the first animation step of the run has taken them.
    std::vector<int16_t> shownDigitalStates;
    std::unique_ptr<CompiledDigital> digital;
    int32_t savedAnalogNodeCount = 0;  // the counts right after subcircuit expansion
    int32_t savedTotalNodeCount = 0;
    int32_t inductorCount = 0;
    int32_t capacitorCount = 0;
    int32_t unknownCount = 0;  // N
    bool noAnalogNodes = false;

    bool groundSeen = false;
    double maxResistance = 1e12;  // 1/GMIN: resistors the compiler adds
    bool loadOperatingPoint = false;
    bool skipInductorLoopCheck = false;

    // The .IC/.NODESET records and the parts' own initial values, as the
    // compile applied them; the table lives in the same compile session, so a
    // run attached to this circuit reads it without knowing the document.
    const std::vector<InitialConditionEntry>* initialConditions = nullptr;
    bool initialConditionsPresent = false;
    bool nodeSetsPresent = false;

    // After numbering: N + 3 doubles (2N + 3 in AC runs), what device
    // expressions read while the circuit is compiled. The runs keep their own
    // solutions and right-hand side (engine/state.h).
    std::vector<double> solution;
    // Charge states: two arrays of 4 values per state.
    std::vector<double> states[2];

    PartLinkTable partLinks;
    // The names the set-ups gave their internal nodes, by node number.
    std::unordered_map<int32_t, std::string> internalNodeNames;
    // The warnings of the device parameter checks told so far in this
    // circuit's run, each with the model statement record it was told for:
    // a model's instances, and the set-ups at each temperature, tell each
    // warning once.
    std::set<std::pair<const void*, std::string>> toldModelWarnings;

    PartLink* FindLink(const SchematicObject* part) {
        auto it = partLinks.find(part);
        return it == partLinks.end() ? nullptr : &it->second;
    }
};

// The typed walk over one list of a compiled circuit (see ForEachRecord in
// compiler/devicekind.h); nothing without a circuit.
template <class Record, class Visit>
int ForEachRecord(CompiledCircuit* circuit, int list, Visit&& visit) {
    return circuit ? ForEachRecord<Record>(circuit->devices[list], std::forward<Visit>(visit)) : 0;
}

// The compiled circuit of a document: made empty on first use (null for a null
// document). It belongs to the document's compile session.
CompiledCircuit* GetCompiledCircuit(CCTDoc* document);
// The one when it exists, else null.
CompiledCircuit* FindCompiledCircuit(const CCTDoc* document);
// Frees every record, vector and link of the document's compiled circuit; the
// parts lose their links. Harmless when there is none.
void ReleaseCompiledCircuit(CCTDoc* document);
