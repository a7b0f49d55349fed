#include "plots/runwatch.h"

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/port.h"
#include "document/cfanalysis.h"
#include "plots/animation.h"
#include "plots/g2ddoc.h"
#include "plots/plotwindowport.h"
#include "shell/runstate.h"

namespace {

class rw_NoRunWatch final : public RunWatchPort {
public:
    int CompileBreakpoints(CG2DDoc&) override { return 0; }
    bool BreakpointHit(CG2DDoc&) override { return false; }
    bool HasBreakpoints(CG2DDoc&) override { return false; }
    void RunFinished(CG2DDoc&) override {}
    void AnalysisOpened(CG2DDoc&) override {}
    void AnalysisClosing(CG2DDoc&) override {}
};

PortSlot<RunWatchPort, rw_NoRunWatch> rw_runWatch{"RunWatchPort", PortFill::kAtStartup};

}  // namespace

RunWatchPort& RunWatch() { return rw_runWatch.Get(); }
RunWatchPort* InstallRunWatch(RunWatchPort* port) { return rw_runWatch.Install(port); }

bool TestBreakpoints(CG2DDoc& document) {
    if (document.ProbeMode || RunState().dynamicMode) return false;
    // A run that waits for a key or a delay at every point is watched step by
    // step already: its breakpoints are tested only under "Don't Wait".
    const AnalysisKindSettings* settings = AnimationSettings(document);
    if (settings && settings->animateWait != kAnimateDontWait) return false;
    if (!RunWatch().BreakpointHit(document)) return false;
    if (BatchMode() || !Watched()) return true;
    PlotWindows().PauseAtBreakpoint(document);
    return true;
}
