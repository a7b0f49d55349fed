// The attribute-text sheet of a part: a row per attribute with the current one
// selected, Bold and a colour chosen for a row reach that attribute alone, the
// rows' Default takes the circuit's default attribute text, and Cancel keeps
// every text as it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/parts.h"
#include "platform/dialog.h"
#include "schematic/attrfontsheet.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fontpage.h"
#include "tests/shell/testfontcatalog.h"

namespace {

namespace fp = shell::fontpage;
namespace cf = shell::colorfont;

// Each test gets a fresh circuit holding one two-pin resistor with three attributes. The
// attributes start in the same font, while the circuit's default attribute text differs from it in
// height, face, style and colour, so a row that took the default cannot be mistaken for one left
// alone.
class AttributeFonts : public ::testing::Test {
protected:
    void SetUp() override {
        InitColorTable();
        // The installed catalog is a member of the fixture and dies with it, so the previous one
        // is kept for TearDown to put back.
        previous_ = shell::InstallFontCatalog(&catalog_);
        def_.type = kTypeResistor;
        def_.SetName("Resistor");
        ASSERT_EQ(def_.ResizePins(2), 0);
        part_ = doc_.NewSchematicObject();
        part_->objectKind = kObjectComponent;
        part_->definition = &def_;
        SetAttribute(&doc_, part_, kAttrPart, "R1");
        value_ = SetAttribute(&doc_, part_, kAttrValue, "1k");
        // An attribute with empty text still counts: the sheet is expected to show a MODEL row.
        SetAttribute(&doc_, part_, kAttrModel, "");
        // This runs after the three SetAttribute calls so that no attribute keeps a font it was
        // created with.
        for (PartAttribute* a = First(); a; a = a->Next()) {
            a->font.height = -13;
            a->font.face = static_cast<uint16_t>(FindOrAddFontFace("Arial"));
            a->font.style = 0;
            a->font.color = 0;
        }
        doc_.fonts.attributeText.height = -20;
        doc_.fonts.attributeText.face = static_cast<uint16_t>(FindOrAddFontFace("Courier New"));
        doc_.fonts.attributeText.style = 0x02;
        doc_.fonts.attributeText.color = 12;
    }
    void TearDown() override { shell::InstallFontCatalog(previous_); }
    PartAttribute* First() const { return static_cast<PartAttribute*>(part_->attributes.first); }
    // The fonts are copied by value in list order, so a snapshot taken before the sheet opens is
    // unaffected by later edits, and index i is row i of the sheet.
    std::vector<FontSpec> Fonts() const {
        std::vector<FontSpec> fonts;
        for (PartAttribute* a = First(); a; a = a->Next()) fonts.push_back(a->font);
        return fonts;
    }
    // Runs the sheet through EditPartAttributeFonts; `user` acts on its page.
    bool Edit(int answer, const std::function<void(schematic::CColorFontPageAtt&)>& user) {
        // Guards against a silent pass: if no sheet opened, the expectations inside `user` would
        // never run.
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
            ran = true;
            auto& sheet = dynamic_cast<schematic::CColorFontSheet&>(request);
            EXPECT_EQ(sheet.Title(), "Font And Color");
            user(sheet.Page());
            return answer;
        });
        // Passing value_ as the current attribute is what makes row 1, VALUE, the selected one.
        const bool changed = schematic::EditPartAttributeFonts(nullptr, &doc_, part_, value_);
        EXPECT_TRUE(ran);
        return changed;
    }

    twtest::TestCatalog catalog_;
    // Declared before doc_ so that it is destroyed after it: the part in doc_ points at this
    // definition.
    ComponentDef def_;
    CCirDoc doc_;
    SchematicObject* part_ = nullptr;
    PartAttribute* value_ = nullptr;

private:
    platform::FontCatalog* previous_ = nullptr;
};

TEST_F(AttributeFonts, BoldAndRedReachTheChosenRowOnly) {
    const std::vector<FontSpec> before = Fonts();
    EXPECT_TRUE(Edit(platform::dlgid::Ok, [&](schematic::CColorFontPageAtt& page) {
        std::vector<std::string> rows;
        for (int i = 0; i < page.Count(cf::kRows); ++i) rows.push_back(page.GetItemText(cf::kRows, i));
        EXPECT_EQ(rows, (std::vector<std::string>{"PART", "VALUE", "MODEL"}));
        EXPECT_EQ(page.GetSel(cf::kRows), 1);
        EXPECT_FALSE(page.IsControlVisible(cf::kSetDefault));
        page.UserSelect(fp::kStyle, page.FindItem(fp::kStyle, "Bold"));
        // Colour cells have consecutive ids, so the first id plus 9 is colour 9, the value
        // expected in the font below.
        page.UserClick(shell::kColorGridFirstId + 9);
    }));
    const std::vector<FontSpec> after = Fonts();
    EXPECT_FALSE(after[0].Differs(before[0]));
    EXPECT_EQ(after[1].style, 0x04);
    EXPECT_EQ(after[1].color, 9);
    EXPECT_EQ(after[1].height, -13);
    EXPECT_FALSE(after[2].Differs(before[2]));
    EXPECT_TRUE(doc_.IsModified());
}

TEST_F(AttributeFonts, DefaultTakesTheCircuitsAttributeTextAndCancelKeepsAll) {
    const std::vector<FontSpec> before = Fonts();
    EXPECT_FALSE(Edit(platform::dlgid::Cancel, [&](schematic::CColorFontPageAtt& page) {
        page.UserClick(cf::kDefault);
        // Default shows on the page at once, before anything is stored: the face turns from Arial
        // to Courier New, yet Cancel leaves the attributes in Arial.
        EXPECT_EQ(page.GetText(fp::kFace), "Courier New");
    }));
    for (size_t i = 0; i < before.size(); ++i) EXPECT_FALSE(Fonts()[i].Differs(before[i])) << i;

    EXPECT_TRUE(Edit(platform::dlgid::Ok, [&](schematic::CColorFontPageAtt& page) {
        page.UserClick(cf::kDefault);
        // The cell of the default text's colour, 12, is pressed in, so the grid follows the
        // Default button too.
        EXPECT_TRUE(page.Grid().IsSunken(12));
    }));
    // Default was clicked with just VALUE selected, but it must reach the other rows as well.
    for (const FontSpec& f : Fonts()) EXPECT_FALSE(f.Differs(doc_.fonts.attributeText));
    // OK without a change changes nothing.
    EXPECT_FALSE(Edit(platform::dlgid::Ok, [](schematic::CColorFontPageAtt&) {}));
}

}  // namespace
