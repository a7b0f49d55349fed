// A schematic whose stimulus drives an inverter through a wire: it simulates,
// and the Path dialog opened from its parts lights the path on the drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "analysis/ui/pathdlg.h"
#include "analysis/start.h"
#include "compiler/compiled.h"
#include "digital/levels.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "shell/ui/colortable.h"
#include "tests/plots/runfixture.h"
#include "tests/schematic/geom_fixture.h"

namespace {

class SchematicDigital : public twtest::AnalysisRunTest {
protected:
    SchematicDigital() : AnalysisRunTest("tw_schematic_digital") {}

    void SetUp() override {
        AnalysisRunTest::SetUp();
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
        doc_ = circuit_.doc.get();
        std::snprintf(doc_->pathName, sizeof doc_->pathName, "%s", dir_.File("gates.cir").c_str());
        // STIM pin at (10,10); a wire to the inverter's input at (16,10);
        // its output at (20,10) is the node OUT.
        ComponentDef* stim = circuit_.Bare({{0, 0}});
        stim->type = kTypeStim;
        ComponentDef* inv = circuit_.Bare({{0, 0}, {4, 0}});
        inv->type = kTypeInv;
        stim_ = Place(stim, "U1", 10, 10);
        SetAttribute(doc_, stim_, kAttrFormat, "1");
        SetAttribute(doc_, stim_, kAttrCommand, "0 0 100n 1 300n 0");
        inv_ = Place(inv, "U2", 16, 10);
        // A second inverter reads the stimulus right at its pin.
        second_ = Place(inv, "U3", 10, 10);
        wire_ = circuit_.Wire(10, 10, 16, 10);
        circuit_.Text("OUT", 20, 10)->UpdateNodeNameFlag();
        // No window: numbered as the program numbers its own internal circuits.
        doc_->flags |= kDocFlagInternalUse;
        doc_->needsNumbering = 1;
        ASSERT_EQ(RenumberNodesIfChanged(doc_, 1), 0);
    }
    void TearDown() override {
        ClosePathDialog();
        Release(doc_);
        AnalysisRunTest::TearDown();
    }
    SchematicObject* Place(ComponentDef* d, const char* name, int x, int y) {
        SchematicObject* o = circuit_.Part(d, x, y);
        SetAttribute(doc_, o, kAttrPart, name);
        return o;
    }
    static bool Lit(const SchematicObject* o) { return (o->state & kObjectHighlighted) != 0; }

    schtest::Circuit circuit_;
    CCirDoc* doc_ = nullptr;
    SchematicObject* stim_ = nullptr;
    SchematicObject* inv_ = nullptr;
    SchematicObject* wire_ = nullptr;
    SchematicObject* second_ = nullptr;
};

TEST_F(SchematicDigital, AStimulusDrivesTheInverter) {
    AnalysisSettings* settings = EnsureAnalysisSettings(doc_);
    ASSERT_NE(settings, nullptr);
    SetString(&settings->kinds[0].limits[0], "500n");
    SetCurveRows(doc_, 0, {{"T", "D(OUT)"}});
    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << FirstShown();
    ASSERT_EQ(RunOpenAnalysis(doc_), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc_);
    ASSERT_NE(plot, nullptr);
    const PlotCurve& curve = plot->Curves.at(0);
    ASSERT_FALSE(curve.RunFirst.empty());
    auto levelAt = [&](double t) {
        int level = -1;
        for (int i = curve.RunFirst[0]; i <= curve.RunLast[0]; ++i)
            if (plot->GetValue(curve.DataColumn[kSlotX], i) <= t)
                level = digital::LevelOf(static_cast<digital::State>(plot->GetValue(curve.DataColumn[kSlotY], i)));
        return level;
    };
    EXPECT_EQ(levelAt(50e-9), digital::kHigh);
    EXPECT_EQ(levelAt(200e-9), digital::kLow);
    EXPECT_EQ(levelAt(450e-9), digital::kHigh);
}

// A schematic without curve rows of its own plots its first run on linear
// axes: time and the node's level, not decades of them.
TEST_F(SchematicDigital, ANewSchematicsTransientPlotsOnLinearAxes) {
    AnalysisSettings* settings = EnsureAnalysisSettings(doc_);
    ASSERT_NE(settings, nullptr);
    SetString(&settings->kinds[0].limits[0], "500n");
    ASSERT_TRUE(settings->kinds[0].curves.empty());
    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << FirstShown();
    ASSERT_EQ(RunOpenAnalysis(doc_), 0) << FirstShown();
    ASSERT_FALSE(settings->kinds[0].curves.empty());
    EXPECT_EQ(settings->kinds[0].curves[0]->options & (kOutputLinearX | kOutputLinearY),
              kOutputLinearX | kOutputLinearY);
    CG2DDoc* plot = AnalysisDocumentOf(doc_);
    ASSERT_NE(plot, nullptr);
    ASSERT_GE(plot->CurveCount(), 1);
    EXPECT_EQ(plot->Curves[0].AxisLinear[kAxisX], 1);
    EXPECT_EQ(plot->Curves[0].AxisLinear[kAxisY], 1);
}

// Opened from a clicked part, the dialog lights the selected path's parts and
// the wire between them; another row puts out what the first one lit; a new
// colour shows the path again.
TEST_F(SchematicDigital, ThePathFromAClickedPartIsLitOnTheSchematic) {
    SchematicObject* stray = circuit_.Wire(30, 30, 40, 30);
    InstallPathDialog();
    DigitalPaths().OpenPaths(doc_, stim_, nullptr);
    ASSERT_TRUE(PathDialogOpen());
    ASSERT_EQ(PathRowCount(), 2);
    EXPECT_EQ(PathCellText(0, 1), "U1 U2 ");
    EXPECT_EQ(PathCellText(1, 1), "U1 U3 ");
    EXPECT_TRUE(Lit(stim_) && Lit(inv_) && Lit(wire_));
    EXPECT_FALSE(Lit(second_) || Lit(stray));
    SelectPathRow(1);
    EXPECT_TRUE(Lit(stim_) && Lit(second_));
    EXPECT_FALSE(Lit(inv_) || Lit(wire_));
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
            dynamic_cast<platform::ColorDialog&>(request).SetColor(GetPaletteColor(12, true));
            return 1;
        });
        EXPECT_TRUE(PickPathColor());
    }
    EXPECT_EQ(static_cast<int>(doc_->fonts.digitalPath.color), 12);
    EXPECT_TRUE(Lit(second_));
    ClosePathDialog();
    // Point to point from the inverter back to the stimulus: no path, nothing lit.
    ASSERT_EQ(OpenPathDialog(doc_, inv_, stim_), 0);
    EXPECT_EQ(PathRowCount(), 0);
    EXPECT_FALSE(Lit(stim_) || Lit(inv_) || Lit(wire_));
}

}  // namespace
