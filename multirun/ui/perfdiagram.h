// The picture of a performance function in its chooser: a sample pulse (for
// Phase_Margin a gain and a phase curve) with the construction lines,
// dimension arrows and labels that show what the function measures, and a
// one-line caption. Every function is a view of the sample and a few
// annotation records, drawn by one renderer.
#pragma once

#include <string>
#include <vector>

#include "platform/draw.h"

// The caption line of function `index` ("Finds DX from Y=LOW to Y=HIGH").
const char* PerformanceDiagramCaption(int index);

// What a drawing showed, for tests.
struct PerformanceDiagramPicture {
    int firstSample = 0, lastSample = 0;  // the samples of the polyline (51 up: the second pulse)
    std::vector<std::string> labels;      // the texts written, in order
    int lines = 0;                        // construction and dimension lines drawn
};

// Draws function `index`'s picture into `frame` (framed), with the current
// font's line height as the unit of its insets and label rows.
PerformanceDiagramPicture DrawPerformanceDiagram(platform::DrawSurface& surface, const platform::Rect& frame,
                                                 int index);
