// Property sheets: pages built on first activation, Apply enabled by
// modified pages, OK/Cancel reaching initialised pages only, refusals,
// and a sheet nested in a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/keys.h"
#include "platform/propsheet.h"

namespace {

using platform::ControlKind;
using platform::DialogDesc;
using platform::ModalRequest;
using platform::Notify;
using platform::PropertyPage;
using platform::PropertySheet;
namespace dlgid = platform::dlgid;

// Runs property sheets without a person at the screen and checks what their pages are told.
// psht_Run answers DoModal with a test body, which acts as the user while the sheet is up and
// returns the button to end with. The psht_Page objects log the calls they receive and copy one
// string in and out, so a test can compare both the order of calls and the stored values. Strings,
// pages and sheet live on the test's stack, and the strings must outlive the run because pages
// write through pointers to them.
DialogDesc psht_PageDesc(const std::string& caption, int editId) {
    DialogDesc d;
    d.caption = caption;
    d.cx = 180;
    d.cy = 100;
    d.controls = {
        {ControlKind::Static, -1, "Value:", 7, 9, 40, 8, 0},
        {ControlKind::Edit, editId, "", 50, 7, 80, 12, 0},
    };
    return d;
}

// A page that edits one value: loads it at init, stores it on OK/Apply,
// marks itself modified when the user types.
class psht_Page : public PropertyPage {
public:
    // The base is built before id_ and value_ are set, so the description is made from the
    // parameter editId and not from the member.
    psht_Page(const std::string& caption, int editId, std::string* value)
        : PropertyPage(psht_PageDesc(caption, editId)), id_(editId), value_(value) {}
    // Names of the received calls, oldest first; tests compare the whole list where order matters
    // and use Count where only the number does.
    std::vector<std::string> calls;
    bool refuseLeave = false;

    // Reads through value_ without a check, so a page must be given a real string. Filling the
    // field here does not mark the page modified: Apply is still disabled when a sheet has just
    // opened.
    bool OnInitDialog() override {
        calls.push_back("init");
        SetText(id_, *value_);
        return true;
    }
    bool OnSetActive() override {
        calls.push_back("active");
        return true;
    }
    // Logged before the answer is given, so a refused attempt to leave shows up in calls as well.
    // Returning false keeps the page active and stops OK before OnOK is reached.
    bool OnKillActive() override {
        calls.push_back("leave");
        return !refuseLeave;
    }
    // Runs for Apply as well as for OK, so it may be called several times in one run and must
    // leave the page usable.
    void OnOK() override {
        calls.push_back("ok");
        *value_ = GetText(id_);
    }
    // Leaves *value_ alone; since edits stay in the control until OnOK, there is nothing to undo.
    void OnCancel() override { calls.push_back("cancel"); }
    // Typing through UserSetText arrives here and enables Apply through SetModified; SetText from
    // code does not have that effect.
    void OnControl(int id, Notify what) override {
        if (id == id_ && what == Notify::TextChanged) SetModified();
    }
    int Count(const std::string& what) const { return static_cast<int>(std::count(calls.begin(), calls.end(), what)); }

private:
    int id_;
    // Not owned; the test's string, read at init and written on OK or Apply.
    std::string* value_;
};

class psht_Sheet : public PropertySheet {
public:
    using PropertySheet::PropertySheet;
    // Indexes passed to OnPageChanged. The first page shown at opening is not reported, and
    // neither is a refused switch.
    std::vector<int> changes;
    void OnPageChanged(int index) override { changes.push_back(index); }
};

// Runs the sheet with body in the user's place and returns DoModal's result, which can differ from
// what body returned: a refused OK gives Failed, and a sheet that body already ended keeps its own
// result.
int psht_Run(PropertySheet& sheet, const std::function<int(PropertySheet&)>& body) {
    // The answerer is a local, so it stays in place until DoModal has returned and is gone before
    // the next run installs its own.
    platform::ScopedModalAnswerer answer([&](ModalRequest& r) -> int {
        auto* s = dynamic_cast<PropertySheet*>(&r);
        // A modal request that is not a property sheet is answered with Failed, so body never gets
        // the wrong kind of object.
        return s ? body(*s) : dlgid::Failed;
    });
    return sheet.DoModal();
}

// A sheet opens with its first page's first field taking the keys, as a
// dialog does: what the user types goes into it, not nowhere.
TEST(PropSheet, TheFirstFieldOfTheFirstPageHasTheFocusWhenTheSheetOpens) {
    std::string a = "1k", b = "2u";
    psht_Sheet sheet("Properties");
    psht_Page p1("General", 101, &a), p2("Advanced", 201, &b);
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    // Starts as -1 so that a body that never ran fails the check below, as -1 is not 101.
    int focused = -1;
    psht_Run(sheet, [&](PropertySheet&) {
        platform::Application::Instance()->PumpEvents();
        focused = p1.FocusedId();
        return dlgid::Cancel;
    });
    EXPECT_EQ(focused, 101);
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages, round, whatever has the focus.
TEST(PropSheet, CtrlTabTurnsThePages) {
    std::string a = "1k", b = "2u";
    psht_Sheet sheet("Properties");
    psht_Page p1("General", 101, &a), p2("Advanced", 201, &b);
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    std::vector<int> seen;
    psht_Run(sheet, [&](PropertySheet& s) {
        platform::Application* app = platform::Application::Instance();
        // Starting at page 0, Ctrl+Tab goes to 1, a second one wraps to 0, and Ctrl+Shift+Tab
        // wraps backwards to 1. The casts give the list a single element type.
        for (const unsigned mods : {unsigned{platform::ModCtrl}, unsigned{platform::ModCtrl}, unsigned{platform::ModCtrl | platform::ModShift}}) {
            app->PostKeyDown(&s, platform::key::Tab, mods);
            app->PumpEvents();
            seen.push_back(s.ActivePageIndex());
        }
        return dlgid::Cancel;
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
}

// Follows two pages through a switch, an edit, Apply and the closing OK, then checks the complete
// call logs, which fix the order in which the sheet speaks to its pages.
TEST(PropSheet, TwoPagesApplyAndOk) {
    std::string a = "1k", b = "2u";
    psht_Sheet sheet("Properties");
    psht_Page p1("General", 101, &a), p2("Advanced", 201, &b);
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    int result = psht_Run(sheet, [&](PropertySheet& s) {
        EXPECT_EQ(platform::ModalKind::PropertySheet, s.Kind());
        EXPECT_EQ(0, s.ActivePageIndex());
        EXPECT_TRUE(p1.IsInitialised());
        EXPECT_FALSE(p2.IsInitialised());  // built on first activation
        EXPECT_EQ("1k", p1.GetText(101));
        EXPECT_FALSE(s.IsApplyEnabled());

        // The switch asks p1 to leave first, then initialises and activates p2.
        EXPECT_TRUE(s.UserSelectPage(1));
        EXPECT_TRUE(p2.IsInitialised());
        EXPECT_EQ("2u", p2.GetText(201));
        p2.UserSetText(201, "3u");
        EXPECT_TRUE(p2.IsModified());
        EXPECT_TRUE(s.IsApplyEnabled());

        // Asks the active page p2 to leave, then sends OnOK to both initialised pages, though only
        // p2 was modified.
        s.PressButton(dlgid::Apply);
        EXPECT_EQ("3u", b);  // written through, sheet stays open
        EXPECT_FALSE(s.HasEnded());
        EXPECT_FALSE(s.IsApplyEnabled());
        EXPECT_FALSE(p2.IsModified());

        // The closing OK stores this value all the same, because OnOK goes to initialised pages
        // whether or not they are modified.
        p1.SetText(101, "5k");  // from code: not modified
        EXPECT_FALSE(s.IsApplyEnabled());
        return dlgid::Ok;
    });
    EXPECT_EQ(dlgid::Ok, result);
    EXPECT_EQ("5k", a);
    EXPECT_EQ((std::vector<int>{1}), sheet.changes);
    // The first "ok" comes from Apply and the second from the closing OK. There is one "leave",
    // from the switch, because p1 is not the active page afterwards.
    EXPECT_EQ((std::vector<std::string>{"init", "active", "leave", "ok", "ok"}), p1.calls);
    // As the active page, p2 is asked to leave before Apply and again before OK, and Apply does
    // not send it a second "active".
    EXPECT_EQ((std::vector<std::string>{"init", "active", "leave", "ok", "leave", "ok"}), p2.calls);
}

// The tab bar takes its own room: a page's controls show whole down to its
// foot, whatever the font.
TEST(PropSheet, PagesShowWholeBelowTheTabBar) {
    std::string a = "1", b = "2";
    PropertySheet sheet("Sheet");
    psht_Page p1("One", 101, &a), p2("Two", 201, &b);
    for (psht_Page* page : {&p1, &p2}) {
        // The description is changed before the sheet runs, since the controls are built from it
        // when the page is first activated. The added button ends at 84 + 14 = 98 of the page's
        // height of 100, so a page area cut short by the tab bar would clip it.
        DialogDesc d = page->Description();
        d.controls.push_back({ControlKind::Button, 900, "Foot", 7, 84, 50, 14, 0});
        page->SetDescription(d);
    }
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    psht_Run(sheet, [&](PropertySheet& s) {
        EXPECT_EQ((std::vector<std::string>{}), p1.LayoutFaults());
        // The second page has no controls until it is activated, so its layout can be checked only
        // after the switch.
        s.UserSelectPage(1);
        EXPECT_EQ((std::vector<std::string>{}), p2.LayoutFaults());
        return dlgid::Cancel;
    });
}

TEST(PropSheet, CancelReachesOnlyInitialisedPagesOnce) {
    std::string a = "x", b = "y", c = "z";
    PropertySheet sheet("Sheet");
    psht_Page p1("One", 101, &a), p2("Two", 201, &b), p3("Three", 301, &c);
    for (PropertyPage* p :
         {static_cast<PropertyPage*>(&p1), static_cast<PropertyPage*>(&p2), static_cast<PropertyPage*>(&p3)})
        sheet.AddPage(p);
    // Opening at index 2 leaves p1 and p2 uninitialised, which is why their logs must stay empty.
    sheet.SetStartPage(2);
    int result = psht_Run(sheet, [&](PropertySheet& s) {
        EXPECT_EQ(2, s.ActivePageIndex());
        p3.UserSetText(301, "changed");
        return dlgid::Cancel;
    });
    EXPECT_EQ(dlgid::Cancel, result);
    EXPECT_EQ("z", c);  // Cancel writes nothing
    EXPECT_TRUE(p1.calls.empty());
    EXPECT_TRUE(p2.calls.empty());
    EXPECT_EQ(1, p3.Count("cancel"));
}

// One refusal from OnKillActive must block both ways out of the page: switching to another page
// and pressing OK.
TEST(PropSheet, LeavingRefusedKeepsPageAndSheetOpen) {
    std::string a = "x", b = "y";
    psht_Sheet sheet("Sheet");
    psht_Page p1("One", 101, &a), p2("Two", 201, &b);
    sheet.AddPage(&p1);
    sheet.AddPage(&p2);
    p1.refuseLeave = true;
    int result = psht_Run(sheet, [&](PropertySheet& s) {
        EXPECT_FALSE(s.UserSelectPage(1));
        EXPECT_EQ(0, s.ActivePageIndex());
        // The refusal comes before the new page is touched, so p2 is not even built.
        EXPECT_FALSE(p2.IsInitialised());
        return dlgid::Ok;  // refused as well: the sheet would stay open
    });
    // The OK answer did not end the sheet, and DoModal reports that as Failed.
    EXPECT_EQ(dlgid::Failed, result);
    EXPECT_TRUE(sheet.changes.empty());
    EXPECT_EQ(0, p1.Count("ok"));
}

TEST(PropSheet, EscCancelsAndPromptStripShowsButtonPrompts) {
    // The provider is set for the whole program, so it is taken out again at the end of the test.
    platform::SetPromptTextProvider([](int id) { return id == 2 ? std::string("Closes without saving.") : ""; });
    std::string a = "x";
    PropertySheet sheet("Sheet");
    psht_Page p1("One", 101, &a);
    sheet.AddPage(&p1);
    int result = psht_Run(sheet, [&](PropertySheet& s) {
        s.Prompt().Attach();
        // Attaching the sheet's strip links the page to it as well; both must point to the same
        // object.
        EXPECT_TRUE(p1.LinkedPromptStrip() == &s.Prompt());
        s.OnPrompt(2);
        EXPECT_EQ("Closes without saving.", s.Prompt().Text());
        platform::Application::Instance()->PostKeyDown(&s, platform::key::Escape);
        platform::Application::Instance()->PumpEvents();
        EXPECT_TRUE(s.HasEnded());
        return dlgid::Ok;  // ignored: ended already
    });
    platform::SetPromptTextProvider(nullptr);
    EXPECT_EQ(dlgid::Cancel, result);
    EXPECT_EQ(1, p1.Count("cancel"));
}

// A sheet that stays open while its own buttons act: OK and Cancel renamed
// and renumbered, one button added, Enter and Escape as a user expects.
class psht_ButtonSheet : public PropertySheet {
public:
    using PropertySheet::PropertySheet;
    // Buttons that reached OnButton, in order. Escape cancels without passing through it.
    std::vector<int> pressed;
    int cancels = 0;
    // Does not call the base, so button 106 in OK's place ends nothing; 23 closes the sheet
    // through OnCancel.
    void OnButton(int id) override {
        pressed.push_back(id);
        if (id == 23) OnCancel();
    }
    // Counts, then lets the base do the cancelling, which informs the pages and ends the sheet.
    void OnCancel() override {
        ++cancels;
        PropertySheet::OnCancel();
    }
};

TEST(PropSheet, OwnButtonsReplaceOkAndCancelAndKeysFollowThem) {
    auto* app = platform::Application::Instance();
    // A new sheet and page are used in each round, since a round ends its sheet: once by Escape,
    // once by the renumbered Close button.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        std::string a = "x";
        psht_ButtonSheet sheet("Go");
        psht_Page p1("One", 101, &a);
        sheet.AddPage(&p1);
        sheet.ShowApplyButton(false);
        sheet.ReplaceButton(dlgid::Ok, 106, "Right");
        sheet.ReplaceButton(dlgid::Cancel, 23, "Close");
        sheet.AddButton(105, "Left", 106);
        const int result = psht_Run(sheet, [&](PropertySheet& s) {
            EXPECT_FALSE(s.HasButton(dlgid::Ok) || s.HasButton(dlgid::Cancel) || s.HasButton(dlgid::Apply));
            EXPECT_EQ("Right", s.ButtonText(106));
            EXPECT_EQ("Close", s.ButtonText(23));
            s.PressButton(105);
            s.SetButtonText(105, "Go To");
            EXPECT_EQ("Go To", s.ButtonText(105));
            // Enter presses the button in OK's place, not while it is disabled.
            app->PostKeyDown(&s, platform::key::Enter);
            app->PumpEvents();
            // While 106 is disabled, neither a direct press nor Enter may reach OnButton, so its
            // id is logged once, from the earlier Enter.
            s.EnableButton(106, false);
            EXPECT_FALSE(s.IsButtonEnabled(106));
            s.PressButton(106);
            app->PostKeyDown(&s, platform::key::Enter);
            app->PumpEvents();
            EXPECT_FALSE(s.HasEnded());
            if (escape) {
                app->PostKeyDown(&s, platform::key::Escape);
                app->PumpEvents();
            } else {
                s.PressButton(23);
            }
            EXPECT_TRUE(s.HasEnded());
            return dlgid::Ok;  // ignored: ended already
        });
        EXPECT_EQ(dlgid::Cancel, result);
        EXPECT_EQ(sheet.cancels, 1);
        EXPECT_EQ(p1.Count("ok"), 0);
        EXPECT_EQ(p1.Count("cancel"), 1);
        // 105 was pressed directly and 106 by Enter. Close adds 23 because it is a button press;
        // Escape adds nothing, yet both rounds count one cancel.
        EXPECT_EQ(sheet.pressed, escape ? (std::vector<int>{105, 106}) : (std::vector<int>{105, 106, 23}));
    }
}

TEST(PropSheet, NestedSheetLivesInAPageAndNeverEndsItself) {
    std::string a = "x", b = "y";
    PropertySheet outer("Outer");
    psht_Page host("Host", 101, &a);
    outer.AddPage(&host);
    PropertySheet inner;
    psht_Page innerPage("Inner", 501, &b);
    inner.AddPage(&innerPage);
    int result = psht_Run(outer, [&](PropertySheet& s) {
        s.Prompt().Attach();
        // Done inside the body because host is by then the active, initialised page of the running
        // outer sheet.
        EXPECT_TRUE(inner.CreateInPage(host));
        EXPECT_TRUE(inner.IsInPage());
        EXPECT_TRUE(innerPage.IsInitialised());
        // The inner page shares the strip that host is linked to, so its prompts appear in the
        // outer sheet.
        EXPECT_EQ(innerPage.LinkedPromptStrip(), host.LinkedPromptStrip());
        inner.PressButton(dlgid::Ok);  // runs its pages but leaves the ending to the outer sheet
        EXPECT_FALSE(inner.HasEnded());
        EXPECT_EQ(1, innerPage.Count("ok"));
        return dlgid::Ok;
    });
    EXPECT_EQ(dlgid::Ok, result);
}

// A page that goes out of scope must take itself out of its sheet, or the sheet would keep a
// pointer to a dead object.
TEST(PropSheet, PageDestroyedBeforeSheetIsForgotten) {
    std::string a = "x", b = "y";
    PropertySheet sheet("Sheet");
    psht_Page p1("One", 101, &a);
    sheet.AddPage(&p1);
    {
        psht_Page p2("Two", 201, &b);
        sheet.AddPage(&p2);
        EXPECT_EQ(2, sheet.PageCount());
        // Page 1 is activated first, so the page destroyed afterwards is one that was really built
        // and used.
        psht_Run(sheet, [&](PropertySheet& s) {
            s.UserSelectPage(1);
            return dlgid::Ok;
        });
    }
    EXPECT_EQ(1, sheet.PageCount());
    EXPECT_EQ(&p1, sheet.GetPage(0));
    EXPECT_EQ(nullptr, sheet.GetPage(1));
    // Runs the same sheet a second time, now with the remaining page alone.
    EXPECT_EQ(dlgid::Ok, psht_Run(sheet, [](PropertySheet&) { return dlgid::Ok; }));
}

}  // namespace
