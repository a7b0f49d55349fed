// A stepped and a seeded Monte Carlo transient run as batch jobs write the
// same numeric output, byte for byte, and store the same curves whether their
// cases run one after another or on several workers.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "app/compose.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/cmdline.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "plots/g2ddoc.h"
#include "shell/app.h"
#include "shell/batch.h"
#include "shell/document.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

[[maybe_unused]] const bool cwt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// A diode clipper behind an RC filter: its operating point has device tables.
const char* const kDeck =
    "clipped filter\nV1 IN 0 SIN(1 2 10K)\nR1 IN MID 1K RM\nC1 MID 0 10N CM\nR2 MID OUT 2K RM\n"
    "D1 OUT 0 DX\nC2 OUT 0 1N\n.MODEL RM RES(R=1 DEV=5%)\n.MODEL CM CAP(C=1 LOT=10%)\n.MODEL DX D(IS=1E-14)\n"
    ".TRAN 1U 200U\n.PRINT TRAN V(OUT) V(MID)\n.END\n";

struct JobOutput {
    std::string numeric;  // the numeric output file
    std::vector<std::string> captions;
    std::vector<std::vector<double>> runs;  // per run: every stored value of every curve
};

class CaseWorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComposeApplication();
        ASSERT_TRUE(dir_.Valid());
        SetHomeDirectory(dir_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        SetPathSetting(kPathData, dir_.c_str());
    }
    void TearDown() override {
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }

    // Runs the deck as a batch job's transient analysis with the cases on
    // `workers` workers; `configure` sets the circuit up as the user would.
    JobOutput Run(const std::string& deck, int workers, const std::function<void(CCTDoc*)>& configure) {
        const std::string path = dir_.File("deck.ckt");
        std::ofstream(path, std::ios::binary) << deck;
        CurrentRunContext().caseWorkers = workers;
        JobOutput out;
        CDoc* job = BatchJobs().OpenJob(path.c_str(), kDocText);
        EXPECT_NE(job, nullptr);
        if (!job) return out;
        auto* circuit = dynamic_cast<CCTDoc*>(job);
        if (configure) configure(circuit);
        BatchRunFigures figures;
        EXPECT_EQ(BatchJobs().RunAnalysis(job, 0, &figures), 0);
        std::string numericPath;
        if (const OpenAnalysis* open = CurrentAnalysis()) numericPath = open->numericOutput.Path();
        if (CG2DDoc* plot = AnalysisDocumentOf(circuit)) {
            out.captions = plot->SeriesCaptions;
            for (int run = 0; run < plot->Runs.Count; ++run) {
                out.runs.emplace_back();
                for (const PlotCurve& c : plot->Curves) {
                    if (static_cast<size_t>(run) >= c.RunFirst.size()) continue;
                    for (int i = c.RunFirst[static_cast<size_t>(run)]; i <= c.RunLast[static_cast<size_t>(run)]; ++i)
                        out.runs.back().push_back(plot->GetValue(c.DataColumn[kSlotY], i));
                }
            }
        }
        BatchJobs().CloseAnalysis(job);
        BatchJobs().CloseJob(job);
        CurrentRunContext().caseWorkers = 0;
        std::ifstream in(numericPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        out.numeric = text.str();
        return out;
    }

    twtest::TempDir dir_{"tw_caseworkers"};
    CSimulatorApp app_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

std::string cwt_Deck(const char* extra) {
    std::string deck = kDeck;
    return deck.insert(deck.find(".END"), extra);
}

TEST_F(CaseWorkersTest, SteppedAndMonteCarloRunsEqualOneWorkerByteForByte) {
    const auto monteCarlo = [](CCTDoc* circuit) {
        AnalysisKindSettings& kind = EnsureAnalysisSettings(circuit)->kinds[0];
        kind.mcOptions = kMonteCarloOn | 1;
        SetString(&kind.mcRuns, "9");
        SetString(&kind.mcSeed, "7");
    };
    struct Case {
        const char* name;
        std::string deck;
        std::function<void(CCTDoc*)> configure;
        size_t runs;
    } cases[] = {
        {"stepped", cwt_Deck(".STEP R2 LIST 500 1K 2K 5K 10K\n"), nullptr, 5},
        {"monte carlo", cwt_Deck(""), monteCarlo, 9},
        // Each temperature's cases in turn; a stepped symbol compiles the circuit anew each case.
        {"two temperatures", cwt_Deck(".TEMP 27 85\n.STEP R2 LIST 1K 3K 9K\n"), nullptr, 6},
        {"stepped symbol", cwt_Deck(".PARAM RV=1K\nR3 OUT 0 {RV}\n.STEP PARAM RV LIST 500 2K 8K\n"), nullptr, 3},
    };
    for (const Case& c : cases) {
        const JobOutput one = Run(c.deck, 1, c.configure);
        const JobOutput four = Run(c.deck, 4, c.configure);
        ASSERT_FALSE(one.numeric.empty()) << c.name;
        EXPECT_EQ(one.captions.size(), c.runs) << c.name;
        EXPECT_EQ(one.captions, four.captions) << c.name;
        EXPECT_EQ(one.runs, four.runs) << c.name;
        EXPECT_TRUE(one.numeric == four.numeric) << c.name << "\n--- one worker\n"
                                                 << one.numeric.substr(0, 3000) << "\n--- four\n"
                                                 << four.numeric.substr(0, 3000);
        // The cases differ: the steps and draws reached the circuits.
        ASSERT_EQ(one.runs.size(), c.runs) << c.name;
        EXPECT_GT(one.runs[1].size(), 100u) << c.name;
        EXPECT_NE(one.runs[0], one.runs[1]) << c.name;
    }
}

}  // namespace
