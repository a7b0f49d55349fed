// The stage realisations' own rules: where the first-order and the
// gain-adjustment stages go, which parts a circuit leaves open or shorted,
// and the texts the generated circuit shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filter/designer.h"
#include "filter/prototype.h"
#include "tests/support/test_reporter.h"

using namespace filter;

namespace {

FilterDesign Mode2(int type, int response, int order, int circuit) {
    FilterDesign d;
    d.spec.type = type;
    d.spec.response = response;
    d.spec.mode[type] = 2;
    d.spec.lpOrder2 = d.spec.bpOrder2 = d.spec.delayOrder2 = order;
    d.spec.lpRipple2 = d.spec.bpRipple2 = 1;
    for (int r = 0; r < kResponseCount; ++r)
        for (int i = 0; i < kMaxStages; ++i) d.spec.stageCircuit[type][r][i] = circuit;
    return d;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(FilterStages, OddOrdersPlaceTheFirstOrderStageAfterTheGainStage) {
    const struct {
        const char* name;
        int type, response, oddChoice;
        int oddSlot;       // value-list slot of the first-order stage
        bool gainStage;    // slot 1 holds the gain-adjustment stage
    } cases[] = {
        {"low-pass Butterworth", kLowPass, kButterworth, 0, 1, false},
        {"low-pass follower choice", kLowPass, kButterworth, 1, 1, false},
        {"low-pass elliptic", kLowPass, kElliptic, 0, 2, true},
        {"high-pass Butterworth", kHighPass, kButterworth, 2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign d = Mode2(c.type, c.response, 3, kSallenKey);
        d.spec.oddLowPassStage = d.spec.oddHighPassStage = c.oddChoice;
        if (c.response == kElliptic) d.spec.lpSteepness2 = 2;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        const double p = std::fabs(Poles().poleSigma[2]);
        const int x = c.oddSlot;
        // Normalised values: R by the impedance level, C by 1 / (omega level).
        const double r1 = d.R[0][x] / d.impedanceLevel;
        const double c1 = d.C[0][x] * d.designOmega * d.impedanceLevel;
        if (c.type == kHighPass) {
            EXPECT_NEAR(c1, 1, 1e-12);  // oddHighPassStage 2: C1 = C2 = 1, R1 = 1/pr = p
            EXPECT_NEAR(r1, p, 1e-12);
        } else {
            EXPECT_NEAR(r1, 1, 1e-12);
            EXPECT_NEAR(c1, 1 / p, 1e-9);
            if (c.oddChoice == 1) {
                EXPECT_GT(d.R[1][x], 1e50);
                EXPECT_LT(d.R[2][x], 1e-50);
            } else {
                EXPECT_NEAR(d.R[1][x] / d.impedanceLevel, 1, 1e-12);
            }
        }
        EXPECT_EQ(d.needGainStage, c.gainStage);
        if (c.gainStage) {
            EXPECT_NEAR(d.R[0][1] / d.impedanceLevel, 1, 1e-12);
        }
        EXPECT_EQ(d.stageText[2].rfind("F2=", 0), 0u) << d.stageText[2];
        EXPECT_DOUBLE_EQ(d.stageF0[1], c.type == kLowPass ? d.spec.designFreq * p : d.spec.designFreq / p);
    }
}

TEST(FilterStages, AnUnknownCircuitKeepsItsPresetsAndItsTexts) {
    FilterDesign d = Mode2(kLowPass, kButterworth, 4, 9);
    ASSERT_EQ(DesignFilter(d, 0), 0);
    for (int k = 0; k < 12; ++k) EXPECT_GT(d.R[k][0], 1e50) << k;
    EXPECT_FALSE(d.stageText[1].empty());
    EXPECT_EQ(d.defineLP.rfind(".define LP \r\n", 0), 0u);
    EXPECT_TRUE(EndsWith(d.defineLP, "1\r\n"));
}

TEST(FilterStages, HighPassWritesNoZeroFrequencyForAStageWithoutZero) {
    FilterDesign d = Mode2(kHighPass, kButterworth, 4, kSallenKey);
    ASSERT_EQ(DesignFilter(d, 0), 0);
    EXPECT_EQ(d.stageFN[0], 0);
    EXPECT_EQ(d.defineXX.rfind(".define HP \r\n", 0), 0u);
    FilterDesign e = Mode2(kHighPass, kInverseChebyshev, 4, kSallenKey);
    e.spec.lpSteepness2 = 2;
    ASSERT_EQ(DesignFilter(e, 0), 0);
    EXPECT_GT(e.stageFN[0], 0);
}

TEST(FilterStages, BandSectionsSplitEachPolePairSymmetricallyAboutTheCentre) {
    FilterDesign d = Mode2(kBandPass, kButterworth, 2, kMfb);
    ASSERT_EQ(DesignFilter(d, 0), 0);
    const PoleWork& w = Poles();
    // Normalised centre 1 rad/s: the two pole frequencies multiply to 1, both with one Q.
    EXPECT_NEAR(std::sqrt(w.poleB0[1] * w.poleB0[2]), 1, 1e-12);
    EXPECT_NEAR(std::sqrt(w.poleB0[1]) / w.poleB1[1], std::sqrt(w.poleB0[2]) / w.poleB1[2], 1e-12);
    EXPECT_NEAR(d.stageQ0[0], d.stageQ0[1], 1e-12);
    EXPECT_NEAR(d.stageF0[0] * d.stageF0[1], d.spec.designFreq * d.spec.designFreq, 1e-6);
    // MFB: R2 = 2/b1 of each stage's own factor, R1 = 1/N.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_NEAR(d.R[1][i - 1] / d.impedanceLevel, 2 / w.poleB1[i], 1e-9);
        EXPECT_NEAR(d.R[0][i - 1] / d.impedanceLevel, 1 / w.work1[i], 1e-9);
    }
    // No zeros and no DABP stage: never a gain-adjustment stage, whatever the gain.
    EXPECT_EQ(d.needGainStage, 0);
    EXPECT_TRUE(EndsWith(d.defineLP, "1 \r\n"));
}

TEST(FilterStages, OddEllipticBandsEndWithAnMfbStageAndTheGainFactor) {
    for (int type : {kBandPass, kNotch}) {
        SCOPED_TRACE(type);
        FilterDesign d = Mode2(type, kElliptic, 3, kFleischerTow);
        d.spec.bpSteepness2 = 2;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        const PoleWork& w = Poles();
        EXPECT_EQ(d.needGainStage, 1);
        // The closing bracket holds the gain-adjustment factor.
        const size_t lastLine = d.defineXX.rfind("*(");
        ASSERT_NE(lastLine, std::string::npos);
        EXPECT_TRUE(EndsWith(d.defineXX, ")\r\n"));
        if (type == kNotch) {
            EXPECT_NE(d.stageText[3].find("(U*U+1)"), std::string::npos) << d.stageText[3];
            const double q0 = d.stageQ0[2];
            EXPECT_NEAR(d.R[0][2] / d.impedanceLevel, q0, 1e-9);
            EXPECT_NEAR(d.R[1][2] / d.impedanceLevel, 2 * q0, 1e-9);
        } else {
            EXPECT_NE(d.stageText[3].find(")*U/(U*U+"), std::string::npos) << d.stageText[3];
        }
        // The prototype text ends with its first-order factor.
        const double p = std::fabs(w.poleSigma[2]);
        EXPECT_TRUE(EndsWith(d.defineLP, "/(U+" + d.FormatPolyNumber(p) + ")\r\n")) << d.defineLP;
    }
}

TEST(FilterStages, NotchStagesOfTowThomasAndSallenKey) {
    FilterDesign t = Mode2(kNotch, kButterworth, 2, kTowThomas);
    ASSERT_EQ(DesignFilter(t, 0), 0);
    // Stage 1 lies below the centre, stage 2 above it.
    ASSERT_LT(t.stageF0[0], t.spec.designFreq);
    EXPECT_LT(t.R[10][0], 1e-50);
    EXPECT_GT(t.R[11][0], 1e50);
    EXPECT_GT(t.R[10][1], 1e50);
    EXPECT_LT(t.R[11][1], 1e-50);
    for (int i = 1; i <= 2; ++i) EXPECT_NE(t.stageText[i].find("Zeros = 0.0 , "), std::string::npos);
    // A Sallen-Key notch always ends with the gain stage.
    FilterDesign s = Mode2(kNotch, kButterworth, 2, kSallenKey);
    ASSERT_EQ(DesignFilter(s, 0), 0);
    EXPECT_EQ(s.needGainStage, 1);
    EXPECT_NEAR(s.R[0][2] / s.impedanceLevel, 1, 1e-12);
}

TEST(FilterStages, PrototypeEdgeCases) {
    FilterDesign d;
    // A Chebyshev ripple of 0 is taken as 0.001 dB.
    Poles().Clear();
    ASSERT_EQ(ComputePrototype(d, kChebyshev, 4, 0, 0, 0), 0);
    const double b1 = Poles().poleB1[1];
    Poles().Clear();
    ASSERT_EQ(ComputePrototype(d, kChebyshev, 4, 0.001, 0, 0), 0);
    EXPECT_EQ(Poles().poleB1[1], b1);
    // Inverse Chebyshev n = 2: the zeros at 1 / cos^2(45 degrees) = 2.
    Poles().Clear();
    ASSERT_EQ(ComputePrototype(d, kInverseChebyshev, 2, 0, 0, 30), 0);
    EXPECT_NEAR(Poles().zeroW2[1], 2, 1e-12);
    // An elliptic prototype at a selectivity of exactly 1 still ends.
    ScopedTestReporter quiet;
    Poles().Clear();
    ComputePrototype(d, kElliptic, 4, 1, 1.0, 0);
    SUCCEED();
}

}  // namespace
