// What lies under the mouse: handles of selected graphics, wires and
// automatic macro boxes (their pins with the pin bit), objects and grid
// texts, and the connections at a point.
#include <gtest/gtest.h>

#include "document/component_defs.h"
#include "schematic/handles.h"
#include "schematic/objecthit.h"
#include "tests/schematic/geom_fixture.h"

namespace {

using platform::Point;

TEST(SchematicHit, HandlesOfSelectedObjectsByKind) {
    schtest::Circuit c;
    struct Case {
        const char* what;
        SchematicObject* object;
        Point at;
        int handle;
    };
    // Objects are placed in grid units and hit in circuit units, 8 to a grid unit. The corners
    // (10, 10) and (20, 20) thus lie at (80, 80) and (160, 160), and the middle of the left side
    // at (80, 120).
    SchematicObject* line = c.Graphic(1, 10, 10, 20, 20);
    SchematicObject* diamond = c.Graphic(4, 10, 10, 20, 20);
    SchematicObject* box = c.Graphic(3, 10, 10, 20, 20);
    SchematicObject* wire = c.Wire(10, 10, 20, 10);
    const Case cases[] = {
        {"a line's end", line, {162, 158}, kHandleRightBottom},
        {"a line has no side handles", line, {80, 120}, 0},
        {"a diamond's side middle", diamond, {80, 120}, kHandleLeftMiddle},
        {"a diamond has no corners", diamond, {80, 80}, 0},
        {"a rectangle's corner", box, {83, 77}, kHandleLeftTop},
        {"beyond the tolerance", box, {85, 80}, 0},
        {"a wire's second end", wire, {160, 80}, kHandleRightBottom},
    };
    // The rectangle cases bracket the tolerance at zoom 1: x = 83 is 3 units from the corner and
    // hits, while x = 85 is 5 units away and misses.
    for (const Case& k : cases) EXPECT_EQ(HitGraphicObjectHandles(*k.object, k.at, 1.0), k.handle) << k.what;
    // At zoom 2 the tolerance is 8 circuit units.
    EXPECT_EQ(HitGraphicObjectHandles(*box, Point{87, 80}, 2.0), static_cast<int>(kHandleLeftTop));
}

TEST(SchematicHit, PinsOfAnAutomaticMacroBoxCarryThePinBit) {
    schtest::Circuit c;
    ComponentDef* def = c.Bare({{0, 4}, {16, 8}});
    // This shape link makes the bare definition an automatic macro box, whose body is taken from
    // autoRect.
    def->shapeLink = AutoMacroShape();
    // The body spans x from 2 to 14 while the pins lie at x = 0 and 16, so each pin end is 2 grid
    // units clear of the body and of its handles.
    const int16_t rect[4] = {2, 0, 14, 16};
    std::copy(rect, rect + 4, def->autoRect);
    SchematicObject* part = c.Part(def, 10, 10);
    ASSERT_TRUE(BuildPinBox(part));
    part->state |= kObjectSelected;
    // Pin 1 at offset (16, 8) of a part at (10, 10) lies at (208, 144), and the point is 2 units
    // below it. The result is the pin index combined with the pin bit.
    EXPECT_EQ(HitAutoMacroHandles(*part, Point{(10 + 16) * 8, (10 + 8) * 8 + 2}, 1.0), 1 | kHitPinBit);
    // A corner of the body gives a plain handle number without the pin bit, which is how callers
    // tell the two apart.
    EXPECT_EQ(HitAutoMacroHandles(*part, Point{(10 + 2) * 8, 10 * 8}, 1.0), static_cast<int>(kHandleLeftTop));
    EXPECT_EQ(HitAutoMacroHandles(*part, Point{0, 0}, 1.0), 0);

    schtest::Sheet sheet;
    const ObjectHit hit = ObjectAtCircuitPoint(*c.doc, *sheet.dc, 0, Point{(10 + 0) * 8, (10 + 4) * 8}, 1.0, true, 0);
    EXPECT_EQ(hit.object, part);
    EXPECT_TRUE(hit.handleHit);
    // Pin 0 shows why the bit is needed: its bare index would equal the 0 that means no handle.
    EXPECT_EQ(hit.handle, 0 | kHitPinBit);
}

TEST(SchematicHit, SelectedObjectsComeFirstThenOthersThenGridTexts) {
    schtest::Circuit c;
    SchematicObject* under = c.Graphic(3, 10, 10, 20, 20, 0, 4);  // filled
    SchematicObject* over = c.Graphic(3, 12, 12, 18, 18, 0, 4);
    GridTextObject* text = c.Text("FAR", 40, 40);
    schtest::Sheet sheet;
    const Point inside{15 * 8, 15 * 8};
    // Both filled rectangles cover the point, and the one created first is found. Selecting the
    // other one below turns the result around.
    EXPECT_EQ(ObjectAtCircuitPoint(*c.doc, *sheet.dc, 0, inside, 1.0, false, kHitSkipWaitCursor).object, under);
    over->state |= kObjectSelected;
    EXPECT_EQ(ObjectAtCircuitPoint(*c.doc, *sheet.dc, 0, inside, 1.0, false, 0).object, over);
    EXPECT_EQ(ObjectAtCircuitPoint(*c.doc, *sheet.dc, 0, inside, 1.0, false, kHitSkipGraphics).object, nullptr);
    EXPECT_EQ(ObjectAtCircuitPoint(*c.doc, *sheet.dc, 1, inside, 1.0, false, 0).object, nullptr);
    // The text starts at grid (40, 40), which is circuit point (320, 320), and the point lies 2
    // units inside it. No object is there, so the search gets as far as the grid texts.
    const ObjectHit t = ObjectAtCircuitPoint(*c.doc, *sheet.dc, 0, Point{40 * 8 + 2, 40 * 8 + 2}, 1.0, false, 0);
    EXPECT_EQ(t.gridText, text);
}

TEST(SchematicHit, ConnectionsAtAPoint) {
    schtest::Circuit c;
    c.Wire(0, 5, 10, 5);
    c.Wire(4, 0, 4, 5);
    ComponentDef* def = c.Bare({{0, 0}, {0, 4}});
    c.Part(def, 20, 5);
    EXPECT_EQ(CountConnectionsAt(*c.doc, SchPoint{7, 5}, 0), 1);
    // The second wire ends on the middle of the first, so the point belongs to both. At (7, 5) the
    // first wire alone counts, even though the point is not one of its ends.
    EXPECT_GT(CountConnectionsAt(*c.doc, SchPoint{4, 5}, 0), 1);
    // The part at (20, 5) has its second pin at offset (0, 4), which puts it at (20, 9).
    EXPECT_EQ(CountConnectionsAt(*c.doc, SchPoint{20, 9}, 0), 1);
    EXPECT_EQ(CountConnectionsAt(*c.doc, SchPoint{7, 6}, 0), 0);
    EXPECT_EQ(CountConnectionsAt(*c.doc, SchPoint{7, 5}, 1), 0);
}

}  // namespace
