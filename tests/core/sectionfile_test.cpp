/*
 * Writes section files and reads them back, comparing exact bytes on the way out and parsed values
 * on the way in. The Serialize calls work in both directions: on a file from CreateText they
 * write, on one from OpenText they read, so both passes must make the same calls in the same order
 * with the same flags. Section handlers follow the same idea and ask the file which way it goes.
 * Other tests feed text from memory, parse single values, and encode and decode password-protected
 * files. Tests that need a disk file work in the fixture's own temporary folder.
 */
#include "core/sectionfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "core/memory.h"
#include "core/result.h"
#include "tests/support/tempdir.h"

namespace {

class SectionFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(dir_.Valid()); }

    std::string PathOf(const char* name) const { return dir_.Path() + "/" + name; }
    std::string Write(const char* name, const std::string& bytes) const {
        std::string path = PathOf(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    twtest::TempDir dir_{"tw_sectionfile"};
};

// Records what each section routine saw.
struct SectionFileLog {
    std::vector<std::string> lines;
};

// One routine serves both directions, as ReadSectionTable calls it for writing and for reading.
// The log is filled only when reading.
int SectionFileLogSection(SectionFile& file, void* object) {
    auto* log = static_cast<SectionFileLog*>(object);
    if (file.IsWriting()) {
        file.WriteKey("Name", "a\r\nb");
        file.WriteKey("Empty", "");
        return file.WriteIntKey("Count", 3);
    }
    char line[100];
    while (file.ReadEntry(line, sizeof line)) {
        char key[100], value[100];
        SplitKeyValue(line, key, sizeof key, value, sizeof value);
        // The expected log has entries such as "COUNT=3" with nothing in front, so currentSection
        // must be empty while these entries are read.
        log->lines.push_back(std::string(file.currentSection) + key + "=" + value);
    }
    return file.error;
}

// Reads none of its section's entries and still reports success, so ReadSectionTable itself has to
// get past what is left.
int SectionFileReadNothing(SectionFile&, void*) { return 0; }

TEST_F(SectionFileTest, WrittenFormat) {
    std::string path = PathOf("out.dat");
    SectionFile out;
    ASSERT_EQ(out.CreateText(path.c_str()), 0);
    out.WriteSectionHeader("Main");
    // The version keeps the major number in the high 16 bits and the minor in the low 16: 0x80001
    // is 8 and 1, written as "8.01" with a two-digit minor.
    out.WriteMainHeader("Circuit", 0x80001);
    out.WriteSectionHeader("Page");
    // A line break inside a value is stored as the single byte 0xFE, so the entry stays on one
    // line of the file.
    out.WriteKey("Name", "a\r\nb");
    out.WriteKey("Empty", "");
    // Null is written like an empty value: the key alone, without an equals sign.
    out.WriteKey("Null", nullptr);
    out.WriteQuotedKey("Quoted", "x,y");
    out.WriteDoubleKey("D", 0.1);
    out.WriteRectKey("R", 1, -2, 3, 4);
    out.WriteVersionKey("V", (5 << 16) | 30);
    out.WriteBoolKey("B", true);
    out.WriteYesNoKey("Y", false);
    out.WriteOnOffKey("O", true);
    out.WriteIndexedKey("Pin", 3, "x");
    out.WriteIndexedBoolKey("Flag", 0, false);
    out.WriteAnalysisKey(4);
    // The value must reach the file as typed, with "%s" not taken as a conversion.
    out.WriteKey("Percent", "100%s");
    out.SerializeCommentMarker("Marker");
    EXPECT_EQ(out.Close(), 0);
    // The literal is split after \xFE because a hex escape takes in every hex digit that follows,
    // and "b" is one.
    EXPECT_EQ(Read(path),
              "[Main]\r\nFileType=Circuit\r\nVersion=8.01\r\nProgram=Tarnwick\r\n"
              "\r\n[Page]\r\nName=a\xFE"
              "b\r\nEmpty\r\nNull\r\nQuoted=\"x,y\"\r\nD=0.1\r\nR=1,-2,3,4\r\nV=5.30\r\n"
              "B=True\r\nY=No\r\nO=On\r\nPin[3]=x\r\nFlag[0]=False\r\nAnalysis=DynamicAC\r\n"
              "Percent=100%s\r\n:**** marker ****\r\n");
}

TEST_F(SectionFileTest, TableRoundTripSkipsUnknownSections) {
    std::string path = PathOf("table.dat");
    SectionFileLog written;
    SectionHandler writeTable[] = {{"First", SectionFileLogSection, &written, 0}};
    SectionFile out;
    ASSERT_EQ(out.CreateText(path.c_str()), 0);
    // An unknown section ahead of the known one.
    out.WriteSectionHeader("Unknown");
    // The bracket belongs to the value. A line is a header only if it starts with one, so this
    // entry must not open a section.
    out.WriteKey("Junk", "[not a header");
    // On a file open for writing, this call writes the header of the table's section and lets its
    // routine write the entries.
    EXPECT_EQ(out.ReadSectionTable(writeTable, 1), 0);
    out.WriteSectionHeader("Other");
    out.WriteKey("Key", "1");
    EXPECT_EQ(out.Close(), 0);

    SectionFileLog log;
    // The names show three rules: a section missing from the file is no error, "FIRST" matches
    // "[First]" whatever the case, and "[Unknown]", which no row names, is skipped.
    SectionHandler table[] = {{"Never", SectionFileReadNothing, nullptr, 0},
                              {"FIRST", SectionFileLogSection, &log, 0},
                              {"Other", SectionFileReadNothing, nullptr, 0}};
    SectionFile in;
    ASSERT_EQ(in.OpenText(path.c_str()), 0);
    EXPECT_EQ(in.ReadSectionTable(table, 3), 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"NAME=a\xFE"
                                                   "b",
                                                   "EMPTY=", "COUNT=3"}));
    // After the pass, the row holds the first letter of its section name.
    EXPECT_EQ(table[1].firstLetter, 'F');
    EXPECT_EQ(in.Close(), 0);

    // The multi-line readers restore the line break.
    SectionFile lines;
    ASSERT_EQ(lines.OpenText(path.c_str()), 0);
    // The fourth read lands on the Name entry: "[Unknown]", Junk, "[First]", Name. The empty line
    // before "[First]" is passed over and does not count.
    for (int i = 0; i < 4; ++i) lines.ReadLongLine();
    char *key = nullptr, *text = nullptr;
    lines.SplitLineBuffer(key, text);
    EXPECT_STREQ(key, "NAME");
    EXPECT_STREQ(text, "a\r\nb");
    lines.Close();
}

TEST_F(SectionFileTest, MainHeaderChecks) {
    // The three lines must come in a fixed order, with case and blanks ignored. The version is set
    // as soon as its line is accepted, so a wrong Program still leaves 0x80001, while a wrong or
    // misplaced FileType leaves 0. Text after the program name, as in "tarnwick v", is allowed.
    struct Case {
        const char* text;
        int expected;
        int32_t version;
    } cases[] = {
        {"FileType=Circuit\r\nVersion=8.01\r\nProgram=Tarnwick\r\n", 0, 0x80001},
        {"  filetype = CIRCUIT\nversion=5.3\nprogram=tarnwick v\n", 0, (5 << 16) | 30},
        {"Version=8.01\r\nFileType=Circuit\r\nProgram=Tarnwick\r\n", kResultNotFormat, 0},
        {"FileType=Library\r\nVersion=8.01\r\nProgram=Tarnwick\r\n", kResultNotFormat, 0},
        {"FileType=Circuit\r\nVersion=8.01\r\nProgram=Other\r\n", kResultNotFormat, 0x80001},
    };
    for (const Case& c : cases) {
        SectionFile in;
        // The file gets a pointer to writable characters, so the literal is copied into a string
        // that stays alive until after Close.
        std::string text = c.text;
        in.AttachMemory(text.data(), long(text.size()), false);
        int32_t version = 0;
        EXPECT_EQ(in.CheckMainHeader("Circuit", version), c.expected) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
        in.Close();
    }
}

TEST(SectionFileValues, VersionsAndKeys) {
    // A single minor digit counts as tens, so "5.3" and "5.30" are both minor 30, while "01" is 1.
    // A missing minor is 0.
    struct Version {
        const char* text;
        int32_t value;
    } versions[] = {{"8.01", (8 << 16) | 1}, {"5.3", (5 << 16) | 30}, {"7", 7 << 16}, {"5.30", (5 << 16) | 30}};
    for (const Version& v : versions) {
        EXPECT_EQ(ParseVersionText(v.text), v.value) << v.text;
        char text[16];
        FormatVersionText(text, sizeof text, v.value);
        // Parsing the formatted text must give the same number. The text itself may differ from
        // the original, since "5.3" and "5.30" share one value.
        EXPECT_EQ(ParseVersionText(text), v.value) << text;
    }

    int index = -1;
    EXPECT_EQ(ParseIndexedKey("PIN[12]", "PIN", index), 0);
    EXPECT_EQ(index, 12);
    // A matching key without an index gives -1. For the wrong names below, the test asks only for
    // a result other than 0.
    EXPECT_EQ(ParseIndexedKey("PIN", "PIN", index), -1);
    EXPECT_NE(ParseIndexedKey("PI[1]", "PIN", index), 0);
    EXPECT_NE(ParseIndexedKey("PIX[1]", "PIN", index), 0);

    char value[32];
    // The comma inside the quotes does not end the item, and the key is found whatever its case.
    FindValueOfKey(value, sizeof value, " a=1, title = \"x, y\" ,b= 2 ", "TITLE");
    EXPECT_STREQ(value, "x, y");
    FindValueOfKey(value, sizeof value, " a=1, title = \"x, y\" ,b= 2 ", "b");
    EXPECT_STREQ(value, "2");
    // A key that is not in the list must empty the buffer, which still holds "2" from the search
    // before.
    FindValueOfKey(value, sizeof value, "a=1", "c");
    EXPECT_STREQ(value, "");

    // Several keys in one pass give what each key's own search gives: the
    // first item of the key, quotes and blanks off, cut to the buffer.
    const char* const keys[] = {"Height", "name", "Color", "X", "height"};
    for (const char* list : {"Height=12,FStyle=1,Color=NONE,Name=\"Courier New\"", " name = a b , Height=1,height=2 ",
                             "Color,Name=\"x, y\" ,Height", "Name=0123456789abcdef", "", ",,= ,Height=\"7\"x"}) {
        // Eight bytes hold seven characters, so "0123456789abcdef" is cut to "0123456". The arrays
        // start uninitialized, so a key that is not found must still get an empty string.
        char one[5][8], all[5][8];
        char* const outs[] = {all[0], all[1], all[2], all[3], all[4]};
        FindValuesOfKeys(list, 5, keys, outs, sizeof all[0]);
        for (int i = 0; i < 5; ++i) {
            FindValueOfKey(one[i], sizeof one[i], list, keys[i]);
            EXPECT_STREQ(all[i], one[i]) << list << " " << keys[i];
        }
    }

    // The field is taken out of the text in place, along with its comma, which is why this is an
    // array and not a pointer to a literal.
    char text[] = " \"one\xFEtwo\" , rest";
    TakeQuotedField(value, sizeof value, text);
    EXPECT_STREQ(value, "one\r\ntwo");
    EXPECT_STREQ(text, " rest");
    char fields[] = "a, b,c";
    char* cursor = fields;
    EXPECT_STREQ(NextCommaField(cursor), "a");
    EXPECT_STREQ(NextCommaField(cursor), "b");
    EXPECT_STREQ(NextCommaField(cursor), "c");
    // After the last field the cursor points at an empty string, not at null.
    EXPECT_STREQ(cursor, "");

    // The index agrees with WriteAnalysisKey, where 4 is "DynamicAC". Case is ignored, and an
    // unknown name gives -1.
    EXPECT_EQ(FindAnalysisName("dynamicdc"), 5);
    EXPECT_EQ(FindAnalysisName("Noise"), -1);
    EXPECT_TRUE(IsTrueText("TRUE"));
    EXPECT_FALSE(IsYesText("y"));
}

TEST_F(SectionFileTest, CommaRecordsRoundTrip) {
    std::string path = PathOf("records.dat");
    double d = 2.5;
    int32_t i = -7, x = 1, y = 2, l = 3, t = 4, r = 5, b = 6, count = 9;
    // The largest 16-bit value fails to come back if it is handled as signed anywhere.
    uint16_t us = 65535;
    char* name = DuplicateString("name");
    char* memo = DuplicateString("line1\r\nline2");
    FontSpec font;
    font.height = -12;
    font.style = 0x04;
    font.color = 74;
    // The font carries an index into the face table, but the file stores the face name.
    font.face = uint16_t(FindOrAddFontFace("Courier New"));
    SectionFile out;
    ASSERT_EQ(out.CreateText(path.c_str()), 0);
    // Flag 0 leaves the record open, so the next value follows after a comma. kRecordEndLine
    // closes it, giving "2.5,-7,65535" on one line.
    out.SerializeDouble(d, 0);
    out.SerializeInt(i, 0);
    out.SerializeUShort(us, kRecordEndLine);
    out.SerializePoint(x, y, kRecordEndLine);
    out.SerializeRect(l, t, r, b);
    out.SerializeCount(count);
    out.SerializeString(&name, kRecordEndLine);
    out.SerializeMultilineText(&memo);
    out.SerializeFontRecord(font);
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(Read(path),
              "2.5,-7,65535\r\n1,2\r\n3,4,5,6\r\n9\r\nname\r\nline1\xFEline2\r\n-12,4,0,74,Courier New\r\n");

    // Every target starts with a value other than the one written, so a read that leaves its
    // variable alone is noticed.
    double d2 = 0;
    int32_t i2 = 0, x2 = 0, y2 = 0, l2 = 0, t2 = 0, r2 = 0, b2 = 0, count2 = 0;
    uint16_t us2 = 0;
    char* name2 = nullptr;
    char* memo2 = nullptr;
    FontSpec font2;
    SectionFile in;
    ASSERT_EQ(in.OpenText(path.c_str()), 0);
    in.SerializeDouble(d2, 0);
    in.SerializeInt(i2, 0);
    in.SerializeUShort(us2, kRecordEndLine);
    in.SerializePoint(x2, y2, kRecordEndLine);
    in.SerializeRect(l2, t2, r2, b2);
    in.SerializeCount(count2);
    in.SerializeString(&name2, kRecordEndLine);
    in.SerializeMultilineText(&memo2);
    EXPECT_EQ(in.SerializeFontRecord(font2), 0);
    // All records are used up here, so one more read must report an error and not succeed at the
    // end of the file.
    EXPECT_EQ(in.SerializeLineEnd(), kResultReadError);
    in.Close();
    EXPECT_EQ(d2, 2.5);
    EXPECT_EQ(i2, -7);
    EXPECT_EQ(us2, 65535);
    EXPECT_EQ(std::vector<int32_t>({x2, y2, l2, t2, r2, b2, count2}), std::vector<int32_t>({1, 2, 3, 4, 5, 6, 9}));
    EXPECT_STREQ(name2, "name");
    EXPECT_STREQ(memo2, "line1\r\nline2");
    EXPECT_EQ(font2.height, -12);
    EXPECT_EQ(font2.style, 0x04);
    EXPECT_EQ(font2.color, 74);
    // The name read from the file is already in the face table, so looking it up gives the same
    // index again.
    EXPECT_EQ(font2.face, font.face);
    // The strings made by the two multiline and name reads belong to the test, just like the
    // duplicates it made itself, so all four are freed here.
    for (char** s : {&name, &memo, &name2, &memo2}) FreeString(s);
}

TEST_F(SectionFileTest, WholeFileBuffer) {
    std::string path = Write("whole.dat", ";c\r\n\r\n Key = first second\r\nbare\n");
    SectionFile in;
    ASSERT_EQ(in.LoadWholeFile(path.c_str()), 0);
    char key[32], value[32];
    struct Pair {
        const char* key;
        // The comment and empty lines are skipped, keys come back in upper case, and a value ends
        // at its first blank, so "first second" gives "first". At the end the call still returns
        // 0, and only the empty key tells the caller to stop.
        const char* value;
    } pairs[] = {{"KEY", "first"}, {"BARE", ""}, {"", ""}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(in.ReadBufferKeyValue(key, sizeof key, value, sizeof value), 0);
        EXPECT_STREQ(key, p.key);
        EXPECT_STREQ(value, p.value);
    }
    in.FreeWholeFile();
    EXPECT_EQ(in.buffer, nullptr);
    in.Close();
    EXPECT_EQ(in.LoadWholeFile(PathOf("none.dat").c_str()), kResultErrnoBase + ENOENT);
}

TEST_F(SectionFileTest, ProtectedFiles) {
    const unsigned char* table = BuildPermutationTable();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[5], 1);
    EXPECT_EQ(table[255], 51);
    EXPECT_EQ(table[1], 52);

    std::string body = "[Main]\r\nFileType=Circuit\r\n";
    char* bytes = nullptr;
    size_t length = 0;
    ASSERT_EQ(EncodeProtectedFile(body.data(), body.size(), "Secret", 0x80001, &bytes, &length), 0);
    // The encoded file puts 280 bytes in front of the body and leaves the body's length as it was:
    // 26 bytes become 306.
    ASSERT_EQ(length, 280 + body.size());
    std::string file(bytes, length);
    MemFree(bytes);
    // The length is given because the tag ends in a zero byte, which a plain string literal would
    // lose.
    EXPECT_EQ(file.substr(0, 4), std::string("CRP\0", 4));
    std::string path = Write("protected.cir", file);

    // The password is compared without regard to case. Null does not count as wrong, but an empty
    // string does.
    struct Case {
        const char* password;
        bool wrong;
    } cases[] = {{"secret", false}, {"other", true}, {nullptr, false}, {"", true}};
    for (const Case& c : cases) {
        SectionFile in;
        ASSERT_EQ(in.OpenText(path.c_str()), 0);
        // Decoding returns 0 for a wrong password too, so a caller has to look at wrongPassword
        // and not at the result alone.
        EXPECT_EQ(in.DecodeProtectedFile(c.password), 0);
        EXPECT_EQ(in.wrongPassword, c.wrong) << (c.password ? c.password : "null");
        char line[64];
        EXPECT_EQ(in.ReadLine(line, sizeof line), 0);
        EXPECT_STREQ(line, "[Main]");
        EXPECT_EQ(in.Close(), 0);
    }

    std::string longPassword(27, 'p');
    EXPECT_EQ(EncodeProtectedFile("x", 1, longPassword.c_str(), 1, &bytes, &length), kResultBadFormat);
    // The pointer still held the freed block from above, so null here shows that a refused call
    // resets it and leaves nothing to free.
    EXPECT_EQ(bytes, nullptr);

    // Broken files are refused and nothing is attached.
    std::string badLength = file;
    // Byte 24 is a letter counted from 'A'. 'A' + 27 is as far out of range as the 27-character
    // password above, and 'A' - 1 lies below the range.
    badLength[24] = 'A' + 27;
    std::string negative = file;
    negative[24] = 'A' - 1;
    // 279 bytes is one short of the 280 that come before the body.
    for (const std::string& broken : {file.substr(0, 279), badLength, negative}) {
        SectionFile in;
        ASSERT_EQ(in.OpenText(Write("broken.cir", broken).c_str()), 0);
        EXPECT_EQ(in.DecodeProtectedFile("secret"), kResultBadFormat);
        EXPECT_EQ(in.buffer, nullptr);
        in.Close();
    }
}

// A section file written to memory holds byte for byte what the same writes
// put in a disk file: line ends, the empty line before every header but the
// first, line breaks inside values. A file whose writes failed hands nothing over.
TEST_F(SectionFileTest, MemoryTextIsTheDiskText) {
    const auto writeAll = [](SectionFile& out) {
        out.WriteSectionHeader("Main");
        out.WriteKey("FileType", "CIR");
        out.WriteSectionHeader("Text");
        out.WriteKey("Name", "a\r\nb");
        out.WriteKey("Empty", "");
        // The 20000 characters pass through a single Printf call, so a line buffer of fixed length
        // must not cut them in one file and not in the other.
        out.Printf("%s\n", std::string(20000, 'x').c_str());
    };
    const std::string path = PathOf("disk.cir");
    SectionFile disk;
    ASSERT_EQ(disk.CreateText(path.c_str()), 0);
    writeAll(disk);
    ASSERT_EQ(disk.Close(), 0);
    // Old contents must be replaced, not added to, so the result has to start with "[Main]".
    std::string memory = "stale";
    SectionFile inMemory;
    ASSERT_EQ(inMemory.CreateInMemory(path.c_str(), &memory), 0);
    writeAll(inMemory);
    ASSERT_EQ(inMemory.Close(), 0);
    EXPECT_EQ(memory, Read(path));
    EXPECT_EQ(memory.compare(0, 8, "[Main]\r\n"), 0);

    std::string untouched = "old";
    SectionFile failed;
    ASSERT_EQ(failed.CreateInMemory("failed.cir", &untouched), 0);
    failed.PutText("half a text\n");
    // Setting the error by hand marks the writes as failed. Close then returns that error and
    // leaves the target string as it was, although text had already been put.
    failed.error = kResultNoSpace;
    EXPECT_EQ(failed.Close(), kResultNoSpace);
    EXPECT_EQ(untouched, "old");
}

}  // namespace
