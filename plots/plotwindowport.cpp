/*
 * Keeps one replaceable plot-window port and supplies a null object for it, so that callers of
 * PlotWindows() reach either the installed window side or answers that do nothing.
 */
#include "plots/plotwindowport.h"

#include "core/port.h"

namespace {

class wp_NoPlotWindows final : public PlotWindowPort {
public:
    int OpenAnalysisWindow(CG2DDoc&, int) override { return 0; }
    void CloseAnalysisWindow(CG2DDoc&) override {}
    void ServiceRun(CAPDoc&) override {}
    void ShowAnimationStep(CG2DDoc&, int, bool, bool) override {}
    void PauseAtBreakpoint(CG2DDoc&) override {}
    int CheckExcessiveDataPoints(CG2DDoc&) override { return 0; }
    void RefreshThumbnail() override {}
    void CloseAfterRun(CG2DDoc&) override {}
    // False says that the entry was not undone, unlike the 0 of OpenAnalysisWindow, which reports
    // success.
    bool RunObjectUndoStep(CAPDoc&, UndoEntry&) override { return false; }
};

PortSlot<PlotWindowPort, wp_NoPlotWindows> wp_plotWindows{"PlotWindowPort", PortFill::kAtStartup};

}  // namespace

PlotWindowPort& PlotWindows() { return wp_plotWindows.Get(); }
PlotWindowPort* InstallPlotWindowPort(PlotWindowPort* port) { return wp_plotWindows.Install(port); }
