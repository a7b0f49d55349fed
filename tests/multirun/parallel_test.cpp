// Monte Carlo and stepped transient cases made on several workers give exactly
// the numbers of one worker, case by case.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/memory.h"
#include "document/cfanalysis.h"
#include "models/modelstmt.h"
#include "multirun/parallel.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Runs an RC low-pass netlist through RunTransientCasesInParallel twice per deck, first with one
// worker as the reference and then with two or three, and compares the outcomes index by index.
// Run turns deck text, a worker count and an optional callback into a request; the callback
// switches Monte Carlo on in the circuit's settings. finalSolution is compared for exact equality,
// so a result that depended on how cases were shared out would show as a mismatch. Two tests edit
// this text by searching it, so the R1 line and .END must keep their spelling.
const char* const kFilter =
    "rc filter\nV1 IN 0 SIN(0 1 10K)\nR1 IN OUT 1K RM\nC1 OUT 0 100N CM\nR2 OUT 0 10K RM\n"
    ".MODEL RM RES(R=1 DEV=5%)\n.MODEL CM CAP(C=1 LOT/GAUSS=10%)\n.END\n";

class ParallelCases : public ::testing::Test {
protected:
    void SetUp() override { library_.emplace(dir_); }
    void TearDown() override { library_.reset(); }

    std::vector<CaseOutcome> Run(const char* deck, int workers, std::function<void(CCTDoc*)> configure) {
        ParallelCaseRequest request;
        request.path = dir_.File("filter.ckt");
        request.text = deck;
        // 200 us is two periods of the 10 kHz source.
        request.limits.tmax = 200e-6;
        request.limits.points = 50;
        request.configure = std::move(configure);
        request.workers = workers;
        std::vector<CaseOutcome> outcomes;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_EQ(RunTransientCasesInParallel(request, outcomes), 0);
        return outcomes;
    }

    twtest::TempDir dir_{"tw_parallel_cases"};
    // Optional so that it is built in SetUp and gone after TearDown, while dir_, which it is
    // constructed from, still exists.
    std::optional<twtest::ScopedShippedLibrary> library_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

TEST_F(ParallelCases, MonteCarloCasesOnThreeWorkersEqualThoseOfOne) {
    const auto monteCarlo = [](CCTDoc* document) {
        AnalysisKindSettings& kind = CircuitAnalysisSettings(document)->kinds[0];
        kind.mcOptions = kMonteCarloOn | kDistUniform;
        // 13 runs do not divide evenly among three workers (3 * 4 + 1), so the shares must differ.
        SetString(&kind.mcRuns, "13");
        SetString(&kind.mcSeed, "3");
    };
    const std::vector<CaseOutcome> one = Run(kFilter, 1, monteCarlo);
    const std::vector<CaseOutcome> three = Run(kFilter, 3, monteCarlo);
    ASSERT_EQ(one.size(), 13u);
    ASSERT_EQ(three.size(), 13u);
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].code, 0);
        EXPECT_GT(one[i].points, 10);
        EXPECT_EQ(one[i].points, three[i].points) << i;
        EXPECT_EQ(one[i].finalSolution, three[i].finalSolution) << i;
    }
    // Guards the comparison above: if the tolerances were not applied, all runs would be equal and
    // the worker check would prove nothing.
    EXPECT_NE(one[0].finalSolution, one[1].finalSolution);
}

TEST_F(ParallelCases, SteppedCasesKeepTheirOrder) {
    // Four characters, the length of .END, are swapped for the .STEP line and a new .END; the old
    // newline stays behind it.
    const std::string deck =
        std::string(kFilter).replace(std::string(kFilter).find(".END"), 4, ".STEP R2 LIST 1K 2K 5K 10K\n.END");
    const std::vector<CaseOutcome> one = Run(deck.c_str(), 1, nullptr);
    const std::vector<CaseOutcome> two = Run(deck.c_str(), 2, nullptr);
    ASSERT_EQ(one.size(), 4u);
    for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].finalSolution, two[i].finalSolution) << i;
}

TEST_F(ParallelCases, SymbolsSteppedOrDrawnOnWorkersEqualOneWorker) {
    // 15 is the length of "R1 IN OUT 1K RM". R1 then takes its value from the symbol RV and no
    // longer names model RM.
    const std::string base = std::string(kFilter).replace(std::string(kFilter).find("R1 IN OUT 1K RM"), 15, "R1 IN OUT {RV}");
    // Works on a copy of base, so each deck starts from the same text.
    const auto at = [&base](const char* lines) { return std::string(base).replace(base.find(".END"), 4, lines); };
    const auto monteCarlo = [](CCTDoc* document) {
        AnalysisKindSettings& kind = CircuitAnalysisSettings(document)->kinds[0];
        kind.mcOptions = kMonteCarloOn | kDistUniform;
        SetString(&kind.mcRuns, "7");
        SetString(&kind.mcSeed, "5");
    };
    const std::pair<std::string, std::function<void(CCTDoc*)>> cases[] = {
        {at(".PARAM RV=1K\n.STEP PARAM RV LIST 500 1K 2K 5K\n.END"), nullptr},
        {at(".DEFINE {LOT=20%} RV 1K\n.END"), monteCarlo},
    };
    for (const auto& [deck, configure] : cases) {
        const std::vector<CaseOutcome> one = Run(deck.c_str(), 1, configure);
        const std::vector<CaseOutcome> three = Run(deck.c_str(), 3, configure);
        ASSERT_GT(one.size(), 3u) << deck;
        ASSERT_EQ(one.size(), three.size());
        for (size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].code, 0);
            EXPECT_EQ(one[i].finalSolution, three[i].finalSolution) << deck << i;
        }
        // The symbol's values reach the circuit: the runs differ.
        EXPECT_NE(one[0].finalSolution, one[1].finalSolution) << deck;
    }
}

}  // namespace
