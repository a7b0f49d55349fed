// The Bode response computed from the design's transfer-function texts:
// the default Butterworth low-pass against its closed form, the grid of
// frequencies, the unwrapped phase and the group delay, and points that
// cannot be evaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "filter/bode.h"
#include "filter/designer.h"

using namespace filter;

namespace {

// Turns the complex response at one frequency into decibels, 20 log10 |H|. EXPECT is used since
// ASSERT cannot return from a function with a result, so a point that fails to evaluate is
// recorded and the test goes on.
double GainDb(const TransferFunction& h, double f) {
    std::complex<double> value;
    EXPECT_TRUE(h.Evaluate(f, &value));
    return 20 * std::log10(std::abs(value));
}

TEST(FilterBode, TheDefaultLowPassFollowsItsClosedForm) {
    FilterDesign d;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    TransferFunction h;
    ASSERT_TRUE(h.Compile(d.defineU, d.defineLP));
    // |H|^2 = 1 / (1 + (f/fc)^8) for the 4th-order Butterworth.
    for (double f : {100.0, 500.0, 1000.0, 2000.0, 5000.0})
        EXPECT_NEAR(GainDb(h, f), -10 * std::log10(1 + std::pow(f / 1000, 8)), 2e-3) << f;
    // At the corner 1 + 1^8 = 2 gives -3.01 dB; one octave up 1 + 2^8 = 257 gives -24.10 dB.
    EXPECT_NEAR(GainDb(h, 1000), -3.01, 0.005);
    EXPECT_NEAR(GainDb(h, 2000), -24.10, 0.005);
    std::complex<double> at1k;
    ASSERT_TRUE(h.Evaluate(1000, &at1k));
    // Four poles turn the phase by 180 degrees at the corner, where rounding decides whether arg
    // returns +180 or -180; hence the absolute value.
    EXPECT_NEAR(std::fabs(std::arg(at1k)) * 180 / kPi, 180, 0.05);

    BodeData data;
    ASSERT_TRUE(ComputeBode(d, 500, &data));
    ASSERT_EQ(data.frequency.size(), 500u);
    EXPECT_NEAR(data.frequency.front(), 100, 1e-9);
    EXPECT_NEAR(data.frequency.back(), 100000, 1e-6);
    // 500 points make 499 equal logarithmic steps over three decades, so neighbours differ by a
    // factor of about 1.0139.
    const double ratio = std::pow(1000.0, 1.0 / 499);
    for (size_t i = 1; i < data.frequency.size(); ++i) {
        EXPECT_NEAR(data.frequency[i] / data.frequency[i - 1], ratio, 1e-12) << i;
        // A wrap left in the phase would show here as a step of nearly 360 degrees.
        EXPECT_LT(std::fabs(data.phase[i] - data.phase[i - 1]), 20) << i;
        EXPECT_TRUE(data.valid[i]);
    }
    // Continuous to nearly four quarter turns.
    EXPECT_NEAR(data.phase.back(), -358.5, 0.3);
    // Group delay: sum of b1/b0 over the factors / (2 pi fc) at low frequency.
    EXPECT_NEAR(data.delay[1] * 1e6, 417.7, 0.5);
    size_t peak = 1;
    for (size_t i = 1; i < data.delay.size(); ++i)
        if (data.delay[i] > data.delay[peak]) peak = i;
    EXPECT_NEAR(data.delay[peak] * 1e6, 622, 3);
    // Grid points near 879 Hz lie about 12 Hz apart, so the tolerance lets the peak move by one
    // point.
    EXPECT_NEAR(data.frequency[peak], 879, 15);
}

TEST(FilterBode, TextsCompileByTheirOwnRules) {
    // In the first row U = j at 1 kHz, so |1/(1 + j)| = sqrt(0.5). In the third U^2 + U + 1 = j
    // leaves 1m, which is milli, while MEG is mega. Rows that must not compile leave f and
    // magnitude unused.
    const struct {
        const char* u;
        const char* h;
        bool compiles;
        double f;
        double magnitude;
    } cases[] = {
        {".define U (S/(2*PI*1000))", ".DEFINE LP \r\n1/(U+1)\r\n", true, 1000, std::sqrt(0.5)},
        {".define U (S/(2*PI*1K))", ".define X 2*\r\n(U*U+1)/(U*U+1.4142*U+1)", true, 1000, 0},
        {".define U S/(2*PI*1MEG)", ".define X 1m/(U^2+U+1)", true, 1e6, 1e-3},
        {".define U (S)", ".define X -(-1)", true, 5, 1},
        {".define U (S)", ".define X 1/(U", false, 0, 0},
        {".define U (S)", ".define X 1/Q", false, 0, 0},
        {".define U (S)", "no keyword", false, 0, 0},
        {"", ".define X 1", false, 0, 0},
        {".define U (S)", ".define X 1Z", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        TransferFunction h;
        ASSERT_EQ(h.Compile(c.u, c.h), c.compiles);
        if (!c.compiles) continue;
        std::complex<double> value;
        const bool ok = h.Evaluate(c.f, &value);
        // A tolerance relative to zero would be zero, so the exact null at U^2 = -1 gets an
        // absolute one.
        if (c.magnitude == 0) {
            EXPECT_TRUE(ok);
            EXPECT_NEAR(std::abs(value), 0, 1e-12);
        } else {
            ASSERT_TRUE(ok);
            EXPECT_NEAR(std::abs(value), c.magnitude, 1e-6 * c.magnitude);
        }
    }
}

// Each factor of 1/(U+1)^3 tends to -90 degrees. The raw angle wraps once each has reached -60,
// near 1.73 kHz.
TEST(FilterBode, PhaseWrapsAreContinuedAndBadPointsLeftOut) {
    TransferFunction h;
    ASSERT_TRUE(h.Compile(".define U (S/(2*PI*1000))", ".define X 1/(U+1)^3"));
    BodeData data;
    ComputeBode(h, 10, 1e6, 200, &data);
    ASSERT_EQ(data.phase.size(), 200u);
    // From 0 to -270 degrees without the jump at -180.
    EXPECT_NEAR(data.phase.back(), -270, 0.5);
    for (size_t i = 1; i < data.phase.size(); ++i) EXPECT_LE(data.phase[i], data.phase[i - 1] + 1e-9);

    TransferFunction zero;
    // A response of zero has no finite level in decibels, so no point may be marked valid.
    ASSERT_TRUE(zero.Compile(".define U (S)", ".define X 0*U"));
    ComputeBode(zero, 10, 1000, 50, &data);
    for (size_t i = 0; i < data.valid.size(); ++i) EXPECT_FALSE(data.valid[i]) << i;
    TransferFunction infinite;
    ASSERT_TRUE(infinite.Compile(".define U (S)", ".define X 1/(U-U)"));
    ComputeBode(infinite, 10, 1000, 50, &data);
    // U-U is zero at every frequency, so any index would serve.
    EXPECT_FALSE(data.valid[7]);
}

}  // namespace
