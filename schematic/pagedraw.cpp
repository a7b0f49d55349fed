// The page draw: zoom steps, mapping, the draw filter, the colours of a draw,
// selection frames and handles, the box region and the order of the layers.
#include "schematic/pagedraw.h"

#include <algorithm>
#include <cmath>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "schematic/graphics.h"
#include "shell/drawcontext.h"

// ---- zoom -----------------------------------------------------------------------------

const double kZoomTable[kZoomSteps] = {8.0, 4.0, 8.0 / 3.0, 2.0, 4.0 / 3.0, 1.0, 2.0 / 3.0, 0.5, 0.25};

// Non-finite and huge values are refused first, because converting them to long would be
// undefined. Both sides are then cut to whole hundredths: 1.3333 and 4/3 both give 133, so index 4
// is found.
int ZoomTableIndex(double zoom) {
    if (!std::isfinite(zoom) || std::fabs(zoom) > 1e6) return -1;
    // Files keep zooms with few decimals: 0.6667 stands for 2/3.
    const long wanted = static_cast<long>(zoom * 100.0);
    for (int i = 0; i < kZoomSteps; ++i)
        if (static_cast<long>(kZoomTable[i] * 100.0) == wanted) return i;
    return -1;
}

double SnapZoomToTable(double zoom) {
    const int i = ZoomTableIndex(zoom);
    return i < 0 ? 1.0 : kZoomTable[i];
}

// The table runs from large zooms to small ones, so zooming in raises the index: 1.0 at index 5
// steps in to 2/3 and out to 4/3. The clamp makes a further step at either end return the same
// zoom.
double StepZoom(double zoom, bool zoomIn) {
    int i = ZoomTableIndex(zoom);
    if (i < 0) i = ZoomTableIndex(1.0);
    i = std::clamp(i + (zoomIn ? 1 : -1), 0, kZoomSteps - 1);
    return kZoomTable[i];
}

// Window over viewport equals the zoom, and only one of them moves away from 24. Zoom 8/3 gives 64
// over 24 and zoom 2/3 gives 24 over 36; with a base of 24 every zoom in the table comes out in
// whole numbers, so rounding costs nothing there.
ZoomExtents ExtentsForZoom(double zoom) {
    if (zoom == 0.0) zoom = 1.0;
    ZoomExtents e;
    if (zoom > 1.0) e.window = static_cast<int>(std::lround(24.0 * zoom));
    if (zoom < 1.0) e.viewport = static_cast<int>(std::lround(24.0 / zoom));
    return e;
}

// ---- filter -------------------------------------------------------------------------------

int DrawFilter::Set(int code) {
    // The two toggle codes return early and leave the mask, the wanted value and the selection
    // flags as an earlier call set them.
    if (code == kFilterPartsOnly) {
        partsOnly = !partsOnly;
        return partsOnly ? 1 : 0;
    }
    if (code == kFilterLabelErase) {
        const bool old = labelErase;
        labelErase = !labelErase;
        return old ? 1 : 0;
    }
    // Bits 4 and 16 are read apart from the low two bits: code 23 is 16 + 4 + 3, so it ignores the
    // selection, leaves out the box region and lets everything pass.
    ignoreSelection = (code & 4) != 0;
    boxRegion = (code & 16) == 0;
    if ((code & 3) == 3) {
        // With mask 0 and wanted 0, Passes compares 0 with 0 and accepts any selection byte.
        mask = 0;
        wanted = 0;
        return 0;
    }
    mask = 1;
    wanted = (code & 1) ? 1 : 0;
    return code;
}

// ---- geometry -----------------------------------------------------------------------------

platform::Rect VisibleCircuitRect(const platform::Rect& paneRect, double zoom, int originX, int originY) {
    // Only the pane's size counts, not its place in the window. A pane of 300 by 200 at zoom 2 and
    // origin (16, 8) gives {16, 8, 616, 408}, then {14, 6, 618, 410} after the inflation.
    const int w = paneRect.right - paneRect.left, h = paneRect.bottom - paneRect.top;
    platform::Rect r{originX, originY, static_cast<int>(w * zoom) + originX, static_cast<int>(h * zoom) + originY};
    return platform::Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
}

// The points go clockwise from the left top corner, and `out` needs room for each handle bit set
// in the mask. The outside flag moves the edges by 3 before the middles are taken: {0, 0, 10, 20}
// becomes {-3, -3, 13, 23}, with its middles at x 5 and y 10.
int SelectionHandlePoints(const platform::Rect& rect, unsigned mask, platform::Point* out) {
    platform::Rect r = rect;
    if (mask & kHandlesOutside) r = platform::Rect{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
    const int cx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const struct {
        unsigned bit;
        int x, y;
    } table[8] = {
        {kHandleLeftTop, r.left, r.top},         {kHandleCentreTop, cx, r.top},
        {kHandleRightTop, r.right, r.top},       {kHandleRightMiddle, r.right, my},
        {kHandleRightBottom, r.right, r.bottom}, {kHandleCentreBottom, cx, r.bottom},
        {kHandleLeftBottom, r.left, r.bottom},   {kHandleLeftMiddle, r.left, my},
    };
    int n = 0;
    for (const auto& h : table)
        if (mask & h.bit) out[n++] = platform::Point{h.x, h.y};
    return n;
}

platform::Rect PageObjectBounds(const CCirDoc& document, int page) {
    bool any = false;
    platform::Rect b{0, 0, 0, 0};
    // The first point replaces the zero rectangle instead of extending it; otherwise (0, 0) would
    // count as a point of every page.
    auto add = [&](int x, int y) {
        if (!any) {
            b = platform::Rect{x, y, x, y};
            any = true;
            return;
        }
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
    };
    for (PoolItem* i = document.objects.first; i; i = i->next) {
        // Dead items can still be linked in the list, so they are skipped before the cast and the
        // field reads.
        if (i->type == kPoolItemDead) continue;
        const auto* o = static_cast<const SchematicObject*>(i);
        if (o->page != page || o->objectKind == kObjectHidden) continue;
        add(o->x1, o->y1);
        // A component counts by its first point alone, so its shape may reach beyond the bounds;
        // other objects add both ends.
        if (!o->IsComponent()) add(o->x2, o->y2);
    }
    for (PoolItem* i = document.gridTexts.first; i; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        const auto* t = static_cast<const GridTextObject*>(i);
        if (t->page == page) add(t->x, t->y);
    }
    return b;
}

// ---- colours ------------------------------------------------------------------------------

bool AvoidBackgroundColor(int background, int* color) {
    // The comparison uses the colours in the table rows, not the indexes, so two indexes that show
    // the same colour also clash. Index 15 on a background of the same colour becomes 0. The
    // replacement itself is not checked again.
    if (!color || *color == kColorNone) return false;
    const ColorTableRow* bg = GetColorRow(background);
    const ColorTableRow* c = GetColorRow(*color);
    if (!bg || !c || bg->color != c->color) return false;
    *color ^= 15;
    return true;
}

namespace {

// What was selected before the draw; pd_BeginColours fills it and pd_EndColours puts it back.
struct pd_Saved {
    platform::PenDesc pen;
    platform::BrushDesc brush;
    platform::BackgroundMode mode = platform::BackgroundMode::Transparent;
};

// Colours of one page draw, and the pen and brush of the current colour.
pd_Saved pd_BeginColours(PageDrawRequest& request) {
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    // The background must be settled first, since each colour below is checked against it.
    st.background = request.view ? request.view->GetBackgroundColor(&dc) : doc.backgroundStyle.color;
    int select = doc.selectStyle.color;
    int digitalPath = doc.fonts.digitalPath.color;
    // The draw state has no field for the digital path colour, so a replacement is written into
    // the document's font. The select colour goes into the state only.
    if (AvoidBackgroundColor(st.background, &digitalPath)) doc.fonts.digitalPath.color = uint8_t(digitalPath);
    // The block colour is chosen before the check, so it too is kept apart from the background.
    if (st.blockSelect) select = doc.fonts.blockSelect.color;
    AvoidBackgroundColor(st.background, &select);
    st.selectColor = select;
    int box = doc.selectBoxStyle.color;
    if (AvoidBackgroundColor(st.background, &box)) doc.selectBoxStyle.color = uint8_t(box);
    st.boxColor = box;
    // A raster display never counts as monochrome here, whatever the context's flag says.
    st.monochrome = dc.monochrome != 0 && dc.technology != platform::kTechRasterDisplay;
    st.monochromeColor = kColorBlack;
    if (st.monochrome && request.view) request.view->MapColorForMonochrome(&dc, &st.monochromeColor);
    pd_Saved saved;
    saved.mode = dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    st.currentColor = st.drawMode == kSchDrawGhost ? kColorWhite : st.background;
    // The ghost is white drawn over the page; on a white page it takes the
    // colour white turns into there, as every colour that equals the
    // background does.
    if (st.drawMode == kSchDrawGhost) AvoidBackgroundColor(st.background, &st.currentColor);
    // Ghost and erase draws rely on this pen and brush: DrawFrameWithHandles selects no outline
    // pen of its own in those modes.
    saved.pen = dc.SelectPen(st.currentColor);
    saved.brush = dc.SelectBrush(st.currentColor);
    return saved;
}

void pd_EndColours(CDrawContext& dc, const pd_Saved& saved) {
    dc.SelectPenHandle(saved.pen);
    dc.SelectBrushHandle(saved.brush);
    dc.surface->SetBackgroundMode(saved.mode);
}

}  // namespace

// ---- frames and handles ---------------------------------------------------------------------

void DrawFrameWithHandles(PageDrawRequest& request, platform::Rect r, int flags, int color, unsigned mask) {
    CDrawContext& dc = *request.drawContext;
    const SchematicDrawState& st = *request.state;
    // Corners dragged past each other are swapped, so that left and top are the smaller values
    // before handle points are placed or pushed outward.
    if (mask & kHandlesNormalize) {
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
    }
    // The null brush keeps the outline from filling over what lies inside the frame.
    const platform::BrushDesc oldBrush = dc.SelectBrushHandle(GetNullBrush());
    platform::PenDesc oldPen;
    if (st.drawMode == kSchDrawNormal) oldPen = dc.SelectPen(color);
    if (flags & kFrameOutline) dc.surface->Rectangle(platform::Rect{r.left, r.top, r.right + 1, r.bottom + 1});
    if ((flags & kFrameHandles) && st.drawMode != kSchDrawGhost) {
        const int handleColor = st.drawMode == kSchDrawNormal ? color : st.currentColor;
        dc.SelectBrush(handleColor);
        dc.SelectPen(handleColor);
        // Handles keep their size on the screen whatever the zoom.
        int a = 2, b = 3;
        // Sizes are in circuit units, so they grow with the zoom: zoom 2 gives 4 and 6. At zoom
        // 0.25 both products truncate to 0, and the lower limit of 1 keeps the handle visible.
        if (!dc.IsPicture()) {
            a = std::max(1, static_cast<int>(2 * st.zoom));
            b = std::max(1, static_cast<int>(3 * st.zoom));
        }
        platform::Point points[8];
        const int n = SelectionHandlePoints(r, mask, points);
        for (int i = 0; i < n; ++i)
            dc.surface->Rectangle(
                platform::Rect{points[i].x - a, points[i].y - a, points[i].x + b + 1, points[i].y + b + 1});
    }
    dc.SelectBrushHandle(oldBrush);
    // Only normal mode replaced the pen by another colour. In erase mode the handles used the
    // current colour, which the pen already had.
    if (st.drawMode == kSchDrawNormal) dc.SelectPenHandle(oldPen);
}

void DrawBoxRegion(PageDrawRequest& request, const platform::Rect& box) {
    // Only a box that is a single point is dropped; one with no width but some height is still
    // drawn.
    if (box.left == box.right && box.top == box.bottom) return;
    const platform::Rect r{box.left * kGridUnit, box.top * kGridUnit, box.right * kGridUnit, box.bottom * kGridUnit};
    DrawFrameWithHandles(request, r, kFrameOutline | kFrameHandles, request.state->boxColor, kHandlesAllNormalized);
}

// ---- the page -------------------------------------------------------------------------------

namespace {

// What the graphic layer borrows from the page draw: frames with handles
// and attribute texts.
class pd_GraphicHooks : public GraphicLayerHooks {
public:
    // Keeps a reference, so the request must outlive the hooks; pd_DrawGraphicLayer holds both for
    // the length of one call.
    explicit pd_GraphicHooks(PageDrawRequest& request) : request_(request) {}
    void DrawHandles(CDrawContext&, platform::Point a, platform::Point b, unsigned mask, int colorIndex) override {
        DrawFrameWithHandles(request_, platform::Rect{a.x, a.y, b.x, b.y}, kFrameHandles, colorIndex, mask);
    }
    void DrawAttributeTexts(CDrawContext&, SchematicObject* object) override {
        if (object) DrawObjectAttributeTexts(request_, *object);
    }

private:
    PageDrawRequest& request_;
};

void pd_DrawGraphicLayer(PageDrawRequest& request) {
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    pd_GraphicHooks hooks(request);
    GraphicLayerRequest layer;
    layer.objects = &doc.objects;
    // A partial redraw passes on its stretch of the list. Without a first object there is nothing
    // to draw, and going on would leave the layer without limits.
    if (!st.range.whole) {
        if (!st.range.firstObject) return;
        layer.first = st.range.firstObject;
        layer.last = st.range.lastObject;
    }
    layer.page = request.page;
    layer.visible = st.visible;
    layer.drawMode = st.drawMode;
    layer.filterMask = st.filter.mask;
    layer.filterWanted = st.filter.wanted;
    layer.ignoreSelection = st.filter.ignoreSelection;
    // An analysis with the attribute dialog open is passed on as inactive, because the selection
    // shows then.
    layer.analysisActive = !st.SelectionShows();
    layer.selectColor = st.selectColor;
    layer.monochrome = st.monochrome;
    layer.monochromeColor = st.monochromeColor;
    layer.currentColor = st.currentColor;
    // Page draws map anisotropically, where pen widths need no printer scaling.
    layer.attributeTexts = (doc.displayFlags & kShowAttributeText) != 0;
    layer.hooks = &hooks;
    DrawGraphics(*request.drawContext, layer);
}

}  // namespace

bool DrawPage(PageDrawRequest& request) {
    if (!request.document || !request.state || !request.drawContext || !request.drawContext->surface) return false;
    CDrawContext& dc = *request.drawContext;
    platform::DrawSurface& s = *dc.surface;
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    // Zero is replaced in the request itself, so the layers that receive it also see 1.0.
    if (request.zoom == 0.0) request.zoom = 1.0;
    st.zoom = request.zoom;
    const bool picture = dc.IsPicture();
    if (!picture && (request.paneRect.right <= request.paneRect.left || request.paneRect.bottom <= request.paneRect.top))
        return false;

    // From here on every return must go through RestoreState, as the clip and mapping are changed
    // below.
    s.SaveState();
    // Clip to the pane first, in device pixels: the mapping is still 1:1 here.
    if (!picture) s.IntersectClipRect(request.paneRect);
    platform::Rect update = request.updateRect;
    s.SetMapMode(platform::MapMode::Anisotropic);
    if (picture) {
        // A picture holds the page at its natural size.
        s.SetWindowExt(platform::Size{24, 24});
        s.SetViewportExt(platform::Size{24, 24});
        s.SetWindowOrg(platform::Point{0, 0});
        st.windowDevice = true;
    } else {
        ZoomExtents e = ExtentsForZoom(request.zoom);
        if (request.fixedExtents) e = ZoomExtents{request.windowExtent, request.viewportExtent};
        s.SetWindowExt(platform::Size{e.window, e.window});
        s.SetViewportExt(platform::Size{e.viewport, e.viewport});
        st.windowDevice = request.deviceKind == platform::kTechRasterDisplay;
        if (st.windowDevice) s.SetViewportOrg(platform::Point{request.paneRect.left, request.paneRect.top});
        s.SetWindowOrg(platform::Point{request.originX, request.originY});
    }
    // The viewport origin now lies at the pane's corner, so the update rectangle is made relative
    // to it. Devices other than a display repaint their whole surface instead.
    if (st.windowDevice && !picture) {
        update = platform::Rect{update.left - request.paneRect.left, update.top - request.paneRect.top,
                                update.right - request.paneRect.left, update.bottom - request.paneRect.top};
    } else if (!st.windowDevice) {
        const platform::Size size = s.DeviceSize();
        update = platform::Rect{0, 0, size.cx, size.cy};
    }
    // The bounds are grid units and become circuit units; the extra 1200 leaves room for parts,
    // which the bounds count by one point. A right bound of 100 gives 800 + 1200 = 2000.
    if (picture) {
        const platform::Rect b = PageObjectBounds(doc, request.page);
        update = platform::Rect{0, 0, b.right * kGridUnit + 1200, b.bottom * kGridUnit + 1200};
    }
    if (update.right <= update.left || update.bottom <= update.top) {
        s.RestoreState();
        return false;
    }
    // Layers cull in circuit units. An update from 10 to 110 across, at zoom 2 and origin 100,
    // gives 118 to 322 with the margin of 2.
    const double z = picture ? 1.0 : request.zoom;
    st.visible = platform::Rect{static_cast<int>(update.left * z) + request.originX - 2,
                                static_cast<int>(update.top * z) + request.originY - 2,
                                static_cast<int>(update.right * z) + request.originX + 2,
                                static_cast<int>(update.bottom * z) + request.originY + 2};
    dc.RealizeProgramPalette();
    const pd_Saved saved = pd_BeginColours(request);

    if (st.filter.partsOnly) {
        DrawParts(request, false);
    } else if (!doc.protectedFile) {
        DrawGrid(request);
        // A ghost draw makes no block pass.
        const bool blocks = st.blockSelect && (st.drawMode == kSchDrawNormal || st.drawMode == kSchDrawErase);
        if (blocks) {
            DrawWires(request, true);
            DrawParts(request, true);
        }
        // Graphic objects lie under the wires and parts, above the selection blocks.
        pd_DrawGraphicLayer(request);
        // Erasing in block mode stops at the block pass; a normal draw adds the objects themselves
        // on top of their blocks.
        if (!blocks || st.drawMode == kSchDrawNormal) {
            DrawWires(request, false);
            DrawParts(request, false);
        }
        DrawGridTexts(request);
        // A left edge of -1 means there is no select box. The box counts as selected: filter codes
        // 1 and 3 draw it, code 2 does not.
        if (st.SelectionShows() && !st.filter.ignoreSelection && st.filter.boxRegion && doc.selectBox.left != -1 &&
            (st.filter.mask & 1) == st.filter.wanted)
            DrawBoxRegion(request, doc.selectBox);
        // At rest the node layer belongs to the normal draw; during a drag it is drawn only in the
        // erase pass, and never as a ghost.
        if ((!st.moving && st.drawMode == kSchDrawNormal) || (st.moving && st.drawMode == kSchDrawErase))
            DrawNodeLayer(request);
        DrawSheetBorders(request);
    }
    // The old pen, brush and mode go back before the surface state is restored, the reverse of the
    // order in which they were set.
    pd_EndColours(dc, saved);
    s.RestoreState();
    return true;
}
