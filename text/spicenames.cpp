#include "text/spicenames.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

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

void sn_Store(CCirDoc* document, SchematicObject* part, const std::string& name) {
    if (PartAttribute* a = SetAttribute(document, part, kAttrSpiceName, name.c_str())) {
        a->flags |= kAttrTemporary;
        a->flags &= static_cast<uint16_t>(~(kAttrShowName | kAttrShowValue));
    }
}

// What the names of a scope's other parts say about a candidate: the name of
// a part with that PART text that is already named, and whether a PART or a
// SPICE name equals it. By a walk over the parts, or from an index of them
// while every part is named at once.
class sn_Names {
public:
    sn_Names(CCirDoc* document, int scope, const SchematicObject* part)
        : document_(document), scope_(scope), part_(part) {}
    virtual ~sn_Names() = default;
    virtual std::string Shared(const char* text) const {
        for (PoolItem* item = document_->objects.first; item; item = item->next) {
            auto* other = static_cast<SchematicObject*>(item);
            if (other == part_ || !sn_Named(other, scope_)) continue;
            const char* spice = GetAttributeText(other, kAttrSpiceName);
            if (spice[0] && CompareNoCase(GetAttributeText(other, kAttrPart), text) == 0) return spice;
        }
        return {};
    }
    virtual bool Clashes(const std::string& candidate) const {
        for (PoolItem* item = document_->objects.first; item; item = item->next) {
            auto* other = static_cast<SchematicObject*>(item);
            if (other == part_ || !sn_Named(other, scope_)) continue;
            if (CompareNoCase(GetAttributeText(other, kAttrPart), candidate.c_str()) == 0 ||
                CompareNoCase(GetAttributeText(other, kAttrSpiceName), candidate.c_str()) == 0)
                return true;
        }
        return false;
    }

protected:
    CCirDoc* document_;
    int scope_;
    const SchematicObject* part_;
};

// Every named part by scope and upper-case PART, and the SPICE names given so
// far: naming n parts takes n look-ups, not n walks.
struct sn_Index {
    std::unordered_map<std::string, std::vector<SchematicObject*>> byPart;
    std::unordered_map<std::string, int> spiceNames;
    static std::string Key(int scope, const std::string& name) { return std::to_string(scope) + '\x01' + sn_Upper(name); }
};

class sn_IndexedNames final : public sn_Names {
public:
    sn_IndexedNames(CCirDoc* document, int scope, const SchematicObject* part, const sn_Index& index)
        : sn_Names(document, scope, part), index_(index) {}
    std::string Shared(const char* text) const override {
        auto it = index_.byPart.find(sn_Index::Key(scope_, text));
        if (it == index_.byPart.end()) return {};
        for (SchematicObject* other : it->second) {
            const char* spice = GetAttributeText(other, kAttrSpiceName);
            if (other != part_ && spice[0]) return spice;
        }
        return {};
    }
    bool Clashes(const std::string& candidate) const override {
        const std::string key = sn_Index::Key(scope_, candidate);
        auto named = index_.spiceNames.find(key);
        if (named != index_.spiceNames.end() && named->second > 0) return true;
        auto it = index_.byPart.find(key);
        if (it == index_.byPart.end()) return false;
        for (SchematicObject* other : it->second)
            if (other != part_) return true;
        return false;
    }

private:
    const sn_Index& index_;
};

std::string sn_MakeName(CCirDoc* document, const char* text, SchematicObject* part, int componentType,
                        const sn_Names& names) {
    if (!text || !text[0]) return {};
    if (part) {
        const char* stored = GetAttributeText(part, kAttrSpiceName);
        if (stored && stored[0]) return stored;
    }
    const bool leadingDigit = std::isdigit(static_cast<unsigned char>(text[0])) != 0;
    if (componentType == 0 && leadingDigit) return text;
    const SpiceDialect dialect = static_cast<SpiceDialect>(document->translationDialect);
    const std::string prefix = componentType ? sn_Prefix(componentType, dialect) : std::string();
    std::string candidate = text;
    if (!prefix.empty() && std::toupper(static_cast<unsigned char>(text[0])) != prefix[0]) candidate = prefix + text;
    candidate = sn_Upper(candidate);
    // A part of that PART name that is already named answers first, also for
    // a reference by a number ("1" in a coupling's inductor list means the
    // inductor named 1, which is written L1): the counter would name another.
    std::string result = names.Shared(text);
    if (result.empty()) {
        result = candidate;
        for (int counter = 1; names.Clashes(result); ++counter) {
            if (!componentType) return text;
            result = prefix + std::to_string(counter);
        }
        if (!componentType) return text;
    }
    if (part) sn_Store(document, part, result);
    return result;
}

}  // namespace

std::string MakeSpicePartName(CCirDoc* document, const char* text, SchematicObject* part, int componentType,
                              int scope) {
    return sn_MakeName(document, text, part, componentType, sn_Names(document, scope, part));
}

void AssignSpiceNames(CCirDoc* document) {
    if (!document) return;
    // Names of an earlier translation (perhaps in another dialect) go first:
    // every name is computed afresh.
    sn_Index index;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (item->type < 0 || !part->IsComponent()) continue;
        DeleteAttribute(part, kAttrSpiceName);
        if (sn_Named(part, part->level))
            index.byPart[sn_Index::Key(part->level, GetAttributeText(part, kAttrPart))].push_back(part);
    }
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        // Ground, jumpers, shorts and ties are never written: they take no name.
        if (item->type < 0 || !sn_Named(part, part->level)) continue;
        const char* name = GetAttributeText(part, kAttrPart);
        if (!name || !name[0]) continue;
        const std::string given = sn_MakeName(document, name, part, part->definition->type,
                                              sn_IndexedNames(document, part->level, part, index));
        if (!given.empty()) ++index.spiceNames[sn_Index::Key(part->level, given)];
    }
}

}  // namespace text
