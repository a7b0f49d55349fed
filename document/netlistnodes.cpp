// The node names netlist writers put on their device lines.
#include <string>

#include "core/chars.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodelabels.h"

namespace {

bool nn_NamedDialect(int dialect) { return dialect == kSpiceDialectPSpice || dialect == kSpiceDialect3; }

// A node-naming text of the scope on node n (flag 4 marks texts that name no
// node of their own scope).
bool nn_NamesNode(const GridTextObject* text, int node, int scope) {
    return text->type >= 0 && (text->flags & kGridTextNamesNode) && !(text->flags & 0x04) && text->text &&
           text->text[0] && text->scope == scope && text->node == node;
}

// Whether the name is one of the interface pins of the scope's defining part.
bool nn_IsInterfacePin(const CCirDoc& document, int scope, const char* name) {
    // The scope is used directly as a position in sourceFiles, so it is checked first: -1 cast to
    // size_t would be a huge index.
    if (scope < 0 || static_cast<size_t>(scope) >= document.sourceFiles.size()) return false;
    const SchematicObject* caller = document.sourceFiles[static_cast<size_t>(scope)].caller;
    if (!caller || !caller->definition) return false;
    char pin[kPinNameSize];
    for (int k = 0; k < caller->pinCount; ++k) {
        const char* pinName = caller->definition->GetPinName(k, pin, sizeof pin);
        if (pinName && CompareNoCase(pinName, name) == 0) return true;
    }
    return false;
}

bool nn_EndsWithInterface(const std::string& name) {
    // More than five characters are required, so a bare "$ATOD" fails while "A$ATOD" passes.
    if (name.size() <= 5) return false;
    const char* tail = name.c_str() + name.size() - 5;
    return CompareNoCase(tail, "$ATOD") == 0 || CompareNoCase(tail, "$DTOA") == 0;
}

}  // namespace

// Outside a translation the name table answers, with the last matching entry for the named
// dialects and the first for the others. During one, ground is "0", named dialects prefer a grid
// text on the node, then come table names with an interface suffix. The plain number is the last
// resort, so the result is never empty.
std::string CCirDoc::GetNetlistNodeName(int node, int scope, int kind) const {
    if (!translating) {
        const char* name = nn_NamedDialect(translationDialect) ? GetNodeName(this, node, scope, kind, 0)
                                                               : GetFirstNodeName(this, node, scope, kind, 0);
        return name && name[0] ? std::string(name) : std::to_string(node);
    }
    if (node == 0) return "0";
    const std::vector<NodeNameEntry>& table = build.nodeNames;
    if (nn_NamedDialect(translationDialect)) {
        // Inside a nested scope a text matching an interface pin wins over other texts on the same
        // node, wherever it stands in the list. Without this pass the list order would decide.
        if (scope > 1)
            for (const PoolItem* item = gridTexts.first; item; item = item->next) {
                const auto* text = static_cast<const GridTextObject*>(item);
                if (nn_NamesNode(text, node, scope) && nn_IsInterfacePin(*this, scope, text->text)) return text->text;
            }
        for (const PoolItem* item = gridTexts.first; item; item = item->next) {
            const auto* text = static_cast<const GridTextObject*>(item);
            if (!nn_NamesNode(text, node, scope)) continue;
            // The table is read by node number here. A node whose entry holds node 0 is written as
            // ground, even though a text names it.
            if (scope <= 1 && node > 0 && static_cast<size_t>(node) < table.size() &&
                table[static_cast<size_t>(node)].node == 0)
                return "0";
            return text->text;
        }
    }
    if (node > 0 && static_cast<size_t>(node) < table.size()) {
        std::string name = table[static_cast<size_t>(node)].name;
        // With node 14, a table name "OUT$ATOD" is kept, but a plain "OUT" is written as "14".
        if (nn_EndsWithInterface(name)) return name;
    }
    return std::to_string(node);
}
