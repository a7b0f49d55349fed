// SPICE names of parts: outside simulators know a device by the first letter
// of its name and want names unique within a circuit or subcircuit. Every
// part gets its name before a netlist is written, kept on the part as the
// temporary SPICENAME attribute until the next translation recomputes it.
#pragma once

#include <string>

class CCirDoc;
struct SchematicObject;

namespace text {

// Gives every live part with a PART name its SPICE name in the document's
// translation dialect (names from an earlier translation are computed afresh).
void AssignSpiceNames(CCirDoc* document);

// With a part and its component type: the part's SPICE name, the type's
// prefix in front of its PART text unless it already begins with that letter
// (SPICE3 writes function sources with "B" and GaAsFETs with "Z"), upper
// case, made unique in the scope with a counter; stored on the part. With no
// part and type 0: the SPICE name of the part of the scope that the text
// names, or the text itself.
std::string MakeSpicePartName(CCirDoc* document, const char* text, SchematicObject* part, int componentType,
                              int scope);

}  // namespace text
