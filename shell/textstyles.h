// Named text styles: the program-wide, ordered list of named fonts that font
// pages offer in their style combo, kept in the [Master Style] section of
// tarn.dat.
#pragma once

#include <string>
#include <vector>

#include "core/fontspec.h"

class SectionFile;

namespace shell {

struct TextStyle {
    FontSpec font;  // height, face, style bits and colour
    std::string name;
};

// The list in display order; empty until the defaults or tarn.dat fill it.
std::vector<TextStyle>& TextStyles();

// Empties the list and appends the nine built-in styles ("Normal" to "Hot").
void SetDefaultTextStyles();

// Reads one Style value ("StyleName=\"...\",Height=...,Name=...") into `style`:
// the name (one pair of quotes removed) when the list has one, then the font
// items the list holds.
void ParseTextStyle(const char* value, TextStyle& style);

// The [Master Style] section. Writing: one Style line per style. Reading: the
// Style lines replace the list; a section without any keeps the list as it
// is, so that the empty header every earlier version wrote leaves the
// built-in styles in place.
int SerializeTextStyles(SectionFile& file);
void RegisterTextStyleSettings();

// The first style whose font equals `font` in height, face, style bits and
// colour; -1 when none does.
int FindTextStyle(const FontSpec& font);

}  // namespace shell
