/*
 * Draws the live parts of a schematic, such as LEDs, digit displays, switches, meters, bars,
 * relays and motors, on the renderer's surface. One call works out the box of a record, picks a
 * branch by its kind, reads the part's attributes and its stored run state, and draws through a
 * canvas that maps shape coordinates to the surface. Drawing also feeds input: switches and meters
 * store in their run state the surface rectangles where they were drawn. Run state is used only in
 * normal mode and when a state store is present, so erase and ghost passes fall back to fixed
 * defaults. Helpers that change the font or text settings put them back themselves, while the pen
 * and brush are put back when the canvas goes out of scope.
 */
#include "library/display_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "library/compedit.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fonts.h"

using platform::BrushDesc;
using platform::PenDesc;
using platform::Point;
using platform::Rect;

platform::Color DisplayColour(int index) { return GetPaletteColor(index, true); }

namespace {

constexpr uint8_t kNoColour = 74;  // a component without its own colour

// Draws in the record's shape coordinates; every point goes through the
// part's orientation and position. Pen and brush are put back on leaving.
class dd_Canvas {
public:
    dd_Canvas(ShapeRenderer& r, int flags)
        : r_(r), s_(*r.surface), flags_(flags), pen_(s_.GetPen()), brush_(s_.GetBrush()) {}
    // Branches may leave any pen or brush selected when they break out of the switch, because this
    // puts back the pair that was current when the canvas was made.
    ~dd_Canvas() {
        s_.SetPen(pen_);
        s_.SetBrush(brush_);
    }
    Point P(int64_t x, int64_t y) const { return r_.Place(x, y, flags_); }
    void Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        s_.MoveTo(P(x1, y1));
        s_.LineTo(P(x2, y2));
    }
    // Maps two opposite corners and sorts them, since a turn or mirror can swap their order.
    // Corners landing on (30, 10) and (10, 40) give the rectangle 10, 10, 30, 40.
    Rect Turned(int64_t l, int64_t t, int64_t rt, int64_t b) const {
        const Point a = P(l, t), c = P(rt, b);
        return Rect{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    }
    void Box(int64_t l, int64_t t, int64_t rt, int64_t b) { s_.Rectangle(Turned(l, t, rt, b)); }
    void Oval(int64_t l, int64_t t, int64_t rt, int64_t b) { s_.Ellipse(Turned(l, t, rt, b)); }
    // The left (side 0) or right (side 1) half of the box's ellipse, between
    // its top-middle and bottom-middle points.
    void HalfArc(int64_t l, int64_t t, int64_t rt, int64_t b, int side) {
        // The order of start and end decides which half is drawn, so side 1 runs from bottom to
        // top where side 0 runs from top to bottom.
        const int64_t mx = l + (rt - l) / 2;
        Point from = P(mx, side ? b : t), to = P(mx, side ? t : b);
        // Swapping the ends selects the opposite half of the same ellipse on the surface, as
        // orientations with this bit set need.
        if (r_.orientation & 4) std::swap(from, to);
        s_.Arc(Turned(l, t, rt, b), from, to);
    }
    // The offsets of 2 are added after mapping, so a dot stays 4 units across at any scale. It is
    // hollow in normal mode and takes the current brush otherwise.
    void Dot(int64_t x, int64_t y) {
        const Point c = P(x, y);
        BrushDesc old = s_.GetBrush();
        if (r_.mode == kDrawModeNormal) s_.SetBrush(BrushDesc::Null());
        s_.Ellipse(Rect{c.x - 2, c.y - 2, c.x + 2, c.y + 2});
        s_.SetBrush(old);
    }
    // A hexagonal seven-segment bar of thickness b between two points.
    void Segment(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int b) {
        // The direction is judged after mapping, so a bar that is horizontal in the shape may take
        // the vertical branch once the part is turned. The ends must share an x or a y on the
        // surface, because each branch uses only one point's cross coordinate.
        Point a = P(x1, y1), c = P(x2, y2);
        const int g = b / 2;
        Point pts[6];
        if (a.y == c.y) {
            // The ends are put in rising order so that the points below shorten the bar rather
            // than lengthen it, whichever way the part is turned.
            if (a.x > c.x) std::swap(a, c);
            const int y = a.y;
            // With b = 8 and a bar from (10, 20) to (50, 20), g is 4 and the points are (12, 20),
            // (15, 16), (45, 16), (48, 20), (45, 24), (15, 24). The tips stop 2 units inside the
            // tapered ends, which keeps neighbouring bars apart.
            pts[0] = {a.x + g - 2, y}, pts[1] = {a.x + b - 3, y - g}, pts[2] = {c.x - b + 3, y - g};
            pts[3] = {c.x - g + 2, y}, pts[4] = {c.x - b + 3, y + g}, pts[5] = {a.x + b - 3, y + g};
        } else {
            if (a.y > c.y) std::swap(a, c);
            const int x = a.x;
            pts[0] = {x, a.y + g - 2}, pts[1] = {x - g, a.y + b - 3}, pts[2] = {x - g, c.y - b + 3};
            pts[3] = {x, c.y - g + 2}, pts[4] = {x + g, c.y - b + 3}, pts[5] = {x + g, a.y + b - 3};
        }
        s_.Polygon(pts, 6);
    }
    // A label `height` units high whose top-left (top-right, top-middle) is
    // at (x, y), in the colour of the default font; and its rectangle.
    platform::FontDesc LabelFont(int64_t height, bool bold) const {
        platform::FontDesc font = platform::DefaultFont();
        font.height = static_cast<int>(height);
        if (bold) font.weight = 700;
        return font;
    }
    // Works on its own copy, so one base font can serve both the bold and the plain labels of a
    // meter.
    static platform::FontDesc Bold(platform::FontDesc font, bool bold) {
        if (bold) font.weight = 700;
        return font;
    }
    // Must place the text as Label does, including centre winning over alignRight, or the
    // rectangle would not cover the drawn words. For an anchor at x = 100 and text 40 wide, the
    // left edge is 80 when centred, 60 when right-aligned and 100 otherwise. The result is in
    // surface coordinates and reaches 2 units below the text.
    Rect LabelRect(const char* text, int64_t x, int64_t y, const platform::FontDesc& font, bool alignRight,
                   bool centre) {
        const platform::FontDesc old = s_.SetFont(font);
        const platform::Size size = s_.GetTextExtent(text);
        s_.SetFont(old);
        const Point p = P(x, y);
        const int left = centre ? p.x - size.cx / 2 : alignRight ? p.x - size.cx : p.x;
        return Rect{left, p.y, left + size.cx, p.y + size.cy + 2};
    }
    void Label(const char* text, int64_t x, int64_t y, int64_t height, bool alignRight, bool centre, bool bold) {
        Label(text, x, y, LabelFont(height, bold), alignRight, centre);
    }
    // Only the anchor point is mapped through the part's orientation; the alignment then spreads
    // the text from there. The background is transparent so that the case or dial behind the
    // letters stays visible.
    void Label(const char* text, int64_t x, int64_t y, const platform::FontDesc& font, bool alignRight, bool centre) {
        const platform::FontDesc old = s_.SetFont(font);
        const platform::Color colour = s_.SetTextColor(DisplayColour(ItemStyleTable[kItemStatusBarText].color));
        const unsigned align = s_.SetTextAlign((centre      ? platform::TextAlign::Center
                                                : alignRight ? platform::TextAlign::Right
                                                             : platform::TextAlign::Left) |
                                               platform::TextAlign::Top);
        const platform::BackgroundMode mode = s_.SetBackgroundMode(platform::BackgroundMode::Transparent);
        s_.TextOut(P(x, y), text);
        // The four settings are undone in the reverse of the order in which they were made, using
        // the old values that the setters returned.
        s_.SetBackgroundMode(mode);
        s_.SetTextAlign(align);
        s_.SetTextColor(colour);
        s_.SetFont(old);
    }
    // One character cell of the digital meter: a black box with the
    // character's segments lit in colour 9.
    void DigitCell(int64_t a, int64_t b, int64_t d, int64_t e, char ch) {
        // In other modes the cell takes whatever pen and brush are current. The pen chosen here
        // stays selected after the call, so what the meter draws next in normal mode uses it too.
        if (r_.mode == kDrawModeNormal) {
            Pen(0);
            Brush(0);
        }
        Box(a, b, d, e);
        // Bar thickness is a sixteenth of the longer side plus one, and never below 3. A cell of
        // 40 by 64 gives 2 and 4, so f is 5; a cell of 20 by 30 gives 1 and 1, so f is 3.
        int f = static_cast<int>(std::max(std::llabs(d - a) / 16, std::llabs(e - b) / 16));
        f = f >= 2 ? f + 1 : 3;
        const int64_t h = b + f, bottom = e - f, mid = h + (bottom - h) / 2, m = a + f, right = d - f;
        if (r_.mode == kDrawModeNormal) Brush(kDisplayLitColour);
        // The filled box alone covers whatever the cell showed, so erasing needs no segments.
        if (r_.mode == kDrawModeErase) return;
        // The point is a square of side f in the lower right corner, and the minus below is a
        // plain bar through the middle; neither goes through the segment table.
        if (ch == '.') {
            Box(right - f, bottom - f, right, bottom);
            return;
        }
        if (ch == '-') {
            Box(m - 3, mid - f / 2, right + 3, mid + f / 2);
            return;
        }
        // Bit n of the mask lights row n of the table, so the rows must keep this order: top,
        // upper right, lower right, bottom, lower left, upper left, middle.
        const unsigned lit = DigitCellSegments(ch);
        const int64_t ends[kSegmentCount][4] = {{m, h, right, h},          {right, h, right, mid},
                                                {right, mid, right, bottom}, {m, bottom, right, bottom},
                                                {m, mid, m, bottom},         {m, h, m, mid},
                                                {m, mid, right, mid}};
        for (int n = 0; n < kSegmentCount; ++n)
            if (lit & (1u << n)) Segment(ends[n][0], ends[n][1], ends[n][2], ends[n][3], f);
    }
    // The meter's label font: from the default record at 10 x `room` tenths of
    // a point, lowered a point at a time while a line of it is taller than
    // `room` (the default height when even one point is too tall). Taller
    // settings never measure shorter, so the largest that fits is searched by
    // halves.
    platform::FontDesc FittedLabelFont(int64_t room) {
        FontSpec spec;
        spec.SetDefault();
        platform::FontDesc font;
        FontSpecToLogFont(spec, font);
        // A box too cramped for labels gives a room of zero or less, and the default font comes
        // back without any measuring.
        if (room <= 0) return font;
        const int64_t dpi = s_.PixelsPerInchY() > 0 ? s_.PixelsPerInchY() : 96;
        // Turns tenths of a point into pixels, with 360 added to round to nearest. For 12 points
        // at 96 dpi, (120 * 96 + 360) / 720 is 16, so the height is -16; the sign asks for
        // character height, as in a Windows LOGFONT.
        auto heightAt = [&](int64_t tenths) { return -static_cast<int>((tenths * dpi + 360) / 720); };
        // Each probe leaves its own height in font, whether it fits or not, so the height has to
        // be set again once the search ends.
        auto fits = [&](int64_t tenths) {
            font.height = heightAt(tenths);
            const platform::FontDesc old = s_.SetFont(font);
            const int64_t measured = s_.GetTextExtent("Digital").cy;
            s_.SetFont(old);
            return measured <= room;
        };
        // Zero is never measured; it stands for "nothing fits". The upper end starts at as many
        // points as there are units of room.
        int64_t lo = 0, hi = std::min<int64_t>(room, 3276);  // points; lo always "fits"
        while (lo < hi) {
            // Rounding up is what ends the loop: with lo = 4 and hi = 5, rounding down would try 4
            // for ever. With room 12 and 9 the largest that fits, the probes are 6, 9, 11 and 10,
            // after which lo and hi meet at 9.
            const int64_t mid = lo + (hi - lo + 1) / 2;
            if (fits(mid * 10))
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo > 0) {
            font.height = heightAt(lo * 10);
        } else {
            // Converts the default record again, because the failed probes have overwritten the
            // height it gave at first.
            FontSpecToLogFont(spec, font);
        }
        return font;
    }
    // The height of a line of text in the default font, in drawing units.
    int64_t TextHeight(const char* text) {
        const platform::FontDesc old = s_.SetFont(platform::DefaultFont());
        const int64_t height = s_.GetTextExtent(text).cy;
        s_.SetFont(old);
        return height;
    }
    // These four setters do not put anything back. The choice holds until the next one, so a
    // branch that needs the earlier pen or brush has to save it itself.
    void Brush(int colour) { s_.SetBrush(BrushDesc::Solid(DisplayColour(colour))); }
    void NullBrush() { s_.SetBrush(BrushDesc::Null()); }
    void Pen(int colour) { s_.SetPen(PenDesc::Solid(DisplayColour(colour))); }
    void NullPen() { s_.SetPen(PenDesc::Null()); }
    platform::DrawSurface& Surface() { return s_; }
    // The length of the connecting leads, and the unit by which most kinds space them. Final
    // drawing uses a plain 8, other drawing the renderer's scaled value.
    int Scaled8() const { return static_cast<int>((flags_ & kDrawFinal) ? 8 : r_.Scale(8, flags_)); }

private:
    // Members are initialised in this order: s_ is bound through the renderer, and pen_ and brush_
    // are read from s_, so they have to stay below it.
    ShapeRenderer& r_;
    platform::DrawSurface& s_;
    int flags_;
    PenDesc pen_;
    BrushDesc brush_;
};

// Never returns null, so callers can compare or test the first character directly. A missing
// attribute reads as empty text, which makes a switch without STATE count as on in the kinds that
// test for "0" and as open or down in those that look for a word.
const char* dd_Attribute(const SchematicObject* part, int id) {
    const char* text = part ? GetAttributeText(part, id) : nullptr;
    return text ? text : "";
}

// Falls back on empty text, on a parse error and on an infinite or NaN result, so the meter and
// bar geometry gets no such value from an attribute. A written "0" is a real value and does not
// fall back.
double dd_Number(const SchematicObject* part, int id, double fallback) {
    const char* text = dd_Attribute(part, id);
    if (!*text) return fallback;
    int error = 0;
    const double v = ParseNumber(text, &error);
    return error || !std::isfinite(v) ? fallback : v;
}

// A part without its own colour, or no part at all, is drawn in colour 0.
int dd_ComponentColour(const SchematicObject* part) {
    return part && part->borderColor != kNoColour ? part->borderColor : 0;
}

}  // namespace

// The two boxes serve different purposes: w is already in surface coordinates and is used as it
// stands, while u, less the renderer's offset, gives the shape coordinates that the canvas then
// turns and places.
void DisplayObjectDrawer::DrawDisplayObject(ShapeRenderer& r, int kind, const ShapeRect& w, const ShapeRect& u,
                                            int flags) {
    dd_Canvas c(r, flags);
    platform::DrawSurface& s = c.Surface();
    const bool normal = r.mode == kDrawModeNormal;
    const bool run = (flags & kDrawRunDisplay) != 0;
    // A non-null part also proves that states_ is set and the mode is normal; the branches rely on
    // this when they dereference states_. Switch branches read r.part instead, so their position
    // shows in erase and ghost passes as well.
    const SchematicObject* part = normal && states_ ? r.part : nullptr;
    // R: the record's box in shape coordinates.
    const int64_t left = int64_t(u.left) - r.offsetX, top = int64_t(u.top) - r.offsetY;
    // Widened before subtracting, so the difference cannot overflow an int. Width and height may
    // come out negative for a record drawn backwards, and some branches below take their sign into
    // account.
    const int64_t right = int64_t(u.right) - r.offsetX, bottom = int64_t(u.bottom) - r.offsetY;
    const int64_t width = right - left, height = bottom - top;
    const Rect W{std::min(w.left, w.right), std::min(w.top, w.bottom), std::max(w.left, w.right),
                 std::max(w.top, w.bottom)};
    // Records where a click operates the switch, in surface coordinates and therefore valid for
    // the current view only. Nothing is stored in erase or ghost passes or while the component
    // editor is open, so the last normal drawing stands.
    auto hot = [&](int64_t l, int64_t t, int64_t rt, int64_t b) {
        if (!states_ || !normal || !r.part || IsComponentEditorOpen()) return;
        if (auto* state = TakeDisplayState<SwitchDisplayState>(*states_, r.part))
            state->click = c.Turned(l, t, rt, b);
    };

    switch (kind) {
        case kShapeLed: {
            // The editor shows the part as defined, not as the last run left it.
            int colour = 0;
            if (run && part && !IsComponentEditorOpen())
                if (auto* state = FindDisplayState<LedDisplayState>(*states_, part)) colour = state->colour;
            // Colour 0 is what shows outside a run, before any state exists and while the editor
            // is open.
            c.Brush(colour);
            c.NullPen();
            s.RoundRect(W, 4, 4);
            break;
        }
        case kShapeSevenSegment: {
            // In erase and ghost modes the pen and brush already on the surface are kept.
            if (normal) {
                c.Brush(dd_ComponentColour(r.part));
                c.NullPen();
            }
            s.Rectangle(W);
            const int g = static_cast<int>(std::max({std::llabs(width) / 16, std::llabs(height) / 16, 3LL}));
            // Insets follow the sign of the box so that they point inwards. With left = 100, right
            // = 20 and g = 5, the bars run from 95 to 25 instead of spilling outside.
            const int64_t sx = width < 0 ? -1 : 1, sy = height < 0 ? -1 : 1;
            const int64_t l = left + sx * g, rt = right - sx * g, t = top + sy * g, b = bottom - sy * g;
            const int64_t mid = t + (b - t) / 2;
            // The box just drawn already covers the old digit.
            if (r.mode == kDrawModeErase) break;
            if (normal) c.Brush(kDisplayLitColour);
            const SevenSegmentDisplayState* state =
                run && part ? FindDisplayState<SevenSegmentDisplayState>(*states_, part) : nullptr;
            const int64_t ends[kSegmentCount][4] = {{l, t, rt, t},   {rt, t, rt, mid}, {rt, mid, rt, b}, {l, b, rt, b},
                                                    {l, mid, l, b},  {l, t, l, mid},   {l, mid, rt, mid}};
            for (int n = 0; n < kSegmentCount; ++n) {
                // The state holds a colour index per segment, not an on/off flag. Without a run
                // state the lit colour set above applies to the whole digit.
                if (state && normal) c.Brush(state->segments[n]);
                c.Segment(ends[n][0], ends[n][1], ends[n][2], ends[n][3], g);
            }
            break;
        }
        case kShapeSwitch: {
            // Any STATE but "0" drives the switch's output high, so it is drawn on.
            const bool on = r.part && std::strcmp(dd_Attribute(r.part, kAttrState), "0") != 0;
            // The box is cut in thirds: contacts end at the first, the arm spans the second and
            // the output leaves from the last at half height. A width of 90 puts these at 30 and
            // 60.
            const int64_t m = width / 3, h = left + m, f = right - m, l = top + height / 2;
            c.Line(h, on ? top : bottom, f, l);
            c.Line(left, top, h, top);
            c.Line(f, l, right, l);
            c.Line(left, bottom, h, bottom);
            hot(h, top, f, bottom);
            // Draws a stroke beside the upper contact and a ring beside the lower one, like 1 and
            // 0, matching the arm's on and off positions. With ninths of 10 and 6 the stroke is 10
            // high and the ring 6 wide by 10 high.
            const int64_t m9 = width / 9, o9 = height / 9, small = std::min(m9, o9), large = std::max(m9, o9);
            c.Line(left + m9, top + large + 2, left + m9, top + 2);
            {
                const BrushDesc old = s.SetBrush(BrushDesc::Null());
                c.Oval(left + m9 - small / 2, bottom - 2 - large, left + m9 - small / 2 + small, bottom - 2);
                s.SetBrush(old);
            }
            const Point d = c.P(f, l);
            s.Ellipse(Rect{d.x - 2, d.y - 2, d.x + 4, d.y + 4});
            break;
        }
        case kShapeSpstSwitch: {
            // Only CLOSED, in either case, closes the switch; a missing or different STATE draws
            // it open.
            const bool closed = CompareNoCase(dd_Attribute(r.part, kAttrState), "CLOSED") == 0;
            const int64_t f = width / 3, g = left + f, e = right - f, h = top + height / 2;
            if (closed) {
                c.Line(left, h, right, h);
            } else {
                c.Line(left, h, g, h);
                // The open arm rises from the left contact to the top edge, and the clickable area
                // is the middle third over the full height.
                c.Line(g, h, e, top);
                c.Line(e, h, right, h);
            }
            hot(g, top, e, bottom);
            c.Dot(g, h);
            c.Dot(e, h);
            break;
        }
        case kShapeSpdtSwitch: {
            // Any STATE other than UP, including none, puts the arm on the lower contact.
            const bool up = CompareNoCase(dd_Attribute(r.part, kAttrState), "UP") == 0;
            const int64_t h = width / 3, e = left + h, f = right - h, d = top + height / 2;
            c.Line(left, top, e, top);
            c.Line(left, bottom, e, bottom);
            if (up)
                c.Line(e, top, f, d);
            else
                c.Line(f, d, e, bottom);
            c.Line(f, d, right, d);
            hot(e, top, f, bottom);
            c.Dot(f, d);
            c.Dot(e, bottom);
            c.Dot(e, top);
            break;
        }
        case kShapeDpstSwitch: {
            const bool closed = CompareNoCase(dd_Attribute(r.part, kAttrState), "CLOSED") == 0;
            // The two poles lie one third down and on the bottom edge, and each open arm rises by
            // a third. At a height of 90 the first goes from 30 up to 0 and the second from 90 up
            // to 60.
            const int64_t d = height / 3, p1 = top + d, p2 = p1 + d, f = width / 3, e = left + f, g = right - f;
            if (closed) {
                c.Line(left, p1, right, p1);
                c.Line(left, bottom, right, bottom);
            } else {
                c.Line(left, p1, e, p1);
                c.Line(e, p1, g, top);
                c.Line(g, p1, right, p1);
                c.Line(left, bottom, e, bottom);
                c.Line(e, bottom, g, p2);
                c.Line(g, bottom, right, bottom);
            }
            c.Dot(e, p1);
            c.Dot(g, p1);
            hot(e, top, g, bottom);
            c.Dot(e, bottom);
            c.Dot(g, bottom);
            break;
        }
        case kShapeAnalogLed: {
            int colour = kDisplayLitColour;
            // Outside the editor the part's own colour index is used even without a run, and the
            // state is made if there is none. With the editor open, the state is only looked up
            // and the default lit colour is kept.
            if (part && !IsComponentEditorOpen()) {
                const char* index = dd_Attribute(part, kAttrColorIndex);
                // Text that does not start with a number gives colour 0, since atoi returns 0 for
                // it.
                if (*index) colour = std::atoi(index);
                auto* state = TakeDisplayState<AnalogLedDisplayState>(*states_, part);
                if (run && !state->on) colour = fill_;
            } else if (part && run) {
                const auto* state = FindDisplayState<AnalogLedDisplayState>(*states_, part);
                if (state && !state->on) colour = fill_;
            }
            if (normal) c.Brush(colour);
            if (r.mode == kDrawModeGhost) c.NullBrush();
            // The dome is an ellipse centred on f, and the penless body is then filled over its
            // lower half, leaving only the curve on top. At a height of 80, g is 10, the ellipse
            // spans 0 to 21 and the body starts at 11. The sides and base are drawn as lines
            // afterwards, so the join shows no edge.
            const int64_t g = height / 8, f = top + g, e = bottom - g;
            c.Oval(left, top, right, 2 * f - top + 1);
            {
                const PenDesc old = s.SetPen(PenDesc::Null());
                c.Box(left, f + 1, right + 1, e + 1);
                s.SetPen(old);
            }
            c.Line(left, f, left, e);
            c.Line(left, e, right, e);
            c.Line(right, e, right, f);
            const int o = c.Scaled8();
            // The legs move in from the edges only when that leaves at least a lead length between
            // them. With o = 8 a width of 24 insets them by 8, while 23 keeps them at the edges.
            const int64_t inset = std::llabs(width) >= 3 * o ? o : 0;
            c.Line(left + inset, e, left + inset, bottom);
            c.Line(right - inset, e, right - inset, bottom);
            break;
        }
        case kShapeTrafficLight: {
            if (normal) {
                c.Brush(dd_ComponentColour(r.part));
                if (r.selected)
                    s.SetPen(PenDesc::Solid(r.selectColor));
                else
                    c.Pen(dd_ComponentColour(r.part));
            }
            // The left eighth of the width is kept for the three leads, and the housing takes the
            // rest.
            const int64_t d = left + width / 8, hw = right - d;
            c.Box(d, top, right, bottom);
            // The lamp diameter is the smaller of what the width and the height allow, each with a
            // tenth as margin. For a housing 70 wide and 200 high that is min(56, 40) = 40, the
            // gap is (200 - 120) / 4 = 20, and the lamps start at 20, 80 and 140.
            const int64_t h = std::min<int64_t>(hw - 2 * int64_t(0.1 * double(hw)),
                                                (height - 4 * int64_t(0.1 * double(height))) / 3);
            const int64_t cx = d + hw / 2, gap = (height - 3 * h) / 4;
            const TrafficLightDisplayState* state =
                run && part ? FindDisplayState<TrafficLightDisplayState>(*states_, part) : nullptr;
            if (normal) {
                const int lit[3] = {9, 11, 10};
                const PenDesc old = s.SetPen(PenDesc::Null());
                for (int lamp = 0; lamp < 3; ++lamp) {
                    // Without a run state the three lamps are drawn lit, so the part can be
                    // recognised in the schematic; during a run a dark lamp takes colour 7.
                    c.Brush(!state || state->Lit(lamp) ? lit[lamp] : 7);
                    const int64_t y = top + gap + lamp * (h + gap);
                    c.Oval(cx - h / 2, y, cx - h / 2 + h, y + h);
                }
                s.SetPen(old);
            }
            const int a = c.Scaled8();
            for (int k : {1, 3, 5}) c.Line(left, top + k * a, d, top + k * a);
            break;
        }
        case kShapeMeter: {
            double value = 0, low = 0, high = 10.0;
            bool ammeter = false, digital = false, autoscale = true;
            std::string scaleText;
            MeterDisplayState* state = nullptr;
            if (part && !IsComponentEditorOpen()) {
                // Has to be asked before the next line, which makes the state and would hide that
                // there was none.
                const bool made = !FindDisplayState<MeterDisplayState>(*states_, part);
                state = TakeDisplayState<MeterDisplayState>(*states_, part);
                // A meter never run yet follows its AUTOSCALE as the run's
                // set-up would, so that it shows its own LOW to HIGH until then.
                if (made) state->autoscale = MeterAutoscaleOn(GetAttributeText(part, kAttrAutoscale)) ? 1 : 0;
                ammeter = MeterIsAmmeter(dd_Attribute(part, kAttrAmpsOrVolts));
                digital = CompareNoCase(dd_Attribute(part, kAttrAnalogOrDigital), "DIGITAL") == 0;
                autoscale = state->autoscale != 0;
            }
            if (run && state) {
                // An analog meter on autoscale works out its own range from its state. Otherwise
                // the attributes are read again while no analysis is running, so an edited LOW,
                // HIGH or SCALE shows at once, and are left alone during one.
                if (autoscale && !digital) {
                    state->AutoScaleSelf();
                } else if (!analysisRunning_) {
                    state->high = dd_Number(part, kAttrHigh, state->high);
                    state->low = dd_Number(part, kAttrLow, state->low);
                    state->scaleText = dd_Attribute(part, kAttrScale);
                }
                value = state->value, low = state->low, high = state->high;
                scaleText = state->scaleText;
            }
            // The angle of the needle divides by high - low, so an empty range is widened by 1.
            // Only the local copy changes, not the state.
            if (low == high) high += 1;
            const platform::Color highlight = r.selected ? r.selectColor : r.componentColor;
            if (normal) {
                // The case in the part's colour (the highlight colour without
                // one), framed by a thin black line, or in the selection colour
                // while selected.
                if (r.part && r.part->borderColor != kNoColour)
                    c.Brush(r.part->borderColor);
                else
                    s.SetBrush(BrushDesc::Solid(highlight));
                if (r.selected && !r.blockSelect)
                    s.SetPen(PenDesc::Solid(highlight));
                else
                    s.SetPen(PenDesc::Solid(DisplayColour(0), 1));
            }
            const int a = c.Scaled8(), f = a / 2;
            const int64_t ol = left + a;
            const int64_t ow = right - ol;
            int64_t dl, dt, dr, db;
            // The dial is always twice as wide as high, limited by whichever side is shorter. With
            // f = 4, a case 100 wide and 120 high gets a dial of 92 by 46; at a height of 40 it
            // gets 64 by 32, centred.
            if (ow / 2 < height) {
                dl = ol + f, dr = right - f, dt = top + f, db = dt + (dr - dl) / 2;
            } else {
                dt = top + f, db = bottom - f;
                const int64_t dw = 2 * (db - dt);
                dl = ol + (ow - dw) / 2, dr = dl + dw;
            }
            c.Box(ol, top, right, bottom);
            if (normal) c.Brush(fill_);
            c.Box(dl, dt, dr, db);
            // Kept because db is moved inwards further down, while the unit label belongs under
            // the outer edge of the dial.
            const int64_t dialBottom = db;
            // The labels under the dial: the bold one is the meter's mode; a
            // double click on one switches it.
            const int64_t row = (bottom - db - 4) / 4;
            const platform::FontDesc labelFont = c.FittedLabelFont(row);
            // Draws and measures with the same font and position, so the returned rectangle
            // matches the text on the surface.
            auto label = [&](const char* text, int64_t x, int64_t y, bool alignRight, bool bold, bool centre) {
                c.Label(text, x, y, dd_Canvas::Bold(labelFont, bold), alignRight, centre);
                return c.LabelRect(text, x, y, dd_Canvas::Bold(labelFont, bold), alignRight, centre);
            };
            if (normal && row > 2) {
                // The first row is skipped here because the unit label is drawn there later.
                const int64_t y1 = db + 2 + row, y2 = y1 + row;
                const Rect rd = label("Digital", dl, y1, false, digital, false);
                const Rect rv = label("Volts", dr - 6, y1, true, !ammeter, false);
                const Rect ra = label("Analog", dl, y2, false, !digital, false);
                const Rect rm = label("Amps", dr - 6, y2, true, ammeter, false);
                // Stays empty for a digital meter, which has no Autoscale label, and is stored
                // that way so that an old rectangle does not linger.
                Rect rs{};
                if (!digital) rs = label("Autoscale", (dl + dr) / 2, y2 + row, false, autoscale, true);
                if (state) {
                    state->labels[kMeterDigital] = rd, state->labels[kMeterVolts] = rv;
                    state->labels[kMeterAnalog] = ra, state->labels[kMeterAmps] = rm;
                    state->labels[kMeterAutoscale] = rs;
                }
            }
            // From here on the box is the inside of the dial, with a margin on all four sides.
            dl += a / 2, dt += a / 2, dr -= a / 2, db -= a / 2;
            const char unit = ammeter ? 'A' : 'V';
            if (digital) {
                const MeterReadout readout = FormatMeterReadout(value);
                if (normal && row > 2)
                    c.Label((readout.suffix + unit).c_str(), (dl + dr) / 2, dialBottom + 2, labelFont, false, true);
                int64_t x = dl;
                const double w = double(dr - dl);
                // Short readouts are padded with blank cells to six, so the
                // display keeps its width as the value changes.
                for (size_t n = 0; n < std::max<size_t>(readout.digits.size(), 6); ++n) {
                    const char ch = n < readout.digits.size() ? readout.digits[n] : ' ';
                    // Six cells with two narrow ones fill the dial exactly: 0.1 + 4 * 0.2 + 0.1 =
                    // 1. The first cell is always narrow, and the second narrow one is the point
                    // or, in padding, the blank in fourth place.
                    const bool narrow = n == 0 || ch == '.' || (n >= readout.digits.size() && n == 3);
                    const int64_t cw = static_cast<int64_t>((narrow ? 0.1 : 0.2) * w);
                    if (cw > 0) c.DigitCell(x, dt, x + cw, db, ch);
                    x += cw;
                }
            } else {
                const double rad = double(db - dt) - 5, cx = double(dl + dr) / 2, cy = double(db);
                const double dw = double(dr - dl), dh = double(db - dt);
                // alpha is the slope of the dial's diagonal in degrees, and the scale covers what
                // lies between the two diagonals. A dial of 80 by 40 gives about 26.6, so low sits
                // near 153.4 degrees, high near 26.6 and the middle of the range straight up.
                const double alpha = dw != 0 ? std::atan(dh / dw) * 180.0 / M_PI : 1.0;
                const double sweep = 180.0 - 2 * alpha, span = high - low;
                // Draws the part of a radius between two distances from the bottom centre, at the
                // angle that belongs to t. The sine is subtracted because y grows downwards.
                auto ray = [&](double t, double from, double to) {
                    const double theta = (180.0 - alpha - (t - low) / span * sweep) * M_PI / 180.0;
                    c.Line(std::llround(cx + from * std::cos(theta)), std::llround(cy - from * std::sin(theta)),
                           std::llround(cx + to * std::cos(theta)), std::llround(cy - to * std::sin(theta)));
                };
                int tick = 0;
                // Marks stand at steps of 5% with the even ones longer, so a range of 0 to 10 has
                // 21 marks, long ones at whole numbers. Each t is computed from the tick number,
                // not by adding up, and the small tolerance keeps rounding from dropping the last
                // mark.
                for (double t = low; t <= high + span * 1e-9; t = low + ++tick * 0.05 * span)
                    ray(t, tick % 2 == 0 ? 0.9 * rad : 0.95 * rad, rad);
                // On a scale of 0 to 10 a value of 12 leaves the needle resting at 10 instead of
                // swinging off the dial.
                ray(std::clamp(value, low, high), 0, rad);
                if (normal && row > 2) {
                    const MeterScale scale = MeterScaleOf(scaleText);
                    c.Label((scale.unit + unit).c_str(), (dl + dr) / 2, dialBottom + 2, labelFont, false, true);
                    char number[64];
                    // The ends are divided by the scale's factor, so the numbers agree with the
                    // unit printed under the dial.
                    std::snprintf(number, sizeof number, "%g", low / scale.factor);
                    c.Label(number, dl, db - row, labelFont, false, false);
                    std::snprintf(number, sizeof number, "%g", high / scale.factor);
                    c.Label(number, dr, db - row, labelFont, true, false);
                }
            }
            const int64_t l = a;
            // A plus sign above the upper lead. With a lead length of 8 its centre is 4 in from
            // the left and 28 above the bottom, with arms of 2; the leads themselves sit 24 and 8
            // above the bottom.
            c.Line(left + l / 2 - l / 4, bottom - 7 * l / 2, left + l / 2 + l / 4, bottom - 7 * l / 2);
            c.Line(left + l / 2, bottom - 7 * l / 2 - l / 4, left + l / 2, bottom - 7 * l / 2 + l / 4);
            c.Line(ol, bottom - 3 * l, left, bottom - 3 * l);
            c.Line(ol, bottom - l, left, bottom - l);
            break;
        }
        case kShapeAnalogBar: {
            double value = 1.0, low = 0.0, high = 20.0;
            const int cc = c.Scaled8();
            if (run && part) {
                // Before a run the bar stands in its own LOW to HIGH.
                if (!analysisRunning_) low = dd_Number(part, kAttrLow, low), high = dd_Number(part, kAttrHigh, high);
                // An existing state overrides the LOW and HIGH just read from the attributes, even
                // when no analysis is running.
                if (auto* state = FindDisplayState<BarDisplayState>(*states_, part))
                    value = state->value, low = state->low, high = state->high;
            }
            int64_t g = left + cc;
            // A box narrower than two lead lengths starts the bar at its middle, so the bar keeps
            // some width. With cc = 8, a width of 12 puts it at 6.
            if (right - cc < g) g = left + width / 2;
            if (normal) c.Brush(fill_);
            if (r.mode == kDrawModeGhost) c.NullBrush();
            c.Box(g, top, right, bottom);
            const int level = BarLevelHeight(static_cast<int>(height), value, low, high);
            if (normal) c.Brush(r.part && r.part->borderColor != kNoColour ? r.part->borderColor : 9);
            // Drawn after the background box, so the filled level covers its lower part and the
            // rest stays in the fill colour.
            c.Box(g, bottom - level, right, bottom);
            if (r.mode != kDrawModeGhost) {
                // The range beside the bar: its high end at the top, its low end
                // one line above the bottom.
                char number[64];
                std::snprintf(number, sizeof number, " %g", high);
                // The text is measured in the default font and drawn at that font's height, so
                // moving up by one line puts the low number just inside the bottom.
                const int64_t line = c.TextHeight(number), font = platform::DefaultFont().height;
                c.Label(number, right, top, font, false, false, false);
                std::snprintf(number, sizeof number, " %g", low);
                c.Label(number, right, bottom - line, font, false, false, false);
            }
            c.Line(left, bottom - 3 * cc, g, bottom - 3 * cc);
            c.Line(left, bottom - cc, g, bottom - cc);
            break;
        }
        case kShapeRelay: {
            bool energised = false;
            if (run && part)
                if (auto* state = FindDisplayState<RelayDisplayState>(*states_, part)) energised = state->Energised();
            // A record drawn upside down (or right to left) keeps its insets
            // pointing into the box: every step runs the way its axis does.
            const int64_t sx = width < 0 ? -1 : 1, sy = height < 0 ? -1 : 1;
            const int64_t a8 = c.Scaled8(), ax = sx * a8, a = sy * a8;
            // The contact column sits one lead length inside the right edge, or one unit from the
            // left when the box is too narrow. Drawn backwards from 100 to 20 with a lead of 8, l
            // is 28, w is -72, and the coil lies between q = 72 and o = 56.
            const int64_t l = (right - ax - left) * sx < 0 ? left + sx : right - ax, w = l - left;
            const int64_t q = left + int64_t(0.4 * double(w)), o = l - int64_t(0.4 * double(w));
            const int64_t ct = top + a / 2, cb = bottom - a / 2, d = height - 2 * a;
            // Paints over the area of the arm before it is drawn again, so that its earlier
            // position does not stay visible during a run. The extra 2 units take in the reach of
            // the contact dots.
            if (run && r.mode != kDrawModeGhost) {
                const PenDesc oldPen = s.SetPen(PenDesc::Null());
                const BrushDesc oldBrush = s.SetBrush(
                    r.selected && r.blockSelect ? BrushDesc::Solid(r.selectColor) : BrushDesc::Solid(DisplayColour(fill_)));
                c.Box(l, top + a + d / 3, right + 2 * sx, bottom - a - d / 3 + 2 * sy);
                s.SetBrush(oldBrush);
                s.SetPen(oldPen);
            }
            {
                const BrushDesc old = s.SetBrush(BrushDesc::Null());
                c.Box(q, ct, o, cb);
                s.SetBrush(old);
            }
            c.Line(left, top + a, q, top + a);
            // The winding: turns across the coil, each with its loop out to the
            // right and (but for the third) back on the left.
            const int64_t u = sy * std::max<int64_t>(1, int64_t(0.2 * double(d * sy)));
            // The loops may bulge no further than half a turn, the gap to the contact or the gap
            // to the left edge, whichever is least. If none is left they are dropped and only the
            // straight turns remain.
            const int64_t reach = std::min({u * sy, (l - o) * sx, (q - left) * sx});
            int k = 0;
            for (int64_t y = top + a; (y - (bottom - a)) * sy < 0; y += 2 * u, ++k) {
                if (reach > 0) {
                    // The half arcs are laid out with their top above their
                    // bottom, so that "right" stays the side away from the coil.
                    const int64_t y1 = std::min(y, y + u), y2 = std::max(y, y + u);
                    const int64_t z1 = std::min(y + u, y + 2 * u), z2 = std::max(y + u, y + 2 * u);
                    c.HalfArc(o - reach * sx, y1, o + reach * sx, y2, sx > 0 ? 1 : 0);
                    // With d = 100 the turns start at 0, 40 and 80. The back loop of the third
                    // would run from 100 to 120, beyond the end of the coil, so it is left out.
                    if (k != 2) c.HalfArc(q - reach * sx, z1, q + reach * sx, z2, sx > 0 ? 0 : 1);
                }
                c.Line(q, y, o, y);
            }
            c.Line(left, bottom - a, q, bottom - a);
            const int64_t fixedEnd = top + a + d / 3, movingEnd = bottom - a - d / 3;
            c.Line(l, top + a, l, fixedEnd);
            c.Dot(l, fixedEnd);
            // The arm hangs from fixedEnd and its other end moves: straight down onto the lower
            // contact when energised, out to the right edge when not.
            c.Line(l, fixedEnd, energised ? l : right, movingEnd);
            c.Dot(l, movingEnd);
            c.Line(l, bottom - a, l, movingEnd);
            break;
        }
        case kShapeMotor: {
            const int b = c.Scaled8();
            const int64_t bb = bottom - b;
            // The diameter of both end circles, five sixths of the shorter side once the lead row
            // at the bottom is set aside. A width of 120 with 96 of usable height gives 80.
            const int64_t L = static_cast<int64_t>(0.8333333333333334 * double(std::min(width, bb - top)));
            double angle = 0;
            if (run && part)
                if (auto* state = FindDisplayState<MotorDisplayState>(*states_, part)) angle = state->angle;
            // The far end shows only its left half, and the two slanted lines join it to the full
            // circle drawn at the lower right, which makes a cylinder.
            c.HalfArc(left, top, left + L, top + L, 0);
            c.Line(left + L / 2, top, right - L / 2, bb - L);
            c.Line(left + L / 2, top + L, right - L / 2, bb);
            // The filled circle wipes out the pointer from the previous angle, so it has to be
            // drawn before the new one.
            if (run && (normal || r.mode == kDrawModeErase))
                s.SetBrush(r.selected && r.blockSelect ? BrushDesc::Solid(r.selectColor)
                                                       : BrushDesc::Solid(DisplayColour(fill_)));
            c.Oval(right - L, bb - L, right, bb);
            c.Line(right - L / 2, top, right, top);
            c.Line(right - L / 2, top, right - L / 2, bb - L);
            // The pointer stops 2 units short of the rim. Angles are in degrees from the right and
            // run anticlockwise in shape coordinates, so 90 points up.
            const double cx = double(right - L / 2), cy = double(bb - L / 2), rho = double(L) / 2 - 2;
            const double th = angle * M_PI / 180.0;
            c.Line(std::llround(cx), std::llround(cy), std::llround(cx + rho * std::cos(th)),
                   std::llround(cy - rho * std::sin(th)));
            // Two leads enter from the left, one lead length apart, and rise 3 units either side
            // of the far circle's centre to meet its lowest point.
            c.Line(left, bottom, left + L / 2 + 3, bottom);
            c.Line(left + L / 2 + 3, bottom, left + L / 2 + 3, top + L);
            c.Line(left, bb, left + L / 2 - 3, bb);
            c.Line(left + L / 2 - 3, bb, left + L / 2 - 3, top + L);
            break;
        }
        case kShapeCurrent: {
            // Takes the corners unsorted, because their order gives the direction of the current;
            // the sorted box would lose it. Without an arrow painter a plain line is drawn.
            const Point from{w.left, w.top}, to{w.right, w.bottom};
            if (arrows_) {
                arrows_->PaintCurrentArrow(r, from, to, flags);
            } else {
                s.MoveTo(from);
                s.LineTo(to);
            }
            break;
        }
        // Kinds without a branch of their own show as a plain box in the current pen and brush.
        default:
            s.Rectangle(W);
            break;
    }
}
