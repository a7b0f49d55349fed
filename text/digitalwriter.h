// SPICE statements of digital parts, for netlists written from a circuit:
// U lines of the primitives (type and size, power and ground, pins, then a
// continuation line with the timing and I/O models), and the N and O lines
// of the digital input and output interfaces. SPICE 2G has no digital
// primitives: there every digital part is a comment saying so.
#pragma once

#include <string>
#include <vector>

#include "core/dialect.h"

class CCTDoc;
struct SchematicObject;

// The statement of one digital part, its pins' nodes given by name in pin
// order. Empty for a part whose type has no statement (NBTG, PBTG and the
// reserved types).
std::string WriteDigitalPrimitive(const CCTDoc* document, const SchematicObject* part,
                                  const std::vector<std::string>& pinNodes, SpiceDialect dialect);

// The names of a compiled part's pin nodes: digital pins by the digital
// numbering, the others by the analog one; ground is "0".
std::vector<std::string> CompiledPinNodeNames(const CCTDoc* document, const SchematicObject* part);
