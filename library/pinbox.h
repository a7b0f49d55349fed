// Parts of automatic macro definitions (shape link AutoMacroShape) have no
// drawn shape: each is a plain rectangle with one straight stub from every
// pin to it. Every such part carries its own PinBox (document/nodes.h), a copy
// of the definition's rectangle and pin positions the user may reshape on
// the schematic without changing the definition. Here: the box's geometry
// and its drawing.
#pragma once

#include "document/nodes.h"
#include "platform/types.h"

namespace platform {
class DrawSurface;
}

// The box's rectangle (grid units, relative to the part): left, top, right, bottom.
platform::Rect PinBoxRect(const PinBox& box);
// The rectangle widened to every pin position, each side times 8 (drawing units).
platform::Rect PinBoxBounds(const PinBox& box);

// The stub of pin i: from the pin position to the point of the rectangle
// nearest it (the pin clamped into the rectangle); grid units relative to the
// part. A pin inside the rectangle gets a stub of zero length.
struct PinStub {
    SchPoint pin;
    SchPoint edge;
};
PinStub GetPinStub(const PinBox& box, int i);

// The part's box rectangle turned by its orientation and placed at its
// position, normalised; grid units with `grid`, else drawing units. The
// definition's rectangle serves a part without a box.
platform::Rect GetAutoRect(const SchematicObject& part, bool grid);

// Draws the rectangle (hollow, but in erase mode with the caller's brush) and
// the stubs with the pen in place; nothing for a part without a box.
constexpr int kAutoMacroEraseMode = 4;
void DrawAutoMacroPart(platform::DrawSurface& surface, int drawMode, const SchematicObject& part);
