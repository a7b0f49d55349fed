/*
 * Copies, reflects, turns and cuts the objects in the selection box, or a single selected object
 * when there is no box. StepBox and MirrorBox save an undo state, let SelectInBox mark what the
 * box meets, and have bx_Copy append copies of the marked items to the document's pools. The pool
 * ends noted beforehand then tell the copies from the originals, and a failed copy takes the whole
 * step back through bx_Fail. RotateBox, FlipBox and ClearCutWire change the selected objects in
 * place, also after saving the undo state.
 */
#include "schematic/boxops.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "document/parts.h"
#include "document/undo.h"
#include "platform/draw.h"
#include "schematic/geometry.h"
#include "schematic/move.h"
#include "schematic/wires.h"
#include "shell/drawcontext.h"
#include "shell/report.h"

namespace {

constexpr int kBxMostGrid = 32000;
constexpr int kCoordinatesOutOfRange = 13570;
constexpr int16_t kGraphicPicture = 10;

// Pool walks can meet entries typed as dead, so a walk tests this before it trusts the rest of an
// item.
bool bx_Live(const PoolItem* item) { return item && item->type != kPoolItemDead; }

bool bx_Inside(const platform::Rect& box, int x, int y) {
    // All four edges belong to the box: with left 10 and right 20, both x = 10 and x = 20 are
    // inside.
    return box.left <= x && x <= box.right && box.top <= y && y <= box.bottom;
}

bool bx_Turns(const SchematicObject* o) {
    // Components and pictures carry an orientation that must change when they are turned or
    // reflected; wires and other graphics are fully described by their two points.
    return o->IsComponent() || (o->objectKind == kObjectGraphic && o->graphicType == kGraphicPicture);
}

bool bx_Meets(SchematicObject* o, const platform::Rect& box) {
    // Object bounds are in units of an eighth of a grid step, while the box is in grid steps,
    // hence the factor 8.
    const platform::Rect test{box.left * 8, box.top * 8, box.right * 8 + 1, box.bottom * 8 + 1};
    const platform::Rect b = GetObjectBounds(o);
    if (b.right < test.left || b.left > test.right || b.bottom < test.top || b.top > test.bottom) return false;
    if (o->IsWire()) {
        const int lx = std::min(o->x1, o->x2), hx = std::max(o->x1, o->x2);
        const int ly = std::min(o->y1, o->y2), hy = std::max(o->y1, o->y2);
        // A wire that merely touches the box from outside does not count. With the box from 10 to
        // 20, a wire from 4 to 10 is left out and one from 4 to 11 is met; the second half lets in
        // a wire lying wholly within the edges.
        if (o->y1 == o->y2) return !(hx == box.left || lx == box.right) || (lx >= box.left && hx <= box.right);
        return !(hy == box.top || ly == box.bottom) || (ly >= box.top && hy <= box.bottom);
    }
    if (o->IsComponent()) {
        const int pins = GetComponentPinCount(o);
        // A component with several pins needs at least one pin in the box, so a body that only
        // overlaps it is not taken. With one pin or none the overlap of the bounds decides.
        if (pins > 1) {
            for (int pin = 0; pin < pins; ++pin) {
                const SchPoint p = GetPinPosition(o, pin);
                if (bx_Inside(box, p.x, p.y)) return true;
            }
            return false;
        }
    }
    return true;
}

void bx_Report(CCirDoc* document, int code) {
    if (CMDIView* view = document->MainView())
        ReportMessage(Message(code).View(view));
    else
        ReportMessage(Message(code));
}

// The walks of a copy stop at the list ends they started from.
struct bx_Ends {
    PoolItem* object;
    PoolItem* text;
};
// An empty pool gives a null end, which bx_AddedSince reads as "everything is new".
bx_Ends bx_EndsOf(CCirDoc* document) { return {document->objects.last, document->gridTexts.last}; }

template <class Visit>
void bx_AddedSince(ObjectPool& pool, PoolItem* end, Visit visit) {
    // Relies on new items being appended to the pool, and on the item at `end` still being linked
    // there.
    for (PoolItem* p = end ? end->next : pool.first; p; p = p->next)
        if (bx_Live(p)) visit(p);
}

// Copies the marked objects (and with copyText the marked grid texts) of the
// page: moved by (dx, dy), or reflected (mirror: x -> sumX - x or y -> sumY - y).
int bx_Copy(CCirDoc* document, int page, int dx, int dy, bool mirror, bool vertical, int sum, bool copyText) {
    // Returns 0, kResultShown when the user has already been told, or kResultNoMemory, which the
    // caller still has to report. On failure the copies made so far stay in the document until the
    // caller pops the undo state.
    const bx_Ends ends = bx_EndsOf(document);
    MarkCouplingsOfInductors(document->objects, 0, kObjectBoxMark);
    int result = 0;
    for (PoolItem* p = document->objects.first; p && result == 0; p = p == ends.object ? nullptr : p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!bx_Live(p) || o->page != page || !(o->state & kObjectBoxMark)) continue;
        int x1 = o->x1 + dx, y1 = o->y1 + dy, x2 = o->x2 + dx, y2 = o->y2 + dy;
        int orientation = o->orientation;
        if (mirror) {
            x1 = o->x1, y1 = o->y1, x2 = o->x2, y2 = o->y2;
            if (vertical) {
                y1 = sum - y1;
                y2 = sum - y2;
                // Reflecting reverses the order of the corners: y1 = 10 and y2 = 14 with sum 40
                // become 30 and 26, and the swap makes them 26 and 30 again.
                if (o->objectKind == kObjectGraphic) std::swap(y1, y2);
                // XOR 4 reflects top to bottom (0 becomes 4), XOR 6 left to right (0 becomes 6).
                // Applied one after the other they amount to XOR 2, a half turn, which matches two
                // quarter turns in RotateBox.
                orientation ^= 4;
            } else {
                x1 = sum - x1;
                x2 = sum - x2;
                if (o->objectKind == kObjectGraphic) std::swap(x1, x2);
                orientation ^= 6;
            }
        }
        // A component is placed by its first point alone, so its second point is not tested.
        const int farthest = o->IsComponent() ? std::max(x1, y1) : std::max({x1, y1, x2, y2});
        if (farthest > kBxMostGrid) {
            bx_Report(document, kCoordinatesOutOfRange);
            result = kResultShown;
            break;
        }
        SchematicObject* copy = document->NewSchematicObject();
        if (!copy || CopyComponentRecord(copy, o) != 0) {
            result = kResultNoMemory;
            break;
        }
        // The copy starts without a mark, or the next pass of StepBox would copy it again along
        // with the originals.
        copy->state = 0;
        copy->x1 = x1;
        copy->y1 = y1;
        copy->x2 = x2;
        copy->y2 = y2;
        if (bx_Turns(copy)) copy->orientation = static_cast<int16_t>(orientation & 7);
        MarkBoundsStale(copy);
        if (copy->IsComponent()) {
            DropCouplingMark(o);
            // The name has to be remembered before AssignNextPartName replaces it with a new one.
            RememberInductorName(document, copy);
            if (GetAttributeText(copy, kAttrPart)) document->AssignNextPartName(copy);
            copy->LayoutAttributeTexts();
        }
    }
    // Runs after the whole walk, once the copied components have their new names.
    UpdateCouplingInductorNames(document, document->objects);
    if (copyText && result == 0) {
        for (PoolItem* p = document->gridTexts.first; p && result == 0; p = p == ends.text ? nullptr : p->next) {
            auto* t = static_cast<GridTextObject*>(p);
            if (!bx_Live(p) || t->page != page || !(t->state & kObjectBoxMark)) continue;
            int x = t->x + dx, y = t->y + dy;
            if (mirror) {
                // One coordinate is kept and the other reflected: with sum 40, a horizontal mirror
                // takes x = 18 to 22 and leaves y alone.
                x = vertical ? t->x : sum - t->x;
                y = vertical ? sum - t->y : t->y;
            }
            if (x > kBxMostGrid || y > kBxMostGrid) {
                bx_Report(document, kCoordinatesOutOfRange);
                result = kResultShown;
                break;
            }
            GridTextObject* copy = document->NewGridText();
            if (!copy || CopyTextRecord(copy, t) != 0) {
                result = kResultNoMemory;
                break;
            }
            copy->state = 0;
            copy->x = x;
            copy->y = y;
            // Comes first because the test below reads the flags. Only a flag or a text that names
            // a node is made unique; a plain text may appear twice.
            copy->UpdateNodeNameFlag();
            if ((copy->flags & (kGridTextIsFlag | kGridTextNamesNode)) && HasTwinGridText(document, copy))
                document->MakeUniqueGridText(copy);
        }
    }
    document->OnObjectsChanged();
    return result;
}

// What was added after `ends` loses its mark and is selected.
void bx_SelectAdded(CCirDoc* document, const bx_Ends& ends) {
    bx_AddedSince(document->objects, ends.object, [](PoolItem* p) {
        auto* o = static_cast<SchematicObject*>(p);
        o->state = static_cast<uint8_t>((o->state & ~kObjectBoxMark) | kObjectSelected);
        MarkBoundsStale(o);
    });
    bx_AddedSince(document->gridTexts, ends.text, [](PoolItem* p) {
        auto* t = static_cast<GridTextObject*>(p);
        t->state = static_cast<uint8_t>((t->state & ~kObjectBoxMark) | kObjectSelected);
    });
}

void bx_ClearMarks(CCirDoc* document) {
    // Covers the pools from end to end, whatever the page, so that no mark is left for a later
    // copy to pick up.
    for (PoolItem* p = document->objects.first; p; p = p->next)
        static_cast<SchematicObject*>(p)->state &= static_cast<uint8_t>(~kObjectBoxMark);
    for (PoolItem* p = document->gridTexts.first; p; p = p->next)
        static_cast<GridTextObject*>(p)->state &= static_cast<uint8_t>(~kObjectBoxMark);
}

// The whole step is taken back after a failed copy.
int bx_Fail(CCirDoc* document, int result) {
    bx_ClearMarks(document);
    document->PopUndo(true);
    // kResultShown means bx_Copy has already reported the trouble, so only the memory failure is
    // announced here.
    if (result == kResultNoMemory) bx_Report(document, kResultNoMemory);
    return kResultShown;
}

void bx_Redraw(CCirDoc* document) {
    if (CMDIView* view = document->MainView()) view->Redraw(0x30438);
}

// Moves every point of the selected objects and texts of the page.
template <class Map>
void bx_MapSelected(CCirDoc* document, int page, Map map) {
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!bx_Live(p) || o->page != page || !o->IsSelected()) continue;
        // `map` gets references and changes the points in place. A component has just its first
        // point moved.
        map(o->x1, o->y1);
        if (!o->IsComponent()) map(o->x2, o->y2);
        MarkBoundsStale(o);
    }
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (bx_Live(p) && t->page == page && t->IsSelected()) map(t->x, t->y);
    }
}

}  // namespace

StepBoxSettings& StepBoxChoice() {
    static StepBoxSettings settings;
    return settings;
}

MirrorBoxSettings& MirrorBoxChoice() {
    static MirrorBoxSettings settings;
    return settings;
}

bool SelectInBox(CCirDoc* document, int page, const platform::Rect& box, unsigned flags) {
    if (!document) return false;
    bool changed = false;
    // Toggle takes precedence over select. Without toggle, an item outside the box loses its whole
    // state, selection included, so even a call with kBoxMark alone deselects what lies outside.
    // With toggle, items outside are left untouched.
    auto apply = [&](uint8_t& state, bool meets) {
        const uint8_t before = state;
        if (meets) {
            if (flags & kBoxMark) state |= kObjectBoxMark;
            if (flags & kBoxToggle)
                state ^= kObjectSelected;
            else if (flags & kBoxSelect)
                state |= kObjectSelected;
        } else if (!(flags & kBoxToggle)) {
            state = 0;
        }
        changed = changed || state != before;
    };
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (bx_Live(p) && o->page == page) apply(o->state, bx_Meets(o, box));
    }
    // Grid texts meet the box by the rectangle they are drawn in (their own
    // font at zoom 1), not only by their anchor.
    platform::Image scratch(1, 1, platform::MakeColor(255, 255, 255));
    // The one-pixel image is never shown; it only provides a drawing context in which the texts
    // can be measured.
    auto surface = platform::CreateImageSurface(scratch);
    CDrawContext dc(surface.get());
    const platform::Rect test{box.left * kCircuitUnitsPerGrid, box.top * kCircuitUnitsPerGrid,
                              box.right * kCircuitUnitsPerGrid + 1, box.bottom * kCircuitUnitsPerGrid + 1};
    for (PoolItem* p = document->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        if (!bx_Live(p) || t->page != page) continue;
        platform::Rect r = GetGridTextRect(dc, t);
        // An empty rectangle is widened by one so that the strict comparisons can succeed: a text
        // at left = right = 80 would otherwise miss a box starting at 80.
        if (r.right == r.left) ++r.right;
        if (r.bottom == r.top) ++r.bottom;
        const bool meets = r.left < test.right && r.right > test.left && r.top < test.bottom && r.bottom > test.top;
        apply(t->state, meets || bx_Inside(box, t->x, t->y));
    }
    return changed;
}

bool GetBoxOrSelectionRect(CCirDoc* document, platform::Rect* out) {
    if (!document) return false;
    // A left edge of -1 stands for "no box".
    if (document->selectBox.left != -1) {
        *out = document->selectBox;
        return true;
    }
    PoolItem* last = nullptr;
    // Without a box exactly one selected item will do; with none or several there is no rectangle
    // and the commands do nothing.
    if (document->CountSelected(1, &last) != 1 || !last) return false;
    auto* o = static_cast<SchematicObject*>(last);
    const platform::Rect b = GetObjectBounds(o);
    // Adding 4 before dividing by 8 rounds the far edges to the nearest grid step: 123 gives 15
    // and 124 gives 16.
    platform::Rect r{b.left / 8, b.top / 8, (b.right + 4) / 8, (b.bottom + 4) / 8};
    const bool oddWidth = (r.right - r.left) % 2 != 0, oddHeight = (r.bottom - r.top) % 2 != 0;
    // Width and height are made even, so that RotateBox finds its centre on a grid point. The edge
    // that moves turns with the object: at orientation 0 an odd width pulls in the right edge, and
    // after a turn to 3 an odd height pulls in the top edge, which is where the right edge went.
    switch (o->orientation & 7) {
    case 1:
    case 5:
        if (oddWidth) ++r.right;
        if (oddHeight) --r.bottom;
        break;
    case 2:
    case 4:
        if (oddWidth) ++r.left;
        if (oddHeight) ++r.bottom;
        break;
    case 3:
    case 7:
        if (oddWidth) --r.left;
        if (oddHeight) ++r.top;
        break;
    default:
        if (oddWidth) --r.right;
        if (oddHeight) --r.top;
        break;
    }
    *out = r;
    return true;
}

int StepBox(CCirDoc* document, const StepBoxSettings& settings) {
    platform::Rect r;
    if (!GetBoxOrSelectionRect(document, &r)) return 0;
    const int page = EditPage(document);
    // Set even when the rectangle came from a single object, so that the box exists for the
    // enlargement at the end.
    document->selectBox = r;
    BeginUniqueTextSession(document);
    SaveUndoState(document, "Step");
    SelectInBox(document, page, r, kBoxMark);
    // The step is the size of the box, so the copies adjoin: a box from 10 to 20 is repeated at
    // 20, 30 and so on.
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Taken before the first copy, since both the marking of the rows and the final selection need
    // to find everything added.
    const bx_Ends ends = bx_EndsOf(document);
    int result = 0;
    const int across = std::clamp(settings.horizontal, 0, 500), down = std::clamp(settings.vertical, 0, 500);
    // Each pass copies the marked originals by i * h, not the previous copy.
    for (int i = 1; i <= down && result == 0; ++i) result = bx_Copy(document, page, 0, i * h, false, false, 0, settings.copyText);
    if (down > 0 && across > 0) {
        // The row copies take the column along.
        bx_AddedSince(document->objects, ends.object,
                      [](PoolItem* p) { static_cast<SchematicObject*>(p)->state |= kObjectBoxMark; });
        bx_AddedSince(document->gridTexts, ends.text,
                      [](PoolItem* p) { static_cast<GridTextObject*>(p)->state |= kObjectBoxMark; });
    }
    // With down = 1 and across = 2, the first loop makes one copy and marks it; each pass here
    // then copies both tiles, which gives 2 * 3 = 6 tiles with the original.
    for (int i = 1; i <= across && result == 0; ++i) result = bx_Copy(document, page, i * w, 0, false, false, 0, settings.copyText);
    if (result != 0) {
        // The session opened above is closed on the failure path too, before the undo state is
        // popped.
        EndUniqueTextSession(document);
        return bx_Fail(document, result);
    }
    bx_ClearMarks(document);
    bx_SelectAdded(document, ends);
    // The box grows over all the tiles: 10 to 20 with across = 2 becomes 10 to 40.
    document->selectBox = platform::Rect{r.left, r.top, r.right + across * w, r.bottom + down * h};
    EndUniqueTextSession(document);
    bx_Redraw(document);
    return 0;
}

int MirrorBox(CCirDoc* document, const MirrorBoxSettings& settings) {
    platform::Rect r;
    if (!GetBoxOrSelectionRect(document, &r)) return 0;
    const int page = EditPage(document);
    BeginUniqueTextSession(document);
    document->selectBox = r;
    SaveUndoState(document, "Mirror");
    SelectInBox(document, page, r, kBoxMark);
    const bx_Ends ends = bx_EndsOf(document);
    // Twice the edge is the sum of a point and its image, so points on that edge stay put: with
    // right = 20, x = 18 goes to 40 - 18 = 22.
    const int sum = settings.vertical ? 2 * r.bottom : 2 * r.right;
    const int result = bx_Copy(document, page, 0, 0, true, settings.vertical, sum, settings.copyText);
    if (result != 0) {
        EndUniqueTextSession(document);
        return bx_Fail(document, result);
    }
    bx_ClearMarks(document);
    bx_SelectAdded(document, ends);
    // selectBox equals r here, so adding its own size makes it cover both the original and its
    // image.
    if (settings.vertical)
        document->selectBox.bottom += r.bottom - r.top;
    else
        document->selectBox.right += r.right - r.left;
    EndUniqueTextSession(document);
    bx_Redraw(document);
    return 0;
}

int RotateBox(CCirDoc* document) {
    platform::Rect r;
    if (!GetBoxOrSelectionRect(document, &r)) return 0;
    const int page = EditPage(document);
    const int hw = (r.right - r.left) / 2, hh = (r.bottom - r.top) / 2;
    const int cx = r.left + hw, cy = r.top + hh;
    SaveUndoState(document, "Rotate");
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!bx_Live(p) || o->page != page || !o->IsSelected() || !bx_Turns(o)) continue;
        const int k = o->orientation & 7;
        // A quarter turn steps 0, 3, 2, 1, 0 for plain orientations and 4, 5, 6, 7, 4 for
        // reflected ones, because a reflection reverses the sense of rotation.
        o->orientation = static_cast<int16_t>(k >= 4 ? (k == 7 ? 4 : k + 1) : (k == 0 ? 3 : k - 1));
        o->LayoutAttributeTexts();
    }
    bx_MapSelected(document, page, [&](int& x, int& y) {
        // A quarter turn anticlockwise about the centre. For a box of 10 to 20 by 30 to 34 the
        // centre is (15, 32), and (20, 32) goes to (15, 27). Both results are computed before
        // either is stored, as x and y are references and each result needs the old values.
        const int nx = cx + hh + y - r.bottom, ny = cy - hw + r.right - x;
        x = nx;
        y = ny;
    });
    // Half width and half height change places. A rectangle derived from a single object is not
    // turned into a box.
    if (document->selectBox.left != -1) document->selectBox = platform::Rect{cx - hh, cy - hw, cx + hh, cy + hw};
    document->OnObjectsChanged();
    MarkRewireNeeded(document);
    // The turn can carry points past the edge: a box of 0 to 20 by 0 to 4 ends up with its top at
    // 2 - 10 = -8.
    KeepCircuitInRange(document, page, true);
    bx_Redraw(document);
    return 0;
}

int FlipBox(CCirDoc* document, bool flipY) {
    platform::Rect r;
    if (!GetBoxOrSelectionRect(document, &r)) return 0;
    const int page = EditPage(document);
    SaveUndoState(document, "Flip");
    // flipY reflects x and leaves y alone; otherwise it is the reverse. With edges 10 and 20 the
    // sum is 30 and x = 12 becomes 18, so the box maps onto itself and selectBox needs no change.
    const int s = flipY ? r.left + r.right : r.top + r.bottom;
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!bx_Live(p) || o->page != page || !o->IsSelected()) continue;
        if (bx_Turns(o)) {
            o->orientation = static_cast<int16_t>(o->orientation ^ (flipY ? 6 : 4));
            o->MirrorAttributeTexts(!flipY);
        }
    }
    bx_MapSelected(document, page, [&](int& x, int& y) {
        if (flipY)
            x = s - x;
        else
            y = s - y;
    });
    // Graphics get their corners back in order in a walk of their own, because the points have to
    // be reflected first.
    for (PoolItem* p = document->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (!bx_Live(p) || o->page != page || !o->IsSelected() || o->objectKind != kObjectGraphic) continue;
        if (flipY)
            std::swap(o->x1, o->x2);
        else
            std::swap(o->y1, o->y2);
    }
    document->OnObjectsChanged();
    MarkRewireNeeded(document);
    KeepCircuitInRange(document, page, true);
    bx_Redraw(document);
    return 0;
}

int CutWireAtBox(const SchematicObject* wire, const platform::Rect& box, platform::Rect* first, platform::Rect* second) {
    // Returns 0 for a wire wholly inside, -1 when it is not cut, else the number of pieces left
    // outside. A piece holds two end points in the wire's direction, not a sorted rectangle, and
    // `second` is written only for two pieces.
    const bool in1 = bx_Inside(box, wire->x1, wire->y1), in2 = bx_Inside(box, wire->x2, wire->y2);
    if (in1 && in2) return 0;
    // Where the wire crosses the box edges, as fractions along it.
    const double x1 = wire->x1, y1 = wire->y1, dx = wire->x2 - x1, dy = wire->y2 - y1;
    std::vector<double> cuts;
    auto at = [&](double t) { return platform::Point{static_cast<int>(x1 + t * dx + (dx >= 0 ? 0.5 : -0.5)),
                                                     static_cast<int>(y1 + t * dy + (dy >= 0 ? 0.5 : -0.5))}; };
    auto tryEdge = [&](double t) {
        // A crossing at an end of the wire cuts nothing off: a wire from 4 to 10 that stops at the
        // left edge 10 gives t = 1 and stays whole.
        if (t <= 0 || t >= 1) return;
        const double x = x1 + t * dx, y = y1 + t * dy;
        // The edge's line may be crossed beyond the box itself. The tiny margin keeps a rounding
        // error from rejecting a crossing right at a corner.
        if (x < box.left - 1e-9 || x > box.right + 1e-9 || y < box.top - 1e-9 || y > box.bottom + 1e-9) return;
        for (double c : cuts)
            if (at(c).x == at(t).x && at(c).y == at(t).y) return;
        if (cuts.size() < 2) cuts.push_back(t);
    };
    if (dx != 0) {
        tryEdge((box.left - x1) / dx);
        tryEdge((box.right - x1) / dx);
    }
    if (dy != 0) {
        tryEdge((box.top - y1) / dy);
        tryEdge((box.bottom - y1) / dy);
    }
    if (cuts.empty()) return -1;
    // The edges are tried in a fixed order, so the cuts must be sorted for front and back to mean
    // nearest to the first and to the second end.
    std::sort(cuts.begin(), cuts.end());
    std::vector<platform::Rect> pieces;
    if (!in1) {
        // What remains runs from an outer end to the cut nearest to it. A wire from (0, 5) to (30,
        // 5) and a box of 10 to 20 by 0 to 10 leave 0 to 10 and 20 to 30.
        const platform::Point p = at(cuts.front());
        pieces.push_back(platform::Rect{wire->x1, wire->y1, p.x, p.y});
    }
    if (!in2) {
        const platform::Point p = at(cuts.back());
        pieces.push_back(platform::Rect{p.x, p.y, wire->x2, wire->y2});
    }
    if (pieces.empty()) return -1;
    *first = pieces[0];
    if (pieces.size() > 1) *second = pieces[1];
    return static_cast<int>(pieces.size());
}

int ClearCutWire(CCirDoc* document) {
    if (!document) return 0;
    const int page = EditPage(document);
    SaveUndoState(document, "Clear");
    if (document->selectBox.left != -1) {
        const platform::Rect box = document->selectBox;
        PoolItem* const end = document->objects.last;
        for (PoolItem* p = document->objects.first; p;) {
            // The successor is read before the item may be deleted, and the walk ends at the old
            // last item, so the second pieces appended below are not visited.
            PoolItem* next = p == end ? nullptr : p->next;
            auto* w = static_cast<SchematicObject*>(p);
            if (bx_Live(p) && w->IsWire() && w->page == page && w->IsSelected()) {
                platform::Rect a, b;
                // On -1 the wire stays selected and goes whole in the TransferObjects call below,
                // like the other selected objects.
                const int pieces = CutWireAtBox(w, box, &a, &b);
                if (pieces == 0) {
                    document->objects.Delete(p);
                } else if (pieces > 0) {
                    w->x1 = a.left, w->y1 = a.top, w->x2 = a.right, w->y2 = a.bottom;
                    // Deselected so that the deletion below spares the remaining piece, and done
                    // before the second piece is copied from this record.
                    w->state &= static_cast<uint8_t>(~kObjectSelected);
                    MarkBoundsStale(w);
                    if (pieces == 2) {
                        SchematicObject* copy = document->NewSchematicObject();
                        if (copy && CopyComponentRecord(copy, w) == 0) {
                            copy->x1 = b.left, copy->y1 = b.top, copy->x2 = b.right, copy->y2 = b.bottom;
                            MarkBoundsStale(copy);
                        }
                    }
                }
            }
            p = next;
        }
    }
    TransferObjects(document, 0, 0, 0, xfer::kDeleteSelected, kObjectSelected);
    document->OnObjectsChanged();
    MarkRewireNeeded(document);
    document->RecountPartNumbers();
    bx_Redraw(document);
    return 0;
}
