// The digital part of a compiled circuit and of its runs: the tables built
// from the circuit's digital parts (devices, their models' timing and drive,
// the A/D and D/A interfaces) and, per run, the event kernel coupled to the
// analog engine. Installed at start-up through the compiler's and the
// engine's ports.
#pragma once

class DigitalCircuitBuilder;
class DigitalSimulator;

namespace digital {

DigitalCircuitBuilder& CircuitBuilder();
DigitalSimulator& Simulator();

}  // namespace digital

// Registers the digital messages and installs the builder and the simulator.
void InstallDigitalSimulation();

namespace digital {

}  // namespace digital
