// The hover readout of the schematic: the grid point, a node's names, a part's
// description with its gate function and run values, and the control prompts.
#include <gtest/gtest.h>

#include <string>

#include "document/attributes.h"
#include "document/nodes.h"
#include "schematic/hover.h"
#include "schematic/runvalues.h"
#include "tests/schematic/geom_fixture.h"

namespace {

// A part of a gate type with its pin nodes and PART.
SchematicObject* hvt_Gate(schtest::Circuit& c, ComponentDef* def, std::initializer_list<int> nodes, const char* name) {
    // The fixed grid position (20, 20) plays no part in these checks, which pass the hit object to
    // DescribeHit directly.
    SchematicObject* part = c.Part(def, 20, 20);
    // The node list, not the definition, sets the size of pinNodes. This must happen before the
    // loop below, which writes one entry per listed node without checking bounds.
    EXPECT_TRUE(ResizePinNodes(part, static_cast<int>(nodes.size())));
    int i = 0;
    for (int n : nodes) part->pinNodes[i++] = n;
    SetAttribute(c.doc.get(), part, kAttrPart, name);
    return part;
}

GridTextObject* hvt_NodeName(schtest::Circuit& c, const char* text, int node) {
    GridTextObject* t = c.Text(text, 40, 40);
    // The flag and the node number are set by hand, so no numbering run is needed. A wire or pin
    // carrying the same number is then described with this text, as wire node 5 is with OUT.
    t->flags |= kGridTextNamesNode;
    t->node = node;
    return t;
}

TEST(SchematicHover, WorkedExamplesOfTheReadout) {
    schtest::Circuit c;
    SchematicObject* wire = c.Wire(0, 5, 10, 5);
    // Matches the node given to OUT below, which is what makes the readout "5,OUT" and not just
    // the number.
    wire->wireNode = 5;
    GridTextObject* out = hvt_NodeName(c, "OUT", 5);
    hvt_NodeName(c, "IN", 7);

    ComponentDef* nand = c.Bare({{0, 0}, {0, 2}, {4, 1}});
    nand->type = 61;  // NAND
    // Two inputs, so with nodes {3, 7, 9} the gate function uses the first two. Node 7 appears as
    // IN because a text names it, node 3 stays a number, and output node 9 is not part of the
    // expected text.
    nand->data1 = 2;
    nand->SetName("7400");
    ComponentDef* quad = c.Bare({{0, 0}, {0, 2}, {4, 1}});
    quad->type = kTypeSubckt;
    quad->SetMemo("Quad 2-input NAND gate");
    quad->SetName("74HC00");
    ComponentDef* inverter = c.Bare({{0, 0}, {4, 0}});
    inverter->type = kTypeSubckt;
    inverter->SetMemo("Hex Inverter");
    ComponentDef* xorGate = c.Bare({{0, 0}, {0, 1}, {0, 2}, {4, 1}});
    xorGate->type = 64;  // XOR
    // Three inputs on nodes 3, 7 and 8, yet the expected text is "3 ^ IN": node 8 is left out of
    // the function.
    xorGate->data1 = 3;

    const HoverContext idle;
    struct Case {
        const char* what;
        const SchematicObject* object;
        const GridTextObject* text;
        std::string description;
        bool endsWith;
    };
    const Case cases[] = {
        {"empty paper", nullptr, nullptr, "", false},
        {"a wire of node 5 that OUT names", wire, nullptr, "Node Names= 5,OUT", false},
        {"the flag itself", nullptr, out, "Node Names= 5,OUT", false},
        {"a NAND gate on nodes 3 and IN", hvt_Gate(c, nand, {3, 7, 9}, "U1"), nullptr, "~(3 & IN)", true},
        {"a subcircuit whose memo names a NAND gate", hvt_Gate(c, quad, {3, 7, 9}, "X1"), nullptr,
         "Quad 2-input NAND gate:X1 74HC00  ~(3 & IN)", false},
        {"an inverter by its memo", hvt_Gate(c, inverter, {3, 9}, "X2"), nullptr, "~3", true},
        {"XOR of the first two inputs", hvt_Gate(c, xorGate, {3, 7, 8, 9}, "U2"), nullptr, "3 ^ IN", true},
    };
    // Cases with endsWith set compare just the tail of the description. The std::min keeps the
    // start offset at 0 or more when the description is shorter than the expected tail, so a short
    // result fails the comparison and substr does not throw.
    for (const Case& k : cases) {
        const HoverReadout r = DescribeHit(*c.doc, SchPoint{12, 7}, k.object, k.text, idle);
        EXPECT_EQ(r.grid, "Grid 12,7") << k.what;
        if (k.endsWith)
            EXPECT_EQ(r.description.substr(r.description.size() - std::min(r.description.size(), k.description.size())),
                      k.description)
                << k.what << ": " << r.description;
        else
            EXPECT_EQ(r.description, k.description) << k.what;
    }
    // Without a memo the description starts with the PART value.
    const SchematicObject* plain = hvt_Gate(c, nand, {1, 2, 4}, "U9");
    // rfind with start position 0 can match at the very beginning alone, so this is a starts-with
    // test.
    EXPECT_EQ(DescribeHit(*c.doc, SchPoint{}, plain, nullptr, idle).description.rfind("U9 7400 ", 0), 0u);
}

// Run values of a part follow its description with their labels.
class hvt_Source : public RunValueSource {
public:
    // The letter selects the quantity, and false means that the part has no such value. v[0]
    // carries the number and v[1] is zeroed for each letter. The emitter current is negative here
    // but is expected as "Ie=1.01m", so the readout drops its sign.
    bool PartValue(const SchematicObject&, char letter, double v[2]) override {
        v[1] = 0;
        switch (letter) {
        case 'b': v[0] = 10e-6; return true;
        case 'c': v[0] = 1e-3; return true;
        case 'e': v[0] = -1.01e-3; return true;
        case 'D': v[0] = 6e-3; return true;
        default: return false;
        }
    }
    // The condition 6 is what the expected description ends with as LIN.
    int PartCondition(const SchematicObject&) override { return 6; }
    // Answers the same 6.8 for any node. It does not show up in the expected text, which holds
    // part values alone.
    bool NodeValue(int, double v[2]) override {
        v[0] = 6.8;
        v[1] = 0;
        return true;
    }
};

TEST(SchematicHover, PartRunValuesFollowItsDescription) {
    schtest::Circuit c;
    ComponentDef* npn = c.Bare({{0, 0}, {-2, 2}, {0, 4}});
    npn->type = kTypeNpn;
    npn->SetName("NPN");
    SchematicObject* q = hvt_Gate(c, npn, {3, 2, 4}, "Q1");
    hvt_Source source;
    // DescribeHit is not given the source, so the run values have to reach it through the
    // document. Building the items is the step that connects the two and must come first.
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    // Set by hand in place of a real run, after the items are built and before the description is
    // asked for.
    c.doc->valueWords[kValueWordHeld] = 1;
    EXPECT_EQ(DescribeHit(*c.doc, SchPoint{}, q, nullptr, HoverContext{}).description,
              "Q1 NPN  Ib=10u Ic=1m Ie=1.01m PD=6m LIN");
}

TEST(SchematicHover, ControlPromptsByArea) {
    EXPECT_EQ(ControlPromptId(HoverArea::SchematicPane, false, -1), 17887);
    EXPECT_EQ(ControlPromptId(HoverArea::TextPane, false, -1), 17884);
    // The flag changes the schematic pane's prompt from 17887 to 17910, but outside the panes the
    // result stays 0 even with the flag set, as the last check shows.
    EXPECT_EQ(ControlPromptId(HoverArea::SchematicPane, true, -1), 17910);
    EXPECT_EQ(ControlPromptId(HoverArea::SchematicPane, false, kDisplayDynamicDc), 17914);
    // The display mode does not decide alone: over the split bar a dynamic mode still gives the
    // bar's own prompt.
    EXPECT_EQ(ControlPromptId(HoverArea::SplitBar, false, kDisplayDynamicAc), 17889);
    EXPECT_EQ(ControlPromptId(HoverArea::Outside, true, -1), 0);
}

}  // namespace
