/*
 * Runs the path functions against real folders and empty files in a temporary tree and checks both
 * the result codes and the text left in the caller's buffer. Path settings, dot paths, path groups
 * and the program directory are process-wide, so the fixture clears or replaces them before a test
 * and again after it. A typical test creates files, stores a semicolon-separated folder list,
 * calls a lookup that rewrites its name buffer, and compares that buffer with a full path. Steps
 * inside a test build on each other: a dot path or home folder set in one step still applies in
 * the next until it is cleared.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/recentlist.h"
#include "core/sectionfile.h"
#include "tests/support/tempdir.h"

namespace {}  // namespace

// A fresh folder tree per test, with the process-wide path state reset around it.
class PathsTest : public ::testing::Test {
protected:
    // The old program directory is copied before root_ replaces it, because TearDown needs it to
    // undo the change.
    void SetUp() override {
        ASSERT_TRUE(root_.Valid());
        savedProgramDirectory_ = ProgramDirectory();
        ResetState();
        SetProgramDirectory(root_.c_str());
    }
    void TearDown() override {
        ResetState();
        SetProgramDirectory(savedProgramDirectory_.c_str());
    }
    // Blanks the settings of kinds 0 to 2. The program directory is not touched here; SetUp and
    // TearDown each set it right afterwards.
    static void ResetState() {
        for (int kind = 0; kind < 3; kind++) SetPathSetting(kind, "");
        ClearDotPaths();
        ClearPathGroups();
    }

    // The returned path has no trailing slash, so callers add "/" before a file name.
    std::string Folder(const char* name) {
        std::string path = root_.Path() + "/" + name;
        mkdir(path.c_str(), 0755);
        return path;
    }
    // The ASSERT leaves only this helper, not the calling test, so after a failed open the test is
    // marked failed but runs on.
    void Touch(const std::string& path) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }

    // gtest builds a new fixture object for each test, which gives each its own tree. TearDown
    // runs before this member is destroyed, so the program directory no longer names the tree by
    // then.
    twtest::TempDir root_{"tw_paths"};
    std::string savedProgramDirectory_;
};

TEST_F(PathsTest, FindFileOnPathsSearchesDotPathsThenSettings) {
    std::string d1 = Folder("d1"), d2 = Folder("d2"), d3 = Folder("d3");
    Touch(d2 + "/amp.cir");
    Touch(d3 + "/amp.cir");
    // The blank after ";" and the slash ending d2 are deliberate: the expected result is still d2
    // + "/amp.cir", with no blank and a single slash. d1 holds no such file, so the search has to
    // move on to the second entry.
    SetPathSetting(kPathData, (d1 + "; " + d2 + "/").c_str());

    // Blanks around the name are dropped before the search, as the full path expected below
    // contains none.
    char name[kPathSize] = "  amp.cir ";
    EXPECT_EQ(FindFileOnPaths(name, kPathData), 0);
    EXPECT_EQ(std::string(name), d2 + "/amp.cir");

    strcpy(name, "missing.cir");
    // A miss is reported as 15952 and leaves the buffer as it was, so a caller can still show the
    // name it asked for.
    EXPECT_EQ(FindFileOnPaths(name, kPathData), 15952);
    EXPECT_STREQ(name, "missing.cir");

    // A .PATH statement's folders, as the netlist reader read them, come first;
    // a bad kind and an empty list add nothing.
    EXPECT_EQ(AddDotPath(kPathData, d3.c_str()), 0);
    EXPECT_EQ(AddDotPath(7, "/x"), 10945);
    EXPECT_EQ(AddDotPath(-1, "/x"), 10945);
    EXPECT_EQ(AddDotPath(kPathData, ""), 0);
    strcpy(name, "amp.cir");
    EXPECT_EQ(FindFileOnPaths(name, kPathData), 0);
    EXPECT_EQ(std::string(name), d3 + "/amp.cir");

    // Only the dot paths go. The data setting survives, so the same name is found in d2 again
    // instead of d3.
    ClearDotPaths();
    // The successful search above replaced the bare name with a full path, so it has to be written
    // again.
    strcpy(name, "amp.cir");
    EXPECT_EQ(FindFileOnPaths(name, kPathData), 0);
    EXPECT_EQ(std::string(name), d2 + "/amp.cir");
}

// A name is found as written in any folder of the path before a folder that
// holds it only in other case; a name found nowhere as written is matched
// without case, folders included; a name matching nothing stays as given.
TEST_F(PathsTest, NamesAreFoundAsWrittenBeforeInOtherCase) {
    // The file names differ only in case, so the expected results presume a file system that tells
    // case apart.
    std::string d1 = Folder("d1"), d2 = Folder("d2"), mixed = Folder("Mixed");
    Touch(d1 + "/PARTS.LIB");
    Touch(d2 + "/Parts.lib");
    Touch(mixed + "/values.inc");
    SetPathSetting(kPathLibrary, (d1 + ";" + d2).c_str());
    const struct {
        const char* name;
        std::string found;  // "" when not found
    } cases[] = {
        {"Parts.lib", d2 + "/Parts.lib"},  // as written in the second folder, not in other case in the first
        {"PARTS.LIB", d1 + "/PARTS.LIB"},
        {"parts.lib", d1 + "/PARTS.LIB"},  // nowhere as written: the first folder holding it in any case
        {"missing.lib", ""},
    };
    for (const auto& c : cases) {
        char name[kPathSize];
        strcpy(name, c.name);
        // An empty found changes both checks: the result must be 15952 and the buffer must still
        // hold the name as given.
        EXPECT_EQ(FindFileOnPaths(name, kPathLibrary), c.found.empty() ? 15952 : 0) << c.name;
        EXPECT_EQ(std::string(name), c.found.empty() ? std::string(c.name) : c.found) << c.name;
    }
    // A full path is matched too, although its folder is not in the library setting:
    // "/MIXED/VALUES.INC" becomes "/Mixed/values.inc", folder and file both corrected.
    const std::string written = root_.Path() + "/MIXED/VALUES.INC";
    char name[kPathSize];
    strcpy(name, written.c_str());
    EXPECT_EQ(FindFileOnPaths(name, kPathLibrary), 0);
    EXPECT_EQ(std::string(name), mixed + "/values.inc");
    EXPECT_EQ(MatchFileCase(written), mixed + "/values.inc");
    // The folder alone could be matched here, but the file cannot, so the whole text comes back
    // unchanged and not half corrected to "/Mixed/OTHER.INC".
    EXPECT_EQ(MatchFileCase(root_.Path() + "/MIXED/OTHER.INC"), root_.Path() + "/MIXED/OTHER.INC");
}

TEST_F(PathsTest, EntryTooLongForTheBufferIsSkipped) {
    std::string d2 = Folder("d2");
    Touch(d2 + "/lib.lib");
    std::string longEntry = "/" + std::string(300, 'x');
    std::string list = longEntry + ";" + d2;
    SetPathSetting(kPathLibrary, list.c_str());

    char entry[kPathSize];
    // The return value drives the walk: it points at the remaining list after an entry and is null
    // once nothing is left. An entry that does not fit yields an empty string with a non-null
    // return, so a loop must not take an empty entry for the end.
    const char* rest = NextPathListEntry(list.c_str(), entry, sizeof entry);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(entry, "");
    rest = NextPathListEntry(rest, entry, sizeof entry);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::string(entry), d2);
    EXPECT_EQ(NextPathListEntry(rest, entry, sizeof entry), nullptr);

    char name[kPathSize] = "lib.lib";
    EXPECT_EQ(FindFileOnPaths(name, kPathLibrary), 0);
    EXPECT_EQ(std::string(name), d2 + "/lib.lib");
    // Indexes count usable entries only, so d2 has index 0 although it stands second in the list.
    EXPECT_EQ(GetPathListEntry(kPathLibrary, entry, 0), 1);
    EXPECT_EQ(std::string(entry), d2);
}

TEST_F(PathsTest, NameParts) {
    struct Case {
        const char* path;
        const char* base;
        const char* extension;
        const char* directory;
        const char* file;
    };
    // Only a dot after the last slash starts an extension, so "/a/b.dir/amp" has none, and only
    // the last such dot counts: "amp.tar.gz" splits into "amp.tar" and ".gz". The directory keeps
    // its slash, so directory plus file name gives the path back.
    const Case cases[] = {
        {"/a/b/amp.cir", "amp", ".cir", "/a/b/", "amp.cir"},
        {"/a/b.dir/amp", "amp", "", "/a/b.dir/", "amp"},
        {"amp.tar.gz", "amp.tar", ".gz", "", "amp.tar.gz"},
        {"/a/", "", "", "/a/", ""},
    };
    for (const Case& c : cases) {
        char out[kPathSize] = "";
        GetBaseName(out, c.path);
        EXPECT_STREQ(out, c.base) << c.path;
        // The buffer still holds the base name here, so for a path without an extension the call
        // itself must write the empty string.
        GetExtension(out, c.path);
        EXPECT_STREQ(out, c.extension) << c.path;
        // Emptied so that text left by the call before cannot pass for this one's result.
        out[0] = 0;
        GetDirectory(out, c.path);
        EXPECT_STREQ(out, c.directory) << c.path;
        out[0] = 0;
        GetFileName(out, c.path);
        EXPECT_STREQ(out, c.file) << c.path;
    }
}

TEST_F(PathsTest, ChangeExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* result;
    };
    // The extension is passed without its dot. A dot in a folder name is ignored, an extension
    // equal except for case is kept ("x.CIR" stays), and a trailing dot is reused, so "x." gives
    // "x.MAC" and not "x..MAC".
    const Case cases[] = {
        {"/a/b.dir/file", "cir", "/a/b.dir/file.cir"},
        {"/a/x.CIR", "cir", "/a/x.CIR"},
        {"/a/x.txt", "cir", "/a/x.cir"},
        {"x.", "MAC", "x.MAC"},
    };
    for (const Case& c : cases) {
        char path[kPathSize];
        strcpy(path, c.path);
        EXPECT_STREQ(ChangeExtension(path, c.extension), c.result) << c.path;
    }
    // A buffer too small for the new extension is never overrun.
    char small[8] = "abcdef";
    // "abcdef.cir" needs 11 bytes with its terminator and the buffer has 8. Only the length is
    // checked, so what the shortened text looks like is left open.
    ChangeExtension(small, "cir", sizeof small);
    EXPECT_LT(strlen(small), sizeof small);

    char macro[kPathSize] = "amp";
    // The result is 1 when the extension was added and 0 when the name already had it.
    EXPECT_EQ(AddMacroExtension(macro), 1);
    EXPECT_STREQ(macro, "amp.MAC");
    EXPECT_EQ(AddMacroExtension(macro), 0);
}

TEST_F(PathsTest, PathListEntriesAndIndexFolder) {
    // Blanks are trimmed and empty entries are not counted, so this list has two entries: "/p1" at
    // index 0 and "/p2/" at index 1, its slash kept.
    SetPathSetting(kPathPicture, " /p1 ;; /p2/;");
    char out[kPathSize];
    EXPECT_EQ(GetPathListEntry(kPathPicture, out, 0), 1);
    EXPECT_STREQ(out, "/p1");
    EXPECT_EQ(GetPathListEntry(kPathPicture, out, 1), 1);
    EXPECT_STREQ(out, "/p2/");
    EXPECT_EQ(GetPathListEntry(kPathPicture, out, 2), 0);
    EXPECT_STREQ(out, "");

    // The index kind has no stored list here; its one entry is the "inx" folder below the program
    // directory.
    EXPECT_EQ(GetPathListEntry(kPathIndex, out, 0), 1);
    EXPECT_EQ(std::string(out), root_.Path() + "/inx");
    // Filled with other text to show that a failed request empties the buffer.
    strcpy(out, "junk");
    EXPECT_EQ(GetPathListEntry(kPathIndex, out, 1), 0);
    EXPECT_STREQ(out, "");

    GetFirstSearchDir(out, kPathPicture);
    EXPECT_STREQ(out, "/p1");
    // An unknown kind gives an empty string and not null, so the result can be used as text
    // directly.
    EXPECT_STREQ(GetSearchPath(9), "");

    char missing[kPathSize] = "unchanged";
    std::string d1 = Folder("d1");
    // The result 0 means a folder is missing, and the first one is copied out: d1 exists, "/none"
    // is reported, and "/x" is not. When every folder exists the result is 1 and the buffer is
    // emptied.
    EXPECT_EQ(FindFirstMissingDir((d1 + ";" + root_.Path() + "/none;/x").c_str(), missing), 0);
    EXPECT_EQ(std::string(missing), root_.Path() + "/none");
    EXPECT_EQ(FindFirstMissingDir(d1.c_str(), missing), 1);
    EXPECT_STREQ(missing, "");
}

TEST_F(PathsTest, ResetDefaultPathsKeepsStoredPathsUnlessForced) {
    SetPathSetting(kPathLibrary, "/my/lib");
    PathGroup group;
    group.name = "Work";
    group.data = "/w/data";
    AddPathGroup(group);

    // Without force only the blank settings get defaults. Data and picture share the "data"
    // folder, while the stored library path and the group stay.
    ResetDefaultPaths(false);
    EXPECT_EQ(std::string(GetPathSetting(kPathData)), root_.Path() + "/data/");
    EXPECT_EQ(std::string(GetPathSetting(kPathPicture)), root_.Path() + "/data/");
    EXPECT_STREQ(GetPathSetting(kPathLibrary), "/my/lib");
    ASSERT_EQ(PathGroupCount(), 1);
    EXPECT_STREQ(GetPathGroup(0)->name.c_str(), "Work");

    ResetDefaultPaths(true);
    EXPECT_EQ(std::string(GetPathSetting(kPathLibrary)), root_.Path() + "/library/");
    // The count is 1 before and after, so it is the name that shows the old group was replaced.
    ASSERT_EQ(PathGroupCount(), 1);
    EXPECT_STREQ(GetPathGroup(0)->name.c_str(), "TW8");
    EXPECT_EQ(GetPathGroup(0)->library, root_.Path() + "/library/");
}

TEST_F(PathsTest, PathGroupsRoundTrip) {
    PathGroup a;
    a.name = "First";
    a.data = "/d1;/d2";
    a.library = "/lib";
    a.picture = "";
    PathGroup b;
    b.name = "Second";
    b.data = "/e";
    b.library = "/f";
    b.picture = "/g";
    // The result is the index of the new group, counted from 0.
    ASSERT_EQ(AddPathGroup(a), 0);
    ASSERT_EQ(AddPathGroup(b), 1);

    std::string path = root_.Path() + "/groups.dat";
    {
        SectionFile file;
        ASSERT_EQ(file.CreateText(path.c_str()), 0);
        // The same function writes and reads; which it does follows from how the file was opened,
        // CreateText here and OpenText below.
        EXPECT_EQ(SerializePathGroups(file), 0);
        // A hand-edited group with "\" separators and a key before any title.
        file.PutText("Data=\"/ignored\"\nTitle=\"Third\"\nData=\"\\old\\data\"\n");
        ASSERT_EQ(file.Close(), 0);
    }
    ClearPathGroups();
    // Reading replaces the list instead of adding to it: with this group kept, the count below
    // would be 4 and not 3.
    PathGroup stale;
    stale.name = "Stale";
    AddPathGroup(stale);
    {
        SectionFile file;
        ASSERT_EQ(file.OpenText(path.c_str()), 0);
        EXPECT_EQ(SerializePathGroups(file), 0);
        file.Close();
    }
    ASSERT_EQ(PathGroupCount(), 3);
    EXPECT_STREQ(GetPathGroup(0)->name.c_str(), "First");
    EXPECT_STREQ(GetPathGroup(0)->data.c_str(), "/d1;/d2");
    EXPECT_STREQ(GetPathGroup(0)->library.c_str(), "/lib");
    EXPECT_STREQ(GetPathGroup(0)->picture.c_str(), "");
    EXPECT_STREQ(GetPathGroup(1)->picture.c_str(), "/g");
    EXPECT_STREQ(GetPathGroup(2)->data.c_str(), "/old/data");

    // Later groups move down by one, so "Second" goes from index 1 to 0 and index 2 is past the
    // end, which gives null.
    RemovePathGroup(0);
    ASSERT_EQ(PathGroupCount(), 2);
    EXPECT_STREQ(GetPathGroup(0)->name.c_str(), "Second");
    EXPECT_EQ(GetPathGroup(2), nullptr);
}

TEST_F(PathsTest, UniqueNamesMacrosAndRecentFiles) {
    std::string base = root_.Path() + "/out.cir";
    Touch(root_.Path() + "/out.0");
    char path[kPathSize];
    strcpy(path, base.c_str());
    // The extension is replaced by a number not yet in use: "out.0" exists, so "out.cir" becomes
    // "out.1".
    MakeUniqueFileName(path);
    EXPECT_EQ(std::string(path), root_.Path() + "/out.1");

    std::string lib = Folder("lib");
    Touch(lib + "/amp.MAC");
    SetPathSetting(kPathLibrary, lib.c_str());
    char out[kPathSize];
    // The name has no extension, so ".MAC" is added first and the result is then looked up on the
    // library path.
    EXPECT_EQ(ResolveMacroFileName(out, "amp"), 0);
    EXPECT_EQ(std::string(out), lib + "/amp.MAC");
    EXPECT_EQ(ResolveMacroFileName(out, "amp.txt"), kResultBadMacroExtension);
    EXPECT_EQ(ResolveMacroFileName(out, "new.cir"), 0);
    EXPECT_STREQ(out, "new.cir");  // missing: left for the caller's open to report

    RecentFiles().Init(3, "FILE_");
    AddRecentFile("/a.cir");
    // Batch mode and a playing demo each keep a file out of the recent list. Both flags are
    // process-wide and are put back at once, and only "/a.cir" remains at the end.
    Startup().batchMode = 8;
    AddRecentFile("/batch.cir");
    Startup().batchMode = 0;
    SetDemoPlaying(true);
    AddRecentFile("/demo.cir");
    SetDemoPlaying(false);
    EXPECT_STREQ(RecentFiles().Text(0), "/a.cir");
    EXPECT_EQ(RecentFiles().Text(1), nullptr);
    // ResetState does not cover the recent list, so it is emptied here.
    RecentFiles().Clear();
}

TEST_F(PathsTest, HomeAndTemporaryFolders) {
    char out[kPathSize];
    EXPECT_TRUE(ChooseHomeDirectory(out, root_.c_str(), nullptr, nullptr));
    EXPECT_EQ(std::string(out), root_.Path());

    std::string missing = root_.Path() + "/no/such/program";
    std::string config = root_.Path() + "/config";
    // The program folder does not exist, so the configuration folder is next. Nothing has created
    // "config" yet, so the stat below shows that both it and "tarnwick" were made.
    EXPECT_TRUE(ChooseHomeDirectory(out, missing.c_str(), config.c_str(), "/nowhere"));
    EXPECT_EQ(std::string(out), config + "/tarnwick");
    struct stat info;
    EXPECT_EQ(stat(out, &info), 0);

    // An empty configuration folder counts as not given, and the choice falls to ".config" below
    // the last argument.
    EXPECT_TRUE(ChooseHomeDirectory(out, missing.c_str(), "", root_.c_str()));
    EXPECT_EQ(std::string(out), root_.Path() + "/.config/tarnwick");

    SetHomeDirectory(root_.c_str());
    MakeHomePath(out, "tarn.dat");
    EXPECT_EQ(std::string(out), root_.Path() + "/tarn.dat");
    SetHomeDirectory(nullptr);
    // Decided anew from a changed program directory.
    std::string other = Folder("other");
    SetProgramDirectory(other.c_str());
    MakeHomePath(out, "tarn.dat");
    EXPECT_EQ(std::string(out), other + "/tarn.dat");
    SetProgramDirectory(root_.c_str());

    MakeProgramPath(out, "help.tw8");
    EXPECT_EQ(std::string(out), root_.Path() + "/help.tw8");
    // Only the base name of the given path is used: its folder is dropped and "cir" becomes "tw8".
    MakeProgramFilePath(out, "/else/where/demo.cir", "tw8");
    EXPECT_EQ(std::string(out), root_.Path() + "/demo.tw8");

    const char* saved = getenv("TMPDIR");
    // Copied because the setenv call below may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    // TMPDIR may hold a list; the temporary path is built from its first entry.
    setenv("TMPDIR", "/var/scratch;/other", 1);
    MakeTempPath(out, "x.tmp");
    EXPECT_STREQ(out, "/var/scratch/x.tmp");
    // An unset variable is removed again rather than set to an empty string, which other code
    // could tell apart.
    if (saved)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
