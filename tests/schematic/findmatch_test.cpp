// The schematic Find's matching: exact and partial matches without case, the
// wrap-around order of repeated searches, and the recent list's letters.
#include "schematic/findmatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FindMatch, ExactAndPartialMatchesIgnoreCase) {
    const struct {
        const char* text;
        const char* item;
        bool exact, match;
    } cases[] = {
        {"r1", "R1", true, true},    {"r1", "R10", true, false}, {"r1", "R10", false, true},
        {"R1", "xr1y", false, true}, {"R1", "R2", false, false}, {"", "R1", false, false},
        {"", "", true, false},       {"r1", "", false, false},   {"Q", nullptr, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTextMatches(c.text, c.item, c.exact), c.match)
            << c.text << " in " << (c.item ? c.item : "(null)") << (c.exact ? " exact" : "");
}

TEST(FindMatch, RepeatedSearchesStepAndWrap) {
    const std::vector<std::string> parts = {"R1", "C1", "R10", "R2", "R11"};
    // Partial: R1, R10, R11, then round to R1 again.
    size_t at = FindNextMatch(parts, 0, "R1", false);
    std::vector<size_t> visited;
    for (int step = 0; step < 4; ++step) {
        visited.push_back(at);
        at = FindNextMatch(parts, at + 1, "R1", false);
    }
    EXPECT_EQ(visited, (std::vector<size_t>{0, 2, 4, 0}));
    // Exact "r1" finds only R1, from wherever the cursor stands.
    EXPECT_EQ(FindNextMatch(parts, 1, "r1", true), 0u);
    EXPECT_EQ(FindNextMatch(parts, 99, "c1", true), 1u);
    EXPECT_EQ(FindNextMatch(parts, 0, "L1", false), std::string::npos);
    EXPECT_EQ(FindNextMatch({}, 0, "R1", false), std::string::npos);
}

TEST(FindMatch, CategoryLettersRoundTrip) {
    for (int category = kFindPartName; category <= kFindAll; ++category)
        EXPECT_EQ(FindCategoryFromLetter(FindCategoryLetter(category)), category);
    EXPECT_EQ(FindCategoryLetter(kFindNodeName), 'N');
    EXPECT_EQ(FindCategoryFromLetter(0), kFindAll);
    EXPECT_EQ(FindCategoryFromLetter('p'), kFindAll);  // letters are kept in their case
}
