#include "schematic/tracker.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/wires.h"
#include "shell/colortable.h"
#include "shell/drawcontext.h"

namespace {

bool tr_IsWireKind(int kind) { return kind == band::kWire || kind == band::kDiagonalWire; }

platform::Rect tr_Normalised(platform::Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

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
    target = rect ? rect : &ownTarget;
    view = nullptr;
    pane = 0;
    active = true;
    // A track without handle bits moves its far corner.
    if (handles == 0) handles = band::kRight | band::kBottom;
    const platform::Rect& r = *target;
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
    if (tr_IsWireKind(kind)) flags |= band::kAcceptAll;
}

void RubberBand::SetView(CCirView* v) {
    view = v;
    if (view && view->Exists()) view->SetCapture();
}

void RubberBand::TrackTo(platform::Point p, unsigned op) {
    if (!active) return;
    if (view && view->Exists() && !(flags & band::kPixels)) {
        p.x = std::max(0, p.x);
        p.y = std::max(0, p.y);
    }
    if (!(flags & band::kAcceptAll) && (p.x == anchorX || p.y == anchorY)) return;
    int dx = p.x - anchorX, dy = p.y - anchorY;
    if (op & band::kConstrain) {
        if (tr_IsWireKind(kind)) {
            if (std::abs(dx) < std::abs(dy))
                dx = 0;
            else
                dy = 0;
        } else if (kind == band::kGraphic && (handles & (band::kLeft | band::kRight)) &&
                   (handles & (band::kTop | band::kBottom))) {
            const int side = std::min(std::abs(dx), std::abs(dy));
            dx = dx < 0 ? -side : side;
            dy = dy < 0 ? -side : side;
        }
        p = platform::Point{anchorX + dx, anchorY + dy};
    }
    if (legOrder < 0 && (dx != 0 || dy != 0)) legOrder = std::abs(dx) > std::abs(dy) ? 1 : 0;
    moved = 1;
    if (handles & (band::kLeft | band::kRight)) movingX = p.x;
    if (handles & (band::kTop | band::kBottom)) movingY = p.y;
    if (view) view->Redraw(0x8);
}

void RubberBand::FlipLegs() {
    if (legOrder < 0) return;
    legOrder = legOrder ? 0 : 1;
    if (view) view->Redraw(0x8);
}

void RubberBand::WriteBack() {
    if (!target) return;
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
    return legOrder == 1 ? platform::Point{movingX, anchorY} : platform::Point{anchorX, movingY};
}

int RubberBand::End(platform::Rect* out) {
    if (!active) return 0;
    active = false;
    CCirView* tracking = view;
    view = nullptr;
    if (tracking && tracking->Exists()) tracking->ReleaseCapture();
    WriteBack();
    if (flags & band::kNormalise) *target = tr_Normalised(*target);
    if (out) *out = *target;
    if (tracking) tracking->Redraw(0x8);
    const bool empty = anchorX == movingX && anchorY == movingY;
    if (empty && !(flags & band::kAcceptAll)) return 0;
    if (flags & band::kResize) return 1;
    if (!tr_IsWireKind(kind)) return 1;

    CCirDoc* document = tracking ? tracking->GetCirDoc() : nullptr;
    if (!document) return 0;
    const int page = document->paneCurrentPage[std::clamp(pane, 0, kMaxPanes - 1)];
    SchPoint a{anchorX, anchorY}, b{movingX, movingY};
    if (Prefs().nodeSnap) {
        const SchPoint before = b;
        SnapToConnection(document, page, &a);
        SnapToConnection(document, page, &b);
        if (a == b) b = before;
    }
    if (a == b) return 1;
    SaveUndoState(document, "Wire");
    if (kind == band::kDiagonalWire) {
        AddWire(document, a.x, a.y, b.x, b.y, page);
    } else if (legOrder == 1) {
        AddWire(document, a.x, a.y, b.x, a.y, page);
        AddWire(document, b.x, a.y, b.x, b.y, page);
    } else {
        AddWire(document, a.x, a.y, a.x, b.y, page);
        AddWire(document, a.x, b.y, b.x, b.y, page);
    }
    tracking->Redraw(0x418);
    return 1;
}

void DrawRubberBand(CCirView& view, CDrawContext& dc, int pane) {
    const RubberBand& t = Tracker();
    if (!t.active || t.view != &view || t.pane != pane || !t.moved || !dc.surface) return;
    if (t.kind < band::kRectangle || t.kind > band::kDiagonalWire) return;
    const platform::Rect r = view.GetPaneRect(pane);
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
    if (t.kind == band::kRectangle) {
        s.Rectangle(tr_Normalised(platform::Rect{a.x, a.y, b.x + 1, b.y + 1}));
    } else if (t.kind == band::kDiagonalWire) {
        s.Line(a.x, a.y, b.x, b.y);
    } else {
        const platform::Point c = at(t.Corner().x, t.Corner().y);
        s.Line(a.x, a.y, c.x, c.y);
        s.LineTo(b);
    }
    s.RestoreState();
}
