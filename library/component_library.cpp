#include "library/component_library.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/partnames.h"
#include "library/component_file.h"
#include "library/packages.h"
#include "library/shapelib.h"
#include "shell/document.h"

namespace {

// The casts keep bytes above 127 from reaching toupper as negative values, and make the result
// usable as a subscript of firstLetter. An empty name gives 0.
unsigned char cl_FirstLetter(const char* name) {
    return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[0])));
}

// The libraries of this run, in search order, and the choice for placing.
struct cl_State {
    // Held by pointer so that a library, and the root group embedded in it, keeps its address
    // while the vector grows or is reordered; top-level groups and LibraryIndexOfRoot depend on
    // that address.
    std::vector<std::unique_ptr<ComponentLibrary>> libraries;
    ComponentDef* current = nullptr;
};

cl_State& cl_Libraries() {
    static cl_State state;
    return state;
}

ComponentDef& cl_NotFound() {
    static ComponentDef placeholder;
    return placeholder;
}

void cl_RelinkTree(ComponentGroup* group) {
    for (auto& child : group->children) {
        child->parent = group;
        cl_RelinkTree(child.get());
    }
}

}  // namespace

// ---- groups ---------------------------------------------------------------------------

ComponentGroup* ComponentGroup::FindChildByName(const char* text) {
    // Depth first: a child's whole subtree is searched before the next sibling, so the match can
    // lie several levels down. Null text is compared as an empty name.
    for (auto& child : children) {
        if (CompareNoCase(child->name.c_str(), text ? text : "") == 0) return child.get();
        if (ComponentGroup* found = child->FindChildByName(text)) return found;
    }
    return nullptr;
}

ComponentGroup* ComponentGroup::FindGroupById(int groupId) {
    if (id == groupId) return this;
    for (auto& child : children)
        if (ComponentGroup* found = child->FindGroupById(groupId)) return found;
    return nullptr;
}

// Counts this group as well, so a tree with nothing but its root gives 1.
int ComponentGroup::CountGroups() const {
    int n = 1;
    for (const auto& child : children) n += child->CountGroups();
    return n;
}

void ComponentGroup::CollectGroupIds(std::vector<int>* out) const {
    out->push_back(id);
    for (const auto& child : children) child->CollectGroupIds(out);
}

ComponentGroup* ComponentGroup::Root() {
    ComponentGroup* g = this;
    while (g->parent) g = g->parent;
    return g;
}

// Adds an empty group below this one and returns it, still owned by the tree, or null when the
// nesting limit is reached. Without assignId the id and name keep their defaults for the caller to
// fill in.
ComponentGroup* ComponentGroup::AddChildGroup(bool assignId, int position) {
    int depth = 0;
    for (const ComponentGroup* g = this; g->parent; g = g->parent) ++depth;
    // The larger of the counted depth and the stored level decides, so a stored level that differs
    // from the real nesting cannot get past the limit.
    if (std::max<int>(depth, level) >= kMaxGroupLevel) return nullptr;
    auto child = std::make_unique<ComponentGroup>();
    child->parent = this;
    child->level = static_cast<int16_t>(depth + 1);
    if (assignId) {
        std::vector<int> used;
        // Ids must be unique across the whole library because definitions refer to groups by id
        // alone, so they are collected from the root. The lowest free one from 0 up is taken: with
        // -1, 0, 1 and 3 in use the new group gets 2.
        Root()->CollectGroupIds(&used);
        int free = 0;
        while (std::find(used.begin(), used.end(), free) != used.end()) ++free;
        child->id = static_cast<int16_t>(free);
        child->name = "New Group";
    }
    ComponentGroup* made = child.get();
    // A negative position, or one at or past the end, appends.
    if (position < 0 || position >= ChildCount())
        children.push_back(std::move(child));
    else
        children.insert(children.begin() + position, std::move(child));
    return made;
}

// Destroys the child with its whole subtree. Definitions filed under those ids are not touched;
// DeleteGroup removes them first.
void ComponentGroup::RemoveChildAt(int i) {
    if (i < 0 || i >= ChildCount()) return;
    children.erase(children.begin() + i);
}

// Follows a path of names separated by newlines as far as groups exist, and returns the deepest
// one reached. The matched part is cut from the path: if A holds B but B has no C, "A\nB\nC"
// returns B and leaves "C". An empty path on return means a full match.
ComponentGroup* ComponentGroup::FindGroupPath(std::string* path) {
    const size_t end = path->find('\n');
    const std::string first = path->substr(0, end);
    for (auto& child : children) {
        if (CompareNoCase(child->name.c_str(), first.c_str()) != 0) continue;
        if (end == std::string::npos) {
            path->clear();
            return child.get();
        }
        *path = path->substr(end + 1);
        // Only the first child with a matching name is followed; a later sibling of the same name
        // is not tried.
        return child->FindGroupPath(path);
    }
    return this;
}

// Builds the path from the inside out and leaves out the root's name. For group Diodes inside
// Analog with the text "D1" it gives Analog\Diodes\D1. The separator is a backslash here, so the
// result is no input for FindGroupPath, which splits at newlines.
std::string ComponentGroup::GroupPathText(const char* text) const {
    std::string out;
    for (const ComponentGroup* g = this; g->parent; g = g->parent) out = out.empty() ? g->name : g->name + "\\" + out;
    if (text && *text) out = out.empty() ? std::string(text) : out + "\\" + text;
    return out;
}

// Sums the stored counts of this group and everything below it. They are only as fresh as the last
// CountPartsPerGroup.
int ComponentGroup::TotalParts() const {
    int n = partCount;
    for (const auto& child : children) n += child->TotalParts();
    return n;
}

void ComponentGroup::RelinkChildren() { cl_RelinkTree(this); }

// ---- one library -----------------------------------------------------------------------

ComponentLibrary::ComponentLibrary() {
    ComponentDef::InitPool(&pool);
    root.name = "Component";
    // The root takes -1, which leaves 0 and up for the ids AddChildGroup hands out.
    root.id = -1;
    // -1 means that no indexed name starts with that letter.
    std::fill(std::begin(firstLetter), std::end(firstLetter), -1);
}

ComponentLibrary::~ComponentLibrary() { DeleteAll(); }

// The new definition is not entered in an existing name index; until BuildNameIndex runs again,
// only the scans in FindInLibrary can find it.
ComponentDef* ComponentLibrary::AddNew() {
    auto* d = pool.AddNewConstructed<ComponentDef>(kComponentDefItemType);
    if (d) d->Init();
    return d;
}

ComponentDef* ComponentLibrary::AddCopy(const ComponentDef& definition) {
    ComponentDef* d = AddNew();
    if (!d) return nullptr;
    // A nonzero result means the copy failed, and the partly filled definition is taken out of the
    // pool again.
    if (d->CopyDefinition(definition, true)) {
        pool.Delete(d);
        return nullptr;
    }
    return d;
}

void ComponentLibrary::DeleteAll() {
    FreeNameIndex();
    // The current choice is cleared only if it is met in this pool, so deleting one library leaves
    // a choice from another alone.
    ComponentDef* current = CurrentComponent();
    for (ComponentDef* d = First(); d; d = d->Next())
        if (d == current) SetCurrentComponent(nullptr);
    pool.DeleteAll();
}

// Sorts pointers to all definitions by name, ignoring case in plain order and by NaturalCompare
// otherwise. Equal names keep their pool order. An empty pool leaves the library marked as not
// indexed.
void ComponentLibrary::BuildNameIndex(bool plainOrder) {
    FreeNameIndex();
    if (!pool.count) return;
    for (ComponentDef* d = First(); d; d = d->Next()) nameIndex.push_back(d);
    std::stable_sort(nameIndex.begin(), nameIndex.end(), [plainOrder](const ComponentDef* a, const ComponentDef* b) {
        return (plainOrder ? CompareNoCase(a->Name(), b->Name()) : NaturalCompare(a->Name(), b->Name())) < 0;
    });
    // Running backwards lets the lowest position of each letter be written last. For ADC, AND, BJT
    // the entry for B becomes 2, and the one for A first 1, then 0.
    for (int i = static_cast<int>(nameIndex.size()) - 1; i >= 0; --i)
        firstLetter[cl_FirstLetter(nameIndex[static_cast<size_t>(i)]->Name())] = i;
    indexed = true;
}

// Must run whenever definitions are deleted, since the index holds plain pointers into the pool.
// Lookups still work afterwards through the slower scans.
void ComponentLibrary::FreeNameIndex() {
    nameIndex.clear();
    std::fill(std::begin(firstLetter), std::end(firstLetter), -1);
    indexed = false;
}

void ComponentLibrary::RefreshWritable() {
    if (path.empty()) {
        writable = false;
        return;
    }
    char folder[kPathSize] = "";
    GetDirectory(folder, path.c_str());
    if (!folder[0]) CopyTextBounded(folder, ".", sizeof folder);
    // The folder must be writable because saving goes through a temporary file. The file itself
    // may be missing, but if it exists it must be writable as well.
    writable = access(folder, W_OK) == 0 && (access(path.c_str(), F_OK) != 0 || access(path.c_str(), W_OK) == 0);
}

// ---- the list --------------------------------------------------------------------------

int ComponentLibraryCount() { return static_cast<int>(cl_Libraries().libraries.size()); }

ComponentLibrary* ComponentLibraryAt(int i) {
    auto& list = cl_Libraries().libraries;
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

// Compares the path text without case; two different spellings of one file, such as relative and
// absolute, count as different libraries.
int FindLibraryByPath(const char* path) {
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        if (CompareNoCase(ComponentLibraryAt(i)->path.c_str(), path ? path : "") == 0) return i;
    return -1;
}

// Only enters the path in the list and reads nothing; LoadLibraryAt does the reading. A path
// already listed returns its existing index, so no library is entered twice.
int AddLibrary(const char* path) {
    int found = FindLibraryByPath(path);
    if (found >= 0) return found;
    auto library = std::make_unique<ComponentLibrary>();
    library->path = path ? path : "";
    library->loadedPath = library->path;
    library->RefreshWritable();
    cl_Libraries().libraries.push_back(std::move(library));
    return ComponentLibraryCount() - 1;
}

// Destroys the library without saving it. Its destructor clears the current choice if that
// belonged to it, and every later library moves down one index.
void RemoveLibraryAt(int i) {
    auto& list = cl_Libraries().libraries;
    if (i < 0 || i >= static_cast<int>(list.size())) return;
    list.erase(list.begin() + i);
}

void FreeAllLibraries() {
    while (ComponentLibraryCount()) RemoveLibraryAt(ComponentLibraryCount() - 1);
    cl_Libraries().current = nullptr;
}

// Reads the library at this index and builds its name index. On any failure the entry is removed
// from the list, so the caller must not go on using the index for it. Errors have been shown by
// the time this returns.
int LoadLibraryAt(int i) {
    ComponentLibrary* library = ComponentLibraryAt(i);
    if (!library) return kResultMissingParam;
    int result = LoadComponentFile(library, library->path.c_str(), true);
    // An old file is used only under a new name of the current kind.
    if (!result && library->version <= kCmpVersionOld) result = ConvertOldComponentLibrary(library);
    // Copied before the removal, which destroys the library and its path with it.
    if (result) {
        // The reader has reported what it could; the rest is reported here.
        const std::string path = library->path;
        RemoveLibraryAt(i);
        if (result != kResultShown) Reporter().Report(Message(result).Args(path.c_str()));
        return kResultShown;
    }
    library->BuildNameIndex();
    return 0;
}

void DefaultComponentLibraryPath(char* out) {
    FindShippedLibraryFile(out, kDefaultComponentLibrary);
}

// Loads every listed library, and falls back to the default one if none survives. Returns 0 as
// soon as one library is usable, even when others failed.
int LoadAllLibraries() {
    std::vector<std::string> failed;
    for (int i = 0; i < ComponentLibraryCount();) {
        const int before = ComponentLibraryCount();
        const std::string path = ComponentLibraryAt(i)->path;
        LoadLibraryAt(i);
        // A failed load removes its entry, so the next library has already moved to index i. If
        // the second of three fails, i stays 1 and now names the former third.
        if (ComponentLibraryCount() == before)
            ++i;
        else
            failed.push_back(path);
    }
    if (ComponentLibraryCount()) return 0;
    char path[kPathSize];
    DefaultComponentLibraryPath(path);
    // The default library has said why it cannot be read already.
    if (std::find(failed.begin(), failed.end(), path) != failed.end()) return kResultShown;
    const int i = AddLibrary(path);
    return LoadLibraryAt(i) ? kResultShown : 0;
}

// Writes the changed libraries that have a path. A failure is reported and the loop goes on, so
// one bad file does not keep the others from being saved.
void SaveAllLibraries() {
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        if (library->path.empty() || !library->modified) continue;
        int result = SaveComponentFile(library, kCmpVersionCurrent);
        if (result && result != kResultShown) Reporter().Report(Message(result).Args(library->path.c_str()));
    }
}

ComponentLibrary* LibraryOfDefinition(const ComponentDef* definition) {
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        for (ComponentDef* d = library->First(); d; d = d->Next())
            if (d == definition) return library;
    }
    return nullptr;
}

ComponentLibrary* LibraryOfGroup(const ComponentGroup* group) {
    if (!group) return nullptr;
    while (group->parent) group = group->parent;
    const int i = LibraryIndexOfRoot(group);
    return i >= 0 ? ComponentLibraryAt(i) : nullptr;
}

// Matches by the address of the root, not its name; a subgroup gives -1. LibraryOfGroup climbs to
// the root before asking.
int LibraryIndexOfRoot(const ComponentGroup* group) {
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        if (&ComponentLibraryAt(i)->root == group) return i;
    return -1;
}

bool IsLoadedRootName(const char* text) {
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        if (CompareNoCase(ComponentLibraryAt(i)->root.name.c_str(), text ? text : "") == 0) return true;
    return false;
}

// The target is the library's final index, counted after it has been taken out: moving 0 to 2 in A
// B C D gives B C A D. Since list order is search order, this also changes which of two
// definitions with the same name is found.
void MoveLibrary(int target, int moved) {
    auto& list = cl_Libraries().libraries;
    const int n = static_cast<int>(list.size());
    if (target < 0 || moved < 0 || target >= n || moved >= n || target == moved) return;
    auto library = std::move(list[static_cast<size_t>(moved)]);
    list.erase(list.begin() + moved);
    list.insert(list.begin() + target, std::move(library));
    for (auto& each : list) each->root.RelinkChildren();
}

namespace {

// A library the program keeps beside itself (in an installed program's user
// folder), read without messages when it exists.
int cl_OpenProgramLibrary(const char* name, bool createWhenMissing) {
    char path[kPathSize];
    MakeUserPath(path, name);
    // A library already in the list is returned as it is, without reading the file again.
    int found = FindLibraryByPath(path);
    if (found >= 0) return found;
    const bool exists = CheckFileExists(path) == 0;
    if (!exists && !createWhenMissing) return -1;
    const int i = AddLibrary(path);
    if (exists) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        // When reading fails the library stays listed without an index, and its index in the list
        // is still returned.
        if (LoadComponentFile(library, path, false) == 0) library->BuildNameIndex();
    }
    return i;
}

}  // namespace

// A missing file adds nothing to the list.
void EnsureImportLibrary() { cl_OpenProgramLibrary(kImportComponentLibrary, false); }

// A missing file gives an empty library in memory; nothing is written to disk here.
int GetLibraryForFile(const char* name) { return cl_OpenProgramLibrary(name, true); }

// FindGroupPath consumes the part of the newline-separated path that exists, and the loop creates
// one nested group for each name left. Null or empty paths give the root. If the nesting limit
// stops it, null is returned but the groups made so far remain.
ComponentGroup* FindOrCreateGroupPath(ComponentLibrary* library, const char* path) {
    if (!library) return nullptr;
    std::string rest = path ? path : "";
    ComponentGroup* group = rest.empty() ? &library->root : library->root.FindGroupPath(&rest);
    while (group && !rest.empty()) {
        const size_t end = rest.find('\n');
        ComponentGroup* child = group->AddChildGroup(true, -1);
        if (!child) return nullptr;
        child->name = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        group = child;
    }
    return group;
}

void CountPartsPerGroup() {
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        std::vector<ComponentGroup*> stack{&library->root};
        while (!stack.empty()) {
            ComponentGroup* g = stack.back();
            stack.pop_back();
            g->partCount = 0;
            for (auto& child : g->children) stack.push_back(child.get());
        }
        ComponentGroup* last = nullptr;
        for (ComponentDef* d = library->First(); d; d = d->Next()) {
            // The last group is remembered, so a run of definitions with the same id costs one
            // tree search. A definition whose id matches no group is counted nowhere.
            if (!last || last->id != d->groupId) last = library->root.FindGroupById(d->groupId);
            if (last) ++last->partCount;
        }
    }
}

// Deletes the group, its subgroups and all definitions filed under them. The root has no parent
// and is refused. The group pointer is invalid afterwards, and the name index is dropped, not
// rebuilt.
void DeleteGroup(ComponentLibrary* library, ComponentGroup* group) {
    if (!library || !group || !group->parent) return;
    std::vector<int> ids;
    group->CollectGroupIds(&ids);
    for (ComponentDef* d = library->First(); d;) {
        // Fetched first, because the definition may be deleted before the loop moves on.
        ComponentDef* next = d->Next();
        if (std::find(ids.begin(), ids.end(), d->groupId) != ids.end()) {
            if (d == CurrentComponent()) SetCurrentComponent(nullptr);
            library->pool.Delete(d);
            library->modified = true;
        }
        d = next;
    }
    library->FreeNameIndex();
    ComponentGroup* parent = group->parent;
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (parent->children[static_cast<size_t>(i)].get() == group) {
            parent->RemoveChildAt(i);
            break;
        }
}

// Sorts every level below the group. Only the owning pointers change places, so group addresses
// and parent links stay valid.
void SortGroups(ComponentGroup* group, bool natural) {
    if (!group) return;
    std::stable_sort(group->children.begin(), group->children.end(), [natural](const auto& a, const auto& b) {
        return (natural ? NaturalCompare(a->name.c_str(), b->name.c_str())
                        : CompareNoCase(a->name.c_str(), b->name.c_str())) < 0;
    });
    for (auto& child : group->children) SortGroups(child.get(), natural);
}

void PurgeMarkedDefinitions(ComponentLibrary* library) {
    // The library's flag guards the scan: marked definitions stay until it is set, and it is
    // cleared once they are gone.
    if (!library || !library->purgeFlag) return;
    for (ComponentDef* d = library->First(); d;) {
        ComponentDef* next = d->Next();
        if (d->mask & kDefPurgeMark) {
            if (d == CurrentComponent()) SetCurrentComponent(nullptr);
            library->pool.Delete(d);
        }
        d = next;
    }
    library->FreeNameIndex();
    library->purgeFlag = false;
}

ComponentGroup* FindOrAddChildGroup(ComponentGroup* group, const char* name) {
    if (!group) return nullptr;
    // The search covers all levels, so an equally named group deeper down is returned instead of a
    // new direct child being made.
    if (ComponentGroup* found = group->FindChildByName(name)) return found;
    ComponentGroup* child = group->AddChildGroup(true, -1);
    if (child) child->name = name ? name : "";
    return child;
}

// ---- marks ---------------------------------------------------------------------------------

namespace {

template <typename Visit>
void cl_ForEachLibraryDefinition(Visit visit) {
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next()) visit(d);
}

}  // namespace

void ClearWrittenMarks() {
    cl_ForEachLibraryDefinition([](ComponentDef* d) { d->mask &= static_cast<uint16_t>(~kDefWrittenMark); });
}

// Marks each library definition that a component in an open circuit document uses. It shares one
// mask bit with the written marks, so earlier marks are lost and the result holds only until the
// next clearing.
void MarkDefinitionsInUse() {
    ClearWrittenMarks();
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
        if (doc->Kind() != kDocCircuit) continue;
        auto* circuit = dynamic_cast<CCTDoc*>(doc);
        if (!circuit) continue;
        for (PoolItem* item = circuit->objects.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto* object = static_cast<SchematicObject*>(item);
            // Only library definitions: stand-ins and compiler copies are no
            // library's to keep.
            if (object->IsComponent() && object->definition && LibraryOfDefinition(object->definition))
                object->definition->mask |= kDefWrittenMark;
        }
    }
}

void ClearPackageMarks() {
    cl_ForEachLibraryDefinition([](ComponentDef* d) { d->packageMark = 0; });
}

void ClearWorkMarks() {
    cl_ForEachLibraryDefinition([](ComponentDef* d) { d->workMark = 0; });
    ComponentNotFound()->workMark = 0;
}

std::vector<std::string> CollectMissingShapeWarnings(int maxLines) {
    std::vector<std::string> lines;
    cl_ForEachLibraryDefinition([&](ComponentDef* d) {
        // The visitor cannot stop the walk; once maxLines is reached it returns at once and spares
        // the remaining shape lookups.
        if (static_cast<int>(lines.size()) >= maxLines || FindShapeForDefinition(d->ShapeName())) return;
        char line[512];
        FormatBounded(line, sizeof line, "Warning a Component %s uses shape %s which does not exist.", d->Name(),
                      d->ShapeName());
        lines.emplace_back(line);
    });
    return lines;
}

// ---- lookup ---------------------------------------------------------------------------------

ComponentDef* ComponentNotFound() { return &cl_NotFound(); }

void BuildComponentNotFound() {
    ComponentDef& d = cl_NotFound();
    d.Clear();
    d.Init();
    d.type = kTypeBlank;
    d.SetName(kComponentNotFoundName);
    d.SetMemo("");
    if (Shape* placeholder = ShapeLibraryServices().PlaceholderShape()) d.SetShapeLink(placeholder);
}

void ClearComponentNotFound() {
    ComponentDef& d = cl_NotFound();
    if (cl_Libraries().current == &d) cl_Libraries().current = nullptr;
    d.Clear();
    d.Init();
}

namespace {

// Binary search that starts at the first name with the same initial. For "and" in ADC, AND, BJT,
// lo is 0 and hi is 2, so the first probe at 1 matches. Null may just mean that the library has no
// index.
ComponentDef* cl_FindIndexed(ComponentLibrary* library, const char* name) {
    if (library->indexed && !library->nameIndex.empty()) {
        int lo = library->firstLetter[cl_FirstLetter(name)];
        if (lo >= 0) {
            int hi = static_cast<int>(library->nameIndex.size()) - 1;
            while (lo <= hi) {
                const int mid = (lo + hi) / 2;
                ComponentDef* d = library->nameIndex[static_cast<size_t>(mid)];
                const int c = CompareNoCase(name, d->Name());
                if (c == 0) return d;
                if (c < 0)
                    hi = mid - 1;
                else
                    lo = mid + 1;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Consults the indexes alone and never scans, so a library without an index is passed over.
ComponentDef* FindComponentByIndexedName(const char* name) {
    if (!name || !*name) return nullptr;
    if (CompareNoCase(name, kComponentNotFoundName) == 0) return ComponentNotFound();
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        if (ComponentDef* d = cl_FindIndexed(ComponentLibraryAt(i), name)) return d;
    return nullptr;
}

ComponentDef* FindInLibrary(ComponentLibrary* library, const char* name, const ComponentDef* exclude, bool skipShort) {
    if (!library || !name || !*name) return nullptr;
    if (ComponentDef* d = cl_FindIndexed(library, name)) return d;
    auto allowed = [&](const ComponentDef* d) { return d != exclude && !(skipShort && d->type == kTypeShort); };
    // The scans serve when the index gives nothing, for instance for definitions added since it
    // was built. Exact spelling goes first: with LED stored ahead of led, a scan for "led" still
    // finds the second.
    for (ComponentDef* d = library->First(); d; d = d->Next())
        if (d->Name()[0] == name[0] && std::strcmp(d->Name(), name) == 0 && allowed(d)) return d;
    for (ComponentDef* d = library->First(); d; d = d->Next())
        if (CompareNoCase(d->Name(), name) == 0 && allowed(d)) return d;
    return nullptr;
}

ComponentDef* FindComponentByName(const char* name, const ComponentDef* exclude, bool skipShort) {
    if (!name || !*name) return nullptr;
    if (exclude != ComponentNotFound() && CompareNoCase(name, kComponentNotFoundName) == 0) return ComponentNotFound();
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        if (ComponentDef* d = FindInLibrary(ComponentLibraryAt(i), name, exclude, skipShort)) return d;
    return nullptr;
}

ComponentDef* CurrentComponent() { return cl_Libraries().current; }

void SetCurrentComponent(ComponentDef* definition) { cl_Libraries().current = definition; }

// Keeps the current choice if it has a shape and is not of the short type. Otherwise it takes the
// first such definition from the libraries that have a path.
void ChooseCurrentComponent() {
    // A reference into the shared state: assigning to it changes the choice for everyone and also
    // ends both loops.
    ComponentDef*& current = cl_Libraries().current;
    if (current == ComponentNotFound()) current = nullptr;
    if (current && current->shapeLink && current->type != kTypeShort) return;
    current = nullptr;
    ComponentDef* firstWithoutShape = nullptr;
    for (int i = 0; i < ComponentLibraryCount() && !current; ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        if (library->path.empty()) continue;
        for (ComponentDef* d = library->First(); d && !current; d = d->Next()) {
            if (d->type == kTypeShort) continue;
            if (d->shapeLink)
                current = d;
            else if (!firstWithoutShape)
                firstWithoutShape = d;
        }
    }
    // Libraries whose shapes are all missing still give something to place,
    // drawn with the first shape there is.
    if (!current && firstWithoutShape) {
        if (Shape* first = ShapeLibraryServices().FirstShape()) {
            firstWithoutShape->SetShapeLink(first);
            current = firstWithoutShape;
        }
    }
}

// Tries the first entry of the recent list, then RESISTOR, then the first definition of the first
// library. The choice can end up null, for example when no library is open.
void InitCurrentComponent() {
    ComponentDef* chosen = nullptr;
    if (const char* recent = RecentComponents().Text(0)) chosen = FindComponentByName(recent, nullptr, true);
    if (!chosen) chosen = FindComponentByName("RESISTOR");
    if (!chosen && ComponentLibraryCount()) chosen = ComponentLibraryAt(0)->First();
    SetCurrentComponent(chosen == ComponentNotFound() ? nullptr : chosen);
}

void RecordRecentComponent(const char* name) {
    // A silent batch run ("/S") leaves the user's list as it was.
    constexpr int kSilentBatch = 2;
    if (name && *name && BatchMode() != kSilentBatch) RecentComponents().Add(name);
}

namespace {

class cl_Catalog final : public ComponentCatalogPort {
public:
    // The stand-in is never placed: it names what is missing, not a part.
    ComponentDef* CurrentComponent() override {
        // The leading :: reaches the free function; without it the method would call itself.
        ComponentDef* current = ::CurrentComponent();
        return current == ComponentNotFound() ? nullptr : current;
    }
    void AddRecentComponent(ComponentDef* definition) override {
        if (definition && definition != ComponentNotFound()) RecordRecentComponent(definition->Name());
    }
    bool FindPackage(const SchematicObject* part, PackageMatch* match) override {
        return FindDefaultPackageOfPart(part, match, firstGate_);
    }
    std::vector<std::string> PackageNames(const SchematicObject* part) override { return PackageNamesOfPart(part); }
    std::string PackageGates(const SchematicObject* part, const char* package) override {
        return PackageGatesOfPart(part, package);
    }

private:
    // The storage a match's first gate points into.
    std::string firstGate_;
};

}  // namespace

ComponentCatalogPort& LibraryComponentCatalog() {
    static cl_Catalog catalog;
    return catalog;
}

// An empty name gives null. The automatic macro shape has a reserved name and is answered before
// the shape libraries are searched.
Shape* FindShapeForDefinition(const char* shapeName) {
    if (!shapeName || !*shapeName) return nullptr;
    if (CompareNoCase(shapeName, kAutoMacroShapeName) == 0) return AutoMacroShape();
    return ShapeLibraryServices().FindShapeInAllLibraries(shapeName);
}

// ---- links to shapes ----------------------------------------------------------------------

namespace {

template <typename Visit>
void cl_ForEachDefinition(Visit visit) {
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next()) visit(d);
    visit(ComponentNotFound());
}

class cl_ShapeUsers final : public ShapeUsers {
public:
    void UnlinkShape(const Shape* shape) override { UnlinkShapeFromComponents(shape); }
    void RelinkShapes() override { RelinkComponentShapes(); }
};

}  // namespace

void RelinkComponentShapes() {
    // The link is assigned, not set through SetShapeLink: a shape found without
    // case must not rewrite the name the library file stores.
    cl_ForEachDefinition([](ComponentDef* d) { d->shapeLink = FindShapeForDefinition(d->ShapeName()); });
}

// Clears only the link and leaves the stored shape name, so RelinkComponentShapes can restore it
// once a shape of that name is available again.
void UnlinkShapeFromComponents(const Shape* shape) {
    if (!shape) return;
    cl_ForEachDefinition([shape](ComponentDef* d) {
        if (d->shapeLink == shape) d->shapeLink = nullptr;
    });
}

ShapeUsers& ComponentShapeUsers() {
    static cl_ShapeUsers users;
    return users;
}
