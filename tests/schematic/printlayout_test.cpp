// Print page arithmetic: the typed scale, tiling windows on a sheet, mapping
// placements into pixels, and the preview's page box and margins.
#include "schematic/printlayout.h"

#include <gtest/gtest.h>

#include <vector>

// Checks the arithmetic of printing with plain numbers, so no dialog, document or printer is
// involved. Sheet positions are fractions from 0 to 1, which tiling, moving and resizing produce
// and MapPlacement turns into pixels. Most tests walk a table of cases, and where input is refused
// they also check that the caller's old value survives.
TEST(PrintLayout, ReadPrintScaleAcceptsOneToSixHundredPercent) {
    const struct {
        const char* text;
        bool autoScale, withMessage;
        int status;
        bool message;
        // The result is 100 divided by the percentage: "50" gives 2.0 and "200 %" gives 0.5. With
        // autoScale set the same number comes back negated, so the sign tells the two modes apart.
        double target;
    } cases[] = {
        {"50", false, true, 0, false, 2.0},
        {"200 %", false, true, 0, false, 0.5},
        {"50", true, true, 0, false, -2.0},
        {"700", false, true, kPrintScaleRefused, true, 7.0},
        {"700", false, false, kPrintScaleRefused, false, 7.0},
        {"700", true, true, kPrintScaleRefused, false, 7.0},
        {"0", false, true, kPrintScaleRefused, true, 7.0},
        {"abc", false, true, kPrintScaleRefused, true, 7.0},
        {"99999999999999999999", false, true, kPrintScaleRefused, true, 7.0},
        {"", false, true, kPrintScaleRefused, true, 7.0},
        {"600", false, true, 0, false, 100.0 / 600},
    };
    for (const auto& c : cases) {
        // 7.0 is a marker no accepted case yields. Finding it afterwards proves that a refused
        // text leaves the target unwritten.
        double target = 7.0;
        PrintScaleResult result = ReadPrintScale(c.text, c.autoScale, c.withMessage, &target);
        EXPECT_EQ(result.status, c.status) << c.text;
        // A refusal asks for a message when withMessage is set and autoScale is not, so "700"
        // stays quiet in automatic mode although its status is still the refusal.
        EXPECT_EQ(result.showMessage, c.message) << c.text;
        EXPECT_DOUBLE_EQ(target, c.target) << c.text;
    }
    EXPECT_EQ(kPrintScaleRangeMessage, 14091);
}

// Items fill one column from top to bottom before the next begins. In these cases the number of
// columns is the whole part of the square root of the count, and the rows left over go to the last
// column: 10 items make 3 columns of 3, 3 and 4.
TEST(PrintLayout, TilingFillsColumnsTallestLast) {
    const struct {
        int count;
        std::vector<int> columnRows;
    } cases[] = {
        {1, {1}}, {3, {3}}, {4, {2, 2}}, {5, {2, 3}}, {10, {3, 3, 4}},
    };
    for (const auto& c : cases) {
        std::vector<PrintItem> items(size_t(c.count), PrintItem{true, {}});
        int columns = int(c.columnRows.size());
        // The return value is the row count of the tallest column, which is the last one.
        EXPECT_EQ(TilePrintItems(items), c.columnRows.back()) << c.count;
        size_t n = 0;
        for (int column = 0; column < columns; ++column) {
            int rows = c.columnRows[size_t(column)];
            for (int row = 0; row < rows; ++row, ++n) {
                // Rows are divided by their own column's count, so cells differ in height between
                // columns. Of 5 items the last is column 1, row 2 of 3, and gets {0.5, 2/3, 1, 1}.
                PrintPlacement expect{double(column) / columns, double(row) / rows, double(column + 1) / columns,
                                      double(row + 1) / rows};
                EXPECT_EQ(items[n].placement, expect) << c.count << " items, item " << n;
            }
        }
        EXPECT_EQ(n, items.size());
    }
}

TEST(PrintLayout, TilingSkipsUnselectedItems) {
    std::vector<PrintItem> items(4);
    items[1].selected = items[3].selected = true;
    items[0].placement = {0.1, 0.1, 0.2, 0.2};
    // Two of the four items are selected, so they tile as if the list held two: one column with
    // two rows.
    EXPECT_EQ(TilePrintItems(items), 2);
    EXPECT_EQ(items[0].placement, (PrintPlacement{0.1, 0.1, 0.2, 0.2}));  // untouched
    EXPECT_EQ(items[1].placement, (PrintPlacement{0, 0, 1, 0.5}));
    EXPECT_EQ(items[3].placement, (PrintPlacement{0, 0.5, 1, 1}));

    std::vector<PrintItem> none(3);
    // With nothing selected there is no column to divide by, and the result is 0 rows.
    EXPECT_EQ(TilePrintItems(none), 0);
}

TEST(PrintLayout, PlacementsMapIntoTheArea) {
    platform::Rect area{10, 20, 110, 320};
    EXPECT_EQ(MapPlacement(area, {0, 0, 1, 1}), area);
    // The area is 100 wide and 300 high, so the left edge is 10 + 0.5 * 100 = 60 and the top is 20
    // + 300 / 3 = 120. The area's own origin has to be added.
    EXPECT_EQ(MapPlacement(area, {0.5, 1.0 / 3, 1, 2.0 / 3}), (platform::Rect{60, 120, 110, 220}));
    EXPECT_EQ(MapPlacement({0, 0, 3, 3}, {0, 0, 0.5, 0.5}), (platform::Rect{0, 0, 1, 1}));  // truncated
}

TEST(PrintLayout, PageBoxKeepsThePageShape) {
    // The height is the tighter limit: 400 * 2480 / 3508 = 282.8, cut to 282 so that the box does
    // not outgrow the space.
    EXPECT_EQ(FitPageBox({400, 400}, {2480, 3508}), (platform::Size{282, 400}));
    EXPECT_EQ(FitPageBox({400, 100}, {3508, 2480}), (platform::Size{141, 100}));
    // An empty page or a negative space gives an empty box instead of a division by zero or a
    // negative size.
    EXPECT_EQ(FitPageBox({400, 400}, {0, 0}), (platform::Size{0, 0}));
    EXPECT_EQ(FitPageBox({-5, 400}, {100, 100}), (platform::Size{0, 0}));
}

TEST(PrintLayout, PreviewMarginsScaleThePrintersBorder) {
    // A 4800 x 6000 page with a 240 x 300 border previewed 199 x 299 large.
    EXPECT_EQ(PreviewMarginRect({199, 299}, {4800, 6000}, {240, 300}, 0), (platform::Rect{10, 15, 189, 284}));
    // A binding margin widens only the left side.
    EXPECT_EQ(PreviewMarginRect({199, 299}, {4800, 6000}, {240, 300}, 420), (platform::Rect{28, 15, 189, 284}));
    // A page size of zero cannot be scaled, so the whole preview box is returned without margins.
    EXPECT_EQ(PreviewMarginRect({50, 60}, {0, 0}, {240, 300}, 0), (platform::Rect{0, 0, 50, 60}));
    // MulDiv rounds halves away from zero, 10.5 to 11 and -10.5 to -11, and answers -1 for a zero
    // divisor.
    EXPECT_EQ(MulDiv(7, 3, 2), 11);
    EXPECT_EQ(MulDiv(-7, 3, 2), -11);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

// Only the edges named in the flags follow the point, given as sheet fractions. An edge dragged
// off the sheet stops at 0 or 1, but one that would come too close to its opposite edge keeps its
// old position.
TEST(PrintLayout, DraggingAHandleResizesWithinTheSheet) {
    const PrintPlacement start{0.2, 0.2, 0.6, 0.6};
    const struct {
        unsigned edges;
        double fx, fy;
        PrintPlacement expected;
    } cases[] = {
        {kPlaceLeft, 0.1, 0.9, {0.1, 0.2, 0.6, 0.6}},
        // Past the right edge, or within 0.02 of it: the left edge stays.
        {kPlaceLeft, 0.7, 0.5, {0.2, 0.2, 0.6, 0.6}},
        {kPlaceLeft, 0.59, 0.5, {0.2, 0.2, 0.6, 0.6}},
        {kPlaceLeft, 0.57, 0.5, {0.57, 0.2, 0.6, 0.6}},
        {kPlaceRight | kPlaceBottom, 1.5, 1.2, {0.2, 0.2, 1.0, 1.0}},
        {kPlaceTop, 0.0, -3.0, {0.2, 0.0, 0.6, 0.6}},
        {kPlaceBottom, 0.0, 0.21, {0.2, 0.2, 0.6, 0.6}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, because ResizePlacement changes the placement in place.
        PrintPlacement p = start;
        ResizePlacement(p, c.edges, c.fx, c.fy);
        EXPECT_EQ(p, c.expected) << c.edges << " " << c.fx << " " << c.fy;
    }
}

TEST(PrintLayout, MovingStopsAtTheSheetEdgeOnThatAxisOnly) {
    PrintPlacement p{0.5, 0.25, 0.75, 0.5};
    // The right edge would reach 1.05, so x does not move at all, not even up to the sheet's edge,
    // while y still moves by 0.25.
    MovePlacement(p, 0.3, 0.25);  // would leave on the right
    EXPECT_EQ(p, (PrintPlacement{0.5, 0.5, 0.75, 0.75}));
    MovePlacement(p, -0.5, -0.6);  // would leave at the top
    EXPECT_EQ(p, (PrintPlacement{0.0, 0.5, 0.25, 0.75}));
}

// A point a few pixels off still hits a handle, inside or outside the rectangle: 4 pixels off is
// accepted here and 5 is not. The centre at {60, 120} belongs to no handle and gives 0.
TEST(PrintLayout, HandlesAreTheCornersAndTheMiddlesOfTheSides) {
    const platform::Rect r{10, 20, 110, 220};
    EXPECT_EQ(HitPlacementHandle(r, {12, 17}), kPlaceLeft | kPlaceTop);
    EXPECT_EQ(HitPlacementHandle(r, {60, 224}), kPlaceBottom);
    EXPECT_EQ(HitPlacementHandle(r, {106, 120}), kPlaceRight);
    EXPECT_EQ(HitPlacementHandle(r, {110, 220}), kPlaceRight | kPlaceBottom);
    EXPECT_EQ(HitPlacementHandle(r, {60, 120}), 0u);
    EXPECT_EQ(HitPlacementHandle(r, {5, 120}), 0u);
}
