// A run of the 2D analysis document where nobody watches: the plot runs' own
// library alone, every window-side port on its null object.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/session.h"
#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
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
        ClearCompileErrorLocation();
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

}  // namespace
