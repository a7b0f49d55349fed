// The pages in a circuit view: showing a page in a pane, and the tab strip
// that names the pages above each pane.
#include <algorithm>
#include <memory>

#include "document/ctdoc.h"
#include "document/pages.h"
#include "platform/app.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fonts.h"
#include "shell/runstate.h"

namespace {

void ts_LayoutPaneBars(CCTDoc* doc) {
    CCTView* view = doc->MainCTView();
    if (view) SchematicView().LayoutPaneBars(view);
}

bool ts_PaneVisible(CCTView* view, int pane) { return SchematicView().IsPaneVisible(view, pane); }

bool ts_AnalysisActive() { return RunState().activeAnalysis != -1; }

}  // namespace

// ---- the view's page operations ---------------------------------------------------------------

void CCTView::ShowPage(int index) {
    CCTDoc* doc = GetCTDoc();
    if (!doc || !doc->Page(index)) return;
    // A page already visible in some pane needs no switch, and the active pane then keeps the page
    // it has.
    for (int pane = 0; pane < doc->paneCount && pane < kMaxPanes; ++pane)
        if (doc->paneCurrentPage[pane] == index && ts_PaneVisible(this, pane)) return;
    if (doc->Kind() == kDocCircuit) doc->ResetPanesForPage(index);
    // The clamp keeps the index inside the per-pane arrays, whatever pane the view reports as
    // active.
    const int pane = std::clamp(GetActivePane(), 0, kMaxPanes - 1);
    doc->paneCurrentPage[pane] = index;
    ScrollTabIntoView(index);
    ts_LayoutPaneBars(doc);
    InvalidateTabStrip(pane);
    Invalidate();
}

void CCTView::ShowPageInPane(int pane, int index) {
    CCTDoc* doc = GetCTDoc();
    if (!doc || pane < 0 || pane >= kMaxPanes) return;
    // Asking for the page the pane already shows ends here, so neither the layout nor the editor
    // focus is touched.
    if (doc->paneCurrentPage[pane] == index) return;
    if (doc->Kind() == kDocCircuit) doc->ResetPanesForPage(index);
    // An index without a page leaves the pane's assignment alone, but the layout and repaint below
    // still run.
    if (doc->Page(index)) {
        doc->paneCurrentPage[pane] = index;
        doc->SetActivePage(index);
    }
    ts_LayoutPaneBars(doc);
    InvalidateTabStrip(pane);
    if (doc->Kind() == kDocCircuit) SchematicView().RefreshPane(this, pane);
    Invalidate();
    const PageRecord* p = doc->Page(index);
    // Pages other than schematics are edited in a text editor, which takes the keyboard focus once
    // its page is showing. A page whose editor does not exist yet is skipped.
    if (p && p->kind != kPageSchematic && p->editor) TextEditor().Focus(p->editor);
}

// Stores the width each visible strip needs and returns 1 if any stored size changed. It does not
// lay out the panes itself, so the caller must do that when the answer is 1.
int CCTView::FitTabStripSizes() {
    CCTDoc* doc = GetCTDoc();
    if (!doc) return 0;
    int changed = 0;
    for (int pane = 0; pane < doc->paneCount && pane < kMaxPanes; ++pane) {
        CCirTabs* strip = TabStrip(pane);
        if (!strip || !strip->Exists() || !ts_PaneVisible(this, pane)) continue;
        const platform::Rect r = strip->WindowRect();
        const int width = strip->NeededWidth(doc->paneFirstTab[pane]);
        // With a window from 0 to 400, a needed width of 250 is stored, while 450 is ignored and
        // the strip keeps its size and scrolls instead.
        if (width > r.left && width < r.right && width != doc->paneTabSize[pane]) {
            doc->paneTabSize[pane] = width;
            changed = 1;
        }
    }
    return changed;
}

void CCTView::ScrollTabIntoView(int index) {
    CCTDoc* doc = GetCTDoc();
    if (!doc) return;
    const int pane = std::clamp(GetActivePane(), 0, kMaxPanes - 1);
    int32_t& first = doc->paneFirstTab[pane];
    // A tab hidden to the left becomes the first one shown; no measuring is needed for that.
    if (index < first) {
        first = index;
        return;
    }
    CCirTabs* strip = TabStrip(pane);
    if (!strip || !strip->Exists()) return;
    // The right-hand 5 pixels belong to the size grip and cannot show a tab.
    const int right = strip->ClientRect().right - 5;
    const int h = strip->ClientRect().bottom;
    // Drops leading tabs until the wanted one ends before the grip. With h = 18 (d = 8), tabs
    // starting at 70, widths of 40 and a right limit of 195, page 3 ends at 270 from first = 0, at
    // 222 from 1 and at 174 from 2, so first becomes 2. The loop stops at the wanted tab itself,
    // so a tab wider than the strip is shown from its left edge.
    while (first < index) {
        int x = CCirTabs::TabsLeft(h);
        const int d = (h - 2) / 2;
        for (int i = first; i <= index; ++i) x += d + strip->TabWidth(i);
        if (x + d <= right) break;
        ++first;
    }
}

// ---- the tab strip ---------------------------------------------------------------------------

namespace {

// Shared state of the strips: one strip is operated at a time.
struct pg_StripState {
    // Page under the last press, or -1 if that press hit no tab. It keeps its value after the
    // release, so users of it also check the capture or dropPosition.
    int pressedPage = -1;
    // Page before which the dragged tab would land, the page count for the end, or -1 while no
    // drag has moved.
    int dropPosition = -1;
    int heldButton = 0;
    // Indexed by button number 1 to 4, with slot 0 unused: 2 draws a button pressed, 1 released.
    int buttonState[5] = {0, 1, 1, 1, 1};
    bool gripDrag = false;
    int gripLastX = 0;
    int insertIndex = 0;
};
// Shared by the strips of all panes, which works because the mouse capture belongs to one strip at
// a time.
pg_StripState pg_strip;

platform::FontDesc pg_TabFont(int h, bool bold) {
    FontSpec spec;
    spec.height = static_cast<int16_t>(std::max(1, h - 2));
    spec.face = static_cast<uint16_t>(FindOrAddFontFace("Arial"));
    spec.style = bold ? 0x04 : 0;
    return CreateFontFromSpec(spec);
}

platform::Color pg_RowColor(int index) {
    const ColorTableRow* row = GetColorRow(index);
    return row ? row->color : platform::MakeColor(192, 192, 192);
}

}  // namespace

CCirTabs::CCirTabs(CCTDoc* document, int pane) : document_(document), pane_(pane) {}

CCirTabs::~CCirTabs() { Destroy(); }

// Buttons are h wide but only h - 1 apart, so that neighbours share a border pixel. For h = 18
// they start at -1, 16, 33 and 50.
int CCirTabs::ScrollButtonX(int h, int button) { return (h - 1) * (button - 1) - 1; }

// Measures with the bold font of the active tab even for inactive ones, so tabs do not shift when
// another page is activated. An index without a page gives 0.
int CCirTabs::TabWidth(int page) const {
    if (!document_ || !document_->Page(page)) return 0;
    const int h = std::max(2, ClientRect().bottom);
    // The one-pixel image is never shown; it only provides a surface on which text can be
    // measured.
    platform::Image image(1, 1);
    std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(image);
    if (!surface) return 2;
    surface->SetFont(pg_TabFont(h, true));
    return surface->GetTextExtent(document_->GetPageName(page)).cx + 2;
}

// Width at which all tabs from firstTab on fit, including the scroll buttons, the last tab's
// slanted end and the 5 pixels of the grip. With h = 18, tabs starting at 70 and two tabs of 40,
// that is 70 + 2 * 48 = 166, then 16 - 8 + 5 more, which gives 179.
int CCirTabs::NeededWidth(int firstTab) const {
    if (!document_) return 0;
    const int h = std::max(2, ClientRect().bottom);
    const int d = (h - 2) / 2;
    int x = TabsLeft(h);
    for (int i = std::max(0, firstTab); i < document_->PageCount(); ++i) x += d + TabWidth(i);
    return x + h - 2 - d + 5;
}

// Returns the page at a point, or -1 outside the tabs. Its geometry must stay in step with the
// polygons of OnPaint, or clicks would land on a different tab from the one seen.
int CCirTabs::HitTest(int x, int y) const {
    if (!document_) return -1;
    const platform::Rect client = ClientRect();
    const int h = client.bottom;
    if (x < TabsLeft(h) || x > client.right - 5) return -1;
    const int d = (h - 2) / 2;
    const int first = std::max(0, document_->paneFirstTab[pane_]);
    const int active = document_->paneCurrentPage[pane_];
    // Tab i starting at `start` is (start, 0), (start + d, h - 2),
    // (start + d + w, h - 2), (start + w + h - 2, 0): wide at the top line.
    auto contains = [&](int page, int start) {
        if (y < 0 || y > h - 2) return false;
        const int w = TabWidth(page);
        // At least 1, so that a very low strip does not divide by zero below.
        const int span = std::max(1, h - 2);
        // The slanted sides are interpolated by height: with h = 18 and y = 8, each side has moved
        // in by 4 of its 8 pixels.
        const int left = start + d * y / span;
        const int right = start + w + h - 2 - (h - 2 - d) * y / span;
        return x >= left && x <= right;
    };
    int start = TabsLeft(h);
    int hit = -1;
    std::vector<std::pair<int, int>> starts;
    for (int i = first; i < document_->PageCount(); ++i) {
        starts.emplace_back(i, start);
        start += d + TabWidth(i);
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        if (!contains(starts[k].first, starts[k].second)) continue;
        // Neighbouring tabs overlap near the top line. The active tab wins there, and otherwise
        // the right one of the two, which matches the painting order: left to right, with the
        // active tab last.
        if (starts[k].first == active) return active;
        const bool nextHas = k + 1 < starts.size() && contains(starts[k + 1].first, starts[k + 1].second);
        if (!nextHas) return starts[k].first;
        if (hit < 0) hit = starts[k].first;
    }
    return hit;
}

void CCirTabs::OnPaint(platform::DrawSurface& surface, const platform::Rect& /*update*/) {
    const platform::Rect client = ClientRect();
    const int h = client.bottom;
    surface.FillRect(client, pg_RowColor(kRowButtonFace2));
    surface.SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0)));
    surface.Line(0, h - 1, client.right, h - 1);
    // Scroll buttons: first, previous, next, last.
    for (int b = 1; b <= 4; ++b) {
        const int x = ScrollButtonX(h, b);
        const platform::Rect r{x, 0, x + h, h};
        surface.FillRect(r, pg_RowColor(kRowButtonFace));
        surface.FrameRect(r, platform::BrushDesc::Solid(platform::MakeColor(0, 0, 0)));
        // A pressed button shows its arrow one pixel further right and down.
        const int cx = x + h / 2 + (pg_strip.buttonState[b] == 2 ? 1 : 0);
        const int cy = h / 2 + (pg_strip.buttonState[b] == 2 ? 1 : 0);
        const int s = std::max(2, h / 4);
        platform::Point tri[3];
        if (b <= 2) {
            tri[0] = {cx - s / 2, cy};
            tri[1] = {cx + s / 2, cy - s};
            tri[2] = {cx + s / 2, cy + s};
        } else {
            tri[0] = {cx + s / 2, cy};
            tri[1] = {cx - s / 2, cy - s};
            tri[2] = {cx - s / 2, cy + s};
        }
        surface.SetBrush(platform::BrushDesc::Solid(platform::MakeColor(0, 0, 0)));
        surface.Polygon(tri, 3);
        // A bar beside the arrow tells first and last from previous and next.
        if (b == 1) surface.Line(cx - s / 2 - 1, cy - s, cx - s / 2 - 1, cy + s + 1);
        if (b == 4) surface.Line(cx + s / 2 + 1, cy - s, cx + s / 2 + 1, cy + s + 1);
    }
    if (!document_) return;
    const int d = (h - 2) / 2;
    const int active = document_->paneCurrentPage[pane_];
    surface.SaveState();
    // Keeps partly visible tabs off the scroll buttons and the grip. The saved state is restored
    // before the grip is drawn, since the grip lies outside this clip.
    surface.IntersectClipRect(platform::Rect{TabsLeft(h), 0, client.right - 5, h});
    auto drawTab = [&](int page, int x, bool isActive) {
        const int w = TabWidth(page);
        platform::Point poly[4] = {{x, 0}, {x + d, h - 2}, {x + d + w, h - 2}, {x + w + h - 2, 0}};
        int fillIndex = kRowButtonFace2;
        // The active tab takes the colour of the page below it, so that the two look joined; for
        // text pages that is the document's own background row.
        if (isActive)
            fillIndex = document_->PageKind(page) == kPageSchematic ? kRowWindow : document_->textBackgroundColor.color;
        const platform::Color fill = pg_RowColor(fillIndex);
        surface.SetBrush(platform::BrushDesc::Solid(fill));
        surface.SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0)));
        surface.Polygon(poly, 4);
        platform::Color text = pg_RowColor(kRowButtonText2);
        // Text in the fill colour would vanish, so row 0 replaces it, or row 15 when the fill is
        // itself the colour of row 0.
        if (text == fill) text = fill == pg_RowColor(0) ? pg_RowColor(15) : pg_RowColor(0);
        surface.SetFont(pg_TabFont(h, isActive));
        surface.SetTextColor(text);
        surface.SetBackgroundMode(platform::BackgroundMode::Transparent);
        platform::Rect tr{x + d, 0, x + d + w, h - 2};
        surface.DrawTextBox(document_->GetPageName(page), tr,
                            platform::TextBox::Center | platform::TextBox::VCenter | platform::TextBox::SingleLine);
    };
    const int first = std::max(0, document_->paneFirstTab[pane_]);
    int x = TabsLeft(h);
    // Stays -1 when the active tab is scrolled out to the left, and then no active tab is drawn.
    int activeX = -1;
    for (int i = first; i < document_->PageCount(); ++i) {
        if (i == active)
            activeX = x;
        else
            drawTab(i, x, false);
        x += d + TabWidth(i);
    }
    if (activeX >= 0) drawTab(active, activeX, true);
    // The state is shared, so the capture test limits the drop marker to the strip where the drag
    // takes place.
    if (pg_strip.dropPosition >= 0 && pg_strip.pressedPage >= 0 && HasCapture()) {
        int mx = TabsLeft(h);
        // The marker stands at the left edge of the drop page; a drop position equal to the page
        // count puts it behind the last tab.
        for (int i = first; i < pg_strip.dropPosition && i < document_->PageCount(); ++i) mx += d + TabWidth(i);
        surface.FillRect(platform::Rect{mx, h - 6, mx + 4, h - 2}, platform::MakeColor(0, 0, 0));
    }
    surface.RestoreState();
    // Size grip.
    static const int kGripColors[4] = {kRowButtonHighlight, kRowButtonShadow, kRowWindowFrame, kRowButtonFace};
    for (int i = 0; i < 4; ++i) {
        surface.SetPen(platform::PenDesc::Solid(pg_RowColor(kGripColors[i])));
        surface.Line(client.right - 5 + i, 0, client.right - 5 + i, h);
    }
}

// Tests the grip first, then the scroll buttons, then the tabs. The grip and button branches take
// the capture and return, and OnMouseUp finishes what was begun here.
void CCirTabs::OnMouseDown(platform::MouseButton button, platform::Point p, unsigned /*keyFlags*/) {
    if (!document_) return;
    // Set before the branches, so that pressing the grip or a scroll button also makes this pane
    // the active one.
    document_->activePane = pane_;
    const platform::Rect client = ClientRect();
    const int h = client.bottom;
    if (p.x >= client.right - 5) {
        pg_strip.gripDrag = true;
        pg_strip.gripLastX = p.x;
        SetCapture();
        return;
    }
    if (p.x < TabsLeft(h)) {
        for (int b = 1; b <= 4; ++b) {
            const int x = ScrollButtonX(h, b);
            if (p.x >= x && p.x < x + h) {
                pg_strip.heldButton = b;
                pg_strip.buttonState[b] = 2;
                SetCapture();
                Invalidate();
                return;
            }
        }
        return;
    }
    const int page = HitTest(p.x, p.y);
    pg_strip.pressedPage = page;
    pg_strip.dropPosition = -1;
    if (page >= 0) {
        auto* view = dynamic_cast<CCTView*>(Parent());
        int32_t& first = document_->paneFirstTab[pane_];
        if (page < first) first = page;
        if (view && document_->paneCurrentPage[pane_] != page) view->ShowPageInPane(pane_, page);
        document_->SetActivePage(page);
        // Only the left button takes the capture, and OnMouseMove requires it, so a right press
        // never starts a page drag.
        if (button == platform::MouseButton::Left) SetCapture();
        Invalidate();
    }
    // Runs after the pressed page has been shown, so the menu acts on the page the user sees. On
    // empty strip space, page is -1 and the menu offers only the Add commands.
    if (button == platform::MouseButton::Right) RunContextMenu(p, page);
}

void CCirTabs::OnMouseMove(platform::Point p, unsigned keyFlags) {
    if (!document_) return;
    const platform::Rect client = ClientRect();
    const int h = client.bottom;
    SetCursorShape(p.x >= client.right - 5 ? platform::CursorShape::SizeWE : platform::CursorShape::Arrow);
    if (pg_strip.heldButton) {
        const int x = ScrollButtonX(h, pg_strip.heldButton);
        // Moving off a held button releases it visually and moving back presses it again;
        // OnMouseUp acts only in the pressed state.
        const int state = p.x >= x && p.x < x + h && p.y >= 0 && p.y < h ? 2 : 1;
        if (state != pg_strip.buttonState[pg_strip.heldButton]) {
            pg_strip.buttonState[pg_strip.heldButton] = state;
            Invalidate();
        }
        return;
    }
    if (pg_strip.gripDrag) {
        int32_t& size = document_->paneTabSize[pane_];
        // The size follows the mouse by the step since the last move and never falls below four
        // strip heights, 72 for h = 18.
        size = std::max(4 * h, size + p.x - pg_strip.gripLastX);
        pg_strip.gripLastX = p.x;
        ts_LayoutPaneBars(document_);
        return;
    }
    if (pg_strip.pressedPage >= 0 && HasCapture() && (keyFlags & (platform::MouseLeft | platform::MouseRight))) {
        int drop;
        if (p.x < TabsLeft(h)) {
            drop = 0;
        } else {
            drop = HitTest(p.x, p.y);
            // Space beyond the tabs means the end of the page list, whereas anything left of the
            // tabs means position 0.
            if (drop < 0) drop = document_->PageCount();
        }
        // Repaints only when the target changes, not on each mouse move.
        if (drop != pg_strip.dropPosition) {
            pg_strip.dropPosition = drop;
            Invalidate();
        }
    }
}

void CCirTabs::OnMouseUp(platform::MouseButton /*button*/, platform::Point /*p*/, unsigned /*keyFlags*/) {
    if (!document_) return;
    int32_t& first = document_->paneFirstTab[pane_];
    const int count = document_->PageCount();
    // The first tab from which every remaining tab fits.
    int last = std::max(0, count - 1);
    // Compared with the full client width, because NeededWidth already counts the scroll buttons
    // and the grip.
    const int right = ClientRect().right;
    while (last > 0 && NeededWidth(last - 1) <= right) --last;
    // After a resize, hidden leading tabs come back as long as everything from them on fits. The
    // current page is then scrolled into view, as a narrower strip may have cut it off.
    if (pg_strip.gripDrag) {
        pg_strip.gripDrag = false;
        ReleaseCapture();
        while (first > 0 && NeededWidth(first - 1) <= right) --first;
        first = std::clamp(first, 0, std::max(0, count - 1));
        if (auto* view = dynamic_cast<CCTView*>(Parent())) view->ScrollTabIntoView(document_->paneCurrentPage[pane_]);
        Invalidate();
        return;
    }
    if (pg_strip.heldButton) {
        const int b = pg_strip.heldButton;
        if (pg_strip.buttonState[b] == 2) {
            switch (b) {
            case 1: first = 0; break;
            case 2: first = std::max(0, first - 1); break;
            case 3: first = std::max(0, first + 1); break;
            default: first = last; break;
            }
            // Scrolling past last would only leave empty space: with last = 2, pressing next at
            // first = 2 gives 3, which is brought back to 2.
            first = std::min(first, last);
        }
        pg_strip.buttonState[b] = 1;
        pg_strip.heldButton = 0;
        ReleaseCapture();
        Invalidate();
        return;
    }
    if (HasCapture()) {
        ReleaseCapture();
        Invalidate();
        // A plain click never sets dropPosition, so it moves nothing. Only circuit documents let
        // their pages be reordered.
        if (document_->Kind() == kDocCircuit && pg_strip.dropPosition >= 0 && pg_strip.pressedPage >= 0)
            document_->MovePage(pg_strip.pressedPage, pg_strip.dropPosition);
        // Reset after the move has used it, so that the next press starts without a drop target.
        pg_strip.dropPosition = -1;
    }
}

void CCirTabs::OnDoubleClick(platform::MouseButton /*button*/, platform::Point p, unsigned /*keyFlags*/) {
    if (!document_) return;
    const int page = HitTest(p.x, p.y);
    // Info pages keep their name on a double click, and a click beside the tabs gives -1 and is
    // ignored.
    if (page >= 0 && document_->PageKind(page) != kPageInfo) document_->RenamePage(page);
}

void CCirTabs::RunContextMenu(platform::Point p, int pressedPage) {
    if (!document_ || document_->Kind() != kDocCircuit || ts_AnalysisActive()) return;
    if (pressedPage >= 0) {
        // From a tab, new pages go to the end of the list, not beside the pressed tab.
        pg_strip.insertIndex = document_->PageCount();
    } else {
        int x = p.x;
        int hit = -1;
        // On empty space, steps left 3 pixels at a time to find the nearest tab and inserts behind
        // it. If page 2 ends at 190 and the click was at 200, the probes 197, 194 and 191 miss,
        // 188 hits, and the new page gets index 3. Without a hit it becomes page 0.
        while (x > 3 && hit < 0) {
            x -= 3;
            hit = HitTest(x, p.y);
        }
        pg_strip.insertIndex = hit >= 0 ? hit + 1 : 0;
    }
    platform::Menu menu;
    menu.AddItem(pagecmd::AddPage, "Add Schematic Page");
    menu.AddItem(pagecmd::AddTextPage, "Add Text Page");
    // Offered only while the document has no info page.
    if (document_->GetFirstInfoPage() < 0) menu.AddItem(pagecmd::AddInfoPage, "Add Info Page");
    if (pressedPage >= 0) {
        menu.AddSeparator();
        // The last remaining page cannot be deleted, the same rule that the Delete Page dialog
        // enforces.
        if (document_->PageCount() > 1) {
            char text[128];
            FormatBounded(text, sizeof text, "Delete '%s'", document_->GetPageName(pressedPage));
            menu.AddItem(pagecmd::DeletePage, text);
        }
        menu.AddItem(pagecmd::RenamePage, "Rename...");
    }
    const int command = menu.TrackPopup(ClientToScreen(platform::Point{p.x + 4, p.y - 5}));
    switch (command) {
    case pagecmd::AddPage:
    case pagecmd::AddTextPage:
    case pagecmd::AddInfoPage:
        // The command's distance from AddPage is passed on as the sort of page, so the three Add
        // ids must stay consecutive and in this order.
        document_->InsertPage(pg_strip.insertIndex, command - pagecmd::AddPage, nullptr, 1);
        break;
    case pagecmd::DeletePage:
        // The undo step has to be taken while the page still exists.
        document_->PushUndoWithSelection("Delete Page");
        if (document_->DeletePage(pressedPage)) document_->AfterPagesRemoved();
        break;
    case pagecmd::RenamePage: document_->RenamePage(pressedPage); break;
    default: break;
    }
}

// ---- the window class ------------------------------------------------------------------------

namespace {
bool pg_classRegistered = false;
}

// Only sets the flag, so a repeated call changes nothing and the answer is true each time.
bool RegisterTabStripClass() {
    pg_classRegistered = true;
    return true;
}

void UnregisterTabStripClass() { pg_classRegistered = false; }
