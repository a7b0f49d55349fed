// Geometry of schematic objects: the bounds of every kind of object, whether a
// point hits one, the drawn rectangles of attribute and grid texts, the bounds
// of a page, the connection points of parts and wires, and the snapping of a
// point, a moved object or a grid text to the nearest connection point within
// one grid unit.
//
// Object positions are grid units; bounds, texts and hit points are circuit
// units (eight to the grid unit), the units every schematic drawing maps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/ctdoc.h"
#include "document/nodes.h"
#include "platform/types.h"

class CDrawContext;
struct PartAttribute;

constexpr int kCircuitUnitsPerGrid = 8;

// Graphic shape codes (SchematicObject::graphicType) the hit test tells apart.
constexpr int16_t kGraphicLine = 1;
constexpr int16_t kGraphicRectangle = 3;
constexpr int16_t kGraphicDiamond = 4;

// ---- bounds -------------------------------------------------------------------------

// The bounds are kept in the object's view words and recomputed when they are
// marked stale or when anything they are made of (position, second point,
// orientation, line width, kind, definition, shape, pin box) has changed since,
// so an edit that forgets to mark them still gets fresh bounds.
//   part with a shape: the shape's rectangle turned by the orientation, placed
//     at the position and widened to the position and every pin (an automatic
//     macro box then grows by 3 on every side);
//   part without a shape: 100 wide and 20 high above its position;
//   wire or graphic: its line rectangle grown by half its line width.
// A width or height below 4 becomes left - 2 to right + 3 (top and bottom
// alike).
platform::Rect GetObjectBounds(SchematicObject* object);
void MarkBoundsStale(SchematicObject* object);
// Every part of every open circuit-or-text document: after the component or
// shape libraries changed.
void MarkAllPartBoundsStale();

// (x1, y1, x2, y2) x 8.
platform::Rect GetLineRect(const SchematicObject* object);

// ---- hit testing --------------------------------------------------------------------

// The point (circuit units) must lie in the bounds, right and bottom edges
// included. Parts and orthogonal wires are hit anywhere there; diagonal wires
// and graphic lines near the line; unfilled rectangles on their border strips
// (max(line width, 4) wide); diamonds near their edges, or inside when filled.
bool HitTestObject(SchematicObject* object, platform::Point p);

// Walks the line from (x1, y1) toward (x2, y2) by the line-drawing step,
// leaving out the last point: true as soon as p lies in the square from
// (a - 3, b - 3) inclusive to (a + 3, b + 3) exclusive around a step point.
bool IsPointNearLine(platform::Point p, int x1, int y1, int x2, int y2);

// p equals (x, y) or lies in the square x - t .. x + t, y - t .. y + t
// (inclusive).
bool IsPointNear(int x, int y, platform::Point p, int tolerance);

// Swaps coordinates so that a has the smaller x and the smaller y.
void NormalizePointPair(platform::Point& a, platform::Point& b);

// ---- texts --------------------------------------------------------------------------

// An attribute text is shown when it shows its name or its value.
bool IsAttributeShown(const PartAttribute* attribute);
// The drawn rectangle of one attribute text of a part (placed at the part's
// position x 8 plus the attribute's offset, measured as a block of lines in
// the attribute's font, whatever its rotation); `text` (may be null) receives
// the text shown. False, with an empty rectangle at the text's place, for an
// empty text.
bool GetAttributeTextRect(CDrawContext& dc, const SchematicObject* part, const PartAttribute* attribute,
                          platform::Rect* rect, std::string* text);

// The text a grid text shows: "text=result" (without the leading "=") for a
// formula that has a result, else its text.
std::string GridTextShownText(const GridTextObject* text);
// The rectangle of the shown text in the context's current font, placed at
// (x, y) x 8.
platform::Rect MeasureGridText(CDrawContext& dc, const GridTextObject* text);
// The same in the text's own font, normalised, and for a framed text (a
// border or fill colour) widened by 6 on the left and top and 7 on the right
// and bottom.
platform::Rect GetGridTextRect(CDrawContext& dc, const GridTextObject* text);
bool IsGridTextFramed(const GridTextObject* text);

// ---- page bounds --------------------------------------------------------------------

// Flags of GetPageBounds.
constexpr unsigned kPageBoundsSelectedOnly = 0x1;
constexpr unsigned kPageBoundsWidenTexts = 0x2000;  // right edges of texts out by 6 % of their width

// The union of the bounds of the live objects of a page (their shown attribute
// texts included) and of its grid texts, from the given lists (a document's or
// the clipboard's). `circuit` receives it in circuit units, `grid` as
// (left / 8, top / 8, right / 8 + 1, bottom / 8 + 1). 1 when the page has
// anything, else 0 with both rectangles zero.
int GetPageBounds(CDrawContext& dc, ObjectPool& objects, ObjectPool& gridTexts, int page, unsigned flags,
                  platform::Rect* grid, platform::Rect* circuit);

// ---- connection points and snapping -------------------------------------------------

// Grid points where something connects: every grid point of an orthogonal
// wire (both ends included), the two ends of a diagonal wire, the pin points of
// a part; none for graphics.
std::vector<SchPoint> GetConnectionPoints(const SchematicObject* object);

// Moves the point (grid units) onto the connection point of a part or wire of
// the page that lies at most one grid unit away on each axis with the smallest
// |dx| + |dy| (the first in list order on a tie). True when it moved.
bool SnapToConnection(const CCTDoc* document, int page, SchPoint* point);

// After a move of one object: of every pair of one of its connection points
// and one of another part or wire of its page, at most one grid unit apart on
// each axis, the closest (first on a tie) moves the object by the pair's
// difference; a wire moves as a whole. True when it moved (its bounds are then
// stale).
bool SnapObjectToConnection(const CCTDoc* document, SchematicObject* object);

// After a move of one grid text: its anchor snapped as a point. True when it
// moved (the caller redraws the text at both places).
bool SnapGridTextToConnection(const CCTDoc* document, GridTextObject* text);

// ---- temporary objects --------------------------------------------------------------

// A zeroed object with an empty attribute list, for ghosts and rubber-band
// highlights; its attributes and bounds cache go with it.
class TemporaryObject {
public:
    TemporaryObject();
    ~TemporaryObject();
    TemporaryObject(const TemporaryObject&) = delete;
    TemporaryObject& operator=(const TemporaryObject&) = delete;

    SchematicObject* get() { return &object_; }
    SchematicObject* operator->() { return &object_; }

private:
    SchematicObject object_{};
};
