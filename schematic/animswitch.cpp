/*
 * Flips switches and changes meter settings when the user clicks them on the schematic.
 * ClickAnimatedSwitch tests the point against the click rectangle of the last drawing, toggles the
 * part's STATE and sets the other switches whose GROUP name matches. Each STATE written also goes
 * to the installed SwitchRunPort, so an open analysis hears of it. ClickAnimatedMeter finds the
 * label that was hit and writes the matching attribute. Both mark the document as modified after a
 * change and, in a Dynamic mode, ask for a new solution when the circuit itself is affected.
 */
#include "schematic/animswitch.h"

#include <cstring>

#include "core/chars.h"
#include "core/port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "library/display_draw.h"
#include "shell/runstate.h"

// The two outputs are written only when the result is true, so callers must test it before reading
// them.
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
    // Any text other than the on text toggles to on, so an empty or unknown STATE becomes on at
    // the first flip.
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
    // "!A" and "NOT A" both give the inverted member A. "NOT" alone has only three characters
    // after trimming and stays an ordinary group name.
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
    if (next.empty()) return;
    SetAttribute(&document, &part, kAttrState, next.c_str());
    SwitchRun().SwitchFlipped(document, part);
}

// Serves until the analysis side installs its port, so as_Set can report a flip without asking
// whether a run is open.
class as_NoRun final : public SwitchRunPort {
public:
    void SwitchFlipped(CCirDoc&, SchematicObject&) override {}
};

PortSlot<SwitchRunPort, as_NoRun> as_switchRun{"SwitchRunPort", PortFill::kAtStartup};
}  // namespace

SwitchRunPort& SwitchRun() { return as_switchRun.Get(); }
SwitchRunPort* InstallSwitchRun(SwitchRunPort* port) { return as_switchRun.Install(port); }

bool ClickAnimatedSwitch(CCirDoc& document, SchematicObject& part, platform::Point circuit) {
    if (!IsAnimatedSwitchType(as_Type(part))) return false;
    const auto* hot = FindDisplayState<SwitchDisplayState>(document.displayStates, &part);
    if (!hot || circuit.x < hot->click.left || circuit.x > hot->click.right || circuit.y < hot->click.top ||
        circuit.y > hot->click.bottom)
        return false;
    // The clicked switch is flipped first, because the partners' target is worked out from the
    // STATE it then has. If it is now on in group "A", a member "A" goes on and a member "!A" goes
    // off.
    as_Set(document, part, -1);
    const SwitchGroup group = ParseSwitchGroup(GetAttributeText(&part, kAttrGroup));
    // A switch without a group name flips alone; otherwise all ungrouped switches would match
    // through their empty names.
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
    // A Dynamic AC or DC mode shows the circuit as the switches now set it.
    if (RunState().dynamicMode) DynamicRerun().CircuitEdited(document);
    return true;
}

namespace {
bool as_Inside(const platform::Rect& r, platform::Point p) {
    // The width test rejects an empty rectangle, which would otherwise contain its own corner: a
    // label at 0, 0, 0, 0 would count as hit by a click at 0, 0.
    return r.right > r.left && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
int as_AttributeId(const char* name) { return GetAttributeId(name); }
}  // namespace

bool ClickAnimatedMeter(CCirDoc& document, SchematicObject& part, platform::Point circuit, bool analysisRunning) {
    if (as_Type(part) != kTypeMeter) return false;
    auto* state = FindDisplayState<MeterDisplayState>(document.displayStates, &part);
    if (!state) return false;
    const int readout = as_AttributeId("ANALOG OR DIGITAL"), measures = as_AttributeId("AMPS OR VOLTS");
    const int autoscale = as_AttributeId("AUTOSCALE"), inputResistance = as_AttributeId("INPUT_RESISTANCE");
    auto text = [&](int id) {
        const char* t = GetAttributeText(&part, id);
        return std::string(t ? t : "");
    };
    bool changed = false, resolve = false;
    auto set = [&](int id, const char* value) {
        if (text(id) == value) return;
        SetAttribute(&document, &part, id, value);
        changed = true;
    };
    if (as_Inside(state->labels[kMeterDigital], circuit)) {
        set(readout, "Digital");
    } else if (as_Inside(state->labels[kMeterAnalog], circuit)) {
        set(readout, "Analog");
    } else if (as_Inside(state->labels[kMeterVolts], circuit) || as_Inside(state->labels[kMeterAmps], circuit)) {
        const char* wanted = as_Inside(state->labels[kMeterVolts], circuit) ? "Volts" : "Amps";
        if (!analysisRunning && text(measures) != wanted) {
            if (GetAttributeText(&part, inputResistance)) SetAttribute(&document, &part, inputResistance, "");
            set(measures, wanted);
            resolve = changed;
        }
    } else if (as_Inside(state->labels[kMeterAutoscale], circuit)) {
        const bool on = CompareNoCase(text(autoscale).c_str(), "On") == 0;
        set(autoscale, on ? "Off" : "On");
        // The display state is switched along with the attribute, so a drawing shows the choice
        // without waiting for the next capture.
        state->autoscale = on ? 0 : 1;
        resolve = changed;
    }
    if (changed) document.SetModifiedFlag();
    // The readout style is drawing only; what the meter measures and its
    // scale need the Dynamic analysis solved again.
    if (resolve && RunState().dynamicMode) DynamicRerun().CircuitEdited(document);
    return changed;
}
