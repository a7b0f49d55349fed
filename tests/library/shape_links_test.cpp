// Component definitions and the shapes they link to: the shipped component
// library against the shipped shapes, and links kept sound while shapes are
// renamed and freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/chars.h"
#include "core/paths.h"
#include "core/port.h"
#include "document/component_defs.h"
#include "library/component_library.h"
#include "library/shapelib.h"
#include "library/shaperender.h"
#include "platform/image.h"
#include "tests/support/tempdir.h"

namespace {

// The program's shape libraries as the component side sees them.
class ListedShapes final : public ShapeLibraryPort {
public:
    const char* ShapeName(const Shape* shape) override { return shape ? shape->name.c_str() : nullptr; }
    bool ShapeRect(const SchematicObject*, int32_t*) override { return false; }
    Shape* FindShapeInAllLibraries(const char* name) override { return ShapeLibraries().FindShapeInAllLibraries(name); }
    Shape* FirstShape() override {
        ShapeLibrary* first = ShapeLibraries().At(0);
        return first && !first->shapes.empty() ? first->shapes.front().get() : nullptr;
    }
    Shape* PlaceholderShape() override { return ShapeNotFound(); }
};

class ShapeLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        SetProgramDirectory(dir_.c_str());
        FreeAllLibraries();
        ShapeLibraries().FreeAll();
        previousUsers_ = ShapeLibraries().Users();
        ShapeLibraries().SetUsers(&ComponentShapeUsers());
        BuildComponentNotFound();
    }
    void TearDown() override {
        ShapeLibraries().FreeAll();
        ShapeLibraries().SetUsers(previousUsers_);
        FreeAllLibraries();
        SetProgramDirectory("");
    }

    twtest::TempDir dir_{"links"};
    ListedShapes shapes_;
    ScopedPort<ShapeLibraryPort> installed_{InstallShapeLibrary, &shapes_};
    ShapeUsers* previousUsers_ = nullptr;
};

bool InkNear(const platform::Image& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < image.Width() && y + dy < image.Height() &&
                image.PixelAt(x + dx, y + dy) == platform::MakeColor(0, 0, 0))
                return true;
    return false;
}

TEST_F(ShapeLinks, EveryShippedDefinitionFindsItsShapeWithPinsOnItsLeads) {
    // The definitions are read before any shape exists, so a name that no
    // shape has cannot hide behind the first shape a reader falls back to.
    const std::string source = TW_SOURCE_DIR;
    const int index = AddLibrary((source + "/data/library/Demo.cmp").c_str());
    ASSERT_EQ(LoadLibraryAt(index), 0);
    ComponentLibrary* library = ComponentLibraryAt(index);
    ASSERT_GT(library->Count(), 20);
    ShapeLibraries().AddShapeLibrary(source + "/data/library/Standard.shp");
    ASSERT_EQ(ShapeLibraries().LoadAllShapeLibraries(""), 0);

    EXPECT_EQ(ComponentNotFound()->shapeLink, ShapeNotFound());
    for (ComponentDef* d = library->First(); d; d = d->Next()) {
        SCOPED_TRACE(d->Name());
        if (d->IsAutoMacro()) continue;
        const Shape* shape = d->shapeLink;
        EXPECT_NE(shape, nullptr) << "no shape named " << d->ShapeName();
        if (!shape) continue;
        EXPECT_EQ(CompareNoCase(shape->name.c_str(), d->ShapeName()), 0);
        // Each pin must end on a drawn lead: drawn with the origin well inside
        // the picture, ink lies at or next to the pin's point.
        constexpr int kMargin = 16;
        const int ox = kMargin - std::min<int>(shape->rect.left, 0), oy = kMargin - std::min<int>(shape->rect.top, 0);
        platform::Image image(ox + std::max<int>(shape->rect.right, 0) + kMargin,
                              oy + std::max<int>(shape->rect.bottom, 0) + kMargin, platform::MakeColor(255, 255, 255));
        {
            auto surface = platform::CreateImageSurface(image);
            surface->SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0)));
            surface->SetBrush(platform::BrushDesc::Solid(platform::MakeColor(0, 0, 0)));
            ShapeRenderer renderer(kDrawModeNormal, surface.get());
            ASSERT_EQ(DrawPackedShape(renderer, shape, 0, ox, oy, kDrawPlacedPart), 1);
        }
        for (int i = 0; i < d->pinCount; ++i)
            EXPECT_TRUE(InkNear(image, ox + 8 * d->pins[i].x, oy + 8 * d->pins[i].y))
                << "pin " << i << " at (" << d->pins[i].x << "," << d->pins[i].y << ") off shape " << shape->name;
    }
}

TEST_F(ShapeLinks, RenamedAndFreedShapesLeaveNoStaleLink) {
    const int shapeIndex = ShapeLibraries().AddShapeLibrary(dir_.File("own.shp"));
    ShapeLibrary* shapeLibrary = ShapeLibraries().At(shapeIndex);
    Shape* alpha = shapeLibrary->AddShape("Alpha");
    Shape* beta = shapeLibrary->AddShape("Beta");
    ComponentLibrary* library = ComponentLibraryAt(AddLibrary(dir_.File("own.cmp").c_str()));
    ComponentDef* defs[3];
    const char* names[3] = {"alpha", "Beta", "Gamma"};
    for (int i = 0; i < 3; ++i) {
        defs[i] = library->AddNew();
        defs[i]->SetName(names[i]);
        defs[i]->shapeName.Set(names[i]);
    }
    RelinkComponentShapes();
    EXPECT_EQ(defs[0]->shapeLink, alpha);
    EXPECT_STREQ(defs[0]->ShapeName(), "alpha");  // the stored name keeps its case
    EXPECT_EQ(defs[1]->shapeLink, beta);
    EXPECT_EQ(defs[2]->shapeLink, nullptr);

    beta->name = "Gamma";
    ComponentShapeUsers().RelinkShapes();
    EXPECT_EQ(defs[1]->shapeLink, nullptr);
    EXPECT_EQ(defs[2]->shapeLink, beta);

    // Freeing the library's shapes clears every link to them.
    ShapeLibraries().RemoveShapeLibrary(shapeIndex);
    for (ComponentDef* d : defs) EXPECT_EQ(d->shapeLink, nullptr) << d->Name();
    EXPECT_EQ(ComponentNotFound()->shapeLink, ShapeNotFound());
}

}  // namespace
