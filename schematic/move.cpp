/*
 * Drags the selected objects of one schematic page in steps, keeping them joined to the rest of
 * the circuit. BeginMove fills the single shared session, and CollectRubberBands records which
 * wire ends must stretch. TrackMove then turns each pointer position into a displacement from the
 * last accepted one, which mv_Step applies to the selection and the recorded ends. EndMove takes a
 * final step, restores the wires' state, snaps a lone object and shifts the page if it went
 * negative. Tracking, ending and rotating do nothing until BeginMove has made the session active.
 */
#include "schematic/move.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "document/parts.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/wires.h"

namespace {

constexpr int kMvMostGrid = 32000;

// Dead items stay linked in the pool's list, so each walk over it has to skip them.
bool mv_Live(const PoolItem* item) { return item && item->type != kPoolItemDead; }

bool mv_Vertical(const SchematicObject* w) { return w->x1 == w->x2; }

// Records one end to pull along. When a wire is being moved, the end follows only across that
// wire's direction: at a vertical wire it takes dx and ignores dy, so the neighbour's end and the
// moving wire's end stay together.
void mv_AddItem(MoveSession& move, SchematicObject* wire, int x, int y, int page, SchematicObject* moving) {
    RubberBandItem item;
    item.x = x;
    item.y = y;
    item.page = page;
    item.wire = wire;
    item.create = wire == nullptr;
    if (moving) {
        if (mv_Vertical(moving))
            item.noVertical = true;
        else
            item.noHorizontal = true;
    }
    if (wire) item.movingIsFirst = wire->x1 == x && wire->y1 == y;
    // The moving wire gets an item for its own connected end. With only that end connected, the
    // free end takes the whole step: (10,0)-(10,20) held at (10,0) and moved by (3,4) becomes
    // (13,0)-(13,24). If the other end already has an item, both flags are cleared, or each end
    // would be moved twice; the same wire then becomes (13,0)-(13,20).
    if (wire && wire == moving) {
        item.otherEndFollows = true;
        for (RubberBandItem& other : move.items)
            if (other.wire == wire) {
                other.otherEndFollows = false;
                item.otherEndFollows = false;
            }
    }
    move.items.push_back(item);
}

// Decides what happens at a point where a selected pin or wire end sits. A point that already has
// an item is left alone, so several selected ends meeting there yield one connection.
void mv_AddAt(MoveSession& move, int x, int y, int page, SchematicObject* moving) {
    for (const RubberBandItem& item : move.items)
        if (item.x == x && item.y == y && item.page == page) return;
    int counted = 0;
    SchematicObject* remembered = nullptr;
    for (PoolItem* p = move.document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!mv_Live(p) || o->IsSelected() || o->page != page) continue;
        if (o->IsComponent()) {
            const int pins = GetComponentPinCount(o);
            for (int pin = 0; pin < pins; ++pin) {
                const SchPoint at = GetPinPosition(o, pin);
                if (at.x != x || at.y != y) continue;
                // A moved pin on a staying pin always needs a new wire, whatever wires also end
                // there, so the search can stop.
                if (!moving) {
                    mv_AddItem(move, nullptr, x, y, page, nullptr);
                    return;
                }
                ++counted;
            }
        } else if (o->IsWire()) {
            if ((o->x1 == x && o->y1 == y) || (o->x2 == x && o->y2 == y)) {
                ++counted;
                remembered = o;
            }
        }
    }
    // Nothing that stays touches this point, so no item is needed. Exactly one wire end is
    // stretched; a single pin, or several ends together, gets a new wire so that the staying
    // junction is not pulled apart.
    if (counted == 0) return;
    mv_AddItem(move, counted == 1 ? remembered : nullptr, x, y, page, moving);
    if (moving) mv_AddItem(move, moving, x, y, page, moving);
}

void mv_Redraw(MoveSession& move) {
    if (move.view) move.view->Redraw(0x8);
}

// INT_MIN marks an empty selection; TrackMove and mv_Step test for it before doing arithmetic on
// the edges.
void mv_SelectionEdges(MoveSession& move) {
    move.selectedRight = move.selectedBottom = INT_MIN;
    for (PoolItem* p = move.document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!mv_Live(p) || !o->IsSelected() || o->page != move.page) continue;
        const platform::Rect b = GetObjectBounds(o);
        move.selectedRight = std::max(move.selectedRight, b.right / kCircuitUnitsPerGrid);
        move.selectedBottom = std::max(move.selectedBottom, b.bottom / kCircuitUnitsPerGrid);
    }
}

// One step by the displacement.
void mv_Step(MoveSession& move, int dx, int dy) {
    move.document->OnObjectsChanged();
    // The rubber-band wires are unmarked during the transfer, which works on selected objects;
    // otherwise they would move as a whole and then have their ends moved again below.
    for (RubberBandItem& item : move.items)
        if (item.wire) item.wire->state &= static_cast<uint8_t>(~kObjectSelected);
    TransferObjects(move.document, dx, dy, 0, xfer::kMoveSelected, kObjectSelected);
    // A wire with two items passes through here twice, once for each end.
    for (RubberBandItem& item : move.items) {
        SchematicObject* w = item.wire;
        if (!w) continue;
        w->state |= kObjectSelected;
        int& ex = item.movingIsFirst ? w->x1 : w->x2;
        int& ey = item.movingIsFirst ? w->y1 : w->y2;
        if (!item.noHorizontal) ex += dx;
        if (!item.noVertical) ey += dy;
        if (item.otherEndFollows) {
            (item.movingIsFirst ? w->x2 : w->x1) += dx;
            (item.movingIsFirst ? w->y2 : w->y1) += dy;
        }
        MarkBoundsStale(w);
    }
    if (move.document->selectBox.left != -1) {
        platform::Rect& box = move.document->selectBox;
        box.left += dx;
        box.right += dx;
        box.top += dy;
        box.bottom += dy;
    }
    // The edges are carried along with the step, not measured again, so the limit in TrackMove
    // stays current.
    if (move.selectedRight != INT_MIN) {
        move.selectedRight += dx;
        move.selectedBottom += dy;
    }
}

}  // namespace

MoveSession& CurrentMove() {
    static MoveSession move;
    return move;
}

void CollectRubberBands(MoveSession& move) {
    move.items.clear();
    CCirDoc* document = move.document;
    // This pass only records items. New wires are made afterwards, so they cannot be counted as
    // staying connections at points examined later.
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!mv_Live(p) || !o->IsSelected() || o->page != move.page) continue;
        if (o->IsComponent()) {
            const int pins = GetComponentPinCount(o);
            for (int pin = 0; pin < pins; ++pin) {
                const SchPoint at = GetPinPosition(o, pin);
                mv_AddAt(move, at.x, at.y, move.page, nullptr);
            }
        } else if (o->IsWire()) {
            mv_AddAt(move, o->x1, o->y1, move.page, o);
            mv_AddAt(move, o->x2, o->y2, move.page, o);
        }
    }
    for (RubberBandItem& item : move.items) {
        if (item.create) {
            // The new wire starts with zero length. Its first end stays at the connection point
            // and its second follows, so a pin leaving (5,5) by (3,2) draws (5,5)-(8,7).
            item.wire = NewWire(document, item.x, item.y, item.x, item.y);
            if (item.wire) item.wire->page = item.page;
            item.movingIsFirst = false;
        }
        if (!item.wire) continue;
        item.savedSelection = item.wire->state;
    }
    // Saved selections first, then marked: a wire with two items keeps its own byte.
    for (RubberBandItem& item : move.items)
        if (item.wire) item.wire->state |= kObjectSelected;
}

void BeginMove(CCirDoc* document, CCirView* view, SchPoint start, unsigned keyFlags, unsigned options) {
    MoveSession& move = CurrentMove();
    // Resetting before the null check means a call without a document leaves no active move
    // behind.
    move = MoveSession{};
    if (!document) return;
    move.document = document;
    move.view = view;
    move.page = EditPage(document);
    move.rubberBanding = Prefs().rubberBanding != 0;
    // The undo state is saved before duplicating and before new wires are made, so it holds the
    // circuit without them.
    if (options & kMoveWithUndo)
        SaveUndoState(document, "Move");
    else
        move.rubberBanding = false;
    if (keyFlags & kMoveKeyCtrl) {
        TransferObjects(document, 0, 0, 0, xfer::kDuplicateSelected, kObjectSelected);
        // The copies are the selection now; the originals stay with their wires.
        move.rubberBanding = false;
    }
    if (move.rubberBanding) CollectRubberBands(move);
    // Measured after the rubber bands are marked, so the extent of the stretched wires counts
    // towards the limit too.
    mv_SelectionEdges(move);
    move.start = move.last = start;
    move.active = true;
}

bool TrackMove(SchPoint point, unsigned keyFlags) {
    MoveSession& move = CurrentMove();
    if (!move.active || !(keyFlags & (kMoveKeyLeft | kMoveKeyRight))) return false;
    if (move.selectedRight != INT_MIN) {
        // Stops the far edge at the grid limit. With the edge at 31990 and the last point at x
        // 100, x can reach at most 110.
        point.x = std::min(point.x, move.last.x + (kMvMostGrid - move.selectedRight));
        point.y = std::min(point.y, move.last.y + (kMvMostGrid - move.selectedBottom));
    }
    if (!move.started) {
        move.first = move.start;
        move.started = true;
    }
    // The lock compares the distance from the start, not from the last step, so the axis can
    // change during a drag. From (10,10), with the last point (14,10) and the pointer at (15,18),
    // x returns to 10 and the step is (-4,8). A tie keeps the horizontal movement.
    if (keyFlags & kMoveKeyShift) {
        if (std::abs(point.x - move.first.x) < std::abs(point.y - move.first.y))
            point.x = move.first.x;
        else
            point.y = move.first.y;
    }
    const int dx = point.x - move.last.x, dy = point.y - move.last.y;
    if (dx == 0 && dy == 0) return false;
    mv_Step(move, dx, dy);
    move.last = point;
    mv_Redraw(move);
    return true;
}

bool EndMove(SchPoint point, unsigned keyFlags) {
    MoveSession& move = CurrentMove();
    if (!move.active) return false;
    // The left flag is supplied here because TrackMove refuses a step without a button, and the
    // button may already be up.
    TrackMove(point, (keyFlags & kMoveKeyShift) | kMoveKeyLeft);
    CCirDoc* document = move.document;
    // Restoring the state bytes must come before the counts below; wires marked only for
    // stretching would otherwise keep a single moved part from counting as one object.
    for (RubberBandItem& item : move.items) {
        if (!item.wire) continue;
        item.wire->state = item.savedSelection;
        MarkBoundsStale(item.wire);
    }
    move.items.clear();
    move.active = false;
    if (Prefs().nodeSnap) {
        PoolItem* last = nullptr;
        const int objects = document->CountSelected(kSelectObjects, &last);
        if (objects == 1 && last) {
            if (SnapObjectToConnection(document, static_cast<SchematicObject*>(last))) document->OnObjectsChanged();
        } else if (objects == 0 && document->CountSelected(kSelectGridTexts, &last) == 1 && last) {
            // A node name dropped beside a pin lands on it, as a dropped part does.
            if (SnapGridTextToConnection(document, static_cast<GridTextObject*>(last))) document->OnObjectsChanged();
        }
    }
    // Runs after snapping, so the range check sees the final positions.
    const bool shifted = KeepCircuitInRange(document, move.page, true);
    mv_Redraw(move);
    return shifted;
}

// Turns with zero displacement and leaves the last point as it was, so the next TrackMove
// continues from there.
void RotateMoving() {
    MoveSession& move = CurrentMove();
    if (!move.active) return;
    TransferObjects(move.document, 0, 0, 1, xfer::kMoveSelected, kObjectSelected);
    move.document->OnObjectsChanged();
    mv_Redraw(move);
}

// Finds the smallest grid coordinates over the page's objects and grid texts, then shifts
// everything on the page by one common offset, which preserves connections. Object bounds are
// divided down to grid units, while text positions are used as they are. Rounding down matters
// because plain division would turn a bound just below 0 into 0 and miss it.
bool KeepCircuitInRange(CCirDoc* document, int page, bool onlyNegative) {
    if (!document) return false;
    int mx = INT_MAX, my = INT_MAX;
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!mv_Live(p) || o->page != page) continue;
        const platform::Rect b = GetObjectBounds(o);
        // Toward minus infinity.
        auto floorDiv = [](int v) { return v >= 0 ? v / kCircuitUnitsPerGrid : -((-v + 7) / kCircuitUnitsPerGrid); };
        mx = std::min(mx, floorDiv(b.left));
        my = std::min(my, floorDiv(b.top));
    }
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (!mv_Live(p) || t->page != page) continue;
        mx = std::min(mx, t->x);
        my = std::min(my, t->y);
    }
    // An empty page has no smallest coordinate, and computing an offset from INT_MAX would be
    // meaningless.
    if (mx == INT_MAX) return false;
    int dx = 0, dy = 0;
    // Each axis is judged separately: a smallest x of -3 gives dx 5 and lands on 2, while 0 stays
    // put. In the other mode the shift can also go back, so 10 gives -4.
    if (onlyNegative) {
        dx = mx < 0 ? 2 - mx : 0;
        dy = my < 0 ? 2 - my : 0;
    } else {
        dx = 6 - mx;
        dy = 6 - my;
    }
    if (dx == 0 && dy == 0) return false;
    // Every object of the page: the edit page is the one moved.
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!mv_Live(p) || o->page != page) continue;
        o->x1 += dx;
        o->y1 += dy;
        // For a component only x1 and y1 are shifted; x2 and y2 keep their values.
        if (!o->IsComponent()) {
            o->x2 += dx;
            o->y2 += dy;
        }
        MarkBoundsStale(o);
    }
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (!mv_Live(p) || t->page != page) continue;
        t->x += dx;
        t->y += dy;
    }
    // A left of -1 stands for no selection box; an existing one moves along so it still surrounds
    // the same objects.
    if (document->selectBox.left != -1) {
        document->selectBox.left += dx;
        document->selectBox.right += dx;
        document->selectBox.top += dy;
        document->selectBox.bottom += dy;
    }
    document->OnObjectsChanged();
    return true;
}
