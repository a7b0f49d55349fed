// The preview popup's part drawn through the page renderer.
#include <gtest/gtest.h>

#include "document/component_defs.h"
#include "library/compeditdlg.h"
#include "library/shapelib.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/partpreview.h"
#include "shell/drawcontext.h"
#include "tests/schematic/shipped_parts.h"

namespace {

// Loads the shipped parts once for the whole suite, so tests work on shared definitions and must
// put back whatever they change in one.
class PartPreview : public ::testing::Test {
protected:
    static void SetUpTestSuite() { schtest::LoadShippedParts(); }
    static void TearDownTestSuite() {
        InstallComponentPreviewPort(nullptr);
        schtest::FreeShippedParts();
    }

    // Starts from a colour unlike the expected ones, so a pixel the popup leaves unpainted can't
    // pass for its background. The surface is released before the image is handed back for
    // reading.
    static platform::Image Draw(const ComponentDef* definition) {
        platform::Image image(kWidth, kHeight, platform::MakeColor(1, 2, 3));
        auto surface = platform::CreateImageSurface(image);
        DrawComponentPreviewPopup(*surface, platform::Rect{0, 0, kWidth, kHeight}, definition);
        surface.reset();
        return image;
    }
    // Counts the pixels that differ from the fill, leaving out the outermost row and column on
    // each side so that the frame does not count as ink.
    static int Ink(const platform::Image& image, platform::Color fill) {
        int ink = 0;
        for (int y = 1; y < kHeight - 1; ++y)
            for (int x = 1; x < kWidth - 1; ++x) ink += image.PixelAt(x, y) != fill;
        return ink;
    }

    static constexpr int kWidth = 180, kHeight = 140;
};

TEST_F(PartPreview, APartShowsItsNameOnTheWindowBackgroundWithinAFrame) {
    CDrawContext colors(nullptr);
    const platform::Color fill = colors.GetColorValue(64);
    const platform::Color frame = colors.GetColorValue(0);
    struct Case {
        const char* name;
        bool named;
    };
    // A resistor is named as placing would name it (R1); a ground symbol
    // carries no texts whatever its definition asks.
    for (const Case& c : {Case{"Resistor", true}, Case{"Ground", false}}) {
        SCOPED_TRACE(c.name);
        ComponentDef* d = FindComponentByName(c.name);
        ASSERT_TRUE(d && d->shapeLink);
        // The definition belongs to the shared library, so its mask is kept here and restored
        // before the checks below.
        const uint16_t mask = d->mask;
        InstallComponentPreviewDrawing();
        // Only the name bit differs between the two drawings, so any extra ink in the second one
        // comes from the name.
        d->mask = uint16_t(mask & ~kDefShowPartName);
        const platform::Image bare = Draw(d);
        d->mask = uint16_t(mask | kDefShowPartName);
        const platform::Image image = Draw(d);
        // Without the renderer the shape alone shows, whatever the definition asks.
        InstallComponentPreviewPort(nullptr);
        const platform::Image shapeOnly = Draw(d);
        d->mask = uint16_t(mask & ~kDefShowPartName);
        const platform::Image shapeOnlyBare = Draw(d);
        d->mask = mask;

        EXPECT_EQ(image.PixelAt(0, 0), frame);
        EXPECT_EQ(image.PixelAt(kWidth - 1, kHeight - 1), frame);
        EXPECT_EQ(image.PixelAt(2, 2), fill);
        EXPECT_GT(Ink(bare, fill), 20) << "the part's shape";
        if (c.named)
            EXPECT_GT(Ink(image, fill), Ink(bare, fill) + 20) << "the name beside the shape";
        else
            EXPECT_EQ(Ink(image, fill), Ink(bare, fill));
        // The background is read from the drawing itself, so this comparison does not depend on
        // the plain drawing using the same fill colour.
        const platform::Color paper = shapeOnly.PixelAt(2, 2);
        EXPECT_EQ(Ink(shapeOnly, paper), Ink(shapeOnlyBare, paper));
    }
}

}  // namespace
