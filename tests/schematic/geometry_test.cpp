// Bounds, hit tests, connection points and snapping of schematic objects.
#include "schematic/geometry.h"

#include <gtest/gtest.h>

#include "document/attributes.h"
#include "document/undo.h"
#include "shell/document.h"
#include "tests/schematic/geom_fixture.h"

namespace {

using platform::Point;
using platform::Rect;
using schtest::Circuit;

// A two-pin part: a shape 16 wide and 32 high from its origin, pins at the
// origin and 4 grid units below it.
ComponentDef* geot_TwoPin(Circuit& c) { return c.Def(Rect{0, 0, 16, 32}, {{0, 0}, {0, 4}}); }

// Object positions are in grid units and bounds in circuit units, 8 to a grid step, so a part at
// (10, 10) has its origin at (80, 80). With the 16 by 32 shape, the upright part ends at (96,
// 112). The quarter turn sends the height to the left, giving x from 80 - 32 = 48 to 80, and
// orientation 4 sends it upward, giving y from 48 to 80.
TEST(SchematicGeometry, BoundsOfEveryKindOfObject) {
    Circuit c;
    ComponentDef* twoPin = geot_TwoPin(c);
    // The box of the automatic macro: rectangle (2, 0, 14, 16), pins at (0, 4) and (16, 8).
    ComponentDef* box = c.Def(Rect{}, {{0, 4}, {16, 8}});
    // Replaces the empty shape that Def made, so the bounds come from the rectangle and the pins.
    // The pins at x 0 and 16 set the width, 0 to 128, as the rectangle reaches only from 16 to
    // 112. The rectangle sets the height, 0 to 128. Growing by 3 gives -3 to 131 both ways.
    box->shapeLink = AutoMacroShape();
    box->SetAutoRect(2, 0, 14, 16);
    struct Case {
        const char* what;
        SchematicObject* object;
        Rect bounds;
    } cases[] = {
        {"part without a shape: 100 by 20 above it", c.Part(c.Bare({}), 2, 3), Rect{16, 4, 116, 24}},
        {"upright part", c.Part(twoPin, 10, 10), Rect{80, 80, 96, 112}},
        {"quarter turn", c.Part(twoPin, 10, 10, 1), Rect{48, 80, 80, 96}},
        {"mirrored", c.Part(twoPin, 10, 10, 4), Rect{80, 48, 96, 80}},
        {"automatic macro box, grown by 3", c.Part(box, 0, 0), Rect{-3, -3, 131, 131}},
        {"thin horizontal wire", c.Wire(0, 0, 5, 0), Rect{0, -2, 40, 3}},
        {"wide graphic", c.Graphic(kGraphicRectangle, 4, 5, 1, 1), Rect{6, 6, 34, 42}},
    };
    // Graphic() takes no line weight, so it is set here, before the loop first asks for bounds.
    // The corners, given in reverse, span 8 to 32 by 8 to 40, and the expected box lies 2 further
    // out on each side.
    cases[6].object->lineWeight = 4;
    for (const Case& k : cases) EXPECT_EQ(GetObjectBounds(k.object), k.bounds) << k.what;

    // An edit that does not mark the cache still gets fresh bounds.
    SchematicObject* wire = cases[5].object;
    // The loop above has already cached this wire's bounds with its end at 40. The new end must
    // show without a call to MarkBoundsStale: 9 * 8 = 72.
    wire->x2 = 9;
    EXPECT_EQ(GetObjectBounds(wire), (Rect{0, -2, 72, 3}));
    // A changed shape is seen once the parts of the open circuits are told.
    c.shapes[0]->rect = ShapeRect{0, 0, 40, 32};
    SchematicObject* upright = cases[1].object;
    // Widening the shape changes no field of the part itself, so the cached right edge of 96 is
    // still returned. After the marking below it becomes 80 + 40 = 120.
    EXPECT_EQ(GetObjectBounds(upright), (Rect{80, 80, 96, 112}));
    // MarkAllPartBoundsStale reaches parts through the document list, so the circuit has to be
    // listed during the call. It is taken out again because the fixture owns the document and
    // destroys it at the end of the test.
    DocumentList().AddDocument(c.doc.get());
    MarkAllPartBoundsStale();
    DocumentList().RemoveDocument(c.doc.get());
    EXPECT_EQ(GetObjectBounds(upright), (Rect{80, 80, 120, 112}));
}

// A part copied over another keeps a bounds cache of its own: the copy told
// of a changed shape does not change what the original has cached.
TEST(SchematicGeometry, ACopiedPartCachesItsOwnBounds) {
    Circuit c;
    ComponentDef* twoPin = geot_TwoPin(c);
    SchematicObject* original = c.Part(twoPin, 10, 10);
    SchematicObject* copy = c.Part(twoPin, 0, 0);
    // Both caches must be filled before the copy. Had the original nothing cached, the last check
    // would compute fresh bounds from the widened shape and get 120 instead of 96.
    EXPECT_EQ(GetObjectBounds(original), (Rect{80, 80, 96, 112}));
    EXPECT_EQ(GetObjectBounds(copy), (Rect{0, 0, 16, 32}));
    ASSERT_EQ(CopyComponentRecord(copy, original), 0);
    c.shapes[0]->rect = ShapeRect{0, 0, 40, 32};
    // Only the copy is told. It now stands at the original's place and sees the 40 wide shape,
    // while the original must keep answering 96; a cache shared by the two would make both answer
    // alike.
    MarkBoundsStale(copy);
    EXPECT_EQ(GetObjectBounds(copy), (Rect{80, 80, 120, 112}));
    EXPECT_EQ(GetObjectBounds(original), (Rect{80, 80, 96, 112}));
}

// Test points are in circuit units. The graphics left at the fixture's default fill must miss in
// the middle and hit only along their outline, while those given fill 4 also hit inside.
TEST(SchematicGeometry, HitTestsByKind) {
    Circuit c;
    SchematicObject* open = c.Graphic(kGraphicRectangle, 0, 0, 10, 10, 0);
    SchematicObject* filled = c.Graphic(kGraphicRectangle, 20, 0, 30, 10, 0, 4);
    SchematicObject* diamond = c.Graphic(kGraphicDiamond, 0, 20, 10, 30, 0);
    SchematicObject* solidDiamond = c.Graphic(kGraphicDiamond, 20, 20, 30, 30, 0, 4);
    SchematicObject* line = c.Graphic(kGraphicLine, 0, 40, 10, 50, 0);
    // A steep diagonal: x = y / 8 in circuit units.
    SchematicObject* diagonal = c.Wire(40, 0, 41, 8);
    SchematicObject* across = c.Wire(40, 20, 45, 20);
    SchematicObject* part = c.Part(c.Bare({}), 50, 30);
    // The diamond spans 0 to 80 by 160 to 240, so (20, 180) is halfway along its upper left edge.
    // The diagonal wire runs from (320, 0) to (328, 64) and is at x = 324 when y = 32, so 326 is 2
    // away and 327 is 3. The part without a shape covers 400 to 500 by 220 to 240, which puts y =
    // 241 just below it.
    struct Case {
        const char* what;
        SchematicObject* object;
        Point p;
        bool hit;
    } cases[] = {
        {"middle of an unfilled rectangle", open, {40, 40}, false},
        {"its left edge", open, {1, 40}, true},
        {"its right border strip", open, {78, 40}, true},
        {"just outside it", open, {81, 40}, false},
        {"middle of a filled rectangle", filled, {200, 40}, true},
        {"centre of an unfilled diamond", diamond, {40, 200}, false},
        {"an edge of it", diamond, {20, 180}, true},
        {"centre of a filled diamond", solidDiamond, {200, 200}, true},
        {"a corner outside the filled diamond", solidDiamond, {162, 162}, false},
        {"on a graphic line", line, {40, 360}, true},
        {"off it, inside its bounds", line, {70, 330}, false},
        {"2 right of a diagonal wire", diagonal, {326, 32}, true},
        {"3 right of it", diagonal, {327, 32}, false},
        {"anywhere near a horizontal wire", across, {340, 161}, true},
        {"inside a part's bounds", part, {420, 235}, true},
        {"below a part's bounds", part, {420, 241}, false},
    };
    for (const Case& k : cases) EXPECT_EQ(HitTestObject(k.object, k.p), k.hit) << k.what;
}

TEST(SchematicGeometry, NearnessAndPointPairs) {
    // The tolerance is inclusive and applies to each axis by itself: (13, 7) is 3 off both ways
    // and counts as near, though its straight distance is more than 4.
    EXPECT_TRUE(IsPointNear(10, 10, Point{13, 7}, 3));
    EXPECT_FALSE(IsPointNear(10, 10, Point{14, 10}, 3));
    EXPECT_TRUE(IsPointNear(10, 10, Point{10, 10}, 0));
    // The last point of a line is left out; a zero-length line has none.
    EXPECT_FALSE(IsPointNearLine(Point{0, 0}, 0, 0, 0, 0));
    EXPECT_TRUE(IsPointNearLine(Point{-3, -3}, 0, 0, 10, 0));
    EXPECT_FALSE(IsPointNearLine(Point{3, 3}, 0, 0, 0, 0));
    Point a{9, 2}, b{3, 7};
    // Each axis is ordered separately, so the results need not be either of the original points:
    // here only the x values change places, leaving a at the top left and b at the bottom right.
    NormalizePointPair(a, b);
    EXPECT_EQ(a, (Point{3, 2}));
    EXPECT_EQ(b, (Point{9, 7}));
}

// Points are in grid units, and their order is checked too: wires run from the first end to the
// second, and pins keep the definition's order. In the quarter turn the pin offset (0, 4) becomes
// (-4, 0), hence (6, 10).
TEST(SchematicGeometry, ConnectionPointsOfEachKind) {
    Circuit c;
    const std::vector<SchPoint> none;
    struct Case {
        const char* what;
        SchematicObject* object;
        std::vector<SchPoint> points;
    } cases[] = {
        {"horizontal wire: every grid point", c.Wire(0, 0, 3, 0), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"vertical wire drawn upward", c.Wire(2, 5, 2, 3), {{2, 5}, {2, 4}, {2, 3}}},
        {"diagonal wire: its ends", c.Wire(0, 0, 2, 3), {{0, 0}, {2, 3}}},
        {"turned part: its pins", c.Part(geot_TwoPin(c), 10, 10, 1), {{10, 10}, {6, 10}}},
        {"graphic: none", c.Graphic(kGraphicLine, 0, 0, 5, 5), none},
    };
    for (const Case& k : cases) EXPECT_EQ(GetConnectionPoints(k.object), k.points) << k.what;
}

// A point snaps by at most one grid step on either axis, diagonals included. The result is true
// only when the point really moved, so one already on a connection gives false.
TEST(SchematicGeometry, SnappingToTheNearestConnection) {
    Circuit c;
    c.Wire(0, 0, 10, 0);
    ComponentDef* onePin = c.Def(Rect{0, 0, 8, 8}, {{0, 0}});
    c.Part(onePin, 21, 20);  // listed first
    c.Part(onePin, 19, 20);
    c.Wire(30, 30, 30, 30, 1);  // another page
    struct Case {
        const char* what;
        SchPoint from, to;
        bool moved;
    } cases[] = {
        {"onto the wire's nearest point", {5, 1}, {5, 0}, true},
        {"diagonal neighbour", {11, 1}, {10, 0}, true},
        {"two away: stays", {5, 2}, {5, 2}, false},
        {"already on it", {4, 0}, {4, 0}, false},
        {"equal distances: the first listed", {20, 20}, {21, 20}, true},
        {"objects of other pages do not count", {30, 31}, {30, 31}, false},
    };
    for (const Case& k : cases) {
        // SnapToConnection moves the point in place, so each case works on a copy. The second
        // check also proves that a false result leaves the point alone.
        SchPoint p = k.from;
        EXPECT_EQ(SnapToConnection(c.doc.get(), 0, &p), k.moved) << k.what;
        EXPECT_EQ(p, k.to) << k.what;
    }
}

TEST(SchematicGeometry, MovedObjectsAndTextsSnap) {
    Circuit c;
    c.Wire(0, 0, 10, 0);
    // The upper pin at (4, -3) is too far from the wire, but the lower one is a single step below
    // it. The whole part moves up by that step, which puts its origin at (4, -4).
    SchematicObject* part = c.Part(geot_TwoPin(c), 4, -3);  // lower pin at (4, 1)
    const Rect before = GetObjectBounds(part);
    EXPECT_TRUE(SnapObjectToConnection(c.doc.get(), part));
    EXPECT_EQ((SchPoint{part->x1, part->y1}), (SchPoint{4, -4}));
    // The bounds were cached before the move, so this fails if snapping leaves the old ones in
    // place.
    EXPECT_NE(GetObjectBounds(part), before);
    EXPECT_FALSE(SnapObjectToConnection(c.doc.get(), part));

    // A wire keeps its length.
    SchematicObject* wire = c.Wire(11, 1, 11, 6);
    // The start (11, 1) is the diagonal neighbour of the first wire's end (10, 0). Both ends move
    // by the same (-1, -1).
    EXPECT_TRUE(SnapObjectToConnection(c.doc.get(), wire));
    EXPECT_EQ((std::vector<int>{wire->x1, wire->y1, wire->x2, wire->y2}), (std::vector<int>{10, 0, 10, 5}));

    GridTextObject* text = c.Text("OUT", 7, 1);
    EXPECT_TRUE(SnapGridTextToConnection(c.doc.get(), text));
    EXPECT_EQ((SchPoint{text->x, text->y}), (SchPoint{7, 0}));
    GridTextObject* far = c.Text("IN", 7, 3);
    EXPECT_FALSE(SnapGridTextToConnection(c.doc.get(), far));
}

TEST(SchematicGeometry, PageBoundsCoverObjectsAttributeAndGridTexts) {
    schtest::Sheet sheet;
    Circuit c;
    // Filled with ones so that the checks below can tell whether an empty page really clears both
    // rectangles.
    Rect grid{1, 1, 1, 1}, circuit{1, 1, 1, 1};
    EXPECT_EQ(0, GetPageBounds(*sheet.dc, c.doc->objects, c.doc->gridTexts, 0, 0, &grid, &circuit));
    EXPECT_EQ(grid, Rect{});
    EXPECT_EQ(circuit, Rect{});

    SchematicObject* wire = c.Wire(2, 2, 10, 2);
    SchematicObject* part = c.Part(geot_TwoPin(c), 20, 4);
    PartAttribute* shown = SetAttribute(c.doc.get(), part, kAttrPart, "R1");
    ASSERT_NE(shown, nullptr);
    shown->flags |= kAttrShowValue;
    shown->offsetX = 40;
    shown->offsetY = 100;
    PartAttribute* hidden = SetAttribute(c.doc.get(), part, kAttrValue, "a very long hidden value text");
    ASSERT_NE(hidden, nullptr);
    hidden->flags &= static_cast<uint16_t>(~(kAttrShowName | kAttrShowValue));
    // If this hidden text were counted it would begin at 160 + 2000 = 2160, far beyond everything
    // else on the page, so the right edge below would give it away.
    hidden->offsetX = 2000;
    c.Text("NOTE", 1, 30);
    ASSERT_EQ(1, GetPageBounds(*sheet.dc, c.doc->objects, c.doc->gridTexts, 0, 0, &grid, &circuit));
    Rect attribute;
    ASSERT_TRUE(GetAttributeTextRect(*sheet.dc, part, shown, &attribute, nullptr));
    // The offset counts from the part's origin in circuit units: 20 * 8 + 40 = 200 across and 4 *
    // 8 + 100 = 132 down.
    EXPECT_EQ(attribute.left, 200);
    EXPECT_EQ(attribute.top, 132);
    EXPECT_GT(attribute.right, 200);
    EXPECT_EQ(circuit.left, 8);
    EXPECT_EQ(circuit.top, 14);  // the wire's thin bounds
    // Text width depends on the font, so the expected edge is taken from the measured attribute;
    // 176 is the right edge of the part's shape, 160 + 16.
    EXPECT_EQ(circuit.right, std::max(attribute.right, 176));
    EXPECT_GT(circuit.bottom, 240);  // the grid text
    EXPECT_LT(circuit.right, 2000);  // the hidden attribute does not count
    // Left and top round down to a grid line, 14 / 8 giving 1, while right and bottom go one step
    // past the division so that the grid rectangle covers the circuit one.
    EXPECT_EQ(grid, (Rect{1, 1, circuit.right / 8 + 1, circuit.bottom / 8 + 1}));

    // Only the selected ones.
    wire->state |= kObjectSelected;
    ASSERT_EQ(1,
              GetPageBounds(*sheet.dc, c.doc->objects, c.doc->gridTexts, 0, kPageBoundsSelectedOnly, &grid, &circuit));
    // The wire alone, from 2 * 8 to 10 * 8 and thickened around y = 16. The part, its attribute
    // and the grid text are not selected and drop out.
    EXPECT_EQ(circuit, (Rect{16, 14, 80, 19}));
    // Nothing on another page.
    EXPECT_EQ(0, GetPageBounds(*sheet.dc, c.doc->objects, c.doc->gridTexts, 1, 0, &grid, &circuit));
}

TEST(SchematicGeometry, FramedGridTextsGrowAroundTheirText) {
    schtest::Sheet sheet;
    Circuit c;
    GridTextObject* t = c.Text("=2*3", 4, 4);
    SetString(&t->formulaResult, "6");
    // A formula text shows its stored result, not the formula as typed.
    EXPECT_EQ(GridTextShownText(t), "6");
    const Rect plain = GetGridTextRect(*sheet.dc, t);
    EXPECT_EQ(plain.left, 32);
    EXPECT_EQ(plain.top, 32);
    // Setting a border colour is what turns the frame on. The size is compared with the plain
    // rectangle because the text's own extent depends on the font.
    t->borderColor = 0;
    const Rect framed = GetGridTextRect(*sheet.dc, t);
    EXPECT_EQ(framed, (Rect{plain.left - 6, plain.top - 6, plain.right + 7, plain.bottom + 7}));
}

TEST(SchematicGeometry, TemporaryObjectsReleaseTheirAttributes) {
    TemporaryObject ghost;
    EXPECT_EQ(ghost->objectKind, kObjectComponent);
    // Attributes can be set without a document, which the temporary object does not have.
    EXPECT_NE(SetAttribute(nullptr, ghost.get(), kAttrPart, "R9"), nullptr);
    EXPECT_STREQ(GetAttributeText(ghost.get(), kAttrPart), "R9");
    // Its bounds cache goes with it too (the leak check sees one left behind).
    EXPECT_EQ(GetObjectBounds(ghost.get()), (Rect{0, -20, 100, 0}));
}

}  // namespace
