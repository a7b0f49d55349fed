#include "engine/kindfacets.h"

#include <algorithm>

#include "engine/acload.h"
#include "engine/newton.h"
#include "engine/noise.h"

namespace {

// Filled at start-up, before any run; read-only while circuits run.
std::vector<const DeviceKindFacets*>& kf_Registered() {
    static std::vector<const DeviceKindFacets*> facets;
    return facets;
}

}  // namespace

void RegisterDeviceKindFacets(const DeviceKindFacets& facets) {
    std::vector<const DeviceKindFacets*>& registered = kf_Registered();
    if (std::find(registered.begin(), registered.end(), &facets) == registered.end()) registered.push_back(&facets);
    RegisterDeviceKind(facets.Kind());
    const int row = facets.Row();
    if (row <= 0) return;
    if (DeviceKindLoads* loads = facets.Loads()) InstallDeviceKindLoads(row, loads);
    if (AcKindLoads* ac = facets.AcLoads()) InstallAcKindLoads(row, ac);
    if (NoiseKindSources* noise = facets.NoiseSources()) InstallNoiseKindSources(row, noise);
}

const std::vector<const DeviceKindFacets*>& RegisteredDeviceKindFacets() { return kf_Registered(); }
