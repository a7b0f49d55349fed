/*
 * Follows a drag as a fixed anchor and a moving point, and turns the result into wires, a
 * rectangle or a reshaped pin box. Begin resets the shared record, so SetView, SetPane, SetObject
 * and SetPin must come after it, and SetPin after SetObject. TrackTo then moves the point and
 * DrawRubberBand paints from the same record. End writes the result and carries it out; a pin box
 * is also written during the drag, so its undo state is saved before the track begins.
 */
#include "schematic/tracker.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "document/nodes.h"
#include "library/pinbox.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/handles.h"
#include "schematic/objecthit.h"
#include "schematic/wires.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"

namespace {

bool tr_IsWireKind(int kind) { return kind == band::kWire || kind == band::kDiagonalWire; }

platform::Rect tr_Normalised(platform::Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The orientation that turns a part's placed offsets back into its own frame.
// A mirrored orientation is its own inverse; of the plain ones the quarter
// and three-quarter turns undo each other.
int tr_InverseOrientation(int orientation) {
    // Turn 1 gives 3 and turn 2 gives 2. Turn 0 gives 4, which the outer mask brings back to 0.
    return (orientation & 4) ? orientation : (4 - (orientation & 3)) & 3;
}

// A point of the page (grid units) in the part's unturned frame.
SchPoint tr_IntoPart(const SchematicObject& part, int x, int y) {
    return TransformByOrientation(tr_InverseOrientation(part.orientation), x - part.x1, y - part.y1);
}

// Whether a point of the page lands on one of the part's pins other than `except`.
bool tr_OnOtherPin(const SchematicObject& part, int x, int y, int except) {
    // With `except` at -1, as when a corner of the box is dragged, every pin is checked.
    const int count = GetComponentPinCount(&part);
    for (int i = 0; i < count; ++i)
        if (i != except && GetPinPosition(&part, i) == SchPoint{x, y}) return true;
    return false;
}

}  // namespace

unsigned band::EdgesOfHandle(unsigned handle) {
    switch (handle) {
    case kHandleLeftTop: return kLeft | kTop;
    case kHandleCentreTop: return kTop;
    case kHandleRightTop: return kRight | kTop;
    case kHandleRightMiddle: return kRight;
    case kHandleRightBottom: return kRight | kBottom;
    case kHandleCentreBottom: return kBottom;
    case kHandleLeftBottom: return kLeft | kBottom;
    case kHandleLeftMiddle: return kLeft;
    // No edges for anything else; Begin takes a track without handle bits as one of the right and
    // bottom edges.
    default: return 0;
    }
}

RubberBand& Tracker() {
    static RubberBand tracker;
    return tracker;
}

void RubberBand::Begin(platform::Rect* rect, unsigned op) {
    moved = 0;
    legOrder = -1;
    kind = static_cast<int>(op & 0xF);
    handles = op & band::kHandleMask;
    flags = op;
    ownTarget = rect ? *rect : platform::Rect{};
    // WriteBack writes through this pointer until the track ends, so a caller's rectangle must
    // live that long.
    target = rect ? rect : &ownTarget;
    view = nullptr;
    pane = 0;
    object = nullptr;
    pin = -1;
    active = true;
    // A track without handle bits moves its far corner.
    if (handles == 0) handles = band::kRight | band::kBottom;
    const platform::Rect& r = *target;
    // The anchor is the side opposite the handle. For a rectangle from 10 to 50 across, a left
    // handle gives anchorX 50 and movingX 10, any other handle the reverse.
    if (handles != band::kOneCoordinate) {
        if (handles & band::kLeft) {
            anchorX = r.right;
            movingX = r.left;
        } else {
            anchorX = r.left;
            movingX = r.right;
        }
        if (handles & band::kTop) {
            anchorY = r.bottom;
            movingY = r.top;
        } else {
            anchorY = r.top;
            movingY = r.bottom;
        }
    }
    // Without this flag TrackTo drops points level with the anchor, and a straight wire could not
    // be followed.
    if (tr_IsWireKind(kind)) flags |= band::kAcceptAll;
}

void RubberBand::SetView(CCirView* v) {
    view = v;
    // The capture keeps mouse messages coming to the view while the pointer is outside it; End
    // releases it.
    if (view && view->Exists()) view->SetCapture();
}

// For a pin box the corners Begin took are replaced by those of the part's box as placed on the
// page. WriteBack later turns them back into the part's own frame.
void RubberBand::SetObject(SchematicObject* part) {
    object = part;
    if (kind != band::kPinBox || !part || !part->pinBox) return;
    const platform::Rect r = GetAutoRect(*part, true);
    anchorX = (handles & band::kLeft) ? r.right : r.left;
    movingX = (handles & band::kLeft) ? r.left : r.right;
    anchorY = (handles & band::kTop) ? r.bottom : r.top;
    movingY = (handles & band::kTop) ? r.top : r.bottom;
}

void RubberBand::SetPin(int index) {
    // An unusable index leaves pin at -1, so the track goes on moving the box instead of a pin.
    if (!object || !object->pinBox || index < 0 || index >= object->pinBox->pinCount) return;
    pin = index;
    // A pin may go anywhere but onto another pin.
    flags |= band::kAcceptAll;
    const SchPoint at = GetPinPosition(object, index);
    movingX = at.x;
    movingY = at.y;
}

void RubberBand::TrackTo(platform::Point p, unsigned op) {
    if (!active) return;
    // Circuit coordinates do not go below zero; tracks in pixels are left as they are.
    if (view && view->Exists() && !(flags & band::kPixels)) {
        p.x = std::max(0, p.x);
        p.y = std::max(0, p.y);
    }
    // A point level with the anchor would give a box without width or height, so the last good
    // position stays.
    if (!(flags & band::kAcceptAll) && (p.x == anchorX || p.y == anchorY)) return;
    int dx = p.x - anchorX, dy = p.y - anchorY;
    if (op & band::kConstrain) {
        // The shorter offset is dropped: from 10,10 a point at 30,14 becomes 30,10.
        if (tr_IsWireKind(kind)) {
            if (std::abs(dx) < std::abs(dy))
                dx = 0;
            else
                dy = 0;
        } else if (kind == band::kGraphic && (handles & (band::kLeft | band::kRight)) &&
                   (handles & (band::kTop | band::kBottom))) {
            // The shorter side sets the square and each direction keeps its sign: offsets -8 and 5
            // become -5 and 5.
            const int side = std::min(std::abs(dx), std::abs(dy));
            dx = dx < 0 ? -side : side;
            dy = dy < 0 ? -side : side;
        }
        p = platform::Point{anchorX + dx, anchorY + dy};
    }
    // The first point off the anchor settles the leg order, and later points leave it alone; only
    // FlipLegs changes it. Offsets 3 and 1 put the horizontal leg first, equal offsets the
    // vertical one.
    if (legOrder < 0 && (dx != 0 || dy != 0)) legOrder = std::abs(dx) > std::abs(dy) ? 1 : 0;
    moved = 1;
    const int wasX = movingX, wasY = movingY;
    if (handles & (band::kLeft | band::kRight)) movingX = p.x;
    if (handles & (band::kTop | band::kBottom)) movingY = p.y;
    if (kind == band::kPinBox && object && object->pinBox) {
        // A corner or pin put down on a pin would join two pins: not there.
        if (tr_OnOtherPin(*object, movingX, movingY, pin)) {
            movingX = wasX;
            movingY = wasY;
        }
        // The part itself is reshaped at each step, so a repaint shows it in its new form. The
        // other kinds are written only at the end.
        WriteBack();
    }
    if (view) view->Redraw(0x8);
}

void RubberBand::FlipLegs() {
    // Before the first real movement there is no order to swap.
    if (legOrder < 0) return;
    legOrder = legOrder ? 0 : 1;
    if (view) view->Redraw(0x8);
}

void RubberBand::WriteBack() {
    if (!target) return;
    if (kind == band::kPinBox && object && object->pinBox) {
        PinBox& box = *object->pinBox;
        // Moving one pin changes only that pin; the box's bounds and the target rectangle stay.
        if (pin >= 0) {
            const SchPoint at = tr_IntoPart(*object, movingX, movingY);
            box.Pins()[pin].x = static_cast<int16_t>(at.x);
            box.Pins()[pin].y = static_cast<int16_t>(at.y);
            return;
        }
        const SchPoint a = tr_IntoPart(*object, anchorX, anchorY), b = tr_IntoPart(*object, movingX, movingY);
        // Turning the corners back can swap left with right or top with bottom, so they are put in
        // order before they are stored.
        const platform::Rect r = tr_Normalised(platform::Rect{a.x, a.y, b.x, b.y});
        box.bounds[0] = r.left;
        box.bounds[1] = r.top;
        box.bounds[2] = r.right;
        box.bounds[3] = r.bottom;
        *target = r;
        return;
    }
    // A resize writes each coordinate to the edge it came from: with a left handle, anchor 50 and
    // moving 5 give left 5 and right 50. Other tracks store the anchor as left and top and the
    // moving point as right and bottom, which keeps the direction of the drag.
    if (flags & band::kResize) {
        if (handles == band::kOneCoordinate) return;
        if (handles & band::kLeft) {
            target->left = movingX;
            target->right = anchorX;
        } else {
            target->left = anchorX;
            target->right = movingX;
        }
        if (handles & band::kTop) {
            target->top = movingY;
            target->bottom = anchorY;
        } else {
            target->top = anchorY;
            target->bottom = movingY;
        }
        return;
    }
    *target = platform::Rect{anchorX, anchorY, movingX, movingY};
}

platform::Point RubberBand::Corner() const {
    // From 0,0 to 8,3 the corner is 8,0 with the horizontal leg first, else 0,3.
    return legOrder == 1 ? platform::Point{movingX, anchorY} : platform::Point{anchorX, movingY};
}

int RubberBand::End(platform::Rect* out) {
    if (!active) return 0;
    // The track is marked as ended before the capture is released, so a call that comes back into
    // TrackTo or End during the release does nothing.
    active = false;
    CCirView* tracking = view;
    view = nullptr;
    if (tracking && tracking->Exists()) tracking->ReleaseCapture();
    WriteBack();
    if (flags & band::kNormalise) *target = tr_Normalised(*target);
    if (out) *out = *target;
    if (kind == band::kPinBox) {
        const bool done = object && object->pinBox && moved;
        // A press without movement leaves the part alone and gives 0, though the view still gets
        // AfterEdit.
        if (done) RebaseAutoMacroBox(object);
        if (CCirDoc* document = done && tracking ? tracking->GetCirDoc() : nullptr) {
            document->OnObjectsChanged();
            MarkRewireNeeded(document);
        }
        if (tracking) tracking->AfterEdit();
        object = nullptr;
        return done ? 1 : 0;
    }
    if (tracking) tracking->Redraw(0x8);
    const bool empty = anchorX == movingX && anchorY == movingY;
    if (empty && !(flags & band::kAcceptAll)) return 0;
    if (flags & band::kResize) return 1;
    if (!tr_IsWireKind(kind)) return 1;

    CCirDoc* document = tracking ? tracking->GetCirDoc() : nullptr;
    if (!document) return 0;
    const int page = document->paneCurrentPage[std::clamp(pane, 0, kMaxPanes - 1)];
    SchPoint a{anchorX, anchorY}, b{movingX, movingY};
    // Both ends may snap to the same connection, which would leave no wire; the moving end then
    // goes back to its unsnapped place.
    if (Prefs().nodeSnap) {
        const SchPoint before = b;
        SnapToConnection(document, page, &a);
        SnapToConnection(document, page, &b);
        if (a == b) b = before;
    }
    // A wire without length counts as handled, but adds neither an undo step nor a wire.
    if (a == b) return 1;
    SaveUndoState(document, "Wire");
    if (kind == band::kDiagonalWire) {
        AddWire(document, a.x, a.y, b.x, b.y, page);
    } else if (legOrder == 1) {
        // The legs are worked out from the snapped ends, not from Corner(). From 2,2 to 9,5 they
        // run 2,2 to 9,2 and then 9,2 to 9,5.
        AddWire(document, a.x, a.y, b.x, a.y, page);
        AddWire(document, b.x, a.y, b.x, b.y, page);
    } else {
        AddWire(document, a.x, a.y, a.x, b.y, page);
        AddWire(document, a.x, b.y, b.x, b.y, page);
    }
    tracking->Redraw(0x418);
    return 1;
}

void RebaseAutoMacroBox(SchematicObject* part) {
    if (!part || !part->pinBox) return;
    PinBox& box = *part->pinBox;
    // The offsets are in the part's own frame, so the origin needs them turned while bounds and
    // pins take them as they are. In an unturned part whose box starts at 3,0, the origin moves
    // right by 3 and a pin at 5 becomes 2, the same place on the page.
    const int dx = box.bounds[0], dy = box.bounds[1];
    if (dx == 0 && dy == 0) return;
    // The part's origin goes to the rectangle's corner, so the pins stay
    // where they are on the page.
    const SchPoint shift = TransformByOrientation(part->orientation, dx, dy);
    part->x1 += shift.x;
    part->y1 += shift.y;
    part->x2 += shift.x;
    part->y2 += shift.y;
    box.bounds[0] -= dx;
    box.bounds[1] -= dy;
    box.bounds[2] -= dx;
    box.bounds[3] -= dy;
    for (int i = 0; i < box.pinCount; ++i) {
        ComponentPin& p = box.Pins()[i];
        p.x = static_cast<int16_t>(p.x - dx);
        p.y = static_cast<int16_t>(p.y - dy);
        p.nameX = static_cast<int16_t>(p.nameX - dx);
        p.nameY = static_cast<int16_t>(p.nameY - dy);
    }
    part->LayoutAttributeTexts();
}

bool BeginAutoMacroResize(CCirView* view, SchematicObject* part, int pane, int hit) {
    CCirDoc* doc = view ? view->GetCirDoc() : nullptr;
    if (!doc || !part || !part->pinBox) return false;
    // Saved before tracking starts, because TrackTo changes the part as the mouse moves.
    SaveUndoState(doc, "Resize");
    RubberBand& t = Tracker();
    if (hit & kHitPinBit) {
        // The bit is known to be set here, so the exclusive or clears it and leaves the pin index.
        const int index = hit ^ kHitPinBit;
        const SchPoint at = GetPinPosition(part, index);
        t.ownTarget = platform::Rect{at.x, at.y, at.x, at.y};
        // One horizontal and one vertical handle bit are needed for the pin to follow the mouse
        // both ways.
        t.Begin(&t.ownTarget, band::kBegin | band::kPinBox | band::kLeft | band::kTop | band::kResize | band::kNormalise);
        t.SetObject(part);
        t.SetPin(index);
    } else {
        t.ownTarget = GetAutoRect(*part, true);
        t.Begin(&t.ownTarget, band::kBegin | band::kPinBox | band::EdgesOfHandle(static_cast<unsigned>(hit)) | band::kResize |
                        band::kNormalise);
        t.SetObject(part);
    }
    t.SetView(view);
    t.SetPane(pane);
    return true;
}

void DrawRubberBand(CCirView& view, CDrawContext& dc, int pane) {
    const RubberBand& t = Tracker();
    if (!t.active || t.view != &view || t.pane != pane || !t.moved || !dc.surface) return;
    // Split bars and pin boxes have no band here; a pin box already shows its change in the part.
    if (t.kind < band::kRectangle || t.kind > band::kGraphic) return;
    const platform::Rect r = view.GetPaneRect(pane);
    // CircuitToPane counts from the pane's corner, so the pane's position is added to reach the
    // surface.
    auto at = [&](int x, int y) {
        const platform::Point p = view.CircuitToPane(pane, platform::Point{x, y});
        return platform::Point{p.x + r.left, p.y + r.top};
    };
    platform::DrawSurface& s = *dc.surface;
    s.SaveState();
    s.SetClipRect(r);
    s.SetPen(platform::PenDesc::Solid(dc.GetColorValue(kColorBlack)));
    s.SetBrush(platform::BrushDesc::Null());
    const platform::Point a = at(t.anchorX, t.anchorY), b = at(t.movingX, t.movingY);
    // A figure being drawn shows its box, or its line when it keeps its direction.
    if (t.kind == band::kRectangle || (t.kind == band::kGraphic && (t.flags & band::kNormalise))) {
        s.Rectangle(tr_Normalised(platform::Rect{a.x, a.y, b.x + 1, b.y + 1}));
    } else if (t.kind == band::kDiagonalWire || t.kind == band::kGraphic) {
        s.Line(a.x, a.y, b.x, b.y);
    } else {
        // The same corner rule as in End, so the band shows the legs in the order they will be
        // added, before any snapping.
        const platform::Point c = at(t.Corner().x, t.Corner().y);
        s.Line(a.x, a.y, c.x, c.y);
        s.LineTo(b);
    }
    s.RestoreState();
}
