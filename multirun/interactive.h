// Start-up of the interactive analysis tools below the windows: the Watch and
// Breakpoint sections of circuit files, the Probe sections of the settings
// file with their defaults, and the breakpoints a run tests. What the tools
// show (the Watch window, probe mode, the Dynamic modes) is installed with the
// windows; a run with none of them tests its breakpoints all the same.
#pragma once

class CG2DDoc;
class StartupRegistry;

void InstallInteractiveAnalysis(StartupRegistry& steps);

// How many accepted points of the last series of runs a breakpoint held at.
int BreakpointHitsOfLastRun();

// What a run's breakpoints show in the Watch window, and what goes with the
// analysis window as it closes (the window side). The null object shows
// nothing and keeps nothing, as for a run nobody sees.
class WatchDisplayPort {
public:
    virtual ~WatchDisplayPort() = default;
    // The watched values are evaluated again (a point shown, a breakpoint
    // held, a series of runs ended).
    virtual void Refresh() = 0;
    // Whether there is a window that Refresh updates.
    virtual bool Shown() = 0;
    // The analysis window has just opened.
    virtual void AnalysisOpened(CG2DDoc& document) = 0;
    // The analysis window closes (the run's breakpoints are gone already).
    virtual void AnalysisClosing(CG2DDoc& document) = 0;
};
WatchDisplayPort& WatchDisplay();
// Returns the implementation installed before; null restores the null object.
WatchDisplayPort* InstallWatchDisplay(WatchDisplayPort* port);
