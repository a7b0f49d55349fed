// A run of the 2D analysis document where nobody watches: the plot runs' own
// library alone, every window-side port on its null object.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/session.h"
#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/ownrun.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/runenv.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/acrun.h"
#include "plots/g2ddoc.h"
#include "plots/plotdocuments.h"
#include "plots/plotwindowport.h"
#include "plots/schematicport.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

class UnwatchedPlotRun : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        savedData_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
        InstallPlotDocuments();
    }
    void TearDown() override {
        if (document_) {
            ExitAnalysis(document_.get(), true);
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
        InstallAnalysisWindows(nullptr);
        InstallAnalysisDocuments(nullptr);
        SetPathSetting(kPathData, savedData_.c_str());
        ClearRunContext();
        SetAnalysisKind(-1);
        library_.reset();
    }

    twtest::TempDir dir_{"tw_plots_unwatched"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::string savedData_;
    std::unique_ptr<CCTDoc> document_;
    std::vector<std::string> shown_;
    ScopedTestReporter reporter_{[this](const MessageRequest&) {
        shown_.push_back(LastMessageText());
        return 0;
    }};
};

// The analysis window, the run's progress, its animation steps, the warning
// about its points and the schematic are all the window side's: with none of
// them the run stores its points and writes its curve table, and nothing asks.
TEST_F(UnwatchedPlotRun, StoresItsPointsAndWritesItsTableWithNoWindowSide) {
    for (const PortSlotEntry* slot : PortSlots()) {
        const std::string name = slot->Name();
        if (name == "PlotWindowPort" || name == "SchematicRunValuesPort") {
            EXPECT_FALSE(slot->Installed()) << name;
        }
    }
    document_ = MakeSpiceTextDocument(dir_.File("rc.ckt").c_str(),
                                      "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
                                      ".TRAN 0.1M 5M\n.PRINT TRAN V(OUT)\n.END\n");
    ASSERT_EQ(RunAnalysis(document_.get(), 0), 0) << LastMessageText();
    ASSERT_EQ(RunOpenAnalysis(document_.get()), 0) << LastMessageText();
    EXPECT_TRUE(shown_.empty()) << shown_.front();

    CG2DDoc* plot = AnalysisDocumentOf(document_.get());
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->MainView(), nullptr);
    ASSERT_EQ(plot->Runs.Count, 1);
    ASSERT_GE(plot->CurveCount(), 1);
    EXPECT_EQ(plot->Curves[0].ExprText[kAxisY], "V(OUT)");
    // v(out) = 1 - exp(-t / 1ms): at 5 ms the capacitor is nearly charged.
    const PlotCurve& out = plot->Curves[0];
    EXPECT_NEAR(out.DataMax[kAxisY], 1.0 - std::exp(-5.0), 1e-3);
    const std::string table = twtest::ReadWholeFile(dir_.File("rc.TNO"));
    EXPECT_NE(table.find("V(OUT)"), std::string::npos) << table;
}

// What a run left: every curve's stored Y values, and its numeric output
// without the lines that name the time of day.
struct RunResult {
    std::vector<std::vector<double>> curves;
    std::string table;
};

RunResult ResultOf(CCTDoc* circuit, const std::string& tablePath) {
    RunResult result;
    CG2DDoc* plot = AnalysisDocumentOf(circuit);
    if (!plot) return result;
    for (const PlotCurve& c : plot->Curves) {
        std::vector<double>& values = result.curves.emplace_back();
        for (int i = 0; i <= c.PointIndex; ++i) values.push_back(plot->GetValue(c.DataColumn[kSlotY], i));
    }
    std::istringstream lines(twtest::ReadWholeFile(tablePath));
    const std::regex clock("[0-9]{1,2}:[0-9]{2}:[0-9]{2}");
    for (std::string line; std::getline(lines, line);)
        if (!std::regex_search(line, clock)) result.table += line + "\n";
    return result;
}

// Two sessions on two circuits alive at once, run one after the other on one
// thread, each end as its circuit's run alone ends: neither run reads the
// other's circuit, writes into the other's numeric output or finds its state
// reset by the other's start; and neither is the analysis the windows show.
TEST_F(UnwatchedPlotRun, TwoSessionsAliveAtOnceEachRunAsAlone) {
    struct Deck {
        const char* name;
        const char* text;
        int kind;
        const char* table;
    };
    const Deck decks[] = {
        {"rc.ckt",
         "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 5M\n.PRINT TRAN V(OUT)\n.END\n",
         0, "rc.TNO"},
        {"lowpass.ckt",
         "Low pass\nV1 A 0 AC 1\nR1 A B 1K\nC1 B 0 1N\nR2 B 0 10K\n.AC DEC 10 1K 10MEG\n.PRINT AC VDB(B)\n.END\n", 1,
         "lowpass.ANO"},
    };
    AnalysisStartMode hidden;
    hidden.hidden = true;
    std::vector<std::unique_ptr<CCTDoc>> circuits;
    for (const Deck& deck : decks)
        circuits.push_back(MakeSpiceTextDocument(dir_.File(deck.name).c_str(), deck.text));
    const auto release = [&] {
        for (auto& circuit : circuits) {
            ReleaseSpiceReader(circuit.get());
            ReleaseDefineTable(circuit.get());
        }
    };

    // Each alone: its session opened, run and closed before the next opens.
    std::vector<RunResult> alone;
    for (size_t i = 0; i < 2; ++i) {
        std::unique_ptr<analysis::AnalysisSession> session =
            analysis::OpenSession(circuits[i].get(), decks[i].kind, hidden);
        ASSERT_NE(session, nullptr) << LastMessageText();
        ASSERT_EQ(RunSession(*session), 0) << LastMessageText();
        alone.push_back(ResultOf(circuits[i].get(), dir_.File(decks[i].table)));
        analysis::CloseSession(std::move(session));
    }
    ASSERT_FALSE(alone[0].curves.empty());
    ASSERT_FALSE(alone[1].curves.empty());
    ASSERT_GT(alone[0].curves[0].size(), 10u);
    ASSERT_NE(alone[0].table.find("V(OUT)"), std::string::npos) << alone[0].table;
    ASSERT_NE(alone[1].table.find("DB(V(B))"), std::string::npos) << alone[1].table;

    // Both open before either runs; the second's start comes between the
    // first's start and its run.
    std::unique_ptr<analysis::AnalysisSession> first = analysis::OpenSession(circuits[0].get(), decks[0].kind, hidden);
    std::unique_ptr<analysis::AnalysisSession> second = analysis::OpenSession(circuits[1].get(), decks[1].kind, hidden);
    ASSERT_NE(first, nullptr) << LastMessageText();
    ASSERT_NE(second, nullptr) << LastMessageText();
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    ASSERT_EQ(RunSession(*first), 0) << (shown_.empty() ? std::string() : shown_.front());
    ASSERT_EQ(RunSession(*second), 0) << LastMessageText();
    const RunResult together[] = {ResultOf(circuits[0].get(), dir_.File(decks[0].table)),
                                  ResultOf(circuits[1].get(), dir_.File(decks[1].table))};
    analysis::CloseSession(std::move(second));
    analysis::CloseSession(std::move(first));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(together[i].curves, alone[i].curves) << decks[i].name;
        EXPECT_EQ(together[i].table, alone[i].table) << decks[i].name;
    }
    release();
}

// The band edges of the last filter design reach every AC run: a Log sweep
// of ten points a decade takes fine steps within 1 % of each edge, and none
// once the edges are cleared.
TEST_F(UnwatchedPlotRun, AcSweepStepsFinelyAtTheFilterBandEdges) {
    struct Reset {
        ~Reset() { SetFilterBandFocus(0, 0); }
    } reset;
    document_ = MakeSpiceTextDocument(dir_.File("band.ckt").c_str(),
                                      "Band\nV1 A 0 AC 1\nR1 A B 1K\nC1 B 0 1U\n.AC DEC 10 10 100K\n"
                                      ".PRINT AC VDB(B)\n.END\n");
    AnalysisStartMode hidden;
    hidden.hidden = true;
    const auto pointsNear = [&](double low, double high) {
        SetFilterBandFocus(low, high);
        std::unique_ptr<analysis::AnalysisSession> session = analysis::OpenSession(document_.get(), 1, hidden);
        EXPECT_NE(session, nullptr) << LastMessageText();
        std::vector<int> counts(2, 0);
        if (!session) return counts;
        EXPECT_EQ(RunSession(*session), 0) << LastMessageText();
        CG2DDoc* plot = AnalysisDocumentOf(document_.get());
        if (plot && plot->CurveCount() > 0) {
            const PlotCurve& c = plot->Curves[0];
            for (int i = 0; i <= c.PointIndex; ++i) {
                const double f = plot->GetValue(c.DataColumn[kSlotX], i);
                if (std::fabs(f / 950 - 1) < 0.01) ++counts[0];
                if (std::fabs(f / 1050 - 1) < 0.01) ++counts[1];
            }
        }
        analysis::CloseSession(std::move(session));
        return counts;
    };
    // (100K / 10)^0.0002 = 1.00184: about ten points across each 2 % window.
    const std::vector<int> focused = pointsNear(950, 1050);
    EXPECT_GE(focused[0], 9);
    EXPECT_GE(focused[1], 9);
    const std::vector<int> plain = pointsNear(0, 0);
    EXPECT_LE(plain[0], 1);
    EXPECT_LE(plain[1], 1);
}

// The model cards of the shipped BSIM3 inverter deck, for a chain of its inverters.
std::string Bsim3ModelCards() {
    std::istringstream lines(twtest::ReadWholeFile(std::string(TW_SOURCE_DIR) + "/tests/spice3/bsim3-inverter.ckt"));
    std::string cards;
    bool inModel = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".MODEL", 0) == 0) inModel = true;
        else if (line.rfind("+", 0) != 0) inModel = false;
        if (inModel) cards += line + "\n";
    }
    return cards;
}

// Two different circuits, a BSIM3 inverter chain and a diode rectifier, each
// run its transient in a session of its own on a thread of its own, at the
// same time: each ends as its serial run does, to the bit in its curves and
// byte for byte in its numeric output. Neither compile nor run waits for the
// other's or reads what the other's thread set.
// A digital curve's Y range is "N/A" whatever its row said; a SPICE text's
// rows come from its statements, so running one leaves the text unchanged and
// closing it asks nothing (a batch run printed "Save changes in ...?").
TEST_F(UnwatchedPlotRun, ADigitalCurveOfATextLeavesTheTextUnchanged) {
    document_ = MakeSpiceTextDocument(dir_.File("digital.ckt").c_str(),
                                      "Digital print\nU1 STIM(1,1) $G_DPWR $G_DGND Y IO_STD TIMESTEP=10N\n"
                                      "+ 0 0 50N 1 100N 0 150N 1\nU2 INV $G_DPWR $G_DGND Y Z DLY IO_STD\n"
                                      ".MODEL DLY UGATE\n.TRAN 1N 200N\n.PRINT TRAN D(Y) D(Z)\n.END\n");
    AnalysisStartMode hidden;
    hidden.hidden = true;
    std::unique_ptr<analysis::AnalysisSession> session =
        analysis::OpenSession(document_.get(), kAnalysisTransient, hidden);
    ASSERT_NE(session, nullptr) << LastMessageText();
    EXPECT_EQ(RunSession(*session), 0) << LastMessageText();
    analysis::CloseSession(std::move(session));
    EXPECT_FALSE(document_->IsModified());
}

TEST_F(UnwatchedPlotRun, TwoCircuitsOnTwoThreadsEachEndAsTheirSerialRun) {
    struct Deck {
        std::string name, text, table;
    };
    std::string chain = "BSIM3 inverter chain\nVDD SUP 0 3.3\nVIN N0 0 PULSE(0 3.3 1N 0.2N 0.2N 4N 10N)\n";
    for (int k = 0; k < 6; ++k) {
        const std::string in = "N" + std::to_string(k), out = "N" + std::to_string(k + 1);
        chain += "MP" + std::to_string(k) + " " + out + " " + in + " SUP SUP PCH L=0.35U W=4U AD=4P AS=4P\n";
        chain += "MN" + std::to_string(k) + " " + out + " " + in + " 0 0 NCH L=0.35U W=2U AD=2P AS=2P\n";
        chain += "C" + std::to_string(k) + " " + out + " 0 10F\n";
    }
    chain += Bsim3ModelCards() + ".TRAN 0.05N 12N 0 0.01N\n.PRINT TRAN V(N1) V(N6)\n.END\n";
    const Deck decks[] = {
        {"chain.ckt", chain, "chain.TNO"},
        {"rectifier.ckt",
         "Bridge rectifier\nV1 A B SIN(0 10 50)\nD1 A P DX\nD2 B P DX\nD3 M A DX\nD4 M B DX\nRL P M 1K\nCL P M 100U\n"
         "RG B 0 1MEG\n.MODEL DX D(IS=1E-14 RS=0.5 CJO=10P)\n.TRAN 0.1M 60M\n.PRINT TRAN V(P,M)\n.END\n",
         "rectifier.TNO"},
    };
    AnalysisStartMode hidden;
    hidden.hidden = true;
    std::vector<std::unique_ptr<CCTDoc>> circuits;
    for (const Deck& deck : decks)
        circuits.push_back(MakeSpiceTextDocument(dir_.File(deck.name.c_str()).c_str(), deck.text.c_str()));
    // One run as it would be alone; `out` holds its result or why it failed.
    const auto run = [&](size_t i, RunResult& out, std::string& failure) {
        std::unique_ptr<analysis::AnalysisSession> session =
            analysis::OpenSession(circuits[i].get(), kAnalysisTransient, hidden);
        if (!session) {
            failure = std::string("open: ") + LastMessageText();
            return;
        }
        if (RunSession(*session) != 0) failure = std::string("run: ") + LastMessageText();
        out = ResultOf(circuits[i].get(), dir_.File(decks[i].table.c_str()));
        analysis::CloseSession(std::move(session));
    };

    RunResult serial[2];
    for (size_t i = 0; i < 2; ++i) {
        std::string failure;
        run(i, serial[i], failure);
        ASSERT_EQ(failure, "") << decks[i].name;
        ASSERT_FALSE(serial[i].curves.empty()) << decks[i].name;
        ASSERT_GT(serial[i].curves[0].size(), 50u) << decks[i].name;
    }

    RunResult together[2];
    std::string failures[2];
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            compiler::OwnRun own;
            core::EnvironmentScope scope(own.environment);
            run(i, together[i], failures[i]);
        });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(failures[i], "") << decks[i].name;
        EXPECT_EQ(together[i].curves, serial[i].curves) << decks[i].name;
        EXPECT_EQ(together[i].table, serial[i].table) << decks[i].name;
    }
    for (auto& circuit : circuits) {
        ReleaseSpiceReader(circuit.get());
        ReleaseDefineTable(circuit.get());
    }
}

}  // namespace

namespace {

// The value of a stored curve at time t, between its points.
double CurveAt(CG2DDoc* plot, const PlotCurve& c, double t) {
    double x0 = 0.0, y0 = 0.0;
    for (int i = 0; i <= c.PointIndex; ++i) {
        const double x = plot->GetValue(c.DataColumn[kSlotX], i), y = plot->GetValue(c.DataColumn[kSlotY], i);
        if (x >= t) return i == 0 || x == x0 ? y : y0 + (y - y0) * (t - x0) / (x - x0);
        x0 = x;
        y0 = y;
    }
    return y0;
}

// A PWL source with a TRIGGER holds its first value until the trigger turns
// true, then runs its table from that moment (not from the run's start), and
// starts again when the trigger turns true the next time.
TEST_F(UnwatchedPlotRun, ATriggeredPwlRunsItsTableFromTheTrigger) {
    document_ = MakeSpiceTextDocument(dir_.File("trigger.ckt").c_str(),
                                      "triggered PWL\n"
                                      "VIN IN 0 PULSE (0 2 1n 1p 1p 3n 6n)\n"
                                      ".SUBCKT K OUT IN\n"
                                      "VK OUT 0 PWL NOBRKPNTS TRIGGER={V(IN)>=1}\n+ (0,0) (1e-9,1)\n"
                                      ".ENDS\n"
                                      "X1 K1 IN K\nR1 K1 0 1K\n"
                                      ".TRAN 10p 9n 0 10p\n.PRINT TRAN V(K1)\n.END\n");
    ASSERT_EQ(RunAnalysis(document_.get(), 0), 0) << LastMessageText();
    ASSERT_EQ(RunOpenAnalysis(document_.get()), 0) << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(document_.get());
    ASSERT_NE(plot, nullptr);
    ASSERT_GE(plot->CurveCount(), 1);
    const PlotCurve& k = plot->Curves[0];
    // The trigger is taken at the first point after the input crosses 1 V:
    // within one 10 ps step of 1 ns and of 7 ns.
    const std::pair<double, double> expected[] = {{0.5e-9, 0.0}, {1.5e-9, 0.5}, {2.5e-9, 1.0}, {4.5e-9, 0.0},
                                                  {7.5e-9, 0.5}, {8.5e-9, 1.0}};
    for (auto [t, v] : expected) EXPECT_NEAR(CurveAt(plot, k, t), v, 0.015) << t;
}

}  // namespace

namespace {

// The output currents of G sources written with VALUE and TABLE, at the top
// level and inside a subcircuit: each the current from its + pin through the
// source to its - pin, here 1 mA into a 1 kilohm load at V(IN) = 1 V.
TEST_F(UnwatchedPlotRun, BehaviouralCurrentSourcesGiveTheirCurrents) {
    document_ = MakeSpiceTextDocument(dir_.File("gcurrent.ckt").c_str(),
                                      "G currents\n"
                                      "VIN IN 0 1\n"
                                      "G1 0 A TABLE {V(IN)} = 0,0 2,2m\nRA A 0 1K\n"
                                      "G2 0 B VALUE = {V(IN)*1m}\nRB B 0 1K\n"
                                      ".SUBCKT T OUT IN\nG1 0 OUT TABLE {V(IN)} = (0,0) (2,2m)\nR1 OUT 0 1K\n.ENDS\n"
                                      "X1 C IN T\n"
                                      ".TRAN 1n 10n\n.PRINT TRAN I(G1) I(G2) I(X1.G1) V(A)\n.END\n");
    ASSERT_EQ(RunAnalysis(document_.get(), 0), 0) << LastMessageText();
    ASSERT_EQ(RunOpenAnalysis(document_.get()), 0) << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(document_.get());
    ASSERT_NE(plot, nullptr);
    ASSERT_GE(plot->CurveCount(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(CurveAt(plot, plot->Curves[i], 5e-9), 1e-3, 1e-9) << i;
    EXPECT_NEAR(CurveAt(plot, plot->Curves[3], 5e-9), 1.0, 1e-6);
}

}  // namespace
