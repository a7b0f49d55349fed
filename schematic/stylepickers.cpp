/*
 * Fills owner-drawn combos with numeric codes and paints each row as a sample of what its code
 * stands for. Attach comes first: without a panel, filling does nothing and a selection reads as
 * -1. Each FillItems stores its codes through SetItems and then sets the selection. When a row is
 * to be painted, DrawItem draws frame and background, reads the row's code back from the panel and
 * hands it to the picker's DrawSample. Every drawing step puts back the pen, brush and mode it
 * changed, because all of them share one surface.
 */
#include "schematic/stylepickers.h"

#include <iterator>

#include "platform/app.h"
#include "schematic/graphics.h"
#include "schematic/styles.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"

using platform::Point;
using platform::Rect;

namespace {

// Without a running application there is no system palette to ask, so the caller's fallback colour
// is used.
platform::Color sp_System(platform::SystemColor which, platform::Color fallback) {
    platform::Application* app = platform::Application::Instance();
    return app ? app->GetSystemColor(which) : fallback;
}

void sp_FocusFrame(platform::DrawSurface& s, const Rect& r) {
    platform::PenDesc pen = platform::PenDesc::Solid(sp_System(platform::SystemColor::WindowText, 0));
    pen.style = platform::PenStyle::Dot;
    const platform::PenDesc oldPen = s.SetPen(pen);
    // A null brush keeps Rectangle from filling, so the sample already painted under the focus
    // frame stays visible.
    const platform::BrushDesc oldBrush = s.SetBrush(platform::BrushDesc::Null());
    s.Rectangle(r);
    s.SetBrush(oldBrush);
    s.SetPen(oldPen);
}

}  // namespace

void CStyleComboBox::Attach(platform::ControlPanel* panel, int id) {
    panel_ = panel;
    id_ = id;
}

intptr_t ComboGetSelItemData(const platform::ControlPanel& panel, int id) {
    const int sel = panel.GetSel(id);
    return sel < 0 ? -1 : panel.GetItemData(id, sel);
}

intptr_t CStyleComboBox::SelectedData() const { return panel_ ? ComboGetSelItemData(*panel_, id_) : -1; }

// The old items are dropped first, so a picker can be filled again; the callers set the selection
// afterwards.
void CStyleComboBox::SetItems(const intptr_t* data, int count) {
    if (!panel_) return;
    panel_->Reset(id_);
    for (int i = 0; i < count; ++i) {
        // The code goes to the index that Add returns, which ties it to the row just added
        // whatever position that row got.
        const int index = panel_->Add(id_, "");
        panel_->SetItemData(id_, index, data[i]);
    }
}

// The test is a plain function pointer, so a lambda passed here cannot capture; the value to
// compare with travels through wanted instead.
int CStyleComboBox::FindItem(bool (*accept)(intptr_t, intptr_t), intptr_t wanted) const {
    if (!panel_) return -1;
    for (int i = 0; i < panel_->Count(id_); ++i)
        if (accept(panel_->GetItemData(id_, i), wanted)) return i;
    return -1;
}

// Returns true once the item is dealt with, and false for another control's item or when there is
// no surface. The picker must be attached, since the item's code is read through panel_.
bool CStyleComboBox::DrawItem(platform::DrawItemInfo& item) {
    if (item.id != id_ || !item.surface) return false;
    platform::DrawSurface& s = *item.surface;
    if (item.item < 0) {
        if (item.focused) sp_FocusFrame(s, item.rect);
        return true;
    }
    using platform::SystemColor;
    // Disabled is tested before selected, here and for the sample colour, so a disabled row never
    // appears highlighted.
    const platform::Color background = item.disabled   ? sp_System(SystemColor::ButtonFace, 0xC0C0C0)
                                       : item.selected ? sp_System(SystemColor::Highlight, 0x800000)
                                                       : sp_System(SystemColor::Window, 0xFFFFFF);
    const platform::Color sample = item.disabled   ? sp_System(SystemColor::ButtonShadow, 0x808080)
                                   : item.selected ? sp_System(SystemColor::HighlightText, 0xFFFFFF)
                                                   : sp_System(SystemColor::WindowText, 0);
    CDrawContext dc(&s);
    const platform::PenDesc oldPen = s.SetPen(dc.GetPenObject(kRowWindowFrame));
    const platform::BrushDesc oldBrush = s.SetBrush(platform::BrushDesc::Solid(background));
    s.Rectangle(item.rect);
    const platform::BackgroundMode oldMode = s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const Rect inner{item.rect.left + 2, item.rect.top + 2, item.rect.right - 2, item.rect.bottom - 2};
    DrawSample(dc, inner, sample, panel_->GetItemData(id_, item.item));
    s.SetBackgroundMode(oldMode);
    s.SetBrush(oldBrush);
    s.SetPen(oldPen);
    // The focus frame comes last, after the row's own pen and brush are restored, because the
    // filled rectangle above would cover it.
    if (item.focused) sp_FocusFrame(s, item.rect);
    return true;
}

// ---- line patterns ----------------------------------------------------------------------

void CLineStyleComboBox::FillItems(int pattern) {
    intptr_t codes[kLinePatternCount];
    for (int i = 0; i < kLinePatternCount; ++i) codes[i] = i;
    SetItems(codes, kLinePatternCount);
    if (!panel_ || pattern < 0) return;
    panel_->SetSel(id_, pattern < kLinePatternCount ? pattern : 0);
}

void CLineStyleComboBox::DrawSample(CDrawContext& dc, const Rect& r, platform::Color color, intptr_t data) {
    platform::DrawSurface& s = *dc.surface;
    // The middle row of the rectangle: top 2 and height 14 give 2 + 13 / 2 = 8.
    const int y = r.top + (r.Height() - 1) / 2;
    const platform::PenDesc old = s.SetPen(MakeStyledPen(dc.IsPicture(), static_cast<int>(data), 1, color));
    s.Line(r.left, y, r.right - 1, y);
    s.SetPen(old);
}

// ---- line ends --------------------------------------------------------------------------

void CLineEndComboBox::FillItems(unsigned flags) {
    // The begin picker's codes sit 12 bits higher, so both ends fit into one flags value. With
    // flags 0x2004 the begin picker matches 0x2000 and the end picker matches 4.
    const int shift = begin_ ? 12 : 0;
    const intptr_t codes[5] = {0, intptr_t(1) << shift, intptr_t(2) << shift, intptr_t(4) << shift,
                               intptr_t(8) << shift};
    SetItems(codes, 5);
    if (!panel_) return;
    // Item 0 holds code 0, which shares a bit with nothing, so it is reached only as the fallback
    // for -1.
    const int found =
        FindItem([](intptr_t data, intptr_t wanted) { return (data & wanted) != 0; }, static_cast<intptr_t>(flags));
    panel_->SetSel(id_, found < 0 ? 0 : found);
}

void CLineEndComboBox::DrawSample(CDrawContext& dc, const Rect& r, platform::Color color, intptr_t data) {
    platform::DrawSurface& s = *dc.surface;
    const int y = r.top + (r.Height() - 1) / 2;
    Point from{r.left, y}, to{r.right - 1, y};
    // The arrow head is drawn at the second point, so swapping the ends moves the mark to the
    // left.
    if (begin_) std::swap(from, to);
    const platform::PenDesc oldPen = s.SetPen(platform::PenDesc::Solid(color));
    const platform::BrushDesc oldBrush = s.SetBrush(platform::BrushDesc::Solid(color));
    s.Line(from.x, from.y, to.x, to.y);
    DrawArrowHead(dc, from, to, static_cast<unsigned>(data), 5);
    s.SetBrush(oldBrush);
    s.SetPen(oldPen);
}

// ---- fill patterns ----------------------------------------------------------------------

void CFillPatternComboBox::FillItems(int fill) {
    // SelectPattern computes positions from this order, so the two must change together.
    const intptr_t codes[7] = {kFillSolid, 0, 1, 2, 3, 4, 5};
    SetItems(codes, 7);
    SelectPattern(fill);
}

void CFillPatternComboBox::SelectPattern(int fill) {
    if (!panel_) return;
    // Hatch 3 gives item 4. Code 7 gives 8, beyond the seven items, and falls back to item 0
    // below, as does any negative code.
    const int item = fill == kFillSolid ? 0 : fill + 1;
    panel_->SetSel(id_, item >= 1 && item < panel_->Count(id_) ? item : 0);
}

void CFillPatternComboBox::DrawSample(CDrawContext& dc, const Rect& r, platform::Color color, intptr_t data) {
    platform::DrawSurface& s = *dc.surface;
    const platform::PenDesc oldPen = s.SetPen(dc.GetPenObject(kRowWindowFrame));
    const platform::BrushDesc oldBrush = s.SetBrush(MakeHatchBrush(static_cast<int>(data), color));
    s.Rectangle(r);
    s.SetBrush(oldBrush);
    s.SetPen(oldPen);
}
