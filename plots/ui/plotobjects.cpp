/*
 * Turns the graphic objects of a plot document into screen geometry, draws them, and answers where
 * they lie and whether a point hits them. Stored coordinates are axis values of the object's
 * curve, or ten-thousandths of the drawing area when it has none, and PlotToScreen converts both.
 * Drawing, bounds and hit tests share the same geometry helpers, so a change there moves all three
 * together. Curves must be laid out first, as their transforms and PlotRect are used here.
 * DrawPlotObjects filters by group, layer and selection, then hands each object to a helper by
 * kind, inside a saved surface state.
 */
#include "plots/ui/plotobjects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "compiler/support.h"
#include "core/numbers.h"
#include "core/properties.h"
#include "document/cfanalysis.h"
#include "plots/andoc.h"
#include "plots/apdoc.h"
#include "plots/ui/apview.h"
#include "plots/layout.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace {

using platform::Point;
using platform::Rect;

constexpr int po_Offscreen = 100;  // how far MIN and MAX vertices lie off the area
// Screen coordinates are kept within this distance of the origin: far enough
// off any drawing for clipping to drop the rest, near enough that the sums
// and midpoints of the drawing cannot overflow.
constexpr double po_ScreenLimit = 1.0e6;

// Converts with truncation toward zero, so 12.9 gives 12 and -12.9 gives -12. The clamp has to
// come before the cast, because casting a double that does not fit an int is undefined; 2.5e9 or
// infinity ends as 1000000. NaN passes through a clamp unchanged and therefore needs its own test
// first.
int po_Screen(double v) {
    if (!(v == v)) return 0;  // a NaN value has no place: the origin
    return static_cast<int>(std::clamp(v, -po_ScreenLimit, po_ScreenLimit));
}

// A false result also covers the negative index of an object without a curve. The coordinate
// functions then fall back to the drawing area, while the tag functions give up.
bool po_HasCurve(const PlotCurveArray& curves, int curve) {
    return curve >= 0 && curve < static_cast<int>(curves.size());
}

bool po_IsMeasure(int kind) { return kind == kObjMeasureV || kind == kObjMeasureH; }

// The curve of the second corner: measure marks keep their own, every other
// kind shares the first.
int po_SecondCurve(const PlotObject& o) { return po_IsMeasure(o.type) && o.plot2 >= 0 ? o.plot2 : o.plot; }

// Puts two corners given in any order into left-top, right-bottom order. Nothing is added at the
// far edges, so two equal points give a rectangle of zero width and height.
Rect po_Normalized(Point a, Point b) {
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The colour an object is drawn in: the selection colour when selected, and a
// colour that would vanish on its background inverted.
int po_Color(int color, bool selected, int background, const PlotObjectFrame& frame) {
    // Tested before the selection, so that a missing outline or border stays missing when the
    // object is selected.
    if (color == kColorNone) return color;
    if (selected) return frame.SelectColor;
    // The XOR flips the low four bits: colour 0 on background 0 becomes 15, and 4 on 4 becomes 11.
    // The result always differs from the background.
    return color == background ? color ^ 15 : color;
}

// Tags are open figures: one stored without a line colour still shows, in
// the default outline colour new open figures get.
int po_TagLineColor(const PlotObject& o) { return o.style.color == kColorNone ? 4 : o.style.color; }

platform::FontDesc po_ScaledFont(const FontSpec& spec, double scale) {
    platform::FontDesc font;
    FontSpecToLogFont(spec, font);
    // A stored height beyond any screen is kept to a page's height.
    int height = static_cast<int>(std::clamp(font.height * scale, -1000.0, 1000.0));
    // Scaling down stops at a height of 10, and small heights of either sign end as -10. A height
    // of -12 at scale 0.5 would be -6 and becomes -10, while at scale 2 it is -24.
    if (std::abs(height) < 10) height = -10;
    font.height = height;
    return font;
}

// Pen and brush of a figure's style for one draw; put back when it goes.
class FigureStyle {
public:
    // The surface keeps this pen and brush for as long as the object lives, so figures drawn
    // straight through dc.surface use them as well as Line and Polyline do. The old ones are read
    // before anything is set, since the destructor puts them back.
    FigureStyle(CDrawContext& dc, int lineColor, int fillColor, int width, int pattern, bool filled)
        : dc_(dc), path_(&dc) {
        platform::DrawSurface* s = dc.surface;
        oldPen_ = s->GetPen();
        oldBrush_ = s->GetBrush();
        if (!filled || fillColor == kColorNone)
            s->SetBrush(platform::BrushDesc::Null());
        else
            s->SetBrush(dc.GetBrushObject(fillColor));
        // A null pen lets a figure show its fill without an outline.
        if (lineColor == kColorNone) {
            s->SetPen(platform::PenDesc::Null());
        } else {
            platform::PenDesc pen;
            // Line patterns above the dash-dot family are stored for solid lines.
            MakeStyledPenFromIndex(pen, path_, 0, std::max(width, 1), pattern > 9 ? 0 : pattern, lineColor);
            // Widths of 1 and below end as pen width 0, although the styled pen was requested with
            // a width of at least 1.
            if (width <= 1) pen.width = 0;
            s->SetPen(pen);
        }
    }
    // Runs at the end of the scope that declared the style. A pen changed in between, as for
    // arrowheads, must not be expected to outlast that scope.
    ~FigureStyle() {
        dc_.surface->SetPen(oldPen_);
        dc_.surface->SetBrush(oldBrush_);
    }
    // A copy would put the old pen and brush back a second time, possibly in the middle of another
    // figure.
    FigureStyle(const FigureStyle&) = delete;
    FigureStyle& operator=(const FigureStyle&) = delete;

    // A line in the pen's pattern.
    void Line(Point a, Point b) {
        path_.MoveTo(a.x, a.y);
        path_.LineTo(b.x, b.y);
    }
    // Leaves the figure open: no segment runs from the last point back to the first. A single
    // point only moves the position.
    void Polyline(const std::vector<Point>& points) {
        if (points.empty()) return;
        path_.MoveTo(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) path_.LineTo(points[i].x, points[i].y);
    }

private:
    // Held by reference, so the context must outlive the style object.
    CDrawContext& dc_;
    LinePath path_;
    platform::PenDesc oldPen_;
    platform::BrushDesc oldBrush_;
};

// A brace in the rectangle: two cubic halves meeting at the middle point of
// the facing side.
void po_Brace(CDrawContext& dc, const Rect& r, bool leftFacing) {
    // The tip lies on the inner side at half height and the two arms end on the outer side. For a
    // left-facing brace in {10, 20, 30, 60} the upper curve runs from (30, 20) to the tip (10, 40)
    // and the lower one from there to (30, 60). The control points share the centre x, which makes
    // the curves level at their ends and lets them join smoothly.
    const int mid = (r.top + r.bottom) / 2;
    const int outer = leftFacing ? r.right : r.left;
    const int inner = leftFacing ? r.left : r.right;
    const int centre = (r.left + r.right) / 2;
    const Point upper[4] = {{outer, r.top}, {centre, r.top}, {centre, mid}, {inner, mid}};
    const Point lower[4] = {{inner, mid}, {centre, mid}, {centre, r.bottom}, {outer, r.bottom}};
    dc.surface->PolyBezier(upper, 4);
    dc.surface->PolyBezier(lower, 4);
}

// The dotted pen of tag leaders.
platform::PenDesc po_DottedPen(CDrawContext& dc, int color) {
    platform::PenDesc pen = dc.GetPenObject(color);
    pen.style = platform::PenStyle::Dot;
    pen.width = 0;
    return pen;
}

// Text of a tag: in the tag's font (its colour, else the line colour).
void po_TagText(CDrawContext& dc, const std::string& text, Rect box, int color) {
    // Neither the background mode nor the text colour is put back here; that is left to the saved
    // state round each object in DrawPlotObjects. The caller must have selected the tag's font
    // already.
    dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    dc.SetTextColorIndex(color);
    dc.DrawTextAligned(text, box,
                       platform::TextBox::Center | platform::TextBox::VCenter | platform::TextBox::SingleLine |
                           platform::TextBox::NoClip);
}

}  // namespace

// ---- coordinates

int PlotToScreen(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve, double value, int axis) {
    // Without a valid curve the value counts ten-thousandths of the drawing area, measured from
    // its left or top edge. With an area starting at 10 and 800 wide, 2500 gives 200 pixels and so
    // the position 210. The Y value then grows downward, unlike a curve's axis value.
    if (po_HasCurve(curves, curve)) return po_Screen(curves[static_cast<size_t>(curve)].ToDevice(axis, value));
    const Rect& a = frame.DrawArea;
    const int size = axis == kAxisX ? a.right - a.left : a.bottom - a.top;
    const int origin = axis == kAxisX ? a.left : a.top;
    return po_Screen(origin + std::trunc(value * size * 0.0001));
}

// The inverse of PlotToScreen: 210 in an area starting at 10 and 800 wide gives 200 * 10000 / 800
// = 2500. Pixels are whole numbers, so a value taken to the screen and back can differ by up to
// about a pixel's worth. An empty area gives 0 instead of a division by zero.
double ScreenToPlot(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve, int screen, int axis) {
    if (po_HasCurve(curves, curve)) return curves[static_cast<size_t>(curve)].FromDevice(axis, screen);
    const Rect& a = frame.DrawArea;
    const int size = axis == kAxisX ? a.right - a.left : a.bottom - a.top;
    const int origin = axis == kAxisX ? a.left : a.top;
    return size > 0 ? (screen - origin) * 10000.0 / size : 0;
}

Point PlotPointToScreen(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve, double x, double y) {
    return Point{PlotToScreen(curves, frame, curve, x, kAxisX), PlotToScreen(curves, frame, curve, y, kAxisY)};
}

// Mode 1 sends a coordinate past the low end of its axis and mode 2 past the high end; any other
// mode keeps the converted value. The two axes are independent, so a vertex can have a real X and
// an unbounded Y. The clipping in DrawPlotObjects later cuts off what lies outside the plot.
Point PolygonVertexToScreen(const PlotCurveArray& curves, const PlotObjectFrame& frame, int curve,
                            const PlotVertex& v) {
    const Rect& a = frame.DrawArea;
    // A reversed axis runs from high to low on the screen.
    bool reversedX = false, reversedY = false;
    if (po_HasCurve(curves, curve)) {
        const PlotCurve& c = curves[static_cast<size_t>(curve)];
        reversedX = c.RangeHigh[kAxisX] < c.RangeLow[kAxisX];
        reversedY = c.RangeHigh[kAxisY] < c.RangeLow[kAxisY];
    }
    Point p = PlotPointToScreen(curves, frame, curve, v.x, v.y);
    const int left = -po_Offscreen, right = a.right + po_Offscreen;
    const int top = -po_Offscreen, bottom = a.bottom + po_Offscreen;
    if (v.modeX == 1) p.x = reversedX ? right : left;
    if (v.modeX == 2) p.x = reversedX ? left : right;
    // Screen Y grows downward, so the low end of a normal Y axis is the bottom. With an area
    // ending at 600, mode 1 gives 700, or -100 when the axis is reversed.
    if (v.modeY == 1) p.y = reversedY ? top : bottom;
    if (v.modeY == 2) p.y = reversedY ? bottom : top;
    return p;
}

// ---- texts

std::string PlotObjectText(const PlotObject& object) {
    // Text starting with '=' is a formula and shows its value; a lone "=" is plain text. When the
    // evaluation fails, the stored text is returned with its '=', so the object stays visible.
    // Drawing and measuring both come through here, which keeps the box fitted to the text shown.
    if (!object.text) return std::string();
    std::string text = object.text;
    if (text.size() < 2 || text[0] != '=') return text;
    // A formula of at most 500 characters, evaluated in the circuit's context.
    const std::string formula = text.substr(1, 500);
    int error = 0;
    const double value = EvaluateNumericText(formula.c_str(), &error, 0);
    if (error) return text;
    char shown[64];
    FormatNumber(shown, sizeof shown, value, 6, 'G', kNumStripExponent);
    return shown;
}

// The first two corners are the tagged point in axis values, and the text is built from them as
// they are stored, without looking up the curve's data again.
std::string PointTagText(const PlotCurveArray& curves, const PlotObject& tag) {
    if (!po_HasCurve(curves, tag.plot)) return std::string();
    const PlotCurve& c = curves[static_cast<size_t>(tag.plot)];
    return c.FormatAxisValue(kAxisX, tag.corners[0]) + "," + c.FormatAxisValue(kAxisY, tag.corners[1]);
}

// A vertical measure shows the distance in Y, a horizontal one the distance in X; Y values of 2
// and 5 give 3 in either order. The first curve's axis format is used even when the second point
// belongs to another curve.
std::string RangeTagText(const PlotCurveArray& curves, const PlotObject& tag) {
    if (!po_HasCurve(curves, tag.plot)) return std::string();
    const PlotCurve& c = curves[static_cast<size_t>(tag.plot)];
    if (tag.type == kObjMeasureV) return c.FormatAxisValue(kAxisY, std::fabs(tag.corners[1] - tag.corners[3]));
    return c.FormatAxisValue(kAxisX, std::fabs(tag.corners[0] - tag.corners[2]));
}

// ---- tags

bool GetTagGeometry(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame, const PlotObject& o,
                    TagGeometry* out) {
    // Computes the tagged points, the ends of the leader or dimension line and the text box, in
    // pixels. All failures return before the font is changed, and `out` is written only on
    // success. The tag's own scaled font is selected during the call because the box depends on
    // the text's extent in it.
    if (!out || !dc.surface || (o.type != kObjMeasureV && o.type != kObjTag && o.type != kObjMeasureH)) return false;
    if (!po_HasCurve(curves, o.plot)) return false;
    const platform::FontDesc oldFont = dc.surface->SetFont(po_ScaledFont(o.font, frame.TextScale));
    TagGeometry g;
    g.Points[0] = PlotPointToScreen(curves, frame, o.plot, o.corners[0], o.corners[1]);
    if (o.type == kObjTag) {
        const std::string text = PointTagText(curves, o);
        const Point anchor = PlotPointToScreen(curves, frame, o.plot, o.corners[2], o.corners[3]);
        const platform::Size extent = dc.surface->GetTextExtent(text);
        const int w = extent.cx + 4, h = extent.cy + 2;
        // The text stands away from the point: right of the anchor when the
        // anchor is right of the point, above it when it is above the point.
        const int left = anchor.x >= g.Points[0].x ? anchor.x : anchor.x - w;
        // Equal coordinates count as right and above. For a point at (100, 100), an anchor at
        // (130, 70) and a text of 40 by 12, w is 44 and h is 14, and the box becomes {130, 56,
        // 174, 70}. One corner of the box is always the anchor.
        const int top = anchor.y <= g.Points[0].y ? anchor.y - h : anchor.y;
        // A point tag has a single point; storing it twice lets the bounds and the hit test treat
        // both tag families alike.
        g.Points[1] = g.Points[0];
        g.TextBox = Rect{left, top, left + w, top + h};
        g.LineEnds[0] = g.Points[0];
        g.LineEnds[1] = anchor;
    } else {
        // The second point is converted with its own curve, whose scale may differ from the first
        // one's. The position of the dimension line below always comes from the first curve.
        g.Points[1] = PlotPointToScreen(curves, frame, po_SecondCurve(o), o.corners[2], o.corners[3]);
        const std::string text = RangeTagText(curves, o);
        const platform::Size extent = dc.surface->GetTextExtent(text);
        if (o.type == kObjMeasureV) {
            const int u = PlotToScreen(curves, frame, o.plot, o.measure, kAxisX);
            const int mid = (g.Points[0].y + g.Points[1].y) / 2;
            g.LineEnds[0] = Point{u, g.Points[0].y};
            g.LineEnds[1] = Point{u, g.Points[1].y};
            // Halving rounds down on one side and up on the other, so odd extents lose no pixel: a
            // width of 31 takes 15 left and 16 right of the line. The extra 2 on both sides make
            // the box 35 wide.
            g.TextBox = Rect{u - extent.cx / 2 - 2, mid - extent.cy / 2, u + (extent.cx + 1) / 2 + 2,
                             mid + (extent.cy + 1) / 2};
        } else {
            const int v = PlotToScreen(curves, frame, o.plot, o.measure, kAxisY);
            const int mid = (g.Points[0].x + g.Points[1].x) / 2;
            g.LineEnds[0] = Point{g.Points[0].x, v};
            g.LineEnds[1] = Point{g.Points[1].x, v};
            g.TextBox = Rect{mid - extent.cx / 2 - 2, v - extent.cy / 2, mid + (extent.cx + 1) / 2 + 2,
                             v + (extent.cy + 1) / 2};
        }
    }
    dc.surface->SetFont(oldFont);
    *out = g;
    return true;
}

namespace {

// The text box's fill, when the object has a fill colour.
void po_FillBox(CDrawContext& dc, const Rect& box, int fillColor) {
    if (fillColor == kColorNone) return;
    dc.surface->FillRect(box, dc.GetColorValue(fillColor));
}

int po_MarkSize(const PlotObject& o, const PlotObjectFrame& frame) {
    // The size follows the line width and the text scale: width 1 at scale 2 gives (1 + 4) * 2 =
    // 10. The lower limit of 1 keeps a head from vanishing at very small scales.
    return std::max(1, static_cast<int>(frame.TextScale * (o.style.width + 4)));
}

void po_DrawPointTag(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame, const PlotObject& o,
                     bool selected, int background) {
    TagGeometry g;
    if (!GetTagGeometry(dc, curves, frame, o, &g)) return;
    platform::DrawSurface& s = *dc.surface;
    const int line = po_Color(po_TagLineColor(o), selected, background, frame);
    // Without a font colour the text takes the line colour, which has already been through
    // po_Color. The second pass does not undo an inversion, because an inverted colour no longer
    // equals the background.
    const int textColor = po_Color(o.font.color == kColorNone ? line : o.font.color, selected, background, frame);
    const platform::FontDesc oldFont = s.SetFont(po_ScaledFont(o.font, frame.TextScale));
    // Filled before the leader and the rule are drawn, since the rule runs along the box's edge
    // and the fill would cover it.
    po_FillBox(dc, g.TextBox, o.style.fillColor);
    const platform::PenDesc oldPen = s.SetPen(dc.GetPenObject(line));
    // The leader from the point to the text's corner, and the line under
    // (or over) the text through that corner.
    s.MoveTo(g.LineEnds[0]);
    s.LineTo(g.LineEnds[1]);
    // In both cases the rule lies at the anchor's height. In a box from 56 to 70 with the anchor
    // at 70 it is the bottom edge; a box hanging below the anchor has it at the top.
    const int rule = g.TextBox.top < g.LineEnds[1].y ? g.TextBox.bottom : g.TextBox.top;
    s.MoveTo(g.TextBox.left, rule);
    s.LineTo(g.TextBox.right, rule);
    if (o.flags & 0xF00F) DrawArrowHead(dc, g.LineEnds[1], g.LineEnds[0], o.flags, po_MarkSize(o, frame));
    s.SetPen(oldPen);
    po_TagText(dc, PointTagText(curves, o), g.TextBox, textColor);
    s.SetFont(oldFont);
}

// Moves `from` toward `to` by `length` along the axis they differ on.
Point po_Toward(Point from, Point to, int length) {
    // Equal points would move up by the length. The caller avoids that case, since a span of 0
    // leaves no piece to draw.
    if (from.x == to.x) return Point{from.x, from.y + (to.y > from.y ? length : -length)};
    return Point{from.x + (to.x > from.x ? length : -length), from.y};
}

void po_DrawRangeTag(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame, const PlotObject& o,
                     bool selected, int background) {
    TagGeometry g;
    if (!GetTagGeometry(dc, curves, frame, o, &g)) return;
    platform::DrawSurface& s = *dc.surface;
    const int line = po_Color(po_TagLineColor(o), selected, background, frame);
    const int textColor = po_Color(o.font.color == kColorNone ? line : o.font.color, selected, background, frame);
    const platform::FontDesc oldFont = s.SetFont(po_ScaledFont(o.font, frame.TextScale));
    // Dotted leaders from the two points to the dimension line.
    const platform::PenDesc oldPen = s.SetPen(po_DottedPen(dc, line));
    for (int i = 0; i < 2; ++i) {
        s.MoveTo(g.Points[i]);
        s.LineTo(g.LineEnds[i]);
    }
    // The dimension line in two pieces, from each end toward the other,
    // leaving the middle to the text.
    s.SetPen(dc.GetPenObject(line));
    const bool vertical = o.type == kObjMeasureV;
    const int span =
        vertical ? std::abs(g.LineEnds[0].y - g.LineEnds[1].y) : std::abs(g.LineEnds[0].x - g.LineEnds[1].x);
    const int room = vertical ? g.TextBox.bottom - g.TextBox.top : g.TextBox.right - g.TextBox.left;
    // The gap is the text box plus about 2 pixels on both sides. A span of 100 with a box of 14
    // gives (100 - 14) / 2 - 2 = 41 at each end, which leaves 18 in the middle. When the box does
    // not fit in the span, the result is 0 and the line is left out, while arrowheads and text are
    // still drawn.
    const int piece = std::max(0, (span - room) / 2 - 2);
    for (int i = 0; i < 2; ++i) {
        const Point end = g.LineEnds[i], other = g.LineEnds[1 - i];
        if (piece > 0) {
            s.MoveTo(end);
            s.LineTo(po_Toward(end, other, piece));
        }
        // One setting in the lowest four bits serves both ends; the loop swaps the two points for
        // the second head.
        if (o.flags & 0x000F) DrawArrowHead(dc, other, end, o.flags & 0x000F, po_MarkSize(o, frame));
    }
    s.SetPen(oldPen);
    // Filled after the lines, so that anything reaching under the value is covered before the text
    // goes on top.
    po_FillBox(dc, g.TextBox, o.style.fillColor);
    po_TagText(dc, RangeTagText(curves, o), g.TextBox, textColor);
    s.SetFont(oldFont);
}

// Text stored with the file's line-break byte breaks lines there.
std::string po_TextLines(const std::string& text) {
    std::string t = text;
    std::replace(t.begin(), t.end(), '\xFE', '\n');
    return t;
}

// The box a text's frame takes, with its font selected: rotated texts round
// their turned extent, others hanging one line below their point; `lineBox`
// gets the unframed text lines.
Rect po_TextFrame(CDrawContext& dc, const std::string& text, Point at, const PlotObject& o, Rect* lineBox) {
    Rect box{at.x, at.y, at.x, at.y};
    // These style bits mark rotated text. Its rectangle is put in order for the frame, while
    // `lineBox` gets it exactly as the context returned it. The caller must have selected the
    // text's font, as both branches measure with it.
    if (o.font.style & 0x70) {
        dc.GetRotatedTextRect(text.c_str(), o.font.style, box);
        if (lineBox) *lineBox = box;
        return po_Normalized(Point{box.left, box.top}, Point{box.right, box.bottom});
    }
    const int height = dc.MeasureTextBlock(text.c_str(), box, 0);
    box.top += height;
    box.bottom += height;
    if (lineBox) *lineBox = box;
    // Only the frame has the 2 pixels of side margin. The text is drawn in `lineBox`, so it does
    // not touch the border.
    return Rect{box.left - 2, box.top, box.right + 2, box.bottom};
}

void po_DrawText(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame, const PlotObject& o,
                 bool selected, int background) {
    if (!o.text || !o.text[0]) return;
    platform::DrawSurface& s = *dc.surface;
    // A formula is evaluated anew on each draw. Line breaks are replaced afterwards, so the
    // evaluator sees the stored bytes.
    const std::string text = po_TextLines(PlotObjectText(o));
    const Point at = PlotPointToScreen(curves, frame, o.plot, o.corners[0], o.corners[1]);
    const platform::FontDesc oldFont = s.SetFont(po_ScaledFont(o.font, frame.TextScale));
    Rect box;
    const Rect frameBox = po_TextFrame(dc, text, at, o, &box);
    const int fontColor = o.font.color == kColorNone ? 0 : o.font.color;
    const int textColor = po_Color(fontColor, selected, background, frame);
    const int border = po_Color(o.style.color, selected, background, frame);
    const int fill = o.style.fillColor;
    const platform::BackgroundMode oldMode = s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    dc.SetTextColorIndex(textColor);
    // Fill, border and text go in this order, as each would be hidden by the one before it if
    // drawn earlier. A text without a line colour gets no border, even when selected.
    po_FillBox(dc, frameBox, fill);
    if (border != kColorNone) dc.surface->FrameRect(frameBox, dc.GetBrushObject(border));
    // Rotated text is placed by its point with left-top alignment, which must be set and put back
    // here because TextOut depends on it. Upright text is laid out in the measured box instead,
    // line by line.
    if (o.font.style & 0x70) {
        const unsigned oldAlign = s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
        s.TextOut(at, text);
        s.SetTextAlign(oldAlign);
    } else {
        dc.DrawTextAligned(text, box, platform::TextBox::Left | platform::TextBox::NoClip);
    }
    s.SetBackgroundMode(oldMode);
    s.SetFont(oldFont);
}

void po_DrawPolygon(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame, const PlotObject& o,
                    bool selected, int background) {
    if (o.vertices.empty()) return;
    std::vector<Point> points;
    points.reserve(o.vertices.size() + 1);
    for (const PlotVertex& v : o.vertices) points.push_back(PolygonVertexToScreen(curves, frame, o.plot, v));
    const int line = po_Color(o.style.color, selected, background, frame);
    // Selection recolours an existing fill but does not give an unfilled polygon one. That matters
    // below, where the fill decides between a closed and an open shape.
    const int fill = o.style.fillColor == kColorNone ? kColorNone : selected ? frame.SelectColor : o.style.fillColor;
    FigureStyle style(dc, line, fill, o.style.width, o.style.pattern, true);
    // A filled polygon is closed by the Polygon call. An unfilled one is drawn as an open line in
    // the pen's pattern, so its last vertex must repeat the first if it is to look closed.
    if (fill != kColorNone) {
        dc.surface->Polygon(points.data(), static_cast<int>(points.size()));
    } else {
        style.Polyline(points);
    }
}

void po_DrawFigure(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame, const PlotObject& o,
                   bool selected, int background) {
    const Point a = PlotPointToScreen(curves, frame, o.plot, o.corners[0], o.corners[1]);
    const Point b = PlotPointToScreen(curves, frame, po_SecondCurve(o), o.corners[2], o.corners[3]);
    const int line = po_Color(o.style.color, selected, background, frame);
    const int fill = o.style.fillColor == kColorNone ? kColorNone : selected ? frame.SelectColor : o.style.fillColor;
    platform::DrawSurface& s = *dc.surface;
    const Rect r = po_Normalized(a, b);
    // The extra pixel at the right and bottom gives a figure whose corners fall on the same pixel
    // a box of 1 by 1 instead of an empty one.
    const Rect box{r.left, r.top, r.right + 1, r.bottom + 1};
    // Lines and arcs enclose no area and get no brush, even when a fill colour is stored with
    // them.
    FigureStyle style(dc, line, fill, o.style.width, o.style.pattern, o.type != kObjLine && o.type != kObjArc);
    switch (o.type) {
    case kObjLine: {
        style.Line(a, b);
        if ((o.flags & 0xF00F) && line != kColorNone) {
            // Heads are drawn with the plain pen of the colour, so a patterned line does not break
            // them up. The lowest four flag bits describe the head for the direction a to b, the
            // highest four the one for b to a.
            const platform::PenDesc old = s.SetPen(dc.GetPenObject(line));
            const int size = po_MarkSize(o, frame);
            if (o.flags & 0x000F) DrawArrowHead(dc, a, b, o.flags & 0x000F, size);
            if (o.flags & 0xF000) DrawArrowHead(dc, b, a, o.flags & 0xF000, size);
            s.SetPen(old);
        }
        break;
    }
    case kObjEllipse: s.Ellipse(box); break;
    case kObjRectangle:
        if (o.flags & kShapeRounded)
            s.RoundRect(box, 24, 24);
        else
            s.Rectangle(box);
        break;
    case kObjDiamond: {
        const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
        const Point diamond[4] = {{mx, r.top}, {r.right, my}, {mx, r.bottom}, {r.left, my}};
        s.Polygon(diamond, 4);
        break;
    }
    case kObjArc:
    case kObjPie: {
        // The corners go in as stored, not sorted: the curve runs between b and a, and the
        // normalized rectangle no longer tells which corner was which.
        const Rect ellipse = QuarterEllipseBox(a, b, o.type == kObjPie);
        if (o.type == kObjArc)
            s.Arc(ellipse, b, a);
        else
            s.Pie(ellipse, b, a);
        break;
    }
    case kObjLeftBrace: po_Brace(dc, r, true); break;
    case kObjRightBrace: po_Brace(dc, r, false); break;
    case kObjBraces: {
        // Half the width as a limit keeps the two braces from overlapping, and a quarter of the
        // height keeps them slim. A figure of 100 by 80 gives min(50, 20) = 20, so the braces take
        // 0 to 20 and 80 to 100.
        const int d = std::min((r.right - r.left) / 2, (r.bottom - r.top) / 4);
        po_Brace(dc, Rect{r.left, r.top, r.left + d, r.bottom}, true);
        po_Brace(dc, Rect{r.right - d, r.top, r.right, r.bottom}, false);
        break;
    }
    default: break;
    }
}

// The objects a pass draws: drawn ones of a shown, plotted curve (or of no
// curve) in the group asked for.
bool po_Drawable(const CANDoc& doc, const PlotObject& o, int group) {
    if (o.type <= 0 || (o.style.spare & kPlotObjectHidden)) return false;
    if (o.plot < 0) {
        // A tag whose curve went stays out of sight until the curve returns.
        if (o.alias1 != 0 && o.alias1 != -1) return false;
        // An object without a curve belongs to no plot group, so a pass for a single group leaves
        // it out.
        return group == -1;
    }
    // The index must lie below both counts. DrawPlotObjects relies on this test when it reads the
    // curve's PlotRect.
    if (o.plot >= std::min(doc.PlottedCount, doc.CurveCount())) return false;
    const PlotCurve& c = doc.Curves[static_cast<size_t>(o.plot)];
    if (!c.IsShown() || c.PlotNumber == 0) return false;
    // A negative second curve is allowed, as po_SecondCurve then takes the first one.
    if (po_IsMeasure(o.type) && o.plot2 >= doc.CurveCount()) return false;
    return group == -1 || c.PlotNumber == group;
}

}  // namespace

void RescaleVertexY(PlotObject& polygon, double factor) {
    // Adapts a polygon to a Y axis whose values are divided by `factor`. A negative factor turns
    // the axis over, so the low and high ends change places through 3 - mode. With a factor of -2
    // a y of 10 becomes -5 and mode 1 becomes 2. A factor of 0 changes nothing.
    if (factor == 0) return;
    for (PlotVertex& v : polygon.vertices) {
        if (v.modeY == 0)
            v.y /= factor;
        else if (factor < 0 && (v.modeY == 1 || v.modeY == 2))
            v.modeY = 3 - v.modeY;
    }
}

bool IsBackLayerObject(const PlotObject& object) {
    // A selected object leaves the back layer for as long as it is selected, so that curves do not
    // cover it.
    return object.first != 0 && !(object.style.spare & kPlotObjectSelected);
}

void DrawPlotObjects(CDrawContext& dc, CANDoc& doc, const PlotObjectFrame& frame, int group, int pass) {
    // A negative pass draws both layers at once, the back (1) before the front (0). Callers that
    // paint curves between the layers ask for the passes one by one.
    if (pass < 0) {
        DrawPlotObjects(dc, doc, frame, group, 1);
        DrawPlotObjects(dc, doc, frame, group, 0);
        return;
    }
    if (!dc.surface || doc.Objects.empty()) return;
    // The back layer stays while a run draws its curves over it; the rest
    // shows when the runs pause or end.
    if (const auto* plot = dynamic_cast<const CAPDoc*>(&doc);
        pass == 0 && plot && plot->Run.Running && !plot->Run.Paused)
        return;
    const PlotCurveArray& curves = doc.Curves;
    platform::DrawSurface& s = *dc.surface;
    // Unselected objects come first and selected ones second, so a selection lies on top within
    // its layer. Inside a sweep the order of doc.Objects decides what covers what.
    for (int sweep = 0; sweep < 2; ++sweep) {
        const bool selectedSweep = sweep == 1;
        // Bit 1 of the filter admits selected objects and bit 2 the others; 3 draws both.
        if (!(frame.Filter & (selectedSweep ? 1 : 2))) continue;
        for (const std::unique_ptr<PlotObject>& holder : doc.Objects) {
            if (!holder) continue;
            const PlotObject& o = *holder;
            const bool selected = (o.style.spare & kPlotObjectSelected) != 0;
            if (selected != selectedSweep || !po_Drawable(doc, o, group)) continue;
            if (IsBackLayerObject(o) != (pass == 1)) continue;
            // Saved for each object, because the clip rectangle below can only shrink and the text
            // helpers leave colour and mode changed. Without the restore, objects in different
            // plots would clip each other away.
            s.SaveState();
            int background = frame.WindowBackground;
            if (o.plot >= 0) {
                const DeviceRect& r = curves[static_cast<size_t>(o.plot)].PlotRect;
                // One pixel inside the plot, so that objects do not paint over its frame. Objects
                // without a curve are not clipped here and are contrasted with the window's
                // background instead.
                s.IntersectClipRect(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
                background = frame.PlotBackground;
            }
            switch (o.type) {
            case kObjMeasureV:
            case kObjMeasureH: po_DrawRangeTag(dc, curves, frame, o, selected, background); break;
            case kObjTag: po_DrawPointTag(dc, curves, frame, o, selected, background); break;
            case kObjText: po_DrawText(dc, curves, frame, o, selected, background); break;
            case kObjPoly: po_DrawPolygon(dc, curves, frame, o, selected, background); break;
            case kObjPicture: break;  // pictures have no source on a plot
            default: po_DrawFigure(dc, curves, frame, o, selected, background); break;
            }
            s.RestoreState();
        }
    }
}

// Gathers what the drawing and geometry functions need from the view for this one context. Draw
// area and text scale depend on the context, so a frame should not be reused for another. Without
// plot settings the selection colour keeps its default.
PlotObjectFrame MakePlotObjectFrame(CAPView& view, CDrawContext& dc) {
    PlotObjectFrame frame;
    view.GetDrawArea(&dc, &frame.DrawArea);
    frame.TextScale = view.GetTextScale(dc, nullptr);
    frame.WindowBackground = view.GetBackgroundColor(&dc);
    frame.PlotBackground = view.MakeViewInfo(dc).BackgroundColor;
    if (const PlotWindowSettings* settings = PlotSettingsOf(view.PlotDocument()))
        frame.SelectColor = settings->selectColor;
    return frame;
}

void DrawPlotGraphics(CAPView& view, CDrawContext& dc, int group, int pass) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc || !view.DrawsObjects()) return;
    DrawPlotObjects(dc, *doc, MakePlotObjectFrame(view, dc), group, pass);
}

void DrawCurveLabels(CDrawContext& dc, const PlotCurveArray& curves, int group, const FontSpec& font, int textColor,
                     int background, double textScale) {
    if (!dc.surface) return;
    platform::DrawSurface& s = *dc.surface;
    // On a display the labels are clipped to the plot, so that they do not spill into areas
    // redrawn separately. On other devices they may run past it.
    const bool onPaper = dc.technology != platform::kTechRasterDisplay;
    for (const PlotCurve& c : curves) {
        if (c.LabelCount == 0 || c.LabelTexts.empty() || c.PlotNumber == 0 || !c.IsShown()) continue;
        if (group != -1 && c.PlotNumber != group) continue;
        const DeviceRect& r = c.PlotRect;
        s.SaveState();
        if (!onPaper) s.IntersectClipRect(Rect{r.left, r.top, r.right, r.bottom});
        const platform::FontDesc oldFont = s.SetFont(po_ScaledFont(font, textScale));
        // A background the text's own colour would hide the text: none then.
        const bool opaque = background != kColorNone && background != textColor;
        s.SetBackgroundMode(opaque ? platform::BackgroundMode::Opaque : platform::BackgroundMode::Transparent);
        if (opaque) s.SetBackgroundColor(dc.GetColorValue(background));
        dc.SetTextColorIndex(textColor);
        const platform::PenDesc oldPen = s.SetPen(dc.GetPenObject(textColor));
        // The null brush leaves the marker circles hollow, so the curve stays visible inside them.
        const platform::BrushDesc oldBrush = s.SetBrush(platform::BrushDesc::Null());
        for (const std::vector<DataPointXY>& run : c.LabelPoints) {
            // Within each run the point at index k takes the text at index k, so every run starts
            // again with the first text. Points without a text, and texts without a point, are
            // skipped.
            for (size_t k = 0; k < run.size() && k < c.LabelTexts.size(); ++k) {
                const Point at{po_Screen(c.ToDevice(kAxisX, run[k].X)), po_Screen(c.ToDevice(kAxisY, run[k].Y))};
                s.Ellipse(Rect{at.x - 4, at.y - 4, at.x + 5, at.y + 5});
                const platform::Size extent = s.GetTextExtent(c.LabelTexts[k]);
                // Hanging below and right of the point, or, where that leaves
                // the plot on the right, above and left of it.
                Rect box{at.x, at.y, at.x + extent.cx, at.y + extent.cy};
                // With the plot ending at 500, a point at 480 and a text 30 wide, the right edge
                // of 510 is past 498, and the box moves to 448 through 478.
                if (box.right > r.right - 2) box = Rect{at.x - 2 - extent.cx, at.y - 2 - extent.cy, at.x - 2, at.y - 2};
                dc.DrawTextAligned(c.LabelTexts[k], box,
                                   platform::TextBox::Left | platform::TextBox::SingleLine | platform::TextBox::NoClip);
            }
        }
        s.SetBrush(oldBrush);
        s.SetPen(oldPen);
        s.SetFont(oldFont);
        s.RestoreState();
    }
}

// ---- geometry

namespace {

// All four edges count as inside, so even a box of zero size can be hit at its one point.
bool po_InBox(const Rect& r, Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Within `slack` pixels of the segment from a to b.
bool po_NearSegment(Point a, Point b, Point p, double slack) {
    // `length` is the squared length, which saves a root, and t is the nearest place on the
    // segment, held between its ends. From (0, 0) to (10, 0) the point (13, 4) gives t = 1 and a
    // squared distance of 25: a hit with a slack of 5, none with 3. Equal ends give t = 0, a plain
    // distance to a point, which the hit test uses for tagged points.
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double fx = a.x + t * dx - p.x, fy = a.y + t * dy - p.y;
    return fx * fx + fy * fy <= slack * slack;
}

// Alternate (even-odd) filling, as the polygon's region is made.
bool po_InPolygon(const std::vector<Point>& points, Point p) {
    bool inside = false;
    // Counts the edges crossed to the right of the point; an odd number means inside. Comparing
    // with > at both ends counts a shared vertex once and skips level edges, so the division never
    // meets a zero. The product is taken in double because coordinates of up to a million would
    // overflow an int. With no points the loop does not run and the result is false.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Point a = points[i], b = points[j];
        if ((a.y > p.y) != (b.y > p.y) &&
            p.x < a.x + static_cast<double>(b.x - a.x) * (p.y - a.y) / static_cast<double>(b.y - a.y))
            inside = !inside;
    }
    return inside;
}

Rect po_Union(Rect r, Point p) {
    return Rect{std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
}

}  // namespace

platform::Rect PlotObjectBounds(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame,
                                const PlotObject& o) {
    // An object of type 0 gets a rectangle of -1, while one whose curve is gone, or whose geometry
    // cannot be computed, gets zeros. Callers can tell neither from a real position by size alone.
    if (o.type == 0) return Rect{-1, -1, -1, -1};
    if (o.plot >= static_cast<int>(curves.size())) return Rect{0, 0, 0, 0};
    if (IsTagObjectKind(o.type)) {
        TagGeometry g;
        if (!GetTagGeometry(dc, curves, frame, o, &g)) return Rect{0, 0, 0, 0};
        Rect r = g.TextBox;
        for (const Point& p : {g.Points[0], g.Points[1], g.LineEnds[0], g.LineEnds[1]}) r = po_Union(r, p);
        return r;
    }
    if (o.type == kObjPoly) {
        if (o.vertices.empty()) return Rect{0, 0, 0, 0};
        const Point first = PolygonVertexToScreen(curves, frame, o.plot, o.vertices[0]);
        // Starts at the first vertex, not at zero, which would stretch the bounds to the origin.
        // Vertices at the low or high end of an axis push the bounds beyond the drawing area.
        Rect r{first.x, first.y, first.x, first.y};
        for (const PlotVertex& v : o.vertices) r = po_Union(r, PolygonVertexToScreen(curves, frame, o.plot, v));
        return r;
    }
    const Point a = PlotPointToScreen(curves, frame, o.plot, o.corners[0], o.corners[1]);
    if (o.type == kObjText) {
        platform::DrawSurface& s = *dc.surface;
        const platform::FontDesc oldFont = s.SetFont(po_ScaledFont(o.font, frame.TextScale));
        // Measures the same converted text in the same scaled font as po_DrawText, so the bounds
        // match the drawn frame, side margins included.
        const Rect r = po_TextFrame(dc, po_TextLines(PlotObjectText(o)), a, o, nullptr);
        s.SetFont(oldFont);
        return r;
    }
    return po_Normalized(a, PlotPointToScreen(curves, frame, po_SecondCurve(o), o.corners[2], o.corners[3]));
}

bool HitTestPlotObject(CDrawContext& dc, const PlotCurveArray& curves, const PlotObjectFrame& frame,
                       const PlotObject& o, platform::Point p) {
    if (o.type == 0 || o.plot >= static_cast<int>(curves.size())) return false;
    if (IsTagObjectKind(o.type)) {
        TagGeometry g;
        if (!GetTagGeometry(dc, curves, frame, o, &g)) return false;
        // The value's box, its leader or dimension line and the tagged points.
        return po_InBox(g.TextBox, p) || po_NearSegment(g.LineEnds[0], g.LineEnds[1], p, 3) ||
               po_NearSegment(g.Points[0], g.Points[0], p, 4) || po_NearSegment(g.Points[1], g.Points[1], p, 4);
    }
    if (o.type == kObjPoly) {
        // A polygon is hit by its area, even when it is drawn without a fill, and clicks near its
        // outline but outside it do not count. Fewer than three vertices enclose nothing and
        // cannot be hit.
        std::vector<Point> points;
        for (const PlotVertex& v : o.vertices) points.push_back(PolygonVertexToScreen(curves, frame, o.plot, v));
        return points.size() >= 3 && po_InPolygon(points, p);
    }
    Rect r = PlotObjectBounds(dc, curves, frame, o);
    // Thin figures (a level line, a short text) still take a click nearby.
    const int grow = (r.right - r.left < 4 || r.bottom - r.top < 4) ? 4 : (o.style.spare & kPlotObjectSelected) ? 2 : 0;
    r = Rect{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
    return po_InBox(r, p);
}
