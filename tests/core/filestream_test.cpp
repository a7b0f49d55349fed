#include "core/filestream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "core/result.h"
#include "core/textfile.h"
#include "core/textinput.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/tempdir.h"
#include "tests/support/write_faults.h"

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.Valid()); }

    std::string PathOf(const char* name) const { return dir_.Path() + "/" + name; }
    void WriteBytes(const char* name, const std::vector<unsigned char>& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<unsigned char> ReadBytes(const char* name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    twtest::TempDir dir_{"tw_filestream"};
};

// A file put in place through a temporary file, synced to the disk first
// (what the user keeps) or not (what a run makes again).
int fs_Replace(const std::string& path, const std::string& bytes, bool regenerable) {
    TextFile file;
    file.regenerable = regenerable;
    if (const int opened = file.CreateReplacing(path.c_str())) return opened;
    file.PutText(bytes.c_str());
    return file.Close();
}

TEST_F(FileStreamTest, HeaderRoundTripAndForeignTag) {
    std::string path = PathOf("lib.bin");
    BinaryFile out;
    ASSERT_EQ(out.OpenWrite(path.c_str()), 0);
    EXPECT_EQ(out.WriteFileHeader("CMP", 0x80001), 0);
    out.Close();

    std::vector<unsigned char> bytes = ReadBytes("lib.bin");
    ASSERT_EQ(bytes.size(), kBinaryHeaderSize);
    EXPECT_EQ(std::memcmp(bytes.data(), "CMP\0\x01\x00\x08\x00Tarnwick\0\0\0\0\0\0\0\0", 24), 0);

    struct Case {
        const char* tag;
        int expected;
    } cases[] = {{"CMP", 0}, {"SHP", kResultNotFormat}, {"CM", kResultNotFormat}};
    for (const Case& c : cases) {
        BinaryFile in;
        ASSERT_EQ(in.OpenRead(path.c_str()), 0);
        int32_t version = 0;
        EXPECT_EQ(in.CheckFileHeader(c.tag, version), c.expected) << c.tag;
        EXPECT_EQ(version, 0x80001) << c.tag;
        in.Close();
    }

    // Another program's name is as foreign as another tag.
    bytes[9] = 'X';
    WriteBytes("other.bin", bytes);
    BinaryFile in;
    ASSERT_EQ(in.OpenRead(PathOf("other.bin").c_str()), 0);
    int32_t version = 0;
    EXPECT_EQ(in.CheckFileHeader("CMP", version), kResultNotFormat);
    in.Close();
}

TEST_F(FileStreamTest, CountedTextsRoundTrip) {
    std::string path = PathOf("texts.bin");
    BinaryFile out;
    ASSERT_EQ(out.OpenWrite(path.c_str()), 0);
    out.WriteCountedText("");
    out.WriteCountedText(nullptr);
    out.WriteCountedText("elevenchars");   // 11: inline
    out.WriteCountedText("twelve chars");  // 12: heap copy
    out.WriteCountedText("hello");
    out.WriteLong(-2);
    EXPECT_EQ(out.Close(), 0);

    std::vector<unsigned char> bytes = ReadBytes("texts.bin");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);

    BinaryFile in;
    ASSERT_EQ(in.OpenRead(path.c_str()), 0);
    char* field = DuplicateString("old");
    EXPECT_EQ(in.ReadCountedString(&field), 0);
    EXPECT_TRUE(IsSharedEmpty(field));
    SmallString12 empty;
    empty.Set("x");
    EXPECT_EQ(in.ReadSmallString12(empty), 0);
    EXPECT_EQ(empty.text(), nullptr);
    SmallString12 eleven, twelve;
    EXPECT_EQ(in.ReadSmallString12(eleven), 0);
    EXPECT_EQ(in.ReadSmallString12(twelve), 0);
    EXPECT_STREQ(eleven.text(), "elevenchars");
    EXPECT_TRUE(eleven.IsInline());
    EXPECT_STREQ(twelve.text(), "twelve chars");
    EXPECT_FALSE(twelve.IsInline());
    // A text longer than the buffer is cut, and the next field is still read in step.
    char small[4];
    EXPECT_EQ(in.ReadCountedText(small, sizeof small), 0);
    EXPECT_STREQ(small, "hel");
    EXPECT_EQ(in.ReadLong(), -2);
    in.Close();
    FreeString(&field);
}

TEST_F(FileStreamTest, BadLengthsAndTruncation) {
    // A negative length is a broken file, never a copy.
    WriteBytes("negative.bin", {0xFF, 0xFF, 'a', 'b'});
    struct Reader {
        const char* name;
        int (*read)(BinaryFile&);
    } readers[] = {
        {"text",
         [](BinaryFile& f) {
             char b[8];
             return f.ReadCountedText(b, sizeof b);
         }},
        {"string",
         [](BinaryFile& f) {
             char* s = nullptr;
             int r = f.ReadCountedString(&s);
             FreeString(&s);
             return r;
         }},
        {"small",
         [](BinaryFile& f) {
             SmallString12 s;
             return f.ReadSmallString12(s);
         }},
    };
    for (const Reader& r : readers) {
        BinaryFile in;
        ASSERT_EQ(in.OpenRead(PathOf("negative.bin").c_str()), 0);
        EXPECT_EQ(r.read(in), kResultBadFormat) << r.name;
        in.Close();
    }

    // A length that promises more than the file holds, then further reads: the
    // first short read sticks and every later read still runs.
    WriteBytes("short.bin", {5, 0, 'a', 'b'});
    for (const Reader& r : readers) {
        BinaryFile in;
        ASSERT_EQ(in.OpenRead(PathOf("short.bin").c_str()), 0);
        EXPECT_EQ(r.read(in), kResultNoSpace) << r.name;
        EXPECT_EQ(in.ReadLong(), 0);
        EXPECT_EQ(in.ReadShort(), 0);
        char block[4];
        EXPECT_EQ(in.Read(block, sizeof block), kResultNoSpace);
        in.Close();
    }
}

TEST_F(FileStreamTest, OpenFailuresNameTheFile) {
    BinaryFile in;
    std::string missing = PathOf("missing.bin");
    EXPECT_EQ(in.OpenRead(missing.c_str()), kResultErrnoBase + ENOENT);
    EXPECT_STREQ(PendingText(), missing.c_str());
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(OpenSharedRead(missing.c_str()), nullptr);
    EXPECT_EQ(GetFileModTime(missing.c_str()), 0);
}

TEST_F(FileStreamTest, StreamLengthAndModTime) {
    WriteBytes("five.bin", {1, 2, 3, 4, 5});
    FILE* f = OpenSharedRead(PathOf("five.bin").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetStreamLength(f), 5);
    fclose(f);
    EXPECT_GT(GetFileModTime(PathOf("five.bin").c_str()), 0);
}

TEST_F(FileStreamTest, FinderMatchesWildcards) {
    for (const char* name : {"a.cir", "b.CIR", "c.txt", "ab.cir.bak", "x1.cir"}) WriteBytes(name, {});
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.cir", {"a.cir", "b.CIR", "x1.cir"}},
        {"?.cir", {"a.cir", "b.CIR"}},
        {"a*", {"a.cir", "ab.cir.bak"}},
        {"*.*", {"a.cir", "ab.cir.bak", "b.CIR", "c.txt", "x1.cir"}},
        {"*.zip", {}},
    };
    for (const Case& c : cases) {
        std::string pattern = PathOf(c.pattern);
        FileFinder finder;
        std::vector<std::string> found;
        const char* first = finder.First(pattern.c_str());
        if (*first) {
            found.push_back(first);
            char name[256];
            while (finder.Next(name, sizeof name)) found.push_back(name);
            EXPECT_STREQ(name, "");
        }
        finder.Close();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.names) << c.pattern;
    }
}

}  // namespace

namespace {

// Replacing a file's content keeps what the user set up around it: its mode,
// a symbolic link (the target is written, the link stays) and hard links
// (every name sees the new text); nothing of the temporary file is left.
TEST_F(FileStreamTest, ReplacingAFileKeepsItsModeAndLinks) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        mode_t mode;
        const char* link;  // "" none; "sym", "chain" (a link to a link), "abs", "hard"
    } cases[] = {
        {"plain", 0644, ""}, {"readonly", 0444, ""}, {"private", 0600, ""}, {"sym", 0640, "sym"},
        {"chain", 0600, "chain"}, {"abs", 0644, "abs"}, {"hard", 0600, "hard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = PathOf(c.name);
        ASSERT_TRUE(fs::create_directory(folder));
        const std::string real = folder + "/deck.ckt";
        std::ofstream(real, std::ios::binary) << "old text\n";
        ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
        std::string named = real;
        const std::string link = c.link;
        if (link == "sym" || link == "chain") {
            fs::create_directory(folder + "/sub");
            fs::create_symlink("../deck.ckt", folder + "/sub/link.ckt");
            named = folder + "/sub/link.ckt";
            if (link == "chain") {
                fs::create_symlink("sub/link.ckt", folder + "/top.ckt");
                named = folder + "/top.ckt";
            }
        } else if (link == "abs") {
            fs::create_symlink(real, folder + "/link.ckt");
            named = folder + "/link.ckt";
        } else if (link == "hard") {
            fs::create_hard_link(real, folder + "/other.ckt");
            named = folder + "/other.ckt";
        }
        const auto before = fs::directory_entry(real).hard_link_count();

        // Whole at once, synced; then as a file made again by running again.
        for (const char* text : {"new text\r\n", "newer text"}) {
            if (std::strcmp(text, "new text\r\n") == 0)
                ASSERT_EQ(ReplaceFileContents(named.c_str(), text), 0);
            else
                ASSERT_EQ(fs_Replace(named, text, true), 0);
            std::ifstream in(real, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
            struct stat info;
            ASSERT_EQ(stat(real.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
            EXPECT_EQ(info.st_nlink, before);
            EXPECT_EQ(fs::is_symlink(named), link == "sym" || link == "chain" || link == "abs");
            if (link == "hard") {
                std::ifstream other(folder + "/other.ckt", std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), text);
            }
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".~tw"), std::string::npos) << entry.path();
    }
    // A file that cannot be written leaves the old one whole.
    const std::string missing = PathOf("none/deck.ckt");
    EXPECT_NE(ReplaceFileContents(missing.c_str(), "x"), 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A write through a link replaces only a regular file: a FIFO, socket or
// folder at the end of the link stays as it was, every way a file is
// replaced refuses it with its own code, and nothing is left beside it.
TEST_F(FileStreamTest, WritesThroughALinkReplaceOnlyARegularFile) {
    namespace fs = std::filesystem;
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = PathOf("folder");
    ASSERT_TRUE(fs::create_directory(folder));
    fs::create_symlink(fifo, PathOf("to_fifo"));
    fs::create_symlink(folder, PathOf("to_folder"));
    struct Case {
        const char* named;
        int code;
    } cases[] = {{"to_fifo", kResultNotRegularTarget}, {"fifo", kResultNotRegularTarget},
                 {"to_folder", kResultIsFolder}, {"folder", kResultIsFolder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const std::string named = PathOf(c.named);
        EXPECT_EQ(ReplaceFileContents(named.c_str(), "text"), c.code);
        TextFile text;
        EXPECT_EQ(text.CreateReplacing(named.c_str()), c.code);
        text.Close();
        BinaryFile binary;
        EXPECT_EQ(binary.OpenReplacing(named.c_str(), "wb"), c.code);
        binary.Close();
        std::string temporary;
        EXPECT_LT(CreateTemporaryBeside(ResolveWriteTarget(named.c_str()), &temporary), 0);
        EXPECT_TRUE(temporary.empty());
    }
    // A node that took the name after the temporary file was made.
    const std::string scratch = PathOf("scratch");
    std::ofstream(scratch) << "x";
    EXPECT_EQ(InstallTemporaryFile(scratch.c_str(), fifo.c_str()), kResultNotRegularTarget);
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().string().find(".~tw"), std::string::npos) << entry.path();
}

TEST(LineEndings, AreFoundAndWrittenBackAsTheFileHadThem) {
    struct Case {
        const char* text;
        LineEnding found;
    } cases[] = {
        {"a\nb\n", LineEnding::kLf}, {"a\r\nb\r\n", LineEnding::kCrLf}, {"a\rb\r", LineEnding::kCr},
        {"one line", LineEnding::kLf}, {"", LineEnding::kLf},
        // the first line end decides
        {"a\r\nb\n", LineEnding::kCrLf}, {"a\rb\nc\n", LineEnding::kLf},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectLineEnding(c.text), c.found) << c.text;
    EXPECT_EQ(DetectLineEnding("one line", LineEnding::kCrLf), LineEnding::kCrLf);

    // The editor's CR LF form goes back to each kind; lone CR and LF are bytes.
    EXPECT_EQ(ConvertLineEndings("a\r\nb\rc\nd\r\n", LineEnding::kLf), "a\nb\rc\nd\n");
    EXPECT_EQ(ConvertLineEndings("a\r\nb\r\n", LineEnding::kCr), "a\rb\r");
    EXPECT_EQ(ConvertLineEndings("a\r\nb\r\n", LineEnding::kCrLf), "a\r\nb\r\n");
    // Only a CR-only text is expanded for the readers.
    EXPECT_EQ(ExpandCrLineEnds("a\rb\r"), "a\r\nb\r\n");
    EXPECT_EQ(ExpandCrLineEnds("a\rb\nc"), "a\rb\nc");
    for (const char* text : {"x\ry\r", "x\r\ny\r\n"})
        EXPECT_EQ(ConvertLineEndings(ExpandCrLineEnds(text), DetectLineEnding(text)), text) << text;
}

}  // namespace

// ---- files replaced whole ------------------------------------------------------------

namespace {

std::string fs_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in `folder` that a replacing write left behind.
std::vector<std::string> fs_Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".~tw") != std::string::npos) names.push_back(name);
    }
    return names;
}

// The id of a process that has ended (and been waited for): no process has it
// until the system hands it out again.
pid_t fs_GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// A killed writer's temporary files go; those of live processes, and names
// that only look alike, stay.
TEST_F(FileStreamTest, TemporariesOfGoneWritersAreRemovedOnly) {
    const std::string gone = std::to_string(fs_GonePid());
    ASSERT_NE(kill(std::stoi(gone), 0), 0);
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"deck.cir.~tw" + gone + "-1", true},
        {"run.TNO.~tw" + gone + "-123", true},
        {"a.~tw1.~tw" + gone + "-2", true},
        {"deck.cir.~tw" + std::to_string(getpid()) + "-4", false},   // this process's own
        {"deck.cir.~tw" + std::to_string(getppid()) + "-5", false},  // a live process
        {"deck.cir.~tw" + gone, false},
        {"deck.cir.~tw" + gone + "-", false},
        {"deck.cir.~tw" + gone + "-1.bak", false},
        {"deck.cir.~tw0-1", false},
        {"deck.cir.~tw99999999999999999999-1", false},
        {"deck.cir", false},
    };
    for (const Case& c : cases) std::ofstream(PathOf(c.name.c_str())) << "x";
    const std::string folder = PathOf(("dir.~tw" + gone + "-1").c_str());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(RemoveStaleTemporaries(dir_.Path()), 3);
    for (const Case& c : cases) EXPECT_EQ(access(PathOf(c.name.c_str()).c_str(), F_OK) != 0, c.removed) << c.name;
    EXPECT_EQ(access(folder.c_str(), F_OK), 0) << "only files are removed";
}

// The first write into a folder clears it of the temporaries killed writers
// left there.
TEST_F(FileStreamTest, AWriteIntoAFolderRemovesItsStaleTemporaries) {
    const std::string gone = std::to_string(fs_GonePid());
    const std::string folder = PathOf("fresh");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string stale = folder + "/deck.cir.~tw" + gone + "-1";
    std::ofstream(stale) << "half a deck";
    ASSERT_EQ(ReplaceFileContents((folder + "/other.cir").c_str(), "deck"), 0);
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(fs_Read(folder + "/other.cir"), "deck");
}

// A folder is swept once per process, however its name ends: the start's
// sweep of a folder spares the writes into it another, and a folder never
// swept is swept at its first write.
TEST_F(FileStreamTest, EachFolderIsSweptOncePerProcess) {
    const std::string gone = std::to_string(fs_GonePid());
    struct Case {
        const char* folder;
        const char* firstName;  // the name the first sweep is given
        const char* laterName;  // the name a later sweep is given; null: a write into the folder
    } cases[] = {
        {"plain", "plain", "plain/"},
        {"slashed", "slashed//", "slashed"},
        {"written", "written/", nullptr},
        {"first_write", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = PathOf(c.folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string first = folder + "/deck.cir.~tw" + gone + "-1";
        std::ofstream(first) << "half a deck";
        if (c.firstName)
            SweepStaleTemporariesOnce(PathOf(c.firstName));
        else
            ASSERT_EQ(ReplaceFileContents((folder + "/deck.cir").c_str(), "deck"), 0);
        EXPECT_NE(access(first.c_str(), F_OK), 0) << "the first sweep left a stale file";
        // Left by a writer killed since: the next start's to remove.
        const std::string later = folder + "/deck.cir.~tw" + gone + "-2";
        std::ofstream(later) << "half a deck";
        if (c.laterName)
            SweepStaleTemporariesOnce(PathOf(c.laterName));
        else
            ASSERT_EQ(ReplaceFileContents((folder + "/deck.cir").c_str(), "deck again"), 0);
        EXPECT_EQ(access(later.c_str(), F_OK), 0) << "the folder was swept twice";
    }
}

// The old file stays whole while the new one is written and is replaced only
// when Close finds every write done; the mode and a link to it are kept.
TEST_F(FileStreamTest, ReplacingFileKeepsTheOldOneUntilClosed) {
    const std::string real = PathOf("out.bin");
    std::ofstream(real, std::ios::binary) << "old";
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string link = PathOf("link.bin");
    std::filesystem::create_symlink("out.bin", link);

    BinaryFile file;
    ASSERT_EQ(file.OpenReplacing(link.c_str(), "wb"), 0);
    file.WriteLong(0x64636261);
    fflush(file.stream);
    EXPECT_EQ(fs_Read(real), "old");
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(fs_Read(real), "abcd");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat info;
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A text dropped half way leaves the old file as it was.
    TextFile text;
    ASSERT_EQ(text.CreateReplacing(real.c_str()), 0);
    text.PutText("half");
    text.Discard();
    EXPECT_EQ(text.Close(), 0);
    EXPECT_EQ(fs_Read(real), "abcd");
    EXPECT_TRUE(fs_Leftovers(dir_.Path()).empty());
}

// A replaced file, large or small, synced or made again by running again:
// the new text is in place when the write returns, a reader of the old file
// still reads it whole, the old file's mode stays, and no descriptor stays
// open once the old file is gone (a large one is let go on a thread of its own).
TEST_F(FileStreamTest, ReplacingALargeFileLeavesNoDescriptorBehind) {
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    for (const bool regenerable : {false, true}) {
        SCOPED_TRACE(regenerable ? "made again by running again" : "synced");
        const std::string path = PathOf(regenerable ? "large.tno" : "large.out");
        const std::string first(3 << 20, 'a'), second(2 << 20, 'b');
        std::ofstream(path, std::ios::binary) << first;
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        const auto before = openDescriptors();
        {
            std::ifstream reader(path, std::ios::binary);
            for (const std::string* text : {&second, &first}) {
                ASSERT_EQ(fs_Replace(path, *text, regenerable), 0);
                EXPECT_EQ(fs_Read(path), *text);
            }
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), first);
        }
        ASSERT_EQ(fs_Replace(path, "short", regenerable), 0);
        EXPECT_EQ(fs_Read(path), "short");
        {
            // A few bytes are let go the same way, read whole by a reader that held them.
            std::ifstream reader(path, std::ios::binary);
            ASSERT_EQ(fs_Replace(path, "longer text", regenerable), 0);
            EXPECT_EQ(fs_Read(path), "longer text");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "short");
        }
        // An empty file has nothing to let go.
        ASSERT_EQ(fs_Replace(path, "", regenerable), 0);
        ASSERT_EQ(fs_Replace(path, "again", regenerable), 0);
        EXPECT_EQ(fs_Read(path), "again");
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_TRUE(fs_Leftovers(dir_.Path()).empty());
        // The closing threads end on their own: wait for them, within reason.
        // Files an earlier test let go may still have been closing when the count
        // began, so fewer is fine: what must not be is one more.
        for (int wait = 0; wait < 500 && openDescriptors() > before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LE(openDescriptors(), before);
    }
}

// A writer that asks for it leaves a target holding the same bytes alone (no
// new inode, no temporary file left), and still replaces a different one.
TEST_F(FileStreamTest, SameBytesLeaveTheTargetAloneWhenAsked) {
    const std::string path = PathOf("tarn.dat");
    std::ofstream(path, std::ios::binary) << "A=1";
    for (const char* text : {"A=1", "A=2", "A=22"}) {
        SCOPED_TRACE(text);
        TextFile file;
        file.keepSameTarget = true;
        ASSERT_EQ(file.CreateReplacing(path.c_str()), 0);
        file.PutText(text);
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(fs_Read(path), text);
        EXPECT_TRUE(fs_Leftovers(dir_.Path()).empty());
    }

    // Unchanged: the same inode; without the request it is replaced all the same.
    for (const bool keep : {true, false}) {
        struct stat before, after;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        TextFile file;
        file.keepSameTarget = keep;
        ASSERT_EQ(file.CreateReplacing(path.c_str()), 0);
        file.PutText("A=22");
        EXPECT_EQ(file.Close(), 0);
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, keep);
    }
    // An injected failure still fails a write of the same bytes.
    twtest::FailingWrites failing("/tarn.dat", kResultNoSpace);
    TextFile file;
    file.keepSameTarget = true;
    ASSERT_EQ(file.CreateReplacing(path.c_str()), 0);
    file.PutText("A=22");
    EXPECT_EQ(file.Close(), kResultWriteError);
    EXPECT_TRUE(fs_Leftovers(dir_.Path()).empty());
}

// Writers that replace one file at the same time (programs started from one
// folder) each use a temporary file of their own: both succeed and the file
// is one of the two whole texts.
TEST_F(FileStreamTest, SimultaneousReplacementsLeaveOneWholeFile) {
    const std::string path = PathOf("shared.dat");
    const std::string first(100000, 'a'), second(50000, 'b');
    TextFile one, two;
    ASSERT_EQ(one.CreateReplacing(path.c_str()), 0);
    ASSERT_EQ(two.CreateReplacing(path.c_str()), 0);
    one.PutText(first.c_str());
    two.PutText(second.c_str());
    EXPECT_EQ(two.Close(), 0);
    EXPECT_EQ(one.Close(), 0);
    EXPECT_EQ(fs_Read(path), first);
    EXPECT_EQ(ReplaceFileContents(path.c_str(), second), 0);
    EXPECT_EQ(fs_Read(path), second);
    EXPECT_TRUE(fs_Leftovers(dir_.Path()).empty());
}

// A full disk or an I/O error met by any writer leaves the old file whole and
// is a write error that names the file the caller gave, also when it runs as root.
TEST_F(FileStreamTest, InjectedWriteFailuresKeepTheOldFileAndNameIt) {
    const std::string path = PathOf("deck.ckt");
    for (const int fault : {int(kResultNoSpace), ErrnoToResult(EIO)}) {
        SCOPED_TRACE(fault);
        std::ofstream(path, std::ios::binary) << "old text\n";
        twtest::FailingWrites failing("/deck.ckt", fault);
        EXPECT_EQ(ReplaceFileContents(path.c_str(), "new text\n"), fault);

        SetPendingText("elsewhere.ANO");
        TextFile text;
        ASSERT_EQ(text.CreateReplacing(path.c_str()), 0);
        text.PutText("new text\n");
        EXPECT_EQ(text.Close(), kResultWriteError);
        EXPECT_STREQ(PendingText(), path.c_str());

        BinaryFile binary;
        ASSERT_EQ(binary.OpenReplacing(path.c_str(), "wb"), 0);
        binary.WriteLong(7);
        EXPECT_EQ(binary.Close(), kResultWriteError);

        EXPECT_EQ(failing.failed, 3);
        EXPECT_EQ(fs_Read(path), "old text\n");
        EXPECT_TRUE(fs_Leftovers(dir_.Path()).empty());
    }
    // Without the fault installed the same writes go through.
    EXPECT_EQ(ReplaceFileContents(path.c_str(), "new text\n"), 0);
    EXPECT_EQ(fs_Read(path), "new text\n");
}

// A disk that fills up for real while a writer prints through its stream: the
// failed writes are met long before the close, whose own flush then has
// nothing left to fail on. The text is still not complete and must not take
// the old file's place, through every kind of writer.
TEST_F(FileStreamTest, AFullDiskMetWhileWritingKeepsTheOldFile) {
    const std::string path = PathOf("deck.ckt");
    const std::string line(99, 'x');
    struct Case {
        const char* what;
        std::function<int()> write;
    } cases[] = {
        {"text file",
         [&] {
             TextFile text;
             if (text.CreateReplacing(path.c_str())) return -4;
             for (int i = 0; i < 1000; ++i) std::fprintf(text.stream, "%s\n", line.c_str());
             return text.Close();
         }},
        {"binary file",
         [&] {
             BinaryFile binary;
             if (binary.OpenReplacing(path.c_str(), "wb")) return -4;
             for (int i = 0; i < 1000; ++i) std::fprintf(binary.stream, "%s\n", line.c_str());
             return binary.Close();
         }},
        {"whole text", [&] { return ReplaceFileContents(path.c_str(), std::string(100000, 'y')) ? 1 : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << "old text\n";
        const int result = twtest::RunWithFileSizeLimit(8192, c.write);
        EXPECT_GT(result, 0);
        EXPECT_EQ(fs_Read(path), "old text\n");
        EXPECT_TRUE(fs_Leftovers(dir_.Path()).empty());
    }
}

}  // namespace
