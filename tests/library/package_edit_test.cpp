/*
 * Exercises the package editing functions directly on package records, with no window open. The
 * fixture loads a scratch component library holding a four-pin Nand and a two-pin Diode, then adds
 * one package file to the global package table. The tests add packages to that file, change them
 * through the editing functions or by hand, and read the fields back. Since the table is shared by
 * the whole process, it is emptied both before and after a test.
 */
#include "library/package_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "document/component_defs.h"
#include "tests/library/library_fixture.h"

namespace {

class PackageEditTest : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        FreePackageTable();
        ComponentLibrary* library = ComponentLibraryAt(AddLibrary(Path("parts.cmp").c_str()));
        // The pin counts matter more than the places: four pins split an eight-row package into
        // two gates, and the diode's two pins make component pins 2 and 3 out of range.
        quad_ = Define(library, "Nand", 0, "Box", {{0, 0}, {0, 2}, {4, 1}, {2, 3}});
        diode_ = Define(library, "Diode", 0, "Box", {{0, 0}, {4, 0}});
        file_ = Packages().At(AddPackageFile(Path("edit.pkg").c_str()));
    }
    void TearDown() override {
        FreePackageTable();
        LibraryTest::TearDown();
    }
    ComponentDef* quad_ = nullptr;
    ComponentDef* diode_ = nullptr;
    PackageFile* file_ = nullptr;
};

// A basic package starts with one row per component pin, a complex one with none until its pin
// count is set.
TEST_F(PackageEditTest, NewPackagesGetDefaultRows) {
    Package* basic = AddPackage(*file_, diode_, false);
    ASSERT_NE(basic, nullptr);
    ASSERT_EQ(basic->PinCount(), 2);
    // Component pins count from 0 while the PCB pin is a text counting from 1, so row 1 holds 1
    // and "2".
    EXPECT_EQ(basic->pins[1].componentPin, 1);
    EXPECT_EQ(basic->pins[1].pcbPin, "2");

    Package* complex = AddPackage(*file_, quad_, true);
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(complex->PinCount(), 0);
    ASSERT_EQ(ChangePackagePinCount(*complex, 8), 0);
    std::string gates, pins, names;
    // Row n gets gate 'A' + n / 4, component pin n % 4 and PCB pin n + 1: row 5 is gate B, pin 1,
    // "6".
    for (const PackagePinRow& row : complex->pins) {
        gates += row.gate;
        pins += std::to_string(row.componentPin);
        names += row.pcbPin;
    }
    EXPECT_EQ(gates, "AAAABBBB");
    EXPECT_EQ(pins, "01230123");
    EXPECT_EQ(names, "12345678");

    SetPackageRowPin(*complex, 5, -1);
    EXPECT_EQ(complex->pins[5].componentPin, -1);
    EXPECT_EQ(complex->pins[5].gate, '*') << "an unconnected row is shared by every gate";
}

TEST_F(PackageEditTest, OneDefaultPerComponentAndDuplicatesFitTheirComponent) {
    Package* a = AddPackage(*file_, quad_, true);
    ChangePackagePinCount(*a, 8);
    a->pins[7].componentPin = 3;
    a->pins[7].pcbPin = "VCC";
    Package* b = AddPackage(*file_, quad_, true);
    Package* d = AddPackage(*file_, diode_, false);
    SetPackageDefault(*file_, *a, true);
    SetPackageDefault(*file_, *d, true);
    // Making b the default takes the mark from a, as both are packages of the Nand.
    SetPackageDefault(*file_, *b, true);
    EXPECT_FALSE(a->isDefault);
    EXPECT_TRUE(b->isDefault);
    EXPECT_TRUE(d->isDefault) << "another component's default stays";

    a->name = "DIP8";
    a->formatNames[int(PcbFormat::kPads)] = "DIP8P";
    // The copy keeps the names, rows, gates and PCB pins, but component pins that the diode lacks
    // fall back to 0: row 7 loses pin 3 and keeps "VCC" and gate B.
    Package* copy = DuplicatePackage(*file_, *a, diode_);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "DIP8");
    EXPECT_STREQ(copy->FormatName(PcbFormat::kPads), "DIP8P");
    EXPECT_FALSE(copy->isDefault);
    EXPECT_TRUE(copy->complex);
    ASSERT_EQ(copy->PinCount(), 8);
    EXPECT_EQ(copy->pins[1].componentPin, 1);
    EXPECT_EQ(copy->pins[2].componentPin, 0) << "pin 2 is past the diode's pins";
    EXPECT_EQ(copy->pins[7].componentPin, 0);
    EXPECT_EQ(copy->pins[7].pcbPin, "VCC");
    EXPECT_EQ(copy->pins[7].gate, 'B');
}

TEST_F(PackageEditTest, FindMatchesListTextsFromTheStart) {
    AddPackage(*file_, quad_, true)->name = "DIP14";
    AddPackage(*file_, diode_, false)->name = "DO35";
    AddPackage(*file_, diode_, false)->name = "SOD80";
    struct Case {
        const char* pattern;
        std::vector<std::string> texts;
    };
    // A pattern is matched against the whole list text, component name first, ignoring case and
    // outer blanks. "DO35" finds nothing because the text is "Diode DO35".
    const Case cases[] = {
        {"diode*", {"Diode DO35", "Diode SOD80"}},
        {"  Nand DIP?4 ", {"Nand DIP14"}},
        {"*", {"Nand DIP14", "Diode DO35", "Diode SOD80"}},
        {"DO35", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (Package* p : FindPackages(c.pattern)) texts.push_back(p->ListText());
        EXPECT_EQ(texts, c.texts) << c.pattern;
    }
}

TEST_F(PackageEditTest, MissingComponentsAreListedTenAtMost) {
    EXPECT_EQ(MissingComponentWarnings(*file_), "");
    Package* one = AddPackage(*file_, nullptr, false);
    one->name = "P0";
    // With no component given, the name is filled in by hand to one that no library holds.
    one->componentName = "Gone";
    EXPECT_EQ(MissingComponentWarnings(*file_), "Warning a Package Gone P0 uses Component Gone which does not exist.");
    for (int i = 1; i < 11; ++i) {
        Package* p = AddPackage(*file_, nullptr, false);
        p->name = "P" + std::to_string(i);
        p->componentName = "Gone";
    }
    // This package's component exists, so the total stays at 11: P0 to P9 are listed and P10 is
    // merely counted.
    AddPackage(*file_, diode_, false);
    const std::string text = MissingComponentWarnings(*file_);
    EXPECT_NE(text.find("Gone P9 uses"), std::string::npos);
    EXPECT_EQ(text.find("Gone P10 uses"), std::string::npos);
    const std::string tail = "which does not exist.\n<more.....>\n\nTotal warnings 11";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
