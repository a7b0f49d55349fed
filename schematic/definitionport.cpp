#include "schematic/definitionport.h"

#include "core/port.h"

namespace schematic {

namespace {

class dp_NoDefinitions final : public DefinitionOpener {
public:
    void OpenPartDefinition(CCirDoc*, SchematicObject*) override {}
    void OpenStatementDefinition(CCirDoc*, GridTextObject*) override {}
};

PortSlot<DefinitionOpener, dp_NoDefinitions> dp_port{"DefinitionOpener", PortFill::kAtStartup};

}  // namespace

DefinitionOpener& Definitions() { return dp_port.Get(); }
DefinitionOpener* InstallDefinitionOpener(DefinitionOpener* opener) { return dp_port.Install(opener); }

}  // namespace schematic
