/*
 * Adds the component library entries to the main menu and runs the dialogs behind them. Both
 * command methods first turn away foreign ids by returning false, then require that no analysis is
 * active. The editors and the search need no target, while the other commands first get a library
 * and group from LibraryCommandSelection.
 */
#include "library/librarycmds.h"

#include "library/addpartdlg.h"
#include "library/compeditdlg.h"
#include "library/compimportdlg.h"
#include "library/packageeditdlg.h"
#include "library/component_library.h"
#include "library/partslistdlg.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"

namespace {

bool lc_Idle() { return RunState().activeAnalysis == -1; }

// OnCommand relies on this list: its switch sends any id without a case of its own to the Import
// Wizard, so a command added here needs a case there too.
bool lc_IsLibraryCommand(int id) {
    return id == libcmd::kPartsList || id == libcmd::kSetCostAndPower || id == libcmd::kImportWizard ||
           id == libcmd::kAddPartWizard || id == libcmd::kComponentEditor || id == libcmd::kFindComponent ||
           id == libcmd::kPackageEditor;
}

}  // namespace

// Both outputs are cleared first, so a false return leaves them null. On true neither is null,
// because a group id that is not found falls back to the library's root group.
bool LibraryCommandSelection(ComponentLibrary** library, ComponentGroup** group) {
    *library = nullptr;
    *group = nullptr;
    if (ComponentDef* current = CurrentComponent(); current && current != ComponentNotFound()) {
        // A current component that belongs to no library drops through to the first library.
        if (ComponentLibrary* owner = LibraryOfDefinition(current)) {
            *library = owner;
            *group = current->groupId == -1 ? &owner->root : owner->root.FindGroupById(current->groupId);
            if (!*group) *group = &owner->root;
            return true;
        }
    }
    if (ComponentLibraryCount() == 0) return false;
    *library = ComponentLibraryAt(0);
    *group = &(*library)->root;
    return true;
}

bool LibraryCommandTarget::OnCommand(int id) {
    if (!lc_IsLibraryCommand(id)) return false;
    ComponentLibrary* library = nullptr;
    ComponentGroup* group = nullptr;
    CMainFrame* frame = GetMainFrame();
    // True claims the command although nothing runs, so it is not passed on as unhandled during an
    // analysis.
    if (!lc_Idle()) return true;
    if (id == libcmd::kComponentEditor) {
        RunComponentEditor(frame);
        return true;
    }
    if (id == libcmd::kPackageEditor) {
        RunPackageEditor(frame);
        return true;
    }
    if (id == libcmd::kFindComponent) {
        RunFindComponentDialog(frame, true, nullptr);
        return true;
    }
    // From here on a library and group are needed; without a library the command ends quietly.
    if (!LibraryCommandSelection(&library, &group)) return true;
    switch (id) {
    case libcmd::kPartsList: {
        CPartsListDlg dialog(*library, group, frame);
        dialog.DoModal();
        break;
    }
    case libcmd::kSetCostAndPower: {
        CCompSetDlg dialog(frame);
        dialog.DoModal();
        break;
    }
    case libcmd::kAddPartWizard:
        // A null result leaves the current component as it was.
        if (ComponentDef* added = RunAddPartWizard(ImportTarget{library, group}, frame)) SetCurrentComponent(added);
        break;
    default: RunImportWizard(ImportTarget{library, group}, frame); break;
    }
    return true;
}

bool LibraryCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    if (!lc_IsLibraryCommand(id)) return false;
    // The two editors stay available without any library; the search and the rest are greyed until
    // one is loaded.
    state.Enable(lc_Idle() && (id == libcmd::kComponentEditor || id == libcmd::kPackageEditor ||
                               ComponentLibraryCount() > 0));
    return true;
}

LibraryCommandTarget& LibraryCommands() {
    // The one target is built on the first call and lasts until the program ends, so the returned
    // reference can be kept.
    static LibraryCommandTarget target;
    return target;
}

void InstallLibraryMenu() {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    // By title: an analysis window open at start-up has moved it.
    platform::Menu* windows = main->MainMenu().FindPopup("Windows");
    if (!windows || windows->HasItem(libcmd::kPartsList)) return;
    windows->AddItem(libcmd::kComponentEditor, "&Component Editor...");
    windows->AddItem(libcmd::kPackageEditor, "&Package Editor...");
    platform::Menu& library = windows->AddPopup("Component &Library");
    library.AddItem(libcmd::kFindComponent, "&Find Component...\tCtrl+Shift+F");
    library.AddItem(libcmd::kAddPartWizard, "&Add Part Wizard...");
    library.AddItem(libcmd::kImportWizard, "&Import Wizard...");
    library.AddItem(libcmd::kPartsList, "&Parts List...");
    library.AddItem(libcmd::kSetCostAndPower, "Set &Cost and Power...");
}
