// Component libraries: the definitions of one library file filed in a tree of
// named groups, with a sorted name index, and the process-wide list of loaded
// libraries that every lookup of a component by name searches in list order.
//
// The libraries are registered at start-up from tarn.dat (the default library
// "Demo.cmp" after them), loaded, and written back at shutdown. A circuit file
// that carries definitions the libraries lack files them into "import.cmp".
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/pool.h"
#include "document/component_defs.h"

constexpr int16_t kGroupNodeKind = 99;  // a tree entry that is a group (a definition has 14)
constexpr int kMaxGroupLevel = 12;      // groups nest at most this deep below the root
constexpr const char* kComponentNotFoundName = "Component Not Found";
constexpr const char* kDefaultComponentLibrary = "Demo.cmp";
constexpr const char* kImportComponentLibrary = "import.cmp";

// One group of a library's tree. The root of a library has the id -1.
struct ComponentGroup {
    std::string name;
    std::vector<std::unique_ptr<ComponentGroup>> children;
    int16_t nodeKind = kGroupNodeKind;
    int16_t id = 0;
    int16_t level = 0;  // depth below the root (set when the editor builds its tree)
    int16_t expanded = 0;
    int32_t partCount = 0;  // definitions filed directly here (CountPartsPerGroup)
    ComponentGroup* parent = nullptr;

    int ChildCount() const { return static_cast<int>(children.size()); }
    // Depth-first, each child before its own children; name without case.
    ComponentGroup* FindChildByName(const char* text);
    // Depth-first, the group itself included.
    ComponentGroup* FindGroupById(int groupId);
    int CountGroups() const;
    void CollectGroupIds(std::vector<int>* out) const;
    // A new child at `position` (-1 appends). With assignId it gets the
    // smallest free id of the tree (0 or more) and the name "New Group".
    // Null when the group is 12 or more levels deep.
    ComponentGroup* AddChildGroup(bool assignId, int position);
    void RemoveChildAt(int i);
    // The deepest group that matches the leading elements of the newline-
    // separated path (without case); `path` keeps the unmatched rest.
    ComponentGroup* FindGroupPath(std::string* path);
    // Names from below the root down to this group joined by "\", then "\"
    // and `text` when it is not empty.
    std::string GroupPathText(const char* text) const;
    int TotalParts() const;
    void RelinkChildren();
    ComponentGroup* Root();
};

struct ComponentLibrary {
    ComponentLibrary();
    ~ComponentLibrary();
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    ObjectPool pool;  // ComponentDef items, in file order
    std::string path;
    std::string loadedPath;
    bool writable = false;
    time_t fileTime = 0;  // modification time at the last read or write; 0 none
    int32_t version = 0;
    bool purgeFlag = false;
    bool modified = false;  // changed since read or written: the next save writes it
    std::vector<ComponentDef*> nameIndex;  // empty when not built
    int32_t firstLetter[256];
    bool indexed = false;
    ComponentGroup root;

    ComponentDef* First() const { return static_cast<ComponentDef*>(pool.first); }
    int Count() const { return pool.count; }
    // A new, initialised definition at the end of the pool; null out of memory.
    ComponentDef* AddNew();
    // A new definition holding a copy of `definition`; null out of memory.
    ComponentDef* AddCopy(const ComponentDef& definition);
    void DeleteAll();
    // Sorts all definitions by name (plainOrder: without case; else natural
    // order) and records where each upper-cased first letter starts.
    void BuildNameIndex(bool plainOrder = true);
    void FreeNameIndex();
    // Whether the file can be written: its folder is writable and the file is
    // absent or writable.
    void RefreshWritable();
};

// ---- the list of libraries ----------------------------------------------------------

int ComponentLibraryCount();
ComponentLibrary* ComponentLibraryAt(int i);
// The index of the library loaded from that path (without case), or -1.
int FindLibraryByPath(const char* path);
// Registers an empty library for the path (root group "Component") unless one
// of that path exists; its index.
int AddLibrary(const char* path);
// Reads library i; on failure it is removed and the failure reported (15055).
int LoadLibraryAt(int i);
// The default library "Demo.cmp": the program directory's, else the first
// along the library path (the program directory's when neither exists).
void DefaultComponentLibraryPath(char* out);
// Loads every registered library; with none left, the default library.
int LoadAllLibraries();
// Writes every changed library in the current version; failures are reported
// one by one.
void SaveAllLibraries();
void RemoveLibraryAt(int i);
// Removes every library (no writing).
void FreeAllLibraries();
ComponentLibrary* LibraryOfDefinition(const ComponentDef* definition);
// The library whose tree holds the group (walking up to its root), or null.
ComponentLibrary* LibraryOfGroup(const ComponentGroup* group);
// The index of the library whose root this is, or -1.
int LibraryIndexOfRoot(const ComponentGroup* group);
// Whether some library's root is named so (without case).
bool IsLoadedRootName(const char* text);
// Moves library `moved` to the place of `target`; the others shift.
void MoveLibrary(int target, int moved);
// "import.cmp" of the program directory, read when it exists and is not loaded.
void EnsureImportLibrary();
// The library of a file of the program directory: loaded, read, or an empty
// one that the next save creates. -1 out of memory.
int GetLibraryForFile(const char* name);

// Finds a group by its newline-separated path below the root, creating every
// missing element.
ComponentGroup* FindOrCreateGroupPath(ComponentLibrary* library, const char* path);
void CountPartsPerGroup();
// Deletes the group with its subgroups and every definition filed under them.
void DeleteGroup(ComponentLibrary* library, ComponentGroup* group);
// Sorts the children by name, recursively (natural: digit runs by value).
void SortGroups(ComponentGroup* group, bool natural);
// Deletes the definitions marked for purging when the library has any.
void PurgeMarkedDefinitions(ComponentLibrary* library);
// The group of that name in the group's subtree (without case), or a new child
// of it with a new id; null out of memory or too deep.
ComponentGroup* FindOrAddChildGroup(ComponentGroup* group, const char* name);

// ---- marks -------------------------------------------------------------------------------

// Clears the written mark of every definition of every library.
void ClearWrittenMarks();
// Marks (written mark) the definition of every part of every open circuit, so
// that an editor can refuse to delete a definition a circuit uses.
void MarkDefinitionsInUse();
void ClearPackageMarks();
// Also the stand-in's.
void ClearWorkMarks();
// "Warning a Component %s uses shape %s which does not exist." for each
// definition (libraries and pools in order) whose shape name no shape library
// holds, at most `maxLines` lines.
std::vector<std::string> CollectMissingShapeWarnings(int maxLines);

// ---- lookup ---------------------------------------------------------------------------

// The stand-in for parts whose definition no library holds.
ComponentDef* ComponentNotFound();
// Links the stand-in to the shape libraries' placeholder shape.
void BuildComponentNotFound();
// Frees what the stand-in holds (at shutdown, before the shapes go).
void ClearComponentNotFound();

// The first definition of that name over the libraries in order (see
// FindInLibrary); the stand-in for its own name unless it is `exclude`.
ComponentDef* FindComponentByName(const char* name, const ComponentDef* exclude = nullptr, bool skipShort = false);
// The name looked up through the name indexes only (the placeholder's own
// name gives the placeholder).
ComponentDef* FindComponentByIndexedName(const char* name);
ComponentDef* FindInLibrary(ComponentLibrary* library, const char* name, const ComponentDef* exclude, bool skipShort);

// The definition that the next placement uses (null when none).
ComponentDef* CurrentComponent();
void SetCurrentComponent(ComponentDef* definition);
// Keeps a usable current definition or picks the first one with a shape
// (libraries with a file only); with none that has a shape, the first
// definition, linked to the first shape there is.
void ChooseCurrentComponent();
// The start-up choice: the most recently used component, else "RESISTOR",
// else the first definition of the first library; none without libraries.
void InitCurrentComponent();
// Puts the name at the top of the recently used components.
void RecordRecentComponent(const char* name);
// What placing a part asks of the libraries (the catalog of the circuit
// documents): the current definition, the recent list, packages (none yet).
class ComponentCatalogPort;
ComponentCatalogPort& LibraryComponentCatalog();

// The shape a definition's shape name stands for: the automatic macro box for
// "AutoMacro" (any case), else the shape libraries' shape of that name; null
// when none.
Shape* FindShapeForDefinition(const char* shapeName);

// ---- links to shapes --------------------------------------------------------------------

// Sets every definition's shape link (every library, the import library and the
// stand-in) from its shape name; a name no shape library holds leaves the link
// null and the name as it was.
void RelinkComponentShapes();
// Clears every definition's link to the shape, so that freeing it leaves no
// definition pointing at it.
void UnlinkShapeFromComponents(const Shape* shape);
// What the shape libraries tell when the shapes that exist change.
class ShapeUsers;
ShapeUsers& ComponentShapeUsers();
