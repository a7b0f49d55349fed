// A schematic drawn from the shipped library's parts alone: a clock
// stimulus, two inverters in a row and an RC load on the second one's
// output. It compiles and runs a transient whose digital nodes follow the
// clock and whose capacitor charges and discharges with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "core/report_port.h"
#include "digital/levels.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "document/pages.h"
#include "document/partmodels.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "library/component_library.h"
#include "models/modeltypes.h"
#include "schematic/attrdlg_rules.h"
#include "tests/plots/runfixture.h"
#include "tests/schematic/geom_fixture.h"
#include "tests/schematic/shipped_parts.h"

namespace {

class LibraryCircuit : public twtest::AnalysisRunTest {
protected:
    LibraryCircuit() : AnalysisRunTest("tw_library_circuit") {}

    void SetUp() override {
        AnalysisRunTest::SetUp();
        // The interfaces between the gates and the load take their
        // subcircuits' names from the default texts of the I/O model.
        InitModelParamTables();
        schtest::LoadShippedParts();
        doc_ = circuit_.doc.get();
        std::snprintf(doc_->pathName, sizeof doc_->pathName, "%s", dir_.File("clocked.cir").c_str());
    }
    void TearDown() override {
        Release(doc_);
        circuit_.doc.reset();
        schtest::FreeShippedParts();
        AnalysisRunTest::TearDown();
    }
    // A part of the shipped definition `name` at the grid point, named.
    SchematicObject* Place(const char* name, const char* part, int x, int y, int orientation = 0) {
        ComponentDef* definition = FindComponentByName(name);
        EXPECT_NE(definition, nullptr) << name;
        if (!definition) return nullptr;
        SchematicObject* o = circuit_.Part(definition, x, y, orientation);
        // The attributes a part placed from the Component menu starts with.
        EXPECT_EQ(
            SetNewPartDefaults(doc_, o, nullptr, nullptr, nullptr, nullptr, nullptr, definition, kDefaultsNoPackage),
            0);
        if (part) SetAttribute(doc_, o, kAttrPart, part);
        return o;
    }

    // Draws the circuit with the stimulus's COMMAND (and the text page, when
    // given), runs it and checks its curves.
    void RunClockedCircuit(const char* command, const char* textPage);

    schtest::Circuit circuit_;
    CCirDoc* doc_ = nullptr;
};

// A 1 ms clock: low for its first half, high from 0.5 ms to 1 ms, and so on.
constexpr const char* kClock = "0 0 REPEAT FOREVER +500U 1 +500U 0 ENDREPEAT";

void LibraryCircuit::RunClockedCircuit(const char* command, const char* textPage) {
    SchematicObject* stim = Place("STIM1", "U1", 10, 10);  // output (16,10)
    ASSERT_NE(stim, nullptr);
    SetAttribute(doc_, stim, kAttrCommand, command);
    if (textPage) {
        int page = 0;
        while (page < doc_->PageCount() && doc_->PageKind(page) != kPageText) ++page;
        ASSERT_LT(page, doc_->PageCount());
        StoreTextPageText(doc_, page, textPage);
    }
    ASSERT_NE(Place("INV", "U2", 20, 10), nullptr);        // (20,10) to (25,10)
    ASSERT_NE(Place("INV", "U3", 30, 10), nullptr);        // (30,10) to (35,10)
    SchematicObject* r = Place("Resistor", "R1", 40, 10);  // (40,10) to (46,10)
    ASSERT_NE(r, nullptr);
    SetAttribute(doc_, r, kAttrValue, "1K");
    SchematicObject* c = Place("Capacitor", "C1", 50, 10, 1);  // turned: (50,10) down to (50,14)
    ASSERT_NE(c, nullptr);
    SetAttribute(doc_, c, kAttrValue, "100N");
    ASSERT_NE(Place("Ground", nullptr, 50, 14), nullptr);
    circuit_.Wire(16, 10, 20, 10);
    circuit_.Wire(25, 10, 30, 10);
    circuit_.Wire(35, 10, 40, 10);
    circuit_.Wire(46, 10, 50, 10);
    for (auto [name, x] : {std::pair{"CLK", 16}, {"Y", 25}, {"Z", 35}, {"OUT", 50}})
        circuit_.Text(name, x, 10)->UpdateNodeNameFlag();
    doc_->flags |= kDocFlagInternalUse;
    doc_->needsNumbering = 1;
    ASSERT_EQ(RenumberNodesIfChanged(doc_, 1), 0);

    AnalysisSettings* settings = EnsureAnalysisSettings(doc_);
    ASSERT_NE(settings, nullptr);
    SetString(&settings->kinds[0].limits[0], "2m");
    SetCurveRows(doc_, 0, {{"T", "V(OUT)"}, {"T", "D(CLK)"}, {"T", "D(Y)"}, {"T", "V(Z)"}});
    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << LastMessageText();
    ASSERT_EQ(RunOpenAnalysis(doc_), 0) << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(doc_);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->Curves.size(), 4u);
    // The value of a curve last stored at or before `t`.
    auto at = [&](size_t row, double t) {
        const PlotCurve& curve = plot->Curves.at(row);
        double value = std::nan("");
        if (curve.RunFirst.empty()) return value;
        for (int i = curve.RunFirst[0]; i <= curve.RunLast[0]; ++i)
            if (plot->GetValue(curve.DataColumn[kSlotX], i) <= t) value = plot->GetValue(curve.DataColumn[kSlotY], i);
        return value;
    };
    auto level = [&](size_t row, double t) { return digital::LevelOf(static_cast<digital::State>(at(row, t))); };
    // The first inverter takes the clock's opposite; the second drives the
    // load's node through its interface, high while the clock is high.
    for (double t : {0.25e-3, 1.25e-3}) {
        EXPECT_EQ(level(1, t), digital::kLow) << t;
        EXPECT_EQ(level(2, t), digital::kHigh) << t;
        EXPECT_LT(at(3, t), 0.8) << t;
    }
    for (double t : {0.75e-3, 1.75e-3}) {
        EXPECT_EQ(level(1, t), digital::kHigh) << t;
        EXPECT_EQ(level(2, t), digital::kLow) << t;
        EXPECT_GT(at(3, t), 2.0) << t;
    }
    // The load (time constant 0.1 ms) charges toward the high level of the
    // output while the clock is high and falls back to 0 V while it is low.
    EXPECT_LT(std::fabs(at(0, 0.45e-3)), 0.1);
    const double rising = at(0, 0.55e-3), high = at(0, 0.95e-3), low = at(0, 1.45e-3);
    EXPECT_GT(high, 4.0);
    EXPECT_LT(high, 5.1);
    EXPECT_GT(rising, 0.3 * high);  // 1 - e^-0.5 of the way up, 50 us after the edge
    EXPECT_LT(rising, 0.5 * high);
    EXPECT_LT(low, 0.25);
    EXPECT_GT(at(0, 1.95e-3), 4.0);
}

TEST_F(LibraryCircuit, ClockGatesAndRcLoadRunATransient) { RunClockedCircuit(kClock, nullptr); }

// As the Attribute dialog leaves a stimulus: COMMAND names the .define of the
// text page that holds the program.
TEST_F(LibraryCircuit, AStimulusRunsTheProgramItsCommandNames) {
    RunClockedCircuit("CLK", (std::string(".define CLK ") + kClock + "\n").c_str());
}

// The run reads the interfaces between the gates and the load from the
// library: the parts of their subcircuits belong to the compile, never to the
// drawing, which showed them as a box saying "Shape '' not Found" in its
// corner while the analysis was open.
TEST_F(LibraryCircuit, TheRunsLibraryPartsStandOnNoPageOfTheDrawing) {
    RunClockedCircuit(kClock, nullptr);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> drawn;
    int compiled = 0;
    for (PoolItem* item = doc_->objects.first; item; item = item->next) {
        const auto* o = static_cast<const SchematicObject*>(item);
        if (item->type == kPoolItemDead || !o->IsComponent()) continue;
        if (doc_->PageKind(o->page) == kPageSchematic)
            drawn.push_back(std::string(o->definition ? o->definition->Name() : "?") + " " +
                            GetAttributeText(o, kAttrPart) + " level " + std::to_string(o->level));
        else
            ++compiled;
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"STIM1 U1 level 1", "INV U2 level 1", "INV U3 level 1",
                                               "Resistor R1 level 1", "Capacitor C1 level 1", "Ground  level 1"}));
    EXPECT_GT(compiled, 0);  // the interfaces and what they hold
}

// A part placed after a run: its Attribute dialog lists the models its type
// may take, which reads the circuit's definitions again. The clock's
// .define and an .ARRAY, read by the run, are read once more, neither
// reported as a duplicate.
TEST_F(LibraryCircuit, APartPlacedAfterARunListsItsModelsWithoutADuplicateDefine) {
    RunClockedCircuit("CLK", (std::string(".define CLK ") + kClock + "\n.ARRAY E3 1,2.2,4.7\n").c_str());
    ASSERT_FALSE(HasFatalFailure());
    SchematicObject* pulldown = Place("PULLDN", "U9", 60, 20);
    ASSERT_NE(pulldown, nullptr);
    int attribute = 0, type = -1;
    PartModelAttribute(pulldown, &attribute, &type);
    ASSERT_GE(type, 0);
    ClearLastMessage();
    std::vector<std::string> names;
    PartModels().ListModelNames(doc_, type, &names);
    EXPECT_EQ(LastMessageId(), 0) << LastMessageText();
    EXPECT_FALSE(names.empty());
    // The definitions stay readable for the next run too.
    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << LastMessageText();
    EXPECT_EQ(RunOpenAnalysis(doc_), 0) << LastMessageText();
}

}  // namespace
