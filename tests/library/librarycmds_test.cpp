// Windows > Component Library: the menu, the enabling, and the commands
// opening their dialogs on the library of the part to place.
#include "library/librarycmds.h"

#include <gtest/gtest.h>

#include <memory>

#include "library/partslistdlg.h"
#include "platform/dialog.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"
#include "tests/library/library_fixture.h"

namespace {

// Puts the library commands behind a real main frame, so the tests reach them through the frame's
// own routing and not by calling the handlers.
class LibraryCommandsTest : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        frame_->SetNextCommandTarget(&LibraryCommands());
    }
    // The command target and the global frame pointer are cleared before the frame is freed, so
    // neither outlives it. Run state and current component are global too; the component must be
    // let go before the base class frees the library that owns it.
    void TearDown() override {
        frame_->SetNextCommandTarget(nullptr);
        SetMainFrame(nullptr);
        frame_.reset();
        RunState() = RunStateValues{};
        SetCurrentComponent(nullptr);
        LibraryTest::TearDown();
    }
    bool Enabled(int id) {
        platform::CommandState state(id, true);
        frame_->RouteUpdateCommand(state);
        return state.Enabled();
    }
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(LibraryCommandsTest, MenuHoldsTheCommandsEnabledWithLibrariesOutsideRuns) {
    InstallLibraryMenu();
    InstallLibraryMenu();  // once only
    platform::Menu* windows = frame_->MainMenu().PopupAt(3);
    ASSERT_NE(windows, nullptr);
    platform::Menu* library = windows->FindPopup("Component &Library");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->ItemCount(), 5);  // Find Component first
    EXPECT_TRUE(windows->HasItem(libcmd::kComponentEditor));
    EXPECT_FALSE(Enabled(libcmd::kPartsList));  // no library loaded
    EXPECT_TRUE(Enabled(libcmd::kComponentEditor)) << "the editor opens the default library itself";
    AddLibrary(Path("Parts.cmp").c_str());
    EXPECT_TRUE(Enabled(libcmd::kPartsList));
    EXPECT_TRUE(Enabled(libcmd::kAddPartWizard));
    // Zero counts as an analysis under way, so the import wizard is refused although a library is
    // loaded.
    RunState().activeAnalysis = 0;
    EXPECT_FALSE(Enabled(libcmd::kImportWizard));
}

// R1 lives in the second library, so both commands must pick that one and not the first loaded.
TEST_F(LibraryCommandsTest, CommandsWorkOnTheLibraryOfThePartToPlace) {
    AddLibrary(Path("First.cmp").c_str());
    ComponentLibrary* second = ComponentLibraryAt(AddLibrary(Path("Second.cmp").c_str()));
    SetCurrentComponent(Define(second, "R1", kTypeResistor, "Resistor"));
    std::string fileName;
    bool closed = false;
    // Answers both dialogs. The one with a file name field is the parts list, whose proposed name
    // is noted before cancelling; the other is checked for its Set button and closed.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<platform::Dialog&>(r);
        if (d.HasControl(partslistdlg::kFileName)) {
            fileName = d.GetText(partslistdlg::kFileName);
            return platform::dlgid::Cancel;
        }
        closed = d.HasControl(partslistdlg::kSet);
        return partslistdlg::kClose;
    });
    EXPECT_TRUE(frame_->RouteCommand(libcmd::kPartsList));
    // The proposed file keeps the library's path and name, with .cmp replaced by .TXT.
    EXPECT_EQ(fileName, Path("Second.TXT"));
    EXPECT_TRUE(frame_->RouteCommand(libcmd::kSetCostAndPower));
    EXPECT_TRUE(closed);
}

}  // namespace
