// The MOSFET model card of levels 1 to 3 (the NMOS and PMOS keyword rows).
#pragma once

#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace models {

inline constexpr ModelLevel kMosLevel{
    .name = "MOSFET", .letter = 'M', .levels = {1, 2, 3}, .ownLevels = {}, .nType = kModelNmos, .pType = kModelPmos};

}  // namespace models
