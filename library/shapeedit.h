// Editing shape objects: the geometry the shape editor applies to its object
// list (selection, hit testing, bounds, moving, resizing, turning, copying,
// block pins, grid snapping) and the editor's clipboard and one-step undo.
//
// Everything here works in editor units (shape units plus 32 on both axes,
// the drawing extent 0 to 750) and knows nothing of windows, so the dialog
// and its tests share one implementation.
#pragma once

#include <cstdint>
#include <string>

#include "core/fontspec.h"
#include "library/shape.h"

// Handle codes answered by hit tests: the sides a drag from the handle moves.
constexpr int kShapeHandleLeft = 0x100;
constexpr int kShapeHandleRight = 0x200;
constexpr int kShapeHandleTop = 0x400;
constexpr int kShapeHandleBottom = 0x800;
constexpr int kShapeHandleArcStart = 0x10000;
constexpr int kShapeHandleArcEnd = 0x20000;

// The editor's drawing extent and offsets.
constexpr int32_t kShapeEditorOffset = 32;
constexpr int32_t kShapeEditorExtent = 750;
constexpr int32_t kShapeEditorGrid = 8;

// v on a grid of step g: the nearest multiple (halves upward) for v >= g/2,
// g itself just below that (divisions truncate toward zero).
int32_t SnapToShapeGrid(int32_t v, int32_t g = kShapeEditorGrid);

// The object's rect, widened by 2 on a zero-size axis and normalised.
ShapeRect ShapeObjectRect(const ShapeObject& object);
// Kinds that take the solid flag.
bool IsFillableShapeKind(int kind);
// Two-point kinds (their rect runs from the first point to the second).
bool IsTwoPointShapeKind(int kind);

// mask 0 clears every selection bit; otherwise sets `mask` on each object that
// has none of its bits. Returns the number of objects changed.
int SelectAllShapeObjects(ShapeObjectList& list, int mask);
// Selects (or toggles) every object meeting `rect`; a nonzero count replaces
// `rect` by the union of their rects, grown by 2 up-left and 4 down-right.
int SelectShapeObjectsInRect(ShapeObjectList& list, ShapeRect& rect, bool toggle);
// Unites the rects of the objects sharing a bit with `mask` (mask 0: the
// unselected ones) into `out` (starting at 1000,1000,1000,1000). With mask
// bit 0 and a result it is inflated by 3 and its right/bottom raised by 1.
int ShapeObjectsBounds(const ShapeObjectList& list, ShapeRect* out, int mask);
// Index of the first object hit at (x, y), or -1; `handle` gets the handle
// code (0 when the body was hit, or nothing).
int HitTestShapeObjects(const ShapeObjectList& list, int32_t x, int32_t y, int& handle);

// Gives an object a new box, scaling its payload to follow.
void SetShapeObjectRect(ShapeObject& object, const ShapeRect& box);
// Turns or mirrors the selected objects (every object with flags bit 1) about
// (cx, cy); transform 1-7 as orientations; flags bit 2 also composes the
// orientation of included shapes.
void RotateShapeObjects(ShapeObjectList& list, int transform, int flags, double cx, double cy);
// A block payload for `box` with pins every `pitch` units, `count` per side
// (-1 as many as fit), keeping the old pin types where they exist. Empty when
// no pin fits.
std::vector<uint8_t> MakeBlockPins(const ShapeRect& box, const std::vector<uint8_t>* old, int pitch, int count);

// Copies the selected objects of `source` to `dest` moved by (dx, dy), the
// copies keeping their flags. flags 1 empties `dest` first, 4 deletes the
// originals; copying within one list deselects the originals.
constexpr int kCopyEmptyDestination = 1;
constexpr int kCopyDeleteSource = 4;
int CopyShapeObjects(ShapeObjectList& dest, ShapeObjectList& source, int32_t dx, int32_t dy, int flags);

// Where the moving corner of a new object's drag goes: clamped to the area,
// and held to the fixed heights, widths and grid of the display kinds.
struct ShapeDragCorner {
    int32_t x = 0, y = 0;
};
ShapeDragCorner CreationDragCorner(int kind, int32_t anchorX, int32_t anchorY, int32_t x, int32_t y,
                                   int32_t areaWidth, int32_t areaHeight);

// ---- typed coordinates (the Object Editor) ----------------------------------------------

// What the Object Editor shows of an object, in field order: a rectangle's
// X1 Y1 X2 Y2 (text too), an included shape's top-left, the x and y of each
// point of a polygon or pin of a block, an arc's ellipse box and end points.
std::vector<int32_t> ShapeObjectCoordinates(const ShapeObject& object);
// Stores a typed coordinate when the object's kind takes it (a box keeps its
// corners in order inside the drawing; a motor keeps its size); the object's
// rectangle follows. False when refused or unchanged.
bool SetShapeObjectCoordinate(ShapeObject& object, int index, int32_t value);
// The type of pin `pin` of a Block (0 None to 4 Line), or -1 without one.
int BlockPinType(const ShapeObject& object, int pin);
// Gives pin `pin` of a Block the type; false when it has it already or there
// is no such pin.
bool SetBlockPinType(ShapeObject& object, int pin, int type);
// A polygon payload of n points (5, 5), (10, 10) ... (5n, 5n); empty when n
// is not a sensible count.
std::vector<uint8_t> DefaultPolygonPayload(int n);

// ---- payloads of the kinds drawn with more than a box ---------------------------------

// An arc on the ellipse in `box`, from the ray through (sx, sy) to the ray
// through (ex, ey), counter-clockwise.
std::vector<uint8_t> ArcPayload(const ShapeRect& box, int32_t sx, int32_t sy, int32_t ex, int32_t ey);
// A text anchored at (x, y) in `font`; its box is measured again when drawn.
std::vector<uint8_t> TextPayload(int32_t x, int32_t y, const FontSpec& font, const std::string& text);
// Gives a text payload a new font, keeping its text; its box collapses to
// (left, old bottom - 1) so that the next drawing measures it again.
void SetTextPayloadFont(std::vector<uint8_t>& payload, ShapeRect& rect, const FontSpec& font);
// The font a text payload was given.
FontSpec TextPayloadFont(const std::vector<uint8_t>& payload);

// ---- the editor's object list, clipboard and undo -----------------------------------------

enum ShapeUndoKind : int {
    kUndoNothing = 0,
    kUndoNewObject = 1,
    kUndoClear = 2,
    kUndoMove = 3,
    kUndoReshape = 4,
    kUndoCut = 5,
    kUndoPaste = 6,
    kUndoTextEdit = 7,
    kUndoTransform = 9,
};

// Command ids of the transforms.
constexpr int kShapeCmdRotate = 17209;
constexpr int kShapeCmdRotateBack = 2300;
constexpr int kShapeCmdFlipX = 17210;
constexpr int kShapeCmdFlipY = 17211;
constexpr int kShapeCmdBringToFront = 17607;
constexpr int kShapeCmdSendToBack = 17608;
constexpr int kShapeCmdNextObject = 17609;

// The clipboard outlives every shape and library the editor shows.
ShapeObjectList& ShapeEditorClipboard();

// The edited objects of one shape with their one-step undo. Every edit keeps
// what its undo needs, and an undo leaves what undoes it again.
class ShapeEditSession {
public:
    ShapeObjectList objects;
    ShapeObjectList undoList;
    int undoKind = kUndoNothing;
    int32_t undoDx = 0, undoDy = 0;
    int undoTransform = 0;
    int pasteCount = 0;
    int32_t pasteX = 0, pasteY = 0;  // of the last paste, editor units
    int reshaped = -1;               // index of the object last reshaped
    ShapeRect reshapedRect;
    bool modified = false;

    // Loads a shape (moved into editor units) and forgets the undo.
    void Load(const Shape& shape);
    // Packs the objects back into the shape (shape units).
    void StoreInto(Shape& shape);

    void SetUndoKind(int kind);
    bool HasSelection() const;
    // The selection box (3 units beyond the selected objects).
    ShapeRect SelectionBox() const;

    // Adds a new object made from a payload (fill by `solid` for fillable
    // kinds), selected alone. False when it cannot be made.
    bool AddObject(const uint8_t* payload, int32_t size, int kind, bool solid);
    // A new rectangle-kind object with `box`.
    bool AddBoxObject(int kind, const ShapeRect& box, bool solid);

    // A Block on `box` with pins every 16 units on its long sides.
    bool AddBlock(const ShapeRect& box);
    // Includes `shape` with its top-left at (x, y), unturned.
    bool AddIncludedShape(Shape* shape, int32_t x, int32_t y);
    // Mirrored copies of the selection beside it (to the right, or below when
    // `vertical`), sharing the selection box's edge; the copies end selected.
    void Mirror(bool vertical);
    // Replaces the text of text object `index` in place (an empty text deletes
    // it); the selection as it was goes to the undo list.
    void EditText(int index, const std::string& text);
    // Gives every selected text the font; the number of texts changed.
    int SetTextFont(const FontSpec& font);

    void Copy();
    void Cut();
    void Clear();
    // Pastes the clipboard. The position is the last press point (plus 8
    // pixels per earlier paste) while `buttonDown` or nothing is selected,
    // the previous paste plus 8 pixels for later pastes, else the selection
    // box's top-left plus 5; `zoom` converts pixels; `snap` puts it on the grid.
    void Paste(int32_t pressX, int32_t pressY, bool buttonDown, double zoom, bool snap);
    void SelectAll();
    void Undo();
    // Rotate, the inverse rotation, Flip X, Flip Y about the selection's centre.
    void Transform(int command);
    void Reorder(int command);
    // The object after the last selected one (the first after the last
    // object, or with none selected) becomes the only selected object.
    void SelectNext();
    // Moves the selected objects by a step cut to the grid and kept inside
    // the extent; returns the step taken.
    ShapeDragCorner MoveSelection(int32_t dx, int32_t dy, bool snap);
    // After a move drag: its total becomes the undo.
    void EndMove(int32_t totalDx, int32_t totalDy);
    // Gives object `index` a new box, remembering the old one for undo.
    void Reshape(int index, const ShapeRect& box);

private:
    void CutTo(ShapeObjectList& dest, int undo);
    // Copies of every object of `from`, moved and selected, join the objects.
    void AddSelectedCopies(const ShapeObjectList& from, int32_t dx, int32_t dy);
};
