// The program's wiring: every port whose owner is built is installed by the
// composition root (or by the shell once its main window exists), so nothing
// in production silently runs on a null object; a port marked as having no
// owner yet is really left empty, so the mark cannot go stale.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "library/component_library.h"
#include "library/shapelib.h"
#include "shell/ui/app.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool ct_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// The names of the slots filled `fill` whose installed state is not `installed`.
std::string ct_SlotsNot(PortFill fill, bool installed) {
    std::string names;
    for (const PortSlotEntry* slot : PortSlots())
        if (slot->Fill() == fill && slot->Installed() != installed) names += std::string(" ") + slot->Name();
    return names;
}

TEST(CompositionTest, EveryPortWithABuiltOwnerIsInstalled) {
    // The slots of every linked subsystem are listed (a spot check of the
    // bottom and top layers): the check below cannot pass on an empty list.
    std::string all;
    for (const PortSlotEntry* slot : PortSlots()) all += std::string(" ") + slot->Name() + " ";
    for (const char* name : {" DocumentOpenerPort ", " ExprBreakpoints ", " StartupRequestsPort "})
        EXPECT_NE(all.find(name), std::string::npos) << name;

    ComposeEngine();
    ComposeWindows();
    EXPECT_EQ(ct_SlotsNot(PortFill::kAtStartup, true), "") << "left on their null objects by the composition root";
    // Without it a shape freed or replaced would leave definitions pointing at it.
    EXPECT_EQ(ShapeLibraries().Users(), &ComponentShapeUsers());
    // Without it an old shape file could never be converted, only dropped.
    EXPECT_NE(ShapeLibraries().FileChooser(), nullptr);

    twtest::TempDir home("tw_compose");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    {
        CSimulatorApp app;
        app.instanceName.clear();
        ASSERT_TRUE(app.InitInstance(""));
        EXPECT_EQ(ct_SlotsNot(PortFill::kWithApplication, true), "") << "left empty with the main window open";
        // The shipped libraries beside the binary: every definition found its shape.
        EXPECT_GT(ComponentLibraryCount(), 0);
        for (int i = 0; i < ComponentLibraryCount(); ++i)
            for (const ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next())
                EXPECT_NE(d->shapeLink, nullptr) << d->Name();
        EXPECT_EQ(ct_SlotsNot(PortFill::kAtStartup, true), "");
        // Dialog fields take expressions, not only numbers.
        int error = -1;
        EXPECT_EQ(NumericFields().EvaluateNumericText("2*1.5k", &error, true), 3000.0);
        EXPECT_EQ(error, 0);
        NumericFields().EvaluateNumericText("2*", &error, true);
        EXPECT_NE(error, 0);
        EXPECT_EQ(AnalysisMode().IsAnalysisMode(), InAnalysisMode());
        EXPECT_EQ(ct_SlotsNot(PortFill::kOwnerNotBuilt, false), "")
            << "installed, though marked as having no owner yet";
        EXPECT_EQ(ct_SlotsNot(PortFill::kFallbackServes, false), "")
            << "installed, though marked as served by their fallbacks";
        EXPECT_EQ(ct_SlotsNot(PortFill::kAdapterMissing, false), "")
            << "installed, though marked as still missing their adapters";
        app.ExitInstance();
    }
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

// A window kind has no single registration: CreateDocumentOfKind makes the
// kinds it lists from templates their subsystems register. A listed kind
// without a template fails at its first window, silently; a kind marked as
// not built that has one has been left marked.
TEST(CompositionTest, EveryCreatableWindowKindHasItsTemplate) {
    ComposeEngine();
    ComposeWindows();
    const std::set<int> notBuilt = {};
    std::string missing, stale;
    int creatable = 0;
    for (int kind = kDocCircuit; kind <= kDocFFT; ++kind) {
        if (!IsCreatableDocumentKind(kind)) continue;
        ++creatable;
        const bool registered = FindDocumentTemplate(kind) != nullptr;
        if (!registered && !notBuilt.count(kind)) missing += " " + std::to_string(kind);
        if (registered && notBuilt.count(kind)) stale += " " + std::to_string(kind);
    }
    EXPECT_GE(creatable, 8);
    EXPECT_EQ(missing, "") << "creatable, with no template";
    EXPECT_EQ(stale, "") << "marked as not built, with a template";
}

// A port left to its null object is a decision made once, with its reason
// beside the slot; a slot marked so without being listed here (an owner
// built but never installed, marked as not built to pass the check above)
// fails until someone installs its owner or adds it with the reason.
TEST(CompositionTest, OnlyReviewedPortsAnswerWithTheirNullObjects) {
    const std::set<std::string> notBuilt = {};
    const std::set<std::string> fallbackServes = {
        "FileWriteFaults",    // only tests make file writes fail
        "LimitsMenuTracker",  // the menu's own tracking serves
        "SimulationPort",     // node labels show what the runs stored in them
    };
    std::set<std::string> foundNotBuilt, foundFallback;
    for (const PortSlotEntry* slot : PortSlots()) {
        if (slot->Fill() == PortFill::kOwnerNotBuilt) foundNotBuilt.insert(slot->Name());
        if (slot->Fill() == PortFill::kFallbackServes) foundFallback.insert(slot->Name());
    }
    EXPECT_EQ(foundNotBuilt, notBuilt) << "ports waiting for an owner";
    EXPECT_EQ(foundFallback, fallbackServes) << "ports the null object serves";
}

TEST(CompositionTest, NoBuiltOwnerWaitsForItsAdapter) {
    // Every owner that is built has its adapter: none is left to the null
    // object as a known gap.
    EXPECT_EQ(ct_SlotsNot(PortFill::kAdapterMissing, true) + ct_SlotsNot(PortFill::kAdapterMissing, false), "");
}

}  // namespace
