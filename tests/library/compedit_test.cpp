// The Component Editor's commands on a small library: names of new parts,
// refused deletions, the enable rules, undo of field changes, the checks of
// the counts, moving and sorting, and closing with the libraries saved or
// read back from their files.
#include "library/compedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "document/ctdoc.h"
#include "document/edit.h"
#include "document/nodes.h"
#include "library/compinfo.h"
#include "library/component_file.h"
#include "platform/dialog.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace ce = compedit;

namespace {

// Runs the Component Editor's commands on small libraries and checks the parts, groups, files and
// messages they leave behind. Each test starts with one writable library holding R1 and C1 in the
// group Passive, and a second group without parts. Commands act on the editor's selection, so a
// test selects a part or group before it gives a command. Libraries and the current component are
// reached through global functions, which lets tests compare the editor's view with the shared
// state. Closing without saving reads libraries again, so after it definitions are looked up by
// name and not through the fixture's pointers.
class CompEdit : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        shapes_.loaded = true;
        library_ = ComponentLibraryAt(AddLibrary(Path("Parts.cmp").c_str()));
        // The editor's commands depend on the writable flag, so it is brought up to date before a
        // test uses the library.
        library_->RefreshWritable();
        passive_ = library_->root.AddChildGroup(true, -1);
        passive_->name = "Passive";
        empty_ = library_->root.AddChildGroup(true, -1);
        empty_->name = "Empty";
        r1_ = Define(library_, "R1", kTypeResistor, "Resistor");
        r1_->groupId = passive_->id;
        c1_ = Define(library_, "C1", kTypeCapacitor, "Capacitor");
        c1_->groupId = passive_->id;
    }
    // Writes the library to its file, as if it had been read from there.
    void Store(ComponentLibrary* library) {
        ASSERT_EQ(SaveComponentFile(library, kCmpVersionCurrent), 0);
        library->loadedPath = library->path;
        library->modified = false;
    }
    // Lists the names in pool order, whatever group the parts are in, so tests can check positions
    // as well as presence.
    std::vector<std::string> Names(const ComponentLibrary* library) const {
        std::vector<std::string> names;
        for (ComponentDef* d = library->First(); d; d = d->Next()) names.push_back(d->Name());
        return names;
    }

    ComponentLibrary* library_ = nullptr;
    ComponentGroup* passive_ = nullptr;
    ComponentGroup* empty_ = nullptr;
    ComponentDef* r1_ = nullptr;
    ComponentDef* c1_ = nullptr;
    ComponentEditor editor_;
};

TEST_F(CompEdit, NewPartsTakeTheFirstFreeNumberAndFollowTheSelection) {
    editor_.SelectGroup(empty_);
    ComponentDef* a = editor_.AddPart();
    ComponentDef* b = editor_.AddPart();
    ComponentDef* c = editor_.AddPart();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"R1", "C1", "new_1", "new_2", "new_3"}));
    // With a group selected the part is filed in it; the later ones follow the part just added,
    // which stays selected.
    EXPECT_EQ(c->groupId, empty_->id);
    EXPECT_NE(c->mask & kDefShowPartName, 0);
    EXPECT_EQ(CurrentComponent(), c);
    EXPECT_TRUE(editor_.Modified());

    editor_.SelectPart(b);
    // Removes new_2 and so leaves a gap in the numbers for the next AddPart to fill.
    EXPECT_EQ(editor_.DeleteSelection(), 0);
    EXPECT_EQ(editor_.SelectedPart(), a) << "the part before it in its group is shown next";
    // Added after the selected part, in its group.
    ComponentDef* again = editor_.AddPart();
    EXPECT_STREQ(again->Name(), "new_2");
    // The list reads as before, but new_2 is a new definition. It stands before new_3 because
    // new_1 was selected when it was added.
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"R1", "C1", "new_1", "new_2", "new_3"}));
    // The tree text shows a stored count, so the parts have to be counted before the text is asked
    // for.
    CountPartsPerGroup();
    EXPECT_EQ(ComponentEditor::TreeText(empty_), "Empty (3)");
}

TEST_F(CompEdit, DeletionsThatWouldLoseSomethingAreRefused) {
    std::vector<int> shown;
    // Collects the code of each message and answers 0, so the refusals can be compared in order at
    // the end.
    ScopedTestReporter reporter([&](const MessageRequest& r) { return shown.push_back(r.code()), 0; });
    editor_.SelectGroup(passive_);
    // Passive still holds R1 and C1.
    EXPECT_EQ(editor_.DeleteSelection(), ce::kMsgGroupInUse);
    EXPECT_EQ(library_->root.ChildCount(), 2);
    // A group with a subgroup is in use too.
    editor_.SelectGroup(empty_);
    ASSERT_NE(editor_.AddGroup("Inner"), nullptr);
    // Selected again so that the deletion is aimed at the parent, whatever AddGroup left selected.
    editor_.SelectGroup(empty_);
    EXPECT_EQ(editor_.DeleteSelection(), ce::kMsgGroupInUse);
    // A part that an open circuit uses stays.
    r1_->mask |= kDefWrittenMark;
    // The mark set on the mask stands in for a circuit that uses R1; no document is needed for the
    // refusal.
    editor_.SelectPart(r1_);
    EXPECT_EQ(editor_.DeleteSelection(), ce::kMsgPartInUse);
    EXPECT_EQ(FindComponentByName("R1"), r1_);
    EXPECT_EQ(shown, (std::vector<int>{ce::kMsgGroupInUse, ce::kMsgGroupInUse, ce::kMsgPartInUse}));
    // An empty group goes and its parent is selected.
    editor_.SelectGroup(empty_->children[0].get());
    EXPECT_EQ(editor_.DeleteSelection(), 0);
    EXPECT_EQ(editor_.SelectedGroup(), empty_);
    EXPECT_EQ(empty_->ChildCount(), 0);
}

TEST_F(CompEdit, CommandsFollowSelectionAndWritability) {
    // One row per command. The first three flags are the expected state with a part, the root or a
    // group selected in a writable library; readOnlyPart is the state for the same part once the
    // library cannot be written.
    struct Case {
        const char* what;
        int command;
        bool part, root, group, readOnlyPart;
    };
    const Case cases[] = {
        {"Add Part", ce::kAddPart, true, false, true, false},
        {"Add Group", ce::kAddGroup, false, true, true, false},
        {"Delete", ce::kDelete, true, true, true, false},
        {"Copy", ce::kCopy, true, false, false, true},
        {"Paste without a copy", ce::kPaste, false, false, false, false},
        {"Move Parts", ce::kMoveParts, true, false, true, false},
        {"Set Cost and Power", ce::kSetCostAndPower, true, false, false, false},
        {"Zoom In", ce::kZoomIn, true, false, false, true},
        {"Info", ce::kInfo, true, true, true, true},
    };
    for (const Case& c : cases) {
        // Each pass ends with the library read-only, so the flag is set again here; otherwise the
        // rows after the first would test the wrong state.
        library_->writable = true;
        editor_.SelectPart(r1_);
        EXPECT_EQ(editor_.IsCommandEnabled(c.command), c.part) << c.what;
        editor_.SelectGroup(&library_->root);
        EXPECT_EQ(editor_.IsCommandEnabled(c.command), c.root) << c.what;
        editor_.SelectGroup(passive_);
        EXPECT_EQ(editor_.IsCommandEnabled(c.command), c.group) << c.what;
        library_->writable = false;
        editor_.SelectPart(r1_);
        // Copy, Zoom In and Info leave the library as it is and stay enabled; the commands that
        // would change it go off.
        EXPECT_EQ(editor_.IsCommandEnabled(c.command), c.readOnlyPart) << c.what;
    }
    library_->writable = true;
    editor_.SelectPart(r1_);
    editor_.Copy();
    // The table expects Paste to be off for every selection; the copy just made is what turns it
    // on.
    EXPECT_TRUE(editor_.IsCommandEnabled(ce::kPaste));
    EXPECT_TRUE(editor_.IsCommandEnabled(ce::kReplaceWithTemplate));
}

TEST_F(CompEdit, UndoAndRedoWalkTheChangesOfOnePart) {
    editor_.SelectPart(r1_);
    // Three changes make three steps, with the memo going from "" to "first" to "second" and then
    // the cost from 0 to 2.5.
    editor_.SetMemo("first");
    editor_.SetMemo("second");
    editor_.SetCost(2.5);
    EXPECT_FALSE(editor_.CanRedo());
    ASSERT_TRUE(editor_.Undo());
    // Only the last change is taken back; the memo is still "second" at this point.
    EXPECT_EQ(r1_->cost, 0);
    ASSERT_TRUE(editor_.Undo());
    EXPECT_STREQ(r1_->Memo(), "first");
    ASSERT_TRUE(editor_.Undo());
    EXPECT_STREQ(r1_->Memo(), "");
    // With the three steps used up, Undo reports false.
    EXPECT_FALSE(editor_.Undo());
    ASSERT_TRUE(editor_.Redo());
    // Two of the three steps are redone, so the change of cost is still waiting when the palette
    // is set. That is what the next check needs.
    ASSERT_TRUE(editor_.Redo());
    EXPECT_STREQ(r1_->Memo(), "second");
    // A new change drops what could be redone.
    editor_.SetPalette(3);
    EXPECT_FALSE(editor_.CanRedo());
    // The palette number sits in the mask beside other flags, so it is compared through
    // kDefPaletteMask.
    EXPECT_EQ(r1_->mask & kDefPaletteMask, 3);
    EXPECT_STREQ(r1_->Name(), "R1");
    // Another selection starts a fresh history.
    editor_.SelectPart(c1_);
    EXPECT_FALSE(editor_.CanUndo());
}

TEST_F(CompEdit, FieldChecksRefuseBadValuesAndKeepTheOldOnes) {
    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) { return shown.push_back(r.code()), 0; });
    editor_.SelectPart(r1_);
    // "c1" is taken by C1, compared without case. The part's own name does not count against it,
    // which is why "r1" is accepted for R1 below.
    EXPECT_EQ(editor_.RenameSelection("c1"), ce::kMsgNameUsed);
    EXPECT_STREQ(r1_->Name(), "R1");
    EXPECT_EQ(editor_.RenameSelection("r1"), 0) << "a change of case only is a new name";
    EXPECT_STREQ(r1_->Name(), "r1");

    editor_.SelectGroup(empty_);
    ComponentDef* gate = editor_.AddPart();
    editor_.SetType(kTypeAnd);
    // Changing the type gives the part a valid first count and the pins that go with it, so it is
    // consistent before any count is entered.
    EXPECT_EQ(gate->data1, 1);
    EXPECT_EQ(gate->pinCount, gate->ExpectedPinCount());
    EXPECT_EQ(editor_.SetFirstCount(0), ce::kMsgIllegalInput);
    EXPECT_EQ(gate->data1, 1);
    EXPECT_EQ(editor_.SetFirstCount(3), 0);
    // A new count rebuilds the pins at once. ExpectedPinCount is worked out from the counts, so
    // the two must agree after each accepted change.
    EXPECT_EQ(gate->pinCount, gate->ExpectedPinCount());

    editor_.SetType(kTypeStim);
    // The width comes from SetType, so it is remembered rather than written as a number; the
    // refused 33 must leave it alone.
    const int16_t width = gate->data2;
    EXPECT_EQ(editor_.SetSecondCount(33), ce::kMsgStimNodes);
    EXPECT_EQ(gate->data2, width);
    // Only the three refusals were reported; the accepted rename and count gave no message.
    EXPECT_EQ(shown, (std::vector<int>{ce::kMsgNameUsed, ce::kMsgIllegalInput, ce::kMsgStimNodes}));
}

TEST_F(CompEdit, ClearPalettesAsksFirst) {
    // The palette number is put into the low bits with an or, which keeps the other flags of the
    // mask.
    r1_->mask = static_cast<uint16_t>(r1_->mask | 3);
    c1_->mask = static_cast<uint16_t>(c1_->mask | 9);
    editor_.SelectPart(r1_);
    // The reporter holds this variable by reference, so changing it later changes the reply
    // without a new reporter.
    int answer = platform::dlgid::No;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        EXPECT_EQ(r.code(), ce::kMsgClearPalettes);
        return answer;
    });
    // The result is the number of parts changed. Answering No gives 0 and leaves C1 at palette 9.
    EXPECT_EQ(editor_.ClearPalettes(), 0);
    EXPECT_EQ(c1_->mask & kDefPaletteMask, 9);
    answer = platform::dlgid::Yes;
    EXPECT_EQ(editor_.ClearPalettes(), 2);
    // The two masks are joined with an or, so the result is 0 only if both parts were cleared.
    EXPECT_EQ((r1_->mask | c1_->mask) & kDefPaletteMask, 0);
    EXPECT_TRUE(editor_.PalettesCleared());
    EXPECT_TRUE(editor_.Modified());
}

TEST_F(CompEdit, ZoomStaysWithinItsSteps) {
    editor_.SelectPart(r1_);
    // The start is 0.5, so the first step out gives 1. Values double going out and halve going in,
    // and a further step at 2 or 0.125 changes nothing.
    const struct {
        bool in;
        double expected;
    } steps[] = {{false, 1}, {false, 2}, {false, 2}, {true, 1}, {true, 0.5}, {true, 0.25},
                 {true, 0.125}, {true, 0.125}};
    for (const auto& s : steps) {
        s.in ? editor_.ZoomIn() : editor_.ZoomOut();
        EXPECT_EQ(editor_.Zoom(), s.expected);
    }
    editor_.SelectPart(c1_);
    // The zoom was left at 0.125; selecting another part puts it back to 0.5.
    EXPECT_EQ(editor_.Zoom(), 0.5);
}

TEST_F(CompEdit, PinsOnTheGridOfTheNamedPinKinds) {
    // One grid unit is 8 drawing units, rounded to the nearest with halves away from zero: 11 / 8
    // = 1.375 gives 1, 12 / 8 = 1.5 gives 2, and -4 gives -1.
    const struct {
        int v, grid;
    } rounding[] = {{0, 0}, {3, 0}, {4, 1}, {11, 1}, {12, 2}, {-3, 0}, {-4, -1}, {-12, -2}};
    for (const auto& r : rounding) EXPECT_EQ(ComponentEditor::GridOf(r.v), r.grid) << r.v;

    editor_.SelectGroup(empty_);
    ComponentDef* macro = editor_.AddPart();
    editor_.SetType(kTypeMacro);
    // Read after SetType, because the type may bring pins of its own.
    const int before = macro->pinCount;
    ASSERT_EQ(editor_.AddPin("IN", 'a', "", 3, 4), 0);
    ASSERT_EQ(macro->pinCount, before + 1);
    // AddPin takes grid units and PinAt drawing units: (3, 4) on the grid is (24, 32) here.
    const int in = editor_.PinAt(24, 32);
    ASSERT_GE(in, 0);
    EXPECT_EQ(editor_.PinAt(28, 36), in) << "4 units away still hits";
    // 5 units away in x alone is already a miss, though 4 in both directions was a hit.
    EXPECT_EQ(editor_.PinAt(29, 32), -1);
    editor_.ChangePin(in, "VDD", 'a', "VCC  1");
    char name[kPinNameSize];
    EXPECT_STREQ(macro->GetPinName(in, name, sizeof name), "VDD");
    // The text after the name is kept as given, with both of its spaces.
    EXPECT_STREQ(macro->PinExtraText(in), "VCC  1");
    editor_.MovePin(in, 5, 6);
    EXPECT_EQ(macro->pins[in].x, 5);
    editor_.RemovePin(in);
    EXPECT_EQ(macro->pinCount, before);
    ASSERT_TRUE(editor_.Undo());
    EXPECT_EQ(macro->pinCount, before + 1) << "deleting a pin is one undo step";

    // A resistor's pins are its own: no pin is added, none renamed.
    editor_.SelectPart(r1_);
    EXPECT_FALSE(editor_.PinNamesEditable());
    // The result is not looked at; what matters is that R1, defined without pins, still has none.
    editor_.AddPin("X", 'a', "", 1, 1);
    EXPECT_EQ(r1_->pinCount, 0);

    // The view origin centres the shape where it fits, and follows the offset.
    double x = 0, y = 0;
    editor_.PreviewOrigin(200, 100, &x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 25);
    editor_.SetViewOffset(-8, 4);
    editor_.PreviewOrigin(200, 100, &x, &y);
    // The offset is simply added to the centred origin: 50 - 8 = 42 and 25 + 4 = 29.
    EXPECT_EQ(x, 42);
    EXPECT_EQ(y, 29);
}

TEST_F(CompEdit, MovingAndSortingParts) {
    editor_.SelectGroup(empty_);
    ComponentDef* a = editor_.AddPart();
    // AddPart leaves the new part selected, so the rename applies to it.
    editor_.RenameSelection("x10");
    ComponentDef* b = editor_.AddPart();
    editor_.RenameSelection("x9");
    // Three parts into a group of the same library keep their names.
    editor_.MoveParts({r1_, c1_, a}, empty_);
    // The moved parts go to the end of the pool in the order given. x10 was in the group already
    // and still moves behind C1, which leaves x9 first.
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"x9", "R1", "C1", "x10"}));
    for (ComponentDef* d : {r1_, c1_, a}) EXPECT_EQ(d->groupId, empty_->id) << d->Name();
    EXPECT_EQ(editor_.SelectedPart(), nullptr);
    EXPECT_EQ(editor_.SelectedGroup(), empty_) << "the group the last of them came from";

    editor_.SelectGroup(empty_);
    editor_.Sort(ComponentSortOptions{});
    // Plain sorting compares character by character, and "1" comes before "9", so x10 precedes x9.
    // The natural order below compares 10 with 9 as numbers.
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"C1", "R1", "x10", "x9"}));
    ComponentSortOptions natural;
    natural.natural = true;
    editor_.Sort(natural);
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"C1", "R1", "x9", "x10"}));

    // To another library: copied there and gone from the first.
    ComponentLibrary* other = ComponentLibraryAt(AddLibrary(Path("Other.cmp").c_str()));
    other->RefreshWritable();
    ComponentGroup* target = other->root.AddChildGroup(true, -1);
    editor_.MoveParts({b}, target);
    EXPECT_EQ(Names(other), (std::vector<std::string>{"x9"}));
    // The part is read from the target library and not through b, since moving between libraries
    // makes a new definition.
    EXPECT_EQ(other->First()->groupId, target->id);
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"C1", "R1", "x10"}));
}

TEST_F(CompEdit, ClosingSavesOrReadsTheFilesBack) {
    // Gives the library a file with R1 and C1 in it, which the discarding close below reads back.
    Store(library_);
    editor_.Open();
    editor_.SelectPart(c1_);
    ASSERT_EQ(editor_.DeleteSelection(), 0);
    ASSERT_EQ(FindComponentByName("C1"), nullptr);
    {
        int asked = 0;
        // Notes the code of the question and answers No.
        ScopedTestReporter reporter([&](const MessageRequest& r) { return asked = r.code(), platform::dlgid::No; });
        // The answer is only handed back. Whether to save is passed to Close as its argument.
        EXPECT_EQ(editor_.AskSaveChanges(), platform::dlgid::No);
        EXPECT_EQ(asked, ce::kMsgSaveChanges);
    }
    editor_.Close(false);
    ASSERT_EQ(ComponentLibraryCount(), 1);
    // The library is fetched again by index, as the one behind library_ was replaced when the file
    // was read.
    EXPECT_EQ(Names(ComponentLibraryAt(0)), (std::vector<std::string>{"R1", "C1"})) << "read back from the file";
    EXPECT_EQ(ComponentLibraryAt(0)->root.name, "Component");

    // A saved deletion and rename are in the file.
    ComponentEditor second;
    second.Open();
    second.SelectPart(FindComponentByName("C1"));
    ASSERT_EQ(second.DeleteSelection(), 0);
    second.SelectPart(FindComponentByName("R1"));
    ASSERT_EQ(second.RenameSelection("R7"), 0);
    second.Close(true);
    ComponentLibrary reread;
    // Loaded into a separate library, so the check sees what is in the file and not what is still
    // in memory.
    ASSERT_EQ(LoadComponentFile(&reread, Path("Parts.cmp").c_str(), false), 0);
    EXPECT_EQ(Names(&reread), (std::vector<std::string>{"R7"}));
    // The part selected at the time of closing becomes the current component, under its new name.
    EXPECT_EQ(CurrentComponent(), FindComponentByName("R7"));
}

TEST_F(CompEdit, PartsOnTheClipboardFollowTheirDefinitionsByName) {
    Store(library_);
    // Clipboard parts point straight at their definitions and outlive an editor session, so
    // closing has to point them at whatever replaced those definitions.
    ObjectPool& clipboard = SchematicClipboardLists().objects;
    auto* copied = clipboard.AddNewConstructed<SchematicObject>(kPoolSchematicObject);
    copied->objectKind = kObjectComponent;
    copied->definition = c1_;
    auto* other = clipboard.AddNewConstructed<SchematicObject>(kPoolSchematicObject);
    other->objectKind = kObjectComponent;
    other->definition = r1_;

    // Discarding reads the library again: the parts take the new definitions.
    editor_.Open();
    editor_.SelectPart(r1_);
    editor_.SetMemo("changed");
    editor_.Close(false);
    EXPECT_EQ(copied->definition, FindComponentByName("C1"));
    EXPECT_EQ(other->definition, FindComponentByName("R1"));
    // The memo is empty again, so the part follows the definition from the file and not the
    // changed one.
    EXPECT_STREQ(other->definition->Memo(), "");

    // A saved deletion leaves the part with the placeholder.
    ComponentEditor second;
    second.Open();
    second.SelectPart(FindComponentByName("C1"));
    ASSERT_EQ(second.DeleteSelection(), 0);
    second.Close(true);
    EXPECT_EQ(FindComponentByName("C1"), nullptr);
    // The placeholder keeps the pointer valid, so a part whose definition is gone can stay on the
    // clipboard.
    EXPECT_EQ(copied->definition, ComponentNotFound());

    // A macro box part keeps its own rectangle and pin places when its
    // definition gains a pin.
    ComponentDef* box = Define(ComponentLibraryAt(0), "BOX1", kTypeMacro, "AutoMacro", {{0, 0}, {0, 2}});
    ASSERT_TRUE(box->IsAutoMacro());
    box->SetAutoRect(0, 0, 4, 4);
    auto* placed = clipboard.AddNewConstructed<SchematicObject>(kPoolSchematicObject);
    placed->objectKind = kObjectComponent;
    placed->definition = box;
    // Gives the placed part its own copy of the rectangle and pins, taken from the definition.
    ASSERT_TRUE(BuildPinBox(placed));
    // The right edge becomes 9 where the definition has 4, and the second pin goes to y 7 instead
    // of 2. A box rebuilt from the definition alone would lose both.
    placed->pinBox->bounds[2] = 9;
    placed->pinBox->Pins()[1].y = 7;
    ComponentEditor third;
    third.Open();
    third.SelectPart(box);
    ASSERT_EQ(third.AddPin("EXTRA", 'a', "", 4, 1), 0);
    third.Close(true);
    ASSERT_NE(placed->pinBox, nullptr);
    EXPECT_EQ(placed->pinBox->pinCount, 3);
    EXPECT_EQ(placed->pinBox->bounds[2], 9);
    EXPECT_EQ(placed->pinBox->Pins()[1].y, 7);
    // The third pin has no earlier place on the placed part, so it takes x 4 from the definition.
    EXPECT_EQ(placed->pinBox->Pins()[2].x, 4);
    // The clipboard is shared beyond this test, so its parts are removed before the libraries with
    // their definitions go away.
    clipboard.DeleteAll();
}

TEST_F(CompEdit, NewAndOpenedLibraries) {
    Store(library_);
    // Occupies the first name the editor would try, so the new library has to take the next
    // number.
    std::ofstream(Path("new1.cmp")) << "someone else's file";
    editor_.Open();
    // With no path given the editor picks the name itself and returns the library's index; a
    // negative result means failure.
    const int made = editor_.OpenOrNewLibrary(nullptr, ce::kNew);
    ASSERT_GE(made, 0);
    EXPECT_EQ(ComponentLibraryAt(made)->path, Path("new2.cmp")) << "an existing file is never taken over";
    ASSERT_NE(editor_.SelectedGroup(), nullptr);
    EXPECT_EQ(editor_.SelectedGroup()->name, "New Group");
    EXPECT_TRUE(editor_.IsCommandEnabled(ce::kAddPart));

    // Another library file, read when opened.
    ComponentLibrary* spare = ComponentLibraryAt(AddLibrary(Path("Spare.cmp").c_str()));
    Define(spare, "S1", kTypeResistor, "Resistor");
    ASSERT_EQ(SaveComponentFile(spare, kCmpVersionCurrent), 0);
    // Taken off the list again, so that S1 can only come from reading the file.
    RemoveLibraryAt(ComponentLibraryCount() - 1);
    const int opened = editor_.OpenOrNewLibrary(Path("Spare.cmp").c_str(), ce::kOpen);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(Names(ComponentLibraryAt(opened)), (std::vector<std::string>{"S1"}));
    EXPECT_EQ(editor_.OpenOrNewLibrary(Path("Absent.cmp").c_str(), ce::kOpen), -1);

    // Discarding keeps the files read, not the one made here.
    editor_.Close(false);
    // new2.cmp was made in this session and never saved, so it disappears; Parts.cmp and the
    // opened Spare.cmp remain.
    ASSERT_EQ(ComponentLibraryCount(), 2);
    EXPECT_EQ(ComponentLibraryAt(0)->path, Path("Parts.cmp"));
    EXPECT_EQ(ComponentLibraryAt(1)->path, Path("Spare.cmp"));
}

TEST_F(CompEdit, DraggingPartsGroupsAndFilesInTheTree) {
    using R = ComponentEditor::TreeRecord;
    // Gives Passive a branch of its own for the refused drops. In the DropInTree calls the third
    // argument asks for a copy, and the fourth puts the source into the target instead of behind
    // it. A record names either a part or a group.
    ComponentGroup* sub = passive_->AddChildGroup(true, -1);
    sub->name = "Sub";
    // A part onto a group, into it: filed there at the end of the pool.
    ASSERT_TRUE(editor_.DropInTree(R{r1_, nullptr}, R{nullptr, empty_}, false, true));
    EXPECT_EQ(r1_->groupId, empty_->id);
    // R1 was first in the pool and is now last, although it is the only part in its new group.
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"C1", "R1"}));
    EXPECT_EQ(CurrentComponent(), r1_);
    EXPECT_EQ(editor_.SelectedPart(), r1_);
    // After another part: right behind it, in its group; with Ctrl a copy.
    ASSERT_TRUE(editor_.DropInTree(R{c1_, nullptr}, R{r1_, nullptr}, true, false));
    // The copy keeps the name C1, so this library now has two parts called that, in different
    // groups.
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"C1", "R1", "C1"}));
    EXPECT_EQ(library_->First()->Next()->Next()->groupId, empty_->id);
    EXPECT_EQ(c1_->groupId, passive_->id) << "the original stays";
    // Onto itself, or a group into its own branch: refused, nothing changes.
    EXPECT_FALSE(editor_.DropInTree(R{r1_, nullptr}, R{r1_, nullptr}, false, false));
    EXPECT_FALSE(editor_.DropInTree(R{nullptr, passive_}, R{nullptr, sub}, false, true));
    EXPECT_FALSE(editor_.DropInTree(R{nullptr, passive_}, R{nullptr, passive_}, false, false));
    ASSERT_EQ(passive_->ChildCount(), 1);
    // A group after another within the library moves with its parts' ids.
    const int subId = sub->id;
    ASSERT_TRUE(editor_.DropInTree(R{nullptr, sub}, R{nullptr, passive_}, false, false));
    ASSERT_EQ(library_->root.ChildCount(), 3);
    // Behind Passive and before Empty, directly under the root.
    EXPECT_EQ(library_->root.children[1].get(), sub);
    EXPECT_EQ(sub->parent, &library_->root);
    EXPECT_EQ(sub->id, subId);
    EXPECT_EQ(passive_->ChildCount(), 0);

    // To another library: the group, its subgroups and parts are copied with
    // ids that are free there and leave the first library.
    ComponentLibrary* other = ComponentLibraryAt(AddLibrary(Path("Other.cmp").c_str()));
    other->RefreshWritable();
    ComponentGroup* there = other->root.AddChildGroup(true, -1);
    there->name = "There";
    // Two subgroups with parts in each, so that the copy has to map several group ids and not just
    // one.
    ComponentGroup* a = passive_->AddChildGroup(true, -1);
    ComponentGroup* b = passive_->AddChildGroup(true, -1);
    for (const char* name : {"P1", "P2", "P3"}) Define(library_, name, kTypeResistor, "Resistor")->groupId = a->id;
    Define(library_, "P4", kTypeResistor, "Resistor")->groupId = b->id;
    ASSERT_TRUE(editor_.DropInTree(R{nullptr, passive_}, R{nullptr, there}, false, true));
    ASSERT_EQ(there->ChildCount(), 1);
    ComponentGroup* copy = there->children[0].get();
    EXPECT_EQ(copy->name, "Passive");
    ASSERT_EQ(copy->ChildCount(), 2);
    std::vector<int> ids;
    other->root.CollectGroupIds(&ids);
    // Sorting brings equal ids together, so adjacent_find reaches the end only if no id occurs
    // twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "ids are unique in the target";
    EXPECT_EQ(Names(other), (std::vector<std::string>{"C1", "P1", "P2", "P3", "P4"}));
    // -1 would mean a part filed under the root, that is, one that lost its group on the way.
    for (ComponentDef* d = other->First(); d; d = d->Next()) EXPECT_NE(d->groupId, -1) << d->Name();
    // What stays is R1 and the copy of C1 made above; both are in Empty, outside the dragged
    // branch.
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"R1", "C1"}));
    EXPECT_EQ(library_->root.FindChildByName("Passive"), nullptr);
    EXPECT_EQ(editor_.SelectedGroup(), copy);

    // From a library that cannot be written a drag copies, with or without Ctrl.
    other->writable = false;
    ComponentDef* p4 = FindInLibrary(other, "P4", nullptr, false);
    ASSERT_TRUE(editor_.DropInTree(R{p4, nullptr}, R{nullptr, empty_}, false, true));
    // The drag asked for a move, but P4 must still be in the library it cannot be removed from.
    EXPECT_NE(FindInLibrary(other, "P4", nullptr, false), nullptr);
    EXPECT_NE(FindInLibrary(library_, "P4", nullptr, false), nullptr);
    // ... and nothing goes into it.
    EXPECT_FALSE(editor_.DropInTree(R{r1_, nullptr}, R{nullptr, there}, false, true));

    // A library file onto another moves in the list.
    ASSERT_TRUE(editor_.DropInTree(R{nullptr, &other->root}, R{nullptr, &library_->root}, false, false));
    // Dragging one root onto another changes the order of the libraries; the dragged one takes the
    // first place, ahead of the target.
    EXPECT_EQ(ComponentLibraryAt(0), other);
    EXPECT_EQ(ComponentEditor::DropText(R{r1_, nullptr}, R{nullptr, empty_}, true, true), "Copy R1 Into Empty");
    EXPECT_EQ(ComponentEditor::DropText(R{nullptr, empty_}, R{r1_, nullptr}, false, false), "Move Empty After R1");
}

TEST_F(CompEdit, PartsUsedInAnOpenCircuitStayWhenDraggedAway) {
    using R = ComponentEditor::TreeRecord;
    ComponentLibrary* other = ComponentLibraryAt(AddLibrary(Path("Other.cmp").c_str()));
    other->RefreshWritable();
    // Marks R1 as used by an open circuit. The drag below asks for a move and still has to leave
    // the original.
    r1_->mask |= kDefWrittenMark;
    ASSERT_TRUE(editor_.DropInTree(R{r1_, nullptr}, R{nullptr, &other->root}, false, true));
    EXPECT_EQ(Names(other), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(Names(library_), (std::vector<std::string>{"R1", "C1"})) << "copied, not moved";
    // Passive contains the marked R1, and one such part is enough to keep the whole group in
    // place.
    ASSERT_TRUE(editor_.DropInTree(R{nullptr, passive_}, R{nullptr, &other->root}, false, true));
    EXPECT_NE(library_->root.FindChildByName("Passive"), nullptr) << "its group stays too";
}

TEST_F(CompEdit, MergeTakesInTheGroupsAndNewPartsOfAnotherFile) {
    {
        // Builds the file to merge as a listed library, saves it and takes it off the list, so the
        // merge has only the file to work from.
        ComponentLibrary* source = ComponentLibraryAt(AddLibrary(Path("Vendor.cmp").c_str()));
        source->RefreshWritable();
        ComponentGroup* passive = source->root.AddChildGroup(true, -1);
        passive->name = "PASSIVE";
        ComponentGroup* fresh = source->root.AddChildGroup(true, -1);
        fresh->name = "Fresh";
        // Differs only in case from the library's R1, as the group PASSIVE does from Passive. The
        // part is skipped, while the group is joined.
        Define(source, "r1", kTypeResistor, "Resistor")->groupId = passive->id;
        Define(source, "R2", kTypeResistor, "Resistor")->groupId = passive->id;
        Define(source, "X1", kTypeCapacitor, "Capacitor")->groupId = fresh->id;
        Define(source, "TOP", kTypeCapacitor, "Capacitor");
        ASSERT_EQ(SaveComponentFile(source, kCmpVersionCurrent), 0);
        RemoveLibraryAt(ComponentLibraryCount() - 1);
    }
    // The selection decides which library takes the parts in.
    editor_.SelectPart(c1_);
    int added = -1, skipped = -1;
    ASSERT_EQ(editor_.MergeLibraryFile(Path("Vendor.cmp").c_str(), &added, &skipped), 0);
    // R2, X1 and TOP are new; r1 is the one left out.
    EXPECT_EQ(added, 3);
    EXPECT_EQ(skipped, 1) << "r1 is taken, without case";
    EXPECT_EQ(FindInLibrary(library_, "R2", nullptr, false)->groupId, passive_->id) << "same-named groups merge";
    ComponentGroup* fresh = library_->root.FindChildByName("Fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(FindInLibrary(library_, "X1", nullptr, false)->groupId, fresh->id);
    // TOP was in no group in its file and stays directly under the root.
    EXPECT_EQ(FindInLibrary(library_, "TOP", nullptr, false)->groupId, -1);
    EXPECT_TRUE(library_->modified);
    EXPECT_NE(editor_.MergeLibraryFile(Path("Absent.cmp").c_str(), &added, &skipped), 0);
    // A failed merge sets the count to 0 instead of leaving the 3 from the call before.
    EXPECT_EQ(added, 0);
}

TEST_F(CompEdit, PinDelayPinsComeAsPathsEnablesAndReferences) {
    editor_.SelectGroup(empty_);
    ComponentDef* pd = editor_.AddPart();
    editor_.SetType(kTypePinDelay);
    ASSERT_TRUE(editor_.PinNamesEditable());
    const int before = pd->pinCount;
    ASSERT_EQ(editor_.AddPindlyPins('p', "IN1", "OUT1", 3, 4), 0);
    ASSERT_EQ(editor_.AddPindlyPins('e', "EN", nullptr, 7, 0), 0);
    // A path adds two pins, its input and its output, and an enable adds one.
    ASSERT_EQ(pd->pinCount, before + 3);
    char name[kPinNameSize];
    // Adding sorts the pins, so positions are found by name afterwards and not assumed from the
    // order of the calls.
    const int in = pd->FindPinByName("IN1"), out = pd->FindPinByName("OUT1"), en = pd->FindPinByName("EN");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(pd->PinKind(in), 'i');
    EXPECT_EQ(pd->PinKind(out), 'o');
    EXPECT_EQ(pd->PinKind(en), 'e');
    EXPECT_EQ(pd->pins[in].x, 3);
    EXPECT_EQ(pd->pins[in].y, 4);
    EXPECT_EQ(pd->pins[out].x, 3);
    EXPECT_EQ(pd->pins[out].y, 5) << "the output one unit below";
    EXPECT_LT(in, en);
    EXPECT_LT(en, out) << "sorted: inputs, enables, outputs";
    int pairIn = -1, pairOut = -1;
    pd->PindlyPinPair(out, &pairIn, &pairOut);
    // The pair is found from either end; asked with the output, it gives the input as the first of
    // the two.
    EXPECT_EQ(pairIn, in);
    // Renaming through either pin renames both; deleting deletes both.
    editor_.ChangePindlyPin(out, "A", "Y", 0);
    EXPECT_STREQ(pd->GetPinName(pd->FindPinByName("A"), name, sizeof name), "A");
    EXPECT_GE(pd->FindPinByName("Y"), 0);
    // Looked up again because the rename may have moved the pins. The last argument turns the
    // enable into a reference, which has no second name.
    editor_.ChangePindlyPin(pd->FindPinByName("EN"), "REF", nullptr, 'r');
    EXPECT_EQ(pd->PinKind(pd->FindPinByName("REF")), 'r');
    editor_.RemovePindlyPin(pd->FindPinByName("A"));
    // Both ends of the path are gone and only REF is left of the three pins.
    EXPECT_EQ(pd->pinCount, before + 1);
    EXPECT_LT(pd->FindPinByName("Y"), 0);
    ASSERT_TRUE(editor_.Undo());
    EXPECT_EQ(pd->pinCount, before + 3) << "one undo step";
}

TEST_F(CompEdit, AutomaticBoxHandlesResizeTheBoxWithItsPins) {
    editor_.SelectGroup(empty_);
    ComponentDef* box = editor_.AddPart();
    editor_.SetType(kTypeMacro);
    // The shape is set after the type; both together make the part an automatic box, which the
    // handles need.
    editor_.SetShape(FindShapeForDefinition("AutoMacro"));
    ASSERT_TRUE(box->IsAutoMacro());
    // Left, top, right and bottom in grid units. The two pins added next lie on the left edge at x
    // 2 and the right edge at x 14.
    box->SetAutoRect(2, 0, 14, 16);
    ASSERT_EQ(editor_.AddPin("L", 'a', "", 2, 4), 0);
    ASSERT_EQ(editor_.AddPin("R", 'a', "", 14, 8), 0);
    // Points are in drawing units, 8 to the grid. The right edge is at 14 * 8 = 112 and its middle
    // at (112, 64), so (114, 62) is within the tolerance of 3 and hits handle 5. The top middle is
    // at x (2 + 14) / 2 * 8 = 64. The inside of the box hits nothing.
    struct {
        int x, y, handle;
    } hits[] = {{16, 0, 0}, {112, 128, 2}, {64, 0, 4}, {114, 62, 5}, {64, 64, -1}};
    for (const auto& h : hits) EXPECT_EQ(editor_.AutoBoxHandleAt(h.x, h.y, 3), h.handle) << h.x << "," << h.y;
    // The right-bottom corner out to (20, 10): the right pin follows its edge
    // and is kept inside the new height.
    editor_.ResizeAutoBox(2, 20, 10);
    EXPECT_EQ((std::vector<int>{box->autoRect[0], box->autoRect[1], box->autoRect[2], box->autoRect[3]}),
              (std::vector<int>{2, 0, 20, 10}));
    const int l = box->FindPinByName("L"), r = box->FindPinByName("R");
    EXPECT_EQ(box->pins[r].x, 20);
    // Height 10 still has room for y 8, so only x changes.
    EXPECT_EQ(box->pins[r].y, 8);
    EXPECT_EQ(box->pins[l].x, 2);
    // Dragged past the opposite edge: normalised, never empty.
    editor_.ResizeAutoBox(5, 0, 0);
    // The right edge was dragged to 0, past the left one at 2, so the two change places.
    EXPECT_EQ((std::vector<int>{box->autoRect[0], box->autoRect[2]}), (std::vector<int>{0, 2}));
    editor_.ResizeAutoBox(6, 0, 0);
    // The bottom edge was dragged onto the top one at 0; the height is held at 1.
    EXPECT_EQ((std::vector<int>{box->autoRect[1], box->autoRect[3]}), (std::vector<int>{0, 1}));
    // A part with a drawn shape has no box handles.
    editor_.SelectPart(r1_);
    // Even a tolerance of 100 finds no handle on R1.
    EXPECT_EQ(editor_.AutoBoxHandleAt(0, 0, 100), -1);
}

TEST_F(CompEdit, HintsAndInfoOfTheSelection) {
    using R = ComponentEditor::TreeRecord;
    EXPECT_EQ(ComponentEditor::TreeHint(R{nullptr, passive_}), "Group=Passive");
    // The root group stands for the library file, so its hint gives the path and not a group name.
    EXPECT_EQ(ComponentEditor::TreeHint(R{nullptr, &library_->root}), "File=" + library_->path);
    EXPECT_NE(ComponentEditor::TreeHint(R{r1_, nullptr}).find(": Shape=Resistor"), std::string::npos);
    const ComponentInfo root = DescribeComponentSelection(nullptr, &library_->root);
    EXPECT_EQ(root.caption, "Info");
    EXPECT_EQ(root.text, "File: " + library_->path + " \r\nComponent count:2");
    EXPECT_EQ(DescribeComponentSelection(nullptr, passive_).text, "");
    // Library text around a statement: from a line start at most half the
    // limit before it, the statement's line selected.
    const std::string text = "* one\n* two\n.SUBCKT X1 A B\nR1 A B 1\n.ENDS\n";
    const size_t at = text.find(".SUBCKT");
    // The statement is at offset 12 and half the limit is 8, so the text may start at 4 at the
    // earliest. The next line start is 6, which gives "* two".
    ComponentInfo info = LibraryTextAround("lib.lib", text, at, 16);
    EXPECT_EQ(info.caption, "Info: lib.lib");
    EXPECT_EQ(info.text.substr(0, 6), "* two\n");
    // The selection offsets count from the start of the returned extract, not of the file. The
    // extract ends at 6 + 16 = 22, so the selected line is cut after "X1".
    EXPECT_EQ(info.text.substr(static_cast<size_t>(info.selStart), static_cast<size_t>(info.selEnd - info.selStart)),
              ".SUBCKT X1");
    // A limit larger than the file returns the whole text.
    info = LibraryTextAround("lib.lib", text, at, 1000);
    EXPECT_EQ(info.text, text);
}

}  // namespace
