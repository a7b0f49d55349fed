// What a run in probe mode asks of the probe curves, whose owner sits above
// the plot windows and installs this port: the X and Y texts of the curves
// the user asked for. Without it a probe run plots nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CG2DDoc;
struct CurveStyle;
struct PlotCurve;

struct ProbePlotText {
    std::string xText, yText;
    int32_t plotGroup = 1;
    int32_t curveId = 0;
};

class ProbeCurvePort {
public:
    virtual ~ProbeCurvePort() = default;
    // The curves of the document's probe run, in order.
    virtual std::vector<ProbePlotText> ProbeCurveTexts(CG2DDoc& document) = 0;
    // What the probe record `index` keeps of the curve: its plot number,
    // hidden flag and, once stored, its formats, auto-scale flags, ranges,
    // grid steps and log axes. Nothing without a record.
    virtual void LoadCurveSettings(CG2DDoc& document, int index, PlotCurve& curve) = 0;
    // The plot number, hidden flag and X and Y texts of the curve into record `index`.
    virtual void StoreCurvePlot(CG2DDoc& document, int index, const PlotCurve& curve) = 0;
    // The formats, auto-scale flags, ranges, grid steps and log axes into record `index`.
    virtual void StoreCurveScales(CG2DDoc& document, int index, const PlotCurve& curve) = 0;
    // The curve's colours, line, points and curve kind into record `index`,
    // which a plot of the record takes from then on.
    virtual void StoreCurveStyle(CG2DDoc& document, int index, const CurveStyle& style) = 0;
    // Plots the records again from the probe's data, so that what a
    // Properties sheet stored shows: 0, or the run's code (shown already).
    virtual int Replot(CG2DDoc& document) = 0;
};
ProbeCurvePort& ProbeCurves();
ProbeCurvePort* InstallProbeCurves(ProbeCurvePort* port);
