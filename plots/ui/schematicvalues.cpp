/*
 * Carries a run's results to the parts of a schematic. sv_Schematic is the port: it finds the
 * schematic and its compiled circuit, then chooses how much to read. For values shown on the
 * schematic, sv_Source gathers every device's table and hands it to TakeRunValues. For animated
 * parts at a single point, sv_PointSource reads just solution entries, and
 * sv_CaptureDeviceDisplays walks the compiled LED, relay and digit records. All of them index the
 * same solution vector, where entry 0 and anything beyond the end count as having no value.
 */
#include "plots/ui/schematicvalues.h"

#include <cctype>
#include <map>
#include <string>
#include <unordered_map>

#include "analysis/devtables.h"
#include "compiler/compiled.h"
#include "compiler/display_records.h"
#include "compiler/source_record.h"
#include "compiler/inductor_record.h"
#include "compiler/transformer_record.h"
#include "document/component_defs.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "engine/state.h"
#include "expr/devicelist.h"
#include "library/display_draw.h"
#include "schematic/animate.h"
#include "schematic/attrdlg_rules.h"
#include "schematic/runvalues.h"
#include "shell/document.h"

namespace {

// One device's values by quantity letter, and its condition.
struct sv_Device {
    // The case of the key tells quantities apart: upper case holds power terms, lower case pin
    // currents, and key 0 the first pin current. 'D' and 'd' are therefore different values of the
    // same device.
    std::map<char, double> values;
    int condition = 0;
};

// Reads all device tables once in the constructor and answers later questions from the map. It
// keeps references to the circuit and the solution, so both must outlive it.
class sv_Source final : public RunValueSource {
public:
    sv_Source(CompiledCircuit& circuit, const std::vector<double>& solution, bool ac,
              const std::vector<DeviceTableSection>* sections = nullptr)
        : circuit_(circuit), solution_(solution) {
        // Sections passed by the caller are used as they are; collecting them is the costly part
        // and happens only when none are given. own must stay a named local, since the loop below
        // refers to it.
        const std::vector<DeviceTableSection> own = sections ? std::vector<DeviceTableSection>()
                                                             : CollectDeviceSections(circuit, solution, ac);
        for (const DeviceTableSection& section : sections ? *sections : own)
            for (size_t d = 0; d < section.names.size(); ++d) Take(section, d);
    }
    // Leaves value untouched when the device or the letter is unknown. The second element is set
    // to 0 on success.
    bool PartValue(const SchematicObject& part, char letter, double value[2]) override {
        const sv_Device* device = Find(part);
        if (!device) return false;
        const auto v = device->values.find(letter);
        if (v == device->values.end()) return false;
        value[0] = v->second;
        value[1] = 0.0;
        return true;
    }
    int PartCondition(const SchematicObject& part) override {
        const sv_Device* device = Find(part);
        return device ? device->condition : 0;
    }
    bool NodeValue(int node, double value[2]) override {
        if (node <= 0 || static_cast<size_t>(node) >= solution_.size()) return false;
        value[0] = solution_[static_cast<size_t>(node)];
        value[1] = 0.0;
        return true;
    }
    // A transformer part's record links its two winding inductors.
    bool WindingValues(const SchematicObject& part, int winding, double stored[2], double current[2]) override {
        if (!part.definition || part.definition->type != kTypeTransformer) return false;
        PartLink* link = circuit_.FindLink(&part);
        const auto* transformer = link ? static_cast<const TransformerCouplingRecord*>(link->record) : nullptr;
        // Winding 0 is the primary and any other number the secondary. A part without a link or
        // record ends up with a null winding and returns false.
        const InductorRecord* w = !transformer ? nullptr : winding == 0 ? transformer->primary : transformer->secondary;
        if (!w) return false;
        stored[0] = PowerRead(*w, kPowerStored);
        stored[1] = 0.0;
        // A winding whose branch has no entry in the solution reports a current of 0, yet the call
        // still succeeds because the stored value is available.
        current[0] = w->branch > 0 && static_cast<size_t>(w->branch) < solution_.size()
                         ? solution_[static_cast<size_t>(w->branch)]
                         : 0.0;
        current[1] = 0.0;
        return true;
    }

private:
    // The rows of a section name the quantities: power terms by "PD", "PG",
    // "PS"; pin currents by "I" and the terminal letter, the first of them
    // being the device's own current.
    void Take(const DeviceTableSection& section, size_t d) {
        // The entry is made on first use, so a name that turns up in several sections gathers all
        // its values in one place.
        sv_Device& device = devices_[std::string(section.names[d])];
        // The group lasts from one heading to the next. Value rows ahead of the first heading, or
        // under one that names neither power nor pins, are passed over; condition rows count in
        // any group.
        enum { kOther, kPowers, kPins } group = kOther;
        for (const DeviceTableRow& row : section.rows) {
            if (row.kind == DeviceTableRow::kHeading) {
                group = row.label.find("Power") != std::string::npos ? kPowers
                        : row.label.find("Pin") != std::string::npos ? kPins
                                                                      : kOther;
                continue;
            }
            if (row.kind == DeviceTableRow::kCondition) {
                if (d < row.conditions.size()) device.condition = row.conditions[d];
                continue;
            }
            // A row may hold fewer values than the section has names; a device past its end simply
            // gets nothing from it.
            if (d >= row.values.size()) continue;
            const double v = row.values[d];
            if (group == kPowers && row.label.size() == 2 && row.label[0] == 'P') {
                device.values[static_cast<char>(std::toupper(static_cast<unsigned char>(row.label[1])))] = v;
            } else if (group == kPins) {
                // The first pin row with a value for this device fills key 0, whatever its label.
                // Rows "ID" = 0.002 and "IG" = 0 thus give key 0 = 0.002, 'd' = 0.002 and 'g' = 0.
                if (!device.values.count(0)) device.values[0] = v;
                if (row.label.size() == 2 && (row.label[0] == 'I' || row.label[0] == 'i'))
                    device.values[static_cast<char>(std::tolower(static_cast<unsigned char>(row.label[1])))] = v;
            }
        }
    }
    // Looks the part up by its name in upper case. The keys come unchanged from the section names,
    // so those have to be in upper case for a match. A part with no name has no values.
    const sv_Device* Find(const SchematicObject& part) const {
        const char* name = GetAttributeText(&part, kAttrPart);
        if (!name || !*name) return nullptr;
        std::string upper(name);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto found = devices_.find(upper);
        return found == devices_.end() ? nullptr : &found->second;
    }

    CompiledCircuit& circuit_;
    const std::vector<double>& solution_;
    std::unordered_map<std::string, sv_Device> devices_;
};

// The value of a solution entry; false outside the solution.
bool sv_Entry(const std::vector<double>& solution, int index, double* value) {
    if (index <= 0 || static_cast<size_t>(index) >= solution.size()) return false;
    *value = solution[static_cast<size_t>(index)];
    return true;
}

// Node values and the meters' own currents: what the animated parts read at
// a point, without the cost of every device's table.
class sv_PointSource final : public RunValueSource {
public:
    // The circuit may be null: meter currents are then unavailable, while node values still work
    // because they need only the solution.
    sv_PointSource(CompiledCircuit* circuit, const std::vector<double>& solution)
        : circuit_(circuit), solution_(solution) {}
    // An ammeter reads the current through its sensor.
    bool PartValue(const SchematicObject& part, char letter, double value[2]) override {
        if (letter != 0 || !circuit_ || !part.definition || part.definition->type != kTypeMeter) return false;
        PartLink* link = circuit_->FindLink(&part);
        // The record is cast to a meter record without any check of its own, so the link's kind
        // has to be tested first.
        if (!link || link->deviceKind != kTypeMeter || !link->record) return false;
        const SourceRecord* sensor = static_cast<const BarMeterRecord*>(link->record)->sensor;
        value[1] = 0.0;
        return sensor && sv_Entry(solution_, sensor->branch, &value[0]);
    }
    int PartCondition(const SchematicObject&) override { return 0; }
    bool NodeValue(int node, double value[2]) override {
        value[1] = 0.0;
        return sv_Entry(solution_, node, &value[0]);
    }

private:
    CompiledCircuit* circuit_;
    const std::vector<double>& solution_;
};

uint8_t sv_PartColour(const SchematicObject& part) { return part.borderColor != 74 ? part.borderColor : 0; }

// The displays whose values are device currents and digital levels: analog
// LEDs light from their diode's current, relays pull in from their coil's,
// digital LEDs and seven-segment digits show the levels of their inputs.
void sv_CaptureDeviceDisplays(CCirDoc& document, CompiledCircuit& compiled, const std::vector<double>& solution) {
    DisplayStateMap& states = document.displayStates;
    ForEachRecord<AnalogLedRecord>(&compiled, kListAnalogLeds, [&](AnalogLedRecord* led) {
        double current = 0;
        // A record that lacks its part, its sensor or a solution entry is skipped before
        // TakeDisplayState, so whatever state the part had stays as it was.
        if (!led->part || !led->sensor || !sv_Entry(solution, led->sensor->branch, &current)) return;
        TakeDisplayState<AnalogLedDisplayState>(states, led->part)->Capture(current, led->forwardCurrent);
    });
    ForEachRecord<RelayRecord>(&compiled, kListRelays, [&](RelayRecord* relay) {
        double current = 0;
        if (!relay->part || !relay->coilSensor || !sv_Entry(solution, relay->coilSensor->branch, &current)) return;
        // Capture receives these by position, so the order here is part of the call: lin, ion,
        // ioff, ron, roff.
        const double parameters[5] = {relay->lin, relay->ion, relay->ioff, relay->ron, relay->roff};
        TakeDisplayState<RelayDisplayState>(states, relay->part)->Capture(parameters, current, relay->bidirectional != 0);
    });
    const std::vector<int16_t>& levels = compiled.digitalStates;
    // Gives -1 for a node that has no level. The two users differ: a digital LED is then left
    // alone, while a segment input counts as 0.
    auto level = [&](int node) -> int {
        if (node <= 0 || static_cast<size_t>(node) >= levels.size()) return -1;
        return DigitalLevel(static_cast<uint16_t>(levels[static_cast<size_t>(node)]));
    };
    // level refuses node 0, so a vector of fewer than two entries has nothing to read.
    if (!compiled.hasDigitalParts || levels.size() < 2) return;
    ForEachRecord<DigitalLedRecord>(&compiled, kListDigitalLeds, [&](DigitalLedRecord* led) {
        const int l = level(led->node);
        // A level without a style name is dropped here, before it is used as an index into the
        // document's digital state styles.
        if (!led->part || l < 0 || !LedLevelStyleName(l)) return;
        TakeDisplayState<LedDisplayState>(states, led->part)->colour = document.fonts.digitalState[l].color;
    });
    ForEachRecord<SevenSegmentRecord>(&compiled, kListSevenSegments, [&](SevenSegmentRecord* digit) {
        if (!digit->part) return;
        uint16_t inputs[kSegmentCount];
        for (int n = 0; n < kSegmentCount; ++n) {
            const int l = level(digit->nodes[n]);
            inputs[n] = static_cast<uint16_t>(l < 0 ? 0 : l);
        }
        const bool high = SevenSegmentActiveHigh(GetAttributeText(digit->part, kAttrOnState));
        TakeDisplayState<SevenSegmentDisplayState>(states, digit->part)
            ->Capture(inputs, high, sv_PartColour(*digit->part));
    });
}

// The schematic's side of the run values.
class sv_Schematic final : public SchematicRunValuesPort {
public:
    void RequestOutputs(CCTDoc* circuit, SimulatorState& state) override;
    void ShowRunValues(CCTDoc* circuit, SimulatorState& state, const std::vector<double>& solution, bool ac,
                       const std::vector<DeviceTableSection>* sections) override;
    void CaptureDisplays(CCTDoc* circuit, const std::vector<double>& solution, double time) override;
    bool CapturesDisplays(CCTDoc* circuit) override;
    void RedrawDisplays(CCTDoc* circuit) override;
    void RefreshRunValues(CCTDoc* circuit, const std::vector<double>& solution) override;
};

sv_Schematic sv_schematic;

}  // namespace

// The dynamic cast yields null for a null pointer as well as for another kind of document, so both
// answer false.
bool sv_Schematic::CapturesDisplays(CCTDoc* circuit) {
    const auto* schematic = dynamic_cast<const CCirDoc*>(circuit);
    return schematic && HasAnimatedParts(*schematic);
}

void sv_Schematic::CaptureDisplays(CCTDoc* circuit, const std::vector<double>& solution, double time) {
    // This test also proves the document's type, which is what allows the unchecked cast on the
    // next line.
    if (!CapturesDisplays(circuit)) return;
    auto* schematic = static_cast<CCirDoc*>(circuit);
    CompiledCircuit* compiled = FindCompiledCircuit(circuit);
    // The compiled circuit may be missing. The animated parts are still captured from node values;
    // only the displays that need compiled records are left out.
    sv_PointSource source(compiled, solution);
    CaptureDisplayStates(*schematic, source, time);
    if (compiled) sv_CaptureDeviceDisplays(*schematic, *compiled, solution);
}

void sv_Schematic::RedrawDisplays(CCTDoc* circuit) {
    auto* schematic = dynamic_cast<CCirDoc*>(circuit);
    if (!schematic || !HasAnimatedParts(*schematic)) return;
    if (CMDIView* view = schematic->MainView()) view->Redraw(24);
}

// Updates values the schematic already holds and never puts up new ones. The device tables are
// collected anew from the given solution, as for a run that is not AC.
void sv_Schematic::RefreshRunValues(CCTDoc* circuit, const std::vector<double>& solution) {
    auto* schematic = dynamic_cast<CCirDoc*>(circuit);
    if (!schematic || !HoldsRunValues(*schematic)) return;
    CompiledCircuit* compiled = FindCompiledCircuit(circuit);
    if (!compiled) return;
    sv_Source source(*compiled, solution, false);
    TakeRunValues(*schematic, source);
}

void sv_Schematic::RequestOutputs(CCTDoc* circuit, SimulatorState& state) {
    if (!dynamic_cast<CCirDoc*>(circuit) || !state.Circuit) return;
    // SetDeviceFlags takes no list, so the scope naming this run's devices has to be in place
    // before the call.
    DeviceListScope scope(state.Circuit->devices);
    SetDeviceFlags(kRefSolver);
}

// Shows the run's values, then withdraws the device requests. The order matters: without ready
// sections, sv_Source collects the tables here, and that has to happen before the flags are
// cleared. After an AC analysis the LED, relay and digit states are left as they were.
void sv_Schematic::ShowRunValues(CCTDoc* circuit, SimulatorState& state, const std::vector<double>& solution, bool ac,
                                 const std::vector<DeviceTableSection>* sections) {
    auto* schematic = dynamic_cast<CCirDoc*>(circuit);
    CompiledCircuit* compiled = schematic ? FindCompiledCircuit(circuit) : nullptr;
    if (!compiled) return;
    sv_Source source(*compiled, solution, ac, sections);
    TakeRunValues(*schematic, source);
    if (!ac) sv_CaptureDeviceDisplays(*schematic, *compiled, solution);
    // The rest of the run computes only what its curves ask for.
    if (state.Circuit) {
        DeviceListScope scope(state.Circuit->devices);
        ClearDeviceFlags(kRefDeviceExpressions | kRefDisplay);
    }
}

// Hands over the address of the single static object, which lives as long as the program, so
// nobody has to free it.
void InstallSchematicRunValuesPort() { InstallSchematicRunValues(&sv_schematic); }
