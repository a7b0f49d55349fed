// The device quantities one part of a schematic offers, as expression texts:
// what the Select Variables lists of probe mode and of the analysis
// limits show for a part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SchematicObject;

namespace compiler {

// The quantities whose name begins with `letter` (exactly, upper case) and
// whose device classes share a bit with `quantityMask`, in symbol-table
// order, each as "<quantity>(<part name>)". In an AC analysis
// (`analysisKind` 1) a given `wrapName` makes each
// "<wrapName>(<quantity>(<part>))": the function that turns the complex
// value into the plotted one. Nothing for a part without a name or a mask
// with no device quantities.
std::vector<std::string> ListPartQuantities(uint32_t quantityMask, const std::string& partName, char letter,
                                            const char* wrapName, int analysisKind);
// The same for a placed part: its PART text and its device kind's classes.
std::vector<std::string> ListPartQuantities(const SchematicObject& part, char letter, const char* wrapName,
                                            int analysisKind);

}  // namespace compiler
