// The bipolar transistor load: Gummel-Poon currents with the substrate diode,
// excess phase, base-resistance modulation, junction and diffusion charges,
// limiting, bypass, convergence tests, power terms and pin currents.
#pragma once

#include "engine/newton.h"
#include "models/bjt_model.h"

// The value slots a bipolar model keeps after its parameters
// (models::kBjtDeviceSlots), filled by the set-up at temperature.
enum BipolarModelSlot : int {
    kBipolarSlotTdev = models::kBjtParamCount,           // the device temperature
    kBipolarSlotVt,                                      // its thermal voltage; one slot unused after it
    kBipolarSlotBeCoefficients = kBipolarSlotVt + 2,     // three: the base-emitter charge above FC * VJE
    kBipolarSlotFcVjc = kBipolarSlotBeCoefficients + 3,  // FC * VJC
    kBipolarSlotBcCoefficients,                          // three: the base-collector charge above it
    kBipolarSlotVcritForward = kBipolarSlotBcCoefficients + 3,
    kBipolarSlotVcritReverse,
};
static_assert(kBipolarSlotVcritReverse < models::kBjtValueCount);

class DeviceKindFacets;

class BipolarLoads : public DeviceKindLoads {
public:
    // Per transistor: (B, B); (E, E), (E, E'), (E', E) with an emitter
    // resistance; (C, C'), (C', C), (C, C) with a collector resistance; then
    // the sixteen core entries, the substrate sitting at B' for LPNP models
    // and at C' for the rest.
    int Reserve(SimulatorState& state) override;
    int Load(SimulatorState& state) override;
    void TakeInitialConditions(SimulatorState& state) override;
};
BipolarLoads& TheBipolarLoads();
// The kind's facets, registered at start-up (devices/loads.cpp).
const DeviceKindFacets& BipolarKindFacets();
// The kind's facets with its temperature steps (devices/loads.cpp).
struct DeviceKindSide;
DeviceKindSide BipolarKindSide();

// Failure kinds the load records.
constexpr int32_t kFailureBjtJunction = 14;
constexpr int32_t kFailureBjtCollector = 15;
constexpr int32_t kFailureBjtBase = 16;
constexpr int32_t kFailureBjtSubstrate = 17;
