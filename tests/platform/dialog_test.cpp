// Dialogs built from control descriptions: modal runs answered by script,
// values exchanged by id for every control kind, radio groups, notifications,
// Enter/Esc/close handling, modeless life, and the prompt strip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/dialog.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Dialog;
using platform::DialogDesc;
using platform::ModalRequest;
using platform::Notify;
namespace st = platform::style;
namespace dlgid = platform::dlgid;

// The dialog that most tests run: one control of each common kind.
DialogDesc dlgt_Desc() {
    DialogDesc d;
    d.caption = "Test Dialog";
    d.cx = 220;
    d.cy = 160;
    // Each row holds kind, id, text, left, top, width, height and style, in dialog units: the edit
    // at 50, 7 with size 80 by 12 covers 50, 7 to 130, 19. st::Group starts a new group, so 104
    // and 105 form one radio group, which the list at 106 ends. Many tests below count on these
    // ids.
    d.controls = {
        {ControlKind::Static, 100, "&Name:", 7, 9, 40, 8, 0},
        {ControlKind::Edit, 101, "R1", 50, 7, 80, 12, 0},
        {ControlKind::CheckBox, 102, "&Visible", 7, 24, 60, 10, 0},
        {ControlKind::GroupBox, 103, "Shape", 7, 38, 100, 40, 0},
        {ControlKind::RadioButton, 104, "&Line", 12, 48, 40, 10, st::Group},
        {ControlKind::RadioButton, 105, "&Box", 12, 60, 40, 10, 0},
        {ControlKind::ListBox, 106, "", 120, 24, 90, 50, st::Group | st::MultiSelect},
        {ControlKind::ComboBox, 107, "", 7, 84, 80, 60, 0},
        {ControlKind::Button, 108, "&Apply", 110, 84, 50, 14, 0},
        {ControlKind::DefaultButton, 1, "OK", 110, 140, 50, 14, 0},
        {ControlKind::Button, 2, "Cancel", 165, 140, 50, 14, 0},
    };
    return d;
}

// Records what reaches the overridables.
class dlgt_Recorder : public Dialog {
public:
    using Dialog::Dialog;
    // Notifications in the order they arrive, as control id and kind.
    std::vector<std::pair<int, Notify>> notes;
    std::vector<int> prompts;
    bool initRan = false;
    int okCalls = 0, cancelCalls = 0;
    // Makes OnOK return before the base class ends the dialog, as a failed check of the input
    // would.
    bool refuseOk = false;
    std::string savedName;
    // Stays -1 until OnOK has run, so an unticked box (0) can be told from a value that was not
    // read.
    int savedCheck = -1;
    // Set by a test before the run. It is called from OnInitDialog, when the controls exist and
    // can be filled.
    std::function<void(dlgt_Recorder&)> onInit;

    bool OnInitDialog() override {
        initRan = true;
        if (onInit) onInit(*this);
        return true;
    }
    // The call is counted even when refused. Values are read before the base call, because that
    // call is what ends the dialog; returning early leaves it running.
    void OnOK() override {
        ++okCalls;
        if (refuseOk) return;
        savedName = GetText(101);
        savedCheck = GetCheck(102);
        Dialog::OnOK();
    }
    void OnCancel() override {
        ++cancelCalls;
        Dialog::OnCancel();
    }
    // The note is taken first, so the click on 108 is on record even though it ends the dialog
    // with 42.
    void OnControl(int id, Notify what) override {
        notes.emplace_back(id, what);
        if (id == 108 && what == Notify::Clicked) EndDialog(42);
    }
    // The base call keeps the normal prompt handling, which the strip test below relies on, while
    // the id is recorded here.
    void OnPrompt(int id) override {
        prompts.push_back(id);
        Dialog::OnPrompt(id);
    }
    // Looks for the pair anywhere in the notes. Order and number of repeats do not matter to the
    // callers.
    bool Noted(int id, Notify what) const {
        for (const auto& n : notes)
            if (n.first == id && n.second == what) return true;
        return false;
    }
};

// Runs `body` inside a modal run of `dlg` and answers with its result.
int dlgt_Run(Dialog& dlg, const std::function<int(Dialog&)>& body) {
    // With the answerer in place DoModal calls it instead of waiting for a user. The controls are
    // built and OnInitDialog has run by then, so the body can use the dialog. The number it
    // returns is treated like a button press: dlgid::Ok goes through OnOK, which may still refuse.
    platform::ScopedModalAnswerer answer([&](ModalRequest& r) -> int {
        auto* d = dynamic_cast<Dialog*>(&r);
        // A request that is not a Dialog cannot be given to the body, so the run is reported as
        // failed.
        if (!d) return dlgid::Failed;
        return body(*d);
    });
    return dlg.DoModal();
}

TEST(DialogModal, BuildsFromDescriptionAndOkExchangesValues) {
    dlgt_Recorder dlg(dlgt_Desc());
    // Ticks 102 during set-up; the tick must still be there when OnOK reads it into savedCheck.
    dlg.onInit = [](dlgt_Recorder& d) { d.SetCheck(102, 1); };
    bool sawInit = false;
    int result = dlgt_Run(dlg, [&](Dialog& d) {
        // Taken inside the body, because after the run it would not show that set-up came before
        // the answer.
        sawInit = static_cast<dlgt_Recorder&>(d).initRan;
        EXPECT_EQ(platform::ModalKind::Dialog, d.Kind());
        EXPECT_EQ("Test Dialog", d.Title());
        EXPECT_EQ(ControlKind::Static, d.KindOf(100));
        EXPECT_EQ(ControlKind::Edit, d.KindOf(101));
        EXPECT_EQ(ControlKind::DefaultButton, d.KindOf(1));
        EXPECT_EQ("&Name:", d.GetText(100));
        EXPECT_EQ("R1", d.GetText(101));
        EXPECT_EQ("Cancel", d.GetText(2));
        EXPECT_EQ(1, d.DefaultButton());
        // The ids come in the order of the description, not sorted: 1 and 2 stand last because
        // their rows do.
        EXPECT_EQ((std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108, 1, 2}), d.ControlIds());
        // Positions are dialog units mapped through the dialog font.
        EXPECT_EQ(d.MapDialogRect({50, 7, 130, 19}), d.GetItemRect(101));
        // Changed just before the OK, so savedName can be "C5" only if OnOK runs after the body.
        d.SetText(101, "C5");
        return dlgid::Ok;
    });
    EXPECT_TRUE(sawInit);
    EXPECT_EQ(dlgid::Ok, result);
    EXPECT_EQ(1, dlg.okCalls);
    EXPECT_EQ("C5", dlg.savedName);
    EXPECT_EQ(1, dlg.savedCheck);
    // Programmatic values never notify.
    EXPECT_TRUE(dlg.notes.empty() || !dlg.Noted(101, Notify::TextChanged));
    // The controls stay readable after the run.
    EXPECT_EQ("C5", dlg.GetText(101));
}

TEST(DialogModal, AnswersEndTheWayButtonsDo) {
    struct Case {
        const char* name;
        bool refuseOk;
        // The number the script returns, against the result of DoModal and the calls each handler
        // must have seen.
        int answer;
        int expected;
        int okCalls, cancelCalls;
    };
    // An answer that names a button presses it: 108 reaches OnControl, which ends the dialog with
    // 42. A refused OK calls OnOK once and leaves nothing ended, so the run gives dlgid::Failed.
    // 77 belongs to no control and comes back as the result itself, with neither handler called.
    const Case cases[] = {
        {"cancel", false, dlgid::Cancel, dlgid::Cancel, 0, 1},
        {"custom button ends itself", false, 108, 42, 0, 0},
        {"OK refused keeps it open: no success", true, dlgid::Ok, dlgid::Failed, 1, 0},
        {"answer that no button handles", false, 77, 77, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so the call counts start at 0.
        dlgt_Recorder dlg(dlgt_Desc());
        dlg.refuseOk = c.refuseOk;
        EXPECT_EQ(c.expected, dlgt_Run(dlg, [&](Dialog&) { return c.answer; }));
        EXPECT_EQ(c.okCalls, dlg.okCalls);
        EXPECT_EQ(c.cancelCalls, dlg.cancelCalls);
    }
}

TEST(DialogModal, EscEnterAndCloseBoxPressButtons) {
    platform::Application* app = platform::Application::Instance();
    ASSERT_NE(nullptr, app);
    struct Case {
        const char* name;
        // What the user does while the dialog runs; it must end the dialog by itself, before the
        // body returns.
        std::function<void(Dialog&)> act;
        int expected;
    };
    const Case cases[] = {
        {"Esc cancels",
         [&](Dialog& d) {
             // Posting only queues the key. The pump delivers it now, so the dialog has ended when
             // endedInside is read.
             app->PostKeyDown(&d, platform::key::Escape);
             app->PumpEvents();
         },
         dlgid::Cancel},
        {"Enter presses the default button",
         [&](Dialog& d) {
             // The key goes to the dialog and not to a button; the dialog finds its default
             // button, id 1, and presses it.
             app->PostKeyDown(&d, platform::key::Enter);
             app->PumpEvents();
         },
         dlgid::Ok},
        {"close box cancels", [](Dialog& d) { d.Close(); }, dlgid::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlgt_Recorder dlg(dlgt_Desc());
        bool endedInside = false;
        int result = dlgt_Run(dlg, [&](Dialog& d) {
            c.act(d);
            // Read before the body returns, so that an end caused by the answer 99 cannot be taken
            // for one caused by the action.
            endedInside = d.HasEnded();
            return 99;  // ignored: the dialog has ended already
        });
        EXPECT_TRUE(endedInside);
        EXPECT_EQ(c.expected, result);
        EXPECT_TRUE(dlg.Exists());  // the close box never takes the window from under the caller
    }
}

TEST(DialogModal, NoAnswerWhileRunningTwiceAndModalDepthRaised) {
    platform::Application* app = platform::Application::Instance();
    dlgt_Recorder dlg(dlgt_Desc());
    // -1 is no possible depth, so a body that did not run shows up in the check below.
    int depthInside = -1, nested = 0;
    // The depth is compared with its value before the run, so the test does not need it to start
    // at 0.
    int before = app->ModalDepth();
    dlgt_Run(dlg, [&](Dialog& d) {
        depthInside = app->ModalDepth();
        // The inner call must return at once with dlgid::Failed and leave the outer run going; its
        // own answer is still to come.
        nested = d.DoModal();  // a dialog runs once at a time
        return dlgid::Ok;
    });
    EXPECT_EQ(before + 1, depthInside);
    EXPECT_EQ(dlgid::Failed, nested);
    // One level was added for the run and taken back after it; the refused inner run must not
    // leave a level behind.
    EXPECT_EQ(before, app->ModalDepth());
}

// A timed box closes itself as OK from timer 500 inside a real modal loop.
class dlgt_Timed : public Dialog {
public:
    using Dialog::Dialog;
    // Stays -1 if the timer did not fire.
    int depthInLoop = -1;
    // The timer starts during set-up, before the loop runs, so the tick that ends the dialog is
    // handled by that loop.
    bool OnInitDialog() override {
        SetTimer(500, 1);
        return true;
    }
    // The timer is stopped first, so it cannot tick again while OK is handled. The depth is read
    // before PressButton, since that ends the run.
    void OnTimer(int id) override {
        if (id != 500) return;
        KillTimer(500);
        depthInLoop = platform::Application::Instance()->ModalDepth();
        PressButton(dlgid::Ok);
    }
};

TEST(DialogModal, RealLoopEndsByTimer) {
    // An answerer left over from another test would answer DoModal by script, and the real loop
    // would go untested.
    ASSERT_FALSE(platform::HasModalAnswerer());
    dlgt_Timed dlg(dlgt_Desc());
    EXPECT_EQ(dlgid::Ok, dlg.DoModal());
    EXPECT_GE(dlg.depthInLoop, 1);
    // The dialog is hidden when its run ends, although the object and its values are still there.
    EXPECT_FALSE(dlg.IsVisible());
}

// A window that holds the mouse (a press opened the dialog, as a click in a
// placing mode does) would keep every click and key from the dialog: the
// modal run takes the capture first and tells the window it lost it.
class dlgt_Holder : public platform::Window {
public:
    // Counts how often the window is told that it lost the mouse; one dialog run must tell it
    // once.
    int captureLost = 0;

protected:
    void OnCaptureLost() override { ++captureLost; }
};

class dlgt_CaptureSeen : public dlgt_Timed {
public:
    using dlgt_Timed::dlgt_Timed;
    // Needed because captureInLoop starts as null: without it, a timer that did not fire would
    // look the same as a free mouse.
    bool looked = false;
    platform::Window* captureInLoop = nullptr;
    // The capture is looked at before the base handler runs, because that handler presses OK and
    // ends the loop.
    void OnTimer(int id) override {
        if (id == 500) {
            looked = true;
            captureInLoop = platform::Window::CaptureWindow();
        }
        dlgt_Timed::OnTimer(id);
    }
};

TEST(DialogModal, RealLoopTakesTheMouseFromTheWindowThatPressed) {
    dlgt_Holder view;
    ASSERT_TRUE(view.Create(nullptr, platform::Rect{0, 0, 200, 150}, "view"));
    view.Show(platform::show::Normal);
    // The window is created and shown before it takes the mouse, and the next line makes sure it
    // has it; otherwise the test would prove nothing about losing it.
    view.SetCapture();
    ASSERT_TRUE(view.HasCapture());
    dlgt_CaptureSeen dlg(dlgt_Desc());
    // The window holding the mouse is also given as the owner, as when a click in it opens the
    // dialog.
    EXPECT_EQ(dlgid::Ok, dlg.DoModal(&view));
    ASSERT_TRUE(dlg.looked);
    EXPECT_EQ(dlg.captureInLoop, nullptr);
    // Told exactly once. The check after it shows that the capture is not handed back when the
    // dialog ends.
    EXPECT_EQ(view.captureLost, 1);
    EXPECT_FALSE(view.HasCapture());
}

// ---------------------------------------------------------------------------
// Values by id

DialogDesc dlgt_AllKinds() {
    DialogDesc d;
    d.caption = "Kinds";
    d.cx = 300;
    d.cy = 260;
    // One control or more of each kind that holds a value, with the styles that change how it
    // behaves. Order matters for the spin: with st::AutoBuddy, 41 works on the edit 40 listed just
    // before it.
    d.controls = {
        {ControlKind::Edit, 10, "", 5, 5, 60, 12, 0},
        {ControlKind::Edit, 11, "", 5, 20, 60, 40, st::MultiLine | st::WantReturn},
        {ControlKind::Edit, 12, "", 5, 65, 60, 12, st::Password},
        {ControlKind::ListBox, 20, "", 70, 5, 60, 50, st::Sorted},
        {ControlKind::ListBox, 21, "", 70, 60, 60, 50, st::CheckList},
        {ControlKind::ComboBox, 30, "", 140, 5, 60, 60, 0},
        {ControlKind::ComboBox, 31, "", 140, 20, 60, 60, st::Editable},
        {ControlKind::Edit, 40, "", 140, 40, 40, 12, st::Number},
        {ControlKind::Spin, 41, "", 180, 40, 10, 12, st::AutoBuddy},
        {ControlKind::Tab, 50, "", 5, 120, 120, 14, 0},
        {ControlKind::Tree, 60, "", 140, 60, 80, 60, 0},
        {ControlKind::ListView, 70, "", 5, 140, 120, 60, 0},
        {ControlKind::ScrollBar, 80, "", 140, 130, 80, 10, 0},
        {ControlKind::Progress, 81, "", 140, 145, 80, 10, 0},
        {ControlKind::ColorSwatch, 82, "", 140, 160, 30, 14, 0},
        {ControlKind::RichText, 83, "", 140, 180, 100, 40, 0},
        {ControlKind::Icon, 84, "", 230, 5, 20, 20, 0},
        {ControlKind::OwnerButton, 85, "", 230, 30, 40, 14, 0},
        {ControlKind::ComboBox, 86, "", 230, 50, 60, 60, st::OwnerDraw},
    };
    return d;
}

TEST(DialogValues, ExchangeByIdForEveryKind) {
    struct Case {
        const char* name;
        // Runs inside the modal run, when the controls exist, and uses ids from dlgt_AllKinds.
        std::function<void(Dialog&)> run;  // sets and checks
    };
    const std::vector<Case> cases = {
        {"edit text and numbers",
         [](Dialog& d) {
             d.SetText(10, "hello");
             EXPECT_EQ("hello", d.GetText(10));
             bool ok = true;
             // Numbers are kept as the edit's text, so SetInt and GetInt go through the same field
             // as SetText.
             d.SetInt(10, -42);
             EXPECT_EQ(-42, d.GetInt(10, &ok));
             EXPECT_TRUE(ok);
             // Each of these is refused whole: "12x" does not give 12, "1.5" does not give 1, and
             // 99999999999 is beyond a 32-bit int, whose largest value is 2147483647. The result
             // is 0 each time, so only the flag tells a bad text from a real zero.
             for (const char* bad : {"12x", "", " ", "99999999999", "1.5"}) {
                 d.SetText(10, bad);
                 EXPECT_EQ(0, d.GetInt(10, &ok)) << bad;
                 EXPECT_FALSE(ok) << bad;
             }
             // Blanks around a number are allowed, unlike a text of blanks alone.
             d.SetText(10, "  17 ");
             EXPECT_EQ(17, d.GetInt(10, &ok));
             EXPECT_TRUE(ok);
             d.SetText(11, "line one\nline two");
             EXPECT_EQ("line one\nline two", d.GetText(11));
             // The password style affects what is shown; the program still reads the plain text.
             d.SetText(12, "secret");
             EXPECT_EQ("secret", d.GetText(12));
         }},
        {"sorted list, item data, find",
         [](Dialog& d) {
             d.Add(20, "pear");
             d.Add(20, "Apple");
             // Add returns the place the item took. With "Apple" and "pear" in the sorted list,
             // "fig" goes between them at 1, so callers must use the returned index and not the
             // count.
             int i = d.Add(20, "fig");
             EXPECT_EQ(1, i);
             EXPECT_EQ(3, d.Count(20));
             EXPECT_EQ("Apple", d.GetItemText(20, 0));
             // The search ignores case and by default wants the whole text. With false as the last
             // argument a beginning is enough, so "f" finds "fig".
             EXPECT_EQ(2, d.FindItem(20, "PEAR"));
             EXPECT_EQ(1, d.FindItem(20, "f", false));
             // Index 2 is "pear" in sorted order, although it was added first.
             d.SetItemData(20, 2, 777);
             EXPECT_EQ(777, d.GetItemData(20, 2));
             EXPECT_EQ(-1, d.GetSel(20));
             d.SetSel(20, 1);
             EXPECT_EQ(1, d.GetSel(20));
             EXPECT_EQ("fig", d.GetText(20));
             // Two items are left after this, so index 5 is out of range and the next call reports
             // failure. Reads with a bad index, 9 or -1, give an empty text or 0.
             EXPECT_TRUE(d.Delete(20, 0));
             EXPECT_FALSE(d.Delete(20, 5));
             EXPECT_EQ("", d.GetItemText(20, 9));
             EXPECT_EQ(0, d.GetItemData(20, -1));
             d.Reset(20);
             EXPECT_EQ(0, d.Count(20));
         }},
        {"check list",
         [](Dialog& d) {
             d.Add(21, "a");
             d.Add(21, "b");
             d.SetItemChecked(21, 1, true);
             EXPECT_FALSE(d.IsItemChecked(21, 0));
             EXPECT_TRUE(d.IsItemChecked(21, 1));
             // Acts as the user's click on the box would: item 0 was off, so it goes on, while
             // item 1 keeps its tick.
             d.UserToggleItemCheck(21, 0);
             EXPECT_TRUE(d.IsItemChecked(21, 0));
         }},
        {"drop-down and editable combos",
         [](Dialog& d) {
             d.Add(30, "Red");
             d.Add(30, "Green");
             EXPECT_EQ(-1, d.GetSel(30));  // adding chooses nothing
             d.SetText(30, "green");       // selects the item with that text
             EXPECT_EQ(1, d.GetSel(30));
             // The text is that of the chosen item, "Green", and not the "green" that was set.
             EXPECT_EQ("Green", d.GetText(30));
             d.Insert(31, 0, "10k");
             // An editable combo takes a text that is in no item. Choosing an item afterwards
             // replaces the typed text with the item's.
             d.SetText(31, "4.7k");
             EXPECT_EQ("4.7k", d.GetText(31));
             d.SetSel(31, 0);
             EXPECT_EQ("10k", d.GetText(31));
         }},
        {"spin with buddy and range",
         [](Dialog& d) {
             // The range comes first because SetPos clamps to it: 25 in 1 to 10 becomes 10, which
             // is also written into the buddy edit.
             d.SetRange(41, 1, 10);
             d.SetPos(41, 25);  // clamped
             EXPECT_EQ(10, d.GetPos(41));
             EXPECT_EQ("10", d.GetText(40));
             d.SetText(40, "3");  // the buddy is the truth
             EXPECT_EQ(3, d.GetPos(41));
             EXPECT_EQ(1, d.GetRangeLow(41));
             EXPECT_EQ(10, d.GetRangeHigh(41));
         }},
        {"tabs",
         [](Dialog& d) {
             // Tabs use the same calls as lists, with the index counting from 0, so 1 is "Colors".
             d.Add(50, "General");
             d.Add(50, "Colors");
             d.SetSel(50, 1);
             EXPECT_EQ(1, d.GetSel(50));
             EXPECT_EQ("Colors", d.GetItemText(50, 1));
         }},
        {"tree",
         [](Dialog& d) {
             // A parent of 0 puts the item at the top level. The last argument is the caller's own
             // number, read back with TreeData.
             platform::TreeItem top = d.TreeInsert(60, 0, "Circuit", 1);
             platform::TreeItem kid = d.TreeInsert(60, top, "R1", 2);
             platform::TreeItem kid2 = d.TreeInsert(60, top, "C1", 3);
             // 0 stands for "no item", so a real handle must differ from it.
             EXPECT_NE(0, top);
             EXPECT_EQ(top, d.TreeParent(60, kid));
             // Children come back in the order they were inserted.
             EXPECT_EQ((std::vector<platform::TreeItem>{kid, kid2}), d.TreeChildren(60, top));
             EXPECT_EQ("R1", d.TreeText(60, kid));
             EXPECT_EQ(3, d.TreeData(60, kid2));
             d.TreeExpand(60, top);
             EXPECT_TRUE(d.TreeIsExpanded(60, top));
             // Selects a child of the item deleted below, so the test also covers a selection that
             // goes away with its parent.
             d.TreeSelect(60, kid2);
             EXPECT_EQ(kid2, d.TreeSelection(60));
             // Deleting an item takes its children with it, here both of them.
             EXPECT_TRUE(d.TreeDelete(60, top));
             // Handles of deleted items find nothing.
             EXPECT_EQ("", d.TreeText(60, kid));
             // The parent is gone, so nothing is inserted and the call returns 0.
             EXPECT_EQ(0, d.TreeInsert(60, kid, "orphan"));
             EXPECT_EQ(0, d.TreeSelection(60));
         }},
        {"report list view",
         [](Dialog& d) {
             // AddColumn returns the index of the new column, which is what the cell calls take.
             EXPECT_EQ(0, d.AddColumn(70, "Name", 60));
             EXPECT_EQ(1, d.AddColumn(70, "Value", 40, platform::ColumnAlign::Right));
             // The text given to Add fills column 0; the other cells start empty and are set by
             // row and column.
             int row = d.Add(70, "R1");
             d.SetCellText(70, row, 1, "10k");
             d.Add(70, "R2");
             d.SetItemData(70, 1, 5);
             EXPECT_EQ(2, d.Count(70));
             EXPECT_EQ("10k", d.GetCellText(70, 0, 1));
             EXPECT_EQ("R2", d.GetCellText(70, 1, 0));
             // There are two columns, so column 2 does not exist and reads as empty text.
             EXPECT_EQ("", d.GetCellText(70, 0, 2));
             d.SetSel(70, 1);
             EXPECT_EQ(1, d.GetSel(70));
             // The usual way from a selected row to the caller's data: row 1 is "R2" and carries
             // 5.
             EXPECT_EQ(5, d.GetItemData(70, d.GetSel(70)));
         }},
        {"scroll bar, progress, swatch",
         [](Dialog& d) {
             d.SetRange(80, 0, 50);
             d.SetPos(80, 20);
             EXPECT_EQ(20, d.GetPos(80));
             d.SetRange(81, 0, 10);
             // Progress clamps to its range as the spin does, so 99 becomes 10.
             d.SetPos(81, 99);
             EXPECT_EQ(10, d.GetPos(81));
             d.SetColor(82, platform::MakeColor(255, 0, 0));
             EXPECT_EQ(platform::MakeColor(255, 0, 0), d.GetColor(82));
         }},
        {"rich text runs",
         [](Dialog& d) {
             // Each call adds a run with its own look to the end. GetText joins the runs with
             // nothing between them, so the blank after the colon has to be part of the first run.
             d.AppendRichText(83, "Error: ", platform::MakeColor(255, 0, 0), true);
             d.AppendRichText(83, "bad node", platform::MakeColor(0, 0, 0));
             EXPECT_EQ("Error: bad node", d.GetText(83));
             d.Reset(83);
             EXPECT_EQ("", d.GetText(83));
         }},
        {"state by id",
         [](Dialog& d) {
             d.EnableControl(10, false);
             EXPECT_FALSE(d.IsControlEnabled(10));
             d.ShowControl(12, false);
             EXPECT_FALSE(d.IsControlVisible(12));
             // Measured before the font changes, so the new size can be set and checked relative
             // to it on any screen or font.
             int line = d.ControlLineHeight(10);
             platform::FontDesc big;
             big.face = d.PanelFont().face;
             big.height = -3 * line;
             big.weight = 700;
             d.SetControlFont(10, big);
             EXPECT_EQ(-3 * line, d.GetControlFont(10).height);
             EXPECT_TRUE(d.GetControlFont(10).IsBold());
             // The bound is 2 lines and not the 3 asked for, since the measured line height of a
             // font need not equal the height requested.
             EXPECT_GT(d.ControlLineHeight(10), 2 * line);
             d.SetIcon(84, platform::StandardIcon::Warning);
             EXPECT_EQ(ControlKind::Icon, d.KindOf(84));
             // Unknown ids give empty values and change nothing.
             EXPECT_FALSE(d.HasControl(999));
             EXPECT_EQ("", d.GetText(999));
             EXPECT_EQ(0, d.Count(999));
             // An unknown id gives the same -1 as a list with nothing chosen, so callers that must
             // tell them apart use HasControl.
             EXPECT_EQ(-1, d.GetSel(999));
             EXPECT_TRUE(d.GetItemRect(999).IsEmpty());
             d.SetText(999, "x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new dialog, so what one case adds, deletes or disables cannot reach the
        // next.
        Dialog dlg(dlgt_AllKinds());
        EXPECT_EQ(dlgid::Ok, dlgt_Run(dlg, [&](Dialog& d) {
                      c.run(d);
                      return dlgid::Ok;
                  }));
    }
}

TEST(DialogValues, RadioGroupsAndMultiSelect) {
    DialogDesc desc;
    desc.cx = 200;
    desc.cy = 120;
    // The groups are 10 to 12 and 20 to 21: each st::Group row starts a new one, and the list at
    // 30 closes the second.
    desc.controls = {
        {ControlKind::RadioButton, 10, "A", 5, 5, 40, 10, st::Group},
        {ControlKind::RadioButton, 11, "B", 5, 17, 40, 10, 0},
        {ControlKind::RadioButton, 12, "C", 5, 29, 40, 10, 0},
        {ControlKind::RadioButton, 20, "X", 60, 5, 40, 10, st::Group},
        {ControlKind::RadioButton, 21, "Y", 60, 17, 40, 10, 0},
        {ControlKind::ListBox, 30, "", 110, 5, 80, 60, st::Group | st::MultiSelect},
    };
    Dialog dlg(desc);
    dlgt_Run(dlg, [](Dialog& d) {
        // Arguments are the first id, the last id and the one to tick.
        d.CheckRadio(10, 12, 11);
        d.CheckRadio(20, 21, 20);
        EXPECT_EQ(11, d.GetCheckedRadio(10, 12));
        // A click ticks within its own group only.
        d.UserClick(12);
        EXPECT_EQ(12, d.GetCheckedRadio(10, 12));
        // 11 was ticked before; ticking 12 had to clear it, while 20 in the other group stays
        // ticked.
        EXPECT_EQ(0, d.GetCheck(11));
        EXPECT_EQ(20, d.GetCheckedRadio(20, 21));
        // A click on the ticked one leaves it ticked.
        d.UserClick(12);
        EXPECT_EQ(12, d.GetCheckedRadio(10, 12));
        // An id of 0 clears the whole range, and GetCheckedRadio gives 0 for a range with nothing
        // ticked.
        d.CheckRadio(10, 12, 0);
        EXPECT_EQ(0, d.GetCheckedRadio(10, 12));

        for (const char* s : {"a", "b", "c", "d"}) d.Add(30, s);
        // Items are switched one at a time and the list of chosen ones comes back in ascending
        // order.
        d.SetItemSelected(30, 1, true);
        d.SetItemSelected(30, 3, true);
        EXPECT_EQ((std::vector<int>{1, 3}), d.GetSelectedItems(30));
        d.SetItemSelected(30, 1, false);
        EXPECT_EQ((std::vector<int>{3}), d.GetSelectedItems(30));
        // On a multiple choice list, -1 takes away the whole selection, here item 3.
        d.SetSel(30, -1);
        EXPECT_TRUE(d.GetSelectedItems(30).empty());
        return dlgid::Ok;
    });
}

TEST(DialogNotify, UserActionsReachOnControl) {
    DialogDesc desc = dlgt_Desc();
    desc.controls.push_back({ControlKind::ListBox, 110, "", 170, 24, 40, 40, st::CheckList});
    desc.controls.push_back({ControlKind::Edit, 111, "", 7, 110, 40, 12, 0});
    // The spin follows edit 111 directly, since st::AutoBuddy pairs it with that edit. Its SetPos
    // therefore writes text into the edit, which must not notify either.
    desc.controls.push_back({ControlKind::Spin, 112, "", 48, 110, 10, 12, st::AutoBuddy});
    dlgt_Recorder dlg(desc);
    dlgt_Run(dlg, [&](Dialog& d) {
        d.Add(106, "one");
        d.Add(106, "two");
        d.Add(107, "x");
        d.Add(110, "check me");
        d.SetRange(112, 0, 5);
        d.SetPos(112, 2);
        EXPECT_TRUE(dlg.notes.empty());  // filling from code is silent
        // The User calls act as the user's own input does, so unlike SetText or SetSel they send
        // notifications.
        d.UserSetText(101, "R9");
        d.UserClick(102);
        d.UserSelect(106, 1);
        d.UserDoubleClick(106, 0);
        d.UserSelect(107, 0);
        d.UserToggleItemCheck(110, 0);
        d.UserClick(105);
        // Ends with Cancel on purpose: the tick set by the click on 102 must still be readable
        // after a cancelled run.
        return dlgid::Cancel;
    });
    EXPECT_TRUE(dlg.Noted(101, Notify::TextChanged));
    EXPECT_TRUE(dlg.Noted(102, Notify::Clicked));
    EXPECT_EQ(1, dlg.GetCheck(102));
    EXPECT_TRUE(dlg.Noted(106, Notify::SelChanged));
    EXPECT_TRUE(dlg.Noted(106, Notify::DoubleClicked));
    EXPECT_TRUE(dlg.Noted(107, Notify::SelChanged));
    EXPECT_TRUE(dlg.Noted(110, Notify::CheckChanged));
    EXPECT_TRUE(dlg.Noted(105, Notify::Clicked));
    EXPECT_EQ(1, dlg.cancelCalls);
    // A disabled control takes no user action.
    dlgt_Recorder dlg2(dlgt_Desc());
    dlgt_Run(dlg2, [&](Dialog& d) {
        d.EnableControl(102, false);
        // The click is sent to a disabled control: the box must stay unticked and, as checked
        // after the run, no Clicked note may arrive.
        d.UserClick(102);
        EXPECT_EQ(0, d.GetCheck(102));
        return dlgid::Ok;
    });
    EXPECT_FALSE(dlg2.Noted(102, Notify::Clicked));
}

TEST(DialogNotify, FocusNotifiesAndShowsPromptInStrip) {
    // The provider gives a prompt and a tip parted by a line break, so the checks can see which
    // part the strip shows. It serves all dialogs, so it is taken out again after the run.
    platform::SetPromptTextProvider([](int id) {
        return id == 0 ? std::string() : "Prompt " + std::to_string(id) + "\nTip " + std::to_string(id);
    });
    dlgt_Recorder dlg(dlgt_Desc());
    int heightBefore = 0, heightAttached = 0, heightHidden = 0, extra = 0;
    dlgt_Run(dlg, [&](Dialog& d) {
        // Measured before the strip is attached, as the base for both height checks below.
        heightBefore = d.ClientRect().Height();
        // Attaching makes the client area taller by ExtraHeight, instead of covering controls.
        d.Prompt().Attach();
        extra = d.Prompt().ExtraHeight();
        heightAttached = d.ClientRect().Height();
        platform::Application::Instance()->PumpEvents();
        d.FocusControl(101);
        // The events are handled after each move of the focus, before the strip is read, so
        // nothing the move has queued is missed.
        platform::Application::Instance()->PumpEvents();
        EXPECT_EQ(101, d.FocusedId());
        EXPECT_EQ("Prompt 101", d.Prompt().Text());  // one line: up to the line break
        d.Prompt().Attach(1, 2);                     // two lines show both
        d.FocusControl(102);
        platform::Application::Instance()->PumpEvents();
        EXPECT_EQ("Prompt 102\nTip 102", d.Prompt().Text());
        // A locked strip keeps its text while the focus moves on, so the prompt for 102 stays
        // although 101 has the focus.
        d.Prompt().SetLocked(true);
        d.FocusControl(101);
        platform::Application::Instance()->PumpEvents();
        EXPECT_EQ("Prompt 102\nTip 102", d.Prompt().Text());
        d.Prompt().SetLocked(false);
        d.Prompt().Hide();
        heightHidden = d.ClientRect().Height();
        return dlgid::Ok;
    });
    platform::SetPromptTextProvider(nullptr);
    EXPECT_GT(extra, 0);
    EXPECT_EQ(heightBefore + extra, heightAttached);
    EXPECT_EQ(heightBefore, heightHidden);  // hiding gives back exactly what attaching took
    EXPECT_TRUE(dlg.Noted(101, Notify::FocusIn));
    // 101 loses the focus when 102 is given it, so both directions are seen in one run.
    EXPECT_TRUE(dlg.Noted(101, Notify::FocusOut));
    EXPECT_TRUE(dlg.Noted(102, Notify::FocusIn));
}

TEST(DialogModeless, StaysAliveUntilDestroyed) {
    dlgt_Recorder dlg(dlgt_Desc());
    // Returns at once with the dialog set up and on show, so the test goes on working with it
    // while it is open.
    ASSERT_TRUE(dlg.CreateModeless());
    EXPECT_TRUE(dlg.initRan);
    EXPECT_FALSE(dlg.IsModal());
    EXPECT_TRUE(dlg.IsVisible());
    dlg.SetText(101, "live");
    platform::Application::Instance()->PumpEvents();
    // Goes through OnOK, which stores the name. Ending a modeless dialog only hides it: the
    // controls can still be read until DestroyDialog.
    dlg.PressButton(dlgid::Ok);  // ends: hidden, values kept
    EXPECT_TRUE(dlg.HasEnded());
    EXPECT_FALSE(dlg.IsVisible());
    EXPECT_EQ("live", dlg.savedName);
    EXPECT_EQ("live", dlg.GetText(101));
    // This is the step that takes the window and its controls away, so ids find nothing
    // afterwards.
    dlg.DestroyDialog();
    EXPECT_FALSE(dlg.Exists());
    EXPECT_FALSE(dlg.HasControl(101));
}

// A modeless dialog that takes itself away from its own Cancel button.
class dlgt_SelfClosing : public Dialog {
public:
    using Dialog::Dialog;
    // The base class is not called: the dialog is destroyed here instead of being ended and
    // hidden.
    void OnCancel() override { DestroyDialog(); }
};

TEST(DialogModeless, DestroyedFromItsOwnButton) {
    dlgt_SelfClosing dlg(dlgt_Desc());
    ASSERT_TRUE(dlg.CreateModeless());
    // Id 2 leads to OnCancel, so DestroyDialog runs while the click on the button is still being
    // handled. The controls and the picture must be gone when the click returns; the window itself
    // is checked after the pump.
    dlg.UserClick(2);
    EXPECT_FALSE(dlg.HasControl(2));
    EXPECT_FALSE(dlg.IsVisible());
    platform::Application::Instance()->PumpEvents();
    EXPECT_FALSE(dlg.Exists());
    // Building again from the same object must give a full set of controls, not leftovers from the
    // first life.
    ASSERT_TRUE(dlg.CreateModeless());  // and it can come back
    EXPECT_TRUE(dlg.HasControl(2));
    dlg.DestroyDialog();
}

// Takes drags between tree items and keeps what it heard.
class dlgt_DragHook final : public platform::ControlHook {
public:
    using Pair = std::pair<platform::TreeItem, platform::TreeItem>;
    // Pairs of dragged item and target, in the order they were reported.
    std::vector<Pair> over, dropped;
    // Answering true is how the hook asks for drags in the tree.
    bool HookTreeDrags() const override { return true; }
    void OnHookTreeDragOver(platform::TreeItem d, platform::TreeItem t, bool, bool) override { over.push_back({d, t}); }
    void OnHookTreeDrop(platform::TreeItem d, platform::TreeItem t, bool, bool) override { dropped.push_back({d, t}); }
};

// While a drag goes on, the item under the pointer shows as its target (none
// over no item) and the selection stays; the drop clears the target.
TEST(DialogTree, DragShowsItsTargetUntilTheDrop) {
    Dialog dlg(dlgt_AllKinds());
    dlgt_DragHook hook;
    using Pair = dlgt_DragHook::Pair;
    dlgt_Run(dlg, [&](Dialog& d) {
        EXPECT_TRUE(d.SetControlHook(60, &hook));
        const platform::TreeItem top = d.TreeInsert(60, 0, "Library");
        const platform::TreeItem a = d.TreeInsert(60, top, "A"), b = d.TreeInsert(60, top, "B");
        d.TreeExpand(60, top);
        // The dragged item is also the selected one, so a drag that moved the selection to its
        // target would be noticed.
        d.TreeSelect(60, a);
        EXPECT_EQ(d.TreeDropTarget(60), 0);
        d.UserTreeDragOver(60, a, b, false, false);
        EXPECT_EQ(d.TreeDropTarget(60), b);
        EXPECT_EQ(d.TreeSelection(60), a);
        // A target of 0 means the pointer is over no item, so the mark on b goes away.
        d.UserTreeDragOver(60, a, 0, false, false);
        EXPECT_EQ(d.TreeDropTarget(60), 0);
        d.UserTreeDragOver(60, a, top, false, true);
        EXPECT_EQ(d.TreeDropTarget(60), top);
        d.UserTreeDrop(60, a, top, false, true);
        EXPECT_EQ(d.TreeDropTarget(60), 0);
        // The move over no item is not reported to the hook, while the drop reports its target as
        // dragged over once more. That gives one pair for b and two for top.
        EXPECT_EQ(hook.over, (std::vector<Pair>{{a, b}, {a, top}, {a, top}}));
        EXPECT_EQ(hook.dropped, (std::vector<Pair>{{a, top}}));
        return dlgid::Ok;
    });
}

TEST(DialogLayout, DialogUnitsFollowTheFont) {
    Dialog dlg(dlgt_Desc());
    dlgt_Run(dlg, [](Dialog& d) {
        platform::Size base = d.BaseUnits();
        EXPECT_GT(base.cx, 0);
        EXPECT_GT(base.cy, 0);
        // Four horizontal dialog units make one base width and eight vertical ones make one base
        // height, so 40 units are 10 widths and 16 units are 2 heights.
        EXPECT_EQ(base.cx * 10, d.DialogUnitsToPixelsX(40));
        EXPECT_EQ(base.cy * 2, d.DialogUnitsToPixelsY(16));
        // 40 is a multiple of 4, so no rounding comes into the way there and back.
        EXPECT_EQ(40, d.PixelsToDialogUnitsX(d.DialogUnitsToPixelsX(40)));
        // The panel is as wide as the description's 220 units; the caption and frame are not
        // counted.
        EXPECT_EQ(d.MapDialogRect({0, 0, 220, 160}).right, d.PanelSize().cx);
        // A combo's height in a description is how far its list drops; the
        // field itself is one line high.
        const platform::Rect combo = d.GetItemRect(107), described = d.MapDialogRect({7, 84, 87, 144});
        EXPECT_EQ(combo.left, described.left);
        EXPECT_EQ(combo.top, described.top);
        EXPECT_EQ(combo.right, described.right);
        // The description gives 60 units of height, from 84 to 144. A field of one line must stay
        // below half of that.
        EXPECT_LT(combo.Height(), described.Height() / 2);
        // Controls added at run time in pixels, as the message box adds its buttons.
        EXPECT_TRUE(d.AddControlPixels({ControlKind::Button, 300, "&Yes", 0, 0, 0, 0, 0}, {10, 20, 70, 45}));
        // An id can be used once: the second 300 is refused, and the first keeps its place and
        // size.
        EXPECT_FALSE(d.AddControlPixels({ControlKind::Button, 300, "dup", 0, 0, 0, 0, 0}, {0, 0, 5, 5}));
        EXPECT_EQ((platform::Rect{10, 20, 70, 45}), d.GetItemRect(300));
        d.AddControlPixels({ControlKind::Icon, 301, "", 0, 0, 0, 0, 0}, {8, 8, 40, 40});
        d.SetIcon(301, platform::StandardIcon::Error);
        // With WordBreak, 60 is the widest a line may be. The second call measures one unbroken
        // word, as the height of a single line to compare with.
        platform::Size text = d.MeasureText(100, "word word word word word word", 60, platform::measure::WordBreak);
        platform::Size line = d.MeasureText(100, "word", 0, 0);
        EXPECT_LE(text.cx, 60);
        EXPECT_GT(text.cy, line.cy);  // wrapped onto several lines
        EXPECT_TRUE(d.RemoveControl(300));
        EXPECT_FALSE(d.HasControl(300));
        return dlgid::Ok;
    });
}

// Placement: centred by default; a position set in OnInitDialog (the
// remembered one) wins; the rectangle can be read back when closing.
class dlgt_Placed : public Dialog {
public:
    using Dialog::Dialog;
    bool place = false;
    // Filled while the dialog closes and read by the test after the run.
    platform::Rect closing;
    bool OnInitDialog() override {
        if (place) {
            // The size comes from the window as built, so Move changes the position alone: the
            // right edge is 40 plus the width.
            platform::Rect r = WindowRect();
            Move({40, 50, 40 + r.Width(), 50 + r.Height()});
        }
        return true;
    }
    void OnOK() override {
        // Read before the base call, while the dialog is still open at the place the user left it.
        closing = WindowRect();
        Dialog::OnOK();
    }
};

TEST(DialogPlacement, CentredOrPlacedAndReadBack) {
    // The dialog is centred in the work area, which may be smaller than the screen and need not
    // start at 0.
    platform::Rect work = platform::Application::Instance()->Metrics().workArea;
    dlgt_Placed centred(dlgt_Desc());
    dlgt_Run(centred, [](Dialog&) { return dlgid::Ok; });
    int mid = centred.closing.left + centred.closing.Width() / 2;
    // Up to 2 pixels of difference are allowed, since halving odd widths drops a fraction.
    EXPECT_LE(std::abs(mid - (work.left + work.Width() / 2)), 2);

    dlgt_Placed placed(dlgt_Desc());
    placed.place = true;
    dlgt_Run(placed, [](Dialog&) { return dlgid::Ok; });
    // The position set during set-up must win over the centring.
    EXPECT_EQ(40, placed.closing.left);
    EXPECT_EQ(50, placed.closing.top);
}

// Owner-drawn controls paint through the panel's OnDrawItem with a surface.
class dlgt_OwnerDraw : public Dialog {
public:
    using Dialog::Dialog;
    int drawn = 0;
    // The index of the combo item last drawn, or -1 if none was.
    int comboItemDrawn = -1;
    platform::Rect lastRect;
    // The handler serves both owner-drawn controls, so it goes by id. The combo part records the
    // item index; the rest is for button 85 and needs a surface to paint on.
    void OnDrawItem(platform::DrawItemInfo& item) override {
        if (item.id == 86 && item.surface) comboItemDrawn = item.item;
        if (item.id != 85 || !item.surface) return;
        ++drawn;
        lastRect = item.rect;
        item.surface->FillRect(item.rect, platform::MakeColor(0, 255, 0));
    }
};

TEST(DialogOwnerDraw, ButtonAndComboPaintThroughOnDrawItem) {
    dlgt_OwnerDraw dlg(dlgt_AllKinds());
    dlgt_Run(dlg, [&](Dialog& d) {
        d.Add(86, "solid");
        d.Add(86, "dashed");
        // Item 1 is chosen so that drawing item 0 by mistake would show in the check.
        d.SetSel(86, 1);
        d.Redraw(85);
        d.Redraw(86);
        // Redraw asks for painting; the pump lets it happen before the run ends.
        platform::Application::Instance()->PumpEvents();
        return dlgid::Ok;
    });
    // The number of paints is left open, since showing the dialog may paint the button as well as
    // the Redraw.
    EXPECT_GT(dlg.drawn, 0);
    EXPECT_EQ(1, dlg.comboItemDrawn);  // the closed combo shows its current item
    platform::Rect r = dlg.GetItemRect(85);
    // Sizes are compared and positions are not, so the check does not depend on where the drawing
    // rectangle has its origin.
    EXPECT_EQ(r.Width(), dlg.lastRect.Width());
    EXPECT_EQ(r.Height(), dlg.lastRect.Height());
}

}  // namespace
