#include "models/modellevels.h"

#include <cstddef>

#include "models/bsim12_model.h"
#include "models/bsim3_model.h"
#include "models/bsim4_model.h"
#include "models/ekv_model.h"
#include "models/mos_model.h"

namespace models {

const std::vector<const ModelLevel*>& ModelLevels() {
    // One line per model level. The look-ups take the first level that
    // claims a number, so no two lines may share one (the tests see to it).
    static const std::vector<const ModelLevel*> levels = {
        &kMosLevel,    // LEVEL 1, 2, 3
        &kBsim1Level,  // 4
        &kBsim2Level,  // 5
        &kBsim3Level,  // 8, 49
        &kBsim4Level,  // 14, 54
        &kEkvLevel,    // 44
    };
    return levels;
}

namespace {

// Whether a 0-ended list of LEVEL numbers holds the value.
template <size_t N>
bool ml_Lists(const std::array<int, N>& numbers, double value) {
    for (int n : numbers) {
        if (n == 0) break;
        if (value == n) return true;
    }
    return false;
}

}  // namespace

const ModelLevel* FindModelLevel(char letter, int level) {
    if (level == 0) return nullptr;
    for (const ModelLevel* l : ModelLevels())
        if (l->letter == letter && (ml_Lists(l->levels, level) || ml_Lists(l->ownLevels, level))) return l;
    return nullptr;
}

const ModelLevel* FindModelLevelOfType(int modelType) {
    for (const ModelLevel* l : ModelLevels())
        if (l->nType == modelType || l->pType == modelType) return l;
    return nullptr;
}

bool LevelAccepted(const ModelLevel& level, double value) {
    if (ml_Lists(level.ownLevels, value)) return true;
    for (const ModelLevel* l : ModelLevels())
        if (l->letter == level.letter && ml_Lists(l->levels, value)) return true;
    return false;
}

}  // namespace models
