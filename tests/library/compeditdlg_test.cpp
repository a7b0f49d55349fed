// Find Component's matching and its dialog, the preview's scale, and the
// Component Editor window driven as a user would: a part added with a shape
// and saved into its library file.
#include "library/compeditdlg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/recentlist.h"
#include "library/compfind.h"
#include "library/component_file.h"
#include "library/shapelib.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace cedlg = compeditdlg;
namespace fcd = findcompdlg;

namespace {

// Checks the component search, the recent parts menu, the preview and the Component Editor on a
// library of five parts filled before each test. Windows are driven without a person: a test
// installs an answerer and calls a Run function, whose modal request reaches the lambda; the
// lambda works the controls, checks them and returns the code that ends the window. A window
// opened from another comes to the same lambda, which tells them apart by class or by a control
// they have. What outlasts the window, such as the current component or the saved file, is checked
// after Run returns.
class CompFind : public libtest::LibraryTest {
protected:
    // The parts are made so that the search fields give different answers: ShortOne has the shape
    // Resistor but the type of a short, anode the type of a resistor but the shape Box, and
    // Snubber has "res" only in its memo. Results are compared in this order of definition, and
    // later tests count on five parts, so a part added here changes their numbers.
    void SetUp() override {
        LibraryTest::SetUp();
        shapes_.loaded = true;
        library_ = ComponentLibraryAt(AddLibrary(Path("Parts.cmp").c_str()));
        library_->RefreshWritable();
        Define(library_, "RESISTOR", kTypeResistor, "Resistor")->SetMemo("plain resistor");
        Define(library_, "PRES", kTypeCapacitor, "Capacitor");
        Define(library_, "Snubber", kTypeCapacitor, "Capacitor")->SetMemo("Snubber res");
        Define(library_, "ShortOne", kTypeShort, "Resistor");
        Define(library_, "anode", kTypeResistor, "Box");
    }
    // Keeps the order of the matches and lets a failed comparison print names instead of
    // addresses.
    static std::vector<std::string> Names(const std::vector<ComponentDef*>& found) {
        std::vector<std::string> names;
        for (const ComponentDef* d : found) names.push_back(d->Name());
        return names;
    }
    // Borrowed from the list that AddLibrary fills; the fixture does not delete it.
    ComponentLibrary* library_ = nullptr;
};

TEST_F(CompFind, FieldsAndBeginningOfLine) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        int field;
        bool beginning;
        V expected;
    };
    // Case is ignored, and plain text is found anywhere unless beginning is set: "res" is inside
    // PRES but does not start it. "?N*" asks for an n as the second letter, as in Snubber and
    // anode. kDefinition goes by type and not by shape, so anode is found and ShortOne is not.
    // With kAll, Snubber comes in through its memo and anode through its type.
    const Case cases[] = {
        {"res", compfind::kName, false, V{"RESISTOR", "PRES"}},
        {"res", compfind::kName, true, V{"RESISTOR"}},
        {"?N*", compfind::kName, true, V{"Snubber", "anode"}},
        {"capacitor", compfind::kShape, false, V{"PRES", "Snubber"}},
        {"Resistor", compfind::kDefinition, true, V{"RESISTOR", "anode"}},
        // Listed once although both the name and the memo match; shorts never.
        {"res", compfind::kAll, false, V{"RESISTOR", "PRES", "Snubber", "anode"}},
        {"zzz", compfind::kAll, false, V{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(FindComponents(c.text, c.field, c.beginning)), c.expected) << c.text << " " << c.field;
    // The memo follows a tab, in brackets; a part without a memo gives its bare name with no tab.
    EXPECT_EQ(FindRowText(FindComponentByName("Snubber")), "Snubber\t[Snubber res]");
    EXPECT_EQ(FindRowText(FindComponentByName("PRES")), "PRES");
}

TEST_F(CompFind, DialogListsMatchesAndReturnsTheChoice) {
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<CFindComponentDlg&>(r);
        d.UserSetText(fcd::kEdit, "nothing like it");
        d.UserClick(fcd::kFind);
        // A search without a match still leaves one row, the notice, so the list is not empty; the
        // disabled buttons are what keeps that row from being chosen or written out.
        EXPECT_EQ(d.GetItemText(fcd::kList, 0), compfind::kNoItemsFound);
        EXPECT_FALSE(d.IsControlEnabled(1));
        EXPECT_FALSE(d.IsControlEnabled(fcd::kMakeFile));
        d.UserSetText(fcd::kEdit, "res");
        d.UserClick(fcd::kFind);
        // RESISTOR and PRES show that the dialog starts out searching names, at any place in them;
        // a search of all fields would bring four rows.
        EXPECT_EQ(d.Count(fcd::kList), 2);
        EXPECT_TRUE(d.IsControlEnabled(1));
        d.UserClick(fcd::kMakeFile);
        std::ifstream made(Path(compfind::kFindFileName));
        std::stringstream text;
        text << made.rdbuf();
        // PRES has no memo, yet the space after its name is still written.
        EXPECT_EQ(text.str(), "RESISTOR plain resistor\nPRES \n");
        // Row 1 is the second match, PRES. Selecting it fills the texts and opens the preview, so
        // the popup can only be measured after this step.
        d.UserSelect(fcd::kList, 1);
        EXPECT_EQ(d.GetText(fcd::kShapeText), "Capacitor");
        EXPECT_EQ(d.GetText(fcd::kPathText), library_->path);
        EXPECT_TRUE(IsComponentPreviewOpen());
        EXPECT_EQ(PreviewedComponent(), FindComponentByName("PRES"));
        // Beside the result list, 8 pixels to its right, level with its bottom.
        const platform::Rect list = d.GetItemRect(fcd::kList);
        // The list's rectangle is in the dialog's client coordinates and the popup's in screen
        // coordinates, so the corner is converted before they are compared.
        const platform::Point corner = d.ClientToScreen(platform::Point{list.right, list.bottom});
        const platform::Rect popup = ComponentPreviewRect();
        EXPECT_EQ(popup.left, corner.x + 8);
        EXPECT_EQ(popup.bottom, corner.y);
        return platform::dlgid::Ok;
    });
    // "x" is only the text handed in at the start; what is remembered afterwards is the text of
    // the last search, "res".
    EXPECT_EQ(RunFindComponentDialog(nullptr, true, "x"), FindComponentByName("PRES"));
    EXPECT_EQ(CurrentComponent(), FindComponentByName("PRES"));
    EXPECT_EQ(LastFindText(), "res");
    EXPECT_FALSE(IsComponentPreviewOpen()) << "the popup goes with the dialog";
}

TEST_F(CompFind, RecentComponentsAtTheEndOfTheMenu) {
    RecentComponents().Init(10, "COMPONENT_");
    // Recorded oldest first and listed newest first: Snubber gets label 1 and RESISTOR label 3.
    // The ids run on from kFirstRecent, so adding 2 gives the third entry.
    for (const char* name : {"RESISTOR", "PRES", "Snubber"}) RecordRecentComponent(name);
    platform::Menu menu;
    menu.AddItem(32000, "RESISTOR");
    AppendRecentComponents(menu);
    ASSERT_EQ(menu.ItemCount(), 5);  // the item, a separator, three entries
    EXPECT_EQ(menu.ItemText(compfind::kFirstRecent), "&1 Snubber");
    EXPECT_EQ(menu.ItemText(compfind::kFirstRecent + 2), "&3 RESISTOR");
    // Placed again, the third moves to the top.
    RecordRecentComponent("resistor");
    // "resistor" matches the entry RESISTOR whatever the case, so that entry moves up and takes
    // the new spelling instead of being doubled. The order is now resistor, Snubber, PRES.
    platform::Menu again;
    AppendRecentComponents(again);
    EXPECT_EQ(again.ItemText(compfind::kFirstRecent), "&1 resistor");
    EXPECT_EQ(again.ItemText(compfind::kFirstRecent + 2), "&3 PRES");
    // The index counts from 0 while the labels count from 1, so 1 is Snubber here.
    EXPECT_TRUE(ChooseRecentComponent(1));
    EXPECT_EQ(CurrentComponent(), FindComponentByName("Snubber"));
    std::string caption;
    EXPECT_EQ(GetRecentComponent(1, &caption), FindComponentByName("Snubber"));
    EXPECT_EQ(caption, "Snubber:Snubber res");
    // A component that went does nothing.
    RecordRecentComponent("Gone");
    // Recording does not look the name up, so Gone stands at index 0. Only choosing it finds that
    // there is no such component, and the current one is left as it was.
    EXPECT_FALSE(ChooseRecentComponent(0));
    EXPECT_EQ(CurrentComponent(), FindComponentByName("Snubber"));
    // The list is not a member of the fixture; entries left in it could turn up in another test's
    // menu.
    ClearRecentComponents();
}

TEST_F(CompFind, PreviewClicksAddRenameAndRefusePins) {
    ComponentDef* resistor = FindComponentByName("RESISTOR");
    resistor->ResizePins(2);
    resistor->pins[1].x = 4;
    ComponentDef* macro = Define(library_, "MAC", kTypeMacro, "Box");
    std::vector<int> shown;
    // The comma stores the code and then yields No, the answer to whatever the editor reports or
    // asks.
    ScopedTestReporter reporter([&](const MessageRequest& r) { return shown.push_back(r.code()), platform::dlgid::No; });
    int x = 0, y = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<platform::Dialog&>(r);
        // A click in the preview opens the pin dialog while the editor's own call of this lambda
        // is still running, so this branch is entered from inside the code below it.
        if (d.HasControl(cedlg::kPinName)) {
            // Delete is visible when an existing pin is edited. The click on an empty place comes
            // here without it and names a pin; the double click on that pin comes with it and
            // deletes the pin.
            if (d.IsControlVisible(cedlg::kPinDelete)) return cedlg::kPinDelete;
            d.UserSetText(cedlg::kPinName, "OUT");
            d.CheckRadio(cedlg::kPinKindA, cedlg::kPinKindB, cedlg::kPinKindB);
            return platform::dlgid::Ok;
        }
        auto& editor = dynamic_cast<CComponentEditorDlg&>(r);
        editor.SelectInTree(macro);
        const platform::Point p{30, 20};
        // Read before the click, so that x and y belong to the view the click lands in, even if
        // the new pin changes how the drawing is fitted.
        editor.DrawingPoint(p, &x, &y);
        editor.PreviewButtonDown(platform::MouseButton::Left, p);
        EXPECT_EQ(macro->pinCount, 1);
        // EXPECT goes on after a failure, and ASSERT cannot be used in a lambda that returns a
        // value, so the count is tested again before pins[0] is touched.
        if (macro->pinCount == 1) {
            char name[kPinNameSize];
            EXPECT_STREQ(macro->GetPinName(0, name, sizeof name), "OUT");
            EXPECT_EQ(macro->PinKind(0), 'd');
            EXPECT_EQ(macro->pins[0].x, ComponentEditor::GridOf(x));
            EXPECT_EQ(macro->pins[0].y, ComponentEditor::GridOf(y));
        }
        // The same pixel as the click above, so it hits the pin just made.
        editor.PreviewDoubleClick(platform::Point{30, 20});
        EXPECT_EQ(macro->pinCount, 0) << "the pin dialog's Delete";
        // A resistor's pins keep their names.
        editor.SelectInTree(resistor);
        int rx = 0, ry = 0;
        editor.DrawingPoint(platform::Point{0, 0}, &rx, &ry);
        // Pixel 0 gives the drawing coordinate of the preview's corner, and each further pixel
        // adds Zoom() to it. Solved for drawing point 0,0, where the resistor's first pin is
        // expected: with a corner at -50 and a zoom of 2, (0 + 50) / 2 = 25.
        const platform::Point pin{static_cast<int>((0 - rx) / editor.Editor().Zoom()),
                                  static_cast<int>((0 - ry) / editor.Editor().Zoom())};
        editor.PreviewDoubleClick(pin);
        editor.UserClick(cedlg::kClose);
        return platform::dlgid::Cancel;
    });
    RunComponentEditor(nullptr);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], compedit::kMsgPinNamesFixed);
}

TEST(ComponentPreview, ScaleFitsTheShapeAndNeverEnlarges) {
    struct Case {
        int shapeW, shapeH, clientW, clientH;
        double expected;
    };
    // Each side gives shape size / (client size - 20); the larger ratio wins, and nothing below 1
    // is returned. In the third case 90 / (50 - 20) = 3 beats 10 / (200 - 20), and in the last 8 /
    // 380 is raised to 1.
    const Case cases[] = {
        {100, 40, 220, 60, 1},  // 40 is at most 60 - 20
        {100, 40, 70, 60, 2},   // 100 / (70 - 20)
        {10, 90, 200, 50, 3},   // the height decides
        {8, 8, 400, 400, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PreviewScale(c.shapeW, c.shapeH, c.clientW, c.clientH), c.expected)
            << c.shapeW << "x" << c.shapeH << " in " << c.clientW << "x" << c.clientH;
}

TEST_F(CompFind, EditorWindowAddsAPartWithAShapeAndSavesIt) {
    // The shapes the editor offers are those of the shape libraries.
    ShapeLibrary* shapes = ShapeLibraries().At(ShapeLibraries().AddShapeLibrary(Path("Mine.shp")));
    // The dot in "Box.part" marks a piece of Box, which the editor's shape list must leave out
    // while offering the other two.
    for (const char* name : {"Box", "Box.part", "Resistor"}) {
        shapes->shapes.push_back(std::make_unique<Shape>());
        shapes->shapes.back()->name = name;
    }
    ComponentGroup* group = library_->root.AddChildGroup(true, -1);
    group->name = "Mine";
    // Saved before the window opens, so the group is already in the file and the new part is what
    // the editor has to add to it.
    ASSERT_EQ(SaveComponentFile(library_, kCmpVersionCurrent), 0);
    std::vector<int> asked;
    // Yes to the question about saving is what gets the file written that is read again at the
    // end.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        asked.push_back(r.code());
        return platform::dlgid::Yes;
    });
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<CComponentEditorDlg&>(r);
        EXPECT_TRUE(IsComponentEditorOpen());
        EXPECT_EQ(d.GetText(cedlg::kTotal), "Total Components 5");
        d.SelectInTree(group);
        EXPECT_EQ(d.GetText(cedlg::kLabel), "&Group");
        EXPECT_FALSE(d.IsControlVisible(cedlg::kShape));
        d.UserClick(compedit::kAddPart);
        // Adding a part also selects it, so the fields filled in below are those of the new part.
        ComponentDef* added = d.Editor().SelectedPart();
        EXPECT_NE(added, nullptr);
        EXPECT_EQ(d.GetText(cedlg::kName), "new_1");
        EXPECT_TRUE(d.IsControlVisible(cedlg::kShape));
        EXPECT_LT(d.FindItem(cedlg::kShape, "Box.part"), 0) << "pieces of other shapes are not offered";
        d.UserSetText(cedlg::kName, "MyPart");
        // Setting the text does not take the focus away, so leaving the field is announced by
        // hand, here and for the memo, before the part is looked at.
        d.NotifyParent(cedlg::kName, platform::Notify::FocusOut);
        d.UserSelect(cedlg::kShape, d.FindItem(cedlg::kShape, "Box"));
        // Resistor is the type here, not the shape of that name: the shape stays Box, while the
        // part ends up with the resistor's two pins.
        d.UserSelect(cedlg::kDefinition, d.FindItem(cedlg::kDefinition, "Resistor"));
        d.UserSetText(cedlg::kMemo, "made in the editor");

        d.NotifyParent(cedlg::kMemo, platform::Notify::FocusOut);
        EXPECT_STREQ(added->Memo(), "made in the editor");
        EXPECT_STREQ(added->ShapeName(), "Box");
        EXPECT_TRUE(d.IsControlEnabled(compedit::kUndo));
        EXPECT_EQ(d.GetText(cedlg::kTotal), "Total Components 6");
        d.UserClick(cedlg::kClose);
        return platform::dlgid::Cancel;
    });
    RunComponentEditor(nullptr);
    EXPECT_FALSE(IsComponentEditorOpen());
    // The shape libraries are reached globally, so Mine.shp is taken out again lest its shapes
    // reach other tests.
    ShapeLibraries().RemoveShapeLibrary(ShapeLibraries().FindShapeLibraryByPath(Path("Mine.shp")));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], compedit::kMsgSaveChanges);
    // A second library object, so that the values compared come from the file and not from the
    // part still in memory.
    ComponentLibrary reread;
    ASSERT_EQ(LoadComponentFile(&reread, Path("Parts.cmp").c_str(), false), 0);
    ComponentDef* saved = FindInLibrary(&reread, "MyPart", nullptr, false);
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->ShapeName(), "Box");
    EXPECT_EQ(saved->type, kTypeResistor);
    EXPECT_EQ(saved->pinCount, 2);
    EXPECT_STREQ(saved->Memo(), "made in the editor");
    EXPECT_EQ(saved->groupId, group->id);
    EXPECT_STREQ(CurrentComponent()->Name(), "MyPart");
}

TEST_F(CompFind, EditorMovesPartsAndSortsThroughItsDialogs) {
    ComponentGroup* mine = library_->root.AddChildGroup(true, -1);
    mine->name = "Mine";
    ScopedTestReporter reporter([](const MessageRequest&) { return platform::dlgid::No; });
    // Stays -1 if the dialog for moving parts never comes up, which the check after the run then
    // shows.
    int moveRows = -1;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        // The cast to the editor's class further down throws for any other window, so the two
        // smaller dialogs must be picked out before it.
        if (auto* move = dynamic_cast<CMovePartsDlg*>(&r)) {
            moveRows = move->Count(cedlg::kMoveList);
            EXPECT_FALSE(move->IsControlEnabled(cedlg::kMove)) << "no group chosen yet";
            // The library file is the top item and its groups lie one level below, so two loops
            // reach Mine.
            for (platform::TreeItem root : move->TreeChildren(cedlg::kMoveTree, 0))
                for (platform::TreeItem item : move->TreeChildren(cedlg::kMoveTree, root))
                    if (move->TreeText(cedlg::kMoveTree, item) == "Mine") move->TreeSelect(cedlg::kMoveTree, item);
            move->NotifyParent(cedlg::kMoveTree, platform::Notify::SelChanged);
            EXPECT_EQ(move->TargetGroup(), mine);
            move->UserClick(cedlg::kMove);
            EXPECT_EQ(move->Count(cedlg::kMoveList), moveRows - 1) << "the moved row leaves the list";
            return cedlg::kMoveClose;
        }
        auto& d = dynamic_cast<platform::Dialog&>(r);
        if (d.HasControl(cedlg::kSortNatural)) {
            // CheckRadio takes the first and last id of the set and then the one to check: plain
            // order, and only the chosen group.
            d.CheckRadio(cedlg::kSortPlain, cedlg::kSortNatural, cedlg::kSortPlain);
            d.CheckRadio(cedlg::kSortLocal, cedlg::kSortChildren, cedlg::kSortLocal);
            d.SetCheck(cedlg::kSortParts, 1);
            return platform::dlgid::Ok;
        }
        auto& editor = dynamic_cast<CComponentEditorDlg&>(r);
        editor.SelectInTree(FindComponentByName("PRES"));
        editor.UserClick(compedit::kMoveParts);
        // Sorting starts from the selected group, so the selection goes from PRES back to the root
        // first.
        editor.SelectInTree(&library_->root);
        editor.UserClick(compedit::kSort);
        std::vector<std::string> names;
        for (ComponentDef* d = library_->First(); d; d = d->Next()) names.push_back(d->Name());
        // PRES, now in Mine, follows the root's own four parts. Those are sorted without regard to
        // case: by character codes anode would come after the names with capitals.
        EXPECT_EQ(names, (std::vector<std::string>{"anode", "RESISTOR", "ShortOne", "Snubber", "PRES"}));
        EXPECT_EQ(FindComponentByName("PRES")->groupId, mine->id);
        editor.UserClick(cedlg::kClose);
        return platform::dlgid::Cancel;
    });
    RunComponentEditor(nullptr);
    EXPECT_EQ(moveRows, 5);
}

// Every tree item with its text, depth first.
std::vector<std::pair<std::string, platform::TreeItem>> TreeItems(const platform::ControlPanel& panel, int id,
                                                                  platform::TreeItem parent = 0) {
    // Parent 0 stands for the top of the tree; the recursion ends at items without children, whose
    // list is empty.
    std::vector<std::pair<std::string, platform::TreeItem>> items;
    for (platform::TreeItem item : panel.TreeChildren(id, parent)) {
        items.emplace_back(panel.TreeText(id, item), item);
        for (auto& below : TreeItems(panel, id, item)) items.push_back(below);
    }
    return items;
}

// The whole label must match, count included: "Mine (0)" is no longer found once the group holds a
// part. The tree is read anew on each call because a rebuild can replace its items; 0 means no
// such item.
platform::TreeItem ItemNamed(const platform::ControlPanel& panel, const std::string& text) {
    for (const auto& [t, item] : TreeItems(panel, cedlg::kTree))
        if (t == text) return item;
    return 0;
}

TEST_F(CompFind, EditorTreeDragsHintsInfoTranslateAndPinDelayPins) {
    ComponentGroup* mine = library_->root.AddChildGroup(true, -1);
    mine->name = "Mine";
    ComponentDef* pd = Define(library_, "PD", kTypePinDelay, "Box");
    // Taken beforehand because a new pin delay may already have pins; only the growth by two is
    // checked.
    const int pdPins = pd->pinCount;
    ScopedTestReporter reporter([](const MessageRequest&) { return platform::dlgid::No; });
    int newPinDialogs = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        // Translate opens this dialog with the library's own path in it. Another name is typed so
        // that the older format is written beside Parts.cmp and not over it.
        if (auto* save = dynamic_cast<CCompSaveDlg*>(&r)) {
            EXPECT_EQ(save->GetText(cedlg::kTranslateName), library_->path);
            save->UserSetText(cedlg::kTranslateName, Path("old.cmp"));
            save->UserClick(cedlg::kTranslateTw6);
            return platform::dlgid::Ok;
        }
        auto& d = dynamic_cast<platform::Dialog&>(r);
        if (d.HasControl(cedlg::kPinName)) {
            // New pins of a pin delay: a path, preset to Reference.
            ++newPinDialogs;
            EXPECT_TRUE(d.HasControl(cedlg::kPinPath));
            EXPECT_EQ(d.GetCheckedRadio(cedlg::kPinPath, cedlg::kPinReference), cedlg::kPinReference);
            d.UserSetText(cedlg::kPinName, "IN");
            d.UserSetText(cedlg::kPinNode, "OUT");
            // A path has a pin at either end, so this one dialog makes both IN and OUT: the pin
            // count rises by two while newPinDialogs stays at 1.
            d.UserClick(cedlg::kPinPath);
            return platform::dlgid::Ok;
        }
        auto& editor = dynamic_cast<CComponentEditorDlg&>(r);
        for (const std::string& fault : editor.LayoutFaults()) ADD_FAILURE() << fault;
        // The pointer over the tree tells what is under it.
        editor.UserTreeHover(cedlg::kTree, ItemNamed(editor, "Mine (0)"));
        EXPECT_EQ(editor.Prompt().Text(), "Group=Mine");
        editor.UserTreeHover(cedlg::kTree, editor.TreeChildren(cedlg::kTree, 0).at(0));
        EXPECT_EQ(editor.Prompt().Text(), "File=" + library_->path);
        // A part dragged into a group; a group onto itself does nothing.
        editor.UserTreeDrop(cedlg::kTree, ItemNamed(editor, "RESISTOR"), ItemNamed(editor, "Mine (0)"), false, true);
        EXPECT_EQ(FindComponentByName("RESISTOR")->groupId, mine->id);
        // The line tells of the item under the pointer again, not of the drag.
        EXPECT_EQ(editor.Prompt().Text(), "Group=Mine");
        EXPECT_NE(ItemNamed(editor, "Mine (1)"), 0) << "the tree is built again";
        EXPECT_EQ(editor.Editor().SelectedPart(), FindComponentByName("RESISTOR"));
        EXPECT_NE(editor.GetText(cedlg::kShowPrimary), "N/A");
        // Looked up only after the first drop, since that changed the label and rebuilt the tree.
        const platform::TreeItem group = ItemNamed(editor, "Mine (1)");
        editor.UserTreeDrop(cedlg::kTree, group, group, false, true);
        EXPECT_EQ(library_->root.ChildCount(), 1);
        EXPECT_EQ(editor.Prompt().Text(), "Group=Mine");

        // Info on the library file, following the selection.
        editor.SelectInTree(&library_->root);
        editor.UserClick(compedit::kInfo);
        EXPECT_TRUE(editor.Info() && editor.Info()->IsOpen());
        const std::string infoText = editor.Info() ? editor.Info()->GetText(cedlg::kInfoText) : "";
        // Six parts: the five of SetUp and PD.
        EXPECT_EQ(infoText, "File: " + library_->path + " \nComponent count:6");
        editor.SelectInTree(mine);
        // "?" differs from the empty text expected, so a missing info window fails here instead of
        // passing as empty.
        EXPECT_EQ(editor.Info() ? editor.Info()->GetText(cedlg::kInfoText) : "?", "");

        // Translate writes an old-format copy; the library stays where it is.
        editor.UserClick(compedit::kTranslate);
        EXPECT_EQ(library_->path, Path("Parts.cmp"));

        // A click on an empty place of a pin delay's preview adds a path.
        editor.SelectInTree(pd);
        editor.PreviewButtonDown(platform::MouseButton::Left, platform::Point{30, 20});
        EXPECT_EQ(pd->pinCount, pdPins + 2);
        editor.UserClick(cedlg::kClose);
        return platform::dlgid::Cancel;
    });
    RunComponentEditor(nullptr);
    EXPECT_EQ(newPinDialogs, 1);
    // Read into a library of its own, so the version and the parts are those of the translated
    // copy.
    ComponentLibrary old;
    ASSERT_EQ(LoadComponentFile(&old, Path("old.cmp").c_str(), false), 0);
    EXPECT_EQ(old.version, kCmpVersionTw6);
    EXPECT_NE(FindInLibrary(&old, "Snubber", nullptr, false), nullptr);
}

}  // namespace
