// A stepped run where nobody watches: the runs' own libraries alone, no
// dialog or window installed beside them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "plots/g2ddoc.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Every stepped value runs hidden to its end, each run in the plot document
// with its own curve, and nothing is shown.
TEST(UnwatchedSeries, StepsAHiddenRunWithoutItsWindows) {
    twtest::TempDir dir("tw_multirun_unwatched");
    twtest::ScopedShippedLibrary library(dir);
    const std::string savedData = GetPathSetting(kPathData);
    SetPathSetting(kPathData, dir.c_str());
    std::vector<std::string> shown;
    ScopedTestReporter reporter([&](const MessageRequest&) {
        shown.push_back(LastMessageText());
        return 0;
    });
    std::unique_ptr<CCTDoc> doc = MakeSpiceTextDocument(
        dir.File("step.ckt").c_str(),
        "divider\nV1 A 0 1\nR1 A B 1K\nR2 B 0 1K\n.TRAN 1U 10U\n.STEP R1 LIST 1K 2K 3K 4K\n.PRINT TRAN V(B)\n.END\n");
    AnalysisStartMode hidden;
    hidden.hidden = true;
    ASSERT_EQ(RunAnalysis(doc.get(), 0, hidden), 0) << LastMessageText();
    EXPECT_EQ(RunOpenAnalysis(doc.get()), 0) << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(doc.get());
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Runs.Count, 4);
    ASSERT_GE(plot->CurveCount(), 1);
    const PlotCurve& curve = plot->Curves[0];
    for (int run = 0; run < 4; ++run)
        EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotY], curve.RunLast[size_t(run)]),
                    1.0 / (run + 2), 1e-6)
            << run;
    EXPECT_TRUE(shown.empty()) << shown.front();

    ExitAnalysis(doc.get(), true);
    ClearRunContext();
    SetAnalysisKind(-1);
    SetPathSetting(kPathData, savedData.c_str());
}

}  // namespace
