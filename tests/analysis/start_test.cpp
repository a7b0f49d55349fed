/*
 * Starts circuit analyses on small SPICE decks in a temporary directory and checks what a start, a
 * close and a failure leave behind. RunAnalysis is the entry point: it compiles the deck, opens a
 * window through the installed port, and sets up the shown session, the limits dialog and the run
 * context. These are program-wide state, so the fixture installs its own window port, data path
 * and message reporter before each test and undoes them afterwards. A test loads a document,
 * starts an analysis, reads that shared state while the analysis is open, and then ends it with
 * CloseAnalysis or ExitAnalysis. The document must outlive its analysis, and its reader and define
 * table are released separately from it.
 */
#include "analysis/start.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/limits.h"
#include "analysis/ui/limitsdlg.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "expr/runvars.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// The analysis window of the plot windows, recorded.
class RecordingWindows : public AnalysisWindowPort {
public:
    // Copies the limits at the moment of opening, so a test sees what the start had filled in by
    // then and not what the dialog stores later. Range and points are overwritten by each opening,
    // while kinds and rows are appended, so rows[0] belongs to the first window opened. Returning
    // 0 lets the start go on.
    int OpenAnalysisWindow(CCTDoc* document, int kind) override {
        opened.push_back(kind);
        // What the Analysis Limits dialog shows when it opens.
        AnalysisKindSettings& limits = CircuitAnalysisSettings(document)->kinds[kind];
        // A limit string may be null, and building a std::string from null is undefined, so null
        // is recorded as empty.
        range = limits.limits[0] ? limits.limits[0] : "";
        points = limits.limits[PointsFieldIndex(kind)] ? limits.limits[PointsFieldIndex(kind)] : "";
        for (const auto& row : limits.curves) rows.push_back(row->yExpression ? row->yExpression : "");
        return 0;
    }
    // The count runs on over a whole test; one that starts several analyses sets it back to 0
    // itself.
    void CloseAnalysisWindow(CCTDoc*) override { ++closed; }
    std::vector<int> opened;
    int closed = 0;
    std::string range, points;
    std::vector<std::string> rows;
};

class AnalysisStart : public ::testing::Test {
protected:
    // The data path is saved after the library is in place and before it is pointed at the
    // temporary directory, so TearDown can undo the steps in reverse. The window port found here
    // is kept for the same reason.
    void SetUp() override {
        library_.emplace(dir_);
        savedData_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
        previous_ = InstallAnalysisWindows(&windows_);
    }
    // The analysis is ended while the document and the recording port still exist, since ending it
    // uses both. This also runs after tests that have already closed their analysis or released
    // the reader and define table, so those calls must accept a document with nothing left to end
    // or release.
    void TearDown() override {
        if (document_) {
            ExitAnalysis(document_.get(), true);
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
        InstallAnalysisWindows(previous_);
        SetPathSetting(kPathData, savedData_.c_str());
        ClearRunContext();
        // -1 is the kind reported when no analysis is running; resetting it keeps one test's kind
        // from reaching the next.
        SetAnalysisKind(-1);
        library_.reset();
    }
    // Replaces the fixture's document, which destroys the one before it, so a pointer from an
    // earlier call is dead afterwards. The caller borrows the result and must not delete it. The
    // file name fixes the output name: amp.ckt writes its transient output to amp.TNO in the same
    // directory.
    CCTDoc* Load(const char* text, bool numericOutput) {
        document_ = MakeSpiceTextDocument(dir_.File("amp.ckt").c_str(), text);
        AnalysisSettings* settings = EnsureAnalysisSettings(document_.get());
        // The switch is set for every kind before the start, so a test may run whichever kind it
        // likes with the same choice.
        for (AnalysisKindSettings& kind : settings->kinds) kind.numOutWrite[kIncludeNumericOutput] = numericOutput;
        return document_.get();
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlasts the
    // library that is set up from it.
    twtest::TempDir dir_{"tw_analysis_start"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::string savedData_;
    RecordingWindows windows_;
    AnalysisWindowPort* previous_ = nullptr;
    std::unique_ptr<CCTDoc> document_;
    std::vector<int> shown_;
    std::vector<std::string> texts_;
    // Declared last so that it is destroyed first: the lambda writes to shown_ and texts_ through
    // this, and they must still exist for as long as messages can arrive.
    ScopedTestReporter reporter_{[this](const MessageRequest& r) {
        // A request with a negative code carries no message number of its own, so the number last
        // recorded is taken instead.
        shown_.push_back(r.code() >= 0 ? r.code() : LastMessageId());
        texts_.push_back(LastMessageText());
        return 0;
    }};
};

TEST_F(AnalysisStart, ATransientStartOpensTheWindowWithDefaultLimitsAndItsCloseRemovesAnEmptyOutput) {
    CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", true);
    // Kind 0 is the transient analysis. The deck has no .TRAN or .PRINT, so the range, the point
    // count and the curve v(IN) checked below are all defaults made by the start.
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    EXPECT_EQ(windows_.opened, (std::vector<int>{0}));
    EXPECT_EQ(windows_.range, "1u");
    EXPECT_EQ(windows_.points, "51");
    ASSERT_FALSE(windows_.rows.empty());
    EXPECT_EQ(windows_.rows[0], "v(IN)");
    EXPECT_EQ(RunningAnalysisKind(), 0);
    EXPECT_EQ(RunState().activeAnalysis, 0);
    CAnalysisLimitsDlg* limits = ActiveLimitsDialog();
    ASSERT_NE(limits, nullptr);
    // A limit field's id is the base id plus the index of the limit, here 0 for the range and 2
    // for the points. Curve cells are addressed by row and then column.
    EXPECT_EQ(limits->GetText(kIdLimitField + 0), "1u");
    EXPECT_EQ(limits->GetText(kIdLimitField + 2), "51");
    EXPECT_EQ(limits->GetText(LimitsCellId(0, 1)), "T");
    EXPECT_EQ(limits->GetText(LimitsCellId(0, 2)), "v(IN)");
    EXPECT_EQ(limits->GetText(LimitsCellId(0, 4)), "Auto");
    ASSERT_NE(analysis::ShownSession(), nullptr);
    EXPECT_GT(analysis::ShownSession()->engine.MatrixSize, 0);
    const std::string output = dir_.File("amp.TNO");
    EXPECT_EQ(analysis::ShownSession()->numericOutput.Path(), output);
    // CheckFileExists gives 0 when the file is there. The start has already created the output but
    // does not hold it open, and nothing has been written to it yet.
    EXPECT_EQ(CheckFileExists(output.c_str()), 0);
    EXPECT_FALSE(analysis::ShownSession()->numericOutput.IsOpen());

    CloseAnalysis(doc);
    EXPECT_EQ(windows_.closed, 1);
    EXPECT_EQ(ActiveLimitsDialog(), nullptr);
    EXPECT_EQ(RunningAnalysisKind(), -1);
    EXPECT_EQ(RunState().activeAnalysis, -1);
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    EXPECT_EQ(CurrentRunContext().circuitDocument, nullptr);
    // A nonzero result means the file is gone: closing removes the output that this start created
    // and left empty.
    EXPECT_NE(CheckFileExists(output.c_str()), 0);
    EXPECT_TRUE(shown_.empty());
}

// A start that fails must leave nothing behind: no running kind, no shown session and no document
// in the run context. Otherwise the next start would find a half-open analysis.
TEST_F(AnalysisStart, FailedStartsEndTheAnalysisAndReportWhy) {
    struct Case {
        const char* deck;
        int kind;
        // A positive code is the one message expected; -1 accepts any message, as long as there is
        // at least one.
        int code;
        bool installWindows;
    } cases[] = {
        {"deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", 3, kMsgNoSineSource, true},
        {"deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", 0, kResultNotBuilt, false},
        {"deck\nV1 1 2 1\nR1 1 2 1K\n.END\n", 0, -1, true},
        // A deck with nothing to simulate says so, not that no curve is chosen.
        {"", 0, kResultEmptyText, true},
        {"* a title only\r\n\n   \n; a note\n", 2, kResultEmptyText, true},
    };
    for (const Case& c : cases) {
        // The old document's reader and define table are released before Load destroys it, because
        // both calls need the live document.
        if (document_) {
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
        shown_.clear();
        // A null port stands for a program without plot windows, which makes an otherwise good
        // deck fail with kResultNotBuilt. TearDown puts the original port back whichever case came
        // last.
        InstallAnalysisWindows(c.installWindows ? &windows_ : nullptr);
        CCTDoc* doc = Load(c.deck, true);
        const int rc = RunAnalysis(doc, c.kind);
        EXPECT_NE(rc, 0) << c.deck;
        // The whole list is compared, so a second message for the same failure also fails the
        // test.
        if (c.code > 0)
            EXPECT_EQ(shown_, (std::vector<int>{c.code})) << c.deck << (texts_.empty() ? "" : texts_[0]);
        else
            EXPECT_FALSE(shown_.empty());
        EXPECT_EQ(RunningAnalysisKind(), -1);
        EXPECT_EQ(analysis::ShownSession(), nullptr);
        EXPECT_EQ(CurrentRunContext().circuitDocument, nullptr);
    }
}

// A deck's own .OPTIONS WIDTH sets the width of its numeric output; a deck
// without one takes the user's.
TEST_F(AnalysisStart, TheNumericOutputTakesTheDecksOwnWidth) {
    const struct {
        const char* options;
        int width;
    } cases[] = {{".OPTIONS WIDTH=100\n", 100}, {"", GlobalSettings.width}};
    for (const auto& c : cases) {
        // The options line is put in just before .END. Numeric output is switched off here, which
        // shows that the width is set on the session whether or not a file is to be written.
        CCTDoc* doc = Load((std::string("deck\nV1 IN 0 1\nR1 IN 0 1k\n") + c.options + ".END\n").c_str(), false);
        ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
        ASSERT_NE(analysis::ShownSession(), nullptr);
        EXPECT_EQ(analysis::ShownSession()->numericOutput.width, c.width) << c.options;
        CloseAnalysis(doc);
    }
}

// The open analysis is kind 0 and the hidden one kind 2, on another document, so a wrong restore
// shows in the kind as well as in the document. While the hidden run is open it owns the shown
// session, but the limits dialog and the window stay with the user's circuit. The first pass ends
// the hidden run first and expects the user's analysis back; the second ends the user's analysis
// first and expects nothing to come back.
TEST_F(AnalysisStart, AHiddenAnalysisPutsTheOpenOneAsideAndGivesItBack) {
    CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", false);
    // This document belongs to the test and not to the fixture, so TearDown does not see it and
    // the test releases its reader and define table at the end.
    std::unique_ptr<CCTDoc> hidden = MakeSpiceTextDocument(dir_.File("curve.ckt").c_str(), "curve\nV2 A 0 2\nR2 A 0 1\n.END\n");
    AnalysisStartMode mode;
    mode.hidden = true;
    for (const bool userEndsFirst : {false, true}) {
        // Each pass counts closed windows from 0, since the pass before has closed some.
        windows_.closed = 0;
        ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
        ASSERT_EQ(RunAnalysis(hidden.get(), 2, mode), 0) << LastMessageText();
        ASSERT_NE(analysis::ShownSession(), nullptr);
        EXPECT_EQ(analysis::ShownSession()->document, hidden.get());
        EXPECT_EQ(windows_.closed, 0);
        ASSERT_NE(ActiveLimitsDialog(), nullptr);
        EXPECT_EQ(ActiveLimitsDialog()->Document(), doc);
        if (userEndsFirst) {
            // The user's circuit goes while the hidden run is open: its
            // analysis ends for good.
            ExitAnalysis(doc, true);
            EXPECT_EQ(windows_.closed, 1);
            ExitAnalysis(hidden.get(), true);
            EXPECT_EQ(analysis::ShownSession(), nullptr);
            continue;
        }
        ExitAnalysis(hidden.get(), true);
        // Ending the hidden run brings back the session, the kind, the run state and the context
        // together; a mix of the two analyses would evaluate one circuit with the other's data.
        ASSERT_NE(analysis::ShownSession(), nullptr);
        EXPECT_EQ(analysis::ShownSession()->document, doc);
        EXPECT_EQ(RunningAnalysisKind(), 0);
        EXPECT_EQ(RunState().activeAnalysis, 0);
        EXPECT_EQ(CurrentRunContext().circuitDocument, doc);
        ASSERT_NE(ActiveLimitsDialog(), nullptr);
        EXPECT_EQ(ActiveLimitsDialog()->Document(), doc);
        // An ordinary start ends both the hidden run and the one it put aside.
        ASSERT_EQ(RunAnalysis(hidden.get(), 2, mode), 0);
        // The document is the same as that of the hidden run, but without the mode this is an
        // ordinary start, so the one window closed is that of the user's circuit.
        ASSERT_EQ(RunAnalysis(hidden.get(), 0), 0) << LastMessageText();
        EXPECT_EQ(windows_.closed, 1);
        EXPECT_EQ(analysis::ShownSession()->document, hidden.get());
        CloseAnalysis(hidden.get());
        EXPECT_EQ(analysis::ShownSession(), nullptr);
    }
    ReleaseSpiceReader(hidden.get());
    ReleaseDefineTable(hidden.get());
}

// An analysis in place runs without a window of its own and is told apart by the analysis value in
// the run variables: 5 for kind 0, and 6 for kind 1 once transferFunction is set too. The mode
// object is reused, so inPlace still holds for the second start.
TEST_F(AnalysisStart, AnAnalysisInPlaceOpensNoWindowAndSetsItsAnalysisValue) {
    CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", false);
    AnalysisStartMode mode;
    mode.inPlace = true;
    ASSERT_EQ(RunAnalysis(doc, 0, mode), 0) << LastMessageText();
    EXPECT_EQ(CurrentRunState().vars.analysis, 5);
    EXPECT_TRUE(windows_.opened.empty());
    ExitAnalysis(doc, true);
    mode.transferFunction = true;
    ASSERT_EQ(RunAnalysis(doc, 1, mode), 0) << LastMessageText();
    EXPECT_EQ(CurrentRunState().vars.analysis, 6);
    EXPECT_EQ(CheckFileExists(dir_.File("amp.ANO").c_str()) == 0, false);
}

}  // namespace

namespace {

// With numeric output off the start creates no file. The first message routed to it does, and the
// header and the limits section must come before that message.
TEST_F(AnalysisStart, AMessageOfAnAnalysisWithoutNumericOutputCreatesTheFileWithItsHeader) {
    CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", false);
    AnalysisKindSettings& tran = CircuitAnalysisSettings(doc)->kinds[0];
    tran.numOutWrite[kIncludeAnalysisLimits] = 1;
    // Header 1 is the centre text. It has 9 characters, so in 72 columns it is preceded by (72 -
    // 9) / 2 = 31 blanks, rounded down, after the four characters of the frame.
    SetString(&tran.numOutHeaders[1], "Amplifier");
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    const std::string output = dir_.File("amp.TNO");
    EXPECT_NE(CheckFileExists(output.c_str()), 0);
    ASSERT_TRUE(RouteMessageToNumericOutput("Warning:", "R1 is hot"));
    const std::string text = twtest::ReadWholeFile(output);
    // The centre text stands in the middle of the 72 columns inside the frame.
    EXPECT_EQ(text.rfind(std::string(80, '*') + "\r\n*** " + std::string(31, ' ') + "Amplifier", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nLimits\r\n======\r\nTime Range           1u\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning: R1 is hot\r\n"), std::string::npos);
    // The false argument ends the analysis as closed, not abandoned. The file has content by now,
    // so it stays, unlike an empty one.
    ExitAnalysis(doc, false);
    EXPECT_EQ(CheckFileExists(output.c_str()), 0);
    // The false result tells the caller that no numeric output took the message and that it has to
    // be shown some other way.
    EXPECT_FALSE(RouteMessageToNumericOutput("Warning:", "after the end"));
}

}  // namespace

namespace {

TEST_F(AnalysisStart, TheLimitsDialogStoresWhatIsTypedAndAddsAndDeletesRows) {
    CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", false);
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    CAnalysisLimitsDlg* d = ActiveLimitsDialog();
    ASSERT_NE(d, nullptr);
    AnalysisKindSettings& tran = CircuitAnalysisSettings(doc)->kinds[0];
    const size_t rows = tran.curves.size();
    // Typed text reaches the settings when OK is pressed. Blanks around it are dropped, and a plot
    // group keeps just its first character, so "12" becomes '1'.
    d->SetText(kIdLimitField + 0, "  5u ");
    d->SetText(LimitsCellId(0, 0), "12");
    // The cell holds up to four parts: the first two form the range "10,0", the third is the grid
    // spacing "2" and the fourth the bold spacing "10". After OK the cell shows the same parts
    // without blanks.
    d->SetText(LimitsCellId(0, 4), "10, 0 , 2,10");
    // OK stores the fields but leaves the dialog open, so the same pointer serves until
    // CloseAnalysis.
    d->PressButton(platform::dlgid::Ok);
    EXPECT_STREQ(tran.limits[0], "5u");
    EXPECT_EQ(tran.curves[0]->plotGroup, '1');
    EXPECT_STREQ(tran.curves[0]->yRange, "10,0");
    EXPECT_STREQ(tran.curves[0]->gridY, "2");
    EXPECT_STREQ(tran.curves[0]->boldY, "10");
    EXPECT_EQ(d->GetText(LimitsCellId(0, 4)), "10,0,2,10");
    EXPECT_TRUE(d->Changed());

    d->PressButton(kIdLimitsAdd);
    ASSERT_EQ(tran.curves.size(), rows + 1);
    EXPECT_STREQ(tran.curves.back()->yRange, "Auto");
    while (tran.curves.size() > 1) d->PressButton(kIdLimitsDelete);
    // Deleting the last remaining row does nothing: an analysis keeps at least one curve.
    d->PressButton(kIdLimitsDelete);
    EXPECT_EQ(tran.curves.size(), 1u);
    CloseAnalysis(doc);
    EXPECT_EQ(ActiveLimitsDialog(), nullptr);
}

TEST(RangeCells, ShowTheRangeWithItsGridSpacings) {
    EXPECT_EQ(RangeCellText("Auto", "", ""), "Auto");
    // The lower bound 0 is written out as soon as a spacing follows. The parts are told apart by
    // position, so "10,2" would mean a range from 10 to 2 and not a grid of 2.
    EXPECT_EQ(RangeCellText("10", "2", ""), "10,0,2");
    EXPECT_EQ(RangeCellText("10,1", "2", "5"), "10,1,2,5");
}

}  // namespace

namespace {

TEST_F(AnalysisStart, TheOperatingPointListsNodesAndInductorCurrentsOfTheSolution) {
    CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN OUT 1k\nL1 OUT 0 1m\n.END\n", false);
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    const CompiledCircuit* compiled = FindCompiledCircuit(doc);
    ASSERT_NE(compiled, nullptr);
    std::vector<double> solution(static_cast<size_t>(compiled->unknownCount) + 3);
    // Each unknown gets its own index as its value, so a result shows which unknown it was read
    // from. Unknowns count from 1 and slot 0 is not a node: the two nodes must give 1 and 2, and
    // the inductor current comes from a later slot.
    for (size_t i = 1; i < solution.size(); ++i) solution[i] = static_cast<double>(i);
    const OperatingPointData op = CollectOperatingPoint(doc, solution);
    ASSERT_EQ(op.nodeNames.size(), 2u);
    EXPECT_EQ(op.nodeVoltages, (std::vector<double>{1, 2}));
    // The order in which nodes are numbered is not promised, so either order of names is accepted.
    EXPECT_TRUE((op.nodeNames == std::vector<std::string>{"IN", "OUT"}) ||
                (op.nodeNames == std::vector<std::string>{"OUT", "IN"}));
    ASSERT_EQ(op.inductorNames, (std::vector<std::string>{"L1"}));
    EXPECT_GT(op.inductorCurrents[0], 2);
}

TEST_F(AnalysisStart, TheOperatingPointListsDigitalNodesWithTheirStates) {
    CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\nU1 PULLUP(1) $G_DPWR $G_DGND A IO\n"
                       "U2 INV $G_DPWR $G_DGND A B GATE IO\n.MODEL GATE UGATE\n.MODEL IO UIO\n.END\n",
                       false);
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    CompiledCircuit* compiled = FindCompiledCircuit(doc);
    ASSERT_NE(compiled, nullptr);
    ASSERT_EQ(compiled->digitalNodeCount, 2);
    const int b = FindNodeNumber(doc, "B", -1, 1);
    ASSERT_GT(b, 0);
    // States are indexed by node number, which starts at 1, while the lists in the result start at
    // 0. Node b is therefore entry b - 1, and with two nodes the other is entry 1 - at.
    compiled->digitalStates[static_cast<size_t>(b)] = 504;  // '0' at full strength; A stays X
    const OperatingPointData op = CollectOperatingPoint(doc, std::vector<double>(8, 0.0));
    ASSERT_EQ(op.digitalNames.size(), 2u);
    ASSERT_EQ(op.digitalStates.size(), 2u);
    const size_t at = static_cast<size_t>(b - 1);
    EXPECT_EQ(op.digitalNames[at], "B");
    EXPECT_EQ(op.digitalStates[at], '0');
    EXPECT_EQ(op.digitalNames[1 - at], "A");
    EXPECT_EQ(op.digitalStates[1 - at], 'X');
    CloseAnalysis(doc);
}

// The numeric output reads the names as it writes them rather than a copy of
// them all: they are the list's, node by node, subcircuit nodes included.
TEST_F(AnalysisStart, OperatingPointNamesReadAsWrittenAreThoseOfTheList) {
    const char* decks[] = {
        "deck\nV1 IN 0 1\nR1 IN 2 1k\nR2 2 0 1k\n.END\n",
        "deck\nV1 IN 0 1\nX1 IN 0 SUB\n.SUBCKT SUB A B\nR1 A M 1\nR2 M B 1\n.ENDS\n.END\n",
    };
    for (const char* deck : decks) {
        if (document_) {
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
        CCTDoc* doc = Load(deck, false);
        ASSERT_EQ(RunAnalysis(doc, 0), 0) << deck << LastMessageText();
        const std::vector<double> solution(16, 1.0);
        const OperatingPointData listed = CollectOperatingPoint(doc, solution);
        // The third argument asks for names on demand: nodeNames stays empty and nodeNameOf(i)
        // gives the name belonging to nodeVoltages[i].
        const OperatingPointData read = CollectOperatingPoint(doc, solution, true);
        ASSERT_TRUE(read.nodeNameOf) << deck;
        EXPECT_TRUE(read.nodeNames.empty());
        // The sizes must agree before the loop, since its index is used for both results.
        ASSERT_EQ(read.nodeVoltages.size(), listed.nodeNames.size()) << deck;
        for (size_t i = 0; i < listed.nodeNames.size(); ++i) EXPECT_EQ(read.nodeNameOf(i), listed.nodeNames[i]) << deck << i;
        CloseAnalysis(doc);
    }
}

}  // namespace

namespace {

TEST_F(AnalysisStart, CompileWarningsGoIntoTheNumericOutputAtTheStartAndTheUserIsTold) {
    CCTDoc* doc =
        Load("deck\nV1 IN 0 1\nR1 IN 0 1k\nD1 IN 0 DM\n.MODEL DM D (IS=1E-14 FOO=2)\n.OPTIONS BAR=1\n.END\n", true);
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    // However many warnings there are, the user gets a single message pointing to the numeric
    // output, and the details stand in the file.
    EXPECT_EQ(shown_, (std::vector<int>{kMsgCheckNumericOutput}));
    const std::string text = twtest::ReadWholeFile(dir_.File("amp.TNO"));
    EXPECT_NE(text.find("\r\nWarnings\r\n========\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning unknown parameter FOO in model DM.\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning unknown .options parameter BAR.\r\n"), std::string::npos) << text;
    EXPECT_NE(ActiveLimitsDialog(), nullptr);

    // A clean circuit says nothing.
    CloseAnalysis(doc);
    shown_.clear();
    ReleaseSpiceReader(document_.get());
    ReleaseDefineTable(document_.get());
    doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", true);
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    EXPECT_TRUE(shown_.empty());
}

// Off-screen (the command line, a batch) a parameter the model type does not
// have is told as the run starts, once for its model however many parts use
// it, naming the parameter, the model and the model's line; so is an option
// name the options do not have, with its statement's line. The run goes on.
TEST_F(AnalysisStart, AHiddenRunTellsEachUnknownParameterOnceWithItsLine) {
    std::vector<std::string> told;
    // Takes over from the fixture's reporter for this test. Each entry is the message class, the
    // formatted text, and the context after a bar, so one comparison covers all three.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        char text[512];
        FormatMessageArgs(text, sizeof text, r.format(), r.args());
        told.push_back(std::string(1, r.messageClass()) + " " + text + "|" + (r.context() ? r.context() : ""));
        return 0;
    });
    CCTDoc* doc = Load(
        "deck\nV1 D 0 15\nJ1 D 0 0 JX\nJ2 D 0 0 JX\nJ3 D 0 0 JX\n"
        ".MODEL JX NJF (VTO=-2 BETA=1E-3 B=1.5)\n.MODEL JY NJF (VTO=-1)\n.OPTIONS ACCT BAR=1 RELTOL=1m\n.END\n",
        true);
    AnalysisStartMode mode;
    mode.hidden = true;
    ASSERT_EQ(RunAnalysis(doc, 0, mode), 0) << LastMessageText();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "W Unknown .options parameter BAR.|File:\t" + dir_.File("amp.ckt") + "\nLine:\t8\n");
    EXPECT_EQ(told[1], "W Unknown parameter B in model JX.|File:\t" + dir_.File("amp.ckt") + "\nLine:\t6\n");
    CloseAnalysis(doc);
}

}  // namespace

namespace {

// The text page is handed over as a string the caller must free, so it is copied first and then
// released. A missing page gives an empty string.
std::string PageText(CCTDoc* doc) {
    char* stored = CopyTextPageText(doc, 0);
    std::string text = stored ? stored : "";
    FreeString(&stored);
    return text;
}

// A SPICE text's statements are the stored form of its limits: only limits the
// user changed may rewrite them. A run alone leaves the text byte for byte and
// the document unmodified, whatever order and form the statements had.
TEST_F(AnalysisStart, ClosingAnAnalysisRewritesTheTextOnlyForChangedLimits) {
    const char* decks[] = {
        "deck\n.TEMP 27 85\nV1 IN 0 1\n.PRINT TRAN V(IN)\nR1 IN 0 1k\n.TRAN 1n 100n\n.END\n",
        "deck\r\n.tran 1n 100n\r\nV1 IN 0 1\r\nR1 IN 0 1k\r\n.PLOT TRAN V(IN) 0,5\r\n.END\r\n",
        "deck\nV1 IN 0 1\nR1 IN 0 1k\n.STEP V1 1 2 1\n.END",
    };
    for (const char* deck : decks) {
        for (int kind = 0; kind <= 2; ++kind) {
            if (document_) {
                ReleaseSpiceReader(document_.get());
                ReleaseDefineTable(document_.get());
            }
            CCTDoc* doc = Load(deck, false);
            ASSERT_EQ(RunAnalysis(doc, kind), 0) << deck << LastMessageText();
            ASSERT_NE(ActiveLimitsDialog(), nullptr);
            // Pressing OK stores every field again with the value it already had, which must not
            // count as a change.
            ActiveLimitsDialog()->PressButton(platform::dlgid::Ok);
            CloseAnalysis(doc);
            EXPECT_EQ(PageText(doc), deck) << kind;
            EXPECT_FALSE(doc->IsModified()) << deck << kind;
        }
    }
    // A changed limit writes the statements of the analysis again.
    CCTDoc* doc = document_.get();
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    // The document is still the last deck, which has no .TRAN statement, so the point count is the
    // default 51. That makes 50 steps over 5u, or 100n each, and gives the statement ".TRAN 100N
    // 5u".
    ActiveLimitsDialog()->SetText(kIdLimitField + 0, "5u");
    ActiveLimitsDialog()->PressButton(platform::dlgid::Ok);
    CloseAnalysis(doc);
    EXPECT_NE(PageText(doc).find(".TRAN 100N 5u"), std::string::npos) << PageText(doc);
    EXPECT_TRUE(doc->IsModified());
}

// The solver's fall-backs are the user's choice: the run an analysis opens
// takes each one as the preferences hold it, not the engine's defaults.
TEST_F(AnalysisStart, TheOpenedRunTakesTheSolverFallBacksFromThePreferences) {
    Preferences& p = Prefs();
    // The preferences are shared by the whole program, so the old values are kept in this order
    // and put back at the end.
    const int32_t saved[] = {p.gminStepping, p.convergenceAssist, p.timeRangeWarning};
    for (int32_t on : {0, 1}) {
        p.gminStepping = on;
        // Set opposite to the other two, so that swapping it with one of them is noticed. Over
        // both passes each preference is seen on and off, which no fixed default could match.
        p.convergenceAssist = !on;
        p.timeRangeWarning = on;
        CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", false);
        ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
        ASSERT_NE(analysis::ShownSession(), nullptr);
        const SolverPolicy& policy = analysis::ShownSession()->engine.Policy;
        EXPECT_EQ(policy.gminStepping, on != 0);
        EXPECT_EQ(policy.convergenceAssist, on == 0);
        EXPECT_EQ(policy.timeRangeWarning, on != 0);
        ExitAnalysis(doc, true);
    }
    p.gminStepping = saved[0];
    p.convergenceAssist = saved[1];
    p.timeRangeWarning = saved[2];
}

}  // namespace

namespace {

// The set-up of a drawn circuit that was never saved: the analysis the user
// opened on it, its limits and curve rows changed, is written by the next
// save and read back from the file, whatever route started it.
TEST_F(AnalysisStart, TheSetUpOfAnAnalysisOpenedOnANewCircuitIsSavedAndReadBack) {
    InstallCircuitDocument();
    // This document is not the fixture's, so the test itself has to end the analysis and clear the
    // run context before destroying it.
    auto fresh = std::make_unique<CCirDoc>();
    CCirDoc* doc = fresh.get();
    ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
    CAnalysisLimitsDlg* limits = ActiveLimitsDialog();
    ASSERT_NE(limits, nullptr);
    limits->SetText(kIdLimitField + 0, "5u");
    limits->SetText(kIdLimitField + 1, "1n");
    limits->SetText(LimitsCellId(0, 2), "v(OUT)*2");
    limits->SetText(LimitsCellId(0, 4), "4,-4");
    // Stores the typed fields without pressing OK; the exit that follows abandons the analysis,
    // but the stored set-up remains in the document.
    limits->StoreFields();
    ExitAnalysis(doc, true);
    ClearRunContext();
    const std::string path = dir_.File("drawn.cir");
    ASSERT_EQ(SaveCircuitFile(doc, path.c_str(), kCirVersion801), 0);
    // The original is destroyed before the file is read, so the values checked below can come from
    // the file alone.
    fresh.reset();

    auto reopened = std::make_unique<CCirDoc>();
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent;
    ASSERT_EQ(ReadCircuitFile(reopened.get(), file, path.c_str(), true), 0);
    file.Close();
    const AnalysisSettings* read = CircuitAnalysisSettings(reopened.get());
    ASSERT_NE(read, nullptr) << twtest::ReadWholeFile(path);
    const AnalysisKindSettings& back = read->kinds[0];
    EXPECT_EQ(back.present, 1);
    EXPECT_STREQ(back.limits[0], "5u");
    EXPECT_STREQ(back.limits[1], "1n");
    ASSERT_FALSE(back.curves.empty());
    EXPECT_STREQ(back.curves[0]->yExpression, "v(OUT)*2");
    EXPECT_STREQ(back.curves[0]->yRange, "4,-4");
    // The kind takes the program's numeric output switches with it.
    EXPECT_EQ(back.numOutWrite[kIncludeNumericOutput], Prefs().numericOutput[kIncludeNumericOutput]);
    // A kind never opened stays out of the file.
    EXPECT_EQ(read->kinds[1].present, 0);
}

}  // namespace

namespace {

// An analysis opened and left without a run (abandoned as another circuit
// opens, or closed) writes no numeric output: the one of an earlier run keeps
// every byte.
TEST_F(AnalysisStart, AnAnalysisLeftWithoutARunKeepsTheEarlierNumericOutput) {
    const std::string output = dir_.File("amp.TNO");
    const std::string earlier = "The output of an earlier run.\r\n";
    for (const bool abandon : {true, false}) {
        // Written afresh in each pass, so the second does not depend on what the first left. The
        // file is not empty before the start, and neither the start nor either way of ending may
        // truncate or remove it.
        dir_.Write("amp.TNO", earlier);
        CCTDoc* doc = Load("deck\nV1 IN 0 1\nR1 IN 0 1k\n.END\n", true);
        ASSERT_EQ(RunAnalysis(doc, 0), 0) << LastMessageText();
        ExitAnalysis(doc, abandon);
        ClearRunContext();
        EXPECT_EQ(twtest::ReadWholeFile(output), earlier) << (abandon ? "abandoned" : "closed");
        ReleaseSpiceReader(doc);
        ReleaseDefineTable(doc);
    }
    EXPECT_TRUE(shown_.empty()) << (texts_.empty() ? "" : texts_[0]);
}

}  // namespace
