// Generated filters run through the program's own AC analysis: the netlist of
// a design, with the stage values wired as the stage equations assume, must
// give the designed response. A wrong node of one part shifts the corner or
// the stopband by decibels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "engine/acrun.h"
#include "filter/designer.h"
#include "filter/netlist.h"
#include "tests/plots/runfixture.h"

namespace {

class FilterNetlistRun : public twtest::AnalysisRunTest {
protected:
    FilterNetlistRun() : AnalysisRunTest("tw_filter_netlist") {}

    // DB(V(OUT)) of the deck at the listed frequencies.
    std::vector<std::pair<double, double>> RunDb(const std::string& deck, const char* frequencies) {
        CCTDoc* doc = Load("filter.ckt", deck.c_str());
        EXPECT_EQ(RunAnalysis(doc, 1), 0);
        SetSingleCurveRow(doc, 1, "F", "DB(V(OUT))");
        AnalysisKindSettings& limits = Limits(doc, 1);
        SetString(&limits.limits[0], frequencies);
        limits.sweepType = kAcStepList;
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        std::vector<std::pair<double, double>> out;
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        if (!plot || plot->Curves.empty()) return out;
        const PlotCurve& c = plot->Curves.at(0);
        for (int i = c.RunFirst.at(0); i <= c.RunLast.at(0); ++i)
            out.push_back({plot->GetValue(c.DataColumn[kSlotX], i), plot->GetValue(c.DataColumn[kSlotY], i)});
        return out;
    }
};

// The default design, a fourth-order Butterworth low-pass at 1 kHz in
// Sallen-Key stages: 3.010 dB down at 1 kHz, 24.099 dB at 2 kHz, and the
// ideal curve -10 log10(1 + (f/1k)^8) at every point of the sweep.
TEST_F(FilterNetlistRun, TheDefaultButterworthLowPassHasItsDesignedCornerAndStopband) {
    filter::FilterDesign design;
    design.SetDefaults();
    design.viewCircuit = 0;
    ASSERT_EQ(filter::DesignFilter(design, 0), 0);
    ASSERT_EQ(design.order, 4);
    std::string deck;
    ASSERT_EQ(filter::WriteFilterNetlist(design, &deck), 0);
    deck += ".END\n";
    const auto points = RunDb(deck, "125,250,500,707.1,1K,1.414K,2K,4K,8K");
    ASSERT_EQ(points.size(), 9u) << deck;
    int found = 0;
    for (const auto& [f, db] : points) {
        const double ideal = -10 * std::log10(1 + std::pow(f / 1000, 8));
        EXPECT_NEAR(db, ideal, 0.005) << "at " << f << " Hz\n" << deck;
        if (std::fabs(f - 1000) < 1e-6) {
            EXPECT_NEAR(db, -3.010, 5e-4);
            ++found;
        }
        if (std::fabs(f - 2000) < 1e-6) {
            EXPECT_NEAR(db, -24.099, 5e-4);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// Designs whose stage wiring is not written yet are refused, not written
// half: a high-pass, an odd order, an elliptic response, another circuit.
TEST(FilterNetlist, DesignsWithoutWrittenStagesAreRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        void (*change)(filter::FilterDesign&);
    } cases[] = {
        {"high-pass", [](filter::FilterDesign& d) { d.spec.type = filter::kHighPass; }},
        {"odd order",
         [](filter::FilterDesign& d) {
             d.spec.mode[filter::kLowPass] = 2;
             d.spec.lpOrder2 = 5;
             d.spec.response = filter::kButterworth;
         }},
        {"elliptic", [](filter::FilterDesign& d) { d.spec.response = filter::kElliptic; }},
        {"MFB stages",
         [](filter::FilterDesign& d) {
             for (auto& c : d.spec.stageCircuit[filter::kLowPass][filter::kButterworth]) c = filter::kMfb;
         }},
    };
    for (const Case& c : cases) {
        filter::FilterDesign design;
        design.SetDefaults();
        design.viewCircuit = 0;
        design.quiet = 0;
        c.change(design);
        ASSERT_EQ(filter::DesignFilter(design, 0), 0) << c.name;
        std::string deck = "left over";
        EXPECT_EQ(filter::WriteFilterNetlist(design, &deck), kResultNotBuilt) << c.name;
        EXPECT_TRUE(deck.empty()) << c.name;
    }
}

}  // namespace
