/*
 * Checks the gate that decides whether an input is readable text, and the readers that depend on
 * it. Byte samples go through CheckTextBytes directly and then through ReadTextInput from a real
 * file, and both must agree. Further tests try paths that are not ordinary files, check the
 * messages for refusals, and confirm that TextFile applies the same refusals when it opens a
 * source.
 */
#include "core/textinput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/result.h"
#include "core/textfile.h"
#include "tests/support/tempdir.h"

namespace {

struct GateCase {
    const char* what;
    // A std::string rather than a C string, because several samples contain zero bytes.
    std::string bytes;
    int expected;
};

// What each input is refused as decides the message the user reads, so every
// non-text must land on its own code and every text on 0.
TEST(TextInputTest, TextsPassAndNonTextsAreNamedForWhatTheyAre) {
    // The wide samples contain zero bytes as well, yet must be reported as wide text, so the byte
    // order mark has to take precedence over the NUL check. Samples with zeros carry an explicit
    // length, as the constructor would otherwise stop at the first one.
    const std::vector<GateCase> cases = {
        {"LF", "T\nR1 1 0 1\n.END\n", 0},
        {"CR LF", "T\r\nR1 1 0 1\r\n.END\r\n", 0},
        {"CR only", "T\rR1 1 0 1\r.END\r", 0},
        {"empty", "", 0},
        {"tab, form feed, Ctrl-Z, Latin-1", "T\tx\f\x1a\xb5\xfe", 0},
        {"NUL inside", std::string("T\nR1\0 1 0 1\n", 12), kResultNotText},
        {"UTF-16 LE", std::string("\xff\xfeT\0\n\0", 6), kResultWideText},
        {"UTF-16 BE", std::string("\xfe\xff\0T\0\n", 6), kResultWideText},
        {"UTF-32 BE", std::string("\0\0\xfe\xff\0\0\0T", 8), kResultWideText},
        {"binary without NUL",
         "\x7f"
         "ELF\x02\x01\x01\x03",
         kResultControlBytes},
    };
    twtest::TempDir dir("tw_textinput");
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckTextBytes(c.bytes), c.expected);
        const std::string path = dir.Write("in.ckt", c.bytes);
        // Starts non-empty so that a refusal that leaves the output untouched is noticed; the
        // result must be emptied on failure.
        std::string read = "stale";
        EXPECT_EQ(ReadTextInput(path.c_str(), &read), c.expected);
        EXPECT_EQ(read, c.expected ? std::string() : c.bytes);
    }
}

// Things that are not files: none may block, read without end or be called
// missing; and the bound holds for a file larger than it.
TEST(TextInputTest, FoldersDevicesPipesAndOversizedFilesAreRefusedAtOnce) {
    twtest::TempDir dir("tw_textinput");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so the kind
    // of file must be found out without such a wait.
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.Write("big.ckt", std::string(4096, 'x'));
    struct Case {
        std::string path;
        long long limit;
        int expected;
    };
    // The limit is inclusive: the 4096-byte file is refused at 4095 and accepted at 4096.
    // /dev/zero never reaches an end, so it has to be refused by its kind and not by reading up to
    // the limit.
    const Case cases[] = {
        {dir.Path(), kTextInputLimit, kResultIsFolder},
        {"/dev/zero", kTextInputLimit, kResultNotRegular},
        {fifo, kTextInputLimit, kResultNotRegular},
        {big, 4095, kResultTooLarge},
        {big, 4096, 0},
        {dir.File("missing.ckt"), kTextInputLimit, kResultNoSuchFile},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes;
        EXPECT_EQ(ReadTextInput(c.path.c_str(), &bytes, c.limit), c.expected);
        FILE* file = nullptr;
        EXPECT_EQ(OpenInputFile(c.path.c_str(), &file, c.limit), c.expected);
        if (file) std::fclose(file);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Each refusal's message names the file it is about.
TEST(TextInputTest, MessagesNameTheFile) {
    // '%s' is the place where the file name is filled in, so rewording one of these messages must
    // keep it, quotes included.
    for (int code : {kResultNotText, kResultIsFolder, kResultNotRegular, kResultTooLarge, kResultWideText,
                     kResultControlBytes, kResultEmptyText}) {
        const char* text = GetMessageText(code);
        ASSERT_NE(text, nullptr) << code;
        EXPECT_NE(std::string(text).find("'%s'"), std::string::npos) << code;
    }
    EXPECT_NE(std::string(GetMessageText(kResultTooLarge)).find("256 MB"), std::string::npos);
}

// Sources read from disk go through the same gate, and every line-end
// convention reads line by line, in both line and item reading.
TEST(TextInputTest, SourcesReadEveryLineEndLineByLineAndRefuseNonTexts) {
    twtest::TempDir dir("tw_textinput");
    // A lone CR ends a line and CR LF counts as one end, even when mixed in one text, and the last
    // line may have no end at all. A CR LF taken as two ends would show up as an empty entry in
    // the results.
    for (const char* text : {"A,1\nB\nC\n", "A,1\r\nB\r\nC\r\n", "A,1\rB\rC\r", "A,1\rB\r\nC"}) {
        // PrintToString writes the line ends as visible escapes, so a failure shows which variant
        // was being read.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        const std::string path = dir.Write("lines.txt", text);
        TextFile lines;
        ASSERT_EQ(lines.OpenSource(path.c_str(), 0, 0, -2), 0);
        std::vector<std::string> got;
        char line[64];
        while (lines.ReadRawLine(line, sizeof line) == 0) got.emplace_back(line);
        EXPECT_EQ(got, (std::vector<std::string>{"A,1", "B", "C"}));
        lines.Close();
        // Read again by items, the same text gives four entries instead of three, because
        // ReadToken splits "A,1" at the comma while ReadRawLine keeps it whole.
        TextFile items;
        ASSERT_EQ(items.OpenText(path.c_str()), 0);
        got.clear();
        while (items.ReadToken(line, sizeof line) == 0) got.emplace_back(line);
        EXPECT_EQ(got, (std::vector<std::string>{"A", "1", "B", "C"}));
        items.Close();
    }
    const std::string binary = dir.Write("bin.lib", std::string("*\0x", 3));
    TextFile source;
    EXPECT_EQ(source.OpenSource(binary.c_str(), 0, 0, -2), kResultNotText);
    // A refused open leaves no stream behind, so the same object is used for the next attempts
    // without a Close between them.
    EXPECT_FALSE(source.stream);
    EXPECT_EQ(source.OpenSource(dir.c_str(), 0, 0, -2), kResultIsFolder);
    EXPECT_EQ(source.OpenText("/dev/zero"), kResultNotRegular);
}

}  // namespace
