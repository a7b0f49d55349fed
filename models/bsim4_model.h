// The BSIM4 model card (LEVEL 14, LEVEL=54 in SPICE3 decks).
#pragma once

#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace models {

inline constexpr ModelLevel kBsim4Level{
    .name = "BSIM4", .letter = 'M', .levels = {14}, .ownLevels = {54}, .nType = kModelBsim4N, .pType = kModelBsim4P};

}  // namespace models
