// The designers' settings files (Active.flt, Passive.flt): the last
// specification, implementation and options of each designer, written when
// the user closes the designer with OK and read when it opens.
//
// Reading never reports anything: a missing, unreadable or garbled file
// leaves the design as it was, and every key is checked on its own, so a
// damaged line loses only its own value.
#pragma once

#include <string>
#include <string_view>

#include "filter/filterdesign.h"

namespace filter {

// The settings file of the active (design.active) or passive designer.
const char* FilterSettingsFileName(bool active);

// Longest texts the record keeps from a file.
constexpr size_t kOpampModelChars = 50;
constexpr size_t kMacroNameChars = 259;

// The whole file text of the design's settings (the variant by design.active).
std::string FilterSettingsText(const FilterDesign& design);
// Reads a settings text into the design. A file whose FileType names the
// other designer (or anything else) is ignored.
void ReadFilterSettingsText(FilterDesign& design, std::string_view text);

// The file forms: reading returns false when the file could not be read
// (the design is then unchanged); writing goes through a temporary file and
// returns 0 or a result code.
bool ReadFilterSettings(FilterDesign& design, const char* path);
int WriteFilterSettings(const FilterDesign& design, const char* path);

}  // namespace filter
