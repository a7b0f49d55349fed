// Make Macro: a boxed resistor becomes a two-pin macro file, a Macro.cmp
// definition and the part in its place; a wire on the box side and a box too
// small leave the circuit as it was.
#include "schematic/makemacro.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/memory.h"
#include "core/paths.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfsections.h"
#include "document/cirdoc.h"
#include "document/nodes.h"
#include "document/parts.h"
#include "platform/dialog.h"
#include "tests/schematic/geom_fixture.h"
#include "tests/schematic/shipped_parts.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Holds a circuit with one resistor and a temporary directory for the macro files. Tests set up
// the surroundings, then call Make, which boxes and selects the object in resistor_.
class MakeMacroTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        // Program and library paths lead to the temporary directory while a test runs, and
        // TearDown empties them again because these settings outlive the fixture.
        SetProgramDirectory(dir_.c_str());
        SetPathSetting(kPathLibrary, dir_.c_str());
        schtest::LoadShippedParts();
        RegisterMakeMacroMessages();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
        resistor_ = circuit_.Part(FindComponentByName("Resistor"), 20, 20);
        SetAttribute(doc(), resistor_, kAttrPart, "R1");
        left_ = GetPinPosition(resistor_, 0);
        right_ = GetPinPosition(resistor_, 1);
        // The pin order of the definition does not say which pin lies on the left. The boxes and
        // wires below are computed from left_ and right_, so left_ must have the smaller x.
        if (left_.x > right_.x) std::swap(left_, right_);
    }
    void TearDown() override {
        schtest::FreeShippedParts();
        SetPathSetting(kPathLibrary, "");
        SetProgramDirectory("");
    }
    CCirDoc* doc() { return circuit_.doc.get(); }
    int Objects() { return doc()->objects.count; }
    // Outside wires at both pins, so that the source circuit connects there.
    void LeadWires() {
        // Each wire starts 4 units outside and ends exactly on the pin, so it touches a box drawn
        // through the pins without running into it.
        circuit_.Wire(left_.x - 4, left_.y, left_.x, left_.y);
        circuit_.Wire(right_.x, right_.y, right_.x + 4, right_.y);
    }
    int Make(const platform::Rect& box, const char* file = "RES") {
        // The box and the selection are set anew for each call, since a successful run leaves
        // selectBox cleared. resistor_ must point to a live object here, so tests that run Make
        // more than once look it up again first.
        doc()->selectBox = box;
        resistor_->state |= kObjectSelected;
        return MakeMacro(doc(), dir_.File(file).c_str(), nullptr);
    }
    // Gives an empty string when the file cannot be opened. A check that some text is absent would
    // then pass, so pair it with one for text that must be present.
    std::string Read(const char* name) {
        std::ifstream in(dir_.File(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    twtest::TempDir dir_{"macro"};
    schtest::Circuit circuit_;
    SchematicObject* resistor_ = nullptr;
    SchPoint left_{}, right_{};
};

TEST_F(MakeMacroTest, BoxedResistorBecomesATwoPinMacro) {
    LeadWires();
    const int text = doc()->GetTextPageIndex();
    ASSERT_GE(text, 0);
    // One model lies inside a .SUBCKT block and one outside it. The macro file is expected to take
    // OUTER and to leave INNER out.
    StoreTextPageText(doc(), text, ".SUBCKT X 1 2\r\n.MODEL INNER D\r\n.ENDS\r\n.MODEL OUTER D\r\n");
    // The box sides run through the two pins, and its top and bottom lie 3 units above and below
    // them, which makes it 6 high.
    ASSERT_EQ(Make({left_.x, left_.y - 3, right_.x, left_.y + 3}), 0) << LastMessageText();
    ComponentDef* d = FindComponentByName("RES");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, kTypeMacro);
    EXPECT_TRUE(d->IsAutoMacro());
    ASSERT_EQ(d->pinCount, 2);
    char name[kPinNameSize];
    EXPECT_STREQ(d->GetPinName(0, name, sizeof name), "Pin1");
    EXPECT_STREQ(d->GetPinName(1, name, sizeof name), "Pin2");
    const int width = right_.x - left_.x;
    // The body is drawn 2 units in from the left and right sides of the box, while the height 3 +
    // 3 = 6 is kept. The pins bridge the gap: the second one sits at x = width, on the old right
    // side.
    EXPECT_EQ((std::vector<int>{d->autoRect[0], d->autoRect[1], d->autoRect[2], d->autoRect[3]}),
              (std::vector<int>{2, 0, width - 2, 6}));
    EXPECT_EQ(d->pins[1].x, width);
    ComponentLibrary* library = LibraryOfDefinition(d);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->path.find("Macro.cmp"), std::string::npos);
    // The part in the box's place, and the resistor gone.
    SchematicObject* part = nullptr;
    int resistors = 0;
    for (PoolItem* item = doc()->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        // Both facts are gathered in one pass: the object that uses the new definition, and how
        // many resistors are left.
        if (o->IsComponent() && o->definition == d) part = o;
        if (o->IsComponent() && o->definition && o->definition->type == kTypeResistor) ++resistors;
    }
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(resistors, 0);
    // With its origin at the left side of the box and its second pin at offset width, the part
    // meets the lead wires where the resistor's pins were.
    EXPECT_EQ(part->x1, left_.x);
    EXPECT_STREQ(GetAttributeText(part, kAttrFile), "RES.MAC");
    // A left side of -1 marks the select box as cleared after success.
    EXPECT_EQ(doc()->selectBox.left, -1);
    const std::string file = Read("RES.MAC");
    EXPECT_NE(file.find("OUTER"), std::string::npos) << file;
    EXPECT_EQ(file.find("INNER"), std::string::npos);
    EXPECT_NE(file.find("RES Macro"), std::string::npos);
}

TEST_F(MakeMacroTest, PinsTakeTheNodeNamesOfTheSourceCircuit) {
    // Answers the choice between several node names at one pin and records what was offered. The
    // texts are copied into strings, so they can be compared after MakeMacro has changed the
    // circuit.
    struct Pick : MacroPinNameChooser {
        GridTextObject* Choose(const std::vector<GridTextObject*>& names) override {
            // Cleared on each call, so offered shows the last question asked.
            offered.clear();
            for (GridTextObject* t : names) offered.push_back(t->text);
            // A negative pick declines the choice. Other values index the list without a range
            // check, so pick must be below the number of names offered.
            return pick < 0 ? nullptr : names[static_cast<size_t>(pick)];
        }
        std::vector<std::string> offered;
        int pick = -1;
    };
    LeadWires();
    circuit_.Text("IN", left_.x - 4, left_.y)->UpdateNodeNameFlag();
    // A second name at the same point forces a choice for the left pin. The right pin has OUT
    // alone and takes it without a question, so offered still holds the left pin's names after the
    // run.
    circuit_.Text("INPUT", left_.x - 4, left_.y)->UpdateNodeNameFlag();
    circuit_.Text("OUT", right_.x + 4, right_.y)->UpdateNodeNameFlag();
    Pick pick;
    pick.pick = 1;
    doc()->selectBox = {left_.x, left_.y - 3, right_.x, left_.y + 3};
    resistor_->state |= kObjectSelected;
    ASSERT_EQ(MakeMacro(doc(), dir_.File("NAMED").c_str(), &pick), 0) << LastMessageText();
    EXPECT_EQ(pick.offered, (std::vector<std::string>{"IN", "INPUT"}));
    ComponentDef* d = FindComponentByName("NAMED");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->pinCount, 2);
    char name[kPinNameSize];
    EXPECT_STREQ(d->GetPinName(0, name, sizeof name), "INPUT");
    EXPECT_STREQ(d->GetPinName(1, name, sizeof name), "OUT");
}

TEST_F(MakeMacroTest, AnExistingNameIsReplacedOnlyAfterConfirmation) {
    LeadWires();
    const platform::Rect box{left_.x, left_.y - 3, right_.x, left_.y + 3};
    ASSERT_EQ(Make(box), 0);
    ComponentDef* first = FindComponentByName("RES");
    ASSERT_NE(first, nullptr);
    ComponentLibrary* library = LibraryOfDefinition(first);
    // Counted after the first macro exists, so that replacing it can be told from adding another
    // definition.
    const int definitions = library->Count();
    // The macro part itself goes into the next box (a failed run restores
    // the circuit from copies: the part is looked up again).
    auto takePart = [&] {
        // Ends with the last component in the list. The circuit holds a single component here, as
        // the macro part took the resistor's place.
        resistor_ = nullptr;
        for (PoolItem* item = doc()->objects.first; item; item = item->next)
            if (static_cast<SchematicObject*>(item)->IsComponent()) resistor_ = static_cast<SchematicObject*>(item);
        return resistor_ != nullptr;
    };
    ASSERT_TRUE(takePart());
    int asked = 0, answer = platform::dlgid::No;
    // The reporter captures asked and answer by reference, so assigning answer later changes the
    // reply to the next question.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        EXPECT_EQ(r.code(), kMsgOverwriteMacroComponent);
        return ++asked, answer;
    });
    const int objects = Objects();
    // The answer No ends the run with kResultShown, a nonzero code, and the number of objects
    // stays the same.
    EXPECT_EQ(Make(box), kResultShown);
    EXPECT_EQ(Objects(), objects);
    ASSERT_TRUE(takePart());
    answer = platform::dlgid::Yes;
    // Confirmed, but the file cannot be written: the definition is as it was.
    EXPECT_NE(Make(box, "missing/RES"), 0);
    // Checks by pointer that the old definition survived. The failing path still ends in RES, so
    // the question was asked and answered Yes before the file failed.
    EXPECT_EQ(FindComponentByName("RES"), first);
    EXPECT_EQ(first->pinCount, 2);
    EXPECT_TRUE(first->IsAutoMacro());
    EXPECT_EQ(Objects(), objects);
    ASSERT_TRUE(takePart());
    EXPECT_EQ(Make(box), 0);
    // One question for each of the three runs over the existing name: the refusal, the failed
    // write and the final success.
    EXPECT_EQ(asked, 3);
    // Objects refer to their definition by pointer, so remaking it in place keeps such pointers
    // usable.
    EXPECT_EQ(FindComponentByName("RES"), first);  // the same definition, made anew
    EXPECT_EQ(library->Count(), definitions);
    EXPECT_EQ(first->type, kTypeMacro);
}

TEST_F(MakeMacroTest, FailuresLeaveTheCircuitAsItWas) {
    struct Case {
        const char* what;
        int dx1, dx2;  // box sides relative to the pins
        bool topWire;
        const char* file;
        int code;
    };
    const Case cases[] = {
        {"a wire along the top edge", 0, 0, true, "RES", kMsgWireOnMacroBoundary},
        {"pins on both sides of a narrow box", 1, -(1), false, "RES", kMsgMacroBoxTooSmall},
        {"another extension", 0, 0, false, "RES.TXT", kResultBadMacroExtension},
    };
    LeadWires();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchematicObject* top = nullptr;
        const int top_y = left_.y - 3;
        // Lies exactly on the top side of the box, 3 units above the pins, and stops 1 unit short
        // of each corner.
        if (c.topWire) top = circuit_.Wire(left_.x + 1, top_y, right_.x - 1, top_y);
        if (top) top->state |= kObjectSelected;
        // Counted after the extra wire is added, so the comparison below includes it.
        const int before = Objects();
        // A narrow box: pins outside both sides, 2 units inside each makes it empty.
        const int l = c.dx1 ? left_.x + 1 : left_.x, r = c.dx1 ? left_.x + 4 : right_.x;
        // In the narrow case the box runs from left_.x + 1 to left_.x + 4, which is 3 wide. Taking
        // 2 units from each side leaves 3 - 4 = -1, so no body fits.
        EXPECT_EQ(Make({l, top_y, r, left_.y + 3}, c.file), c.code);
        EXPECT_EQ(Objects(), before);
        // A failed run must not leave a definition behind either, or the next case would meet the
        // overwrite question.
        EXPECT_EQ(FindComponentByName("RES"), nullptr);
        bool resistorThere = false;
        for (PoolItem* item = doc()->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            resistorThere |= o->IsComponent() && o->definition && o->definition->type == kTypeResistor;
        }
        EXPECT_TRUE(resistorThere);
        // The wire was added last, so it is the last in the list. It is removed through the list
        // and not through top, because a failed run restores the circuit from copies and top may
        // no longer be valid.
        if (top) doc()->objects.Delete(doc()->objects.last);
        // Looked up again for the same reason, before the next pass selects it in Make.
        resistor_ = nullptr;
        for (PoolItem* item = doc()->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (o->IsComponent()) resistor_ = o;
        }
        ASSERT_NE(resistor_, nullptr);
    }
}

}  // namespace
