// Grid texts added one at a time or as numbered arrays, and the change of an
// edited text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/undo.h"
#include "shell/document.h"
#include "schematic/gridtext.h"
#include "tests/schematic/geom_fixture.h"

namespace {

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
        EXPECT_EQ(AddGridTexts(*c.doc, 0, k.at, values, k.array, false, false), static_cast<int>(k.placed.size()))
            << k.what;
        EXPECT_EQ(gtt_Texts(*c.doc), k.placed) << k.what;
        for (PoolItem* i = c.doc->gridTexts.first; i; i = i->next)
            EXPECT_TRUE(static_cast<GridTextObject*>(i)->IsSelected()) << k.what;
    }
}

TEST(GridTextArrays, InstanceCountsAndNumbering) {
    struct Count {
        int64_t x, y;
        int result;
    };
    for (const Count& k : {Count{32, 32, 0}, Count{33, 32, kMsgGridTextInstances}, Count{1, 1, 0},
                           Count{0, 5, kMsgGridTextInstances}, Count{1, 1025, kMsgGridTextInstances},
                           Count{-1, -1, kMsgGridTextInstances}, Count{4294967295LL, 1, kMsgGridTextInstances}})
        EXPECT_EQ(CheckGridTextArray(GridTextArray{k.x, k.y, 5, 2}), k.result) << k.x << "x" << k.y;
    struct Next {
        const char* in;
        const char* out;
    };
    for (const Next& k : {Next{"N9", "N10"}, Next{"OUT", "OUT1"}, Next{"A007", "A8"}, Next{"", "1"}, Next{"X1Y", "X1Y1"}})
        EXPECT_EQ(NextNumberedText(k.in), k.out) << k.in;
}

TEST(GridTextArrays, FlagsNeverNameANode) {
    schtest::Circuit c;
    GridTextValues values = NewGridTextValues(*c.doc);
    values.text = "OUT";
    ASSERT_EQ(AddGridTexts(*c.doc, 0, SchPoint{4, 4}, values, GridTextArray{2, 1, 5, 2}, true, true), 2);
    for (PoolItem* i = c.doc->gridTexts.first; i; i = i->next) {
        const auto* t = static_cast<GridTextObject*>(i);
        EXPECT_TRUE(t->flags & kGridTextIsFlag);
        EXPECT_FALSE(t->flags & kGridTextNamesNode);
    }
    // A grid text of one word names its node; with node snap it lands on the wire.
    c.Wire(20, 20, 30, 20);
    values.text = "IN";
    ASSERT_EQ(AddGridTexts(*c.doc, 0, SchPoint{21, 21}, values, GridTextArray{}, false, true), 1);
    const auto* in = static_cast<GridTextObject*>(c.doc->gridTexts.first);
    EXPECT_TRUE(in->flags & kGridTextNamesNode);
    EXPECT_EQ(in->x, 21);
    EXPECT_EQ(in->y, 20);
}

TEST(GridTextArrays, ApplyTakesOneUndoStepAndCancelRestores) {
    schtest::Circuit c;
    UseCircuitUndoEntries(*c.doc);
    // Undo steps are kept for documents with a view.
    CMDIView view;
    c.doc->mainView = &view;
    struct Detach {
        CCirDoc* doc;
        ~Detach() { doc->mainView = nullptr; }
    } detach{c.doc.get()};
    GridTextObject* t = c.Text("OLD", 5, 5);
    const GridTextValues before = GridTextValuesOf(*t);
    GridTextValues edited = before;
    edited.text = "NEW\r\n";
    edited.borderColor = 4;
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
