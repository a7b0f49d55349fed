// Analysis statements of SPICE text read into the analysis limits, the output
// statements into curve rows and watch lists, and the .TR time-step table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/analysisstmts.h"
#include "compiler/outputstmts.h"
#include "compiler/statements.h"
#include "compiler/stmtstate.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "expr/runstate.h"
#include "tests/compiler/setup_fixture.h"

namespace {

// Feeds single SPICE statements to their handlers and checks what they leave in the document:
// limits, sweep types, step records, curve rows and watch lists. Run passes a statement with a
// context pointing at the fixture's own document; Kind and State then read the results back from
// it. Kind 0 holds the transient settings, 1 those of AC and noise, 2 those of DC. Results outlive
// a statement, so tests start a new deck with BeginAnalysisStatements, after SetAnalysisKind where
// the current kind decides what is kept. The messages checked are those of the last Run.
class CompStatementsTest : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        // The base set-up comes first; the context then borrows the document, which text_ owns, so
        // the handlers work on this document through a plain pointer.
        text_ = std::make_unique<CCTDoc>(2);
        context_.document = text_.get();
    }
    void TearDown() override {
        // The define table is looked up through the document, so it has to go while the document
        // still exists.
        ReleaseDefineTable(text_.get());
        text_.reset();
        SetupFixture::TearDown();
    }
    // Runs a handler on a copy of the statement; the ids shown are in shown_.
    int Run(StatementHandler handler, const char* statement) {
        // Handlers take a writable buffer, and this one dies when Run returns. Whatever a test
        // reads afterwards must therefore be held by the document and not point into the
        // statement.
        std::string copy = statement;
        shown_.clear();
        return handler(context_, copy.data());
    }
    AnalysisKindSettings& Kind(int kind) { return *AnalysisKindOf(text_.get(), kind); }
    // An unset limit is a null pointer. Giving it a text of its own lets a table expect it, and
    // keeps it apart from a limit that is set but empty.
    static std::string Text(const char* text) { return text ? text : "<null>"; }
    StatementState& State() { return *GetStatementState(text_.get()); }

    std::unique_ptr<CCTDoc> text_;
    SpiceStatementContext context_;
};

TEST_F(CompStatementsTest, AnalysisStatementsFillTheLimitsOfTheirKind) {
    struct Check {
        int kind;
        int slot;
        const char* text;
    };
    // Only the slots listed in checks are compared, so a case says nothing about the other limits
    // its statement may set.
    struct Case {
        const char* statement;
        StatementHandler handler;
        std::vector<Check> checks;
    };
    // Ranges are stored end first, then start, then step: 0 to 5 by 0.1 becomes "5,0,0.1". Counts
    // include both ends: 100N/1N + 1 = 101, six decades of 10 give 61, ten octaves of 10 give 101.
    // A step that misses the end is rounded down, so 0 to 1 by 0.3 has the 4 points 0, 0.3, 0.6
    // and 0.9. A decade sweep from 0 has no finite count and leaves the slot null. DEC with 10
    // points stores the ratio 10^(1/10) as its step.
    const Case cases[] = {
        {".TRAN 1N 100N", ReadTranStatement, {{0, kTranRange, "100N"}, {0, kTranPoints, "101"}}},
        {".TRAN 1N 100N 10N 1P", ReadTranStatement, {{0, kTranRange, "100N"}, {0, kTranMaxStep, "1P"}}},
        {".TRAN 2N 100N 0", ReadTranStatement, {{0, kTranRange, "100N"}, {0, kTranPoints, "51"}}},
        // A step or end naming a parameter not read yet: the run works the points out.
        {".TRAN {TSTEP} 100N", ReadTranStatement, {{0, kTranPoints, "(100N)/({TSTEP})+1"}}},
        {".TRAN 1N {TEND}", ReadTranStatement, {{0, kTranRange, "{TEND}"}, {0, kTranPoints, "({TEND})/(1N)+1"}}},
        {".AC DEC 10 1 1MEG", ReadAcStatement, {{1, kAcRange, "1MEG,1"}, {1, kAcPoints, "61"}}},
        {".AC OCT 10 1 1024", ReadAcStatement, {{1, kAcPoints, "101"}}},
        {".AC LIN 101 1K 101K", ReadAcStatement, {{1, kAcRange, "101K,1K"}, {1, kAcPoints, "101"}}},
        {".AC DEC 10 0 1K", ReadAcStatement, {{1, kAcRange, "1K,0"}, {1, kAcPoints, "<null>"}}},
        {".DC V1 0 5 0.1", ReadDcStatement, {{2, kDcRange1, "5,0,0.1"}, {2, kDcName1, "V1"}, {2, kDcPoints, "51"}}},
        {".DC VIN -2 2 0.1", ReadDcStatement, {{2, kDcPoints, "41"}}},
        {".DC VIN 0 1 0.3", ReadDcStatement, {{2, kDcPoints, "4"}}},
        {".DC V1 0 {GAIN} 1", ReadDcStatement, {{2, kDcRange1, "{GAIN},0,1"}, {2, kDcName1, "V1"}}},
        {".DC V1 {LOW + 1} 5 { STEP }", ReadDcStatement, {{2, kDcRange1, "5,{LOW+1},{STEP}"}}},
        {".DC V1 0 5 0.1 V2 0 1 0.5",
         ReadDcStatement,
         {{2, kDcRange1, "5,0,0.1"}, {2, kDcRange2, "1,0,0.5"}, {2, kDcName2, "V2"}}},
        {".DC NPN QN(BF) 50 150 10", ReadDcStatement, {{2, kDcName1, "NPN QN(BF)"}, {2, kDcRange1, "150,50,10"}}},
        {".DC PARAM X LIST 1, 2 3", ReadDcStatement, {{2, kDcName1, "PARAM X"}, {2, kDcRange1, "1,2,3"}}},
        {".DC DEC I1 1 1K 10", ReadDcStatement, {{2, kDcRange1, "1K,1,1.258925411794167"}}},
        {".NOISE V(5,6) V1 10", ReadNoiseStatement, {{1, kAcNoiseOutput, "5,6"}, {1, kAcNoiseInput, "V1"}}},
        {".NOISE V([OUT]) VIN", ReadNoiseStatement, {{1, kAcNoiseOutput, "OUT"}, {1, kAcNoiseInput, "VIN"}}},
        {".TEMP 27 50 -40",
         ReadTempStatement,
         {{0, kTranTemperature, "27,50,-40"}, {1, kAcTemperature, "27,50,-40"}, {2, kDcTemperature, "27,50,-40"}}},
    };
    for (const Case& c : cases) {
        // Each case starts a new deck, so that a limit stored by the case before it cannot pass
        // for a result of this one.
        BeginAnalysisStatements(text_.get());
        ASSERT_EQ(Run(c.handler, c.statement), 0) << c.statement;
        for (const Check& check : c.checks)
            EXPECT_EQ(Text(Kind(check.kind).limits[check.slot]), check.text) << c.statement;
    }
    BeginAnalysisStatements(text_.get());
    Run(ReadAcStatement, ".AC LIN 10 1 1K");
    EXPECT_EQ(Kind(1).sweepType, kSweepLinear);
    // The two sources of a nested .DC keep separate sweep types: the list belongs to V1, the
    // linear sweep to V2.
    Run(ReadDcStatement, ".DC V1 LIST 1 2 V2 0 1 0.5");
    EXPECT_EQ(Kind(2).sweepType, kSweepList);
    EXPECT_EQ(Kind(2).sweep2Type, kSweepLinear);
    Run(ReadTempStatement, ".TEMP 0");
    EXPECT_EQ(Kind(1).temperatureType, 1);
}

// A .TRAN start time is where printing starts; the run starts at 0. A start
// the run cannot take stays in the range, where the run refuses it.
TEST_F(CompStatementsTest, TranStartIsThePrintStart) {
    // Only a start after 0 and before the end becomes the print start, with the range reduced to
    // the end time. At 100N, equal to the end, or at -1N it is stored as the second part of the
    // range and the print start stays empty.
    const struct {
        const char* statement;
        const char* range;
        const char* printStart;
    } cases[] = {
        {".TRAN 1N 100N 10N", "100N", "10N"},    {".TRAN 1N 100N 10N 1P UIC", "100N", "10N"},
        {".TRAN 1N 100N 0 1P", "100N", ""},      {".TRAN 1N 100N", "100N", ""},
        {".TRAN 1N 100N 100N", "100N,100N", ""}, {".TRAN 1N 100N -1N", "100N,-1N", ""},
    };
    for (const auto& c : cases) {
        BeginAnalysisStatements(text_.get());
        Kind(0).deckPrintStart = "5N";  // a start left from an earlier statement
        ASSERT_EQ(Run(ReadTranStatement, c.statement), 0) << c.statement;
        EXPECT_EQ(Text(Kind(0).limits[kTranRange]), c.range) << c.statement;
        // The rows expecting an empty text also prove that the handler clears the 5N set above,
        // even when the statement gives no start.
        EXPECT_EQ(Kind(0).deckPrintStart, c.printStart) << c.statement;
    }
}

// The Limits' count is at least five; a deck asking for one to four points
// keeps its own count so that no rows are interpolated between them (nor one
// point repeated).
TEST_F(CompStatementsTest, FewDeckPointsKeepTheirCount) {
    struct Case {
        const char* statement;
        StatementHandler handler;
        int kind;
        int count;
    };
    // A count of 0 means that the deck's own count is not kept. From 1 to 2 by 0.5 there are 3
    // points, which are kept; five linear points already reach the minimum and give 0. Equal start
    // and end make one point, for the decade sweep too, whatever its points per decade.
    const Case cases[] = {
        {".AC LIN 3 1K 3K", ReadAcStatement, 1, 3},  {".AC LIN 4 1K 4K", ReadAcStatement, 1, 4},
        {".AC LIN 5 1K 5K", ReadAcStatement, 1, 0},  {".AC DEC 3 1K 10K", ReadAcStatement, 1, 0},
        {".DC V1 1 2 0.5", ReadDcStatement, 2, 3},   {".DC V1 1 2 1", ReadDcStatement, 2, 2},
        {".DC VIN -2 2 0.1", ReadDcStatement, 2, 0}, {".DC V1 10 10 1", ReadDcStatement, 2, 1},
        {".AC LIN 1 1K 1K", ReadAcStatement, 1, 1},  {".AC DEC 10 1K 1K", ReadAcStatement, 1, 1},
    };
    for (const Case& c : cases) {
        BeginAnalysisStatements(text_.get());
        Kind(c.kind).deckPointCount = 7;  // a count left from an earlier statement
        ASSERT_EQ(Run(c.handler, c.statement), 0) << c.statement;
        EXPECT_EQ(Kind(c.kind).deckPointCount, c.count) << c.statement;
        // PointCount returns the deck's count when there is one and otherwise its argument, here
        // the minimum of five.
        EXPECT_EQ(Kind(c.kind).PointCount(5), c.count ? c.count : 5) << c.statement;
    }
}

TEST_F(CompStatementsTest, ValuesTheAnalysisCannotTakeAreRefusedNotReplaced) {
    struct Case {
        const char* statement;
        StatementHandler handler;
        int message;  // 0: taken
    };
    // The cases sit on both sides of each border. A maximum step of 0 is taken but a step of 0 is
    // not; a .DC step may be negative but not zero; -273.15 degrees is taken and -273.16 refused.
    // {0/0} has a value that is no number and is refused, while {TSTEP} has no value yet and is
    // left to the run.
    const Case cases[] = {
        {".TRAN -1N 1U", ReadTranStatement, 10955},
        {".TRAN 0 1U", ReadTranStatement, 10955},
        {".TRAN 1N 1U 0 -1P", ReadTranStatement, 10955},
        {".TRAN 1N 1U 0 0", ReadTranStatement, 0},  // no maximum step
        // A step that is no number never leaves the default count in its place.
        {".TRAN NAN 1U", ReadTranStatement, 10955},
        {".TRAN FOO 1U", ReadTranStatement, 10955},
        {".TRAN {0/0} 1U", ReadTranStatement, 10955},
        {".TRAN {TSTEP} 1U", ReadTranStatement, 0},  // a parameter the run reads
        {".DC V1 0 1 0", ReadDcStatement, 10956},
        {".DC V1 0 1 0.1 V2 0 1 0", ReadDcStatement, 10956},
        {".DC DEC V1 1 10 0", ReadDcStatement, 10956},
        {".DC V1 0 1 -0.1", ReadDcStatement, 0},
        {".AC DEC 0 1 1MEG", ReadAcStatement, 10957},
        {".AC LIN -5 1 1K", ReadAcStatement, 10957},
        // A sweep .AC does not have is refused, not read as the count; the
        // count alone in its place is taken.
        {".AC LIST 1 10 100", ReadAcStatement, 10959},
        {".AC POI 3 1 10 100", ReadAcStatement, 10959},
        {".AC 101 1 1K", ReadAcStatement, 0},
        {".AC DEC LIST 1 1K", ReadAcStatement, 10957},
        {".AC DEC {NPTS} 1 1MEG", ReadAcStatement, 0},  // a parameter the run reads
        {".TEMP -1000", ReadTempStatement, 10958},
        {".TEMP 27 -273.16", ReadTempStatement, 10958},
        {".TEMP -273.15", ReadTempStatement, 0},
    };
    for (const Case& c : cases) {
        BeginAnalysisStatements(text_.get());
        EXPECT_EQ(Run(c.handler, c.statement), c.message ? kResultShown : 0) << c.statement;
        // Comparing the whole list demands exactly one message for a refused statement and none
        // for one that is taken.
        EXPECT_EQ(shown_, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.statement;
    }
}

TEST_F(CompStatementsTest, TranUicAndOperatingPointOptions) {
    // UIC is recognised after the end time, after the start and after the maximum step, so it must
    // not be taken for one of those optional values.
    for (const char* statement : {".TRAN 1N 100N UIC", ".TRAN 1N 100N 0 UIC", ".TRAN 1N 100N 0 10P UIC"}) {
        BeginAnalysisStatements(text_.get());
        // A new deck has the operating point switched on. Without this check the later test for
        // cleared flags could pass on flags that were never set.
        EXPECT_NE(Kind(0).optionWord & kRunOperatingPoint, 0);
        ASSERT_EQ(Run(ReadTranStatement, statement), 0);
        EXPECT_TRUE(UseInitialConditionsRequested(text_.get())) << statement;
        EXPECT_EQ(Kind(0).optionWord & (kRunOperatingPoint | kRunOperatingPointOnly), 0) << statement;
    }
    BeginAnalysisStatements(text_.get());
    EXPECT_FALSE(UseInitialConditionsRequested(text_.get()));
    // With no .TRAN read since the deck began, finishing turns the transient kind into an
    // operating point run only.
    FinishAnalysisStatements(text_.get(), true);
    EXPECT_NE(Kind(0).optionWord & kRunOperatingPointOnly, 0);
    // The flag set by the finish above would still be there, as no new deck is begun; clearing the
    // word by hand makes the last check depend on the .TRAN that follows.
    Kind(0).optionWord = 0;
    Run(ReadTranStatement, ".TRAN 1N 100N");
    FinishAnalysisStatements(text_.get(), true);
    EXPECT_EQ(Kind(0).optionWord & kRunOperatingPointOnly, 0);
    EXPECT_EQ(Run(ReadTranStatement, ".TRAN 1N"), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10941});
}

TEST_F(CompStatementsTest, StepRecordsOfTheCurrentKind) {
    // .STEP has no word for its analysis, so its records go to the current kind, which is chosen
    // before the statements are read.
    SetAnalysisKind(0);
    BeginAnalysisStatements(text_.get());
    ASSERT_EQ(Run(ReadStepStatement, ".STEP RES RLOAD(R) 1K 10K 1K"), 0);
    ASSERT_EQ(Run(ReadStepStatement, ".STEP PARAM X LIST 1 2  3"), 0);
    ASSERT_EQ(Run(ReadStepStatement, ".STEP DEC R1 1 1K 10 ;$TWE R"), 0);
    ASSERT_EQ(Run(ReadStepStatement, ".STEP TEMP 0 100 25"), 0);
    // This pointer is also used after further statements are read, which relies on the records
    // staying where they are.
    const StepVariable* steps = Kind(0).steps;
    EXPECT_EQ(steps[0].flags, kStepOn | kStepLinear | kStepModel);
    // The parameter in parentheses is split off: "RES RLOAD(R)" gives the name "RES RLOAD" in text
    // 0 and "R" in text 1. Text 2 takes the start or the whole list, text 4 the step, or the ratio
    // of a log sweep.
    EXPECT_EQ(Text(steps[0].texts[0]), "RES RLOAD");
    EXPECT_EQ(Text(steps[0].texts[1]), "R");
    EXPECT_EQ(Text(steps[0].texts[4]), "1K");
    EXPECT_EQ(steps[1].flags, kStepOn | kStepSymbolic | kStepList);
    EXPECT_EQ(Text(steps[1].texts[0]), "X");
    EXPECT_EQ(Text(steps[1].texts[2]), "1,2,3");
    EXPECT_EQ(steps[2].flags, kStepOn | kStepLog | kStepComponent);
    // R1 has no parentheses; its parameter R comes from the ";$TWE R" tail of the statement.
    EXPECT_EQ(Text(steps[2].texts[1]), "R");
    EXPECT_EQ(Text(steps[2].texts[4]), "1.258925411794167");
    // TEMP sets none of the model, component and symbolic flags, which leaves only on and linear.
    EXPECT_EQ(steps[3].flags, kStepOn | kStepLinear);
    EXPECT_EQ(Text(steps[3].texts[2]), "0");
    // All twenty in use: a further statement is ignored.
    for (int i = 4; i < kStepRecordCount; ++i) Run(ReadStepStatement, ".STEP R1 1 2 1");
    EXPECT_EQ(Run(ReadStepStatement, ".STEP R9 1 2 1"), 0);
    EXPECT_EQ(Text(steps[kStepRecordCount - 1].texts[0]), "R1");
}

TEST_F(CompStatementsTest, TimeStepTable) {
    struct Case {
        const char* statement;
        int message;
    };
    // The values are pairs of a step and the time up to which it holds, so an odd count is
    // refused. The times must rise: 10N, 20N, 15N fails at the third pair. A step of 0 and a
    // negative time have messages of their own.
    const Case cases[] = {
        {".TR 1N 10N, 2N 20N", 0}, {".TR", 10941},
        {".TR 1N", 10941},         {".TR 1N 10N 2N", 10941},
        {".TR 1N -1N", 10944},     {".TR 1N 10N 2N 20N 3N 15N", 10942},
        {".TR 0 10N", 10943},      {".TR 1N NOPE", -1 /* the evaluation's own message */},
    };
    for (const Case& c : cases) {
        // A second .TR is refused while a table exists, as the end of this test shows, so each
        // case needs an empty table.
        ClearTimeStepTable(text_.get());
        EXPECT_EQ(Run(ReadTrStatementText, c.statement), c.message ? kResultShown : 0) << c.statement;
        if (c.message < 0)
            EXPECT_EQ(shown_.size(), 1u) << c.statement;
        else
            EXPECT_EQ(shown_, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.statement;
    }
    ClearTimeStepTable(text_.get());
    ASSERT_EQ(Run(ReadTrStatementText, ".TR 1N 10N 2N 20N"), 0);
    // 5 ns lies in the first pair's span, which ends at 10 ns, and 15 ns in the second's. Past the
    // last time the table sets no limit and the result is 0.
    EXPECT_DOUBLE_EQ(MaxTimeStepAt(text_.get(), 5e-9), 1e-9);
    EXPECT_DOUBLE_EQ(MaxTimeStepAt(text_.get(), 15e-9), 2e-9);
    EXPECT_EQ(MaxTimeStepAt(text_.get(), 25e-9), 0);
    EXPECT_EQ(Run(ReadTrStatementText, ".TR 1N 10N"), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10940});
}

TEST_F(CompStatementsTest, TransferFunctionAndSensitivityOutputs) {
    BeginAnalysisStatements(text_.get());
    ASSERT_EQ(Run(ReadTfStatement, ".TF V(OUT) VIN"), 0);
    // This .TF names no input; the VIN of the statement before it is kept while the output is
    // added.
    ASSERT_EQ(Run(ReadTfStatement, ".TF I(VOUT)"), 0);
    EXPECT_EQ(State().transferInput, "VIN");
    EXPECT_EQ(State().transferOutputs, (std::vector<std::string>{"I(VOUT)", "V(OUT)"}));
    ASSERT_EQ(Run(ReadSensStatement, ".SENS V(1) V(2)  I(VIN)"), 0);
    // The slots fill across statements: three are taken already, so V(0) goes to index 3 and V(6)
    // to the last, index 9. V(7) to V(11) find no room and are dropped without an error.
    std::string many = ".SENS";
    for (int i = 0; i < 12; ++i) many += " V(" + std::to_string(i) + ")";
    ASSERT_EQ(Run(ReadSensStatement, many.c_str()), 0);
    EXPECT_EQ(State().sensitivityOutputs[2], "I(VIN)");
    EXPECT_EQ(State().sensitivityOutputs[3], "V(0)");
    EXPECT_EQ(State().sensitivityOutputs[kSensitivitySlots - 1], "V(6)");
}

TEST_F(CompStatementsTest, PrintAndPlotItemsBecomeCurveRows) {
    struct Case {
        const char* statement;
        const char* y;
    };
    // A suffix such as DB, R or M turns into a function around the plain voltage or current.
    // IG(Q1) and VCE(Q1) name device terminals and must stay as they are.
    const Case items[] = {
        {".PRINT AC VDB(OUT)", "DB(V(OUT))"}, {".PRINT AC IR(V1)", "RE(I(V1))"},
        {".PRINT AC VM(2,4)", "MAG(V(2,4))"}, {".PRINT NOISE ONOISE(DB)", "DB(ONOISE)"},
        {".PRINT AC V([OUT])", "V(OUT)"},     {".PRINT AC IG(Q1)", "IG(Q1)"},
        {".PRINT AC VCE(Q1)", "VCE(Q1)"},
    };
    SetAnalysisKind(1);
    for (const Case& c : items) {
        BeginAnalysisStatements(text_.get());
        ASSERT_EQ(Run(ReadPrintStatement, c.statement), 0) << c.statement;
        ASSERT_EQ(Kind(1).curves.size(), 1u) << c.statement;
        EXPECT_EQ(Text(Kind(1).curves[0]->yExpression), c.y) << c.statement;
        EXPECT_EQ(Text(Kind(1).curves[0]->xExpression), "F");
    }
    // Equal rows merge; AC rows take the Y scale flag only.
    BeginAnalysisStatements(text_.get());
    Run(ReadPrintStatement, ".PRINT AC VDB(OUT)");
    Run(ReadPrintStatement, ".PRINT AC VDB(OUT)");
    // The current kind is AC, so this transient item is accepted but adds no row to either kind.
    Run(ReadPrintStatement, ".PRINT TRAN V(9)");
    MergeCurveRows(text_.get());
    ASSERT_EQ(Kind(1).curves.size(), 1u);
    EXPECT_EQ(Kind(1).curves[0]->options, kRowPrinted | kRowScaleY);
    EXPECT_TRUE(Kind(0).curves.empty());

    SetAnalysisKind(0);
    BeginAnalysisStatements(text_.get());
    // The closing range belongs to both items of this statement, and they share plot '1'. The next
    // .PLOT takes '2' and may give its range without parentheses; the .PRINT row has no plot group
    // and no range.
    ASSERT_EQ(Run(ReadPrintStatement, ".PLOT TRAN V(1) V(2) (0,5)"), 0);
    ASSERT_EQ(Run(ReadPrintStatement, ".PLOT TRAN V(3) -1 1"), 0);
    ASSERT_EQ(Run(ReadPrintStatement, ".PRINT TRAN I(R1)"), 0);
    MergeCurveRows(text_.get());
    const auto& rows = Kind(0).curves;
    ASSERT_EQ(rows.size(), 4u);
    const char plots[] = {'1', '1', '2', 0};
    const char* ranges[] = {"5,0", "5,0", "1,-1", ""};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->plotGroup, plots[i]) << i;
        EXPECT_EQ(Text(rows[i]->yRange), ranges[i]) << i;
        EXPECT_EQ(rows[i]->options & kRowFromPlot, 0);
        EXPECT_NE(rows[i]->options & kRowScaleX, 0);
    }
}

// The range comes after the last item, when the rows already exist, so it has to be carried back
// to all 120 of them.
TEST_F(CompStatementsTest, PlotRangeReachesEveryItemOfALongStatement) {
    SetAnalysisKind(0);
    BeginAnalysisStatements(text_.get());
    std::string statement = ".PLOT TRAN";
    for (int i = 0; i < 120; ++i) statement += " V(" + std::to_string(i) + ")";
    ASSERT_EQ(Run(ReadPrintStatement, (statement + " (-1,1)").c_str()), 0);
    ASSERT_EQ(Kind(0).curves.size(), 120u);
    for (const auto& row : Kind(0).curves) EXPECT_EQ(Text(row->yRange), "1,-1");
}

TEST_F(CompStatementsTest, OutputStatementErrorsAndDefaultRows) {
    SetAnalysisKind(0);
    BeginAnalysisStatements(text_.get());
    // DISTO gives a message but returns 0, so reading goes on; the unknown word FOO below is an
    // error.
    EXPECT_EQ(Run(ReadPrintStatement, ".PRINT DISTO HD2"), 0);
    EXPECT_EQ(shown_, std::vector<int>{10911});
    EXPECT_EQ(Run(ReadPrintStatement, ".PRINT FOO V(1)"), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10917});
    EXPECT_EQ(Run(ReadWatchStatement, ".WATCH FOO V(1)"), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10917});
    EXPECT_EQ(Run(ReadWatchStatement, ".WATCH TRAN V(1) @"), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10950});
    AddDefaultCurveRows(text_.get());
    const auto& rows = Kind(0).curves;
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_EQ(row->plotGroup, '1');
        EXPECT_EQ(row->options, kRowScaleX | kRowScaleY);
    }
    // Rows exist by now, so a second call adds nothing. The reference taken above sees the list as
    // it is after this call.
    AddDefaultCurveRows(text_.get());
    EXPECT_EQ(rows.size(), 3u);
}

TEST_F(CompStatementsTest, WatchDropsLimitPairs) {
    SetAnalysisKind(0);
    BeginAnalysisStatements(text_.get());
    // Limit pairs are dropped with or without parentheses, while an expression such as V(2)*2
    // stays whole.
    ASSERT_EQ(Run(ReadWatchStatement, ".WATCH TRAN V(1) (0,5) I(R1) 0,5 V(2)*2"), 0);
    // The kind is not the current one: the statement succeeds and its item is not kept.
    ASSERT_EQ(Run(ReadWatchStatement, ".WATCH AC V(7)"), 0);
    EXPECT_EQ(Kind(0).watch, (std::vector<std::string>{"V(1)", "I(R1)", "V(2)*2"}));
    EXPECT_TRUE(Kind(1).watch.empty());
}

}  // namespace
