// The property dialogs of graphic objects: which controls each kind offers,
// that they lie apart inside the dialog, the flags and style OK stores, the
// per-kind defaults, and Change Object's undo step only on a change.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/undo.h"
#include "shell/document.h"
#include "platform/dialog.h"
#include "schematic/graphicdlgs.h"
#include "tests/schematic/geom_fixture.h"

namespace {

int gdt_IndexOf(platform::ControlPanel& panel, int id, intptr_t data) {
    for (int i = 0; i < panel.Count(id); ++i)
        if (panel.GetItemData(id, i) == data) return i;
    return -1;
}

bool gdt_Overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(GraphicObjectDialogs, EachKindLaysItsControlsOutApart) {
    for (int code : {1, 2, 3, 4, 5, 6, 13, 14, 15}) {
        GraphicStyle style;
        CObjectDlg dialog(code, 0, style);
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
                for (size_t j = i + 1; j < ids.size(); ++j) {
                    // A closed drop-down list is one line high; its list opens over what lies below.
                    EXPECT_FALSE(gdt_Overlap(a, dialog.GetItemRect(ids[j]))) << code << ": " << ids[i] << " and " << ids[j];
                }
            }
            EXPECT_EQ(dialog.LayoutFaults(), std::vector<std::string>()) << code;
            EXPECT_EQ(dialog.GetItemRect(objdlg::FillColor).IsEmpty(), !HasFillChoice(code)) << code;
            EXPECT_EQ(dialog.GetItemRect(objdlg::EndStyle).IsEmpty(), code != 1) << code;
            EXPECT_EQ(dialog.GetItemRect(objdlg::RoundCorners).IsEmpty(), code != 3) << code;
            return platform::dlgid::Cancel;
        });
        dialog.DoModal();
        EXPECT_TRUE(ran) << code;
    }
    EXPECT_EQ(ObjectDialogResource(4), 18807);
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
        line.SetSel(objdlg::Weight, 2);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(line.DoModal(), platform::dlgid::Ok);
    EXPECT_EQ(line.flags, 0x1004);
    EXPECT_EQ(line.style.width, 3);
    EXPECT_TRUE(line.changed);
    EXPECT_EQ(GetObjectKindSetting(1), 0x1004);
}

TEST(GraphicObjectDialogs, ChangeObjectTakesAnUndoStepOnlyForAChange) {
    schtest::Circuit c;
    schtest::UndoView undo(*c.doc);
    SchematicObject* diamond = c.Graphic(4, 2, 2, 8, 8, 1, 74);
    SchematicObject* box = c.Graphic(3, 2, 2, 8, 8, 1, 74);
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        EXPECT_EQ(ChangeGraphicObject(*c.doc, *diamond, nullptr), 0);
    }
    EXPECT_EQ(c.doc->undoPool.count, 0);
    EXPECT_FALSE(c.doc->IsModified());
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& r) {
            auto& d = dynamic_cast<CObjectDlg&>(r);
            d.SetCheck(objdlg::RoundCorners, 1);
            d.SetSel(objdlg::FillColor, gdt_IndexOf(d, objdlg::FillColor, 12));
            return platform::dlgid::Ok;
        });
        EXPECT_EQ(ChangeGraphicObject(*c.doc, *box, nullptr), 1);
    }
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
    EXPECT_EQ(StyleForKind(5, filled).fillColor, 74);
}

}  // namespace
