// Gates and a D flip-flop placed in a new circuit window the way a user does:
// picked from the Component menu (Digital Primitives), dropped with the mouse,
// their Attribute dialogs closed with OK and nothing typed. Each takes a timing
// model of the shipped digital library, and the circuit runs its transient
// without a message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "document/parts.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "plots/g2ddoc.h"
#include "schematic/attrdlg.h"
#include "schematic/cirview.h"
#include "schematic/viewcmds.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

[[maybe_unused]] const bool dpt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

class DigitalPlaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
    }
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        SetPathSetting(kPathData, home_.c_str());
        reporter_ = std::make_unique<ScopedTestReporter>([this](const MessageRequest& request) {
            shown_.push_back(request.format() && *request.format() ? request.format()
                                                                   : std::to_string(request.code()));
            return platform::dlgid::Ok;
        });
    }
    void TearDown() override {
        reporter_.reset();
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }
    // The command of an entry of Component > Digital Primitives > `group`.
    int ComponentCommand(const char* group, const char* name) {
        CMainFrame* frame = GetMainFrame();
        if (!frame) return 0;
        platform::Menu* component = frame->MainMenu().FindPopup("Component");
        if (!component) return 0;
        component->PrepareToShow();
        platform::Menu* digital = component->FindPopup("Digital Primitives");
        if (!digital) return 0;
        digital->PrepareToShow();
        platform::Menu* sub = digital->FindPopup(group);
        if (!sub) return 0;
        sub->PrepareToShow();
        for (int pos = 0; pos < sub->ItemCount(); ++pos)
            if (sub->ItemAt(pos).text == name) return sub->ItemAt(pos).id;
        return 0;
    }
    platform::Point At(int gx, int gy) const {
        const int pane = view_->ActivePane();
        const platform::Rect r = view_->GetPaneRect(pane);
        const platform::Point p = view_->CircuitToPane(pane, platform::Point{gx, gy});
        return platform::Point{p.x + r.left, p.y + r.top};
    }
    // Picks the part from the menu and drops it at (x, y); the Attribute
    // dialog that opens is closed with OK, as it stands.
    SchematicObject* Place(const char* group, const char* name, int x, int y) {
        const int command = ComponentCommand(group, name);
        EXPECT_NE(command, 0) << name << " is not in the Component menu";
        if (!command) return nullptr;
        EXPECT_TRUE(view_->OnCommand(command));
        int dialogs = 0;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            if (!dynamic_cast<CAttributeDlg*>(&r)) return static_cast<int>(platform::dlgid::Cancel);
            // A refused OK would show the dialog again: the second time it is cancelled.
            return static_cast<int>(++dialogs == 1 ? platform::dlgid::Ok : platform::dlgid::Cancel);
        });
        using K = platform::MouseEventKind;
        platform::Application* app = platform::Application::Instance();
        app->PostMouse(view_, K::Down, platform::MouseButton::Left, At(x, y), platform::MouseLeft);
        app->PostMouse(view_, K::Up, platform::MouseButton::Left, At(x, y), 0);
        app->PumpEvents();
        EXPECT_EQ(dialogs, 1) << name;
        SchematicObject* placed = nullptr;
        for (PoolItem* p = doc_->objects.first; p; p = p->next) {
            auto* o = static_cast<SchematicObject*>(p);
            if (o->IsComponent() && o->definition && std::string(o->definition->Name()) == name) placed = o;
        }
        EXPECT_NE(placed, nullptr) << name << " was not placed";
        return placed;
    }
    // Moves a placed part so that its pin `pin` lies on `to` (the wiring a
    // user would draw, made by the pins meeting).
    static void PutPinOn(SchematicObject* part, int pin, SchPoint to) {
        const SchPoint at = GetPinPosition(part, pin);
        const int dx = to.x - at.x, dy = to.y - at.y;
        part->x1 += dx, part->x2 += dx, part->y1 += dy, part->y2 += dy;
    }

    twtest::TempDir home_{"tw_digitalplace"};
    CSimulatorApp app_;
    std::vector<std::string> shown_;
    std::unique_ptr<ScopedTestReporter> reporter_;
    CCirDoc* doc_ = nullptr;
    CCirView* view_ = nullptr;
};

TEST_F(DigitalPlaceTest, GatesAndAFlipFlopPlacedFromTheMenuRunAsPlaced) {
    doc_ = NewCircuitDocument();
    ASSERT_NE(doc_, nullptr);
    view_ = dynamic_cast<CCirView*>(doc_->OpenFrame("circuit"));
    ASSERT_NE(view_, nullptr);
    platform::Application::Instance()->PumpEvents();
    SchematicObject* andGate = Place("Standard Gates", "AND", 10, 10);
    SchematicObject* nand = Place("Standard Gates", "NAND", 10, 30);
    SchematicObject* dff = Place("Flip-Flops and Latches", "DFF", 40, 10);
    ASSERT_TRUE(andGate && nand && dff);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    EXPECT_STREQ(GetAttributeText(andGate, kAttrTimingModel), "GATE_TYP");
    EXPECT_STREQ(GetAttributeText(nand, kAttrTimingModel), "GATE_TYP");
    EXPECT_STREQ(GetAttributeText(dff, kAttrTimingModel), "EFF_TYP");
    // The AND drives the flip-flop's D (pin 3), the NAND its clock (pin 2).
    PutPinOn(andGate, 2, GetPinPosition(dff, 3));
    PutPinOn(nand, 2, GetPinPosition(dff, 2));
    doc_->needsNumbering = 1;
    ASSERT_EQ(RenumberNodesIfChanged(doc_, 0), 0);
    EXPECT_EQ(andGate->pinNodes[2], dff->pinNodes[3]);
    EXPECT_EQ(nand->pinNodes[2], dff->pinNodes[2]);

    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << (shown_.empty() ? "" : shown_.front());
    EXPECT_EQ(RunOpenAnalysis(doc_), 0) << (shown_.empty() ? "" : shown_.front());
    ExitAnalysis(doc_, true);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
}

}  // namespace
