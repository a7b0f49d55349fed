/*
 * Turns a circuit's noisy devices into a flat list of noise current sources between node pairs,
 * rebuilt for one frequency at a time. AllocateNoiseSources reserves the list's room from the
 * device counts, then BuildNoiseSources clears it and passes one NoiseSink to the engine's
 * resistors and switches and after them to the installed row sources. Resistances are the ones
 * earlier loads left in the state and the device records, so the circuit must have been loaded
 * first. The table of installed sources is shared by all runs.
 */
#include "engine/noise.h"

#include <cmath>
#include <new>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/switches.h"
#include "core/result.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// Indexed directly by row number; rows start at 1, hence the extra element, and slot 0 stays null.
// The pointers are not owned, so an installed object must outlive the runs that use it.
NoiseKindSources* gNoiseRowSources[kDeviceLoadRowCount + 1] = {};

int32_t ns_Count(const CompiledCircuit* circuit, int list) {
    return circuit ? circuit->devices.lists[list].pool.count : 0;
}

// A noisy kind whose circuit has devices but no installed sources fails the
// run rather than leaving its noise out.
bool ns_NoiseLeftOut(const CompiledCircuit& circuit) {
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        // Kinds that declare no noise, have no load row or belong to the engine's own rows need no
        // installed sources and cannot fail the run.
        if (facts.noiseSources == 0 || facts.loadRow <= 0 || IsEngineElementRow(facts.loadRow)) continue;
        if (!gNoiseRowSources[facts.loadRow] && ns_Count(&circuit, facts.list) > 0) return true;
    }
    return false;
}

// A resistor's temperature in kelvin: the run temperature, or its model's
// own absolute or relative temperature.
double ns_ResistorKelvin(const ResistorRecord& r, double runTemperature) {
    double celsius = runTemperature;
    // An absolute temperature wins over a relative one. At a run temperature of 27, a T_REL_GLOBAL
    // of 10 gives 37 degrees or 310.15 K, while a T_ABS of 50 gives 323.15 K whatever the run
    // temperature.
    if (NoiseModelGiven(r.model, "T_ABS")) {
        celsius = NoiseModelValue(r.model, "T_ABS", celsius);
    } else if (NoiseModelGiven(r.model, "T_REL_GLOBAL")) {
        celsius += NoiseModelValue(r.model, "T_REL_GLOBAL", 0.0);
    }
    return celsius + kNoiseKelvinOffset;
}

void ns_Resistors(NoiseSink& sink) {
    SimulatorState& state = sink.State();
    const std::vector<double>& effective = state.ElementMemory.resistorEffective;
    ForEachRecord<ResistorRecord>(state.Circuit, kListResistors, [&](ResistorRecord& r, int32_t position) {
        if (!r.noise) return;
        // NM scales the amplitude, not the power: a value of 2 doubles the current and so
        // quadruples the noise power. Zero silences the resistor.
        const double multiplier = NoiseModelValue(r.model, "NM", 1.0);
        if (multiplier == 0.0) return;
        const size_t index = static_cast<size_t>(position);
        const double resistance = index < effective.size() ? effective[index] : r.working;
        // Written as a negated test so that NaN is refused along with zero and negative values,
        // which would break the division or the root below.
        if (!(resistance > 0.0)) return;
        const double kelvin = ns_ResistorKelvin(r, sink.RunTemperature());
        // For 1 kOhm at 27 degrees this is sqrt(4 * 1.3806226e-23 * 300.15 / 1000), about 4.07e-12
        // A per root hertz.
        sink.Add(multiplier * std::sqrt(4.0 * kNoiseBoltzmann * kelvin / resistance), r.node1, r.node2);
    });
}

// A switch noises as the resistance its last load chose, at the circuit's temperature.
template <class Record>
void ns_Switches(NoiseSink& sink, const DeviceKindOf<Record>& kind, double (*resistance)(const Record&),
                 void (*pins)(const Record&, int32_t&, int32_t&)) {
    SimulatorState& state = sink.State();
    const double kelvin = sink.RunTemperature() + kNoiseKelvinOffset;
    kind.ForEach(state.Circuit, [&](Record& r) {
        const double ohms = ClampToRmin(resistance(r), state.Options.rmin);
        if (!(ohms > 0.0)) return;
        int32_t a = 0, b = 0;
        pins(r, a, b);
        sink.Thermal(kelvin, 1.0 / ohms, a, b);
    });
}

}  // namespace

void NoiseSourceList::Release() {
    // Swapping with an empty vector gives the storage back, which clear() would not do.
    std::vector<NoiseSourceEntry>().swap(sources);
    capacity = 0;
    allocated = false;
}

NoiseSink::NoiseSink(SimulatorState& state, NoiseSourceList& list, double frequency, double runTemperature)
    : state_(state),
      list_(list),
      frequency_(frequency > 0.0 ? frequency : kNoiseLowestFrequency),
      runTemperature_(runTemperature) {}

void NoiseSink::Add(double amplitude, int32_t node1, int32_t node2) {
    // A current that leaves and enters the same node cancels out.
    if (node1 == node2) return;
    // The list was sized for the most every kind adds; a kind that adds more
    // still counts (the list grows) rather than losing its noise.
    list_.sources.push_back(NoiseSourceEntry{amplitude, node1, node2});
}

void NoiseSink::Thermal(double kelvin, double conductance, int32_t node1, int32_t node2) {
    // The absolute value keeps the root real for a negative conductance.
    Add(std::sqrt(4.0 * kNoiseBoltzmann * kelvin * std::fabs(conductance)), node1, node2);
}

void InstallNoiseKindSources(int row, NoiseKindSources* sources) {
    // A row outside the table is ignored without an error.
    if (row >= 1 && row <= kDeviceLoadRowCount) gNoiseRowSources[row] = sources;
}

size_t NoiseSourceCapacity(const CompiledCircuit& circuit) { return RegisteredNoiseCapacity(circuit.devices); }

int AllocateNoiseSources(const SimulatorState& state, NoiseSourceList& list, bool noiseActive) {
    if (!noiseActive) return kOk;
    list.capacity = state.Circuit ? NoiseSourceCapacity(*state.Circuit) : 0;
    try {
        list.sources.clear();
        list.sources.reserve(list.capacity + 1);
    } catch (const std::bad_alloc&) {
        // Leaves the list empty and marked as not allocated when the reservation fails.
        list.Release();
        return kResultNoMemory;
    }
    list.allocated = true;
    return kOk;
}

int BuildNoiseSources(SimulatorState& state, NoiseSourceList& list, bool noiseActive, double frequency,
                      double runTemperature) {
    if (!noiseActive) return kOk;
    // Clearing keeps the reserved storage, so rebuilding at the next frequency normally allocates
    // nothing.
    list.sources.clear();
    if (!state.Circuit) return kOk;
    NoiseSink sink(state, list, frequency, runTemperature);
    ns_Resistors(sink);
    ns_Switches<SwitchRecord>(
        sink, SwitchDeviceKind(), [](const SwitchRecord& r) { return r.resistance; },
        [](const SwitchRecord& r, int32_t& a, int32_t& b) { a = r.nodes[0], b = r.nodes[1]; });
    ns_Switches<VoltageSwitchRecord>(
        sink, VoltageSwitchDeviceKind(), [](const VoltageSwitchRecord& r) { return r.sw.resistance; },
        [](const VoltageSwitchRecord& r, int32_t& a, int32_t& b) { a = r.nodes[0], b = r.nodes[1]; });
    ns_Switches<CurrentSwitchRecord>(
        sink, CurrentSwitchDeviceKind(), [](const CurrentSwitchRecord& r) { return r.sw.resistance; },
        [](const CurrentSwitchRecord& r, int32_t& a, int32_t& b) { a = r.node1, b = r.node2; });
    // Checked before any installed source runs. On this failure the list already holds the
    // resistors' and switches' sources, so a caller must not use it after a non-zero result.
    if (ns_NoiseLeftOut(*state.Circuit)) return kResultNotBuilt;
    // The registered kinds' sources in registration order.
    for (const DeviceKindFacets* facets : RegisteredDeviceKindFacets()) {
        // A null entry is passed over: the check above has already failed the run if a kind
        // outside the engine's rows that declares noise has devices but no sources.
        NoiseKindSources* sources = facets->Row() > 0 ? gNoiseRowSources[facets->Row()] : nullptr;
        if (sources)
            if (int rc = sources->AddNoiseSources(sink)) return rc;
    }
    return kOk;
}

double NoiseModelValue(const ModelRecord* model, const char* name, double fallback) {
    if (!model || !model->Values) return fallback;
    const int index = FindModelParamIndex(model->ModelType, name);
    if (index < 0) return fallback;
    const double value = model->Values[index];
    // Looks only at the value, not at the Given flags, so a parameter that holds a value without
    // having been given is still returned; callers that need to know the difference ask
    // NoiseModelGiven.
    return IsUnsetValue(value) ? fallback : value;
}

bool NoiseModelGiven(const ModelRecord* model, const char* name) {
    if (!model || !model->Values || !model->Given) return false;
    const int index = FindModelParamIndex(model->ModelType, name);
    return index >= 0 && model->Given[index] != 0;
}
