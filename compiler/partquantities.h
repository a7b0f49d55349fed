// The device quantities one part of a schematic offers, as expression texts:
// what the Select Variables list of probe mode shows for a part.
#pragma once

#include <string>
#include <vector>

struct SchematicObject;

namespace compiler {

// The quantities whose name begins with `letter` (exactly, upper case) and
// that apply to the part's component type, in symbol-table order, each as
// "<quantity>(<part name>)". In an AC analysis (`analysisKind` 1) a given
// `wrapName` adds "<wrapName>(<quantity>(<part>))" after each: the function
// that turns the complex value into the plotted one. Nothing for a part
// without a name or a type with no device quantities.
std::vector<std::string> ListPartQuantities(const SchematicObject& part, char letter, const char* wrapName,
                                            int analysisKind);

}  // namespace compiler
