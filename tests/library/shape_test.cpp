// Shape drawing records: the kind table, orientations and their composition,
// packing and unpacking, bounding rectangles and used marks.
#include "library/shape.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives the 16 byte payload of a rectangle kind: four 32-bit values at byte offsets 0, 4, 8 and
// 12, which Packed fills as left, top, right and bottom.
std::vector<uint8_t> Rect16(int32_t a, int32_t b, int32_t c, int32_t d) {
    std::vector<uint8_t> p(16);
    PutLong(p.data(), 0, a);
    PutLong(p.data(), 4, b);
    PutLong(p.data(), 8, c);
    PutLong(p.data(), 12, d);
    return p;
}

// A shape packed from rectangle-kind objects given as (kind, flags, rect).
struct Item {
    int kind;
    int flags;
    ShapeRect rect;
};
// Sends the items through AddShapeObject and then PackShapeObjects, so the returned rect is the
// one computed from the objects. Packing consumes the list, which is why it must be empty
// afterwards; a caller that still needs its objects has to pack a copy.
Shape Packed(const std::vector<Item>& items) {
    ShapeObjectList list;
    for (const Item& item : items) {
        std::vector<uint8_t> p = Rect16(item.rect.left, item.rect.top, item.rect.right, item.rect.bottom);
        AddShapeObject(list, p.data(), 16, 0, 0, item.kind, item.flags, 0, nullptr);
    }
    Shape shape;
    PackShapeObjects(shape, list, false);
    EXPECT_TRUE(list.empty());
    return shape;
}

TEST(ShapeKinds, NamesAndCodesBothWays) {
    int count = 0;
    ShapeKindRows(&count);
    EXPECT_EQ(count, 25);
    const struct {
        const char* name;
        int code;
    } cases[] = {{"Rectangle", -2}, {"rectangle", -2}, {"POLY CLOSED", -17}, {"Animated Meter", -30},
                 {"Current", -25},  {"Root", 0},        {"Nothing", 0},       {"", 0}};
    // Letter case does not matter in a lookup. "Root", a name without a row and the empty name
    // give 0 alike, so 0 alone does not tell a caller whether the name was found.
    for (const auto& c : cases) EXPECT_EQ(ShapeKindByName(c.name), c.code) << c.name;
    EXPECT_STREQ(ShapeKindName(-28), "Animated DPST Switch");
    EXPECT_STREQ(ShapeKindName(-7), "");
    EXPECT_STREQ(ShapeKindName(0), "");  // the select tool's empty name comes first
    for (int kind : {-1, -2, -3, -12, -22, -23, -24, -25, -26, -30, -34}) EXPECT_TRUE(IsRectangleKind(kind)) << kind;
    for (int kind : {0, 1, -4, -5, -13, -17, -19, -35, -7}) EXPECT_FALSE(IsRectangleKind(kind)) << kind;
}

TEST(ShapeOrientation, TransformsAndTheirComposition) {
    // Row o is the point (3, 5) under orientation o. Rows 0 to 3 are quarter turns, each taking
    // (x, y) on to (-y, x); rows 4 to 7 are reflections. The two coordinates differ in size and
    // neither is 0, so the eight results are all distinct.
    const int expected[8][2] = {{3, 5}, {-5, 3}, {-3, -5}, {5, -3}, {3, -5}, {-5, -3}, {-3, 5}, {5, 3}};
    for (int o = 0; o < 8; ++o) {
        int32_t x = 3, y = 5;
        OrientPoint(o, x, y);
        EXPECT_EQ(x, expected[o][0]) << o;
        EXPECT_EQ(y, expected[o][1]) << o;
    }
    // Every entry of the 8 x 8 table is the orientation whose transform
    // equals the child's followed by the parent's.
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 8; ++c) {
            const int composed = ComposeOrientation(p, c);
            // Two points that are not multiples of each other fix a linear transform, so agreement
            // on both means the composed orientation is the right one. The child's transform has
            // to run first: swapping the two calls changes the result for many pairs.
            for (auto [px, py] : {std::pair{3, 5}, std::pair{-7, 2}}) {
                int32_t ax = px, ay = py, bx = px, by = py;
                OrientPoint(c, ax, ay);
                OrientPoint(p, ax, ay);
                OrientPoint(composed, bx, by);
                EXPECT_EQ(ax, bx) << p << "," << c;
                EXPECT_EQ(ay, by) << p << "," << c;
            }
        }
    // Child 4 takes (3, 5) to (3, -5), and parent 1 takes that to (5, 3), which is row 7 of the
    // table above.
    EXPECT_EQ(ComposeOrientation(1, 4), 7);
}

TEST(ShapePacking, RectanglesOfShapes) {
    const struct {
        const char* what;
        std::vector<Item> items;
        ShapeRect rect;
    } cases[] = {
        {"corners kept as stored", {{kShapeRectangle, 0, {20, 10, 0, 0}}}, {20, 10, 0, 0}},
        {"a line enters in order and gets height 1", {{kShapeLine, 0, {30, 5, 10, 5}}}, {10, 5, 30, 6}},
        {"union of two", {{kShapeEllipse, 0, {0, 0, 10, 10}}, {kShapeLine, 0, {-5, 20, 5, 3}}}, {-5, 0, 10, 20}},
        {"analog bar leaves room for its scale", {{kShapeAnalogBar, 0, {0, 0, 10, 40}}}, {-10, -10, 55, 50}},
    };
    // The line from (30, 5) to (10, 5) is sorted to 10..30 and its bottom raised from 5 to 6, so
    // it is not empty. In the union the second line sorts to (-5, 3, 5, 20) before it joins the
    // ellipse. The bar grows by 10 at the left, top and bottom and by 45 at the right.
    for (const auto& c : cases) EXPECT_EQ(Packed(c.items).rect, c.rect) << c.what;
}

TEST(ShapePacking, UnpackAndPackReproducesRecordsAndDropsUnknownKinds) {
    // A blob by hand: a solid selected rectangle, a record of kind -7, a polygon.
    Shape shape;
    std::vector<uint8_t>& b = shape.blob;
    // Values go in low byte first. The blob is a 16-bit count, then for each record a 16-bit kind,
    // 16-bit flags, a 32-bit payload size and the payload.
    auto put16 = [&](int v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    put16(3);
    put16(kShapeRectangle), put16(kRecordSolid | kRecordSelected), put32(16), put32(20), put32(10), put32(0), put32(0);
    // No row names kind -7, so only the stored size of 16 tells the reader where the next record
    // begins.
    put16(-7), put16(0), put32(16), put32(1), put32(2), put32(3), put32(4);
    put16(kShapePolyOpen), put16(0), put32(20 + 16 + 8);  // stored larger than used
    // The polygon payload holds the point count, two filler bytes, the bounds (0, 0, 8, 8) and
    // then the points (0, 0) and (8, 8): 20 + 16 bytes. The eight zeros that follow make up the
    // claimed 44; without them the record would overrun the blob.
    put16(2), put16(0), put32(0), put32(0), put32(8), put32(8), put32(0), put32(0), put32(8), put32(8);
    for (int i = 0; i < 8; ++i) b.push_back(0);

    ShapeObjectList list;
    UnpackShapeRecords(list, shape, 0, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].flags, kRecordSolid | kRecordSelected);
    // The spare bytes stay with the object: the size comes from the record, not from the point
    // count, and is still 44 after packing.
    EXPECT_EQ(list[1].payload.size(), 44u);
    Shape again;
    PackShapeObjects(again, list, false);
    ShapeRecordReader reader(again.blob);
    EXPECT_EQ(reader.Count(), 2);
    ShapeRecord r;
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.kind, kShapeRectangle);
    EXPECT_EQ(PayloadLong(r.payload, r.size, 0), 20);
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.kind, kShapePolyOpen);
    EXPECT_EQ(r.size, 44);

    // A count of 0 or less packs to nothing.
    Shape empty;
    // Read as a signed 16-bit count, these two bytes are -1.
    empty.blob = {0xFF, 0xFF};
    UnpackShapeRecords(list, empty, 0, 0);
    EXPECT_TRUE(list.empty());
    PackShapeObjects(empty, list, false);
    // An empty list packs to no bytes at all, not to a count of 0.
    EXPECT_TRUE(empty.blob.empty());
    EXPECT_EQ(empty.rect, (ShapeRect{0, 0, 0, 0}));
}

TEST(ShapePacking, RecordsThatDoNotFitTheBlobEndTheWalk) {
    Shape shape;
    // The bytes are a count of 2, kind -2, flags 0 and size 16. Next must compare the size with
    // what is left before it hands out a payload.
    shape.blob = {2, 0, 0xFE, 0xFF, 0, 0, 16, 0, 0, 0, 1, 2, 3};  // claims 16 bytes, has 3
    ShapeRecordReader reader(shape.blob);
    ShapeRecord r;
    EXPECT_FALSE(reader.Next(r));
}

TEST(ShapeObjects, IncludedShapeTakesItsTurnedSize) {
    Shape inner;
    inner.name = "Inner";
    inner.rect = {0, 0, 40, 20};
    // A root payload has x at 0, y at 4 and the orientation as a 16-bit value at 8, with the name
    // further on.
    std::vector<uint8_t> root(kRootPayloadSize, 0);
    PutLong(root.data(), 0, 100);
    PutLong(root.data(), 4, 50);
    PutShort(root.data(), 8, 1);
    ShapeObjectList list;
    ASSERT_TRUE(AddShapeObject(list, root.data(), kRootPayloadSize, 0, 0, kShapeRoot, 0, 0, &inner));
    // Orientation 1 is a quarter turn, so the 40 by 20 shape takes up 20 by 40 from (100, 50).
    EXPECT_EQ(list[0].rect, (ShapeRect{100, 50, 120, 90}));
    EXPECT_EQ(list[0].DisplayName(), "Inner");
    // Without a link only the reader of circuit files may make one.
    EXPECT_FALSE(AddShapeObject(list, root.data(), kRootPayloadSize, 0, 0, kShapeRoot, 0, 0, nullptr));
    ASSERT_TRUE(AddShapeObject(list, root.data(), kRootPayloadSize, 0, 0, kShapeRoot, 0, kAddRootWithoutLink, nullptr));
    EXPECT_EQ(list[1].DisplayName(), "Shape not Found");
    // Packing writes x, y, orientation and the name into 68 bytes.
    Shape outer;
    PackShapeObjects(outer, list, false);
    ShapeRecordReader reader(outer.blob);
    ShapeRecord r;
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.size, kRootPayloadSize);
    EXPECT_EQ(PayloadLong(r.payload, r.size, 0), 100);
    EXPECT_EQ(PayloadShort(r.payload, r.size, 8), 1);
    EXPECT_EQ(PayloadText(r.payload, r.size, kRootNameOffset, kRootNameSize), "Inner");
    // Links live beside the blob, one for each root record in order, and the root that found no
    // shape keeps its place too. They are plain pointers, so an included shape must outlive the
    // shapes that link to it.
    ASSERT_EQ(outer.rootLinks.size(), 2u);
    EXPECT_EQ(outer.rootLinks[0], &inner);
}

TEST(ShapeObjects, BlockBoundsReachTheFirstPinOfEachSide) {
    // n = 4: pins 0 and 2 are the first of each side.
    auto block = [](int32_t l, int32_t t, int32_t r, int32_t b, std::vector<std::pair<int, int>> pins) {
        // A block payload is 20 bytes of count and box, then 12 bytes for each pin: type, x and y.
        // The first half of the pins belongs to one side and the second half to the opposite side.
        std::vector<uint8_t> p(20 + 12 * pins.size());
        PutShort(p.data(), 0, int16_t(pins.size()));
        PutLong(p.data(), 4, l), PutLong(p.data(), 8, t), PutLong(p.data(), 12, r), PutLong(p.data(), 16, b);
        for (size_t i = 0; i < pins.size(); ++i) {
            PutShort(p.data(), int(20 + 12 * i), kPinLine);
            PutLong(p.data(), int(24 + 12 * i), pins[i].first);
            PutLong(p.data(), int(28 + 12 * i), pins[i].second);
        }
        ShapeObject o;
        o.kind = kShapeBlock;
        o.payload = p;
        BlockBounds(o);
        return o.rect;
    };
    // Pin 0 at y -8 and pin 2 at y 28 stretch the box. Pins 1 and 3 lie further out, at -16 and
    // 40, and are ignored. The next case does the same with left and right.
    EXPECT_EQ(block(0, 0, 40, 20, {{8, -8}, {16, -16}, {8, 28}, {16, 40}}), (ShapeRect{0, -8, 40, 28}));
    EXPECT_EQ(block(0, 0, 20, 40, {{-8, 8}, {-16, 16}, {28, 8}, {40, 16}}), (ShapeRect{-8, 0, 28, 40}));
}

TEST(ShapeObjects, UsedMarksFollowIncludedShapesAndStopAtLoops) {
    Shape a, b, c;
    // A count of 0 is enough to make a shape markable, because its blob is not empty.
    for (Shape* s : {&a, &b, &c}) s->blob = {0, 0};
    a.rootLinks = {&b};
    b.rootLinks = {&c, &a};  // a loop must not walk for ever
    MarkShapeUsed(&a);
    // The walk goes from a to b and on to c; the link from b back to a has to end at the mark
    // already set there.
    EXPECT_EQ(a.used + b.used + c.used, 3);
    Shape blank;  // no records: nothing to write
    MarkShapeUsed(&blank);
    EXPECT_EQ(blank.used, 0);
}

}  // namespace
