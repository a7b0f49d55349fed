// Grid texts added one at a time or as numbered arrays, and the change of an
// edited text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/undo.h"
#include "shell/document.h"
#include "schematic/gridtext.h"
#include "schematic/gridtextsheet.h"
#include "tests/support/test_reporter.h"
#include "platform/dialog.h"
#include <functional>
#include "tests/schematic/geom_fixture.h"

namespace {

// Checks how grid texts are numbered, placed, flagged and changed, first by calling the schematic
// functions directly and then by answering the property sheet as a user would. Tests that need a
// document build a fresh Circuit and read the outcome from its gridTexts list, where the newest
// text is the head. Undo steps are counted in the document's pool, because an Apply followed by
// Cancel must cost one step and no more.
struct gtt_Placed {
    std::string text;
    int x, y;
    bool operator==(const gtt_Placed&) const = default;
};

// The page's texts in the order they were made (new texts go to the head).
std::vector<gtt_Placed> gtt_Texts(const CCirDoc& doc) {
    std::vector<gtt_Placed> out;
    for (PoolItem* i = doc.gridTexts.first; i; i = i->next) {
        const auto* t = static_cast<const GridTextObject*>(i);
        // Inserting at the front turns the newest-first list into creation order. A null text
        // becomes "", since a std::string must not be built from a null pointer.
        out.insert(out.begin(), gtt_Placed{t->text ? t->text : "", t->x, t->y});
    }
    return out;
}

TEST(GridTextArrays, CopiesAreNumberedAndPlacedRowByRow) {
    struct Case {
        const char* what;
        const char* text;
        GridTextArray array;
        SchPoint at;
        std::vector<gtt_Placed> placed;
    };
    // An array holds the counts in x and y, then the pitches. {3, 2, 5, 2} at (10, 10) gives x =
    // 10, 15, 20 on row 10 and again on row 12, numbered on through the second row. Positions stop
    // at 1: with pitch -8 the third copy would be at 10 - 16 = -6 and lands on 1.
    const Case cases[] = {
        {"three by two", "R1", {3, 2, 5, 2}, {10, 10},
         {{"R1", 10, 10}, {"R2", 15, 10}, {"R3", 20, 10}, {"R4", 10, 12}, {"R5", 15, 12}, {"R6", 20, 12}}},
        {"a pitch to the left stops at x = 1", "N9", {3, 1, -8, 2}, {10, 4}, {{"N9", 10, 4}, {"N10", 2, 4}, {"N11", 1, 4}}},
        {"a row above y = 1 stays at 1", "OUT", {1, 2, 5, -9}, {3, 5}, {{"OUT", 3, 5}, {"OUT1", 3, 1}}},
        {"trailing line breaks go", "A\r\n\r\n", {1, 1, 5, 2}, {2, 2}, {{"A", 2, 2}}},
        {"an empty text makes nothing", "", {2, 2, 5, 2}, {2, 2}, {}},
    };
    for (const Case& k : cases) {
        schtest::Circuit c;
        GridTextValues values = NewGridTextValues(*c.doc);
        values.text = k.text;
        // The return value is the number of texts made, so the empty text must give 0. The last
        // two arguments ask for a flag and for snapping to a node.
        EXPECT_EQ(AddGridTexts(*c.doc, 0, k.at, values, k.array, false, false), static_cast<int>(k.placed.size()))
            << k.what;
        EXPECT_EQ(gtt_Texts(*c.doc), k.placed) << k.what;
        // All copies are left selected, not just the last one.
        for (PoolItem* i = c.doc->gridTexts.first; i; i = i->next)
            EXPECT_TRUE(static_cast<GridTextObject*>(i)->IsSelected()) << k.what;
    }
}

TEST(GridTextArrays, InstanceCountsAndNumbering) {
    struct Count {
        // The counts are 64 bits wide so that 4294967295 arrives as itself; cut to 32 bits it
        // would no longer be the same number.
        int64_t x, y;
        int result;
    };
    // The limit is on the product: 32 x 32 = 1024 passes, while 33 x 32 = 1056 and 1 x 1025 do
    // not. Each count must also be at least 1 by itself, as -1 x -1 would otherwise pass with a
    // product of 1.
    for (const Count& k : {Count{32, 32, 0}, Count{33, 32, kMsgGridTextInstances}, Count{1, 1, 0},
                           Count{0, 5, kMsgGridTextInstances}, Count{1, 1025, kMsgGridTextInstances},
                           Count{-1, -1, kMsgGridTextInstances}, Count{4294967295LL, 1, kMsgGridTextInstances}})
        EXPECT_EQ(CheckGridTextArray(GridTextArray{k.x, k.y, 5, 2}), k.result) << k.x << "x" << k.y;
    struct Next {
        const char* in;
        const char* out;
    };
    // Only digits at the very end count as the number. They are read as a value, so "A007" loses
    // its zeros and becomes "A8"; without trailing digits a 1 is appended, even when a digit
    // stands further inside, as in "X1Y".
    for (const Next& k : {Next{"N9", "N10"}, Next{"OUT", "OUT1"}, Next{"A007", "A8"}, Next{"", "1"}, Next{"X1Y", "X1Y1"}})
        EXPECT_EQ(NextNumberedText(k.in), k.out) << k.in;
}

TEST(GridTextArrays, FlagsNeverNameANode) {
    schtest::Circuit c;
    GridTextValues values = NewGridTextValues(*c.doc);
    values.text = "OUT";
    // "OUT" is a single word and would name a node as a grid text; being a flag is what prevents
    // it.
    ASSERT_EQ(AddGridTexts(*c.doc, 0, SchPoint{4, 4}, values, GridTextArray{2, 1, 5, 2}, true, true), 2);
    for (PoolItem* i = c.doc->gridTexts.first; i; i = i->next) {
        const auto* t = static_cast<GridTextObject*>(i);
        EXPECT_TRUE(t->flags & kGridTextIsFlag);
        EXPECT_FALSE(t->flags & kGridTextNamesNode);
    }
    // A grid text of one word names its node; with node snap it lands on the wire.
    c.Wire(20, 20, 30, 20);
    values.text = "IN";
    // The wire runs along y = 20, so the text asked for at (21, 21) moves up by one and keeps its
    // x. A default array makes a single copy.
    ASSERT_EQ(AddGridTexts(*c.doc, 0, SchPoint{21, 21}, values, GridTextArray{}, false, true), 1);
    const auto* in = static_cast<GridTextObject*>(c.doc->gridTexts.first);
    EXPECT_TRUE(in->flags & kGridTextNamesNode);
    EXPECT_EQ(in->x, 21);
    EXPECT_EQ(in->y, 20);
}

TEST(GridTextArrays, ApplyTakesOneUndoStepAndCancelRestores) {
    schtest::Circuit c;
    schtest::UndoView undo(*c.doc);
    GridTextObject* t = c.Text("OLD", 5, 5);
    // The copy has to be taken before the first change, because it is what Cancel hands back
    // later.
    const GridTextValues before = GridTextValuesOf(*t);
    GridTextValues edited = before;
    edited.text = "NEW\r\n";
    edited.borderColor = 4;
    // Goes in as true to ask for an undo step and comes back false once the step is taken. The
    // same variable is passed to the second call, which therefore adds none.
    bool undoPending = true;
    ApplyGridTextChange(*c.doc, *t, edited, &undoPending, nullptr);
    EXPECT_FALSE(undoPending);
    EXPECT_STREQ(t->text, "NEW");
    EXPECT_EQ(t->borderColor, 4);
    const int steps = c.doc->undoPool.count;
    EXPECT_EQ(steps, 1);
    // Cancel after Apply: the values from before the sheet, no second step.
    ApplyGridTextChange(*c.doc, *t, before, &undoPending, nullptr);
    EXPECT_STREQ(t->text, "OLD");
    EXPECT_EQ(t->borderColor, 74);
    EXPECT_EQ(c.doc->undoPool.count, steps);
}

}  // namespace

// ---- the sheet -------------------------------------------------------------------------------------

namespace {

using SheetAct = std::function<int(CGridTextSheet&)>;

// Runs the sheet of a new text or flag at (10, 10); `act` answers it.
int gtt_Add(schtest::Circuit& c, bool flag, const SheetAct& act) {
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* sheet = dynamic_cast<CGridTextSheet*>(&r);
        // Any other dialog that turns up is answered with Failed and not edited as if it were the
        // sheet.
        return sheet ? act(*sheet) : platform::dlgid::Failed;
    });
    return AddGridTextAt(*c.doc, nullptr, 0, SchPoint{10, 10}, flag);
}

TEST(GridTextSheet, AddingAnArrayFromTheSteppingPage) {
    schtest::Circuit c;
    std::vector<int> reported;
    // Collects the message codes so that the refusal can be checked by its number.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        reported.push_back(r.code());
        return 0;
    });
    int pages = 0;
    std::vector<std::string> faults;
    auto fill = [&](CGridTextSheet& sheet, const char* x, const char* y) {
        pages = sheet.PageCount();
        sheet.GetPage(0)->SetText(textsheet::TextEdit, "R1\r\n");
        for (int i = 0; i < sheet.PageCount(); ++i) {
            sheet.SetActivePage(i);
            for (const std::string& f : sheet.GetPage(i)->LayoutFaults()) faults.push_back(f);
        }
        // The index is asked for, not assumed, because the set of pages depends on what is being
        // added.
        auto* step = sheet.GetPage(sheet.SteppingPageIndex());
        if (!step) return platform::dlgid::Failed;
        step->SetText(textsheet::InstancesX, x);
        step->SetText(textsheet::InstancesY, y);
        sheet.PressButton(platform::dlgid::Ok);
        // A refused OK leaves the sheet open with no result yet. Cancel is returned then, so that
        // the modal call ends and nothing is added.
        return sheet.HasEnded() ? sheet.Result() : platform::dlgid::Cancel;
    };
    // 33 by 32 is refused on the Stepping page, which stays in front.
    EXPECT_EQ(gtt_Add(c, false, [&](CGridTextSheet& s) {
                  const int r = fill(s, "33", "32");
                  EXPECT_FALSE(s.HasEnded());
                  EXPECT_EQ(s.ActivePageIndex(), s.SteppingPageIndex());
                  return r;
              }),
              0);
    EXPECT_EQ(reported, std::vector<int>{kMsgGridTextInstances});
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(faults, std::vector<std::string>());
    EXPECT_EQ(c.doc->gridTexts.count, 0);
    EXPECT_EQ(gtt_Add(c, false, [&](CGridTextSheet& s) { return fill(s, "3", "2"); }), 6);
    // The last entry is the newest text. With the pitches the page starts with, 5 and 2, it lies
    // at 10 + 2 * 5 = 20 and 10 + 1 * 2 = 12.
    EXPECT_EQ(gtt_Texts(*c.doc).back(), (gtt_Placed{"R6", 20, 12}));
    // A flag's sheet has no Stepping page.
    EXPECT_EQ(gtt_Add(c, true, [&](CGridTextSheet& s) {
                  pages = s.PageCount();
                  s.GetPage(0)->SetText(textsheet::TextEdit, "GO");
                  s.PressButton(platform::dlgid::Ok);
                  return s.Result();
              }),
              1);
    EXPECT_EQ(pages, 3);
}

TEST(GridTextSheet, ApplyThenCancelPutsTheTextBack) {
    schtest::Circuit c;
    schtest::UndoView undo(*c.doc);
    GridTextObject* t = c.Text("OLD", 5, 5);
    std::string shown;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& sheet = dynamic_cast<CGridTextSheet&>(r);
        sheet.GetPage(0)->SetText(textsheet::TextEdit, "NEW");
        sheet.PressButton(platform::dlgid::Apply);
        // Read while the sheet is still open, as Apply must reach the object at once and Cancel is
        // about to undo it.
        shown = t->text;
        sheet.PressButton(platform::dlgid::Cancel);
        return sheet.Result();
    });
    EXPECT_FALSE(EditGridText(*c.doc, nullptr, *t));
    EXPECT_EQ(shown, "NEW");
    EXPECT_STREQ(t->text, "OLD");
    // Cancel restores the old text but leaves the step taken by Apply in the pool.
    EXPECT_EQ(c.doc->undoPool.count, 1);
}

}  // namespace
