// The junction diode's matrix reservation and load (load-order row 1). The
// same shape serves every semiconductor kind: junction voltages by iteration
// mode, prediction and bypass, limiting, currents, charges, convergence test,
// floors, stamps, power terms.
#pragma once

#include "engine/newton.h"
#include "models/diode_model.h"

// The value slots a diode model keeps after its parameters
// (models::kDiodeDeviceSlots), filled by the set-up at temperature.
enum DiodeSlot : int {
    kDiodeSlotTdev = models::kDiodeParamCount,  // the device temperature
    kDiodeSlotVt,                               // its thermal voltage
    kDiodeSlotCapCoefficients,                  // three: the charge above FC * VJ
    kDiodeSlotVcrit = kDiodeSlotCapCoefficients + 3,
};
static_assert(kDiodeSlotVcrit < models::kDiodeValueCount);

class DeviceKindFacets;

class DiodeLoads : public DeviceKindLoads {
public:
    // Per diode: the series resistance (anode, internal anode) when it has
    // one, then the junction (internal anode, cathode). 0 or 15002.
    int Reserve(SimulatorState& state) override;
    // Never fails for lack of convergence; 101 when a diode has no charge
    // block in the state (a state attached before the diodes were added).
    int Load(SimulatorState& state) override;
    void TakeInitialConditions(SimulatorState& state) override;
};

// The row object, and the kind's facets registered at start-up (devices/loads.cpp).
DiodeLoads& DiodeKindLoads();
const DeviceKindFacets& DiodeKindFacets();
// The kind's facets with its temperature steps (devices/loads.cpp).
struct DeviceKindSide;
DeviceKindSide DiodeKindSide();

// The first charge block of the diodes: they follow the capacitors and the
// inductors, four slots each.
int DiodeStateBase(const SimulatorState& state);
