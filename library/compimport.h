// Importing the subcircuits of a SPICE library file as components: each
// top-level .SUBCKT that no other subcircuit of the file calls becomes a Subckt
// definition, drawn like an existing definition with the same pin names (a
// template) or with the placeholder shape, and the file is made known to
// NOM.LIB. Shared with the new-part wizard: installing a library file.
#pragma once

#include <string>
#include <vector>

struct ComponentDef;
struct ComponentGroup;
struct ComponentLibrary;

// The marker memo of a definition whose shape the user should check.
constexpr const char* kCheckShapeMemo = "Should check for right shape";
constexpr int kMsgMustProvideFileName = 13025;  // "%EMust provide a file name."

// The statements of a SPICE text: each line with its "+" continuation lines,
// as they stand in the file (line breaks kept, no comment lines dropped).
std::vector<std::string> SpiceStatements(const std::string& text);
// The names the "X" lines of the text call (the last field before OPTIONAL:,
// PARAMS:, TEXT: or the end).
std::vector<std::string> CollectCalledSubckts(const std::string& text);

// Picks the template among several definitions with different shapes; the
// wizard asks the user. Null for none (the subcircuit is then skipped);
// ComponentNotFound() for "Unknown".
class TemplateChooser {
public:
    virtual ~TemplateChooser() = default;
    virtual ComponentDef* Choose(const ComponentDef& subckt, const std::vector<ComponentDef*>& candidates,
                                 ComponentDef* preselected) = 0;
};

struct ImportTarget {
    ComponentLibrary* library = nullptr;
    ComponentGroup* group = nullptr;
};

// One pass over the file (found along the library path). Preview fills
// `status` with the plan and a summary; import follows the plan it is given
// in `status`, adding definitions to the target. `added` counts the
// definitions made. 0 or a result code (the file could not be read).
int ImportSubcircuits(const char* file, const ImportTarget& target, bool preview, std::vector<std::string>* status,
                      TemplateChooser* chooser, int* added);

// Appends the suffix to every top-level subcircuit name the file defines
// and every name its X lines call, unless the name already ends with it; the
// file is rewritten through a temporary file. Messages go to `messages`.
int AppendSubcktSuffix(const char* file, const char* suffix, std::vector<std::string>* messages);

// Makes a library file known: with `copy` it is copied into the first
// library folder (an existing file there stays) and its bare name added to
// NOM.LIB; without, the bare name when the file lies in the library folder,
// else the name as given. 0 or a result code.
int InstallLibraryFile(const char* file, bool copy, int pathKind);
// Lists a model file written along the library path in NOM.LIB without
// copying it (InstallLibraryFile without copy). 0 or a result code.
int RegisterModelFileInNomLib(const char* file);
// The text of the wizards' copy check box, naming the first library folder.
std::string CopyToLibraryFolderText();
// Appends ".lib "<name>"" to NOM.LIB (along the library path; created in the
// first library folder when there is none) unless NOM.LIB is the name itself
// or already has a .lib line of that file. 0 or a result code.
int AddLibraryToNomLib(const char* name);
