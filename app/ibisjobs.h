// The IBIS translator's ties to the simulator: the test circuits of the
// switching coefficients run as hidden transient analyses, and a batch job
// naming an IBIS file translates it without a window.
#pragma once

#include <string>

// Installs the runner of the coefficient test circuits.
void InstallIbisTestCircuitRunner();

// Checks the IBIS file at `path` and writes the golden-waveform library of
// all pins of its first component beside it (extension .lib). 0, or a result
// code whose message has been reported.
int TranslateIbisFileInBatch(const char* path);
