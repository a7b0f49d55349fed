// Spectra of transient runs against an independent transform of the same
// 1024 samples (rectangular window): a multi-tone input, a leaking 1.1 kHz
// sine, and the HARM curve of the analysis window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/fftparams.h"
#include "document/cfanalysis.h"
#include "expr/fft.h"
#include "multirun/fftplot.h"
#include "plots/fftcurves.h"
#include "plots/g2ddoc.h"
#include "plots/plotsource.h"
#include "plots/store.h"
#include "tests/plots/runfixture.h"

namespace {

using multirun::ComputeRunSpectrum;
using multirun::SpectrumPoint;

// V(IN) = 0.1 + sin(2 pi 1k t) + 0.5 sin(2 pi 3k t) + 0.25 sin(2 pi 5k t + 90 deg).
const char* const kMultiTone =
    "tones\nV1 IN A SIN(0.1 1 1K)\nV2 A B SIN(0 0.5 3K)\nV3 B 0 SIN(0 0.25 5K 0 0 90)\nR1 IN 0 1K\n"
    ".TRAN 1U 5M 0 1U\n.END\n";
const char* const kLeaking = "leak\nV1 IN 0 SIN(0 1 1.1K)\nR1 IN 0 1K\n.TRAN 1U 5M 0 1U\n.END\n";

class FFTPlot : public twtest::AnalysisRunTest {
protected:
    FFTPlot() : AnalysisRunTest("tw_fft_plot") {}
    CG2DDoc* Run(const char* name, const char* deck, std::vector<std::pair<const char*, const char*>> rows) {
        CCTDoc* doc = Load(name, deck);
        EXPECT_EQ(RunAnalysis(doc, 0), 0) << FirstShown();
        SetCurveRows(doc, 0, rows);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        return AnalysisDocumentOf(doc);
    }
    // 0 .. 5 ms over 1024 points: bins 200 Hz apart.
    static void Window(FFTParams& params) {
        params.lowerValue = 0;
        params.upperValue = 5e-3;
        params.rangeValue = 5e-3;
        params.pointCount = 1024;
    }
};

TEST_F(FFTPlot, MultiToneMagnitudesPhasesAndParts) {
    CG2DDoc* plot = Run("tones.ckt", kMultiTone, {{"T", "V(IN)"}});
    ASSERT_NE(plot, nullptr);
    ASSERT_GE(plot->Runs.Count, 1);
    FFTParams params;
    Window(params);
    struct Case {
        int kind;
        std::vector<std::pair<double, double>> bins;  // frequency, value
    };
    for (const Case& c : {
             Case{kFFTPlotMagnitude, {{0, 0.1}, {1000, 1}, {3000, 0.5}, {5000, 0.25}}},
             Case{kFFTPlotDecibels, {{0, -20}, {1000, 0}, {3000, -6.0206}, {5000, -12.0412}}},
             Case{kFFTPlotPhase, {{1000, -90}, {3000, -90}, {5000, 0}}},
             Case{kFFTPlotReal, {{5000, 0.25}}},
             Case{kFFTPlotImaginary, {{1000, 1}, {3000, 0.5}}},
         }) {
        SCOPED_TRACE(c.kind);
        std::vector<SpectrumPoint> spectrum;
        ASSERT_EQ(ComputeRunSpectrum(*plot, 0, 0, params, c.kind, spectrum), 0);
        ASSERT_EQ(spectrum.size(), 1024u);
        EXPECT_DOUBLE_EQ(spectrum[1].F, 200);
        for (const auto& [f, value] : c.bins) {
            const size_t bin = static_cast<size_t>(std::lround(f / 200));
            EXPECT_NEAR(spectrum[bin].Value, value, 1e-3) << f;
        }
    }
    // A point count that is no power of two is refused.
    params.pointCount = 1000;
    std::vector<SpectrumPoint> spectrum;
    EXPECT_EQ(ComputeRunSpectrum(*plot, 0, 0, params, kFFTPlotMagnitude, spectrum), kMsgFftPointCount);
    EXPECT_TRUE(spectrum.empty());
}

TEST_F(FFTPlot, ALeakingSineAndTheAnalysisWindowsHarmCurveAgree) {
    CG2DDoc* plot = Run("leak.ckt", kLeaking, {{"T", "V(IN)"}, {"F", "HARM(V(IN))"}});
    ASSERT_NE(plot, nullptr);
    FFTParams params;
    Window(params);
    std::vector<SpectrumPoint> spectrum;
    ASSERT_EQ(ComputeRunSpectrum(*plot, 0, 0, params, kFFTPlotMagnitude, spectrum), 0);
    const std::pair<double, double> leaked[] = {{800, 0.2457}, {1000, 0.66692}, {1200, 0.60895}, {1400, 0.18675}};
    for (const auto& [f, value] : leaked) EXPECT_NEAR(spectrum[static_cast<size_t>(f / 200)].Value, value, 1e-3) << f;

    // The window's magnitudes are the HARM curve's points where both have them.
    const PlotCurve& harm = plot->Curves.at(1);
    ASSERT_FALSE(harm.RunFirst.empty());
    int compared = 0;
    for (int point = harm.RunFirst[0]; point <= harm.RunLast[0] && compared < 1024; ++point, ++compared) {
        EXPECT_NEAR(plot->GetValue(harm.DataColumn[kSlotX], point), spectrum[static_cast<size_t>(compared)].F, 1e-6);
        EXPECT_NEAR(plot->GetValue(harm.DataColumn[kSlotY], point), spectrum[static_cast<size_t>(compared)].Value, 1e-9)
            << point;
    }
    EXPECT_EQ(compared, 1024);

    // A run of a few stored points still gives N.
    CG2DDoc* coarse = Run("coarse.ckt", "coarse\nV1 IN 0 SIN(0 1 1K)\nR1 IN 0 1K\n.TRAN 0.5M 5M 0 0.5M\n.END\n",
                          {{"T", "V(IN)"}});
    ASSERT_NE(coarse, nullptr);
    ASSERT_LT(coarse->Curves.at(0).RunLast.at(0) - coarse->Curves.at(0).RunFirst.at(0) + 1, 100);
    ASSERT_EQ(ComputeRunSpectrum(*coarse, 0, 0, params, kFFTPlotMagnitude, spectrum), 0);
    EXPECT_EQ(spectrum.size(), 1024u);
}

}  // namespace
