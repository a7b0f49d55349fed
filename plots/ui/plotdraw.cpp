/*
 * Creates, selects, moves and edits the graphic objects drawn over a plot. A press picks an
 * operation in PlotDragState, mouse moves show it as a band in the overlay, and the release ends
 * the drag and applies it to the document. A polygon differs: its object exists from the first
 * click, and the operation outlives each button release until FinishPlotPolygon or PlotDragCancel.
 * Points are stored in the units of the object's curve, or of the window without one, so moves and
 * curve changes go through screen coordinates. Moves and edits first hold the old state, which
 * RunObjectStateUndoStep exchanges with the live one.
 */
#include "plots/ui/plotdraw.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "document/ctdoc.h"
#include "platform/image.h"
#include "plots/ui/analysistext.h"
#include "plots/ui/anview.h"
#include "plots/apdoc.h"
#include "plots/ui/apview.h"
#include "plots/ui/plotobjects.h"
#include "plots/ui/tagcommands.h"
#include "plots/ui/tagtracker.h"
#include "schematic/graphicdlgs.h"
#include "schematic/graphics.h"
#include "shell/drawcontext.h"

namespace {

using platform::OverlayMark;
using platform::Point;
using platform::Rect;

// Sorts two opposite corners: (80, 20) and (30, 60) give left 30, top 20, right 80, bottom 60.
Rect pd_Normalized(Point a, Point b) {
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A document with a circuit takes the circuit's own default look; the preferences serve only
// without one.
GraphicStyle pd_DefaultStyle(const CAPDoc& doc) {
    if (const CCTDoc* circuit = doc.Circuit()) return circuit->defaultObject.style;
    return Prefs().objectDefaults.style;
}

// A drawing context that measures as the screen does, for bounds and hits
// between paints.
struct pd_Measure {
    // The order of these members matters: the surface is made from the image and the context from
    // the surface, and they are destroyed the other way round.
    platform::Image image{4, 4};
    std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(image);
    CDrawContext dc{surface.get()};
};

// The objects a press, a box or a move can take: drawn ones of a plotted,
// shown curve or of the window.
bool pd_Reachable(const CAPDoc& doc, const PlotObject& o) {
    if (o.type <= 0 || (o.style.spare & kPlotObjectHidden)) return false;
    const int count = std::min(doc.PlottedCount, doc.CurveCount());
    // With three plotted curves, plot 3 is refused and plot 2 goes on to the test for being shown.
    // A negative plot stands for the window, but only with an alias of 0 or -1; any other alias
    // still names a curve, so the object is not taken for one of the window's.
    if (o.plot >= count || (o.plot < 0 && o.alias1 != 0 && o.alias1 != -1)) return false;
    return o.plot < 0 || doc.Curves[static_cast<size_t>(o.plot)].IsShown();
}

// Compares addresses and never looks into `object`, so it can be asked about a pointer whose
// object may be gone.
bool pd_Holds(const CAPDoc& doc, const PlotObject* object) {
    return object && std::any_of(doc.Objects.begin(), doc.Objects.end(),
                                 [&](const std::unique_ptr<PlotObject>& o) { return o.get() == object; });
}

// The geometry and look of an object, which "Move" and "Change Object" hold.
void pd_CopyState(PlotObject& to, const PlotObject& from) {
    // Whatever Move or Change Object can alter has to be copied here; a field left out would stay
    // changed after an undo.
    to.type = from.type;
    to.flags = from.flags;
    const uint8_t spare = to.style.spare;
    to.style = from.style;
    to.style.spare = spare;  // the selection is not undone
    to.plot = from.plot;
    to.plot2 = from.plot2;
    to.alias1 = from.alias1;
    to.alias2 = from.alias2;
    std::copy(std::begin(from.corners), std::end(from.corners), std::begin(to.corners));
    to.measure = from.measure;
    to.first = from.first;
    to.vertices = from.vertices;
    to.font = from.font;
}

// Starts an undo step that holds the present state of the objects.
void pd_HoldState(CAPDoc& doc, const std::vector<PlotObject*>& objects, const char* label) {
    // When undo is suspended or no step could be started, nothing is held, and the caller's change
    // goes ahead without undo. This must be called before the first change to the objects.
    if (doc.undoSuspended || !doc.PushUndo(kUndoObjectState, label) || !doc.currentUndo) return;
    // The document holds the states of one step at a time. Starting a new one replaces the entry
    // and drops the states held before.
    doc.StateUndoEntry = doc.currentUndo;
    doc.StateUndoHeld.clear();
    for (PlotObject* o : objects) {
        auto held = std::make_unique<PlotObject>();
        pd_CopyState(*held, *o);
        doc.StateUndoHeld.emplace_back(o, std::move(held));
    }
}

PlotObject* pd_AddObject(CAPView& view, int kind, int curve) {
    CAPDoc* found = view.PlotDocument();
    if (!found) return nullptr;
    CAPDoc& doc = *found;
    // An index past the last curve turns the object into one of the window, with plot and alias
    // both -1. Callers must therefore read object->plot afterwards instead of relying on the index
    // they passed.
    if (curve >= doc.CurveCount()) curve = -1;
    const std::string label = std::string("Add ") + GraphicObjectTypeName(kind);
    // The undo step begins before the object exists, and FinishAddedObject is told whether there
    // is one.
    const bool undoable = BeginObjectUndoStep(doc, label.c_str());
    PlotObject* object = doc.NewGraphicObject();
    if (!object) return nullptr;
    object->type = kind;
    object->style = NewFigureStyle(kind, pd_DefaultStyle(doc));
    object->style.width = 1;
    object->style.spare = 0;
    // The end marks and corners last chosen for this kind, as EditPlotFigure stored them.
    object->flags = GetObjectKindSetting(kind);
    object->plot = object->plot2 = curve;
    object->alias1 = object->alias2 = curve >= 0 ? doc.Curves[static_cast<size_t>(curve)].CurveId : -1;
    FinishAddedObject(doc, view, object, undoable);
    return object;
}

void pd_ClearSelection(CAPView& view) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return;
    bool changed = false;
    for (const std::unique_ptr<PlotObject>& o : doc->Objects) {
        if (o && (o->style.spare & kPlotObjectSelected)) {
            o->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
            changed = true;
        }
    }
    if (changed) view.Invalidate();
}

// ---- the band

OverlayMark pd_Mark(OverlayMark::Shape shape, std::vector<Point> points) {
    OverlayMark m;
    m.shape = shape;
    m.points = std::move(points);
    m.invert = true;
    return m;
}

void pd_ShowBand(CAPView& view, PlotDragState& drag, std::vector<OverlayMark> band) {
    // An unchanged band is left alone, so mouse moves that give the same marks cause no toggling.
    if (band == drag.Band) return;
    platform::OverlayLayer& overlay = view.Overlay();
    // Toggle adds a mark that is missing, so one no longer in the overlay must be skipped, or
    // clearing the band would bring it back.
    for (const OverlayMark& m : drag.Band) {
        const std::vector<OverlayMark>& shown = overlay.Marks();
        if (std::find(shown.begin(), shown.end(), m) != shown.end()) overlay.Toggle(m);
    }
    drag.Band.clear();
    // Only marks that were really switched on are remembered, so Band lists what has to be taken
    // away later.
    for (OverlayMark& m : band)
        if (overlay.Toggle(m)) drag.Band.push_back(std::move(m));
}

// The band of a new figure from the press to p.
std::vector<OverlayMark> pd_FigureBand(int kind, Point a, Point b) {
    if (a == b) return {};
    const Rect r = pd_Normalized(a, b);
    const std::vector<Point> corners{{r.left, r.top}, {r.right, r.bottom}};
    switch (kind) {
    case kObjEllipse: return {pd_Mark(OverlayMark::Shape::Ellipse, corners)};
    case kObjRectangle:
    case kObjLeftBrace:
    case kObjRightBrace:
    case kObjBraces: return {pd_Mark(OverlayMark::Shape::Rectangle, corners)};
    case kObjDiamond: {
        // The outline runs through the middles of the sides and returns to its start. For a box
        // from (10, 20) to (50, 60) it goes (30, 20), (50, 40), (30, 60), (10, 40), (30, 20).
        const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
        return {pd_Mark(OverlayMark::Shape::Polyline,
                        {{mx, r.top}, {r.right, my}, {mx, r.bottom}, {r.left, my}, {mx, r.top}})};
    }
    // Uses the points as given, not the sorted corners, which would turn a rising line into a
    // falling one.
    default: return {pd_Mark(OverlayMark::Shape::Line, {a, b})};
    }
}

// Shift keeps a figure drawn by its corner square, a line level or upright.
Point pd_Constrain(int kind, Point anchor, Point p) {
    // With the anchor at (100, 100), a line to (140, 110) becomes level and ends at (140, 100).
    // When both distances are equal, level wins.
    const int dx = p.x - anchor.x, dy = p.y - anchor.y;
    if (kind == kObjLine || kind == kObjPoly) {
        if (std::abs(dx) >= std::abs(dy)) return Point{p.x, anchor.y};
        return Point{anchor.x, p.y};
    }
    // The shorter distance sets the side, and the signs keep the direction: from (100, 100) to
    // (130, 60) the side is 30 and the corner becomes (130, 70).
    const int side = std::min(std::abs(dx), std::abs(dy));
    return Point{anchor.x + (dx < 0 ? -side : side), anchor.y + (dy < 0 ? -side : side)};
}

// The screen box of the selected objects, for the band of a move.
Rect pd_SelectionBounds(CAPView& view) {
    CAPDoc* doc = view.PlotDocument();
    Rect all{0, 0, 0, 0};
    if (!doc) return all;
    pd_Measure m;
    const PlotObjectFrame frame = MakePlotObjectFrame(view, m.dc);
    // The first box replaces the zero rectangle instead of being joined to it; otherwise the union
    // would stretch to the window's origin.
    bool any = false;
    for (const std::unique_ptr<PlotObject>& o : doc->Objects) {
        if (!o || !(o->style.spare & kPlotObjectSelected) || !pd_Reachable(*doc, *o)) continue;
        const Rect r = PlotObjectBounds(m.dc, doc->Curves, frame, *o);
        all = any ? Rect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                         std::max(all.bottom, r.bottom)}
                  : r;
        any = true;
    }
    return all;
}

// Clears the operation, the shape and the polygon pointer, so a caller that still needs them
// copies them first, as PlotDragMouseUp and FinishPlotPolygon do.
void pd_End(CAPView& view, PlotDragState& drag) {
    pd_ShowBand(view, drag, {});
    drag.Op = kPlotDragNone;
    drag.Shape = 0;
    drag.Polygon = nullptr;
    if (view.HasCapture()) view.ReleaseCapture();
}

// Fills in the draw area alone, which the coordinate conversions here work with. For bounds, a
// frame from MakePlotObjectFrame with a measuring context is used instead.
PlotObjectFrame pd_Frame(CAPView& view) {
    PlotObjectFrame frame;
    view.GetDrawArea(nullptr, &frame.DrawArea);
    return frame;
}

}  // namespace

PlotObject* AddPlotFigure(CAPView& view, int kind, int curve, const Rect& rect) {
    // Polygons start in StartPlotPolygon; texts, pictures and tags are not made from a rectangle
    // either.
    if (kind <= 0 || kind == kObjText || kind == kObjPoly || kind == kObjPicture || IsTagObjectKind(kind) ||
        kind > kObjBraces)
        return nullptr;
    // A rectangle from (10, 10) to (60, 10) is flat: it makes a line, but no ellipse or box. The
    // test comes before the object is added, so a refused figure leaves neither an object nor an
    // undo step.
    const bool flat = rect.left == rect.right || rect.top == rect.bottom;
    const bool point = rect.left == rect.right && rect.top == rect.bottom;
    // A level or upright line is a line; any other figure needs both sizes.
    if (point || (flat && kind != kObjLine)) return nullptr;
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return nullptr;
    PlotObject* object = pd_AddObject(view, kind, curve);
    if (!object) return nullptr;
    const PlotObjectFrame frame = pd_Frame(view);
    // The index from the object, since pd_AddObject may have replaced the one passed in by -1.
    const int c = object->plot;
    object->corners[0] = ScreenToPlot(doc->Curves, frame, c, rect.left, kAxisX);
    object->corners[1] = ScreenToPlot(doc->Curves, frame, c, rect.top, kAxisY);
    object->corners[2] = ScreenToPlot(doc->Curves, frame, c, rect.right, kAxisX);
    object->corners[3] = ScreenToPlot(doc->Curves, frame, c, rect.bottom, kAxisY);
    return object;
}

PlotObject* StartPlotPolygon(CAPView& view, int curve, Point p) {
    PlotObject* polygon = pd_AddObject(view, kObjPoly, curve);
    if (!polygon) return nullptr;
    try {
        polygon->vertices.reserve(8);
    } catch (const std::bad_alloc&) {
        return polygon;  // the vertices below still fit one at a time, or not at all
    }
    // The same point goes in twice: the first is the fixed corner, the second stands for the one
    // still to come and is replaced at the next click.
    AppendPolygonVertex(view, *polygon, p);
    AppendPolygonVertex(view, *polygon, p);
    return polygon;
}

void AppendPolygonVertex(CAPView& view, PlotObject& polygon, Point p) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return;
    const PlotObjectFrame frame = pd_Frame(view);
    PlotVertex v;
    v.x = ScreenToPlot(doc->Curves, frame, polygon.plot, p.x, kAxisX);
    v.y = ScreenToPlot(doc->Curves, frame, polygon.plot, p.y, kAxisY);
    try {
        polygon.vertices.push_back(v);
    } catch (const std::bad_alloc&) {
        return;  // the polygon keeps the vertices it has
    }
    doc->SetModifiedFlag(true);
    view.Invalidate();
}

void MovePlotObjectBy(CAPDoc& doc, const PlotObjectFrame& frame, PlotObject& o, int dx, int dy) {
    const PlotCurveArray& curves = doc.Curves;
    auto shift = [&](int curve, double& value, int axis, int by) {
        // Converts to the screen, adds the pixels and converts back through the same curve. An
        // object therefore moves by the same distance on the screen whatever the scale of its
        // axis: a value standing at pixel 100, moved by 20, becomes the value at pixel 120.
        value = ScreenToPlot(curves, frame, curve, PlotToScreen(curves, frame, curve, value, axis) + by, axis);
    };
    if (o.type == kObjPoly) {
        for (PlotVertex& v : o.vertices) {
            // A vertex coordinate with a nonzero mode stays as it is; X and Y are decided
            // separately.
            if (v.modeX == 0) shift(o.plot, v.x, kAxisX, dx);
            if (v.modeY == 0) shift(o.plot, v.y, kAxisY, dy);
        }
        return;
    }
    const bool measure = o.type == kObjMeasureV || o.type == kObjMeasureH;
    // The two ends of a measure may stand on different curves, so the second corner is converted
    // in the units of plot2 when there is one.
    const int second = measure && o.plot2 >= 0 ? o.plot2 : o.plot;
    shift(o.plot, o.corners[0], kAxisX, dx);
    shift(o.plot, o.corners[1], kAxisY, dy);
    shift(second, o.corners[2], kAxisX, dx);
    shift(second, o.corners[3], kAxisY, dy);
    // The measure field is an X value for kObjMeasureV and a Y value for kObjMeasureH, always in
    // the units of the first curve.
    if (o.type == kObjMeasureV) shift(o.plot, o.measure, kAxisX, dx);
    if (o.type == kObjMeasureH) shift(o.plot, o.measure, kAxisY, dy);
    if (!IsTagObjectKind(o.type) || o.plot < 0 || o.plot >= doc.CurveCount()) return;
    // A tag stands on its curve: the moved point goes to the nearest point of
    // the curve's group.
    const Point first = PlotPointToScreen(curves, frame, o.plot, o.corners[0], o.corners[1]);
    if (NearestCurvePoint n = FindNearestCurvePoint(doc, first, o.plot, false); n.Curve >= 0) {
        const double labelX = o.corners[2], labelY = o.corners[3];
        // Taken while o.plot still names the old curve, because the stored label values can be
        // read only in that curve's units.
        const Point label = PlotPointToScreen(curves, frame, o.plot, labelX, labelY);
        o.plot = n.Curve;
        o.alias1 = doc.Curves[static_cast<size_t>(n.Curve)].CurveId;
        o.corners[0] = n.X;
        o.corners[1] = n.Y;
        if (o.type == kObjTag) {
            // The text stays where it was moved to, in the new curve's units.
            o.corners[2] = ScreenToPlot(curves, frame, o.plot, label.x, kAxisX);
            o.corners[3] = ScreenToPlot(curves, frame, o.plot, label.y, kAxisY);
        }
    }
    if (!measure || o.plot2 < 0 || o.plot2 >= doc.CurveCount()) return;
    const Point end = PlotPointToScreen(curves, frame, o.plot2, o.corners[2], o.corners[3]);
    // The search is given o.plot, which the step above may have changed, so the second end is
    // looked for in the group where the first one came to stand. If no curve is found, the corner
    // just keeps its shifted place.
    if (NearestCurvePoint n = FindNearestCurvePoint(doc, end, o.plot, false); n.Curve >= 0) {
        o.plot2 = n.Curve;
        o.alias2 = doc.Curves[static_cast<size_t>(n.Curve)].CurveId;
        o.corners[2] = n.X;
        o.corners[3] = n.Y;
    }
}

int SelectPlotObjectsInBox(CAPView& view, const Rect& box, bool add) {
    CAPDoc* doc = view.PlotDocument();
    // A view that draws no objects selects none, since the user could not see what was taken.
    if (!doc || !view.DrawsObjects()) return 0;
    pd_Measure m;
    const PlotObjectFrame frame = MakePlotObjectFrame(view, m.dc);
    int selected = 0;
    bool changed = false;
    for (const std::unique_ptr<PlotObject>& o : doc->Objects) {
        if (!o) continue;
        const uint8_t before = o->style.spare;
        bool inside = false;
        if (pd_Reachable(*doc, *o)) {
            const Rect r = PlotObjectBounds(m.dc, doc->Curves, frame, *o);
            // The whole bounds must lie inside: with a box from 0 to 100, an object from 90 to 110
            // is not taken. The box has to be sorted, left before right and top before bottom.
            inside = r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom;
        }
        if (inside)
            o->style.spare |= kPlotObjectSelected;
        else if (!add)
            o->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
        // Counts everything selected afterwards, so with `add` the objects outside the box that
        // were selected before are included.
        if (o->style.spare & kPlotObjectSelected) ++selected;
        changed = changed || o->style.spare != before;
    }
    if (changed) view.Invalidate();
    return selected;
}

bool MoveSelectedPlotObjects(CAPView& view, int dx, int dy) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc || (dx == 0 && dy == 0)) return false;
    std::vector<PlotObject*> moving;
    // The selection can contain objects that are hidden or whose curve is not shown; these stay
    // where they are.
    for (const std::unique_ptr<PlotObject>& o : doc->Objects)
        if (o && (o->style.spare & kPlotObjectSelected) && pd_Reachable(*doc, *o)) moving.push_back(o.get());
    if (moving.empty()) return false;
    // Held before the loop below changes the corners, and only once it is known that something
    // will move.
    pd_HoldState(*doc, moving, "Move");
    const PlotObjectFrame frame = pd_Frame(view);
    for (PlotObject* o : moving) MovePlotObjectBy(*doc, frame, *o, dx, dy);
    doc->SetModifiedFlag(true);
    view.Invalidate();
    return true;
}

namespace {

// A new curve for an object: its points keep their place on the screen, in
// the new curve's units (-1: the window's). A tag stands on its curve: its
// tagged point goes to the nearest point of the new curve.
void pd_MoveToCurve(CAPDoc& doc, const PlotObjectFrame& frame, PlotObject& o, int curve, int curve2) {
    const PlotCurveArray& curves = doc.Curves;
    const bool measure = o.type == kObjMeasureV || o.type == kObjMeasureH;
    const int second = measure && o.plot2 >= 0 ? o.plot2 : o.plot;
    // The screen places are worked out while the object still names its old curves. Once plot and
    // plot2 are replaced, the stored values would be read in the wrong units.
    const Point a = PlotPointToScreen(curves, frame, o.plot, o.corners[0], o.corners[1]);
    const Point b = PlotPointToScreen(curves, frame, second, o.corners[2], o.corners[3]);
    const int mark = PlotToScreen(curves, frame, o.plot, o.measure, o.type == kObjMeasureV ? kAxisX : kAxisY);
    const int newSecond = measure ? curve2 : curve;
    auto alias = [&](int c) { return c >= 0 && c < doc.CurveCount() ? curves[static_cast<size_t>(c)].CurveId : -1; };
    o.plot = curve;
    o.alias1 = alias(curve);
    if (measure) {
        o.plot2 = curve2;
        o.alias2 = alias(curve2);
    }
    // The same pixel, now read on the new curve: a corner at height 200 gets whatever value the
    // new curve's axis has at 200.
    o.corners[0] = ScreenToPlot(curves, frame, curve, a.x, kAxisX);
    o.corners[1] = ScreenToPlot(curves, frame, curve, a.y, kAxisY);
    o.corners[2] = ScreenToPlot(curves, frame, newSecond, b.x, kAxisX);
    o.corners[3] = ScreenToPlot(curves, frame, newSecond, b.y, kAxisY);
    if (measure)
        o.measure = ScreenToPlot(curves, frame, curve, mark, o.type == kObjMeasureV ? kAxisX : kAxisY);
    if (!IsTagObjectKind(o.type)) return;
    // Taken only if the point found is on the chosen curve itself; otherwise the tag keeps its
    // screen place, converted to the new units.
    if (NearestCurvePoint n = FindNearestCurvePoint(doc, a, curve, true); n.Curve == curve) {
        o.corners[0] = n.X;
        o.corners[1] = n.Y;
    }
    if (!measure) return;
    if (NearestCurvePoint n = FindNearestCurvePoint(doc, b, curve2, true); n.Curve == curve2) {
        o.corners[2] = n.X;
        o.corners[3] = n.Y;
    }
}

}  // namespace

bool EditPlotFigure(CAPView& view, PlotObject& object) {
    CAPDoc* doc = view.PlotDocument();
    // Texts have their sheet; pictures no dialog here.
    if (!doc || object.type <= 0 || object.type == kObjText || object.type == kObjPicture || object.type > kObjBraces)
        return false;
    const bool tag = IsTagObjectKind(object.type);
    const bool measure = object.type == kObjMeasureV || object.type == kObjMeasureH;
    CObjectDlg dialog(object.type, object.flags, object.style, &view, true);
    // A polygon is edited by its vertices and background, any other figure by its curves and font.
    // The same split is made again when the results are taken over.
    if (object.type == kObjPoly) {
        dialog.points = object.vertices;
        dialog.background = object.first;
    } else {
        for (const PlotCurve& c : doc->Curves) dialog.curves.push_back(c.ExprText[kAxisY]);
        const int count = doc->CurveCount();
        // An index outside the curves is shown as -1, the window.
        dialog.curve = object.plot >= 0 && object.plot < count ? object.plot : -1;
        dialog.curve2 = measure && object.plot2 >= 0 && object.plot2 < count ? object.plot2 : dialog.curve;
        dialog.font = object.font;
    }
    // The object is looked up again once the dialog has closed, since the document may have
    // dropped it in the meantime. Nothing may touch `object` before this test has passed.
    if (dialog.DoModal() != platform::dlgid::Ok || !dialog.changed || !pd_Holds(*doc, &object)) return false;
    pd_HoldState(*doc, {&object}, "Change Object");
    // The spare byte carries the selected and hidden bits, which are not part of the look chosen
    // in the dialog.
    const uint8_t spare = object.style.spare;
    object.style = dialog.style;
    object.style.spare = spare;
    object.flags = dialog.flags;
    if (object.type == kObjPoly) {
        object.vertices = std::move(dialog.points);
        object.first = dialog.background;
    } else {
        if (tag) object.font = dialog.font;
        // Both are -1 for anything but a measure, so the comparison below then depends on the
        // first curve alone. A measure changed from curves 0 and 2 to 0 and 1 is moved because 1
        // differs from 2.
        const int oldSecond = measure ? object.plot2 : -1;
        const int newSecond = measure ? dialog.curve2 : -1;
        // (A tag always stands on a curve.)
        const bool placed = !tag || dialog.curve >= 0;
        if (placed && (dialog.curve != object.plot || newSecond != oldSecond))
            pd_MoveToCurve(*doc, pd_Frame(view), object, dialog.curve, dialog.curve2);
    }
    // The next figure of the kind starts with these end marks and corners.
    SetObjectKindSetting(object.type, dialog.flags);
    doc->SetModifiedFlag(true);
    view.Invalidate();
    return true;
}

bool EditPlotObject(CAPView& view, PlotObject& object) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return false;
    // The edited object alone is selected.
    for (const std::unique_ptr<PlotObject>& o : doc->Objects)
        if (o) o->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
    object.style.spare |= kPlotObjectSelected;
    view.Invalidate();
    // True only when the sheet was left with OK; the figure dialog likewise reports true only for
    // a change taken over.
    if (object.type == kObjText) return EditAnalysisText(view, object) == platform::dlgid::Ok;
    return EditPlotFigure(view, object);
}

// ---- the mouse

bool PlotDragMouseDown(CAPView& view, PlotDragState& drag, platform::MouseButton button, Point p, unsigned keyFlags) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc || button != platform::MouseButton::Left) return false;
    // A polygon takes a vertex at every click.
    if (drag.Op == kPlotDragFigure && drag.Polygon) {
        // The polygon stays open between clicks, and its object can leave the document in that
        // time, so the pointer is checked before use.
        if (!pd_Holds(*doc, drag.Polygon)) {
            pd_End(view, drag);
            return false;
        }
        PlotObject& polygon = *drag.Polygon;
        const PlotObjectFrame frame = pd_Frame(view);
        // Mouse moves change only the band, so the last vertex still lies on the corner fixed by
        // the previous click. Shift lines the new edge up from there.
        const Point last = polygon.vertices.empty()
                               ? p
                               : PolygonVertexToScreen(doc->Curves, frame, polygon.plot, polygon.vertices.back());
        const Point at = (keyFlags & platform::MouseShift) ? pd_Constrain(kObjPoly, last, p) : p;
        // The vertex that followed the mouse stays here; the next follows on.
        if (!polygon.vertices.empty()) polygon.vertices.pop_back();
        // A polygon of A, A clicked at B first loses its last vertex and then gets B twice, giving
        // A, B, B.
        AppendPolygonVertex(view, polygon, at);
        AppendPolygonVertex(view, polygon, at);
        drag.Press = drag.Last = at;
        // The new edge is now part of the polygon itself, so the band that foretold it goes.
        pd_ShowBand(view, drag, {});
        return true;
    }
    // Shift or Ctrl in a figure mode selects instead of drawing.
    const bool selecting = keyFlags & (platform::MouseShift | platform::MouseControl);
    const int kind = FigureKindOfMode(doc->modeCommand);
    if (kind != kObjNone && !selecting) {
        pd_ClearSelection(view);
        const int curve = doc->CurveAtPoint(p.x, p.y);
        drag.Shape = kind;
        drag.Curve = curve;
        drag.Press = drag.Last = p;
        drag.Op = kPlotDragFigure;
        if (kind == kObjPoly) {
            // No capture is set for a polygon, because its operation goes on between clicks with
            // no button held. If no object could be made, the operation is taken back, so the next
            // press starts afresh.
            drag.Polygon = StartPlotPolygon(view, curve, p);
            if (!drag.Polygon) drag.Op = kPlotDragNone;
            return true;
        }
        view.SetCapture();
        return true;
    }
    const bool selectMode = doc->modeCommand == viewcmd::ModeSelect;
    // Select mode takes every left press. Text mode and the figure modes come here only with Shift
    // or Ctrl; any other press is left to the caller.
    if (!selectMode && !(selecting && (doc->modeCommand == kCmdModeText || kind != kObjNone))) return false;
    drag.Press = drag.Last = p;
    drag.Add = (keyFlags & platform::MouseShift) != 0;
    PlotObject* hit = PlotObjectAt(view, p);
    if (hit) {
        if (drag.Add) {
            // Shift turns the selection of the object around. If that deselects it, no move starts
            // below.
            hit->style.spare ^= kPlotObjectSelected;
            view.Invalidate();
        } else if (!(hit->style.spare & kPlotObjectSelected)) {
            // Only an unselected object changes the selection. A press on a selected one keeps all
            // the others, so that the whole selection can be dragged.
            SelectPlotObjectAt(view, p);
        }
        if (hit->style.spare & kPlotObjectSelected) {
            drag.Op = kPlotDragMove;
            view.SetCapture();
        }
        return true;
    }
    // Empty plot: a selection box from here.
    if (!drag.Add) pd_ClearSelection(view);
    drag.Op = kPlotDragBox;
    view.SetCapture();
    return true;
}

bool PlotDragMouseMove(CAPView& view, PlotDragState& drag, Point p, unsigned keyFlags) {
    if (drag.Op == kPlotDragNone) return false;
    const bool constrain = (keyFlags & platform::MouseShift) != 0;
    switch (drag.Op) {
    case kPlotDragBox:
        drag.Last = p;
        pd_ShowBand(view, drag,
                    p == drag.Press ? std::vector<OverlayMark>{}
                                    : std::vector<OverlayMark>{pd_Mark(OverlayMark::Shape::Rectangle, {drag.Press, p})});
        return true;
    case kPlotDragFigure: {
        if (drag.Polygon) {
            // Moves without a button do not reach here on every platform; the
            // band shows the next edge whenever they do.
            drag.Last = constrain ? pd_Constrain(kObjPoly, drag.Press, p) : p;
            // Press holds the corner fixed last, so this is a line from there to the mouse,
            // whatever the shape of the polygon so far.
            pd_ShowBand(view, drag, pd_FigureBand(kObjLine, drag.Press, drag.Last));
            return true;
        }
        drag.Last = constrain ? pd_Constrain(drag.Shape, drag.Press, p) : p;
        pd_ShowBand(view, drag, pd_FigureBand(drag.Shape, drag.Press, drag.Last));
        return true;
    }
    case kPlotDragMove: {
        drag.Last = p;
        // The objects stay put until the button is released, so the bounds are those of the start
        // and the offset is the full distance from the press, not the step since the last move.
        const Rect r = pd_SelectionBounds(view);
        const int dx = p.x - drag.Press.x, dy = p.y - drag.Press.y;
        if (dx == 0 && dy == 0) {
            pd_ShowBand(view, drag, {});
            return true;
        }
        pd_ShowBand(view, drag,
                    {pd_Mark(OverlayMark::Shape::Rectangle,
                             {{r.left + dx, r.top + dy}, {r.right + dx, r.bottom + dy}})});
        return true;
    }
    default: return false;
    }
}

bool PlotDragMouseUp(CAPView& view, PlotDragState& drag, platform::MouseButton button, Point p, unsigned keyFlags) {
    if (drag.Op == kPlotDragNone || button != platform::MouseButton::Left) return false;
    // A polygon goes on taking vertices until it is closed.
    if (drag.Op == kPlotDragFigure && drag.Polygon) return true;
    // A copy, because pd_End clears the operation and the shape that the switch below depends on.
    // Band and capture are gone before the document changes.
    const PlotDragState ended = drag;
    pd_End(view, drag);
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return true;
    doc->LastButtonUp[0] = p.x;
    doc->LastButtonUp[1] = p.y;
    switch (ended.Op) {
    case kPlotDragBox:
        if (p != ended.Press) SelectPlotObjectsInBox(view, pd_Normalized(ended.Press, p), ended.Add);
        break;
    case kPlotDragFigure: {
        const Point end = (keyFlags & platform::MouseShift) ? pd_Constrain(ended.Shape, ended.Press, p) : p;
        // A line keeps its direction from press to release, which matters for its two ends. Box
        // figures are sorted, so they can be drawn from any corner.
        Rect r{ended.Press.x, ended.Press.y, end.x, end.y};
        if (IsBoxFigure(ended.Shape)) r = pd_Normalized(ended.Press, end);
        AddPlotFigure(view, ended.Shape, ended.Curve, r);
        // With this preference each figure mode serves for one figure only, and the view goes back
        // to Select mode.
        if (Prefs().selectMode) view.SetMode(viewcmd::ModeSelect);
        break;
    }
    case kPlotDragMove: MoveSelectedPlotObjects(view, p.x - ended.Press.x, p.y - ended.Press.y); break;
    default: break;
    }
    return true;
}

bool FinishPlotPolygon(CAPView& view, PlotDragState& drag) {
    if (drag.Op != kPlotDragFigure || !drag.Polygon) return false;
    // Kept aside because pd_End sets the pointer in `drag` to null.
    PlotObject* polygon = drag.Polygon;
    pd_End(view, drag);
    CAPDoc* doc = view.PlotDocument();
    // The polygon has left the document already. The drag is over all the same, so this counts as
    // handled.
    if (!doc || !pd_Holds(*doc, polygon)) return true;
    // The vertex that followed the mouse goes; the outline closes on the first.
    if (polygon->vertices.size() > 1) polygon->vertices.pop_back();
    // A polygon of one point could neither be seen nor clicked again: it goes.
    const std::vector<PlotVertex>& v = polygon->vertices;
    // A polygon started and closed at once holds A, A and loses the last vertex above; one point
    // is left, and the object is removed. all_of is true for an empty list as well, so a polygon
    // without vertices goes too.
    if (std::all_of(v.begin(), v.end(), [&](const PlotVertex& p) {
            return p.x == v.front().x && p.y == v.front().y && p.modeX == v.front().modeX &&
                   p.modeY == v.front().modeY;
        })) {
        std::erase_if(doc->Objects, [&](const std::unique_ptr<PlotObject>& o) { return o.get() == polygon; });
        // The undo list must not keep a pointer to the object just deleted; only the address is
        // compared here.
        std::erase(doc->TagUndoObjects, polygon);
        view.Invalidate();
        if (Prefs().selectMode) view.SetMode(viewcmd::ModeSelect);
        return true;
    }
    if (!polygon->vertices.empty()) {
        try {
            // Closing repeats the first vertex at the end: A, B, C becomes A, B, C, A.
            polygon->vertices.push_back(polygon->vertices.front());
        } catch (const std::bad_alloc&) {
            // An open outline is still a polygon.
        }
    }
    doc->SetModifiedFlag(true);
    view.Invalidate();
    if (Prefs().selectMode) view.SetMode(viewcmd::ModeSelect);
    return true;
}

void PlotDragCancel(CAPView& view, PlotDragState& drag) {
    // Cancelling does not throw a polygon away: it is closed with the vertices it has. Other drags
    // have not yet added or moved an object, so ending the band is enough for them.
    if (drag.Polygon) {
        FinishPlotPolygon(view, drag);
        return;
    }
    if (drag.Op != kPlotDragNone) pd_End(view, drag);
}

// ShowCursorOverlay adds these to its wanted marks, so a cursor update during a drag leaves the
// band standing.
std::vector<OverlayMark> PlotDragMarks(const PlotDragState& drag) { return drag.Band; }

bool RunObjectStateUndoStep(CAPDoc& doc, UndoEntry& entry) {
    // Only the entry whose states are held can be run here; false tells the caller that this step
    // is not one of them.
    if (&entry != doc.StateUndoEntry || doc.StateUndoHeld.empty()) return false;
    for (auto& [object, held] : doc.StateUndoHeld) {
        if (!pd_Holds(doc, object)) continue;  // gone meanwhile (Delete All Objects)
        auto* live = const_cast<PlotObject*>(object);
        // Exchanges the live and the held state, so the same step runs both ways. If X went from
        // 10 to 15, 10 is held; the first run restores 10 and holds 15, the next one brings 15
        // back.
        PlotObject now;
        pd_CopyState(now, *live);
        pd_CopyState(*live, *held);
        pd_CopyState(*held, now);
    }
    doc.SetModifiedFlag(true);
    if (doc.mainView) doc.mainView->Invalidate();
    return true;
}
