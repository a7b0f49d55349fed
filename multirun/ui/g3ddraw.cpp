/*
 * Paints a three-axis surface plot: background planes with grids, height-coloured patches or
 * contour lines, scales, title, cursors and the cursor value table. DrawPlot checks that there is
 * something to draw, picks a memory image or the given context, and hands over to DrawInto, which
 * fixes the order of the steps. The projection state (scale, offset, plot rectangle) lives in the
 * document, so it must be fitted before anything is projected for drawing. The fit runs the plane
 * and scale code in a measuring mode, where a bounds rectangle is widened instead of painting.
 * Hidden parts are covered by painting from back to front, so the order of planes, patches and
 * cursors matters.
 */
#include "multirun/ui/g3ddraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/numbers.h"
#include "expr/complex.h"
#include "platform/image.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace multirun {

namespace {

using platform::Point;
using platform::Rect;

// The palette index that PenIndex leaves alone in monochrome and that DrawCursor takes as a white
// background.
constexpr int kColorWhite = 15;

// Starts inside out so that the first g3_Widen sets all four sides. If right is still below left
// afterwards, nothing was measured, and FitProjection tests for that.
Rect g3_EmptyRect() { return Rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN}; }

// The point itself becomes the edge: a single point gives a rectangle of zero width and height.
void g3_Widen(Rect& r, int x, int y) {
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x);
    r.bottom = std::max(r.bottom, y);
}

// The plane's corners as in the order its grid directions read them.
void g3_PlaneCorners(const CG3DDoc& d, int plane, double c[4][3]) {
    // Plane 0 lies at low X, plane 1 at low Y and plane 2 at low Z. Corner 0 is the common low
    // corner of all three, and neighbouring corners differ in one coordinate, which DrawPlaneGrid
    // relies on to find the axis it steps along.
    const double lx = d.AxisLow[kG3DX], hx = d.AxisHigh[kG3DX];
    const double ly = d.AxisLow[kG3DY], hy = d.AxisHigh[kG3DY];
    const double lz = d.AxisLow[kG3DZ], hz = d.AxisHigh[kG3DZ];
    const double planes[3][4][3] = {
        {{lx, ly, lz}, {lx, ly, hz}, {lx, hy, hz}, {lx, hy, lz}},
        {{lx, ly, lz}, {hx, ly, lz}, {hx, ly, hz}, {lx, ly, hz}},
        {{lx, ly, lz}, {lx, hy, lz}, {hx, hy, lz}, {hx, ly, lz}},
    };
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) c[i][a] = planes[plane][i][a];
}

// The grid values of a logarithmic axis from low to high: the ends, every
// decade, and the minor steps asked for.
std::vector<double> g3_LogValues(double low, double high, bool minorAll, bool minor25) {
    std::vector<double> v;
    // A range that a logarithm cannot span, or one that is not ascending, still yields its two
    // ends, so callers always get at least two values.
    if (!(low > 0) || !(high > low)) return {low, high};
    v.push_back(low);
    // With low 20, high 3000 and the 2 and 5 steps asked for, starting from decade 10, the list is
    // 20, 50, 100, 200, 500, 1000, 2000, 3000. The size test stops a huge range from filling the
    // list without end.
    for (double decade = DecadeFloor(low); decade <= high && v.size() < 2000; decade *= 10) {
        for (int m = 1; m <= 9; ++m) {
            const double value = m * decade;
            // The small relative margin drops a step that equals an end apart from rounding, since
            // both ends are added separately and would otherwise appear twice.
            if (value <= low * (1 + 1e-6) || value >= high * (1 - 1e-6)) continue;
            if (m == 1 || minorAll || (minor25 && (m == 2 || m == 5))) v.push_back(value);
        }
    }
    v.push_back(high);
    return v;
}

}  // namespace

// A text scale of zero or less counts as 1.
G3DPlotter::G3DPlotter(CG3DDoc& doc, CDrawContext& dc, const platform::Rect& area, double textScale)
    : doc_(doc), dc_(dc), area_(area), textScale_(textScale > 0 ? textScale : 1.0) {}

bool G3DPlotter::Monochrome() const { return doc_.Monochrome != 0 || dc_.monochrome != 0; }

// In monochrome every colour becomes index 0 except white, which stays white.
int G3DPlotter::PenIndex(int index) const { return Monochrome() && index != kColorWhite ? 0 : index; }

platform::FontDesc G3DPlotter::CreatePlotFont(int escapement) const {
    platform::FontDesc font;
    FontSpecToLogFont(doc_.TextFont, font);
    // The conversion cuts towards zero, so a small scale can lose the height: -12 * 0.05 = -0.6
    // becomes 0. It is then set to one unit with the font's sign kept, here -1.
    int height = static_cast<int>(font.height * textScale_);
    if (height == 0) height = font.height < 0 ? -1 : 1;
    font.height = height;
    font.escapement = escapement;
    return font;
}

// Finds the scale by repeated measuring, because the labels keep their size while the box grows.
// If a box 100 wide carries 40 of labels and 500 is available, the scale goes 3.57, then about
// 4.5, then about 4.59, closing in on 4.6. X and Y are fitted independently, so the picture fills
// the area in both directions.
void G3DPlotter::FitProjection() {
    const int w = area_.right - area_.left, h = area_.bottom - area_.top;
    const int a = static_cast<int>(0.05 * w);
    // Two of these lines stay free above the plot and the rest below: two normally, six in cursor
    // mode, where DrawCursorTable writes its rows starting five lines above the bottom.
    const int lines = doc_.InCursorMode() ? 8 : 4;
    const double targetLeft = area_.left + a, targetTop = area_.top + 2 * lineHeight_;
    const double availableW = w - 2 * a, availableH = h - lines * lineHeight_;
    // Starting from scale 1 and offset 0 makes the result independent of the previous drawing. The
    // offset must stay 0 until the scale has settled, since the last measurement is taken as the
    // unshifted position.
    doc_.ScreenScale[0] = doc_.ScreenScale[1] = 1;
    doc_.ScreenOffset[0] = doc_.ScreenOffset[1] = 0;
    for (int pass = 0; pass < 9; ++pass) {
        const Rect e = MeasurePlotExtent();
        const double ew = static_cast<double>(e.right) - e.left, eh = static_cast<double>(e.bottom) - e.top;
        // A degenerate projection (seen edge-on, an area too small) keeps
        // the scale it has rather than dividing by nothing.
        if (ew > 0 && availableW > 0) doc_.ScreenScale[0] *= availableW / ew;
        if (eh > 0 && availableH > 0) doc_.ScreenScale[1] *= availableH / eh;
    }
    // Measured once more because the last pass changed the scale after its own measurement. The
    // shift is divided by the scale because the offset counts in units before scaling.
    const Rect e = MeasurePlotExtent();
    if (e.right >= e.left && doc_.ScreenScale[0] != 0)
        doc_.ScreenOffset[0] = (targetLeft - e.left) / doc_.ScreenScale[0];
    if (e.bottom >= e.top && doc_.ScreenScale[1] != 0)
        doc_.ScreenOffset[1] = (targetTop - e.top) / doc_.ScreenScale[1];
}

// Runs the same plane and scale code that draws, so a change to label placement is fitted
// automatically. Grid lines lie within the plane corners and need no measuring of their own.
Rect G3DPlotter::MeasurePlotExtent() {
    Rect r = g3_EmptyRect();
    for (int plane = 0; plane < 3; ++plane) DrawPlane(plane, &r);
    if (doc_.Scales) DrawScales(&r);
    return r;
}

void G3DPlotter::DrawPlane(int plane, Rect* bounds) {
    double c[4][3];
    g3_PlaneCorners(doc_, plane, c);
    Point p[4];
    for (int i = 0; i < 4; ++i) p[i] = doc_.Project(c[i][0], c[i][1], c[i][2]);
    if (bounds) {
        for (const Point& q : p) g3_Widen(*bounds, q.x, q.y);
        return;
    }
    // The polygon is filled with the brush the caller selected and has no outline of its own. The
    // caller's pen comes back before the grid, whose lines are drawn with it.
    const platform::PenDesc pen = dc_.SelectPenHandle(platform::PenDesc::Null());
    dc_.surface->Polygon(p, 4);
    dc_.SelectPenHandle(pen);
    if (doc_.Grid) {
        DrawPlaneGrid(plane, 1);
        DrawPlaneGrid(plane, 2);
    }
}

void G3DPlotter::DrawPlaneGrid(int plane, int direction) {
    double c[4][3];
    g3_PlaneCorners(doc_, plane, c);
    // Direction 1 steps from corner 0 to 1, lines parallel to 0-3; direction
    // 2 steps from corner 1 to 2, lines parallel to 1-0.
    const int from = direction == 1 ? 0 : 1, to = direction == 1 ? 1 : 2;
    const int lineFrom = direction == 1 ? 0 : 1, lineTo = direction == 1 ? 3 : 0;
    // Exactly one coordinate differs between the two corners when the axis range is not empty. For
    // plane 0, direction 1 steps along Z and direction 2 along Y.
    int axis = 0;
    for (int a = 0; a < 3; ++a)
        if (c[from][a] != c[to][a]) {
            axis = a;
            break;
        }
    // The first line of some planes lies on an edge another plane draws.
    static const int kSkipFirst[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    // For example, plane 1's first line in direction 1 is the edge at low X and low Y, which is
    // also plane 0's first line in direction 2.
    const int s = kSkipFirst[plane][direction - 1];
    std::vector<double> values;
    const double low = c[from][axis], high = c[to][axis];
    if (doc_.AxisLinear[axis]) {
        // At least one division, so the step never divides by zero. Both ends are included: 4
        // divisions from 0 to 10 give 0, 2.5, 5, 7.5 and 10.
        const int n = std::max(doc_.Divisions[axis], 1);
        for (int i = 0; i <= n; ++i) values.push_back(low + i * (high - low) / n);
    } else {
        // The analysis kind is checked before it serves as an index. Bit 0x20 of that kind's view
        // options asks for every minor line.
        const bool minorAll = doc_.AnalysisKind >= 0 && doc_.AnalysisKind < kAnalysisKindCount &&
                              (doc_.ViewOptions[doc_.AnalysisKind] & 0x20) != 0;
        values = g3_LogValues(std::min(low, high), std::max(low, high), minorAll, doc_.MinorLog25 != 0);
        // g3_LogValues needs an ascending range. Turning the list round again puts the value at
        // the starting corner first, which is the line the skip above refers to.
        if (high < low) std::reverse(values.begin(), values.end());
    }
    Point lastA{INT_MIN, INT_MIN}, lastB{INT_MIN, INT_MIN};
    for (size_t i = static_cast<size_t>(s); i < values.size(); ++i) {
        double a[3] = {c[lineFrom][0], c[lineFrom][1], c[lineFrom][2]};
        double b[3] = {c[lineTo][0], c[lineTo][1], c[lineTo][2]};
        a[axis] = b[axis] = values[i];
        const Point pa = doc_.Project(a[0], a[1], a[2]), pb = doc_.Project(b[0], b[1], b[2]);
        // Dense grids can put neighbouring lines on the same pixels, and those are drawn once. The
        // INT_MIN start values keep the first line from matching.
        if (pa == lastA && pb == lastB) continue;
        dc_.DrawLineOrRect(pa.x, pa.y, pb.x, pb.y, false);
        lastA = pa;
        lastB = pb;
    }
}

// DrawInto calls this with 1 before the patches and with 0 after them, so each plane is painted
// either under or over the surface according to GetViewSides. A contour plot makes neither call.
void G3DPlotter::DrawAxisPlanes(int side) {
    if (!doc_.Axes && !doc_.Grid && !doc_.AxisBackground) return;
    // With only the background wanted the pen is empty; otherwise planes, grid and axes share the
    // grid colour.
    const platform::PenDesc oldPen = (doc_.Axes || doc_.Grid) ? dc_.SelectPen(PenIndex(doc_.GridColor))
                                                              : dc_.SelectPenHandle(platform::PenDesc::Null());
    int sides[3];
    doc_.GetViewSides(sides);
    bool drawn[3] = {};
    // Only the planes behind the surface are filled: a plane in front of it
    // (seen steeply, from the far corner, all three are) shows its outline and
    // grid over the surface; filled, it would hide the surface entirely.
    const bool fill = doc_.AxisBackground && side == 1;
    for (int plane = 0; plane < 3; ++plane) {
        if (sides[plane] != side) continue;
        platform::BrushDesc oldBrush;
        if (fill) oldBrush = dc_.SelectBrush(doc_.PlaneColor[plane]);
        DrawPlane(plane, nullptr);
        if (fill) dc_.SelectBrushHandle(oldBrush);
        drawn[plane] = true;
    }
    if (doc_.Axes || doc_.Grid) {
        const Point o = doc_.ProjectCorner(0);
        // Plane 0 adds the Y axis, plane 1 the Z axis, plane 2 the X axis.
        static const int kAxisCorner[3] = {2, 1, 4};
        for (int plane = 0; plane < 3; ++plane) {
            if (!drawn[plane]) continue;
            const Point e = doc_.ProjectCorner(kAxisCorner[plane]);
            dc_.DrawLineOrRect(o.x, o.y, e.x, e.y, false);
        }
    }
    dc_.SelectPenHandle(oldPen);
}

// Records the box only when it is accepted, so a refused label blocks no later one. Boxes that
// merely touch do not collide: 0 to 10 and 10 to 20 both fit.
bool G3DPlotter::TakeLabelBox(std::vector<Rect>& written, const Rect& box) {
    for (const Rect& w : written)
        if (box.left < w.right && w.left < box.right && box.top < w.bottom && w.top < box.bottom) return false;
    written.push_back(box);
    return true;
}

// Centres the text on (cx, cy), turned counterclockwise by the angle in degrees. Screen y grows
// downwards, hence the minus on the sine. At 90 degrees a text 40 by 10 centred on (100, 100)
// starts at (95, 120) and runs up to y 80. With bounds it only measures.
void G3DPlotter::PlaceText(const std::string& text, double cx, double cy, int angle, Rect* bounds, bool giveWay) {
    const double radians = angle * 0.017453292519943295;
    const double ux = std::cos(radians), uy = -std::sin(radians);  // along the baseline
    const double dx = -uy, dy = ux;                                 // down the text
    // Measured in the font selected at the moment, so the caller must have the unturned plot font
    // in place, as DrawScales does.
    const platform::Size size = dc_.surface->GetTextExtent(text);
    const double hw = size.cx / 2.0, hh = size.cy / 2.0;
    const double left = cx - ux * hw - dx * hh, top = cy - uy * hw - dy * hh;
    if (bounds) {
        // One digit's width is added on every side of each corner, which keeps fitted text off the
        // edge of the area. Texts are measured before any overlap test, so numbers later left out
        // still count.
        const int margin = dc_.GetTextWidth("0");
        for (int i = 0; i < 4; ++i) {
            const double along = (i & 1) ? size.cx : 0, down = (i & 2) ? size.cy : 0;
            const double x = left + ux * along + dx * down, y = top + uy * along + dy * down;
            g3_Widen(*bounds, static_cast<int>(x) - margin, static_cast<int>(y) - margin);
            g3_Widen(*bounds, static_cast<int>(x) + margin, static_cast<int>(y) + margin);
        }
        return;
    }
    // The turned text's extent, either way up whatever the mapping.
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    // Bit 0 of i picks the end of the text and bit 1 its lower side, which visits all four
    // corners.
    for (int i = 0; i < 4; ++i) {
        const double along = (i & 1) ? size.cx : 0, down = (i & 2) ? size.cy : 0;
        const int x = static_cast<int>(std::lround(left + ux * along + dx * down));
        const int y = static_cast<int>(std::lround(top + uy * along + dy * down));
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
    // Text that gives way is dropped when it overlaps an earlier one. Other text records its box
    // and is drawn regardless, because the comma expression yields false; later numbers then avoid
    // it.
    if (giveWay ? !TakeLabelBox(scaleBoxes_, box) : (scaleBoxes_.push_back(box), false)) return;
    // The font takes its angle in tenths of a degree.
    const platform::FontDesc old = dc_.surface->SetFont(CreatePlotFont(angle * 10));
    dc_.surface->TextOut(Point{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top))}, text);
    dc_.surface->SetFont(old);
}

// Places the numbers and name of each scaled axis outside the box, pushed along the direction of
// its companion axis. When measuring, only the font is changed, because text extents depend on it;
// colour and background mode are set just for drawing.
void G3DPlotter::DrawScales(Rect* bounds) {
    bool scaled[3];
    int companion[3], sign[3];
    doc_.ScaleLayout(scaled, companion, sign);
    const platform::FontDesc oldFont = dc_.surface->SetFont(CreatePlotFont(0));
    const int zeroWidth = std::max(dc_.GetTextWidth("0"), 1);
    const int line = std::max(dc_.GetLineHeight(), 1);
    platform::BackgroundMode oldMode{};
    platform::Color oldText{};
    if (!bounds) {
        oldMode = dc_.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
        oldText = dc_.SetTextColorIndex(PenIndex(doc_.TextFont.color));
    }
    const Point o = doc_.ProjectCorner(0);
    // The corner at the far end of each axis edge from the low corner.
    static const int kAxisCorner[3] = {4, 2, 1};
    for (int axis = 0; axis < 3; ++axis) {
        if (!scaled[axis]) continue;
        const Point e = doc_.ProjectCorner(kAxisCorner[companion[axis]]);
        double ox = e.x - o.x, oy = e.y - o.y;  // outward, away from the box
        // Makes the outward direction one unit long: from (100, 100) to (130, 140) is 50 long and
        // gives (0.6, 0.8). If the companion edge is seen end-on the length is 0 and the labels
        // stay unpushed.
        const double length = std::hypot(ox, oy);
        if (length > 0) {
            ox /= length;
            oy /= length;
        }
        const int angle = EdgeAngle(sign[axis] * double(o.x - e.x), sign[axis] * double(o.y - e.y));
        // Text that would stand upside down is turned by half a circle: 135 becomes 315 and 270
        // becomes 90, while 90 stays.
        const int textAngle = (angle > 90 && angle <= 270) ? (angle + 180) % 360 : angle;
        std::vector<double> values;
        const double low = doc_.AxisLow[axis], high = doc_.AxisHigh[axis];
        if (doc_.AxisLinear[axis]) {
            const int n = std::max(doc_.Divisions[axis], 1);
            for (int k = 0; k <= n; ++k) values.push_back(low + k * (high - low) / n);
        } else {
            const bool minorAll = doc_.AnalysisKind >= 0 && doc_.AnalysisKind < kAnalysisKindCount &&
                                  (doc_.ViewOptions[doc_.AnalysisKind] & 0x20) != 0;
            // For a range that is not ascending the helper returns both ends unchanged, and the
            // test here drops a low end that lies above the high one.
            for (double v : g3_LogValues(low, high, minorAll, doc_.MinorLog25 != 0))
                if (v <= high * 1.000001) values.push_back(v);
        }
        int widest = 0;
        for (double v : values) {
            char text[400];
            FormatValueWithSpec(&doc_.ScaleFormat[axis], text, sizeof text, v, 0, 0);
            double p[3] = {axis == kG3DX ? v : 0, axis == kG3DY ? v : 0, axis == kG3DZ ? v : 0};
            // X numbers stand along (low Y, high Z), Y along (high X, low Z),
            // Z along (low X, high Y).
            if (axis == kG3DX) p[1] = doc_.AxisLow[kG3DY], p[2] = doc_.AxisHigh[kG3DZ];
            if (axis == kG3DY) p[0] = doc_.AxisHigh[kG3DX], p[2] = doc_.AxisLow[kG3DZ];
            if (axis == kG3DZ) p[0] = doc_.AxisLow[kG3DX], p[1] = doc_.AxisHigh[kG3DY];
            const Point at = doc_.Project(p[0], p[1], p[2]);
            const int width = dc_.GetTextWidth(text);
            widest = std::max(widest, width);
            // PlaceText centres the text, so half its width is needed just to clear the edge, plus
            // a gap of one digit, or two for Y. A number 40 wide with digits of 8 is pushed 28, or
            // 36 on the Y axis.
            const double push = width / 2.0 + (axis == kG3DY ? 2 : 1) * zeroWidth;
            PlaceText(text, at.x + ox * push, at.y + oy * push, textAngle, bounds, true);
        }
        // The axis name along the box edge that carries the numbers.
        static const int kNameEdge[3][2] = {{5, 1}, {4, 6}, {2, 3}};
        // The corner numbers add 4 for high X, 2 for high Y and 1 for high Z. Thus 5 to 1 is the X
        // edge at low Y and high Z, where the X numbers stand.
        const Point a = doc_.ProjectCorner(kNameEdge[axis][0]), b = doc_.ProjectCorner(kNameEdge[axis][1]);
        // An edge seen end-on has no direction to write along, so its name is left out.
        if (a == b) continue;
        const PlotCurve& surface = doc_.SurfaceCurve();
        const std::string& name = axis == kG3DX   ? surface.ExprText[kAxisX]
                                  : axis == kG3DY ? surface.ExprText[kAxisY]
                                                  : surface.ExtraText;
        if (name.empty()) continue;
        int nameAngle = EdgeAngle(double(b.x - a.x), double(b.y - a.y));
        if (nameAngle > 90 && nameAngle <= 270) nameAngle = (nameAngle + 180) % 360;
        // Clears the widest number of this axis: 40 wide with digits of 8 and lines of 16 gives 40
        // + 8 + 24 = 72. The name does not give way, so it is drawn even where it meets a number.
        const double push = widest + zeroWidth + 1.5 * line;
        PlaceText(name, (a.x + b.x) / 2.0 + ox * push, (a.y + b.y) / 2.0 + oy * push, nameAngle, bounds);
    }
    if (!bounds) {
        dc_.surface->SetBackgroundMode(oldMode);
        dc_.surface->SetTextColor(oldText);
    }
    dc_.surface->SetFont(oldFont);
}

void G3DPlotter::DrawPatch(int column, int row) {
    Point corners[5];
    // The corners are filled in by the document; the polygon uses the first four.
    doc_.GetPatchCorners(column, row, corners);
    bool sameX = true, sameY = true;
    for (int i = 1; i < 4; ++i) {
        sameX = sameX && corners[i].x == corners[0].x;
        sameY = sameY && corners[i].y == corners[0].y;
    }
    if (sameX || sameY) return;  // seen edge-on
    dc_.surface->Polygon(corners, 4);
}

// Paints the patches from the far side to the near one, so nearer patches cover those behind them.
// Pen and, for clear patches, the empty brush are those DrawInto selected.
void G3DPlotter::DrawPatches() {
    const int colouring = doc_.DrawnPatchColor;
    const int k = colouring == kPatchSpectrum ? 1021 : 120;
    // The height of one colour step. Flat data makes it 0, and every patch then gets level k
    // instead of a division by zero.
    const double q = (doc_.DataMax[kG3DY] - doc_.DataMin[kG3DY]) / k;
    // Clear patches without outlines would paint nothing.
    if (colouring == kPatchClear && !(doc_.Isolines && !doc_.Contour)) return;
    int sides[3];
    doc_.GetViewSides(sides);
    const int nz = doc_.PatchesZ, nx = doc_.PatchesX;
    for (int ri = 0; ri < nz; ++ri) {
        // When the low plane of an axis is behind the surface the walk starts at index 0,
        // otherwise at the last patch. Reversing this would let far patches cover near ones.
        const int r = sides[2] ? ri : nz - 1 - ri;
        for (int ci = 0; ci < nx; ++ci) {
            const int c = sides[0] ? ci : nx - 1 - ci;
            if (colouring == kPatchClear) {
                DrawPatch(c, r);
                continue;
            }
            const std::vector<double>& heights = doc_.GridY[static_cast<size_t>(r)];
            // The colour follows the mean of two neighbouring heights in row r, not of all four
            // corners.
            const double m = (heights[static_cast<size_t>(c)] + heights[static_cast<size_t>(c) + 1]) / 2;
            const double steps = q > 0 ? (m - doc_.DataMin[kG3DY]) / q : 0;
            // Levels run downwards, k at the lowest data and 0 at the highest. With data from 0 to
            // 12 and k = 120 a step is 0.1, so a mean of 3.04 is 30 whole steps up and gets level
            // 90.
            const int level = k - ClampToInt(std::trunc(steps));
            const std::optional<platform::Color> colour = PatchLevelColor(colouring, level);
            if (!colour) continue;  // outside the colouring's range: not drawn
            const platform::BrushDesc old = dc_.SelectBrushHandle(platform::BrushDesc::Solid(*colour));
            DrawPatch(c, r);
            dc_.SelectBrushHandle(old);
        }
    }
}

// Draws five levels at fifths of the Y axis range; an axis from 0 to 10 gives 2, 4, 6, 8 and 10.
// Each level is traced patch by patch, and its segments join up because neighbouring patches share
// an edge.
void G3DPlotter::DrawContours() {
    const platform::PenDesc oldPen = dc_.SelectPen(PenIndex(doc_.IsolinesColor));
    const platform::BackgroundMode oldMode = dc_.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    const double low = doc_.AxisLow[kG3DY], high = doc_.AxisHigh[kG3DY];
    const double step = 0.2 * (high - low);
    const platform::FontDesc oldFont = dc_.surface->SetFont(CreatePlotFont(0));
    const unsigned oldAlign = dc_.surface->SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    // Levels close together on the screen would write their labels over
    // each other: a label that would cover one already written waits for a
    // later segment of its level.
    for (int k = 1; step > 0 && k <= 5; ++k) {
        const double level = low + k * step;
        // Rounding can lift the fifth level just above the axis end, in which case it is left out.
        if (level > high) break;
        bool labelled = false;
        for (int r = 0; r < doc_.PatchesZ; ++r) {
            for (int c = 0; c < doc_.PatchesX; ++c) {
                // Walks round the patch as column and row offsets of each edge's start and end.
                // The hits are therefore in order around the patch, which the joining below
                // depends on.
                static const int kEdges[4][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
                Point hits[4];
                int n = 0;
                bool secondEdge = false;
                for (int e = 0; e < 4; ++e) {
                    double x = 0, z = 0;
                    if (!doc_.FindContourCrossing(c + kEdges[e][0], r + kEdges[e][1], c + kEdges[e][2],
                                                  r + kEdges[e][3], level, x, z))
                        continue;
                    if (e == 1) secondEdge = true;
                    hits[n++] = doc_.Project(x, level, z);
                }
                if (n == 2) {
                    dc_.DrawLineOrRect(hits[0].x, hits[0].y, hits[1].x, hits[1].y, false);
                    // The label goes to the first segment that crosses the edge at column c + 1
                    // and finds room; after that the level is not labelled again.
                    if (!labelled && secondEdge) {
                        char label[64];
                        std::snprintf(label, sizeof label, "%6.6g", level);
                        const platform::Size extent = dc_.surface->GetTextExtent(label);
                        // Either way up, whatever the mapping of the context.
                        const int x1 = hits[0].x + extent.cx, y1 = hits[0].y + extent.cy;
                        const platform::Rect box{std::min(hits[0].x, x1), std::min(hits[0].y, y1),
                                                 std::max(hits[0].x, x1), std::max(hits[0].y, y1)};
                        if (TakeLabelBox(contourBoxes_, box)) {
                            dc_.surface->TextOut(hits[0], label);
                            labelled = true;
                        }
                    }
                } else if (n == 3) {
                    dc_.surface->Polyline(hits, 3);
                } else if (n == 4) {
                    // All four edges are crossed, as on a saddle. The hits are joined in pairs,
                    // giving two separate lines instead of a closed loop.
                    dc_.DrawLineOrRect(hits[0].x, hits[0].y, hits[1].x, hits[1].y, false);
                    dc_.DrawLineOrRect(hits[2].x, hits[2].y, hits[3].x, hits[3].y, false);
                }
            }
        }
    }
    dc_.surface->SetTextAlign(oldAlign);
    dc_.surface->SetFont(oldFont);
    dc_.surface->SetBackgroundMode(oldMode);
    dc_.SelectPenHandle(oldPen);
}

void G3DPlotter::DrawTitle() {
    const platform::FontDesc oldFont = dc_.surface->SetFont(CreatePlotFont(0));
    const platform::Color oldText = dc_.SetTextColorIndex(PenIndex(doc_.TextFont.color));
    const platform::BackgroundMode oldMode = dc_.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    const int line = std::max(dc_.surface->GetTextMetrics().height, 1);
    const int d = std::max(line / 14, 1);
    const std::string title = doc_.FormatTitle(1).value_or(std::string());
    // The title takes the second text line of the area: with a line of 28, d is 2 and the box runs
    // from 30 to 59 below the top. FitProjection keeps the space above the plot by the same font's
    // line height.
    Rect r{area_.left, area_.top + d + line, area_.right, area_.top + d + 2 * line + 1};
    dc_.surface->DrawTextBox(title, r,
                             platform::TextBox::Center | platform::TextBox::SingleLine | platform::TextBox::NoClip);
    dc_.surface->SetBackgroundMode(oldMode);
    dc_.surface->SetTextColor(oldText);
    dc_.surface->SetFont(oldFont);
}

// Draws cursor 0 or 1, or both for -1. Each is a cross lying on the surface, with arms to the
// neighbouring grid columns and rows.
void G3DPlotter::DrawCursor(int cursor) {
    if (!doc_.InCursorMode() || !doc_.DataReady || doc_.GridX.empty() || doc_.GridY.empty()) return;
    const PlotCurve& curve = doc_.SurfaceCurve();
    // Drawn in the background's opposite so that it shows on any surface colour.
    const int colour = doc_.BackgroundColor == kColorWhite ? 0 : kColorWhite;
    const platform::BrushDesc oldBrush = dc_.SelectBrushHandle(platform::BrushDesc::Null());
    for (int k = 0; k < 2; ++k) {
        if (cursor != -1 && cursor != k) continue;
        // The left cursor's pen is 1 wide and the right one's 2, which tells them apart.
        const platform::PenDesc oldPen =
            dc_.SelectPenHandle(platform::PenDesc::Solid(dc_.GetColorValue(colour), k + 1));
        // PatchesX and PatchesZ are valid indices, since the grid has one more point than patches
        // in each direction. Clamping keeps an old cursor position from reading past a grid that
        // has become smaller.
        const int c = std::clamp(curve.CursorOffset[k], 0, doc_.PatchesX);
        const int r = std::clamp(curve.CursorRun[k], 0, doc_.PatchesZ);
        const double x = curve.CursorX[k];
        const Point p = doc_.Project(x, curve.CursorY[k], curve.CursorAux[k]);
        const auto grid = [&](int row, int column) {
            return doc_.Project(doc_.GridX[size_t(column)], doc_.GridY[size_t(row)][size_t(column)],
                                doc_.GridZ[size_t(row)]);
        };
        // On a grid column the arms reach both neighbours; between columns only the stretch from c
        // to c + 1 is drawn. With columns at 0, 1, 2 and c = 1, x = 1 draws to 0 and to 2, while x
        // = 1.5 draws from 1 to 2.
        if (c > 0 && x == doc_.GridX[size_t(c)]) {
            const Point a = grid(r, c - 1);
            dc_.DrawLineOrRect(a.x, a.y, p.x, p.y, false);
        }
        if (c < doc_.PatchesX) {
            const Point a = grid(r, c + 1);
            const Point b = x != doc_.GridX[size_t(c)] ? grid(r, c) : p;
            dc_.DrawLineOrRect(a.x, a.y, b.x, b.y, false);
        }
        // Across the rows the arms keep the same x, so the neighbour's height is asked for at x
        // and not at a grid column. At the first or last row the arm outside the grid is left out.
        for (int dr : {-1, 1}) {
            const int row = r + dr;
            if (row < 0 || row > doc_.PatchesZ) continue;
            const Point a = doc_.Project(x, doc_.RowHeightAt(c, row, x), doc_.GridZ[size_t(row)]);
            dc_.DrawLineOrRect(a.x, a.y, p.x, p.y, false);
        }
        dc_.SelectPenHandle(oldPen);
    }
    dc_.SelectBrushHandle(oldBrush);
}

void G3DPlotter::DrawCursorTable() {
    const PlotCurve& curve = doc_.SurfaceCurve();
    const platform::FontDesc oldFont = dc_.surface->SetFont(CreatePlotFont(0));
    const platform::Color oldText = dc_.SetTextColorIndex(PenIndex(doc_.TextFont.color));
    const platform::BackgroundMode oldMode = dc_.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    const platform::TextMetrics m = dc_.surface->GetTextMetrics();
    const int line = m.height + m.externalLeading, wide = std::max(m.maxCharWidth, 1);
    // Five equal columns between margins of two characters: a width of 600 with characters of 10
    // gives (600 - 40) / 5 = 112, so column 1 starts 132 from the left.
    const int b = (area_.right - area_.left - 4 * wide) / 5;
    const int bottom = area_.bottom;
    const auto cell = [&](int column, int top, const std::string& text, bool right) {
        Rect r{area_.left + 2 * wide + column * b, top, area_.left + 2 * wide + (column + 1) * b - 1, top + line};
        dc_.surface->DrawTextBox(text, r,
                                 (right ? platform::TextBox::Right : platform::TextBox::Left) |
                                     platform::TextBox::SingleLine | platform::TextBox::NoClip);
    };
    const bool digital = curve.IsDigital != 0;
    static const char* const kHeadings[4] = {"Left", "Right", "Delta", "Slope"};
    for (int i = 0; i < (digital ? 2 : 4); ++i) cell(i + 1, bottom - 5 * line, kHeadings[i], true);
    const double* values[3] = {curve.CursorX, curve.CursorY, curve.CursorAux};
    const std::string names[3] = {curve.ExprText[kAxisX], curve.ExprText[kAxisY], curve.ExtraText};
    // Every slope divides by the difference in Y. With X from 2 to 5 and Y from 10 to 16 the X row
    // shows delta 3 and slope 0.5. Equal heights leave the slope cells blank.
    const double dy = values[kG3DY][1] - values[kG3DY][0];
    // Y, X, Z from top to bottom.
    static const int kOrder[3] = {kG3DY, kG3DX, kG3DZ};
    for (int i = 0; i < 3; ++i) {
        const int axis = kOrder[i];
        // The three rows start 4, 3 and 2 lines above the bottom, under the headings at 5, so the
        // last line stays empty.
        const int top = bottom - (4 - i) * line;
        const auto format = [&](double v) {
            char text[50];
            FormatValueWithSpec(&doc_.ValueFormat[axis], text, sizeof text, v, 0, 0);
            return std::string(text);
        };
        cell(0, top, names[axis], false);
        cell(1, top, format(values[axis][0]), true);
        cell(2, top, format(values[axis][1]), true);
        if (digital && axis != kG3DX) continue;
        const double delta = values[axis][1] - values[axis][0];
        cell(3, top, format(delta), true);
        cell(4, top, dy != 0 ? format(delta / dy) : std::string(), true);
    }
    dc_.surface->SetBackgroundMode(oldMode);
    dc_.surface->SetTextColor(oldText);
    dc_.surface->SetFont(oldFont);
}

// Stores the screen position of every grid point. It must run after FitProjection, or the points
// would carry an old scale and offset. The point table is not resized here: if its row count
// differs from the grid nothing is stored, and a row of another length is skipped.
void G3DPlotter::ProjectGrid() {
    if (doc_.ScreenPoints.size() != doc_.GridZ.size()) return;
    for (size_t r = 0; r < doc_.GridZ.size(); ++r) {
        std::vector<Point>& row = doc_.ScreenPoints[r];
        if (row.size() != doc_.GridX.size()) continue;
        for (size_t c = 0; c < doc_.GridX.size(); ++c)
            row[c] = doc_.Project(doc_.GridX[c], doc_.GridY[r][c], doc_.GridZ[r]);
    }
}

// Draws one complete picture into the context. The label boxes are cleared first, since boxes left
// from an earlier pass would push out this pass's labels.
void G3DPlotter::DrawInto() {
    scaleBoxes_.clear();
    contourBoxes_.clear();
    dc_.surface->FillRect(area_, dc_.GetBrushObject(doc_.BackgroundColor));
    {
        const platform::FontDesc old = dc_.surface->SetFont(CreatePlotFont(0));
        // Needed before the plot rectangle and the fit, both of which reserve room in text lines.
        lineHeight_ = std::max(dc_.GetLineHeight(), 1);
        dc_.surface->SetFont(old);
    }
    const int w = area_.right - area_.left, h = area_.bottom - area_.top;
    // With an area of 1000 by 800 at the origin and lines of 20, the rectangle runs from 50 to 950
    // across and from 40 to 680 down.
    doc_.PlotRect = Rect{area_.left + static_cast<int>(0.05 * w), area_.top + static_cast<int>(0.05 * h),
                         area_.left + static_cast<int>(0.95 * w), area_.top + static_cast<int>(0.95 * h) - 4 * lineHeight_};
    doc_.PlotWidth = doc_.PlotRect.right - doc_.PlotRect.left;
    // Scale transform and rotation come before the fit, because the fit measures projected points.
    doc_.BuildScaleTransform();
    doc_.ApplyRotations();
    FitProjection();
    ProjectGrid();
    DrawTitle();
    if (doc_.Scales) DrawScales(nullptr);
    if (doc_.InCursorMode()) DrawCursorTable();
    if (!doc_.Contour) DrawAxisPlanes(1);

    // The colouring actually used is kept apart from the user's choice, so a monochrome drawing
    // turns to gray without changing the setting.
    doc_.DrawnPatchColor = doc_.PatchColor;
    if (Monochrome() && doc_.PatchColor != kPatchClear) doc_.DrawnPatchColor = kPatchGray;
    // The empty brush leaves clear patches see-through and also keeps the front planes, drawn
    // after the patches, from covering the surface.
    const platform::BrushDesc oldBrush = dc_.SelectBrushHandle(platform::BrushDesc::Null());
    const platform::PenDesc oldPen = (doc_.Isolines && !doc_.Contour)
                                         ? dc_.SelectPen(PenIndex(doc_.IsolinesColor))
                                         : dc_.SelectPenHandle(platform::PenDesc::Null());
    DrawPatches();
    if (doc_.Contour) {
        if (doc_.Isolines) DrawContours();
    } else {
        DrawAxisPlanes(0);
    }
    dc_.SelectPenHandle(oldPen);
    dc_.SelectBrushHandle(oldBrush);
    // Cursors come last so that nothing covers them. HideCursors leaves out only these lines; the
    // value table depends on cursor mode alone.
    if (!HideCursors) DrawCursor(-1);
}

void G3DPlotter::DrawPlot() {
    if (!dc_.surface || doc_.GridX.empty() || doc_.GridY.empty() || !doc_.DataReady) return;
    if (doc_.UsesPerformance && doc_.Source.Expression.empty()) return;
    if (doc_.HasEmptyLimitRange()) {
        // Without runs to measure, only the surface's own data can widen an
        // empty range; a range still empty leaves nothing to draw.
        for (int a = 0; a < 3; ++a)
            if (doc_.LimitLow[a] == doc_.LimitHigh[a]) return;
    }
    const int w = area_.right - area_.left, h = area_.bottom - area_.top;
    // An empty area would give the memory image below no valid size.
    if (w <= 0 || h <= 0) return;

    // On the screen the picture is made in a memory image and shown whole.
    platform::Image image;
    std::unique_ptr<platform::DrawSurface> imageSurface;
    std::unique_ptr<CDrawContext> imageContext;
    CDrawContext* target = &dc_;
    // Other kinds of surface are drawn on directly. So is a widget when no image surface can be
    // made, as the target then remains the original context.
    if (dc_.surface->Kind() == platform::SurfaceKind::Widget) {
        image = platform::Image(w, h);
        imageSurface = platform::CreateImageSurface(image);
        if (imageSurface) {
            imageContext = std::make_unique<CDrawContext>(imageSurface.get());
            // Shifts the origin so that the area's own coordinates work unchanged in the image:
            // with the area starting at 30, x = 30 lands on pixel column 0.
            imageContext->surface->SetWindowOrg(Point{area_.left, area_.top});
            target = imageContext.get();
        }
    }
    // A plotter is bound to one context, so a second one draws into the chosen target. Both share
    // the document, where the fitted projection remains after drawing.
    G3DPlotter plotter(doc_, *target, area_, textScale_);
    plotter.HideCursors = HideCursors;
    plotter.DrawInto();
    if (target != &dc_) {
        // The context points to the surface, so it goes first, and both are released before the
        // finished image is copied to the screen.
        imageContext.reset();
        imageSurface.reset();
        dc_.surface->DrawImage(area_, image);
    }
}

}  // namespace multirun
