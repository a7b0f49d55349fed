// The component library commands of the main window: the Component Editor
// and the Package Editor in Windows, and Find Component, Parts List, Set Cost and Power, the Import
// Wizard and the Add Part Wizard in Windows > Component Library. They work on
// the library and group of the part to place (the current component), else on
// the first library.
#pragma once

#include "platform/command.h"

struct ComponentGroup;
struct ComponentLibrary;

namespace libcmd {
constexpr int kPartsList = 12355;
constexpr int kSetCostAndPower = 12335;
constexpr int kImportWizard = 12347;
constexpr int kAddPartWizard = 12310;
constexpr int kComponentEditor = 17306;
constexpr int kFindComponent = 17308;
constexpr int kPackageEditor = 20400;
}  // namespace libcmd

// The library and group the commands work on; false when no library is loaded.
bool LibraryCommandSelection(ComponentLibrary** library, ComponentGroup** group);

class LibraryCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
LibraryCommandTarget& LibraryCommands();
// Adds Windows > Component Library with the commands (once).
void InstallLibraryMenu();
