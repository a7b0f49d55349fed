// The LED colour table and its [Analog LED Types] section.
#include "schematic/ledcolors.h"

#include <gtest/gtest.h>

#include "core/sectionfile.h"
#include "tests/support/tempdir.h"

namespace {

// The colour table is shared by the whole process, so it is reset both before and after each test.
// Otherwise entries read by one test would show up in the next.
class LedColors : public ::testing::Test {
protected:
    void SetUp() override { ResetLedColorTable(); }
    void TearDown() override { ResetLedColorTable(); }
    // Reads a section body through the routine.
    void Read(const std::string& body) {
        const std::string path = dir_.Write("tarn.dat", "[Analog LED Types]\r\n" + body);
        SectionFile in;
        ASSERT_EQ(in.OpenText(path.c_str()), 0);
        in.ReadLongEntry();
        // SerializeLedColors works in both directions: it reads from a file opened with OpenText,
        // and writes the table to one made with CreateText.
        EXPECT_EQ(SerializeLedColors(in), 0);
        in.Close();
    }
    twtest::TempDir dir_{"tw_ledcolors"};
};

TEST_F(LedColors, EntriesLoseTheirCommasAndGetDefaults) {
    // The comma has to go because Format joins the fields with commas. Empty voltage and current
    // texts become "2" and ".015".
    EXPECT_EQ(MakeLedColorEntry("Deep, Red", "", "", 4), (LedColorEntry{"Deep Red", "2", ".015", 4}));
    EXPECT_EQ(MakeLedColorEntry("Green", "2.1", "0.015", 2).Format(), "Green,2.1,0.015");
    std::string name, vOn, iOn;
    ParseLedColorText("Green,2.1,0.015", &name, &vOn, &iOn);
    EXPECT_EQ(name + "|" + vOn + "|" + iOn, "Green|2.1|0.015");
    ParseLedColorText("NoComma", &name, &vOn, &iOn);
    // The strings still held Green's values from the call before, so this also shows that a text
    // without a comma clears all three.
    EXPECT_EQ(name + vOn + iOn, "");
}

TEST_F(LedColors, TheDefaultTableInOrder) {
    const std::vector<LedColorEntry> expected = {
        {"Yellow", "2.0", "0.015", 11}, {"Green", "2.1", "0.015", 2}, {"Blue", "3.4", "0.012", 12}, {"Red", "1.7", "0.015", 9}};
    EXPECT_EQ(LedColorTable(), expected);
}

TEST_F(LedColors, TheSectionReadsWritesAndFallsBack) {
    Read("Type_1=Orange,2.0,0.02,13\r\nOther=1\r\ntype_2=Bare\r\n");
    // Three lines give two entries: the key "Other" is skipped, while "type_2" counts in spite of
    // its lower case.
    ASSERT_EQ(LedColorTable().size(), 2u);
    EXPECT_EQ(LedColorTable()[0], (LedColorEntry{"Orange", "2.0", "0.02", 13}));
    // A value without a comma: an empty name with the default voltages, colour 0.
    EXPECT_EQ(LedColorTable()[1], (LedColorEntry{"", "2", ".015", 0}));

    const std::string path = dir_.File("out.dat");
    {
        SectionFile out;
        ASSERT_EQ(out.CreateText(path.c_str()), 0);
        out.WriteSectionHeader("Analog LED Types");
        ASSERT_EQ(SerializeLedColors(out), 0);
        ASSERT_EQ(out.Close(), 0);
    }
    // The second entry is written with the defaults it received on reading, not with its original
    // text "Bare".
    EXPECT_NE(twtest::ReadWholeFile(path).find("Type_1=Orange,2.0,0.02,13\r\nType_2=,2,.015,0\r\n"), std::string::npos);

    // An empty section gives the default table.
    Read("");
    // The two entries read earlier are replaced by the four defaults, not added to.
    EXPECT_EQ(LedColorTable().size(), 4u);
    EXPECT_EQ(LedColorTable()[3].name, "Red");
}

}  // namespace
