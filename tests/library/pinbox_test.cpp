// The pin box of automatic macro parts: its stubs, bounds, placed rectangle
// and drawing.
#include <gtest/gtest.h>

#include <memory>

#include "core/memory.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "library/pinbox.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "shell/ui/colortable.h"

namespace {

// One part placed at (10, 10) in grid steps, with a box from (2, 0) to (14, 16). Pin 0 lies left
// of the box and pin 1 beyond its lower right corner, so the stubs cover both a side and a corner.
class PinBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        def.shapeLink = AutoMacroShape();
        ASSERT_EQ(0, def.ResizePins(2));
        def.pins[0].x = 0;
        def.pins[0].y = 4;
        def.pins[1].x = 16;
        def.pins[1].y = 20;
        const int16_t rect[4] = {2, 0, 14, 16};
        std::copy(rect, rect + 4, def.autoRect);
        part = doc.NewSchematicObject();
        ASSERT_NE(part, nullptr);
        part->objectKind = kObjectComponent;
        part->definition = &def;
        part->x1 = 10;
        part->y1 = 10;
        // Comes last, once the definition has its pins and rectangle and the part points to it.
        ASSERT_TRUE(BuildPinBox(part));
    }
    // Declared before `doc` so that it is destroyed after it: the document's part points to this
    // definition.
    ComponentDef def;
    CCirDoc doc;
    SchematicObject* part = nullptr;
};

TEST_F(PinBoxes, StubsRunFromEachPinToTheNearestPointOfTheRectangle) {
    struct Case {
        int pin;
        SchPoint from, to;
    };
    // Each coordinate is limited to the rectangle separately. Pin 1 at (16, 20) is past both the
    // right and bottom edges and so meets the corner (14, 16).
    for (const Case& k : {Case{0, {0, 4}, {2, 4}}, Case{1, {16, 20}, {14, 16}}}) {
        const PinStub s = GetPinStub(*part->pinBox, k.pin);
        EXPECT_EQ(s.pin, k.from) << k.pin;
        EXPECT_EQ(s.edge, k.to) << k.pin;
    }
    // A pin inside the box has a stub of no length.
    part->pinBox->Pins()[0].x = 5;
    part->pinBox->Pins()[0].y = 5;
    EXPECT_EQ(GetPinStub(*part->pinBox, 0).pin, GetPinStub(*part->pinBox, 0).edge);
}

TEST_F(PinBoxes, BoundsTakeInEveryPinInDrawingUnits) {
    part->pinBox->Pins()[1].x = 16;
    part->pinBox->Pins()[1].y = 8;
    const platform::Rect b = PinBoxBounds(*part->pinBox);
    // The pins set the left and right sides, 0 and 16, and the box the top and bottom, 0 and 16.
    // At 8 drawing units to a grid step that makes 128; the part's position is not included.
    EXPECT_EQ(b, (platform::Rect{0, 0, 128, 128}));
}

TEST_F(PinBoxes, TheRectangleIsNormalisedInEveryOrientation) {
    for (int orientation = 0; orientation < 8; ++orientation) {
        part->orientation = static_cast<int16_t>(orientation);
        const platform::Rect g = GetAutoRect(*part, true);
        EXPECT_LE(g.left, g.right) << orientation;
        EXPECT_LE(g.top, g.bottom) << orientation;
        // A quarter turn swaps the width of 12 and the height of 16, but their sum stays 28 in all
        // eight orientations.
        EXPECT_EQ((g.right - g.left) + (g.bottom - g.top), 12 + 16) << orientation;
        const platform::Rect d = GetAutoRect(*part, false);
        EXPECT_EQ(d, (platform::Rect{g.left * 8, g.top * 8, g.right * 8, g.bottom * 8})) << orientation;
    }
    part->orientation = 1;  // a quarter turn: (2, 0)-(14, 16) becomes (-16, 2)-(0, 14)
    // The turned rectangle is moved by the part's position (10, 10): top 10 + 2 = 12, bottom 10 +
    // 14 = 24.
    EXPECT_EQ(GetAutoRect(*part, true), (platform::Rect{10 - 16, 12, 10, 24}));
}

TEST_F(PinBoxes, DrawnHollowExceptInEraseMode) {
    if (!GetProgramPalette()) CreateProgramPalette();
    InitColorTable();
    // Black pen and red brush tell outline from filling. The outline and the stub must appear in
    // both modes.
    for (int mode : {0, kAutoMacroEraseMode}) {
        platform::Image image(300, 300, platform::MakeColor(255, 255, 255));
        auto surface = platform::CreateImageSurface(image);
        surface->SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0), 1));
        surface->SetBrush(platform::BrushDesc::Solid(platform::MakeColor(255, 0, 0)));
        DrawAutoMacroPart(*surface, mode, *part);
        // The surface is let go before the pixels of its image are read.
        surface.reset();
        // The box spans (96, 80)-(192, 208); its middle is filled only when erasing.
        const bool filled = image.PixelAt(150, 150) == platform::MakeColor(255, 0, 0);
        EXPECT_EQ(filled, mode == kAutoMacroEraseMode) << mode;
        EXPECT_EQ(image.PixelAt(96, 150), platform::MakeColor(0, 0, 0)) << mode;
        // Pin 0's stub from (80, 112) to the left edge at (96, 112).
        EXPECT_EQ(image.PixelAt(88, 112), platform::MakeColor(0, 0, 0)) << mode;
    }
    // A part without a box draws nothing.
    MemFree(part->pinBox);
    // Cleared after the free, since drawing tests this pointer and would otherwise follow it into
    // released memory.
    part->pinBox = nullptr;
    platform::Image image(50, 50, platform::MakeColor(255, 255, 255));
    auto surface = platform::CreateImageSurface(image);
    DrawAutoMacroPart(*surface, 0, *part);
    EXPECT_EQ(image.PixelAt(0, 0), platform::MakeColor(255, 255, 255));
}

}  // namespace
