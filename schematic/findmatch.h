// The matching rules of the schematic Find: which texts match, the order in
// which repeated searches step through a list of texts, and the category
// letters that the recent-search list keeps with each text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum FindCategory : int {
    kFindPartName = 5700,
    kFindNodeName = 5701,
    kFindAttributeText = 5702,
    kFindComponentType = 5703,
    kFindGridText = 5704,
    kFindAll = 5705,
};

// Exact: equal without case; otherwise `text` anywhere in `item`, without
// case. An empty search text matches nothing.
bool FindTextMatches(const char* text, const char* item, bool exact);

// The next item at or after `start` that matches, wrapping round to the head
// and up to (not including) `start`; npos when none does. A start beyond the
// list begins at the head.
size_t FindNextMatch(const std::vector<std::string>& items, size_t start, const char* text, bool exact);

// The letter a category is remembered by in the recent list ('a' for All),
// and back: an unknown letter (or none) is All.
char FindCategoryLetter(int category);
int FindCategoryFromLetter(char letter);
