// Parts List and Set Cost and Power: a delimited text listing of a component
// library (or of one of its groups), and a cost and power written into every
// definition of one component type over the loaded libraries.
#pragma once

#include <string>

struct ComponentGroup;
struct ComponentLibrary;

// What the Parts List writes; kept for the run of the program only.
struct PartsListOptions {
    enum Delimiter { kTabs, kSemicolon, kCommas, kSpaces };
    enum Qualifier { kDoubleQuotes, kSingleQuotes, kNoQualifier };
    Delimiter delimiter = kSpaces;
    Qualifier qualifier = kDoubleQuotes;
    bool selectedGroupOnly = false;
    bool memo = false;
    bool definition = false;
    bool shape = false;
    bool cost = false;
    bool power = false;
};
PartsListOptions& PartsListSettings();

// The listing: a header line, then one line per definition. With a group
// (selectedGroupOnly) the group and its sub-groups, each headed by its path
// below the root; otherwise every definition of the library in name order.
std::string FormatPartsList(ComponentLibrary& library, const ComponentGroup* group, const PartsListOptions& options);
// Writes the listing to `path` (through a temporary file) and shows it in a
// text window. 0, or the result code after the failure was reported (15055).
int WritePartsList(ComponentLibrary& library, const ComponentGroup* group, const PartsListOptions& options,
                   const char* path);

// Sets the cost (and or the power) of every definition of `type` in every
// loaded library, in library order; with onlyZero only where the value is 0.
// True when any definition was written.
struct CostPowerChange {
    int type = -1;
    bool setCost = false;
    double cost = 0;
    bool setPower = false;
    double power = 0;
    bool onlyZero = true;
};
bool SetCostAndPower(const CostPowerChange& change);
// Whether a component type is offered for Set Cost and Power and the new-part
// wizard: named, and not the array form of a digital gate.
bool IsListedComponentType(int type);
