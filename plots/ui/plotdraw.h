// Figures drawn on a plot with the mouse, box selection and moving the
// selected objects, and the property dialog of a figure.
//
// The drawing modes (Line, Ellipse, Rectangle, Diamond, Arc, Pie, the three
// braces and Polygon) draw a rubber band from the press to the mouse; the
// release adds the figure over the curve under the press (or over the window
// when there is none) as one Undo step "Add %s". A polygon takes a vertex at
// every click and is closed by Esc, a double-click or another mode.
//
// In Select mode a press on empty plot drags a selection box (Shift adds to
// the selection); a press on an object selects it and a drag moves every
// selected object, as one Undo step "Move".
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/properties.h"
#include "platform/draw.h"
#include "platform/types.h"
#include "platform/window.h"
#include "plots/curve.h"
#include "plots/plotobjectkinds.h"

class CAPDoc;
class CAPView;
struct PlotObject;
struct PlotObjectFrame;
struct UndoEntry;

// The commands of the drawing modes (Scope > Graphics).
enum PlotDrawModeCommand : int {
    kCmdModeLine = 17568,
    kCmdModeEllipse = 17569,
    kCmdModeRectangle = 17570,
    kCmdModeDiamond = 17571,
    kCmdModeArc = 17572,
    kCmdModeLeftBrace = 17573,
    kCmdModeRightBrace = 17574,
    kCmdModeBraces = 17575,
    kCmdModePie = 17578,
    kCmdModePolygon = 17588,
    kCmdEditObject = 17644,  // Enter: the selected object's dialog
};

// The mouse operation of a plot view in progress.
enum PlotDragOp : int {
    kPlotDragNone = 0,
    kPlotDragBox = 16,       // a selection box
    kPlotDragFigure = 128,   // a new figure, or a polygon taking vertices
    kPlotDragMove = 256,     // moving the selected objects
};

struct PlotDragState {
    int Op = kPlotDragNone;
    int Shape = 0;   // the figure kind drawn
    int Curve = -1;  // the curve the new figure belongs to (-1 the window)
    platform::Point Press{0, 0};
    platform::Point Last{0, 0};
    bool Add = false;              // Shift: the box adds to the selection
    PlotObject* Polygon = nullptr;  // the polygon taking vertices
    std::vector<platform::OverlayMark> Band;
};

// The figure kind of a drawing mode and a new figure's style are the
// schematic's (FigureKindOfMode, IsDrawingMode, NewFigureStyle in
// schematic/graphics.h).

// Adds a figure of a kind from a screen rectangle (a line from its first
// corner to its second) over a curve or the window (-1), as one Undo step
// "Add %s". Null when refused: a line of no length, another figure of no
// width or no height, or a kind that is no figure.
PlotObject* AddPlotFigure(CAPView& view, int kind, int curve, const platform::Rect& rect);
// A polygon's first vertex (twice: the second follows the mouse until the
// next click); one Undo step "Add Poly".
PlotObject* StartPlotPolygon(CAPView& view, int curve, platform::Point p);
// A vertex at a screen point, in the polygon's curve units.
void AppendPolygonVertex(CAPView& view, PlotObject& polygon, platform::Point p);

// Moves an object by a screen offset: its corners (and a dimension's line)
// in their curves' units, a polygon's vertices that are not pinned to an
// axis end. Tags keep their points on the curve: each moved point snaps to
// the nearest curve point again.
void MovePlotObjectBy(CAPDoc& doc, const PlotObjectFrame& frame, PlotObject& object, int dx, int dy);

// Selects the drawn objects lying wholly inside a screen box; without `add`
// the others are deselected. The number selected.
int SelectPlotObjectsInBox(CAPView& view, const platform::Rect& box, bool add);
// Moves every selected object by a screen offset, as one Undo step "Move".
bool MoveSelectedPlotObjects(CAPView& view, int dx, int dy);

// The dialog of a figure or tag (line and fill style, end marks, round
// corners; a tag's curves, text colour, font and lock; a figure's place on
// the window or on a curve); on a change one Undo step "Change Object". An
// object given another curve keeps its place on the screen, a tag's point
// going to the nearest point of its new curve. True when the object changed.
bool EditPlotFigure(CAPView& view, PlotObject& object);
// Enter or a double-click: a text's sheet or a figure's dialog.
bool EditPlotObject(CAPView& view, PlotObject& object);

// The view's mouse; each returns true when it took the event.
bool PlotDragMouseDown(CAPView& view, PlotDragState& drag, platform::MouseButton button, platform::Point p,
                       unsigned keyFlags);
bool PlotDragMouseMove(CAPView& view, PlotDragState& drag, platform::Point p, unsigned keyFlags);
bool PlotDragMouseUp(CAPView& view, PlotDragState& drag, platform::MouseButton button, platform::Point p,
                     unsigned keyFlags);
// Ends a polygon in progress: a closing vertex equal to the first. True when
// one was in progress.
bool FinishPlotPolygon(CAPView& view, PlotDragState& drag);
// Drops a drag in progress (a polygon is finished).
void PlotDragCancel(CAPView& view, PlotDragState& drag);
// The band the drag shows, which a repaint of the cursors keeps.
std::vector<platform::OverlayMark> PlotDragMarks(const PlotDragState& drag);

// Undo and Redo of "Move" and "Change Object": the held objects' geometry and
// style swap with their present ones.
bool RunObjectStateUndoStep(CAPDoc& doc, UndoEntry& entry);
