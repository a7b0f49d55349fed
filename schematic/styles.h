// Line and fill styles of wires and graphic objects on schematics and plots:
// the pens and brushes a pattern code and a fill code stand for.
//
// The names of the codes (reading and writing them in files) are the core's
// (ParseLineStyle, GetLineStyleName, ParseHatchStyle, GetHatchStyleName in
// core/properties.h); the dash lengths are the drawing context's
// (BuildDashPattern in shell/drawcontext.h), so a dashed figure here looks like
// a dashed plot curve of the same width.
#pragma once

#include "platform/draw.h"

class CDrawContext;

// Line pattern codes: 0 solid, 1 to 10 as ParseLineStyle names them.
constexpr int kLinePatternCount = 11;
// Fill pattern codes: 0 to 5 the hatches, 10 solid.
constexpr int kFillSolid = 10;

// ParseLineStyle with the code as the result: 0 to 10, or -1 for a name that
// is no pattern's (a null name included).
int ParseLineStyleCode(const char* name);

// The standard dash style a device without user dash patterns (a recorded
// picture) draws a pattern with: 1 to 4 as they are, 5, 9 and 10 dash-dot-dot,
// 6 dash, 7 dot, 8 dash-dot; solid for 0 and unknown codes.
platform::PenStyle StandardPenStyle(int pattern);

// The pen of a line of the pattern, width (logical units; below 2 a one-pixel
// pen) and colour index of the context's colour table. Patterned lines get the
// user dash array of the width, flat ends and mitred joins; pictures get the
// standard style instead, so a pattern never turns invisible there.
platform::PenDesc CreateStyledPen(const CDrawContext& dc, int pattern, int width, int colorIndex);
// The same for a colour value, on a picture or any other device.
platform::PenDesc MakeStyledPen(bool picture, int pattern, int width, platform::Color color);

// The brush of a fill: solid for code 10, the hatch for 0 to 5; any other code
// fills solid too.
platform::BrushDesc MakeHatchBrush(int fillPattern, platform::Color color);
