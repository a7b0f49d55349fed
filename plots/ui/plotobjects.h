// The graphic objects of an analysis plot drawn over its curves: texts and
// curve labels, point tags with their value callouts, horizontal and vertical
// dimension tags, polygons and the simple figures (lines with end marks,
// rectangles, ellipses, diamonds, arcs, pies and braces).
//
// Objects keep plot coordinates: a corner belongs to a curve and follows that
// curve's zoom and pan through its screen transform; an object of no curve
// (index -1) is placed in window-relative units of 1/10000 of the drawing area.
// The drawing reads the objects and never changes them, so a redraw cannot
// alter what the circuit file stores.
#pragma once

#include <string>
#include <vector>

#include "platform/draw.h"
#include "plots/curve.h"
#include "plots/plotobjectkinds.h"
#include "schematic/graphics.h"

class CANDoc;
class CAPView;
class CDrawContext;
struct PlotObject;
struct PlotVertex;

// Line-end marks in PlotObject::flags and the rounded-corner bit are the
// figures' (schematic/graphics.h), drawn by their DrawArrowHead.

// What the drawing needs of the view that draws.
struct PlotObjectFrame {
    platform::Rect DrawArea{0, 0, 0, 0};  // window-relative objects live here
    double TextScale = 1;                 // fonts and end marks grow with it
    int SelectColor = 12;                 // colour of selected objects
    int PlotBackground = 15;              // behind objects of a curve
    int WindowBackground = 15;            // behind window-relative objects
    // 1 selected only, 2 unselected only, 3 all.
    int Filter = 3;
};

// ---- coordinates

// A plot value of `axis` on the screen through the curve's transform, or in
// window-relative units (value x size x 0.0001 from the area's corner) for a
// curve index of -1 or beyond the curves.
int PlotToScreen(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve, double value, int axis);
double ScreenToPlot(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve, int screen, int axis);
platform::Point PlotPointToScreen(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve, double x,
                                  double y);
// A polygon vertex; a MIN or MAX pin lies 100 pixels off the drawing area on
// the side of its axis end (mirrored on reversed axes).
platform::Point PolygonVertexToScreen(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve,
                                      const PlotVertex& vertex);

// Divides every polygon vertex y that is a number by the factor (its Y axis
// takes new units); a negative factor turns the axis over, so MIN and MAX
// pins swap. A factor of 0 changes nothing.
void RescaleVertexY(PlotObject& polygon, double factor);

// ---- texts

// What a text object shows: its text, or for a text beginning with "=" the
// value of the formula after it (the text as typed when that fails).
std::string PlotObjectText(const PlotObject& object);

// A point tag's "x,y" in the curve's value formats.
std::string PointTagText(const PlotCurveArray& curves, const PlotObject& tag);
// A dimension tag's measured difference: |y1 - y2| for a vertical one, |x1 - x2|
// for a horizontal one, in that axis's value format.
std::string RangeTagText(const PlotCurveArray& curves, const PlotObject& tag);

// ---- geometry

// The screen box an object takes: (-1, -1, -1, -1) for kind 0 and an empty box
// when its curve is beyond the curves; a text its framed lines hanging one line
// below its point, a tag the box of its drawn parts, a polygon its vertices'
// box, other figures their corners' box.
platform::Rect PlotObjectBounds(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame,
                                const PlotObject& o);
// Whether a click at p takes the object: tags at their value box, line and
// points, polygons inside their outline, others within their bounds (grown by
// 4 pixels when thinner than 4, else by 2 when selected).
bool HitTestPlotObject(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame,
                       const PlotObject& o, platform::Point p);

// ---- the drawing

// The screen parts of a drawn tag, for tests and hit tests.
struct TagGeometry {
    platform::Point Points[2];           // the tagged curve point(s)
    platform::Rect TextBox{0, 0, 0, 0};  // the value text
    platform::Point LineEnds[2];         // point tag: leader to the text corner; dimension: the dimension line
};
// Where a tag (kinds 7, 8, 9) is drawn; false for other kinds or curves gone.
bool GetTagGeometry(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame, const PlotObject& tag,
                    TagGeometry* out);

// Draws the document's objects (group -1: all; else only the objects of that
// plot group's curves) over the plot: unselected ones first, selected ones on
// top. Objects of hidden or unplotted curves are left out; objects of a curve
// are clipped to its plot rectangle.
//
// Two passes: pass 1 the objects on the back layer (their "First" flag set,
// and not selected), drawn before the curves and also while a run adds
// points; pass 0 every other object, drawn over the curves and not while a
// run adds points. Pass -1 draws pass 1 and then pass 0.
void DrawPlotObjects(CDrawContext& dc, CANDoc& doc, const PlotObjectFrame& frame, int group, int pass = -1);
// Whether an object is drawn in pass 1 (behind the curves).
bool IsBackLayerObject(const PlotObject& object);

// The view's frame for the drawing: draw area, text scale, colours.
PlotObjectFrame MakePlotObjectFrame(CAPView& view, CDrawContext& dc);
// DrawPlotObjects for a plot view.
void DrawPlotGraphics(CAPView& view, CDrawContext& dc, int group, int pass = -1);

// The data-point labels of the curves of a group (-1 all) of a 2D plot: at
// each label's point of every run a circle of radius 4, and the text in the
// plot's label font and colours with its top-left corner at the point, or
// left of and above the point when it would leave the plot on the right.
void DrawCurveLabels(CDrawContext& dc, const PlotCurveArray& curves, int group, const FontSpec& font,
                     int textColor, int background, double textScale);
