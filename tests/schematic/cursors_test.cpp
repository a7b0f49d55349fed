// The schematic's cursor rule and its cross-hair.
#include <gtest/gtest.h>

#include "schematic/cursors.h"

namespace {

// Checks cursor choice and cross-hair drawing without a main window. The first test fills
// CursorSituation values by hand and compares the id that ChooseSchematicCursor returns. The
// second checks the line geometry, then carries one CrossHairState through moves, nested hides and
// a point off the pane, so its steps depend on their order.
TEST(SchematicCursors, TheRuleByItsOrder) {
    struct Case {
        const char* what;
        CursorSituation s;
        int cursor;
    };
    // Sets inPane because with it false the same mode 17564 gives the arrow instead of the wire
    // cursor, as the "outside" row shows.
    auto in = [](int mode) {
        CursorSituation s;
        s.inPane = true;
        s.mode = mode;
        return s;
    };
    // Except for ghost, these start from mode 17564, which alone gives kCursorWire; a different
    // result therefore shows that the one field changed below outranks the mode.
    CursorSituation wait = in(17564), probeRun = in(17564), split = in(17564), probe = in(17564), shift = in(17564),
                    analysis = in(17564), outside = in(17564), ghost = in(17562);
    wait.waitCount = 1;
    probeRun.probeRunInProgress = true;
    split.splitBar = 2;
    probe.probeCursor = ProbeCursorId('V');
    shift.shiftOrCtrl = true;
    analysis.analysisActive = true;
    outside.inPane = false;
    ghost.ghostReplacesCursor = true;
    const Case cases[] = {
        {"wire mode", in(17564), kCursorWire},
        {"wire mode with Shift held shows Select", shift, kCursorSelect},
        {"nothing while a wait cursor is up", wait, kCursorLeaveAlone},
        {"a probe run in progress", probeRun, kCursorSystemWait},
        {"the vertical split bar", split, kCursorSystemSizeWE},
        {"the probe's quantity", probe, 1919},
        {"during an analysis", analysis, kCursorSystemArrow},
        {"outside the panes", outside, kCursorSystemArrow},
        {"the component ghost replaces the cursor", ghost, kCursorHidden},
        {"a brace mode", in(17574), 1908},
        {"an unknown mode", in(12345), kCursorSystemArrow},
    };
    for (const Case& k : cases) EXPECT_EQ(ChooseSchematicCursor(k.s), k.cursor) << k.what;
    EXPECT_EQ(ProbeCursorId('Z'), 0);
    EXPECT_EQ(CursorShapeOf(kCursorHidden), platform::CursorShape::Blank);
    EXPECT_EQ(CursorShapeOf(kCursorSystemSizeNS), platform::CursorShape::SizeNS);
}

TEST(SchematicCursors, CrossHairLinesCrossThePaneAndLeaveNoTrace) {
    platform::Point line[4];
    // The rectangle's right and bottom are exclusive, so the horizontal line ends at x 109, not
    // 110, and the vertical one at y 219, not 220.
    CrossHairLines(platform::Rect{10, 20, 110, 220}, platform::Point{50, 60}, line);
    EXPECT_EQ(line[0], (platform::Point{10, 60}));
    EXPECT_EQ(line[1], (platform::Point{109, 60}));
    EXPECT_EQ(line[2], (platform::Point{50, 20}));
    EXPECT_EQ(line[3], (platform::Point{50, 219}));

    platform::Window window;
    CrossHairState state;
    const platform::Rect pane{0, 0, 100, 100};
    DrawCrossHair(window, state, pane, platform::Point{10, 10});
    EXPECT_EQ(window.Overlay().Marks().size(), 2u);
    // Moving draws the new lines after taking the old ones off.
    DrawCrossHair(window, state, pane, platform::Point{20, 30});
    // Two marks and not four show that the lines at (10, 10) were removed.
    EXPECT_EQ(window.Overlay().Marks().size(), 2u);
    // Hidden around a dialog: off the screen, and not drawn until the last end.
    BeginCrossHairHide(window, state);
    // A second hide nests in the first, which is why two ends follow before drawing is expected to
    // work again.
    BeginCrossHairHide(window, state);
    EXPECT_TRUE(window.Overlay().IsEmpty());
    DrawCrossHair(window, state, pane, platform::Point{20, 30});
    EXPECT_TRUE(window.Overlay().IsEmpty());
    EndCrossHairHide(state);
    EndCrossHairHide(state);
    DrawCrossHair(window, state, pane, platform::Point{20, 30});
    EXPECT_EQ(window.Overlay().Marks().size(), 2u);
    // A point outside the pane draws nothing.
    DrawCrossHair(window, state, pane, platform::Point{200, 30});
    // The lines from (20, 30) must go too, although x 200 lies outside the pane and no new ones
    // replace them.
    EXPECT_TRUE(window.Overlay().IsEmpty());
}

}  // namespace
