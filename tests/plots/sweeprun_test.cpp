// AC and DC sweeps run through the 2D analysis document: the frequencies and
// sweep values land in the curves of the limits rows, the response matches
// the circuit, each run lists its curve table, and bad limits are refused
// with their field's message before any point is computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "analysis/ui/commands.h"
#include "analysis/ui/statevarsdlg.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "plots/g2ddoc.h"
#include "plots/ui/plotwindows.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/plots/runfixture.h"
#include "tests/support/test_reporter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// With R = 1k, the capacitance that puts the corner at 10 MHz.
constexpr double kRcCornerC = 1.0 / (2 * kPi * 1e3 * 1e7);

class SweepRun : public twtest::AnalysisRunTest {
protected:
    SweepRun() : AnalysisRunTest("tw_plots_sweep") {}
    // Opens the analysis of `kind` on the deck with one curve row (X, Y, both
    // axes linear, listed in the numeric output) in place of the defaults.
    CCTDoc* Open(const char* name, const char* deck, int kind, const char* x, const char* y) {
        CCTDoc* doc = Load(name, deck);
        EXPECT_EQ(RunAnalysis(doc, kind), 0);
        SetSingleCurveRow(doc, kind, x, y);
        return doc;
    }
    // The stored (X, Y) points of run `run` of the first curve.
    static std::vector<std::pair<double, double>> Points(CCTDoc* doc, int run) {
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        const PlotCurve& c = plot->Curves.at(0);
        std::vector<std::pair<double, double>> points;
        for (int i = c.RunFirst.at(static_cast<size_t>(run)); i <= c.RunLast.at(static_cast<size_t>(run)); ++i)
            points.push_back({plot->GetValue(c.DataColumn[kSlotX], i), plot->GetValue(c.DataColumn[kSlotY], i)});
        return points;
    }
    static std::string Read(const std::string& path) { return twtest::ReadWholeFile(path); }

    // Runs the deck's AC analysis over two points of `range`, Log, with the
    // real and imaginary part of each of `currents` as curves (curves 2k and
    // 2k + 1); the plot whose curves then hold them.
    CG2DDoc* RunRealAndImaginary(CCTDoc* doc, const std::vector<std::string>& currents, const char* range) {
        EXPECT_EQ(RunAnalysis(doc, 1), 0);
        std::vector<std::string> texts;
        for (const std::string& current : currents) {
            texts.push_back("RE(" + current + ")");
            texts.push_back("IM(" + current + ")");
        }
        std::vector<std::pair<const char*, const char*>> rows;
        for (const std::string& text : texts) rows.push_back({"F", text.c_str()});
        SetCurveRows(doc, 1, rows, kOutputFlag);
        AnalysisKindSettings& limits = Limits(doc, 1);
        SetString(&limits.limits[0], range);
        SetString(&limits.limits[1], "2");
        limits.sweepType = 2;
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        EXPECT_EQ(plot->CurveCount(), static_cast<int>(texts.size()));
        return plot;
    }
    // The Y value of point `point` of the first run of curve `curve`.
    static double CurveValue(CG2DDoc* plot, size_t curve, int point) {
        const PlotCurve& c = plot->Curves.at(curve);
        return plot->GetValue(c.DataColumn[kSlotY], c.RunFirst[0] + point);
    }

    // R = 1k, C = kRcCornerC, swept Log over 51 points from 1 MHz to 100 MHz.
    CCTDoc* OpenRcLogSweep(const char* name) {
        char deck[128];
        std::snprintf(deck, sizeof deck, "rc\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 %.17g\n.END\n", kRcCornerC);
        CCTDoc* doc = Open(name, deck, 1, "F", "MAG(V(OUT))");
        AnalysisKindSettings& limits = Limits(doc, 1);
        SetString(&limits.limits[0], "1E8,1Meg");
        SetString(&limits.limits[1], "51");
        limits.sweepType = 2;
        return doc;
    }
};

// R = 1k and C = 1 / (2 pi 1k 10 MHz): the corner lies at 10 MHz, which the
// Log sweep of 51 points from 1 MHz to 100 MHz meets at its 26th point.
TEST_F(SweepRun, AnAcLogSweepStoresItsFrequenciesAndTheResponse) {
    const double c = kRcCornerC;
    CCTDoc* doc = OpenRcLogSweep("rc.ckt");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
    EXPECT_TRUE(shown_.empty());

    const auto points = Points(doc, 0);
    ASSERT_EQ(points.size(), 51u);
    EXPECT_DOUBLE_EQ(points.front().first, 1e6);
    EXPECT_EQ(points.back().first, 1e8);
    const double corner = 1.0 / (2 * kPi * 1e3 * c);
    EXPECT_NEAR(points[25].first, corner, 1e-6 * corner);
    EXPECT_NEAR(points[25].second, 1 / std::sqrt(2.0), 1e-6);
    for (size_t k = 1; k < points.size(); ++k) {
        EXPECT_NEAR(points[k].first / points[k - 1].first, std::pow(100.0, 1.0 / 50), 1e-9);
        const double ratio = points[k].first / corner;
        EXPECT_NEAR(points[k].second, 1 / std::sqrt(1 + ratio * ratio), 1e-9) << points[k].first;
    }

    // The run's curve table is in the numeric output.
    const std::string output = Read(dir_.File("rc.ANO"));
    EXPECT_NE(output.find("MAG(V(OUT))"), std::string::npos) << output;

    // A second run on the same bias point sweeps again and stores the same.
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    EXPECT_FALSE(analysis::ShownSession()->acRun.OperatingPointSolved);
    EXPECT_EQ(Points(doc, 0), points);
}

// A bias point edited in the State Variables Editor is the AC run's start:
// the next run solves its bias point again instead of sweeping the one it kept.
TEST_F(SweepRun, AnAcRunAfterAnEditedStateSolvesItsBiasPointAgain) {
    CCTDoc* doc = OpenRcLogSweep("rc.ckt");
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    EXPECT_FALSE(analysis::ShownSession()->acRun.OperatingPointSolved) << "nothing changed: the bias point is kept";

    ASSERT_TRUE(AnalysisCommands().OnCommand(kCmdStateVariablesEditor));
    CStateVarDlg* editor = ActiveStateVariablesEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetText(kIdStateVoltage + 1, "0.25");
    editor->StoreField(kIdStateVoltage + 1);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    EXPECT_TRUE(analysis::ShownSession()->acRun.OperatingPointSolved) << "the edited state starts a new bias point";
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    EXPECT_FALSE(analysis::ShownSession()->acRun.OperatingPointSolved) << "the edit counts for one run only";
    CloseStateVariablesEditor();
}

// A running extreme of an AC curve is updated at every accepted point even
// though most AC runs have no stateful expression to update: over the falling
// response of the low-pass, MAXR holds the first point's value and MINR
// follows the response, in each of two runs.
TEST_F(SweepRun, AnAcCurveOfARunningExtremeHoldsItsPeakInEveryRun) {
    CCTDoc* doc = OpenRcLogSweep("rcx.ckt");
    const char* const rows[] = {"MAXR(MAG(V(OUT)))", "MINR(MAG(V(OUT)))"};
    for (const char* y : rows) {
        SetSingleCurveRow(doc, 1, "F", y);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(RunOpenAnalysis(doc), 0) << y << (shown_.empty() ? 0 : shown_[0]);
            const auto points = Points(doc, 0);
            ASSERT_EQ(points.size(), 51u) << y;
            const double corner = 1.0 / (2 * kPi * 1e3 * kRcCornerC);
            for (const auto& [f, v] : points) {
                const double ratio = (y[1] == 'A' ? points.front().first : f) / corner;
                EXPECT_NEAR(v, 1 / std::sqrt(1 + ratio * ratio), 1e-9) << y << " run " << run << " at " << f;
            }
        }
    }
}

// Device powers come from a result pass that a run of node voltages alone
// skips: after such a run, curves of powers still read them. At the corner
// |I| = 1 / (sqrt(2) 1k), so PD(R1) = PS(C1) = 0.5 mW; at ten times the
// corner |I|^2 = 1e-6 / 1.01, PD(R1) = |I|^2 R and PS(C1) = |I|^2 / (w C).
TEST_F(SweepRun, AnAcCurveOfDevicePowersReadsThemAfterARunOfVoltagesAlone) {
    CCTDoc* doc = OpenRcLogSweep("rcp.ckt");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
    EXPECT_NEAR(Points(doc, 0)[25].second, 1 / std::sqrt(2.0), 1e-6);
    const struct {
        const char* y;
        double high;
    } cases[] = {{"PD(R1)", 1e-3 / 1.01}, {"PS(C1)", 1e-4 / 1.01}};
    for (const auto& k : cases) {
        SetSingleCurveRow(doc, 1, "F", k.y);
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << k.y;
        const auto points = Points(doc, 0);
        ASSERT_EQ(points.size(), 51u) << k.y;
        EXPECT_NEAR(points[25].second, 0.5e-3, 1e-9) << k.y;
        EXPECT_NEAR(points.back().second, k.high, 1e-9) << k.y;
    }
}

// An Auto sweep adapts its step to the first curve (headless, to its axis
// ranges): it ends exactly on the high limit and never goes back.
TEST_F(SweepRun, AnAcAutoSweepFollowsTheFirstCurveToTheHighLimit) {
    CCTDoc* doc =
        Open("auto.ckt", "rc\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 15.9P\n.END\n", 1, "F", "MAG(V(OUT))");
    AnalysisKindSettings& limits = Limits(doc, 1);
    SetString(&limits.limits[0], "1E8,1Meg");
    limits.sweepType = 0;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
    const auto points = Points(doc, 0);
    ASSERT_GT(points.size(), 10u) << points.size();
    EXPECT_LT(points.size(), 2000u);
    EXPECT_DOUBLE_EQ(points.front().first, 1e6);
    EXPECT_EQ(points.back().first, 1e8);
    for (size_t k = 1; k < points.size(); ++k) EXPECT_GT(points[k].first, points[k - 1].first);
}

// The device currents an AC run reads are the small-signal ones for every
// kind (a capacitor's too, which a current field of the bias point once
// answered with 0): each against the closed form of the network at the
// sweep's first two frequencies, real and imaginary parts, with their signs.
TEST_F(SweepRun, AcDeviceCurrentsAreTheSmallSignalCurrentsOfEveryKind) {
    const double r1 = 1e3, c1 = 1e-6, l1 = 0.1, r2 = 100;
    CCTDoc* doc = Load("currents.ckt",
                       "currents\nV1 IN 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 1U\nL1 OUT M 100M\nR2 M 0 100\n"
                       "I1 0 X AC 1M\nR3 X 0 2K\nV2 Y 0 DC 1 AC 1\nR4 Y Z 1K\nD1 Z 0 DX\n.MODEL DX D(CJO=100N)\n.END\n");
    const char* currents[] = {"I(C1)", "I(R1)", "I(L1)", "I(V1)", "I(I1)", "I(D1)", "I(R4)"};
    CG2DDoc* plot = RunRealAndImaginary(doc, {std::begin(currents), std::end(currents)}, "1K,100");
    if (HasFailure()) return;
    const auto value = [plot](size_t curve, int point) { return CurveValue(plot, curve, point); };
    for (int point = 0; point < 2; ++point) {
        const PlotCurve& first = plot->Curves[0];
        const double f = plot->GetValue(first.DataColumn[kSlotX], first.RunFirst[0] + point);
        const std::complex<double> jw{0.0, 2 * kPi * f};
        const std::complex<double> zc = 1.0 / (jw * c1), zl = r2 + jw * l1, zp = zc * zl / (zc + zl);
        const std::complex<double> out = zp / (r1 + zp);
        // The diode's small-signal values come from its bias point: its
        // current is the one of the resistor in series with it.
        const std::complex<double> series{value(12, point), value(13, point)};
        EXPECT_GT(std::abs(series), 1e-6);
        const std::complex<double> expected[] = {out / zc, (1.0 - out) / r1, out / zl, -(1.0 - out) / r1,
                                                 1e-3,     series,           series};
        for (size_t k = 0; k < std::size(currents); ++k) {
            const double tolerance = 1e-6 * std::abs(expected[k]);
            EXPECT_NEAR(value(2 * k, point), expected[k].real(), tolerance) << currents[k] << " at " << f;
            EXPECT_NEAR(value(2 * k + 1, point), expected[k].imag(), tolerance) << currents[k] << " at " << f;
        }
    }
}

// A transistor's terminal current in an AC run (IC(Q1), IG(M1)) is its
// small-signal current, the one of the resistor that feeds the terminal, not
// the bias point's: real and imaginary parts at two frequencies where the
// junction and overlap capacitances matter.
TEST_F(SweepRun, AcTerminalCurrentsOfTransistorsAreTheirFeedsSmallSignalCurrents) {
    CCTDoc* doc = Load("terminals.ckt",
                       "terminals\nV1 IN 0 DC 1 AC 1\nVCC VCC 0 DC 10\nRB IN B 100K\nRC VCC C 1K\nQ1 C B 0 QN\n"
                       "RG IN G 1K\nRD VCC D 1K\nM1 D G 0 0 NM\nRG4 IN G4 1K\nRD4 VCC D4 10K\nM4 D4 G4 0 0 N4\n"
                       ".MODEL QN NPN(BF=100 RB=100 CJE=1P CJC=1P)\n"
                       ".MODEL NM NMOS(LEVEL=1 VTO=0.5 KP=50U RD=10 CGSO=1N CGDO=1N)\n"
                       ".MODEL N4 NMOS(LEVEL=54 RGATEMOD=1)\n.END\n");
    const char* pairs[][2] = {{"IC(Q1)", "I(RC)"}, {"IB(Q1)", "I(RB)"}, {"ID(M1)", "I(RD)"}, {"IG(M1)", "I(RG)"},
                              {"ID(M4)", "I(RD4)"}, {"IG(M4)", "I(RG4)"}};
    std::vector<std::string> currents;
    for (const auto& pair : pairs) currents.insert(currents.end(), std::begin(pair), std::end(pair));
    CG2DDoc* plot = RunRealAndImaginary(doc, currents, "100MEG,1MEG");
    if (HasFailure()) return;
    const auto value = [plot](size_t curve, int point) { return CurveValue(plot, curve, point); };
    for (int point = 0; point < 2; ++point)
        for (size_t k = 0; k < std::size(pairs); ++k) {
            const std::complex<double> terminal{value(4 * k, point), value(4 * k + 1, point)};
            const std::complex<double> feed{value(4 * k + 2, point), value(4 * k + 3, point)};
            EXPECT_GT(std::abs(feed), 1e-9) << pairs[k][1];
            EXPECT_LT(std::abs(terminal - feed), 1e-6 * std::abs(feed))
                << pairs[k][0] << " at point " << point << ": " << terminal << " against " << feed;
        }
}

// The default range "10,0,.5" sweeps V1 from 0 to 10 in 21 points; a second
// variable makes one run per value, each with its own branch of the divider.
TEST_F(SweepRun, ADcSweepStoresEveryPointAndOneRunPerSecondValue) {
    CCTDoc* doc =
        Open("div.ckt", "div\nV1 IN 0 0\nV2 B 0 0\nR1 IN OUT 1K\nR2 OUT B 1K\n.END\n", 2, "DCINPUT1", "V(OUT)");
    AnalysisKindSettings& limits = Limits(doc, 2);
    SetString(&limits.limits[2], "10,0,.5");
    SetString(&limits.limits[3], "V1");
    limits.sweepType = 1;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
    auto points = Points(doc, 0);
    ASSERT_EQ(points.size(), 21u);
    for (size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(points[k].first, 0.5 * static_cast<double>(k), 1e-12);
        EXPECT_NEAR(points[k].second, points[k].first / 2, 1e-9);
    }
    EXPECT_NE(Read(dir_.File("div.DNO")).find("V(OUT)"), std::string::npos);

    SetString(&limits.limits[0], "2,0,1");
    SetString(&limits.limits[1], "V2");
    limits.sweep2Type = 1;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
    const CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->Runs.Count, 3);
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(plot->Runs.Records[static_cast<size_t>(run)].Sweep2Value, run);
        points = Points(doc, run);
        ASSERT_EQ(points.size(), 21u) << run;
        EXPECT_NEAR(points.back().second, (10.0 + run) / 2, 1e-9) << run;
    }
}

// A model parameter or the temperature as variable 1: every point sets the
// models up again from their statements with the swept value in place.
TEST_F(SweepRun, ADcSweepOfAModelParameterOrTheTemperatureSetsEveryPointUp) {
    struct Case {
        const char* name;
        const char* range;
        double first, last;  // V(OUT) at the ends
    } cases[] = {
        // R1 = 1k x R: the divider's output falls from 0.5 to 1/3.
        {"RES RM(R)", "2,1,.25", 0.5, 1.0 / 3},
        // R1 = 1k (1 + 0.01 (T - 27)): at 127 degrees it is 2k.
        {"TEMP", "127,27,25", 0.5, 1.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCTDoc* doc =
            Open("model.ckt", "model\nV1 IN 0 1\nR1 IN OUT 1K RM\nR2 OUT 0 1K\n.MODEL RM RES(R=1 TC1=0.01)\n.END\n", 2,
                 "DCINPUT1", "V(OUT)");
        AnalysisKindSettings& limits = Limits(doc, 2);
        SetString(&limits.limits[2], c.range);
        SetString(&limits.limits[3], c.name);
        limits.sweepType = 1;
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
        const auto points = Points(doc, 0);
        ASSERT_EQ(points.size(), 5u);
        EXPECT_NEAR(points.front().second, c.first, 1e-9);
        EXPECT_NEAR(points.back().second, c.last, 1e-9);
        ExitAnalysis(doc, true);
    }
}

// Limits that cannot be swept stop the analysis with their message before the
// first point; the curves go with it.
TEST_F(SweepRun, BadLimitsAreRefusedWithTheirMessage) {
    struct Case {
        const char* what;
        int kind;
        int field;
        const char* text;
        int method;
        int message;
    } cases[] = {
        {"a Log sweep from 0 Hz", 1, 0, "1E8,0", 2, 13577},
        {"a frequency list without a value", 1, 0, " ", 3, -1},
        {"a part that is not a source", 2, 3, "R1", 1, 13530},
        {"a symbolic parameter", 2, 3, "PARAM RV", 1, 13588},
        {"no variable at all", 2, 3, "", 1, 13598},
        {"a Log sweep through 0", 2, 2, "10,0", 2, 13587},
        {"an unclosed model parameter", 2, 3, "D DX(IS", 1, 13582},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCTDoc* doc =
            Open("bad.ckt", "bad\nV1 IN 0 1 AC 1\nR1 IN 0 1K\n.END\n", c.kind, c.kind == 1 ? "F" : "DCINPUT1", "V(IN)");
        AnalysisKindSettings& limits = Limits(doc, c.kind);
        if (c.kind == 2) SetString(&limits.limits[3], "V1");
        SetString(&limits.limits[c.field], c.text);
        limits.sweepType = c.method;
        // A second Run shows the message again.
        for (int run = 0; run < 2; ++run) {
            shown_.clear();
            EXPECT_EQ(RunOpenAnalysis(doc), kResultShown);
            if (c.message > 0)
                EXPECT_EQ(shown_, std::vector<int>{c.message});
            else
                EXPECT_EQ(shown_.size(), 1u);
            EXPECT_EQ(AnalysisDocumentOf(doc)->Runs.Count, 0);
        }
        ExitAnalysis(doc, true);
    }
}

}  // namespace

namespace {

// A curve of ONOISE makes the AC run a noise run: a 1k/1k divider's output
// noise is the thermal noise of the two resistors in parallel. Noise cannot
// share a run with other curves, and its input must name a source.
TEST_F(SweepRun, NoiseCurvesMakeANoiseRunOfTheirOwn) {
    const char* deck = "divider\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nR2 OUT 0 1K\n.END\n";
    CCTDoc* doc = Open("noise.ckt", deck, 1, "F", "ONOISE");
    AnalysisKindSettings& limits = Limits(doc, 1);
    SetString(&limits.limits[0], "1E4,1K");
    SetString(&limits.limits[1], "5");
    limits.sweepType = 2;
    SetString(&limits.limits[4], "V1");
    SetString(&limits.limits[5], "OUT");
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << (shown_.empty() ? 0 : shown_[0]);
    EXPECT_TRUE(shown_.empty());
    const double expected = std::sqrt(4 * 1.3806226e-23 * 300.15 * 500.0);
    const auto points = Points(doc, 0);
    ASSERT_EQ(points.size(), 5u);
    for (const auto& point : points) EXPECT_NEAR(point.second, expected, 1e-3 * expected) << point.first;

    struct Case {
        const char* y;
        const char* input;
        const char* output;
        int message;
    } const cases[] = {
        {"ONOISE+V(OUT)", "V1", "OUT", 13575},
        {"ONOISE", "NONE", "OUT", 13530},
        {"ONOISE", "V1", "NOWHERE", 13561},
    };
    for (const Case& c : cases) {
        SetString(&limits.curves[0]->yExpression, c.y);
        SetString(&limits.limits[4], c.input);
        SetString(&limits.limits[5], c.output);
        shown_.clear();
        EXPECT_NE(RunOpenAnalysis(doc), 0) << c.y;
        EXPECT_NE(std::find(shown_.begin(), shown_.end(), c.message), shown_.end()) << c.y << " " << c.input;
    }
}

// Noise rows beside other rows: the plot a user watches refuses them, as one
// run cannot show both; a deck run without a window (a command line or a
// batch) runs the other rows and then the noise rows, each in a series of its
// own writing into the same numeric output, and keeps its rows as they were.
TEST_F(SweepRun, NoiseRowsBesideOtherRowsRunApartOnlyWithoutAWindow) {
    const char* deck = "divider\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nR2 OUT 0 3K\n.END\n";
    const double noise = std::sqrt(4 * 1.3806226e-23 * 300.15 * 750.0);
    for (const bool hidden : {false, true}) {
        CCTDoc* doc = Load(hidden ? "hidden.ckt" : "shown.ckt", deck);
        AnalysisStartMode mode;
        mode.hidden = hidden;
        ASSERT_EQ(RunAnalysis(doc, 1, mode), 0);
        SetCurveRows(doc, 1, {{"F", "MAG(V(OUT))"}, {"F", "ONOISE"}}, kOutputFlag);
        AnalysisKindSettings& limits = Limits(doc, 1);
        SetString(&limits.limits[0], "3K,1K");
        SetString(&limits.limits[1], "5");
        limits.sweepType = 1;
        SetString(&limits.limits[4], "V1");
        SetString(&limits.limits[5], "OUT");
        limits.numOutWrite[kIncludeNumericOutput] = limits.numOutWrite[kIncludeWaveformValues] = 1;
        shown_.clear();
        const int rc = RunOpenAnalysis(doc);
        if (!hidden) {
            EXPECT_EQ(rc, kResultShown);
            EXPECT_EQ(shown_, std::vector<int>{13575});
        } else {
            EXPECT_EQ(rc, 0) << FirstShown();
            EXPECT_TRUE(shown_.empty());
            const std::string text = Read(analysis::ShownSession()->numericOutput.Path());
            const size_t gain = text.find("MAG(V(OUT))");
            const size_t onoise = text.find("ONOISE");
            ASSERT_NE(gain, std::string::npos) << text;
            ASSERT_NE(onoise, std::string::npos) << text;
            EXPECT_LT(gain, onoise);
            EXPECT_NE(text.find("750.000m", gain), std::string::npos) << text;
            // The last series is the noise run: its one curve holds the noise.
            const auto points = Points(doc, 0);
            ASSERT_EQ(points.size(), 5u);
            for (const auto& point : points) EXPECT_NEAR(point.second, noise, 1e-3 * noise) << point.first;
            ASSERT_EQ(limits.curves.size(), 2u);
            for (size_t r = 0; r < 2; ++r) {
                EXPECT_EQ(limits.curves[r]->plotGroup, static_cast<char>('1' + r));
                EXPECT_EQ(limits.curves[r]->options, kOutputFlag | kOutputLinearX | kOutputLinearY);
            }
        }
        ExitAnalysis(doc, true);
    }
}

}  // namespace
