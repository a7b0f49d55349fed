/*
 * Draws lines, rectangles, text and dashed paths on a platform surface, taking colours, brushes
 * and pens by colour-table index. The context picks the palette or plain variant of a table row
 * from what its surface reported at construction, and drawing calls do nothing without a surface.
 * Pictures differ from other surfaces: their lines are cut here against one shared clip rectangle,
 * and their text is placed by hand. For dashes, a styled pen is solid and the path holds the
 * pattern, so the pattern must be set before MoveTo and LineTo walk it.
 */
#include "shell/drawcontext.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "shell/ui/colortable.h"

using platform::BrushDesc;
using platform::Color;
using platform::PenDesc;
using platform::Point;
using platform::Rect;

namespace {

// One rectangle serves all contexts, so a clip set for one picture holds for the next until it is
// replaced or ResetClip runs on a picture context.
Rect& dc_PictureClip() {
    static Rect clip;
    return clip;
}

// Coordinates beyond this overflowed the 16-bit drawing of older systems; the
// limit is kept for drawings that ask for it.
constexpr int dc_kCoordinateLimit = 32757;

// Moves the ends of a-b that lie outside lo..hi on the axis `along` onto the
// limits; for lines the other coordinate follows along the line. False when the
// whole line lies outside on that axis.
bool dc_ClipAxis(Point& a, Point& b, bool alongX, int lo, int hi, bool rectangle) {
    auto major = [alongX](Point& p) -> int& { return alongX ? p.x : p.y; };
    auto minor = [alongX](Point& p) -> int& { return alongX ? p.y : p.x; };
    bool swapped = major(a) > major(b);
    // The cuts below assume that a has the lower coordinate. Each exit swaps back, so the caller
    // keeps the direction of its line.
    if (swapped) std::swap(a, b);
    if (major(b) < lo || major(a) > hi) {
        if (swapped) std::swap(a, b);
        return false;
    }
    // The differences are taken in 64 bits so that far-apart ends don't overflow. Span is above
    // zero wherever it divides: a cut happens only when one end lies outside a limit and the other
    // end reaches that limit.
    int64_t span = int64_t(major(b)) - major(a);
    int64_t rise = int64_t(minor(b)) - minor(a);
    if (major(a) < lo) {
        // With a = (-10, 0), b = (10, 20) and lo = 0, span and rise are both 20, so y becomes 0 +
        // 20 * 10 / 20 = 10 and a moves to (0, 10).
        if (!rectangle) minor(a) = static_cast<int>(minor(a) + rise * (lo - major(a)) / span);
        major(a) = lo;
    }
    if (major(b) > hi) {
        // This cut is measured back from b with the original span and rise, so it stays right even
        // if a has just been moved.
        if (!rectangle) minor(b) = static_cast<int>(minor(b) - rise * (int64_t(major(b)) - hi) / span);
        major(b) = hi;
    }
    if (swapped) std::swap(a, b);
    return true;
}

}  // namespace

// ---- construction and colours ---------------------------------------------------------

CDrawContext::CDrawContext(platform::DrawSurface* s) : surface(s) {
    if (!surface) return;
    technology = surface->Technology();
    monochrome = surface->IsMonochrome() ? 1 : 0;
    paletteDevice = surface->UsesPalette() ? 1 : 0;
}

Color CDrawContext::GetColorValue(int index) const {
    const ColorTableRow* row = GetColorRow(index);
    // An index without a table row gives black here, and a null brush or null pen in the two
    // lookups below.
    if (!row) return platform::MakeColor(0, 0, 0);
    return paletteDevice ? row->paletteColor : row->color;
}

BrushDesc CDrawContext::GetBrushObject(int index) const {
    const ColorTableRow* row = GetColorRow(index);
    if (!row) return GetNullBrush();
    return paletteDevice ? row->paletteBrush : row->brush;
}

PenDesc CDrawContext::GetPenObject(int index) const {
    const ColorTableRow* row = GetColorRow(index);
    if (!row) return GetNullPen();
    return paletteDevice ? row->palettePen : row->pen;
}

BrushDesc CDrawContext::SelectBrush(int index) { return SelectBrushHandle(GetBrushObject(index)); }

BrushDesc CDrawContext::SelectBrushHandle(const BrushDesc& brush) {
    return surface ? surface->SetBrush(brush) : BrushDesc::Null();
}

PenDesc CDrawContext::SelectPen(int index) { return SelectPenHandle(GetPenObject(index)); }

PenDesc CDrawContext::SelectPenHandle(const PenDesc& pen) { return surface ? surface->SetPen(pen) : PenDesc::Null(); }

Color CDrawContext::SetTextColorIndex(int index) { return surface ? surface->SetTextColor(GetColorValue(index)) : 0; }

Color CDrawContext::SetBkColorIndex(int index) {
    return surface ? surface->SetBackgroundColor(GetColorValue(index)) : 0;
}

void CDrawContext::RealizeProgramPalette() {
    // Every surface here takes plain RGB: there is no palette to select.
}

// ---- clipping ---------------------------------------------------------------------------

void SetPictureClipRect(const Rect& r) { dc_PictureClip() = r; }
Rect GetPictureClipRect() { return dc_PictureClip(); }

// This sets the surface's clip only. The rectangle that cuts picture lines is set separately
// through SetPictureClipRect.
void CDrawContext::SetClipRect(const Rect& r) {
    if (surface) surface->SetClipRect(r);
}

void CDrawContext::ResetClip() {
    if (IsPicture()) dc_PictureClip() = Rect{};
    // A picture's own clip goes too: what was clipped before must not stay
    // clipped after the caller asked for no clip.
    if (surface) surface->ResetClip();
}

// Returns 1 when something is left to draw, with a and b cut to the limits, and 0 when the line
// misses. Without a picture clip the ends pass through unchanged, unless force asks for the range
// 0 to 32757 on both axes.
int ClipLineToDevice(const CDrawContext& dc, Point& a, Point& b, bool rectangle, bool force) {
    int xlo = 0, ylo = 0, xhi = dc_kCoordinateLimit, yhi = dc_kCoordinateLimit;
    const Rect& clip = dc_PictureClip();
    // Equal left and right edges mean that no picture clip is set; the height is not tested.
    if (dc.IsPicture() && clip.left != clip.right) {
        xlo = std::min(clip.left, clip.right);
        xhi = std::max(clip.left, clip.right);
        ylo = std::min(clip.top, clip.bottom);
        yhi = std::max(clip.top, clip.bottom);
    } else if (!force) {
        return 1;
    }
    // Both axes are tested before anything moves, so a line that misses is
    // left as it was.
    Point ca = a, cb = b;
    // With limits 0 to 100, the line (-50, 60) to (50, 160) is cut at x = 0 to start at y = 110,
    // and the y test then rejects it.
    if (!dc_ClipAxis(ca, cb, true, xlo, xhi, rectangle)) return 0;
    // A line that passes beside a corner lies wholly above or below once its
    // x span is cut: the y test then finds it outside.
    if (!dc_ClipAxis(ca, cb, false, ylo, yhi, rectangle)) return 0;
    a = ca;
    b = cb;
    return 1;
}

// ---- drawing ---------------------------------------------------------------------------

void CDrawContext::DrawLineOrRect(int x1, int y1, int x2, int y2, bool rectangle) {
    if (!surface) return;
    Point a{x1, y1}, b{x2, y2};
    if (!ClipLineToDevice(*this, a, b, rectangle, false)) return;
    if (rectangle) {
        surface->Rectangle(Rect{a.x, a.y, b.x, b.y});
    } else {
        surface->MoveTo(a);
        surface->LineTo(b);
    }
}

int CDrawContext::DrawTextAligned(std::string_view text, Rect& r, unsigned flags) {
    if (!surface) return 0;
    // Measuring draws nothing, so pictures can do it as any surface does.
    if (!IsPicture() || (flags & platform::TextBox::CalcRect)) return surface->DrawTextBox(text, r, flags);
    platform::Size extent = surface->GetTextExtent(text);
    int x = r.left;
    int y = r.top;
    // Text 40 wide in a rectangle 100 wide starting at 10 begins at 10 + 60 / 2 = 40. Text wider
    // than the rectangle sticks out on both sides. Center wins if Right is set too.
    if (flags & platform::TextBox::Center)
        x = r.left + (r.Width() - extent.cx) / 2;
    else if (flags & platform::TextBox::Right)
        x = r.right - extent.cx;
    if (flags & platform::TextBox::VCenter) y = r.top + (r.Height() - extent.cy) / 2;
    // The point computed above is the top left corner of the text, so the alignment must match it.
    // Both settings are put back after drawing.
    unsigned align = surface->SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    platform::BackgroundMode mode = surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    surface->TextOut(Point{x, y}, text);
    surface->SetBackgroundMode(mode);
    surface->SetTextAlign(align);
    return extent.cy;
}

// The other rectangle may have its edges in either order, but r must already be ordered. An r of
// 10 to 20 joined with 30 to 5 becomes 5 to 30. Empty rectangles get no special treatment and
// still stretch the result.
void UnionRectWithRect(Rect& r, const Rect& other) {
    r.left = std::min({r.left, other.left, other.right});
    r.top = std::min({r.top, other.top, other.bottom});
    r.right = std::max({r.right, other.left, other.right});
    r.bottom = std::max({r.bottom, other.top, other.bottom});
}

// ---- styled lines ------------------------------------------------------------------------

int BuildDashPattern(int* lengths, unsigned flags, int width, int pattern) {
    // No lengths means a solid line, and the array stays untouched.
    if (pattern <= 0) return 0;
    // A hairline draws one pixel wide, and its dashes scale from that.
    int w = std::max(width, 1);
    // Round caps extend past both ends of a dash, so the drawn lengths shrink and the gaps grow.
    // At width 4, dash, dot and gap are 12, 4 and 4 with flat caps, but 8, 1 and 8 with round
    // ones.
    bool round = (flags & 0xFF) != 0;
    int dash = round ? 2 * w : 3 * w;
    int dot = round ? 1 : w;
    int gap = round ? 2 * w : w;
    // Copied before the gap is tripled, so pattern 6 gets six times the basic gap: a flat pen of
    // width 1 gives a dash of 18 and a gap of 6.
    int dashGap = gap;
    if (pattern >= 6) {
        dot *= 3;
        dash *= 6;
        gap *= 3;
        if (pattern == 6) dashGap *= 6;
    }
    int n = 0;
    switch (pattern) {
    case 1:
    case 6:
        lengths[n++] = dash;
        lengths[n++] = dashGap;
        return n;
    case 2:
    case 7:
        lengths[n++] = dot;
        lengths[n++] = gap;
        return n;
    default: break;
    }
    // Lengths are written in pairs of drawn piece and gap, and LinePath relies on that even count.
    // Three dots make the longest list, 8 entries, which the caller's array must hold.
    int dots = pattern == 3 || pattern == 8 ? 1 : pattern == 4 || pattern == 9 ? 2 : 3;
    lengths[n++] = dash;
    lengths[n++] = gap;
    for (int i = 0; i < dots; ++i) {
        lengths[n++] = dot;
        lengths[n++] = gap;
    }
    return n;
}

void MakeStyledPen(PenDesc& pen, LinePath& path, unsigned flags, int width, int pattern, Color color) {
    int lengths[kMaxDashLengths];
    int count = BuildDashPattern(lengths, flags, width, pattern);
    path.SetPattern(lengths, count);
    pen = PenDesc::Solid(color, width);
    bool round = (flags & 0xFF) != 0;
    pen.cap = round ? platform::PenCap::Round : platform::PenCap::Flat;
    pen.join = round ? platform::PenJoin::Round : platform::PenJoin::Miter;
}

void MakeStyledPenFromIndex(PenDesc& pen, LinePath& path, unsigned flags, int width, int pattern, int colorIndex) {
    Color color = 0;
    // A path with a context follows that context's palette choice; one without takes the plain
    // table colour, or 0 for an unknown index.
    if (path.dc) {
        color = path.dc->GetColorValue(colorIndex);
    } else if (const ColorTableRow* row = GetColorRow(colorIndex)) {
        color = row->color;
    }
    MakeStyledPen(pen, path, flags, width, pattern, color);
}

void LinePath::SetPattern(const int* values, int n) {
    lengths.clear();
    // Lengths below 1 are raised to 1, so each segment covers at least one step.
    if (values && n > 0)
        for (int i = 0; i < n; ++i) lengths.push_back(std::max(values[i], 1));
    count = static_cast<int>(lengths.size());
    segment = 0;
    left = count ? lengths[0] : 0;
}

void LinePath::MoveTo(int px, int py) {
    // A new start begins with a full first dash, whereas successive LineTo calls carry the pattern
    // on around corners.
    segment = 0;
    left = count ? lengths[0] : 0;
    x = px;
    y = py;
    if (dc && dc->surface) dc->surface->MoveTo(Point{px, py});
}

void LinePath::LineTo(int ex, int ey) {
    platform::DrawSurface* s = dc ? dc->surface : nullptr;
    if (count == 0) {
        x = ex;
        y = ey;
        if (s) s->LineTo(Point{ex, ey});
        return;
    }
    int dx = ex - x, dy = ey - y;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int ax = std::abs(dx), ay = std::abs(dy);
    bool xMajor = ax >= ay;
    int steps = xMajor ? ax : ay;
    int shorter = xMajor ? ay : ax;
    // Integer stepping along the longer axis. For dx = 4 and dy = 2 the error runs 4, 0, then -4,
    // which is reset to 4 as y moves, so y advances on steps 2 and 4.
    int error = steps;
    for (int i = 0; i < steps; ++i) {
        error -= 2 * shorter;
        if (error < 0) {
            error += 2 * steps;
            if (xMajor)
                y += sy;
            else
                x += sx;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
        // Lengths are counted in steps of the longer axis, so dashes on a diagonal come out longer
        // than on a level line.
        if (--left > 0) continue;
        segment = (segment + 1) % count;
        left = lengths[segment];
        if (!s) continue;
        if (segment & 1)
            s->LineTo(Point{x, y});  // a dash ended here
        else
            s->MoveTo(Point{x, y});  // a gap ended here
    }
    x = ex;
    y = ey;
    // A dash still open is drawn up to the end point. Within a gap only the pen moves, so that the
    // next piece starts from the right place.
    if (s && (segment & 1) == 0)
        s->LineTo(Point{ex, ey});
    else if (s)
        s->MoveTo(Point{ex, ey});
}
