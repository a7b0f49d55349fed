#include "schematic/animswitch.h"

#include <cstring>

#include "core/chars.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "library/display_draw.h"

bool SwitchStateTexts(int type, const char** on, const char** off) {
    switch (type) {
    case kTypeDigitalSwitch: *on = "1", *off = "0"; return true;
    case kTypeSpdtSwitch: *on = "UP", *off = "DOWN"; return true;
    case kTypeSpstSwitch:
    case kTypeDpstSwitch: *on = "CLOSED", *off = "OPEN"; return true;
    default: return false;
    }
}

bool IsAnimatedSwitchType(int type) {
    const char *on, *off;
    return SwitchStateTexts(type, &on, &off);
}

std::string NextSwitchState(int type, const char* state, int set) {
    const char *on, *off;
    if (!SwitchStateTexts(type, &on, &off)) return {};
    if (!state) return on;
    if (set == -1) return CompareNoCase(state, on) == 0 ? off : on;
    return set ? on : off;
}

bool SwitchStateIsOn(const char* state) {
    if (!state || !*state) return false;
    for (const char* on : {"1", "CLOSED", "UP"})
        if (CompareNoCase(state, on) == 0) return true;
    return false;
}

namespace {
std::string as_Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
}  // namespace

SwitchGroup ParseSwitchGroup(const char* group) {
    SwitchGroup result;
    std::string name = as_Trimmed(group ? group : "");
    if (!name.empty() && name[0] == '!') {
        result.inverted = true;
        name.erase(0, 1);
    } else if (name.size() > 4 && CompareNoCaseN(name.c_str(), "NOT ", 4) == 0) {
        result.inverted = true;
        name.erase(0, 4);
    }
    result.name = as_Trimmed(name);
    return result;
}

namespace {
int as_Type(const SchematicObject& part) { return part.definition ? part.definition->type : -1; }

void as_Set(CCirDoc& document, SchematicObject& part, int set) {
    const std::string next = NextSwitchState(as_Type(part), GetAttributeText(&part, kAttrState), set);
    if (!next.empty()) SetAttribute(&document, &part, kAttrState, next.c_str());
}
}  // namespace

bool ClickAnimatedSwitch(CCirDoc& document, SchematicObject& part, platform::Point circuit) {
    if (!IsAnimatedSwitchType(as_Type(part))) return false;
    const auto* hot = FindDisplayState<SwitchDisplayState>(document.displayStates, &part);
    if (!hot || circuit.x < hot->click.left || circuit.x > hot->click.right || circuit.y < hot->click.top ||
        circuit.y > hot->click.bottom)
        return false;
    as_Set(document, part, -1);
    const SwitchGroup group = ParseSwitchGroup(GetAttributeText(&part, kAttrGroup));
    if (!group.name.empty()) {
        const bool on = SwitchStateIsOn(GetAttributeText(&part, kAttrState));
        for (PoolItem* item = document.objects.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto& other = *static_cast<SchematicObject*>(item);
            if (&other == &part || !other.IsComponent() || !IsAnimatedSwitchType(as_Type(other))) continue;
            const SwitchGroup member = ParseSwitchGroup(GetAttributeText(&other, kAttrGroup));
            if (CompareNoCase(member.name.c_str(), group.name.c_str()) != 0) continue;
            as_Set(document, other, SwitchGroupTarget(on, group, member) ? 1 : 0);
        }
    }
    document.SetModifiedFlag();
    return true;
}
