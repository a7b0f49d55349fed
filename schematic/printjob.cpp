/*
 * Runs the dialog and owner-window side of a print job. Constructing a PrintProgress shows the
 * modeless dialog and disables the owner; the caller's page loop then polls Continue(), whose
 * event pumping lets a click on Cancel reach the dialog. The dialog calls back into Cancel(),
 * which sets the flag that Continue() reads, so the job stops between pages. Destroying the object
 * enables the owner again and destroys the dialog.
 */
#include "schematic/printjob.h"

#include "core/cmdline.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "shell/dialogs.h"

namespace {

platform::DialogDesc pj_Description() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Printing";
    d.cx = 160;
    d.cy = 74;
    d.controls = {
        {ControlKind::Static, 0, "Now Printing", 10, 8, 140, 8, 0},
        {ControlKind::Static, printjob::DocumentText, "", 10, 20, 140, 8, 0},
        {ControlKind::Static, printjob::PrinterText, "", 10, 32, 140, 8, 0},
        {ControlKind::DefaultButton, 2, "&Cancel", 55, 50, 50, 14, 0},
    };
    return d;
}

std::string pj_OnThe(const std::string& name) { return "'" + name + "' on the"; }

}  // namespace

class CPrintAbortDlg final : public CDialog2 {
public:
    CPrintAbortDlg(PrintProgress& job, platform::Window* owner) : CDialog2(printjob::Dialog, nullptr, owner), job_(job) {
        SetDescription(pj_Description());
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        return true;
    }
    // Any way of closing it is a cancel; the job's owner tears it down.
    void OnCancel() override { job_.Cancel(); }
    void OnOK() override { job_.Cancel(); }

private:
    PrintProgress& job_;
};

PrintProgress::PrintProgress(platform::Window* owner, const std::string& documentName,
                             const std::string& printerName) {
    platform::Application* app = platform::Application::Instance();
    if (!owner && app) owner = app->MainWindow();
    if (owner && !owner->Exists()) owner = nullptr;
    owner_ = owner;
    // With dialog_ left null, Continue() answers true without pumping events until Cancel() is
    // called, and the owner is not disabled.
    if (BatchMode() || !app) return;
    dialog_ = std::make_unique<CPrintAbortDlg>(*this, owner_);
    if (!dialog_->platform::Dialog::CreateModeless(owner_)) {
        dialog_.reset();
        return;
    }
    dialog_->SetText(printjob::DocumentText, pj_OnThe(documentName));
    dialog_->SetText(printjob::PrinterText, printerName);
    if (owner_) {
        owner_->Enable(false);
        ownerWasEnabled_ = true;
    }
    // A click handled here can already cancel the job, so the first Continue() may answer false.
    app->PumpEvents();
}

PrintProgress::~PrintProgress() {
    Release();
    if (dialog_) dialog_->DestroyDialog();
}

void PrintProgress::Release() {
    if (ownerWasEnabled_ && owner_ && owner_->Exists()) owner_->Enable(true);
    // Cleared so that the destructor's call after a Cancel() does nothing.
    ownerWasEnabled_ = false;
}

bool PrintProgress::Continue() {
    if (!cancelled_ && dialog_)
        if (platform::Application* app = platform::Application::Instance()) app->PumpEvents();
    // Read again after pumping, so a cancel during the pump stops the next page.
    return !cancelled_;
}

void PrintProgress::Cancel() {
    cancelled_ = true;
    Release();
    // Hidden now, destroyed when the job ends: the click that got here is
    // still being handled by it.
    if (dialog_) dialog_->EndDialog(2);
}

void PrintProgress::ShowDocument(const std::string& name) {
    if (dialog_ && !cancelled_) dialog_->SetText(printjob::DocumentText, pj_OnThe(name));
}

platform::Dialog* PrintProgress::Dialog() const { return cancelled_ ? nullptr : dialog_.get(); }
