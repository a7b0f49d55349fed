// The analysis plot document: an analysis document with a paged data-point
// store, and the passage of every accepted analysis point through its curves:
// evaluation of each curve's X and Y expression, storing with data-point
// reduction, range tracking, and the flush of points that reduction skipped.
//
// What a run is doing (its flags, the point in hand) belongs to the document
// the run plots into: the drivers fill RunPoint before each evaluation and read
// the stop flags after each step.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plots/andoc.h"
#include "plots/layout.h"

class CMDIView;

// The state of the runs of an analysis.
struct AnalysisRunFlags {
    int32_t Running = 0;         // from set-up to finish
    int32_t Paused = 0;          // the Pause command holds the run
    int32_t StopFlag = 0;        // an error was reported or a callback failed
    int32_t StopRequest = 0;     // the engine, the store or the save file asks the run to end
    int32_t AbortRequested = 0;  // the user asked to abort
    int32_t LastRunKey = 0;      // 27: Esc
    int32_t CloseAfterRun = 0;   // the window was asked to close during the run
    int32_t RunCounter = 0;      // runs started in this analysis
    int32_t CaptionRunCounter = 0;
    int32_t Nesting = 0;
    int32_t SeveralTemperatures = 0;
    int32_t RunFailed = 0;
    int32_t MessageShown = 0;  // only the first message of a run is shown
    int32_t WarningCount = 0;
    // The window was asked to close during a pause.
    int32_t PausedCloseRequest = 0;
};

// The analysis point in hand, filled by the driver before each evaluation.
struct AnalysisPoint {
    int32_t Kind = 0;                // 0 transient, 1 AC, 2 DC, 3 distortion
    double Time = 0;                 // transient and distortion
    double Frequency = 0;            // AC
    double SweepValue = 0;           // DC
    double Tmin = 0;                 // the run's start time
    int32_t RunPointIndex = -1;      // within the current run; -1 before the first point
    int32_t AnalysisPointCount = 0;  // accepted points of the analysis so far
    int32_t UicRun = 0;              // the transient starts from initial conditions
    int32_t DigitalReplayPoint = 0;
    int32_t AnalogValuesCurrent = 1;

    // The analysis variable: time, frequency or sweep value by kind.
    double Variable() const;
};

// A curve's value on one axis from what its expression gave at the point,
// wherever it was evaluated (`expr`: the expression that gave it).
void SetCurvePointResult(const AnalysisPoint& point, PlotCurve& c, int axis, const CompiledExpression* expr,
                         ComplexNumber result);

// The undo entry of a scale change (zoom, pan, fit), whose ranges the document holds.
constexpr int32_t kUndoScale = 13;

class CAPDoc : public CANDoc, public TextChangeUndo {
public:
    CAPDoc(int kind, std::string dataFileName);
    ~CAPDoc() override;

    double GetValue(int column, int point) override { return Store.GetValue(column, point); }
    void SetValue(int column, int point, double value) override { Store.SetValue(column, point, value); }

    // Frees the curves, the pages and the temporary file.
    virtual void ClearCurves();
    // A text label at the plot point (x, y) of the curve, in the circuit's
    // default object font on the plot's data-label background, with no
    // border; null after reporting when memory ran out.
    PlotObject* AddPlotLabel(const std::string& text, double x, double y, int curve);
    // The curve whose plot holds the device point: a digital band first (the
    // group's first analog curve stands for it), else the first plot area
    // that holds it, the current curve when it is of that group; -1 none.
    int CurveAtPoint(int x, int y) override;
    // Whether the point lies in the curve's plot area widened by `margin`:
    // the plot rectangle (left and top edges in, right and bottom out), or
    // the ellipse inscribed in it for polar and Smith plots.
    bool PointInPlot(int curve, int x, int y, int margin) const;
    // The cached drawing tables of every curve go (the layout changed).
    void FreeRunTables();
    // Undo of the scale entries (kind 13, plots/ui/zoom.cpp); others go to the base.
    bool RunUndoStep(UndoEntry& entry) override;

    // The display-every-N count of the running kind; the base keeps every point.
    virtual int DisplayEveryN() const { return 1; }
    virtual bool IsAnalysisDocument() const { return false; }
    // The plot window settings the document's window draws with (grids,
    // fonts, trackers, scaling switches); null when it keeps none.
    virtual PlotWindowSettings* WindowSettings() { return nullptr; }
    // Auto Scale (F6) in a document other than the analysis plot: the axes
    // of the current curve's group fitted to its data. False when the
    // document cannot fit them.
    virtual bool FitCurrentGroup() { return false; }

    // ---- the store
    // Columns and per-run arrays for every curve: the column count, 0 when
    // memory ran out (reported).
    int PrepareDataStore();
    // An empty store with page 0: 0, or 1 when it cannot hold a page.
    int BeginStore() { return Store.Begin(); }
    // The start of each run: the curves' run bounds and the run's record.
    void StartRun(const RunRecord& record);

    // ---- points
    // Evaluates both expressions of every curve at the point in hand: 0, or
    // 15055 after the failure was shown (the run's stop flag is then set).
    int EvaluateCurvePoint();
    // EvaluateCurvePoint with the curves' values evaluated elsewhere: per
    // curve the X and Y results, each real and imaginary part.
    int TakeCurvePoint(const double* values);
    // What every point starts with, however its values are had: counts it and
    // tests the circuit's .WARNING conditions (non-zero stops the run).
    int BeginCurvePoint();
    // The point callback's step for one curve: store unless it is to be
    // skipped. Without `placeOnDevice` an analog curve's device point is left
    // as it was: a later point of the same call places it.
    void NoteCurvePoint(int curve, bool placeOnDevice = true);
    // Whether the newest point of the curve is stored; computes its device
    // point (an analog curve's only with `placeOnDevice`).
    bool PrepareNewPoint(int curve, bool placeOnDevice = true);
    // Whether StoreTransientPoints may take the next `count` points of every
    // curve: analog curves of a transient run that store every point (no
    // reduction, no skip pending, no reserved start slot) at the same point
    // index, on memory pages that exist.
    bool StoresTransientPoints(size_t count, bool initialConditions) const;
    // The curve's next `count` points of a transient run at `times` (each
    // `timeStride` bytes after the one before), its X and Y results at
    // `values` (each point `valueStride` doubles after the one before): each
    // point set, stored and tracked as the point callback does it, its device
    // point placed at the last. Only when StoresTransientPoints holds; the
    // run's point index is that of the point before the first, and the
    // caller sets the point's other fields and counts as the last leaves them.
    void StoreTransientPoints(int curve, const double* times, size_t timeStride, const double* values,
                              size_t valueStride, size_t count);
    // Stores the newest values; `force` ignores data-point reduction.
    void StoreCurvePoint(int curve, bool force);
    // The newest point of every curve that reduction skipped (and of every
    // digital curve) is stored: after the point loop of a run and on a stop.
    void PlotLatestPoint();
    // A run without an operating point starts with a reserved slot that takes
    // the values at the run's start time.
    void FillRunStart(int curve);
    double InterpolateAtStart(int curve, int axis, int point);
    // Running extremes of a curve after its newest point.
    void TrackMinMax(int curve);
    // The relayout before the first run; headless there is nothing to draw.
    int RebuildPlot();

    // Reports a message during a run: only the first of a run is shown; the
    // stop flag and RunFailed are set. Returns code.
    int ReportAnalysisError(int row, int column, int code, const std::string& text = "");

    DataPointStore Store;
    // The ranges the scale undo entry holds, per plotted curve: X low, Y low,
    // X high, Y high; and the entry they belong to.
    std::vector<std::array<double, 4>> ScaleUndoRanges;
    const UndoEntry* ScaleUndoEntry = nullptr;
    // The objects the newest "Add ..." entry added or its "Delete" entry
    // deleted, and the objects themselves while they are out of the plot
    // (plots/ui/tagcommands.cpp).
    const UndoEntry* TagUndoEntry = nullptr;
    std::vector<const PlotObject*> TagUndoObjects;
    std::vector<std::unique_ptr<PlotObject>> TagUndoHeld;
    // The newest "Text change" step (plots/ui/analysistext.cpp).
    TextChangeStep TextUndo;
    TextChangeStep& TextChange() override { return TextUndo; }
    // The objects the newest "Move" or "Change Object" entry changed, each
    // with its other geometry and look (plots/ui/plotdraw.cpp).
    const UndoEntry* StateUndoEntry = nullptr;
    std::vector<std::pair<const PlotObject*, std::unique_ptr<PlotObject>>> StateUndoHeld;
    // What the last layout of the plot left: fonts, line height, scale area.
    PlotLayout Layout;
    int32_t NoDrawing = 0;
    int32_t StopOnDivideByZero = 0;
    AnalysisRunFlags Run;
    AnalysisPoint Point;
    // The view drawing goes to; null while the document is headless.
    CMDIView* PlotView = nullptr;

protected:
    // The text of a curve's axis expression as its row gives it.
    virtual std::string RowExpressionText(int curve, int axis) const;
};

// The plot window settings of the document's kind (trackers, grid switches,
// scaling switches, grid divisions), null when it keeps none.
PlotWindowSettings* PlotSettingsOf(CAPDoc* document);
