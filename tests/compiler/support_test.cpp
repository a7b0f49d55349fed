// Compile support: dot keywords, value fields, statement normalising, numeric
// fields and attributes, and the run message log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "shell/document.h"
#include "tests/support/test_reporter.h"

namespace {

// Each row goes through both matchers. The expected number is the count of characters taken by the
// dot and the word, and 0 means no match. A word counts only when it ends where the keyword ends:
// ".PARAMETERS(A=1)" gives 11 for its own keyword but 0 for kDotParam, whose name is just its
// beginning. An opening parenthesis, a blank, a tab or the end of the text all end a word.
TEST(CompSupport, DotKeywordsMatchWholeWordsAndFollowTheirSynonyms) {
    struct Case {
        const char* text;
        int index;
        int length;
        // The exact matcher takes the synonym ".OPT" in upper case but gives 0 for ".model(D)",
        // which the other matcher accepts with length 6, so lower case is what it refuses.
        int exactLength;
    };
    const std::vector<Case> cases = {
        {".INCLUDE lib.inc", kDotInclude, 8, 8},
        {".inc lib.inc", kDotInclude, 4, 0},
        {".OPT RELTOL=1m", kDotOptions, 4, 4},
        {".FUNC F(X) X", kDotParam, 5, 5},
        {".PARAMETERS(A=1)", kDotParameters, 11, 11},
        {".PARAMETERS(A=1)", kDotParam, 0, 0},
        {".MODELX D", kDotModel, 0, 0},
        {".model(D)", kDotModel, 6, 0},
        {".IC\tV(1)=2", kDotIc, 3, 3},
        {".NODESET", kDotNodeset, 8, 8},
        {".DEFINE", kDotIc, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchDotKeyword(c.text, c.index), c.length) << c.text;
        EXPECT_EQ(MatchDotKeywordExact(c.text, c.index), c.exactLength) << c.text;
    }
    // The name must stand alone and be followed by an equals sign, with blanks allowed before the
    // sign. "LW=1u" must not pass for W, or a length or width could be read from the wrong
    // parameter.
    EXPECT_EQ(KeywordIsAssigned("L=1u W =2u", "W"), 1);
    EXPECT_EQ(KeywordIsAssigned("LW=1u", "W"), 0);
    EXPECT_EQ(KeywordIsAssigned("W 2u", "W"), 0);
}

// With join off the scan ends after one operand, so "x+y" gives 1. With join on it continues
// through operators and the blanks around them, and "x + y * 2)" gives 9 because the unmatched
// closing parenthesis ends the field.
TEST(CompSupport, ValueFieldsAreMeasuredAsOneOperandOrJoinedExpression) {
    struct Case {
        const char* text;
        bool join;
        // Leading blanks are part of the measured length and of the copy: "  -5 6" gives 4, two
        // blanks plus "-5". A caller can therefore add the length to its own position without
        // skipping blanks first.
        int length;
        const char* copy;
    };
    const std::vector<Case> cases = {
        {"1.5E-3MEG rest", false, 9, "1.5E-3MEG"},
        {"{a+b} 2", false, 5, "{a+b}"},
        {"  -5 6", false, 4, "  -5"},
        {"SIN(1,2) z", false, 8, "SIN(1,2)"},
        {"x+y", true, 3, "x+y"},
        {"x+y", false, 1, "x"},
        {"x + y * 2)", true, 9, "x + y * 2"},
        {"(1+(2)", false, 6, "(1+(2)"},  // an unclosed group ends at the end of the text
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        // The scan hands back a new string that the caller owns and must release with FreeString.
        // Empty text still yields an empty copy and not null, which is why the pointer is asserted
        // before it is compared.
        char* copy = nullptr;
        EXPECT_EQ(ScanValueField(nullptr, c.text, 1, &copy, c.join, false), c.length) << c.text;
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, c.copy) << c.text;
        FreeString(&copy);
    }
}

// Text that is dropped gets overwritten with blanks, so the length and the column of what remains
// do not change. In "R1 1\n+ 2" the line break and the plus sign each become one blank, which
// leaves three blanks before the 2. The ";$TWE" marker is kept, although it begins like a comment.
TEST(CompSupport, NormalisingBlanksCommentsAndContinuations) {
    struct Case {
        const char* text;
        // When lines are kept, breaks, continuation signs and trailing comments stay as they are,
        // but lines that start with an asterisk are still blanked, character for character.
        bool keepLines;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"R1 1 2 10 ; load", false, "R1 1 2 10       "},
        {"*comment\nR1\t1", false, "         R1 1"},
        {"R1 1\n+ 2", false, "R1 1   2"},
        {"R1 1 ;$TWE MORE", false, "R1 1 ;$TWE MORE"},
        {"R1 1\n+ 2 ; c", true, "R1 1\n+ 2 ; c"},
        {"*c\n*d\nX", true, "  \n  \nX"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The function edits the string's own buffer and cannot change its size, so the comparison
        // below also checks the number of trailing blanks.
        NormalizeStatementText(text.data(), text.size(), c.keepLines);
        EXPECT_EQ(text, c.expected) << c.text;
    }
    // Carriage return and line feed are each replaced by one blank, so the pair after A becomes
    // two blanks and the length is unchanged.
    char breaks[] = "A\r\nB\nC";
    EXPECT_STREQ(ReplaceLineBreaks(breaks), "A  B C");
}

TEST(CompSupport, NumericFieldsAndPartAttributesEvaluate) {
    struct Case {
        const char* text;
        int valid;
        double value;
    };
    // In "4K7" the scale letter also stands for the decimal point, giving 4.7 times 1000. An
    // unfinished expression and an empty text are both invalid and evaluate to 0, so the value
    // alone cannot tell failure from a true zero.
    const std::vector<Case> cases = {
        {"1K", 1, 1000}, {"2*3+2", 1, 8}, {"4K7", 1, 4700}, {"1+", 0, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_DOUBLE_EQ(EvaluateFieldValue(c.text, &status), c.value) << c.text;
        EXPECT_EQ(status == 0, c.valid == 1) << c.text;
        EXPECT_EQ(IsValidParameterText(c.text), c.valid) << c.text;
    }

    CCirDoc doc;
    // The run context gets a plain pointer to a local document, so it has to be set back to null
    // before this test returns.
    CurrentRunContext().circuitDocument = &doc;
    DefineTable* table = GetDefineTable(&doc);
    // The root scopes are set up before the first define is added to the table.
    ASSERT_EQ(InitRootScopes(&doc), 0);
    StatementSource source{kSourceTextLine, 1, 0, 0};
    ASSERT_EQ(ParseDefineStatement(table, ".define RL 2k", source, kDotDefine), 0);
    // A call of a function define is one field, whatever the length of its name.
    const std::string longName(120, 'Q');
    ASSERT_EQ(ParseDefineStatement(table, (".define " + longName + "(X) X*2").c_str(), source, kDotDefine), 0);
    // The 120 characters of the name plus the four of " (1)" make 124. The blank before the
    // parenthesis belongs to the call, and the " z" after it does not. The null copy argument asks
    // for the length alone.
    EXPECT_EQ(ScanValueField(table, (longName + " (1) z").c_str(), 1, nullptr, false, false), 124);
    SchematicObject* part = doc.NewSchematicObject();
    SetAttribute(&doc, part, kAttrPart, "R1");
    SetAttribute(&doc, part, kAttrValue, "RL*2");
    int status = 0;
    // RL is looked up in the document's defines as 2k, so "RL*2" gives 2000 * 2 = 4000.
    EXPECT_DOUBLE_EQ(EvaluatePartAttribute(&doc, part, kAttrValue, &status), 4000);
    EXPECT_EQ(status, 0);
    // The operator without a right side makes the evaluation fail: the value is 0, the status
    // becomes kResultShown and a message is recorded. The status is deliberately left set for the
    // second call below.
    SetAttribute(&doc, part, kAttrValue, "RL*");
    ClearLastMessage();
    EXPECT_EQ(EvaluatePartAttribute(&doc, part, kAttrValue, &status), 0);
    EXPECT_EQ(status, kResultShown);
    EXPECT_NE(LastMessageId(), 0);
    // The first failure's message id is cleared here, otherwise the last check could not tell a
    // silent second call from one that showed a message again.
    ClearLastMessage();
    EXPECT_EQ(EvaluatePartAttribute(&doc, part, kAttrValue, &status), 0);  // status already set: nothing shown
    EXPECT_EQ(LastMessageId(), 0);
    ReleaseDefineTable(&doc);
    CurrentRunContext().circuitDocument = nullptr;
}

// The flags are tried from none to the widest, on one document, so each step also shows what the
// step before it left alone.
TEST(CompSupport, ClearingCompileArraysReleasesWhatTheFlagsName) {
    CCirDoc doc;
    DefineTable* table = GetDefineTable(&doc);
    ASSERT_EQ(InitRootScopes(&doc), 0);
    // The value is far longer than a typical fixed line buffer, to show that formatting does not
    // cut it. The stored text comes back in upper case, hence the K in the expected string.
    const std::string longValue(3000, 'k');
    ASSERT_EQ(AddFormattedDefine(table, "N", "%d*%s", 3, longValue.c_str()), 0);
    EXPECT_EQ(std::string(table->FindEntry("N", 1)->value), "3*" + std::string(3000, 'K'));
    SchematicObject* part = doc.NewSchematicObject();
    CompileSession* session = GetCompileSession(&doc);
    ASSERT_EQ(session->parts.Insert("R10", part), 0);

    ClearCompileArrays(&doc, 0);
    EXPECT_EQ(table->count, 1);
    EXPECT_EQ(session->parts.Find("R10"), part);
    ClearCompileArrays(&doc, kClearDefines);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->highestScope, 1);  // the scopes stay for later substitutions
    // This call empties the part index, which the two earlier calls left filled, and takes the
    // scopes away. A highest scope of -1 means there is none left, so root scopes would have to be
    // set up again before more defines.
    ClearCompileArrays(&doc, kClearJoinedText | kClearHierarchy);
    EXPECT_EQ(session->parts.Find("R10"), nullptr);
    EXPECT_EQ(table->highestScope, -1);
    ReleaseDefineTable(&doc);
}

// Only messages of the log kind are kept. Each is written as four blanks, the formatted text and a
// CR LF pair, and the 5000 character name list must arrive whole. The log outlives a single test,
// so it is cleared at both ends.
TEST(CompSupport, RunMessagesOfAnyLengthGoToTheLog) {
    ClearRunLog();
    const std::string longNames(5000, 'N');
    WriteRunMessage(kRunMessageLog, "Nodes: %s", longNames.c_str());
    WriteRunMessage(kRunMessageStatus, "not logged");
    WriteRunMessage(kRunMessageLog, "%d done", 2);
    EXPECT_EQ(std::string(RunMessageLog()), "    Nodes: " + longNames + "\r\n    2 done\r\n");
    ClearRunLog();
    EXPECT_STREQ(RunMessageLog(), "");
}

}  // namespace

// A system error (a file that is not there) reaches the reporter as itself,
// so that its words come from the system and name the file, never empty.
TEST(CompSupport, SystemErrorsAreReportedWithTheFileTheyConcern) {
    std::vector<int> codes;
    std::string subject;
    // The callback reads the pending text while the report is being made, because that is when a
    // reporter needs the file name. It writes to the two locals by reference, so they are declared
    // before the reporter and outlive it.
    ScopedTestReporter reporter([&](const MessageRequest& request) {
        codes.push_back(request.code());
        subject = PendingText();
        return 0;
    });
    SetPendingText("NOM.LIB");
    // The reporter receives the system code unchanged, while the caller gets kResultShown, which
    // tells it that the message has already been displayed and need not be reported again.
    EXPECT_EQ(ReportCompilerMessage(nullptr, 1, nullptr, kResultNoSuchFile), kResultShown);
    EXPECT_EQ(codes, std::vector<int>{kResultNoSuchFile});
    EXPECT_EQ(subject, "NOM.LIB");
}
