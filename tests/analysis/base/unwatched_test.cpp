// An analysis started where nobody watches: the run's own library alone, no
// dialog installed beside it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// The analysis window belongs to the plot windows; a run that shows one opens
// and closes it here.
class CountingWindows : public AnalysisWindowPort {
public:
    int OpenAnalysisWindow(CCTDoc*, int) override { return ++opened, 0; }
    void CloseAnalysisWindow(CCTDoc*) override { ++closed; }
    int opened = 0, closed = 0;
};

struct UnwatchedStart {
    const char* name;
    AnalysisStartMode mode;
    int windows;  // analysis windows opened and closed
};

class UnwatchedAnalysis : public ::testing::TestWithParam<UnwatchedStart> {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        savedData_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
    }
    void TearDown() override {
        if (document_) ExitAnalysis(document_.get(), true);
        SetPathSetting(kPathData, savedData_.c_str());
        ClearRunContext();
        SetAnalysisKind(-1);
        library_.reset();
    }

    twtest::TempDir dir_{"tw_analysis_unwatched"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::string savedData_;
    CountingWindows windows_;
    ScopedPort<AnalysisWindowPort> windowsPort_{InstallAnalysisWindows, &windows_};
    std::unique_ptr<CCTDoc> document_;
    std::vector<std::string> shown_;
    ScopedTestReporter reporter_{[this](const MessageRequest&) {
        shown_.push_back(LastMessageText());
        return 0;
    }};
};

// No dialog opens beside the analysis and none is missed: the start succeeds,
// its numeric output goes to the data folder, and the end closes what opened.
TEST_P(UnwatchedAnalysis, StartsAndEndsWithoutItsDialogs) {
    ASSERT_FALSE(AnalysisDialogs().LimitsDocument());
    document_ = MakeSpiceTextDocument(dir_.File("amp.ckt").c_str(), "deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n");
    EnsureAnalysisSettings(document_.get())->kinds[0].numOutWrite[kIncludeNumericOutput] = true;
    ASSERT_EQ(RunAnalysis(document_.get(), 0, GetParam().mode), 0) << LastMessageText();
    ASSERT_NE(analysis::ShownSession(), nullptr);
    EXPECT_GT(analysis::ShownSession()->engine.MatrixSize, 0);
    EXPECT_EQ(analysis::ShownSession()->numericOutput.Path(), dir_.File("amp.TNO"));
    EXPECT_EQ(windows_.opened, GetParam().windows);

    CloseAnalysis(document_.get());
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    EXPECT_EQ(RunningAnalysisKind(), -1);
    EXPECT_EQ(windows_.closed, GetParam().windows);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
}

INSTANTIATE_TEST_SUITE_P(Modes, UnwatchedAnalysis,
                         ::testing::Values(UnwatchedStart{"Windowed", {}, 1},
                                           UnwatchedStart{"Hidden", {.hidden = true}, 0},
                                           UnwatchedStart{"InPlace", {.inPlace = true}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
