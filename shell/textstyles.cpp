/*
 * Keeps one shared list of named fonts, filled first from a constant table and then, when the
 * settings hold styles of their own, from those. In memory a style carries its face as the index
 * that FindOrAddFontFace returns; the settings carry the face's name, so writing and reading
 * translate between the two. Parsing lays a line's values over a style the caller has already
 * prepared.
 */
#include "shell/textstyles.h"

#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/properties.h"
#include "core/sectionfile.h"
#include "core/settings.h"

namespace shell {

namespace {

struct ts_Default {
    const char* name;
    int height;
    const char* face;
    int style;
    int color;
};

// clang-format off
constexpr ts_Default kDefaultStyles[] = {
    {"Normal", -14, "Arial", 0, 0},
    {"Big", -18, "Arial", 0, 0},
    {"Small", -10, "Arial", 0, 0},
    {"Normal Bold", -15, "Arial", 4, 0},
    {"Normal Italic", -15, "Arial", 2, 0},
    {"Maroon Comic", -14, "Comic Sans MS", 0, 1},
    {"Blue Courier", -16, "Courier", 0, 12},
    {"Green Sans Serif", -13, "MS Sans Serif", 0, 2},
    {"Hot", -14, "Garamond", 4, 9},
};
// clang-format on

// Long enough for a style line with a full face name and a long style name.
constexpr size_t kStyleValueText = 512;

}  // namespace

std::vector<TextStyle>& TextStyles() {
    static std::vector<TextStyle> styles;
    return styles;
}

void SetDefaultTextStyles() {
    std::vector<TextStyle>& styles = TextStyles();
    styles.clear();
    for (const ts_Default& d : kDefaultStyles) {
        TextStyle style;
        style.name = d.name;
        // The casts narrow to FontSpec's field widths; a value added to the table has to fit them
        // (height 16 bits signed, style and colour 8 bits unsigned).
        style.font.height = static_cast<int16_t>(d.height);
        style.font.face = static_cast<uint16_t>(FindOrAddFontFace(d.face));
        style.font.style = static_cast<uint8_t>(d.style);
        style.font.color = static_cast<uint8_t>(d.color);
        styles.push_back(std::move(style));
    }
}

void ParseTextStyle(const char* value, TextStyle& style) {
    if (!value) return;
    char name[kStyleValueText];
    FindValueOfKey(name, sizeof name, value, "StyleName");
    StripQuotes(name);
    // An empty name leaves the one the style already has.
    if (name[0]) style.name = name;
    ParseFontSpec(value, &style.font, true);
}

int SerializeTextStyles(SectionFile& file) {
    std::vector<TextStyle>& styles = TextStyles();
    if (file.IsWriting()) {
        char value[kStyleValueText];
        for (const TextStyle& style : styles) {
            // Two names go into a line: StyleName is the style's own, Name is the face's.
            std::snprintf(value, sizeof value, "StyleName=\"%s\",Height=%d,FStyle=%d,Color=%d,Name=\"%s\"",
                          style.name.c_str(), style.font.height, style.font.style, style.font.color,
                          FontFaceName(style.font.face));
            file.WriteKey("Style", value);
        }
        return file.error;
    }
    bool replaced = false;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        // Compared in capitals although the key is written as "Style": ReadKeyLine has to hand
        // keys over in upper case for a line to count.
        if (std::strcmp(key, "STYLE") != 0) continue;
        // Cleared at the first Style line only; the later ones append, which keeps the section's
        // order.
        if (!replaced) {
            styles.clear();
            replaced = true;
        }
        TextStyle style;
        // Measuring the desktop's font loads every font it has: done only for a
        // style line that gives no height of its own.
        style.font.face = static_cast<uint16_t>(FindOrAddFontFace("Arial"));
        // Zero marks "no height given" for the test after parsing.
        style.font.height = 0;
        ParseTextStyle(value, style);
        if (style.font.height == 0) style.font.height = static_cast<int16_t>(DefaultFontHeight());
        styles.push_back(std::move(style));
    }
    return file.error;
}

void RegisterTextStyleSettings() { RegisterSettingsSection("Master Style", SerializeTextStyles); }

// Names are not compared, so of two styles with equal fonts the earlier one is found. The result
// is a position in the list and holds only until the list changes.
int FindTextStyle(const FontSpec& font) {
    const std::vector<TextStyle>& styles = TextStyles();
    for (size_t i = 0; i < styles.size(); ++i) {
        const FontSpec& f = styles[i].font;
        if (f.height == font.height && f.face == font.face && f.style == font.style && f.color == font.color)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace shell
