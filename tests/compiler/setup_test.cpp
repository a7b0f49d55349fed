// The part set-up loop: dispatch by component type, skipped parts, progress,
// registration of names and rated powers, internal node names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/devicekind.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "core/desktop.h"
#include "core/result.h"
#include "models/modeltypes.h"
#include "models/touchstone.h"
#include "tests/compiler/setup_fixture.h"

namespace {

// The tests build small circuits by hand and check what set-up leaves behind: records in the
// device lists, links from parts to records, index entries, node counts and the messages shown.
// Some run the whole loop through Process; others call registration, node naming, model lookup or
// a device kind's SetupPart directly to isolate one step. Tables of cases call Reset when cases
// must not see each other, and share one circuit when a clash between cases is the point.
class CompSetupTest : public SetupFixture {};

TEST_F(CompSetupTest, EachTypeIsSetUpPassedOverOrStopsTheLoopNamingThePart) {
    struct Case {
        int type;
        int result;
        int message;  // the one message shown, 0 none
        int list;     // the list that gets one record, -1 none
        // Expected groundSeen. Besides the ground part itself, type 129 sets it although it also
        // leaves a source record.
        bool ground;
    };
    const Case cases[] = {
        {kTypeResistor, 0, 0, kListResistors, false},
        {kTypeBattery, 0, 0, kListSpiceSources, false},
        {129 /* ANALOG STATE */, 0, 0, kListSpiceSources, true},
        {kTypeGround, 0, 0, -1, true},
        {kTypeJumper, 0, 0, -1, false},
        {kTypeAnd, 0, 0, -1, false},  // digital parts wait for the digital set-up
        {136 /* N-port */, kResultShown, models::kTsMsgNoFile, -1, false},  // without a FILE
        {kTypeSubckt, 0, 0, -1, false},                // expanded before the set-up
        {kTypeOpamp, kResultShown, 10834, -1, false},  // no OPA model of that name
        {kTypeTimer, kResultShown, 10894, -1, false},  // no INPUTEXPR
    };
    for (const Case& c : cases) {
        // The list counts must start at zero, and X1 would otherwise be a duplicate from the
        // second case on.
        Reset();
        SchematicObject* part = AddPart(c.type, "X1", "1", {1, 2});
        EXPECT_EQ(Process(), c.result) << c.type;
        EXPECT_EQ(shown_, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.type;
        EXPECT_EQ(compiled_->groundSeen, c.ground) << c.type;
        // All lists are checked, not just the expected one, so a record filed in a wrong list
        // shows up too.
        for (int list = 0; list < kDeviceListCount; ++list)
            EXPECT_EQ(DeviceLists()[list].pool.count, list == c.list ? 1 : 0) << c.type << " list " << list;
        if (c.list >= 0) {
            EXPECT_EQ(compiled_->FindLink(part)->record->part, part) << c.type;
        }
    }
}

TEST_F(CompSetupTest, TheFirstFailureEndsTheLoopAndSkippedPartsGetNothing) {
    SchematicObject* skipped = AddPart(kTypeResistor, "R1", "1k", {1, 2});
    // A nonzero word here makes the loop pass the part over: R1 gets neither a record nor a link.
    skipped->compilerWords[kPartSkipWord] = 1;
    // Set beforehand so that the check below can see the loop clear the highlight even on a part
    // it skips.
    skipped->state |= kObjectHighlighted;
    AddPart(kTypeResistor, "R2", "1k", {1, 2});
    // D1 names no model, so its set-up fails and the loop stops before R3. R2 is then the only
    // resistor with a record.
    AddPart(kTypeDiode, "D1", "", {1, 2});
    AddPart(kTypeResistor, "R3", "1k", {1, 2});
    EXPECT_EQ(Process(), kResultShown);
    EXPECT_EQ(compiled_->FindLink(skipped), nullptr);
    EXPECT_EQ(skipped->state & kObjectHighlighted, 0);
    ASSERT_EQ(Records<ResistorRecord>(kListResistors).size(), 1u);
    EXPECT_EQ(compiled_->FindLink(Records<ResistorRecord>(kListResistors)[0]->part)->qualifiedName, "R2");
    // The type count is 1 for three resistors, since neither the skipped R1 nor the unreached R3
    // is counted.
    EXPECT_EQ(doc_->build.typeCounts.Count(kTypeResistor), 1);
}

// Stands in for the status bar, reports itself as shown and counts the texts set; pane texts are
// ignored.
class CountingStatusBar : public StatusBarPort {
public:
    void SetStatusText(const char*) override { ++texts; }
    bool IsShown() override { return true; }
    void SetPaneText(int, const char*) override {}
    int texts = 0;
};

TEST_F(CompSetupTest, LongPartListsShowProgressEveryHundredth) {
    // The two counts straddle the limit: 1000 parts show nothing, 1001 show 100 texts. That is
    // about one text for every ten parts, so the step is a hundredth of the list, not a hundred
    // parts.
    for (int count : {1000, 1001}) {
        Reset();
        // Grounds need no name and leave no record, so a thousand of them set up without
        // duplicates.
        for (int i = 0; i < count; ++i) AddPart(kTypeGround, nullptr, nullptr, {0});
        CountingStatusBar bar;
        StatusBarPort* previous = InstallStatusBar(&bar);
        EXPECT_EQ(Process(), 0);
        // The bar lives only for this pass of the loop, so the previous one must be back before it
        // goes out of scope.
        InstallStatusBar(previous);
        EXPECT_EQ(bar.texts, count == 1000 ? 0 : 100) << count;
    }
}

TEST_F(CompSetupTest, RegistrationNamesThePartAndRatesItsPower) {
    struct Case {
        const char* name;
        const char* power;
        int kind;
        int result;
        double rating;
    };
    const Case cases[] = {
        {"R1", "", kTypeResistor, 0, 0.1},          {"D1", "", kTypeDiode, 0, 1.0},
        {"R2", "2*0.5", kTypeResistor, 0, 1.0},     {"", "", kTypeResistor, kResultShown, 0},
        {"R1", "", kTypeResistor, kResultShown, 0},  // a second R1 in the same scope
    };
    // No Reset between cases: the last R1 fails only because the first one is still registered in
    // the same scope.
    for (const Case& c : cases) {
        // The part is a resistor in every case. The kind passed to the registration picks the
        // default rating, which is why D1 gets 1.0 and R1 gets 0.1.
        SchematicObject* part = AddPart(kTypeResistor, c.name, "1", {1, 2});
        // An empty power leaves the attribute unset and the default applies. Given text is
        // evaluated as an expression, so 2*0.5 rates the part at 1.0.
        if (*c.power) SetAttribute(doc_.get(), part, kAttrPower, c.power);
        int status = 0;
        ResistorRecord* record = AddResistorDevice(Context(), 1, 2, 1.0, 1, &status);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(RegisterPartName(Context(), record, c.kind, nullptr, part), c.result) << c.name;
        // The rating, link and index entry are checked only for a registration that succeeded.
        if (c.result) continue;
        EXPECT_DOUBLE_EQ(record->powerRating, c.rating) << c.name;
        const PartLink* link = compiled_->FindLink(part);
        EXPECT_EQ(link->record, record);
        EXPECT_EQ(link->deviceKind, c.kind);
        EXPECT_EQ(GetCompileSession(doc_.get())->parts.Find(c.name), part);
    }
}

TEST_F(CompSetupTest, InternalNodesGetUniqueNamesOnlyWhenAResistanceSeparatesThem) {
    SchematicObject* part = AddPart(kTypeResistor, "Q1", "1", {1, 2});
    const int before = compiled_->analogNodeCount;
    // With a resistance of zero there is nothing to separate, so the outer node 2 itself comes
    // back and no node is made.
    EXPECT_EQ(MakeNamedInternalNode(Context(), part, 0.0, 2, "_base"), 2);
    EXPECT_EQ(compiled_->analogNodeCount, before);
    // The pins raise the node count to 2, so this call makes node 3 and the next makes node 4.
    // Both ask for the same name, and the second gets _1 appended.
    const int first = MakeNamedInternalNode(Context(), part, 10.0, 2, "_base");
    const int second = MakeNamedInternalNode(Context(), part, 10.0, 2, "_base");
    EXPECT_EQ(first, before + 1);
    EXPECT_EQ(second, before + 2);
    EXPECT_EQ(InternalNodeName(doc_.get(), first), "Q1_base");
    EXPECT_EQ(InternalNodeName(doc_.get(), second), "Q1_base_1");
    // The index holds the name in upper case, while InternalNodeName returns it as it was built.
    const int entry = GetCompileSession(doc_.get())->nodes.Find("Q1_BASE_1");
    ASSERT_GE(entry, 0);
    // The index gives a position in nodeNames, not a node number; the node is read from the entry
    // there.
    EXPECT_EQ(doc_->build.nodeNames.at(entry).node, second);
}

// A set-up works in the circuit its context names, not in the one current on
// the thread: parts of two circuits set up in turn keep to their own lists,
// links, name indexes and internal nodes, and one name in both is no duplicate.
TEST_F(CompSetupTest, PartsOfTwoCircuitsSetUpInTurnKeepToTheirOwnCircuit) {
    auto other = std::make_unique<CCirDoc>();
    ASSERT_EQ(InitRootScopes(other.get()), 0);
    CompiledCircuit* otherCompiled = GetCompiledCircuit(other.get());
    ASSERT_NE(otherCompiled, nullptr);
    // The context is the only thing that points set-up at the second circuit, whose lists are
    // never made current.
    compiler::SetupContext otherContext(*other, *GetCompileSession(other.get()));
    StatementSource source{kSourceTextLine, 1, 0, 0};
    // RB=10 is nonzero, so the transistor needs an internal base node, which shows whose node
    // count grows.
    ASSERT_EQ(ParseModelStatement(GetCircuitModels(other.get()), ".MODEL QM NPN (RB=10)", source, 0, ""), 0);
    const DeviceKind* resistors = FindDeviceKindOfType(kTypeResistor);
    const DeviceKind* bipolars = FindDeviceKindOfType(kTypeNpn);
    ASSERT_NE(resistors, nullptr);
    ASSERT_NE(bipolars, nullptr);

    // The fixture's circuit stays the thread's current one throughout.
    SchematicObject* mine1 = AddPart(kTypeResistor, "R1", "1k", {1, 2});
    SchematicObject* theirs = AddPartTo(other.get(), otherCompiled, kTypeResistor, "R1", "2k", {1, 0});
    SchematicObject* transistor = AddPartTo(other.get(), otherCompiled, kTypeNpn, "Q1", "", {1, 2, 0});
    SetAttribute(other.get(), transistor, kAttrModel, "QM");
    SchematicObject* mine2 = AddPart(kTypeResistor, "R2", "3k", {2, 0});
    // Both counts are taken after the last part is added, because AddPart raises them too; later
    // growth comes from set-up alone.
    const int myNodes = compiled_->analogNodeCount;
    const int theirNodes = otherCompiled->analogNodeCount;
    // The calls alternate between the circuits, so anything kept from the previous call would land
    // in the wrong one. SetupPart is called directly because Process would run one circuit through
    // to its end.
    EXPECT_EQ(resistors->SetupPart(Context(), *mine1), 0);
    EXPECT_EQ(resistors->SetupPart(otherContext, *theirs), 0) << LastMessageText();
    EXPECT_EQ(bipolars->SetupPart(otherContext, *transistor), 0) << LastMessageText();
    EXPECT_EQ(resistors->SetupPart(Context(), *mine2), 0);
    EXPECT_TRUE(shown_.empty());

    // Walks the lists of the compiled circuit passed in, since DeviceLists() would give the
    // fixture's for both.
    auto values = [](CompiledCircuit* compiled) {
        std::vector<std::string> texts;
        for (PoolItem* item = compiled->devices[kListResistors].pool.first; item; item = item->next)
            texts.emplace_back(static_cast<ResistorRecord*>(item)->value.pendingText.View());
        return texts;
    };
    // The values are stored as upper-case text, so "1k" is found as "1K", in the order of set-up.
    EXPECT_EQ(values(compiled_), (std::vector<std::string>{"1K", "3K"}));
    EXPECT_EQ(values(otherCompiled), (std::vector<std::string>{"2K"}));
    EXPECT_EQ(compiled_->devices[kListBipolars].pool.count, 0);
    EXPECT_EQ(otherCompiled->devices[kListBipolars].pool.count, 1);
    EXPECT_EQ(compiled_->FindLink(theirs), nullptr);
    EXPECT_EQ(otherCompiled->FindLink(mine1), nullptr);
    ASSERT_NE(otherCompiled->FindLink(theirs), nullptr);
    EXPECT_EQ(GetCompileSession(doc_.get())->parts.Find("R1"), mine1);
    EXPECT_EQ(GetCompileSession(other.get())->parts.Find("R1"), theirs);
    EXPECT_EQ(GetCompileSession(other.get())->parts.Find("R2"), nullptr);
    // The base resistance made a node of the transistor's own circuit.
    EXPECT_EQ(compiled_->analogNodeCount, myNodes);
    ASSERT_EQ(otherCompiled->analogNodeCount, theirNodes + 1);
    EXPECT_EQ(InternalNodeName(other.get(), theirNodes + 1), "Q1_base");
    // The number theirNodes + 1 names a node only in the other circuit; here it has no name and
    // gives empty text.
    EXPECT_EQ(InternalNodeName(doc_.get(), theirNodes + 1), "");

    // TearDown releases only the fixture's own circuit, so the second one's data is released here
    // while its document still exists.
    ReleaseCompiledCircuit(other.get());
    ReleaseDefineTable(other.get());
}

TEST_F(CompSetupTest, ModelsByAttributeOrByDefault) {
    Model(".MODEL S1 SIN (RS=5)");
    SchematicObject* part = AddPart(kTypeSineSource, "V1", nullptr, {1, 0});
    SetAttribute(doc_.get(), part, kAttrModel, "S1");
    EXPECT_DOUBLE_EQ(ModelParameter(FindPartModelRecord(doc_.get(), part), "RS"), 5);
    // The default record is independent of S1: its RS is 0.001, not the 5 given in the statement.
    EXPECT_DOUBLE_EQ(ModelParameter(DefaultModelRecord(doc_.get(), kModelSine), "RS"), 0.001);
    // The result is a position among the model statements: 0 for S1, the first one, and -1 for a
    // name that is not found.
    EXPECT_EQ(FindPartAttributeModel(doc_.get(), part, kAttrModel, nullptr), 0);
    SetAttribute(doc_.get(), part, kAttrModel, "S2");
    EXPECT_EQ(FindPartAttributeModel(doc_.get(), part, kAttrModel, nullptr), -1);
    EXPECT_TRUE(shown_.empty());  // a missing model is the caller's to report
    // Unlike the search by attribute, this lookup shows the message itself and returns null.
    EXPECT_EQ(FindPartModelRecord(doc_.get(), part), nullptr);
    EXPECT_EQ(shown_, std::vector<int>{10834});
}

TEST_F(CompSetupTest, DiodesTakeModelAreaOffAndInitialVoltage) {
    Model(".MODEL DR D (IS=1E-14 RS=10)");
    Model(".MODEL DZ D (IS=1E-14)");
    struct Case {
        const char* model;
        const char* value;
        std::vector<int> pins;
        int result;
        std::vector<int> shown;
        // False has two causes: a diode with both pins on one node is dropped with result 0, while
        // an unknown model is a failure.
        bool record;
        double area;
        int off;
        // Tells an initial voltage of 0 that was written from one that was left out, as ic is 0.0
        // for both.
        int icGiven;
        double ic;
        bool internalAnode;  // a named node inside the series resistance
    } cases[] = {
        {"DR", "2", {1, 2}, 0, {}, true, 2.0, 0, 0, 0.0, true},
        {"DZ", "OFF IC=0.6", {1, 2}, 0, {}, true, 1.0, 1, 1, 0.6, false},
        {"DR", "-1", {1, 0}, 0, {}, true, -1.0, 0, 0, 0.0, true},  // a negative area is accepted
        {"DR", "0", {1, 2}, kResultShown, {10840}, true, 0.0, 0, 0, 0.0, false},
        {"DR", "", {2, 2}, 0, {}, false, 0, 0, 0, 0, false},  // shorted on itself: dropped
        {"NONE", "", {1, 2}, kResultShown, {10834}, false, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Reset();
        Model(".MODEL DR D (IS=1E-14 RS=10)");
        Model(".MODEL DZ D (IS=1E-14)");
        SchematicObject* part = AddPart(kTypeDiode, "D1", c.value, c.pins);
        SetAttribute(doc_.get(), part, kAttrModel, c.model);
        // Read before Process, which adds nodes. Pins {1, 0} give 1, so the internal anode is node
        // 2; pins {1, 2} give 2, so it is node 3.
        const int nodesBefore = compiled_->analogNodeCount;
        EXPECT_EQ(Process(), c.result) << c.model << " " << c.value;
        EXPECT_EQ(shown_, c.shown) << c.model << " " << c.value;
        const auto records = Records<DiodeRecord>(kListDiodes);
        if (!c.record) {
            // The list is required to be empty only for the dropped diode; a failed set-up is
            // judged by its result and message.
            if (c.result == 0) {
                EXPECT_TRUE(records.empty());
            }
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        const DiodeRecord* d = records[0];
        EXPECT_EQ(d->anode, c.pins[0]);
        EXPECT_EQ(d->cathode, c.pins[1]);
        EXPECT_EQ(d->ordinal, 1);
        // A value without a number leaves the area at 1.0, as "OFF IC=0.6" shows.
        EXPECT_DOUBLE_EQ(d->area, c.area);
        EXPECT_EQ(d->off, c.off);
        EXPECT_EQ(d->icGiven, c.icGiven);
        EXPECT_DOUBLE_EQ(d->ic, c.ic);
        if (c.internalAnode) {
            EXPECT_EQ(d->internalAnode, nodesBefore + 1);
            EXPECT_EQ(InternalNodeName(doc_.get(), d->internalAnode), "D1_Pside");
        } else {
            // DZ has no RS, so the inner and outer anode are one node. The zero-area case fails
            // before a node is made, so it ends here too, although DR has RS=10.
            EXPECT_EQ(d->internalAnode, d->anode);
        }
        // The zero-area diode already has its record when it fails, so the record alone does not
        // prove success; the link and rating are checked for accepted diodes only.
        if (c.result == 0) {
            EXPECT_EQ(compiled_->FindLink(part)->record, d);
            EXPECT_DOUBLE_EQ(d->powerRating, 1.0);
        }
    }
}

}  // namespace
