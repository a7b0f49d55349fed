// Passive ladders: the normalised elements against the published tables, the
// element placement of each ladder form, and the response of a designed
// ladder between its source and load resistors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "compiler/support.h"
#include "filter/designer.h"
#include "filter/stages.h"
#include "tests/support/test_reporter.h"

using namespace filter;
using Complex = std::complex<double>;

namespace {

TEST(FilterLadder, ElementsMatchThePublishedTables) {
    const struct {
        int response;
        double ripple;
        std::vector<double> g;
    } cases[] = {
        {kButterworth, 0, {0.6180, 1.6180, 2.0000, 1.6180, 0.6180}},
        {kChebyshev, 0.5, {1.5963, 1.0967, 1.5963}},
        {kChebyshev, 0.5, {1.7058, 1.2296, 2.5408, 1.2296, 1.7058}},
        {kChebyshev, 1, {2.0236, 0.9941, 2.0236}},
        {kChebyshev, 1, {2.1349, 1.0911, 3.0009, 1.0911, 2.1349}},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.g.size());
        SCOPED_TRACE(n);
        double g[16] = {};
        if (c.response == kButterworth)
            ButterworthElements(n, g);
        else
            ChebyshevElements(n, c.ripple, g);
        for (int k = 1; k <= n; ++k) EXPECT_NEAR(g[k], c.g[k - 1], 1e-3) << k;
    }
    // No ripple at all is taken as 1e-6 dB, never a division by zero.
    double zero[4] = {}, tiny[4] = {};
    ChebyshevElements(3, 0, zero);
    ChebyshevElements(3, 1e-6, tiny);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(zero[k], tiny[k]);
}

TEST(FilterLadder, StandardAndDualFormsPlaceTheirElements) {
    const double w1 = 2 * kPi * 1000;
    const struct {
        int form;
        double c1a, l1a, c1b, l1b;  // stage 1 C1, L1; stage 2 C1, L1 (0: untouched)
    } cases[] = {
        {0, 1 / (50 * w1), 100 / w1, 1 / (50 * w1), 0},
        {1, 2 / (50 * w1), 50 / w1, 0, 50 / w1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        FilterDesign d;
        d.spec.ladderForm = c.form;
        for (auto& list : d.C) list.fill(1.0);
        for (auto& list : d.L) list.fill(1.0);
        ButterworthLadder(d, 3, 50, 1000, 1000);
        EXPECT_NEAR(d.C[0][0], c.c1a, 1e-15);
        EXPECT_NEAR(d.L[0][0], c.l1a, 1e-12);
        EXPECT_NEAR(d.C[0][1], c.c1b ? c.c1b : 1.0, 1e-15);
        EXPECT_NEAR(d.L[0][1], c.l1b ? c.l1b : 1.0, 1e-12);
    }
}

// Output over source voltage of a designed low-pass ladder between its
// source and load resistors, doubled to make up for their 6 dB.
double LadderDb(const FilterDesign& d, double f) {
    const Complex s(0, 2 * kPi * f);
    const double R0 = d.spec.sourceLoadR * d.spec.impedanceScale;
    // Walk from the load back to the source: impedance and the voltage ratio.
    Complex v = 1.0, i = 1.0 / R0;  // voltage and current at the load
    for (int k = d.order; k >= 1; --k) {
        const int stage = (k - 1) / 2;
        const bool shunt = (k % 2 == 1) == (d.spec.ladderForm == 0);
        if (shunt)
            i += v * s * d.C[0][stage];
        else
            v += i * s * d.L[0][stage];
    }
    const Complex source = v + i * R0;
    return 20 * std::log10(2 * std::abs(1.0 / source));
}

TEST(FilterLadder, DesignedLaddersMeetTheirResponse) {
    const struct {
        int response, form, order;
        double at1k, at2k;
    } cases[] = {
        {kButterworth, 0, 4, -3.0103, -24.0993},
        {kButterworth, 1, 5, -3.0103, -30.1066},
        {kChebyshev, 0, 5, -1.0, -45.306},
        {kChebyshev, 1, 3, -1.0, -22.456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        FilterDesign d;
        d.active = 0;
        d.spec.ladderForm = c.form;
        d.spec.response = c.response;
        d.spec.mode[kLowPass] = 2;
        d.spec.lpOrder2 = c.order;
        d.spec.lpRipple2 = 1;
        d.spec.impedanceScale = 2;
        ScopedTestReporter quiet;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        EXPECT_NEAR(LadderDb(d, 1000), c.at1k, 1e-3);
        EXPECT_NEAR(LadderDb(d, 2000), c.at2k, 1e-3);
        EXPECT_NEAR(LadderDb(d, 1), 0.0, 1e-4);
    }
}

// The same for a ladder of any type: each branch an element or a resonator
// of its stage (odd elements in C1/L1, even ones in C2/L2).
double AnyLadderDb(const FilterDesign& d, double f) {
    const Complex s(0, 2 * kPi * f);
    const double R0 = d.spec.sourceLoadR;
    const int type = d.spec.type;
    Complex v = 1.0, i = 1.0 / R0;
    for (int k = d.order; k >= 1; --k) {
        const int stage = (k - 1) / 2;
        const int slot = type == kBandPass || type == kNotch ? (k % 2 ? 0 : 1) : 0;
        const double C = d.C[slot][stage], L = d.L[slot][stage];
        const bool shunt = (k % 2 == 1) == (d.spec.ladderForm == 0);
        Complex z;  // the branch's impedance
        switch (type) {
        case kLowPass: z = shunt ? 1.0 / (s * C) : s * L; break;
        case kHighPass: z = shunt ? s * L : 1.0 / (s * C); break;
        case kBandPass: z = shunt ? 1.0 / (s * C + 1.0 / (s * L)) : s * L + 1.0 / (s * C); break;
        default: z = shunt ? s * L + 1.0 / (s * C) : 1.0 / (s * C + 1.0 / (s * L)); break;
        }
        if (shunt)
            i += v / z;
        else
            v += i * z;
    }
    return 20 * std::log10(2 * std::abs(1.0 / (v + i * R0)));
}

TEST(FilterLadder, LaddersOfEveryTypeAreThreeDecibelsDownAtTheirEdges) {
    const struct {
        int type, form;
        double edges[2];
    } cases[] = {
        {kHighPass, 0, {2000, 2000}},
        {kHighPass, 1, {2000, 2000}},
        {kBandPass, 0, {950, 1050}},
        {kBandPass, 1, {950, 1050}},
        {kNotch, 0, {900, 1100}},
        {kNotch, 1, {900, 1100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " form " << c.form);
        FilterDesign d;
        d.active = 0;
        d.spec.type = c.type;
        d.spec.ladderForm = c.form;
        ScopedTestReporter quiet;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        for (double f : c.edges) EXPECT_NEAR(AnyLadderDb(d, f), -3.0103, 1e-3) << f;
        const double centre = c.type == kHighPass ? 1e6 : c.type == kBandPass ? d.spec.designFreq : 10;
        EXPECT_NEAR(AnyLadderDb(d, centre), 0.0, 1e-3);
    }
}

TEST(FilterLadder, BiquadMagnitudeAgreesWithTheExpressionEvaluator) {
    for (double f : {0.01, 0.159, 1.0, 7.3}) {
        const double direct = BiquadMagnitudeAt(f, 2.5, 0.7, 1.3);
        EXPECT_NEAR(BiquadMagnitudeByExpression(f, 2.5, 0.7, 1.3), direct, 1e-12 * direct) << f;
    }
}

}  // namespace
