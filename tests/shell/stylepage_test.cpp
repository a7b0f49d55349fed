// The colour-and-font page's rows (loading, colours, named styles, OK and
// Cancel of the targets) and the Style page of the preferences, whose rows are
// the named text styles: Add, rename, Delete, Default, Cancel, and a new style
// that reaches tarn.dat and every style combo after a restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/fontspec.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "platform/dialog.h"
#include "shell/services.h"
#include "shell/textstyles.h"
#include "shell/ui/colorfontpage.h"
#include "shell/ui/colortable.h"
#include "shell/ui/mdlcolorpage.h"
#include "shell/ui/stylepage.h"
#include "tests/shell/testfontcatalog.h"
#include "tests/support/tempdir.h"

namespace {

namespace fp = shell::fontpage;
namespace cf = shell::colorfont;
namespace sp = shell::stylepage;
using shell::TextStyle;
using shell::TextStyles;
// Runs the colour-and-font page, the Style page and the model plot page one at a time in a
// property sheet and checks what each shows and stores. A test hands its user actions to Run,
// which performs them while the sheet is open and then answers it with OK or Cancel; checks after
// Run look at the targets that remain. The named styles are one global list, edited by the Style
// page and offered in a combo by the other pages, so the fixture resets it around each test. A
// click on kGrid + n picks colour n.
constexpr int kGrid = shell::kColorGridFirstId;

// The face is stored as an index into the face table, so the same name gives the same index and
// Differs can compare a built spec with a stored one.
FontSpec spt_Spec(int height, const char* face, int style, int color) {
    FontSpec s;
    s.height = static_cast<int16_t>(height);
    s.face = static_cast<uint16_t>(FindOrAddFontFace(face));
    s.style = static_cast<uint8_t>(style);
    s.color = static_cast<uint8_t>(color);
    return s;
}

// Comparing the whole vector checks the texts, their order and their number at once.
std::vector<std::string> spt_Items(platform::ControlPanel& panel, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < panel.Count(id); ++i) items.push_back(panel.GetItemText(id, i));
    return items;
}

// Three rows: a text with font and colour, a background with a colour only,
// a fixed-pitch text area.
class ThreeRowPage : public shell::CColorFontPage {
public:
    // The rows point at these members, so a test reads here what OK stored or Cancel put back.
    FontSpec text = spt_Spec(-16, "Arial", 0, 4);
    FontSpec back = spt_Spec(-16, "Arial", 0, 30);
    FontSpec area = spt_Spec(-13, "Courier New", 0, 0);

protected:
    // The flags, not the targets, decide which controls work on a row: back is a complete
    // FontSpec, but without kRowHasFont its font controls stay disabled.
    void AddRows() override {
        AddRow("Text", 19157, shell::kRowHasColor | shell::kRowHasFont, &text, nullptr);
        AddRow("Background", 19156, shell::kRowHasColor, &back, nullptr);
        AddRow("Text Area", 19157, shell::kRowHasColor | shell::kRowHasFont | shell::kRowFixedPitch, &area, nullptr);
    }
};

class StylePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        InitColorTable();
        // The previous catalog is kept because catalog_ belongs to the fixture and must not stay
        // installed once the fixture is destroyed. The fixed set of faces also makes the expected
        // face lists independent of the machine.
        previous_ = shell::InstallFontCatalog(&catalog_);
        shell::SetDefaultTextStyles();
    }
    void TearDown() override {
        shell::InstallFontCatalog(previous_);
        shell::SetDefaultTextStyles();
    }
    // Runs `page` alone in a sheet; `user` acts, then `answer` is pressed.
    static void Run(CPropertyPage2& page, int answer, const std::function<void()>& user) {
        CPropertySheet2 sheet("Preferences", nullptr, nullptr, nullptr);
        sheet.AddPage(&page);
        // The checks live inside the callback, so a sheet that never opened would skip them and
        // pass. This flag turns that into a failure.
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
            ran = true;
            user();
            return answer;
        });
        sheet.DoModal();
        EXPECT_TRUE(ran);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const TextStyle& s : TextStyles()) names.push_back(s.name);
        return names;
    }

    twtest::TempDir dir_{"tw_stylepage"};
    twtest::TestCatalog catalog_;

private:
    platform::FontCatalog* previous_ = nullptr;
};

TEST_F(StylePageTest, RowsLoadIntoTheFontControlsAndTheGrid) {
    ThreeRowPage page;
    const FontSpec text = page.text, back = page.back, area = page.area;
    Run(page, platform::dlgid::Cancel, [&] {
        EXPECT_EQ(spt_Items(page, cf::kRows), (std::vector<std::string>{"Text", "Background", "Text Area"}));
        // Nine built-in styles plus the "<Select Style>" entry at 0, so style i of the list stands
        // at i + 1 in the combo.
        EXPECT_EQ(page.Count(fp::kNamedStyle), 10);
        EXPECT_EQ(page.GetItemText(fp::kNamedStyle, 0), "<Select Style>");
        EXPECT_EQ(page.GetSel(fp::kNamedStyle), 0);  // no style is 16 pixels Arial in colour 4
        EXPECT_TRUE(page.Grid().IsSunken(4));

        page.UserSelect(cf::kRows, 1);  // a colour alone: no font controls
        EXPECT_FALSE(page.IsControlEnabled(fp::kFace));
        EXPECT_FALSE(page.IsControlEnabled(fp::kNamedStyle));
        EXPECT_TRUE(page.Grid().IsSunken(30));
        // This change and the size typed on the next row are made on rows that are left again
        // before Cancel, which must still undo them.
        page.UserClick(kGrid + 12);

        page.UserSelect(cf::kRows, 2);  // fixed pitch: fixed faces only, no styles
        EXPECT_EQ(spt_Items(page, fp::kFace), (std::vector<std::string>{"Courier New", "Fixed"}));
        EXPECT_FALSE(page.IsControlEnabled(fp::kNamedStyle));
        page.UserSetText(fp::kSize, "24");

        page.UserSelect(cf::kRows, 0);  // a named style sets font and colour
        EXPECT_TRUE(page.IsControlEnabled(fp::kNamedStyle));
        page.UserSelect(fp::kNamedStyle, page.FindItem(fp::kNamedStyle, "Hot"));
        // Garamond is not in the test catalog, yet the page shows the style's face by name.
        EXPECT_EQ(page.GetText(fp::kFace), "Garamond");
        EXPECT_EQ(page.GetText(fp::kStyle), "Bold");
        EXPECT_TRUE(page.Grid().IsSunken(9));
        // A colour that no longer matches the style shows "<Select Style>".
        page.UserClick(kGrid + 10);
        EXPECT_EQ(page.GetSel(fp::kNamedStyle), 0);
        // Going back to colour 9 makes font and colour equal to the style again, so its name
        // returns without being selected.
        page.UserClick(kGrid + 9);
        EXPECT_EQ(page.GetText(fp::kNamedStyle), "Hot");
    });
    // Cancel: every target as it was.
    EXPECT_FALSE(page.text.Differs(text));
    EXPECT_FALSE(page.back.Differs(back));
    EXPECT_FALSE(page.area.Differs(area));

    ThreeRowPage again;
    Run(again, platform::dlgid::Ok, [&] {
        again.UserSelect(fp::kNamedStyle, again.FindItem(fp::kNamedStyle, "Blue Courier"));
        again.UserSelect(cf::kRows, 1);
        again.UserClick(kGrid + 12);
        again.UserSelect(cf::kRows, 2);
        again.UserSetText(fp::kSize, "24");
    });
    // The spec is that of "Blue Courier". Courier is not an installed face here either and must be
    // stored as the style has it, not replaced.
    EXPECT_FALSE(again.text.Differs(spt_Spec(-16, "Courier", 0, 12)));
    EXPECT_EQ(again.back.color, 12);
    // 24 points at the catalog's 96 pixels per inch are 24 * 96 / 72 = 32 pixels, stored as a
    // negative height.
    EXPECT_EQ(again.area.height, -32);
    EXPECT_EQ(again.area.face, area.face);
}

TEST_F(StylePageTest, AddedStyleReachesTarnDatAndEveryStyleComboAfterARestart) {
    // The start-up steps are global, so they are copied before Clear and put back at the end of
    // the test.
    const StartupRegistry savedSteps = StartupSteps();
    StartupSteps().Clear();
    RegisterShellBaseStartup(StartupSteps());
    shell::RegisterTextStyleSettings();
    // Saving and loading go to the temporary directory instead of the user's own settings file.
    SetString(&Startup().settingsPath, (dir_.Path() + "/tarn.dat").c_str());

    shell::CPrefStylePage page;
    Run(page, platform::dlgid::Ok, [&] {
        EXPECT_EQ(page.GetText(sp::kName), "Normal");
        page.UserClick(sp::kAdd);
        // A new style is appended after the nine built-in ones and selected at once, so the name,
        // size and colour set next belong to it.
        EXPECT_EQ(page.GetSel(cf::kRows), 9);
        EXPECT_EQ(page.GetText(sp::kName), "New Style");
        page.UserSetText(sp::kName, "Blue Small");
        EXPECT_EQ(page.GetItemText(cf::kRows, 9), "Blue Small");
        page.UserSetText(fp::kSize, "7.5");  // 10 pixels
        page.UserClick(kGrid + 12);
    });
    ASSERT_EQ(TextStyles().size(), 10u);
    EXPECT_EQ(TextStyles()[9].name, "Blue Small");
    // 7.5 points are 7.5 * 96 / 72 = 10 pixels. The test changed only name, size and colour, so
    // Arial and the plain style are what a new style starts with.
    EXPECT_FALSE(TextStyles()[9].font.Differs(spt_Spec(-10, "Arial", 0, 12)));

    ASSERT_EQ(SaveSettingsFile(), 0);
    // Emptying the list stands in for the restart: what the combo shows next can only have come
    // from loading.
    TextStyles().clear();
    ASSERT_EQ(LoadSettings(), 0);
    ThreeRowPage other;
    Run(other, platform::dlgid::Cancel, [&] {
        // List index 9 is combo index 10, because of the "<Select Style>" entry.
        EXPECT_EQ(other.GetItemText(fp::kNamedStyle, 10), "Blue Small");
        other.UserSelect(fp::kNamedStyle, 10);
        EXPECT_EQ(other.GetText(fp::kSize), "8");  // 10 pixels are 7.5 points, shown rounded
        EXPECT_TRUE(other.Grid().IsSunken(12));
    });

    StartupSteps() = savedSteps;
    // The registered sections and the settings path are global too and would otherwise carry over
    // into later tests.
    ResetSettingsSections();
    FreeString(&Startup().settingsPath);
}

TEST_F(StylePageTest, CancelRestoresTheListExactly) {
    // The list now differs from the built-in one, so a Cancel that merely loaded the defaults
    // would fail the comparison below.
    TextStyles()[1].font.style = 0x06;
    const std::vector<TextStyle> before = TextStyles();
    shell::CPrefStylePage page;
    Run(page, platform::dlgid::Cancel, [&] {
        page.UserClick(sp::kAdd);
        page.UserSetText(sp::kName, "Renamed");
        page.UserSelect(cf::kRows, 1);
        page.UserSetText(fp::kSize, "40");
        page.UserSetText(sp::kName, "Big Renamed");
        page.UserSelect(cf::kRows, 0);
        page.UserClick(sp::kDelete);
        page.UserClick(kGrid + 3);
        // Nine styles, one added and one deleted, leave nine. With row 0 gone, the renamed second
        // style moves up to its place.
        EXPECT_EQ(page.Count(cf::kRows), 9);
        EXPECT_EQ(page.GetItemText(cf::kRows, 0), "Big Renamed");
    });
    ASSERT_EQ(TextStyles().size(), before.size());
    // Compared index by index, so a style restored at the wrong position fails as well as one with
    // a wrong name or font.
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(TextStyles()[i].name, before[i].name);
        EXPECT_FALSE(TextStyles()[i].font.Differs(before[i].font));
    }
}

TEST_F(StylePageTest, DeletingTheOnlyStyleLeavesAnEmptyListAndDefaultRefills) {
    // Only "Normal" is left, so a single Delete empties the list.
    TextStyles().resize(1);
    shell::CPrefStylePage page;
    Run(page, platform::dlgid::Ok, [&] {
        page.UserClick(sp::kDelete);
        EXPECT_EQ(page.Count(cf::kRows), 0);
        EXPECT_FALSE(page.IsControlEnabled(sp::kName));
        EXPECT_EQ(page.GetText(sp::kName), "");
        EXPECT_FALSE(page.IsControlEnabled(fp::kFace));
        // With no row selected the click has no target, and the list must still be empty after OK.
        page.UserClick(kGrid + 3);  // nothing to colour
    });
    EXPECT_TRUE(TextStyles().empty());

    // The style combos then hold only "<Select Style>".
    ThreeRowPage rows;
    Run(rows, platform::dlgid::Cancel, [&] { EXPECT_EQ(rows.Count(fp::kNamedStyle), 1); });

    shell::CPrefStylePage again;
    Run(again, platform::dlgid::Ok, [&] {
        EXPECT_FALSE(again.IsControlEnabled(sp::kName));
        // Default must work from an empty list too: it refills the nine rows, selects the first
        // and enables the name field again.
        again.UserClick(cf::kDefault);
        EXPECT_EQ(again.Count(cf::kRows), 9);
        EXPECT_EQ(again.GetSel(cf::kRows), 0);
        EXPECT_EQ(again.GetText(sp::kName), "Normal");
        EXPECT_TRUE(again.IsControlEnabled(sp::kName));
    });
    EXPECT_EQ(Names().size(), 9u);
    EXPECT_EQ(Names().back(), "Hot");
}

TEST_F(StylePageTest, ModelPlotPageEditsTheSixItemsAndDefaultResetsThem) {
    // Built-in heights are the default height, which a start-up has measured.
    const int savedHeight = DefaultFontHeight();
    // The height has to be set before the reset, which takes it into the built-in styles that are
    // copied just below.
    SetDefaultFontHeight(-13);
    ResetModelPlotItemStyles();
    const FontSpec builtGrid = ItemStyleTable[kItemModelPlotFirst + 3];
    const FontSpec builtScale = ItemStyleTable[kItemModelPlotFirst + 5];
    // The page opens on the row of the last OK in the run, whichever test
    // closed it: start from the first row.
    {
        shell::CMDLColorPage first(false);
        Run(first, platform::dlgid::Ok, [&] { first.UserSelect(cf::kRows, 0); });
    }
    // The order of the passes matters: the first closes with OK on row 5, which is the row the
    // second expects to open on.
    for (bool defaults : {false, true}) {
        SCOPED_TRACE(defaults);
        ItemStyleTable[kItemModelPlotFirst + 3].color = 40;
        shell::CMDLColorPage page(defaults);
        Run(page, platform::dlgid::Ok, [&] {
            EXPECT_EQ(spt_Items(page, cf::kRows),
                      (std::vector<std::string>{"Grid", "Graph Background", "Window Background", "Curve", "Data Points",
                                                "Scale"}));
            EXPECT_EQ(page.IsControlVisible(cf::kSetDefault), !defaults);
            // The row chosen at the last OK opens first.
            EXPECT_EQ(page.GetSel(cf::kRows), defaults ? 5 : 0);
            page.UserSelect(cf::kRows, 0);
            // Row order is not table order: row 0, "Grid", edits entry + 3 of the model plot
            // items, while row 5, "Scale", belongs to entry + 5.
            EXPECT_TRUE(page.Grid().IsSunken(40));
            page.UserSelect(cf::kRows, 5);
            EXPECT_TRUE(page.IsControlEnabled(fp::kFace));
            page.UserSetText(fp::kSize, "30");
            page.UserClick(cf::kDefault);  // built-in values in the sheet of defaults only
        });
        // In the sheet of defaults the Default button brings back the built-in grid colour. In the
        // other sheet the table keeps the 40 set above.
        EXPECT_EQ(ItemStyleTable[kItemModelPlotFirst + 3].color, defaults ? builtGrid.color : 40);
        // Default was pressed after the size was typed, so the 30 points reach the table in
        // neither pass.
        EXPECT_FALSE(ItemStyleTable[kItemModelPlotFirst + 5].Differs(builtScale));
    }
    // The height goes back first, so that the reset rebuilds the items with it and later tests
    // find them as before.
    SetDefaultFontHeight(savedHeight);
    ResetModelPlotItemStyles();
}

TEST_F(StylePageTest, ColourAndFontPagesReadWell) {
    shell::CPrefStylePage style;
    Run(style, platform::dlgid::Cancel, [&] {
        for (const std::string& fault : style.LayoutFaults()) ADD_FAILURE() << "311: " << fault;
    });
    ThreeRowPage rows;
    Run(rows, platform::dlgid::Cancel, [&] {
        for (const std::string& fault : rows.LayoutFaults()) ADD_FAILURE() << "17220: " << fault;
        // The background row disables the font controls, so the layout is checked in that state as
        // well.
        rows.UserSelect(cf::kRows, 1);  // the grid enabled and disabled look alike in size
        for (const std::string& fault : rows.LayoutFaults()) ADD_FAILURE() << "17220: " << fault;
    });
    // Built with true, this page hides its kSetDefault button, so the layout is checked without
    // it.
    shell::CMDLColorPage model(true);
    Run(model, platform::dlgid::Cancel, [&] {
        for (const std::string& fault : model.LayoutFaults()) ADD_FAILURE() << "17220 model: " << fault;
    });
}

}  // namespace
