// Run values on the schematic: which items a run gives (one current of two
// parts in series), their texts in every display mode, offsets kept across
// runs and through the "Condition Offsets" section, hit tests and drawing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "document/attributes.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirio.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "schematic/pagedraw.h"
#include "schematic/runvalues.h"

#include "library/display_draw.h"
#include "schematic/animate.h"
#include "schematic/attrdlg_rules.h"
#include "tests/schematic/geom_fixture.h"
#include "tests/support/tempdir.h"

namespace {

// Values by PART name and letter.
class rvt_Source : public RunValueSource {
public:
    // Looks up the part's name with the letter appended. The letter for a current is '\0', which
    // becomes a real character of the key, so tests must build it as std::string("R1") + '\0'; the
    // plain literal "R1" would not match. A missing key returns false, meaning that the run has no
    // such value.
    bool PartValue(const SchematicObject& part, char letter, double v[2]) override {
        const char* name = GetAttributeText(&part, kAttrPart);
        const auto found = values.find(std::string(name ? name : "") + letter);
        if (found == values.end()) return false;
        v[0] = found->second;
        v[1] = 0;
        return true;
    }
    // One condition for all parts, whichever is asked for.
    int PartCondition(const SchematicObject&) override { return condition; }
    bool NodeValue(int node, double v[2]) override {
        // A part between nodes 3 and 1 therefore reads 4.5 - 1.5 = 3 volts.
        v[0] = node * 1.5;
        v[1] = 0;
        return true;
    }
    // Winding w stores 1 + w and carries 10 + w.
    bool WindingValues(const SchematicObject&, int w, double stored[2], double current[2]) override {
        // Windings count from 0, so the first gives 1 and 10 and the second 2 and 11. The four
        // numbers differ, which makes swapped windings or swapped quantities visible.
        stored[0] = 1 + w;
        current[0] = 10 + w;
        stored[1] = current[1] = 0;
        return true;
    }
    std::map<std::string, double> values;
    int condition = 0;
};

class RunValues : public ::testing::Test {
protected:
    // Makes a part with two pins, one 4 grid units below the other, joined to nodes a and b. Nodes
    // are assigned directly, so no wires are needed; x merely keeps the parts apart on the page.
    SchematicObject* Two(const char* name, int type, int a, int b, int x) {
        ComponentDef* def = c.Bare({{0, 0}, {0, 4}});
        def->type = type;
        SchematicObject* part = c.Part(def, x, 10);
        // The node array must have room for both pins before the two assignments below write to
        // it.
        EXPECT_TRUE(ResizePinNodes(part, 2));
        part->pinNodes[0] = a;
        part->pinNodes[1] = b;
        part->showCurrent = part->showPower = part->showCondition = 1;
        SetAttribute(c.doc.get(), part, kAttrPart, name);
        // The VALUE text below the PART text, as parts place them.
        SetAttribute(c.doc.get(), part, kAttrValue, "1k")->offsetY = 24;
        return part;
    }
    // Returns a copy, so a test may keep items while the document's list is built again.
    std::vector<ValueDisplayItem> Items() const {
        int n = 0;
        const ValueDisplayItem* items = GetValueItems(*c.doc, &n);
        return std::vector<ValueDisplayItem>(items, items + n);
    }
    // Finds the part's first current item, or null. The pointer leads into the document's own
    // list, so tests fetch it again after a new build.
    const ValueDisplayItem* Current(const SchematicObject* part) const {
        int n = 0;
        const ValueDisplayItem* items = GetValueItems(*c.doc, &n);
        for (int i = 0; i < n; ++i)
            if (items[i].part == part && (items[i].flags & kValueCurrent)) return &items[i];
        return nullptr;
    }
    schtest::Circuit c;
    rvt_Source source;
};

// Node n reads 1.5 n volts.
TEST_F(RunValues, AnimatedPartsTakeTheirReadingsFromTheRun) {
    // M1 measures volts between nodes 3 and 1 and has no range of its own. It gets the automatic
    // range, where 3.0 leads to 0 to 10.
    SchematicObject* volts = Two("M1", kTypeMeter, 3, 1, 10);
    SchematicObject* amps = Two("M2", kTypeMeter, 3, 1, 20);
    // This makes M2 show its current instead of the 3 volts between the same nodes.
    SetAttribute(c.doc.get(), amps, kAttrAmpsOrVolts, "Amps");
    // The automatic range goes into the meter's own LOW, HIGH and SCALE, so
    // that switching Autoscale off keeps it; a meter without them gets none.
    SetAttribute(c.doc.get(), amps, kAttrLow, "1");
    SetAttribute(c.doc.get(), amps, kAttrHigh, "5");
    SetAttribute(c.doc.get(), amps, kAttrScale, "m");
    // The value -250 gives a range on the negative side, with 250 widened to the next power of
    // ten: -1000 to -0.
    source.values[std::string("M2") + '\0'] = -250;
    SchematicObject* fixed = Two("M3", kTypeMeter, 4, 0, 30);
    // With Autoscale off the given HIGH of 50 is used, although 6 volts would fit a smaller range.
    SetAttribute(c.doc.get(), fixed, kAttrAutoscale, "Off");
    SetAttribute(c.doc.get(), fixed, kAttrHigh, "50");
    SchematicObject* bar = Two("B1", kTypeAnalogBar, 4, 0, 40);
    SetAttribute(c.doc.get(), bar, kAttrHigh, "10");
    SchematicObject* motor = Two("X1", kTypeMotor, 2, 0, 50);
    SetAttribute(c.doc.get(), motor, kAttrRpspv, "1");
    // A plain resistor among the animated parts, for which no display state is expected.
    Two("R1", kTypeResistor, 1, 0, 60);
    EXPECT_TRUE(HasAnimatedParts(*c.doc));

    TakeRunValues(*c.doc, source);
    // The last range ends in -0.0, which compares equal to 0 here. Its sign can be seen only in
    // the attribute text "-0" checked further down.
    const struct {
        const SchematicObject* part;
        double value, low, high;
    } meters[] = {{volts, 3.0, 0, 10}, {amps, -250, -1000, -0.0}, {fixed, 6.0, 0, 50}};
    for (const auto& m : meters) {
        const auto* state = FindDisplayState<MeterDisplayState>(c.doc->displayStates, m.part);
        ASSERT_NE(state, nullptr) << GetAttributeText(m.part, kAttrPart);
        EXPECT_DOUBLE_EQ(state->value, m.value) << GetAttributeText(m.part, kAttrPart);
        EXPECT_DOUBLE_EQ(state->low, m.low) << GetAttributeText(m.part, kAttrPart);
        EXPECT_DOUBLE_EQ(state->high, m.high) << GetAttributeText(m.part, kAttrPart);
    }
    EXPECT_STREQ(GetAttributeText(amps, kAttrLow), "-1000");
    EXPECT_STREQ(GetAttributeText(amps, kAttrHigh), "-0");
    // The old unit "m" gives way to "None", since the new limits are written as plain numbers.
    EXPECT_STREQ(GetAttributeText(amps, kAttrScale), "None");
    // M1 was scaled automatically too, but the run must not add attributes that the part did not
    // have.
    EXPECT_EQ(FindAttribute(volts, kAttrHigh), nullptr);
    EXPECT_STREQ(GetAttributeText(fixed, kAttrHigh), "50") << "a fixed range stays";
    EXPECT_TRUE(c.doc->IsModified());
    const auto* level = FindDisplayState<BarDisplayState>(c.doc->displayStates, bar);
    ASSERT_NE(level, nullptr);
    EXPECT_DOUBLE_EQ(level->value, 6.0);
    EXPECT_DOUBLE_EQ(level->high, 10.0);

    // 1 revolution per second per volt at 3 V: 1080 degrees a second,
    // brought back within a turn.
    CaptureDisplayStates(*c.doc, source, 0.25);
    // The pointer stays in use over the next capture, which updates the same state object.
    const auto* turn = FindDisplayState<MotorDisplayState>(c.doc->displayStates, motor);
    ASSERT_NE(turn, nullptr);
    EXPECT_DOUBLE_EQ(turn->angle, 270.0);
    // The last argument is a time in the run, not the length of a step. At 0.5 s the angle is 1080
    // * 0.5 = 540, which is 180 within a turn; adding 540 to the earlier 270 would have given 90.
    CaptureDisplayStates(*c.doc, source, 0.5);
    EXPECT_DOUBLE_EQ(turn->angle, 180.0);
}

TEST_F(RunValues, OfTwoPartsInSeriesOnlyTheFirstShowsTheCurrent) {
    // R1 and R2 share node 2 alone; R3 and R4 lie in parallel between node 3
    // and ground, which V1 also reaches.
    SchematicObject* r1 = Two("R1", kTypeResistor, 1, 2, 10);
    SchematicObject* r2 = Two("R2", kTypeResistor, 2, 3, 20);
    SchematicObject* r3 = Two("R3", kTypeResistor, 3, 0, 30);
    SchematicObject* r4 = Two("R4", kTypeResistor, 3, 0, 40);
    Two("V1", kTypeBattery, 1, 0, 50);
    // All parts get the same current, so equal or different values cannot be what decides which
    // item is suppressed.
    for (const char* name : {"R1", "R2", "R3", "R4", "V1"}) source.values[std::string(name) + '\0'] = 1e-3;
    source.values["R1D"] = 1e-3;
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    ASSERT_NE(Current(r1), nullptr);
    ASSERT_NE(Current(r2), nullptr);
    // The one of the series pair met first in the list shows the current.
    const bool first = (Current(r1)->flags & kValueSuppressed) != 0;
    // Both items exist, and exactly one of them carries the flag. The test leaves open which one,
    // as that depends on the order of the object list.
    EXPECT_NE(first, (Current(r2)->flags & kValueSuppressed) != 0);
    // Node 3 joins R2, R3 and R4, so the current divides there. R3 and R4 can carry different
    // currents and both stay visible.
    EXPECT_FALSE(Current(r3)->flags & kValueSuppressed);
    EXPECT_FALSE(Current(r4)->flags & kValueSuppressed);
    // The current sits at the VALUE text; every part has a power item at its PART text.
    const PartAttribute* value = FindAttribute(r1, kAttrValue);
    // Part positions are in grid units of 8 pixels, while the attribute's offset is already in
    // pixels.
    EXPECT_EQ(Current(r1)->anchorX, r1->x1 * 8 + value->offsetX);
    // Five parts with a current item and a power item each. R1 alone has a power value in the
    // source, so a missing value does not remove the item.
    EXPECT_EQ(Items().size(), 10u);
}

TEST_F(RunValues, ATransformerShowsEachWindingsEnergyAndCurrent) {
    // Secondary on pins 0 and 1 (right), primary on pins 2 and 3 (left).
    ComponentDef* def = c.Bare({{4, 0}, {4, 4}, {0, 0}, {0, 4}});
    def->type = kTypeTransformer;
    SchematicObject* t = c.Part(def, 10, 10);
    // Stops the test if the array could not be made, because the copy below writes four entries.
    ASSERT_TRUE(ResizePinNodes(t, 4));
    const int nodes[4] = {3, 4, 1, 2};
    std::copy(nodes, nodes + 4, t->pinNodes);
    t->showCurrent = t->showPower = 1;
    SetAttribute(c.doc.get(), t, kAttrPart, "T1");
    SchematicObject* load = Two("R1", kTypeResistor, 1, 2, 2);
    SchematicObject* other = Two("R2", kTypeResistor, 3, 0, 20);
    (void)load;
    (void)other;
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    // The few fields worth comparing. The defaulted comparison lets two vectors of Seen be checked
    // in one step.
    struct Seen {
        uint32_t flags;
        int x, y;
        double value;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // Keeps the transformer's currents and stored energies and drops items with another power
    // flag. Hide bits are masked off, as the display switches do not matter here. A current lies
    // in valueA, an energy in valueC.
    for (const ValueDisplayItem& i : Items())
        if (i.part == t && !(i.flags & kValuePowers & ~kValueStoredPower))
            seen.push_back({i.flags & ~kValueHideBits, i.anchorX, i.anchorY,
                            (i.flags & kValueCurrent) ? i.valueA[0] : i.valueC[0]});
    // The part stands at (10, 10) in grid units. Each energy sits at its winding's lower pin, y =
    // 14 * 8, and each current halfway between the pins, y = 12 * 8. The left winding comes first
    // although it uses the later pins 2 and 3.
    const std::vector<Seen> expected = {
        {kValueStoredPower, 10 * 8, 14 * 8, 1},
        {kValueCurrent, 10 * 8, 12 * 8, 10},
        {kValueStoredPower, 14 * 8, 14 * 8, 2},
        {kValueCurrent, 14 * 8, 12 * 8, 11},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(RunValues, ACurrentArrowShowsItsPartsCurrentAndTurnsWithItsSign) {
    ComponentDef* def = c.Bare({{4, 0}, {4, 4}, {0, 0}, {0, 4}});
    def->type = kTypeTransformer;
    SchematicObject* t = c.Part(def, 10, 10);
    ASSERT_TRUE(ResizePinNodes(t, 4));
    const int nodes[4] = {3, 4, 1, 2};
    std::copy(nodes, nodes + 4, t->pinNodes);
    t->showCurrent = 1;
    SetAttribute(c.doc.get(), t, kAttrPart, "T1");
    SchematicObject* r1 = Two("R1", kTypeResistor, 1, 0, 30);
    // Negative, but this run's sign is not what the table below relies on: each case there sets
    // its own.
    source.values[std::string("R1") + '\0'] = -2e-3;
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    // The windings' currents stand at (80, 96) and (112, 96): a transformer's
    // arrow shows the nearer one; a two-terminal part its only current.
    bool reversed = true;
    // The point is 2 pixels from x = 112 and 30 from x = 80, so the right winding is chosen. Its
    // current is 11, and reversed, which began as true, must be set to false.
    const ValueDisplayItem* item = CurrentArrowItem(*c.doc, *t, platform::Point{110, 90}, &reversed);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->anchorX, 112);
    EXPECT_FALSE(reversed);
    EXPECT_EQ(CurrentArrowItem(*c.doc, *t, platform::Point{78, 90}, &reversed)->anchorX, 80);
    // Far from every terminal nothing shows.
    EXPECT_EQ(CurrentArrowItem(*c.doc, *t, platform::Point{9000, 9000}, &reversed), nullptr);

    // The lookup gives a const pointer, but the cases below change sign and flags in the
    // document's own item. No new build comes between, so the pointer stays valid.
    ValueDisplayItem* current = const_cast<ValueDisplayItem*>(Current(r1));
    ASSERT_NE(current, nullptr);
    struct Case {
        int32_t sign;
        uint32_t hide;
        bool shown, reversed;
    };
    // The sign alone turns the arrow. An item that is hidden or suppressed gives null, and
    // reversed then stays false even with a negative sign.
    for (const Case& k : {Case{kSignNegative, 0, true, true}, Case{kSignRefreshed, 0, true, false},
                          Case{kSignNegative, kValueHideCurrent, false, false},
                          Case{kSignNegative, kValueSuppressed, false, false}}) {
        SCOPED_TRACE(k.sign * 1000 + int(k.hide));
        current->sign = k.sign;
        // Old hide and suppress bits are cleared before the new ones are set, otherwise one case
        // would carry over into the next.
        current->flags = (current->flags & ~(kValueHideBits | kValueSuppressed)) | k.hide;
        reversed = false;
        // The point (0, 0) is far from R1, which stands at x = 240. Unlike a transformer, a part
        // with two terminals shows its arrow at that distance too.
        EXPECT_EQ(CurrentArrowItem(*c.doc, *r1, platform::Point{0, 0}, &reversed) != nullptr, k.shown);
        EXPECT_EQ(reversed, k.reversed);
    }
}

TEST_F(RunValues, TextsOfCurrentsPowersAndConditions) {
    SchematicObject* d = Two("D1", kTypeDiode, 1, 2, 10);
    // Besides the current, the diode has a value for the letter D and zeros for S and G. The zeros
    // add nothing to the text, so "pd" stands alone.
    source.values = {{std::string("D1") + '\0', -2e-3}, {"D1D", 1.5e-3}, {"D1S", 0}, {"D1G", 0}};
    source.condition = 2;
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    // One current item and one power item. The condition has no item of its own and is appended to
    // the power text.
    ASSERT_EQ(Items().size(), 2u);
    // Copied, since the list is built again further down.
    const ValueDisplayItem current = Items()[0], power = Items()[1];
    const RunValueFormat plain;
    // Nothing shows until its switch is on; a negative current shows its size.
    EXPECT_EQ(ValueItemText(*c.doc, current, plain), "");
    // The switches belong to the document, not to the format, so the same item and format now give
    // a text.
    ToggleRunValueSwitch(*c.doc, kCmdShowCurrent);
    EXPECT_EQ(ValueItemText(*c.doc, current, plain), "2m");
    EXPECT_EQ(ValueItemText(*c.doc, power, plain), "");
    ToggleRunValueSwitch(*c.doc, kCmdShowPower);
    EXPECT_EQ(ValueItemText(*c.doc, power, plain), "pd=1.5m");
    ToggleRunValueSwitch(*c.doc, kCmdShowCondition);
    // The condition goes on a second line below the power. Code 2 reads "ON".
    EXPECT_EQ(ValueItemText(*c.doc, power, plain), "pd=1.5m\r\nON");
    // A part that hides its condition keeps it hidden.
    d->showCondition = 0;
    // The part's own flag has changed, so the items are built again before the text is read.
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    EXPECT_EQ(ValueItemText(*c.doc, Items()[1], plain), "pd=1.5m");

    // Codes without a name give an empty string and not null, so the result can be used as text
    // directly.
    for (int code : {0, 8, -1}) EXPECT_STREQ(ConditionName(code), "") << code;
    EXPECT_STREQ(ConditionName(5), "ZENER");
}

TEST_F(RunValues, ComplexValuesInDynamicAc) {
    struct Case {
        ComplexFirst first;
        ComplexSecond second;
        double re, im;
        const char* text;
    };
    // The expected texts follow from the complex number. For 0 + 10i, 20 * log10(10) = 20 and the
    // angle is 90 degrees. For -1 the angle is pi, written with four digits. For zero, 20 *
    // log10(1e-50) = -1000, written as "-1K"; without the floor the logarithm would be infinite.
    const Case cases[] = {
        {ComplexFirst::MagnitudeDb, ComplexSecond::PhaseDegrees, 0, 10, "20,90"},
        {ComplexFirst::Magnitude, ComplexSecond::None, 3, 4, "5"},
        {ComplexFirst::RealPart, ComplexSecond::ImaginaryPart, 3, -4, "3,-4"},
        {ComplexFirst::None, ComplexSecond::PhaseRadians, -1, 0, "3.142"},
        {ComplexFirst::MagnitudeDb, ComplexSecond::None, 0, 0, "-1K"},  // |z| floored at 1e-50
    };
    for (const Case& k : cases) {
        RunValueFormat f;
        f.displayMode = kDisplayDynamicAc;
        f.first = k.first;
        f.second = k.second;
        // Real part first, then the imaginary part, the order used for run values throughout.
        const double v[2] = {k.re, k.im};
        EXPECT_EQ(FormatRunValue(f, v), k.text) << k.re << "," << k.im;
    }
}

TEST_F(RunValues, OffsetsSurviveTheNextRunAndTheFile) {
    SchematicObject* r1 = Two("R1", kTypeResistor, 1, 2, 10);
    Two("R2", kTypeResistor, 1, 2, 20);
    source.values = {{std::string("R1") + '\0', 1e-3}, {std::string("R2") + '\0', 1e-3}, {"R1D", 1e-3}};
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    const ValueDisplayItem* current = Current(r1);
    ASSERT_NE(current, nullptr);
    // Dragging works by index, found here as the distance from the start of the list. The count is
    // not needed, so null is passed for it.
    const int index = static_cast<int>(current - GetValueItems(*c.doc, nullptr));
    // The target is a point on the page. What is kept is its distance from the anchor, here 30 and
    // -12.
    DragValueItem(*c.doc, index, platform::Point{current->anchorX + 30, current->anchorY - 12});
    // The next run finds the same part, anchor and flags: the offset stays.
    ASSERT_TRUE(BuildValueDisplayItems(*c.doc, source));
    // The build replaces the items, so the lookup is repeated instead of using the old pointer.
    EXPECT_EQ(Current(r1)->offsetX, 30);
    EXPECT_EQ(Current(r1)->offsetY, -12);

    // Written as "Offset" keys; an entry naming no part of the circuit is dropped on reading.
    InstallCircuitFile();
    // The section handlers are installed before saving, and the same ones serve the reading
    // further down.
    InstallCircuitObjectSections();
    InstallCircuitPageSections();
    InstallConditionOffsetsSection();
    twtest::TempDir dir("rvt");
    const std::string path = dir.File("c.cir");
    ASSERT_EQ(0, SaveCircuitFile(c.doc.get(), path.c_str(), kCirVersion801));
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    std::string file = text.str();
    // The entry names the part and gives the anchor before the offset, so that reading can match
    // it to an item again.
    const std::string line = "Offset=R1,8," + std::to_string(Current(r1)->anchorX) + "," +
                             std::to_string(Current(r1)->anchorY) + ",30,-12\r\n";
    // The search for the entry starts at the section's header, so a like line elsewhere in the
    // file would not count.
    const size_t at = file.find("[Condition Offsets]\r\n");
    ASSERT_NE(at, std::string::npos) << file;
    EXPECT_NE(file.find(line, at), std::string::npos) << file.substr(at, 200);
    // The entry for the unknown R99 goes in front of the real one, which also proves that reading
    // continues after an entry is dropped.
    file.insert(file.find(line, at), "Offset=R99,8,1,2,3,4\r\n");
    // The stream is a temporary and closes at the end of this statement, so the whole file is on
    // disk before it is read back.
    std::ofstream(path, std::ios::binary) << file;

    auto back = std::make_unique<CCirDoc>();
    CircuitFile reader;
    reader.loadFlags = kLoadHidden | kLoadSilent;
    ASSERT_EQ(0, ReadCircuitFile(back.get(), reader, path.c_str(), true));
    reader.Close();
    int n = 0;
    const ValueDisplayItem* read = GetValueItems(*back, &n);
    // Two parts had items when the file was written, but just the one that was moved comes back,
    // so items without an offset are not kept.
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(GetAttributeText(read[0].part, kAttrPart), "R1");
    EXPECT_EQ(read[0].offsetX, 30);
    EXPECT_EQ(read[0].offsetY, -12);
    EXPECT_FALSE(HoldsRunValues(*back));  // offsets wait for a run's values
}

TEST_F(RunValues, BoxesDrawOnThePageAndAreHitWhereTheyAre) {
    SchematicObject* r1 = Two("R1", kTypeResistor, 1, 2, 10);
    source.values = {{std::string("R1") + '\0', 1e-3}, {"R1D", 2e-3}};
    TakeRunValues(*c.doc, source);
    EXPECT_TRUE(HoldsRunValues(*c.doc));
    ToggleRunValueSwitch(*c.doc, kCmdShowCurrent);
    ToggleRunValueSwitch(*c.doc, kCmdShowPower);
    // Two different colours, so that the current's text and the power's text can be counted apart
    // on the sheet.
    c.doc->fonts.current.color = 12;
    c.doc->fonts.powerCondition.color = 9;
    c.doc->backgroundStyle.color = kColorWhite;
    schtest::Sheet sheet(400, 300);
    SchematicDrawState state;
    PageDrawRequest r;
    r.paneRect = platform::Rect{0, 0, 400, 300};
    // The whole pane is to be updated, so no box is clipped away before the pixels are counted.
    r.updateRect = r.paneRect;
    r.drawContext = sheet.dc.get();
    r.document = c.doc.get();
    r.state = &state;
    r.deviceKind = sheet.dc->technology;
    // Drawing comes before the hit tests, which take their point from the item's box.
    ASSERT_TRUE(DrawPage(r));
    EXPECT_GT(sheet.Count(12, r.paneRect), 20);
    EXPECT_GT(sheet.Count(9, r.paneRect), 20);
    const ValueDisplayItem* current = Current(r1);
    ASSERT_NE(current, nullptr);
    // An empty box would have no inside, and the point computed next would prove nothing.
    ASSERT_GT(current->box.right, current->box.left);
    const platform::Point inside{(current->box.left + current->box.right) / 2, (current->box.top + current->box.bottom) / 2};
    // A hit returns the item's index in the document's list. The same point with 1 as the second
    // argument, or a point outside, gives -1.
    EXPECT_EQ(HitTestValueItem(*c.doc, 0, inside), static_cast<int>(current - GetValueItems(*c.doc, nullptr)));
    EXPECT_EQ(HitTestValueItem(*c.doc, 1, inside), -1);
    EXPECT_EQ(HitTestValueItem(*c.doc, 0, platform::Point{-50, -50}), -1);
    // A deleted part's items are neither drawn nor hit.
    c.doc->objects.Delete(r1);
    EXPECT_EQ(HitTestValueItem(*c.doc, 0, inside), -1);
    // The first drawing is wiped, otherwise its pixels would still be counted after the second
    // one.
    sheet.Clear();
    ASSERT_TRUE(DrawPage(r));
    EXPECT_EQ(sheet.Count(12, r.paneRect), 0);
    // After clearing, the document no longer counts as holding values from a run.
    ClearRunValues(*c.doc);
    EXPECT_FALSE(HoldsRunValues(*c.doc));
}

}  // namespace

namespace {

TEST(RunValueSliders, RangeStepsAndGeometry) {
    // A 1k resistor: its slider runs from -1000 to 3000, and Up at 10 % gives 1100.
    const SliderRange range = SliderRangeOf(1000);
    // The range reaches twice the value to either side: 1000 - 2000 = -1000 and 1000 + 2000 =
    // 3000.
    EXPECT_DOUBLE_EQ(range.min, -1000);
    EXPECT_DOUBLE_EQ(range.max, 3000);
    EXPECT_DOUBLE_EQ(StepSliderValue(1000, 1000, 10, true), 1100);
    EXPECT_DOUBLE_EQ(StepSliderValue(1000, 1000, 0, false), 990);  // 0 % counts as 1 %
    // The step takes the sign of the value, so ten percent of -50 is -5. A value of zero has a
    // step of zero.
    EXPECT_DOUBLE_EQ(SliderStep(-50, 10), -5);
    EXPECT_DOUBLE_EQ(SliderStep(0, 10), 0);

    schtest::Circuit c;
    SchematicObject* wide = c.Part(c.Bare({{0, 0}, {4, 0}}), 10, 10);
    SchematicObject* tall = c.Part(c.Bare({{0, 0}, {0, 4}}), 10, 10);
    // The direction follows from the pins: side by side gives a horizontal slider, one below the
    // other a vertical one.
    const SliderGeometry h = ComputeSliderGeometry(*wide, 1000, range);
    EXPECT_FALSE(h.vertical);
    EXPECT_EQ(h.hit, (platform::Rect{80, 88, 128, 104}));
    // The track is 48 long and the thumb 8, which leaves 40 to travel. The value 1000 is halfway
    // through the range, so the thumb starts at 0.5 * 40 = 20.
    EXPECT_EQ(h.thumb, (platform::Rect{80 + 20, 88, 80 + 28, 104}));
    const SliderGeometry v = ComputeSliderGeometry(*tall, 5000, range);  // clamped to the top
    EXPECT_TRUE(v.vertical);
    EXPECT_EQ(v.thumb, (platform::Rect{88, 80 + 44, 104, 80 + 52}));
    // The middle of the track is 1000, rounded down to a 10 % step of the range (400).
    EXPECT_DOUBLE_EQ(SliderValueAt(*wide, h, range, platform::Point{104, 96}, 10), 800);
    // A point beyond the end counts as the end, 3000, which is then rounded down to 2800 = 7 *
    // 400. The steps count from zero, not from the minimum: from -1000 the middle of the track
    // would have stayed at 1000 instead of becoming 800.
    EXPECT_DOUBLE_EQ(SliderValueAt(*wide, h, range, platform::Point{500, 96}, 10), 2800);
    // Turned half-way, the track runs the other way.
    wide->orientation = 2;
    // The geometry is computed again because it depends on the part's orientation. The left end,
    // which stood for the minimum before, now gives the maximum.
    const SliderGeometry turned = ComputeSliderGeometry(*wide, 1000, range);
    EXPECT_DOUBLE_EQ(SliderValueAt(*wide, turned, range, platform::Point{turned.hit.left, 96}, 0), 3000);
}

}  // namespace
