/*
 * Tests the lists that hold a circuit's device records: finding the list for a component type or
 * record, the reference bits kept on record, list and set, the release of records, and power slots
 * made on demand. The calls work on whichever set DeviceLists() returns at that moment, and
 * DeviceListScope swaps that set for a block. The mapping from type to list comes through the
 * installed DeviceListLinks port, played here by DltLinks. Record types and flags would outlast a
 * test, so the fixture restores them after emptying the lists.
 */
#include <gtest/gtest.h>

#include "core/memory.h"
#include "core/port.h"
#include "expr/devicelist.h"

namespace {

// The release callback has no context of its own, so each record carries the
// count its release adds to.
struct DltRecord : DeviceRecord {
    // Owned by the record and freed by dlt_DestroyRecord.
    char* text;
    // Borrowed from the fixture; null means the release is not counted.
    int* released;
};

// Frees what the record owns, not the record itself. The downcast holds only for a list registered
// with DltRecord's size, so this callback must not be registered for plain DeviceRecords.
void dlt_DestroyRecord(PoolItem* item) {
    auto* record = static_cast<DltRecord*>(item);
    if (record->released) ++*record->released;
    FreeString(&record->text);
}

// Component types of the fixture: 2 resistor, 40 MOSFET, 15 Tline (listed with
// the ideal lines to show that the lossy-line rule wins), 99 a type without list.
int dlt_ListOfType(int type) {
    switch (type) {
    case 2: return kListResistors;
    case 40: return kListMosfets;
    case kComponentTypeTline: return kListIdealLines;
    // FindDeviceList answers this -1 with null, as the type 99 case shows.
    default: return -1;
    }
}

class DltLinks final : public DeviceListLinks {
public:
    int ListOfType(int type) override { return dlt_ListOfType(type); }
    // Only counts the calls, so a test can tell that a release reached the parts even when the
    // lists were empty.
    void ClearPartDeviceLinks() override { ++linksCleared; }

    int linksCleared = 0;
};

class DevList : public ::testing::Test {
protected:
    void TearDown() override {
        // Must come first: a list that still holds records refuses a new record type, and the loop
        // below would then leave a test's DltRecord registration in place. The port and the
        // counter are still alive here, as members are destroyed after TearDown.
        ReleaseDeviceLists();
        for (int i = 0; i < kDeviceListCount; ++i) SetDeviceListRecordType(i, sizeof(DeviceRecord), nullptr);
        ResetDeviceFlags();
    }
    int released = 0;
    DltLinks links;
    // Declared after links so that it is destroyed before it, and the port never points to a dead
    // object.
    ScopedPort<DeviceListLinks> linksPort{InstallDeviceListLinks, &links};

    // Adds to the set current at the time of the call, so inside a DeviceListScope the record
    // lands in the scoped set. The list owns the record, whose creation kind later lets
    // FindDeviceList recognise it.
    static DeviceRecord* Add(int list) {
        return DeviceLists()[list].pool.AddNewAs<DeviceRecord>(DeviceListCreationKind[list]);
    }
};

TEST_F(DevList, ListsStartEmptyWithTheirCreationKinds) {
    for (const DeviceList& list : DeviceLists()) {
        EXPECT_EQ(list.pool.first, nullptr);
        EXPECT_EQ(list.pool.count, 0);
        EXPECT_EQ(list.pool.itemSize, sizeof(DeviceRecord));
        EXPECT_EQ(list.quantityRefs, 0);
        EXPECT_EQ(list.hasStatefulExpressions, 0);
    }
    // A sample of the table. The character literals are ordinary integers here: '.' is 46 and '/'
    // is 47 in ASCII.
    const struct {
        int list;
        int32_t kind;
    } kinds[] = {{kListResistors, 17},
                 {kListCapacitors, 4},
                 {kListBsim4Mosfets, '.'},
                 {kListEkvMosfets, '/'},
                 {kListSpiceSources, 8},
                 {kListTimers, 45},
                 {kListDiodes, kDeviceKindBySetup},
                 {kListDcMotors, kDeviceKindBySetup},
                 {kListLossyLines, 28}};
    for (const auto& c : kinds) EXPECT_EQ(DeviceListCreationKind[c.list], c.kind) << c.list;
}

TEST_F(DevList, FindDeviceList) {
    DeviceRecord* bsim = Add(kListBsim4Mosfets);
    DeviceRecord* ekv = Add(kListEkvMosfets);
    DeviceRecord* mos = Add(kListMosfets);
    const struct {
        int type;
        const DeviceRecord* record;
        const DeviceList* expected;
    } cases[] = {
        {40, bsim, &DeviceLists()[kListBsim4Mosfets]},  // the record's kind wins over the type
        {40, ekv, &DeviceLists()[kListEkvMosfets]},    {40, mos, &DeviceLists()[kListMosfets]},
        {40, nullptr, &DeviceLists()[kListMosfets]},   {kComponentTypeTline, nullptr, &DeviceLists()[kListLossyLines]},
        {2, nullptr, &DeviceLists()[kListResistors]},  {99, nullptr, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(FindDeviceList(c.type, c.record), c.expected) << c.type;
    // Without the port no type can be mapped, so type 2 yields null, but the BSIM4 record is still
    // found because its own kind decides.
    InstallDeviceListLinks(nullptr);
    EXPECT_EQ(FindDeviceList(2, nullptr), nullptr);
    EXPECT_EQ(FindDeviceList(40, bsim), &DeviceLists()[kListBsim4Mosfets]);
}

TEST_F(DevList, ReferenceBits) {
    DeviceRecord* r1 = Add(kListResistors);
    DeviceRecord* r2 = Add(kListResistors);
    DeviceRecord* m1 = Add(kListMosfets);
    DeviceList& resistors = DeviceLists()[kListResistors];
    DeviceList& mosfets = DeviceLists()[kListMosfets];

    // One call sets the bit at three levels: on the record, on the list found for type 2, and in
    // the set's summary. The neighbour r2 stays unmarked.
    MarkQuantityReferenced(r1, 2, kRefDeviceExpressions);
    EXPECT_EQ(r1->quantityRefs, kRefDeviceExpressions);
    EXPECT_EQ(r2->quantityRefs, 0);
    EXPECT_EQ(resistors.quantityRefs, kRefDeviceExpressions);
    EXPECT_EQ(DeviceLists().referencedQuantityBits, 1u);

    MarkPowerReferenced(m1, 40, kRefDisplay);
    EXPECT_EQ(m1->powerRefs, kRefDisplay);
    EXPECT_EQ(mosfets.powerRefs, kRefDisplay);
    EXPECT_EQ(DeviceLists().referencedQuantityBits, 3u);  // power references count too ...
    EXPECT_EQ(DeviceLists().energyTotalsRequest, 0u);     // ... but request no energy totals

    // The solver's own bit comes and goes without touching the expressions' bits.
    DeviceLists().energyTotalsRequest = kRefDisplay | kRefSolver;
    // Reaches all three records and even the empty timer list, so the bit does not depend on a
    // list having records. The summary goes from 3 to 7.
    SetDeviceFlags(kRefSolver);
    for (DeviceRecord* r : {r1, r2, m1}) EXPECT_TRUE(r->quantityRefs & kRefSolver);
    EXPECT_TRUE(DeviceLists()[kListTimers].powerRefs & kRefSolver);
    EXPECT_EQ(DeviceLists().referencedQuantityBits, 7u);
    // The argument names the bits to keep, not those to clear. With 1 and 2 kept, the summary 7
    // becomes 3, and the energy request, which held 2 and 4, becomes 2.
    ClearDeviceFlags(kRefDeviceExpressions | kRefDisplay);
    EXPECT_EQ(r1->quantityRefs, kRefDeviceExpressions);
    EXPECT_EQ(r2->quantityRefs, 0);
    EXPECT_EQ(m1->powerRefs, kRefDisplay);
    EXPECT_EQ(m1->quantityRefs, 0);
    EXPECT_EQ(resistors.quantityRefs, kRefDeviceExpressions);
    EXPECT_EQ(DeviceLists()[kListTimers].powerRefs, 0);
    EXPECT_EQ(DeviceLists().referencedQuantityBits, 3u);
    EXPECT_EQ(DeviceLists().energyTotalsRequest, static_cast<uint32_t>(kRefDisplay));

    // The plot preparation keeps only the device expressions' bit.
    ClearDeviceFlags(kRefDeviceExpressions);
    EXPECT_EQ(m1->powerRefs, 0);
    EXPECT_EQ(r1->quantityRefs, kRefDeviceExpressions);

    // Unlike ClearDeviceFlags it keeps nothing, and the energy request goes too.
    ResetDeviceFlags();
    EXPECT_EQ(r1->quantityRefs, 0);
    EXPECT_EQ(resistors.quantityRefs, 0);
    EXPECT_EQ(DeviceLists().referencedQuantityBits, 0u);
    EXPECT_EQ(DeviceLists().energyTotalsRequest, 0u);
}

TEST_F(DevList, ReleaseRunsEachRecordsReleaseAndClearsPartLinks) {
    // Registered while the list is still empty, as required; the larger item size makes room for
    // the two fields that DltRecord adds.
    ASSERT_TRUE(SetDeviceListRecordType(kListTimers, sizeof(DltRecord), &PoolRecordOf<DltRecord, &dlt_DestroyRecord>::Instance()));
    for (const char* text : {"a", "b", "c"}) {
        auto* record = DeviceLists()[kListTimers].pool.AddNewAs<DltRecord>(45);
        ASSERT_NE(record, nullptr);
        SetString(&record->text, text);
        record->released = &released;
    }
    Add(kListResistors);
    // The breakpoints are a pool beside the lists, so their release is checked separately below.
    DeviceLists().breakpoints.AddNew(0);
    // A list that holds records can no longer change its record type.
    EXPECT_FALSE(SetDeviceListRecordType(kListTimers, sizeof(DltRecord), nullptr));

    ReleaseDeviceLists();
    // Three timers, three releases: the resistor's list has no release callback.
    EXPECT_EQ(released, 3);
    EXPECT_EQ(links.linksCleared, 1);
    for (const DeviceList& list : DeviceLists()) EXPECT_EQ(list.pool.count, 0);
    EXPECT_EQ(DeviceLists().breakpoints.first, nullptr);

    // Empty lists: only the parts' links are cleared.
    ReleaseDeviceLists();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(links.linksCleared, 2);
}

TEST_F(DevList, RecordTypeRegistrationIsChecked) {
    // Valid indexes run from 0 to kDeviceListCount - 1, so this call and the next try the values
    // just outside both ends.
    EXPECT_FALSE(SetDeviceListRecordType(-1, sizeof(DltRecord), nullptr));
    EXPECT_FALSE(SetDeviceListRecordType(kDeviceListCount, sizeof(DltRecord), nullptr));
    EXPECT_FALSE(SetDeviceListRecordType(kListResistors, sizeof(PoolItem), nullptr));  // smaller than the header
    EXPECT_TRUE(SetDeviceListRecordType(kListResistors, sizeof(DltRecord), nullptr));
    EXPECT_EQ(DeviceLists()[kListResistors].pool.itemSize, sizeof(DltRecord));
    // A circuit's set made afterwards takes the registration.
    DeviceListSet later;
    EXPECT_EQ(later[kListResistors].pool.itemSize, sizeof(DltRecord));
}

TEST_F(DevList, EachCircuitWorksOnItsOwnSet) {
    Add(kListResistors);
    // Declared outside the block so that its contents can still be examined once the scope has
    // ended.
    DeviceListSet other;
    {
        DeviceListScope scope(other);
        EXPECT_EQ(DeviceLists()[kListResistors].pool.count, 0);
        Add(kListResistors);
        Add(kListResistors);
        // A null record is allowed: there is no record to mark, but the summary of the current set
        // still takes the bit.
        MarkQuantityReferenced(nullptr, 2, kRefDisplay);
        EXPECT_EQ(DeviceLists().referencedQuantityBits, static_cast<uint32_t>(kRefDisplay));
    }
    EXPECT_EQ(DeviceLists()[kListResistors].pool.count, 1);
    EXPECT_EQ(other[kListResistors].pool.count, 2);
    EXPECT_EQ(DeviceLists().referencedQuantityBits, 0u);
}

// AC power sets are made only for records an AC run writes, in the set of the
// circuit being worked on, at addresses that stay put (compiled expressions
// keep them), and they go with the lists.
TEST_F(DevList, AcPowerSetsAreMadeOnFirstUseInTheCircuitsOwnSet) {
    DeviceRecord* idle = Add(kListResistors);
    DeviceRecord* used = Add(kListResistors);
    // Resetting a record that has no set must not create one, or the size checked below would be
    // 1002.
    ResetAcPower(*idle);
    EXPECT_EQ(idle->acPower, nullptr);
    ComplexNumber* slots = AcPowerOf(*used);
    EXPECT_EQ(slots[kPowerStored].re, 0.0);
    slots[kPowerStored] = ComplexNumber{2.0, -1.0};
    // Adds enough sets to make storage that moves its elements on growth show itself by a changed
    // address.
    for (int i = 0; i < 1000; ++i) AcPowerOf(*Add(kListCapacitors));
    EXPECT_EQ(AcPowerOf(*used), slots);
    EXPECT_EQ(used->acPower[kPowerStored].im, -1.0);
    // Zeroes the values in place; the set stays, so the count is still 1001: one for used and 1000
    // for the capacitors.
    ResetAcPower(*used);
    EXPECT_EQ(used->acPower[kPowerStored].re, 0.0);
    EXPECT_EQ(DeviceLists().acPowerSets.size(), 1001u);
    {
        DeviceListSet other;
        DeviceListScope scope(other);
        AcPowerOf(*Add(kListResistors));
        EXPECT_EQ(other.acPowerSets.size(), 1u);
    }
    EXPECT_EQ(DeviceLists().acPowerSets.size(), 1001u);
    ReleaseDeviceLists();
    EXPECT_TRUE(DeviceLists().acPowerSets.empty());
}

// Real power sets are made only when a power is written or a reader takes
// its address; reading a record's power makes none, and the sets go with the
// lists.
TEST_F(DevList, PowerSetsAreMadeOnlyForRecordsSomethingWrites) {
    DeviceRecord* idle = Add(kListResistors);
    DeviceRecord* used = Add(kListResistors);
    // A record without a power set reads as 0.0, and the null pointer checked next shows that the
    // read made none.
    EXPECT_EQ(PowerRead(*idle, kPowerDissipated), 0.0);
    EXPECT_EQ(idle->power, nullptr);
    double* slots = PowerOf(*used);
    EXPECT_EQ(slots[kPowerGenerated], 0.0);
    slots[kPowerDissipated] = 0.25;
    // As in the AC test, growth must not move the slots handed out earlier.
    for (int i = 0; i < 1000; ++i) PowerOf(*Add(kListCapacitors));
    EXPECT_EQ(PowerOf(*used), slots);
    EXPECT_EQ(PowerRead(*used, kPowerDissipated), 0.25);
    EXPECT_EQ(DeviceLists().powerSets.size(), 1001u);
    ReleaseDeviceLists();
    EXPECT_TRUE(DeviceLists().powerSets.empty());
}

TEST_F(DevList, ReleaseNameList) {
    DeviceNameList names = {};
    names.count = 2;
    // Zeroed memory gives SetString null pointers to start from instead of garbage.
    names.names = static_cast<char**>(MemAllocZero(2 * sizeof(char*)));
    ASSERT_NE(names.names, nullptr);
    SetString(&names.names[0], "IN1");
    SetString(&names.names[1], "IN2");
    SetString(&names.text1, "first");
    SetString(&names.text2, "second");
    // Frees the strings, the array and both texts, then resets the fields, which is what makes the
    // repeated call below harmless.
    ReleaseDeviceNameList(&names);
    EXPECT_EQ(names.count, 0);
    EXPECT_EQ(names.names, nullptr);
    EXPECT_EQ(names.text1, nullptr);
    EXPECT_EQ(names.text2, nullptr);
    ReleaseDeviceNameList(&names);  // already empty
    ReleaseDeviceNameList(nullptr);
}

}  // namespace
