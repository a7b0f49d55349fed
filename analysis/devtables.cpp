/*
 * Turns the state of a compiled circuit into the device part of the numeric output:
 * operating-point sections per device kind and model parameter tables. A dt_Kind builder walks a
 * kind's record pools, adds rows that run parallel to the device names, and moves the finished
 * section into the result unless the circuit has no such device. WriteDeviceVariables collects and
 * writes in one call, while CollectDeviceVariables takes a snapshot that
 * WriteCollectedDeviceVariables writes later. Both paths collect before calling
 * WriteMadeElsewhere, whose callback holds its data by shared pointer.
 */
#include "analysis/devtables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/start.h"
#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/scanner.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "devices/temperature.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "models/modeltypes.h"

namespace {

// Turns a conductance into the resistance the tables show. A zero conductance gives 0 instead of
// infinity: 0.02 becomes 50, 0 stays 0.
double dt_Reciprocal(double value) { return value != 0 ? 1.0 / value : 0.0; }

// Works on its own copy of the string. The cast to unsigned char is needed because toupper is
// undefined for negative char values, which bytes above 127 can be.
std::string dt_Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The device's name: its part's qualified name, upper case.
std::string dt_Name(CompiledCircuit& circuit, const DeviceRecord* record) {
    std::string name;
    if (const PartLink* link = circuit.FindLink(record->part)) name = link->qualifiedName;
    // The fallback also covers a link whose qualified name is empty. A record without a part keeps
    // an empty name.
    if (name.empty() && record->part) {
        // A record without a link is named in the circuit of the run.
        char* qualified = GetQualifiedPartName(CurrentCircuitDocument(), record->part);
        // The text is copied into the string before FreeString releases the buffer, so these two
        // steps must keep their order.
        name = qualified ? qualified : "";
        FreeString(&qualified);
    }
    return dt_Upper(name);
}

// Decided at compile time: a record type without a model member yields nullptr, so dt_Kind can be
// instantiated for record types with and without models.
template <class T>
const ModelRecord* dt_Model(const T& record) {
    if constexpr (requires { record.model; })
        return record.model;
    else
        return nullptr;
}

// A missing model and a model without a name both give "", which dt_Kind::Add takes as "names no
// model".
std::string dt_ModelName(const ModelRecord* model) { return model && model->QualifiedName ? model->QualifiedName : ""; }

// One device kind's section under construction: its records (those `accept`
// lets through) and the rows added in order.
template <class T>
class dt_Kind {
public:
    // `more`: a second list whose records are Ts too and share the section.
    dt_Kind(CompiledCircuit& circuit, const std::vector<double>& solution, int list, const char* title, int labelWidth,
            int more = -1)
        : solution_(solution) {
        section_.title = title;
        section_.labelWidth = labelWidth;
        // Sized once: a circuit of a million devices would otherwise hold each
        // array twice while it grows, at the run's highest memory use.
        const ObjectPool& pool = circuit.devices[list].pool;
        const int moreCount = more >= 0 ? circuit.devices[more].pool.count : 0;
        // Negative counts are clamped before the cast, since a negative int would turn into an
        // enormous size_t and make the reserve calls fail.
        const size_t expected = static_cast<size_t>(std::max(pool.count, 0) + std::max(moreCount, 0));
        section_.names.reserve(expected);
        section_.hasModel.reserve(expected);
        // The records are walked again in the pools for each row rather than
        // kept in an array of their own.
        pools_[0] = &pool;
        // The builder keeps pointers into the circuit's pools, so the circuit must outlive it and
        // the lists must not change between rows; otherwise values would no longer line up with
        // the names gathered here.
        pools_[1] = more >= 0 ? &circuit.devices[more].pool : nullptr;
        for (const ObjectPool* p : pools_) {
            if (p) Add(circuit, *p);
        }
        // Answers for the record type, not for its contents: a kind whose records have a model
        // member sets this even if no device in the list has a model.
        section_.usingModelRow = requires(T r) { r.model; };
    }
    // Appends one pool's devices after those already counted. The static_cast is unchecked, so the
    // list passed in must really hold T records.
    void Add(CompiledCircuit& circuit, const ObjectPool& pool) {
        for (PoolItem* item = pool.first; item; item = item->next) {
            T* record = static_cast<T*>(item);
            const ModelRecord* model = dt_Model(*record);
            std::string modelName = dt_ModelName(model);
            // Model names stop after the last device that names one.
            if (!modelName.empty()) {
                // Pads with empty names up to this device's index; count_ still excludes the
                // device. With three devices of which only the second names model N1, the resize
                // makes one empty entry and the push adds N1, so models has 2 entries beside 3
                // names. The resize cannot cut names off, as models is never longer than count_
                // here.
                section_.models.resize(count_);
                section_.models.push_back(std::move(modelName));
            }
            // Must come after the model name is placed, because the padding above uses count_ as
            // the index of the current device.
            ++count_;
            section_.names.push_back(dt_Name(circuit, record));
            // Tells whether a model is attached, which can be true although its name is empty and
            // no entry was added to models.
            section_.hasModel.push_back(model != nullptr);
        }
    }
    bool Empty() const { return count_ == 0; }
    // Visits the section's records in order.
    template <class F>
    void ForEachRecord(F visit) const {
        // The same order as in the constructor, first list and then the second, which is what
        // makes value i of a row belong to name i.
        for (const ObjectPool* p : pools_) {
            if (!p) continue;
            for (PoolItem* item = p->first; item; item = item->next) visit(*static_cast<T*>(item));
        }
    }

    // The solution-vector entry of an equation number; 0 outside the vector.
    double X(int index) const {
        // Entry 0 is not read even though it lies inside the vector: with a solution of 5 entries,
        // indices 1 to 4 give values, and 0, negative numbers and 5 upwards give 0. The sign test
        // comes first so that a negative index is not cast to size_t.
        return index > 0 && static_cast<size_t>(index) < solution_.size() ? solution_[static_cast<size_t>(index)] : 0.0;
    }

    // A kind the circuit has none of adds no rows: its section is dropped
    // (MoveInto), and every operating point of every case would build its
    // dozens of rows for nothing.
    template <class F>
    void Row(const char* label, F value) {
        // The callback runs once per record during this call and is not stored, so lambdas passed
        // in may capture the builder or locals by reference.
        if (Empty()) return;
        DeviceTableRow row;
        row.label = label;
        row.values.reserve(count_);
        ForEachRecord([&](T& r) { row.values.push_back(value(r)); });
        section_.rows.push_back(std::move(row));
    }
    // A voltage difference of two nodes of each device.
    template <class F>
    void Difference(const char* label, F nodes) {
        // First node minus second: a pair at 5 V and 4.3 V gives 0.7. A node number outside the
        // solution counts as 0 V, so the row then shows the other node's voltage with its sign.
        Row(label, [&](const T& r) {
            const auto [a, b] = nodes(r);
            return X(a) - X(b);
        });
    }
    // A row of text without values; it takes its place among the rows by the order of the calls,
    // so a heading has to be added before the rows it introduces.
    void Heading(const char* text) {
        if (Empty()) return;
        DeviceTableRow row;
        row.kind = DeviceTableRow::kHeading;
        row.label = text;
        section_.rows.push_back(std::move(row));
    }
    // Power terms after quantity rows get one more line break before them.
    void PowerTerms(bool afterQuantities) { Heading(afterQuantities ? "\n\nPower Terms:" : "\nPower Terms:"); }
    // Begins with two line breaks, as PowerTerms(true) does, because the callers add it after
    // other rows.
    void PinCurrents() { Heading("\n\nPin Currents:"); }
    template <class F>
    void Condition(F code, bool leadingBreak = true) {
        // Adds a row of integer codes, one per device in name order, stored in conditions instead
        // of values. The codes are passed on as they are; their wording is not decided here.
        if (Empty()) return;
        DeviceTableRow row;
        row.kind = DeviceTableRow::kCondition;
        row.leadingBreak = leadingBreak;
        row.conditions.reserve(count_);
        ForEachRecord([&](T& r) { row.conditions.push_back(code(r)); });
        section_.rows.push_back(std::move(row));
    }
    void DeviceVariables() { Heading("\n\nDevice Variables:"); }

    // Call this last and once: the section is moved out, but count_ keeps its value, so a second
    // call would still append a section, now with moved-from contents.
    void MoveInto(std::vector<DeviceTableSection>& sections) {
        if (!Empty()) sections.push_back(std::move(section_));
    }

private:
    // A reference, not a copy: the solution vector has to stay alive and unchanged until the last
    // row is added.
    const std::vector<double>& solution_;
    // The second entry stays null for a kind with a single list, and the loops over the pools skip
    // it.
    const ObjectPool* pools_[2] = {nullptr, nullptr};
    // Devices in both pools together. It is the length of names, hasModel and the values of a row.
    size_t count_ = 0;
    DeviceTableSection section_;
};

// These three take the base record, so one function can be handed to Row for different device
// kinds. Kinds that keep their power in fields of their own, such as MOSFETs and switches, use
// lambdas instead.
double Dissipated(const DeviceRecord& r) { return PowerRead(r, kPowerDissipated); }
double Stored(const DeviceRecord& r) { return PowerRead(r, kPowerStored); }
double Generated(const DeviceRecord& r) { return PowerRead(r, kPowerGenerated); }

// ID and Id are different rows: the first comes from the record's id, the second from its
// pinCurrent. The order of the calls is the order of the rows in the section.
void dt_Diodes(CompiledCircuit& c, const std::vector<double>& x, std::vector<DeviceTableSection>& out) {
    dt_Kind<DiodeRecord> k(c, x, kListDiodes, "Diodes", 12);
    k.Row("ID", [](const DiodeRecord& d) { return d.id; });
    k.Difference("VD", [](const DiodeRecord& d) { return std::pair{d.anode, d.cathode}; });
    k.Row("REQ", [](const DiodeRecord& d) { return dt_Reciprocal(d.gd); });
    k.Row("CAP", [](const DiodeRecord& d) { return d.cd; });
    k.PowerTerms(true);
    k.Row("PD", Dissipated);
    k.Row("PS", Stored);
    k.PinCurrents();
    k.Row("Id", [](const DiodeRecord& d) { return d.pinCurrent; });
    k.Condition([](const DiodeRecord& d) { return d.condition; });
    k.MoveInto(out);
}

// The small-signal resistances are reciprocals of stored conductances, so a conductance of zero
// prints as 0. The voltage rows come from the solution vector, the other rows from the device
// records.
void dt_Bipolars(CompiledCircuit& c, const std::vector<double>& x, std::vector<DeviceTableSection>& out) {
    dt_Kind<BipolarRecord> k(c, x, kListBipolars, "Bipolar Junction Transistors", 12);
    k.Row("IB", [](const BipolarRecord& q) { return q.ib; });
    k.Row("IC", [](const BipolarRecord& q) { return q.ic; });
    k.Difference("VBE", [](const BipolarRecord& q) { return std::pair{q.base, q.emitter}; });
    k.Difference("VBC", [](const BipolarRecord& q) { return std::pair{q.base, q.collector}; });
    k.Difference("VCE", [](const BipolarRecord& q) { return std::pair{q.collector, q.emitter}; });
    // A base current of exactly zero gives 0 rather than a division by zero. With ic = 2 mA and ib
    // = 10 uA the row shows 200.
    k.Row("BETADC", [](const BipolarRecord& q) { return q.ib != 0 ? q.ic / q.ib : 0.0; });
    k.Row("GM", [](const BipolarRecord& q) { return q.gm; });
    k.Row("RPI", [](const BipolarRecord& q) { return dt_Reciprocal(q.gpi); });
    k.Row("RX", [](const BipolarRecord& q) { return dt_Reciprocal(q.gx); });
    k.Row("RO", [](const BipolarRecord& q) { return dt_Reciprocal(q.go); });
    k.Row("CPI", [](const BipolarRecord& q) { return q.capbe; });
    k.Row("CMU", [](const BipolarRecord& q) { return q.capbc; });
    k.Row("CBX", [](const BipolarRecord& q) { return q.capbx; });
    k.Row("CJS", [](const BipolarRecord& q) { return q.capcs; });
    // The small-signal gain, gm over gpi: 0.04 / 0.0004 gives 100. It can differ from BETADC,
    // which is a ratio of the currents themselves.
    k.Row("BETAAC", [](const BipolarRecord& q) { return q.gpi != 0 ? q.gm / q.gpi : 0.0; });
    k.Row("FT", [](const BipolarRecord& q) {
        // The floor of 1e-20 keeps the quotient finite when the three capacitances are zero. With
        // gm = 0.04 and 10 pF in total the result is about 637 MHz. The substrate capacitance
        // capcs takes no part.
        return q.gm / (2 * std::numbers::pi * std::max(q.capbe + q.capbc + q.capbx, 1e-20));
    });
    k.PowerTerms(true);
    k.Row("PD", Dissipated);
    k.Row("PS", Stored);
    k.PinCurrents();
    k.Row("Ib", [](const BipolarRecord& q) { return q.pinBase; });
    k.Row("Ic", [](const BipolarRecord& q) { return q.pinCollector; });
    k.Row("Ie", [](const BipolarRecord& q) { return q.pinEmitter; });
    k.Row("Is", [](const BipolarRecord& q) { return q.pinSubstrate; });
    k.Condition([](const BipolarRecord& q) { return q.condition; });
    k.MoveInto(out);
}

// JFETs and GaAsFETs keep the same quantities; GaAsFETs add CDS.
template <class T>
void dt_Fets(dt_Kind<T>& k, bool drainSource) {
    // In these records cd is the drain current, whereas the diode's cd is printed as its
    // capacitance. The rows are only added here; the caller creates the builder and moves the
    // section out.
    k.Row("ID", [](const T& f) { return f.cd; });
    k.Difference("VGS", [](const T& f) { return std::pair{f.gate, f.source}; });
    k.Difference("VDS", [](const T& f) { return std::pair{f.drain, f.source}; });
    k.Row("GM", [](const T& f) { return f.gm; });
    k.Row("GDS", [](const T& f) { return f.gds; });
    k.Row("CGS", [](const T& f) { return f.capgs; });
    k.Row("CGD", [](const T& f) { return f.capgd; });
    // The compile-time test keeps the lambda from being built for a record type without capds; the
    // flag then decides whether a type that has the member shows the row.
    if constexpr (requires(T f) { f.capds; })
        if (drainSource) k.Row("CDS", [](const T& f) { return f.capds; });
    k.PowerTerms(true);
    k.Row("PD", Dissipated);
    k.Row("PS", Stored);
    k.PinCurrents();
    k.Row("Ig", [](const T& f) { return f.pinGate; });
    k.Row("Id", [](const T& f) { return f.pinDrain; });
    k.Row("Is", [](const T& f) { return f.pinSource; });
    k.Condition([](const T& f) { return f.condition; });
}

// Both lists are walked as MosfetRecords and end up in one section, the devices of alsoList after
// those of list. The default of -1 means there is no second list.
void dt_Mosfets(CompiledCircuit& c, const std::vector<double>& x, std::vector<DeviceTableSection>& out, int list,
                const char* title, int alsoList = -1) {
    dt_Kind<MosfetRecord> k(c, x, list, title, 12, alsoList);
    using M = MosfetRecord;
    k.Row("ID", [](const M& m) { return m.cd; });
    k.Difference("VGS", [](const M& m) { return std::pair{m.gate, m.source}; });
    k.Difference("VDS", [](const M& m) { return std::pair{m.drain, m.source}; });
    k.Difference("VBS", [](const M& m) { return std::pair{m.bulk, m.source}; });
    k.Row("VTH", [](const M& m) { return m.von; });
    k.Row("VDSAT", [](const M& m) { return m.vdsat; });
    k.Row("GM", [](const M& m) { return m.gm; });
    k.Row("GDS", [](const M& m) { return m.gds; });
    k.Row("GMB", [](const M& m) { return m.gmbs; });
    k.Row("CBD", [](const M& m) { return m.capbd; });
    k.Row("CBS", [](const M& m) { return m.capbs; });
    k.Row("CGSOVL", [](const M& m) { return m.overlapCapGs; });
    k.Row("CGDOVL", [](const M& m) { return m.overlapCapGd; });
    k.Row("CGBOVL", [](const M& m) { return m.overlapCapGb; });
    // The stored gate capacitances include the overlap part, which has rows of its own above, so
    // it is taken off here and in the next two rows. A capgs of 5 fF with 2 fF of overlap shows
    // CGS as 3 fF.
    k.Row("CGS", [](const M& m) { return m.capgs - m.overlapCapGs; });
    k.Row("CGD", [](const M& m) { return m.capgd - m.overlapCapGd; });
    k.Row("CGB", [](const M& m) { return m.capgb - m.overlapCapGb; });
    k.PowerTerms(true);
    // Power is read from the MOSFET record's own fields here, not through PowerRead as for diodes
    // and bipolars.
    k.Row("PD", [](const M& m) { return m.powerDissipated; });
    k.Row("PS", [](const M& m) { return m.powerStored; });
    k.PinCurrents();
    k.Row("Ig", [](const M& m) { return m.ig; });
    k.Row("Id", [](const M& m) { return m.id; });
    k.Row("Is", [](const M& m) { return m.is; });
    k.Row("Ib", [](const M& m) { return m.ib; });
    k.Condition([](const M& m) { return m.condition; });
    // The instance fields a stepping record can reach.
    k.DeviceVariables();
    k.Row("m", [](const M& m) { return m.M; });
    // L and W are members with a value inside, unlike the plain numbers around them.
    k.Row("l", [](const M& m) { return m.L.value; });
    k.Row("w", [](const M& m) { return m.W.value; });
    k.Row("ad", [](const M& m) { return m.AD; });
    k.Row("as", [](const M& m) { return m.AS; });
    k.Row("pd", [](const M& m) { return m.PD; });
    k.Row("ps", [](const M& m) { return m.PS; });
    k.Row("nrd", [](const M& m) { return m.NRD; });
    k.Row("nrs", [](const M& m) { return m.NRS; });
    k.Row("nrb", [](const M& m) { return m.NRB; });
    k.Row("nrg", [](const M& m) { return m.NRG; });
    k.MoveInto(out);
}

// The MOSFET kinds' operating-point tables, in registration order: a title
// with the lists of the kinds that name it, two to a table (a third kind of
// the title starts a table of its own).
struct dt_MosfetTable {
    // Borrowed from the kind's facts, not copied, so it is valid only as long as those facts are.
    const char* title;
    int list;
    // -1 while the second place is free; dt_MosfetTables tests for a negative value, and dt_Kind
    // takes it as no second list.
    int alsoList;
};
// Pairs lists by title. Three kinds titled A with lists 5, 6 and 7 give {A, 5, 6} and {A, 7, -1}:
// the second fills the free place, and the third finds none and opens a new table. A table stands
// where its first kind was registered.
std::vector<dt_MosfetTable> dt_MosfetTables() {
    std::vector<dt_MosfetTable> tables;
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        // A kind without a table title takes no part in the operating-point tables.
        if (!facts.deviceTable) continue;
        auto table = std::find_if(tables.begin(), tables.end(), [&](const dt_MosfetTable& t) {
            // Titles are compared by content, since two kinds may hold equal text at different
            // addresses. A table that already has its second list no longer matches.
            return t.alsoList < 0 && std::strcmp(t.title, facts.deviceTable) == 0;
        });
        if (table == tables.end())
            tables.push_back({facts.deviceTable, facts.list, -1});
        else
            table->alsoList = facts.list;
    }
    return tables;
}

// Sections go to three vectors so that the caller decides where each group stands.
// CollectDeviceSections passes its own result for the resistors and then appends lines and
// reactive, which puts inductors before capacitors.
void dt_Passives(CompiledCircuit& c, const std::vector<double>& x, std::vector<DeviceTableSection>& resistors,
                 std::vector<DeviceTableSection>& lines, std::vector<DeviceTableSection>& reactive) {
    dt_Kind<ResistorRecord> r(c, x, kListResistors, "Resistor Devices", 13);
    // No quantity rows come first in these sections, hence the shorter break before the heading.
    r.PowerTerms(false);
    r.Row("PD", Dissipated);
    r.PinCurrents();
    r.Row("Ir", [&r](const ResistorRecord& d) {
        // The current follows from the node voltages and the temperature-corrected resistance: 5 V
        // against 3 V over 1000 * 1.1 ohms gives about 1.82 mA. A resistance of zero shows 0
        // instead of dividing by it.
        const double resistance = d.working * d.temperatureFactor;
        return resistance != 0 ? (r.X(d.node1) - r.X(d.node2)) / resistance : 0.0;
    });
    r.MoveInto(resistors);

    dt_Kind<IdealLineRecord> t(c, x, kListIdealLines, "TransmissionLine Devices", 13);
    t.PowerTerms(false);
    t.Row("PS", [](const IdealLineRecord& l) { return l.powerStored; });
    t.PinCurrents();
    // Both port currents are unknowns of the equation system, so they are read from the solution
    // and not from the record.
    t.Row("Input", [&t](const IdealLineRecord& l) { return t.X(l.branchA); });
    t.Row("Output", [&t](const IdealLineRecord& l) { return t.X(l.branchB); });
    t.DeviceVariables();
    t.Row("z0", [](const IdealLineRecord& l) { return l.z0; });
    t.Row("td", [](const IdealLineRecord& l) { return l.td; });
    t.Row("f", [](const IdealLineRecord& l) { return l.frequency; });
    t.Row("nl", [](const IdealLineRecord& l) { return l.normalLength; });
    t.MoveInto(lines);

    dt_Kind<InductorRecord> l(c, x, kListInductors, "Inductor Devices", 13);
    l.PowerTerms(false);
    l.Row("PS", Stored);
    l.PinCurrents();
    // The inductor's current is its branch unknown; the capacitor below has its current read from
    // the record instead.
    l.Row("Il", [&l](const InductorRecord& d) { return l.X(d.branch); });
    l.MoveInto(reactive);

    dt_Kind<CapacitorRecord> cap(c, x, kListCapacitors, "Capacitor Devices", 13);
    cap.PowerTerms(false);
    cap.Row("PS", Stored);
    cap.PinCurrents();
    cap.Row("Ic", [](const CapacitorRecord& d) { return d.current; });
    cap.MoveInto(reactive);
}

// Switches of the smooth law keep their state in one block.
template <class T>
void dt_SmoothSwitches(CompiledCircuit& c, const std::vector<double>& x, int list, const char* title,
                       std::vector<DeviceTableSection>& out) {
    // Works for a record type whose sw member has power, current and state. The ordinary
    // SwitchRecord keeps these directly in the record and therefore has its own block in
    // CollectDeviceSections.
    dt_Kind<T> k(c, x, list, title, 13);
    k.PowerTerms(false);
    k.Row("PD", [](const T& s) { return s.sw.power; });
    k.PinCurrents();
    k.Row("ISource", [](const T& s) { return s.sw.current; });
    k.Condition([](const T& s) { return s.sw.state; });
    k.MoveInto(out);
}

// Sources whose current is their branch unknown.
template <class T>
void dt_BranchSources(CompiledCircuit& c, const std::vector<double>& x, int list, const char* title,
                      std::vector<DeviceTableSection>& out) {
    dt_Kind<T> k(c, x, list, title, 13);
    k.PowerTerms(false);
    k.Row("PG", Generated);
    k.PinCurrents();
    // The builder is captured for its X lookup. That is sound because Row finishes calling the
    // lambda before it returns.
    k.Row("ISource", [&k](const T& s) { return k.X(s.branch); });
    k.MoveInto(out);
}

// For sources whose output current has no single place: the caller's function gets the builder as
// well as the record, so it can combine solution entries with record fields. It must return the
// current in the sign the table is to show.
template <class T, class F>
void dt_GeneratingSources(CompiledCircuit& c, const std::vector<double>& x, int list, const char* title,
                          std::vector<DeviceTableSection>& out, F current) {
    dt_Kind<T> k(c, x, list, title, 12);
    k.PowerTerms(false);
    k.Row("PG", Generated);
    k.PinCurrents();
    k.Row("ISource", [&](const T& s) { return current(k, s); });
    k.MoveInto(out);
}

// ---- model parameters -------------------------------------------------------------------------

// Whether a record is of the level a MOSFET kind's model table stands apart
// for (compiler/devicekind.h); every record without a level.
bool dt_LevelAccepted(const DeviceRecord* record, int level) {
    // Level 0 is settled before the cast, so records of other kinds are not read as MosfetRecords.
    // A nonzero level may therefore be passed only for lists that hold MOSFETs.
    return level == 0 || static_cast<const MosfetRecord*>(record)->level == level;
}

// The parameter table of one model type over a device list: devices with a
// model of that family (of the given level for MOSFETs), each in list order.
template <class T>
void dt_ModelTable(CompiledCircuit& c, int list, int filter, std::vector<ModelParameterTable>& out) {
    // Device names, model names and valueRow grow together, one entry per accepted device, while
    // values has one entry per distinct set of numbers. Three devices with value sets A, A and B
    // give valueRow 0, 0, 1 and two rows of values.
    ModelParameterTable table;
    const ModelTypeInfo* info = nullptr;
    // The keys are views of the models' own memory, not copies, so the value arrays must stay in
    // place and unchanged until the loop ends.
    std::unordered_map<std::string_view, size_t> rowOf;  // the row of each model's values
    // Runs parallel to table.values; a row is shared only between models of the same type.
    std::vector<const ModelTypeInfo*> rowType;           // the model type of each row
    for (PoolItem* item = c.devices[list].pool.first; item; item = item->next) {
        T* record = static_cast<T*>(item);
        const ModelRecord* model = record->model;
        // Devices without a model, or of another level, are left out of the table entirely, so its
        // device list can be shorter than the circuit's.
        if (!model || !dt_LevelAccepted(record, filter)) continue;
        const ModelTypeInfo* type = GetModelTypeInfo(model->ModelType);
        if (!type) continue;
        // The first accepted device settles the description and the parameter names for the whole
        // table, whatever type later models have.
        if (!info) {
            info = type;
            table.description = type->Description ? type->Description : "";
            for (int p = 0; p < type->ParamCount; ++p) table.parameterNames.push_back(type->Params[p].Name);
        }
        table.deviceNames.push_back(dt_Name(c, record));
        table.modelNames.push_back(dt_ModelName(model));
        // The numbers as the run was given them (stepped and drawn values
        // in): the set-up's working form of a slot is no parameter's value.
        // Before any set-up the values are still as given.
        const double* numbers = model->RunValues ? model->RunValues : model->Values;
        // Each part may hold its own copy of a model: rows are shared by the
        // values' bytes, which the output shows and nothing else.
        const std::string_view bytes =
            numbers ? std::string_view(reinterpret_cast<const char*>(numbers),
                                       sizeof(double) * static_cast<size_t>(type->ParamCount))
                    : std::string_view();
        // The candidate row number is the one the next push would get. If the bytes are already
        // known, try_emplace leaves the map alone and returns the earlier row. The comparison is
        // bitwise, so 0.0 and -0.0 count as different values.
        const auto [row, fresh] = rowOf.try_emplace(bytes, table.values.size());
        // Equal bytes are not enough: under another type the same slots may have other kinds or
        // another count, so the row is reused only if the type matches too.
        if (!fresh && rowType[row->second] == type) {
            table.valueRow.push_back(row->second);
            continue;
        }
        // Taken before the row exists: the push at the end of this pass gives it exactly this
        // index. Leaving the pass in between would put rowType and valueRow out of step with
        // values.
        table.valueRow.push_back(table.values.size());
        rowType.push_back(type);
        // Models of a sibling type (NPN beside PNP) list the parameters they share by position.
        std::vector<ModelParameterValue> values(table.parameterNames.size());
        // Bounded by both counts. With five names in the table and a type of three parameters, the
        // last two entries keep their defaults; parameters beyond the table's names are dropped.
        // The test of Values also ensures that numbers is not null, since numbers falls back to
        // it.
        for (size_t p = 0; p < values.size() && static_cast<int>(p) < type->ParamCount && model->Values; ++p) {
            ModelParameterValue& v = values[p];
            // Characters and texts are read from the model's Values, even when the numbers come
            // from RunValues.
            const double* slot = &model->Values[p];
            v.kind = type->Params[p].Kind;
            if (v.kind == kParamNumber) {
                v.number = numbers[p];
                // An unset number keeps its marker value and is flagged as not defined, which lets
                // the output tell it from a parameter that is really zero.
                v.defined = !IsUnsetValue(v.number);
            } else if (v.kind == kParamChar) {
                v.defined = true;
                const char ch = ModelSlotChar(slot);
                // A zero character becomes an empty text, not a string holding a NUL.
                v.text = ch ? std::string(1, ch) : std::string();
            } else {
                v.defined = true;
                const char* text = ModelSlotText(slot);
                v.text = text ? text : "";
            }
        }
        table.values.push_back(std::move(values));
    }
    // A list without an accepted device leaves no table behind, so info is set for each table that
    // is stored.
    if (!table.deviceNames.empty()) out.push_back(std::move(table));
}

}  // namespace

// The order of the calls is the order of the sections in the output. The unnamed last argument has
// no effect on the result.
std::vector<DeviceTableSection> CollectDeviceSections(CompiledCircuit& c, const std::vector<double>& x, bool) {
    std::vector<DeviceTableSection> out;
    dt_Diodes(c, x, out);
    dt_Bipolars(c, x, out);
    {
        dt_Kind<JfetRecord> k(c, x, kListJfets, "JFET Devices", 12);
        dt_Fets(k, false);
        k.MoveInto(out);
    }
    // The pairing is worked out anew on each call from the registered kinds; a title without
    // devices adds no section.
    for (const dt_MosfetTable& t : dt_MosfetTables()) dt_Mosfets(c, x, out, t.list, t.title, t.alsoList);
    {
        dt_Kind<GaasfetRecord> k(c, x, kListGaasfets, "GaAsFET Devices", 12);
        dt_Fets(k, true);
        k.MoveInto(out);
    }
    std::vector<DeviceTableSection> lines, reactive;
    dt_Passives(c, x, out, lines, reactive);
    for (auto& s : lines) out.push_back(std::move(s));
    for (auto& s : reactive) out.push_back(std::move(s));
    {
        dt_Kind<OpampRecord> k(c, x, kListOpamps, "Opamp Devices", 12);
        // The opamp load keeps no condition of its own.
        k.Condition([](const OpampRecord&) { return 0; }, false);
        k.MoveInto(out);
    }
    {
        dt_Kind<SwitchRecord> k(c, x, kListSwitches, "Switch Devices", 13);
        k.PowerTerms(false);
        k.Row("PD", [](const SwitchRecord& s) { return s.power; });
        k.PinCurrents();
        k.Row("ISource", [](const SwitchRecord& s) { return s.current; });
        k.Condition([](const SwitchRecord& s) { return s.state; });
        k.MoveInto(out);
    }
    dt_SmoothSwitches<CurrentSwitchRecord>(c, x, kListWSwitches, "W Devices", out);
    dt_SmoothSwitches<VoltageSwitchRecord>(c, x, kListSSwitches, "S Devices", out);
    dt_BranchSources<SineSourceRecord>(c, x, kListSineSources, "Sine Source Devices", out);
    dt_BranchSources<PulseSourceRecord>(c, x, kListPulseSources, "Pulse Source Devices", out);
    dt_BranchSources<UserSourceRecord>(c, x, kListUserSources, "User Source Devices", out);
    dt_GeneratingSources<LinearDependentRecord>(c, x, kListDependentSources, "Dependent Source Devices", out,
                                                [](auto& k, const LinearDependentRecord& s) {
                                                    // The output current as the load computes it for its power.
                                                    switch (s.componentType - 26) {
                                                    // Component types 26, 27 and 28 take the first three
                                                    // cases, other values the last. For type 26 a gain
                                                    // of 10 and control nodes 0.2 V apart give 2. The
                                                    // last case reads the entry after branch, not branch
                                                    // itself.
                                                    case 0: return s.gain * (k.X(s.controlPlus) - k.X(s.controlMinus));
                                                    case 1: return s.gain * k.X(s.branch);
                                                    case 2: return k.X(s.branch);
                                                    default: return k.X(s.branch + 1);
                                                    }
                                                });
    dt_GeneratingSources<PolySourceRecord>(c, x, kListPolySources, "SPICE Poly Devices", out,
                                           [](auto& k, const PolySourceRecord& s) {
                                               // The load keeps pinCurrent only while something
                                               // reads it: E and H (kinds 52, 53) carry their
                                               // current in their own branch, G and F output it.
                                               return s.sourceKind >= 52 ? k.X(s.branch) : s.lastOutput;
                                           });
    dt_GeneratingSources<SourceRecord>(
        c, x, kListSpiceSources, "SPICE Source Devices", out,
        [](auto& k, const SourceRecord& s) { return s.sourceKind == kSourceVoltage ? k.X(s.branch) : s.current; });
    return out;
}

// Tables come in the order of these calls, and a list that yields none is passed over. Apart from
// the MOSFET lists the filter is 0, which keeps dt_LevelAccepted from reading a level.
std::vector<ModelParameterTable> CollectModelParameterTables(CompiledCircuit& c) {
    std::vector<ModelParameterTable> out;
    dt_ModelTable<ResistorRecord>(c, kListResistors, 0, out);
    dt_ModelTable<CapacitorRecord>(c, kListCapacitors, 0, out);
    dt_ModelTable<InductorRecord>(c, kListInductors, 0, out);
    dt_ModelTable<DiodeRecord>(c, kListDiodes, 0, out);
    dt_ModelTable<SineSourceRecord>(c, kListSineSources, 0, out);
    dt_ModelTable<BipolarRecord>(c, kListBipolars, 0, out);
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        if (!facts.deviceTable) continue;
        // A first entry of 0 asks for one table across the levels; nonzero entries each ask for a
        // table of their own, and other zeros are skipped. So {0, 0} gives one table, {1, 2} gives
        // two, and {0, 2} gives the full table followed by one for level 2. Tables without devices
        // are dropped.
        if (facts.modelTableLevels[0] == 0) dt_ModelTable<MosfetRecord>(c, facts.list, 0, out);
        for (int level : facts.modelTableLevels)
            if (level) dt_ModelTable<MosfetRecord>(c, facts.list, level, out);
    }
    dt_ModelTable<JfetRecord>(c, kListJfets, 0, out);
    dt_ModelTable<OpampRecord>(c, kListOpamps, 0, out);
    dt_ModelTable<PulseSourceRecord>(c, kListPulseSources, 0, out);
    dt_ModelTable<GaasfetRecord>(c, kListGaasfets, 0, out);
    dt_ModelTable<VoltageSwitchRecord>(c, kListSSwitches, 0, out);
    dt_ModelTable<CurrentSwitchRecord>(c, kListWSwitches, 0, out);
    return out;
}

// Writes what the output's switches ask for and returns silently if the file is closed or the
// document has no compiled circuit. Passing sections saves collecting them again.
void WriteDeviceVariables(NumericOutput& output, CCTDoc* document, const std::vector<double>& solution,
                          const std::vector<DeviceTableSection>* sections) {
    if (!output.IsOpen()) return;
    CompiledCircuit* circuit = FindCompiledCircuit(document);
    if (!circuit) return;
    const bool operatingPoint = output.Switch(kIncludeOperatingPoint);
    const bool models = output.Switch(kIncludeModelParameters);
    // Written directly in this call, ahead of the hand-over below, so the operating point precedes
    // the device tables.
    if (operatingPoint) output.WriteOperatingPoint(CollectOperatingPoint(document, solution, true));
    if (!operatingPoint && !models) return;
    // The switches are read now and captured as plain values, so the callback uses the settings of
    // this moment.
    const bool zero = output.Switch(kIncludeZeroParameters);
    const bool undefined = output.Switch(kIncludeUndefinedParameters);
    // Collected here, from the circuit as it stands; the formatting may be a helper's.
    // Each table is moved into place: a million-part circuit's device rows are
    // tens of megabytes, and a second copy of them made the run's largest moment.
    auto tables = std::make_shared<std::pair<std::vector<ModelParameterTable>, std::vector<DeviceTableSection>>>();
    // A part that is not wanted stays an empty vector; the flags passed along tell
    // WriteDeviceTables which parts to write.
    if (models) tables->first = CollectModelParameterTables(*circuit);
    if (operatingPoint) {
        if (sections)
            tables->second = *sections;  // the caller keeps its own
        else
            tables->second = CollectDeviceSections(*circuit, solution, output.kind == kAnalysisAc);
    }
    // Captures the shared pointer and flags by value and nothing of the circuit or the solution.
    // The tables live until the last copy of the callback is gone.
    output.WriteMadeElsewhere([tables, models, operatingPoint, zero, undefined](NumericOutput& out) {
        out.WriteDeviceTables(tables->first, tables->second, models, operatingPoint, zero, undefined);
    });
}

// Takes a snapshot that can be written later, to more than one output if need be, since it is
// shared as const. The two flags say which parts to gather and are stored with it for the later
// comparison with the switches.
std::shared_ptr<const CollectedDeviceVariables> CollectDeviceVariables(
    CCTDoc* document, const std::vector<double>& solution, bool operatingPoint, bool models,
    std::shared_ptr<const std::vector<DeviceTableSection>> sections) {
    CompiledCircuit* circuit = FindCompiledCircuit(document);
    // Device sections are not collected here: an operating point asked for without them gives
    // nullptr, as does a document without a compiled circuit.
    if (!circuit || (operatingPoint && !sections)) return nullptr;
    auto collected = std::make_shared<CollectedDeviceVariables>();
    collected->operatingPoint = operatingPoint;
    collected->models = models;
    if (operatingPoint) {
        collected->point = CollectOperatingPoint(document, solution, true);
        // The names are read now: the lookup points into this copy's tables.
        OperatingPointData& point = collected->point;
        if (point.nodeNameOf) {
            point.nodeNames.reserve(point.nodeVoltages.size());
            // One name per node voltage, by the same index, so names and voltages stay matched
            // once the lookup is gone.
            for (size_t i = 0; i < point.nodeVoltages.size(); ++i) point.nodeNames.push_back(point.nodeNameOf(i));
            // Cleared only after the names are stored; from here on the snapshot no longer relies
            // on the lookup.
            point.nodeNameOf = nullptr;
        }
        // Shares the caller's sections instead of copying them, which the pointer to const makes
        // possible.
        collected->sections = std::move(sections);
    }
    if (models) collected->modelTables = CollectModelParameterTables(*circuit);
    return collected;
}

// False means that nothing was written because the snapshot is missing or does not fit this
// output, so the caller has to provide the data another way. True also covers the cases with
// nothing to write.
bool WriteCollectedDeviceVariables(NumericOutput& output,
                                   const std::shared_ptr<const CollectedDeviceVariables>& collected) {
    const bool operatingPoint = output.Switch(kIncludeOperatingPoint);
    const bool models = output.Switch(kIncludeModelParameters);
    // Both flags must match exactly; a snapshot with more than the switches ask for is turned down
    // as well. This is tested before the file is, so a closed output with a snapshot that does not
    // fit still returns false.
    if (!collected || collected->operatingPoint != operatingPoint || collected->models != models) return false;
    if (!output.IsOpen() || (!operatingPoint && !models)) return true;
    const bool zero = output.Switch(kIncludeZeroParameters);
    const bool undefined = output.Switch(kIncludeUndefinedParameters);
    // Holding the snapshot by shared pointer keeps it alive until the callback has run, even if
    // the caller lets go of it at once.
    output.WriteMadeElsewhere([collected, models, operatingPoint, zero, undefined](NumericOutput& out) {
        // Written inside the callback, unlike in WriteDeviceVariables, so the operating point and
        // the tables are made together in this order.
        if (operatingPoint) out.WriteOperatingPoint(collected->point);
        // Stands in when the snapshot was made for model parameters alone and has no sections to
        // point to.
        const std::vector<DeviceTableSection> none;
        out.WriteDeviceTables(collected->modelTables, collected->sections ? *collected->sections : none, models,
                              operatingPoint, zero, undefined);
    });
    return true;
}
