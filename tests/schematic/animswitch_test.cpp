// Flipping animated switches: the STATE texts per switch kind and how a
// switch group sets its partners, inverted members included.
#include "schematic/animswitch.h"

#include <gtest/gtest.h>

#include "document/component_defs.h"

TEST(AnimatedSwitches, FlipsFollowTheSwitchKind) {
    const struct {
        int type;
        const char* state;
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
    for (const auto& c : cases)
        EXPECT_EQ(NextSwitchState(c.type, c.state, c.set), c.next)
            << c.type << " " << (c.state ? c.state : "(none)") << " " << c.set;
    EXPECT_TRUE(SwitchStateIsOn("closed"));
    EXPECT_TRUE(SwitchStateIsOn("Up"));
    EXPECT_FALSE(SwitchStateIsOn("OPEN"));
    EXPECT_FALSE(SwitchStateIsOn(""));
    EXPECT_FALSE(SwitchStateIsOn(nullptr));
}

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
    EXPECT_TRUE(SwitchGroupTarget(false, notA, a));
}
