// Button pictures outside the bars (see buttonitems.h).
#include "shell/ui/buttonitems.h"

#include "platform/draw.h"
#include "platform/frame.h"
#include "shell/mainbuttons.h"
#include "shell/ui/colortable.h"

namespace shell {

namespace {

// A row missing from the colour table gives the caller's fallback, so the drawing code below needs
// no null checks.
platform::Color bi_Row(int row, platform::Color fallback) {
    const ColorTableRow* r = GetColorRow(row);
    return r ? r->color : fallback;
}

}  // namespace

// The strip stores all slots side by side, one pixel row after another, so a slot's cells are not
// contiguous: row r starts at r * width + slot * kPaletteSlotColumns. With 16 columns, slot 2
// takes cells 32 to 47 of the first row.
platform::Image PaletteSlotImage(const std::vector<bool>& strip, int slot) {
    const platform::Color ground = bi_Row(kRowButtonFace2, platform::MakeColor(192, 192, 192));
    const platform::Color ink = bi_Row(kRowButtonText, platform::MakeColor(0, 0, 0));
    platform::Image image(kPaletteSlotColumns, kPaletteSlotRows, ground);
    constexpr int width = kPaletteSlots * kPaletteSlotColumns;
    // A slot out of range or a strip too short for the full picture gives a plain button-face
    // image instead of a read past the end.
    if (slot < 0 || slot >= kPaletteSlots || strip.size() < static_cast<size_t>(width * kPaletteSlotRows)) return image;
    for (int r = 0; r < kPaletteSlotRows; ++r)
        for (int k = 0; k < kPaletteSlotColumns; ++k)
            if (strip[static_cast<size_t>(r * width + slot * kPaletteSlotColumns + k)]) image.SetPixel(k, r, ink);
    return image;
}

void DrawButtonListItem(const platform::DrawItemInfo& item, const ButtonEntry& entry,
                        const platform::Image* palettePicture, const std::string& text) {
    platform::DrawSurface* dc = item.surface;
    if (!dc) return;
    const platform::Rect& r = item.rect;
    const platform::Color window = bi_Row(kRowWindow, platform::MakeColor(255, 255, 255));
    const platform::Color face = bi_Row(kRowButtonFace2, platform::MakeColor(192, 192, 192));
    const platform::Color ink = bi_Row(kRowButtonText, platform::MakeColor(0, 0, 0));
    // The whole item is painted first because the text is drawn with a transparent background and
    // would otherwise mix with what was there before.
    dc->FillRect(r, window);
    // The button, centred in the item's height.
    const platform::Size size = platform::kLocalToolButton;
    const int left = r.left + 2;
    // In a 26-pixel item a 22-pixel button starts (26 - 22) / 2 = 2 rows down, which leaves row 1
    // above it and row 24 below it for the selection frame.
    const int top = r.top + (r.Height() - size.cy) / 2;
    const platform::Rect button{left, top, left + size.cx, top + size.cy};
    dc->FillRect(button, face);
    auto edge = [&](int x0, int y0, int x1, int y1, platform::Color c) {
        dc->FillRect(platform::Rect{x0, y0, x1, y1}, c);
    };
    // Raised: light top and left edges, dark bottom and right ones, outside in.
    const platform::Color highlight = bi_Row(kRowButtonHighlight, platform::MakeColor(255, 255, 255));
    const platform::Color light = bi_Row(7, platform::MakeColor(192, 192, 192));
    const platform::Color shadow = bi_Row(kRowButtonShadow, platform::MakeColor(128, 128, 128));
    const platform::Color dark = bi_Row(0, platform::MakeColor(0, 0, 0));
    // Right and bottom bounds are exclusive. The light edges stop one pixel short and the dark
    // ones run the full length, so the top-right and bottom-left corners are dark. For a button
    // from x = 2 to 25, the highlight covers columns 2 to 23 and the dark edge column 24.
    edge(button.left, button.top, button.right - 1, button.top + 1, highlight);
    edge(button.left, button.top, button.left + 1, button.bottom - 1, highlight);
    edge(button.left + 1, button.top + 1, button.right - 2, button.top + 2, light);
    edge(button.left + 1, button.top + 1, button.left + 2, button.bottom - 2, light);
    edge(button.left, button.bottom - 1, button.right, button.bottom, dark);
    edge(button.right - 1, button.top, button.right, button.bottom, dark);
    edge(button.left + 1, button.bottom - 2, button.right - 1, button.bottom - 1, shadow);
    edge(button.right - 2, button.top + 1, button.right - 1, button.bottom - 1, shadow);
    // Three pixels in: two for the raised edge and one of plain button face.
    const platform::Rect cell{button.left + 3, button.top + 3, button.left + 3 + platform::kToolPictureSize.cx,
                              button.top + 3 + platform::kToolPictureSize.cy};
    // A null or empty palette picture falls through to the row's own picture, and a row without a
    // usable one to its name.
    if (palettePicture && !palettePicture->IsNull()) {
        dc->DrawImage(cell, *palettePicture);
    } else if (const char* picture = CommandButtonPicture(entry.row); picture && platform::IsToolPicture(picture)) {
        dc->DrawImage(cell, platform::DrawToolPicture(picture, ink, face));
    } else if (entry.row >= 0) {
        // No picture of its own: the row's name, small, in the button.
        platform::FontDesc small = dc->GetFont();
        small.height = -7;
        // The previous font is kept and put back after the label, or the text beside the button
        // would also come out small.
        const platform::FontDesc previous = dc->SetFont(small);
        dc->SetTextColor(ink);
        dc->SetBackgroundMode(platform::BackgroundMode::Transparent);
        platform::Rect label = button;
        dc->DrawTextBox(CommandButtonRowAt(entry.row).name, label,
                        platform::TextBox::Center | platform::TextBox::VCenter | platform::TextBox::SingleLine);
        dc->SetFont(previous);
    }
    // The text beside the button.
    dc->SetTextColor(ink);
    dc->SetBackgroundMode(platform::BackgroundMode::Transparent);
    platform::Rect textBox{button.right + 6, r.top, r.right - 2, r.bottom};
    dc->DrawTextBox(text, textBox, platform::TextBox::VCenter | platform::TextBox::SingleLine);
    // The selection frame one pixel inside the item.
    const platform::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // Unselected items get the frame too, in the window colour, so it does not show.
    dc->FrameRect(inner, platform::BrushDesc::Solid(item.selected ? dark : window));
}

}  // namespace shell
