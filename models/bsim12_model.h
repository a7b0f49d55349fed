// The BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) model cards.
#pragma once

#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace models {

inline constexpr ModelLevel kBsim1Level{
    .name = "BSIM1", .letter = 'M', .levels = {4}, .ownLevels = {}, .nType = kModelBsim1N, .pType = kModelBsim1P};

inline constexpr ModelLevel kBsim2Level{
    .name = "BSIM2", .letter = 'M', .levels = {5}, .ownLevels = {}, .nType = kModelBsim2N, .pType = kModelBsim2P};

}  // namespace models
