// The job around every printout: the modeless "Printing" dialog that names
// the document and the printer and lets the user cancel, the owner window
// kept disabled meanwhile so that it cannot start a second job, and the
// program kept responsive between pages. The page loop stays the caller's:
// it asks Continue() before each page and stops when it answers false.
#pragma once

#include <memory>
#include <string>

namespace platform {
class Dialog;
class Window;
}

namespace printjob {
constexpr unsigned Dialog = 209;
constexpr int DocumentText = 11000;  // "'%s' on the"
constexpr int PrinterText = 11001;
}  // namespace printjob

class CPrintAbortDlg;

class PrintProgress {
public:
    // Shows the dialog over `owner` (the main window when null) unless the
    // run is a batch run or there is no desktop; disables the owner.
    PrintProgress(platform::Window* owner, const std::string& documentName, const std::string& printerName);
    virtual ~PrintProgress();
    PrintProgress(const PrintProgress&) = delete;
    PrintProgress& operator=(const PrintProgress&) = delete;

    // Lets pending events through (windows repaint, the dialog takes its
    // click); false once the user has cancelled.
    virtual bool Continue();
    // What the dialog's Cancel does: the job is to stop, the owner is
    // usable again and the dialog goes.
    void Cancel();
    bool Cancelled() const { return cancelled_; }
    // The document now printing ("'%s' on the").
    void ShowDocument(const std::string& name);
    // The dialog while it shows (null in batch runs and after Cancel).
    platform::Dialog* Dialog() const;

private:
    void Release();

    platform::Window* owner_ = nullptr;
    bool ownerWasEnabled_ = false;
    bool cancelled_ = false;
    std::unique_ptr<CPrintAbortDlg> dialog_;
};
