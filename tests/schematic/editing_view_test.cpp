// Editing through the schematic window, driven by posted mouse events: a part
// is placed in Component mode, a wire drawn in Wire mode, and every edit
// leaves one undo step under its label that Undo and Redo swap.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/partnames.h"
#include "platform/app.h"
#include "schematic/cirview.h"
#include "shell/colortable.h"
#include "shell/document.h"
#include "shell/mainframe.h"
#include "tests/schematic/geom_fixture.h"

namespace {

class evt_Catalog final : public ComponentCatalogPort {
public:
    ComponentDef* current = nullptr;
    ComponentDef* CurrentComponent() override { return current; }
    void AddRecentComponent(ComponentDef*) override {}
    bool FindPackage(const SchematicObject*, PackageMatch*) override { return false; }
};

class EditingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
        RegisterCircuitTemplate();
        InstallSchematicViewer();
        previousCatalog_ = InstallComponentCatalog(&catalog_);
        resistor_ = defs_.Def(platform::Rect{-16, -4, 16, 4}, {{-2, 0}, {2, 0}});
        resistor_->type = kTypeResistor;
        resistor_->SetName("Resistor");
        catalog_.current = resistor_;
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        app_->SetMainWindow(frame_.get());
        frame_->Move(platform::Rect{0, 0, 1024, 768});
        frame_->Show(platform::show::Normal);
        doc_ = NewCircuitDocument();
        ASSERT_NE(doc_, nullptr);
        view_ = dynamic_cast<CCirView*>(doc_->OpenFrame("circuit"));
        ASSERT_NE(view_, nullptr);
        doc_->MainFrameWindow()->Show(platform::show::Normal);
        FitFrameToClient(doc_->MainFrameWindow());
        app_->PumpEvents();
        snap_ = Prefs().nodeSnap;
        Prefs().nodeSnap = 0;
    }
    void TearDown() override {
        Prefs().nodeSnap = snap_;
        if (doc_) doc_->OnCloseDocument();
        app_->PumpEvents();
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        ClearRunContext();
        InstallComponentCatalog(previousCatalog_);
    }
    platform::Point At(int gx, int gy) const {
        const int pane = view_->ActivePane();
        const platform::Rect r = view_->GetPaneRect(pane);
        const platform::Point p = view_->CircuitToPane(pane, platform::Point{gx, gy});
        return platform::Point{p.x + r.left, p.y + r.top};
    }
    void Drag(int x1, int y1, int x2, int y2, unsigned keys = 0) {
        using K = platform::MouseEventKind;
        app_->PostMouse(view_, K::Down, platform::MouseButton::Left, At(x1, y1), platform::MouseLeft | keys);
        app_->PostMouse(view_, K::Move, platform::MouseButton::Left, At((x1 + x2) / 2 + 1, (y1 + y2) / 2 + 1),
                        platform::MouseLeft | keys);
        app_->PostMouse(view_, K::Move, platform::MouseButton::Left, At(x2, y2), platform::MouseLeft | keys);
        app_->PostMouse(view_, K::Up, platform::MouseButton::Left, At(x2, y2), keys);
        app_->PumpEvents();
    }
    std::string UndoLabel() const {
        return doc_->currentUndo && doc_->currentUndo->label ? doc_->currentUndo->label : "";
    }
    SchematicObject* OnlyPart() const {
        SchematicObject* found = nullptr;
        for (PoolItem* p = doc_->objects.first; p; p = p->next)
            if (static_cast<SchematicObject*>(p)->IsComponent()) found = static_cast<SchematicObject*>(p);
        return found;
    }
    int WireCount() const {
        int n = 0;
        for (PoolItem* p = doc_->objects.first; p; p = p->next) n += static_cast<SchematicObject*>(p)->IsWire();
        return n;
    }

    schtest::Circuit defs_;
    evt_Catalog catalog_;
    ComponentCatalogPort* previousCatalog_ = nullptr;
    ComponentDef* resistor_ = nullptr;
    platform::Application* app_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    CCirDoc* doc_ = nullptr;
    CCirView* view_ = nullptr;
    int snap_ = 1;
};

TEST_F(EditingWindow, PlacesAPartWiresItMovesItAndTurnsItOneUndoStepEach) {
    view_->OnCommand(schcmd::ModeComponent);
    Drag(20, 20, 24, 20);
    SchematicObject* part = OnlyPart();
    ASSERT_NE(part, nullptr) << "a left press in Component mode places the current component";
    EXPECT_EQ(part->x1, 24);
    EXPECT_EQ(part->y1, 20);
    EXPECT_STREQ(GetAttributeText(part, kAttrPart), "R1");
    EXPECT_EQ(UndoLabel(), "Add");
    EXPECT_EQ(doc_->IsDirty(), 1);

    // A wire from the right pin: two legs, horizontal first.
    view_->OnCommand(schcmd::ModeWire);
    Drag(26, 20, 32, 26);
    EXPECT_EQ(UndoLabel(), "Wire");
    EXPECT_EQ(WireCount(), 2);

    // Moving the part drags the wire's end along.
    Prefs().rubberBanding = 1;
    view_->OnCommand(schcmd::ModeSelect);
    Drag(24, 20, 24, 16);
    EXPECT_EQ(UndoLabel(), "Move");
    EXPECT_EQ(part->y1, 16);
    bool followed = false;
    for (PoolItem* p = doc_->objects.first; p; p = p->next) {
        auto* w = static_cast<SchematicObject*>(p);
        if (w->IsWire() && ((w->x1 == 26 && w->y1 == 16) || (w->x2 == 26 && w->y2 == 16))) followed = true;
    }
    EXPECT_TRUE(followed) << "the wire at the moved pin follows it";

    // Rotate the selected part; Undo and Redo swap the two states.
    ASSERT_TRUE(part->IsSelected());
    view_->OnCommand(schcmd::RotateBox);
    EXPECT_EQ(UndoLabel(), "Rotate");
    part = OnlyPart();
    EXPECT_EQ(part->orientation, 3);
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(OnlyPart()->orientation, 0);
    view_->OnCommand(viewcmd::EditRedo);
    EXPECT_EQ(OnlyPart()->orientation, 3);

    // Delete takes the selection away, and Undo brings it back.
    view_->OnCommand(viewcmd::EditClear);
    EXPECT_EQ(UndoLabel(), "Clear");
    EXPECT_EQ(OnlyPart(), nullptr);
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_NE(OnlyPart(), nullptr);
    Prefs().rubberBanding = 0;
}

}  // namespace
