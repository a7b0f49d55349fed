// IMPORT and CURVEX/CURVEY in curve expressions: the calls taken out of the
// text, and a run whose curve reads a column of another circuit's numeric
// output (or a waveform file) plotting those values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "multirun/curveimport.h"
#include "multirun/series.h"
#include "multirun/userfile.h"
#include "plots/curveimports.h"
#include "tests/plots/runfixture.h"

namespace {

struct TakeCase {
    const char* text;
    int code;
    const char* left;  // the text afterwards
    std::vector<ImportCall> calls;
};

TEST(CurveImportCalls, TakenOutOfTheText) {
    const TakeCase cases[] = {
        {"IMPORT(SRC.TNO,V(B))*2", 0, "IMPORT *2", {{kImportCall, "SRC.TNO", "V(B)"}}},
        {"V(A)-CURVEY(\"waves\",\"Out\")+WAVEFORMX(\"w\",\"A\")", 0, "V(A)-CURVEY +WAVEFORMX ",
         {{kCurveYCall, "waves", "Out"}, {kCurveXCall, "w", "A"}}},
        {"MYIMPORT(1)+IMPORT_X", 0, "MYIMPORT(1)+IMPORT_X", {}},
        {"IMPORT+1", kMsgImportMissingParen, "", {}},
        {"IMPORT(SRC.TNO)", kMsgImportIllegal, "", {}},
        {"IMPORT(SRC.TNO,V(B)", kMsgImportMissingClose, "", {}},
        {"CURVEX(\"w\" \"A\")", kMsgImportExpecting, "", {}},
        {"CURVEX(W,\"A\")", kMsgImportExpecting, "", {}},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::vector<ImportCall> calls;
        std::string fault;
        ASSERT_EQ(TakeImportCalls(text, calls, fault), c.code);
        if (c.code) continue;
        EXPECT_EQ(text, c.left);
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, c.calls[i].kind);
            EXPECT_EQ(calls[i].file, c.calls[i].file);
            EXPECT_EQ(calls[i].name, c.calls[i].name);
        }
    }
}

class CurveImportRun : public twtest::AnalysisRunTest {
protected:
    CurveImportRun() : AnalysisRunTest("tw_curve_import") {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        InstallCurveImportCalls();
    }
    void TearDown() override {
        InstallCurveImports(nullptr);
        InstallCaseSeriesMaker(nullptr);
        AnalysisRunTest::TearDown();
    }
    // The Y values of the first curve in the first run, with their times.
    static std::vector<std::pair<double, double>> Points(CG2DDoc* plot) {
        std::vector<std::pair<double, double>> out;
        const PlotCurve& c = plot->Curves[0];
        for (int i = c.RunFirst[0]; i <= c.RunLast[0]; ++i)
            out.emplace_back(plot->GetValue(kSharedColumn, i), plot->GetValue(c.DataColumn[kSlotY], i));
        return out;
    }
};

TEST_F(CurveImportRun, ImportPlotsAColumnOfAnotherNumericOutput) {
    CCTDoc* source = Load("src.ckt", "src\nV1 A 0 SIN(0 1 1K)\nR1 A B 1K\nR2 B 0 1K\n.TRAN 0.1M 1M\n.PRINT TRAN V(B)\n.END\n");
    ASSERT_EQ(RunAnalysis(source, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(source), 0) << FirstShown();

    CCTDoc* reader = Load("reader.ckt", "reader\nV1 A 0 1\nR1 A 0 1K\n.TRAN 0.1M 1M\n.END\n");
    ASSERT_EQ(RunAnalysis(reader, 0), 0);
    // The file name comes upper-cased from the expression and is found as the disk spells it.
    SetSingleCurveRow(reader, 0, "T", "1+import(src.TNO, V(B))");
    ASSERT_EQ(RunOpenAnalysis(reader), 0) << FirstShown();
    const std::vector<std::pair<double, double>> points = Points(AnalysisDocumentOf(reader));
    ASSERT_GT(points.size(), 10u);
    // Between the printed rows every 0.1 ms the column is interpolated.
    for (const auto& [t, v] : points) EXPECT_NEAR(v, 1 + 0.5 * std::sin(2 * M_PI * 1e3 * t), 0.05) << t;

    // The circuit's own numeric output is being written while it runs: refused.
    ASSERT_EQ(RunAnalysis(source, 0), 0);
    SetSingleCurveRow(source, 0, "T", "IMPORT(src.TNO,V(B))");
    shown_.clear();
    EXPECT_NE(RunOpenAnalysis(source), 0);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_[0], kMsgImportBeingWritten);
}

TEST_F(CurveImportRun, EachSteppedRunReadsTheBlockOfItsValue) {
    const char* deck = "src\nV1 A 0 SIN(0 1 1K)\nR1 A B 1K\nR2 B 0 1K\n.TRAN 0.1M 1M\n.STEP R1 LIST 1K 3K\n"
                       ".PRINT TRAN V(B)\n.END\n";
    CCTDoc* source = Load("src.ckt", deck);
    ASSERT_EQ(RunAnalysis(source, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(source), 0) << FirstShown();
    CCTDoc* reader = Load("reader.ckt", deck);
    ASSERT_EQ(RunAnalysis(reader, 0), 0);
    SetSingleCurveRow(reader, 0, "T", "IMPORT(SRC.TNO,V(B))-V(B)");
    ASSERT_EQ(RunOpenAnalysis(reader), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(reader);
    ASSERT_EQ(plot->Runs.Count, 2);
    // Each run's imported column is its own divider's output: the difference
    // stays within the interpolation between printed rows.
    const PlotCurve& c = plot->Curves[0];
    for (int run = 0; run < 2; ++run)
        for (int i = c.RunFirst[static_cast<size_t>(run)]; i <= c.RunLast[static_cast<size_t>(run)]; ++i)
            EXPECT_NEAR(plot->GetValue(c.DataColumn[kSlotY], i), 0, 0.03) << run << " " << plot->GetValue(kSharedColumn, i);
}

TEST_F(CurveImportRun, EachMonteCarloCaseReadsItsOwnBlock) {
    const char* deck = "divider\nV1 A 0 1\nR1 A B 1K RA\nR2 B 0 1K RB\n.MODEL RA RES(R=1 LOT=20%)\n"
                       ".MODEL RB RES(R=1 LOT=20%)\n.TRAN 1U 2U\n"
                       ".PRINT TRAN V(B)\n.END\n";
    auto monteCarlo = [&](CCTDoc* doc) {
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        AnalysisKindSettings& limits = Limits(doc, 0);
        limits.mcOptions = kMonteCarloOn | kDistUniform;
        SetString(&limits.mcRuns, "4");
        SetString(&limits.mcSeed, "3");
    };
    CCTDoc* source = Load("mcsrc.ckt", deck);
    monteCarlo(source);
    ASSERT_EQ(RunOpenAnalysis(source), 0) << FirstShown();
    // The cases differ, so a block of another case would show.
    CG2DDoc* first = AnalysisDocumentOf(source);
    const PlotCurve& f = first->Curves[0];
    EXPECT_GT(std::fabs(first->GetValue(f.DataColumn[kSlotY], f.RunLast[0]) -
                        first->GetValue(f.DataColumn[kSlotY], f.RunLast[1])),
              1e-3);
    // The same draws again, each run reading the block of its own case.
    CCTDoc* reader = Load("mcread.ckt", deck);
    monteCarlo(reader);
    SetSingleCurveRow(reader, 0, "T", "IMPORT(MCSRC.TNO,V(B))-V(B)");
    ASSERT_EQ(RunOpenAnalysis(reader), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(reader);
    ASSERT_EQ(plot->Runs.Count, 4);
    const PlotCurve& c = plot->Curves[0];
    for (int run = 0; run < 4; ++run)
        EXPECT_NEAR(plot->GetValue(c.DataColumn[kSlotY], c.RunLast[static_cast<size_t>(run)]), 0, 1e-4) << run;
}

TEST_F(CurveImportRun, CurveYPlaysAWaveformOfAUserFile) {
    UserWaveform w;
    w.label = "Ramp";
    w.mainX = "T";
    w.labelX = "T";
    w.labelY = "V(OUT)";
    w.format = kUsrSimpleNoX;
    for (int i = 0; i <= 10; ++i) {
        UserWaveform::Point p;
        p.t = p.xr = i * 1e-4;
        p.yr = 2 * i;
        w.points.push_back(p);
    }
    ASSERT_EQ(SaveUserWaveform(dir_.File("waves.USR"), w), 0);
    CCTDoc* reader = Load("curve.ckt", "curve\nV1 A 0 1\nR1 A 0 1K\n.TRAN 0.1M 1M\n.END\n");
    ASSERT_EQ(RunAnalysis(reader, 0), 0);
    SetSingleCurveRow(reader, 0, "T", "CURVEY(\"waves\",\"Ramp\")");
    ASSERT_EQ(RunOpenAnalysis(reader), 0) << FirstShown();
    for (const auto& [t, v] : Points(AnalysisDocumentOf(reader))) EXPECT_NEAR(v, 2e4 * t, 1e-6) << t;
}

// A deck's .PRINT gives the names upper-cased: the file is found as the disk
// spells it, and a file that is not there is the one its message names.
TEST_F(CurveImportRun, CurveYOfADeckFindsItsFileAndNamesAMissingOne) {
    UserWaveform w;
    w.label = "Ramp";
    w.mainX = w.labelX = "T";
    w.labelY = "V(OUT)";
    w.format = kUsrSimpleNoX;
    for (int i = 0; i <= 10; ++i) {
        UserWaveform::Point p;
        p.t = p.xr = i * 1e-4;
        p.yr = 2 * i;
        w.points.push_back(p);
    }
    ASSERT_EQ(SaveUserWaveform(dir_.File("waves.USR"), w), 0);
    CCTDoc* reader = Load("curve.ckt", "curve\nV1 A 0 1\nR1 A 0 1K\n.TRAN 0.1M 1M\n.END\n");
    ASSERT_EQ(RunAnalysis(reader, 0), 0);
    SetSingleCurveRow(reader, 0, "T", "CURVEY(\"WAVES\",\"RAMP\")");
    ASSERT_EQ(RunOpenAnalysis(reader), 0) << FirstShown();
    for (const auto& [t, v] : Points(AnalysisDocumentOf(reader))) EXPECT_NEAR(v, 2e4 * t, 1e-6) << t;

    ASSERT_EQ(RunAnalysis(reader, 0), 0);
    SetSingleCurveRow(reader, 0, "T", "CURVEY(\"GONE\",\"RAMP\")");
    shown_.clear();
    EXPECT_NE(RunOpenAnalysis(reader), 0);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_[0], kResultReadError);
    const std::string named = PendingText() ? PendingText() : "";
    EXPECT_NE(named.find("GONE.USR"), std::string::npos) << named;
}

}  // namespace
