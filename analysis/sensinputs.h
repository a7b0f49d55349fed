// The input variables a sensitivity run or a stepped run can name: the parts
// with a value and the model parameters of a circuit. The Sensitivity dialog
// offers them; stepping resolves its variable against them with nobody
// watching.
#pragma once

#include <string>
#include <vector>

class CCTDoc;

// Parameter types of the name list.
constexpr int kSensComponent = 8, kSensModel = 4, kSensSymbolic = 32;

// Whether parameter `index` of a model of `type` is one a user may step or
// vary: a plain number, and not a selector of the model's equations (LEVEL,
// VERSION), whose other values mean nothing to the equations of the first.
// Of a transmission line, whose values are `values` (null: not known), only
// the parameters of the form the line is given in: ZO, TD, F and NL when its
// ZO is set, else R, L, G, C and LEN.
bool IsSteppableModelParam(int type, int index, const double* values);

struct SensitivityName {
    std::string name;
    std::vector<std::string> parameters;
    // Per parameter: whether the Sensitivity dialog's Default selects it (a
    // part's value and the model parameters the model tables mark as default
    // sensitivity parameters; not the fields of a part's line).
    std::vector<bool> byDefault;
};
// The names of a parameter type with the parameters each offers. Component:
// the parts with a value, a field of their own line or a model, each offering
// "Value" when it has one, then the fields of its line (a MOSFET's sizes, a
// SPICE source's DC, AC and waveform fields: analysis/instancefields.h), then
// the parameters of the model record it reads but for the statement's
// temperature references. Model: "TYPE name" of the circuit's models, each
// offering the parameters of the table of its own level that can be varied
// (IsSteppableModelParam: no LEVEL or VERSION); the keyword alone would name
// one level's table (NMOS is also a BSIM3 card). Unless an open analysis
// holds it compiled, the circuit is compiled for the look-up and released
// again.
std::vector<SensitivityName> ListSensitivityInputs(CCTDoc* document, int paramType);
