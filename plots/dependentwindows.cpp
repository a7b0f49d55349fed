#include "plots/dependentwindows.h"

#include "core/port.h"
#include "core/result.h"

namespace {

class dw_NoDependentWindows final : public DependentPlotWindowPort {
public:
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind, CG2DDoc&, int) override { return {}; }
    int AddWindow(DependentWindowKind, CG2DDoc&, int) override { return kResultNotBuilt; }
    int ShowWindow(DependentWindowKind, CG2DDoc&, int) override { return kResultNotBuilt; }
};
PortSlot<DependentPlotWindowPort, dw_NoDependentWindows> dw_port{"DependentPlotWindowPort", PortFill::kAtStartup};

}  // namespace

DependentPlotWindowPort& DependentPlotWindows() { return dw_port.Get(); }

DependentPlotWindowPort* InstallDependentPlotWindows(DependentPlotWindowPort* port) { return dw_port.Install(port); }

bool HasDependentPlotWindows() { return dw_port.Installed(); }
