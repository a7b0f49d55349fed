/*
 * Works on the attribute lists of parts in memory: which rows show, what a typed name or value
 * becomes, which values are proposed, and which part comes next. A typed value runs through
 * CommitAttributeValue, which trims it, applies CoerceAttributeValue, CleanModelName and GateValue
 * as the attribute requires, and then stores it. The order of a part's list carries meaning, since
 * of two attributes with one name the earlier counts as the original. Names and keywords are
 * compared without case, while searches for differing or distinct values compare exactly.
 */
#include "schematic/attrdlg_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/partnames.h"
#include "schematic/userwaveforms.h"

namespace {

constexpr int kAdrIoModelType = 31;
constexpr int kAdrListTextMax = 300;
constexpr size_t kAdrAttributeNameMax = 100;

bool adr_Same(const std::string& a, const char* b) { return CompareNoCase(a.c_str(), b ? b : "") == 0; }

// Text of blanks alone comes back empty. The casts to unsigned char are needed because isspace is
// undefined for negative char values.
std::string adr_Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// -1 stands for a missing part or definition, so such a part matches none of the type rules.
int adr_Type(const SchematicObject* part) { return part && part->definition ? part->definition->type : -1; }

// The text when it is one of the keywords (case ignored), else the fallback.
std::string adr_OneOf(const std::string& text, std::initializer_list<const char*> keywords, const char* fallback) {
    // A match returns the text as typed, so "closed" stays "closed" and is not respelled as
    // "Closed".
    for (const char* k : keywords)
        if (adr_Same(text, k)) return text;
    return fallback;
}

// The except argument lets an attribute be checked against the others without finding itself.
bool adr_AttributeNamed(const SchematicObject* part, const std::string& name, const PartAttribute* except) {
    for (const PoolItem* item = part->attributes.first; item; item = item->next) {
        const auto* a = static_cast<const PartAttribute*>(item);
        if (a != except && adr_Same(name, a->Name())) return true;
    }
    return false;
}

// Comparison is exact, so "1k" and "1K" are both kept, in the order they first appear.
void adr_AddOnce(std::vector<std::string>* list, const char* value) {
    if (!value) return;
    for (const std::string& v : *list)
        if (v == value) return;
    list->push_back(value);
}

bool adr_IsMeterAnalog(const SchematicObject* part) {
    return !adr_Same(GetAttributeText(part, kAttrAnalogOrDigital), "Digital");
}

}  // namespace

// ---- the attributes a part lists ----------------------------------------------------

std::vector<PartAttribute*> ListedAttributes(const SchematicObject* part) {
    // The rows point into the part's own list and become invalid when those attributes are
    // deleted.
    std::vector<PartAttribute*> rows;
    if (!part) return rows;
    ExpandCompactAttributes(part);
    for (PoolItem* item = part->attributes.first; item; item = item->next) {
        auto* a = static_cast<PartAttribute*>(item);
        if (!(a->flags & kAttrHidden)) rows.push_back(a);
    }
    return rows;
}

std::string AttributeRowText(const PartAttribute* attribute) {
    if (!attribute) return "";
    std::string text = attribute->Name();
    text += '=';
    text += attribute->Value();
    // The cut applies to the joined text, so the name and the "=" count towards the 300
    // characters.
    if (text.size() > static_cast<size_t>(kAdrListTextMax)) text.resize(kAdrListTextMax);
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\xFE') c = ' ';
    return text;
}

bool IsUserAttribute(const SchematicObject* part, const PartAttribute* attribute) {
    if (!part || !attribute) return false;
    // The walk stops at the attribute itself, so only earlier twins count: the first of two equal
    // attributes can be a standard one, the second is a user attribute. Attributes with an id are
    // compared by id, those without one by name.
    for (const PoolItem* item = part->attributes.first; item && item != attribute; item = item->next) {
        const auto* a = static_cast<const PartAttribute*>(item);
        if (attribute->nameId ? a->nameId == attribute->nameId : adr_Same(a->Name(), attribute->Name())) return true;
    }
    // This comes after the twin search, so a second PART has already been reported as a user
    // attribute.
    if (attribute->nameId == kAttrPart) return false;
    return !attribute->nameId || !IsStandardAttributeOfType(adr_Type(part), attribute->nameId);
}

bool CanDeleteAttribute(const SchematicObject* part, const PartAttribute* attribute) {
    if (!attribute) return false;
    const int id = attribute->nameId;
    return IsUserAttribute(part, attribute) && id != kAttrPackage && id != kAttrPower && id != kAttrCost;
}

bool IsModelAttribute(const PartAttribute* attribute) {
    return attribute && (attribute->nameId == kAttrModel || attribute->nameId == kAttrTimingModel ||
                         attribute->nameId == kAttrIoModel);
}

// ---- names ----------------------------------------------------------------------------

std::string CleanAttributeName(const std::string& text) {
    // The cut comes before the trim, so leading blanks use up part of the 100 characters.
    std::string cut = text.substr(0, kAdrAttributeNameMax);
    std::string kept;
    for (char c : adr_Trim(cut))
        if (c != ',' && c != '=') kept += c;
    return kept;
}

bool MakeAttributeNamesUnique(SchematicObject* part) {
    if (!part) return false;
    bool changed = false;
    for (PoolItem* item = part->attributes.first; item; item = item->next) {
        auto* a = static_cast<PartAttribute*>(item);
        const std::string name = a->Name();
        bool twin = false;
        // Only earlier attributes make a twin, so the first holder keeps its name. With the names
        // A, a, A1 the second one tries a1, finds it taken by A1 without regard to case, and
        // becomes a2.
        for (PoolItem* before = part->attributes.first; before != item; before = before->next)
            if (adr_Same(name, static_cast<PartAttribute*>(before)->Name())) twin = true;
        // Empty names are left alone, even when several attributes have one.
        if (!twin || name.empty()) continue;
        for (int n = 1;; ++n) {
            const std::string candidate = name + std::to_string(n);
            if (!adr_AttributeNamed(part, candidate, a)) {
                // The search ends here whether or not SetName succeeds; after a failure the old
                // name stays and is not reported as a change.
                if (a->SetName(candidate.c_str()) == kOk) changed = true;
                break;
            }
        }
    }
    return changed;
}

std::string NextUserAttributeName(const SchematicObject* part) {
    // Gaps are filled: with USER1 and USER3 present the result is USER2. Without a part it is
    // USER1.
    for (int n = 1;; ++n) {
        const std::string name = "USER" + std::to_string(n);
        if (!part || !adr_AttributeNamed(part, name, nullptr)) return name;
    }
}

// ---- values ---------------------------------------------------------------------------

std::string CleanModelName(const std::string& text, bool binned) {
    const std::string trimmed = adr_Trim(text);
    // The position refers to the trimmed text, the same string the loop below indexes. For
    // "nch.a.3" a binned name keeps only the dot at index 5 and gives "ncha.3"; otherwise no dot
    // survives and the result is "ncha3".
    const size_t lastDot = binned ? trimmed.rfind('.') : std::string::npos;
    std::string kept;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("$%*+-/_", c) != nullptr)
            kept += c;
        else if (c == '.' && i == lastDot)
            kept += c;
    }
    // Cutting after the filter means that dropped characters do not count towards the limit.
    if (kept.size() > kModelNameMax) kept.resize(kModelNameMax);
    return kept;
}

std::string CoerceAttributeValue(int type, int id, const std::string& text) {
    // The id alone does not decide: the same attribute on a part of another type falls through to
    // the end and keeps its text.
    switch (id) {
        case kAttrState:
            if (type == kTypeDigitalSwitch) return adr_OneOf(text, {"1", "0"}, "1");
            if (type == kTypeSpstSwitch || type == attrtype::DpstSwitch)
                return adr_OneOf(text, {"Open", "Closed"}, "Open");
            if (type == attrtype::SpdtSwitch) return adr_OneOf(text, {"Up", "Down"}, "Up");
            break;
        case kAttrOnState:
            if (type == kTypeSevenSegment) return adr_OneOf(text, {"High", "Low"}, "High");
            break;
        case kAttrBidirectional:
            // The fallback is a separate argument and need not be the first keyword: here it is
            // "No", and for DERIVATIVE it is "Default".
            if (type == attrtype::Relay) return adr_OneOf(text, {"Yes", "No"}, "No");
            break;
        case kAttrAmpsOrVolts:
            if (type == attrtype::Meter) return adr_OneOf(text, {"Volts", "Amps"}, "Volts");
            break;
        case kAttrAnalogOrDigital:
            if (type == attrtype::Meter) return adr_OneOf(text, {"Analog", "Digital"}, "Analog");
            break;
        case kAttrAutoscale:
            if (type == attrtype::Meter) return adr_OneOf(text, {"On", "Off"}, "On");
            break;
        case kAttrScale:
            if (type == attrtype::Meter)
                return adr_OneOf(text, {"None", "T", "G", "Meg", "K", "m", "u", "n", "p", "f"}, "None");
            break;
        case kAttrDerivative:
            if (type == attrtype::Nfi || type == attrtype::Nfv)
                return adr_OneOf(text, {"Numeric", "Algebraic", "Default"}, "Default");
            break;
        default:
            break;
    }
    return text;
}

std::string GateValue(const std::string& text) {
    // Only the first character counts: "bcd" gives "B", "7" gives "A". A leading blank also gives
    // "A", so a caller that wants blanks ignored has to trim first, as CommitAttributeValue does.
    const char c = text.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return c >= 'A' && c <= 'Z' ? std::string(1, c) : std::string("A");
}

ValueCommit CommitAttributeValue(CCirDoc* document, SchematicObject* part, PartAttribute* attribute,
                                 const std::string& text, bool binnedModel, bool coerce) {
    ValueCommit result;
    if (!part || !attribute) return result;
    const int type = adr_Type(part);
    std::string value = adr_Trim(text);
    // Without coerce a half-typed keyword is stored as it stands. With it, "Clo" for the state of
    // an SPST switch matches nothing and becomes "Open".
    if (coerce) value = CoerceAttributeValue(type, attribute->nameId, value);
    if (IsModelAttribute(attribute)) value = CleanModelName(value, binnedModel);
    if (attribute->nameId == kAttrGate) value = GateValue(value);
    const std::string old = attribute->Value();
    // Both flags compare the old value with the processed one, not with the raw text. Input that
    // cleans up to the old value therefore counts as no change and stores nothing.
    result.changed = CompareNoCase(old.c_str(), value.c_str()) != 0;
    result.differs = old != value;
    if (result.differs) {
        attribute->SetValue(value.c_str());
        // A change between Volts and Amps empties the input resistance. Retyping "Volts" as
        // "volts" stores the new spelling but leaves the resistance alone, because changed ignores
        // case.
        if (coerce && type == attrtype::Meter && attribute->nameId == kAttrAmpsOrVolts && result.changed)
            SetAttribute(document, part, kAttrInputResistance, "");
        // A digital meter is put back to autoscaling without a scale; ProposedValues offers no
        // choices for these two attributes while the meter is digital.
        if (coerce && type == attrtype::Meter && attribute->nameId == kAttrAnalogOrDigital && adr_Same(value, "Digital")) {
            SetAttribute(document, part, kAttrAutoscale, "On");
            SetAttribute(document, part, kAttrScale, "None");
        }
    }
    // Read back from the attribute, so the caller sees what it really holds, also when nothing was
    // stored.
    result.stored = attribute->Value();
    return result;
}

std::vector<std::string> ProposedValues(const CCirDoc* circuit, const SchematicObject* working,
                                        const SchematicObject* placed, const PartAttribute* attribute) {
    std::vector<std::string> values;
    if (!working || !attribute) return values;
    const int type = adr_Type(working);
    const int id = attribute->nameId;
    // Fixed keyword lists return at once, so values found in other parts are never mixed into
    // them.
    switch (id) {
        case kAttrState:
            if (type == kTypeDigitalSwitch) return {"1", "0"};
            if (type == kTypeSpstSwitch || type == attrtype::DpstSwitch) return {"Open", "Closed"};
            if (type == attrtype::SpdtSwitch) return {"Up", "Down"};
            break;
        case kAttrOnState:
            if (type == kTypeSevenSegment) return {"High", "Low"};
            break;
        case kAttrColor:
            if (type == attrtype::AnalogLed) return {};
            break;
        case kAttrBidirectional:
            if (type == attrtype::Relay) return {"Yes", "No"};
            break;
        case kAttrDerivative:
            if (type == attrtype::Nfi || type == attrtype::Nfv) return {"Default", "Algebraic", "Numeric"};
            break;
        default:
            break;
    }
    if (type == attrtype::Meter) {
        if (id == kAttrAmpsOrVolts) return {"Amps", "Volts"};
        if (id == kAttrAnalogOrDigital) return {"Analog", "Digital"};
        if (id == kAttrScale && adr_IsMeterAnalog(working))
            return {"None", "T", "G", "Meg", "K", "m", "u", "n", "p", "f"};
        if (id == kAttrAutoscale && adr_IsMeterAnalog(working)) return {"On", "Off"};
        // Other meter attributes get no proposals; the search through the circuit below is not
        // reached for meters.
        return {};
    }
    if (id == kAttrPart && type != kTypeTie) return {};
    // Packages come from the package table, the gates from the part's package.
    if (id == kAttrPackage) return ComponentCatalog().PackageNames(working);
    if (id == kAttrGate) {
        // A "*" in the gate list is not offered as a gate, and a letter that occurs more than once
        // is offered once.
        for (char gate : ComponentCatalog().PackageGates(working, GetAttributeText(working, kAttrPackage)))
            if (gate != '*') adr_AddOnce(&values, std::string(1, gate).c_str());
        return values;
    }
    // Waveform files and their curves come from their own service.
    if (type == kTypeUserSource && id == kAttrFile) return UserWaveformFiles().FileNames();
    if (type == kTypeUserSource && id == kAttrExpression)
        return UserWaveformFiles().WaveformNames(GetAttributeText(working, kAttrFile));
    if (!circuit) return values;
    const std::string name = attribute->Name();
    for (const PoolItem* item = circuit->objects.first; item; item = item->next) {
        const auto* o = static_cast<const SchematicObject*>(item);
        // The general rule gathers the values that other components of the same type already use.
        if (!o->IsComponent() || adr_Type(o) != type || (placed && o == placed)) continue;
        if (id == kAttrCompName) {
            // This attribute is proposed only from parts whose package text equals the working
            // part's exactly.
            if (std::strcmp(GetAttributeText(o, kAttrPackage), GetAttributeText(working, kAttrPackage)) != 0) continue;
        }
        // Attributes without an id can only be matched by name.
        const PartAttribute* other = id ? FindAttribute(o, id) : FindAttribute(o, name.c_str());
        if (other) adr_AddOnce(&values, other->Value());
    }
    return values;
}

// ---- opening ---------------------------------------------------------------------------

void PartModelAttribute(const SchematicObject* part, int* attributeId, int* modelType) {
    const ComponentType* row = part && part->definition ? part->definition->TypeRow() : nullptr;
    *attributeId = kAttrModel;
    *modelType = row ? row->modelType : -1;
    if (row && row->digital == 1 && *modelType != 18 && *modelType != 19) *attributeId = kAttrTimingModel;
    // This test runs last and can override the TIMING MODEL choice above: a digital row with model
    // type -1 ends up with the I/O model if the part has that attribute.
    if (*modelType == -1 && FindAttribute(part, kAttrIoModel)) {
        *attributeId = kAttrIoModel;
        *modelType = kAdrIoModelType;
    }
}

bool IsModelOptional(int componentType) {
    const ComponentType* row = GetComponentType(componentType);
    // A type without a table row counts as one that needs its model.
    return row && (row->digitalFlags & kDigPassiveValue) != 0;
}

int InitialAttributeRow(const SchematicObject* part, bool hasModel) {
    const std::vector<PartAttribute*> rows = ListedAttributes(part);
    // The prefix is tested against the "name=value" text, so "MODEL" does not find a TIMING MODEL
    // row, and such a part falls through to the default row. The result indexes the listed rows,
    // which leave out hidden attributes.
    auto find = [&](const char* prefix) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (CompareNoCaseN(AttributeRowText(rows[i]).c_str(), prefix, std::strlen(prefix)) == 0)
                return static_cast<int>(i);
        return -1;
    };
    const int type = adr_Type(part);
    if (type == kTypeStim) return find("COMMAND");
    if (hasModel && !IsModelOptional(type)) {
        const int row = find("MODEL");
        if (row >= 0) return row;
    }
    // A single row gives 0 and an empty list gives -1, so callers must expect a result that is no
    // valid index.
    return rows.size() > 1 ? 1 : static_cast<int>(rows.size()) - 1;
}

// ---- navigation --------------------------------------------------------------------------

SchematicObject* FindNavigationTarget(const CCirDoc* circuit, SchematicObject* current, PartStep step) {
    if (!circuit || !current) return current;
    std::vector<SchematicObject*> parts;
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        // Components without a definition have no type to step through and are left out.
        if (o->IsComponent() && o->definition) parts.push_back(o);
    }
    const int type = adr_Type(current);
    auto firstOf = [&](int t) -> SchematicObject* {
        for (SchematicObject* o : parts)
            if (adr_Type(o) == t) return o;
        return nullptr;
    };
    if (step == PartStep::Next || step == PartStep::Prior) {
        std::vector<SchematicObject*> same;
        size_t at = 0;
        for (SchematicObject* o : parts) {
            if (adr_Type(o) != type) continue;
            if (o == current) at = same.size();
            same.push_back(o);
        }
        if (same.empty()) return current;
        const size_t n = same.size();
        // Both directions wrap round. Adding n - 1 instead of subtracting 1 keeps the unsigned
        // index from passing below zero: at 0 of 3, Prior gives (0 + 2) % 3 = 2. A part that is
        // the only one of its type leads back to itself.
        return step == PartStep::Next ? same[(at + 1) % n] : same[(at + n - 1) % n];
    }
    auto skipped = [](int t) {
        const ComponentType* row = GetComponentType(t);
        return !row || row->classCode == kClassConnector;
    };
    const int last = kComponentTypeCount - 1;  // 146
    int t = type;
    // Starting from a valid type, this many steps visit each type number once and end on the
    // starting type. If no other type is present, the result is thus the first part of the current
    // type, which need not be the current part.
    for (int tried = 0; tried < last; ++tried) {
        // Type numbers run from 1 to last and wrap at both ends: NextType goes from 146 to 1,
        // PriorType from 1 to 146.
        if (step == PartStep::NextType)
            t = t >= last || t < 1 ? 1 : t + 1;
        else
            t = t <= 1 ? last : t - 1;
        // Numbers without a table row and connector types are passed over but still use up a try.
        if (skipped(t)) continue;
        if (SchematicObject* o = firstOf(t)) return o;
    }
    return current;
}

// ---- "Change" -----------------------------------------------------------------------------

std::vector<SchematicObject*> PartsToChange(const CCirDoc* circuit, const SchematicObject* placed,
                                            const char* attributeName, const char* value) {
    std::vector<SchematicObject*> parts;
    if (!circuit || !placed || !attributeName) return parts;
    const int type = adr_Type(placed);
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o == placed || !o->IsComponent() || adr_Type(o) != type) continue;
        const PartAttribute* a = FindAttribute(o, attributeName);
        // Parts that lack the attribute are left out instead of being given it. A null value
        // counts as empty, so it selects the parts with some text in the attribute.
        if (a && std::strcmp(a->Value(), value ? value : "") != 0) parts.push_back(o);
    }
    return parts;
}

// ---- macro parameters -----------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> ParseMacroParameters(const std::string& statement) {
    std::vector<std::pair<std::string, std::string>> items;
    size_t p = statement.find('(');
    if (p == std::string::npos) {
        // ".PARAMETERS a=1 b=2" without parentheses: after the keyword.
        p = statement.find_first_of(" \t");
        if (p == std::string::npos) return items;
    }
    std::string item;
    // The scan starts behind the opening parenthesis, so depth 0 means inside the statement's own
    // brackets. In ".PARAMETERS(a={max(1,2)}, b)" the comma between 1 and 2 is at depth 2 and
    // stays in the value; the next is at depth 0 and splits. The items are a with "{max(1,2)}" and
    // b with "".
    int depth = 0;
    bool quoted = false;
    auto flush = [&]() {
        const std::string text = adr_Trim(item);
        item.clear();
        // Doubled or trailing commas produce no item.
        if (text.empty()) return;
        // The first "=" divides name and default; later ones belong to the default.
        const size_t eq = text.find('=');
        if (eq == std::string::npos)
            items.emplace_back(text, "");
        else
            items.emplace_back(adr_Trim(text.substr(0, eq)), adr_Trim(text.substr(eq + 1)));
    };
    for (size_t i = p + 1; i < statement.size(); ++i) {
        const char c = statement[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '(' || c == '{' || c == '[')) ++depth;
        if (!quoted && (c == ')' || c == '}' || c == ']')) {
            // A closing bracket at depth 0 ends the list, and whatever follows it is ignored. The
            // three kinds of bracket share one counter and are not matched by kind.
            if (depth == 0) break;
            --depth;
        }
        if (!quoted && depth == 0 && c == ',') {
            flush();
            continue;
        }
        item += c;
    }
    // The last item has no comma behind it and would be lost without this call.
    flush();
    return items;
}

void ApplyMacroParameters(CCirDoc* document, SchematicObject* part,
                          const std::vector<std::pair<std::string, std::string>>& parameters) {
    if (!part) return;
    ExpandCompactAttributes(part);
    // Every parameter is first marked for removal, and the loop below clears the mark on those
    // still declared. With a=5 and b=2 on the part and a=1, c=3 declared, a keeps 5, c is added
    // with 3, and b stays marked and goes at the end.
    for (PoolItem* item = part->attributes.first; item; item = item->next) {
        auto* a = static_cast<PartAttribute*>(item);
        if (a->IsParameter()) a->flags |= kAttrTemporary;
    }
    for (const auto& [name, value] : parameters) {
        const std::string full = std::string(kParamPrefix) + name;
        if (PartAttribute* a = FindAttribute(part, full.c_str()))
            a->flags = static_cast<uint16_t>(a->flags & ~kAttrTemporary);
        else
            SetAttribute(document, part, full.c_str(), value.c_str());
    }
    // Each one found is taken out and appended in turn, so the list ends in the order PACKAGE,
    // COST, POWER. This has to follow the loop that adds new parameters, or those could land
    // behind them.
    for (int id : {kAttrPackage, kAttrCost, kAttrPower})
        if (PartAttribute* a = FindAttribute(part, id)) {
            part->attributes.Unlink(a);
            part->attributes.Append(a);
        }
    // This must come last, once the marks of the parameters to keep have been cleared.
    RemoveTemporaryAttributes(part);
}

// ---- the working copy -----------------------------------------------------------------------

int CopyPartForEditing(SchematicObject* target, const SchematicObject* source) {
    // A null argument copies nothing and still returns kOk, so success does not prove that the
    // target was filled.
    if (!target || !source) return kOk;
    // The result is kept until the end: the plain fields below are copied even if the attributes
    // could not be, so the caller must check it before using the copy.
    const int rc = CopyAttributesFrom(target, source);
    target->objectKind = source->objectKind;
    target->x1 = source->x1;
    target->y1 = source->y1;
    target->x2 = source->x2;
    target->y2 = source->y2;
    target->page = source->page;
    target->orientation = source->orientation;
    target->styleFlags = source->styleFlags;
    target->showCurrent = source->showCurrent;
    target->showPower = source->showPower;
    target->showCondition = source->showCondition;
    target->showPackagePins = source->showPackagePins;
    target->showPinMarkers = source->showPinMarkers;
    target->borderColor = source->borderColor;
    return rc;
}

void ReleaseWorkingPart(SchematicObject* working) {
    // Only the contents are released and the object itself remains. Pointers obtained from
    // ListedAttributes for this part must not be used afterwards.
    if (working) working->attributes.DeleteAll();
}
