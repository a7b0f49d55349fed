/*
 * Works out the device names for a netlist and keeps them as attributes on the parts.
 * AssignSpiceNames strips the stored names, then walks the pool again and hands each qualifying
 * part to MakeSpicePartName, which builds a candidate, compares it with the other parts of the
 * same scope and stores the outcome. Pool order therefore decides which part is named first. The
 * dialect is read from the document, so its translationDialect has to be set before either
 * function runs.
 */
#include "text/spicenames.h"

#include <cctype>

#include "core/chars.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"

namespace text {
namespace {

constexpr int kTypeNfi = 35, kTypeNfv = 37;

std::string sn_Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A table prefix of one blank counts as no prefix, just like a missing row or a null prefix; the
// name then starts from the PART text alone.
std::string sn_Prefix(int type, SpiceDialect dialect) {
    if (dialect == kSpiceDialect3 && (type == kTypeNfi || type == kTypeNfv)) return "B";
    if (dialect == kSpiceDialect3 && type == kTypeGaAsFet) return "Z";
    const ComponentType* row = GetComponentType(type);
    std::string prefix = row && row->prefix ? row->prefix : "";
    return prefix == " " ? std::string() : prefix;
}

// The parts that take part in the uniqueness of names within a scope.
bool sn_Named(const SchematicObject* other, int scope) {
    if (other->type < 0 || !other->IsComponent() || !other->definition || other->level != scope) return false;
    const ComponentType* row = GetComponentType(other->definition->type);
    return row && other->definition->type != kTypeNull && row->classCode != kClassConnector;
}

// When SetAttribute gives nothing back, the name is not kept on the part, though MakeSpicePartName
// still returns it.
void sn_Store(CCirDoc* document, SchematicObject* part, const std::string& name) {
    if (PartAttribute* a = SetAttribute(document, part, kAttrSpiceName, name.c_str())) {
        a->flags |= kAttrTemporary;
        a->flags &= static_cast<uint16_t>(~(kAttrShowName | kAttrShowValue));
    }
}

}  // namespace

std::string MakeSpicePartName(CCirDoc* document, const char* text, SchematicObject* part, int componentType,
                              int scope) {
    if (!text || !text[0]) return {};
    // A stored name is returned unchanged, so repeated calls for one part agree. This is also why
    // AssignSpiceNames has to delete the old names before it computes any.
    if (part) {
        const char* stored = GetAttributeText(part, kAttrSpiceName);
        if (stored && stored[0]) return stored;
    }
    const bool leadingDigit = std::isdigit(static_cast<unsigned char>(text[0])) != 0;
    if (componentType == 0 && leadingDigit) return text;
    const SpiceDialect dialect = static_cast<SpiceDialect>(document->translationDialect);
    const std::string prefix = componentType ? sn_Prefix(componentType, dialect) : std::string();
    std::string candidate = text;
    // Only the first letter is compared, in either case: with prefix "R", "r1" ends as "R1" and
    // "load" as "RLOAD".
    if (!prefix.empty() && std::toupper(static_cast<unsigned char>(text[0])) != prefix[0]) candidate = prefix + text;
    candidate = sn_Upper(candidate);
    // A part of that PART name that is already named answers first, also for
    // a reference by a number ("1" in a coupling's inductor list means the
    // inductor named 1, which is written L1): the counter would name another.
    const bool mayShare = true;
    std::string result = candidate;
    bool firstPass = true;
    // After a clash the PART text is dropped and the prefix with a counter is tried, so a taken
    // "RLOAD" leads to "R1", then "R2". The pool is scanned afresh for each try. With type 0 no
    // name is invented: the text comes back as given.
    for (int counter = 1;; ++counter) {
        bool clash = false;
        for (PoolItem* item = document->objects.first; item && !clash; item = item->next) {
            auto* other = static_cast<SchematicObject*>(item);
            if (other == part || !sn_Named(other, scope)) continue;
            const char* otherPart = GetAttributeText(other, kAttrPart);
            const char* otherSpice = GetAttributeText(other, kAttrSpiceName);
            if (firstPass && mayShare && otherSpice[0] && CompareNoCase(otherPart, text) == 0) {
                result = otherSpice;
                if (part) sn_Store(document, part, result);
                return result;
            }
            // PART texts count as taken too, which reserves a name for a part that has not had its
            // turn yet.
            clash = CompareNoCase(otherPart, result.c_str()) == 0 || CompareNoCase(otherSpice, result.c_str()) == 0;
        }
        firstPass = false;
        if (!clash) break;
        if (!componentType) return text;
        result = prefix + std::to_string(counter);
    }
    if (!componentType) return text;
    if (part) sn_Store(document, part, result);
    return result;
}

void AssignSpiceNames(CCirDoc* document) {
    if (!document) return;
    // Names of an earlier translation (perhaps in another dialect) go first:
    // every name is computed afresh.
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (item->type >= 0 && part->IsComponent()) DeleteAttribute(part, kAttrSpiceName);
    }
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        // Ground, jumpers, shorts and ties are never written: they take no name.
        if (item->type < 0 || !sn_Named(part, part->level)) continue;
        const char* name = GetAttributeText(part, kAttrPart);
        if (!name || !name[0]) continue;
        MakeSpicePartName(document, name, part, part->definition->type, part->level);
    }
}

}  // namespace text
