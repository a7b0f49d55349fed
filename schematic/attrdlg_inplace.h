// What an attribute text edited in place on the schematic (or in the
// expanded text box) does to its part: the value rules of the attribute, and
// the commit under its own "Text change" undo step. The edit box itself is the
// schematic view's (it opens over the text the user opened).
#pragma once

#include <string>

class CCirDoc;
struct PartAttribute;
struct SchematicObject;

// The value an attribute keeps of a typed text: a model name (MODEL, TIMING
// MODEL, I/O MODEL) cut to 49 characters, GATE one letter A-Z, any other the
// text as typed.
std::string InPlaceAttributeValue(const PartAttribute* attribute, const std::string& text);

// Commits an in-place edit: nothing when the text equals the value exactly;
// otherwise an undo step "Text change" for the part alone, the value stored by
// the rules above, the part-name counters raised, the part's texts laid out
// anew and the circuit's objects-changed processing run. True when the value
// changed.
bool CommitInPlaceEdit(CCirDoc* circuit, SchematicObject* part, PartAttribute* attribute, const std::string& text);
