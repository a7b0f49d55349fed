// Sensitivity to what a part's own line and its own model give it: a
// MOSFET's W or L, a source's PULSE level, the VTO of the model record a
// transistor reads. The engine's calculation perturbs a part's main value
// and the parameters of a named model; these inputs are perturbed here the
// same way (raised by 0.1 %, the models and instances set up again, the
// operating point solved and the input put back) and their rows stand among
// the engine's in the order of the inputs.
#pragma once

#include <string>
#include <vector>

#include "engine/sensitivity.h"

class CCTDoc;

namespace analysis {

// Whether the input names a field of a part's own line or a parameter of a
// part's own model (a part's name with a parameter other than "Value").
bool IsPartSensitivityInput(CCTDoc* document, const SensitivityInput& input);

// ComputeSensitivity over inputs of every kind: the same results, codes and
// rows, one row per input in their order.
int ComputeSensitivityOfInputs(SimulatorState& state, CCTDoc* document, const std::vector<std::string>& outputs,
                               std::vector<SensitivityInput>& inputs, SensitivityHost& host,
                               SensitivityResult& result);

}  // namespace analysis
