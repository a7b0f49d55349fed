// The values a run leaves on its schematic: node voltages and, per placed
// part, its currents, powers and condition, taken from the compiled circuit
// while its operating point is still there.
#pragma once

#include <cstdint>
#include <vector>

class CCTDoc;
struct DeviceTableSection;
struct SimulatorState;

// Before the runs of a schematic's analysis: every device computes its
// currents, powers and condition until the operating point's values are
// taken (the solver's own request, which ShowRunValuesOnSchematic drops).
void RequestRunValueOutputs(CCTDoc* circuit, SimulatorState& state);

// After an operating point (the solution by equation number): hands the run's
// values to the circuit's schematic. Nothing for a SPICE text circuit or a
// circuit without a compile. `sections`: the device tables of a point that
// ran on a circuit of its own (a case worker's), in place of those of the
// circuit's devices, which never ran it.
void ShowRunValuesOnSchematic(CCTDoc* circuit, SimulatorState& state, const std::vector<double>& solution, bool ac,
                              const std::vector<DeviceTableSection>* sections = nullptr);

// At an accepted point of a run: the schematic's animated parts take the
// point's values (node voltages, meter and LED currents, digital levels).
// Nothing is drawn; AnimateWait decides when the schematic shows them.
void CaptureSchematicDisplays(CCTDoc* circuit, const std::vector<double>& solution, double time);
// Whether CaptureSchematicDisplays has anything to capture on the circuit.
bool CapturesSchematicDisplays(CCTDoc* circuit);
// Asks the schematic of a circuit with animated parts to draw them again.
void RedrawSchematicDisplays(CCTDoc* circuit);
// A step of an animated run: the node and part values the schematic already
// shows take the point's real solution (nothing when it shows none).
void RefreshSchematicRunValues(CCTDoc* circuit, const std::vector<double>& solution);
