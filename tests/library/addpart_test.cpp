// The Add Part wizard: its checks, the shapes of like definitions, pins taken
// from a like definition, and the pages it passes over by type.
#include "library/addpart.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/paths.h"
#include "library/addpartdlg.h"
#include "platform/dialog.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace apd = addpartdlg;

namespace {

// Checks the Add Part wizard at two levels: first its helper functions directly, then the whole
// dialog driven by a script. The helpers work on a free-standing ComponentDef and are given names,
// files or shapes to judge against library_ and shapes_, which the base fixture supplies. The last
// test runs the wizard modally, so its script must be installed before the wizard starts and is
// called back while the dialog is up. Parts added by one run stay in the library and are used by
// the next.
class AddPart : public libtest::LibraryPathTest {
protected:
    void TearDown() override {
        // The wizard's file name is held outside the fixture, so it is emptied here to keep one
        // test's file out of the next.
        AddPartWizardFileName().clear();
        LibraryPathTest::TearDown();
    }
    ComponentDef* Subckt(const char* name, const char* line, const char* shape) {
        ComponentDef* d = Define(library_, name, kTypeSubckt, shape);
        d->SetPinsFromSubcktLine(line);
        d->SetName(name);
        return d;
    }
    static std::vector<std::string> PinNames(const ComponentDef& d) {
        std::vector<std::string> names;
        // The text of a pin starts with one character that is not part of its name; + 1 steps over
        // it.
        for (int i = 0; i < d.pinCount; ++i) names.push_back(d.PinText(i) + 1);
        return names;
    }
};

TEST_F(AddPart, NameAndFileChecks) {
    Define(library_, "R1", kTypeResistor, "Resistor");
    EXPECT_EQ(CheckNewComponentName(""), kMsgMustHaveName);
    // "r1" collides with the "R1" defined above, as names are compared without case.
    EXPECT_EQ(CheckNewComponentName("r1"), kMsgNameAlreadyUsed);
    EXPECT_EQ(CheckNewComponentName("R2"), 0);

    // The .SUBCKT statement runs over two lines; the "+" line continues it, so five pins are
    // expected rather than three.
    std::ofstream(Path("ops.lib")) << "* ops\n.SUBCKT OPA 1 2 3\n+ 4 5\nR1 1 2 1\n.ENDS\n";
    ComponentDef working;
    working.type = kTypeSubckt;
    working.SetName("opa");
    std::string path;
    // The subcircuit is looked up by the part's own name, which is why SetName comes first. "opa"
    // finds OPA.
    ASSERT_EQ(ApplyComponentFile(working, "ops.lib", &path), 0);
    EXPECT_EQ(PinNames(working), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // A file without the subcircuit is no error: no pins.
    working.SetName("OTHER");
    ASSERT_EQ(ApplyComponentFile(working, "ops.lib", &path), 0);
    // The five pins taken by the call before are dropped, not kept.
    EXPECT_EQ(working.pinCount, 0);
    // Another type needs the file to exist.
    working.type = kTypeResistor;
    EXPECT_NE(ApplyComponentFile(working, "absent.lib", &path), 0);
    EXPECT_EQ(path, "absent.lib");  // named as given in the message
}

TEST_F(AddPart, ShapesOfLikeDefinitionsOneRowPerShape) {
    // A1 and A2 have the same three pin names in another order and share a shape, so they give one
    // row. A3 gives the second. A4 has a fourth pin, X, so it is not alike and its Capacitor is
    // not offered.
    Subckt("A1", ".SUBCKT A1 OUT IN- IN+", "Opamp");
    Subckt("A2", ".SUBCKT A2 IN+ IN- OUT", "Opamp");
    Subckt("A3", ".SUBCKT A3 IN+ OUT IN-", "Box");
    Subckt("A4", ".SUBCKT A4 IN+ IN- OUT X", "Capacitor");
    ComponentDef working;
    working.type = kTypeSubckt;
    working.SetPinsFromSubcktLine(".SUBCKT NEW IN+ IN- OUT");
    // The working part's present shape decides the preselected row: Box is row 1.
    working.SetShapeLink(shapes_.Find("Box"));
    int preselected = -1;
    const std::vector<ShapeChoice> rows = LikeDefinitionShapes(working, &preselected);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].shape, shapes_.Find("Opamp"));
    EXPECT_EQ(rows[1].shape, shapes_.Find("Box"));
    EXPECT_EQ(preselected, 1);
}

TEST_F(AddPart, PinlessPartTakesPinsOfALikeShapedDefinition) {
    // Four pins, one more than the type takes. The new part gets the first three, so pins[1] is
    // (2, 1) and pins[2] is (0, 2).
    Define(library_, "Q9", kTypeNpn, "Box", {{0, 0}, {2, 1}, {0, 2}, {1, 3}});
    ComponentDef working;
    working.type = kTypeNpn;
    working.SetName("QNEW");
    working.SetShapeLink(shapes_.Find("Box"));
    ComponentDef* added = AddWizardPart(*library_, &library_->root, working);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(added->pinCount, 3);  // the type's fixed count
    EXPECT_EQ(added->pins[1].x, 2);
    EXPECT_EQ(added->pins[2].y, 2);
    // Parts filed directly under the root carry -1 instead of a group's id.
    EXPECT_EQ(added->groupId, -1);
    EXPECT_TRUE(library_->modified);
    EXPECT_EQ(FindComponentByName("QNEW"), added);
}

// Each run records the pages Next and Back show after the type is chosen.
TEST_F(AddPart, WizardPassesOverTheFilePageForTypesWithoutAFile) {
    std::vector<int> pages;
    auto run = [&](const char* typeName) {
        pages.clear();
        // The answerer has to live until RunAddPartWizard returns, since the script runs inside
        // that call.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto& d = dynamic_cast<platform::Dialog&>(r);
            auto& sheet = static_cast<CCompNewSheet&>(d);
            EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>());
            d.UserSetText(apd::kName, std::string("NEW_") + typeName);
            // This step from the name page to the type page is not recorded; the list starts with
            // the page that follows the choice of type.
            d.UserClick(apd::kNext);
            d.UserSelect(apd::kTypes, d.FindItem(apd::kTypes, typeName));
            // The bound of 9 ends the loop if a page refuses to let go, so a failure shows up as a
            // wrong list and not as a hang.
            for (int i = 0; i < 9 && sheet.PageIndex() != apd::kFinishPage; ++i) {
                d.UserClick(apd::kNext);
                pages.push_back(sheet.PageIndex());
            }
            d.UserClick(apd::kBack);
            pages.push_back(sheet.PageIndex());
            // Back has left the finish page, so Next returns to it before the dialog is answered
            // with Ok.
            d.UserClick(apd::kNext);
            return platform::dlgid::Ok;
        });
        return RunAddPartWizard({library_, &library_->root}, nullptr);
    };
    using P = apd::Page;
    ComponentDef* battery = run("Battery");
    // A battery skips the assign page as well as the file page. The last entry is the one Back
    // shows, so the skipping holds in both directions.
    EXPECT_EQ(pages, (std::vector<int>{P::kShapePage, P::kMemoPage, P::kPalettePage, P::kDisplayPage, P::kFinishPage,
                                       P::kDisplayPage}));
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->type, kTypeBattery);
    EXPECT_NE(battery->mask & kDefShowPartName, 0);  // the PART box starts ticked
    ComponentDef* resistor = run("Resistor");
    EXPECT_EQ(pages, (std::vector<int>{P::kFilePage, P::kShapePage, P::kMemoPage, P::kPalettePage, P::kDisplayPage,
                                       P::kAssignPage, P::kFinishPage, P::kAssignPage}));
    ASSERT_NE(resistor, nullptr);
    EXPECT_STREQ(resistor->Name(), "NEW_Resistor");
    // A name in use keeps the wizard on its first page.
    int reports = 0;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        EXPECT_EQ(r.code(), kMsgNameAlreadyUsed);
        // The comma counts the report and then gives 0 as the answer to the message.
        return ++reports, 0;
    });
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<platform::Dialog&>(r);
        // Differs only in case from the NEW_Resistor that the run above added.
        d.UserSetText(apd::kName, "new_resistor");
        d.UserClick(apd::kNext);
        EXPECT_EQ(static_cast<CCompNewSheet&>(d).PageIndex(), apd::kNamePage);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(RunAddPartWizard({library_, &library_->root}, nullptr), nullptr);
    EXPECT_EQ(reports, 1);
}

}  // namespace
