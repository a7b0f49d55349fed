// The windows that depend on a curve of a 2D analysis plot: 3D, performance,
// FFT and histogram windows. They belong to the stepped-run and performance
// plots, which install this port at start-up; until they do, none is offered
// and every call fails with kResultNotBuilt. A run's end reaches them too.
#pragma once

#include <string>
#include <vector>

class CG2DDoc;

enum class DependentWindowKind { ThreeD, Performance, FFT, Histogram };

// One open window that shows the curve: its place k in the kind's list and
// its title.
struct DependentWindowEntry {
    int Index = 0;
    std::string Title;
};

class DependentPlotWindowPort {
public:
    virtual ~DependentPlotWindowPort() = default;
    // The open windows of the kind whose source is the curve: 3D windows of
    // the analysis kind the document shows, performance windows plotting the
    // curve, FFT windows of its Y text, histogram windows of the curve.
    virtual std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind kind, CG2DDoc& document, int curve) = 0;
    // Opens a new window of the kind for the curve: 0 or a result code.
    virtual int AddWindow(DependentWindowKind kind, CG2DDoc& document, int curve) = 0;
    // Brings the window at place k of the kind's list to the front: 0 or a result code.
    virtual int ShowWindow(DependentWindowKind kind, CG2DDoc& document, int k) = 0;
    // Every window of the kind the circuit keeps for the analysis kind the
    // document shows, open or closed, in list order (Index k), with its title.
    virtual std::vector<DependentWindowEntry> ListWindows(DependentWindowKind, CG2DDoc&) { return {}; }
    // Whether the owner makes windows of the kind (the others show disabled).
    virtual bool Offers(DependentWindowKind) const { return true; }
    // The document's run ended: its windows take the new runs.
    virtual void RunFinished(CG2DDoc&) {}
    // A case of the document's run ended (`visibleOnly`) or the whole run:
    // the windows (only the visible ones) take the runs made so far. 0, or
    // a result code already shown.
    virtual int UpdateWindows(CG2DDoc&, bool /*visibleOnly*/) { return 0; }
};
DependentPlotWindowPort& DependentPlotWindows();
// Installs the port; null restores the null object. Returns the previous one.
DependentPlotWindowPort* InstallDependentPlotWindows(DependentPlotWindowPort* port);
// True once an owner installed the port.
bool HasDependentPlotWindows();
// The owners of the window kinds share the port: each installs itself for
// its kind, and one dispatcher hands every call to the owner of the call's
// kind (run ends and updates to every owner). Null removes the kind's owner.
// Returns the kind's previous owner.
DependentPlotWindowPort* InstallDependentWindowKind(DependentWindowKind kind, DependentPlotWindowPort* owner);
// Every owner's windows of the document take its runs so far: after each
// case the visible ones, at the end of the run all. 0, or the first non-zero
// result (already shown), which ends the analysis.
int UpdateDependentPlotWindows(CG2DDoc& document, bool visibleOnly);
