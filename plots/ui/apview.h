// The view and frame bases of the windows that plot curves of stored data
// points (the 2D analysis window, the performance and FFT windows): painting
// the plot, the View menu switches and trackers, the Same Y Scales and
// scaling switches, and keeping the window current while a run adds points.
#pragma once

#include <cstdint>

#include "platform/menu.h"
#include "plots/ui/anview.h"
#include "plots/apdoc.h"
#include "plots/ui/cursordisplay.h"
#include "plots/layout.h"
#include "plots/ui/plotdraw.h"
#include "plots/ui/scaletracker.h"
#include "plots/ui/tagtracker.h"

class CAPDoc;
struct PlotWindowSettings;

// Commands of the plot views.
enum PlotViewCommand : int {
    kCmdTrackerCursor = 16500,     // Ctrl+Shift+C
    kCmdTrackerIntercept = 16501,  // Ctrl+I
    kCmdTrackerMouse = 16502,      // Ctrl+M
    kCmdHorizontalCursor = 18047,
    kCmdViewDataPoints = 18400,
    kCmdViewRuler = 18401,
    kCmdViewTokens = 18402,
    kCmdViewHorizontalGrids = 18403,
    kCmdViewVerticalGrids = 18404,
    kCmdViewMinorLogGrids = 18405,
    kCmdViewBaseline = 18406,
    kCmdViewPlusMark = 18407,
    kCmdViewMinorLogGrids25 = 18408,
    kCmdViewLabelAllMinorGrids = 18409,
    kCmdSameYScales = 20218,
    kCmdEnableXScaling = 24300,
    kCmdEnableYScaling = 24301,
    kCmdKeepXScalesSame = 24302,
};

// The bit of a View option command in CANDoc::ViewOptions (18400..18406);
// 0 for the options kept as fields of the plot settings.
int32_t ViewOptionBit(int command);


class CAPView : public CANView {
public:
    explicit CAPView(int kind);
    ~CAPView() override;

    CAPDoc* PlotDocument() const;

    // Paints the plot when its first curve has runs and no other window is
    // maximized over it.
    void OnDraw(platform::DrawSurface& surface) override;
    // The whole plot: layout, frames, grids, scales, titles and curves.
    void RedrawAll(CDrawContext& dc) override;
    // A plot not yet run prints its frame, grid and scales.
    bool DrawPrintout(CDrawContext& dc) override;
    // What the layout and the frame drawing read of this view, its device
    // and the document's plot settings.
    PlotViewInfo MakeViewInfo(CDrawContext& dc) const;
    // The tracker boxes stand in the overlay, which keeps no background of
    // its own: after a full redraw ShowCursorOverlay puts them where the
    // cursors now stand, so nothing stale is left to drop.
    void DiscardTrackerBackgrounds() {}
    // The look of the tracker boxes on a drawing context: the tracker font
    // scaled for the view, its colour and the fill colour of the settings.
    TrackerLook TrackerLookFor(CDrawContext& dc) const;
    // The look from the last paint, for the overlay between paints.
    TrackerLook Trackers;

    // While a run adds points: now and then (throttled by time, so a run is
    // not slowed by drawing every point) the window is repainted and the
    // queued input handled; Esc stops the run, P toggles Print values. Also
    // the first call of each run repaints.
    void ServiceRun();
    // A run held at a point (Pause, a breakpoint, a key wait): the window is
    // repainted with every point accepted so far, however long ago the last
    // service drew it, so the held run shows up to where it stands.
    void ShowHeldRun();

    // Toggles a View option (18400..18409) with its exclusions: Plus Mark and
    // Ruler, Minor Log Grids 2 5 and Minor Log Grids.
    void OnViewOption(int command);

    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;

    // The Scale-mode drag in progress, if any.
    const ScaleDragState& ScaleDrag() const { return scaleDrag_; }
    // The tag-mode drag in progress, if any.
    const TagDragState& TagDrag() const { return tagDrag_; }
    // The figure, selection-box or move drag in progress, if any.
    const PlotDragState& PlotDrag() const { return plotDrag_; }
    // A polygon still taking vertices is closed first.
    void SetMode(int command) override;

    // 1 while OnDraw redraws the plot.
    int32_t Redrawing = 0;
    // Paints that drew the plot, and those among them while a run was active.
    int32_t PlotPaints = 0;
    int32_t PlotPaintsDuringRun = 0;

protected:
    void OnCreate() override;
    void OnSize(int width, int height) override;
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnMouseUp(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnMouseMove(platform::Point p, unsigned keyFlags) override;
    void OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnCaptureLost() override;
    void OnWheel(int delta, platform::Point p, unsigned keyFlags) override;
    void OnDestroy() override;
    // The cursors move in the overlay; the plot stays.
    void MoveRightCursorsToLeftBranch() override;

private:
    // Asks for a paint of the plot unless the run draws nothing.
    void InvalidateRunPlot();
    double lastRunRefresh_ = 0;
    double lastRunCost_ = 0;
    int32_t refreshedRun_ = -1;
    ScaleDragState scaleDrag_;
    TagDragState tagDrag_;
    PlotDragState plotDrag_;
    platform::AcceleratorTable keys_;
};

class CAPFrame : public CANFrame {
public:
    explicit CAPFrame(int kind) : CANFrame(kind) {}
};

// The run hook of the drivers, called with every accepted point: the plot
// window of the document (if it has one) is serviced as ServiceRun says.
void ServicePlotWindowDuringRun(CAPDoc& document);
// The run of the document holds: its plot window (if it has one) shows it up
// to the held point (ShowHeldRun).
void ShowPlotWindowOfHeldRun(CAPDoc& document);
