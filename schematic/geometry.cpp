/*
 * Computes where schematic objects and texts lie, in circuit units, and answers hit tests, page
 * extents and snapping from that. Object bounds are cached on the object and remade when a key
 * over their inputs changes or MarkBoundsStale was called; hit tests and page bounds read them
 * through GetObjectBounds. Text rectangles are not cached, since they are measured with the
 * drawing context's font. Snapping works in grid coordinates instead: it gathers the connection
 * points of wires and parts on one page and moves by at most one grid step each way.
 */
#include "schematic/geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/memory.h"
#include "document/attributes.h"
#include "library/shape.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

using platform::Point;
using platform::Rect;

namespace {

// An object's cached bounds, with the key of what they were made of; made
// the first time the object's bounds are asked for.
struct geo_BoundsCache final : SchematicOwnedObject {
    Rect bounds;
    int32_t key = 0;
    // While false, the key is not consulted and the bounds are remade at the next request.
    bool valid = false;
};

Rect geo_Normalized(Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Widens r just enough to hold the point; r must already be normalized, or hold inverted start
// values, for the minima and maxima to make sense.
void geo_Include(Rect& r, int x, int y) {
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x);
    r.bottom = std::max(r.bottom, y);
}

void geo_Unite(Rect& r, const Rect& other) {
    r.left = std::min(r.left, other.left);
    r.top = std::min(r.top, other.top);
    r.right = std::max(r.right, other.right);
    r.bottom = std::max(r.bottom, other.bottom);
}

// Everything the bounds are made of, mixed into one word.
int32_t geo_Key(const SchematicObject* o) {
    uint64_t h = 1469598103934665603ull;
    // The multiplication after each xor makes the order count, so exchanging x1 and y1 normally
    // changes the key.
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<uint32_t>(o->x1));
    mix(static_cast<uint32_t>(o->y1));
    mix(static_cast<uint32_t>(o->x2));
    mix(static_cast<uint32_t>(o->y2));
    mix(static_cast<uint16_t>(o->orientation));
    mix(o->lineWeight);
    mix(static_cast<uint16_t>(o->objectKind));
    mix(reinterpret_cast<uintptr_t>(o->definition));
    // Definition, shape and pin box enter as addresses only. A change made inside one of them
    // leaves the key as it was, so whoever makes it must mark the bounds stale.
    mix(reinterpret_cast<uintptr_t>(o->definition ? o->definition->shapeLink : nullptr));
    mix(reinterpret_cast<uintptr_t>(o->pinBox));
    // Folds the upper half into the lower, so that the bits lost by the narrowing still have an
    // influence.
    return static_cast<int32_t>(h ^ (h >> 32));
}

Rect geo_PartBounds(const SchematicObject* o) {
    const int px = o->x1 * kCircuitUnitsPerGrid, py = o->y1 * kCircuitUnitsPerGrid;
    const ComponentDef* def = o->definition;
    // A part without a definition or shape gets a stand-by box of 100 by 20 units with its lower
    // left corner at the placement point, so it can still be seen and picked.
    if (!def || !def->shapeLink) return Rect{px, py - 20, px + 100, py};
    Rect shape;
    const bool automatic = def->IsAutoMacro();
    if (automatic) {
        // An automatic macro's box is in grid steps and must be scaled; the object's own pin box
        // takes precedence over the definition's rectangle. An ordinary shape's rectangle is used
        // unscaled.
        const int32_t* box = o->pinBox ? o->pinBox->bounds : nullptr;
        shape = box ? Rect{box[0], box[1], box[2], box[3]}
                    : Rect{def->autoRect[0], def->autoRect[1], def->autoRect[2], def->autoRect[3]};
        shape = Rect{shape.left * kCircuitUnitsPerGrid, shape.top * kCircuitUnitsPerGrid,
                     shape.right * kCircuitUnitsPerGrid, shape.bottom * kCircuitUnitsPerGrid};
    } else {
        const ShapeRect& s = def->shapeLink->rect;
        shape = Rect{s.left, s.top, s.right, s.bottom};
    }
    // Two opposite corners are transformed about the part's origin and then shifted to its place.
    // A turn or mirroring can exchange left with right or top with bottom, hence the normalization
    // that follows.
    const SchPoint a = TransformByOrientation(o->orientation, shape.left, shape.top);
    const SchPoint b = TransformByOrientation(o->orientation, shape.right, shape.bottom);
    Rect r = geo_Normalized(Rect{a.x + px, a.y + py, b.x + px, b.y + py});
    // The placement point and the pins may lie outside the shape, so the box is stretched to take
    // them in.
    geo_Include(r, px, py);
    const int pins = GetComponentPinCount(o);
    for (int i = 0; i < pins; ++i) {
        const SchPoint pin = GetPinPosition(o, i);
        geo_Include(r, pin.x * kCircuitUnitsPerGrid, pin.y * kCircuitUnitsPerGrid);
    }
    if (automatic) r = Rect{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
    return r;
}

Rect geo_ComputeBounds(const SchematicObject* o) {
    Rect r;
    if (o->IsComponent()) {
        r = geo_PartBounds(o);
    } else {
        // Half the line weight is added on each side, rounded down: a weight of 5 widens the box
        // by 2 each way.
        const int half = o->lineWeight / 2;
        r = geo_Normalized(GetLineRect(o));
        r = Rect{r.left - half, r.top - half, r.right + half, r.bottom + half};
    }
    r = geo_Normalized(r);
    // Thin boxes are padded so that a straight wire can be hit with the mouse: a vertical one at x
    // = 80 with no added width gets 78 to 83.
    if (r.right - r.left < 4) r = Rect{r.left - 2, r.top, r.right + 3, r.bottom};
    if (r.bottom - r.top < 4) r = Rect{r.left, r.top - 2, r.right, r.bottom + 3};
    return r;
}

// All four edges count as inside.
bool geo_InRect(const Rect& r, Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Inside the closed polygon by the winding rule.
bool geo_InsidePolygon(const Point* v, int n, Point p) {
    int winding = 0;
    for (int i = 0; i < n; ++i) {
        const Point a = v[i], b = v[(i + 1) % n];
        // The sign tells on which side of the edge the point lies. The products are formed in 64
        // bits because they can exceed an int for long edges.
        const long long cross =
            static_cast<long long>(b.x - a.x) * (p.y - a.y) - static_cast<long long>(p.x - a.x) * (b.y - a.y);
        // An edge counts when it spans p.y, with its lower y value included and its higher one
        // excluded, so a vertex shared by two edges is not counted twice. Edges of rising and
        // falling y add and subtract, and a sum other than zero means inside.
        if (a.y <= p.y) {
            if (b.y > p.y && cross > 0) ++winding;
        } else if (b.y <= p.y && cross < 0) {
            --winding;
        }
    }
    return winding != 0;
}

bool geo_OnPage(const PoolItem* item, int page) {
    // The dead test comes first; graphics are left out because they have no connection points.
    if (item->type == kPoolItemDead) return false;
    const auto* o = static_cast<const SchematicObject*>(item);
    return o->page == page && (o->IsComponent() || o->IsWire());
}

}  // namespace

// ---- bounds -----------------------------------------------------------------------------

Rect GetLineRect(const SchematicObject* o) {
    // The corners keep the order of the end points, so left may exceed right; geo_ComputeBounds
    // normalizes the result.
    return Rect{o->x1 * kCircuitUnitsPerGrid, o->y1 * kCircuitUnitsPerGrid, o->x2 * kCircuitUnitsPerGrid,
                o->y2 * kCircuitUnitsPerGrid};
}

Rect GetObjectBounds(SchematicObject* o) {
    if (!o) return Rect{};
    // Only this file sets the view's cache of an object.
    if (!o->viewCache) o->viewCache = new (std::nothrow) geo_BoundsCache;
    auto* cache = static_cast<geo_BoundsCache*>(o->viewCache);
    // Without memory for a cache the bounds are made afresh each time.
    if (!cache) return geo_ComputeBounds(o);
    const int32_t key = geo_Key(o);
    // A new cache has valid false, so its initial key of 0 can never pass for a match.
    if (!cache->valid || cache->key != key) {
        cache->bounds = geo_ComputeBounds(o);
        cache->key = key;
        cache->valid = true;
    }
    return cache->bounds;
}

void MarkBoundsStale(SchematicObject* o) {
    // An object without a cache needs nothing, as its bounds will be computed on the first
    // request.
    if (o && o->viewCache) static_cast<geo_BoundsCache*>(o->viewCache)->valid = false;
}

void MarkAllPartBoundsStale() {
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
        auto* circuit = dynamic_cast<CCTDoc*>(doc);
        if (!circuit) continue;
        // Wires and graphics are skipped: their bounds come from coordinates and line weight
        // alone, and those are in the key.
        for (PoolItem* item = circuit->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (item->type != kPoolItemDead && o->IsComponent()) MarkBoundsStale(o);
        }
    }
}

// ---- hit testing ------------------------------------------------------------------------

bool IsPointNearLine(Point p, int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1, dy = y2 - y1;
    // The line is sampled once per unit along its longer axis: from (0,0) to (8,4) there are 8
    // samples with steps of 1 and 0.5. The last end point is not sampled itself, and a line of no
    // length gives no samples and no hit.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const double sx = steps ? static_cast<double>(dx) / steps : 0, sy = steps ? static_cast<double>(dy) / steps : 0;
    double x = x1, y = y1;
    for (int i = 0; i < steps; ++i) {
        // The cast drops the fraction, so half a unit is first added away from zero: -2.7 becomes
        // -3.2 and then -3. The tolerance box runs from 3 units before the sample to 2 after it.
        const int a = static_cast<int>(x + (x < 0 ? -0.5 : 0.5)), b = static_cast<int>(y + (y < 0 ? -0.5 : 0.5));
        if (p.x >= a - 3 && p.x < a + 3 && p.y >= b - 3 && p.y < b + 3) return true;
        x += sx;
        y += sy;
    }
    return false;
}

bool IsPointNear(int x, int y, Point p, int t) {
    // The first test lets an exact match count whatever the tolerance, even a negative one.
    return (p.x == x && p.y == y) || (p.x >= x - t && p.x <= x + t && p.y >= y - t && p.y <= y + t);
}

void NormalizePointPair(Point& a, Point& b) {
    // The axes are exchanged separately, so the results are corners and not necessarily the given
    // points: (5,1) and (2,7) become (2,1) and (5,7).
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
}

bool HitTestObject(SchematicObject* o, Point p) {
    if (!o) return false;
    // The finer tests below only narrow this one; a point outside the bounds is never a hit.
    const Rect r = GetObjectBounds(o);
    if (!geo_InRect(r, p)) return false;
    // The diagonal of the bounds in the object's own direction.
    auto nearDiagonal = [&] {
        // Normalized bounds have lost the line's direction, so it is taken from the end points:
        // with x1 > x2 and y1 < y2 the diagonal runs from the upper right corner to the lower
        // left.
        const int ax = o->x1 <= o->x2 ? r.left : r.right, ay = o->y1 <= o->y2 ? r.top : r.bottom;
        const int bx = o->x1 <= o->x2 ? r.right : r.left, by = o->y1 <= o->y2 ? r.bottom : r.top;
        return IsPointNearLine(p, ax, ay, bx, by);
    };
    if (o->IsComponent()) return true;
    // The bounds of a horizontal or vertical wire already hug it, so only a slanted one needs the
    // distance test.
    if (o->IsWire()) return o->x1 == o->x2 || o->y1 == o->y2 || nearDiagonal();
    switch (o->graphicType) {
    case kGraphicLine: return nearDiagonal();
    case kGraphicRectangle: {
        if (o->fillColor != kColorNone) return true;
        // An unfilled rectangle is hit only on its border, in a strip at least 4 units wide, so
        // objects within it stay reachable.
        const int strip = std::max<int>(o->lineWeight, 4);
        return p.x < r.left + strip || p.x > r.right - strip || p.y < r.top + strip || p.y > r.bottom - strip;
    }
    case kGraphicDiamond: {
        const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
        // The corners are the midpoints of the box's sides, taken in turn, so that neighbours in
        // the array form the edges.
        const Point v[4] = {{mx, r.top}, {r.right, my}, {mx, r.bottom}, {r.left, my}};
        if (o->fillColor != kColorNone) return geo_InsidePolygon(v, 4, p);
        for (int i = 0; i < 4; ++i)
            if (IsPointNearLine(p, v[i].x, v[i].y, v[(i + 1) % 4].x, v[(i + 1) % 4].y)) return true;
        return false;
    }
    // Other graphic types are hit anywhere in their bounds.
    default: return true;
    }
}

// ---- texts ------------------------------------------------------------------------------

bool IsAttributeShown(const PartAttribute* a) { return a && (a->flags & (kAttrShowName | kAttrShowValue)); }

bool GetAttributeTextRect(CDrawContext& dc, const SchematicObject* part, const PartAttribute* a, Rect* rect,
                          std::string* text) {
    // The offsets are in circuit units and are added unrotated to the part's scaled position.
    const int x = part->x1 * kCircuitUnitsPerGrid + a->offsetX, y = part->y1 * kCircuitUnitsPerGrid + a->offsetY;
    Rect r{x, y, x, y};
    bool mustFree = false;
    const char* shown = AttributeText(a, a->flags & (kAttrShowName | kAttrShowValue), &mustFree, true);
    // The text is copied before MemFree, because the returned pointer may be the very buffer that
    // is released.
    const std::string s = shown ? shown : "";
    if (mustFree) MemFree(const_cast<char*>(shown));
    if (text) *text = s;
    if (!s.empty() && dc.surface) {
        // The previous font is put back so that later drawing on this surface is unaffected.
        // Without a surface the rectangle stays a single point, though the return value still
        // tells whether there is a text.
        const platform::FontDesc old = dc.surface->SetFont(CreateFontFromSpec(a->font));
        dc.MeasureTextBlock(s.c_str(), r, 0);
        dc.surface->SetFont(old);
    }
    if (rect) *rect = r;
    return !s.empty();
}

std::string GridTextShownText(const GridTextObject* t) {
    const char* text = t->text ? t->text : "";
    // A formula shows its value in its place (an empty one its text, so
    // that it can still be seen and picked).
    if (text[0] == '=' && t->formulaResult && t->formulaResult[0]) return t->formulaResult;
    return text;
}

// Measures with whatever font the context has selected, so a caller must set the text's font
// first, as GetGridTextRect does.
Rect MeasureGridText(CDrawContext& dc, const GridTextObject* t) {
    const int x = t->x * kCircuitUnitsPerGrid, y = t->y * kCircuitUnitsPerGrid;
    Rect r{x, y, x, y};
    const std::string s = GridTextShownText(t);
    if (!s.empty()) dc.MeasureTextBlock(s.c_str(), r, 0);
    return r;
}

bool IsGridTextFramed(const GridTextObject* t) { return t->borderColor != kColorNone || t->fillColor != kColorNone; }

Rect GetGridTextRect(CDrawContext& dc, const GridTextObject* t) {
    Rect r;
    if (dc.surface) {
        const platform::FontDesc old = dc.surface->SetFont(CreateFontFromSpec(t->font));
        r = MeasureGridText(dc, t);
        dc.surface->SetFont(old);
    } else {
        r = MeasureGridText(dc, t);
    }
    r = geo_Normalized(r);
    // The frame's margin is added after measuring: a text from 100 to 150 gets a rectangle from 94
    // to 157.
    if (IsGridTextFramed(t)) r = Rect{r.left - 6, r.top - 6, r.right + 7, r.bottom + 7};
    return r;
}

// ---- page bounds ------------------------------------------------------------------------

int GetPageBounds(CDrawContext& dc, ObjectPool& objects, ObjectPool& gridTexts, int page, unsigned flags, Rect* grid,
                  Rect* circuit) {
    // The inverted start rectangle is replaced by the first one united with it, as long as
    // coordinates stay within 30000 either way.
    Rect u{30000, 30000, -30000, -30000};
    bool any = false;
    const bool selectedOnly = flags & kPageBoundsSelectedOnly;
    auto addText = [&](Rect r) {
        if (r.IsEmpty()) return;
        // The widening is in whole units: a width of 200 gains 12, while one under 17 gains
        // nothing.
        if (flags & kPageBoundsWidenTexts) r.right += r.Width() * 6 / 100;
        geo_Unite(u, r);
        any = true;
    };
    for (PoolItem* item = objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || o->page != page || o->objectKind == kObjectHidden) continue;
        if (selectedOnly && !o->IsSelected()) continue;
        geo_Unite(u, GetObjectBounds(o));
        any = true;
        // Only components contribute attribute texts; these follow the selection of their part.
        if (!o->IsComponent()) continue;
        for (PoolItem* ai = o->attributes.first; ai; ai = ai->next) {
            const auto* a = static_cast<const PartAttribute*>(ai);
            if (ai->type == kPoolItemDead || !IsAttributeShown(a)) continue;
            Rect r;
            if (GetAttributeTextRect(dc, o, a, &r, nullptr)) addText(geo_Normalized(r));
        }
    }
    for (PoolItem* item = gridTexts.first; item; item = item->next) {
        const auto* t = static_cast<const GridTextObject*>(item);
        if (item->type == kPoolItemDead || t->page != page) continue;
        if (selectedOnly && !t->IsSelected()) continue;
        addText(GetGridTextRect(dc, t));
    }
    if (!any) {
        if (grid) *grid = Rect{};
        if (circuit) *circuit = Rect{};
        return 0;
    }
    if (circuit) *circuit = u;
    if (grid) {
        // Floor division, so that objects left of or above the origin stay inside.
        auto down = [](int v) { return v >= 0 ? v / kCircuitUnitsPerGrid : -((-v + 7) / kCircuitUnitsPerGrid); };
        *grid = Rect{down(u.left), down(u.top), down(u.right) + 1, down(u.bottom) + 1};
    }
    return 1;
}

// ---- connection points and snapping -----------------------------------------------------

std::vector<SchPoint> GetConnectionPoints(const SchematicObject* o) {
    std::vector<SchPoint> points;
    if (!o) return points;
    if (o->IsWire()) {
        if (o->x1 == o->x2 || o->y1 == o->y2) {
            // The signs give a step of -1, 0 or 1, so each grid point of a straight wire is listed
            // with both ends: (2,5) to (5,5) yields four points. A slanted wire connects only at
            // its ends.
            const int dx = (o->x2 > o->x1) - (o->x2 < o->x1), dy = (o->y2 > o->y1) - (o->y2 < o->y1);
            const int n = std::max(std::abs(o->x2 - o->x1), std::abs(o->y2 - o->y1));
            points.reserve(static_cast<size_t>(n) + 1);
            for (int i = 0; i <= n; ++i) points.push_back(SchPoint{o->x1 + i * dx, o->y1 + i * dy});
        } else {
            points = {SchPoint{o->x1, o->y1}, SchPoint{o->x2, o->y2}};
        }
    } else if (o->IsComponent()) {
        const int pins = GetComponentPinCount(o);
        // A negative pin count would turn into a huge size in the cast, so it is raised to 0
        // first.
        points.reserve(static_cast<size_t>(std::max(pins, 0)));
        for (int i = 0; i < pins; ++i) points.push_back(GetPinPosition(o, i));
    }
    return points;
}

bool SnapToConnection(const CCTDoc* document, int page, SchPoint* point) {
    if (!document || !point) return false;
    // The largest distance accepted is 1 + 1 = 2, so 3 lets any neighbour win at first. The strict
    // comparison keeps the earlier object on a tie.
    int best = 3;
    SchPoint target = *point;
    for (const PoolItem* item = document->objects.first; item; item = item->next) {
        if (!geo_OnPage(item, page)) continue;
        for (const SchPoint& c : GetConnectionPoints(static_cast<const SchematicObject*>(item))) {
            const int dx = std::abs(c.x - point->x), dy = std::abs(c.y - point->y);
            if (dx <= 1 && dy <= 1 && dx + dy < best) {
                best = dx + dy;
                target = c;
            }
        }
    }
    // True means that the point moved: one already on a connection finds distance 0 and is left
    // alone.
    if (target == *point) return false;
    *point = target;
    return true;
}

bool SnapObjectToConnection(const CCTDoc* document, SchematicObject* object) {
    if (!document || !object) return false;
    const std::vector<SchPoint> own = GetConnectionPoints(object);
    int best = 3, mx = 0, my = 0;
    for (const PoolItem* item = document->objects.first; item; item = item->next) {
        // The object must be skipped, or its own points would match at distance 0 and prevent any
        // snap.
        if (item == object || !geo_OnPage(item, object->page)) continue;
        for (const SchPoint& c : GetConnectionPoints(static_cast<const SchematicObject*>(item))) {
            for (const SchPoint& p : own) {
                const int dx = c.x - p.x, dy = c.y - p.y;
                if (std::abs(dx) <= 1 && std::abs(dy) <= 1 && std::abs(dx) + std::abs(dy) < best) {
                    best = std::abs(dx) + std::abs(dy);
                    mx = dx;
                    my = dy;
                }
            }
        }
    }
    // A zero offset means either that a point already meets a connection or that none is near; in
    // both cases the object stays put.
    if (mx == 0 && my == 0) return false;
    object->x1 += mx;
    object->y1 += my;
    // A part is placed by its first point alone, whereas a wire or graphic must move both ends to
    // keep its length and direction.
    if (!object->IsComponent()) {
        object->x2 += mx;
        object->y2 += my;
    }
    MarkBoundsStale(object);
    return true;
}

bool SnapGridTextToConnection(const CCTDoc* document, GridTextObject* text) {
    if (!document || !text) return false;
    SchPoint anchor{text->x, text->y};
    if (!SnapToConnection(document, text->page, &anchor)) return false;
    text->x = anchor.x;
    text->y = anchor.y;
    return true;
}

// ---- temporary objects ------------------------------------------------------------------

TemporaryObject::TemporaryObject() { InitAttributeList(&object_.attributes); }

TemporaryObject::~TemporaryObject() {
    // GetObjectBounds may have attached a cache to the object, and it is released here along with
    // the attributes.
    delete object_.viewCache;
    object_.attributes.DeleteAll();
}
