/*
 * Compares search texts with items without regard to case, walks a list circularly from a given
 * start, and translates category codes to letters and back through one table.
 */
#include "schematic/findmatch.h"

#include "core/chars.h"

bool FindTextMatches(const char* text, const char* item, bool exact) {
    if (!text || !*text || !item) return false;
    if (exact) return CompareNoCase(text, item) == 0;
    return FindTextNoCase(item, text) != nullptr;
}

size_t FindNextMatch(const std::vector<std::string>& items, size_t start, const char* text, bool exact) {
    if (start >= items.size()) start = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        // With 5 items and start 3 the order is 3, 4, 0, 1, 2, so no item is tried twice.
        size_t i = (start + k) % items.size();
        if (FindTextMatches(text, items[i].c_str(), exact)) return i;
    }
    return std::string::npos;
}

namespace {
// 'A' and 'a' are separate entries, so letters must be compared with case.
const struct {
    int category;
    char letter;
} fm_letters[] = {
    {kFindPartName, 'P'},     {kFindNodeName, 'N'}, {kFindAttributeText, 'A'},
    {kFindComponentType, 'C'}, {kFindGridText, 'G'}, {kFindAll, 'a'},
};
}  // namespace

char FindCategoryLetter(int category) {
    for (const auto& entry : fm_letters)
        if (entry.category == category) return entry.letter;
    return 'a';
}

int FindCategoryFromLetter(char letter) {
    for (const auto& entry : fm_letters)
        if (entry.letter == letter) return entry.category;
    return kFindAll;
}
