#include "multirun/ui/perfwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "analysis/start.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "multirun/perfunc.h"
#include "platform/draw.h"
#include "plots/curve.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/ranges.h"
#include "plots/runsets.h"
#include "shell/drawcontext.h"

namespace {

using multirun::PerformancePlotRow;

// A run of several cases: a temperature list, stepping or Monte Carlo.
bool pw_SeveralRuns(const PlotRunState& state) { return state.temperatureList || state.stepping || state.monteCarlo; }

// The analysis kind's performance records, in window order.
std::vector<AnalysisWindow*> pw_Records(const CG2DDoc& analysis, int kind) {
    std::vector<AnalysisWindow*> found;
    if (AnalysisKindSettings* settings = analysis.KindSettings(kind))
        for (const std::unique_ptr<AnalysisWindow>& w : settings->windows)
            if (w && w->type == kWindowPerformance) found.push_back(w.get());
    return found;
}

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
    if (w.curves.size() > doc.rows.size()) w.curves.resize(doc.rows.size());
    for (size_t r = 0; r < doc.rows.size(); ++r) {
        const PerformancePlotRow& row = doc.rows[r];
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
        if (!curve.function.expression || row.Source.Expression != curve.function.expression)
            SetString(&curve.function.expression, row.Source.Expression.c_str());
        curve.function.xData = row.Source.XVariable;
        curve.range.enable = row.Hidden == 1 ? 0 : 1;
        pw_StoreCases(row.Source, curve.cases);
    }
}

void pw_Load(const AnalysisWindow& w, CPMDoc& doc) {
    doc.rows.clear();
    doc.styles.clear();
    for (const std::unique_ptr<WindowCurve>& curve : w.curves) {
        if (!curve) continue;
        PerformancePlotRow row;
        row.Source.SourceKind = kSourcePerformance;
        const PerformanceFunction& f = curve->function;
        if (f.expression) {
            row.Source.Expression = f.expression;
        } else if (f.functionName) {
            // Older files keep the call split into its parts.
            std::string text = std::string(f.functionName) + "(" + (f.argument ? f.argument : "") + "," +
                               (f.condition && *f.condition ? f.condition : "1");
            for (int a = 0; a < std::min(f.argCount, 3); ++a) {
                char number[32];
                std::snprintf(number, sizeof number, ",%.8g", f.args[a]);
                text += number;
            }
            row.Source.Expression = text + ")";
        }
        row.Source.XVariable = curve->function.xData;
        row.PlotNumber = curve->range.plotNumber;
        row.Hidden = curve->range.enable ? 0 : 1;
        pw_LoadCases(curve->cases, row.Source);
        CurveStyle style;
        style.lineColor = curve->range.display.lineColor;
        style.textColor = curve->range.display.textColor;
        style.pointStyle = curve->range.display.pointStyle;
        doc.rows.push_back(std::move(row));
        doc.styles.push_back(style);
    }
}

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

CPMDoc::CPMDoc() : CDoc(kDocPerformance) {}

CPMDoc::~CPMDoc() {
    if (analysis_) analysis_->RemoveCloseListener(this);
}

void CPMDoc::SetSource(CG2DDoc* analysis) {
    if (analysis_) analysis_->RemoveCloseListener(this);
    analysis_ = analysis;
    if (!analysis_) return;
    analysis_->AddCloseListener(this);
    analysisKind = analysis_->AnalysisKind;
}

void CPMDoc::DocumentGoing(CDoc*, bool) {
    // The runs the window measures go with their analysis.
    analysis_ = nullptr;
    OnCloseDocument();
}

void CPMDoc::OnCloseDocument() {
    // The circuit keeps the window's record under its own analysis kind:
    // the next run of that kind opens the window again.
    if (analysis_) analysis_->RemoveCloseListener(this);
    analysis_ = nullptr;
    CDoc::OnCloseDocument();
}

int CPMDoc::PrepareData() {
    data.assign(rows.size(), multirun::PerformanceCurveData{});
    int result = 0;
    if (analysis_) {
        const PlotRunState state = CurrentPlotRunState();
        if (state.analysisDocument == analysis_ && pw_SeveralRuns(state))
            for (size_t r = 0; r < rows.size(); ++r)
                if (int rc = multirun::ComputePerformanceCurve(*analysis_, state, rows[r], data[r]); rc && !result)
                    result = rc;
    }
    // A row moved to another X variable is kept so.
    if (analysis_ && record >= 0) {
        const std::vector<AnalysisWindow*> records = pw_Records(*analysis_, analysisKind);
        if (record < static_cast<int>(records.size())) pw_Store(*this, *records[static_cast<size_t>(record)]);
    }
    pw_Caption(*this);
    if (CMDIView* view = MainView()) view->Invalidate();
    return result;
}

std::string CPMDoc::FormatTitle() const {
    if (rows.empty()) return "Blank";
    std::string text = rows.front().Source.Expression;
    if (analysis_) {
        const PlotRunState state = CurrentPlotRunState();
        if (state.analysisDocument == analysis_)
            plots::AppendCaseCaption(text, plots::FormatCaseCaption(state, rows.front().Source, true, 0));
    }
    return text;
}

// ---- drawing ------------------------------------------------------------------------------------

PerformancePicture DrawDerivedPlot(CDrawContext& dc, const platform::Rect& area, const std::vector<DerivedCurve>& curves,
                                   const std::string& xText, const std::string& yText, bool bars) {
    PerformancePicture shown;
    if (!dc.surface) return shown;
    platform::DrawSurface& s = *dc.surface;
    s.SaveState();
    s.FillRect(area, dc.GetColorValue(15));
    // The ranges over every branch of every row.
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    for (const DerivedCurve& d : curves)
        for (const auto& branch : d.branches)
            for (const multirun::PerformancePoint& p : branch) {
                low[0] = std::min(low[0], p.X), high[0] = std::max(high[0], p.X);
                low[1] = std::min(low[1], p.Y), high[1] = std::max(high[1], p.Y);
            }
    const bool any = low[0] <= high[0];
    for (int a = 0; a < 2 && any; ++a) {
        if (high[a] - low[a] <= std::fabs(high[a]) * 1e-12) {
            const double pad = high[a] != 0 ? std::fabs(high[a]) * 0.1 : 1;
            low[a] -= pad;
            high[a] += pad;
        }
        double h = 0, l = 0, step = 0;
        if (NiceRange(5, high[a], low[a], &h, &l, &step) == 0 && h > l) {
            high[a] = h;
            low[a] = l;
        }
        shown.low[a] = low[a];
        shown.high[a] = high[a];
    }
    const int margin = 60;
    platform::Rect plot{area.left + margin, area.top + 30, area.right - 30, area.bottom - 50};
    if (plot.right <= plot.left + 10 || plot.bottom <= plot.top + 10) {
        s.RestoreState();
        return shown;
    }
    shown.plot = plot;
    const platform::Color ink = dc.GetColorValue(0);
    s.SetPen(platform::PenDesc::Solid(ink));
    s.SetBrush(platform::BrushDesc::Null());
    s.Rectangle(plot);
    s.SetTextColor(ink);
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // Grid: five divisions each way with the range ends written.
    s.SetPen(platform::PenDesc::Solid(dc.GetColorValue(7)));
    for (int i = 1; i < 5; ++i) {
        const int x = plot.left + (plot.right - plot.left) * i / 5;
        const int y = plot.top + (plot.bottom - plot.top) * i / 5;
        s.Line(x, plot.top, x, plot.bottom);
        s.Line(plot.left, y, plot.right, y);
    }
    if (any) {
        char text[40];
        s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
        std::snprintf(text, sizeof text, "%g", low[0]);
        s.TextOut({plot.left, plot.bottom + 4}, text);
        s.SetTextAlign(platform::TextAlign::Right | platform::TextAlign::Top);
        std::snprintf(text, sizeof text, "%g", high[0]);
        s.TextOut({plot.right, plot.bottom + 4}, text);
        s.SetTextAlign(platform::TextAlign::Right | platform::TextAlign::Bottom);
        std::snprintf(text, sizeof text, "%g", low[1]);
        s.TextOut({plot.left - 4, plot.bottom}, text);
        s.SetTextAlign(platform::TextAlign::Right | platform::TextAlign::Top);
        std::snprintf(text, sizeof text, "%g", high[1]);
        s.TextOut({plot.left - 4, plot.top}, text);
    }
    s.SetTextAlign(platform::TextAlign::Center | platform::TextAlign::Top);
    s.TextOut({(plot.left + plot.right) / 2, plot.bottom + 22}, xText);
    s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Bottom);
    s.TextOut({plot.left, plot.top - 6}, yText);
    if (!any) {
        s.RestoreState();
        return shown;
    }
    const auto device = [&](const multirun::PerformancePoint& p) {
        const double fx = (p.X - low[0]) / (high[0] - low[0]);
        const double fy = (p.Y - low[1]) / (high[1] - low[1]);
        return platform::Point{plot.left + static_cast<int>(std::lround(fx * (plot.right - plot.left))),
                               plot.bottom - static_cast<int>(std::lround(fy * (plot.bottom - plot.top)))};
    };
    s.IntersectClipRect(plot);
    for (const DerivedCurve& d : curves) {
        if (d.hidden) continue;
        const platform::Color c = dc.GetColorValue(d.style.lineColor);
        s.SetPen(platform::PenDesc::Solid(c, 2));
        s.SetBrush(platform::BrushDesc::Solid(c));
        for (const auto& branch : d.branches) {
            std::vector<platform::Point> points;
            for (const multirun::PerformancePoint& p : branch) points.push_back(device(p));
            if (bars) {
                // Popsicles: a stick from zero (or the axis) with a dot on top.
                const int base = device({0, std::clamp(0.0, low[1], high[1])}).y;
                for (const platform::Point& p : points) {
                    s.Line(p.x, base, p.x, p.y);
                    s.Ellipse({p.x - 3, p.y - 3, p.x + 4, p.y + 4});
                    ++shown.points;
                }
                continue;
            }
            if (points.size() > 1) s.Polyline(points.data(), static_cast<int>(points.size()));
            for (const platform::Point& p : points) {
                s.Rectangle({p.x - 4, p.y - 4, p.x + 5, p.y + 5});
                ++shown.points;
            }
        }
    }
    s.RestoreState();
    return shown;
}

PerformancePicture DrawPerformancePlot(CDrawContext& dc, const platform::Rect& area, const CPMDoc& doc) {
    std::vector<DerivedCurve> curves;
    for (size_t r = 0; r < doc.rows.size() && r < doc.data.size(); ++r) {
        DerivedCurve d;
        if (r < doc.styles.size()) d.style = doc.styles[r];
        d.hidden = doc.rows[r].Hidden != 0;
        d.branches = doc.data[r].Branches;
        curves.push_back(std::move(d));
    }
    std::string xText, yText;
    if (!doc.rows.empty()) doc.rows.front().Source.GetAxisTexts(CurrentPlotRunState(), &xText, &yText);
    return DrawDerivedPlot(dc, area, curves, xText, yText, false);
}

CPMView::CPMView() : CMDIView(kDocPerformance) {}

CPMDoc* CPMView::Document() const { return dynamic_cast<CPMDoc*>(GetDocument()); }

void CPMView::OnDraw(platform::DrawSurface& surface) {
    CPMDoc* doc = Document();
    if (!doc) return;
    CDrawContext dc(&surface);
    const platform::Rect client = ClientRect();
    Shown = DrawPerformancePlot(dc, {0, 0, client.Width(), client.Height()}, *doc);
}

bool CPMView::DrawPrintout(CDrawContext& dc) {
    CPMDoc* doc = Document();
    if (!doc || !dc.surface) return false;
    const platform::Rect client = ClientRect();
    const platform::Rect area = doc->fixedPageRect ? *doc->fixedPageRect
                                                   : platform::Rect{0, 0, client.Width(), client.Height()};
    if (area.IsEmpty()) return false;
    DrawPerformancePlot(dc, area, *doc);
    return true;
}

CPMFrame::CPMFrame() : CMDIFrame(kDocPerformance) {}

// ---- the commands -------------------------------------------------------------------------------

std::vector<CPMDoc*> PerformanceWindowsOf(const CG2DDoc& analysis) {
    std::vector<CPMDoc*> found;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (auto* pm = dynamic_cast<CPMDoc*>(d); pm && !pm->IsClosing() && pm->Analysis() == &analysis)
            found.push_back(pm);
    return found;
}

int AddPerformanceWindow(CG2DDoc& analysis, int curve, CPMDoc** made) {
    if (made) *made = nullptr;
    if (curve < 0 || curve >= analysis.CurveCount()) return 0;
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return kResultNotBuilt;
    CPMDoc* doc = pw_Create(analysis);
    if (!doc) return kResultNotBuilt;
    const PlotCurve& measured = analysis.Curves[static_cast<size_t>(curve)];
    PerformanceSpec spec;
    spec.CurveIndex = curve;
    spec.Expression = measured.ExprText[kAxisY];
    PerformancePlotRow row;
    row.Source.SourceKind = kSourcePerformance;
    row.Source.Reset(CurrentPlotRunState(), FormatPerformanceText(spec));
    doc->rows.push_back(std::move(row));
    doc->styles.push_back(measured.Style);
    // The circuit keeps the window from now on.
    auto record = std::make_unique<AnalysisWindow>();
    pw_Store(*doc, *record);
    doc->record = static_cast<int>(pw_Records(analysis, doc->analysisKind).size());
    settings->windows.push_back(std::move(record));
    analysis.SetModifiedFlag();
    const int rc = doc->PrepareData();
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    if (made) *made = doc;
    return rc;
}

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
        if (std::any_of(open.begin(), open.end(), [&](const CPMDoc* d) { return d->record == static_cast<int>(k); }))
            continue;
        if (!pw_SeveralRuns(CurrentPlotRunState())) break;
        CPMDoc* doc = pw_Create(analysis);
        if (!doc) break;
        doc->record = static_cast<int>(k);
        pw_Load(*records[k], *doc);
        if (int rc = doc->PrepareData(); rc && !result) result = rc;
        if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    }
    return result;
}

namespace {

CG2DDoc* pw_OpenAnalysis() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    return open && open->document ? AnalysisDocumentOf(open->document) : nullptr;
}

// Add needs finished runs of several cases and room for another window; a
// temperature list alone is such a run.
bool pw_CanAdd(CG2DDoc* analysis) {
    if (!analysis || analysis->Run.Running || analysis->Run.Paused || analysis->CurveCount() < 1) return false;
    const PlotRunState state = CurrentPlotRunState();
    return state.analysisDocument == analysis && pw_SeveralRuns(state) && analysis->Runs.Count > 0 &&
           static_cast<int>(pw_Records(*analysis, analysis->AnalysisKind).size()) < kMaxPerformanceWindows;
}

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
    const int rc = doc->PrepareData();
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    return rc;
}

void pw_DeleteAll(CG2DDoc& analysis) {
    for (CPMDoc* doc : PerformanceWindowsOf(analysis)) doc->OnCloseDocument();
    if (AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind)) {
        auto& windows = settings->windows;
        const size_t before = windows.size();
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [](const std::unique_ptr<AnalysisWindow>& w) {
                                         return !w || w->type == kWindowPerformance;
                                     }),
                      windows.end());
        if (AnalysisSettings* all = analysis.Circuit() ? CircuitAnalysisSettings(analysis.Circuit()) : nullptr)
            all->lastWindow[kWindowPerformance] = nullptr;
        if (windows.size() != before) analysis.SetModifiedFlag();
    }
}

}  // namespace

bool PerformanceWindowCommandTarget::OnCommand(int id) {
    CG2DDoc* analysis = pw_OpenAnalysis();
    if (id == kCmdAddPerformance) {
        if (!pw_CanAdd(analysis)) return true;
        const int curve = std::clamp<int>(analysis->CurrentCurve, 0, analysis->CurveCount() - 1);
        const int code = AddPerformanceWindow(*analysis, curve);
        if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
        return true;
    }
    if (id == kCmdDeletePerformance) {
        if (analysis) pw_DeleteAll(*analysis);
        return true;
    }
    if (id >= kCmdShowPerformanceFirst && id < kCmdShowPerformanceFirst + kMaxPerformanceWindows) {
        if (analysis) {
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
        return pw_CanAdd(&document) ? AddPerformanceWindow(document, curve) : 0;
    }
    int ShowWindow(DependentWindowKind kind, CG2DDoc& document, int k) override {
        if (kind != DependentWindowKind::Performance) return kResultNotBuilt;
        return pw_Show(document, k);
    }
    bool Offers(DependentWindowKind kind) const override { return kind == DependentWindowKind::Performance; }
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override {
        return UpdatePerformanceWindows(document, visibleOnly);
    }
};

pw_CurveWindows pw_curveWindows;

}  // namespace

void InstallPerformanceWindows() {
    RegisterDocumentTemplate(MakeDocumentTemplate<CPMDoc, CPMFrame, CPMView>(kDocPerformance));
    InstallDependentWindowKind(DependentWindowKind::Performance, &pw_curveWindows);
}
