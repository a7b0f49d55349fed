#include <cfenv>

#include <gtest/gtest.h>

#include "core/fpstatus.h"

namespace {

// The two shapes in which the optimizer divides two guarded quotients in one
// vector division: neighbouring slots turned into their reciprocals (a bipolar
// model's early voltages and roll-off currents, an absent one being 0), and
// two numerators over one divisor (the roll-offs over a device's area). Kept
// out of line so that the values are not known where they are divided.
[[gnu::noinline]] void ReciprocalsOfSlots(double* values) {
    for (int index : {0, 1, 2, 3}) values[index] = QuotientOrZero(1.0, values[index]);
}

[[gnu::noinline]] void OverOneDivisor(double* values, double divisor) {
    values[0] = QuotientOrZero(values[0], divisor);
    values[1] = QuotientOrZero(values[1], divisor);
}

}  // namespace

TEST(QuotientOrZero, ZeroDivisorGivesZeroWithoutRaisingTheFlag) {
    struct Case {
        double in[4];
        double out[4];
    };
    const Case cases[] = {
        {{100.0, 0.0, 0.0, 0.0}, {0.01, 0.0, 0.0, 0.0}},
        {{0.0, 50.0, 0.5, 0.0}, {0.0, 0.02, 2.0, 0.0}},
        {{-4.0, 0.25, 0.0, 8.0}, {-0.25, 4.0, 0.0, 0.125}},
    };
    for (const Case& c : cases) {
        double values[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        std::feclearexcept(FE_ALL_EXCEPT);
        ReciprocalsOfSlots(values);
        EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0) << c.in[0] << " " << c.in[1];
        for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], c.out[i]) << i;
    }

    double rollOffs[2] = {0.01, 0.0};
    std::feclearexcept(FE_ALL_EXCEPT);
    OverOneDivisor(rollOffs, 0.0);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
    EXPECT_EQ(rollOffs[0], 0.0);
    EXPECT_EQ(rollOffs[1], 0.0);

    double halved[2] = {0.01, 3.0};
    OverOneDivisor(halved, 2.0);
    EXPECT_EQ(halved[0], 0.005);
    EXPECT_EQ(halved[1], 1.5);
}
