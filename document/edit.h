// Editing the object lists of a circuit: the one transfer that moves, turns,
// copies and deletes selected objects and grid texts between the document,
// the clipboard and the current undo entry; what every edit does afterwards
// (the objects-changed processing, CCirDoc::OnObjectsChanged); and keeping the
// inductor names of coupling parts right when inductors are copied.
#pragma once

#include <cstdint>
#include <string>

#include "core/pool.h"
#include "document/nodes.h"

class CCirDoc;
class CDoc;
struct SchematicObject;

// Flags of TransferObjects.
namespace xfer {
constexpr unsigned kAll = 0x1;            // every item, not only the selected ones
constexpr unsigned kDelete = 0x2;         // delete the source item (after copying it)
constexpr unsigned kEmptyFirst = 0x4;     // empty the destination lists first
constexpr unsigned kNoRename = 0x8;       // copies into the document keep their names
constexpr unsigned kFromClipboard = 0x10;  // source: the clipboard (else the document with 0x20)
constexpr unsigned kFromDocument = 0x20;
constexpr unsigned kKeepPage = 0x40;       // copies into the document keep their page
constexpr unsigned kAllPages = 0x80;       // a document source: every page, not only the active one
constexpr unsigned kToClipboard = 0x100;   // destination: the clipboard (else the document with 0x200)
constexpr unsigned kToDocument = 0x200;
constexpr unsigned kDuplicate = 0x800;  // copies within the same list, appended
constexpr unsigned kKeepPage2 = 0x4000;
// The words the editor uses.
constexpr unsigned kSnapshot = 0x4A5;           // every item of every page into the undo entry
constexpr unsigned kDeleteSelected = 0x222;     // the selected items of the active page
constexpr unsigned kMoveAll = 0x221;            // every item of the active page by (dx, dy)
constexpr unsigned kMoveSelected = 0x220;       // the selected items of the active page
constexpr unsigned kDuplicateSelected = 0xA20;  // copies of the selection, in place
constexpr unsigned kCopyToClipboard = 0x124;    // the selection into an emptied clipboard
constexpr unsigned kPasteFromClipboard = 0x211;  // every clipboard item onto the active page
}  // namespace xfer

// The process-wide clipboard of schematic objects and grid texts (what Cut and
// Copy put there and Paste takes), shared by every circuit.
struct SchematicClipboard {
    SchematicClipboard();
    ~SchematicClipboard();
    SchematicClipboard(const SchematicClipboard&) = delete;
    SchematicClipboard& operator=(const SchematicClipboard&) = delete;
    ObjectPool objects;    // SchematicObject
    ObjectPool gridTexts;  // GridTextObject
};
SchematicClipboard& SchematicClipboardLists();

// The schematic page edits act on: the active pane's page when it is a
// schematic page, else the remembered schematic page; -1 none.
int EditPage(const CCirDoc* document);

// Moves (dx, dy) and turns, copies or deletes items (flags above; `mask`
// chooses the selected ones by their selection byte). The number of objects
// plus grid texts processed; a copy that cannot be allocated reports
// "Insufficient memory." and ends the transfer there.
int TransferObjects(CCirDoc* document, int dx, int dy, int turn, unsigned flags, unsigned mask);

// The whole-document undo step of an edit ("Move", "Wire", ...): every object,
// grid text and the pane layout; nothing while undo is suspended.
void SaveUndoState(CCirDoc* document, const char* label);

// Formula texts: every grid text that begins with "=" gets the result of its
// expression (FormulaTexts()); other texts drop a result they kept. 1 when
// the circuit has formula texts, 0 when it has none or no view.
int EvaluateFormulaTexts(CCirDoc* document);
// While set, EvaluateFormulaTexts does nothing (a dialog that compiles the
// circuit over and over keeps the formula texts as they are).
bool& FormulaTextsSuspended();

// Move Text, schematic to text page: the selected grid texts of the active
// schematic page leave it and are appended, one line each (a line break
// inside a text as a line that begins with "+"), to the end of the text page,
// where they are selected. One undo step "Move Text" unless one is open.
// False when no grid text is selected or the page is no text page.
bool PasteTextAtEnd(CCirDoc* document, int textPage, bool redraw);
// Move Text, text page to schematic: the text page's selection leaves it and
// becomes grid texts, one per non-blank line, selected, from the point of the
// active schematic page down. False when nothing is selected there.
bool MoveSelectedTextToSchematic(CCirDoc* document, int textPage, SchPoint at);
// The text of a text page (its editor's, else the stored one) and its
// selection; false for no text page.
bool GetPageText(const CCirDoc* document, int page, std::string* text, int32_t* selStart, int32_t* selEnd);
void SetPageText(CCirDoc* document, int page, const std::string& text, int32_t selStart, int32_t selEnd);

// Selects every wire on the node and every grid text that names it; the
// number of items it selected.
int SelectByNode(CCirDoc* document, int node);

// ---- coupled inductors ------------------------------------------------------------------

// Every coupling part of the list (selected by the mask or, with flag 0x1,
// every one) whose INDUCTORS name only inductors of the same set gets the
// hidden " _UPDATE_CORE_ " mark. True when any was marked.
bool MarkCouplingsOfInductors(ObjectPool& list, unsigned flags, unsigned mask);
// An inductor notes its PART name (" _ORG_IND_ ") before it is renamed.
void RememberInductorName(CDoc* document, SchematicObject* part);
void DropCouplingMark(SchematicObject* part);
// Replaces, in every marked coupling of the list, each noted old inductor name
// by the inductor's new PART name, then drops the notes and the marks.
void UpdateCouplingInductorNames(CDoc* document, ObjectPool& list);
// Another part of the document has the same PART name (without case).
bool IsPartNameTaken(const CCirDoc* document, const SchematicObject* part);
