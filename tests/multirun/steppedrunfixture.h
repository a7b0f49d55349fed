// The set-up of tests that measure stepped runs: the analysis run fixture with
// the multirun case series and the performance functions installed, and a run
// of a deck with lines added before its end.
#pragma once

#include <string>

#include "analysis/rundriver.h"
#include "expr/services.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "tests/plots/runfixture.h"

namespace twtest {

class SteppedRunTest : public AnalysisRunTest {
protected:
    explicit SteppedRunTest(const char* folder) : AnalysisRunTest(folder) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        InstallPerformanceExpressions(&performance_);
    }
    void TearDown() override {
        InstallPlotBinding(nullptr);
        InstallPerformance(nullptr);
        InstallCurveFunctions(nullptr);
        InstallCaseSeriesMaker(nullptr);
        InstallPlotRunStates(nullptr);
        AnalysisRunTest::TearDown();
    }
    // Runs the deck's analysis with the lines `extra` added before its end.
    CG2DDoc* RunWithLines(const char* name, const char* deck, const char* extra) {
        std::string text = deck;
        text.insert(text.rfind(".END"), extra);
        CCTDoc* doc = Load(name, text.c_str());
        EXPECT_EQ(RunAnalysis(doc, 0), 0) << FirstShown();
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        return AnalysisDocumentOf(doc);
    }
    PerformanceExpressions performance_;
};

}  // namespace twtest
