// Writing texts on a schematic page: the one text routine every layer uses,
// and the grid-text layer.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "document/cirdoc.h"
#include "schematic/graphics.h"
#include "schematic/pagedraw.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

// Draws with the font already selected in the context; style only tells in which direction the
// text runs. In erase mode no text is written: a rectangle is painted with the pen and brush that
// the caller left on the surface.
void DrawTextItem(PageDrawRequest& request, const platform::Rect& rect, const char* text, unsigned format,
                  int style, int frameWidth) {
    if (!text) return;
    CDrawContext& dc = *request.drawContext;
    platform::DrawSurface& s = *dc.surface;
    const SchematicDrawState& st = *request.state;
    if (st.drawMode == kSchDrawErase) {
        platform::Rect r = rect;
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        // The margin covers the frame line around the text as well. With frameWidth 1 it is 4, so
        // a rectangle from (10, 20) to (50, 30) is erased from (6, 16) to (55, 35).
        const int grow = frameWidth + 3;
        s.Rectangle(platform::Rect{r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1});
        return;
    }
    // The corner chosen below is the text's own top left, so this alignment must be set before any
    // output.
    const unsigned oldAlign = s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    const platform::BackgroundMode oldMode = s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // Turned text grows from its reference corner in the turned directions:
    // start at the corner that keeps it inside its rectangle.
    int x = rect.left, y = rect.top;
    if (style & kFontRotate90) {
        y = rect.bottom;
    } else if (style & kFontRotate270) {
        x = rect.right;
    } else if (style & kFontRotate180) {
        x = rect.right;
        y = rect.bottom;
    }
    const std::string_view all(text);
    if (format & platform::TextBox::SingleLine) {
        s.TextOut(platform::Point{x, y}, all);
    } else {
        const int h = dc.GetLineHeight();
        // Lines end at CR (a following LF belongs to it), or at LF in a text without CR.
        const char end = all.find('\r') != std::string_view::npos ? '\r' : '\n';
        size_t start = 0;
        // For "A", CR, LF, "B" the first pass writes "A" and moves start to 2, then to 3 past the
        // LF; the second writes "B" and ends the loop. A line end that closes the text adds no
        // empty line, while an empty text still gets one pass.
        while (start <= all.size()) {
            size_t stop = all.find(end, start);
            if (stop == std::string_view::npos) stop = all.size();
            s.TextOut(platform::Point{x, y}, all.substr(start, stop - start));
            if (style & kFontRotate90)
                x += h;
            else if (style & kFontRotate270)
                x -= h;
            else if (style & kFontRotate180)
                y -= h;
            else
                y += h;
            start = stop + 1;
            if (end == '\r' && start < all.size() && all[start] == '\n') ++start;
            if (start >= all.size()) break;
        }
    }
    s.SetBackgroundMode(oldMode);
    s.SetTextAlign(oldAlign);
}

namespace {

// Tested together with kObjectSelected: either bit gives a text the selection colour.
constexpr int td_kHighlighted = 0x80;

// Where a grid text is drawn: its block of lines from its grid point.
platform::Rect td_TextRect(CDrawContext& dc, const GridTextObject& t, const char* text) {
    // Starts as an empty rectangle at the grid point, which measuring then extends to the size of
    // the text.
    platform::Rect r{t.x * kGridUnit, t.y * kGridUnit, t.x * kGridUnit, t.y * kGridUnit};
    dc.MeasureTextBlock(text, r, 0);
    return r;
}

void td_DrawGridText(PageDrawRequest& request, GridTextObject& t, int sel, FontSelector& fonts) {
    if (!t.text || !t.text[0]) return;
    const SchematicDrawState& st = *request.state;
    CDrawContext& dc = *request.drawContext;
    int color = t.font.color;
    // During a block selection the text keeps its own colour; the border and fill change further
    // down instead.
    if ((sel & (kObjectSelected | td_kHighlighted)) && !st.blockSelect && st.SelectionShows()) color = st.selectColor;
    // Monochrome wins over the selection colour. In other draw modes the text colour is left as it
    // was set before.
    if (st.drawMode == kSchDrawNormal) dc.SetTextColorIndex(st.monochrome ? st.monochromeColor : color);
    // The font must be selected before measuring, since the rectangle used for clipping, frame and
    // output depends on it.
    fonts.Select(dc, t.font);
    // A formula shows its value in its place.
    std::string shown = t.text;
    // A formula without a result yet shows its own text, beginning with the equals sign.
    if (shown[0] == '=' && t.formulaResult && t.formulaResult[0]) shown = t.formulaResult;
    const platform::Rect r = td_TextRect(dc, t, shown.c_str());
    const platform::Rect& v = st.visible;
    // Texts that merely touch the visible area's edge are still drawn.
    if (r.right < v.left || r.left > v.right || r.bottom < v.top || r.top > v.bottom) return;
    // The box goes under the text, so it is drawn first. Erasing skips it, because DrawTextItem
    // widens its rectangle by the line weight.
    if (st.drawMode == kSchDrawNormal && (t.borderColor != kColorNone || t.fillColor != kColorNone)) {
        int line = t.borderColor, fill = t.fillColor;
        if (st.blockSelect && (sel & (kObjectSelected | td_kHighlighted)) && st.SelectionShows())
            line = fill = st.selectColor;
        DrawStyledRectangle(dc, r, line, fill, t.lineWeight);
    }
    DrawTextItem(request, r, shown.c_str(), kFormatGridText, t.font.style, t.lineWeight);
}

}  // namespace

void DrawGridTexts(PageDrawRequest& request) {
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    CDrawContext& dc = *request.drawContext;
    if (!(doc.displayFlags & kShowGridText)) return;
    // Each text may set its own colour, so the surface's colour is saved once here and restored
    // after the loop.
    const platform::Color oldText = dc.surface->GetTextColor();
    FontSelector fonts;
    ForEachInRange(doc.gridTexts.first, st.range.firstText, st.range.lastText, st.range.whole, [&](PoolItem* item) {
        if (item->type == kPoolItemDead) return;
        auto& t = *static_cast<GridTextObject*>(item);
        if (!t.text || !t.text[0] || t.page != request.page) return;
        if (!st.filter.Passes(t.state)) return;
        int color = t.font.color;
        // A colour that would vanish against the background is replaced in the object itself, so
        // the new colour stays after this draw. Without a view the stored colour is left alone.
        if (request.view && AvoidBackgroundColor(st.background, &color)) t.font.color = uint8_t(color);
        td_DrawGridText(request, t, st.filter.Effective(t.state), fonts);
    });
    // One selector serves all texts, so it is released only after the last one is drawn.
    fonts.Release(dc);
    dc.surface->SetTextColor(oldText);
}
