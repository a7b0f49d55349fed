// Generated filter circuits, assembled from the shipped stage templates, run
// through the program's own AC analysis with the curve rows the generator
// wrote: the circuit's gain must follow the ideal response the same run
// plots from the design's .define texts. A template whose part sits on the
// wrong node, a value put into the wrong part or a stage chained to the
// wrong point moves the response by decibels.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analysis/numout.h"
#include "analysis/start.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/pages.h"
#include "document/parts.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/nodes.h"
#include "engine/acrun.h"
#include "filter/circuitgen.h"
#include "filter/designer.h"
#include "filter/templatefile.h"
#include "filter/ui/macrolibrary.h"
#include "core/paths.h"
#include "library/component_library.h"
#include "tests/plots/runfixture.h"
#include "platform/dialog.h"
#include "tests/schematic/shipped_parts.h"
#include "text/spicetranslatedlg.h"

namespace {

using filter::FilterDesign;

class GeneratedFilter : public twtest::AnalysisRunTest {
protected:
    GeneratedFilter() : AnalysisRunTest("tw_filter_generated") {}
    static void SetUpTestSuite() {
        schtest::LoadShippedParts();
        RegisterCircuitTemplate();
        // Macro parts read their files.
        InstallCircuitFile();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
    }
    static void TearDownTestSuite() { schtest::FreeShippedParts(); }
    void SetUp() override {
        AnalysisRunTest::SetUp();
        filter::InstallFilterCircuitBuilder(&builder_);
    }
    void TearDown() override {
        filter::InstallFilterCircuitBuilder(nullptr);
        if (circuits_.Last()) Release(circuits_.Last());
        AnalysisRunTest::TearDown();
    }

    // The generated circuit's AC curves (gain, ideal and a third one when
    // there is one) at the listed frequencies: rows of (f, curve 1, ...).
    std::vector<std::vector<double>> RunCurves(CCirDoc* doc, const char* frequencies) {
        std::vector<std::vector<double>> out;
        AnalysisKindSettings& limits = Limits(doc, 1);
        SetString(&limits.limits[0], frequencies);
        limits.sweepType = kAcStepList;
        AnalysisStartMode hidden;
        hidden.hidden = true;
        EXPECT_EQ(RunAnalysis(doc, 1, hidden), 0) << FirstShown() << " " << LastMessageText();
        SetString(&Limits(doc, 1).limits[0], frequencies);
        Limits(doc, 1).sweepType = kAcStepList;
        // Listed in the numeric output, every point of both curves is kept.
        for (auto& row : Limits(doc, 1).curves) row->options |= kOutputFlag;
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown() << " " << LastMessageText();
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        if (!plot || plot->Curves.size() < 2) return out;
        const PlotCurve& gain = plot->Curves.at(0);
        const PlotCurve& ideal = plot->Curves.at(1);
        for (int i = gain.RunFirst.at(0); i <= gain.RunLast.at(0); ++i) {
            out.push_back({plot->GetValue(gain.DataColumn[kSlotX], i), plot->GetValue(gain.DataColumn[kSlotY], i),
                           plot->GetValue(ideal.DataColumn[kSlotY], i)});
            if (plot->Curves.size() > 2) out.back().push_back(plot->GetValue(plot->Curves.at(2).DataColumn[kSlotY], i));
        }
        return out;
    }

    static std::string RowText(CCirDoc* doc, size_t row) {
        const auto& curves = CircuitAnalysisSettings(doc)->kinds[1].curves;
        return row < curves.size() && curves[row]->yExpression ? curves[row]->yExpression : "";
    }

    filter::HiddenFilterCircuits circuits_;
    filter::TemplateCircuitBuilder builder_{circuits_};
};

// Active and passive designs built from templates: the generated circuit's
// gain equals the ideal curve within 0.01 dB from a decade below to a decade
// above the corner (Sallen-Key and multiple-feedback stages, all three odd
// first-order stages, passive ladders of both forms whose gain is read as
// DB(2*V(OUT)) behind the equal source and load resistors), and meets the
// exact values of the design tables.
TEST_F(GeneratedFilter, GeneratedCircuitsFollowTheIdealCurveOfTheirOwnRun) {
    constexpr int kLow = filter::kLowPass, kHigh = filter::kHighPass, kBand = filter::kBandPass,
                  kNotch = filter::kNotch, kDelay = filter::kDelay;
    struct Case {
        const char* name;
        int active, type, circuit, response, order, oddStage;
        double ripple;
        std::vector<std::pair<double, double>> exact;  // frequency, dB
        // A design given by its edges instead of order and corner.
        void (*edges)(filter::FilterSpec&) = nullptr;
        // The stopband of the mask: at least stopDb down at these frequencies.
        std::vector<double> stopAt = {};
        double stopDb = 0;
        // Below this level the ideal curve's rounded coefficients, not the
        // circuit, decide the last hundredths of a decibel: a notch is
        // judged there by its stopband alone.
        double compareAbove = -120;
    };
    // Elliptic and inverse Chebyshev designs by their edges: 1 dB ripple to
    // 1 kHz, at least 39 or 40 dB down from 1.5 or 2 kHz.
    auto ellipticLowPass = [](filter::FilterSpec& s) {
        s.mode[filter::kLowPass] = 1;
        s.lpRipple = 1, s.lpPassband = 1000, s.lpStopband = 1500, s.lpAtten = 39;
    };
    auto inverseLowPass = [](filter::FilterSpec& s) {
        s.mode[filter::kLowPass] = 1;
        s.lpRipple = 1, s.lpPassband = 1000, s.lpStopband = 2000, s.lpAtten = 40;
    };
    auto ellipticHighPass = [](filter::FilterSpec& s) {
        s.mode[filter::kHighPass] = 1;
        s.hpRipple = 1, s.hpPassband = 1000, s.hpStopband = 500, s.hpAtten = 40;
    };
    auto ellipticBandPass = [](filter::FilterSpec& s) {
        s.mode[filter::kBandPass] = 1;
        s.bpRipple = 1, s.bpCenter = 1000, s.bpPassband = 100, s.bpStopband = 200, s.bpAtten = 30;
    };
    auto ellipticNotch = [](filter::FilterSpec& s) {
        s.mode[filter::kNotch] = 1;
        s.notchRipple = 1, s.notchCenter = 1000, s.notchPassband = 200, s.notchStopband = 100, s.notchAtten = 30;
    };
    // A notch of low Q: its stages' pole pairs have Q near 1.
    auto lowQNotch = [](filter::FilterSpec& s) {
        s.mode[filter::kNotch] = 2;
        s.bpQ = 1.5;
    };
    const char* const kCorner = "100,250,500,707.1,900,1K,1.1K,1.414K,2K,4K,10K";
    const char* const kBandList = "500,800,900,950,980,1K,1020,1050,1100,1200,2K";
    // A notch's own null is left out: there its depth depends on the
    // amplifiers' finite gain, not on the design.
    const char* const kNotchList = "500,800,900,950,970,990,1010,1030,1050,1100,2K";
    const char* const kDelayList = "10,10.01,100,200,300,500,700,1K,1.5K,2K,3K";
    const Case cases[] = {
        {"default Butterworth", 1, kLow, filter::kSallenKey, -1, 4, 0, 0, {{1000, -3.010}, {2000, -24.099}}},
        {"Chebyshev 1 dB n 5, inverting odd stage", 1, kLow, filter::kSallenKey, filter::kChebyshev, 5, 0, 1,
         {{1000, -1.000}, {2000, -45.306}}},
        {"Chebyshev n 5, buffered odd stage", 1, kLow, filter::kMfb, filter::kChebyshev, 5, 1, 1, {{1000, -1.000}}},
        {"Butterworth n 3, plain odd stage", 1, kLow, filter::kSallenKey, filter::kButterworth, 3, 2, 0,
         {{1000, -3.010}}},
        {"high-pass Butterworth n 4", 1, kHigh, filter::kSallenKey, filter::kButterworth, 4, 0, 0,
         {{1000, -3.010}, {500, -24.099}}},
        {"MFB high-pass Chebyshev n 5, plain odd stage", 1, kHigh, filter::kMfb, filter::kChebyshev, 5, 0, 1,
         {{1000, -1.000}}},
        {"high-pass n 3, buffered odd stage", 1, kHigh, filter::kSallenKey, filter::kButterworth, 3, 1, 0, {}},
        {"high-pass n 3, inverting odd stage", 1, kHigh, filter::kMfb, filter::kButterworth, 3, 2, 0, {}},
        {"passive Butterworth n 5, Standard", 0, kLow, 0, filter::kButterworth, 5, 0, 0, {{1000, -3.010}}},
        {"passive Chebyshev 0.5 dB n 3, Dual", 0, kLow, 1, filter::kChebyshev, 3, 0, 0.5, {{1000, -0.5}}},
        {"passive high-pass Chebyshev n 5, Dual", 0, kHigh, 1, filter::kChebyshev, 5, 0, 1, {{1000, -1.000}}},
        {"passive high-pass Butterworth n 4, Standard", 0, kHigh, 0, filter::kButterworth, 4, 0, 0,
         {{1000, -3.010}}},
        // An even Chebyshev keeps the requested gain at zero frequency and at
        // the corner; its peaks rise one ripple above it.
        {"Tow-Thomas Chebyshev n 4", 1, kLow, filter::kTowThomas, filter::kChebyshev, 4, 0, 1, {{1000, 0.0}}},
        // The default band pass: 3.010 dB down at 950 and 1050 Hz.
        {"default band pass", 1, kBand, filter::kSallenKey, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        {"MFB band pass", 1, kBand, filter::kMfb, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        {"Tow-Thomas band pass", 1, kBand, filter::kTowThomas, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        {"Fleischer-Tow Butterworth n 4", 1, kLow, filter::kFleischerTow, filter::kButterworth, 4, 0, 0,
         {{1000, -3.010}, {2000, -24.099}}},
        {"Fleischer-Tow band pass", 1, kBand, filter::kFleischerTow, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        // All-pass: the gain stays at the requested 0 dB everywhere.
        {"MFB Bessel delay n 2", 1, kDelay, filter::kMfb, filter::kBessel, 2, 0, 0, {{100, 0}, {1000, 0}}},
        {"MFB Bessel delay n 3", 1, kDelay, filter::kMfb, filter::kBessel, 3, 0, 0, {{100, 0}, {1000, 0}}},
        {"MFB Bessel delay n 4", 1, kDelay, filter::kMfb, filter::kBessel, 4, 0, 0, {{100, 0}, {1000, 0}}},
        {"Tow-Thomas Bessel delay n 5", 1, kDelay, filter::kTowThomas, filter::kBessel, 5, 0, 0,
         {{100, 0}, {1000, 0}}},
        {"Fleischer-Tow Bessel delay n 4", 1, kDelay, filter::kFleischerTow, filter::kBessel, 4, 0, 0,
         {{100, 0}, {1000, 0}}},
        {"Fleischer-Tow high-pass Chebyshev n 4", 1, kHigh, filter::kFleischerTow, filter::kChebyshev, 4, 0, 1, {}},
        // The default notch: 3.010 dB down at 900 and 1100 Hz.
        {"Fleischer-Tow notch", 1, kNotch, filter::kFleischerTow, -1, 0, 0, 0, {{900, -3.010}, {1100, -3.010}}, nullptr,
         {990}, 60, -40},
        // Stages with zeros, the odd first-order stage behind the gain stage.
        // An even elliptic's ripple peaks rise 1 dB above the requested 0 dB,
        // so its stopband is 39.52 dB below them.
        {"Fleischer-Tow elliptic", 1, kLow, filter::kFleischerTow, filter::kElliptic, 4, 0, 0, {},
         ellipticLowPass, {2000, 4000, 10000}, 38.52},
        {"Fleischer-Tow inverse Chebyshev n 5", 1, kLow, filter::kFleischerTow, filter::kInverseChebyshev, 5, 0, 0,
         {}, inverseLowPass, {2000, 4000, 10000}, 40},
        {"Fleischer-Tow elliptic high-pass", 1, kHigh, filter::kFleischerTow, filter::kElliptic, 0, 0, 0, {},
         ellipticHighPass, {100, 250, 500}, 40},
        {"Fleischer-Tow elliptic band pass", 1, kBand, filter::kFleischerTow, filter::kElliptic, 0, 0, 0, {},
         ellipticBandPass, {500, 2000}, 30},
        {"Fleischer-Tow elliptic notch", 1, kNotch, filter::kFleischerTow, filter::kElliptic, 0, 0, 0, {},
         ellipticNotch, {970, 990, 1010, 1030}, 30, -30},
        {"Tow-Thomas notch", 1, kNotch, filter::kTowThomas, -1, 0, 0, 0, {{900, -3.010}, {1100, -3.010}}, nullptr,
         {990}, 60, -40},
        {"Tow-Thomas Bessel delay n 4", 1, kDelay, filter::kTowThomas, filter::kBessel, 4, 0, 0,
         {{100, 0}, {1000, 0}}},
        {"KHN Chebyshev n 4", 1, kLow, filter::kKhn, filter::kChebyshev, 4, 0, 1, {{1000, 0.0}}},
        {"KHN high-pass Butterworth n 4", 1, kHigh, filter::kKhn, filter::kButterworth, 4, 0, 0,
         {{1000, -3.010}, {500, -24.099}}},
        {"KHN band pass", 1, kBand, filter::kKhn, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        {"KHN notch", 1, kNotch, filter::kKhn, -1, 0, 0, 0, {{900, -3.010}, {1100, -3.010}}, nullptr, {990}, 60,
         -40},
        {"KHN low-Q notch", 1, kNotch, filter::kKhn, -1, 0, 0, 0, {}, lowQNotch, {990, 1010}, 30, -40},
        {"Tow-Thomas 2 Butterworth n 4", 1, kLow, filter::kTowThomas2, filter::kButterworth, 4, 0, 0,
         {{1000, -3.010}, {2000, -24.099}}},
        {"Tow-Thomas 2 high-pass Chebyshev n 4", 1, kHigh, filter::kTowThomas2, filter::kChebyshev, 4, 0, 1, {}},
        {"Tow-Thomas 2 band pass", 1, kBand, filter::kTowThomas2, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        {"Tow-Thomas 2 notch", 1, kNotch, filter::kTowThomas2, -1, 0, 0, 0, {{900, -3.010}, {1100, -3.010}}, nullptr,
         {990}, 60, -40},
        {"Tow-Thomas 2 Bessel delay n 4", 1, kDelay, filter::kTowThomas2, filter::kBessel, 4, 0, 0,
         {{100, 0}, {1000, 0}}},
        {"Tow-Thomas 2 elliptic", 1, kLow, filter::kTowThomas2, filter::kElliptic, 4, 0, 0, {}, ellipticLowPass,
         {2000, 4000, 10000}, 38.52},
        {"Tow-Thomas 2 elliptic band pass", 1, kBand, filter::kTowThomas2, filter::kElliptic, 0, 0, 0, {},
         ellipticBandPass, {500, 2000}, 30},
        {"Acker-Mossberg Butterworth n 4", 1, kLow, filter::kAckerMossberg, filter::kButterworth, 4, 0, 0,
         {{1000, -3.010}, {2000, -24.099}}},
        {"Acker-Mossberg band pass", 1, kBand, filter::kAckerMossberg, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        {"Acker-Mossberg notch", 1, kNotch, filter::kAckerMossberg, -1, 0, 0, 0, {{900, -3.010}, {1100, -3.010}},
         nullptr, {990}, 60, -40},
        {"Acker-Mossberg Bessel delay n 4", 1, kDelay, filter::kAckerMossberg, filter::kBessel, 4, 0, 0,
         {{100, 0}, {1000, 0}}},
        {"DABP band pass", 1, kBand, filter::kDabp, -1, 0, 0, 0, {{950, -3.010}, {1050, -3.010}}},
        {"DABP Bessel delay n 4", 1, kDelay, filter::kDabp, filter::kBessel, 4, 0, 0, {{100, 0}, {1000, 0}}},
        // The same designs in Sallen-Key stages, the default circuit.
        {"default notch", 1, kNotch, filter::kSallenKey, -1, 0, 0, 0, {{900, -3.010}, {1100, -3.010}}, nullptr,
         {990}, 60, -40},
        {"Sallen-Key elliptic", 1, kLow, filter::kSallenKey, filter::kElliptic, 4, 0, 0, {}, ellipticLowPass,
         {2000, 4000, 10000}, 38.52},
        {"Sallen-Key inverse Chebyshev n 5", 1, kLow, filter::kSallenKey, filter::kInverseChebyshev, 5, 0, 0, {},
         inverseLowPass, {2000, 4000, 10000}, 40},
        {"Sallen-Key elliptic high-pass", 1, kHigh, filter::kSallenKey, filter::kElliptic, 0, 0, 0, {},
         ellipticHighPass, {100, 250, 500}, 40},
        {"Sallen-Key elliptic band pass", 1, kBand, filter::kSallenKey, filter::kElliptic, 0, 0, 0, {},
         ellipticBandPass, {500, 2000}, 30},
        {"Sallen-Key elliptic notch", 1, kNotch, filter::kSallenKey, filter::kElliptic, 0, 0, 0, {}, ellipticNotch,
         {970, 990, 1010, 1030}, 30, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign design;
        design.SetDefaults();
        design.active = c.active;
        design.spec.type = c.type;
        if (c.active)
            for (auto& stage : design.spec.stageCircuit[c.type][c.response < 0 ? 0 : c.response]) stage = c.circuit;
        else
            design.spec.ladderForm = c.circuit;
        if (c.response >= 0) {
            design.spec.response = c.response;
            design.spec.mode[c.type] = 2;
            design.spec.lpOrder2 = c.order;
            design.spec.delayOrder2 = c.order;
            design.spec.lpCutoff2 = 1000;
            design.spec.lpRipple2 = c.ripple;
            design.spec.oddLowPassStage = c.oddStage;
            design.spec.oddHighPassStage = c.oddStage;
        }
        if (c.edges) c.edges(design.spec);
        // A delay also plots its phase, whose slope is the delay.
        if (c.type == kDelay) design.plotPhase = 1;
        ASSERT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
        if (c.order) {
            ASSERT_EQ(design.order, c.order);
        }
        CCirDoc* doc = circuits_.Last();
        ASSERT_NE(doc, nullptr);
        const std::string twice = c.active ? "" : "2*";
        EXPECT_EQ(RowText(doc, 0), "DB(" + twice + "V(OUT))");
        EXPECT_EQ(RowText(doc, 1), c.type == kLow    ? "DB(LP)"
                                  : c.type == kHigh ? "DB(HP)"
                                  : c.type == kBand ? "DB(BP)"
                                  : c.type == kNotch ? "DB(BR)"
                                                     : "DB(AP)");
        const auto rows = RunCurves(doc, c.type == kBand    ? kBandList
                                         : c.type == kNotch ? kNotchList
                                         : c.type == kDelay ? kDelayList
                                                            : kCorner);
        ASSERT_EQ(rows.size(), 11u);
        size_t found = 0;
        for (const auto& row : rows) {
            const double f = row[0], db = row[1], ideal = row[2];
            if (ideal > c.compareAbove) {
                EXPECT_NEAR(db, ideal, 0.01) << "at " << f << " Hz";
            }
            for (double at : c.stopAt)
                if (std::fabs(f - at) < 1e-6) {
                    EXPECT_LE(db, -c.stopDb + 1e-3) << "stopband at " << f << " Hz";
                    ++found;
                }
            for (const auto& [at, value] : c.exact) {
                if (std::fabs(f - at) > 1e-6) continue;
                EXPECT_NEAR(db, value, 2e-3) << "at " << f << " Hz";
                ++found;
            }
        }
        EXPECT_EQ(found, c.exact.size() + c.stopAt.size());
        if (c.type == kDelay) {
            ASSERT_EQ(rows[0].size(), 4u);
            // The designed 1 ms, from the phase (degrees) 10 mHz apart.
            const double delay = -(rows[1][3] - rows[0][3]) / (360 * (rows[1][0] - rows[0][0]));
            EXPECT_NEAR(delay, 1e-3, 1e-6) << "group delay at " << rows[0][0] << " Hz";
        }
        Release(doc);
    }
}

// Each design writes its own stage texts: a delay of one stage designed in
// the record of a two-stage low pass carries no "Stage 2" of the low pass
// into its circuit.
TEST_F(GeneratedFilter, ADesignCarriesNoStageTextsOfTheOneBefore) {
    FilterDesign design;
    design.SetDefaults();
    design.savePolynomialText = 1;
    // Designed as the Design page designs at each change: no circuit yet.
    design.viewCircuit = 0;
    design.createMacroToo = 0;
    ASSERT_EQ(filter::DesignFilter(design, 0), 0) << FirstShown();
    ASSERT_EQ(design.stageCount, 2);
    design.spec.type = filter::kDelay;
    design.spec.delayOrder2 = 3;
    ASSERT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
    CCirDoc* doc = circuits_.Last();
    ASSERT_NE(doc, nullptr);
    int stages = 0;
    for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
        const char* text = static_cast<GridTextObject*>(item)->text;
        if (!text || std::strncmp(text, "Stage ", 6) != 0) continue;
        ++stages;
        EXPECT_EQ(std::strncmp(text, "Stage 1:", 8), 0) << text;
        EXPECT_EQ(std::strstr(text, "U*U"), nullptr) << text;
    }
    EXPECT_EQ(stages, 1);
    Release(doc);
}

// A build that cannot finish leaves no circuit behind and says why: a
// missing template file (13651 with its path), a stage whose drawing is not
// in the file (13658), a value with no member of its value set within 10 %
// (13649).
TEST_F(GeneratedFilter, FailedBuildsReportAndLeaveNoCircuit) {
    struct Case {
        const char* name;
        int message;
        void (*change)(FilterDesign&, const std::string& library);
    } cases[] = {
        // The KHN notch's drawing taken out of the file the build reads.
        {"stage not drawn", 13658,
         [](FilterDesign& d, const std::string& library) {
             d.spec.type = filter::kNotch;
             for (auto& c : d.spec.stageCircuit[filter::kNotch][filter::kButterworth]) c = filter::kKhn;
             filter::TemplateFile file;
             ASSERT_EQ(file.Load(library + "/FILTER.BIN"), 0);
             const size_t before = file.templates.size();
             std::erase_if(file.templates, [](const filter::StageTemplate& t) { return t.name == "RK"; });
             ASSERT_EQ(file.templates.size() + 1, before);
             ASSERT_EQ(file.Save(library + "/FILTER.BIN"), 0);
         }},
        {"no close resistor", 13649,
         [](FilterDesign& d, const std::string&) {
             d.resistorValues.exact = 0;
             d.resistorValues.path = "one.txt";
             d.resistorValues.values = {1.0};
         }},
        // Last: the file stays away for the rest of the test.
        {"missing FILTER.BIN", 13651,
         [](FilterDesign&, const std::string& library) { std::remove((library + "/FILTER.BIN").c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterDesign design;
        design.SetDefaults();
        c.change(design, dir_.File("library"));
        shown_.clear();
        EXPECT_EQ(filter::DesignFilter(design, 1), kResultShown);
        EXPECT_EQ(FirstShown(), c.message);
        EXPECT_EQ(circuits_.Last(), nullptr);
        EXPECT_EQ(circuits_.Count(), 0u);
    }
}

// The AC run of a generated band pass, with the range and point count the
// generator wrote, steps finely near the band edges of the design: hundreds
// of points within 1 % of each edge where the plain logarithmic steps of
// the range would put a few dozen.
TEST_F(GeneratedFilter, BandPassRunStepsFinelyAtTheBandEdges) {
    FilterDesign design;
    design.SetDefaults();
    design.spec.type = filter::kBandPass;
    ASSERT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
    CCirDoc* doc = circuits_.Last();
    ASSERT_NE(doc, nullptr);
    const double low = filter::FilterBandLow, high = filter::FilterBandHigh;
    ASSERT_LT(low, high);
    EXPECT_EQ(RunAnalysis(doc, 1), 0) << FirstShown();
    EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown() << " " << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot && !plot->Curves.empty());
    const PlotCurve& gain = plot->Curves.at(0);
    int nearLow = 0, nearHigh = 0, total = 0;
    for (int i = gain.RunFirst.at(0); i <= gain.RunLast.at(0); ++i, ++total) {
        const double f = plot->GetValue(gain.DataColumn[kSlotX], i);
        if (std::fabs(f / low - 1) <= 0.01) ++nearLow;
        if (std::fabs(f / high - 1) <= 0.01) ++nearHigh;
    }
    EXPECT_GT(total, 500);
    EXPECT_GT(nearLow, 150);
    EXPECT_GT(nearHigh, 150);
}

// The designer's op-amp model taken to level 3 (the macromodel with a
// bipolar input pair of either polarity) in the Sallen-Key Butterworth low
// pass and in the Fleischer-Tow elliptic, whose loops of integrators must
// settle with the amplifiers near zero volts: the AC gain follows the ideal
// curve as closely as the model's finite gain and bandwidth allow. The
// macromodel's transistors need their bias point: linearised at zero volts
// they give no gain at all, and at the rails none either.
TEST_F(GeneratedFilter, LevelThreeOpampsGiveTheirAcGain) {
    struct Case {
        const char* name;
        bool elliptic;
        const char* frequencies;
        size_t points;
        double firstWithin;  // dB at the first frequency
    };
    for (const Case& c : {Case{"Sallen-Key Butterworth", false, "100,500,1K,2K", 4, 0.1},
                          Case{"Fleischer-Tow elliptic", true, "100,500,1K", 3, 0.005}})
        for (const char* model : {"OPA (Level=3 TYPE=1)", "OPA (Level=3 TYPE=2)"}) {
            SCOPED_TRACE(std::string(c.name) + " " + model);
            FilterDesign design;
            design.SetDefaults();
            if (c.elliptic) {
                filter::FilterSpec& s = design.spec;
                for (auto& stage : s.stageCircuit[filter::kLowPass][filter::kElliptic]) stage = filter::kFleischerTow;
                s.response = filter::kElliptic;
                s.mode[filter::kLowPass] = 1;
                s.lpRipple = 1, s.lpPassband = 1000, s.lpStopband = 1500, s.lpAtten = 39;
            }
            ASSERT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
            CCirDoc* doc = circuits_.Last();
            ASSERT_NE(doc, nullptr);
            const int page = doc->GetTextPageIndex();
            char* text = CopyTextPageText(doc, page);
            std::string t = text ? text : "";
            FreeString(&text);
            const size_t at = t.find("OPA (Level=1");
            ASSERT_NE(at, std::string::npos) << t;
            t.replace(at, t.find(')', at) - at + 1, model);
            StoreTextPageText(doc, page, t.c_str());
            const auto rows = RunCurves(doc, c.frequencies);
            ASSERT_EQ(rows.size(), c.points);
            // 1 MHz of bandwidth leaves a loop gain of about 500 at 2 kHz.
            for (const auto& row : rows) EXPECT_NEAR(row[1], row[2], 0.1) << "at " << row[0] << " Hz";
            // Deep in its passband the elliptic keeps its ideal 0.105 dB at
            // 100 Hz.
            EXPECT_NEAR(rows[0][1], rows[0][2], c.firstWithin) << "at " << rows[0][0] << " Hz";
            Release(doc);
        }
}

// A generated circuit's runs write their numeric output as any circuit's do
// (the program's numeric output switches): F5 has a file to show.
TEST_F(GeneratedFilter, RunsWriteTheirNumericOutput) {
    FilterDesign design;
    design.SetDefaults();
    ASSERT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
    CCirDoc* doc = circuits_.Last();
    ASSERT_NE(doc, nullptr);
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        EXPECT_NE(Limits(doc, kind).numOutWrite[kIncludeNumericOutput], 0);
        const std::string path = NumericOutputPath(doc, kind);
        std::filesystem::remove(path);
        EXPECT_EQ(RunAnalysis(doc, kind), 0) << FirstShown();
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown() << " " << LastMessageText();
        ExitAnalysis(doc, true);
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("*****"), std::string::npos) << path;
    }
}

// Generated circuits translated to SPICE netlists (both dialects) keep their
// response: the netlist run through the same AC analysis gives the circuit's
// gain within 0.01 dB at every listed frequency. Op-amp stages, their
// supplies and the passive ladders all go through the translation's model
// and subcircuit writing. TW_NETLIST_DIR keeps the netlists for a run in
// another simulator.
TEST_F(GeneratedFilter, TranslatedDesignsKeepTheirAcResponse) {
    struct Case {
        const char* name;
        void (*set)(FilterDesign&);
        const char* frequencies;
    } cases[] = {
        {"sallen-key-lowpass", [](FilterDesign&) {}, "100,500,900,1K,1.2K,2K,5K"},
        {"mfb-chebyshev-lowpass",
         [](FilterDesign& d) {
             for (auto& stage : d.spec.stageCircuit[filter::kLowPass][filter::kChebyshev]) stage = filter::kMfb;
             d.spec.response = filter::kChebyshev, d.spec.mode[filter::kLowPass] = 2;
             d.spec.lpOrder2 = 5, d.spec.lpCutoff2 = 1000, d.spec.lpRipple2 = 1, d.spec.oddLowPassStage = 1;
         },
         "100,500,900,1K,1.2K,2K,5K"},
        {"fleischer-tow-elliptic-lowpass",
         [](FilterDesign& d) {
             for (auto& stage : d.spec.stageCircuit[filter::kLowPass][filter::kElliptic])
                 stage = filter::kFleischerTow;
             d.spec.response = filter::kElliptic, d.spec.mode[filter::kLowPass] = 1;
             d.spec.lpRipple = 1, d.spec.lpPassband = 1000, d.spec.lpStopband = 1500, d.spec.lpAtten = 39;
         },
         "100,500,1K,1.3K,1.5K,2K,5K"},
        {"passive-butterworth-lowpass",
         [](FilterDesign& d) {
             d.active = 0, d.spec.response = filter::kButterworth, d.spec.mode[filter::kLowPass] = 2;
             d.spec.lpOrder2 = 5, d.spec.lpCutoff2 = 1000;
         },
         "100,500,1K,2K,5K"},
    };
    const char* asked = std::getenv("TW_NETLIST_DIR");
    const std::string folder = asked && asked[0] ? asked : dir_.File("netlists");
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        for (const auto& [dialectRadio, dialect] : {std::pair{spicetranslatedlg::RadioPSpice, "pspice"},
                                                    std::pair{spicetranslatedlg::Radio3, "spice3"}}) {
            const int radio = dialectRadio;
            SCOPED_TRACE(std::string(c.name) + " " + dialect);
            FilterDesign design;
            design.SetDefaults();
            c.set(design);
            ASSERT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
            CCirDoc* doc = circuits_.Last();
            ASSERT_NE(doc, nullptr);
            const std::string gain = RowText(doc, 0);
            const std::string out = folder + "/" + c.name + "-" + dialect + ".ckt";
            std::filesystem::remove(out);
            int result = -1;
            {
                platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
                    auto* d = dynamic_cast<text::CSpiceTranslateDlg*>(&r);
                    if (!d) return static_cast<int>(platform::dlgid::Ok);
                    d->UserClick(radio);
                    if (!d->GetCheck(spicetranslatedlg::Ac)) d->UserClick(spicetranslatedlg::Ac);
                    d->UserSetText(spicetranslatedlg::FileEdit, out);
                    d->PressButton(platform::dlgid::Ok);
                    return d->Result();
                });
                result = text::TranslateToSpice(doc, nullptr);
            }
            ASSERT_EQ(result, 0) << FirstShown();
            // The circuit's own run, after the translation, which takes its AC limits as the
            // designer wrote them.
            const auto expected = RunCurves(doc, c.frequencies);
            ASSERT_FALSE(expected.empty());
            ExitAnalysis(doc, true);
            std::ifstream in(out, std::ios::binary);
            const std::string netlist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(netlist.empty());
            CCTDoc* deck = Load((std::string(c.name) + "-" + dialect + "-run.ckt").c_str(), netlist.c_str());
            ASSERT_EQ(RunAnalysis(deck, 1), 0) << FirstShown() << "\n" << netlist;
            SetSingleCurveRow(deck, 1, "F", gain.c_str());
            SetString(&Limits(deck, 1).limits[0], c.frequencies);
            Limits(deck, 1).sweepType = kAcStepList;
            ASSERT_EQ(RunOpenAnalysis(deck), 0) << FirstShown() << " " << LastMessageText() << "\n" << netlist;
            CG2DDoc* plot = AnalysisDocumentOf(deck);
            ASSERT_TRUE(plot && !plot->Curves.empty());
            const PlotCurve& curve = plot->Curves.at(0);
            ASSERT_EQ(static_cast<size_t>(curve.RunLast.at(0) - curve.RunFirst.at(0) + 1), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                const int row = curve.RunFirst.at(0) + static_cast<int>(i);
                EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotX], row), expected[i][0], 1e-9 * expected[i][0]);
                EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotY], row), expected[i][1], 0.01)
                    << gain << " at " << expected[i][0] << " Hz";
            }
            ExitAnalysis(deck, true);
            Release(doc);
        }
    }
}

// A design saved as a macro: the filter goes into a macro file, its two-pin
// part (IN, OUT) into Filter.cmp of the program folder, group "Filters", and
// the window gets a test bench of the part whose AC run follows the ideal
// curve. A name that is empty or taken by another part stops the build with
// its message before anything is written.
TEST_F(GeneratedFilter, MacroBuildsFileLibraryPartAndTestBench) {
    const std::string savedProgram = ProgramDirectory();
    SetProgramDirectory(dir_.c_str());
    filter::InstallFilterMacroLibrary(&filter::FilterComponentLibrary());
    FilterDesign design;
    design.SetDefaults();
    design.saveAs = 2;
    design.macroName = "LowPass4";
    ASSERT_EQ(filter::DesignFilter(design, 1), 0) << FirstShown();
    CCirDoc* bench = circuits_.Last();
    ASSERT_NE(bench, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir_.File("library/LowPass4.MAC")));
    const std::string library = dir_.File("Filter.cmp");
    ASSERT_TRUE(std::filesystem::exists(library));
    const ComponentDef* part = FindComponentByName("LowPass4");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->type, kTypeMacro);
    ASSERT_EQ(part->pinCount, 2);
    // The bench's part names its file as the library folder finds it, so
    // that the circuit and the library can move; a part of an older circuit
    // naming the full path runs the same.
    SchematicObject* macroPart = nullptr;
    for (PoolItem* item = bench->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o->objectKind == kObjectComponent && o->definition == part) macroPart = o;
    }
    ASSERT_NE(macroPart, nullptr);
    const char* file = GetAttributeText(macroPart, kAttrFile);
    EXPECT_STREQ(file ? file : "", "LowPass4.MAC");
    for (const std::string& named : {std::string("LowPass4.MAC"), dir_.File("library/LowPass4.MAC")}) {
        SCOPED_TRACE(named);
        ASSERT_TRUE(SetAttribute(bench, macroPart, kAttrFile, named.c_str()));
        const auto rows = RunCurves(bench, "100,500,1K,2K,10K");
        ASSERT_EQ(rows.size(), 5u);
        for (const auto& row : rows)
            if (row[2] > -120) {
                EXPECT_NEAR(row[1], row[2], 0.01) << "at " << row[0] << " Hz";
            }
        EXPECT_NEAR(rows[2][1], -3.010, 2e-3);
        ExitAnalysis(bench, true);
    }
    Release(bench);

    std::ifstream in(library, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [name, message] : std::vector<std::pair<std::string, int>>{{"", 13657}, {"Resistor", 13652}}) {
        shown_.clear();
        design.macroName = name;
        EXPECT_EQ(filter::DesignFilter(design, 1), kResultShown) << name;
        EXPECT_EQ(FirstShown(), message) << name;
        std::ifstream again(library, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
    }
    filter::InstallFilterMacroLibrary(nullptr);
    SetProgramDirectory(savedProgram.c_str());
    // Filter.cmp leaves the library list with its folder.
    schtest::FreeShippedParts();
    schtest::LoadShippedParts();
}


// The hidden circuits, one of them standing for the active circuit window.
class CurrentWindowTarget final : public filter::FilterCircuitTarget {
public:
    CurrentWindowTarget(filter::HiddenFilterCircuits& hidden, CCirDoc* current) : hidden_(hidden), current_(current) {}
    CCirDoc* NewCircuit() override { return hidden_.NewCircuit(); }
    CCirDoc* CurrentCircuit() override { return current_; }
    void Show(CCirDoc* circuit) override { hidden_.Show(circuit); }
    void Discard(CCirDoc* circuit) override { hidden_.Discard(circuit); }

private:
    filter::HiddenFilterCircuits& hidden_;
    CCirDoc* current_;
};

std::vector<std::string> NodeLabels(CCirDoc* doc) {
    std::vector<std::string> labels;
    for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if ((t->flags & kGridTextNamesNode) && t->text) labels.emplace_back(t->text);
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    return labels;
}

// A second filter built into the current circuit lands below the first with
// labels of its own, so both keep working: one AC run of the circuit gives
// the low-pass at V(OUT) and the high-pass at V(OUT1), each its exact
// Butterworth values. The first filter's ideal-response definitions become
// comments, the user's text-page lines stay, and a build into the circuit
// that fails takes out everything it added.
TEST_F(GeneratedFilter, SecondFilterIntoTheCurrentCircuitKeepsBothWorking) {
    FilterDesign low;
    low.SetDefaults();
    ASSERT_EQ(filter::DesignFilter(low, 1), 0) << FirstShown();
    CCirDoc* doc = circuits_.Last();
    ASSERT_NE(doc, nullptr);
    int textPage = -1;
    for (int p = 0; p < doc->PageCount() && textPage < 0; ++p)
        if (doc->PageKind(p) == kPageText) textPage = p;
    ASSERT_GE(textPage, 0);
    char* old = CopyTextPageText(doc, textPage);
    ASSERT_NE(old, nullptr);
    const std::string userLine = "* the user's own note\r\n";
    StoreTextPageText(doc, textPage, (userLine + old).c_str());
    FreeString(&old);

    CurrentWindowTarget current(circuits_, doc);
    filter::TemplateCircuitBuilder intoCurrent(current);
    filter::InstallFilterCircuitBuilder(&intoCurrent);
    FilterDesign high;
    high.SetDefaults();
    high.spec.type = filter::kHighPass;
    high.saveTo = 2;
    ASSERT_EQ(filter::DesignFilter(high, 1), 0) << FirstShown() << " " << LastMessageText();
    EXPECT_EQ(circuits_.Count(), 1u);
    EXPECT_EQ(circuits_.Last(), doc);
    EXPECT_EQ(NodeLabels(doc), (std::vector<std::string>{"In", "In1", "Out", "Out1", "VM", "VM1", "VP", "VP1"}));
    int liveDefines = 0, commented = 0;
    for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
        const char* text = static_cast<GridTextObject*>(item)->text;
        if (!text) continue;
        if (strncasecmp(text, ".define", 7) == 0) ++liveDefines;
        if (strncasecmp(text, "*.define", 8) == 0) ++commented;
    }
    EXPECT_EQ(liveDefines, 3);  // U, LP and HP of the high-pass
    EXPECT_EQ(commented, 2);    // U and LP of the low-pass
    char* page = CopyTextPageText(doc, textPage);
    ASSERT_NE(page, nullptr);
    const std::string models = page;
    FreeString(&page);
    EXPECT_EQ(models.rfind(userLine, 0), 0u) << models;
    EXPECT_NE(models.find("*.MODEL Step"), std::string::npos) << models;

    SetString(&Limits(doc, 1).curves.at(0)->yExpression, "DB(V(OUT))");
    SetString(&Limits(doc, 1).curves.at(1)->yExpression, "DB(V(OUT1))");
    // The low-pass has its corner at 1 kHz, the high-pass at 2 kHz.
    const auto rows = RunCurves(doc, "1K,2K,4K");
    ASSERT_EQ(rows.size(), 3u);
    const double inside = -10 * std::log10(1 + std::pow(0.5, 8));  // an octave inside the passband
    const double beyond = -10 * std::log10(1 + std::pow(4.0, 8));  // two octaves into the stopband
    const double expected[3][2] = {{-3.010, -24.099}, {-24.099, -3.010}, {beyond, inside}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(rows[i][1], expected[i][0], 2e-3) << "low-pass at " << rows[i][0];
        EXPECT_NEAR(rows[i][2], expected[i][1], 2e-3) << "high-pass at " << rows[i][0];
    }

    const int objects = doc->objects.count, texts = doc->gridTexts.count;
    FilterDesign failing = high;
    failing.resistorValues.exact = 0;
    failing.resistorValues.path = "one.txt";
    failing.resistorValues.values = {1.0};
    shown_.clear();
    EXPECT_EQ(filter::DesignFilter(failing, 1), kResultShown);
    EXPECT_EQ(FirstShown(), 13649);
    EXPECT_EQ(doc->objects.count, objects);
    EXPECT_EQ(doc->gridTexts.count, texts);
    EXPECT_EQ(NodeLabels(doc).size(), 8u);
    filter::InstallFilterCircuitBuilder(&builder_);
}

// A macro asked for into the current circuit: the filter goes into its macro
// file and only the macro part into the circuit, 2 grid units below its
// drawing, naming the file; nothing else there changes and no window opens.
// A current circuit that is the macro file itself is refused with 13656
// before anything is written.
TEST_F(GeneratedFilter, MacroIntoTheCurrentCircuitPlacesOnlyItsPartBelowTheDrawing) {
    const std::string savedProgram = ProgramDirectory();
    SetProgramDirectory(dir_.c_str());
    filter::InstallFilterMacroLibrary(&filter::FilterComponentLibrary());
    FilterDesign low;
    low.SetDefaults();
    low.saveAs = 1;
    ASSERT_EQ(filter::DesignFilter(low, 1), 0) << FirstShown();
    CCirDoc* doc = circuits_.Last();
    ASSERT_NE(doc, nullptr);
    int32_t lowest = 0;
    for (PoolItem* item = doc->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        lowest = std::max(lowest, o->y1);
        if (o->IsWire()) lowest = std::max(lowest, o->y2);
        if (o->IsComponent() && o->definition)
            for (int pin = 0; pin < GetComponentPinCount(o); ++pin) lowest = std::max(lowest, GetPinPosition(o, pin).y);
    }
    for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
        const char* text = static_cast<GridTextObject*>(item)->text;
        lowest = std::max(lowest, static_cast<GridTextObject*>(item)->y +
                                      2 * static_cast<int32_t>(std::count(text, text + std::strlen(text), '\n')));
    }
    const int objects = doc->objects.count, texts = doc->gridTexts.count;

    CurrentWindowTarget current(circuits_, doc);
    filter::TemplateCircuitBuilder intoCurrent(current);
    filter::InstallFilterCircuitBuilder(&intoCurrent);
    FilterDesign macro;
    macro.SetDefaults();
    macro.saveAs = 2;
    macro.saveTo = 2;
    macro.macroName = "LowPassHere";
    ASSERT_EQ(filter::DesignFilter(macro, 1), 0) << FirstShown() << " " << LastMessageText();
    EXPECT_EQ(circuits_.Count(), 1u);
    const std::string file = dir_.File("library/LowPassHere.MAC");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(doc->objects.count, objects + 1);
    EXPECT_EQ(doc->gridTexts.count, texts);
    SchematicObject* part = nullptr;
    for (PoolItem* item = doc->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o->IsComponent() && o->definition == FindComponentByName("LowPassHere")) part = o;
    }
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->x1, 15);
    EXPECT_EQ(part->y1, lowest + 2);
    // Named as the library folder finds it.
    EXPECT_STREQ(GetAttributeText(part, kAttrFile), "LowPassHere.MAC");

    // The current circuit is the macro's own file.
    const std::string library = dir_.File("Filter.cmp");
    std::ifstream in(library, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string own = dir_.File("library/Itself.MAC");
    doc->SetTitle(own.c_str());
    macro.macroName = "Itself";
    shown_.clear();
    EXPECT_EQ(filter::DesignFilter(macro, 1), kResultShown);
    EXPECT_EQ(FirstShown(), 13656);
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_EQ(doc->objects.count, objects + 1);
    std::ifstream again(library, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);

    filter::InstallFilterCircuitBuilder(&builder_);
    filter::InstallFilterMacroLibrary(nullptr);
    SetProgramDirectory(savedProgram.c_str());
    schtest::FreeShippedParts();
    schtest::LoadShippedParts();
}

}  // namespace
