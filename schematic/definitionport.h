// What the schematic asks of the text windows when the user wants to see the
// definition behind a part or a statement on the drawing: the model
// statement, macro, subcircuit or define it comes from. The text windows own
// the search (and the help book) and implement this; the composition root installs it.
#pragma once

class CCirDoc;
struct GridTextObject;
struct SchematicObject;

namespace schematic {

class DefinitionOpener {
public:
    virtual ~DefinitionOpener() = default;
    // Shows the definition of a placed part.
    virtual void OpenPartDefinition(CCirDoc* document, SchematicObject* part) = 0;
    // Shows the definition a statement on the drawing names.
    virtual void OpenStatementDefinition(CCirDoc* document, GridTextObject* statement) = 0;
    // Help mode: the help page of a placed part (its model's parameters) or
    // of the statement a text on the drawing holds.
    virtual void ShowPartHelp(CCirDoc* document, SchematicObject* part) = 0;
    virtual void ShowStatementHelp(CCirDoc* document, GridTextObject* statement) = 0;
};
// The installed opener; without one a request says it is not available.
DefinitionOpener& Definitions();
// Returns the opener installed before; nullptr restores the null object.
DefinitionOpener* InstallDefinitionOpener(DefinitionOpener* opener);

}  // namespace schematic
