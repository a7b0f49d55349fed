// .WARNING statements: reading, firing during a run, the boxes on the
// schematic and the styles the circuit file keeps.

#include "compiler/warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/ctdoc.h"
#include "expr/runstate.h"
#include "expr/runvars.h"
#include "tests/support/tempdir.h"

namespace {

// Holds one document per test and drives it the way a run does: statements are parsed, their
// expressions compiled, time points evaluated and the result reported as boxes. The solver's
// analysis kind and the time live in a run state outside the fixture, so they are put back
// afterwards.
class WarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCircuitDocument();
        InstallWarningSection();
        ASSERT_NE(GetCompiledCircuit(&doc_), nullptr);
        // Saved before it is overwritten, because the run state outlives this test and TearDown
        // has to restore it.
        previousKind_ = CurrentRunState().solver.AnalysisKind;
        CurrentRunState().solver.AnalysisKind = 0;
    }
    void TearDown() override {
        CurrentRunState().solver.AnalysisKind = previousKind_;
        CurrentRunState().vars.time = 0;
        ReleaseDefineTable(&doc_);
    }

    // Parses one statement as if it came from a text line, and returns the parser's result
    // unchanged so that tests can check failures as well.
    int Parse(const char* text) {
        StatementSource source{kSourceTextLine, 1, 0, 0};
        return ParseWarningStatement(&doc_, text, source);
    }
    CircuitWarnings& Warnings() { return *GetCircuitWarnings(&doc_); }

    // Runs the time points through the warnings as a transient would.
    void Run(const std::vector<double>& times) {
        // Clearing the marks first lets a warning that fired in an earlier run fire again in this
        // one.
        ClearWarningMarks(&doc_);
        for (double t : times) {
            // EvaluateWarnings takes no time argument. The conditions read T from the run state,
            // so it has to be set before each call.
            CurrentRunState().vars.time = t;
            // A fatal assertion in a helper leaves only the helper: the report below is skipped,
            // but the calling test continues.
            ASSERT_EQ(EvaluateWarnings(&doc_), 0);
        }
        // Boxes are made here, after the last time point, and not at the moment a condition
        // becomes true.
        ReportWarnings(&doc_, 0);
    }
    // Walks the pool's list and keeps the entries flagged as warning boxes, leaving out items with
    // a negative type. The pointers refer to objects in the document, and a later run can remove
    // those, so fetch the list again after each run.
    std::vector<GridTextObject*> Boxes() {
        std::vector<GridTextObject*> boxes;
        for (PoolItem* item = doc_.gridTexts.first; item; item = item->next) {
            auto* g = static_cast<GridTextObject*>(item);
            if (item->type >= 0 && (g->flags & kGridTextWarningBox)) boxes.push_back(g);
        }
        return boxes;
    }

    CCirDoc doc_;
    int previousKind_ = -1;
};

// With one quoted string the statement has a message and an empty title; with two, the first is
// the title. A comma ends the condition only outside parentheses and braces, so "MAX(T,{1,2})>2 ,
// T" splits into that whole condition and the report "T", without the blanks around the comma.
TEST_F(WarningsTest, StatementsAreReadIntoTitleMessageConditionAndReport) {
    struct Case {
        const char* text;
        int result;
        int message;  // shown message id, 0 none
        // Null here means that no record is compared for the row, either because the statement
        // fails or because it is not a .WARNING statement. The latter gives result 0 and no
        // message.
        const char* title;
        const char* body;
        const char* condition;
        const char* report;
    };
    const Case cases[] = {
        {".WARNING \"Overheat\" T>1m", 0, 0, "", "Overheat", "T>1m", ""},
        {".warning \"Limits\", \"Too hot\\nCheck R1\", T>1m, 2*T", 0, 0, "Limits", "Too hot\r\nCheck R1", "T>1m",
         "2*T"},
        {".WARNING \"m\" MAX(T,{1,2})>2 , T", 0, 0, "", "m", "MAX(T,{1,2})>2", "T"},
        {".WARNING Overheat T>1", kResultShown, kMsgMissingQuotes, nullptr, nullptr, nullptr, nullptr},
        {".WARNING \"Overheat T>1", kResultShown, kMsgMissingQuotes, nullptr, nullptr, nullptr, nullptr},
        {".WARNING \"Overheat\"  ", kResultShown, kMsgMissingExpression, nullptr, nullptr, nullptr, nullptr},
        {".WARNINGS \"x\" T>1", 0, 0, nullptr, nullptr, nullptr, nullptr},
        {".PARAM X=1", 0, 0, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Records add up from one Parse to the next, so they are freed for each row to make the
        // count of exactly one meaningful.
        FreeWarningRecords(&doc_);
        ClearLastMessage();
        EXPECT_EQ(Parse(c.text), c.result) << c.text;
        EXPECT_EQ(LastMessageId(), c.message) << c.text;
        if (!c.title) continue;
        ASSERT_EQ(Warnings().records.size(), 1u) << c.text;
        const WarningRecord& r = *Warnings().records[0];
        EXPECT_EQ(r.title, c.title) << c.text;
        EXPECT_EQ(r.message, c.body) << c.text;
        // The expressions are still plain text at this point; parsing does not compile them. The
        // report text is also kept in a field of its own, from which the box can quote it.
        EXPECT_EQ(r.condition.pendingText, c.condition) << c.text;
        EXPECT_EQ(r.report.pendingText, c.report) << c.text;
        EXPECT_EQ(r.reportText, c.report) << c.text;
    }
    // The table does not check that a longer keyword leaves nothing behind, so this confirms that
    // ".WARNINGS" adds no record although its result is 0.
    FreeWarningRecords(&doc_);
    EXPECT_EQ(Parse(".WARNINGS \"x\" T>1"), 0);
    EXPECT_TRUE(Warnings().records.empty());
}

TEST_F(WarningsTest, AWarningFiresOnceAndShowsOneBoxPerTitle) {
    ASSERT_EQ(Parse(".WARNING \"Overheat\" T>1m"), 0);
    ASSERT_EQ(Parse(".WARNING \"Limits\", \"Too hot\\nCheck R1\" T>=2m, 2*T"), 0);
    ASSERT_EQ(Parse(".WARNING \"Limits\", \"Late\" T>3m"), 0);
    ASSERT_EQ(Parse(".WARNING \"Never\" T>1"), 0);
    // Parsing leaves the conditions as text, so they are compiled before the first run evaluates
    // them.
    ASSERT_EQ(CompileWarningExpressions(&doc_, 0), 0);

    // The first condition holds from 1.5m, the second from 2m and the third from 3.5m, while the
    // fourth needs more than a second and is never met.
    Run({0, 0.5e-3, 1.5e-3, 2e-3, 2.5e-3, 3.5e-3, 4e-3});
    const auto& records = Warnings().records;
    EXPECT_TRUE(records[0]->fired);
    EXPECT_DOUBLE_EQ(records[0]->reportedValue, 1.5e-3);  // the first point past the limit, not a later one
    EXPECT_DOUBLE_EQ(records[1]->reportedValue, 4e-3);    // the report expression at the moment it fired
    EXPECT_FALSE(records[3]->fired);

    auto boxes = Boxes();
    // Three warnings fired, but the two titled "Limits" share a box, with one line added for each.
    // A warning without a title goes under "Warning:".
    ASSERT_EQ(boxes.size(), 2u);
    std::vector<std::string> texts;
    for (GridTextObject* box : boxes) texts.push_back(box->text);
    // Sorted so that the check does not depend on the order in which boxes lie in the pool.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Limits\r\nToo hot\r\nCheck R1 at 2*T=4m\r\nLate at T=3.5m",
                                               "Warning:\r\nOverheat at T=1.5m"}));

    // The user moves a box; the next run takes it away and puts it back there.
    GridTextObject* limits = boxes[0]->text[0] == 'L' ? boxes[0] : boxes[1];
    limits->x = 40;
    limits->y = 50;
    // At 1m the condition T>1m is still false, because the comparison is strict, so this run fires
    // nothing.
    Run({0, 1e-3});
    EXPECT_TRUE(Boxes().empty());  // nothing fired: the old boxes are gone
    // The box was gone for a whole run, so its position must have been remembered apart from the
    // box itself.
    Run({0, 5e-3});
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (GridTextObject* box : boxes) {
        if (box->text[0] != 'L') continue;
        EXPECT_EQ(box->x, 40);
        EXPECT_EQ(box->y, 50);
    }
}

// A style belongs to a title and not to a statement record, so it outlives the records and has to
// be pruned separately. The test follows it from there through a saved file into a second
// document.
TEST_F(WarningsTest, StylesOfUsedTitlesSurviveSaveAndOpen) {
    ASSERT_EQ(Parse(".WARNING \"A\", \"m\" T>1"), 0);
    ASSERT_EQ(Parse(".WARNING \"B\", \"m\" T>1"), 0);
    ASSERT_EQ(Warnings().styles.size(), 2u);
    EXPECT_EQ(Warnings().styles[1].y, 15);  // stacked below the first
    Warnings().styles[0].x = 7;
    Warnings().styles[0].style.fillColor = 3;

    // A title no statement uses any more loses its entry at the end of a compile.
    FreeWarningRecords(&doc_);
    ASSERT_EQ(Parse(".WARNING \"A\", \"m\" T>1"), 0);
    PruneWarningStyles(&doc_);
    // Pruning empties the title but leaves the entry in its place. The saved file then has no
    // entry for it, and the reopened document has a single style.
    EXPECT_EQ(Warnings().styles[1].title, "");

    twtest::TempDir dir("warnings");
    const std::string path = dir.Path() + "/w.cir";
    ASSERT_EQ(SaveCircuitFile(&doc_, path.c_str(), kCirVersion801), 0);
    // Opened in binary mode so that the CR LF pairs in the file reach the comparison below
    // unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // The grid line holds x and y: the 7 set above and the untouched 13 that the first title was
    // given.
    EXPECT_NE(saved.str().find("[Warning]\r\nTitle=A\r\nGrid=7,13\r\n"), std::string::npos) << saved.str();
    EXPECT_EQ(saved.str().find("Title=B"), std::string::npos);

    CCirDoc copy;
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent;
    ASSERT_EQ(ReadCircuitFile(&copy, file, path.c_str(), true), 0);
    file.Close();
    CircuitWarnings* read = GetCircuitWarnings(&copy);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->styles.size(), 1u);
    EXPECT_EQ(read->styles[0].title, "A");
    EXPECT_EQ(read->styles[0].x, 7);
    EXPECT_EQ(read->styles[0].y, 13);
    EXPECT_EQ(read->styles[0].style.fillColor, 3);
    // TearDown releases the define table of the fixture's document only, so this second document
    // needs its own call.
    ReleaseDefineTable(&copy);
}

}  // namespace
