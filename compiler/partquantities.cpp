/*
 * Filters the expression symbol table by first letter and device class and writes each match as a
 * call on the part's name. The version for a placed part only looks up the name and classes and
 * passes them on.
 */
#include "compiler/partquantities.h"

#include <cstring>

#include "compiler/devicekind.h"
#include "core/analysiskind.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/symbols.h"

namespace compiler {

std::vector<std::string> ListPartQuantities(uint32_t quantityMask, const std::string& partName, char letter,
                                            const char* wrapName, int analysisKind) {
    std::vector<std::string> texts;
    if (partName.empty() || !quantityMask) return texts;
    const bool wrap = analysisKind == kAnalysisAc && wrapName && *wrapName;
    for (int row = 0; row < kExprSymbolCount; ++row) {
        const ExprSymbol& symbol = ExprSymbolTable[row];
        // Symbols that take no argument cannot name a part. A symbol VBE that passes gives
        // "VBE(Q1)" for part Q1, or "DB(VBE(Q1))" when wrapped with DB in an AC analysis.
        if (symbol.minArgs == 0 || !symbol.name || symbol.name[0] != letter || !(symbol.deviceMask & quantityMask))
            continue;
        std::string text = std::string(symbol.name) + "(" + partName + ")";
        if (wrap) text = std::string(wrapName) + "(" + text + ")";
        texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<std::string> ListPartQuantities(const SchematicObject& part, char letter, const char* wrapName,
                                            int analysisKind) {
    if (!part.IsComponent() || !part.definition) return {};
    const char* name = GetAttributeText(&part, kAttrPart);
    const DeviceKind* kind = FindDeviceKindOfType(part.definition->type);
    // A type without a device kind passes mask 0, and a missing name an empty one; both give an
    // empty list.
    return ListPartQuantities(kind ? kind->Facts().quantityClasses : 0, name ? name : "", letter, wrapName,
                              analysisKind);
}

}  // namespace compiler
