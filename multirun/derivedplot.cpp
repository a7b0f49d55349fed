/*
 * Builds and keeps the windows whose curves are computed from an analysis's runs, such as spectra
 * and performance plots. SetSource ties the document to its analysis and listens for the analysis
 * closing, which closes this window too. The window's record among the analysis settings is looked
 * up through that link, and drawn objects and tool choices are copied into it on changes and on
 * closing. BuildCurves replaces all curves and runs with newly computed points, carries over the
 * user's formats by plot id and fits the ranges; FitCurrentGroup repeats the fit on request. The
 * multirun functions carry a row's ranges and formats to and from the record.
 */
#include "multirun/derivedplot.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "plots/cursors.h"
#include "plots/g2ddoc.h"
#include "plots/layout.h"
#include "plots/plotobjectkinds.h"
#include "plots/ranges.h"

namespace {

// Every document pages its points into a file of its own, so that two
// windows (or two programs) never share one.
std::string dp_DataFileName(const char* stem) {
    // The counter is raised before use, so the first name ends in "-1.tmp". The stem has to be
    // short: a name is cut at 95 characters, and the numbers that tell files apart stand at its
    // end.
    static int serial = 0;
    char name[96];
    std::snprintf(name, sizeof name, "%s-%d-%d.tmp", stem, static_cast<int>(getpid()), ++serial);
    return name;
}

}  // namespace

// The settings keep ownership, so the pointers hold only while their window list is unchanged. The
// order found here is the numbering that CPDDoc's `record` counts in. Without settings for the
// kind the list is empty.
std::vector<AnalysisWindow*> DerivedWindowRecords(const CG2DDoc& analysis, int kind, int windowType) {
    std::vector<AnalysisWindow*> found;
    if (AnalysisKindSettings* settings = analysis.KindSettings(kind))
        for (const std::unique_ptr<AnalysisWindow>& w : settings->windows)
            if (w && w->type == windowType) found.push_back(w.get());
    return found;
}

CPDDoc::CPDDoc(int kind, int windowType, const char* dataFileStem)
    : CAPDoc(kind, dp_DataFileName(dataFileStem)), windowType_(windowType) {}

CPDDoc::~CPDDoc() {
    // Otherwise the analysis would later notify a document that no longer exists.
    if (analysis_) analysis_->RemoveCloseListener(this);
}

void CPDDoc::SetSource(CG2DDoc* analysis) {
    // The old link goes first, so setting the same analysis again does not register this document
    // twice. A null source just detaches and leaves the kind and circuit as they were.
    if (analysis_) analysis_->RemoveCloseListener(this);
    analysis_ = analysis;
    if (!analysis_) return;
    analysis_->AddCloseListener(this);
    analysisKind = analysis_->AnalysisKind;
    AnalysisKind = analysisKind;
    CircuitDoc = analysis_->CircuitDoc;
    // The options are a copy, so the point marks switched on below do not appear in the analysis
    // window itself.
    std::copy(std::begin(analysis_->ViewOptions), std::end(analysis_->ViewOptions), std::begin(ViewOptions));
    // One point per run is what the window shows: its points are marked.
    if (analysisKind >= 0 && analysisKind < kAnalysisKindCount && Kind() == kDocPerformance)
        ViewOptions[analysisKind] |= 1;
}

void CPDDoc::DocumentGoing(CDoc*, bool) {
    // The runs the window shows go with their analysis.
    analysis_ = nullptr;
    // With the link already null, Record finds nothing and OnCloseDocument does not call back into
    // the analysis that is closing.
    OnCloseDocument();
}

void CopyPlotObjects(const PlotObjectList& from, PlotObjectList& to) {
    // Clearing the target would destroy the source if both were the same list.
    if (&from == &to) return;
    to.clear();
    for (const std::unique_ptr<PlotObject>& o : from) {
        if (!o) continue;
        auto copy = std::make_unique<PlotObject>();
        copy->type = o->type;
        copy->flags = o->flags;
        copy->style = o->style;
        // The selection belongs to the window on screen, so a stored copy never comes back
        // selected.
        copy->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
        copy->plot = o->plot;
        copy->alias1 = o->alias1;
        copy->plot2 = o->plot2;
        copy->alias2 = o->alias2;
        std::copy(std::begin(o->corners), std::end(o->corners), std::begin(copy->corners));
        copy->measure = o->measure;
        copy->first = o->first;
        copy->vertices = o->vertices;
        copy->font = o->font;
        // An object whose text can't be copied is dropped and the others are still copied.
        if (o->text && !SetString(&copy->text, o->text)) continue;
        to.push_back(std::move(copy));
    }
}

// Writes the objects and tool choices through to the record at every change, so the record is
// current before the window closes. Clearing the flag stores nothing.
void CPDDoc::SetModifiedFlag(bool modified) {
    CAPDoc::SetModifiedFlag(modified);
    if (!modified) return;
    if (AnalysisWindow* w = Record()) CopyPlotObjects(Objects, w->objects);
    StoreToolChoices();
}

// False when there is no record to take from.
bool CPDDoc::TakeToolChoices() {
    AnalysisWindow* w = Record();
    return w && toolChoices_.Take(*this, w->toolLines);
}

void CPDDoc::StoreToolChoices() {
    if (AnalysisWindow* w = Record()) toolChoices_.Give(localToolBar, w->toolLines);
}

// Storing has to come before the link is dropped, because Record reaches the settings through
// analysis_. A document that is already closing stores nothing.
void CPDDoc::OnCloseDocument() {
    // The circuit keeps the window's record under its own analysis kind: the
    // next run of that kind opens the window again, with its texts.
    if (AnalysisWindow* w = Record(); w && !IsClosing()) CopyPlotObjects(Objects, w->objects);
    if (!IsClosing()) StoreToolChoices();
    if (analysis_) analysis_->RemoveCloseListener(this);
    analysis_ = nullptr;
    KeepOnWindowClose = false;
    CAPDoc::OnCloseDocument();
}

AnalysisWindow* CPDDoc::Record() const {
    if (!analysis_ || record < 0) return nullptr;
    // Looked up anew on each call, as the window list can change between calls. The number counts
    // windows of this type alone: in a list of types A, B, A, record 1 of type A is the third
    // window. A number past the end gives null.
    const std::vector<AnalysisWindow*> records = DerivedWindowRecords(*analysis_, analysisKind, windowType_);
    return record < static_cast<int>(records.size()) ? records[static_cast<size_t>(record)] : nullptr;
}

// Falls back to the document's own settings when there is no record, so the result is never null.
PlotWindowSettings* CPDDoc::WindowSettings() {
    if (AnalysisWindow* w = Record()) return &w->window;
    return &ownSettings_;
}

// Gives the smallest free id from 1 up: with 1, 2 and 4 in use it is 3. Ids of 0 or less are not
// matched by BuildCurves when it carries formats over.
int32_t CPDDoc::NextPlotId(const std::vector<int32_t>& used) {
    int32_t id = 1;
    while (std::find(used.begin(), used.end(), id) != used.end()) ++id;
    return id;
}

namespace {

// What the Scales and Formats page sets on a curve and a rebuild of the
// curves keeps (the ranges are fitted anew).
struct pd_Formats {
    // BuildCurves fills this struct by position. Scale and value have the same type, so swapping
    // them here would compile and exchange the user's formats.
    int32_t id;
    FormatSpec scale[2], value[2];
    std::string factor[2], units[2];
    int32_t linear[2];
    int32_t slope;
};

}  // namespace

namespace multirun {

namespace {

bool dp_SameFormat(const FormatSpec& a, const FormatSpec& b) { return std::strcmp(a.text, b.text) == 0; }

void dp_SetText(char** field, const std::string& text) {
    // Only a changed text is written, so a text the record held as null
    // stays null.
    if ((*field ? std::string(*field) : std::string()) != text) SetString(field, text.c_str());
}

bool dp_HasText(const char* text) { return text && *text; }

// Whether a record's curve holds formats a user chose: one never given any
// holds the plain formats and no axis kind.
bool dp_Chosen(const PlotRangeCurve& range) {
    const ValueFormats& f = range.formats;
    const FormatSpec plain;
    // One departure from the plain state is enough. Ranges and auto scale are not looked at, so a
    // row with a fixed range alone has no chosen formats.
    return range.linearX != -1 || range.linearY != -1 || !dp_SameFormat(f.valueX, plain) ||
           !dp_SameFormat(f.valueY, plain) || !dp_SameFormat(f.scaleX, plain) || !dp_SameFormat(f.scaleY, plain) ||
           dp_HasText(f.scaleFactorX) || dp_HasText(f.scaleFactorY) || dp_HasText(f.scaleUnitsX) ||
           dp_HasText(f.scaleUnitsY);
}

}  // namespace

// Compares the formats themselves and leaves Set out.
bool RowFormats::SameFigures(const RowFormats& other) const {
    for (int a = kAxisX; a <= kAxisY; ++a)
        if (!dp_SameFormat(Value[a], other.Value[a]) || !dp_SameFormat(Scale[a], other.Scale[a]) ||
            Factor[a] != other.Factor[a] || Units[a] != other.Units[a] || Linear[a] != other.Linear[a])
            return false;
    return true;
}

bool RowFormats::operator==(const RowFormats& other) const {
    if (Set != other.Set) return false;
    // Two rows without formats are equal whatever their unused fields hold.
    return !Set || SameFigures(other);
}

RowFormats FormatsOfCurve(const PlotCurve& curve) {
    RowFormats f;
    for (int a = kAxisX; a <= kAxisY; ++a) {
        f.Value[a] = curve.ValueFormat[a];
        f.Scale[a] = curve.ScaleFormat[a];
        f.Factor[a] = curve.ScaleFactorText[a];
        f.Units[a] = curve.UnitsText[a];
        // Reduces the axis kind to 0 for log and 1 for linear. It never gives -1, the record's
        // mark for no choice, so a record that these formats are stored into counts as chosen.
        f.Linear[a] = curve.AxisLinear[a] == 0 ? 0 : 1;
    }
    return f;
}

RowFormats DefaultRowFormats(const PlotDefaults& defaults) {
    // A scratch curve lets LoadRowScales do the conversion, including texts that are null. The
    // axis values it fills on the way are not used.
    WindowCurve curve;
    CopyScaleFormats(curve.range.formats, defaults);
    // Axis kinds make the formats count as chosen, even when the defaults
    // name no scale factor or unit.
    curve.range.linearX = curve.range.linearY = 1;
    RowAxis axis[2];
    RowFormats formats;
    LoadRowScales(curve.range, axis, formats);
    return formats;
}

void StoreRowScales(const RowAxis axis[2], const RowFormats& formats, PlotRangeCurve& range) {
    range.autoScaleX = axis[kAxisX].AutoScale ? 1 : 0;
    range.autoScaleY = axis[kAxisY].AutoScale ? 1 : 0;
    // An auto-scaled axis leaves the record's limits and grid alone, so the last fixed range is
    // still there when auto scale is switched off.
    if (!axis[kAxisX].AutoScale) {
        range.rangeMinX = axis[kAxisX].Low;
        range.rangeMaxX = axis[kAxisX].High;
        range.gridX = axis[kAxisX].Grid;
        range.boldX = axis[kAxisX].Minor;
    }
    if (!axis[kAxisY].AutoScale) {
        range.rangeMinY = axis[kAxisY].Low;
        range.rangeMaxY = axis[kAxisY].High;
        range.gridY = axis[kAxisY].Grid;
        range.boldY = axis[kAxisY].Minor;
    }
    ValueFormats& f = range.formats;
    if (!formats.Set) {
        // Formats taken back (Cancel after Apply) leave the record plain
        // again; a plain record is not written to.
        if (!dp_Chosen(range)) return;
        f.valueX = f.valueY = f.scaleX = f.scaleY = FormatSpec{};
        FreeString(&f.scaleFactorX);
        FreeString(&f.scaleFactorY);
        FreeString(&f.scaleUnitsX);
        FreeString(&f.scaleUnitsY);
        // Together with the plain formats and freed texts this is the state dp_Chosen looks for,
        // so the next load finds no formats set.
        range.linearX = range.linearY = -1;
        return;
    }
    f.valueX = formats.Value[kAxisX];
    f.valueY = formats.Value[kAxisY];
    f.scaleX = formats.Scale[kAxisX];
    f.scaleY = formats.Scale[kAxisY];
    dp_SetText(&f.scaleFactorX, formats.Factor[kAxisX]);
    dp_SetText(&f.scaleFactorY, formats.Factor[kAxisY]);
    dp_SetText(&f.scaleUnitsX, formats.Units[kAxisX]);
    dp_SetText(&f.scaleUnitsY, formats.Units[kAxisY]);
    // Any value but -1 here marks the record as chosen, even when all the other formats are plain.
    range.linearX = formats.Linear[kAxisX];
    range.linearY = formats.Linear[kAxisY];
}

void LoadRowScales(const PlotRangeCurve& range, RowAxis axis[2], RowFormats& formats) {
    axis[kAxisX] = {range.autoScaleX ? 1 : 0, range.rangeMinX, range.rangeMaxX, range.gridX, range.boldX};
    axis[kAxisY] = {range.autoScaleY ? 1 : 0, range.rangeMinY, range.rangeMaxY, range.gridY, range.boldY};
    const ValueFormats& f = range.formats;
    formats = RowFormats{};
    // A record whose curve was never given formats holds the plain value
    // format and no axis kind; the curve then shows the formats it is built
    // with.
    formats.Set = dp_Chosen(range);
    formats.Value[kAxisX] = f.valueX;
    formats.Value[kAxisY] = f.valueY;
    formats.Scale[kAxisX] = f.scaleX;
    formats.Scale[kAxisY] = f.scaleY;
    formats.Factor[kAxisX] = f.scaleFactorX ? f.scaleFactorX : "";
    formats.Factor[kAxisY] = f.scaleFactorY ? f.scaleFactorY : "";
    formats.Units[kAxisX] = f.scaleUnitsX ? f.scaleUnitsX : "";
    formats.Units[kAxisY] = f.scaleUnitsY ? f.scaleUnitsY : "";
    // A record that was never given an axis kind holds -1 and loads as 1, linear; only 0 stands
    // for log.
    formats.Linear[kAxisX] = range.linearX == 0 ? 0 : 1;
    formats.Linear[kAxisY] = range.linearY == 0 ? 0 : 1;
}

}  // namespace multirun

// Rebuilds the window from computed points; each branch of a curve becomes one run. `xRange` is
// null or points to the low and high end of the X range to show. Gives 0, or kResultShown once a
// lack of memory was reported and the curves were removed.
int CPDDoc::BuildCurves(const std::vector<multirun::DerivedCurve>& curves, const std::string& xText,
                        const double* xRange) {
    // The formats have to be saved before ClearCurves, since the old curves are the only place
    // that holds what the user set in this window.
    std::vector<pd_Formats> formats;
    for (const PlotCurve& c : Curves)
        formats.push_back({c.CurveId,
                           {c.ScaleFormat[0], c.ScaleFormat[1]},
                           {c.ValueFormat[0], c.ValueFormat[1]},
                           {c.ScaleFactorText[0], c.ScaleFactorText[1]},
                           {c.UnitsText[0], c.UnitsText[1]},
                           {c.AxisLinear[0], c.AxisLinear[1]},
                           c.SlopeMethod});
    ClearCurves();
    Runs = RunLog{};
    size_t branches = 0;
    // Curves may have different numbers of branches; the longest decides the number of runs, and
    // shorter ones have no points in the later runs.
    for (const multirun::DerivedCurve& d : curves) branches = std::max(branches, d.branches.size());
    int result = 0;
    // A fixed X range gets the step of the grid drawn over it, as a fitted
    // one does, so the Scales and Formats page shows the real spacing.
    const int xDivisions = FitContextOf().GridDivisions[kAxisX];
    try {
        Curves.reserve(curves.size());
        for (size_t i = 0; i < curves.size(); ++i) {
            const multirun::DerivedCurve& d = curves[i];
            PlotCurve& c = Curves.emplace_back();
            c.Style = d.style;
            c.ExprText[kAxisX] = xText;
            c.ExprText[kAxisY] = d.yText;
            for (int a = kAxisX; a <= kAxisY; ++a) {
                c.ValueFormat[a] = d.valueFormat[a];
                c.ScaleFormat[a] = d.scaleFormat[a];
                c.AutoRange[a] = kRangeFitRun;
            }
            // This is the window's own choice of X range; a row's fixed range, applied further
            // down, overrides it. With 0 to 1000 and 5 divisions the grid step is 200.
            if (xRange) {
                c.AutoRange[kAxisX] = kRangeFixed;
                c.RangeLow[kAxisX] = xRange[0];
                c.RangeHigh[kAxisX] = xRange[1];
                if (xDivisions > 0) c.GridStep[kAxisX] = std::fabs(xRange[1] - xRange[0]) / xDivisions;
            }
            // Formats come from three places: those the curve had before the rebuild win, then
            // those its row keeps, then the computed defaults set above. A plot id of 0 or less
            // matches nothing.
            const auto kept = std::find_if(formats.begin(), formats.end(),
                                           [&](const pd_Formats& f) { return f.id == d.plotId && d.plotId > 0; });
            if (kept == formats.end() && d.formats.Set)
                // A curve's first build shows the formats its row keeps.
                for (int a = kAxisX; a <= kAxisY; ++a) {
                    c.ScaleFormat[a] = d.formats.Scale[a];
                    c.ValueFormat[a] = d.formats.Value[a];
                    c.ScaleFactorText[a] = d.formats.Factor[a];
                    c.UnitsText[a] = d.formats.Units[a];
                    c.AxisLinear[a] = d.formats.Linear[a];
                }
            if (kept != formats.end())
                for (int a = kAxisX; a <= kAxisY; ++a) {
                    c.ScaleFormat[a] = kept->scale[a];
                    c.ValueFormat[a] = kept->value[a];
                    c.ScaleFactorText[a] = kept->factor[a];
                    c.UnitsText[a] = kept->units[a];
                    c.AxisLinear[a] = kept->linear[a];
                    c.SlopeMethod = kept->slope;
                }
            for (int a = kAxisX; a <= kAxisY; ++a) {
                // A row's own range holds only when it can be drawn: two
                // different ends, both positive on a log axis.
                const multirun::RowAxis& own = d.axis[a];
                // Has to follow the format steps above, which may have changed the axis kind. A
                // range of 0 to 10 is accepted on a linear axis and ignored on a log one, where
                // the earlier range setting stays.
                const bool logAxis = c.AxisLinear[a] == 0;
                if (own.AutoScale || own.Low == own.High || (logAxis && (own.Low <= 0 || own.High <= 0))) continue;
                c.AutoRange[a] = kRangeFixed;
                c.RangeLow[a] = own.Low;
                c.RangeHigh[a] = own.High;
                c.GridStep[a] = own.Grid;
                c.MinorStep[a] = own.Minor;
            }
            c.ResetRanges();
            // Plot numbers are held to 1 through 9, so 0 becomes 1 and 12 becomes 9.
            c.PlotNumber = std::clamp(d.plotNumber, 1, 9);
            c.UseFlags = kCurveDrawn;
            c.CurveId = d.plotId;
            // Curve i belongs to curves[i]; the loop that appends the points relies on the same
            // pairing.
            c.RowIndex = static_cast<int32_t>(i);
            c.Hidden = d.hidden ? 1 : 0;
            // The index of the last point, so -1 stands for no points yet.
            c.PointIndex = -1;
        }
        PlottedCount = CountPlotted(Curves);
        Runs.Records.resize(std::max<size_t>(1, branches));
    } catch (const std::bad_alloc&) {
        FreeCurves();
        Reporter().Report(MessageRequest(kResultNoMemory));
        return kResultShown;
    }
    if (Curves.empty()) return 0;
    // The two calls signal failure in opposite ways: PrepareDataStore by 0 and BeginStore by
    // anything else.
    if (PrepareDataStore() == 0 || BeginStore() != 0) {
        ClearCurves();
        Reporter().Report(MessageRequest(kResultNoMemory));
        return kResultShown;
    }
    // Runs at least once, so a window whose curves have no branches still has a run, matching the
    // size given to the records above.
    for (size_t b = 0; b < std::max<size_t>(1, branches) && !result; ++b) {
        RunRecord record;
        record.RunNumber = static_cast<int32_t>(b);
        // A spectrum's run is the analysis run it was taken from.
        if (Kind() == kDocFFT && analysis_ && b < analysis_->Runs.Records.size())
            record = analysis_->Runs.Records[b];
        StartRun(record);
        for (size_t i = 0; i < curves.size(); ++i) {
            const multirun::DerivedCurve& d = curves[i];
            PlotCurve& c = Curves[i];
            // A hidden curve gets no points, so showing it again takes another build.
            if (d.hidden || b >= d.branches.size()) continue;
            const int columns[2] = {c.DataColumn[kSlotX], c.DataColumn[kSlotY]};
            for (const multirun::PerformancePoint& p : d.branches[b]) {
                const double values[2] = {p.X, p.Y};
                // The break leaves the point loop alone. The run loop ends at its test of
                // `result`, and the partly filled curves are removed below.
                if (!Store.AppendPoint(c, Runs, columns, values, 2)) {
                    result = kResultNoMemory;
                    break;
                }
                for (int a = kAxisX; a <= kAxisY; ++a) {
                    c.Value[a] = values[a];
                    c.DataMin[a] = std::min(c.DataMin[a], values[a]);
                    c.DataMax[a] = std::max(c.DataMax[a], values[a]);
                }
                // An axis fitted beside a fixed one fits the points the
                // fixed range shows.
                for (int a = kAxisX; a <= kAxisY; ++a) {
                    // The other axis, which relies on X and Y being 0 and 1. With X fixed to 0
                    // through 100, a point at X 150 does not widen the range that Y is fitted to.
                    // The ends are sorted first because a fixed range may run backwards.
                    const int o = 1 - a;
                    if (c.AutoRange[a] != kRangeFitRun || c.AutoRange[o] == kRangeFitRun) continue;
                    const double low = std::min(c.RangeLow[o], c.RangeHigh[o]);
                    const double high = std::max(c.RangeLow[o], c.RangeHigh[o]);
                    if (values[o] < low || values[o] > high) continue;
                    c.WindowMin = std::min(c.WindowMin, values[a]);
                    c.WindowMax = std::max(c.WindowMax, values[a]);
                }
            }
        }
    }
    if (result) {
        ClearCurves();
        Reporter().Report(MessageRequest(kResultNoMemory));
        return kResultShown;
    }
    const FitContext fit = FitContextOf();
    FitRangesAfterRun(Curves, fit, true);
    // Auto Scale comes back to the X range the window chose, not to all the
    // data (a spectrum's bins far beyond the last one worth showing).
    shownX_.clear();
    // Taken after the fit, one entry per curve in curve order. Without a chosen range the list
    // stays empty, and FitCurrentGroup tells the two cases apart by its size.
    if (xRange)
        for (const PlotCurve& c : Curves)
            shownX_.push_back({c.RangeLow[kAxisX], c.RangeHigh[kAxisX], c.GridStep[kAxisX], c.MinorStep[kAxisX]});
    PrepareCurveLayout(Curves, fit.SameYScales);
    // Works from the final ranges, so it has to come after the fit.
    NoteRangeSpans();
    RebindObjects();
    DocumentCursorPlacer placer(*this);
    RestoreCursorPositions(*this, placer);
    // The number is left from the earlier curves and may lie beyond a shorter new list.
    CurrentCurve = std::clamp(CurrentCurve, 0, std::max(0, CurveCount() - 1));
    return 0;
}

void CPDDoc::NoteRangeSpans() {
    // The zoom and scroll commands step by the spans, which otherwise only
    // the next paint would note.
    for (PlotCurve& c : Curves)
        for (int a = kAxisX; a <= kAxisY; ++a) c.RangeSpan[a] = c.RangeHigh[a] - c.RangeLow[a];
}

FitContext CPDDoc::FitContextOf() {
    FitContext fit;
    // The context points into this document, so it is made afresh for each use and must not
    // outlive it.
    fit.Store = &Store;
    fit.Runs = &Runs;
    fit.DocumentKind = Kind() == kDocFFT ? kDocumentFft : kDocumentPerformance;
    const PlotWindowSettings* settings = WindowSettings();
    // A grid count that is missing or not positive counts as 5 divisions.
    fit.GridDivisions[kAxisX] = settings && settings->gridsX > 0 ? settings->gridsX : 5;
    fit.GridDivisions[kAxisY] = settings && settings->gridsY > 0 ? settings->gridsY : 5;
    fit.SameYScales = settings && settings->sameYScales;
    return fit;
}

bool CPDDoc::FitCurrentGroup() {
    if (CurveCount() == 0 || !HasData()) return false;
    const int current = std::clamp(CurrentCurve, 0, CurveCount() - 1);
    // BuildCurves filled shownX_ only if the window chose an X range. An empty list can't match
    // here, because at least one curve exists.
    const bool fixedX = shownX_.size() == Curves.size();
    // With a chosen X range the fit is asked for Y alone, and X is put back from the stored values
    // below.
    const int axes[2] = {fixedX ? 0 : 1, 1};
    const FitContext fit = FitContextOf();
    FitRangesNow(Curves, fit, current, axes, true);
    if (fixedX) {
        const int group = Curves[static_cast<size_t>(current)].PlotNumber;
        for (size_t i = 0; i < Curves.size(); ++i) {
            PlotCurve& c = Curves[i];
            // Other plot groups keep the zoom the user gave them.
            if (c.PlotNumber != group) continue;
            c.RangeLow[kAxisX] = shownX_[i].low;
            c.RangeHigh[kAxisX] = shownX_[i].high;
            c.GridStep[kAxisX] = shownX_[i].grid;
            c.MinorStep[kAxisX] = shownX_[i].minor;
        }
    }
    PrepareCurveLayout(Curves, fit.SameYScales);
    NoteRangeSpans();
    return true;
}

int CPDDoc::StoredPoints() const {
    int points = 0;
    for (const PlotCurve& c : Curves)
        if (c.IsShown()) points += c.PointIndex + 1;
    return points;
}
