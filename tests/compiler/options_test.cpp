// .OPTIONS statements: values, flags, MAXTIMESTEP, METHOD, bounds, errors,
// unknown names, the two passes and writing a value back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/options.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "document/parts.h"
#include "expr/runvars.h"
#include "models/modelstmt.h"
#include "shell/document.h"

namespace {

// Exercises reading .OPTIONS statements into a circuit's options and writing option values back
// into its text. The fixture gives each test a document whose options start from built-in
// defaults, and puts the shared GlobalSettings back afterwards. Parse hands one statement's items
// straight to the parser, while later tests place statements in drawings, text pages and an
// include file and let ApplyOptionsStatements find them. Mode 1 is the full pass; mode 0 applies
// MAXTIMESTEP and lists other options as unknown. Bad values end in a shown message, unknown names
// in the document's compile notes.
class CompOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GlobalSettings is shared by the whole test program. It is saved and reset before the
        // document's options are fetched, because a circuit takes its starting values from it.
        saved_ = GlobalSettings;
        GlobalSettings = GlobalSettingValues();
        options_ = GetCircuitOptions(&doc_);
        ASSERT_NE(options_, nullptr);
        // Tests read the last message number, so one left by an earlier test must not be seen
        // here.
        ClearLastMessage();
    }
    void TearDown() override {
        // Some tests release this table themselves, so the call is also made for a document whose
        // table is already gone.
        ReleaseDefineTable(&doc_);
        GlobalSettings = saved_;
    }
    // The text holds the items without the .OPTIONS word. The result is 0 on success and
    // kResultShown once a message has been given.
    int Parse(const char* text, int fullMode = 1) { return ParseOptionsStatement(&doc_, text, fullMode, nullptr); }

    GlobalSettingValues saved_;
    CCirDoc doc_;
    CircuitOptions* options_ = nullptr;
    // The document's compile notes.
    CompileNoteList& Notes() { return GetCircuitModels(&doc_)->Notes; }
};

TEST_F(CompOptionsTest, ValuesAndFlagsAreSetAndMarked) {
    // Starts away from the default of 1e-3, so that the 1m read below can be told from a value
    // never touched.
    options_->settings.reltol = 5e-3;
    ASSERT_EQ(Parse("RELTOL=1m ITL4=50 NOOUTMSG"), 0);
    EXPECT_DOUBLE_EQ(options_->settings.reltol, 1e-3);
    EXPECT_EQ(options_->settings.itl4, 50);
    // A flag without a value counts as 1; NOOUTMSG=0 below switches it off again.
    EXPECT_EQ(options_->settings.nooutmsg, 1);
    // Counting the marks of all rows shows that no row was marked besides the three named.
    int marked = 0;
    for (int i = 0; i < kOptionCount; ++i) marked += options_->setByStatement[i];
    EXPECT_EQ(marked, 3);
    EXPECT_EQ(options_->setByStatement[FindOptionRow("reltol")], 1);
    EXPECT_EQ(options_->setByStatement[FindOptionRow("ITL4")], 1);
    EXPECT_EQ(options_->setByStatement[FindOptionRow("NOOUTMSG")], 1);

    // Blanks around "=" are allowed, and 1n is read as 1e-9.
    ASSERT_EQ(Parse("gmin = 1n itl1=100.6 NOOUTMSG=0 acct list"), 0);
    EXPECT_DOUBLE_EQ(options_->settings.gmin, 1e-9);
    EXPECT_EQ(options_->settings.itl1, 101);  // to the nearest integer
    EXPECT_EQ(options_->settings.nooutmsg, 0);
    EXPECT_EQ(Notes().Count, 0);  // ACCT and LIST are accepted silently
}

TEST_F(CompOptionsTest, OutOfRangeValuesAreRefusedAndTheRowKeepsItsValue) {
    struct Case {
        const char* text;
        const char* keyword;
        bool refused;
        double expected;  // the row's value afterwards
    };
    // The rows test both sides of the limits. RELTOL=1 passes while 5 and -1 do not. ITL4=0.6 is
    // rounded to 1 and accepted, but 0 is refused. ITL1 takes 2147483647, the largest 32-bit
    // integer, and refuses 1e12. LONE shows that a negative value can be valid.
    const std::vector<Case> cases = {
        {"GMIN=-1", "GMIN", true, 1e-12},        {"RELTOL=5", "RELTOL", true, 1e-3},
        {"RELTOL=-1", "RELTOL", true, 1e-3},     {"ITL4=0", "ITL4", true, 10},
        {"WIDTH=5000", "WIDTH", true, 80},       {"DIGIOLVL=9", "DIGIOLVL", true, 1},
        {"TNOM=-40", "TNOM", true, 27},          {"SEED=-5", "SEED", true, 0},
        {"ITL1=1e12", "ITL1", true, 100},        {"RELTOL=1", "RELTOL", false, 1},
        {"ITL1=2147483647", "ITL1", false, 2147483647}, {"ITL4=0.6", "ITL4", false, 1},
        {"LONE=-2", "LONE", false, -2},
    };
    for (const Case& c : cases) {
        const int row = FindOptionRow(c.keyword);
        // Loads the row with a known value, which a refused statement must leave as it is.
        options_->StoreRow(row, c.expected);
        // Without this, the message of a refused row would still be there when the next accepted
        // row expects 0.
        ClearLastMessage();
        EXPECT_EQ(Parse(c.text), c.refused ? kResultShown : 0) << c.text;
        EXPECT_EQ(LastMessageId(), c.refused ? kMsgOptionsOutOfRange : 0) << c.text;
        EXPECT_DOUBLE_EQ(options_->RowValue(row), c.expected) << c.text;
    }
}

TEST_F(CompOptionsTest, MaxTimeStepKeepsTheSmallestPositiveValueAndMethodIsChecked) {
    ASSERT_EQ(Parse("MAXTIMESTEP=1u"), 0);
    ASSERT_EQ(Parse("MAXTIMESTEP=10n", 0), 0);  // read in every pass
    // 1m is larger than the 10n already held, and 0 and -1 are not positive, so all three are
    // passed over without an error and 10n stays.
    ASSERT_EQ(Parse("MAXTIMESTEP=1m MAXTIMESTEP=0 MAXTIMESTEP=-1"), 0);
    EXPECT_DOUBLE_EQ(options_->maxTimeStep, 10e-9);
    // The name is accepted in lower case. GEAR is stored as 0, so the separate flag is what shows
    // that a statement chose it.
    ASSERT_EQ(Parse("method=gear"), 0);
    EXPECT_EQ(options_->method, 0);
    EXPECT_EQ(options_->methodSetByOptions, 1);
    EXPECT_EQ(Parse("METHOD=EULER"), kResultShown);
    EXPECT_EQ(LastMessageId(), 11895);
    ASSERT_EQ(Parse("NUMDGT=8"), 0);  // ignored in a schematic circuit
    EXPECT_EQ(options_->numDigits, -1);
}

TEST_F(CompOptionsTest, BadItemsStopTheStatementWithTheirMessage) {
    struct Case {
        const char* text;
        int message;
    };
    // In turn: no equals sign, nothing after it, text that is no number, and a number beyond the
    // range of a double. The last two share one message.
    const std::vector<Case> cases = {
        {"RELTOL 1m", 11901},
        {"RELTOL=", 11896},
        {"RELTOL=X", 11897},
        {"RELTOL=1e999", 11897},
    };
    for (const Case& c : cases) {
        ClearLastMessage();
        EXPECT_EQ(Parse(c.text), kResultShown) << c.text;
        EXPECT_EQ(LastMessageId(), c.message) << c.text;
    }
    // Set to 10 first, so that the 40 seen afterwards can only come from the statement that failed
    // at ABSTOL.
    options_->settings.itl4 = 10;
    EXPECT_EQ(Parse("ITL4=40 ABSTOL"), kResultShown);
    EXPECT_EQ(options_->settings.itl4, 40);  // items before the failing one stay set
}

TEST_F(CompOptionsTest, UnknownNamesAndTheSecondPassBecomeCompileNotes) {
    // Unknown names are no error: the statement returns 0. The 3 belongs to FOO and gets no note
    // of its own.
    ASSERT_EQ(Parse("FOO=3 BAR"), 0);
    ASSERT_EQ(Parse("RELTOL=2m", 0), 0);  // subcircuit bodies: Global Settings are unknown
    ASSERT_EQ(Parse("TEMP=85"), 0);       // a schematic's temperature is its limits'
    EXPECT_DOUBLE_EQ(options_->settings.reltol, 1e-3);
    EXPECT_EQ(options_->temperatureSet, 0);
    // One note each for FOO, BAR, RELTOL and TEMP, in the order they were read.
    ASSERT_EQ(Notes().Count, 4);
    EXPECT_STREQ(Notes().Entries[3].Text, "TEMP");
    EXPECT_STREQ(Notes().Entries[0].Text, "FOO");
    EXPECT_STREQ(Notes().Entries[1].Text, "BAR");
    EXPECT_STREQ(Notes().Entries[2].Text, "RELTOL");
    EXPECT_EQ(Notes().Entries[2].Kind, kNoteUnknownOption);
}

TEST_F(CompOptionsTest, StatementsOfTheCircuitAreReadWithDefinesSubstituted) {
    // The run context is global, so it is set back to null at the end; otherwise it would point to
    // a document destroyed with this test.
    CurrentRunContext().circuitDocument = &doc_;
    DefineTable* table = GetDefineTable(&doc_);
    // The root scopes have to exist before a define is parsed into the table.
    ASSERT_EQ(InitRootScopes(&doc_), 0);
    StatementSource source{kSourceTextLine, 1, 0, 0};
    ASSERT_EQ(ParseDefineStatement(table, ".define TOL 1m", source, kDotDefine), 0);
    GridTextObject* statement = doc_.NewGridText();
    // The braces are worked out before the option is read: TOL is 1m, so {TOL * 2} gives 2e-3. The
    // short form .opt is accepted as well.
    SetString(&statement->text, ".opt RELTOL={TOL * 2} ITL4=25");
    ASSERT_EQ(ApplyOptionsStatements(&doc_, 1), 0);
    EXPECT_DOUBLE_EQ(options_->settings.reltol, 2e-3);
    EXPECT_EQ(options_->settings.itl4, 25);
    ReleaseDefineTable(&doc_);
    CurrentRunContext().circuitDocument = nullptr;
}

TEST_F(CompOptionsTest, WritingBackReplacesTheValueOrAppendsALine) {
    struct Case {
        const char* statement;
        const char* keyword;
        const char* value;
        const char* expected;  // null: not replaced
    };
    // Only the value changes; case, blanks and the other items stay. MYITL4 shows that the keyword
    // must match a whole name, and the .MODEL row that other statements are not touched, even when
    // they contain ITL4=10.
    const std::vector<Case> cases = {
        {".OPTIONS ITL4=10 RELTOL=1m", "ITL4", "40", ".OPTIONS ITL4=40 RELTOL=1m"},
        {".options reltol = 1m itl4=10", "RELTOL", "0.002", ".options reltol = 0.002 itl4=10"},
        {".OPT ITL1=3", "ITL1", "5", ".OPT ITL1=5"},
        {".OPTIONS MYITL4=10", "ITL4", "40", nullptr},
        {".MODEL ITL4=10", "ITL4", "40", nullptr},
    };
    for (const Case& c : cases) {
        char* replaced = ReplaceOptionValue(c.statement, c.keyword, c.value);
        if (c.expected)
            EXPECT_STREQ(replaced, c.expected) << c.statement;
        else
            EXPECT_EQ(replaced, nullptr) << c.statement;
        // The caller owns the returned string. This also runs for the rows where nothing was
        // replaced and the pointer is null.
        FreeString(&replaced);
    }

    // A placed statement and a text-page line naming the option are rewritten;
    // an option no statement names is appended to the text page.
    GridTextObject* statement = doc_.NewGridText();
    SetString(&statement->text, ".OPTIONS ITL4=10");
    const int page = doc_.GetTextPageIndex() >= 0 ? doc_.GetTextPageIndex() : doc_.AppendPage(kPageText, "Text");
    ASSERT_GE(page, 0);
    // The last line has no line break at its end, so the appended statement further down must
    // first add one.
    StoreTextPageText(&doc_, page, "* options\r\n.options itl4=10 reltol=1m\r\nR1 1 2 1k");
    options_->settings.itl4 = 40;
    options_->settings.gmin = 1e-9;
    // One call rewrites both places that name ITL4, the placed statement and the text-page line,
    // with the 40 set above.
    WriteOptionsLine(&doc_, FindOptionRow("ITL4"));
    EXPECT_STREQ(statement->text, ".OPTIONS ITL4=40");
    char* text = CopyTextPageText(&doc_, page);
    EXPECT_STREQ(text, "* options\r\n.options itl4=40 reltol=1m\r\nR1 1 2 1k");
    FreeString(&text);
    // No statement names GMIN, so a new line is added at the end, with 1e-9 written as 1e-09.
    WriteOptionsLine(&doc_, FindOptionRow("GMIN"));
    text = CopyTextPageText(&doc_, page);
    EXPECT_STREQ(text, "* options\r\n.options itl4=40 reltol=1m\r\nR1 1 2 1k\r\n.OPTIONS GMIN=1e-09\r\n");
    FreeString(&text);
    EXPECT_EQ(GlobalSettings.itl4, GlobalSettingValues().itl4);  // the user's defaults are not touched

    // A circuit without a text page gets one for the appended line.
    CCirDoc bare;
    while (bare.GetTextPageIndex() >= 0) ASSERT_EQ(bare.DeletePage(bare.GetTextPageIndex()), 1);
    GetCircuitOptions(&bare)->settings.itl1 = 7;
    WriteOptionsLine(&bare, FindOptionRow("ITL1"));
    const int made = bare.GetTextPageIndex();
    ASSERT_GE(made, 0);
    text = CopyTextPageText(&bare, made);
    // The new page was empty, so no line break comes before the statement.
    EXPECT_STREQ(text, ".OPTIONS ITL1=7\r\n");
    FreeString(&text);
    // TearDown releases only the table of doc_, so a local document has to be released here.
    ReleaseDefineTable(&bare);
}

// The relaxed values become the circuit's and go into its text, a SPICE
// text's before its top-level .END (a subcircuit's .ENDS is no end); while a
// part's Attribute dialog is open nothing is written.
TEST_F(CompOptionsTest, RelaxedOptionsAreWrittenBeforeTheEndUnlessAnAttributeDialogIsOpen) {
    const int page = doc_.GetTextPageIndex() >= 0 ? doc_.GetTextPageIndex() : doc_.AppendPage(kPageText, "Text");
    ASSERT_GE(page, 0);
    const char* const text = "t\n.SUBCKT S A\nR1 A 0 1\n.ENDS\n.OPTIONS ITL4=10\n.END\n";
    // A copy of the current settings, so that ITL4 and ITL1 are the only differences and the only
    // values that should be written.
    GlobalSettingValues relaxed = options_->settings;
    relaxed.itl4 = 50;
    relaxed.itl1 = 500;
    struct Case {
        int dialogs;
        const char* expected;
    };
    // ITL4 is replaced where it stands. ITL1 was named nowhere and gets a line of its own, after
    // .ENDS and before .END.
    const char* const relaxedText = "t\n.SUBCKT S A\nR1 A 0 1\n.ENDS\n.OPTIONS ITL4=50\n.OPTIONS ITL1=500\n.END\n";
    // The case with an open dialog runs first, because it expects ITL1 still at its default, and
    // the second case changes it to 500.
    for (const Case& c : {Case{1, text}, Case{0, relaxedText}}) {
        StoreTextPageText(&doc_, page, text);
        // Cleared in each round, so that the flag checked below reflects just this call.
        doc_.SetModifiedFlag(false);
        // The function returns a reference to the shared counter. The same amount is taken off
        // after the call, so other tests find it unchanged.
        OpenAttributeDialogs() += c.dialogs;
        EXPECT_EQ(WriteRelaxedOptions(&doc_, relaxed, 1, 1), c.dialogs == 0);
        OpenAttributeDialogs() -= c.dialogs;
        char* written = CopyTextPageText(&doc_, page);
        EXPECT_STREQ(written, c.expected) << c.dialogs;
        FreeString(&written);
        EXPECT_EQ(doc_.IsModified(), c.dialogs == 0);
        EXPECT_EQ(options_->settings.itl1, c.dialogs ? GlobalSettingValues().itl1 : 500);
    }
}

// Each circuit keeps the options its own statements set, and the user's global
// settings stay the defaults both start from.
TEST_F(CompOptionsTest, TwoCircuitsKeepTheirOwnOptionsAndTheGlobalSettingsStay) {
    // Differs from the built-in 1e-3, so a circuit holding 4e-3 must have taken it from the global
    // settings.
    GlobalSettings.reltol = 4e-3;
    CCirDoc first;
    CCirDoc second;
    CCirDoc plain;
    GridTextObject* firstStatement = first.NewGridText();
    SetString(&firstStatement->text, ".OPTIONS RELTOL=1m FOO=2");
    SetString(&second.NewGridText()->text, ".OPTIONS RELTOL=2m ITL4=30");
    // The circuits are compiled one after another and checked only afterwards, so a value leaking
    // from one into the next would show.
    for (CCirDoc* doc : {&first, &second, &plain}) {
        ASSERT_EQ(InitRootScopes(doc), 0);
        ASSERT_EQ(ApplyOptionsStatements(doc, 1), 0);
        ASSERT_EQ(ApplyOptionsStatements(doc, 0), 0);
    }
    EXPECT_DOUBLE_EQ(GetCircuitOptions(&first)->settings.reltol, 1e-3);
    EXPECT_DOUBLE_EQ(GetCircuitOptions(&second)->settings.reltol, 2e-3);
    EXPECT_EQ(GetCircuitOptions(&second)->settings.itl4, 30);
    // The second circuit set ITL4 to 30, which must not reach the first.
    EXPECT_EQ(GetCircuitOptions(&first)->settings.itl4, GlobalSettings.itl4);
    EXPECT_DOUBLE_EQ(GetCircuitOptions(&plain)->settings.reltol, 4e-3);  // the user's default
    CCirDoc fresh;                                                       // no compile yet
    EXPECT_DOUBLE_EQ(GetCircuitOptions(&fresh)->settings.reltol, 4e-3);
    ReleaseDefineTable(&fresh);
    EXPECT_DOUBLE_EQ(GlobalSettings.reltol, 4e-3);
    EXPECT_EQ(GlobalSettings.itl4, GlobalSettingValues().itl4);
    // Each circuit lists its own unknown names.
    ASSERT_EQ(GetCircuitModels(&first)->Notes.Count, 1);
    EXPECT_STREQ(GetCircuitModels(&first)->Notes.Entries[0].Text, "FOO");
    EXPECT_EQ(GetCircuitModels(&second)->Notes.Count, 0);

    // A statement removed since the last compile leaves nothing behind.
    SetString(&firstStatement->text, "* no options");
    ASSERT_EQ(ApplyOptionsStatements(&first, 1), 0);
    EXPECT_DOUBLE_EQ(GetCircuitOptions(&first)->settings.reltol, 4e-3);
    EXPECT_EQ(GetCircuitOptions(&first)->setByStatement[FindOptionRow("RELTOL")], 0);
    for (CCirDoc* doc : {&first, &second, &plain}) ReleaseDefineTable(doc);
}

// The first pass reads the global include file (scope 0), the placed
// statements and the text pages; the second pass reads the bodies of the other
// scopes, where only MAXTIMESTEP counts.
TEST_F(CompOptionsTest, BothPassesReadEverySourceOfStatements) {
    // The process number in the name keeps test programs running at the same time from using one
    // another's file.
    const std::filesystem::path include =
        std::filesystem::temp_directory_path() / ("tw_options_" + std::to_string(::getpid()) + ".inc");
    {
        // Binary mode writes the line endings exactly as given. The file is closed at the end of
        // the block, before the options are read.
        std::ofstream file(include, std::ios::binary);
        file << "* global include\r\n.OPTIONS GMIN=1n\r\n.options MAXTIMESTEP=1u\r\n";
    }
    ASSERT_EQ(InitRootScopes(&doc_), 0);
    DefineTable* table = GetDefineTable(&doc_);
    // Scope 0 stands for the global include file, and its path can be set only once the root
    // scopes exist.
    GetScope(table, 0)->path = include.string();
    SetString(&doc_.NewGridText()->text, ".OPTIONS RELTOL=3m");
    const int page = doc_.GetTextPageIndex() >= 0 ? doc_.GetTextPageIndex() : doc_.AppendPage(kPageText, "Text");
    ASSERT_GE(page, 0);
    // The blanks before .opt show that a statement may be indented on a text page.
    StoreTextPageText(&doc_, page, "R1 1 0 1k\r\n  .opt ITL1=77\r\n.END");

    CCirDoc body;
    // MAXTIMESTEP must take effect from this body, while ABSTOL must be noted and not applied.
    SetString(&body.NewGridText()->text, ".OPTIONS MAXTIMESTEP=10n ABSTOL=1p");
    // The scopes up to index 2 are created first, so that there is one to attach the body to.
    ASSERT_EQ(EnsureScopes(table, 2), 0);
    GetScope(table, 2)->document = &body;

    ASSERT_EQ(ApplyOptionsStatements(&doc_, 1), 0);
    EXPECT_DOUBLE_EQ(options_->settings.gmin, 1e-9);
    EXPECT_DOUBLE_EQ(options_->settings.reltol, 3e-3);
    EXPECT_EQ(options_->settings.itl1, 77);
    // The include file's 1u and the empty notes show that the first pass did not read the body,
    // whose 10n would have won.
    EXPECT_DOUBLE_EQ(options_->maxTimeStep, 1e-6);
    EXPECT_EQ(Notes().Count, 0);

    ASSERT_EQ(ApplyOptionsStatements(&doc_, 0), 0);
    // The body's 10n is smaller than the 1u kept from the first pass, so it replaces it.
    EXPECT_DOUBLE_EQ(options_->maxTimeStep, 10e-9);
    EXPECT_DOUBLE_EQ(options_->settings.abstol, GlobalSettingValues().abstol);
    ASSERT_EQ(Notes().Count, 1);
    EXPECT_STREQ(Notes().Entries[0].Text, "ABSTOL");
    std::filesystem::remove(include);
}

}  // namespace
