/*
 * Puts several result windows and schematic pages on one sheet, either printed directly or
 * arranged first in a preview dialog. BuildAnalysisPrintItems collects items that point at the
 * selection flags and placements inside the documents, so tiling, dragging and list choices write
 * straight into them. Placements are fractions of the sheet. DrawAnalysisItems turns them into
 * device rectangles and draws in vector order, for the preview box and the print job alike. The
 * dialog's frames and mouse hit tests use the rectangles left by the last draw, so they depend on
 * a paint having happened.
 */
#include "schematic/plotpreview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/port.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "schematic/printjob.h"
#include "schematic/printchoice.h"
#include "schematic/printlayout.h"
#include "schematic/printpreview.h"
#include "schematic/schprint.h"
#include "schematic/titleblock.h"
#include "shell/document.h"
#include "shell/drawcontext.h"

namespace pl = plotpreview;
using platform::ControlKind;
using platform::Rect;

namespace {

// Does nothing when asked to close the limits window, so the dialog can make the call on opening
// without first asking whether there are analysis windows.
class pl_NoAnalysisWindows final : public AnalysisPreviewPort {
public:
    void CloseLimitsWindow() override {}
};

PortSlot<AnalysisPreviewPort, pl_NoAnalysisWindows> pl_analysis{"AnalysisPreviewPort", PortFill::kAtStartup};

// The paper analysis windows print on, in printer pixels: its whole size and
// the unprintable border at its left and top.
struct pl_PaperShape {
    platform::Size physical;
    platform::Point offset;
};

// Width and height in the setup describe the upright sheet and are swapped for landscape. At 254
// pixels per inch there are 10 dots per mm, so 210 x 297 mm in landscape becomes 2970 x 2100
// pixels. The single margin serves as both the left and the top offset.
pl_PaperShape pl_Paper() {
    const platform::PageSetup setup = SchematicPageSetup();
    const double dots = setup.pixelsPerInch / 25.4;
    const double wide = setup.landscape ? setup.heightMm : setup.widthMm;
    const double high = setup.landscape ? setup.widthMm : setup.heightMm;
    const int margin = int(std::lround(setup.marginMm * dots));
    return pl_PaperShape{platform::Size{int(std::lround(wide * dots)), int(std::lround(high * dots))},
                         platform::Point{margin, margin}};
}

// The windows that print beside the schematic.
bool pl_TakesPart(int kind) {
    switch (kind) {
    case kDocAnalysisPlot:
    case kDocMonteCarlo:
    case kDoc3DPlot:
    case kDocFilter:
    case kDocCurvePlot:
    case kDocPerformance:
    case kDocFFT: return true;
    default: return false;
    }
}

// Left and top belong to the rectangle, right and bottom do not: from 0 to 10, x = 9 is inside and
// x = 10 is outside. Adjoining tiles therefore never both claim a point.
bool pl_Contains(const Rect& r, platform::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The result indexes the per-kind flags, placements and file settings, so a kind outside 0 to 3 is
// pulled to the nearest end instead of reading past them.
int pl_Kind(int kind) { return std::clamp(kind, 0, 3); }

platform::DialogDesc pl_Description() {
    platform::DialogDesc d;
    d.caption = "Printer Preview";
    d.cx = 480;
    d.cy = 340;
    d.controls = {
        {ControlKind::ListBox, pl::Items, "", 6, 6, 170, 46, platform::style::MultiSelect},
        {ControlKind::DefaultButton, pl::Print, "&Print...", 182, 6, 50, 14, 0},
        {ControlKind::Button, pl::Setup, "&Setup...", 182, 24, 50, 14, 0},
        {ControlKind::Button, pl::Tile, "&Tile", 236, 6, 50, 14, 0},
        {ControlKind::Button, pl::All, "&All", 236, 24, 50, 14, 0},
        {ControlKind::Button, pl::Close, "&Close", 290, 6, 50, 14, 0},
        {ControlKind::CheckBox, pl::AutoTile, "Auto Tile", 346, 6, 110, 10, 0},
        {ControlKind::CheckBox, pl::PrintBackground, "Print Background", 346, 20, 110, 10, 0},
        {ControlKind::CheckBox, pl::BlackBorder, "Black Border", 346, 34, 110, 10, 0},
    };
    return d;
}

// The whole sheet for a window that was never placed.
void pl_PlaceNew(double* placement, CCirDoc* circuit) {
    // A right edge of 0 stands for "never placed", so a placement with any other right edge is
    // left as it is. The new values land in the document's own storage, which is why the circuit
    // is marked changed.
    if (placement[2] != 0) return;
    placement[0] = placement[1] = 0;
    placement[2] = placement[3] = 1;
    if (circuit) circuit->MarkDirty();
}

}  // namespace

// Child window showing the sheet. It holds no state of its own and hands painting and mouse events
// to the dialog, which must outlive it.
class cpl_PageBox final : public platform::Window {
public:
    explicit cpl_PageBox(CPlotPrintPreviewDlg& owner) : owner_(owner) {}
    // Destroyed here, while the overrides of this class are still in force, and not later in the
    // base destructor.
    ~cpl_PageBox() override { Destroy(); }

protected:
    void OnPaint(platform::DrawSurface& surface, const platform::Rect&) override { owner_.PaintPageBox(surface); }
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned) override {
        owner_.BoxMouseDown(button, p);
    }
    void OnMouseMove(platform::Point p, unsigned) override { owner_.BoxMouseMove(p); }
    void OnMouseUp(platform::MouseButton button, platform::Point, unsigned) override {
        // Only the left button ends a drag, since only the left button starts one.
        if (button == platform::MouseButton::Left) owner_.BoxMouseUp();
    }
    // Losing the capture ends the drag just as a release does; otherwise the item would go on
    // following the mouse with no button held.
    void OnCaptureLost() override { owner_.BoxMouseUp(); }

private:
    CPlotPrintPreviewDlg& owner_;
};

// Walks the document list once. The circuit contributes its schematic pages at its own place in
// that list, other windows contribute themselves if they have a view, and an owner that is no
// circuit is left out. The vector order is also the drawing order, later items on top. The items
// keep pointers into documents and page records, so they must not be used after those go away.
std::vector<AnalysisPrintItem> BuildAnalysisPrintItems(CDoc* owner, int kind) {
    std::vector<AnalysisPrintItem> items;
    auto* circuit = dynamic_cast<CCirDoc*>(owner);
    const int k = pl_Kind(kind);
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) {
        if (circuit && d == circuit) {
            for (int p = 0; p < circuit->pageCount; ++p) {
                PageRecord& page = circuit->pages[p];
                if (page.kind != kPageSchematic) continue;
                items.push_back({circuit, p, &page.printPreview[k], page.printRange[k], {}});
            }
        } else if (d != owner && d->MainView() && pl_TakesPart(d->Kind())) {
            items.push_back({d, -1, &d->printSelected[k], d->printPlacement[k], {}});
        }
    }
    // Windows carry page -1 and the first page is 0, so the test page <= 0 below picks both, while
    // a schematic page with index 2 stays unselected.
    bool any = false;
    for (AnalysisPrintItem& item : items) {
        pl_PlaceNew(item.placement, circuit);
        any |= *item.selected != 0;
    }
    // Nothing chosen yet: the plot windows and the first page.
    if (!any)
        for (AnalysisPrintItem& item : items) *item.selected = item.page <= 0 ? 1 : 0;
    return items;
}

// Makes one cell per item, unselected ones included, so that cell i and item i stay matched when
// the results are copied back. Unselected items keep their old placement. Selected ones have
// theirs overwritten in the document.
int TileAnalysisItems(std::vector<AnalysisPrintItem>& items) {
    std::vector<PrintItem> cells;
    for (const AnalysisPrintItem& item : items) cells.push_back({*item.selected != 0, {}});
    const int rows = TilePrintItems(cells);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!cells[i].selected) continue;
        const PrintPlacement& p = cells[i].placement;
        double* out = items[i].placement;
        out[0] = p.left, out[1] = p.top, out[2] = p.right, out[3] = p.bottom;
    }
    return rows;
}

// False for just one combination: a real circuit, no border, and the background preference on. A
// null or non-circuit document fails the cast and gives true.
bool AnalysisItemsClipOverlaps(const CDoc* circuit, bool border) {
    return !dynamic_cast<const CCirDoc*>(circuit) || border || !Prefs().printBackground;
}

// Works in two passes, first mapping every selected placement to a rectangle, then drawing. The
// first pass also runs when `only` names a single item, because that item must still be clipped by
// the later ones, which are drawn in other calls.
void DrawAnalysisItems(CDrawContext& dc, std::vector<AnalysisPrintItem>& items, const Rect& area, bool border,
                       bool clipOverlaps, int only) {
    if (!dc.surface) return;
    // One pixel is kept free on each side. DragArea insets by the same amount, so mouse positions
    // and drawn rectangles share one scale.
    const Rect inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    // Every rectangle first: an item is clipped by those drawn after it.
    for (AnalysisPrintItem& item : items) {
        if (!*item.selected || !item.document) continue;
        const double* p = item.placement;
        item.rect = MapPlacement(inner, PrintPlacement{p[0], p[1], p[2], p[3]});
    }
    for (size_t i = 0; i < items.size(); ++i) {
        AnalysisPrintItem& item = items[i];
        if (only >= 0 && i != size_t(only)) continue;
        if (!*item.selected || !item.document || item.rect.IsEmpty()) continue;
        platform::DrawSurface& s = *dc.surface;
        s.SaveState();
        s.IntersectClipRect(item.rect);
        if (clipOverlaps) {
            // Only later items are cut out, since they lie on top. The cutting comes before the
            // white fill, so the fill stays off their area too.
            for (size_t j = i + 1; j < items.size(); ++j)
                if (*items[j].selected && items[j].document && !items[j].rect.IsEmpty())
                    s.ExcludeClipRect(items[j].rect);
            s.FillRect(item.rect, platform::MakeColor(255, 255, 255));
        }
        CDoc& doc = *item.document;
        // Gives the document the rectangle to draw in. It points into the vector, so it is set
        // back to null right after drawing and before anything can reorder or free the items.
        doc.fixedPageRect = &item.rect;
        if (item.page >= 0) {
            // The cast holds because only items built from the circuit get a page of 0 or more.
            DrawSchematicPageInRect(dc, static_cast<CCirDoc&>(doc), item.page, item.rect);
        } else if (CMDIView* view = doc.MainView()) {
            view->DrawPrintout(dc);
        }
        doc.fixedPageRect = nullptr;
        s.RestoreState();
        // The frame is drawn after the clip has been restored, so it is complete even where the
        // item is overlapped. A later item drawn with clipping then paints over the covered part.
        if (border) {
            s.SaveState();
            s.FrameRect(item.rect, platform::BrushDesc::Solid(platform::MakeColor(0, 0, 0)));
            s.RestoreState();
        }
    }
}

// The steps depend on their order: the output file is prepared, the job begun with the resulting
// settings, the items drawn, the job ended and the output installed. Each early exit returns
// false, and having nothing selected returns before any of it starts.
bool PrintAnalysisItems(std::vector<AnalysisPrintItem>& items, const platform::PrintSettings& given, bool border,
                        platform::Window* owner, bool clipOverlaps) {
    if (std::none_of(items.begin(), items.end(), [](const AnalysisPrintItem& i) { return *i.selected != 0; }))
        return false;
    RegisterPrintMessages();
    platform::PrintSettings settings = given;
    // The orientation comes from the kept printer choice and overrides whatever the caller's
    // settings say.
    settings.page.landscape = PrintOrientation() == kPrintLandscape;
    PrintOutputFile output(given.outputFile);
    platform::PrintJob job;
    // Prepare gets a pointer to the working copy and may change it, so it has to run before the
    // job begins with those settings. `given` stays untouched for the messages and the target
    // name.
    if (!output.Prepare(&settings)) {
        Reporter().Report(Message(kResultWriteError).Args(given.outputFile.c_str()));
        return false;
    }
    if (!job.Begin(settings)) {
        Reporter().Report(Message(kMsgUnablePrintJob));
        return false;
    }
    // One window alone names the job; several print as the analysis.
    std::string name = "Analysis";
    if (std::count_if(items.begin(), items.end(), [](const AnalysisPrintItem& i) { return *i.selected != 0; }) == 1)
        for (const AnalysisPrintItem& item : items)
            if (*item.selected && item.document) name = item.document->PathName();
    PrintProgress progress(owner, name, PrintTargetName(given));
    {
        // The context refers to the job's page, so this block closes it before the job is ended or
        // aborted.
        CDrawContext dc(&job.Page());
        dc.monochrome = settings.color ? 0 : 1;
        const platform::Size size = job.Page().DeviceSize();
        // Window by window, so that a cancel is seen between them.
        std::vector<int32_t> chosen;
        // The selection flags live in the documents, so the choice is copied once before the loop.
        // DrawAnalysisItems still looks at the live flags, so an item deselected meanwhile is not
        // drawn.
        for (AnalysisPrintItem& item : items) chosen.push_back(*item.selected);
        for (size_t i = 0; i < items.size() && !progress.Cancelled(); ++i) {
            if (!chosen[i] || !items[i].document) continue;
            progress.ShowDocument(items[i].document->PathName());
            // Passes all items and the index of one. Drawing only that one leaves the overlaps as
            // they would be if all were drawn in a single call.
            DrawAnalysisItems(dc, items, Rect{0, 0, size.cx, size.cy}, border, clipOverlaps, int(i));
            progress.Continue();
        }
    }
    if (progress.Cancelled()) {
        job.Abort();
        return false;
    }
    // Install is reached only if End succeeded, so the output of a failed job is not installed.
    if (!job.End() || !output.Install()) {
        Reporter().Report(Message(kResultWriteError).Args(given.outputFile.c_str()));
        return false;
    }
    // The windows draw for the screen again; curve and filter windows, chosen
    // only while they are the active window, are not chosen for the next sheet.
    for (AnalysisPrintItem& item : items) {
        if (item.page >= 0 || !item.document) continue;
        if (item.document->MainView()) item.document->MainView()->Invalidate();
        if (item.document->Kind() == kDocCurvePlot || item.document->Kind() == kDocFilter) *item.selected = 0;
    }
    return true;
}

// Returns 0 for a null owner and also when the printer dialog is declined, so 0 does not prove
// that a sheet was printed.
int PrintAnalysisWindows(CDoc* owner, int kind) {
    if (!owner) return 0;
    std::vector<AnalysisPrintItem> items = BuildAnalysisPrintItems(owner, kind);
    const int k = pl_Kind(kind);
    auto* circuit = dynamic_cast<CCirDoc*>(owner);
    // Without Auto Tile the placements stored in the documents are used as they are.
    if (!circuit || circuit->fileSettings.printAutoTile[k]) TileAnalysisItems(items);
    const bool border = circuit && circuit->fileSettings.printBlackBorder[k] != 0;
    platform::PrintSettings settings = CircuitPrintSettings(*owner, "-analysis");
    if (!ConfirmPrinterDialog(&settings, nullptr)) return 0;
    return PrintAnalysisItems(items, settings, border, nullptr, AnalysisItemsClipOverlaps(owner, border)) ? 0
                                                                                                       : kResultShown;
}

AnalysisPreviewPort& AnalysisPreview() { return pl_analysis.Get(); }
AnalysisPreviewPort* InstallAnalysisPreview(AnalysisPreviewPort* port) { return pl_analysis.Install(port); }

// ---- the dialog ----------------------------------------------------------------------------

// No remembered position: the dialog fills the work area on every opening.
CPlotPrintPreviewDlg::CPlotPrintPreviewDlg(CDoc* circuit, int kind, platform::Window* parent)
    : CDialog2(pl::Dialog, static_cast<platform::Point*>(nullptr), parent),
      document_(circuit),
      circuit_(dynamic_cast<CCirDoc*>(circuit)),
      kind_(pl_Kind(kind)) {
    RegisterPrintMessages();
    SetDescription(pl_Description());
}

// Defined here and not in the header because destroying the unique_ptr needs the complete
// cpl_PageBox.
CPlotPrintPreviewDlg::~CPlotPrintPreviewDlg() = default;

// Without a circuit there is nowhere to keep the setting, so tiling counts as on and the border
// below as off.
bool CPlotPrintPreviewDlg::AutoTileOn() const { return !circuit_ || circuit_->fileSettings.printAutoTile[kind_]; }
bool CPlotPrintPreviewDlg::BorderOn() const { return circuit_ && circuit_->fileSettings.printBlackBorder[kind_]; }

// The page box is created last. Any size change before that, such as from the Move below, finds no
// box and LayoutPageBox returns early, so the layout is called explicitly at the end.
bool CPlotPrintPreviewDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    AnalysisPreview().CloseLimitsWindow();
    if (platform::Application* app = platform::Application::Instance()) {
        const platform::Rect work = app->Metrics().workArea;
        if (work.Width() > 0 && work.Height() > 0) Move(work);
    }
    items_ = BuildAnalysisPrintItems(document_, kind_);
    for (size_t i = 0; i < items_.size(); ++i) {
        const AnalysisPrintItem& item = items_[i];
        std::string line = item.document->PathName();
        if (item.page >= 0) {
            const char* name = circuit_->pages[item.page].name;
            const std::string path = circuit_->PathName();
            // A page is listed as file name and page name, such as "amp.cir:Main". If the path has
            // no slash, npos + 1 wraps to 0 and the whole path is kept.
            line = path.substr(path.find_last_of('/') + 1) + ":" + (name ? name : "");
        }
        const int at = Add(pl::Items, line.empty() ? "Window" : line);
        // Each line remembers the index of its item. Code must go through this value, because
        // BringToFront reorders the items but not the lines.
        SetItemData(pl::Items, at, intptr_t(i));
        SetItemSelected(pl::Items, at, *item.selected != 0);
    }
    SetCheck(pl::AutoTile, AutoTileOn() ? 1 : 0);
    // Both settings are stored in the circuit, so their boxes are disabled when there is none.
    EnableControl(pl::AutoTile, circuit_ != nullptr);
    EnableControl(pl::BlackBorder, circuit_ != nullptr);
    SetCheck(pl::PrintBackground, Prefs().printBackground ? 1 : 0);
    SetCheck(pl::BlackBorder, BorderOn() ? 1 : 0);
    box_ = std::make_unique<cpl_PageBox>(*this);
    box_->Create(this, platform::Rect{0, 0, 10, 10}, "", platform::StyleVisible);
    box_->SetBackgroundColor(platform::MakeColor(192, 192, 192));
    LayoutPageBox();
    return true;
}

void CPlotPrintPreviewDlg::OnSize(int width, int height) {
    CDialog2::OnSize(width, height);
    // The sheet grows with the dialog, which fills the desktop.
    LayoutPageBox();
}

// Called after creation, after resizing and after printer setup, since either the space or the
// paper may have changed. Does nothing until the box exists.
void CPlotPrintPreviewDlg::LayoutPageBox() {
    if (!box_ || !box_->Exists()) return;
    // Controls along the top; the sheet centred below them.
    const int m = std::max(GetItemRect(pl::Items).bottom, GetItemRect(pl::BlackBorder).bottom) + 4;
    // `m` is both the top of the sheet's space and its side margin. With m = 100 and a client area
    // of 1000 x 800, the space is 800 x 690 and 10 pixels stay free below. A fitted box 500 wide
    // then starts at x = 100 + 150 = 250.
    const platform::Size client = PanelSize();
    const int a = client.cx - 2 * m, b = client.cy - m - 10;
    const platform::Size box = FitPageBox(platform::Size{a, b}, pl_Paper().physical);
    const int x = m + (a - box.cx) / 2, y = m + (b - box.cy) / 2;
    box_->Move(platform::Rect{x, y, x + std::max(1, box.cx), y + std::max(1, box.cy)});
    box_->Invalidate();
}

platform::Rect CPlotPrintPreviewDlg::PageBoxRect() const {
    return box_ && box_->Exists() ? box_->ClientRect() : platform::Rect{};
}

Rect CPlotPrintPreviewDlg::PrintableArea() const {
    const Rect box = PageBoxRect();
    const pl_PaperShape paper = pl_Paper();
    // The margin rectangle is computed from the box size alone, so the box origin is added
    // afterwards.
    const Rect r = PreviewMarginRect(platform::Size{box.Width(), box.Height()}, paper.physical, paper.offset, 0);
    return Rect{box.left + r.left, box.top + r.top, box.left + r.right, box.top + r.bottom};
}

// The order matters: tiling sets the placements, drawing turns them into rectangles, and the
// handles are then drawn from those rectangles.
void CPlotPrintPreviewDlg::PaintPageBox(platform::DrawSurface& surface) {
    const Rect box = PageBoxRect();
    surface.FillRect(box, platform::MakeColor(255, 255, 255));
    // The paper's printable area, dotted: the windows are placed inside it.
    const Rect area = PrintableArea();
    surface.SaveState();
    platform::PenDesc edge = platform::PenDesc::Solid(platform::MakeColor(0, 0, 0));
    edge.style = platform::PenStyle::Dot;
    surface.SetPen(edge);
    surface.Line(area.left, area.top, area.right - 1, area.top);
    surface.Line(area.right - 1, area.top, area.right - 1, area.bottom - 1);
    surface.Line(area.right - 1, area.bottom - 1, area.left, area.bottom - 1);
    surface.Line(area.left, area.bottom - 1, area.left, area.top);
    surface.RestoreState();
    // Tiling again on each paint lets a changed selection take effect through a plain Repaint. It
    // overwrites the stored placements, so they still hold the last tiling when Auto Tile is
    // switched off.
    if (AutoTileOn()) TileAnalysisItems(items_);
    CDrawContext dc(&surface);
    DrawAnalysisItems(dc, items_, area, BorderOn(), AnalysisItemsClipOverlaps(circuit_, BorderOn()));
    if (AutoTileOn()) return;
    // Placed by hand: each window's frame with the handles that resize it.
    surface.SaveState();
    platform::PenDesc dotted = platform::PenDesc::Solid(platform::MakeColor(0, 0, 128));
    dotted.style = platform::PenStyle::Dot;
    const platform::Color handle = platform::MakeColor(0, 0, 128);
    for (const AnalysisPrintItem& item : items_) {
        if (!*item.selected || item.rect.IsEmpty()) continue;
        const Rect& r = item.rect;
        surface.SetPen(dotted);
        surface.Line(r.left, r.top, r.right - 1, r.top);
        surface.Line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
        surface.Line(r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
        surface.Line(r.left, r.bottom - 1, r.left, r.top);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // Eight handles, at the corners and the middles of the sides. Each is a 5 x 5 square,
        // since the right and bottom bounds are exclusive: at x = 50 it covers 48 to 52.
        for (const platform::Point at : {platform::Point{r.left, r.top}, platform::Point{r.left, cy},
                                         platform::Point{r.left, r.bottom}, platform::Point{cx, r.top},
                                         platform::Point{cx, r.bottom}, platform::Point{r.right, r.top},
                                         platform::Point{r.right, cy}, platform::Point{r.right, r.bottom}})
            surface.FillRect(Rect{at.x - 2, at.y - 2, at.x + 3, at.y + 3}, handle);
    }
    surface.RestoreState();
}

Rect CPlotPrintPreviewDlg::DragArea() const {
    const Rect box = PrintableArea();
    return Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
}

int CPlotPrintPreviewDlg::ItemAt(platform::Point p, unsigned* edges) const {
    *edges = 0;
    // Handles of all selected items are tried before any interior, so a window can still be
    // resized by a handle that lies under another window.
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!*items_[i].selected || items_[i].rect.IsEmpty()) continue;
        if (const unsigned e = HitPlacementHandle(items_[i].rect, p)) {
            *edges = e;
            return int(i);
        }
    }
    // The topmost window, drawn last, takes a click inside it.
    for (size_t i = items_.size(); i-- > 0;)
        if (*items_[i].selected && pl_Contains(items_[i].rect, p)) return int(i);
    return -1;
}

void CPlotPrintPreviewDlg::BoxMouseDown(platform::MouseButton button, platform::Point p) {
    // Any press drops a drag in progress, so BringToFront cannot leave the drag index pointing at
    // a different item.
    dragItem_ = -1;
    // With Auto Tile on, the next paint would overwrite a placement changed by hand.
    if (AutoTileOn()) return;
    unsigned edges = 0;
    const int hit = ItemAt(p, &edges);
    if (hit < 0) return;
    if (button == platform::MouseButton::Right) {
        BringToFront(size_t(hit));
        return;
    }
    if (button != platform::MouseButton::Left) return;
    dragItem_ = hit;
    dragEdges_ = edges;
    dragLast_ = p;
    // Capture keeps mouse messages coming when the pointer leaves the box, so a release outside it
    // still ends the drag.
    if (box_ && box_->Exists()) box_->SetCapture();
}

void CPlotPrintPreviewDlg::BoxMouseMove(platform::Point p) {
    if (dragItem_ < 0 || size_t(dragItem_) >= items_.size()) return;
    const Rect area = DragArea();
    // Positions outside the area are ignored and dragLast_ stays put. When the pointer comes back,
    // a move makes up the whole distance since the last accepted point.
    if (area.Width() <= 0 || area.Height() <= 0 || !pl_Contains(area, p)) return;
    double* stored = items_[size_t(dragItem_)].placement;
    PrintPlacement placement{stored[0], stored[1], stored[2], stored[3]};
    // Resizing puts the dragged edges at the pointer's absolute position: 100 pixels into an area
    // 400 wide gives 0.25. Moving uses the distance since the last event instead: 20 pixels give
    // 0.05.
    if (dragEdges_) {
        ResizePlacement(placement, dragEdges_, double(p.x - area.left) / area.Width(),
                        double(p.y - area.top) / area.Height());
    } else {
        MovePlacement(placement, double(p.x - dragLast_.x) / area.Width(), double(p.y - dragLast_.y) / area.Height());
        dragLast_ = p;
    }
    stored[0] = placement.left, stored[1] = placement.top, stored[2] = placement.right, stored[3] = placement.bottom;
    if (circuit_) circuit_->MarkDirty();
    Repaint();
}

void CPlotPrintPreviewDlg::BoxMouseUp() {
    if (dragItem_ < 0) return;
    // Cleared before the capture is released. If the release reports a lost capture, the nested
    // call returns at the check above.
    dragItem_ = -1;
    if (box_ && box_->Exists() && box_->HasCapture()) box_->ReleaseCapture();
    Repaint();
}

// Moves the item to the end of the vector, which puts it on top. The new order lasts only as long
// as this dialog, as the items are rebuilt from the document list each time.
void CPlotPrintPreviewDlg::BringToFront(size_t index) {
    if (index >= items_.size()) return;
    AnalysisPrintItem moved = items_[index];
    items_.erase(items_.begin() + std::ptrdiff_t(index));
    items_.push_back(moved);
    // The list lines follow their items.
    const intptr_t last = intptr_t(items_.size() - 1);
    // With three items and index 0, the line for 0 now refers to 2, and those for 1 and 2 to 0 and
    // 1. Lines below the index keep their value.
    for (int line = 0; line < Count(pl::Items); ++line) {
        const intptr_t at = GetItemData(pl::Items, line);
        if (at == intptr_t(index)) SetItemData(pl::Items, line, last);
        else if (at > intptr_t(index)) SetItemData(pl::Items, line, at - 1);
    }
    Repaint();
}

void CPlotPrintPreviewDlg::Repaint() {
    if (box_ && box_->Exists()) box_->Invalidate();
}

void CPlotPrintPreviewDlg::OnControl(int id, platform::Notify what) {
    if (id == pl::Items && what == platform::Notify::SelChanged) {
        for (AnalysisPrintItem& item : items_) *item.selected = 0;
        // The flags are rebuilt from scratch out of the list selection, going through the item
        // data because line and item order can differ.
        for (int line : GetSelectedItems(pl::Items)) *items_[size_t(GetItemData(pl::Items, line))].selected = 1;
        Repaint();
        return;
    }
    if (what != platform::Notify::Clicked) return;
    switch (id) {
    case pl::All:
        for (int line = 0; line < Count(pl::Items); ++line) SetItemSelected(pl::Items, line, true);
        // The flags are set here directly, so the result does not rely on the list reporting
        // selections made by code.
        for (AnalysisPrintItem& item : items_) *item.selected = 1;
        Repaint();
        return;
    case pl::Tile:
        // With Auto Tile on, the repaint does the tiling, so it is not done twice.
        if (!AutoTileOn()) TileAnalysisItems(items_);
        if (circuit_) circuit_->MarkDirty();
        Repaint();
        return;
    case pl::AutoTile:
        if (circuit_) circuit_->fileSettings.printAutoTile[kind_] = GetCheck(pl::AutoTile);
        Repaint();
        return;
    case pl::BlackBorder:
        if (circuit_) {
            circuit_->fileSettings.printBlackBorder[kind_] = GetCheck(pl::BlackBorder);
            circuit_->MarkDirty();
        }
        Repaint();
        return;
    case pl::PrintBackground:
        // This is a preference shared by all circuits, not a setting of this one, so the circuit
        // is not marked changed.
        Prefs().printBackground = GetCheck(pl::PrintBackground);
        Repaint();
        return;
    case pl::Setup:
        RunPrintSetup(this);
        // Setup can change the paper or its orientation, and with it the proportions of the sheet.
        LayoutPageBox();
        return;
    case pl::Print:
        if (document_) {
            platform::PrintSettings settings = CircuitPrintSettings(*document_, "-analysis");
            if (ConfirmPrinterDialog(&settings, this)) PrintAnalysisItems(items_, settings, BorderOn(), this, AnalysisItemsClipOverlaps(circuit_, BorderOn()));
        }
        return;
    case pl::Close: EndDialog(1); return;
    default: return;
    }
}

void RunAnalysisPrintPreview(CDoc* circuit, int kind, platform::Window* parent) {
    CPlotPrintPreviewDlg dialog(circuit, kind, parent);
    dialog.DoModal();
}
