// The wire layer: each wire of the page in its colour (its own, the circuit's
// wire colour, the selection or highlight colour, or the digital path's),
// with one pen per run of wires that share width and colour.
#include <algorithm>

#include "document/cirdoc.h"
#include "schematic/pagedraw.h"
#include "shell/colortable.h"
#include "shell/drawcontext.h"

namespace {

constexpr int wd_kHighlighted = 0x80;

}  // namespace

void DrawWires(PageDrawRequest& request, bool blockPass) {
    SchematicDrawState& st = *request.state;
    if (st.wiresOff) return;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    platform::DrawSurface& s = *dc.surface;
    int wireColor = doc.fonts.wire.color;
    if (request.view && AvoidBackgroundColor(st.background, &wireColor)) doc.fonts.wire.color = uint8_t(wireColor);
    const int defaultColor = st.monochrome ? st.monochromeColor : wireColor;
    const platform::PenDesc oldPen = s.GetPen();
    int lastColor = -2, lastWidth = -1;
    ForEachInRange(doc.objects.first, st.range.firstObject, st.range.lastObject, st.range.whole, [&](PoolItem* item) {
        if (item->type == kPoolItemDead) return;
        const auto& w = *static_cast<const SchematicObject*>(item);
        if (!w.IsWire() || w.page != request.page) return;
        const int sel = st.filter.Effective(w.state);
        if (!st.filter.Passes(w.state)) return;
        const int width = w.lineWeight;
        const int grow = width / 2 + 2;
        const platform::Rect box{std::min(w.x1, w.x2) * kGridUnit - grow, std::min(w.y1, w.y2) * kGridUnit - grow,
                                 std::max(w.x1, w.x2) * kGridUnit + grow, std::max(w.y1, w.y2) * kGridUnit + grow};
        const platform::Rect& v = st.visible;
        if (box.right < v.left || box.left > v.right || box.bottom < v.top || box.top > v.bottom) return;
        const int own = w.borderColor == kColorNone ? defaultColor : w.borderColor;
        int color = own, pen = width;
        bool selectionRule = false;
        if (st.drawMode == kSchDrawNormal) {
            if (sel & kObjectHighlighted) {
                color = doc.fonts.digitalPath.color;
            } else if ((sel & (kObjectSelected | wd_kHighlighted)) && st.SelectionShows()) {
                selectionRule = true;
                color = (sel & kObjectSelected) ? st.selectColor : doc.fonts.nodeHighlight.color;
                if (blockPass)
                    pen = width + 2;
                else if (st.blockSelect)
                    color = own;  // the block pass showed the selection underneath
            }
            if (blockPass && !selectionRule) return;
        } else {
            color = st.currentColor;
            pen = st.drawMode == kSchDrawErase && st.blockSelect ? width + 2 : width;
        }
        if (color != lastColor || pen != lastWidth) {
            platform::PenDesc p = platform::PenDesc::Solid(dc.GetColorValue(color), pen);
            s.SetPen(p);
            lastColor = color;
            lastWidth = pen;
        }
        s.Line(w.x1 * kGridUnit, w.y1 * kGridUnit, w.x2 * kGridUnit, w.y2 * kGridUnit);
    });
    s.SetPen(oldPen);
}
