/*
 * Computes scales, placements and rectangles for printing and its preview, as free functions that
 * keep no state between calls. Placements stay fractions of the sheet while TilePrintItems,
 * ResizePlacement and MovePlacement set them; MapPlacement turns them into pixels, and
 * HitPlacementHandle tells from a pixel rectangle which edges a drag should pass to
 * ResizePlacement.
 */
#include "schematic/printlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

PrintScaleResult ReadPrintScale(const char* text, bool autoScale, bool withMessage, double* target) {
    std::string head(text ? text : "", 0, 30);
    char* end = nullptr;
    // strtol stops at the first character that is no digit, so "50%" reads as 50 and gives 2.0, or
    // -2.0 with autoScale. Empty text reads as 0 and is refused.
    long percent = std::strtol(head.c_str(), &end, 10);
    PrintScaleResult result;
    if (percent < 1 || percent > 600) {
        result.status = kPrintScaleRefused;
        result.showMessage = withMessage && !autoScale;
        return result;
    }
    *target = 100.0 / double(percent);
    if (autoScale) *target = -*target;
    return result;
}

int TilePrintItems(std::vector<PrintItem>& items) {
    int count = 0;
    for (const PrintItem& item : items) count += item.selected;
    if (count == 0) return 0;
    // Seven items give 2 columns, rows 3 and extra 1: the first column holds 3, the last 4, and 4
    // is returned. The return for no items above prevents a division by zero here.
    int columns = int(std::floor(std::sqrt(double(count))));
    int rows = count / columns;
    int extra = count % columns;
    int column = 0, row = 0;
    for (PrintItem& item : items) {
        if (!item.selected) continue;
        int rowsHere = column < columns - extra ? rows : rows + 1;
        item.placement = {double(column) / columns, double(row) / rowsHere, double(column + 1) / columns,
                          double(row + 1) / rowsHere};
        if (++row == rowsHere) {
            row = 0;
            ++column;
        }
    }
    return extra ? rows + 1 : rows;
}

platform::Rect MapPlacement(const platform::Rect& rect, const PrintPlacement& placement) {
    double w = rect.Width(), h = rect.Height();
    return {rect.left + int(std::trunc(w * placement.left)), rect.top + int(std::trunc(h * placement.top)),
            rect.left + int(std::trunc(w * placement.right)), rect.top + int(std::trunc(h * placement.bottom))};
}

platform::Size FitPageBox(platform::Size available, platform::Size page) {
    if (page.cx <= 0 || page.cy <= 0) return {0, 0};
    // The smaller ratio fits both ways: a 600 x 600 page in 300 x 400 gets 0.5 and becomes 300 x
    // 300.
    double s = std::min(double(available.cx) / page.cx, double(available.cy) / page.cy);
    if (s < 0) s = 0;
    return {int(std::trunc(page.cx * s)), int(std::trunc(page.cy * s))};
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t product = int64_t(a) * b;
    int64_t half = std::llabs(c) / 2;
    bool negative = (product < 0) != (c < 0);
    // Adding half the divisor to the magnitude rounds halves away from zero: 7 x 1 / 2 gives 4 and
    // -7 x 1 / 2 gives -4.
    int64_t q = (std::llabs(product) + half) / std::llabs(c);
    return int(negative ? -q : q);
}

platform::Rect PreviewMarginRect(platform::Size box, platform::Size physicalPage, platform::Point printableOffset,
                                 int extraLeft) {
    if (physicalPage.cx <= 0 || physicalPage.cy <= 0) return {0, 0, box.cx, box.cy};
    int left = MulDiv(printableOffset.x + extraLeft, box.cx + 1, physicalPage.cx);
    // A border of 100 on a page 5000 wide, in a box 499 wide, gives 100 x 500 / 5000 = 10, so the
    // right edge lies at 489.
    int right = MulDiv(printableOffset.x, box.cx + 1, physicalPage.cx);
    int top = MulDiv(printableOffset.y, box.cy + 1, physicalPage.cy);
    int bottom = MulDiv(printableOffset.y, box.cy + 1, physicalPage.cy);
    return {left, top, box.cx - right, box.cy - bottom};
}

unsigned HitPlacementHandle(const platform::Rect& rect, platform::Point point, int slop) {
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    struct Handle {
        int x, y;
        unsigned edges;
    };
    const Handle handles[] = {
        {rect.left, rect.top, kPlaceLeft | kPlaceTop},         {rect.left, cy, kPlaceLeft},
        {rect.left, rect.bottom, kPlaceLeft | kPlaceBottom},   {cx, rect.top, kPlaceTop},
        {cx, rect.bottom, kPlaceBottom},                       {rect.right, rect.top, kPlaceRight | kPlaceTop},
        {rect.right, cy, kPlaceRight},                         {rect.right, rect.bottom, kPlaceRight | kPlaceBottom},
    };
    // The first match wins, so where the handles of a tiny rectangle overlap, the top left corner
    // comes first.
    for (const Handle& h : handles)
        if (std::abs(point.x - h.x) <= slop && std::abs(point.y - h.y) <= slop) return h.edges;
    return 0;
}

void ResizePlacement(PrintPlacement& p, unsigned edges, double fx, double fy) {
    constexpr double kLeast = 0.02;
    fx = std::clamp(fx, 0.0, 1.0);
    fy = std::clamp(fy, 0.0, 1.0);
    // With right at 0.5, a left edge dragged to 0.49 is ignored because 0.51 is not below 0.5,
    // while 0.4 is taken.
    if ((edges & kPlaceLeft) && fx + kLeast < p.right) p.left = fx;
    if ((edges & kPlaceRight) && fx - kLeast > p.left) p.right = fx;
    if ((edges & kPlaceTop) && fy + kLeast < p.bottom) p.top = fy;
    if ((edges & kPlaceBottom) && fy - kLeast > p.top) p.bottom = fy;
}

void MovePlacement(PrintPlacement& p, double dx, double dy) {
    // An axis moves by the full step or not at all: with right at 0.95, dx 0.1 would reach 1.05,
    // so left and right both stay.
    if (p.left + dx >= 0 && p.right + dx <= 1) {
        p.left += dx;
        p.right += dx;
    }
    if (p.top + dy >= 0 && p.bottom + dy <= 1) {
        p.top += dy;
        p.bottom += dy;
    }
}
