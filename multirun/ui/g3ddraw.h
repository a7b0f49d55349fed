// Draws a prepared 3D document into a drawing context: patches between
// neighbouring grid points painted back to front with a colour from their
// height, three axis planes meeting at the low corner with grid and axis
// lines, numeric scales, axis names and the title. In the contour view the
// surface is seen from above and contour lines at five heights replace the
// planes. On the screen the picture is drawn into a memory image first, so a
// window never shows a half-drawn surface.
#pragma once

#include <string>
#include <vector>

#include "multirun/g3ddoc.h"
#include "platform/draw.h"

class CDrawContext;

namespace multirun {


class G3DPlotter {
public:
    // `area` is the drawing area in the context's logical units; `textScale`
    // multiplies the document's font height (printing enlarges it).
    G3DPlotter(CG3DDoc& doc, CDrawContext& dc, const platform::Rect& area, double textScale = 1.0);

    // Everything, in painter's order.
    void DrawPlot();
    // Fits the projection into the area less 5 % at each side, two text lines
    // at the top and two (or, in Cursor mode, four) at the bottom.
    void FitProjection();
    // What the planes, and with Scales their numbers and names, cover.
    platform::Rect MeasurePlotExtent();
    // The planes behind (side 1) or in front of (side 0) the surface.
    void DrawAxisPlanes(int side);
    void DrawPlane(int plane, platform::Rect* bounds);
    void DrawPlaneGrid(int plane, int direction);
    // With `bounds` only measures, widening it.
    void DrawScales(platform::Rect* bounds);
    void DrawPatch(int column, int row);
    void DrawContours();
    void DrawTitle();
    // A cursor's cross on the surface: 0 left, 1 right, -1 both.
    void DrawCursor(int cursor);
    // The values at the cursors, their difference and slope, under the plot.
    void DrawCursorTable();
    // Set while a flashing cursor is off.
    bool HideCursors = false;
    platform::FontDesc CreatePlotFont(int escapement) const;

private:
    // The picture on the context as it is (DrawPlot picks the memory image).
    void DrawInto();
    void ProjectGrid();
    void DrawPatches();
    // A text of `width` centred at (cx, cy), its baseline turned to `angle`
    // degrees: drawn, or only added to `bounds`. A `giveWay` text is left
    // out where it would cover a text of the scales already written.
    void PlaceText(const std::string& text, double cx, double cy, int angle, platform::Rect* bounds,
                   bool giveWay = false);
    // Whether the box is clear of the boxes written so far; when it is, it
    // is taken as written.
    static bool TakeLabelBox(std::vector<platform::Rect>& written, const platform::Rect& box);
    int PenIndex(int index) const;
    bool Monochrome() const;

    CG3DDoc& doc_;
    CDrawContext& dc_;
    platform::Rect area_;
    double textScale_;
    int lineHeight_ = 0;
    // Where the scale numbers and axis names were written, and where the
    // contour labels were: a number that would cover another text of the
    // scales, or a label another label, is left out (where grid lines or
    // levels crowd together).
    std::vector<platform::Rect> scaleBoxes_, contourBoxes_;
};

}  // namespace multirun
