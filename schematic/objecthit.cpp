// Hit testing of the schematic: handles, attribute texts, objects and grid
// texts under a point.
#include "schematic/objecthit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/nodes.h"
#include "library/pinbox.h"
#include "platform/image.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/handles.h"
#include "schematic/pagedraw.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace {

// Zoom is circuit units per pixel, so 4 pixels at zoom 2.5 make 10 units. At zoom 0.1 the product
// rounds to 0, and the lower limit of 1 keeps a handle hittable.
int oh_Tolerance(double zoom) { return std::max(1, static_cast<int>(std::lround(kHandleTolerancePixels * zoom))); }

// The area is a square with its edges included: a tolerance of 4 accepts 9 by 9 positions around
// the handle.
bool oh_Near(platform::Point a, platform::Point p, int t) {
    return std::abs(a.x - p.x) <= t && std::abs(a.y - p.y) <= t;
}

bool oh_IsAutoMacro(const SchematicObject& o) { return o.IsComponent() && o.definition && o.definition->IsAutoMacro(); }

// Edges count as inside. The rectangle must be sorted, since one with left greater than right
// contains no point.
bool oh_Contains(const platform::Rect& r, platform::Point p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

unsigned HandleMaskOf(const SchematicObject& object) {
    if (object.IsWire() || object.graphicType == kGraphicLine) return kHandlesLineEnds;
    if (object.graphicType == kGraphicDiamond) return kHandlesSides;
    return kHandlesAll;
}

// The two arrays run in parallel: bits[i] names the handle at points[i]. The points are therefore
// requested for all handles whatever the mask, and the mask is applied in the loop.
int HitRectangleHandle(const platform::Rect& rect, unsigned mask, platform::Point p, int tolerance) {
    platform::Point points[8];
    const unsigned bits[8] = {kHandleLeftTop,     kHandleCentreTop,    kHandleRightTop,  kHandleRightMiddle,
                              kHandleRightBottom, kHandleCentreBottom, kHandleLeftBottom, kHandleLeftMiddle};
    SelectionHandlePoints(rect, kHandlesAll, points);
    int found = 0;
    // There is no early exit, so on a box small enough for all eight handles to lie within the
    // tolerance, the full mask yields the last entry, kHandleLeftMiddle.
    for (int i = 0; i < 8; ++i)
        if ((mask & bits[i]) && oh_Near(points[i], p, tolerance)) found = static_cast<int>(bits[i]);
    return found;
}

// Frame handles take precedence over pins. Pin 0 comes back as 0x10000000, so it stays distinct
// from the 0 that means no hit.
int HitAutoMacroHandles(const SchematicObject& object, platform::Point p, double zoom) {
    if (!oh_IsAutoMacro(object)) return 0;
    const int t = oh_Tolerance(zoom);
    const platform::Rect box = GetAutoRect(object, false);
    if (const int h = HitRectangleHandle(box, kHandlesAll, p, t)) return h;
    const int count = GetComponentPinCount(&object);
    for (int i = 0; i < count; ++i) {
        // Pins are given in grid units and the point in circuit units, hence the scaling before
        // the comparison.
        const SchPoint pin = GetPinPosition(&object, i);
        if (oh_Near(platform::Point{pin.x * kGridUnit, pin.y * kGridUnit}, p, t)) return i | kHitPinBit;
    }
    return 0;
}

int HitGraphicObjectHandles(const SchematicObject& object, platform::Point p, double zoom) {
    if (oh_IsAutoMacro(object)) return HitAutoMacroHandles(object, p, zoom);
    // Other components have no handles; the search goes on to test their body instead.
    if (object.IsComponent()) return 0;
    const platform::Rect r{object.x1 * kGridUnit, object.y1 * kGridUnit, object.x2 * kGridUnit, object.y2 * kGridUnit};
    return HitRectangleHandle(r, HandleMaskOf(object), p, oh_Tolerance(zoom));
}

ObjectHit ObjectAtCircuitPoint(CCirDoc& document, CDrawContext& dc, int page, platform::Point p, double zoom,
                               bool handleOnly, unsigned filter) {
    ObjectHit hit;
    // Adding a half before floor rounds to the nearest grid point on both sides of zero: -1.75
    // grid units become -2, where a plain cast would give -1.
    const SchPoint grid{static_cast<int32_t>(std::floor(p.x / double(kGridUnit) + 0.5)),
                        static_cast<int32_t>(std::floor(p.y / double(kGridUnit) + 0.5))};
    // A left edge of -1 means there is no selection box. Its corners may come in either order, so
    // each axis is sorted before comparing. Inside the box, attribute texts are not tested.
    const platform::Rect& box = document.selectBox;
    const bool inBox = box.left != -1 && grid.x >= std::min(box.left, box.right) &&
                       grid.x <= std::max(box.left, box.right) && grid.y >= std::min(box.top, box.bottom) &&
                       grid.y <= std::max(box.top, box.bottom);
    // The first pass looks at selected objects alone, so a selected one wins over an unselected
    // one that comes earlier in the list. The second pass walks the whole list, and the first hit
    // ends the search.
    for (int pass = 0; pass < 2; ++pass) {
        for (PoolItem* i = document.objects.first; i; i = i->next) {
            if (i->type == kPoolItemDead) continue;
            auto* o = static_cast<SchematicObject*>(i);
            if (o->page != page || o->objectKind == kObjectHidden) continue;
            if (pass == 0 && !o->IsSelected()) continue;
            // This branch comes before the filter tests, so the filter has no effect on a handle
            // search.
            if (handleOnly) {
                if (!o->IsSelected()) continue;
                if (const int h = HitGraphicObjectHandles(*o, p, zoom)) {
                    hit.object = o;
                    hit.handle = h;
                    hit.handleHit = true;
                    return hit;
                }
                continue;
            }
            if (!o->IsSelected() && (filter & kHitSelectedOnly)) continue;
            // Texts are tested ahead of the filters by kind below, so a part's text can be hit
            // even with kHitWiresOnly set.
            if ((filter & kHitAttributeTexts) && (document.displayFlags & kShowAttributeText) && !inBox &&
                o->IsComponent()) {
                for (PoolItem* a = o->attributes.first; a; a = a->next) {
                    auto* attribute = static_cast<PartAttribute*>(a);
                    if (!IsAttributeShown(attribute)) continue;
                    platform::Rect r;
                    if (GetAttributeTextRect(dc, o, attribute, &r, nullptr) && oh_Contains(r, p)) {
                        hit.object = o;
                        hit.attribute = attribute;
                        return hit;
                    }
                }
            }
            if (!o->definition && !o->graphicType && !o->IsWire()) continue;
            if ((filter & kHitWiresOnly) && !o->IsWire()) continue;
            if ((filter & kHitSkipGraphics) && o->objectKind == kObjectGraphic) continue;
            if ((filter & kHitPartsOnly) && !o->IsComponent()) continue;
            // Handles come before the body, otherwise a press on a handle lying over the object
            // would be reported as a plain hit.
            if (o->IsSelected())
                if (const int h = HitGraphicObjectHandles(*o, p, zoom)) {
                    hit.object = o;
                    hit.handle = h;
                    hit.handleHit = true;
                    return hit;
                }
            if (HitTestObject(o, p)) {
                hit.object = o;
                return hit;
            }
        }
    }
    // Grid texts are reached only when no object was hit, and the filter flags do not apply to
    // them.
    if (handleOnly || !(document.displayFlags & kShowGridText)) return hit;
    for (PoolItem* i = document.gridTexts.first; i; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        auto* t = static_cast<GridTextObject*>(i);
        if (t->page != page || !t->text || !t->text[0]) continue;
        if (oh_Contains(GetGridTextRect(dc, t), p)) {
            hit.gridText = t;
            return hit;
        }
    }
    return hit;
}

ObjectHit FindObjectAtPoint(CCirView& view, platform::Point viewPoint, unsigned filter, bool handleOnly) {
    CCirDoc* doc = view.GetCirDoc();
    const int pane = view.PaneFromPoint(viewPoint);
    // The pane must be checked before it serves as an index into paneCurrentPage.
    if (!doc || pane < 0) return ObjectHit{};
    const int page = doc->paneCurrentPage[pane];
    if (doc->PageKind(page) != kPageSchematic) return ObjectHit{};
    const platform::Rect r = view.GetPaneRect(pane);
    const double zoom = view.PaneZoom(pane);
    const platform::Point origin = view.PaneOrigin(pane);
    // With origin 200, pane edge 50, view point 150 and zoom 2, x becomes 200 + (150 - 50) * 2 =
    // 400.
    const platform::Point p{origin.x + static_cast<int>((viewPoint.x - r.left) * zoom),
                            origin.y + static_cast<int>((viewPoint.y - r.top) * zoom)};
    // Texts are measured as the page draws them, on a surface of their own.
    platform::Image scratch(4, 4);
    auto surface = platform::CreateImageSurface(scratch);
    CDrawContext dc(surface.get());
    return ObjectAtCircuitPoint(*doc, dc, page, p, zoom, handleOnly, filter);
}

int CountConnectionsAt(const CCirDoc& document, SchPoint point, int page) {
    int count = 0;
    // The limit is checked between objects, so the points of one object are counted to the end and
    // may add more than one.
    for (PoolItem* i = document.objects.first; i && count <= 1; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        const auto* o = static_cast<const SchematicObject*>(i);
        if (o->page != page || (!o->IsComponent() && !o->IsWire())) continue;
        for (const SchPoint& p : GetConnectionPoints(o)) count += p == point;
    }
    return count;
}
