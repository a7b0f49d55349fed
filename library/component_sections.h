// Component definitions carried by circuit files: one "compdef" section per
// definition the circuit's parts use, so that a circuit opens where the
// libraries lack its parts or hold different ones.
//
// Reading compares each carried definition with the libraries: an identical
// one is used as it is; a new or different one goes into the import library
// "import.cmp" (under the group Import and the circuit's base name), renamed
// with a number when its name is taken, and the circuit's parts are pointed to
// it through the read's rename table.
#pragma once

#include <cstdint>
#include <string>

class CircuitFile;
class SectionFile;
struct ComponentDef;

// The key lines of one definition's section (no header).
void WriteCompDefKeys(SectionFile& file, const ComponentDef& definition);
// Reads the key lines of the current section into a cleared definition. A
// "Group" line (used only by library sources) is handed back in `group` with
// "\" turning into the newline of a group path. `version` is the circuit
// file's (0x80000 corrects animated switch names). 0 or a result code.
int ReadCompDefKeys(SectionFile& file, int32_t version, ComponentDef* definition, std::string* group);

// The circuit file's "CompDef" routine: writes one section per definition of
// the document's parts (files from 0x70000 on), or reads one section and
// imports it.
int CompDefSectionIO(CircuitFile& file);
// The definition the circuit's parts of that name are to use (see above);
// null when the libraries cannot take it.
ComponentDef* ImportEmbeddedDefinition(CircuitFile& file, ComponentDef* definition);
// The end of a circuit read: the import library is written when it grew.
void FinishCompDefImport(CircuitFile& file);
// The definition a name read from the file stands for after an import under
// another name; null when none.
ComponentDef* FindImportRename(CircuitFile& file, const char* name);
