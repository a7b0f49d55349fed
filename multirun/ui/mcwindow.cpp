/*
 * Turns the runs of a Monte Carlo analysis into a histogram window and keeps that window's
 * settings in the circuit's analysis settings. The document measures one value per run, from a
 * curve's last point or from an expression; the bars, the panel's statistics and its value list
 * are made from those values. A paint lays out the panel, draws the histogram, then hands the
 * result back to the panel. Most edits end in StoreHistogramWindows, which rebuilds the circuit's
 * records from the open windows, and RestoreHistogramWindows opens windows from the records after
 * a run. The window listens for the closing of its analysis and closes with it.
 */
#include "multirun/ui/mcwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/numout.h"
#include "analysis/start.h"
#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "compiler/support.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "expr/runvars.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/titlelines.h"
#include "multirun/derivedplot.h"
#include "multirun/ui/mcprops.h"
#include "multirun/montecarlo.h"
#include "multirun/perfunc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/keys.h"
#include "plots/curve.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "plots/ui/analysistext.h"
#include "plots/ui/anview.h"
#include "plots/ui/plotobjects.h"
#include "plots/plotobjectkinds.h"
#include "plots/plotrunstate.h"
#include "plots/runsets.h"
#include "plots/ui/curvepopup.h"
#include "plots/ui/g2dview.h"
#include "shell/drawcontext.h"
#include "shell/ui/app.h"
#include "shell/ui/fonts.h"
#include "shell/ui/smalldlgs.h"

const int kDefaultHistogramColors[kHistColorCount] = {12, 8, 15, 7, 15, 7, 9, 4};

namespace {

constexpr double kHalfRootTwo = 0.7071067811865476;  // the labels lean at 45 degrees
constexpr int kListWidth = 120;                      // the value list beside the histogram

// The measure of one run: the curve's value at the run's last point.
bool mw_RunValue(CG2DDoc& analysis, const PlotCurve& c, int run, double& value) {
    // The cast turns a negative run into a huge index, so this one test rejects runs below as well
    // as beyond the curve's table.
    if (static_cast<size_t>(run) >= c.RunFirst.size()) return false;
    const int last = c.RunLast[static_cast<size_t>(run)];
    // A run whose last point lies before its first holds no points, so there is no last value to
    // read.
    if (last < c.RunFirst[static_cast<size_t>(run)]) return false;
    // AC values are complex, so the measure is the magnitude: parts 3 and 4 give 5.
    if (analysis.AnalysisKind == kAnalysisAc) {
        const double re = analysis.GetValue(c.DataColumn[kSlotYRealPart], last);
        const double im = analysis.GetValue(c.DataColumn[kSlotYImagPart], last);
        value = std::hypot(re, im);
    } else {
        value = analysis.GetValue(c.DataColumn[kSlotY], last);
    }
    // An infinite or undefined result counts as no value. The output has been written by then, so
    // callers must go by the returned flag.
    return std::isfinite(value);
}

// The curve whose Y expression is `text` (case ignored); -1 for none.
int mw_CurveNamed(const CG2DDoc& analysis, const std::string& text) {
    // The first match wins when two curves plot the same expression.
    for (int c = 0; c < analysis.CurveCount(); ++c)
        if (CompareNoCase(analysis.Curves[static_cast<size_t>(c)].ExprText[1].c_str(), text.c_str()) == 0) return c;
    return -1;
}

// The measure of every run from `first` to `last` into `values`: the whole
// text compiled as an expression of the runs, the performance functions
// among its symbols, so that a condition may read any plotted curve. A run
// in which it cannot be evaluated (a function finds nothing) is left out.
int mw_MeasureValues(CG2DDoc& analysis, const std::string& text, int first, int last, std::vector<double>& values) {
    // The text is compiled once and evaluated per run. A last run below the first skips the loop,
    // which makes the call a pure check that the text compiles; SetMeasure uses it so.
    std::shared_ptr<CompiledExpression> measure;
    if (int rc = analysis.CompileMeasureText(text, -1, measure)) return rc;
    if (!measure) return 0;
    for (int run = first; run <= last; ++run) {
        ComplexNumber value{0, 0};
        int rc = 0;
        {
            // The scope binds the curve functions to one run. The inner block ends it before the
            // next run's scope is made.
            CurveFunctionScope curves(analysis, run);
            rc = EvaluateExpression(measure.get(), &value, nullptr);
        }
        // The real part alone is kept. Because failing runs are skipped, a position in the list is
        // not a run number.
        if (rc == 0 && std::isfinite(value.re)) values.push_back(value.re);
    }
    return 0;
}

// Gives 0 when the kind has no settings or its Monte Carlo option is off; PrepareData then shows
// an empty histogram, and no window can be added or restored.
int mw_RunsPerCase(const CG2DDoc& plot, int kind) {
    const AnalysisKindSettings* settings = plot.KindSettings(kind);
    if (!settings || !(settings->mcOptions & kMonteCarloOn)) return 0;
    // The count the last run drew, as its session read it.
    if (const analysis::AnalysisSession* session = plot.Analysis(); session && session->monteCarloKind == kind)
        return session->monteCarlo.runs;
    return analysis::MonteCarloRunCount(settings->mcRuns);
}

// The window's face and style at a size of the drawing's choosing.
platform::FontDesc mw_Font(const CMCDoc& doc, int height, int escapement = 0) {
    // Face and style come from the window's font, while the height stored there is overwritten by
    // the caller's. The escapement counts tenths of a degree, so 450 leans the text at 45 degrees.
    platform::FontDesc f;
    FontSpecToLogFont(doc.font, f);
    f.height = height;
    f.escapement = escapement;
    return f;
}

void mw_Polygon(platform::DrawSurface& s, std::initializer_list<platform::Point> points) {
    std::vector<platform::Point> p(points);
    s.Polygon(p.data(), static_cast<int>(p.size()));
}

}  // namespace

// ---- the document ------------------------------------------------------------------------------

CMCDoc::CMCDoc() : CANDoc(kDocMonteCarlo) {
    // The texts and figures over the histogram are selected, moved and
    // stacked as those over a plot are.
    flags |= kDocFlagPlotObjects;
    LoadHistogramDefaultColors(colors);
    Source.SourceKind = kSourceMonteCarlo;
}

CMCDoc::~CMCDoc() {
    // The analysis holds this document as a listener and would otherwise call a destroyed object
    // when it closes.
    if (analysis_) analysis_->RemoveCloseListener(this);
}

// Ties the window to an analysis and, when the index is valid, to one of its curves, whose
// expression and value format become the window's. No values are taken here; the caller follows
// with PrepareData.
void CMCDoc::SetSource(CG2DDoc* analysis, int curve) {
    // The old tie is undone first, so that a second call does not leave the window registered with
    // two analyses, or twice with one.
    if (analysis_) analysis_->RemoveCloseListener(this);
    analysis_ = analysis;
    curve_ = curve;
    if (!analysis_) return;
    analysis_->AddCloseListener(this);
    AnalysisKind = analysis_->AnalysisKind;
    CircuitDoc = analysis_->Circuit();
    // An index out of range is stored all the same but leaves expression and format alone;
    // PrepareData tests the index again before it reads the curve.
    if (curve >= 0 && curve < analysis_->CurveCount()) {
        const PlotCurve& c = analysis_->Curves[static_cast<size_t>(curve)];
        Source.Expression = c.ExprText[1];
        lastValue_ = true;
        format = c.ValueFormat[1];
    }
}

void CMCDoc::DocumentGoing(CDoc*, bool) {
    // The runs the window shows go with their analysis.
    analysis_ = nullptr;
    OnCloseDocument();
}

void CMCDoc::OnCloseDocument() {
    if (analysis_) analysis_->RemoveCloseListener(this);
    analysis_ = nullptr;
    // The window and its document go together: the circuit keeps the
    // window's record, from which the next run opens it again.
    KeepOnWindowClose = false;
    CANDoc::OnCloseDocument();
}

void CMCDoc::LocalToolBarChanged() {
    // Give is called first, and so runs even without an analysis; the records are written only
    // when it reports a change.
    if (ToolChoices.Give(localToolBar, toolLines) && analysis_) StoreHistogramWindows(*analysis_);
    CANDoc::LocalToolBarChanged();
}

void CMCDoc::OnObjectsChanged() {
    // A new stacking order (or its undo) goes into the circuit's record of the window.
    CANDoc::OnObjectsChanged();
    if (analysis_) StoreHistogramWindows(*analysis_);
}

bool CMCDoc::RunUndoStep(UndoEntry& entry) {
    // Changes to the texts over the histogram are undone here and then written to the circuit's
    // record; other kinds of undo belong to the base class.
    if (entry.kind != kUndoPlotTextChange) return CANDoc::RunUndoStep(entry);
    if (!RunTextUndoStep(*this, entry)) return false;
    if (analysis_) StoreHistogramWindows(*analysis_);
    return true;
}

namespace {

// The runs of the window's temperature case: the shared run-set arithmetic
// when the run state describes the window's analysis, else the case's block
// of Monte Carlo runs.
void mw_CaseRuns(const CMCDoc& doc, CG2DDoc& analysis, int perCase, int& first, int& last) {
    // Finds the first and last run of the window's temperature case, both inclusive. A last run
    // below the first means that the case has nothing to show yet.
    const PlotRunState state = CurrentPlotRunState();
    int stride = 1;
    if (state.analysisDocument == &analysis && state.monteCarlo && state.monteCarloCases == perCase) {
        doc.Source.GetRunRange(state, first, last, stride, kVarCase);
    } else {
        // Each case owns a block of consecutive runs: case 2 of 100 runs each covers runs 200 to
        // 299. A negative case counts as the first.
        first = std::max(0, doc.Source.TemperatureCase) * perCase;
        last = first + perCase - 1;
    }
    // The case that runs shows its finished runs; a run cut off by Esc is no
    // measurement (its curves end where it stopped).
    last = std::min(last, static_cast<int>(analysis.Runs.Count) - 1);
    // Runs from the cut-off one onward are dropped. A cut at run 230 leaves 200 to 229, and a cut
    // at run 200 leaves the case empty.
    if (analysis.CutOffRun >= first && analysis.CutOffRun <= last) last = analysis.CutOffRun - 1;
}

}  // namespace

int CMCDoc::PrepareData() {
    // Emptied before any test, so that an early return leaves an empty histogram and not the
    // values of an earlier measure.
    values.clear();
    if (!analysis_) return kResultShown;
    const int perCase = mw_RunsPerCase(*analysis_, AnalysisKind);
    // No Monte Carlo runs or no measure is an empty window, not an error, hence the result 0.
    if (perCase <= 0 || Source.Expression.empty()) return 0;
    int first = 0, last = -1;
    mw_CaseRuns(*this, *analysis_, perCase, first, last);
    // An expression is evaluated in the context of each run, whereas a plotted curve already holds
    // its data and needs no compiling.
    if (!lastValue_) {
        if (int rc = mw_MeasureValues(*analysis_, Source.Expression, first, last, values)) return rc;
    } else {
        if (curve_ < 0 || curve_ >= analysis_->CurveCount()) return 0;
        const PlotCurve& c = analysis_->Curves[static_cast<size_t>(curve_)];
        for (int run = first; run <= last; ++run) {
            double v = 0;
            // A run without a value is left out.
            if (mw_RunValue(*analysis_, c, run, v)) values.push_back(v);
        }
    }
    if (!values.empty()) {
        const MonteCarloSummary s = SummarizeRuns(values);
        // The larger magnitude of the two ends sets the number scale: values from -5 to 2 are
        // scaled for 5. This changes the window's format, so a caller that must keep a saved one
        // has to put it back afterwards.
        format.SetScaleForValue(std::max(std::fabs(s.low), std::fabs(s.high)));
    }
    return 0;
}

// Takes a new measure from the typed text. On an error the old measure stays whole, since no
// member is changed before the text has compiled. The values are not taken again here.
int CMCDoc::SetMeasure(const std::string& text) {
    if (!analysis_) return kResultShown;
    // A plotted curve's name measures its last value.
    if (const int c = mw_CurveNamed(*analysis_, text); c >= 0) {
        curve_ = c;
        lastValue_ = true;
        // The curve's own spelling replaces the typed one, as the match ignored case.
        Source.Expression = analysis_->Curves[static_cast<size_t>(c)].ExprText[1];
        return 0;
    }
    // Anything else is an expression of the runs, checked before the window takes it.
    std::vector<double> trial;
    // The range 0 to -1 holds no runs: this compiles the text without evaluating it.
    if (int rc = mw_MeasureValues(*analysis_, text, 0, -1, trial)) return rc;
    // The search for the measured curve works on a copy, which leaves the window's source
    // untouched until the end.
    PlotSource named = Source;
    named.Expression = text;
    // The curve it measures, for the plot's legend popup; else the window's curve stays.
    if (const int c = named.FindSourceCurve(analysis_->Curves); c >= 0) curve_ = c;
    lastValue_ = false;
    Source.Expression = text;
    return 0;
}

// Takes the values again and sets the range fields to what an automatic range would choose for
// them, whatever the Auto box says.
void CMCDoc::Recompute() {
    PrepareData();
    HistogramRange chosen = range;
    // Only the copy is made automatic. The texts and numbers chosen for it are copied back one by
    // one, so the user's own Auto setting survives.
    chosen.autoRange = true;
    ComputeHistogramBins(values, chosen, format);
    range.spacingText = chosen.spacingText;
    range.lowText = chosen.lowText;
    range.highText = chosen.highText;
    range.low = chosen.low;
    range.high = chosen.high;
    // Marks the range as one chosen from the values; TakeField clears the mark once the user types
    // a range.
    recompute = true;
}

std::optional<std::string> CMCDoc::FormatTitle(int) {
    // A typed title has its keywords expanded and gets no temperature added.
    if (!AutoTitle) return ExpandKeywords(Title, false, false);
    std::string text = Source.Expression;
    // With a single temperature the measure alone tells the windows apart, so nothing is added to
    // it.
    if (analysis_ && analysis_->Temperatures.size() > 1) {
        double temperature = 0;
        if (analysis_->Run.Running && !analysis_->Run.Paused) {
            // The case that runs now.
            temperature = analysis_->CurrentTemperature;
        } else {
            const PlotRunState state = CurrentPlotRunState();
            // At least 1, so that the run number below stays usable when the count of runs is
            // unknown. Case 1 with 100 runs per temperature reads the temperature of run 100.
            const int perTemperature =
                state.analysisDocument == analysis_ ? std::max(1, plots::RunsPerTemperature(state))
                                                    : std::max(1, mw_RunsPerCase(*analysis_, AnalysisKind));
            const int count = analysis_->Runs.Count;
            int run = std::max(0, Source.TemperatureCase) * perTemperature;
            // A case that has not been reached borrows the last existing run.
            if (run >= count) run = count - 1;
            if (run >= 0) {
                temperature = analysis_->Runs.Records[static_cast<size_t>(run)].Temperature;
            } else {
                // Reached only when there are no runs at all: the temperature then comes from the
                // analysis's list, with the case limited to its last entry.
                const size_t t = std::min(static_cast<size_t>(std::max(Source.TemperatureCase, 0)),
                                          analysis_->Temperatures.size() - 1);
                temperature = analysis_->Temperatures[t];
            }
        }
        char shown[48];
        // A case at 27 degrees gives the measure followed by ": Temperature=27".
        std::snprintf(shown, sizeof shown, ": Temperature=%g", temperature);
        text += shown;
    }
    return text;
}

// ---- drawing ------------------------------------------------------------------------------------

namespace {

// Draws the frame, title, grid, bars and labels, and returns what was drawn for the panel and the
// view to use. The bars are solid blocks whose depth runs up and to the right by twice the text
// height, so front, top and side faces share one offset.
HistogramPicture mw_DrawBars(CDrawContext& dc, const platform::Rect& area, CMCDoc& doc, bool outlined) {
    HistogramPicture shown;
    // The statistics are taken before any exit, so the panel gets them even when nothing can be
    // drawn.
    shown.stats = SummarizeRuns(doc.values);
    if (!dc.surface || doc.values.empty()) return shown;
    platform::DrawSurface& s = *dc.surface;
    // Pen, brush, font and alignment change below; both ways out after this line must restore
    // them.
    s.SaveState();
    const int colorFont = doc.colors[kHistFontColor], grid = doc.colors[kHistGridColor],
              front = doc.colors[kHistBarFrontColor], side = doc.colors[kHistBarTopSideColor];
    platform::Rect frame = area;
    platform::PenDesc outline = platform::PenDesc::Solid(dc.GetColorValue(0));
    // On the screen the background has no border, while a printout shows one.
    if (!outlined) outline.style = platform::PenStyle::Null;
    s.SetPen(outline);
    s.SetBrush(platform::BrushDesc::Solid(dc.GetColorValue(doc.colors[kHistGraphBackgroundColor])));
    s.Rectangle(frame);
    // Keeps the rear right edge of the grid five units inside the background.
    frame.right -= 5;

    // A height set on the document wins. Otherwise text grows with the area: 16 at a width of 600,
    // 8 at 300, and not below 4.
    const int labelHeight = doc.fontHeight > 0 ? doc.fontHeight : std::max(4, 16 * area.Width() / 600);
    s.SetFont(mw_Font(doc, labelHeight));
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // Text the colour of the bar sides would vanish on them.
    int textColor = colorFont;
    // The comparison is on resolved colours, as two numbers may give the same one. The bar front
    // is the first substitute; if it matches the sides too, colour 15 replaces a text that looks
    // like colour 0, and colour 0 replaces any other.
    if (dc.GetColorValue(textColor) == dc.GetColorValue(side))
        textColor = dc.GetColorValue(front) != dc.GetColorValue(side) ? front
                    : dc.GetColorValue(textColor) == dc.GetColorValue(0) ? 15
                                                                          : 0;
    s.SetTextColor(dc.GetColorValue(textColor));
    const int h = std::max(1, s.LineHeight());

    // A band one text line high just below the top edge: with h at 16 it runs from 1 to 18 below
    // the frame's top.
    platform::Rect band{frame.left, frame.top + h / 14, frame.right, frame.top + h / 14 + h + 1};
    s.DrawTextBox(doc.FormatTitle(), band, platform::TextBox::Center | platform::TextBox::SingleLine | platform::TextBox::NoClip);

    const HistogramBins bins = ComputeHistogramBins(doc.values, doc.range, doc.format);
    shown.bins = bins;
    const int n = bins.bars;
    int widest = 0;
    // Measures one boundary beyond the last one drawn, so the margins have a little to spare.
    for (int k = 0; k <= n + 1; ++k)
        widest = std::max(widest, s.GetTextExtent(FormatHistogramValue(doc.format, bins.low + k * bins.spacing)).cx);
    // D and E are the sides that the widest value and the text height take up when leaning at 45
    // degrees: 40 and 16 become 28 and 11.
    const int D = static_cast<int>(widest * kHalfRootTwo);
    const int E = static_cast<int>(h * kHalfRootTwo);
    // Room for the leaning values at the left and below, for the bars' depth at the right and for
    // the title on top. With D 28, E 11 and h 16 the front face is inset by 50, 39, 33 and 50 at
    // left, bottom, right and top.
    const int left = frame.left + D + 2 * E;
    const int bottom = frame.bottom - E - D;
    const int right = frame.right - 2 * h - 1;
    const int top = frame.top + 3 * h + 2;
    // The percent axis has five equal divisions of whole units; the grid is built up from the
    // bottom by H, so its lines are evenly spaced.
    const int H = (bottom - top) / 5;
    shown.plot = platform::Rect{left, bottom - 5 * H, right, bottom};
    // Gives up on a plot too low or too narrow, on bins too fine for the size of their values, and
    // on an axis without height, which would be a zero divisor below. The spacing tests are
    // negated so that an undefined number fails them too. The flag barsDrawn stays false.
    if (H < 2 || !(std::fabs(bins.high * 1e-5) < bins.spacing) || !(bins.spacing > 1e-18) || left + 2 * h >= frame.right ||
        bins.axisTop <= 0) {
        s.RestoreState();
        return shown;
    }
    const int level0 = bottom - 5 * H;
    s.SetPen(platform::PenDesc::Solid(dc.GetColorValue(grid)));
    // The front left edge of the axis box; the next two lines are the rear edges, moved by the
    // depth offset.
    s.Line(left, level0, left, bottom);
    s.Line(left + 2 * h, level0 - 2 * h, left + 2 * h, bottom - 2 * h);
    s.Line(frame.right, level0 - 2 * h, frame.right, bottom - 2 * h);
    int labelWidth = 0;
    // All percent labels start at one place, set by the widest, so that none runs into the axis.
    for (int i = 0; i <= 5; ++i)
        labelWidth = std::max(labelWidth, s.GetTextExtent(std::to_string(i * bins.divisionPercent)).cx);
    s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    for (int i = 0; i <= 5; ++i) {
        const int y = bottom - i * H;
        s.TextOut({left - labelWidth - 2, y - h / 2}, std::to_string(i * bins.divisionPercent));
        // Each division is a slanting line along the left wall, continued level across the rear
        // wall.
        s.Line(left, y, left + 2 * h, y - 2 * h);
        s.Line(left + 2 * h, y - 2 * h, frame.right, y - 2 * h);
    }

    // Maps the low end of the range to the left edge and the high end to the right edge.
    // Neighbouring bars work out their common edge from the same boundary number, so rounding
    // opens no gap between them.
    auto xOf = [&](double x) { return left + static_cast<int>((x - bins.low) * (right - left) / (bins.high - bins.low)); };
    const int total = static_cast<int>(doc.values.size());
    const double J = bins.axisTop;
    s.SetPen(platform::PenDesc::Solid(dc.GetColorValue(grid)));
    // Bars are painted from left to right, so the front of each covers what it should of the side
    // face of the one before.
    for (int b = 0; b < n; ++b) {
        const int count = bins.counts[static_cast<size_t>(b)];
        const int x1 = xOf(bins.low + b * bins.spacing), x2 = xOf(bins.low + (b + 1) * bins.spacing);
        // The height is the bar's share of the axis top: 25 runs on an axis that ends at 50 reach
        // half of the front face.
        const int y = bottom - static_cast<int>(count * (bottom - top) / J);
        s.SetBrush(platform::BrushDesc::Solid(dc.GetColorValue(front)));
        s.Rectangle(platform::Rect{x1, y, x2 + 1, bottom + 1});
        s.SetBrush(platform::BrushDesc::Solid(dc.GetColorValue(side)));
        mw_Polygon(s, {{x1, y}, {x1 + 2 * h, y - 2 * h}, {x2 + 2 * h, y - 2 * h}, {x2, y}});
        // A bar without height has no side face to show.
        if (y < bottom) mw_Polygon(s, {{x2, y}, {x2 + 2 * h, y - 2 * h}, {x2 + 2 * h, bottom - 2 * h}, {x2, bottom}});
    }
    // The shares above the bars and the boundary values below the axis, at 45 degrees.
    const int barWidth = xOf(bins.low + bins.spacing) - xOf(bins.low);
    s.SetFont(mw_Font(doc, h, 450));
    // Bars no wider than a text line would make their leaning percentages run together, so all of
    // these are left out.
    if (barWidth + 1 > h) {
        for (int b = 0; b < n; ++b) {
            const int count = bins.counts[static_cast<size_t>(b)];
            if (!count) continue;
            const std::string text = HistogramPercentText(count, total);
            const int centre = (xOf(bins.low + b * bins.spacing) + xOf(bins.low + (b + 1) * bins.spacing)) / 2;
            const int y = bottom - static_cast<int>(count * (bottom - top) / J);
            // The correction centres the text over the top face along its own diagonal, which is
            // why it is added to x and taken from y. With h 16 and a text 30 wide it is (32 - 8 -
            // 30) / 2, that is -3.
            const int c = (2 * h - h / 2 - s.GetTextExtent(text).cx) / 2;
            s.TextOut({centre + c, y - E - 1 - c - h}, text);
        }
    }
    // One value more than there are bars, as each bar has a boundary at both sides. These are
    // drawn however narrow the bars are.
    for (int b = 0; b <= n; ++b) {
        const int x = xOf(bins.low + b * bins.spacing);
        // The text starts below and left of its boundary and rises towards it, so its end, not its
        // start, marks the place.
        s.TextOut({x - D - E / 2, bottom + D}, FormatHistogramValue(doc.format, bins.low + b * bins.spacing));
    }
    // The panel shows the percentage and the view opens the properties only when this is set.
    shown.barsDrawn = true;
    s.RestoreState();
    return shown;
}

}  // namespace

HistogramPicture DrawMonteCarloHistogram(CDrawContext& dc, const platform::Rect& area, CMCDoc& doc, bool outlined) {
    HistogramPicture shown = mw_DrawBars(dc, area, doc, outlined);
    // Tested on the values and not on barsDrawn: in an area too small for bars the texts and
    // figures are still drawn.
    if (!dc.surface || doc.values.empty() || doc.Objects.empty()) return shown;
    // The texts and figures typed over the histogram, placed in the area's units.
    PlotObjectFrame frame;
    frame.DrawArea = area;
    frame.SelectColor = doc.colors[kHistSelectColor];
    frame.PlotBackground = frame.WindowBackground = doc.colors[kHistGraphBackgroundColor];
    dc.surface->SaveState();
    DrawPlotObjects(dc, doc, frame, -1);
    dc.surface->RestoreState();
    return shown;
}

// ---- the view and frame -------------------------------------------------------------------------

CMCView::CMCView() : CANView(kDocMonteCarlo) {}

// Null when the view has no document or one of another class, which the callers test for.
CMCDoc* CMCView::Document() const { return dynamic_cast<CMCDoc*>(GetDocument()); }

int CMCView::GetBackgroundColor(CDrawContext* dc) {
    CMCDoc* doc = Document();
    return doc ? doc->colors[kHistWindowBackgroundColor] : CANView::GetBackgroundColor(dc);
}

CMCView::~CMCView() { panel.DestroyPanel(); }

void CMCView::OnInitialUpdate() {
    CANView::OnInitialUpdate();
    if (CMCDoc* doc = Document()) panel.ShowRange(*doc);
}

void CMCView::OnCreate() {
    CANView::OnCreate();
    // Key presses reach the view, not the application's tables: the view's
    // own table adds Undo and Redo and the Select and Text modes to the
    // document keys (Delete stays the view's own key).
    if (const platform::AcceleratorTable* document = GetAcceleratorTable(514)) keys_ = *document;
    if (const platform::AcceleratorTable* edit = GetAcceleratorTable(504))
        for (const platform::Accelerator& a : edit->Entries())
            if (a.command == viewcmd::EditUndo || a.command == viewcmd::EditRedo) keys_.Add(a.key, a.modifiers, a.command);
    if (const platform::AcceleratorTable* modes = GetAcceleratorTable(510))
        for (const platform::Accelerator& a : modes->Entries())
            if (a.command == viewcmd::ModeSelect || a.command == kCmdModeText) keys_.Add(a.key, a.modifiers, a.command);
    // The view is given the address of the table, which therefore is a member and not a local of
    // this method.
    SetAccelerators(&keys_);
    panel.Build();
}

void CMCView::OnSize(int width, int height) {
    CANView::OnSize(width, height);
    panel.Layout(width, height);
}

void CMCView::OnDestroy() {
    // The fields are not taken from a window going away.
    panel.DestroyPanel();
    CANView::OnDestroy();
}

void CMCView::OnDraw(platform::DrawSurface& surface) {
    CMCDoc* doc = Document();
    if (!doc) return;
    CDrawContext dc(&surface);
    const platform::Rect client = ClientRect();
    surface.FillRect(client, dc.GetColorValue(doc->colors[kHistWindowBackgroundColor]));
    // The layout is taken at each paint, and mouse handling asks for it too, so that drawing and
    // hit tests agree on the same rectangle.
    const platform::Rect graph = panel.Layout(client.Width(), client.Height());
    // The drawn marks: set again once the histogram is drawn.
    doc->PlottedCount = 0;
    Shown = DrawMonteCarloHistogram(dc, graph, *doc, false);
    doc->PlottedCount = doc->values.empty() ? 0 : 1;
    panel.SetPanelBackground(dc.GetColorValue(doc->colors[kHistWindowBackgroundColor]));
    // Must come after the drawing: the statistics and the percentage come from its result, and an
    // automatic range is chosen while it runs.
    panel.Show(*doc, Shown);
}

bool CMCView::DrawPrintout(CDrawContext& dc) {
    CMCDoc* doc = Document();
    if (!doc || !dc.surface) return false;
    const platform::Rect client = ClientRect();
    // A page rectangle set for printing decides the size; without one the printout takes the size
    // of the window's client area.
    const platform::Rect area = doc->fixedPageRect ? *doc->fixedPageRect
                                                   : platform::Rect{0, 0, client.Width(), client.Height()};
    if (area.IsEmpty()) return false;
    DrawMonteCarloHistogram(dc, area, *doc, true);
    return true;
}

void CMCView::ShowProperties() {
    // Needs a histogram on the screen: after a paint that could not draw the bars, the request is
    // ignored.
    if (CMCDoc* doc = Document(); doc && Shown.barsDrawn) RunMonteCarloProperties(*doc, 1);
}

void CMCView::KeyDown(int key, int repeat, unsigned flags) {
    // Tab goes to the panel's next control and Shift+Tab to the previous one. With Ctrl or Alt
    // held the key is left to the base class.
    if (key == platform::key::Tab && !(flags & (platform::ModCtrl | platform::ModAlt))) {
        panel.FocusNextControl((flags & platform::ModShift) != 0);
        return;
    }
    // Removes the selected texts and figures, stores the window's record and repaints. If none was
    // selected, the key goes on to the base class.
    if (key == platform::key::Delete && flags == 0)
        if (CMCDoc* doc = Document(); doc && std::erase_if(doc->Objects, [](const std::unique_ptr<PlotObject>& o) {
                return o && (o->style.spare & kPlotObjectSelected);
            }) > 0) {
            if (CG2DDoc* analysis = doc->Analysis()) StoreHistogramWindows(*analysis);
            doc->SetModifiedFlag(true);
            Invalidate();
            return;
        }
    CANView::KeyDown(key, repeat, flags);
}

platform::Rect CMCView::GraphArea() const {
    const platform::Rect client = ClientRect();
    // Layout also moves the panel's controls and so is not const. The cast lets a const query
    // reuse it, as a second calculation of the rectangle could drift from the one drawn.
    return const_cast<CMCPanel&>(panel).Layout(client.Width(), client.Height());
}

void CMCView::OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    CMCDoc* doc = Document();
    // A plain left click in Text mode places a new text. With Shift or Control held it falls
    // through to selecting.
    if (doc && doc->HasData() && doc->modeCommand == kCmdModeText && button == platform::MouseButton::Left &&
        !(keyFlags & (platform::MouseShift | platform::MouseControl))) {
        if (AddAnalysisText(*doc, *this, GraphArea(), p))
            if (CG2DDoc* analysis = doc->Analysis()) StoreHistogramWindows(*analysis);
        return;
    }
    // Otherwise a click selects the text or figure under it (Font... and
    // Delete then work on it).
    if (doc && doc->HasData() && button == platform::MouseButton::Left && SelectPlotObjectAt(*doc, GraphArea(), p))
        Invalidate();
    CANView::OnMouseDown(button, p, keyFlags);
}

void CMCView::OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned) {
    if (button != platform::MouseButton::Left) return;
    // A text opens its sheet (the press before it has selected it); the
    // histogram elsewhere opens the window's properties.
    CMCDoc* doc = Document();
    if (doc && doc->HasData() && doc->modeCommand != kCmdModeText) {
        const platform::Rect area = GraphArea();
        if (PlotObject* object = PlotObjectAt(*doc, area, p)) {
            if (object->type == kObjText && EditAnalysisText(*doc, *this, area, *object) == platform::dlgid::Ok)
                if (CG2DDoc* analysis = doc->Analysis()) StoreHistogramWindows(*analysis);
            // A figure that is not a text has no sheet here; the double click ends without opening
            // the window's properties.
            return;
        }
    }
    ShowProperties();
}

namespace {

// The window belongs to its analysis: Exit Analysis and the key that closes
// the analysis window end that analysis from here as from its plot window.
bool mw_EndsTheAnalysis(int id) { return id == kCmdExitAnalysis || id == kCmdCloseAnalysisWindow; }

CMDIView* mw_AnalysisView(const CMCDoc* doc) {
    // Null without a document, an analysis or a plot view; the callers then treat the command as
    // an ordinary one.
    const CG2DDoc* analysis = doc ? doc->Analysis() : nullptr;
    return analysis ? analysis->PlotView : nullptr;
}

// Edit > Change > Font...: the selected texts take a new font, else the
// histogram's labels do (their colour is the window's font colour).
void mw_ChangeFont(CMCView& view, CMCDoc& doc) {
    std::vector<PlotObject*> selected;
    for (const std::unique_ptr<PlotObject>& o : doc.Objects)
        if (o && (o->style.spare & kPlotObjectSelected)) selected.push_back(o.get());
    if (!selected.empty()) {
        // The dialog starts from the first selected text, and the whole font it returns goes to
        // each selected one, replacing their differences.
        FontSpec font = selected.front()->font;
        if (ShowFontDialog(&view, font, 0x40000) != 1) return;
        for (PlotObject* o : selected) o->font = font;
    } else {
        FontSpec font = doc.font;
        // The label colour lives in the window's colour table, so it is put into the copy for the
        // dialog and taken back from it afterwards. Leaving the dialog in another way than
        // accepting it changes nothing.
        font.color = static_cast<uint8_t>(doc.colors[kHistFontColor]);
        if (ShowFontDialog(&view, font, 0x40000) != 1) return;
        doc.colors[kHistFontColor] = font.color;
        doc.font = font;
    }
    if (CG2DDoc* analysis = doc.Analysis()) StoreHistogramWindows(*analysis);
    doc.SetModifiedFlag(true);
    view.Invalidate();
}

}  // namespace

bool CMCView::OnCommand(int id) {
    CMCDoc* doc = Document();
    if (id == kCmdMonteCarloStatistics && doc) {
        const int code = WriteMonteCarloStatistics(*doc);
        // The code kResultShown is not reported; other failures get their message here.
        if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
        return true;
    }
    if (mw_EndsTheAnalysis(id))
        if (CMDIView* plot = mw_AnalysisView(doc)) return plot->OnCommand(id);
    if ((id == kCmdModeText || id == viewcmd::ModeSelect) && doc) {
        SetMode(id);
        return true;
    }
    if (id == kCmdChangeFont && doc) {
        // Without values there is nothing to restyle, but the command still counts as handled.
        if (doc->HasData()) mw_ChangeFont(*this, *doc);
        return true;
    }
    return CANView::OnCommand(id);
}

bool CMCView::OnUpdateCommand(platform::CommandState& state) {
    if (mw_EndsTheAnalysis(state.Id()) && mw_AnalysisView(Document())) {
        state.Enable(true);
        return true;
    }
    if (state.Id() == kCmdMonteCarloStatistics) {
        CMCDoc* doc = Document();
        const CG2DDoc* analysis = doc ? doc->Analysis() : nullptr;
        // The statistics wait until the run has ended. A window that has lost its analysis passes
        // this test when it has values; the command then ends in kResultNotBuilt.
        state.Enable(doc && !doc->values.empty() && !(analysis && (analysis->Run.Running || analysis->Run.Paused)));
        return true;
    }
    if (state.Id() == kCmdModeText || state.Id() == viewcmd::ModeSelect) {
        const CMCDoc* doc = Document();
        state.Enable(doc && doc->HasData());
        state.Check(doc && doc->modeCommand == state.Id());
        return true;
    }
    if (state.Id() == kCmdChangeFont) {
        const CMCDoc* doc = Document();
        state.Enable(doc && doc->HasData());
        return true;
    }
    return CANView::OnUpdateCommand(state);
}

CMCFrame::CMCFrame() : CANFrame(kDocMonteCarlo) {}

// ---- the panel ----------------------------------------------------------------------------------

namespace {

// The place in this table is the field's index everywhere in the panel: 0 spacing, 1 low, 2 high.
// The names, the range texts, the edit marks and the label ids follow the same order.
constexpr int kRangeEdits[3] = {kMcSpacingEdit, kMcLowEdit, kMcHighEdit};
const char* const kRangeNames[3] = {"Grid Spacing", "Range Low", "Range High"};

int mw_RangeIndex(int id) {
    for (int j = 0; j < 3; ++j)
        if (kRangeEdits[j] == id) return j;
    return -1;
}

const std::string& mw_RangeText(const CMCDoc& doc, int j) {
    // The index must be 0 to 2; callers get it from mw_RangeIndex and test for -1, or count it
    // themselves.
    const std::string* texts[3] = {&doc.range.spacingText, &doc.range.lowText, &doc.range.highText};
    return *texts[j];
}

}  // namespace

bool CMCPanel::Build() {
    using platform::ControlKind;
    // A second call keeps the controls that exist.
    if (IsBuilt()) return true;
    if (!Create(view_, view_.ClientRect())) return false;
    // The values first, then the statistics, the range fields and Auto: the order Tab follows.
    const platform::Rect none{0, 0, 1, 1};
    AddPanelControl({ControlKind::ListBox, kMcValueList, "", 0, 0, 0, 0, 0}, none);
    const char* stats[4] = {"Low", "Mean", "High", "Sigma"};
    for (int i = 0; i < 4; ++i) {
        AddPanelControl({ControlKind::Static, kMcStatLabelFirst + i, stats[i], 0, 0, 0, 0, platform::style::NoPrefix}, none);
        AddPanelControl({ControlKind::Static, kMcStatValueFirst + i, "", 0, 0, 0, 0, platform::style::NoPrefix}, none);
    }
    AddPanelControl({ControlKind::Static, kMcPercentText, "", 0, 0, 0, 0, platform::style::NoPrefix}, none);
    for (int j = 0; j < 3; ++j) {
        AddPanelControl({ControlKind::Static, kMcRangeLabelFirst + j, kRangeNames[j], 0, 0, 0, 0, platform::style::NoPrefix},
                        none);
        AddPanelControl({ControlKind::Edit, kRangeEdits[j], "", 0, 0, 0, 0, j == 0 ? platform::style::Group : 0u}, none);
    }
    AddPanelControl({ControlKind::CheckBox, kMcAutoRangeBox, "Auto", 0, 0, 0, 0, 0}, none);
    const platform::Rect client = view_.ClientRect();
    Layout(client.Width(), client.Height());
    if (const CMCDoc* doc = view_.Document()) ShowRange(*doc);
    return true;
}

// Places the controls around the graph and returns the graph's rectangle, also before the panel is
// built. The graph takes what remains after the value list at the right and five rows at the
// bottom.
platform::Rect CMCPanel::Layout(int width, int height) {
    // Before there are controls to measure, a text line is taken as 16, which makes a row 18 and a
    // field 24 high.
    const int line = IsBuilt() ? BaseUnits().cy : 16;
    const int b = line + 2;  // a row
    const int f = 3 * line / 2;  // a field
    const int W = std::max(0, width), H = std::max(0, height);
    // With rows of 18, a window of 800 by 600 gives a graph from (18, 18) to (644, 510). In a tiny
    // window the lower limits keep it at least one unit wide and high.
    const platform::Rect graph{b, b, std::max(b + 1, W - 2 * b - kListWidth), std::max(b + 1, H - 5 * b)};
    if (!IsBuilt()) return graph;
    MovePanel({0, 0, W, H});
    SetDrawingArea(graph);
    // Too narrow for the list: it stays where it was, out of use.
    const int listX = W - b - kListWidth;
    if (listX >= 0) MoveControl(kMcValueList, {listX, b, listX + kListWidth, std::max(b + 1, H - 5 * b)});
    EnableControl(kMcValueList, listX >= 0);
    for (int i = 0; i < 4; ++i) {
        // Four rows counted up from the bottom edge: at a height of 600 they start at 528, 546,
        // 564 and 582. The percent text fills the row above, from 510.
        const int y = H - (4 - i) * b;
        MoveControl(kMcStatLabelFirst + i, {b, y, b + 50, y + b});
        MoveControl(kMcStatValueFirst + i, {b + 105, y, b + 205, y + b});
    }
    MoveControl(kMcPercentText, {b, H - 5 * b, b + 180, H - 4 * b});
    for (int j = 0; j < 3; ++j) {
        // The fields are higher than the statistics rows and have their own step of f + 2, so the
        // two columns do not line up.
        const int y = H - (3 - j) * (f + 2);
        MoveControl(kMcRangeLabelFirst + j, {b + 215, y, b + 295, y + f});
        MoveControl(kRangeEdits[j], {b + 297, y - 2, b + 417, y - 2 + f});
    }
    // The box stands right of the fields. Its top, H - 3f - 8, equals that of the first field,
    // which is 3(f + 2) + 2 above the bottom.
    const int autoX = b + 297 + b + kListWidth, autoY = H - 3 * f - 8;
    MoveControl(kMcAutoRangeBox, {autoX, autoY, autoX + 2 * b + MeasureText(kMcAutoRangeBox, "Auto").cx, autoY + f});
    return graph;
}

// Copies the document's range into the fields and the Auto box; the paint calls it each time, so
// it must not disturb typing.
void CMCPanel::ShowRange(const CMCDoc& doc) {
    if (!IsBuilt()) return;
    for (int j = 0; j < 3; ++j) {
        // What the user is typing stays until the field is taken.
        if (!edited_[j]) SetText(kRangeEdits[j], FoldRangeText(mw_RangeText(doc, j)));
        // An automatic range is chosen at each drawing: nothing to type.
        EnableControl(kRangeEdits[j], !doc.range.autoRange);
    }
    SetCheck(kMcAutoRangeBox, doc.range.autoRange ? 1 : 0);
}

void CMCPanel::Show(CMCDoc& doc, const HistogramPicture& shown) {
    if (!IsBuilt()) return;
    const double stats[4] = {shown.stats.low, shown.stats.mean, shown.stats.high, shown.stats.deviation};
    for (int i = 0; i < 4; ++i) SetText(kMcStatValueFirst + i, FormatHistogramValue(doc.format, stats[i]));
    char percent[64];
    // When no bars were drawn the bins need not be usable, so the percentage is shown as 0.
    std::snprintf(percent, sizeof percent, "Percent displayed %6.2f", shown.barsDrawn ? shown.bins.percentDisplayed : 0.0);
    SetText(kMcPercentText, percent);
    ShowRange(doc);
    std::vector<std::string> rows;
    rows.reserve(doc.values.size());
    for (double v : doc.values) rows.push_back(FormatHistogramValue(doc.format, v));
    // The list is emptied and filled only when a shown text differs, as this runs at each paint
    // and a refill would lose the user's place in the list.
    if (rows != listed_) {
        Reset(kMcValueList);
        for (const std::string& row : rows) Add(kMcValueList, row);
        listed_ = std::move(rows);
    }
}

// Takes a range field into the document when the user leaves it or presses Enter. It gives false
// for a control that is no range field, without a document, or for a text that does not evaluate.
bool CMCPanel::TakeField(int id) {
    const int j = mw_RangeIndex(id);
    CMCDoc* doc = view_.Document();
    if (j < 0 || !doc) return false;
    // Cleared first, so that from now on ShowRange may write into the field again, whether the
    // text is taken or refused.
    edited_[j] = false;
    const std::string text = FoldRangeText(GetText(id));
    // An empty field is allowed and is stored as an empty text without being evaluated.
    if (!text.empty()) {
        int error = 0;
        std::string message;
        const double value = EvaluateNumericTextExplained(text.c_str(), &error, &message);
        if (error || !std::isfinite(value)) {
            // The window keeps its range; the field shows it again.
            SetText(id, FoldRangeText(mw_RangeText(*doc, j)));
            const std::string context = std::string("Field:\t") + kRangeNames[j] + "\nText:\t" + text + "\n";
            // A message of the form percent sign, E or W, text carries its own class: "%Ebad" is
            // reported as class E with the text "bad".
            if (message.size() > 2 && message[0] == '%' && (message[1] == 'E' || message[1] == 'W'))
                Reporter().Report(FormattedMessage("%s").Class(message[1]).Args(message.c_str() + 2).Context(context.c_str()));
            else
                Reporter().Report(Message(error ? error : kResultNotBuilt).Context(context.c_str()));
            return false;
        }
    }
    bool changed = false;
    if (j == 0) {
        doc->range.spacingText = text;
        int error = 0;
        // An empty spacing compares as 0. The comparison only decides whether to repaint; the text
        // is stored either way.
        const double spacing = text.empty() ? 0.0 : EvaluateNumericText(text.c_str(), &error, 0);
        changed = spacing != doc->range.spacing;
    } else {
        const CG2DDoc* analysis = doc->Analysis();
        // Without a curve there is no range to set, so the typed limit is passed over and not
        // stored.
        if (!analysis || analysis->CurveCount() < 1) return true;
        const double drawn = j == 1 ? doc->range.low : doc->range.high;
        // Compared as shown text and not as numbers: typing the limit that is already displayed
        // causes no repaint, even if the exact value has more digits.
        changed = CompareNoCase(text.c_str(), FormatHistogramValue(doc->format, drawn).c_str()) != 0;
        (j == 1 ? doc->range.lowText : doc->range.highText) = text;
    }
    // A range the user typed is no longer one chosen from the values.
    doc->recompute = false;
    if (CG2DDoc* analysis = doc->Analysis()) StoreHistogramWindows(*analysis);
    if (changed) view_.Invalidate();
    return true;
}

void CMCPanel::OnControl(int id, platform::Notify what) {
    const int j = mw_RangeIndex(id);
    if (j >= 0 && what == platform::Notify::TextChanged) {
        // Marks the field as being typed in, which keeps ShowRange from overwriting it at the next
        // paint.
        edited_[j] = true;
        return;
    }
    if (j >= 0 && what == platform::Notify::FocusOut) {
        TakeField(id);
        return;
    }
    if (id == kMcAutoRangeBox && what == platform::Notify::Clicked) {
        CMCDoc* doc = view_.Document();
        const CG2DDoc* analysis = doc ? doc->Analysis() : nullptr;
        // The click has no effect on a document without an analysis or a curve.
        if (!doc || !analysis || analysis->CurveCount() < 1) return;
        doc->range.autoRange = GetCheck(kMcAutoRangeBox) != 0;
        // The fields follow at once; the new range itself appears with the repaint below.
        for (int k = 0; k < 3; ++k) EnableControl(kRangeEdits[k], !doc->range.autoRange);
        if (CG2DDoc* a = doc->Analysis()) StoreHistogramWindows(*a);
        view_.Invalidate();
        return;
    }
    ViewPanel::OnControl(id, what);
}

void CMCPanel::OnEnter(int id) {
    if (mw_RangeIndex(id) < 0) return;
    TakeField(id);
    // The text is selected so that typing at once replaces it.
    SelectText(id, 0, -1);
}

bool CMCPanel::OnPanelKey(int id, int key, unsigned modifiers) {
    const int j = mw_RangeIndex(id);
    if (j < 0 || modifiers != 0 || (key != platform::key::Up && key != platform::key::Down)) return false;
    // Adding 2 modulo 3 is one step back: Up from the first field goes to the last, and Down from
    // the last to the first.
    const int next = kRangeEdits[(j + (key == platform::key::Up ? 2 : 1)) % 3];
    FocusControl(next);
    SelectText(next, 0, -1);
    return true;
}

// ---- the commands -------------------------------------------------------------------------------

std::vector<CMCDoc*> HistogramWindowsOf(const CG2DDoc& analysis) {
    // Lists the windows in the order of the program's document list. Stored records and the
    // numbers in the curve popup rely on that order. A window that is closing is left out, so it
    // is not stored again.
    std::vector<CMCDoc*> found;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (auto* mc = dynamic_cast<CMCDoc*>(d); mc && !mc->IsClosing() && mc->Analysis() == &analysis)
            found.push_back(mc);
    return found;
}

// Opens a histogram of the curve, shows it and runs its properties. Only a window the user keeps
// is stored and handed back in the last argument; after a failure or Cancel that stays null.
int AddHistogramWindow(CG2DDoc& analysis, int curve, CMCDoc** made) {
    if (made) *made = nullptr;
    auto* doc = dynamic_cast<CMCDoc*>(CreateDocumentOfKind(kDocMonteCarlo, "Monte Carlo"));
    if (!doc) return kResultNotBuilt;
    doc->owner = analysis.Circuit();
    doc->SetSource(&analysis, curve);
    // A failure here closes the window before it is shown and before its record is written.
    if (int rc = doc->PrepareData()) {
        doc->OnCloseDocument();
        return rc;
    }
    doc->SetTitle(("Monte Carlo: " + doc->FormatTitle()).c_str());
    // A new window starts with its kind's bar; a change made from here on is kept.
    doc->ToolChoices.Take(*doc, doc->toolLines);
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    // Cancel undoes the adding and is no error, hence the result 0.
    if (RunMonteCarloProperties(*doc, 2, true) == platform::dlgid::Cancel) {
        doc->OnCloseDocument();
        return 0;
    }
    StoreHistogramWindows(analysis);
    if (made) *made = doc;
    return 0;
}

namespace {


// The window's record as the circuit file keeps it.
void mw_Store(const CMCDoc& doc, AnalysisWindow& w) {
    w.type = kWindowMonteCarlo;
    SetString(&w.function.expression, doc.MeasureText().c_str());
    SetString(&w.window.title, doc.Title.c_str());
    w.window.autoTitle = doc.AutoTitle ? 1 : 0;
    w.window.font = doc.font;
    // Must follow the copy of the font, whose own colour field may be out of date; the colour
    // table holds the one in use.
    w.window.font.color = static_cast<uint8_t>(doc.colors[kHistFontColor]);
    w.window.background = static_cast<uint8_t>(doc.colors[kHistWindowBackgroundColor]);
    w.window.selectColor = static_cast<uint8_t>(doc.colors[kHistSelectColor]);
    w.window.selectBoxColor = static_cast<uint8_t>(doc.colors[kHistSelectBoxColor]);
    w.histBackground = static_cast<uint8_t>(doc.colors[kHistGraphBackgroundColor]);
    w.histGrid = static_cast<uint8_t>(doc.colors[kHistGridColor]);
    w.histFore = static_cast<uint8_t>(doc.colors[kHistBarFrontColor]);
    w.histShadow = static_cast<uint8_t>(doc.colors[kHistBarTopSideColor]);
    w.histFormat = doc.format;
    w.autoScale = doc.range.autoRange ? 1 : 0;
    SetString(&w.gridSpacing, doc.range.spacingText.c_str());
    SetString(&w.rangeLow, doc.range.lowText.c_str());
    SetString(&w.rangeHigh, doc.range.highText.c_str());
    w.cases.temperature = doc.Source.TemperatureCase;
    CopyPlotObjects(doc.Objects, w.objects);
    // The tool bar's lines go along, so that a reopened window gets its own buttons.
    w.toolLines = doc.toolLines;
}

// Colours a file leaves out (older files, select colours it does not write)
// keep the window's own.
void mw_Load(const AnalysisWindow& w, CMCDoc& doc) {
    // A record may hold null for a text; the window then gets an empty one.
    doc.Title = w.window.title ? w.window.title : "";
    doc.AutoTitle = w.window.autoTitle != 0 ? 1 : 0;
    doc.font = w.window.font;
    doc.colors[kHistFontColor] = w.window.font.color;
    doc.colors[kHistWindowBackgroundColor] = w.window.background;
    if (w.window.selectColor) doc.colors[kHistSelectColor] = w.window.selectColor;
    if (w.window.selectBoxColor) doc.colors[kHistSelectBoxColor] = w.window.selectBoxColor;
    doc.colors[kHistGraphBackgroundColor] = w.histBackground;
    doc.colors[kHistGridColor] = w.histGrid;
    doc.colors[kHistBarFrontColor] = w.histFore;
    doc.colors[kHistBarTopSideColor] = w.histShadow;
    doc.format = w.histFormat;
    doc.range.autoRange = w.autoScale != 0;
    doc.range.spacingText = w.gridSpacing ? w.gridSpacing : "";
    doc.range.lowText = w.rangeLow ? w.rangeLow : "";
    doc.range.highText = w.rangeHigh ? w.rangeHigh : "";
    doc.Source.TemperatureCase = std::max(0, w.cases.temperature);
    CopyPlotObjects(w.objects, doc.Objects);
    doc.toolLines = w.toolLines;
    // When the stored choices are taken, the buttons already made for the new window are out of
    // date and are built again, provided there is a frame to hold them.
    if (doc.ToolChoices.Take(doc, doc.toolLines))
        if (CMDIView* view = doc.MainView(); view && view->frame) doc.localToolBar.RebuildButtons(view->frame);
}

// The curve whose Y expression the record measures; -1 for none.
int mw_CurveMeasured(const CG2DDoc& analysis, const char* measure) {
    // An empty measure matches no curve, not even one whose expression is empty.
    if (!measure || !*measure) return -1;
    for (int c = 0; c < analysis.CurveCount(); ++c)
        if (CompareNoCase(analysis.Curves[static_cast<size_t>(c)].ExprText[1].c_str(), measure) == 0) return c;
    return -1;
}

}  // namespace

// Makes the circuit's histogram records mirror the open windows: the old ones are removed and one
// is written per window. A window passed as leaving is still open but gets no record.
void StoreHistogramWindows(CG2DDoc& analysis, const CMCDoc* leaving) {
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return;
    auto& windows = settings->windows;
    // Empty entries are swept out along with the histogram records; other kinds of windows keep
    // theirs.
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](const std::unique_ptr<AnalysisWindow>& w) { return !w || w->type == kWindowMonteCarlo; }),
                  windows.end());
    // This may point at a record just erased, so it is cleared before anything can follow it.
    if (AnalysisSettings* all = analysis.Circuit() ? CircuitAnalysisSettings(analysis.Circuit()) : nullptr)
        all->lastWindow[kWindowMonteCarlo] = nullptr;
    for (CMCDoc* doc : HistogramWindowsOf(analysis)) {
        if (doc == leaving) continue;
        auto w = std::make_unique<AnalysisWindow>();
        mw_Store(*doc, *w);
        windows.push_back(std::move(w));
    }
}

// Takes the values again in the windows on the screen while a run goes on. One failure does not
// stop the others; the first error code is the one returned.
int UpdateVisibleHistogramWindows(CG2DDoc& analysis) {
    int result = 0;
    for (CMCDoc* doc : HistogramWindowsOf(analysis)) {
        CMDIView* view = doc->MainView();
        if (!view || !view->IsVisible()) continue;
        if (int rc = doc->PrepareData(); rc && !result) result = rc;
        doc->SetTitle(("Monte Carlo: " + doc->FormatTitle()).c_str());
        // The run pumps the window's paints between its cases.
        view->Invalidate();
    }
    return result;
}

void CloseHistogramWindows(CG2DDoc& analysis) {
    // The loop walks a list of its own, because closing a document takes it out of the program's
    // document list.
    for (CMCDoc* doc : HistogramWindowsOf(analysis)) doc->OnCloseDocument();
}

void RestoreHistogramWindows(CG2DDoc& analysis) {
    // A batch run opens no windows, and a single run per case makes no histogram.
    if (BatchMode() || mw_RunsPerCase(analysis, analysis.AnalysisKind) <= 1) return;
    const std::vector<CMCDoc*> open = HistogramWindowsOf(analysis);
    // Windows that stayed open through the run only take the new values and title.
    for (CMCDoc* doc : open) {
        doc->PrepareData();
        doc->SetTitle(("Monte Carlo: " + doc->FormatTitle()).c_str());
        if (CMDIView* view = doc->MainView()) view->Invalidate();
    }
    const AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return;
    size_t seen = 0;
    // StoreHistogramWindows erases and appends in this same list, so it must not be called while
    // the loop walks it.
    for (const std::unique_ptr<AnalysisWindow>& w : settings->windows) {
        if (!w || w->type != kWindowMonteCarlo) continue;
        // The first records are the windows still open.
        if (seen++ < open.size()) continue;
        // Counted anew each time, because the loop itself adds windows.
        if (static_cast<int>(HistogramWindowsOf(analysis).size()) >= kMaxHistogramWindows) break;
        const char* measure = w->function.expression;
        if (!measure || !*measure) continue;
        PlotSource named;
        named.SourceKind = kSourceMonteCarlo;
        named.Expression = measure;
        int curve = mw_CurveMeasured(analysis, measure);
        // The measure may be an expression over a curve and not the curve itself; the curve it
        // reads then ties the window to the plot. With no such curve the record is skipped.
        if (curve < 0) curve = named.FindSourceCurve(analysis.Curves);
        if (curve < 0) continue;
        auto* doc = dynamic_cast<CMCDoc*>(CreateDocumentOfKind(kDocMonteCarlo, "Monte Carlo"));
        if (!doc) return;
        doc->owner = analysis.Circuit();
        doc->SetSource(&analysis, curve);
        // A measure that no longer compiles leaves the window on its curve.
        if (CompareNoCase(doc->MeasureText().c_str(), measure) != 0) doc->SetMeasure(measure);
        // Loaded after SetSource, which would replace the saved format by the curve's, and before
        // PrepareData, which needs the saved temperature case.
        mw_Load(*w, *doc);
        const FormatSpec kept = doc->format;
        doc->PrepareData();
        // The saved format is the user's, scale included.
        doc->format = kept;
        doc->SetTitle(("Monte Carlo: " + doc->FormatTitle()).c_str());
        if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    }
}

// The summary's report width, which its centred lines use too.
constexpr int kSummaryWidth = 80;

int WriteMonteCarloStatistics(CMCDoc& doc) {
    CG2DDoc* analysis = doc.Analysis();
    CCTDoc* circuit = analysis ? analysis->Circuit() : nullptr;
    // The output file is named after the circuit's file, so a circuit without a path gives no
    // place to write to.
    if (!circuit || !circuit->PathName()[0]) return kResultNotBuilt;
    const std::string path = MakeAnalysisFileName(circuit->PathName(), doc.AnalysisKind, "MC", false);
    const AnalysisKindSettings* settings = analysis->KindSettings(doc.AnalysisKind);
    // Headed as the kind's numeric output is: its three title texts, with the
    // circuit's name and the analysis (a Monte Carlo one) expanded.
    std::string templates[3];
    for (int i = 0; i < 3; ++i) templates[i] = settings && settings->numOutHeaders[i] ? settings->numOutHeaders[i] : "";
    const int kind = doc.AnalysisKind;
    // The titles are consecutive messages, one for each of the kinds 0 to 3; another kind leaves
    // the analysis name empty.
    const char* analysisName = kind >= 0 && kind < 4 ? GetMessageText(kMsgAnalysisTitleFirst + kind) : nullptr;
    std::string title;
    for (const std::string& line : TitleLinesText(templates, kSummaryWidth, true, analysisName ? analysisName : "",
                                                  true, CurrentTitleVariables(circuit->PathName())))
        title += line + "\n";
    const std::string text = FormatMonteCarloSummaryFile(title, doc.Label(), doc.values, doc.format);
    // The file must be written before the window opens on it; a failed write returns its code and
    // shows nothing.
    if (int rc = ReplaceFileContents(path.c_str(), text)) return rc;
    return NumericOutputWindows().ShowNumericOutput(path, settings ? settings->numOutFont : FontSpec(), true);
}

namespace {

CG2DDoc* mw_OpenAnalysis() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    return open && open->document ? AnalysisDocumentOf(open->document) : nullptr;
}

bool mw_CanAdd(CG2DDoc* analysis) {
    // A new window needs a finished analysis with a curve, enough runs and room under the limit.
    // The menu state and the command both ask here and so agree.
    if (!analysis || analysis->Run.Running || analysis->Run.Paused || analysis->CurveCount() < 1) return false;
    const int perCase = mw_RunsPerCase(*analysis, analysis->AnalysisKind);
    // The smaller of planned and existing runs counts: with 100 planned and 5 made, it is 5 that
    // must reach the minimum.
    return perCase > 1 && std::min<int>(perCase, analysis->Runs.Count) >= kFewestHistogramRuns &&
           static_cast<int>(HistogramWindowsOf(*analysis).size()) < kMaxHistogramWindows;
}

}  // namespace

bool MonteCarloWindowCommandTarget::OnCommand(int id) {
    CG2DDoc* analysis = mw_OpenAnalysis();
    switch (id) {
    case kCmdAddHistogram: {
        if (!mw_CanAdd(analysis)) return true;
        // The current curve may be unset or out of date, so it is limited to the existing ones; -1
        // becomes the first curve. The test above has made sure that there is one.
        const int curve = std::clamp<int>(analysis->CurrentCurve, 0, analysis->CurveCount() - 1);
        const int code = AddHistogramWindow(*analysis, curve);
        if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
        return true;
    }
    case kCmdDeleteHistograms:
        if (analysis) {
            // Histogram records follow the open windows, so closing the chosen
            // ones and storing the rest deletes them.
            const std::vector<CMCDoc*> windows = HistogramWindowsOf(*analysis);
            std::vector<std::string> titles;
            for (CMCDoc* doc : windows) titles.push_back(doc->FormatTitle());
            const std::vector<int> chosen = ChooseWindowsToDelete(titles, "Delete Monte Carlo Window", nullptr);
            for (const int k : chosen) {
                // The open windows are listed again before each close, and the chosen pointer is
                // only compared with them, so a document already gone is not touched.
                const std::vector<CMCDoc*> open = HistogramWindowsOf(*analysis);
                CMCDoc* doc = windows[static_cast<size_t>(k)];
                if (std::find(open.begin(), open.end(), doc) != open.end()) doc->OnCloseDocument();
            }
            if (!chosen.empty()) StoreHistogramWindows(*analysis);
        }
        return true;
    case kCmdMonteCarloStatistics:
        if (analysis)
            if (std::vector<CMCDoc*> windows = HistogramWindowsOf(*analysis); !windows.empty()) {
                // From the program's menu the statistics are those of the first window; a
                // histogram window's own command writes its own.
                const int code = WriteMonteCarloStatistics(*windows.front());
                if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
            }
        return true;
    default: return false;
    }
}

bool MonteCarloWindowCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    CG2DDoc* analysis = mw_OpenAnalysis();
    switch (state.Id()) {
    case kCmdAddHistogram: state.Enable(mw_CanAdd(analysis)); return true;
    case kCmdDeleteHistograms: state.Enable(analysis && !HistogramWindowsOf(*analysis).empty()); return true;
    case kCmdMonteCarloStatistics:
        state.Enable(analysis && !analysis->Run.Running && !analysis->Run.Paused && !HistogramWindowsOf(*analysis).empty());
        return true;
    default: return false;
    }
}

MonteCarloWindowCommandTarget& MonteCarloWindowCommands() {
    static MonteCarloWindowCommandTarget target;
    return target;
}

namespace {

// The histogram windows as the curve popup of the plot offers them.
class mw_CurveWindows final : public DependentPlotWindowPort {
public:
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        std::vector<DependentWindowEntry> entries;
        if (kind != DependentWindowKind::Histogram) return entries;
        const std::vector<CMCDoc*> windows = HistogramWindowsOf(document);
        // The number handed out is the place among all windows of the analysis, not among those of
        // this curve, because ShowWindow looks it up in the full list. If the first and third
        // windows match, the entries carry 0 and 2.
        for (size_t k = 0; k < windows.size(); ++k)
            if (windows[k]->Curve() == curve) entries.push_back({static_cast<int>(k), windows[k]->FormatTitle()});
        return entries;
    }
    int AddWindow(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        if (kind != DependentWindowKind::Histogram) return kResultNotBuilt;
        // Where no window may be added, the answer is 0 and so no error is raised.
        return mw_CanAdd(&document) ? AddHistogramWindow(document, curve) : 0;
    }
    int ShowWindow(DependentWindowKind kind, CG2DDoc& document, int k) override {
        const std::vector<CMCDoc*> windows = HistogramWindowsOf(document);
        if (kind != DependentWindowKind::Histogram) return kResultNotBuilt;
        // A window may have closed since the list was made; a number now out of range does
        // nothing.
        if (k < 0 || k >= static_cast<int>(windows.size())) return 0;
        if (CMDIView* view = windows[static_cast<size_t>(k)]->MainView()) view->ActivateFrame();
        return 0;
    }
    bool Offers(DependentWindowKind kind) const override { return kind == DependentWindowKind::Histogram; }
    void RunFinished(CG2DDoc& document) override { RestoreHistogramWindows(document); }
    // After each case the visible windows show the runs made so far; at the
    // end of the run RunFinished has taken them all.
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override {
        if (!visibleOnly) return 0;
        return UpdateVisibleHistogramWindows(document);
    }
};

// Lives as long as the program, since its address is handed out when the window kind is installed.
mw_CurveWindows mw_curveWindows;

}  // namespace

void InstallMonteCarloWindows() {
    // The template ties the document, frame and view classes to the kind that CreateDocumentOfKind
    // is asked for, so this has to run before a histogram window is added or restored.
    RegisterDocumentTemplate(MakeDocumentTemplate<CMCDoc, CMCFrame, CMCView>(kDocMonteCarlo));
    InstallDependentWindowKind(DependentWindowKind::Histogram, &mw_curveWindows);
}
