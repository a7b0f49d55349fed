// The plot document and window of the filter designer's response windows.
// The Bode window computes gain, phase and group delay of the designed
// transfer function point by point (no simulation); the impulse and step
// windows run a transient analysis of the design's hidden response circuit,
// whose input switch picks the impulse or the step source.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "filter/bode.h"
#include "filter/filterdesign.h"
#include "plots/ui/attplot.h"

class CCirDoc;

namespace filter {

enum FilterPlotKind : int { kPlotBode = 0, kPlotImpulse = 1, kPlotStep = 2 };

// The scale ranges (X low, X high, Y low, Y high) a Bode quantity was last
// shown with, kept between replots so that Auto Scale off holds a zoomed
// range; one each for gain, phase and delay.
struct StoredPlotRange {
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    bool valid = false;
};
using StoredPlotRanges = std::array<StoredPlotRange, 3>;

class CFltDoc : public CG2DDoc {
public:
    explicit CFltDoc(int plotKind);
    ~CFltDoc() override;

    int PlotKind() const { return plotKind_; }

    // The Bode plot of `design`: the enabled quantities as curves (gain,
    // phase, group delay), their groups by Separate Plots, the stored ranges
    // of `ranges` used with Auto Scale off and the ranges shown stored back,
    // and in Mode 1 with the gain plotted the specification mask. False when
    // the transfer function does not compile (the plot is then empty).
    bool RecomputeBode(const FilterDesign& design, StoredPlotRanges& ranges);
    // The impulse or step response: the input switch of `circuit` (the
    // design's hidden response circuit) set for the kind, then its transient
    // analysis run hidden into this document. 0 or a result code.
    int RunResponse(CCirDoc* circuit);
    // Ends a run still open on the response circuit and leaves it; the Bode
    // arrays go.
    void ReleaseRunState();

    // The Bode arrays of the last replot.
    const BodeData& Bode() const { return bode_; }

private:
    void SaveRanges(StoredPlotRanges& ranges) const;

    int plotKind_;
    BodeData bode_;
    // The blank circuit that holds the Bode plot's window settings.
    std::unique_ptr<CCirDoc> frame_;
    CCirDoc* responseCircuit_ = nullptr;
};

// A response window: a tool window beside the designer sheet the first
// time; each kind remembers its own rectangle (place and size) for the rest
// of the run and opens there again.
class CFltPlotDlg : public CPlotDlg {
public:
    CFltPlotDlg(CFltDoc& document, int plotKind);
    // "Bode Plot", "Impulse Response Plot" or "Step Response Plot".
    static const char* KindTitle(int plotKind);
    // The rectangle the kind's window last closed with (empty: none yet).
    static platform::Rect KeptRect(int plotKind);
    // Every kind opens beside the sheet again, as at the program's start.
    static void ForgetKeptRects();
    int PlotKind() const { return plotKind_; }

private:
    int plotKind_;
};

}  // namespace filter
