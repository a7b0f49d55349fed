// The STATE values of switches that the user flips on the schematic, and the
// groups through which one flip sets its partners.
#pragma once

#include <string>

// The on and off STATE texts of a switch type: "1"/"0" for the digital
// switch, "UP"/"DOWN" for SPDT, "CLOSED"/"OPEN" for SPST and DPST. False for
// any other type.
bool SwitchStateTexts(int type, const char** on, const char** off);
bool IsAnimatedSwitchType(int type);

// The STATE after a flip: `set` -1 toggles (the on text unless the state
// already reads it, without case), 1 and 0 set on and off. A switch without a
// STATE (null) becomes on. Empty for a type that is not a switch.
std::string NextSwitchState(int type, const char* state, int set);

// Whether a STATE text means on, whatever the switch kind.
bool SwitchStateIsOn(const char* state);

// The GROUP text trimmed; a leading "!" or, in a text of more than one word,
// "NOT " (without case) marks an inverted member and is dropped.
struct SwitchGroup {
    std::string name;
    bool inverted = false;
};
SwitchGroup ParseSwitchGroup(const char* group);

// The state a partner takes when the clicked switch is now `on`.
inline bool SwitchGroupTarget(bool on, const SwitchGroup& clicked, const SwitchGroup& member) {
    return (on != clicked.inverted) != member.inverted;
}

class CCirDoc;
struct SchematicObject;
namespace platform {
struct Point;
}

// What a flip means to the circuit's compiled form while its analysis is
// open: the switch takes its new STATE from the next time point on. The
// analysis side implements it.
class SwitchRunPort {
public:
    virtual ~SwitchRunPort() = default;
    virtual void SwitchFlipped(CCirDoc& document, SchematicObject& part) = 0;
};
SwitchRunPort& SwitchRun();
SwitchRunPort* InstallSwitchRun(SwitchRunPort* port);

// A double click at `circuit` (circuit units) on a switch part: inside the
// click rectangle its last drawing left, the switch flips and the other
// switches of its group follow. False, changing nothing, for a click
// elsewhere or on another part (the click then opens the part as usual).
bool ClickAnimatedSwitch(CCirDoc& document, SchematicObject& part, platform::Point circuit);

// A double click on a meter's label: "Digital" and "Analog" pick the
// readout, "Volts" and "Amps" what it measures (not while an analysis runs;
// INPUT_RESISTANCE is emptied so the meter takes its kind's own), "Autoscale"
// switches the automatic range. False, changing nothing, when the click is on
// no label or the label is already the meter's choice.
bool ClickAnimatedMeter(CCirDoc& document, SchematicObject& part, platform::Point circuit, bool analysisRunning);
