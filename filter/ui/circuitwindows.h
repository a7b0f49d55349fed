// The window program's side of filter circuit generation: a generated filter
// opens in a new circuit window, shown maximised, and a failed build closes
// the window it made.
#pragma once

namespace filter {

// Installs the circuit generator, building into circuit windows, as the
// design driver's circuit builder.
void InstallFilterCircuitWindows();

}  // namespace filter
