// The bill of materials settings in the circuit file's "BOM" section: what a
// save writes (defaults left out), that a read gives the same settings and the
// same bytes again, and what a hand-edited or older file leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "document/bomsettings.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "tests/support/tempdir.h"

namespace {

using namespace document;

std::string bst_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text;
    for (char c : s.str())
        if (c != '\r') text += c;
    return text;
}

// The "[BOM]" section of a file's text, up to the next section; "" when none.
std::string bst_Section(const std::string& text) {
    const size_t at = text.find("[BOM]\n");
    if (at == std::string::npos) return "";
    const size_t end = text.find("\n[", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

class BomSection : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCircuitFile();
        ASSERT_TRUE(dir_.Valid());
    }
    std::string Path(const char* name) const { return dir_.Path() + "/" + name; }
    int ReadText(CCirDoc* doc, const std::string& body, const char* version = "8.01") {
        const std::string path = Path("in.cir");
        std::ofstream(path, std::ios::binary) << "[Main]\r\nFileType=CIR\r\nVersion=" << version << "\r\n\r\n" << body;
        return ReadFile(doc, path);
    }
    int ReadFile(CCirDoc* doc, const std::string& path) {
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent;
        const int code = ReadCircuitFile(doc, file, path.c_str(), true);
        file.Close();
        return code;
    }
    std::string Save(CCirDoc* doc, const char* name) {
        const std::string path = Path(name);
        EXPECT_EQ(0, SaveCircuitFile(doc, path.c_str(), kCirVersion801));
        return bst_Read(path);
    }
    twtest::TempDir dir_{"bomsection"};
};

const char* const kDefaultSection =
    "[BOM]\n"
    "Type.show=True\nType.width=15\n"
    "Value.show=True\nValue.width=15\n"
    "Qnt.show=True\nQnt.width=10\n"
    "UnitPower.show=True\nUnitPower.width=10\nUnitPower.digits=2\n"
    "TotalPower.show=True\nTotalPower.width=11\nTotalPower.digits=2\n"
    "UnitCost.show=True\nUnitCost.width=10\nUnitCost.digits=4\n"
    "TotalCost.show=True\nTotalCost.width=10\nTotalCost.digits=4\n"
    "User1.width=30\nUser2.width=30\nUser3.width=30\nUser4.width=30\n"
    "Parts.show=True\nParts.alignment=Left\nParts.width=20\n"
    "Expand=False\nViewReport=True\nSort=TYPE\n"
    "Map 0=TYPE\nMap 1=VALUE\nMap 2=QTY\nMap 3=UNITPOWER\nMap 4=TOTALPOWER\nMap 5=UNITCOST\n"
    "Map 6=TOTALCOST\nMap 7=USER1\nMap 8=USER2\nMap 9=USER3\nMap 10=USER4\n";

TEST_F(BomSection, WrittenOnlyOnceConfirmedAndDefaultsLeftOut) {
    auto doc = std::make_unique<CCirDoc>();
    EXPECT_EQ(bst_Section(Save(doc.get(), "none.cir")), "");
    doc->bomSettings.present = 1;
    EXPECT_EQ(bst_Section(Save(doc.get(), "defaults.cir")), kDefaultSection);
}

TEST_F(BomSection, EditedSettingsReadBackEqualAndWriteTheSameBytes) {
    auto doc = std::make_unique<CCirDoc>();
    BomSettings& s = doc->bomSettings;
    s.present = 1;
    s.userAttribute[0] = "Vendor";
    s.columns[kBomUser1] = {kBomTypeNumber, kBomAlignCenter, 12, 3, 1};
    s.userAttribute[2] = "Stock No";  // text user column: no type or digits lines
    s.columns[kBomUser1 + 2].width = 8;
    s.columns[kBomUser1 + 2].digits = 5;
    s.columns[kBomValue].show = 0;
    s.columns[kBomQty].alignment = kBomAlignLeft;
    s.sortKey = kBomSortFirst + kBomUser1;
    s.expand = 1;
    s.viewReport = 0;
    const int order[kBomColumnCount] = {2, 0, 7, 1, 3, 4, 5, 6, 8, 9, 10, 11};
    std::copy(order, order + kBomColumnCount, s.order);

    const std::string first = Save(doc.get(), "a.cir");
    const std::string section = bst_Section(first);
    for (const char* line : {"\nValue.show=False\n", "\nQnt.show=True\nQnt.alignment=Left\nQnt.width=10\n",
                             "\nUser1.text=\"Vendor\"\nUser1.type=Number\nUser1.alignment=Center\nUser1.width=12\n"
                             "User1.digits=3\nUser2.width=30\nUser3.text=\"Stock No\"\nUser3.width=8\nUser4.width",
                             "\nExpand=True\nViewReport=False\nSort=USER1\nMap 0=QTY\nMap 1=TYPE\nMap 2=USER1\n"})
        EXPECT_NE(section.find(line), std::string::npos) << line << "\nin\n" << section;

    auto back = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadFile(back.get(), Path("a.cir")));
    BomSettings expected = s;
    expected.columns[kBomUser1 + 2].digits = 0;  // not written for a text column
    expected.columns[kBomUser1 + 1].show = 0;    // user columns are shown when named
    expected.columns[kBomUser1 + 3].show = 0;
    EXPECT_TRUE(back->bomSettings == expected);
    EXPECT_EQ(Save(back.get(), "b.cir"), first);
}

TEST_F(BomSection, BrokenOrderFallsBackToTheIdentityAndOddLinesAreIgnored) {
    const struct {
        const char* maps;
        int first;  // the column at print position 0 afterwards
    } cases[] = {
        {"Map 0=QTY\nMap 1=TYPE\nMap 2=VALUE\nMap 3=UNITPOWER\nMap 4=TOTALPOWER\nMap 5=UNITCOST\nMap 6=TOTALCOST\n"
         "Map 7=USER1\nMap 8=USER2\nMap 9=USER3\nMap 10=USER4\nMap 12=TYPE\nMap -1=QTY\nMap x=QTY\n",
         kBomQty},
        {"Map 0=QTY\nMap 1=TYPE\nMap 2=NOSUCH\nMap 3=UNITPOWER\nMap 4=TOTALPOWER\nMap 5=UNITCOST\nMap 6=TOTALCOST\n"
         "Map 7=USER1\nMap 8=USER2\nMap 9=USER3\nMap 10=USER4\n",
         kBomType},
        {"Map 0=QTY\nMap 1=QTY\nMap 2=VALUE\nMap 3=UNITPOWER\nMap 4=TOTALPOWER\nMap 5=UNITCOST\nMap 6=TOTALCOST\n"
         "Map 7=USER1\nMap 8=USER2\nMap 9=USER3\nMap 10=USER4\n",
         kBomType},
        {"Map 0=QTY\n", kBomType},
    };
    for (const auto& c : cases) {
        auto doc = std::make_unique<CCirDoc>();
        ASSERT_EQ(0, ReadText(doc.get(), std::string("[BOM]\nSort=qty\nWhatever=1\n") + c.maps));
        const BomSettings& s = doc->bomSettings;
        EXPECT_EQ(s.present, 1);
        EXPECT_EQ(s.sortKey, kBomSortFirst + kBomQty);
        EXPECT_EQ(s.order[0], c.first) << c.maps;
        EXPECT_EQ(s.order[kBomParts], kBomParts);
        bool seen[kBomColumnCount] = {};
        for (int c2 : s.order) seen[c2] = true;
        for (bool b : seen) EXPECT_TRUE(b) << c.maps;
    }
}

TEST_F(BomSection, FilesBeforeVersionEightKeepTheDefaults) {
    auto doc = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, ReadText(doc.get(), "[BOM]\nType.width=3\nSort=QTY\nMap 0=QTY\n", "7.00"));
    EXPECT_TRUE(doc->bomSettings == BomSettings());
    EXPECT_EQ(bst_Section(Save(doc.get(), "old.cir")), "");
}

}  // namespace
