// The property dialogs of graphic objects (lines, boxes, ellipses, diamonds,
// arcs, pies, braces, polygons): their line and fill styles and end marks,
// the per-kind default flags new objects take, and Change Object, which runs
// the dialog of a selected object and applies it with one undo step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/properties.h"
#include "document/cfanalysis.h"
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
// The tags of plot windows: vertical and horizontal dimensions, point tags.
constexpr int kGraphicKindMeasureV = 7;
constexpr int kGraphicKindTag = 8;
constexpr int kGraphicKindMeasureH = 9;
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
// The dialog resource and caption of a kind on a schematic, or with `plot` on
// a plot window (0 and "" for kinds without one here).
int ObjectDialogResource(int code, bool plot = false);
bool IsTagGraphicKind(int code);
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
// Polygons: Lock, Background (drawn behind the curves), and nine point rows
// with their "+" and "-" buttons, X and Y edits and a scroll bar.
constexpr int Lock = 111;
constexpr int Background = 17560;
constexpr int PointRows = 9;
constexpr int PointInsert = 17511;
constexpr int PointRemove = 17520;
constexpr int PointX = 17530;
constexpr int PointY = 17550;
constexpr int PointScroll = 17559;
// Plot objects: the curve list (a tag's "Alias") with the Absolute and
// Relative choice of figures; a dimension's second curve; a tag's font.
constexpr int Alias = 18813;
constexpr int Alias2 = 18816;
constexpr int Font = 18022;
constexpr int Absolute = 201;
constexpr int Relative = 202;
}  // namespace objdlg

// A polygon coordinate as typed: "MIN" (kind 1) or "MAX" (kind 2) without
// regard to case, else a number or numeric expression (kind 0). False when the
// text is neither; *kind and *value are then left alone.
bool ParsePolygonCoordinate(const std::string& text, int* kind, double* value);
std::string FormatPolygonCoordinate(int kind, double value);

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
    CObjectDlg(int shapeCode, uint16_t flags, const GraphicStyle& style, platform::Window* parent = nullptr,
               bool plot = false);
    int shapeCode;
    uint16_t flags;
    GraphicStyle style;
    bool changed = false;

    // Plot objects: the window's curves by name for the curve lists, the
    // object's curve (-1: placed on the window, Absolute), a dimension's
    // second curve, and a tag's font (its colour the tag's text colour).
    bool plot = false;
    std::vector<std::string> curves;
    int curve = -1;
    int curve2 = -1;
    FontSpec font{};

    // Polygons: the point list the rows edit, and the Background box (the
    // back-layer flag); plot windows that keep no layers grey it out.
    std::vector<PlotVertex> points;
    int background = 0;
    bool backgroundEnabled = true;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    void OnControl(int id, platform::Notify what) override;

private:
    void ShowPointRows();
    void SelectCurve(int id, int index);
    void StorePointEdit(int id);
    void StorePointEdits();
    int top_ = 0;  // the point shown in the first row
    bool pointsChanged_ = false;
    bool fontChanged_ = false;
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
