// The page arithmetic of printing: the scale typed in a print preview, the
// tiling of several windows on one sheet and the mapping of their placements
// (fractions of the printable area) into pixels, the preview's page box and
// the printable margins drawn in it. No printer is needed for any of it.
#pragma once

#include <vector>

#include "platform/types.h"

// Message shown when a typed print scale is out of range.
constexpr int kPrintScaleRangeMessage = 14091;  // "Scale Range Must be in the range of 1 to 600."
// Result of a refused scale.
constexpr int kPrintScaleRefused = 15055;

struct PrintScaleResult {
    int status = 0;          // 0, or kPrintScaleRefused
    bool showMessage = false; // kPrintScaleRangeMessage is due
};
// Reads the percentage at the start of `text` (at most 30 characters) into a
// printer scale of 100 / percent, negated when `autoScale` (the zoom is then
// chosen to fit and the typed value only remembered). Outside 1..600 the
// target keeps its value; the message is due only when asked for and the
// scale is the user's own.
PrintScaleResult ReadPrintScale(const char* text, bool autoScale, bool withMessage, double* target);

// Where an item sits on the sheet, as fractions of the printable area.
struct PrintPlacement {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PrintPlacement&) const = default;
};
struct PrintItem {
    bool selected = false;
    PrintPlacement placement;
};
// Lays the selected items out in columns of nearly equal height, the taller
// columns last, filling each column top to bottom in item order. Returns the
// row count of the tallest column (0 when nothing is selected).
int TilePrintItems(std::vector<PrintItem>& items);
platform::Rect MapPlacement(const platform::Rect& rect, const PrintPlacement& placement);

// The preview's page box: the page's shape scaled to fit `available`.
platform::Size FitPageBox(platform::Size available, platform::Size page);
// The printable area of a page drawn in a page box `box` large, with the
// printer's unprintable border (offset) taken as equal on both sides and an
// optional extra left margin (pixels of the printer) for binding.
platform::Rect PreviewMarginRect(platform::Size box, platform::Size physicalPage, platform::Point printableOffset,
                                 int extraLeft);
// a x b / c rounded to nearest, 64-bit in between; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The edges of a placement that a drag of one of its handles moves.
constexpr unsigned kPlaceLeft = 0x100;
constexpr unsigned kPlaceRight = 0x200;
constexpr unsigned kPlaceTop = 0x400;
constexpr unsigned kPlaceBottom = 0x800;
// The edges of the handle of `rect` (its corners and the middles of its
// sides) within `slop` pixels of `point`; 0 when no handle is that near.
unsigned HitPlacementHandle(const platform::Rect& rect, platform::Point point, int slop = 4);
// Resizes: each edge in `edges` takes the pointer's fraction of the area
// (limited to 0..1), but only while the item stays more than 0.02 wide and
// high; an edge dragged past its opposite stays where it last was.
void ResizePlacement(PrintPlacement& placement, unsigned edges, double fx, double fy);
// Moves by (dx, dy), on each axis only where the item stays on the sheet.
void MovePlacement(PrintPlacement& placement, double dx, double dy);
