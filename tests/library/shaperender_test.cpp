// The shape renderer on memory images: orientations and positions of placed
// parts, mirrored arcs, outlines and fills, and every shipped shape in all
// eight orientations against its rectangle and against stored pictures.
#include "library/shaperender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "library/shapedef.h"
#include "library/shapelib.h"
#include "platform/image.h"

namespace {

using platform::Color;
using platform::MakeColor;

const Color kWhite = MakeColor(255, 255, 255);
const Color kBlack = MakeColor(0, 0, 0);

Shape RenderedShape(const std::string& text) {
    ShapeObjectList list;
    Shape shape;
    ReadShapeDefLines(text, 0x80001, list, shape.name);
    PackShapeObjects(shape, list, false);
    return shape;
}

// Draws as the schematic does: black pen and brush set by the caller.
platform::Image Draw(const Shape& shape, int orientation, int x, int y, int size = 64) {
    platform::Image image(size, size, kWhite);
    auto surface = platform::CreateImageSurface(image);
    surface->SetPen(platform::PenDesc::Solid(kBlack));
    surface->SetBrush(platform::BrushDesc::Solid(kBlack));
    ShapeRenderer renderer(kDrawModeNormal, surface.get());
    EXPECT_EQ(DrawPackedShape(renderer, &shape, orientation, x, y, kDrawPlacedPart), 1);
    surface.reset();
    return image;
}

bool Black(const platform::Image& image, int x, int y) { return image.PixelAt(x, y) == kBlack; }

TEST(ShapeRenderer, PlacedLineFollowsTheOrientation) {
    const Shape line = RenderedShape("Name=L\nLine=0,0,16,0\n");
    const struct {
        int orientation;
        int midX, midY;  // a point of the line
        int offX, offY;  // a point it must not reach
    } cases[] = {
        {0, 28, 20, 20, 28}, {1, 20, 28, 28, 20}, {6, 12, 20, 28, 20}, {3, 20, 12, 20, 28},
    };
    for (const auto& c : cases) {
        const platform::Image image = Draw(line, c.orientation, 20, 20);
        EXPECT_TRUE(Black(image, c.midX, c.midY)) << c.orientation;
        EXPECT_FALSE(Black(image, c.offX, c.offY)) << c.orientation;
    }
}

TEST(ShapeRenderer, MirroredArcKeepsItsSide) {
    // The upper half of a circle; mirrored top to bottom it is the lower half.
    const Shape arc = RenderedShape("Name=A\nArc=-16,-16,16,16 , 16,0,-16,0\n");
    const platform::Image upright = Draw(arc, 0, 32, 32);
    const platform::Image mirrored = Draw(arc, 4, 32, 32);
    EXPECT_TRUE(Black(upright, 32, 16));
    EXPECT_FALSE(Black(upright, 32, 46));
    EXPECT_TRUE(Black(mirrored, 32, 46));
    EXPECT_FALSE(Black(mirrored, 32, 16));
}

TEST(ShapeRenderer, OnlySolidRecordsAreFilled) {
    const struct {
        const char* lines;
        bool filled;
    } cases[] = {
        {"Diamond=0,0,32,32", false},       {"Diamond=0,0,32,32,SOLID", true}, {"Rectangle=0,0,32,32", false},
        {"Ellipse=0,0,32,32,SOLID", true}, {"PolyClosed=3 ,Solid\nPolyLine=0,0\nPolyLine=32,0\nPolyLine=16,32", true},
        {"PolyOpen=3 \nPolyLine=0,0\nPolyLine=32,0\nPolyLine=16,32", false},
    };
    for (const auto& c : cases) {
        const platform::Image image = Draw(RenderedShape(std::string("Name=F\n") + c.lines), 0, 8, 8);
        EXPECT_EQ(Black(image, 24, 20), c.filled) << c.lines;
    }
}

TEST(ShapeRenderer, BlockPinsSitOnTheLongSides) {
    const std::string pins = ",0,2\nBlockLine=\"Line\",8,-8\nBlockLine=\"Line\",8,";
    const platform::Image wide = Draw(RenderedShape("Name=W\nBlock=0,0,40,20" + pins + "28\n"), 0, 8, 16);
    EXPECT_TRUE(Black(wide, 16, 12));  // above the box
    EXPECT_TRUE(Black(wide, 16, 40));  // below it
    const platform::Image tall =
        Draw(RenderedShape("Name=T\nBlock=0,0,20,40,0,2\nBlockLine=\"Line\",-8,8\nBlockLine=\"Line\",28,8\n"), 0, 16, 8);
    EXPECT_TRUE(Black(tall, 12, 16));  // left of the box
    EXPECT_TRUE(Black(tall, 40, 16));  // right of it
}

TEST(ShapeRenderer, SelectedEditorRecordsGetHandles) {
    platform::Image image(64, 64, kWhite);
    auto surface = platform::CreateImageSurface(image);
    ShapeRenderer renderer(kDrawModeNormal, surface.get());
    renderer.zoom = 0.5;
    std::vector<uint8_t> box(16);
    PutLong(box.data(), 8, 80);
    PutLong(box.data(), 12, 80);
    ShapeObjectList list;
    ASSERT_TRUE(AddShapeObject(list, box.data(), 16, 20, 20, kShapeRectangle, kRecordSelected, 0, nullptr));
    renderer.handleColor = MakeColor(0, 0, 255);
    DrawShapeObjects(renderer, list, kDrawRecord | kDrawHandles);
    surface.reset();
    // Half-size 1 at zoom 0.5: the handle at the corner (10, 10) covers 9..11.
    EXPECT_EQ(image.PixelAt(9, 9), MakeColor(0, 0, 255));
    EXPECT_EQ(image.PixelAt(30, 10), MakeColor(0, 0, 255));  // an edge midpoint
    EXPECT_EQ(image.PixelAt(20, 20), kWhite);                // not filled
}

class ShippedShapePictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ReadShapeLibrary(library_, std::string(TW_SOURCE_DIR) + "/data/library/Standard.shp", true), 0);
    }
    ShapeLibrary library_;
};

constexpr int kCell = 144;

// One row per shape, one column per orientation, each cell with the shape's
// origin in its middle.
platform::Image DrawAll(const std::vector<const Shape*>& shapes) {
    platform::Image image(8 * kCell, int(shapes.size()) * kCell, kWhite);
    auto surface = platform::CreateImageSurface(image);
    surface->SetPen(platform::PenDesc::Solid(kBlack));
    surface->SetBrush(platform::BrushDesc::Solid(kBlack));
    for (size_t row = 0; row < shapes.size(); ++row)
        for (int o = 0; o < 8; ++o) {
            ShapeRenderer renderer(kDrawModeNormal, surface.get());
            DrawPackedShape(renderer, shapes[row], o, o * kCell + kCell / 2, int(row) * kCell + kCell / 2,
                            kDrawPlacedPart);
        }
    surface.reset();
    return image;
}

TEST_F(ShippedShapePictures, EveryShapeDrawsInsideItsTurnedRectangleInAllOrientations) {
    std::vector<const Shape*> shapes;
    for (const auto& shape : library_.shapes) shapes.push_back(shape.get());
    const platform::Image all = DrawAll(shapes);
    // For a look at every shipped shape, 8 ways: TW_SHAPE_PICTURES=<folder>.
    if (const char* folder = std::getenv("TW_SHAPE_PICTURES")) all.Save(std::string(folder) + "/shipped_shapes.png");
    for (size_t row = 0; row < shapes.size(); ++row)
        for (int o = 0; o < 8; ++o) {
            int32_t x1 = shapes[row]->rect.left, y1 = shapes[row]->rect.top;
            int32_t x2 = shapes[row]->rect.right, y2 = shapes[row]->rect.bottom;
            OrientPoint(o, x1, y1);
            OrientPoint(o, x2, y2);
            const int cx = o * kCell + kCell / 2, cy = int(row) * kCell + kCell / 2;
            const int left = cx + std::min(x1, x2) - 1, right = cx + std::max(x1, x2) + 1;
            const int top = cy + std::min(y1, y2) - 1, bottom = cy + std::max(y1, y2) + 1;
            int inside = 0, outside = 0;
            for (int y = int(row) * kCell; y < int(row + 1) * kCell; ++y)
                for (int x = o * kCell; x < (o + 1) * kCell; ++x) {
                    if (!Black(all, x, y)) continue;
                    (x >= left && x <= right && y >= top && y <= bottom ? inside : outside)++;
                }
            EXPECT_GT(inside, 0) << shapes[row]->name << " orientation " << o;
            EXPECT_EQ(outside, 0) << shapes[row]->name << " orientation " << o;
        }
}

// The stored pictures: one strip per shape, its eight orientations side by
// side, in tests/data/library/shape_<name>.png. After a deliberate change of
// drawing, TW_SHAPE_PICTURES=<folder> writes the new strips there to be
// looked at and copied over the stored ones.
constexpr const char* kStoredShapes[] = {"Resistor", "Inductor", "NPN", "Opamp5", "Or"};
// Pixels a cell may differ by: the toolkit may step the curve of an arc a
// pixel differently between versions. A shape drawn shifted by one pixel,
// mirrored or not at all differs by far more (checked below).
constexpr long long kCellSlack = 4;

long long CellDifferences(const platform::Image& a, const platform::Image& b, int o) {
    const platform::Rect cell{o * kCell, 0, (o + 1) * kCell, kCell};
    return a.Copy(cell).CountDifferences(b.Copy(cell));
}

// One shape's strip, drawn moved by (dx, dy) and with every orientation
// XOR `flip` (4 swaps each orientation with its mirror image).
platform::Image DrawStrip(const Shape* shape, int dx = 0, int dy = 0, int flip = 0) {
    platform::Image image(8 * kCell, kCell, kWhite);
    auto surface = platform::CreateImageSurface(image);
    surface->SetPen(platform::PenDesc::Solid(kBlack));
    surface->SetBrush(platform::BrushDesc::Solid(kBlack));
    for (int o = 0; o < 8; ++o) {
        ShapeRenderer renderer(kDrawModeNormal, surface.get());
        DrawPackedShape(renderer, shape, o ^ flip, o * kCell + kCell / 2 + dx, kCell / 2 + dy, kDrawPlacedPart);
    }
    surface.reset();
    return image;
}

TEST_F(ShippedShapePictures, SomeShapesMatchTheirStoredPicturesInEveryOrientation) {
    const platform::Image blank(8 * kCell, kCell, kWhite);
    for (const char* name : kStoredShapes) {
        SCOPED_TRACE(name);
        const Shape* shape = library_.FindOwnShape(name);
        ASSERT_NE(shape, nullptr);
        const platform::Image drawn = DrawStrip(shape);
        const std::string file = std::string("shape_") + name + ".png";
        if (const char* folder = std::getenv("TW_SHAPE_PICTURES")) drawn.Save(std::string(folder) + "/" + file);
        platform::Image stored;
        ASSERT_TRUE(stored.Load(std::string(TW_SOURCE_DIR) + "/tests/data/library/" + file));
        ASSERT_EQ(stored.Width(), drawn.Width());
        ASSERT_EQ(stored.Height(), drawn.Height());
        const platform::Image right = DrawStrip(shape, 1, 0), down = DrawStrip(shape, 0, 1);
        const platform::Image mirrored = DrawStrip(shape, 0, 0, 4);
        for (int o = 0; o < 8; ++o) {
            EXPECT_LE(CellDifferences(drawn, stored, o), kCellSlack) << "orientation " << o;
            // The comparison would catch a shape drawn shifted, blank or
            // mirrored (the NPN's emitter and the opamp's inputs tell the
            // sides apart; the others are symmetric about their axis).
            EXPECT_GT(CellDifferences(right, stored, o), 4 * kCellSlack) << "orientation " << o;
            EXPECT_GT(CellDifferences(down, stored, o), 4 * kCellSlack) << "orientation " << o;
            EXPECT_GT(CellDifferences(blank, stored, o), 4 * kCellSlack) << "orientation " << o;
            if (std::string(name) == "NPN" || std::string(name) == "Opamp5") {
                EXPECT_GT(CellDifferences(mirrored, stored, o), 4 * kCellSlack) << "orientation " << o;
            }
        }
    }
}

}  // namespace
