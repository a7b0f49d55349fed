// The input side of the schematic view: what a press, a move, a release and
// a double click do in each mode. A press picks one drag state; moves feed the
// move tracker or the rubber-band tracker; the release ends the drag.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfsections.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/edit.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "platform/keys.h"
#include "schematic/animswitch.h"
#include "schematic/boxops.h"
#include "schematic/cirview.h"
#include "schematic/cursors.h"
#include "schematic/definitionport.h"
#include "schematic/geometry.h"
#include "schematic/graphicdlgs.h"
#include "schematic/graphics.h"
#include "schematic/gridtextsheet.h"
#include "schematic/move.h"
#include "schematic/objecthit.h"
#include "schematic/pictures.h"
#include "schematic/probeclicks.h"
#include "schematic/runvalues.h"
#include "schematic/tracker.h"
#include "schematic/wiredlg.h"
#include "schematic/wires.h"
#include "shell/runstate.h"

namespace {

// Drag states (the view's mouse state).
constexpr int kDragPlace = 1;
// A drag has exactly one of these values and the code tests them with ==, so they are not combined
// as flags although they are powers of two. 0 means no drag is going on.
constexpr int kDragMove = 2;
constexpr int kDragWire = 8;
constexpr int kDragBox = 16;
constexpr int kDragValue = 32;
constexpr int kDragResize = 64;
constexpr int kDragFigure = 128;

// The side of a picture placed by a click, in grid units.
constexpr int kNewPictureSize = 20;

// Scrolls a pane while a drag has left it.
constexpr int kDragScrollTimer = 5678;
// A mouse held still outside the pane sends no moves, so the timer takes a scroll step every 500
// ms in their place.
constexpr int kDragScrollMs = 500;

// These are compared with the document's modeCommand. A modeCommand of 0 is read as kModeSelect
// wherever the mode decides what a click does.
constexpr int kModeSelect = 17561;
constexpr int kModeComponent = 17562;
constexpr int kModeText = 17563;
constexpr int kModeWire = 17564;
constexpr int kModeWireD = 17565;
constexpr int kModeFlag = 17579;
constexpr int kModeInfo = 17580;
constexpr int kModeHelp = 17567;
constexpr int kModePicture = 17587;
constexpr int kModePathsToEnd = 17584;
constexpr int kModePathsPointToPoint = 17585;

// An activeAnalysis of -1 means no analysis is running. Dynamic mode allows edits while one runs,
// so code that needs an idle circuit has to test activeAnalysis itself, as the digital paths and
// the component ghost do.
bool ms_EditingAllowed() {
    const RunStateValues& run = RunState();
    return run.activeAnalysis == -1 || run.dynamicMode;
}

unsigned ms_MoveKeys(unsigned keyFlags) {
    unsigned keys = 0;
    if (keyFlags & platform::MouseLeft) keys |= kMoveKeyLeft;
    if (keyFlags & platform::MouseRight) keys |= kMoveKeyRight;
    if (keyFlags & platform::MouseShift) keys |= kMoveKeyShift;
    if (keyFlags & platform::MouseControl) keys |= kMoveKeyCtrl;
    return keys;
}

SchPoint ms_Sch(platform::Point p) { return SchPoint{p.x, p.y}; }

}  // namespace

// Takes window coordinates and makes them relative to the pane before converting. Callers use the
// result as grid units; CircuitPointAt gives the finer circuit units, kGridUnit to a grid step, so
// the two must not be mixed.
platform::Point CCirView::GridPointAt(int pane, platform::Point p) const {
    const platform::Rect r = GetPaneRect(pane);
    return PaneToCircuit(pane, platform::Point{p.x - r.left, p.y - r.top});
}

// The zoom is circuit units per pixel, so a larger value shows more of the page. With the pane's
// left edge at 20, its origin at 100 and zoom 4, a press at x = 50 gives 100 + 30 * 4 = 220.
platform::Point CCirView::CircuitPointAt(int pane, platform::Point p) const {
    const platform::Rect r = GetPaneRect(pane);
    const platform::Point o = PaneOrigin(pane);
    const double z = PaneZoom(pane);
    return platform::Point{o.x + static_cast<int>(std::lround((p.x - r.left) * z)),
                           o.y + static_cast<int>(std::lround((p.y - r.top) * z))};
}

// The common end of an edit that changed the circuit. Nodes are renumbered before the formula
// texts are evaluated, so the texts are worked out on the current numbering. Every pane gets new
// scroll bars, since several may show the edited page.
void CCirView::AfterEdit() {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    RenumberNodesIfChanged(doc, 0);
    // Formula texts show what their expressions give now.
    EvaluateFormulaTexts(doc);
    for (int pane = 0; pane < kMaxPanes; ++pane) UpdatePaneScrollBars(pane);
    Invalidate();
}

// The ghost belongs to component mode, so it goes before the mode changes. The cursor is then set
// for the last known mouse place, without waiting for a move.
void CCirView::SetMode(int command) {
    EraseComponentGhost();
    CCTView::SetMode(command);
    UpdateSchematicCursor(*this, lastPoint_, 0);
}

void CCirView::HideCrossHair() { BeginCrossHairHide(*this, crossHair_); }

void CCirView::ShowCrossHair() { EndCrossHairHide(crossHair_); }

void CCirView::EraseCrossHairLines() { EraseCrossHair(*this, crossHair_); }

// A right press during a drag acts on that drag: it turns the moving parts or flips the legs of
// the wire. Without a drag it switches the zoom (with Shift) or begins panning. A left press picks
// the pane, makes its page the active one and leaves the rest to BeginModeAction.
void CCirView::OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    EraseComponentGhost();
    // A press elsewhere ends an in-place edit with what was typed.
    inPlace_.CommitIfOpen();
    lastPoint_ = p;
    // Kept apart from lastPoint_, which follows the mouse: OnMouseMove ignores moves that are
    // still at this point, and a selection drag starts from here.
    pressPoint = p;
    if (button == platform::MouseButton::Right) {
        if (mouseState == kDragPlace || mouseState == kDragMove) {
            RotateMoving();
        } else if (mouseState == kDragWire) {
            Tracker().FlipLegs();
        } else if (keyFlags & platform::MouseShift) {
            const int pane = PaneFromPoint(p);
            if (pane >= 0) {
                PageRecord* record = doc->Page(doc->paneCurrentPage[pane]);
                // Taken before the scale changes, because the same pixel stands for another grid
                // point afterwards; this is the point that gets centred.
                const platform::Point grid = GridPointAt(pane, p);
                // Switches between 1 and 4. Any other zoom goes to 1 first, so a pane at 2 needs
                // two presses to reach 4.
                if (record) record->scale[pane] = PaneZoom(pane) == 1.0 ? 4.0 : 1.0;
                CenterPaneOn(grid, pane);
            }
        } else {
            rightDrag = 1;
        }
        SetCapture();
        return;
    }
    if (button != platform::MouseButton::Left) return;
    SetFocus();
    SetCapture();
    // A left press while a drag is still going on must not start a second one over its state.
    if (mouseState != 0) return;
    const int pane = PaneFromPoint(p);
    if (pane < 0 || doc->PageKind(doc->paneCurrentPage[pane]) != kPageSchematic) return;
    if (ProbeClicks().Probing(*doc)) {
        // In probe mode a click asks for a curve; nothing is edited.
        ReleaseCapture();
        ProbeClicks().OnProbeClick(*this, doc->paneCurrentPage[pane], CircuitPointAt(pane, p),
                                   static_cast<int>(keyFlags & (platform::MouseShift | platform::MouseControl)));
        return;
    }
    doc->activePane = pane;
    doc->SetActivePage(doc->paneCurrentPage[pane]);
    // Has to be set before BeginModeAction, which clamps it and places parts, wires, texts and
    // figures at it, not at p.
    insertionPoint = GridPointAt(pane, p);
    dragPane_ = pane;
    BeginModeAction(pane, p, keyFlags | platform::MouseLeft);
    // Started whatever the mode did, also when no drag began. OnTimer stops it at the first tick
    // that finds mouseState 0, and EndDrag stops it on release.
    SetTimer(kDragScrollTimer, kDragScrollMs);
}

// True only if the pane really scrolled, so at the end of the scroll range the drag is not fed
// again for nothing. The outermost pixels count as outside: for a pane from 0 to 400, x = 0
// scrolls left and x = 399 scrolls right. This lets a pane at the screen edge scroll too.
bool CCirView::AutoScrollDuringDrag(platform::Point p, int pane) {
    if (pane < 0 || pane >= kMaxPanes) return false;
    const platform::Rect r = GetPaneRect(pane);
    const bool left = p.x < r.left + 1, right = p.x >= r.right - 1;
    const bool up = p.y < r.top + 1, down = p.y >= r.bottom - 1;
    if (!left && !right && !up && !down) return false;
    CCirDoc* doc = GetCirDoc();
    const PageRecord* record = doc ? doc->Page(doc->paneCurrentPage[pane]) : nullptr;
    if (!record) return false;
    // Copies of the old position: record points at the live page record, which is read again after
    // scrolling to see whether anything moved.
    const int x = record->scrollX[pane], y = record->scrollY[pane];
    if (left || right) OnPaneScroll(pane, false, left ? platform::ScrollCode::LineUp : platform::ScrollCode::LineDown, 0);
    if (up || down) OnPaneScroll(pane, true, up ? platform::ScrollCode::LineUp : platform::ScrollCode::LineDown, 0);
    if (x == record->scrollX[pane] && y == record->scrollY[pane]) return false;
    UpdatePaneScrollBars(pane);
    return true;
}

// After a scroll the last mouse point is sent through OnMouseMove again: the pixel is the same,
// but it now lies over another grid point, so the tracker has to be told.
void CCirView::OnTimer(int id) {
    if (id != kDragScrollTimer) return;
    if (mouseState == 0) {
        KillTimer(kDragScrollTimer);
        return;
    }
    // The drag follows the picture that moved under the mouse.
    if (AutoScrollDuringDrag(lastPoint_, dragPane_)) OnMouseMove(lastPoint_, platform::MouseLeft);
}

// Starts what the mode does on a left press. Modes that drag set mouseState here and are finished
// by EndDrag; the others do their work at once and leave it 0. Select mode is the exception: it
// mostly waits for the first move to decide on a drag.
void CCirView::BeginModeAction(int pane, platform::Point p, unsigned keyFlags) {
    CCirDoc* doc = GetCirDoc();
    // Grid positions below 1 are pulled up to 1, so a press at (0, 7) places at (1, 7).
    insertionPoint.x = std::max(1, insertionPoint.x);
    insertionPoint.y = std::max(1, insertionPoint.y);
    int mode = doc->modeCommand ? doc->modeCommand : kModeSelect;
    // Shift or Ctrl makes any mode act as select mode for this press, so the selection can be
    // changed without leaving the mode.
    if (keyFlags & (platform::MouseShift | platform::MouseControl)) mode = kModeSelect;
    const SchPoint at = ms_Sch(insertionPoint);
    switch (mode) {
    case kModeSelect: SelectAtPress(pane, p, keyFlags); break;
    case kModeComponent: {
        if (!ms_EditingAllowed()) break;
        // The old selection is cleared before the part is made, so that it does not travel along
        // with the new part in the move that follows.
        doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
        SchematicObject* part = PlaceNewPart(doc, at);
        if (!part) break;
        // EndDrag needs the part again to finish the placement on release.
        placing_ = part;
        mouseState = kDragPlace;
        BeginMove(doc, this, at, 0, 0);
        Redraw(0x8);
        break;
    }
    case kModeWire:
    case kModeWireD: {
        if (!ms_EditingAllowed()) break;
        mouseState = kDragWire;
        doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
        // An empty rectangle at the press point; the tracker stretches it as the mouse moves. The
        // same start is used for box selection and for figures.
        boxTrack_ = platform::Rect{at.x, at.y, at.x, at.y};
        Tracker().Begin(&boxTrack_, band::kBegin | (mode == kModeWire ? band::kWire : band::kDiagonalWire));
        Tracker().SetView(this);
        Tracker().SetPane(pane);
        break;
    }
    case kModePathsToEnd:
    case kModePathsPointToPoint:
        // Stricter than ms_EditingAllowed: in dynamic mode an analysis is active, so paths are not
        // opened then either.
        if (RunState().activeAnalysis == -1) ClickPathPart(p, mode == kModePathsPointToPoint);
        break;
    case kModeText:
    case kModeFlag:
        if (ms_EditingAllowed() && AddGridTextAt(*doc, this, doc->paneCurrentPage[pane], at, mode == kModeFlag) > 0)
            AfterEdit();
        break;
    case kModeInfo: {
        // What the clicked part or statement stands for, in its own window.
        const ObjectHit hit = FindObjectAtPoint(*this, p, 0);
        // An object wins over a text at the same place: the statement is taken only when no object
        // was hit. Double clicks keep the same order.
        if (hit.object && hit.object->IsComponent())
            schematic::Definitions().OpenPartDefinition(doc, hit.object);
        else if (hit.gridText && !hit.object)
            schematic::Definitions().OpenStatementDefinition(doc, hit.gridText);
        break;
    }
    case kModeHelp: {
        // The help page of the clicked part or statement; a run may hold the
        // circuit, reading its help changes nothing.
        const ObjectHit hit = FindObjectAtPoint(*this, p, 0);
        if (hit.object && hit.object->IsComponent())
            schematic::Definitions().ShowPartHelp(doc, hit.object);
        else if (hit.gridText && !hit.object)
            schematic::Definitions().ShowStatementHelp(doc, hit.gridText);
        break;
    }
    case kModePicture:
        if (ms_EditingAllowed()) StartFigureDrag(pane, insertionPoint, kFigurePicture);
        break;
    default: {
        // Polygons take their points one click at a time: not drawn here.
        const int kind = FigureKindOfMode(mode);
        // A kind of 0 means the mode draws no figure, so a press in an unknown mode does nothing.
        if (kind && kind != kFigurePolygon && ms_EditingAllowed()) StartFigureDrag(pane, insertionPoint, kind);
        break;
    }
    }
}

// Only tracks the outline; the object itself is made by AddDrawnFigure on release. drawingKind_
// carries the kind from here to there. Box figures ask the tracker for ordered corners, while
// other kinds keep the direction in which they were drawn.
void CCirView::StartFigureDrag(int pane, platform::Point grid, int kind) {
    CCirDoc* doc = GetCirDoc();
    if (doc->CountSelected(kSelectObjects | kSelectGridTexts, nullptr) > 0) {
        doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
        Redraw(0x8);
    }
    mouseState = kDragFigure;
    drawingKind_ = kind;
    boxTrack_ = platform::Rect{grid.x, grid.y, grid.x, grid.y};
    // A picture is also placed by a click alone.
    Tracker().Begin(&boxTrack_, band::kBegin | band::kGraphic | (IsBoxFigure(kind) ? band::kNormalise : 0u) |
                                    (kind == kFigurePicture ? band::kAcceptAll : 0u));
    Tracker().SetView(this);
    Tracker().SetPane(pane);
}

// Turns the tracked rectangle into a graphic object with its own undo step. Figures too small to
// show are dropped before that step is pushed, so they leave nothing to undo.
void CCirView::AddDrawnFigure(int pane, const platform::Rect& grid) {
    CCirDoc* doc = GetCirDoc();
    const int kind = drawingKind_;
    // Cleared before the first return, so no way out leaves a kind behind for a later drag.
    drawingKind_ = 0;
    if (!doc || kind == 0) return;
    platform::Rect box = grid;
    // A click without a drag still makes a picture, of a size to see it by.
    if (kind == kFigurePicture && (box.left == box.right || box.top == box.bottom)) {
        // One empty side is enough to get the standard size. A drag from (30, 40) to (30, 55) has
        // no width and becomes (30, 40) to (50, 60); its drawn height of 15 is given up.
        box.left = std::min(box.left, box.right);
        box.top = std::min(box.top, box.bottom);
        box.right = box.left + kNewPictureSize;
        box.bottom = box.top + kNewPictureSize;
    }
    // A box of no width or no height would not show.
    if (IsBoxFigure(kind) && (box.left == box.right || box.top == box.bottom)) return;
    // Pushed before the object exists, so that undoing the step takes the object away again. The
    // picture branch below relies on this when no file is chosen.
    doc->PushUndoWithSelection((std::string("Add ") + GraphicObjectTypeName(kind)).c_str());
    SchematicObject* o = doc->NewSchematicObject();
    if (!o) {
        Reporter().Report(MessageRequest(kResultNoMemory));
        return;
    }
    o->objectKind = kObjectGraphic;
    o->graphicType = static_cast<int8_t>(kind);
    o->page = pane >= 0 ? doc->paneCurrentPage[pane] : EditPage(doc);
    o->x1 = box.left, o->y1 = box.top, o->x2 = box.right, o->y2 = box.bottom;
    // The circuit's graphic object style (Edit > Change > Graphic Object
    // Properties), made visible when it has neither line nor fill.
    const GraphicStyle style = NewFigureStyle(kind, doc->defaultObject.style);
    o->lineWeight = style.width;
    o->linePattern = style.pattern;
    o->borderColor = style.color;
    o->fillColor = style.fillColor;
    o->fillPattern = style.fillPattern;
    o->styleFlags = static_cast<uint16_t>(GetObjectKindSetting(kind));
    // Must follow the coordinates and the style, since bounds worked out earlier would not fit the
    // finished figure.
    MarkBoundsStale(o);
    if (kind == kFigurePicture) {
        // The picture shows while its file is chosen; one without a file
        // goes again, with its step.
        Redraw(0x38);
        if (!EditNewPicture(*doc, *o, this)) {
            // This takes the new object back out, so o must not be used after it; hence the return
            // past the OnObjectsChanged call below.
            doc->PopUndo(true);
            AfterEdit();
            return;
        }
    }
    doc->OnObjectsChanged();
    AfterEdit();
}

// Only components whose type is marked digital count; other clicks are ignored and keep a
// remembered start. In point-to-point mode the first click stores the start and the second opens
// the paths between the two parts.
void CCirView::ClickPathPart(platform::Point p, bool pointToPoint) {
    CCirDoc* doc = GetCirDoc();
    SchematicObject* hit = FindObjectAtPoint(*this, p, 0).object;
    if (!hit || !hit->IsComponent() || !hit->definition) return;
    const ComponentType* row = GetComponentType(hit->definition->type);
    if (!row || row->digital != 1) return;
    if (!pointToPoint) {
        DigitalPaths().OpenPaths(doc, hit, nullptr);
        return;
    }
    // The remembered part may have gone since the first click.
    SchematicObject* first = nullptr;
    // The remembered pointer is only compared with the list, not followed, as its part may be
    // gone. If it is not found among the live items, this click becomes the new start.
    for (PoolItem* item = doc->objects.first; item && !first; item = item->next)
        if (item == doc->pathStartPart && item->type != kPoolItemDead) first = static_cast<SchematicObject*>(item);
    if (!first) {
        doc->pathStartPart = hit;
        return;
    }
    // Forgotten before the paths open, so the next click begins a new pair.
    doc->pathStartPart = nullptr;
    DigitalPaths().OpenPaths(doc, first, hit);
}

// Tries the targets in order: run value box, node label, macro box handle, then ordinary objects.
// The first three start their drag at once. For the last the press only changes the selection, and
// pendingSelect_ leaves it to the first move whether to drag the objects or a box.
void CCirView::SelectAtPress(int pane, platform::Point p, unsigned keyFlags) {
    CCirDoc* doc = GetCirDoc();
    // A run value's box or a node label is moved by its own drag; the
    // selection stays as it is.
    const int page = doc->paneCurrentPage[pane];
    const platform::Point c = CircuitPointAt(pane, p);
    // At most one of the two is set: -1 stands for no value box and 0 for no label. DragValueTo
    // and RecordRunValueMove depend on these values.
    valueDrag_ = HitTestValueItem(*doc, page, c);
    labelDrag_ = valueDrag_ < 0 ? RunValueLabelAtPoint(*doc, page, c) : 0;
    if (valueDrag_ >= 0 || labelDrag_ > 0) {
        // The box keeps the place under the mouse where it was taken.
        platform::Point at{};
        if (valueDrag_ >= 0) {
            const ValueDisplayItem& item = GetValueItems(*doc, nullptr)[valueDrag_];
            at = platform::Point{item.anchorX + item.offsetX, item.anchorY + item.offsetY};
        } else if (const NodeLabel* label = GetNodeLabel(doc, labelDrag_)) {
            at = platform::Point{label->x * kGridUnit + label->offsetX, label->y * kGridUnit + label->offsetY};
        }
        // The distance from the mouse to the box's anchor. With the box at (500, 300) and a press
        // at (510, 304) it is (-10, -4), so a mouse at (560, 354) later puts the box at (550, 350)
        // and it does not jump.
        valueGrab_ = platform::Point{at.x - c.x, at.y - c.y};
        // The offset before the drag, kept because the drag changes it on every move and
        // RecordRunValueMove needs the old one on release.
        GetRunValueOffset(*doc, valueDrag_, labelDrag_, &valueStart_);
        mouseState = kDragValue;
        return;
    }
    const ObjectHit found = FindObjectAtPoint(*this, p, 0);
    SchematicObject* hit = found.object;
    // A handle or pin of a selected macro box reshapes the box.
    if (hit && found.handleHit && hit->pinBox && !(keyFlags & platform::MouseShift) && ms_EditingAllowed() &&
        BeginAutoMacroResize(this, hit, pane, found.handle)) {
        mouseState = kDragResize;
        return;
    }
    pressShift_ = (keyFlags & platform::MouseShift) != 0;
    pressHit_ = hit != nullptr;
    pendingSelect_ = true;
    bool changed = false;
    if (hit) {
        if (pressShift_) {
            hit->state ^= kObjectSelected;
            changed = true;
        } else if (!hit->IsSelected()) {
            // Reached only for an object not yet selected. Pressing one that is selected keeps the
            // whole selection, so that a group can be dragged by any of its members.
            doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
            hit->state |= kObjectSelected;
            changed = true;
        }
    } else if (!pressShift_) {
        // Worked out before the clearing below, which would make the answer false every time. A
        // selectBox.left of -1 means there is no box.
        changed = doc->CountSelected(kSelectObjects | kSelectGridTexts, nullptr) > 0 || doc->selectBox.left != -1;
        doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
        doc->ClearBox();
    }
    if (changed) Redraw(0x8);
}

// Takes the point of the press, not of the move that woke it, so the distance already covered is
// part of the drag. If the press missed, editing is barred or a Shift press removed the last
// selected object, a selection box is drawn instead of a move.
void CCirView::StartSelectDrag(int pane, platform::Point p, unsigned keyFlags) {
    CCirDoc* doc = GetCirDoc();
    const platform::Point grid = GridPointAt(pane, p);
    if (pressHit_ && ms_EditingAllowed() && doc->CountSelected(kSelectObjects | kSelectGridTexts, nullptr) > 0) {
        mouseState = kDragMove;
        BeginMove(doc, this, ms_Sch(grid), ms_MoveKeys(keyFlags), kMoveWithUndo);
        return;
    }
    mouseState = kDragBox;
    boxTrack_ = platform::Rect{grid.x, grid.y, grid.x, grid.y};
    Tracker().Begin(&boxTrack_, band::kBegin | band::kRectangle | band::kNormalise);
    Tracker().SetView(this);
    Tracker().SetPane(pane);
}

// Handles panning, drags and plain hovering. The first real move after a press in select mode
// starts the drag and then goes on below, so the tracker gets this same move and no distance is
// lost.
void CCirView::OnMouseMove(platform::Point p, unsigned keyFlags) {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    if ((keyFlags & platform::MouseLeft) && p.x == pressPoint.x && p.y == pressPoint.y) return;
    // A drag stays with the pane it began in, even when the mouse is outside it or over another
    // pane.
    const int pane = dragPane_ >= 0 ? dragPane_ : PaneFromPoint(p);
    if ((keyFlags & platform::MouseRight) && rightDrag && mouseState == 0 && pane >= 0) {
        // Panning: the picture follows the mouse.
        const double z = PaneZoom(pane);
        const platform::Point o = PaneOrigin(pane);
        // The origin moves against the mouse: at zoom 2, 10 pixels to the right take an origin of
        // 300 to 280. It stops at 0. Each step is measured from the last move, so lastPoint_ must
        // be set after the scroll.
        ScrollPaneTo(std::max(0, o.x - static_cast<int>(std::lround((p.x - lastPoint_.x) * z))),
                     std::max(0, o.y - static_cast<int>(std::lround((p.y - lastPoint_.y) * z))), pane);
        lastPoint_ = p;
        return;
    }
    if (pendingSelect_ && (keyFlags & platform::MouseLeft) && pane >= 0) {
        pendingSelect_ = false;
        StartSelectDrag(pane, pressPoint, keyFlags);
    }
    if ((keyFlags & platform::MouseLeft) && pane >= 0) {
        const platform::Point grid = GridPointAt(pane, p);
        insertionPoint = grid;
        if (mouseState == kDragPlace || mouseState == kDragMove)
            TrackMove(ms_Sch(grid), ms_MoveKeys(keyFlags));
        else if (mouseState == kDragWire || mouseState == kDragBox || mouseState == kDragResize ||
                 mouseState == kDragFigure)
            Tracker().TrackTo(grid, (keyFlags & platform::MouseShift) ? band::kConstrain : 0);
        else if (mouseState == kDragValue)
            DragValueTo(CircuitPointAt(pane, p));
    }
    lastPoint_ = p;
    TrackComponentGhost(p, keyFlags);
    UpdateSchematicCursor(*this, p, mouseState != 0 ? 0 : keyFlags);
    if (mouseState == 0) TrackCrossHair(*this, crossHair_, p);
}

// Fills a temporary part that is not in the document's list. It reads ghostPane_ and ghostPoint_,
// so these must be set first. For a macro box it allocates a pin box, which the caller has to free
// after a true result.
bool CCirView::MakeGhostPart(SchematicObject& part) const {
    CCirDoc* doc = GetCirDoc();
    ComponentDef* definition = ComponentCatalog().CurrentComponent();
    if (!doc || ghostPane_ < 0 || !definition || !definition->shapeLink) return false;
    part.objectKind = kObjectComponent;
    part.definition = definition;
    part.x1 = part.x2 = ghostPoint_.x;
    part.y1 = part.y2 = ghostPoint_.y;
    part.page = doc->paneCurrentPage[ghostPane_];
    part.orientation = static_cast<int16_t>(definition->defaultOrientation & 7);
    // A macro box is drawn from its own pin box; without one there is nothing to draw.
    return !definition->IsAutoMacro() || BuildPinBox(&part);
}

// Shows the current component under an idle mouse in component mode. If any condition fails, pane
// stays -1 and a ghost on display is erased, so this is also how the ghost goes away when a key is
// held or the mouse leaves the pane.
void CCirView::TrackComponentGhost(platform::Point p, unsigned keyFlags) {
    CCirDoc* doc = GetCirDoc();
    const unsigned held = platform::MouseLeft | platform::MouseRight | platform::MouseShift | platform::MouseControl;
    int pane = -1;
    platform::Point grid{};
    if (doc && mouseState == 0 && !(keyFlags & held) && Prefs().componentCursor && doc->modeCommand == kModeComponent &&
        ms_EditingAllowed() && RunState().activeAnalysis == -1 && ComponentCatalog().CurrentComponent()) {
        pane = PaneFromPoint(p);
        if (pane >= 0 && doc->PageKind(doc->paneCurrentPage[pane]) != kPageSchematic) pane = -1;
        if (pane >= 0) grid = GridPointAt(pane, p);
    }
    // Moves within one grid step end here, which saves building the part and repainting for every
    // pixel.
    if (pane == ghostPane_ && (pane < 0 || (grid.x == ghostPoint_.x && grid.y == ghostPoint_.y))) return;
    EraseComponentGhost();
    if (pane < 0) return;
    ghostPane_ = pane;
    ghostPoint_ = grid;
    TemporaryObject part;
    if (!MakeGhostPart(*part.get())) {
        ghostPane_ = -1;
        return;
    }
    // The pixels the ghost covers, a little wider for pens and pins.
    const platform::Rect b = GetObjectBounds(part.get());
    // The pin box was needed for the bounds only; DrawComponentGhost builds its own when the pane
    // is painted.
    MemFree(part->pinBox);
    part->pinBox = nullptr;
    const platform::Rect r = GetPaneRect(pane);
    const double z = PaneZoom(pane);
    const platform::Point o = PaneOrigin(pane);
    // The reverse of CircuitPointAt, rounded outwards. With the pane at 10, the origin at 100 and
    // zoom 4, bounds from 110 to 130 give 10 + 2 - 4 = 8 and 10 + 8 + 5 = 23.
    ghostRect_ = platform::Rect{r.left + static_cast<int>(std::floor((b.left - o.x) / z)) - 4,
                                r.top + static_cast<int>(std::floor((b.top - o.y) / z)) - 4,
                                r.left + static_cast<int>(std::ceil((b.right - o.x) / z)) + 5,
                                r.top + static_cast<int>(std::ceil((b.bottom - o.y) / z)) + 5};
    Invalidate(&ghostRect_);
}

// ghostPane_ is cleared first, so the repaint of the old rectangle no longer draws the ghost.
// Calling it without a ghost does nothing.
void CCirView::EraseComponentGhost() {
    if (ghostPane_ < 0) return;
    ghostPane_ = -1;
    Invalidate(&ghostRect_);
    ghostRect_ = platform::Rect{};
}

void CCirView::DrawComponentGhost(CDrawContext& dc, int pane) {
    CCirDoc* doc = GetCirDoc();
    if (!doc || pane != ghostPane_ || mouseState != 0) return;
    TemporaryObject part;
    if (!MakeGhostPart(*part.get())) return;
    // The part alone, drawn as the ghost of the page draw, over what is there.
    const SchematicDrawState saved = draw_;
    draw_.drawMode = kSchDrawGhost;
    draw_.filter.partsOnly = true;
    draw_.filter.ignoreSelection = true;
    draw_.range.whole = false;
    // First and last are the temporary part itself, which confines the draw to it although it is
    // not among the page's objects.
    draw_.range.firstObject = draw_.range.lastObject = part.get();
    draw_.range.firstText = draw_.range.lastText = nullptr;
    // The ghost has no attribute texts, and the page's own are drawn already.
    const int32_t display = doc->displayFlags;
    // The flag belongs to the document, not to draw_, so restoring draw_ would not bring it back;
    // it is saved and put back on its own.
    doc->displayFlags &= ~kShowAttributeText;
    DrawPane(dc, pane, ghostRect_);
    doc->displayFlags = display;
    draw_ = saved;
    MemFree(part->pinBox);
    part->pinBox = nullptr;
}

void CCirView::DragValueTo(platform::Point p) {
    CCirDoc* doc = GetCirDoc();
    const platform::Point circuit{p.x + valueGrab_.x, p.y + valueGrab_.y};
    if (valueDrag_ >= 0)
        DragValueItem(*doc, valueDrag_, circuit);
    else if (labelDrag_ > 0)
        MoveRunValueLabel(*doc, labelDrag_, circuit);
}

void CCirView::OnMouseUp(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    if (button == platform::MouseButton::Right) {
        OnRButtonUp(keyFlags);
        return;
    }
    if (button != platform::MouseButton::Left) return;
    // A press released without a move stays a plain click: the selection it made stands and no
    // drag starts later.
    pendingSelect_ = false;
    // If the right button is still down, the capture is kept for it.
    if (!(keyFlags & platform::MouseRight)) ReleaseCapture();
    EndDrag(p, keyFlags);
}

// Finishes the drag according to the state it had. Called on release and when the capture is lost;
// with no drag going on it only stops the timer and resets the pane.
void CCirView::EndDrag(platform::Point p, unsigned keyFlags) {
    KillTimer(kDragScrollTimer);
    CCirDoc* doc = GetCirDoc();
    const int state = mouseState;
    // Cleared before the work below, which may open a dialog for a picture: a timer tick or a lost
    // capture during it then finds no drag and cannot finish this one twice.
    mouseState = 0;
    const int pane = dragPane_;
    dragPane_ = -1;
    if (!doc) return;
    const SchPoint grid = pane >= 0 ? ms_Sch(GridPointAt(pane, p)) : ms_Sch(insertionPoint);
    switch (state) {
    case kDragPlace: {
        EndMove(grid, ms_MoveKeys(keyFlags) & kMoveKeyShift);
        SchematicObject* part = placing_;
        placing_ = nullptr;
        // The rewire mark has to be set before AfterEdit, which brings the node numbers up to
        // date. For a new part it is set only when the placement is reported as done.
        if (part && FinishPlacingNewPart(doc, part)) MarkRewireNeeded(doc);
        AfterEdit();
        break;
    }
    case kDragMove:
        EndMove(grid, ms_MoveKeys(keyFlags) & kMoveKeyShift);
        MarkRewireNeeded(doc);
        AfterEdit();
        break;
    case kDragWire: {
        platform::Rect r;
        Tracker().End(&r);
        AfterEdit();
        break;
    }
    case kDragResize: {
        platform::Rect r;
        Tracker().End(&r);
        break;
    }
    case kDragFigure: {
        platform::Rect r;
        if (Tracker().End(&r)) AddDrawnFigure(pane, r);
        drawingKind_ = 0;
        break;
    }
    case kDragValue:
        // The last position is applied before the move is recorded, so the record runs from
        // valueStart_ to the place of the release.
        if (pane >= 0) DragValueTo(CircuitPointAt(pane, p));
        RecordRunValueMove(*doc, valueDrag_, labelDrag_, valueStart_);
        valueDrag_ = -1;
        labelDrag_ = 0;
        break;
    case kDragBox: {
        platform::Rect r;
        if (Tracker().End(&r)) {
            const int page = pane >= 0 ? doc->paneCurrentPage[pane] : EditPage(doc);
            doc->selectBox = r;
            // Shift counts as it was at the press, so letting go of the key during the drag does
            // not change the result.
            SelectInBox(doc, page, r, pressShift_ ? kBoxToggle : kBoxSelect);
            doc->MarkDirty();
        }
        Redraw(0x8);
        break;
    }
    default: break;
    }
    // With this preference a finished drag returns to select mode. Modes that act on the press
    // alone, such as text and flag, end with state 0 and stay on.
    if (state != 0 && Prefs().selectMode && doc->modeCommand != kModeSelect) SetMode(kModeSelect);
}

void CCirView::OnCaptureLost() {
    // A drag whose mouse went away ends where it was.
    if (mouseState != 0) EndDrag(lastPoint_, 0);
}

// Goes from the most specific target to the most general: a free text, an attribute text, an
// animated switch or meter, then the object's own dialog. Outside select mode it works only with
// Shift or Ctrl, which matches how BeginModeAction treats a press.
void CCirView::OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    CCirDoc* doc = GetCirDoc();
    if (!doc || button != platform::MouseButton::Left) return;
    const int mode = doc->modeCommand ? doc->modeCommand : kModeSelect;
    if (mode != kModeSelect && !(keyFlags & (platform::MouseShift | platform::MouseControl))) return;
    const int pane = PaneFromPoint(p);
    if (pane < 0) return;
    const ObjectHit hit = FindObjectAtPoint(*this, p, kHitAttributeTexts);
    if (hit.gridText && !hit.object) {
        if (ms_EditingAllowed() && EditGridText(*doc, this, *hit.gridText)) AfterEdit();
        return;
    }
    // An attribute text opens in place; SPICE sources' long values get lines.
    if (hit.object && hit.attribute && hit.object->IsComponent()) {
        if (!ms_EditingAllowed()) return;
        const int type = hit.object->definition ? hit.object->definition->type : -1;
        inPlace_.Start(*this, pane, hit.object, hit.attribute, type == kTypeISpice || type == kTypeVSpice);
        return;
    }
    // Switches flip during an analysis too: the run takes the new state.
    if (hit.object && hit.object->IsComponent() && !RunState().probeMode &&
        (ClickAnimatedSwitch(*doc, *hit.object, CircuitPointAt(pane, p)) ||
         ClickAnimatedMeter(*doc, *hit.object, CircuitPointAt(pane, p), RunState().activeAnalysis != -1))) {
        Redraw(0x8);
        return;
    }
    if (hit.object) OpenObject(hit.object, GridPointAt(pane, p));
}

// Tests for itself whether editing is allowed, since OnDoubleClick gets here without asking. For
// graphics and components a dialog result of 1 is what leads to AfterEdit; other results leave the
// circuit's follow-up work undone.
void CCirView::OpenObject(SchematicObject* object, platform::Point grid) {
    CCirDoc* doc = GetCirDoc();
    if (!doc || !object || !ms_EditingAllowed()) return;
    if (object->IsWire()) {
        ShowWireDialog(this, object, ms_Sch(grid));
    } else if (object->objectKind == kObjectGraphic) {
        doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
        if (ChangeGraphicObject(*doc, *object, this) == 1) AfterEdit();
    } else if (object->IsComponent()) {
        if (EditComponentAttributes(object) == 1) AfterEdit();
    }
}
