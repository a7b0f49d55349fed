// A device kind on the device models' side: its engine facets (loads,
// small-signal loads, noise sources) and its steps in the device models'
// start-up and temperature set-up. The kinds' sides are listed once, in the
// load order (DeviceKindSides, devices/loads.cpp); the start-up, the
// temperature passes and the registration of the kinds derive from that list.
#pragma once

#include <vector>

#include "engine/kindfacets.h"

struct TemperatureSetup;

// What a kind adds to the start-up and to the temperature set-up. The passes
// call the kinds' steps after the steps of the kinds they order themselves
// (the level 1-3 MOSFETs, the op-amps whose input pairs write diode and
// transistor models, the passives and the lines), in the order of the list.
class DeviceKindSteps {
public:
    virtual ~DeviceKindSteps() = default;
    // Registers the kind's message texts (start-up).
    virtual void RegisterMessages() const {}
    // The model pass (devices/temperature.h): 0, or a message id.
    virtual int PrepareModels(TemperatureSetup&) const { return 0; }
    // The instance pass: 0, or a message id (no later kind is set up).
    virtual int SetupAtTemperature(TemperatureSetup&) const { return 0; }
};

// One kind's entry in the list: its facets and, when it has any, its steps.
struct DeviceKindSide {
    DeviceKindSide(const DeviceKindFacets& kindFacets, const DeviceKindSteps* kindSteps = nullptr)
        : facets(&kindFacets), steps(kindSteps) {}
    const DeviceKindFacets* facets;
    const DeviceKindSteps* steps;
};

// Every kind with an engine side, in the load order (which is also the order
// of the noise sources): the one list a new kind joins.
const std::vector<DeviceKindSide>& DeviceKindSides();
