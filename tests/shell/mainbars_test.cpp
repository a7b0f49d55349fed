// Tests of the main frame's six tool bars: made from the main button list,
// shown and hidden as a whole, their places kept in the profile across a
// restart, and the palette buttons' command.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// The six bars have consecutive ids in the order of their titles, so a loop over kFileBar + bar
// with bar from 0 to 5 reaches all of them. 14904, the Options bar, is reached only that way.
constexpr int kFileBar = 14900;
constexpr int kEditBar = 14901;
constexpr int kComponentBar = 14902;
constexpr int kWindowsBar = 14903;
constexpr int kAnalysisBar = 14905;

// Fake component library of three names. A component's position is its place in this order, so
// Ground is 0 and Resistor is 2, the numbers the placing test expects. Leaving Inductor out keeps
// button 14203 unbound.
class mbt_Place final : public shell::PaletteComponentsPort {
public:
    void ForEachComponentName(const std::function<bool(const char*)>& visit) override {
        for (const char* n : {"Ground", "Capacitor", "Resistor"})
            if (!visit(n)) return;
    }
    // Only position 2 has a caption, in two parts, while the tip expected for button 14201 is the
    // single word "Resistor".
    std::string ComponentCaption(int position) override { return position == 2 ? "Resistor:Resistor" : ""; }
    bool PlaceComponent(int position) override {
        placed = position;
        return true;
    }
    void CommitInPlaceEdit() override { ++commits; }
    // -1 means nothing was placed; 0 would not do, because it is Ground's position.
    int placed = -1;
    int commits = 0;
};

class MainBarsTest : public twtest::BarsFrameTest<mbt_Place> {
protected:
    MainBarsTest() : BarsFrameTest("mainbars_frame", false) {}
};

TEST_F(MainBarsTest, SixBarsInOneRowAlongTheTop) {
    const char* titles[] = {"File", "Edit", "Component", "Windows", "Options", "Analysis"};
    for (int bar = 0; bar < 6; ++bar) {
        EXPECT_TRUE(frame_->IsDockBarVisible(kFileBar + bar)) << bar;
        EXPECT_EQ(frame_->DockBarTitle(kFileBar + bar), titles[bar]);
        EXPECT_EQ(frame_->DockBarSide(kFileBar + bar), platform::DockSide::kTop);
    }
    EXPECT_TRUE(frame_->IsDockBarButtonShown(kEditBar, 57643));
    EXPECT_FALSE(frame_->IsDockBarButtonShown(kFileBar, 57606));  // Print Setup is off by default
    EXPECT_EQ(frame_->DockBarButtonTip(kEditBar, 57643), "Undo");
    // Palette buttons: the bound component's name as tip, the slot's picture.
    EXPECT_EQ(frame_->DockBarButtonTip(kComponentBar, 14201), "Resistor");
    EXPECT_TRUE(frame_->IsDockBarButtonShown(kComponentBar, 14201));
    EXPECT_FALSE(frame_->IsDockBarButtonShown(kComponentBar, 14203));  // no Inductor in the libraries
    // Ground's picture has a vertical stroke in column 8 over rows 1 to 6, so pixel (8, 3) lies on
    // the stroke and (3, 3) on the background. Comparing the two proves a picture was drawn
    // without fixing its colours.
    const platform::Image ground = frame_->DockBarButtonImage(kComponentBar, 14200);
    ASSERT_FALSE(ground.IsNull());
    EXPECT_NE(ground.PixelAt(8, 3), ground.PixelAt(3, 3));
}

TEST_F(MainBarsTest, MainToolBarCommandHidesAllOrShowsAll) {
    // A mixed state decides which way the command goes: with one bar hidden and five showing it
    // must hide the rest. The second run starts with none visible and shows all six, including the
    // one hidden singly here.
    frame_->ShowDockBar(kWindowsBar, false);
    EXPECT_TRUE(frame_->AnyMainBarVisible());
    frame_->RouteCommand(kCmdMainToolBar);
    for (int bar = 0; bar < 6; ++bar) EXPECT_FALSE(frame_->IsDockBarVisible(kFileBar + bar)) << bar;
    platform::CommandState state(kCmdMainToolBar, true);
    frame_->RouteUpdateCommand(state);
    // The command stays enabled while every bar is hidden, since it is also the way to bring them
    // back.
    EXPECT_TRUE(state.Enabled());
    EXPECT_FALSE(state.Checked());
    frame_->RouteCommand(kCmdMainToolBar);
    for (int bar = 0; bar < 6; ++bar) EXPECT_TRUE(frame_->IsDockBarVisible(kFileBar + bar)) << bar;
    platform::CommandState again(kCmdMainToolBar, true);
    frame_->RouteUpdateCommand(again);
    EXPECT_TRUE(again.Checked());
}

TEST_F(MainBarsTest, ABarWithoutShownButtonsIsHidden) {
    // The group number of an entry equals its bar's offset from kFileBar, so group 3 is the
    // Windows bar, 14903.
    for (ButtonEntry& e : shell::MainButtons().entries)
        if (e.group == 3) e.shown = 0;
    // The flag asks for the bar although it has no button left. Applying the visibility must hide
    // the bar and also reset the flag to 0, so that the two agree.
    frame_->mainBarShown[3] = 1;
    frame_->ApplyMainButtonVisibility(true);
    EXPECT_FALSE(frame_->IsDockBarVisible(kWindowsBar));
    EXPECT_EQ(frame_->mainBarShown[3], 0);
    EXPECT_TRUE(frame_->IsDockBarVisible(kEditBar));
    // Default Main Tool Bar brings the buttons and the bar back.
    frame_->RouteCommand(kCmdDefaultMainToolBar);
    EXPECT_TRUE(frame_->IsDockBarVisible(kWindowsBar));
    EXPECT_TRUE(frame_->IsDockBarButtonShown(kWindowsBar, 57652));
}

TEST_F(MainBarsTest, LayoutSurvivesARestart) {
    frame_->DockBar(kEditBar, platform::DockSide::kLeft);
    frame_->DockBar(kAnalysisBar, platform::DockSide::kBottom);
    frame_->ShowDockBar(kWindowsBar, false);
    frame_->SaveMainBarShownFlags();
    Restart();
    EXPECT_EQ(frame_->DockBarSide(kEditBar), platform::DockSide::kLeft);
    EXPECT_EQ(frame_->DockBarSide(kAnalysisBar), platform::DockSide::kBottom);
    EXPECT_EQ(frame_->DockBarSide(kFileBar), platform::DockSide::kTop);
    EXPECT_FALSE(frame_->IsDockBarVisible(kWindowsBar));
    EXPECT_TRUE(frame_->IsDockBarVisible(kEditBar));
    // Profile sections are numbered by bar offset, so Tool-Bar3 holds 14903. Reading Visible with
    // a default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(profile_->GetInt("Tool-Bar3", "BarID"), kWindowsBar);
    EXPECT_EQ(profile_->GetInt("Tool-Bar3", "Visible", -1), 0);
    EXPECT_EQ(profile_->GetInt("Tool-Bar1", "Visible", -1), 1);
    EXPECT_EQ(profile_->GetInt("General-Summary", "ToolBars"), 6);

    // A section whose bar id is 0 is passed over: that bar shows.
    Stop();
    // Edited between Stop and Start, so that no frame is alive to overwrite it and the next one
    // reads the changed value.
    profile_->WriteInt("Tool-Bar3", "BarID", 0);
    Start();
    EXPECT_TRUE(frame_->IsDockBarVisible(kWindowsBar));

    // A layout saved on a screen of another size gives the default row.
    Stop();
    // The Edit bar was docked on the left until now. Its return to the top shows that the saved
    // layout was dropped; the check needs a test screen that is not 640 wide.
    profile_->WriteInt("General-Summary", "ScreenCX", 640);
    Start();
    EXPECT_EQ(frame_->DockBarSide(kEditBar), platform::DockSide::kTop);
}

TEST_F(MainBarsTest, NoProfileGivesTheDefaultRow) {
    Stop();
    profile_->RemoveSection("General-Summary");
    for (int bar = 0; bar < 6; ++bar) profile_->RemoveSection("Tool-Bar" + std::to_string(bar));
    // Start now runs with no profile at all, not merely with an empty one.
    platform::SetAppProfile(nullptr);
    Start();
    for (int bar = 0; bar < 6; ++bar) {
        EXPECT_TRUE(frame_->IsDockBarVisible(kFileBar + bar));
        EXPECT_EQ(frame_->DockBarSide(kFileBar + bar), platform::DockSide::kTop);
    }
    // The fixture still owns the profile object; only the global pointer was cleared, and it is
    // set again before anything after this test relies on it.
    platform::SetAppProfile(profile_.get());
}

TEST_F(MainBarsTest, PaletteButtonPlacesItsComponentEvenWithTheBarsHidden) {
    frame_->RouteCommand(kCmdMainToolBar);
    ASSERT_FALSE(frame_->IsDockBarVisible(kComponentBar));
    // The command goes straight to the frame without a button press, so it must work while the bar
    // is hidden. Button 14201 is bound to Resistor, hence position 2.
    frame_->RouteCommand(14201);
    EXPECT_EQ(components_.placed, 2);
    frame_->RouteCommand(kCmdMainToolBar);
    components_.placed = -1;
    frame_->UserPressDockBarButton(kComponentBar, 14200);
    EXPECT_EQ(components_.placed, 0);
    // The count covers the whole test, as only placed is reset between the two steps. A total of 1
    // means the button press commits the edit and the routed command 14201 did not.
    EXPECT_EQ(components_.commits, 1);  // an open in-place edit commits first
    // Unbound buttons place nothing and are greyed.
    components_.placed = -1;
    frame_->RouteCommand(14203);
    EXPECT_EQ(components_.placed, -1);
    platform::CommandState state(14203, false);
    frame_->RouteUpdateCommand(state);
    EXPECT_FALSE(state.Enabled());
}

TEST_F(MainBarsTest, CommandLineRunsMakeNoBars) {
    Stop();
    // Each pair sets one condition and leaves the other at its idle value: batch mode 8 with no
    // analysis (-1), then analysis 0 without batch mode. Either alone must suppress the bars, and
    // analysis 0 counts as requested.
    for (const auto& [batch, analysis] : {std::pair{8, -1}, std::pair{0, 0}}) {
        Startup().batchMode = batch;
        Startup().requestedAnalysis = analysis;
        // Read while no frame exists. The default "none" keeps the later comparison valid when the
        // key is absent: a run without bars must neither change nor create it.
        const std::string before = profile_->GetString("General-Summary", "DockState", "none");
        Start();
        EXPECT_FALSE(frame_->HasToolBars());
        EXPECT_FALSE(frame_->HasDockBar(kFileBar));
        platform::CommandState state(kCmdMainToolBar, true);
        frame_->RouteUpdateCommand(state);
        EXPECT_FALSE(state.Checked());
        Stop();
        EXPECT_EQ(profile_->GetString("General-Summary", "DockState", "none"), before);
    }
    // These values are global, so they go back to idle before the last Start, which leaves the
    // fixture with an ordinary frame.
    Startup().batchMode = 0;
    Startup().requestedAnalysis = -1;
    Start();
}

}  // namespace
