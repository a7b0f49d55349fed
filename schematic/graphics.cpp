/*
 * Paints figures and tags on the surface carried by a CDrawContext. DrawGraphics walks the object
 * list, fills a FigureDrawContext for an object that passes its tests and calls Draw, which picks
 * the shape by kind while a FigureStyleScope holds the pen and brush. Tags take another path:
 * LayoutTag works out the geometry, and DrawRangeTag or DrawPointTag either paints it or records
 * it in a HitRegion, so what is hit follows what is shown. The surface is shared with the caller,
 * so pens, brushes, fonts and text colours changed here are put back before returning.
 */
#include "schematic/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/attributes.h"
#include "document/ctdoc.h"
#include "schematic/geometry.h"
#include "schematic/styles.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"

using platform::Point;
using platform::Rect;

namespace {

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, so offsets to opposite sides of a line
// stay mirror images. A bare cast would pull both toward zero.
int gr_Round(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// Accepts the corners in either order; a horizontal or vertical segment gives a rectangle of no
// thickness.
Rect gr_Normalized(Point a, Point b) {
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Edges that merely touch count as meeting. This keeps bounds of zero width or height, such as
// those of an upright line, from being dropped.
bool gr_Meets(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The pen and brush of a figure's style for one draw; put back when it goes.
class FigureStyleScope {
public:
    // The draw mode decides how much of the surface's state changes. Normal mode sets both brush
    // and pen from the style. Ghost mode sets a null brush and leaves the caller's pen. Erase mode
    // keeps the caller's brush unless the figure has no fill, and keeps the caller's pen unless
    // the line is wide or patterned.
    FigureStyleScope(CDrawContext& dc, const FigureDrawContext& f) : surface_(*dc.surface) {
        oldPen_ = surface_.GetPen();
        oldBrush_ = surface_.GetBrush();
        const GraphicStyle& st = f.style;
        const bool hollow = st.fillColor == kColorNone || f.drawMode == kDrawModeGhost;
        if (hollow) {
            surface_.SetBrush(platform::BrushDesc::Null());
        } else if (f.drawMode == kDrawModeNormal) {
            surface_.SetBrush(MakeHatchBrush(st.fillPattern, dc.GetColorValue(st.fillColor)));
        }
        if (f.drawMode == kDrawModeNormal)
            surface_.SetPen(st.color == kColorNone ? platform::PenDesc::Null() : dc.GetPenObject(st.color));
        // A wide or patterned line replaces the plain pen chosen just above. Erasing uses pattern
        // 0 and currentColor, so the gaps of a dashed line are painted over along with its dashes.
        if (st.color != kColorNone && (f.drawMode == kDrawModeNormal || f.drawMode == kDrawModeErase) &&
            (f.penWidth > 1 || st.pattern != 0)) {
            const bool erase = f.drawMode == kDrawModeErase;
            surface_.SetPen(CreateStyledPen(dc, erase ? 0 : st.pattern, f.penWidth, erase ? f.currentColor : st.color));
        }
    }
    ~FigureStyleScope() {
        surface_.SetPen(oldPen_);
        surface_.SetBrush(oldBrush_);
    }
    // A copy would restore the same pen and brush a second time, possibly after others had been
    // set.
    FigureStyleScope(const FigureStyleScope&) = delete;
    FigureStyleScope& operator=(const FigureStyleScope&) = delete;

private:
    platform::DrawSurface& surface_;
    platform::PenDesc oldPen_;
    platform::BrushDesc oldBrush_;
};

// The corners go to the hook as stored, not normalised, so a line's handles can be matched to its
// own ends. Without hooks a selected figure gets no handles.
void gr_Handles(CDrawContext& dc, const FigureDrawContext& f, unsigned mask) {
    if (f.hooks && f.IsSelected()) f.hooks->DrawHandles(dc, f.corners[0], f.corners[1], mask, f.selectColor);
}

// A handle square of a selected tag.
void gr_HandleSquare(CDrawContext& dc, Point p, int color) {
    // Five units each way around the point: x = 10 gives 8 to 13.
    dc.surface->FillRect(Rect{p.x - 2, p.y - 2, p.x + 3, p.y + 3}, dc.GetColorValue(color));
}

// Meant for segments along an axis. From (10,20) to (50,20) the normalised rectangle is flat, and
// the growth by 4 in AddRectToRegion turns it into 6,16 to 54,24.
void gr_AddSegment(HitRegion& region, Point a, Point b) { AddRectToRegion(region, gr_Normalized(a, b)); }

// Moves `from` toward `to` by `length` along the axis they differ on.
Point gr_Toward(Point from, Point to, int length) {
    // Equal x means a vertical run. The caller passes a positive length only when the two points
    // are apart, so the direction is defined.
    if (from.x == to.x) return Point{from.x, from.y + (to.y > from.y ? length : -length)};
    return Point{from.x + (to.x > from.x ? length : -length), from.y};
}

void gr_TagText(CDrawContext& dc, const std::string& text, Rect box, int color) {
    platform::DrawSurface& s = *dc.surface;
    const platform::BackgroundMode oldMode = s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const platform::Color oldColor = dc.SetTextColorIndex(color);
    // NoClip lets text run past the box; a caller that wants it cut sets a clip rectangle first,
    // as DrawPointTag does.
    dc.DrawTextAligned(text, box,
                       platform::TextBox::Center | platform::TextBox::VCenter | platform::TextBox::SingleLine |
                           platform::TextBox::NoClip);
    s.SetTextColor(oldColor);
    s.SetBackgroundMode(oldMode);
}

}  // namespace

// ---- new figures ---------------------------------------------------------------------------

int FigureKindOfMode(int modeCommand) {
    // Spelled out as a table because neither the commands nor the kinds run in step: 17572 is arc,
    // kind 5, but 17573 is left brace, kind 13. No kind is 0, which IsDrawingMode relies on.
    switch (modeCommand) {
    case 17568: return kFigureLine;
    case 17569: return kFigureEllipse;
    case 17570: return kFigureRectangle;
    case 17571: return kFigureDiamond;
    case 17572: return kFigureArc;
    case 17573: return kFigureLeftBrace;
    case 17574: return kFigureRightBrace;
    case 17575: return kFigureBraces;
    case 17578: return kFigurePie;
    case 17588: return kFigurePolygon;
    default: return 0;
    }
}

bool IsDrawingMode(int modeCommand) { return FigureKindOfMode(modeCommand) != 0; }

// Lines, arcs and pies are left out because the order of their two points matters;
// QuarterEllipseBox picks its centre from it. The brace test needs the three brace kinds to stay
// consecutive in FigureKind.
bool IsBoxFigure(int kind) {
    return kind == kFigureEllipse || kind == kFigureRectangle || kind == kFigureDiamond || kind == kFigurePicture ||
           (kind >= kFigureLeftBrace && kind <= kFigureBraces);
}

GraphicStyle NewFigureStyle(int kind, const GraphicStyle& defaults) {
    GraphicStyle s;
    // Pictures return before the defaults are copied, so nothing of the document's style reaches
    // them.
    if (kind == kFigurePicture) {
        s.width = 1;
        s.pattern = 0;
        s.color = kColorNone;
        s.fillColor = kColorNone;
        s.fillPattern = 10;
        return s;
    }
    s = defaults;
    if (kind == kFigureText) return s;
    // The two range tests depend on the tag kinds 7 to 9 and the brace kinds 13 to 15 staying
    // consecutive.
    const bool open = kind == kFigureLine || kind == kFigureArc ||
                      (kind >= kFigureVerticalTag && kind <= kFigureHorizontalTag) ||
                      (kind >= kFigureLeftBrace && kind <= kFigureBraces);
    if (open) {
        if (s.color == kColorNone) s.color = 4;
        s.fillColor = kColorNone;
        s.fillPattern = 10;
    } else if (s.color == kColorNone && s.fillColor == kColorNone) {
        // Reached just when a closed figure has neither line nor fill. One with a fill alone keeps
        // its missing outline.
        s.color = 4;
    }
    return s;
}

// ---- marks, braces, styled rectangles -----------------------------------------------------

void DrawArrowHead(CDrawContext& dc, Point from, Point to, unsigned marks, int size) {
    if (!dc.surface || size <= 0) return;
    // The low nibble wins when both are set, so a caller wanting the high one must mask the low
    // one off first. For example 0x4000 shifts down to 0x0004, a circle.
    const unsigned form = (marks & kMarkEndMask) ? (marks & kMarkEndMask) : ((marks >> 12) & kMarkEndMask);
    if (!form) return;
    const double b = size;
    // Distance from the tip back to the line through c1 and c2. It is one size for a diamond,
    // whose fourth corner lies as far again behind, and two sizes otherwise.
    const double length =
        (form & kMarkDiamond) && !(form & (kMarkFilledTriangle | kMarkOpenV | kMarkCircle)) ? b : 2 * b;
    double dx = to.x - from.x, dy = to.y - from.y;
    double d = std::hypot(dx, dy);
    if (d == 0) {
        // A segment without a direction points its mark to the right.
        dx = 1;
        dy = 0;
        d = 1;
    }
    // Unit vector along the segment; the zero-length case above has set d to 1, so there is no
    // division by zero.
    const double ux = dx / d, uy = dy / d;
    const double bx = to.x - length * ux, by = to.y - length * uy;
    // The two side corners, one size to either side of the axis. From (0,0) to (100,0) with size
    // 5, a triangle has its base at x = 90 and corners (90,5) and (90,-5).
    const Point c1{gr_Round(bx - b * uy), gr_Round(by + b * ux)};
    const Point c2{gr_Round(bx + b * uy), gr_Round(by - b * ux)};
    platform::DrawSurface& s = *dc.surface;
    // If several form bits are set, the first match in this chain is drawn. The triangle takes its
    // brush from the pen's colour because the surface's current brush may be null or hatched.
    if (form & kMarkFilledTriangle) {
        const Point tri[3] = {to, c1, c2};
        const platform::BrushDesc old = s.SetBrush(platform::BrushDesc::Solid(s.GetPen().color));
        s.Polygon(tri, 3);
        s.SetBrush(old);
    } else if (form & kMarkOpenV) {
        s.MoveTo(c1);
        s.LineTo(to);
        s.LineTo(c2);
    } else if (form & kMarkCircle) {
        // The centre lies one size behind the tip, so the circle's edge touches the end point
        // instead of covering it.
        const int cx = static_cast<int>(to.x - b * ux), cy = static_cast<int>(to.y - b * uy);
        s.Ellipse(Rect{cx - size, cy - size, cx + size + 1, cy + size + 1});
    } else if (form & kMarkDiamond) {
        // Mirrors the tip through the middle of c1 and c2. In the example above a diamond has c1
        // and c2 at x = 95, which puts this corner at (90,0).
        const Point fourth{c1.x + c2.x - to.x, c1.y + c2.y - to.y};
        const Point diamond[4] = {c1, fourth, c2, to};
        s.Polygon(diamond, 4);
    }
}

void DrawBraceCurves(CDrawContext& dc, const Rect& r, bool leftFacing) {
    if (!dc.surface) return;
    // Each half is an S-curve whose control points sit on the centre x at the heights of its own
    // ends, so it leaves and arrives horizontally and the halves join smoothly at the tip. Facing
    // left in 0,0 to 20,100, the upper half runs from (20,0) to (0,50) and the lower one back to
    // (20,100).
    const int mid = (r.top + r.bottom) / 2;
    const int outer = leftFacing ? r.right : r.left;
    const int inner = leftFacing ? r.left : r.right;
    const int centre = (r.left + r.right) / 2;
    const Point upper[4] = {{outer, r.top}, {centre, r.top}, {centre, mid}, {inner, mid}};
    const Point lower[4] = {{inner, mid}, {centre, mid}, {centre, r.bottom}, {outer, r.bottom}};
    dc.surface->PolyBezier(upper, 4);
    dc.surface->PolyBezier(lower, 4);
}

Rect QuarterEllipseBox(Point a, Point b, bool pie) {
    // The distances between the points become the radii. For a = (0,0) and b = (30,20) the signs
    // agree, the centre is (0,20) and the box is -30,0 to 30,40: b lies at its right, a at its
    // top. For a = (0,20) and b = (30,0) the centre is (30,20), with b at the top and a at the
    // left. A difference of 0 counts as positive.
    const int ax = std::abs(b.x - a.x), ay = std::abs(b.y - a.y);
    const bool sameSigns = (b.x - a.x >= 0) == (b.y - a.y >= 0);
    const Point centre = sameSigns ? Point{a.x, b.y} : Point{b.x, a.y};
    const int grow = pie ? 1 : 0;
    return Rect{centre.x - ax, centre.y - ay, centre.x + ax + grow, centre.y + ay + grow};
}

void DrawStyledRectangle(CDrawContext& dc, Rect r, int lineColor, int fillColor, int width) {
    if (!dc.surface || (lineColor == kColorNone && fillColor == kColorNone)) return;
    platform::DrawSurface& s = *dc.surface;
    const platform::BrushDesc oldBrush =
        s.SetBrush(fillColor == kColorNone ? platform::BrushDesc::Null() : dc.GetBrushObject(fillColor));
    // Must come before the growing below, which would shrink a rectangle whose corners are
    // swapped.
    r = gr_Normalized(Point{r.left, r.top}, Point{r.right, r.bottom});
    platform::PenDesc pen;
    if (lineColor == kColorNone) {
        pen = platform::PenDesc::Null();
    } else if (width < 2) {
        pen = dc.GetPenObject(lineColor);
        if (width & 1) r.left -= 1;
    } else {
        // Width 5 gives a half of 2, so 10,10 to 50,30 becomes 8,8 to 52,32, and the call below
        // widens it to 7 and 53 horizontally. Without a line colour this step is skipped and the
        // fill keeps the text's own size.
        const int half = width / 2;
        r = Rect{r.left - half, r.top - half, r.right + half, r.bottom + half};
        pen = dc.GetPenObject(lineColor);
        pen.width = width;
    }
    const platform::PenDesc oldPen = s.SetPen(pen);
    s.Rectangle(Rect{r.left - 1, r.top, r.right + 1, r.bottom});
    s.SetPen(oldPen);
    s.SetBrush(oldBrush);
}

// ---- figures ------------------------------------------------------------------------------

void FigureDrawContext::Init(int mode) {
    *this = FigureDrawContext();
    // The assignment above resets every field, hooks and colours included, so Init has to run
    // before InitFromObject and before a caller sets anything of its own.
    drawMode = mode;
}

// Leaves the draw mode, colours, hooks and plot settings as they are. The pen width starts as the
// unscaled line weight, and the corners keep their order so that a line keeps its direction.
void FigureDrawContext::InitFromObject(const SchematicObject& o) {
    style.width = o.lineWeight;
    style.pattern = o.linePattern;
    style.color = o.borderColor;
    style.fillColor = o.fillColor;
    style.fillPattern = o.fillPattern;
    style.spare = o.state;
    penWidth = o.lineWeight;
    shapeFlags = o.styleFlags;
    kind = o.graphicType;
    corners[0] = Point{o.x1 * kCircuitUnitsPerGrid, o.y1 * kCircuitUnitsPerGrid};
    corners[1] = Point{o.x2 * kCircuitUnitsPerGrid, o.y2 * kCircuitUnitsPerGrid};
}

int FigureDrawContext::MarkSize() const {
    // The cast cuts toward zero, so small scales need the floor of 1: width 1 at scale 0.1 gives
    // 0.5, then 0, then 1. DrawArrowHead draws nothing for size 0. On a schematic width 1 gives 9
    // / 2 = 4.
    if (plotView) return std::max(1, static_cast<int>(textScale * (style.width + 4)));
    return (style.width + 8) / 2;
}

void FigureDrawContext::Draw(CDrawContext& dc) {
    if (!dc.surface) return;
    // Pictures leave before a FigureStyleScope is made, so DrawPicture starts from the caller's
    // pen and brush.
    if (kind == kFigurePicture) {
        DrawPicture(dc);
        return;
    }
    platform::DrawSurface& s = *dc.surface;
    const Point a = corners[0], b = corners[1];
    const Rect r = gr_Normalized(a, b);
    // One unit further right and down than the corners, for the ellipse and rectangle calls.
    // Diamonds and braces work from the corners themselves.
    const Rect box{r.left, r.top, r.right + 1, r.bottom + 1};
    unsigned handles = kHandlesAllNormalized;
    {
        FigureStyleScope scope(dc, *this);
        switch (kind) {
        case kFigureLine: {
            s.Line(a.x, a.y, b.x, b.y);
            // A figure without a line colour gets no marks, since they are drawn with the line's
            // pen.
            if ((shapeFlags & (kMarkEndMask | kMarkBeginMask)) && style.color != kColorNone) {
                // Marks are solid whatever the line's pattern.
                platform::PenDesc solid = s.GetPen();
                solid.style = platform::PenStyle::Solid;
                solid.dashes.clear();
                const platform::PenDesc old = s.SetPen(solid);
                // Each call passes one nibble alone and aims at its own end. With flags 0x1002 the
                // second point gets an open V, and the first gets 0x1000, shifted down to a filled
                // triangle; unmasked, the first would get the V as well.
                if (shapeFlags & kMarkEndMask) DrawArrowHead(dc, a, b, shapeFlags & kMarkEndMask, MarkSize());
                if (shapeFlags & kMarkBeginMask) DrawArrowHead(dc, b, a, shapeFlags & kMarkBeginMask, MarkSize());
                s.SetPen(old);
            }
            handles = drawMode == kDrawModeGhost ? 0 : kHandlesLineEnds;
            break;
        }
        case kFigureEllipse: s.Ellipse(box); break;
        case kFigureRectangle:
            // The same bit is kMarkOpenV on a line, so shape flags have a meaning only together
            // with the kind.
            if (shapeFlags & kShapeRounded)
                s.RoundRect(box, 2 * kRoundedCornerRadius, 2 * kRoundedCornerRadius);
            else
                s.Rectangle(box);
            break;
        case kFigureDiamond: {
            const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
            // The top point is repeated because a polyline does not close itself. Polygon does, so
            // it takes the first four.
            const Point v[5] = {{mx, r.top}, {r.right, my}, {mx, r.bottom}, {r.left, my}, {mx, r.top}};
            if (style.color == kColorNone || drawMode == kDrawModeGhost)
                s.Polyline(v, 5);
            else
                s.Polygon(v, 4);
            handles = kHandlesSides;
            break;
        }
        case kFigureArc:
        case kFigurePie: {
            // The ends are passed as b, then a, to match the counter-clockwise quarter that the
            // box was built for. Swapped, the other three quarters would be drawn.
            const Rect ellipse = QuarterEllipseBox(a, b, kind == kFigurePie);
            if (kind == kFigureArc)
                s.Arc(ellipse, b, a);
            else
                s.Pie(ellipse, b, a);
            break;
        }
        case kFigureLeftBrace: DrawBraceCurves(dc, r, true); break;
        case kFigureRightBrace: DrawBraceCurves(dc, r, false); break;
        case kFigureBraces: {
            // Half the width keeps the two braces from overlapping, and a quarter of the height
            // keeps them slim in a low box. A box 100 by 80 gives 20, so the braces fill 0 to 20
            // and 80 to 100.
            const int d = std::min((r.right - r.left) / 2, (r.bottom - r.top) / 4);
            DrawBraceCurves(dc, Rect{r.left, r.top, r.left + d, r.bottom}, true);
            DrawBraceCurves(dc, Rect{r.right - d, r.top, r.right, r.bottom}, false);
            break;
        }
        // Kinds without a shape here also skip the handles. The scope's destructor still restores
        // the pen and brush on this way out.
        default: return;
        }
    }
    // Outside the block above, so the figure's pen and brush are already put back when the hook
    // draws.
    if (handles) gr_Handles(dc, *this, handles);
}

void DrawGraphics(CDrawContext& dc, const GraphicLayerRequest& q) {
    if (!dc.surface || !q.objects) return;
    for (int pass = 0; pass < 2; ++pass) {
        const bool selectedPass = pass == 1;
        for (PoolItem* item = q.first ? q.first : q.objects->first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            const bool live = item->type != kPoolItemDead && o->objectKind == kObjectGraphic && o->page == q.page;
            // The pass goes by the object's real selection, not by the masked state below, so a
            // selected object stays on top even where it is not shown as selected.
            if (live && o->IsSelected() == selectedPass) {
                int state = q.ignoreSelection ? 0 : o->state;
                if (q.analysisActive) state &= ~kObjectSelected;
                // The filter sees the state after the selection bit may have been cleared, so with
                // analysisActive a filter that wants selected objects matches none. A mask and
                // wanted value of 0 let every state through.
                if ((state & q.filterMask) == q.filterWanted && gr_Meets(GetObjectBounds(o), q.visible)) {
                    FigureDrawContext f;
                    f.Init(q.drawMode);
                    f.InitFromObject(*o);
                    // Replaces the raw state copied by InitFromObject. Draw decides on handles
                    // from this byte, so they follow the same masking as the filter and the
                    // colour.
                    f.style.spare = static_cast<uint8_t>(state);
                    f.selectColor = q.monochrome ? q.monochromeColor : q.selectColor;
                    f.currentColor = q.currentColor;
                    // Rounds to the nearest width and never below 1: weight 3 at scale 1.5 gives
                    // 5, weight 0 gives 1. The style's own width stays unscaled, and MarkSize
                    // works from that one.
                    f.penWidth = std::max(1, static_cast<int>(o->lineWeight * q.penScale + 0.5));
                    f.hooks = q.hooks;
                    if (o->graphicType == kFigurePicture) f.pictureFile = GetAttributeText(o, kAttrFile);
                    // A figure without a line keeps none when selected; giving it the selection
                    // colour would add an outline. Its handles show the selection instead.
                    if (q.drawMode == kDrawModeNormal && (state & kObjectSelected) && f.style.color != kColorNone)
                        f.style.color = static_cast<uint8_t>(f.selectColor);
                    f.Draw(dc);
                    if (q.attributeTexts && q.hooks) q.hooks->DrawAttributeTexts(dc, o);
                }
            }
            // Tested for skipped items too, so a range whose last item is dead or on another page
            // still ends there.
            if (item == q.last) break;
        }
    }
}

// ---- tags ---------------------------------------------------------------------------------

bool HitRegion::Contains(Point p) const {
    // Left and top edges belong to the rectangle, right and bottom edges do not.
    for (const Rect& r : rects)
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
    for (const std::vector<Point>& poly : polygons) {
        // Counts how often the outline winds around the point. Any result but zero is a hit, so
        // the corners may be listed in either direction. A polygon without points leaves 0 and is
        // never hit.
        int winding = 0;
        const size_t n = poly.size();
        for (size_t i = 0; i < n; ++i) {
            const Point u = poly[i], v = poly[(i + 1) % n];
            // Widened before multiplying, so that large coordinates do not overflow the products.
            // The sign tells on which side of the edge the point lies.
            const long long cross =
                static_cast<long long>(v.x - u.x) * (p.y - u.y) - static_cast<long long>(p.x - u.x) * (v.y - u.y);
            // An edge counts from its upper end up to, but not including, its lower end. A corner
            // shared by two edges is thus not counted twice, and horizontal edges drop out. In the
            // square (0,0), (10,0), (10,10), (0,10), the point (5,5) gets +1 from the right edge
            // and nothing from the left one.
            if (u.y <= p.y) {
                if (v.y > p.y && cross > 0) ++winding;
            } else if (v.y <= p.y && cross < 0) {
                --winding;
            }
        }
        if (winding) return true;
    }
    return false;
}

void AddRectToRegion(HitRegion& region, const Rect& r) {
    region.rects.push_back(Rect{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4});
}

// Needs a surface, which the callers check first. The tag's font is selected just to measure the
// text, then the old one is put back, so a hit test leaves the surface's font unchanged.
TagLayout LayoutTag(CDrawContext& dc, const TagFigure& tag) {
    TagLayout g;
    platform::DrawSurface& s = *dc.surface;
    const platform::FontDesc oldFont = s.SetFont(tag.font);
    const platform::Size extent = s.GetTextExtent(tag.text);
    s.SetFont(oldFont);
    const Point p0 = tag.points[0], p1 = tag.points[1];
    if (tag.kind == kFigurePointTag) {
        int w = extent.cx + 4;
        // The cap applies to the box, not to the text; DrawPointTag clips what does not fit.
        if (tag.maxTextWidth > 0) w = std::min(w, tag.maxTextWidth);
        const int h = extent.cy + 2;
        // The text stands away from the point: right of the anchor when the
        // anchor is right of the point, above it when it is above.
        const int left = tag.anchor.x >= p0.x ? tag.anchor.x : tag.anchor.x - w;
        // With the point at (100,100), the anchor at (120,80) and a text of 40 by 12, the box is
        // 44 by 14 and spans 120,66 to 164,80. An anchor level with the point puts the text above,
        // and one straight over or under it puts the text to the right.
        const int top = tag.anchor.y <= p0.y ? tag.anchor.y - h : tag.anchor.y;
        g.textBox = Rect{left, top, left + w, top + h};
        g.lineEnds[0] = p0;
        g.lineEnds[1] = tag.anchor;
        g.handles[0] = p0;
        g.handles[1] = tag.anchor;
        // A leader has two ends, so the third handle repeats the anchor rather than staying at the
        // origin.
        g.handles[2] = tag.anchor;
        return g;
    }
    if (tag.kind == kFigureVerticalTag) {
        const int u = tag.anchor.x, mid = (p0.y + p1.y) / 2;
        g.lineEnds[0] = Point{u, p0.y};
        g.lineEnds[1] = Point{u, p1.y};
        // The second half is rounded up so that odd sizes lose nothing: a text 41 wide reaches
        // from u - 22 to u + 23, which is 45, the text plus 2 on either side.
        g.textBox =
            Rect{u - extent.cx / 2 - 2, mid - extent.cy / 2, u + (extent.cx + 1) / 2 + 2, mid + (extent.cy + 1) / 2};
        g.handles[2] = Point{u, mid};
    } else {
        const int v = tag.anchor.y, mid = (p0.x + p1.x) / 2;
        g.lineEnds[0] = Point{p0.x, v};
        g.lineEnds[1] = Point{p1.x, v};
        g.textBox =
            Rect{mid - extent.cx / 2 - 2, v - extent.cy / 2, mid + (extent.cx + 1) / 2 + 2, v + (extent.cy + 1) / 2};
        g.handles[2] = Point{mid, v};
    }
    // These sit on the tagged points, not on the ends of the dimension line.
    g.handles[0] = p0;
    g.handles[1] = p1;
    return g;
}

void DrawRangeTag(CDrawContext& dc, const TagFigure& tag, HitRegion* hit) {
    if (!dc.surface) return;
    const TagLayout g = LayoutTag(dc, tag);
    // Returns before the surface is touched, so a hit test needs no restoring. The three segments
    // run along an axis, because LayoutTag gives each line end one coordinate of its point.
    if (hit) {
        AddRectToRegion(*hit, g.textBox);
        gr_AddSegment(*hit, tag.points[0], g.lineEnds[0]);
        gr_AddSegment(*hit, tag.points[1], g.lineEnds[1]);
        gr_AddSegment(*hit, g.lineEnds[0], g.lineEnds[1]);
        return;
    }
    platform::DrawSurface& s = *dc.surface;
    const int color = tag.selected ? tag.selectColor : tag.colorIndex;
    // Selected ahead of the line height query below and kept until the text is drawn.
    const platform::FontDesc oldFont = s.SetFont(tag.font);
    // Dotted leaders from the two points to the dimension line.
    platform::PenDesc dotted = dc.GetPenObject(color);
    dotted.style = platform::PenStyle::Dot;
    dotted.width = 0;
    const platform::PenDesc oldPen = s.SetPen(dotted);
    for (int i = 0; i < 2; ++i) s.Line(tag.points[i].x, tag.points[i].y, g.lineEnds[i].x, g.lineEnds[i].y);
    // The dimension line from each end toward the other, the middle left free
    // for the text.
    s.SetPen(dc.GetPenObject(color));
    const bool vertical = tag.kind == kFigureVerticalTag;
    const int span =
        vertical ? std::abs(g.lineEnds[0].y - g.lineEnds[1].y) : std::abs(g.lineEnds[0].x - g.lineEnds[1].x);
    const int halfLine = s.LineHeight() / 2;
    // The gap comes from the line height, for horizontal tags too. A span of 100 with line height
    // 16 gives half = (100 - 8) / 2 = 46 and pieces of 44, leaving 12 free in the middle. A span
    // of 10 gives half = 1 and no pieces, but the end marks are still drawn.
    const int half = (span - halfLine) / 2;
    const int piece = half < 2 ? 0 : half - 2;
    for (int i = 0; i < 2; ++i) {
        const Point end = g.lineEnds[i], other = g.lineEnds[1 - i];
        if (piece > 0) {
            const Point to = gr_Toward(end, other, piece);
            s.Line(end.x, end.y, to.x, to.y);
        }
        // Aimed from the other end, so the marks point outward.
        if (tag.marks & kMarkEndMask) DrawArrowHead(dc, other, end, tag.marks & kMarkEndMask, tag.markSize);
    }
    s.SetPen(oldPen);
    gr_TagText(dc, tag.text, g.textBox, color);
    if (tag.selected && tag.drawMode != kDrawModeGhost)
        for (const Point& h : g.handles) gr_HandleSquare(dc, h, tag.selectColor);
    s.SetFont(oldFont);
}

void DrawPointTag(CDrawContext& dc, const TagFigure& tag, HitRegion* hit) {
    if (!dc.surface) return;
    const TagLayout g = LayoutTag(dc, tag);
    const Point a = g.lineEnds[0], b = g.lineEnds[1];
    if (hit) {
        // A band 5 either side of the leader.
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // The leader's direction turned a quarter and scaled to 5. From (0,0) to (30,40) the
        // length is 50 and the offset (-4,3), so the band's corners are (-4,3), (26,43), (34,37)
        // and (4,-3). The fixed values avoid dividing by a zero length.
        const int nx = length > 0 ? gr_Round(-5.0 * (b.y - a.y) / length) : 5;
        const int ny = length > 0 ? gr_Round(5.0 * (b.x - a.x) / length) : 5;
        hit->polygons.push_back({Point{a.x + nx, a.y + ny}, Point{b.x + nx, b.y + ny}, Point{b.x - nx, b.y - ny},
                                 Point{a.x - nx, a.y - ny}});
        AddRectToRegion(*hit, g.textBox);
        return;
    }
    platform::DrawSurface& s = *dc.surface;
    const int color = tag.selected ? tag.selectColor : tag.colorIndex;
    const platform::FontDesc oldFont = s.SetFont(tag.font);
    const platform::PenDesc oldPen = s.SetPen(dc.GetPenObject(color));
    s.Line(a.x, a.y, b.x, b.y);
    // The rule under (or over) the text through the anchor.
    const int rule = g.textBox.top < b.y ? g.textBox.bottom : g.textBox.top;
    s.Line(g.textBox.left, rule, g.textBox.right, rule);
    // Drawn from the anchor toward the point, so that the tip lands on the tagged point.
    if (tag.marks & kMarkEndMask) DrawArrowHead(dc, b, a, tag.marks & kMarkEndMask, tag.markSize);
    s.SetPen(oldPen);
    // Saved and restored around the clip because intersecting can only narrow it; otherwise later
    // drawing would stay confined to this box. The text is centred, so one wider than the box is
    // cut at both ends.
    s.SaveState();
    s.IntersectClipRect(g.textBox);
    gr_TagText(dc, tag.text, g.textBox, color);
    s.RestoreState();
    if (tag.selected && tag.drawMode != kDrawModeGhost) {
        gr_HandleSquare(dc, a, tag.selectColor);
        gr_HandleSquare(dc, b, tag.selectColor);
    }
    s.SetFont(oldFont);
}
