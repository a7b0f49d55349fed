/*
 * Checks the layer that moves settings between C++ variables and key=value text. Rows of key,
 * pointer and kind drive it: ReadProperty and PropertyIndex store one parsed value through the
 * matching row's pointer, while WriteProperties and SerializeSection walk a whole table against a
 * SectionFile. The first tests call parsers and name lookups directly; those on the fixture write
 * a scratch file and compare its exact text or read it back into a second set of variables. Face
 * table, default font height and start-up values are shared by the whole process, so the font
 * tests save what they change and put it back.
 */
#include "core/properties.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/fontspec.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/sectionfile.h"
#include "tests/support/tempdir.h"

namespace {

// The major number sits in the upper 16 bits, so 6 << 16 is 393216 and a plain integer comparison
// puts the versions in order.
constexpr int32_t kPropsV6 = 6 << 16;
constexpr int32_t kPropsV7 = 7 << 16;
constexpr int32_t kPropsV8 = 8 << 16;

}  // namespace

// A scratch file for one test: written through a SectionFile, then read back.
class PropsFileTest : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal, and googletest then skips the test body, so no test runs with
    // an empty path_.
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        path_ = dir_.Path() + "/props.dat";
    }

    // Writes through `write` with the given target version; returns the file text.
    template <typename Write>
    std::string WriteFile(int32_t version, Write write) {
        SectionFile file;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string.
        EXPECT_EQ(file.CreateText(path_.c_str()), 0);
        // Has to be set before the callback runs, since the spelling of some values depends on it:
        // the same count is written as Cases=0 for version 6 and Cases=All for version 8.
        file.targetVersion = version;
        write(file);
        // Closing comes before the reread, so that the text compared is that of the finished file.
        EXPECT_EQ(file.Close(), 0);
        return FileText();
    }

    // Binary mode keeps the "\r\n" line ends that the expected strings spell out. A file that
    // can't be opened gives an empty string, which then fails the caller's comparison.
    std::string FileText() {
        std::string text;
        FILE* f = fopen(path_.c_str(), "rb");
        if (f == nullptr) return text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        fclose(f);
        return text;
    }

    // googletest builds a new fixture object for each test, so each has its own TempDir,
    // constructed before SetUp asks whether it is valid.
    twtest::TempDir dir_{"tw_props"};
    std::string path_;
};

// Numbers past 63 wrap by 64, so 64 gives 0 and 200 gives 200 - 3 * 64 = 8, but a negative number
// gives 0 instead of wrapping. NONE in either case is 74, a code outside that range. A whole font
// text is accepted too, and its Color field is then the one that counts.
TEST(PropsValues, ColorValuesLandInThePaletteOrNone) {
    struct Case {
        const char* text;
        int color;
    };
    const Case cases[] = {
        {"63", 63},
        {"64", 0},
        {"200", 8},
        {"NONE", 74},
        {"none", 74},
        {"-5", 0},
        {"0", 0},
        {"Height=-12,FStyle=0,Color=5,Name=Arial", 5},
        {"height=-12,Color=NONE", 74},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColorValue(c.text), c.color) << c.text;
}

// A small count is held between 1 and 20: 0 becomes 1, 25 becomes 20, and 276, too big for the
// byte it is stored in, also ends at 20. The word "all" in either case is stored as kCountAll,
// while ordinary numbers pass through.
TEST(PropsValues, TableValueRulesOfSmallCountsAndAll) {
    uint8_t count = 5;
    int32_t cases = 0;
    // The pointer field takes a uint8_t* as readily as an int32_t*, so the kind in the last field
    // has to agree with the width of the variable.
    PropertyEntry table[] = {
        {"Count", 0, &count, kPropSmallCount},
        {"Cases", 0, &cases, kPropCountOrAll},
    };
    SectionFile file;
    struct Case {
        const char* key;
        const char* value;
        int expected;
    };
    const Case rows[] = {
        {"Count", "0", 1},           {"Count", "25", 20},         {"Count", "7", 7},   {"Count", "276", 20},
        {"Cases", "all", kCountAll}, {"Cases", "ALL", kCountAll}, {"Cases", "12", 12},
    };
    for (const Case& row : rows) {
        ASSERT_EQ(ReadProperty(file, table, 2, row.key, row.value), 1);
        int got = strcmp(row.key, "Count") == 0 ? count : cases;
        EXPECT_EQ(got, row.expected) << row.key << "=" << row.value;
    }
}

// ReadProperty answers 1 when a row took the value and 0 when none did.
TEST(PropsValues, ReadPropertyMatchesKeysWithoutCase) {
    int32_t width = 0;
    int32_t height = 0;
    // The comment row Wrap points at height on purpose for this check: if WRAP=9 were stored after
    // all, height would change from 4 to 9.
    PropertyEntry table[] = {
        {"Width", 0, &width, kPropInt},
        {"Wrap", 0, &height, kPropComment},
        {"Height", 0, &height, kPropInt},
    };
    SectionFile file;
    EXPECT_EQ(ReadProperty(file, table, 3, "WIDTH", "12"), 1);
    EXPECT_EQ(ReadProperty(file, table, 3, "wIdTh", "13"), 1);
    EXPECT_EQ(width, 13);
    EXPECT_EQ(ReadProperty(file, table, 3, "HEIGHT", "4"), 1);
    EXPECT_EQ(height, 4);
    // Unknown keys and comment rows match nothing and change nothing.
    EXPECT_EQ(ReadProperty(file, table, 3, "DEPTH", "9"), 0);
    EXPECT_EQ(ReadProperty(file, table, 3, "WRAP", "9"), 0);
    EXPECT_EQ(height, 4);
    // The row was given a key, a zero, a pointer and a kind, yet after the lookups its letter is
    // the first character of the key.
    EXPECT_EQ(table[2].letter, 'H');
}

// The linear scan of ReadProperty serves as the reference: index.Read gets the same key and text
// and has to agree in both its result and what it stores.
TEST(PropsValues, IndexedLookupTakesTheRowTheScanTakes) {
    // Same key twice (the first row wins), a comment row, keys differing only
    // in case or length.
    int32_t scan[4] = {};
    int32_t indexed[4] = {};
    // Each row's target tells which row was taken. The second Width row points at v[2], so
    // choosing it over the first would show there instead of in v[0]; the two Wrap rows are told
    // apart by v[1] and v[3].
    auto table = [](int32_t* v) {
        return std::vector<PropertyEntry>{{"Width", 0, &v[0], kPropInt},   {"Wrap", 0, &v[1], kPropComment},
                                          {"WIDTH", 0, &v[2], kPropInt},   {"Wrap", 0, &v[3], kPropInt},
                                          {"Widths", 0, &v[2], kPropInt}};
    };
    std::vector<PropertyEntry> scanRows = table(scan), indexRows = table(indexed);
    // Built over the rows in indexRows, which is declared earlier and so outlives the index.
    const PropertyIndex index(indexRows.data(), static_cast<int>(indexRows.size()));
    SectionFile file;
    const int n = static_cast<int>(scanRows.size());
    for (const char* key : {"width", "WIDTH", "wrap", "WIDTHS", "Widt", "", "Wrapped"}) {
        SCOPED_TRACE(key);
        // The value grows with the key's length, so a hit on Widths stores 13 where Width stored
        // 12, and a longer or shorter key can't pass for a leftover.
        const int value = 7 + static_cast<int>(std::strlen(key));
        const std::string text = std::to_string(value);
        EXPECT_EQ(index.Read(key, text.c_str()), ReadProperty(file, scanRows.data(), n, key, text.c_str()));
        // Comparing all four slots after each key also catches a store into a row that should not
        // have matched.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(indexed[i], scan[i]) << i;
    }
    EXPECT_EQ(index.Read(nullptr, "1"), 0);
}

// The ten numbers are flags, showCmd, min x and y, max x and y, then left, top, right and bottom.
// In the first text left and right are both 10, so the rectangle has no width and length becomes
// 0, though the other fields are still filled in.
TEST(PropsValues, PlacementWithoutRectangleIsNotRestored) {
    WindowPlacement placement;
    ParseWindowPlacement("0,1, -1,-1, 5,6, 10,10,10,20", &placement);
    EXPECT_EQ(placement.length, 0);
    EXPECT_EQ(placement.maxX, 5);

    // Parsed into the same record, so length has to climb back from the 0 left by the first text.
    ParseWindowPlacement("2,3, -1,-2, 5,6, 10,11,300,400", &placement);
    EXPECT_EQ(placement.length, kPlacementLength);
    EXPECT_EQ(placement.flags, 2);
    EXPECT_EQ(placement.showCmd, 3);
    EXPECT_EQ(placement.minY, -2);
    EXPECT_EQ(placement.top, 11);
    EXPECT_EQ(placement.bottom, 400);
}

TEST(PropsValues, CommaFieldsAndRanges) {
    // Starts at 9 so that the field missing from " 1, -2,3" is seen to be set to 0 and not merely
    // left alone.
    int32_t four[4] = {9, 9, 9, 9};
    ParseFourInts(" 1, -2,3", four);
    EXPECT_EQ(four[0], 1);
    EXPECT_EQ(four[1], -2);
    EXPECT_EQ(four[2], 3);
    EXPECT_EQ(four[3], 0);
    int32_t two[2] = {};
    ParseTwoInts("640,480", two);
    EXPECT_EQ(two[0], 640);
    EXPECT_EQ(two[1], 480);

    int32_t flag = 0;
    double values[4] = {};
    // The first field is the on/off word and the other four go to values in order, so -4, the
    // fourth field of the text, is values[2].
    ParseRangeSpec("on,1e-3,2.5,-4,0", &flag, values);
    EXPECT_EQ(flag, 1);
    EXPECT_DOUBLE_EQ(values[0], 1e-3);
    EXPECT_DOUBLE_EQ(values[2], -4);
}

// Files for version 7 get an older name in place of each newer one, and several codes then share a
// name: 5, 9 and 10 all become DashDotDot. The original code can't be recovered from such a file.
// Codes 0 and 11 have no name in either version.
TEST(PropsNames, LinePatternsByVersion) {
    struct Case {
        int code;
        const char* v8;
        const char* v7;
    };
    const Case cases[] = {
        {0, nullptr, nullptr},
        {1, "Dash", "Dash"},
        {5, "DashDotDotDot", "DashDotDot"},
        {6, "Dash6", "Dash"},
        {7, "Dot6", "Dot"},
        {9, "DashDotDot6", "DashDotDot"},
        {10, "DashDotDotDot6", "DashDotDot"},
        {11, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* v8 = GetLineStyleName(c.code, kPropsV8);
        const char* v7 = GetLineStyleName(c.code, kPropsV7);
        // Null is replaced on both sides, so a missing name matches just an expected missing name
        // and can still be printed on failure.
        EXPECT_STREQ(v8 ? v8 : "(null)", c.v8 ? c.v8 : "(null)") << c.code;
        EXPECT_STREQ(v7 ? v7 : "(null)", c.v7 ? c.v7 : "(null)") << c.code;
    }
    // The four older names compare without case, the newer ones exactly.
    int code = -1;
    EXPECT_TRUE(ParseLineStyle("dashdot", &code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(ParseLineStyle("DashDotDot6", &code));
    EXPECT_EQ(code, 9);
    EXPECT_FALSE(ParseLineStyle("dash6", &code));
    EXPECT_FALSE(ParseLineStyle("Solid", &code));
    // A failed parse leaves the caller's code alone: 9 is still the result of the last name that
    // was accepted.
    EXPECT_EQ(code, 9);
}

// Hatch parsing reports success separately from the code. The point, curve, grid and dialect
// parsers return the code itself, so an unknown word has to come back as a fallback: Triangles as
// kPointFilledSquares, Bars as 0, Dotted as kGridNone and HSPICE as 19605.
TEST(PropsNames, VocabulariesReadBackWhatTheyWrite) {
    for (int code = 0; code < 6; code++) {
        int back = -1;
        ASSERT_TRUE(ParseHatchStyle(GetHatchStyleName(code), &back));
        EXPECT_EQ(back, code);
    }
    // Starts at a code that has no name, so 5 can come from nowhere but the parse.
    int hatch = 10;
    EXPECT_TRUE(ParseHatchStyle("diagonal cross", &hatch));
    EXPECT_EQ(hatch, 5);
    EXPECT_EQ(GetHatchStyleName(10), nullptr);

    EXPECT_EQ(ParsePointStyle("open squares"), 2);
    EXPECT_EQ(ParsePointStyle("Triangles"), kPointFilledSquares);
    EXPECT_EQ(ParseCurveStyle("POPSICLE"), 1);
    EXPECT_EQ(ParseCurveStyle("Bars"), 0);
    EXPECT_EQ(ParseGridStyle("bold6"), 17424);
    EXPECT_EQ(ParseGridStyle("Dotted"), kGridNone);
    EXPECT_STREQ(GridStyleName(17425), "BoldUser");
    EXPECT_EQ(ParsePlotKind("smith"), 2);
    EXPECT_EQ(ParsePlotKind("Rect"), 0);
    EXPECT_EQ(ParseSlopeUnit("db/decade"), 2);
    EXPECT_EQ(ParseSpiceDialect("pspice"), 19602);
    EXPECT_EQ(ParseSpiceDialect("HSPICE"), 19605);
    // The fallback dialect has no name to write, which is why a row holding it leaves no line in a
    // file.
    EXPECT_EQ(SpiceDialectName(19605), nullptr);
    EXPECT_STREQ(SpiceDialectName(19604), "AMBIGUOUS");
}

// Of the seven rows two produce a line. An empty rectangle, a range whose four values are all
// zero, and codes without a name to write are left out entirely, key included. One nonzero value
// is enough to write a range in full, with its zeros.
TEST_F(PropsFileTest, ValuesThatWriteNothingOrOlderSpellings) {
    WindowPlacement emptyPlacement;
    emptyPlacement.length = kPlacementLength;  // valid record, but left == right
    int32_t off = 0;
    double zeros[4] = {0, 0, 0, 0};
    double someValues[4] = {0, 1.5, 0, 0};
    int32_t all = kCountAll;
    int32_t noDialect = 19605;
    int32_t filledSquares = 3;
    uint8_t solid = 0;
    // A RangeRef refers to its flag and its four values by pointer, so those variables must
    // outlive the table that uses it; here both ranges share one flag.
    RangeRef emptyRange = {&off, zeros};
    RangeRef usedRange = {&off, someValues};
    PropertyEntry table[] = {
        {"Placement", 0, &emptyPlacement, kPropPlacement},
        {"Empty", 0, &emptyRange, kPropRange},
        {"Used", 0, &usedRange, kPropRange},
        {"Cases", 0, &all, kPropCountOrAll},
        {"Dialect", 0, &noDialect, kPropDialect},
        {"DPS", 0, &filledSquares, kPropPointStyle},
        {"Pattern", 0, &solid, kPropPattern},
    };
    std::string v6 = WriteFile(kPropsV6, [&](SectionFile& f) { WriteProperties(f, table, 7); });
    EXPECT_EQ(v6, "Used=Off,0,1.5,0,0\r\nCases=0\r\n");
    // The same table goes to the same path again. The text holds just the second run, so
    // CreateText starts the file afresh.
    std::string v8 = WriteFile(kPropsV8, [&](SectionFile& f) { WriteProperties(f, table, 7); });
    EXPECT_EQ(v8, "Used=Off,0,1.5,0,0\r\nCases=All\r\n");
}

// Two Values objects are used: out is written as one section, in starts with different contents
// and is read from that section, then the fields are compared. A kind added to the table needs a
// differing start value in both and a comparison at the end, or a lost value would go unnoticed.
TEST_F(PropsFileTest, TableWrittenAndReadBackKeepsEveryValue) {
    // Every kind of value with a non-default content.
    struct Values {
        // The same "no colour" code that NONE parses to, held here in a byte.
        uint8_t color8 = 74;
        int32_t color32 = 63;
        int32_t onOff = 1;
        WindowPlacement placement;
        int32_t yesNo = 1;
        FormatSpec format;
        double real = -1.25e-13;
        int32_t integer = -42;
        FontSpec font;
        CurveStyle curve;
        char* text = nullptr;
        int32_t trueFalse = 1;
        int32_t slope = 2;
        uint8_t small = 12;
        uint8_t pattern = 8;
        int32_t rect[4] = {1, -2, 300, 400};
        uint8_t byte = 200;
        int32_t rangeFlag = 1;
        double rangeValues[4] = {0.5, 1e6, -3, 7};
        // Points into this very object, so a copied Values would still refer to the flag and
        // numbers of the one it was copied from.
        RangeRef range = {&rangeFlag, rangeValues};
        std::string framework = "frame text";
        int32_t alignment = 1547;
        int32_t display = 1544;
        GraphicStyle graphic;
        int32_t dialect = 19603;
        int32_t pointStyle = 1;
        int32_t curveKind = 1;
        char* quoted = nullptr;
        uint16_t outputFlags = 0xA0;
        int32_t plotKind = 2;
        int32_t countAll = kCountAll;
    };
    // Writes the same 30 rows for either object, with pointers into v, so v must outlive the
    // table. Sharing one builder keeps keys and kinds identical for writing and reading.
    auto makeTable = [](Values& v, PropertyEntry* table) {
        const PropertyEntry rows[] = {
            {"Color8", 0, &v.color8, kPropColor8},
            {"Color32", 0, &v.color32, kPropColor32},
            {"OnOff", 0, &v.onOff, kPropOnOff},
            {"Placement", 0, &v.placement, kPropPlacement},
            {"YesNo", 0, &v.yesNo, kPropYesNo},
            {"Format", 0, &v.format, kPropFormat},
            {"Real", 0, &v.real, kPropDouble},
            {"Integer", 0, &v.integer, kPropInt},
            {"A comment row", 0, nullptr, kPropComment},
            {"Font", 0, &v.font, kPropFont},
            {"Curve", 0, &v.curve, kPropCurveStyle},
            {"Text", 0, &v.text, kPropString},
            {"TrueFalse", 0, &v.trueFalse, kPropTrueFalse},
            {"Slope", 0, &v.slope, kPropSlopeUnit},
            {"Small", 0, &v.small, kPropSmallCount},
            {"Pattern", 0, &v.pattern, kPropPattern},
            {"Rect", 0, &v.rect, kPropRect},
            {"Byte", 0, &v.byte, kPropByte},
            {"Range", 0, &v.range, kPropRange},
            {"Framework", 0, &v.framework, kPropQuotedStd},
            {"Alignment", 0, &v.alignment, kPropAlignment},
            {"Display", 0, &v.display, kPropDisplay},
            {"Graphic", 0, &v.graphic, kPropGraphicAttr},
            {"Dialect", 0, &v.dialect, kPropDialect},
            {"PointStyle", 0, &v.pointStyle, kPropPointStyle},
            {"CurveKind", 0, &v.curveKind, kPropCurveKind},
            {"Quoted", 0, &v.quoted, kPropQuoted},
            {"OutputFlags", 0, &v.outputFlags, kPropOutputFlags},
            {"PlotKind", 0, &v.plotKind, kPropPlotKind},
            {"CountAll", 0, &v.countAll, kPropCountOrAll},
        };
        // Nothing checks the room in table: the callers pass arrays of 40 for these 30 rows.
        // Copying by memcpy also requires PropertyEntry to stay trivially copyable.
        memcpy(table, rows, sizeof rows);
        return static_cast<int>(sizeof rows / sizeof rows[0]);
    };

    Values out;
    // Ordered as length, flags, showCmd, min, max, then left, top, right, bottom. Left 10 and
    // right 810 differ, so this placement does get written.
    out.placement = {kPlacementLength, 2, 3, -1, -1, 0, 0, 10, 20, 810, 620};
    ParseFormatSpec(&out.format, "5E");
    out.font.height = -13;
    // A font holds an index into the process-wide face table while the file holds the name, so
    // both sides agree on the index because they run in one process.
    out.font.face = static_cast<uint16_t>(FindOrAddFontFace("Courier New"));
    out.font.style = 0x06;
    out.font.color = 74;  // no colour must survive the trip
    out.curve = {74, 12, 3, 7, 1, 0, 1};
    // The value contains an equals sign itself, so the reader may split the line just at the first
    // one.
    SetString(&out.text, "line with = sign");
    out.graphic = {3, 4, 12, 74, 2, 0};
    SetString(&out.quoted, "C:quoted text");

    PropertyEntry outTable[40];
    int count = makeTable(out, outTable);
    WriteFile(kPropsV8, [&](SectionFile& f) {
        // The call has the same form for writing and reading; how the file was opened decides the
        // direction.
        SerializeSection(f, "Everything", outTable, count);
        // Gives the reader a following header to stop at.
        f.WriteSectionHeader("Next");
    });

    // Scalars are set to something other than what out holds, so that a key the reader missed
    // would fail its comparison. Small starts at 1, the lowest count, while pointStyle 3 and
    // dialect 19605 are the codes that write no line. The structures need no reset here, because
    // out was given explicit contents for them.
    Values in;
    in.color8 = 0;
    in.color32 = 0;
    in.onOff = 0;
    in.yesNo = 0;
    in.real = 0;
    in.integer = 0;
    in.trueFalse = 0;
    in.slope = 0;
    in.small = 1;
    in.pattern = 0;
    memset(in.rect, 0, sizeof in.rect);
    in.byte = 0;
    in.rangeFlag = 0;
    memset(in.rangeValues, 0, sizeof in.rangeValues);
    in.framework.clear();
    in.alignment = 0;
    in.display = 0;
    in.dialect = 19605;
    in.pointStyle = 3;
    in.curveKind = 0;
    in.outputFlags = 0x01;
    in.plotKind = 0;
    in.countAll = 0;
    PropertyEntry inTable[40];
    makeTable(in, inTable);

    SectionFile file;
    ASSERT_EQ(file.OpenText(path_.c_str()), 0);
    char header[100];
    // The caller consumes the section's own header line; SerializeSection then reads the rows
    // below it.
    ASSERT_EQ(file.ReadLine(header, sizeof header), 0);
    EXPECT_STREQ(header, "[Everything]");
    EXPECT_EQ(SerializeSection(file, "Everything", inTable, count), 0);
    // Reading went on to the next header, which stays in currentSection so that a caller can tell
    // which section comes next.
    EXPECT_STREQ(file.currentSection, "[Next]");
    file.Close();

    EXPECT_EQ(in.color8, 74);
    EXPECT_EQ(in.color32, 63);
    EXPECT_EQ(in.onOff, 1);
    EXPECT_EQ(memcmp(&in.placement, &out.placement, sizeof in.placement), 0);
    EXPECT_EQ(in.yesNo, 1);
    EXPECT_STREQ(in.format.text, "5E");
    // Compared for exact equality, so the written text must carry enough digits to rebuild the
    // same double.
    EXPECT_EQ(in.real, out.real);
    EXPECT_EQ(in.integer, -42);
    EXPECT_FALSE(in.font.Differs(out.font));
    EXPECT_EQ(memcmp(&in.curve, &out.curve, sizeof in.curve), 0);
    EXPECT_STREQ(in.text, "line with = sign");
    EXPECT_EQ(in.trueFalse, 1);
    EXPECT_EQ(in.slope, 2);
    EXPECT_EQ(in.small, 12);
    EXPECT_EQ(in.pattern, 8);
    EXPECT_EQ(memcmp(in.rect, out.rect, sizeof in.rect), 0);
    EXPECT_EQ(in.byte, 200);
    EXPECT_EQ(in.rangeFlag, 1);
    EXPECT_EQ(memcmp(in.rangeValues, out.rangeValues, sizeof in.rangeValues), 0);
    EXPECT_EQ(in.framework, "frame text");
    EXPECT_EQ(in.alignment, 1547);
    EXPECT_EQ(in.display, 1544);
    EXPECT_EQ(memcmp(&in.graphic, &out.graphic, sizeof in.graphic), 0);
    EXPECT_EQ(in.dialect, 19603);
    EXPECT_EQ(in.pointStyle, 1);
    EXPECT_EQ(in.curveKind, 1);
    EXPECT_STREQ(in.quoted, "C:quoted text");
    // The 0x01 that in started with is gone: reading replaces the flags and does not merge them.
    EXPECT_EQ(in.outputFlags, 0xA0);
    EXPECT_EQ(in.plotKind, 2);
    EXPECT_EQ(in.countAll, kCountAll);

    // Values has no destructor that releases its char pointers, so the strings of both objects are
    // freed by hand.
    FreeString(&out.text);
    FreeString(&out.quoted);
    FreeString(&in.text);
    FreeString(&in.quoted);
}

TEST_F(PropsFileTest, FontAndGraphicTexts) {
    FontSpec font;
    font.height = -16;
    font.face = static_cast<uint16_t>(FindOrAddFontFace("Arial"));
    font.style = 4;
    font.color = 9;
    // Differs from font in style and face alone, so WriteFontChanges should write those two and
    // leave out height and color.
    FontSpec reference = font;
    reference.style = 0;
    reference.face = static_cast<uint16_t>(FindOrAddFontFace("Times New Roman"));
    GraphicStyle plain;
    std::string text = WriteFile(kPropsV8, [&](SectionFile& f) {
        WriteFontKey(f, "Font", font);
        WriteFontChanges(f, font, reference);
        // A font compared with itself has no changes and adds no line.
        WriteFontChanges(f, font, font);
        WriteGraphicAttrKey(f, "Plain", plain);
    });
    EXPECT_EQ(text,
              "Font=Height=-16,FStyle=4,Color=9,Name=Arial\r\n"
              "FStyle=4\r\nFont=Arial\r\n"
              "Plain\r\n");

    // A graphic attribute line without items gives the defaults.
    GraphicStyle parsed = {9, 9, 9, 9, 9, 0};
    ParseGraphicAttr("", &parsed);
    EXPECT_EQ(memcmp(&parsed, &plain, sizeof plain), 0);
}

TEST(PropsFonts, FaceTableFindsWithoutCaseAndCutsLongNames) {
    int arial = FindOrAddFontFace("Arial");
    EXPECT_EQ(FindOrAddFontFace("arial"), arial);
    // The face table lives as long as the process: a name no earlier run added.
    int count = FontFaceCount();
    // With a count of 7 this is "face7" and 40 times q, 45 characters, of which the table keeps
    // 31.
    std::string longName = "face" + std::to_string(count) + std::string(40, 'q');
    int cut = FindOrAddFontFace(longName.c_str());
    EXPECT_EQ(FontFaceCount(), count + 1);
    EXPECT_EQ(strlen(FontFaceName(cut)), 31u);
    // Also too long, and equal to the stored name in its first 31 characters apart from case. It
    // finds the same entry, so a name is cut before it is compared.
    EXPECT_EQ(FindOrAddFontFace(("FACE" + std::to_string(count) + std::string(35, 'Q')).c_str()), cut);
    // An index just outside either end yields an empty string, not null.
    EXPECT_STREQ(FontFaceName(-1), "");
    EXPECT_STREQ(FontFaceName(FontFaceCount()), "");

    int saved = DefaultFontHeight();
    SetDefaultFontHeight(-17);
    FontSpec font;
    font.color = 5;
    font.SetDefault();
    EXPECT_EQ(font.height, -17);
    EXPECT_EQ(font.face, arial);
    EXPECT_EQ(font.color, 0);
    FontSpec other;
    other.height = 3;
    other.color = 9;
    // CopyFrom takes the height but leaves color at 0 although other has 9, which is why the two
    // still differ afterwards.
    font.CopyFrom(other);
    EXPECT_EQ(font.height, 3);
    EXPECT_EQ(font.color, 0);
    EXPECT_TRUE(font.Differs(other));
    SetDefaultFontHeight(saved);
}

namespace {

// Counts how often the system font is measured.
class CountingFontMetrics final : public FontMetricsPort {
public:
    int SystemFontHeight() override {
        ++asked;
        return 20;
    }
    // Evaluated left to right in integers: 7/10 of 20 is 14, and -14 * 4 / 3 is -56 / 3, which
    // truncates towards zero to -18.
    int PointsToLogicalHeight(int points) override { return -points * 4 / 3; }
    int asked = 0;
};

}  // namespace

// Measuring the system font loads the desktop's fonts: start-up only asks for
// it, the first reader pays, and a height set meanwhile is not overwritten.
TEST(FontDefaults, SystemFontIsMeasuredOnFirstReadOnly) {
    const int savedHeight = DefaultFontHeight();
    const int savedStep = Startup().attributeTextStep;
    CountingFontMetrics metrics;
    FontMetricsPort* previous = InstallFontMetrics(&metrics);

    // Nothing is measured yet; the request is merely noted.
    MeasureDefaultFontHeightOnUse();
    EXPECT_EQ(metrics.asked, 0);
    EXPECT_EQ(AttributeTextStep(), 18);  // 7/10 of 20 points, as 18 pixels
    // The text step and both views of the height come from the one measurement made by the first
    // read, so asked stays at 1.
    EXPECT_EQ(DefaultFontHeight(), -18);
    EXPECT_EQ(Startup().defaultFontHeight, -18);
    EXPECT_EQ(metrics.asked, 1);

    // A second request is followed by an explicit height. The count reaches 2, so the font was
    // measured again, yet -11 stands.
    MeasureDefaultFontHeightOnUse();
    SetDefaultFontHeight(-11);
    EXPECT_EQ(DefaultFontHeight(), -11);
    EXPECT_EQ(metrics.asked, 2);

    // metrics is a local variable, so the former port has to be back in place before the test
    // returns.
    InstallFontMetrics(previous);
    SetDefaultFontHeight(savedHeight);
    Startup().attributeTextStep = savedStep;
}
