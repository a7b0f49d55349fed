/*
 * Keeps a performance plot window in step with an analysis's runs of several cases and with the
 * record the circuit stores for it. A window holds editable rows; its record index is a position
 * in the analysis kind's list of performance records, so deletions must renumber the open windows.
 * A window is created, given rows (a fresh one or those of its record) and its index, and then
 * prepared. PrepareData carries changed rows into the record, measures each row over the runs and
 * passes the results to BuildCurves. Menu commands and the plot's curve popup share the same add
 * and show helpers, and measuring happens only while the current run state belongs to the window's
 * own analysis.
 */
#include "multirun/ui/perfwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "analysis/start.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "multirun/perfunc.h"
#include "multirun/ui/perfnumout.h"
#include "multirun/ui/perfsheet.h"
#include "platform/draw.h"
#include "plots/curve.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/ranges.h"
#include "plots/runsets.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/plotpage.h"
#include "plots/ui/seriesdialogs.h"
#include "shell/drawcontext.h"
#include "shell/ui/smalldlgs.h"

namespace {

// The record's tool-bar choices reach the open window's buttons.
void pw_TakeToolChoices(CPDDoc& doc) {
    // Callers set the document's record index first, because the choices are taken from that
    // record.
    if (!doc.TakeToolChoices()) return;
    if (CMDIView* view = doc.MainView(); view && view->frame) doc.localToolBar.RebuildButtons(view->frame);
}

using multirun::PerformancePlotRow;

// A run of several cases: a temperature list, stepping or Monte Carlo.
bool pw_SeveralRuns(const PlotRunState& state) { return state.temperatureList || state.stepping || state.monteCarlo; }

// The analysis kind's performance records, in window order.
std::vector<AnalysisWindow*> pw_Records(const CG2DDoc& analysis, int kind) {
    // An index into this list is what CPMDoc::record holds. The pointers belong to the settings'
    // window list, so a list fetched before a record is erased no longer matches the positions
    // afterwards.
    return DerivedWindowRecords(analysis, kind, kWindowPerformance);
}

// The exact counterpart of pw_LoadCases: a case field added to one has to be added to the other,
// or it is lost when a window is closed and opened again.
void pw_StoreCases(const PlotSource& source, WorksheetCases& cases) {
    cases.temperature = source.TemperatureCase;
    cases.monteCarlo = source.MonteCarloCase;
    for (int i = 0; i < 20; ++i) cases.stepping[i] = source.StepCase[i];
}

void pw_LoadCases(const WorksheetCases& cases, PlotSource& source) {
    source.TemperatureCase = cases.temperature;
    source.MonteCarloCase = cases.monteCarlo;
    for (int i = 0; i < 20; ++i) source.StepCase[i] = cases.stepping[i];
}

// The window's rows as its record keeps them. A curve the record already
// holds keeps what the window does not manage (ranges, formats), so a file
// read and written again keeps its sections.
void pw_Store(const CPMDoc& doc, AnalysisWindow& w) {
    w.type = kWindowPerformance;
    // Rows and stored curves are matched by position alone. Surplus curves are cut from the end,
    // so with three stored curves and two rows the third goes and the first two are overwritten in
    // place.
    if (w.curves.size() > doc.rows.size()) w.curves.resize(doc.rows.size());
    for (size_t r = 0; r < doc.rows.size(); ++r) {
        const PerformancePlotRow& row = doc.rows[r];
        // Only a curve the record did not have yet takes its plot number and style here. For
        // curves already stored, SetSheetRows writes these values itself.
        if (r >= w.curves.size()) {
            auto curve = std::make_unique<WindowCurve>();
            curve->range.plotNumber = row.PlotNumber;
            if (r < doc.styles.size()) {
                curve->range.display.lineColor = doc.styles[r].lineColor;
                curve->range.display.textColor = doc.styles[r].textColor;
                curve->range.display.pointStyle = doc.styles[r].pointStyle;
            }
            w.curves.push_back(std::move(curve));
        }
        WindowCurve& curve = *w.curves[r];
        // The null test has to come first, since comparing a std::string with a null pointer is
        // undefined. Text that is already the same is left alone.
        if (!curve.function.expression || row.Source.Expression != curve.function.expression)
            SetString(&curve.function.expression, row.Source.Expression.c_str());
        curve.function.xData = row.Source.XVariable;
        curve.range.enable = row.Hidden == 1 ? 0 : 1;
        pw_StoreCases(row.Source, curve.cases);
        multirun::StoreRowScales(row.Axis, row.Formats, curve.range);
    }
}

// The performance text a stored curve measures.
std::string pw_RowText(const PerformanceFunction& f) {
    // The whole expression wins when there is one; the split parts are read only without it, and a
    // curve with neither yields an empty text.
    if (f.expression) return f.expression;
    if (!f.functionName) return "";
    // Older files keep the call split into its parts.
    std::string text = std::string(f.functionName) + "(" + (f.argument ? f.argument : "") + "," +
                       (f.condition && *f.condition ? f.condition : "1");
    // At most three numbers are appended, whatever argCount says, each with up to eight
    // significant digits. Function F with argument V(1), no condition and the numbers 0.1 and 5
    // becomes "F(V(1),1,0.1,5)", the 1 standing in for the absent condition.
    for (int a = 0; a < std::min(f.argCount, 3); ++a) {
        char number[32];
        std::snprintf(number, sizeof number, ",%.8g", f.args[a]);
        text += number;
    }
    return text + ")";
}

// Replaces the window's rows and styles by those of the record, pushing both together so that
// styles[r] belongs to rows[r]. Nothing is measured or drawn until the caller runs PrepareData.
void pw_Load(const AnalysisWindow& w, CPMDoc& doc) {
    doc.rows.clear();
    doc.styles.clear();
    for (const std::unique_ptr<WindowCurve>& curve : w.curves) {
        if (!curve) continue;
        PerformancePlotRow row;
        row.Source.SourceKind = kSourcePerformance;
        row.Source.Expression = pw_RowText(curve->function);
        row.Source.XVariable = curve->function.xData;
        row.PlotNumber = curve->range.plotNumber;
        row.Hidden = curve->range.enable ? 0 : 1;
        pw_LoadCases(curve->cases, row.Source);
        multirun::LoadRowScales(curve->range, row.Axis, row.Formats);
        CurveStyle style;
        style.lineColor = curve->range.display.lineColor;
        style.textColor = curve->range.display.textColor;
        style.pointStyle = curve->range.display.pointStyle;
        doc.rows.push_back(std::move(row));
        doc.styles.push_back(style);
    }
    // With kept equal to the rows, the first preparation sees no change and leaves the record as
    // it was read.
    doc.kept = doc.rows;
    CopyPlotObjects(w.objects, doc.Objects);
}

// Decides whether PrepareData writes the record. Plot ids are left out on purpose of the
// comparison's result: giving a row its id is no change to store. Styles are not rows and are not
// seen here either, which is why SetSheetRows writes them itself.
bool pw_SameRows(const std::vector<PerformancePlotRow>& a, const std::vector<PerformancePlotRow>& b) {
    if (a.size() != b.size()) return false;
    for (size_t r = 0; r < a.size(); ++r) {
        const PlotSource& x = a[r].Source;
        const PlotSource& y = b[r].Source;
        if (x.Expression != y.Expression || x.XVariable != y.XVariable || x.TemperatureCase != y.TemperatureCase ||
            x.MonteCarloCase != y.MonteCarloCase || a[r].Hidden != b[r].Hidden || a[r].PlotNumber != b[r].PlotNumber ||
            a[r].Axis[kAxisX] != b[r].Axis[kAxisX] || a[r].Axis[kAxisY] != b[r].Axis[kAxisY] ||
            !(a[r].Formats == b[r].Formats) ||
            !std::equal(std::begin(x.StepCase), std::end(x.StepCase), std::begin(y.StepCase)))
            return false;
    }
    return true;
}

// Gives a window tied to the analysis but without rows or a record index; the caller fills in both
// before PrepareData. Null comes back when no document of the performance class could be made.
CPMDoc* pw_Create(CG2DDoc& analysis) {
    auto* doc = dynamic_cast<CPMDoc*>(CreateDocumentOfKind(kDocPerformance, kPerformanceCaption));
    if (!doc) return nullptr;
    doc->owner = analysis.Circuit();
    doc->SetSource(&analysis);
    return doc;
}

void pw_Caption(CPMDoc& doc) {
    doc.SetTitle((std::string(kPerformanceCaption) + " " + doc.FormatTitle()).c_str());
}

}  // namespace

// ---- the document ------------------------------------------------------------------------------

CPMDoc::CPMDoc() : CPDDoc(kDocPerformance, kWindowPerformance, "graph6p") {}

// Measures and rebuilds the whole window, and may be called again at any time the rows or runs
// change. A row that fails does not stop the others: the first nonzero code is remembered and
// returned, while the remaining rows are still measured and the curves still built.
int CPMDoc::PrepareData() {
    // Rows changed since the record was read or written go into it; a
    // circuit read and saved with its windows untouched keeps its sections
    // as they were.
    if (AnalysisWindow* w = Record(); w && !pw_SameRows(rows, kept)) pw_Store(*this, *w);
    // The results start empty on each preparation, but the per-row run caches are only resized, so
    // what was measured for earlier cases stays available to ComputePerformanceCurve. Added rows
    // begin with an empty cache.
    data.assign(rows.size(), multirun::PerformanceCurveData{});
    measured.resize(rows.size());
    int result = 0;
    CG2DDoc* analysis = Analysis();
    if (analysis) {
        // When the run state belongs to another analysis, or the run has a single case, nothing is
        // measured and the results stay at their defaults; the curves below are still built from
        // them.
        const PlotRunState state = CurrentPlotRunState();
        // A held run's last case is not finished: what it gives is not kept.
        const bool keep = !analysis->Run.Paused;
        if (state.analysisDocument == analysis && pw_SeveralRuns(state))
            for (size_t r = 0; r < rows.size(); ++r)
                if (int rc = multirun::ComputePerformanceCurve(*analysis, state, rows[r], data[r],
                                                               keep ? &measured[r] : nullptr, &Measurements);
                    rc && !result)
                    result = rc;
    }
    std::vector<multirun::DerivedCurve> curves;
    std::vector<int32_t> ids;
    // All ids in use are gathered before any is given out, and each new one joins the list. Two
    // new rows in one pass therefore both count against each other and against rows further down.
    for (const PerformancePlotRow& row : rows) ids.push_back(row.PlotId);
    for (size_t r = 0; r < rows.size(); ++r) {
        PerformancePlotRow& row = rows[r];
        if (row.PlotId <= 0) {
            row.PlotId = NextPlotId(ids);
            ids.push_back(row.PlotId);
        }
        multirun::DerivedCurve d;
        if (r < styles.size()) d.style = styles[r];
        // Only the copy handed to BuildCurves loses its curve style; the window's own styles keep
        // theirs.
        d.style.curveStyle = 0;
        d.hidden = row.Hidden != 0;
        d.plotNumber = row.PlotNumber;
        d.plotId = row.PlotId;
        d.yText = row.Source.Expression;
        d.axis[kAxisX] = row.Axis[kAxisX];
        d.axis[kAxisY] = row.Axis[kAxisY];
        d.formats = row.Formats;
        // The index is checked at both ends because an unmeasured row may name no curve of the
        // analysis. Only the Y formats come from the measured curve; X keeps the defaults.
        if (analysis && data[r].SourceCurve >= 0 && data[r].SourceCurve < analysis->CurveCount()) {
            const PlotCurve& source = analysis->Curves[static_cast<size_t>(data[r].SourceCurve)];
            d.valueFormat[kAxisY] = source.ValueFormat[kAxisY];
            d.scaleFormat[kAxisY] = source.ScaleFormat[kAxisY];
        }
        d.branches = data[r].Branches;
        curves.push_back(std::move(d));
    }
    // One X text serves the whole window and comes from the first row; without rows it stays
    // empty.
    std::string xText;
    if (!rows.empty()) rows.front().Source.GetAxisTexts(CurrentPlotRunState(), &xText, nullptr);
    if (int rc = BuildCurves(curves, xText); rc && !result) result = rc;
    // What a preparation settles (an X variable moved to an enabled one, all
    // cases of the branch variable) is settled again at the next: only the
    // user's changes are written.
    kept = rows;
    pw_Caption(*this);
    if (CMDIView* view = MainView()) view->Invalidate();
    return result;
}

std::string CPMDoc::FormatTitle() const {
    if (rows.empty()) return "Blank";
    // The first row's axes, "Y text vs X text": the window says what lies
    // along X, and the numeric output's file is named by it.
    std::string text = rows.front().Source.Expression;
    // Title parts that need the runs are used only if the current run state is this analysis's.
    // Otherwise an empty state is passed to GetAxisTexts and no case caption is added. If no Y
    // text comes back the expression stands in, and an empty X text drops the "vs" part.
    CG2DDoc* analysis = Analysis();
    const PlotRunState state = CurrentPlotRunState();
    const bool current = analysis && state.analysisDocument == analysis;
    std::string xText, yText;
    rows.front().Source.GetAxisTexts(current ? state : PlotRunState{}, &xText, &yText);
    if (!yText.empty()) text = yText;
    if (!xText.empty()) text += " vs " + xText;
    if (current) plots::AppendCaseCaption(text, plots::FormatCaseCaption(state, rows.front().Source, true, 0));
    return text;
}

// The argument is ignored: each value gives the window's one title, so the optional is always
// filled.
std::optional<std::string> CPMDoc::FormatTitle(int) { return static_cast<const CPMDoc&>(*this).FormatTitle(); }

// Copies the rows for the sheet to edit, so nothing in the window changes until SetSheetRows takes
// them back. A row without a style gets the default one.
std::vector<multirun::DerivedPlotRow> CPMDoc::SheetRows() const {
    std::vector<multirun::DerivedPlotRow> out;
    for (size_t r = 0; r < rows.size(); ++r) {
        multirun::DerivedPlotRow row;
        row.Source = rows[r].Source;
        if (r < styles.size()) row.Style = styles[r];
        row.PlotNumber = rows[r].PlotNumber;
        row.Hidden = rows[r].Hidden;
        row.PlotId = rows[r].PlotId;
        row.Axis[kAxisX] = rows[r].Axis[kAxisX];
        row.Axis[kAxisY] = rows[r].Axis[kAxisY];
        row.Formats = rows[r].Formats;
        out.push_back(std::move(row));
    }
    return out;
}

void CPMDoc::SetSheetRows(const std::vector<multirun::DerivedPlotRow>& sheetRows) {
    // The three lists are resized together to keep one index per row. The measured data is not
    // touched here; PrepareData sizes it anew, so the caller has to prepare the window before the
    // edited rows show.
    rows.resize(sheetRows.size());
    styles.resize(sheetRows.size());
    measured.resize(sheetRows.size());
    for (size_t r = 0; r < sheetRows.size(); ++r) {
        const multirun::DerivedPlotRow& from = sheetRows[r];
        PerformancePlotRow& row = rows[r];
        // A row measuring something else is measured anew on every run.
        if (row.Source.Expression != from.Source.Expression || row.PlotId != from.PlotId)
            measured[r] = multirun::PerformanceRunCache{};
        // The source and id may be overwritten only after the cache test above has compared the
        // old ones. If the first of two rows with ids 7 and 8 is deleted, slot 0 changes from 7 to
        // 8 and drops its cache, even when both rows have the same expression.
        row.Source = from.Source;
        row.PlotNumber = from.PlotNumber;
        row.Hidden = from.Hidden;
        row.PlotId = from.PlotId;
        row.Axis[kAxisX] = from.Axis[kAxisX];
        row.Axis[kAxisY] = from.Axis[kAxisY];
        row.Formats = from.Formats;
        row.Error = 0;
        styles[r] = from.Style;
    }
    // The record follows at the next preparation: the styles go in now.
    if (AnalysisWindow* w = Record()) {
        kept.clear();
        pw_Store(*this, *w);
        // Stored curves that existed before keep their old plot number and colours in pw_Store, so
        // the edited values are written over them here.
        for (size_t r = 0; r < w->curves.size() && r < styles.size(); ++r) {
            w->curves[r]->range.plotNumber = rows[r].PlotNumber;
            w->curves[r]->range.display.lineColor = styles[r].lineColor;
            w->curves[r]->range.display.textColor = styles[r].textColor;
            w->curves[r]->range.display.pointStyle = styles[r].pointStyle;
        }
        // The record now holds these rows, so the next PrepareData need not write them again. The
        // analysis document is the one marked as modified, since the record is kept with its
        // settings rather than with this window.
        kept = rows;
        if (CG2DDoc* analysis = Analysis()) analysis->SetModifiedFlag();
    }
}

// ---- drawing ------------------------------------------------------------------------------------

PerformancePicture DrawDerivedPlot(CDrawContext& dc, const platform::Rect& area, CPDDoc& doc) {
    // Without a plot view or a drawing surface the picture is returned as it was default made, and
    // the document is not touched.
    PerformancePicture shown;
    auto* view = dynamic_cast<CAPView*>(doc.MainView());
    if (!view || !dc.surface) return shown;
    // The view draws into the area as into a printed page.
    const platform::Rect* page = doc.fixedPageRect;
    // The document only borrows the address of the caller's rectangle, so the previous pointer
    // must be put back before returning. The run tables are freed on both sides of the redraw, so
    // none passes between the window's own drawing and this one.
    doc.fixedPageRect = &area;
    doc.FreeRunTables();
    view->RedrawAll(dc);
    doc.FreeRunTables();
    doc.fixedPageRect = page;
    if (doc.CurveCount() > 0) {
        // The plot rectangle and ranges are those of the first curve only, and are read after the
        // redraw.
        const PlotCurve& c = doc.Curves.front();
        shown.plot = {c.PlotRect.left, c.PlotRect.top, c.PlotRect.right, c.PlotRect.bottom};
        for (int a = kAxisX; a <= kAxisY; ++a) {
            // An axis may run backwards: a range from 10 to 0 is reported as low 0 and high 10.
            shown.low[a] = std::min(c.RangeLow[a], c.RangeHigh[a]);
            shown.high[a] = std::max(c.RangeLow[a], c.RangeHigh[a]);
        }
    }
    shown.points = doc.StoredPoints();
    return shown;
}

PerformancePicture DrawPerformancePlot(CDrawContext& dc, const platform::Rect& area, CPMDoc& doc) {
    return DrawDerivedPlot(dc, area, doc);
}

CDerivedPlotView::CDerivedPlotView(int kind) : CAPView(kind) {}

CPDDoc* CDerivedPlotView::Derived() const { return dynamic_cast<CPDDoc*>(GetDocument()); }

void CDerivedPlotView::OnCreate() {
    CAPView::OnCreate();
    if (CPDDoc* doc = Derived()) doc->PlotView = this;
}

// Needs an analysis that is neither running nor held, and measured data to list.
bool CDerivedPlotView::NumericOutputAvailable() const {
    const CPDDoc* doc = Derived();
    const CG2DDoc* analysis = doc ? doc->Analysis() : nullptr;
    return analysis && !analysis->Run.Running && !analysis->Run.Paused && doc->HasData();
}

// A known command returns true even when it is not available, so it ends here and does not reach
// the base view. The availability tests are the ones OnUpdateCommand uses, which keeps the menus
// and the commands in agreement.
bool CDerivedPlotView::OnCommand(int id) {
    if (id == kCmdNumericOutput) {
        if (!NumericOutputAvailable()) return true;
        if (auto* performance = dynamic_cast<CPMDoc*>(Derived()))
            PerformanceNumericOutput(*performance, frame);
        else
            // A spectrum has no table of its own.
            Reporter().Report(MessageRequest(kResultNotBuilt));
        return true;
    }
    if (id == kCmdGoToX || id == kCmdGoToY || id == kCmdGoToBranch) {
        if (!GoToAvailable() || (id == kCmdGoToBranch && !BranchesAvailable())) return true;
        // The frame is activated and cursor mode set before the search, so that the value found
        // has a cursor to show it.
        ActivateFrame();
        // The value found is shown by a cursor (Go to Branch keeps the mode).
        if (CPDDoc* doc = Derived(); doc && id != kCmdGoToBranch && doc->modeCommand != kCmdModeCursor)
            SetMode(kCmdModeCursor);
        PerformanceFunctions().GoToValue(*this, id);
        return true;
    }
    return CAPView::OnCommand(id);
}

// A held run does not stand in the way here, unlike for numeric output and the properties sheet;
// the curves and data measured so far are enough.
bool CDerivedPlotView::GoToAvailable() const {
    const CPDDoc* doc = Derived();
    const CG2DDoc* analysis = doc ? doc->Analysis() : nullptr;
    return analysis && !analysis->Run.Running && doc->CurveCount() > 0 && doc->HasData();
}

bool CDerivedPlotView::BranchesAvailable() const {
    // A performance window's branches are the values of one variable, which
    // the cases page lists; a spectrum's are not offered.
    return dynamic_cast<const CPMDoc*>(Derived()) != nullptr;
}

bool CDerivedPlotView::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() == kCmdNumericOutput) {
        state.Enable(NumericOutputAvailable());
        return true;
    }
    if (state.Id() == kCmdGoToX || state.Id() == kCmdGoToY) {
        state.Enable(GoToAvailable());
        return true;
    }
    if (state.Id() == kCmdGoToBranch) {
        state.Enable(GoToAvailable() && BranchesAvailable());
        return true;
    }
    return CAPView::OnUpdateCommand(state);
}

void CDerivedPlotView::UpdateShowProperties(platform::CommandState& state) { state.Enable(PropertiesAvailable()); }

// Thumbnail views have no sheet, and a window without curves has nothing to edit. ShowProperties
// asks again, so a call that did not come from an enabled menu item does nothing.
bool CDerivedPlotView::PropertiesAvailable() const {
    const CPDDoc* doc = Derived();
    const CG2DDoc* analysis = doc ? doc->Analysis() : nullptr;
    return analysis && kind != kDocThumbnail && !analysis->Run.Running && !analysis->Run.Paused &&
           doc->CurveCount() > 0;
}

void CDerivedPlotView::ShowProperties() {
    if (PropertiesAvailable()) ShowDerivedPlotProperties(*this, 1);
}

CPMView::CPMView() : CDerivedPlotView(kDocPerformance) {}

CPMDoc* CPMView::Document() const { return dynamic_cast<CPMDoc*>(GetDocument()); }

CPMFrame::CPMFrame() : CAPFrame(kDocPerformance) {}

// ---- the commands -------------------------------------------------------------------------------

std::vector<CPMDoc*> PerformanceWindowsOf(const CG2DDoc& analysis) {
    // The result is a snapshot without windows already closing, so callers can close documents
    // while they loop over it, although closing changes the list walked here.
    std::vector<CPMDoc*> found;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (auto* pm = dynamic_cast<CPMDoc*>(d); pm && !pm->IsClosing() && pm->Analysis() == &analysis)
            found.push_back(pm);
    return found;
}

// A curve index out of range returns 0 with no window made, so callers test made as well as the
// code. Missing settings or a document that cannot be created give kResultNotBuilt.
int AddPerformanceWindow(CG2DDoc& analysis, int curve, CPMDoc** made) {
    if (made) *made = nullptr;
    if (curve < 0 || curve >= analysis.CurveCount()) return 0;
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return kResultNotBuilt;
    CPMDoc* doc = pw_Create(analysis);
    if (!doc) return kResultNotBuilt;
    const PlotCurve& measured = analysis.Curves[static_cast<size_t>(curve)];
    // The new window measures the selected curve with the function last chosen.
    SelectActiveCurveWaveform(analysis, curve);
    PerformancePlotRow row;
    row.Source.SourceKind = kSourcePerformance;
    // The default text is formatted after the curve has been selected above; the other way round
    // it would be built from the earlier selection.
    row.Source.Reset(CurrentPlotRunState(), FormatDefaultPerformanceText(&analysis));
    row.Formats = multirun::DefaultRowFormats(Prefs().performancePlot);
    doc->rows.push_back(std::move(row));
    doc->styles.push_back(measured.Style);
    // The circuit keeps the window from now on, with the scale options the
    // user gave new performance windows.
    auto record = std::make_unique<AnalysisWindow>();
    CopyPlotScaleOptions(record->window, Prefs().performancePlot);
    pw_Store(*doc, *record);
    doc->kept = doc->rows;
    // The count before the record joins the list is the position it will have: with two
    // performance records, 0 and 1, the new window gets 2. This holds because pw_Store has marked
    // the record as a performance window and it is appended at the end.
    doc->record = static_cast<int>(pw_Records(analysis, doc->analysisKind).size());
    settings->windows.push_back(std::move(record));
    pw_TakeToolChoices(*doc);
    analysis.SetModifiedFlag();
    // A failed preparation does not undo the window: it stays open with its record, made is set
    // and the code is returned.
    const int rc = doc->PrepareData();
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    if (made) *made = doc;
    return rc;
}

void ClosePerformanceWindows(CG2DDoc& analysis) {
    for (CPMDoc* doc : PerformanceWindowsOf(analysis)) doc->OnCloseDocument();
}

// Works in two passes: open windows are prepared again, then kept records without a window are
// opened. The second pass is skipped for a visible-only update, after a failure and in batch mode.
// The first nonzero code is returned.
int UpdatePerformanceWindows(CG2DDoc& analysis, bool visibleOnly) {
    int result = 0;
    const std::vector<CPMDoc*> open = PerformanceWindowsOf(analysis);
    for (CPMDoc* doc : open) {
        CMDIView* view = doc->MainView();
        if (visibleOnly && !(view && view->IsVisible())) continue;
        if (int rc = doc->PrepareData(); rc && !result) result = rc;
    }
    // A batch has nobody to look at windows.
    if (visibleOnly || result || BatchMode()) return result;
    // The windows the circuit keeps but that are not open come back.
    const std::vector<AnalysisWindow*> records = pw_Records(analysis, analysis.AnalysisKind);
    for (size_t k = 0; k < records.size(); ++k) {
        // The list taken at the start is enough, because a window opened in this loop has its own
        // record k and the loop does not come back to it.
        if (std::any_of(open.begin(), open.end(), [&](const CPMDoc* d) { return d->record == static_cast<int>(k); }))
            continue;
        // The run state is the same for all records, so a run of a single case ends the pass
        // instead of skipping one record.
        if (!pw_SeveralRuns(CurrentPlotRunState())) break;
        CPMDoc* doc = pw_Create(analysis);
        if (!doc) break;
        doc->record = static_cast<int>(k);
        pw_Load(*records[k], *doc);
        pw_TakeToolChoices(*doc);
        if (int rc = doc->PrepareData(); rc && !result) result = rc;
        if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    }
    return result;
}

namespace {

// Null when no session is shown or it has no document, so callers have to test the result.
CG2DDoc* pw_OpenAnalysis() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    return open && open->document ? AnalysisDocumentOf(open->document) : nullptr;
}

// Add needs finished runs of several cases and room for another window; a
// temperature list alone is such a run.
bool pw_CanAdd(CG2DDoc* analysis) {
    // The limit counts records, not open windows: a closed window the circuit still keeps takes up
    // a place. The Show commands cover the same number of positions, so each record can have its
    // own item.
    if (!analysis || analysis->Run.Running || analysis->Run.Paused || analysis->CurveCount() < 1) return false;
    const PlotRunState state = CurrentPlotRunState();
    return state.analysisDocument == analysis && pw_SeveralRuns(state) && analysis->Runs.Count > 0 &&
           static_cast<int>(pw_Records(*analysis, analysis->AnalysisKind).size()) < kMaxPerformanceWindows;
}

// The number k is a position among the performance records. A window already open is only brought
// to the front, not measured again, and a position outside the list quietly returns 0.
int pw_Show(CG2DDoc& analysis, int k) {
    for (CPMDoc* doc : PerformanceWindowsOf(analysis))
        if (doc->record == k) {
            if (CMDIView* view = doc->MainView()) view->ActivateFrame();
            return 0;
        }
    // A kept window that was closed opens again on the runs there are.
    const std::vector<AnalysisWindow*> records = pw_Records(analysis, analysis.AnalysisKind);
    if (k < 0 || k >= static_cast<int>(records.size())) return 0;
    CPMDoc* doc = pw_Create(analysis);
    if (!doc) return kResultNotBuilt;
    doc->record = k;
    pw_Load(*records[static_cast<size_t>(k)], *doc);
    pw_TakeToolChoices(*doc);
    const int rc = doc->PrepareData();
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    return rc;
}

// The kind's windows by title, open or kept only as a record, in list
// order: the Show items and the Delete list name them so.
std::vector<std::string> pw_Titles(CG2DDoc& document) {
    std::vector<std::string> titles;
    const std::vector<CPMDoc*> open = PerformanceWindowsOf(document);
    const std::vector<AnalysisWindow*> records = pw_Records(document, document.AnalysisKind);
    for (size_t k = 0; k < records.size(); ++k) {
        std::string title = "Blank";
        const auto shown =
            std::find_if(open.begin(), open.end(), [&](const CPMDoc* d) { return d->record == static_cast<int>(k); });
        if (shown != open.end()) {
            title = (*shown)->FormatTitle();
        } else {
            // A closed window has no document to ask for axis texts, so its title is just the
            // performance text of its first curve; a record without curves stays "Blank".
            for (const std::unique_ptr<WindowCurve>& curve : records[k]->curves)
                if (curve) {
                    title = pw_RowText(curve->function);
                    break;
                }
        }
        titles.push_back(std::string(kPerformanceCaption) + " " + title);
    }
    return titles;
}

// The chosen performance windows go: the open one closes and its record goes, and
// the windows of the later records follow their records' new positions.
void pw_Delete(CG2DDoc& analysis, const std::vector<int>& chosen) {
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return;
    // The chosen numbers refer to the list as it was shown, so they are turned into record
    // pointers once, and each record's present position is looked up again. Choosing 0 and 2 of A,
    // B, C removes A, after which C is found at position 1. A number chosen twice is not found the
    // second time and is skipped.
    const std::vector<AnalysisWindow*> records = pw_Records(analysis, analysis.AnalysisKind);
    AnalysisSettings* all = analysis.Circuit() ? CircuitAnalysisSettings(analysis.Circuit()) : nullptr;
    for (const int k : chosen) {
        if (k < 0 || k >= static_cast<int>(records.size())) continue;
        AnalysisWindow* record = records[static_cast<size_t>(k)];
        const std::vector<AnalysisWindow*> now = pw_Records(analysis, analysis.AnalysisKind);
        const auto at = std::find(now.begin(), now.end(), record);
        if (at == now.end()) continue;
        const int position = static_cast<int>(at - now.begin());
        // Closing has to come before renumbering. When position 1 goes, the window of record 2
        // becomes 1, and with the steps swapped it would be closed too.
        for (CPMDoc* doc : PerformanceWindowsOf(analysis))
            if (doc->record == position) doc->OnCloseDocument();
        for (CPMDoc* doc : PerformanceWindowsOf(analysis))
            if (doc->record > position) --doc->record;
        auto& windows = settings->windows;
        // This list can hold other kinds of window as well, so the record is found by its pointer
        // and not by its performance position. Erasing it also frees it.
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const std::unique_ptr<AnalysisWindow>& w) { return w.get() == record; }),
                      windows.end());
        // The pointer to the last window is cleared when it named the freed record, as it would
        // dangle otherwise.
        if (all && all->lastWindow[kWindowPerformance] == record) all->lastWindow[kWindowPerformance] = nullptr;
        analysis.SetModifiedFlag();
    }
}

}  // namespace

bool PerformanceWindowCommandTarget::OnCommand(int id) {
    CG2DDoc* analysis = pw_OpenAnalysis();
    if (id == kCmdAddPerformance) {
        if (!pw_CanAdd(analysis)) return true;
        // pw_CanAdd has made sure of at least one curve, so the bounds are in order. With three
        // curves a current index of -1 becomes 0, and 7 becomes 2.
        const int curve = std::clamp<int>(analysis->CurrentCurve, 0, analysis->CurveCount() - 1);
        CPMDoc* made = nullptr;
        const int code = AddPerformanceWindow(*analysis, curve, &made);
        if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
        // The sheet opens only when a window was really made and prepared without an error, since
        // a zero code alone can also mean that nothing was added.
        if (!code && made) EditNewDerivedWindow(*made);
        return true;
    }
    if (id == kCmdDeletePerformance) {
        // The titles are in record order, so the positions chosen from them are the ones pw_Delete
        // expects.
        if (analysis)
            pw_Delete(*analysis, ChooseWindowsToDelete(pw_Titles(*analysis), "Delete Performance Window", nullptr));
        return true;
    }
    if (id >= kCmdShowPerformanceFirst && id < kCmdShowPerformanceFirst + kMaxPerformanceWindows) {
        if (analysis) {
            // The distance from the first Show command is the record position: the first command
            // plus 2 shows record 2.
            const int code = pw_Show(*analysis, id - kCmdShowPerformanceFirst);
            if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
        }
        return true;
    }
    return false;
}

bool PerformanceWindowCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    if (id == kCmdAddPerformance) {
        state.Enable(pw_CanAdd(pw_OpenAnalysis()));
        return true;
    }
    if (id == kCmdDeletePerformance) {
        CG2DDoc* analysis = pw_OpenAnalysis();
        state.Enable(analysis && !analysis->Run.Running && !pw_Records(*analysis, analysis->AnalysisKind).empty());
        return true;
    }
    if (id >= kCmdShowPerformanceFirst && id < kCmdShowPerformanceFirst + kMaxPerformanceWindows) {
        CG2DDoc* analysis = pw_OpenAnalysis();
        // Items are enabled by the number of records, open or closed: three records enable the
        // first three items.
        state.Enable(analysis && id - kCmdShowPerformanceFirst <
                                     static_cast<int>(pw_Records(*analysis, analysis->AnalysisKind).size()));
        return true;
    }
    return false;
}

PerformanceWindowCommandTarget& PerformanceWindowCommands() {
    static PerformanceWindowCommandTarget target;
    return target;
}

namespace {

// The performance windows as the curve popup of the plot offers them, and
// their updates as the runs come.
class pw_CurveWindows final : public DependentPlotWindowPort {
public:
    // Offers only open windows with a row that measures the given curve, each once however many
    // rows match. ListWindows also names the closed ones. In both, the number in an entry is the
    // record position ShowWindow takes.
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        std::vector<DependentWindowEntry> entries;
        if (kind != DependentWindowKind::Performance || curve < 0 || curve >= document.CurveCount()) return entries;
        for (CPMDoc* doc : PerformanceWindowsOf(document))
            for (const PerformancePlotRow& row : doc->rows)
                if (row.Source.FindSourceCurve(document.Curves) == curve) {
                    entries.push_back({doc->record, doc->FormatTitle()});
                    break;
                }
        return entries;
    }
    int AddWindow(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        if (kind != DependentWindowKind::Performance) return kResultNotBuilt;
        // Adding when it is not possible counts as nothing done and returns 0, not an error.
        if (!pw_CanAdd(&document)) return 0;
        CPMDoc* made = nullptr;
        const int code = AddPerformanceWindow(document, curve, &made);
        if (!code && made) EditNewDerivedWindow(*made);
        return code;
    }
    int ShowWindow(DependentWindowKind kind, CG2DDoc& document, int k) override {
        if (kind != DependentWindowKind::Performance) return kResultNotBuilt;
        return pw_Show(document, k);
    }
    std::vector<DependentWindowEntry> ListWindows(DependentWindowKind kind, CG2DDoc& document) override {
        std::vector<DependentWindowEntry> entries;
        if (kind != DependentWindowKind::Performance) return entries;
        const std::vector<std::string> titles = pw_Titles(document);
        for (size_t k = 0; k < titles.size(); ++k) entries.push_back({static_cast<int>(k), titles[k]});
        return entries;
    }
    bool Offers(DependentWindowKind kind) const override { return kind == DependentWindowKind::Performance; }
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override {
        return UpdatePerformanceWindows(document, visibleOnly);
    }
};

// Registered by address, so it has to live as long as the program.
pw_CurveWindows pw_curveWindows;

}  // namespace

void InstallPerformanceWindows() {
    // Ties the document, frame and view classes to the kind pw_Create asks for, so this must have
    // run before a performance window is opened.
    RegisterDocumentTemplate(MakeDocumentTemplate<CPMDoc, CPMFrame, CPMView>(kDocPerformance));
    InstallDependentWindowKind(DependentWindowKind::Performance, &pw_curveWindows);
}
