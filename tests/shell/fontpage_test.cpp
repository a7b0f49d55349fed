// The font page on a FontSpec, with the installed faces given by a catalog of
// the test's own: sizes typed at two screen resolutions, the stored height's
// limits, the rotation and colour a target keeps, typed faces, the face
// filters, bitmap faces' own sizes and styles, and a page without a target.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "platform/dialog.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/fonts.h"
#include "tests/shell/testfontcatalog.h"

namespace {

namespace fp = shell::fontpage;
using platform::FontFamilyInfo;
using twtest::TestCatalog;

std::vector<std::string> fpt_Items(platform::ControlPanel& panel, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < panel.Count(id); ++i) items.push_back(panel.GetItemText(id, i));
    return items;
}

// The record stores the height in 16 bits, style and colour in 8 bits each, and the face as an
// index. A face not yet in the face table is added to it here.
FontSpec fpt_Spec(int height, const char* face, int style, int color) {
    FontSpec s;
    s.height = static_cast<int16_t>(height);
    s.face = static_cast<uint16_t>(FindOrAddFontFace(face));
    s.style = static_cast<uint8_t>(style);
    s.color = static_cast<uint8_t>(color);
    return s;
}

// The catalog is installed for the whole process by address, so TearDown puts the former one back
// before the member is destroyed. Installed fonts on the machine therefore do not affect the lists
// the tests compare.
class FontPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitColorTable();
        previous_ = shell::InstallFontCatalog(&catalog);
    }
    void TearDown() override { shell::InstallFontCatalog(previous_); }

    // Runs a font page on `target` alone in a sheet; `user` acts, then `answer` is pressed.
    int Run(FontSpec* target, int filter, int answer, const std::function<void(shell::CFontPage&)>& user) {
        shell::CFontPage page;
        page.LoadFontSpec(target, filter);
        CPropertySheet2 sheet("Font", nullptr, nullptr, nullptr);
        sheet.AddPage(&page);
        // Without this flag a sheet that never asked for an answer would skip the expectations in
        // the callback, and the test would still pass.
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
            ran = true;
            user(page);
            return answer;
        });
        const int result = sheet.DoModal();
        EXPECT_TRUE(ran);
        return result;
    }

    TestCatalog catalog;

private:
    platform::FontCatalog* previous_ = nullptr;
};

// The height is minus points times pixels per inch over 72: 12 points give -16 at 96 and -20 at
// 120, and 10.5 give -14. Text that is empty, negative or followed by letters leaves the old -13.
// 90 points would be -120, which is stored as -96.
TEST_F(FontPageTest, TypedSizeBecomesHeightAtTheScreensResolution) {
    struct Case {
        int ppi;
        const char* typed;
        int height;
    };
    const Case cases[] = {
        {96, "12", -16},   {120, "12", -20}, {96, " 9 ", -12}, {96, "10.5", -14},
        {96, "12pt", -13}, {96, "", -13},    {96, "-8", -13},  {96, "90", -96},  // stored within the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ppi) + " '" + c.typed + "'");
        // The resolution is set before the page exists, and the callback confirms that the page
        // took it over.
        catalog.ppi = c.ppi;
        FontSpec target = fpt_Spec(-13, "Arial", 0, 0);
        Run(&target, 0, platform::dlgid::Ok, [&](shell::CFontPage& page) {
            EXPECT_EQ(page.PixelsPerInch(), c.ppi);
            page.UserSetText(fp::kSize, c.typed);
        });
        EXPECT_EQ(target.height, c.height);
    }
}

// Heights are held between -96 and 72. Choosing a style replaces only the bold (0x04) and italic
// (0x02) bits: 0x12 with "Bold Italic" becomes 0x16, and 0x24 with "Regular" becomes 0x20. The
// rotation bits and the colour, which this page does not show, pass through.
TEST_F(FontPageTest, StoredHeightIsLimitedAndRotationAndColourAreKept) {
    struct Case {
        int height, style, color;
        const char* chosen;  // style item picked, or null
        int storedHeight, storedStyle;
    };
    const Case cases[] = {
        {-120, 0, 3, nullptr, -96, 0},
        {90, 0, 3, nullptr, 72, 0},
        {-40, 0x10 | 0x02, 33, "Bold Italic", -40, 0x10 | 0x04 | 0x02},
        {-40, 0x20 | 0x04, 74, "Regular", -40, 0x20},
        {-40, 0x10, 9, "Bold", -40, 0x10 | 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        FontSpec target = fpt_Spec(c.height, "Arial", c.style, c.color);
        Run(&target, 0, platform::dlgid::Ok, [&](shell::CFontPage& page) {
            EXPECT_EQ(fpt_Items(page, fp::kStyle),
                      (std::vector<std::string>{"Regular", "Bold", "Italic", "Bold Italic"}));
            // A null choice leaves the style list untouched, so those cases test the height limit
            // alone.
            if (c.chosen) page.UserSelect(fp::kStyle, page.FindItem(fp::kStyle, c.chosen));
        });
        EXPECT_EQ(target.height, c.storedHeight);
        EXPECT_EQ(target.style, c.storedStyle);
        EXPECT_EQ(target.color, c.color);
    }
}

TEST_F(FontPageTest, TypedFacesAreCompletedOrKeptWithTheDefaultCharacterSet) {
    struct Case {
        const char* typed;
        const char* face;
        int charset;
    };
    const Case cases[] = {
        {"Nowhere Sans", "Nowhere Sans", fp::kDefaultCharset},
        {"courier new", "Courier New", 0},
        {"Cour", "Courier New", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FontSpec target = fpt_Spec(-16, "Arial", 0, 0);
        int charset = -1;
        Run(&target, 0, platform::dlgid::Ok, [&](shell::CFontPage& page) {
            page.UserSetText(fp::kFace, c.typed);
            // Setting the text does not move the focus, so the test sends the notification that
            // marks the typed name as finished.
            page.NotifyParent(fp::kFace, platform::Notify::FocusOut);
            charset = page.CharacterSet();
            EXPECT_TRUE(page.IsModified());
        });
        // A face the catalog does not know is kept as typed, while a known one takes the catalog's
        // spelling. "Cour" is completed because it begins a known name.
        EXPECT_STREQ(FontFaceName(target.face), c.face);
        EXPECT_EQ(charset, c.charset);
        EXPECT_EQ(target.height, -16);
    }
}

// "Courier New" is in all three lists, so the loaded face stays selectable whatever the filter.
// "Clean" is neither fixed-pitch nor outline and shows only when nothing is filtered out.
TEST_F(FontPageTest, FiltersListOnlyTheirFaces) {
    struct Case {
        int filter;
        std::vector<std::string> faces;
    };
    const Case cases[] = {
        {fp::kAllFaces, {"Arial", "Clean", "Courier New", "Fixed"}},
        {fp::kFixedPitchFaces, {"Courier New", "Fixed"}},
        {fp::kOutlineFaces, {"Arial", "Courier New"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        FontSpec target = fpt_Spec(-16, "Courier New", 0, 0);
        Run(&target, c.filter, platform::dlgid::Ok, [&](shell::CFontPage& page) {
            EXPECT_EQ(fpt_Items(page, fp::kFace), c.faces);
            EXPECT_EQ(page.GetText(fp::kFace), "Courier New");
        });
    }
}

TEST_F(FontPageTest, BitmapFacesOfferTheirOwnSizesAndStyles) {
    FontSpec target = fpt_Spec(-16, "Arial", 0x02, 0);
    Run(&target, 0, platform::dlgid::Ok, [&](shell::CFontPage& page) {
        // An outline face offers the page's general list of sizes, in contrast to the bitmap faces
        // chosen next.
        EXPECT_EQ(fpt_Items(page, fp::kSize).size(), 16u);
        EXPECT_EQ(page.GetText(fp::kSize), "12");
        // Selecting a face refills the size and style lists, so the order of the two selections
        // matters to the checks that follow.
        page.UserSelect(fp::kFace, page.FindItem(fp::kFace, "Fixed"));
        // 10, 13, 16 and 20 pixels at 96 per inch, each once.
        EXPECT_EQ(fpt_Items(page, fp::kSize), (std::vector<std::string>{"8", "10", "12", "15"}));
        EXPECT_EQ(page.GetText(fp::kStyle), "Italic");
        page.UserSelect(fp::kFace, page.FindItem(fp::kFace, "Clean"));
        EXPECT_EQ(fpt_Items(page, fp::kStyle), (std::vector<std::string>{"Bold", "Bold Italic"}));
        // Italic is not offered: the first style is selected and the current one is Regular.
        EXPECT_EQ(page.GetText(fp::kStyle), "Bold");
        EXPECT_EQ(page.CurrentStyle(), fp::kRegular);
        EXPECT_EQ(fpt_Items(page, fp::kSize), (std::vector<std::string>{"9"}));
        EXPECT_EQ(page.GetText(fp::kSize), "12");  // kept as text
    });
    EXPECT_STREQ(FontFaceName(target.face), "Clean");
}

TEST_F(FontPageTest, WithoutATargetTheControlsAreEmptyAndDisabled) {
    // A null target is allowed: the sheet still opens and closes with Ok, with no record to write
    // to.
    Run(nullptr, 0, platform::dlgid::Ok, [&](shell::CFontPage& page) {
        for (int id : {fp::kFace, fp::kStyle, fp::kSize}) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(page.IsControlEnabled(id));
            EXPECT_EQ(page.Count(id), 0);
            EXPECT_EQ(page.GetText(id), "");
        }
        EXPECT_FALSE(page.IsControlEnabled(fp::kUnderline));
        // Text forced into the disabled box must not mark the page as changed.
        page.UserSetText(fp::kSize, "20");
        EXPECT_FALSE(page.IsModified());
    });
    // Cancel puts back all six bytes of the record as loaded.
    FontSpec target = fpt_Spec(-16, "Arial", 0x10, 5);
    const FontSpec before = target;
    // Both a box and the size are changed before cancelling, so a record altered while the sheet
    // was still open would show up as a difference.
    Run(&target, 0, platform::dlgid::Cancel, [&](shell::CFontPage& page) {
        page.UserClick(fp::kUnderline);
        page.UserSetText(fp::kSize, "20");
    });
    EXPECT_FALSE(target.Differs(before));
}

// Each click toggles one bit. Underline (0x01) starts set and is cleared, strikeout (0x08) starts
// clear and is set, so 0x08 alone remains.
TEST_F(FontPageTest, EffectsFollowTheBoxes) {
    FontSpec target = fpt_Spec(-16, "Arial", 0x01, 0);
    Run(&target, 0, platform::dlgid::Ok, [&](shell::CFontPage& page) {
        EXPECT_EQ(page.GetCheck(fp::kUnderline), 1);
        EXPECT_EQ(page.GetCheck(fp::kStrikeout), 0);
        page.UserClick(fp::kUnderline);
        page.UserClick(fp::kStrikeout);
    });
    EXPECT_EQ(target.style, 0x08);
}

TEST_F(FontPageTest, PagesAndDialogsReadWell) {
    FontSpec target = fpt_Spec(-16, "Arial", 0, 0);
    Run(&target, 0, platform::dlgid::Ok,
        [&](shell::CFontPage& page) { EXPECT_EQ(page.LayoutFaults(), std::vector<std::string>{}); });
    uint8_t color = 3;
    // This answerer serves the two dialogs opened below and tells them apart by type. Cancelling
    // each one leaves the colour unchanged.
    platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
        if (auto* dialog = dynamic_cast<shell::CColorDlg*>(&request)) {
            EXPECT_EQ(dialog->LayoutFaults(), std::vector<std::string>{});
        }
        if (auto* sheet = dynamic_cast<shell::CFontProp*>(&request)) {
            EXPECT_EQ(sheet->Title(), "Color");
            EXPECT_EQ(sheet->FontPage(), nullptr);
            EXPECT_EQ(sheet->ColorPage()->LayoutFaults(), std::vector<std::string>{});
        }
        return platform::dlgid::Cancel;
    });
    shell::PickColor(nullptr, color, true);
    // With a null font the sheet has no font page, and its title names the colour alone.
    shell::CFontProp sheet(nullptr, nullptr, 0, &color, nullptr);
    sheet.DoModal();

    // Both pages in one sheet: the colour page, the taller, shows its last row whole.
    FontSpec font = fpt_Spec(-16, "Arial", 0, 3);
    // The colour page is given the colour byte inside the same record that the font page edits, so
    // both pages work on one record.
    shell::CFontProp both(nullptr, &font, 0, &font.color, nullptr);
    // The first answerer is still in scope; the one created last takes the requests until it is
    // destroyed.
    platform::ScopedModalAnswerer b([&](platform::ModalRequest&) {
        EXPECT_EQ(both.Title(), "Font And Color");
        EXPECT_TRUE(both.SetActivePage(1));
        shell::CColorPage& page = *both.ColorPage();
        // Grid cells have consecutive ids, so first id + 63 is the last of 64 cells. If its lower
        // right corner lies inside the panel, the last row is not cut off.
        const platform::Rect last = page.GetItemRect(shell::kColorGridFirstId + 63);
        EXPECT_LE(last.bottom, page.PanelSize().cy);
        EXPECT_LE(last.right, page.PanelSize().cx);
        return platform::dlgid::Cancel;
    });
    both.DoModal();
}

}  // namespace
