// Editing through the schematic window, driven by posted mouse events: a part
// is placed in Component mode, a wire drawn in Wire mode, and every edit
// leaves one undo step under its label that Undo and Redo swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/edit.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "schematic/attrdlg.h"
#include "schematic/attrfontsheet.h"
#include "schematic/boxdlgs.h"
#include "schematic/attrdlg_change.h"
#include "schematic/cirview.h"
#include "schematic/definitionport.h"
#include "schematic/flagdlg.h"
#include "schematic/makemacro.h"
#include "schematic/objpropsheet.h"
#include "schematic/pictures.h"
#include "schematic/viewcmds.h"
#include "schematic/geometry.h"
#include "schematic/graphics.h"
#include "schematic/gridtextsheet.h"
#include "schematic/tracker.h"
#include "library/compeditdlg.h"
#include "library/component_library.h"
#include "library/pinbox.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "schematic/runvalues.h"
#include "schematic/wiredlg.h"
#include "schematic/wires.h"
#include "platform/ui/commondlg.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fontpage.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/runstate.h"
#include "shell/drawcontext.h"
#include "shell/runstate.h"
#include "shell/ui/mainframe.h"
#include "tests/schematic/geom_fixture.h"
#include "tests/schematic/shipped_parts.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Hands Component mode the definition that the fixture puts into current, in place of the
// library's own choice. FindPackage finds nothing and recently used parts are not kept, so placing
// a part depends on nothing outside the test.
class evt_Catalog final : public ComponentCatalogPort {
public:
    ComponentDef* current = nullptr;
    ComponentDef* CurrentComponent() override { return current; }
    void AddRecentComponent(ComponentDef*) override {}
    bool FindPackage(const SchematicObject*, PackageMatch*) override { return false; }
};

// Runs the schematic window as a user would: a main frame, a new circuit document and its view,
// with commands sent through OnCommand and mouse events posted by Drag. The ports it replaces are
// shared by the whole program, so SetUp keeps the earlier ones and TearDown puts them back. Tests
// read the result from doc_, and have to look records up again after Undo and Redo, which rebuild
// them.
class EditingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetProgramPalette()) CreateProgramPalette();
        InitColorTable();
        RegisterCircuitTemplate();
        InstallSchematicViewer();
        previousEditor_ = InstallSchematicEditing();
        previousCatalog_ = InstallComponentCatalog(&catalog_);
        // The pins lie 2 grid units left and right of the origin. A resistor placed at (24, 20)
        // thus has them at (22, 20) and (26, 20), which is where the tests below start their
        // wires.
        resistor_ = defs_.Def(platform::Rect{-16, -4, 16, 4}, {{-2, 0}, {2, 0}});
        resistor_->type = kTypeResistor;
        resistor_->SetName("Resistor");
        catalog_.current = resistor_;
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        // A failed ASSERT ends SetUp at once and the test body is skipped, but TearDown still
        // runs. That is why TearDown checks doc_ before closing it.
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
        // Showing and resizing leave events in the queue. They are handled here so that At works
        // from the final pane rectangles.
        app_->PumpEvents();
        snap_ = Prefs().nodeSnap;
        // Node snap would pull a drop onto a nearby pin; with it off a drag ends exactly at the
        // grid point given.
        Prefs().nodeSnap = 0;
    }
    // The order matters: the document is closed while its frame still exists, the application lets
    // go of the main window before the frame is destroyed, and the ports go back last. catalog_ is
    // a member of the fixture, so it must not stay installed once the test object is gone.
    void TearDown() override {
        Prefs().nodeSnap = snap_;
        if (doc_) doc_->OnCloseDocument();
        app_->PumpEvents();
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        ClearRunContext();
        InstallComponentCatalog(previousCatalog_);
        InstallSchematicEditor(previousEditor_);
    }
    // Turns a grid point into view pixels. CircuitToPane counts from the pane's corner, so the
    // corner is added. The active pane and its rectangle are read at the call, so a point has to
    // be computed again after the view was scrolled or split.
    platform::Point At(int gx, int gy) const {
        const int pane = view_->ActivePane();
        const platform::Rect r = view_->GetPaneRect(pane);
        const platform::Point p = view_->CircuitToPane(pane, platform::Point{gx, gy});
        return platform::Point{p.x + r.left, p.y + r.top};
    }
    // Posts a press, a move near the middle, a move to the end and a release, and then lets the
    // window handle them all. The middle point is one unit off, (23, 21) for a drag from (20, 20)
    // to (24, 20), so even a drag with equal ends moves once away and back. keys are modifiers
    // held throughout; the release carries them without the left button.
    void Drag(int x1, int y1, int x2, int y2, unsigned keys = 0) {
        using K = platform::MouseEventKind;
        app_->PostMouse(view_, K::Down, platform::MouseButton::Left, At(x1, y1), platform::MouseLeft | keys);
        app_->PostMouse(view_, K::Move, platform::MouseButton::Left, At((x1 + x2) / 2 + 1, (y1 + y2) / 2 + 1),
                        platform::MouseLeft | keys);
        app_->PostMouse(view_, K::Move, platform::MouseButton::Left, At(x2, y2), platform::MouseLeft | keys);
        app_->PostMouse(view_, K::Up, platform::MouseButton::Left, At(x2, y2), keys);
        app_->PumpEvents();
    }
    // Label of the step that Undo would take back next, or an empty string when there is no step
    // or it has no label.
    std::string UndoLabel() const {
        return doc_->currentUndo && doc_->currentUndo->label ? doc_->currentUndo->label : "";
    }
    // Searches the pool anew at every call, which is needed after Undo and Redo because they
    // rebuild the records. It returns the last part found, and null when there is none.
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

    // Holds the definitions that parts in doc_ point to. As a member it is destroyed after
    // TearDown has closed the document.
    schtest::Circuit defs_;
    evt_Catalog catalog_;
    ComponentCatalogPort* previousCatalog_ = nullptr;
    SchematicEditorPort* previousEditor_ = nullptr;
    // Placing a part opens its Attribute dialog: answered OK unless a test
    // answers it itself.
    platform::ScopedModalAnswerer attributes_{[](platform::ModalRequest& r) {
        // A dialog other than the Attribute dialog is cancelled, so one that opens unexpectedly is
        // dismissed and does not block the test.
        return dynamic_cast<CAttributeDlg*>(&r) ? platform::dlgid::Ok : platform::dlgid::Cancel;
    }};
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
    // The part lands where the drag ended, at x = 24, and not at the press.
    EXPECT_EQ(part->x1, 24);
    EXPECT_EQ(part->y1, 20);
    EXPECT_STREQ(GetAttributeText(part, kAttrPart), "R1");
    EXPECT_EQ(UndoLabel(), "Add");
    EXPECT_EQ(doc_->IsDirty(), 1);

    // A wire from the right pin: two legs, horizontal first.
    view_->OnCommand(schcmd::ModeWire);
    // The wire starts on the resistor's right pin at 24 + 2 = 26. The end is 6 units right and 6
    // down, so one drag yields two wires under one undo step.
    Drag(26, 20, 32, 26);
    EXPECT_EQ(UndoLabel(), "Wire");
    EXPECT_EQ(WireCount(), 2);

    // Moving the part drags the wire's end along.
    Prefs().rubberBanding = 1;
    view_->OnCommand(schcmd::ModeSelect);
    // Pressing on the part's middle selects and moves it in one drag. It goes 4 units up, which
    // takes its right pin from (26, 20) to (26, 16).
    Drag(24, 20, 24, 16);
    EXPECT_EQ(UndoLabel(), "Move");
    EXPECT_EQ(part->y1, 16);
    bool followed = false;
    for (PoolItem* p = doc_->objects.first; p; p = p->next) {
        auto* w = static_cast<SchematicObject*>(p);
        // Either end may be the one at the pin, since rewiring can swap a wire's ends to put them
        // in order.
        if (w->IsWire() && ((w->x1 == 26 && w->y1 == 16) || (w->x2 == 26 && w->y2 == 16))) followed = true;
    }
    EXPECT_TRUE(followed) << "the wire at the moved pin follows it";

    // Rotate the selected part; Undo and Redo swap the two states.
    ASSERT_TRUE(part->IsSelected());
    view_->OnCommand(schcmd::RotateBox);
    EXPECT_EQ(UndoLabel(), "Rotate");
    // From here on the part is looked up again after a command, because Undo and Redo put new
    // records in place of the old ones.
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

// Every object and grid text as text, to compare whole states.
std::string Fingerprint(const CCirDoc* doc) {
    // Builds one string from each object's kind, ends and orientation in pool order and adds the
    // number of grid texts. A change to an attribute, a colour or the wording of a text does not
    // show in it, so the edits compared with it must move, turn, add or delete something.
    std::string out;
    for (PoolItem* p = doc->objects.first; p; p = p->next) {
        const auto* o = static_cast<const SchematicObject*>(p);
        out += std::to_string(o->objectKind) + ":" + std::to_string(o->x1) + "," + std::to_string(o->y1) + "," +
               std::to_string(o->x2) + "," + std::to_string(o->y2) + "/" + std::to_string(o->orientation) + " ";
    }
    return out + "#" + std::to_string(doc->gridTexts.count);
}

// Picture files dropped on the schematic become pictures where they fall,
// one under the other, in one undo step; other files are left to be opened.
TEST_F(EditingWindow, DroppedPictureFilesBecomePicturesUnderTheDrop) {
    ScopedPort<PictureDropPort> drops(InstallPictureDrops, nullptr);
    InstallSchematicPictureDrops();
    ASSERT_EQ(GetActiveView(), view_);
    // DropFiles takes a point relative to the frame, while At gives one relative to the view. Both
    // go through screen coordinates, and the difference is the same place seen from the frame.
    const platform::Point inView = view_->ClientToScreen(At(10, 12));
    const platform::Point frameOrigin = frame_->ClientToScreen(platform::Point{0, 0});
    frame_->DropFiles({"/pictures/logo.png", "/pictures/board.JPE"},
                      platform::Point{inView.x - frameOrigin.x, inView.y - frameOrigin.y});
    std::vector<SchematicObject*> pictures;
    for (PoolItem* item = doc_->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type != kPoolItemDead && o->objectKind == kObjectGraphic) pictures.push_back(o);
    }
    ASSERT_EQ(pictures.size(), 2u);
    std::map<std::string, platform::Rect> boxes;
    for (SchematicObject* o : pictures) {
        EXPECT_EQ(o->graphicType, 10);
        boxes[GetAttributeText(o, kAttrFile)] = platform::Rect{o->x1, o->y1, o->x2, o->y2};
    }
    // A dropped picture is 20 by 20 grid units with its top left corner at the drop point, so the
    // first covers (10, 12) to (30, 32). The next starts 25 lower at y = 37, which leaves a gap of
    // 5 between them.
    EXPECT_EQ(boxes["/pictures/logo.png"], (platform::Rect{10, 12, 30, 32}));
    EXPECT_EQ(boxes["/pictures/board.JPE"], (platform::Rect{10, 37, 30, 57})) << "25 lower";
    EXPECT_EQ(UndoLabel(), "Add Picture");
    EXPECT_TRUE(doc_->IsModified());
    // Asked directly, the drop refuses a file that is not a picture and a point outside the panes.
    // Both refusals return null.
    EXPECT_EQ(DropPictureFile(*view_, "/pictures/notes.txt", inView, 0), nullptr);
    EXPECT_EQ(DropPictureFile(*view_, "/pictures/logo.png", platform::Point{-5000, -5000}, 0), nullptr)
        << "beside the panes";
    view_->OnCommand(viewcmd::EditUndo);
    int left = 0;
    for (PoolItem* item = doc_->objects.first; item; item = item->next)
        left += item->type != kPoolItemDead && static_cast<SchematicObject*>(item)->objectKind == kObjectGraphic;
    EXPECT_EQ(left, 0) << "one step takes both away";
}

TEST_F(EditingWindow, UndoAndRedoWalkThroughEveryStepWithTheirLabels) {
    Prefs().rubberBanding = 1;
    struct Step {
        const char* label;
        std::function<void()> edit;
    };
    // The edits build on one another: the wire starts at the pin of the part just added, the move
    // grabs that part, and Rotate, Flip and Clear act on the selection the move leaves. Reordering
    // them would change what they act on.
    const Step steps[] = {
        {"Add", [&] { view_->OnCommand(schcmd::ModeComponent); Drag(20, 20, 24, 20); }},
        {"Wire", [&] { view_->OnCommand(schcmd::ModeWire); Drag(26, 20, 32, 26); }},
        {"Move", [&] { view_->OnCommand(schcmd::ModeSelect); Drag(24, 20, 24, 16); }},
        {"Rotate", [&] { view_->OnCommand(schcmd::RotateBox); }},
        {"Flip", [&] { view_->OnCommand(schcmd::FlipY); }},
        {"Clear", [&] { view_->OnCommand(viewcmd::EditClear); }},
    };
    // states[0] is the circuit before any edit and states[i + 1] the circuit after steps[i].
    // Undoing steps[i] must therefore give states[i], and redoing it states[i + 1].
    std::vector<std::string> states{Fingerprint(doc_)};
    for (const Step& step : steps) {
        step.edit();
        ASSERT_EQ(UndoLabel(), step.label);
        states.push_back(Fingerprint(doc_));
        // Without a visible change in the fingerprint the later comparisons would pass even if
        // Undo did nothing.
        ASSERT_NE(states.back(), states[states.size() - 2]) << step.label << " changed nothing";
    }
    ASSERT_EQ(doc_->undoPool.count, 6);
    bool enabled = true;
    EXPECT_EQ(UndoMenuText(doc_, true, &enabled), "Can't Redo\tCtrl+Y");
    EXPECT_FALSE(enabled);

    // Back through every step, the menu naming the step each time.
    for (int i = 5; i >= 0; --i) {
        EXPECT_EQ(UndoMenuText(doc_, false, &enabled), std::string("&Undo ") + steps[i].label + "\tCtrl+Z");
        view_->OnCommand(viewcmd::EditUndo);
        EXPECT_EQ(Fingerprint(doc_), states[i]) << "undo " << steps[i].label;
        EXPECT_EQ(UndoMenuText(doc_, true, &enabled), std::string("&Redo ") + steps[i].label + "\tCtrl+Y");
    }
    EXPECT_EQ(UndoMenuText(doc_, false, &enabled), "Can't Undo\tCtrl+Z");
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(Fingerprint(doc_), states[0]);

    // And forward again.
    for (int i = 0; i < 6; ++i) {
        view_->OnCommand(viewcmd::EditRedo);
        EXPECT_EQ(Fingerprint(doc_), states[i + 1]) << "redo " << steps[i].label;
    }
    // The comma expression calls UndoMenuText first to fill enabled and then tests the value it
    // left there.
    EXPECT_FALSE((UndoMenuText(doc_, true, &enabled), enabled));

    // A new edit after two undos drops the two steps that were undone.
    view_->OnCommand(viewcmd::EditUndo);
    // After two undos the circuit stands at states[4], with four steps behind it. The new Clear
    // becomes the fifth and takes the place of the undone Flip and Clear, so the pool holds 5
    // steps and one Undo leads back to states[4].
    view_->OnCommand(viewcmd::EditUndo);
    view_->OnCommand(viewcmd::EditSelectAll);
    view_->OnCommand(viewcmd::EditClear);
    EXPECT_EQ(doc_->undoPool.count, 5);
    EXPECT_EQ(UndoMenuText(doc_, false, &enabled), "&Undo Clear\tCtrl+Z");
    EXPECT_FALSE((UndoMenuText(doc_, true, &enabled), enabled));
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(Fingerprint(doc_), states[4]);
    Prefs().rubberBanding = 0;
}

TEST_F(EditingWindow, TheHistoryKeepsFewerStepsForALargerCircuit) {
    // The wires are put straight into the pool, 2 units apart, which takes no undo steps. For 1000
    // objects CircuitUndoLimit gives 99, so of the 150 steps pushed below 51 must be dropped.
    for (int i = 0; i < 1000; ++i) {
        SchematicObject* wire = doc_->NewSchematicObject();
        ASSERT_NE(wire, nullptr);
        wire->objectKind = kObjectWire;
        wire->x1 = wire->x2 = 2 * i + 2;
        wire->y1 = 2;
        wire->y2 = 4;
    }
    for (int i = 0; i < 150; ++i) doc_->PushUndo(7, "Step");
    EXPECT_EQ(doc_->undoPool.count, 99) << "a circuit of 1000 objects keeps 99 steps";
}

TEST_F(EditingWindow, AnObjectStepBeforeASnapshotStillRestoresItsObject) {
    view_->OnCommand(schcmd::ModeComponent);
    Drag(20, 20, 24, 20);
    SchematicObject* part = OnlyPart();
    ASSERT_NE(part, nullptr);
    // This step records one object, where Rotate records the whole circuit. BeginObjectChange must
    // come before the orientation is changed, because it keeps the state to go back to.
    doc_->BeginObjectChange(part, "Define Wire");
    part->orientation = 2;
    const std::string changed = Fingerprint(doc_);
    view_->OnCommand(viewcmd::EditSelectAll);
    view_->OnCommand(schcmd::RotateBox);
    // The orientation goes from 0 to 2 by the object step and to 1 by the rotation. The first Undo
    // brings the circuit back to 2 with new records, so the object step behind it must find its
    // part among those and not through the old pointer.
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(Fingerprint(doc_), changed);
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(OnlyPart()->orientation, 0) << "the step acts on the record that is live after the snapshot's undo";
    view_->OnCommand(viewcmd::EditRedo);
    view_->OnCommand(viewcmd::EditRedo);
    EXPECT_NE(Fingerprint(doc_), changed);
    EXPECT_EQ(OnlyPart()->orientation, 1);
}

// Three wires, two of them on node 4, and the name "IN" of node 4.
struct WireSetup {
    // Good until the first Undo, which rebuilds the records; the test walks the pool after that.
    SchematicObject* wires[3] = {};
    GridTextObject* name = nullptr;
};
// The first two wires meet at (10, 2) and share node 4; the third is apart on node 5. Node numbers
// are assigned by hand, so the dialog has a node to work with before anything was numbered. The
// line widths keep their starting value, which the test expects to be 1.
WireSetup MakeWires(CCirDoc* doc) {
    WireSetup s;
    const int ends[3][4] = {{2, 2, 10, 2}, {10, 2, 10, 8}, {20, 2, 30, 2}};
    for (int i = 0; i < 3; ++i) {
        SchematicObject* w = doc->NewSchematicObject();
        w->objectKind = kObjectWire;
        w->x1 = ends[i][0], w->y1 = ends[i][1], w->x2 = ends[i][2], w->y2 = ends[i][3];
        w->wireNode = i < 2 ? 4 : 5;
        s.wires[i] = w;
    }
    s.name = doc->NewGridText();
    SetString(&s.name->text, "IN");
    s.name->x = 2, s.name->y = 2;
    s.name->UpdateNodeNameFlag();
    s.name->node = 4;
    return s;
}

TEST_F(EditingWindow, TheWireDialogStylesTheWireOrItsNodeAndNamesTheNode) {
    struct Case {
        const char* what;
        bool entireNode;
        int width;            // chosen in the combo (0: untouched)
        const char* newName;  // typed on " <add new>" (null: none)
        const char* rename;   // typed over "IN" (null: none)
        int widths[3];        // the three wires' widths after OK
        const char* label;    // the undo step
    };
    const Case cases[] = {
        {"entire node", true, 3, nullptr, nullptr, {3, 3, 1}, "Define Wire"},
        {"this wire only", false, 2, nullptr, nullptr, {2, 1, 1}, "Define Wire"},
        {"a new name", false, 0, "OUT", nullptr, {1, 1, 1}, "Define Wire"},
        {"a renamed node", false, 0, nullptr, "VIN", {1, 1, 1}, "Define Wire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with the same wires and an empty history, so the label found
        // afterwards must come from the dialog.
        doc_->objects.DeleteAll();
        doc_->gridTexts.DeleteAll();
        doc_->ClearUndo();
        WireSetup s = MakeWires(doc_);
        std::vector<std::string> listed;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& d = dynamic_cast<CWireDlg&>(request);
            for (int i = 0; i < d.Count(wiredlg::kNames); ++i) listed.push_back(d.GetItemText(wiredlg::kNames, i));
            d.SetCheck(wiredlg::kEntireNode, c.entireNode);
            if (c.width) {
                // The combo's rows count from 0 and the widths from 1, so width 3 is row 2.
                // OnControl then delivers the notice that a user's choice would cause.
                d.SetSel(wiredlg::kWidth, c.width - 1);
                d.OnControl(wiredlg::kWidth, platform::Notify::SelChanged);
            }
            // Picks a row before typing, because the selected row decides what the text means:
            // over row 0, the name "IN", it renames the node, and over row 2, " <add new>", it
            // creates a name.
            auto type = [&](int item, const char* text) {
                d.SetSel(wiredlg::kNames, item);
                d.OnControl(wiredlg::kNames, platform::Notify::SelChanged);
                d.SetText(wiredlg::kName, text);
                d.OnControl(wiredlg::kName, platform::Notify::TextChanged);
            };
            if (c.newName) type(2, c.newName);
            if (c.rename) type(0, c.rename);
            d.OnOK();
            return platform::dlgid::Ok;
        });
        // The point (6, 2) lies on the first wire, and a newly added name is placed there, which
        // the position check below relies on.
        ShowWireDialog(view_, s.wires[0], SchPoint{6, 2});
        EXPECT_EQ(listed, (std::vector<std::string>{"IN", "4", " <add new>"}));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.wires[i]->lineWeight, c.widths[i]) << "wire " << i;
        EXPECT_EQ(UndoLabel(), c.label);
        std::vector<std::string> names;
        for (PoolItem* p = doc_->gridTexts.first; p; p = p->next) names.push_back(static_cast<GridTextObject*>(p)->text);
        // A renaming replaces IN in its own text, so the list still has one entry; a new name adds
        // a second one after it.
        std::vector<std::string> expected{c.rename ? c.rename : "IN"};
        if (c.newName) expected.push_back(c.newName);
        EXPECT_EQ(names, expected);
        if (c.newName) {
            auto* added = static_cast<GridTextObject*>(doc_->gridTexts.last);
            EXPECT_EQ(added->x, 6);
            EXPECT_EQ(added->y, 2);
        }
        // One undo step takes it all back.
        view_->OnCommand(viewcmd::EditUndo);
        int count = 0;
        // Walks the pool and not s.wires, since Undo has replaced the records. Widths, wire count
        // and names are checked together because the one step covers them all.
        for (PoolItem* p = doc_->objects.first; p; p = p->next) {
            EXPECT_EQ(static_cast<SchematicObject*>(p)->lineWeight, 1);
            ++count;
        }
        EXPECT_EQ(count, 3);
        ASSERT_EQ(doc_->gridTexts.count, 1);
        EXPECT_STREQ(static_cast<GridTextObject*>(doc_->gridTexts.first)->text, "IN");
    }
}

TEST_F(EditingWindow, StepAndMirrorBoxAskForTheirSettingsFirst) {
    struct Case {
        const char* what;
        int command;
        std::function<void(CDialog2&)> edit;
        int answer;
        int parts;  // after the command
        const char* label;
    };
    // Two copies across and one down turn one part into 3 * 2 = 6. A cancelled Step leaves the one
    // part, and the last undo label is still the Add of placing it. Mirror makes one copy, so
    // there are 2 parts.
    const Case cases[] = {
        {"step 2 across, 1 down", schcmd::StepBox,
         [](CDialog2& d) {
             EXPECT_EQ(d.GetPos(boxdlg::kHorizontalSpin), 1) << "the first Step Box offers one copy across";
             d.SetPos(boxdlg::kHorizontalSpin, 2);
             d.SetPos(boxdlg::kVerticalSpin, 1);
         },
         platform::dlgid::Ok, 6, "Step"},
        {"step cancelled", schcmd::StepBox, [](CDialog2& d) { d.SetPos(boxdlg::kHorizontalSpin, 3); },
         platform::dlgid::Cancel, 1, "Add"},
        {"mirror vertical", schcmd::MirrorBox,
         [](CDialog2& d) { d.CheckRadio(boxdlg::kHorizontalRadio, boxdlg::kVerticalRadio, boxdlg::kVerticalRadio); },
         platform::dlgid::Ok, 2, "Mirror"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc_->objects.DeleteAll();
        // The box grows with Step and Mirror, so the one left by the previous case is dropped
        // along with the parts.
        doc_->ClearBox();
        view_->OnCommand(schcmd::ModeComponent);
        Drag(20, 20, 20, 21);
        ASSERT_NE(OnlyPart(), nullptr);
        view_->OnCommand(schcmd::ModeSelect);
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& d = dynamic_cast<CDialog2&>(request);
            c.edit(d);
            if (c.answer == platform::dlgid::Ok) d.OnOK();
            return c.answer;
        });
        view_->OnCommand(c.command);
        int parts = 0;
        for (PoolItem* p = doc_->objects.first; p; p = p->next) parts += static_cast<SchematicObject*>(p)->IsComponent();
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(UndoLabel(), c.label);
    }
    // The last choices are remembered between commands; they are set back so that the offered
    // default of one copy holds for a later test too.
    StepBoxChoice() = StepBoxSettings{};
    MirrorBoxChoice() = MirrorBoxSettings{};
}

TEST_F(EditingWindow, ViewCommandsSwitchTheDisplayAndTheGrid) {
    struct Case {
        std::vector<int> commands;
        int32_t flags;  // the display flags afterwards
        int32_t grid;
        int border;
    };
    // The numbers are command ids. 17423 chosen while it is the grid on display turns the grid
    // off, while 17425 replaces it. 17400 and 17402 together switch off the default display flags,
    // 17403 adds the node numbers, and 17406 turns on the border and leaves flags and grid alone.
    const Case cases[] = {
        {{17423}, kDefaultDisplayFlags, 17423, 0},
        {{17423, 17423}, kDefaultDisplayFlags, kCmdNoGrid, 0},  // the shown grid chosen again: no grid
        {{17423, 17425}, kDefaultDisplayFlags, 17425, 0},
        {{17403}, kDefaultDisplayFlags | kShowNodeNumbers, kCmdNoGrid, 0},
        {{17400, 17402}, 0, kCmdNoGrid, 0},
        {{17406}, kDefaultDisplayFlags, kCmdNoGrid, 1},
    };
    for (const Case& c : cases) {
        // Put back for every case, because the commands toggle and would otherwise build on the
        // case before.
        doc_->displayFlags = kDefaultDisplayFlags;
        doc_->gridType = kCmdNoGrid;
        doc_->titleBlock.border = 0;
        for (int id : c.commands) EXPECT_TRUE(view_->OnCommand(id)) << id;
        EXPECT_EQ(doc_->displayFlags, c.flags) << c.commands[0];
        EXPECT_EQ(doc_->gridType, c.grid) << c.commands[0];
        EXPECT_EQ(doc_->titleBlock.border, c.border) << c.commands[0];
    }
    platform::CommandState state(17425, true);
    doc_->userGrid = 7;
    EXPECT_TRUE(view_->OnUpdateCommand(state));
    EXPECT_EQ(state.Text(), "Bold Grids User (7)");
}

TEST_F(EditingWindow, GoToFlagCentresTheChosenFlagOnItsPage) {
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        GridTextObject* t = doc_->NewGridText();
        SetString(&t->text, names[i]);
        // The flag bit is what puts a text into the list; "D" has none and must be missing from
        // it. Flag i stands at (200 + 100 * i, 150 + 50 * i), so row 1, "B", is at (300, 200).
        t->flags |= kGridTextIsFlag;
        t->x = 200 + 100 * i;
        t->y = 150 + 50 * i;
    }
    GridTextObject* plain = doc_->NewGridText();  // not a flag
    SetString(&plain->text, "D");
    std::vector<std::string> listed;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CSelectFlagDlg&>(request);
        for (int i = 0; i < d.Count(flagdlg::kList); ++i) listed.push_back(d.GetItemText(flagdlg::kList, i));
        d.SetSel(flagdlg::kList, 1);
        d.OnOK();
        return platform::dlgid::Ok;
    });
    view_->OnCommand(flagdlg::kGoToFlag);
    EXPECT_EQ(listed, (std::vector<std::string>{"A", "B", "C"}));
    // The flag's point now lies in the middle of the pane.
    const int pane = view_->ActivePane();
    const platform::Rect r = view_->GetPaneRect(pane);
    const platform::Point p = view_->CircuitToPane(pane, platform::Point{300, 200});
    EXPECT_NEAR(p.x, (r.right - r.left) / 2, 16);
    EXPECT_NEAR(p.y, (r.bottom - r.top) / 2, 16);
}

// The circuit window's tool bar: Grid's button and arrow open the grid types
// with the one shown checked, Go to Flag's arrow the flags.
TEST_F(EditingWindow, GridAndGoToFlagButtonsOpenTheirPopUps) {
    CMDIFrame* frame = view_->frame;
    ASSERT_TRUE(frame->IsLocalToolBarShown());
    // All the buttons are marked as shown and the bar is rebuilt, so that the two the test presses
    // are there to be pressed.
    for (ButtonEntry& e : doc_->localToolBar.buttons) e.shown = 1;
    doc_->localToolBar.RebuildButtons(frame);
    app_->PumpEvents();
    doc_->gridType = 17422;
    doc_->userGrid = 7;
    std::vector<std::string> texts;
    // The pop-up's result is the id of the chosen item, and 0 stands for no choice. Changing
    // answer between the calls makes the same answerer choose 17424 first and 17421 later.
    int checked = -1, answer = 17424;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* popup = dynamic_cast<platform::PopupMenuRequest*>(&request);
        if (!popup) return 0;
        texts.clear();
        for (int i = 0; i < popup->GetMenu().ItemCount(); ++i) {
            texts.push_back(popup->GetMenu().ItemAt(i).text);
            if (popup->GetMenu().ItemAt(i).checked) checked = i;
        }
        return answer;
    });
    frame->UserPressLocalToolArrow(schcmd::GridButton);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"No Grids", "Grids", "Bold Grids 5", "Bold Grids 6", "Bold Grids User (7)"}));
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(doc_->gridType, 17424);
    answer = 17421;
    frame->UserPressLocalTool(schcmd::GridButton);
    EXPECT_EQ(doc_->gridType, 17421);

    // Go to Flag's arrow: no pop-up without flags; with one, its text.
    texts.clear();
    frame->UserPressLocalToolArrow(flagdlg::kGoToFlag);
    // texts was emptied before the press, so finding it empty shows that no pop-up was opened at
    // all.
    EXPECT_TRUE(texts.empty());
    GridTextObject* flag = doc_->NewGridText();
    SetString(&flag->text, "OUT");
    flag->flags |= kGridTextIsFlag;
    frame->UpdateLocalToolBar();  // the button is enabled once there is a flag
    answer = 0;
    frame->UserPressLocalToolArrow(flagdlg::kGoToFlag);
    EXPECT_EQ(texts, std::vector<std::string>{"OUT"});
    // Buttons without a pop-up of the circuit's own leave it to the base.
    EXPECT_EQ(view_->OnToolDropDown(15329, platform::Point{}), -1);
}

TEST_F(EditingWindow, TheFlagPopUpListsUpTo500FlagsAndCentresTheChosenOne) {
    for (int i = 0; i < 501; ++i) {
        GridTextObject* t = doc_->NewGridText();
        SetString(&t->text, ("F" + std::to_string(i)).c_str());
        t->flags |= kGridTextIsFlag;
        // Gives the flags different points so that a wrong choice would show. Flag 41 is at (100 +
        // 2 * 41, 150 + 41), which is (182, 191), and this is the point tested below.
        t->x = 100 + 2 * i;
        t->y = 150 + i;
    }
    platform::Menu menu;
    ASSERT_TRUE(BuildFlagMenu(menu, doc_));
    ASSERT_EQ(menu.ItemCount(), 500) << "the 501st flag is not listed";
    EXPECT_EQ(menu.ItemAt(41).id, flagdlg::kFlagMenuFirst + 41);
    EXPECT_EQ(menu.ItemAt(41).text, "F41");
    // The pop-up's choice centres that flag in the pane.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        return dynamic_cast<platform::PopupMenuRequest*>(&request) ? flagdlg::kFlagMenuFirst + 41 : 0;
    });
    ASSERT_TRUE(ShowFlagMenu(view_, platform::Point{10, 10}));
    const int pane = view_->ActivePane();
    const platform::Rect r = view_->GetPaneRect(pane);
    const platform::Point p = view_->CircuitToPane(pane, platform::Point{100 + 82, 150 + 41});
    EXPECT_NEAR(p.x, (r.right - r.left) / 2, 16);
    EXPECT_NEAR(p.y, (r.bottom - r.top) / 2, 16);
    // Items past the last flag, and a circuit without flags, give nothing.
    EXPECT_FALSE(GoToFlagItem(view_, flagdlg::kFlagMenuFirst + 501, pane));
    platform::Menu none;
    EXPECT_FALSE(BuildFlagMenu(none, nullptr));
}

TEST_F(EditingWindow, TheComponentGhostFollowsTheMouseUntilThePress) {
    using K = platform::MouseEventKind;
    auto hover = [&](int x, int y, unsigned keys = 0) {
        app_->PostMouse(view_, K::Move, platform::MouseButton::Left, At(x, y), keys);
        app_->PumpEvents();
    };
    view_->OnCommand(schcmd::ModeSelect);
    hover(30, 30);
    EXPECT_FALSE(view_->GhostShown()) << "only Component mode has a ghost";
    view_->OnCommand(schcmd::ModeComponent);
    hover(30, 30);
    EXPECT_TRUE(view_->GhostShown());
    EXPECT_EQ(doc_->objects.count, 0) << "the ghost is no part of the circuit";
    hover(34, 30, platform::MouseShift);
    EXPECT_FALSE(view_->GhostShown()) << "Shift makes the press a select press: no ghost";
    hover(34, 30);
    EXPECT_TRUE(view_->GhostShown());
    // The press places the part where the ghost was and the ghost goes.
    Drag(34, 30, 34, 30);
    ASSERT_NE(OnlyPart(), nullptr);
    // The ghost was at (34, 30) after the last hover, and the press at the same point places a
    // real part there.
    EXPECT_EQ(OnlyPart()->x1, 34);
    EXPECT_FALSE(view_->GhostShown());
    const int32_t cursor = Prefs().componentCursor;
    // The test moves the mouse after changing the preference, and the ghost is gone or back after
    // that move. Leaving Component mode, in contrast, has to hide the ghost without a move.
    Prefs().componentCursor = 0;
    hover(40, 30);
    EXPECT_FALSE(view_->GhostShown()) << "\"Component Cursor\" off";
    Prefs().componentCursor = cursor;
    hover(40, 30);
    EXPECT_TRUE(view_->GhostShown());
    view_->OnCommand(schcmd::ModeSelect);
    EXPECT_FALSE(view_->GhostShown());
}

// Formulas evaluated by their text: "=a+b" of one-digit numbers gives the sum.
class evt_Formulas final : public FormulaTextPort {
public:
    int begun = 0, ended = 0;
    bool available = true;
    bool BeginFormulas(CCTDoc*) override {
        ++begun;
        return available;
    }
    std::string EvaluateFormula(CCTDoc*, const char* e) override {
        // Accepts exactly three characters with + in the middle. The caller passes the text
        // without its "=", so "=1+2" arrives as "1+2" and gives "3", while "=12" arrives as "12"
        // and is refused.
        if (std::strlen(e) != 3 || e[1] != '+') return "bad formula";
        return std::to_string((e[0] - '0') + (e[2] - '0'));
    }
    void EndFormulas(CCTDoc*) override { ++ended; }
};

TEST_F(EditingWindow, AnEditGivesEveryFormulaTextItsResult) {
    evt_Formulas formulas;
    FormulaTextPort* previous = InstallFormulaTexts(&formulas);
    auto text = [&](const char* t, int x) {
        GridTextObject* g = doc_->NewGridText();
        SetString(&g->text, t);
        g->x = x;
        g->y = 10;
        return g;
    };
    GridTextObject* sum = text("=1+2", 10);
    GridTextObject* wrong = text("=12", 20);
    GridTextObject* plain = text("1+2", 30);
    SetString(&plain->formulaResult, "3");  // left from when it was a formula
    // One call handles the three texts: the formula gets its sum, the bad one the evaluator's
    // message, and the plain text loses the result left on it. Begin and End are counted once for
    // both formulas.
    view_->AfterEdit();
    EXPECT_STREQ(sum->formulaResult, "3");
    EXPECT_STREQ(wrong->formulaResult, "bad formula");
    EXPECT_EQ(plain->formulaResult, nullptr);
    EXPECT_EQ(formulas.begun, 1);
    EXPECT_EQ(formulas.ended, 1);
    // Without formula texts nothing is loaded for them.
    SetString(&sum->text, "3");
    SetString(&wrong->text, "x");
    // Neither text starts with "=" any more, so the old results must go and begun must stay at 1.
    view_->AfterEdit();
    EXPECT_EQ(sum->formulaResult, nullptr);
    EXPECT_EQ(formulas.begun, 1);
    InstallFormulaTexts(previous);
}

TEST_F(EditingWindow, MoveTextTakesTheSelectedTextsToTheEndOfTheTextPage) {
    const int textPage = doc_->GetTextPageIndex();
    ASSERT_GE(textPage, 0);
    std::string before;
    int32_t start = 0, end = 0;
    // The page text before the command serves twice: as the part that must survive in front of the
    // moved lines, and as what Undo has to restore.
    ASSERT_TRUE(GetPageText(doc_, textPage, &before, &start, &end));
    auto text = [&](const char* t, int x, bool selected) {
        GridTextObject* g = doc_->NewGridText();
        SetString(&g->text, t);
        g->x = x;
        g->y = 10;
        if (selected) g->state = kObjectSelected;
        return g;
    };
    text(".PARAM A=1", 10, true);
    text("two\nlines", 20, true);
    text("stays", 30, false);
    view_->OnCommand(schcmd::MoveText);
    EXPECT_EQ(UndoLabel(), "Move Text");
    ASSERT_EQ(doc_->gridTexts.count, 1);
    EXPECT_STREQ(static_cast<GridTextObject*>(doc_->gridTexts.first)->text, "stays");
    std::string after;
    ASSERT_TRUE(GetPageText(doc_, textPage, &after, &start, &end));
    // Added lines use the page's own line break: CR LF when the page has one or has no break at
    // all, and LF when its breaks are bare.
    const std::string br = before.find("\r\n") != std::string::npos || before.find('\n') == std::string::npos ? "\r\n" : "\n";
    // A grid text of several lines becomes one statement on the page, its further lines marked
    // with +, so "two\nlines" arrives as "two" and "+lines".
    const std::string added = ".PARAM A=1" + br + "two" + br + "+lines" + br;
    ASSERT_GE(after.size(), added.size());
    EXPECT_EQ(after.substr(after.size() - added.size()), added);
    EXPECT_EQ(after.substr(0, before.size()), before) << "the page's own text stays";
    // One Undo gives both back: the texts and the page as it was.
    UndoDocument(doc_);
    EXPECT_EQ(doc_->gridTexts.count, 3);
    ASSERT_TRUE(GetPageText(doc_, textPage, &after, &start, &end));
    EXPECT_EQ(after, before);
    // Nothing selected: nothing moves and no step is taken.
    doc_->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
    const int steps = doc_->undoPool.count;
    view_->OnCommand(schcmd::MoveText);
    EXPECT_EQ(doc_->gridTexts.count, 3);
    EXPECT_EQ(doc_->undoPool.count, steps);
}

TEST_F(EditingWindow, ColorAndFontChangeTheSelectionInOneStep) {
    view_->OnCommand(schcmd::ModeComponent);
    Drag(20, 20, 20, 21);
    SchematicObject* part = OnlyPart();
    ASSERT_NE(part, nullptr);
    GridTextObject* text = doc_->NewGridText();
    SetString(&text->text, "NOTE");
    text->state |= kObjectSelected;
    // A zeroed record names whichever face the run looked up first (a faceless
    // library text read earlier leaves no styles to choose): name one.
    text->font.face = static_cast<uint16_t>(FindOrAddFontFace("Arial"));
    text->font.style = 0x20;  // framed
    // The colour the text has on the screen before the command: a paint
    // turns a text in the background's colour over (the window paints the
    // moment the dialog closes).
    view_->Invalidate();
    view_->Update();
    const uint8_t textColor = text->font.color;
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& grid = dynamic_cast<shell::CColorDlg&>(request);
            EXPECT_TRUE(grid.HasControl(shell::kColorGridFirstId + 64)) << "No Color is offered";
            grid.UserClick(shell::kColorGridFirstId + 12);
            return 1;
        });
        view_->OnCommand(flagdlg::kColor);
    }
    EXPECT_EQ(UndoLabel(), "Color Change");
    // One choice reaches three places: the part's border, the font of its attribute text and the
    // selected grid text.
    EXPECT_EQ(part->borderColor, 12);
    EXPECT_EQ(static_cast<PartAttribute*>(part->attributes.first)->font.color, 12);
    EXPECT_EQ(text->font.color, 12);
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(static_cast<GridTextObject*>(doc_->gridTexts.first)->font.color, textColor);
    view_->OnCommand(viewcmd::EditRedo);
    // Undo and Redo rebuilt the texts, so the pointer is fetched again before it is used.
    text = static_cast<GridTextObject*>(doc_->gridTexts.first);
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            shell::CFontPage& page = *dynamic_cast<shell::CFontProp&>(request).FontPage();
            page.UserSelect(shell::fontpage::kStyle, page.FindItem(shell::fontpage::kStyle, "Bold"));
            return 1;
        });
        view_->OnCommand(flagdlg::kFont);
    }
    EXPECT_EQ(UndoLabel(), "Font Change");
    // The bits under 0x70 hold the frame, and 0x20 was set above. Choosing Bold has to add 0x04
    // without clearing them.
    EXPECT_EQ(text->font.style & 0x70, 0x20) << "a framed text keeps its frame";
    EXPECT_NE(text->font.style & 0x04, 0) << "bold";

    // A part alone: a row per attribute text; Bold Italic and red on its second row are one step.
    text->state &= ~kObjectSelected;
    // With the grid text no longer selected, the font command opens a different sheet, one with a
    // row for each attribute text of the part.
    part = OnlyPart();
    part->state |= kObjectSelected;
    auto* first = static_cast<PartAttribute*>(part->attributes.first);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->Next(), nullptr);
    // Copies of the fonts, not pointers, since the records change and are rebuilt before the
    // comparison.
    const FontSpec firstFont = first->font, secondFont = first->Next()->font;
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& page = dynamic_cast<schematic::CColorFontSheet&>(request).Page();
            EXPECT_EQ(page.GetItemText(shell::colorfont::kRows, 0), first->Name());
            page.UserSelect(shell::colorfont::kRows, 1);
            page.UserSelect(shell::fontpage::kStyle, page.FindItem(shell::fontpage::kStyle, "Bold Italic"));
            page.UserClick(shell::kColorGridFirstId + 9);
            return 1;
        });
        view_->OnCommand(flagdlg::kFont);
    }
    EXPECT_EQ(UndoLabel(), "Font Change");
    part = OnlyPart();
    first = static_cast<PartAttribute*>(part->attributes.first);
    // Row 0 was not edited, so the first attribute must keep its font while the second has both
    // style bits of 0x06 and colour 9.
    EXPECT_FALSE(first->font.Differs(firstFont));
    EXPECT_EQ(first->Next()->font.style & 0x06, 0x06);
    EXPECT_EQ(first->Next()->font.color, 9);
    view_->OnCommand(viewcmd::EditUndo);
    part = OnlyPart();
    first = static_cast<PartAttribute*>(part->attributes.first);
    EXPECT_FALSE(first->Next()->font.Differs(secondFont)) << "one Undo takes the sheet's change back";
}

TEST_F(EditingWindow, ADragOutOfThePaneScrollsItOnTheTimer) {
    view_->OnCommand(schcmd::ModeComponent);
    Drag(300, 200, 300, 201);  // a part far right, so that the page can scroll
    view_->OnCommand(schcmd::ModeWire);
    using K = platform::MouseEventKind;
    const int pane = view_->ActivePane();
    const platform::Rect r = view_->GetPaneRect(pane);
    app_->PostMouse(view_, K::Down, platform::MouseButton::Left, At(10, 10), platform::MouseLeft);
    // The move ends 20 pixels right of the pane while the button stays down. That starts the
    // scroll timer, and calling OnTimer directly acts as one tick, so the test need not wait.
    app_->PostMouse(view_, K::Move, platform::MouseButton::Left, platform::Point{r.right + 20, r.top + 40},
                    platform::MouseLeft);
    app_->PumpEvents();
    const PageRecord* record = doc_->Page(doc_->paneCurrentPage[pane]);
    const int before = record->scrollX[pane];
    EXPECT_TRUE(view_->HasTimer(5678));
    view_->OnTimer(5678);
    EXPECT_GT(record->scrollX[pane], before) << "the pane scrolls toward the mouse";
    const int after = record->scrollX[pane];
    // The release is outside the pane as well. It must stop the timer, and a tick that still
    // arrives afterwards must find no drag and leave the scroll position alone.
    app_->PostMouse(view_, K::Up, platform::MouseButton::Left, platform::Point{r.right + 20, r.top + 40}, 0);
    app_->PumpEvents();
    EXPECT_FALSE(view_->HasTimer(5678));
    view_->OnTimer(5678);
    EXPECT_EQ(record->scrollX[pane], after) << "no scrolling once the drag ended";
}

TEST_F(EditingWindow, UndoAlsoGivesBackTheSplitAndThePanesPages) {
    view_->OnCommand(schcmd::ModeComponent);
    Drag(20, 20, 20, 21);
    view_->OnCommand(schcmd::ModeSelect);
    const int32_t splitX = doc_->splitterX, splitY = doc_->splitterY;
    view_->OnCommand(viewcmd::EditSelectAll);
    view_->OnCommand(schcmd::RotateBox);  // the step keeps the layout it found
    // Changed after Rotate took its step. Undo returns to the layout stored with the step and
    // keeps the present one for Redo, which is why Redo gives the values with 123 and 45 added.
    doc_->splitterX = splitX + 123;
    doc_->splitterY = splitY + 45;
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(doc_->splitterX, splitX);
    EXPECT_EQ(doc_->splitterY, splitY);
    view_->OnCommand(viewcmd::EditRedo);
    EXPECT_EQ(doc_->splitterX, splitX + 123);
    EXPECT_EQ(doc_->splitterY, splitY + 45);
}

// One resistor current for every part: enough for the value boxes to show.
class evt_Values final : public RunValueSource {
public:
    // Answers for letter 0 with a current of 1e-3 and refuses other letters, so a part has just
    // this one value to show.
    bool PartValue(const SchematicObject&, char letter, double value[2]) override {
        value[0] = 1e-3;
        value[1] = 0;
        return letter == 0;
    }
    int PartCondition(const SchematicObject&) override { return 0; }
    bool NodeValue(int, double value[2]) override {
        value[0] = 5;
        value[1] = 0;
        return true;
    }
};

// Takes the id of the value's attribute from the first entry of the type's table row and falls
// back to kAttrValue if there is no row. The test so follows the table instead of fixing an id.
int ResistorValueId() {
    const ComponentType* row = GetComponentType(kTypeResistor);
    return row ? row->attributeIds[0] : kAttrValue;
}

TEST_F(EditingWindow, PartsOpenTheirAttributeDialogWhenPlacedAndDoubleClicked) {
    int opened = 0;
    int answer = platform::dlgid::Cancel;
    const char* typed = nullptr;
    {
        // Answers in place of the fixture's answerer for this block, counts the Attribute dialogs
        // and, once typed is set, fills in the value before it answers.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* d = dynamic_cast<CAttributeDlg*>(&r);
            if (!d) return static_cast<int>(platform::dlgid::Cancel);
            ++opened;
            if (typed) {
                for (int i = 0; i < d->Count(attrdlg::AttributeList); ++i) {
                    // The rows carry their PartAttribute pointer as item data. The value's row is
                    // found by its name id, so the test does not depend on the order of the rows.
                    auto* a = reinterpret_cast<PartAttribute*>(d->GetItemData(attrdlg::AttributeList, i));
                    if (a && a->nameId == ResistorValueId()) d->UserSelect(attrdlg::AttributeList, i);
                }
                d->UserSetText(attrdlg::ValueCombo, typed);
                // The typed text is followed by the notice of leaving the field, as when the user
                // goes on to another control.
                d->NotifyParent(attrdlg::ValueCombo, platform::Notify::FocusOut);
            }
            return answer;
        });
        // Cancel while placing takes the new part away and leaves the rest.
        view_->OnCommand(schcmd::ModeComponent);
        Drag(20, 20, 24, 20);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(OnlyPart(), nullptr);
        EXPECT_EQ(doc_->objects.count, 0);

        answer = platform::dlgid::Ok;
        Drag(20, 20, 24, 20);
        EXPECT_EQ(opened, 2);
        ASSERT_NE(OnlyPart(), nullptr);
        EXPECT_EQ(UndoLabel(), "Add") << "the placement's step covers its dialog";

        // A double click opens it on the placed part: OK is one step of its own.
        view_->OnCommand(schcmd::ModeSelect);
        typed = "1K";
        app_->PostMouse(view_, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, At(24, 20),
                        platform::MouseLeft);
        app_->PumpEvents();
        EXPECT_EQ(opened, 3);
    }
    EXPECT_STREQ(GetAttributeText(OnlyPart(), ResistorValueId()), "1K");
    EXPECT_EQ(UndoLabel(), "Attribute Change");
    view_->OnCommand(viewcmd::EditUndo);
    // One Undo removes the value but not the part, because placing the part and changing its
    // attribute are two steps.
    EXPECT_STREQ(GetAttributeText(OnlyPart(), ResistorValueId()), "");
    EXPECT_EQ(UndoLabel(), "Add");
}

// A double click on a shown attribute text opens the edit box over it; the
// box grows with the text, and its end commits under "Text change" only when
// the text changed.
TEST_F(EditingWindow, AnAttributeTextOpensInPlaceAndCommitsWhatWasTyped) {
    SchematicObject* part = doc_->NewSchematicObject();
    part->objectKind = kObjectComponent;
    part->definition = resistor_;
    part->x1 = 20;
    part->y1 = 20;
    part->page = 0;
    SetAttribute(doc_, part, kAttrPart, "R1");
    PartAttribute* value = SetAttribute(doc_, part, kAttrValue, "1k");
    ASSERT_NE(value, nullptr);
    // The text must be shown to be clickable. The offset of 24 puts it below the resistor, whose
    // body rectangle ends at 4, so the double click hits the text and not the part.
    value->flags |= kAttrShowValue;
    value->offsetY = 24;
    part->LayoutAttributeTexts();
    doc_->OnObjectsChanged();
    view_->OnCommand(schcmd::ModeSelect);
    app_->PumpEvents();
    // The middle of the text on the screen.
    const int pane = view_->ActivePane();
    platform::Image scratch(4, 4);
    // A tiny image is enough, because the surface is needed just to measure the text.
    auto surface = platform::CreateImageSurface(scratch);
    CDrawContext dc(surface.get());
    platform::Rect text;
    ASSERT_TRUE(GetAttributeTextRect(dc, part, value, &text, nullptr));
    const double zoom = view_->PaneZoom(pane);
    const platform::Rect r = view_->GetPaneRect(pane);
    const platform::Point origin = view_->PaneOrigin(pane);
    // The text's rectangle is in drawing units. Subtracting the pane's origin, dividing by the
    // zoom and adding the pane's corner gives view pixels; with origin 0 and zoom 2, a middle at
    // 160 would lie 80 pixels into the pane.
    const platform::Point at{r.left + static_cast<int>(((text.left + text.right) / 2 - origin.x) / zoom),
                             r.top + static_cast<int>(((text.top + text.bottom) / 2 - origin.y) / zoom)};
    auto open = [&] {
        app_->PostMouse(view_, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, at,
                        platform::MouseLeft);
        app_->PumpEvents();
    };
    const std::string before = UndoLabel();
    open();
    CInPlaceEdit& edit = view_->InPlaceEdit();
    ASSERT_TRUE(edit.IsOpen()) << "no box over the text at " << at.x << "," << at.y;
    EXPECT_EQ(edit.Box().Text(), "1k");
    EXPECT_FALSE(edit.Box().MultiLine());
    // Ends the box by losing the focus with the text as it was, so the last undo label has to stay
    // the same.
    edit.Box().UserLeave();  // nothing typed: nothing changes
    EXPECT_FALSE(edit.IsOpen());
    EXPECT_EQ(UndoLabel(), before);

    open();
    ASSERT_TRUE(edit.IsOpen());
    const int narrow = edit.Box().GetRect().Width();
    // Typing goes on behind the old "1k", so the result starts with "1k0 ohm". The box must widen
    // with it but not past the view's right edge.
    edit.Box().UserType("0 ohm, a long note typed into the value");
    EXPECT_GT(edit.Box().GetRect().Width(), narrow);
    EXPECT_LE(edit.Box().GetRect().right, view_->ClientRect().right);
    edit.Box().UserKey(platform::key::Escape);  // Esc keeps what was typed
    EXPECT_FALSE(edit.IsOpen());
    EXPECT_STREQ(GetAttributeText(part, kAttrValue), "1k0 ohm, a long note typed into the value");
    EXPECT_EQ(UndoLabel(), "Text change");
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_STREQ(GetAttributeText(OnlyPart(), kAttrValue), "1k");
}

TEST_F(EditingWindow, TextModeAddsAGridTextAndAMoveClearsTheRunValues) {
    int sheets = 0;
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CGridTextSheet*>(&r);
            if (!sheet) return static_cast<int>(platform::dlgid::Cancel);
            ++sheets;
            // The sheet's first page holds the text field. If the sheet does not end on OK, the
            // answer falls back to Cancel and the count of texts below fails.
            sheet->GetPage(0)->SetText(textsheet::TextEdit, "IN");
            sheet->PressButton(platform::dlgid::Ok);
            return sheet->HasEnded() ? sheet->Result() : static_cast<int>(platform::dlgid::Cancel);
        });
        view_->OnCommand(schcmd::ModeText);
        Drag(30, 30, 30, 30);
    }
    EXPECT_EQ(sheets, 1);
    ASSERT_EQ(doc_->gridTexts.count, 1);
    const auto* text = static_cast<const GridTextObject*>(doc_->gridTexts.first);
    EXPECT_STREQ(text->text, "IN");
    EXPECT_EQ(text->x, 30);

    view_->OnCommand(schcmd::ModeComponent);
    Drag(20, 20, 24, 20);
    ASSERT_NE(OnlyPart(), nullptr);
    evt_Values values;
    // Takes the values from the source above, as if an analysis had just finished. Moving the part
    // 6 units up then makes them out of date, so they must be dropped.
    TakeRunValues(*doc_, values);
    ASSERT_TRUE(HoldsRunValues(*doc_));
    view_->OnCommand(schcmd::ModeSelect);
    Drag(24, 20, 24, 14);
    EXPECT_EQ(OnlyPart()->y1, 14);
    EXPECT_FALSE(HoldsRunValues(*doc_)) << "the boxes of the last run must not stay after a move";
}

TEST_F(EditingWindow, ASelectDragOnARunValueBoxMovesTheBoxNotThePart) {
    view_->OnCommand(schcmd::ModeComponent);
    Drag(20, 20, 24, 20);
    SchematicObject* part = OnlyPart();
    ASSERT_NE(part, nullptr);
    evt_Values values;
    TakeRunValues(*doc_, values);
    // The switch turns the currents on, and a box gets its rectangle when the view is painted. The
    // repaint therefore has to come before the boxes are read.
    ToggleRunValueSwitch(*doc_, kCmdShowCurrent);
    view_->OnCommand(schcmd::ModeSelect);
    view_->RepaintView();
    app_->PumpEvents();
    int count = 0;
    const ValueDisplayItem* items = GetValueItems(*doc_, &count);
    int shown = -1;
    // A box of no width has not been drawn, so the last one with a width is taken.
    for (int i = 0; i < count; ++i)
        if (items[i].box.right > items[i].box.left) shown = i;
    ASSERT_GE(shown, 0) << "the current's box is drawn";
    // The box's middle in view pixels, then a drag of two grid units down.
    const int pane = view_->ActivePane();
    const platform::Rect r = view_->GetPaneRect(pane);
    const platform::Point o = view_->PaneOrigin(pane);
    const double z = view_->PaneZoom(pane);
    const platform::Rect box = items[shown].box;
    const platform::Point from{r.left + static_cast<int>(((box.left + box.right) / 2 - o.x) / z),
                               r.top + static_cast<int>(((box.top + box.bottom) / 2 - o.y) / z)};
    // Two grid units are 2 * kGridUnit drawing units, and dividing by the zoom turns them into
    // pixels. Cutting off to whole pixels loses a fraction, which is why the offset is compared
    // with a tolerance of 1.
    const platform::Point to{from.x, from.y + static_cast<int>(2 * kGridUnit / z)};
    const int before = items[shown].offsetY;
    using K = platform::MouseEventKind;
    app_->PostMouse(view_, K::Down, platform::MouseButton::Left, from, platform::MouseLeft);
    app_->PostMouse(view_, K::Move, platform::MouseButton::Left, platform::Point{from.x, from.y + 3}, platform::MouseLeft);
    app_->PostMouse(view_, K::Move, platform::MouseButton::Left, to, platform::MouseLeft);
    app_->PostMouse(view_, K::Up, platform::MouseButton::Left, to, 0);
    app_->PumpEvents();
    const int moved = GetValueItems(*doc_, nullptr)[shown].offsetY;
    EXPECT_NEAR(moved - before, 2 * kGridUnit, 1);
    EXPECT_EQ(OnlyPart()->y1, 20) << "the part under the box stays";
    // The drag is a step of its own: Undo puts the box back, Redo moves it
    // again, and the run's values stay on the schematic throughout.
    EXPECT_EQ(UndoLabel(), "Move");
    UndoDocument(doc_);
    EXPECT_EQ(GetValueItems(*doc_, nullptr)[shown].offsetY, before);
    UndoRedo(doc_, 0);
    EXPECT_EQ(GetValueItems(*doc_, nullptr)[shown].offsetY, moved);
    EXPECT_TRUE(HoldsRunValues(*doc_));
    // A click on the box without a move adds no step.
    const int steps = doc_->undoPool.count;
    app_->PostMouse(view_, K::Down, platform::MouseButton::Left, to, platform::MouseLeft);
    app_->PostMouse(view_, K::Up, platform::MouseButton::Left, to, 0);
    app_->PumpEvents();
    EXPECT_EQ(doc_->undoPool.count, steps);
}


TEST_F(EditingWindow, AMacroBoxIsReshapedByItsHandlesAndPinsOneStepEach) {
    ComponentDef* def = defs_.Bare({{-2, 2}, {6, 2}});
    def->shapeLink = AutoMacroShape();
    const int16_t rect[4] = {0, 0, 4, 4};
    // The box is 4 by 4 at the part's origin (20, 20), so its corners on the page are (20, 20) and
    // (24, 24). The pins at (-2, 2) and (6, 2) lie 2 units outside its left and right sides, at
    // (18, 22) and (26, 22).
    std::copy(rect, rect + 4, def->autoRect);
    SchematicObject* part = doc_->NewSchematicObject();
    ASSERT_NE(part, nullptr);
    part->objectKind = kObjectComponent;
    part->definition = def;
    part->x1 = part->x2 = 20;
    part->y1 = part->y2 = 20;
    // Gives the part a pin box of its own, which the reshaping below works on; the definition's
    // autoRect is its starting shape.
    ASSERT_TRUE(BuildPinBox(part));
    part->state |= kObjectSelected;
    view_->OnCommand(schcmd::ModeSelect);
    auto box = [&] {
        const int32_t* b = part->pinBox->bounds;
        return std::vector<int>{b[0], b[1], b[2], b[3]};
    };
    auto pin = [&](int i) { return GetPinPosition(part, i); };

    // The bottom-right handle: the box grows, the part and its pins stay.
    Drag(24, 24, 26, 28);
    EXPECT_EQ(UndoLabel(), "Resize");
    // The corner went from (24, 24) to (26, 28), 2 wider and 4 higher, which makes 6 by 8. The
    // pins keep their places even though the right side has moved.
    EXPECT_EQ(box(), (std::vector<int>{0, 0, 6, 8}));
    EXPECT_EQ(pin(0), (SchPoint{18, 22}));
    EXPECT_EQ(part->x1, 20);
    // A pin moves along the box on its own.
    Drag(18, 22, 18, 26);
    EXPECT_EQ(pin(0), (SchPoint{18, 26}));
    EXPECT_EQ(pin(1), (SchPoint{26, 22}));
    // The top-left handle moves the part's origin with the box's corner; on
    // the page the pins stay where they were.
    Drag(20, 20, 22, 18);
    // The origin moves to (22, 18) and the far corner stays at (26, 28) on the page, so the box
    // measures 26 - 22 = 4 by 28 - 18 = 10. The pins' offsets have to be rewritten for the new
    // origin to keep them in place.
    EXPECT_EQ(box(), (std::vector<int>{0, 0, 4, 10}));
    EXPECT_EQ((SchPoint{part->x1, part->y1}), (SchPoint{22, 18}));
    EXPECT_EQ(pin(0), (SchPoint{18, 26}));
    EXPECT_EQ(pin(1), (SchPoint{26, 22}));
    // Undo walks back through the three steps.
    UndoDocument(doc_);
    UndoDocument(doc_);
    UndoDocument(doc_);
    // Looked up again, because part is no longer the live record after the undos.
    SchematicObject* back = OnlyPart();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->pinBox, nullptr);
    EXPECT_EQ((std::vector<int>{back->pinBox->bounds[0], back->pinBox->bounds[1], back->pinBox->bounds[2],
                                back->pinBox->bounds[3]}),
              (std::vector<int>{0, 0, 4, 4}));
    EXPECT_EQ(GetPinPosition(back, 0), (SchPoint{18, 22}));
}

// Drives the tracker without a window. The drag is given in page directions while the box is
// stored in the part's own, turned directions, so a reshape has to be turned back by the
// orientation before it is stored. The loop covers the eight orientations, four turns with and
// without mirroring.
TEST(MacroBoxTracking, ATurnedOrMirroredBoxTakesTheReshapeInItsOwnFrame) {
    // Each orientation: the box (0,0)-(4,4) of a part at (20,20) has its
    // far corner on the page dragged two units further out.
    for (int orientation = 0; orientation < 8; ++orientation) {
        schtest::Circuit c;
        ComponentDef* def = c.Bare({{-2, 2}});
        def->shapeLink = AutoMacroShape();
        const int16_t rect[4] = {0, 0, 4, 4};
        std::copy(rect, rect + 4, def->autoRect);
        SchematicObject* part = c.Part(def, 20, 20, orientation);
        ASSERT_TRUE(BuildPinBox(part));
        const platform::Rect before = GetAutoRect(*part, true);
        RubberBand& t = Tracker();
        t.ownTarget = before;
        // kRight and kBottom name the dragged corner as seen on the page, whichever corner that is
        // in the part's own frame.
        t.Begin(&t.ownTarget, band::kBegin | band::kPinBox | band::kRight | band::kBottom | band::kResize);
        t.SetObject(part);
        t.TrackTo(platform::Point{before.right + 2, before.bottom + 2});
        t.End(nullptr);
        const platform::Rect after = GetAutoRect(*part, true);
        EXPECT_EQ((std::vector<int>{after.left, after.top, after.right, after.bottom}),
                  (std::vector<int>{before.left, before.top, before.right + 2, before.bottom + 2}))
            << "orientation " << orientation;
        // The stored box must start at (0, 0) again after the reshape. Where the dragged corner is
        // the one at the origin, this means that the part itself has moved.
        EXPECT_EQ(part->pinBox->bounds[0], 0) << "orientation " << orientation;
        EXPECT_EQ(part->pinBox->bounds[1], 0) << "orientation " << orientation;
        // The expected place is computed from the part's first position, (20, 20), and the turned
        // offset of the pin, not from part->x1, which the reshape may have changed.
        const SchPoint offset = TransformByOrientation(orientation, -2, 2);
        EXPECT_EQ(GetPinPosition(part, 0), (SchPoint{20 + offset.x, 20 + offset.y}))
            << "the pin stays on the page, orientation " << orientation;
    }
}

// The letter after the "&" of a menu text, upper-cased; 0 without one.
char evt_Mnemonic(const std::string& text) {
    const size_t at = text.find('&');
    return at == std::string::npos || at + 1 >= text.size() ? 0 : static_cast<char>(std::toupper(text[at + 1]));
}

TEST_F(EditingWindow, EveryEntryOfTheEditMenuHasALetterOfItsOwn) {
    InstallComponentMenu();
    platform::Menu* edit = frame_->MainMenu().PopupAt(1);
    ASSERT_NE(edit, nullptr);
    std::map<char, std::string> taken;
    for (int pos = 0; pos < edit->ItemCount(); ++pos) {
        const platform::Menu::ItemInfo item = edit->ItemAt(pos);
        if (item.separator) continue;
        // Undo and Redo show their letters once there is a step to take.
        std::string text = item.text;
        // With an empty history the texts read "Can't Undo" and "Can't Redo" without a letter, so
        // the letters they get later are put in for the comparison.
        if (item.id == viewcmd::EditUndo) text = "&Undo";
        if (item.id == viewcmd::EditRedo) text = "&Redo";
        const char letter = evt_Mnemonic(text);
        ASSERT_NE(letter, 0) << text;
        // emplace refuses a letter that is already in the map, and the message then names both
        // entries.
        EXPECT_TRUE(taken.emplace(letter, text).second) << text << " and " << taken[letter] << " share " << letter;
    }
    // Edit > Change also reaches Change Attribute and Apply Display Attributes.
    platform::Menu* change = edit->FindPopup("Change");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->ItemText(changeattr::Command), "&Attributes...\tCtrl+Shift+A");
    EXPECT_EQ(change->ItemText(alignattr::Command), "Align &Display Properties...");
}

// The part under the Component menu's highlight shows in the preview popup,
// which follows the highlight, never takes the keyboard from the menu, and
// goes when anything but a part is highlighted or the menu closes.
TEST_F(EditingWindow, ComponentMenuHighlightShowsThePartInThePreview) {
    schtest::LoadShippedParts();
    InstallComponentMenu();
    platform::Menu* component = frame_->MainMenu().PopupAt(2);
    ASSERT_NE(component, nullptr);
    // The pop-ups are filled when they are about to open, so every level is prepared before the
    // next one is searched in it.
    component->PrepareToShow();
    platform::Menu* analog = component->FindPopup("Analog Primitives");
    ASSERT_NE(analog, nullptr);
    analog->PrepareToShow();
    platform::Menu* passive = analog->FindPopup("Passive Components");
    ASSERT_NE(passive, nullptr);
    passive->PrepareToShow();
    auto idOf = [&](const std::string& name) {
        for (int pos = 0; pos < passive->ItemCount(); ++pos)
            if (passive->ItemAt(pos).text == name) return passive->ItemAt(pos).id;
        return 0;
    };
    view_->SetFocus();
    app_->PumpEvents();
    const bool viewHadFocus = view_->HasFocus();
    for (const char* name : {"Resistor", "Capacitor"}) {
        const int id = idOf(name);
        ASSERT_NE(id, 0) << name;
        component->Highlight(id);
        app_->PumpEvents();
        ASSERT_TRUE(IsComponentPreviewOpen()) << name;
        EXPECT_EQ(std::string(PreviewedComponent()->Name()), name);
    }
    EXPECT_EQ(view_->HasFocus(), viewHadFocus) << "the preview took the keyboard";
    component->Highlight(0);  // a pop-up, or the menu closing
    EXPECT_FALSE(IsComponentPreviewOpen());
    schtest::FreeShippedParts();
}

// Edit > Box > Make Macro in a window: the dialog offers a .MAC name, the
// command is one undo step, and a failure is reported and undone.
TEST_F(EditingWindow, MakeMacroIsOneUndoStepAndAFailureIsUndone) {
    twtest::TempDir dir("winmacro");
    // Both paths point to the temporary directory, so the macro library written by the command
    // stays inside it.
    SetProgramDirectory(dir.c_str());
    SetPathSetting(kPathLibrary, dir.c_str());
    auto add = [&](int16_t kind, int x1, int y1, int x2, int y2) {
        SchematicObject* o = doc_->NewSchematicObject();
        o->objectKind = kind;
        o->x1 = x1, o->y1 = y1, o->x2 = x2, o->y2 = y2;
        if (kind == kObjectComponent) o->definition = resistor_;
        return o;
    };
    add(kObjectComponent, 20, 20, 20, 20);  // pins at (18, 20) and (22, 20)
    add(kObjectWire, 14, 20, 18, 20);
    add(kObjectWire, 22, 20, 26, 20);
    std::string offered;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::Dialog*>(&request);
        // A dialog without control 115, the name field, is simply answered OK.
        if (!dialog || !dialog->HasControl(115)) return platform::dlgid::Ok;
        offered = dialog->GetText(115);
        dialog->UserSetText(115, dir.File("BOXED.MAC"));
        return platform::dlgid::Ok;
    });
    std::vector<int> reported;
    ScopedTestReporter reporter([&](const MessageRequest& r) { return reported.push_back(r.code()), 0; });
    auto box = [&] {
        // The box runs from x = 14 to 26, exactly where the two outer wires end. Those ends on the
        // box's edge become the macro's two pins.
        doc_->selectBox = platform::Rect{14, 17, 26, 23};
        doc_->SelectObjects(kSelectObjects, 1);
    };
    // A wire along the top of the box: reported, and the circuit as it was.
    add(kObjectWire, 16, 17, 24, 17);
    box();
    const std::string before = UndoLabel();
    EXPECT_TRUE(view_->OnCommand(kCmdMakeMacro));
    EXPECT_EQ(offered.substr(offered.size() - 4), ".MAC");
    EXPECT_EQ(reported, std::vector<int>{kMsgWireOnMacroBoundary});
    // The failed command must leave no trace: the undo label is the earlier one, the four objects
    // are there, and no component named BOXED was registered.
    EXPECT_EQ(UndoLabel(), before);
    EXPECT_EQ(doc_->objects.count, 4);
    EXPECT_EQ(FindComponentByName("BOXED"), nullptr);
    // Without it the macro is made in one step, which Undo takes back.
    doc_->objects.Delete(doc_->objects.last);
    box();
    EXPECT_TRUE(view_->OnCommand(kCmdMakeMacro));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(UndoLabel(), "Make Macro");
    ComponentDef* macro = FindComponentByName("BOXED");
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->pinCount, 2);
    ASSERT_NE(OnlyPart(), nullptr);
    EXPECT_EQ(OnlyPart()->definition, macro);
    // Both wires have gone into the macro with the resistor, which leaves one part whose
    // definition is the new macro.
    EXPECT_EQ(WireCount(), 0);
    view_->OnCommand(viewcmd::EditUndo);
    ASSERT_NE(OnlyPart(), nullptr);
    EXPECT_EQ(OnlyPart()->definition, resistor_);
    EXPECT_EQ(WireCount(), 2);
    // The libraries are freed and the paths cleared before dir goes out of scope.
    FreeAllLibraries();
    SetPathSetting(kPathLibrary, "");
    SetProgramDirectory("");
}

}  // namespace

namespace {

// What the path modes ask of the path analysis.
class evt_Paths final : public DigitalPathPort {
public:
    // to is null when the paths run to their ends and not to a chosen part.
    void OpenPaths(CCTDoc*, SchematicObject* from, SchematicObject* to) override { calls.emplace_back(from, to); }
    std::vector<std::pair<SchematicObject*, SchematicObject*>> calls;
};

// Point to End Paths opens the analysis from a clicked digital part; Point to
// Point remembers the first and opens it at the second. Analog parts and empty
// places are not taken.
TEST_F(EditingWindow, ThePathModesOpenTheAnalysisFromClickedDigitalParts) {
    evt_Paths paths;
    DigitalPathPort* previous = InstallDigitalPaths(&paths);
    ComponentDef* gate = defs_.Def(platform::Rect{-16, -8, 16, 8}, {{-2, 0}, {2, 0}});
    // The type is what marks the part as digital; the resistor placed later has an analog type and
    // must be passed over.
    gate->type = kTypeInv;
    gate->SetName("Inverter");
    auto place = [&](ComponentDef* d, int x, int y) {
        SchematicObject* o = doc_->NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = d;
        o->x1 = o->x2 = x;
        o->y1 = o->y2 = y;
        o->page = 0;
        return o;
    };
    SchematicObject* u1 = place(gate, 20, 20);
    SchematicObject* u2 = place(gate, 40, 20);
    place(resistor_, 20, 40);
    view_->Invalidate();
    app_->PumpEvents();
    auto click = [&](int x, int y) { Drag(x, y, x, y); };

    view_->OnCommand(schcmd::ModePathsToEnd);
    click(40, 20);
    click(20, 40);
    click(60, 60);
    using Call = std::pair<SchematicObject*, SchematicObject*>;
    // Three clicks, one call: the resistor at (20, 40) and the empty place at (60, 60) add
    // nothing.
    EXPECT_EQ(paths.calls, (std::vector<Call>{{u2, nullptr}}));

    paths.calls.clear();
    view_->OnCommand(schcmd::ModePathsPointToPoint);
    click(20, 20);
    click(20, 40);
    EXPECT_TRUE(paths.calls.empty());
    click(40, 20);
    click(40, 20);
    // The first click stores u1, and the click on the resistor must neither open anything nor lose
    // u1. The click on u2 completes the pair, and the second click on u2 opens nothing, because
    // the pair before it is already used up.
    EXPECT_EQ(paths.calls, (std::vector<Call>{{u1, u2}}));
    InstallDigitalPaths(previous);
}

}  // namespace

namespace {

// The circuit's mode commands follow its bar's list: a mode the bar does not
// list cannot be chosen, one the user only hid still can.
TEST_F(EditingWindow, ModeCommandsFollowTheWindowsBar) {
    constexpr int kWire = 17564, kWireD = 17565;
    auto enabled = [&](int id) {
        platform::CommandState state(id, true);
        EXPECT_TRUE(view_->OnUpdateCommand(state)) << id;
        return state.Enabled();
    };
    ASSERT_TRUE(doc_->localToolBar.HasCommand(kWireD));
    EXPECT_TRUE(enabled(kWireD));
    std::vector<ButtonEntry>& buttons = doc_->localToolBar.buttons;
    for (ButtonEntry& e : buttons)
        if (e.command == kWire) e.shown = 0;
    // Hiding clears the entry's shown mark and leaves it in the list; erasing takes it out. The
    // view must look at the list and not at the mark, or a hidden Wire button would block its
    // mode.
    buttons.erase(std::remove_if(buttons.begin(), buttons.end(), [](const ButtonEntry& e) { return e.command == kWireD; }),
                  buttons.end());
    EXPECT_FALSE(enabled(kWireD));
    EXPECT_TRUE(enabled(kWire));
    EXPECT_TRUE(enabled(schcmd::ModeSelect));
}

// Space in Select mode goes back to the mode left last, and from any other
// mode to Select; with no mode left before, Space and Esc both stay in
// Select (neither may pick a mode of its own).
TEST_F(EditingWindow, SpaceAndEscWithNoPreviousModeStayInSelect) {
    constexpr int kWire = 17564;
    // Sets the starting state directly: Select mode, with 0 for no earlier mode.
    doc_->modeCommand = schcmd::ModeSelect;
    doc_->previousModeCommand = 0;
    EXPECT_TRUE(view_->OnCommand(schcmd::Space));
    EXPECT_EQ(doc_->modeCommand, schcmd::ModeSelect);
    app_->PostKeyDown(view_, platform::key::Escape);
    app_->PumpEvents();
    EXPECT_EQ(doc_->modeCommand, schcmd::ModeSelect);
    EXPECT_EQ(doc_->previousModeCommand, 0);

    // Choosing Wire from Select makes Wire the current mode. Space then goes to Select and
    // remembers Wire, so the second Space returns to it.
    view_->OnCommand(kWire);
    ASSERT_EQ(doc_->modeCommand, kWire);
    EXPECT_TRUE(view_->OnCommand(schcmd::Space));
    EXPECT_EQ(doc_->modeCommand, schcmd::ModeSelect);
    EXPECT_TRUE(view_->OnCommand(schcmd::Space));
    EXPECT_EQ(doc_->modeCommand, kWire);
}


// Two overlapping filled rectangles, A drawn first and B over it: Bring to
// Front on A shows A in the overlap on screen, Undo shows B again; Send to
// Back on B shows A as well.
TEST_F(EditingWindow, TheFrontRectangleShowsInTheOverlap) {
    const auto rectangle = [&](int from, int to, int color) {
        SchematicObject* o = doc_->NewSchematicObject();
        EXPECT_NE(o, nullptr);
        if (!o) return o;
        o->objectKind = kObjectGraphic;
        o->graphicType = kGraphicRectangle;
        // The figures are squares from (from, from) to (to, to), so A covers 4 to 10 and B 7 to
        // 13, and the test point (8, 8) lies in both.
        o->x1 = o->y1 = from;
        o->x2 = o->y2 = to;
        o->page = 0;
        o->borderColor = o->fillColor = static_cast<uint8_t>(color);
        o->fillPattern = 10;
        return o;
    };
    // Grid points: the overlap is 7 to 10.
    SchematicObject* a = rectangle(4, 10, 12);
    SchematicObject* b = rectangle(7, 13, 9);
    ASSERT_TRUE(a && b);
    const int pane = view_->ActivePane();
    ASSERT_GE(pane, 0);
    const platform::Rect paneRect = view_->GetPaneRect(pane);
    const platform::Point mid = view_->CircuitToPane(pane, platform::Point{8, 8});  // grid units
    // Colours are compared as the window draws them, so the palette indexes are translated first.
    // The check that they differ matters, because with equal colours the overlap would not show
    // which figure is in front.
    const platform::Color red = CDrawContext(nullptr).GetColorValue(12);
    const platform::Color blue = CDrawContext(nullptr).GetColorValue(9);
    ASSERT_NE(red, blue);
    // What the window shows in the middle of the overlap, nothing selected
    // (selected figures take the selection colour).
    const auto overlap = [&] {
        doc_->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
        view_->Invalidate();
        app_->PumpEvents();
        const platform::Image shown = view_->GrabClient(view_->ClientRect());
        EXPECT_FALSE(shown.IsNull());
        return shown.IsNull() ? platform::Color{} : shown.PixelAt(paneRect.left + mid.x, paneRect.top + mid.y);
    };
    ASSERT_EQ(overlap(), blue) << "B, drawn last, covers A";
    // Set after overlap and not before it, because overlap clears the selection to read the
    // figure's own colour.
    a->state |= kObjectSelected;
    ASSERT_TRUE(view_->OnCommand(viewcmd::BringToFront));
    EXPECT_EQ(overlap(), red) << "A in front";
    EXPECT_EQ(UndoMenuText(doc_, false, nullptr), "&Undo To Front\tCtrl+Z");
    ASSERT_TRUE(view_->OnCommand(viewcmd::EditUndo));
    EXPECT_EQ(overlap(), blue) << "Undo: B in front again";

    // Undo brings back copies of the records: B is found again by its colour.
    b = nullptr;
    for (PoolItem* p = doc_->objects.first; p; p = p->next)
        if (static_cast<SchematicObject*>(p)->fillColor == 9) b = static_cast<SchematicObject*>(p);
    ASSERT_NE(b, nullptr);
    b->state |= kObjectSelected;
    ASSERT_TRUE(view_->OnCommand(viewcmd::SendToBack));
    EXPECT_EQ(overlap(), red) << "B behind A";
    EXPECT_EQ(UndoMenuText(doc_, false, nullptr), "&Undo To Back\tCtrl+Z");
    ASSERT_TRUE(view_->OnCommand(viewcmd::EditUndo));
    EXPECT_EQ(overlap(), blue);
}

// A figure drawn on the schematic takes the circuit's graphic object style:
// after Graphic Object Properties... with new colours and OK, the next
// rectangle is drawn in them while the one drawn before keeps its own; a
// line keeps its direction and gets no fill.
TEST_F(EditingWindow, DrawnFiguresTakeTheCircuitsGraphicStyle) {
    constexpr int kLineMode = 17568, kRectangleMode = 17570;
    // The style belongs to the document and is set to the built-in one first, so the colours of
    // the first figure are known.
    doc_->defaultObject = schematic::BuiltInObjectDefaults();
    // Chooses the mode, drags and returns the last live record of the pool, where a new figure is
    // appended. If nothing was added it returns the figure before, which is why the test also
    // compares counts or pointers.
    const auto draw = [&](int mode, int x1, int y1, int x2, int y2) -> SchematicObject* {
        view_->OnCommand(mode);
        EXPECT_EQ(doc_->modeCommand, mode);
        using K = platform::MouseEventKind;
        app_->PostMouse(view_, K::Down, platform::MouseButton::Left, At(x1, y1), platform::MouseLeft);
        app_->PostMouse(view_, K::Move, platform::MouseButton::Left, At((x1 + x2) / 2, (y1 + y2) / 2),
                        platform::MouseLeft);
        app_->PostMouse(view_, K::Move, platform::MouseButton::Left, At(x2, y2), platform::MouseLeft);
        app_->PostMouse(view_, K::Up, platform::MouseButton::Left, At(x2, y2), 0);
        app_->PumpEvents();
        SchematicObject* last = nullptr;
        for (PoolItem* p = doc_->objects.first; p; p = p->next)
            if (p->type != kPoolItemDead) last = static_cast<SchematicObject*>(p);
        return last;
    };
    const int before = doc_->objects.count;
    SchematicObject* first = draw(kRectangleMode, 12, 10, 4, 4);
    ASSERT_EQ(doc_->objects.count, before + 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectKind, kObjectGraphic);
    EXPECT_EQ(first->graphicType, kGraphicRectangle);
    // Drawn from the bottom right to the top left corner, yet stored as left, top, right, bottom.
    EXPECT_EQ((platform::Rect{first->x1, first->y1, first->x2, first->y2}), (platform::Rect{4, 4, 12, 10}));
    EXPECT_EQ(first->borderColor, 4) << "the built-in style: line colour 4, no fill";
    EXPECT_EQ(first->fillColor, shell::kNoColorIndex);
    EXPECT_EQ(doc_->currentUndo && doc_->currentUndo->label ? std::string(doc_->currentUndo->label) : "",
              "Add Rectangle");

    {
        schematic::CObjPropSheet sheet(view_, doc_);
        platform::ScopedModalAnswerer ok([&](platform::ModalRequest&) {
            // The clicks happen while the sheet is open, inside DoModal, and OK then writes the
            // style to the document.
            sheet.Page().UserClick(schematic::objprop::kLineColorFirst + 12);
            sheet.Page().UserClick(schematic::objprop::kFillColorFirst + 9);
            return platform::dlgid::Ok;
        });
        sheet.DoModal();
    }
    ASSERT_EQ(doc_->defaultObject.style.color, 12);
    SchematicObject* second = draw(kRectangleMode, 14, 4, 20, 10);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->borderColor, 12);
    EXPECT_EQ(second->fillColor, 9);
    EXPECT_EQ(first->borderColor, 4) << "drawn before: kept";
    EXPECT_EQ(first->fillColor, shell::kNoColorIndex);

    SchematicObject* line = draw(kLineMode, 30, 20, 24, 14);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->graphicType, kGraphicLine);
    // Unlike the rectangle, the line keeps its start at (30, 20), since swapping the ends would
    // reverse it.
    EXPECT_EQ((platform::Rect{line->x1, line->y1, line->x2, line->y2}), (platform::Rect{30, 20, 24, 14}));
    EXPECT_EQ(line->borderColor, 12);
    EXPECT_EQ(line->fillColor, shell::kNoColorIndex);

    // A box of no height adds nothing.
    const int count = doc_->objects.count;
    draw(kRectangleMode, 4, 30, 12, 30);
    EXPECT_EQ(doc_->objects.count, count);
}

// ---- Edit > Change: renaming and resetting ------------------------------------------------

class ChangeCommands : public EditingWindow {
protected:
    // Puts a named resistor into the pool without the dialog and without an undo step, so tests
    // can compare step counts before and after a command.
    SchematicObject* Resistor(int x, int y, const char* name) {
        SchematicObject* o = doc_->NewSchematicObject();
        EXPECT_NE(o, nullptr);
        o->objectKind = kObjectComponent;
        o->definition = resistor_;
        o->x1 = o->x2 = x;
        o->y1 = o->y2 = y;
        SetAttribute(doc_, o, kAttrPart, name);
        return o;
    }
    GridTextObject* Text(const char* text, int x, int y) {
        GridTextObject* t = doc_->NewGridText();
        EXPECT_NE(t, nullptr);
        SetString(&t->text, text);
        t->x = x;
        t->y = y;
        // Derives the node-name mark from the text just set, so it must follow SetString.
        t->UpdateNodeNameFlag();
        return t;
    }
    // Undo rebuilds the records, so parts are found by their place.
    std::string NameAt(int x, int y) const {
        for (PoolItem* p = doc_->objects.first; p; p = p->next) {
            auto* o = static_cast<SchematicObject*>(p);
            if (o->IsComponent() && o->x1 == x && o->y1 == y) return GetAttributeText(o, kAttrPart);
        }
        return "(none)";
    }
    // Returns the first text with this beginning, so a test has to choose beginnings that fit one
    // text: ".DEFINE O" and ".DEFINE _" tell the old name from the new.
    std::string TextStartingWith(const char* start) const {
        for (PoolItem* p = doc_->gridTexts.first; p; p = p->next) {
            const char* text = static_cast<GridTextObject*>(p)->text;
            if (text && std::strncmp(text, start, std::strlen(start)) == 0) return text;
        }
        return "(none)";
    }
    // The order dialog answered with OK and the given radio button (1001
    // "Left to Right", 1002 "Top to Bottom"), or cancelled (0).
    void RenameWith(int order) {
        platform::ScopedModalAnswerer answerer([order](platform::ModalRequest& r) {
            auto* d = dynamic_cast<platform::Dialog*>(&r);
            if (!d || !order) return platform::dlgid::Cancel;
            d->CheckRadio(1001, 1002, order);
            return platform::dlgid::Ok;
        });
        EXPECT_TRUE(view_->OnCommand(schcmd::RenameComponents));
    }
    bool Enabled(int id) {
        platform::CommandState state(id, true);
        EXPECT_TRUE(view_->OnUpdateCommand(state)) << id;
        return state.Enabled();
    }
};

TEST_F(ChangeCommands, RenameComponentsNumbersRowsLeftToRightInOneUndoStep) {
    Resistor(10, 5, "R1");
    Resistor(2, 5, "R2");
    Resistor(5, 1, "R3");
    const int steps = doc_->undoPool.count;

    RenameWith(0);
    EXPECT_EQ(doc_->undoPool.count, steps) << "a cancelled dialog leaves no step";
    EXPECT_EQ(NameAt(10, 5), "R1");

    // Rows are read by y first: (5, 1) is alone in the top row and becomes R1, then come (2, 5)
    // and (10, 5) in the second. Read by columns further down, the order is x = 2, 5, 10.
    RenameWith(1001);
    EXPECT_EQ(NameAt(5, 1), "R1");
    EXPECT_EQ(NameAt(2, 5), "R2");
    EXPECT_EQ(NameAt(10, 5), "R3");
    EXPECT_EQ(UndoLabel(), "Rename Components");
    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(NameAt(10, 5), "R1");
    EXPECT_EQ(NameAt(2, 5), "R2");
    EXPECT_EQ(NameAt(5, 1), "R3");

    RenameWith(1002);  // columns, each read top to bottom
    EXPECT_EQ(NameAt(2, 5), "R1");
    EXPECT_EQ(NameAt(5, 1), "R2");
    EXPECT_EQ(NameAt(10, 5), "R3");
}

// Eleven parts in a row named so that R1 becomes R10 while R10 becomes R1 and
// R11 stays: every text changes whole words once, never a part of R11 nor a
// name that was just written.
TEST_F(ChangeCommands, RenameComponentsRewritesWholeWordsOnce) {
    for (int i = 0; i < 11; ++i) {
        // From left to right the names are R10 down to R2, then R1 and R11. Renumbering gives the
        // part at x = 4 * i the number i + 1, so R10 and R1 change places and R2 becomes R9.
        const std::string name = i == 9 ? "R1" : i == 10 ? "R11" : "R" + std::to_string(10 - i);
        Resistor(4 * i, 10, name.c_str());
    }
    // Stands in a lower row, so it is counted last and stays R12; what changes is the R1 in its
    // value.
    SchematicObject* uses = Resistor(0, 30, "R12");
    SetAttribute(doc_, uses, kAttrValue, "R1*2");
    Text(".PARAM P=R1+R11*(R1)+R10+R2", 0, 40);

    RenameWith(1001);

    EXPECT_EQ(NameAt(36, 10), "R10");
    EXPECT_EQ(NameAt(40, 10), "R11");
    EXPECT_EQ(NameAt(0, 10), "R1");
    EXPECT_EQ(NameAt(0, 30), "R12");
    // A replacement done one name after another could turn R1 into R10 and then that R10 into R1
    // again. The expected line shows that the names were exchanged in a single pass and that R11
    // was not read as R1 followed by a 1.
    EXPECT_EQ(TextStartingWith(".PARAM"), ".PARAM P=R10+R11*(R10)+R1+R9");
    EXPECT_STREQ(GetAttributeText(uses, kAttrValue), "R10*2");
}

// OUT names the node at the resistor's right pin; FREE names nothing
// connected. Only OUT's symbol moves, with its uses.
TEST_F(ChangeCommands, RenameDefinesMovesSymbolsThatNameAConnectedNode) {
    Resistor(20, 20, "R1");  // pins at 18,20 and 22,20
    Text("OUT", 22, 20);
    Text("FREE", 60, 60);
    Text(".DEFINE OUT 5", 0, 40);
    Text(".DEFINE FREE 1", 0, 44);
    Text(".PARAM G=OUT*FREE", 0, 48);
    doc_->needsNumbering = 1;  // the names are numbered by the command itself
    const int steps = doc_->undoPool.count;

    EXPECT_TRUE(view_->OnCommand(schcmd::RenameDefines));
    // The symbol gets a leading underscore in its .DEFINE and in the .PARAM that uses it. The grid
    // text OUT, which names the node, keeps its name, and FREE is left alone because no connected
    // node carries that name.
    EXPECT_EQ(TextStartingWith(".DEFINE O"), "(none)");
    EXPECT_EQ(TextStartingWith(".DEFINE _"), ".DEFINE _OUT 5");
    EXPECT_EQ(TextStartingWith(".DEFINE F"), ".DEFINE FREE 1");
    EXPECT_EQ(TextStartingWith(".PARAM"), ".PARAM G=_OUT*FREE");
    EXPECT_EQ(TextStartingWith("OUT"), "OUT");
    EXPECT_EQ(UndoLabel(), "Rename Defines");
    EXPECT_EQ(doc_->undoPool.count, steps + 1);

    // Nothing collides any more: no step.
    EXPECT_TRUE(view_->OnCommand(schcmd::RenameDefines));
    EXPECT_EQ(doc_->undoPool.count, steps + 1);

    view_->OnCommand(viewcmd::EditUndo);
    EXPECT_EQ(TextStartingWith(".DEFINE O"), ".DEFINE OUT 5");
    EXPECT_EQ(TextStartingWith(".PARAM"), ".PARAM G=OUT*FREE");
}

TEST_F(ChangeCommands, ResetNodePositionsPutsLabelsAndValueBoxesBackAndShowsThem) {
    SchematicObject* shown = Resistor(20, 20, "R1");
    SchematicObject* other = Resistor(40, 20, "R2");  // no value box: its switches are its own
    other->showPower = 0;
    // Numbering creates the node labels, which must exist before one can be moved away from its
    // place.
    ASSERT_EQ(RenumberNodesIfChanged(doc_, 1), 0);
    ASSERT_GE(doc_->nodeLabelCount, 2);
    NodeLabel* label = GetNodeLabel(doc_, 2);
    label->offsetX = 5;
    label->offsetY = -7;
    shown->showCurrent = 0;
    const double value[2] = {1e-3, 0};
    // Gives R1 a box for its current. showCurrent was switched off before, so the box arrives with
    // its hide flag set, which the assertion below confirms.
    ASSERT_TRUE(AddValueDisplayItem(*doc_, nullptr, 0, kValueCurrent, value, value, value, 0, 160, 160, shown));
    int count = 0;
    ValueDisplayItem* items = GetValueItems(*doc_, &count);
    ASSERT_EQ(count, 1);
    ASSERT_NE(items[0].flags & kValueHideCurrent, 0u);
    items[0].offsetX = 30;
    items[0].offsetY = 12;
    doc_->SetModifiedFlag(false);

    EXPECT_TRUE(view_->OnCommand(schcmd::ResetNodePositions));
    items = GetValueItems(*doc_, &count);
    EXPECT_EQ(GetNodeLabel(doc_, 2)->offsetX, 0);
    EXPECT_EQ(GetNodeLabel(doc_, 2)->offsetY, 0);
    EXPECT_EQ(items[0].offsetX, 0);
    EXPECT_EQ(items[0].offsetY, 0);
    EXPECT_EQ(items[0].flags & kValueHideBits, 0u);
    // R1 has the one value box, so its switch is turned back on, while R2 without a box keeps
    // showPower at 0.
    EXPECT_EQ(shown->showCurrent, 1);
    EXPECT_EQ(other->showPower, 0);
    EXPECT_TRUE(doc_->IsModified()) << "the offsets are kept in the file";

    // Nothing left to reset: the circuit stays unchanged.
    doc_->SetModifiedFlag(false);
    EXPECT_TRUE(view_->OnCommand(schcmd::ResetNodePositions));
    EXPECT_FALSE(doc_->IsModified());
}

// A text page's editor that holds the keyboard: its text in a string.
class evt_FocusedEditor final : public TextEditorPort {
public:
    std::string text;
    CTxtEditWnd* Create() override { return nullptr; }
    void Destroy(CTxtEditWnd*) override {}
    bool CreateWindow(CTxtEditWnd*, CMDIView*, int) override { return false; }
    bool HasWindow(CTxtEditWnd*) override { return false; }
    long GetTextLength(CTxtEditWnd*) override { return static_cast<long>(text.size()); }
    const char* GetTextBuffer(CTxtEditWnd*) override { return text.c_str(); }
    char* DuplicateText(CTxtEditWnd*) override { return DuplicateString(text.c_str()); }
    void SetText(CTxtEditWnd*, const char* t) override { text = t; }
    void GetSel(CTxtEditWnd*, int32_t* s, int32_t* e) override { *s = *e = 0; }
    void SetSel(CTxtEditWnd*, int32_t, int32_t) override {}
    void SetFont(CTxtEditWnd*, const FontSpec&, bool) override {}
    void SetReadOnly(CTxtEditWnd*, bool) override {}
    void Repaint(CTxtEditWnd*) override {}
    void Focus(CTxtEditWnd*) override {}
    // True whatever editor is asked about, which makes the view treat the text page as having the
    // keyboard.
    bool HasFocus(CTxtEditWnd*) override { return true; }
    void HideScrollBars(CTxtEditWnd*) override {}
    void Place(CTxtEditWnd*, const platform::Rect&, bool) override {}
    void SelectSpiceStatement(CTxtEditWnd*, long) override {}
    const char* InfoText() override { return ""; }
    // Refusing edit commands and reporting nothing to undo leaves Undo and Redo to the document's
    // own history.
    bool RunEditCommand(CTxtEditWnd*, int) override { return false; }
    bool CanUndo(CTxtEditWnd*, bool) override { return false; }
    bool HasSelection(CTxtEditWnd*) override { return false; }
};

// Typing on the text page leaves the keyboard with its editor; the renaming
// still reaches the parts and the page's own lines.
TEST_F(ChangeCommands, RenamingActsWhileATextPageHasTheKeyboard) {
    Resistor(10, 5, "R1");
    Resistor(2, 5, "R2");
    Text("OUT", 12, 5);  // at the first part's right pin
    const int textPage = doc_->GetActiveTextPage();
    ASSERT_GE(textPage, 0);
    evt_FocusedEditor editor;
    editor.text = ".PARAM P=R1\r\n.DEFINE OUT 2\r\n";
    TextEditorPort* previous = InstallTextEditor(&editor);
    // The port never looks behind the editor's pointer.
    alignas(8) static char standIn[8];
    PageRecord* page = doc_->Page(textPage);
    // Drops the page's stored text, so the editor's text is the one copy the commands can find and
    // change.
    FreeString(&page->storedText);
    page->editor = reinterpret_cast<CTxtEditWnd*>(standIn);
    ASSERT_NE(view_->GetFocusedTextEditor(), nullptr);

    RenameWith(1001);
    EXPECT_TRUE(view_->OnCommand(schcmd::RenameDefines));

    // The page lets go of the pointer and the earlier port returns before the results are checked,
    // because editor is a local object.
    page->editor = nullptr;
    InstallTextEditor(previous);
    EXPECT_EQ(NameAt(2, 5), "R1");
    EXPECT_EQ(NameAt(10, 5), "R2");
    // The part at x = 10 was R1 and becomes R2, and so does the R1 on the page. OUT names the node
    // at that part's right pin, (12, 5), so its .DEFINE gets the underscore.
    EXPECT_EQ(editor.text, ".PARAM P=R2\r\n.DEFINE _OUT 2\r\n");
}

// The renamings reach the text page's lines, so their one undo step gives
// those lines back too, and redo renames them again.
TEST_F(ChangeCommands, UndoingARenamingGivesTheTextPageItsLinesBack) {
    Resistor(10, 5, "R1");
    Resistor(2, 5, "R2");
    Text("OUT", 12, 5);  // at the first part's right pin
    const int textPage = doc_->GetActiveTextPage();
    ASSERT_GE(textPage, 0);
    const std::string original = ".PARAM P=R1*2\r\n.DEFINE OUT 2\r\n.PARAM Q=OUT+R2\r\n";
    StoreTextPageText(doc_, textPage, original.c_str());
    auto pageText = [&] {
        char* text = CopyTextPageText(doc_, textPage);
        std::string copy = text ? text : "(none)";
        FreeString(&text);
        return copy;
    };
    // Renumbering exchanges R1 and R2, because the part at x = 2 comes first in the row. The
    // second case starts from the original text again, since the first one ends with an Undo.
    const struct {
        const char* label;
        std::function<void()> run;
        std::string renamed;
    } cases[] = {
        {"Rename Components", [&] { RenameWith(1001); }, ".PARAM P=R2*2\r\n.DEFINE OUT 2\r\n.PARAM Q=OUT+R1\r\n"},
        {"Rename Defines", [&] { EXPECT_TRUE(view_->OnCommand(schcmd::RenameDefines)); },
         ".PARAM P=R1*2\r\n.DEFINE _OUT 2\r\n.PARAM Q=_OUT+R2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.run();
        ASSERT_EQ(UndoLabel(), c.label);
        EXPECT_EQ(pageText(), c.renamed);
        // Undo, Redo and Undo again: the page text has to travel in both directions, and the step
        // must still be usable after a redo.
        view_->OnCommand(viewcmd::EditUndo);
        EXPECT_EQ(pageText(), original);
        view_->OnCommand(viewcmd::EditRedo);
        EXPECT_EQ(pageText(), c.renamed);
        view_->OnCommand(viewcmd::EditUndo);
        EXPECT_EQ(pageText(), original);
    }
    EXPECT_EQ(NameAt(10, 5), "R1");
    EXPECT_EQ(NameAt(2, 5), "R2");
}

// With the keyboard still in the text page and no typing there to take back,
// Undo and Redo offer and run the renaming's step: parts and page together.
TEST_F(ChangeCommands, UndoWithTheKeyboardInTheTextPageTakesBackTheRenaming) {
    Resistor(10, 5, "R1");
    Resistor(2, 5, "R2");
    const int textPage = doc_->GetActiveTextPage();
    ASSERT_GE(textPage, 0);
    evt_FocusedEditor editor;
    editor.text = ".PARAM P=R1\r\n";
    TextEditorPort* previous = InstallTextEditor(&editor);
    alignas(8) static char standIn[8];
    FreeString(&doc_->Page(textPage)->storedText);
    doc_->Page(textPage)->editor = reinterpret_cast<CTxtEditWnd*>(standIn);
    doc_->paneCurrentPage[view_->ActivePane()] = textPage;  // the page shows, with the keyboard
    auto menuText = [this](int id) {
        platform::CommandState state(id, true);
        EXPECT_TRUE(view_->OnUpdateCommand(state));
        // A disabled command is marked in the returned text, so one comparison covers both the
        // wording and the state.
        return state.Enabled() ? state.Text() : "(greyed) " + state.Text();
    };

    RenameWith(1001);
    ASSERT_NE(view_->GetFocusedTextEditor(), nullptr);
    EXPECT_EQ(menuText(viewcmd::EditUndo), "&Undo Rename Components\tCtrl+Z");
    EXPECT_TRUE(view_->OnCommand(viewcmd::EditUndo));
    // Kept in a copy, because the Redo below changes editor.text again and the checks come at the
    // end.
    const std::string undone = editor.text;
    const std::string undoneName = NameAt(10, 5);
    EXPECT_EQ(menuText(viewcmd::EditRedo), "&Redo Rename Components\tCtrl+Y");
    EXPECT_TRUE(view_->OnCommand(viewcmd::EditRedo));
    const std::string redone = editor.text;
    const std::string redoneName = NameAt(10, 5);

    for (int i = 0; i < doc_->PageCount(); ++i) doc_->Page(i)->editor = nullptr;
    InstallTextEditor(previous);
    EXPECT_EQ(undone, ".PARAM P=R1\r\n");
    EXPECT_EQ(undoneName, "R1");
    EXPECT_EQ(redone, ".PARAM P=R2\r\n");
    EXPECT_EQ(redoneName, "R2");
}

// As Add Page: greyed while an analysis holds the circuit (a Dynamic mode
// does not) and while the digital path window holds the menus.
TEST_F(ChangeCommands, TheCommandsAreGreyedWhileTheCircuitIsHeld) {
    Resistor(10, 5, "R2");
    RunStateValues& run = RunState();
    // The run state is shared and run is a reference to it, so a copy is kept and written back at
    // the end.
    const RunStateValues before = run;
    int lock = 0;
    // An analysis of -1 means that none is running. Analysis 0 greys the commands unless dynamic
    // mode is on, and a menu lock greys them even with no analysis; the address of lock serves
    // just as a value that is not null.
    const struct {
        int analysis;
        bool dynamic;
        void* menuLock;
        bool enabled;
    } cases[] = {{-1, false, nullptr, true}, {0, false, nullptr, false}, {0, true, nullptr, true},
                 {-1, false, &lock, false}};
    for (const auto& c : cases) {
        run.activeAnalysis = c.analysis;
        run.dynamicMode = c.dynamic;
        run.menuLock = c.menuLock;
        for (int id : {schcmd::RenameComponents, schcmd::RenameDefines, schcmd::ResetNodePositions})
            EXPECT_EQ(Enabled(id), c.enabled) << id << " analysis " << c.analysis << " dynamic " << c.dynamic;
        if (!c.enabled) {
            // The lone resistor is named R2, so a renaming that did run would show at once by
            // making it R1. OnCommand still reports the command as handled, which RenameWith
            // checks.
            RenameWith(1001);
            EXPECT_EQ(NameAt(10, 5), "R2") << "a greyed command reached by its id does nothing";
        }
    }
    run = before;
}

}  // namespace

namespace {

// Notes every request in a list of its own kind, so that a test can see both that the right
// question was asked and that no other was.
class evt_Definitions final : public schematic::DefinitionOpener {
public:
    void OpenPartDefinition(CCirDoc*, SchematicObject* part) override { parts.push_back(part); }
    void OpenStatementDefinition(CCirDoc*, GridTextObject* text) override { texts.push_back(text); }
    void ShowPartHelp(CCirDoc*, SchematicObject* part) override { helpParts.push_back(part); }
    void ShowStatementHelp(CCirDoc*, GridTextObject* text) override { helpTexts.push_back(text); }
    std::vector<SchematicObject*> parts;
    std::vector<GridTextObject*> texts;
    std::vector<SchematicObject*> helpParts;
    std::vector<GridTextObject*> helpTexts;
};

// Info mode: a click on a part or on a statement's text asks for what defines
// it, empty paper for nothing, and nothing is selected or moved. Ctrl+I
// chooses the mode, but not while a run holds the circuit.
TEST_F(EditingWindow, InfoModeAsksForTheDefinitionOfTheClickedPartOrText) {
    evt_Definitions definitions;
    schematic::DefinitionOpener* previous = schematic::InstallDefinitionOpener(&definitions);
    SchematicObject* r1 = doc_->NewSchematicObject();
    r1->objectKind = kObjectComponent;
    r1->definition = resistor_;
    r1->x1 = r1->x2 = 20;
    r1->y1 = r1->y2 = 20;
    r1->page = 0;
    GridTextObject* include = doc_->NewGridText();
    SetString(&include->text, ".INCLUDE parts.inc");
    include->x = 40, include->y = 40;
    view_->Invalidate();
    app_->PumpEvents();
    auto click = [&](int x, int y) { Drag(x, y, x, y); };

    const RunStateValues kept = RunState();
    RunState().activeAnalysis = 0;
    app_->PostKeyDown(view_, 'I', platform::ModCtrl);
    app_->PumpEvents();
    EXPECT_NE(doc_->modeCommand, schcmd::ModeInfo) << "Info is not offered while a run holds the circuit";
    RunState() = kept;
    app_->PostKeyDown(view_, 'I', platform::ModCtrl);
    app_->PumpEvents();
    ASSERT_EQ(doc_->modeCommand, schcmd::ModeInfo);

    const int steps = doc_->undoPool.count;
    click(20, 20);
    click(60, 60);
    click(41, 40);
    EXPECT_EQ(definitions.parts, std::vector<SchematicObject*>{r1});
    // Three clicks give one part and one text; the empty place at (60, 60) gives nothing.
    // Selection, position and history must be as before.
    EXPECT_EQ(definitions.texts, std::vector<GridTextObject*>{include});
    EXPECT_EQ(r1->x1, 20);
    EXPECT_EQ(doc_->CountSelected(kSelectObjects | kSelectGridTexts, nullptr), 0);
    EXPECT_EQ(doc_->undoPool.count, steps);

    // Shift held makes the press a Select press.
    click(20, 20);
    Drag(20, 20, 20, 20, platform::MouseShift);
    // The plain click adds a second entry for r1 and the one with Shift adds none, so the list
    // ends at 2 and not 3.
    EXPECT_EQ(definitions.parts.size(), 2u);
    schematic::InstallDefinitionOpener(previous);
}

// Help mode: Ctrl+H chooses it even while a run holds the circuit; a click on
// a part or a statement's text asks for its help page, and nothing else.
TEST_F(EditingWindow, HelpModeAsksForTheHelpOfTheClickedPartOrText) {
    evt_Definitions definitions;
    schematic::DefinitionOpener* previous = schematic::InstallDefinitionOpener(&definitions);
    SchematicObject* r1 = doc_->NewSchematicObject();
    r1->objectKind = kObjectComponent;
    r1->definition = resistor_;
    r1->x1 = r1->x2 = 20;
    r1->y1 = r1->y2 = 20;
    r1->page = 0;
    GridTextObject* tran = doc_->NewGridText();
    SetString(&tran->text, ".DEFINE X 1");
    tran->x = 40, tran->y = 40;
    view_->Invalidate();
    app_->PumpEvents();
    auto click = [&](int x, int y) { Drag(x, y, x, y); };

    const RunStateValues kept = RunState();
    // In contrast to Info mode, the mode change and the clicks must both work while analysis is 0,
    // so the state is put back after the last click.
    RunState().activeAnalysis = 0;
    app_->PostKeyDown(view_, 'H', platform::ModCtrl);
    app_->PumpEvents();
    ASSERT_EQ(doc_->modeCommand, schcmd::ModeHelp);
    const int steps = doc_->undoPool.count;
    click(20, 20);
    click(60, 60);
    click(41, 40);
    RunState() = kept;
    EXPECT_EQ(definitions.helpParts, std::vector<SchematicObject*>{r1});
    EXPECT_EQ(definitions.helpTexts, std::vector<GridTextObject*>{tran});
    // Help shares its opener with Info mode, so the lists for definitions have to stay empty.
    EXPECT_TRUE(definitions.parts.empty());
    EXPECT_TRUE(definitions.texts.empty());
    EXPECT_EQ(r1->x1, 20);
    EXPECT_EQ(doc_->undoPool.count, steps);
    schematic::InstallDefinitionOpener(previous);
}

// Picture mode: a drag (or a click, which gives 20 by 20 grid units) opens the
// Picture dialog for the new picture; the file chosen through Browse is
// kept with it as one "Add Picture" step. Cancel, or OK without a file,
// takes the picture away and leaves no step.
TEST_F(EditingWindow, PictureModeAddsAPictureWithTheFileChosenInItsDialog) {
    twtest::TempDir dir("picture_mode");
    // A plain red image, saved to a real file, so a pixel in the middle of the drawn picture tells
    // whether the file was read and shown.
    platform::Image red(4, 4, platform::MakeColor(255, 0, 0));
    const std::string file = dir.File("red.png");
    ASSERT_TRUE(red.Save(file));
    view_->OnCommand(schcmd::ModePicture);
    ASSERT_EQ(doc_->modeCommand, schcmd::ModePicture);
    const auto pictures = [&] {
        std::vector<SchematicObject*> found;
        for (PoolItem* p = doc_->objects.first; p; p = p->next) {
            auto* o = static_cast<SchematicObject*>(p);
            if (p->type != kPoolItemDead && o->objectKind == kObjectGraphic && o->graphicType == kFigurePicture)
                found.push_back(o);
        }
        return found;
    };
    struct Answer {
        int button;
        bool browse;
    };
    Answer answer{platform::dlgid::Ok, true};
    int dialogs = 0;
    size_t kept = 0;  // pictures before the one being drawn
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        // Browse opens a file dialog while the Picture dialog is still being answered, so this
        // function is entered a second time and then supplies the saved file's path.
        if (auto* files = dynamic_cast<platform::FileDialog*>(&r)) {
            files->SetPaths({file});
            return platform::dlgid::Ok;
        }
        auto* d = dynamic_cast<CDialog2*>(&r);
        if (!d || d->HelpId() != picturedlg::Dialog) return platform::dlgid::Cancel;
        ++dialogs;
        // Checked inside the dialog, because the picture is added before its file is known and
        // taken away again if the dialog is cancelled.
        EXPECT_EQ(pictures().size(), kept + 1) << "the picture is there while its file is chosen";
        if (answer.browse) d->UserClick(picturedlg::Browse);
        return answer.button;
    });

    const int steps = doc_->undoPool.count;
    Drag(10, 10, 30, 24);
    ASSERT_EQ(dialogs, 1);
    std::vector<SchematicObject*> added = pictures();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ((platform::Rect{added[0]->x1, added[0]->y1, added[0]->x2, added[0]->y2}),
              (platform::Rect{10, 10, 30, 24}));
    EXPECT_STREQ(GetAttributeText(added[0], kAttrFile), file.c_str());
    EXPECT_EQ(doc_->undoPool.count, steps + 1);
    EXPECT_EQ(UndoLabel(), "Add Picture");

    // The picture shows its image in the window.
    view_->Invalidate();
    app_->PumpEvents();
    const platform::Image shot = view_->GrabClient(view_->ClientRect());
    ASSERT_FALSE(shot.IsNull());
    const platform::Point middle = At(20, 17);
    EXPECT_EQ(shot.PixelAt(middle.x, middle.y), platform::MakeColor(255, 0, 0));

    // A click: a picture of 20 by 20.
    kept = 1;
    view_->OnCommand(schcmd::ModePicture);
    using K = platform::MouseEventKind;
    // Posted by hand, since Drag also sends moves. Without a move the picture gets its fixed size
    // and reaches from (40, 10) to (60, 30).
    app_->PostMouse(view_, K::Down, platform::MouseButton::Left, At(40, 10), platform::MouseLeft);
    app_->PostMouse(view_, K::Up, platform::MouseButton::Left, At(40, 10), 0);
    app_->PumpEvents();
    ASSERT_EQ(pictures().size(), 2u);
    SchematicObject* clicked = pictures()[1];
    EXPECT_EQ((platform::Rect{clicked->x1, clicked->y1, clicked->x2, clicked->y2}), (platform::Rect{40, 10, 60, 30}));

    // Cancel, and OK with no file, leave nothing behind.
    const int count = doc_->undoPool.count;
    kept = 2;
    // Here a file is chosen and then Cancel is pressed; the next round presses OK without choosing
    // one. In both the dialog opens, which brings dialogs to 4, but the pictures and the history
    // stay as they were.
    answer = Answer{platform::dlgid::Cancel, true};
    view_->OnCommand(schcmd::ModePicture);
    Drag(10, 40, 30, 50);
    answer = Answer{platform::dlgid::Ok, false};
    view_->OnCommand(schcmd::ModePicture);
    Drag(10, 40, 30, 50);
    EXPECT_EQ(dialogs, 4);
    EXPECT_EQ(pictures().size(), 2u);
    EXPECT_EQ(doc_->undoPool.count, count);
    EXPECT_EQ(UndoLabel(), "Add Picture");
}

}  // namespace
