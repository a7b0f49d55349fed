// The plotted range, the specification mask and the summary of a design, and
// designed low-pass responses that stay inside their mask.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "filter/designer.h"
#include "filter/prototype.h"
#include "filter/response.h"

using namespace filter;
using Complex = std::complex<double>;

namespace {

TEST(FilterResponse, PlotRangeOfEachType) {
    const struct {
        const char* name;
        int type, mode;
        double q;
        double maximum, minimum;
    } cases[] = {
        {"low-pass", kLowPass, 1, 10, 100000, 100},
        {"delay", kDelay, 2, 10, 2000, 10},
        // Centre 998.749 Hz, Q 9.98749: f (1 +- 2/Q).
        {"band pass by Q", kBandPass, 2, 10, 1198.749, 798.749},
        // Q 0.968: g = 589.7, maximum 2 (g + d/Q) = 3179 up to 4000, minimum g/2 down to 200.
        {"broad band pass", kBandPass, 2, 1, 4000, 200},
        {"band pass by edges", kBandPass, 1, 10, 1200, 800},
        {"notch by edges", kNotch, 1, 10, 1200, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign d;
        d.spec.type = c.type;
        d.spec.mode[c.type] = c.mode;
        d.spec.bpQ = c.q;
        d.quiet = 1;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        // Starting from 0 makes an output that is left unwritten fail, since the expected limits
        // are all well above 0.
        double maximum = 0, minimum = 0;
        ResponseFrequencyRange(d, &maximum, &minimum);
        EXPECT_NEAR(maximum, c.maximum, 0.001);
        EXPECT_NEAR(minimum, c.minimum, 0.001);
    }
}

TEST(FilterResponse, MaskOutlinesTheEdgeSpecification) {
    FilterDesign d;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    const std::vector<MaskPoint> mask = SpecificationMask(d);
    // The size is asserted, not just expected, because the loop below indexes the nine expected
    // rows by the mask's own length.
    ASSERT_EQ(mask.size(), 9u);
    const double R = DefaultRipple();
    // The points run round a closed outline: along the top to the stopband edge, down to -20 dB
    // and out to the right, back along the bottom to the passband edge, up to -R and left to the
    // start. The f values count for kAt points alone and g where bottom is false; the other zeros
    // are fillers.
    const struct {
        int edge;
        double f;
        bool bottom;
        double g;
    } expected[] = {
        {MaskPoint::kLeft, 0, false, 0},   {MaskPoint::kAt, 2000, false, 0},  {MaskPoint::kAt, 2000, false, -20},
        {MaskPoint::kRight, 0, false, -20}, {MaskPoint::kRight, 0, true, 0},  {MaskPoint::kAt, 1000, true, 0},
        {MaskPoint::kAt, 1000, false, -R}, {MaskPoint::kLeft, 0, false, -R}, {MaskPoint::kLeft, 0, false, 0},
    };
    for (size_t i = 0; i < mask.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mask[i].frequencyEdge, expected[i].edge);
        EXPECT_EQ(mask[i].bottom, expected[i].bottom);
        if (expected[i].edge == MaskPoint::kAt) {
            EXPECT_DOUBLE_EQ(mask[i].frequency, expected[i].f);
        }
        if (!expected[i].bottom) {
            EXPECT_NEAR(mask[i].gain, expected[i].g, 1e-12);
        }
    }
    // Band pass and notch outlines have 13 corners; Mode 2 and delay none.
    for (int type : {kBandPass, kNotch}) {
        FilterDesign b;
        b.spec.type = type;
        ASSERT_EQ(DesignFilter(b, 0), 0);
        EXPECT_EQ(SpecificationMask(b).size(), 13u);
    }
    FilterDesign m;
    // Mode 2 is specified by a cutoff and an order instead of band edges and attenuation, so there
    // is no mask to outline.
    m.spec.mode[kLowPass] = 2;
    ASSERT_EQ(DesignFilter(m, 0), 0);
    EXPECT_TRUE(SpecificationMask(m).empty());
}

// The low-pass response the design's stages give together, in dB.
double LowPassDb(const FilterDesign& d, double f) {
    // The poles come from the shared work area and not from d, so this must be called while d is
    // the design computed last.
    const PoleWork& w = Poles();
    const bool zeros = d.spec.response == kElliptic || d.spec.response == kInverseChebyshev;
    // U is s divided by the design frequency, which matches the normalised pole entries: f equal
    // to designFreq gives U = j.
    const Complex U(0, f / d.spec.designFreq);
    Complex h = 1.0;
    for (int i = 1; i <= d.order / 2; ++i) {
        const double K = d.stageGain[i];
        const Complex den = U * U + w.poleB1[i] * U + w.poleB0[i];
        // Both forms are scaled to give exactly K at U = 0. With zeros, the division by zeroW2
        // cancels the numerator's value there; without it the stage's level would depend on where
        // its zero lies.
        h *= zeros ? K * w.poleB0[i] / w.zeroW2[i] * (U * U + w.zeroW2[i]) / den : K * w.poleB0[i] / den;
    }
    if (d.order % 2) {
        // An odd order adds a first-order section with unity gain at zero frequency, its pole
        // stored after the pairs.
        const double p = std::fabs(w.poleSigma[d.order / 2 + 1]);
        h *= p / (U + p);
    }
    return 20 * std::log10(std::abs(h));
}

TEST(FilterResponse, DesignedLowPassesStayInsideTheirMask) {
    const struct {
        const char* name;
        int response;
        double ripple, atten, stopband;
        int order;
        // The two ripple responses have even order, so they start at the bottom of their ripple
        // and peak 1 dB above the 0 dB gain.
        double top;  // the mask's top: the gain, or gain + ripple
    } cases[] = {
        {"Butterworth defaults", kButterworth, 3.0103, 20, 2000, 4, 0},
        {"Chebyshev 1 dB, even order", kChebyshev, 1, 28, 2000, 4, 1},
        {"elliptic 1 dB, 39 dB at 1.5 kHz", kElliptic, 1, 39, 1500, 4, 1},
        {"inverse Chebyshev", kInverseChebyshev, 1, 30, 2000, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign d;
        d.spec.response = c.response;
        d.spec.lpRipple = c.ripple;
        d.spec.lpAtten = c.atten;
        d.spec.lpStopband = c.stopband;
        ASSERT_EQ(DesignFilter(d, 0), 0);
        EXPECT_EQ(d.order, c.order);
        const std::vector<MaskPoint> mask = SpecificationMask(d);
        ASSERT_FALSE(mask.empty());
        EXPECT_NEAR(mask[0].gain, c.top, 1e-12);
        const double top = c.top, R = d.spec.lpRipple;
        double worstStop = -1e9;
        // Steps grow by a constant ratio, which samples each decade equally densely: about 13,800
        // points from 100 Hz to 100 kHz.
        for (double f = 100; f <= 100000; f *= 1.0005) {
            const double g = LowPassDb(d, f);
            EXPECT_LE(g, top + 1e-6) << f;
            // The passband floor is top - R, for instance 1 - 1 = 0 dB for the Chebyshev row. The
            // inverse Chebyshev row is held to the top and the stopband limit alone.
            if (f <= 1000 && c.response != kInverseChebyshev) {
                EXPECT_GE(g, top - R - 1e-6) << f;
            }
            if (f >= c.stopband) worstStop = std::max(worstStop, g);
        }
        EXPECT_LE(worstStop, top - c.atten + 1e-6);
        // 39.518 dB below the passband's peak from 1.5 kHz on.
        if (c.response == kElliptic) {
            // The worst stopband gain is thus 1 - 39.518 = -38.518 dB, about half a decibel better
            // than the 39 dB asked for.
            EXPECT_NEAR(worstStop, top - 39.518, 0.001);
        }
    }
}

TEST(FilterResponse, SummaryNamesTheSpecification) {
    FilterDesign d;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    EXPECT_EQ(SpecSummaryText(d),
              "Low-Pass Butterworth Sallen-Key\r\n"
              "Passband Gain = 0 dB  Passband Ripple (R) = 3.0103 dB  Passband Frequency (Fc) = 1000Hz \r\n"
              "Stopband Attenuation (A) = 20 dB  Stopband Frequency (Fs) = 2000 Hz\r\n"
              "Impedance Scale Factor=1, and OPAMP model=$IDEAL");
    // This changes a low-pass stage, but the design then becomes a band pass. The heading must
    // still say Sallen-Key, since the circuits of another type have no say in it.
    d.spec.stageCircuit[kLowPass][kButterworth][1] = kMfb;
    d.spec.type = kBandPass;
    d.spec.mode[kBandPass] = 2;
    ASSERT_EQ(DesignFilter(d, 0), 0);
    // Searching backwards from position 0 can match at the start alone, so this compares the
    // beginning of the text and leaves the rest open.
    EXPECT_EQ(SpecSummaryText(d).rfind(
                  "Bandpass Butterworth Sallen-Key\r\nGain=0dB Center Frequency=1000Hz Ripple=1dB Order=3 Q=10\r\n", 0),
              0u);
    FilterDesign p;
    p.active = 0;
    p.spec.ladderForm = 1;
    p.spec.stageCircuit[kLowPass][kButterworth][1] = kMfb;
    ASSERT_EQ(DesignFilter(p, 0), 0);
    const std::string passive = SpecSummaryText(p);
    // A passive design names its ladder form in place of a circuit, even though a stage circuit
    // was changed. The text ends after the scale factor, with no OPAMP part.
    EXPECT_EQ(passive.substr(0, 31), "Low-Pass Butterworth Dual\r\nPass");
    EXPECT_EQ(passive.substr(passive.size() - 24), "Impedance Scale Factor=1");
    FilterDesign mixed;
    mixed.spec.stageCircuit[kLowPass][kButterworth][1] = kMfb;
    ASSERT_EQ(DesignFilter(mixed, 0), 0);
    // One stage now differs from the others, so the heading may no longer say Sallen-Key. The
    // comparison covers just the first letter of the word in its place.
    EXPECT_EQ(SpecSummaryText(mixed).substr(0, 22), "Low-Pass Butterworth M");
}

}  // namespace
