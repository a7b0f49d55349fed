// Part names and the defaults of new parts: the name counters, placing a part
// with the defaults it takes from its type and from the parts already there,
// and packages.
#include "document/partnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "parts_fixture.h"

namespace {

// Parts get into the circuit in two ways here: Place runs the full placing with names and
// defaults, while the inherited Part just creates an object and sets what the test gives it.
class PartNamesTest : public ptf_Circuit {
protected:
    // Places a part of the definition the way a click in Component mode does.
    SchematicObject* Place(ComponentDef* def, int x = 10, int y = 10) {
        // PlaceNewPart takes the definition from the catalog, not from an argument, so it must be
        // set first.
        catalog.current = def;
        SchematicObject* o = PlaceNewPart(doc(), SchPoint{x, y});
        // A result of 0 means the drag was abandoned and the part has been removed, so the pointer
        // must not be handed on.
        if (o && !FinishPlacingNewPart(doc(), o)) return nullptr;
        return o;
    }
};

TEST_F(PartNamesTest, NewPartsCountOnAndADeletedLastNumberComesBackAfterRecount) {
    ComponentDef* res = Def(kTypeResistor, "RESISTOR");
    SchematicObject* r1 = Place(res);
    SchematicObject* r2 = Place(res, 20, 10);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(Part(r1), "R1");
    EXPECT_EQ(Part(r2), "R2");
    EXPECT_TRUE(r2->IsSelected());
    // A part that was placed successfully keeps its undo entry; dropping one belongs to the
    // failing paths.
    EXPECT_TRUE(editor.pops.empty());

    doc()->objects.Delete(r2);
    // Takes the R counter from the names that are left. With R1 alone it stands at 1, so the next
    // resistor is R2 again.
    doc()->RecountPartNumbers();
    SchematicObject* again = Place(res, 30, 10);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Part(again), "R2");
}

TEST_F(PartNamesTest, NamesFollowThePrefixRules) {
    struct Case {
        int type;
        const char* expected;
    };
    // In one circuit, in this order: multi-letter prefixes and prefixless types
    // share one counter; new ties share the last tie's name.
    const std::vector<Case> cases = {
        {kTypeSwitch, "SW1"},   {142 /* ANIMATED METER */, "Meter2"},
        {kTypeNull, "Part3"},   {kTypeTie, "T1"},
        {kTypeTie, "T1"},       {kTypeResistor, "R1"},
        {kTypeTline, "T1"},     {kTypeTie, "T1"},
        {kTypeCapacitor, "C1"},
    };
    char name[64];
    // All names come from one document, so the cases depend on each other and on their order.
    for (const Case& c : cases) EXPECT_STREQ(doc()->NextPartName(name, sizeof name, c.type), c.expected) << c.type;
    // A short buffer is cut, never overrun.
    EXPECT_STREQ(doc()->NextPartName(name, 3, kTypeResistor), "R2");
    // Room for one character and the terminator: the number is lost, and the caller gets a bare
    // prefix. With size 3 above, "R2" just fits.
    EXPECT_STREQ(doc()->NextPartName(name, 2, kTypeResistor), "R");
}

TEST_F(PartNamesTest, PlacedPartsAreNamedByTypeAndConnectorsGetNoName) {
    SchematicObject* sw = Place(Def(kTypeSwitch, "SWITCH", 4));
    SchematicObject* tie1 = Place(Def(kTypeTie, "TIE", 1));
    // A second definition of the same type: the shared tie name depends on the type, not on the
    // definition.
    SchematicObject* tie2 = Place(Def(kTypeTie, "TIE2", 1));
    SchematicObject* ground = Place(Def(kTypeGround, "GROUND", 1));
    SchematicObject* blank = Place(Def(kTypeBlank, "BLANK", 0));
    ASSERT_TRUE(sw && tie1 && tie2 && ground && blank);
    EXPECT_EQ(Part(sw), "SW1");
    EXPECT_EQ(Part(tie1), "T1");
    EXPECT_EQ(Part(tie2), "T1");  // the same name: by the tie rule they are connected
    // The attribute is missing altogether, which is not the same as an empty PART.
    EXPECT_EQ(FindAttribute(ground, kAttrPart), nullptr);
    EXPECT_EQ(FindAttribute(blank, kAttrPart), nullptr);
}

TEST_F(PartNamesTest, RecountRaisesCountersFromTheNamesInTheCircuit) {
    struct Case {
        int type;
        const char* part;
        // Index into partCounters: one slot per letter, so 'R' - 'A' is 17, and one more slot for
        // the names that share a counter.
        int counter;
        // The value after this case and all before it, since the counters of the one document
        // carry over: "r3" finds 7 left by "R7" and leaves it there.
        int expected;
    };
    const std::vector<Case> cases = {
        {kTypeResistor, "R7", 'R' - 'A', 7},
        {kTypeResistor, "r3", 'R' - 'A', 7},     // lower: the counter stays
        {kTypeResistor, "X12", 'X' - 'A', 12},   // the name's letter decides
        {kTypeResistor, "RLOAD", 'R' - 'A', 7},  // no digits: nothing
        {kTypeResistor, "5", 'R' - 'A', 7},      // no letter: nothing
        {kTypeSwitch, "SW4", kSharedPartCounter, 4},
        {kTypeNull, "Part9", kSharedPartCounter, 9},  // prefixless names use the shared counter
        {kTypeTie, "T5", 'T' - 'A', 5},
        {kTypeTie, "T2", 'T' - 'A', 2},                             // a tie always sets its counter
        {kTypeResistor, "R99999999999999", 'R' - 'A', 2147483646},  // saturates
    };
    for (const Case& c : cases) {
        SchematicObject* o = Part(Def(c.type), 0, 0, c.part);
        // Looks at this one part, unlike RecountPartNumbers, so each name's effect on its counter
        // can be seen separately.
        RecountFromPart(doc(), o);
        EXPECT_EQ(doc()->partCounters[c.counter], c.expected) << c.part;
    }
    SchematicObject* unnamed = Part(Def(kTypeResistor), 0, 0);
    RecountFromPart(doc(), unnamed);  // no PART: nothing
    // The saturated value is one below the largest 32-bit signed integer, so counting up once more
    // still does not overflow.
    EXPECT_EQ(doc()->partCounters['R' - 'A'], 2147483646);
}

TEST_F(PartNamesTest, PrefixlessPartsAreNeverNamedTwiceAfterRecount) {
    ComponentDef* null = Def(kTypeNull, "NOTHING", 0);
    SchematicObject* first = Place(null);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Part(first), "Part1");
    // The recount must read the 1 out of "Part1" into the shared counter; if it ignored names
    // without a type prefix, the next part would be called "Part1" again.
    doc()->RecountPartNumbers();
    SchematicObject* second = Place(null);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Part(second), "Part2");
}

TEST_F(PartNamesTest, NewPartTakesModelsAndNodesOfThePartsAlreadyThere) {
    ComponentDef* npn = Def(kTypeNpn, "NPN", 3);
    // Created directly, so neither the counters nor the defaults know about it; the recount below
    // makes Q1 count, and the new part becomes Q2.
    SchematicObject* old = Part(npn, 0, 0, "Q1");
    SetAttribute(doc(), old, kAttrModel, "2N2222");
    doc()->RecountPartNumbers();  // as after loading
    SchematicObject* q = Place(npn);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Part(q), "Q2");
    EXPECT_EQ(Attr(q, kAttrModel), "2N2222");

    ComponentDef* andGate = Def(kTypeAnd, "AND2", 3);
    SchematicObject* gate = Place(andGate);
    ASSERT_NE(gate, nullptr);
    struct Case {
        int id;
        const char* expected;
    };
    // With no other gate in the circuit, these values come from the defaults of the type.
    for (const Case& c : std::vector<Case>{{kAttrIoModel, "IO_STD"},
                                           {kAttrPowerNode, "$G_DPWR"},
                                           {kAttrGroundNode, "$G_DGND"},
                                           {kAttrMntymxdly, "0"},
                                           {kAttrTimingModel, "GATE_TYP"}})
        EXPECT_EQ(Attr(gate, c.id), c.expected) << c.id;
    // The first gate now differs from those defaults, so the second shows where its values come
    // from: a part already in the circuit wins over the default.
    SetAttribute(doc(), gate, kAttrPowerNode, "VDD");
    SetAttribute(doc(), gate, kAttrIoModel, "IO_LS");
    SetAttribute(doc(), gate, kAttrTimingModel, "GATE_LS");
    SchematicObject* gate2 = Place(andGate);
    ASSERT_NE(gate2, nullptr);
    EXPECT_EQ(Attr(gate2, kAttrPowerNode), "VDD");
    EXPECT_EQ(Attr(gate2, kAttrIoModel), "IO_LS");
    EXPECT_EQ(Attr(gate2, kAttrTimingModel), "GATE_LS");
}

// The first digital part of its model type names the shipped library's typical
// model of that type, so that it runs as placed; a NOR after an AND shares
// the AND's model type and takes its model.
TEST_F(PartNamesTest, FirstDigitalPartOfItsModelTypeTakesTheShippedTypicalModel) {
    struct Case {
        int type;
        const char* name;
        int pins;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{{kTypeAnd, "AND", 3, "GATE_TYP"},
                                           {95, "DFF", 6, "EFF_TYP"},
                                           {97, "DLTCH", 6, "GFF_TYP"},
                                           {80, "AND3", 4, "TGATE_TYP"},
                                           {100, "DLYLINE", 2, "DLY_TYP"},
                                           {101, "PLAND", 3, "PLD_TYP"},
                                           {56, "ADC", 4, "ADC_TYP"},
                                           {57, "DAC", 4, "DAC_TYP"}}) {
        SchematicObject* part = Place(Def(c.type, c.name, c.pins));
        ASSERT_NE(part, nullptr) << c.name;
        EXPECT_EQ(Attr(part, kAttrTimingModel), c.expected) << c.name;
        // Renames the model after the check. A later case that wrongly took it from an earlier
        // part would show a name ending in "_MINE" instead of its own typical model.
        SetAttribute(doc(), part, kAttrTimingModel, (std::string(c.name) + "_MINE").c_str());
    }
    // A different type from the AND, but with the same model type, so it finds "AND_MINE" and does
    // not fall back to "GATE_TYP".
    SchematicObject* nor = Place(Def(63, "NOR", 3));
    ASSERT_NE(nor, nullptr);
    EXPECT_EQ(Attr(nor, kAttrTimingModel), "AND_MINE");
}

TEST_F(PartNamesTest, DefaultsByTypeCompleteAPartWithoutOverwritingIt) {
    ComponentDef* stim = Def(kTypeStim, "STIM8", 8);
    SchematicObject* s = Part(stim, 0, 0);
    // The name arguments are left empty or null, so what the part has afterwards comes from its
    // type and definition.
    EXPECT_EQ(0, SetNewPartDefaults(doc(), s, nullptr, nullptr, "", "", nullptr, stim, 0));
    // Eight ones for a part with eight pins.
    EXPECT_EQ(Attr(s, kAttrFormat), "11111111");
    EXPECT_EQ(Part(s), "");
    // PART exists although its text is empty.
    ASSERT_NE(FindAttribute(s, kAttrPart), nullptr);

    SchematicObject* meter = Part(Def(142, "METER"), 0, 0);
    // No definition is passed here; the meter's defaults still arrive, by way of the part's own
    // definition.
    SetNewPartDefaults(doc(), meter, nullptr, nullptr, "", "", nullptr, nullptr, 0);
    EXPECT_EQ(Attr(meter, kAttrHigh), "10");
    EXPECT_EQ(Attr(meter, kAttrLow), "0");
    EXPECT_EQ(Attr(meter, kAttrAmpsOrVolts), "Volts");
    EXPECT_EQ(meter->borderColor, 56);

    // A part read from a file keeps what it has and gains what it lacks.
    ComponentDef* res = Def(kTypeResistor);
    SchematicObject* loaded = Part(res, 0, 0, "R4");
    SetAttribute(doc(), loaded, kAttrValue, "10k");
    // Fills gaps only: "R4" and "10k" stay, and the missing FREQ attribute is added.
    EXPECT_EQ(0, SetPlainPartDefaults(doc(), loaded, 0));
    EXPECT_EQ(Part(loaded), "R4");
    EXPECT_EQ(Attr(loaded, kAttrValue), "10k");
    EXPECT_NE(FindAttribute(loaded, kAttrFreq), nullptr);

    SchematicObject* ground = Part(Def(kTypeGround, "G", 1), 0, 0);
    SetPlainPartDefaults(doc(), ground, 0);
    // A ground gets no attributes at all, not even empty ones.
    EXPECT_EQ(ground->attributes.count, 0);
}

TEST_F(PartNamesTest, PackageComesFromATwinOrThePackageLibraries) {
    ComponentDef* chip = Def(kTypeAnd, "7408", 3);
    SchematicObject* twin = Part(chip, 0, 0, "U1");
    SetAttribute(doc(), twin, kAttrPackage, "DIP14");
    // The gate is copied as it stands, so the new part gets "B" too and not the next gate.
    SetAttribute(doc(), twin, kAttrGate, "B");
    // The name is a bare number. The component name puts a U in front of it, so "5" becomes "U5".
    SchematicObject* five = Part(chip, 5, 0, "5");
    AssignPackage(doc(), five, true);
    EXPECT_EQ(Attr(five, kAttrPackage), "DIP14");
    EXPECT_EQ(Attr(five, kAttrGate), "B");
    EXPECT_EQ(Attr(five, kAttrCompName), "U5");

    // From here on the test catalog offers a package for any part; while the name was empty it
    // found none, so the values above came from the twin.
    catalog.packageName = "SO8";
    catalog.firstGate = "A";
    // Another definition, so "U1" is no twin and the library decides. The name already starts with
    // a letter and is kept, lower case included.
    SchematicObject* u7 = Part(Def(kTypeAnd, "OTHER", 3), 9, 0, "u7");
    AssignPackage(doc(), u7, false);
    EXPECT_EQ(Attr(u7, kAttrPackage), "SO8");
    EXPECT_EQ(Attr(u7, kAttrGate), "A");
    EXPECT_EQ(Attr(u7, kAttrCompName), "u7");
}

TEST_F(PartNamesTest, FailedOrCancelledPlacingLeavesNothingBehind) {
    ComponentDef* res = Def(kTypeResistor, "RESISTOR");
    ComponentDef* shapeless = Def(kTypeResistor, "NOSHAPE");
    // Def gives every definition a shape, so it is taken away again: a part without one cannot be
    // placed.
    shapeless->shapeLink = nullptr;
    struct Case {
        ComponentDef* def;
        int x, y;
    };
    // The first case fails for its shape at a good position, the others for their position with a
    // good definition: x = 0, y = 32000 and x = -5 are all refused.
    for (const Case& c : std::vector<Case>{{shapeless, 10, 10}, {res, 0, 10}, {res, 10, 32000}, {res, -5, 10}}) {
        catalog.current = c.def;
        EXPECT_EQ(PlaceNewPart(doc(), SchPoint{c.x, c.y}), nullptr) << c.x << "," << c.y;
    }
    EXPECT_EQ(doc()->objects.count, 0);
    // Each of the four failures drops its undo entry with undoFirst false: no part was left in the
    // circuit, so there is nothing to undo first.
    EXPECT_EQ(editor.pops, std::vector<bool>(4, false));
    catalog.current = nullptr;
    EXPECT_EQ(PlaceNewPart(doc(), SchPoint{10, 10}), nullptr);

    // An abandoned drag removes the part, undoes "Add" and gives the number back.
    ASSERT_NE(Place(res), nullptr);
    // Forgets the entries of the failed attempts, so that the single one below belongs to the
    // abandoned drag.
    editor.pops.clear();
    editor.acceptDrag = false;
    catalog.current = res;
    SchematicObject* dragged = PlaceNewPart(doc(), SchPoint{40, 40});
    // Placing itself succeeds; the drag is judged in FinishPlacingNewPart, and there the refusal
    // takes effect. After that call the pointer is no longer valid.
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(FinishPlacingNewPart(doc(), dragged), 0);
    EXPECT_EQ(doc()->objects.count, 1);
    EXPECT_EQ(editor.pops, std::vector<bool>{true});
    // R1 was placed before and the dragged part had taken R2; the counter is back at 1, so the
    // next resistor gets R2.
    EXPECT_EQ(doc()->partCounters['R' - 'A'], 1);
}

}  // namespace
