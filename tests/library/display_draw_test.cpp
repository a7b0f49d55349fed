// The pictures of the animated display records on memory images: what a
// part's display state shows, the idle pictures without one, and the click
// rectangles the switches leave for double clicks.
#include "library/display_draw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/chars.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "library/compedit.h"
#include "library/shapedef.h"
#include "platform/image.h"

namespace {

using platform::Color;
using platform::MakeColor;

const Color kWhite = MakeColor(255, 255, 255);

class DisplayDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&part), 0, sizeof part);
        part.objectKind = kObjectComponent;
        part.borderColor = 74;
        InitAttributeList(&part.attributes);
    }
    void TearDown() override {
        part.attributes.DeleteAll();
        delete part.ownedObject;
    }
    void SetState(const char* value) {
        PartAttribute* a = NewAttributeDefaultFont(&part);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->Assign(GetAttributeName(kAttrState), value), kOk);
    }
    // One record of `kind` over the shape box (0,0)-(size,size), drawn as the
    // schematic draws a placed part at (16,16) in an image 32 larger.
    platform::Image Draw(int kind, int orientation = 0, bool withStates = true, int size = 16,
                         CurrentArrowPainter* arrows = nullptr) {
        platform::Image image(size + 32, size + 32, kWhite);
        auto surface = platform::CreateImageSurface(image);
        surface->SetPen(platform::PenDesc::Solid(MakeColor(0, 0, 0)));
        DisplayObjectDrawer drawer(withStates ? &states : nullptr, 15, arrows);
        ShapeRenderer renderer(kDrawModeNormal, surface.get());
        renderer.part = &part;
        renderer.selected = selected;
        renderer.displayDrawer = &drawer;
        RenderShape(renderer, ShapeRect{0, 0, size, size}, kind, 0, nullptr, 0, orientation, 16, 16, kDrawPlacedPart);
        surface.reset();
        return image;
    }
    // One record over any box (reversed ones too), placed at (x, y) in an
    // image of the given size.
    platform::Image DrawBox(int kind, ShapeRect box, int orientation, int x, int y, int size) {
        platform::Image image(size, size, kWhite);
        auto surface = platform::CreateImageSurface(image);
        surface->SetPen(platform::PenDesc::Solid(MakeColor(0, 0, 0)));
        DisplayObjectDrawer drawer(&states, 15);
        drawer.SetAnalysisRunning(analysisRunning);
        ShapeRenderer renderer(kDrawModeNormal, surface.get());
        renderer.part = &part;
        renderer.selected = selected;
        renderer.blockSelect = blockSelect;
        renderer.componentColor = DisplayColour(2);
        renderer.selectColor = DisplayColour(12);
        renderer.displayDrawer = &drawer;
        RenderShape(renderer, box, kind, 0, nullptr, 0, orientation, x, y, kDrawPlacedPart);
        surface.reset();
        return image;
    }
    void SetAttr(const char* name, const char* value) {
        PartAttribute* a = NewAttributeDefaultFont(&part);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->Assign(name, value), kOk);
    }

    SchematicObject part;
    DisplayStateMap states;
    bool selected = false;
    bool blockSelect = false;
    bool analysisRunning = false;
};

// Pixels inked in `a` with no ink in `b` within one pixel: what one drawing
// has that the other lacks, allowing for where a rasteriser rounds.
int InkMissing(const platform::Image& a, const platform::Image& b) {
    int missing = 0;
    for (int y = 1; y + 1 < a.Height(); ++y)
        for (int x = 1; x + 1 < a.Width(); ++x) {
            if (a.PixelAt(x, y) == kWhite) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = b.PixelAt(x + dx, y + dy) != kWhite;
            missing += !near;
        }
    return missing;
}
int Ink(const platform::Image& a) {
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) n += a.PixelAt(x, y) != kWhite;
    return n;
}

TEST_F(DisplayDrawTest, LedShowsTheColourOfItsLastCapture) {
    EXPECT_EQ(Draw(kShapeLed).PixelAt(24, 24), DisplayColour(0)) << "never captured";
    TakeDisplayState<LedDisplayState>(states, &part)->colour = 10;
    EXPECT_EQ(Draw(kShapeLed).PixelAt(24, 24), DisplayColour(10));
    EXPECT_NE(DisplayColour(10), DisplayColour(0));
    EXPECT_EQ(Draw(kShapeLed, 0, false).PixelAt(24, 24), DisplayColour(0)) << "the Shape Editor's idle picture";
    EXPECT_EQ(Draw(kShapeLed).PixelAt(4, 4), kWhite) << "nothing outside its box";
    // While the Component Editor is open the parts show as defined: the LED in
    // colour 0, and a switch leaves no click rectangle behind.
    ComponentEditor editor;
    SetOpenComponentEditor(&editor);
    const Color led = Draw(kShapeLed).PixelAt(24, 24);
    Draw(kShapeSpstSwitch);
    SetOpenComponentEditor(nullptr);
    EXPECT_EQ(led, DisplayColour(0));
    EXPECT_EQ(FindDisplayState<SwitchDisplayState>(states, &part), nullptr);
    Draw(kShapeSpstSwitch);
    EXPECT_NE(FindDisplayState<SwitchDisplayState>(states, &part), nullptr) << "and keeps it once the editor is closed";
}

TEST_F(DisplayDrawTest, SwitchesDrawTheirStateAndKeepTheTurnedClickRectangle) {
    // SPST: the middle of the box is crossed by the closed contact only. The
    // open blade rises from (21, 24) to (26, 16); the closed one lies at y 24.
    const struct {
        int kind;
        const char* state;
        int orientation;
        int x, y;  // a point of the picture
        bool inked;
        platform::Rect click;
    } cases[] = {
        {kShapeSpstSwitch, "CLOSED", 0, 24, 24, true, {21, 16, 27, 32}},
        {kShapeSpstSwitch, "Open", 0, 24, 24, false, {21, 16, 27, 32}},
        {kShapeSpstSwitch, "CLOSED", 1, 8, 24, true, {0, 21, 16, 27}},
        {kShapeSpstSwitch, "CLOSED", 1, 24, 24, false, {0, 21, 16, 27}},
        {kShapeSpdtSwitch, "UP", 0, 23, 19, true, {21, 16, 27, 32}},
        {kShapeSpdtSwitch, "DOWN", 0, 23, 19, false, {21, 16, 27, 32}},
        // Any state but "0" drives a digital switch high: its blade comes from the top.
        {kShapeSwitch, "7", 0, 23, 19, true, {21, 16, 27, 32}},
        {kShapeSwitch, "0", 0, 23, 19, false, {21, 16, 27, 32}},
    };
    for (const auto& c : cases) {
        part.attributes.DeleteAll();
        states.clear();
        SetState(c.state);
        const platform::Image image = Draw(c.kind, c.orientation);
        EXPECT_EQ(image.PixelAt(c.x, c.y) != kWhite, c.inked) << c.kind << " " << c.state << " " << c.orientation;
        const auto* hot = FindDisplayState<SwitchDisplayState>(states, &part);
        ASSERT_NE(hot, nullptr) << c.kind;
        EXPECT_EQ(hot->click.left, c.click.left) << c.kind << " " << c.orientation;
        EXPECT_EQ(hot->click.top, c.click.top) << c.kind << " " << c.orientation;
        EXPECT_EQ(hot->click.right, c.click.right) << c.kind << " " << c.orientation;
        EXPECT_EQ(hot->click.bottom, c.click.bottom) << c.kind << " " << c.orientation;
    }
}

TEST_F(DisplayDrawTest, BarAndMeterFollowTheirStates) {
    // The bar fills from the bottom to its level in the part's colour (9 without one).
    auto* bar = TakeDisplayState<BarDisplayState>(states, &part);
    bar->low = 0, bar->high = 10, bar->value = 5;
    platform::Image image = Draw(kShapeAnalogBar);
    EXPECT_EQ(image.PixelAt(30, 28), DisplayColour(9)) << "below the level";
    EXPECT_EQ(image.PixelAt(30, 20), DisplayColour(15)) << "above it: the fill colour";
    bar->value = 10;
    EXPECT_EQ(Draw(kShapeAnalogBar).PixelAt(30, 20), DisplayColour(9)) << "full scale";
    // Never run: at 1 in its own LOW to HIGH (0 to 2 here: half full).
    states.clear();
    SetAttr("LOW", "0");
    SetAttr("HIGH", "2");
    EXPECT_EQ(Draw(kShapeAnalogBar).PixelAt(30, 28), DisplayColour(9));
    EXPECT_EQ(Draw(kShapeAnalogBar).PixelAt(30, 20), DisplayColour(15));
    part.attributes.DeleteAll();

    // A meter's needle swings from the left end of the dial to the right.
    states.clear();
    auto* meter = TakeDisplayState<MeterDisplayState>(states, &part);
    meter->low = 0, meter->high = 10, meter->value = 0;
    meter->autoscale = 0;  // a fixed range; the part has no LOW or HIGH to take instead
    const platform::Image atLow = Draw(kShapeMeter, 0, true, 64);
    meter->value = 10;
    const platform::Image atHigh = Draw(kShapeMeter, 0, true, 64);
    // The dial spans x 28..76 at the bottom y 44; the needle's left and right halves.
    int left[2] = {}, right[2] = {};
    for (int y = 20; y < 44; ++y)
        for (int x = 28; x < 76; ++x) {
            const bool low = atLow.PixelAt(x, y) == DisplayColour(0), high = atHigh.PixelAt(x, y) == DisplayColour(0);
            (x < 52 ? left : right)[0] += low;
            (x < 52 ? left : right)[1] += high;
        }
    EXPECT_GT(left[0] - left[1], 5) << "at low the needle lies on the left";
    EXPECT_GT(right[1] - right[0], 5) << "at high on the right";
}

// The meter's labels name its mode and keep their rectangles for double
// clicks; a digital meter shows its reading in lit segments instead of a needle.
TEST_F(DisplayDrawTest, MeterLabelsAndDigitalReadout) {
    auto* meter = TakeDisplayState<MeterDisplayState>(states, &part);
    meter->low = 0, meter->high = 10, meter->value = 4.2;
    auto count = [](const platform::Image& image, platform::Color colour) {
        int n = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) n += image.PixelAt(x, y) == colour;
        return n;
    };
    const platform::Image analog = Draw(kShapeMeter, 0, true, 128);
    for (int label : {kMeterDigital, kMeterAnalog, kMeterVolts, kMeterAmps, kMeterAutoscale}) {
        const platform::Rect& r = meter->labels[label];
        EXPECT_GT(r.right, r.left) << label;
        EXPECT_GT(r.top, 16 + 28) << label << ": below the dial";
    }
    EXPECT_LT(meter->labels[kMeterDigital].bottom, meter->labels[kMeterAnalog].bottom);
    EXPECT_EQ(count(analog, DisplayColour(9)), 0) << "no segments on an analog meter";

    PartAttribute* a = NewAttributeDefaultFont(&part);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Assign("ANALOG OR DIGITAL", "Digital"), kOk);
    const platform::Image digital = Draw(kShapeMeter, 0, true, 128);
    EXPECT_GT(count(digital, DisplayColour(9)), 100) << "the digits 4.20 in lit segments";
    EXPECT_EQ(meter->labels[kMeterAutoscale].right, meter->labels[kMeterAutoscale].left)
        << "no Autoscale label on a digital meter";
    // The readout keeps its six cells, blank ones dark, whatever the value.
    auto cellsEnd = [&](double value) {
        meter->value = value;
        const platform::Image image = Draw(kShapeMeter, 0, true, 128);
        const int y = (meter->labels[kMeterDigital].top + 16) / 2;
        int x = image.Width() / 2;
        while (x < image.Width() && image.PixelAt(x, y) != DisplayColour(15)) ++x;
        return x;
    };
    const int end = cellsEnd(4.2);
    EXPECT_GT(end, 16 + 128 * 3 / 4) << "the cells span the dial";
    for (double value : {0.0, -1234.5}) EXPECT_EQ(cellsEnd(value), end) << value;
    // The case is framed by a thin black line over the part's colour, in the
    // selection colour while selected.
    part.borderColor = 9;
    const platform::Image coloured = Draw(kShapeMeter, 0, true, 128);
    EXPECT_EQ(coloured.PixelAt(24, 100), DisplayColour(0));
    EXPECT_EQ(coloured.PixelAt(25, 100), DisplayColour(9));
    selected = true;
    EXPECT_EQ(Draw(kShapeMeter, 0, true, 128).PixelAt(24, 100), MakeColor(255, 0, 0));
}

// A current arrow is a line from its first point to its second; the painter
// that knows the run's currents is handed both points, placed.
TEST_F(DisplayDrawTest, ACurrentArrowGoesToItsPainterAsItsTwoPoints) {
    const platform::Image bare = Draw(kShapeCurrent);
    EXPECT_NE(bare.PixelAt(24, 24), kWhite);
    EXPECT_EQ(bare.PixelAt(17, 31), kWhite) << "no box";
    struct Recorder : CurrentArrowPainter {
        void PaintCurrentArrow(ShapeRenderer&, platform::Point a, platform::Point b, int) override {
            from = a, to = b;
            ++calls;
        }
        platform::Point from, to;
        int calls = 0;
    } recorder;
    const platform::Image painted = Draw(kShapeCurrent, 1, true, 16, &recorder);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.from, (platform::Point{16, 16}));
    EXPECT_EQ(recorder.to, (platform::Point{0, 32})) << "turned a quarter";
    EXPECT_EQ(painted.PixelAt(24, 24), kWhite) << "the painter draws it";
}

// Beside the bar stands its range; the motor has its pulley and the lead
// down from its top terminal.
TEST_F(DisplayDrawTest, BarRangeAndMotorPulleyAreDrawn) {
    auto* bar = TakeDisplayState<BarDisplayState>(states, &part);
    bar->low = 0, bar->high = 20, bar->value = 15;
    const platform::Image image = Draw(kShapeAnalogBar, 0, true, 32);
    int inked = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 50; x < 64; ++x) inked += image.PixelAt(x, y) != kWhite;
    EXPECT_GT(inked, 5) << "the range texts right of the bar";

    const platform::Image motor = Draw(kShapeMotor, 0, true, 64);
    // The pulley's left half reaches x 0 at its middle height (23); the lead
    // runs down at x 41 from the top to the belt.
    EXPECT_NE(motor.PixelAt(16, 16 + 23), kWhite) << "pulley";
    EXPECT_NE(motor.PixelAt(16 + 41, 16 + 4), kWhite) << "lead";
}

// Before any run a meter shows the range its part gives: LOW to HIGH with
// Autoscale off, the decade of its value with Autoscale on; while an analysis
// is open it keeps the range of the run.
TEST_F(DisplayDrawTest, MeterRangeBeforeAndDuringARun) {
    const struct {
        const char* autoscale;
        bool running;
        double value, low, high;  // a state already there (value < -1e9: none yet)
        double wantLow, wantHigh;
        const char* wantScale;
    } cases[] = {
        {"Off", false, -1e10, 0, 0, 1, 5, "m"},
        {"On", false, 0.0042, 0, 0, 0, 0.01, nullptr},
        {"On", false, -250, 0, 0, -1000, -0.0, nullptr},
        {"On", false, -1e10, 0, 0, 0, 10, nullptr},
        {"Off", true, 0.5, -2, 2, -2, 2, ""},
    };
    for (const auto& c : cases) {
        part.attributes.DeleteAll();
        states.clear();
        SetAttr("AUTOSCALE", c.autoscale);
        SetAttr("LOW", "1");
        SetAttr("HIGH", "5");
        SetAttr("SCALE", "m");
        analysisRunning = c.running;
        if (c.value > -1e9) {
            auto* state = TakeDisplayState<MeterDisplayState>(states, &part);
            state->value = c.value, state->low = c.low, state->high = c.high;
            state->autoscale = CompareNoCase(c.autoscale, "On") == 0;
        }
        DrawBox(kShapeMeter, ShapeRect{0, 0, 64, 64}, 0, 16, 16, 96);
        const auto* state = FindDisplayState<MeterDisplayState>(states, &part);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->low, c.wantLow) << c.autoscale << " " << c.value;
        EXPECT_EQ(state->high, c.wantHigh) << c.autoscale << " " << c.value;
        if (c.wantScale) {
            EXPECT_EQ(state->scaleText, c.wantScale) << c.autoscale << " " << c.value;
        }
    }
}

// The case takes the part's colour, or the highlight colour without one; its
// frame is a thin black line unless the part is selected (and the selection
// is not shown as blocks). The labels' font shrinks to fit their rows.
TEST_F(DisplayDrawTest, MeterCaseColoursAndLabelFont) {
    struct {
        bool selected, blockSelect;
        platform::Color frame, fill;
    } cases[] = {
        {false, false, DisplayColour(0), DisplayColour(2)},
        {true, false, DisplayColour(12), DisplayColour(12)},
        {true, true, DisplayColour(0), DisplayColour(12)},
    };
    for (const auto& c : cases) {
        selected = c.selected, blockSelect = c.blockSelect;
        const platform::Image image = DrawBox(kShapeMeter, ShapeRect{0, 0, 128, 128}, 0, 16, 16, 176);
        // The case's left edge is at x 16 + 8; below the dial, beside the labels.
        EXPECT_EQ(image.PixelAt(24, 110), c.frame) << c.selected << c.blockSelect;
        EXPECT_EQ(image.PixelAt(26, 110), c.fill) << c.selected << c.blockSelect;
    }
    selected = blockSelect = false;
    // The labels are written in the colour of the program's default font:
    // black on the part's blue case unless that font's colour changes.
    part.borderColor = 12;
    auto labelInk = [&](int red, int blue) {
        const platform::Image image = DrawBox(kShapeMeter, ShapeRect{0, 0, 128, 128}, 0, 16, 16, 176);
        const platform::Rect r = FindDisplayState<MeterDisplayState>(states, &part)->labels[kMeterDigital];
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const Color p = image.PixelAt(x, y);
                n += platform::RedOf(p) >= red && platform::BlueOf(p) <= blue;
            }
        return n;
    };
    EXPECT_GT(labelInk(0, 40), 10) << "black on blue";
    const uint8_t savedColour = ItemStyleTable[kItemStatusBarText].color;
    ItemStyleTable[kItemStatusBarText].color = 9;
    const int redInk = labelInk(200, 255);
    ItemStyleTable[kItemStatusBarText].color = savedColour;
    EXPECT_GT(redInk, 10) << "red on blue";
    EXPECT_EQ(labelInk(200, 255), 0);
    part.borderColor = 74;
    int previous = 0;
    for (int size : {96, 160, 320}) {
        states.clear();
        DrawBox(kShapeMeter, ShapeRect{0, 0, size, size}, 0, 16, 16, size + 32);
        const auto* state = FindDisplayState<MeterDisplayState>(states, &part);
        ASSERT_NE(state, nullptr);
        const platform::Rect& digital = state->labels[kMeterDigital];
        const int row = state->labels[kMeterAnalog].top - digital.top;
        const int height = digital.bottom - 2 - digital.top;
        EXPECT_GT(height, 0) << size;
        EXPECT_LE(height, row) << size << ": a label fits its row";
        EXPECT_GT(height, previous) << size << ": and grows with the room it has";
        previous = height;
    }
}

// While a run is shown (and no Attribute dialog is open) a selected part is
// drawn as any other: its meter case keeps its thin black frame.
TEST_F(DisplayDrawTest, ASelectedPartDrawsUnselectedWhileARunHidesTheSelection) {
    ShapeObjectList list;
    Shape shape;
    ReadShapeDefLines("Name=M\nAnimated Meter=0,0,128,128\n", 0x80001, list, shape.name);
    PackShapeObjects(shape, list, false);
    ComponentDef def;
    def.shapeLink = &shape;
    part.definition = &def;
    part.state |= kObjectSelected;
    part.x1 = part.y1 = 2;
    for (bool hide : {false, true}) {
        platform::Image image(176, 176, kWhite);
        auto surface = platform::CreateImageSurface(image);
        DisplayObjectDrawer drawer(&states, 15);
        ShapeRenderer renderer(kDrawModeNormal, surface.get());
        renderer.selectColor = DisplayColour(12);
        renderer.displayDrawer = &drawer;
        renderer.hideSelection = hide;
        ASSERT_EQ(DrawComponentShape(renderer, &part), 1);
        surface.reset();
        EXPECT_EQ(image.PixelAt(24, 110), hide ? DisplayColour(0) : DisplayColour(12)) << hide;
    }
    def.shapeLink = nullptr;
    part.definition = nullptr;
}

// A relay record drawn with its box reversed is the same relay turned about
// the box's middle: its coil winding and contact stay inside the box.
TEST_F(DisplayDrawTest, RelayInAReversedBoxIsTheTurnedRelay) {
    const ShapeRect box{0, -8, 64, 56};
    const struct {
        ShapeRect reversed;
        int orientation;  // of the plain box that gives the same picture
        int x, y;         // where that plain box is placed
    } cases[] = {
        {{64, 56, 0, -8}, 2, 32 + 64, 32 + 48},  // upside down and right to left
        {{0, 56, 64, -8}, 4, 32, 32 + 48},       // upside down only
    };
    for (const auto& c : cases) {
        const platform::Image plain = DrawBox(kShapeRelay, box, c.orientation, c.x, c.y, 160);
        const platform::Image reversed = DrawBox(kShapeRelay, c.reversed, 0, 32, 32, 160);
        EXPECT_GT(Ink(plain), 150) << c.orientation;
        EXPECT_LE(InkMissing(plain, reversed), 4) << c.orientation;
        EXPECT_LE(InkMissing(reversed, plain), 4) << c.orientation;
    }
}

}  // namespace
