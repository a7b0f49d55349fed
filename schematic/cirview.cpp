// The schematic window: pane layout, painting per pane, scroll bars, zoom,
// splits and page changes, and its answers to the document's pane questions.
#include "schematic/cirview.h"

#include <algorithm>

#include "core/preferences.h"
#include "document/pages.h"
#include "document/parts.h"
#include "platform/keys.h"
#include "schematic/attrdlg.h"
#include "schematic/attrdlg_change.h"
#include "schematic/circuitprops.h"
#include "schematic/paint.h"
#include "schematic/plotpreview.h"
#include "schematic/printpreview.h"
#include "schematic/windowcopy.h"
#include "schematic/schprint.h"
#include "schematic/gridtextsheet.h"
#include "schematic/hover.h"
#include "schematic/makemacro.h"
#include "schematic/runvalues.h"
#include "schematic/saveolddlg.h"
#include "schematic/tracker.h"
#include "schematic/viewcmds.h"
#include "schematic/wires.h"
#include "core/cmdline.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/colortable.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/runstate.h"

// ---- the pane scroll bar ------------------------------------------------------------------------

// A scroll bar of one pane: arrows at both ends, the thumb in between. The
// view's own bars cannot serve, since every pane scrolls by itself.
class cv_PaneScrollBar final : public platform::Window {
public:
    cv_PaneScrollBar(CCirView* view, int pane, bool vertical) : view_(view), pane_(pane), vertical_(vertical) {}

    // Normalises what it is given before comparing: max is at least 0, page at least 1 and pos
    // lies in 0 to max, so (-5, 0, 9) is stored as max 0, page 1, pos 0. An unchanged state causes
    // no repaint. The state may be set before the window has been created.
    void SetState(int max, int page, int pos) {
        const platform::ScrollState s{0, std::max(0, max), std::max(1, page), std::clamp(pos, 0, std::max(0, max))};
        if (s == state_) return;
        state_ = s;
        if (Exists()) Invalidate();
    }
    const platform::ScrollState& State() const { return state_; }

protected:
    void OnPaint(platform::DrawSurface& s, const platform::Rect&) override {
        const platform::Rect c = ClientRect();
        s.FillRect(c, Color(kTrough));
        const int len = Length(), w = Thick();
        s.SetPen(platform::PenDesc::Solid(Color(kEdge)));
        s.SetBrush(platform::BrushDesc::Null());
        s.Rectangle(c);
        DrawArrow(s, 0, false);
        DrawArrow(s, len - w, true);
        const platform::Rect thumb = ThumbRect();
        // The thumb is empty when the track between the arrows is shorter than 8 pixels; then just
        // the arrows are drawn.
        if (!thumb.IsEmpty()) {
            s.FillRect(thumb, Color(kThumb));
            s.SetPen(platform::PenDesc::Solid(Color(kEdge)));
            s.SetBrush(platform::BrushDesc::Null());
            s.Rectangle(thumb);
        }
    }
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned) override {
        if (button != platform::MouseButton::Left) return;
        // Tests run from the arrows inwards. With length 200 and thickness 16, positions 0 to 15
        // step back a line and 184 to 199 step forward; in between, a press before or after the
        // thumb moves a page, and one on the thumb starts a drag.
        const int at = vertical_ ? p.y : p.x, len = Length(), w = Thick();
        const platform::Rect thumb = ThumbRect();
        const int thumbLo = vertical_ ? thumb.top : thumb.left, thumbHi = vertical_ ? thumb.bottom : thumb.right;
        if (at < w)
            Notify(platform::ScrollCode::LineUp, 0);
        else if (at >= len - w)
            Notify(platform::ScrollCode::LineDown, 0);
        else if (at < thumbLo)
            Notify(platform::ScrollCode::PageUp, 0);
        else if (at >= thumbHi)
            Notify(platform::ScrollCode::PageDown, 0);
        else {
            // The drag remembers where it began and the position at that moment. Moves are
            // measured from there, so rounding does not add up, and the capture keeps them coming
            // when the mouse leaves the bar.
            dragFrom_ = at;
            dragPos_ = state_.pos;
            SetCapture();
        }
    }
    void OnMouseMove(platform::Point p, unsigned) override {
        if (dragFrom_ < 0) return;
        const int travel = Travel();
        if (travel <= 0) return;
        const int span = std::max(0, state_.max - state_.page + 1);
        const int at = vertical_ ? p.y : p.x;
        // Pixels are scaled to scroll units. With max 599 and page 100 the span is 500; if the
        // thumb can travel 100 pixels, dragging it by 20 moves the position by 20 * 500 / 100 =
        // 100.
        const long pos = dragPos_ + static_cast<long>(at - dragFrom_) * span / travel;
        Notify(platform::ScrollCode::Thumb, static_cast<int>(std::clamp<long>(pos, 0, span)));
    }
    void OnMouseUp(platform::MouseButton, platform::Point, unsigned) override {
        // A release without a drag, such as after a click on an arrow, took no capture and so
        // gives none back.
        if (dragFrom_ >= 0) ReleaseCapture();
        dragFrom_ = -1;
    }
    // Losing the capture ends the drag; otherwise later moves would go on scrolling without a
    // button held.
    void OnCaptureLost() override { dragFrom_ = -1; }

private:
    // Fixed rows of the colour table: a silver trough, a white thumb, grey edges.
    static constexpr int kTrough = 7;
    static constexpr int kThumb = kColorWhite;
    static constexpr int kEdge = 8;
    static platform::Color Color(int row) {
        const ColorTableRow* r = GetColorRow(row);
        // A missing row of the colour table falls back to silver, so the bar can still be painted.
        return r ? r->color : platform::MakeColor(192, 192, 192);
    }
    int Length() const { return vertical_ ? ClientRect().Height() : ClientRect().Width(); }
    // At least 1, so a bar that has not been given its real size yet still has arrows of some
    // thickness.
    int Thick() const { return std::max(1, vertical_ ? ClientRect().Width() : ClientRect().Height()); }
    // The thumb takes the page's share of max + page. A track of 168 with max 600 and page 200
    // gives 168 * 200 / 800 = 42 pixels. The clamp to 8..track needs a track of at least 8, which
    // ThumbRect checks before it asks.
    int ThumbSize() const {
        const int track = Length() - 2 * Thick();
        const long total = static_cast<long>(state_.max) + state_.page;
        return std::clamp(static_cast<int>(track * static_cast<long>(state_.page) / std::max(1L, total)), 8, track);
    }
    int Travel() const { return Length() - 2 * Thick() - ThumbSize(); }
    // Places the thumb by pos / span along its travel. With length 200, thickness 16, max 600 and
    // page 200, the span is 401 and the travel 126, so position 0 puts the thumb at 16 and
    // positions from 401 up put it at 142, ending at the far arrow.
    platform::Rect ThumbRect() const {
        const int track = Length() - 2 * Thick();
        if (track < 8) return {};
        const int span = std::max(1, state_.max - state_.page + 1);
        const int at = Thick() + static_cast<int>(static_cast<long>(std::max(0, Travel())) *
                                                   std::min(state_.pos, span) / span);
        const int size = ThumbSize(), w = Thick();
        return vertical_ ? platform::Rect{1, at, w - 1, at + size} : platform::Rect{at, 1, at + size, w - 1};
    }
    // Draws the triangle centred in the square that starts at `at`. For a thickness of 16, m is 8
    // and q is 4: a forward arrow has its base at offset 6, 8 pixels across, and its tip at offset
    // 10. A backward arrow swaps base and tip.
    void DrawArrow(platform::DrawSurface& s, int at, bool forward) {
        const int w = Thick(), m = w / 2, q = std::max(2, w / 4);
        platform::Point pts[3];
        if (vertical_) {
            const int cy = at + m;
            pts[0] = {m - q, forward ? cy - q / 2 : cy + q / 2};
            pts[1] = {m + q, forward ? cy - q / 2 : cy + q / 2};
            pts[2] = {m, forward ? cy + q / 2 : cy - q / 2};
        } else {
            const int cx = at + m;
            pts[0] = {forward ? cx - q / 2 : cx + q / 2, m - q};
            pts[1] = {forward ? cx - q / 2 : cx + q / 2, m + q};
            pts[2] = {forward ? cx + q / 2 : cx - q / 2, m};
        }
        s.SetPen(platform::PenDesc::Solid(Color(kColorBlack)));
        s.SetBrush(platform::BrushDesc::Solid(Color(kColorBlack)));
        s.Polygon(pts, 3);
    }
    // The bar does not move its own thumb. The view scrolls the page record and passes the
    // resulting state back through SetState, so the thumb shows what the page really did.
    void Notify(platform::ScrollCode code, int thumb) { view_->OnPaneScroll(pane_, vertical_, code, thumb); }

    CCirView* view_;
    int pane_;
    bool vertical_;
    platform::ScrollState state_;
    int dragFrom_ = -1;
    int dragPos_ = 0;
};

// ---- the view -------------------------------------------------------------------------------------

namespace {

// -1 stands for no analysis; 0 is already a running one.
bool cv_AnalysisActive() { return RunState().activeAnalysis != -1; }

}  // namespace

CCirView::CCirView() : CCTView(kDocCircuit) {}

CCirView::~CCirView() {
    // OnDestroy removes the bars' windows but not the objects, so they are freed here. Entries of
    // a view that was not created must be null for this.
    for (int i = 0; i < kMaxPanes; ++i) {
        delete hbars_[i];
        delete vbars_[i];
    }
}

CCirDoc* CCirView::GetCirDoc() const { return dynamic_cast<CCirDoc*>(GetDocument()); }

// Falls back to 16 pixels when the window reports no scroll bar height, since panes, tabs and bars
// are all laid out from this size.
int CCirView::BarSize() const { return HScrollHeight() > 0 ? HScrollHeight() : 16; }

// The document holds the split in a stored form. ReadSplit turns it into a pixel position for the
// present client width, and SetSplitX goes the other way with the same width and bar size; the Y
// pair does this with the height.
int CCirView::GetSplitX() const {
    const CCirDoc* doc = GetCirDoc();
    return doc ? ReadSplit(doc->splitterX, ClientRect().Width(), BarSize()) : 0;
}

int CCirView::GetSplitY() const {
    const CCirDoc* doc = GetCirDoc();
    return doc ? ReadSplit(doc->splitterY, ClientRect().Height(), BarSize()) : 0;
}

void CCirView::SetSplitX(int x) {
    if (CCirDoc* doc = GetCirDoc()) doc->splitterX = StoreSplit(x, ClientRect().Width(), BarSize());
}

void CCirView::SetSplitY(int y) {
    if (CCirDoc* doc = GetCirDoc()) doc->splitterY = StoreSplit(y, ClientRect().Height(), BarSize());
}

platform::Rect CCirView::GetPaneRect(int pane) const {
    if (pane < 0 || pane >= kMaxPanes || !Exists()) return {};
    // Worked out afresh on each call from the client size and the splits, so nothing has to be
    // updated after a resize. A hidden pane has an empty rectangle, which the callers test for.
    const PaneRects rects = ComputePaneRects(ClientRect(), GetSplitX(), GetSplitY(), BarSize(), IsMinimized());
    return rects.pane[pane];
}

bool CCirView::IsPaneVisible(int pane) const {
    const CCirDoc* doc = GetCirDoc();
    // Both conditions count: the pane must be one of those the document uses, and the layout must
    // leave it some room.
    if (!doc || pane < 0 || pane >= doc->paneCount) return false;
    return !GetPaneRect(pane).IsEmpty();
}

int CCirView::PaneFromPoint(platform::Point p) const {
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        const platform::Rect r = GetPaneRect(pane);
        // The right and bottom edges are excluded, so a point on the scroll bars, the tab row or a
        // split bar belongs to no pane and gives -1.
        if (!r.IsEmpty() && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return pane;
    }
    return -1;
}

// Prefers the document's active pane and otherwise takes the first visible one, as after a split
// is removed. The document's own field is not corrected here; AfterSplitChange and
// ToggleDrawingText store the result.
int CCirView::ActivePane() const {
    const CCirDoc* doc = GetCirDoc();
    if (!doc) return -1;
    if (IsPaneVisible(doc->activePane)) return doc->activePane;
    for (int pane = 0; pane < kMaxPanes; ++pane)
        if (IsPaneVisible(pane)) return pane;
    return -1;
}

bool CCirView::IsPageVisible(int page) const {
    const CCirDoc* doc = GetCirDoc();
    if (!doc) return false;
    for (int pane = 0; pane < kMaxPanes; ++pane)
        if (IsPaneVisible(pane) && doc->paneCurrentPage[pane] == page) return true;
    return false;
}

double CCirView::PaneZoom(int pane) const {
    const CCirDoc* doc = GetCirDoc();
    // Zoom and scroll position are kept per page and per pane, so one page shown in two panes can
    // have two zooms. Without a page the zoom is 1.0.
    const PageRecord* p = doc && pane >= 0 && pane < kMaxPanes ? doc->Page(doc->paneCurrentPage[pane]) : nullptr;
    return p ? SnapZoomToTable(p->scale[pane]) : 1.0;
}

platform::Point CCirView::PaneOrigin(int pane) const {
    const CCirDoc* doc = GetCirDoc();
    const PageRecord* p = doc && pane >= 0 && pane < kMaxPanes ? doc->Page(doc->paneCurrentPage[pane]) : nullptr;
    // A negative stored scroll position is read as 0, the same correction DrawPane makes, so mouse
    // positions and drawing agree.
    return p ? platform::Point{std::max(0, p->scrollX[pane]), std::max(0, p->scrollY[pane])} : platform::Point{};
}

// The point is relative to the pane's own top left corner, not to the view. A caller with view
// coordinates must subtract the pane rectangle's origin first; CircuitToPane likewise returns pane
// coordinates.
platform::Point CCirView::PaneToCircuit(int pane, platform::Point p) const {
    const platform::Point o = PaneOrigin(pane);
    return PaneToGrid(p, o.x, o.y, PaneZoom(pane));
}

platform::Point CCirView::CircuitToPane(int pane, platform::Point g) const {
    const platform::Point o = PaneOrigin(pane);
    return GridToPane(g, o.x, o.y, PaneZoom(pane));
}

// ---- painting -------------------------------------------------------------------------------------

void CCirView::OnPaint(platform::DrawSurface& surface, const platform::Rect& update) {
    // OnDraw receives no update rectangle, so it is kept here for the paint that the base class is
    // about to start.
    update_ = update;
    CCTView::OnPaint(surface, update);
}

bool CCirView::DrawPane(CDrawContext& dc, int pane, const platform::Rect& update) {
    CCirDoc* doc = GetCirDoc();
    if (!doc || !IsPaneVisible(pane)) return false;
    const int page = doc->paneCurrentPage[pane];
    PageRecord* record = doc->Page(page);
    // Text pages are not painted here; their editor window lies over the pane.
    if (!record || record->kind != kPageSchematic) return false;
    // A zoom read from a file may be anything: only the table's steps are drawn.
    record->scale[pane] = SnapZoomToTable(record->scale[pane]);
    PageDrawRequest request;
    request.paneRect = GetPaneRect(pane);
    request.updateRect = update;
    request.zoom = record->scale[pane];
    request.originX = std::max(0, record->scrollX[pane]);
    request.originY = std::max(0, record->scrollY[pane]);
    request.page = page;
    request.pane = pane;
    // Text pages do not count towards the total passed on: three drawings and two texts give 3.
    for (int i = 0; i < doc->pageCount; ++i)
        if (doc->pages[i].kind == kPageSchematic) ++request.pageCount;
    request.deviceKind = dc.technology;
    request.drawContext = &dc;
    request.document = doc;
    // The drawing state belongs to the view and is shared by its panes, so the filter set for a
    // capture holds for whichever pane is drawn.
    request.state = &draw_;
    request.view = this;
    request.border = doc->titleBlock.border != 0;
    request.title = doc->titleBlock.show != 0;
    draw_.blockSelect = Prefs().blockSelectFlag != 0;
    draw_.analysisActive = cv_AnalysisActive();
    return DrawPage(request);
}

void CCirView::OnDraw(platform::DrawSurface& surface) {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    CDrawContext dc(&surface);
    draw_.range.SetWhole();
    const platform::Rect client = ClientRect();
    const int w = BarSize();
    // Split bars and the corner boxes in the face colour of the controls.
    const ColorTableRow* face = GetColorRow(7);  // silver, as the pane scroll bars
    const platform::Color faceColor = face ? face->color : platform::MakeColor(192, 192, 192);
    const int sx = GetSplitX(), sy = GetSplitY();
    // A split of 0, or one at or beyond the client edge, has no bar. Otherwise the bar runs from
    // one pixel before the split to five after it.
    if (sx > 0 && sx < client.right) surface.FillRect(platform::Rect{sx - 1, 0, sx + 5, client.bottom}, faceColor);
    if (sy > 0 && sy < client.bottom) surface.FillRect(platform::Rect{0, sy - 1, client.right, sy + 5}, faceColor);
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        const platform::Rect r = GetPaneRect(pane);
        if (r.IsEmpty()) continue;
        // The corner box lies outside the pane, below the vertical bar and right of the tab row,
        // so it is filled before the test that skips panes untouched by the update.
        surface.FillRect(platform::Rect{r.right, r.bottom, r.right + w, r.bottom + w}, faceColor);
        if (r.right <= update_.left || r.left >= update_.right || r.bottom <= update_.top || r.top >= update_.bottom)
            continue;
        DrawPane(dc, pane, update_);
        // The rubber band and the component ghost follow the page, because drawn earlier they
        // would be covered by it.
        DrawRubberBand(*this, dc, pane);
        DrawComponentGhost(dc, pane);
    }
}

// Converts the box region from grid to view coordinates through the active pane. A left edge of -1
// means there is no box, and a box without width or height counts as none. Its corners may be
// stored in either order, hence the min and max.
platform::Rect CCirView::SelectBoxInView() const {
    const CCirDoc* doc = GetCirDoc();
    const int pane = ActivePane();
    if (!doc || pane < 0 || doc->selectBox.left == -1) return platform::Rect{};
    const platform::Rect& box = doc->selectBox;
    if (box.left == box.right || box.top == box.bottom) return platform::Rect{};
    const platform::Rect paneRect = GetPaneRect(pane);
    const platform::Point a = CircuitToPane(pane, platform::Point{std::min(box.left, box.right), std::min(box.top, box.bottom)});
    const platform::Point b = CircuitToPane(pane, platform::Point{std::max(box.left, box.right), std::max(box.top, box.bottom)});
    // The box's frame is drawn on its lower right edge, which the picture keeps.
    return platform::Rect{a.x + paneRect.left, a.y + paneRect.top, b.x + paneRect.left + 1, b.y + paneRect.top + 1};
}

// The filter stays in draw_ until it is changed again, so a capture must switch it off afterwards
// or the next ordinary paint would leave out the selection too.
void CCirView::SetCaptureDrawing(bool on) {
    // Everything drawn as unselected and no box frame; back to the usual filter after.
    draw_.filter.Set(on ? kFilterCapture : kFilterAll);
    draw_.range.SetWhole();
}

void CCirView::InvalidatePane(int pane) {
    const platform::Rect r = GetPaneRect(pane);
    if (!r.IsEmpty()) Invalidate(&r);
}

// Bit 0x10 widens the drawing range, and 0x8, 0x20 or 0x400 ask for a repaint. So 0x18 does both,
// 0x408 repaints with the range as it is, and 0x10 alone marks nothing.
void CCirView::Redraw(uint32_t flags) {
    // Drawing happens in the paint; a redraw marks the schematic panes for it.
    if (flags & 0x10) draw_.range.SetWhole();
    if (!(flags & (0x8 | 0x20 | 0x400))) return;
    const CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    for (int pane = 0; pane < kMaxPanes; ++pane)
        if (IsPaneVisible(pane) && doc->PageKind(doc->paneCurrentPage[pane]) == kPageSchematic) InvalidatePane(pane);
}

void CCirView::RepaintPane(int pane) {
    // The scroll bars depend on the page's objects as well as on the position, so they are brought
    // up to date together with the picture.
    UpdatePaneScrollBars(pane);
    InvalidatePane(pane);
}

// ---- scrolling ------------------------------------------------------------------------------------

void CCirView::UpdatePaneScrollBars(int pane) {
    CCirDoc* doc = GetCirDoc();
    // The bars are created in OnCreate, and a layout may be asked for earlier, so missing ones end
    // the call.
    if (!doc || pane < 0 || pane >= kMaxPanes || !hbars_[pane] || !vbars_[pane]) return;
    const int page = doc->paneCurrentPage[pane];
    const PageRecord* record = doc->Page(page);
    if (!record || record->kind != kPageSchematic) return;
    // The range comes from the bounds of the page's objects and the page size from the pane, so
    // this must run again after objects move or the pane changes size.
    const platform::Rect bounds = PageObjectBounds(*doc, page);
    const platform::Rect r = GetPaneRect(pane);
    hbars_[pane]->SetState(ScrollRangeEnd(bounds.right), r.Width(), record->scrollX[pane]);
    vbars_[pane]->SetState(ScrollRangeEnd(bounds.bottom), r.Height(), record->scrollY[pane]);
}

bool CCirView::ScrollPaneTo(int x, int y, int pane) {
    CCirDoc* doc = GetCirDoc();
    if (!doc || pane < 0 || pane >= kMaxPanes) return false;
    const int page = doc->paneCurrentPage[pane];
    PageRecord* record = doc->Page(page);
    if (!record || record->kind != kPageSchematic) return false;
    const platform::Rect bounds = PageObjectBounds(*doc, page);
    // -1 leaves that axis where it is. Callers that compute a position must therefore raise
    // negative results to 0 first, or a step past the edge to exactly -1 would be taken for this
    // mark.
    if (x == -1) x = record->scrollX[pane];
    if (y == -1) y = record->scrollY[pane];
    x = std::clamp(x, 0, ScrollRangeEnd(bounds.right));
    y = std::clamp(y, 0, ScrollRangeEnd(bounds.bottom));
    // False also means that nothing moved, for example at the end of the range; the repaint is
    // saved then.
    if (x == record->scrollX[pane] && y == record->scrollY[pane]) return false;
    record->scrollX[pane] = x;
    record->scrollY[pane] = y;
    RepaintPane(pane);
    return true;
}

void CCirView::OnPaneScroll(int pane, bool vertical, platform::ScrollCode code, int thumb) {
    // An open in-place text is committed before the drawing moves away under it.
    inPlace_.CommitIfOpen();
    CCirDoc* doc = GetCirDoc();
    if (!doc || pane < 0 || pane >= kMaxPanes) return;
    const PageRecord* record = doc->Page(doc->paneCurrentPage[pane]);
    if (!record) return;
    if (record->kind != kPageSchematic) return;  // a text page's editor scrolls itself
    const platform::Rect r = GetPaneRect(pane);
    int pos = vertical ? record->scrollY[pane] : record->scrollX[pane];
    const int pageStep = vertical ? r.Height() : r.Width();
    switch (code) {
    case platform::ScrollCode::LineUp: pos -= kScrollLine; break;
    case platform::ScrollCode::LineDown: pos += kScrollLine; break;
    case platform::ScrollCode::PageUp: pos -= pageStep; break;
    case platform::ScrollCode::PageDown: pos += pageStep; break;
    case platform::ScrollCode::Thumb: pos = thumb; break;
    default: return;
    }
    // One axis is passed as -1 to keep it. The other is limited to 0 from below, so a line step up
    // from 0 asks for 0 and not for a negative position.
    if (vertical)
        ScrollPaneTo(-1, std::max(0, pos), pane);
    else
        ScrollPaneTo(std::max(0, pos), -1, pane);
}

platform::Point CCirView::CenterOriginOn(platform::Point grid, int pane) const {
    const platform::Rect r = GetPaneRect(pane);
    const double z = PaneZoom(pane);
    return platform::Point{CentringOrigin(grid.x, r.Width(), z), CentringOrigin(grid.y, r.Height(), z)};
}

// Stores the centring origin without the range limits of ScrollPaneTo and repaints even if it did
// not change, which Zoom relies on after it has altered the scale.
void CCirView::CenterPaneOn(platform::Point grid, int pane) {
    CCirDoc* doc = GetCirDoc();
    if (!doc || pane < 0 || pane >= kMaxPanes) return;
    PageRecord* record = doc->Page(doc->paneCurrentPage[pane]);
    if (!record) return;
    const platform::Point o = CenterOriginOn(grid, pane);
    record->scrollX[pane] = o.x;
    record->scrollY[pane] = o.y;
    RepaintPane(pane);
}

// Centres the point in the visible panes that show this page, so a page open in two panes moves in
// both, each with its own zoom.
void CCirView::ScrollPageToPoint(int page, platform::Point grid) {
    CCirDoc* doc = GetCirDoc();
    if (!doc || doc->PageKind(page) != kPageSchematic) return;
    for (int pane = 0; pane < kMaxPanes; ++pane)
        if (IsPaneVisible(pane) && doc->paneCurrentPage[pane] == page) CenterPaneOn(grid, pane);
}

void CCirView::ScrollActive(int dx, int dy) {
    CCirDoc* doc = GetCirDoc();
    const int pane = ActivePane();
    if (!doc || pane < 0) return;
    const PageRecord* record = doc->Page(doc->paneCurrentPage[pane]);
    if (!record || record->kind != kPageSchematic) return;
    // Works with absolute positions: a position of 30 scrolled by -50 asks for 0. An unchanged
    // axis passes its own present value.
    ScrollPaneTo(std::max(0, record->scrollX[pane] + dx), std::max(0, record->scrollY[pane] + dy), pane);
}

// ---- zoom ------------------------------------------------------------------------------------------

void CCirView::Zoom(int command) {
    CCirDoc* doc = GetCirDoc();
    const int pane = ActivePane();
    if (!doc || pane < 0) return;
    const int page = doc->paneCurrentPage[pane];
    PageRecord* record = doc->Page(page);
    if (!record) return;
    if (record->kind != kPageSchematic) {
        ZoomText(command);
        return;
    }
    const double old = SnapZoomToTable(record->scale[pane]);
    const double zoom = StepZoom(old, command == schcmd::ZoomIn);
    // At either end of the zoom table the step gives the same value back, and the document is then
    // neither moved nor marked as changed.
    if (zoom == old) return;
    // Centre on the part of the objects that shows now.
    const platform::Rect r = GetPaneRect(pane);
    // The visible corners have to be converted while the record still holds the old scale, as
    // PaneToCircuit reads the zoom from there.
    const platform::Point topLeft = PaneToCircuit(pane, platform::Point{0, 0});
    const platform::Point bottomRight = PaneToCircuit(pane, platform::Point{r.Width(), r.Height()});
    const platform::Rect bounds = PageObjectBounds(*doc, page);
    const platform::Point centre{ZoomCentre(topLeft.x, bottomRight.x, bounds.left, bounds.right),
                                 ZoomCentre(topLeft.y, bottomRight.y, bounds.top, bounds.bottom)};
    // The new scale must be stored before centring, because CenterPaneOn takes the zoom from the
    // record to work out the origin.
    record->scale[pane] = zoom;
    CenterPaneOn(centre, pane);
    doc->fonts.zoom = zoom;
    doc->MarkDirty();
}

void CCirView::OnWheel(int delta, platform::Point p, unsigned keyFlags) {
    // With Ctrl the wheel zooms the active pane; without it, the pane under the mouse scrolls,
    // even if another one is active. The size of delta is not used, so one event is one step.
    if (keyFlags & platform::MouseControl) {
        Zoom(delta > 0 ? schcmd::ZoomOut : schcmd::ZoomIn);
        return;
    }
    const int pane = PaneFromPoint(p);
    if (pane < 0) return;
    OnPaneScroll(pane, true, delta > 0 ? platform::ScrollCode::LineUp : platform::ScrollCode::LineDown, 0);
}

// ---- layout ----------------------------------------------------------------------------------------

void CCirView::LayoutPaneBars() {
    // Places the tab strips, scroll bars and text editors from the pane rectangles. It has to run
    // after a change of size, split or shown page, since those windows do not follow the layout by
    // themselves.
    CCirDoc* doc = GetCirDoc();
    if (!doc || !Exists()) return;
    const int w = BarSize();
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        const platform::Rect r = GetPaneRect(pane);
        // Windows of an unused or empty pane are hidden, not destroyed, so they can come back with
        // the next split.
        const bool shown = pane < doc->paneCount && !r.IsEmpty();
        CCirTabs* strip = TabStrip(pane);
        cv_PaneScrollBar* h = hbars_[pane];
        cv_PaneScrollBar* v = vbars_[pane];
        if (!shown) {
            if (strip && strip->Exists()) strip->Show(platform::show::Hide);
            if (h && h->Exists()) h->Show(platform::show::Hide);
            if (v && v->Exists()) v->Show(platform::show::Hide);
            continue;
        }
        const int width = r.Width();
        // The stored tab width is raised to four bar widths and then limited. With bars of 16 and
        // a pane 400 wide, a stored 20 becomes 64 and a stored 390 becomes 368. A pane only 30
        // wide gives the tabs 15.
        int tabs = std::max(4 * w, static_cast<int>(doc->paneTabSize[pane]));
        // The scroll bar keeps at least two bar widths, or half a narrow pane.
        tabs = width < 2 * w ? width / 2 : std::min(tabs, width - 2 * w);
        const PageRecord* record = doc->Page(doc->paneCurrentPage[pane]);
        const bool schematic = record && record->kind == kPageSchematic;
        if (strip && strip->Exists()) {
            // Tabs and horizontal scroll bar share the row just below the pane: the strip takes
            // the first part and the bar the rest up to the pane's right edge.
            strip->Move(platform::Rect{r.left, r.bottom, r.left + tabs, r.bottom + w});
            strip->Show(platform::show::Show);
        }
        if (h && h->Exists()) {
            h->Move(platform::Rect{r.left + tabs, r.bottom, r.right, r.bottom + w});
            // On a text page both bars are hidden, since the editor scrolls itself, but the tab
            // strip stays so that the user can change pages.
            h->Show(schematic ? platform::show::Show : platform::show::Hide);
        }
        if (v && v->Exists()) {
            v->Move(platform::Rect{r.right, r.top, r.right + w, r.bottom});
            v->Show(schematic ? platform::show::Show : platform::show::Hide);
        }
        UpdatePaneScrollBars(pane);
    }
    // Text pages show their editor over the pane that shows them.
    for (int i = 0; i < doc->pageCount; ++i) {
        CTxtEditWnd* editor = doc->pages[i].editor;
        if (!editor) continue;
        // A page has one editor window, so it goes to the first visible pane that shows the page;
        // an editor whose page is shown nowhere is hidden.
        int shownIn = -1;
        for (int pane = 0; pane < kMaxPanes && shownIn < 0; ++pane)
            if (IsPaneVisible(pane) && doc->paneCurrentPage[pane] == i) shownIn = pane;
        if (shownIn >= 0) {
            const platform::Rect r = GetPaneRect(shownIn);
            // The editor is one bar width wider than the pane, because it also covers the column
            // of the hidden vertical scroll bar.
            TextEditor().Place(editor, platform::Rect{r.left, r.top, r.right + w, r.bottom}, true);
        } else {
            TextEditor().Place(editor, platform::Rect{}, false);
        }
    }
}

void CCirView::OnCreate() {
    CCTView::OnCreate();
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    draw_.range.SetWhole();
    // The keys of every document window (Print, Save, Revert, zoom,
    // Properties), then the schematic's page and window keys.
    if (const platform::AcceleratorTable* table = GetAcceleratorTable(514))
        for (const platform::Accelerator& a : table->Entries()) keys_.Add(a.key, a.modifiers, a.command);
    if (const platform::AcceleratorTable* table = GetAcceleratorTable(517))
        for (const platform::Accelerator& a : table->Entries()) keys_.Add(a.key, a.modifiers, a.command);
    SetAccelerators(&keys_);
    InstallComponentMenu();
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        // The bars start as 1 by 1 windows and get their places from LayoutPaneBars below. They
        // take no focus, so clicking one leaves the keyboard with the view or the text editor.
        hbars_[pane] = new cv_PaneScrollBar(this, pane, false);
        vbars_[pane] = new cv_PaneScrollBar(this, pane, true);
        hbars_[pane]->Create(this, platform::Rect{0, 0, 1, 1}, "", platform::StyleNoFocus);
        vbars_[pane]->Create(this, platform::Rect{0, 0, 1, 1}, "", platform::StyleNoFocus);
    }
    LayoutPaneBars();
}

void CCirView::OnDestroy() {
    for (int pane = 0; pane < kMaxPanes; ++pane) {
        // Just the windows go here. The bar objects are deleted in the destructor, so pointers to
        // them stay valid while the base class finishes.
        if (hbars_[pane]) hbars_[pane]->Destroy();
        if (vbars_[pane]) vbars_[pane]->Destroy();
    }
    CCTView::OnDestroy();
}

void CCirView::OnSize(int width, int height) {
    CCTView::OnSize(width, height);  // lays the bars out through the document's port
    Invalidate();
}

void CCirView::OnSetFocus() {
    CCTView::OnSetFocus();
    CCirDoc* doc = GetCirDoc();
    if (!doc || doc->pageCount == 0) return;
    const int pane = doc->activePane;
    // Uses the document's own active pane and not the fallback of ActivePane: if that pane is
    // hidden, the active page stays as it was.
    if (pane < 0 || pane >= doc->paneCount || !IsPaneVisible(pane)) return;
    const int page = doc->paneCurrentPage[pane];
    const PageRecord* record = doc->Page(page);
    if (!record) return;
    doc->SetActivePage(page);
    // A text page is typed into through its editor, so the focus is passed on to it.
    if (record->kind != kPageSchematic && record->editor) TextEditor().Focus(record->editor);
}

// ---- splits and pages ------------------------------------------------------------------------------

void CCirView::AfterSplitChange() {
    // Common end of the split commands, which must have stored the splits and pane pages before.
    // The active pane is settled last, since the former one may have vanished with the change.
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    for (int pane = 0; pane < kMaxPanes; ++pane) UpdatePaneScrollBars(pane);
    LayoutPaneBars();
    Invalidate();
    doc->activePane = ActivePane();
}

void CCirView::SplitHorizontal() {
    CCirDoc* doc = GetCirDoc();
    if (!doc || doc->GetActiveTextPage() < 0) return;
    const platform::Rect client = ClientRect();
    // Twice the client width puts the vertical divider outside the window, so just the horizontal
    // one at half height divides it; a window 800 wide stores 1600.
    doc->splitterX = 2 * client.Width();
    doc->splitterY = client.Height() / 2;
    const int schematic = doc->GetActiveSchematicPage();
    // Without an active drawing page, pane 1 takes the page that the active pane shows, or that of
    // pane 0 if no pane is visible.
    doc->paneCurrentPage[1] = schematic >= 0 ? schematic : doc->paneCurrentPage[std::max(0, ActivePane())];
    doc->paneCurrentPage[2] = doc->GetActiveTextPage();
    AfterSplitChange();
}

void CCirView::SplitVertical() {
    CCirDoc* doc = GetCirDoc();
    if (!doc || doc->GetActiveTextPage() < 0 || doc->GetActiveSchematicPage() < 0) return;
    const platform::Rect client = ClientRect();
    doc->splitterX = client.Width() / 2;
    // Here the horizontal divider is the one put outside the window. Pane 1 receives the drawing
    // and pane 0 the text, so both pages must exist, as tested above.
    doc->splitterY = 2 * client.Height();
    doc->paneCurrentPage[1] = doc->GetActiveSchematicPage();
    doc->paneCurrentPage[0] = doc->GetActiveTextPage();
    AfterSplitChange();
}

void CCirView::ShowPageInLowerPane(int page, double share) {
    CCirDoc* doc = GetCirDoc();
    // A page that is already visible keeps its place, and the user's splits are not disturbed.
    if (!doc || !doc->Page(page) || IsPageVisible(page)) return;
    const platform::Rect client = ClientRect();
    const int schematic = doc->GetActiveSchematicPage();
    doc->splitterX = 2 * client.Width();
    // The share is the lower pane's part of the height: 0.25 of a window 800 high puts the divider
    // at 600. Values outside 0 to 1 are limited.
    doc->splitterY = static_cast<int>(client.Height() * (1.0 - std::clamp(share, 0.0, 1.0)));
    doc->paneCurrentPage[1] = schematic >= 0 ? schematic : doc->paneCurrentPage[std::max(0, ActivePane())];
    doc->paneCurrentPage[2] = page;
    AfterSplitChange();
}

void CCirView::RemoveSplits() {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    doc->splitterX = doc->splitterY = 0;
    // The page of pane 3 goes back to its top left corner as the splits disappear.
    if (PageRecord* p = doc->Page(doc->paneCurrentPage[3])) p->scrollX[3] = p->scrollY[3] = 0;
    AfterSplitChange();
}

void CCirView::ToggleDrawingText() {
    CCirDoc* doc = GetCirDoc();
    const int pane = ActivePane();
    if (!doc || pane < 0) return;
    const int current = doc->paneCurrentPage[pane];
    if (doc->PageKind(current) == kPageSchematic) {
        const int text = doc->GetActiveTextPage();
        if (text < 0) return;
        // Other panes showing this text change to the drawing, because the text's single editor
        // can lie over one pane at a time.
        for (int other = 0; other < kMaxPanes; ++other)
            if (other != pane && doc->paneCurrentPage[other] == text) doc->paneCurrentPage[other] = current;
        doc->paneCurrentPage[pane] = text;
    } else {
        const int schematic = doc->GetActiveSchematicPage();
        if (schematic < 0) return;
        doc->paneCurrentPage[pane] = schematic;
    }
    doc->SetActivePage(doc->paneCurrentPage[pane]);
    ScrollTabIntoView(doc->paneCurrentPage[pane]);
    // The layout must run before the focus is set, since it is what shows the text page's editor
    // or hides it.
    LayoutPaneBars();
    UpdatePaneScrollBars(pane);
    InvalidateTabStrips();
    Invalidate();
    if (const PageRecord* p = doc->Page(doc->paneCurrentPage[pane]); p && p->kind != kPageSchematic && p->editor)
        TextEditor().Focus(p->editor);
    doc->activePane = ActivePane();
}

void CCirView::ShowAdjacentPage(int step) {
    CCirDoc* doc = GetCirDoc();
    const int pane = ActivePane();
    if (!doc || pane < 0) return;
    const int page = doc->paneCurrentPage[pane] + step;
    // There is no wrapping round: stepping before the first or past the last page finds no record
    // and does nothing.
    if (!doc->Page(page)) return;
    ShowPageInPane(pane, page);
    ScrollTabIntoView(page);
    InvalidateTabStrip(pane);
}

bool CCirView::DescribeUnderMouse() {
    platform::Point p;
    if (!Exists() || !MousePosition(&p)) return false;
    const platform::Rect client = ClientRect();
    // The mouse may be over another window; a point outside the client area is reported as not
    // handled.
    if (p.x < client.left || p.y < client.top || p.x >= client.right || p.y >= client.bottom) return false;
    return DescribeObjectUnderCursor(*this, p);
}

// ---- keys and commands -----------------------------------------------------------------------------

void CCirView::KeyDown(int key, int repeat, unsigned flags) {
    namespace k = platform::key;
    // The tests below are independent, so a later match replaces an earlier one. Their conditions
    // on Ctrl, Alt and Shift are what keeps, for example, plain Page Up, Ctrl+Page Up and Alt+Page
    // Up apart.
    const bool ctrl = (flags & platform::ModCtrl) != 0, alt = (flags & platform::ModAlt) != 0;
    int command = 0;
    if (ctrl && key == k::Left) command = schcmd::LineLeft;
    if (ctrl && key == k::Right) command = schcmd::LineRight;
    if (ctrl && key == k::Up) command = schcmd::LineUp;
    if (ctrl && key == k::Down) command = schcmd::LineDown;
    if (ctrl && key == k::Home) command = schcmd::ScrollHome;
    if (ctrl && key == k::End) command = schcmd::ScrollEnd;
    if (ctrl && key == k::PageUp) command = schcmd::PreviousPage;
    if (ctrl && key == k::PageDown) command = schcmd::NextPage;
    if (!ctrl && !alt && key == k::PageUp) command = schcmd::PageUp;
    if (!ctrl && !alt && key == k::PageDown) command = schcmd::PageDown;
    if (alt && key == k::PageUp) command = schcmd::PageLeft;
    if (alt && key == k::PageDown) command = schcmd::PageRight;
    // In a text page Enter must remain a line break, so it opens the selected object just when no
    // text editor has the focus.
    if (!ctrl && !alt && key == k::Enter && !GetFocusedTextEditor()) command = schcmd::OpenSelected;
    // Ctrl+A reaches the view as a key when the menu's accelerator does not take it.
    const bool shift = (flags & platform::ModShift) != 0;
    if (ctrl && !alt && !shift && key == 'A' && !GetFocusedTextEditor()) command = viewcmd::EditSelectAll;
    if (ctrl && !alt && shift && key == 'A') command = changeattr::Command;
    // The editing keys, unless a text page has them.
    if (!GetFocusedTextEditor()) {
        // Ctrl+Delete and plain Delete are different commands: the first clears the box and cuts
        // wires, the second clears the selection.
        if (!ctrl && !alt && key == k::Space) command = schcmd::Space;
        if (!ctrl && !alt && key == k::Delete) command = viewcmd::EditClear;
        if (ctrl && key == k::Delete) command = schcmd::ClearCutWire;
        if (ctrl && !shift && key == 'R') command = schcmd::RotateBox;
        if (ctrl && shift && key == 'R') command = schcmd::Rubberbanding;
        if (ctrl && key == 'E') command = schcmd::ModeSelect;
        if (ctrl && key == 'D') command = schcmd::ModeComponent;
        if (ctrl && key == 'W') command = schcmd::ModeWire;
        if (ctrl && !shift && key == 'T') command = schcmd::ModeText;
        if (ctrl && !shift && key == 'I') command = schcmd::ModeInfo;
        if (ctrl && !shift && key == 'H') command = schcmd::ModeHelp;
        // The view's edit keys (Undo, Redo, Cut, Copy, Paste, Clear); a text
        // page's editor keeps its own.
        if (command == 0)
            if (const platform::AcceleratorTable* table = GetAcceleratorTable(504))
                command = table->Find(key, flags & (platform::ModCtrl | platform::ModShift | platform::ModAlt));
    }
    // A key whose command nobody handles goes on to the base class like one without a command.
    if (command && RouteCommand(command)) return;
    CCTView::KeyDown(key, repeat, flags);
}

bool CCirView::OnCommand(int id) {
    // A half-typed text is not lost to a command.
    inPlace_.CommitIfOpen();
    // Edit commands get the first chance, except while a text page's editor has the focus; then
    // they fall through to the cases below or the base class.
    if (!GetFocusedTextEditor() && OnEditCommand(id)) return true;
    CCirDoc* doc = GetCirDoc();
    const int pane = ActivePane();
    const platform::Rect r = GetPaneRect(pane);
    // Scroll and page commands leave a text page's editor to its own keys.
    const bool textFocused = GetFocusedTextEditor() != nullptr;
    const bool schematicShown = doc && pane >= 0 && doc->PageKind(doc->paneCurrentPage[pane]) == kPageSchematic;
    switch (id) {
    case viewcmd::EditFindAgainKey:
        // The key form of Find Again is left to the base class in analysis mode, while the menu
        // form works there too.
        if (InAnalysisMode()) break;
        [[fallthrough]];
    case viewcmd::EditFind:
    case viewcmd::EditFindAgain:
        if (textFocused || !schematicShown) break;
        // The cursors belong to the view, so Find Again works with the state that the last Find
        // left in them.
        RunSchematicFind(doc, &findCursors_, id == viewcmd::EditFind, this);
        return true;
    case kCmdCopyWindowWmf:
    case kCmdCopyWindowFile:
    case kCmdCopyWindowEmf:
        if (textFocused || !schematicShown) break;
        CopyWindowCommand(*this, id);
        return true;
    case viewcmd::FilePrintPreview:
        // During an analysis the preview is that of the analysis and not of the drawing, so this
        // is checked first.
        if (RunState().activeAnalysis >= 0) {
            RunAnalysisPrintPreview(doc, RunState().activeAnalysis, this);
            Invalidate();
            return true;
        }
        // Page 0 is offered when the active pane shows no drawing.
        if (RunPrintPreview(doc, schematicShown ? doc->paneCurrentPage[pane] : 0, this)) Invalidate();
        return true;
    case kCmdFilePrintSetup:
        if (RunPrintSetup(this)) Invalidate();
        return true;
    case schcmd::ZoomIn:
    case schcmd::ZoomOut:
        if (textFocused || (doc && pane >= 0 && doc->PageKind(doc->paneCurrentPage[pane]) != kPageSchematic))
            ZoomText(id);
        else
            Zoom(id);
        return true;
    case schcmd::SplitHorizontal: SplitHorizontal(); return true;
    case schcmd::SplitVertical: SplitVertical(); return true;
    case schcmd::RemoveSplits: RemoveSplits(); return true;
    case schcmd::ToggleDrawingText: ToggleDrawingText(); return true;
    case schcmd::RenameComponents:
    case schcmd::RenameDefines:
    case schcmd::ResetNodePositions:
        // They act on the whole circuit, its text pages included, so a text
        // page's editor holding the keyboard does not stop them.
        if (textFocused) return OnEditCommand(id);
        // Without a focused editor OnEditCommand has already been offered this command at the top
        // and has declined it.
        break;
    case kCmdShowCurrent:
    case kCmdShowPower:
    case kCmdShowCondition:
        if (doc) ToggleRunValueSwitch(*doc, id);
        return true;
    case schcmd::OpenSelected:
        if (textFocused) break;
        OpenSelectedObject();
        return true;
    case schematic::kCmdSaveAsOldVersion:
        if (doc && RunState().activeAnalysis < 0) schematic::RunSaveAsOldVersion(doc, this);
        return true;
    case changeattr::Command:
        if (doc) {
            CChangeAttributeDlg dialog(doc);
            dialog.DoModal();
        }
        return true;
    case alignattr::Command: {
        PoolItem* last = nullptr;
        // The dialog edits a single object: with none or several selected the command counts as
        // handled but opens nothing.
        if (!doc || doc->CountSelected(kSelectObjects, &last) != 1 || !last) return true;
        CAttAlignDlg dialog(doc, static_cast<SchematicObject*>(last));
        dialog.DoModal();
        return true;
    }
    default: break;
    }
    // This range test relies on the scroll and page commands having consecutive numbers from
    // ScrollHome to PageRight; a new command number inside that range would be swallowed here.
    if (id >= schcmd::ScrollHome && id <= schcmd::PageRight && !textFocused && doc) {
        switch (id) {
        case schcmd::LineLeft: ScrollActive(-kScrollLine, 0); break;
        case schcmd::LineRight: ScrollActive(kScrollLine, 0); break;
        case schcmd::LineUp: ScrollActive(0, -kScrollLine); break;
        case schcmd::LineDown: ScrollActive(0, kScrollLine); break;
        // A page step is the size of the active pane, so a split window scrolls by less than a
        // whole one.
        case schcmd::PageUp: ScrollActive(0, -r.Height()); break;
        case schcmd::PageDown: ScrollActive(0, r.Height()); break;
        case schcmd::PageLeft: ScrollActive(-r.Width(), 0); break;
        case schcmd::PageRight: ScrollActive(r.Width(), 0); break;
        case schcmd::PreviousPage: ShowAdjacentPage(-1); break;
        case schcmd::NextPage: ShowAdjacentPage(1); break;
        case schcmd::ScrollHome:
            for (int p = 0; p < kMaxPanes; ++p)
                if (IsPaneVisible(p) && doc->PageKind(doc->paneCurrentPage[p]) == kPageSchematic) ScrollPaneTo(0, 0, p);
            break;
        case schcmd::ScrollEnd:
            for (int p = 0; p < kMaxPanes; ++p) {
                // Home and End act on the visible drawing panes, not just the active one. End
                // centres the lower right corner of the objects, so it lands in the middle of the
                // pane.
                if (!IsPaneVisible(p) || doc->PageKind(doc->paneCurrentPage[p]) != kPageSchematic) continue;
                const platform::Rect b = PageObjectBounds(*doc, doc->paneCurrentPage[p]);
                CenterPaneOn(platform::Point{b.right, b.bottom}, p);
            }
            break;
        default: break;
        }
        return true;
    }
    return CCTView::OnCommand(id);
}

void CCirView::Print() {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    bool any = false;
    for (int i = 0; i < doc->pageCount; ++i) any |= doc->pages[i].print != 0;
    // Pages marked for printing are printed at once, and so is a batch run, which must not wait
    // for a dialog. Otherwise the preview opens so that the user can choose.
    if (any || BatchMode()) {
        PrintCircuit(*doc, this);
        return;
    }
    const int pane = ActivePane();
    if (RunPrintPreview(doc, pane >= 0 ? doc->paneCurrentPage[pane] : 0, this)) Invalidate();
}

void CCirView::ShowProperties() {
    // The sheet repaints and may re-evaluate texts, so a half-typed one is stored in the document
    // first.
    inPlace_.CommitIfOpen();
    schematic::ShowCircuitProperties(*this, nullptr);
}

bool CCirView::OnUpdateCommand(platform::CommandState& state) {
    if (OnUpdateEditCommand(state)) return true;
    const CCirDoc* doc = GetCirDoc();
    const int pane = ActivePane();
    const bool schematic = doc && pane >= 0 && doc->PageKind(doc->paneCurrentPage[pane]) == kPageSchematic;
    switch (state.Id()) {
    case viewcmd::FilePrintPreview:
    case kCmdFilePrintSetup: state.Enable(doc != nullptr); return true;
    case viewcmd::EditFind:
    case viewcmd::EditFindAgain:
    case kCmdCopyWindowWmf:
    case kCmdCopyWindowFile:
    case kCmdCopyWindowEmf:
        if (!schematic || GetFocusedTextEditor()) break;
        state.Enable(true);
        return true;
    case schcmd::ZoomIn:
    case schcmd::ZoomOut:
        if (!schematic) break;
        // Zoom In is disabled at the last entry of the table and Zoom Out at the first. Comparing
        // for equality works because PaneZoom returns a value snapped to that table.
        state.Enable(PaneZoom(pane) != (state.Id() == schcmd::ZoomIn ? kZoomTable[kZoomSteps - 1] : kZoomTable[0]));
        return true;
    case schcmd::RemoveSplits: state.Enable(GetSplitX() != 0 || GetSplitY() != 0); return true;
    case schematic::kCmdSaveAsOldVersion: state.Enable(doc && RunState().activeAnalysis < 0); return true;
    case schcmd::ToggleDrawingText: state.Enable(true); return true;
    case kCmdShowCurrent:
    case kCmdShowPower:
    case kCmdShowCondition:
        state.Enable(doc && RunValueCommandEnabled(*doc, state.Id(), RunState().activeAnalysis));
        state.Check(doc && RunValueSwitch(*doc, state.Id()));
        return true;
    case kCmdNodeNumbers:
    case kCmdNodeVoltages:
        // Node numbers just need a document. Node voltages need values to show, from a running
        // analysis or kept from an earlier run.
        state.Enable(doc != nullptr &&
                     (state.Id() == kCmdNodeNumbers || RunState().activeAnalysis != -1 || HoldsRunValues(*doc)));
        state.Check(doc && (doc->displayFlags & (state.Id() == kCmdNodeNumbers ? kShowNodeNumbers : kShowNodeValues)));
        return true;
    case changeattr::Command: state.Enable(true); return true;
    case alignattr::Command: {
        PoolItem* last = nullptr;
        CCirDoc* circuit = GetCirDoc();
        const bool one = circuit && circuit->CountSelected(kSelectObjects, &last) == 1 && last;
        state.Enable(one);
        // The menu line is worded after the selected object, so its text is replaced when exactly
        // one object is selected.
        if (one) state.SetText(DescribeDisplayPropertiesCopy(static_cast<SchematicObject*>(last)) + "...");
        return true;
    }
    case viewcmd::EditSelectAll:
        // A text page's editor answers for its own text.
        if (!schematic || GetFocusedTextEditor()) break;
        // doc cannot be null here, because schematic is true just when there is a document.
        state.Enable(doc->objects.count > 0 || doc->gridTexts.count > 0);
        return true;
    case schcmd::SplitHorizontal: state.Enable(doc && doc->GetActiveTextPage() >= 0); return true;
    case schcmd::SplitVertical:
        state.Enable(doc && doc->GetActiveTextPage() >= 0 && doc->GetActiveSchematicPage() >= 0);
        return true;
    default: break;
    }
    return CCTView::OnUpdateCommand(state);
}

// ---- the document's port and the template -----------------------------------------------------------

namespace {

// Lets document code ask about panes without knowing the view class. A view that is no CCirView is
// treated as having the single pane 0, and requests that make sense for drawings alone are
// ignored.
class cv_Port final : public SchematicViewPort {
public:
    int ActivePane(CCTView* view) override {
        if (auto* v = dynamic_cast<CCirView*>(view)) return v->ActivePane();
        const CCTDoc* doc = view ? view->GetCTDoc() : nullptr;
        return doc && doc->Kind() == kDocCircuit ? doc->activePane : 0;
    }
    void LayoutPaneBars(CCTView* view) override {
        if (auto* v = dynamic_cast<CCirView*>(view))
            v->LayoutPaneBars();
        else if (view)
            view->LayOutSinglePane();
    }
    bool IsPaneVisible(CCTView* view, int pane) override {
        if (auto* v = dynamic_cast<CCirView*>(view)) return v->IsPaneVisible(pane);
        return pane == 0;
    }
    void RefreshPane(CCTView* view, int pane) override {
        if (auto* v = dynamic_cast<CCirView*>(view)) v->RepaintPane(pane);
    }
    void ScrollPageToPoint(CCTView* view, int page, int x, int y, bool centre) override {
        auto* v = dynamic_cast<CCirView*>(view);
        if (!v) return;
        // With centre set the page number is not used: the active pane is centred whatever it
        // shows. Otherwise the panes showing the page are moved.
        if (centre) {
            const int pane = v->ActivePane();
            if (pane >= 0) v->CenterPaneOn(platform::Point{x, y}, pane);
            return;
        }
        v->ScrollPageToPoint(page, platform::Point{x, y});
    }
    void RedrawPage(CMDIView* view, int page) override {
        auto* v = dynamic_cast<CCirView*>(view);
        if (!v || !v->IsPageVisible(page)) return;
        // 0x18 combines the whole drawing range with a repaint of the visible drawing panes.
        v->Redraw(0x18);
    }
    void RefreshPaneTabs(CMDIView* view) override {
        if (auto* v = dynamic_cast<CCTView*>(view)) v->InvalidateTabStrips();
    }
    void UpdateViews(CCirDoc* document) override {
        if (CMDIView* view = document ? document->MainView() : nullptr) view->Invalidate();
    }
    void DropRunValues(CCirDoc* document) override {
        // Clearing is skipped when nothing is held, so callers need not ask beforehand.
        if (document && HoldsRunValues(*document)) ClearRunValues(*document);
    }
};

// What a dialog asks of the schematic it opens over: the cross-hair of the
// active circuit window comes off first (its lines are drawn by inverting
// the pixels under them, and a dialog moved over them would leave them
// smeared), and once the dialog closes the window draws what its edits left
// pending at once rather than after the next event.
class cv_DialogCursor final : public SchematicCursorPort {
public:
    void EraseCrossHair() override {
        if (CCirView* view = ActiveCircuitView()) view->EraseCrossHairLines();
    }
    void UpdateActiveCircuitWindow() override {
        if (CCirView* view = ActiveCircuitView()) view->Update();
    }

private:
    // Looked up again on each call, because the active window may have changed between the opening
    // and the closing of a dialog. Null when the active document is no circuit.
    static CCirView* ActiveCircuitView() {
        auto* document = dynamic_cast<CCirDoc*>(GetActiveDocument());
        return document ? dynamic_cast<CCirView*>(document->MainView()) : nullptr;
    }
};

}  // namespace

void InstallSchematicViewer() {
    // The registry keeps a pointer to the port, so the object has to live as long as the program;
    // the same holds for the cursor object below.
    static cv_Port port;
    InstallSchematicView(&port);
    static cv_DialogCursor dialogCursor;
    InstallSchematicCursor(&dialogCursor);
    InstallWindowImagePrinting();
    InstallConditionOffsetsSection();
    RegisterGridTextMessages();
    RegisterMakeMacroMessages();
    DocumentTemplate t = MakeDocumentTemplate<CCirDoc, CCirFrame, CCirView>(kDocCircuit);
    // If a circuit template is already registered, its prepareDocument hook is carried over, as
    // registering the new one would otherwise lose it.
    if (const DocumentTemplate* previous = FindDocumentTemplate(kDocCircuit)) t.prepareDocument = previous->prepareDocument;
    RegisterDocumentTemplate(std::move(t));
}

// ---- parts ---------------------------------------------------------------------------------

int CCirView::EditComponentAttributes(SchematicObject* component) {
    CCirDoc* doc = GetCirDoc();
    // A component whose definition was not found has no attributes to edit, and its type is read
    // below.
    if (!doc || !component || !component->definition) return 0;
    const int result = EditPartAttributes(doc, component, 2, false);
    if (result == 1) {
        doc->OnObjectsChanged();
        // 1032 is 0x408: a tie adds bit 0x400 to the plain repaint 0x8, since its name can connect
        // it to other places on the circuit.
        Redraw(component->definition->type == kTypeTie ? 1032 : 8);
    }
    return result;
}

void CCirView::OpenSelectedObject() {
    CCirDoc* doc = GetCirDoc();
    PoolItem* last = nullptr;
    // Grid texts are counted too, so a text selected together with a component makes two and
    // nothing opens.
    if (!doc || doc->CountSelected(kSelectObjects | kSelectGridTexts, &last) != 1 || !last) return;
    // The count can be a single grid text, so the type must be checked before the cast to
    // SchematicObject.
    if (last->type != kPoolSchematicObject) return;
    auto* object = static_cast<SchematicObject*>(last);
    if (object->IsComponent()) EditComponentAttributes(object);
}

