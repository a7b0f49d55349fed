// The records of the interactive analysis tools: probe curve texts, the probe
// settings' sections, the Watch and Breakpoint sections of a circuit file and
// the edits of the Watch list.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/sectionfile.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "multirun/breakpoints.h"
#include "multirun/probe.h"
#include "multirun/watch.h"
#include "tests/support/tempdir.h"

namespace {

// Pins down the exact texts and list contents the interactive tools produce. The probe tests fill
// a curve or settings row and compare the text built from it; the section tests write a file,
// check its raw bytes, then read it back into reset or new objects; the last tests edit Watch and
// Breakpoint lists directly. Files are read in binary mode here so that the \r\n line ends can be
// compared as written. The probe settings table and the circuit section routines are shared by the
// whole program, so tests that change them put them back.
std::string mr_Read(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// Stands in for a circuit: nodes 1, 2 and 3 are OUT, A and B, and any other number has an empty
// name. V1 is the swept variable that the DC X axis case expects as V(V1).
ProbeTextContext mr_Context(int kind) {
    ProbeTextContext context;
    context.kind = kind;
    context.nodeName = [](int node, bool) -> std::string {
        switch (node) {
        case 1: return "OUT";
        case 2: return "A";
        case 3: return "B";
        default: return "";
        }
    };
    context.dcVariable = "V1";
    return context;
}

TEST(ProbeCurveText, WorkedExamplesAndTheirNeighbours) {
    struct Case {
        const char* what;
        int kind;
        int axis;
        char letter;
        const char* part;
        char pin, secondPin;
        int node, secondNode;
        int xFunction, yFunction;
        const char* expected;
    };
    // Axis 0 is X and 1 is Y, each with its own function id: the node row on Y takes 16039 and
    // gives DB, the imaginary row on X takes 16056 and gives IM. A blank pin means none and -1 no
    // node. A second pin of '-' drops out of a voltage, VA(T1), but turns the sign of a current,
    // -IB(Q1).
    const Case cases[] = {
        {"click between base and emitter", 0, 1, 'V', "Q1", 'B', 'E', -1, -1, 0, 0, "VBE(Q1)"},
        {"AC magnitude in dB of a node", 1, 1, 'V', "", ' ', ' ', 1, -1, 16051, 16039, "DB(V(OUT))"},
        {"difference of two nodes", 0, 1, 'V', "", ' ', ' ', 2, 3, 0, 0, "V(A,B)"},
        {"pin voltage against the reference", 0, 1, 'V', "T1", 'A', '-', -1, -1, 0, 0, "VA(T1)"},
        {"pin current into the part", 0, 1, 'I', "Q1", 'B', ' ', -1, -1, 0, 0, "IB(Q1)"},
        {"pin current out of the part", 0, 1, 'I', "Q1", 'B', '-', -1, -1, 0, 0, "-IB(Q1)"},
        {"two-pin part body", 0, 1, 'I', "R1", ' ', ' ', -1, -1, 0, 0, "I(R1)"},
        {"DC power takes E", 2, 1, 'E', "R1", ' ', ' ', -1, -1, 0, 0, "E(R1)"},
        {"DC X axis is the sweep variable", 2, 0, 'V', "R1", 'A', 'B', -1, -1, 0, 0, "V(V1)"},
        {"AC noise wrapped in its function", 1, 1, '1', "", ' ', ' ', -1, -1, 16051, 16038, "MAG(inoise)"},
        {"AC imaginary part on the X axis", 1, 0, 'V', "", ' ', ' ', 1, -1, 16056, 16039, "IM(V(OUT))"},
        {"time stands alone", 0, 0, 'T', "R1", ' ', ' ', -1, -1, 0, 0, "T"},
        {"frequency is not wrapped", 1, 0, 'F', "", ' ', ' ', -1, -1, 16051, 16039, "F"},
    };
    for (const Case& c : cases) {
        ProbeCurve curve;
        curve.partName = c.part;
        curve.pin = c.pin;
        curve.secondPin = c.secondPin;
        curve.node = c.node;
        curve.secondNode = c.secondNode;
        curve.xFunctionId = c.xFunction;
        curve.yFunctionId = c.yFunction;
        EXPECT_EQ(BuildProbeCurveText(curve, c.letter, c.axis, mr_Context(c.kind)), c.expected) << c.what;
    }
    // A long name is cut to the 39 characters the record holds.
    ProbeCurve curve;
    curve.partName = std::string(60, 'R');
    EXPECT_EQ(BuildProbeCurveText(curve, 'V', 1, mr_Context(0)).size(), 39u);
}

TEST(ProbeCurveText, PowerOfAResistorBodyAndTheTotals) {
    // A resistor has only a dissipated term, a capacitor also a stored one
    // (not in DC), a source a generated one.
    EXPECT_EQ(ProbePowerTexts('P', "R1", 0x01, 0), std::vector<std::string>{"PD(R1)"});
    // The third argument is a set of bits, and the stored term comes before the dissipated one. In
    // the next check the stored bit stands alone in DC, so the list is empty.
    EXPECT_EQ(ProbePowerTexts('E', "C1", 0x02 | 0x08, 0), (std::vector<std::string>{"ES(C1)", "ED(C1)"}));
    EXPECT_EQ(ProbePowerTexts('P', "C1", 0x02, 2), std::vector<std::string>{});
    EXPECT_EQ(ProbePowerTexts('P', "V1", 0x100, 1), std::vector<std::string>{"PG(V1)"});
    EXPECT_EQ(ProbePowerTotals('P', 0), (std::vector<std::string>{"PST", "PDT", "PGT"}));
    EXPECT_EQ(ProbePowerTotals('E', 2), (std::vector<std::string>{"EDT", "EGT"}));
}

TEST(ProbeCurveText, QuantityLettersAndFunctionNames) {
    // The id lies 3, 3, 2 and 3 above the last argument in these four checks. The same distance of
    // 3 gives P for transient, 1 for AC and no letter, returned as 0, for DC.
    EXPECT_EQ(ProbeQuantityLetter(0, 16011, 16008), 'P');
    EXPECT_EQ(ProbeQuantityLetter(1, 16035, 16032), '1');
    EXPECT_EQ(ProbeQuantityLetter(2, 16059, 16057), 'E');  // DC Power
    EXPECT_EQ(ProbeQuantityLetter(2, 16060, 16057), 0);
    EXPECT_STREQ(ProbeFunctionName(16044), "IM");
    EXPECT_STREQ(ProbeFunctionName(16055), "RE");
    EXPECT_EQ(ProbeFunctionName(16043), nullptr);
}

TEST(ProbeCurves, OneCurveReplacesManyAddsAndASecondRequestTakesBothAway) {
    ProbeSettings settings;
    ProbeCurveSet set;
    settings.rows[0][kProbeTrace] = kProbeOneCurve;
    set.Add(settings, 0, false);
    set.Add(settings, 0, false);
    EXPECT_EQ(set.Curves().size(), 1u);
    set.Add(settings, 0, true);  // Ctrl held
    EXPECT_EQ(set.Curves().size(), 2u);
    // Ids count the curves ever added, not those present: the second Add replaced curve 1 with 2,
    // and the one with Ctrl held added 3.
    EXPECT_EQ(set.Curves()[0].curveId, 2);
    EXPECT_EQ(set.Curves()[1].curveId, 3);

    settings.rows[0][kProbeTrace] = kProbeManyCurves;
    set.Curves().clear();
    for (const char* y : {"V(OUT)", "V(A)", "v(out)"}) {
        ProbeCurve& c = set.Add(settings, 0, false);
        c.xText = "T";
        c.yText = y;
        EXPECT_EQ(c.yId, 16008);
        EXPECT_EQ(c.xId, 16031);
    }
    // The last text, v(out), matches the first, V(OUT), without regard to case, so both go and
    // V(A) is left. With no earlier match the next call returns false and removes nothing.
    EXPECT_TRUE(set.ToggleLast());
    ASSERT_EQ(set.Curves().size(), 1u);
    EXPECT_EQ(set.Curves()[0].yText, "V(A)");
    EXPECT_FALSE(set.ToggleLast());
}

TEST(ProbeSettingsSection, ThreeSectionsRoundTripAndOddValuesFallBack) {
    twtest::TempDir dir("mrp");
    const std::string path = dir.File("tarn.dat");
    // A reference to the one shared table, not a copy; it is reset here and at the end so that no
    // values pass between tests.
    ProbeSettings& table = ProbeSettingsTable();
    table.Reset();
    table.rows[0][kProbeTrace] = kProbeOneCurve;
    table.rows[1][kProbeSave] = kProbeSaveAll;
    table.rows[1][kProbeSeparate] = 1;
    table.rows[2][kProbePlotGroup] = 7;
    {
        SectionFile out;
        ASSERT_EQ(0, out.CreateText(path.c_str()));
        out.WriteSectionHeader("Probe");
        // One call writes the sections of all three analyses, though only the first header is
        // written by the caller. Reading is not symmetrical: readBack takes the first header
        // itself and then calls once per section.
        ASSERT_EQ(0, SerializeProbeSettings(out));
        out.Close();
    }
    const std::string text = mr_Read(path);
    EXPECT_NE(text.find("[Probe]\r\nAnalysis=Transient\r\nTrace=One\r\nSave=VandI\r\nSeparate=False\r\nGraph Group=1\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Probe]\r\nAnalysis=AC\r\nTrace=Many\r\nSave=All\r\nSeparate=True"), std::string::npos) << text;
    EXPECT_NE(text.find("[Probe]\r\nAnalysis=DC\r\n"), std::string::npos) << text;

    // Resets the table first, so what is checked afterwards came from the file or is a default. A
    // failed ASSERT leaves only this lambda, and the test goes on; the lambda must return nothing
    // for ASSERT to compile.
    const auto readBack = [&](const std::string& file) {
        table.Reset();
        SectionFile in;
        ASSERT_EQ(0, in.OpenText(file.c_str()));
        char* key = nullptr;
        char* value = nullptr;
        ASSERT_EQ(0, in.ReadKeyLine(key, value));  // the first header
        for (int i = 0; i < 3; ++i) ASSERT_EQ(0, SerializeProbeSettings(in));
        in.Close();
    };
    readBack(path);
    EXPECT_EQ(table.rows[0][kProbeTrace], kProbeOneCurve);
    EXPECT_EQ(table.rows[1][kProbeSave], kProbeSaveAll);
    EXPECT_EQ(table.rows[1][kProbeSeparate], 1);
    EXPECT_EQ(table.rows[2][kProbePlotGroup], 7);
    EXPECT_EQ(table.rows[2][kProbeTrace], kProbeManyCurves);

    // Keys before any Analysis and under an unknown one are ignored; values that
    // are not "One" or "All" mean Many Curves and Save V and I Only.
    const std::string odd = dir.File("odd.dat");
    // Names and values match in any case, so transient and ONE count. The two empty sections at
    // the end supply the three that readBack asks for. The temporary stream closes at the end of
    // the statement, before the file is read.
    std::ofstream(odd, std::ios::binary) << "[Probe]\r\nTrace=One\r\nAnalysis=Distortion\r\nTrace=One\r\n"
                                            "Analysis=transient\r\ntrace=ONE\r\nSAVE=some\r\nGraph Group=40\r\n"
                                            "[Probe]\r\n[Probe]\r\n";
    readBack(odd);
    EXPECT_EQ(table.rows[0][kProbeTrace], kProbeOneCurve);
    EXPECT_EQ(table.rows[0][kProbeSave], kProbeSaveVI);
    // 40 is above the range and comes back as its upper end, 9.
    EXPECT_EQ(table.rows[0][kProbePlotGroup], 9);
    EXPECT_EQ(table.rows[1][kProbeTrace], kProbeManyCurves);
    table.Reset();
}

// Hooks the Watch and Breakpoint routines into the circuit file code, so that plain
// SaveCircuitFile and ReadCircuitFile calls carry these lists.
class CircuitSections : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCircuitFile();
        SetCircuitSectionRoutine(kSecWatch, SerializeWatch);
        SetCircuitSectionRoutine(kSecBreakpoint, SerializeBreakpoints);
    }
    // The routines are program-wide; clearing them keeps later tests from running with them.
    void TearDown() override {
        SetCircuitSectionRoutine(kSecWatch, nullptr);
        SetCircuitSectionRoutine(kSecBreakpoint, nullptr);
    }
    std::unique_ptr<CCirDoc> Reread(const std::string& path) {
        auto back = std::make_unique<CCirDoc>();
        CircuitFile reader;
        reader.loadFlags = kLoadHidden | kLoadSilent;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failed read the caller still gets a document.
        EXPECT_EQ(0, ReadCircuitFile(back.get(), reader, path.c_str(), true));
        reader.Close();
        return back;
    }
    twtest::TempDir dir{"mrc"};
};

TEST_F(CircuitSections, WatchAndBreakpointListsRoundTrip) {
    auto doc = std::make_unique<CCirDoc>();
    AnalysisSettings* settings = EnsureAnalysisSettings(doc.get());
    ASSERT_NE(settings, nullptr);
    settings->kinds[0].present = 1;
    settings->kinds[1].present = 1;
    WatchList& watch = settings->watch[0];
    // The empty middle row writes no line, but the index in Expr[2] keeps the gap, so three rows
    // come back.
    watch.expressions = {"v(out)", "", "i(r1)*2"};
    watch.percentWidth = 65;
    ParseFormatSpec(&watch.format, "5E");
    watch.shown = 1;
    watch.placement = WindowPlacement{kPlacementLength, 0, 1, -1, -1, -1, -1, 10, 20, 300, 200};
    settings->watch[1].expressions = {"db(v(2))"};
    BreakpointExpressions& bp = settings->breakpoints[0];
    bp.texts = {"v(out)>2", "", "t>1u"};
    // Runs parallel to texts, one entry per row. The unchecked third row writes no Check line and
    // reads back as 0.
    bp.enabled = {1, 1, 0};
    const std::string path = dir.File("w.cir");
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), path.c_str(), kCirVersion801));

    const std::string text = mr_Read(path);
    EXPECT_NE(text.find("[Watch]\r\nAnalysis=Transient\r\nFormat=5E\r\nExpr[0]=v(out)\r\nExpr[2]=i(r1)*2\r\n"
                        "ExprPercentWidth=65\r\nShowWin=True\r\nWindow Placement="),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[Watch]\r\nAnalysis=AC\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Analysis=DC"), std::string::npos);  // a kind never used writes nothing
    // A checked breakpoint without text writes only its check; a kind without
    // breakpoints writes no section.
    EXPECT_NE(text.find("[Breakpoint]\r\nAnalysis=Transient\r\nBP[0]=v(out)>2\r\nCheck[0]=True\r\nCheck[1]=True\r\n"
                        "BP[2]=t>1u\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("[Breakpoint]\r\nAnalysis=AC"), std::string::npos);

    auto back = Reread(path);
    AnalysisSettings* read = EnsureAnalysisSettings(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->watch[0].expressions, (std::vector<std::string>{"v(out)", "", "i(r1)*2"}));
    EXPECT_EQ(read->watch[0].percentWidth, 65);
    EXPECT_STREQ(read->watch[0].format.text, "5E");
    EXPECT_EQ(read->watch[0].shown, 1);
    EXPECT_EQ(read->watch[0].placement.right, 300);
    EXPECT_EQ(read->watch[1].expressions, std::vector<std::string>{"db(v(2))"});
    EXPECT_EQ(read->breakpoints[0].texts, (std::vector<std::string>{"v(out)>2", "", "t>1u"}));
    EXPECT_EQ(read->breakpoints[0].enabled, (std::vector<uint8_t>{1, 1, 0}));
}

TEST_F(CircuitSections, OddWatchAndBreakpointValuesAreReadSafely) {
    auto doc = std::make_unique<CCirDoc>();
    const std::string path = dir.File("o.cir");
    // Saving an empty document gives a well-formed file to which the odd sections are appended.
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), path.c_str(), kCirVersion801));
    std::string text = mr_Read(path);
    // Format stands before any Analysis key, and every list is expected to hold it. Expr[1]
    // without Expr[0] makes two rows, the first empty, while the huge index is dropped and does
    // not enlarge the list. Sections for DynamicDC and Nothing belong to no list, so their "lost"
    // texts must not turn up.
    text += "\r\n[Watch]\r\nFormat=4G\r\nAnalysis=Transient\r\nExprPercentWidth=0\r\nExpr[1]=v(1)\r\n"
            "Expr[99999999]=x\r\n"
            "\r\n[Watch]\r\nAnalysis=AC\r\nExprPercentWidth=150\r\n"
            "\r\n[Watch]\r\nAnalysis=DynamicDC\r\nExpr[0]=lost\r\n"
            "\r\n[Breakpoint]\r\nAnalysis=DC\r\nCheck[2]=True\r\nBP[0]=v(1)>1\r\n"
            "\r\n[Breakpoint]\r\nAnalysis=Nothing\r\nBP[0]=lost\r\n";
    std::ofstream(path, std::ios::binary) << text;
    auto back = Reread(path);
    AnalysisSettings* read = EnsureAnalysisSettings(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->watch[0].percentWidth, 80);  // 0 reads as 80
    EXPECT_EQ(read->watch[1].percentWidth, 80);  // 150 reads as 80
    EXPECT_EQ(read->watch[0].expressions, (std::vector<std::string>{"", "v(1)"}));
    for (const WatchList& w : read->watch) EXPECT_STREQ(w.format.text, "4G");
    EXPECT_TRUE(read->watch[2].expressions.empty());
    // Check[2] comes before BP[0] and already sizes the list to three rows; texts and checks must
    // grow together.
    EXPECT_EQ(read->breakpoints[2].texts, (std::vector<std::string>{"v(1)>1", "", ""}));
    EXPECT_EQ(read->breakpoints[2].enabled, (std::vector<uint8_t>{0, 0, 1}));
    for (int k : {0, 1, 3}) EXPECT_TRUE(read->breakpoints[k].texts.empty());
}

TEST_F(CircuitSections, OlderVersionsWriteTheirLayout) {
    auto doc = std::make_unique<CCirDoc>();
    AnalysisSettings* settings = EnsureAnalysisSettings(doc.get());
    settings->watch[2].expressions = {"v(1)"};
    settings->breakpoints[3].texts = {"x"};  // distortion: not in 7.00 files
    const std::string path = dir.File("v7.cir");
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), path.c_str(), kCirVersion700));
    const std::string text = mr_Read(path);
    // In this version the format has a Watch section of its own, ahead of those that name an
    // analysis.
    EXPECT_NE(text.find("[Watch]\r\nFormat="), std::string::npos) << text;
    EXPECT_NE(text.find("[Watch]\r\nAnalysis=DC\r\nExpr[0]=v(1)\r\nExprPercentWidth=80\r\n"), std::string::npos);
    EXPECT_EQ(text.find("ShowWin"), std::string::npos);
    EXPECT_EQ(text.find("[Breakpoint]"), std::string::npos);
}

TEST(WatchList, EditsSortingAndColumnWidths) {
    WatchList list;
    EXPECT_FALSE(CommitWatchEdit(list, 0, "   "));  // the empty row stays empty
    EXPECT_TRUE(CommitWatchEdit(list, 0, " v(2) "));
    EXPECT_TRUE(CommitWatchEdit(list, 1, "V(1)"));
    // Row 5 is past the end of a two-row list, so the text is appended as row 2 and leaves no gap.
    EXPECT_TRUE(CommitWatchEdit(list, 5, "i(r1)"));
    EXPECT_EQ(list.expressions, (std::vector<std::string>{"v(2)", "V(1)", "i(r1)"}));
    // Sorting ignores case. By character code V(1) would come before i(r1), as capitals precede
    // small letters.
    SortWatchExpressions(list);
    EXPECT_EQ(list.expressions, (std::vector<std::string>{"i(r1)", "V(1)", "v(2)"}));
    EXPECT_TRUE(CommitWatchEdit(list, 1, ""));  // an empty text deletes the row
    EXPECT_EQ(list.expressions, (std::vector<std::string>{"i(r1)", "v(2)"}));

    EXPECT_EQ(WatchExprColumnWidth(list, 200), 161);  // trunc(80.5 * 2)
    TakeWatchColumnDrag(list, 50, 200);
    EXPECT_EQ(list.percentWidth, 25);
    // A total width of 0 gives no percentage to work out, so the 25 from 50 of 200 stays.
    TakeWatchColumnDrag(list, 50, 0);
    EXPECT_EQ(list.percentWidth, 25);
    for (const char* text : {"0", "150", "x", ""}) EXPECT_EQ(ReadPercentWidth(text), 80) << text;
    EXPECT_EQ(ReadPercentWidth("100"), 100);
}

TEST(BreakpointEdits, DialogEditsKeepTextsAndChecksInStep) {
    BreakpointExpressions list;
    EXPECT_FALSE(CommitBreakpointEdit(list, 0, "", true));
    EXPECT_TRUE(CommitBreakpointEdit(list, 0, "v(1)>2", false));  // a new one is enabled
    EXPECT_TRUE(CommitBreakpointEdit(list, 1, "t>1m", true));
    // Row 0 exists by now, so the check passed in is taken over and becomes 0.
    EXPECT_TRUE(CommitBreakpointEdit(list, 0, "v(1)>3", false));
    EXPECT_EQ(list.texts, (std::vector<std::string>{"v(1)>3", "t>1m"}));
    EXPECT_EQ(list.enabled, (std::vector<uint8_t>{0, 1}));
    // Deleting a row must remove its check too; otherwise t>1m would move up to row 0 and inherit
    // the 0 of the deleted row.
    EXPECT_TRUE(CommitBreakpointEdit(list, 0, "", false));
    EXPECT_EQ(list.texts, std::vector<std::string>{"t>1m"});
    EXPECT_EQ(list.enabled, std::vector<uint8_t>{1});
}

}  // namespace
