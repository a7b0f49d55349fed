// Flipping animated switches: the STATE texts per switch kind and how a
// switch group sets its partners, inverted members included.
#include "schematic/animswitch.h"

#include <gtest/gtest.h>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "library/display_draw.h"
#include "shell/runstate.h"
#include "tests/schematic/geom_fixture.h"

// The words are compared without regard to case and come back in capitals. A digital text other
// than "1" counts as off, so "junk" flips to "1". A timer is not a switch and yields an empty
// text.
TEST(AnimatedSwitches, FlipsFollowTheSwitchKind) {
    const struct {
        int type;
        // A null pointer stands for a part without a STATE text. In the table such a digital
        // switch goes to "1" even with a set value of 0.
        const char* state;
        // -1 flips the present state, while 0 and 1 ask for off and on whatever the state was.
        int set;
        const char* next;
    } cases[] = {
        {kTypeDigitalSwitch, "1", -1, "0"},     {kTypeDigitalSwitch, "0", -1, "1"},
        {kTypeDigitalSwitch, "junk", -1, "1"},  {kTypeDigitalSwitch, nullptr, 0, "1"},
        {kTypeSpdtSwitch, "up", -1, "DOWN"},    {kTypeSpdtSwitch, "DOWN", -1, "UP"},
        {kTypeSpstSwitch, "CLOSED", -1, "OPEN"}, {kTypeSpstSwitch, "OPEN", 1, "CLOSED"},
        {kTypeDpstSwitch, "CLOSED", 0, "OPEN"}, {kTypeDpstSwitch, nullptr, -1, "CLOSED"},
        {kTypeTimer, "1", -1, ""},
    };
    // The message replaces a null state by "(none)", because streaming a null char pointer is
    // undefined behaviour.
    for (const auto& c : cases)
        EXPECT_EQ(NextSwitchState(c.type, c.state, c.set), c.next)
            << c.type << " " << (c.state ? c.state : "(none)") << " " << c.set;
    // "CLOSED" and "UP" are the on words of the contact switches, in any case. An empty or missing
    // text counts as off.
    EXPECT_TRUE(SwitchStateIsOn("closed"));
    EXPECT_TRUE(SwitchStateIsOn("Up"));
    EXPECT_FALSE(SwitchStateIsOn("OPEN"));
    EXPECT_FALSE(SwitchStateIsOn(""));
    EXPECT_FALSE(SwitchStateIsOn(nullptr));
}

// Surrounding blanks are dropped, also after the "!". The word form inverts only when a blank and
// a name follow it, so "NOT" alone and "NOTE" remain ordinary group names. A null text gives an
// empty name without inversion.
TEST(AnimatedSwitches, GroupNamesAndInversion) {
    const struct {
        const char* text;
        const char* name;
        bool inverted;
    } cases[] = {
        {" A ", "A", false}, {"!A", "A", true},     {"! A", "A", true},  {"not  A", "A", true},
        {"NOT", "NOT", false}, {"NOTE", "NOTE", false}, {"", "", false}, {nullptr, "", false},
    };
    for (const auto& c : cases) {
        SwitchGroup group = ParseSwitchGroup(c.text);
        EXPECT_EQ(group.name, c.name) << (c.text ? c.text : "(null)");
        EXPECT_EQ(group.inverted, c.inverted) << (c.text ? c.text : "(null)");
    }
    // Two switches in "A" and one in "!A": turning the first on turns the
    // second on and the third off, whatever they were.
    SwitchGroup a = ParseSwitchGroup("A"), notA = ParseSwitchGroup("!A");
    EXPECT_TRUE(SwitchGroupTarget(true, a, a));
    EXPECT_FALSE(SwitchGroupTarget(true, a, notA));
    // Only a difference in inversion between the two members reverses the state. Turning the "!A"
    // member off therefore turns the "A" member on.
    EXPECT_TRUE(SwitchGroupTarget(false, notA, a));
}

// Double clicks inside a switch's click rectangle flip it and its group:
// "A" members follow, "!A" members take the opposite, others stay.
TEST(AnimatedSwitches, ClicksFlipTheSwitchAndItsGroup) {
    schtest::Circuit c;
    // Each part gets a definition of its own because the switch kind is stored in the definition.
    // With a shared one, setting the type for one part would change the others.
    auto make = [&](int type, const char* state, const char* group, int x) {
        ComponentDef* def = c.Bare({{0, 0}, {0, 4}});
        def->type = type;
        SchematicObject* part = c.Part(def, x, 10);
        SetAttribute(c.doc.get(), part, kAttrState, state);
        if (group) SetAttribute(c.doc.get(), part, kAttrGroup, group);
        return part;
    };
    SchematicObject* clicked = make(kTypeSpstSwitch, "OPEN", "A", 10);
    // The blanks and the small letter are deliberate: this part must still be found as a member of
    // group "A".
    SchematicObject* partner = make(kTypeSpdtSwitch, "DOWN", " a ", 20);
    SchematicObject* inverse = make(kTypeDigitalSwitch, "0", "!A", 30);
    SchematicObject* stranger = make(kTypeSpstSwitch, "OPEN", "B", 40);
    // The click test needs a rectangle in the display state, so it is entered by hand here. Only
    // this part gets one, which leaves the partner as the case without a rectangle.
    TakeDisplayState<SwitchDisplayState>(c.doc->displayStates, clicked)->click = {80, 80, 100, 100};

    EXPECT_FALSE(ClickAnimatedSwitch(*c.doc, *clicked, {120, 90})) << "outside the rectangle";
    EXPECT_FALSE(ClickAnimatedSwitch(*c.doc, *partner, {90, 90})) << "never drawn: no rectangle";
    EXPECT_STREQ(GetAttributeText(clicked, kAttrState), "OPEN");

    ASSERT_TRUE(ClickAnimatedSwitch(*c.doc, *clicked, {90, 90}));
    EXPECT_STREQ(GetAttributeText(clicked, kAttrState), "CLOSED");
    EXPECT_STREQ(GetAttributeText(partner, kAttrState), "UP");
    // Partners are set to a target, not flipped. The clicked switch went on, so the inverted
    // member has to be off, and it already was. A blind flip would have made it "1".
    EXPECT_STREQ(GetAttributeText(inverse, kAttrState), "0");
    EXPECT_STREQ(GetAttributeText(stranger, kAttrState), "OPEN");
    // The second click turns the group off, so the partner falls back to "DOWN" and the inverted
    // member finally changes to "1".
    ASSERT_TRUE(ClickAnimatedSwitch(*c.doc, *clicked, {90, 90}));
    EXPECT_STREQ(GetAttributeText(partner, kAttrState), "DOWN");
    EXPECT_STREQ(GetAttributeText(inverse, kAttrState), "1");
}

// Double clicks on a meter's labels: the readout switches at any time, the
// quantity only while no analysis runs, and a label already chosen changes
// nothing (the click then opens the part as usual).
TEST(AnimatedSwitches, MeterLabelsSwitchItsMode) {
    schtest::Circuit c;
    ComponentDef* def = c.Bare({{0, 0}, {0, 4}});
    def->type = kTypeMeter;
    SchematicObject* meter = c.Part(def, 10, 10);
    // A missing attribute reads as "(none)", which keeps it apart from one that exists with an
    // empty text. The check of INPUT_RESISTANCE below depends on that difference.
    auto attribute = [&](const char* name) {
        const char* text = GetAttributeText(meter, GetAttributeId(name));
        return std::string(text ? text : "(none)");
    };
    SetAttribute(c.doc.get(), meter, GetAttributeId("ANALOG OR DIGITAL"), "Analog");
    SetAttribute(c.doc.get(), meter, GetAttributeId("AMPS OR VOLTS"), "Volts");
    SetAttribute(c.doc.get(), meter, GetAttributeId("INPUT_RESISTANCE"), "1MEG");
    SetAttribute(c.doc.get(), meter, GetAttributeId("AUTOSCALE"), "On");
    EXPECT_FALSE(ClickAnimatedMeter(*c.doc, *meter, {5, 5}, false)) << "never drawn: no labels";
    // The labels are written through this pointer and the autoscale flag is read back through it
    // after the clicks, so it has to stay valid for the rest of the test.
    auto* state = TakeDisplayState<MeterDisplayState>(c.doc->displayStates, meter);
    state->labels[kMeterDigital] = {0, 100, 40, 110};
    state->labels[kMeterVolts] = {60, 100, 90, 110};
    state->labels[kMeterAnalog] = {0, 112, 40, 122};
    state->labels[kMeterAmps] = {60, 112, 90, 122};
    state->labels[kMeterAutoscale] = {30, 124, 70, 134};

    EXPECT_FALSE(ClickAnimatedMeter(*c.doc, *meter, {10, 115}, false)) << "already analog";
    EXPECT_FALSE(ClickAnimatedMeter(*c.doc, *meter, {70, 105}, false)) << "already volts";
    // The point at x = 50 lies in the gap between the digital label, which ends at 40, and the
    // volts label, which starts at 60.
    EXPECT_FALSE(ClickAnimatedMeter(*c.doc, *meter, {50, 105}, false)) << "between the labels";
    // The last argument says that an analysis is running. The readout style may change even then,
    // whereas the same flag blocks the amps label two lines further on.
    EXPECT_TRUE(ClickAnimatedMeter(*c.doc, *meter, {10, 105}, true));
    EXPECT_EQ(attribute("ANALOG OR DIGITAL"), "Digital");
    EXPECT_FALSE(ClickAnimatedMeter(*c.doc, *meter, {70, 115}, true)) << "amps while an analysis runs";
    EXPECT_EQ(attribute("AMPS OR VOLTS"), "Volts");
    EXPECT_TRUE(ClickAnimatedMeter(*c.doc, *meter, {70, 115}, false));
    EXPECT_EQ(attribute("AMPS OR VOLTS"), "Amps");
    // Going from volts to amps also empties the input resistance, which held "1MEG". The attribute
    // itself stays on the part.
    EXPECT_EQ(attribute("INPUT_RESISTANCE"), "");
    // Autoscale has a single label that toggles, so unlike the paired labels each click on it
    // changes something. The flag in the display state follows the attribute: first 0, then 1.
    EXPECT_TRUE(ClickAnimatedMeter(*c.doc, *meter, {50, 130}, false));
    EXPECT_EQ(attribute("AUTOSCALE"), "Off");
    EXPECT_EQ(state->autoscale, 0);
    EXPECT_TRUE(ClickAnimatedMeter(*c.doc, *meter, {50, 130}, false));
    EXPECT_EQ(state->autoscale, 1);
}

// In a Dynamic AC or DC mode a switch flip and a change of what a meter
// measures solve the circuit again; a readout style change does not.
TEST(AnimatedSwitches, DynamicModesSolveAgainAfterFlipsAndMeterChanges) {
    // Stands in for the port that solves the circuit again and only counts the requests, so no
    // analysis has to run.
    struct Counter final : DynamicRerunPort {
        int edits = 0;
        void CircuitEdited(CCirDoc&) override { ++edits; }
    } counter;
    // The installed port and the dynamic mode are global. Both old values are kept so that later
    // tests do not see this counter, which lives on the stack and is gone when the test ends.
    DynamicRerunPort* before = InstallDynamicRerun(&counter);
    const bool dynamicBefore = RunState().dynamicMode;
    schtest::Circuit c;
    ComponentDef* switchDef = c.Bare({{0, 0}, {0, 4}});
    switchDef->type = kTypeDigitalSwitch;
    SchematicObject* sw = c.Part(switchDef, 10, 10);
    TakeDisplayState<SwitchDisplayState>(c.doc->displayStates, sw)->click = {80, 80, 100, 100};
    ComponentDef* meterDef = c.Bare({{0, 0}, {0, 4}});
    meterDef->type = kTypeMeter;
    SchematicObject* meter = c.Part(meterDef, 40, 10);
    SetAttribute(c.doc.get(), meter, GetAttributeId("ANALOG OR DIGITAL"), "Analog");
    SetAttribute(c.doc.get(), meter, GetAttributeId("AMPS OR VOLTS"), "Volts");
    auto* state = TakeDisplayState<MeterDisplayState>(c.doc->displayStates, meter);
    state->labels[kMeterDigital] = {0, 100, 40, 110};
    state->labels[kMeterAmps] = {60, 112, 90, 122};
    state->labels[kMeterAutoscale] = {30, 124, 70, 134};

    // The order of the rows matters because the parts keep their state between them. The first
    // click on amps changes the quantity and counts one edit, and the same click in the next row
    // finds amps already chosen and counts none. Autoscale counts as a change of the measurement,
    // the digital label does not.
    const struct {
        bool dynamic;
        SchematicObject* part;
        platform::Point at;
        int edits;
    } cases[] = {
        {false, sw, {90, 90}, 0},     {true, sw, {90, 90}, 1},     {true, meter, {10, 105}, 0},
        {true, meter, {70, 115}, 1}, {true, meter, {70, 115}, 0}, {true, meter, {50, 130}, 1},
    };
    for (const auto& k : cases) {
        RunState().dynamicMode = k.dynamic;
        // The counter starts from zero in each row, so the expected number is that of a single
        // click.
        counter.edits = 0;
        // Only the switch result is checked. The meter's is left alone because the repeated click
        // on amps rightly changes nothing.
        if (k.part == sw)
            EXPECT_TRUE(ClickAnimatedSwitch(*c.doc, *sw, k.at));
        else
            ClickAnimatedMeter(*c.doc, *meter, k.at, false);
        EXPECT_EQ(counter.edits, k.edits) << k.dynamic << " " << k.at.x << "," << k.at.y;
    }
    // The checks above are all EXPECT, which do not leave the function, so a failed row still
    // reaches these two restoring lines.
    RunState().dynamicMode = dynamicBefore;
    InstallDynamicRerun(before);
}
