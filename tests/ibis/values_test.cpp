// Numbers with IBIS suffixes and NA, item splitting, fixed-width fields and
// the layouts of the check log's reporters.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ibis/checker.h"

using namespace ibis;

TEST(IbisValues, SuffixesAreCaseSensitiveAndOtherLettersAreUnits) {
    // Result 1 is a number with an optional scale and unit, 2 a number with digits after its
    // letters, and 0 no number. "2.2k5" keeps 2200 and "0x10" keeps 0, both with result 2. An
    // exponent letter without digits, as in "1e", is taken as a unit. "NAN" and "inf" are refused,
    // although strtod would accept them.
    struct Case {
        const char* text;
        int result;
        double value;
    } cases[] = {
        {"1.5nH", 1, 1.5e-9}, {"3.3V", 1, 3.3},    {"2.2k5", 2, 2200.0}, {"1MEG", 1, 1e6},  {"1m", 1, 1e-3},
        {"1M", 1, 1e6},       {"-2.5e-3", 1, -2.5e-3}, {"4T", 1, 4e12},   {"7f", 1, 7e-15}, {"1e", 1, 1.0},
        {".5", 1, 0.5},       {"+2", 1, 2.0},      {"5%", 0, 0.0},       {"1,5", 0, 0.0},   {"abc", 0, 0.0},
        {"NAN", 0, 0.0},      {"", 0, 0.0},        {"inf", 0, 0.0},      {"0x10", 2, 0.0},
    };
    for (const Case& c : cases) {
        double v = 0.0;
        EXPECT_EQ(Checker::CMN_GetValue(c.text, v), c.result) << c.text;
        if (c.result) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    int na = 0;
    // Starts at 1.0 so that the zero expected after NA is shown to be written by the call, not
    // left over.
    double v = 1.0;
    for (const char* text : {"NA", "na", "Na"}) {
        EXPECT_EQ(Checker::CMN_GetValueOrNA(text, v, na), 1) << text;
        EXPECT_EQ(na, 1);
        EXPECT_EQ(v, 0.0);
    }
    // Starting with the letters NA is not enough; "NAN" fails and also clears the flag set by the
    // loop above.
    EXPECT_EQ(Checker::CMN_GetValueOrNA("NAN", v, na), 0);
    EXPECT_EQ(na, 0);
}

TEST(IbisValues, UnsignedNumbers) {
    unsigned long v = 0;
    // A minus sign is refused here, whereas strtoul would accept it and wrap the value round.
    EXPECT_EQ(Checker::CMN_GetULong("-5", v), 0);
    EXPECT_EQ(Checker::CMN_GetULong("abc", v), 0);
    // Trailing letters give result 2, yet the leading digits are still stored.
    EXPECT_EQ(Checker::CMN_GetULong("12ab", v), 2);
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(Checker::CMN_GetULong("42", v), 1);
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(Checker::CMN_GetULong("99999999999999999999999999", v), 1);  // saturates, never wraps
    EXPECT_EQ(v, ~0UL);
}

TEST(IbisValues, CheckedValuesReportInvalidAndSuspiciousTexts) {
    std::ostringstream log;
    Checker c(log);
    double v = 0.0;
    int status = -1;
    // A null text means the value was not given: that counts as success with its own status and
    // logs nothing.
    EXPECT_EQ(c.CMN_GetCheckedValue(nullptr, "Pin", "R_pin", v, status), 1);
    EXPECT_EQ(status, kNotGiven);
    EXPECT_EQ(c.CMN_GetCheckedValue("NAN", "Pin", "R_pin", v, status), 0);
    // A suspicious text is still accepted with its leading number, so it costs a warning, while
    // the "NAN" above is an error and returns 0.
    EXPECT_EQ(c.CMN_GetCheckedValue("2.2k5", "Pin", "R_pin", v, status), 1);
    EXPECT_EQ(status, kNumber);
    EXPECT_DOUBLE_EQ(v, 2200.0);
    EXPECT_EQ(c.CMN_GetCheckedValue("na", "Pin", "R_pin", v, status), 1);
    EXPECT_EQ(status, kNA);
    // Comparing the whole log also proves that the null and "na" calls wrote nothing. The line
    // number is 0 because no text has been parsed.
    EXPECT_EQ(log.str(),
              "ERROR (line    0) - Invalid R_pin Value (\"NAN\")\n"
              "WARNING (line    0) - Suspicious R_pin Pin Value (\"2.2k5\"); Numeric in Scale\n");
}

TEST(IbisValues, SplittingStoresUpToTheMaximumAndCountsEveryItem) {
    std::ostringstream log;
    Checker c(log);
    LINEITEMS items;
    ASSERT_EQ(c.CMN_SplitLineNoDelimiter("R_pkg 1m 0.5m NA", 4, items), 1);
    EXPECT_EQ(items.uiItemCount, 4);
    EXPECT_EQ(items.uiStoredItems, 4);
    EXPECT_STREQ(items.Item(3), "NA");
    // With a maximum of 0 nothing is stored, but the four items are still counted, so a caller can
    // test the number of columns without keeping them.
    ASSERT_EQ(c.CMN_SplitLineNoDelimiter("R_pkg 1m 0.5m NA", 0, items), 1);
    EXPECT_EQ(items.uiItemCount, 4);
    EXPECT_EQ(items.Item(0), nullptr);
    // The delimiter is an item of its own, which makes three items out of "Vinl= 0.8V" even though
    // no blank precedes the sign.
    ASSERT_EQ(c.CMN_SplitLine("Vinl= 0.8V", 3, '=', items), 1);
    EXPECT_EQ(items.uiItemCount, 3);
    EXPECT_STREQ(items.Item(0), "Vinl");
    EXPECT_STREQ(items.Item(1), "=");
    EXPECT_STREQ(items.Item(2), "0.8V");
}

TEST(IbisValues, CopyTruncatesWithAMessageAndReportsEmptyValues) {
    std::ostringstream log;
    Checker c(log);
    std::string field;
    const std::string value(45, 'x');
    c.CMN_CopyValue(field, value.c_str(), 40, "Component");
    EXPECT_EQ(field, std::string(40, 'x'));
    // An empty value is logged as an error but still overwrites the field, so the 40 characters
    // from the call before do not remain.
    c.CMN_CopyValue(field, "", 40, "Date");
    EXPECT_EQ(field, "");
    // A value far beyond the message buffer is cut in the log, never overrun.
    const std::string huge(5000, 'y');
    c.CMN_CopyValue(field, huge.c_str(), 4000, "Notes");
    // The caller allows 4000 characters, but a lower ceiling of 2176 takes effect for this value.
    EXPECT_EQ(field.size(), 2176u);
    const std::string text = log.str();
    // The message quotes the full 45 characters, not the 40 that were stored.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "ERROR (line    0) - Component string '" + value + "' is too long, truncating to 40 characters.\n");
    EXPECT_NE(text.find("ERROR (line    0) - Zero length value for keyword 'Date'.\n"), std::string::npos);
    // Two truncations and one empty value.
    EXPECT_EQ(c.Counts().errors, 3);
}

// Each reporter wraps a message of its threshold up to 75 characters onto an
// indented second line and prints longer and shorter ones on one line.
TEST(IbisLog, ReportersWrapAtTheirOwnThresholds) {
    struct Case {
        // The cases sit on both sides of each lower limit: 60 for line errors, 72 for errors, 58
        // for line warnings and 70 for warnings. The two bug reporters stay on one line at 70.
        int reporter;  // 0 line error, 1 error, 2 line warning, 3 warning, 4 line bug, 5 bug
        size_t length;
        bool wrapped;
    } cases[] = {
        {0, 59, false}, {0, 60, true}, {0, 75, true}, {0, 76, false}, {1, 71, false}, {1, 72, true},
        {1, 76, false}, {2, 57, false}, {2, 58, true}, {2, 75, true}, {3, 69, false}, {3, 70, true},
        {3, 76, false}, {4, 70, false}, {5, 70, false},
    };
    static const char* const kHeads[] = {"ERROR (line    7) -", "ERROR -", "WARNING (line    7) -", "WARNING -",
                                         "PROGRAM BUG (line    7) -", "PROGRAM BUG -"};
    for (const Case& k : cases) {
        std::ostringstream log;
        Checker c(log);
        c.PARSE_Text("\n\n\n\n\n\n\n", "t.ibs", kIbsFile);  // leaves the line counter at 7
        // Drops whatever parsing seven empty lines logged, so the comparison sees the one message
        // alone.
        log.str("");
        const std::string message(k.length, 'm');
        switch (k.reporter) {
        case 0: c.ERR_LineError("%s", message.c_str()); break;
        case 1: c.ERR_Error("%s", message.c_str()); break;
        case 2: c.ERR_LineWarning("%s", message.c_str()); break;
        case 3: c.ERR_Warning("%s", message.c_str()); break;
        case 4: c.ERR_LineBug("%s", message.c_str()); break;
        default: c.ERR_Bug("%s", message.c_str()); break;
        }
        const std::string head = kHeads[k.reporter];
        // Wrapping replaces the blank after the dash with a line feed and four blanks; the message
        // itself is unchanged.
        EXPECT_EQ(log.str(), head + (k.wrapped ? "\n    " : " ") + message + "\n")
            << "reporter " << k.reporter << " length " << k.length;
    }
}

TEST(IbisLog, MessagesEndingInALineFeedLeaveABlankLineAndTheSummaryCounts) {
    std::ostringstream log;
    Checker c(log);
    c.ERR_Warning("first");
    c.ERR_Warning("second\n");
    c.ERR_Summary();
    // The line feed inside "second" and the one the reporter adds make the first blank line. The
    // summary then puts another before its counts, which it leaves out when nothing was logged, as
    // the last case shows.
    EXPECT_EQ(log.str(), "WARNING - first\nWARNING - second\n\n\nErrors  : 0\nWarnings: 2\n\nFile Passed\n");

    std::ostringstream quiet;
    Checker d(quiet);
    d.ERR_SetWarningsOff(true);
    d.ERR_Warning("hidden");
    d.ERR_Bug("broken");
    d.ERR_Summary();
    // The suppressed warning leaves neither a message nor a count line. Bugs are still reported
    // with warnings off, and one bug fails the file even with 0 errors.
    EXPECT_EQ(quiet.str(), "PROGRAM BUG - broken\n\nBugs    : 1\nErrors  : 0\n\nFile Failed\n");

    std::ostringstream clean;
    Checker e(clean);
    e.ERR_Summary();
    EXPECT_EQ(clean.str(), "Errors  : 0\n\nFile Passed\n");
}
