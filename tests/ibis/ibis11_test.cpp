// The version 1 checker: the clean file, one fault at a time, the layout of
// long messages and the ways a check stops early.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ibis/ibis11.h"
#include "tests/support/tempdir.h"

using namespace ibis;

namespace {

// Returned by value, so each test edits its own copy of the clean file.
std::string V11Text() { return twtest::ReadWholeFile(std::string(TW_SOURCE_DIR) + "/tests/data/ibis/v11.ibs"); }

// The text comes in by value and goes out again, so calls can be nested to make two edits. Only
// the first occurrence changes, which is why some search texts carry a heading or extra columns. A
// text that is not found comes back as a sentence that then fails the check.
std::string Swapped11(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return "fixture text not found: " + from;
    return text.replace(at, from.size(), to);
}

// Writes the text to a folder of its own and checks it in the constructor. The path is kept
// because the report quotes it.
struct Checked11 {
    twtest::TempDir dir{"tw_ibis11"};
    std::ostringstream log;
    CheckCounts counts;
    std::string path;
    // The name on disk matters, since the checker compares it with the [File Name] inside the
    // text. A test that changes one usually has to change the other.
    Checked11(const std::string& text, const char* name = "v11.ibs", bool warnings = true) {
        path = dir.Write(name, text);
        counts = IBIS11_Check(path, log, warnings);
    }
    std::string Log() const { return log.str(); }
};

}  // namespace

TEST(Ibis11, TheCleanFilePassesWithItsHeaderAndSummary) {
    Checked11 c(V11Text());
    // The path appears in both the heading and the verdict, so the expected text is put together
    // from the path of this run.
    EXPECT_EQ(c.Log(), "\nChecking " + c.path +
                           " for IBIS 1.1 Compatibility...\n\nErrors  : 0\n\nFile Passed: " + c.path + "\n");
    EXPECT_TRUE(c.counts.Passed());
}

// One fault per row; the message must appear as printed (line number and
// wrapping included) and the file must fail, unless the row is a warning.
TEST(Ibis11, EachFaultGivesItsMessage) {
    const struct {
        // The message is only a part of the log, as many of these faults cause further messages.
        // Two rows look for "File Passed" instead: keywords are accepted in lower case, and
        // "Vinl=0.8V" without spaces is accepted too. An underscore and a space in a keyword are
        // not interchangeable, as the [IBIS_Ver] and [GND Clamp] rows show.
        std::string from, to, message;
        // False for the suspicious C_comp scale, which is just a warning, and for the rows whose
        // spelling is accepted.
        bool fails;
    } cases[] = {
        {"[IBIS Ver]      1.1", "[IBIS Ver]      2.1",
         "ERROR (line    2) - Invalid IBIS Version (\"2.1\").  ABORTING!!!", true},
        {"[IBIS Ver]      1.1", "[IBIS Ver]", "Incorrect Number of Line Items (1) For Keyword 'IBIS Ver': Expecting 2",
         true},
        {"[IBIS Ver]      1.1", "[Comment Char] #_char\n[IBIS Ver] 1.1", "'IBIS Ver' Keyword Not First In File", true},
        {"[IBIS Ver]      1.1", "[ibis ver] 1.0", "File Passed", false},
        {"[Date]", "[IBIS_Ver]", "ERROR (line    5) - Invalid Keyword\n", true},
        {"[GND_clamp]", "[GND Clamp]", "Invalid Keyword\n", true},
        {"[File Name]     v11.ibs", "[File Name]     V11.ibs", "Invalid Character (\"V\") In File name", true},
        {"[File Name]     v11.ibs", "[File Name]     other.ibs",
         "File name (\"v11.ibs\") Does Not Match Internal Name (\"other.ibs\")", true},
        {"[File Name]     v11.ibs", "[File Name]     v11.ibs extra",
         "Incorrect Number of Line Items (3) For Keyword 'File Name': Expecting 2", true},
        {"[File Rev]      1.0\n", "", "ERROR - Missing Keyword: FILE REV", true},
        {"[End]\n", "", "ERROR - Missing Keyword: END", true},
        {"[End]\n", "[End]\nstray\n", "Non-Comment Line Exists After 'End' Keyword", true},
        {"[Source]        Hand-written.", "[Source]  " + std::string(80, 'x'), "Exceeds 80 characters", true},
        {"Vinl = 0.8V", "Vinl=0.8V", "File Passed", false},
        {"Vinl = 0.8V", "Vinl 0.8V", "Invalid Vinl Line For Model 'out11'", true},
        {"C_comp          3pF", "C_comp          5p0",
         "WARNING - Suspicious C_comp Typical Value (\"5p0\"); Numeric In Scale.", false},
        {"C_comp          3pF", "C_comp          x3pF", "Invalid C_comp Typical Value (\"x3pF\")", true},
        {"C_comp          2pF       NA        NA", "C_comp          2pF", "'C_comp' Definition Missing 'Minimum' Data",
         true},
        {"Model_type      Output", "Model_type      output",
         "ERROR (line   25) -\n      Invalid Model_type (\"output\") for Model 'out11' (try 'Output')", true},
        {"Model_type      Output", "Model_type      Driver", "Invalid Model_type (\"Driver\") for Model 'out11'", true},
        {"Polarity        Non-Inverting\n", "Polarity        Non-Inverting\nPolarity        Inverting\n",
         "Polarity Already Defined For Model 'out11'", true},
        {"[GND_clamp]\n-1.0       -50mA     NA        NA\n", "[GND_clamp]\n",
         "ERROR - Model 'in11': 'GND_clamp' Curve Requires More Than 1 Entry", true},
        {"[GND_clamp]\n-1.0       -50mA     NA        NA\n0          0         NA        NA\n", "[GND_clamp]\n",
         "ERROR - 'GND_clamp' Keyword Missing Data For Model 'in11'", true},
        {"-1.0       -50mA", "-1.0       NA", "Model 'in11' GND_clamp Curve Starts With A Typical Value of 'NA'", true},
        {"[Ramp]\ndV/dt_r         1.32/0.5n    1.2/0.6n    NA\ndV/dt_f         1.32/0.5n    1.2/0.6n    1.4/0.4n\n", "",
         "ERROR - 'Ramp' Keyword Not Defined For Model 'out11'", true},
        {"dV/dt_r         1.32/0.5n    1.2/0.6n    NA\n", "",
         "Ramp 'dV/dt_r' Subparameter Not Defined for Model 'out11'", true},
        {"dV/dt_r         1.32/0.5n", "dV/dt_r         1.32", "Invalid dV/dt_r Typical Value (\"1.32\")", true},
        {"[Model]         in11", "[Model]         out11", "Model Name Previously Defined (\"out11\")", true},
        {"[Model]         in11", "[Model]         GND", "Invalid Model Name (\"GND\"); Reserved Word.", true},
        {"2      IN1 ", "ABCDEF IN1 ", "Pin Name Over 5 Characters Long", true},
        {"2      IN1 ", "1      IN1 ", "Pin '1' Already Defined", true},
        {"in11        NA", "in12        NA", "Model Name 'in12' Undefined For Pin '2'", true},
        {"3      VDD          POWER", "3      VDD          POWER   1",
         "Incorrect Number of Line Items (4) For Pin Data", true},
        {"R_pin   L_pin   C_pin", "R_pin   L_pin   R_pin", "Pin Subparameter 'R_pin' Defined Multiple Times", true},
        {"[Pin]  signal_name", "[Pin]  signal", "Second Pin Subparameter Must Be 'signal_name'", true},
        {"C_pkg           1pF       0.8pF     1.2pF\n", "",
         "Package 'C_pkg' Subparameter Not Defined For Component 'CHIP11'", true},
        {"[Manufacturer]  Tarnwick Test Parts\n", "", "'Manufacturer' Keyword Not Defined For Component 'CHIP11'",
         true},
        {"[Component]     CHIP11\n", "[Component]     CHIP11\n[Manufacturer] Someone\n",
         "'Manufacturer' Keyword Already Defined For Component 'CHIP11'", true},
        {"[Component]     CHIP11\n", "[Pulldown]\n", "Orphaned Keyword 'PULLDOWN'.  Needs a 'Model'", true},
    };
    for (const auto& c : cases) {
        // The rows run in one loop, so the trace adds the expected message to a failure to tell
        // which row it was.
        SCOPED_TRACE(c.message);
        Checked11 checked(Swapped11(V11Text(), c.from, c.to));
        const std::string log = checked.Log();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // Checked apart from the text, so a message that is printed but not counted as an error is
        // caught as well.
        EXPECT_EQ(checked.counts.Passed(), !c.fails) << log;
    }
}

TEST(Ibis11, EdgeCasesOfNamesPassesAndWarnings) {
    {  // an 81-character line is reported in the first pass only
        // The keyword, its brackets and the space take 13 characters, and 68 more make 81, one
        // over the limit of 80.
        Checked11 c(Swapped11(V11Text(), "[Disclaimer]    Test data only.", "[Disclaimer] " + std::string(68, 'x')));
        size_t n = 0;
        // Each search starts one character after the last hit, so the loop moves on and ends when
        // no further hit is found.
        for (size_t at = c.Log().find("Exceeds 80"); at != std::string::npos; at = c.Log().find("Exceeds 80", at + 1))
            ++n;
        EXPECT_EQ(n, 1u) << c.Log();
    }
    {  // without [End] there is no second pass: the bad pin model goes unreported
        // Both faults are in the text, but the undefined model is looked for in the second pass
        // only. The log must therefore name the missing [End] and nothing about in12.
        Checked11 c(Swapped11(Swapped11(V11Text(), "[End]\n", ""), "in11        NA", "in12        NA"));
        EXPECT_EQ(c.Log().find("in12"), std::string::npos) << c.Log();
        EXPECT_NE(c.Log().find("Missing Keyword: END"), std::string::npos);
        // [Component] is in the file, so stopping early must not make it count as missing.
        EXPECT_EQ(c.Log().find("Missing Keyword: COMPONENT"), std::string::npos);
    }
    {  // an upper-case name is opened as it is; warnings off neither print nor count
        // The name inside the text is changed along with the name on disk, so the two agree and
        // the upper-case letter is what gets reported. The value 5p0 is the one that draws a
        // warning in the table above, and the last argument turns warnings off.
        Checked11 c(Swapped11(Swapped11(V11Text(), "v11.ibs", "CHIP.IBS"), "3pF", "5p0"), "CHIP.IBS", false);
        EXPECT_NE(c.Log().find("Invalid Character (\"C\") In File name"), std::string::npos) << c.Log();
        EXPECT_EQ(c.Log().find("WARNING"), std::string::npos) << c.Log();
        // The count is tested as well as the text, because a warning could be hidden from the log
        // and still be counted.
        EXPECT_EQ(c.counts.warnings, 0);
    }
    {
        // The content is valid, so the extension alone fails the check. The log lacks the
        // "Checking" heading, which shows that the check stops before it.
        Checked11 c(V11Text(), "chip.txt");
        EXPECT_EQ(c.Log(), "ERROR - Filename Requires 'ibs' Extension.  ABORTING!!!\n\nErrors  : 1\n\nFile Failed: " +
                               c.path + "\n");
    }
    {  // a long path is cut to the message buffer, never written past it
        // The check is called directly here, because Checked11 would first write a file and this
        // path is meant not to exist.
        twtest::TempDir dir{"tw_ibis11"};
        std::ostringstream log;
        // The folder name of 1000 characters makes the path far longer than the message can hold.
        const std::string path = dir.Path() + "/" + std::string(1000, 'd') + "/missing.ibs";
        const CheckCounts counts = IBIS11_Check(path, log, true);
        EXPECT_FALSE(counts.Passed());
        const std::string first = log.str().substr(0, log.str().find('\n'));
        // After the 8 characters of "ERROR - " exactly 127 remain, so the first line is 135 long.
        // That fits a buffer of 128 with one place for the terminating null.
        EXPECT_EQ(first.size(), std::string("ERROR - ").size() + 127) << first;
    }
    {  // a word too long for its slot is reported, not stored
        // With the 16 characters in front, the line is 76 long, so the limit of 80 plays no part.
        Checked11 c(Swapped11(V11Text(), "Test data only.", std::string(60, 'w')));
        EXPECT_EQ(c.Log().find("Maximum Item Size Exceeded"), std::string::npos);  // skipped text is not split
        // The same holds here, with 66 characters in the line. A model name does get split off as
        // an item, so its 50 characters are measured and reported.
        Checked11 d(Swapped11(V11Text(), "[Model]         in11", "[Model]         " + std::string(50, 'm')));
        EXPECT_NE(d.Log().find("Maximum Item Size Exceeded"), std::string::npos) << d.Log();
    }
}
