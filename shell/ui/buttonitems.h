// Pictures of tool-bar buttons outside the bars: a palette slot's picture
// from the picture strip, and the items of the tool-bar pages' button lists,
// each a raised 23 x 22 button with its picture and the button's text.
#pragma once

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/image.h"
#include "shell/localtoolbar.h"

namespace shell {

// Button list items are this many pixels high.
constexpr int kButtonItemHeight = 26;

// One palette slot's 16 x 15 picture from a strip (BuildPaletteStrip): set
// cells in the button-text colour on the button face.
platform::Image PaletteSlotImage(const std::vector<bool>& strip, int slot);

// Draws one item of a button list: the button (frame colours of the theme
// rows, the picture at (3, 3): `palettePicture` when not null, else the row's
// own picture, else its short label), the text beside it, and a black frame
// inside the item when it is selected (the window colour when not).
void DrawButtonListItem(const platform::DrawItemInfo& item, const ButtonEntry& entry,
                        const platform::Image* palettePicture, const std::string& text);

}  // namespace shell
