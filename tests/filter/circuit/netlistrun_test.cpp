// Generated filters run through the program's own AC analysis: the netlist of
// a design, with the stage values wired as the stage equations assume, must
// give the designed response. A wrong node of one part shifts the corner or
// the stopband by decibels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "engine/acrun.h"
#include "filter/designer.h"
#include "tests/filter/circuit/designnetlist.h"
#include "tests/plots/runfixture.h"

namespace {

class FilterNetlistRun : public twtest::AnalysisRunTest {
protected:
    FilterNetlistRun() : AnalysisRunTest("tw_filter_netlist") {}

    // DB(V(OUT)) of the deck at the listed frequencies.
    std::vector<std::pair<double, double>> RunDb(const std::string& deck, const char* frequencies) {
        CCTDoc* doc = Load("filter.ckt", deck.c_str());
        EXPECT_EQ(RunAnalysis(doc, 1), 0);
        SetSingleCurveRow(doc, 1, "F", "DB(V(OUT))");
        AnalysisKindSettings& limits = Limits(doc, 1);
        SetString(&limits.limits[0], frequencies);
        limits.sweepType = kAcStepList;
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        std::vector<std::pair<double, double>> out;
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        if (!plot || plot->Curves.empty()) return out;
        const PlotCurve& c = plot->Curves.at(0);
        for (int i = c.RunFirst.at(0); i <= c.RunLast.at(0); ++i)
            out.push_back({plot->GetValue(c.DataColumn[kSlotX], i), plot->GetValue(c.DataColumn[kSlotY], i)});
        return out;
    }
};

double ChebyshevPolynomial(int n, double x) {
    return x <= 1 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x));
}

// The magnitude in dB of the ideal low-pass (or high-pass) of cutoff 1 kHz:
// Butterworth with ripple 0, else Chebyshev with `ripple` dB; `top` the gain
// of its peaks.
double IdealDb(bool highPass, int n, double ripple, double top, double f) {
    const double x = highPass ? 1000 / f : f / 1000;
    if (ripple == 0) return top - 10 * std::log10(1 + std::pow(x, 2 * n));
    const double e2 = std::pow(10, ripple / 10) - 1, t = ChebyshevPolynomial(n, x);
    return top - 10 * std::log10(1 + e2 * t * t);
}

// Designed low-passes and high-passes at 1 kHz in Sallen-Key or
// multiple-feedback stages (odd orders end in a first-order stage of either
// kind) follow their ideal curve at every listed frequency, and hit the exact values of the design tables: a fourth-order
// Butterworth is 3.010 dB down at 1 kHz and 24.099 dB at 2 kHz, a fifth-order
// 1 dB Chebyshev 1.000 dB and 45.306 dB. An even Chebyshev keeps the requested
// gain at zero frequency, so its peaks rise one ripple above it; a gain of
// 20 dB comes from the stages' own gain resistors.
TEST_F(FilterNetlistRun, DesignedLowAndHighPassesFollowTheirIdealResponse) {
    constexpr int kLow = filter::kLowPass, kHigh = filter::kHighPass, kSk = filter::kSallenKey, kMfb = filter::kMfb;
    struct Case {
        const char* name;
        int type, circuit, response, order, oddStage;
        double gain, ripple, peak;  // dB
        std::vector<std::pair<double, double>> exact;  // frequency, dB
    };
    const Case cases[] = {
        {"default Butterworth", kLow, kSk, -1, 4, 0, 0, 0, 0, {{1000, -3.010}, {2000, -24.099}}},
        {"Chebyshev 1 dB, n 5, inverting odd stage", kLow, kSk, filter::kChebyshev, 5, 0, 0, 1, 0, {{1000, -1.000}, {2000, -45.306}}},
        {"Chebyshev 1 dB, n 5, buffered odd stage", kLow, kSk, filter::kChebyshev, 5, 1, 0, 1, 0, {{1000, -1.000}, {2000, -45.306}}},
        {"Chebyshev 1 dB, n 4", kLow, kSk, filter::kChebyshev, 4, 0, 0, 1, 1, {{0.001, 0}, {1000, 0}}},
        {"Butterworth n 3, 20 dB", kLow, kSk, filter::kButterworth, 3, 0, 20, 0, 20, {{1000, 16.990}}},
        {"MFB Butterworth n 4", kLow, kMfb, filter::kButterworth, 4, 0, 0, 0, 0, {{1000, -3.010}}},
        {"MFB Chebyshev n 5, 6 dB", kLow, kMfb, filter::kChebyshev, 5, 1, 6, 0.5, 6, {{1000, 5.5}}},
        {"high-pass Butterworth n 4", kHigh, kSk, filter::kButterworth, 4, 0, 0, 0, 0, {{1000, -3.010}, {500, -24.099}}},
        {"high-pass Chebyshev n 5, passive odd stage", kHigh, kSk, filter::kChebyshev, 5, 0, 0, 1, 0,
         {{1000, -1.000}, {500, -45.306}}},
        {"high-pass Chebyshev n 3, buffered odd stage, 10 dB", kHigh, kSk, filter::kChebyshev, 3, 1, 10, 1, 10, {}},
        {"MFB high-pass Butterworth n 5", kHigh, kMfb, filter::kButterworth, 5, 0, 0, 0, 0, {{1000, -3.010}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter::FilterDesign design;
        design.SetDefaults();
        design.viewCircuit = 0;
        design.spec.type = c.type;
        for (auto& stage : design.spec.stageCircuit[c.type][c.response < 0 ? 0 : c.response]) stage = c.circuit;
        if (c.response >= 0) {
            design.spec.response = c.response;
            design.spec.mode[c.type] = 2;
            design.spec.lpOrder2 = c.order;
            design.spec.lpCutoff2 = 1000;
            design.spec.lpRipple2 = c.ripple;
            design.spec.lpGain2 = c.gain;
            design.spec.oddLowPassStage = c.oddStage;
            design.spec.oddHighPassStage = c.oddStage;
        }
        ASSERT_EQ(filter::DesignFilter(design, 0), 0);
        ASSERT_EQ(design.order, c.order);
        std::string deck;
        ASSERT_EQ(filter::WriteFilterNetlist(design, &deck), 0);
        deck += ".END\n";
        const auto points = RunDb(deck, "0.001,1E6,125,250,500,707.1,900,1K,1.1K,1.414K,2K,4K,8K");
        ASSERT_EQ(points.size(), 13u) << deck;
        size_t found = 0;
        for (const auto& [f, db] : points) {
            const double ideal = IdealDb(c.type == kHigh, c.order, c.ripple, c.peak, f);
            if (ideal < -200) {
                // Far in the stopband only the decades matter.
                EXPECT_LT(db, -150) << "at " << f << " Hz";
                continue;
            }
            EXPECT_NEAR(db, ideal, 0.005) << "at " << f << " Hz\n" << deck;
            for (const auto& [at, value] : c.exact) {
                if (std::fabs(f - at) > 1e-6) continue;
                EXPECT_NEAR(db, value, 5e-4) << "at " << f << " Hz";
                ++found;
            }
        }
        EXPECT_EQ(found, c.exact.size());
    }
}

// Designs whose stage wiring is not written yet are refused, not written
// half: a band-pass, a third kind of odd stage, an elliptic response,
// another circuit.
TEST(FilterNetlist, DesignsWithoutWrittenStagesAreRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        void (*change)(filter::FilterDesign&);
    } cases[] = {
        {"band-pass", [](filter::FilterDesign& d) { d.spec.type = filter::kBandPass; }},
        {"third kind of odd stage",
         [](filter::FilterDesign& d) {
             d.spec.mode[filter::kLowPass] = 2;
             d.spec.lpOrder2 = 5;
             d.spec.oddLowPassStage = 2;
         }},
        {"elliptic", [](filter::FilterDesign& d) { d.spec.response = filter::kElliptic; }},
        {"Tow-Thomas stages",
         [](filter::FilterDesign& d) {
             for (auto& c : d.spec.stageCircuit[filter::kLowPass][filter::kButterworth]) c = filter::kTowThomas;
         }},
    };
    for (const Case& c : cases) {
        filter::FilterDesign design;
        design.SetDefaults();
        design.viewCircuit = 0;
        design.quiet = 0;
        c.change(design);
        ASSERT_EQ(filter::DesignFilter(design, 0), 0) << c.name;
        std::string deck = "left over";
        EXPECT_EQ(filter::WriteFilterNetlist(design, &deck), kResultNotBuilt) << c.name;
        EXPECT_TRUE(deck.empty()) << c.name;
    }
}

}  // namespace
