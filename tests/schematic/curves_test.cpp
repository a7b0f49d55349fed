// The characteristic curves of each component kind: its curve list and the
// test circuit, limits and curve rows each curve runs.
#include "schematic/curves.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks the plans that describe a characteristic curve's test circuit, as data and without
// running an analysis. A test describes a part with cvt_Part, passes it with a zero-based curve
// index to BuildTestCircuitPlan, and looks up limits, objects and curve rows in the plan that
// comes back. The last two tests cover the text and number helpers beside the plans: time spans of
// sources, the diode's reverse range and the body of a stimulus definition.
CurvePartInfo cvt_Part(int type, const char* name, const char* value = "", int level = 1) {
    CurvePartInfo p;
    p.type = type;
    p.part = name;
    p.value = value;
    p.model = "M1";
    p.mosLevel = level;
    return p;
}

std::string cvt_Limit(const TestCircuitPlan& plan, int index) {
    for (const TestCircuitLimit& l : plan.limits)
        if (l.index == index) return l.text;
    return "<none>";
}

// Returns the first object with that component name, or null. The pointer leads into plan.objects,
// so the plan must be kept in a variable for as long as the result is used.
const TestCircuitObject* cvt_Find(const TestCircuitPlan& plan, const char* component) {
    for (const TestCircuitObject& o : plan.objects)
        if (o.component == component) return &o;
    return nullptr;
}

// The order of the names matters as well as their text, since a name's position is the index given
// to BuildTestCircuitPlan. Entry 3 of type 38 is "Beta vs. Frequency", and index 3 of the bipolar
// parts below builds the plot against F.
TEST(CharacteristicCurves, EachKindListsItsCurves) {
    EXPECT_EQ(CharacteristicCurveNames(5), (std::vector<std::string>{"If vs. Vf", "Ir vs. Vr"}));
    EXPECT_EQ(CharacteristicCurveNames(38).size(), 4u);
    EXPECT_EQ(CharacteristicCurveNames(38)[3], "Beta vs. Frequency");
    EXPECT_EQ(CharacteristicCurveNames(21), (std::vector<std::string>{"Current vs. Time"}));
    EXPECT_EQ(CharacteristicCurveNames(129), (std::vector<std::string>{"Voltage vs. Time"}));
    EXPECT_EQ(CharacteristicCurveNames(133), (std::vector<std::string>{"Bode", "Step Response"}));
    EXPECT_EQ(CharacteristicCurveNames(124), (std::vector<std::string>{"State vs. Time"}));
    EXPECT_EQ(CharacteristicCurveNames(123), (std::vector<std::string>{"BH"}));
    EXPECT_TRUE(CharacteristicCurveNames(2).empty());  // a resistor has none
    EXPECT_FALSE(BuildTestCircuitPlan(cvt_Part(2, "R1"), 0).available);
    // A diode lists two curves, so 0 and 1 are its valid indexes and 2 is the first one past the
    // end.
    EXPECT_FALSE(BuildTestCircuitPlan(cvt_Part(5, "D1"), 2).available);
}

// Analysis, sweep, curve row and the defining limits of every generator.
TEST(CharacteristicCurves, EachCurveHasItsCircuitLimitsAndRow) {
    // One row per generated circuit, checking a single telling limit instead of the full set. In
    // this table analysis 0 goes with plots against T, 1 with plots against F, and 2 with device
    // voltages and currents; rows without a sweep expect -1 for both sweep types. Type 9 appears
    // at levels 3 and 14 because the level changes the limits while the curve row stays the same.
    const struct {
        CurvePartInfo part;
        int index;
        int analysis;
        int limitIndex;
        const char* limitText;
        int sweep, sweep2;
        TestCircuitCurve row;
        const char* device;  // the test part's definition
    } cases[] = {
        {cvt_Part(5, "D1"), 0, 2, 2, ".9,.4,.001", 1, 0, {"V(D1)", "I(D1)", "2", "8.41659,5.08914e-006", 0x40}, "Diode"},
        {cvt_Part(5, "D1"), 1, 2, 3, "V1", 1, 0, {"V(D1)", "I(D1)", "2", "8.41659,5.08914e-006", 0xC0}, "Diode"},
        {cvt_Part(6, "Q1"), 0, 2, 2, "5v,0,1", 0, 1, {"Vce(Q1)", "Ic(Q1)", "5,.01", "200ma", 0xC0}, "NPN"},
        {cvt_Part(7, "Q2"), 0, 2, 0, "-5ma,0,-.5ma", 0, 1, {"Vce(Q2)", "Ic(Q2)", "-5,-.01", "-150M,50M", 0xC0}, "PNP"},
        {cvt_Part(7, "Q2"), 1, 2, 2, "100m,1u,1.2", 2, 0, {"ABS(IC(Q2))", "IC(Q2)/IB(Q2)", "100m,2u", "250,25", 0}, "PNP"},
        {cvt_Part(36, "Q3"), 2, 2, 2, "1,1m,1.1", 2, 0, {"ic(Q3)", "Vce(Q3)", "90,1m", "2.5", 0x80}, "NPN"},
        {cvt_Part(6, "Q1"), 3, 1, 0, "1E9,1e3", -1, -1, {"F", "db(IC(Q1)/IB(Q1))", "1E9,1e3", "60,-40", 0x80}, "NPN"},
        {cvt_Part(9, "M1", "", 3), 0, 2, 2, "20,0,.1", 0, 1, {"VDS(M1)", "ID(M1)", "20", "20", 0xC0}, "NMOS"},
        {cvt_Part(9, "M1", "", 14), 0, 2, 0, "3,1,.25", 0, 1, {"VDS(M1)", "ID(M1)", "20", "20", 0xC0}, "NMOS"},
        {cvt_Part(8, "M2", "", 3), 0, 2, 0, "-8,0,-1", 0, 1, {"VDS(M2)", "ID(M2)", "-20,0", "-20,0", 0xC0}, "PMOS"},
        {cvt_Part(24, "J1"), 0, 2, 2, "-20,0,-.1", 0, 1, {"VDS(J1)", "ID(J1)", "-15,0", "-5m", 0xC0}, "PJFET"},
        {cvt_Part(48, "B1"), 0, 2, 2, "10,0,1", 0, 1, {"VDS(B1)", "ID(B1)", "10", ".05", 0xC0}, "GaAsFET"},
        {cvt_Part(19, "X1"), 0, 1, 0, "1E9,.1", -1, -1, {"F", "db(V(out))", "1e+009,.1", "150,-100", 0x80}, "Opamp"},
        {cvt_Part(11, "I1"), 0, 0, 0, "<none>", -1, -1, {"T", "I(I1)", "", "2.5", 0xC0}, "Current Source"},
        {cvt_Part(1, "V1"), 0, 0, 0, "<none>", -1, -1, {"T", "V(V1)", "", "2.5", 0xC0}, "Voltage Source"},
        {cvt_Part(13, "V2"), 0, 0, 0, "<none>", -1, -1, {"T", "V(V2)", "", "8,-2", 0xC0}, "Pulse Source"},
        {cvt_Part(17, "V3"), 0, 0, 0, "<none>", -1, -1, {"T", "V(V3)", "", "1,-1", 0xC0}, "Sine Source"},
    };
    for (const auto& c : cases) {
        const std::string where = c.part.part + " #" + std::to_string(c.index);
        const TestCircuitPlan plan = BuildTestCircuitPlan(c.part, c.index);
        ASSERT_TRUE(plan.available) << where;
        EXPECT_EQ(plan.analysis, c.analysis) << where;
        EXPECT_EQ(cvt_Limit(plan, c.limitIndex), c.limitText) << where;
        EXPECT_EQ(plan.sweepType, c.sweep) << where;
        EXPECT_EQ(plan.sweep2Type, c.sweep2) << where;
        // Asserted, not merely expected, because the next check reads curves[0].
        ASSERT_EQ(plan.curves.size(), 1u) << where;
        EXPECT_EQ(plan.curves[0], c.row) << where;
        const TestCircuitObject* device = cvt_Find(plan, c.device);
        ASSERT_NE(device, nullptr) << where;
        EXPECT_EQ(device->part, c.part.part) << where;
        // Every circuit is grounded.
        EXPECT_NE(cvt_Find(plan, "Ground"), nullptr) << where;
    }
}

// Laplace and Z-domain sources, digital parts, user sources and cores: the
// part's own definition (no library part of its name is needed), wired by its
// own pin positions.
TEST(CharacteristicCurves, KindsWithoutLibraryPartsRunTheirOwnDefinition) {
    // Finds the object that carries the part's own definition, or null when the plan uses none.
    // Like cvt_Find, it points into the plan.
    auto own = [](const TestCircuitPlan& plan) -> const TestCircuitObject* {
        for (const TestCircuitObject& o : plan.objects)
            if (o.ownDefinition) return &o;
        return nullptr;
    };
    // Matches text and exact grid position together, so a label placed on the wrong pin fails even
    // if its text is right.
    auto hasText = [](const TestCircuitPlan& plan, const char* text, int x, int y) {
        return std::any_of(plan.objects.begin(), plan.objects.end(), [&](const TestCircuitObject& o) {
            return o.kind == TestCircuitObject::kGridText && o.text == text && o.x == x && o.y == y;
        });
    };
    CurvePartInfo laplace = cvt_Part(32, "F1");  // current in, current out
    // The labels checked below follow these pins at an offset of (32, 22): the pin at (0, 0) puts
    // INP at (32, 22), and the one at (4, 0) puts LOAD at (36, 22). Changing a position here moves
    // the expected label.
    laplace.pins = {{4, 0}, {4, 4}, {0, 0}, {0, 4}};
    TestCircuitPlan bode = BuildTestCircuitPlan(laplace, 0);
    ASSERT_TRUE(bode.available);
    ASSERT_NE(own(bode), nullptr);
    EXPECT_TRUE(own(bode)->copyAttributes);
    EXPECT_EQ(own(bode)->part, "OUT");  // the output current is I(OUT)
    EXPECT_TRUE(hasText(bode, "INP", 32, 22));  // input + of the part, on the current source's node
    EXPECT_TRUE(hasText(bode, "LOAD", 36, 22));  // output + on the load resistor
    EXPECT_EQ(bode.analysis, 1);
    EXPECT_EQ(bode.sweepType, 2);
    // The Bode plan plots one quantity twice, as magnitude and as phase, so both rows must name
    // the same I(OUT).
    ASSERT_EQ(bode.curves.size(), 2u);
    EXPECT_EQ(bode.curves[0].y, "dB(I(OUT))");
    EXPECT_EQ(bode.curves[1].y, "PH(I(OUT))");
    EXPECT_NE(cvt_Find(bode, "Current Source"), nullptr);
    const TestCircuitPlan zStep = BuildTestCircuitPlan(cvt_Part(133, "E1"), 1);  // Z-domain, V in, V out
    EXPECT_EQ(zStep.analysis, 0);
    EXPECT_EQ(cvt_Limit(zStep, 0), "2m");
    EXPECT_EQ(cvt_Limit(zStep, 2), "512");
    // The step plan shows the input beside the output, hence two curves here as well.
    ASSERT_EQ(zStep.curves.size(), 2u);
    EXPECT_EQ(zStep.curves[0].y, "V(IN)");
    EXPECT_EQ(zStep.curves[1].y, "V(OUT)");
    EXPECT_NE(cvt_Find(zStep, "Pulse Source"), nullptr);

    CurvePartInfo stim = cvt_Part(124, "U1");
    // Four pins give four curves, and the nodes count from 1, so the row at index 3 reads D(4).
    stim.pins = {{0, 0}, {0, 2}, {0, 4}, {0, 6}};
    const TestCircuitPlan digital = BuildTestCircuitPlan(stim, 0);
    ASSERT_EQ(digital.curves.size(), 4u);
    EXPECT_EQ(digital.curves[3].y, "D(4)");
    EXPECT_EQ(digital.span, TestCircuitPlan::kSpanCircuitLimits);
    EXPECT_EQ(digital.circuitRangeDefault, "10u");

    const TestCircuitPlan core = BuildTestCircuitPlan(cvt_Part(123, "K1"), 0);
    ASSERT_NE(own(core), nullptr);
    EXPECT_TRUE(own(core)->firstToken);
    // The core K1 acts on an inductor named L1. The attribute and the plotted H(L1) must use that
    // same name, or the curve would refer to a part that is not in the circuit.
    EXPECT_EQ(own(core)->attributes, (std::vector<std::pair<int, std::string>>{{21, "L1"}}));
    EXPECT_NE(cvt_Find(core, "Inductor"), nullptr);
    ASSERT_EQ(core.curves.size(), 1u);
    EXPECT_EQ(core.curves[0].x, "H(L1)");

    const TestCircuitPlan user = BuildTestCircuitPlan(cvt_Part(16, "U2"), 0);
    EXPECT_EQ(cvt_Limit(user, 0), "1m");
    EXPECT_EQ(user.curves.at(0).y, "V(U2)");
}

TEST(CharacteristicCurves, TheBipolarCircuitsDriveTheBaseFromACurrentSource) {
    const TestCircuitPlan icVce = BuildTestCircuitPlan(cvt_Part(6, "Q1", "", 1), 0);
    const TestCircuitObject* ib = nullptr;
    // Looks for the part name, not the component, because the limits checked below refer to the
    // source by the name IB.
    for (const TestCircuitObject& o : icVce.objects)
        if (o.part == "IB") ib = &o;
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->component, "Current Source");
    EXPECT_EQ(ib->value, "1MA");
    // Limits 3 and 1 hold the names of the two sources, so they must agree with the parts placed
    // in the circuit.
    EXPECT_EQ(cvt_Limit(icVce, 3), "VCC");
    EXPECT_EQ(cvt_Limit(icVce, 1), "IB");
    EXPECT_EQ(icVce.titleSuffix, " $Temperature $DCSource2");
    EXPECT_TRUE(cvt_Find(icVce, "NPN")->ownModel);
    // Saturation: the base follows a tenth of the collector current.
    const TestCircuitPlan sat = BuildTestCircuitPlan(cvt_Part(6, "Q1"), 2);
    ASSERT_NE(cvt_Find(sat, "NFI"), nullptr);
    // With 200 mA in the collector this expression gives 20 mA in the base, a fixed ratio of 10.
    EXPECT_EQ(cvt_Find(sat, "NFI")->value, "I(IC)/10");
    // Beta vs. frequency copies the part's attributes onto an AC-driven base.
    const TestCircuitPlan beta = BuildTestCircuitPlan(cvt_Part(7, "Q2", "1"), 3);
    EXPECT_TRUE(cvt_Find(beta, "PNP")->copyAttributes);
    // The part was described with the value "1", yet the placed object's value is expected to be
    // empty, with its attributes copied instead.
    EXPECT_EQ(cvt_Find(beta, "PNP")->value, "");
    // Q2 is a PNP, so both the base bias and the supply are negative.
    EXPECT_EQ(cvt_Find(beta, "Current Source")->value, "DC -1m ac 1");
    EXPECT_EQ(cvt_Find(beta, "Battery")->value, "-10");
}

TEST(CharacteristicCurves, TimeSpansOfSourcesAndTheDiodesReverseRange) {
    EXPECT_DOUBLE_EQ(SourceTimeSpan(0, {}, {}), 100);
    // The span is two periods: PER is the seventh number, 2e-6, which gives 4e-6. The next call
    // leaves it out, which counts as PER 0 and gives 1e-6.
    EXPECT_DOUBLE_EQ(SourceTimeSpan(1, {0, 5, 0, 0, 0, 0, 2e-6}, {}), 4e-6);
    EXPECT_DOUBLE_EQ(SourceTimeSpan(1, {0, 5}, {}), 1e-6);  // PER 0
    // Here the third number is a frequency: 1e6 has a period of 1e-6, and two periods make 2e-6.
    // Zero must not be divided by, so it has a fixed span of its own.
    EXPECT_DOUBLE_EQ(SourceTimeSpan(2, {0, 1, 1e6}, {}), 2e-6);
    EXPECT_DOUBLE_EQ(SourceTimeSpan(2, {0, 1, 0}, {}), 1e-6);
    EXPECT_DOUBLE_EQ(SourceTimeSpan(3, {0, 1, 1e-7, 1e-7, 5e-7, 1e-7}, {}), 6e-7 + 1e-6);
    // Twice the table's last time, 1e-6. An empty table gives 1 instead, and one that ends at time
    // 0 gives 1e-6.
    EXPECT_DOUBLE_EQ(SourceTimeSpan(4, {}, {0, 1e-7, 1e-6}), 2e-6);
    EXPECT_DOUBLE_EQ(SourceTimeSpan(4, {}, {}), 1);
    // Of the two frequencies the slower, 1e6, sets the span; two periods of 1e7 would give just
    // 2e-7.
    EXPECT_DOUBLE_EQ(SourceTimeSpan(5, {0, 1, 1e6, .5, 1e7}, {}), 2e-6);
    EXPECT_DOUBLE_EQ(SourceTimeSpan(5, {0, 1, 0, .5, 0}, {}), 2e-6);
    EXPECT_DOUBLE_EQ(SourceTimeSpan(7, {1, 5e-7, 2e-7, 1e-6}, {}), 2e-6);
    EXPECT_DOUBLE_EQ(SourceTimeSpan(4, {}, {0, 0}), 1e-6);  // a table that never advances
    // Both ranges straddle the first argument, with the more negative end first: 100 lies between
    // 99.8 and 100.3, and 5.67 between 5.38 and 5.9.
    EXPECT_EQ(DiodeReverseRange(100, 0, 1e-10), "-100.3,-99.8,.001");
    EXPECT_EQ(DiodeReverseRange(5.67, 10, 1e-3), "-5.9,-5.38,.001");
}

// A stimulus's curve runs the program of its .define: the text after the
// keyword and the name, continuation lines joined and their "+" dropped,
// while a relative time's own "+" stays.
TEST(CharacteristicCurves, AStimulusRunsTheBodyOfItsDefine) {
    // The rows cover a keyword in either case, leading blanks, both kinds of line end, and a tab
    // after the "+". In the third, "+ +10ns 0" loses its first plus as the continuation mark and
    // keeps the second as part of the time. A final line break adds no trailing space, and a
    // definition without a program gives an empty body, as does empty text.
    const struct {
        const char* define;
        const char* body;
    } cases[] = {
        {".define Stim1 0 0 10C 1", "0 0 10C 1"},
        {".DEFINE Stim1\r\n+0 0\r\n+10C 1\r\n", "0 0 10C 1"},
        {"  .define S\n+ 0 1\n+ +10ns 0\n+\tLABEL=L1", "0 1 +10ns 0 LABEL=L1"},
        {".define S", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StimulusDefineBody(c.define), c.body) << c.define;
}

}  // namespace
