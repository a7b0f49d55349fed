/*
 * Checks how curves of a run become tables in the numeric output: which curves count as FFT
 * curves, what their units are called, which X range the limits give and which rows are printed.
 * The table tests write limit texts into a document's settings, describe one curve, let the print
 * columns be chosen and have the rows written from a made-up point source. They then read the file
 * back. The output has to be begun before each table and closed before the file is read.
 */
#include "analysis/curvetables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "compiler/defines.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/symbols.h"
#include "tests/support/tempdir.h"

namespace {

// Four stored points of a run: X 0..3 us, Y 0, 1, 2, 3 V.
class Ramp : public CurvePointSource {
public:
    // Column 0 is X in seconds, and any other column gives the index as Y. Y is therefore always X
    // in microseconds, also between the stored points when the values are interpolated linearly.
    double Value(int column, int index) override { return column == 0 ? index * 1e-6 : index; }
    std::string DigitalText(const NumericCurve&, double) override { return "1"; }
};

// A transform counts only against the variable the kind does not sweep itself: F for kind 0, T for
// kind 1. Blanks and case around the variable do not matter and the transform may be nested, as in
// mag(FFT(v(1))). A name that merely begins like one, such as fftx, does not count.
TEST(CurveTables, FftCurvesAreTheFftFamilyAgainstTheirKindsVariable) {
    const struct {
        const char* x;
        const char* y;
        int kind;
        bool fft;
    } cases[] = {
        {"F", "mag(FFT(v(1)))", 0, true}, {" f ", "IFT(v(1))", 0, true}, {"T", "FFT(v(1))", 0, false},
        {"T", "IFT(v(2))", 1, true},      {"F", "v(1)", 0, false},       {"F", "fftx(v(1))", 0, false},
        {"F", "HARM(v(1))", 2, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFftCurve(c.x, c.y, c.kind), c.fft) << c.x << " " << c.y << " " << c.kind;
}

// The index is checked besides the name because names repeat: W is both flux at 4 and power at 17.
// Two units at once, or none, have no index, and -1 must give an empty name, not a null one.
TEST(CurveTables, UnitNamesFollowTheExpressionsUnitFlags) {
    const struct {
        uint32_t unit, extra;
        int index;
        const char* name;
    } cases[] = {{kUnitVoltage, 0, 0, "V"},
                 {kUnitFlux, 0, 4, "W"},
                 {kUnitFrequency, 0, 13, "Hz"},
                 {kUnitPower, 0, 17, "W"},
                 {0, kExtraTesla, 18, "Tesla"},
                 {0, kExtraAmpsPerMetre, 19, "Amps/Meter"},
                 {kUnitVoltage | kUnitCurrent, 0, -1, ""},
                 {0, 0, -1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(FindUnitIndex(c.unit, c.extra), c.index) << c.name;
        EXPECT_STREQ(UnitName(c.index), c.name);
    }
}

// The settings belong to the document, so settings_ is valid only while document_ lives.
class CurveTableRuns : public ::testing::Test {
protected:
    void SetUp() override {
        document_ = MakeSpiceTextDocument(dir_.File("amp.ckt").c_str(), "deck\nR1 1 0 1\n.END\n");
        settings_ = EnsureAnalysisSettings(document_.get());
    }
    void TearDown() override { ReleaseDefineTable(document_.get()); }
    // Replaces one limit text as if typed in the limits window. The ranges stand in field 0 for
    // kinds 0 and 1, and in field 2 for kind 2.
    void Limit(int kind, int field, const char* text) { SetString(&settings_->kinds[kind].limits[field], text); }

    twtest::TempDir dir_{"tw_curve_tables"};
    std::unique_ptr<CCTDoc> document_;
    AnalysisSettings* settings_ = nullptr;
};

TEST_F(CurveTableRuns, TheXRangeOfEachKind) {
    // The limits name the end first and the start second, so "3u,1u" gives 1 us to 3 us. The third
    // number of the kind 2 limit has no influence on the range.
    Limit(0, 0, "3u,1u");
    Limit(1, 0, "1Meg,1k");
    Limit(2, 2, "10,-2,0.5");
    const struct {
        int kind;
        int sweepType;
        double start, end;
    } cases[] = {{0, 0, 1e-6, 3e-6}, {1, 0, 1e3, 1e6}, {2, 0, -2, 10}};
    for (const auto& c : cases) {
        settings_->kinds[c.kind].sweepType = c.sweepType;
        AnalysisXRange range;
        ASSERT_EQ(GetAnalysisXRange(document_.get(), c.kind, &range), 0) << c.kind;
        EXPECT_DOUBLE_EQ(range.start, c.start) << c.kind;
        EXPECT_DOUBLE_EQ(range.end, c.end) << c.kind;
    }
    // A frequency list gives its lowest and highest entries.
    settings_->kinds[1].sweepType = 3;
    Limit(1, 0, "5k,100,2Meg,7k");
    AnalysisXRange range;
    ASSERT_EQ(GetAnalysisXRange(document_.get(), 1, &range), 0);
    EXPECT_DOUBLE_EQ(range.start, 100);
    EXPECT_DOUBLE_EQ(range.end, 2e6);
}

// A table is written only when numeric output and waveform values are both on and the run is not
// in place. In the other cases the call still returns 0, as leaving the table out is no error.
TEST_F(CurveTableRuns, TheTablesFollowTheKindsSwitches) {
    Limit(0, 0, "3u");
    AnalysisKindSettings& tran = settings_->kinds[0];
    analysis::AnalysisSession analysis(document_.get(), 0);
    NumericOutput& out = analysis.numericOutput;
    out.SetPath(dir_.File("amp.TNO"));
    out.settings = &tran;
    std::vector<NumericCurve> curves(1);
    curves[0].xExpression = "T";
    curves[0].yExpression = "v(1)";
    curves[0].yColumn = 1;
    // The last index is inclusive, so 3 stands for the four points of the ramp.
    curves[0].lastIndex = 3;
    curves[0].scaleFactorX = curves[0].scaleFactorY = "None";
    ChooseCurvePrintColumns(curves);
    Ramp ramp;
    const struct {
        bool numeric, waveforms, inPlace;
        bool written;
    } cases[] = {
        {true, true, false, true}, {false, true, false, false}, {true, false, false, false}, {true, true, true, false}};
    for (const auto& c : cases) {
        tran.numOutWrite[kIncludeNumericOutput] = c.numeric;
        tran.numOutWrite[kIncludeWaveformValues] = c.waveforms;
        analysis.mode.inPlace = c.inPlace;
        // Each case begins the file anew. Otherwise the 3.000 from the first case would still be
        // found in the cases that must not write it.
        ASSERT_EQ(out.Begin(true), 0);
        out.curveOutputWanted = true;
        // Four rows over 0 to 3 us give a step of 1 us, so each row falls on a stored point.
        EXPECT_EQ(WriteCurveNumericOutput(analysis, ramp, curves, 4), 0);
        out.Close();
        const std::string text = twtest::ReadWholeFile(dir_.File("amp.TNO"));
        // Four rows sampled at 0, 1, 2 and 3 us: the ramp's own values.
        EXPECT_EQ(text.find("3.000") != std::string::npos, c.written) << text;
    }
}

// A deck's print start leaves out the rows before it and puts the rest on
// the grid start + k*step of the run's own step, up to the stop.
TEST_F(CurveTableRuns, ADeckStartPrintsFromItselfOnTheStepGrid) {
    Limit(0, 0, "3u");
    AnalysisKindSettings& tran = settings_->kinds[0];
    analysis::AnalysisSession analysis(document_.get(), 0);
    NumericOutput& out = analysis.numericOutput;
    out.SetPath(dir_.File("amp.TNO"));
    out.settings = &tran;
    // Both switches stay on here, since without them no row would be printed at all.
    tran.numOutWrite[kIncludeNumericOutput] = tran.numOutWrite[kIncludeWaveformValues] = 1;
    std::vector<NumericCurve> curves(1);
    curves[0].xExpression = "T";
    curves[0].yExpression = "v(1)";
    curves[0].yColumn = 1;
    curves[0].lastIndex = 3;
    curves[0].scaleFactorX = curves[0].scaleFactorY = "None";
    ChooseCurvePrintColumns(curves);
    Ramp ramp;
    // Seven rows over 3 us make a step of 0.5 us. A start of 1.2 us gives 1.2, 1.7, 2.2 and 2.7,
    // and the next one, 3.2, lies past the stop. An empty start prints from 0.
    const struct {
        const char* start;
        std::vector<double> rows;  // the times printed, in us (the ramp's Y is the same number)
    } cases[] = {
        {"1.5u", {1.5, 2, 2.5, 3}},
        {"1.2u", {1.2, 1.7, 2.2, 2.7}},  // the stop is off the grid: no row past it
        {"", {0, 0.5, 1, 1.5, 2, 2.5, 3}},
    };
    for (const auto& c : cases) {
        tran.deckPrintStart = c.start;
        ASSERT_EQ(out.Begin(true), 0);
        out.curveOutputWanted = true;
        EXPECT_EQ(WriteCurveNumericOutput(analysis, ramp, curves, 7), 0);
        out.Close();
        std::vector<double> rows;
        std::istringstream lines(twtest::ReadWholeFile(dir_.File("amp.TNO")));
        for (std::string line; std::getline(lines, line);) {
            double t = 0, v = 0;
            // Headings and blank lines do not begin with two numbers and are skipped, so only
            // table rows are collected.
            if (std::sscanf(line.c_str(), " %lg %lg", &t, &v) != 2) continue;
            EXPECT_NEAR(v, t * 1e6, 1e-9) << line;
            rows.push_back(t * 1e6);
        }
        // The counts must agree before the rows are compared by index.
        ASSERT_EQ(rows.size(), c.rows.size()) << c.start;
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i], c.rows[i], 1e-9) << c.start;
    }
}

}  // namespace
