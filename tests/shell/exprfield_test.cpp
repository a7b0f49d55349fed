// Expression fields: brackets coloured by depth, read back from the field's
// format runs and from its pixels; the right button's report and menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/result.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "shell/ui/colortable.h"
#include "shell/ui/exprfield.h"
#include "tests/support/test_reporter.h"

namespace {

using platform::CharFormat;
using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;

// The second control exists so that the focus can sit somewhere other than the expression field
// before a test acts on it.
constexpr int kField = 101;
constexpr int kPlain = 102;

platform::DialogDesc ef_Desc() {
    platform::DialogDesc d;
    d.caption = "Expression";
    d.cx = 240;
    d.cy = 80;
    d.controls = {ControlDesc{ControlKind::RichEdit, kField, "", 5, 5, 230, 30, 0},
                  ControlDesc{ControlKind::Edit, kPlain, "", 5, 45, 100, 12, 0}};
    return d;
}

// A dialog that records what its controls tell it.
class ef_Dialog : public platform::Dialog {
public:
    ef_Dialog() : platform::Dialog(ef_Desc()) {}
    // Reports pile up in arrival order from the moment the dialog exists. A test that counts or
    // searches them clears the list just before the step it examines.
    void OnControl(int id, Notify what) override { seen.push_back({id, what}); }
    std::vector<std::pair<int, Notify>> seen;
};

// Each test gets a live modeless dialog with two empty controls. The field objects are created
// inside the tests and attach to the control by id, so the same control can be hooked by one
// object after another.
class ExprField : public ::testing::Test {
protected:
    void SetUp() override {
        // The colour table has to be filled before Bracket() or the field reads a row of it.
        InitColorTable();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a dialog that was not created.
        ASSERT_TRUE(dlg.CreateModeless());
        platform::Application::Instance()->PumpEvents();
    }
    void TearDown() override { dlg.DestroyDialog(); }

    // The format of every character, as the field reports its runs.
    std::vector<CharFormat> Formats() const {
        // Characters that no run covers keep a default CharFormat, which is what an uncoloured
        // character is expected to have. The second bound in the loop stops a run that reaches
        // past the text from writing outside the vector.
        std::vector<CharFormat> out(static_cast<size_t>(dlg.TextLength(kField)));
        for (const platform::FormatRun& run : dlg.GetFormatRuns(kField))
            for (int i = run.start; i < run.start + run.length && i < static_cast<int>(out.size()); ++i)
                out[static_cast<size_t>(i)] = run.format;
        return out;
    }
    // The colour comes from the table itself, so the expectations follow a changed palette; only
    // the choice of row is fixed by the tests.
    static CharFormat Bracket(int row) {
        CharFormat f;
        f.autoColor = false;
        f.bold = true;
        f.color = GetColorRow(row)->color;
        return f;
    }

    ef_Dialog dlg;
};

// An opening bracket raises the depth and takes the row of the new depth; a closing one takes the
// row of the current depth and then lowers it. In "a*(b+(c))" the brackets at 2 and 5 get rows 1
// and 2, and those at 7 and 8 get rows 2 and 1. At depth 0 or below a bracket stays uncoloured.
TEST_F(ExprField, BracketsTakeTheColourOfTheirDepth) {
    CExprRichEdit field;
    ASSERT_TRUE(field.Attach(dlg, kField));
    ASSERT_TRUE(InitExprRichEdit(field));
    // Twelve levels are one more than the rows 1 to 11, so the deepest pair shows how the rows
    // wrap. Its expected colours are computed in the loop below, not listed in the table.
    const std::string twelve = std::string(12, '(') + "x" + std::string(12, ')');
    const struct {
        std::string text;
        std::vector<std::pair<int, int>> coloured;  // character, colour row
    } cases[] = {
        {"a*(b+(c))", {{2, 1}, {5, 2}, {7, 2}, {8, 1}}},
        {")(", {}},                                       // the depth goes to -1 and back to 0
        {"(a))(((b)", {{0, 1}, {2, 1}, {5, 1}, {6, 2}, {8, 2}}},  // a stray ")" leaves the next "(" at depth 0
        {twelve, {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Typing recolours through the field's own change handling.
        dlg.UserSetText(kField, c.text);
        const std::vector<CharFormat> formats = Formats();
        // This must be fatal, because the comparison below indexes the expected formats by the
        // position in the reported ones.
        ASSERT_EQ(formats.size(), c.text.size()) << c.text;
        std::vector<CharFormat> expected(c.text.size());
        // Every character not listed is expected in the default format, so a bracket coloured by
        // mistake fails as surely as one left plain.
        for (const auto& [at, row] : c.coloured) expected[static_cast<size_t>(at)] = Bracket(row);
        if (c.text == twelve)
            for (int d = 1; d <= 12; ++d) {
                // The text has 25 characters, so depth d opens at index d - 1 and closes at 25 -
                // d. Depth 1 sits at 0 and 24, and depth 12 at 11 and 13, where 12 % 12 gives row
                // 0.
                expected[static_cast<size_t>(d - 1)] = Bracket(d % 12);
                expected[static_cast<size_t>(25 - d)] = Bracket(d % 12);
            }
        for (size_t i = 0; i < formats.size(); ++i) EXPECT_TRUE(formats[i] == expected[i]) << c.text << " at " << i;
    }
    EXPECT_TRUE(dlg.GetFormatRuns(kField).empty());  // the empty field has nothing to format
}

TEST_F(ExprField, RecolouringKeepsTheSelectionAndCodeChangesRecolourToo) {
    CExprRichEdit field;
    ASSERT_TRUE(field.Attach(dlg, kField));
    dlg.SetText(kField, "f(x)+g(y)");
    dlg.SelectText(kField, 2, 3);
    // The selection covers just the "x", from 2 up to but not including 3. Colouring the brackets
    // on both sides of it must not move it.
    field.ColorBrackets();
    int start = -1, end = -1;
    dlg.GetTextSelection(kField, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 3);
    EXPECT_TRUE(Formats()[1] == Bracket(1));
    // Text set by code is recoloured, but the dialog hears only of user changes.
    dlg.seen.clear();
    // There is no ColorBrackets() call here, so the new colours can only come from the attached
    // field reacting to the change. Index 1 is now the second opening bracket, hence row 2.
    dlg.SetText(kField, "((z))");
    EXPECT_TRUE(Formats()[1] == Bracket(2));
    EXPECT_TRUE(dlg.seen.empty());
    dlg.UserSetText(kField, "(w)");
    // Exactly one report is expected: the recolouring that follows the user's change must not look
    // like a further change to the dialog.
    ASSERT_EQ(dlg.seen.size(), 1u);
    EXPECT_EQ(dlg.seen[0].second, Notify::TextChanged);
}

TEST_F(ExprField, ColouredBracketShowsOnScreen) {
    CExprRichEdit field;
    ASSERT_TRUE(field.Attach(dlg, kField));
    // Pixels are compared for exact equality below, so blended glyph edges do not count. A tall
    // font leaves strokes wide enough to hold pixels of the pure colour.
    dlg.SetControlFont(kField, platform::FontDesc{"", -28});
    dlg.UserSetText(kField, "((((((");
    platform::Application::Instance()->PumpEvents();
    const platform::Image image = dlg.GrabControl(kField);
    ASSERT_FALSE(image.IsNull());
    // Depth 4 is colour row 4; some pixel of the field must show it.
    const platform::Color wanted = GetColorRow(4)->color;
    // If both rows held the same colour, pixels drawn in row 0 would count as hits and the search
    // would prove nothing.
    ASSERT_NE(wanted, GetColorRow(0)->color);
    long long hits = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) hits += image.PixelAt(x, y) == wanted;
    EXPECT_GT(hits, 3);
}

TEST_F(ExprField, RightButtonIsReportedToTheDialog) {
    CExprRichEditNotify field;
    ASSERT_TRUE(field.Attach(dlg, kField));
    // The focus starts on the other control, so finding it on the field afterwards shows that the
    // right button moved it.
    dlg.FocusControl(kPlain);
    dlg.seen.clear();
    dlg.UserRightButton(kField);
    // Pumping first lets the check accept a report that is sent at once as well as one that goes
    // through the event queue.
    platform::Application::Instance()->PumpEvents();
    EXPECT_EQ(dlg.FocusedId(), kField);
    bool reported = false;
    for (const auto& [id, what] : dlg.seen) reported |= id == kField && what == Notify::RightButton;
    EXPECT_TRUE(reported);
    // A plain expression field keeps its right button to itself.
    CExprRichEdit plain;
    ASSERT_TRUE(plain.Attach(dlg, kField));  // takes the control over
    EXPECT_EQ(field.HookPanel(), nullptr);
    dlg.seen.clear();
    dlg.UserRightButton(kField);
    for (const auto& [id, what] : dlg.seen) EXPECT_NE(what, Notify::RightButton);
}

TEST_F(ExprField, MenuFieldAsksTheAnalysisLayerAndTypesTheChoice) {
    struct Menus : ExpressionMenuPort {
        int BuildExpressionMenu(CMenu2& menu) override {
            ++builds;
            menu.AddItem(7, "V(OUT)");
            return 0;
        }
        bool HandleExpressionMenuCommand(platform::ControlPanel& parent, int command, CExprRichEdit& field,
                                         CMenu2& menu, const std::string& x) override {
            // The handler receives the panel the field is hooked to, and "?" as the last argument,
            // since this test gives the field no other text for it.
            EXPECT_EQ(field.HookPanel(), &parent);
            EXPECT_EQ(x, "?");
            // The item text is looked up by command id, so 7 yields "V(OUT)". It is appended
            // through the user's route, as if it had been typed.
            parent.UserSetText(field.HookId(), parent.GetText(field.HookId()) + menu.ItemText(command));
            return true;
        }
        int builds = 0;
    };
    // Overriding TrackMenu replaces the popup with an immediate choice of the first item, so no
    // menu has to be shown or clicked.
    struct Field : CExprRichEditMenu {
        int TrackMenu(CMenu2& menu, platform::Point) override { return menu.ItemAt(0).id; }
    };
    {
        // Without the analysis layer the menu cannot be made: said so, nothing else happens.
        std::vector<int> codes;
        // The reporter and the first field live only in this block, so the second half starts with
        // neither in place.
        ScopedTestReporter reporter([&](const MessageRequest& r) {
            codes.push_back(r.code());
            return 0;
        });
        Field field;
        ASSERT_TRUE(field.Attach(dlg, kField));
        dlg.UserRightButton(kField);
        EXPECT_EQ(codes, std::vector<int>{kResultNotBuilt});
        EXPECT_TRUE(field.Popup().IsEmpty());
    }
    Menus menus;
    // The port is registered by address for the whole process. The local object therefore has to
    // outlive the field that uses it, and the former port is put back at the end.
    ExpressionMenuPort* previous = InstallExpressionMenus(&menus);
    Field field;
    ASSERT_TRUE(field.Attach(dlg, kField));
    dlg.SetText(kField, "2*");
    dlg.UserRightButton(kField);
    dlg.UserRightButton(kField);
    EXPECT_EQ(menus.builds, 1);  // built once per field
    EXPECT_EQ(dlg.GetText(kField), "2*V(OUT)V(OUT)");
    InstallExpressionMenus(previous);
}

TEST_F(ExprField, EditGoesWithItsObjectAndSelectAllSelectsEverything) {
    {
        // The object owns the control it creates: leaving the block removes control 120 from the
        // dialog, which is checked right after it.
        CEdit2 edit;
        ASSERT_TRUE(edit.Create(dlg, ControlDesc{ControlKind::Edit, 120, "cell", 5, 60, 50, 12, 0}));
        SelectAllEditText(dlg, 120);
        int start = -1, end = -1;
        dlg.GetTextSelection(120, &start, &end);
        EXPECT_EQ(start, 0);
        // The end of a selection is exclusive, so all four characters of "cell" give 0 and 4.
        EXPECT_EQ(end, 4);
    }
    EXPECT_FALSE(dlg.HasControl(120));
    dlg.SetText(kField, "a+b");
    SelectAllRichEditText(dlg, kField);
    int start = -1, end = -1;
    dlg.GetTextSelection(kField, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    // A field that outlives its dialog's controls is simply detached.
    CExprRichEdit field;
    ASSERT_TRUE(field.Attach(dlg, kField));
    // TearDown calls DestroyDialog again after this test, so a second call on a destroyed dialog
    // has to be harmless.
    dlg.DestroyDialog();
    EXPECT_EQ(field.HookPanel(), nullptr);
}

}  // namespace
