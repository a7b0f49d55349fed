// The rubber-band tracker: one process-wide record that follows the mouse
// while a wire, a box region, a resize frame or a split bar is dragged. A
// caller begins a track with a kind and a target rectangle, feeds it points
// and ends it; at the end the tracker carries out what the kind means (two new
// wires, one diagonal wire, the tracked rectangle). Only one track exists at a
// time: a new Begin replaces an unfinished one.
//
// Windows draw only while they paint, so the band is not drawn in XOR onto the
// screen: the view that tracks repaints, and its paint draws the band last
// (DrawRubberBand).
#pragma once

#include <cstdint>

#include "platform/types.h"

class CCirView;
class CDrawContext;
struct SchematicObject;

namespace band {
// Kinds (op & 0xF).
constexpr int kSplitHorizontal = 1;
constexpr int kSplitVertical = 2;
constexpr int kSplitBoth = 3;
constexpr int kRectangle = 4;
constexpr int kWire = 5;          // orthogonal, two legs
constexpr int kDiagonalWire = 6;  // one straight wire
constexpr int kGraphic = 7;
constexpr int kPinBox = 8;
// Operations.
constexpr unsigned kBegin = 0x10;
// Handle bits: which edges of the target move.
constexpr unsigned kLeft = 0x100;
constexpr unsigned kRight = 0x200;
constexpr unsigned kTop = 0x400;
constexpr unsigned kBottom = 0x800;
constexpr unsigned kOneCoordinate = 0x1000;
constexpr unsigned kHandleMask = 0x1F00;
constexpr unsigned kResize = 0x2000;
constexpr unsigned kPixels = 0x4000;
constexpr unsigned kNormalise = 0x8000;
constexpr unsigned kConstrain = 0x40000;  // TrackTo: horizontal, vertical or square
constexpr unsigned kAcceptAll = 0x80000;  // every point, and a zero-size result
// The edges a selection handle (schematic/handles.h) moves, as Begin bits.
unsigned EdgesOfHandle(unsigned handle);
}  // namespace band

struct RubberBand {
    int anchorX = 0, anchorY = 0;
    int movingX = 0, movingY = 0;
    int moved = 0;
    int legOrder = -1;  // 1 the horizontal leg first, 0 the vertical leg first
    int kind = 0;
    unsigned handles = 0;
    unsigned flags = 0;
    platform::Rect* target = nullptr;
    platform::Rect ownTarget;  // the target when the caller gave none
    int pane = 0;
    CCirView* view = nullptr;
    bool active = false;
    // Kind 8: the part whose pin box is reshaped, and the one pin that moves
    // (-1: the box's rectangle moves by the handle bits).
    SchematicObject* object = nullptr;
    int pin = -1;

    // Starts a track on the rectangle (kind and bits in `op`).
    void Begin(platform::Rect* rect, unsigned op);
    // Moves the moving corner; with band::kConstrain wires stay horizontal or
    // vertical and corner-dragged rectangles square.
    void TrackTo(platform::Point p, unsigned op = 0);
    // Right click while drawing a wire: the other leg goes first.
    void FlipLegs();
    // Copies the corners into the target rectangle.
    void WriteBack();
    // Stops the track and carries it out: 0 for an empty result, else 1. The
    // wire kinds add their wires (undo label "Wire") to the view's page.
    int End(platform::Rect* out);
    void SetPane(int index) { pane = index; }
    void SetView(CCirView* v);
    // Kind 8: the part (its box rectangle, turned and placed, gives the
    // corners) and the one pin to move instead of the rectangle.
    void SetObject(SchematicObject* part);
    void SetPin(int index);

    // The legs of a wire band: the corner point between them.
    platform::Point Corner() const;
};

// The one tracker of the process.
RubberBand& Tracker();

// After a reshape: the part's origin moves to the box rectangle's top-left
// corner and the rectangle and pins move back by as much, so the box starts
// at 0,0 and nothing moves on the page.
void RebaseAutoMacroBox(SchematicObject* part);

// The select-mode press on a handle or pin of a selected part drawn as an
// automatic macro box: one undo step "Resize", then the tracker follows the
// mouse (hit: a handle bit, or a pin index with kHitPinBit). False when the
// part has no box.
bool BeginAutoMacroResize(CCirView* view, SchematicObject* part, int pane, int hit);

// Draws the band of a view's track in its pane (grid units scaled by the
// pane's mapping); nothing when the view is not tracking.
void DrawRubberBand(CCirView& view, CDrawContext& dc, int pane);
