// What the plot documents and their runs ask of the plot windows: the analysis
// window of a circuit, the run's progress shown in it, the animation steps and
// breakpoint pauses a user watches, the warning about a run's many points, the
// thumbnail and the undo of the objects drawn over a plot.
//
// The window side installs it at start-up. The null object is the program
// without windows, which is what a batch run nobody watches does today: there
// is no window to open or close, nothing is shown, no step waits and no
// question is asked.
#pragma once

class CAPDoc;
class CG2DDoc;
struct UndoEntry;

class PlotWindowPort {
public:
    virtual ~PlotWindowPort() = default;
    // Opens the analysis window of the kind for the document, or brings it to
    // the front: 0, or a result code. Nothing to open without windows: 0.
    virtual int OpenAnalysisWindow(CG2DDoc& document, int kind) = 0;
    // Closes the document's analysis window without asking.
    virtual void CloseAnalysisWindow(CG2DDoc& document) = 0;
    // Between points of a run: the window shows the run's progress and serves
    // the user's keys (Esc, Pause, Print values).
    virtual void ServiceRun(CAPDoc& document) = 0;
    // An animation step of the running kind in `mode` (AnimateWaitMode): the
    // schematic shows the point's values (with `showValues`) and the step
    // waits for the user's key or the delay.
    virtual void ShowAnimationStep(CG2DDoc& document, int mode, bool force, bool showValues) = 0;
    // A breakpoint held at the run's point: the run pauses in its window.
    virtual void PauseAtBreakpoint(CG2DDoc& document) = 0;
    // After a run: the warning about excessive data points, which may thin
    // them out; 1 when points were reduced.
    virtual int CheckExcessiveDataPoints(CG2DDoc& document) = 0;
    // After a run: the thumbnail shows the new curves.
    virtual void RefreshThumbnail() = 0;
    // The window that was asked to close during the run closes now.
    virtual void CloseAfterRun(CG2DDoc& document) = 0;
    // Undoes (or redoes) an edit of the objects drawn over the plot (a tag
    // added, a text changed, objects restyled); false when the entry is none
    // of those or no longer applies.
    virtual bool RunObjectUndoStep(CAPDoc& document, UndoEntry& entry) = 0;
};
PlotWindowPort& PlotWindows();
// Installs the port; null restores the null object. Returns the previous one.
PlotWindowPort* InstallPlotWindowPort(PlotWindowPort* port);
