// The colour picker: which button a line's colour presses, clicks on a grid
// bound to a list, the grid without "No Color", the disabled grid, and the
// Color dialog on a byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/colortable.h"

namespace {

using shell::ColorGrid;
constexpr int kList = 20201;
// Button i has the control id kFirst + i. Indexes 0 to 63 are colours, and 64 is the "No Color"
// button when the grid has one.
constexpr int kFirst = shell::kColorGridFirstId;

// A dialog with a list of three lines and the grid's button 0.
class GridHost : public CDialog2 {
public:
    // The colour array is borrowed, not copied here, so it must outlive the dialog. The tests read
    // it back to see what a click wrote.
    GridHost(int32_t* colours, bool noColor) : CDialog2(nullptr), colours_(colours), noColor_(noColor) {
        platform::DialogDesc desc;
        desc.caption = "Grid";
        desc.cx = 220;
        desc.cy = 140;
        desc.controls.push_back({platform::ControlKind::ListBox, kList, "", 130, 7, 80, 60, 0});
        // The description holds button 0 alone. Attach makes the other buttons, taking their size
        // and place from this one, and the first test checks that they exist and where they lie.
        desc.controls.push_back({platform::ControlKind::OwnerButton, kFirst, "", 7, 24, 14, 12, 0});
        SetDescription(std::move(desc));
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        // The count 3 must match both names_ and the array passed to the constructor. All the grid
        // works on belongs to the host: names, colours and the selected line.
        grid.Attach(*this, kList, &names_, colours_, 3, kFirst, selection, noColor_);
        return true;
    }
    void OnControl(int id, platform::Notify what) override {
        // The grid is asked first and returns true for a notification it has used up. Everything
        // else goes on to the base dialog, so the host's own controls still work.
        if (!grid.OnControl(id, what)) CDialog2::OnControl(id, what);
    }
    void OnDrawItem(platform::DrawItemInfo& item) override {
        if (!grid.OnDrawItem(item)) CDialog2::OnDrawItem(item);
    }
    ColorGrid grid;
    int selection = 0;

private:
    std::vector<std::string> names_{"Wire", "Text", "Grid"};
    int32_t* colours_;
    bool noColor_;
};

// The colour the inside of button `index` is filled with.
platform::Color cg_Drawn(GridHost& host, int index) {
    const platform::Rect r = host.GetItemRect(kFirst + index);
    platform::Image image(r.Width(), r.Height());
    auto surface = platform::CreateImageSurface(image);
    platform::DrawItemInfo item;
    item.id = kFirst + index;
    // The rectangle is moved to the origin because the image is only as large as the button, while
    // GetItemRect answers in dialog coordinates.
    item.rect = platform::Rect{0, 0, r.Width(), r.Height()};
    item.surface = surface.get();
    host.OnDrawItem(item);
    return image.PixelAt(r.Width() / 2, r.Height() / 2);
}

// The index must name an existing row, because GetColorRow gives null outside the table and the
// result is dereferenced here.
platform::Color cg_Row(int index) { return GetColorRow(index)->color; }

class ColorGridTest : public ::testing::Test {
protected:
    void SetUp() override { InitColorTable(); }
    // Runs `user` while the dialog is up, then closes it with `answer`. The `ran` flag fails the
    // test if DoModal returns without asking the answerer, since all expectations inside `user`
    // would then be skipped unnoticed.
    template <class F>
    static int Run(platform::Dialog& dialog, int answer, F user) {
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
            ran = true;
            user();
            return answer;
        });
        const int result = dialog.DoModal();
        EXPECT_TRUE(ran);
        return result;
    }
};

TEST_F(ColorGridTest, ClicksColourTheSelectedLineOnly) {
    // Each element belongs to one list line. 74 is the stored value for "no colour" and
    // corresponds to button 64, not to a button 74.
    int32_t colours[3] = {9, 74, 40};
    GridHost host(colours, true);
    Run(host, platform::dlgid::Ok, [&] {
        ColorGrid& g = host.grid;
        // 64 colour buttons and "No Color", laid out eight by eight below it.
        for (int i = 0; i <= 64; ++i) ASSERT_TRUE(host.HasControl(kFirst + i)) << i;
        const platform::Rect b0 = host.GetItemRect(kFirst), b9 = host.GetItemRect(kFirst + 9);
        // Button 9 is row 1, column 1 of the eight-wide grid, so it lies exactly one button width
        // and height from button 0, with no gap between them.
        EXPECT_EQ(b9.left - b0.left, b0.Width());
        EXPECT_EQ(b9.top - b0.top, b0.Height());
        EXPECT_LT(host.GetItemRect(kFirst + 64).bottom, b0.top);
        EXPECT_TRUE(g.IsSunken(9));
        EXPECT_EQ(cg_Drawn(host, 9), cg_Row(9));

        // The button already showing the colour: nothing changes, it stays pressed.
        host.UserClick(kFirst + 9);
        EXPECT_EQ(colours[0], 9);
        EXPECT_TRUE(g.IsSunken(9));

        host.UserClick(kFirst + 33);
        EXPECT_EQ(colours[0], 33);
        EXPECT_TRUE(g.IsSunken(33));
        EXPECT_FALSE(g.IsSunken(9));

        host.UserSelect(kList, 1);  // "no colour" presses the "No Color" button
        EXPECT_TRUE(g.IsSunken(64));
        host.UserClick(kFirst + 2);
        EXPECT_EQ(colours[1], 2);

        // Without a selection every button stands for colour 7 and clicks do nothing.
        host.SetSel(kList, -1);
        // UserSelect above stands for the user's choice and the grid followed it unaided. After
        // the programmatic SetSel the test asks the grid itself to read the selection again.
        g.RefreshSelection();
        for (int i : {0, 9, 40, 63}) {
            EXPECT_EQ(g.ButtonColor(i), 7);
            EXPECT_FALSE(g.IsSunken(i));
            EXPECT_EQ(cg_Drawn(host, i), cg_Row(7));
        }
        host.UserClick(kFirst + 5);
        EXPECT_EQ(colours[0], 33);
        EXPECT_EQ(colours[1], 2);
        EXPECT_EQ(colours[2], 40);
    });
}

TEST_F(ColorGridTest, DisabledGridGreysEveryButtonAndIgnoresClicks) {
    int32_t colours[3] = {12, 1, 2};
    GridHost host(colours, true);
    Run(host, platform::dlgid::Ok, [&] {
        host.grid.SetEnabled(false);
        for (int i = 0; i < 64; ++i) {
            EXPECT_FALSE(host.grid.IsSunken(i));
            // A disabled grid paints every button in row 7's colour, whatever its own index, and
            // shows none as pressed.
            EXPECT_EQ(cg_Drawn(host, i), cg_Row(7)) << i;
        }
        host.UserClick(kFirst + 20);
        EXPECT_EQ(colours[0], 12);
        // The pressed button comes back from colours[0], still 12, so disabling has lost nothing.
        host.grid.SetEnabled(true);
        EXPECT_TRUE(host.grid.IsSunken(12));
        EXPECT_EQ(cg_Drawn(host, 20), cg_Row(20));
    });
}

TEST_F(ColorGridTest, WithoutNoColorATargetOf74PressesNothing) {
    int32_t colours[3] = {74, 3, 3};
    GridHost host(colours, false);
    Run(host, platform::dlgid::Ok, [&] {
        EXPECT_FALSE(host.HasControl(kFirst + 64));
        EXPECT_FALSE(host.grid.HasNoColorButton());
        // The loop includes 64, so asking about the button this grid lacks must also give false.
        for (int i = 0; i <= 64; ++i) EXPECT_FALSE(host.grid.IsSunken(i)) << i;
        host.UserClick(kFirst + 64);  // no such button: nothing
        EXPECT_EQ(colours[0], 74);
    });
}

TEST_F(ColorGridTest, PickColorWritesTheByteOnlyOnOk) {
    struct Case {
        const char* name;
        int answer;
        // The index of the button to click, or a negative number for no click at all.
        int click;
        bool noColor;
        int result;
        uint8_t after;
    };
    const Case cases[] = {
        {"cancel after a click", platform::dlgid::Cancel, 21, true, 0, 5},
        {"ok after a click", platform::dlgid::Ok, 21, true, 1, 21},
        {"ok on No Color", platform::dlgid::Ok, 64, true, 1, 74},
        {"ok without a click", platform::dlgid::Ok, -1, false, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t color = 5;
        // Starts at -1, which is neither of the expected results 0 and 1.
        int result = -1;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
            // The cast to a reference throws if some other dialog comes up, so a wrong dialog
            // cannot pass for the colour dialog.
            auto& dialog = dynamic_cast<shell::CColorDlg&>(request);
            EXPECT_EQ(dialog.HasControl(kFirst + 64), c.noColor);
            EXPECT_TRUE(dialog.Grid().IsSunken(5));
            if (c.click >= 0) dialog.UserClick(kFirst + c.click);
            return c.answer;
        });
        result = shell::PickColor(nullptr, color, c.noColor);
        EXPECT_EQ(result, c.result);
        // Clicking "No Color" is button 64 but stores 74. After Cancel the byte is still 5, so the
        // click on 21 changed only the dialog's own state.
        EXPECT_EQ(color, c.after);
    }
}

TEST_F(ColorGridTest, ColorPageWritesItsByteOnOk) {
    for (int answer : {platform::dlgid::Ok, platform::dlgid::Cancel}) {
        uint8_t color = 12;
        shell::CColorPage page(true);
        // The page keeps a target to write to, so the byte has to live until the sheet closes. It
        // is declared inside the loop so that each answer starts from 12.
        page.SetTarget(&color);
        CPropertySheet2 sheet("Color", nullptr, nullptr, nullptr);
        sheet.AddPage(&page);
        platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
            EXPECT_TRUE(page.Grid().IsSunken(12));
            page.UserClick(kFirst + 3);
            EXPECT_TRUE(page.IsModified());
            return answer;
        });
        sheet.DoModal();
        // The click marks the page as modified under both answers, but only Ok carries the 3 into
        // the byte.
        EXPECT_EQ(color, answer == platform::dlgid::Ok ? 3 : 12);
    }
}

}  // namespace
