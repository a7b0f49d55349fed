// Start-up of the interactive analysis tools: the Watch and Breakpoint
// sections of circuit files, the Probe sections of the settings file with
// their defaults, and the Dynamic modes' answer to circuit edits.
#pragma once

class CG2DDoc;
class ProbeSession;
class StartupRegistry;

void InstallInteractiveAnalysis(StartupRegistry& steps);

// How many accepted points of the last series of runs a breakpoint held at.
int BreakpointHitsOfLastRun();

// The probe mode of an analysis document (made on first use, gone when its
// analysis window closes).
ProbeSession& ProbeSessionOf(CG2DDoc& document);
