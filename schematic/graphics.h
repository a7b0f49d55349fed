// Drawing of graphic objects and tags: the graphic layer of a schematic page,
// each figure kind (lines with end marks, rectangles, ellipses, diamonds,
// arcs, pies, braces), the line-end marks, the styled rectangle of texts and
// frames, and the point and dimension tags that label curve values.
//
// Everything draws in the logical units the caller has mapped on the surface
// (circuit units on a schematic page, pixels on a plot); the caller also
// clips. Selection handles and attribute texts belong to the page rendering:
// it hands them in through GraphicLayerHooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/properties.h"
#include "platform/draw.h"
#include "platform/types.h"
#include "library/shaperender.h"
#include "schematic/handles.h"

class CDrawContext;
struct ObjectPool;
struct PoolItem;
struct SchematicObject;

// Figure kinds (SchematicObject::graphicType, the plot objects' kinds).
enum FigureKind : int {
    kFigureLine = 1,
    kFigureEllipse = 2,
    kFigureRectangle = 3,
    kFigureDiamond = 4,
    kFigureArc = 5,
    kFigurePie = 6,
    kFigureVerticalTag = 7,
    kFigurePointTag = 8,
    kFigureHorizontalTag = 9,
    kFigurePicture = 10,
    kFigurePolygon = 11,
    kFigureText = 12,
    kFigureLeftBrace = 13,
    kFigureRightBrace = 14,
    kFigureBraces = 15,
};

// The figure a drawing mode draws (Options > Mode: 17568 Line ... 17588
// Polygon), 0 for other commands; schematics and plots draw the same kinds.
int FigureKindOfMode(int modeCommand);
bool IsDrawingMode(int modeCommand);
// Whether a figure is drawn from a normalised rectangle (a line keeps its
// direction).
bool IsBoxFigure(int kind);
// The style a new figure of a kind takes from its document's default style:
// closed figures without line and fill get line colour 4; open figures (line,
// arc, tags, braces) get line colour 4 when they have none, and no fill;
// pictures neither line nor fill; texts the style as it is. A new figure is
// never invisible.
GraphicStyle NewFigureStyle(int kind, const GraphicStyle& defaults);

// Line-end marks in a figure's shape flags: the low nibble marks the second
// point, the high nibble (the same forms shifted by 12 bits) the first.
constexpr unsigned kMarkFilledTriangle = 0x0001;
constexpr unsigned kMarkOpenV = 0x0002;
constexpr unsigned kMarkCircle = 0x0004;
constexpr unsigned kMarkDiamond = 0x0008;
constexpr unsigned kMarkEndMask = 0x000F;
constexpr unsigned kMarkBeginMask = 0xF000;
constexpr unsigned kShapeRounded = 0x0002;  // rectangles
constexpr int kRoundedCornerRadius = 24;


// What the page rendering lends the graphic layer.
class GraphicLayerHooks {
public:
    virtual ~GraphicLayerHooks() = default;
    // The handles of a selected figure's frame (corners a and b, circuit
    // units) by the mask, in the colour.
    virtual void DrawHandles(CDrawContext& dc, platform::Point a, platform::Point b, unsigned mask, int colorIndex) = 0;
    // The attribute texts of a graphic object (Attribute Text view flag on).
    virtual void DrawAttributeTexts(CDrawContext& dc, SchematicObject* object) = 0;
};

// One line-end mark at `to`, oriented from `from` to `to`, of the form in the
// low nibble of `marks` (or else the high one), half-width `size`: a filled
// triangle and an open V 2 x size long, a circle of radius size, a diamond
// size long. A segment of no length still draws its mark (pointing right).
void DrawArrowHead(CDrawContext& dc, platform::Point from, platform::Point to, unsigned marks, int size);

// A brace over the rectangle: two cubic halves meeting at the middle of the
// side it faces.
void DrawBraceCurves(CDrawContext& dc, const platform::Rect& r, bool leftFacing);

// The box of the ellipse of an arc or pie figure from a to b: a quarter of it
// runs counter-clockwise (as the device shows it) from b to a, about the
// corner of their box that makes the sweep a quarter turn. A pie's box is one
// unit larger to the right and bottom.
platform::Rect QuarterEllipseBox(platform::Point a, platform::Point b, bool pie);

// A frame and fill (colour indexes, 74 none; nothing when both are none) of
// the normalised rectangle, drawn one unit wider on each side horizontally. A
// width of 2 or more grows the rectangle by half of it, so the frame lies
// outside the text it surrounds; an odd width below that moves the left edge
// one unit out.
void DrawStyledRectangle(CDrawContext& dc, platform::Rect r, int lineColor, int fillColor, int width);

// One figure to draw.
struct FigureDrawContext {
    GraphicStyle style;  // spare bit 0x01: selected
    int drawMode = kDrawModeNormal;
    // The two corners (for lines and arcs the ends), not normalised.
    platform::Point corners[2];
    uint16_t shapeFlags = 0;
    int16_t kind = 0;
    int selectColor = 12;
    int currentColor = 15;  // what erase mode paints with
    int penWidth = 1;       // the line width as the device draws it
    // Mark size: (width + 8) / 2 on schematics; textScale x (width + 4) on plots.
    bool plotView = false;
    double textScale = 1;
    GraphicLayerHooks* hooks = nullptr;
    const char* pictureFile = nullptr;  // a picture's image file (its FILE attribute)

    // Cleared for the draw mode.
    void Init(int mode);
    // Style, kind, shape flags and corners (grid units x 8) of a graphic object.
    void InitFromObject(const SchematicObject& object);
    bool IsSelected() const { return (style.spare & 0x01) != 0; }
    int MarkSize() const;
    // The figure by its kind, then its handles when selected. Polygons and
    // texts are drawn by their owners.
    void Draw(CDrawContext& dc);
    // A picture: its fill, the image of its file stretched over the
    // rectangle, and a frame (schematic/pictures.cpp).
    void DrawPicture(CDrawContext& dc);
};

// The graphic layer of a schematic page.
struct GraphicLayerRequest {
    ObjectPool* objects = nullptr;
    // The range of the list to draw (both included); null: from the start, to the end.
    PoolItem* first = nullptr;
    PoolItem* last = nullptr;
    int page = 0;
    platform::Rect visible;  // circuit units; objects outside it are skipped
    int drawMode = kDrawModeNormal;
    // An object passes when (its selection byte & mask) == wanted; with
    // ignoreSelection every selection byte counts as 0.
    int filterMask = 0;
    int filterWanted = 0;
    bool ignoreSelection = false;
    bool analysisActive = false;  // and the Attribute dialog closed: nothing shows selected
    int selectColor = 12;
    bool monochrome = false;
    int monochromeColor = 0;
    int currentColor = 15;
    double penScale = 1;  // printers draw wider pens
    bool attributeTexts = false;
    GraphicLayerHooks* hooks = nullptr;
};
// Two passes over the range: unselected graphic objects of the page first,
// then the selected ones, so a selected figure lies on top whatever the list
// order.
void DrawGraphics(CDrawContext& dc, const GraphicLayerRequest& request);

// ---- tags -------------------------------------------------------------------------------

// Where a drawn tag can be hit: rectangles and polygons.
struct HitRegion {
    std::vector<platform::Rect> rects;
    std::vector<std::vector<platform::Point>> polygons;
    bool Contains(platform::Point p) const;
    bool IsEmpty() const { return rects.empty() && polygons.empty(); }
};
// Adds the rectangle grown by 4 on every side.
void AddRectToRegion(HitRegion& region, const platform::Rect& r);

// A tag in screen units, with its value text already formatted.
struct TagFigure {
    int kind = kFigurePointTag;  // 7 vertical, 8 point, 9 horizontal
    // The tagged curve points (a point tag uses the first).
    platform::Point points[2];
    // Dimension tags: x of the dimension line (vertical) or its y (horizontal).
    // Point tags: the text's corner, where the leader ends.
    platform::Point anchor;
    std::string text;
    platform::FontDesc font;
    int colorIndex = 0;
    int selectColor = 12;
    bool selected = false;
    int drawMode = kDrawModeNormal;
    unsigned marks = 0;  // line-end marks (low nibble)
    int markSize = 5;
    int maxTextWidth = 0;  // point tags: the widest text (0 no limit)
};

// The geometry of a drawn tag.
struct TagLayout {
    platform::Rect textBox;
    platform::Point lineEnds[2];  // dimension line, or the leader (point, anchor)
    platform::Point handles[3];   // dimension tags: the two points and the anchor
};
TagLayout LayoutTag(CDrawContext& dc, const TagFigure& tag);

// Dimension tags (7, 8): dotted leaders from the two points to the dimension
// line, which runs in two pieces from each end toward the other, leaving the
// middle to the centred text; marks at the ends. With a hit region nothing is
// drawn: the text and the three lines go into the region.
void DrawRangeTag(CDrawContext& dc, const TagFigure& tag, HitRegion* hit);
// Point tags: a leader from the point to the text's corner, the text beside
// the corner away from the point, underlined; a mark at the point. With a hit
// region nothing is drawn: the leader (5 either side) and the text go into it.
void DrawPointTag(CDrawContext& dc, const TagFigure& tag, HitRegion* hit);
