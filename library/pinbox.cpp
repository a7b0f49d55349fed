/*
 * Works out where the box and pin stubs of an automatic macro part lie and draws them. Box and
 * pins are stored in grid units relative to the part, and are turned, then offset by its position.
 * DrawAutoMacroPart takes the outline from GetAutoRect and each stub from GetPinStub, whose two
 * ends pb_Place converts to drawing units.
 */
#include "library/pinbox.h"

#include <algorithm>

#include "document/ctdoc.h"
#include "platform/draw.h"
#include "shell/ui/colortable.h"

namespace {

constexpr int pb_kUnit = 8;  // drawing units per grid unit

// Only the pin's offset is turned; the part's own position is scaled and added afterwards, so
// turning a part leaves its origin in place.
platform::Point pb_Place(const SchematicObject& part, SchPoint p) {
    const SchPoint t = TransformByOrientation(part.orientation, p.x * pb_kUnit, p.y * pb_kUnit);
    return platform::Point{part.x1 * pb_kUnit + t.x, part.y1 * pb_kUnit + t.y};
}

}  // namespace

platform::Rect PinBoxRect(const PinBox& box) {
    return platform::Rect{box.bounds[0], box.bounds[1], box.bounds[2], box.bounds[3]};
}

platform::Rect PinBoxBounds(const PinBox& box) {
    platform::Rect r = PinBoxRect(box);
    for (int i = 0; i < box.pinCount; ++i) {
        const ComponentPin& pin = box.Pins()[i];
        r.left = std::min<int>(r.left, pin.x);
        r.top = std::min<int>(r.top, pin.y);
        r.right = std::max<int>(r.right, pin.x);
        r.bottom = std::max<int>(r.bottom, pin.y);
    }
    return platform::Rect{r.left * pb_kUnit, r.top * pb_kUnit, r.right * pb_kUnit, r.bottom * pb_kUnit};
}

PinStub GetPinStub(const PinBox& box, int i) {
    PinStub stub;
    // An index outside the box's pins yields the default stub instead of reading past the pin
    // array.
    if (i < 0 || i >= box.pinCount) return stub;
    const ComponentPin& pin = box.Pins()[i];
    const platform::Rect r = PinBoxRect(box);
    stub.pin = SchPoint{pin.x, pin.y};
    // std::clamp needs its low bound first, so the sides are ordered here in case the box is
    // stored reversed. With sides 0 and 6, a pin at x = -2 gets its edge at x = 0.
    stub.edge = SchPoint{std::clamp<int32_t>(pin.x, std::min(r.left, r.right), std::max(r.left, r.right)),
                         std::clamp<int32_t>(pin.y, std::min(r.top, r.bottom), std::max(r.top, r.bottom))};
    return stub;
}

platform::Rect GetAutoRect(const SchematicObject& part, bool grid) {
    int32_t r[4] = {0, 0, 0, 0};
    if (part.pinBox) {
        for (int i = 0; i < 4; ++i) r[i] = part.pinBox->bounds[i];
    } else if (part.definition) {
        for (int i = 0; i < 4; ++i) r[i] = part.definition->autoRect[i];
    }
    const SchPoint a = TransformByOrientation(part.orientation, r[0], r[1]);
    const SchPoint b = TransformByOrientation(part.orientation, r[2], r[3]);
    const int scale = grid ? 1 : pb_kUnit;
    platform::Rect out{(part.x1 + a.x) * scale, (part.y1 + a.y) * scale, (part.x1 + b.x) * scale,
                       (part.y1 + b.y) * scale};
    // Turning the two corners can exchange left with right or top with bottom, so the sides are
    // ordered only after the turn.
    if (out.left > out.right) std::swap(out.left, out.right);
    if (out.top > out.bottom) std::swap(out.top, out.bottom);
    return out;
}

void DrawAutoMacroPart(platform::DrawSurface& surface, int drawMode, const SchematicObject& part) {
    if (!part.pinBox) return;
    const platform::BrushDesc oldBrush = surface.GetBrush();
    if (drawMode != kAutoMacroEraseMode) surface.SetBrush(GetNullBrush());
    platform::Rect r = GetAutoRect(part, false);
    r.right += 1;
    r.bottom += 1;
    surface.Rectangle(r);
    for (int i = 0; i < part.pinBox->pinCount; ++i) {
        const PinStub stub = GetPinStub(*part.pinBox, i);
        const platform::Point a = pb_Place(part, stub.pin), b = pb_Place(part, stub.edge);
        surface.Line(a.x, a.y, b.x, b.y);
    }
    surface.SetBrush(oldBrush);
}
