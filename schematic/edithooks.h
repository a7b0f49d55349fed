// What the editing core of the schematic view (mouse, keys, tracker, moves,
// box commands) asks of the neighbouring parts of the schematic editor that
// are built beside it: the cross-hair and the cursor of a mode, the hover
// readout, the Attribute dialog of a placed part, the graphic-object and
// grid-text sheets, the Wire dialog and the run-value items. Each function
// here does the least that keeps editing whole (edithooks.cpp) until its
// owner gives it its real behaviour.
#pragma once

#include "document/nodes.h"
#include "platform/types.h"

class CCirView;
class CMDIView;
struct GridTextObject;
struct SchematicObject;

// The cross-hair around an edit that moves parts (default: nothing).
void HideSchematicCrossHair();
void ShowSchematicCrossHair(CMDIView* view);
// The mouse cursor for the view's mode and keys (default: nothing).
void UpdateSchematicCursor(CCirView* view);
// The status readout for the grid point under the mouse (default: nothing).
void ShowSchematicHoverReadout(CCirView* view, SchPoint grid);

// The Attribute dialog of a placed part: 1 OK, 2 cancelled. Default: the part
// keeps the name and attributes placement gave it (1).
int EditPlacedPartAttributes(CMDIView* view, SchematicObject* component);
// The Wire dialog for a double click on a wire (default: nothing).
void OpenWireDialog(CCirView* view, SchematicObject* wire, SchPoint grid);
// The graphic-object sheet; true when the object changed (default: false).
bool OpenGraphicObjectDialog(CCirView* view, SchematicObject* graphic);
// The grid-text sheet to add a text (or a flag) at a grid point; true when
// one was added (default: false).
bool AddGridTextAt(CCirView* view, SchPoint grid, bool flag);
// The grid-text sheet of an existing text; true when it changed (default: false).
bool EditGridTextSheet(CCirView* view, GridTextObject* text);
// A run-value item (a current, power or condition box) or a node label under
// a view point: its index, or -1 (default: none).
int RunValueItemAtPoint(CCirView* view, platform::Point p);
int RunValueLabelAtPoint(CCirView* view, platform::Point p);
