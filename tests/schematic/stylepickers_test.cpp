// The line pattern, line-end and fill pickers in a dialog: their items, what
// they select for a code, and the samples they draw.
#include "schematic/stylepickers.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/dialog.h"
#include "schematic/graphics.h"
#include "tests/schematic/geom_fixture.h"

namespace {

// Drives the owner-drawn style pickers inside a modal dialog that the test answers itself. spt_Run
// opens the dialog from spt_Desc and hands the built panel to a lambda, where each picker attaches
// to its combo box by control id. One test compares item data and selection after FillItems. The
// other has the pickers paint onto an in-memory sheet and judges the samples by counting dark
// pixels.
constexpr int spt_kLine = 101, spt_kEnd = 102, spt_kBegin = 103, spt_kFill = 104;

platform::DialogDesc spt_Desc() {
    using platform::ControlKind;
    using platform::style::OwnerDraw;
    platform::DialogDesc d;
    d.caption = "Styles";
    d.cx = 120;
    d.cy = 80;
    int y = 4;
    // The boxes stack 16 units apart, at y = 4, 20, 36 and 52, so the last one still starts inside
    // the 80-unit dialog.
    for (int id : {spt_kLine, spt_kEnd, spt_kBegin, spt_kFill}) {
        d.controls.push_back({ControlKind::ComboBox, id, "", 4, y, 100, 60, OwnerDraw});
        y += 16;
    }
    return d;
}

// Runs the dialog; `act` works on the built panel.
void spt_Run(const std::function<void(platform::Dialog&)>& act) {
    // Shows that the answerer was called. Without it, a dialog that never reached `act` would skip
    // the expectations and the test would still pass.
    bool ran = false;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        // A reference cast, so a modal request of another type throws instead of being used as a
        // dialog.
        act(dynamic_cast<platform::Dialog&>(r));
        ran = true;
        return platform::dlgid::Cancel;
    });
    platform::Dialog dialog(spt_Desc());
    dialog.DoModal();
    EXPECT_TRUE(ran);
}

// Returns the item data in list order, so comparing it checks the codes and their sequence
// together.
std::vector<intptr_t> spt_Items(const platform::ControlPanel& panel, int id) {
    std::vector<intptr_t> items;
    for (int i = 0; i < panel.Count(id); ++i) items.push_back(panel.GetItemData(id, i));
    return items;
}

TEST(StylePickers, ItemsAndTheSelectionForACode) {
    spt_Run([](platform::Dialog& d) {
        CLineStyleComboBox line;
        line.Attach(&d, spt_kLine);
        line.FillItems(7);
        EXPECT_EQ(spt_Items(d, spt_kLine), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(line.SelectedData(), 7);
        // 12 lies past the last code, 10, and falls back to code 0. The -1 below differs: it reads
        // back as -1.
        line.FillItems(12);
        EXPECT_EQ(line.SelectedData(), 0);
        line.FillItems(-1);
        EXPECT_EQ(ComboGetSelItemData(d, spt_kLine), -1);

        // Flags 0x1004: the end picker shows the circle, the begin picker the triangle.
        CLineEndComboBox end, begin(true);
        end.Attach(&d, spt_kEnd);
        begin.Attach(&d, spt_kBegin);
        // Both pickers get the same flags word and take their own part: 0x1004 is 0x1000 + 4, so
        // the end picker selects 4 and the begin picker 0x1000.
        end.FillItems(0x1004);
        begin.FillItems(0x1004);
        EXPECT_EQ(spt_Items(d, spt_kBegin), (std::vector<intptr_t>{0, 0x1000, 0x2000, 0x4000, 0x8000}));
        EXPECT_EQ(end.SelectedData(), 4);
        EXPECT_EQ(begin.SelectedData(), 0x1000);
        end.FillItems(0);
        EXPECT_EQ(end.SelectedData(), 0);

        CFillPatternComboBox fill;
        fill.Attach(&d, spt_kFill);
        fill.FillItems(10);
        EXPECT_EQ(spt_Items(d, spt_kFill), (std::vector<intptr_t>{10, 0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(d.GetSel(spt_kFill), 0);
        // Code 10 heads the list, so codes 0 to 5 sit one index higher: code 4 is at index 5. Code
        // 9 is not listed and selects index 0.
        fill.SelectPattern(4);  // "Cross"
        EXPECT_EQ(d.GetSel(spt_kFill), 5);
        fill.SelectPattern(9);
        EXPECT_EQ(d.GetSel(spt_kFill), 0);
    });
}

TEST(StylePickers, SamplesShowWhatTheItemStandsFor) {
    schtest::Sheet sheet(120, 20);
    spt_Run([&](platform::Dialog& d) {
        CLineStyleComboBox line;
        line.Attach(&d, spt_kLine);
        line.FillItems(0);
        CLineEndComboBox end, begin(true);
        end.Attach(&d, spt_kEnd);
        begin.Attach(&d, spt_kBegin);
        end.FillItems(0);
        begin.FillItems(0);
        CFillPatternComboBox fill;
        fill.Attach(&d, spt_kFill);
        fill.FillItems(10);

        auto draw = [&](CStyleComboBox& picker, int item) {
            // Cleared before each sample, so the counts come from one item alone.
            sheet.Clear();
            platform::DrawItemInfo info;
            info.id = picker.Id();
            info.item = item;
            info.rect = platform::Rect{0, 0, 120, 20};
            info.surface = sheet.surface.get();
            return picker.DrawItem(info);
        };
        auto dark = [&](const platform::Rect& r) {
            int n = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const platform::Color c = sheet.image.PixelAt(x, y);
                    // A pixel is dark when its three colour bytes add up to less than 200: black
                    // gives 0, white 765.
                    n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200;
                }
            return n;
        };
        // One pixel high and 112 wide, so a count above 105 means a nearly unbroken line.
        const platform::Rect middleRow{4, 9, 116, 10};
        // A solid line through the middle, a dotted one with gaps.
        ASSERT_TRUE(draw(line, 0));
        EXPECT_GT(dark(middleRow), 105);
        ASSERT_TRUE(draw(line, 2));
        EXPECT_LT(dark(middleRow), 70);
        EXPECT_GT(dark(middleRow), 40);
        // The end mark at the right, the begin mark at the left.
        ASSERT_TRUE(draw(end, 1));
        // The margin of 20 pixels singles out the mark, since a line crossing both end boxes adds
        // to both counts.
        EXPECT_GT(dark(platform::Rect{100, 5, 116, 15}), dark(platform::Rect{4, 5, 20, 15}) + 20);
        ASSERT_TRUE(draw(begin, 1));
        EXPECT_GT(dark(platform::Rect{4, 5, 20, 15}), dark(platform::Rect{100, 5, 116, 15}) + 20);
        // Solid fills the sample; a hatch leaves gaps.
        ASSERT_TRUE(draw(fill, 0));
        // The area is 112 x 12 = 1344 pixels. Item 0 must darken nearly all of it, while item 5,
        // which is code 4, must stay below 1000.
        EXPECT_GT(dark(platform::Rect{4, 4, 116, 16}), 1200);
        ASSERT_TRUE(draw(fill, 5));
        EXPECT_LT(dark(platform::Rect{4, 4, 116, 16}), 1000);
        // Another control's items are not the picker's.
        platform::DrawItemInfo other;
        other.id = 999;
        other.surface = sheet.surface.get();
        EXPECT_FALSE(line.DrawItem(other));
    });
}

}  // namespace
