// The layers that belong to the page rather than to its objects: the grid, the
// connection dots and the sheet borders.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/nodelabels.h"
#include "schematic/pagedraw.h"
#include "schematic/runvalues.h"
#include "schematic/titleblock.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"

namespace {

constexpr int gr_kGridBold5 = 17423;
constexpr int gr_kGridBold6 = 17424;
constexpr int gr_kGridBoldUser = 17425;

// Nearest integer, halves away from zero.
int gr_Nearest(double v) { return static_cast<int>(std::lround(v)); }

// Grid steps between two bold marks, or 0 for none. A negative userGrid also becomes 0, so callers
// must test for 0 before taking a remainder by the result.
int gr_BoldInterval(const CCirDoc& doc) {
    switch (doc.gridType) {
    case gr_kGridBold5: return 5;
    case gr_kGridBold6: return 6;
    case gr_kGridBoldUser: return std::max(0, static_cast<int>(doc.userGrid));
    default: return 0;
    }
}

// The dots must show on any background: each colour part flips to its far end.
platform::Color gr_DotColor(const CDrawContext& dc, int background) {
    const platform::Color bg = dc.GetColorValue(background);
    // 127 becomes 255 and 128 becomes 0, so a background of 200, 100, 0 gives dots of 0, 255, 255.
    auto flip = [](int part) { return part < 128 ? 255 : 0; };
    return platform::MakeColor(flip(platform::RedOf(bg)), flip(platform::GreenOf(bg)), flip(platform::BlueOf(bg)));
}

// A square of `side` device pixels whose top-left corner is one pixel up and
// left of a circuit point: bold marks keep their size on the screen.
void gr_DeviceSquare(platform::DrawSurface& s, int x, int y, int side, platform::Color color) {
    // The size is laid out in device pixels and then turned back, since FillRect takes circuit
    // units. With side 3 and a point at device 10, 10 the square runs from 9 to 12 both ways.
    const platform::Point d = s.LogicalToDevice(platform::Point{x, y});
    const platform::Rect device{d.x - 1, d.y - 1, d.x - 1 + side, d.y - 1 + side};
    s.FillRect(s.DeviceToLogical(device), color);
}

}  // namespace

void DrawGrid(PageDrawRequest& request) {
    SchematicDrawState& st = *request.state;
    const CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    // The grid belongs to a whole, unfiltered pass in normal mode. Zoom values grow as the view
    // shrinks, so above 2.0 the dots are dropped.
    if (st.filter.wanted != 0 || !st.range.whole || doc.gridType == kCmdNoGrid || st.drawMode != kSchDrawNormal ||
        st.zoom > 2.0)
        return;
    platform::DrawSurface& s = *dc.surface;
    const int bold = gr_BoldInterval(doc);
    const platform::Color dot = (dc.technology == platform::kTechRasterPrinter) ? platform::MakeColor(0, 0, 0) : gr_DotColor(dc, st.background);
    const double z = st.zoom;
    const int x0 = std::max(0, gr_Nearest((request.originX + 0 * z) / kGridUnit));
    const int y0 = std::max(0, gr_Nearest((request.originY - 8 * z) / kGridUnit));
    // The loops include the end index, so adding 4 carries the dots past the right and bottom
    // edges and leaves no bare strip there.
    const int x1 = (st.visible.right - 2) / kGridUnit + 4;
    const int y1 = (st.visible.bottom - 2) / kGridUnit + 4;
    const bool printer = (dc.technology == platform::kTechRasterPrinter);
    for (int y = y0; y <= y1; ++y) {
        // Testing bold first avoids a remainder by 0. Without an interval boldRow stays false,
        // which guards the column test below as well.
        const bool boldRow = bold > 0 && y % bold == 0;
        for (int x = x0; x <= x1; ++x) {
            const int cx = x * kGridUnit, cy = y * kGridUnit;
            if (boldRow && x % bold == 0) {
                if (z > 1.0) {
                    // Zoomed out the marks are squares of the page, bigger at the
                    // smallest zoom that still shows a grid.
                    const int half = z == 2.0 ? 2 : 1;
                    s.FillRect(platform::Rect{cx - half, cy - half, cx + half + 1, cy + half + 1}, dot);
                } else {
                    gr_DeviceSquare(s, cx, cy, z == 0.25 ? 4 : 3, dot);
                }
                continue;
            }
            if (printer)
                s.FillRect(platform::Rect{cx, cy, cx + 1, cy + 1}, dot);
            else
                s.SetPixel(platform::Point{cx, cy}, dot);
        }
    }
}

// Draws with the pen and brush the surface holds, so the caller selects them first. A centre
// exactly on an edge of the visible area still counts as inside.
void DrawDot(PageDrawRequest& request, int x, int y) {
    const platform::Rect& v = request.state->visible;
    if (x < v.left || x > v.right || y < v.top || y > v.bottom) return;
    const platform::Rect r{x - 2, y - 2, x + 3, y + 3};
    if (request.state->drawMode == kSchDrawErase)
        request.drawContext->surface->Rectangle(r);
    else
        request.drawContext->surface->Ellipse(r);
}

// A label-erasing pass stops before the dots and also before the values and labels drawn at the
// end.
void DrawNodeLayer(PageDrawRequest& request) {
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    if (st.filter.labelErase) return;
    int color = doc.fonts.pinConnection.color;
    // A colour changed to stand out from the background is kept in the document. This comes before
    // the monochrome choice, so the monochrome colour is not stored there.
    if (AvoidBackgroundColor(st.background, &color)) doc.fonts.pinConnection.color = uint8_t(color);
    if (st.monochrome) color = st.monochromeColor;
    platform::PenDesc oldPen;
    platform::BrushDesc oldBrush;
    const bool normal = st.drawMode == kSchDrawNormal;
    // In other modes the pen and brush already on the surface are used, and there is nothing to
    // put back at the end.
    if (normal) {
        oldPen = dc.SelectPen(color);
        oldBrush = dc.SelectBrush(color);
    }
    const bool labelsShown = (doc.displayFlags & (kShowNodeNumbers | kShowNodeValues)) != 0;
    for (int i = 0; i < doc.connectionPointCount; ++i) {
        const ConnectionPoint& p = doc.connectionPoints[i];
        if (p.page != request.page) continue;
        bool shown = false;
        switch (p.kind) {
        case kPointJunction: shown = true; break;
        case kPointNodeName: shown = (doc.displayFlags & kShowGridText) != 0; break;
        case kPointPlain: shown = (doc.displayFlags & kShowPinConnections) != 0; break;
        default: break;
        }
        // A label standing at the point takes the place of its dot while node numbers or values
        // are shown.
        if (shown && p.labelHere && labelsShown) shown = false;
        if (shown && doc.highlightedNode != -1 && p.node == doc.highlightedNode) shown = false;
        if (shown) DrawDot(request, p.x * kGridUnit, p.y * kGridUnit);
    }
    if (normal) {
        dc.SelectPenHandle(oldPen);
        dc.SelectBrushHandle(oldBrush);
    }
    // The run's values lie over the dots: value boxes, then node labels.
    DrawValueItems(request);
    DrawNodeLabels(request);
}

namespace {

// One printed sheet in circuit units when no printer has been chosen: a
// landscape letter page's printable area at 96 pixels per inch, times the
// print scale.
void gr_SheetSize(const CCirDoc& doc, int* w, int* h) {
    // The sign of printerScale matters only to DrawSheetBorders, so it is dropped here, and 0
    // stands for 1. A scale of -0.5 gives a sheet of 504 by 384.
    const double scale = std::fabs(doc.printerScale) > 0 ? std::fabs(doc.printerScale) : 1.0;
    *w = static_cast<int>(1008 * scale);
    *h = static_cast<int>(768 * scale);
}

}  // namespace

void DrawSheetBorders(PageDrawRequest& request) {
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    if (st.drawMode != kSchDrawNormal || (!request.border && !request.title)) return;
    int w = 0, h = 0;
    gr_SheetSize(doc, &w, &h);
    int text = doc.fonts.titleBlock.color;
    if (AvoidBackgroundColor(st.background, &text)) doc.fonts.titleBlock.color = uint8_t(text);
    const int boxColor = st.monochrome ? st.monochromeColor : st.boxColor;
    const platform::PenDesc oldPen = dc.SelectPen(boxColor);
    // With a hollow brush, Rectangle draws only the outline and does not cover the objects inside
    // the sheet.
    const platform::BrushDesc oldBrush = dc.SelectBrushHandle(GetNullBrush());
    dc.SetTextColorIndex(st.monochrome ? st.monochromeColor : text);
    // A very small scale is cut to 0, as 768 at 0.001 is, and the divisions below would then fail.
    if (w > 0 && h > 0) {
        const platform::Rect bounds = PageObjectBounds(doc, request.page);
        const int W = std::max(1, bounds.right * kGridUnit), H = std::max(1, bounds.bottom * kGridUnit);
        // Rounds up: a width of 1008 on sheets of 1008 needs one column, 1009 needs two.
        int columns = (W - 1) / w + 1, rows = (H - 1) / h + 1;
        const int count = rows * columns;
        // A negative scale draws only the first sheet. The count was taken before, so the title
        // block still gets the full number.
        if (doc.printerScale < 0) columns = rows = 1;
        std::optional<TitleVariables> values;
        // Sheets more than one before the origin's are skipped. With w = 1008 and originX = 2500
        // the origin lies in column 2, so minLeft is 1008 and column 0 is left out.
        const int minLeft = std::max(0, w * (request.originX / w - 1));
        const int minTop = std::max(0, h * (request.originY / h - 1));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const platform::Rect sheet{c * w, r * h, (c + 1) * w, (r + 1) * h};
                if (sheet.left < minLeft || sheet.top < minTop) continue;
                if (sheet.left > st.visible.right || sheet.top > st.visible.bottom) continue;
                dc.surface->Rectangle(sheet);
                // The sheet that reaches both far edges of the page's objects; with oneTitle it
                // alone carries a title block.
                const bool lastSheet = sheet.right >= W && sheet.bottom >= H;
                if (request.title && (!doc.titleBlock.oneTitle || lastSheet)) {
                    if (!values) values = CurrentTitleVariables(doc.PathName());
                    TitleBlockBox box;
                    box.sheet = sheet;
                    box.page = request.page + 1;
                    box.pageCount = request.pageCount;
                    // Counts along the rows from 1 with the full column count, not the cut one:
                    // with three columns, row 1 and column 0 give sheet 4.
                    box.sheetNumber = r * ((W - 1) / w + 1) + c + 1;
                    box.sheetCount = count;
                    box.boxColor = boxColor;
                    // The sheet's hollow brush is still selected: the box is not filled.
                    box.fillColor = kColorNone;
                    box.textColor = st.monochrome ? st.monochromeColor : text;
                    DrawTitleBlockBox(dc, doc, box, *values);
                }
            }
    }
    dc.SelectPenHandle(oldPen);
    dc.SelectBrushHandle(oldBrush);
}
