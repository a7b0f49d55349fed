/*
 * Edits component libraries in memory for one editor session, from Open to Close. The selection is
 * either a part or a group, and the commands work on it: they look at whether its library can be
 * written, change it and note the change both for the session and for the library. Placed parts in
 * circuits point straight at library definitions, so Open records their links by name, and Close
 * saves or reloads the libraries and then finds the definitions again by those names. Undo holds
 * snapshots of the selected part alone, and changes to the structure discard it. Dragging, merging
 * and sorting rearrange the same pools of definitions and trees of groups.
 */
#include "library/compedit.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/edit.h"
#include "document/nodes.h"
#include "document/undo.h"
#include "library/component_file.h"
#include "library/shapelib.h"
#include "shell/document.h"
#include "shell/report.h"

namespace ce = compedit;

namespace {

// The batch mode in which AskSaveChanges answers No without asking.
constexpr int kCeSilentBatch = 2;

const MessageRow ce_Messages[] = {
    {ce::kMsgNameUsed, "%EComponent name already used."},
    {ce::kMsgPartInUse, "%ECan't delete a component that is used in an open circuit."},
    {ce::kMsgGroupInUse, "%ECan't remove group if being used."},
    {ce::kMsgStimNodes, "%EA STIM must have at least 1 node and no more than 32."},
    {ce::kMsgPinNamesFixed, "%WThe pin names of this component may not be changed."},
    {ce::kMsgSaveChanges, "Save changes?"},
    {ce::kMsgIllegalInput, "%EIllegal input node."},
    {ce::kMsgIllegalOutput, "%EIllegal output node quantity."},
    {ce::kMsgClearPalettes, "%WThis will clear all palettes. Are you sure you want to continue?"},
};

// Not owned: SetOpenComponentEditor sets it, and null means that no editor is open.
ComponentEditor* ce_open = nullptr;

// Whether any definition of the library is filed under the group or below it.
bool ce_GroupFilesParts(const ComponentLibrary& library, const ComponentGroup& group) {
    std::vector<int> ids;
    group.CollectGroupIds(&ids);
    for (ComponentDef* d = library.First(); d; d = d->Next())
        if (std::find(ids.begin(), ids.end(), d->groupId) != ids.end()) return true;
    return false;
}

// Definitions filed directly under a library's root carry -1 and not the root's own id; a null
// group gives -1 too.
int ce_GroupIdOf(const ComponentGroup* group) { return group && group->parent ? group->id : -1; }

// Calls `visit` for every placed component of every open circuit, its undo
// steps and the schematic clipboard included: all of them hold pointers to
// library definitions.
template <class Visit>
void ce_ForEachPlacedPart(Visit visit) {
    auto visitPool = [&](ObjectPool& pool) {
        for (PoolItem* item = pool.first; item; item = item->next) {
            // Dead items stay linked in the pool, so they have to be stepped over before the cast.
            if (item->type == kPoolItemDead) continue;
            auto* object = static_cast<SchematicObject*>(item);
            if (object->IsComponent()) visit(object);
        }
    };
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
        if (doc->Kind() != kDocCircuit) continue;
        auto* circuit = dynamic_cast<CCTDoc*>(doc);
        if (!circuit) continue;
        visitPool(circuit->objects);
        for (PoolItem* item = doc->undoPool.first; item; item = item->next) {
            // An undo step can hold parts in two ways: whole lists, present only when holdsLists
            // is set, and a single object, which counts only when it has a definition.
            if (item->type != kUndoEntryType) continue;
            auto* entry = static_cast<CircuitUndoEntry*>(item);
            if (entry->holdsLists) visitPool(entry->objects);
            if (entry->heldObject.definition) visit(&entry->heldObject);
        }
    }
    visitPool(SchematicClipboardLists().objects);
}

}  // namespace

void RegisterComponentEditorMessages() {
    // The static initialiser runs once, so constructing further editors does not register the
    // table again.
    static const bool registered = (RegisterMessages(ce_Messages, static_cast<int>(std::size(ce_Messages))), true);
    (void)registered;
}

ComponentEditor* OpenComponentEditor() { return ce_open; }
bool IsComponentEditorOpen() { return ce_open != nullptr; }
void SetOpenComponentEditor(ComponentEditor* editor) { ce_open = editor; }

ComponentEditor::ComponentEditor() { RegisterComponentEditorMessages(); }
ComponentEditor::~ComponentEditor() = default;

// ---- opening and closing -----------------------------------------------------------------------

void ComponentEditor::Open() {
    // Kept as a name because the definition itself may be freed before Close looks for it again.
    if (ComponentDef* current = CurrentComponent()) savedName_ = current->Name();
    MarkDefinitionsInUse();
    // With no library loaded, the default one from the program folder is added, so there is
    // something to select.
    if (ComponentLibraryCount() == 0) {
        char path[kPathSize];
        MakeProgramPath(path, kDefaultComponentLibrary);
        if (const int i = AddLibrary(path); i >= 0) LoadLibraryAt(i);
    }
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        // While the editor is open the root carries the path of its file; Close turns it back to
        // "Component". loadedPath remembers where the library came from, so that a rename can be
        // taken back when changes are discarded.
        library->root.name = library->path;
        library->root.level = 0;
        library->loadedPath = library->path;
    }
    modified_ = false;
    // Must come before any edit, while the definitions still have the names the circuits know.
    RememberPartLinks();
    ChooseCurrentComponent();
    ComponentDef* current = CurrentComponent();
    // The current component is shown if it belongs to a loaded library, otherwise the root of the
    // first library that has a path.
    if (current && LibraryOfDefinition(current)) {
        SelectPart(current);
        return;
    }
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        if (!ComponentLibraryAt(i)->path.empty()) {
            SelectGroup(&ComponentLibraryAt(i)->root);
            return;
        }
    }
}

// Also answers No when nothing was changed or nobody can be asked, so a caller sees no difference
// between those cases and a refusal by the user.
int ComponentEditor::AskSaveChanges() const {
    if (!modified_) return platform::dlgid::No;
    if (BatchMode() == kCeSilentBatch) return platform::dlgid::No;
    return Reporter().Report(
        Message(ce::kMsgSaveChanges).Style(mbstyle::YesNoCancel | mbstyle::IconQuestion));
}

// The order counts: the selection is let go first, then the list of libraries is put right, then
// they are saved or reloaded, and only after that are name indexes built, parts linked again and a
// current component chosen.
void ComponentEditor::Close(bool save) {
    if (part_) savedName_ = part_->Name();
    ClearUndo();
    part_ = nullptr;
    group_ = nullptr;
    if (modified_) {
        // Libraries made in the editor are kept only when saved; the others
        // return to the file they came from when the changes are discarded.
        for (int i = ComponentLibraryCount() - 1; i >= 0; --i) {
            // Walks from the end, because removing a library moves the later ones down.
            ComponentLibrary* library = ComponentLibraryAt(i);
            if (save) {
                if (library->path.empty()) RemoveLibraryAt(i);
            } else if (library->loadedPath.empty()) {
                RemoveLibraryAt(i);
            } else {
                library->path = library->loadedPath;
            }
        }
        // The current component may lie in a library about to be reloaded, so the pointer is
        // dropped first.
        SetCurrentComponent(nullptr);
        for (int i = 0; i < ComponentLibraryCount(); ++i) {
            ComponentLibrary* library = ComponentLibraryAt(i);
            library->RefreshWritable();
            library->root.name = "Component";
        }
        ClearWrittenMarks();
        if (save) {
            SaveAllLibraries();
        } else {
            // Parts must not point into the definitions about to be freed.
            for (PartLink& link : links_) link.part->definition = ComponentNotFound();
            // Loading can take the library out of the list, and the next one then sits at the same
            // index. With three libraries, losing the one at 1 leaves two, and i stays at 1 to
            // reach the former third.
            for (int i = 0; i < ComponentLibraryCount();) {
                const int before = ComponentLibraryCount();
                ComponentLibraryAt(i)->modified = false;
                LoadLibraryAt(i);
                if (ComponentLibraryCount() == before) ++i;
            }
        }
    } else {
        for (int i = 0; i < ComponentLibraryCount(); ++i) ComponentLibraryAt(i)->root.name = "Component";
        ClearWrittenMarks();
    }
    // Edits drop the name indexes, so they are built again before RelinkParts and the lookup of
    // savedName_ search by name.
    for (int i = 0; i < ComponentLibraryCount(); ++i) ComponentLibraryAt(i)->BuildNameIndex();
    RelinkParts();
    if (!savedName_.empty() && !CurrentComponent()) {
        ComponentDef* found = FindComponentByName(savedName_.c_str(), nullptr, true);
        if (found && found != ComponentNotFound()) SetCurrentComponent(found);
    }
    ChooseCurrentComponent();
    // The current component is not left null after closing; the placeholder stands in when nothing
    // else was found.
    if (!CurrentComponent()) SetCurrentComponent(ComponentNotFound());
    copy_.reset();
}

// Leaves out parts without a definition, parts on the placeholder and parts whose definition is in
// no loaded library. The part pointers are kept as they are, so the placed objects must live until
// RelinkParts.
void ComponentEditor::RememberPartLinks() {
    links_.clear();
    ce_ForEachPlacedPart([this](SchematicObject* part) {
        if (part->definition && part->definition != ComponentNotFound() && LibraryOfDefinition(part->definition))
            links_.push_back({part, part->definition->Name()});
    });
}

void ComponentEditor::RelinkParts() {
    for (PartLink& link : links_) {
        SchematicObject* part = link.part;
        ComponentDef* found = FindComponentByName(link.name.c_str(), nullptr, true);
        // A name that can no longer be found, for instance after the definition was deleted, leads
        // to the placeholder and not to a dangling pointer.
        part->definition = found ? found : ComponentNotFound();
        // Only automatic macros have a pin box of their own; one left from an earlier definition
        // is freed.
        if (!part->definition->IsAutoMacro()) {
            MemFree(part->pinBox);
            part->pinBox = nullptr;
            continue;
        }
        PinBox* old = part->pinBox;
        // With the same number of pins the old box is kept whole, including what the user shaped.
        if (old && old->pinCount == part->definition->pinCount) continue;
        // A box with the definition's pins that keeps what the user shaped:
        // the rectangle and the places of the pins both boxes have.
        part->pinBox = nullptr;
        // The old box is put back if no new one can be built, so it is freed only after its
        // replacement exists.
        if (!BuildPinBox(part)) {
            part->pinBox = old;
            continue;
        }
        if (old) {
            for (int i = 0; i < 4; ++i) part->pinBox->bounds[i] = old->bounds[i];
            // If the old box has 4 pins and the new one 6, pins 0 to 3 take their old places and
            // pins 4 and 5 keep those BuildPinBox gave them.
            const int both = std::min(old->pinCount, part->pinBox->pinCount);
            for (int i = 0; i < both; ++i) {
                part->pinBox->Pins()[i].x = old->Pins()[i].x;
                part->pinBox->Pins()[i].y = old->Pins()[i].y;
            }
            MemFree(old);
        }
    }
    links_.clear();
}

// ---- selection ---------------------------------------------------------------------------------

void ComponentEditor::SelectPart(ComponentDef* part) {
    // The snapshots belong to one part, so they are dropped on a change of part; choosing the same
    // part again keeps them.
    if (part != part_) ClearUndo();
    part_ = part;
    group_ = nullptr;
    zoom_ = 0.5;
    offsetX_ = offsetY_ = 0;
    if (part) {
        SetCurrentComponent(part);
        savedName_ = part->Name();
        // Selecting can itself change the part: a link FixShapeLink does not accept is replaced,
        // and the library then counts as modified.
        FixShapeLink(part);
        if (part->type == kTypeLogicExp || part->type == kTypePinDelay || part->type == kTypeConstraint)
            part->SyncDataFromPins();
    }
}

void ComponentEditor::SelectGroup(ComponentGroup* group) {
    ClearUndo();
    part_ = nullptr;
    group_ = group;
    zoom_ = 0.5;
    offsetX_ = offsetY_ = 0;
}

ComponentLibrary* ComponentEditor::SelectionLibrary() const {
    if (part_) return LibraryOfDefinition(part_);
    return LibraryOfGroup(group_);
}

// For a part this is the group it is filed under. Both -1 and an id that is not in the tree give
// the root, so a part in a library has a group here.
ComponentGroup* ComponentEditor::SelectionGroup() const {
    if (group_) return group_;
    ComponentLibrary* library = part_ ? LibraryOfDefinition(part_) : nullptr;
    if (!library) return nullptr;
    ComponentGroup* group = part_->groupId == -1 ? &library->root : library->root.FindGroupById(part_->groupId);
    return group ? group : &library->root;
}

// False without a selection as well, so the commands that need a writable library are off then.
bool ComponentEditor::Writable() const {
    const ComponentLibrary* library = SelectionLibrary();
    return library && library->writable;
}

// Two marks are kept: one for the session, which decides whether Close has work to do, and one for
// the library. With a null library only the session is marked.
void ComponentEditor::NoteChange(ComponentLibrary* library) {
    modified_ = true;
    if (library) library->modified = true;
}

void ComponentEditor::MarkModified() { NoteChange(SelectionLibrary()); }

bool ComponentEditor::IsCommandEnabled(int command) const {
    const bool p = part_ != nullptr, g = group_ != nullptr, r = IsRootSelected(), w = Writable();
    switch (command) {
    case ce::kAddPart:
    case ce::kAddPartWizard:
    // New parts go next to a part or into a group, not directly under a library's root.
    case ce::kImportWizard: return (p || (g && !r)) && w;
    case ce::kAddGroup: return g && group_->level < kMaxGroupLevel && w;
    // Delete is enabled for a library's root even when its file cannot be written, but
    // DeleteSelection itself acts only on parts and on groups below a root.
    case ce::kDelete: return (p || g) && (w || r);
    case ce::kMerge:
    case ce::kClearPalettes: return (p || g) && w;
    case ce::kCopy: return p;
    case ce::kPaste: return copy_ && (p || !r) && w;
    case ce::kReplaceWithTemplate: return p && copy_ && w;
    case ce::kUndo: return p && CanUndo() && w;
    case ce::kRedo: return p && CanRedo() && w;
    case ce::kSort: return w;
    case ce::kMoveParts: return (p || g) && !r && w;
    case ce::kSetCostAndPower: return p && w;
    case ce::kZoomIn:
    case ce::kZoomOut: return p;
    // Commands without a rule here count as enabled.
    default: return true;
    }
}

// ---- structure ---------------------------------------------------------------------------------

ComponentDef* ComponentEditor::AddPart() {
    if (!IsCommandEnabled(ce::kAddPart)) return nullptr;
    ClearUndo();
    ComponentLibrary* library = SelectionLibrary();
    // The neighbour and its group are noted now, because SelectPart at the end replaces the
    // selection.
    ComponentDef* after = part_;
    const int groupId = part_ ? part_->groupId : ce_GroupIdOf(group_);
    ComponentDef* added = library->AddNew();
    if (!added) {
        Reporter().Report(Message(kResultNoMemory));
        return nullptr;
    }
    // The new definition is linked in right behind the part that was selected, so it appears
    // beside it.
    if (after) {
        library->pool.Unlink(added);
        library->pool.InsertAfter(after, added);
    }
    added->groupId = static_cast<int16_t>(groupId);
    added->mask = kDefShowPartName;
    char name[32];
    // Takes the first free number: with new_1 and new_2 in use the part becomes new_3. Finding the
    // new definition itself does not count as a clash.
    for (int n = 1;; ++n) {
        std::snprintf(name, sizeof name, "new_%d", n);
        ComponentDef* other = FindComponentByName(name);
        if (!other || other == ComponentNotFound() || other == added) break;
    }
    added->SetName(name);
    added->SetMemo("");
    NoteChange(library);
    SelectPart(added);
    return added;
}

ComponentGroup* ComponentEditor::AddGroup(const char* name) {
    if (!IsCommandEnabled(ce::kAddGroup) || !name || !*name) return nullptr;
    ClearUndo();
    ComponentGroup* added = group_->AddChildGroup(true, -1);
    if (!added) return nullptr;
    added->name = name;
    // The level drives IsCommandEnabled, which allows no further group once kMaxGroupLevel is
    // reached.
    added->level = static_cast<int16_t>(group_->level + 1);
    NoteChange(LibraryOfGroup(group_));
    group_ = added;
    return added;
}

// Returns a message code only when the part or group is in use. Zero covers success as well as a
// read-only library and a selected root.
int ComponentEditor::DeleteSelection() {
    ClearUndo();
    if (part_) {
        ComponentLibrary* library = LibraryOfDefinition(part_);
        if (!library || !library->writable) return 0;
        // The mark means that an open circuit uses the definition; deleting it would leave placed
        // parts pointing at freed memory.
        if (part_->mask & kDefWrittenMark) {
            Reporter().Report(Message(ce::kMsgPartInUse));
            return ce::kMsgPartInUse;
        }
        // The part before it in its group is shown next, else the one after,
        // else the group itself.
        ComponentDef* before = nullptr;
        ComponentDef* after = nullptr;
        bool passed = false;
        // Before is overwritten until the part is passed, so it ends as the nearest one ahead, and
        // the loop stops at the first one behind. Deleting B from A, B, C shows A, and deleting A
        // shows B.
        for (ComponentDef* d = library->First(); d && !after; d = d->Next()) {
            if (d == part_)
                passed = true;
            else if (d->groupId == part_->groupId)
                (passed ? after : before) = d;
        }
        // The group, the current component and the name index are dealt with before the deletion,
        // while part_ can still be read.
        ComponentGroup* group = SelectionGroup();
        if (CurrentComponent() == part_) SetCurrentComponent(nullptr);
        library->FreeNameIndex();
        library->pool.Delete(part_);
        part_ = nullptr;
        NoteChange(library);
        if (before || after)
            SelectPart(before ? before : after);
        else
            SelectGroup(group);
        ChooseCurrentComponent();
        return 0;
    }
    if (group_ && group_->parent) {
        ComponentLibrary* library = LibraryOfGroup(group_);
        if (!library || !library->writable) return 0;
        // Only an empty group can be removed: no groups inside it and no definitions filed under
        // it.
        if (group_->ChildCount() > 0 || ce_GroupFilesParts(*library, *group_)) {
            Reporter().Report(Message(ce::kMsgGroupInUse));
            return ce::kMsgGroupInUse;
        }
        ComponentGroup* parent = group_->parent;
        for (int i = 0; i < parent->ChildCount(); ++i)
            if (parent->children[i].get() == group_) {
                // Cleared before the child is removed, since the parent owns the group and the
                // pointer would dangle.
                group_ = nullptr;
                parent->RemoveChildAt(i);
                break;
            }
        NoteChange(library);
        SelectGroup(parent);
        ChooseCurrentComponent();
    }
    return 0;
}

// The copy is detached from the library, so later edits of the original do not reach it. If
// copying fails, the earlier copy stays available.
void ComponentEditor::Copy() {
    if (!part_) return;
    auto copy = std::make_unique<ComponentDef>();
    if (copy->CopyDefinition(*part_, false) != 0) return;
    copy_ = std::move(copy);
}

ComponentDef* ComponentEditor::Paste() {
    if (!IsCommandEnabled(ce::kPaste)) return nullptr;
    ComponentDef* added = AddPart();
    if (!added) return nullptr;
    // AddPart has already found a free name and the right group; both are saved and put back, so
    // the copied contents do not bring in those of the original.
    const std::string name = added->Name();
    const int16_t groupId = added->groupId;
    added->CopyDefinition(*copy_, true);
    added->SetName(name.c_str());
    added->groupId = groupId;
    return added;
}

void ComponentEditor::ReplaceWithTemplate() {
    if (!IsCommandEnabled(ce::kReplaceWithTemplate)) return;
    PushUndo();
    // The part keeps its own name, by which circuits find it again at Close, and its place in the
    // tree.
    const std::string name = part_->Name();
    const int16_t groupId = part_->groupId;
    part_->CopyDefinition(*copy_, true);
    part_->SetName(name.c_str());
    part_->groupId = groupId;
    MarkModified();
}

// Returns the library's index, or -1 when there is no path, no free name or a failed load. The
// library becomes the selection through its root or, for a new one, its first group.
int ComponentEditor::OpenOrNewLibrary(const char* path, int command) {
    ClearUndo();
    char newPath[kPathSize];
    int index = -1;
    if (command == ce::kNew) {
        for (int n = 1; n < 10000 && index < 0; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "new%d.cmp", n);
            MakeUserPath(newPath, name);
            // An existing file is never taken over: saving would overwrite it.
            if (FindLibraryByPath(newPath) >= 0 || CheckFileExists(newPath) == 0) continue;
            index = AddLibrary(newPath);
        }
        if (index < 0) return -1;
        ComponentLibrary* library = ComponentLibraryAt(index);
        // A new library starts with one group, because parts cannot be added directly under the
        // root.
        ComponentGroup* first = library->root.AddChildGroup(true, -1);
        if (!first) return -1;
        first->name = "New Group";
        first->level = 1;
        SelectGroup(first);
    } else {
        if (!path || !*path) return -1;
        const int before = ComponentLibraryCount();
        index = AddLibrary(path);
        if (index < 0) return -1;
        // A count that did not grow means the library was already in the list. It is not loaded
        // again, so its unsaved edits survive.
        if (ComponentLibraryCount() > before && LoadLibraryAt(index) != 0) return -1;
        ComponentLibrary* library = ComponentLibraryAt(index);
        library->loadedPath = library->path;
        library->FreeNameIndex();
        SelectGroup(&library->root);
    }
    ComponentLibrary* library = ComponentLibraryAt(index);
    library->root.level = 0;
    library->root.name = library->path;
    library->RefreshWritable();
    // A new library must itself be written, so it is marked. Opening one only changes the set of
    // libraries, which marks the session but not the file.
    NoteChange(command == ce::kNew ? library : nullptr);
    return index;
}

// Sorts the parts of the selected group and, on request, those below it along with the groups
// themselves. Parts of other groups keep their order among themselves.
void ComponentEditor::Sort(const ComponentSortOptions& options) {
    ComponentGroup* group = SelectionGroup();
    ComponentLibrary* library = SelectionLibrary();
    if (!group || !library || !library->writable) return;
    if (options.partNames) {
        std::vector<int> ids;
        if (options.withChildren)
            group->CollectGroupIds(&ids);
        else
            ids.push_back(ce_GroupIdOf(group));
        // Parts directly under the root carry -1 and not the root's id, so that value is added.
        // Having it twice in the list does no harm.
        if (!group->parent) ids.push_back(-1);
        std::vector<ComponentDef*> parts;
        for (ComponentDef* d = library->First(); d; d = d->Next())
            if (std::find(ids.begin(), ids.end(), d->groupId) != ids.end()) parts.push_back(d);
        if (parts.size() > 1) {
            // A stable sort, so names that compare equal stay in their present order.
            std::stable_sort(parts.begin(), parts.end(), [&](const ComponentDef* a, const ComponentDef* b) {
                return (options.natural ? NaturalCompare(a->Name(), b->Name()) : CompareNoCase(a->Name(), b->Name())) < 0;
            });
            // The sorted run takes the place of the first of them.
            PoolItem* anchor = parts.front();
            for (PoolItem* item = library->pool.first; item; item = item->next)
                if (std::find(parts.begin(), parts.end(), item) != parts.end()) {
                    anchor = item;
                    break;
                }
            // Becomes the last item ahead of the run that is not itself being sorted. From X, c,
            // Y, a with a and c to sort, it is X, and the result is X, a, c, Y.
            PoolItem* before = anchor->prev;
            while (before && std::find(parts.begin(), parts.end(), before) != parts.end()) before = before->prev;
            for (ComponentDef* d : parts) library->pool.Unlink(d);
            PoolItem* previous = before;
            // The first part goes behind that item, or to the front when there is none, or into an
            // empty pool when the sorted parts were its whole content. The others follow one
            // behind the other.
            for (ComponentDef* d : parts) {
                if (previous)
                    library->pool.InsertAfter(previous, d);
                else if (library->pool.first)
                    library->pool.InsertBefore(library->pool.first, d);
                else
                    library->pool.Append(d);
                previous = d;
            }
            ClearUndo();
            NoteChange(library);
        }
    }
    if (options.groupNames && options.withChildren) {
        SortGroups(group, options.natural);
        NoteChange(library);
    }
    library->FreeNameIndex();
}

// Works on the loaded libraries together, not just the selected one, and returns how many
// definitions lost their palette. Zero also stands for a refusal by the user.
int ComponentEditor::ClearPalettes() {
    if (!IsCommandEnabled(ce::kClearPalettes)) return 0;
    const int answer =
        Reporter().Report(Message(ce::kMsgClearPalettes).Style(mbstyle::YesNo | mbstyle::IconExclamation));
    if (answer != platform::dlgid::Yes) return 0;
    int cleared = 0;
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        for (ComponentDef* d = library->First(); d; d = d->Next()) {
            if (!(d->mask & kDefPaletteMask)) continue;
            d->mask = static_cast<uint16_t>(d->mask & ~kDefPaletteMask);
            library->modified = true;
            ++cleared;
        }
    }
    if (cleared) {
        palettesCleared_ = true;
        modified_ = true;
    }
    return cleared;
}

// ---- undo --------------------------------------------------------------------------------------

void ComponentEditor::PushUndo() {
    // Called before a change, so the snapshot holds the state to return to. If the snapshot cannot
    // be made, the edit still goes ahead, without an undo step.
    if (!part_) return;
    if (undoPosition_ >= 0) undo_.resize(static_cast<size_t>(undoPosition_) + 1);
    auto snapshot = std::make_unique<ComponentDef>();
    if (snapshot->CopyDefinition(*part_, false) != 0) return;
    undo_.push_back(std::move(snapshot));
    undoPosition_ = static_cast<int>(undo_.size()) - 1;
}

void ComponentEditor::ClearUndo() {
    undo_.clear();
    undoPosition_ = -1;
}

bool ComponentEditor::CanUndo() const { return undoPosition_ >= 0; }
bool ComponentEditor::CanRedo() const { return !undo_.empty() && undoPosition_ < static_cast<int>(undo_.size()) - 1; }

// The snapshots hold the other state of each exchange, so that Undo and Redo
// are the same swap walked in opposite directions.
bool ComponentEditor::Undo() {
    if (!part_ || !CanUndo()) return false;
    // After a change from A to B the snapshot is A. The swap puts A into the part and leaves B in
    // the snapshot, which is what Redo needs. The part keeps its address, so pointers to it stay
    // good.
    ComponentDef::SwapDefinitions(*part_, *undo_[static_cast<size_t>(undoPosition_)]);
    --undoPosition_;
    MarkModified();
    return true;
}

bool ComponentEditor::Redo() {
    if (!part_ || !CanRedo()) return false;
    // The position names the last exchange in force, so Redo steps forward before swapping while
    // Undo swaps before stepping back.
    ++undoPosition_;
    ComponentDef::SwapDefinitions(*part_, *undo_[static_cast<size_t>(undoPosition_)]);
    MarkModified();
    return true;
}

// ---- fields ------------------------------------------------------------------------------------

int ComponentEditor::RenameSelection(const char* text) {
    // Handles three kinds of selection: a part must get a name not yet used, a group below the
    // root takes the text as it is, and for a root the text names the library's file.
    if (!text || !*text) return 0;
    if (part_) {
        if (std::strcmp(text, part_->Name()) == 0) return 0;
        ComponentDef* other = FindComponentByName(text, part_, false);
        if (other && other != ComponentNotFound()) {
            Reporter().Report(Message(ce::kMsgNameUsed));
            return ce::kMsgNameUsed;
        }
        PushUndo();
        // The index was built with the old name, so it goes before the name changes.
        if (ComponentLibrary* library = LibraryOfDefinition(part_)) library->FreeNameIndex();
        part_->SetName(text);
        MarkModified();
        return 0;
    }
    if (group_ && group_->parent) {
        group_->name = text;
        MarkModified();
        return 0;
    }
    if (group_) {
        const int index = LibraryIndexOfRoot(group_);
        if (index < 0) return 0;
        char name[kPathSize];
        // Only the file name in the text counts: its extension is replaced by cmp and it is placed
        // in the user folder. Typing parts.lib gives parts.cmp there.
        GetFileName(name, text);
        if (char* dot = FindExtension(name)) *dot = '\0';
        ChangeExtension(name, "cmp", sizeof name);
        char path[kPathSize];
        MakeUserPath(path, name);
        if (IsLoadedRootName(path) || !IsPathWritable(path)) {
            if (!IsLoadedRootName(path)) CheckWritablePath(nullptr, path);
            return kResultShown;
        }
        ComponentLibrary* library = ComponentLibraryAt(index);
        // loadedPath keeps the old file, so discarding the changes in Close undoes this rename.
        library->path = path;
        library->root.name = path;
        library->RefreshWritable();
        NoteChange(library);
    }
    return 0;
}

void ComponentEditor::SetShape(Shape* shape) {
    // Choosing the present shape again must not leave an empty undo step or mark the library as
    // changed.
    if (!part_ || !shape || part_->shapeLink == shape) return;
    PushUndo();
    part_->SetShapeLink(shape);
    MarkModified();
}

void ComponentEditor::SetType(int type) {
    if (!part_ || !IsValidComponentType(type) || part_->type == type) return;
    PushUndo();
    // The counts and pins belong to the old type, so they are cleared before the new type is set
    // and fitted.
    part_->data1 = part_->data2 = 0;
    part_->ResizePins(0);
    part_->type = type;
    // An N-port takes its number of pins from data1, so it needs a starting value before
    // FitPinsToType.
    if (type == kTypeNPort) part_->data1 = 2;
    part_->FitPinsToType(true);
    // Pins of a part of the same kind and shape are the best guess of names.
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next())
            if (d != part_ && d->type == part_->type && d->pinCount == part_->pinCount &&
                d->shapeLink == part_->shapeLink) {
                // The first match wins, going through the libraries in their order. Without one,
                // the pins FitPinsToType made remain.
                part_->CopyPinsFrom(*d);
                MarkModified();
                return;
            }
    MarkModified();
}

int ComponentEditor::SetFirstCount(int value) {
    if (!part_) return 0;
    const int16_t old = part_->data1;
    // The value is tried on the part itself, and the old one is put back when no pins can be
    // fitted to it.
    part_->data1 = static_cast<int16_t>(value);
    if (part_->FitPinsToType(false) != 0) {
        part_->data1 = old;
        Reporter().Report(Message(ce::kMsgIllegalInput));
        return ce::kMsgIllegalInput;
    }
    // Compared with the stored value, after its conversion to 16 bits.
    if (old != part_->data1) MarkModified();
    return 0;
}

int ComponentEditor::SetSecondCount(int value) {
    if (!part_) return 0;
    const int16_t old = part_->data2;
    part_->data2 = static_cast<int16_t>(value);
    // Here the count is checked before any pin is touched: -1 means the type does not allow the
    // value, and restoring data2 is then enough.
    const int expected = part_->ExpectedPinCount();
    if (expected == -1) {
        part_->data2 = old;
        const int code = part_->type == kTypeStim ? ce::kMsgStimNodes : ce::kMsgIllegalOutput;
        Reporter().Report(Message(code));
        return code;
    }
    part_->ResizePins(expected);
    if (old != part_->data2) MarkModified();
    return 0;
}

void ComponentEditor::SetMemo(const char* text) {
    // A null text counts as an empty memo, in the comparison as well as in the assignment.
    if (!part_ || std::strcmp(part_->Memo(), text ? text : "") == 0) return;
    PushUndo();
    part_->SetMemo(text ? text : "");
    MarkModified();
}

void ComponentEditor::SetCost(double value) {
    if (!part_ || part_->cost == value) return;
    PushUndo();
    part_->cost = value;
    MarkModified();
}

void ComponentEditor::SetPower(double value) {
    if (!part_ || part_->power == value) return;
    PushUndo();
    part_->power = value;
    MarkModified();
}

void ComponentEditor::SetPalette(int palette) {
    // Palette 0 means none. Choosing the present palette again does nothing, so no empty undo step
    // arises.
    if (!part_ || palette < 0 || palette > 9 || (part_->mask & kDefPaletteMask) == palette) return;
    PushUndo();
    part_->mask = static_cast<uint16_t>((part_->mask & ~kDefPaletteMask) | palette);
    MarkModified();
}

void ComponentEditor::SetMaskBit(uint16_t bit, bool on) {
    if (!part_ || ((part_->mask & bit) != 0) == on) return;
    PushUndo();
    part_->mask = static_cast<uint16_t>(on ? part_->mask | bit : part_->mask & ~bit);
    MarkModified();
}

void ComponentEditor::FixShapeLink(ComponentDef* part) {
    if (!part) return;
    const Shape* link = part->shapeLink;
    // A link is accepted when it is the automatic macro shape or when its name holds no dot.
    if (link && (link == AutoMacroShape() || !std::strchr(part->ShapeName(), '.'))) return;
    ShapeLibrary* first = ShapeLibraries().Count() > 0 ? ShapeLibraries().At(0) : nullptr;
    if (!first || first->shapes.empty()) return;
    // Falls back to the very first shape if the whole first library holds only names with a dot.
    Shape* chosen = first->shapes.front().get();
    for (const auto& shape : first->shapes)
        if (!std::strchr(shape->name.c_str(), '.')) {
            chosen = shape.get();
            break;
        }
    part->SetShapeLink(chosen);
    // The old pins were placed for the old shape, so they are made anew. The change is noted for
    // the part's own library, which need not be the selected one.
    part->data1 = part->data2 = 0;
    part->ResizePins(0);
    part->FitPinsToType(true);
    NoteChange(LibraryOfDefinition(part));
}

// ---- zoom --------------------------------------------------------------------------------------

void ComponentEditor::ZoomOut() {
    // The factor is drawing units per screen unit, so doubling it shows more. From the starting
    // 0.5 it goes to 1 and then 2, where it stops.
    if (zoom_ <= 1) zoom_ *= 2;
}

void ComponentEditor::ZoomIn() {
    // Goes down from 0.5 to 0.25 and then 0.125, where it stops.
    if (zoom_ >= 0.25) zoom_ /= 2;
}

// ---- the preview's pins ------------------------------------------------------------------------

void ComponentEditor::PreviewOrigin(int areaWidth, int areaHeight, double* x, double* y) const {
    *x = offsetX_, *y = offsetY_;
    if (!part_) return;
    ShapeRect r;
    if (part_->IsAutoMacro()) {
        // The automatic box is kept in grid steps of 8 drawing units, unlike the rectangle of a
        // shape.
        r = ShapeRect{part_->autoRect[0] * 8, part_->autoRect[1] * 8, part_->autoRect[2] * 8, part_->autoRect[3] * 8};
    } else if (part_->shapeLink) {
        r = part_->shapeLink->rect.Normalized();
    }
    // Centres the box in the area: 400 wide at zoom 0.5 gives 200 units, so a box 80 wide with its
    // left at -40 yields 60 + 40 = 100, and its left edge comes to 60.
    const double cx = (areaWidth * zoom_ - double(r.Width())) / 2 - r.left;
    const double cy = (areaHeight * zoom_ - double(r.Height())) / 2 - r.top;
    // A negative value, as a box too large for the area gives, is left out, and then the scroll
    // offset alone decides.
    if (cx >= 0) *x += cx;
    if (cy >= 0) *y += cy;
}

// Rounds to the nearest grid step, with halves going away from zero: 12 gives 2 and -12 gives -2.
// Negative values need their own branch because integer division cuts toward zero; adding 4 to -12
// would give -1.
int ComponentEditor::GridOf(int v) { return v >= 0 ? (v + 4) / 8 : (v - 4) / 8; }

// A pin is hit within 4 units either way: one at grid 3 lies at 24 and answers from 20 to 28.
// Where pins overlap, the lowest index wins.
int ComponentEditor::PinAt(int x, int y) const {
    if (!part_) return -1;
    for (int i = 0; i < part_->pinCount; ++i)
        if (std::abs(part_->pins[i].x * 8 - x) <= 4 && std::abs(part_->pins[i].y * 8 - y) <= 4) return i;
    return -1;
}

// For the other types AddPin, ChangePin and RemovePin do nothing.
bool ComponentEditor::PinNamesEditable() const {
    if (!part_) return false;
    return part_->type == kTypeMacro || part_->type == kTypeSubckt || part_->type == kTypeLogicExp ||
           part_->type == kTypeConstraint || part_->type == kTypePinDelay;
}

int ComponentEditor::AddPin(const char* name, char kind, const char* node, int gx, int gy) {
    if (!part_ || !PinNamesEditable() || !name || !*name) return 0;
    PushUndo();
    const int i = part_->pinCount;
    if (const int code = part_->ResizePins(i + 1); code != 0) {
        Reporter().Report(Message(code));
        return code;
    }
    part_->SetPin(i, kind, name, node);
    part_->pins[i].x = static_cast<int16_t>(gx);
    part_->pins[i].y = static_cast<int16_t>(gy);
    // Comes after the position is set, because sorting can move the new pin to another index. The
    // data is then derived from the final order.
    part_->SortPinsByKind();
    part_->SyncDataFromPins();
    MarkModified();
    return 0;
}

// Takes grid positions, not drawing units. Unlike ChangePin, it pushes no undo step itself.
void ComponentEditor::MovePin(int i, int gx, int gy) {
    if (!part_ || i < 0 || i >= part_->pinCount) return;
    if (part_->pins[i].x == gx && part_->pins[i].y == gy) return;
    part_->pins[i].x = static_cast<int16_t>(gx);
    part_->pins[i].y = static_cast<int16_t>(gy);
    MarkModified();
}

// The pin keeps its position, but after the sort it may have another index, so callers must not go
// on using i.
void ComponentEditor::ChangePin(int i, const char* name, char kind, const char* node) {
    if (!part_ || !PinNamesEditable() || i < 0 || i >= part_->pinCount || !name || !*name) return;
    PushUndo();
    part_->SetPin(i, kind, name, node);
    part_->SortPinsByKind();
    part_->SyncDataFromPins();
    MarkModified();
}

void ComponentEditor::RemovePin(int i) {
    if (!part_ || !PinNamesEditable() || i < 0 || i >= part_->pinCount) return;
    PushUndo();
    part_->DeletePin(i);
    part_->SyncDataFromPins();
    MarkModified();
}

void ComponentEditor::SetLabelOffset(int pair, int x, int y) {
    if (!part_ || pair < 0 || pair > 1) return;
    LabelOffset& offset = part_->labelOffsets[pair];
    if (offset.x == x && offset.y == y) return;
    offset.x = static_cast<int16_t>(x);
    offset.y = static_cast<int16_t>(y);
    MarkModified();
}

// ---- moving ------------------------------------------------------------------------------------

ComponentDef* ComponentEditor::CopyPartTo(const ComponentDef& definition, ComponentDef* after, ComponentGroup* into) {
    // With `after` given, the copy goes behind that part and into its group, and `into` is not
    // looked at. The selection is left to the caller, and running out of memory is reported here.
    ComponentLibrary* library = after ? LibraryOfDefinition(after) : LibraryOfGroup(into);
    if (!library) return nullptr;
    ComponentDef* copy = library->AddCopy(definition);
    if (!copy) {
        Reporter().Report(Message(kResultNoMemory));
        return nullptr;
    }
    if (after) {
        library->pool.Unlink(copy);
        library->pool.InsertAfter(after, copy);
        copy->groupId = after->groupId;
    } else {
        copy->groupId = static_cast<int16_t>(ce_GroupIdOf(into));
    }
    library->FreeNameIndex();
    NoteChange(library);
    return copy;
}

void ComponentEditor::MoveParts(const std::vector<ComponentDef*>& parts, ComponentGroup* target) {
    ComponentLibrary* to = LibraryOfGroup(target);
    // Parts cannot be moved directly under a library's root.
    if (!to || !to->writable || !target->parent) return;
    ClearUndo();
    for (ComponentDef* part : parts) {
        ComponentLibrary* from = LibraryOfDefinition(part);
        if (!from) continue;
        // Found before the part gets its new group, since it becomes the selection afterwards.
        ComponentGroup* oldGroup = part->groupId == -1 ? &from->root : from->root.FindGroupById(part->groupId);
        if (from == to) {
            // Within one library the definition is only linked in at the end, so its address stays
            // the same and placed parts go on pointing at it.
            from->pool.Unlink(part);
            from->pool.Append(part);
            part->groupId = target->id;
            NoteChange(from);
        } else {
            // Moving to another library ends in deleting the original, so parts an open circuit
            // uses and parts of a read-only library are passed over without a message.
            if (!from->writable || (part->mask & kDefWrittenMark)) continue;
            // The original is deleted only once its copy exists. When memory runs out the rest is
            // left alone, but parts already moved stay moved.
            if (!CopyPartTo(*part, nullptr, target)) return;
            if (CurrentComponent() == part) SetCurrentComponent(nullptr);
            from->FreeNameIndex();
            from->pool.Delete(part);
            NoteChange(from);
        }
        part_ = nullptr;
        group_ = oldGroup ? oldGroup : &from->root;
    }
}

// ---- dragging in the tree ----------------------------------------------------------------------

namespace {

// A group counts as part of its own branch, which is how DropInTree refuses to put a group into
// itself.
bool ce_InBranch(const ComponentGroup* group, const ComponentGroup* branch) {
    for (; group; group = group->parent)
        if (group == branch) return true;
    return false;
}

// Whether an open circuit uses a definition filed under the group.
bool ce_GroupInUse(ComponentLibrary* library, const ComponentGroup* group) {
    std::vector<int> ids;
    group->CollectGroupIds(&ids);
    for (ComponentDef* d = library->First(); d; d = d->Next())
        if ((d->mask & kDefWrittenMark) && std::find(ids.begin(), ids.end(), d->groupId) != ids.end()) return true;
    return false;
}

int ce_IndexInParent(const ComponentGroup* group) {
    if (!group->parent) return -1;
    for (int i = 0; i < group->parent->ChildCount(); ++i)
        if (group->parent->children[static_cast<size_t>(i)].get() == group) return i;
    return -1;
}

// The root has depth 0 and a group directly under it 1.
int ce_Depth(const ComponentGroup* group) {
    int depth = 0;
    for (; group && group->parent; group = group->parent) ++depth;
    return depth;
}

// A group without children has height 0. Depth of the new parent, plus 1, plus this height gives
// the deepest level a moved or copied branch would reach.
int ce_Height(const ComponentGroup* group) {
    int height = 0;
    for (const auto& child : group->children) height = std::max(height, 1 + ce_Height(child.get()));
    return height;
}

}  // namespace

// Copies a group with its definitions and then its children, one call per group. Null means that
// nothing was added; on a lack of memory the copy made so far is returned.
ComponentGroup* ComponentEditor::CopyGroupTree(ComponentGroup* parent, int position, const ComponentGroup& group) {
    ComponentLibrary* to = LibraryOfGroup(parent);
    ComponentLibrary* from = LibraryOfGroup(&group);
    // For a parent at depth 2 and a group with one level of children the sum is 2 + 1 + 1 = 4,
    // which must not exceed kMaxGroupLevel. Checking first keeps a branch that is too deep from
    // being copied in part.
    if (!to || !from || ce_Depth(parent) + 1 + ce_Height(&group) > kMaxGroupLevel) return nullptr;
    // The definitions are picked before anything is added, so that a copy
    // within one library does not meet its own copies.
    std::vector<ComponentDef*> filed;
    for (ComponentDef* d = from->First(); d; d = d->Next()) filed.push_back(d);
    ComponentGroup* made = parent->AddChildGroup(true, position);
    if (!made) return nullptr;
    made->name = group.name;
    made->expanded = group.expanded;
    for (ComponentDef* d : filed) {
        if (d->groupId != group.id) continue;
        ComponentDef* copy = to->AddCopy(*d);
        if (!copy) {
            Reporter().Report(Message(kResultNoMemory));
            break;
        }
        // The copy is filed under the id of the new group; the id of the old one has no meaning in
        // another library.
        copy->groupId = made->id;
    }
    // The source's children must not grow during this loop. DropInTree ensures that by refusing a
    // target inside the dragged branch.
    for (const auto& child : group.children)
        if (!CopyGroupTree(made, -1, *child)) break;
    to->FreeNameIndex();
    NoteChange(to);
    return made;
}

// Carries out a drop of a part, a group or a whole library file, either into the target or after
// it. False means that the tree was left as it was. A move may turn into a copy when the original
// has to stay.
bool ComponentEditor::DropInTree(TreeRecord dragged, TreeRecord target, bool copy, bool into) {
    ClearUndo();
    ComponentLibrary* from = dragged.part ? LibraryOfDefinition(dragged.part) : LibraryOfGroup(dragged.group);
    ComponentLibrary* to = target.part ? LibraryOfDefinition(target.part) : LibraryOfGroup(target.group);
    if (!from || !to || (!dragged.part && !dragged.group) || (!target.part && !target.group)) return false;
    // A library file dropped on another moves in the list of libraries.
    if (dragged.group && !dragged.group->parent) {
        if (!target.group || target.group->parent || from == to) return false;
        MoveLibrary(LibraryIndexOfRoot(target.group), LibraryIndexOfRoot(dragged.group));
        modified_ = true;
        part_ = nullptr, group_ = dragged.group;
        return true;
    }
    // Nothing is written into a library that cannot be, whatever the target.
    if (!to->writable) return false;
    // Nothing can be taken out of a read-only library, so a move from it becomes a copy.
    if (!from->writable) copy = true;
    ComponentGroup* targetGroup = target.group;
    if (target.part)
        targetGroup = target.part->groupId == -1 ? &to->root : to->root.FindGroupById(target.part->groupId);
    if (!targetGroup) targetGroup = &to->root;

    if (dragged.part) {
        ComponentDef* part = dragged.part;
        if (part == target.part) return false;
        // A part an open circuit uses stays where the circuit finds it.
        if (from != to && (part->mask & kDefWrittenMark)) copy = true;
        ComponentDef* result = part;
        // A part dropped on a part needs no group, as it goes behind that one. Dropped after a
        // group it lands in the group's parent, but a root has no parent and takes it in itself.
        ComponentGroup* into_group = target.part ? nullptr : (into || !targetGroup->parent ? targetGroup : targetGroup->parent);
        if (copy || from != to) {
            // Between libraries a move is a copy followed by deleting the original, so the
            // definition gets a new address.
            result = CopyPartTo(*part, target.part, into_group);
            if (!result) return false;
            if (!copy) {
                if (CurrentComponent() == part) SetCurrentComponent(nullptr);
                from->FreeNameIndex();
                from->pool.Delete(part);
                NoteChange(from);
            }
        } else {
            // Within one library the definition is only linked in elsewhere, so placed parts that
            // point at it are not affected.
            from->pool.Unlink(part);
            if (target.part) {
                from->pool.InsertAfter(target.part, part);
                part->groupId = target.part->groupId;
            } else {
                from->pool.Append(part);
                part->groupId = static_cast<int16_t>(ce_GroupIdOf(into_group));
            }
            from->FreeNameIndex();
            NoteChange(from);
        }
        modified_ = true;
        SetCurrentComponent(result);
        part_ = result, group_ = nullptr;
        return true;
    }

    ComponentGroup* group = dragged.group;
    if (ce_InBranch(targetGroup, group)) return false;
    // Into the target (a part's group takes it in), or after it among its
    // parent's children.
    ComponentGroup* parent = targetGroup;
    int position = -1;
    if (!into && !target.part && targetGroup->parent) {
        parent = targetGroup->parent;
        // Dragging A behind C among A, B, C, D gives 3. Once A is taken out this drops to 2, and A
        // lands between C and D.
        position = ce_IndexInParent(targetGroup) + 1;
    }
    // Placed parts point at the definitions of the group, so a single one in use keeps the whole
    // group in its library.
    if (from != to && !copy && ce_GroupInUse(from, group)) copy = true;
    if (copy || from != to) {
        ComponentGroup* made = CopyGroupTree(parent, position, *group);
        if (!made) return false;
        if (!copy) {
            DeleteGroup(from, group);
            NoteChange(from);
        }
        modified_ = true;
        part_ = nullptr, group_ = made;
        return true;
    }
    // CopyGroupTree makes this check itself; a move within the library needs its own, before
    // anything is taken out.
    if (ce_Depth(parent) + 1 + ce_Height(group) > kMaxGroupLevel) return false;
    ComponentGroup* oldParent = group->parent;
    const int oldIndex = ce_IndexInParent(group);
    // Ownership is taken over before the entry is erased; otherwise erasing it would free the
    // group being moved.
    std::unique_ptr<ComponentGroup> owned = std::move(oldParent->children[static_cast<size_t>(oldIndex)]);
    oldParent->children.erase(oldParent->children.begin() + oldIndex);
    // Taking it out may have moved the place after the target one back.
    if (parent == oldParent && position > oldIndex) --position;
    owned->parent = parent;
    // A position of -1 means at the end.
    if (position < 0 || position >= parent->ChildCount())
        parent->children.push_back(std::move(owned));
    else
        parent->children.insert(parent->children.begin() + position, std::move(owned));
    NoteChange(from);
    part_ = nullptr, group_ = group;
    return true;
}

std::string ComponentEditor::DropText(TreeRecord dragged, TreeRecord target, bool copy, bool into) {
    auto name = [](TreeRecord r) { return r.part ? std::string(r.part->Name()) : r.group ? r.group->name : std::string(); };
    return std::string(copy ? "Copy " : "Move ") + name(dragged) + (into ? " Into " : " After ") + name(target);
}

std::string ComponentEditor::TreeHint(TreeRecord record) {
    if (record.part) {
        char caption[256];
        return std::string(GetComponentCaption(record.part, caption, sizeof caption)) + ": Shape=" +
               (record.part->IsAutoMacro() ? "AutoMacro" : record.part->ShapeName());
    }
    if (!record.group) return std::string();
    if (!record.group->parent) {
        const ComponentLibrary* library = LibraryOfGroup(record.group);
        return "File=" + (library ? library->path : record.group->name);
    }
    return "Group=" + record.group->name;
}

// ---- merging a library file --------------------------------------------------------------------

namespace {

// Adds the definitions of one group and goes on into its children. Definitions whose name is
// already in the target library, in whatever group, are counted as skipped and not replaced.
void ce_MergeGroup(ComponentLibrary* to, ComponentGroup* into, ComponentLibrary* from, const ComponentGroup& group,
                   int* added, int* skipped) {
    const int sourceId = group.parent ? group.id : -1;
    for (ComponentDef* d = from->First(); d; d = d->Next()) {
        if (d->groupId != sourceId) continue;
        if (FindInLibrary(to, d->Name(), nullptr, false)) {
            ++*skipped;
            continue;
        }
        ComponentDef* copy = to->AddCopy(*d);
        if (!copy) {
            Reporter().Report(Message(kResultNoMemory));
            return;
        }
        copy->groupId = static_cast<int16_t>(ce_GroupIdOf(into));
        // Dropped after each copy, so that the next lookup by name does not work from an index
        // that lacks it.
        to->FreeNameIndex();
        ++*added;
    }
    for (const auto& child : group.children) {
        ComponentGroup* same = nullptr;
        // Groups are matched by name without regard to case, so merging the same file twice does
        // not double the groups.
        for (const auto& mine : into->children)
            if (CompareNoCase(mine->name.c_str(), child->name.c_str()) == 0) same = mine.get();
        if (!same) {
            same = into->AddChildGroup(true, -1);
            if (!same) continue;  // too deep: its parts stay out
            same->name = child->name;
        }
        ce_MergeGroup(to, same, from, *child, added, skipped);
    }
}

}  // namespace

// Both counters must be valid pointers and are set to zero even when nothing is merged. Only an
// error in loading gives a code other than 0.
int ComponentEditor::MergeLibraryFile(const char* path, int* added, int* skipped) {
    *added = *skipped = 0;
    ComponentLibrary* to = SelectionLibrary();
    if (!to || !to->writable || !path || !*path) return 0;
    // Merging a library into itself would find only names it already has.
    if (const int i = FindLibraryByPath(path); i >= 0 && ComponentLibraryAt(i) == to) return 0;
    ClearUndo();
    // Lives only for this call and does not join the list of libraries; the target receives
    // copies.
    ComponentLibrary source;
    if (const int code = LoadComponentFile(&source, path, true); code != 0) return code;
    ce_MergeGroup(to, &to->root, &source, source.root, added, skipped);
    if (*added) NoteChange(to);
    return 0;
}

// ---- the pins of a pin delay -------------------------------------------------------------------------------

int ComponentEditor::AddPindlyPins(char kind, const char* input, const char* output, int gx, int gy) {
    if (!part_ || part_->type != kTypePinDelay || !input || !*input) return 0;
    // The kinds 'e' and 'r' are single pins. Other kinds make a path, which needs both names and
    // adds an 'i' and an 'o' pin.
    const bool path = kind != 'e' && kind != 'r';
    if (path && (!output || !*output)) return 0;
    PushUndo();
    const int i = part_->pinCount;
    // A path added to 4 pins uses the indexes 4 and 5, with the output one grid step below the
    // input.
    if (const int code = part_->ResizePins(i + (path ? 2 : 1)); code != 0) {
        Reporter().Report(Message(code));
        return code;
    }
    part_->SetPin(i, path ? 'i' : kind, input, nullptr);
    part_->pins[i].x = static_cast<int16_t>(gx);
    part_->pins[i].y = static_cast<int16_t>(gy);
    if (path) {
        part_->SetPin(i + 1, 'o', output, nullptr);
        part_->pins[i + 1].x = static_cast<int16_t>(gx);
        part_->pins[i + 1].y = static_cast<int16_t>(gy + 1);
    }
    part_->SortPinsByKind();
    part_->SyncDataFromPins();
    MarkModified();
    return 0;
}

void ComponentEditor::ChangePindlyPin(int i, const char* input, const char* output, char kind) {
    if (!part_ || part_->type != kTypePinDelay || i < 0 || i >= part_->pinCount || !input || !*input) return;
    // The pin's present kind decides what happens. Either pin of a path leads to both, and an
    // empty output leaves that name alone. A single pin may switch between 'e' and 'r', while
    // another kind leaves it as it was.
    const char own = part_->PinKind(i);
    PushUndo();
    if (own == 'i' || own == 'o') {
        int in = -1, out = -1;
        part_->PindlyPinPair(i, &in, &out);
        if (in >= 0 && in < part_->pinCount) part_->SetPin(in, 'i', input, nullptr);
        if (output && *output && out >= 0 && out < part_->pinCount) part_->SetPin(out, 'o', output, nullptr);
    } else {
        part_->SetPin(i, kind == 'e' || kind == 'r' ? kind : own, input, nullptr);
    }
    part_->SortPinsByKind();
    part_->SyncDataFromPins();
    MarkModified();
}

void ComponentEditor::RemovePindlyPin(int i) {
    if (!part_ || part_->type != kTypePinDelay || i < 0 || i >= part_->pinCount) return;
    PushUndo();
    const char own = part_->PinKind(i);
    if (own == 'i' || own == 'o') {
        int in = -1, out = -1;
        part_->PindlyPinPair(i, &in, &out);
        // The later pin first, so that the earlier keeps its index.
        if (out >= 0 && out < part_->pinCount) part_->DeletePin(out);
        // This index is still good only because the output lies behind its input in the list. The
        // last test keeps one pin from being deleted twice.
        if (in >= 0 && in < part_->pinCount && in != out) part_->DeletePin(in);
    } else {
        part_->DeletePin(i);
    }
    part_->SyncDataFromPins();
    MarkModified();
}

// ---- the automatic box -------------------------------------------------------------------------

int ComponentEditor::AutoBoxHandleAt(int x, int y, int slack) const {
    if (!part_ || !part_->IsAutoMacro()) return -1;
    const int l = part_->autoRect[0] * 8, t = part_->autoRect[1] * 8;
    const int r = part_->autoRect[2] * 8, b = part_->autoRect[3] * 8;
    const int mx = (l + r) / 2, my = (t + b) / 2;
    // Handles 0 to 3 are the corners clockwise from the top left, and 4 to 7 the middles of the
    // top, right, bottom and left edges. ResizeAutoBox relies on this numbering.
    const int hx[8] = {l, r, r, l, mx, r, mx, l};
    const int hy[8] = {t, t, b, b, t, my, b, my};
    // Corners are tried first, so they win on a small box where handles overlap.
    for (int h = 0; h < 8; ++h)
        if (std::abs(hx[h] - x) <= slack && std::abs(hy[h] - y) <= slack) return h;
    return -1;
}

void ComponentEditor::ResizeAutoBox(int handle, int gx, int gy) {
    if (!part_ || !part_->IsAutoMacro() || handle < 0 || handle > 7) return;
    int32_t l = part_->autoRect[0], t = part_->autoRect[1], r = part_->autoRect[2], b = part_->autoRect[3];
    // A corner handle belongs to two edges and moves both, while the middle of an edge moves one.
    const bool left = handle == 0 || handle == 3 || handle == 7, right = handle == 1 || handle == 2 || handle == 5;
    const bool top = handle == 0 || handle == 1 || handle == 4, bottom = handle == 2 || handle == 3 || handle == 6;
    if (left) l = gx;
    if (right) r = gx;
    if (top) t = gy;
    if (bottom) b = gy;
    // Dragging an edge past the opposite one turns the box over: from 2 to 6, pulling the right
    // edge to 0 gives 0 to 2. If the two meet, the box keeps a size of one step.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (r == l) r = l + 1;
    if (b == t) b = t + 1;
    if (l == part_->autoRect[0] && t == part_->autoRect[1] && r == part_->autoRect[2] && b == part_->autoRect[3]) return;
    // The pins are compared with the old edges below, so these are saved before SetAutoRect
    // replaces them.
    const int32_t old[4] = {part_->autoRect[0], part_->autoRect[1], part_->autoRect[2], part_->autoRect[3]};
    part_->SetAutoRect(l, t, r, b);
    // A pin on an edge stays on that edge; every pin stays on the outline,
    // clamped into the new extent.
    for (int i = 0; i < part_->pinCount; ++i) {
        // If the right edge goes from 6 to 10, a pin at 6 follows to 10 and one at 4 stays. If it
        // goes to 3 instead, with the left edge below that, the pin at 4 is pulled in to 3.
        ComponentPin& pin = part_->pins[i];
        int x = pin.x, y = pin.y;
        if (x <= old[0]) x = l;
        else if (x >= old[2]) x = r;
        else x = std::clamp(x, static_cast<int>(l), static_cast<int>(r));
        if (y <= old[1]) y = t;
        else if (y >= old[3]) y = b;
        else y = std::clamp(y, static_cast<int>(t), static_cast<int>(b));
        pin.x = static_cast<int16_t>(x);
        pin.y = static_cast<int16_t>(y);
    }
    MarkModified();
}

// ---- display -----------------------------------------------------------------------------------

std::string ComponentEditor::TreeText(const ComponentDef* part) {
    // A missing shape is shown ahead of the memo's marker, so a part gets at most one of the two
    // notes.
    std::string text = part->Name();
    if (std::strcmp(part->ShapeName(), kShapeNotFoundName) == 0 || (part->shapeLink && part->shapeLink == ShapeNotFound()))
        text += " [Needs Work]";
    else if (CompareNoCase(part->Memo(), ce::kCheckShapeMarker) == 0)
        text += std::string(" [") + ce::kCheckShapeMarker + "]";
    return text;
}

std::string ComponentEditor::TreeText(const ComponentGroup* group) {
    return group->name + " (" + std::to_string(group->TotalParts()) + ")";
}

std::string ComponentEditor::TotalText() {
    int total = 0;
    for (int i = 0; i < ComponentLibraryCount(); ++i) total += ComponentLibraryAt(i)->Count();
    return "Total Components " + std::to_string(total);
}
