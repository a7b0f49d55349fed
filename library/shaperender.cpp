/*
 * Draws shapes onto the surface of a ShapeRenderer, either from the packed records of a Shape or
 * from a list of ShapeObject. Both routes end in RenderShape, which draws one record and then its
 * handles; included shapes go back through DrawPackedShape with a composed orientation and a new
 * origin. Coordinates pass through Place, which depends on the orientation and offsets last stored
 * in the renderer, so these must be set before a point is placed. A nested draw overwrites them
 * and the selected mark, which is why callers set them again. Pens, brushes and fonts changed on
 * the surface are put back afterwards.
 */
#include "library/shaperender.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"

using platform::BrushDesc;
using platform::PenDesc;
using platform::Point;
using platform::Rect;

namespace {

// Included shapes deeper than this are not drawn (links that loop are refused
// when they are resolved; this only bounds what a damaged file can ask).
constexpr int kMaxIncludeDepth = 32;

// Device coordinates are kept within this, far outside any page.
constexpr int64_t kFarEdge = int64_t(1) << 29;
// Curves wider or higher than this are left out: no shape is drawn that
// large, and the toolkit strokes a curve in steps along its whole length, so a
// damaged file's giant ellipse would hold the program for minutes.
constexpr int64_t kMaxCurveSpan = int64_t(1) << 20;

// The differences are taken in 64 bits so that corners at opposite ends of the int range cannot
// overflow. One side over the limit is enough; a span of exactly 2^20 is still drawn.
bool sr_CurveTooLarge(const Rect& box) {
    return int64_t(box.right) - box.left > kMaxCurveSpan || int64_t(box.bottom) - box.top > kMaxCurveSpan;
}

// Two clamped values differ by at most 2^30, so int arithmetic on their widths, or adding a few
// units for a handle, cannot overflow.
int sr_Clamp(int64_t v) { return static_cast<int>(std::clamp(v, -kFarEdge, kFarEdge)); }

// A range test: it depends on the display kinds being numbered without a gap from kShapeMotor up
// to kShapeSevenSegment.
bool sr_IsDisplayKind(int kind) { return kind <= kShapeSevenSegment && kind >= kShapeMotor; }

// Kinds that get a filling brush even when their record lacks kRecordSolid.
bool sr_IsFilledKind(int kind) {
    switch (kind) {
        case kShapeSevenSegment:
        case kShapeLed:
        case kShapeSwitch:
        case kShapeCurrent:
        case kShapeTrafficLight:
        case kShapeMeter:
        case kShapeAnalogBar:
        case kShapeAnalogLed:
            return true;
        default:
            return false;
    }
}

// Turning and mirroring can exchange the corners of a rectangle, so they are put in order again
// here before the surface gets them.
Rect sr_Rect(Point a, Point b) {
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The origin of an included shape of rectangle r placed at (x, y) turned c.
void sr_IncludedOrigin(int c, int64_t x, int64_t y, const ShapeRect& r, int64_t& ox, int64_t& oy) {
    // Each case subtracts the smallest x and y that the turned rectangle reaches, so that its
    // upper left corner lands on (x, y) whatever the turn. With r = (0, 0, 30, 10), c = 1 and (x,
    // y) = (100, 50) the origin is (110, 50): Place maps (px, py) to (-py, px), and the shape
    // covers 100 to 110 across and 50 to 80 down. The cases must match the turns in Place.
    switch (c & 7) {
        case 0: ox = x - r.left; oy = y - r.top; break;
        case 1: ox = x + r.bottom; oy = y - r.left; break;
        case 2: ox = x + r.right; oy = y + r.bottom; break;
        case 3: ox = x - r.top; oy = y + r.right; break;
        case 4: ox = x - r.left; oy = y + r.bottom; break;
        case 5: ox = x + r.bottom; oy = y + r.right; break;
        case 6: ox = x + r.right; oy = y - r.top; break;
        default: ox = x - r.top; oy = y - r.left; break;
    }
}

void sr_Handle(platform::DrawSurface& s, Point p, int a, const BrushDesc& brush, bool round) {
    const Rect r{p.x - a, p.y - a, p.x + 2 * a, p.y + 2 * a};  // points are held far inside int
    if (round) {
        BrushDesc old = s.SetBrush(brush);
        s.Ellipse(r);
        s.SetBrush(old);
    } else {
        s.FillRect(r, brush);
    }
}

// One pin of a block; `first` for the side above (wide box) or left.
void sr_BlockPin(ShapeRenderer& r, int type, int64_t x, int64_t y, const ShapeRect& box, bool wide, bool first,
                 int flags) {
    // (x, y) is the outer end of the pin. The line runs from there straight to the box edge, or
    // stops 8 units short of it when the pin is inverted, leaving room for the bubble: with the
    // top edge at 100 it ends at 92.
    if (type == kPinNone) return;
    platform::DrawSurface& s = *r.surface;
    const bool inverted = type == kPinInverted || type == kPinInvertedClock;
    const bool clock = type == kPinClock || type == kPinInvertedClock;
    const int64_t h = inverted ? 8 : 0;
    const int64_t left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    int64_t ex = x, ey = y;  // where the line meets the bubble or the box
    if (wide)
        ey = first ? top - h : bottom + h;
    else
        ex = first ? left - h : right + h;
    const Point from = r.Place(x, y, flags), to = r.Place(ex, ey, flags);
    s.Line(from.x, from.y, to.x, to.y);
    if (inverted) {
        // A circle of diameter 8 in the gap between the line and the box.
        int64_t cx = x, cy = y;
        if (wide)
            cy = first ? top - 4 : bottom + 4 - 1;
        else
            cx = first ? left - 4 : right + 4 - 1;
        const Point a = r.Place(cx - 4, cy - 4, flags), b = r.Place(cx + 4, cy + 4, flags);
        // The null brush keeps the bubble hollow even when the block itself is drawn solid.
        BrushDesc old = s.SetBrush(BrushDesc::Null());
        s.Ellipse(sr_Rect(a, b));
        s.SetBrush(old);
    }
    // The clock mark is an open wedge: its two feet stand on the box edge 4 units either side of
    // the pin, and its tip points 8 units into the box. An inverted clock pin gets both this and
    // the bubble.
    if (clock) {
        Point points[3];
        if (wide) {
            const int64_t edge = first ? top : bottom, tip = first ? top + 8 : bottom - 8;
            points[0] = r.Place(x - 4, edge, flags);
            points[1] = r.Place(x, tip, flags);
            points[2] = r.Place(x + 4, edge, flags);
        } else {
            const int64_t edge = first ? left : right, tip = first ? left + 8 : right - 8;
            points[0] = r.Place(edge, y - 4, flags);
            points[1] = r.Place(tip, y, flags);
            points[2] = r.Place(edge, y + 4, flags);
        }
        s.Polyline(points, 3);
    }
}

void sr_Text(ShapeRenderer& r, const uint8_t* payload, int32_t size, const Point& c1, const Point& c2, int flags) {
    platform::DrawSurface& s = *r.surface;
    // While ghosting or erasing, the text is reduced to the outline of its rectangle; no font is
    // set up.
    if (r.mode == kDrawModeGhost || r.mode == kDrawModeErase) {
        BrushDesc old = s.SetBrush(BrushDesc::Null());
        s.Rectangle(sr_Rect(c1, c2));
        s.SetBrush(old);
        return;
    }
    const std::string text = PayloadText(payload, size, kTextStringOffset, size);
    const std::string face = PayloadText(payload, size, kTextFaceOffset, kTextFaceSize);
    const int height = PayloadShort(payload, size, 16);
    const uint8_t style = size > 20 ? payload[20] : 0;
    int rotation = 0;
    // Angles are in tenths of a degree. Letters are turned but not mirrored, so the mirrored
    // orientations 4 to 7 share the angles of the plain ones: 5 is lettered like 3, 7 like 1, 6
    // like 2 and 4 like 0.
    switch (r.orientation & 7) {
        case 1: case 7: rotation = 2700; break;
        case 2: case 6: rotation = 1800; break;
        case 3: case 5: rotation = 900; break;
        default: break;
    }
    Rect box = sr_Rect(c1, c2);
    const int o = r.orientation & 7;
    if (o == 1 || o == 2 || o == 6 || o == 7) {
        const int oldLeft = box.left;
        box.left = box.right;
        box.right = sr_Clamp(2 * int64_t(box.right) - oldLeft);
    } else if (o == 3 || o == 5) {
        const int oldTop = box.top;
        box.top = box.bottom;
        box.bottom = sr_Clamp(2 * int64_t(box.bottom) - oldTop);
    }
    platform::FontDesc font;
    font.face = face;
    // A stored height of 0 stands for the default font height. The result is scaled like a
    // coordinate and then held within 2000 either way, which bounds the font a damaged record can
    // ask for.
    const int64_t scaled = r.Scale(height ? height : DefaultFontHeight(), flags);
    font.height = static_cast<int>(std::clamp<int64_t>(scaled, -2000, 2000));
    font.weight = (style & 0x04) ? 700 : 400;
    font.italic = (style & 0x02) != 0;
    font.underline = (style & 0x01) != 0;
    font.strikeout = (style & 0x08) != 0;
    font.escapement = rotation;
    const platform::FontDesc oldFont = s.SetFont(font);
    const platform::BackgroundMode oldMode = s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // In a run display the text takes the colour of the pen already on the surface, because
    // RenderShape leaves the caller's pen in place there.
    const platform::Color oldColor =
        s.SetTextColor((flags & kDrawRunDisplay) ? s.GetPen().color : r.selected ? r.selectColor : r.componentColor);
    const unsigned oldAlign = s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    const int step = s.LineHeight();
    size_t start = 0;
    // Testing with <= lets an empty text or a final line break still give one empty line, and ends
    // the loop because start becomes size + 1 after the last piece. "\r\n" counts as one break: in
    // "AB\r\nC" the first piece ends at 2, end is moved to 3, and the next piece starts at 4.
    for (int line = 0; start <= text.size(); ++line) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view piece(text.data() + start, end - start);
        const int64_t down = int64_t(line) * step;
        Point at{box.left, sr_Clamp(box.top + down)};
        // Successive lines advance across the turned text: to the right at 900, to the left at
        // 2700 and upward at 1800.
        if (rotation == 900) at = Point{sr_Clamp(box.left + down), box.bottom};
        if (rotation == 2700) at = Point{sr_Clamp(box.right - down), box.top};
        if (rotation == 1800) at = Point{box.right, sr_Clamp(box.bottom - down)};
        s.TextOut(at, piece);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    s.SetTextAlign(oldAlign);
    s.SetTextColor(oldColor);
    s.SetBackgroundMode(oldMode);
    s.SetFont(oldFont);
}

void sr_Handles(ShapeRenderer& r, int kind, const Rect& box, const std::vector<Point>& arcEnds, int flags) {
    platform::DrawSurface& s = *r.surface;
    int a = 2;
    // Handles do not grow in step with the zoom; their size moves between three steps so that they
    // stay usable in small and large views. Final output keeps 2.
    if (!(flags & kDrawFinal)) a = r.zoom < 1.0 ? 1 : r.zoom > 8.0 ? 3 : 2;
    const BrushDesc brush = BrushDesc::Solid(r.handleColor);
    Rect h = box;
    if (kind == kShapeRoot) {
        h.right -= 1;
        h.bottom -= 1;
    }
    const int mx = sr_Clamp(h.left + (int64_t(h.right) - h.left) / 2);
    const int my = sr_Clamp(h.top + (int64_t(h.bottom) - h.top) / 2);
    std::vector<Point> at{{h.left, h.top}, {h.right, h.top}, {h.left, h.bottom}, {h.right, h.bottom}};
    // Text gets the four corner handles alone; other kinds that come here also get one in the
    // middle of each side.
    if (kind != kShapeText) {
        at.push_back({mx, h.top});
        at.push_back({mx, h.bottom});
        at.push_back({h.left, my});
        at.push_back({h.right, my});
    }
    for (const Point& p : at) sr_Handle(s, p, a, brush, false);
    // The ends of an arc are round and one step larger, which tells them from the square handles
    // of its box.
    for (const Point& p : arcEnds) sr_Handle(s, p, a + 1, brush, true);
}

}  // namespace

int64_t ShapeRenderer::Scale(int64_t v, int flags) const {
    if (flags & kDrawFinal) return v;
    // The product is bounded before the conversion, since converting a double beyond the range of
    // int64_t is undefined. Truncation goes towards zero: at zoom 0.5 both 5 and -5 lose their
    // fraction and give 2 and -2.
    return static_cast<int64_t>(std::trunc(std::clamp(double(v) * zoom, -1e12, 1e12)));
}

Point ShapeRenderer::Place(int64_t x, int64_t y, int flags) const {
    // The order is scale, turn, mirror, move. The offsets are added after scaling and so must
    // already be in device units. Without scaling or offsets, (10, 4) becomes (-4, 10) in
    // orientation 1 and (-4, -10) in orientation 5, where bit 4 also flips y.
    int64_t px = Scale(x, flags), py = Scale(y, flags);
    switch (orientation & 3) {
        case 0: break;
        case 1: std::swap(px, py); px = -px; break;
        case 2: px = -px; py = -py; break;
        default: std::swap(px, py); py = -py; break;
    }
    if (orientation & 4) py = -py;
    return Point{sr_Clamp(px + offsetX), sr_Clamp(py + offsetY)};
}

void RenderShape(ShapeRenderer& r, const ShapeRect& rect, int kind, int recordFlags, const uint8_t* payload,
                 int32_t size, int orientation, int32_t offsetX, int32_t offsetY, int flags) {
    platform::DrawSurface& s = *r.surface;
    r.orientation = orientation & 7;
    r.offsetX = offsetX;
    r.offsetY = offsetY;
    // W: the record's two corners turned and placed (not put in order).
    const Point c1 = r.Place(rect.left, rect.top, flags), c2 = r.Place(rect.right, rect.bottom, flags);
    const Rect w = sr_Rect(c1, c2);
    Rect handleBox = w;
    std::vector<Point> arcEnds;
    const bool run = (flags & kDrawRunDisplay) != 0;
    PenDesc oldPen;
    BrushDesc oldBrush;
    bool penSet = false, brushSet = false;
    if (flags & kDrawRecord) {
        platform::Color highlight = r.selected ? r.selectColor : r.componentColor;
        // A run display and ghost mode draw with the pen the caller has selected; otherwise the
        // pen shows whether the record is selected. The two flags record what has to be restored
        // below.
        if (!run && r.mode != kDrawModeGhost) {
            oldPen = s.SetPen(PenDesc::Solid(highlight));
            penSet = true;
        }
        const bool filled = (recordFlags & kRecordSolid) || sr_IsFilledKind(kind);
        const bool keepsBrush = kind == kShapeRoot || kind == kShapeLine || kind == kShapeArc ||
                                (kind == kShapeText && run && r.mode == kDrawModeErase);
        // Unfilled kinds need the null brush in every mode, or the surface's current brush would
        // paint over what lies inside their outline. Filled kinds keep the caller's brush in a run
        // display or in ghost mode.
        if (!keepsBrush) {
            if (!filled) {
                oldBrush = s.SetBrush(BrushDesc::Null());
                brushSet = true;
            } else if (!run && r.mode != kDrawModeGhost) {
                oldBrush = s.SetBrush(BrushDesc::Solid(highlight));
                brushSet = true;
            }
        }
        switch (kind) {
            case kShapeLine:
                s.Line(c1.x, c1.y, c2.x, c2.y);
                break;
            case kShapeRectangle:
                s.Rectangle(w);
                break;
            case kShapeEllipse:
                if (!sr_CurveTooLarge(w)) s.Ellipse(w);
                break;
            case kShapeDiamond: {
                const int mx = sr_Clamp(c1.x + (int64_t(c2.x) - c1.x) / 2);
                const int my = sr_Clamp(c1.y + (int64_t(c2.y) - c1.y) / 2);
                // The points are the middles of the four sides, with the first repeated to close
                // the outline. Corners (0, 0) and (20, 10) give (10, 0), (20, 5), (10, 10), (0, 5)
                // and (10, 0).
                const Point points[5] = {{mx, c1.y}, {c2.x, my}, {mx, c2.y}, {c1.x, my}, {mx, c1.y}};
                if (recordFlags & kRecordSolid)
                    s.Polygon(points, 5);
                else
                    s.Polyline(points, 5);
                break;
            }
            case kShapeArc: {
                if (size < kArcPayloadSize) break;
                auto L = [&](int o) { return PayloadLong(payload, size, o); };
                const Rect box = sr_Rect(r.Place(L(0), L(4), flags), r.Place(L(8), L(12), flags));
                Point start = r.Place(L(16), L(20), flags), end = r.Place(L(24), L(28), flags);
                // Mirroring reverses the direction in which an arc runs from start to end.
                // Exchanging the ends keeps the same piece of the ellipse instead of its
                // complement.
                if (r.orientation & 4) std::swap(start, end);
                if (!sr_CurveTooLarge(box)) s.Arc(box, start, end);
                // The handles go around the arc's own box and ends. They are set even when the
                // curve was too large to draw, so the record can still show that it is selected.
                handleBox = box;
                arcEnds = {start, end};
                break;
            }
            case kShapeBlock: {
                const int n = PayloadShort(payload, size, 0);
                // The count comes from the file, so the whole pin table must fit in the payload
                // before any pin is read: 2 pins need 20 + 24 = 44 bytes. A count of 0 is valid
                // and draws the bare box.
                if (n < 0 || 20 + 12LL * n > size) break;
                const ShapeRect raw{PayloadLong(payload, size, 4), PayloadLong(payload, size, 8),
                                    PayloadLong(payload, size, 12), PayloadLong(payload, size, 16)};
                const ShapeRect box = raw.Normalized();
                s.Rectangle(sr_Rect(r.Place(box.left, box.top, flags), r.Place(box.right, box.bottom, flags)));
                // A box wider than high has its pins above and below, any other, a square
                // included, at the left and right. The first n / 2 pins belong to the first side;
                // with 5 pins that is 2 there and 3 opposite.
                const bool wide = box.Height() < box.Width();
                for (int i = 0; i < n; ++i) {
                    const int at = 20 + 12 * i;
                    sr_BlockPin(r, PayloadShort(payload, size, at), PayloadLong(payload, size, at + 4),
                                PayloadLong(payload, size, at + 8), box, wide, i < n / 2, flags);
                }
                break;
            }
            case kShapePolyClosed:
            case kShapePolyOpen: {
                const int n = PayloadShort(payload, size, 0);
                // Unlike a block, a polygon without points is skipped, since points.front() below
                // needs at least one. Three points need 20 + 24 = 44 bytes.
                if (n <= 0 || 20 + 8LL * n > size) break;
                std::vector<Point> points;
                points.reserve(size_t(n) + 1);
                for (int i = 0; i < n; ++i)
                    points.push_back(
                        r.Place(PayloadLong(payload, size, 20 + 8 * i), PayloadLong(payload, size, 24 + 8 * i), flags));
                if (kind == kShapePolyClosed) points.push_back(points.front());
                if (kind == kShapePolyClosed && (recordFlags & kRecordSolid))
                    s.Polygon(points.data(), static_cast<int>(points.size()));
                else
                    s.Polyline(points.data(), static_cast<int>(points.size()));
                break;
            }
            case kShapeText:
                if (size >= kTextStringOffset + 1) sr_Text(r, payload, size, c1, c2, flags);
                break;
            default:
                if (sr_IsDisplayKind(kind)) {
                    // The drawer gets the rectangle twice: turned holds the scaled and turned
                    // corners, possibly out of order, while u is the record's rectangle merely
                    // moved by the offsets. Without a drawer a plain rectangle stands in.
                    const ShapeRect u{sr_Clamp(int64_t(rect.left) + offsetX), sr_Clamp(int64_t(rect.top) + offsetY),
                                      sr_Clamp(int64_t(rect.right) + offsetX),
                                      sr_Clamp(int64_t(rect.bottom) + offsetY)};
                    const ShapeRect turned{c1.x, c1.y, c2.x, c2.y};
                    if (r.displayDrawer)
                        r.displayDrawer->DrawDisplayObject(r, kind, turned, u, flags);
                    else
                        s.Rectangle(w);
                }
                break;
        }
        if (brushSet) s.SetBrush(oldBrush);
        if (penSet) s.SetPen(oldPen);
    }
    if ((flags & kDrawHandles) && r.selected) {
        // A line or current has just its two ends to take hold of, so no box handles are drawn.
        if (kind == kShapeLine || kind == kShapeCurrent) {
            const BrushDesc brush = BrushDesc::Solid(r.handleColor);
            const int a = (flags & kDrawFinal) ? 2 : r.zoom < 1.0 ? 1 : r.zoom > 8.0 ? 3 : 2;
            sr_Handle(s, c1, a, brush, false);
            sr_Handle(s, c2, a, brush, false);
        } else {
            // When the record itself was not drawn in this call, the arc case above has not run,
            // and its box and ends are worked out here for the handles.
            if (kind == kShapeArc && arcEnds.empty() && size >= kArcPayloadSize) {
                auto L = [&](int o) { return PayloadLong(payload, size, o); };
                handleBox = sr_Rect(r.Place(L(0), L(4), flags), r.Place(L(8), L(12), flags));
                Point start = r.Place(L(16), L(20), flags), end = r.Place(L(24), L(28), flags);
                if (r.orientation & 4) std::swap(start, end);
                arcEnds = {start, end};
            }
            sr_Handles(r, kind, handleBox, arcEnds, flags);
        }
    }
}

int DrawPackedShape(ShapeRenderer& r, const Shape* shape, int orientation, int32_t offsetX, int32_t offsetY,
                    int flags) {
    // 0 means there was nothing to draw; a shape cut off by the depth limit still counts as drawn
    // and gives 1.
    if (!shape || shape->blob.empty()) return 0;
    if (r.depth >= kMaxIncludeDepth) return 1;
    ShapeRecordReader reader(shape->blob);
    ShapeRecord record;
    size_t root = 0;
    while (reader.Next(record)) {
        if (record.kind == kShapeRoot) {
            const Shape* link = root < shape->rootLinks.size() ? shape->rootLinks[root] : nullptr;
            // Links are matched to root records by their order in the blob, so the index must
            // advance even for a record that is then skipped; otherwise the later included shapes
            // would get the wrong links.
            ++root;
            if (!link || record.size < kRootPayloadSize) continue;
            const int c = PayloadShort(record.payload, record.size, 8) & 7;
            int64_t ox = 0, oy = 0;
            sr_IncludedOrigin(c, PayloadLong(record.payload, record.size, 0),
                              PayloadLong(record.payload, record.size, 4), link->rect, ox, oy);
            // The origin turned and placed as any point of this shape is.
            r.orientation = orientation & 7;
            r.offsetX = offsetX;
            r.offsetY = offsetY;
            const Point origin = r.Place(ox, oy, flags);
            ++r.depth;
            DrawPackedShape(r, link, ComposeOrientation(orientation, c), origin.x, origin.y, flags);
            --r.depth;
            continue;
        }
        // In a run display the records keep the mark the caller set for the whole part; otherwise
        // each record shows its own selection unless hideSelection is set.
        if (!(flags & kDrawRunDisplay)) r.selected = (record.flags & kRecordSelected) && !r.hideSelection ? 1 : 0;
        ShapeRect rect;
        rect.left = PayloadLong(record.payload, record.size, 0);
        rect.top = PayloadLong(record.payload, record.size, 4);
        rect.right = PayloadLong(record.payload, record.size, 8);
        rect.bottom = PayloadLong(record.payload, record.size, 12);
        RenderShape(r, rect, record.kind, record.flags, record.payload, record.size, orientation, offsetX, offsetY,
                    flags);
    }
    return 1;
}

void DrawShapeObject(ShapeRenderer& r, const ShapeObject& object, int flags) {
    r.selected = (object.flags & kRecordSelected) && !r.hideSelection ? 1 : 0;
    if (object.kind == kShapeRoot) {
        if (!object.link) return;
        // The included shape drawn where the object places it.
        int64_t ox = 0, oy = 0;
        sr_IncludedOrigin(object.orientation, object.rect.left, object.rect.top, object.link->rect, ox, oy);
        // Objects already lie in the coordinates of the shape being edited, so the origin is
        // placed without turn or offset. The turn of the included shape is passed on to
        // DrawPackedShape instead.
        r.orientation = 0;
        r.offsetX = r.offsetY = 0;
        const Point origin = r.Place(ox, oy, flags);
        // Records inside the included shape get no handles of their own, as the object is taken
        // hold of as a whole. DrawPackedShape changes the selected mark for each record, so it is
        // set again before the handles are drawn around the object's rectangle.
        if (flags & kDrawRecord)
            DrawPackedShape(r, object.link, object.orientation, origin.x, origin.y, flags & ~kDrawHandles);
        r.selected = (object.flags & kRecordSelected) && !r.hideSelection ? 1 : 0;
        RenderShape(r, object.rect, kShapeRoot, object.flags, nullptr, 0, 0, 0, 0, flags & ~kDrawRecord);
        return;
    }
    RenderShape(r, object.rect, object.kind, object.flags, object.payload.data(),
                static_cast<int32_t>(object.payload.size()), 0, 0, 0, flags);
}

void DrawShapeObjects(ShapeRenderer& r, const ShapeObjectList& list, int flags, bool override, int overrideFlags) {
    for (const ShapeObject& object : list) {
        // The test looks at the object's own flags, before any override, so an override cannot
        // bring a skipped object back.
        if ((flags & kDrawSkipSelected) && (object.flags & kRecordSelected)) continue;
        if (!override) {
            DrawShapeObject(r, object, flags);
            continue;
        }
        // The override works on a copy, leaving the list untouched. The solid bit is carried over
        // from the object because it decides how the object is filled; its other flags, the
        // selection included, come from overrideFlags.
        ShapeObject copy = object;
        copy.flags = overrideFlags | (object.flags & kRecordSolid);
        DrawShapeObject(r, copy, flags);
    }
}

int DrawComponentShape(ShapeRenderer& r, const SchematicObject* component) {
    // Stored before the tests, so that a null component also clears the part of the previous call.
    r.part = component;
    if (!component || !component->definition) return 0;
    Shape* shape = component->definition->shapeLink;
    // The macro-box sentinel holds no drawing to be made here; 1 reports it as handled, while a
    // missing or empty shape gives 0 through DrawPackedShape.
    if (shape == AutoMacroShape()) return 1;
    r.selected = component->IsSelected() && !r.hideSelection ? 1 : 0;
    // Component positions count in steps of 8 shape units: x1 = 25 gives an offset of 200. The
    // product is formed in 64 bits and clamped, so an extreme position cannot overflow.
    return DrawPackedShape(r, shape, component->orientation & 7, sr_Clamp(8 * int64_t(component->x1)),
                           sr_Clamp(8 * int64_t(component->y1)), kDrawPlacedPart);
}
