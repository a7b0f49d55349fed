// The generated filter as a SPICE netlist: the stages of a design wired in
// cascade from their computed values, driven by a unit AC source at IN and
// read at OUT, each opamp an ideal voltage-controlled source. It is the form
// in which the program's own AC run (and any other simulator) checks that the
// stage values and the stage wiring belong together.
#pragma once

#include <string>

#include "filter/filterdesign.h"

namespace filter {

// The open-loop gain of the ideal opamp of a written netlist.
constexpr double kIdealOpampGain = 1e8;

// Writes the netlist of a finished design into *text (title line first, no
// analysis statements, no .END). 0, or kResultNotBuilt for a design whose
// stage wiring is not written yet (*text is then left empty).
int WriteFilterNetlist(const FilterDesign& design, std::string* text);

}  // namespace filter
