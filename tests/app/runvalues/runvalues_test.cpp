// The shipped common-emitter stage, opened and run as the program does: after
// the transient's operating point its schematic holds the node voltages (the
// collector at 12 V - 4.7K x 1.1 mA = 6.80 V), the transistor's pin currents
// and condition and the parts' powers, and draws them once they are switched
// on, after the analysis has closed too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/start.h"
#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "document/nodelabels.h"
#include "platform/dialog.h"
#include "platform/image.h"
#include "plots/g2ddoc.h"
#include "schematic/pagedraw.h"
#include "schematic/runvalues.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

// Opens a copy of a shipped amplifier, runs its transient analysis, and checks the values left on
// the schematic first as numbers and then as coloured pixels on a drawn page. The single test does
// its own start-up and shut-down. In between, control passes from opening through RunAnalysis,
// RunOpenAnalysis and ExitAnalysis to reading node labels and value items, and last to DrawPage on
// an in-memory image. The order matters: the values exist only once the run has filled them in,
// and the display switches must be set before the page is drawn.
[[maybe_unused]] const bool rvt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// Walks the document's object list and returns the first component whose part name equals name
// exactly, case included, or null when there is none. The pointer belongs to the document and must
// not be used after it closes.
SchematicObject* rvt_Part(CCirDoc& doc, const char* name) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        const char* part = o->IsComponent() ? GetAttributeText(o, kAttrPart) : nullptr;
        if (part && std::string(part) == name) return o;
    }
    return nullptr;
}

TEST(SchematicRunValues, TheOperatingPointShowsOnTheTransistorAmplifier) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_runvalues");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    const std::string path = home.File("transistor-amp.cir");
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/transistor-amp.cir' '" + path + "'").c_str()), 0);
    SetPathSetting(kPathData, home.c_str());
    {
        // Nobody answers the dialogs of a run: OK.
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
        ASSERT_NE(doc, nullptr) << result;
        // Shows that the freshly opened file brings no run values, so the ones found later must
        // come from this run.
        EXPECT_FALSE(HoldsRunValues(*doc));
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        ASSERT_EQ(RunOpenAnalysis(doc), 0);
        ExitAnalysis(doc, true);
        ASSERT_TRUE(HoldsRunValues(*doc));

        // The collector's node label holds 6.80 V.
        SchematicObject* q1 = rvt_Part(*doc, "Q1");
        ASSERT_NE(q1, nullptr);
        ASSERT_TRUE(q1->pinNodes && q1->pinCount >= 3);
        // Pin 0 is the collector here, while the current items further down are read as base,
        // collector, emitter; the two orders must not be mixed.
        const NodeLabel* collector = GetNodeLabel(doc, q1->pinNodes[0]);
        ASSERT_NE(collector, nullptr);
        // Working back from 6.80 V, the 4.7K resistor drops 5.20 V and carries about 1.106 mA,
        // which lies inside the 1.05 to 1.15 mA allowed for ic below.
        EXPECT_NEAR(collector->storedValue[0], 6.80, 0.01);
        char text[64];
        FormatNodeLabel(*collector, text, sizeof text, kLabelShowValue, doc);
        // rfind with position 0 tests only the start of the text, so more digits or a unit may
        // follow 6.803.
        EXPECT_EQ(std::string(text).rfind("6.803", 0), 0u) << text;

        // Q1: base, collector and emitter currents at its pins, its power and its condition.
        int n = 0;
        const ValueDisplayItem* items = GetValueItems(*doc, &n);
        double ib = 0, ic = 0, ie = 0, pd = 0;
        int condition = 0, currents = 0;
        for (int i = 0; i < n; ++i) {
            if (items[i].part != q1) continue;
            if (items[i].flags & kValueCurrent) {
                double* into[] = {&ib, &ic, &ie};
                // The bound keeps a fourth current from writing past the array; it would still be
                // counted, so the check for exactly three fails. Signs are dropped, so the sums
                // below compare magnitudes.
                if (currents < 3) *into[currents] = std::fabs(items[i].valueA[0]);
                ++currents;
            } else {
                pd = items[i].valueA[0];
                condition = items[i].condition;
            }
        }
        EXPECT_EQ(currents, 3);
        EXPECT_NEAR(ic, 1.1e-3, 0.05e-3);
        // At ic = 1.1 mA this expects 11 uA, give or take 5.5 uA, which is a current gain between
        // about 67 and 200.
        EXPECT_NEAR(ib, ic / 100, ic / 200);
        EXPECT_NEAR(ie, ib + ic, 1e-6);
        EXPECT_NEAR(pd, ic * (6.80 - 1.36), 0.3e-3);
        EXPECT_STREQ(ConditionName(condition), "LIN");

        // Switched on, the labels and boxes draw on the page.
        doc->displayFlags |= kShowNodeValues;
        for (int command : {kCmdShowCurrent, kCmdShowPower, kCmdShowCondition}) ToggleRunValueSwitch(*doc, command);
        platform::Image image(1000, 500, platform::MakeColor(255, 255, 255));
        auto surface = platform::CreateImageSurface(image);
        CDrawContext dc(surface.get());
        SchematicDrawState state;
        PageDrawRequest r;
        r.paneRect = platform::Rect{0, 0, 1000, 500};
        r.updateRect = r.paneRect;
        r.drawContext = &dc;
        r.document = doc;
        r.state = &state;
        r.deviceKind = dc.technology;
        ASSERT_TRUE(DrawPage(r));
        surface.reset();
        int labelInk = 0, powerInk = 0;
        const platform::Color number = dc.GetColorValue(doc->fonts.nodeNumber.color);
        const platform::Color power = dc.GetColorValue(doc->fonts.powerCondition.color);
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 1000; ++x) {
                // Each comparison adds 0 or 1. Only exact colour matches count, so pixels blended
                // at the edges of letters are left out, and the limits below are minimums rather
                // than exact areas.
                labelInk += image.PixelAt(x, y) == number;
                powerInk += image.PixelAt(x, y) == power;
            }
        EXPECT_GT(labelInk, 150);
        EXPECT_GT(powerInk, 300);
    }
    // The dialog answerer's scope has ended; documents close before the application exits, the
    // same order as StartedProgram::TearDown.
    CloseAllDocuments();
    app.ExitInstance();
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
