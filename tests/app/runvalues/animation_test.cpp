// The shipped LED-and-meter circuit, run as the program runs it: its analog
// LED lights while the pulse is high and goes dark after it falls, its
// voltmeter follows the capacitor, each run step waits out the circuit's
// animation delay, and a flip of its switch while the analysis is open
// reaches the compiled contacts; a digital switch flipped mid-run drives its
// new level from then on.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "analysis/start.h"
#include "compiler/compiled.h"
#include "compiler/display_records.h"
#include "compiler/resistor_record.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "document/nodelabels.h"
#include "library/display_draw.h"
#include "library/display_states.h"
#include "multirun/ui/watchwindow.h"
#include "platform/app.h"
#include "platform/command.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "plots/ui/switchrun.h"
#include "schematic/animswitch.h"
#include "tests/app/runvalues/startedprogram.h"

namespace {

SchematicObject* an_Part(CCirDoc& doc, const char* name) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        const char* part = o->IsComponent() ? GetAttributeText(o, kAttrPart) : nullptr;
        if (part && std::string(part) == name) return o;
    }
    return nullptr;
}

class AnimatedExample : public StartedProgram {
protected:
    AnimatedExample() : StartedProgram("tw_animation") {}
    // The example with its transient range (and animation settings) changed.
    CCirDoc* Open(const char* name, const std::string& edits) {
        const std::string path = home_.File(name);
        const std::string command =
            "sed " + edits + " '" TW_SOURCE_DIR "/data/examples/led-meter.cir' > '" + path + "'";
        if (std::system(command.c_str()) != 0) return nullptr;
        int result = 0;
        return dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    }

};

TEST_F(AnimatedExample, LedAndMeterFollowTheRunAndStepsWaitTheirDelay) {
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    const struct {
        const char* range;
        int lit;
        double meter;  // V(OUT) at the end: 5 (1 - e^-5), then 5 e^-5 after the fall at 1 s
    } cases[] = {{"0.5", 1, 4.966}, {"1.5", 0, 0.0337}};
    for (const auto& c : cases) {
        const std::string file = std::string("led-meter-") + c.range + ".cir";
        CCirDoc* doc = Open(file.c_str(), std::string("-e 's/^TRange=2$/TRange=") + c.range + "/'");
        ASSERT_NE(doc, nullptr);
        SchematicObject* led = an_Part(*doc, "LED1");
        SchematicObject* meter = an_Part(*doc, "M1");
        ASSERT_TRUE(led && meter);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        ASSERT_EQ(RunOpenAnalysis(doc), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ExitAnalysis(doc, true);
        // At most 10 ms a step: at least 50 steps of 25 ms each.
        EXPECT_GE(seconds, 1.25) << c.range;
        const auto* lamp = FindDisplayState<AnalogLedDisplayState>(doc->displayStates, led);
        ASSERT_NE(lamp, nullptr) << c.range;
        EXPECT_EQ(lamp->on, c.lit) << c.range;
        const auto* reading = FindDisplayState<MeterDisplayState>(doc->displayStates, meter);
        ASSERT_NE(reading, nullptr) << c.range;
        EXPECT_NEAR(reading->value, c.meter, c.meter * 0.02) << c.range;
        EXPECT_EQ(reading->low, 0.0);
        EXPECT_EQ(reading->high, 5.0);
        CloseAllDocuments();
    }
}

TEST_F(AnimatedExample, AFlipDuringTheAnalysisReachesTheCompiledSwitch) {
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    CCirDoc* doc = Open("led-meter.cir", "-e 's/^TRange=2$/TRange=10m/' -e 's/^AnimateWait=2$/AnimateWait=0/'");
    ASSERT_NE(doc, nullptr);
    SchematicObject* s1 = an_Part(*doc, "S1");
    ASSERT_NE(s1, nullptr);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    CompiledCircuit* compiled = FindCompiledCircuit(doc);
    ASSERT_NE(compiled, nullptr);
    PartLink* link = compiled->FindLink(s1);
    ASSERT_TRUE(link && link->record);
    const auto* sw = static_cast<const AnimatedSwitchRecord*>(link->record);
    ASSERT_NE(sw->contacts[0], nullptr);
    EXPECT_DOUBLE_EQ(sw->contacts[0]->working, 1e-3);
    SetAttribute(doc, s1, kAttrState, "OPEN");
    SwitchRun().SwitchFlipped(*doc, *s1);
    EXPECT_DOUBLE_EQ(sw->contacts[0]->working, 1e9);
    // The next run starts from the open switch: the LED stays dark.
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    const auto* lamp = FindDisplayState<AnalogLedDisplayState>(doc->displayStates, an_Part(*doc, "LED1"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->on, 0);
    ExitAnalysis(doc, true);
}

TEST_F(AnimatedExample, ADigitalSwitchFlippedDuringTheRunDrivesItsLedFromThen) {
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    // A digital switch at 0 wired to a digital LED, beside the example's parts.
    const char* parts =
        "[Comp]\\nName=Digital Switch\\nGrid=60,40\\n\\n[Attr]\\nONV=12,-14,PART,U1\\nStyle=8192\\n\\n"
        "[Attr]\\nONV=12,4,STATE,0\\nStyle=8192\\n\\n"
        "[Comp]\\nName=Digital LED\\nGrid=66,40\\n\\n[Attr]\\nONV=12,-14,PART,U2\\nStyle=8192\\n\\n";
    CCirDoc* doc =
        Open("led-meter-digital.cir", std::string("-e 's/^TRange=2$/TRange=100m/' -e 's/^AnimateWaitTime=25$/"
                                                  "AnimateWaitTime=1/' -e '0,/^\\[Wire\\]$/s//") +
                                          parts + "[Wire]/'");
    ASSERT_NE(doc, nullptr);
    SchematicObject* sw = an_Part(*doc, "U1");
    SchematicObject* led = an_Part(*doc, "U2");
    ASSERT_TRUE(sw && led);
    for (const bool flip : {false, true}) {
        SetAttribute(doc, sw, kAttrState, "0");
        int flips = 0;
        platform::Application::Instance()->SetIdleHandler([&](int) {
            // The first wait of the run flips the switch, as a double click does.
            if (flip && !flips++) {
                SetAttribute(doc, sw, kAttrState, "1");
                SwitchRun().SwitchFlipped(*doc, *sw);
            }
            return false;
        });
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        ASSERT_EQ(RunOpenAnalysis(doc), 0);
        platform::Application::Instance()->SetIdleHandler(nullptr);
        EXPECT_EQ(flips > 0, flip);  // the run waited, and the flip came then
        const auto* lamp = FindDisplayState<LedDisplayState>(doc->displayStates, led);
        ASSERT_NE(lamp, nullptr);
        const int level = flip ? kDigitalLevelOne : 0;
        EXPECT_EQ(lamp->colour, doc->fonts.digitalState[level].color) << flips;
        ExitAnalysis(doc, true);
    }
}

// Each animation step shows its point in the Watch window and the node
// labels, not only the end.
TEST_F(AnimatedExample, TheWatchWindowAndNodeLabelsFollowEachStep) {
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    CCirDoc* doc =
        Open("led-meter-watch.cir", "-e 's/^TRange=2$/TRange=100m/' -e 's/^AnimateWaitTime=25$/AnimateWaitTime=1/'");
    ASSERT_NE(doc, nullptr);
    AnalysisSettings* settings = EnsureAnalysisSettings(doc);
    ASSERT_NE(settings, nullptr);
    settings->watch[0].expressions = {"TIME"};
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_TRUE(WatchCommands().OnCommand(kCmdWatch));
    ASSERT_TRUE(WatchWindowOpen());
    // C1's node labels too: they show the step's voltage, not the bias point's.
    SchematicObject* c1 = an_Part(*doc, "C1");
    ASSERT_TRUE(c1 && c1->pinNodes && c1->pinCount == 2);
    std::set<std::string> seen;
    std::set<double> voltages;
    platform::Application::Instance()->SetIdleHandler([&](int) {
        if (WatchRowCount() > 0) seen.insert(WatchValueText(0));
        for (int pin = 0; pin < 2; ++pin)
            if (const NodeLabel* label = GetNodeLabel(doc, c1->pinNodes[pin])) voltages.insert(label->storedValue[0]);
        return false;
    });
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    platform::Application::Instance()->SetIdleHandler(nullptr);
    EXPECT_GT(seen.size(), 10u);
    EXPECT_GT(voltages.size(), 10u);
    ExitAnalysis(doc, true);
}

}  // namespace
