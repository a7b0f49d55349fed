// Shape libraries: reading and writing the .SHP file in its versions (old
// files brought to version 13), the list and its lookups, the placeholder and
// the shipped standard library.
#include "library/shapelib.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "core/paths.h"
#include "document/component_defs.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Little-endian file images for the tests.
struct Bytes {
    // The image built so far. The writers append to it and return the same object so that calls
    // chain; callers take this vector out when done.
    std::vector<uint8_t> b;
    // Appends the low 16 bits, low byte first. The unsigned conversion gives negative values their
    // two's complement bytes, so -1 becomes FF FF.
    Bytes& S(int v) {
        b.push_back(uint8_t(v)), b.push_back(uint8_t(unsigned(v) >> 8));
        return *this;
    }
    // Appends the low 32 bits, low byte first. Taking 64 bits lets sizes and unsigned patterns
    // through without a narrowing cast, while -1 still gives FF FF FF FF.
    Bytes& L(int64_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
        return *this;
    }
    // A fixed-width field: short text is padded with zeros and long text is cut. Text exactly as
    // long as the field gets no terminating zero, which the sixteen-letter names below depend on.
    Bytes& Text(const std::string& s, size_t field) {
        for (size_t i = 0; i < field; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    // A 16-bit length followed by that many bytes, with no terminator; shape names in the version
    // 13 images have this form.
    Bytes& Counted(const std::string& s) {
        S(int(s.size()));
        return Text(s, s.size());
    }
    // Writes 24 bytes: a four-byte tag (so "SHP" is followed by one zero), the version, twelve
    // bytes of text and a zero long. The shape count is left to the caller, so a test can make it
    // wrong.
    Bytes& Header(const char* tag, int version) {
        Text(tag, 4);
        L(version);
        return Text("Tarnwick", 12).L(0);
    }
    Bytes& Rect(int l, int t, int r, int bt) { return L(l).L(t).L(r).L(bt); }
    // A blob: count, then records given as (kind, payload).
    Bytes& Blob(const std::vector<std::pair<int, std::vector<uint8_t>>>& records) {
        // The drawing is built apart because its byte size has to precede it. One rectangle gives
        // 2 bytes of count, 8 of record header and 16 of payload, so the size written is 26. An
        // empty list still writes a size of 2 for the count.
        Bytes blob;
        blob.S(int(records.size()));
        for (const auto& [kind, payload] : records) {
            blob.S(kind).S(0).L(int64_t(payload.size()));
            blob.b.insert(blob.b.end(), payload.begin(), payload.end());
        }
        L(int64_t(blob.b.size()));
        b.insert(b.end(), blob.b.begin(), blob.b.end());
        return *this;
    }
};

// The 16-byte payload of a rectangle record: left, top, right and bottom as longs at offsets 0, 4,
// 8 and 12.
std::vector<uint8_t> RectPayload(int l, int t, int r, int b) { return Bytes().Rect(l, t, r, b).b; }

// Puts the image into the test's temporary directory and returns the path. The string is built
// from a range, so zero bytes in the image are kept.
std::string Write(const twtest::TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Records vary in size and can only be reached by walking from the start, so index 0 takes one
// step and index 1 takes two. Too few records fail the expectation but do not stop the calling
// test.
ShapeRecord Record(const Shape& shape, int index) {
    ShapeRecordReader reader(shape.blob);
    ShapeRecord r;
    for (int i = 0; i <= index; ++i) EXPECT_TRUE(reader.Next(r));
    return r;
}

// Reading, writing in version 13 and reading again gives the same library,
// and writing that again gives the same bytes.
void ExpectSavesAsVersion13(ShapeLibrary& read, const twtest::TempDir& dir) {
    // Changes the caller's library: the path and time stamp still describe the file it was read
    // from, so both are replaced before the write. The original file is thus left alone.
    read.path = dir.File("saved.shp");
    read.writable = true;
    read.timeStamp = 0;
    ASSERT_EQ(WriteShapeLibrary(read, 13), 0);
    ShapeLibrary again;
    ASSERT_EQ(ReadShapeLibrary(again, read.path, false), 0);
    EXPECT_EQ(again.version, 13);
    ASSERT_EQ(again.shapes.size(), read.shapes.size());
    for (size_t i = 0; i < read.shapes.size(); ++i) {
        EXPECT_EQ(again.shapes[i]->name, read.shapes[i]->name);
        EXPECT_EQ(again.shapes[i]->blob, read.shapes[i]->blob);
        EXPECT_EQ(again.shapes[i]->rect, read.shapes[i]->rect);
    }
    // Comparing whole images also covers whatever the field checks above leave out, such as the
    // header.
    EXPECT_EQ(ShapeLibraryBytes(again, 13), ShapeLibraryBytes(read, 13));
}

TEST(ShapeFile, Version10LoadsAndSavesAsVersion13KeepingIncludedShapes) {
    twtest::TempDir dir;
    // The included shape's record as version 10 stores it, 32 bytes long: two longs, a short at
    // offset 8 and the name from offset 10.
    std::vector<uint8_t> root(32, 0);
    PutLong(root.data(), 0, 8);
    PutLong(root.data(), 4, 16);
    PutShort(root.data(), 8, 5);
    memcpy(root.data() + 10, "Inner", 5);
    // Nonzero bytes beyond the name. The link must come from the name "Inner", whatever stands
    // here.
    PutLong(root.data(), 28, int32_t(0xBBBBBBBB));
    // The text payload is laid out as rectangle at 0 to 15, font from 16, face name at 22 to 53
    // and the string from 54.
    std::vector<uint8_t> text = RectPayload(0, 0, 30, 10);
    Bytes font;
    // The second short lands at offset 18 and is 0 in the file. Loading has to replace it with the
    // index of the named face, which is checked at the end of the test.
    font.S(-12).S(0).b.push_back(0x04);
    font.b.push_back(0);
    text.insert(text.end(), font.b.begin(), font.b.end());
    Bytes face;
    face.Text("Arial", 32).Text("Hi", 3);
    text.insert(text.end(), face.b.begin(), face.b.end());
    Bytes file;
    file.Header("SHP", 10).L(2);
    file.Text("Inner", 16).Rect(0, 0, 40, 20).Blob({{kShapeRectangle, RectPayload(0, 0, 40, 20)}});
    // This name fills its field with no zero after it, so a reader that looked for a terminator
    // would run on into the rectangle.
    file.Text("ExactlySixteen16", 16).Rect(0, 0, 60, 60).Blob({{1, root}, {kShapeText, text}});
    const std::string path = Write(dir, "old10.shp", file.b);

    ShapeLibrary library;
    ASSERT_EQ(ReadShapeLibrary(library, path, true), 0);
    EXPECT_EQ(library.version, 10);
    ASSERT_EQ(library.shapes.size(), 2u);
    const Shape& outer = *library.shapes[1];
    EXPECT_EQ(outer.name, "ExactlySixteen16");
    const ShapeRecord r = Record(outer, 0);
    EXPECT_EQ(r.kind, kShapeRoot);
    // The 32 bytes of the file are brought to the current payload size on loading, so the name is
    // looked for at the current offset and no longer at 10.
    EXPECT_EQ(r.size, kRootPayloadSize);
    EXPECT_EQ(PayloadLong(r.payload, r.size, 0), 8);
    EXPECT_EQ(PayloadLong(r.payload, r.size, 4), 16);
    EXPECT_EQ(PayloadShort(r.payload, r.size, 8), 5);
    EXPECT_EQ(PayloadText(r.payload, r.size, kRootNameOffset, kRootNameSize), "Inner");
    // The link points at the shape object in the same library, found by name. It is a plain
    // pointer, valid only as long as that library holds the shape.
    ASSERT_EQ(outer.rootLinks.size(), 1u);
    EXPECT_EQ(outer.rootLinks[0], library.shapes[0].get());
    const ShapeRecord t = Record(outer, 1);
    // The face index belongs to the running program's font table, so the expected value is asked
    // for by name and not written as a number.
    EXPECT_EQ(PayloadShort(t.payload, t.size, 18), FindOrAddFontFace("Arial"));
    ExpectSavesAsVersion13(library, dir);
}

TEST(ShapeFile, Version7LoadsThroughItsIndexTableAndSavesAsVersion13) {
    twtest::TempDir dir;
    Bytes rootRef;
    rootRef.L(4).L(6).S(2).S(0);  // 12 bytes; the kind is the old shape number
    Bytes oldText;                // before version 10: no face name
    oldText.Rect(0, 0, 20, 10).S(-10).S(0).S(0).Text("ab", 3);
    Bytes file;
    // This layout has no tag: it starts with the version 7, the number of entries 3 and the
    // highest shape number 5. The table therefore gets 6 slots, 0 to 5.
    file.S(7).S(3).S(5);
    file.S(3).Text("Box", 16).Rect(0, 0, 10, 10).Blob({{kShapeRectangle, RectPayload(0, 0, 10, 10)}});
    // An entry numbered 0 is read past and not kept, so three entries give two shapes. Its size
    // still has to be honoured for "User" to be found after it.
    file.S(0).Text("Dropped", 16).Rect(0, 0, 1, 1).Blob({});
    // Record kind 3 refers to the shape numbered 3, which is "Box". Loading turns it into a root
    // record carrying that name.
    file.S(1).Text("User", 16).Rect(0, 0, 20, 20).Blob({{3, rootRef.b}, {kShapeText, oldText.b}});
    const std::string path = Write(dir, "shape3.tw5", file.b);

    ShapeLibrary library;
    ASSERT_EQ(ReadShapeLibrary(library, path, true), 0);
    EXPECT_EQ(library.version, 7);
    EXPECT_EQ(library.oldIndex.size(), 6u);
    ASSERT_EQ(library.shapes.size(), 2u);
    EXPECT_EQ(library.shapes[0]->name, "Box");
    EXPECT_EQ(library.oldIndex[3], library.shapes[0].get());
    const Shape& user = *library.shapes[1];
    const ShapeRecord r = Record(user, 0);
    EXPECT_EQ(r.kind, kShapeRoot);
    EXPECT_EQ(PayloadText(r.payload, r.size, kRootNameOffset, kRootNameSize), "Box");
    EXPECT_EQ(PayloadShort(r.payload, r.size, 8), 2);
    EXPECT_EQ(user.rootLinks[0], library.shapes[0].get());
    const ShapeRecord t = Record(user, 1);
    // The old payload is 25 bytes: 16 of rectangle, 6 of font and 3 of string. Inserting the
    // 32-byte face name makes it 57 and moves the string behind it.
    EXPECT_EQ(t.size, int(oldText.b.size()) + 32);
    // The old text holds only a face index, 0 at offset 18, so the name filled in is that of face
    // 0.
    EXPECT_EQ(PayloadText(t.payload, t.size, kTextFaceOffset, kTextFaceSize), FontFaceName(0));
    EXPECT_EQ(PayloadText(t.payload, t.size, kTextStringOffset, 8), "ab");
    ExpectSavesAsVersion13(library, dir);
}

TEST(ShapeFile, OlderVersionsWrittenWithTheirLosses) {
    ShapeLibrary library;
    Shape* meter = library.AddShape("ExactlySixteen16");
    std::vector<uint8_t> root(kRootPayloadSize, 0);
    // Twenty letters, more than the 16 bytes version 10 has for a name but within what version 11
    // can hold. No shape of this name is in the library, and parsing must still return 0.
    memcpy(root.data() + kRootNameOffset, "TwentyCharacterName!", 20);
    Bytes blob;
    // A shape's blob in memory starts with the record count; the size long that precedes it in a
    // file is not part of it.
    blob.S(2).S(kShapeMeter).S(0).L(16).Rect(1, 2, 3, 4).S(1).S(0).L(kRootPayloadSize);
    blob.b.insert(blob.b.end(), root.begin(), root.end());
    meter->blob = blob.b;
    meter->rect = {1, 2, 3, 4};
    for (int version : {10, 11}) {
        ShapeLibrary back;
        ASSERT_EQ(ParseShapeLibrary(back, ShapeLibraryBytes(library, version), false, false, ""), 0) << version;
        ASSERT_EQ(back.shapes.size(), 1u);
        EXPECT_EQ(back.shapes[0]->name, "ExactlySixteen16");  // 16 bytes, no terminating zero
        const ShapeRecord r = Record(*back.shapes[0], 0);
        // Neither version keeps the meter kind. It comes back as a rectangle with its coordinates
        // intact, so the long at offset 8 is still the right edge, 3.
        EXPECT_EQ(r.kind, kShapeRectangle) << version;
        EXPECT_EQ(PayloadLong(r.payload, r.size, 8), 3);
        const ShapeRecord ref = Record(*back.shapes[0], 1);
        EXPECT_EQ(PayloadText(ref.payload, ref.size, kRootNameOffset, kRootNameSize),
                  version == 10 ? "TwentyCharacterN" : "TwentyCharacterName!");
    }
}

TEST(ShapeFile, Version12NamesTakeTheCurrentSwitchSpelling) {
    ShapeLibrary library;
    library.AddShape("Animated DPDT Switch");
    library.AddShape("Animated DPST Switch");
    ShapeLibrary back;
    ASSERT_EQ(ParseShapeLibrary(back, ShapeLibraryBytes(library, 12), false, false, ""), 0);
    // Each name must be replaced once only. DPDT becomes DPST and DPST becomes SPDT, so applying
    // the second replacement to the result of the first would wrongly give SPDT here too.
    EXPECT_EQ(back.shapes[0]->name, "Animated DPST Switch");
    EXPECT_EQ(back.shapes[1]->name, "Animated SPDT Switch");
}

TEST(ShapeFile, ForeignAndDamagedFilesAreRefused) {
    twtest::TempDir dir;
    std::vector<int> reported;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        reported.push_back(r.code());
        return 0;
    });
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // The value the read returns. It is the same for every refused file here, so only the
        // message tells the causes apart.
        int code;
        int message;
    } cases[] = {
        {"cmp.shp", Bytes().Header("CMP", 13).L(0).b, 15055, kMsgNotShapeFile},
        // A negative count would load as an empty library.
        {"ffcount.shp", Bytes().Header("SHP", 13).L(-1).b, 15055, kMsgShapeCount},
        {"new.shp", Bytes().Header("SHP", 14).L(0).b, 15055, kMsgShapeVersion},
        // A file cut short says where it ends, not the stream's code for a full disk.
        {"short.shp", Bytes().Header("SHP", 13).L(2).Counted("A").Rect(0, 0, 1, 1).L(100).b, 15055,
         kMsgShapeFileEnds},
        {"noname.shp", Bytes().Header("SHP", 13).L(1).S(-3).b, 15055, kMsgShapeFileEnds},
        {"cut.shp", Bytes().Header("SHP", 13).L(1).Counted("A").Rect(0, 0, 1, 1).b, 15055, kMsgShapeFileEnds},
        {"old.tw5", Bytes().S(9).S(0).S(0).b, 15055, kMsgShapeVersion},
    };
    for (const auto& c : cases) {
        // The list is shared by all cases through the reporter, so it is emptied before each read.
        reported.clear();
        ShapeLibrary library;
        EXPECT_EQ(ReadShapeLibrary(library, Write(dir, c.name, c.bytes), true), c.code) << c.name;
        // Comparing the whole list demands exactly one message per file; a second report of the
        // same failure would fail the case.
        EXPECT_EQ(reported, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.name;
    }
    ShapeLibrary missing;
    // A file that does not exist gives its own code, distinct from the 15055 of files that were
    // opened and refused.
    EXPECT_EQ(ReadShapeLibrary(missing, dir.File("none.shp"), true), 15022);
}

// A shape whose drawing records do not fill its drawing as its header says is
// skipped whole and reported with the file and its number; the shapes around
// it, framed by their own sizes, still load.
TEST(ShapeFile, ADamagedDrawingIsSkippedWholeAndReported) {
    twtest::TempDir dir;
    std::vector<int> reported;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        reported.push_back(r.code());
        return 0;
    });
    const auto box = RectPayload(0, 0, 10, 10);
    const struct {
        const char* what;
        // The leading long is the true size of what follows, even in the damaged cases. In
        // "payload past its end", 10 bytes hold a count and one record header, and that header
        // claims 100 more. With "one byte" there is not even room for the 2-byte count.
        std::vector<uint8_t> blob;  // the middle shape's drawing, size and all
        bool loads;
    } cases[] = {
        {"whole", Bytes().Blob({{kShapeRectangle, box}}).b, true},
        {"empty", Bytes().L(0).b, true},
        {"payload past its end", Bytes().L(10).S(1).S(kShapeRectangle).S(0).L(100).b, false},
        {"more records counted than held", Bytes().L(10).S(2).S(kShapeRectangle).S(0).L(0).b, false},
        {"negative count", Bytes().L(2).S(-1).b, false},
        {"negative payload size", Bytes().L(10).S(1).S(kShapeRectangle).S(0).L(-4).b, false},
        {"one byte", Bytes().L(1).Text("", 1).b, false},
    };
    for (const auto& c : cases) {
        Bytes file;
        file.Header("SHP", 13).L(3);
        file.Counted("A").Rect(0, 0, 10, 10).Blob({{kShapeRectangle, box}});
        file.Counted("B").Rect(0, 0, 10, 10);
        // Appended raw, since Blob would write a size and counts that agree with each other.
        file.b.insert(file.b.end(), c.blob.begin(), c.blob.end());
        file.Counted("C").Rect(0, 0, 10, 10).Blob({{kShapeRectangle, box}});
        reported.clear();
        ShapeLibrary library;
        // A skipped shape does not fail the read: the result stays 0, and the message is the only
        // sign of the loss.
        EXPECT_EQ(ReadShapeLibrary(library, Write(dir, "mid.shp", file.b), true), 0) << c.what;
        std::vector<std::string> names;
        for (const auto& shape : library.shapes) names.push_back(shape->name);
        const std::vector<std::string> all = {"A", "B", "C"}, around = {"A", "C"};
        EXPECT_EQ(names, c.loads ? all : around) << c.what;
        const std::vector<int> none, damaged = {kMsgShapeDamaged};
        EXPECT_EQ(reported, c.loads ? none : damaged) << c.what;
    }
}

TEST(ShapeFile, AChangeOnDiskIsOverwrittenOnlyWhenTheUserSaysSo) {
    twtest::TempDir dir;
    ShapeLibrary library;
    library.AddShape("One");
    library.path = Write(dir, "lib.shp", ShapeLibraryBytes(library, 13));
    ASSERT_EQ(ReadShapeLibrary(library, library.path, false), 0);
    // Makes memory differ from the file. Without it, a write after Yes would produce the same
    // bytes and could not be told from no write.
    library.AddShape("Two");
    // The file is made older than the stamp remembered at reading, so a difference in either
    // direction has to count as a change, not only a newer file.
    utimbuf older{library.timeStamp - 100, library.timeStamp - 100};
    ASSERT_EQ(utime(library.path.c_str(), &older), 0);
    const std::string before = twtest::ReadWholeFile(library.path);
    // The order matters: No leaves both the file and its stamp as they were, so the question comes
    // up again for Yes. Declining is not an error, and the write returns 0 both times.
    for (int answer : {7, 6}) {  // No, then Yes
        ScopedTestReporter reporter([&](const MessageRequest& r) { return r.code() == kMsgShapeFileChanged ? answer : 0; });
        EXPECT_EQ(WriteShapeLibrary(library, 13), 0);
        EXPECT_EQ(twtest::ReadWholeFile(library.path) == before, answer == 7);
    }
}

struct RecordingUsers final : ShapeUsers {
    // Kept for comparison only. The shapes belong to the library being removed, so these pointers
    // must not be followed afterwards.
    std::vector<const Shape*> unlinked;
    int relinks = 0;
    void UnlinkShape(const Shape* shape) override { unlinked.push_back(shape); }
    void RelinkShapes() override { ++relinks; }
};

TEST(ShapeLibraryList, LookupsOverAllLibraries) {
    ShapeLibraryList list;
    RecordingUsers users;
    list.SetUsers(&users);
    EXPECT_EQ(list.AddShapeLibrary("/x/One.shp"), 0);
    EXPECT_EQ(list.AddShapeLibrary("/x/Two.shp"), 1);
    EXPECT_EQ(list.AddShapeLibrary("/x/Three.shp"), 2);
    // Paths are compared without regard to case, so this is the first library again: its index 0
    // comes back and no fourth entry is made.
    EXPECT_EQ(list.AddShapeLibrary("/X/one.SHP"), 0);
    Shape* first = list.At(0)->AddShape("Same");
    Shape* middle = list.At(1)->AddShape("Middle");
    list.At(2)->AddShape("same");
    list.At(2)->shapes.back()->hasAlias = true;
    list.At(2)->shapes.back()->alias = "From circuit";

    // The first and third libraries both hold this name in different case; the library earlier in
    // the list wins.
    EXPECT_EQ(list.FindShapeInAllLibraries("SAME"), first);
    // The two built-in shapes are found by name although no library in the list contains them.
    EXPECT_EQ(list.FindShapeInAllLibraries("automacro"), AutoMacroShape());
    EXPECT_EQ(list.FindShapeInAllLibraries("shape not found"), ShapeNotFound());
    EXPECT_EQ(list.FindShapeInAllLibraries("Nothing"), nullptr);
    EXPECT_EQ(list.FindShapeByAlias("from CIRCUIT"), list.At(2)->shapes.back().get());
    list.ClearShapeAliases();
    EXPECT_EQ(list.FindShapeByAlias("From circuit"), nullptr);

    list.RemoveShapeLibrary(1);
    EXPECT_EQ(list.Count(), 2);
    // Removal closes the gap, so the third library moves from index 2 to 1. Indexes held from
    // before a removal are no longer good.
    EXPECT_EQ(list.FindShapeLibraryByPath("/x/three.shp"), 1);
    EXPECT_EQ(users.unlinked, std::vector<const Shape*>{middle});
    list.RemoveShapeLibrary(7);  // beyond the list: nothing
    EXPECT_EQ(list.Count(), 2);
}

TEST(ShapeLibraryList, PlaceholderIsOneRectangle) {
    const Shape* placeholder = ShapeNotFound();
    EXPECT_EQ(placeholder->name, "Shape not Found");
    EXPECT_EQ(placeholder->rect, (ShapeRect{0, 0, 20, 20}));
    // 2 bytes of count, 8 of record header and 16 of rectangle payload.
    EXPECT_EQ(placeholder->BlobSize(), 26);
    const ShapeRecord r = Record(*placeholder, 0);
    EXPECT_EQ(r.kind, kShapeRectangle);
    EXPECT_EQ(PayloadLong(r.payload, r.size, 8), 20);
}

TEST(ShapeLibraryList, LoadingDropsWhatCannotBeReadAndFallsBackToTheStandardLibrary) {
    twtest::TempDir dir;
    int reports = 0;
    ScopedTestReporter reporter([&](const MessageRequest&) { return ++reports, 0; });
    ShapeLibraryList list;
    // Adding only lists the path and returns; the file is first looked for when the libraries are
    // loaded.
    list.AddShapeLibrary(dir.File("missing.shp"));
    const std::string standard = std::string(TW_SOURCE_DIR) + "/data/library/Standard.shp";
    // The missing file is reported and dropped, which empties the list, so the standard library is
    // loaded in its place and the result is still 0.
    EXPECT_EQ(list.LoadAllShapeLibraries(standard), 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->path, standard);
    EXPECT_EQ(reports, 1);
    // A missing standard library is reported once, not again as the fallback.
    ShapeLibraryList none;
    none.AddShapeLibrary(dir.File("Standard.shp"));
    reports = 0;
    // The path differs from the listed one only in case, so it must be recognised as the file that
    // has just failed and not be tried and reported again.
    EXPECT_EQ(none.LoadAllShapeLibraries(dir.File("standard.SHP")), 15055);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(reports, 1);
}

// The file dialogs as a user answers them: one answer per dialog, "" for Cancel.
struct AnsweringChooser final : ShapeFileChooser {
    std::vector<std::string> answers;
    std::vector<std::string> asked;  // proposed name (or folder) and title of each dialog
    // Answers are used up in order, whichever dialog asks. Running out counts as Cancel, so an
    // unexpected dialog cannot hang a test; it shows up in the record of questions.
    bool Answer(std::string& chosen) {
        if (answers.empty()) return false;
        chosen = answers.front();
        answers.erase(answers.begin());
        return !chosen.empty();
    }
    bool ChooseSavePath(const std::string& proposed, const char* title, std::string& chosen) override {
        // A null title is recorded as empty text, so a plain save dialog leaves an entry ending in
        // "|".
        asked.push_back(proposed + "|" + (title ? title : ""));
        return Answer(chosen);
    }
    bool ChooseOpenPath(const std::string& folder, std::string& chosen) override {
        asked.push_back(folder + "|Open Shape");
        return Answer(chosen);
    }
};

// A version 10 file with a single shape, old enough that loading it through a list asks for a new
// name. Names over 16 letters would be cut.
std::vector<uint8_t> OldFileWithABox(const char* name) {
    Bytes file;
    file.Header("SHP", 10).L(1);
    file.Text(name, 16).Rect(0, 0, 10, 10).Blob({{kShapeRectangle, RectPayload(0, 0, 10, 10)}});
    return file.b;
}

TEST(ShapeLibraryList, OldFilesAreSavedUnderANewNameOrDropped) {
    twtest::TempDir dir;
    // The program directory outlasts the test, so it is set back to empty at the end.
    SetProgramDirectory(dir.c_str());
    const std::string current = std::string(TW_SOURCE_DIR) + "/data/library/Standard.shp";
    const std::string old = Write(dir, "old10.shp", OldFileWithABox("Box"));
    const struct {
        // Cancel drops the library before any save dialog, so the path offered in the first case
        // is never used.
        int answerTo13629;                 // 1 OK, 2 Cancel
        std::vector<std::string> answers;  // of the save dialogs
        bool kept;
        size_t dialogs;
    } cases[] = {
        {2, {dir.File("new.shp")}, false, 0},
        {1, {""}, false, 1},
        // A file another library was read from is refused with a new title.
        {1, {current, dir.File("new.shp")}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialogs);
        std::vector<int> codes;
        ScopedTestReporter reporter([&](const MessageRequest& m) { return codes.push_back(m.code()), c.answerTo13629; });
        AnsweringChooser chooser;
        chooser.answers = c.answers;
        ShapeLibraryList list;
        list.SetFileChooser(&chooser);
        list.AddShapeLibrary(current);
        list.AddShapeLibrary(old);
        EXPECT_EQ(list.LoadAllShapeLibraries(current), 0);
        // The question about the old file is asked once, even when the first name chosen is
        // refused and the dialog comes up again.
        EXPECT_EQ(codes, std::vector<int>{kMsgOldShapeFile});
        ASSERT_EQ(chooser.asked.size(), c.dialogs);
        if (c.dialogs) {
            // The proposal keeps the old base name in the program directory, with the extension in
            // capitals.
            EXPECT_EQ(chooser.asked[0], dir.File("old10.SHP") + "|");
        }
        if (c.dialogs > 1) {
            EXPECT_EQ(chooser.asked[1], dir.File("old10.SHP") + "|" + kShapeAlreadyLoadedTitle);
        }
        ASSERT_EQ(list.Count(), c.kept ? 2 : 1);
        EXPECT_EQ(list.At(0)->path, current);
        if (!c.kept) continue;
        // After conversion the entry stands for the new file, so later writes go there.
        EXPECT_EQ(list.At(1)->path, dir.File("new.shp"));
        ShapeLibrary saved;
        ASSERT_EQ(ReadShapeLibrary(saved, dir.File("new.shp"), false), 0);
        EXPECT_EQ(saved.version, 13);
        ASSERT_EQ(saved.shapes.size(), 1u);
        EXPECT_EQ(saved.shapes[0]->name, "Box");
        // Built afresh to compare with the disk: conversion must leave the old file byte for byte
        // as it was.
        const std::vector<uint8_t> untouched = OldFileWithABox("Box");
        EXPECT_EQ(twtest::ReadWholeFile(old), std::string(untouched.begin(), untouched.end()));
    }
    SetProgramDirectory("");
}

TEST(ShapeLibraryList, OldComponentFilesFindTheirShapesBesideThemOrAskForThem) {
    twtest::TempDir dir;
    SetProgramDirectory(dir.c_str());
    // Answers OK to every message, so old files go on to the save dialog.
    ScopedTestReporter reporter([](const MessageRequest&) { return 1; });
    Bytes oldLayout;
    oldLayout.S(8).S(1).S(1);
    oldLayout.S(1).Text("Gate", 16).Rect(0, 0, 10, 10).Blob({{kShapeRectangle, RectPayload(0, 0, 10, 10)}});
    Write(dir, "SHAPE3.tw5", oldLayout.b);
    const std::string picked = Write(dir, "picked.shp", OldFileWithABox("Picked"));
    AnsweringChooser chooser;
    ShapeLibraryList list;
    list.SetFileChooser(&chooser);

    // The companion of comp3.tw5, converted under the name the user gives.
    chooser.answers = {dir.File("converted.shp")};
    // The component file itself is never created; its name alone leads to the shape file. The
    // result is the index of the library in the list.
    EXPECT_EQ(list.OpenShapeLibraryForComponents(dir.File("comp3.tw5")), 0);
    EXPECT_EQ(list.At(0)->path, dir.File("converted.shp"));
    EXPECT_NE(list.FindShapeInAllLibraries("Gate"), nullptr);
    // No companion: the user picks one (then saves it anew), or cancels.
    chooser.asked.clear();
    // The picked file is version 10, so two dialogs follow: the first answer goes to the open
    // dialog, the second to the save dialog.
    chooser.answers = {picked, dir.File("picked13.shp")};
    EXPECT_EQ(list.OpenShapeLibraryForComponents(dir.File("parts.lib")), 1);
    EXPECT_EQ(chooser.asked.front(), std::string(dir.c_str()) + "|Open Shape");
    EXPECT_NE(list.FindShapeInAllLibraries("Picked"), nullptr);
    chooser.answers = {""};
    // Cancelling gives -1 in place of an index and leaves the list at the two libraries already
    // opened.
    EXPECT_EQ(list.OpenShapeLibraryForComponents(dir.File("other.cmp")), -1);
    EXPECT_EQ(list.Count(), 2);
    SetProgramDirectory("");
}

TEST(ShippedShapes, StandardLibraryHasAShapeForEverySimulatedPart) {
    ShapeLibrary library;
    ASSERT_EQ(ReadShapeLibrary(library, std::string(TW_SOURCE_DIR) + "/data/library/Standard.shp", true), 0);
    EXPECT_EQ(library.version, 13);
    for (const char* name :
         {"Resistor", "Capacitor", "Inductor", "Battery", "Voltage Source", "Sine Source", "Pulse Source",
          "Current Source", "Dependent Source", "Diode", "NPN", "PNP", "NJFET", "PJFET", "GaAsFET", "NMOS", "PMOS",
          "Opamp", "Opamp5", "Switch", "Transmission Line", "Transformer", "Ground", "Blank", "And", "Nand", "Or",
          "Nor", "Xor", "Buffer", "Inverter"}) {
        const Shape* shape = library.FindOwnShape(name);
        // Stops at the first missing name, since the next check follows the pointer.
        ASSERT_NE(shape, nullptr) << name;
        EXPECT_FALSE(shape->blob.empty()) << name;
    }
    // The included opamp is resolved and counted in the rectangle.
    const Shape* opamp5 = library.FindOwnShape("Opamp5");
    ASSERT_EQ(opamp5->rootLinks.size(), 1u);
    EXPECT_EQ(opamp5->rootLinks[0], library.FindOwnShape("Opamp"));
    // The bounds take in the included shape as well as the part's own records, so a link left
    // unresolved at loading could leave this rectangle too small.
    EXPECT_EQ(opamp5->rect, (ShapeRect{0, -16, 48, 32}));
}

}  // namespace
