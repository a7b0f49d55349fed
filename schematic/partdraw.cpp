// The part layer: each component through its shape in its colour, the block
// behind a selected part, its pin names and markers, and its displayed
// attribute texts.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/nodes.h"
#include "library/compedit.h"
#include "library/display_draw.h"
#include "library/shape.h"
#include "library/shaperender.h"
#include "library/pinbox.h"
#include "schematic/graphics.h"
#include "schematic/pagedraw.h"
#include "schematic/runvalues.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace {

// The part's shape box turned and placed, with its pins (circuit units).
platform::Rect pt_PartBounds(const SchematicObject& part) {
    // The box starts as the part's anchor point alone, so a part with neither shape nor pins still
    // yields a valid, empty rectangle. Everything added afterwards can only widen it.
    const int px = part.x1 * kGridUnit, py = part.y1 * kGridUnit;
    platform::Rect b{px, py, px, py};
    auto add = [&b](int x, int y) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
    };
    const ComponentDef* def = part.definition;
    // An automatic macro takes no part of its box from the shape rectangle; its box comes from the
    // anchor and the pins.
    if (def && def->shapeLink && !def->IsAutoMacro()) {
        const ShapeRect& r = def->shapeLink->rect;
        const int32_t xs[2] = {r.left, r.right}, ys[2] = {r.top, r.bottom};
        // All four corners are turned, because after a turn the extreme values may come from other
        // corners than the stored left-top and right-bottom pair.
        for (int32_t x : xs)
            for (int32_t y : ys) {
                int32_t tx = x, ty = y;
                // Shape corners are already in circuit units and are added as they are, while the
                // pin offsets below are grid units and are scaled by kGridUnit after turning.
                OrientPoint(part.orientation & 7, tx, ty);
                add(px + tx, py + ty);
            }
    }
    int count = 0;
    if (const ComponentPin* pins = GetComponentPinTable(&part, &count))
        for (int i = 0; i < count; ++i) {
            const SchPoint p = TransformByOrientation(part.orientation, pins[i].x, pins[i].y);
            add(px + p.x * kGridUnit, py + p.y * kGridUnit);
        }
    return b;
}

// Shared edges count as meeting: a box ending at 10 meets one beginning at 10. This also lets a
// rectangle without width or height pass, which a part reduced to its anchor point needs to be
// drawn at all.
bool pt_Meets(const platform::Rect& a, const platform::Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Pen, brush and text colour of a part; the colour chosen.
int pt_SetPartColor(PageDrawRequest& request, const SchematicObject& part, int sel, int* current,
                    bool allowSelection) {
    const SchematicDrawState& st = *request.state;
    const CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    // The order decides: a shown selection wins over a highlight, and a highlight wins over the
    // part's own border colour, which in turn falls back to the component font's colour when it is
    // kColorNone. With allowSelection false a selected part is coloured as if it were not
    // selected.
    int c;
    if ((sel & kObjectSelected) && allowSelection) {
        c = st.monochrome ? st.monochromeColor : st.selectColor;
    } else if (sel & kObjectHighlighted) {
        c = doc.fonts.digitalPath.color;
    } else {
        c = part.borderColor == kColorNone ? doc.fonts.component.color : part.borderColor;
        if (st.monochrome) c = st.monochromeColor;
    }
    // The text colour is set on every call and is not covered by `current`, because pt_DrawPins
    // changes it between two parts without putting it back.
    if (st.drawMode == kSchDrawNormal) dc.SetTextColorIndex(c);
    // `current` remembers which colour the pen and brush were last chosen for, so neighbouring
    // parts of one colour skip the selection. Code that changes the pen or brush between two calls
    // must restore them, or the memory no longer fits the surface.
    if (c != *current) {
        *current = c;
        // A colour of -1 is remembered but selects nothing, leaving the former pen and brush in
        // place.
        if (c != -1) {
            dc.SelectPen(c);
            dc.SelectBrush(c);
        }
    }
    return c;
}

void pt_DrawBlockFrame(PageDrawRequest& request, const platform::Rect& r, int sel) {
    const SchematicDrawState& st = *request.state;
    if (!st.blockSelect || st.drawMode == kSchDrawGhost) return;
    // When erasing, the frame goes out for unselected parts as well, so removing a block does not
    // depend on whether the part is still selected.
    if (!(sel & kObjectSelected) && st.drawMode != kSchDrawErase) return;
    // The corners are moved out by one unit at left and top and by two at right and bottom: a span
    // of 10 to 20 is passed as 9 to 22.
    request.drawContext->surface->Rectangle(platform::Rect{r.left - 1, r.top - 1, r.right + 2, r.bottom + 2});
}

// Text rectangle from two corners offset from a pin point, turned by the
// part's orientation and put in order.
platform::Rect pt_PinTextRect(int orientation, platform::Point pin, int x1, int y1, int x2, int y2) {
    // Both corners are turned about the pin, and a turn can put the second one left of or above
    // the first. Each axis is therefore ordered by itself, since pt_Meets relies on left <= right
    // and top <= bottom.
    const SchPoint a = TransformByOrientation(orientation, x1, y1);
    const SchPoint b = TransformByOrientation(orientation, x2, y2);
    platform::Rect r{pin.x + a.x, pin.y + a.y, pin.x + b.x, pin.y + b.y};
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (r.left > r.right) std::swap(r.left, r.right);
    return r;
}

void pt_DrawPins(PageDrawRequest& request, const SchematicObject& part, int sel) {
    const SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    const ComponentDef* def = part.definition;
    const bool names = (part.styleFlags & kShowPinText) != 0;
    const bool markers = part.showPinMarkers != 0;
    // Leaving here, before anything is selected into the context, means there is nothing to
    // restore.
    if (!def || (!names && !markers)) return;
    int count = 0;
    const ComponentPin* pins = GetComponentPinTable(&part, &count);
    if (!pins) return;
    const int orientation = part.orientation & 7;
    // The turn flags go into a copy, so that one part's orientation does not stay in the
    // document's font. Orientations 1 and 7 read at 270 degrees, 3 and 5 at 90, and the others
    // keep level text.
    FontSpec font = doc.fonts.pinConnection;
    font.style &= static_cast<uint8_t>(~0x70);
    if (orientation == 1 || orientation == 7) font.style |= kFontRotate270;
    if (orientation == 3 || orientation == 5) font.style |= kFontRotate90;
    int pinColor = doc.fonts.pinConnection.color;
    // A replaced colour is written back to the document, so drawing can change this font setting,
    // and later draws start from the new colour.
    if (AvoidBackgroundColor(st.background, &pinColor)) doc.fonts.pinConnection.color = uint8_t(pinColor);
    // With block selection the names keep the pin colour, because the block behind the part
    // already shows that it is selected.
    const int textColor = (sel & kObjectSelected) && !st.blockSelect ? st.selectColor : pinColor;
    FontSelector fonts;
    fonts.Select(dc, font);
    if (st.drawMode == kSchDrawNormal) dc.SetTextColorIndex(st.monochrome ? st.monochromeColor : textColor);
    platform::PenDesc oldPen;
    platform::BrushDesc oldBrush;
    // When erasing, the pen and brush the caller selected stay in force; the same flag guards the
    // restoring at the end, so the two must stay paired.
    const bool colours = st.drawMode != kSchDrawErase;
    if (colours) {
        oldPen = dc.SelectPen(st.monochrome ? st.monochromeColor : pinColor);
        oldBrush = dc.SelectBrush(st.monochrome ? st.monochromeColor : pinColor);
    }
    const int h = dc.GetLineHeight();
    // Two limits hold because the loop reads two tables: the positions come from
    // GetComponentPinTable, the names and name offsets from the definition.
    for (int i = 0; i < count && i < def->pinCount; ++i) {
        // A pin connected by the name it carries has no place in a window;
        // elsewhere it shows with a hollow marker.
        const bool hidden = IsHiddenPin(&part, i);
        if (hidden && request.view) continue;
        const SchPoint off = TransformByOrientation(orientation, pins[i].x, pins[i].y);
        const platform::Point pin{(part.x1 + off.x) * kGridUnit, (part.y1 + off.y) * kGridUnit};
        char nameBuffer[kPinNameSize];
        const char* name = def->GetPinName(i, nameBuffer, sizeof nameBuffer);
        if (names && name && name[0]) {
            const int w = dc.GetTextWidth(name);
            // The name's box stands on nameY and extends one line height upwards, before turning.
            // With nameX 4, nameY -2, a text width of 30 and a line height of 16, its corners are
            // (4, -18) and (37, -2) from the pin.
            const int nx = def->pins[i].nameX, ny = def->pins[i].nameY;
            const platform::Rect r = pt_PinTextRect(orientation, pin, nx, ny - h, nx + w + 3, ny);
            if (pt_Meets(r, st.visible)) DrawTextItem(request, r, name, kFormatPin, font.style, 1);
        }
        if (markers) {
            platform::BrushDesc solid;
            // The null brush makes this one dot hollow; the former brush returns straight
            // afterwards so that the next visible pin is filled again.
            if (hidden) solid = dc.SelectBrushHandle(GetNullBrush());
            DrawDot(request, pin.x, pin.y);
            if (hidden) dc.SelectBrushHandle(solid);
        }
    }
    if (colours) {
        dc.SelectPenHandle(oldPen);
        dc.SelectBrushHandle(oldBrush);
    }
    fonts.Release(dc);
}

void pt_DrawAttributeTexts(PageDrawRequest& request, const SchematicObject& part, FontSelector& fonts,
                           bool blockPass) {
    // The caller owns the FontSelector and releases it after its last part, which lets one
    // selector serve a whole run of parts.
    const SchematicDrawState& st = *request.state;
    CDrawContext& dc = *request.drawContext;
    platform::PenDesc oldPen;
    platform::BrushDesc oldBrush;
    const bool blocks = st.blockSelect && st.drawMode == kSchDrawNormal;
    if (blocks) {
        oldPen = dc.SelectPen(st.selectColor);
        oldBrush = dc.SelectBrush(st.selectColor);
    }
    // The memory of the last text colour starts afresh for each part, so the first text drawn in
    // normal mode sets its colour whatever was drawn before.
    int lastColor = -1;
    for (PoolItem* i = part.attributes.first; i; i = i->next) {
        // Dead items stay linked in the list, so they are stepped over and not taken as its end.
        if (i->type == kPoolItemDead) continue;
        auto* a = static_cast<PartAttribute*>(i);
        const int display = a->flags & (kAttrShowName | kAttrShowValue);
        if (!display) continue;
        bool mustFree = false;
        // mustFree tells whether this text has to be released here. Each way out of the loop body
        // below this call has to honour it, and so must a new `continue`.
        const char* text = AttributeText(a, display, &mustFree, true);
        if (!text || !text[0]) {
            if (mustFree) MemFree(const_cast<char*>(text));
            continue;
        }
        // The font has to be selected before AttributeTextRect, which measures with whatever font
        // the context holds.
        fonts.Select(dc, a->font);
        const platform::Rect r = AttributeTextRect(dc, part, a->offsetX, a->offsetY, text);
        // The part's state decides for its texts: an attribute has no selection of its own here,
        // and the selected bit is dropped while the selection is not shown.
        int sel = st.filter.Effective(part.state);
        if (!st.SelectionShows()) sel &= ~kObjectSelected;
        if (st.filter.Passes(sel) && pt_Meets(r, st.visible)) {
            if (blockPass) {
                pt_DrawBlockFrame(request, r, sel);
            } else {
                int color = a->font.color;
                // As with the pin font, the replaced colour is kept, here in the attribute itself.
                if (AvoidBackgroundColor(st.background, &color)) a->font.color = uint8_t(color);
                const int c = (sel & kObjectSelected) && st.SelectionShows() && !st.blockSelect ? st.selectColor
                                                                                                 : color;
                if (c != lastColor && st.drawMode == kSchDrawNormal) {
                    dc.SetTextColorIndex(st.monochrome ? st.monochromeColor : c);
                    lastColor = c;
                }
                DrawTextItem(request, r, text, kFormatAttribute, 0, 1);
            }
        }
        if (mustFree) MemFree(const_cast<char*>(text));
    }
    if (blocks) {
        dc.SelectPenHandle(oldPen);
        dc.SelectBrushHandle(oldBrush);
    }
}

// The handles of a selected automatic macro box and of its pins.
void pt_DrawAutoMacroBox(PageDrawRequest& request, const SchematicObject& part) {
    const SchematicDrawState& st = *request.state;
    const ComponentDef* def = part.definition;
    if (!def || !part.IsSelected() || st.drawMode == kSchDrawGhost) return;
    // The box gets handles all round, and each pin below gets one.
    const platform::Rect box = GetAutoRect(part, false);
    DrawFrameWithHandles(request, box, kFrameHandles, st.selectColor, kHandlesAllNormalized);
    int count = 0;
    GetComponentPinTable(&part, &count);
    for (int i = 0; i < count; ++i) {
        const SchPoint p = GetPinPosition(&part, i);
        // The rectangle is a single point, so asking for the left-top handle alone puts exactly
        // one handle on the pin.
        const platform::Rect at{p.x * kGridUnit, p.y * kGridUnit, p.x * kGridUnit, p.y * kGridUnit};
        DrawFrameWithHandles(request, at, kFrameHandles, st.selectColor, kHandleLeftTop);
    }
}

}  // namespace

// Draws one object's texts outside the DrawParts walk. It tests neither kShowAttributeText nor the
// page, so the caller decides whether the texts belong on the drawing.
void DrawObjectAttributeTexts(PageDrawRequest& request, const SchematicObject& object) {
    FontSelector fonts;
    pt_DrawAttributeTexts(request, object, fonts, false);
    fonts.Release(*request.drawContext);
}

platform::Rect AttributeTextRect(CDrawContext& dc, const SchematicObject& part, int offsetX, int offsetY,
                                 const char* text) {
    // The rectangle starts without size at the text's corner and MeasureTextBlock extends it. The
    // offsets are circuit units, added after the grid scaling and not turned with the part. The
    // context must already hold the font the text will be drawn in.
    platform::Rect r{part.x1 * kGridUnit + offsetX, part.y1 * kGridUnit + offsetY, 0, 0};
    r.right = r.left;
    r.bottom = r.top;
    dc.MeasureTextBlock(text, r, 0);
    return r;
}

namespace {

// Draws the current arrows that display parts ask for while DrawParts runs. It keeps references
// only, so it must not outlive the document and the context it was built with.
class pt_CurrentArrows final : public CurrentArrowPainter {
public:
    pt_CurrentArrows(CCirDoc& doc, CDrawContext& dc) : doc_(doc), dc_(dc) {}

    void PaintCurrentArrow(ShapeRenderer& r, platform::Point from, platform::Point to, int flags) override {
        platform::DrawSurface& s = *dc_.surface;
        if (flags & kDrawRunDisplay) {
            // In a run display the arrow needs the show-current setting. For a part outside the
            // component editor it also needs a result item, and `reverse` swaps the ends so that
            // line and head both turn round; without a part, or in the editor, the ends stay as
            // given.
            if (!doc_.valueWords[kValueWordShowCurrent]) return;
            if (r.part && !IsComponentEditorOpen()) {
                bool reverse = false;
                if (!CurrentArrowItem(doc_, *r.part, to, &reverse)) return;
                if (reverse) std::swap(from, to);
            }
        }
        // The pen and brush are put back at the end because the shape that asked for the arrow
        // goes on drawing with its own.
        const platform::PenDesc oldPen = s.GetPen();
        const platform::BrushDesc oldBrush = s.GetBrush();
        if (r.mode == kDrawModeNormal) {
            s.SetPen(dc_.GetPenObject(doc_.fonts.current.color));
            s.SetBrush(dc_.GetBrushObject(doc_.fonts.current.color));
        }
        s.MoveTo(from);
        s.LineTo(to);
        DrawArrowHead(dc_, from, to, kMarkFilledTriangle, static_cast<int>(r.Scale(2, flags)));
        s.SetPen(oldPen);
        s.SetBrush(oldBrush);
    }

private:
    CCirDoc& doc_;
    CDrawContext& dc_;
};

}  // namespace

// Draws one of two passes over the page's parts: with blockPass only the selection blocks, without
// it the shapes, pins and texts. The block pass has to come first for the blocks to lie behind.
// Both passes leave the surface's pen, brush and text colour as they found them.
void DrawParts(PageDrawRequest& request, bool blockPass) {
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    // The component colour is settled before the walk, because pt_SetPartColor reads it from the
    // document for each part.
    int componentColor = doc.fonts.component.color;
    if (AvoidBackgroundColor(st.background, &componentColor)) doc.fonts.component.color = uint8_t(componentColor);
    int pinColor = doc.fonts.pinConnection.color;
    if (AvoidBackgroundColor(st.background, &pinColor)) doc.fonts.pinConnection.color = uint8_t(pinColor);
    const platform::PenDesc oldPen = dc.surface->GetPen();
    const platform::BrushDesc oldBrush = dc.surface->GetBrush();
    const platform::Color oldText = dc.surface->GetTextColor();
    // -2 differs from the -1 that stands for no pen, so the first part's colour counts as a
    // change.
    int current = -2;
    pt_CurrentArrows arrows(doc, dc);
    // One drawer serves all parts and holds a pointer to `arrows`, which is declared first and so
    // destroyed after it.
    DisplayObjectDrawer displays(&doc.displayStates, static_cast<uint8_t>(st.background), &arrows);
    displays.SetAnalysisRunning(st.analysisActive);
    // The highlight colours display parts draw with where they have no colour of their own.
    const int highlightPlain = st.monochrome ? st.monochromeColor : doc.fonts.component.color;
    const int highlightSelected =
        st.monochrome ? st.monochromeColor : st.blockSelect ? doc.fonts.blockSelect.color : st.selectColor;
    ForEachInRange(doc.objects.first, st.range.firstObject, st.range.lastObject, st.range.whole, [&](PoolItem* item) {
        if (item->type == kPoolItemDead) return;
        const auto& part = *static_cast<const SchematicObject*>(item);
        if (!part.IsComponent() || part.page != request.page) return;
        int sel = st.filter.Effective(part.state);
        if (!st.SelectionShows()) sel &= ~kObjectSelected;
        if (st.filter.Passes(sel)) {
            const platform::Rect bounds = pt_PartBounds(part);
            if (pt_Meets(bounds, st.visible)) {
                // In the block pass this call supplies the select colour for the block's pen and
                // brush.
                if (st.drawMode == kSchDrawNormal) pt_SetPartColor(request, part, sel, &current, true);
                const ComponentDef* def = part.definition;
                if (def && blockPass) {
                    if (def->shapeLink) pt_DrawBlockFrame(request, bounds, sel);
                } else if (def && !st.wiresOff) {
                    // With block selection the shape is drawn in its own colour on top of the
                    // block, so the select colour chosen above is replaced here.
                    if (st.drawMode == kSchDrawNormal && st.blockSelect && (sel & kObjectSelected))
                        pt_SetPartColor(request, part, sel, &current, false);
                    ShapeRenderer renderer(st.drawMode, dc.surface);
                    renderer.displayDrawer = &displays;
                    renderer.blockSelect = st.blockSelect;
                    renderer.hideSelection = !st.SelectionShows();
                    renderer.componentColor = DisplayColour(highlightPlain);
                    renderer.selectColor = DisplayColour(highlightSelected);
                    if (def->IsAutoMacro()) {
                        DrawAutoMacroPart(*dc.surface, st.drawMode, part);
                        pt_DrawAutoMacroBox(request, part);
                    } else if (!DrawComponentShape(renderer, &part)) {
                        char note[80];
                        // The shape name is cut to 50 characters, which with the 18 fixed ones and
                        // the terminator makes 69 bytes at most, within the buffer of 80.
                        std::snprintf(note, sizeof note, "Shape '%.50s' not Found", def->ShapeName());
                        FontSelector fonts;
                        fonts.Select(dc, doc.fonts.component);
                        platform::Rect r{part.x1 * kGridUnit, part.y1 * kGridUnit, part.x1 * kGridUnit,
                                         part.y1 * kGridUnit};
                        dc.MeasureTextBlock(note, r, 0);
                        // Pen and brush are restored after the frame because `current` still names
                        // the part's own colour. The null brush leaves the frame hollow.
                        const platform::PenDesc framePen = dc.SelectPen(componentColor);
                        const platform::BrushDesc frameBrush = dc.SelectBrushHandle(GetNullBrush());
                        dc.surface->Rectangle(platform::Rect{r.left - 1, r.top - 1, r.right + 2, r.bottom + 2});
                        dc.SelectPenHandle(framePen);
                        dc.SelectBrushHandle(frameBrush);
                        dc.SetTextColorIndex(componentColor);
                        DrawTextItem(request, r, note, kFormatGridText, 0, 1);
                        fonts.Release(dc);
                    }
                }
            }
            // This stands outside the bounds test because a pin name can reach beyond the part's
            // box; pt_DrawPins tests each name against the visible area itself.
            if (!st.wiresOff && !blockPass) pt_DrawPins(request, part, sel);
        }
    });
    if (doc.displayFlags & kShowAttributeText) {
        FontSelector fonts;
        // The texts take a walk of their own through the entire list, not just st.range, since an
        // offset can put a text far from its part. Each text is tested against the visible area
        // separately.
        for (PoolItem* item = doc.objects.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            const auto& part = *static_cast<const SchematicObject*>(item);
            if (part.IsComponent() && part.definition && part.page == request.page)
                pt_DrawAttributeTexts(request, part, fonts, blockPass);
        }
        fonts.Release(dc);
    }
    dc.surface->SetPen(oldPen);
    dc.surface->SetBrush(oldBrush);
    dc.surface->SetTextColor(oldText);
}
