// The property dialogs of graphic objects (lines, boxes, ellipses, diamonds,
// arcs, pies, braces, polygons): their line and fill styles and end marks,
// the per-kind default flags new objects take, and Change Object, which runs
// the dialog of a selected object and applies it with one undo step.
#pragma once

#include <cstdint>

#include "core/properties.h"
#include "shell/dialogs.h"
#include "schematic/stylepickers.h"

class CCirDoc;
class CMDIView;
struct SchematicObject;

// Shape codes of graphic objects.
constexpr int kGraphicKindLine = 1;
constexpr int kGraphicKindEllipse = 2;
constexpr int kGraphicKindRectangle = 3;
constexpr int kGraphicKindDiamond = 4;
constexpr int kGraphicKindArc = 5;
constexpr int kGraphicKindPie = 6;
constexpr int kGraphicKindPicture = 10;
constexpr int kGraphicKindPolygon = 11;
constexpr int kGraphicKindLeftBrace = 13;
constexpr int kGraphicKindBothBraces = 15;
constexpr int kGraphicKindCodeCount = 16;

// The flags word's bits the dialogs edit.
constexpr uint16_t kObjectEndStyleBits = 0x000F;
constexpr uint16_t kObjectRoundCorners = 0x0002;
constexpr uint16_t kObjectLocked = 0x0010;
constexpr uint16_t kObjectBeginStyleBits = 0xF000;

// 0x8000 for the kinds resized as boxes (2, 3, 4, 10, 13, 14, 15), else 0.
unsigned IsBoxGraphicKind(int code);
// The default flags word new objects of a kind take; -1 resets every kind (the
// measuring and point tags of plots, 7 to 9, start with a filled triangle).
uint16_t GetObjectKindSetting(int code);
void SetObjectKindSetting(int code, uint16_t flags);
// The dialog resource and caption of a kind on a schematic (0 and "" for kinds
// without one here).
int ObjectDialogResource(int code);
const char* ObjectDialogCaption(int code);
// Whether the kind's dialog offers a fill.
bool HasFillChoice(int code);
// The style a kind keeps of a chosen one: a closed figure without line and
// fill gets line colour 4, an open one (line, arc, braces) no fill.
GraphicStyle StyleForKind(int code, const GraphicStyle& chosen);

// Control ids of the dialog family.
namespace objdlg {
constexpr int LineColor = 19800;
constexpr int Weight = 18811;
constexpr int LinePattern = 18810;
constexpr int FillColor = 19865;
constexpr int FillPattern = 18809;
constexpr int RoundCorners = 18804;
constexpr int EndStyle = 18814;
constexpr int BeginStyle = 18815;
}  // namespace objdlg

// Colour index choices: the sixteen fixed colours, and with `withNone` the
// "no colour" entry (74) first.
class CColorComboBox : public CStyleComboBox {
public:
    void FillItems(int color, bool withNone);

protected:
    void DrawSample(CDrawContext& dc, const platform::Rect& r, platform::Color color, intptr_t data) override;
};

// The dialog of one graphic object. After OK `flags` and `style` hold the
// choice and `changed` tells whether it differs from what the object had.
class CObjectDlg : public CDialog2 {
public:
    CObjectDlg(int shapeCode, uint16_t flags, const GraphicStyle& style, platform::Window* parent = nullptr);
    int shapeCode;
    uint16_t flags;
    GraphicStyle style;
    bool changed = false;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

private:
    CColorComboBox lineColor_, fillColor_;
    CLineStyleComboBox linePattern_;
    CFillPatternComboBox fillPattern_;
    CLineEndComboBox endStyle_{false}, beginStyle_{true};
};

// Edit > Change Object of a selected graphic object: its dialog, and on a
// change one "Change Object" undo step, the new flags and style (kept per
// kind for new objects), the bounds marked stale, the view redrawn and the
// circuit marked changed. 1 when the object changed, 0 otherwise (a picture
// goes to its own dialog, EditPicture).
int ChangeGraphicObject(CCirDoc& document, SchematicObject& object, CMDIView* view);
