// Moving the selection of a schematic page with the mouse: begin, track, end.
// With "CIR RubberBanding" on, the wires that connect the selection to the
// rest of the circuit stretch with it (their ends at the selection follow the
// move) and a new wire is made where a moved pin touched a pin that stays. At
// the end the page is kept in the positive coordinate range and a single
// moved object snaps to a connection point.
#pragma once

#include <cstdint>
#include <vector>

#include "document/nodes.h"

class CCirDoc;
class CCirView;
struct SchematicObject;

// Options of BeginMove.
constexpr unsigned kMoveWithUndo = 0x01;  // "Move" undo step, rubber banding allowed
// Key flags of the move steps (as mouse messages give them).
constexpr unsigned kMoveKeyLeft = 0x01;
constexpr unsigned kMoveKeyRight = 0x02;
constexpr unsigned kMoveKeyShift = 0x04;  // lock to one axis
constexpr unsigned kMoveKeyCtrl = 0x08;   // at the start: move a duplicate

// One wire end that follows the move.
struct RubberBandItem {
    int x = 0, y = 0, page = 0;  // the connection point at the start
    SchematicObject* wire = nullptr;
    bool create = false;  // a new wire is made at the point
    uint8_t savedSelection = 0;
    bool movingIsFirst = false;  // which end follows
    bool noHorizontal = false;
    bool noVertical = false;
    bool otherEndFollows = false;  // the wire's other end moves by the whole displacement
};

// The move in progress (one at a time).
struct MoveSession {
    CCirDoc* document = nullptr;
    CCirView* view = nullptr;  // null in tests: no redraw
    int page = 0;
    bool rubberBanding = false;
    SchPoint start, last, first;
    bool started = false;  // first has been recorded
    std::vector<RubberBandItem> items;
    int selectedRight = 0, selectedBottom = 0;  // the selection's far edges (grid)
    bool active = false;
};
MoveSession& CurrentMove();

// Builds the rubber-band items of the selected objects of the page.
void CollectRubberBands(MoveSession& move);

// Begins a move of the selection of the document's edit page at a grid point.
void BeginMove(CCirDoc* document, CCirView* view, SchPoint start, unsigned keyFlags, unsigned options);
// Moves to a grid point; false when nothing moved.
bool TrackMove(SchPoint point, unsigned keyFlags);
// The last step, the wires' selection back, range keeping and snapping; true
// when the circuit was shifted into range.
bool EndMove(SchPoint point, unsigned keyFlags);
// Turns the selected parts of the move a quarter turn where they stand.
void RotateMoving();

// Shifts every object of the page so that nothing is negative (onlyNegative:
// the smallest coordinate becomes 2 where it was below 0; otherwise it
// becomes 6). True when anything moved.
bool KeepCircuitInRange(CCirDoc* document, int page, bool onlyNegative);
