/*
 * Draws curves piece by piece: plain lines, digital bands, bus values, bars, point marks and
 * tokens. DrawNewSegment handles each point of a running analysis: it sets the clip and the pen,
 * and DrawCurveSegment picks the kind of drawing from the curve. Each curve carries its own
 * progress in PrevDevicePoint and LastTokenPoint, so points must arrive in order. Since transforms
 * can give huge coordinates, they are clipped, clamped or rejected on the way to Line and the
 * marks.
 */
#include "plots/ui/segments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/preferences.h"
#include "core/services.h"
#include "plots/g2ddoc.h"

using platform::BrushDesc;
using platform::PenDesc;
using platform::Point;
using platform::Rect;

namespace {

constexpr int sg_kTokenShapes = 8;
// Popsicle bars start no higher than this device Y.
constexpr int sg_kBarTop = -100;

// Coordinates handed to the surface stay within this distance of the origin;
// transforms give values up to the 32-bit limits, which no device draws.
constexpr int32_t sg_kDrawLimit = 1 << 24;
// Recorded pictures keep the coordinate range of the devices they replay on.
constexpr DeviceRect sg_kPictureBox{0, 0, 32757, 32757};

bool sg_Drawable(int x, int y) {
    // Widened to 64 bits first, because the absolute value of the smallest 32-bit integer does not
    // fit in 32 bits.
    return std::abs(int64_t{x}) <= sg_kDrawLimit && std::abs(int64_t{y}) <= sg_kDrawLimit;
}

// Marks and tokens are never larger than this half-size.
constexpr int sg_kMaxMarkSize = 256;

int sg_Width(const DeviceRect& r) { return r.right - r.left; }
int sg_Height(const DeviceRect& r) { return r.bottom - r.top; }
int sg_MinSide(const DeviceRect& r) { return std::min(sg_Width(r), sg_Height(r)); }

}  // namespace

// A state of zero strength reads 'Z' whatever its level bits say; otherwise the level bits choose
// the letter.
char StateLevelChar(int32_t state) {
    if ((state & kStateStrengthMask) == 0) return 'Z';
    return kDigitalStateLetters[state & kStateLevelMask];
}

void SetCurveClip(CDrawContext& dc, const DeviceRect& rect, int plotType) {
    // DeviceRect includes its right and bottom edges while platform::Rect excludes them: 0 to 99
    // becomes 0 to 100, a width of 100.
    const platform::Rect r{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    // A recorded picture gets the plain rectangle even for a polar plot.
    if (dc.IsPicture()) {
        SetPictureClipRect(r);
        return;
    }
    if (!dc.surface) return;
    // A region of more rows than any device has would only cost time.
    if (plotType == kPlotRectangular || r.Height() > (1 << 16)) {
        dc.surface->SetClipRect(r);
        return;
    }
    // The inscribed ellipse as one strip per pixel row.
    std::vector<platform::Rect> rows;
    // Each row is measured at its centre, y + 0.5. In a box 100 by 100, row 0 has t = -0.99 and
    // half = 50 * sqrt(1 - 0.9801), about 7.05, so its strip runs from 43 to 57.
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double a = r.Width() / 2.0, b = r.Height() / 2.0;
    for (int y = r.top; y < r.bottom && a > 0 && b > 0; ++y) {
        const double t = (y + 0.5 - cy) / b;
        if (t * t >= 1) continue;
        const double half = a * std::sqrt(1 - t * t);
        const int left = static_cast<int>(std::lround(cx - half)), right = static_cast<int>(std::lround(cx + half));
        if (right > left) rows.push_back(platform::Rect{left, y, right, y + 1});
    }
    dc.surface->SetClipRegion(rows);
}

void SelectClipRegion(CDrawContext& dc, const CurveClipRegion& region) {
    if (region.Kind == CurveClipRegion::None) {
        dc.ResetClip();
        return;
    }
    // The region's right and bottom are exclusive already.
    const DeviceRect& b = region.Bounds;
    SetCurveClip(dc, DeviceRect{b.left, b.top, b.right - 1, b.bottom - 1},
                 region.Kind == CurveClipRegion::Ellipse ? kPlotPolar : kPlotRectangular);
}

// Clips by parameter, in the Liang-Barsky manner: t0 and t1 bound the part of the segment inside
// all four edges. From (0, 0) to (100, 0) with left 20 and right 60, t0 becomes 0.2 and t1 0.6,
// leaving (20, 0) to (60, 0). Returns false, with both points unchanged, when nothing is inside.
bool ClipSegmentToRect(DeviceXY& a, DeviceXY& b, const DeviceRect& r) {
    // Differences are taken in double, since two far-off 32-bit coordinates can differ by more
    // than 32 bits hold.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.x) - r.left, double(r.right) - a.x, double(a.y) - r.top, double(r.bottom) - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it lies wholly on one side and there is
        // nothing to divide by.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const DeviceXY from = a;
    // An end already inside is not recomputed, so it keeps its exact coordinates.
    if (t1 < 1) b = DeviceXY{int32_t(std::lround(from.x + t1 * dx)), int32_t(std::lround(from.y + t1 * dy))};
    if (t0 > 0) a = DeviceXY{int32_t(std::lround(from.x + t0 * dx)), int32_t(std::lround(from.y + t0 * dy))};
    return true;
}

// ---- the pen ---------------------------------------------------------------------------------

CurvePen::CurvePen(CDrawContext& dc, int colorIndex, int width, int pattern)
    : dc_(dc), path_(&dc), width_(std::max(width, 1)) {
    // A thin solid line uses the context's pen for the colour. Anything wider or patterned gets a
    // styled pen, whose dashes are stepped along path_. Either way the former pen is kept for the
    // destructor.
    if (width <= 1 && pattern == 0) {
        previous_ = dc_.SelectPen(colorIndex);
        return;
    }
    PenDesc pen;
    MakeStyledPenFromIndex(pen, path_, 0, std::max(width, 1), pattern, colorIndex);
    previous_ = dc_.SelectPenHandle(pen);
}

// Puts back the pen found at construction, so pens on one context must be destroyed in the reverse
// order of their creation.
CurvePen::~CurvePen() { dc_.SelectPenHandle(previous_); }

void CurvePen::Line(int x0, int y0, int x1, int y1) {
    if (!Patterned()) {
        dc_.DrawLineOrRect(x0, y0, x1, y1, false);
        return;
    }
    Point a{x0, y0}, b{x1, y1};
    // The path walks the line to lay out its dashes, so the line is cut to the device first; one
    // that misses the device draws nothing.
    if (!ClipLineToDevice(dc_, a, b, false, false)) return;
    path_.MoveTo(a.x, a.y);
    path_.LineTo(b.x, b.y);
}

void CurvePen::Polyline(const Point* points, int count) {
    if (count <= 0 || !dc_.surface) return;
    if (!Patterned()) {
        dc_.surface->Polyline(points, count);
        return;
    }
    // The dashes run on across the corners.
    path_.MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) path_.LineTo(points[i].x, points[i].y);
}

// ---- the painter -----------------------------------------------------------------------------

CurvePainter::CurvePainter(CDrawContext& dc, CAPDoc& doc, const CurveDrawView& view)
    : dc_(dc), doc_(doc), view_(view) {}

// The options are kept per analysis kind, and a kind outside the table has none of them set.
bool CurvePainter::ViewOption(int32_t bit) const {
    const int kind = doc_.AnalysisKind;
    if (kind < 0 || kind >= kAnalysisKindCount) return false;
    return (doc_.ViewOptions[kind] & bit) != 0;
}

int CurvePainter::BackgroundColorIndex() const { return dc_.monochrome ? kColorWhite : view_.BackgroundColor; }

// Later rules override earlier ones: the curve's own colour, then the rainbow colour for runs
// after the first, then the colour of a cursor on that run, and last the monochrome mapping. Run 0
// of a rainbow curve keeps its line colour. If both cursors sit on one run, the first cursor's
// colour wins.
int CurvePainter::CurveColor(int curve, int run) const {
    const PlotCurve& c = doc_.Curves[static_cast<size_t>(curve)];
    int color = c.Style.lineColor;
    if (c.Style.rainbow && run > 0) color = run % kPaletteColorCount;
    if (view_.ViewKind == kViewKindAnalysis2D && view_.CursorMode && doc_.Runs.Count > 1 && Prefs().selectCurveColor &&
        curve == doc_.CurrentCurve) {
        // The branches that carry the cursors show the cursors' colours.
        if (run == c.CursorRun[0])
            color = view_.CursorColor[0];
        else if (run == c.CursorRun[1])
            color = view_.CursorColor[1];
    }
    if (view_.View) view_.View->MapColorForMonochrome(&dc_, &color);
    return color;
}

void CurvePainter::SelectCurvePen(int curve, int run) {
    // The old pen must go before the new one is made. Otherwise the new pen would remember the old
    // curve's pen, and the old one's destructor would then undo the selection just made.
    pen_.reset();
    const PlotCurve& c = doc_.Curves[static_cast<size_t>(curve)];
    pen_ = std::make_unique<CurvePen>(dc_, CurveColor(curve, run), c.Style.lineWidth, c.Style.pattern & 0xFF);
}

void CurvePainter::ReleaseCurvePen() { pen_.reset(); }

void CurvePainter::Line(int x0, int y0, int x1, int y1) {
    if (!dc_.surface) return;
    // Only the part that can show is handed on: surfaces step lines pixel by
    // pixel, and a transform's far-off points would cost seconds each.
    DeviceRect box = sg_kPictureBox;
    if (!dc_.IsPicture()) {
        const Rect clip = dc_.surface->GetClipBox();
        if (clip.IsEmpty()) return;
        // The box is wider than the clip by the pen width and 2, so a thick line running just
        // outside still shows its edge, and the ends made by clipping fall out of sight.
        const int margin = 2 + std::max(0, pen_ ? pen_->Width() : 0);
        box = DeviceRect{clip.left - margin, clip.top - margin, clip.right + margin, clip.bottom + margin};
    }
    // Segments wholly inside skip the clipping and keep their coordinates; the others are
    // shortened, or dropped if they miss the box.
    if (x0 < box.left || x0 > box.right || x1 < box.left || x1 > box.right || y0 < box.top || y0 > box.bottom ||
        y1 < box.top || y1 > box.bottom) {
        DeviceXY a{x0, y0}, b{x1, y1};
        if (!ClipSegmentToRect(a, b, box)) return;
        x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    }
    if (pen_)
        pen_->Line(x0, y0, x1, y1);
    else
        dc_.DrawLineOrRect(x0, y0, x1, y1, false);
}

// Hands the points on without cutting them to the visible box as Line does, so keeping the
// coordinates in range is up to the caller.
void CurvePainter::Polyline(const DeviceXY* points, int count) {
    if (count <= 0 || !dc_.surface) return;
    std::vector<Point> p(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) p[static_cast<size_t>(i)] = Point{points[i].x, points[i].y};
    if (pen_)
        pen_->Polyline(p.data(), count);
    else
        dc_.surface->Polyline(p.data(), count);
}

void CurvePainter::FillBox(const Rect& r, int outlineColor, const BrushDesc& brush) {
    const PenDesc pen = dc_.SelectPen(outlineColor);
    const BrushDesc old = dc_.SelectBrushHandle(brush);
    dc_.DrawLineOrRect(r.left, r.top, r.right, r.bottom, true);
    dc_.SelectBrushHandle(old);
    dc_.SelectPenHandle(pen);
}

// For a digital curve y0 and y1 are not coordinates but the previous and the new state. A bar
// needs just the end point, so it is drawn even when drawLine is false.
void CurvePainter::DrawCurveSegment(int x0, int y0, int x1, int y1, int curve, bool drawLine, bool drawMarker,
                                    int run) {
    PlotCurve& c = Curve(curve);
    if (c.IsDigital) {
        DrawDigitalSegment(x0, y0, x1, y1, curve, drawLine);
    } else if (c.Style.curveStyle == kCurvePopsicle) {
        DrawBar(x1, y1, curve);
    } else if (drawLine) {
        Line(x0, y0, x1, y1);
    }
    if (drawMarker && ViewOption(kViewDataPoints)) DrawDataPointMarker(curve, x1, y1, run);
}

// Draws the previous state's level from x0 to x1; the new state adds only the vertical edge at x1,
// between '0' and '1'. Its own level is drawn when the following point arrives.
void CurvePainter::DrawDigitalSegment(int x0, int32_t previous, int x1, int32_t state, int curve, bool drawLine) {
    const PlotCurve& c = Curve(curve);
    const int L = c.DigitalLowY, H = c.DigitalHighY;
    // Device Y grows downwards, so the low level has the larger Y and b is the height of the band.
    const int b = L - H;
    // Ends far outside the plot would overflow the drawing: four band heights
    // beyond either edge look the same.
    const int64_t lo = std::max<int64_t>(int64_t{c.PlotRect.left} - 4 * int64_t{b}, -sg_kDrawLimit);
    const int64_t hi = std::min<int64_t>(int64_t{c.PlotRect.right} + 4 * int64_t{b}, sg_kDrawLimit);
    if (lo > hi || !sg_Drawable(0, L) || !sg_Drawable(0, H)) return;
    x0 = static_cast<int>(std::clamp<int64_t>(x0, lo, hi));
    x1 = static_cast<int>(std::clamp<int64_t>(x1, lo, hi));
    // With no line wanted there is no earlier state to show, so the new one is drawn flat, without
    // an edge.
    if (!drawLine) previous = state;
    if (c.ExprFlags(kAxisY) & kRadixMask) {
        DrawBusSegment(x0, previous, x1, curve, true);
        return;
    }
    const char from = StateLevelChar(previous);
    const char to = StateLevelChar(state);
    // Width of the slanted ends of 'R' and 'F', kept below the segment's width. With L = 120, H =
    // 100, x0 = 10 and x1 = 40, v = min(18, 29) = 18, and 'R' becomes the slanted box (28, 101),
    // (40, 101), (22, 119), (10, 119).
    const int v = std::min(b - 2, x1 - x0 - 1);
    switch (from) {
    case '0':
        Line(x0, L, x1, L);
        if (to == '1') Line(x1, H, x1, L);
        break;
    case '1':
        Line(x0, H, x1, H);
        if (to == '0') Line(x1, L, x1, H);
        break;
    case 'R':
        Line(x0 + v, H + 1, x1, H + 1);
        Line(x1, H + 1, x1 - v, L - 1);
        Line(x1 - v, L - 1, x0, L - 1);
        Line(x0, L - 1, x0 + v, H + 1);
        break;
    case 'F':
        Line(x0, H + 1, x1 - v, H + 1);
        Line(x1 - v, H + 1, x1, L - 1);
        Line(x1, L - 1, x0 + v, L - 1);
        Line(x0 + v, L - 1, x0, H + 1);
        break;
    case 'X':
    case 'Z': {
        const int color = CurveColor(curve, doc_.Runs.Count - 1);
        FillBox(Rect{x0, H + 1, x1 + 1, L}, color,
                BrushDesc::Hatched(platform::HatchStyle::DiagonalCross, dc_.GetColorValue(color)));
        if (from == 'Z') {
            // 'Z' shares the hatched box with 'X' and differs by this line along the middle, at
            // 101 + 18 / 2 = 110 for H = 100 and L = 120.
            const int middle = H + 1 + (b - 2) / 2;
            Line(x0, middle, x1, middle);
        }
        break;
    }
    default: break;  // '?': unknown, nothing to show
    }
}

// Returns the Y of the band's middle, and with draw false does nothing else. A segment too far out
// to draw returns DigitalHighY instead.
int CurvePainter::DrawBusSegment(int x0, int32_t state, int x1, int curve, bool draw) {
    const PlotCurve& c = Curve(curve);
    if (!sg_Drawable(x0, c.DigitalHighY) || !sg_Drawable(x1, c.DigitalLowY)) return c.DigitalHighY;
    const int t = c.DigitalHighY + 1, u = c.DigitalLowY - 1;
    const int m = t + (u - t) / 2;
    int d = std::min(u - t, x1 - x0 - 1);
    // With t = 101, u = 119 and a width of 20, d starts at min(18, 19) = 18; two such slants need
    // 36, so d becomes 20 / 2 - 1 = 9. A segment of no width leaves d at -1 and is not drawn.
    if (2 * d > x1 - x0) d = (x1 - x0) / 2 - 1;  // the slants would cross
    if (d < 0 || !draw) return m;
    Line(x0, m, x0 + d, t);
    Line(x0 + d, t, x1 - d, t);
    Line(x1 - d, t, x1, m);
    Line(x0, m, x0 + d, u);
    Line(x0 + d, u, x1 - d, u);
    Line(x1 - d, u, x1, m);

    char text[80];
    FormatRadixValue(c.ExprFlags(kAxisY), text, sizeof text, static_cast<uint32_t>(state), c.DigitalFormat);
    // A value wider than its segment is left out; the outline alone remains.
    if (dc_.GetTextWidth(text) > x1 - x0 || !dc_.surface) return m;
    const platform::BackgroundMode mode = dc_.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    const platform::Color textColor = dc_.SetTextColorIndex(CurveColor(curve, doc_.Runs.Count - 1));
    Rect box{x0 + 1, t, x1 + 1, u};
    // The box is cut to the plot, so the value of a segment that runs past an edge is centred in
    // the part that can be seen.
    box.left = std::max(box.left, c.PlotRect.left);
    box.right = std::min(box.right, c.PlotRect.right);
    if (box.right > box.left)
        dc_.DrawTextAligned(text, box,
                            platform::TextBox::Center | platform::TextBox::VCenter | platform::TextBox::SingleLine |
                                platform::TextBox::NoClip);
    dc_.surface->SetTextColor(textColor);
    dc_.surface->SetBackgroundMode(mode);
    return m;
}

void CurvePainter::DrawBar(int x, int y, int curve) {
    const PlotCurve& c = Curve(curve);
    const int m = std::max(2, sg_MinSide(c.PlotRect) / 160);
    if (x < c.PlotRect.left - (m + 5) || x > c.PlotRect.right + (m + 5)) return;
    // On a linear axis bars stand on the value 0, so negative values hang down from it; on other
    // axes they stand on the plot's bottom edge.
    const int baseline = c.AxisLinear[kAxisY] ? c.ToDevice(kAxisY, 0.0) : c.PlotRect.bottom;
    Line(x, std::max(y, sg_kBarTop), x, baseline);
}

void CurvePainter::DrawDataPointMarker(int curve, int x, int y, int run) {
    const PlotCurve& c = Curve(curve);
    const int width = c.Style.lineWidth;
    int m = width / 2;
    // Away from the display the mark grows with the plot: a shorter side of 2400 gives 20, plus
    // the line width when that is above 1.
    if (!OnDisplay()) m = sg_MinSide(c.PlotRect) / 120 + (width > 1 ? width : 0);
    // A hairline's mark of half-size 0 would not show at all.
    m = std::clamp(m, 2, sg_kMaxMarkSize);
    if (!sg_Drawable(x, y) || x < c.PlotRect.left - (m + 2) || x > c.PlotRect.right + (m + 2) ||
        y < c.PlotRect.top - (m + 4) || y > c.PlotRect.bottom + (m + 4))
        return;
    const int color = CurveColor(curve, run);
    // Styles 0 and 1 are circles and the others squares; 1 and 3 are filled with the curve's
    // colour. The rest are filled with the background, so the line does not show through the mark.
    const int fill = (c.Style.pointStyle == 1 || c.Style.pointStyle == 3) ? color : BackgroundColorIndex();
    const PenDesc pen = dc_.SelectPen(color);
    const BrushDesc brush = dc_.SelectBrush(fill);
    const Rect r{x - m, y - m, x + m + 1, y + m + 1};
    if (dc_.surface) {
        if (c.Style.pointStyle == 0 || c.Style.pointStyle == 1)
            dc_.surface->Ellipse(r);
        else
            dc_.DrawLineOrRect(r.left, r.top, r.right, r.bottom, true);
    }
    dc_.SelectBrushHandle(brush);
    dc_.SelectPenHandle(pen);
}

// Mode 1 draws nothing and resets the token position of every curve, ignoring the other arguments.
// Mode 3 draws only inside the plot and at a distance from the last token; other modes skip both
// tests.
void CurvePainter::DrawToken(int mode, int curve, DeviceXY point) {
    if (mode == 1) {
        for (PlotCurve& c : doc_.Curves) c.LastTokenPoint = DeviceXY{c.PlotRect.left, c.PlotRect.top};
        return;
    }
    PlotCurve& c = Curve(curve);
    // Index 0 means the curve has no token, which also keeps the shape index below from going
    // negative.
    if (c.IndexInPlot == 0 || c.IsDigital) return;
    if (mode == 3) {
        const DeviceRect& r = c.PlotRect;
        if (point.x < r.left || point.x > r.right || point.y < r.top || point.y > r.bottom) return;
        // In a plot 800 wide the next token must be more than 4 * (800 / 80) = 40 away in X. Below
        // a width of 80 the integer division gives 0, and only points at the same X are held back.
        if (std::abs(int64_t{point.x} - c.LastTokenPoint.x) <= 4 * (sg_Width(r) / 80)) return;
    }
    if (!sg_Drawable(point.x, point.y)) return;
    int s = sg_MinSide(c.PlotRect) / 160 + (c.Style.lineWidth > 1 ? c.Style.lineWidth : 0);
    s = std::clamp(s, 2, sg_kMaxMarkSize);
    const int x = point.x, y = point.y;
    const int color = CurveColor(curve, doc_.Runs.Count - 1);
    const int shape = (c.IndexInPlot - 1) % sg_kTokenShapes;
    const Rect square{x - s, y - s, x + s + 1, y + s + 1};
    switch (shape) {
    case 0: FillBox(square, color, dc_.GetBrushObject(color)); break;
    case 1: FillBox(square, BackgroundColorIndex(), dc_.GetBrushObject(color)); break;
    case 2:
        Line(x - s, y, x + s + 1, y);
        Line(x, y - s, x, y + s + 1);
        break;
    case 3:
        Line(x - s, y - s, x + s + 1, y + s + 1);
        Line(x + s, y - s, x - s - 1, y + s + 1);
        break;
    case 4:
        Line(x - s, y + s, x + s, y + s);
        Line(x + s, y + s, x, y - s);
        Line(x, y - s, x - s, y + s);
        break;
    case 5:
        Line(x - s, y, x, y - s);
        Line(x, y - s, x + s, y);
        Line(x + s, y, x, y + s);
        Line(x, y + s, x - s, y);
        break;
    case 6:
        Line(x - s, y, x + s + 1, y);
        Line(x, y - s, x, y + s + 1);
        Line(x - s, y - s, x + s + 1, y + s + 1);
        Line(x + s, y - s, x - s - 1, y + s + 1);
        break;
    default: break;  // the eighth curve of a group goes without
    }
    // Moves on even when the shape drew nothing, but not when an earlier test returned.
    c.LastTokenPoint = point;
}

void CurvePainter::DrawNewSegment(int curve, bool force) {
    PlotCurve& c = Curve(curve);
    CG2DDoc* analysis = dynamic_cast<CG2DDoc*>(&doc_);
    const int point = doc_.Point.RunPointIndex;
    const bool suppressed = (analysis && analysis->PlotSuppressed) || doc_.NoDrawing || c.PlotType == kPlotPolar ||
                            !(c.UseFlags & kCurveDrawn);
    if (suppressed) {
        // The position advances although nothing is drawn, so when drawing resumes the line starts
        // at the latest point and not at the last one shown.
        c.PrevDevicePoint = c.DevicePoint;
        return;
    }
    // Point 0 has no segment leading to it, so it matters only when data points are marked.
    bool draw = point >= 1 || ViewOption(kViewDataPoints);
    int x0 = c.PrevDevicePoint.x, y0 = c.PrevDevicePoint.y;
    int x1 = c.DevicePoint.x, y1 = c.DevicePoint.y;
    if (draw) {
        // Equal states make a forced digital segment flat, with no edge at its end.
        if (force && c.IsDigital) y0 = y1;
        if (!c.IsDigital && x0 > x1) c.XReversed = 1;
        if (analysis && analysis->ProbeMode) draw = false;
    }
    if (draw && x1 == x0 && y1 == y0) {
        // A point that did not move is not drawn again after the start of a run.
        draw = point <= 2 || force;
        if (draw && !c.IsDigital && c.Style.curveStyle == kCurveNormal && point > c.TrackFrom && sg_Drawable(x1, y1)) {
            // Moves the end by one pixel each way, since a line between two equal points could
            // leave no trace.
            x1 += 1;
            y1 += 1;
        }
    }
    if (draw) {
        const int run = doc_.Runs.Count - 1;
        SelectClipRegion(dc_, c.ClipRegion);
        SelectCurvePen(curve, run);
        // The line needs a point after TrackFrom, the mark does not: with TrackFrom at 5, point 5
        // gets a mark alone and point 6 the first line.
        DrawCurveSegment(x0, y0, x1, y1, curve, point > c.TrackFrom, point >= c.TrackFrom, run);
        ReleaseCurvePen();
        if (ViewOption(kViewTokens)) DrawToken(3, curve, DeviceXY{x0, y0});
        dc_.ResetClip();
    }
    c.PrevDevicePoint = c.DevicePoint;
}
