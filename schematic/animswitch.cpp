#include "schematic/animswitch.h"

#include <cstring>

#include "core/chars.h"
#include "document/component_defs.h"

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
