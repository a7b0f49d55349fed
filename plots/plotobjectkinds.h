// The kinds and state bits of the graphic objects of an analysis plot, which
// the plot document keeps with its curves and the plot window draws and edits,
// and the kinds of the undo entries of their edits.
#pragma once

#include <cstdint>

// Figure kinds of plot objects (the circuit file's "Object" names).
enum PlotObjectKind : int {
    kObjNone = 0,  // no figure: a mode that draws none
    kObjLine = 1,
    kObjEllipse = 2,
    kObjRectangle = 3,
    kObjDiamond = 4,
    kObjArc = 5,
    kObjPie = 6,
    kObjMeasureV = 7,  // vertical dimension tag
    kObjTag = 8,       // point tag
    kObjMeasureH = 9,  // horizontal dimension tag
    kObjPicture = 10,
    kObjPoly = 11,
    kObjText = 12,
    kObjLeftBrace = 13,
    kObjRightBrace = 14,
    kObjBraces = 15,
};
// The kind of a plot label anchored at a data point (a text object).
constexpr int kPlotLabelObject = kObjText;

// Bits of GraphicStyle::spare of a plot object.
constexpr uint8_t kPlotObjectSelected = 0x01;
constexpr uint8_t kPlotObjectHidden = 0x02;  // its curve no longer exists

// Undo entries of the objects' edits.
constexpr int32_t kUndoAddTag = 14;
constexpr int32_t kUndoPlotTextChange = 15;
constexpr int32_t kUndoObjectState = 16;
