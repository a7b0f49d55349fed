// The registered device kinds against what start-up installs for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "compiler/bsim12.h"
#include "compiler/bsim3.h"
#include "compiler/bsim4.h"
#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/mosfets.h"
#include "devices/kindside.h"
#include "devices/loads.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace {

// A kind that neither the engine's own elements nor registered facets load
// would fail every run of a circuit holding one ("not built"); facets on an
// engine element row, or a second set for one kind, would never run.
TEST(DeviceKindFacets, EveryRegisteredKindIsLoadedOnItsRow) {
    RegisterCompilerDeviceRecords();
    InstallDeviceLoads();
    InstallDeviceLoads();  // again adds nothing
    std::map<const DeviceKind*, const DeviceKindFacets*> facetsOf;
    for (const DeviceKindFacets* facets : RegisteredDeviceKindFacets())
        EXPECT_TRUE(facetsOf.emplace(&facets->Kind(), facets).second) << facets->Kind().Facts().name;
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        SCOPED_TRACE(facts.name);
        const auto found = facetsOf.find(kind);
        // Display parts (no row) load nothing; the engine's own elements serve
        // theirs; a kind no part or SPICE line sets up has no records to load.
        if (facts.loadRow == 0 || IsEngineElementRow(facts.loadRow) ||
            (facts.componentTypes[0] == 0 && facts.letter == 0)) {
            EXPECT_EQ(found, facetsOf.end());
            continue;
        }
        ASSERT_NE(found, facetsOf.end());
        EXPECT_NE(found->second->Loads(), nullptr);
        if (facts.noiseSources > 0) {
            EXPECT_NE(found->second->NoiseSources(), nullptr);
        }
    }
    for (const auto& [kind, facets] : facetsOf)
        EXPECT_NE(std::find(RegisteredDeviceKinds().begin(), RegisteredDeviceKinds().end(), kind),
                  RegisteredDeviceKinds().end())
            << kind->Facts().name << " has facets but the compiler does not know the kind";
}

// A kind with an engine side registers through its line in the list of
// sides alone: its list is numbered then, after the numbered ones, and its
// model levels reach the MOSFET set-up; a level whose kind is unregistered
// would set up records in a list without their layout.
TEST(DeviceKindFacets, KindsRegisteredWithTheirSidesTakeTheirListsAndLevels) {
    InstallDeviceLoads();
    std::vector<int> ownLists;
    for (const DeviceKindSide& side : DeviceKindSides()) {
        const DeviceKind& kind = side.facets->Kind();
        EXPECT_NE(std::find(RegisteredDeviceKinds().begin(), RegisteredDeviceKinds().end(), &kind),
                  RegisteredDeviceKinds().end())
            << kind.Facts().name;
        ASSERT_GE(kind.Facts().list, 0) << kind.Facts().name;
        EXPECT_EQ(FindDeviceKindOfList(kind.Facts().list), &kind);
        if (kind.Facts().list >= kDeviceListNumbered) ownLists.push_back(kind.Facts().list);
    }
    EXPECT_EQ(ownLists, (std::vector<int>{kDeviceListNumbered, kDeviceListNumbered + 1}));
    EXPECT_EQ(DeviceListCreationKind[Bsim3DeviceKind().Facts().list], 33);
    const struct {
        int modelType;
        const DeviceKind* kind;
    } kLevels[] = {
        {kModelNmos, &MosfetDeviceKind()},   {kModelPmos, &MosfetDeviceKind()},  {kModelBsim1N, &Bsim12DeviceKind()},
        {kModelBsim2P, &Bsim12DeviceKind()}, {kModelBsim3N, &Bsim3DeviceKind()}, {kModelBsim3P, &Bsim3DeviceKind()},
        {kModelEkvN, &EkvDeviceKind()},      {kModelEkvP, &EkvDeviceKind()},
        {kModelBsim4N, &Bsim4DeviceKind()},  {kModelBsim4P, &Bsim4DeviceKind()},
    };
    for (const auto& c : kLevels)
        EXPECT_EQ(dynamic_cast<const DeviceKind*>(FindMosfetLevel(c.modelType)), c.kind) << c.modelType;
    // Every level the model library registers has its set-up: a card of a
    // level without one would stop the compile with "not built".
    for (const models::ModelLevel* level : models::ModelLevels())
        for (int type : {level->nType, level->pType})
            EXPECT_NE(FindMosfetLevel(type), nullptr) << level->name << " " << type;
}

}  // namespace
