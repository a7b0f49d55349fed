// What the shape libraries install in the program: the services component
// definitions use, the circuit file's shape sections, and the loading of the
// standard library at start-up (freed at shutdown).
#pragma once

class StartupRegistry;

void InstallShapeLibraries();
void RegisterShapeStartup(StartupRegistry& registry);
