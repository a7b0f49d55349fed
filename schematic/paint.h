// The geometry of a schematic window's panes: where the split bars divide the
// client area, how a split position reads and is stored, the pane transforms,
// and where scrolling and zooming put a pane's origin.
//
// Pane 1 is top-left, pane 0 top-right, pane 2 bottom-left and pane 3
// bottom-right; pane 3 is the whole window when there is no split.
#pragma once

#include "platform/types.h"

constexpr int kSplitBarWidth = 6;  // the pane before a bar ends at s - 1, the one after starts at s + 5
constexpr int kScrollLine = 48;    // circuit units a line step scrolls
constexpr int kScrollMargin = 1600;  // scrolling reaches this far beyond the objects

struct PaneRects {
    platform::Rect pane[4];  // empty (0, 0, 0, 0) when the pane is not shown
};

// The four pane rectangles of a client area for the split positions, each
// less a strip `bar` pixels wide on its right and bottom side for its bars.
PaneRects ComputePaneRects(const platform::Rect& client, int splitX, int splitY, int bar, bool minimised);

// A stored split position as it is read: within bar + 5 pixels of the far
// edge it reads as extent + 1 (the far column or row hidden).
int ReadSplit(int stored, int extent, int bar);
// A split position as it is stored: below 2 bars it is 0 (no split); beyond
// extent - 2 bars it is twice the extent (the far column or row hidden).
int StoreSplit(int position, int extent, int bar);

// Pane point (pixels from the pane's top-left corner) to grid point and back.
platform::Point PaneToGrid(platform::Point p, int originX, int originY, double zoom);
platform::Point GridToPane(platform::Point g, int originX, int originY, double zoom);

// The scroll range end of a page whose objects reach `boundsEnd` (grid units).
int ScrollRangeEnd(int boundsEnd);
// The origin that puts a grid point in the middle of a pane of `size` pixels;
// never negative.
int CentringOrigin(int grid, int size, double zoom);
// Where a zoom centres one axis: the middle of the visible stretch
// [visibleLo, visibleHi] cut to the objects' stretch [boundsLo, boundsHi]
// (grid units, halves truncated toward zero), never negative.
int ZoomCentre(int visibleLo, int visibleHi, int boundsLo, int boundsHi);

// What the split bars offer at a view point (the cursor and the status prompt
// key on it): 30979 on their crossing, 30981 on the horizontal bar or its
// split box, 30980 on the vertical bar or its split box, 0 elsewhere. A split
// position of 0 or beyond the far edge has no bar, only its box: the
// horizontal box at the top of the bottom-right corner, the vertical box left
// of it.
constexpr int kHitSplitCrossing = 30979;
constexpr int kHitSplitVertical = 30980;
constexpr int kHitSplitHorizontal = 30981;
int HitTestSplitBars(platform::Point p, int splitX, int splitY, int width, int height, int bar);
