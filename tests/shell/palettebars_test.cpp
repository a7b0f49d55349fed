// Tests of the nine component palettes of the main frame: which components
// each lists, showing and hiding them from the Options menu, the list and
// combo forms by place, choosing a part, runs, prompts and the profile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/preferences.h"
#include "platform/app.h"
#include "platform/profile.h"
#include "shell/mainbuttons.h"
#include "shell/messages.h"
#include "shell/report.h"
#include "shell/runstate.h"
#include "shell/ui/colortable.h"
#include "shell/ui/mainframe.h"
#include "tests/shell/barsframe.h"
#include "tests/support/tempdir.h"

namespace {

// Checks the component palettes at two levels: the plain functions that collect a palette's parts
// and decide its menu item, and a main frame whose bars are driven by routed commands and
// simulated picks. A small in-memory library serves as the components port. A pick in a bar is
// turned back into a library position and handed to PlaceComponent, which records it for the test
// to read. The run state is global, and the restart test relies on the profile outliving the frame
// between Stop and Start.
constexpr int kAnalog = 14950;  // palette 1
constexpr int kAnalogModels = 14951;
// Bar ids run on from kAnalog by zero-based palette index, which the loop over all palettes relies
// on; palette numbers and toggle commands start at 1.
constexpr int kDigital = 14952;
constexpr int kTogglePalette1 = 17541;
constexpr int kTogglePalette2 = 17542;

// Libraries in order with palette numbers: palette 1 holds Resistor and
// Capacitor (positions 1 and 3), palette 3 holds Inverter; 2 is empty.
class pbt_Components final : public shell::PaletteComponentsPort {
public:
    // Stops at the first false. No position is passed, so a caller that needs one has to count the
    // visits.
    void ForEachComponentName(const std::function<bool(const char*)>& visit) override {
        for (const Part& p : parts_)
            if (!visit(p.name)) return;
    }
    // Parts on palette 0 are visited too; skipping them would shift the positions a caller counts.
    void ForEachComponentWithPalette(const std::function<bool(const char*, int)>& visit) override {
        for (const Part& p : parts_)
            if (!visit(p.name, p.palette)) return;
    }
    std::string ComponentCaption(int position) override {
        // A position outside the library gives an empty caption; position 3 gives "Caption
        // Capacitor".
        return position >= 0 && position < static_cast<int>(parts_.size()) ? std::string("Caption ") + parts_[position].name
                                                                             : "";
    }
    bool PlaceComponent(int position) override {
        placed = position;
        return true;
    }
    void CommitInPlaceEdit() override { ++commits; }
    // -1 means nothing was placed, as 0 is a valid position.
    int placed = -1;
    int commits = 0;

private:
    struct Part {
        const char* name;
        int palette;
    };
    std::vector<Part> parts_{{"Ground", 0}, {"Resistor", 1}, {"Inverter", 3}, {"Capacitor", 1}, {"Battery", 0}};
};

// The reported position is the place in the whole library, not in the palette: Capacitor is the
// second part of palette 1 but has position 3.
TEST(PaletteContents, EachPaletteTakesItsNumberInLibraryOrder) {
    pbt_Components components;
    struct Case {
        int number;
        std::vector<int> positions;
        std::vector<std::string> names;
    } cases[] = {
        {1, {1, 3}, {"Resistor", "Capacitor"}},
        {3, {2}, {"Inverter"}},
        {2, {}, {}},
        {0, {}, {}},  // components on no palette belong to none
    };
    for (const Case& c : cases) {
        const std::vector<shell::PaletteComponent> got = shell::CollectPaletteComponents(components, c.number);
        // Fatal on a mismatch, because the loop below indexes the expected lists by the size of
        // the result.
        ASSERT_EQ(got.size(), c.positions.size()) << c.number;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].position, c.positions[i]) << c.number;
            EXPECT_EQ(got[i].name, c.names[i]) << c.number;
        }
    }
}

// The first row meets all three conditions and each other row breaks exactly one: no components, a
// run in progress, or a bar that was not created.
TEST(PaletteContents, MenuItemNeedsComponentsAndNoRun) {
    struct Case {
        bool created;
        int count;
        bool running;
        bool enabled;
    } cases[] = {{true, 2, false, true}, {true, 0, false, false}, {true, 2, true, false}, {false, 2, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(shell::PaletteMenuEnabled(c.created, c.count, c.running), c.enabled)
            << c.created << " " << c.count << " " << c.running;
}

class PaletteBarsTest : public twtest::BarsFrameTest<pbt_Components> {
protected:
    PaletteBarsTest() : BarsFrameTest("palettebars_frame", true) {}
    // Returns the whole state, so that a test can read both the enabled flag and the check mark.
    platform::CommandState MenuState(int id) {
        platform::CommandState state(id, true);
        frame_->RouteUpdateCommand(state);
        return state;
    }
};

TEST_F(PaletteBarsTest, PalettesStartHiddenAndTheMenuShowsOnlyFilledOnes) {
    for (int n = 0; n < shell::kComponentPalettes; ++n) EXPECT_FALSE(frame_->IsDockBarVisible(kAnalog + n)) << n;
    EXPECT_EQ(frame_->DockBarTitle(kAnalog), "Analog");
    EXPECT_EQ(frame_->DockBarTitle(kDigital), "Digital");
    EXPECT_TRUE(MenuState(kTogglePalette1).Enabled());
    EXPECT_FALSE(MenuState(kTogglePalette1).Checked());
    EXPECT_FALSE(MenuState(kTogglePalette2).Enabled());  // Analog Models has no components

    frame_->RouteCommand(kTogglePalette1);
    EXPECT_TRUE(frame_->IsDockBarVisible(kAnalog));
    EXPECT_TRUE(MenuState(kTogglePalette1).Checked());
    // In its first place the bar uses the list form; docking at the top switches it to the combo.
    EXPECT_TRUE(frame_->PickListShowsList(kAnalog));
    frame_->RouteCommand(kTogglePalette1);
    EXPECT_FALSE(frame_->IsDockBarVisible(kAnalog));
}

TEST_F(PaletteBarsTest, ChoosingAnEntryPlacesThatComponentAndSurvivesTheMoveToTheTop) {
    frame_->RouteCommand(kTogglePalette1);
    frame_->UserChoosePickListItem(kAnalog, 1);
    // Entry 1 of the bar is Capacitor, so the row must be translated to library position 3 before
    // placing.
    EXPECT_EQ(components_.placed, 3);  // Capacitor's place in library order
    EXPECT_EQ(components_.commits, 1);  // an open in-place edit is committed first
    frame_->DockBar(kAnalog, platform::DockSide::kTop);
    EXPECT_FALSE(frame_->PickListShowsList(kAnalog));
    // The switch of form must carry the chosen row over, here and again on the way back to the
    // right side.
    EXPECT_EQ(frame_->PickListSelection(kAnalog), 1);
    frame_->UserChoosePickListItem(kAnalog, 0);
    EXPECT_EQ(components_.placed, 1);
    frame_->DockBar(kAnalog, platform::DockSide::kRight);
    EXPECT_TRUE(frame_->PickListShowsList(kAnalog));
    EXPECT_EQ(frame_->PickListSelection(kAnalog), 0);
}

TEST_F(PaletteBarsTest, ARunDisablesThePalettesUntilItIsLeft) {
    frame_->RouteCommand(kTogglePalette1);
    RunState().activeAnalysis = 0;
    shell::PaletteRun().DisableForRun();
    EXPECT_FALSE(frame_->IsPickListEnabled(kAnalog));
    EXPECT_FALSE(MenuState(kTogglePalette1).Enabled());
    // A pick in a disabled palette must not reach the port, so placed keeps its initial -1.
    frame_->UserChoosePickListItem(kAnalog, 1);
    EXPECT_EQ(components_.placed, -1);
    RunState().activeAnalysis = -1;
    shell::PaletteRun().EnableAfterRun();
    EXPECT_TRUE(frame_->IsPickListEnabled(kAnalog));
    // The run only disables the palette; the bar is still on screen afterwards without another
    // toggle.
    EXPECT_TRUE(frame_->IsDockBarVisible(kAnalog));
    EXPECT_TRUE(MenuState(kTogglePalette1).Enabled());
}

TEST_F(PaletteBarsTest, VisibilityAndPlaceComeBackAfterARestart) {
    frame_->RouteCommand(kTogglePalette1);
    frame_->DockBar(kAnalog, platform::DockSide::kTop);
    frame_->ShowDockBar(kAnalogModels, true);  // an empty palette shown anyway
    Stop();
    // The fallback of 0 differs from each expected value, so a key that was never written fails
    // the check.
    EXPECT_EQ(profile_->GetInt("Component-Bar0", "BarID", 0), kAnalog);
    EXPECT_EQ(profile_->GetInt("Component-Bar0", "Visible", 0), 1);
    EXPECT_EQ(profile_->GetInt("General-Summary", "CompBars", 0), 9);
    // A new frame is built from the profile just saved. The filled palette returns at the top in
    // combo form, while the empty one stays hidden although it was visible at Stop.
    Start();
    EXPECT_TRUE(frame_->IsDockBarVisible(kAnalog));
    EXPECT_EQ(frame_->DockBarSide(kAnalog), platform::DockSide::kTop);
    EXPECT_FALSE(frame_->PickListShowsList(kAnalog));
    EXPECT_FALSE(frame_->IsDockBarVisible(kAnalogModels));  // nothing to show: stays hidden
    EXPECT_FALSE(frame_->IsDockBarVisible(kDigital));
}

TEST_F(PaletteBarsTest, RenamedPaletteTakesItsNameAtTheNextRefresh) {
    // The name is changed through a reference, which does not touch the bar; its title follows
    // only on the refresh.
    shell::ComponentPaletteName(0) = "Passives";
    frame_->RefreshComponentPalettes();
    EXPECT_EQ(frame_->DockBarTitle(kAnalog), "Passives");
    // The menu text is made from the current name and the palette number, index 0 giving 1 for
    // both the mnemonic and the shortcut.
    EXPECT_EQ(shell::ComponentPaletteMenuText(0), "&1:Passives\tCtrl+1");
}

}  // namespace
