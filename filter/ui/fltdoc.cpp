#include "filter/ui/fltdoc.h"

#include <algorithm>
#include <cmath>

#include "analysis/start.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/pool.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/parts.h"
#include "expr/runstate.h"
#include "filter/response.h"
#include "plots/layout.h"
#include "plots/plotobjectkinds.h"
#include "plots/ranges.h"
#include "plots/store.h"
#include "shell/document.h"

namespace filter {

namespace {

// Each kind keeps its own window rectangle for the rest of the program run.
platform::Rect fd_savedRect[3] = {};

// The specification mask's outline: red, apart from the curves' blue (a row
// of the fixed colours).
constexpr uint8_t kMaskColor = 9;

const char* const kQuantityNames[3] = {"Gain (dB)", "Phase (deg)", "Delay (sec)"};

// Grid steps and a nice range around [low, high] on a linear axis.
void fd_NiceAxis(PlotCurve& c, int axis, double low, double high) {
    if (!(high > low)) {
        // A flat curve still needs a span to be drawn in.
        const double pad = low != 0 ? std::fabs(low) * 0.1 : 1;
        low -= pad;
        high += pad;
    }
    double niceHigh = high, niceLow = low, step = 0;
    if (NiceRange(5, high, low, &niceHigh, &niceLow, &step) == 0) {
        low = niceLow;
        high = niceHigh;
    }
    c.RangeLow[axis] = low;
    c.RangeHigh[axis] = high;
    c.GridStep[axis] = step > 0 ? step : (high - low) / 5;
    c.MinorStep[axis] = 0;
}

}  // namespace

CFltDoc::CFltDoc(int plotKind) : plotKind_(std::clamp(plotKind, 0, 2)) {
    kind = kDocFilter;
    autoDelete = false;
    // The Bode plot shows its grids as an AC window does the first time.
    if (ViewOptions[kAnalysisAc] == 0) ViewOptions[kAnalysisAc] = kDefaultViewOptions;
}

CFltDoc::~CFltDoc() {
    ReleaseRunState();
    // The frame circuit goes before the base document does.
    CircuitDoc = nullptr;
    owner = nullptr;
}

void CFltDoc::ReleaseRunState() {
    if (responseCircuit_) {
        ExitAnalysis(responseCircuit_, true);
        if (responseCircuit_->analysisDocument == this) responseCircuit_->analysisDocument = nullptr;
        if (CurrentRunContext().circuitDocument == responseCircuit_) ClearRunContext();
        responseCircuit_ = nullptr;
    }
    if (CurrentRunContext().analysisDocument == this) ClearRunContext();
    bode_ = BodeData();
    CircuitDoc = frame_.get();
    owner = frame_.get();
}

void CFltDoc::SaveRanges(StoredPlotRanges& ranges) const {
    for (const PlotCurve& c : Curves) {
        const int quantity = c.CurveId - 1;
        if (quantity < 0 || quantity >= 3) continue;
        StoredPlotRange& r = ranges[static_cast<size_t>(quantity)];
        r.xLow = c.RangeLow[kAxisX];
        r.xHigh = c.RangeHigh[kAxisX];
        r.yLow = c.RangeLow[kAxisY];
        r.yHigh = c.RangeHigh[kAxisY];
        r.valid = true;
    }
}

bool CFltDoc::RecomputeBode(const FilterDesign& design, StoredPlotRanges& ranges) {
    // The shown ranges (a zoom included) first: Auto Scale off keeps them.
    SaveRanges(ranges);
    ReleaseRunState();
    ClearCurves();
    Objects.clear();
    if (!frame_) {
        frame_.reset(NewCircuitDocument());
        if (frame_) {
            frame_->flags |= kDocFlagInternalUse;
            if (AnalysisSettings* settings = EnsureAnalysisSettings(frame_.get())) settings->kinds[kAnalysisAc].present = 1;
        }
        CircuitDoc = frame_.get();
        owner = frame_.get();
    }
    AnalysisKind = kAnalysisAc;
    RunningKind = -1;
    // The title is the first line of the specification's summary.
    const std::string summary = SpecSummaryText(design);
    Title = summary.substr(0, summary.find_first_of("\r\n"));
    AutoTitle = 0;

    const bool compiled = ComputeBode(design, std::clamp(design.dataPoints, 2, 10000), &bode_);
    const bool wanted[3] = {design.plotGain != 0, design.plotPhase != 0, design.plotGroupDelay != 0};
    if (!compiled || bode_.frequency.empty() || !(wanted[0] || wanted[1] || wanted[2])) {
        PlottedCount = 0;
        return compiled;
    }
    const std::vector<double>* values[3] = {&bode_.gain, &bode_.phase, &bode_.delay};
    int quantity[3] = {};
    int count = 0;
    for (int q = 0; q < 3; ++q)
        if (wanted[q]) quantity[count++] = q;
    Curves.resize(static_cast<size_t>(count));
    // The scale formats, factors and units the user set for analysis plots.
    CurveRow defaults;
    CopyScaleFormats(defaults.formats, Prefs().analysisPlot);
    int inGroup[4] = {};
    for (int i = 0; i < count; ++i) {
        PlotCurve& c = Curves[static_cast<size_t>(i)];
        c.Style = Prefs().analysisPlot.waveforms[i % 10];
        c.ScaleFormat[kAxisX] = defaults.formats.scaleX;
        c.ScaleFormat[kAxisY] = defaults.formats.scaleY;
        c.ValueFormat[kAxisX] = defaults.formats.valueX;
        c.ValueFormat[kAxisY] = defaults.formats.valueY;
        c.ScaleFactorText[kAxisX] = defaults.formats.scaleFactorX ? defaults.formats.scaleFactorX : "";
        c.ScaleFactorText[kAxisY] = defaults.formats.scaleFactorY ? defaults.formats.scaleFactorY : "";
        c.UnitsText[kAxisX] = defaults.formats.scaleUnitsX ? defaults.formats.scaleUnitsX : "";
        c.UnitsText[kAxisY] = defaults.formats.scaleUnitsY ? defaults.formats.scaleUnitsY : "";
        c.ExprText[kAxisX] = "F";
        c.ExprText[kAxisY] = kQuantityNames[quantity[i]];
        c.AxisLinear[kAxisX] = 0;
        c.AxisLinear[kAxisY] = 1;
        c.PlotNumber = design.separatePlots ? i + 1 : 1;
        c.IndexInPlot = inGroup[c.PlotNumber]++;
        c.CurveId = quantity[i] + 1;
        c.RowIndex = i;
        c.UseFlags = kCurveDrawn;
        c.ResetRanges();
    }
    PlottedCount = count;
    StoreLayout layout;
    layout.RunsExpected = 1;
    if (Store.Prepare(Curves, Runs, layout) == 0 || Store.Begin() != 0) {
        ClearCurves();
        return true;
    }
    StartRun(RunRecord{});
    const size_t n = bode_.frequency.size();
    for (int i = 0; i < count; ++i) {
        PlotCurve& c = Curves[static_cast<size_t>(i)];
        const int q = quantity[i];
        // Phase and delay have no value at the first point: it has no predecessor.
        for (size_t k = q == 0 ? 0 : 1; k < n; ++k) {
            // A point where the function could not be evaluated has no gain.
            if (q == 0 && !bode_.valid[k]) continue;
            const double x = bode_.frequency[k], y = (*values[q])[k];
            if (!std::isfinite(y)) continue;
            if (!Store.NextPointIndex(c, Runs)) break;
            SetValue(c.DataColumn[kSlotX], c.PointIndex, x);
            SetValue(c.DataColumn[kSlotY], c.PointIndex, y);
            if (x > c.DataMax[kAxisX]) c.DataMax[kAxisX] = x, c.XMaxPoint = c.PointIndex;
            if (x < c.DataMin[kAxisX]) c.DataMin[kAxisX] = x, c.XMinPoint = c.PointIndex;
            c.DataMax[kAxisY] = std::max(c.DataMax[kAxisY], y);
            c.DataMin[kAxisY] = std::min(c.DataMin[kAxisY], y);
        }
    }
    // Ranges: X the frequencies, Y the values; with Auto Scale off the range
    // the quantity was last shown with stands; the ranges used are stored back.
    for (PlotCurve& c : Curves) {
        c.RangeLow[kAxisX] = bode_.frequency.front();
        c.RangeHigh[kAxisX] = bode_.frequency.back();
        c.GridStep[kAxisX] = 0;
        // Each curve its own Y scale, in a shared plot too.
        double low = c.DataMin[kAxisY], high = c.DataMax[kAxisY];
        if (!(low <= high)) low = high = 0;
        fd_NiceAxis(c, kAxisY, low, high);
        const StoredPlotRange& stored = ranges[static_cast<size_t>(c.CurveId - 1)];
        if (!design.autoScale && stored.valid && stored.xHigh > stored.xLow && stored.xLow > 0 &&
            stored.yHigh != stored.yLow) {
            c.RangeLow[kAxisX] = stored.xLow;
            c.RangeHigh[kAxisX] = stored.xHigh;
            c.RangeLow[kAxisY] = stored.yLow;
            c.RangeHigh[kAxisY] = stored.yHigh;
            c.GridStep[kAxisY] = std::fabs(stored.yHigh - stored.yLow) / 5;
        }
        for (int a = kAxisX; a <= kAxisY; ++a) c.ApplyScaleFactor(a);
    }
    SaveRanges(ranges);
    // The region a response meeting an edge specification lies in, on the gain plot.
    if (design.plotGain) {
        const std::vector<MaskPoint> mask = SpecificationMask(design);
        if (!mask.empty())
            if (PlotObject* poly = NewGraphicObject()) {
                poly->type = kObjPoly;
                poly->style.SetDefaults();
                poly->style.color = kMaskColor;
                poly->style.fillColor = kColorNone;
                poly->plot = poly->plot2 = 0;
                poly->alias1 = poly->alias2 = Curves.front().CurveId;
                for (const MaskPoint& p : mask) {
                    PlotVertex v;
                    v.modeX = p.frequencyEdge == MaskPoint::kLeft ? 1 : p.frequencyEdge == MaskPoint::kRight ? 2 : 0;
                    v.x = p.frequency;
                    v.modeY = p.bottom ? 1 : 0;
                    v.y = p.gain;
                    poly->vertices.push_back(v);
                }
            }
    }
    RebuildPlot();
    FreeRunTables();
    return true;
}

int CFltDoc::RunResponse(CCirDoc* circuit) {
    ReleaseRunState();
    ClearCurves();
    Objects.clear();
    if (!circuit) return kResultNotBuilt;
    // The other response window's run on the circuit ends; its curves stay.
    ExitAnalysis(circuit, true);
    // The input switch: up to the impulse source, down to the step source.
    const char* state = plotKind_ == kPlotImpulse ? "UP" : "DOWN";
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o->type == kPoolItemDead || o->objectKind != kObjectComponent || !o->definition) continue;
        if (o->definition->type == kTypeSpdtSwitch)
            if (!SetAttribute(circuit, o, kAttrState, state)) return kResultNoMemory;
    }
    // Ranges fitted to this run: the other response's run left its own in
    // the rows they share.
    if (AnalysisSettings* settings = CircuitAnalysisSettings(circuit))
        for (auto& row : settings->kinds[kAnalysisTransient].curves) {
            SetString(&row->xRange, "AUTO");
            SetString(&row->yRange, "AUTO");
        }
    AutoTitle = 1;
    Title.clear();
    responseCircuit_ = circuit;
    circuit->analysisDocument = this;
    CircuitDoc = circuit;
    owner = circuit;
    AnalysisStartMode hidden;
    hidden.hidden = true;
    int result = RunAnalysis(circuit, kAnalysisTransient, hidden);
    if (!result) result = RunOpenAnalysis(circuit);
    return result;
}

CFltPlotDlg::CFltPlotDlg(CFltDoc& document, int plotKind)
    : CPlotDlg(document, &fd_savedRect[std::clamp(plotKind, 0, 2)]), plotKind_(std::clamp(plotKind, 0, 2)) {}

platform::Rect CFltPlotDlg::KeptRect(int plotKind) { return fd_savedRect[std::clamp(plotKind, 0, 2)]; }

void CFltPlotDlg::ForgetKeptRects() {
    for (platform::Rect& r : fd_savedRect) r = platform::Rect{};
}

const char* CFltPlotDlg::KindTitle(int plotKind) {
    switch (plotKind) {
    case kPlotImpulse: return "Impulse Response Plot";
    case kPlotStep: return "Step Response Plot";
    default: return "Bode Plot";
    }
}

}  // namespace filter
