#include "multirun/fftplot.h"

#include <cmath>

#include "core/fftparams.h"
#include "core/result.h"
#include "expr/fft.h"
#include "multirun/perfexpr.h"
#include "plots/g2ddoc.h"
#include "plots/plotsource.h"

namespace multirun {

int ComputeRunSpectrum(CG2DDoc& analysis, int curve, int run, const FFTParams& params, int plotKind,
                       std::vector<SpectrumPoint>& out) {
    out.clear();
    const int n = params.pointCount;
    if (!IsFftPointCount(n)) return kMsgFftPointCount;
    if (!(params.rangeValue > 0)) return kMsgFftZeroRange;
    if (curve < 0 || curve >= analysis.CurveCount()) return kResultShown;
    const PerformanceBranch branch = RunBranchOf(analysis, analysis.Curves[static_cast<size_t>(curve)], run);
    if (branch.Count() < 1) return kResultShown;
    // The grid of the plot expressions' operators: N steps of range / N from
    // the lower end; a point between two stored points is read on the line
    // between them, one outside them takes the nearest end.
    const double step = params.rangeValue / n;
    std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n), 0.0);
    size_t j = 0;
    for (int k = 0; k < n; ++k) {
        const double t = params.lowerValue + k * step;
        while (j + 1 < branch.x.size() && branch.x[j + 1] < t) ++j;
        double y = branch.y[j];
        if (j + 1 < branch.x.size() && t >= branch.x[j]) {
            const double dx = branch.x[j + 1] - branch.x[j];
            y = dx > 0 ? branch.y[j] + (branch.y[j + 1] - branch.y[j]) * (t - branch.x[j]) / dx : branch.y[j + 1];
        } else if (j + 1 == branch.x.size() && t > branch.x[j]) {
            y = branch.y[j];
        }
        re[static_cast<size_t>(k)] = y;
    }
    int code = kFftHarm;
    if (plotKind == kFFTPlotPhase) code = kFftForward;
    if (plotKind == kFFTPlotReal || plotKind == kFFTPlotImaginary) code = kFftForwardScaled;
    std::vector<double> re1(static_cast<size_t>(n)), im1(static_cast<size_t>(n)), re2(static_cast<size_t>(n)),
        im2(static_cast<size_t>(n));
    FFTSteps steps;
    params.GetSteps(0, &steps.first, &steps.second);
    if (int rc = FFTOperator(n, code, steps, re.data(), im.data(), re1.data(), im1.data(), re2.data(), im2.data()))
        return rc;
    const double df = 1.0 / params.rangeValue;
    // All N bins, as the plot expressions give them (the upper half mirrors
    // the lower).
    for (int k = 0; k < n; ++k) {
        const double r = re[static_cast<size_t>(k)], i = im[static_cast<size_t>(k)];
        double value = 0;
        switch (plotKind) {
        case kFFTPlotDecibels: value = 20 * std::log10(std::max(std::hypot(r, i), 1e-300)); break;
        case kFFTPlotPhase: value = std::atan2(i, r) * 180 / M_PI; break;
        case kFFTPlotReal: value = r; break;
        case kFFTPlotImaginary: value = i; break;
        default: value = std::hypot(r, i); break;
        }
        out.push_back({k * df, value});
    }
    return 0;
}

}  // namespace multirun
