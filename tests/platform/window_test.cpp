// Windows: input handlers, accelerators, timers, painting and the overlay,
// close and destroy, placement, capture.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "tests/support/tempdir.h"

namespace {

using platform::Application;
using platform::MouseButton;
using platform::MouseEventKind;
using platform::Point;
using platform::Rect;
namespace key = platform::key;

// Drives real platform windows through the application's event queue and checks what their
// handlers receive. Most tests post input with the Post functions, run it with PumpEvents or
// RunUntil, and then read the logs that wnt_Probe's overridden handlers filled. The other window
// classes cover what a plain recorder cannot: painting that calls back into the event loop,
// following scroll bars, and a picture with two different halves. The tests share one Application
// object, so a hook or block set on it has to be taken off again.
struct wnt_Key {
    int key;
    unsigned modifiers;
};

// One mouse call with its arguments. The defaulted comparison covers all the fields, so a test can
// compare a complete log with a list of expected records.
struct wnt_Mouse {
    std::string what;
    // Handlers for moves and the wheel get no button and store Left here as a filler.
    MouseButton button;
    Point p;
    unsigned flags;
    // Wheel distance; 0 for the other kinds of event.
    int delta;
    bool operator==(const wnt_Mouse&) const = default;
};

// Records the calls it receives and does little else; the few switches let a test choose how it
// answers a close or a timer.
class wnt_Probe : public platform::Window {
public:
    std::vector<wnt_Key> downs;
    std::vector<int> ups;
    std::vector<int> chars;
    std::vector<int> commands;
    std::vector<int> timers;
    std::vector<wnt_Mouse> mouse;
    // Not owned and may be null. Several probes can share one log, which then shows the order in
    // which their windows were destroyed.
    std::vector<std::string>* destroyLog = nullptr;
    std::string name;
    bool allowClose = true;
    // Makes OnTimer kill the timer that is being handled, to test that this is allowed from inside
    // the handler.
    bool killTimerOnFire = false;
    int captureLost = 0;
    int closeAsked = 0;
    platform::Color fill = platform::MakeColor(255, 0, 0);
    int paints = 0;
    // Optional flag set by the destructor; it must outlive the probe.
    bool* deleted = nullptr;

    // Destroy is called here, while the object is still a wnt_Probe, so that OnDestroy reaches the
    // override below. From a base destructor the virtual call would no longer get there.
    ~wnt_Probe() override {
        Destroy();
        if (deleted) *deleted = true;
    }
    // Returns true to claim the command as handled.
    bool OnCommand(int id) override {
        commands.push_back(id);
        return true;
    }

protected:
    void OnKeyDown(int k, bool, unsigned m) override { downs.push_back({k, m}); }
    void OnKeyUp(int k, unsigned) override { ups.push_back(k); }
    void OnChar(int ch) override { chars.push_back(ch); }
    void OnTimer(int id) override {
        timers.push_back(id);
        if (killTimerOnFire) KillTimer(id);
    }
    void OnMouseDown(MouseButton b, Point p, unsigned f) override { mouse.push_back({"down", b, p, f, 0}); }
    void OnMouseUp(MouseButton b, Point p, unsigned f) override { mouse.push_back({"up", b, p, f, 0}); }
    void OnDoubleClick(MouseButton b, Point p, unsigned f) override { mouse.push_back({"double", b, p, f, 0}); }
    void OnMouseMove(Point p, unsigned f) override { mouse.push_back({"move", MouseButton::Left, p, f, 0}); }
    void OnWheel(int d, Point p, unsigned f) override { mouse.push_back({"wheel", MouseButton::Left, p, f, d}); }
    // Counts before answering, so refused requests are counted too.
    bool OnClose() override {
        ++closeAsked;
        return allowClose;
    }
    void OnDestroy() override {
        if (destroyLog) destroyLog->push_back(name);
    }
    void OnCaptureLost() override { ++captureLost; }
    // Fills the whole client area and ignores the rectangle it is given, so the picture is the
    // same whatever part needed painting.
    void OnPaint(platform::DrawSurface& s, const Rect&) override {
        ++paints;
        s.FillRect(ClientRect(), fill);
    }
};

// Posts a mixed set of keys and checks that codes and modifiers arrive unchanged and in order, and
// which of them also produce a character.
TEST(WindowTest, KeysAndCharactersReachTheWindowWithOurCodes) {
    Application& app = *Application::Instance();
    wnt_Probe w;
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 80, 60}));
    w.Show();
    const std::vector<wnt_Key> cases = {
        {'A', platform::ModShift},
        {'7', platform::ModNone},
        {key::Escape, 0},
        {key::Enter, 0},
        {key::F10, 0},
        {key::Function(1), platform::ModAlt},
        {key::Pause, 0},
        {key::Delete, platform::ModShift},
        {key::Add, platform::ModCtrl},
        {key::Subtract, platform::ModCtrl},
        {key::Minus, platform::ModCtrl},
        {key::Function(7), 0},
        {key::Function(8), 0},
        {key::F12, platform::ModCtrl},
        {key::Numpad0 + 5, 0},
        {key::PageDown, 0},
        {key::Left, 0},
        {key::Space, 0},
        {key::Tab, 0},
        {key::Back, 0},
        {key::Minus, 0},
        {key::Insert, platform::ModCtrl},
    };
    // PostKeyDown alone is enough for a full stroke: the test expects as many key-ups as keys
    // posted.
    for (const wnt_Key& c : cases) app.PostKeyDown(&w, c.key, c.modifiers);
    app.PumpEvents();
    // Stops the test on a wrong count, because the loop below indexes both lists together.
    ASSERT_EQ(w.downs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(w.downs[i].key, cases[i].key) << "case " << i;
        EXPECT_EQ(w.downs[i].modifiers, cases[i].modifiers) << "case " << i;
    }
    EXPECT_EQ(w.ups.size(), cases.size());
    // Typed characters: shifted A, the digit, Esc, Enter, Space, Tab, Back.
    EXPECT_EQ(w.chars, (std::vector<int>{'A', '7', 27, 13, 32, 9, 8}));
}

// Looks a key up in the window's own table, then in its parent's, and delivers it as an ordinary
// key press only when neither has it. The command goes to the window whose table matched.
TEST(WindowTest, AcceleratorsOfTheWindowAndItsParentsComeFirst) {
    Application& app = *Application::Instance();
    wnt_Probe parent;
    wnt_Probe child;
    ASSERT_TRUE(parent.Create(nullptr, Rect{0, 0, 200, 100}));
    ASSERT_TRUE(child.Create(&parent, Rect{0, 0, 100, 50}));
    EXPECT_EQ(child.Parent(), &parent);
    const platform::AcceleratorTable parentKeys = {{key::F1 + 1, 0, 100}};
    const platform::AcceleratorTable childKeys = {{'S', platform::ModCtrl, 200},
                                                  {'S', platform::ModCtrl | platform::ModShift, 201}};
    parent.SetAccelerators(&parentKeys);
    child.SetAccelerators(&childKeys);
    parent.Show();

    // The modifiers must match exactly: Ctrl+S gives 200 and Ctrl+Shift+S gives 201. The third key
    // is only in the parent's table and gives 100 there; the fourth is in neither table.
    app.PostKeyDown(&child, 'S', platform::ModCtrl);
    app.PostKeyDown(&child, 'S', platform::ModCtrl | platform::ModShift);
    app.PostKeyDown(&child, key::F1 + 1);
    app.PostKeyDown(&child, key::F1 + 2);
    app.PumpEvents();
    EXPECT_EQ(child.commands, (std::vector<int>{200, 201}));
    EXPECT_EQ(parent.commands, std::vector<int>{100});
    ASSERT_EQ(child.downs.size(), 1u);  // only the key no table had
    EXPECT_EQ(child.downs[0].key, key::F1 + 2);

    // A key hook replaces the default step and sees the target.
    std::vector<platform::KeyEvent> seen;
    // Returning true uses the key up, so Q goes no further. S gets false and is delivered as a
    // plain key press, without any table being consulted.
    app.SetKeyHook([&seen](const platform::KeyEvent& e) {
        seen.push_back(e);
        return e.key == 'Q';
    });
    app.PostKeyDown(&child, 'Q', platform::ModCtrl);
    app.PostKeyDown(&child, 'S', platform::ModCtrl);
    app.PumpEvents();
    // The hook holds a reference to the local list and sits on the shared application object, so
    // it must be removed before the test ends.
    app.SetKeyHook(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, &child);
    EXPECT_EQ(seen[0].modifiers, platform::ModCtrl);
    EXPECT_EQ(child.commands.size(), 2u);  // the hook did not translate Ctrl+S
    EXPECT_EQ(child.downs.back().key, 'S');

    // Tables are switched at run time, e.g. while an analysis runs.
    const platform::AcceleratorTable runKeys = {{'S', platform::ModCtrl, 300}};
    // The new table replaces the old one as a whole, so the same Ctrl+S now gives 300 instead of
    // 200.
    child.SetAccelerators(&runKeys);
    app.PostKeyDown(&child, 'S', platform::ModCtrl);
    app.PumpEvents();
    EXPECT_EQ(child.commands.back(), 300);
}

TEST(WindowTest, MouseEventsCarryButtonsPointsAndFlags) {
    Application& app = *Application::Instance();
    wnt_Probe w;
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 120, 90}));
    w.Show();
    app.PumpEvents();
    // Drops anything logged while the window was being shown, so the comparison sees the posted
    // events alone.
    w.mouse.clear();
    using platform::MouseControl;
    using platform::MouseLeft;
    using platform::MouseRight;
    using platform::MouseShift;
    app.PostMouse(&w, MouseEventKind::Down, MouseButton::Left, Point{10, 20}, MouseLeft | MouseShift);
    app.PostMouse(&w, MouseEventKind::Move, MouseButton::Left, Point{15, 25}, MouseLeft);
    app.PostMouse(&w, MouseEventKind::Up, MouseButton::Left, Point{16, 26}, 0);
    app.PostMouse(&w, MouseEventKind::DoubleClick, MouseButton::Right, Point{5, 6}, MouseRight | MouseControl);
    // Two notches in the negative direction; with a delta of 120 per notch the handler must get
    // -240.
    app.PostMouse(&w, MouseEventKind::Wheel, MouseButton::Left, Point{7, 8}, 0, -2 * platform::kWheelDelta);
    app.PumpEvents();
    const std::vector<wnt_Mouse> want = {
        {"down", MouseButton::Left, {10, 20}, MouseLeft | MouseShift, 0},
        {"move", MouseButton::Left, {15, 25}, MouseLeft, 0},
        {"up", MouseButton::Left, {16, 26}, 0, 0},
        {"double", MouseButton::Right, {5, 6}, MouseRight | MouseControl, 0},
        {"wheel", MouseButton::Left, {7, 8}, 0, -240},
    };
    EXPECT_EQ(w.mouse, want);
}

// While user pointer input is held back (a demo plays), only played pointer
// events reach a window; afterwards the user's pass again.
TEST(WindowTest, HeldBackUserPointerEventsNeverArriveWhilePlayedOnesDo) {
    Application& app = *Application::Instance();
    wnt_Probe w;
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 120, 90}));
    w.Show();
    app.PumpEvents();
    w.mouse.clear();
    using platform::MouseLeft;
    app.SetUserPointerBlocked(true);
    // Sends one user event of each kind with the right button, so any that slipped through would
    // stand out from the played left-button events.
    for (MouseEventKind kind : {MouseEventKind::Down, MouseEventKind::Move, MouseEventKind::Up,
                                MouseEventKind::DoubleClick, MouseEventKind::Wheel})
        app.PostMouse(&w, kind, MouseButton::Right, Point{1, 2}, 0, platform::kWheelDelta);
    app.PostPlayedMouse(&w, MouseEventKind::Down, MouseButton::Left, Point{10, 20}, MouseLeft);
    app.PostPlayedMouse(&w, MouseEventKind::Move, MouseButton::Left, Point{15, 25}, MouseLeft);
    app.PostPlayedMouse(&w, MouseEventKind::Up, MouseButton::Left, Point{16, 26}, 0);
    app.PostPlayedMouse(&w, MouseEventKind::Wheel, MouseButton::Left, Point{7, 8}, 0, platform::kWheelDelta);
    // The queue is emptied while the block is still on. Held-back events must be dropped and not
    // merely delayed, so none may turn up after the block is lifted.
    app.PumpEvents();
    EXPECT_TRUE(app.UserPointerBlocked());
    // Also needed for the tests that follow, as the block belongs to the shared application
    // object.
    app.SetUserPointerBlocked(false);
    app.PostMouse(&w, MouseEventKind::Down, MouseButton::Right, Point{3, 4}, platform::MouseRight);
    app.PumpEvents();
    const std::vector<wnt_Mouse> want = {
        {"down", MouseButton::Left, {10, 20}, MouseLeft, 0},
        {"move", MouseButton::Left, {15, 25}, MouseLeft, 0},
        {"up", MouseButton::Left, {16, 26}, 0, 0},
        {"wheel", MouseButton::Left, {7, 8}, 0, platform::kWheelDelta},
        {"down", MouseButton::Right, {3, 4}, platform::MouseRight, 0},
    };
    EXPECT_EQ(w.mouse, want);
}

// Covers setting a timer too early, two timers running side by side, killing them from outside,
// and killing one from its own handler.
TEST(WindowTest, TimersFireByIdUntilKilled) {
    Application& app = *Application::Instance();
    wnt_Probe w;
    w.SetTimer(1, 5);  // no window yet: nothing
    EXPECT_FALSE(w.HasTimer(1));
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 40, 40}));
    w.SetTimer(7, 5);
    w.SetTimer(8, 5);
    EXPECT_TRUE(w.HasTimer(7));
    // Waits for two firings of each timer, since a single one would not show that they repeat. The
    // limit keeps a broken timer from hanging the test.
    ASSERT_TRUE(app.RunUntil(
        [&w] {
            int sevens = 0;
            int eights = 0;
            for (int id : w.timers) (id == 7 ? sevens : eights)++;
            return sevens >= 2 && eights >= 2;
        },
        5000));
    // Id 1 must not appear: the early request was dropped and not kept until the window existed.
    for (int id : w.timers) EXPECT_TRUE(id == 7 || id == 8);
    w.KillTimer(7);
    w.KillTimer(8);
    EXPECT_FALSE(w.HasTimer(7));

    // A handler may kill its own timer: it fires once.
    w.timers.clear();
    w.killTimerOnFire = true;
    w.SetTimer(9, 1);
    ASSERT_TRUE(app.RunUntil([&w] { return !w.timers.empty(); }, 5000));
    // The condition is never true, so the loop simply runs out its time. A timer of interval 1
    // that had survived its kill would fire again in that span and lengthen the log.
    app.RunUntil([] { return false; }, 30);
    EXPECT_EQ(w.timers, std::vector<int>{9});
    EXPECT_FALSE(w.HasTimer(9));
}

// Compares three saved pictures: plain, with a rubber band, and after the band is toggled off,
// which must match the first again.
TEST(WindowTest, PaintFillsTheWindowAndOverlayMarksToggleOff) {
    twtest::TempDir dir("tw_window");
    ASSERT_TRUE(dir.Valid());
    const std::string png = dir.File("w.png");

    wnt_Probe w;
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 60, 40}));
    w.Show();
    platform::Image before;
    // The same file is written three times, so each picture is loaded into its own Image before
    // the next save overwrites it.
    ASSERT_TRUE(w.SaveImage(png));
    ASSERT_TRUE(before.Load(png));
    EXPECT_GT(w.paints, 0);
    ASSERT_EQ(before.Width(), 60);
    EXPECT_EQ(before.PixelAt(30, 20), platform::MakeColor(255, 0, 0));

    // A rubber band shows over the content and is gone after a second toggle.
    EXPECT_TRUE(w.Overlay().ToggleRect(Rect{10, 10, 40, 30}));
    platform::Image banded;
    ASSERT_TRUE(w.SaveImage(png));
    ASSERT_TRUE(banded.Load(png));
    EXPECT_GT(banded.CountDifferences(before), 0);
    EXPECT_EQ(banded.PixelAt(30, 20), before.PixelAt(30, 20));  // inside the band: untouched
    EXPECT_FALSE(w.Overlay().ToggleRect(Rect{10, 10, 40, 30}));
    platform::Image after;
    ASSERT_TRUE(w.SaveImage(png));
    ASSERT_TRUE(after.Load(png));
    EXPECT_TRUE(after.SameContent(before));
}

// A paint that pumps the queue, polls for Esc and asks for an update, as long
// drawing and run refreshes do.
class wnt_BusyPainter : public platform::Window {
public:
    // A second window that the paint asks to update; may be null.
    platform::Window* other = nullptr;
    // depth is the number of paints running at this moment and deepest the highest value it
    // reached, so a deepest of 1 proves that no paint started inside another.
    int paints = 0, depth = 0, deepest = 0;
    int commandsInPaint = 0, commands = 0;
    // While true, each paint invalidates its own window again and works the queue; turn it off
    // before letting the loop run freely.
    bool busy = true;
    bool sawPainting = false;

    // A depth above 0 means the command was delivered in the middle of a paint.
    bool OnCommand(int) override {
        ++commands;
        if (depth > 0) ++commandsInPaint;
        return true;
    }

protected:
    void OnPaint(platform::DrawSurface& s, const Rect&) override {
        ++paints;
        // Raised before any of the calls that could start a nested paint and lowered as the last
        // step, so a nested one would be seen as 2.
        deepest = std::max(deepest, ++depth);
        s.FillRect(ClientRect(), platform::MakeColor(0, 0, 255));
        Application& app = *Application::Instance();
        // Read before the queue is worked, while the flag must certainly be set.
        sawPainting = app.IsPainting();
        if (busy) {
            Invalidate();
            Update();
            if (other) {
                other->Invalidate();
                other->Update();
            }
            app.PumpEvents();
            app.PumpEventsForKey();
            app.PollEscape();
        }
        --depth;
    }
};

// Queues a command and a key, then forces a paint that tries to pull them out. Both windows must
// be left with unnested paints, and the command must arrive once, after the paint.
TEST(WindowTest, PaintsNeverNestAndEventsWaitForThePaintToEnd) {
    Application& app = *Application::Instance();
    wnt_BusyPainter w;
    wnt_Probe other;
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 60, 40}));
    ASSERT_TRUE(other.Create(nullptr, Rect{80, 0, 140, 40}));
    w.other = &other;
    w.Show();
    other.Show();
    app.PumpEvents();
    w.busy = true;
    app.PostCommand(&w, 7);
    app.PostKeyDown(&w, platform::key::Escape);
    w.Invalidate();
    // Paints at once, inside this call, while the posted command and Escape are still waiting in
    // the queue.
    w.Update();
    EXPECT_GT(w.paints, 0);
    EXPECT_TRUE(w.sawPainting);
    EXPECT_EQ(w.deepest, 1);
    EXPECT_FALSE(app.IsPainting());
    // Switched off first, or the paints run by PumpEvents would go on asking for new ones.
    w.busy = false;
    app.PumpEvents();
    EXPECT_EQ(w.commands, 1);
    EXPECT_EQ(w.commandsInPaint, 0);
    EXPECT_EQ(w.deepest, 1);
    // The update asked for inside the paint still comes, from the loop.
    const int before = other.paints;
    other.Invalidate();
    app.PumpEvents();
    EXPECT_GT(other.paints, before);
}

// Checks that a refusal keeps the window, that the posted close takes the same route as Close, and
// that destruction reports the parent before its child.
TEST(WindowTest, CloseAsksFirstAndDestroyReachesParentThenChildren) {
    Application& app = *Application::Instance();
    std::vector<std::string> log;
    wnt_Probe parent;
    wnt_Probe child;
    parent.name = "parent";
    child.name = "child";
    parent.destroyLog = &log;
    child.destroyLog = &log;
    ASSERT_TRUE(parent.Create(nullptr, Rect{0, 0, 100, 100}, "Top"));
    ASSERT_TRUE(child.Create(&parent, Rect{0, 0, 10, 10}));
    EXPECT_FALSE(parent.Create(nullptr, Rect{}));  // once only
    EXPECT_EQ(parent.Title(), "Top");

    parent.allowClose = false;
    EXPECT_FALSE(parent.Close());
    app.PostClose(&parent);  // the close button's way
    // The direct Close was the first request and the posted one makes two.
    ASSERT_TRUE(app.RunUntil([&parent] { return parent.closeAsked == 2; }, 5000));
    EXPECT_TRUE(parent.Exists());
    EXPECT_TRUE(log.empty());

    parent.allowClose = true;
    // Destroys the child window too, but both probes are locals and remain valid objects, so they
    // can still be questioned.
    EXPECT_TRUE(parent.Close());
    EXPECT_FALSE(parent.Exists());
    EXPECT_FALSE(child.Exists());
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
    EXPECT_EQ(child.Parent(), nullptr);
    // Destroying twice must not call OnDestroy again; the probe's destructor depends on this, as
    // it calls Destroy in any case.
    parent.Destroy();  // again: nothing
    EXPECT_EQ(log.size(), 2u);
}

TEST(WindowTest, AutoDeleteFreesTheObjectAfterItsWindowIsGone) {
    Application& app = *Application::Instance();
    bool deleted = false;
    // Allocated with new because the object will be deleted by the platform; a local would be
    // destroyed twice.
    auto* w = new wnt_Probe;
    w->deleted = &deleted;
    ASSERT_TRUE(w->Create(nullptr, Rect{0, 0, 30, 30}));
    w->SetAutoDelete(true);
    app.PostClose(w);
    // Watches the flag and not the object, since w must not be touched once the loop has run.
    ASSERT_TRUE(app.RunUntil([&deleted] { return deleted; }, 5000));
}

// The normal rectangle has to survive a spell of being maximized, so that a stored placement can
// bring back both the state and the size to restore to.
TEST(WindowTest, PlacementRoundTripsThroughMaximized) {
    Application& app = *Application::Instance();
    wnt_Probe w;
    ASSERT_TRUE(w.Create(nullptr, Rect{}));
    const Rect normal{40, 30, 340, 230};
    platform::Placement p;
    // A default Placement has length 0, which marks it as never filled in; it is refused and the
    // window stays as it is.
    EXPECT_FALSE(w.SetPlacement(p));  // length 0: none stored
    p.length = platform::kPlacementLength;
    p.showCode = platform::show::Normal;
    p.normal = normal;
    ASSERT_TRUE(w.SetPlacement(p));
    app.PumpEvents();
    platform::Placement got = w.GetPlacement();
    EXPECT_EQ(got.length, platform::kPlacementLength);
    EXPECT_EQ(got.showCode, platform::show::Normal);
    EXPECT_EQ(got.normal, normal);

    p.showCode = platform::show::Maximized;
    ASSERT_TRUE(w.SetPlacement(p));
    app.PumpEvents();
    EXPECT_TRUE(w.IsMaximized());
    got = w.GetPlacement();
    EXPECT_EQ(got.showCode, platform::show::Maximized);
    // While maximized, the placement reports the rectangle to return to and not the present size.
    EXPECT_EQ(got.normal, normal);

    w.Show(platform::show::Restore);
    app.PumpEvents();
    EXPECT_FALSE(w.IsMaximized());
    // The restored window must stand exactly at the 300 by 200 rectangle set at the start.
    EXPECT_EQ(w.WindowRect(), normal);
}

// One window at most holds the capture. Taking it tells the previous holder, and releasing or
// destroying the holder leaves none.
TEST(WindowTest, CaptureMovesBetweenWindows) {
    wnt_Probe a;
    wnt_Probe b;
    ASSERT_TRUE(a.Create(nullptr, Rect{0, 0, 30, 30}));
    ASSERT_TRUE(b.Create(nullptr, Rect{0, 0, 30, 30}));
    a.SetCapture();
    EXPECT_TRUE(a.HasCapture());
    b.SetCapture();
    EXPECT_EQ(a.captureLost, 1);
    EXPECT_EQ(platform::Window::CaptureWindow(), &b);
    b.ReleaseCapture();
    EXPECT_EQ(platform::Window::CaptureWindow(), nullptr);
    a.SetCapture();
    a.Destroy();  // a window that goes takes its capture with it
    EXPECT_EQ(platform::Window::CaptureWindow(), nullptr);
}

// A popup tip beside an open menu or a modal dialog: shown, even by the
// show code that activates other windows, it leaves the keyboard where it
// was and never takes it; it has no frame, so it stands where it was put.
TEST(WindowTest, PopupTipShowsWithoutTakingTheKeyboard) {
    Application* app = Application::Instance();
    wnt_Probe owner;
    ASSERT_TRUE(owner.Create(nullptr, Rect{0, 0, 200, 150}, "owner"));
    owner.Show(platform::show::Normal);
    owner.SetFocus();
    app->PumpEvents();
    ASSERT_TRUE(owner.HasFocus());
    wnt_Probe tip;
    // The tip starts at y 300 although its owner is 150 high, so it has to stand free of the
    // owner's area and keep the rectangle given.
    ASSERT_TRUE(tip.Create(&owner, Rect{40, 300, 160, 390}, "", platform::StylePopupTip));
    tip.Show();
    app->PumpEvents();
    EXPECT_TRUE(tip.IsVisible());
    EXPECT_EQ(tip.WindowRect(), (Rect{40, 300, 160, 390}));
    EXPECT_TRUE(owner.HasFocus());
    // An explicit request for the focus must be refused as well, not just the activation that
    // comes with showing.
    tip.SetFocus();
    app->PumpEvents();
    EXPECT_FALSE(tip.HasFocus());
    EXPECT_TRUE(owner.HasFocus());
}

// Follows its scroll bars as a view would, and keeps every client size it
// is told.
class wnt_Scroller : public platform::Window {
public:
    std::vector<std::pair<platform::ScrollCode, int>> actions;
    // Client sizes as passed to OnSize, oldest first, with the room for scroll bars already taken
    // off.
    std::vector<platform::Size> sizes;
    // When false, actions are logged but the position is left alone, like a window that ignores
    // its scroll bar.
    bool follow = true;

protected:
    // Changes a copy of the bar's state and hands it back. The position may go out of range here,
    // for instance to -1 after LineUp at 0, because SetScrollState brings it back within limits.
    void OnScroll(platform::ScrollBar bar, platform::ScrollCode code, int thumb) override {
        using platform::ScrollCode;
        actions.emplace_back(code, thumb);
        if (!follow) return;
        platform::ScrollState s = GetScrollState(bar);
        switch (code) {
        case ScrollCode::LineUp: --s.pos; break;
        case ScrollCode::LineDown: ++s.pos; break;
        case ScrollCode::PageUp: s.pos -= s.page; break;
        case ScrollCode::PageDown: s.pos += s.page; break;
        case ScrollCode::Thumb: s.pos = thumb; break;
        case ScrollCode::Top: s.pos = s.min; break;
        case ScrollCode::Bottom: s.pos = s.max; break;
        }
        SetScrollState(bar, s);
    }
    void OnSize(int cx, int cy) override { sizes.push_back({cx, cy}); }
};

// Goes through the life of the two bars: hidden, shown, moved by the user, ignored by the window,
// resized and hidden again, with the client size checked along the way.
TEST(WindowTest, ScrollBarsShowWhenNeededAndTakeTheirRoomFromTheClient) {
    using platform::ScrollBar;
    using platform::ScrollCode;
    using platform::ScrollState;
    Application& app = *Application::Instance();
    wnt_Scroller w;
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 200, 100}));
    w.Show();
    app.PumpEvents();
    EXPECT_EQ(w.ClientRect(), (Rect{0, 0, 200, 100}));
    w.sizes.clear();

    // A range that fits one page needs no bar.
    w.SetScrollState(ScrollBar::Vertical, ScrollState{0, 9, 10, 0});
    EXPECT_FALSE(w.IsScrollBarShown(ScrollBar::Vertical));
    EXPECT_TRUE(w.sizes.empty());
    w.SetScrollState(ScrollBar::Vertical, ScrollState{0, 99, 10, 0});
    ASSERT_TRUE(w.IsScrollBarShown(ScrollBar::Vertical));
    // The width is measured instead of fixed, so the later checks hold whatever thickness the
    // platform gives its bars.
    const int barWidth = 200 - w.ClientRect().right;
    EXPECT_GT(barWidth, 4);
    EXPECT_LT(barWidth, 50);
    // A bar appearing must report the new size once, not once for each step of the change.
    ASSERT_EQ(w.sizes.size(), 1u);
    EXPECT_EQ(w.sizes[0], (platform::Size{200 - barWidth, 100}));
    w.SetScrollState(ScrollBar::Horizontal, ScrollState{0, 500, 50, 0});
    EXPECT_EQ(w.ClientRect(), (Rect{0, 0, 200 - barWidth, 100 - barWidth}));
    EXPECT_EQ(w.sizes.back(), (platform::Size{200 - barWidth, 100 - barWidth}));
    // The thumb stops where the last page starts.
    w.SetScrollState(ScrollBar::Vertical, ScrollState{0, 99, 10, 500});
    // The last page starts at 99 - 10 + 1 = 90, so 500 is cut back to that.
    EXPECT_EQ(w.GetScrollState(ScrollBar::Vertical).pos, 90);
    w.SetScrollState(ScrollBar::Vertical, ScrollState{0, 99, 10, 0});

    const struct {
        ScrollCode code;
        int thumb;
        int pos;
    } steps[] = {
        {ScrollCode::LineDown, 0, 1}, {ScrollCode::PageDown, 0, 11}, {ScrollCode::Thumb, 40, 40},
        {ScrollCode::PageUp, 0, 30},  {ScrollCode::LineUp, 0, 29},   {ScrollCode::Bottom, 0, 90},
        {ScrollCode::Top, 0, 0},      {ScrollCode::LineUp, 0, 0},
    };
    for (const auto& s : steps) {
        w.UserScroll(ScrollBar::Vertical, s.code, s.thumb);
        ASSERT_FALSE(w.actions.empty());
        EXPECT_EQ(w.actions.back().first, s.code);
        // The thumb value is compared for drags alone, as the other codes do not use it.
        if (s.code == ScrollCode::Thumb) {
            EXPECT_EQ(w.actions.back().second, s.thumb);
        }
        EXPECT_EQ(w.GetScrollState(ScrollBar::Vertical).pos, s.pos) << static_cast<int>(s.code);
    }
    // A window that does not follow keeps its position; its bar tells it
    // again where the user dragged to.
    w.follow = false;
    w.actions.clear();
    // The position remains 0, so the second drag to 20 is still news to the window and must be
    // reported again.
    w.UserScroll(ScrollBar::Vertical, ScrollCode::Thumb, 20);
    w.UserScroll(ScrollBar::Vertical, ScrollCode::Thumb, 20);
    EXPECT_EQ(w.actions.size(), 2u);
    EXPECT_EQ(w.GetScrollState(ScrollBar::Vertical).pos, 0);

    // Resizing reports the client without the bars; a bar going gives its room back.
    w.Move(Rect{0, 0, 300, 150});
    app.PumpEvents();
    const platform::Size both = w.sizes.back();
    EXPECT_EQ(both, (platform::Size{w.ClientRect().right, w.ClientRect().bottom}));
    EXPECT_GT(both.cx, 200);
    // Positions 0 to 5 fit in a page of 10, so the vertical bar goes. The width grows by its
    // thickness while the height stays, since the horizontal bar is still there.
    w.SetScrollState(ScrollBar::Vertical, ScrollState{0, 5, 10, 0});
    EXPECT_FALSE(w.IsScrollBarShown(ScrollBar::Vertical));
    EXPECT_EQ(w.sizes.back(), (platform::Size{both.cx + barWidth, both.cy}));
    w.actions.clear();
    w.UserScroll(ScrollBar::Vertical, ScrollCode::LineDown);  // a hidden bar does nothing
    EXPECT_TRUE(w.actions.empty());
    w.Destroy();
}

}  // namespace

namespace {

// Red on the left half, blue on the right, painted on demand.
class wnt_Halves : public platform::Window {
public:
    // Lets a test see that taking a picture caused a new paint and did not reuse what was on the
    // screen.
    int paints = 0;

protected:
    void OnPaint(platform::DrawSurface& s, const Rect&) override {
        ++paints;
        const Rect c = ClientRect();
        s.FillRect(Rect{0, 0, c.right / 2, c.bottom}, platform::MakeColor(255, 0, 0));
        s.FillRect(Rect{c.right / 2, 0, c.right, c.bottom}, platform::MakeColor(0, 0, 255));
    }
};

// Takes a picture of an area that lies wholly under another window and checks its size, its
// colours and the clipping at the client edge.
TEST(WindowTest, GrabClientPaintsThePartAskedForWhateverCoversIt) {
    Application& app = *Application::Instance();
    wnt_Halves w;
    EXPECT_TRUE(w.GrabClient(Rect{0, 0, 10, 10}).IsNull()) << "no window yet";
    ASSERT_TRUE(w.Create(nullptr, Rect{0, 0, 100, 60}));
    w.Show();
    // Another window over the middle of it.
    wnt_Probe cover;
    ASSERT_TRUE(cover.Create(nullptr, Rect{30, 10, 90, 50}));
    cover.Show();
    app.PumpEvents();
    // Taken after the queue has been emptied, so paints from showing the windows are not mistaken
    // for one made by GrabClient.
    const int before = w.paints;
    const platform::Image part = w.GrabClient(Rect{40, 10, 70, 30});
    EXPECT_GT(w.paints, before) << "painted for the picture";
    ASSERT_EQ(part.GetSize(), (platform::Size{30, 20}));
    // The colour changes at x 50. Pixel 0 of the part is client x 40, in the red half, and pixel
    // 29 is client x 69, in the blue half. The cover is red all over, so the blue pixel proves
    // that it was left out.
    EXPECT_EQ(part.PixelAt(0, 0), platform::MakeColor(255, 0, 0));
    EXPECT_EQ(part.PixelAt(29, 19), platform::MakeColor(0, 0, 255));
    // Clipped to the client area; nothing of it at all gives a null image.
    EXPECT_EQ(w.GrabClient(Rect{80, 50, 200, 200}).GetSize(), (platform::Size{20, 10}));
    EXPECT_TRUE(w.GrabClient(Rect{150, 0, 200, 10}).IsNull());
    EXPECT_TRUE(w.GrabClient(Rect{10, 10, 10, 30}).IsNull());
}

}  // namespace
