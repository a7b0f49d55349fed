// Normalised prototypes and order estimates against independently published
// values (filter tables and the usual order formulas).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter/prototype.h"

using namespace filter;

namespace {

struct Pair {
    double sigma, omega, zero;  // zero: transmission-zero frequency, 0 for none
};

struct PrototypeCase {
    const char* name;
    int response;
    int n;
    double ripple, selectivity, attenuation;
    std::vector<Pair> pairs;  // complex pole pairs, entries 1 ... n/2
    double realPole;          // odd orders, else 0
};

::testing::AssertionResult Near(double actual, double expected, double relative) {
    // The tolerance scales with the expected value: 0.382683 at 1e-5 may be off by about 3.8e-6.
    // An expected 0 would demand an exact match, so callers test for 0 first or use EXPECT_NEAR. A
    // NaN fails because the comparison is false.
    if (std::fabs(actual - expected) <= relative * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

TEST(FilterPrototype, PolesAndZerosMatchPublishedTables) {
    const PrototypeCase cases[] = {
        {"Butterworth 4", kButterworth, 4, 0, 0, 0, {{0.382683, 0.923880, 0}, {0.923880, 0.382683, 0}}, 0},
        {"Butterworth 3", kButterworth, 3, 0, 0, 0, {{0.5, 0.866025, 0}}, 1.0},
        {"Chebyshev 1 dB 5",
         kChebyshev,
         5,
         1,
         0,
         0,
         {{0.089458, 0.990107, 0}, {0.234205, 0.611920, 0}},
         0.289493},
        {"Chebyshev 0.5 dB 5",
         kChebyshev,
         5,
         0.5,
         0,
         0,
         {{0.111963, 1.011557, 0}, {0.293123, 0.625177, 0}},
         0.362320},
        {"Chebyshev 0.5 dB 3", kChebyshev, 3, 0.5, 0, 0, {{0.313228, 1.021927, 0}}, 0.626456},
        {"Inverse Chebyshev 40 dB 4",
         kInverseChebyshev,
         4,
         0,
         0,
         40,
         {{0.171160, 0.476102, 1.082392}, {0.504537, 0.240790, 2.613126}},
         0},
        {"Elliptic 4, 1 dB, S 1.5",
         kElliptic,
         4,
         1,
         1.5,
         0,
         {{0.36499, 0.48069, 1.59234}, {0.10441, 0.99394, 3.47841}},
         0},
        {"Elliptic 3, 1 dB, S 2", kElliptic, 3, 1, 2, 0, {{0.21703, 0.98158, 2.27007}}, 0.53996},
        {"Elliptic 5, 0.5 dB, S 1.2",
         kElliptic,
         5,
         0.5,
         1.2,
         0,
         {{0.268528, 0.777460, 1.23334}, {0.057875, 1.011846, 1.72290}},
         0.497945},
    };
    for (const PrototypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign design;
        // Poles() is a shared work area that ComputePrototype fills. Emptying it keeps the
        // previous row's entries from passing for this row's.
        Poles().Clear();
        ASSERT_EQ(ComputePrototype(design, c.response, c.n, c.ripple, c.selectivity, c.attenuation), 0);
        const PoleWork& w = Poles();
        // The same digits as the tables: 5 significant figures of the worked examples.
        const double tolerance = c.response == kElliptic ? 2e-5 : 1e-5;
        for (size_t i = 0; i < c.pairs.size(); ++i) {
            // Pole entries count from 1, while pairs and stageQ0 count from 0.
            const int k = static_cast<int>(i) + 1;
            EXPECT_TRUE(Near(w.poleSigma[k], c.pairs[i].sigma, tolerance)) << "entry " << k;
            // The tables list magnitudes, so the sign of omega is dropped and either conjugate of
            // the pair matches.
            EXPECT_TRUE(Near(std::fabs(w.poleOmega[k]), c.pairs[i].omega, tolerance)) << "entry " << k;
            EXPECT_TRUE(Near(w.poleB1[k], 2 * c.pairs[i].sigma, tolerance)) << "entry " << k;
            if (c.pairs[i].zero != 0) {
                EXPECT_TRUE(Near(std::sqrt(w.zeroW2[k]), c.pairs[i].zero, tolerance)) << "entry " << k;
            }
            // The stage Q follows from the factor s^2 + B1 s + B0 as sqrt(B0) / B1. The first pair
            // of Butterworth 4 has B0 = 1 and B1 = 2 * 0.382683, which makes Q about 1.3066.
            EXPECT_TRUE(Near(design.stageQ0[i], std::sqrt(w.poleB0[k]) / w.poleB1[k], 1e-12));
        }
        if (c.realPole != 0) {
            // The real pole follows the n/2 pairs, so it is entry 3 for order 5. Its omega gets an
            // absolute bound because a relative one means nothing at 0.
            const int k = c.n / 2 + 1;
            EXPECT_TRUE(Near(w.poleSigma[k], c.realPole, tolerance));
            EXPECT_NEAR(w.poleOmega[k], 0, 1e-9);
        }
    }
}

TEST(FilterPrototype, BesselFactorsAreTheUnitDelayPolynomials) {
    struct Factor {
        double a1, a0;
    };
    // Factors are s^2 + a1 s + a0 in entry order; for odd n the last is the linear s + a0, listed
    // with a1 = 1. The a0 values of a row multiply to the polynomial's constant term: 6.45943 *
    // 2.32219 = 15 for n = 3.
    const struct {
        int n;
        std::vector<Factor> factors;
    } cases[] = {
        {2, {{3, 3}}},
        {3, {{3.67781, 6.45943}, {1, 2.32219}}},
        {4, {{4.20758, 11.48780}, {5.79242, 9.14013}}},
        {5, {{4.64935, 18.1563}, {6.70391, 14.2725}, {1, 3.64674}}},
        {10, {{6.21783, 77.4427}, {9.77244, 62.6256}, {11.9351, 54.8392}, {13.2306, 50.5824}, {13.8441, 48.6675}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        FilterDesign design;
        Poles().Clear();
        ASSERT_EQ(ComputePrototype(design, kBessel, c.n, 0, 0, 0), 0);
        const PoleWork& w = Poles();
        for (size_t j = 0; j < c.factors.size(); ++j) {
            EXPECT_TRUE(Near(w.poleB1[j + 1], c.factors[j].a1, 1e-5));
            EXPECT_TRUE(Near(w.poleB0[j + 1], c.factors[j].a0, 1e-5));
        }
        // Every factor lists its own pole, the conjugate in the mirror entry.
        for (int j = 1; j <= c.n / 2; ++j) {
            EXPECT_NEAR(2 * w.poleSigma[j], w.poleB1[j], 1e-9);
            EXPECT_NEAR(w.poleSigma[j] * w.poleSigma[j] + w.poleOmega[j] * w.poleOmega[j], w.poleB0[j], 1e-9);
            // Entries j and n + 1 - j belong together, 1 with 4 and 2 with 3 for order 4. The
            // comparison is exact, so the mirror entry has to be a plain negation.
            EXPECT_EQ(w.poleOmega[c.n + 1 - j], -w.poleOmega[j]);
        }
        if (c.n % 2) {
            EXPECT_TRUE(Near(w.poleSigma[c.n / 2 + 1], c.factors.back().a0, 1e-5));
        }
    }
    // Unit delay at low frequency, for every order.
    for (int n = 1; n <= kMaxBesselOrder; ++n) EXPECT_NEAR(BesselResponseAt(n, 1e-4).delay, 1.0, 1e-6) << n;
}

TEST(FilterPrototype, EllipticPassbandRipplesByExactlyTheRipple) {
    FilterDesign design;
    Poles().Clear();
    ASSERT_EQ(ComputePrototype(design, kElliptic, 4, 1, 1.5, 0), 0);
    const PoleWork& w = Poles();
    // Gain of both stages at s = j omega, where s^2 becomes -omega^2. No overall constant is
    // applied, so the checks below compare differences between gains and not absolute levels.
    auto gain = [&](double omega) {
        double g = 1;
        for (int k = 1; k <= 2; ++k) {
            const double re = w.poleB0[k] - omega * omega, im = w.poleB1[k] * omega;
            g *= std::fabs(w.zeroW2[k] - omega * omega) / std::sqrt(re * re + im * im);
        }
        return 20 * std::log10(g);
    };
    double top = -1e9, bottom = 1e9;
    for (double omega = 0; omega <= 1.0; omega += 0.001) {
        top = std::max(top, gain(omega));
        bottom = std::min(bottom, gain(omega));
    }
    EXPECT_NEAR(top - bottom, 1.0, 1e-4);
    // The band edge is evaluated separately because repeated steps of 0.001 need not land exactly
    // on 1.0. It must lie one full ripple below the peak.
    EXPECT_NEAR(top - gain(1.0), 1.0, 1e-4);
    // Stopband: from S on never less attenuated than at the band's worst point.
    double worst = -1e9;
    // There are as many zeros as poles, so the gain tends to a constant level at high frequencies
    // and does not keep falling. The scan therefore runs well past S.
    for (double omega = 1.5; omega < 20; omega += 0.001) worst = std::max(worst, gain(omega));
    EXPECT_LT(worst - top, -20.0);
}

TEST(FilterPrototype, OrdersAgreeWithTheStandardOrderFormulas) {
    const struct {
        double S, R, A;
        int butterworth, chebyshev, elliptic;
    } cases[] = {
        {2, 3.0103, 20, 4, 3, 2},
        {2, 1, 40, 8, 5, 4},
        {1.5, 0.5, 60, 20, 9, 6},
        {1.2, 1, 50, 36, 12, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.S);
        // In the first row D is sqrt(99 / 1) = 9.95. Then log 9.95 / log 2 = 3.31 rounds up to
        // Butterworth order 4, and acosh 9.95 / acosh 2 = 2.27 to Chebyshev order 3.
        const double D = std::sqrt((std::pow(10.0, c.A / 10) - 1) / (std::pow(10.0, c.R / 10) - 1));
        EXPECT_EQ(ButterworthOrder(D, c.S, 0), c.butterworth);
        EXPECT_EQ(ChebyshevOrder(D, c.S), c.chebyshev);
        EXPECT_EQ(EllipticOrder(c.R, 1000, c.A, 1000 * c.S), c.elliptic);
    }
    // Bessel estimates stay within 2 ... 10.
    EXPECT_EQ(BesselOrder(0.1, 10), 2);
    EXPECT_EQ(BesselOrder(500, 1.01), kMaxBesselOrder);
}

}  // namespace
