// Board descriptions: the clean module and the files it refers to, then one
// fault at a time in the module or in the board it refers to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ibis/checker.h"
#include "tests/support/tempdir.h"

using namespace ibis;

namespace {

// The path starts from TW_SOURCE_DIR, so the tests find their data whatever the working directory
// is.
std::string Fixture(const std::string& name) {
    return twtest::ReadWholeFile(std::string(TW_SOURCE_DIR) + "/tests/data/ibis/" + name);
}

// Only the first occurrence changes. When the text to replace is missing, the returned sentence
// takes the place of the whole file, so a row that no longer fits its fixture fails on its message
// instead of quietly checking an unchanged file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return "fixture text not found: " + from;
    return text.replace(at, from.size(), to);
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    while (times-- > 0) out += text;
    return out;
}

// The search resumes one character after each hit, so overlapping matches count separately.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// module.ebd checked in a scratch folder beside the files it refers to; one
// of the files may be replaced by a variant.
struct Board {
    twtest::TempDir dir{"tw_ebd"};
    // The checker is built on this stream and writes to it during the check, so the stream has to
    // be declared before the checker: members are constructed in declaration order.
    std::ostringstream log;
    Checker checker{log};
    CheckCounts counts;
    // The check runs inside the constructor, so a test can read the log, the counts and the parsed
    // boards as soon as the object exists. With the default arguments no name matches the variant
    // and all four files are the plain fixtures.
    explicit Board(const std::string& variantOf = "", const std::string& text = "") {
        for (const char* name : {"module.ebd", "sub.ebd", "clean.ibs", "so3.pkg"})
            dir.Write(name, variantOf == name ? text : Fixture(name));
        // All four files must be in the folder by now, because this call also opens the ones that
        // module.ebd refers to.
        counts = checker.IBIS_Check(dir.File("module.ebd"), kEbdFile);
    }
    std::string Log() const { return log.str(); }
};

// The kind is used directly as the index, so the names must stay in the order of the EBDELEM kind
// values, and a new kind needs a name here before a chain containing it is printed.
const char* KindName(int kind) {
    static const char* const names[] = {"Fork", "Node", "Pin", "Section", "NC"};
    return names[kind];
}

// Flattens a path into one line so that a whole tree can be compared as a string. A fork prints
// its branch through a recursive call inside parentheses, as in "Fork(Section Node:u2.A1)";
// elements after the closing parenthesis belong to the enclosing chain again.
std::string Chain(const EBDCHAIN& chain) {
    std::string out;
    for (const auto& e : chain) {
        out += std::string(out.empty() ? "" : " ") + KindName(e->kind);
        if (e->kind == EBDELEM::kNode) out += ":" + e->refDes + "." + e->pin;
        if (e->kind == EBDELEM::kPin) out += ":" + e->pin;
        if (e->kind == EBDELEM::kFork) out += "(" + Chain(e->branch) + ")";
    }
    return out;
}

}  // namespace

TEST(IbisBoards, TheCleanModuleAndTheFilesItNamesPassEachWithItsSummary) {
    Board b;
    const std::string folder = b.dir.Path() + "/";
    // The whole log is compared, so the order counts too: each referenced file comes first with
    // its heading and its own summary, in the order of the reference map, and the summary of
    // module.ebd comes last without a heading.
    EXPECT_EQ(b.Log(), "\nReferenced file '" + folder +
                           "sub.ebd'\nErrors  : 0\n\nFile Passed\n"
                           "\nReferenced file '" +
                           folder +
                           "clean.ibs'\nErrors  : 0\n\nFile Passed\n"
                           "Errors  : 0\n\nFile Passed\n");
    // Current gives the root of the file that was checked, not of a file read for a reference,
    // which is why exactly one board is expected here.
    const IBIS& root = *b.checker.Current();
    ASSERT_EQ(root.boards.size(), 1u);
    const EBDMDL& board = *root.boards[0];
    EXPECT_EQ(board.name, "MOD1");
    EXPECT_EQ(board.manufacturer, "Tarnwick Test Boards");
    ASSERT_EQ(board.pins.size(), 4u);
    EXPECT_EQ(board.pins[3].name, "A4");
    EXPECT_EQ(board.pins[3].signal, "GND");
    ASSERT_EQ(board.paths.size(), 2u);
    EXPECT_EQ(Chain(board.paths[0]->elements), "Pin:A1 Section Section Node:u1.1");
    // The main chain goes on after the Endfork; the branch holds what was between.
    EXPECT_EQ(Chain(board.paths[1]->elements), "Pin:A2 Section Fork(Section Node:u2.A1) Section Node:u1.2");
    // Element 0 of this path is Pin A2, so element 1 is the section right after it. Both values
    // must have been given in the file, since they are dereferenced without a check.
    const SECT& s = board.paths[1]->elements[0 + 1]->section;
    EXPECT_DOUBLE_EQ(*s.len, 0.5);
    EXPECT_DOUBLE_EQ(*s.l, 3e-9);
    ASSERT_EQ(board.refDesMap.size(), 2u);
    EXPECT_EQ(board.refDesMap[1].fileName, "sub.ebd");
    EXPECT_TRUE(board.refDesMap[1].fileNameValid);
}

// One fault per row: the file it is made in, the text replaced, and the
// message the check must give (the verdict must then be "Failed").
TEST(IbisBoards, EachFaultGivesItsMessage) {
    // The texts from and to go to Replaced, so from must be long enough to make its first
    // occurrence in the file the intended one. The message only has to appear somewhere in the
    // log.
    struct Case {
        std::string file, from, to, message;
    };
    // Three rows expect a line number in the message (15, 20 and 18), so adding or removing lines
    // near the top of module.ebd means changing those rows. The nesting row puts 300 more Forks
    // after the one already there, 301 in all, to get past the limit of 256. The pin count rows
    // work from both sides: a count of 5 with four names, then a fifth name with a count of 4.
    const Case cases[] = {
        // only "Pin" can start a path
        {"module.ebd", "P1\nPin A1\n", "P1\nNode u1.1\nPin A1\n", "(line   15) - Detected an orphan 'Node' sub param"},
        {"module.ebd", "P1\nPin A1\n", "P1\nLen = 0 R = 1 /\nPin A1\n",
         "Detected the start of an orphan R/L/C section"},
        {"module.ebd", "Fork\nLen = 0 R = 10 /\nNode u2.A1\nEndfork", "Fork\nEndfork", "Empty Fork/Endfork found"},
        {"module.ebd", "Endfork\n", "", "ERROR - Detected previous unterminated Forks"},
        {"module.ebd", "Node u1.1\n[Path", "Fork\nNode u1.1\n[Path",
         "(line   20) - Detected previous unterminated Forks"},
        {"module.ebd", "Endfork\nLen", "Endfork\nEndfork\nLen", "Endfork found without enclosing Fork"},
        {"module.ebd", "Fork\nLen = 0 R = 10 /", "Fork\n" + Repeat("Fork\n", 300) + "\nLen = 0 R = 10 /",
         "Forks nested deeper than 256 levels."},
        {"module.ebd", "Node u1.2\n", "NC\nLen = 0 R = 1 /\n", "Path P2 or a branch does not terminate after NC"},
        {"module.ebd", "u2 sub.ebd", "u2 Dimm.ebd", "File_name 'Dimm.ebd' contains an upper case character 'D'."},
        {"module.ebd", "u2 sub.ebd", "u2 a.b.ibs", "File_name 'a.b.ibs' contains more than one period."},
        {"module.ebd", "u2 sub.ebd", "u2 mem.pkg", "Unknown file extension'.pkg'. Should be '.ibs' or '.ebd'"},
        {"module.ebd", "u2 sub.ebd", "u2 sub+.ebd",
         "File_name 'sub+.ebd' contains a character '+' that is illegal for DOS."},
        {"module.ebd", "u2 sub.ebd", "u2 sub", "Invalid file name 'sub'. It has no extension"},
        {"module.ebd", "Node u1.2\n", "Node u1.2\n[Path Description] P3\nPin A4\n",
         "Pin 'A4' was referenced on Electrical Paths but is implicitly connected to a power or a gnd plane"},
        {"module.ebd", "Node u1.2\n", "Node u1.2\n[Path Description] P3\nPin A1\n",
         "Pin 'A1' was referenced 2 times on Electrical Paths"},
        {"module.ebd", "Node u1.1\n", "Node u1.123456\n",
         "Length of Pin '123456' referenced for Component 'TESTCHIP' is too long"},
        {"module.ebd", "[Number of Pins] 4\n", "[Number of Pins] 5\n",
         "Number of Pins <5> not the same as count of Pin Numbers names found <4>."},
        {"module.ebd", "A4 GND\n", "A4 GND\nA5 DQ5\n", "More Pin Numbers names than Number of pins."},
        {"module.ebd", "[Number of Pins] 4\n", "[Number of Pins] 5\n[Number of Pins] 4\n",
         "Duplicate [Number of Pins] keyword"},
        {"module.ebd", "A2 DQ1\n", "A2 DQ1\nA2 DQ9\n", "Duplicate Pin <A2>."},
        {"module.ebd", "A1 DQ0\n", "A1\n", "No signal_name found"},
        {"module.ebd", "[Pin List] signal_name", "[Pin List] signal", "'signal_name' column header not found."},
        {"module.ebd", "[Pin List] signal_name", "[Pin List] SIGNAL_NAME sig", "Unrecognized data after 'signal_name'"},
        {"module.ebd", "[Manufacturer] Tarnwick Test Boards\n", "",
         "Keyword 'Manufacturer' not found or blank for Ebd Model 'MOD1'."},
        {"module.ebd", "Len = 0 R = 0.1 /", "Len = 0 R = 0.1 / Via", "Unknown token found: 'Via'"},
        {"module.ebd", "Pin A1\n", "Pin A1 / \n", "Unexpected '/' found"},
        {"module.ebd", "Pin A1\n", "Pin\n", "No Pin Name found after Pin sub param"},
        {"module.ebd", "Node u1.1\n", "Node u1\n", "Invalid Node specified. Missing '.'"},
        {"module.ebd", "Node u1.1\n", "Node u1.1=2\n",
         "WARNING (line   18) -\n    Found a Node 'u1.1=2' containing '='. Possible syntax error"},
        {"module.ebd", "Node u1.1\n", "Node u9.1\n", "Reference Designator 'u9' used in Path 'P1' not defined"},
        {"module.ebd", "Node u1.2\n", "Node u1.2\nPin A9\n", "Pin 'A9' used in Path 'P2' not defined"},
        {"module.ebd", "u1 clean.ibs TESTCHIP", "u1 clean.ibs NOCHIP",
         "Component 'NOCHIP' not found in file 'clean.ibs'"},
        {"module.ebd", "Node u1.2\n", "Node u1.9\n", "Pin '9' not found on Component 'TESTCHIP' in file 'clean.ibs'"},
        {"module.ebd", "Node u2.A1\n", "Node u2.B7\n", "Pin 'B7' not found on Component 'SUB' in file 'sub.ebd'"},
        {"module.ebd", "u2 sub.ebd SUB", "u2 module.ebd MOD1",
         "Reference Designator 'u2' refers to the Component 'MOD1' itself being defined"},
        {"module.ebd", "u2 sub.ebd SUB", "u2 module.ebd MOD2", "Component 'MOD2' not found in file 'module.ebd'"},
        {"module.ebd", "u2 sub.ebd SUB\n", "u2 sub.ebd SUB\nu2 sub.ebd SUB\n", "Duplicate Reference Designator 'u2'"},
        {"module.ebd", "u2 sub.ebd SUB\n", "u2 sub.ebd\n", "No Component name found"},
        {"module.ebd", "[End Board Description]\n", "", "Required End_Board_Description keyword not found."},
        {"module.ebd", "[End Board Description]\n", "[End Board Description] x\n",
         "Extraneous data on 'End_Board_Description' line."},
        {"module.ebd", "[Path Description] P2\n", "[Path Description] P1\n", "Duplicate Path_Description 'P1'"},
        {"module.ebd", "[Path Description] P1\nPin A1\nLen = 0 R = 0.1 /\nLen = 1 L = 5n C = 2p /\nNode u1.1\n",
         "[Path Description] P1\n", "Path Descriptor 'P1' has no segments"},
        {"sub.ebd", "r1 clean.ibs TESTCHIP2\n", "r1 clean.ibs TESTCHIP2\nr2 module.ebd MOD1\n",
         "Ebd file 'sub.ebd' recursively references the component MOD1 in the calling Ebd file 'module.ebd'"},
        {"sub.ebd", "[Manufacturer] Tarnwick Test Boards\n", "",
         "Keyword 'Manufacturer' not found or blank for Ebd Model 'SUB'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The check starts at module.ebd even when the row changes sub.ebd, so those rows reach
        // their fault through the reference of u2 and show that an error in a referenced file
        // fails the module as well.
        Board b(c.file, Replaced(Fixture(c.file), c.from, c.to));
        const std::string log = b.Log();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // The verdict text is 13 characters long with its two line breaks. Comparing the end of
        // the log picks the verdict of module.ebd itself, because the summaries of the referenced
        // files are written before it.
        EXPECT_EQ(log.substr(log.size() - 13), "\nFile Failed\n") << log;
    }
}

TEST(IbisBoards, TwoBoardsOfOneNameAreReportedOnceForThePair) {
    std::string text = Fixture("module.ebd");
    // Cuts out the board from its opening keyword up to the [End] line. The closing bracket in the
    // search text matters: without it the search would stop at [End Board Description] and lose
    // that line from the copy.
    const std::string board = text.substr(text.find("[Begin Board"), text.find("[End]") - text.find("[Begin Board"));
    // The copy goes in just before [End], so the file holds two complete boards, both named MOD1.
    text = Replaced(text, "[End]", board + "[End]");
    Board b("module.ebd", text);
    EXPECT_EQ(Occurrences(b.Log(), "Board Description 'MOD1' is duplicated within the .ebd file."), 1u) << b.Log();
    // Reporting the duplicate does not drop it: both boards stay in the parsed result.
    EXPECT_EQ(b.checker.Current()->boards.size(), 2u);
}

// References are followed one level: the board a referenced .ebd names is
// not read, so a fault there is not reported, and a missing referenced file
// fails the check with the path it looked for.
TEST(IbisBoards, ReferencesAreFollowedOneLevelAndAMissingFileFails) {
    {
        // The r1 entry belongs to the map of sub.ebd and points to clean.ibs, which makes it a
        // second step away from module.ebd. Pin 77 must therefore leave no trace in the log, and
        // the check still passes.
        Board b("sub.ebd", Replaced(Fixture("sub.ebd"), "Node r1.1", "Node r1.77"));
        EXPECT_EQ(b.Log().find("'77'"), std::string::npos) << b.Log();
        EXPECT_TRUE(b.counts.Passed());
    }
    // Board would write all four files, so this part sets up its own folder with module.ebd alone,
    // leaving its references without a file to open.
    twtest::TempDir dir{"tw_ebd"};
    std::ostringstream log;
    Checker checker{log};
    const CheckCounts counts = checker.IBIS_Check(dir.Write("module.ebd", Fixture("module.ebd")), kEbdFile);
    EXPECT_FALSE(counts.Passed());
    EXPECT_NE(log.str().find("Unable To Open File '" + dir.Path() + "/sub.ebd'"), std::string::npos) << log.str();
    EXPECT_EQ(checker.Current()->boards.size(), 1u);  // the referenced roots are gone, the checked one stays
}

// Lines outside a board and board keywords in files of the other kinds.
TEST(IbisBoards, BoardKeywordsOutsideABoardAreOrphans) {
    // These texts are checked from memory and need no folder. The last one is a board with one pin
    // and an empty reference map but no [Path Description], so the missing paths are what it is
    // there to show.
    const struct {
        const char* text;
        int kind;
        const char* message;
    } cases[] = {
        {"[IBIS Ver] 3.2\n[File Name] x.ebd\n[File Rev] 1\n[Pin List] signal_name\n[End]\n", kEbdFile,
         "Orphan Electrical Board Description keyword."},
        {"[IBIS Ver] 3.2\n[File Name] x.ibs\n[File Rev] 1\n[Begin Board Description] B\n[End]\n", kIbsFile,
         "Illegal keyword for a '.ibs' file."},
        {"[IBIS Ver] 3.2\n[File Name] x.ebd\n[File Rev] 1\n[Begin Board Description] B\nstray\n[End]\n", kEbdFile,
         "Orphan Data line."},
        {"[IBIS Ver] 3.2\n[File Name] x.ebd\n[File Rev] 1\n[Begin Board Description] B\n[Manufacturer] M\n"
         "[Number of Pins] 1\n[Pin List] signal_name\nA1 S\n[Reference Designator Map]\n[End]\n",
         kEbdFile, "EBD Model 'B' has no paths defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream log;
        Checker checker{log};
        // The name follows the kind so that it agrees with the [File Name] line in each text,
        // which keeps the expected message about the keywords and not about the name.
        const CheckCounts counts = checker.IBIS_CheckText(c.text, c.kind == kEbdFile ? "x.ebd" : "x.ibs", c.kind);
        EXPECT_NE(log.str().find(c.message), std::string::npos) << log.str();
        EXPECT_FALSE(counts.Passed());
    }
}
