// The editing commands of the schematic view: modes, Cut, Copy, Paste, Clear
// and Select All of schematic objects, the Edit > Box commands, Rubberbanding,
// the view switches and placing a part from the Component menu.
#include <algorithm>
#include <functional>
#include <string>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "document/nodes.h"
#include "document/pages.h"
#include "document/parts.h"
#include "library/compeditdlg.h"
#include "library/compfind.h"
#include "library/component_library.h"
#include "platform/keys.h"
#include "schematic/attrdlg_change.h"
#include "schematic/boxdlgs.h"
#include "schematic/boxops.h"
#include "schematic/cirview.h"
#include "schematic/flagdlg.h"
#include "schematic/graphics.h"
#include "schematic/makemacro.h"
#include "schematic/move.h"
#include "schematic/runvalues.h"
#include "schematic/viewcmds.h"
#include "schematic/wires.h"
#include "shell/mainbuttons.h"
#include "shell/modes.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"

namespace {

// True while an analysis is active (activeAnalysis is not -1) and Dynamic mode is off, so editing
// stays open during Dynamic. The commands below ask this before they change the circuit, beside
// menuLock, which is a separate condition.
bool vc_AnalysisHolds() {
    const RunStateValues& run = RunState();
    return run.activeAnalysis != -1 && !run.dynamicMode;
}

struct vc_Mode {
    int id;
    const char* text;
};
// Read twice: InstallComponentMenu makes the Mode menu from it and vc_IsCircuitMode routes its ids
// to SetMode, so a new row gets both a menu item and its handling.
const vc_Mode kVcModes[] = {{schcmd::ModeSelect, "&Select\tCtrl+E"},  {schcmd::ModeComponent, "&Component\tCtrl+D"},
                            {schcmd::ModeText, "&Text\tCtrl+T"},      {schcmd::ModeWire, "&Wire\tCtrl+W"},
                            {schcmd::ModeWireD, "Wire&D"},            {schcmd::ModePicture, "Pict&ure"},
                            {schcmd::ModeFlag, "&Flag"},              {schcmd::ModeInfo, "&Info\tCtrl+I"},
                            {schcmd::ModeHelp, "&Help\tCtrl+H"},
                            {schcmd::ModePathsToEnd, "Point to &End Paths"},
                            {schcmd::ModePathsPointToPoint, "Point to &Point Paths"}};

// The modes a schematic serves: the list above and the figures drawn with a
// press and a drag. Polygons belong to the plot windows: a schematic keeps
// no point lists.
bool vc_IsCircuitMode(int id) {
    for (const vc_Mode& m : kVcModes)
        if (id == m.id) return true;
    return IsDrawingMode(id) && FigureKindOfMode(id) != kFigurePolygon;
}

// Options > View: the display switches and the grid types.
struct vc_ViewItem {
    // The command id; for the grid rows it is also the value kept in the document's gridType.
    int id;
    const char* text;
    int32_t flag;  // the display flag bit; 0 for Border, Title and the grids
};
// These four need more than flipping a flag bit: Border and Title are fields of the title block,
// the cross hair has to be erased first, and the node values can be greyed.
constexpr int kVcBorder = 17406, kVcTitle = 17407, kVcCrossHair = 17408, kVcNodeValues = 17404;
// An inclusive range. Its first id is "No Grid", the value gridType falls back to when the grid
// that shows is chosen again.
constexpr int kVcFirstGrid = 17421, kVcLastGrid = 17425;
// The rows stand in menu order. InstallComponentMenu puts a separator before the first grid and
// the entries for currents, powers and conditions after the node voltages.
const vc_ViewItem kVcViewItems[] = {
    {17400, "&Attribute Text", kShowAttributeText}, {17402, "&Grid Text", kShowGridText},
    {17403, "&Node Numbers", kShowNodeNumbers},     {kVcNodeValues, "Node &Voltages / States", kShowNodeValues},
    {17405, "P&in Connections", kShowPinConnections}, {kVcCrossHair, "Cross-&hair Cursor", kShowCrossHair},
    {kVcBorder, "&Border", 0},                      {kVcTitle, "&Title", 0},
    {17421, "No Grid", 0},                          {17422, "Grid", 0},
    {17423, "Grid Bold 5", 0},                      {17424, "Grid Bold 6", 0},
    {17425, "Grid Bold User", 0}};

// Null tells that an id is no view switch; OnEditCommand and OnUpdateEditCommand use that as their
// test. The pointer leads into a constant table and stays valid.
const vc_ViewItem* vc_ViewItemOf(int id) {
    for (const vc_ViewItem& item : kVcViewItems)
        if (item.id == id) return &item;
    return nullptr;
}

// ---- the Component menu ---------------------------------------------------------------------

int& vc_NextComponentCommand() {
    // The first id not yet given out. It comes back by reference, so filling a menu level raises
    // it and a rebuild sets it back; OnEditCommand takes it as the end of the valid id range.
    static int next = kCmdFirstComponent;
    return next;
}

void vc_FillGroup(platform::Menu& popup, ComponentLibrary* library, ComponentGroup* group);

// One level: the child groups as pop-ups (filled when they open), then the
// definitions filed directly here, 25 to a column.
void vc_FillGroup(platform::Menu& popup, ComponentLibrary* library, ComponentGroup* group) {
    // Counts the groups really added, so that the separator further down has something above it.
    int groups = 0;
    for (const auto& child : group->children) {
        // A group without a name is left out together with everything filed below it.
        if (child->name.empty()) continue;
        platform::Menu& sub = popup.AddPopup(child->name);
        // The handler keeps this bare pointer while the parent group owns the child, so both the
        // group and the library must still exist when the pop-up opens.
        ComponentGroup* node = child.get();
        sub.SetAboutToShow([library, node](platform::Menu& menu) {
            // Without this a second opening would list everything twice. Each opening takes new
            // ids: with the counter at n, a level of three definitions gets n to n+2, and on
            // reopening n+3 to n+5, which replace the old ids in the definitions.
            menu.Clear();
            vc_FillGroup(menu, library, node);
        });
        ++groups;
    }
    bool first = true;
    // Definitions filed at the top level carry the group id -1, so the root, which has no parent,
    // is looked up by -1 and not by its own id.
    const int groupId = group->parent ? group->id : -1;
    // The pool is one list for the whole library. Each level walks all of it and picks its own
    // definitions, which therefore appear in pool order.
    for (PoolItem* item = library->pool.first; item; item = item->next) {
        auto* definition = static_cast<ComponentDef*>(item);
        // Definitions of type 14 get no item, and so no command id.
        if (definition->groupId != groupId || definition->type == 14) continue;
        if (groups > 0 && first) popup.AddSeparator();
        first = false;
        const int id = vc_NextComponentCommand()++;
        // Links the item back to its definition: vc_DefinitionOfCommand finds the part to place
        // through this field.
        definition->menuCommandId = id;
        popup.AddItem(id, definition->Name());
        // A definition of type 0 or without a shape is still listed, but greyed.
        if (definition->type == 0 || !definition->shapeLink) popup.EnableItem(id, false);
    }
}

void vc_RebuildComponentMenu(platform::Menu& menu) {
    menu.Clear();
    // All ids go back to 0 before the counter restarts. An id left from the last opening would
    // otherwise be given out again, and vc_DefinitionOfCommand, which returns the first match,
    // could place the wrong part.
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (PoolItem* item = ComponentLibraryAt(i)->pool.first; item; item = item->next)
            static_cast<ComponentDef*>(item)->menuCommandId = 0;
    vc_NextComponentCommand() = kCmdFirstComponent;
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        // Fills the top level alone; the pop-ups below fill when they open. The groups of several
        // libraries follow one another in the same menu.
        vc_FillGroup(menu, library, &library->root);
    }
    AppendRecentComponents(menu);
    const bool idle = !vc_AnalysisHolds();
    // Goes by position because the group pop-ups are added by name, without a command id, and must
    // be greyed during an analysis too.
    for (int pos = 0; pos < menu.ItemCount(); ++pos) menu.EnableAt(pos, idle);
}

// Finds just the definitions whose menu level was filled since the last rebuild. An id of 0 marks
// a definition without an item, so callers must not ask for 0: it would match the first of those.
ComponentDef* vc_DefinitionOfCommand(int id) {
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (PoolItem* item = ComponentLibraryAt(i)->pool.first; item; item = item->next)
            if (static_cast<ComponentDef*>(item)->menuCommandId == id) return static_cast<ComponentDef*>(item);
    return nullptr;
}

}  // namespace

// Can be called again without doubling entries: each block first looks for one of its own commands
// in the menu, and the two handlers of the Component menu are simply set anew.
void InstallComponentMenu() {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    // By title: while an analysis window is open the bar holds its menus in
    // place of the Component menu, and the others stand elsewhere.
    platform::Menu* component = main->MainMenu().FindPopup("Component");
    if (component) {
        component->SetAboutToShow([](platform::Menu& menu) { vc_RebuildComponentMenu(menu); });
        // The component under the highlight shows in the preview popup; any
        // other item, or the menu closing, closes it. The popup never takes
        // the keyboard, so the arrows keep walking the menu.
        component->SetHighlightHandler([](int id) {
            // An id of 0 stands for no highlighted item and must not reach the search, where 0
            // matches definitions that have no item.
            ComponentDef* definition = id ? vc_DefinitionOfCommand(id) : nullptr;
            // Recent entries have ids of their own, not the menuCommandId of a definition; the
            // distance from kFirstRecent is the slot.
            if (!definition && id >= compfind::kFirstRecent && id < compfind::kFirstRecent + 10)
                definition = GetRecentComponent(id - compfind::kFirstRecent);
            SetPreviewComponent(definition, false);
        });
    }
    // Options > Mode: the mouse modes of schematics.
    platform::Menu* options = main->MainMenu().FindPopup("Options");
    // ModeSelect stands for the whole submenu: if it is there, the other modes were added with it.
    if (options && !options->HasItem(schcmd::ModeSelect)) {
        platform::Menu& modes = options->AddPopup("&Mode");
        for (const vc_Mode& m : kVcModes) modes.AddItem(m.id, m.text);
    }
    // Rubberbanding is a switch of the program's, beside its other options.
    if (options && !options->HasItem(schcmd::Rubberbanding))
        options->AddItem(schcmd::Rubberbanding, "Rubberba&nding\tCtrl+Shift+R");
    if (options && !options->HasItem(kVcBorder)) {
        platform::Menu& view = options->AddPopup("&View");
        for (const vc_ViewItem& item : kVcViewItems) {
            if (item.id == kVcFirstGrid) view.AddSeparator();
            view.AddItem(item.id, item.text);
            // The run's values beside the node voltages: currents, powers and
            // device conditions.
            if (item.id == kVcNodeValues) {
                // These three are not rows of kVcViewItems, so vc_ViewItemOf does not know them
                // and ApplyViewCommand does not switch them.
                view.AddItem(kCmdShowCurrent, "&Current");
                view.AddItem(kCmdShowPower, "&Power");
                view.AddItem(kCmdShowCondition, "C&ondition");
            }
        }
    }
    // RotateBox stands for everything added below; an entry put in this block appears only where
    // RotateBox was missing.
    if (platform::Menu* edit = main->MainMenu().FindPopup("Edit"); edit && !edit->HasItem(schcmd::RotateBox)) {
        edit->AddSeparator();
        platform::Menu& box = edit->AddPopup("&Box");
        box.AddItem(schcmd::StepBox, "&Step Box...");
        box.AddItem(schcmd::MirrorBox, "&Mirror Box...");
        box.AddItem(schcmd::RotateBox, "&Rotate\tCtrl+R");
        box.AddItem(schcmd::FlipX, "Flip &X");
        box.AddItem(schcmd::FlipY, "Flip &Y");
        box.AddItem(kCmdMakeMacro, "Make &Macro...\tCtrl+M");
        edit->AddItem(schcmd::ClearCutWire, "Clear Cut &Wire\tCtrl+Del");
        edit->AddItem(schcmd::MoveText, "Move Te&xt\tCtrl+B");
        edit->AddItem(flagdlg::kGoToFlag, "&Go To Flag...");
        platform::Menu& change = edit->AddPopup("C&hange");
        change.AddItem(flagdlg::kColor, "&Color...");
        change.AddItem(flagdlg::kFont, "&Font...");
        change.AddItem(changeattr::Command, "&Attributes...\tCtrl+Shift+A");
        change.AddItem(alignattr::Command, "Align &Display Properties...");
        change.AddItem(schcmd::RenameComponents, "&Rename Components...");
        change.AddItem(schcmd::RenameDefines, "Rename D&efines");
        change.AddItem(schcmd::ResetNodePositions, "Reset &Node Positions");
        change.AddItem(viewcmd::Properties, "&Properties...\tF10");
        change.AddItem(15679, "&Graphic Object Properties");
    }
}

namespace {

// The palette buttons of the main tool bar: components counted in library
// order, placed in the active schematic.
class vc_PaletteComponents final : public shell::PaletteComponentsPort {
public:
    // Returning from inside both loops lets a false from the visitor end the walk over all
    // libraries, not just the current one. The order is that of At, so the count of earlier visits
    // is the position PlaceComponent expects.
    void ForEachComponentName(const std::function<bool(const char*)>& visit) override {
        for (int i = 0; i < ComponentLibraryCount(); ++i)
            for (PoolItem* item = ComponentLibraryAt(i)->pool.first; item; item = item->next)
                if (!visit(static_cast<ComponentDef*>(item)->Name())) return;
    }
    void ForEachComponentWithPalette(const std::function<bool(const char*, int)>& visit) override {
        for (int i = 0; i < ComponentLibraryCount(); ++i)
            for (PoolItem* item = ComponentLibraryAt(i)->pool.first; item; item = item->next) {
                const auto* definition = static_cast<ComponentDef*>(item);
                // Only the palette bits of the mask are passed on; the visitor does not see the
                // definition's other flags.
                if (!visit(definition->Name(), definition->mask & kDefPaletteMask)) return;
            }
    }
    // A position outside the libraries gives an empty caption.
    std::string ComponentCaption(int position) override {
        char caption[300];
        ComponentDef* definition = At(position);
        return definition ? GetComponentCaption(definition, caption, sizeof caption) : std::string();
    }
    bool PlaceComponent(int position) override {
        ComponentDef* definition = At(position);
        // Gives null when the active view is not a schematic; the call then fails below, before
        // the current component or the mode has changed.
        auto* view = dynamic_cast<CCirView*>(GetActiveView());
        if (!definition || !view) return false;
        // The part is chosen before the mode changes, so the view enters Component mode with the
        // new part as the current one. PlaceComponentByCommand keeps the same order.
        SetCurrentComponent(definition);
        view->SetMode(schcmd::ModeComponent);
        view->SetFocus();
        return true;
    }
    void CommitInPlaceEdit() override {
        if (auto* view = dynamic_cast<CCirView*>(GetActiveView())) view->InPlaceEdit().CommitIfOpen();
    }
    std::string BrowseComponent(platform::Window* parent, const std::string& text) override {
        const ComponentDef* chosen = RunFindComponentDialog(parent, false, text.c_str());
        // An empty name tells the caller that the dialog gave back no component.
        return chosen ? std::string(chosen->Name()) : std::string();
    }

private:
    // Counts down through the libraries in turn. With three components in the first library,
    // position 4 has fallen to 1 when the second library starts, so its second component is
    // returned. A negative position or one past the last component gives null.
    static ComponentDef* At(int position) {
        if (position < 0) return nullptr;
        for (int i = 0; i < ComponentLibraryCount(); ++i)
            for (PoolItem* item = ComponentLibraryAt(i)->pool.first; item; item = item->next)
                if (position-- == 0) return static_cast<ComponentDef*>(item);
        return nullptr;
    }
};

}  // namespace

void InstallPaletteButtonComponents() {
    // Static, because its address is handed over and must stay valid after this function returns.
    static vc_PaletteComponents components;
    shell::InstallPaletteComponents(&components);
}

bool PlaceComponentByCommand(CCirView* view, int id) {
    ComponentDef* definition = vc_DefinitionOfCommand(id);
    if (!definition) return false;
    SetCurrentComponent(definition);
    // Without a view the component still becomes the current one; no mode is changed.
    if (view) view->SetMode(schcmd::ModeComponent);
    return true;
}

// ---- the view's commands ----------------------------------------------------------------------

void CCirView::Cut(int) {
    // Copy has to run first, since Clear deletes what it would copy. While an analysis holds the
    // circuit Clear returns early, so Cut then does no more than Copy.
    Copy();
    Clear();
}

// Has neither an analysis check nor an undo step, as the clipboard is filled without changing the
// circuit.
void CCirView::Copy() {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return;
    TransferObjects(doc, 0, 0, 0, xfer::kCopyToClipboard, kObjectSelected);
}

// Works in a fixed order: find the corner of the clipboard's contents, save the undo state, drop
// the old selection and box, then transfer with an offset and report the change. With an empty
// clipboard or a held circuit it returns before the undo state is saved.
void CCirView::Paste() {
    CCirDoc* doc = GetCirDoc();
    SchematicClipboard& clip = SchematicClipboardLists();
    if (!doc || vc_AnalysisHolds() || (clip.objects.count == 0 && clip.gridTexts.count == 0)) return;
    // The clipboard's top-left corner goes to the insertion point.
    int mx = 30000, my = 30000;
    for (PoolItem* p = clip.objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        // A component counts by its first point alone. Other objects can be drawn in either
        // direction, so the smaller end counts: a line from x 120 to x 60 has its left edge at 60.
        mx = std::min({mx, o->x1, o->IsComponent() ? o->x1 : o->x2});
        my = std::min({my, o->y1, o->IsComponent() ? o->y1 : o->y2});
    }
    for (PoolItem* p = clip.gridTexts.first; p; p = p->next) {
        mx = std::min(mx, static_cast<GridTextObject*>(p)->x);
        my = std::min(my, static_cast<GridTextObject*>(p)->y);
    }
    // Saved before the selection changes, so the undo state holds the circuit as it was before
    // Paste touched it.
    SaveUndoState(doc, "Paste");
    // The 0 deselects, where SelectAll passes 1.
    doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
    doc->ClearBox();
    // With the clipboard's corner at (60,40) and the insertion point at (200,100) the offset is
    // (140,60): an object at (60,40) lands on (200,100) and one at (90,50) on (230,110).
    TransferObjects(doc, insertionPoint.x - mx, insertionPoint.y - my, 0, xfer::kPasteFromClipboard, kObjectSelected);
    doc->OnObjectsChanged();
    MarkRewireNeeded(doc);
    AfterEdit();
}

void CCirView::Clear() {
    CCirDoc* doc = GetCirDoc();
    // With nothing selected it returns here, so no empty step gets into the undo list.
    if (!doc || vc_AnalysisHolds() || doc->CountSelected(kSelectObjects | kSelectGridTexts, nullptr) == 0) return;
    // Told before the delete, while the selected objects still exist.
    DynamicRerun().SelectionClearing(*doc);
    SaveUndoState(doc, "Clear");
    TransferObjects(doc, 0, 0, 0, xfer::kDeleteSelected, kObjectSelected);
    doc->ClearBox();
    doc->OnObjectsChanged();
    MarkRewireNeeded(doc);
    // Comes after the delete, so that the removed parts no longer count.
    doc->RecountPartNumbers();
    AfterEdit();
}

// Moves text in either direction. With the focus in a text editor its selected text goes to the
// schematic at the insertion point; otherwise the selected grid texts go to the end of the text
// page. In both cases the active pane then turns to the page that received the text.
void CCirView::MoveText() {
    CCirDoc* doc = GetCirDoc();
    if (!doc || vc_AnalysisHolds()) return;
    // The texts move as they are: no Dynamic re-run halfway.
    RunStateValues& run = RunState();
    const bool dynamic = run.dynamicMode;
    // The analysis check has to stand above this line: with dynamicMode off and an analysis
    // active, vc_AnalysisHolds would answer true.
    run.dynamicMode = false;
    if (CTxtEditWnd* focused = GetFocusedTextEditor()) {
        // Stays -1 when no page of this document holds the focused editor.
        int page = -1;
        for (int i = 0; i < doc->PageCount(); ++i)
            if (doc->Page(i)->editor == focused) page = i;
        if (MoveSelectedTextToSchematic(doc, page, SchPoint{insertionPoint.x, insertionPoint.y})) {
            const int pane = ActivePane();
            const int schematic = EditPage(doc);
            // The page changes only if there is an active pane and it does not show the schematic
            // page already.
            if (pane >= 0 && schematic >= 0 && doc->paneCurrentPage[pane] != schematic) {
                doc->paneCurrentPage[pane] = schematic;
                doc->SetActivePage(schematic);
                LayoutPaneBars();
            }
            SetFocus();
            MarkRewireNeeded(doc);
            AfterEdit();
        }
    } else {
        const int textPage = doc->GetTextPageIndex();
        // The texts' place is where they come back to.
        PoolItem* last = nullptr;
        if (doc->CountSelected(kSelectGridTexts, &last) > 0 && last) {
            const auto* t = static_cast<const GridTextObject*>(last);
            insertionPoint = platform::Point{t->x, t->y};
        }
        if (PasteTextAtEnd(doc, textPage, true)) {
            MarkRewireNeeded(doc);
            AfterEdit();
            // A text page without an editor has received the text all the same; the pane just does
            // not turn to it.
            if (CTxtEditWnd* editor = doc->Page(textPage)->editor) {
                const int pane = ActivePane();
                if (pane >= 0) {
                    doc->paneCurrentPage[pane] = textPage;
                    doc->SetActivePage(textPage);
                    LayoutPaneBars();
                }
                TextEditor().Focus(editor);
            }
        }
    }
    // Every branch has to come through here, or Dynamic mode would stay switched off; do not
    // return between the switch-off and this line.
    run.dynamicMode = dynamic;
}

void CCirView::SelectAll() {
    CCirDoc* doc = GetCirDoc();
    // Can be negative, which is why the pane is tested before it indexes paneCurrentPage.
    const int pane = ActivePane();
    // A text page's editor selects its own text.
    if (!doc || GetFocusedTextEditor() || pane < 0 || doc->PageKind(doc->paneCurrentPage[pane]) != kPageSchematic)
        return;
    doc->SelectObjects(kSelectObjects | kSelectGridTexts, 1);
    Redraw(0x8);
}

// False means that the id is no view switch or that there is no document; the caller can then
// treat the command as not handled.
bool CCirView::ApplyViewCommand(int id) {
    CCirDoc* doc = GetCirDoc();
    const vc_ViewItem* item = vc_ViewItemOf(id);
    if (!doc || !item) return false;
    if (id == kVcCrossHair) {
        // This branch returns without the Invalidate the other switches end with, so the lines on
        // the screen must be taken off here, before the flag flips.
        EraseCrossHair(*this, crossHair_);
        doc->displayFlags ^= kShowCrossHair;
        RenumberNodesIfChanged(doc, 0);
        doc->MarkDirty();
        if (!GetFocusedTextEditor()) SetFocus();
        return true;
    }
    if (id == kVcBorder) {
        doc->titleBlock.border = !doc->titleBlock.border;
    } else if (id == kVcTitle) {
        doc->titleBlock.show = !doc->titleBlock.show;
    } else if (id >= kVcFirstGrid && id <= kVcLastGrid) {
        // Choosing the grid that shows takes it away.
        doc->gridType = doc->gridType == id ? kVcFirstGrid : id;
    } else {
        // Flips one bit and leaves the other display flags alone.
        doc->displayFlags ^= item->flag;
    }
    RenumberNodesIfChanged(doc, 0);
    Invalidate();
    doc->MarkDirty();
    return true;
}

// Returns the chosen command id without carrying it out; OnEditCommand applies it and takes 0 as
// no choice.
int CCirView::ShowGridMenu(platform::Point screen) {
    const CCirDoc* doc = GetCirDoc();
    if (!doc) return 0;
    platform::Menu menu;
    menu.AddItem(17421, "No Grids");
    menu.AddItem(17422, "Grids");
    menu.AddItem(17423, "Bold Grids 5");
    menu.AddItem(17424, "Bold Grids 6");
    menu.AddItem(kVcLastGrid, "Bold Grids User (" + std::to_string(doc->userGrid) + ")");
    for (int id = kVcFirstGrid; id <= kVcLastGrid; ++id) menu.CheckItem(id, doc->gridType == id);
    return menu.TrackPopup(screen);
}

// The grid menu's choice goes back as a command id, the flag menu gives 0, and all other buttons
// are left to the base view.
int CCirView::OnToolDropDown(int command, platform::Point screen) {
    if (command == flagdlg::kGoToFlag) {
        ShowFlagMenu(this, screen);
        return 0;
    }
    if (command == schcmd::GridButton) return ShowGridMenu(screen);
    return CCTView::OnToolDropDown(command, screen);
}

// True means that the command belongs to this view, even if a condition kept it from doing
// anything; false lets others have it. Id ranges and tables are tested first, single commands in
// the switch after them.
bool CCirView::OnEditCommand(int id) {
    CCirDoc* doc = GetCirDoc();
    if (!doc) return false;
    // The upper end moves with the menu: ids from the counter on have not been given out since the
    // last rebuild.
    if (id >= kCmdFirstComponent && id < vc_NextComponentCommand()) return PlaceComponentByCommand(this, id);
    if (id >= compfind::kFirstRecent && id < compfind::kFirstRecent + compfind::kRecentSlots) {
        // An entry whose component went does nothing.
        if (ChooseRecentComponent(id - compfind::kFirstRecent)) SetMode(schcmd::ModeComponent);
        return true;
    }
    if (vc_IsCircuitMode(id)) {
        // A key reaches a mode the menu greys now (Info while a run holds
        // the circuit): it changes nothing.
        platform::CommandState state(id, false);
        // Asks the same rules that grey the menu item, so a key and the menu cannot disagree.
        OnUpdateEditCommand(state);
        if (state.Enabled()) SetMode(id);
        return true;
    }
    // The common end of the box commands: AfterEdit runs whatever count or result the operation
    // gave.
    auto box = [&](int result) {
        (void)result;
        AfterEdit();
        return true;
    };
    if (vc_ViewItemOf(id)) return ApplyViewCommand(id);
    if (id == schcmd::GridButton) {
        // The pop-up opens under the bar's Grid button; without one, none opens.
        const platform::Rect button = frame ? frame->LocalToolButtonRect(id) : platform::Rect{};
        if (button.IsEmpty()) return true;
        if (const int chosen = ShowGridMenu(frame->ClientToScreen(platform::Point{button.left, button.bottom})))
            ApplyViewCommand(chosen);
        return true;
    }
    if (id >= flagdlg::kFlagMenuFirst && id < flagdlg::kFlagMenuFirst + flagdlg::kFlagMenuLimit)
        return GoToFlagItem(this, id, ActivePane());
    switch (id) {
    case kCmdAddPage:
        if (!vc_AnalysisHolds() && !RunState().menuLock) doc->InsertPage(doc->PageCount(), kPageSchematic, nullptr, 1);
        return true;
    case kCmdDeletePage:
        // The page count is tested before DeletePagesCommand runs, so a circuit keeps its last
        // page. The pane bars are laid out again only if the command reports a deletion.
        if (!vc_AnalysisHolds() && !RunState().menuLock && doc->PageCount() > 1 && DeletePagesCommand(doc))
            LayoutPaneBars();
        return true;
    case schcmd::RenameComponents:
        if (!vc_AnalysisHolds() && !RunState().menuLock && RenameComponents(doc)) {
            // Renamed parts can change what a .TIE statement joins.
            RenumberNodesIfChanged(doc, 0);
            Invalidate();
        }
        return true;
    case schcmd::RenameDefines:
        if (!vc_AnalysisHolds() && !RunState().menuLock) {
            // A collision is with a connected node's name, so the names must be current.
            if (doc->needsNumbering) RenumberNodesIfChanged(doc, 1);
            // Comparing the undo position before and after tells whether SaveUndoState really
            // added an entry. Only then may PopUndo run below; otherwise it would take away an
            // older step of the user's.
            const UndoEntry* previous = doc->currentUndo;
            SaveUndoState(doc, "Rename Defines");
            const bool saved = doc->currentUndo != previous;
            if (RenameCollidingDefines(doc) > 0)
                Invalidate();
            else if (saved)
                doc->PopUndo(false);  // nothing collided: no step to undo
        }
        return true;
    case schcmd::ResetNodePositions:
        if (!vc_AnalysisHolds() && !RunState().menuLock && ResetNodePositions(*doc)) {
            // Offsets are kept in the circuit file.
            doc->MarkDirty();
            Redraw(56);
        }
        return true;
    case schcmd::StepBox: {
        platform::Rect r;
        if (vc_AnalysisHolds() || !GetBoxOrSelectionRect(doc, &r)) return true;
        // The rectangle shows as the box region while the counts are chosen.
        doc->selectBox = r;
        Redraw(0x8);
        // The dialog edits the shared StepBoxChoice, and StepBox then reads the counts from it. A
        // result other than 1 leaves the circuit as it is.
        CStepBox dialog(StepBoxChoice(), this);
        if (dialog.DoModal() != 1) return true;
        return box(StepBox(doc, StepBoxChoice()));
    }
    case schcmd::MirrorBox: {
        platform::Rect r;
        if (vc_AnalysisHolds() || !GetBoxOrSelectionRect(doc, &r)) return true;
        CMirrorBox dialog(MirrorBoxChoice(), this);
        if (dialog.DoModal() != 1) return true;
        return box(MirrorBox(doc, MirrorBoxChoice()));
    }
    case schcmd::RotateBox: return box(RotateBox(doc));
    case schcmd::FlipX: return box(FlipBox(doc, false));
    case schcmd::FlipY: return box(FlipBox(doc, true));
    case schcmd::ClearCutWire: return box(ClearCutWire(doc));
    case kCmdMakeMacro:
        if (!vc_AnalysisHolds()) MakeMacroFromBox(this);
        return true;
    case schcmd::Rubberbanding: Prefs().rubberBanding = Prefs().rubberBanding ? 0 : 1; return true;
    case schcmd::MoveText: MoveText(); return true;
    case flagdlg::kGoToFlag: GoToFlag(this); return true;
    case flagdlg::kColor:
        if (GetFocusedTextEditor()) return false;
        ChangeSelectionColor(this);
        return true;
    case flagdlg::kFont:
        if (GetFocusedTextEditor()) return false;
        ChangeSelectionFont(this);
        return true;
    case schcmd::Space:
        // In these two mouse states Space turns what is being moved. Otherwise it switches between
        // Select and the mode before it; a previousModeCommand of 0 means there is none, and the
        // view stays in Select.
        if (mouseState == 1 || mouseState == 2) {
            RotateMoving();
        } else {
            SetMode(doc->modeCommand == schcmd::ModeSelect && doc->previousModeCommand ? doc->previousModeCommand
                                                                                       : schcmd::ModeSelect);
        }
        return true;
    default: return false;
    }
}

// The counterpart of OnEditCommand: true when the state was set here, false to leave the command
// to others. A condition changed in one usually has to change in the other as well.
bool CCirView::OnUpdateEditCommand(platform::CommandState& state) {
    const CCirDoc* doc = GetCirDoc();
    if (!doc) return false;
    const int id = state.Id();
    // Graphics (its popup is the base view's) is greyed by the same rules.
    if (vc_IsCircuitMode(id) || id == viewcmd::ModeGraphics) {
        const RunStateValues& run = RunState();
        shell::ModeUpdateContext context;
        context.menuLock = run.menuLock != nullptr;
        context.circuitView = true;
        context.analysisActive = run.activeAnalysis != -1;
        context.dynamicMode = run.dynamicMode;
        // A paused run does not count as computing, and neither does Dynamic mode.
        context.computing = run.running && !run.paused && !run.dynamicMode;
        context.fromMenu = state.FromMenu();
        context.bar = &doc->localToolBar;
        // A circuit that has not chosen a mode is selecting.
        context.currentMode = doc->modeCommand ? doc->modeCommand : schcmd::ModeSelect;
        const shell::ModeUpdate update = shell::UpdateModeCommand(context, id);
        state.Enable(update.enabled);
        state.Check(update.checked);
        return true;
    }
    if (const vc_ViewItem* item = vc_ViewItemOf(id)) {
        // Border, Title and the grids have the flag 0, so this gives false for them and the next
        // lines read their real state from the document.
        bool on = (doc->displayFlags & item->flag) != 0;
        if (id == kVcBorder) on = doc->titleBlock.border != 0;
        if (id == kVcTitle) on = doc->titleBlock.show != 0;
        if (id >= kVcFirstGrid && id <= kVcLastGrid) on = doc->gridType == id;
        state.Check(on);
        // Node voltages need an active analysis; the other switches can be used at any time.
        state.Enable(id != kVcNodeValues || RunState().activeAnalysis != -1);
        if (id == kVcLastGrid) state.SetText("Bold Grids User (" + std::to_string(doc->userGrid) + ")");
        return true;
    }
    if (id == schcmd::GridButton) {
        // The button shows as pressed for every grid type but "No Grid".
        state.Check(doc->gridType != kVcFirstGrid);
        return true;
    }
    // CountSelected is not a const method, hence the cast; it is called here for the count alone.
    const int selected = const_cast<CCirDoc*>(doc)->CountSelected(kSelectObjects | kSelectGridTexts, nullptr);
    const bool textFocused = TextModeEditor() != nullptr;
    switch (id) {
    case schcmd::StepBox:
    case schcmd::MirrorBox:
    case schcmd::RotateBox:
    case schcmd::FlipX:
    case schcmd::FlipY: {
        const int objects = const_cast<CCirDoc*>(doc)->CountSelected(kSelectObjects, nullptr);
        // A left edge of -1 means there is no box. With a box one selected object or text is
        // enough; without one exactly one object must be selected. One part and two texts without
        // a box enable the commands, two parts do not.
        state.Enable(!textFocused && !vc_AnalysisHolds() &&
                     ((doc->selectBox.left != -1 && selected > 0) || (doc->selectBox.left == -1 && objects == 1)));
        return true;
    }
    case schcmd::ClearCutWire: state.Enable(!textFocused && !vc_AnalysisHolds() && selected > 0); return true;
    case kCmdMakeMacro:
        state.Enable(!textFocused && !vc_AnalysisHolds() && doc->selectBox.left != -1 && selected > 0);
        return true;
    case schcmd::MoveText:
        state.Enable(!vc_AnalysisHolds() && doc->GetTextPageIndex() >= 0 &&
                     (textFocused || const_cast<CCirDoc*>(doc)->CountSelected(kSelectGridTexts, nullptr) > 0));
        return true;
    case kCmdAddPage:
    case kCmdDeletePage:
    case schcmd::RenameComponents:
    case schcmd::RenameDefines:
    case schcmd::ResetNodePositions:
        // The same conditions OnEditCommand checks again before it acts; deleting also needs a
        // second page.
        state.Enable(!vc_AnalysisHolds() && !RunState().menuLock && (id != kCmdDeletePage || doc->PageCount() > 1));
        return true;
    case flagdlg::kGoToFlag: state.Enable(!CircuitFlags(doc).empty()); return true;
    case flagdlg::kColor:
    case flagdlg::kFont:
        if (textFocused) return false;
        state.Enable(selected > 0);
        return true;
    case schcmd::Rubberbanding:
        state.Check(Prefs().rubberBanding != 0);
        state.Enable(!vc_AnalysisHolds());
        return true;
    case viewcmd::EditCut:
    case viewcmd::EditCopy:
    case viewcmd::EditClear:
        if (textFocused) return false;
        // Copy stays available while an analysis holds the circuit, because it leaves the document
        // unchanged; Cut and Clear do not.
        state.Enable(selected > 0 && (id == viewcmd::EditCopy || !vc_AnalysisHolds()));
        return true;
    case viewcmd::EditPaste:
        if (textFocused) return false;
        state.Enable(!vc_AnalysisHolds() &&
                     (SchematicClipboardLists().objects.count > 0 || SchematicClipboardLists().gridTexts.count > 0));
        return true;
    case viewcmd::EditSelectAll:
        if (textFocused) return false;
        state.Enable(doc->objects.count > 0 || doc->gridTexts.count > 0);
        return true;
    default: break;
    }
    if ((id >= kCmdFirstComponent && id < vc_NextComponentCommand()) ||
        (id >= compfind::kFirstRecent && id < compfind::kFirstRecent + compfind::kRecentSlots)) {
        state.Enable(!vc_AnalysisHolds());
        return true;
    }
    return false;
}
