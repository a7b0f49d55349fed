// The parameter indices of the BSIM3 model rows that the device side reads:
// both rows share one layout, declared in models/bsim3_model.h, so the
// indices are constants.
#pragma once

#include <array>

#include "compiler/bsim3_record.h"
#include "models/bsim3_model.h"

// One member per declared parameter that the device does not bin, named as
// the declaration names it; the binned ones with their L, W and P companions.
#define TW_B3X_MEMBER(member, ...) int member;
#define TW_B3X_NONE(member, ...)
struct Bsim3ModelIndex {
    TW_BSIM3_PARAMETERS(TW_B3X_MEMBER, TW_B3X_MEMBER, TW_B3X_NONE, TW_B3X_NONE, TW_B3X_MEMBER)
    std::array<std::array<int, 4>, kB3BinnedCount> binned;
};
#undef TW_B3X_MEMBER
#undef TW_B3X_NONE

// The indices, made from the declaration at compile time.
constexpr Bsim3ModelIndex MakeBsim3ModelIndex() {
    Bsim3ModelIndex x{};
#define TW_B3X_SET(member, ...) x.member = models::kB3I_##member;
#define TW_B3X_BIN(member, ...)                                                                           \
    x.binned[kB3##member] = {models::kB3I_##member, models::kB3I_##member##_L, models::kB3I_##member##_W, \
                             models::kB3I_##member##_P};
    TW_BSIM3_PARAMETERS(TW_B3X_SET, TW_B3X_SET, TW_B3X_BIN, TW_B3X_BIN, TW_B3X_SET)
#undef TW_B3X_SET
#undef TW_B3X_BIN
    return x;
}
inline constexpr Bsim3ModelIndex kBsim3ModelIndex = MakeBsim3ModelIndex();

inline const Bsim3ModelIndex& Bsim3Indices() { return kBsim3ModelIndex; }
