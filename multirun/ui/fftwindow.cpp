/*
 * Shows the spectra of transient curves in windows of their own, each backed by a record in the
 * analysis settings. A window's rows and its record's curves are converted into each other, and a
 * window finds its record by position in the list of FFT records, so adding and deleting must keep
 * those positions in step. PrepareData turns rows into spectra and drawn curves, and must run
 * again after rows or analysis data change. Menu commands and the dependent window port at the end
 * lead to the same add, show and update functions. A record can exist without an open window and
 * is opened from its stored form on demand.
 */
#include "multirun/ui/fftwindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/start.h"
#include "core/cmdline.h"
#include "core/fftparams.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "expr/fft.h"
#include "multirun/ui/perfsheet.h"
#include "plots/curve.h"
#include "plots/dependentwindows.h"
#include "plots/fftcurves.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/ranges.h"
#include "shell/drawcontext.h"
#include "shell/ui/smalldlgs.h"

namespace {

// The record's tool-bar choices reach the open window's buttons.
void fw_TakeToolChoices(CPDDoc& doc) {
    if (!doc.TakeToolChoices()) return;
    if (CMDIView* view = doc.MainView(); view && view->frame) doc.localToolBar.RebuildButtons(view->frame);
}

constexpr int kTransientKind = 0;

// The order of this list is what CFFTDoc::record counts in. The pointers belong to the analysis
// settings and die when fw_Delete erases their entry.
std::vector<AnalysisWindow*> fw_Records(const CG2DDoc& analysis, int kind) {
    return DerivedWindowRecords(analysis, kind, kWindowFFT);
}

// A curve the record already holds keeps what the window does not manage.
void fw_Store(const CFFTDoc& doc, AnalysisWindow& w) {
    w.type = kWindowFFT;
    // Rows and curves pair by index, so surplus curves go from the end. Curves missing at the end
    // are made below with the row's plot number and colours; a curve already there keeps its own,
    // which is why SetSheetRows writes those separately.
    if (w.curves.size() > doc.rows.size()) w.curves.resize(doc.rows.size());
    for (size_t r = 0; r < doc.rows.size(); ++r) {
        const FFTPlotRow& row = doc.rows[r];
        if (r >= w.curves.size()) {
            auto curve = std::make_unique<WindowCurve>();
            curve->range.plotNumber = row.PlotNumber;
            curve->range.display.lineColor = row.Style.lineColor;
            curve->range.display.textColor = row.Style.textColor;
            curve->range.display.curveStyle = 1;  // Popsicle
            w.curves.push_back(std::move(curve));
        }
        WindowCurve& curve = *w.curves[r];
        // The stored text may be null, which must be tested before it is compared with a
        // std::string.
        if (!curve.expression || row.Source.Expression != curve.expression)
            SetString(&curve.expression, row.Source.Expression.c_str());
        // Stored as an offset from the magnitude kind, so magnitude is 0; fw_Load adds the base
        // back.
        curve.quantity = row.Source.FFTPlotKind - kFFTPlotMagnitude;
        curve.range.enable = row.Hidden == 1 ? 0 : 1;
        multirun::StoreRowScales(row.Axis, row.Formats, curve.range);
    }
}

void fw_Load(const AnalysisWindow& w, CFFTDoc& doc) {
    doc.rows.clear();
    for (const std::unique_ptr<WindowCurve>& curve : w.curves) {
        if (!curve) continue;
        FFTPlotRow row;
        row.Source.SourceKind = kSourceFFT;
        if (curve->expression) row.Source.Expression = curve->expression;
        // A stored quantity outside 0 to 4 is pulled to the nearest end, so 7 loads as 4 and -1 as
        // magnitude.
        row.Source.FFTPlotKind = kFFTPlotMagnitude + std::clamp(curve->quantity, 0, 4);
        row.Style.lineColor = curve->range.display.lineColor;
        row.Style.textColor = curve->range.display.textColor;
        // Plot numbers are held to 1 through 9: a stored 0 becomes 1 and a 12 becomes 9.
        row.PlotNumber = std::clamp<int32_t>(curve->range.plotNumber, 1, 9);
        row.Hidden = curve->range.enable ? 0 : 1;
        multirun::LoadRowScales(curve->range, row.Axis, row.Formats);
        doc.rows.push_back(std::move(row));
    }
    CopyPlotObjects(w.objects, doc.Objects);
}

// Gives an empty window document tied to the analysis and its circuit, or null when no FFT
// document could be made. The caller still has to set the record position and fill the rows before
// PrepareData.
CFFTDoc* fw_Create(CG2DDoc& analysis) {
    auto* doc = dynamic_cast<CFFTDoc*>(CreateDocumentOfKind(kDocFFT, kFFTCaption));
    if (!doc) return nullptr;
    doc->owner = analysis.Circuit();
    doc->SetSource(&analysis);
    return doc;
}

}  // namespace

CFFTDoc::CFFTDoc() : CPDDoc(kDocFFT, kWindowFFT, "graphFFT") {}

namespace {

// The bins worth showing: to a little beyond the highest one holding a
// hundredth of the largest magnitude (at least ten).
size_t fw_ShownBins(const std::vector<std::vector<std::vector<multirun::PerformancePoint>>>& spectra) {
    // Bin 0, the constant part, is left out of both passes, since a large offset would otherwise
    // raise the threshold and hide the harmonics.
    double largest = 0;
    for (const auto& row : spectra)
        for (const auto& branch : row)
            for (size_t k = 1; k < branch.size(); ++k) largest = std::max(largest, std::fabs(branch[k].Y));
    // The result is a count, not an index. With a largest magnitude of 5 the threshold is 0.05; if
    // bin 40 is the last to reach it, 43 bins are shown, up to index 42. When every magnitude is
    // zero each bin passes, and the count can exceed the branch length, so the caller must limit
    // it.
    size_t shown = 10;
    for (const auto& row : spectra)
        for (const auto& branch : row)
            for (size_t k = 1; k < branch.size(); ++k)
                if (std::fabs(branch[k].Y) >= largest / 100) shown = std::max(shown, k + 3);
    return shown;
}

}  // namespace

// Works in three stages: evaluate the limits, fetch or compute one spectrum per row and run, then
// build the drawn curves and the frequency axis. An error in the first two stages stops further
// transforms but not the last stage, so the plot is still rebuilt from what is there. The first
// error code is the one returned.
int CFFTDoc::PrepareData() {
    // One entry per row even when nothing is computed, because the curve loop below indexes
    // spectra by row.
    spectra.assign(rows.size(), {});
    int result = 0;
    CG2DDoc* analysis = Analysis();
    AnalysisKindSettings* settings = analysis ? analysis->KindSettings(analysisKind) : nullptr;
    if (settings && analysis->Runs.Count > 0 && !rows.empty()) {
        FFTParams params;
        result = EvaluateFFTLimits(params, settings->fft, analysisKind, true);
        if (!result) {
            params.ClampPoints();
            if (!IsFftPointCount(params.pointCount)) result = CheckFFTPointCount(settings->fft);
        }
        for (size_t r = 0; !result && r < rows.size(); ++r) {
            const int curve = rows[r].Source.FindSourceCurve(analysis->Curves);
            if (curve < 0) {
                Reporter().Report(MessageRequest()
                                      .Format("%EIllegal plot expression found in '%s'.")
                                      .Args(rows[r].Source.Expression.c_str()));
                // The message is already out; this code tells OnCommand not to report a second
                // time.
                result = kResultShown;
                break;
            }
            // The cache survives between calls and is matched by row position. A row that moves to
            // another position fails the comparison below unless its expression and kind are the
            // same as those held there.
            taken_.resize(rows.size());
            Taken& taken = taken_[r];
            const PlotSource& source = rows[r].Source;
            // The key covers everything the spectrum is computed from here: the analysis serial,
            // expression, quantity, time limits and point count. A change in one of them empties
            // the stored runs. While the key holds, a further run of the same analysis costs one
            // transform instead of all of them again.
            if (taken.AnalysisSerial != analysis->AnalysisSerial || taken.Expression != source.Expression ||
                taken.PlotKind != source.FFTPlotKind || taken.Lower != params.lowerValue ||
                taken.Upper != params.upperValue || taken.Points != params.pointCount)
                taken = Taken{analysis->AnalysisSerial, source.Expression, source.FFTPlotKind, params.lowerValue,
                              params.upperValue, params.pointCount, {}};
            // A held run's last case is not finished: its spectrum is not kept.
            const bool keep = !analysis->Run.Paused;
            for (int run = 0; run < analysis->Runs.Count; ++run) {
                // While the analysis is paused nothing is read from or added to the cache, so
                // every run is transformed anew. Otherwise runs already held are copied; an empty
                // entry marks a run that gave no spectrum and is not tried again.
                if (keep && static_cast<size_t>(run) < taken.Runs.size()) {
                    if (!taken.Runs[static_cast<size_t>(run)].empty())
                        spectra[r].push_back(taken.Runs[static_cast<size_t>(run)]);
                    continue;
                }
                std::vector<multirun::SpectrumPoint> spectrum;
                std::vector<multirun::PerformancePoint> branch;
                ++Transforms;
                if (multirun::ComputeRunSpectrum(*analysis, curve, run, params, source.FFTPlotKind, spectrum) == 0)
                    // Up to half the points: the upper half mirrors the lower.
                    for (size_t k = 0; k < spectrum.size() / 2; ++k)
                        branch.push_back({spectrum[k].F, spectrum[k].Value});
                // Runs are appended strictly in order, so the index in the cache equals the run
                // number. Empty branches are stored too, or later runs would slip into the wrong
                // place. This must come before the next line, which moves the branch away.
                if (keep && static_cast<size_t>(run) == taken.Runs.size()) taken.Runs.push_back(branch);
                if (!branch.empty()) spectra[r].push_back(std::move(branch));
            }
        }
    }
    std::vector<multirun::DerivedCurve> curves;
    std::vector<int32_t> ids;
    // The ids of all rows are gathered before any new one is given out, so that a new row is also
    // checked against the rows after it. Each new id joins the list for the same reason: two new
    // rows must not get the same one.
    for (const FFTPlotRow& row : rows) ids.push_back(row.PlotId);
    for (size_t r = 0; r < rows.size(); ++r) {
        FFTPlotRow& row = rows[r];
        if (row.PlotId <= 0) {
            row.PlotId = NextPlotId(ids);
            ids.push_back(row.PlotId);
        }
        multirun::DerivedCurve d;
        d.style = row.Style;
        // Every transformed point is drawn as a bar.
        d.style.curveStyle = 1;
        d.plotId = row.PlotId;
        d.plotNumber = row.PlotNumber;
        d.hidden = row.Hidden == 1;
        d.axis[kAxisX] = row.Axis[kAxisX];
        d.axis[kAxisY] = row.Axis[kAxisY];
        d.formats = row.Formats;
        row.Source.GetAxisTexts(PlotRunState{}, nullptr, &d.yText);
        // Holds one branch per run that gave a spectrum, so there can be fewer branches than runs.
        d.branches = spectra[r];
        curves.push_back(std::move(d));
    }
    std::string x;
    if (!rows.empty()) rows.front().Source.GetAxisTexts(PlotRunState{}, &x, nullptr);
    // The frequency axis spans the bins worth showing.
    double xRange[2] = {0, 1};
    double step = 0;
    for (const auto& row : spectra)
        for (const auto& branch : row)
            if (!branch.empty()) {
                // The bin count comes from all rows together, so they share one axis. With 43 bins
                // to show, a branch of 512 ends at index 42, while a branch of 20 ends at its own
                // last index, 19. The test for an empty branch keeps the subtraction from wrapping
                // around.
                const size_t last = std::min(fw_ShownBins(spectra), branch.size()) - 1;
                xRange[1] = std::max(xRange[1], branch[last].X);
            }
    double high = xRange[1], low = 0;
    // The rounded range replaces the plain one only when it could be found and is not empty;
    // otherwise the axis runs from 0 to the last shown bin, or to 1 if that is larger.
    if (NiceRange(5, xRange[1], 0, &high, &low, &step) == 0 && high > low) {
        xRange[0] = low;
        xRange[1] = high;
    }
    if (int rc = BuildCurves(curves, x, xRange); rc && !result) result = rc;
    SetTitle((std::string(kFFTCaption) + " " + FormatTitle()).c_str());
    if (CMDIView* view = MainView()) view->Invalidate();
    return result;
}

// The first row names the whole window. fw_Titles builds the same name from a record, so a window
// keeps its title in the lists whether open or closed.
std::string CFFTDoc::FormatTitle() const {
    if (rows.empty()) return "Blank";
    std::string y;
    rows.front().Source.GetAxisTexts(PlotRunState{}, nullptr, &y);
    return y;
}

// The argument is ignored, and the optional always holds a title.
std::optional<std::string> CFFTDoc::FormatTitle(int) { return static_cast<const CFFTDoc&>(*this).FormatTitle(); }

std::vector<multirun::DerivedPlotRow> CFFTDoc::SheetRows() const {
    std::vector<multirun::DerivedPlotRow> out;
    for (const FFTPlotRow& r : rows) {
        multirun::DerivedPlotRow row;
        row.Source = r.Source;
        row.Style = r.Style;
        row.PlotNumber = r.PlotNumber;
        row.Hidden = r.Hidden;
        row.PlotId = r.PlotId;
        row.Axis[kAxisX] = r.Axis[kAxisX];
        row.Axis[kAxisY] = r.Axis[kAxisY];
        row.Formats = r.Formats;
        out.push_back(std::move(row));
    }
    return out;
}

// Takes over the edited rows and writes them to the record, if there is one. The plot id travels
// with the row, so an edited row keeps its identity; a row without an id gets one in the next
// PrepareData, which the caller must run for the change to show.
void CFFTDoc::SetSheetRows(const std::vector<multirun::DerivedPlotRow>& sheetRows) {
    rows.resize(sheetRows.size());
    for (size_t r = 0; r < sheetRows.size(); ++r) {
        const multirun::DerivedPlotRow& from = sheetRows[r];
        rows[r].Source = from.Source;
        rows[r].Style = from.Style;
        rows[r].PlotNumber = from.PlotNumber;
        rows[r].Hidden = from.Hidden;
        rows[r].PlotId = from.PlotId;
        rows[r].Axis[kAxisX] = from.Axis[kAxisX];
        rows[r].Axis[kAxisY] = from.Axis[kAxisY];
        rows[r].Formats = from.Formats;
    }
    if (AnalysisWindow* w = Record()) {
        fw_Store(*this, *w);
        // Here the user's choice of plot number and colours has to win, also for curves the record
        // already held, which fw_Store leaves alone.
        for (size_t r = 0; r < w->curves.size() && r < rows.size(); ++r) {
            w->curves[r]->range.plotNumber = rows[r].PlotNumber;
            w->curves[r]->range.display.lineColor = rows[r].Style.lineColor;
            w->curves[r]->range.display.textColor = rows[r].Style.textColor;
        }
        // The record is part of the analysis settings, so it is the analysis that counts as
        // changed.
        if (CG2DDoc* analysis = Analysis()) analysis->SetModifiedFlag();
    }
}

PerformancePicture DrawFFTPlot(CDrawContext& dc, const platform::Rect& area, CFFTDoc& doc) {
    return DrawDerivedPlot(dc, area, doc);
}

CFFTView::CFFTView() : CDerivedPlotView(kDocFFT) {}

CFFTDoc* CFFTView::Document() const { return dynamic_cast<CFFTDoc*>(GetDocument()); }

CFFTFrame::CFFTFrame() : CAPFrame(kDocFFT) {}

void CloseFFTWindows(CG2DDoc& analysis) {
    // Walks a list collected beforehand, since closing a document while following the chain of
    // open documents could break the walk.
    for (CFFTDoc* doc : FFTWindowsOf(analysis)) doc->OnCloseDocument();
}

std::vector<CFFTDoc*> FFTWindowsOf(const CG2DDoc& analysis) {
    std::vector<CFFTDoc*> found;
    // Documents already closing are left out, which lets fw_Delete renumber the remaining windows
    // right after closing one.
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (auto* f = dynamic_cast<CFFTDoc*>(d); f && !f->IsClosing() && f->Analysis() == &analysis) found.push_back(f);
    return found;
}

namespace {

// A transient curve plotted against time.
bool fw_OverTime(const CG2DDoc& analysis, int curve) {
    return analysis.AnalysisKind == kTransientKind && curve >= 0 && curve < analysis.CurveCount() &&
           analysis.Curves[static_cast<size_t>(curve)].SingleVar[kAxisX] == 'T';
}

// The limit counts records, not open windows, so a closed window still takes up a place.
bool fw_CanAdd(CG2DDoc* analysis, int curve) {
    return analysis && !analysis->Run.Running && !analysis->Run.Paused && analysis->Runs.Count > 0 &&
           fw_OverTime(*analysis, curve) &&
           static_cast<int>(fw_Records(*analysis, analysis->AnalysisKind).size()) < kMaxFFTWindows;
}

// Rebuilds a window from record k. A position outside the list does nothing and returns 0. The
// data are prepared before the frame is shown, and the frame appears even if that failed, with the
// code passed on to the caller.
int fw_Open(CG2DDoc& analysis, int k) {
    const std::vector<AnalysisWindow*> records = fw_Records(analysis, analysis.AnalysisKind);
    if (k < 0 || k >= static_cast<int>(records.size())) return 0;
    CFFTDoc* doc = fw_Create(analysis);
    if (!doc) return kResultNotBuilt;
    doc->record = k;
    fw_Load(*records[static_cast<size_t>(k)], *doc);
    fw_TakeToolChoices(*doc);
    const int rc = doc->PrepareData();
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    return rc;
}

// Activates the window if record k is already open, so that no record gets two windows.
int fw_Show(CG2DDoc& analysis, int k) {
    for (CFFTDoc* doc : FFTWindowsOf(analysis))
        if (doc->record == k) {
            if (CMDIView* view = doc->MainView()) view->ActivateFrame();
            return 0;
        }
    return fw_Open(analysis, k);
}

// The kind's windows by title, open or kept only as a record, in list
// order: the Show items and the Delete list name them so.
std::vector<std::string> fw_Titles(CG2DDoc& document) {
    std::vector<std::string> titles;
    const std::vector<CFFTDoc*> open = FFTWindowsOf(document);
    const std::vector<AnalysisWindow*> records = fw_Records(document, document.AnalysisKind);
    for (size_t k = 0; k < records.size(); ++k) {
        const auto shown =
            std::find_if(open.begin(), open.end(), [&](const CFFTDoc* d) { return d->record == static_cast<int>(k); });
        std::string title = "Blank";
        if (shown != open.end()) {
            title = (*shown)->FormatTitle();
        } else {
            // The first curve present names a closed window, as the first row does an open one. A
            // record without curves stays "Blank".
            for (const std::unique_ptr<WindowCurve>& curve : records[k]->curves)
                if (curve) {
                    PlotSource source;
                    source.SourceKind = kSourceFFT;
                    if (curve->expression) source.Expression = curve->expression;
                    source.FFTPlotKind = kFFTPlotMagnitude + std::clamp(curve->quantity, 0, 4);
                    source.GetAxisTexts(PlotRunState{}, nullptr, &title);
                    break;
                }
        }
        titles.push_back(std::string(kFFTCaption) + " " + title);
    }
    return titles;
}

// The chosen FFT windows go: the open one closes and its record goes, and
// the windows of the later records follow their records' new positions.
void fw_Delete(CG2DDoc& analysis, const std::vector<int>& chosen) {
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return;
    // The chosen numbers refer to the list as it was before the first deletion, so it is kept and
    // each record is looked up again by address. With records A, B, C and choices 0 and 2,
    // deleting A moves C from 2 to 1, and position 1 is then the one whose window closes. A number
    // given twice finds its record gone and is skipped.
    const std::vector<AnalysisWindow*> records = fw_Records(analysis, analysis.AnalysisKind);
    AnalysisSettings* all = analysis.Circuit() ? CircuitAnalysisSettings(analysis.Circuit()) : nullptr;
    for (const int k : chosen) {
        if (k < 0 || k >= static_cast<int>(records.size())) continue;
        AnalysisWindow* record = records[static_cast<size_t>(k)];
        const std::vector<AnalysisWindow*> now = fw_Records(analysis, analysis.AnalysisKind);
        const auto at = std::find(now.begin(), now.end(), record);
        if (at == now.end()) continue;
        const int position = static_cast<int>(at - now.begin());
        for (CFFTDoc* doc : FFTWindowsOf(analysis))
            if (doc->record == position) doc->OnCloseDocument();
        // Must follow the closing above: done first, the next window would take over the deleted
        // position and be closed as well.
        for (CFFTDoc* doc : FFTWindowsOf(analysis))
            if (doc->record > position) --doc->record;
        auto& windows = settings->windows;
        // The settings own the record, so this destroys it. From here on the pointer serves only
        // for comparing addresses.
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const std::unique_ptr<AnalysisWindow>& w) { return w.get() == record; }),
                      windows.end());
        // Clears the remembered last FFT window, which would otherwise point to the destroyed
        // record.
        if (all && all->lastWindow[kWindowFFT] == record) all->lastWindow[kWindowFFT] = nullptr;
        analysis.SetModifiedFlag();
    }
}

CG2DDoc* fw_OpenAnalysis() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    return open && open->document ? AnalysisDocumentOf(open->document) : nullptr;
}

// Gives -1 without curves, otherwise the nearest valid index: a current curve of 9 among 4 curves
// becomes 3.
int fw_CurrentCurve(const CG2DDoc& analysis) {
    return analysis.CurveCount() > 0 ? std::clamp<int>(analysis.CurrentCurve, 0, analysis.CurveCount() - 1) : -1;
}

}  // namespace

// Adds a record and an open window showing the magnitude of the curve. A curve not plotted against
// time returns 0 with no window, so callers must test `made` as well as the code. The run state
// and window limit are not checked here; fw_CanAdd does that beforehand.
int AddFFTWindow(CG2DDoc& analysis, int curve, CFFTDoc** made) {
    if (made) *made = nullptr;
    if (!fw_OverTime(analysis, curve)) return 0;
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return kResultNotBuilt;
    CFFTDoc* doc = fw_Create(analysis);
    if (!doc) return kResultNotBuilt;
    const PlotCurve& source = analysis.Curves[static_cast<size_t>(curve)];
    FFTPlotRow row;
    row.Source.SourceKind = kSourceFFT;
    row.Source.Expression = source.ExprText[kAxisY];
    row.Source.FFTPlotKind = kFFTPlotMagnitude;
    row.Style = source.Style;
    row.Formats = multirun::DefaultRowFormats(Prefs().fftPlot);
    doc->rows.push_back(std::move(row));
    // The record takes the scale options the user gave new FFT windows.
    auto record = std::make_unique<AnalysisWindow>();
    CopyPlotScaleOptions(record->window, Prefs().fftPlot);
    fw_Store(*doc, *record);
    record->type = kWindowFFT;
    // Counted before the record is added, which makes it the new record's position: with two
    // records present the new one is number 2.
    doc->record = static_cast<int>(fw_Records(analysis, doc->analysisKind).size());
    settings->windows.push_back(std::move(record));
    fw_TakeToolChoices(*doc);
    analysis.SetModifiedFlag();
    const int rc = doc->PrepareData();
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    if (made) *made = doc;
    return rc;
}

// Prepares the open windows afresh, or just the visible ones. A failing window does not hold up
// the others. A full update without errors then opens a window for each record that has none,
// stopping at the first failure; batch mode opens none.
int UpdateFFTWindows(CG2DDoc& analysis, bool visibleOnly) {
    int result = 0;
    const std::vector<CFFTDoc*> open = FFTWindowsOf(analysis);
    for (CFFTDoc* doc : open) {
        CMDIView* view = doc->MainView();
        if (visibleOnly && !(view && view->IsVisible())) continue;
        if (int rc = doc->PrepareData(); rc && !result) result = rc;
    }
    if (visibleOnly || result || BatchMode()) return result;
    const std::vector<AnalysisWindow*> records = fw_Records(analysis, analysis.AnalysisKind);
    for (size_t k = 0; k < records.size() && !result; ++k) {
        if (std::any_of(open.begin(), open.end(), [&](const CFFTDoc* d) { return d->record == static_cast<int>(k); }))
            continue;
        result = fw_Open(analysis, static_cast<int>(k));
    }
    return result;
}

// Returns true for its own commands even when nothing could be done, and false for ids it does not
// handle. Show commands map to records by offset: the first id plus 2 shows record 2.
bool FFTWindowCommandTarget::OnCommand(int id) {
    CG2DDoc* analysis = fw_OpenAnalysis();
    int code = 0;
    if (id == kCmdAddFFT) {
        CFFTDoc* made = nullptr;
        if (analysis && fw_CanAdd(analysis, fw_CurrentCurve(*analysis)))
            code = AddFFTWindow(*analysis, fw_CurrentCurve(*analysis), &made);
        if (!code && made) EditNewDerivedWindow(*made);
    } else if (id == kCmdDeleteFFT) {
        if (analysis) fw_Delete(*analysis, ChooseWindowsToDelete(fw_Titles(*analysis), "Delete FFT Window", nullptr));
    } else if (id >= kCmdShowFFTFirst && id < kCmdShowFFTFirst + kMaxFFTWindows) {
        if (analysis) code = fw_Show(*analysis, id - kCmdShowFFTFirst);
    } else {
        return false;
    }
    if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
    return true;
}

bool FFTWindowCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    CG2DDoc* analysis = fw_OpenAnalysis();
    if (id == kCmdAddFFT) {
        state.Enable(analysis && fw_CanAdd(analysis, fw_CurrentCurve(*analysis)));
        return true;
    }
    const int records = analysis ? static_cast<int>(fw_Records(*analysis, analysis->AnalysisKind).size()) : 0;
    if (id == kCmdDeleteFFT) {
        // Deleting is barred only while a run is going on; unlike adding, it stays possible during
        // a pause.
        state.Enable(analysis && !analysis->Run.Running && records > 0);
        return true;
    }
    if (id >= kCmdShowFFTFirst && id < kCmdShowFFTFirst + kMaxFFTWindows) {
        state.Enable(id - kCmdShowFFTFirst < records);
        return true;
    }
    return false;
}

FFTWindowCommandTarget& FFTWindowCommands() {
    static FFTWindowCommandTarget target;
    return target;
}

namespace {

// Offers the windows to the code that handles dependent windows in general. Kinds other than FFT
// get an empty list or kResultNotBuilt. Codes are returned to the caller and not reported here.
class fw_CurveWindows final : public DependentPlotWindowPort {
public:
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        std::vector<DependentWindowEntry> entries;
        if (kind != DependentWindowKind::FFT) return entries;
        for (CFFTDoc* doc : FFTWindowsOf(document))
            for (const FFTPlotRow& row : doc->rows)
                if (row.Source.FindSourceCurve(document.Curves) == curve) {
                    entries.push_back({doc->record, doc->FormatTitle()});
                    // One entry per window is enough, even if several of its rows use the curve.
                    break;
                }
        return entries;
    }
    int AddWindow(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        if (kind != DependentWindowKind::FFT) return kResultNotBuilt;
        if (!fw_CanAdd(&document, curve)) return 0;
        CFFTDoc* made = nullptr;
        const int code = AddFFTWindow(document, curve, &made);
        if (!code && made) EditNewDerivedWindow(*made);
        return code;
    }
    int ShowWindow(DependentWindowKind kind, CG2DDoc& document, int k) override {
        return kind == DependentWindowKind::FFT ? fw_Show(document, k) : int{kResultNotBuilt};
    }
    std::vector<DependentWindowEntry> ListWindows(DependentWindowKind kind, CG2DDoc& document) override {
        std::vector<DependentWindowEntry> entries;
        if (kind != DependentWindowKind::FFT) return entries;
        const std::vector<std::string> titles = fw_Titles(document);
        for (size_t k = 0; k < titles.size(); ++k) entries.push_back({static_cast<int>(k), titles[k]});
        return entries;
    }
    bool Offers(DependentWindowKind kind) const override { return kind == DependentWindowKind::FFT; }
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override { return UpdateFFTWindows(document, visibleOnly); }
};

// Handed over by address in InstallFFTWindows, so it has to last as long as the program.
fw_CurveWindows fw_curveWindows;

}  // namespace

void InstallFFTWindows() {
    RegisterDocumentTemplate(MakeDocumentTemplate<CFFTDoc, CFFTFrame, CFFTView>(kDocFFT));
    InstallDependentWindowKind(DependentWindowKind::FFT, &fw_curveWindows);
}
