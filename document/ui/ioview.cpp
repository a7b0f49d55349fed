// The windows of file-backed documents: the Save, Save As, Revert and (for
// circuits) Protect commands of their views, the frame's close, and the platform's Save As dialog that asks
// for a document's path.
#include <cstddef>

#include "document/cirdoc.h"
#include "document/iodoc.h"
#include "document/ui/protect.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"

// ---- CIOView and CIOFrame --------------------------------------------------------------

CIODoc* CIOView::GetIODoc() const { return dynamic_cast<CIODoc*>(GetDocument()); }

namespace {

// Save and Save As: the menu lock is clear, and no analysis holds the circuit
// (a text window other than the analysed circuit's may still save).
bool io_SaveAllowed(const CIOView* view) {
    if (RunState().menuLock) return false;
    if (!InAnalysisMode()) return true;
    return view->kind == kDocText && CurrentRunContext().circuitView != view;
}

}  // namespace

bool CIOView::OnCommand(int id) {
    CIODoc* doc = GetIODoc();
    if (!doc) return CMDIView::OnCommand(id);
    switch (id) {
    case iocmd::FileSave:
        if (io_SaveAllowed(this)) doc->Save();
        return true;
    case iocmd::FileSaveAs:
        if (io_SaveAllowed(this)) doc->SaveAs();
        return true;
    case iocmd::FileRevert:
        if (io_SaveAllowed(this) && !doc->untitled) doc->Revert();
        return true;
    case iocmd::FileProtect:
        if (auto* circuit = dynamic_cast<CCirDoc*>(doc); circuit && io_SaveAllowed(this)) {
            document::ProtectCircuitDocument(circuit);
            return true;
        }
        return CMDIView::OnCommand(id);
    default: return CMDIView::OnCommand(id);
    }
}

bool CIOView::OnUpdateCommand(platform::CommandState& state) {
    CIODoc* doc = GetIODoc();
    if (!doc) return CMDIView::OnUpdateCommand(state);
    switch (state.Id()) {
    case iocmd::FileSave:
    case iocmd::FileSaveAs: state.Enable(io_SaveAllowed(this)); return true;
    case iocmd::FileRevert: state.Enable(io_SaveAllowed(this) && !doc->untitled); return true;
    case iocmd::FileProtect:
        // Only circuit files have a protected form; a SPICE text leaves it greyed.
        if (!dynamic_cast<CCirDoc*>(doc)) return CMDIView::OnUpdateCommand(state);
        state.Enable(io_SaveAllowed(this));
        return true;
    default: return CMDIView::OnUpdateCommand(state);
    }
}

bool CIOFrame::OnClose() {
    if (RunState().menuLock) return false;
    // The circuit being analysed cannot be closed.
    if (RunState().activeAnalysis != -1 && view && CurrentRunContext().circuitView == view) return false;
    return CMDIFrame::OnClose();
}

// ---- the Save As dialog ---------------------------------------------------------------

namespace {

// The shell's document dialog: the kind's filter and extension, and no path
// that another window has open.
class io_PlatformSaveDialog final : public SavePathPromptPort {
public:
    void AskSavePath(CIODoc* document, char* path, size_t size) override {
        const int kind = document ? document->Kind() : kDocKindNone;
        platform::Window* owner = document ? document->MainView() : nullptr;
        ::ShowSaveDocumentDialog(owner, document, path, size, kind);
    }
};

}  // namespace

void InstallPlatformSavePrompt() {
    static io_PlatformSaveDialog dialog;
    InstallSavePathPrompt(&dialog);
}
