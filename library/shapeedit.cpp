/*
 * Holds the shape editor's object operations and its editing session. The free functions work on a
 * ShapeObjectList: they hit-test, select, measure, copy, scale and turn objects while keeping rect
 * and the binary payload in agreement. ShapeEditSession builds on them; selection is a flag on the
 * objects, and copying, cutting, transforming and moving act on the flagged ones. Undo holds one
 * step: undoKind names it, while undoList, the offsets or the old rectangle hold what it needs.
 * Load fills the session from a shape and StoreInto packs the result into one.
 */
#include "library/shapeedit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Left and top edges are inside, right and bottom are not, so a point on a shared edge belongs to
// one box. Callers pass normalized rectangles, as one with left beyond right contains nothing.
bool se_In(const ShapeRect& r, int32_t x, int32_t y) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

bool se_Near(int32_t x, int32_t y, int64_t px, int64_t py) {
    return std::llabs(int64_t(x) - px) <= 1 && std::llabs(int64_t(y) - py) <= 1;
}

bool se_Meets(const ShapeRect& a, const ShapeRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

ShapeRect se_PayloadRect(const std::vector<uint8_t>& p, int offset) {
    return PayloadRect(p.data(), static_cast<int32_t>(p.size()), offset);
}

void se_PutRect(std::vector<uint8_t>& p, int offset, const ShapeRect& r) {
    if (p.size() < size_t(offset) + 16) return;
    PutLong(p.data(), offset, r.left);
    PutLong(p.data(), offset + 4, r.top);
    PutLong(p.data(), offset + 8, r.right);
    PutLong(p.data(), offset + 12, r.bottom);
}

bool se_PointFits(const std::vector<uint8_t>& p, int offset) { return p.size() >= size_t(offset) + 8; }

// Turning a point about a centre by an orientation, in real numbers.
struct Turn {
    double a = 1, b = 0, c = 0, d = 1;  // (x, y) -> (a x + c y, b x + d y)
    // The images of (1, 0) and (0, 1) under OrientPoint become the matrix, so turning here agrees
    // with that function.
    explicit Turn(int t) {
        int32_t x1 = 1, y1 = 0, x2 = 0, y2 = 1;
        OrientPoint(t, x1, y1);
        OrientPoint(t, x2, y2);
        a = x1;
        b = y1;
        c = x2;
        d = y2;
    }
    void Map(double& x, double& y, double cx, double cy, double nx, double ny) const {
        const double dx = x - cx, dy = y - cy;
        x = nx + a * dx + c * dy;
        y = ny + b * dx + d * dy;
    }
};

// The tests are negated so that NaN, which fails both comparisons, becomes INT32_MIN instead of
// reaching the cast, where it would be undefined. The fraction is dropped toward zero, so callers
// round first where they want the nearest value.
int32_t se_Trunc(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

void se_MapPayloadPoint(std::vector<uint8_t>& p, int offset, const Turn& turn, double cx, double cy, double nx,
                        double ny) {
    if (!se_PointFits(p, offset)) return;
    const int32_t size = static_cast<int32_t>(p.size());
    double x = PayloadLong(p.data(), size, offset), y = PayloadLong(p.data(), size, offset + 4);
    turn.Map(x, y, cx, cy, nx, ny);
    PutLong(p.data(), offset, se_Trunc(std::round(x)));
    PutLong(p.data(), offset + 4, se_Trunc(std::round(y)));
}

// Pin entries after a turn: each side keeps its pins in drawing order.
void se_ReorderPins(std::vector<uint8_t>& p, int t, bool wide) {
    // The first half of the entries is one side, the rest the other, and a 12-byte entry moves
    // whole, type and point. For pins 0 1 2 3 4 5, exchanging the sides gives 3 4 5 0 1 2,
    // reversing within them gives 2 1 0 5 4 3 and reversing the list gives 5 4 3 2 1 0.
    const int n = PayloadShort(p.data(), static_cast<int32_t>(p.size()), 0);
    if (n <= 0 || p.size() < 20 + 12 * size_t(n)) return;
    std::vector<std::vector<uint8_t>> pins;
    for (int i = 0; i < n; ++i) pins.emplace_back(p.begin() + 20 + 12 * i, p.begin() + 32 + 12 * i);
    const int half = n / 2;
    auto reverseSides = [&] {
        std::reverse(pins.begin(), pins.begin() + half);
        std::reverse(pins.begin() + half, pins.end());
    };
    auto exchangeSides = [&] { std::rotate(pins.begin(), pins.begin() + half, pins.end()); };
    // wide describes the box after the turn. Sides lie above and below a wide box but left and
    // right of a tall one, so the same orientation needs a different exchange.
    switch (t) {
        case 1:
        case 6: wide ? reverseSides() : exchangeSides(); break;
        case 2:
        case 5: std::reverse(pins.begin(), pins.end()); break;
        case 3:
        case 4: wide ? exchangeSides() : reverseSides(); break;
        default: break;
    }
    for (int i = 0; i < n; ++i) std::copy(pins[i].begin(), pins[i].end(), p.begin() + 20 + 12 * i);
}

// The box's centre is turned about (cx, cy) first; points of the object are then turned about the
// old centre and set down around the new one. A box 10, 20, 50, 40 given a quarter turn about its
// own centre 30, 30 keeps that centre, and its size 40 by 20 becomes 20 by 40, so next is 20, 10,
// 40, 50.
void se_TransformObject(ShapeObject& o, int t, double cx, double cy) {
    const Turn turn(t);
    const ShapeRect box = o.kind == kShapeBlock ? se_PayloadRect(o.payload, 4) : o.rect;
    const double ocx = (double(box.left) + box.right) / 2, ocy = (double(box.top) + box.bottom) / 2;
    double ncx = ocx, ncy = ocy;
    turn.Map(ncx, ncy, cx, cy, cx, cy);
    double w = std::fabs(double(box.right) - box.left), h = std::fabs(double(box.bottom) - box.top);
    if (t & 1) std::swap(w, h);
    const ShapeRect next{se_Trunc(ncx - w / 2), se_Trunc(ncy - h / 2), se_Trunc(ncx + w / 2), se_Trunc(ncy + h / 2)};
    switch (o.kind) {
        case kShapeLine:
        case kShapeCurrent: {
            // The ends are turned as points, since a box would lose which diagonal the line
            // follows.
            double x1 = o.rect.left, y1 = o.rect.top, x2 = o.rect.right, y2 = o.rect.bottom;
            turn.Map(x1, y1, ocx, ocy, ncx, ncy);
            turn.Map(x2, y2, ocx, ocy, ncx, ncy);
            o.rect = ShapeRect{se_Trunc(std::round(x1)), se_Trunc(std::round(y1)), se_Trunc(std::round(x2)),
                               se_Trunc(std::round(y2))};
            return;
        }
        case kShapePolyClosed:
        case kShapePolyOpen: {
            const int n = PayloadShort(o.payload.data(), static_cast<int32_t>(o.payload.size()), 0);
            for (int i = 0; i < n; ++i) se_MapPayloadPoint(o.payload, 20 + 8 * i, turn, ocx, ocy, ncx, ncy);
            PolygonBounds(o.payload);
            o.rect = se_PayloadRect(o.payload, 4);
            return;
        }
        case kShapeBlock: {
            const int n = PayloadShort(o.payload.data(), static_cast<int32_t>(o.payload.size()), 0);
            for (int i = 0; i < n; ++i) se_MapPayloadPoint(o.payload, 24 + 12 * i, turn, ocx, ocy, ncx, ncy);
            se_PutRect(o.payload, 4, next);
            se_ReorderPins(o.payload, t, next.Width() > next.Height());
            BlockBounds(o);
            return;
        }
        case kShapeArc: {
            // Corners of the ellipse's box at 0 and 8, start at 16 and, below, end at 24. Turned
            // corners can change places, so the box is put in order before it is stored.
            for (int i = 0; i < 3; ++i) se_MapPayloadPoint(o.payload, 8 * i, turn, ocx, ocy, ncx, ncy);
            se_MapPayloadPoint(o.payload, 24, turn, ocx, ocy, ncx, ncy);
            ShapeRect ellipse = se_PayloadRect(o.payload, 0).Normalized();
            se_PutRect(o.payload, 0, ellipse);
            // A mirror runs the arc the other way round: start and end change roles.
            if (t >= 4 && o.payload.size() >= 32)
                std::swap_ranges(o.payload.begin() + 16, o.payload.begin() + 24, o.payload.begin() + 24);
            o.rect = ellipse;
            return;
        }
        case kShapeText: {
            const int32_t dx = next.left - o.rect.left, dy = next.top - o.rect.top;
            o.Move(dx, dy);
            return;
        }
        default:
            o.rect = next;
            return;
    }
}

}  // namespace

// Rounds to a multiple of g counted from g. With g 8, 11 gives 8 and 12 gives 16; as division
// truncates toward zero, everything from -3 to 11 gives 8, even 0. A g of 0 or less turns snapping
// off.
int32_t SnapToShapeGrid(int32_t v, int32_t g) {
    if (g <= 0) return v;
    return g + g * ((v - g + g / 2) / g);
}

ShapeRect ShapeObjectRect(const ShapeObject& object) {
    ShapeRect r = object.rect;
    // A line with no extent in one direction is given 4 there so that it can be hit: a vertical
    // one at x 50 covers 48 to 52.
    if (r.left == r.right) {
        r.left -= 2;
        r.right += 2;
    } else if (r.top == r.bottom) {
        r.top -= 2;
        r.bottom += 2;
    }
    return r.Normalized();
}

bool IsFillableShapeKind(int kind) {
    return kind != kShapeRoot && kind != kShapeLine && kind != kShapePolyOpen && kind != kShapeText &&
           kind != kShapeBlock;
}

bool IsTwoPointShapeKind(int kind) {
    return kind == kShapeArc || kind == kShapeLine || kind == kShapeSwitch || kind == kShapeCurrent;
}

// A mask of 0 clears the selection; any other is set on objects that have none of its bits. The
// count of changed objects lets SelectAll leave undo alone when nothing happened.
int SelectAllShapeObjects(ShapeObjectList& list, int mask) {
    int changed = 0;
    for (ShapeObject& o : list) {
        if (mask == 0) {
            if (o.flags & kRecordSelected) {
                o.flags &= ~kRecordSelected;
                ++changed;
            }
        } else if (!(o.flags & mask)) {
            o.flags |= mask;
            ++changed;
        }
    }
    return changed;
}

// rect comes in as the dragged area, corners in either order, and goes out as the union of the
// objects met plus a margin; it is left alone when none were met. With toggle, objects switched
// off are part of the union too.
int SelectShapeObjectsInRect(ShapeObjectList& list, ShapeRect& rect, bool toggle) {
    const ShapeRect area = rect.Normalized();
    int count = 0;
    ShapeRect united;
    for (ShapeObject& o : list) {
        const ShapeRect r = ShapeObjectRect(o);
        if (!se_Meets(r, area)) continue;
        o.flags = toggle ? (o.flags ^ kRecordSelected) : (o.flags | kRecordSelected);
        UniteShapeRect(united, r, count == 0);
        ++count;
    }
    if (count) rect = ShapeRect{united.left - 2, united.top - 2, united.right + 4, united.bottom + 4};
    return count;
}

// A mask of 0 measures the objects that are not selected. When none are counted, the box is the
// point 1000, 1000, so look at the count or the selection first.
int ShapeObjectsBounds(const ShapeObjectList& list, ShapeRect* out, int mask) {
    ShapeRect r{1000, 1000, 1000, 1000};
    int count = 0;
    for (const ShapeObject& o : list) {
        const bool counts = mask == 0 ? !(o.flags & kRecordSelected) : (o.flags & mask) != 0;
        if (!counts) continue;
        UniteShapeRect(r, ShapeObjectRect(o), count == 0);
        ++count;
    }
    // Mirror, Transform and MoveSelection take this margin of 3 and 4 off again to get the bare
    // extent, so the numbers have to change together.
    if ((mask & 1) && count) r = ShapeRect{r.left - 3, r.top - 3, r.right + 4, r.bottom + 4};
    if (out) *out = r;
    return count;
}

// Returns the first object hit in list order, or -1; handle is 0 when the body was hit and not a
// grip. Grips count on selected objects only and are tried before the inside, because those on the
// right and bottom edges lie outside the half-open box.
int HitTestShapeObjects(const ShapeObjectList& list, int32_t x, int32_t y, int& handle) {
    handle = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const ShapeObject& o = list[i];
        const bool selected = (o.flags & kRecordSelected) != 0;
        ShapeRect r = ShapeObjectRect(o);
        if (o.kind == kShapeRoot || o.kind == kShapeText) {
            if (se_In(r, x, y)) return static_cast<int>(i);
            continue;
        }
        if (o.kind == kShapeLine || o.kind == kShapeCurrent) {
            const ShapeRect& e = o.rect;
            if (selected && se_Near(x, y, e.left, e.top)) {
                handle = kShapeHandleLeft | kShapeHandleTop;
                return static_cast<int>(i);
            }
            if (selected && se_Near(x, y, e.right, e.bottom)) {
                handle = kShapeHandleRight | kShapeHandleBottom;
                return static_cast<int>(i);
            }
            if (!se_In(r, x, y)) continue;
            // Vertical and nearly flat lines are hit anywhere in their box. This also keeps a zero
            // width away from the division below.
            if (e.left == e.right || r.Width() < 6 || r.Height() < 6) return static_cast<int>(i);
            const double s = (double(e.bottom) - e.top) / (double(e.right) - e.left);
            // For a line from 0, 0 to 100, 50 the slope is 0.5; at x 40 the line is at 20, so y
            // from 18 to 22 is a hit.
            const double lineY = std::trunc(e.top - s * e.left + s * x);
            if (std::fabs(lineY - y) <= 2) return static_cast<int>(i);
            continue;
        }
        if (o.kind == kShapeBlock) r = se_PayloadRect(o.payload, 4).Normalized();
        const bool inside = se_In(r, x, y);
        if (selected && o.kind == kShapeArc && o.payload.size() >= 32) {
            const int32_t size = static_cast<int32_t>(o.payload.size());
            if (se_Near(x, y, PayloadLong(o.payload.data(), size, 16), PayloadLong(o.payload.data(), size, 20))) {
                handle = kShapeHandleArcStart;
                return static_cast<int>(i);
            }
            if (se_Near(x, y, PayloadLong(o.payload.data(), size, 24), PayloadLong(o.payload.data(), size, 28))) {
                handle = kShapeHandleArcEnd;
                return static_cast<int>(i);
            }
        }
        if (selected) {
            const ShapeRect& s = o.rect;
            const int64_t mx = (int64_t(s.left) + s.right) / 2, my = (int64_t(s.top) + s.bottom) / 2;
            const struct {
                int64_t x, y;
                int code;
            } handles[] = {
                {s.left, s.top, kShapeHandleLeft | kShapeHandleTop},
                {s.left, my, kShapeHandleLeft},
                {s.left, s.bottom, kShapeHandleLeft | kShapeHandleBottom},
                {mx, s.top, kShapeHandleTop},
                {mx, s.bottom, kShapeHandleBottom},
                {s.right, s.top, kShapeHandleRight | kShapeHandleTop},
                {s.right, my, kShapeHandleRight},
                {s.right, s.bottom, kShapeHandleRight | kShapeHandleBottom},
            };
            for (const auto& h : handles) {
                if (se_Near(x, y, h.x, h.y)) {
                    handle = h.code;
                    return static_cast<int>(i);
                }
            }
        }
        if (inside) return static_cast<int>(i);
    }
    return -1;
}

// Makes the payload follow the new box for kinds that keep points or pins there. For the others
// rect is all that changes, which is why SetShapeObjectCoordinate stores a text's box itself.
void SetShapeObjectRect(ShapeObject& object, const ShapeRect& box) {
    object.rect = box;
    switch (object.kind) {
        case kShapePolyClosed:
        case kShapePolyOpen: {
            // Points scaled into a box without width or height would fall together and could not
            // be spread out again.
            if (box.Width() == 0 || box.Height() == 0) return;
            const ShapeRect from = se_PayloadRect(object.payload, 4);
            const int32_t size = static_cast<int32_t>(object.payload.size());
            const int n = PayloadShort(object.payload.data(), size, 0);
            // A flat polygon has no extent to scale along that axis: its points
            // go to the new box's edge there.
            auto scale = [](int64_t v, int64_t oldLo, int64_t oldSize, int64_t lo, int64_t newSize) {
                // A point at 30 in an old span of 10 to 50, scaled to 100 to 180, gives 100 + 80 *
                // 20 / 40 = 140.
                return oldSize == 0 ? lo : lo + newSize * (v - oldLo) / oldSize;
            };
            for (int i = 0; i < n && se_PointFits(object.payload, 20 + 8 * i); ++i) {
                const int32_t x = PayloadLong(object.payload.data(), size, 20 + 8 * i);
                const int32_t y = PayloadLong(object.payload.data(), size, 24 + 8 * i);
                PutLong(object.payload.data(), 20 + 8 * i,
                        ShapeRect::Wrap(scale(x, from.left, from.Width(), box.left, box.Width())));
                PutLong(object.payload.data(), 24 + 8 * i,
                        ShapeRect::Wrap(scale(y, from.top, from.Height(), box.top, box.Height())));
            }
            se_PutRect(object.payload, 4, box);
            return;
        }
        case kShapeBlock: {
            std::vector<uint8_t> pins = MakeBlockPins(box, &object.payload, 16, -1);
            // A box too small for a pin gives an empty vector, and the old pins then stay.
            if (!pins.empty()) object.payload = std::move(pins);
            BlockBounds(object);
            return;
        }
        case kShapeArc:
            se_PutRect(object.payload, 0, box);
            object.rect = box.Normalized();
            return;
        default:
            return;
    }
}

// Lays pins along the two long sides; a square counts as tall. With a grid step of 8 and a pitch
// of 16, the box 40, 40, 120, 72 is wide and gives sx 48, sy 24, ex 128 and ey 88. That makes (128
// - 48) / 16 = 5 pins a side, at x 48 to 112 and y 24 and 88, in a payload of 20 + 120 = 140
// bytes.
std::vector<uint8_t> MakeBlockPins(const ShapeRect& box, const std::vector<uint8_t>* old, int pitch, int count) {
    if (pitch <= 0) return {};
    const bool wide = box.Height() < box.Width();
    const int k = wide ? 12 : -12;
    int64_t sx = SnapToShapeGrid(box.left + k - 1), sy = SnapToShapeGrid(box.top - k - 1);
    const int64_t ex = SnapToShapeGrid(box.right + 4 + 8 * !wide);
    const int64_t ey = SnapToShapeGrid(box.bottom + 12 - 8 * !wide);
    // SnapToShapeGrid gives 8 for values near 0, so pins of a box at the edge are set to 0 here.
    if (sx == 8 && box.left <= 8) sx = 0;
    if (sy == 8 && box.top <= 8) sy = 0;
    if (count == -1) count = static_cast<int>((wide ? ex - sx : ey - sy) / pitch);
    if (count < 1 || count > 10000) return {};
    std::vector<uint8_t> p(20 + 24 * size_t(count), 0);
    PutShort(p.data(), 0, static_cast<int16_t>(2 * count));
    se_PutRect(p, 4, box);
    int oldPerSide = 0;
    if (old) {
        const int oldCount = PayloadShort(old->data(), static_cast<int32_t>(old->size()), 0);
        if (oldCount > 0 && old->size() >= 20 + 12 * size_t(oldCount)) oldPerSide = oldCount / 2;
    }
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < count; ++i) {
            const int entry = side * count + i;
            // Types are taken over by side and position, not by entry number, which shifts when
            // the sides change length. Pins beyond the old ones start as kPinLine.
            int type = kPinLine;
            if (i < oldPerSide)
                type = PayloadLong(old->data(), static_cast<int32_t>(old->size()), 20 + 12 * (side * oldPerSide + i));
            int64_t x = sx, y = sy;
            if (side == 1) (wide ? y : x) = wide ? ey : ex;
            (wide ? x : y) += int64_t(pitch) * i;
            PutLong(p.data(), 20 + 12 * entry, type);
            PutLong(p.data(), 24 + 12 * entry, ShapeRect::Wrap(x));
            PutLong(p.data(), 28 + 12 * entry, ShapeRect::Wrap(y));
        }
    }
    return p;
}

// A 1 in flags takes in objects that are not selected. A 2 lets an included shape record the turn
// in its orientation, since its drawing is not part of this list and cannot be turned here.
void RotateShapeObjects(ShapeObjectList& list, int transform, int flags, double cx, double cy) {
    if (transform < 1 || transform > 7) return;
    for (ShapeObject& o : list) {
        if (!(flags & 1) && !(o.flags & kRecordSelected)) continue;
        if (o.kind == kShapeRoot && (flags & 2)) o.orientation = ComposeOrientation(transform, o.orientation);
        se_TransformObject(o, transform, cx, cy);
    }
}

// Copies the selected objects and returns how many. Within one list the originals lose their
// selection, so that the copies alone are selected afterwards.
int CopyShapeObjects(ShapeObjectList& dest, ShapeObjectList& source, int32_t dx, int32_t dy, int flags) {
    const bool same = &dest == &source;
    if ((flags & kCopyEmptyDestination) && !same) dest.clear();
    // Fixed before the loop, so that copies appended to the same list are not copied again.
    const size_t n = source.size();
    std::vector<bool> remove(n, false);
    int copied = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!(source[i].flags & kRecordSelected)) continue;
        // A copy and not a reference, because appending to the same list can move its storage.
        const ShapeObject original = source[i];
        const std::vector<uint8_t> payload = original.PackPayload();
        const int size = ShapeRecordSize(original.kind, payload.size());
        if (size > 0 && AddShapeObject(dest, payload.data(), size, dx, dy, original.kind, original.flags,
                                       kAddRootWithoutLink, original.link)) {
            ++copied;
            if (original.kind == kShapeRoot) {
                // The copy keeps the size it was shown with, even without a link.
                ShapeObject& copy = dest.back();
                copy.rect = original.rect;
                copy.rect.Offset(dx, dy);
                copy.rootName = original.rootName;
            }
        }
        if (same) source[i].flags &= ~kRecordSelected;
        if (flags & kCopyDeleteSource) remove[i] = true;
    }
    if (flags & kCopyDeleteSource) {
        ShapeObjectList kept;
        for (size_t i = 0; i < source.size(); ++i)
            if (i >= n || !remove[i]) kept.push_back(std::move(source[i]));
        source = std::move(kept);
    }
    return copied;
}

// Finds the corner opposite the anchor while a new object is dragged out. A motor is 48 by 40
// whatever the drag. A relay dragged 13 right and 20 down comes out 16 wide and 40 high, the least
// height for its kind.
ShapeDragCorner CreationDragCorner(int kind, int32_t anchorX, int32_t anchorY, int32_t x, int32_t y,
                                   int32_t areaWidth, int32_t areaHeight) {
    x = std::clamp(x, 0, std::max(0, areaWidth));
    y = std::clamp(y, 0, std::max(0, areaHeight));
    if (kind == kShapeMotor) return ShapeDragCorner{anchorX + 48, anchorY + 40};
    int grid = 0, minHeight = 0;
    switch (kind) {
        case kShapeRelay: grid = 8; minHeight = 40; break;
        case kShapeAnalogBar: grid = 8; minHeight = 32; break;
        case kShapeMeter:
        case kShapeTrafficLight: grid = 8; minHeight = 48; break;
        case kShapeDpstSwitch: grid = 24; break;
        case kShapeSpdtSwitch:
        case kShapeSpstSwitch:
        case kShapeSwitch: grid = 16; break;
        default: break;
    }
    // Rounds the distance and keeps its direction: -30 in steps of 8 with a least size of 40 gives
    // -40.
    auto round = [](int64_t d, int g, int least) {
        const int64_t sign = d < 0 ? -1 : 1;
        int64_t m = (std::llabs(d) + g / 2) / g * g;
        if (m < least) m = least;
        return sign * m;
    };
    if (grid) y = ShapeRect::Wrap(anchorY + round(int64_t(y) - anchorY, grid, minHeight));
    if (grid || kind == kShapeAnalogLed) {
        if (kind == kShapeRelay || kind == kShapeMeter)
            x = ShapeRect::Wrap(anchorX + round(int64_t(x) - anchorX, 8, kind == kShapeRelay ? 16 : 32));
        else
            x = SnapToShapeGrid(x);
    }
    return ShapeDragCorner{x, y};
}

// ---- typed coordinates ----------------------------------------------------------------------

namespace {

// The payload offset of coordinate `index` of a point-list kind, or -1.
int se_CoordinateOffset(const ShapeObject& o, int index) {
    const int32_t size = static_cast<int32_t>(o.payload.size());
    const int n = PayloadShort(o.payload.data(), size, 0);
    int offset = -1;
    // x and y count in turn. In a polygon index 5 is the y of point 2, at 20 + 16 + 4 = 40. In a
    // block index 3 is the y of pin 1, at 24 + 12 + 4 = 40, as the type takes the first 4 bytes of
    // an entry.
    if (o.kind == kShapePolyClosed || o.kind == kShapePolyOpen) {
        if (index < 2 * n) offset = 20 + 8 * (index / 2) + 4 * (index % 2);
    } else if (o.kind == kShapeBlock) {
        if (index < 2 * n) offset = 24 + 12 * (index / 2) + 4 * (index % 2);
    } else if (o.kind == kShapeArc) {
        if (index < 8) offset = 4 * index;
    }
    return offset >= 0 && size_t(offset) + 4 <= o.payload.size() ? offset : -1;
}

bool se_IsPointListKind(int kind) {
    return kind == kShapePolyClosed || kind == kShapePolyOpen || kind == kShapeBlock || kind == kShapeArc;
}

}  // namespace

std::vector<int32_t> ShapeObjectCoordinates(const ShapeObject& object) {
    if (object.kind == kShapeRoot) return {object.rect.left, object.rect.top};
    if (!se_IsPointListKind(object.kind))
        return {object.rect.left, object.rect.top, object.rect.right, object.rect.bottom};
    std::vector<int32_t> values;
    const int32_t size = static_cast<int32_t>(object.payload.size());
    for (int i = 0;; ++i) {
        const int offset = se_CoordinateOffset(object, i);
        if (offset < 0) break;
        values.push_back(PayloadLong(object.payload.data(), size, offset));
    }
    return values;
}

// Returns false when nothing changed: for a motor, an index out of range, the value already there,
// or a box that would turn inside out or leave the editor's area.
bool SetShapeObjectCoordinate(ShapeObject& object, int index, int32_t value) {
    if (object.kind == kShapeMotor || index < 0) return false;
    const std::vector<int32_t> now = ShapeObjectCoordinates(object);
    if (size_t(index) >= now.size() || now[size_t(index)] == value) return false;
    if (object.kind == kShapeRoot) {
        object.Move(index == 0 ? value - object.rect.left : 0, index == 1 ? value - object.rect.top : 0);
        return true;
    }
    if (se_IsPointListKind(object.kind)) {
        PutLong(object.payload.data(), se_CoordinateOffset(object, index), value);
        if (object.kind == kShapeArc) {
            object.rect = se_PayloadRect(object.payload, 0).Normalized();
        } else if (object.kind != kShapeBlock) {
            PolygonBounds(object.payload);
            object.rect = se_PayloadRect(object.payload, 4);
        }
        return true;
    }
    ShapeRect box = object.rect;
    // The ends of a line may lie in any order, so lines skip these checks. With left 10 and right
    // 50, a typed left of 50 is refused for a box.
    if (object.kind != kShapeLine && object.kind != kShapeCurrent) {
        const bool fits = index == 0   ? value >= 0 && value < box.right
                          : index == 1 ? value >= 0 && value < box.bottom
                          : index == 2 ? value > box.left && value <= kShapeEditorExtent
                                       : value > box.top && value <= kShapeEditorExtent;
        if (!fits) return false;
    }
    int32_t* fields[] = {&box.left, &box.top, &box.right, &box.bottom};
    *fields[index] = value;
    SetShapeObjectRect(object, box);
    // A text is stored by its payload: typed coordinates must reach it or
    // they would be lost when the shape is saved.
    if (object.kind == kShapeText) se_PutRect(object.payload, 0, box);
    return true;
}

int BlockPinType(const ShapeObject& object, int pin) {
    const int32_t size = static_cast<int32_t>(object.payload.size());
    if (object.kind != kShapeBlock || pin < 0 || pin >= PayloadShort(object.payload.data(), size, 0) ||
        size < 20 + 12 * (pin + 1))
        return -1;
    return PayloadLong(object.payload.data(), size, 20 + 12 * pin);
}

bool SetBlockPinType(ShapeObject& object, int pin, int type) {
    const int old = BlockPinType(object, pin);
    if (old < 0 || old == type || type < kPinNone || type > kPinLine) return false;
    PutLong(object.payload.data(), 20 + 12 * pin, type);
    return true;
}

std::vector<uint8_t> DefaultPolygonPayload(int n) {
    if (n < 1 || n > 10000) return {};
    std::vector<uint8_t> payload(20 + 8 * size_t(n), 0);
    PutShort(payload.data(), 0, static_cast<int16_t>(n));
    for (int i = 0; i < n; ++i) {
        PutLong(payload.data(), 20 + 8 * i, 5 * (i + 1));
        PutLong(payload.data(), 24 + 8 * i, 5 * (i + 1));
    }
    PolygonBounds(payload);
    return payload;
}

namespace {

void se_PutTextFont(std::vector<uint8_t>& payload, const FontSpec& font) {
    PutShort(payload.data(), 16, font.height);
    PutShort(payload.data(), 18, static_cast<int16_t>(font.face));
    payload[20] = font.style;
    payload[21] = font.color;
    std::string face = FontFaceName(font.face);
    if (face.size() > kTextFaceSize - 1) face.resize(kTextFaceSize - 1);
    // The field is cleared first, or the tail of a longer old name would remain behind a shorter
    // one.
    std::fill(payload.begin() + kTextFaceOffset, payload.begin() + kTextFaceOffset + kTextFaceSize, uint8_t(0));
    memcpy(payload.data() + kTextFaceOffset, face.data(), face.size());
}

}  // namespace

// ---- payloads --------------------------------------------------------------------------------

std::vector<uint8_t> ArcPayload(const ShapeRect& box, int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    std::vector<uint8_t> payload(kArcPayloadSize, 0);
    const int32_t values[8] = {box.left, box.top, box.right, box.bottom, sx, sy, ex, ey};
    for (int i = 0; i < 8; ++i) PutLong(payload.data(), 4 * i, values[i]);
    return payload;
}

std::vector<uint8_t> TextPayload(int32_t x, int32_t y, const FontSpec& font, const std::string& text) {
    std::vector<uint8_t> payload(text.size() + 57, 0);
    for (int k = 0; k < 2; ++k) {
        PutLong(payload.data(), 8 * k, x);
        PutLong(payload.data(), 8 * k + 4, y);
    }
    memcpy(payload.data() + kTextStringOffset, text.data(), text.size());
    se_PutTextFont(payload, font);
    return payload;
}

void SetTextPayloadFont(std::vector<uint8_t>& payload, ShapeRect& rect, const FontSpec& font) {
    if (payload.size() < size_t(kTextStringOffset) + 1) return;
    // The old extent belonged to the old font, so the box shrinks to its lower left point: 10, 20,
    // 80, 36 becomes 10, 35, 10, 35.
    rect = ShapeRect{rect.left, rect.bottom - 1, rect.left, rect.bottom - 1};
    se_PutRect(payload, 0, rect);
    se_PutTextFont(payload, font);
}

FontSpec TextPayloadFont(const std::vector<uint8_t>& payload) {
    FontSpec font;
    const int32_t size = static_cast<int32_t>(payload.size());
    if (size < kTextStringOffset + 1) return font;
    font.height = PayloadShort(payload.data(), size, 16);
    font.face = static_cast<uint16_t>(PayloadShort(payload.data(), size, 18));
    font.style = payload[20];
    font.color = payload[21];
    return font;
}

// ---- the editing session -------------------------------------------------------------------

ShapeObjectList& ShapeEditorClipboard() {
    static ShapeObjectList clipboard;
    return clipboard;
}

void ShapeEditSession::Load(const Shape& shape) {
    UnpackShapeRecords(objects, shape, kShapeEditorOffset, kShapeEditorOffset);
    SetUndoKind(kUndoNothing);
    pasteCount = 0;
    reshaped = -1;
    modified = false;
}

void ShapeEditSession::StoreInto(Shape& shape) {
    // PackShapeObjects takes a list it may change, so it gets a copy and the session can go on
    // editing.
    ShapeObjectList copy = objects;
    PackShapeObjects(shape, copy, true);
}

void ShapeEditSession::SetUndoKind(int kind) {
    undoKind = kind;
    if (kind == kUndoNothing) undoList.clear();
}

bool ShapeEditSession::HasSelection() const {
    return std::any_of(objects.begin(), objects.end(), [](const ShapeObject& o) { return o.flags & kRecordSelected; });
}

ShapeRect ShapeEditSession::SelectionBox() const {
    // Without a selection this is the point 1000, 1000, so the callers here ask HasSelection
    // first.
    ShapeRect box;
    ShapeObjectsBounds(objects, &box, kRecordSelected);
    return box;
}

bool ShapeEditSession::AddObject(const uint8_t* payload, int32_t size, int kind, bool solid) {
    int flags = kRecordSelected;
    if (IsFillableShapeKind(kind) && solid) flags |= kRecordSolid;
    // The new object has to be the only one selected, because undoing kUndoNewObject removes
    // whatever is selected.
    SelectAllShapeObjects(objects, 0);
    if (!AddShapeObject(objects, payload, size, 0, 0, kind, flags, kAddRootWithoutLink, nullptr)) return false;
    modified = true;
    SetUndoKind(kUndoNewObject);
    return true;
}

bool ShapeEditSession::AddBoxObject(int kind, const ShapeRect& box, bool solid) {
    uint8_t payload[kRectPayloadSize];
    PutLong(payload, 0, box.left);
    PutLong(payload, 4, box.top);
    PutLong(payload, 8, box.right);
    PutLong(payload, 12, box.bottom);
    return AddObject(payload, kRectPayloadSize, kind, solid);
}

bool ShapeEditSession::AddBlock(const ShapeRect& box) {
    const std::vector<uint8_t> payload = MakeBlockPins(box, nullptr, 16, -1);
    if (payload.empty()) return false;
    return AddObject(payload.data(), static_cast<int32_t>(payload.size()), kShapeBlock, false);
}

bool ShapeEditSession::AddIncludedShape(Shape* shape, int32_t x, int32_t y) {
    if (!shape) return false;
    std::vector<uint8_t> payload(kRootPayloadSize, 0);
    PutLong(payload.data(), 0, x);
    PutLong(payload.data(), 4, y);
    std::string name = shape->name;
    if (name.size() > kShapeNameMax) name.resize(kShapeNameMax);
    memcpy(payload.data() + kRootNameOffset, name.data(), name.size());
    SelectAllShapeObjects(objects, 0);
    if (!AddShapeObject(objects, payload.data(), kRootPayloadSize, 0, 0, kShapeRoot, kRecordSelected, 0, shape))
        return false;
    modified = true;
    SetUndoKind(kUndoNewObject);
    return true;
}

void ShapeEditSession::Mirror(bool vertical) {
    if (!HasSelection()) return;
    const ShapeRect box = SelectionBox();
    // Width() - 7 takes off the margin, so the copy lands edge to edge with the original. For a
    // selection from x 20 to 60, dx is 40; the copy spans 60 to 100 and turns over about cx 80.
    const int32_t dx = vertical ? 0 : static_cast<int32_t>(box.Width() - 7);
    const int32_t dy = vertical ? static_cast<int32_t>(box.Height() - 7) : 0;
    CopyShapeObjects(objects, objects, dx, dy, 0);
    const double cx = (double(box.left + 3 + dx) + (box.right - 4 + dx)) / 2;
    const double cy = (double(box.top + 3 + dy) + (box.bottom - 4 + dy)) / 2;
    RotateShapeObjects(objects, vertical ? 4 : 6, 2, cx, cy);
    SetUndoKind(kUndoNewObject);
    modified = true;
}

void ShapeEditSession::EditText(int index, const std::string& text) {
    if (index < 0 || size_t(index) >= objects.size() || objects[size_t(index)].kind != kShapeText) return;
    SetUndoKind(kUndoNothing);
    CopyShapeObjects(undoList, objects, 0, 0, kCopyEmptyDestination);
    // Copying within another list leaves the originals selected.
    undoKind = kUndoTextEdit;
    modified = true;
    ShapeObject& object = objects[size_t(index)];
    if (text.empty()) {
        objects.erase(objects.begin() + index);
        return;
    }
    const FontSpec font = TextPayloadFont(object.payload);
    object.payload = TextPayload(object.rect.left, object.rect.bottom - 1, font, text);
    object.rect = PayloadRect(object.payload.data(), static_cast<int32_t>(object.payload.size()), 0);
}

int ShapeEditSession::SetTextFont(const FontSpec& font) {
    int changed = 0;
    for (ShapeObject& o : objects)
        if ((o.flags & kRecordSelected) && o.kind == kShapeText && o.payload.size() > size_t(kTextStringOffset)) {
            SetTextPayloadFont(o.payload, o.rect, font);
            ++changed;
        }
    if (changed) modified = true;
    return changed;
}

void ShapeEditSession::Copy() {
    if (!HasSelection()) return;
    const ShapeRect box = SelectionBox();
    ShapeObjectList& clip = ShapeEditorClipboard();
    clip.clear();
    // The box starts 3 before the objects, so this shift brings their corner to 0, 0 and Paste can
    // use its target position as the shift. Objects from x 100 give a box from 97 and a shift of
    // -100.
    CopyShapeObjects(clip, objects, -box.left - 3, -box.top - 3, kCopyEmptyDestination);
    SetUndoKind(kUndoNothing);
}

void ShapeEditSession::CutTo(ShapeObjectList& dest, int undo) {
    if (!HasSelection()) return;
    const ShapeRect box = SelectionBox();
    // Kept with the sign turned as the way back: a box from 97 gives dx -94, and undo moves by 94.
    const int32_t dx = 3 - box.left, dy = 3 - box.top;
    dest.clear();
    CopyShapeObjects(dest, objects, dx, dy, kCopyEmptyDestination | kCopyDeleteSource);
    undoDx = -dx;
    undoDy = -dy;
    undoKind = undo;
    modified = true;
}

void ShapeEditSession::Cut() { CutTo(ShapeEditorClipboard(), kUndoCut); }

void ShapeEditSession::Clear() { CutTo(undoList, kUndoClear); }

void ShapeEditSession::Paste(int32_t pressX, int32_t pressY, bool buttonDown, double zoom, bool snap) {
    ShapeObjectList& clip = ShapeEditorClipboard();
    if (clip.empty()) return;
    const int32_t step = static_cast<int32_t>(8 / (zoom > 0 ? zoom : 1));
    int32_t x, y;
    // The spot is the pressed point plus a step for each paste so far, or one step on from the
    // last paste, or, for a first paste beside a selection, just inside its box.
    if (buttonDown || !HasSelection()) {
        x = pressX + step * pasteCount;
        y = pressY + step * pasteCount;
    } else if (pasteCount > 0) {
        x = pasteX + step;
        y = pasteY + step;
    } else {
        const ShapeRect box = SelectionBox();
        x = box.left + 5;
        y = box.top + 5;
    }
    // Stored before snapping, so that small steps add up from paste to paste instead of being
    // rounded away.
    pasteX = x;
    pasteY = y;
    if (snap) {
        x = (x - 4) / 8 * 8 + 8;
        y = (y - 4) / 8 * 8 + 8;
    }
    SelectAllShapeObjects(objects, 0);
    AddSelectedCopies(clip, x, y);
    ++pasteCount;
    undoKind = kUndoPaste;
}

void ShapeEditSession::AddSelectedCopies(const ShapeObjectList& from, int32_t dx, int32_t dy) {
    // CopyShapeObjects takes selected objects only, so a copy of the list is marked throughout;
    // the results arrive selected.
    ShapeObjectList source = from;
    SelectAllShapeObjects(source, kRecordSelected);
    CopyShapeObjects(objects, source, dx, dy, 0);
    modified = true;
}

void ShapeEditSession::SelectAll() {
    if (SelectAllShapeObjects(objects, kRecordSelected) > 0) SetUndoKind(kUndoNothing);
}

void ShapeEditSession::Undo() {
    // Undoing a step sets up its reverse, so a second Undo redoes it: removing a new object sets
    // kUndoClear, and bringing it back sets kUndoNewObject. What to remove, move or turn is known
    // by the selection alone.
    switch (undoKind) {
        case kUndoNewObject:
            Clear();
            break;
        case kUndoClear:
            if (undoList.empty()) return;
            AddSelectedCopies(undoList, undoDx, undoDy);
            undoKind = kUndoNewObject;
            break;
        case kUndoMove:
            for (ShapeObject& o : objects)
                if (o.flags & kRecordSelected) o.Move(undoDx, undoDy);
            undoDx = -undoDx;
            undoDy = -undoDy;
            modified = true;
            break;
        case kUndoReshape:
            if (reshaped >= 0 && size_t(reshaped) < objects.size()) {
                const ShapeRect now = objects[size_t(reshaped)].rect;
                SetShapeObjectRect(objects[size_t(reshaped)], reshapedRect);
                reshapedRect = now;
                modified = true;
            }
            break;
        case kUndoCut:
            SelectAllShapeObjects(objects, 0);
            AddSelectedCopies(ShapeEditorClipboard(), undoDx, undoDy);
            undoKind = kUndoPaste;
            break;
        case kUndoPaste:
            // The pasted objects go to the clipboard, from which the next Undo brings them back.
            Cut();
            break;
        case kUndoTransform:
            Transform(undoTransform);
            break;
        default:
            break;
    }
}

void ShapeEditSession::Transform(int command) {
    if (!HasSelection()) return;
    // A flip is its own reverse, so opposite starts as the command; the two quarter turns, codes 3
    // and 1, undo each other.
    int code = 0, opposite = command;
    switch (command) {
        case kShapeCmdRotate: code = 3; opposite = kShapeCmdRotateBack; break;
        case kShapeCmdRotateBack: code = 1; opposite = kShapeCmdRotate; break;
        case kShapeCmdFlipX: code = 4; break;
        case kShapeCmdFlipY: code = 6; break;
        default: return;
    }
    const ShapeRect box = SelectionBox();
    const double cx = (double(box.left + 3) + (box.right - 4)) / 2;
    const double cy = (double(box.top + 3) + (box.bottom - 4)) / 2;
    RotateShapeObjects(objects, code, 2, cx, cy);
    undoTransform = opposite;
    undoKind = kUndoTransform;
    modified = true;
}

void ShapeEditSession::Reorder(int command) {
    ShapeObjectList selected, rest;
    // This moves the objects out of the list, so each path below has to fill it again, also when
    // nothing is selected.
    for (ShapeObject& o : objects) ((o.flags & kRecordSelected) ? selected : rest).push_back(std::move(o));
    if (selected.empty()) {
        objects = std::move(rest);
        return;
    }
    if (command == kShapeCmdSendToBack) {
        // With b and d selected, a b c d becomes d b a c here and a c b d in the other branch.
        std::reverse(selected.begin(), selected.end());
        selected.insert(selected.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
        objects = std::move(selected);
    } else {
        rest.insert(rest.end(), std::make_move_iterator(selected.begin()), std::make_move_iterator(selected.end()));
        objects = std::move(rest);
    }
    modified = true;
}

void ShapeEditSession::SelectNext() {
    if (objects.empty()) return;
    size_t next = 0;
    // Searching from the end makes the last selected object count. Past the end of the list, or
    // with nothing selected, index 0 is next.
    for (size_t i = objects.size(); i-- > 0;)
        if (objects[i].flags & kRecordSelected) {
            next = i + 1 < objects.size() ? i + 1 : 0;
            break;
        }
    SelectAllShapeObjects(objects, 0);
    objects[next].flags |= kRecordSelected;
}

ShapeDragCorner ShapeEditSession::MoveSelection(int32_t dx, int32_t dy, bool snap) {
    bool gridX = snap, gridY = snap;
    for (const ShapeObject& o : objects) {
        if (!(o.flags & kRecordSelected)) continue;
        // One object of these kinds puts the whole selection on steps of 8, so that the objects
        // keep their distances; an analog LED does so in x only.
        if ((o.kind <= kShapeSpstSwitch && o.kind >= kShapeMotor && o.kind != kShapeAnalogLed) ||
            o.kind == kShapeSwitch)
            gridX = gridY = true;
        if (o.kind == kShapeAnalogLed) gridX = true;
    }
    if (gridX) dx = dx / 8 * 8;
    if (gridY) dy = dy / 8 * 8;
    if (!HasSelection() || (dx == 0 && dy == 0)) return {};
    ShapeRect box = SelectionBox();
    box = ShapeRect{box.left + 3, box.top + 3, box.right - 4, box.bottom - 4};
    // The group stops as a whole at the edge: with its left at 5, a dx of -20 becomes -5. The move
    // really made is returned, so that a drag can be added up for EndMove.
    dx = static_cast<int32_t>(std::clamp<int64_t>(dx, -int64_t(box.left), int64_t(kShapeEditorExtent) - box.right));
    dy = static_cast<int32_t>(std::clamp<int64_t>(dy, -int64_t(box.top), int64_t(kShapeEditorExtent) - box.bottom));
    if (dx == 0 && dy == 0) return {};
    for (ShapeObject& o : objects)
        if (o.flags & kRecordSelected) o.Move(dx, dy);
    modified = true;
    return ShapeDragCorner{dx, dy};
}

void ShapeEditSession::EndMove(int32_t totalDx, int32_t totalDy) {
    // Called with the sum of a whole drag, which makes it one undo step; a drag back to its start
    // leaves the undo state alone.
    if (totalDx == 0 && totalDy == 0) return;
    undoDx = -totalDx;
    undoDy = -totalDy;
    SetUndoKind(kUndoMove);
}

void ShapeEditSession::Reshape(int index, const ShapeRect& box) {
    if (index < 0 || size_t(index) >= objects.size()) return;
    reshaped = index;
    reshapedRect = objects[size_t(index)].rect;
    SetShapeObjectRect(objects[size_t(index)], box);
    SetUndoKind(kUndoReshape);
    modified = true;
}
