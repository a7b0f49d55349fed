// The component library of generated filter macros: "Filter.cmp" of the
// program directory, group "Filters", one two-pin macro part (IN, OUT) per
// filter saved as a macro.
#pragma once

#include "filter/circuitgen.h"

namespace filter {

// The library as the circuit generator uses it.
FilterMacroLibrary& FilterComponentLibrary();

}  // namespace filter
