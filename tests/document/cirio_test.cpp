// Opening and saving circuit files: the temporary file and backup, failures
// that must leave the user's files alone, [Main], sections kept for owners that
// are not built, protected files and byte-exact round trips.
#include <gtest/gtest.h>

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/memory.h"
#include "core/port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/write_faults.h"
#include "platform/app.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/document/testlibraries.h"
#include "tests/support/tempdir.h"

namespace {

void cirio_Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool cirio_Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The names in a folder, sorted: what a save left behind.
std::vector<std::string> cirio_Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class cirio_Files : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCircuitDocument();
        ASSERT_TRUE(dir_.Valid());
    }
    std::string Path(const char* name) const { return dir_.Path() + "/" + name; }

    // Reads a file into a fresh document.
    int Read(CCirDoc* doc, const std::string& path, uint32_t flags = kLoadHidden | kLoadSilent) {
        CircuitFile file;
        file.loadFlags = flags;
        int code = ReadCircuitFile(doc, file, path.c_str(), true);
        file.Close();
        return code;
    }

    static SchematicObject* AddWire(CCirDoc* doc, int x, int page = 0) {
        SchematicObject* o = doc->NewSchematicObject();
        o->objectKind = kObjectWire;
        o->x1 = x;
        o->y1 = 10;
        o->x2 = x + 20;
        o->y2 = 10;
        o->page = page;
        return o;
    }

    twtest::TempDir dir_{"cirio"};
};

// The key lines a saved file holds for a section, each ended by CR LF.
std::string cirio_Section(const std::string& file, const std::string& name) {
    size_t at = file.find("[" + name + "]\r\n");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    size_t end = file.find("\r\n[", at);
    return file.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(cirio_Files, SavesThroughTemporaryFileAndKeepsOneBackup) {
    auto doc = std::make_unique<CCirDoc>();
    const std::string target = Path("a.cir");
    const std::string backup = target + "_bak";
    std::vector<std::string> saved;
    for (int save = 0; save < 3; ++save) {
        AddWire(doc.get(), 10 + 30 * save);  // each save's NLCnt differs
        doc->SetDirty(1);
        if (save == 2) {
            ASSERT_EQ(0, chmod(target.c_str(), 0640));
        }
        ASSERT_EQ(0, SaveCircuitFile(doc.get(), target.c_str(), kCirVersion801)) << save;
        EXPECT_EQ(0, doc->IsDirty());
        const std::vector<std::string> left =
            save == 0 ? std::vector<std::string>{"a.cir"} : std::vector<std::string>{"a.cir", "a.cir_bak"};
        EXPECT_EQ(cirio_Names(dir_.Path()), left);
        saved.push_back(twtest::ReadWholeFile(target));
        if (save == 0) {
            EXPECT_FALSE(cirio_Exists(backup));
        } else {
            EXPECT_EQ(saved[size_t(save) - 1], twtest::ReadWholeFile(backup)) << save;
        }
    }
    EXPECT_NE(saved[1], saved[2]);
    struct stat info;
    ASSERT_EQ(0, stat(target.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 0777u);  // the replaced file's permissions stay
    EXPECT_EQ(0u, saved[0].find("[Main]\r\nFileType=CIR\r\nVersion=8.01\r\nProgram=Tarnwick\r\n"));
    EXPECT_NE(std::string::npos, saved[2].find("NLCnt=3\r\n"));
}

// A save that cannot finish leaves the user's file and its backup as they
// were, removes what it created, reports a code and keeps the document unsaved.
TEST_F(cirio_Files, FailedSaveTouchesNeitherFileNorBackup) {
    struct Case {
        const char* what;
        const char* blocker;  // a folder put where the save needs a file
    };
    const std::vector<Case> cases = {
        {"backup cannot be replaced", "a.cir_bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = Path("a.cir");
        cirio_Write(target, "old file\r\n");
        const std::string blocker = Path(c.blocker);
        ASSERT_EQ(0, mkdir(blocker.c_str(), 0755));
        cirio_Write(blocker + "/keep", "x");  // a non-empty folder is never replaced
        auto doc = std::make_unique<CCirDoc>();
        AddWire(doc.get(), 10);
        doc->SetDirty(1);
        EXPECT_NE(0, SaveCircuitFile(doc.get(), target.c_str(), kCirVersion801));
        EXPECT_EQ("old file\r\n", twtest::ReadWholeFile(target));
        EXPECT_EQ("x", twtest::ReadWholeFile(blocker + "/keep"));
        EXPECT_EQ(1, doc->IsDirty());
        EXPECT_EQ(cirio_Names(dir_.Path()), (std::vector<std::string>{"a.cir", c.blocker}));
        std::string command = "rm -rf '" + blocker + "'";
        ASSERT_EQ(0, system(command.c_str()));
    }
}

TEST_F(cirio_Files, SaveIntoReadOnlyFolderLeavesFileAndBackup) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    const std::string folder = Path("ro");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const std::string target = folder + "/a.cir";
    cirio_Write(target, "old file\r\n");
    cirio_Write(target + "_bak", "old backup\r\n");
    ASSERT_EQ(0, chmod(folder.c_str(), 0555));
    auto doc = std::make_unique<CCirDoc>();
    doc->SetDirty(1);
    EXPECT_NE(0, SaveCircuitFile(doc.get(), target.c_str(), kCirVersion801));
    ASSERT_EQ(0, chmod(folder.c_str(), 0755));
    EXPECT_EQ("old file\r\n", twtest::ReadWholeFile(target));
    EXPECT_EQ("old backup\r\n", twtest::ReadWholeFile(target + "_bak"));
    EXPECT_EQ(1, doc->IsDirty());
}

// The read-only folder case as a root run meets it: the write itself fails
// (a full disk, an I/O error), injected through the file layer.
TEST_F(cirio_Files, FailedWriteLeavesFileAndBackupAndNamesTheCircuit) {
    const std::string target = Path("a.cir");
    cirio_Write(target, "old file\r\n");
    cirio_Write(target + "_bak", "old backup\r\n");
    auto doc = std::make_unique<CCirDoc>();
    AddWire(doc.get(), 10);
    doc->SetDirty(1);
    SetPendingText("/elsewhere/a.CNO");
    {
        twtest::FailingWrites full("/a.cir", kResultNoSpace);
        EXPECT_EQ(kResultWriteError, SaveCircuitFile(doc.get(), target.c_str(), kCirVersion801));
        EXPECT_EQ(1, full.failed);
    }
    EXPECT_STREQ(target.c_str(), PendingText());
    EXPECT_EQ("old file\r\n", twtest::ReadWholeFile(target));
    EXPECT_EQ("old backup\r\n", twtest::ReadWholeFile(target + "_bak"));
    EXPECT_EQ(cirio_Names(dir_.Path()), (std::vector<std::string>{"a.cir", "a.cir_bak"}));
    EXPECT_EQ(1, doc->IsDirty());
}

// A disk that fills up during the save, for real: the save runs where files
// cannot grow past 1 KB. The circuit, its backup and the folder stay as they
// were and the failure names the circuit.
TEST_F(cirio_Files, SaveOntoAFullDiskLeavesFileAndBackupAndNamesTheCircuit) {
    const std::string target = Path("a.cir");
    cirio_Write(target, "old file\r\n");
    cirio_Write(target + "_bak", "old backup\r\n");
    auto doc = std::make_unique<CCirDoc>();
    for (int i = 0; i < 200; ++i) AddWire(doc.get(), 10 + 30 * i);
    doc->SetDirty(1);
    const int result = twtest::RunWithFileSizeLimit(1024, [&] {
        const int code = SaveCircuitFile(doc.get(), target.c_str(), kCirVersion801);
        return code == kResultWriteError && target != PendingText() ? -3 : code;
    });
    EXPECT_EQ(kResultWriteError, result);
    EXPECT_EQ("old file\r\n", twtest::ReadWholeFile(target));
    EXPECT_EQ("old backup\r\n", twtest::ReadWholeFile(target + "_bak"));
    EXPECT_EQ(cirio_Names(dir_.Path()), (std::vector<std::string>{"a.cir", "a.cir_bak"}));
    // Without the limit the same save goes through.
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), target.c_str(), kCirVersion801));
    EXPECT_GT(twtest::ReadWholeFile(target).size(), 1024u);
}

// Two programs saving circuits in one folder at once: neither may take the
// other's scratch files. Names such a writer holds are left alone.
TEST_F(cirio_Files, SaveUsesScratchNamesOfItsOwn) {
    const std::string target = Path("a.cir");
    cirio_Write(target, "old file\r\n");
    const std::vector<std::string> others = {"a.cir$$TEMP$$", "a.cir_bak$$TEMP$$", "a.cir$$PLAIN$$"};
    for (const std::string& other : others) cirio_Write(Path(other.c_str()), "another writer's\r\n");
    auto doc = std::make_unique<CCirDoc>();
    AddWire(doc.get(), 10);
    doc->SetDirty(1);
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), target.c_str(), kCirVersion801));
    ASSERT_EQ(0, SaveProtectedCircuitFile(doc.get(), target.c_str(), "pw"));
    for (const std::string& other : others) EXPECT_EQ("another writer's\r\n", twtest::ReadWholeFile(Path(other.c_str())));
    std::vector<std::string> expected = {"a.cir", "a.cir_bak"};
    expected.insert(expected.end(), others.begin(), others.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cirio_Names(dir_.Path()), expected);
}

// A circuit named through a symbolic link is saved into the file the link
// names: the link stays a link, the file keeps its mode, the backup holds the
// old text.
TEST_F(cirio_Files, SaveThroughLinkKeepsLinkModeAndBackup) {
    const std::string real = Path("real.cir");
    cirio_Write(real, "old file\r\n");
    ASSERT_EQ(0, chmod(real.c_str(), 0600));
    const std::string link = Path("link.cir");
    ASSERT_EQ(0, symlink("real.cir", link.c_str()));
    auto doc = std::make_unique<CCirDoc>();
    AddWire(doc.get(), 10);
    doc->SetDirty(1);
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), link.c_str(), kCirVersion801));
    struct stat info;
    ASSERT_EQ(0, lstat(link.c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(0, stat(real.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 07777u);
    EXPECT_EQ(0u, twtest::ReadWholeFile(link).find("[Main]"));
    EXPECT_EQ("old file\r\n", twtest::ReadWholeFile(real + "_bak"));
    EXPECT_EQ(0, doc->IsDirty());
}

TEST_F(cirio_Files, SaveIntoMissingFolderFails) {
    auto doc = std::make_unique<CCirDoc>();
    doc->SetDirty(1);
    EXPECT_NE(0, SaveCircuitFile(doc.get(), Path("none/a.cir").c_str(), kCirVersion801));
    EXPECT_EQ(1, doc->IsDirty());
}

TEST_F(cirio_Files, MainFileTypeDecidesByItsLastLine) {
    struct Case {
        const char* lines;
        int result;
    };
    const std::vector<Case> cases = {
        {"FileType=CIR\r\n", 0},
        {"FileType=tw5.cir\n", 0},
        {"FileType=TXT\r\n", 15009},
        {"", 15009},
        {"FileType=CIR\r\nFileType=XYZ\r\n", 15009},
        {"FileType=XYZ\r\nFileType=CIR\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string path = Path("m.cir");
        cirio_Write(path, std::string("[Main]\r\n") + c.lines + "Version=8.01\r\nScreen=1,1\r\n");
        auto doc = std::make_unique<CCirDoc>();
        EXPECT_EQ(c.result, Read(doc.get(), path));
    }
}

TEST_F(cirio_Files, OldVersionMainKeys) {
    auto doc = std::make_unique<CCirDoc>();
    const std::string path = Path("v.cir");
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), path.c_str(), kCirVersion520));
    const std::string main = cirio_Section(twtest::ReadWholeFile(path), "Main");
    EXPECT_EQ(0u, main.find("FileType=CIR\r\nVersion=5.20\r\nProgram=Tarnwick V\r\nScreen="));
    EXPECT_NE(std::string::npos, main.find("\r\nTW5Version=2.0\r\n"));
    EXPECT_EQ(std::string::npos, main.find("TARNVersion"));
}

// Sections of subsystems that are not built come back exactly as they were,
// byte 254 inside values, comments and repeated sections included; a section
// nobody knows is dropped as if absent.
TEST_F(cirio_Files, SectionsOfMissingOwnersSurviveOpenAndSave) {
    const std::string watch = "Expr=V(1)\r\n;kept comment\r\nNote=line one\xfeline two\r\n";
    const std::string sens = "Out=V(2)\r\n";
    const std::string text = "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\nScreen=1,1\r\n\r\n[Watch]\r\n" + watch +
                             "\r\n[Bogus]\r\nX=1\r\n\r\n[SENS]\r\n" + sens + "\r\n[watch]\r\nExpr=V(3)\r\n";
    const std::string path = Path("k.cir");
    cirio_Write(path, text);
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, Read(doc.get(), path));
    EXPECT_EQ(2, CountKeptSections(doc.get(), kSecWatch));
    EXPECT_EQ(1, CountKeptSections(doc.get(), kSecSENS));
    EXPECT_EQ(1, doc->PageCount());

    const std::string saved = Path("k2.cir");
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), saved.c_str(), kCirVersion801));
    const std::string out = twtest::ReadWholeFile(saved);
    EXPECT_NE(std::string::npos, out.find("[Watch]\r\n" + watch + "\r\n[Watch]\r\nExpr=V(3)\r\n"));
    EXPECT_NE(std::string::npos, out.find("[SENS]\r\n" + sens));
    EXPECT_EQ(std::string::npos, out.find("Bogus"));
    // Write order: Watch before SENS whatever the order read.
    EXPECT_LT(out.find("[Watch]"), out.find("[SENS]"));
}

// Saves, reads back and saves again: the two files must be the same bytes.
void cirio_ExpectRoundTrip(CCirDoc* doc, const std::string& first, const std::string& second) {
    ASSERT_EQ(0, SaveCircuitFile(doc, first.c_str(), kCirVersion801));
    auto copy = std::make_unique<CCirDoc>();
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent;
    ASSERT_EQ(0, ReadCircuitFile(copy.get(), file, first.c_str(), true));
    file.Close();
    ASSERT_EQ(0, SaveCircuitFile(copy.get(), second.c_str(), kCirVersion801));
    EXPECT_EQ(twtest::ReadWholeFile(first), twtest::ReadWholeFile(second));
    if (getenv("CIRIO_DUMP")) printf("%s\n", twtest::ReadWholeFile(first).c_str());
}

size_t cirio_Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(cirio_Files, CircuitBuiltInCodeRoundTripsByteIdentical) {
    twtest::TestLibraries libraries;
    ScopedPort<ComponentLookupPort> installed(InstallComponentLookup, &libraries);
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_GE(doc->AppendPage(kPageSchematic, "Second"), 0);
    for (int i = 0; i < doc->PageCount(); ++i) {
        if (doc->PageKind(i) == kPageText) SetString(&doc->Page(i)->storedText, ".tran 1n 1u\r\n* two lines");
    }
    const struct {
        const char* def;
        int type;
        int x, y, page;
        const char* part;
        const char* value;
    } parts[] = {
        {"Resistor", 2, 100, 100, 0, "R1", "1k"},
        {"Capacitor", 4, 200, 100, 0, "C1", "10n"},
        {"Resistor", 2, 150, 300, 4, "R2", "2.2k"},  // on the page named Second
    };
    for (const auto& p : parts) {
        SchematicObject* o = doc->NewSchematicObject();
        ASSERT_NE(o, nullptr);
        o->objectKind = kObjectComponent;
        o->definition = libraries.Def(p.def, p.type);
        o->x1 = p.x;
        o->y1 = p.y;
        o->page = p.page;
        ASSERT_NE(SetAttribute(doc.get(), o, kAttrPart, p.part), nullptr);
        ASSERT_NE(SetAttribute(doc.get(), o, kAttrValue, p.value), nullptr);
    }
    AddWire(doc.get(), 100);
    AddWire(doc.get(), 40, 4);
    SchematicObject* line = doc->NewSchematicObject();
    line->objectKind = kObjectGraphic;
    line->graphicType = 1;
    line->x1 = 10;
    line->y1 = 10;
    line->x2 = 90;
    line->y2 = 50;
    line->page = 0;
    GridTextObject* text = doc->NewGridText();
    SetString(&text->text, "Gain stage\r\nsecond line");
    text->x = 300;
    text->y = 40;
    GridTextObject* flag = doc->NewGridText();
    SetString(&flag->text, "OUT");
    flag->flags = kGridTextIsFlag;
    flag->x = 220;
    flag->y = 100;
    cirio_ExpectRoundTrip(doc.get(), Path("r1.cir"), Path("r2.cir"));
    const std::string saved = twtest::ReadWholeFile(Path("r1.cir"));
    EXPECT_EQ(3u, cirio_Count(saved, "[Comp]\r\n"));
    EXPECT_EQ(6u, cirio_Count(saved, "[Attr]\r\n"));
    EXPECT_EQ(2u, cirio_Count(saved, "[Wire]\r\n"));
    EXPECT_EQ(1u, cirio_Count(saved, "[Object]\r\n"));
    EXPECT_EQ(1u, cirio_Count(saved, "[Grid Text]\r\n"));
    EXPECT_EQ(1u, cirio_Count(saved, "[Flag]\r\n"));
    EXPECT_EQ(5u, cirio_Count(saved, "[Page]\r\n"));
    EXPECT_EQ(2u, cirio_Count(saved, "[Text Area]\r\n"));
}

// A hand-written file with every section of the current version, those kept
// for owners that are not built included, reads and saves to the same bytes.
TEST_F(cirio_Files, EverySectionFileRoundTripsByteIdentical) {
    twtest::TestLibraries libraries;
    ScopedPort<ComponentLookupPort> installed(InstallComponentLookup, &libraries);
    libraries.Def("Resistor", 2);
    libraries.Def("Capacitor", 4);
    const char* fixture = getenv("CIRIO_FIXTURE");
    std::string original = twtest::ReadWholeFile(fixture ? fixture : TW_SOURCE_DIR "/tests/data/circuit/every_section.cir");
    ASSERT_FALSE(original.empty());
    // The file is written with this display's screen size; give the fixture
    // the same one, so that its window placements are kept as well.
    auto blank = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, SaveCircuitFile(blank.get(), Path("blank.cir").c_str(), kCirVersion801));
    const std::string blankText = twtest::ReadWholeFile(Path("blank.cir"));
    const size_t mine = blankText.find("Screen=");
    const size_t theirs = original.find("Screen=");
    ASSERT_NE(std::string::npos, theirs);
    original.replace(theirs, original.find("\r\n", theirs) - theirs,
                     blankText.substr(mine, blankText.find("\r\n", mine) - mine));
    const std::string source = Path("every.cir");
    cirio_Write(source, original);

    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, Read(doc.get(), source));
    const std::string saved = Path("e.cir");
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), saved.c_str(), kCirVersion801));
    if (fixture) cirio_Write(std::string(fixture) + ".out", twtest::ReadWholeFile(saved));
    EXPECT_EQ(original, twtest::ReadWholeFile(saved));
    for (int section = 1; section < kCircuitSectionCount; ++section) {
        // Older versions only.
        if (section == kSecFontAndColor || section == kSecWindowPlacement || section == kSecPrinter ||
            section == kSecDSP || section == kSecAnalysis) {
            continue;
        }
        EXPECT_NE(std::string::npos, original.find(std::string("[") + CircuitSectionName(section) + "]\r\n"))
            << CircuitSectionName(section);
    }
}

// Sections may come in any order: moving the pages, texts and kept sections
// in front of the objects reads to the same circuit.
TEST_F(cirio_Files, SectionOrderDoesNotMatterWhenReading) {
    twtest::TestLibraries libraries;
    ScopedPort<ComponentLookupPort> installed(InstallComponentLookup, &libraries);
    libraries.Def("Resistor", 2);
    libraries.Def("Capacitor", 4);
    const std::string canonical = Path("c.cir");
    {
        auto doc = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read(doc.get(), TW_SOURCE_DIR "/tests/data/circuit/every_section.cir"));
        ASSERT_EQ(0, SaveCircuitFile(doc.get(), canonical.c_str(), kCirVersion801));
    }
    const std::string text = twtest::ReadWholeFile(canonical);
    std::vector<std::string> sections;
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find("\r\n\r\n[", at);
        size_t end = next == std::string::npos ? text.size() : next + 4;
        sections.push_back(text.substr(at, end - at));
        at = end;
    }
    ASSERT_GT(sections.size(), 10u);
    std::string moved = sections[0];  // Main stays first
    std::string rest;
    for (size_t i = 1; i < sections.size(); ++i) {
        std::string section = sections[i];
        if (section.back() != '\n') section += "\r\n\r\n";
        const bool early = section.rfind("[Page]", 0) == 0 || section.rfind("[Text Area]", 0) == 0 ||
                           section.rfind("[Watch]", 0) == 0 || section.rfind("[SENS]", 0) == 0 ||
                           section.rfind("[BOM]", 0) == 0 || section.rfind("[Node Offsets]", 0) == 0;
        (early ? moved : rest) += section;
    }
    const std::string shuffled = Path("shuffled.cir");
    cirio_Write(shuffled, moved + rest);
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, Read(doc.get(), shuffled));
    const std::string saved = Path("s.cir");
    ASSERT_EQ(0, SaveCircuitFile(doc.get(), saved.c_str(), kCirVersion801));
    EXPECT_EQ(text, twtest::ReadWholeFile(saved));
}

// Objects on a page beyond the Page sections read still get their page.
TEST_F(cirio_Files, PageCountCoversEveryObject) {
    const std::string path = Path("p.cir");
    cirio_Write(path, "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\n");
    auto doc = std::make_unique<CCirDoc>();
    AddWire(doc.get(), 10, 5);
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent;
    ASSERT_EQ(0, file.OpenText(path.c_str()));
    char first[51];
    ASSERT_EQ(0, file.ReadLine(first, sizeof first));
    ASSERT_EQ(0, SerializeMainSection(file));
    EXPECT_EQ(0, ReadCircuitSections(doc.get(), file));
    file.Close();
    EXPECT_EQ(6, doc->PageCount());
    EXPECT_EQ(kPageSchematic, doc->PageKind(5));
}

// The circuit's zoom ("Scale" of [Schematic]) is its own: the panes' scales of
// the pages read before or after it do not replace it, so a save with no edits
// writes the file it read.
TEST_F(cirio_Files, TheCircuitZoomSurvivesTheScalesOfItsPages) {
    auto doc = std::make_unique<CCirDoc>();
    doc->fonts.zoom = 0.5;
    cirio_ExpectRoundTrip(doc.get(), Path("z1.cir"), Path("z2.cir"));
    const std::string saved = twtest::ReadWholeFile(Path("z1.cir"));
    EXPECT_NE(std::string::npos, cirio_Section(saved, "Schematic").find("\r\nScale=0.5\r\n"));
    EXPECT_NE(std::string::npos, saved.find("Scale 0=1\r\n"));
    // [Schematic] moved behind the pages reads to the same zoom.
    const size_t begin = saved.find("[Schematic]\r\n");
    ASSERT_NE(std::string::npos, begin);
    const size_t end = saved.find("\r\n[", begin) + 2;
    std::string moved = saved;
    const std::string section = moved.substr(begin, end - begin);
    moved.erase(begin, end - begin);
    moved += section;
    const struct {
        const char* order;
        const std::string& text;
    } files[] = {{"as saved", saved}, {"schematic last", moved}};
    for (const auto& f : files) {
        cirio_Write(Path("z3.cir"), f.text);
        auto copy = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, Read(copy.get(), Path("z3.cir")));
        EXPECT_EQ(0.5, copy->fonts.zoom) << f.order;
    }
}

// Window placements stored at another screen size are dropped; at the same
// size they are kept.
TEST_F(cirio_Files, PlacementsSurviveOnlyTheSameScreenSize) {
    auto blank = std::make_unique<CCirDoc>();
    const std::string saved = Path("s.cir");
    ASSERT_EQ(0, SaveCircuitFile(blank.get(), saved.c_str(), kCirVersion801));
    const std::string main = cirio_Section(twtest::ReadWholeFile(saved), "Main");
    const size_t at = main.find("Screen=");
    ASSERT_NE(std::string::npos, at);
    const std::string screen = main.substr(at, main.find("\r\n", at) - at);
    const struct {
        std::string screen;
        int32_t length;
    } cases[] = {{screen, kPlacementLength}, {"Screen=1,1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const std::string path = Path("s2.cir");
        cirio_Write(path, "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\n" + c.screen + "\r\n");
        auto doc = std::make_unique<CCirDoc>();
        doc->analysisPlacement.length = kPlacementLength;
        doc->fileSettings.windowPlacement.length = kPlacementLength;
        ASSERT_EQ(0, Read(doc.get(), path));
        EXPECT_EQ(c.length, doc->analysisPlacement.length);
        EXPECT_EQ(c.length, doc->fileSettings.windowPlacement.length);
    }
}

TEST_F(cirio_Files, HiddenOpenMakesListedDocumentWithoutAddedPages) {
    const std::string path = Path("h.cir");
    auto source = std::make_unique<CCirDoc>();
    AddWire(source.get(), 10);
    ASSERT_EQ(0, SaveCircuitFile(source.get(), path.c_str(), kCirVersion801));
    const int listed = DocumentList().count;
    int code = -1;
    CCirDoc* doc = OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadSilent | kLoadFullPath, &code);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(0, code);
    EXPECT_EQ(listed + 1, DocumentList().count);
    EXPECT_EQ(path, doc->PathName());
    EXPECT_STREQ("h.cir", doc->fileName);
    EXPECT_NE(0u, doc->flags & kDocFlagOpenedHidden);
    EXPECT_EQ(source->PageCount(), doc->PageCount());
    EXPECT_EQ(1, doc->objects.count);
    EXPECT_EQ(0, doc->IsDirty());
    doc->OnCloseDocument();

    // A file that is not there: no document is left behind.
    code = 0;
    EXPECT_EQ(nullptr, OpenCircuitDocument(Path("none.cir").c_str(), kLoadHidden | kLoadSilent | kLoadFullPath, &code));
    EXPECT_NE(0, code);
    EXPECT_EQ(listed, DocumentList().count);
}

// The message boxes an open shows, kept as their texts while it lives.
class cirio_Boxes final : public MessageWindows {
public:
    cirio_Boxes() : before_(&ReportWindows()) { InstallReportWindows(this); }
    ~cirio_Boxes() override { InstallReportWindows(before_); }
    cirio_Boxes(const cirio_Boxes&) = delete;
    cirio_Boxes& operator=(const cirio_Boxes&) = delete;
    platform::Window* ActiveWindow() override { return nullptr; }
    void ShowView(CMDIView*) override {}
    void Beep() override {}
    int ShowBox(MessageRecord& record) override {
        shown.emplace_back(record.text);
        return 0;
    }
    std::vector<std::string> shown;

private:
    MessageWindows* before_;
};

// A file cut short inside a line opens with a warning that names it; a whole
// file, and one cut at a line's end (which reads as a shorter circuit), open
// without one.
TEST_F(cirio_Files, AFileCutInsideALineOpensWithAWarningNamingIt) {
    auto source = std::make_unique<CCirDoc>();
    AddWire(source.get(), 10);
    AddWire(source.get(), 40);
    const std::string whole = Path("whole.cir");
    ASSERT_EQ(0, SaveCircuitFile(source.get(), whole.c_str(), kCirVersion801));
    const std::string text = twtest::ReadWholeFile(whole);
    const size_t middle = text.find("\r\n", text.size() / 2);
    ASSERT_NE(middle, std::string::npos);
    const struct {
        const char* name;
        std::string text;
        bool warned;
    } cases[] = {
        {"whole.cir", text, false},
        {"line-end.cir", text.substr(0, middle + 2), false},
        {"inside.cir", text.substr(0, middle - 3), true},
        {"no-line-end.cir", text.substr(0, text.find_last_not_of("\r\n") + 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        cirio_Write(path, c.text);
        int code = -1;
        cirio_Boxes boxes;
        CCirDoc* doc = OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadFullPath, &code);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(0, code);
        if (c.warned) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_NE(boxes.shown[0].find(path), std::string::npos) << boxes.shown[0];
            EXPECT_NE(boxes.shown[0].find("cut short"), std::string::npos) << boxes.shown[0];
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
        }
        doc->OnCloseDocument();
    }
}

// A NUL byte anywhere in a circuit file is damage: the file is not opened,
// and the message names the file and the line.
TEST_F(cirio_Files, AFileHoldingANulByteIsNotOpened) {
    auto source = std::make_unique<CCirDoc>();
    AddWire(source.get(), 10);
    const std::string path = Path("nul.cir");
    ASSERT_EQ(0, SaveCircuitFile(source.get(), path.c_str(), kCirVersion801));
    std::string text = twtest::ReadWholeFile(path);
    // Inside a line halfway through the file, past [Main].
    const size_t start = text.find("\r\n", text.size() / 2) + 2;
    ASSERT_LT(start + 1, text.size());
    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(start), '\n');
    text.insert(start + 1, 1, '\0');
    cirio_Write(path, text);
    const int listed = DocumentList().count;
    int code = 0;
    cirio_Boxes boxes;
    CCirDoc* doc = OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadFullPath, &code);
    EXPECT_EQ(doc, nullptr);
    EXPECT_NE(code, 0);
    EXPECT_EQ(listed, DocumentList().count);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find(path + ", line " + std::to_string(line)), std::string::npos) << boxes.shown[0];
    EXPECT_NE(boxes.shown[0].find("NUL byte"), std::string::npos) << boxes.shown[0];
}

TEST_F(cirio_Files, VisibleOpenReusesTheOpenDocument) {
    const std::string path = Path("v.cir");
    auto source = std::make_unique<CCirDoc>();
    source->SetPageCount(1);  // a file before Models and Info pages were added
    SetString(&source->Page(0)->name, "Main");
    ASSERT_EQ(0, SaveCircuitFile(source.get(), path.c_str(), kCirVersion801));
    platform::Application* app = platform::Application::Instance();
    ASSERT_NE(app, nullptr);
    platform::MainFrame host;
    ASSERT_TRUE(host.Create("Tarnwick", platform::Rect{0, 0, 900, 700}));
    app->SetMainWindow(&host);
    int code = -1;
    CCirDoc* doc = OpenCircuitDocument(path.c_str(), kLoadRestorePlacement | kLoadSilent | kLoadFullPath, &code);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(0, code);
    EXPECT_NE(doc->MainView(), nullptr);
    EXPECT_EQ(0, doc->untitled);
    EXPECT_GE(doc->GetFirstInfoPage(), 0);  // a visible open adds the Info page
    EXPECT_EQ(doc, OpenCircuitDocument(path.c_str(), kLoadRestorePlacement | kLoadSilent | kLoadFullPath, &code));
    EXPECT_EQ(0, code);

    // A hidden open (subcircuit expansion) sees the open circuit with its
    // unsaved edits, in a document of its own.
    AddWire(doc, 10);
    CCirDoc* hidden = OpenCircuitDocument(path.c_str(), 0x60A2, &code);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(0, code);
    EXPECT_NE(doc, hidden);
    EXPECT_EQ(nullptr, hidden->MainView());
    EXPECT_EQ(1, hidden->objects.count);
    EXPECT_EQ(path, hidden->PathName());
    EXPECT_STREQ("v.cir", hidden->fileName);
    hidden->OnCloseDocument();
    doc->SetDirty(0);
    doc->OnCloseDocument();
    app->SetMainWindow(nullptr);
}

// Answers the password prompt with `answer`.
struct cirio_Password final : PasswordPromptPort {
    std::string answer;
    bool AskPassword(char* out, size_t size) override {
        snprintf(out, size, "%s", answer.c_str());
        return true;
    }
};

// The circuit's text is scrambled before anything reaches the disk: the one
// file written on the way is the scrambled one, so no readable copy ever
// stands beside it, not even one a crash in mid-save would leave behind.
TEST_F(cirio_Files, ProtectedSaveWritesNoReadableCopy) {
    auto doc = std::make_unique<CCirDoc>();
    AddWire(doc.get(), 10);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) GTEST_SKIP() << "no file watching here";
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CLOSE_WRITE), 0);
    const std::string path = Path("p.cir");
    ASSERT_EQ(0, SaveProtectedCircuitFile(doc.get(), path.c_str(), "secret"));
    std::vector<std::string> written;
    alignas(inotify_event) char events[8192];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len) written.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    ASSERT_EQ(1u, written.size());
    EXPECT_EQ(0u, written[0].rfind("p.cir.", 0)) << written[0];
    EXPECT_EQ(cirio_Names(dir_.Path()), std::vector<std::string>{"p.cir"});
    const std::string bytes = twtest::ReadWholeFile(path);
    EXPECT_EQ(std::string::npos, bytes.find("[Main]"));
    EXPECT_EQ(std::string::npos, bytes.find("Wire"));
}

// A password longer than the file can hold is refused before anything is
// written.
TEST_F(cirio_Files, OverlongProtectionPasswordWritesNothing) {
    auto doc = std::make_unique<CCirDoc>();
    const std::string path = Path("p.cir");
    EXPECT_EQ(kResultBadFormat, SaveProtectedCircuitFile(doc.get(), path.c_str(), std::string(27, 'k').c_str()));
    EXPECT_TRUE(cirio_Names(dir_.Path()).empty());
}

TEST_F(cirio_Files, ProtectedFileOpensHiddenAndRefusesWrongPassword) {
    auto doc = std::make_unique<CCirDoc>();
    AddWire(doc.get(), 10);
    const std::string path = Path("p.cir");
    ASSERT_EQ(0, SaveProtectedCircuitFile(doc.get(), path.c_str(), "secret"));
    EXPECT_EQ(0, twtest::ReadWholeFile(path).compare(0, 4, std::string("CRP\0", 4)));

    auto hidden = std::make_unique<CCirDoc>();
    EXPECT_EQ(0, Read(hidden.get(), path));
    EXPECT_EQ(1, hidden->protectedFile);

    cirio_Password prompt;
    ScopedPort<PasswordPromptPort> installed(InstallPasswordPrompt, &prompt);
    prompt.answer = "guess";
    auto wrong = std::make_unique<CCirDoc>();
    EXPECT_EQ(13509, Read(wrong.get(), path, kLoadSilent));

    prompt.answer = "SECRET";  // passwords compare without case
    auto right = std::make_unique<CCirDoc>();
    EXPECT_EQ(0, Read(right.get(), path, kLoadSilent));
    EXPECT_EQ(0, right->protectedFile);
}

}  // namespace
