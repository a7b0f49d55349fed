// The digital part of a compiled circuit and of its runs: the tables built
// from the circuit's digital parts (devices, their models' timing and drive,
// the A/D and D/A interfaces) and, per run, the event kernel coupled to the
// analog engine. Installed at start-up through the compiler's and the
// engine's ports.
#pragma once

#include <memory>

class DigitalCircuitBuilder;
class DigitalSimulator;

namespace digital {

DigitalCircuitBuilder& CircuitBuilder();
DigitalSimulator& Simulator();

}  // namespace digital

// Registers the digital messages and installs the builder and the simulator.
void InstallDigitalSimulation();

struct CompiledCircuit;
struct SchematicObject;

namespace digital {

class Kernel;
struct DigitalOptions;

// A kernel of the compiled circuit's digital devices for static analysis
// (path delays): fan-out lists laid out and timing in ticks of `tick`
// seconds; nothing runs. Null when the circuit has no digital tables.
std::unique_ptr<Kernel> MakeStaticKernel(const CompiledCircuit& compiled, const DigitalOptions& options, double tick);
// The part digital device `device` (numbered from 1) was built from; null
// for none.
SchematicObject* DevicePart(const CompiledCircuit& compiled, int device);

}  // namespace digital
