// Line pattern names and the pens and brushes of line and fill styles.
#include "schematic/styles.h"

#include <gtest/gtest.h>

#include "core/properties.h"
#include "tests/schematic/geom_fixture.h"

namespace {

TEST(SchematicStyles, PatternNamesParseByTheirOwnCaseRules) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"dashdot", 3},                                                        // the four older names ignore case
        {"DASH", 1},    {"Dot", 2},   {"dashDotDot", 4},     {"DashDot6", 8},  // the newer ones are exact
        {"Dot6", 7},    {"dot6", -1}, {"DASHDOTDOTDOT", -1}, {"DashDotDotDot", 5}, {"DashDotDotDot6", 10},
        {"Solid", -1},  {"", -1},     {nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseLineStyleCode(c.name), c.code) << (c.name ? c.name : "(null)");
    // A name that does not parse leaves the code alone.
    int code = 6;
    EXPECT_FALSE(ParseLineStyle("dot6", &code));
    EXPECT_EQ(code, 6);
}

TEST(SchematicStyles, PensFollowTheDeviceAndPattern) {
    schtest::Sheet sheet;
    const platform::Color red = sheet.Color(4);
    // On an image: the user dash array, scaled by the width, flat ends.
    platform::PenDesc pen = CreateStyledPen(*sheet.dc, 5, 2, 4);
    EXPECT_EQ(pen.style, platform::PenStyle::Custom);
    EXPECT_EQ(pen.dashes, (std::vector<int>{6, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(pen.cap, platform::PenCap::Flat);
    EXPECT_EQ(pen.width, 2);
    EXPECT_EQ(pen.color, red);
    pen = CreateStyledPen(*sheet.dc, 8, 1, 4);
    EXPECT_EQ(pen.dashes, (std::vector<int>{18, 3, 3, 3}));
    EXPECT_EQ(pen.width, 0);
    EXPECT_EQ(CreateStyledPen(*sheet.dc, 0, 3, 4).style, platform::PenStyle::Solid);

    // A recorded picture keeps a standard style, never an invisible pen.
    platform::Picture picture;
    CDrawContext pictureDc(&picture.Begin());
    struct Case {
        int pattern;
        platform::PenStyle style;
    } cases[] = {
        {1, platform::PenStyle::Dash},        {4, platform::PenStyle::DashDotDot}, {5, platform::PenStyle::DashDotDot},
        {6, platform::PenStyle::Dash},        {7, platform::PenStyle::Dot},        {8, platform::PenStyle::DashDot},
        {10, platform::PenStyle::DashDotDot}, {0, platform::PenStyle::Solid},
    };
    for (const Case& c : cases) EXPECT_EQ(CreateStyledPen(pictureDc, c.pattern, 1, 4).style, c.style) << c.pattern;
    picture.End();
}

TEST(SchematicStyles, FillCodesGiveSolidOrHatchedBrushes) {
    const platform::Color c = platform::MakeColor(0, 0, 255);
    EXPECT_EQ(MakeHatchBrush(kFillSolid, c), platform::BrushDesc::Solid(c));
    EXPECT_EQ(MakeHatchBrush(4, c), platform::BrushDesc::Hatched(platform::HatchStyle::Cross, c));
    EXPECT_EQ(MakeHatchBrush(0, c), platform::BrushDesc::Hatched(platform::HatchStyle::Horizontal, c));
    EXPECT_EQ(MakeHatchBrush(7, c), platform::BrushDesc::Solid(c));
}

}  // namespace
