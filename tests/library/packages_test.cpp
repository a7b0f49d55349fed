/*
 * Runs the package file code against files written into a test folder: text goes in through the
 * reader, the resulting `Packages()` entries are checked, and several tests write the entries out
 * and compare the text. The component library is set up before any package text is read, because a
 * `Comp=` line is linked to a definition by name during reading. The package table is global, so
 * the tests empty it around themselves. Later tests cover damaged files, files changed on disk,
 * and the lookup from a placed part to its packages and gates. The last test does the round trip
 * on the shipped library.
 */
#include "library/packages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/filestream.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/ctdoc.h"
#include "document/partnames.h"
#include "library/component_file.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace {

using libtest::LibraryTest;

// Supplies two definitions for packages to link to. Their pin counts matter to the expected
// values: the diode has 2 pins and the opamp 5, so a package of opamps starts a new gate every 5
// rows.
class PackageTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        FreePackageTable();
        ComponentLibrary* library = ComponentLibraryAt(AddLibrary(Path("parts.cmp").c_str()));
        diode_ = Define(library, "Diode", 0, "Box", {{0, 0}, {4, 0}});
        opamp_ = Define(library, "Opamp", 0, "Opamp", {{0, 0}, {0, 2}, {3, 4}, {6, 1}, {3, -2}});
        // Has to follow both `Define` calls so that the index covers them.
        library->BuildNameIndex(false);
    }
    void TearDown() override {
        FreePackageTable();
        LibraryTest::TearDown();
    }

    // The file of that text, registered and read.
    PackageFile& Read(const std::string& text, const char* name = "test.pkg") {
        // Registering a path that is already in the table gives back its old index, so a second
        // `Read` under the same name reloads the same entry. The returned reference belongs to the
        // table and must not be used after `FreePackageTable`. The check is an `EXPECT` because an
        // `ASSERT` cannot be used in a function that returns a value.
        Write(name, text);
        const int index = AddPackageFile(Path(name).c_str());
        EXPECT_EQ(ReadPackageFile(*Packages().At(index)), 0);
        return *Packages().At(index);
    }
    // Binary mode keeps line ends as given, which the carriage return test and the exact layout
    // comparisons need. The temporary stream closes at the end of the statement, so the text is on
    // disk before anything reads it.
    void Write(const char* name, const std::string& text) { std::ofstream(Path(name), std::ios::binary) << text; }
    std::string Contents(const char* name) {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The count stays 2 however many packages the body holds. A test that checks reported messages
    // needs a head with a matching count, as the damage test builds for itself.
    static std::string Header(const char* version = "2.00") {
        return std::string("[Main]\nFileType=PKG\nVersion=") + version + "\nProgram=Tarnwick\nCount=2\n\n[Data]\n";
    }

    ComponentDef* diode_ = nullptr;
    ComponentDef* opamp_ = nullptr;
};

TEST_F(PackageTest, PinRowsReadAsTheFileSaysAndWriteBackTheSame) {
    struct Case {
        const char* line;
        bool complex;
        int row;
        int componentPin;
        char gate;
        const char* pcbPin;
        const char* pcbPinSaved = nullptr;  // when saving changes it
    };
    // The number after P is the zero-based row, and the first value is the component pin, with NC#
    // stored as -1. In a plain package the second value is the board pin name; in a complex one it
    // is the gate and the name comes third. A missing or empty name becomes the row number plus
    // one, so P3 gives "4".
    const Case cases[] = {
        {"P0=0", false, 0, 0, 0, "1"},
        {"P1=1,A1", false, 1, 1, 0, "A1"},
        {"P3=NC#", false, 3, -1, 0, "4"},
        {"P0=01,01", false, 0, 1, 0, "01", "1"},  // "01" on row 0 is the default name, not written
        {"P2=nc#,", false, 2, -1, 0, "3"},
        {"P0=0,A", true, 0, 0, 'A', "1"},
        {"P7=NC#,*,GND", true, 7, -1, '*', "GND"},
        {"P4=3,B,", true, 4, 3, 'B', "5"},
        {"P6=1,,Q7", true, 6, 1, 0, "Q7"},  // a gate not yet set keeps the name
        {"P5=2,C,X y", true, 5, 2, 'C', "X"},  // text after a blank is not part of the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PackageFile& file = Read(Header() + "M=DIP8\n" + (c.complex ? "C=Yes\n" : "") + "PinCnt=8\nComp=Opamp\n" +
                                 c.line + "\n");
        ASSERT_EQ(file.packages.size(), 1u);
        const Package& p = *file.packages[0];
        EXPECT_EQ(p.complex, c.complex);
        EXPECT_EQ(p.component, opamp_);
        const PackagePinRow& row = p.pins[size_t(c.row)];
        EXPECT_EQ(row.componentPin, c.componentPin);
        EXPECT_EQ(row.gate, c.gate);
        EXPECT_EQ(row.pcbPin, c.pcbPin);

        // Written and read again, the row is the same.
        ASSERT_EQ(WritePackageFile(file), 0);
        // `Contents` is fully read into a string before `Read` truncates the file. The path is
        // already registered, so `again` is the same entry as `file` with its packages replaced;
        // `p` and `row` must not be used from here on.
        PackageFile& again = Read(Contents("test.pkg"));
        const PackagePinRow& back = again.packages[0]->pins[size_t(c.row)];
        EXPECT_EQ(back.componentPin, c.componentPin);
        EXPECT_EQ(back.gate, c.gate);
        EXPECT_EQ(back.pcbPin, c.pcbPinSaved ? c.pcbPinSaved : c.pcbPin);
        // Each case starts from an empty table.
        FreePackageTable();
    }
}

TEST_F(PackageTest, WritesTheFileLayout) {
    // The first package mixes the case of its keywords and values and gives 3 of its 8 rows. The
    // second has no name and a component that no library holds.
    PackageFile& file = Read(Header() + "M=DIP 8\nAccel=DIP8A\nPADS=D8\nC=yes\nDEFAULT=YES\nO=VSUB\nPinCnt=8\nComp=OPAMP\n"
                                        "P0=0,A\nP1=1,A,01\nP7=NC#,*,GND\n\nM\nPinCnt=2\nComp=Missing\nP1=1,A1\n");
    ASSERT_EQ(file.packages.size(), 2u);
    EXPECT_EQ(file.packages[0]->name, "DIP") << "a value ends at its first blank";
    EXPECT_STREQ(file.packages[0]->FormatName(PcbFormat::kAccel), "DIP8A");
    EXPECT_STREQ(file.packages[0]->FormatName(PcbFormat::kOrCad), "DIP") << "an empty format name falls back";
    EXPECT_EQ(file.packages[1]->ListText(), "Missing No name");
    EXPECT_EQ(file.packages[1]->component, nullptr);
    ASSERT_EQ(WritePackageFile(file), 0);
    // A linked component is written under its definition's name, so OPAMP becomes Opamp, while an
    // unlinked one keeps the name that was read. Rows absent from the input come out as pin 0,
    // with a trailing comma in the complex package for the unset gate. Names equal to the row's
    // default are dropped: "01" survives on row 1, whose default is 2, though it would be dropped
    // on row 0.
    EXPECT_EQ(Contents("test.pkg"),
              "[Main]\nFileType=PKG\nVersion=2.00\nProgram=Tarnwick\nCount=2\n\n[Data]\n"
              "M=DIP\nAccel=DIP8A\nPADS=D8\nC=Yes\nDEFAULT=Yes\nO=VSUB\nPinCnt=8\nComp=Opamp\n"
              "P0=0,A\nP1=1,A,01\nP2=0,\nP3=0,\nP4=0,\nP5=0,\nP6=0,\nP7=NC#,*,GND\n\n"
              "M\nPinCnt=2\nComp=Missing\nP0=0\nP1=1,A1\n\n");
}

TEST_F(PackageTest, LinesOutOfPlaceAreIgnored) {
    // A count of 2 allows rows 0 and 1, so P2 and P-1 fall outside. The upper-case COMP after the
    // rows still makes the link, so neither its case nor its place below them matters.
    PackageFile& file = Read(Header() +
                             "Comp=Diode\nP0=1\n"          // before any package
                             "M=DO35\nP0=1,K\nPinCnt=2\n"  // a row before the count
                             "P2=1\nP-1=1\nP1=\nP1=,X\nP0=abc\nCOMP=Diode\nZ=1\n");
    ASSERT_EQ(file.packages.size(), 1u);
    const Package& p = *file.packages[0];
    EXPECT_EQ(p.component, diode_);
    EXPECT_EQ(p.pins[0].componentPin, 0) << "a number that does not parse is pin 0";
    EXPECT_EQ(p.pins[0].pcbPin, "1");
    // Neither `P1=` nor `P1=,X` stores anything. The name stays empty instead of becoming the
    // default "2", which is given only when a row is actually read.
    EXPECT_EQ(p.pins[1].componentPin, 0);
    EXPECT_EQ(p.pins[1].pcbPin, "");
}

TEST_F(PackageTest, ReadsFilesWithCarriageReturns) {
    // A carriage return left on a value would show up in the name and make the component lookup
    // miss. The head here also does without FileType and Count.
    PackageFile& file = Read("[Main]\r\nVersion=2.00\r\n\r\n[Data]\r\nM=DO35\r\nPinCnt=2\r\nComp=Diode\r\nP1=1,K\r\n");
    ASSERT_EQ(file.packages.size(), 1u);
    EXPECT_EQ(file.packages[0]->name, "DO35");
    EXPECT_EQ(file.packages[0]->component, diode_);
    EXPECT_EQ(file.packages[0]->pins[1].pcbPin, "K");
}

TEST_F(PackageTest, VersionOneFilesMakeTheFirstPackageOfEachComponentTheDefault) {
    // DO35 and SOD80 share a component, so under version 1.00 the first of them becomes the
    // default and the second does not; DIP8 is the first for the opamp.
    const std::string body = "M=DO35\nPinCnt=2\nComp=Diode\n\nM=SOD80\nPinCnt=2\nComp=Diode\n\n"
                             "M=DIP8\nPinCnt=8\nComp=Opamp\n";
    PackageFile& current = Read(Header("2.00") + body, "two.pkg");
    for (const auto& p : current.packages) EXPECT_FALSE(p->isDefault) << p->name;
    // The file needs its own name so that it gets its own entry. The diode packages of two.pkg are
    // still in the table, and they do not keep DO35 here from becoming a default.
    PackageFile& old = Read(Header("1.00") + body, "one.pkg");
    ASSERT_EQ(old.packages.size(), 3u);
    EXPECT_TRUE(old.packages[0]->isDefault);
    EXPECT_FALSE(old.packages[1]->isDefault);
    EXPECT_TRUE(old.packages[2]->isDefault);
}

TEST_F(PackageTest, ResizingKeepsSurvivingRowsAndDefaultRowsDealPinsToGates) {
    Package p;
    p.complex = true;
    p.component = opamp_;
    ASSERT_EQ(p.SetPinCount(3), 0);
    // The initialiser order is board pin, component pin, gate. This row is the one set by hand, to
    // show that neither growing the package nor filling in defaults takes its gate away.
    p.pins[1] = {"X9", 4, '*'};
    ASSERT_EQ(p.SetPinCount(12), 0);
    EXPECT_EQ(p.pins[1].pcbPin, "X9");
    EXPECT_EQ(p.pins[1].componentPin, 4);
    EXPECT_EQ(p.pins[1].gate, '*');
    EXPECT_EQ(p.pins[11].gate, 0);
    // With 5 pins to an opamp, the row divided by 5 picks the gate and the remainder the pin: row
    // 6 is gate B pin 1, row 10 is gate C pin 0. The board name is the row plus one, hence "7" on
    // row 6.
    FillDefaultPinRows(p, 0, 11);
    EXPECT_EQ(p.pins[0].gate, 'A');
    EXPECT_EQ(p.pins[1].gate, '*');
    EXPECT_EQ(p.pins[6].gate, 'B');
    EXPECT_EQ(p.pins[6].componentPin, 1);
    EXPECT_EQ(p.pins[6].pcbPin, "7");
    EXPECT_EQ(p.pins[10].gate, 'C');
    EXPECT_EQ(p.pins[10].componentPin, 0);
    ASSERT_EQ(p.SetPinCount(0), 0);
    EXPECT_EQ(p.PinCount(), 0);
}

// A damaged file names itself and what is wrong: a package whose pin count is
// no count is left out whole and named, the packages around it load; a file
// holding fewer packages than its head counts says where it ends.
TEST_F(PackageTest, DamageIsReportedWithTheFileAndThePackage) {
    const std::string a = "M=A\nPinCnt=2\nComp=Diode\nP0=0\nP1=1\n\n";
    const std::string c = "M=C\nPinCnt=2\nComp=Diode\nP0=0\nP1=1\n\n";
    const auto head = [](int count) {
        return "[Main]\nFileType=PKG\nVersion=2.00\nProgram=Tarnwick\nCount=" + std::to_string(count) + "\n\n[Data]\n";
    };
    // Most cases put a doubtful package B between the sound A and C. B still counts towards the 3
    // in the head when it is left out, so those cases report the damage and not a file that ends
    // early. Without a count in the head there is nothing to compare with and no message.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> loaded;
        std::vector<int> messages;
    } cases[] = {
        {"whole", head(3) + a + "M=B\nPinCnt=2\nComp=Diode\n\n" + c, {"A", "B", "C"}, {}},
        {"pin count a word", head(3) + a + "M=B\nPinCnt=two\nComp=Diode\n\n" + c, {"A", "C"}, {kMsgPackageDamaged}},
        {"pin count negative", head(3) + a + "M=B\nPinCnt=-4\nComp=Diode\n\n" + c, {"A", "C"},
         {kMsgPackageDamaged}},
        {"pin count past a pin index", head(3) + a + "M=B\nPinCnt=99999\nComp=Diode\n\n" + c, {"A", "C"},
         {kMsgPackageDamaged}},
        {"pin count with trailing text", head(3) + a + "M=B\nPinCnt=2x\nComp=Diode\n\n" + c, {"A", "C"},
         {kMsgPackageDamaged}},
        {"cut after its first", head(3) + a, {"A"}, {kMsgPackageFileEnds}},
        {"no count in its head", "[Main]\nFileType=PKG\nVersion=2.00\n\n[Data]\n" + a, {"A"}, {}},
    };
    for (const auto& cs : cases) {
        std::vector<int> reported;
        ScopedTestReporter reporter([&](const MessageRequest& r) {
            reported.push_back(r.code());
            return 0;
        });
        // The table is not emptied between cases, so each one reloads the same entry. The exact
        // list of names therefore also shows that reading replaces the earlier packages and does
        // not append to them.
        PackageFile& file = Read(cs.text, "damaged.pkg");
        std::vector<std::string> names;
        for (const auto& p : file.packages) names.push_back(p->name);
        EXPECT_EQ(names, cs.loaded) << cs.what;
        EXPECT_EQ(reported, cs.messages) << cs.what;
    }
}

TEST_F(PackageTest, TableKeepsFilesByPathAndDropsUnreadableOnes) {
    Write("a.pkg", Header() + "M=A\n");
    EXPECT_EQ(AddPackageFile(Path("a.pkg").c_str()), 0);
    // Registering does not open the file, so a missing one still gets an index. It is the reload
    // below that finds it unreadable, reports it once and drops the entry.
    EXPECT_EQ(AddPackageFile(Path("missing.pkg").c_str()), 1);
    EXPECT_EQ(AddPackageFile(Path("A.PKG").c_str()), 0) << "paths compare without case";
    int reports = 0;
    {
        ScopedTestReporter reporter([&](const MessageRequest&) { return ++reports, 0; });
        EXPECT_EQ(ReloadPackageFile(1), kResultPackageFileUnreadable);
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Packages().Count(), 1);
    // Adding the path left the entry without packages; they have to be read before `packages[0]`
    // exists.
    ASSERT_EQ(ReadPackageFile(*Packages().At(0)), 0);
    const Package* a = Packages().At(0)->packages[0].get();
    EXPECT_EQ(FindFileOfPackage(a), 0);
    // Clears the packages but keeps the file entries, so `a` must not be used after this.
    ClearAllPackages();
    EXPECT_EQ(Packages().Count(), 1);
    EXPECT_TRUE(Packages().At(0)->packages.empty());
    // An index outside the table is ignored.
    RemovePackageFile(5);
    EXPECT_EQ(Packages().Count(), 1);
}

TEST_F(PackageTest, WriteAsksBeforeOverwritingAFileChangedOnDisk) {
    PackageFile& file = Read(Header() + "M=DO35\nPinCnt=2\nComp=Diode\n");
    file.fileTime -= 10;  // as if another program wrote it since
    int asked = 0;
    {
        ScopedTestReporter reporter([&](const MessageRequest& r) {
            EXPECT_EQ(r.code(), kMsgChangedOnDisk);
            return ++asked, 7;  // No
        });
        // Changed in memory only, so an overwrite would show as SOD80 in the file.
        file.packages[0]->name = "SOD80";
        // A declined overwrite returns 0, as does the read-only case below, so the result alone
        // does not tell a caller that the file was written.
        EXPECT_EQ(WritePackageFile(file), 0);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_NE(Contents("test.pkg").find("M=DO35"), std::string::npos) << "a declined overwrite leaves the file";
    file.writable = false;
    file.fileTime = 0;
    EXPECT_EQ(WritePackageFile(file), 0);
    EXPECT_NE(Contents("test.pkg").find("M=DO35"), std::string::npos) << "a read-only file is not written";
}

TEST_F(PackageTest, PartsFindTheirPackagesNamesAndGates) {
    // SOD80 comes second but is marked as default, so it must win over DO35. QUAD14 gives its rows
    // the gates *, B, A, B to test how gates are collected.
    Read(Header() + "M=DO35\nPinCnt=2\nComp=Diode\n\nM=SOD80\nDEFAULT=Yes\nPinCnt=2\nComp=Diode\n\n"
                    "M=QUAD14\nC=Yes\nDEFAULT=Yes\nPinCnt=4\nComp=Opamp\nP0=0,*\nP1=0,B\nP2=1,A\nP3=1,B\n");
    SchematicObject part{};
    part.definition = diode_;
    PackageMatch match;
    std::string gate;
    ASSERT_TRUE(FindDefaultPackageOfPart(&part, &match, gate));
    EXPECT_STREQ(match.packageName, "SOD80");
    EXPECT_STREQ(match.firstGate, "");
    EXPECT_EQ(PackageNamesOfPart(&part), (std::vector<std::string>{"DO35", "SOD80"}));
    EXPECT_EQ(PackageGatesOfPart(&part, "DO35"), "");

    // The libraries' catalog, which placing and the Attribute dialog ask.
    ComponentCatalogPort& catalog = LibraryComponentCatalog();
    part.definition = opamp_;
    ASSERT_TRUE(catalog.FindPackage(&part, &match));
    EXPECT_STREQ(match.packageName, "QUAD14");
    // The `*` on row 0 is not a gate of its own and is passed over. Gates are listed in row order,
    // each once, so rows B, A, B give "BA" and the first gate is B, not A.
    EXPECT_STREQ(match.firstGate, "B");
    EXPECT_EQ(catalog.PackageGates(&part, "quad14"), "BA");
    EXPECT_EQ(catalog.PackageNames(&part), std::vector<std::string>{"QUAD14"});
}

}  // namespace

namespace {

// The shipped package library is in the program's own layout, and every
// package serves a component of the shipped component library.
using ShippedPackageTest = LibraryTest;
TEST_F(ShippedPackageTest, LinkToShippedComponentsAndWriteBackUnchanged) {
    for (const char* name : {"Demo.cmp", "Demo.pkg"})
        ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/library/" + std::string(name) + "' '" + Path(name) + "'").c_str()), 0);
    FreePackageTable();
    // Components are loaded first, since packages are linked by name as they are read.
    ASSERT_EQ(LoadLibraryAt(AddLibrary(Path("Demo.cmp").c_str())), 0);
    // No path is added by hand here: this call itself finds and registers the package file.
    ASSERT_EQ(LoadPackageFiles(), 0);
    ASSERT_EQ(Packages().Count(), 1);
    const PackageFile& file = *Packages().At(0);
    EXPECT_EQ(file.path, Path("Demo.pkg"));
    ASSERT_FALSE(file.packages.empty());
    for (const auto& p : file.packages) {
        EXPECT_NE(p->component, nullptr) << p->ListText();
        // Unconnected rows hold -1 and pass. An unlinked package gets a limit of 0, so its
        // connected rows fail too.
        for (const PackagePinRow& row : p->pins)
            EXPECT_LT(row.componentPin, p->component ? p->component->pinCount : 0) << p->ListText();
    }
    std::ifstream in(Path("Demo.pkg"), std::ios::binary);
    std::stringstream shipped;
    shipped << in.rdbuf();
    // Formatted in memory and compared byte for byte, so the shipped file must already be in the
    // writer's own layout, default pin names left out included.
    EXPECT_EQ(PackageFileText(file), shipped.str());
    FreePackageTable();
}

}  // namespace
