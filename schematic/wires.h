// Wires and rewiring. After edits the circuit is rewired: wires are split
// wherever a pin, another wire's end or a node-naming grid text touches them
// in their middle, collinear wires that overlap or meet without a junction are
// joined back into one, and zero-length wires go. Node numbering and drawing
// rely on the result: every connection point lies at a wire end.
//
// The wire index (orthogonal wires by column and by row) and the connection
// counts live only for one rewiring; coordinates may be negative.
#pragma once

#include <cstdint>

class CCirDoc;
class CDoc;
class SchematicEditorPort;
struct SchematicObject;

// Splits and joins the wires of a circuit document (other kinds: nothing).
// With an object (a moved part or wire) only its points split wires, and
// joining runs only when it is a wire or null; with `walk` every grid point of
// an orthogonal wire splits the wires that cross it (files of version
// 0x40000). Runs the objects-changed processing when anything changed.
void RewireCircuit(CCirDoc* document, SchematicObject* object, bool walk);

// A new unselected wire at the end of the document's list (width 1, no
// colour, node 0); null after "Insufficient memory." was reported.
SchematicObject* NewWire(CCirDoc* document, int x1, int y1, int x2, int y2);
// A new selected wire on a page, the edit marked (objects changed, rewiring
// due); null for a zero-length wire.
SchematicObject* AddWire(CCirDoc* document, int x1, int y1, int x2, int y2, int page);
// Rewiring becomes due at the next numbering.
void MarkRewireNeeded(CCirDoc* document);

// The pieces of rewiring, over the document's current wires (each builds its
// own index): 1 when anything was split or joined.
int SplitWiresAt(CCirDoc* document, int x, int y, int page, SchematicObject* skip);
int JoinCollinearWires(CCirDoc* document, SchematicObject* wire);

// Number of connection entries (pins, wire ends, node-naming texts) at a point
// of a page.
int CountConnectionsAt(CCirDoc* document, int x, int y, int page);

// The schematic editor's side of the document's editor port: rewiring, the
// cross-hair, the placement of a new part (its drag is the mouse's, its
// attributes the Attribute dialog's) and dropping undo entries. Installed at
// the composition root.
// Returns the port installed before.
SchematicEditorPort* InstallSchematicEditing();
