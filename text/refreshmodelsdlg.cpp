/*
 * Lets the user pick which kinds of library model to bring into the open circuit, and whether to
 * add or update them, then hands the choices to the compiler's copy routine. The command target
 * opens the dialog through RefreshModels. OnOK copies the control states into plain members before
 * the base class closes the dialog, so the caller reads those members after DoModal and not the
 * controls. The menu state and RefreshModels test the same two signs of a running analysis.
 */
#include "text/refreshmodelsdlg.h"

#include "analysis/start.h"
#include "compiler/refreshmodels.h"
#include "core/preferences.h"
#include "document/ctdoc.h"
#include "schematic/cirview.h"
#include "shell/runstate.h"
#include "shell/ui/app.h"

using platform::ControlKind;
using platform::dlgid::Cancel;
using platform::dlgid::Help;
using platform::dlgid::Ok;
using namespace refreshdlg;

namespace {

platform::DialogDesc rmd_Desc() {
    platform::DialogDesc d;
    d.caption = "Refresh Models";
    d.cx = 186;
    d.cy = 86;
    d.controls = {
        {ControlKind::GroupBox, 0, "Type", 7, 4, 110, 40, 0},
        {ControlKind::CheckBox, ModelStatements, "&Model Statements", 14, 16, 96, 10, platform::style::Group},
        {ControlKind::CheckBox, Subcircuits, "&Subcircuits ", 14, 29, 96, 10, 0},
        {ControlKind::GroupBox, 0, "Action", 7, 46, 110, 34, 0},
        {ControlKind::RadioButton, ActionAdd, "&Add", 14, 58, 44, 10, platform::style::Group},
        {ControlKind::RadioButton, ActionUpdate, "&Update", 62, 58, 50, 10, 0},
        {ControlKind::DefaultButton, Ok, "OK", 128, 6, 50, 14, 0},
        {ControlKind::Button, Cancel, "Cancel", 128, 24, 50, 14, 0},
        {ControlKind::Button, Help, "&Help...", 128, 42, 50, 14, 0},
    };
    return d;
}

platform::Point rmd_position{-1, -1};

// A user who asked to see model text as it arrives gets the models page
// beside the schematic when no pane shows it yet.
void rmd_ShowModelsPage(CCTDoc* document) {
    if (!Prefs().showModelPage) return;
    // A main view that is not a schematic fails the cast, and then no page is opened.
    auto* view = dynamic_cast<CCirView*>(document->MainView());
    if (view) view->ShowPageInLowerPane(document->GetModelsPageIndex(), 0.8);
}

}  // namespace

CRefreshModelsDlg::CRefreshModelsDlg(platform::Window* parent) : CDialog2(refreshdlg::Dialog, &rmd_position, parent) {
    SetDescription(rmd_Desc());
}

bool CRefreshModelsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetCheck(ModelStatements, 1);
    SetCheck(Subcircuits, 1);
    CheckRadio(ActionAdd, ActionUpdate, ActionUpdate);
    return true;
}

void CRefreshModelsDlg::OnOK() {
    models = GetCheck(ModelStatements) != 0;
    subcircuits = GetCheck(Subcircuits) != 0;
    // Whatever is not Update counts as Add, so update is the only flag needed for the two radio
    // buttons.
    update = GetCheckedRadio(ActionAdd, ActionUpdate) == ActionUpdate;
    CDialog2::OnOK();
}

int RefreshModels(CCTDoc* document) {
    // The null test also covers OnCommand, which passes the result of a cast that fails for other
    // documents.
    if (!document || RunningAnalysisKind() != -1 || RunState().running) return 0;
    CRefreshModelsDlg dialog(nullptr);
    // OK with both boxes cleared ends like Cancel: 0 and an untouched circuit.
    if (dialog.DoModal() != Ok || (!dialog.models && !dialog.subcircuits)) return 0;
    compiler::RefreshCounts counts;
    const int result =
        compiler::RefreshModelCopies(document, dialog.update, &counts, dialog.subcircuits, dialog.models);
    // The counts decide here and not the result, so the page stays closed when nothing was added
    // or updated.
    if (counts.added + counts.updated > 0) rmd_ShowModelsPage(document);
    return result;
}

bool RefreshModelsCommandTarget::OnCommand(int id) {
    if (id != kCmdRefreshModels) return false;
    RefreshModels(dynamic_cast<CCTDoc*>(GetTopCircuitDocument()));
    return true;
}

bool RefreshModelsCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdRefreshModels) return false;
    state.Enable(RunningAnalysisKind() == -1 && !RunState().running &&
                 dynamic_cast<CCTDoc*>(GetTopCircuitDocument()) != nullptr);
    return true;
}

RefreshModelsCommandTarget& RefreshModelsCommands() {
    static RefreshModelsCommandTarget target;
    return target;
}
