/*
 * Turns typed program values into key lines of the settings file and back. A table row pairs a key
 * and a kind with a pointer to the live value; SerializeSection writes the rows in order, or
 * passes the lines it reads to ReadProperty, which finds the row and has pr_ApplyValue store
 * straight into that value. PropertyIndex offers the same lookup by hash. Structured values such
 * as fonts, placements and styles travel as comma lists, so a writer and its Parse counterpart
 * must change together. The file's target version decides which spellings some writers may use.
 */
#include "core/properties.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "core/sectionfile.h"

namespace {

// The major version sits in the upper 16 bits, so versions compare as plain integers: 7 << 16 is
// 458752, below 8 << 16, which is 524288.
constexpr int32_t kPropVersion7 = 7 << 16;
constexpr int32_t kPropVersion8 = 8 << 16;
// Structured values are short; longer texts are cut before their fields are read.
constexpr size_t kPropFieldText = 300;

// A file whose writer set no target version is written in the current format,
// so that nothing is lost to the older spellings.
int32_t pr_TargetVersion(const SectionFile& file) {
    return file.targetVersion != 0 ? file.targetVersion : kPropVersion8;
}

// A null key gives 0, which cannot equal the first letter of a real key, so such a row is passed
// over in ReadProperty before its key is compared.
char pr_UpperFirst(const char* text) { return text != nullptr ? UpperChar(text[0]) : 0; }

// A colour in a structured value: "NONE" for no colour, so that it reads back as 74
// and not as its remainder modulo 64.
void pr_FormatColor(char* out, size_t size, int color) {
    if (color == kColorNone)
        CopyTextBounded(out, "NONE", size);
    else
        FormatBounded(out, size, "%d", color);
}

// The value of an item of a comma list; false when the item is absent or empty.
bool pr_Item(const char* list, const char* key, char* out, size_t size) {
    // Both an absent item and one with no text count as missing, so callers can keep or choose a
    // default on a single test.
    FindValueOfKey(out, size, list, key);
    return out[0] != 0;
}

// Looks a name up in a table of names without case; -1 when absent.
int pr_FindName(const char* const* names, int count, const char* name) {
    // A null name is simply not found, but the table entries themselves go to strcasecmp and must
    // not be null. The line pattern table, whose entry 0 is null, therefore cannot be searched
    // with this.
    if (name == nullptr) return -1;
    for (int i = 0; i < count; i++) {
        if (strcasecmp(names[i], name) == 0) return i;
    }
    return -1;
}

// The index is the pattern code. Code 0, solid, has no name, so a solid line is expressed by
// leaving the item or key out.
const char* const kPropLinePatternNames[] = {
    nullptr, "Dash", "Dot",      "DashDot",     "DashDotDot",     "DashDotDotDot",
    "Dash6", "Dot6", "DashDot6", "DashDotDot6", "DashDotDotDot6",
};
// Codes 0 to 5 are the indexes. Since 0 is a real hatch, "no hatch" needs a code outside this
// range; ParseGraphicAttr uses 10.
const char* const kPropHatchNames[] = {
    "Horizontal", "Vertical", "F Diagonal", "B Diagonal", "Cross", "Diagonal Cross",
};
const char* const kPropPointStyleNames[] = {
    "Open Bubbles",
    "Filled Bubbles",
    "Open Squares",
    "Filled Squares",
};
const char* const kPropCurveStyleNames[] = {"Normal", "Popsicle"};
// Here the index is an offset from kGridNone, not the id itself, so the order must follow the
// order of the ids.
const char* const kPropGridStyleNames[] = {"None", "Normal", "Bold5", "Bold6", "BoldUser"};
const char* const kPropPlotKindNames[] = {"Rect", "Polar", "Smith"};
const char* const kPropSlopeUnitNames[] = {"Normal", "dB/Octave", "dB/Decade"};
const char* const kPropDialectNames[] = {"SPICE2G", "PSPICE", "SPICE3", "AMBIGUOUS"};

struct PropNamedId {
    const char* name;
    int id;
};
// These ids are the values held in memory, not positions, so the tables are searched by id or by
// name. They must stay positive, because readers take an id that is not above 0 as "name not
// found".
const PropNamedId kPropAlignments[] = {{"Left", 1545}, {"Center", 1546}, {"Right", 1547}};
const PropNamedId kPropDisplays[] = {{"Text", 1543}, {"Number", 1544}};
// The ids here are bits that combine in one 16-bit word, unlike the exclusive ids of the two
// tables above.
const PropNamedId kPropOutputFlagNames[] = {
    {"OUTPUT", kOutputFlag}, {"LINEARX", kOutputLinearX}, {"LINEARY", kOutputLinearY}};

template <size_t N>
const char* pr_NameOfId(const PropNamedId (&table)[N], int id) {
    for (const PropNamedId& row : table) {
        if (row.id == id) return row.name;
    }
    return nullptr;
}

template <size_t N>
int pr_IdOfName(const PropNamedId (&table)[N], const char* name) {
    for (const PropNamedId& row : table) {
        if (strcasecmp(row.name, name) == 0) return row.id;
    }
    return -1;
}

// Names come out in table order whatever the order in which the flags were set: kOutputFlag with
// kOutputLinearY gives "OUTPUT,LINEARY". Bits without a row in the table are not saved, and no
// flags at all gives an empty value.
void pr_WriteOutputFlags(SectionFile& file, const char* key, uint16_t flags) {
    std::string list;
    for (const PropNamedId& row : kPropOutputFlagNames) {
        if ((flags & row.id) == 0) continue;
        if (!list.empty()) list += ',';
        list += row.name;
    }
    file.WriteKey(key, list.c_str());
}

// The result is built from 0, so a flag whose name is missing is cleared rather than kept, and
// unknown names are ignored. The text is copied first because splitting and trimming work on a
// writable buffer.
uint16_t pr_ParseOutputFlags(const char* text) {
    char work[kPropFieldText];
    CopyTextBounded(work, text, sizeof work);
    uint16_t flags = 0;
    char* cursor = work;
    while (*cursor != 0) {
        char* field = NextCommaField(cursor);
        TrimSpaces(field);
        int id = pr_IdOfName(kPropOutputFlagNames, field);
        if (id > 0) flags = static_cast<uint16_t>(flags | id);
    }
    return flags;
}

// With a target version below 7 the special count is not recovered on reading: kCountAll goes out
// as 0 and pr_ApplyValue reads it back as the plain number 0.
void pr_WriteCountOrAll(SectionFile& file, const char* key, int32_t value) {
    if (value != kCountAll) {
        file.WriteIntKey(key, value);
        return;
    }
    // Versions before 7.0 know no "All": they read the count 0 instead.
    if (pr_TargetVersion(file) >= kPropVersion7)
        file.WriteKey(key, "All");
    else
        file.WriteIntKey(key, 0);
}

// Takes at most one quote off each end, each independently of the other. A lone quote gives an
// empty string, because the first step already uses it up and the second tests for empty before
// looking at the last character. The value must not be null.
void pr_AssignFrameworkString(std::string* target, const char* value) {
    if (*value == '"') value++;
    target->assign(value);
    if (!target->empty() && target->back() == '"') target->pop_back();
}

// The kind alone decides what type the value pointer is cast to, so a row's kind must match the
// variable it points at; nothing checks this. A kind added here needs its reading case in
// pr_ApplyValue as well. The return value is 0 for every row; only a graphic attribute row reports
// anything, through graphicResult.
int pr_WriteRow(SectionFile& file, const PropertyEntry& row, int* graphicResult) {
    const char* key = row.key;
    void* v = row.value;
    switch (row.kind) {
    case kPropColor8: WriteColorKey(file, key, *static_cast<uint8_t*>(v)); break;
    // Only the low byte is written, so bits above it do not reach the file: 330, which is 256 +
    // 74, goes out as "NONE".
    case kPropColor32: WriteColorKey(file, key, *static_cast<int32_t*>(v) & 0xFF); break;
    case kPropOnOff: file.WriteOnOffKey(key, *static_cast<int32_t*>(v) != 0); break;
    case kPropPlacement: WritePlacementKey(file, key, *static_cast<WindowPlacement*>(v)); break;
    case kPropYesNo: file.WriteYesNoKey(key, *static_cast<int32_t*>(v) != 0); break;
    case kPropFormat: file.WriteKey(key, static_cast<FormatSpec*>(v)->text); break;
    case kPropDouble: file.WriteDoubleKey(key, *static_cast<double*>(v)); break;
    case kPropInt: file.WriteIntKey(key, *static_cast<int32_t*>(v)); break;
    case kPropComment: file.WriteComment(key); break;
    case kPropFont: WriteFontKey(file, key, *static_cast<FontSpec*>(v)); break;
    case kPropCurveStyle: WriteCurveStyleKey(file, key, *static_cast<CurveStyle*>(v)); break;
    case kPropString: file.WriteKey(key, *static_cast<char**>(v)); break;
    case kPropTrueFalse: file.WriteBoolKey(key, *static_cast<int32_t*>(v) != 0); break;
    case kPropSlopeUnit: file.WriteKey(key, SlopeUnitName(*static_cast<int32_t*>(v))); break;
    // Both kinds are written as a plain number; they differ only on reading, where a small count
    // is held to 1 to 20.
    case kPropSmallCount:
    case kPropByte: file.WriteIntKey(key, *static_cast<uint8_t*>(v)); break;
    case kPropPattern: WritePatternKey(file, key, *static_cast<uint8_t*>(v)); break;
    case kPropRect: {
        const int32_t* r = static_cast<int32_t*>(v);
        file.WriteRectKey(key, r[0], r[1], r[2], r[3]);
        break;
    }
    case kPropRange: {
        // The row points to a RangeRef, which in turn points to the flag and the four values,
        // because those two need not lie next to each other in memory.
        const RangeRef* range = static_cast<RangeRef*>(v);
        WriteRangeKey(file, key, *range->flag, range->values);
        break;
    }
    case kPropQuotedStd: file.WriteQuotedKey(key, static_cast<std::string*>(v)->c_str()); break;
    case kPropAlignment: file.WriteKey(key, pr_NameOfId(kPropAlignments, *static_cast<int32_t*>(v))); break;
    case kPropDisplay: file.WriteKey(key, pr_NameOfId(kPropDisplays, *static_cast<int32_t*>(v))); break;
    case kPropGraphicAttr: *graphicResult = WriteGraphicAttrKey(file, key, *static_cast<GraphicStyle*>(v)); break;
    // An id without a name writes no line at all, so a later read leaves the reader's dialect as
    // it was.
    case kPropDialect: {
        const char* name = SpiceDialectName(*static_cast<int32_t*>(v));
        if (name != nullptr) file.WriteKey(key, name);
        break;
    }
    case kPropPointStyle: WritePointStyleKey(file, key, *static_cast<int32_t*>(v)); break;
    case kPropCurveKind: WriteCurveKindKey(file, key, *static_cast<int32_t*>(v)); break;
    case kPropQuoted: file.WriteQuotedKey(key, *static_cast<char**>(v)); break;
    case kPropOutputFlags: pr_WriteOutputFlags(file, key, *static_cast<uint16_t*>(v)); break;
    case kPropPlotKind: WritePlotKindKey(file, key, *static_cast<int32_t*>(v)); break;
    case kPropCountOrAll: pr_WriteCountOrAll(file, key, *static_cast<int32_t*>(v)); break;
    default: break;
    }
    return 0;
}

// The value must not be null; both callers pass "" instead. Kinds differ in how they take an
// unknown name: pattern, alignment, display and dialect keep the value already held, while slope
// unit, point style, curve kind and plot kind fall back to a fixed default.
void pr_ApplyValue(const PropertyEntry& row, const char* value) {
    void* v = row.value;
    switch (row.kind) {
    case kPropColor8: *static_cast<uint8_t*>(v) = static_cast<uint8_t>(ParseColorValue(value)); break;
    case kPropColor32: *static_cast<int32_t*>(v) = ParseColorValue(value); break;
    case kPropOnOff: *static_cast<int32_t*>(v) = IsOnText(value) ? 1 : 0; break;
    case kPropPlacement: ParseWindowPlacement(value, static_cast<WindowPlacement*>(v)); break;
    case kPropYesNo: *static_cast<int32_t*>(v) = IsYesText(value) ? 1 : 0; break;
    case kPropFormat: ParseFormatSpec(static_cast<FormatSpec*>(v), value); break;
    case kPropDouble: *static_cast<double*>(v) = atof(value); break;
    case kPropInt: *static_cast<int32_t*>(v) = atoi(value); break;
    case kPropFont: ParseFontSpec(value, static_cast<FontSpec*>(v), false); break;
    case kPropCurveStyle: ParseLineStyleSpec(value, static_cast<CurveStyle*>(v)); break;
    case kPropString: SetString(static_cast<char**>(v), value); break;
    case kPropTrueFalse: *static_cast<int32_t*>(v) = IsTrueText(value) ? 1 : 0; break;
    case kPropSlopeUnit: *static_cast<int32_t*>(v) = ParseSlopeUnit(value); break;
    case kPropSmallCount: {
        uint8_t count = static_cast<uint8_t>(atoi(value));
        // A count of 0, which is also what a text without a number gives, becomes 1, and 25
        // becomes 20.
        if (count == 0)
            count = 1;
        else if (count > 20)
            count = 20;
        *static_cast<uint8_t*>(v) = count;
        break;
    }
    case kPropPattern: {
        // A name that is no line pattern (only from a hand-edited file) leaves the
        // pattern as it was.
        int code = 0;
        if (ParseLineStyle(value, &code)) *static_cast<uint8_t*>(v) = static_cast<uint8_t>(code);
        break;
    }
    case kPropRect: ParseFourInts(value, static_cast<int32_t*>(v)); break;
    case kPropByte: *static_cast<uint8_t*>(v) = static_cast<uint8_t>(atoi(value)); break;
    case kPropRange: {
        const RangeRef* range = static_cast<RangeRef*>(v);
        ParseRangeSpec(value, range->flag, range->values);
        break;
    }
    case kPropQuotedStd: pr_AssignFrameworkString(static_cast<std::string*>(v), value); break;
    case kPropAlignment:
    case kPropDisplay: {
        int id = row.kind == kPropAlignment ? pr_IdOfName(kPropAlignments, value) : pr_IdOfName(kPropDisplays, value);
        // An unknown name gives -1 and leaves the stored id alone.
        if (id > 0) *static_cast<int32_t*>(v) = id;
        break;
    }
    case kPropGraphicAttr: ParseGraphicAttr(value, static_cast<GraphicStyle*>(v)); break;
    case kPropDialect: {
        int id = ParseSpiceDialect(value);
        if (id != kSpiceDialectNone) *static_cast<int32_t*>(v) = id;
        break;
    }
    case kPropPointStyle: *static_cast<int32_t*>(v) = ParsePointStyle(value); break;
    case kPropCurveKind: *static_cast<int32_t*>(v) = ParseCurveStyle(value); break;
    case kPropQuoted: {
        char** field = static_cast<char**>(v);
        // StripQuotes edits the text in place, so it must run only on a text that belongs to this
        // field, not on the empty text that fields share, and not after SetString has returned
        // null.
        if (SetString(field, value) != nullptr && !IsSharedEmpty(*field)) StripQuotes(*field);
        break;
    }
    case kPropOutputFlags: *static_cast<uint16_t*>(v) = pr_ParseOutputFlags(value); break;
    case kPropPlotKind: *static_cast<int32_t*>(v) = ParsePlotKind(value); break;
    case kPropCountOrAll: *static_cast<int32_t*>(v) = strcasecmp(value, "ALL") == 0 ? kCountAll : atoi(value); break;
    default: break;
    }
}

}  // namespace

void GraphicStyle::Assign(const GraphicStyle& source) {
    width = source.width;
    pattern = source.pattern;
    color = source.color;
    fillColor = source.fillColor;
    fillPattern = source.fillPattern;
}

// ---- property tables -----------------------------------------------------------------

int WriteProperties(SectionFile& file, PropertyEntry* table, int count) {
    // Holds the result of the last graphic attribute row, or 0 when the table has none. A row that
    // reports an error does not stop the rows after it.
    int result = 0;
    for (int i = 0; i < count; i++) pr_WriteRow(file, table[i], &result);
    return result;
}

// Returns 1 when a row took the value and 0 when the key is unknown, so a caller can try further
// tables. When two rows have the same key, the first in the table is the one that is set.
int ReadProperty(SectionFile& file, PropertyEntry* table, int count, const char* key, const char* value) {
    (void)file;
    if (count <= 0 || key == nullptr || key[0] == 0) return 0;
    // The first call stores each key's capital letter in the table, which is why the table is not
    // const. Row 0 stands for the whole table here, so rows or keys changed after that call would
    // keep outdated letters.
    if (table[0].letter == 0) {
        for (int i = 0; i < count; i++) table[i].letter = pr_UpperFirst(table[i].key);
    }
    char letter = UpperChar(key[0]);
    for (int i = 0; i < count; i++) {
        const PropertyEntry& row = table[i];
        // The letter is compared first because it is cheap and rules out most rows before the full
        // comparison. The kind tests skip comment rows, whose key is the comment's text, and kinds
        // that pr_ApplyValue does not know.
        if (row.letter != letter || row.kind < kPropColor8 || row.kind > kPropCountOrAll || row.kind == kPropComment ||
            strcasecmp(row.key, key) != 0)
            continue;
        pr_ApplyValue(row, value != nullptr ? value : "");
        return 1;
    }
    return 0;
}

namespace {
// Whether ReadProperty reads a row of the kind.
bool pr_IsReadKind(int kind) { return kind >= kPropColor8 && kind <= kPropCountOrAll && kind != kPropComment; }
}  // namespace

// Letters are raised to capitals before hashing because keys that NoCaseEqual treats as equal must
// hash alike, or a lookup would miss them: "Sound" and "SOUND" must give the same number.
size_t PropertyIndex::NoCaseHash::operator()(std::string_view key) const {
    size_t hash = 14695981039346656037ull;
    for (char c : key) hash = (hash ^ static_cast<unsigned char>(UpperChar(c))) * 1099511628211ull;
    return hash;
}

// Must fold letters exactly as NoCaseHash does; a change to one needs the same change in the
// other.
bool PropertyIndex::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

// The index stores pointers to the rows, so the table must stay in place for as long as the index
// is used. Rows that cannot be read are left out here, which is why Read does not test the kind
// again.
PropertyIndex::PropertyIndex(PropertyEntry* table, int count) {
    rows_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    // The first row of a key wins, as in ReadProperty's scan.
    for (int i = 0; i < count; i++)
        if (table[i].key != nullptr && table[i].key[0] != 0 && pr_IsReadKind(table[i].kind))
            rows_.emplace(table[i].key, &table[i]);
}

// Gives the same answers as ReadProperty, but with one hash lookup instead of a scan and without
// filling in the table's letters.
int PropertyIndex::Read(const char* key, const char* value) const {
    if (key == nullptr || key[0] == 0) return 0;
    const auto found = rows_.find(key);
    if (found == rows_.end()) return 0;
    pr_ApplyValue(*found->second, value != nullptr ? value : "");
    return 1;
}

// The file's mode picks the direction, so one table serves both. A null section name leaves out
// the header when writing. When reading, the loop runs until ReadKeyLine reports no more lines;
// keys without a row are dropped silently, and values whose keys do not appear keep what they
// held.
int SerializeSection(SectionFile& file, const char* section, PropertyEntry* table, int count) {
    if (file.IsWriting()) {
        if (section != nullptr) file.WriteSectionHeader(section);
        WriteProperties(file, table, count);
        return 0;
    }
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) ReadProperty(file, table, count, key, value);
    return file.error;
}

// ---- structured values ---------------------------------------------------------------

int ParseColorValue(const char* text) {
    // Takes three forms: the word "NONE", a whole font value, or a number. Null gives colour 0.
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') text++;
    if (strncasecmp(text, "NONE", 4) == 0) return kColorNone;
    // A font value can stand where a colour is expected, and its colour is used:
    // "Height=12,Color=5" gives 5. This must be tested before atoi, which would read such a text
    // as 0.
    if (strncasecmp(text, "Height", 6) == 0) {
        FontSpec font;
        ParseFontSpec(text, &font, false);
        return font.color;
    }
    int color = atoi(text);
    if (color < 0) return 0;
    // Numbers wrap into 0 to 63: 70 gives 6. The number 74 would give 10, so "no colour" can only
    // be read from the word.
    return color % 64;
}

void WriteColorKey(SectionFile& file, const char* key, int color) {
    char text[16];
    pr_FormatColor(text, sizeof text, color);
    file.WriteKey(key, text);
}

// Changes only the fields the text names, so the font passed in supplies the defaults for the
// rest.
void ParseFontSpec(const char* text, FontSpec* font, bool stripQuotes) {
    if (text == nullptr) return;
    // One pass over the list for its four keys: a settings file holds many fonts.
    static constexpr const char* kKeys[] = {"Height", "FStyle", "Color", "Name"};
    char height[kPropFieldText], style[kPropFieldText], color[kPropFieldText], name[kPropFieldText];
    char* const values[] = {height, style, color, name};
    FindValuesOfKeys(text, 4, kKeys, values, kPropFieldText);
    // A missing item comes back as an empty text, whereas "Height=0" comes back as "0", so an
    // explicit zero is still applied.
    if (height[0]) font->height = static_cast<int16_t>(atoi(height));
    if (style[0]) font->style = static_cast<uint8_t>(atoi(style));
    if (color[0]) font->color = static_cast<uint8_t>(ParseColorValue(color));
    if (name[0]) {
        if (stripQuotes) StripQuotes(name);
        font->face = static_cast<uint16_t>(FindOrAddFontFace(name));
    }
}

void WriteFontKey(SectionFile& file, const char* key, const FontSpec& font) {
    char color[16];
    pr_FormatColor(color, sizeof color, font.color);
    // Joined without printf: a settings file writes this for every font it keeps.
    std::string text = "Height=";
    text += std::to_string(font.height);
    text += ",FStyle=";
    text += std::to_string(font.style);
    text += ",Color=";
    text += color;
    text += ",Name=";
    text += FontFaceName(font.face);
    // Readers take values into buffers of 300 bytes, so the text is held to 299 characters and the
    // ending zero. The name stands last so that a cut shortens the face name and leaves height,
    // style and colour whole.
    if (text.size() > kPropFieldText - 1) text.resize(kPropFieldText - 1);
    file.WriteKey(key, text.c_str());
}

// Writes separate keys rather than one list, and only for fields that differ, so the reader must
// start from the same reference font. The face goes under "Font" here, not under "Name" as in the
// list form.
void WriteFontChanges(SectionFile& file, const FontSpec& font, const FontSpec& reference) {
    if (!font.Differs(reference)) return;
    if (font.height != reference.height) file.WriteIntKey("Height", font.height);
    if (font.style != reference.style) file.WriteIntKey("FStyle", font.style);
    if (font.color != reference.color) WriteColorKey(file, "Color", font.color);
    if (font.face != reference.face) file.WriteKey("Font", FontFaceName(font.face));
}

void WritePlacementKey(SectionFile& file, const char* key, const WindowPlacement& placement) {
    // A placement that was not filled in, or has no width, writes no key. ParseWindowPlacement
    // applies the same left and right test.
    if (placement.length != kPlacementLength || placement.left == placement.right) return;
    char text[kPropFieldText];
    FormatBounded(text, sizeof text, "%d,%d, %d,%d, %d,%d, %d,%d,%d,%d", placement.flags, placement.showCmd,
                  placement.minX, placement.minY, placement.maxX, placement.maxY, placement.left, placement.top,
                  placement.right, placement.bottom);
    file.WriteKey(key, text);
}

void ParseWindowPlacement(const char* text, WindowPlacement* placement) {
    *placement = WindowPlacement();
    char work[kPropFieldText];
    CopyTextBounded(work, text != nullptr ? text : "", sizeof work);
    // The order must match the format text in WritePlacementKey. The spaces that text puts after
    // some commas do no harm, because atoi skips leading spaces.
    int32_t* fields[] = {&placement->flags, &placement->showCmd, &placement->minX, &placement->minY,
                         &placement->maxX,  &placement->maxY,    &placement->left, &placement->top,
                         &placement->right, &placement->bottom};
    char* cursor = work;
    for (int32_t* field : fields) *field = atoi(NextCommaField(cursor));
    // The length marks the placement as usable. With left 100 and right 900 it is set; an empty
    // text leaves both at 0, so the length keeps its initial value.
    if (placement->left != placement->right) placement->length = kPlacementLength;
}

// Numbers are taken in the order WriteRectKey receives them; a field that is not a number gives 0.
void ParseFourInts(const char* text, int32_t values[4]) {
    char work[kPropFieldText];
    CopyTextBounded(work, text != nullptr ? text : "", sizeof work);
    char* cursor = work;
    for (int i = 0; i < 4; i++) values[i] = atoi(NextCommaField(cursor));
}

void ParseTwoInts(const char* text, int32_t values[2]) {
    char work[kPropFieldText];
    CopyTextBounded(work, text != nullptr ? text : "", sizeof work);
    char* cursor = work;
    for (int i = 0; i < 2; i++) values[i] = atoi(NextCommaField(cursor));
}

// Reads the layout of WriteRangeKey: "On,0,5,-1,1" sets the flag to 1 and the values to 0, 5, -1
// and 1. Any first field that is not an "on" text clears the flag.
void ParseRangeSpec(const char* text, int32_t* flag, double values[4]) {
    char work[kPropFieldText];
    CopyTextBounded(work, text != nullptr ? text : "", sizeof work);
    char* cursor = work;
    *flag = IsOnText(NextCommaField(cursor)) ? 1 : 0;
    for (int i = 0; i < 4; i++) values[i] = atof(NextCommaField(cursor));
}

void WriteRangeKey(SectionFile& file, const char* key, int32_t flag, const double values[4]) {
    // Only a range that is off with four zeros is left out. One that is off but has values is
    // still written, so the numbers survive until it is switched on again.
    if (flag == 0 && values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0) return;
    char text[kPropFieldText];
    // Sixteen significant digits keep decimal entries readable: 0.1 is written as 0.1, where
    // seventeen would give 0.10000000000000001.
    FormatBounded(text, sizeof text, "%s,%.16g,%.16g,%.16g,%.16g", flag ? "On" : "Off", values[0], values[1], values[2],
                  values[3]);
    file.WriteKey(key, text);
}

// Sets all five fields, whatever the style held before: missing items take defaults, unlike in
// ParseFontSpec and ParseLineStyleSpec. "Color=3,Width=2" gives colour 3, no fill colour, width 2,
// a solid pattern and fill pattern 10.
void ParseGraphicAttr(const char* text, GraphicStyle* style) {
    if (text == nullptr) text = "";
    char value[kPropFieldText];
    style->color =
        pr_Item(text, "Color", value, sizeof value) ? static_cast<uint8_t>(ParseColorValue(value)) : kColorNone;
    style->fillColor =
        pr_Item(text, "Fill", value, sizeof value) ? static_cast<uint8_t>(ParseColorValue(value)) : kColorNone;
    style->width = pr_Item(text, "Width", value, sizeof value) ? static_cast<uint8_t>(atoi(value)) : 1;
    int code = 0;
    if (pr_Item(text, "Pattern", value, sizeof value)) ParseLineStyle(value, &code);
    style->pattern = static_cast<uint8_t>(code);
    // 10 is outside the hatch codes, so GetHatchStyleName has no name for it and
    // WriteGraphicAttrKey leaves the item out again.
    code = 10;
    if (pr_Item(text, "FillPattern", value, sizeof value)) ParseHatchStyle(value, &code);
    style->fillPattern = static_cast<uint8_t>(code);
}

// Leaves out items that equal the defaults of ParseGraphicAttr, so those defaults cannot change on
// one side alone. A style with every default writes an empty value, which reads back as that same
// style.
int WriteGraphicAttrKey(SectionFile& file, const char* key, const GraphicStyle& style) {
    std::string list;
    auto add = [&list](const char* item) {
        if (!list.empty()) list += ',';
        list += item;
    };
    char item[64];
    if (style.color != kColorNone) {
        FormatBounded(item, sizeof item, "Color=%d", style.color);
        add(item);
    }
    if (style.fillColor != kColorNone) {
        FormatBounded(item, sizeof item, "Fill=%d", style.fillColor);
        add(item);
    }
    if (style.width > 1) {
        FormatBounded(item, sizeof item, "Width=%d", style.width);
        add(item);
    }
    if (const char* name = GetLineStyleName(style.pattern, pr_TargetVersion(file))) {
        FormatBounded(item, sizeof item, "Pattern=%s", name);
        add(item);
    }
    if (const char* name = GetHatchStyleName(style.fillPattern)) {
        FormatBounded(item, sizeof item, "FillPattern=%s", name);
        add(item);
    }
    return file.WriteKey(key, list.c_str());
}

// Items missing from the text leave their fields unchanged, so the caller's style must already
// hold the wanted defaults.
void ParseLineStyleSpec(const char* text, CurveStyle* style) {
    if (text == nullptr) return;
    // One pass over the list for its seven keys.
    static constexpr const char* kKeys[] = {"Line", "Text", "LineWidth", "LinePattern", "Rainbow", "DPS", "CS"};
    char line[kPropFieldText], textColor[kPropFieldText], width[kPropFieldText], pattern[kPropFieldText],
        rainbow[kPropFieldText], points[kPropFieldText], curve[kPropFieldText];
    char* const values[] = {line, textColor, width, pattern, rainbow, points, curve};
    FindValuesOfKeys(text, 7, kKeys, values, kPropFieldText);
    if (line[0]) style->lineColor = ParseColorValue(line);
    if (textColor[0]) style->textColor = ParseColorValue(textColor);
    if (width[0]) style->lineWidth = atoi(width);
    if (pattern[0]) {
        int code = style->pattern & 0xFF;
        // The pattern code fills only the low byte, and the bits above it are kept: 0x0103 with
        // "Dot", code 2, becomes 0x0102. An unknown name changes nothing.
        if (ParseLineStyle(pattern, &code)) style->pattern = (style->pattern & ~0xFF) | code;
    }
    if (rainbow[0]) style->rainbow = IsYesText(rainbow) ? 1 : 0;
    if (points[0]) style->pointStyle = ParsePointStyle(points);
    if (curve[0]) style->curveStyle = ParseCurveStyle(curve);
}

// Line and text colour are always written, the other items only when they differ from the plain
// style. Because ParseLineStyleSpec keeps fields that are not mentioned, the value is restored
// exactly only over a style that already has width 1, a solid pattern, no rainbow, filled squares
// and the normal curve.
void WriteCurveStyleKey(SectionFile& file, const char* key, const CurveStyle& style) {
    char line[16];
    char text[16];
    pr_FormatColor(line, sizeof line, style.lineColor);
    pr_FormatColor(text, sizeof text, style.textColor);
    std::string list = "Line=";
    list += line;
    list += ",Text=";
    list += text;
    char item[64];
    if (style.lineWidth > 1) {
        FormatBounded(item, sizeof item, ",LineWidth=%d", style.lineWidth);
        list += item;
    }
    if (const char* name = GetLineStyleName(style.pattern & 0xFF, pr_TargetVersion(file))) {
        list += ",LinePattern=";
        list += name;
    }
    if (style.rainbow != 0) list += ",Rainbow=Yes";
    if (style.pointStyle != kPointFilledSquares) {
        if (const char* name = PointStyleName(style.pointStyle)) {
            list += ",DPS=";
            list += name;
        }
    }
    if (style.curveStyle != 0 && style.curveStyle != -1) {
        if (const char* name = CurveStyleName(style.curveStyle)) {
            list += ",CS=";
            list += name;
        }
    }
    file.WriteKey(key, list.c_str());
}

// ---- names -----------------------------------------------------------------------------

bool ParseLineStyle(const char* name, int* code) {
    // The code is written only on success, so callers put their default in it first. Solid cannot
    // be read by name.
    if (name == nullptr) return false;
    // The four older names compare without case; the newer ones exactly.
    for (int i = 1; i <= 10; i++) {
        // So "dash" is accepted as code 1, while "dash6" is refused and must be spelled "Dash6".
        bool equal =
            i <= 4 ? strcasecmp(name, kPropLinePatternNames[i]) == 0 : strcmp(name, kPropLinePatternNames[i]) == 0;
        if (equal) {
            *code = i;
            return true;
        }
    }
    return false;
}

const char* GetLineStyleName(int code, int32_t version) {
    if (code < 1 || code > 10) return nullptr;
    if (version >= kPropVersion8) return kPropLinePatternNames[code];
    // Older files know four patterns only.
    static const int kOlder[] = {0, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4};
    // Each newer pattern is replaced by the nearest of the four: code 7, "Dot6", maps to 2 and is
    // written as "Dot". Reading that file back gives 2, not 7.
    return kPropLinePatternNames[kOlder[code]];
}

void WritePatternKey(SectionFile& file, const char* key, int pattern) {
    // A solid pattern has no name and so writes no key; on reading, the pattern already held then
    // stays.
    if (const char* name = GetLineStyleName(pattern, pr_TargetVersion(file))) file.WriteKey(key, name);
}

bool ParseHatchStyle(const char* name, int* code) {
    int index = pr_FindName(kPropHatchNames, 6, name);
    if (index < 0) return false;
    *code = index;
    return true;
}

const char* GetHatchStyleName(int code) { return code >= 0 && code < 6 ? kPropHatchNames[code] : nullptr; }

const char* PointStyleName(int style) { return style >= 0 && style < 4 ? kPropPointStyleNames[style] : nullptr; }

int ParsePointStyle(const char* name) {
    int index = pr_FindName(kPropPointStyleNames, 4, name);
    // The same default lets WritePointStyleKey and WriteCurveStyleKey leave filled squares out of
    // the file.
    return index < 0 ? kPointFilledSquares : index;
}

void WritePointStyleKey(SectionFile& file, const char* key, int style) {
    if (style >= 0 && style < kPointFilledSquares) file.WriteKey(key, kPropPointStyleNames[style]);
}

const char* CurveStyleName(int style) { return style >= 0 && style < 2 ? kPropCurveStyleNames[style] : nullptr; }

int ParseCurveStyle(const char* name) { return name != nullptr && strcasecmp(name, "Popsicle") == 0 ? 1 : 0; }

void WriteCurveKindKey(SectionFile& file, const char* key, int style) {
    // Unlike the CS item in WriteCurveStyleKey, the normal style is written here too; only a style
    // without a name is skipped.
    if (const char* name = CurveStyleName(style)) file.WriteKey(key, name);
}

const char* GridStyleName(int id) {
    int index = id - kGridNone;
    return index >= 0 && index < 5 ? kPropGridStyleNames[index] : nullptr;
}

int ParseGridStyle(const char* name) {
    int index = pr_FindName(kPropGridStyleNames, 5, name);
    // An unknown or null name counts as index 0 and so gives kGridNone.
    return kGridNone + (index < 0 ? 0 : index);
}

void WriteGridStyleKey(SectionFile& file, const char* key, int id) { file.WriteKey(key, GridStyleName(id)); }

const char* PlotKindName(int kind) { return kind >= 0 && kind < 3 ? kPropPlotKindNames[kind] : nullptr; }

// The numbers returned must agree with the order of kPropPlotKindNames. "Rect" needs no test of
// its own, since every other text gives 0.
int ParsePlotKind(const char* name) {
    if (name == nullptr) return 0;
    if (strcasecmp(name, "POLAR") == 0) return 1;
    if (strcasecmp(name, "SMITH") == 0) return 2;
    return 0;
}

void WritePlotKindKey(SectionFile& file, const char* key, int kind) { file.WriteKey(key, PlotKindName(kind)); }

const char* SlopeUnitName(int unit) { return unit >= 0 && unit < 3 ? kPropSlopeUnitNames[unit] : nullptr; }

int ParseSlopeUnit(const char* name) {
    int index = pr_FindName(kPropSlopeUnitNames, 3, name);
    return index < 0 ? 0 : index;
}

const char* SpiceDialectName(int id) {
    // The four dialect ids must be consecutive from kSpiceDialect2G and in the order of the name
    // table; any other id gives null.
    int index = id - kSpiceDialect2G;
    return index >= 0 && index < 4 ? kPropDialectNames[index] : nullptr;
}

int ParseSpiceDialect(const char* name) {
    int index = pr_FindName(kPropDialectNames, 4, name);
    // An unknown name gets an id of its own instead of a default dialect, so that pr_ApplyValue
    // can tell it apart and keep the current setting.
    return index < 0 ? kSpiceDialectNone : kSpiceDialect2G + index;
}
