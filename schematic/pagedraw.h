// Drawing one schematic page into one pane (or onto any other surface): the
// zoom steps and the mapping from circuit units to device pixels, the draw
// filter that lets a redraw paint only selected or only unselected objects,
// the colour rules every layer shares, selection frames and handles, and the
// order of the layers (grid; graphic objects, wires and parts; grid texts; box
// region; connection dots).
//
// Positions of objects are grid units; one grid unit is 8 circuit units, and
// every layer draws in circuit units. A pane shows the page at a zoom z: one
// device pixel covers z circuit units.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pool.h"
#include "platform/draw.h"
#include "platform/types.h"
#include "schematic/handles.h"

class CCirDoc;
class CDrawContext;
class CMDIView;
struct GridTextObject;
struct SchematicObject;

constexpr int kGridUnit = 8;  // circuit units per grid unit

// ---- zoom -----------------------------------------------------------------------------

constexpr int kZoomSteps = 9;
// Circuit units per pixel, from the smallest picture (index 0) to the largest.
extern const double kZoomTable[kZoomSteps];
// The table index of a zoom (compared to two decimals, truncated); -1 when none.
int ZoomTableIndex(double zoom);
// A zoom that is in the table as it is (to two decimals); anything else becomes 1.0.
double SnapZoomToTable(double zoom);
// The next larger picture (zoomIn) or smaller one, held at the table's ends; a
// zoom outside the table steps from 1.0.
double StepZoom(double zoom, bool zoomIn);

// The square window and viewport extents that map circuit units to pixels at a
// zoom (a zoom of exactly 0 counts as 1).
struct ZoomExtents {
    int window = 24;
    int viewport = 24;
};
ZoomExtents ExtentsForZoom(double zoom);

// ---- draw filter and drawing state ---------------------------------------------------------

constexpr int kSchDrawNormal = 0;
constexpr int kSchDrawGhost = 2;  // everything in colour 15 with the XOR pen
constexpr int kSchDrawErase = 4;  // painted over in the background colour

// Filter codes.
constexpr int kFilterSelectedOnly = 1;
constexpr int kFilterUnselectedOnly = 2;
constexpr int kFilterAll = 3;
constexpr int kFilterAllUnselected = 7;  // printing: nothing shows as selected
constexpr int kFilterCapture = 23;       // a window picture: nothing selected, no select box
constexpr int kFilterPartsOnly = 128;    // toggles
constexpr int kFilterLabelErase = 32;    // toggles

struct DrawFilter {
    int mask = 0;
    int wanted = 0;
    bool ignoreSelection = false;
    bool boxRegion = true;
    bool partsOnly = false;
    bool labelErase = false;

    // Applies a filter code; returns the code, 0 for "everything", the new
    // parts-only value for 128 and the old label-erase value for 32.
    int Set(int code);
    // The selection byte an object is judged by under this filter.
    int Effective(int selection) const { return ignoreSelection ? 0 : selection; }
    bool Passes(int selection) const { return (Effective(selection) & mask) == wanted; }
};

// Which stretch of the document's lists the next page draw paints: the whole
// lists, nothing, or one object (a partial redraw).
struct DrawRange {
    bool whole = true;
    PoolItem* firstObject = nullptr;  // with whole off: null draws no object
    PoolItem* lastObject = nullptr;
    PoolItem* firstText = nullptr;
    PoolItem* lastText = nullptr;

    void SetWhole() { *this = DrawRange{}; }
    void SetNothing() {
        *this = DrawRange{};
        whole = false;
    }
};

// What every layer reads while a page is drawn. A view keeps one; tests and
// off-screen renderings make their own.
struct SchematicDrawState {
    int drawMode = kSchDrawNormal;
    DrawFilter filter;
    DrawRange range;
    bool wiresOff = false;  // wires, part shapes and pins are left out
    bool moving = false;    // objects are being dragged
    bool blockSelect = false;  // selection shown as blocks behind objects
    bool analysisActive = false;
    bool attributeDialogOpen = false;
    // The pane's visible circuit rectangle, inflated by 2 (every layer culls against it).
    platform::Rect visible;
    // Valid during one page draw.
    double zoom = 1.0;
    bool windowDevice = false;
    bool monochrome = false;
    int monochromeColor = 0;
    int background = 15;
    int selectColor = 0;
    int boxColor = 0;
    int currentColor = 15;

    // Whether selection shows right now: not during an analysis unless the
    // attribute dialog is open.
    bool SelectionShows() const { return !analysisActive || attributeDialogOpen; }
};

// ---- the page draw request -----------------------------------------------------------------

struct PageDrawRequest {
    int originX = 0, originY = 0;  // circuit coordinates at the pane's top-left corner
    platform::Rect paneRect;       // device pixels
    double zoom = 1.0;
    platform::Rect updateRect;  // device pixels that need painting
    int pageCount = 0;          // schematic pages of the document (title blocks)
    int page = 0;
    int pane = 0;
    int deviceKind = platform::kTechRasterDisplay;
    CDrawContext* drawContext = nullptr;
    CCirDoc* document = nullptr;
    SchematicDrawState* state = nullptr;
    bool fixedExtents = false;
    int windowExtent = 0, viewportExtent = 0;
    CMDIView* view = nullptr;
    bool border = false, title = false;
};

// The pane's visible circuit rectangle: the pane moved to (0, 0), each corner
// times the zoom plus the origin (truncated), inflated by 2.
platform::Rect VisibleCircuitRect(const platform::Rect& paneRect, double zoom, int originX, int originY);

// Draws the page in the request's layer order; false when there was nothing to
// draw (an empty pane or update rectangle). The surface's mapping, clip, pen,
// brush and modes are as they were afterwards.
bool DrawPage(PageDrawRequest& request);

// ---- colours ------------------------------------------------------------------------------

// Replaces `color` by its index XOR 15 when it shows as the background does; true when replaced.
bool AvoidBackgroundColor(int background, int* color);

// ---- selection frames and handles ---------------------------------------------------------

// The handle points of a mask in table order; returns how many were written (at most 8).
int SelectionHandlePoints(const platform::Rect& rect, unsigned mask, platform::Point* out);

constexpr int kFrameOutline = 1;
constexpr int kFrameHandles = 2;
// A frame (flag 1) and its handles (flag 2) in a colour.
void DrawFrameWithHandles(PageDrawRequest& request, platform::Rect rect, int flags, int color, unsigned mask);

// ---- layers (each draws what passes the filter and meets the visible rectangle) -----------

void DrawGrid(PageDrawRequest& request);
void DrawWires(PageDrawRequest& request, bool blockPass);
void DrawParts(PageDrawRequest& request, bool blockPass);
void DrawGridTexts(PageDrawRequest& request);
void DrawBoxRegion(PageDrawRequest& request, const platform::Rect& box);
void DrawNodeLayer(PageDrawRequest& request);
void DrawSheetBorders(PageDrawRequest& request);
// A connection dot (and a pin marker) at a point in circuit units.
void DrawDot(PageDrawRequest& request, int x, int y);

// Text item formats (text box flags).
constexpr unsigned kFormatAttribute = 0x900;
constexpr unsigned kFormatPin = 0x920;
constexpr unsigned kFormatGridText = 0x810;
// Writes a text at the rectangle's top-left corner (rotation by the style
// bits 0x10, 0x20, 0x40), line by line unless single-line, or paints its
// rectangle over in erase mode.
void DrawTextItem(PageDrawRequest& request, const platform::Rect& rect, const char* text, unsigned format,
                  int style, int frameWidth);
// Iterates the request's stretch of a list.
template <class Visit>
void ForEachInRange(PoolItem* first, PoolItem* rangeFirst, PoolItem* rangeLast, bool whole, Visit visit);

// The shown attribute texts of one object (a graphic object's, drawn by the
// graphic layer).
void DrawObjectAttributeTexts(PageDrawRequest& request, const SchematicObject& object);

// The rectangle of a part's attribute text (circuit units) as it is drawn.
platform::Rect AttributeTextRect(CDrawContext& dc, const SchematicObject& part, int offsetX, int offsetY,
                                 const char* text);

// The bounding box of a page's objects and grid texts in grid units (left,
// top, right, bottom); all 0 for an empty page.
platform::Rect PageObjectBounds(const CCirDoc& document, int page);

// ---- node highlighting ----------------------------------------------------------------------

// The selection bit of wires and grid texts that belong to the highlighted node.
constexpr uint8_t kNodeHighlightBit = 0x80;
constexpr int kMaxHighlightNodes = 128;

// The nodes an object touches: for a part, the nodes of the wires through each
// of its pins; for a wire, those through its two ends; {-1} when none. At most
// kMaxHighlightNodes.
std::vector<int> NodesTouchedBy(const CCirDoc& document, const SchematicObject& object);
// Highlights the node (-1: none), or with an object the nodes it touches:
// the wires (but the object) and the node-naming grid texts of those nodes
// get kNodeHighlightBit, every other one loses it, and the document remembers
// the node. True when any bit changed (the view is then asked to redraw).
bool HighlightNodeOf(CCirDoc& document, CMDIView* view, int node, const SchematicObject* object);

// ---- implementation of the range walk ------------------------------------------------------

template <class Visit>
void ForEachInRange(PoolItem* first, PoolItem* rangeFirst, PoolItem* rangeLast, bool whole, Visit visit) {
    if (whole) {
        for (PoolItem* i = first; i;) {
            PoolItem* next = i->next;
            visit(i);
            i = next;
        }
        return;
    }
    for (PoolItem* i = rangeFirst; i;) {
        PoolItem* next = i->next;
        visit(i);
        if (i == rangeLast) break;
        i = next;
    }
}
