// File > Load MC File: the runs of a Monte Carlo numeric output that met their
// Report When condition, each opened as a circuit window of its own with the
// models the run drew, so that the failure can be examined and run again.
#pragma once

#include <string>

#include "multirun/mcfailures.h"

namespace platform {
class Window;
}

// The title and file filter of the open dialog.
constexpr int kMonteCarloFileFilter = kMsgMonteCarloFileFilter;
constexpr const char* kMonteCarloFileTitle = "Open MC";

// The cases of the numeric output at `outputPath`: its circuit is found beside
// it (an open window of it first, so that the cases start from the circuit as
// edited), each case opens as a new, unsaved text circuit. 0 when at least one
// case opened; otherwise the code of what was reported (13952 for an output
// without failure reports or that cannot be read).
int LoadMonteCarloFailuresFrom(const std::string& outputPath);

// The command: asks for the numeric output (nothing happens on Cancel), then
// LoadMonteCarloFailuresFrom.
void LoadMonteCarloFailures(platform::Window* parent);

// Puts the command behind File > Load MC File.
void InstallMonteCarloFileLoader();
