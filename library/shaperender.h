// Drawing shapes: the packed shape of a placed component, the editable object
// lists of the shape editor and single objects, on any drawing surface.
//
// A draw applies the orientation and position of the part (or the editor's
// zoom), draws each record kind, descends into included shapes and draws the
// selection handles of selected records.
#pragma once

#include <cstdint>

#include "library/shape.h"
#include "platform/draw.h"

struct SchematicObject;

// Flag word of a draw.
constexpr int kDrawSkipSelected = 0x0008;  // object lists: leave selected objects out
constexpr int kDrawRecord = 0x0020;        // the record itself (else only handles)
constexpr int kDrawHandles = 0x0080;       // handles around selected records
constexpr int kDrawFinal = 0x0100;         // coordinates are final: no editor zoom
constexpr int kDrawRunDisplay = 0x0800;    // the schematic's colours (pen and brush set by the caller)
// What the schematic uses for a placed part.
constexpr int kDrawPlacedPart = kDrawRecord | kDrawFinal | kDrawRunDisplay;

// Draw modes of a view.
constexpr int kDrawModeNormal = 0;
constexpr int kDrawModeGhost = 2;
constexpr int kDrawModeErase = 4;

struct ShapeRenderer;

// The drawers of the animated and display kinds (-22 to -34). `w` is the
// record's box turned and placed, `u` the same box placed but not turned.
class DisplayShapeDrawer {
public:
    virtual ~DisplayShapeDrawer() = default;
    virtual void DrawDisplayObject(ShapeRenderer& renderer, int kind, const ShapeRect& w, const ShapeRect& u,
                                   int flags) = 0;
};

// The state of one draw, made on the stack by each caller.
struct ShapeRenderer {
    ShapeRenderer(int drawMode, platform::DrawSurface* surface) : mode(drawMode), surface(surface) {}

    int mode = kDrawModeNormal;
    platform::DrawSurface* surface = nullptr;
    const SchematicObject* part = nullptr;  // the component being drawn, if any
    int selected = 0;
    int orientation = 0;
    int32_t offsetX = 0, offsetY = 0;
    // The shape editor's zoom (drawing units per shape unit), used without kDrawFinal.
    double zoom = 4.0;
    // Colours outside run display: selected and plain records.
    platform::Color selectColor = platform::MakeColor(255, 0, 0);
    platform::Color componentColor = platform::MakeColor(0, 0, 0);
    platform::Color handleColor = platform::MakeColor(0, 0, 0);
    // The selection is shown as blocks behind the parts: a selected display
    // part keeps its own outline and sits on the selection colour.
    bool blockSelect = false;
    // While an analysis runs (and no Attribute dialog is open) nothing is
    // drawn as selected: the page shows the run, not the editing state.
    bool hideSelection = false;
    DisplayShapeDrawer* displayDrawer = nullptr;
    int depth = 0;  // of included shapes being drawn

    // A point of the current record: scaled (without kDrawFinal), turned and
    // placed. Points beyond any drawing are held at a far edge rather than
    // wrapped, so a damaged shape cannot fold back onto the page.
    platform::Point Place(int64_t x, int64_t y, int flags) const;
    int64_t Scale(int64_t v, int flags) const;
};

// Draws every record of a packed shape; 0 when the shape or its records are missing.
int DrawPackedShape(ShapeRenderer& renderer, const Shape* shape, int orientation, int32_t offsetX, int32_t offsetY,
                    int flags);
// Draws one record. For editable objects `rect` is the object's rect.
void RenderShape(ShapeRenderer& renderer, const ShapeRect& rect, int kind, int recordFlags, const uint8_t* payload,
                 int32_t size, int orientation, int32_t offsetX, int32_t offsetY, int flags);
// An editable list at orientation 0 and offset 0; with `override` every
// object's record flags are `overrideFlags` plus its own solid bit.
void DrawShapeObjects(ShapeRenderer& renderer, const ShapeObjectList& list, int flags, bool override = false,
                      int overrideFlags = 0);
void DrawShapeObject(ShapeRenderer& renderer, const ShapeObject& object, int flags);
// A placed component through its definition's shape, at 8 times its grid
// position: 1 when drawn, 0 when it has no shape (the caller says so).
int DrawComponentShape(ShapeRenderer& renderer, const SchematicObject* component);
