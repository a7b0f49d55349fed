// Probe clicks: the pin pair a click between two pins names, and what a click
// on a pin, a wire, a part or empty space does to the probe curves.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "multirun/ui/probeclick.h"

namespace {

// An NPN drawn with its collector up, base left and emitter down.
std::vector<ProbePin> pc_Npn() {
    // Y grows downward, so the collector at y 0 is on top. The order counts: other tests reach the
    // collector, base and emitter as pins 0, 1 and 2.
    return {{{20, 0}, "Collector"}, {{0, 20}, "Base"}, {{20, 40}, "Emitter"}};
}

// Port A is on the left edge and port B 40 units to its right, each with its plus pin above its
// minus pin. A click close to x 0 between the two A pins therefore picks one port.
std::vector<ProbePin> pc_Tline() {
    return {{{0, 0}, "A+"}, {{0, 20}, "A-"}, {{40, 0}, "B+"}, {{40, 20}, "B-"}};
}

// The pair comes from the distance between the click and the segments joining two pins, and the
// end closer to the click comes first. Click (6,27) is about 0.7 from the base-emitter segment,
// 9.2 from the base and 19.1 from the emitter, so it gives Base, Emitter. Click (14,33) is just as
// close to that segment but nearer its other end, which swaps the names. Click (30,20) is 10 from
// the collector-emitter line, on the side away from the base, and gives no pair.
TEST(ProbePinPair, TheSegmentNearestTheClickNamesThePins) {
    struct Case {
        const char* what;
        platform::Point click;
        const char* nearName;  // null: no pair
        const char* farName;
    };
    const Case cases[] = {
        {"between base and emitter, nearer the base", {6, 27}, "Base", "Emitter"},
        {"between base and emitter, nearer the emitter", {14, 33}, "Emitter", "Base"},
        {"between base and collector", {6, 13}, "Base", "Collector"},
        {"beside the collector-emitter line but outside the part", {30, 20}, nullptr, nullptr},
        {"far off every segment", {-50, -50}, nullptr, nullptr},
    };
    const std::vector<ProbePin> pins = pc_Npn();
    for (const Case& c : cases) {
        const ProbePinPair pair = FindNearestPinPair(pins, c.click);
        if (!c.nearName) {
            // A near pin of -1 is how the finder says there is no pair. The case ends here because
            // -1 must not be used as an index.
            EXPECT_EQ(pair.nearPin, -1) << c.what;
            continue;
        }
        // Stops the test instead of going on: a -1 cast to size_t would index far outside the
        // pins.
        ASSERT_GE(pair.nearPin, 0) << c.what;
        EXPECT_EQ(pins[static_cast<size_t>(pair.nearPin)].name, c.nearName) << c.what;
        EXPECT_EQ(pins[static_cast<size_t>(pair.farPin)].name, c.farName) << c.what;
    }
    // A pin with an extra text is never a pair's first pin.
    std::vector<ProbePin> marked = pins;
    // With base and collector marked, only the emitter is free of an extra text. The click that
    // gave Base, Emitter above now yields no pair at all, not a pair turned round to start at the
    // emitter.
    marked[1].extra = true;
    marked[0].extra = true;
    EXPECT_EQ(FindNearestPinPair(marked, {6, 27}).nearPin, -1);
}

// A schematic and a probe run as a click sees them.
class pc_Host final : public ProbeHost {
public:
    // At -1 no pin answers the click and the outcome rests on the hit below; a node number makes
    // the session try that pin first.
    int pinNode = -1;
    bool pinDigital = false;
    ProbeHit hit;
    // Each run takes one result from the front, and a nonzero one stands for a run that could not
    // plot. Queuing a single value therefore fails just the next run, and a re-plot after it
    // succeeds.
    std::deque<int> runResults;  // 0 when empty
    std::vector<int> runs;       // the states of the runs asked for
    std::vector<int> hitBits;
    std::vector<std::string> status;
    // The choosers that are given a list copy it into offered, and they answer with chosen. An
    // empty chosen plays the part of Cancel.
    std::vector<std::string> offered, chosen;
    std::string title;
    bool stale = false;

    // The point is ignored here and in HitTest, so a test's coordinates matter only where the
    // session itself measures distances to pins.
    int PinNodeAt(platform::Point, bool& digital) override {
        digital = pinDigital;
        return pinNode;
    }
    ProbeHit HitTest(platform::Point, int bits) override {
        hitBits.push_back(bits);
        return hit;
    }
    // The exchange clears the flag while reading it, so a stale file is reported once and the next
    // question gets false.
    bool SaveFileStale() override { return std::exchange(stale, false); }
    bool NoAnalogNodes() override { return false; }
    // When set, each run records what it plots, "Y vs X".
    ProbeSession* session = nullptr;
    std::vector<std::string> plotted;
    // The curves are built during the run, not after it, because NewRun's placeholder curve exists
    // only while the run lasts. Texts collected once NewRun has returned would miss it.
    int RunProbe(int state) override {
        runs.push_back(state);
        if (session) {
            ProbeTextContext context;
            context.kind = 1;
            context.nodeName = [](int node, bool) { return "N" + std::to_string(node); };
            for (const ProbeSession::PlotCurve& c : session->BuildPlotCurves(context, false))
                plotted.push_back(c.yText + " vs " + c.xText);
        }
        // Tested before front(), which is undefined on an empty deque.
        if (runResults.empty()) return 0;
        const int result = runResults.front();
        runResults.pop_front();
        return result;
    }
    void ShowStatus(const std::string& text) override { status.push_back(text); }
    std::vector<std::string> SelectPartVariables(const ProbeHit&) override { return chosen; }
    std::vector<std::string> ChoosePowerTexts(const std::string& t, const std::vector<std::string>& texts,
                                              platform::Point) override {
        title = t;
        offered = texts;
        return chosen;
    }
    int fileSaveMode = 1;
    bool mixed = false;
    int cleared = 0;
    std::string expression;
    std::vector<int> deleted;
    ProbeHit textPart;
    std::vector<std::string> variables;
    bool FindPart(const std::string& name, ProbeHit& part) override {
        // The comparison is exact, and on a mismatch the caller's part is left as it was.
        if (name != textPart.partName) return false;
        part = textPart;
        return true;
    }
    std::vector<std::string> DeviceVariables(const ProbeHit&, char) override { return variables; }
    std::vector<std::string> ChooseVariables(const std::vector<std::string>& texts) override {
        offered = texts;
        return chosen;
    }
    int DataFileSaveMode() override { return fileSaveMode; }
    bool MixedNodes() override { return mixed; }
    void ClearPlot() override { ++cleared; }
    std::string AskExpression() override { return expression; }
    // The answer holds indexes into yTexts, not curve ids, so an index means another curve once an
    // earlier one has been deleted.
    std::vector<int> ChooseCurvesToDelete(const std::vector<std::string>& yTexts) override {
        offered = yTexts;
        return deleted;
    }
};

ProbeHit pc_Wire(int node) {
    ProbeHit hit;
    hit.kind = ProbeHit::kWire;
    hit.node = node;
    return hit;
}

ProbeHit pc_Part(const char* name, int modelType, uint32_t mask, std::vector<ProbePin> pins) {
    ProbeHit hit;
    hit.kind = ProbeHit::kPart;
    hit.partName = name;
    // A plain part by default: tests overwrite type to get a macro, or classCode to get a part
    // that is not probed.
    hit.type = 5;
    hit.classCode = 8420;
    hit.modelType = modelType;
    hit.operandMask = mask;
    hit.pins = std::move(pins);
    return hit;
}

// Builds the text a node or pin-pair curve would show. Node 1 reads OUT and other nodes read N
// plus their number, so node 2 gives V(N2) and the pair 1, 3 gives V(OUT,N3).
std::string pc_Y(const ProbeCurve& curve, int kind) {
    ProbeTextContext context;
    context.kind = kind;
    context.nodeName = [](int node, bool) { return node == 1 ? std::string("OUT") : "N" + std::to_string(node); };
    return BuildProbeCurveText(curve, 'V', 1, context);
}

// Sessions see later changes to settings, as tests edit rows after making the session, so settings
// has to outlive them. As a fixture member it does, and each test starts with a new copy.
struct ProbeClickTest : ::testing::Test {
    ProbeSettings settings;
    pc_Host host;
};

TEST_F(ProbeClickTest, OneCurveReplacesCtrlAddsAndManyCurvesAdds) {
    // The second argument picks the analysis and with it the settings row: 0 is transient and
    // reads rows[0], 1 is AC and reads rows[1].
    ProbeSession session(settings, 0);
    settings.rows[0][kProbeTrace] = kProbeOneCurve;
    host.hit = pc_Wire(1);
    // OnClick answers 0 when the click led to a plotted curve and 1 when it plotted nothing new.
    EXPECT_EQ(session.OnClick(host, {5, 5}, true, 0), 0);
    host.hit = pc_Wire(2);
    session.OnClick(host, {5, 5}, true, 0);
    ASSERT_EQ(session.Curves().size(), 1u);
    EXPECT_EQ(pc_Y(session.Curves()[0], 0), "V(N2)");
    // The hit is still node 2, so the records now hold that node twice, and three times after the
    // next click. Adding a record does not look for repeats.
    session.OnClick(host, {5, 5}, true, kProbeKeyCtrl);
    EXPECT_EQ(session.Curves().size(), 2u);
    settings.rows[0][kProbeTrace] = kProbeManyCurves;
    session.OnClick(host, {5, 5}, true, 0);
    EXPECT_EQ(session.Curves().size(), 3u);
    // Every click re-plotted from the data file.
    EXPECT_EQ(host.runs, (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(session.State(), ProbeSession::kIdle);
}

// A Shift click on a wire only stores its node as pending and runs nothing. The next click, made
// without Shift, supplies the second node, and the curve reads first node minus second.
TEST_F(ProbeClickTest, ShiftClickOnAWireWaitsForTheSecondNode) {
    ProbeSession session(settings, 0);
    host.hit = pc_Wire(1);
    session.OnClick(host, {0, 0}, true, kProbeKeyShift);
    EXPECT_EQ(session.PendingNode(), 1);
    EXPECT_TRUE(host.runs.empty());
    host.hit = pc_Wire(3);
    session.OnClick(host, {9, 0}, true, 0);
    ASSERT_EQ(session.Curves().size(), 1u);
    EXPECT_EQ(pc_Y(session.Curves()[0], 0), "V(OUT,N3)");
    EXPECT_EQ(session.PendingNode(), -1);

    // A failed second click cancels the difference and prompts again.
    host.hit = pc_Wire(1);
    session.OnClick(host, {0, 0}, true, kProbeKeyShift);
    host.hit = {};
    EXPECT_EQ(session.OnClick(host, {50, 50}, true, 0), 1);
    EXPECT_EQ(session.PendingNode(), -1);
    EXPECT_EQ(host.status.back(), kProbeClickPrompt);
    // The one curve left is the finished V(OUT,N3); the cancelled difference left no record
    // behind.
    EXPECT_EQ(session.Curves().size(), 1u);
}

TEST_F(ProbeClickTest, AClickOnNothingTakesItsRecordAwayAndReplotsTheRest) {
    ProbeSession session(settings, 0);
    host.hit = pc_Wire(1);
    session.OnClick(host, {0, 0}, true, 0);
    host.hit = {};
    // Forgets the run of the first click, so that the check below counts only what the empty click
    // caused.
    host.runs.clear();
    EXPECT_EQ(session.OnClick(host, {70, 70}, true, 0), 1);
    ASSERT_EQ(session.Curves().size(), 1u);
    EXPECT_EQ(session.Curves()[0].node, 1);
    EXPECT_EQ(host.runs, std::vector<int>{3});
}

// The queued 7 fails the run for the pin's node 4. The session then hit tests the same point,
// finds the wire on node 1, and its run gets 0 because the queue is empty.
TEST_F(ProbeClickTest, APinWhoseCurveFailsIsTriedAgainAsTheObjectUnderThePoint) {
    ProbeSession session(settings, 0);
    host.pinNode = 4;
    host.hit = pc_Wire(1);
    host.runResults = {7};
    EXPECT_EQ(session.OnClick(host, {0, 0}, true, 0), 0);
    // One entry means one hit test: the pin was tried without any, and the test followed only
    // after its run failed.
    EXPECT_EQ(host.hitBits, std::vector<int>{12});
    ASSERT_EQ(session.Curves().size(), 1u);
    EXPECT_EQ(session.Curves()[0].node, 1);
}

// The near and far pins turn into the curve's text. Click (6,27) lies by the base-emitter segment
// and nearer the base, hence VBE rather than VEB.
TEST_F(ProbeClickTest, ATransistorBodyIsProbedBetweenTheNearestPins) {
    ProbeSession transient(settings, 0);
    host.hit = pc_Part("Q1", kProbeModelNpn, 0, pc_Npn());
    transient.OnClick(host, {6, 27}, true, 0);
    ASSERT_EQ(transient.Curves().size(), 1u);
    EXPECT_EQ(pc_Y(transient.Curves()[0], 0), "VBE(Q1)");

    ProbeSession ac(settings, 1);
    host.hit = pc_Part("T1", kProbeModelTrn, 0, pc_Tline());
    // The click is 2 away from the segment between A+ and A-, and more than 6 from the other
    // segments, so the pair is port A and the text VA(T1). The DB around it comes from the AC kind
    // passed to pc_Y.
    ac.OnClick(host, {2, 8}, true, 0);
    ASSERT_EQ(ac.Curves().size(), 1u);
    EXPECT_EQ(pc_Y(ac.Curves()[0], 1), "DB(VA(T1))");

    // Ground and ties are not parts to probe: nothing is plotted.
    host.hit.classCode = kProbeClassUnprobed;
    // A+ and A- are among the three pins kept, so the click still lies beside a segment and yet
    // must plot nothing.
    host.hit.pins.resize(3);
    EXPECT_EQ(ac.OnClick(host, {2, 8}, true, 0), 1);
}

TEST_F(ProbeClickTest, PowerOfAPartBodyAndTheTotalsOfEmptySpace) {
    settings.rows[0][kProbeYSelection0] = 16011;  // Power
    ProbeSession session(settings, 0);
    host.hit = pc_Part("R1", 0, 0x01, {{{0, 0}, "1"}, {{0, 20}, "2"}});
    session.OnClick(host, {0, 10}, true, 0);
    ASSERT_EQ(session.Curves().size(), 1u);
    // Power curves carry their finished text in the record, unlike wire curves, whose text is
    // built from the node.
    EXPECT_EQ(session.Curves()[0].yText, "PD(R1)");
    // With a single power quantity to plot, the chooser is not opened.
    EXPECT_TRUE(host.offered.empty());

    // Empty space offers the totals; Cancel adds nothing.
    host.hit = {};
    session.OnClick(host, {90, 90}, true, 0);
    EXPECT_EQ(host.title, "Power Vertical");
    EXPECT_EQ(host.offered, (std::vector<std::string>{"PST", "PDT", "PGT"}));
    EXPECT_EQ(session.Curves().size(), 1u);
    // Two chosen, the second cannot be plotted: both go again.
    host.chosen = {"PDT", "PGT"};
    // Fails the first run after the choice; later runs get 0, so PD(R1) can still be plotted on
    // its own.
    host.runResults = {3};
    session.OnClick(host, {90, 90}, true, 0);
    ASSERT_EQ(session.Curves().size(), 1u);
    EXPECT_EQ(session.Curves()[0].yText, "PD(R1)");
}

TEST_F(ProbeClickTest, AMacroOpensItsVariablesAndCancelAddsNothing) {
    ProbeSession session(settings, 0);
    host.hit = pc_Part("X1", 0, 0, {});
    host.hit.type = kProbeTypeMacro;
    session.OnClick(host, {0, 0}, true, 0);
    EXPECT_TRUE(session.Curves().empty());
    host.chosen = {"V(X1.IN)", "V(X1.OUT)"};
    session.OnClick(host, {0, 0}, true, 0);
    ASSERT_EQ(session.Curves().size(), 2u);
    EXPECT_EQ(session.Curves()[1].yText, "V(X1.OUT)");
    // Two curves added by one click must still be told apart by their ids.
    EXPECT_NE(session.Curves()[0].curveId, session.Curves()[1].curveId);
}

}  // namespace

namespace {

// Names nodes as pc_Y does. In these tests kind 0 gives plain texts against T, and kind 1 gives DB
// texts against F.
ProbeTextContext pc_Context(int kind) {
    ProbeTextContext context;
    context.kind = kind;
    context.nodeName = [](int node, bool) { return node == 1 ? std::string("OUT") : "N" + std::to_string(node); };
    return context;
}

TEST_F(ProbeClickTest, PlotCurvesShareTheirGroupsXAndASecondRequestTakesTheCurveAway) {
    ProbeSession session(settings, 1);
    host.hit = pc_Wire(2);
    session.OnClick(host, {0, 0}, true, 0);
    std::vector<ProbeSession::PlotCurve> plot = session.BuildPlotCurves(pc_Context(1), true);
    ASSERT_EQ(plot.size(), 1u);
    EXPECT_EQ(plot[0].xText, "F");
    EXPECT_EQ(plot[0].yText, "DB(V(N2))");

    // A later curve of the group keeps the group's X whatever the selection.
    settings.rows[1][kProbeXSelection0] = 16045;  // Voltage
    host.hit = pc_Wire(3);
    session.OnClick(host, {0, 0}, true, 0);
    plot = session.BuildPlotCurves(pc_Context(1), true);
    ASSERT_EQ(plot.size(), 2u);
    EXPECT_EQ(plot[1].xText, "F");
    EXPECT_EQ(plot[1].yText, "DB(V(N3))");
    EXPECT_EQ(session.Curves()[1].xText, "MAG(V(N3))");  // its own, kept for later builds

    // Asked again (without case), V(N3) goes away together with the new request.
    session.AddCurveText("db(v(n3))", 1);
    // V(N3)'s record keeps MAG(V(N3)) as its own X, so the new request is given the same X in
    // lower case. The two then differ in nothing but case.
    session.Curves().back().xText = "mag(v(n3))";
    plot = session.BuildPlotCurves(pc_Context(1), true);
    ASSERT_EQ(plot.size(), 1u);
    EXPECT_EQ(plot[0].yText, "DB(V(N2))");

    // The placeholder of a new run is V(1) against F, and is dropped after.
    host.runs.clear();
    // Set only now, so that plotted holds nothing from the clicks above.
    host.session = &session;
    session.NewRun(host);
    EXPECT_EQ(host.runs, std::vector<int>{ProbeSession::kWriteFile});
    // Node 1 reads N1 because RunProbe names nodes its own way, without OUT. X is F although the
    // AC row's X selection is still Voltage.
    EXPECT_EQ(host.plotted, std::vector<std::string>{"DB(V(N1)) vs F"});
    EXPECT_TRUE(session.Curves().empty());
}

// One analog curve keeps the selected plot group 5 even with Separate on. Once a digital curve
// joins it, the analog one moves to group 2 and the digital one to group 1, while the order of the
// curves stays that of the records.
TEST_F(ProbeClickTest, SeparateAnalogAndDigitalOnlyWithBothKinds) {
    settings.rows[0][kProbeSeparate] = 1;
    settings.rows[0][kProbePlotGroup] = 5;
    ProbeSession session(settings, 0);
    host.hit = pc_Wire(2);
    session.OnClick(host, {0, 0}, true, 0);
    EXPECT_EQ(session.BuildPlotCurves(pc_Context(0), false)[0].plotGroup, 5);
    // Same node as before, but its text becomes D(N2) instead of V(N2), so it does not count as a
    // repeat that takes the first curve away.
    host.hit.digital = true;
    session.OnClick(host, {0, 0}, true, 0);
    const std::vector<ProbeSession::PlotCurve> plot = session.BuildPlotCurves(pc_Context(0), false);
    ASSERT_EQ(plot.size(), 2u);
    EXPECT_EQ(plot[0].plotGroup, 2);
    EXPECT_EQ(plot[1].plotGroup, 1);
    EXPECT_EQ(plot[1].yText, "D(N2)");
    EXPECT_EQ(plot[0].xText, "T");
}

}  // namespace

namespace {

TEST_F(ProbeClickTest, CommandsChangeTheSelectionsAndTheMenusFollow) {
    ProbeSession session(settings, 0);
    EXPECT_EQ(session.AxisCaption(), "Voltage vs. Time");
    // Space switches the probed letter between V and I; the second one below brings V back.
    EXPECT_TRUE(session.ExecuteCommand(host, kCmdProbeSpace));
    EXPECT_EQ(session.CurrentLetter(), 'I');
    EXPECT_TRUE(session.ExecuteCommand(host, 16017));  // Vertical B Field
    EXPECT_TRUE(session.ExecuteCommand(host, 16020));  // Horizontal Voltage
    EXPECT_EQ(session.AxisCaption(), "B Field vs. Voltage");
    session.ExecuteCommand(host, kCmdProbeSpace);
    EXPECT_EQ(session.CurrentLetter(), 'V');
    // False means the command was not taken, which tells a foreign id from one that was carried
    // out.
    EXPECT_FALSE(session.ExecuteCommand(host, 16045));  // an AC id is not the transient probe's

    // Items: enabled, checked, with the data file holding voltages and currents only.
    struct Case {
        int id;
        bool enabled, checked;
    };
    host.hit = pc_Wire(1);
    session.OnClick(host, {0, 0}, true, 0);  // a curve in plot group 1
    // Group 1 now has a curve, and later curves of a group share its X. Horizontal Voltage, 16020,
    // therefore stays checked as the current choice but is disabled. Power, 16011, is disabled
    // because the data file has no power values.
    const Case cases[] = {
        {16008, true, true},   {16011, false, false}, {16019, true, false}, {16020, false, true},
        {kCmdProbeDeleteCurves, true, false},         {kCmdProbeSeparate, false, false},
        {kProbeSaveVI, true, true},                   {kCmdProbeGroup1, true, true},
        {kCmdProbeVerticalLinear, true, true},        {kCmdProbeHorizontalLog, true, false},
    };
    for (const Case& c : cases) {
        bool enabled = false, checked = false;
        ASSERT_TRUE(session.CommandState(host, c.id, enabled, checked)) << c.id;
        EXPECT_EQ(enabled, c.enabled) << c.id;
        EXPECT_EQ(checked, c.checked) << c.id;
    }
    // In another plot group the Horizontal items free up again.
    session.ExecuteCommand(host, kCmdProbeGroup1 + 1);
    bool enabled = false, checked = false;
    session.CommandState(host, 16021, enabled, checked);
    EXPECT_TRUE(enabled);

    // Save All re-runs only over a data file written in the other mode.
    host.runs.clear();
    // The file already has the mode Save All asks for, so the command changes the session's mode
    // and runs nothing.
    host.fileSaveMode = 2;
    session.ExecuteCommand(host, kProbeSaveAll);
    EXPECT_TRUE(host.runs.empty());
    EXPECT_EQ(session.SaveMode(), 2);
    host.fileSaveMode = 2;
    // Now the session asks for voltages and currents only while the file is in mode 2. The file is
    // written again, and the curves go with the old data.
    session.ExecuteCommand(host, kProbeSaveVI);
    EXPECT_EQ(host.runs, std::vector<int>{ProbeSession::kWriteFile});
    EXPECT_TRUE(session.Curves().empty());
}

TEST_F(ProbeClickTest, AddCurveAndDeleteCurvesEditTheRecords) {
    ProbeSession session(settings, 0);
    host.expression = "V(OUT)*2";
    session.ExecuteCommand(host, kCmdProbeAddCurve);
    host.expression = "NOSUCH(";
    // The host's result, not the odd expression, makes this curve fail. It is used up here, so
    // V(A) plots normally.
    host.runResults = {5};
    session.ExecuteCommand(host, kCmdProbeAddCurve);  // cannot be plotted: taken away
    host.expression = "V(A)";
    session.ExecuteCommand(host, kCmdProbeAddCurve);
    host.expression.clear();
    session.ExecuteCommand(host, kCmdProbeAddCurve);  // Cancel
    ASSERT_EQ(session.Curves().size(), 2u);

    host.deleted = {0};
    host.runs.clear();
    session.ExecuteCommand(host, kCmdProbeDeleteCurves);
    EXPECT_EQ(host.offered, (std::vector<std::string>{"V(OUT)*2", "V(A)"}));
    ASSERT_EQ(session.Curves().size(), 1u);
    EXPECT_EQ(session.Curves()[0].yText, "V(A)");
    EXPECT_EQ(host.runs, std::vector<int>{ProbeSession::kReplot});
    // The answer is still index 0, which now means V(A), since it moved up when the first curve
    // went.
    session.ExecuteCommand(host, kCmdProbeDeleteCurves);
    EXPECT_TRUE(session.Curves().empty());
    // Deleting the last curve clears the plot. A count of 1 also shows that the first deletion,
    // which left a curve, re-plotted without clearing.
    EXPECT_EQ(host.cleared, 1);
}

}  // namespace

namespace {

TEST_F(ProbeClickTest, TextPageWordsNameNodesAndPartsTheirVariables) {
    ProbeSession session(settings, 0);
    host.textPart = pc_Part("Q1", kProbeModelNpn, 0, pc_Npn());
    // Gives the base node 2 and the emitter node 1, so that words from the text page can be
    // matched against the pins' node names.
    host.textPart.pins[1].node = 2;
    host.textPart.pins[1].nodeName = "IN";
    host.textPart.pins[2].node = 1;
    host.textPart.pins[2].nodeName = "OUT";

    // The word matches the pin's node name IN without regard to case. The false marks it as a node
    // word; true marks the part's own name.
    session.OnTextClick(host, "Q1", "in", false, 0);
    ASSERT_EQ(session.Curves().size(), 1u);
    EXPECT_EQ(session.Curves()[0].node, 2);
    EXPECT_EQ(host.status.back(), kProbeClickPrompt);

    // Shift on one node word, then another: the difference.
    session.OnTextClick(host, "Q1", "IN", false, kProbeKeyShift);
    EXPECT_EQ(session.PendingNode(), 2);
    session.OnTextClick(host, "Q1", "OUT", false, 0);
    ASSERT_EQ(session.Curves().size(), 2u);
    // The text shows N2 because pc_Y names nodes from their numbers and does not use the pin's
    // nodeName.
    EXPECT_EQ(pc_Y(session.Curves()[1], 0), "V(N2,OUT)");

    // A word that names no node of the part, or an unknown part: nothing.
    session.OnTextClick(host, "Q1", "VCC", false, 0);
    session.OnTextClick(host, "Q9", "Q9", true, 0);
    EXPECT_EQ(session.Curves().size(), 2u);

    // The part word: one quantity is taken at once, several are offered.
    host.variables = {"VBE(Q1)"};
    session.OnTextClick(host, "Q1", "Q1", true, 0);
    ASSERT_EQ(session.Curves().size(), 3u);
    EXPECT_EQ(session.Curves()[2].yText, "VBE(Q1)");
    host.variables = {"VBC(Q1)", "VCE(Q1)"};
    host.chosen = {};
    session.OnTextClick(host, "Q1", "Q1", true, 0);
    // The full list in offered proves the chooser was opened; the unchanged count below proves
    // that its empty answer added nothing.
    EXPECT_EQ(host.offered, host.variables);
    EXPECT_EQ(session.Curves().size(), 3u);
}

}  // namespace
