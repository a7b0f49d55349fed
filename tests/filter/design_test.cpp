// The design driver and the low-pass and high-pass stages: specification
// checks with their messages, the derived band figures, the stage values of
// each circuit, and the response the designed values really give.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/report_port.h"
#include "core/result.h"
#include "filter/designer.h"
#include "filter/filtermessages.h"
#include "filter/prototype.h"
#include "filter/stages.h"
#include "tests/support/test_reporter.h"

using namespace filter;
using Complex = std::complex<double>;

namespace {

// Every message a design reports, by id.
struct Messages {
    // Message codes in the order they arrive. Declared before the reporter so that it is destroyed
    // after it, and a late report still finds a live vector.
    std::vector<int> ids;
    // The handler captures this, so a Messages object must stay where it was built; a copy or move
    // would leave the handler writing to the old address. Build it before the design call whose
    // messages it should collect.
    ScopedTestReporter reporter{[this](const MessageRequest& r) {
        ids.push_back(r.code());
        return 0;
    }};
};

// Builds a low-pass design whose order, gain and cutoff are given directly in the mode 2 fields.
// The filter type is left at its default, and ripple and steepness must be set by the caller when
// the response needs them.
FilterDesign Mode2LowPass(int response, int order, double gainDb, int circuit) {
    FilterDesign d;
    d.spec.mode[kLowPass] = 2;
    d.spec.response = response;
    d.spec.lpOrder2 = order;
    d.spec.lpGain2 = gainDb;
    d.spec.lpCutoff2 = 1000;
    // Fills all the slots, so the circuit holds for whatever order is asked. Only the given
    // response is covered: changing d.spec.response afterwards would pick up other circuit
    // choices.
    for (int i = 0; i < kMaxStages; ++i) d.spec.stageCircuit[kLowPass][response][i] = circuit;
    return d;
}

// Normalised values of stage slot x (the driver scales R by the impedance
// level and C by 1 / (omega level)).
double NormR(const FilterDesign& d, int k, int x) { return d.R[k][x] / d.impedanceLevel; }
// Needs a finished design, since designOmega and the impedance level must already be set. With a
// level of 15915.49 ohms at 1 kHz, a normalised 1 stands for 10 nF.
double NormC(const FilterDesign& d, int k, int x) { return d.C[k][x] * d.designOmega * d.impedanceLevel; }

// The transfer function of a designed low-pass stage at s, from its values,
// by the circuit's own network equations.
Complex StageResponse(const FilterDesign& d, int circuit, int x, Complex s) {
    // The first index is the component, counted from zero, and the second is the stage, so R1 of
    // stage x is d.R[0][x].
    const double R1 = d.R[0][x], R2 = d.R[1][x], R3 = d.R[2][x];
    const double C1 = d.C[0][x], C2 = d.C[1][x];
    switch (circuit) {
    // An open R3 is stored as a huge value, which is read here as unity gain. The R1 C2 (1 - K)
    // term then vanishes. For the normalised values R1 = 0.7106, R2 = 140.7, C1 = 0.01 and C2 = 1,
    // the s squared factor is about 1 and the s factor about 1.414, a Butterworth pair.
    case kSallenKey: {
        // Non-inverting gain 1 + R4/R3; C1 grounded at the amplifier input,
        // C2 from the R1-R2 junction to the output.
        const double K = R3 >= 1e50 ? 1.0 : 1 + d.R[3][x] / R3;
        return K / (s * s * R1 * R2 * C1 * C2 + s * (C1 * (R1 + R2) + R1 * C2 * (1 - K)) + 1.0);
    }
    // The DC gain is R2/R1. The inversion of this circuit is left out, which does no harm because
    // CascadeDb uses only the magnitude.
    case kMfb:
        // C1 from the output to the inverting input, C2 grounded.
        return (R2 / R1) / (s * s * R2 * R3 * C1 * C2 + s * C1 * (R2 + R3 + R2 * R3 / R1) + 1.0);
    // Takes every circuit other than the two above, so another circuit needs its own case before
    // it can be checked here. At DC the expression reduces to R2/R4, which is the gain K when R2 =
    // 1 and R4 = 1/K.
    default: {
        // Tow-Thomas: integrators R2 C, R3 C, damping R1, gain R4.
        const double R4 = d.R[3][x];
        const double w0 = 1 / std::sqrt(R2 * R3 * C1 * C2);
        const double b1 = 1 / (R1 * C1);
        return (1 / (R4 * R3 * C1 * C2)) / (s * s + b1 * s + w0 * w0);
    }
    }
}

// Gain in dB at f hertz of the whole low-pass cascade, for a design in which all second-order
// stages use the same circuit. Call it only after DesignFilter has succeeded, because it reads the
// order and the component values.
double CascadeDb(const FilterDesign& d, int circuit, double f) {
    const Complex s(0, 2 * kPi * f);
    Complex h = 1.0;
    for (int x = 0; x < d.order / 2; ++x) h *= StageResponse(d, circuit, x, s);
    // An odd order leaves one real pole, stored in the slot after the second-order stages: order 5
    // uses slots 0 and 1 for pairs and slot 2 for the RC section. That section is counted with
    // unity gain.
    if (d.order % 2) {
        const int x = d.order / 2;
        h *= 1.0 / (1.0 + s * d.R[0][x] * d.C[0][x]);
    }
    return 20 * std::log10(std::abs(h));
}

TEST(FilterDesign, DefaultsDesignAFourthOrderButterworthAtOneKilohertz) {
    FilterDesign d;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    EXPECT_EQ(d.order, 4);
    EXPECT_EQ(d.stageCount, 2);
    EXPECT_DOUBLE_EQ(d.spec.designFreq, 1000);
    EXPECT_DOUBLE_EQ(d.impedanceLevel, 15915.494309189533);
    // Half power, 10 log10(2) = 3.0103 dB, is the Butterworth loss at the cutoff.
    EXPECT_NEAR(d.spec.lpRipple, 3.0103, 1e-4);
    EXPECT_EQ(d.lastDesignedSpec, d.spec);
    // The designed values give the Butterworth response.
    EXPECT_NEAR(CascadeDb(d, kSallenKey, 1000), -3.010, 0.0005);
    // An order 4 Butterworth an octave above cutoff loses 10 log10(1 + 2^8) = 24.099 dB.
    EXPECT_NEAR(CascadeDb(d, kSallenKey, 2000), -24.099, 0.0005);
    EXPECT_EQ(d.defineU, ".define U (S/(2*PI*1000))\r\n");
    EXPECT_EQ(d.stageText[1].substr(0, 4), "1 = ");
}

TEST(FilterDesign, EveryStageCircuitRealisesTheChebyshevResponse) {
    // Chebyshev 1 dB, order 5, 1 kHz: 1 dB down at the edge, 45.306 dB at 2 kHz.
    for (int circuit : {kSallenKey, kMfb, kTowThomas}) {
        SCOPED_TRACE(circuit);
        FilterDesign d = Mode2LowPass(kChebyshev, 5, 0, circuit);
        d.spec.lpRipple2 = 1;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        EXPECT_NEAR(CascadeDb(d, circuit, 1000), -1.000, 0.0005);
        // For 1 dB ripple, epsilon squared is 10^0.1 - 1 = 0.2589, and the order 5 Chebyshev
        // polynomial at 2 is 362, so the loss is 10 log10(1 + 0.2589 * 362^2) = 45.306 dB.
        EXPECT_NEAR(CascadeDb(d, circuit, 2000), -45.306, 0.0005);
        // A gain of 12 dB is shared by the stages.
        FilterDesign g = Mode2LowPass(kChebyshev, 4, 12, circuit);
        g.spec.lpRipple2 = 1;
        ASSERT_EQ(DesignFilter(g, 0), 0);
        // Even order: DC has the requested gain, the ripple peaks 1 dB above it.
        EXPECT_NEAR(CascadeDb(g, circuit, 1), 12, 0.001);
        double peak = -1e9;
        // Steps of 1 Hz are fine enough: the order 4 ripple peaks lie near 383 and 924 Hz and are
        // flat at the top, so the nearest sample is well within the tolerance.
        for (double f = 1; f < 1000; f += 1) peak = std::max(peak, CascadeDb(g, circuit, f));
        EXPECT_NEAR(peak, 13, 0.001);
    }
}

// With C2 = 1 and an order 2 Butterworth, the Sallen-Key R1 solves a quadratic with discriminant
// d(C1) = 2 - 4 (C1 + 1 - K). It has to be positive for real resistors, which is why lowering C1
// helps.
TEST(FilterDesign, SallenKeyAndMfbLowerTheirFreeCapacitorUntilTheStageIsRealisable) {
    const struct {
        int circuit;
        double gainDb;
        // Expected normalised values. A zero r1 means the resistors of that case are not checked,
        // only C1.
        double c1, r1, r2;
    } cases[] = {
        // Unity gain: d(1) = -2, d(0.1) = 1.6, so C1 ends a decade lower at 0.01.
        {kSallenKey, 0, 0.01, 0.7106, 140.7},
        // K = 4: d(1) = 10 is positive at once.
        {kSallenKey, 20 * std::log10(4.0), 1, 0, 0},
        {kMfb, 0, 0.01, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.circuit);
        FilterDesign d = Mode2LowPass(kButterworth, 2, c.gainDb, c.circuit);
        ASSERT_EQ(DesignFilter(d, 0), 0);
        EXPECT_NEAR(NormC(d, 0, 0), c.c1, 1e-12);
        if (c.r1 != 0) {
            // R1 and R2 have the sum 1.41421 / 0.01 = 141.42 and the product 100, which gives
            // 0.7107 and 140.71. The smaller root belongs to R1.
            EXPECT_NEAR(NormR(d, 0, 0), c.r1, 1e-4);
            EXPECT_NEAR(NormR(d, 1, 0), c.r2, 0.05);
            EXPECT_GT(d.R[2][0], 1e50);  // a follower: R3 open, R4 shorted
            EXPECT_LT(d.R[3][0], 1e-50);
        }
    }
    // Tow-Thomas: R1 = R5 = R6 = 1/b1, R2 = R3 = 1/sqrt(b0), R4 = 1/K.
    FilterDesign t = Mode2LowPass(kButterworth, 2, 0, kTowThomas);
    ASSERT_EQ(DesignFilter(t, 0), 0);
    // Zero-based indices for R1, R5 and R6. For Butterworth b1 is 1.41421, so each is 0.70711.
    for (int k : {0, 4, 5}) EXPECT_NEAR(NormR(t, k, 0), 0.70711, 1e-5);
    for (int k : {1, 2, 3}) EXPECT_NEAR(NormR(t, k, 0), 1.0, 1e-12);
}

TEST(FilterDesign, HighPassSallenKeyValuesAndResponse) {
    FilterDesign d;
    d.spec.type = kHighPass;
    d.spec.mode[kHighPass] = 2;
    // The high-pass design also takes its mode 2 order from the lp field.
    d.spec.lpOrder2 = 2;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    // With both capacitors at 1, the s coefficient 2/R2 must equal 1.41421, so R2 = 1.41421, and
    // R1 R2 = 1 then gives R1 = 0.70711.
    EXPECT_NEAR(NormR(d, 1, 0), 1.41421, 1e-5);
    EXPECT_NEAR(NormR(d, 0, 0), 0.70711, 1e-5);
    EXPECT_NEAR(NormC(d, 0, 0), 1, 1e-12);
    EXPECT_NEAR(NormC(d, 1, 0), 1, 1e-12);
    // Unity-gain high-pass: C1, C2 in series, R1 from their junction to the
    // output, R2 from the amplifier input to ground.
    const Complex s(0, 2 * kPi * 1000);
    const double R1 = d.R[0][0], R2 = d.R[1][0], C1 = d.C[0][0], C2 = d.C[1][0];
    const Complex h = s * s / (s * s + s * (C1 + C2) / (R2 * C1 * C2) + 1 / (R1 * R2 * C1 * C2));
    EXPECT_NEAR(20 * std::log10(std::abs(h)), -3.0103, 1e-4);
}

// Runs each faulty specification twice on fresh designs: once aloud, expecting exactly one message
// and kResultShown, and once quietly, expecting no message at all.
TEST(FilterDesign, SpecificationErrorsNameTheirFaultAndChangeNothingElse) {
    struct Case {
        const char* name;
        std::function<void(FilterDesign&)> set;
        // Expected code of the single report; the last case expects a report whose code is -1.
        int message;
    };
    const Case cases[] = {
        {"low-pass Fs = Fc", [](FilterDesign& d) { d.spec.lpStopband = 1000; }, kMsgFilterLowPassEdges},
        {"high-pass Fc below Fs",
         [](FilterDesign& d) {
             d.spec.type = kHighPass;
             d.spec.hpPassband = 500;
         },
         kMsgFilterHighPassEdges},
        {"band pass PB = SB",
         [](FilterDesign& d) {
             d.spec.type = kBandPass;
             // Equal to the default stopband width of 200, so no transition band is left.
             d.spec.bpPassband = 200;
         },
         kMsgFilterBandPassWidths},
        {"band pass PB/2 beyond Fc",
         [](FilterDesign& d) {
             d.spec.type = kBandPass;
             d.spec.bpPassband = 2000;
             // Kept wider than the passband so that the width check passes and the half-passband
             // check is the one reached: 2000/2 already equals the 1000 Hz centre.
             d.spec.bpStopband = 3000;
         },
         kMsgFilterBandPassHalfPassband},
        {"band pass SB/2 beyond Fc",
         [](FilterDesign& d) {
             d.spec.type = kBandPass;
             d.spec.bpStopband = 2000;
         },
         kMsgFilterBandPassHalfStopband},
        {"notch PB below SB",
         [](FilterDesign& d) {
             d.spec.type = kNotch;
             d.spec.notchPassband = 50;
         },
         kMsgFilterNotchSteepness},
        {"notch PB/2 beyond Fc",
         [](FilterDesign& d) {
             d.spec.type = kNotch;
             d.spec.notchPassband = 2000;
         },
         kMsgFilterNotchHalfPassband},
        {"order 35",
         [](FilterDesign& d) {
             // The Butterworth order is ln(10^5.5 - 1) / (2 ln 1.2) = 34.7, rounded up to 35.
             d.spec.lpStopband = 1200;
             d.spec.lpAtten = 55;
         },
         kMsgFilterOrderRange},
        {"Bessel order 11",
         [](FilterDesign& d) {
             d.spec.mode[kLowPass] = 2;
             d.spec.response = kBessel;
             d.spec.lpOrder2 = 11;
         },
         kMsgFilterBesselOrder},
        {"KHN below half gain",
         [](FilterDesign& d) {
             // Replaces the whole design rather than editing it. A gain of -7 dB is a ratio of
             // 0.447, just under one half.
             d = Mode2LowPass(kButterworth, 4, -7, kKhn);
         },
         kMsgFilterKhnGain},
        {"high-pass Sallen-Key below 0 dB",
         [](FilterDesign& d) {
             d.spec.type = kHighPass;
             d.spec.hpGain = -1;
         },
         kMsgFilterHighPassSallenKeyGain},
        {"Sallen-Key at a tenth of the gain",
         [](FilterDesign& d) { d = Mode2LowPass(kButterworth, 2, -20, kSallenKey); },
         kMsgFilterCapacitanceTooLow},
        {"elliptic gain 200 dB",
         [](FilterDesign& d) {
             d.spec.response = kElliptic;
             d.spec.lpGain = 200;
         },
         kMsgFilterGainTooHigh},
        {"elliptic gain -200 dB",
         [](FilterDesign& d) {
             d.spec.response = kElliptic;
             d.spec.lpGain = -200;
         },
         kMsgFilterGainTooLow},
        {"band pass Q 0.5",
         [](FilterDesign& d) {
             d.spec.type = kBandPass;
             d.spec.mode[kBandPass] = 2;
             // The lower band edge is 1000 (1 - 0.5/Q), which falls to zero at this Q.
             d.spec.bpQ = 0.5;
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign d;
        c.set(d);
        const FilterSpec before = d.spec;
        {
            // Confined to the inner block so that this reporter is gone before the quiet run
            // installs its own.
            Messages shown;
            EXPECT_EQ(DesignFilter(d, 0), kResultShown);
            ASSERT_EQ(shown.ids.size(), 1u);
            EXPECT_EQ(shown.ids[0], c.message);
        }
        // A rejected specification must not be recorded as the last one designed.
        EXPECT_NE(d.lastDesignedSpec, d.spec);
        // Quiet designs only look for the order: never a message.
        FilterDesign q;
        c.set(q);
        q.quiet = 1;
        Messages quiet;
        // The result is ignored on purpose: this run checks only that nothing is reported.
        DesignFilter(q, 0);
        if (c.message == kMsgFilterLowPassEdges) {
            // Comparing with the copy taken from d is valid because the same setter was applied to
            // a fresh design in both runs.
            EXPECT_EQ(q.spec, before);
        }
        EXPECT_TRUE(quiet.ids.empty());
    }
}

// The design frequency is the geometric mean of the passband edges and Q is that frequency over
// the passband width: sqrt(950 * 1050) = 998.749 over 100 for the band pass, sqrt(900 * 1100) =
// 994.987 over 200 for the notch.
TEST(FilterDesign, BandFiguresOfTheDefaultBandPassAndNotch) {
    const struct {
        int type;
        double f, Q;
        // Passband pair first, then the stopband pair, so the outer edges come first for the notch
        // and last for the band pass.
        double edges[4];
    } cases[] = {
        {kBandPass, 998.749, 9.98749, {950, 1050, 900, 1100}},
        {kNotch, 994.987, 4.97494, {900, 1100, 950, 1050}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FilterDesign d;
        d.spec.type = c.type;
        d.quiet = 1;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        EXPECT_NEAR(d.spec.designFreq, c.f, 0.0005);
        // The notch reports its Q in the bp field as well.
        EXPECT_NEAR(d.spec.bpQ, c.Q, 0.00001);
        const double* edges = c.type == kBandPass ? d.spec.bpEdges : d.spec.notchEdges;
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(edges[k], c.edges[k]);
        EXPECT_EQ(d.spec.notchPassband, 200);
    }
}

TEST(FilterDesign, RepeatedBandDesignsKeepTheTypedQ) {
    for (double q : {10.0, 1.0, 0.6}) {
        FilterDesign d;
        d.spec.type = kBandPass;
        d.spec.mode[kBandPass] = 2;
        d.spec.bpQ = q;
        d.quiet = 1;
        // Geometric mean of the edges 1000 (1 - 0.5/q) and 1000 (1 + 0.5/q). For q = 10 it is
        // 998.749, and for q = 1 it is 866.025. A q of 0.5 or less would leave no usable lower
        // edge.
        const double expected = std::sqrt((1 - 0.5 / q) * (1 + 0.5 / q)) * 1000;
        // The same design is run again and again, so a Q recomputed from the geometric centre,
        // such as 9.98749 in place of 10, would show up as a change.
        for (int run = 0; run < 6; ++run) {
            ASSERT_EQ(DesignFilter(d, 0), 0);
            EXPECT_EQ(d.spec.bpQ, q);
            EXPECT_NEAR(d.spec.designFreq, expected, 1e-9);
        }
    }
}

TEST(FilterDesign, SteepnessOfOneOrLessIsRaisedSoTheEllipticDesignEnds) {
    for (double steepness : {1.0, 0.5, 0.0}) {
        FilterDesign d = Mode2LowPass(kElliptic, 4, 0, kSallenKey);
        d.spec.lpSteepness2 = steepness;
        EXPECT_EQ(DesignFilter(d, 0), 0);
        // The raised value is written back to the specification, so a caller sees the figure
        // actually used.
        EXPECT_EQ(d.spec.lpSteepness2, kMinSteepness);
    }
}

TEST(FilterDesign, InverseChebyshevIsNormalisedAtTheStopbandEdge) {
    FilterDesign d;
    d.spec.response = kInverseChebyshev;
    d.quiet = 1;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    EXPECT_EQ(d.order, 3);
    EXPECT_DOUBLE_EQ(d.spec.designFreq, 2000);
}

TEST(FilterDesign, PassiveChebyshevTakesTheNextOddOrder) {
    FilterDesign d;
    d.active = 0;
    d.spec.response = kChebyshev;
    d.spec.mode[kLowPass] = 2;
    d.spec.lpOrder2 = 4;
    Messages shown;
    // Raising the order is reported but is not a failure, so the result is still 0.
    ASSERT_EQ(DesignFilter(d, 0), 0);
    EXPECT_EQ(shown.ids, std::vector<int>{kMsgFilterPassiveOddOrder});
    EXPECT_EQ(d.order, 5);
    // Covers the unused slots too, not only those of the order 5 design.
    for (int i = 0; i < kMaxStages; ++i) EXPECT_EQ(d.stageGain[i], 1.0);
}

}  // namespace

namespace {

// Circuits that are not offered give a name of asterisks, two without zeros and three with them.
// Circuit 8 lies past the valid range of 0 to 7 and gives XX without zeros but the three asterisks
// with them.
TEST(FilterTemplates, NamesAndTheCircuitsEachTypeOffers) {
    FilterDesign active;
    const struct {
        int zeros, circuit, type;
        const char* name;
    } cases[] = {
        {0, kSallenKey, kLowPass, "LS"},  {0, kSallenKey, kDelay, "**"},   {0, kMfb, kNotch, "**"},
        {0, kTowThomas, kHighPass, "**"}, {0, kDabp, kBandPass, "PD"},     {0, kTowThomas2, kNotch, "LX"},
        {1, kSallenKey, kNotch, "RSE"},   {1, kFleischerTow, kDelay, "***"}, {1, kKhn, kLowPass, "***"},
        {1, kTowThomas2, kHighPass, "LXE"}, {0, 8, kBandPass, "XX"},       {1, 8, kNotch, "***"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(active.StageTemplateName(c.zeros, c.circuit, c.type), c.name) << c.circuit << " " << c.type;
    // Of the responses with zeros only Sallen-Key, Fleischer-Tow and Tow-Thomas 2 are offered.
    for (int circuit = 0; circuit < 8; ++circuit)
        EXPECT_EQ(active.CircuitOffered(1, circuit, kLowPass),
                  circuit == kSallenKey || circuit == kFleischerTow || circuit == kTowThomas2);
    // 37 distinct active templates.
    std::set<std::string> names;
    // Collecting into a set counts a template once even when several types or circuits share it,
    // so the total below changes only when a distinct name is added or lost.
    for (int zeros = 0; zeros < 2; ++zeros)
        for (int circuit = 0; circuit < 8; ++circuit)
            for (int type = 0; type < kTypeCount; ++type)
                if (active.CircuitOffered(zeros, circuit, type)) names.insert(active.StageTemplateName(zeros, circuit, type));
    EXPECT_EQ(names.size(), 37u);
    FilterDesign passive;
    passive.active = 0;
    EXPECT_STREQ(passive.StageTemplateName(0, 1, kNotch), "P_ND");
    EXPECT_STREQ(passive.StageTemplateName(1, 0, kHighPass), "P_HS");
    EXPECT_FALSE(passive.CircuitOffered(0, 0, kDelay));
}

}  // namespace
