// Attributes of many parts at once: what the Change Attribute dialog offers
// and does for each action, the display properties one object hands to its
// sort, and the preset slots Save Settings names.
#include "schematic/attrdlg_change.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "platform/dialog.h"

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with an empty document and its
// own resistor and battery definitions.
class BulkAttributes : public ::testing::Test {
protected:
    ComponentDef* Def(int type, const char* name) {
        // The definitions are held by pointer so that the raw pointers given out stay valid when
        // the vector grows and moves its elements.
        defs_.push_back(std::make_unique<ComponentDef>());
        ComponentDef* d = defs_.back().get();
        d->type = type;
        d->SetName(name);
        EXPECT_EQ(d->ResizePins(2), 0);
        return d;
    }
    // PART is set by its id first, then the listed pairs by name. A test can thus give a part
    // exactly the attributes it needs, including ones that are not standard for its type.
    SchematicObject* Part(ComponentDef* def, const char* name, std::vector<std::pair<const char*, const char*>> attrs = {}) {
        SchematicObject* o = doc_.NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = def;
        SetAttribute(&doc_, o, kAttrPart, name);
        for (const auto& [n, v] : attrs) SetAttribute(&doc_, o, n, v);
        return o;
    }
    // Runs a dialog; `act` works on it before it closes with `answer`.
    template <class Dialog>
    void Drive(Dialog& dialog, const std::function<void(Dialog&)>& act, int answer) {
        // The answerer takes the place of the user while it is in scope, so it must exist before
        // DoModal and outlive it.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            // A modal request of another type, such as a message box, fails the cast. It gets the
            // same answer without `act` being run on it.
            if (auto* d = dynamic_cast<Dialog*>(&r)) act(*d);
            return answer;
        });
        dialog.DoModal();
    }
    static std::vector<std::string> Items(const platform::ControlPanel& p, int id) {
        std::vector<std::string> items;
        for (int i = 0; i < p.Count(id); ++i) items.push_back(p.GetItemText(id, i));
        return items;
    }

    // The order of these members matters. The initializers of resistor_ and battery_ call Def,
    // which needs defs_ to exist already, and doc_ is destroyed before the definitions its objects
    // point to.
    std::vector<std::unique_ptr<ComponentDef>> defs_;
    CCirDoc doc_;
    ComponentDef* resistor_ = Def(kTypeResistor, "Resistor");
    ComponentDef* battery_ = Def(kTypeBattery, "Battery");
};

TEST_F(BulkAttributes, NamesOfferedForEachAction) {
    // Only R1 has COST and both parts have TOL, so the lists below show that names are the union
    // over the chosen parts, without duplicates.
    SchematicObject* r1 = Part(resistor_, "R1", {{"VALUE", "1k"}, {"TOL", "5%"}, {"COST", "1"}});
    SchematicObject* r2 = Part(resistor_, "R2", {{"VALUE", "2k"}, {"TOL", "1%"}});
    Part(battery_, "V1", {{"VALUE", "5"}});
    Part(Def(kTypeGround, "Ground"), "");
    // The ground part is in the document, yet its type is not offered.
    EXPECT_EQ(ChangeAttributeTypes(&doc_), (std::vector<int>{kTypeBattery, kTypeResistor}));
    const std::vector<SchematicObject*> both = ComponentsOfTypes(&doc_, {kTypeResistor});
    ASSERT_EQ(both, (std::vector<SchematicObject*>{r1, r2}));
    // Delete offers neither PART nor the type's standard attributes; TOL once.
    EXPECT_EQ(ChangeAttributeNames(kChangeDelete, both), (std::vector<std::string>{"TOL", "COST"}));
    // Changing a value also offers the standard VALUE attribute but still leaves out PART, which
    // appears only in the list for showing names.
    EXPECT_EQ(ChangeAttributeNames(kChangeValue, both), (std::vector<std::string>{"TOL", "VALUE", "COST"}));
    EXPECT_EQ(ChangeAttributeNames(kChangeShowName, both), (std::vector<std::string>{"TOL", "PART", "VALUE", "COST"}));
    // For Add the user types the name, so there is nothing to choose from.
    EXPECT_TRUE(ChangeAttributeNames(kChangeAdd, both).empty());
    // The six items are fixed display items and not attributes of the parts, but without any
    // chosen part even they are not offered.
    EXPECT_EQ(ChangeAttributeNames(kChangeShowItem, both).size(), 6u);
    EXPECT_TRUE(ChangeAttributeNames(kChangeShowItem, {}).empty());
}

TEST_F(BulkAttributes, ApplyAddsWithoutReplacingAndChangesWithoutCreating) {
    SchematicObject* r1 = Part(resistor_, "R1", {{"VALUE", "1k"}, {"TOL", "5%"}});
    SchematicObject* r2 = Part(resistor_, "R2", {{"VALUE", "2k"}});
    const std::vector<SchematicObject*> both{r1, r2};
    // Add takes its name from the typed text and leaves the list of names empty. The other actions
    // do the reverse: they work on the list and ignore the typed name.
    ApplyAttributeChange(&doc_, kChangeAdd, both, {}, "TOL", "10%");
    EXPECT_STREQ(GetAttributeText(r1, "TOL"), "5%");
    EXPECT_STREQ(GetAttributeText(r2, "TOL"), "10%");
    // Neither part has MAKER, and changing a value must not create it.
    ApplyAttributeChange(&doc_, kChangeValue, both, {"MAKER"}, "", "Acme");
    EXPECT_EQ(FindAttribute(r1, "MAKER"), nullptr);
    ApplyAttributeChange(&doc_, kChangeValue, both, {"VALUE"}, "", "3k");
    EXPECT_STREQ(GetAttributeText(r2, kAttrValue), "3k");
    ApplyAttributeChange(&doc_, kChangeShowName, both, {"TOL"}, "", "");
    EXPECT_TRUE(FindAttribute(r2, "TOL")->flags & kAttrShowName);
    // These items are not attributes. Pin names are a style flag of the part and the current
    // display is a field of its own, so both are checked on the object itself.
    ApplyAttributeChange(&doc_, kChangeHideItem, {r1}, {"Pin Names", "Current"}, "", "");
    EXPECT_FALSE(r1->styleFlags & kShowPinText);
    EXPECT_EQ(r1->showCurrent, 0);
    ApplyAttributeChange(&doc_, kChangeDelete, both, {"TOL"}, "", "");
    EXPECT_EQ(FindAttribute(r1, "TOL"), nullptr);
    EXPECT_EQ(FindAttribute(r2, "TOL"), nullptr);
}

TEST_F(BulkAttributes, TheDialogSwitchesItsNameFieldsWithTheAction) {
    Part(resistor_, "R1", {{"VALUE", "1k"}, {"TOL", "5%"}});
    CChangeAttributeDlg dialog(&doc_);
    Drive<CChangeAttributeDlg>(
        dialog,
        [&](CChangeAttributeDlg& d) {
            namespace ca = changeattr;
            EXPECT_EQ(Items(d, ca::Action).front(), "Add");
            EXPECT_EQ(Items(d, ca::Types), std::vector<std::string>{"Resistor"});
            // Both lists are selected in full because the names offered below are collected from
            // the chosen parts.
            d.UserClick(ca::TypesAll);
            d.UserClick(ca::ComponentsAll);
            d.UserSelect(ca::Action, 1);  // Delete
            // The part also has VALUE, but as a standard attribute of a resistor it cannot be
            // deleted and is not listed.
            EXPECT_EQ(Items(d, ca::Names), std::vector<std::string>{"TOL"});
            EXPECT_FALSE(d.IsControlEnabled(ca::ValueEdit));
            d.UserSelect(ca::Action, 0);  // Add
            EXPECT_EQ(d.Count(ca::Names), 0);
            EXPECT_FALSE(d.IsControlEnabled(ca::Names));
            EXPECT_TRUE(d.IsControlEnabled(ca::NameEdit));
            d.UserSelect(ca::Action, 3);  // Show Item
            EXPECT_EQ(d.Count(ca::Names), 6);
            EXPECT_TRUE(d.IsControlEnabled(ca::Names));
            // The typed name is used by Add only, so the action goes back from Show Item before
            // the edit fields are filled.
            d.UserSelect(ca::Action, 0);
            d.UserSetText(ca::NameEdit, "MAKER");
            d.UserSetText(ca::ValueEdit, "Acme");
            // Apply works while the dialog is still open. The dialog is then closed with Close, so
            // the attribute found afterwards can only come from this click.
            d.UserClick(ca::Apply);
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(d.LayoutFaults().empty()) << d.LayoutFaults().front();
        },
        platform::dlgid::Close);
    EXPECT_STREQ(GetAttributeText(static_cast<SchematicObject*>(doc_.objects.first), "MAKER"), "Acme");
}

TEST_F(BulkAttributes, DisplayPropertiesGoToTheSameDefinitionAndOrientationOnly) {
    SchematicObject* r1 = Part(resistor_, "R1", {{"VALUE", "1k"}});
    SchematicObject* r2 = Part(resistor_, "R2", {{"VALUE", "2k"}});
    SchematicObject* r3 = Part(resistor_, "R3", {{"VALUE", "3k"}});
    SchematicObject* v1 = Part(battery_, "V1", {{"VALUE", "5"}});
    // R3 has the same definition but another orientation. It separates what depends on the
    // orientation, the placing of attributes, from what does not, the colour.
    r3->orientation = 1;
    PartAttribute* value = FindAttribute(r1, kAttrValue);
    value->offsetX = 40;
    value->flags |= kAttrShowValue;
    r1->borderColor = 12;
    EXPECT_EQ(DescribeDisplayPropertiesCopy(r1), "Apply Display Properties of R1 to all Resistors");
    // The plural is formed properly: Battery becomes Batteries, not Batterys.
    EXPECT_EQ(DescribeDisplayPropertiesCopy(v1), "Apply Display Properties of V1 to all Batteries");
    ApplyDisplayProperties(&doc_, r1, DisplayCopyOptions{});
    EXPECT_EQ(FindAttribute(r2, kAttrValue)->offsetX, 40);
    EXPECT_TRUE(FindAttribute(r2, kAttrValue)->flags & kAttrShowValue);
    EXPECT_EQ(FindAttribute(r3, kAttrValue)->offsetX, 0);  // another orientation
    EXPECT_EQ(r3->borderColor, 12);                         // the colour goes to every resistor
    EXPECT_NE(v1->borderColor, 12);

    // A wire hands its style to wires only, and only with Copy Color/Font.
    SchematicObject* w1 = doc_.NewSchematicObject();
    w1->objectKind = kObjectWire;
    w1->lineWeight = 3;
    SchematicObject* w2 = doc_.NewSchematicObject();
    w2->objectKind = kObjectWire;
    w2->lineWeight = 1;
    // A wire is not called by a part name, so the text says "Selected Wire" instead.
    EXPECT_EQ(DescribeDisplayPropertiesCopy(w1), "Apply Display Properties of Selected Wire to all Wires");
    DisplayCopyOptions noColour;
    noColour.colorFont = false;
    // Without the colour and font option the line weight stays at 1. The default options in the
    // next call include it and bring the 3 across.
    ApplyDisplayProperties(&doc_, w1, noColour);
    EXPECT_EQ(w2->lineWeight, 1);
    ApplyDisplayProperties(&doc_, w1, DisplayCopyOptions{});
    EXPECT_EQ(w2->lineWeight, 3);
    EXPECT_NE(r2->lineWeight, 3);
}

TEST_F(BulkAttributes, SaveSettingsNamesTheFirstFreeSlot) {
    // Slot 0 holds the default and has no button of its own. The five buttons stand for slots 1 to
    // 5, so FirstButton shows "Typical" from slot 1 and the next button shows slot 2.
    PresetRow row;
    row[0] = {"Default", "DC 0"};
    row[1] = {"Typical", "DC 1"};
    {
        CAttSaveSettingsDlg dialog(nullptr, row, "DC 5 AC 1 0");
        Drive<CAttSaveSettingsDlg>(
            dialog,
            [](CAttSaveSettingsDlg& d) {
                EXPECT_EQ(d.GetText(savesettings::FirstButton), "Typical");
                EXPECT_EQ(d.GetText(savesettings::FirstButton + 1), "Undefined");
                // Slot 2 is the first one without a name and is checked in advance, so typing a
                // name and pressing OK is enough to store the setting there.
                EXPECT_EQ(d.GetCheckedRadio(savesettings::FirstButton, savesettings::FirstButton + 4),
                          savesettings::FirstButton + 1);
                d.SetText(savesettings::NameEdit, "Mine");
            },
            platform::dlgid::Ok);
    }
    EXPECT_EQ(row[2].name, "Mine");
    EXPECT_EQ(row[2].setting, "DC 5 AC 1 0");
    EXPECT_EQ(row[0].setting, "DC 0");
    // An empty name on a defined slot clears it.
    {
        CAttSaveSettingsDlg dialog(nullptr, row, "DC 7");
        // No name is typed here, and the radio button is moved from the free slot to slot 1. OK
        // then empties both the name and the setting of that slot, and "DC 7" is not stored.
        Drive<CAttSaveSettingsDlg>(
            dialog, [](CAttSaveSettingsDlg& d) { d.CheckRadio(savesettings::FirstButton, savesettings::FirstButton + 4, savesettings::FirstButton); },
            platform::dlgid::Ok);
    }
    EXPECT_EQ(row[1].name, "");
    EXPECT_EQ(row[1].setting, "");
    // With every slot named none is checked and OK stores nothing.
    for (int i = 1; i <= 5; ++i) row[static_cast<size_t>(i)] = {"B" + std::to_string(i), "X"};
    {
        CAttSaveSettingsDlg dialog(nullptr, row, "DC 9");
        Drive<CAttSaveSettingsDlg>(
            dialog,
            [](CAttSaveSettingsDlg& d) {
                // 0 means that no button in the range is checked. OK then has no target slot, so
                // the typed name and "DC 9" are dropped and the five settings keep "X".
                EXPECT_EQ(d.GetCheckedRadio(savesettings::FirstButton, savesettings::FirstButton + 4), 0);
                d.SetText(savesettings::NameEdit, "Lost");
            },
            platform::dlgid::Ok);
    }
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(row[static_cast<size_t>(i)].setting, "X");
}

}  // namespace
