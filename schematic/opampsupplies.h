// Power supplies for an opamp whose model needs them (a level-3 model): a
// battery and a ground for each of VC and VE on a "Power Supplies" page, and
// the supply names as grid texts on the opamp's VCC and VEE pins; batteries
// already on the schematic with the model's values are used instead.
#pragma once

#include <string>

class CCirDoc;
struct SchematicObject;

// The opamp's pins that the supplies reach.
constexpr int kOpampVeePin = 2;
constexpr int kOpampVccPin = 4;

// Adds the supplies of `opamp` (a placed part of the circuit) for the
// model's VCC and VEE texts. Nothing when another part already touches the
// VCC or VEE pin's node. True when grid texts were placed.
bool AddOpampPowerSupplies(CCirDoc* document, SchematicObject* opamp, const std::string& vcc, const std::string& vee);
