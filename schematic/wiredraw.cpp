// The wire layer: each wire of the page in its colour (its own, the circuit's
// wire colour, the selection or highlight colour, or the digital path's),
// with one pen per run of wires that share width and colour.
#include <algorithm>
#include <vector>

#include "document/cirdoc.h"
#include "document/nodes.h"
#include "schematic/pagedraw.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"

namespace {

constexpr int wd_kHighlighted = kNodeHighlightBit;

// Whether a point lies on a wire's segment, ends included.
bool wd_OnWire(const SchematicObject& w, int x, int y) {
    // The cross product is zero only on the line through both ends. For a wire from (0,0) to
    // (4,2), point (2,1) gives 4*1 - 2*2 = 0, while (2,2) gives 4.
    const long dx = w.x2 - w.x1, dy = w.y2 - w.y1;
    if (dx * (y - w.y1) - dy * (x - w.x1) != 0) return false;
    // Being on the line is not enough: (6,3) also gives zero for that wire but lies past its end,
    // and the range test rejects it.
    return x >= std::min(w.x1, w.x2) && x <= std::max(w.x1, w.x2) && y >= std::min(w.y1, w.y2) &&
           y <= std::max(w.y1, w.y2);
}

}  // namespace

// Draws the wires in one of two passes. With blockPass set, only selected or node-highlighted
// wires are drawn, two units wider than normal; the ordinary pass then draws them in their own
// colour on top, leaving the selection visible as an edge.
void DrawWires(PageDrawRequest& request, bool blockPass) {
    SchematicDrawState& st = *request.state;
    if (st.wiresOff) return;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    platform::DrawSurface& s = *dc.surface;
    int wireColor = doc.fonts.wire.color;
    // With a view, an adjusted colour is written back to the document, so it outlasts this draw.
    if (request.view && AvoidBackgroundColor(st.background, &wireColor)) doc.fonts.wire.color = uint8_t(wireColor);
    const int defaultColor = st.monochrome ? st.monochromeColor : wireColor;
    const platform::PenDesc oldPen = s.GetPen();
    // No pen has a width of -1, so the first wire drawn sets the pen.
    int lastColor = -2, lastWidth = -1;
    ForEachInRange(doc.objects.first, st.range.firstObject, st.range.lastObject, st.range.whole, [&](PoolItem* item) {
        if (item->type == kPoolItemDead) return;
        const auto& w = *static_cast<const SchematicObject*>(item);
        if (!w.IsWire() || w.page != request.page) return;
        const int sel = st.filter.Effective(w.state);
        if (!st.filter.Passes(w.state)) return;
        const int width = w.lineWeight;
        // The margin covers half the pen even in the wider block pass. A wire of width 3 is drawn
        // 5 wide there, reaching 2.5 to each side, and grow is 1 + 2 = 3.
        const int grow = width / 2 + 2;
        const platform::Rect box{std::min(w.x1, w.x2) * kGridUnit - grow, std::min(w.y1, w.y2) * kGridUnit - grow,
                                 std::max(w.x1, w.x2) * kGridUnit + grow, std::max(w.y1, w.y2) * kGridUnit + grow};
        const platform::Rect& v = st.visible;
        if (box.right < v.left || box.left > v.right || box.bottom < v.top || box.top > v.bottom) return;
        const int own = w.borderColor == kColorNone ? defaultColor : w.borderColor;
        int color = own, pen = width;
        bool selectionRule = false;
        if (st.drawMode == kSchDrawNormal) {
            // The digital path's colour wins over selection. As it leaves selectionRule false,
            // such a wire is skipped in the block pass.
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
            // Erasing with block selection uses the wider pen, so that the edge drawn by the block
            // pass is covered too.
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

// ---- node highlighting -----------------------------------------------------------------------

std::vector<int> NodesTouchedBy(const CCirDoc& document, const SchematicObject& object) {
    // Gathers the object's connection points, a part's pins or a wire's two ends, then lists each
    // node whose wires pass through one of them on the same page. A wire object finds itself here,
    // so its own node is included. The list has no duplicates, stops growing at
    // kMaxHighlightNodes, and holds a single -1 when nothing is touched.
    std::vector<SchPoint> points;
    if (object.IsComponent()) {
        const int count = GetComponentPinCount(&object);
        for (int i = 0; i < count; ++i) points.push_back(GetPinPosition(&object, i));
    } else if (object.IsWire()) {
        points.push_back(SchPoint{object.x1, object.y1});
        points.push_back(SchPoint{object.x2, object.y2});
    }
    std::vector<int> nodes;
    for (const SchPoint& p : points)
        for (PoolItem* i = document.objects.first; i && nodes.size() < size_t(kMaxHighlightNodes); i = i->next) {
            if (i->type == kPoolItemDead) continue;
            const auto& w = *static_cast<const SchematicObject*>(i);
            if (!w.IsWire() || w.page != object.page || !wd_OnWire(w, p.x, p.y)) continue;
            if (std::find(nodes.begin(), nodes.end(), w.wireNode) == nodes.end()) nodes.push_back(w.wireNode);
        }
    if (nodes.empty()) nodes.push_back(-1);
    return nodes;
}

// With an object, the nodes come from what it touches and the node argument is merely remembered
// in highlightedNode. Without one, the given node is used alone.
bool HighlightNodeOf(CCirDoc& document, CMDIView* view, int node, const SchematicObject* object) {
    const std::vector<int> nodes = object ? NodesTouchedBy(document, *object) : std::vector<int>{node};
    document.highlightedNode = node;
    // The value -1 means no node and matches nothing, so calling with node -1 and no object clears
    // every wire's and node name's highlight.
    auto listed = [&nodes](int n) { return n != -1 && std::find(nodes.begin(), nodes.end(), n) != nodes.end(); };
    bool changed = false;
    for (PoolItem* i = document.objects.first; i; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        auto& w = *static_cast<SchematicObject*>(i);
        if (!w.IsWire()) continue;
        const uint8_t before = w.state;
        // The object itself is left without the bit, even though its node is usually in the list.
        if (&w != object && listed(w.wireNode))
            w.state |= kNodeHighlightBit;
        else
            w.state &= uint8_t(~kNodeHighlightBit);
        // Notes whether any bit really flipped: a second call with the same arguments finds
        // nothing to change, skips the redraw and returns false.
        changed |= w.state != before;
    }
    for (PoolItem* i = document.gridTexts.first; i; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        auto& t = *static_cast<GridTextObject*>(i);
        if (!(t.flags & kGridTextNamesNode)) continue;
        const uint8_t before = t.state;
        if (listed(t.node))
            t.state |= kNodeHighlightBit;
        else
            t.state &= uint8_t(~kNodeHighlightBit);
        changed |= t.state != before;
    }
    if (changed && view) view->Redraw(24);
    return changed;
}
