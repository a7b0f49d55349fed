// The Component Editor's work on the loaded component libraries, apart from
// its window so that every command can be run and checked without one: the
// selection (one part or one group), the commands of its tool bar with their
// enable rules, the part's fields with their checks, a one-part undo history,
// moving parts between groups and libraries, and closing with the libraries
// either saved or read back from their files.
//
// The editor works on the process-wide libraries in place. Parts of open
// circuits keep pointers to definitions, so opening notes the name each part
// uses and closing links every part again by that name (a part whose name
// went shows as "Component Not Found" rather than as some other component).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/component_library.h"

struct SchematicObject;

namespace compedit {
// Tool bar commands.
constexpr int kAddPartWizard = 12310;
constexpr int kAddPart = 12311;
constexpr int kAddGroup = 12312;
constexpr int kDelete = 12313;
constexpr int kMerge = 12314;
constexpr int kCopy = 12324;
constexpr int kPaste = 12325;
constexpr int kZoomOut = 12333;
constexpr int kZoomIn = 12334;
constexpr int kSetCostAndPower = 12335;
constexpr int kOpen = 12340;
constexpr int kNew = 12341;
constexpr int kClearPalettes = 12342;
constexpr int kImportWizard = 12347;
constexpr int kTranslate = 12348;
constexpr int kInfo = 12349;
constexpr int kReplaceWithTemplate = 12351;
constexpr int kUndo = 12352;
constexpr int kRedo = 12353;
constexpr int kSort = 12354;
constexpr int kPartsList = 12355;
constexpr int kMoveParts = 1324;
constexpr int kFindComponent = 17308;

// Messages.
constexpr int kMsgNameUsed = 13621;        // "%EComponent name already used."
constexpr int kMsgPartInUse = 13622;       // "%ECan't delete a component that is used in an open circuit."
constexpr int kMsgGroupInUse = 13623;      // "%ECan't remove group if being used."
constexpr int kMsgStimNodes = 13624;       // "%EA STIM must have at least 1 node and no more than 32."
constexpr int kMsgPinNamesFixed = 13625;   // "%WThe pin names of this component may not be changed."
constexpr int kMsgSaveChanges = 13626;     // "Save changes?"
constexpr int kMsgIllegalInput = 13627;    // "%EIllegal input node."
constexpr int kMsgIllegalOutput = 13628;   // "%EIllegal output node quantity."
constexpr int kMsgClearPalettes = 13090;   // "%WThis will clear all palettes. ..."

// The memo the import wizard leaves on parts whose shape was guessed.
constexpr const char* kCheckShapeMarker = "Should check for right shape";
constexpr double kZoomLargest = 2.0;
constexpr double kZoomSmallest = 0.125;
}  // namespace compedit

void RegisterComponentEditorMessages();

// How the Sort command orders.
struct ComponentSortOptions {
    bool natural = false;         // "Alphanumeric Plus": digit runs by value
    bool withChildren = false;    // "Group And Children"
    bool partNames = true;
    bool groupNames = false;
};

class ComponentEditor {
public:
    ComponentEditor();
    ~ComponentEditor();
    ComponentEditor(const ComponentEditor&) = delete;
    ComponentEditor& operator=(const ComponentEditor&) = delete;

    // Marks the definitions open circuits use, loads the default library when
    // none is, names every root by its library's path, notes the parts'
    // links and selects the component to place (else the first root).
    void Open();
    // Ends the session: with `save` every library that has a path is kept
    // and the changed ones written; otherwise libraries made in the editor go
    // and the others are read again from their files. Then parts of open
    // circuits are linked again and the component to place chosen.
    void Close(bool save);
    // The closing question when anything changed: 6 Yes, 7 No, 2 Cancel
    // (Cancel keeps the editor open). Silent batch runs answer No.
    int AskSaveChanges() const;

    // ---- selection
    ComponentDef* SelectedPart() const { return part_; }
    ComponentGroup* SelectedGroup() const { return group_; }
    void SelectPart(ComponentDef* part);
    void SelectGroup(ComponentGroup* group);
    ComponentLibrary* SelectionLibrary() const;
    // The group the selected part is filed in, or the selected group.
    ComponentGroup* SelectionGroup() const;
    bool Writable() const;
    bool IsRootSelected() const { return group_ && !group_->parent; }
    bool Modified() const { return modified_; }
    void MarkModified();

    bool IsCommandEnabled(int command) const;

    // ---- structure
    // A new part "new_<n>" after the selected part (in its group) or in the
    // selected group; null when refused or out of memory.
    ComponentDef* AddPart();
    ComponentGroup* AddGroup(const char* name);
    // 0, or the message code shown (13622, 13623).
    int DeleteSelection();
    void Copy();
    bool HasCopy() const { return copy_ != nullptr; }
    ComponentDef* Paste();
    void ReplaceWithTemplate();
    // Open (kOpen): the library file at `path`, read unless loaded already.
    // New (kNew): a library "new<n>.cmp" of the program directory, the first
    // such file that is neither loaded nor on the disk, with a first group
    // "New Group". Its root (Open) or that group (New) is selected; the
    // library's index, or -1 when it could not be read.
    int OpenOrNewLibrary(const char* path, int command);
    void Sort(const ComponentSortOptions& options);
    // Asks first; the number of definitions whose palette was cleared.
    int ClearPalettes();
    bool PalettesCleared() const { return palettesCleared_; }

    // ---- undo of the selected part
    void PushUndo();
    void ClearUndo();
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();

    // ---- fields; each returns 0 or the message code shown
    int RenameSelection(const char* text);
    void SetShape(Shape* shape);
    void SetType(int type);
    int SetFirstCount(int value);
    int SetSecondCount(int value);
    void SetMemo(const char* text);
    void SetCost(double value);
    void SetPower(double value);
    void SetPalette(int palette);
    void SetMaskBit(uint16_t bit, bool on);
    // Takes the first usable shape when the part has none or one whose name
    // holds a "." (such shapes are parts of others); its pins are refitted.
    void FixShapeLink(ComponentDef* part);

    // The group the last Move Parts went to, offered first the next time in
    // this editing session: group ids are not kept when libraries are read again.
    int LastMoveTarget() const { return lastMoveTarget_; }
    void SetLastMoveTarget(int groupId) { lastMoveTarget_ = groupId; }

    // ---- preview zoom: drawing units per pixel
    double Zoom() const { return zoom_; }
    void ZoomIn();
    void ZoomOut();

    // ---- the preview: drawing units, pins on the grid of 8 units
    // The view origin for an area of that many pixels: the shape centred
    // where it fits, else from its left (top) edge, moved by the view offset.
    void PreviewOrigin(int areaWidth, int areaHeight, double* x, double* y) const;
    void SetViewOffset(double x, double y) { offsetX_ = x, offsetY_ = y; }
    double ViewOffsetX() const { return offsetX_; }
    double ViewOffsetY() const { return offsetY_; }
    // A drawing point rounded half away from zero to the grid.
    static int GridOf(int v);
    // The pin whose grid point lies within 4 units of the point, or -1.
    int PinAt(int x, int y) const;
    // Macros, subcircuits, expressions and constraints name their own pins.
    bool PinNamesEditable() const;
    // A named pin at a grid point (`node` makes it a hidden pin tied to that
    // node); 0 or the message code shown.
    int AddPin(const char* name, char kind, const char* node, int gx, int gy);
    void MovePin(int i, int gx, int gy);
    void ChangePin(int i, const char* name, char kind, const char* node);
    void RemovePin(int i);
    // Label offset pair 0 (orientation 0) or 1 (a quarter turn).
    void SetLabelOffset(int pair, int x, int y);

    // ---- moving
    // A copy of the definition filed after `after` (in its group) or at the
    // end of `into`'s library in `into`; null out of memory.
    ComponentDef* CopyPartTo(const ComponentDef& definition, ComponentDef* after, ComponentGroup* into);
    // Files the parts in `target`: within a library relinked at its end, from
    // another library copied there and deleted from their own.
    void MoveParts(const std::vector<ComponentDef*>& parts, ComponentGroup* target);
    // A copy of `group` (its name, its subgroups and every definition filed
    // under them) as a child of `parent` at `position` (-1 appends), with
    // group ids free in the target library. Null when too deep or out of memory.
    ComponentGroup* CopyGroupTree(ComponentGroup* parent, int position, const ComponentGroup& group);
    // A record of the tree dropped on another: a copy (Ctrl held) or a move,
    // into the target group or after the target. What is moved or copied
    // becomes the selection. False when refused (the caller beeps): a drop on
    // itself or inside its own branch, or into a library that cannot be
    // written. Parts of a read-only library, and parts open circuits use,
    // are copied rather than moved out of their library.
    struct TreeRecord {
        ComponentDef* part = nullptr;
        ComponentGroup* group = nullptr;
    };
    bool DropInTree(TreeRecord dragged, TreeRecord target, bool copy, bool into);
    // "Copy " or "Move ", the dragged item's name, " Into " or " After " and
    // the target's name: the status line while dragging.
    static std::string DropText(TreeRecord dragged, TreeRecord target, bool copy, bool into);

    // Merge: the groups and parts of another library file join the selected
    // library, groups of the same name merging; parts whose name the library
    // already holds are left out. 0 or the read's result code; the counts of
    // parts added and left out.
    int MergeLibraryFile(const char* path, int* added, int* skipped);

    // ---- the pins of a pin delay (PINDLY)
    // Path: an input pin at the grid point and its output one unit below;
    // Enable ('e') or Reference ('r'): one pin. 0 or the message code shown.
    int AddPindlyPins(char kind, const char* input, const char* output, int gx, int gy);
    // Renames pin i, or both pins of its input/output pair (`output` names
    // the output pin); an enable or reference pin may change its kind.
    void ChangePindlyPin(int i, const char* input, const char* output, char kind);
    // Deletes pin i, or both pins of its pair.
    void RemovePindlyPin(int i);

    // ---- the automatic box of the preview
    // The handle of the box under a drawing point (0 to 7: corners left-top,
    // right-top, right-bottom, left-bottom, then the middles of the top,
    // right, bottom and left edges), or -1; `slack` drawing units around it.
    int AutoBoxHandleAt(int x, int y, int slack) const;
    // Moves that handle to a grid point; the box stays normalised and at
    // least one unit wide and high, and the pins keep to its outline.
    void ResizeAutoBox(int handle, int gx, int gy);

    // ---- display
    // What the status line tells about a tree record: a part "caption:
    // Shape=shape", a group "Group=name", a library root "File=path".
    static std::string TreeHint(TreeRecord record);
    static std::string TreeText(const ComponentDef* part);
    static std::string TreeText(const ComponentGroup* group);
    // "Total Components " and the number of definitions in all libraries.
    static std::string TotalText();

private:
    struct PartLink {
        SchematicObject* part;
        std::string name;
    };
    void RememberPartLinks();
    void RelinkParts();
    void NoteChange(ComponentLibrary* library);

    ComponentDef* part_ = nullptr;
    ComponentGroup* group_ = nullptr;
    bool modified_ = false;
    bool palettesCleared_ = false;
    double zoom_ = 0.5;
    int lastMoveTarget_ = -1;
    double offsetX_ = 0, offsetY_ = 0;
    std::string savedName_;
    std::vector<std::unique_ptr<ComponentDef>> undo_;
    int undoPosition_ = -1;  // the snapshot last pushed or moved to
    std::unique_ptr<ComponentDef> copy_;
    std::vector<PartLink> links_;
};

// The editor while it is open, else null.
ComponentEditor* OpenComponentEditor();
bool IsComponentEditorOpen();
void SetOpenComponentEditor(ComponentEditor* editor);
