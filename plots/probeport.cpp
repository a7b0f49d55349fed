/*
 * Holds the slot through which a probe run reaches its curves, with a null object that yields no
 * curve texts until an owner installs its port.
 */
#include "plots/probeport.h"

#include "core/port.h"

namespace {

class pp_NoProbeCurves final : public ProbeCurvePort {
public:
    std::vector<ProbePlotText> ProbeCurveTexts(CG2DDoc&) override { return {}; }
    // Leaves the curve as the caller passed it, so its earlier settings stay in force.
    void LoadCurveSettings(CG2DDoc&, int, PlotCurve&) override {}
    void StoreCurvePlot(CG2DDoc&, int, const PlotCurve&) override {}
    void StoreCurveScales(CG2DDoc&, int, const PlotCurve&) override {}
    void StoreCurveStyle(CG2DDoc&, int, const CurveStyle&) override {}
    int Replot(CG2DDoc&) override { return 0; }
};

PortSlot<ProbeCurvePort, pp_NoProbeCurves> pp_probeCurves{"ProbeCurvePort", PortFill::kAtStartup};

}  // namespace

ProbeCurvePort& ProbeCurves() { return pp_probeCurves.Get(); }
ProbeCurvePort* InstallProbeCurves(ProbeCurvePort* port) { return pp_probeCurves.Install(port); }
