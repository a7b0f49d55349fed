// The registered device kinds against what start-up installs for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "devices/loads.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"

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

}  // namespace
