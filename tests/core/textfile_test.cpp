/*
 * Exercises TextFile, and briefly BinaryFile, by comparing result codes, text and line counts.
 * Several reading tests loop over a source number, so one set of expectations has to hold whether
 * the bytes were attached from memory or opened from disk. Writing tests close the writer first
 * and then read the file back in binary, since the CR LF translation shows up in the raw bytes.
 * The range test also registers a fake document provider with SetTextSourceProvider and clears it
 * again, because that registration is shared beyond the test's own objects.
 */
#include "core/textfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/memory.h"
#include "core/result.h"
#include "tests/support/tempdir.h"

namespace {

class TextFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an unusable
    // directory.
    void SetUp() override { ASSERT_TRUE(dir_.Valid()); }

    std::string PathOf(const char* name) const { return dir_.Path() + "/" + name; }
    // The stream is a temporary that dies at the end of its statement, so the bytes are flushed
    // and the file closed before the path is handed back. Binary mode keeps CR and LF exactly as
    // given.
    std::string Write(const char* name, const std::string& bytes) const {
        std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    twtest::TempDir dir_{"tw_textfile"};
};

// A text source that knows one document whose page is not what is on disk.
class TextFileFakeProvider : public TextSourceProvider {
public:
    std::string path;
    std::string pageText;
    // Only an identity to compare against: the object's own address, unique and non-null, and
    // never dereferenced as a CDoc here.
    CDoc* doc = reinterpret_cast<CDoc*>(this);
    CDoc* FindSourceDocument(const char* p) override { return path == p ? doc : nullptr; }
    CDoc* FindDocumentByPath(const char* p) override { return path == p ? doc : nullptr; }
    int GetTextPageIndex(CDoc*) override { return 0; }
    bool GetPageText(CDoc*, int, PageText* out) override {
        // Lends a pointer into pageText rather than a copy, so pageText must not change or die
        // while a reader is still using the page.
        out->text = pageText.c_str();
        out->length = long(pageText.size());
        out->lineCount = 2;
        return true;
    }
    int LineFromChar(CDoc*, int, long) override { return 0; }
    int CheckPathNotOpenElsewhere(void*, const char*) override { return 0; }
    void ReloadOpenTextDocument(const char*) override {}
};

TEST_F(TextFileTest, PathChecksTouchNoDisk) {
    // Names without a full path are refused by the check itself, for reading and for creating
    // alike. The exists() test after the loop confirms that CreateText("plain.cir") left nothing
    // in the working directory.
    struct Case {
        const char* path;
        int expected;
    } cases[] = {{"", kResultNoFileName}, {"plain.cir", kResultNoSuchFile}, {"sub/plain.cir", kResultNoSuchFile}};
    for (const Case& c : cases) {
        TextFile reader;
        EXPECT_EQ(reader.OpenText(c.path), c.expected) << c.path;
        EXPECT_EQ(reader.mode, TextFile::kClosed);
        EXPECT_EQ(reader.stream, nullptr);
        EXPECT_STREQ(PendingText(), c.path);
        TextFile writer;
        EXPECT_EQ(writer.CreateText(c.path), c.expected) << c.path;
        EXPECT_EQ(CheckFullPath(c.path), c.expected) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists("plain.cir"));
    TextFile missing;
    std::string path = PathOf("missing.txt");
    // A full path passes the check, so this failure comes from the system and is reported as the
    // errno added to kResultErrnoBase. The refused path stays available through PendingText, while
    // the reader's own path is null again.
    EXPECT_EQ(missing.OpenText(path.c_str()), kResultErrnoBase + ENOENT);
    EXPECT_STREQ(PendingText(), path.c_str());
    EXPECT_EQ(missing.path, nullptr);
}

TEST_F(TextFileTest, CommaItemsCountLines) {
    // Commas do not advance lineCounter, line ends do: "a" leaves it at 0 and "b", ended by the
    // line break, makes it 1. The end of the data counts as well, so "c" gives 2 and the failing
    // read after it gives 3.
    struct Step {
        const char* item;
        int result;
        int lines;
    } steps[] = {{"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}, {"", kResultReadError, 3}};
    // The same items from memory and from a file with either line end.
    std::string lf = Write("lf.txt", "a,b\nc");
    std::string crlf = Write("crlf.txt", "a,b\r\nc");
    for (int source = 0; source < 3; ++source) {
        TextFile file;
        char bytes[] = "a,b\r\nc";
        if (source == 0) file.AttachMemory(bytes, long(strlen(bytes)), false);
        if (source == 1) {
            ASSERT_EQ(file.OpenText(lf.c_str()), 0);
        }
        if (source == 2) {
            ASSERT_EQ(file.OpenText(crlf.c_str()), 0);
        }
        for (const Step& s : steps) {
            char item[16];
            EXPECT_EQ(file.ReadToken(item, sizeof item), s.result) << source << s.item;
            EXPECT_STREQ(item, s.item) << source;
            EXPECT_EQ(file.lineCounter, s.lines) << source << s.item;
        }
        EXPECT_EQ(file.Close(), 0);
    }
}

TEST_F(TextFileTest, ReadLineAndKeyValue) {
    // A semicolon in the first column marks a comment, but an indented one is ordinary text. The
    // first ReadLine therefore passes over ";comment" and the empty line and returns ";word" with
    // its blanks trimmed.
    std::string text =
        ";comment\r\n"
        "\r\n"
        "   ;word  \r\n"
        "  fileType = Tarnwick  \r\n"
        "NoValue\n"
        "\tkey\t=\tvalue with blanks\t\n";
    for (int source = 0; source < 2; ++source) {
        TextFile file;
        std::string copy = text;
        if (source == 0) file.AttachMemory(copy.data(), long(copy.size()), false);
        if (source == 1) {
            ASSERT_EQ(file.OpenText(Write("lines.txt", text).c_str()), 0);
        }
        char line[64];
        EXPECT_EQ(file.ReadLine(line, sizeof line), 0);
        EXPECT_STREQ(line, ";word");
        char key[32], value[32];
        // Keys come back in upper case, values keep their case and inner blanks, and a line
        // without '=' is a key with an empty value. The last pair is read at the end of the data,
        // where ReadKeyValue still returns 0 with both strings empty.
        struct Pair {
            const char* key;
            const char* value;
        } pairs[] = {{"FILETYPE", "Tarnwick"}, {"NOVALUE", ""}, {"KEY", "value with blanks"}, {"", ""}};
        for (const Pair& p : pairs) {
            EXPECT_EQ(file.ReadKeyValue(key, sizeof key, value, sizeof value), 0);
            EXPECT_STREQ(key, p.key) << source;
            EXPECT_STREQ(value, p.value) << source;
        }
        // ReadLine also returns 0 at the end of the data, so an empty line is the sign to stop.
        // ReadToken and ReadGrowingLine return kResultReadError there instead.
        EXPECT_EQ(file.ReadLine(line, sizeof line), 0);
        EXPECT_STREQ(line, "");
        file.Close();
    }
}

TEST_F(TextFileTest, LinesAtTheSizeLimit) {
    // A comment longer than the buffer is skipped whole; a line that just fills
    // it is one line, not a line and an empty piece.
    std::string text = ";" + std::string(40, 'x') + "\r\n" + std::string(15, 'y') + "\r\ndata\r\n";
    for (int source = 0; source < 2; ++source) {
        TextFile file;
        std::string copy = text;
        if (source == 0) file.AttachMemory(copy.data(), long(copy.size()), false);
        if (source == 1) {
            ASSERT_EQ(file.OpenText(Write("long.txt", text).c_str()), 0);
        }
        char line[16];
        EXPECT_EQ(file.ReadLine(line, sizeof line), 0);
        EXPECT_EQ(std::string(line), std::string(15, 'y')) << source;
        EXPECT_EQ(file.lineCounter, 2) << source;
        EXPECT_EQ(file.ReadLine(line, sizeof line), 0);
        EXPECT_STREQ(line, "data");
        EXPECT_EQ(file.lineCounter, 3) << source;
        file.Close();
    }
}

TEST_F(TextFileTest, FailedWriteIsReported) {
    // /dev/full opens normally but fails each write with ENOSPC. The text is small enough to wait
    // in a buffer, so the error has to be picked up when Close flushes it. Systems without the
    // device skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
    TextFile out;
    ASSERT_EQ(out.CreateText("/dev/full"), 0);
    out.Printf("%s\n", "lost");
    EXPECT_EQ(out.Close(), kResultNoSpace);
    BinaryFile binary;
    ASSERT_EQ(binary.OpenWrite("/dev/full"), 0);
    binary.WriteLong(1);
    EXPECT_EQ(binary.Close(), kResultNoSpace);
}

TEST_F(TextFileTest, GrowingLineKeepsLineBreaks) {
    // The byte 0xFE stands for a line break inside a line and is read back as CR LF, while the
    // blanks before the real line end are dropped: 250 + 2 + 3 = 255 characters. "end" is a
    // separate literal because its 'e' would otherwise be taken as another digit of the hex
    // escape.
    std::string text = std::string(250, 'v') + "\xFE" + "end  \r\nnext\n";
    for (int source = 0; source < 2; ++source) {
        TextFile file;
        std::string copy = text;
        if (source == 0) file.AttachMemory(copy.data(), long(copy.size()), false);
        if (source == 1) {
            ASSERT_EQ(file.OpenText(Write("grow.txt", text).c_str()), 0);
        }
        // Starting from null and capacity 0 makes the reader allocate the buffer. The same pointer
        // and capacity go into each call, so the line may be reused or moved, and the caller frees
        // it once at the end with FreeString.
        char* line = nullptr;
        size_t capacity = 0, length = 0;
        EXPECT_EQ(file.ReadGrowingLine(&line, &capacity, &length), 0);
        EXPECT_EQ(std::string(line), std::string(250, 'v') + "\r\nend");
        EXPECT_EQ(length, 255u);
        EXPECT_EQ(file.ReadGrowingLine(&line, &capacity, &length), 0);
        EXPECT_STREQ(line, "next");
        EXPECT_EQ(file.ReadGrowingLine(&line, &capacity, &length), kResultReadError);
        FreeString(&line);
        file.Close();
    }
}

TEST_F(TextFileTest, WrittenFilesHaveCrLf) {
    std::string path = PathOf("out.txt");
    TextFile out;
    ASSERT_EQ(out.CreateText(path.c_str()), 0);
    out.Printf("%s\n", "one");
    out.PutText("two\r\nthree\n");
    // The CR ends one call and its LF opens the next, so the writer has to remember the last
    // character to produce a single CR LF.
    out.PutText("four\r");
    out.PutText("\n");
    // Four characters centred in 20 columns get (20 - 4) / 2 = 8 leading blanks. Nothing pads the
    // right side, and the line end is added by the call.
    out.PrintCentered(20, "%s", "abcd");
    // A user text in the format position would be read as a format.
    out.Printf("%s\n", "100%s");
    // Several line ends in one text, one at its start and two in a row.
    out.PutText("\nfive\nsix\n\nseven\r\n");
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(Read(path),
              "one\r\ntwo\r\nthree\r\nfour\r\n        abcd\r\n100%s\r\n\r\nfive\r\nsix\r\n\r\nseven\r\n");
}

// A text whose line ends were translated ahead (on another thread) comes out
// byte for byte as the text written as it is: after a CR or not, opening with
// an LF or not, CR LF, lone CRs, runs of LFs, and a zero byte that ends it.
TEST_F(TextFileTest, TranslatedAheadWritesWhatPutTextWrites) {
    // The explicit length of 11 keeps the zero byte and what follows it in the string. PutText
    // sees a C string and stops at that byte, so the converted text has to stop there too.
    const std::string texts[] = {"\nopen\n", "\n", "a\nb\r\nc\rd\n\n\ne", "\r", "\r\n\n", "plain",
                                 std::string("cut\n\0after\n", 11), std::string(20000, 'x') + "\n" + "y\n"};
    // TextModeLineEnds is given just the text, not what was written before it. After "end\r", a
    // text opening with LF must complete that CR LF, so the join is left to PutConvertedText.
    for (const char* before : {"", "end\r", "end\n"}) {
        for (const std::string& text : texts) {
            std::string paths[2] = {PathOf("direct.txt"), PathOf("ahead.txt")};
            for (int ahead = 0; ahead < 2; ++ahead) {
                TextFile out;
                ASSERT_EQ(out.CreateText(paths[ahead].c_str()), 0);
                out.PutText(before);
                if (ahead)
                    out.PutConvertedText(TextModeLineEnds(text));
                else
                    out.PutText(text.c_str());
                // What follows reads whether the text ended in a CR.
                out.PutText("\nnext");
                ASSERT_EQ(out.Close(), 0);
            }
            EXPECT_EQ(Read(paths[1]), Read(paths[0])) << "after \"" << before << "\": \"" << text.substr(0, 40) << "\"";
        }
    }
}

// Texts longer than the writer's block: short lines, a line longer than the
// block, a CR ending one write and its LF starting the next.
TEST_F(TextFileTest, LongTextsKeepEveryLineEnd) {
    std::string text, expected;
    for (int i = 0; i < 6000; ++i) {
        text += "line " + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
        expected += "line " + std::to_string(i) + "\r\n";
    }
    text += std::string(40000, 'x') + "\n\n";
    expected += std::string(40000, 'x') + "\r\n\r\n";
    std::string path = PathOf("long.txt");
    TextFile out;
    ASSERT_EQ(out.CreateText(path.c_str()), 0);
    out.PutText(text.c_str());
    out.PutText("end\r");
    out.PutText("\nlast");
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(Read(path), expected + "end\r\nlast");
}

TEST_F(TextFileTest, RangeOfFileAndOpenDocument) {
    std::string path = Write("range.cir", "0123\r\nline2\r\nline3\r\n");
    TextFile file;
    // The 5 seeds lineCounter, which reads 6 after one line. Offset 6 is the 'l' of "line2", just
    // past "0123" and its CR LF, and 12 is the offset of that line's LF, so "line3" lies beyond
    // the range and the second read comes back empty.
    ASSERT_EQ(file.OpenSource(path.c_str(), 5, 6, 12), 0);
    EXPECT_EQ(file.bufferBase, 6);
    EXPECT_EQ(file.Tell(), 6);
    char line[16];
    EXPECT_EQ(file.ReadLine(line, sizeof line), 0);
    EXPECT_STREQ(line, "line2");
    EXPECT_EQ(file.lineCounter, 6);
    EXPECT_EQ(file.ReadLine(line, sizeof line), 0);
    EXPECT_STREQ(line, "");
    file.Close();

    // With the file open in a window, the reader sees the window's text.
    TextFileFakeProvider provider;
    provider.path = path;
    provider.pageText = "edited\r\ntext\r\n";
    // The provider is a local object, so it must be unregistered before the test returns, or later
    // lookups would call into a dead object. The disk file still starts with "0123", which shows
    // that "edited" came from the provider's page.
    SetTextSourceProvider(&provider);
    EXPECT_EQ(FindDocumentByPath(path.c_str()), provider.doc);
    ASSERT_EQ(file.OpenSource(path.c_str(), -1, 0, -999), 0);
    EXPECT_EQ(file.document, provider.doc);
    EXPECT_EQ(file.ReadLine(line, sizeof line), 0);
    EXPECT_STREQ(line, "edited");
    EXPECT_TRUE(file.HasMoreData());
    file.Close();
    SetTextSourceProvider(nullptr);
    EXPECT_EQ(FindDocumentByPath(path.c_str()), nullptr);
}

}  // namespace
