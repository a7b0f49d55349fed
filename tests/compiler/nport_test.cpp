// N-port parts: a Touchstone file set up as frequency-table current sources,
// one per Y element, and written as netlist text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler/nport.h"
#include "core/result.h"
#include "models/touchstone.h"
#include "tests/compiler/setup_fixture.h"
#include "tests/support/tempdir.h"

namespace {

// Sets up N-port parts from Touchstone files written on the spot and checks the sources that
// result. AddNPort ties a part to a file; Process reads it, and each element of the admittance
// matrix becomes one table source, driven by the voltage at one port and feeding current into
// another. The tables hold rows of frequency, decibels and degrees. Later tests skip the part and
// call BuildNPortTable and WriteNPortElements directly on admittance points.
class NPortSetupTest : public SetupFixture {
protected:
    SchematicObject* AddNPort(const std::string& file, std::vector<int> pins) {
        // Pins come in pairs, plus then minus, one pair for each port.
        SchematicObject* part = AddPart(kTypeNPort, "X1", nullptr, std::move(pins));
        SetAttribute(doc_.get(), part, kAttrFile, file.c_str());
        return part;
    }
    // A member, so the files last for the whole test and are still there when Process opens them.
    twtest::TempDir dir_;
};

// Y = diag(1/R) one-port resistors or any two-port in RI, three points.
const char* const kThreePoints =
    "# Hz Y RI R 50\n"
    "1000 0.01 0  -0.01 0  -0.01 0  0.01 0.001\n"
    "2000 0.01 0  -0.01 0  -0.01 0  0.01 0.002\n"
    "4000 0.01 0  -0.01 0  -0.01 0  0.01 0.004\n";

TEST_F(NPortSetupTest, TwoPortGivesOneTableSourcePerElement) {
    // Port one lies between nodes 1 and 2, port two between node 3 and ground.
    AddNPort(dir_.Write("net.s2p", kThreePoints), {1, 2, 3, 0});
    ASSERT_EQ(Process(), 0);
    EXPECT_TRUE(shown_.empty());
    const std::vector<NPortRecord*> ports = Records<NPortRecord>(kListNPorts);
    ASSERT_EQ(ports.size(), 1u);
    const std::vector<LaplaceSourceRecord*> sources = Records<LaplaceSourceRecord>(kListLaplaceTableSources);
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(ports[0]->elementSources, sources);
    const int nodes[2][2] = {{1, 2}, {3, 0}};
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) {
            // Sources are stored row by row: number 2 * j + k feeds port j and is controlled by
            // port k, so number 1 is Y12.
            const LaplaceSourceRecord& s = *sources[static_cast<size_t>(2 * j + k)];
            EXPECT_EQ(s.componentType, 43);
            EXPECT_EQ(s.part, ports[0]->part);
            EXPECT_EQ(s.outPlus, nodes[j][0]);
            EXPECT_EQ(s.outMinus, nodes[j][1]);
            EXPECT_EQ(s.inPlus, nodes[k][0]);
            EXPECT_EQ(s.inMinus, nodes[k][1]);
            EXPECT_EQ(s.magnitudeFormat, kLaplaceDb);
            EXPECT_EQ(s.phaseFormat, kLaplaceDeg);
            // Two intervals of ten rows and the last point make 21; a copy of the first row in
            // front and of the last row behind makes 23. At three numbers a row that is 69.
            ASSERT_EQ(s.rowCount, 23);
            ASSERT_EQ(s.table.size(), 69u);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(s.table[static_cast<size_t>(c)], s.table[static_cast<size_t>(3 + c)]);
                EXPECT_EQ(s.table[static_cast<size_t>(66 + c)], s.table[static_cast<size_t>(63 + c)]);
            }
            // Ten steps in each interval, the last point on its own.
            EXPECT_EQ(s.table[3], 1000.0);
            // Index 6 is the frequency of row 2, one step of 100 past 1000. Row 11, at index 33,
            // starts the second interval, where the step is 200.
            EXPECT_DOUBLE_EQ(s.table[6], 1100.0);
            EXPECT_EQ(s.table[33], 2000.0);
            EXPECT_DOUBLE_EQ(s.table[36], 2200.0);
            EXPECT_EQ(s.table[63], 4000.0);
        }
    // At DC each port conducts between its pins, or an open port's node
    // would have no path to ground.
    struct Edges : DcEdgeSink {
        std::vector<std::pair<int32_t, int32_t>> joined;
        void Edge(int32_t a, int32_t b) override { joined.emplace_back(a, b); }
    } edges;
    // The off-diagonal elements add no edges: the two ports are not joined to each other at DC.
    NPortDeviceKind().VisitDcEdges(*ports[0], edges);
    EXPECT_EQ(edges.joined, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {3, 0}}));
    // The tables are those the netlist text is written from.
    models::TouchstoneData data;
    data.portCount = 2;
    data.fileName = dir_.File("net.s2p");
    ASSERT_EQ(models::ReadTouchstoneTable(data), 0);
    std::vector<expr::NPortPoint> y;
    ASSERT_EQ(data.ConvertToY(y), 0);
    // BuildNPortTable numbers the elements in the same row-by-row order as the sources.
    for (size_t e = 0; e < 4; ++e) EXPECT_EQ(sources[e]->table, BuildNPortTable(y, e)) << e;
    // Y12 = -0.01: -40 dB at 180 degrees.
    EXPECT_NEAR(sources[1]->table[4], -40.0, 1e-12);
    // A negative real value may have a phase of +180 or -180, so the sign is dropped.
    EXPECT_NEAR(std::fabs(sources[1]->table[5]), 180.0, 1e-12);
}

TEST_F(NPortSetupTest, OnePortIsOneSourceAcrossItsOwnPortAndWritesOneLinePair) {
    // The port count is taken from the extension, here in capitals.
    const std::string file = dir_.Write("r.S1P", "# Hz Z RI\n1 200 0\n10 200 0\n");
    AddNPort(file, {4, 5});
    ASSERT_EQ(Process(), 0);
    const std::vector<LaplaceSourceRecord*> sources = Records<LaplaceSourceRecord>(kListLaplaceTableSources);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0]->outPlus, 4);
    EXPECT_EQ(sources[0]->inPlus, 4);
    EXPECT_EQ(sources[0]->outMinus, 5);
    EXPECT_EQ(sources[0]->inMinus, 5);
    // 200 ohms is an admittance of 0.005, about -46.02 dB, the same figure the netlist text shows
    // below.
    EXPECT_NEAR(sources[0]->table[4], 20 * std::log10(1.0 / 200), 1e-12);

    models::TouchstoneData data;
    data.portCount = 1;
    data.fileName = file;
    ASSERT_EQ(models::ReadTouchstoneTable(data), 0);
    std::vector<expr::NPortPoint> y;
    ASSERT_EQ(data.ConvertToY(y), 0);
    std::string lines, resistors;
    // The node names come in pairs like the pins, so one port needs two of them.
    WriteNPortElements(y, 1, {"A", "B"}, "X1", &lines, &resistors);
    // The frequency-table form: the 10 P - 7 rows less the two copies.
    const std::string head = "G_Y00_X1 A B FREQ {V(A,B)} =DB DEG \n+(1.0000000000000000e+00,-4.6020599913279625e+01,";
    EXPECT_EQ(lines.substr(0, head.size()), head);
    size_t rows = 0;
    // Each table row starts a continuation line, so counting these marks counts rows: 10 * 2 - 7 =
    // 13, less the two copies, is 11.
    for (size_t at = lines.find("\n+("); at != std::string::npos; at = lines.find("\n+(", at + 1)) ++rows;
    EXPECT_EQ(rows, 11u);
    const std::string tail =
        "\n+(1.0000000000000000e+01,-4.6020599913279625e+01,0.0000000000000000e+00) ; Expanded from X1\n";
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(lines.substr(lines.size() - tail.size()), tail);
    // A 1G resistor goes across the port beside the source and is collected in a separate string.
    EXPECT_EQ(resistors, "R_Y00_X1 A B 1G ; Expanded from X1\n");
}

TEST_F(NPortSetupTest, BadPartsAndFilesStopTheSetUpNamingThePart) {
    const struct {
        const char* what;
        const char* name;
        const char* text;
        int pins;
        int message;
    } cases[] = {
        {"six pins on a two-port", "a.s2p", kThreePoints, 6, models::kTsMsgWrongPortCount},
        {"no table", "b.s1p", "! nothing\n", 2, models::kTsMsgNoTable},
        {"bad option line", "c.s1p", "# R 0\n1 1 0\n", 2, models::kTsMsgIllegalFormat},
        {"no port count", "d.txt", "1 1 0\n", 2, models::kTsMsgNoPortCount},
        {"singular Y", "e.s1p", "# Hz S RI\n1 -1 0\n", 2, expr::kNPortMsgSingular},
    };
    for (const auto& c : cases) {
        // Drops the previous case's part, which would otherwise fail again in this one.
        Reset();
        std::vector<int> pins;
        for (int i = 0; i < c.pins; ++i) pins.push_back(i + 1);
        AddNPort(dir_.Write(c.name, c.text), pins);
        EXPECT_EQ(Process(), kResultShown) << c.what;
        EXPECT_EQ(shown_, std::vector<int>{c.message}) << c.what;
        // A failed set-up must leave no source behind.
        EXPECT_EQ(DeviceLists()[kListLaplaceTableSources].pool.count, 0) << c.what;
    }
    Reset();
    // File only forms the path and nothing is written there, so the read itself fails.
    AddNPort(dir_.File("missing.s2p"), {1, 2, 3, 0});
    EXPECT_EQ(Process(), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{models::kTsMsgReadError});
}

TEST_F(NPortSetupTest, FourPortsOfAThousandPointsMakeSixteenFullTables) {
    // A diagonal Z (four separate resistors): every point invertible.
    std::string text = "# Hz Z RI\n";
    for (int p = 1; p <= 1000; ++p) {
        text += std::to_string(1000 * p);
        // In a 4 by 4 matrix stored row by row, every fifth entry (0, 5, 10, 15) is on the
        // diagonal. Those get 50 + jp and the rest zero.
        for (int k = 0; k < 16; ++k) text += k % 5 == 0 ? " 50 " + std::to_string(p) : " 0 0";
        text += "\n";
    }
    AddNPort(dir_.Write("big.s4p", text), {1, 0, 2, 0, 3, 0, 4, 0});
    ASSERT_EQ(Process(), 0);
    const std::vector<LaplaceSourceRecord*> sources = Records<LaplaceSourceRecord>(kListLaplaceTableSources);
    ASSERT_EQ(sources.size(), 16u);
    // 10 * 1000 - 7 = 9993 rows, so a thousand points are kept without a cut.
    for (const LaplaceSourceRecord* s : sources) EXPECT_EQ(s->rowCount, 9993);
    // Off the diagonal nothing flows: the floor of -500 dB.
    EXPECT_EQ(sources[1]->table[4], -500.0);
}

TEST(NPortText, ElementNamesStayUniqueAboveTenPorts) {
    const int n = 11;
    std::vector<expr::NPortPoint> y = {{1.0, expr::NPortMatrix(static_cast<size_t>(n * n), ComplexNumber{1, 0})}};
    std::vector<std::string> nodes;
    // Port i owns N(2i) and N(2i+1), so port 1 is N2 and N3 and port 10 is N20 and N21.
    for (int i = 0; i < 2 * n; ++i) nodes.push_back("N" + std::to_string(i));
    std::string lines, resistors;
    WriteNPortElements(y, n, nodes, "X9", &lines, &resistors);
    // (1, 10) and (11, 0) would both read Y110.
    EXPECT_NE(lines.find("G_Y1_10_X9 N2 N3 FREQ {V(N20,N21)} =DB DEG"), std::string::npos);
    // The feeding port comes first in the name and the controlling port second, so swapping the
    // indices swaps the node pairs.
    EXPECT_NE(lines.find("G_Y10_0_X9 N20 N21 FREQ {V(N0,N1)} =DB DEG"), std::string::npos);
    EXPECT_EQ(lines.find("G_Y110"), std::string::npos);
    size_t count = 0;
    for (size_t at = resistors.find("R_Y"); at != std::string::npos; at = resistors.find("R_Y", at + 1)) ++count;
    // One resistor for each of the 11 * 11 elements.
    EXPECT_EQ(count, 121u);
}

TEST(NPortTable, MidpointsInterpolateTheComplexValuesNotTheDecibels) {
    // 1 then -1: half-way the complex mean is 0 (the floor, -500 dB), where
    // a mean of the dB values would stay at 0 dB.
    const std::vector<expr::NPortPoint> y = {{100.0, {{1, 0}}}, {200.0, {{-1, 0}}}};
    const std::vector<double> rows = BuildNPortTable(y, 0);
    // One interval gives 10 * 2 - 7 = 13 rows of three numbers.
    ASSERT_EQ(rows.size(), 3u * 13u);
    // Row 0 is the copy and row 1 is 100, so row 6 lies five steps on, at 150.
    EXPECT_EQ(rows[3 * 6], 150.0);
    EXPECT_EQ(rows[3 * 6 + 1], -500.0);
    // Row 2 is one step in: a tenth of the way from 1 to -1 is 0.8.
    EXPECT_NEAR(rows[3 * 2 + 1], 20 * std::log10(0.8), 1e-12);
    // A single point still makes a table of three equal rows.
    EXPECT_EQ(BuildNPortTable({{5.0, {{0.5, 0}}}}, 0).size(), 9u);
}

}  // namespace
