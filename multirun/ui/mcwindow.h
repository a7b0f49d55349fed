// The Monte Carlo window: a histogram of one measure over the Monte Carlo runs
// of an analysis, with the lowest, mean and highest value, the deviation, the
// share of the values the bars show, the range in effect and the list of
// values beside it. The measure is a performance function of each run
// ("Rise_Time(V(OUT),1,1,0.1,0.9)"), or a plotted curve's value at the last
// point of each run (its magnitude in AC). Monte Carlo > Histograms > Add
// Histogram... opens one for the analysis window's current curve; the
// window's Statistics command (also Monte Carlo > Statistics) writes the
// summary file X.TMC (X.AMC, X.DMC) and shows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "core/numbers.h"
#include "document/cfsections.h"
#include "multirun/ui/mchistogram.h"
#include "multirun/montecarlo.h"
#include "platform/command.h"
#include "platform/menu.h"
#include "platform/types.h"
#include "platform/ui/viewpanel.h"
#include "plots/andoc.h"
#include "plots/plotsource.h"
#include "plots/ui/anview.h"
#include "shell/document.h"

class CG2DDoc;
class CDrawContext;

enum MonteCarloWindowCommand : int {
    kCmdAddHistogram = 17154,
    kCmdMonteCarloStatistics = 17166,
    kCmdDeleteHistograms = 17181,
    kCmdChangeFont = 17452,  // Edit > Change > Font...
};

// The panel around the histogram.
enum MonteCarloPanelControl : int {
    kMcValueList = 13902,
    kMcStatLabelFirst = 13903,  // "Low", "Mean", "High", "Sigma"
    kMcStatValueFirst = 13907,  // their values
    kMcPercentText = 13911,
    kMcRangeLabelFirst = 13912,  // "Grid Spacing", "Range Low", "Range High"
    kMcSpacingEdit = 13915,
    kMcLowEdit = 13916,
    kMcHighEdit = 13917,
    kMcAutoRangeBox = 13918,
};

// The most Monte Carlo windows of one analysis kind.
constexpr int kMaxHistogramWindows = 10;
// Add Histogram needs this many finished runs.
constexpr int kFewestHistogramRuns = 3;

// The window's colours, indexes into the program's palette.
enum HistogramColorItem : int {
    kHistFontColor = 0,
    kHistGridColor,
    kHistBarFrontColor,
    kHistBarTopSideColor,
    kHistGraphBackgroundColor,
    kHistWindowBackgroundColor,
    kHistSelectColor,
    kHistSelectBoxColor,
    kHistColorCount,
};
// Blue font, dark gray grid, white bar fronts, light gray tops and sides,
// white graph, light gray window, red select and navy select box.
extern const int kDefaultHistogramColors[kHistColorCount];

// The document is an analysis document without curves: it keeps the title,
// the graphic objects typed over the histogram and the analysis kind of the
// analysis document it measures.
class CMCDoc : public CANDoc, public TextChangeUndo, private DocumentCloseListener {
public:
    CMCDoc();
    ~CMCDoc() override;

    // The analysis document and the curve whose values the window shows; the
    // window closes with the analysis document.
    void SetSource(CG2DDoc* analysis, int curve);
    CG2DDoc* Analysis() const { return analysis_; }
    int Curve() const { return curve_; }
    // The measure, as the Plot page shows it: any expression of the runs
    // ("100*(Peak_Y(V(OUT),1,1)-1)", performance functions among its
    // symbols), or the Y expression of a plotted curve for its value at the
    // end of each run. 0, or the compile result with the reason shown
    // (nothing changes then).
    int SetMeasure(const std::string& text);
    const std::string& MeasureText() const { return Source.Expression; }
    // The expression measured in each run; empty when the measure is a
    // curve's last value.
    std::string Function() const { return lastValue_ ? std::string() : Source.Expression; }
    // The measure as the summary names it.
    const std::string& Label() const { return Source.Expression; }
    // Takes the values of the Monte Carlo runs of the temperature case (the
    // finished ones of the case that runs): 0, or a result code already
    // shown when the measure cannot be compiled. A run the measure cannot
    // be evaluated in is left out.
    int PrepareData() override;
    // Takes the values again and chooses the range from them: the bin width,
    // low and high texts are rewritten and `recompute` is set.
    void Recompute();
    // The typed title with its $-keywords put in; or, automatic, the measure
    // with the temperature when a list of temperatures runs (that of the
    // running case while the analysis runs).
    std::optional<std::string> FormatTitle(int flag) override;
    std::string FormatTitle() { return FormatTitle(1).value_or(std::string()); }
    // The histogram has been drawn.
    bool HasData() const override { return PlottedCount > 0; }
    void OnCloseDocument() override;
    // A bar the user changed goes into the circuit's records of the windows.
    void LocalToolBarChanged() override;
    // Undo and Redo of a text's edit; the circuit's record of the window follows.
    bool RunUndoStep(UndoEntry& entry) override;
    TextChangeStep& TextChange() override { return textChange_; }
    // The objects over the histogram were reordered or an undo step put them back.
    void OnObjectsChanged() override;

    // The measure and the temperature case it is taken at.
    PlotSource Source;
    // The range was chosen from the values rather than typed.
    bool recompute = false;
    std::vector<double> values;
    HistogramRange range;
    FormatSpec format;
    int colors[kHistColorCount];
    int fontHeight = 0;  // 0: follows the window's width
    FontSpec font;       // face and style of the texts (their colour is colors[kHistFontColor])
    // The window's tool-bar choices as its record keeps them (empty: its
    // kind's bar, and none written), and the bar against them.
    std::string toolLines;
    KeptToolChoices ToolChoices;

private:
    void DocumentGoing(CDoc* document, bool intact) override;
    CG2DDoc* analysis_ = nullptr;
    TextChangeStep textChange_;
    int curve_ = -1;
    bool lastValue_ = true;
};

// What a drawing of the histogram showed, for the panel and for tests.
struct HistogramPicture {
    HistogramBins bins;
    MonteCarloSummary stats;
    bool barsDrawn = false;
    platform::Rect plot;  // left, top (the axis top), right, bottom (the X axis line)
};

// Draws the window's picture into `frame`: title, percentage axis, bars with
// their shares and boundary values, over the graph background; `outlined`
// frames it in black (pictures and prints).
HistogramPicture DrawMonteCarloHistogram(CDrawContext& dc, const platform::Rect& frame, CMCDoc& doc, bool outlined);

class CMCView;

// The panel around the histogram: the list of values on the right; below,
// the lowest, mean and highest value and the deviation, the share of the
// values the bars show, and the range fields (bin width, low, high) with
// their Auto box. A field is taken when the user leaves it or presses Enter;
// Up and Down move between the three fields. A text that is no number is
// reported and the field shows the window's text again.
class CMCPanel final : public platform::ViewPanel {
public:
    explicit CMCPanel(CMCView& view) : view_(view) {}
    // Makes the controls over the view; false when the view has no window.
    bool Build();
    // Places the controls for the view's client size; returns the place of
    // the histogram, which the panel leaves to the view.
    platform::Rect Layout(int width, int height);
    // The window's range texts (those the user is not editing) and its Auto box.
    void ShowRange(const CMCDoc& doc);
    // What a drawing showed: the statistics, the share, the range texts
    // (those the user is not editing), the Auto box and the values.
    void Show(CMCDoc& doc, const HistogramPicture& shown);
    // Takes a range field's text into the window (as leaving it does): false
    // when the text is no number (reported; the field shows the window's text again).
    bool TakeField(int id);
    void OnControl(int id, platform::Notify what) override;

protected:
    void OnEnter(int id) override;
    bool OnPanelKey(int id, int key, unsigned modifiers) override;

private:
    CMCView& view_;
    bool edited_[3] = {};  // typed into since the window last took the field
    std::vector<std::string> listed_;
};

class CMCView : public CANView {
public:
    CMCView();
    ~CMCView() override;
    CMCDoc* Document() const;
    void OnInitialUpdate() override;
    void OnDraw(platform::DrawSurface& surface) override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
    int GetBackgroundColor(CDrawContext* dc) override;
    // Printouts and window copies show the histogram, framed, in the page
    // rectangle the print layout gives (the window's own size without one).
    bool DrawPrintout(CDrawContext& dc) override;
    // The Properties sheet, once the histogram has been drawn.
    void ShowProperties() override;
    // Tab and Shift+Tab go into the panel.
    void KeyDown(int key, int repeat, unsigned flags) override;
    // Where the histogram is drawn in the window; texts typed over it keep
    // their place in units of this area.
    platform::Rect GraphArea() const;
    // What the last paint showed.
    HistogramPicture Shown;
    CMCPanel panel{*this};

protected:
    void OnCreate() override;
    void OnSize(int width, int height) override;
    void OnDestroy() override;
    void OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    // Text mode: a click types a text over the histogram; otherwise it
    // selects the text under it, which Delete removes and Font... restyles;
    // a double click on it opens its sheet.
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;

private:
    platform::AcceleratorTable keys_;
};

class CMCFrame : public CANFrame {
public:
    CMCFrame();
};

// Opens a Monte Carlo window for the analysis document's curve, shows it
// maximized and opens its Properties sheet on the Plot page; a cancelled
// sheet closes the window again. 0, or a result code (shown already when 15055).
int AddHistogramWindow(CG2DDoc& analysis, int curve, CMCDoc** made = nullptr);
// The open Monte Carlo windows of the analysis document.
std::vector<CMCDoc*> HistogramWindowsOf(const CG2DDoc& analysis);
// Writes the summary file of the window's values and shows it: 0 or a result code.
int WriteMonteCarloStatistics(CMCDoc& doc);
// The circuit keeps the analysis kind's histogram windows (measure, title,
// format, range, colours and font) with its analysis settings, so that Save
// writes them: the records of the kind become those of the open windows, in
// window order; `leaving` is left out (a window being closed).
void StoreHistogramWindows(CG2DDoc& analysis, const CMCDoc* leaving = nullptr);
// After a run of the analysis: the open histogram windows take the new runs,
// and the windows the circuit keeps but that are not open are opened again
// on the curves they measure. Nothing without Monte Carlo runs or in a batch.
void RestoreHistogramWindows(CG2DDoc& analysis);
// A case of the analysis ended: the visible histogram windows take the runs
// made so far (the case that runs shows its finished runs). 0, or the first
// result code of a window's preparation (already shown).
int UpdateVisibleHistogramWindows(CG2DDoc& analysis);
// The analysis window closes: its histogram windows go with it (the circuit
// keeps their records, and the next run of the kind opens them again).
void CloseHistogramWindows(CG2DDoc& analysis);

// Monte Carlo > Histograms > Add Histogram... and Delete Histograms..., and
// Monte Carlo > Statistics, for the open analysis.
class MonteCarloWindowCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
MonteCarloWindowCommandTarget& MonteCarloWindowCommands();

// Registers the window's document template.
void InstallMonteCarloWindows();
