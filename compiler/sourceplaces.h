// Where a compiled circuit's definitions stand, so that the user can be taken
// there: the place of a define, of a model statement and of a .MACRO
// statement, read from what the compile recorded with them. Valid until the
// compile arrays are released (statement records read from text pages go
// with them).
#pragma once

#include <cstdint>
#include <string>

#include "document/ctdoc.h"

struct DefineEntry;
struct ModelStatement;

namespace compiler {

struct StatementPlace {
    int32_t kind = kLocationNone;  // kLocationObject, kLocationGridText or kLocationText
    SchematicObject* object = nullptr;
    GridTextObject* gridText = nullptr;
    // The circuit or text that shows it; null when only the file is known.
    CCTDoc* document = nullptr;
    std::string path;  // the file of a text line
    int32_t page = 0;  // its text page
    int32_t line = 0;  // its first line, from 0
};

// The place of a define of the circuit: false when the define came from
// nowhere that can be shown (a value the program made).
bool DefinePlace(CCTDoc* document, const DefineEntry& entry, StatementPlace* out);

// The place of a model statement: a statement placed on the schematic, a line
// of one of the circuit's text pages, or a line of a file (an included file,
// a text library). False for a model of a binary library (its library window
// shows it) and for a statement of unknown origin.
bool ModelPlace(CCTDoc* document, const ModelStatement& statement, StatementPlace* out);

// The place of a statement record of the circuit (placed, or read from a text).
bool StatementRecordPlace(CCTDoc* document, GridTextObject* statement, StatementPlace* out);

// The circuit's own .MACRO statement of that name: false when there is none.
bool MacroStatementPlace(CCTDoc* document, const char* name, StatementPlace* out);

}  // namespace compiler
