// The mouse-mode command rules: when a mode can be chosen in a view and when
// it shows as the current one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/document.h"
#include "shell/localtoolbar.h"
#include "shell/modes.h"

namespace {

constexpr int kSelect = 17561, kComponent = 17562, kWireD = 17565, kHelp = 17567, kRectangle = 17570,
              kInfo = 17580, kGraphics = 17586, kPolygon = 17588;

// A bar listing the named buttons; a trailing '-' hides one.
CToolBar2 mt_Bar(const std::vector<std::string>& names) {
    CToolBar2 bar;
    for (std::string name : names) {
        const bool hidden = !name.empty() && name.back() == '-';
        if (hidden) name.pop_back();
        ButtonEntry e;
        e.row = FindCommandButtonRowByName(name.c_str());
        e.command = CommandButtonRowAt(e.row).command;
        e.group = CommandButtonRowAt(e.row).group;
        e.shown = hidden ? 0 : 1;
        bar.buttons.push_back(e);
    }
    return bar;
}

struct mt_Case {
    const char* what;
    shell::ModeUpdateContext context;
    std::vector<int> enabled;   // every mode command outside this list is disabled
};

TEST(Modes, WhichModesCanBeChosen) {
    static const CToolBar2 bar = mt_Bar({"SELECT", "COMP", "WIRE", "HELP", "INFO", "RECT", "GRAPHIC"});
    shell::ModeUpdateContext base;
    base.bar = &bar;
    base.currentMode = kSelect;
    std::vector<mt_Case> cases;
    {
        mt_Case c{"the bar's modes, idle", base, {kSelect, kComponent, 17564, kHelp, kInfo, kRectangle, kGraphics}};
        cases.push_back(c);
    }
    {
        mt_Case c{"menu lock", base, {}};
        c.context.menuLock = true;
        cases.push_back(c);
    }
    {
        mt_Case c{"circuit held by an analysis", base, {kSelect, kHelp}};
        c.context.circuitView = true;
        c.context.analysisActive = true;
        cases.push_back(c);
    }
    {
        mt_Case c{"text window during an analysis", base, {kSelect, kHelp}};
        c.context.textView = true;
        c.context.analysisActive = true;
        c.context.dynamicMode = true;
        cases.push_back(c);
    }
    {
        // Every mode in the dynamic displays, whatever the bar, except Info.
        mt_Case c{"circuit in a dynamic display", base, {}};
        c.context.circuitView = true;
        c.context.analysisActive = true;
        c.context.dynamicMode = true;
        for (int id = kSelect; id <= 17588; ++id)
            if (id != kInfo) c.enabled.push_back(id);
        cases.push_back(c);
    }
    {
        mt_Case c{"plot while computing", base, {}};
        c.context.computing = true;
        cases.push_back(c);
    }
    {
        mt_Case c{"plot with objects before its first run", base, {kSelect}};
        c.context.plotObjects = true;
        cases.push_back(c);
    }
    {
        mt_Case c{"plot with objects and a plot", base, {kSelect, kComponent, 17564, kHelp, kInfo, kRectangle, kGraphics}};
        c.context.plotObjects = true;
        c.context.hasPlot = true;
        cases.push_back(c);
    }
    {
        mt_Case c{"library window's menu", base, {}};
        c.context.libraryView = true;
        c.context.fromMenu = true;
        cases.push_back(c);
    }
    for (const mt_Case& c : cases)
        for (int id = kSelect; id <= 17588; ++id) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(expected, shell::UpdateModeCommand(c.context, id).enabled) << c.what << ", command " << id;
        }
}

// A button the user hid keeps its mode (and key); a button the bar does not
// list has none.
TEST(Modes, ListedNotShownDecides) {
    const CToolBar2 bar = mt_Bar({"SELECT", "WIRE-"});
    shell::ModeUpdateContext context;
    context.circuitView = true;
    context.bar = &bar;
    EXPECT_TRUE(shell::UpdateModeCommand(context, 17564).enabled);
    EXPECT_FALSE(shell::UpdateModeCommand(context, kWireD).enabled);
    // A view whose document never had a bar restricts nothing.
    const CToolBar2 none;
    context.bar = &none;
    EXPECT_TRUE(shell::UpdateModeCommand(context, kWireD).enabled);
}

TEST(Modes, CheckMarks) {
    shell::ModeUpdateContext context;
    context.currentMode = kRectangle;
    EXPECT_TRUE(shell::UpdateModeCommand(context, kGraphics).checked);
    EXPECT_TRUE(shell::UpdateModeCommand(context, kRectangle).checked);
    EXPECT_FALSE(shell::UpdateModeCommand(context, kSelect).checked);
    context.currentMode = kPolygon;
    EXPECT_TRUE(shell::UpdateModeCommand(context, kGraphics).checked);
    context.currentMode = kComponent;
    EXPECT_FALSE(shell::UpdateModeCommand(context, kGraphics).checked);
    EXPECT_TRUE(shell::UpdateModeCommand(context, kComponent).checked);
    // Nothing is checked under the menu lock.
    context.menuLock = true;
    EXPECT_FALSE(shell::UpdateModeCommand(context, kComponent).checked);
}

}  // namespace
