/*
 * Turns pattern and fill codes into pen and brush descriptions. CreateStyledPen only looks up the
 * colour; MakeStyledPen then decides between a solid pen, a standard dash style and a custom dash
 * array.
 */
#include "schematic/styles.h"

#include <algorithm>

#include "core/properties.h"
#include "shell/drawcontext.h"

int ParseLineStyleCode(const char* name) {
    int code = -1;
    return ParseLineStyle(name, &code) ? code : -1;
}

platform::PenStyle StandardPenStyle(int pattern) {
    using platform::PenStyle;
    switch (pattern) {
    case 1:
    case 6: return PenStyle::Dash;
    case 2:
    case 7: return PenStyle::Dot;
    case 3:
    case 8: return PenStyle::DashDot;
    case 4:
    case 5:
    case 9:
    case 10: return PenStyle::DashDotDot;
    default: return PenStyle::Solid;
    }
}

platform::PenDesc MakeStyledPen(bool picture, int pattern, int width, platform::Color color) {
    platform::PenDesc pen = platform::PenDesc::Solid(color, width < 2 ? 0 : width);
    // Solid and unknown codes leave here, so the dash code below sees only patterns 1 to 10.
    if (pattern <= 0 || pattern >= kLinePatternCount) return pen;
    if (picture) {
        pen.style = StandardPenStyle(pattern);
        return pen;
    }
    int lengths[kMaxDashLengths];
    // The dashes are sized from a width of at least 1, although the pen itself has width 0 for
    // anything below 2.
    const int count = BuildDashPattern(lengths, 0, std::max(width, 1), pattern);
    pen.style = platform::PenStyle::Custom;
    pen.dashes.assign(lengths, lengths + count);
    pen.cap = platform::PenCap::Flat;
    pen.join = platform::PenJoin::Miter;
    return pen;
}

platform::PenDesc CreateStyledPen(const CDrawContext& dc, int pattern, int width, int colorIndex) {
    return MakeStyledPen(dc.IsPicture(), pattern, width, dc.GetColorValue(colorIndex));
}

platform::BrushDesc MakeHatchBrush(int fillPattern, platform::Color color) {
    if (fillPattern < 0 || fillPattern > 5) return platform::BrushDesc::Solid(color);
    // The cast relies on the HatchStyle values being numbered like fill codes 0 to 5.
    return platform::BrushDesc::Hatched(static_cast<platform::HatchStyle>(fillPattern), color);
}
