// The engine's side of a device kind: what it loads in the DC and transient
// load order, what it stamps into the small-signal circuit and which noise
// sources it adds. A kind's own files pair its compiler descriptor
// (compiler/devicekind.h) with these facets; registering the pair once puts
// each facet on the kind's row, so no list of rows is kept anywhere else.
#pragma once

#include "compiler/devicekind.h"

class AcKindLoads;
class DeviceKindLoads;
class NoiseKindSources;

class DeviceKindFacets {
public:
    explicit DeviceKindFacets(const DeviceKind& kind) : kind_(kind) {}
    virtual ~DeviceKindFacets() = default;
    DeviceKindFacets(const DeviceKindFacets&) = delete;
    DeviceKindFacets& operator=(const DeviceKindFacets&) = delete;

    const DeviceKind& Kind() const { return kind_; }
    int Row() const { return kind_.Facts().loadRow; }

    // Null where the kind has no such facet: the engine's own elements then
    // serve the row, or the row reports its devices as not built.
    virtual DeviceKindLoads* Loads() const { return nullptr; }
    virtual AcKindLoads* AcLoads() const { return nullptr; }
    virtual NoiseKindSources* NoiseSources() const { return nullptr; }

private:
    const DeviceKind& kind_;
};

// The facets of a kind given by its parts; the kind's own file keeps one as a
// static.
class DeviceKindFacetSet final : public DeviceKindFacets {
public:
    DeviceKindFacetSet(const DeviceKind& kind, DeviceKindLoads* loads, AcKindLoads* ac = nullptr,
                       NoiseKindSources* noise = nullptr)
        : DeviceKindFacets(kind), loads_(loads), ac_(ac), noise_(noise) {}
    DeviceKindLoads* Loads() const override { return loads_; }
    AcKindLoads* AcLoads() const override { return ac_; }
    NoiseKindSources* NoiseSources() const override { return noise_; }

private:
    DeviceKindLoads* loads_;
    AcKindLoads* ac_;
    NoiseKindSources* noise_;
};

// Registers the kind (RegisterDeviceKind: a kind the compiler has not
// registered comes after its kinds) and installs every facet it has on its
// row (start-up, before any run; again is harmless). The facets must outlive
// every run.
void RegisterDeviceKindFacets(const DeviceKindFacets& facets);
// Every registered kind's facets, in registration order.
const std::vector<const DeviceKindFacets*>& RegisteredDeviceKindFacets();
