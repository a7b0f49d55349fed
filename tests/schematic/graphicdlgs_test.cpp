// The property dialogs of graphic objects: which controls each kind offers,
// that they lie apart inside the dialog, the flags and style OK stores, the
// per-kind defaults, and Change Object's undo step only on a change.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>
#include <string>

#include "document/undo.h"
#include "shell/document.h"
#include "platform/dialog.h"
#include "schematic/graphicdlgs.h"
#include "tests/schematic/geom_fixture.h"

namespace {

// Plays the user of the property dialogs of graphic objects: a ScopedModalAnswerer lambda runs
// while the dialog is modal, reads and sets its controls, and returns the id of the button that
// closes it. The answerer must therefore exist before DoModal or ChangeGraphicObject is called.
// Afterwards the tests check what OK left in the dialog's fields, in the document with its undo
// pool, and in the per-kind defaults, which outlive the dialog that set them.
int gdt_IndexOf(platform::ControlPanel& panel, int id, intptr_t data) {
    for (int i = 0; i < panel.Count(id); ++i)
        if (panel.GetItemData(id, i) == data) return i;
    return -1;
}

// The comparisons are strict, so controls that merely touch pass: a right edge at 50 and a left
// edge at 50 give 50 < 50, which is false.
bool gdt_Overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(GraphicObjectDialogs, EachKindLaysItsControlsOutApart) {
    for (int code : {1, 2, 3, 4, 5, 6, 13, 14, 15}) {
        GraphicStyle style;
        CObjectDlg dialog(code, 0, style);
        // The checks sit inside the lambda; without this flag a dialog that never reached the
        // answerer would pass with nothing checked.
        bool ran = false;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) {
            ran = true;
            EXPECT_EQ(dialog.Title(), ObjectDialogCaption(code)) << code;
            const std::vector<int> ids = dialog.ControlIds();
            const platform::Rect client = dialog.ClientRect();
            for (size_t i = 0; i < ids.size(); ++i) {
                const platform::Rect a = dialog.GetItemRect(ids[i]);
                EXPECT_FALSE(a.IsEmpty()) << code << " control " << ids[i];
                EXPECT_TRUE(a.left >= client.left && a.right <= client.right && a.top >= client.top &&
                            a.bottom <= client.bottom)
                    << code << " control " << ids[i] << " lies outside the dialog";
                // Starting at i + 1 compares each pair once and keeps a control from being held
                // against itself.
                for (size_t j = i + 1; j < ids.size(); ++j) {
                    // A closed drop-down list is one line high; its list opens over what lies below.
                    EXPECT_FALSE(gdt_Overlap(a, dialog.GetItemRect(ids[j]))) << code << ": " << ids[i] << " and " << ids[j];
                }
            }
            // Comparing with an empty list, not just testing for emptiness, makes a failure print
            // the faults themselves.
            EXPECT_EQ(dialog.LayoutFaults(), std::vector<std::string>()) << code;
            // An empty rectangle stands for a control that this kind does not offer, so each line
            // compares "is absent" with "should be absent". For code 3 the round corners control
            // must have an area, while the end style must have none.
            EXPECT_EQ(dialog.GetItemRect(objdlg::FillColor).IsEmpty(), !HasFillChoice(code)) << code;
            EXPECT_EQ(dialog.GetItemRect(objdlg::EndStyle).IsEmpty(), code != 1) << code;
            EXPECT_EQ(dialog.GetItemRect(objdlg::RoundCorners).IsEmpty(), code != 3) << code;
            return platform::dlgid::Cancel;
        });
        dialog.DoModal();
        EXPECT_TRUE(ran) << code;
    }
    EXPECT_EQ(ObjectDialogResource(4), 18807);
    // The result is a mask and not a bool: a box kind gives 0x8000, so a comparison with 1 or true
    // would fail.
    EXPECT_EQ(IsBoxGraphicKind(4), 0x8000u);
    EXPECT_EQ(IsBoxGraphicKind(1), 0u);
}

TEST(GraphicObjectDialogs, OkStoresTheChoiceAndTheKindsDefault) {
    GetObjectKindSetting(-1);
    EXPECT_EQ(GetObjectKindSetting(8), 1);
    GraphicStyle style;
    CObjectDlg line(1, 0, style);
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) {
        // The pickers open on what the object has.
        EXPECT_EQ(ComboGetSelItemData(line, objdlg::LineColor), 74);
        EXPECT_EQ(ComboGetSelItemData(line, objdlg::Weight), 0);
        line.SetSel(objdlg::BeginStyle, gdt_IndexOf(line, objdlg::BeginStyle, 0x1000));  // filled triangle
        line.SetSel(objdlg::EndStyle, gdt_IndexOf(line, objdlg::EndStyle, 0x0004));      // circle
        // SetSel takes a list index counted from zero, so index 2 is the third weight and is
        // stored as width 3.
        line.SetSel(objdlg::Weight, 2);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(line.DoModal(), platform::dlgid::Ok);
    // Both end marks share one flags word: begin mark 0x1000 and end mark 0x0004 combine to
    // 0x1004.
    EXPECT_EQ(line.flags, 0x1004);
    EXPECT_EQ(line.style.width, 3);
    EXPECT_TRUE(line.changed);
    // OK also makes these flags the default of kind 1, not only the result of this dialog.
    EXPECT_EQ(GetObjectKindSetting(1), 0x1004);
}

TEST(GraphicObjectDialogs, ChangeObjectTakesAnUndoStepOnlyForAChange) {
    schtest::Circuit c;
    schtest::UndoView undo(*c.doc);
    SchematicObject* diamond = c.Graphic(4, 2, 2, 8, 8, 1, 74);
    // Both figures start with line colour 1 and fill 74, which means no fill, so choosing fill 12
    // for the box later is a real change.
    SchematicObject* box = c.Graphic(3, 2, 2, 8, 8, 1, 74);
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        // OK with nothing edited returns 0, and must leave neither an undo step nor a modified
        // document behind.
        EXPECT_EQ(ChangeGraphicObject(*c.doc, *diamond, nullptr), 0);
    }
    EXPECT_EQ(c.doc->undoPool.count, 0);
    EXPECT_FALSE(c.doc->IsModified());
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& r) {
            // ChangeGraphicObject builds its own dialog, so the test can reach it only through the
            // request. The reference cast throws if some other dialog comes up.
            auto& d = dynamic_cast<CObjectDlg&>(r);
            d.SetCheck(objdlg::RoundCorners, 1);
            d.SetSel(objdlg::FillColor, gdt_IndexOf(d, objdlg::FillColor, 12));
            return platform::dlgid::Ok;
        });
        EXPECT_EQ(ChangeGraphicObject(*c.doc, *box, nullptr), 1);
    }
    // Two properties changed, corners and fill, yet one OK makes one undo step.
    EXPECT_EQ(c.doc->undoPool.count, 1);
    EXPECT_TRUE(c.doc->IsModified());
    EXPECT_EQ(box->styleFlags & kObjectRoundCorners, kObjectRoundCorners);
    EXPECT_EQ(box->fillColor, 12);
    // The next rectangle drawn starts with round corners.
    EXPECT_EQ(GetObjectKindSetting(3) & kObjectRoundCorners, kObjectRoundCorners);
    // A closed figure left without line and fill keeps a line.
    GraphicStyle none;
    none.color = none.fillColor = 74;
    EXPECT_EQ(StyleForKind(3, none).color, 4);
    GraphicStyle filled;
    filled.fillColor = 3;
    // Kind 5 takes no fill: the 3 asked for comes back as 74, the value for no colour.
    EXPECT_EQ(StyleForKind(5, filled).fillColor, 74);
}

}  // namespace

TEST(GraphicObjectDialogs, PolygonRowsEditPinAddAndRemovePoints) {
    // Both outputs start at 7, which the first case expects in neither, so a parser that leaves
    // one unwritten is noticed.
    int kind = 7;
    double value = 7;
    // Kind 0 is a plain number, 1 is MIN and 2 is MAX; a pinned coordinate also sets the value to
    // 0. Case and surrounding blanks do not matter, and a suffix scales the number: "2.5k" gives
    // 2500.
    for (const auto& [text, wantKind, wantValue] : std::vector<std::tuple<std::string, int, double>>{
             {"min", 1, 0}, {" MAX ", 2, 0}, {"2.5k", 0, 2500}, {"-1e-3", 0, -0.001}}) {
        ASSERT_TRUE(ParsePolygonCoordinate(text, &kind, &value)) << text;
        EXPECT_EQ(kind, wantKind) << text;
        EXPECT_DOUBLE_EQ(value, wantValue) << text;
    }
    EXPECT_FALSE(ParsePolygonCoordinate("", &kind, &value));
    // For a pinned coordinate the number is ignored, so the 5 does not appear.
    EXPECT_EQ(FormatPolygonCoordinate(2, 5), "MAX");

    GraphicStyle style;
    CObjectDlg dialog(11, 0, style);
    // Each point has y = -index, which lets the later checks tell which point ended up where. The
    // long fraction in x reveals a value that was rounded by a trip through its edit text.
    for (int i = 0; i < 12; ++i) dialog.points.push_back(PlotVertex{0, 0, i + 0.123456789012, -i * 1.0});
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) {
        EXPECT_EQ(dialog.Title(), "Polygon");
        EXPECT_EQ(dialog.LayoutFaults(), std::vector<std::string>());
        const std::vector<int> ids = dialog.ControlIds();
        for (size_t i = 0; i < ids.size(); ++i)
            for (size_t j = i + 1; j < ids.size(); ++j)
                EXPECT_FALSE(gdt_Overlap(dialog.GetItemRect(ids[i]), dialog.GetItemRect(ids[j])))
                    << ids[i] << " and " << ids[j];
        EXPECT_TRUE(dialog.IsControlVisible(objdlg::PointScroll));
        // The scroll position is the index of the point in the first row. Twelve points in nine
        // rows leave 12 - 9 = 3 as the last position.
        EXPECT_EQ(dialog.GetRangeHigh(objdlg::PointScroll), 3);
        EXPECT_EQ(dialog.GetText(objdlg::PointY + 2), "-2");
        // Leaving an edit whose text was not touched keeps every digit.
        dialog.OnControl(objdlg::PointX + 1, platform::Notify::FocusOut);
        dialog.SetText(objdlg::PointX + 0, "min");
        dialog.OnControl(objdlg::PointX + 0, platform::Notify::FocusOut);
        EXPECT_EQ(dialog.GetText(objdlg::PointX + 0), "MIN");
        dialog.SetText(objdlg::PointY + 1, "oops(");
        dialog.OnControl(objdlg::PointY + 1, platform::Notify::FocusOut);
        EXPECT_EQ(dialog.GetText(objdlg::PointY + 1), "-1");  // a bad entry gives the old value back
        dialog.OnControl(objdlg::PointInsert + 2, platform::Notify::Clicked);  // a zero point before point 2
        // After the insertion the rows hold old points 0, 1, the zero point, 2, 3, so row 4 is old
        // point 3. The count goes from 12 to 13 and back to 12.
        dialog.OnControl(objdlg::PointRemove + 4, platform::Notify::Clicked);  // old point 3 goes
        // SetPos only moves the bar here; the notification that follows is what the dialog gets to
        // refill its rows.
        dialog.SetPos(objdlg::PointScroll, 3);
        dialog.OnControl(objdlg::PointScroll, platform::Notify::SelChanged);
        EXPECT_EQ(dialog.GetText(objdlg::PointY + 0), "-2");  // point 3 in the first row
        // With point 3 on top, row 8 is point 3 + 8 = 11. No FocusOut follows, so OK itself has to
        // take up the pending text.
        dialog.SetText(objdlg::PointY + 8, "max");  // point 11, stored by OK
        dialog.SetCheck(objdlg::Background, 1);
        dialog.SetCheck(objdlg::Lock, 1);
        return platform::dlgid::Ok;
    });
    ASSERT_EQ(dialog.DoModal(), platform::dlgid::Ok);
    EXPECT_TRUE(dialog.changed);
    EXPECT_EQ(dialog.background, 1);
    EXPECT_EQ(dialog.flags & kObjectLocked, kObjectLocked);
    // An assertion, because the checks below index the vector up to 11.
    ASSERT_EQ(dialog.points.size(), 12u);
    EXPECT_EQ(dialog.points[0].modeX, 1);
    EXPECT_DOUBLE_EQ(dialog.points[1].x, 1.123456789012);
    // The rejected "oops(" changed neither the mode nor the number of this coordinate.
    EXPECT_EQ(dialog.points[1].modeY, 0);
    EXPECT_DOUBLE_EQ(dialog.points[1].y, -1);
    EXPECT_EQ(dialog.points[2].x, 0);
    EXPECT_DOUBLE_EQ(dialog.points[3].y, -2);
    // Old point 4 directly follows old point 2, which shows that the right one was removed.
    EXPECT_DOUBLE_EQ(dialog.points[4].y, -4);
    EXPECT_EQ(dialog.points[11].modeY, 2);
}

TEST(GraphicObjectDialogs, APolygonKeepsThreePointsAndWindowsWithoutLayersGreyBackground) {
    GraphicStyle style;
    CObjectDlg dialog(11, 0, style);
    dialog.points.assign(3, PlotVertex{});
    // Set to 1 beforehand so that the 0 expected after OK can only come from the disabled control.
    dialog.background = 1;
    dialog.backgroundEnabled = false;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) {
        EXPECT_FALSE(dialog.IsControlVisible(objdlg::PointScroll));
        // Rows count from 0, so a triangle uses rows 0 to 2 and the fourth row stays hidden.
        EXPECT_FALSE(dialog.IsControlVisible(objdlg::PointX + 3));
        EXPECT_FALSE(dialog.IsControlEnabled(objdlg::Background));
        // With three points left the click must do nothing, since a polygon may not fall below
        // three.
        dialog.OnControl(objdlg::PointRemove + 1, platform::Notify::Clicked);
        return platform::dlgid::Ok;
    });
    ASSERT_EQ(dialog.DoModal(), platform::dlgid::Ok);
    EXPECT_EQ(dialog.points.size(), 3u);
    EXPECT_EQ(dialog.background, 0);
}
