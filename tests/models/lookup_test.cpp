// Model lookup: scopes searched outward, library lists, models brought in from
// binary libraries, binned variants and the walk over library index records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "expr/messages.h"
#include "expr/runvars.h"
#include "expr/symbols.h"
#include "models/binlib.h"
#include "models/lookup.h"
#include "models/messages.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "tests/models/fake_circuit_scopes.h"
#include "tests/models/fake_library_index.h"
#include "tests/support/tempdir.h"

namespace {

// Checks how a model name becomes a row of the circuit's model statements, first among the
// statements already parsed, then in the listed libraries. Parse adds statements directly,
// WriteLibrary makes binary libraries in a temporary folder, and AddLibraryFile puts a file on a
// list that FindModelByName and FindInLibraries go through. Some tests install FakeLibraryIndex to
// supply index bytes built by hand. Rows stay in `models` for the whole test, so the order of
// searches matters: a model once brought in answers later ones. SetUp and TearDown save and
// restore the library path and one global setting.
class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Valid());
        savedLibraryPath = GetPathSetting(kPathLibrary);
        SetPathSetting(kPathLibrary, dir.c_str());
        models = CreateCircuitModels(nullptr);
        savedPrivateAnalog = GlobalSettings.privateanalog;
        GlobalSettings.privateanalog = 0;
        ClearLastMessage();
    }
    void TearDown() override {
        DestroyCircuitModels(models);
        GlobalSettings.privateanalog = savedPrivateAnalog;
        SetPathSetting(kPathLibrary, savedLibraryPath.c_str());
    }
    int Parse(const char* text, int scope = 1) {
        StatementSource source{kSourceTextLine, scope, 0, 0};
        EXPECT_EQ(ParseModelStatement(models, text, source, 0, ""), 0) << text << ": " << LastMessageText();
        // The new statement is taken to be the last row. A text that fails to parse is recorded as
        // a failure, but the number of the last row is still returned.
        return models->ModelStatements.Count - 1;
    }
    std::string Path(const char* name) const { return dir.Path() + "/" + name; }
    // A binary library with one model per entry.
    struct LibModel {
        int type;
        const char* name;
        const char* memo;
        std::vector<std::pair<const char*, double>> values;
    };
    // Entries are written in the order given, which later decides the order of listed names and
    // logged candidates.
    std::string WriteLibrary(const char* file, const std::vector<LibModel>& list) {
        ModelLibrary library;
        for (const LibModel& e : list) {
            LibraryModel* m = library.AddNewModel(e.type);
            CopyTextBounded(m->Name, e.name, sizeof m->Name);
            CopyTextBounded(m->Memo, e.memo, sizeof m->Memo);
            // Parameters are set by name through their index in the type's table. Those not given
            // keep the values AddNewModel set.
            for (const auto& [param, value] : e.values) m->Values[FindModelParamIndex(e.type, param)] = value;
        }
        std::string path = Path(file);
        EXPECT_EQ(SaveModelLibrary(library, path.c_str()), 0);
        return path;
    }

    twtest::TempDir dir{"lookup_test"};
    std::string savedLibraryPath;
    CircuitModels* models = nullptr;
    FakeCircuitScopes scopes;
    ScopedPort<ModelCircuitScopes> scopesPort{InstallCircuitScopes, &scopes};
    int32_t savedPrivateAnalog = 0;
};

TEST_F(LookupTest, ScopesAreSearchedOutward) {
    int mainM = Parse(".MODEL M D IS=1f");
    int subM = Parse(".MODEL M D IS=2f", 2);
    int lpnp = Parse(".MODEL QL LPNP BF=20");
    int pnp = Parse(".MODEL QP PNP BF=30", 2);
    int bsim = Parse(".MODEL MB NMOS LEVEL=8");
    // Scope 0 lies outside the top level. G is found from scope 3 after 3, 2 and 1 have been
    // tried, while a search that starts at 0 does not see the models of scope 1.
    int global = Parse(".MODEL G D", 0);
    // FakeCircuitScopes puts scope 3 inside 2 and scope 4 inside 1, so M gives the subcircuit's
    // model from 3 and the main one from 4. PNP and LPNP stand in for each other in both
    // directions, and an NMOS statement of LEVEL=8 answers to kModelBsim3N. The name itself must
    // match in case, so "m" finds nothing.
    struct Case {
        int type;
        int scope;
        const char* name;
        int row;
    } cases[] = {
        {kModelDiode, 1, "M", mainM},  {kModelDiode, 2, "M", subM}, {kModelDiode, 3, "M", subM},
        {kModelDiode, 4, "M", mainM},  {kModelDiode, 0, "M", -1},   {kModelDiode, 3, "G", global},
        {kModelNpn, 2, "M", -1},       {kModelPnp, 2, "QL", lpnp},  {kModelLpnp, 3, "QP", pnp},
        {kModelBsim3N, 1, "MB", bsim}, {kModelDiode, 1, "m", -1},   {kModelDiode, 1, nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindModelByName(models, c.type, c.scope, c.name, nullptr), c.row)
            << c.type << " " << c.scope << " " << (c.name ? c.name : "null");
    // The record of a subcircuit's own model is its own.
    ModelRecord* record = ResolveAko(models, -1, FindModelByName(models, kModelDiode, 3, "M", nullptr), false, false);
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->Values[FindModelParamIndex(kModelDiode, "IS")], 2e-15);
}

TEST_F(LookupTest, MissingModelsAreReported) {
    EXPECT_EQ(FindModelOrReport(models, kModelDiode, 1, "NOPE"), -1);
    EXPECT_EQ(LastMessageId(), 10834);
    EXPECT_STREQ(LastMessageText(), "%EMissing model statement 'NOPE'.");
    // The spaces around the name are removed before the search, so they do not show up in the
    // message either. An I/O model has a message of its own.
    EXPECT_EQ(FindPartModelByName(models, kModelUIo, 2, " IO_STD "), -1);
    EXPECT_EQ(LastMessageId(), 10852);
    EXPECT_STREQ(LastMessageText(), "%EMissing I/O model statement 'IO_STD'.");
}

TEST_F(LookupTest, LibraryListsHoldEachLibraryOnce) {
    std::ofstream(Path("NOM.LIB")) << "* master\r\n";
    std::ofstream(Path("X.LIB")) << "* x\r\n";
    // The cases build on each other. NOM.LIB takes place 0 of list 0 and X.LIB place 1; repeated
    // names give the old place back. Quotes and a comment after ";" are not part of the name.
    // Adding X.LIB to list 1 starts that list at 0, and the last case finds NOM.LIB in list 0
    // without adding it to list 1.
    struct Case {
        const char* name;
        int list;
        bool searchAll;
        int result;
        int index;
        const char* path;  // under the folder
    } cases[] = {
        {"", 0, false, 0, 0, "NOM.LIB"},
        {"\"NOM.LIB\" ; the master", 0, false, 0, 0, "NOM.LIB"},
        {"X.LIB", 0, false, 0, 1, "X.LIB"},
        {"x.lib", 0, false, 0, 1, "X.LIB"},  // no x.lib on disk: the file in other case, the same library
        {"y.lib", 0, false, kResultNoSuchFile, -1, nullptr},
        {"X.LIB", 1, false, 0, 0, "X.LIB"},                   // list 1 is searched alone ...
        {"NOM.LIB", 1, true, 0, 0, "NOM.LIB"},                // ... unless all lists are searched
    };
    for (const Case& c : cases) {
        // -2 is a value the function does not give in these cases, so the -1 expected for a
        // missing file shows that the index was really written.
        int index = -2;
        EXPECT_EQ(AddLibraryFile(models, c.name, c.list, &index, c.searchAll), c.result) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        if (c.result) {
            EXPECT_STREQ(PendingText(), c.name);
        }
        if (c.path) {
            // With `searchAll` the index refers to the list where the library was found, which is
            // list 0 in the last case and not the list asked for.
            EXPECT_EQ(std::string(models->LibraryLists[c.searchAll ? 0 : c.list].Entries[index].Path), Path(c.path))
                << c.name;
        }
    }
    EXPECT_EQ(models->LibraryLists[0].Count, 2);
    EXPECT_EQ(models->LibraryLists[1].Count, 1);
    ClearLibraryList(models, 0);
    EXPECT_EQ(models->LibraryLists[0].Count, 0);
}

TEST_F(LookupTest, BinaryLibraryModelsAreBroughtInOnce) {
    std::string path = WriteLibrary("MODELS.LBR", {
                                                      {kModelDiode, "dlib", "library diode", {{"IS", 5e-15}}},
                                                      {kModelPnp, "QPL", "", {{"BF", 77}}},
                                                      {kModelDiode, "DOTHER", "", {}},
                                                  });
    ASSERT_EQ(AddLibraryFile(models, "MODELS.LBR", 0, nullptr, false), 0);
    // The library spells the name in lower case and the search uses capitals. The request comes
    // from scope 3, yet the model enters at scope 1, where the whole circuit can use it.
    int row = FindModelOrReport(models, kModelDiode, 3, "DLIB");
    ASSERT_GE(row, 0) << LastMessageText();
    const ModelStatement& st = models->ModelStatements.Entries[row];
    EXPECT_EQ(st.SourceKind, kSourceBinaryLibrary);
    EXPECT_EQ(st.Scope, 1);
    EXPECT_STREQ(st.Memo, "library diode");
    EXPECT_EQ(std::string(st.SourceFile), path);
    ModelRecord* record = ResolveAko(models, -1, row, false, false);
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->Values[FindModelParamIndex(kModelDiode, "IS")], 5e-15);

    // An LPNP part finds a PNP library model; names of a type are listed.
    int pnp = FindModelByName(models, kModelLpnp, 1, "QPL", nullptr);
    ASSERT_GE(pnp, 0);
    // The row keeps the type the library gives, PNP, although an LPNP was asked for.
    EXPECT_EQ(models->ModelStatements.Entries[pnp].Type, kModelPnp);
    std::vector<std::string> names;
    LibrarySearch list;
    list.type = kModelDiode;
    list.mode = kListModelsAll;
    list.list = &names;
    // Listing returns -1 even when it succeeds; its result is the filled list. QPL is left out
    // because its type differs.
    EXPECT_EQ(FindInLibraries(models, list), -1);
    EXPECT_EQ(names, (std::vector<std::string>{"DLIB", "DOTHER"}));

    // Searching the libraries again finds the model brought in, without a
    // duplicate definition.
    LibrarySearch again;
    again.type = kModelDiode;
    again.name = "DLIB";
    // Taken just before the repeated search, so an equal count afterwards shows that no second
    // copy was added.
    const int statements = models->ModelStatements.Count;
    EXPECT_EQ(FindInLibraries(models, again), row) << LastMessageText();
    EXPECT_FALSE(again.reported);
    EXPECT_EQ(models->ModelStatements.Count, statements);

    // A second request does not search the libraries again.
    ASSERT_EQ(unlink(path.c_str()), 0);
    int count = models->ModelStatements.Count;
    EXPECT_EQ(FindModelByName(models, kModelDiode, 2, "DLIB", nullptr), row);
    EXPECT_EQ(models->ModelStatements.Count, count);
}

TEST_F(LookupTest, BinnedVariantsAreChosenByLengthAndWidth) {
    int b1 = Parse(".MODEL B.1 NMOS (LEVEL=8 LMIN=1u LMAX=2u WMIN=1u WMAX=10u)");
    int b2 = Parse(".MODEL B.2 NMOS (LEVEL=8 LMIN=2u LMAX=5u WMIN=1u WMAX=10u)");
    Parse(".MODEL B.3 NMOS (LEVEL=8 LMIN=5u LMAX=9u WMIN=1u)");          // no WMAX: not binned
    Parse(".MODEL BX NMOS (LEVEL=8 LMIN=5u LMAX=9u WMIN=1u WMAX=10u)");  // not a variant of B
    // A length of 2u fits both B.1 and B.2, as it is the upper limit of one and the lower limit of
    // the other; the earlier statement wins. At 7u only B.3 and BX would fit, and neither is a
    // binned variant of B. The last width, 20u, is beyond the 10u limit.
    struct Case {
        double l;
        double w;
        int row;
    } cases[] = {{3e-6, 5e-6, b2}, {2e-6, 5e-6, b1}, {7e-6, 5e-6, -1}, {3e-6, 20e-6, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindBinnedModelInScope(models, kModelBsim3N, 3, "B", c.l, c.w), c.row) << c.l << " " << c.w;
    EXPECT_EQ(models->ModelStatements.Entries[b1].BinLevel, 8);
    EXPECT_EQ(models->Notes.Count, 0);

    // From a library: the candidates are logged and the one that fits is brought in.
    WriteLibrary("BIN.LBR",
                 {
                     {kModelBsim3N, "C.1", "", {{"LMIN", 1e-6}, {"LMAX", 2e-6}, {"WMIN", 1e-6}, {"WMAX", 1e-5}}},
                     {kModelBsim3N, "C.2", "", {{"LMIN", 2e-6}, {"LMAX", 5e-6}, {"WMIN", 1e-6}, {"WMAX", 1e-5}}},
                 });
    ASSERT_EQ(AddLibraryFile(models, "BIN.LBR", 0, nullptr, false), 0);
    std::vector<std::string> log;
    // The part asks for NMOS while the library holds its models as kModelBsim3N, so the search has
    // to treat that type as a kind of NMOS.
    int row = FindPartBinnedModel(models, kModelNmos, 2, "C", 3e-6, 2e-6, &log);
    ASSERT_GE(row, 0);
    EXPECT_STREQ(models->ModelStatements.Entries[row].Name, "C.2");
    EXPECT_EQ(models->ModelStatements.Entries[row].LevelType, kModelBsim3N);
    // C.1 is logged although a length of 3u is above its LMAX of 2u: the log holds the candidates
    // examined, not just the one chosen.
    ASSERT_EQ(log.size(), 2u);
    // rfind with start 0 tests the beginning alone, since the line ends with a path in the
    // temporary folder.
    EXPECT_EQ(log[0].rfind("Found C.1 LEVEL=8 LMIN=1e-06 LMAX=2e-06 WMIN=1e-06 MAX=1e-05 in ", 0), 0u) << log[0];
}

// The index contents come from a file: a damaged block ends the walk.
TEST_F(LookupTest, IndexRecordsAreWalkedWithinBounds) {
    std::string lbr = WriteLibrary("IDX.LBR", {{kModelDiode, "DIDX", "", {{"N", 1.9}}}});
    // Texts in an index are a 16-bit length followed by the characters, with no closing zero.
    auto counted = [](std::string& out, const std::string& text) {
        int16_t n = static_cast<int16_t>(text.size());
        out.append(reinterpret_cast<const char*>(&n), 2);
        out += text;
    };
    auto i32 = [](std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    std::string index;
    // The block starts with the number of records, here five: two files and three items in them.
    // The two version bytes that begin an index file on disk are not part of what FakeLibraryIndex
    // hands over.
    i32(index, 5);
    index += '\x03';
    i32(index, 0);
    counted(index, lbr);
    index += '\0';
    // An item belongs to the file record before it. In a binary library a model record is just a
    // name and a type.
    index += '\x14';
    counted(index, "DIDX");
    index += '\x01';
    index += '\x02';
    i32(index, 0);
    counted(index, "/lib/amps.lib");
    index += '\0';
    index += '\x15';
    counted(index, "AMP");
    // The position of the subcircuit in its file, which the search returns unchanged. The file
    // /lib/amps.lib is never opened for it.
    i32(index, 1234);
    i32(index, 40);
    index += '\x14';
    counted(index, "DTEXT");
    index += '\x01';
    // A model of a text library carries two more numbers than one of a binary library, so the walk
    // must know the kind of the current file to find where the next record begins.
    i32(index, 99);
    i32(index, 3);

    FakeLibraryIndex indexFiles;
    ScopedPort<LibraryIndexes> indexPort(InstallLibraryIndexes, &indexFiles);
    std::ofstream(Path("NOM.LIB")) << "* master\r\n";
    // A cut of 12 bytes leaves the count, the head of the first record and a single character of
    // its path, while the stored length promises the rest. A result of -2 stands for a valid row
    // whose number is not fixed in advance.
    struct Case {
        const char* what;
        size_t cut;  // bytes of the index kept
        int mode;
        const char* name;
        long result;
    } cases[] = {
        {"a subcircuit gives its position", std::string::npos, kFindSubcircuit, "AMP", 1234},
        {"a model of a text library waits for the text reader", std::string::npos, kFindModel, "DTEXT", -1},
        {"a file among the indexed files", std::string::npos, kFindIndexedFile, "/lib/amps.lib", 0},
        {"a cut record", 40, kFindSubcircuit, "AMP", -1},
        {"a cut text", 12, kFindIndexedFile, "/lib/amps.lib", -1},
        {"a binary model is brought in", std::string::npos, kFindModel, "DIDX", -2},
    };
    for (const Case& c : cases) {
        indexFiles.contents = index.substr(0, c.cut);
        // A fresh list entry makes the next search load the index again; the old entry would still
        // hold the bytes of the case before.
        ClearLibraryList(models, 0);
        ASSERT_EQ(AddLibraryFile(models, "NOM.LIB", 0, nullptr, false), 0);
        char buffer[300] = "";
        LibrarySearch search;
        search.type = kModelDiode;
        search.mode = c.mode;
        search.name = c.name;
        search.buffer = buffer;
        search.bufferSize = sizeof buffer;
        long result = FindInLibraries(models, search);
        if (c.result == -2) {
            ASSERT_GE(result, 0) << c.what;
            EXPECT_STREQ(models->ModelStatements.Entries[result].Name, "DIDX");
        } else {
            EXPECT_EQ(result, c.result) << c.what;
        }
        if (c.result == 1234) {
            EXPECT_STREQ(buffer, "/lib/amps.lib");
        }
    }
    // An unknown record kind ends the search.
    indexFiles.contents = index;
    // Byte 4, right after the count, is the kind of the first record. The length of an unknown
    // record cannot be known, so the walk cannot step over it to reach DIDX.
    indexFiles.contents[4] = '\x63';
    ClearLibraryList(models, 0);
    ASSERT_EQ(AddLibraryFile(models, "NOM.LIB", 0, nullptr, false), 0);
    LibrarySearch search;
    search.type = kModelDiode;
    search.name = "DIDX";
    EXPECT_EQ(FindInLibraries(models, search), -1);
}

// Exact-name searches read each loaded index's model names once: a name an
// index lacks goes on to the next library, or ends the search where the walk
// would have ended it; each case's new list loads its indexes afresh.
TEST_F(LookupTest, ExactNameSearchesFollowTheIndexesModelNames) {
    std::string first = WriteLibrary("ONE.LBR", {{kModelDiode, "DONE", "", {{"N", 1.1}}}});
    std::string second = WriteLibrary("TWO.LBR", {{kModelDiode, "DTWO", "", {{"N", 1.2}}}});
    auto counted = [](std::string& out, const std::string& text) {
        int16_t n = static_cast<int16_t>(text.size());
        out.append(reinterpret_cast<const char*>(&n), 2);
        out += text;
    };
    // A binary library's file record and its one model record, of `type`.
    auto index = [&](const std::string& lbr, const char* name, char type, bool unknownAfter) {
        std::string out;
        // The extra record is counted too, so the walk reaches it as an announced record and does
        // not simply stop before it.
        const int32_t count = unknownAfter ? 3 : 2;
        out.append(reinterpret_cast<const char*>(&count), 4);
        out += '\x03';
        out.append(4, '\0');
        counted(out, lbr);
        out += '\0';
        out += '\x14';
        counted(out, name);
        out += type;
        if (unknownAfter) out += '\x63';
        return out;
    };
    FakeLibraryIndex indexFiles;
    ScopedPort<LibraryIndexes> indexPort(InstallLibraryIndexes, &indexFiles);
    // The text files exist so that AddLibraryFile accepts them. Their models come from the faked
    // indexes, which point to the binary libraries.
    std::ofstream(Path("ONE.LIB")) << "* one\r\n";
    std::ofstream(Path("TWO.LIB")) << "* two\r\n";
    // In the third case the first index lists DTWO under another type, and the search must go on
    // to the second library. In the fourth the unknown record stops the whole search, although the
    // second index does hold DTWO.
    struct Case {
        const char* what;
        std::string firstIndex;
        const char* name;
        const char* found;  // the model brought in, or null
    } cases[] = {
        {"the first library's model", index(first, "DONE", '\x01', false), "DONE", "DONE"},
        {"a name the first lacks is found in the second", index(first, "DONE", '\x01', false), "DTWO", "DTWO"},
        {"the name under another type is no match", index(first, "DTWO", '\x02', false), "DTWO", "DTWO"},
        {"an unknown record ends the search before the second", index(first, "DONE", '\x01', true), "DTWO", nullptr},
        {"a name before the unknown record is found", index(first, "DONE", '\x01', true), "DONE", "DONE"},
        {"no library names it", index(first, "DONE", '\x01', false), "DNONE", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        models->ModelStatements.Clear();  // a model already brought in is not brought in again
        ClearLibraryList(models, 0);
        indexFiles.byPath.clear();
        // The key is compared with the end of the entry's path, so the two libraries get different
        // indexes without the full path being given.
        indexFiles.byPath["ONE.LIB"] = c.firstIndex;
        indexFiles.byPath["TWO.LIB"] = index(second, "DTWO", '\x01', false);
        ASSERT_EQ(AddLibraryFile(models, "ONE.LIB", 0, nullptr, false), 0);
        ASSERT_EQ(AddLibraryFile(models, "TWO.LIB", 0, nullptr, false), 0);
        // A name no library holds first: the case's search then reads the names kept from it.
        for (const char* name : {"DNONE", c.name}) {
            // Counted for each name, so that a miss can be shown to add no statement.
            const int statements = models->ModelStatements.Count;
            LibrarySearch search;
            search.type = kModelDiode;
            search.mode = kFindModel;
            search.name = name;
            const long row = FindInLibraries(models, search);
            // This compares pointers, not text. In the last case both names are DNONE, but `found`
            // is null there, so either outcome leads to the branch for a miss.
            if (name == c.name && c.found) {
                ASSERT_GE(row, 0);
                EXPECT_STREQ(models->ModelStatements.Entries[row].Name, c.found);
                // Searched again, the model brought in is the answer.
                const int broughtIn = models->ModelStatements.Count;
                // The same search object is used again, and `reported` has to stay false: meeting
                // the model a second time is not a duplicate definition.
                EXPECT_EQ(FindInLibraries(models, search), row) << LastMessageText();
                EXPECT_FALSE(search.reported);
                EXPECT_EQ(models->ModelStatements.Count, broughtIn);
            } else {
                EXPECT_EQ(row, -1) << name;
                EXPECT_EQ(models->ModelStatements.Count, statements);
            }
        }
    }
}

}  // namespace
