// A run of the 2D analysis document where nobody watches: the plot runs' own
// library alone, every window-side port on its null object.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace
