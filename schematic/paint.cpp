/*
 * Lays out the panes of a split window, converts split positions to and from their stored form,
 * maps between pane pixels and grid units, and finds the split bar under a point. The functions
 * keep no state; sizes, splits, origin and zoom come in with each call. A split of 0 or one past
 * the window's end means that no bar shows on that axis.
 */
#include "schematic/paint.h"

#include <algorithm>
#include <cmath>

#include "schematic/pagedraw.h"

// With client {0, 0, 400, 300}, splitX 200, splitY 0 and bar 16, pane 2 becomes {0, 0, 183, 284}
// and pane 3 {205, 0, 384, 284}; panes 0 and 1 stay empty.
PaneRects ComputePaneRects(const platform::Rect& client, int splitX, int splitY, int bar, bool minimised) {
    PaneRects out;
    if (minimised) return out;
    const int a = splitX, b = splitY;
    const int right = client.right, bottom = client.bottom;
    const int afterX = a ? a + 5 : client.left, afterY = b ? b + 5 : client.top;
    if (a < right && b != 0) out.pane[0] = platform::Rect{afterX, client.top, right, b - 1};
    if (a != 0 && b != 0) out.pane[1] = platform::Rect{client.left, client.top, a - 1, b - 1};
    if (a != 0 && b < bottom) out.pane[2] = platform::Rect{client.left, afterY, a - 1, bottom};
    if (a < right && b < bottom) out.pane[3] = platform::Rect{afterX, afterY, right, bottom};
    for (platform::Rect& r : out.pane) {
        if (r.IsEmpty()) {
            r = platform::Rect{};
            continue;
        }
        r.right -= bar;
        r.bottom -= bar;
        if (r.IsEmpty()) r = platform::Rect{};
    }
    return out;
}

int ReadSplit(int stored, int extent, int bar) {
    if (stored <= 0) return 0;  // no split, however small the window
    // With extent 400 and bar 16, a stored 380 exceeds 379 and becomes 401, which gives the left
    // pane the full width.
    return stored > extent - (bar + 5) ? extent + 1 : stored;
}

int StoreSplit(int position, int extent, int bar) {
    if (position < 2 * bar) return 0;
    if (position > extent - 2 * bar) return 2 * extent;
    return position;
}

platform::Point PaneToGrid(platform::Point p, int originX, int originY, double zoom) {
    return platform::Point{static_cast<int>(std::lround((originX + p.x * zoom) / kGridUnit)),
                           static_cast<int>(std::lround((originY + p.y * zoom) / kGridUnit))};
}

// Truncates where PaneToGrid rounds: at origin 8 and zoom 2, pixel 9 gives grid 3, which comes
// back as pixel 8.
platform::Point GridToPane(platform::Point g, int originX, int originY, double zoom) {
    return platform::Point{static_cast<int>((g.x * kGridUnit - originX) / zoom),
                           static_cast<int>((g.y * kGridUnit - originY) / zoom)};
}

int ScrollRangeEnd(int boundsEnd) { return std::max(0, boundsEnd) * kGridUnit + kScrollMargin; }

int CentringOrigin(int grid, int size, double zoom) {
    return std::max(0, grid * kGridUnit - static_cast<int>(zoom / 2 * size));
}

// Middle of the visible part of the bounds: 0 to 100 visible and bounds 20 to 60 give 40.
int ZoomCentre(int visibleLo, int visibleHi, int boundsLo, int boundsHi) {
    int c = std::max(visibleLo, boundsLo);
    c += (std::min(visibleHi, boundsHi) - c) / 2;
    return std::max(0, c);
}

namespace {

bool pa_In(const platform::Rect& r, platform::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

int HitTestSplitBars(platform::Point p, int splitX, int splitY, int width, int height, int bar) {
    const bool xShown = splitX > 0 && splitX <= width;
    const bool yShown = splitY > 0 && splitY <= height;
    const int x = splitX, y = splitY;
    // The crossing overlaps both bars, so it must be tested before them.
    if (xShown && yShown &&
        (pa_In(platform::Rect{x - 8, y - 1, x + 10, y + 3}, p) || pa_In(platform::Rect{x - 1, y - 8, x + 3, y + 8}, p)))
        return kHitSplitCrossing;
    const platform::Rect horizontal = yShown ? platform::Rect{0, y - 1, width + 1, y + 3}
                                             : platform::Rect{width - bar, height - bar - 4, width, height - bar};
    if (pa_In(horizontal, p)) return kHitSplitHorizontal;
    const platform::Rect vertical = xShown ? platform::Rect{x - 1, 0, x + 3, height + 1}
                                           : platform::Rect{width - bar - 4, height - bar, width - bar, height};
    if (pa_In(vertical, p)) return kHitSplitVertical;
    return 0;
}
