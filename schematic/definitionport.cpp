#include "schematic/definitionport.h"

#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"

namespace schematic {

namespace {

// Nothing can show a definition: said, as a click that seems lost would not.
class dp_NoDefinitions final : public DefinitionOpener {
public:
    void OpenPartDefinition(CCirDoc*, SchematicObject*) override { NotBuilt(); }
    void OpenStatementDefinition(CCirDoc*, GridTextObject*) override { NotBuilt(); }
    void ShowPartHelp(CCirDoc*, SchematicObject*) override { NotBuilt(); }
    void ShowStatementHelp(CCirDoc*, GridTextObject*) override { NotBuilt(); }

private:
    static void NotBuilt() { Reporter().Report(Message(kResultNotBuilt)); }
};

PortSlot<DefinitionOpener, dp_NoDefinitions> dp_port{"DefinitionOpener", PortFill::kAtStartup};

}  // namespace

// The slot is asked on each call; a reference kept across an InstallDefinitionOpener() call would
// still name the earlier opener.
DefinitionOpener& Definitions() { return dp_port.Get(); }
DefinitionOpener* InstallDefinitionOpener(DefinitionOpener* opener) { return dp_port.Install(opener); }

}  // namespace schematic
