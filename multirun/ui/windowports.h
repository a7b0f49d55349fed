// What the stepping and Monte Carlo runs, the breakpoints and the waveform
// files show of themselves in windows: the dialogs of the plot window's
// Stepping and Monte Carlo commands, the Watch window beside a run, probe
// mode, the Dynamic modes' answer to circuit edits. The runs work without
// them (a batch run installs none); the program with windows installs them
// once, after the runs' own start-up.
#pragma once

void InstallMultirunWindowPorts();
