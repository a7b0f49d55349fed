/*
 * Routes the analysis menu commands to their dialogs and runs, and tells the menus which of them
 * are enabled or checked. OnCommand and OnUpdateCommand return true when they have dealt with a
 * command and false to leave it to another target, so their conditions must agree. Conflicts are
 * avoided by asking whether an analysis is running, a session is shown or the Path dialog is open.
 */
#include "analysis/ui/commands.h"

#include "analysis/ui/calculatordlg.h"
#include "analysis/ui/globalsettingsdlg.h"
#include "analysis/ui/limitsdlg.h"
#include "analysis/ui/pathdlg.h"
#include "analysis/ui/sensdlg.h"
#include "analysis/start.h"
#include "analysis/ui/tfdlg.h"
#include "analysis/ui/statevarsdlg.h"
#include "core/result.h"
#include "core/settings.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "shell/runstate.h"
#include "shell/ui/app.h"

// The result also indexes the kinds of the analysis settings, so -1 must be ruled out before it is
// used.
int AnalysisKindOfCommand(int id) {
    switch (id) {
    case kCmdAnalysisTransient: return 0;
    case kCmdAnalysisAc: return 1;
    case kCmdAnalysisDc: return 2;
    case kCmdAnalysisDistortion: return 3;
    default: return -1;
    }
}

bool AnalysisCommandTarget::OnCommand(int id) {
    if (id == kCmdGlobalSettings) {
        GlobalSettingsCommand();
        return true;
    }
    if (id == kCmdAnalysisLimits) {
        // In a Dynamic mode (no analysis stays open) the mode owns the command.
        analysis::AnalysisSession* open = analysis::ShownSession();
        // With a session its limits open. Without one, a Dynamic mode gets the command by the
        // false result; otherwise the command is consumed without effect.
        if (!open && RunState().dynamicMode) return false;
        if (open) OpenLimitsDialog(open->document, open->kind);
        return true;
    }
    if (id == kCmdTransferFunction || id == kCmdSensitivity) {
        // A null document is passed on as it is; TransferFunctionCommand returns at once for it.
        CCTDoc* top = dynamic_cast<CCTDoc*>(GetTopCircuitDocument());
        if (id == kCmdTransferFunction)
            TransferFunctionCommand(top);
        else
            SensitivityCommand(top);
        return true;
    }
    if (id == kCmdStateVariablesEditor) {
        OpenStateVariablesEditor();
        return true;
    }
    if (id == kCmdWindowsCalculator) {
        // While the Path dialog is open the command still counts as handled, though no calculator
        // opens.
        if (!PathDialogOpen()) OpenCalculator();
        return true;
    }
    if (id == kCmdShowAllPaths) {
        if (RunningAnalysisKind() == -1) OpenPathDialog(dynamic_cast<CCTDoc*>(GetTopCircuitDocument()));
        return true;
    }
    if (AnalysisKindOfCommand(id) < 0) return false;
    RunAnalysisCommand(id, dynamic_cast<CCTDoc*>(GetTopCircuitDocument()));
    return true;
}

int RunAnalysisCommand(int id, CCTDoc* topCircuit) {
    const int kind = AnalysisKindOfCommand(id);
    // One analysis at a time, on the topmost circuit or text window.
    // The Path dialog holds its own compilation of the circuit.
    if (kind < 0 || RunningAnalysisKind() != -1 || !topCircuit || PathDialogOpen()) return kResultNotBuilt;
    SaveSettingsFile();
    // The kind is marked present before the run starts; when no settings can be had, the run is
    // started all the same.
    if (AnalysisSettings* settings = EnsureAnalysisSettings(topCircuit)) settings->kinds[kind].present = 1;
    return RunAnalysis(topCircuit, kind);
}

bool AnalysisCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() == kCmdGlobalSettings) {
        state.Enable(true);
        return true;
    }
    // Mirrors OnCommand: in a Dynamic mode without a session the item's state is left to the mode.
    // Otherwise it is enabled only while a session is shown.
    if (state.Id() == kCmdAnalysisLimits && (analysis::ShownSession() || !RunState().dynamicMode)) {
        state.Enable(analysis::ShownSession() != nullptr);
        return true;
    }
    if (state.Id() == kCmdStateVariablesEditor) {
        state.Enable(analysis::ShownSession() != nullptr);
        state.Check(ActiveStateVariablesEditor() != nullptr);
        return true;
    }
    if (state.Id() == kCmdWindowsCalculator) {
        // The digital path window holds a compile of its own circuit.
        state.Enable(!PathDialogOpen());
        state.Check(CalculatorInstance() != nullptr);
        return true;
    }
    if (AnalysisKindOfCommand(state.Id()) < 0 && state.Id() != kCmdTransferFunction && state.Id() != kCmdSensitivity &&
        state.Id() != kCmdShowAllPaths)
        return false;
    // These commands need a circuit on top and no running analysis. An open Path dialog disables
    // them too, except Show All Paths, which opens that dialog itself.
    state.Enable(RunningAnalysisKind() == -1 && GetTopCircuitDocument() != nullptr &&
                 (state.Id() == kCmdShowAllPaths || !PathDialogOpen()));
    return true;
}

AnalysisCommandTarget& AnalysisCommands() {
    // Created on the first call and shared by all callers, so the returned reference stays valid
    // until the program exits.
    static AnalysisCommandTarget target;
    return target;
}
