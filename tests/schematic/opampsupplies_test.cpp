// Power supplies for an opamp: batteries and grounds on a "Power Supplies"
// page with the supply names on the opamp's VCC and VEE pins; batteries that
// already hold the supply values are used; supply pins the user wired are left.
#include "schematic/opampsupplies.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "library/component_library.h"
#include "platform/dialog.h"
#include "tests/schematic/shipped_parts.h"

namespace {

class OpampSupplies : public ::testing::Test {
protected:
    // The definitions are loaded once for all tests of the suite. Objects in each test's document
    // point to them, so they are freed after the last test and not in TearDown.
    static void SetUpTestSuite() { schtest::LoadShippedParts(); }
    static void TearDownTestSuite() { schtest::FreeShippedParts(); }
    void SetUp() override {
        // The preference belongs to the whole process, so its value is kept here and put back in
        // TearDown.
        savedWarning_ = Prefs().opampPowerWarning;
        doc_.flags |= kDocFlagInternalUse;  // numbered without a window
    }
    void TearDown() override { Prefs().opampPowerWarning = savedWarning_; }

    SchematicObject* Place(const char* definition, int x, int y, const char* value = nullptr) {
        SchematicObject* o = doc_.NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = FindComponentByName(definition);
        EXPECT_NE(o->definition, nullptr) << definition;
        o->x1 = x;
        o->y1 = y;
        o->page = 0;
        // Comes after the definition is set, and is needed because the tests later read pinNodes
        // by pin index.
        SizePinNodesForType(o);
        doc_.AssignNextPartName(o);
        if (value) SetAttribute(&doc_, o, kAttrValue, value);
        return o;
    }
    // Returns the batteries in list order, so the tests find the positive supply at index 0 and
    // the negative one at index 1.
    std::vector<const SchematicObject*> Batteries() const {
        std::vector<const SchematicObject*> found;
        for (const PoolItem* i = doc_.objects.first; i; i = i->next) {
            const auto* o = static_cast<const SchematicObject*>(i);
            if (o->IsComponent() && o->definition->type == kTypeBattery) found.push_back(o);
        }
        return found;
    }
    // Needs the exact page and grid point, so a name beside the pin is not found. Null means that
    // no text starts there.
    const GridTextObject* TextAt(int page, SchPoint p) const {
        for (const PoolItem* i = doc_.gridTexts.first; i; i = i->next) {
            const auto* t = static_cast<const GridTextObject*>(i);
            if (t->page == page && t->x == p.x && t->y == p.y) return t;
        }
        return nullptr;
    }

    CCirDoc doc_;
    int savedWarning_ = 1;
    // "Opamp power supplies added." is told, and answered.
    int told_ = 0;
    // Answers each modal request with Ok and counts it, so told_ shows whether a message appeared
    // at all.
    platform::ScopedModalAnswerer answer_{[this](platform::ModalRequest&) {
        ++told_;
        return platform::dlgid::Ok;
    }};
};

TEST_F(OpampSupplies, BatteriesOnTheirOwnPageFeedTheSupplyPinsByName) {
    SchematicObject* u1 = Place("Opamp", 20, 20);
    ASSERT_TRUE(AddOpampPowerSupplies(&doc_, u1, "15", "-15"));
    EXPECT_EQ(told_, 1);
    const int page = doc_.FindPageByName("Power Supplies");
    // The supplies go to a page of their own: the opamp is on page 0, so the new page must have a
    // higher index.
    ASSERT_GT(page, 0);
    const std::vector<const SchematicObject*> batteries = Batteries();
    ASSERT_EQ(batteries.size(), 2u);
    EXPECT_STREQ(GetAttributeText(batteries[0], kAttrValue), "15");
    EXPECT_STREQ(GetAttributeText(batteries[1], kAttrValue), "-15");
    EXPECT_EQ(batteries[0]->page, page);
    const GridTextObject* vc = TextAt(0, GetPinPosition(u1, kOpampVccPin));
    const GridTextObject* ve = TextAt(0, GetPinPosition(u1, kOpampVeePin));
    ASSERT_NE(vc, nullptr);
    ASSERT_NE(ve, nullptr);
    EXPECT_STREQ(vc->text, "VC");
    EXPECT_STREQ(ve->text, "VE");
    // The names join the battery's + pin to the opamp's pin.
    doc_.needsNumbering = 1;
    // The batteries and the opamp are on different pages with no wire between them, so equal node
    // numbers can come from the shared names alone. The flag set above makes this call number the
    // nodes again.
    RenumberNodesIfChanged(&doc_, 1);
    EXPECT_EQ(batteries[0]->pinNodes[0], u1->pinNodes[kOpampVccPin]);
    EXPECT_EQ(batteries[1]->pinNodes[0], u1->pinNodes[kOpampVeePin]);
    EXPECT_NE(u1->pinNodes[kOpampVccPin], u1->pinNodes[kOpampVeePin]);

    // A second opamp takes the supplies that are there.
    SchematicObject* u2 = Place("Opamp", 40, 20);
    ASSERT_TRUE(AddOpampPowerSupplies(&doc_, u2, "15", "-15"));
    // Batteries of 15 and -15 are already there, so the count stays at 2 and no further message is
    // told. The second opamp just gets the names VC and VE on its pins.
    EXPECT_EQ(Batteries().size(), 2u);
    EXPECT_EQ(told_, 1);
    ASSERT_NE(TextAt(0, GetPinPosition(u2, kOpampVccPin)), nullptr);
    EXPECT_STREQ(TextAt(0, GetPinPosition(u2, kOpampVccPin))->text, "VC");

    // Other supply values: new batteries under fresh names.
    SchematicObject* u3 = Place("Opamp", 60, 20);
    ASSERT_TRUE(AddOpampPowerSupplies(&doc_, u3, "5", "-5"));
    // Neither 5 nor -5 matches an existing battery, so two are added to the first two. VE is taken
    // by then, which makes the new negative supply VE1.
    EXPECT_EQ(Batteries().size(), 4u);
    EXPECT_STREQ(TextAt(0, GetPinPosition(u3, kOpampVeePin))->text, "VE1");
}

TEST_F(OpampSupplies, SupplyPinsTheUserWiredAreLeftAlone) {
    SchematicObject* u1 = Place("Opamp", 20, 20);
    const SchPoint vcc = GetPinPosition(u1, kOpampVccPin);
    // Placed at the position of the VCC pin, while VEE stays unconnected. One wired supply pin is
    // enough for the call to return false without adding anything.
    Place("Resistor", vcc.x, vcc.y, "1k");
    EXPECT_FALSE(AddOpampPowerSupplies(&doc_, u1, "15", "-15"));
    EXPECT_EQ(Batteries().size(), 0u);
    // A negative index means that the page was not found, so the refusal comes without an empty
    // supplies page left behind.
    EXPECT_LT(doc_.FindPageByName("Power Supplies"), 0);
}

}  // namespace
