// Finding what lies under the mouse on a schematic page: the handles of a
// selected object (a graphic's frame handles, an automatic macro box's
// rectangle handles and pins), attribute texts, parts, wires, graphics and
// grid texts, selected objects first.
#pragma once

#include "document/nodes.h"
#include "platform/types.h"

class CCirDoc;
class CCirView;
class CDrawContext;
struct GridTextObject;
struct PartAttribute;
struct SchematicObject;

// Filter flags of the search.
constexpr unsigned kHitAttributeTexts = 0x01;  // attribute texts are tested first
constexpr unsigned kHitSelectedOnly = 0x02;    // only selected objects (and the selected text's owner)
constexpr unsigned kHitSkipGraphics = 0x04;
constexpr unsigned kHitPartsOnly = 0x08;
constexpr unsigned kHitWiresOnly = 0x10;
constexpr unsigned kHitSkipWaitCursor = 0x20;

// A pin of an automatic macro box: the pin index with this bit.
constexpr int kHitPinBit = 0x10000000;
// The handle tolerance in pixels.
constexpr int kHandleTolerancePixels = 4;

struct ObjectHit {
    SchematicObject* object = nullptr;
    PartAttribute* attribute = nullptr;  // an attribute text of `object`
    GridTextObject* gridText = nullptr;
    int handle = 0;  // a handle bit (schematic/handles.h) or a pin index | kHitPinBit
    bool handleHit = false;
    bool Empty() const { return !object && !gridText; }
};

// The handle mask of a selected wire or graphic object: the two ends of lines
// and wires, the four side middles of diamonds, all eight otherwise.
unsigned HandleMaskOf(const SchematicObject& object);
// The handle of the rectangle (circuit units) under the point within the
// tolerance (circuit units), 0 none; later handles of the table win.
int HitRectangleHandle(const platform::Rect& rect, unsigned mask, platform::Point p, int tolerance);
// The handles of a selected object under the point (circuit units); `zoom`
// (circuit units per pixel) turns the pixel tolerance into circuit units. 0
// when none is hit; for an automatic macro box a pin gives its index with
// kHitPinBit.
int HitGraphicObjectHandles(const SchematicObject& object, platform::Point p, double zoom);
int HitAutoMacroHandles(const SchematicObject& object, platform::Point p, double zoom);

// The object under a point of a page (circuit units) in a document: `dc`
// measures the texts, `zoom` scales the handle tolerance. With handleOnly
// only handles count.
ObjectHit ObjectAtCircuitPoint(CCirDoc& document, CDrawContext& dc, int page, platform::Point p, double zoom,
                               bool handleOnly, unsigned filter);
// The same for a point of a view (view pixels): the pane under it decides the
// page, zoom and origin. Empty when the point is on no schematic pane.
ObjectHit FindObjectAtPoint(CCirView& view, platform::Point viewPoint, unsigned filter, bool handleOnly = false);

// How many connection points of the page's parts and wires lie on the point
// (grid units): 0, 1, or a number above 1 (the count stops after the object
// that took it above 1).
int CountConnectionsAt(const CCirDoc& document, SchPoint point, int page);
