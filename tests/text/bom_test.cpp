// The bill of materials report on small hand-made part lists: which parts
// share a line, the order of the lines, the cells and numbers of each column,
// the folding of the part names, and the header and totals around them.
#include "text/bom.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"

namespace {

using namespace document;
using namespace text;

class BomReport : public ::testing::Test {
protected:
    BomReport() {
        resistor_.type = kTypeResistor;
        capacitor_.type = kTypeCapacitor;
        header_.fileName = "t.cir";
    }
    SchematicObject* Add(ComponentDef& def, const char* name, const char* value, const char* cost = nullptr,
                         const char* power = nullptr) {
        SchematicObject* part = doc_->NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->definition = &def;
        if (name) SetAttribute(doc_.get(), part, kAttrPart, name);
        if (value) SetAttribute(doc_.get(), part, kAttrValue, value);
        if (cost) SetAttribute(doc_.get(), part, kAttrCost, cost);
        if (power) SetAttribute(doc_.get(), part, kAttrPower, power);
        parts_.push_back(part);
        return part;
    }
    // Only these columns shown (Parts as well unless told).
    void ShowOnly(std::initializer_list<int> columns, bool parts = true) {
        for (BomColumn& c : settings_.columns) c.show = 0;
        for (int c : columns) settings_.columns[c].show = 1;
        settings_.columns[kBomParts].show = parts ? 1 : 0;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::istringstream in(FormatBomReport(nullptr, settings_, parts_, header_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The item lines: from the one after the title to the empty line before the totals.
    std::vector<std::string> Items() {
        std::vector<std::string> lines = Lines(), items;
        for (size_t i = 4; i < lines.size() && !lines[i].empty(); ++i) items.push_back(lines[i]);
        return items;
    }

    std::unique_ptr<CCirDoc> doc_ = std::make_unique<CCirDoc>();
    ComponentDef resistor_, capacitor_;
    std::vector<SchematicObject*> parts_;
    BomSettings settings_;
    BomHeader header_;
};

TEST_F(BomReport, EqualPartsShareALineInTheOrderOfTheSortColumn) {
    Add(resistor_, "R1", "1k");
    Add(resistor_, "R2", "2k");
    Add(resistor_, "R3", "1K");
    Add(resistor_, "R4", "1k");
    Add(capacitor_, "C1", "10n");
    ShowOnly({kBomType, kBomValue, kBomQty});
    const struct {
        int sort;
        std::vector<std::string> items;
    } cases[] = {
        {kBomValue,
         {"    1       Capacitor             10n          1 C1                   ",
          "    2        Resistor              1k          3 R1,R3,R4             ",
          "    3        Resistor              2k          1 R2                   "}},
        {kBomType,
         {"    1       Capacitor             10n          1 C1                   ",
          "    2        Resistor              1k          3 R1,R3,R4             ",
          "    3        Resistor              2k          1 R2                   "}},
        // By count the line with the most parts comes last; equal counts keep the list's order.
        {kBomQty,
         {"    1        Resistor              2k          1 R2                   ",
          "    2       Capacitor             10n          1 C1                   ",
          "    3        Resistor              1k          3 R1,R3,R4             "}},
    };
    for (const auto& c : cases) {
        settings_.sortKey = kBomSortFirst + c.sort;
        EXPECT_EQ(Items(), c.items) << "sort " << c.sort;
    }
    // Without the Value column, parts of one type differ in nothing shown.
    ShowOnly({kBomType, kBomQty});
    settings_.sortKey = kBomSortFirst + kBomType;
    EXPECT_EQ(Items(), (std::vector<std::string>{"    1       Capacitor          1 C1                   ",
                                                 "    2        Resistor          4 R1,R2,R3,R4          "}));
}

TEST_F(BomReport, HeaderTitleAndTotalsFrameTheLines) {
    Add(resistor_, "R1", "1k", "0.25", "");
    Add(resistor_, "R2", "1k", "0.5", nullptr);
    header_.company = "Acme";
    header_.user = "Jo";
    header_.stamp = "Date 1 Time 2";
    ShowOnly({kBomQty, kBomTotalPower, kBomTotalCost, kBomUnitCost});
    settings_.order[0] = kBomTotalCost;  // print order: Total Cost first
    settings_.order[kBomTotalCost] = kBomType;
    settings_.sortKey = kBomSortFirst + kBomUnitCost;
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Bill of Materials",
                           "t.cir Acme Jo",
                           "Date 1 Time 2",
                           "",
                           " Item Total Cost       Qty. Total Power  Unit Cost Parts                ",
                           "    1     0.2500          1        0.00     0.2500 R1                   ",
                           "    2     0.5000          1        0.00     0.5000 R2                   ",
                           "",
                           "Total     0.7500          2        0.00            ",
                       }));
    // A circuit of ground symbols lists nothing: header, title and totals only;
    // the company and user names, both empty, leave their blanks.
    parts_.clear();
    header_ = BomHeader{"g.cir", "", "", ""};
    settings_ = BomSettings();
    ShowOnly({kBomType, kBomQty}, false);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Bill of Materials", "g.cir  ", "", " Item            Type       Qty. ",
                                                 "", "Total                          0 "}));
}

TEST_F(BomReport, UserColumnsGroupPrintAndSizeThemselves) {
    SetAttribute(doc_.get(), Add(resistor_, "R1", "1k"), "Vendor", "Ohmite");
    SetAttribute(doc_.get(), Add(resistor_, "R2", "1k"), "Vendor", "Vishay Dale");
    SetAttribute(doc_.get(), Add(resistor_, "R3", "1k"), "Vendor", "ohmite");
    ShowOnly({kBomType});
    settings_.userAttribute[0] = "Vendor";
    settings_.columns[kBomUser1].width = 0;  // fitted to the longest value
    settings_.userAttribute[1] = "<None>";   // no column
    EXPECT_EQ(Lines()[3], " Item            Type      Vendor Parts                ");
    EXPECT_EQ(settings_.columns[kBomUser1].width, 11);
    EXPECT_EQ(settings_.userAttribute[1], "");
    EXPECT_EQ(Items(), (std::vector<std::string>{"    1        Resistor      Ohmite R1,R3                ",
                                                 "    2        Resistor Vishay Dale R2                   "}));
    // A user column groups by its attribute even while it is not printed.
    settings_.columns[kBomUser1].show = 0;
    EXPECT_FALSE(IsSameBomGroup(settings_, parts_[0], parts_[1]));
    EXPECT_TRUE(IsSameBomGroup(settings_, parts_[0], parts_[2]));
    settings_.userAttribute[0].clear();
    EXPECT_TRUE(IsSameBomGroup(settings_, parts_[0], parts_[1]));
}

TEST_F(BomReport, PartNamesFoldUnderTheirColumn) {
    for (const char* name : {"R1", "R2", "R3", "R4", "R5"}) Add(resistor_, name, "1k");
    Add(capacitor_, "RLONGNAME12", "2k");
    ShowOnly({kBomType, kBomQty});
    settings_.columns[kBomParts].width = 8;
    settings_.sortKey = kBomSortFirst + kBomValue;
    // The continuation starts under Parts: 6 for the item, 16 for Type, 11 for Qty.
    EXPECT_EQ(Items(), (std::vector<std::string>{"    1        Resistor          5 R1,R2,R3 ",
                                                 std::string(33, ' ') + ",R4,R5   ",
                                                 "    2       Capacitor          1 RLONGNAME12 "}));
}

TEST(BomCells, AlignAndFitTheirWidth) {
    const struct {
        int alignment, width;
        const char* text;
        const char* cell;
    } cells[] = {
        {kBomAlignLeft, 5, "ab", "ab    "},     {kBomAlignRight, 5, "ab", "   ab "},
        {kBomAlignCenter, 5, "ab", " ab   "},   {kBomAlignCenter, 6, "ab", "  ab   "},
        {kBomAlignRight, 3, "abcdef", "abc "},  {kBomAlignCenter, 3, "abcdef", "abc "},
        {kBomAlignLeft, 0, "abc", " "},
    };
    for (const auto& c : cells) {
        BomColumn column;
        column.alignment = c.alignment;
        column.width = c.width;
        EXPECT_EQ(FormatBomCell(column, c.text), c.cell) << c.alignment << " " << c.width << " " << c.text;
    }
}

TEST(BomCells, NumbersLoseDigitsThenTakeTheExponentForm) {
    const struct {
        int width, digits;
        double value;
        const char* cell;
    } numbers[] = {
        {10, 2, 3.14159, "      3.14 "},
        {5, 4, 123.456, "123.5 "},                 // four digits do not fit: one does
        {10, 2, 1234567890.0, "1234567890 "},      // no decimals at all still fit
        {10, 2, 1e12, " 1.000e+12 "},              // precision width - 7
        {10, 2, -1e12, " -1.00e+12 "},             // width - 8 when negative
        {10, 0, 12.0, "        12 "},
    };
    for (const auto& n : numbers) {
        BomColumn column;
        column.type = kBomTypeNumber;
        column.width = n.width;
        column.digits = n.digits;
        EXPECT_EQ(WriteBomNumber(column, n.value), n.cell) << n.value;
    }
    // A part without COST or POWER counts as 0, not as an error.
    EXPECT_EQ(BomNumberOf(""), 0.0);
    EXPECT_EQ(BomNumberOf(nullptr), 0.0);
    EXPECT_EQ(BomNumberOf("2.5"), 2.5);
}

}  // namespace
