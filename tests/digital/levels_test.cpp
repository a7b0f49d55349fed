// The level algebra, drive strengths, delay triples, the flip-flop table and
// the converter arithmetic, each against the figures the design names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digital/converters.h"
#include "digital/families.h"
#include "digital/levels.h"
#include "digital/timing.h"

using namespace digital;

namespace {

// The position in the string is the level code, so its order must match the level constants. A
// character not in it gives -1.
int LevelFromChar(char c) { return static_cast<int>(std::string("0RF1XZ?").find(c)); }
State S(char c) { return MakeState(LevelFromChar(c), kMaxStrength); }

}  // namespace

TEST(DigitalLevels, StateCodesAndCharacters) {
    EXPECT_EQ(kStrongLow, S('0'));
    EXPECT_EQ(kStrongHigh, S('1'));
    EXPECT_EQ(kStrongUnknown, S('X'));
    EXPECT_EQ('Z', GetDigitalStateChar(MakeState(kHigh, 0)));  // any level floats at strength 0
    EXPECT_EQ('R', GetDigitalStateChar(MakeState(kRise, 5)));
    // An edge counts as the level it is heading for, while an unknown stays unknown.
    EXPECT_EQ(kLow, FinalLevel(kFall));
    EXPECT_EQ(kHigh, FinalLevel(kRise));
    EXPECT_EQ(kUnknown, FinalLevel(kUnknown));
    // Z has no level to return here, unlike in LevelFromChar above, which gives its position 5.
    EXPECT_EQ(-1, LevelOfStateChar('Z'));
}

TEST(DigitalLevels, GateReductionsFollowTheirTables) {
    struct Case {
        const char* inputs;
        // Inputs are reduced from left to right, and order can matter: for opposite edges AND
        // keeps the first, so RF gives R and FR gives F, while OR gives F both ways. A 0 decides
        // AND and a 1 decides OR, even against X.
        char andLevel, orLevel;
    } cases[] = {
        {"RF", 'R', 'F'}, {"FR", 'F', 'F'}, {"0X", '0', 'X'}, {"1X", 'X', '1'},
        {"X1", 'X', '1'}, {"11", '1', '1'}, {"0R", '0', 'R'}, {"1F", 'F', '1'},
    };
    for (const Case& c : cases) {
        State in[2] = {S(c.inputs[0]), S(c.inputs[1])};
        EXPECT_EQ(LevelFromChar(c.andLevel), AndLevels(in, 2)) << c.inputs;
        EXPECT_EQ(LevelFromChar(c.orLevel), OrLevels(in, 2)) << c.inputs;
    }
    State rf[2] = {S('R'), S('F')};
    EXPECT_EQ(kFall, AndLevels(rf, 2, true));  // PLA arrays take any mixture as F
    // The floating input has a stored level of high, but at strength 0 it reads as unknown. AND
    // with a 0 is still low; alone it gives X.
    State floating[2] = {MakeState(kHigh, 0), S('0')};
    EXPECT_EQ(kLow, AndLevels(floating, 2));
    EXPECT_EQ(kUnknown, AndLevels(floating, 1));
    EXPECT_EQ(kFall, OrLevel(kRise, kFall));  // the OR stage of an AND-OR gate
    // A low input passes the edge through and a high input reverses it.
    EXPECT_EQ(kRise, XorLevel(kLow, kRise));
    EXPECT_EQ(kFall, XorLevel(kHigh, kRise));
    EXPECT_EQ(kFall, InvertLevel(XorLevel(kLow, kRise)));  // NXOR
    // AndLevel is not symmetric for kUndefined: as first operand it gives low, as second unknown.
    EXPECT_EQ(kLow, AndLevel(kUndefined, kHigh));
    EXPECT_EQ(kUnknown, AndLevel(kHigh, kUndefined));
}

// A position is the first slot of a minimum, typical, maximum triple, hence the multiples of 3. An
// unchanged level has no delay to look up.
TEST(DigitalLevels, GateDelayPositions) {
    EXPECT_EQ(0, GateDelayPosition(kLow, kHigh));       // TPLH
    EXPECT_EQ(3, GateDelayPosition(kHigh, kLow));       // TPHL
    EXPECT_EQ(9, GateDelayPosition(kHigh, kHighZ));     // TPHZ
    EXPECT_EQ(15, GateDelayPosition(kHighZ, kHigh));    // TPZH
    EXPECT_EQ(kNoDelay, GateDelayPosition(kLow, kLow));
}

TEST(DigitalTiming, DriveStrengthsWithTheDefaultOptions) {
    const struct {
        // Resistances are held to the range from 2 to 20000 ohm, so 1 ohm gives the same 61 as 2
        // ohm, and 1e9 the same 0 as 20000. Strengths come in steps: 50 and 100 ohm share 34.
        double ohms;
        int strength;
    } cases[] = {{1, 61}, {2, 61}, {10, 47}, {50, 34}, {100, 34}, {1000, 13}, {20000, 0}, {1e9, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.strength, DriveStrength(c.ohms, 2, 20000)) << c.ohms;
    EXPECT_EQ(0, DriveStrength(10, 20000, 2));  // a reversed range drives nothing
}

TEST(DigitalTiming, DelayTriplesAreCompletedAndConverted) {
    DigitalOptions options;
    const double tick = 1e-15;  // TMAX 1 us
    const struct {
        // One given value yields the others through the typical one: a minimum of 4 ns gives 4 /
        // 0.4 = 10 and then 10 * 1.6 = 16. With both ends given the typical value is their mean,
        // so 2 and 6 give 4. At this tick 1 ns is 1000000 ticks.
        double in[3];
        int32_t out[3];
    } cases[] = {
        {{-1, 10e-9, -1}, {4000000, 10000000, 16000000}},
        {{-1, 8e-9, -1}, {3200000, 8000000, 12800000}},
        {{-1, -1, 16e-9}, {4000000, 10000000, 16000000}},
        {{4e-9, -1, -1}, {4000000, 10000000, 16000000}},
        {{2e-9, -1, 6e-9}, {2000000, 4000000, 6000000}},
        {{0, 10e-9, 0}, {0, 10000000, 0}},  // zeros count as given
        {{-1, -1, -1}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        int32_t out[3];
        ConvertDelayTriple(c.in, tick, options, out);
        EXPECT_EQ(c.out[0], out[0]);
        EXPECT_EQ(c.out[1], out[1]);
        EXPECT_EQ(c.out[2], out[2]);
    }
    // A device selection of 0 defers to the options, and any other value tested here is kept. If
    // the option is 0 as well, the answer is 1.
    EXPECT_EQ(2, DelaySelection(0, options));
    EXPECT_EQ(5, DelaySelection(5, options));
    options.mntymx = 0;
    EXPECT_EQ(1, DelaySelection(0, options));
}

// Both completion rules at a 1 ns tick with the scales 0.4 and 1.6, values
// in ns, -1 not given.
TEST(DigitalTiming, MinTypMaxTriplesByTheScaledAndTheUnscaledRule) {
    DigitalOptions options;
    options.mntyscale = 0.4;
    options.tymxscale = 1.6;
    const double tick = 1e-9;
    const struct {
        bool scaled;
        double in[3];
        // Truncation comes last: a minimum of 5 gives a typical value of 12.5, stored as 12, yet
        // the maximum is 12.5 * 1.6 = 20 and not 19. The unscaled rule fills gaps without factors:
        // a lone maximum of 6 gets minimum 0 and typical 3, and a missing maximum takes the
        // typical value, or the minimum if there is no typical.
        int32_t out[3];
    } cases[] = {
        {true, {-1, 10, -1}, {4, 10, 16}},
        {true, {5, -1, -1}, {5, 12, 20}},  // 12.5 truncated
        {true, {-1, -1, 16}, {4, 10, 16}},
        {true, {2, -1, 6}, {2, 4, 6}},
        {true, {-1, -1, -1}, {0, 0, 0}},
        {true, {0.3, 0.9, 1.999}, {0, 0, 1}},  // no rounding up
        {false, {-1, -1, -1}, {0, 0, 0}},
        {false, {2, -1, -1}, {2, 2, 2}},
        {false, {2, 4, -1}, {2, 4, 4}},
        {false, {-1, 4, -1}, {0, 4, 4}},  // a missing minimum is 0
        {false, {-1, -1, 6}, {0, 3, 6}},
        {false, {3, 0, -1}, {3, 0, 3}},  // a zero typical leaves the maximum to the minimum
    };
    for (const auto& c : cases) {
        const double seconds[3] = {c.in[0] * 1e-9, c.in[1] * 1e-9, c.in[2] * 1e-9};
        // -7 is no expected result, so a slot left unwritten fails the comparison.
        int32_t out[3] = {-7, -7, -7};
        if (c.scaled)
            ResolveMinTypMaxDelay(seconds, tick, options, out);
        else
            ResolveDelayTriple(seconds, tick, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(c.out, c.out + 3))
            << c.scaled << " " << c.in[0] << " " << c.in[1] << " " << c.in[2];
        int32_t converted[3] = {-7, -7, -7};
        // ConvertDelayTriple has to pick the same rule from its last argument as the direct calls
        // above.
        ConvertDelayTriple(seconds, tick, options, converted, c.scaled);
        EXPECT_EQ(std::vector<int32_t>(converted, converted + 3), std::vector<int32_t>(out, out + 3));
    }
}

TEST(DigitalFlipFlops, NextStateTable) {
    // Indexed by J, K and the present state, with 2 for unknown. Both 0 holds, J alone sets, K
    // alone clears and both 1 toggles. An unknown input still gives a known state where either
    // value would lead to it, as in [0][2][0] = 0.
    const int expected[3][3][3] = {
        {{0, 1, 2}, {0, 0, 0}, {0, 2, 2}},
        {{1, 1, 1}, {1, 0, 2}, {1, 2, 2}},
        {{2, 1, 2}, {2, 0, 2}, {2, 2, 2}},
    };
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(expected[a][b][c], FlipFlopNextState(a, b, c)) << a << b << c;
}

TEST(DigitalConverters, AtoDStatesWithHysteresisAndHazards) {
    const auto defaults = DefaultAtoDStates();
    bool hazard = false;
    EXPECT_EQ(1, FindAtoDState(defaults, 0, 0.8, -1, hazard));
    EXPECT_EQ(0, FindAtoDState(defaults, 0, 0.79, -1, hazard));
    EXPECT_FALSE(hazard);
    // 12 V lies outside the default ranges, so the state with the nearest midpoint is taken and
    // the hazard is raised.
    EXPECT_EQ(1, FindAtoDState(defaults, 0, 12.0, -1, hazard));  // nearest midpoint
    EXPECT_TRUE(hazard);
    // 0.7 V is inside both ranges, so the present state, the second argument, is kept. That is the
    // hysteresis.
    const std::vector<AtoDState> overlapping = {{'0', 0, 1}, {'1', 0.5, 5}};
    EXPECT_EQ(0, FindAtoDState(overlapping, 0, 0.7, -1, hazard));
    EXPECT_EQ(1, FindAtoDState(overlapping, 1, 0.7, -1, hazard));
}

TEST(DigitalConverters, ConversionCodesAndDacOutputs) {
    bool over = false;
    // Half of the 5 V reference at 8 bits is 0.5 * 256 = 128. Inputs beyond either end are held to
    // 0 or 255 and set the flag.
    EXPECT_EQ(128u, AdcCode(2.5, 5, 0, 8, over));
    EXPECT_FALSE(over);
    EXPECT_EQ(255u, AdcCode(6, 5, 0, 8, over));
    EXPECT_TRUE(over);
    EXPECT_EQ(0u, AdcCode(-1, 5, 0, 8, over));
    EXPECT_TRUE(over);
    EXPECT_EQ(255u, AdcCode(1, 0, 0, 8, over));  // no reference: full scale

    const int inputs[4] = {kHigh, kLow, kUnknown, kHigh};
    // The first input is the most significant bit. In half steps the weights are 16, 8, 4 and 2,
    // and an unknown bit counts half its weight: 16 + 0 + 2 + 2 = 20.
    const uint32_t value = DacHalfSteps(inputs, 4);
    EXPECT_EQ(20u, value);
    // 20 half steps are 10 of 16 steps, and 10 / 16 * 5 V = 3.125 V. At 1 s the 10 ns ramp is long
    // over.
    EXPECT_DOUBLE_EQ(3.125, DacOutput(0, value, 5.0, 4, 1.0, 0.0, 1e-8, true));
    EXPECT_DOUBLE_EQ(3.125 / 2, DacOutput(0, value, 5.0, 4, 5e-9, 0.0, 1e-8, true));  // half way up the ramp
}

TEST(DigitalConverters, AtoDCrossingCutsTheStep) {
    // From 0 V to 2 V across the 0.8 V bound: the step is cut near 40 %.
    EXPECT_NEAR(0.4, AtoDStepFraction(0.0, 2.0, 0.8, 1e-3), 1e-3);
    // A fraction above 1 means the step is not cut. Here the overshoot of 0.0004 V is below 0.8 *
    // 1e-3 = 0.0008 V.
    EXPECT_GT(AtoDStepFraction(0.0, 0.8004, 0.8, 1e-3), 1.0);  // within RELTOL
    // A voltage that does not move crosses no bound, and the zero difference must not end up as a
    // cut.
    EXPECT_GT(AtoDStepFraction(1.0, 1.0, 0.8, 1e-3), 1.0);
}
