// The keyword lexer and the parse loop, fed small texts; each case compares
// the check log line for line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ibis/checker.h"
#include "tests/ibis/fixtures.h"

using namespace ibis;
using ibistest::kHeader;
using ibistest::LogCase;

namespace {


// The log of reading the text as an .ibs file (no checks after the file).
std::string ParseLog(const std::string& text, int kind = kIbsFile, const char* name = "t.ibs") {
    // Every call builds its own Checker, so neither the dialect nor an open section passes from
    // one case to the next. The whole log is returned, which makes an unexpected extra message
    // fail a case just as a missing one does.
    std::ostringstream log;
    Checker c(log);
    // The root has to exist before the parse, because the records read from the text are reached
    // through Current().
    c.IBIS_Create();
    c.PARSE_Text(text, name, kind);
    return log.str();
}


}  // namespace

// PARSE_GetKeyword is called here without a file. It answers 1 and the identifier, or 0 and
// kNotKey after logging the reason. Blanks and underscores are the same to it and case does not
// count. The previous keyword picks among identifiers that share a spelling: [Manufacturer] is
// kPkgManufacturer after kDefinePackageModel, kEbdManufacturer after kBeginBoardDescription and
// kManufacturer after kComponent.
TEST(IbisKeywords, SpellingsCaseAndRemapping) {
    std::ostringstream log;
    Checker c(log);
    struct Case {
        const char* line;
        int previous;
        int id;
    } cases[] = {
        {"[Pin Mapping]", kNotKey, kPinMapping}, {"[pin_mapping]", kNotKey, kPinMapping},
        {"[PIN MAPPING]", kNotKey, kPinMapping}, {"[Manufacturer]", kDefinePackageModel, kPkgManufacturer},
        {"[Manufacturer]", 54, kPkgManufacturer}, {"[Manufacturer]", kBeginBoardDescription, kEbdManufacturer},
        {"[Manufacturer]", kComponent, kManufacturer}, {"[End]", kNotKey, kEnd},
    };
    for (const Case& k : cases) {
        // Set anew for each case, so that an identifier left by the case before cannot satisfy the
        // comparison.
        int id = -1;
        EXPECT_EQ(c.PARSE_GetKeyword(k.line, true, k.previous, id), 1) << k.line;
        EXPECT_EQ(id, k.id) << k.line;
    }
    // A successful lookup must log nothing. The rejections below therefore start from an empty
    // log, and their messages can be compared as one text.
    EXPECT_EQ(log.str(), "");
    int id = -1;
    // Each blank turns into one underscore and runs are not collapsed, so two blanks give
    // Pin__Mapping, which matches no keyword.
    EXPECT_EQ(c.PARSE_GetKeyword("[Pin  Mapping]", true, kNotKey, id), 0);
    EXPECT_EQ(id, kNotKey);
    EXPECT_EQ(c.PARSE_GetKeyword("[]", true, kNotKey, id), 0);
    // 78 letters and two brackets make 80 characters. The message for this name does not quote it,
    // just like the one for the empty brackets.
    EXPECT_EQ(c.PARSE_GetKeyword(("[" + std::string(78, 'K') + "]").c_str(), true, kNotKey, id), 0);
    EXPECT_EQ(c.PARSE_GetKeyword("[Pin", true, kNotKey, id), 0);
    EXPECT_EQ(c.PARSE_GetKeyword("[Model Spec]", false, kNotKey, id), 0);  // not a word of 2.x files
    // The line number is 0 because this Checker has read no text; it is padded to four places. The
    // messages stand in the order of the calls.
    EXPECT_EQ(log.str(),
              "ERROR (line    0) - Invalid Keyword: Pin__Mapping\n"
              "ERROR (line    0) - Invalid Keyword.\n"
              "ERROR (line    0) - Invalid Keyword.\n"
              "ERROR (line    0) - Keyword Missing Ending Bracket (']').\n"
              "ERROR (line    0) - Invalid Keyword: Model_Spec\n");
}

// One spelling can stand for several identifiers, and the state left by the last PARSE_Text takes
// part in the choice. The log is not compared here, so it does not matter what these fragments
// report about themselves.
TEST(IbisKeywords, FileKindAndSubmodelDecideTheIdentifier) {
    std::ostringstream log;
    Checker c(log);
    int id = -1;
    // An empty text is enough to make the next lookup one for a board file.
    c.PARSE_Text("", "b.ebd", kEbdFile);
    c.PARSE_GetKeyword("[Number Of Pins]", true, kNotKey, id);
    EXPECT_EQ(id, kEbdNumberOfPins);
    c.PARSE_Text("", "p.pkg", kPkgFile);
    c.PARSE_GetKeyword("[Number Of Pins]", true, kNotKey, id);
    EXPECT_EQ(id, kNumberOfPins);
    c.IBIS_Create();
    c.PARSE_Text(kHeader + "[Submodel] s1\n", "t.ibs", kIbsFile);
    c.PARSE_GetKeyword("[Pulldown]", true, kSubmodel, id);
    EXPECT_EQ(id, kSubPulldown);
    // The [Model] after the submodel brings [Pulldown] back to the model's own identifier. If the
    // submodel state outlived its section, a model's table would be taken for a submodel's.
    c.PARSE_Text(kHeader + "[Submodel] s1\n[Pulldown]\n[Model] m\n", "t.ibs", kIbsFile);
    c.PARSE_GetKeyword("[Pulldown]", true, kModel, id);
    EXPECT_EQ(id, kPulldown);
}

TEST(IbisParse, LinesKeywordsAndTheirErrors) {
    // The place of the line break in an expected message depends on its length. A log line of up
    // to 79 characters stays whole, as for the NUL byte (79); the one for the lone CR would take
    // 83, so its text moves to a second line, indented by four.
    const LogCase cases[] = {
        {"a 2.1 file using a 3.x keyword", "[IBIS Ver] 2.1\n[Model Spec]\nVmeas 1 1 1\n[End]\n",
         "ERROR (line    2) - Invalid Keyword: Model_Spec\n"
         "ERROR (line    3) - Data for unknown keyword.\nVmeas 1 1 1\n"},
        {"an indented keyword", kHeader + "  [Date] today\n[End]\n",
         "ERROR (line    4) - Keywords Must Begin In Column 1.\n"},
        {"brackets inside notes", kHeader + "[Notes] n\n  [Date] x\n[End]\n", ""},
        {"comment char", kHeader + "[Comment Char] #_char\n# note\n[Date] d # cut\n[End]\n", ""},
        {"comment char letter", kHeader + "[Comment Char] a_char\n| still a comment\n[End]\n",
         "ERROR (line    4) - Invalid Comment Character 'a'.\n"},
        {"comment char misspelt", kHeader + "[Comment Char] #_chr\n| still a comment\n[End]\n",
         "ERROR (line    4) - Invalid Comment Character Definition.\n"},
        {"comment char extra", kHeader + "[Comment Char] #_char x\n[End]\n",
         "ERROR (line    4) - Too Many Line Items For Keyword COMMENT_CHAR.\n"},
        {"81 characters", kHeader + "[Notes] " + std::string(73, 'x') + "\n[End]\n",
         "ERROR (line    4) - Exceeds 80 chararacters.\n"},
        {"80 characters", kHeader + "[Notes] " + std::string(72, 'x') + "\n[End]\n", ""},
        {"two tabs", kHeader + "[Date]\tx\n[Source]\ty\n[End]\n",
         "WARNING (line    4) - IBIS files should not contain tab characters.\n"},
        {"after End", kHeader + "[End]\n| fine\nmore\n",
         "ERROR (line    6) - Non-comment line exists after 'End' keyword.\n"},
        {"text on End", kHeader + "[End] now\n", "ERROR (line    4) - Extraneous data on End keyword line.\n"},
        {"byte e9", kHeader + "[Date] caf\xe9\n[End]\n",
         "ERROR (line    4) -\n    Found illegal non-7-bit ASCII character (code e9).  Converting to space.\n"},
        {"NUL byte", kHeader + std::string("[Date] a\0b\n[End]\n", 17),
         "ERROR (line    4) - Found illegal NUL character (code 0).  Converting to space.\n"},
        {"CR LF and Ctrl-Z at the end", "[IBIS Ver] 3.2\r\n[File Name] t.ibs\r\n[File Rev] 1\r\n[End]\r\n\x1a", ""},
        {"lone CR", kHeader + "[Date] a\rb\n[End]\n",
         "ERROR (line    4) -\n    Found illegal control character (code d).  Converting to space.\n"},
        {"data before any keyword", "hello\n" + kHeader + "[End]\n",
         "ERROR (line    1) - Data for unknown keyword.\nhello\n"},
        {"illegal keyword in a package file", kHeader + "[Component] X\n[End]\n",
         "ERROR (line    4) - Illegal keyword for a '.pkg' file.\n"},
    };
    for (const LogCase& k : cases) {
        // The word "package" in a case's name selects the file kind and file name, so renaming a
        // case can change how its text is read.
        const bool pkg = std::string(k.what).find("package") != std::string::npos;
        EXPECT_EQ(ParseLog(k.text, pkg ? kPkgFile : kIbsFile, pkg ? "t.pkg" : "t.ibs"), k.log) << k.what;
    }
}

// Running out of text closes an open section as a keyword would: the component's own checks follow
// the error about 'End'. None of these messages has a line number, as no line of the text caused
// them.
TEST(IbisParse, MissingEndIsReportedOnceAndStillClosesTheLastSection) {
    EXPECT_EQ(ParseLog(kHeader + "[Component] X\n"),
              "ERROR - Required keyword 'End' not found.\n"
              "ERROR - Required keyword 'Manufacturer' not defined for Component 'X'.\n"
              "ERROR - Keyword 'Package' not defined for Component 'X'.\n");
}

TEST(IbisParse, ARejectedKeywordLeavesTheOpenSectionOpen) {
    // The unknown keyword's data lines are each reported; the component stays
    // open and is closed (with its checks) only by the model.
    EXPECT_EQ(ParseLog(kHeader + "[Component] X\n[Manufacturer] M\n[Bogus]\nline one\nline two\n[Model] m\n"
                                 "Model_type Input\nVinl = 1\nVinh = 2\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n[End]\n"),
              "ERROR (line    6) - Invalid Keyword: Bogus\n"
              "ERROR (line    7) - Data for unknown keyword.\nline one\n"
              "ERROR (line    8) - Data for unknown keyword.\nline two\n");
}

// The 2.1 name of 20 characters is cut to 12, which removes its period, hence the second message
// about the shortened name. An upper-case letter is reported each time it occurs, so 'Buffer.IBS'
// gives four messages. After a second [IBIS Ver] the closing checks miss the file name and
// revision, although kHeader gave both.
TEST(IbisParse, HeaderKeywordsAndTheirChecks) {
    const LogCase cases[] = {
        {"upper-case file name", "[IBIS Ver] 3.2\n[File Name] Buffer.IBS\n[File Rev] 1\n[End]\n",
         "ERROR (line    2) -\n    File_name 'Buffer.IBS' contains an upper case character 'B'.\n"
         "ERROR (line    2) -\n    File_name 'Buffer.IBS' contains an upper case character 'I'.\n"
         "ERROR (line    2) -\n    File_name 'Buffer.IBS' contains an upper case character 'B'.\n"
         "ERROR (line    2) -\n    File_name 'Buffer.IBS' contains an upper case character 'S'.\n"},
        {"long name in a 2.1 file", "[IBIS Ver] 2.1\n[File Name] abcdefghijklmnop.ibs\n[File Rev] 1\n[End]\n",
         "ERROR (line    2) - File_name string 'abcdefghijklmnop.ibs' is too long, truncating to 12 characters.\n"
         "ERROR (line    2) - File_name 'abcdefghijkl' must contain one period.\n"},
        {"odd characters", "[IBIS Ver] 3.2\n[File Name] a*b.c.ibs\n[File Rev] 1\n[End]\n",
         "ERROR (line    2) -\n    File_name 'a*b.c.ibs' contains a character '*' that is illegal for DOS.\n"
         "ERROR (line    2) - File_name 'a*b.c.ibs' contains more than one period.\n"},
        {"bad version", "[IBIS Ver] 4.0\n[File Name] t.ibs\n[File Rev] 1\n[End]\n",
         "ERROR (line    1) - Illegal IBIS_Version '4.0'.\n"},
        {"second IBIS Ver", kHeader + "[IBIS Ver] 3.2\n[End]\n",
         "ERROR (line    4) - Duplicate IBIS_Ver keyword\n"
         "ERROR (line    4) - Duplicate IBIS_Ver keyword.\n"
         "ERROR - Required keyword 'File_name' not found in file 't.ibs'.\n"
         "ERROR - Required keyword 'File_Rev' not found in file 't.ibs'.\n"},
        {"duplicates", kHeader + "[File Rev] 2\n[Date] a\n[Date] b\n[Source] s\n[Source] t\n[End]\n",
         "ERROR (line    4) - Duplicate File_Rev keyword.\n"
         "ERROR (line    6) - Duplicate Date keyword.\n"
         "ERROR (line    8) - Duplicate Source keyword.\n"},
        {"orphan data", kHeader + "stray\n[End]\n", "ERROR (line    4) - Orphan Data Line.\n"},
        {"reserved word", "[IBIS Ver] 3.2\n[File Name] t.ibs\n[File Rev] NA\n[End]\n",
         "ERROR (line    3) - Illegal use of Reserved Word 'NA'.\n"},
    };
    for (const LogCase& k : cases) EXPECT_EQ(ParseLog(k.text), k.log) << k.what;
}

// The lines of a free-text keyword are joined with a newline and lose their leading blanks, and
// brackets inside a line are kept as text. A second [Disclaimer] adds to the first and is no
// duplicate, unlike a second [Date] or [Source].
TEST(IbisParse, FreeTextKeywordsJoinTheirLines) {
    std::ostringstream log;
    Checker c(log);
    c.IBIS_Create();
    c.PARSE_Text(kHeader + "[Notes] first\n  second [x]\n[Disclaimer] a\n[Disclaimer] b\nc\n[End]\n", "t.ibs", kIbsFile);
    // Fatal on failure, since the next line takes element 0 without a check.
    ASSERT_EQ(c.Current()->headers.size(), 1u);
    const FILEHDR& h = *c.Current()->headers[0];
    EXPECT_EQ(h.version, "3.2");
    EXPECT_EQ(h.fileName, "t.ibs");
    EXPECT_EQ(*h.notes, "first\nsecond [x]");
    EXPECT_EQ(*h.disclaimer, "a\nb\nc");
    // A keyword that was not given leaves its optional unset, which keeps it apart from an empty
    // text.
    EXPECT_FALSE(h.source.has_value());
    EXPECT_EQ(log.str(), "");
}

TEST(IbisParse, TheDialectCarriesOverToTheNextFileOfACheck) {
    std::ostringstream log;
    Checker c(log);
    c.IBIS_Create();
    c.PARSE_Text("[IBIS Ver] 2.1\n[File Name] t.ibs\n[File Rev] 1\n[End]\n", "t.ibs", kIbsFile);
    // A package file without its own [IBIS Ver] reads in the dialect in force.
    c.PARSE_Text("[Define Package Model] P\n[Model Spec]\n[End]\n", "p.pkg", kPkgFile);
    // The 2 comes from the "2.1" of the first text. [Model Spec] is refused because of it.
    EXPECT_EQ(c.DialectVersion(), 2);
    EXPECT_EQ(log.str(), "ERROR (line    2) - Invalid Keyword: Model_Spec\n");
}
