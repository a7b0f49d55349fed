// Band-pass, notch and delay designs: the response of the designed stages
// against the specification, the stage values of the circuits whose network
// is plain, and the messages of the band and delay stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/report_port.h"
#include "compiler/support.h"
#include "core/result.h"
#include "filter/designer.h"
#include "filter/filtermessages.h"
#include "filter/prototype.h"
#include "filter/stagecommon.h"
#include "tests/support/test_reporter.h"

using namespace filter;
using Complex = std::complex<double>;

namespace {

void UseCircuit(FilterDesign& d, int type, int circuit) {
    for (int r = 0; r < kResponseCount; ++r)
        for (int i = 0; i < kMaxStages; ++i) d.spec.stageCircuit[type][r][i] = circuit;
}

// The designed band stages in cascade at f (Hz), from the stage factors the
// design realised (normalised to U = 1 at the design frequency).
double BandDb(const FilterDesign& d, double f) {
    const PoleWork& w = Poles();
    const Complex U(0, f / d.spec.designFreq);
    Complex h = 1.0;
    const bool zeros = d.spec.response == kElliptic || d.spec.response == kInverseChebyshev;
    for (int i = 1; i <= d.order; ++i) {
        const Complex den = U * U + w.poleB1[i] * U + w.poleB0[i];
        const double zw = 4 * kPi * kPi * w.zeroW2[i];
        const bool stageZero = zeros && !(d.order % 2 && i == d.order);
        if (d.spec.type == kBandPass)
            h *= stageZero ? (U * U + zw) / den : w.work1[i] * U / den;
        else
            h *= (U * U + (stageZero ? zw : 1.0)) / den;
    }
    return 20 * std::log10(std::abs(h));
}

TEST(FilterBand, DefaultBandPassAndNotchMeetTheirEdges) {
    const struct {
        int type;
        double at[4], bound[4];  // -3.010 dB at the first two, at most the bound at the others
    } cases[] = {
        {kBandPass, {950, 1050, 1100, 900}, {-3.0103, -3.0103, -22.899, -25.51}},
        {kNotch, {900, 1100, 1050, 950}, {-3.0103, -3.0103, -21.7, -26.9}},
    };
    for (const auto& c : cases) {
        for (int circuit : {kSallenKey, kMfb, kTowThomas, kFleischerTow, kKhn, kTowThomas2}) {
            SCOPED_TRACE(testing::Message() << c.type << " circuit " << circuit);
            FilterDesign d;
            d.spec.type = c.type;
            UseCircuit(d, c.type, circuit);
            ASSERT_EQ(DesignFilter(d, 0), 0);
            EXPECT_EQ(d.order, 4);
            EXPECT_NEAR(BandDb(d, c.at[0]), c.bound[0], 0.001);
            EXPECT_NEAR(BandDb(d, c.at[1]), c.bound[1], 0.001);
            EXPECT_LE(BandDb(d, c.at[2]), c.bound[2]);
            EXPECT_LE(BandDb(d, c.at[3]), c.bound[3]);
        }
    }
}

TEST(FilterBand, MfbBandStagesRealiseTheirFactorsAndTheGain) {
    FilterDesign d;
    d.spec.type = kBandPass;
    d.spec.mode[kBandPass] = 2;
    d.spec.bpOrder2 = 3;
    d.spec.bpGain2 = 6;
    UseCircuit(d, kBandPass, kMfb);
    ASSERT_EQ(DesignFilter(d, 0), 0);
    const PoleWork& w = Poles();
    const double f = d.spec.designFreq;
    Complex h = 1.0;
    const Complex s(0, 2 * kPi * f);
    for (int i = 1; i <= 3; ++i) {
        const int x = i - 1;
        // MFB band pass: R1 in, R3 to ground, R2 and C2 in feedback, C1 to the inverting input.
        const double R1 = d.R[0][x], R2 = d.R[1][x], R3 = d.R[2][x], C1 = d.C[0][x], C2 = d.C[1][x];
        const Complex stage = (s / (R1 * C1)) / (s * s + s * (C1 + C2) / (R2 * C1 * C2) +
                                                 (R1 + R3) / (R1 * R2 * R3 * C1 * C2));
        h *= stage;
        // The same factor as the design's own, scaled to U.
        const Complex U = s / (2 * kPi * f);
        const Complex own = w.work1[i] * U / (U * U + w.poleB1[i] * U + w.poleB0[i]);
        EXPECT_NEAR(std::abs(stage), std::abs(own), 1e-9 * std::abs(own)) << i;
    }
    // Every stage has its share of the gain at the centre.
    EXPECT_NEAR(20 * std::log10(std::abs(h)), 6, 1e-6);
    EXPECT_EQ(d.spec.bpQ, 10);
}

TEST(FilterBand, EllipticBandsRippleByRAndStayBelowTheStopband) {
    for (int type : {kBandPass, kNotch}) {
        SCOPED_TRACE(type);
        FilterDesign d;
        d.spec.type = type;
        d.spec.response = kElliptic;
        if (type == kBandPass) {
            d.spec.bpRipple = 1;
            d.spec.bpAtten = 40;
        } else {
            d.spec.notchRipple = 1;
            d.spec.notchAtten = 40;
        }
        UseCircuit(d, type, kFleischerTow);
        ASSERT_EQ(DesignFilter(d, 0), 0);
        const double* e = type == kBandPass ? d.spec.bpEdges : d.spec.notchEdges;
        double top = -1e9;
        for (double f = 500; f < 2000; f += 0.25) top = std::max(top, BandDb(d, f));
        auto inPass = [&](double f) { return type == kBandPass ? f >= e[0] && f <= e[1] : f <= e[0] || f >= e[1]; };
        auto inStop = [&](double f) { return type == kBandPass ? f <= e[2] || f >= e[3] : f >= e[2] && f <= e[3]; };
        for (double f = 500; f < 2000; f += 0.25) {
            if (inPass(f)) {
                EXPECT_GE(BandDb(d, f), top - 1 - 0.01) << f;
            }
            if (inStop(f)) {
                EXPECT_LE(BandDb(d, f), top - 40) << f;
            }
        }
    }
}

// Low-frequency delay of each designed all-pass stage, from its values.
double StageDelay(const FilterDesign& d, int circuit, int x) {
    const double Cb = d.baseCapacitance;
    double W, Q;
    if (circuit == kTowThomas) {
        W = 1 / (d.R[1][x] * Cb);
        Q = d.R[0][x] / d.R[1][x];
    } else if (d.R[2][x] > 1e50) {  // MFB below Q = 0.707
        Q = std::sqrt(d.R[1][x] / (4 * d.R[0][x]));
        W = 2 * Q / (d.R[1][x] * Cb);
    } else {
        Q = std::sqrt((d.R[0][x] / d.R[2][x] + 1) / 2);
        W = Q / (d.R[0][x] * Cb);
    }
    return 2 / (Q * W);  // 2 a1 / a0 of (S^2 - a1 S + a0) / (S^2 + a1 S + a0)
}

TEST(FilterBand, DelayDesignsDelayByTheRequestedTimeAtEveryOrder) {
    for (int circuit : {kTowThomas, kMfb}) {
        for (int order = 2; order <= 7; ++order) {
            SCOPED_TRACE(testing::Message() << "circuit " << circuit << " order " << order);
            FilterDesign d;
            d.spec.type = kDelay;
            d.spec.response = kBessel;
            d.spec.delayOrder2 = order;
            d.spec.delayTime = 0.001;
            UseCircuit(d, kDelay, circuit);
            ASSERT_EQ(DesignFilter(d, 0), 0);
            double total = 0;
            for (int x = 0; x < order / 2; ++x) total += StageDelay(d, circuit, x);
            EXPECT_NEAR(total, 0.001, 1e-12);
        }
    }
    // Order 2: sc = 2000 rad/s, W = 2000 sqrt 3, Q = 0.577: the MFB's low-Q branch.
    FilterDesign d;
    d.spec.type = kDelay;
    d.spec.response = kBessel;
    d.spec.delayOrder2 = 2;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    EXPECT_GT(d.R[2][0], 1e50);
    EXPECT_NEAR(d.R[1][0], 2 * (1 / std::sqrt(3.0)) / (2000 * std::sqrt(3.0) * 1e-8), 1e-6);
}

TEST(FilterBand, BandAndDelayStagesRefuseWhatTheyCannotBuild) {
    struct Case {
        const char* name;
        int type, response, order, circuit;
        double gain;
        int message;
    };
    const Case cases[] = {
        {"notch Tow-Thomas order 21", kNotch, kButterworth, 21, kTowThomas, 0, kMsgFilterNotchCircuitOrder},
        {"MFB band pass at 120 dB", kBandPass, kButterworth, 2, kMfb, 120, kMsgFilterNegativeResistance},
        {"MFB delay with a Q above 20", kDelay, kChebyshev, 10, kMfb, 0, -1},
        {"Sallen-Key band pass of order 30 at 80 dB", kBandPass, kButterworth, 30, kSallenKey, 80,
         kMsgFilterSallenKeyBandPassGain},
        // The real pole 0.494 at a band Q of 0.6 leaves the last stage a Q of 0.3.
        {"Sallen-Key notch stage of Q below 0.4", kNotch, kChebyshev, 3, kSallenKey, 0, kMsgFilterIllegalQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign d;
        d.spec.type = c.type;
        d.spec.response = c.response;
        d.spec.mode[c.type] = 2;
        d.spec.bpOrder2 = d.spec.delayOrder2 = c.order;
        d.spec.bpGain2 = c.gain;
        if (c.message == kMsgFilterIllegalQ) d.spec.bpQ = 0.6;
        UseCircuit(d, c.type, c.circuit);
        std::vector<int> ids;
        {
            ScopedTestReporter reporter([&](const MessageRequest& r) {
                ids.push_back(r.code());
                return 0;
            });
            EXPECT_EQ(DesignFilter(d, 0), kResultShown);
        }
        EXPECT_EQ(ids, std::vector<int>{c.message});
    }
    // The same notch with Fleischer-Tow stages is designed.
    FilterDesign d;
    d.spec.type = kNotch;
    d.spec.mode[kNotch] = 2;
    d.spec.bpOrder2 = 21;
    UseCircuit(d, kNotch, kFleischerTow);
    EXPECT_EQ(DesignFilter(d, 0), 0);
    // The band limits an AC sweep steps finely around: the centre less and
    // plus half the bandwidth.
    EXPECT_NEAR(FilterBandLow, 998.749 - 50, 0.001);
    EXPECT_NEAR(FilterBandHigh, 998.749 + 50, 0.001);
}

}  // namespace

namespace {

// The stage's magnitude as the designer's own expression text gives it,
// evaluated by the program's expression evaluator.
double ExpressionMagnitude(const FilterDesign& d, int x, double f) {
    std::string text =
        "MAG(9*GG*R4*(2+3*U*U*C3*C3*R1*R3+2*U*U*U*C3*C3*R1*R1*R3*C1+3*U*C3*R3)/(81*R1*U*C3*R3+27*U*C3*R1*R4+18*U*U*C1*"
        "R1*R1*C3*R4-18*U*C1*R1*GG*R4+8*U*U*C1*C1*R1*R1*R4+12*U*U*U*C1*C1*R1*R1*R4*C3*R3+54*U*U*C1*R1*R1*C3*R3-27*U*U*"
        "C1*R1*GG*R4*C3*R3+27*R4*U*C3*R3+30*U*C1*R1*R4+36*U*C1*R1*R1+27*U*U*C3*C3*R1*R4*R3+18*U*U*U*C1*R1*R1*C3*C3*R4*"
        "R3+18*R4+45*U*U*C1*R1*R4*C3*R3+54*R1))";
    const double R6 = d.R[5][x] == 0 ? 1 : d.R[5][x];
    const std::pair<const char*, double> symbols[] = {
        {"GG", d.R[6][x] / R6 + 1}, {"R1", d.R[0][x]}, {"R3", d.R[2][x]}, {"R4", d.R[3][x]},
        {"C1", d.C[0][x]},          {"C3", d.C[2][x]},
    };
    const std::regex u("\\bU\\b");
    char value[64];
    std::snprintf(value, sizeof value, "(PI*2*J*%3.16e)", f);
    text = std::regex_replace(text, u, value);
    for (const auto& [name, v] : symbols) {
        std::snprintf(value, sizeof value, "(%3.16e)", v);
        text = std::regex_replace(text, std::regex(std::string("\\b") + name + "\\b"), value);
    }
    int error = 0;
    const double result = EvaluateNumericText(text.c_str(), &error, 0);
    EXPECT_EQ(error, 0) << text;
    return result;
}

TEST(FilterBand, SallenKeyBandStageMagnitudeAgreesWithItsExpressionText) {
    FilterDesign d;
    d.spec.type = kBandPass;
    d.spec.response = kElliptic;
    d.spec.bpRipple = 1;
    d.spec.bpAtten = 30;
    UseCircuit(d, kBandPass, kSallenKey);
    ASSERT_EQ(DesignFilter(d, 0), 0);
    ASSERT_GE(d.order, 2);
    for (int x = 0; x < d.order - (d.order % 2); ++x)
        for (double f : {0.0, 500.0, 998.0, 1100.0, 5000.0}) {
            const double direct = std::abs(SallenKeyBandZeroResponse(d, x, Complex(0, 2 * kPi * f)));
            EXPECT_NEAR(ExpressionMagnitude(d, x, f), direct, 1e-9 * direct) << x << " " << f;
        }
}

}  // namespace
