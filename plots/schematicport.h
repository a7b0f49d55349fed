// The values a run leaves on its schematic: node voltages and, per placed
// part, its currents, powers and condition, taken from the compiled circuit
// while its operating point is still there; and the animated parts that show
// a run's points. The schematic's owner installs the port at start-up; without
// it (a program with no schematic window) a run leaves nothing on a schematic,
// as for a SPICE text circuit.
#pragma once

#include <vector>

class CCTDoc;
struct DeviceTableSection;
struct SimulatorState;

class SchematicRunValuesPort {
public:
    virtual ~SchematicRunValuesPort() = default;
    virtual void RequestOutputs(CCTDoc* circuit, SimulatorState& state) = 0;
    virtual void ShowRunValues(CCTDoc* circuit, SimulatorState& state, const std::vector<double>& solution, bool ac,
                               const std::vector<DeviceTableSection>* sections) = 0;
    virtual void CaptureDisplays(CCTDoc* circuit, const std::vector<double>& solution, double time) = 0;
    virtual bool CapturesDisplays(CCTDoc* circuit) = 0;
    virtual void RedrawDisplays(CCTDoc* circuit) = 0;
    virtual void RefreshRunValues(CCTDoc* circuit, const std::vector<double>& solution) = 0;
};
SchematicRunValuesPort& SchematicRunValues();
// Installs the port; null restores the null object. Returns the previous one.
SchematicRunValuesPort* InstallSchematicRunValues(SchematicRunValuesPort* port);

// Before the runs of a schematic's analysis: every device computes its
// currents, powers and condition until the operating point's values are
// taken (the solver's own request, which ShowRunValuesOnSchematic drops).
inline void RequestRunValueOutputs(CCTDoc* circuit, SimulatorState& state) {
    SchematicRunValues().RequestOutputs(circuit, state);
}

// After an operating point (the solution by equation number): hands the run's
// values to the circuit's schematic. Nothing for a SPICE text circuit or a
// circuit without a compile. `sections`: the device tables of a point that
// ran on a circuit of its own (a case worker's), in place of those of the
// circuit's devices, which never ran it.
inline void ShowRunValuesOnSchematic(CCTDoc* circuit, SimulatorState& state, const std::vector<double>& solution,
                                     bool ac, const std::vector<DeviceTableSection>* sections = nullptr) {
    SchematicRunValues().ShowRunValues(circuit, state, solution, ac, sections);
}

// At an accepted point of a run: the schematic's animated parts take the
// point's values (node voltages, meter and LED currents, digital levels).
// Nothing is drawn; AnimateWait decides when the schematic shows them.
inline void CaptureSchematicDisplays(CCTDoc* circuit, const std::vector<double>& solution, double time) {
    SchematicRunValues().CaptureDisplays(circuit, solution, time);
}
// Whether CaptureSchematicDisplays has anything to capture on the circuit.
inline bool CapturesSchematicDisplays(CCTDoc* circuit) { return SchematicRunValues().CapturesDisplays(circuit); }
// Asks the schematic of a circuit with animated parts to draw them again.
inline void RedrawSchematicDisplays(CCTDoc* circuit) { SchematicRunValues().RedrawDisplays(circuit); }
// A step of an animated run: the node and part values the schematic already
// shows take the point's real solution (nothing when it shows none).
inline void RefreshSchematicRunValues(CCTDoc* circuit, const std::vector<double>& solution) {
    SchematicRunValues().RefreshRunValues(circuit, solution);
}
