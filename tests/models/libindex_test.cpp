// Library index files: generation, models and subcircuits found through them,
// stale and damaged indexes built again, the inx folder for libraries in
// folders that cannot be written, and library files never written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "expr/runstate.h"
#include "models/libindex.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "tests/models/fake_circuit_scopes.h"
#include "tests/support/shipped_models.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

using twtest::ReadWholeFile;

// Runs the search for library models against real files in a temporary folder. A test writes
// NOM.LIB and perhaps libraries it names, then Renew starts with empty models and lists the
// library again, and Find or Search makes the index on disk get built or read. Renew has to come
// after the writing, because a library that is not there cannot be added to a list. Messages end
// up in `shown`, and a question is answered with `answer`. The last two tests need no files: they
// give text straight to the statement scanner and the parameter reader.
const char kLibrary[] =
    "* test library\r\n"
    ".MODEL D1 D (IS=1n N=1.5)\r\n"
    ".SUBCKT AMP in out\r\n"
    ".MODEL DINNER D (IS=2n)\r\n"
    ".SUBCKT INNER a b\r\n"
    ".ENDS\r\n"
    ".ENDS AMP\r\n"
    "  .macro MAC1 a b c=1\r\n"
    ".PARAM P1=2\r\n"
    ".MODEL M1 NMOS (LEVEL=1 VTO=1)\r\n"
    ".MODEL B3.1 NMOS (LEVEL=8 LMIN=1u LMAX=2u\r\n"
    "* the widths\r\n"
    "+ WMIN=1u WMAX=10u)\r\n"
    ".MODEL B3.2 NMOS (LEVEL=8 LMIN=2u LMAX=5u WMIN=1u)\r\n"
    ".model d2 d is=3n\r\n";

// Puts a file's modification time `seconds` into the past.
void AgeFile(const std::string& path, int seconds) {
    // utimensat sets both times at once, so the access time is read and shifted along with the
    // other. The shift starts from the file's own stamp, and a negative `seconds` moves it
    // forward: -86400 dates a file one day ahead. A failed assertion leaves this helper alone; the
    // calling test runs on.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[0].tv_sec -= seconds;
    times[1].tv_sec -= seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The ports and the reporter are members, so they are in place before SetUp and remain until after
// TearDown has destroyed the models. `scopes` is declared before the port that points to it and
// therefore outlives that port.
class LibIndexTest : public ::testing::Test {
protected:
    // The library path is saved before it is replaced, for TearDown to put back. Home lies in the
    // temporary folder too, so an index that cannot stand beside its library lands there and not
    // in the user's own home. The first Renew lists no library, as none has been written yet.
    void SetUp() override {
        ASSERT_TRUE(dir.Valid());
        savedLibraryPath = GetPathSetting(kPathLibrary);
        SetPathSetting(kPathLibrary, dir.c_str());
        SetHomeDirectory(dir.File("home").c_str());
        std::filesystem::create_directory(dir.File("home"));
        Renew(nullptr);
        ClearLastMessage();
    }
    void TearDown() override {
        DestroyCircuitModels(models);
        SetPathSetting(kPathLibrary, savedLibraryPath.c_str());
        SetHomeDirectory(nullptr);
    }
    // A fresh compile: new model statements, no index loaded.
    void Renew(const char* library = "NOM.LIB") {
        // `models` is still null when SetUp calls. Later calls drop the statements brought in so
        // far, so a model that the next Find gives must have come from the libraries once more.
        if (models) DestroyCircuitModels(models);
        models = CreateCircuitModels(nullptr);
        // Null leaves the library list empty, whereas an empty string is passed on and selects the
        // master library.
        if (library) {
            ASSERT_EQ(AddLibraryFile(models, library, 0, nullptr, false), 0) << library;
        }
    }
    // Searches from scope 1, the top level in FakeCircuitScopes. A plain miss and a failed search
    // both return -1; `reported` tells them apart.
    int Find(int type, const char* name, bool* reported = nullptr) {
        bool dummy = false;
        return FindModelByName(models, type, 1, name, reported ? reported : &dummy);
    }
    // Calls the library search directly, without FindModelByName in front of it. What the result
    // means depends on the mode: a row for a model, a byte position for a subcircuit, 0 for a
    // macro's text or an indexed file, and -1 when nothing is found.
    long Search(int mode, const char* name, char* buffer = nullptr, size_t size = 0, int type = kModelDiode) {
        LibrarySearch search;
        search.type = type;
        search.mode = mode;
        search.name = name;
        search.buffer = buffer;
        search.bufferSize = size;
        return FindInLibraries(models, search);
    }

    twtest::TempDir dir{"libindex_test"};
    std::string savedLibraryPath;
    CircuitModels* models = nullptr;
    FakeCircuitScopes scopes;
    ScopedPort<ModelCircuitScopes> scopesPort{InstallCircuitScopes, &scopes};
    ScopedPort<LibraryIndexes> indexPort{InstallLibraryIndexes, nullptr};
    ScopedPort<LibraryTexts> textPort{InstallLibraryTexts, nullptr};
    // A request with kResultPending does not carry the real code itself, so PendingCode() is
    // recorded in its place. The lambda reads `answer` at the time of the message, which lets a
    // test change it between two searches.
    ScopedTestReporter reporter{[this](const MessageRequest& request) {
        shown.push_back(request.code() == kResultPending ? PendingCode() : request.code());
        return answer;
    }};
    std::vector<int> shown;
    int answer = 0;
    // Members are initialised in the order of declaration, so the library services are installed
    // after the ports above were given null. Declared before them, this would be followed by those
    // nulls.
    bool installed = [] {
        InstallModelLibraryServices();
        return true;
    }();
};

TEST_F(LibIndexTest, ModelsSubcircuitsAndMacrosAreFoundThroughTheIndex) {
    std::string path = dir.Write("NOM.LIB", kLibrary);
    std::string text = kLibrary;
    Renew();

    int row = Find(kModelDiode, "D1");
    ASSERT_GE(row, 0) << LastMessageText();
    const ModelStatement& st = models->ModelStatements.Entries[row];
    EXPECT_STREQ(st.SourceFile, path.c_str());
    EXPECT_EQ(st.SourceKind, kSourceTextLine);
    EXPECT_EQ(st.Scope, 1);
    EXPECT_EQ(st.SourceRef, 1);  // the line of the statement, counted from 0
    EXPECT_TRUE(std::filesystem::exists(dir.File("NOM_LIB.INX")));
    // Searching the text library again gives the statement brought in.
    const int statements = models->ModelStatements.Count;
    EXPECT_EQ(Search(kFindModel, "D1"), row) << LastMessageText();
    EXPECT_EQ(models->ModelStatements.Count, statements);
    // A lower-case statement is found by its upper-case name; one inside a
    // subcircuit body is not a library model.
    EXPECT_GE(Find(kModelDiode, "D2"), 0);
    // Starts as true so that the check below proves the search cleared it: DINNER lies in the body
    // of AMP, and not finding it is an ordinary miss, not a failure.
    bool reported = true;
    EXPECT_EQ(Find(kModelDiode, "DINNER", &reported), -1);
    EXPECT_FALSE(reported);

    char buffer[kPathSize] = "";
    // The result is the byte offset of the statement in the file, line ends included: 16 bytes of
    // title line and 27 of D1 put .SUBCKT AMP at 43. The file's path comes back through the
    // buffer.
    EXPECT_EQ(Search(kFindSubcircuit, "AMP", buffer, sizeof buffer), static_cast<long>(text.find(".SUBCKT AMP")));
    EXPECT_STREQ(buffer, path.c_str());
    EXPECT_EQ(Search(kFindSubcircuit, "INNER"), -1);  // only first-level subcircuits
    // The macro's place is where its text after the name begins.
    EXPECT_EQ(Search(kFindMacroPosition, "MAC1", buffer, sizeof buffer),
              static_cast<long>(text.find("MAC1") + std::strlen("MAC1")));
    char macro[8];  // a macro text longer than the caller's buffer is cut
    // Here the result is only a success code and the text goes to the buffer. Seven characters and
    // the closing zero fill its eight bytes exactly.
    EXPECT_EQ(Search(kFindMacro, "MAC1", macro, sizeof macro), 0);
    EXPECT_STREQ(macro, "a b c=1");

    // MOS models carry their binning ranges: only all four make a variant.
    std::vector<std::string> log;
    // A length of 1.5u and a width of 5u lie within B3.1, whose WMIN and WMAX stand on a
    // continuation line after a comment. The index therefore has to take in the whole statement,
    // not just its first line.
    row = FindPartBinnedModel(models, kModelNmos, 1, "B3", 1.5e-6, 5e-6, &log);
    ASSERT_GE(row, 0);
    EXPECT_STREQ(models->ModelStatements.Entries[row].Name, "B3.1");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Found B3.1 LEVEL=8 LMIN=1e-06 LMAX=2e-06 WMIN=1e-06 MAX=1e-05 in " + path);
    // B3.2 spans 2u to 5u and would hold a length of 3u, but it has no WMAX and so does not count
    // as a variant.
    EXPECT_EQ(FindPartBinnedModel(models, kModelNmos, 1, "B3", 3e-6, 5e-6, nullptr), -1);

    std::vector<std::string> names;
    // Listing collects names in file order and brings nothing in. B3.2 appears here although the
    // binned search passes it over.
    LibrarySearch list;
    list.type = kModelNmos;
    list.mode = kListModelsAll;
    list.list = &names;
    FindInLibraries(models, list);
    EXPECT_EQ(names, (std::vector<std::string>{"M1", "B3.1", "B3.2"}));

    EXPECT_EQ(ReadWholeFile(path), text);  // the library is never written
    EXPECT_TRUE(shown.empty());
}

// A MOSFET's binned variants are found through the index by their base name,
// compared without case, up to any of the variant's dots; a name that only
// starts a base, a model that is not binned, or the other MOS type finds none.
TEST_F(LibIndexTest, BinnedVariantsAreFoundByTheirBaseNameOnly) {
    // NCH.A.1 has two dots and so answers to both NCH and NCH.A, while NCH.2 answers to NCH alone.
    // Their lengths, 1u to 2u and 2u to 5u, decide between them; that is why NCH.A at 3u finds
    // nothing. The width is 5u throughout, inside the range of the binned models.
    dir.Write("NOM.LIB",
              ".MODEL NCH.A.1 NMOS (LEVEL=8 LMIN=1u LMAX=2u WMIN=1u WMAX=10u)\r\n"
              ".model nch.2 nmos (level=8 lmin=2u lmax=5u wmin=1u wmax=10u)\r\n"
              ".MODEL PLAIN NMOS (LEVEL=1 VTO=1)\r\n"
              ".MODEL PCH.1 PMOS (LEVEL=8 LMIN=1u LMAX=2u WMIN=1u WMAX=10u)\r\n");
    struct Case {
        int type;
        const char* base;
        double l;
        const char* found;  // null: none
    } cases[] = {
        {kModelNmos, "nch", 3e-6, "NCH.2"},     {kModelNmos, "NCH", 1.5e-6, "NCH.A.1"},
        {kModelNmos, "Nch.a", 1.5e-6, "NCH.A.1"}, {kModelNmos, "NCH.A", 3e-6, nullptr},
        {kModelNmos, "NC", 1.5e-6, nullptr},    {kModelNmos, "PLAIN", 1.5e-6, nullptr},
        {kModelNmos, "PCH", 1.5e-6, nullptr},   {kModelPmos, "pch", 1.5e-6, "PCH.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Renew();  // nothing brought into the circuit by an earlier case
        const int row = FindPartBinnedModel(models, c.type, 1, c.base, c.l, 5e-6, nullptr);
        if (!c.found) {
            EXPECT_EQ(row, -1);
            continue;
        }
        ASSERT_GE(row, 0) << LastMessageText();
        // The second model is written in lower case, so the comparison ignores case and does not
        // depend on how the row keeps its name.
        EXPECT_EQ(strcasecmp(models->ModelStatements.Entries[row].Name, c.found), 0)
            << models->ModelStatements.Entries[row].Name;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(LibIndexTest, ChangedLibrariesAreIndexedAgain) {
    struct Case {
        const char* what;
        bool changeNamedLibrary;  // else the master library itself
    } cases[] = {{"the library itself", false}, {"a library it names", true}};
    for (const Case& c : cases) {
        // In the second round the index of the first, which names DNEW, is still in the folder.
        // Both libraries are written afresh, and the search below must not be answered from that
        // old index.
        std::string nom = dir.Write("NOM.LIB", ".LIB \"SUB.LIB\" ; the rest\n.MODEL DA D (IS=1n)\n");
        std::string sub = dir.Write("SUB.LIB", ".MODEL DB D (IS=2n)\n");
        Renew();
        // This search builds the index. DNEW has to be missing at this point, or finding it later
        // would prove nothing.
        ASSERT_GE(Find(kModelDiode, "DB"), 0) << c.what;
        EXPECT_EQ(Find(kModelDiode, "DNEW"), -1) << c.what;
        std::string index = dir.File("NOM_LIB.INX");
        // Leaves the index 100 seconds newer than both libraries, as after an ordinary build, and
        // well in the past. The library rewritten below then gets a time clearly later than the
        // index; without the shift the two could be too close to tell apart.
        AgeFile(index, 100);
        AgeFile(nom, 200);
        AgeFile(sub, 200);
        // Each library is indexed once, in the master's index.
        EXPECT_FALSE(std::filesystem::exists(dir.File("SUB_LIB.INX"))) << c.what;

        // When SUB.LIB changes, NOM.LIB keeps its old time, so comparing the index with the master
        // library alone would miss the change.
        if (c.changeNamedLibrary)
            dir.Write("SUB.LIB", ".MODEL DB D (IS=2n)\n.MODEL DNEW D (IS=5n)\n");
        else
            dir.Write("NOM.LIB", ".LIB \"SUB.LIB\"\n.MODEL DA D (IS=1n)\n.MODEL DNEW D (IS=5n)\n");
        Renew();
        EXPECT_GE(Find(kModelDiode, "DNEW"), 0) << c.what;
        // DB comes from SUB.LIB in both rounds: building again must follow the .LIB line even when
        // the named library itself has not changed.
        EXPECT_GE(Find(kModelDiode, "DB"), 0) << c.what;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(LibIndexTest, LibrariesNamingEachOtherAreIndexedOnce) {
    // NOM.LIB names itself, and SUB.LIB names it back. Following .LIB lines without remembering
    // the files already taken would never come to an end.
    std::string nom = dir.Write("NOM.LIB", ".LIB NOM.LIB\n.LIB SUB.LIB\n.MODEL DA D\n");
    std::string sub = dir.Write("SUB.LIB", ".LIB \"NOM.LIB\"\n.MODEL DB D\n");
    Renew();
    EXPECT_GE(Find(kModelDiode, "DA"), 0);
    EXPECT_GE(Find(kModelDiode, "DB"), 0);
    EXPECT_EQ(Search(kFindIndexedFile, sub.c_str()), 0);
    // One file record per library, however often they name each other.
    std::string index = ReadWholeFile(dir.File("NOM_LIB.INX"));
    size_t records = 0;
    // A file record holds the full path of its library, so counting the folder's path in the raw
    // bytes counts the records. The next search starts one byte further on to get past the match
    // just counted.
    for (size_t at = index.find(dir.Path()); at != std::string::npos; at = index.find(dir.Path(), at + 1)) ++records;
    EXPECT_EQ(records, 2u);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LibIndexTest, DamagedIndexesAreBuiltAgain) {
    std::string path = dir.Write("NOM.LIB", kLibrary);
    Renew();
    ASSERT_GE(Find(kModelDiode, "D1"), 0);
    const std::string index = dir.File("NOM_LIB.INX");
    // Kept as the reference: the library is not touched again, so an index built anew has to match
    // these bytes exactly.
    const std::string good = ReadWholeFile(index);
    ASSERT_GT(good.size(), 40u);
    // The block being checked starts after the two version bytes, hence the 2 added to the pointer
    // and taken off the length.
    ASSERT_TRUE(IsValidIndexBlock(good.data() + 2, static_cast<int32_t>(good.size() - 2)));

    auto withCount = [&](int32_t count) {
        std::string bytes = good;
        // The record count is the first field of the block, at byte 2 of the file. memcpy is used
        // because that place is not aligned for an int32_t.
        std::memcpy(&bytes[2], &count, 4);
        return bytes;
    };
    int32_t records;
    std::memcpy(&records, good.data() + 2, 4);
    std::string unfinished = good;
    // Overwrites the version alone and keeps the block intact, so it is the mark at the start that
    // must give this index away.
    unfinished[0] = unfinished[1] = '\xFF';
    // Strings holding zero bytes are built with an explicit length, or they would end at the first
    // zero. The last case changes bytes 11 and 12, the length of the first path: 2 bytes of
    // version, 4 of count, 1 of record kind and 4 more precede it. FF 7F reads as 32767, far past
    // the end.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut after its header, still being written", std::string("\xFF\xFF\0\0\0\0", 6)},
        {"written part way", unfinished},
        {"cut inside a record", good.substr(0, good.size() - 3)},
        {"more records announced than held", withCount(records + 1)},
        {"fewer records announced than held", withCount(records - 1)},
        {"a negative count", withCount(-5)},
        {"an older version", std::string("\x06\x00", 2) + good.substr(2)},
        {"a text length past the end", good.substr(0, 11) + std::string("\xFF\x7F", 2) + good.substr(13)},
    };
    for (const Case& c : cases) {
        // Makes sure each case really is bad, by its block or by a first byte other than 7. The
        // size is tested first because size() - 2 would wrap round for the empty bytes.
        EXPECT_FALSE(c.bytes.size() > 2 &&
                     IsValidIndexBlock(c.bytes.data() + 2, static_cast<int32_t>(c.bytes.size() - 2)) && c.bytes[0] == 7)
            << c.what;
        dir.Write("NOM_LIB.INX", c.bytes);  // newer than the library: only its contents tell
        Renew();
        EXPECT_GE(Find(kModelDiode, "D1"), 0) << c.what;
        EXPECT_EQ(ReadWholeFile(index), good) << c.what;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(LibIndexTest, IndexFromTheFutureIsBuiltAgain) {
    dir.Write("NOM.LIB", ".MODEL DA D (IS=1n)\n");
    Renew();
    ASSERT_GE(Find(kModelDiode, "DA"), 0);
    const std::string index = dir.File("NOM_LIB.INX");
    // An index dated a day ahead that names no model: never trusted.
    std::string bytes = ReadWholeFile(index);
    // The saved bytes are a well-formed index of the library as it was before DB was added.
    // Finding DB later therefore proves that the index was built again.
    dir.Write("NOM.LIB", ".MODEL DA D (IS=1n)\n.MODEL DB D (IS=1n)\n");
    dir.Write("NOM_LIB.INX", bytes);
    // The negative age puts the index a day ahead. By a plain comparison of times it would be
    // newer than the library and pass as up to date.
    AgeFile(index, -86400);
    Renew();
    EXPECT_GE(Find(kModelDiode, "DB"), 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LibIndexTest, IndexPaths) {
    // The last dot of the file name becomes "_" and .INX is appended, so a.b.lib gives a.b_lib.INX
    // with its first dot kept. The extension stays in the name, so libraries that differ only in
    // it do not share an index.
    struct Case {
        std::string library;
        std::string index;
    } cases[] = {
        {dir.File("NOM.LIB"), dir.File("NOM_LIB.INX")},
        {dir.File("models.lib"), dir.File("models_lib.INX")},
        {dir.File("plain"), dir.File("plain.INX")},
        {dir.File("a.b.lib"), dir.File("a.b_lib.INX")},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryIndexPath(c.library.c_str()), c.index) << c.library;
    // In the inx folder, the "_" that were in the path tell where they stood.
    EXPECT_EQ(InxFolderPath("/srv/my_models/NOM.LIB"), dir.File("home") + "/inx/_srv_my_models_NOM.LIB2.inx");
    // With "/" turned into "_" both paths read _srv_my_models_NOM.LIB. Without the mark at the
    // end, two libraries would share one index file.
    EXPECT_NE(InxFolderPath("/srv/my_models/NOM.LIB"), InxFolderPath("/srv/my/models/NOM.LIB"));
}

// Writes as an ordinary user for its lifetime when the tests run as root (who
// may write into any folder).
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        // Only the effective user id changes, so the process can take root's rights back later. If
        // the switch fails, `switched_` stays false and Ready() returns false.
        if (geteuid() == 0) switched_ = seteuid(65534) == 0;
    }
    ~AsOrdinaryUser() {
        // A process that was an ordinary user from the start has nothing to restore, and its
        // seteuid(0) would fail.
        if (switched_) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    bool Ready() const { return geteuid() != 0; }

private:
    bool switched_ = false;
};

TEST_F(LibIndexTest, ReadOnlyFolderPutsTheIndexIntoTheInxFolder) {
    std::filesystem::create_directory(dir.File("ro"));
    std::string path = dir.Write("ro/NOM.LIB", ".MODEL DRO D (IS=1n)\n");
    // The modes are set while the test still has its full rights. The temporary folder has to be
    // open to others, or the ordinary user could not reach the library inside it.
    chmod(dir.c_str(), 0755);
    chmod(path.c_str(), 0444);
    // No write permission on the folder means no new file in it, which rules out an index beside
    // the library.
    chmod(dir.File("ro").c_str(), 0555);
    // The ordinary user has to create the inx folder here, in a home that belongs to whoever runs
    // the tests.
    chmod(dir.File("home").c_str(), 0777);
    SetPathSetting(kPathLibrary, dir.File("ro").c_str());
    {
        // The block ends before the checks and the chmod below, so these run with the original
        // rights again.
        AsOrdinaryUser user;
        if (!user.Ready()) GTEST_SKIP() << "cannot give up root's rights";
        Renew();
        EXPECT_GE(Find(kModelDiode, "DRO"), 0) << LastMessageText();
        EXPECT_EQ(LibraryIndexPath(path.c_str()), InxFolderPath(path.c_str()));
        // A second compile finds the model under the same conditions, now with an index already in
        // the inx folder.
        Renew();
        EXPECT_GE(Find(kModelDiode, "DRO"), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(InxFolderPath(path.c_str())));
    // The library is the one entry allowed in the folder: neither an index nor a temporary file
    // may be left there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("ro")), {}), 1);
    EXPECT_EQ(ReadWholeFile(path), ".MODEL DRO D (IS=1n)\n");
    // Gives back the write permission that deleting the folder's contents needs.
    chmod(dir.File("ro").c_str(), 0755);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LibIndexTest, ShippedLibraryModelsAreFound) {
    const std::string shipped = std::string(TW_SOURCE_DIR) + "/data/library";
    std::vector<std::pair<std::string, std::string>> originals;
    std::vector<std::string> names = twtest::ShippedModelLibraryFiles();
    names.push_back("GENERIC.LBR");
    for (const std::string& name : names) {
        // The tests work on copies, so indexes are written to the temporary folder and not to the
        // source tree. copy_file refuses an existing target, so GENERIC.LBR must not be among the
        // names already.
        ASSERT_TRUE(std::filesystem::copy_file(shipped + "/" + name, dir.File(name)));
        originals.emplace_back(dir.File(name), ReadWholeFile(dir.File(name)));
    }
    Renew("");  // no name: the master library NOM.LIB
    int row = Find(kModelDiode, "DSIGNAL");
    ASSERT_GE(row, 0) << LastMessageText();
    // From the binary library, which the model library editor edits: the one
    // generic library the master library lists.
    EXPECT_STREQ(models->ModelStatements.Entries[row].SourceFile, dir.File("GENERIC.LBR").c_str());
    // A model whose base model comes from the library too.
    row = Find(kModelDiode, "DZ12V");
    ASSERT_GE(row, 0);
    // Find gives a statement's row, while FindModel turns the row into a record with its numeric
    // values, following the base model where there is one.
    ModelRecord* record = FindModel(models, row);
    ASSERT_NE(record, nullptr) << LastMessageText();
    EXPECT_DOUBLE_EQ(record->Values[FindModelParamIndex(kModelDiode, "BV")], 12);
    EXPECT_DOUBLE_EQ(record->Values[FindModelParamIndex(kModelDiode, "IS")], 1e-9);
    EXPECT_GE(Find(kModelNpn, "QNPN_SS"), 0);
    for (const auto& [file, bytes] : originals) EXPECT_EQ(ReadWholeFile(file), bytes) << file;
    EXPECT_TRUE(shown.empty());
}

// Every model and subcircuit of every shipped library, found through the
// master library without a message: each model passes the value checks of an
// analysis, and a model whose base model (AKO) lies elsewhere resolves.
// The models of GENERIC.LIB come from its binary twin GENERIC.LBR, which the
// master library lists in its place.
TEST_F(LibIndexTest, EveryShippedLibraryItemIsFoundWithoutAMessage) {
    std::vector<std::string> names = twtest::ShippedModelLibraryFiles();
    names.push_back("GENERIC.LBR");
    for (const std::string& name : names)
        ASSERT_TRUE(std::filesystem::copy_file(std::string(TW_SOURCE_DIR) + "/data/library/" + name, dir.File(name)));
    Renew("");
    const std::vector<twtest::ShippedLibraryItem> items = twtest::ShippedLibraryItems();
    // Guards against a list that is empty or nearly so, with which the loop below would pass
    // without checking much.
    ASSERT_GE(items.size(), 100u);
    // Set for the value checks in the loop and put back to -1 afterwards, since the run state is
    // shared with other tests.
    CurrentRunState().solver.AnalysisKind = 0;
    for (const twtest::ShippedLibraryItem& item : items) {
        const std::string what = item.file + ": " + item.name;
        if (item.subcircuit) {
            // Search writes the path of the file holding the subcircuit here, so the check covers
            // where the item was found as well as that it was found.
            char path[kPathSize] = {};
            EXPECT_GE(Search(kFindSubcircuit, item.name.c_str(), path, sizeof path), 0) << what;
            EXPECT_EQ(dir.File(item.file), path) << what;
            continue;
        }
        const int type = FindModelTypeByName(item.type.c_str());
        ASSERT_GE(type, 0) << what << " " << item.type;
        const int row = Find(type, item.name.c_str());
        ASSERT_GE(row, 0) << what << ": " << LastMessageText();
        const std::string source = item.file == "GENERIC.LIB" ? "GENERIC.LBR" : item.file;
        EXPECT_STREQ(models->ModelStatements.Entries[row].SourceFile, dir.File(source).c_str()) << what;
        ModelRecord* record = FindModel(models, row);
        ASSERT_NE(record, nullptr) << what << ": " << LastMessageText();
        // The parameters are those of the record's own type, not of the type asked for. The two
        // can differ, as with an NMOS model of LEVEL=8, which is kept under a type of its own.
        for (int i = 0; i < ModelParamCount(record->ModelType); ++i)
            EXPECT_EQ(
                CheckModelParamValue(nullptr, 1, i, record->ModelType, &record->Values[i], item.name.c_str(), false), 0)
                << what << " " << ModelTypeTable[record->ModelType].Params[i].Name;
    }
    CurrentRunState().solver.AnalysisKind = -1;
    EXPECT_TRUE(shown.empty()) << LastMessageText();
    // Nor a warning of the numeric output (an unknown or repeated parameter).
    for (int i = 0; i < models->Notes.Count; ++i)
        ADD_FAILURE() << "note " << models->Notes.Entries[i].Kind << " "
                      << (models->Notes.Entries[i].Text ? models->Notes.Entries[i].Text : "") << " in "
                      << models->ModelStatements.Entries[models->Notes.Entries[i].Row].Name;
}

TEST_F(LibIndexTest, BinaryLibrariesAreIndexedAndLeftAsTheyAre) {
    dir.Write("NOM.LIB", ".LIB GENERIC.LBR\n.LIB OLD.LBR\n");
    ASSERT_TRUE(
        std::filesystem::copy_file(std::string(TW_SOURCE_DIR) + "/data/library/GENERIC.LBR", dir.File("GENERIC.LBR")));
    // A library of an older format (version 4: float values, short names).
    std::string old("\x04\x00\x01\x00\x00\x00\x08\x00", 8);
    // The name field takes ten bytes: the four letters of DOLD and six zeros. The file is put
    // together byte by byte because its layout is older than the one the library writer produces.
    old += std::string("DOLD") + std::string(6, '\0');
    old += std::string(1, static_cast<char>(kModelDiode)) + std::string(1, '\0');
    old += std::string(42, '\0');
    const float values[2] = {1, 2};
    old.append(reinterpret_cast<const char*>(values), sizeof values);
    dir.Write("OLD.LBR", old);
    Renew();
    int row = Find(kModelDiode, "DSIGNAL");
    // The row shows that the master index led to a binary library: its source kind is
    // kSourceBinaryLibrary, where a text library gives kSourceTextLine.
    ASSERT_GE(row, 0) << LastMessageText();
    EXPECT_EQ(models->ModelStatements.Entries[row].SourceKind, kSourceBinaryLibrary);
    EXPECT_GE(Find(kModelDiode, "DOLD"), 0) << LastMessageText();
    // Not converted to the current format: the search only reads.
    EXPECT_EQ(ReadWholeFile(dir.File("OLD.LBR")), old);
    EXPECT_FALSE(std::filesystem::exists(dir.File("OLD.A")));
}

TEST_F(LibIndexTest, FaultyLibrariesLeaveNoIndex) {
    // In the first three cases DA is a valid model standing before the fault. It must still not be
    // found, because a library that cannot be indexed completely gives no models at all. A message
    // of -1 means that some message is expected, whichever it is. /dev/zero never ends, so it has
    // to be refused, not read.
    struct Case {
        const char* what;
        const char* text;
        int message;
    } cases[] = {
        {"a stray .ENDS", ".MODEL DA D\n.ENDS\n", kMsgEndsOutsideSubckt},
        {"an unknown model type", ".MODEL DA D\n.MODEL DX FOO (A=1)\n", 11855},
        {"a model without type", ".MODEL DA D\n.MODEL DX\n", 11859},
        {"a missing library", ".LIB NOWHERE.LIB\n", -1},
        {"a device named as a library", ".LIB /dev/zero\n", -1},
    };
    for (const Case& c : cases) {
        dir.Write("NOM.LIB", c.text);
        // Removes what an earlier round may have left, so that the check for an index speaks of
        // this case alone.
        std::filesystem::remove(dir.File("NOM_LIB.INX"));
        Renew();
        // Cleared after Renew, so that the messages examined are those of the search.
        shown.clear();
        bool reported = false;
        EXPECT_EQ(Find(kModelDiode, "DA", &reported), -1) << c.what;
        EXPECT_TRUE(reported) << c.what;
        ASSERT_FALSE(shown.empty()) << c.what;
        if (c.message > 0) {
            EXPECT_EQ(shown.front(), c.message) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.File("NOM_LIB.INX"))) << c.what;
        EXPECT_EQ(models->ModelStatements.Count, 0) << c.what;
    }
}

// An edited window of a library must be saved before the library is indexed.
class EditedLibrary final : public LibraryDocuments {
public:
    bool IsEdited(CircuitModels*, const char* path) override { return edited && path == this->path; }
    int Save(const char*) override {
        ++saves;
        // Once saved, the document no longer counts as edited, and a later IsEdited lets the
        // indexing go on without asking again.
        edited = false;
        return 0;
    }
    bool TakeChangedSinceIndex(const char*) override { return false; }
    bool IsCompiledCircuit(CircuitModels*, const char*, bool* unsaved) override {
        *unsaved = false;
        return false;
    }
    int ReadCircuitPages(const char*, std::vector<std::string>* out) override {
        // Empty pages play the part of circuit documents that are not available; a test fills
        // `pages` to make the circuit readable.
        if (pages.empty()) return kResultNotBuilt;
        *out = pages;
        return 0;
    }
    std::string path;
    std::vector<std::string> pages;
    bool edited = true;
    int saves = 0;
};

TEST_F(LibIndexTest, EditedLibrariesAreSavedFirst) {
    EditedLibrary documents;
    // Write returns the full path, which IsEdited compares exactly with the path it is asked
    // about. `documents` is declared before its port, so it is still alive when the port goes.
    documents.path = dir.Write("NOM.LIB", ".MODEL DA D\n");
    ScopedPort<LibraryDocuments> port(InstallLibraryDocuments, &documents);
    answer = 7;  // No
    Renew();
    bool reported = false;
    EXPECT_EQ(Find(kModelDiode, "DA", &reported), -1);
    EXPECT_TRUE(reported);
    EXPECT_EQ(shown, (std::vector<int>{kMsgIndexSaveEdited, -1}));  // the question, then the failure
    // Refusing leaves the document edited, which is why the same question comes up again in the
    // second half.
    EXPECT_EQ(documents.saves, 0);
    answer = 6;  // Yes
    shown.clear();
    Renew();
    EXPECT_GE(Find(kModelDiode, "DA"), 0);
    EXPECT_EQ(documents.saves, 1);
    EXPECT_EQ(shown, std::vector<int>{kMsgIndexSaveEdited});
}

TEST_F(LibIndexTest, CircuitFilesServeTheirTextPages) {
    dir.Write("NOM.LIB", ".LIB C.CIR\n");
    const std::string circuit = dir.Write("C.CIR", "[Main]\r\nFileType=CIR\r\nVersion=9.00\r\n");
    // The same fake is used for its pages here. `edited` is turned off so that no question about
    // saving gets in the way.
    EditedLibrary documents;
    documents.edited = false;
    ScopedPort<LibraryDocuments> port(InstallLibraryDocuments, &documents);
    // Without the circuit documents the circuit cannot be read: said, not hidden.
    Renew();
    bool reported = false;
    EXPECT_EQ(Find(kModelDiode, "DP1", &reported), -1);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(std::filesystem::exists(dir.File("NOM_LIB.INX")));

    // The file on disk contains no models, so what is found below can only have come from these
    // pages.
    documents.pages = {"* page 0\n.MODEL DP0 D (IS=1n)\n", "R1 1 0 1k\n\n.MODEL DP1 D (IS=3n)\n"};
    shown.clear();
    Renew();
    int row = Find(kModelDiode, "DP1");
    ASSERT_GE(row, 0) << LastMessageText();
    const ModelStatement& st = models->ModelStatements.Entries[row];
    EXPECT_STREQ(st.SourceFile, circuit.c_str());
    EXPECT_EQ(st.SourceRef, 2);  // its line in the page
    EXPECT_EQ(st.SourceAux, 1);  // the page
    EXPECT_GE(Find(kModelDiode, "DP0"), 0);
    EXPECT_TRUE(shown.empty());
}

TEST(LibraryTextScanner, StatementsWithTheirContinuationLines) {
    // Comments and empty lines do not end a statement as long as a "+" line follows them. The last
    // line has no line end, to show that the scanner also gives a statement that stops with the
    // text.
    const std::string text =
        "* head\r\n"
        "  .MODEL A D (IS=1\r\n"
        "* note\r\n"
        "\r\n"
        "+ N=2)\r\n"
        "+ ignored comment tail\n"
        "* trailing comment\n"
        "\n"
        "+ XTI=3 after an empty line\n"
        ".END";
    LibraryTextScanner scanner(text.data(), static_cast<long>(text.size()));
    std::vector<std::string> statements;
    std::vector<int> lines;
    LibraryStatementSpan span;
    while (scanner.Next(&span)) {
        // A span is a pair of offsets into the text, with `end` just past the last character.
        // Comment lines between the continuation lines are therefore part of the piece cut out.
        statements.push_back(text.substr(span.position, span.end - span.position));
        lines.push_back(span.line);
    }
    ASSERT_EQ(statements.size(), 2u);
    // The two leading spaces are left out of the span.
    EXPECT_EQ(statements[0].substr(0, 6), ".MODEL");
    EXPECT_TRUE(statements[0].ends_with("+ XTI=3 after an empty line")) << statements[0];
    EXPECT_EQ(statements[1], ".END");
    EXPECT_EQ(lines, (std::vector<int>{1, 9}));
}

TEST(FindParamValueInText, WholeNamesAndTheirValues) {
    // A name matches only as a whole and without regard to case: XLEVEL, X_LMIN and LMINX are
    // other names. The "+" of a continuation line is not part of the name after it, and {2u*2} is
    // worked out to 4e-6. A name without a value counts as not found.
    struct Case {
        const char* text;
        const char* name;
        bool found;
        double value;
    } cases[] = {
        {" B NMOS (LEVEL=8 LMIN=1u)", "LEVEL", true, 8},
        {" B NMOS (XLEVEL=3 level = 2)", "LEVEL", true, 2},
        {" B NMOS (LMIN={2u*2})", "LMIN", true, 4e-6},
        {" B NMOS (LEVEL=8\n+LMIN=3u)", "LMIN", true, 3e-6},
        {" B NMOS (X_LMIN=1 LMIN=5)", "LMIN", true, 5},
        {" B NMOS (LMINX=1)", "LMIN", false, 0},
        {" B NMOS (LMIN)", "LMIN", false, 0},
        {" B NMOS (LMIN=)", "LMIN", false, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(FindParamValueInText(c.text, c.name, &value), c.found) << c.text;
        // The value is compared only when one was found; what the variable holds after a miss is
        // left open.
        if (c.found) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
