// Resistors, capacitors, inductors, K couplings and transformers: value texts,
// TC and IC fields, the model word of SPICE3 and ambiguous texts.
#include <gtest/gtest.h>

#include <string>

#include "compiler/passives.h"
#include "core/result.h"
#include "models/modeltypes.h"
#include "tests/compiler/setup_fixture.h"

namespace {

// Each test puts parts into the fixture's circuit, runs the set-up and reads the records back from
// the device lists, or the message numbers from shown_. Table tests call Reset() before each row,
// so that record 0 and the messages belong to that row alone. Value texts are mostly checked as
// pending text, that is, as the upper-case expression kept in the record, not as a number. The
// model word test calls ResolveSpiceValueAndModel directly and looks at the part's attributes
// instead.
class CompPassivesTest : public SetupFixture {};

TEST_F(CompPassivesTest, ValueFieldsTcAndIc) {
    struct Case {
        int type;
        const char* value;
        // Zero for a row that must pass; otherwise the one message expected, with Process()
        // returning kResultShown.
        int message;
        const char* pending;
        double first;   // TC1 or IC
        double second;  // TC2
        int given;      // TC1 / IC given mark
    };
    // A field name without its "=" gives 11901, and a word left over after the fields gives 10847,
    // which includes a TC on an inductor. A resistor without TC keeps kUnsetValue in both
    // coefficients, while a capacitor without IC reads 0 and is told apart from "IC=0" only by its
    // given mark.
    const Case cases[] = {
        {kTypeResistor, "1k TC=0.01,0.002", 0, "1K", 0.01, 0.002, 1},
        {kTypeResistor, "2*RL", 0, "2*RL", kUnsetValue, kUnsetValue, 0},
        {kTypeResistor, "1k TC 0.01", 11901, "", 0, 0, 0},
        {kTypeResistor, "1k TC=0.01 X", 10847, "", 0, 0, 0},
        {kTypeResistor, "1k XY", 10847, "", 0, 0, 0},
        {kTypeCapacitor, "1u IC=2", 0, "1U", 2, 0, 1},
        {kTypeCapacitor, "1u", 0, "1U", 0, 0, 0},
        {kTypeCapacitor, "1u IC 2", 11901, "", 0, 0, 0},
        {kTypeInductor, "1m IC=-3m", 0, "1M", -3e-3, 0, 1},
        {kTypeInductor, "1m TC=1", 10847, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        AddPart(c.type, "P1", c.value, {1, 2});
        EXPECT_EQ(Process(), c.message ? kResultShown : 0) << c.value;
        EXPECT_EQ(shown_, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.value;
        // Rows with a message carry only fillers in the remaining columns, so no record is read
        // for them.
        if (c.message) continue;
        if (c.type == kTypeResistor) {
            const ResistorRecord* r = Records<ResistorRecord>(kListResistors).at(0);
            EXPECT_EQ(r->value.pendingText, c.pending);
            // Compared as bit patterns, since == could not match the unset mark if it were a NaN.
            // It also asks that 0.01 be read to exactly the double of the literal.
            EXPECT_EQ(std::bit_cast<uint64_t>(r->Tc1()), std::bit_cast<uint64_t>(c.first)) << c.value;
            EXPECT_EQ(std::bit_cast<uint64_t>(r->Tc2()), std::bit_cast<uint64_t>(c.second)) << c.value;
            EXPECT_EQ(r->tc1Given, c.given);
            // One column serves both marks because the passing row with TC gives both
            // coefficients.
            EXPECT_EQ(r->tc2Given, c.given);
            EXPECT_EQ(r->noise, 1);
        } else if (c.type == kTypeCapacitor) {
            const CapacitorRecord* r = Records<CapacitorRecord>(kListCapacitors).at(0);
            EXPECT_EQ(r->value.pendingText, c.pending);
            EXPECT_DOUBLE_EQ(r->ic, c.first);
            EXPECT_EQ(r->icGiven, c.given);
        } else {
            const InductorRecord* r = Records<InductorRecord>(kListInductors).at(0);
            EXPECT_EQ(r->value.pendingText, c.pending);
            EXPECT_DOUBLE_EQ(r->ic, c.first);
            EXPECT_EQ(r->icGiven, c.given);
        }
    }
}

TEST_F(CompPassivesTest, TheModelWordOfSpice3AndAmbiguousTexts) {
    struct Case {
        int dialect;
        const char* value;
        // An empty string puts an empty MODEL attribute on the part, while null adds no attribute
        // at all.
        const char* model;  // MODEL before the set-up; null: the part has none
        int message;
        const char* modelAfter;
        const char* valueAfter;
        int dialectAfter;
    };
    // A word that names a known model moves from VALUE to MODEL and settles an ambiguous part as
    // SPICE3. With the model word first there is no value, so "RMOD L=10u W=1u" leaves "0 L=10u
    // W=1u". RX names no model and stays the value. The rewritten texts end in a blank; the PSpice
    // rows keep "10k" untouched.
    const Case cases[] = {
        {kSpiceDialect3, "10k RMOD", "", 0, "RMOD", "10k ", kSpiceDialect3},
        {kSpiceDialect3, "RMOD L=10u W=1u", "", 0, "RMOD", "0 L=10u W=1u", kSpiceDialect3},
        {kSpiceDialectAmbiguous, "10k", "", 0, "", "10k ", kSpiceDialectAmbiguous},
        {kSpiceDialectAmbiguous, "10k RMOD", "", 0, "RMOD", "10k ", kSpiceDialect3},
        {kSpiceDialect3, "RX", "", 0, "", "RX ", kSpiceDialect3},
        {kSpiceDialectPSpice, "10k", "RMOD", 0, "RMOD", "10k", kSpiceDialectPSpice},
        {kSpiceDialectPSpice, "10k", "NOPE", 10834, "NOPE", "10k", kSpiceDialectPSpice},
        // A part without a model keeps none unless a word names one.
        {kSpiceDialectAmbiguous, "10k", nullptr, 0, "", "10k ", kSpiceDialectAmbiguous},
        {kSpiceDialect3, "RX", nullptr, 0, "", "RX ", kSpiceDialect3},
        {kSpiceDialectAmbiguous, "10k RMOD", nullptr, 0, "RMOD", "10k ", kSpiceDialect3},
        {kSpiceDialect3, "RMOD L=10u W=1u", nullptr, 0, "RMOD", "0 L=10u W=1u", kSpiceDialect3},
    };
    for (const Case& c : cases) {
        Reset();
        // The only model in the circuit: RMOD is found, RX and NOPE are not.
        Model(".MODEL RMOD RES (R=2)");
        SchematicObject* part = AddPart(kTypeResistor, "R1", c.value, {1, 2}, c.dialect);
        if (c.model) SetAttribute(doc_.get(), part, kAttrModel, c.model);
        int status = 0;
        const int row = ResolveSpiceValueAndModel(doc_.get(), part, &status);
        EXPECT_EQ(status, c.message ? kResultShown : 0) << c.value;
        EXPECT_EQ(shown_, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.value;
        EXPECT_EQ(Attribute(part, kAttrModel), c.modelAfter) << c.value;
        EXPECT_EQ(Attribute(part, kAttrValue), c.valueAfter) << c.value;
        EXPECT_EQ(part->dialect, c.dialectAfter) << c.value;
        // A row number comes back only when a model was named and found; NOPE keeps its MODEL text
        // but gives a negative row.
        EXPECT_EQ(row >= 0, !c.message && *c.modelAfter) << c.value;
        // An absent MODEL and an empty one both read as "", so this line tells them apart: the
        // resolver must not add an empty attribute to a part that had none.
        EXPECT_EQ(FindAttribute(part, kAttrModel) != nullptr, c.model || *c.modelAfter) << c.value;
    }
}

TEST_F(CompPassivesTest, FrequencyTextOnlyInAcRuns) {
    // Kind 1 is the AC run here; with kind 0 the same FREQ text is accepted but left out of the
    // record.
    for (int kind : {0, 1}) {
        Reset();
        SetAnalysisKind(kind);
        SchematicObject* part = AddPart(kTypeCapacitor, "C1", "1u", {1, 2});
        SetAttribute(doc_.get(), part, kAttrFreq, "1u*(1+F/1MEG)");
        EXPECT_EQ(Process(), 0);
        EXPECT_EQ(Records<CapacitorRecord>(kListCapacitors).at(0)->frequency.pendingText,
                  kind == 1 ? "1U*(1+F/1MEG)" : "");
    }
}

TEST_F(CompPassivesTest, TransformerWindingsCouplingAndDcPath) {
    // The value lists primary inductance, secondary inductance and coupling.
    AddPart(kTypeTransformer, "K1", "1m,10m,.98", {1, 2, 3, 4});
    ASSERT_EQ(Process(), 0);
    const auto inductors = Records<InductorRecord>(kListInductors);
    ASSERT_EQ(inductors.size(), 2u);
    EXPECT_DOUBLE_EQ(inductors[0]->working, 1e-3);
    // The primary takes the last two pins, 3 and 4, and comes first in the list; the secondary
    // takes pins 1 and 2.
    EXPECT_EQ(inductors[0]->node1, 3);
    EXPECT_EQ(inductors[0]->node2, 4);
    EXPECT_DOUBLE_EQ(inductors[1]->working, 10e-3);
    EXPECT_EQ(inductors[1]->node1, 1);
    EXPECT_EQ(inductors[1]->index, 1);
    const TransformerCouplingRecord* coupling = Records<TransformerCouplingRecord>(kListTransformerCouplings).at(0);
    EXPECT_EQ(coupling->primary, inductors[0]);
    EXPECT_EQ(coupling->secondary, inductors[1]);
    EXPECT_EQ(inductors[0]->coupling, coupling);
    ASSERT_EQ(coupling->expressionCount, 1);
    // The coupling stays an expression to be evaluated later, whereas the inductances already have
    // their working values.
    EXPECT_EQ(coupling->expressions[0].pendingText, ".98");
    // One resistor of the largest allowed value joins the two windings, from node 3 to node 1, so
    // that neither side floats at DC. It is marked as noiseless, unlike a resistor drawn in the
    // circuit.
    const ResistorRecord* path = Records<ResistorRecord>(kListResistors).at(0);
    EXPECT_EQ(path->node1, 3);
    EXPECT_EQ(path->node2, 1);
    EXPECT_DOUBLE_EQ(path->working, compiled_->maxResistance);
    EXPECT_EQ(path->noise, 0);

    // A missing last field, an empty middle one and an empty text all count as a missing
    // parameter.
    for (const char* value : {"1m,10m", "1m,,.98", ""}) {
        Reset();
        AddPart(kTypeTransformer, "K1", value, {1, 2, 3, 4});
        EXPECT_EQ(Process(), kResultShown) << value;
        EXPECT_EQ(shown_, std::vector<int>{kResultMissingParam}) << value;
    }
}

TEST_F(CompPassivesTest, CouplingNeedsItsValue) {
    // The part has no pins of its own; its coupling comes from an attribute of that name, not from
    // VALUE.
    SchematicObject* part = AddPart(kTypeK, "K1", nullptr, {});
    SetAttribute(doc_.get(), part, "COUPLING", "0.9");
    ASSERT_EQ(Process(), 0);
    EXPECT_EQ(Records<InductorCouplingRecord>(kListInductorCouplings).at(0)->coupling.pendingText, "0.9");

    Reset();
    AddPart(kTypeK, "K1", nullptr, {});
    EXPECT_EQ(Process(), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10806});
}

}  // namespace
