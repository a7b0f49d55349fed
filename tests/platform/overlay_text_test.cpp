// Text boxes in the overlay, and context menus answered without a user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/menu.h"

namespace {

using platform::Color;
using platform::Image;
using platform::MakeColor;
using platform::Point;
using platform::Rect;

const Color kOvtRed = MakeColor(255, 0, 0);
const Color kOvtBlue = MakeColor(0, 0, 255);
const Color kOvtYellow = MakeColor(255, 255, 0);

// Pixels other than `c`: the glyphs' edges may be blended with the fill.
int ovt_CountOther(const Image& image, const Rect& r, Color c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += image.PixelAt(x, y) != c;
    return n;
}

TEST(OverlayTextBox, FramedFilledAndWrittenThenGoneOnTheSecondToggle) {
    platform::OverlayLayer overlay;
    const Rect box{20, 10, 80, 30};
    auto compose = [&](Image& out) {
        out = Image(100, 50, kOvtRed);
        auto s = platform::CreateImageSurface(out);
        overlay.Paint(*s);
    };
    Image content, shown, gone;
    compose(content);
    platform::FontDesc font;
    font.height = -11;
    ASSERT_TRUE(overlay.ToggleTextBox(box, "1.5m", font, kOvtBlue, kOvtYellow));
    ASSERT_EQ(overlay.Marks().size(), 1u);
    EXPECT_FALSE(overlay.Marks()[0].invert);
    compose(shown);
    // The frame in the text colour, the inside filled, the text in the text colour.
    EXPECT_EQ(shown.PixelAt(20, 10), kOvtBlue);
    EXPECT_EQ(shown.PixelAt(79, 29), kOvtBlue);
    EXPECT_EQ(shown.PixelAt(21, 11), kOvtYellow);
    EXPECT_EQ(shown.PixelAt(19, 10), kOvtRed);  // nothing outside
    EXPECT_EQ(shown.PixelAt(80, 30), kOvtRed);
    const Rect inside{21, 11, 79, 29};
    EXPECT_GT(ovt_CountOther(shown, inside, kOvtYellow), 5);
    // Centred: ink on both sides of the middle, none at the ends.
    const int left = ovt_CountOther(shown, Rect{21, 11, 50, 29}, kOvtYellow);
    const int right = ovt_CountOther(shown, Rect{50, 11, 79, 29}, kOvtYellow);
    EXPECT_EQ(ovt_CountOther(shown, Rect{21, 11, 26, 29}, kOvtYellow), 0);
    EXPECT_EQ(ovt_CountOther(shown, Rect{74, 11, 79, 29}, kOvtYellow), 0);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    // Another text is another mark; the same one toggles off.
    EXPECT_TRUE(overlay.ToggleTextBox(box, "2.5m", font, kOvtBlue, kOvtYellow));
    EXPECT_FALSE(overlay.ToggleTextBox(box, "2.5m", font, kOvtBlue, kOvtYellow));
    EXPECT_FALSE(overlay.ToggleTextBox(box, "1.5m", font, kOvtBlue, kOvtYellow));
    EXPECT_TRUE(overlay.IsEmpty());
    compose(gone);
    EXPECT_EQ(gone.CountDifferences(content), 0);
}

TEST(PopupMenuAnswer, TheAnswererChoosesAnEnabledItemWithoutAUser) {
    platform::Menu menu;
    menu.AddItem(10, "Ten");
    menu.AddItem(11, "Eleven");
    menu.EnableItem(11, false);
    int asked = 0;
    int answer = 10;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        if (r.Kind() != platform::ModalKind::PopupMenu) return 0;
        auto& popup = static_cast<platform::PopupMenuRequest&>(r);
        ++asked;
        EXPECT_EQ(popup.GetMenu().ItemCount(), 2);
        EXPECT_EQ(popup.ScreenPoint(), (Point{5, 6}));
        return answer;
    });
    EXPECT_EQ(menu.TrackPopup(Point{5, 6}), 10);
    answer = 11;  // disabled
    EXPECT_EQ(menu.TrackPopup(Point{5, 6}), 0);
    answer = 99;  // not in the menu
    EXPECT_EQ(menu.TrackPopup(Point{5, 6}), 0);
    EXPECT_EQ(asked, 3);
}

}  // namespace

namespace {

TEST(PopupMenuAnswer, SwatchesAndColumnBreaksAreItemsLikeAnyOther) {
    platform::Menu menu;
    menu.AddItem(1, "One");
    menu.AddSwatch(2, platform::MakeColor(255, 0, 0));
    EXPECT_TRUE(menu.SetColumnBreak(1));
    EXPECT_FALSE(menu.SetColumnBreak(2));
    const platform::Menu::ItemInfo swatch = menu.ItemAt(1);
    EXPECT_TRUE(swatch.swatch);
    EXPECT_TRUE(swatch.columnBreak);
    EXPECT_EQ(swatch.colour, platform::MakeColor(255, 0, 0));
    EXPECT_EQ(swatch.id, 2);
    EXPECT_FALSE(menu.ItemAt(0).swatch || menu.ItemAt(0).columnBreak);
    // Opening the menu lays it out in its grid; the items keep answering by id.
    menu.PrepareToShow();
    int chosen = 0;
    menu.SetCommandHandler([&chosen](int id) { chosen = id; });
    EXPECT_TRUE(menu.Choose(2));
    EXPECT_EQ(chosen, 2);
    menu.EnableItem(2, false);
    EXPECT_FALSE(menu.Choose(2));
}

}  // namespace

namespace {

namespace key = platform::key;

// Two columns: One Two Three | Four Five, as a keyboard user walks them.
struct GridKeysFixture {
    platform::Menu menu;
    std::vector<int> hints;
    int chosen = 0;
    GridKeysFixture() {
        menu.AddItem(1, "&One");
        menu.AddItem(2, "&Two");
        menu.AddItem(3, "T&hree");
        menu.AddItem(4, "&Four");
        menu.AddItem(5, "Fi&ve");
        menu.SetColumnBreak(3);
        menu.SetHighlightHandler([this](int id) { hints.push_back(id); });
        menu.SetCommandHandler([this](int id) { chosen = id; });
    }
};

TEST(GridMenuKeys, ArrowsWalkColumnsAndLeaveTheEdgesToTheMenu) {
    GridKeysFixture f;
    struct Step {
        int key;
        bool taken;
        int highlighted;
    };
    const Step steps[] = {
        {key::Left, false, 0},  // nothing highlighted: the menu's, which closes a pop-up
        {key::Down, true, 1},    {key::Down, true, 2},  {key::Down, true, 3},
        {key::Down, true, 4},    // the foot of a column goes on to the next
        {key::Up, true, 3},      // and back
        {key::Up, true, 2},      {key::Right, true, 5},  // the same row beside it
        {key::Right, false, 5},  // the last column: the menu's key
        {key::Left, true, 2},    {key::Left, false, 2},  // the first column: the menu's key
        {key::Up, true, 1},      {key::Up, true, 5},     // wraps round at the ends
        {key::Down, true, 1},    {key::Escape, false, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " to " << s.highlighted);
        EXPECT_EQ(f.menu.PressKey(s.key), s.taken);
        EXPECT_EQ(f.menu.HighlightedItem(), s.highlighted);
    }
    // The hint follows the highlight; nothing was chosen by moving.
    EXPECT_EQ(f.hints, (std::vector<int>{1, 2, 3, 4, 3, 2, 5, 2, 1, 5, 1}));
    EXPECT_EQ(f.chosen, 0);
}

TEST(GridMenuKeys, EnterSpaceAndAccessLettersChooseSkippingDisabledItems) {
    {
        GridKeysFixture f;
        EXPECT_TRUE(f.menu.PressKey(key::Enter));  // nothing highlighted: nothing chosen
        EXPECT_EQ(f.chosen, 0);
        f.menu.EnableItem(2, false);
        f.menu.PressKey(key::Down);
        f.menu.PressKey(key::Down);  // past the disabled Two
        EXPECT_EQ(f.menu.HighlightedItem(), 3);
        EXPECT_TRUE(f.menu.PressKey(key::Enter));
        EXPECT_EQ(f.chosen, 3);
    }
    {
        GridKeysFixture f;
        f.menu.PressKey(key::Right);
        EXPECT_EQ(f.menu.HighlightedItem(), 1);
        EXPECT_TRUE(f.menu.PressKey(key::Space));
        EXPECT_EQ(f.chosen, 1);
    }
    {
        GridKeysFixture f;
        EXPECT_TRUE(f.menu.PressKey(key::Letter('v')));
        EXPECT_EQ(f.chosen, 5);
        f.chosen = 0;
        EXPECT_FALSE(f.menu.PressKey(key::Letter('z')));  // no item has it
        f.menu.EnableItem(4, false);
        EXPECT_FALSE(f.menu.PressKey(key::Letter('f')));  // its item is disabled
        EXPECT_EQ(f.chosen, 0);
    }
    {
        // Items sharing a letter: each press moves to the next of them.
        GridKeysFixture f;
        f.menu.SetItemText(3, "&Three");
        EXPECT_TRUE(f.menu.PressKey(key::Letter('t')));
        EXPECT_EQ(f.menu.HighlightedItem(), 2);
        EXPECT_TRUE(f.menu.PressKey(key::Letter('T')));
        EXPECT_EQ(f.menu.HighlightedItem(), 3);
        EXPECT_TRUE(f.menu.PressKey(key::Letter('t')));
        EXPECT_EQ(f.menu.HighlightedItem(), 2);
        EXPECT_EQ(f.chosen, 0);
    }
}

}  // namespace
