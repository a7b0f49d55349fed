// Component definitions and the shapes they link to: the shipped component
// library against the shipped shapes, and links kept sound while shapes are
// renamed and freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/sectionfile.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "library/shapelib.h"
#include "library/shaperender.h"
#include "library/shapestartup.h"
#include "platform/image.h"
#include "tests/support/tempdir.h"

namespace {

// The program's shape libraries as the component side sees them.
class ListedShapes final : public ShapeLibraryPort {
public:
    const char* ShapeName(const Shape* shape) override { return shape ? shape->name.c_str() : nullptr; }
    bool ShapeRect(const SchematicObject*, int32_t*) override { return false; }
    Shape* FindShapeInAllLibraries(const char* name) override { return ShapeLibraries().FindShapeInAllLibraries(name); }
    Shape* FindShapeByAlias(const char* name) override { return ShapeLibraries().FindShapeByAlias(name); }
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

// Reads a circuit with the libraries loaded and draws its page as the
// schematic does, wires included, checking every part and pin on the way.
void DrawShippedSchematic(const std::string& path, const std::string& name, int fewestParts,
                          unsigned wantedOrientations) {
    auto doc = std::make_unique<CCirDoc>();
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent;
    ASSERT_EQ(ReadCircuitFile(doc.get(), file, path.c_str(), true), 0);
    file.Close();

    // Drawn as on the page, 8 drawing units to a grid step, wires included.
    constexpr int kMargin = 64;
    int32_t right = 0, bottom = 0;
    for (auto* o = static_cast<SchematicObject*>(doc->objects.first); o; o = static_cast<SchematicObject*>(o->next)) {
        right = std::max({right, o->x1, o->x2});
        bottom = std::max({bottom, o->y1, o->y2});
    }
    platform::Image page(8 * right + 2 * kMargin, 8 * bottom + 2 * kMargin, platform::MakeColor(255, 255, 255));
    std::vector<std::pair<int32_t, int32_t>> pins, wireEnds;
    int parts = 0;
    unsigned orientations = 0;
    {
        auto surface = platform::CreateImageSurface(page);
        surface->SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0)));
        surface->SetBrush(platform::BrushDesc::Solid(platform::MakeColor(0, 0, 0)));
        surface->SetViewportOrg({kMargin, kMargin});
        for (auto* o = static_cast<SchematicObject*>(doc->objects.first); o;
             o = static_cast<SchematicObject*>(o->next)) {
            if (o->IsWire()) {
                surface->MoveTo({8 * o->x1, 8 * o->y1});
                surface->LineTo({8 * o->x2, 8 * o->y2});
                wireEnds.push_back({o->x1, o->y1});
                wireEnds.push_back({o->x2, o->y2});
                continue;
            }
            if (!o->IsComponent()) continue;
            ++parts;
            orientations |= 1u << (o->orientation & 7);
            SCOPED_TRACE(o->definition ? o->definition->Name() : "no definition");
            ASSERT_NE(o->definition, nullptr);
            EXPECT_NE(o->definition, ComponentNotFound());
            EXPECT_NE(o->definition->shapeLink, nullptr);
            ShapeRenderer renderer(kDrawModeNormal, surface.get());
            EXPECT_EQ(DrawComponentShape(renderer, o), 1);
            for (int i = 0; i < o->definition->pinCount; ++i) {
                int32_t x = o->definition->pins[i].x, y = o->definition->pins[i].y;
                OrientPoint(o->orientation & 7, x, y);
                pins.push_back({o->x1 + x, o->y1 + y});
            }
        }
    }
    // For a look at the page: TW_SHAPE_PICTURES=<folder>.
    if (const char* folder = std::getenv("TW_SHAPE_PICTURES")) page.Save(std::string(folder) + "/" + name + ".png");
    EXPECT_GE(parts, fewestParts);
    EXPECT_EQ(orientations & wantedOrientations, wantedOrientations) << "orientations used: " << orientations;
    // Every pin ends on its drawn lead and meets a wire or another pin.
    for (const auto& [x, y] : pins) {
        EXPECT_TRUE(InkNear(page, kMargin + 8 * x, kMargin + 8 * y)) << "no lead at " << x << "," << y;
        const bool wired = std::count(wireEnds.begin(), wireEnds.end(), std::make_pair(x, y)) > 0 ||
                           std::count(pins.begin(), pins.end(), std::make_pair(x, y)) > 1;
        EXPECT_TRUE(wired) << "pin at " << x << "," << y << " meets nothing";
    }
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

// Every kind of part can be placed from the shipped library: each type of the
// type table has a definition there whose shape exists. NULL is the row of no
// type, and the rows without a name are never made by a library.
TEST_F(ShapeLinks, EveryComponentTypeHasAShippedDefinitionWithItsShape) {
    const std::string source = TW_SOURCE_DIR;
    ShapeLibraries().AddShapeLibrary(source + "/data/library/Standard.shp");
    ASSERT_EQ(ShapeLibraries().LoadAllShapeLibraries(""), 0);
    const int index = AddLibrary((source + "/data/library/Demo.cmp").c_str());
    ASSERT_EQ(LoadLibraryAt(index), 0);
    ComponentLibrary* library = ComponentLibraryAt(index);
    std::vector<std::string> missing;
    for (int type = 0; type < kComponentTypeCount; ++type) {
        const ComponentType& row = ComponentTypeTable[type];
        if (type == kTypeNull || !row.name[0]) continue;
        const ComponentDef* found = nullptr;
        for (const ComponentDef* d = library->First(); d && !found; d = d->Next())
            if (d->type == type && d->shapeLink && d->shapeLink != ShapeNotFound() &&
                CompareNoCase(d->shapeLink->name.c_str(), d->ShapeName()) == 0)
                found = d;
        if (!found) missing.push_back(row.name);
    }
    EXPECT_EQ(missing, std::vector<std::string>{}) << "types without a shipped definition drawn by its shape";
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
    // Only the definition whose shape no library has is named, and not while a demo plays.
    std::vector<std::string> warnings;
    EXPECT_EQ(CollectMissingShapeWarnings(warnings, 10), 1);
    EXPECT_EQ(warnings, std::vector<std::string>{"Warning a Component Gamma uses shape Gamma which does not exist."});
    SetDemoPlaying(true);
    EXPECT_EQ(CollectMissingShapeWarnings(warnings, 10), 0);
    SetDemoPlaying(false);

    beta->name = "Gamma";
    ComponentShapeUsers().RelinkShapes();
    EXPECT_EQ(defs[1]->shapeLink, nullptr);
    EXPECT_EQ(defs[2]->shapeLink, beta);

    // Freeing the library's shapes clears every link to them.
    ShapeLibraries().RemoveShapeLibrary(shapeIndex);
    for (ComponentDef* d : defs) EXPECT_EQ(d->shapeLink, nullptr) << d->Name();
    EXPECT_EQ(CollectMissingShapeWarnings(warnings, 2), 2);  // at most the lines asked for
    EXPECT_EQ(ComponentNotFound()->shapeLink, ShapeNotFound());
}

// Every shipped schematic, drawn with the shipped shapes: each part has its
// shape, and each pin ends on its drawn lead and meets a wire or another pin
// (a pin one grid step off a wire end leaves a node open without a word).
TEST_F(ShapeLinks, ShippedSchematicsDrawEveryPartWithItsPinsOnWires) {
    const std::string source = TW_SOURCE_DIR;
    ShapeLibraries().AddShapeLibrary(source + "/data/library/Standard.shp");
    ASSERT_EQ(ShapeLibraries().LoadAllShapeLibraries(""), 0);
    ASSERT_EQ(LoadLibraryAt(AddLibrary((source + "/data/library/Demo.cmp").c_str())), 0);
    InstallCircuitFile();
    InstallCircuitObjectSections();
    InstallCircuitPageSections();
    InstallComponentLibraries();
    // name, the fewest parts, the orientations its parts must use
    const struct {
        const char* name;
        int parts;
        unsigned orientations;  // bit n: some part in orientation n
    } circuits[] = {
        {"amp", 10, 0x03},
        {"rc-filter", 5, 0x49},
        {"transistor-amp", 17, 0xFF},
    };
    for (const auto& c : circuits) {
        SCOPED_TRACE(c.name);
        DrawShippedSchematic(source + "/data/examples/" + c.name + ".cir", c.name, c.parts, c.orientations);
    }
}

TEST_F(ShapeLinks, SettingsSectionRegistersOnlyTheStandardLibraryAndWritesNoKeys) {
    const std::string source = std::string(TW_SOURCE_DIR) + "/data/library/Standard.shp";
    const std::string own = dir_.File("Standard.shp");
    ASSERT_EQ(std::system(("cp '" + source + "' '" + own + "'").c_str()), 0);
    const std::string path = dir_.File("tarn.dat");
    {
        SectionFile out;
        ASSERT_EQ(0, out.CreateText(path.c_str()));
        out.WriteSectionHeader("Shape Files");
        SerializeShapeFiles(out);
        out.WriteSectionHeader("Package Files");
        out.Close();
    }
    EXPECT_EQ(twtest::ReadWholeFile(path), "[Shape Files]\r\n\r\n[Package Files]\r\n");

    // Lines an older program kept there name no library of their own.
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("[Shape Files]\r\nFile1=/elsewhere/old.shp\r\nshape1.tw5\r\n[Package Files]\r\n", file);
    fclose(file);
    SectionFile in;
    ASSERT_EQ(0, in.OpenText(path.c_str()));
    char header[64];
    in.ReadLine(header, sizeof header);
    EXPECT_EQ(SerializeShapeFiles(in), 0);
    in.Close();
    ASSERT_EQ(ShapeLibraries().Count(), 1);
    EXPECT_EQ(ShapeLibraries().At(0)->path, StandardShapeLibraryPath());
    EXPECT_EQ(ShapeLibraries().LoadAllShapeLibraries(StandardShapeLibraryPath()), 0);
    EXPECT_NE(ShapeLibraries().FindShapeInAllLibraries("Resistor"), nullptr);
}

}  // namespace
