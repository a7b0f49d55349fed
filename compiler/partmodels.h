// The compiler's side of the Attribute dialog's models (document/partmodels.h):
// models found through the circuit's definition pass and its libraries, and
// edited models written back into the circuit's text.
#pragma once

// Installs the port (InstallCompilerServices calls it).
void InstallPartModels();

