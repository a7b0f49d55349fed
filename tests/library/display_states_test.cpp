// The values animated displays keep between runs: LED colours by level,
// seven-segment capture, digit cells, the meter's automatic range, the bar's
// level and the motor's turning pointer.
#include "library/display_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

// A new meter reads 0 on a scale of 0 to 20 with automatic scaling on.
// MeterAutoScaleLeavesUnprintableValuesAlone relies on these same limits to show that a failed
// scaling changed nothing.
TEST(DisplayStates, NewStatesHoldTheirStartingValues) {
    MeterDisplayState meter;
    EXPECT_EQ(meter.value, 0.0);
    EXPECT_EQ(meter.low, 0.0);
    EXPECT_EQ(meter.high, 20.0);
    EXPECT_EQ(meter.autoscale, 1);
    EXPECT_TRUE(meter.scaleText.empty());
    SevenSegmentDisplayState seven;
    // Nine is also what Capture stores for a segment at its active level, while the other segments
    // get the colour passed in.
    for (uint8_t colour : seven.segments) EXPECT_EQ(colour, 9);
    EXPECT_EQ(AnalogLedDisplayState().on, 1);
    EXPECT_EQ(LedDisplayState().colour, 0);
    // Replacing a component's state deletes the derived record through the base.
    std::unique_ptr<AnimatedDisplayState> slot = std::make_unique<MeterDisplayState>();
    slot = std::make_unique<MotorDisplayState>();
    EXPECT_NE(dynamic_cast<MotorDisplayState*>(slot.get()), nullptr);
}

// DigitalLevel drops the strength bits before the style lookup: 0x1F3 is 1 1111 0011 in binary,
// whose low bits 011 give level 3, the same style as a plain 3.
TEST(DisplayStates, LedColourStyleFollowsTheLevelBits) {
    const struct {
        uint16_t state;
        const char* style;
    } cases[] = {
        {0, "Digital 0"}, {1, "Digital R"}, {2, "Digital F"},     {3, "Digital 1"},
        {4, "Digital X"}, {5, "Digital Z"}, {6, nullptr},         {0x1F3, "Digital 1"},  // strength bits above
    };
    for (const auto& c : cases) {
        const char* style = LedLevelStyleName(DigitalLevel(c.state));
        // A level without a style comes back as a null pointer and is compared as one; the others
        // are compared by their characters.
        if (!c.style)
            EXPECT_EQ(style, nullptr) << c.state;
        else
            EXPECT_STREQ(style, c.style) << c.state;
    }
    // DigitalLevel is bypassed here, so the lookup itself must turn down a negative level.
    EXPECT_EQ(LedLevelStyleName(-1), nullptr);
}

TEST(DisplayStates, SevenSegmentLightsTheActiveLevel) {
    // a..g at 1,0,1,0,X,Z,1 (level 3 is 1, the strength bits above are ignored).
    const uint16_t inputs[kSegmentCount] = {3, 0, 0x1F3, 0, 4, 5, 3};
    SevenSegmentDisplayState high;
    // The active level is 1 here, so a, c and g get 9. Levels 0, X and Z all count as inactive and
    // get the passed colour 74.
    high.Capture(inputs, SevenSegmentActiveHigh(nullptr), 74);
    const uint8_t expectHigh[kSegmentCount] = {9, 74, 9, 74, 74, 74, 9};
    SevenSegmentDisplayState low;
    // With "low" the same inputs swap roles: a, c and g are now inactive and get colour 0, while
    // 0, X and Z get 9. An undefined input therefore looks lit on an active-low display.
    low.Capture(inputs, SevenSegmentActiveHigh("low"), 0);
    const uint8_t expectLow[kSegmentCount] = {0, 9, 0, 9, 9, 9, 0};
    for (int n = 0; n < kSegmentCount; ++n) {
        EXPECT_EQ(high.segments[n], expectHigh[n]) << "segment " << n;
        EXPECT_EQ(low.segments[n], expectLow[n]) << "segment " << n;
    }
    EXPECT_TRUE(SevenSegmentActiveHigh("HIGH"));
}

// Of the characters tried, the digits and E in either case light segments; blank, point, minus and
// K give an empty cell.
TEST(DisplayStates, DigitCellsLightTheirSegments) {
    const struct {
        char ch;
        const char* lit;  // segment letters
    } cases[] = {
        {'0', "abcdef"}, {'1', "bc"},    {'2', "abdeg"},   {'3', "abcdg"}, {'4', "bcfg"},
        {'5', "acdfg"},  {'6', "acdefg"}, {'7', "abc"},    {'8', "abcdefg"}, {'9', "abcfg"},
        {'E', "adefg"},  {'e', "adefg"}, {' ', ""},        {'.', ""},      {'-', ""},
        {'K', ""},
    };
    for (const auto& c : cases) {
        unsigned expect = 0;
        // Bit 0 is segment a and bit 6 is segment g. For '1', "bc" gives 2 | 4 = 6; an empty
        // string leaves the mask at 0.
        for (const char* p = c.lit; *p; ++p) expect |= 1u << (*p - 'a');
        EXPECT_EQ(DigitCellSegments(c.ch), expect) << c.ch;
    }
}

// The far end is the first power of ten strictly beyond the value's magnitude: 0.0042 gives 0.01,
// but 100 gives 1000 and not 100. Zero has no decade of its own and gets 10. A negative value puts
// the decade at the low end, so -250 runs from -1000 up to minus zero.
TEST(DisplayStates, MeterAutoScaleTakesTheNextDecade) {
    const struct {
        double value;
        double low, high;
        const char* lowText;
        const char* highText;
        const char* scale;
    } cases[] = {
        {0.0042, 0, 0.01, "0", "0.01", "m"},
        {-250, -1000, -0.0, "-1000", "-0", " "},
        {100, 0, 1000, "0", "1000", " "},
        {0, 0, 10, "0", "10", " "},
        {4.7e6, 0, 1e7, "0", "1e+07", "MEG"},
    };
    for (const auto& c : cases) {
        MeterRange range;
        ASSERT_TRUE(MeterDisplayState::AutoScale(c.value, &range)) << c.value;
        EXPECT_EQ(range.low, c.low) << c.value;
        // Plus and minus zero compare equal, so this check cannot tell them apart; the "-0" text
        // and the signbit check after the loop do.
        EXPECT_EQ(range.high, c.high) << c.value;
        EXPECT_EQ(range.lowText, c.lowText) << c.value;
        EXPECT_EQ(range.highText, c.highText) << c.value;
        EXPECT_EQ(range.scaleText, c.scale) << c.value;
    }
    // The negative range really ends at minus zero.
    MeterRange negative;
    MeterDisplayState::AutoScale(-250, &negative);
    EXPECT_TRUE(std::signbit(negative.high));

    MeterDisplayState state;
    state.value = 0.0042;
    // The member form scales from the state's own value and stores the range and scale text back
    // into the state.
    ASSERT_TRUE(state.AutoScaleSelf());
    EXPECT_EQ(state.high, 0.01);
    EXPECT_EQ(state.scaleText, "m");
}

// Neither NaN nor infinity has a next decade. Scaling reports false, and after both attempts the
// limits are still the starting 0 and 20.
TEST(DisplayStates, MeterAutoScaleLeavesUnprintableValuesAlone) {
    MeterDisplayState state;
    state.value = std::nan("");
    EXPECT_FALSE(state.AutoScaleSelf());
    state.value = INFINITY;
    EXPECT_FALSE(state.AutoScaleSelf());
    EXPECT_EQ(state.low, 0.0);
    EXPECT_EQ(state.high, 20.0);
}

TEST(DisplayStates, InstrumentThresholds) {
    EXPECT_TRUE(MeterIsAmmeter("amps"));
    EXPECT_FALSE(MeterIsAmmeter("Volts"));
    EXPECT_FALSE(MeterIsAmmeter(nullptr));

    AnalogLedDisplayState led;
    // The LED threshold is inclusive: a current equal to it turns the LED on, and 0.009 against
    // 0.01 leaves it off.
    EXPECT_EQ(led.Capture(0.01, 0.01), 1);
    EXPECT_EQ(led.Capture(0.009, 0.01), 0);

    TrafficLightDisplayState light;
    light.lamps[0] = 5;
    light.threshold = 2.5;
    EXPECT_TRUE(light.Lit(0));
    EXPECT_FALSE(light.Lit(1));

    RelayDisplayState relay;
    // Entries 1 and 2 are the two coil currents; the relay must exceed their mean, (0.02 + 0.01) /
    // 2 = 0.015.
    const double parameters[5] = {0, 0.02, 0.01, 0, 0};
    // The last argument makes the direction of the current irrelevant: -0.02 is stored as 0.02 and
    // pulls the relay in. With false, the same -0.02 further down does not.
    relay.Capture(parameters, -0.02, true);
    EXPECT_EQ(relay.coilCurrent, 0.02);
    EXPECT_TRUE(relay.Energised());
    relay.Capture(parameters, 0.015, false);
    EXPECT_FALSE(relay.Energised());  // exactly the mean is not enough
    relay.Capture(parameters, -0.02, false);
    EXPECT_FALSE(relay.Energised());
}

// The height is the value's share of the range, cut to a whole number: 19.9 of 20 is 99.5 and
// gives 99. A range of no width would divide by zero, so a value at the limit gives 0 and one
// above it gives the full 100.
TEST(DisplayStates, BarLevelIsClampedIntoItsBox) {
    const struct {
        double value, low, high;
        int level;
    } cases[] = {
        {10, 0, 20, 50}, {-5, 0, 20, 0}, {25, 0, 20, 100}, {3, 3, 3, 0}, {4, 3, 3, 100}, {19.9, 0, 20, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarLevelHeight(100, c.value, c.low, c.high), c.level) << c.value;
}

TEST(DisplayStates, MotorTurnsBySpeedTimesVoltage) {
    // One revolution per second per volt at 2 V: 720 degrees a second.
    EXPECT_DOUBLE_EQ(TurnMotorAngle(0, 0.25, 1, 2), 180);
    // 0.3 s x 1 x 2 V x 360 = 216 degrees. The 1.2 s case makes 864, and taking off 2 x 360 leaves
    // 144.
    EXPECT_DOUBLE_EQ(TurnMotorAngle(0, 0.3, 1, 2), 216);
    EXPECT_DOUBLE_EQ(TurnMotorAngle(0, 1.2, 1, 2), 144);   // 864 whole degrees, one turn off
    EXPECT_DOUBLE_EQ(TurnMotorAngle(0, 0.3, 1, -2), -216); // backwards stays negative
    EXPECT_DOUBLE_EQ(TurnMotorAngle(10.5, 0, 1, 2), 10.5);
    // The product overflows to infinity, which has no remainder within a turn, so the result is 0
    // and not NaN.
    EXPECT_EQ(TurnMotorAngle(0, 1, 1e300, 1e300), 0);

    MotorDisplayState motor;
    motor.speed = 1;
    motor.voltage = 2;
    // Advance takes the absolute time and turns by the difference from lastTime, which it then
    // updates. From 0.1 to 0.35 is 0.25 s, or 180 degrees, taking 72 to 252.
    motor.Advance(0.1);
    EXPECT_DOUBLE_EQ(motor.angle, 72);
    motor.Advance(0.1);  // no time passed: no turn
    EXPECT_DOUBLE_EQ(motor.angle, 72);
    motor.Advance(0.35);
    EXPECT_DOUBLE_EQ(motor.angle, 252);
    EXPECT_EQ(motor.lastTime, 0.35);
}

// The digital meter cuts the scale letter off its engineering readout; the
// analog dial divides its end texts by the scale the SCALE text names.
TEST(DisplayStates, MeterReadoutAndDialScale) {
    // A positive number or zero keeps a blank where the minus sign would stand, and a value
    // without a scale letter has a single blank as its suffix.
    const struct {
        double value;
        const char* digits;
        const char* suffix;
    } readouts[] = {
        {0.0042, " 4.2", "m"}, {-250, "-250", " "}, {1500, " 1.5", "K"}, {0, " 0", " "}, {0.01234, " 12.34", "m"},
    };
    for (const auto& c : readouts) {
        const MeterReadout r = FormatMeterReadout(c.value);
        EXPECT_EQ(r.digits, c.digits) << c.value;
        EXPECT_EQ(r.suffix, c.suffix) << c.value;
    }
    // "None", an empty text and a blank all mean no scaling and no unit. An unknown text also
    // scales by 1 but is kept as the unit, as "junk" shows.
    const struct {
        const char* text;
        double factor;
        const char* unit;
    } scales[] = {
        {"m", 1e-3, "m"}, {"K", 1e3, "K"}, {"None", 1, ""}, {"", 1, ""}, {" ", 1, ""}, {"junk", 1, "junk"},
    };
    for (const auto& c : scales) {
        const MeterScale s = MeterScaleOf(c.text);
        EXPECT_DOUBLE_EQ(s.factor, c.factor) << c.text;
        EXPECT_EQ(s.unit, c.unit) << c.text;
    }
}
