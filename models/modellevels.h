// The model levels of the model library: which LEVEL numbers of a .MODEL card
// choose which rows of the model table. Each level is declared with its model
// (models/<model>_model.h) and registered by one line in ModelLevels(); the
// level look-ups, the parameter check of LEVEL and the MOSFET family of the
// model types read the registry, and a compiler kind that sets up the parts
// of a level registers with the level's declaration (RegisterMosfetLevel).
#pragma once

#include <array>
#include <vector>

namespace models {

struct ModelLevel {
    const char* name;  // "BSIM3"
    char letter;       // the device letter of the parts its cards serve
    // The LEVEL numbers that choose it, which the parameter check accepts on
    // every model type of the letter; 0 ends the list.
    std::array<int, 4> levels;
    // Further numbers that choose it (SPICE3 decks name BSIM3 49), which the
    // check accepts on its own model types only; 0 ends the list.
    std::array<int, 2> ownLevels;
    int nType;  // the model table's rows of its N and P cards
    int pType;
};

// The registered levels, in registration order: built at the first call
// (every look-up below makes it), read-only afterwards.
const std::vector<const ModelLevel*>& ModelLevels();

// The level of the letter that a LEVEL number chooses, else null.
const ModelLevel* FindModelLevel(char letter, int level);
// The level whose N or P row the model type is, else null.
const ModelLevel* FindModelLevelOfType(int modelType);
// Whether the parameter check accepts a (whole) LEVEL value on a model type of
// the level.
bool LevelAccepted(const ModelLevel& level, double value);

}  // namespace models
