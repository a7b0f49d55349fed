/*
 * Exercises the shape editor's geometry helpers and its edit session without a window. The helpers
 * snap, hit-test, select, resize and turn objects in plain lists; the session tests then drive
 * adding, moving, pasting and undoing, and compare the rectangles, flags and payloads that result.
 * Selection is a flag on each object and decides what most session commands act on, so tests set
 * it before a command and check where it ends up. Copy and Cut share a clipboard outside the
 * session, while StoreInto and Load carry the objects into a Shape and back.
 */
#include "library/shapeedit.h"

#include <gtest/gtest.h>

namespace {

// Sets the rect directly and leaves the payload empty, which suits tests that look only at
// rectangles and flags. Polygons, blocks and texts need a real payload instead.
ShapeObject Box(int kind, ShapeRect r, int flags = 0) {
    ShapeObject o;
    o.kind = kind;
    o.rect = r;
    o.flags = flags;
    return o;
}

// A block of `box` with pins every 16 units, as the editor draws one.
ShapeObject Block(ShapeRect box, int flags = kRecordSelected) {
    ShapeObject o;
    o.kind = kShapeBlock;
    o.flags = flags;
    o.payload = MakeBlockPins(box, nullptr, 16, -1);
    // The rect follows from the payload, so this has to come after the pins are made.
    BlockBounds(o);
    return o;
}

struct Pin {
    int type;
    int32_t x, y;
    // Lets whole pin lists be compared at once, covering type, place and order.
    bool operator==(const Pin&) const = default;
};

// Reads the pins back out of the payload: a 16-bit count at 0, then 12 bytes for each pin from
// offset 20, holding type, x and y. Pins of the top or left side come first, those of the opposite
// side after them.
std::vector<Pin> Pins(const ShapeObject& o) {
    std::vector<Pin> pins;
    const int32_t size = static_cast<int32_t>(o.payload.size());
    const int n = PayloadShort(o.payload.data(), size, 0);
    for (int i = 0; i < n; ++i)
        pins.push_back(Pin{PayloadLong(o.payload.data(), size, 20 + 12 * i),
                           PayloadLong(o.payload.data(), size, 24 + 12 * i),
                           PayloadLong(o.payload.data(), size, 28 + 12 * i)});
    return pins;
}

}  // namespace

class ShapeEditSessionTest : public ::testing::Test {
protected:
    // The clipboard outlives a session, so it is emptied on both sides of a test; otherwise a
    // paste could bring in objects of an earlier test.
    void SetUp() override { ShapeEditorClipboard().clear(); }
    void TearDown() override { ShapeEditorClipboard().clear(); }
    ShapeEditSession session;
};

TEST(ShapeEditGeometry, SnapsToTheEightUnitGrid) {
    struct Case {
        int32_t v, snapped;
    } cases[] = {{13, 16}, {21, 24}, {45, 48}, {60, 64}, {12, 16}, {11, 8}, {4, 8}, {0, 8}, {-3, 8}, {-4, 0}};
    // Halfway values go up: 12 gives 16, while 11 gives 8. Close to zero the result is not simply
    // the nearest multiple, as 0 and -3 both give 8 and only -4 gives 0.
    for (const Case& c : cases) EXPECT_EQ(SnapToShapeGrid(c.v), c.snapped) << c.v;
}

TEST(ShapeEditGeometry, HitTestsLinesBodiesAndHandles) {
    ShapeObjectList list{Box(kShapeLine, {0, 0, 40, 0}, kRecordSelected)};
    struct Case {
        int32_t x, y;
        int index, handle;
    } cases[] = {
        {20, -2, 0, 0}, {20, 1, 0, 0}, {20, 2, -1, 0},                        // the line's own band
        {1, 1, 0, kShapeHandleLeft | kShapeHandleTop}, {41, 0, 0, kShapeHandleRight | kShapeHandleBottom},
    };
    for (const Case& c : cases) {
        // Starting from a value that is no handle shows that the call sets it to 0 on a miss too.
        int handle = -7;
        EXPECT_EQ(HitTestShapeObjects(list, c.x, c.y, handle), c.index) << c.x << "," << c.y;
        EXPECT_EQ(handle, c.handle) << c.x << "," << c.y;
    }
    // A slanted line answers only near its course, and a selected box at its handles.
    list = {Box(kShapeLine, {0, 0, 40, 40}), Box(kShapeRectangle, {100, 100, 140, 120}, kRecordSelected)};
    int handle = 0;
    // The first point is one unit off the diagonal. The next, (30, 10), lies inside the line's
    // rectangle but far from its course, so the rectangle alone must not decide.
    EXPECT_EQ(HitTestShapeObjects(list, 20, 21, handle), 0);
    EXPECT_EQ(HitTestShapeObjects(list, 30, 10, handle), -1);
    // One unit beyond the right edge at 140 still takes hold of the right handle, halfway down the
    // side.
    EXPECT_EQ(HitTestShapeObjects(list, 141, 110, handle), 1);
    EXPECT_EQ(handle, kShapeHandleRight);
    EXPECT_EQ(HitTestShapeObjects(list, 120, 110, handle), 1);
    EXPECT_EQ(handle, 0);
}

TEST(ShapeEditGeometry, SelectsAndBoundsObjects) {
    ShapeObjectList list{Box(kShapeRectangle, {10, 10, 20, 20}), Box(kShapeLine, {50, 50, 50, 90})};
    ShapeRect bounds;
    EXPECT_EQ(ShapeObjectsBounds(list, &bounds, kRecordSelected), 0);
    // With nothing selected the count is 0 and each side is 1000, so callers must look at the
    // count before they use the rectangle.
    EXPECT_EQ(bounds, (ShapeRect{1000, 1000, 1000, 1000}));

    ShapeRect area{45, 60, 55, 70};
    // The area covers only y 60 to 70 of a line running from 50 to 90: touching is enough, the
    // object need not lie inside. The area is overwritten with the bounds of what was selected, so
    // it has to be a variable.
    EXPECT_EQ(SelectShapeObjectsInRect(list, area, false), 1);
    EXPECT_EQ(area, (ShapeRect{46, 48, 56, 94}));  // the widened line, 2 out up-left and 4 down-right
    EXPECT_EQ(ShapeObjectsBounds(list, &bounds, kRecordSelected), 1);
    // These bounds reach one unit further left and up than the area above. The line widened to
    // (48, 50, 52, 90) goes out by 3 at the left and top and by 4 at the right and bottom.
    EXPECT_EQ(bounds, (ShapeRect{45, 47, 56, 94}));
    // The result counts the objects that changed: the line was already selected, so only the
    // rectangle counts here, and clearing the flag then changes both.
    EXPECT_EQ(SelectAllShapeObjects(list, kRecordSelected), 1);
    EXPECT_EQ(SelectAllShapeObjects(list, 0), 2);
}

TEST(ShapeEditGeometry, NewObjectDragsKeepTheDisplayKindsInShape) {
    struct Case {
        int kind;
        int32_t x, y;
        int32_t cx, cy;
    } cases[] = {
        {kShapeRectangle, 45, 60, 45, 60},   // drawn freely
        {kShapeRectangle, 900, -5, 400, 0},  // held inside the area
        {kShapeMeter, 60, 40, 64, 64},       // a meter is at least 48 high and 32 wide
        {kShapeMotor, 90, 90, 64, 56},       // a motor has its one size
        {kShapeSpstSwitch, 43, 45, 40, 48},  // heights on the 16 grid, x on the 8 grid
    };
    for (const Case& c : cases) {
        // The drag starts at (16, 16) in an area of 400 by 300. The meter's pointer is 24 below
        // the start, so the height is raised to 48 and y becomes 64. The motor always comes out 48
        // by 40. The switch is 29 high, which rounds to 32 and gives y 48, while its x goes from
        // 43 to 40.
        const ShapeDragCorner corner = CreationDragCorner(c.kind, 16, 16, c.x, c.y, 400, 300);
        EXPECT_EQ(corner.x, c.cx) << c.kind;
        EXPECT_EQ(corner.y, c.cy) << c.kind;
    }
}

TEST(ShapeEditGeometry, ResizesPolygonsAndBlocks) {
    ShapeObject poly;
    poly.kind = kShapePolyOpen;
    poly.payload.assign(20 + 8 * 2, 0);
    PutShort(poly.payload.data(), 0, 2);
    PutLong(poly.payload.data(), 20, 10);
    PutLong(poly.payload.data(), 24, 10);
    PutLong(poly.payload.data(), 28, 30);
    PutLong(poly.payload.data(), 32, 20);
    // The payload carries its own bounds at offset 4. They must match the points before a resize,
    // which maps the old extent onto the new one.
    PolygonBounds(poly.payload);
    SetShapeObjectRect(poly, ShapeRect{0, 0, 40, 40});
    const int32_t size = static_cast<int32_t>(poly.payload.size());
    // The second point, (30, 20), was the lower right corner of the old bounds, so it lands on the
    // corner (40, 40) of the new ones.
    EXPECT_EQ(PayloadLong(poly.payload.data(), size, 28), 40);
    EXPECT_EQ(PayloadLong(poly.payload.data(), size, 32), 40);

    // 40 units wide, pins of the top side keep their types when it grows to 72.
    ShapeObject block = Block(ShapeRect{16, 16, 56, 32});
    ASSERT_EQ(Pins(block).size(), 4u);
    // Offset 20 is the type of pin 0, the first one on the top side.
    PutLong(block.payload.data(), 20, kPinClock);
    SetShapeObjectRect(block, ShapeRect{16, 16, 88, 32});
    const std::vector<Pin> pins = Pins(block);
    // At 40 units wide each side has pins at x 24 and 40; at 72 there are four, at 24, 40, 56 and
    // 72. The bottom side therefore starts at index 4 instead of 2, and types have to be carried
    // over by side and position, not by index. The added pins are plain lines.
    ASSERT_EQ(pins.size(), 8u);
    EXPECT_EQ(pins[0], (Pin{kPinClock, 24, 8}));
    EXPECT_EQ(pins[2].type, kPinLine);
    EXPECT_EQ(pins[3], (Pin{kPinLine, 72, 8}));
    EXPECT_EQ(pins[4], (Pin{kPinLine, 24, 48}));
}

TEST(ShapeEditGeometry, TurningABlockMovesItsPinsToTheOtherSides) {
    ShapeObject block = Block(ShapeRect{16, 16, 56, 32});
    const std::vector<Pin> before = Pins(block);
    ShapeObjectList list{block};
    // One quarter turn about (36, 24). The bottom pin at (24, 48) is (-12, 24) from the centre,
    // which turns to (-24, -12) and so lands at (12, 12). The top pin at (24, 8) lands at (52,
    // 12).
    RotateShapeObjects(list, 1, 0, 36, 24);
    const std::vector<Pin> after = Pins(list[0]);
    ASSERT_EQ(after.size(), 4u);
    // Top pins (y 8) end up on the right, bottom pins (y 48) on the left: sides exchange.
    EXPECT_EQ(after[0].x, 12);
    EXPECT_EQ(after[2].x, 52);
    EXPECT_EQ(after[0].y, after[2].y);
    EXPECT_LT(after[0].y, after[1].y);
    // Turning back three more quarters brings the pins home.
    RotateShapeObjects(list, 3, 0, 36, 24);
    // Four quarter turns in all must restore type, place and order, so the exchange of the two
    // halves has to undo itself as well.
    EXPECT_EQ(Pins(list[0]), before);
}

TEST(ShapeEditGeometry, CopiesWithinAListMoveTheSelection) {
    ShapeObjectList list{Box(kShapeRectangle, {10, 10, 20, 20}, kRecordSelected), Box(kShapeEllipse, {0, 0, 5, 5})};
    // Source and target are the same list, so the copying must not pick up the objects it has just
    // appended. Only the selected rectangle is copied, moved by 8 both ways, and the copy takes
    // over the selection so that a next command acts on it.
    EXPECT_EQ(CopyShapeObjects(list, list, 8, 8, 0), 1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].flags & kRecordSelected, 0);
    EXPECT_EQ(list[2].rect, (ShapeRect{18, 18, 28, 28}));
    EXPECT_NE(list[2].flags & kRecordSelected, 0);
}

TEST_F(ShapeEditSessionTest, PastesAfterCopyAtThePointAndAfterCutSixUnitsOn) {
    session.objects = {Box(kShapeRectangle, {40, 40, 60, 50}, kRecordSelected)};
    session.Copy();
    session.Paste(100, 100, true, 4.0, false);
    ASSERT_EQ(session.objects.size(), 2u);
    // The upper left corner goes to the given point and the size of 20 by 10 stays.
    EXPECT_EQ(session.objects[1].rect, (ShapeRect{100, 100, 120, 110}));
    // Pasting again without a press steps 8 pixels: 2 units at zoom 4.
    session.Paste(100, 100, true, 4.0, false);
    EXPECT_EQ(session.objects[2].rect, (ShapeRect{102, 102, 122, 112}));

    session.objects = {Box(kShapeRectangle, {40, 40, 60, 50}, kRecordSelected)};
    // The two pastes above have raised the count, which sets how far a paste is stepped, so it is
    // put back to start afresh.
    session.pasteCount = 0;
    session.Cut();
    EXPECT_TRUE(session.objects.empty());
    session.Paste(100, 100, true, 4.0, false);
    ASSERT_EQ(session.objects.size(), 1u);
    EXPECT_EQ(session.objects[0].rect, (ShapeRect{106, 106, 126, 116}));
}

TEST_F(ShapeEditSessionTest, UndoTakesBackAndASecondUndoRedoes) {
    // Kept apart from the session, which works on copies of it, so each round can start from the
    // same box and compare with it.
    const ShapeObject box = Box(kShapeRectangle, {40, 40, 60, 50}, kRecordSelected);
    // Cut, Undo, Undo: gone, back in place, gone again.
    session.objects = {box};
    session.Cut();
    session.Undo();
    ASSERT_EQ(session.objects.size(), 1u);
    EXPECT_EQ(session.objects[0].rect, box.rect);
    // Undo swaps the present state with the kept one, so a second call brings the change back
    // instead of going further into the past.
    session.Undo();
    EXPECT_TRUE(session.objects.empty());
    // Clear, Undo, Undo.
    session.objects = {box};
    session.Clear();
    EXPECT_TRUE(session.objects.empty());
    session.Undo();
    ASSERT_EQ(session.objects.size(), 1u);
    EXPECT_EQ(session.objects[0].rect, box.rect);
    session.Undo();
    EXPECT_TRUE(session.objects.empty());
    // Rotate, Undo, Undo.
    session.objects = {box};
    session.Transform(kShapeCmdRotate);
    const ShapeRect turned = session.objects[0].rect;
    // The 20 by 10 box has changed its sides. The turned rectangle is saved because the second
    // Undo has to give exactly this one again.
    EXPECT_EQ(turned.Width(), 10);
    session.Undo();
    EXPECT_EQ(session.objects[0].rect, box.rect);
    session.Undo();
    EXPECT_EQ(session.objects[0].rect, turned);
    // A new object: Undo removes it.
    session.objects.clear();
    ASSERT_TRUE(session.AddBoxObject(kShapeEllipse, {8, 8, 24, 24}, true));
    EXPECT_NE(session.objects[0].flags & kRecordSolid, 0);
    session.Undo();
    EXPECT_TRUE(session.objects.empty());
}

TEST_F(ShapeEditSessionTest, MovesStopAtTheDrawingEdgeAndReorderKeepsOrder) {
    session.objects = {Box(kShapeRectangle, {10, 10, 30, 30}, kRecordSelected)};
    // The left edge is at 10, so only 10 of the 25 units to the left can be done; the 4 units down
    // are not affected. The step really taken comes back to the caller.
    const ShapeDragCorner step = session.MoveSelection(-25, 4, false);
    EXPECT_EQ(step.x, -10);
    EXPECT_EQ(session.objects[0].rect, (ShapeRect{0, 14, 20, 34}));
    // EndMove gets the step that was done, not the one asked for. With -25 an Undo would put the
    // box 15 units too far to the right.
    session.EndMove(step.x, step.y);
    session.Undo();
    EXPECT_EQ(session.objects[0].rect, (ShapeRect{10, 10, 30, 30}));

    session.objects = {Box(kShapeRectangle, {0, 0, 1, 1}), Box(kShapeEllipse, {0, 0, 2, 2}, kRecordSelected),
                       Box(kShapeDiamond, {0, 0, 3, 3}, kRecordSelected)};
    // Sending to the back moves the selected objects to the start of the list. The two come out in
    // reverse, the diamond ahead of the ellipse, and the unselected rectangle follows.
    session.Reorder(kShapeCmdSendToBack);
    EXPECT_EQ(session.objects[0].kind, kShapeDiamond);
    EXPECT_EQ(session.objects[1].kind, kShapeEllipse);
    EXPECT_EQ(session.objects[2].kind, kShapeRectangle);
    // Next Object walks on from the last selected object and wraps round.
    session.SelectNext();
    EXPECT_EQ(session.objects[2].flags & kRecordSelected, kRecordSelected);
    EXPECT_EQ(session.objects[0].flags & kRecordSelected, 0);
    session.SelectNext();
    EXPECT_EQ(session.objects[0].flags & kRecordSelected, kRecordSelected);
}

TEST_F(ShapeEditSessionTest, StoresBackIntoTheShapeInShapeUnits) {
    Shape shape;
    session.objects.clear();
    ASSERT_TRUE(session.AddBoxObject(kShapeRectangle, {48, 56, 80, 96}, false));
    session.StoreInto(shape);
    // The editor keeps objects 32 units further right and down than the shape does: 48 becomes 16
    // and 56 becomes 24. Load adds the same distance again, so a round trip leaves the objects in
    // place.
    EXPECT_EQ(shape.rect, (ShapeRect{16, 24, 48, 64}));
    ShapeEditSession again;
    again.Load(shape);
    ASSERT_EQ(again.objects.size(), 1u);
    EXPECT_EQ(again.objects[0].rect, (ShapeRect{48, 56, 80, 96}));
}

TEST(ShapeEditCoordinates, TypedValuesKeepBoxesInOrderAndMoveWholeObjects) {
    ShapeObject box = Box(kShapeRectangle, {10, 10, 40, 30});
    struct Case {
        int index;
        int32_t value;
        bool stored;
    } cases[] = {{2, 800, false}, {2, 750, true}, {0, 750, false}, {0, -1, false},
                 {1, 29, true},   {3, 29, false}, {0, 10, false}};  // the last is unchanged
    // The indexes 0 to 3 are left, top, right and bottom, and the box carries over from case to
    // case, so their order matters. Once right is 750, a left of 750 is refused because the box
    // would have no width; once top is 29, a bottom of 29 is refused likewise.
    for (const Case& c : cases)
        EXPECT_EQ(SetShapeObjectCoordinate(box, c.index, c.value), c.stored) << c.index << "=" << c.value;
    EXPECT_EQ(box.rect, (ShapeRect{10, 29, 750, 30}));

    ShapeObject motor = Box(kShapeMotor, {32, 32, 80, 72});
    // A motor has a fixed size, and moving a single edge would change it.
    EXPECT_FALSE(SetShapeObjectCoordinate(motor, 0, 40));

    ShapeObject root = Box(kShapeRoot, {20, 20, 36, 44});
    EXPECT_TRUE(SetShapeObjectCoordinate(root, 0, 30));
    // An included shape cannot be stretched either, but here a new left edge moves the whole
    // object: right goes from 36 to 46 and the width stays 16.
    EXPECT_EQ(root.rect, (ShapeRect{30, 20, 46, 44}));

    ShapeObject poly;
    poly.kind = kShapePolyOpen;
    poly.payload = DefaultPolygonPayload(3);
    ASSERT_EQ(ShapeObjectCoordinates(poly), (std::vector<int32_t>{5, 5, 10, 10, 15, 15}));
    poly.rect = PayloadRect(poly.payload.data(), static_cast<int32_t>(poly.payload.size()), 4);
    // Coordinates of a polygon run x, y for each point, so index 5 is the y of the third point.
    // Moving it from 15 to 40 must also renew the bounds, whose bottom follows to 40.
    EXPECT_TRUE(SetShapeObjectCoordinate(poly, 5, 40));
    EXPECT_EQ(poly.rect, (ShapeRect{5, 5, 15, 40}));
}

TEST_F(ShapeEditSessionTest, MirrorAddsReflectedCopiesBesideTheSelection) {
    struct Case {
        bool vertical;
        ShapeRect copy;  // the line (40,40)-(60,50) reflected about the box's far edge
    } cases[] = {{false, {80, 40, 60, 50}}, {true, {40, 60, 60, 50}}};
    for (const Case& c : cases) {
        session.objects = {Box(kShapeLine, {40, 40, 60, 50}, kRecordSelected)};
        session.Mirror(c.vertical);
        ASSERT_EQ(session.objects.size(), 2u);
        EXPECT_EQ(session.objects[0].rect, (ShapeRect{40, 40, 60, 50}));
        EXPECT_EQ(session.objects[0].flags & kRecordSelected, 0);
        EXPECT_EQ(session.objects[1].rect, c.copy) << c.vertical;
        EXPECT_EQ(session.objects[1].flags & kRecordSelected, kRecordSelected);
        // Undo removes the copies alone.
        session.Undo();
        ASSERT_EQ(session.objects.size(), 1u);
        EXPECT_EQ(session.objects[0].rect, (ShapeRect{40, 40, 60, 50}));
    }
    session.objects.clear();
    session.Mirror(false);  // nothing selected: nothing happens
    EXPECT_TRUE(session.objects.empty());
}

TEST_F(ShapeEditSessionTest, AddsArcsBlocksTextsAndIncludedShapesThatSurviveStoring) {
    Shape included;
    included.name = "Gate";
    included.rect = ShapeRect{0, 0, 24, 16};
    FontSpec font{-11, 0, 4, 0};

    // An arc payload is eight values: the box and then two points, here on opposite corners of it.
    const std::vector<uint8_t> arc = ArcPayload({40, 40, 80, 72}, 40, 40, 80, 72);
    ASSERT_TRUE(session.AddObject(arc.data(), kArcPayloadSize, kShapeArc, false));
    ASSERT_TRUE(session.AddBlock({48, 48, 88, 64}));
    const std::vector<uint8_t> text = TextPayload(100, 100, font, "OUT");
    ASSERT_TRUE(session.AddObject(text.data(), static_cast<int32_t>(text.size()), kShapeText, false));
    ASSERT_TRUE(session.AddIncludedShape(&included, 120, 40));
    EXPECT_FALSE(session.AddIncludedShape(nullptr, 0, 0));
    // A box of 2 by 2 has no room for a pin. This and the null shape are refused without adding an
    // object or touching the selection left by the last successful add.
    EXPECT_FALSE(session.AddBlock({48, 48, 50, 50}));  // no pin fits
    ASSERT_EQ(session.objects.size(), 4u);
    EXPECT_EQ(session.undoKind, kUndoNewObject);
    // Only the last one added is selected.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(session.objects[i].flags & kRecordSelected, 0) << i;

    EXPECT_EQ(session.objects[0].rect, (ShapeRect{40, 40, 80, 72}));
    EXPECT_EQ(ShapeObjectCoordinates(session.objects[0]), (std::vector<int32_t>{40, 40, 80, 72, 40, 40, 80, 72}));
    EXPECT_GE(Pins(session.objects[1]).size(), 4u);
    EXPECT_EQ(TextPayloadFont(session.objects[2].payload).height, -11);
    EXPECT_EQ(TextPayloadFont(session.objects[2].payload).style, 4);
    EXPECT_EQ(PayloadText(session.objects[2].payload.data(), int32_t(session.objects[2].payload.size()),
                          kTextStringOffset, 100),
              "OUT");
    EXPECT_EQ(session.objects[3].link, &included);
    // The included shape measures 24 by 16, and with its corner at (120, 40) it ends at (144, 56).
    EXPECT_EQ(session.objects[3].rect, (ShapeRect{120, 40, 144, 56}));

    Shape stored;
    // Storing must leave the session's own objects in place, although packing a list empties it;
    // the comparisons below still read them.
    session.StoreInto(stored);
    ShapeObjectList back;
    UnpackShapeRecords(back, stored, kShapeEditorOffset, kShapeEditorOffset);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(stored.rootLinks, std::vector<Shape*>{&included});
    EXPECT_EQ(back[3].rect, (ShapeRect{120, 40, 144, 56}));
    // The payload holds coordinates as well as the rect does, so for arcs and blocks both must be
    // shifted when stored and shifted back when unpacked.
    EXPECT_EQ(back[0].payload, session.objects[0].payload);
    EXPECT_EQ(back[1].payload, session.objects[1].payload);
}

TEST_F(ShapeEditSessionTest, FontGoesToSelectedTextsAndCollapsesTheirBoxes) {
    const std::vector<uint8_t> text = TextPayload(100, 100, FontSpec{-11, 0, 0, 0}, "A");
    ASSERT_TRUE(session.AddObject(text.data(), static_cast<int32_t>(text.size()), kShapeText, false));
    // Adding the rectangle takes the selection away from the text, so the first font call below
    // finds no selected text and returns 0.
    session.AddBoxObject(kShapeRectangle, {10, 10, 30, 30}, false);
    session.objects[0].rect = ShapeRect{100, 100, 120, 114};  // as measured when drawn
    EXPECT_EQ(session.SetTextFont(FontSpec{-20, 0, 2, 0}), 0);  // the rectangle is selected
    session.objects[0].flags |= kRecordSelected;
    EXPECT_EQ(session.SetTextFont(FontSpec{-20, 0, 2, 0}), 1);
    EXPECT_EQ(TextPayloadFont(session.objects[0].payload).height, -20);
    // The old size no longer fits the new font, so the box shrinks to one point at the left edge
    // and one above the old bottom: 114 - 1 = 113. Anchoring at the bottom keeps the text on its
    // line while its height changes.
    EXPECT_EQ(session.objects[0].rect, (ShapeRect{100, 113, 100, 113}));
    EXPECT_EQ(session.objects[1].rect, (ShapeRect{10, 10, 30, 30}));
}

TEST_F(ShapeEditSessionTest, EditingATextInPlaceKeepsItsFontAndAnEmptyTextDeletesIt) {
    const std::vector<uint8_t> text = TextPayload(100, 100, FontSpec{-15, 0, 1, 0}, "IN");
    ASSERT_TRUE(session.AddObject(text.data(), static_cast<int32_t>(text.size()), kShapeText, false));
    session.objects[0].rect = ShapeRect{100, 100, 112, 110};  // as measured when drawn
    session.EditText(0, "INPUT");
    ASSERT_EQ(session.objects.size(), 1u);
    const std::vector<uint8_t>& edited = session.objects[0].payload;
    EXPECT_EQ(PayloadText(edited.data(), int32_t(edited.size()), kTextStringOffset, 100), "INPUT");
    EXPECT_EQ(TextPayloadFont(edited).height, -15);
    // As with a new font, the measured box collapses to its left edge and its bottom less one, 110
    // - 1 = 109.
    EXPECT_EQ(session.objects[0].rect, (ShapeRect{100, 109, 100, 109}));
    EXPECT_EQ(session.undoKind, kUndoTextEdit);
    EXPECT_EQ(session.undoList.size(), 1u);
    // The edit is recorded under its own undo kind, yet Undo leaves the object list as it is.
    session.Undo();  // nothing is defined for it
    EXPECT_EQ(session.objects.size(), 1u);
    session.EditText(0, "");
    // A text without characters would leave an object that cannot be seen, so the object itself
    // goes.
    EXPECT_TRUE(session.objects.empty());
}

TEST(ShapeEditCoordinates, PinTypesOfBlocksChangeOnlyWhenThePinExists) {
    ShapeObject block = Block({16, 16, 48, 32});
    ASSERT_EQ(BlockPinType(block, 0), kPinLine);
    EXPECT_TRUE(SetBlockPinType(block, 0, kPinClock));
    EXPECT_FALSE(SetBlockPinType(block, 0, kPinClock));  // unchanged
    EXPECT_EQ(Pins(block)[0].type, kPinClock);
    const int n = static_cast<int>(Pins(block).size());
    // Valid pins are 0 to n - 1, so n is the first index that has to be refused; writing there
    // would go past the payload.
    EXPECT_FALSE(SetBlockPinType(block, n, kPinClock));
    // The type is checked as well as the index: 5 is not accepted for a pin.
    EXPECT_FALSE(SetBlockPinType(block, 1, 5));
    // Other kinds have no pins, and -1 says so without reading their payload, which is empty here.
    EXPECT_EQ(BlockPinType(Box(kShapeRectangle, {0, 0, 8, 8}), 0), -1);
}
