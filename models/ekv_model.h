// The EKV model card (LEVEL 44).
#pragma once

#include "models/modellevels.h"
#include "models/modeltypes.h"

namespace models {

inline constexpr ModelLevel kEkvLevel{
    .name = "EKV", .letter = 'M', .levels = {44}, .ownLevels = {}, .nType = kModelEkvN, .pType = kModelEkvP};

}  // namespace models
