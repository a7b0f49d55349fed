// Dynamic DC on the shipped common-emitter stage, wired as the program wires
// it: switching the mode on solves the circuit and its collector shows 6.80 V;
// an edit of the collector resistor solves it again once the edit is over, and
// the label follows; the command switches the mode off again. A breakpoint list
// compiles against the open analysis, an expression that fails is unchecked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "analysis/start.h"
#include "app/compose.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "document/nodelabels.h"
#include "multirun/breakpoints.h"
#include "multirun/ui/breakpointsdlg.h"
#include "multirun/ui/dynamic.h"
#include "multirun/ui/optimizedlg.h"
#include "multirun/interactive.h"
#include "multirun/ui/probemode.h"
#include "multirun/ui/steppingdlg.h"
#include "plots/g2ddoc.h"
#include "multirun/watch.h"
#include "multirun/ui/watchwindow.h"
#include "shell/ui/numfmtdlg.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "schematic/attrdlg.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/probeclicks.h"
#include "schematic/runvalues.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/report.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool dt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

SchematicObject* dt_Part(CCirDoc& doc, const char* name) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        const char* part = o->IsComponent() ? GetAttributeText(o, kAttrPart) : nullptr;
        if (part && std::string(part) == name) return o;
    }
    return nullptr;
}

double dt_Collector(CCirDoc& doc) {
    SchematicObject* q1 = dt_Part(doc, "Q1");
    if (!q1 || !q1->pinNodes) return -1;
    const NodeLabel* label = GetNodeLabel(&doc, q1->pinNodes[0]);
    return label ? label->storedValue[0] : -1;
}


// Stands for the user between two stepped solutions: each command it gets
// notes the collector the schematic shows and the dialog's title, then
// presses Next and posts itself the command of the next wait.
class dt_StepWatcher : public platform::Window {
public:
    bool OnCommand(int) override {
        if (!dialog || !doc) return false;
        collectors.push_back(dt_Collector(*doc));
        titles.push_back(dialog->Title());
        dialog->PressButton(kIdStepStart);
        // Next once more, for the wait after the next solution.
        if (collectors.size() < 2) platform::Application::Instance()->PostCommand(this, 1);
        return true;
    }
    CSteppingDlg* dialog = nullptr;
    CCirDoc* doc = nullptr;
    std::vector<double> collectors;
    std::vector<std::string> titles;
};

TEST(DynamicDc, AnEditSolvesTheCircuitAgainAndTheLabelsFollow) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_dynamic");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    const std::string path = home.File("transistor-amp.cir");
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/transistor-amp.cir' '" + path + "'").c_str()), 0);
    SetPathSetting(kPathData, home.c_str());
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
        ASSERT_NE(doc, nullptr) << result;
        DynamicModes& modes = DynamicAnalysis();

        platform::CommandState state(kCmdDynamicDc);
        ASSERT_TRUE(modes.OnUpdateCommand(state));
        EXPECT_TRUE(state.Enabled());
        EXPECT_FALSE(state.Checked());

        ASSERT_TRUE(modes.OnCommand(kCmdDynamicDc));
        EXPECT_EQ(modes.Mode(), kDynamicModeDc);
        EXPECT_TRUE(RunState().dynamicMode);
        // The mode's menu stands in the bar; its Limits opens the mode's
        // dialog (answered OK), which solves the circuit again.
        ASSERT_NE(GetMainFrame(), nullptr);
        EXPECT_NE(GetMainFrame()->MainMenu().FindPopup("Dynamic DC"), nullptr);
        EXPECT_TRUE(modes.OnCommand(kCmdDynamicLimits));
        EXPECT_EQ(RunningAnalysisKind(), -1);  // nothing stays open between solutions
        EXPECT_TRUE(doc->displayFlags & kShowNodeValues);
        EXPECT_NEAR(dt_Collector(*doc), 6.80, 0.01);
        // Stepping... (F11) in the mode: the Dynamic form steps RC over three
        // values, one solution per Start or Next, each shown on the schematic;
        // closing it shows the circuit's own values again.
        {
            AnalysisSettings* settings = EnsureAnalysisSettings(doc);
            ASSERT_NE(settings, nullptr);
            StepVariable& panel = settings->kinds[kDynamicModeDc].steps[0];
            SetString(&panel.texts[0], "RC");
            SetString(&panel.texts[1], "");
            SetString(&panel.texts[2], "2K,4K,5K");
            panel.flags = kStepList | kStepComponent | kStepOn;
            // The frame's command chain as the program makes it.
            ComposeCommandChain(GetMainFrame());
            platform::CommandState stepping(kCmdDynamicStepping, true);
            EXPECT_TRUE(GetMainFrame()->RouteUpdateCommand(stepping));
            EXPECT_TRUE(stepping.Enabled()) << "Stepping... in Dynamic DC";
            dt_StepWatcher watcher;
            ASSERT_TRUE(watcher.Create(nullptr, platform::Rect{0, 0, 10, 10}));
            watcher.doc = doc;
            double last = -1;
            std::string startText, afterText;
            bool opened = false;
            platform::ScopedModalAnswerer steps([&](platform::ModalRequest& request) {
                auto* d = dynamic_cast<CSteppingDlg*>(&request);
                if (!d) return platform::dlgid::Ok;
                opened = true;
                watcher.dialog = d;
                startText = d->GetText(kIdStepStart);
                EXPECT_TRUE(d->IsControlEnabled(kIdStepStart));
                platform::Application::Instance()->PostCommand(&watcher, 1);
                d->PressButton(kIdStepStart);
                last = dt_Collector(*doc);
                afterText = d->GetText(kIdStepStart);
                return static_cast<int>(kIdStepClose);
            });
            ASSERT_TRUE(GetMainFrame()->RouteCommand(kCmdDynamicStepping));
            ASSERT_TRUE(opened);
            EXPECT_EQ(startText, "&Start");
            EXPECT_EQ(afterText, "&Start") << "the stepping ended after its last case";
            ASSERT_EQ(watcher.collectors.size(), 2u);
            EXPECT_EQ(watcher.titles[0], "RC=2000");
            EXPECT_EQ(watcher.titles[1], "RC=4000");
            // A larger collector resistor drops more of the supply.
            EXPECT_GT(watcher.collectors[0], watcher.collectors[1] + 0.1);
            EXPECT_GT(watcher.collectors[1], last + 0.05);
            EXPECT_NEAR(dt_Collector(*doc), 6.80, 0.01) << "the circuit's own values after the dialog";
            panel.flags &= ~kStepOn;
            watcher.Destroy();
        }
        // Optimize in the mode works on the operating point: RC for a
        // collector at 6 V, applied as one step and solved again by the mode.
        {
            SchematicObject* q1 = dt_Part(*doc, "Q1");
            ASSERT_TRUE(q1 && q1->pinNodes);
            const std::string collector = std::string("V(") + GetNodeName(doc, q1->pinNodes[0], 0, 0, 0) + ")";
            std::string caption, said, optimized, updateText;
            bool functionGet = true, applyEnabled = false;
            std::vector<std::string> faults;
            platform::ScopedModalAnswerer box([&](platform::ModalRequest& request) {
                if (auto* message = dynamic_cast<CMessageBoxDlg*>(&request)) {
                    said += message->GetText(kMsgBoxText);
                    return platform::dlgid::Ok;
                }
                auto* d = dynamic_cast<COptimizeDlg*>(&request);
                if (!d) return platform::dlgid::Ok;
                caption = d->Description().caption;
                faults = d->LayoutFaults();
                functionGet = d->HasControl(OptCriterionId(0, 6));
                updateText = d->GetText(kIdOptUpdatePlot);
                d->SetText(OptParamId(0, 0), "RC");
                d->SetText(OptParamId(0, 1), "1k");
                d->SetText(OptParamId(0, 2), "10k");
                d->SetSel(OptCriterionId(0, 0), kCriterionEquates);
                d->OnControl(OptCriterionId(0, 0), platform::Notify::SelChanged);
                d->SetText(OptCriterionId(0, 1), collector);
                d->SetText(OptCriterionId(0, 2), "6");
                d->PressButton(kIdOptOptimize);
                optimized = d->GetText(OptParamId(0, 5));
                applyEnabled = d->IsControlEnabled(kIdOptApply);
                d->PressButton(kIdOptApply);
                d->PressButton(kIdOptClose);
                return platform::dlgid::Cancel;
            });
            ASSERT_TRUE(modes.OnCommand(kCmdDynamicOptimize));
            EXPECT_EQ(said, "") << collector;
            EXPECT_EQ(caption, "Dynamic DC Optimize ");
            EXPECT_TRUE(faults.empty()) << faults.front();
            EXPECT_FALSE(functionGet);
            EXPECT_EQ(updateText, "Update Circuit");
            EXPECT_TRUE(applyEnabled);
            EXPECT_FALSE(optimized.empty());
            EXPECT_EQ(RunningAnalysisKind(), -1);
            ASSERT_TRUE(modes.OnCommand(kCmdDynamicRerunPending));
            EXPECT_NEAR(dt_Collector(*doc), 6.0, 0.01) << optimized;
            EXPECT_EQ(std::string(GetAttributeText(dt_Part(*doc, "RC"), kAttrValue)), optimized);
            // Undo takes the step back while the mode shows its text block;
            // the edits that follow compile again over the restored texts.
            ASSERT_NE(doc->currentUndo, nullptr);
            EXPECT_STREQ(doc->currentUndo->label, "Optimize");
            UndoDocument(doc);
            EXPECT_STREQ(GetAttributeText(dt_Part(*doc, "RC"), kAttrValue), "4.7K");
            ASSERT_TRUE(modes.OnCommand(kCmdDynamicRerunPending));
            EXPECT_NEAR(dt_Collector(*doc), 6.80, 0.01);
        }

        // RC from 4.7K to 2.35K: half the drop across it.
        SchematicObject* rc = dt_Part(*doc, "RC");
        ASSERT_NE(rc, nullptr);

        SetAttribute(doc, rc, kAttrValue, "2.35K");
        doc->OnObjectsChanged();
        EXPECT_NEAR(dt_Collector(*doc), 6.80, 0.01);  // not inside the edit
        ASSERT_TRUE(modes.OnCommand(kCmdDynamicRerunPending));
        EXPECT_NEAR(dt_Collector(*doc), 12 - (12 - 6.80) / 2, 0.05);
        EXPECT_TRUE(HoldsRunValues(*doc));
        EXPECT_LT(modes.LastRerunSeconds(), 5.0);

        // The Attribute dialog of Q1 (answered OK) reads the circuit's models
        // after a solution left its compile behind: nothing is defined twice,
        // and the edit solves the circuit again.
        ASSERT_EQ(EditPartAttributes(doc, dt_Part(*doc, "Q1")), 1);
        ASSERT_TRUE(modes.OnCommand(kCmdDynamicRerunPending));
        EXPECT_EQ(modes.Mode(), kDynamicModeDc);
        EXPECT_NEAR(dt_Collector(*doc), 12 - (12 - 6.80) / 2, 0.05);

        // A Dynamic DC solution at another temperature shifts the bias.
        AnalysisSettings* settings = EnsureAnalysisSettings(doc);
        ASSERT_NE(settings, nullptr);
        const double at27 = dt_Collector(*doc);
        SetString(&settings->kinds[kDynamicModeDc].limits[0], "100,27");
        ASSERT_EQ(modes.Rerun(doc), 0);
        EXPECT_GT(std::abs(dt_Collector(*doc) - at27), 0.01);

        // Dynamic AC from Dynamic DC: at 1 MHz the collector shows the stage's
        // gain magnitude for the source's 1 V, RC||RL / (re + RE1) = 1.9K / 244;
        // leaving the mode shows the operating point again.
        SetString(&settings->kinds[kDynamicModeDc].limits[0], "27");
        ASSERT_TRUE(modes.OnCommand(kCmdDynamicAc));
        EXPECT_EQ(modes.Mode(), kDynamicModeAc);
        EXPECT_EQ(modes.LastFrequency(), 1e6);
        EXPECT_NEAR(dt_Collector(*doc), 7.8, 0.3);

        // Optimize in Dynamic AC measures the AC solution at the mode's
        // frequency: RC for a gain magnitude of 5 at the collector (the gain
        // follows RC||RL). With Update Circuit on, the labels show each stored
        // point and the mode's text block is made again (it was removed).
        // Applied, the mode solves again and the label shows the gain; Undo
        // takes it back.
        {
            SchematicObject* q1 = dt_Part(*doc, "Q1");
            ASSERT_TRUE(q1 && q1->pinNodes);
            const std::string collector = std::string("MAG(V(") + GetNodeName(doc, q1->pinNodes[0], 0, 0, 0) + "))";
            settings->kinds[kDynamicModeAc].placeText = 1;
            ASSERT_EQ(modes.Rerun(doc), 0);
            ASSERT_NE(FindDynamicTextBlock(*doc), nullptr);
            RemoveDynamicTextBlock(*doc);
            std::string caption, said, optimized, current;
            bool applyEnabled = false, blockBack = false;
            double shownDuring = -1;
            platform::ScopedModalAnswerer box([&](platform::ModalRequest& request) {
                if (auto* message = dynamic_cast<CMessageBoxDlg*>(&request)) {
                    said += message->GetText(kMsgBoxText);
                    return platform::dlgid::Ok;
                }
                auto* d = dynamic_cast<COptimizeDlg*>(&request);
                if (!d) return platform::dlgid::Ok;
                caption = d->Description().caption;
                d->SetText(OptParamId(0, 0), "RC");
                d->SetText(OptParamId(0, 1), "1k");
                d->SetText(OptParamId(0, 2), "10k");
                d->SetSel(OptCriterionId(0, 0), kCriterionEquates);
                d->OnControl(OptCriterionId(0, 0), platform::Notify::SelChanged);
                d->SetText(OptCriterionId(0, 1), collector);
                d->SetText(OptCriterionId(0, 2), "5");
                d->SetCheck(kIdOptUpdatePlot, 1);
                d->PressButton(kIdOptOptimize);
                optimized = d->GetText(OptParamId(0, 5));
                current = d->GetText(OptCriterionId(0, 4));
                applyEnabled = d->IsControlEnabled(kIdOptApply);
                blockBack = FindDynamicTextBlock(*doc) != nullptr;
                shownDuring = dt_Collector(*doc);
                d->PressButton(kIdOptApply);
                d->PressButton(kIdOptClose);
                return platform::dlgid::Cancel;
            });
            ASSERT_TRUE(modes.OnCommand(kCmdDynamicOptimize));
            EXPECT_EQ(said, "") << collector;
            EXPECT_EQ(caption, "Dynamic AC Optimize");
            EXPECT_TRUE(applyEnabled);
            EXPECT_FALSE(optimized.empty());
            EXPECT_TRUE(blockBack);
            EXPECT_NEAR(shownDuring, 5.0, 0.05) << current;
            EXPECT_EQ(RunningAnalysisKind(), -1);
            ASSERT_TRUE(modes.OnCommand(kCmdDynamicRerunPending));
            EXPECT_EQ(modes.Mode(), kDynamicModeAc);
            EXPECT_NEAR(dt_Collector(*doc), 5.0, 0.05) << optimized;
            EXPECT_EQ(std::string(GetAttributeText(dt_Part(*doc, "RC"), kAttrValue)), optimized);
            ASSERT_NE(doc->currentUndo, nullptr);
            EXPECT_STREQ(doc->currentUndo->label, "Optimize");
            UndoDocument(doc);
            EXPECT_STREQ(GetAttributeText(dt_Part(*doc, "RC"), kAttrValue), "2.35K");
            ASSERT_TRUE(modes.OnCommand(kCmdDynamicRerunPending));
            EXPECT_NEAR(dt_Collector(*doc), 7.8, 0.3);
            RemoveDynamicTextBlock(*doc);
            settings->kinds[kDynamicModeAc].placeText = 0;
        }

        // Place Text: the block states the mode and its point; a point the
        // limits dialog stepped to is solved instead of the list's first, and
        // the block follows it. The user's move of the block is kept when the
        // mode is left and the block made again.
        AnalysisKindSettings& ac = settings->kinds[kDynamicModeAc];
        EXPECT_EQ(FindDynamicTextBlock(*doc), nullptr);
        ac.placeText = 1;
        ASSERT_EQ(modes.Rerun(doc), 0);
        GridTextObject* block = FindDynamicTextBlock(*doc);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->flags & kGridTextBannerAC, kGridTextBannerAC);
        EXPECT_EQ(std::string(block->text).rfind("Dynamic AC\r\nFrequency=1e+06\r\nTemperature=27\r\n", 0), 0u)
            << block->text;
        const double at1MHz = dt_Collector(*doc);
        ac.steppedFrequency = 10;  // below the band the coupling capacitors pass
        ASSERT_EQ(modes.Rerun(doc), 0);
        EXPECT_EQ(modes.LastFrequency(), 10);
        EXPECT_EQ(FindDynamicTextBlock(*doc), block);
        EXPECT_NE(std::string(block->text).find("Frequency=10\r\n"), std::string::npos) << block->text;
        EXPECT_GT(std::abs(dt_Collector(*doc) - at1MHz), 0.01);
        block->x = 40;
        block->y = 30;
        ASSERT_TRUE(modes.OnCommand(kCmdDynamicAc));
        EXPECT_EQ(modes.Mode(), -1);
        EXPECT_EQ(FindDynamicTextBlock(*doc), nullptr);
        EXPECT_EQ(ac.steppedFrequency, 0);
        ASSERT_TRUE(modes.OnCommand(kCmdDynamicAc));
        block = FindDynamicTextBlock(*doc);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->x, 40);
        EXPECT_EQ(block->y, 30);
        // Clearing the selected block switches Place Text off: the next
        // solution does not make it again.
        doc->activeSchematicPage = block->page;
        block->state |= kObjectSelected;
        DynamicRerun().SelectionClearing(*doc);
        EXPECT_EQ(ac.placeText, 0);
        ASSERT_TRUE(modes.OnCommand(kCmdDynamicAc));
        EXPECT_EQ(modes.Mode(), -1);
        EXPECT_NEAR(dt_Collector(*doc), 12 - (12 - 6.80) / 2, 0.05);
        ASSERT_TRUE(modes.OnCommand(kCmdDynamicDc));

        ASSERT_TRUE(modes.OnCommand(kCmdDynamicDc));  // the same command again: off
        EXPECT_EQ(modes.Mode(), -1);
        EXPECT_EQ(GetMainFrame()->MainMenu().FindPopup("Dynamic DC"), nullptr);
        EXPECT_FALSE(RunState().dynamicMode);
        ASSERT_TRUE(modes.OnUpdateCommand(state));
        EXPECT_FALSE(state.Checked());

        // A transient run tests the breakpoints at every accepted point (off-screen
        // nobody continues a pause, so the run goes on): one that holds from
        // 100 us is hit, one that never holds is not, and one that does not
        // compile fails the run's set-up and is unchecked.
        const auto transient = [&](std::vector<std::string> texts) {
            BreakpointExpressions& bps = settings->breakpoints[0];
            bps.texts = std::move(texts);
            bps.enabled.assign(bps.texts.size(), 1);
            EXPECT_EQ(RunAnalysis(doc, 0), 0);
            const int rc = RunOpenAnalysis(doc);
            ExitAnalysis(doc, true);
            ClearRunContext();
            return rc;
        };
        EXPECT_EQ(transient({"0", "TIME>=100u"}), 0);
        EXPECT_GT(BreakpointHitsOfLastRun(), 1);
        EXPECT_EQ(transient({"0"}), 0);
        EXPECT_EQ(BreakpointHitsOfLastRun(), 0);
        EXPECT_NE(transient({"v(nosuch"}), 0);
        EXPECT_EQ(settings->breakpoints[0].enabled[0], 0);
        settings->breakpoints[0] = BreakpointExpressions();

        // The Watch window of the open transient: its rows evaluate after the
        // run, a failing expression shows "error", the command closes it.
        settings->watch[0].expressions = {"2*3", "v(nosuch"};
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        platform::CommandState watchState(kCmdWatch);
        ASSERT_TRUE(WatchCommands().OnUpdateCommand(watchState));
        EXPECT_TRUE(watchState.Enabled());
        ASSERT_TRUE(WatchCommands().OnCommand(kCmdWatch));
        EXPECT_TRUE(WatchWindowOpen());
        EXPECT_EQ(RunOpenAnalysis(doc), 0);
        ASSERT_EQ(WatchRowCount(), 2);
        EXPECT_STREQ(WatchValueText(0), "6");
        EXPECT_STREQ(WatchValueText(1), "error");
        const auto watchDocuments = [] {
            int count = 0;
            for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) count += d->Kind() == kDocWatch;
            return count;
        };
        EXPECT_EQ(watchDocuments(), 1);  // a document window of its own

        // Typing on the empty row starts its edit with the letter; Enter adds
        // the expression and a new empty row below it, which is selected.
        std::vector<std::string>& watched = settings->watch[0].expressions;
        EXPECT_EQ(WatchSelectedRow(), 0);
        WatchUserClick(2, false);
        WatchUserChar('v');
        ASSERT_TRUE(WatchUserType("(OUT)*0+1", true));
        EXPECT_EQ(watched, (std::vector<std::string>{"2*3", "v(nosuch", "v(OUT)*0+1"}));
        ASSERT_EQ(WatchRowCount(), 3);
        EXPECT_STREQ(WatchValueText(2), "1");
        EXPECT_EQ(WatchSelectedRow(), 3);
        // Delete on the empty row does nothing; on a row it takes it away.
        WatchUserKey(platform::key::Delete);
        EXPECT_EQ(watched.size(), 3u);
        WatchUserClick(1, false);
        WatchUserKey(platform::key::Delete);
        EXPECT_EQ(watched, (std::vector<std::string>{"2*3", "v(OUT)*0+1"}));
        EXPECT_EQ(WatchSelectedRow(), 1);
        // A double click edits a row in place; an edit left empty deletes it.
        WatchUserClick(0, true);
        for (int k = 0; k < 3; ++k) WatchUserKey(platform::key::Back);
        ASSERT_TRUE(WatchUserType("", true));
        EXPECT_EQ(watched, (std::vector<std::string>{"v(OUT)*0+1"}));
        EXPECT_FALSE(WatchUserType("", false));  // the edit is over
        watched = {"v(2)", "V(1)", "i(r1)"};
        RefreshWatchWindow();
        WatchUserClick(-2, false);  // the Value header does not sort
        EXPECT_EQ(watched, (std::vector<std::string>{"v(2)", "V(1)", "i(r1)"}));
        WatchUserClick(-1, false);
        EXPECT_EQ(watched, (std::vector<std::string>{"i(r1)", "V(1)", "v(2)"}));
        watched = {"2*3"};
        RefreshWatchWindow();

        // F10: the number format of the kind's values; OK with another
        // format writes the values in it and marks the circuit changed.
        settings->watch[0].expressions = {"1/3"};
        RefreshWatchWindow();
        EXPECT_STREQ(WatchValueText(0), "333.333m");
        doc->SetModifiedFlag(false);
        {
            platform::ScopedModalAnswerer driver([](platform::ModalRequest& request) {
                auto& dialog = dynamic_cast<platform::Dialog&>(request);
                dialog.UserClick(kFormatScientific);
                dialog.UserSetText(kFormatDigitsEdit, "5");
                return platform::dlgid::Ok;
            });
            WatchUserKey(platform::key::F10);
        }
        EXPECT_STREQ(settings->watch[0].format.text, "5E");
        EXPECT_STREQ(WatchValueText(0), "3.33333E-01");
        EXPECT_TRUE(doc->IsModified());
        {
            platform::ScopedModalAnswerer driver([](platform::ModalRequest&) { return platform::dlgid::Cancel; });
            WatchUserProperties();
        }
        EXPECT_STREQ(settings->watch[0].format.text, "5E");
        ParseFormatSpec(&settings->watch[0].format, "3");
        watched = {"2*3"};
        RefreshWatchWindow();
        // Dragging the border between the headers sets the Expr column's
        // share of the width; the drag keeps it within the window.
        {
            const int border = WatchBorderX();
            ASSERT_GT(border, 10);
            const int width = border * 100 / settings->watch[0].percentWidth;
            WatchUserDragBorder(width / 2);
            EXPECT_NEAR(settings->watch[0].percentWidth, 50, 1);
            EXPECT_NEAR(WatchBorderX(), width / 2, 2);
            WatchUserDragBorder(width * 3);
            EXPECT_EQ(settings->watch[0].percentWidth, 99);
            settings->watch[0].percentWidth = 80;
        }

        ASSERT_TRUE(WatchCommands().OnCommand(kCmdWatch));
        EXPECT_FALSE(WatchWindowOpen());
        EXPECT_EQ(watchDocuments(), 0);
        // Open as the analysis closes: the record says so and keeps where it was.
        OpenWatchWindow();
        ASSERT_TRUE(WatchWindowOpen());
        ExitAnalysis(doc, true);
        ClearRunContext();
        EXPECT_FALSE(WatchWindowOpen());
        EXPECT_EQ(settings->watch[0].shown, 1);
        EXPECT_EQ(settings->watch[0].placement.length, kPlacementLength);
        // The analysis opening again brings it back; closed as the analysis
        // closes, it stays closed the next time.
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        EXPECT_TRUE(WatchWindowOpen());
        ASSERT_TRUE(WatchCommands().OnCommand(kCmdWatch));
        ExitAnalysis(doc, true);
        ClearRunContext();
        EXPECT_EQ(settings->watch[0].shown, 0);
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        EXPECT_FALSE(WatchWindowOpen());

        // The Breakpoints dialog: typing on the empty row adds an enabled
        // breakpoint, its check clears it, OK keeps the list; Cancel after
        // Remove All keeps the list as it was.
        {
            platform::ScopedModalAnswerer driver([](platform::ModalRequest& request) {
                auto& dialog = dynamic_cast<platform::Dialog&>(request);
                dialog.UserSetText(kIdBreakAt, "TIME>=1m");
                dialog.UserSelect(kIdBreakList, 1);
                dialog.UserSetText(kIdBreakAt, "v(OUT)>100");
                dialog.UserToggleItemCheck(kIdBreakList, 1);
                EXPECT_EQ(dialog.Count(kIdBreakList), 3);  // two and the empty row
                const std::vector<std::string> faults = dialog.LayoutFaults();
                EXPECT_TRUE(faults.empty()) << faults.front();
                return platform::dlgid::Ok;
            });
            EXPECT_EQ(EditBreakpoints(), 1);
        }
        EXPECT_EQ(settings->breakpoints[0].texts, (std::vector<std::string>{"TIME>=1m", "v(OUT)>100"}));
        EXPECT_EQ(settings->breakpoints[0].enabled, (std::vector<uint8_t>{1, 0}));
        {
            platform::ScopedModalAnswerer driver([](platform::ModalRequest& request) {
                dynamic_cast<platform::Dialog&>(request).UserClick(kIdBreakRemoveAll);
                return platform::dlgid::Cancel;
            });
            EXPECT_EQ(EditBreakpoints(), 2);
        }
        EXPECT_EQ(settings->breakpoints[0].texts.size(), 2u);
        settings->breakpoints[0] = BreakpointExpressions();
        ExitAnalysis(doc, true);
        ClearRunContext();
        EXPECT_EQ(EditBreakpoints(), 0);  // no analysis open
        // Closing the program with the Watch window open takes it away with the analysis.
        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        OpenWatchWindow();
        EXPECT_TRUE(WatchWindowOpen());

        // Breakpoints of a run: a good one hits, a bad one is unchecked and reported.
        ASSERT_EQ(RunAnalysis(doc, 0, AnalysisStartMode{true, false, false, false}), 0);
        BreakpointExpressions list;
        list.texts = {"1>0", "0", "v(nosuch"};
        list.enabled = {0, 1, 1};
        CompiledBreakpoints compiled;
        EXPECT_EQ(compiled.Compile(doc, list, 0), 15055);
        EXPECT_EQ(list.enabled[2], 0);
        EXPECT_FALSE(compiled.IsHit());
        list.enabled = {1, 1, 0};
        EXPECT_EQ(compiled.Compile(doc, list, 0), 0);
        EXPECT_TRUE(compiled.IsHit());

        WatchList watch;
        std::string value;
        EXPECT_EQ(EvaluateWatchExpression(doc, watch, "2*3", value), 0);
        EXPECT_EQ(value, "6");
        EXPECT_EQ(EvaluateWatchExpression(doc, watch, "v(nosuch", value), 0);
        EXPECT_EQ(value, "error");
        ExitAnalysis(doc, true);
        ClearRunContext();

        // Probe mode on the schematic: a click between Q1's base and emitter,
        // nearer the base, plots VBE(Q1); with Vertical Power a click on RC's
        // body plots PD(RC); a click on empty paper adds nothing.
        ASSERT_EQ(StartProbeMode(doc, 0), 0);
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        auto* view = dynamic_cast<CCirView*>(doc->MainView());
        ASSERT_TRUE(plot && view);
        EXPECT_TRUE(ProbeClicks().Probing(*doc));
        const auto along = [](SchematicObject* part, int from, int to, int quarters) {
            const std::vector<SchPoint> pins = GetConnectionPoints(part);
            const SchPoint a = pins.at(static_cast<size_t>(from)), b = pins.at(static_cast<size_t>(to));
            return platform::Point{(a.x * 4 + (b.x - a.x) * quarters) * 2, (a.y * 4 + (b.y - a.y) * quarters) * 2};
        };
        SchematicObject* q1 = dt_Part(*doc, "Q1");
        ProbeClicks().OnProbeClick(*view, q1->page, along(q1, 1, 2, 1), 0);
        ASSERT_EQ(plot->Curves.size(), 1u);
        EXPECT_EQ(plot->Curves[0].ExprText[kAxisY], "VBE(Q1)");
        ASSERT_TRUE(ProbeCommands().OnCommand(16011));  // Vertical > Power
        ProbeClicks().OnProbeClick(*view, rc->page, along(rc, 0, 1, 2), 0);
        ASSERT_EQ(plot->Curves.size(), 2u);
        EXPECT_EQ(plot->Curves[1].ExprText[kAxisY], "PD(RC)");
        ASSERT_TRUE(ProbeCommands().OnCommand(16008));  // Vertical > Voltage
        ProbeClicks().OnProbeClick(*view, rc->page, {-4000, -4000}, 0);
        EXPECT_EQ(plot->Curves.size(), 2u);
        CloseAnalysis(doc);
        EXPECT_FALSE(RunState().probeMode);
        EXPECT_FALSE(ProbeClicks().Probing(*doc));
    }
    CloseAllDocuments();
    EXPECT_FALSE(WatchWindowOpen());
    app.ExitInstance();
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

TEST(DynamicText, TheBlockSaysModePointAndDisplays) {
    DynamicTextInput in;
    in.temperature = 27;
    in.voltages = true;
    in.condition = true;
    EXPECT_EQ(FormatDynamicText(in), "Dynamic DC\r\nTemperature=27\r\nDisplaying DC Voltages, Condition\r\n");
    in.mode = kDynamicModeAc;
    in.frequency = 1e6;
    in.caption = "R1=1K";
    in.currents = true;
    in.firstDisplay = 1;
    in.secondDisplay = 3;
    EXPECT_EQ(FormatDynamicText(in),
              "Dynamic AC\r\nFrequency=1e+06\r\nTemperature=27\r\nR1=1K\r\nDisplaying AC Voltages, Currents\r\nFormat: dB");
    in.firstDisplay = 3;
    in.secondDisplay = 0;
    EXPECT_EQ(FormatDynamicText(in).substr(FormatDynamicText(in).rfind("Format")), "Format: Degrees");
    EXPECT_EQ(FirstDynamicTemperature("50, 27"), 50);
    EXPECT_NEAR(DynamicAcShownValue(3, 4, 0, 0), 5, 1e-12);
    EXPECT_NEAR(DynamicAcShownValue(0.1, 0, 1, 0), -20, 1e-12);
    EXPECT_NEAR(DynamicAcShownValue(3, 4, 2, 2), 3, 1e-12);
    EXPECT_NEAR(DynamicAcShownValue(0, 1, 3, 0), 90, 1e-12);
    EXPECT_NEAR(DynamicAcShownValue(0, 1, 3, 2), 1, 1e-12);
    EXPECT_EQ(FirstDynamicTemperature(""), 27);
    EXPECT_EQ(FirstDynamicTemperature(nullptr), 27);
}

}  // namespace
