/*
 * Forwards the analysis code's dialog requests to the limits dialog and the state variables
 * editor. The port object keeps no state: it asks for the active dialog on each call, so a closed
 * one is never held.
 */
#include "analysis/ui/windowports.h"

#include "analysis/ui/limitsdlg.h"
#include "analysis/start.h"
#include "analysis/ui/statevarsdlg.h"
#include "document/ctdoc.h"

namespace {

class wp_AnalysisDialogs final : public AnalysisDialogPort {
public:
    int OpenLimits(CCTDoc* document, int kind, bool force) override { return OpenLimitsDialog(document, kind, force); }
    void CloseLimits() override { CloseLimitsDialog(); }
    void RefreshLimits(CCTDoc* document) override {
        // Refills the fields only if the open dialog belongs to this document; a null document
        // matches nothing.
        if (CAnalysisLimitsDlg* dialog = ActiveLimitsDialog(); dialog && document && dialog->Document() == document)
            dialog->FillFields();
    }
    CCTDoc* LimitsDocument() override {
        const CAnalysisLimitsDlg* dialog = ActiveLimitsDialog();
        return dialog ? dialog->Document() : nullptr;
    }
    void FocusLimitField(int kind, int index) override {
        // A dialog open for another kind of analysis is left alone, as the index refers to this
        // kind's fields.
        if (CAnalysisLimitsDlg* dialog = ActiveLimitsDialog(); dialog && dialog->AnalysisKind() == kind)
            dialog->FocusError(1, index, 0);
    }
    void FocusCurveCell(int row, int column) override {
        if (CAnalysisLimitsDlg* dialog = ActiveLimitsDialog(); dialog && row >= 0) dialog->FocusCell(row, column);
    }
    void CloseStateVariables() override { CloseStateVariablesEditor(); }
    void ShowCompileError(SourceLocation& where) override { where.Show(); }
};

// Has static lifetime because InstallAnalysisDialogs is given its address.
wp_AnalysisDialogs wp_dialogs;

}  // namespace

void InstallAnalysisWindowPorts() { InstallAnalysisDialogs(&wp_dialogs); }
