// Value-set files and the nearest member of a set.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/result.h"
#include "filter/filtermessages.h"
#include "filter/valueset.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

using namespace filter;

namespace {

TEST(FilterValueSet, FilesGiveTheirValuesInFileOrder) {
    // Each digit runs through all the multipliers before the next digit starts, so in the first
    // case 2 gives 2, 20 and 200, and Remove then takes out the 200. A text without a Tolerance
    // section ends up with 1%.
    const struct {
        const char* text;
        std::vector<double> values;
        const char* tolerance;
    } cases[] = {
        {"Tolerance\n5%\nDigits\n1\n2\n5\nMultipliers\n1\n10\n100\nRemove\n200\n",
         {1, 10, 100, 2, 20, 5, 50, 500},
         "5%"},
        // No multipliers: each digit once; items before a section are ignored.
        {"junk\n  digits \t\n 1.5\n\n2.2\n", {1.5, 2.2}, "1%"},
        // Added values come last, even when they are also removed; sections repeat.
        {"Digits\n1\nAdd\n3.3\nRemove\n3.3\nDIGITS\n4.7\n", {1, 4.7, 3.3}, "1%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ValueSet set;
        set.LoadText(c.text);
        EXPECT_EQ(set.values, c.values);
        EXPECT_EQ(set.tolerance, c.tolerance);
    }
}

TEST(FilterValueSet, LoadReadsTheFileAndKeepsTheSetWhenItCannot) {
    twtest::TempDir dir("tw_valueset");
    const std::string path = dir.File("e3.res");
    // The unnamed stream closes at the end of this statement, so the whole text is written before
    // Load opens the file. The CRLF line ends must not spoil the section names, and the multiplier
    // 1k turns 2.2 into 2200.
    std::ofstream(path) << "Digits\r\n1\r\n2.2\r\n4.7\r\nMultipliers\r\n1k\r\n";
    ValueSet set;
    set.path = path;
    set.Load();
    EXPECT_EQ(set.values, (std::vector<double>{1000, 2200, 4700}));
    set.path = dir.File("missing.res");
    set.Load();
    EXPECT_EQ(set.values.size(), 3u);
    // With no path set, Load turns on exact, and FindNearestValue then hands back the value it was
    // asked for.
    ValueSet none;
    none.Load();
    EXPECT_EQ(none.exact, 1);
}

TEST(FilterValueSet, NearestValueWithinTenPercentOrAMessage) {
    ValueSet set;
    set.kindName = "Resistor";
    set.path = "/lib/e3.res";
    set.values = {100, 220, 470};
    // A refused value still gets the nearest member: 1000 is more than ten percent away from 470,
    // so 470 comes back with kResultShown and one message. 210 is close enough to 220 to pass
    // quietly, while 0 and 1e60 come back unchanged.
    const struct {
        double value, result;
        bool refused;
    } cases[] = {
        {210, 220, false}, {105, 100, false}, {1000, 470, true}, {0, 0, false}, {1e60, 1e60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
        RegisterFilterMessages();
        double result = -1;
        const int code = set.FindNearestValue(c.value, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(code, c.refused ? kResultShown : 0);
        EXPECT_EQ(shown.size(), c.refused ? 1u : 0u);
    }
    set.exact = 1;
    double result = 0;
    EXPECT_EQ(set.FindNearestValue(1000, &result), 0);
    EXPECT_EQ(result, 1000);
}

}  // namespace
