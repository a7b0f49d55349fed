// A panel of controls inside a window: Tab goes round the controls that take
// the focus, Enter applies the field it is pressed in, and the keys a field
// leaves go to the panel first, then to the window.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/ui/viewpanel.h"
#include "platform/window.h"

namespace {

using platform::ControlKind;
using platform::Rect;
namespace key = platform::key;

class vp_Host : public platform::Window {
public:
    ~vp_Host() override { Destroy(); }
    std::vector<int> downs;

protected:
    void OnKeyDown(int k, bool, unsigned) override { downs.push_back(k); }
};

class vp_Panel : public platform::ViewPanel {
public:
    std::vector<int> entered;
    std::vector<std::pair<int, int>> keys;
    std::vector<int> left;
    void OnControl(int id, platform::Notify what) override {
        if (what == platform::Notify::FocusOut) left.push_back(id);
    }

protected:
    void OnEnter(int id) override { entered.push_back(id); }
    bool OnPanelKey(int id, int k, unsigned) override {
        keys.push_back({id, k});
        return k == key::Up;
    }
};

TEST(ViewPanelTest, TabEnterAndLeftKeys) {
    platform::Application* app = platform::Application::Instance();
    vp_Host host;
    ASSERT_TRUE(host.Create(nullptr, Rect{0, 0, 400, 300}, "host"));
    host.Show(platform::show::Normal);
    vp_Panel panel;
    ASSERT_TRUE(panel.Create(host, Rect{0, 200, 400, 300}));
    EXPECT_FALSE(panel.Create(host, Rect{0, 0, 10, 10}));
    EXPECT_EQ(panel.PanelRect(), (Rect{0, 200, 400, 300}));
    ASSERT_TRUE(panel.AddPanelControl({ControlKind::Static, 1, "Low", 0, 0, 0, 0, 0}, Rect{4, 4, 60, 24}));
    ASSERT_TRUE(panel.AddPanelControl({ControlKind::Edit, 2, "", 0, 0, 0, 0, 0}, Rect{64, 4, 160, 24}));
    ASSERT_TRUE(panel.AddPanelControl({ControlKind::Edit, 3, "", 0, 0, 0, 0, 0}, Rect{64, 30, 160, 50}));
    ASSERT_TRUE(panel.AddPanelControl({ControlKind::Edit, 4, "", 0, 0, 0, 0, 0}, Rect{64, 56, 160, 76}));
    ASSERT_TRUE(panel.AddPanelControl({ControlKind::CheckBox, 5, "Auto", 0, 0, 0, 0, 0}, Rect{170, 4, 240, 24}));
    EXPECT_FALSE(panel.AddPanelControl({ControlKind::Edit, 2, "", 0, 0, 0, 0, 0}, Rect{0, 0, 10, 10}));
    panel.SetDrawingArea(Rect{300, 0, 400, 100});
    panel.EnableControl(4, false);
    app->PumpEvents();

    // Tab and Shift+Tab go round the enabled controls that take the focus.
    panel.FocusControl(2);
    app->PumpEvents();
    ASSERT_EQ(panel.FocusedId(), 2);
    const struct {
        int key;
        unsigned modifiers;
        int focused;
    } moves[] = {
        {key::Tab, 0, 3},
        {key::Tab, 0, 5},
        {key::Tab, 0, 2},
        {key::Tab, platform::ModShift, 5},
        {key::Tab, platform::ModShift, 3},
    };
    for (const auto& m : moves) {
        panel.UserKey(panel.FocusedId(), m.key, m.modifiers);
        EXPECT_EQ(panel.FocusedId(), m.focused);
    }
    // Leaving a field tells the panel.
    EXPECT_EQ(panel.left, (std::vector<int>{2, 3, 5, 2, 5}));

    // Enter applies the field; Up the panel takes; Down goes on to the window.
    panel.UserSetText(3, "0.5");
    panel.UserKey(3, key::Enter);
    EXPECT_EQ(panel.entered, std::vector<int>{3});
    panel.UserKey(3, key::Up);
    panel.UserKey(3, key::Down);
    EXPECT_EQ(panel.keys, (std::vector<std::pair<int, int>>{{3, key::Up}, {3, key::Down}}));
    EXPECT_EQ(host.downs, std::vector<int>{key::Down});

    panel.DestroyPanel();
    EXPECT_FALSE(panel.IsBuilt());
    EXPECT_EQ(panel.PanelRect(), Rect{});
}

}  // namespace
