// What a run of the plot windows asks of the breakpoints and the Watch window,
// whose owner sits above the plot windows and installs this port. Without it
// no breakpoint is compiled or tested and nothing is refreshed.
#pragma once

class CG2DDoc;

class RunWatchPort {
public:
    virtual ~RunWatchPort() = default;
    // At the set-up of a series of runs: the enabled breakpoints of the
    // running kind are compiled. 0, or 15055 when one failed (reported).
    virtual int CompileBreakpoints(CG2DDoc& document) = 0;
    // At an accepted point: whether a breakpoint holds.
    virtual bool BreakpointHit(CG2DDoc& document) = 0;
    // Whether the series has any breakpoint to test (none: no point is hit).
    virtual bool HasBreakpoints(CG2DDoc& document) {
        (void)document;
        return true;
    }
    // Each animation step of a run (every accepted point): the Watch window
    // shows the point's values.
    virtual void PointShown(CG2DDoc& document) { (void)document; }
    // Whether PointShown shows anything now (a Watch window is open).
    virtual bool ShowsPoints(CG2DDoc& document) {
        (void)document;
        return false;
    }
    // At the end of a series: the compiled breakpoints go and the watched
    // values are brought up to date.
    virtual void RunFinished(CG2DDoc& document) = 0;
    // The analysis window has just opened: the Watch window comes back when
    // it was open as this analysis last closed.
    virtual void AnalysisOpened(CG2DDoc& document) = 0;
    // The analysis window closes: the Watch window goes with it.
    virtual void AnalysisClosing(CG2DDoc& document) = 0;
};
RunWatchPort& RunWatch();
RunWatchPort* InstallRunWatch(RunWatchPort* port);

// An accepted point of the document's run: when a breakpoint holds, the run
// pauses as the Pause command pauses it, until Ctrl+Space continues it or Esc
// stops it. Runs with nobody to continue them (batch, off-screen) and probe
// runs are not held. True when a breakpoint held.
bool TestBreakpoints(CG2DDoc& document);
