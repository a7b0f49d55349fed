// The PCB netlist layouts, byte for byte, on a small circuit: R1 = 1K from IN
// to OUT, C1 = 100N from OUT to ground, Q1 (MODEL QN) with collector OUT, base
// IN and emitter ground, placed in that order; then two gates of one opamp
// package, the checks before a netlist and their report.
#include "text/pcbnetlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "compiler/defines.h"
#include "core/memory.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"

namespace {

using namespace text;

// Builds circuits directly in a document, without a drawing or a compile, and compares the text
// that a netlist writer makes from them. SetUp describes the components and registers a package
// file in memory; Add places parts with their node numbers, and Writer gives a writer for one
// layout with fixed node names and header data. The order of the Add calls is the order of the
// parts in the netlist and of the members in each net. The package list is reached through a
// global function, so TearDown removes the test's file from it.
class PcbNetlist : public ::testing::Test {
protected:
    void SetUp() override {
        // Type, name and pin count are what the writers need here. The names matter, since some
        // layouts print them: "Resistor" is the compRef in one and the last word of the part line
        // in another.
        for (auto [def, type, pins, name] : {std::tuple{&resistor_, kTypeResistor, 2, "Resistor"},
                                             std::tuple{&capacitor_, kTypeCapacitor, 2, "Capacitor"},
                                             std::tuple{&npn_, kTypeNpn, 3, "NPN"},
                                             std::tuple{&opamp_, kTypeOpamp, 5, "Opamp"}}) {
            def->type = type;
            def->SetName(name);
            ASSERT_EQ(def->ResizePins(pins), 0);
        }
        fileIndex_ = AddPackageFile("/nonexistent/pcbnetlist_test.pkg");
        ASSERT_GE(fileIndex_, 0);
        PackageFile& file = *Packages().At(fileIndex_);
        // Starts from an empty list, so the packages below are the only ones in this file.
        file.packages.clear();
        AddPackage(file, "RES400", &resistor_, false, {{"1", 0, 0}, {"2", 1, 0}});
        AddPackage(file, "CAP200", &capacitor_, false, {{"1", 0, 0}, {"2", 1, 0}});
        // Each row gives the pad's name, the index of the component's pin it carries and the gate.
        // The rows run E, B, C while the pins run C, B, E, so a writer that ignored the index
        // would put the pads on the wrong nets. Q1 has nodes 2, 1, 0: pad C takes pin 0 and so
        // node 2, OUT.
        AddPackage(file, "TO92", &npn_, false, {{"E", 2, 0}, {"B", 1, 0}, {"C", 0, 0}});
        // Two opamps in one package. Pad 3 is pin 0 of gate A and pad 5 is pin 0 of gate B; pads 4
        // and 8 carry '*' because both gates share those supply pins.
        AddPackage(file, "SO8", &opamp_, true,
                   {{"1", 3, 'A'}, {"2", 1, 'A'}, {"3", 0, 'A'}, {"4", 2, '*'}, {"5", 0, 'B'}, {"6", 1, 'B'},
                    {"7", 3, 'B'}, {"8", 4, '*'}});
        // The same opamp in a package for one gate, which gives the checks a second valid package
        // to find in conflict with SO8.
        AddPackage(file, "DIP8", &opamp_, false, {{"3", 0, 0}, {"2", 1, 0}, {"4", 2, 0}, {"6", 3, 0}, {"7", 4, 0}});
    }
    void TearDown() override { RemovePackageFile(fileIndex_); }

    // The file owns the package, but the package only points at the component definition, so the
    // definition must last until TearDown has removed the file.
    static void AddPackage(PackageFile& file, const char* name, ComponentDef* def, bool complex,
                           std::vector<PackagePinRow> rows) {
        auto package = std::make_unique<Package>();
        package->name = name;
        package->component = def;
        package->complex = complex;
        package->pins = std::move(rows);
        file.packages.push_back(std::move(package));
    }
    // Places a part with nodes[i] as the node of its pin i. Give as many nodes as the definition
    // has pins. The part is returned so that a test can set further attributes on it, such as the
    // net of an optional pin.
    SchematicObject* Add(ComponentDef& def, const char* name, std::vector<int> nodes,
                         std::vector<std::pair<int, const char*>> attributes) {
        SchematicObject* part = doc_->NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->definition = &def;
        part->level = 1;
        part->pinCount = static_cast<int32_t>(nodes.size());
        // The memory is not cleared, so the loop below has to fill every element.
        part->pinNodes = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i) part->pinNodes[i] = nodes[i];
        SetAttribute(doc_.get(), part, kAttrPart, name);
        for (auto [id, text] : attributes) SetAttribute(doc_.get(), part, id, text);
        return part;
    }
    // Covers the cases a layout must tell apart: value parts and a model part, two pins and three,
    // numbered pads and lettered ones, and nets with and without ground.
    void SmallCircuit() {
        Add(resistor_, "R1", {1, 2}, {{kAttrValue, "1K"}, {kAttrPackage, "RES400"}});
        Add(capacitor_, "C1", {2, 0}, {{kAttrValue, "100N"}, {kAttrPackage, "CAP200"}});
        Add(npn_, "Q1", {2, 1, 0}, {{kAttrModel, "QN"}, {kAttrPackage, "TO92"}});
    }
    // The writer is tied to the document that doc_ holds at this moment, so a test that replaces
    // doc_ must do so first. Node names are indexed by node number, with 0 as ground; a test with
    // other nodes replaces the list before writing. The header data is fixed because the output is
    // compared byte for byte, time stamp included.
    std::unique_ptr<CPcbNetlistWriter> Writer(int radio) {
        auto writer = MakePcbNetlistWriter(doc_.get(), radio);
        writer->nodeNames = {"0", "IN", "OUT"};
        writer->context = PcbNetlistContext{"/home/jo/amp.cir", "amp.cir", "Acme", "Jo", "12/15/26", "2026 12 15 9 5 3"};
        return writer;
    }

    std::unique_ptr<CCirDoc> doc_ = std::make_unique<CCirDoc>();
    // The subcircuit definition gets no type, name or pins in SetUp; the tests that use it set
    // them.
    ComponentDef resistor_, capacitor_, npn_, opamp_, subckt_;
    int fileIndex_ = -1;
};

// Writes one circuit in all five layouts, so differences between them come from the layout alone.
// Ground is GND in four of them and 0 in the one that lists nets by part. Q1's model name stands
// in the value field of the first two, while the third leaves its value empty.
TEST_F(PcbNetlist, EveryLayoutOfTheSmallCircuit) {
    SmallCircuit();
    const struct {
        int radio;
        const char* netlist;
    } layouts[] = {
        {1240,
         "[\nR1\nRES400\n1K\n\n\n\n]\n[\nC1\nCAP200\n100N\n\n\n\n]\n[\nQ1\nTO92\nQN\n\n\n\n]\n"
         "(\nGND\nC1-2\nQ1-E\n)\n(\nIN\nR1-1\nQ1-B\n)\n(\nOUT\nR1-2\nC1-1\nQ1-C\n)\n"},
        {1241,
         "PROTEL NETLIST 2.0\n"
         "[\nDESIGNATOR\nR1\nFOOTPRINT\nRES400\nPARTTYPE\n1K\nDESCRIPTION\n\nPART FIELD 1\n\nLIBRARYFIELD1 1\n\n]\n"
         "[\nDESIGNATOR\nC1\nFOOTPRINT\nCAP200\nPARTTYPE\n100N\nDESCRIPTION\n\nPART FIELD 1\n\nLIBRARYFIELD1 1\n\n]\n"
         "[\nDESIGNATOR\nQ1\nFOOTPRINT\nTO92\nPARTTYPE\nQN\nDESCRIPTION\n\nPART FIELD 1\n\nLIBRARYFIELD1 1\n\n]\n"
         "(\nGND\nC1-2 100N-Minus \nQ1-E QN-Emitter \n)\n"
         "(\nIN\nR1-1 1K-Plus PASSIVE\nQ1-B QN-Base \n)\n"
         "(\nOUT\nR1-2 1K-Minus PASSIVE\nC1-1 100N-Plus \nQ1-C QN-Collector \n)\n"
         "{\nTRACK\n10\nVIA\n50\nNET TOPOLOGY\nSHORTEST\nROUTING PRIORITY\nMEDIUM\nLAYER\nUNDEFINED\n}\n"},
        // The header block ends with its ")" line and one empty line.
        {1242,
         "ACCEL_ASCII \"/home/jo/amp.cir\"\n\n"
         "(asciiHeader\n  (asciiVersion 2 2)\n  (timeStamp 2026 12 15 9 5 3)\n  (fileAuthor \"Acme\")\n"
         "  (copyright \"Copyright (C) Tarnwick\")\n  (program \"Tarnwick\" \"8.0.1.0\")\n"
         "  (headerString \"Created by Tarnwick\")\n  (fileUnits Mil)\n)\n\n"
         "(netlist \"amp\"\n"
         "  (compInst \"R1\"\n    (compRef \"Resistor\")\n    (originalName \"RES400\")\n    (compValue \"1K\")\n  )\n"
         "  (compInst \"C1\"\n    (compRef \"Capacitor\")\n    (originalName \"CAP200\")\n    (compValue \"100N\")\n  )\n"
         "  (compInst \"Q1\"\n    (compRef \"NPN\")\n    (originalName \"TO92\")\n    (compValue \"\")\n  )\n"
         "  (net \"GND\"\n    (node \"C1\" \"2\")\n    (node \"Q1\" \"E\")\n  )\n"
         "  (net \"IN\"\n    (node \"R1\" \"1\")\n    (node \"Q1\" \"B\")\n  )\n"
         "  (net \"OUT\"\n    (node \"R1\" \"2\")\n    (node \"C1\" \"1\")\n    (node \"Q1\" \"C\")\n  )\n"
         ")\n"},
        // Pins in logical order with their nets; ground keeps the name 0.
        {1243,
         "( { OrCAD/PCB II Netlist Format\n"
         "/home/jo/amp.cir                              Revised: 12/15/26\n"
         "                                              Revision: A\n"
         "Jo\n\n\n\n\n\nTime Stamp - }\n"
         " (Z RES400 R1 Resistor\n  (1 IN)\n  (2 OUT)\n )\n"
         " (Z CAP200 C1 Capacitor\n  (1 OUT)\n  (2 0)\n )\n"
         " (Z TO92 Q1 NPN\n  (C OUT)\n  (B IN)\n  (E 0)\n )\n"
         ")\n"},
        {1244,
         "!PADS-POWERPCB-V3.0-MILS!\n*PART*          ITEMS\nR1              RES400\nC1              CAP200\n"
         "Q1              TO92\n*NET*\n*SIGNAL* GND\nC1.2 Q1.E \n*SIGNAL* IN\nR1.1 Q1.B \n*SIGNAL* OUT\nR1.2 C1.1 Q1.C \n"
         "*END*\n"},
    };
    for (const auto& layout : layouts) {
        // A new writer each time, since the text is collected in the writer's own netlist member.
        auto writer = Writer(layout.radio);
        writer->WriteHeaderAndParts();
        EXPECT_EQ(writer->netlist, layout.netlist) << layout.radio;
        EXPECT_FALSE(writer->errorsReported) << writer->report;
    }
}

TEST_F(PcbNetlist, GatesOfOnePackageAreOnePartAndPinsAreWrittenOnce) {
    // Two gates of one SO8: shared supplies 4 and 8 reach each net once.
    Add(opamp_, "X1", {1, 2, 3, 4, 5}, {{kAttrPackage, "SO8"}, {kAttrGate, "A"}, {kAttrCompName, "U1"}});
    // The second gate shares node 3 (VEE) and node 5 (VCC) with the first. Both parts therefore
    // lead to pads 4 and 8 of U1, and the netlist must name each pad once.
    Add(opamp_, "X2", {6, 7, 3, 8, 5}, {{kAttrPackage, "SO8"}, {kAttrGate, "B"}, {kAttrCompName, "U1"}});
    // Pads 1 and 2 are different pads, so both must appear on net B-, even though they belong to
    // one part and one node. Only a repeat of the same pad is dropped.
    Add(resistor_, "R1", {7, 7}, {{kAttrValue, "1K"}, {kAttrPackage, "RES400"}});  // both ends on one net
    auto writer = Writer(1244);
    writer->nodeNames = {"0", "A+", "A-", "VEE", "AOUT", "VCC", "B+", "B-", "BOUT"};
    ASSERT_EQ(CheckPackageAssignments(*writer), 0) << writer->report;
    writer->WriteHeaderAndParts();
    // U1 is listed once for its two gates, under the COMPNAME and not as X1 or X2. No part is
    // connected to node 0, yet the GND heading is still written, with no members below it.
    EXPECT_EQ(writer->netlist,
              "!PADS-POWERPCB-V3.0-MILS!\n*PART*          ITEMS\nU1              SO8\nR1              RES400\n*NET*\n"
              "*SIGNAL* GND\n*SIGNAL* A+\nU1.3 \n*SIGNAL* A-\nU1.2 \n*SIGNAL* VEE\nU1.4 \n*SIGNAL* AOUT\nU1.1 \n"
              "*SIGNAL* VCC\nU1.8 \n*SIGNAL* B+\nU1.5 \n*SIGNAL* B-\nU1.6 R1.1 R1.2 \n*SIGNAL* BOUT\nU1.7 \n*END*\n");
    // A net made of digits only is "node_" in Protel.
    auto protel = Writer(1240);
    // Two nodes have the same name here. The block expected below holds U1-3 alone, so node 2 with
    // pad 2 is not merged into it.
    protel->nodeNames = {"0", "12", "12", "VEE", "AOUT", "VCC", "B+", "B-", "BOUT"};
    protel->WriteHeaderAndParts();
    EXPECT_NE(protel->netlist.find("(\nnode_12\nU1-3\n)\n"), std::string::npos) << protel->netlist;
}

// Six members are the fewest that need a second line: five go on the first and the sixth starts
// the next. Each line keeps the blank after its last member.
TEST_F(PcbNetlist, PadsWritesFiveMembersToALine) {
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "R" + std::to_string(i);
        Add(resistor_, name.c_str(), {1, 0}, {{kAttrValue, "1K"}, {kAttrPackage, "RES400"}});
    }
    auto writer = Writer(1244);
    writer->nodeNames = {"0", "BUS"};
    writer->WriteHeaderAndParts();
    EXPECT_NE(writer->netlist.find("*SIGNAL* GND\nR1.2 R2.2 R3.2 R4.2 R5.2 \nR6.2 \n*SIGNAL* BUS\nR1.1 R2.1 R3.1 R4.1 "
                                   "R5.1 \nR6.1 \n*END*\n"),
              std::string::npos)
        << writer->netlist;
}

TEST_F(PcbNetlist, OptionalPinsOfSubcircuitsMakeTheirOwnNets) {
    // Pin 8 of the package is no pin of the subcircuit: each part names its net.
    ComponentDef& sub = subckt_;
    // The subcircuit has pins 0 and 1, so index 2 in the package's third row lies past them and
    // means the first optional pin, VCC. The part's "$.O VCC" attribute then names the net for pad
    // 8.
    sub.type = kTypeSubckt;
    sub.SetName("Amp");
    ASSERT_EQ(sub.ResizePins(2), 0);
    auto package = std::make_unique<Package>();
    package->name = "SUB8";
    package->component = &sub;
    package->pins = {{"1", 0, 0}, {"2", 1, 0}, {"8", 2, 0}};
    package->optionalPins = {"VCC"};
    Packages().At(fileIndex_)->packages.push_back(std::move(package));
    SetAttribute(doc_.get(), Add(sub, "X1", {1, 2}, {{kAttrPackage, "SUB8"}}), "$.O VCC", "VDD");
    // "out" differs from node OUT only in case, so they are one net. It is written where the
    // optional net comes, before GND, with X2.8 first and then the node's own pads X1.2 and X2.1;
    // OUT must not follow a second time.
    SetAttribute(doc_.get(), Add(sub, "X2", {2, 0}, {{kAttrPackage, "SUB8"}}), "$.O VCC", "out");
    auto writer = Writer(1244);
    writer->WriteHeaderAndParts();
    // A net an optional pin names that is a node takes the node's pins too, once.
    EXPECT_EQ(writer->netlist,
              "!PADS-POWERPCB-V3.0-MILS!\n*PART*          ITEMS\nX1              SUB8\nX2              SUB8\n*NET*\n"
              "*SIGNAL* VDD\nX1.8 \n*SIGNAL* out\nX2.8 X1.2 X2.1 \n*SIGNAL* GND\nX2.2 \n*SIGNAL* IN\nX1.1 \n*END*\n");
    EXPECT_FALSE(writer->errorsReported) << writer->report;
}

// A define can stand for the net name of an optional pin. The name has to be replaced before nets
// are compared, or X1 and X2 would end up on two nets, "Supply" and VDD.
TEST_F(PcbNetlist, OptionalNetNamesTakeTheirDefines) {
    ComponentDef& sub = subckt_;
    sub.type = kTypeSubckt;
    sub.SetName("Amp");
    ASSERT_EQ(sub.ResizePins(2), 0);
    auto package = std::make_unique<Package>();
    package->name = "SUB8";
    package->component = &sub;
    package->pins = {{"1", 0, 0}, {"2", 1, 0}, {"8", 2, 0}};
    package->optionalPins = {"VCC"};
    Packages().At(fileIndex_)->packages.push_back(std::move(package));
    // The define is stored in the table of this document, so it must be added before the writers
    // run.
    ASSERT_EQ(0, AddFormattedDefine(GetDefineTable(doc_.get()), "SUPPLY", "%s", "VDD"));
    // One part names the net through the define, the other directly: one net.
    SetAttribute(doc_.get(), Add(sub, "X1", {1, 2}, {{kAttrPackage, "SUB8"}}), "$.O VCC", "Supply");
    SetAttribute(doc_.get(), Add(sub, "X2", {2, 1}, {{kAttrPackage, "SUB8"}}), "$.O VCC", "VDD");
    auto writer = Writer(1243);
    writer->WriteHeaderAndParts();
    // The searched text runs into the start of X2's entry, which ties the pad 8 line to X1, the
    // part that uses the define.
    EXPECT_NE(std::string::npos, writer->netlist.find("  (8 VDD)\n )\n (Z SUB8 X2 Amp\n")) << writer->netlist;
    auto pads = Writer(1244);
    pads->WriteHeaderAndParts();
    // Both pads on one line show that the two spellings were joined into a single net.
    EXPECT_NE(std::string::npos, pads->netlist.find("*SIGNAL* VDD\nX1.8 X2.8 \n")) << pads->netlist;
}

// Each case places two opamps and expects the full report, so a missing, extra or reordered
// message fails. COMPNAME values match in any case, as U1 and u1 do. A lower-case gate is reported
// as bad and still counts as the same gate as 'A', so the second case gives two messages. "AB" and
// "1" are bad too, being two letters and a digit.
TEST_F(PcbNetlist, ChecksReportEveryFaultyPart) {
    const struct {
        std::vector<std::pair<int, const char*>> first, second;
        const char* report;
    } cases[] = {
        {{{kAttrPackage, "SO8"}, {kAttrGate, "A"}, {kAttrCompName, "U1"}},
         {{kAttrPackage, "DIP8"}, {kAttrGate, "B"}, {kAttrCompName, "u1"}},
         "'X2' and 'X1' must have the same Package\n"},
        {{{kAttrPackage, "SO8"}, {kAttrGate, "A"}, {kAttrCompName, "U1"}},
         {{kAttrPackage, "SO8"}, {kAttrGate, "a"}, {kAttrCompName, "U1"}},
         "Bad Gate value 'a' for 'X2'.\n'X2' and 'X1' can't have the same GATE 'a' for COMPNAME 'U1'\n"},
        {{{kAttrPackage, "SO8"}, {kAttrGate, "AB"}, {kAttrCompName, ""}},
         {{kAttrPackage, "SO8"}, {kAttrGate, "1"}, {kAttrCompName, "U2"}},
         "Bad Gate value 'AB' for 'X1'.\nmissing COMPNAME value 'X1'\nBad Gate value '1' for 'X2'.\n"},
    };
    for (const auto& c : cases) {
        // A fresh document drops the parts of the case before, whose X1 and X2 would otherwise be
        // checked again.
        doc_ = std::make_unique<CCirDoc>();
        Add(opamp_, "X1", {1, 2, 3, 4, 5}, c.first);
        Add(opamp_, "X2", {6, 7, 3, 4, 8}, c.second);
        auto writer = Writer(1240);
        // The result is the same code whatever the fault; only the report tells them apart.
        EXPECT_EQ(CheckPackageAssignments(*writer), 15055);
        EXPECT_EQ(writer->report, c.report);
    }
    // A part without a package is reported and left out; the rest is written.
    doc_ = std::make_unique<CCirDoc>();
    SmallCircuit();
    Add(resistor_, "R9", {1, 0}, {{kAttrValue, "5"}, {kAttrPackage, "NOSUCH"}});
    auto writer = Writer(1244);
    // A part without a usable package is only a warning: the result stays 0 and writing may go on,
    // unlike the faults above.
    EXPECT_EQ(CheckPackageAssignments(*writer), 0);
    writer->WriteHeaderAndParts();
    // Compared after the writing as well as the check, so the warning must not be given twice.
    EXPECT_EQ(writer->report, "Warning 'R9' has no Package\n");
    EXPECT_EQ(writer->netlist.find("R9"), std::string::npos);
    // R9 also has a pin on node 1, so the line ending right after Q1.B shows that it was left out
    // of the nets and not just out of the part list.
    EXPECT_NE(writer->netlist.find("*SIGNAL* IN\nR1.1 Q1.B \n"), std::string::npos);
}

}  // namespace
