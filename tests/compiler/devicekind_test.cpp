#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/mosfets.h"
#include "compiler/passives.h"
#include "compiler/setup.h"
#include "document/component_defs.h"
#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace {

// The registrations are what every table of lists, rows and set-ups derives
// from: two kinds claiming one component type or one list would make the
// derived tables depend on registration order.
TEST(DeviceKinds, EachTypeAndListHasOneRegisteredKind) {
    RegisterCompilerDeviceRecords();
    const std::vector<const DeviceKind*>& kinds = RegisteredDeviceKinds();
    ASSERT_FALSE(kinds.empty());
    std::set<int> lists, types;
    for (const DeviceKind* kind : kinds) {
        const DeviceKindFacts& facts = kind->Facts();
        SCOPED_TRACE(facts.name);
        EXPECT_TRUE(lists.insert(facts.list).second);
        EXPECT_GE(facts.list, 0);
        EXPECT_LT(facts.list, kDeviceListCount);
        // A kind without a load row (a display part's record links the
        // records that load) can add no charge blocks or noise sources.
        if (facts.loadRow == 0) {
            EXPECT_EQ(facts.chargeBlocks, 0);
            EXPECT_EQ(facts.noiseSources, 0);
        } else {
            EXPECT_LE(facts.loadRow, kDeviceLoadRowCount);
        }
        EXPECT_GE(facts.loadRow, 0);
        // Every kind sets up parts of its own, but the lossy line (the T
        // part's set-up makes it when the part describes no ideal line), the
        // BSIM1/BSIM2, BSIM3, BSIM4 and EKV kinds (the MOSFET set-up makes them
        // for a LEVEL 4, 5, 8, 14 or 44 model).
        if (facts.list == kListLossyLines || facts.list == kListBsim4Mosfets || facts.list == kListEkvMosfets ||
            facts.list >= kDeviceListNumbered)
            EXPECT_EQ(facts.componentTypes[0], 0);
        else
            EXPECT_NE(facts.componentTypes[0], 0);
        for (int type : facts.componentTypes) {
            if (type == 0) break;
            EXPECT_TRUE(types.insert(type).second) << type;
            EXPECT_EQ(FindDeviceKindOfType(type), kind);
            EXPECT_EQ(SetupKindOfType(type), PartSetupKind::Registered);
        }
        EXPECT_EQ(FindDeviceKindOfList(facts.list), kind);
    }
    // Registering again adds nothing.
    RegisterCompilerDeviceRecords();
    EXPECT_EQ(RegisteredDeviceKinds().size(), kinds.size());
    EXPECT_EQ(FindDeviceKindOfType(kTypeNmos), &MosfetDeviceKind());
    EXPECT_EQ(FindDeviceKindOfType(kTypePmos), &MosfetDeviceKind());
    EXPECT_EQ(FindDeviceKindOfType(kTypeResistor), &ResistorDeviceKind());
    EXPECT_EQ(FindDeviceKindOfType(kTypeGround), nullptr);
    EXPECT_EQ(FindDeviceKindOfType(0), nullptr);
}

// Parts whose kinds share a set-up or a record type still land in their own
// lists: the Z forms of the Laplace sources, the frequency tables, the meter
// and the bar, the three animated switches. The lossy line has no type: the
// T part's kind makes it.
// Save files and the small-signal matrix are laid out from the kinds'
// places: two kinds in one place, or a gap, would shift every section after
// it (an old file would read into the wrong records), and kinds of one row
// in different places would load that row twice.
TEST(DeviceKinds, FilePlacesAndSmallSignalPlacesAreDistinctWithoutGaps) {
    RegisterCompilerDeviceRecords();
    std::map<int, const DeviceKind*> sections;
    std::map<int, int> placeOfRow, rowOfPlace;
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        SCOPED_TRACE(facts.name);
        for (int place : facts.saveSections) {
            if (place != 0) {
                EXPECT_TRUE(sections.emplace(place, kind).second) << place;
            }
        }
        if (facts.acOrder == 0) continue;
        ASSERT_GT(facts.loadRow, 0);
        const auto [row, newRow] = placeOfRow.emplace(facts.loadRow, facts.acOrder);
        EXPECT_EQ(row->second, facts.acOrder);
        const auto [place, newPlace] = rowOfPlace.emplace(facts.acOrder, facts.loadRow);
        EXPECT_EQ(place->second, facts.loadRow);
    }
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.begin()->first, 1);
    EXPECT_EQ(sections.rbegin()->first, static_cast<int>(sections.size()));
    // The MOSFET list keeps the first section and the fourth, after BSIM4's and EKV's.
    EXPECT_EQ(sections[1], &MosfetDeviceKind());
    EXPECT_EQ(sections[4], &MosfetDeviceKind());
    ASSERT_FALSE(rowOfPlace.empty());
    EXPECT_EQ(rowOfPlace.begin()->first, 1);
    EXPECT_EQ(rowOfPlace.rbegin()->first, static_cast<int>(rowOfPlace.size()));
    // The capacitors load first, before the inductors and the resistors.
    EXPECT_EQ(rowOfPlace[1], kRowCapacitors);
    EXPECT_EQ(rowOfPlace[3], kRowResistors);
}

TEST(DeviceKinds, SharedSetUpsKeepTheirOwnLists) {
    RegisterCompilerDeviceRecords();
    const struct {
        int type;
        int list;
    } kCases[] = {
        {kTypeTline, kListIdealLines},
        {kTypeOpamp, kListOpamps},
        {35, kListFunctionSources},
        {37, kListFunctionSources},
        {31, kListLaplaceSources},
        {134, kListLaplaceSources},
        {43, kListLaplaceTableSources},
        {42, kListTableSources},
        {kTypeSampleAndHold, kListSampleHolds},
        {kTypeTimer, kListTimers},
        {142, kListMeters},
        {143, kListBars},
        {137, kListSpstSwitches},
        {138, kListSpdtSwitches},
        {139, kListDpstSwitches},
        {145, kListDcMotors},
        {kTypeSevenSegment, kListSevenSegments},
    };
    for (const auto& c : kCases) {
        const DeviceKind* kind = FindDeviceKindOfType(c.type);
        ASSERT_NE(kind, nullptr) << c.type;
        EXPECT_EQ(kind->Facts().list, c.list) << c.type;
    }
    const DeviceKind* lossy = FindDeviceKindOfList(kListLossyLines);
    ASSERT_NE(lossy, nullptr);
    EXPECT_EQ(lossy->Facts().loadRow, kRowLossyLines);
}

class DeviceKindWalk : public ::testing::Test {
protected:
    void SetUp() override { RegisterCompilerDeviceRecords(); }
    DeviceListSet set_;
    MosfetRecord* AddMosfet() {
        return set_[kListMosfets].pool.AddNewConstructed<MosfetRecord>(DeviceListCreationKind[kListMosfets]);
    }
};

// The walk skips dead records, counts positions among the live ones only, and
// a visitor returning non-zero stops it with that result.
TEST_F(DeviceKindWalk, VisitsLiveRecordsInOrderAndStopsOnAResult) {
    std::vector<MosfetRecord*> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(AddMosfet());
        ASSERT_NE(records.back(), nullptr);
        records.back()->ordinal = i + 1;
    }
    records[1]->type = kPoolItemDead;

    std::vector<int> seen, positions;
    MosfetDeviceKind().ForEach(set_, [&](MosfetRecord& r, int32_t position) {
        seen.push_back(r.ordinal);
        positions.push_back(position);
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));

    seen.clear();
    const int rc = MosfetDeviceKind().ForEach(set_, [&](MosfetRecord& r) {
        seen.push_back(r.ordinal);
        return r.ordinal == 3 ? 15090 : 0;
    });
    EXPECT_EQ(rc, 15090);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    EXPECT_EQ(ForEachRecord<ResistorRecord>(set_[kListResistors], [](ResistorRecord&) { return 1; }), 0);
}

// What the engine sizes and checks from the registrations follows the
// records in the lists: MOSFETs keep 7 charge blocks and add up to 5 noise
// sources each, resistors none and 1.
TEST_F(DeviceKindWalk, RowsChargeBlocksAndNoiseCapacityFollowTheRecords) {
    EXPECT_FALSE(RowHasRegisteredDevices(set_, kRowMosfets));
    EXPECT_EQ(RegisteredChargeBlocks(set_), 0u);
    ASSERT_NE(AddMosfet(), nullptr);
    ASSERT_NE(AddMosfet(), nullptr);
    ASSERT_NE(set_[kListResistors].pool.AddNewConstructed<ResistorRecord>(DeviceListCreationKind[kListResistors]),
              nullptr);
    EXPECT_TRUE(RowHasRegisteredDevices(set_, kRowMosfets));
    EXPECT_TRUE(RowHasRegisteredDevices(set_, kRowResistors));
    EXPECT_FALSE(RowHasRegisteredDevices(set_, kRowMosfets8));
    EXPECT_FALSE(RowHasRegisteredDevices(set_, kRowBsim4));
    EXPECT_EQ(RegisteredChargeBlocks(set_), 14u);
    EXPECT_EQ(RegisteredNoiseCapacity(set_), 11u);
    EXPECT_EQ(MosfetDeviceKind().Count(set_), 2);
}

// A MOSFET level whose numbers the model library does not register would
// never be chosen by a card: the kind's registration stops the program at
// start-up, naming the level, rather than leaving its cards to the level 1-3
// rows.
TEST(DeviceKindsDeathTest, AMosfetLevelTheModelLibraryDoesNotKnowStopsTheProgram) {
    static constexpr models::ModelLevel kUnregistered{.name = "LEVEL 99",
                                                      .letter = 'M',
                                                      .levels = {99},
                                                      .ownLevels = {},
                                                      .nType = kModelBsim3N,
                                                      .pType = kModelBsim3P};
    struct NoSetup final : MosfetLevel {
        int SetupLevelPart(const MosfetPart&, ModelRecord*, const std::string&) const override { return 0; }
    } setup;
    EXPECT_DEATH(RegisterMosfetLevel(kUnregistered, setup), "model level LEVEL 99 is not registered");
}

}  // namespace
